/*
 * Holds the shared scale pair, which starts at no scaling.
 */
#include "render/picture_scale.h"

picture_scale_factors picture_scale = {1.0f, 1.0f};

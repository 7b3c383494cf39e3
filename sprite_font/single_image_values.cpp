/*
 * Defines the shared zero pair and identity placement for single-image sprites.
 */
#include "sprite_font/sprite.h"

const int32_t zero_int_pair[2] = {0, 0};
const float identity_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

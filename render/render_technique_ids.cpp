/*
 * Defines the technique ids, which start at 0, the id whose items are dropped, until registration
 * assigns them.
 */
#include "render/render_techniques.h"

uint32_t screen_picture_technique = 0;
uint32_t world_picture_technique = 0;
uint32_t text_technique = 0;
uint32_t object_technique = 0;
uint32_t screen_box_technique = 0;
uint32_t world_box_technique = 0;
uint32_t screen_line_technique = 0;
uint32_t world_line_technique = 0;
uint32_t oriented_picture_technique = 0;
uint32_t wipe_technique = 0;

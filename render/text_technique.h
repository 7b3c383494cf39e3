// The text technique: text commands laid out into the one text queue, drawn
// at the flush from the glyph cache of the queue's font, in batches as
// large as the cache and the shared vertex buffer allow, each glyph twice
// (body and border); then the inline icons through the host's icon drawer.
#pragma once

#include <cstdint>

class icon_drawer;
class font_t;

// The host's object for inline icons; null when none is installed.
extern icon_drawer* installed_icon_drawer;

bool prepare_text();
// Submit: item is a text_command, read during the call only.
void layout_text(const void* item, uint32_t extra);
void flush_text();
void release_text();

// The font of the queued text; null when nothing is queued.
font_t* current_text_font();

// Drops whatever is queued, at shut-down, when the device it would be drawn
// on is going.
void forget_text_queue();

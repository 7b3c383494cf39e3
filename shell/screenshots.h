// Screenshots of what the device shows: a BMP written through the host's
// file functions, or a JPEG written by GDI+ straight to the named file.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objidl.h>

#include <cstdint>

// Copies the part of the display the game occupies (the whole display in
// full screen, the host window's client area clipped to the display when
// windowed) and saves it: format 0 as BMP, any other as JPEG of the given
// quality (0 to 100). False without a device, for a window wholly off the
// display, or when any step fails.
bool save_screenshot_now(const char* file_name, uint32_t format, uint32_t quality);

// The pixels are top-down rows of 32-bit B, G, R, X, `pitch` bytes apart.
// False when the image cannot be built, the host refuses the file or writes
// less than the whole image.
bool save_bmp_file(const char* name, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height);

// The index of the first GDI+ encoder for mime_type, its class in *out; -1
// when there is none.
int32_t find_image_encoder(const wchar_t* mime_type, CLSID* out);

// The bitmap of the pixels in a new memory stream, positioned at its start.
bool open_bmp_stream(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height, IStream** out);

// The name is in the ANSI code page and is used as it is, not under the
// host's root.
bool save_jpeg_file(const char* name, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                    uint32_t quality);

// The GDI calls of system-font rasterising and font installation. Production
// code calls them through `gdi`; a test swaps entries (to watch the order in
// which objects are selected and deleted, or to fail a creation) and
// restores them from gdi_defaults afterwards.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

struct gdi_seams {
    HDC(WINAPI* get_dc)(HWND window);
    int(WINAPI* release_dc)(HWND window, HDC dc);
    HDC(WINAPI* create_compatible_dc)(HDC dc);
    BOOL(WINAPI* delete_dc)(HDC dc);
    HBITMAP(WINAPI* create_compatible_bitmap)(HDC dc, int width, int height);
    HFONT(WINAPI* create_font_indirect)(const LOGFONTA* font);
    HGDIOBJ(WINAPI* select_object)(HDC dc, HGDIOBJ object);
    BOOL(WINAPI* delete_object)(HGDIOBJ object);
    BOOL(WINAPI* get_text_metrics)(HDC dc, LPTEXTMETRICA metrics);
    COLORREF(WINAPI* set_bk_color)(HDC dc, COLORREF colour);
    COLORREF(WINAPI* set_text_color)(HDC dc, COLORREF colour);
    int(WINAPI* set_bk_mode)(HDC dc, int mode);
    int(WINAPI* fill_rect)(HDC dc, const RECT* rect, HBRUSH brush);
    HGDIOBJ(WINAPI* get_stock_object)(int index);
    BOOL(WINAPI* text_out)(HDC dc, int x, int y, LPCSTR text, int length);
    COLORREF(WINAPI* get_pixel)(HDC dc, int x, int y);
    int(WINAPI* get_di_bits)(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
                             UINT usage);
    int(WINAPI* add_font_resource)(LPCSTR file);
};

extern gdi_seams gdi;

// The real calls.
extern const gdi_seams gdi_defaults;

/*
 * Fills the GDI call table with the system's functions.
 */
#include "platform/gdi_seams.h"

// Entries are positional: keep the field order of gdi_seams.
const gdi_seams gdi_defaults = {
    GetDC,
    ReleaseDC,
    CreateCompatibleDC,
    DeleteDC,
    CreateCompatibleBitmap,
    CreateFontIndirectA,
    SelectObject,
    DeleteObject,
    GetTextMetricsA,
    SetBkColor,
    SetTextColor,
    SetBkMode,
    FillRect,
    GetStockObject,
    TextOutA,
    GetPixel,
    GetDIBits,
    AddFontResourceA,
};

gdi_seams gdi = gdi_defaults;

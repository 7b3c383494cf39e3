#pragma once

class ID3DXBuffer;

// Reads the named file whole through the host into *buffer; leaves it null
// when the file does not open, is empty, too large or reads short.
void read_whole_media_file(const char* name, ID3DXBuffer** buffer);

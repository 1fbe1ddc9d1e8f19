// The 24-bit BMP layout of screenshots: a 14-byte file header, a 40-byte
// information header, then rows bottom-up, each padded to 4 bytes.
#pragma once

#include <cstdint>

enum { kBMP_HEADER_SIZE = 54 };

// Bytes of one stored row of 24-bit pixels, padding included.
inline unsigned BMPRowStride(unsigned width) { return (width * 3u + 3u) & ~3u; }

// Fills the 54 header bytes for an image of the size.
void MakeBMPHeader(uint8_t* pHeader, unsigned width, unsigned height);

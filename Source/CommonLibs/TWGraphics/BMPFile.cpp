/*
 * Writes a BMP header in little-endian order into the caller's 54 bytes; fields not set,
 * compression among them, stay zero from the memset.
 */
#include "TWGraphics/BMPFile.h"

#include <cstring>

#include "TWUtil/ByteOrder.h"

void MakeBMPHeader(uint8_t* p, unsigned width, unsigned height) {
  const uint32_t image = BMPRowStride(width) * height;
  memset(p, 0, kBMP_HEADER_SIZE);
  p[0] = 'B';
  p[1] = 'M';
  PutLE32(p + 2, kBMP_HEADER_SIZE + image);
  PutLE32(p + 10, kBMP_HEADER_SIZE);
  PutLE32(p + 14, 40);
  PutLE32(p + 18, width);
  PutLE32(p + 22, height);
  PutLE16(p + 26, 1);
  PutLE16(p + 28, 24);
  PutLE32(p + 34, image);
}

// A small synthetic font for the font, text and sprite tests, written with
// the engine's own ".twf" writer.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "VERirezo/FontWriter.h"

namespace fonttest {

// 64 x 32 bitmap. Glyph 0 is the fallback (width 5); 'm' and 'M' are 10
// wide (M 12 high, baseline 10); '/' is 4 wide; every other code uses
// glyph 1: 6 wide, 10 high, baseline 8, opaque white.
inline std::vector<uint8_t> MakeFontBytes(uint32_t format = 0) {
  std::vector<ETwfGlyph> glyphs = {
      {0, 0, 5, 10, 8},     // 0 fallback
      {10, 0, 16, 10, 8},   // 1 ordinary
      {20, 0, 30, 10, 8},   // 2 'm'
      {32, 0, 42, 12, 10},  // 3 'M'
      {50, 0, 54, 10, 8},   // 4 '/'
  };
  uint8_t map[256];
  memset(map, 1, sizeof(map));
  map[(uint8_t)'m'] = 2;
  map[(uint8_t)'M'] = 3;
  map[(uint8_t)'/'] = 4;
  std::vector<uint32_t> pixels(64 * 32, 0);
  for (const ETwfGlyph& g : glyphs)
    for (int y = g.top; y < g.bottom; ++y)
      for (int x = g.left; x < g.right; ++x) pixels[(size_t)y * 64 + x] = 0xFFFFFFFFu;
  return TwfWrite(map, glyphs, format, 64, 32, pixels.data());
}

// A font of 95 printable glyphs on an opaque white 256 x 64 bitmap, each an
// 8 x 12 cell with baseline 10: glyph 0 (the fallback, also the space) and
// one for each code from '!' to '~'.
inline std::vector<uint8_t> MakeGridFontBytes() {
  std::vector<ETwfGlyph> glyphs;
  uint8_t map[256];
  memset(map, 0, sizeof(map));
  std::vector<uint32_t> pixels(256 * 64, 0xFFFFFFFFu);
  glyphs.push_back({0, 0, 8, 12, 10});
  for (int c = 33; c < 127; ++c) {
    const int i = (int)glyphs.size();
    const int x = (i % 32) * 8, y = (i / 32) * 12;
    glyphs.push_back({(uint16_t)x, (uint16_t)y, (uint16_t)(x + 8), (uint16_t)(y + 12), 10});
    map[c] = (uint8_t)i;
  }
  return TwfWrite(map, glyphs, 0, 256, 64, pixels.data());
}

// The four fonts the application loads at start-up, written as
// <root>/fonts/<name>_lin.twf, root being the folder the file manager reads
// "workresource" names from. False when one cannot be written.
inline bool WriteStartUpFonts(const std::string& root) {
  mkdir((root + "/fonts").c_str(), 0755);
  const std::vector<uint8_t> bytes = MakeFontBytes();
  for (const char* name : {"Bagel", "Arial", "Tahoma", "ZolNotebook"}) {
    std::ofstream out(root + "/fonts/" + name + "_lin.twf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    if (!out) return false;
  }
  return true;
}

}  // namespace fonttest

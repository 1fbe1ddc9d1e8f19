// The sample's own font grids and pictures for the tests that check what
// the screen shows with them: a font grid compiled as mktwf compiles it,
// the quads the sprite queue holds, and the painted part of a picture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/ETga.h"
#include "VERirezo/FontWriter.h"
#include "VERirezo/Sprite.h"

namespace sampleart {

inline std::filesystem::path SampleFolder() { return std::filesystem::path(QUILLOMAR_SOURCE_DIR) / "data/sample"; }

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Copies a picture of the sample to the same place under the folder.
inline bool CopyPicture(const std::string& dir, const std::string& rel) {
  namespace fs = std::filesystem;
  std::error_code e;
  fs::create_directories((fs::path(dir) / rel).parent_path(), e);
  return fs::copy_file(SampleFolder() / rel, fs::path(dir) / rel, fs::copy_options::overwrite_existing, e);
}

// The sample's font grid of the name compiled with its options into
// "<dir>/fonts/<name>_lin.twf", where the game loads "fonts\<name>.twf".
inline bool WriteFont(const std::string& dir, const std::string& name) {
  const std::filesystem::path fonts = SampleFolder() / "Fonts";
  const std::string options = ReadText(fonts / (name + ".mktwf"));
  unsigned cw = 0, ch = 0, format = 0;
  int baseline = 0;
  if (sscanf(options.c_str(), "-cell %ux%u -baseline %d -format %u", &cw, &ch, &baseline, &format) != 4) return false;
  EFile* in = EWin32File::Open((fonts / (name + ".tga")).string().c_str(), FILE_READ);
  if (!in) return false;
  EBitmap bitmap;
  ETGAFile tga;
  const bool ok = tga.ReadImage(in, &bitmap);
  in->Close();
  if (!ok) return false;
  const size_t n = (size_t)bitmap.Width() * bitmap.Height();
  std::vector<uint32_t> pixels(n);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bitmap.Buffer());
  for (size_t k = 0; k < n; ++k, b += 4)
    pixels[k] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  const std::vector<uint8_t> bytes =
      TwfFromGrid(pixels.data(), (uint32_t)bitmap.Width(), (uint32_t)bitmap.Height(), cw, ch, 32, baseline, format);
  if (bytes.empty()) return false;
  std::error_code e;
  std::filesystem::create_directories(std::filesystem::path(dir) / "fonts", e);
  std::ofstream out(dir + "/fonts/" + name + "_lin.twf", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  return (bool)out;
}

struct Rect {
  float l, t, r, b;
  bool Holds(const Rect& o, float slack = 0.5f) const {
    return o.l >= l - slack && o.r <= r + slack && o.t >= t - slack && o.b <= b + slack;
  }
  bool Meets(const Rect& o) const { return o.l < r && l < o.r && o.t < b && t < o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.l << ", " << r.t << ")-(" << r.r << ", " << r.b << ")";
}

// The screen rectangle a queued sprite covers.
inline Rect QuadOf(const ESprite& s) {
  Rect r{s.m_avCorners[0].x, s.m_avCorners[0].y, s.m_avCorners[0].x, s.m_avCorners[0].y};
  for (const EVec2& c : s.m_avCorners) {
    r.l = std::min(r.l, c.x);
    r.r = std::max(r.r, c.x);
    r.t = std::min(r.t, c.y);
    r.b = std::max(r.b, c.y);
  }
  return r;
}

// The sprites queued this frame.
inline std::vector<const ESprite*> Queued(ESpriteManager& sprites) {
  std::vector<const ESprite*> out;
  EDataArray<ESprite>* pArray = sprites.GetSpriteArray();
  for (int i = 0; i <= pArray->GetHighestUsed(); ++i)
    if ((*pArray)[i].m_id) out.push_back(&(*pArray)[i]);
  return out;
}

// A picture's pixels (top row first) and the box of its painted part
// (alpha at least a half), in texels.
struct Picture {
  long w = 0, h = 0;
  std::vector<uint8_t> alpha;
  long left = 0, top = 0, right = -1, bottom = -1;  // painted texels, inclusive
  bool Read(const std::filesystem::path& p) {
    EFile* f = EWin32File::Open(p.string().c_str(), FILE_READ);
    if (!f) return false;
    EBitmap bitmap;
    ETGAFile tga;
    const bool ok = tga.ReadImage(f, &bitmap);
    f->Close();
    if (!ok) return false;
    w = bitmap.Width();
    h = bitmap.Height();
    alpha.resize((size_t)(w * h));
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bitmap.Buffer());
    left = w, top = h, right = -1, bottom = -1;
    for (long y = 0; y < h; ++y)
      for (long x = 0; x < w; ++x) {
        const uint8_t a = b[(y * w + x) * 4 + 3];
        alpha[(size_t)(y * w + x)] = a;
        if (a >= 128) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    return right >= 0;
  }
  // The alpha at a point given as fractions of the width and height.
  uint8_t AlphaAt(float fx, float fy) const {
    const long x = (long)(fx * (float)w), y = (long)(fy * (float)h);
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return alpha[(size_t)(y * w + x)];
  }
  // The painted part of the picture drawn unturned over the quad.
  Rect PaintedIn(const Rect& q) const {
    const float sx = (q.r - q.l) / (float)w, sy = (q.b - q.t) / (float)h;
    return Rect{q.l + (float)left * sx, q.t + (float)top * sy, q.l + (float)(right + 1) * sx, q.t + (float)(bottom + 1) * sy};
  }
};

}  // namespace sampleart

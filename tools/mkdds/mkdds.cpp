// mkdds: turns a TGA image into a DDS texture with its full chain of
// mipmap levels, each level the average of 2 x 2 texels of the one above.
//
//   mkdds in.tga out.dds [in.tga out.dds ...]
//
// Several pairs are turned in turn by one run (a data build turns hundreds
// of pictures); the run stops at the first that fails.
//
// A 32-bit image with any texel less than fully opaque becomes A8R8G8B8 and
// keeps its alpha; every other image (16- and 24-bit ones, and 32-bit ones
// whose alpha is 255 throughout) becomes X8R8G8B8, so that the renderer
// draws it as opaque. The written file is read back with the game's own
// reader, so that a file the game would refuse is never left behind.
#include <cstdio>
#include <cstring>
#include <vector>

#include "TWGraphics/DDS.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ETga.h"

namespace {

int MkddsFail(const char* what, const char* file) {
  fprintf(stderr, "mkdds: %s '%s'\n", what, file);
  return 1;
}

// One texel of the image at (x, y) as B, G, R, A bytes.
void MkddsTexel(const EBitmap& bitmap, unsigned x, unsigned y, uint8_t out[4]) {
  const unsigned width = (unsigned)bitmap.Width();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bitmap.Buffer());
  const int depth = bitmap.Depth();
  if (depth == 32) {
    memcpy(out, p + ((size_t)y * width + x) * 4, 4);
  } else if (depth == 24) {
    memcpy(out, p + ((size_t)y * width + x) * 3, 3);
    out[3] = 255;
  } else {
    const uint8_t* q = p + ((size_t)y * width + x) * 2;
    const unsigned v = (unsigned)q[0] | (unsigned)q[1] << 8;
    out[0] = (uint8_t)(((v & 31) * 255) / 31);
    out[1] = (uint8_t)((((v >> 5) & 31) * 255) / 31);
    out[2] = (uint8_t)((((v >> 10) & 31) * 255) / 31);
    out[3] = 255;
  }
}

bool MkddsPowerOfTwo(unsigned n) { return n && !(n & (n - 1)); }

// Turns one image; 0 when written, 1 (said on standard error) when not.
int MkddsConvert(const char* szIn, const char* szOut);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    fprintf(stderr, "usage: mkdds in.tga out.dds [in.tga out.dds ...]\n");
    return 2;
  }
  for (int i = 1; i < argc; i += 2)
    if (int status = MkddsConvert(argv[i], argv[i + 1])) return status;
  return 0;
}

namespace {

int MkddsConvert(const char* szIn, const char* szOut) {
  EFile* in = EWin32File::Open(szIn, FILE_READ);
  if (!in) return MkddsFail("cannot open", szIn);
  EBitmap bitmap;
  ETGAFile tga;
  const bool read = tga.ReadImage(in, &bitmap);
  in->Close();
  const int depth = bitmap.Depth();
  if (!read || (depth != 16 && depth != 24 && depth != 32)) return MkddsFail("not a true-colour TGA image:", szIn);
  const unsigned width = (unsigned)bitmap.Width(), height = (unsigned)bitmap.Height();
  if (!MkddsPowerOfTwo(width) || !MkddsPowerOfTwo(height))
    return MkddsFail("sides must be powers of two:", szIn);

  ETextureImage image;
  image.m_eFormat = kTEXTUREFORMAT_8888;
  image.m_eType = kTEXTURETYPE_BITMAP;
  image.m_dwWidth = width;
  image.m_dwHeight = height;
  image.m_dwLevels = TextureFullChainLevels(width, height);
  image.Allocate();
  ETextureSurface& top = image.Surface(0, 0);
  bool opaque = true;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      uint8_t* texel = &top[((size_t)y * width + x) * 4];
      MkddsTexel(bitmap, x, y, texel);
      opaque = opaque && texel[3] == 255;
    }
  if (opaque) image.m_eFormat = kTEXTUREFORMAT_0888;
  for (unsigned level = 1; level < image.m_dwLevels; ++level) {
    const unsigned pw = width >> (level - 1) ? width >> (level - 1) : 1, ph = height >> (level - 1) ? height >> (level - 1) : 1;
    const unsigned w = pw > 1 ? pw / 2 : 1, h = ph > 1 ? ph / 2 : 1;
    const ETextureSurface& up = image.Surface(level - 1, 0);
    ETextureSurface& down = image.Surface(level, 0);
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x)
        for (unsigned c = 0; c < 4; ++c) {
          const unsigned x0 = pw > 1 ? 2 * x : x, x1 = pw > 1 ? 2 * x + 1 : x;
          const unsigned y0 = ph > 1 ? 2 * y : y, y1 = ph > 1 ? 2 * y + 1 : y;
          const unsigned sum = up[((size_t)y0 * pw + x0) * 4 + c] + up[((size_t)y0 * pw + x1) * 4 + c] +
                               up[((size_t)y1 * pw + x0) * 4 + c] + up[((size_t)y1 * pw + x1) * 4 + c];
          down[((size_t)y * w + x) * 4 + c] = (uint8_t)((sum + 2) / 4);
        }
  }

  EFile* out = EWin32File::Open(szOut, FILE_CREATE | FILE_TRUNCATE | FILE_WRITE);
  if (!out) return MkddsFail("cannot write", szOut);
  {
    EFileWriter writer(out, kAUTOCLOSE_Yes);
    WriteDDSImage(writer, image);
    if (writer.Err()) return MkddsFail("cannot write", szOut);
  }

  EFile* back = EWin32File::Open(szOut, FILE_READ);
  if (!back) return MkddsFail("cannot read back", szOut);
  ETextureImage check;
  EFileReader reader(back, kAUTOCLOSE_Yes);
  if (!ReadDDSImage(reader, szOut, 0, check) || check.m_dwWidth != width || check.m_dwHeight != height ||
      check.Surface(0, 0) != top)
    return MkddsFail("the game's reader refuses", szOut);
  printf("mkdds: %s, %ux%u, %u levels, %s\n", szOut, width, height, image.m_dwLevels,
         opaque ? "X8R8G8B8" : "A8R8G8B8");
  return 0;
}

}  // namespace

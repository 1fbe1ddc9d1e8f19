/*
 * Builds small TGA files in memory, decodes them and compares the pixels, then covers writing and
 * the bitmap's own setup. Header, AddPixel and Image assemble the bytes, and Read decodes them and
 * repacks each 32-bit pixel so that it compares directly with the constants that went in. Tests
 * differ mainly in the header fields they pass. A refused file must leave the bitmap in its empty
 * state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "FileTestSupport.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/ETga.h"

namespace {

typedef std::vector<unsigned char> TgaBytes;

// Four distinct 32-bit pixels (blue, green, red, alpha in the file).
const uint32_t P1 = 0x11223344, P2 = 0x55667788, P3 = 0x99AABBCC, P4 = 0xDDEEFF00;

// Fills the 18-byte TGA header, with two-byte fields stored low byte first. The low four
// descriptor bits give the number of attribute bits, 0x10 means right to left, 0x20 means top to
// bottom, and the top two bits are for interleaving. Type 2 is plain true colour and type 10 is
// its run-length form.
TgaBytes Header(int width, int height, int depth, int descriptor, int type = 2, int idLength = 0) {
  TgaBytes h(18, 0);
  h[0] = (unsigned char)idLength;
  h[2] = (unsigned char)type;
  h[12] = (unsigned char)width;
  h[13] = (unsigned char)(width >> 8);
  h[14] = (unsigned char)height;
  h[15] = (unsigned char)(height >> 8);
  h[16] = (unsigned char)depth;
  h[17] = (unsigned char)descriptor;
  return h;
}

void AddPixel(TgaBytes& b, uint32_t p, int bpp = 4) {
  // The low byte goes first, so 0x11223344 becomes 44 33 22 11. With fewer bytes per pixel the
  // high ones are dropped: 0x00ABCDEF in three bytes is EF CD AB.
  for (int i = 0; i < bpp; ++i) b.push_back((unsigned char)(p >> (8 * i)));
}

// A file of at least 26 bytes (the footer is read first).
TgaBytes Image(TgaBytes header, const std::vector<uint32_t>& pixels, int bpp = 4) {
  // The header is a copy, so the caller's vector is unchanged. It may already carry packets or
  // extra fields, in which case the pixel list is empty and this just adds the zero padding, which
  // cannot be mistaken for a footer signature.
  for (uint32_t p : pixels) AddPixel(header, p, bpp);
  while (header.size() < 26) header.push_back(0);
  return header;
}

// Plain copy of what the bitmap held, so tests can look at it after the bitmap and file are gone.
struct Result {
  bool ok;
  int width, height, format;
  std::vector<uint32_t> pixels;  // 32-bit images only
};

Result Read(TgaBytes bytes) {
  // The file borrows the vector's memory, so the vector must outlive it. Taking bytes by value and
  // closing the file before returning guarantees that.
  EFile* f = EAltMemFile::Open(bytes.data(), (unsigned)bytes.size(), kMEMFILE_Borrow);
  EBitmap bitmap;
  ETGAFile tga;
  Result r;
  r.ok = tga.ReadImage(f, &bitmap);
  f->Close();
  r.width = (int)bitmap.Width();
  r.height = (int)bitmap.Height();
  r.format = bitmap.Format();
  if (r.ok && bitmap.Format() == 0) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bitmap.Buffer());
    // Puts the four bytes back together in the order AddPixel took them apart. The cast on the
    // alpha byte avoids shifting a set bit into the sign of an int.
    for (int i = 0; i < r.width * r.height; ++i, p += 4)
      r.pixels.push_back((uint32_t)p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24));
  }
  return r;
}

TEST(TgaTest, OrientationsComeOutTopRowFirst) {
  struct Case {
    const char* what;
    int descriptor;
    // The same 2 by 2 picture as each orientation stores it. Bottom to top puts the lower row P3
    // P4 first, and right to left reverses the pixels within a row.
    std::vector<uint32_t> fileOrder;
  } cases[] = {
      {"bottom to top", 0x08, {P3, P4, P1, P2}},
      {"right to left, bottom to top", 0x18, {P4, P3, P2, P1}},
      {"right to left", 0x38, {P2, P1, P4, P3}},
      {"top to bottom", 0x28, {P1, P2, P3, P4}},
  };
  for (const Case& c : cases) {
    Result r = Read(Image(Header(2, 2, 32, c.descriptor), c.fileOrder));
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_EQ(0, r.format);
    EXPECT_EQ((std::vector<uint32_t>{P1, P2, P3, P4}), r.pixels) << c.what;
  }
}

TEST(TgaTest, RunLengthPacketsExpandAndStopAtTheLastPixel) {
  TgaBytes b = Header(4, 2, 32, 0x28, 10);
  // The high bit marks a repeat and the low seven bits hold the count minus one: 0x83 gives 3 + 1
  // = 4 copies.
  b.push_back(0x83);  // one pixel, four times
  AddPixel(b, P1);
  // With the high bit clear, the same count of four announces four separate pixels, which
  // completes the 4 by 2 image.
  b.push_back(0x03);  // four pixels as they come
  for (uint32_t p : {P1, P2, P3, P4}) AddPixel(b, p);
  Result r = Read(Image(b, {}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ((std::vector<uint32_t>{P1, P1, P1, P1, P1, P2, P3, P4}), r.pixels);

  TgaBytes run = Header(3, 1, 32, 0x28, 10);
  // The count is 127 + 1. A run that goes past the image is clipped to the remaining pixels, and
  // the file still counts as valid.
  run.push_back(0xFF);  // 128 copies, but the image holds 3
  AddPixel(run, P2);
  r = Read(Image(run, {}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ((std::vector<uint32_t>{P2, P2, P2}), r.pixels);
}

TEST(TgaTest, OtherDepthsAndSkippedFields) {
  // 24 bits with an ID field and a colour map to skip.
  TgaBytes b = Header(1, 1, 24, 0x20, 2, 3);
  b[1] = 1;
  b[5] = 2;   // colour-map length 2
  b[7] = 15;  // 15-bit entries: 2 bytes each
  // Three ID bytes, then a colour map of two entries at two bytes each. If the reader skipped a
  // wrong amount, the pixel data would start in the wrong place.
  b.insert(b.end(), {'i', 'd', '!', 0, 0, 0, 0});
  AddPixel(b, 0x00ABCDEF, 3);
  Result r = Read(Image(b, {}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(1, r.format);

  // 16 bits with one attribute bit: 1555.
  r = Read(Image(Header(2, 1, 16, 0x21), {0x8001, 0x7FFF}, 2));
  ASSERT_TRUE(r.ok);
  // Format 3 is one of the 16-bit formats. The descriptor 0x21 asks for one attribute bit and top
  // to bottom order; the same depth with eight attribute bits is refused in the next test.
  EXPECT_EQ(3, r.format);
}

// The cases cover unsupported depths and types, attribute bits that do not match the depth, and
// sizes the data cannot back. For example, a 4 by 4 image at 32 bits needs 64 bytes of pixels but
// gets 8, and a height of 0x8001 is negative as a signed 16-bit number.
TEST(TgaTest, FilesItCannotReadAreRefused) {
  struct Case {
    const char* what;
    TgaBytes bytes;
  } cases[] = {
      {"fewer than 26 bytes", TgaBytes(25, 0)},
      {"8 bits", Image(Header(1, 1, 8, 0x20), {1}, 1)},
      {"15 bits", Image(Header(1, 1, 15, 0x20), {1}, 2)},
      {"colour-mapped type", Image(Header(1, 1, 32, 0x20, 1), {P1})},
      {"24 bits with attribute bits", Image(Header(1, 1, 24, 0x28), {P1}, 3)},
      {"24 bits interleaved", Image(Header(1, 1, 24, 0x60), {P1}, 3)},
      {"16 bits with 8 attribute bits", Image(Header(1, 1, 16, 0x28), {P1}, 2)},
      {"zero width", Image(Header(0, 1, 32, 0x20), {P1})},
      {"negative height", Image(Header(1, 0x8001, 32, 0x20), {P1})},
      {"pixels cut short", Image(Header(4, 4, 32, 0x20), {P1, P2})},
      {"huge size in a small file", Image(Header(0x7fff, 0x7fff, 32, 0x20, 10), {P1})},
      {"run-length data cut short", [] {
         TgaBytes b = Header(4, 4, 32, 0x20, 10);
         b.push_back(0x7F);
         AddPixel(b, P1);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    Result r = Read(c.bytes);
    EXPECT_FALSE(r.ok) << c.what;
    // Failure must not leave a half-filled bitmap: format and width are still those of an unused
    // one.
    EXPECT_EQ(EBitmap::kFORMAT_NONE, r.format) << c.what;
    EXPECT_EQ(0, r.width) << c.what;
  }
}

TEST(TgaTest, Tga2FooterPointsAtAnExtensionArea) {
  TgaBytes b = Image(Header(1, 1, 32, 0x28), {P1});
  TgaBytes footer(26, 0);
  // Copies 17 characters and the NUL, which fill the footer from byte 8 to its end at 26. The
  // signature is what makes the reader look at the offsets before it.
  memcpy(&footer[8], "TRUEVISION-XFILE.", 18);
  // The padded image has 26 bytes, so the offset points at byte 26, where this file has just the
  // footer and no room for an extension area.
  footer[0] = (unsigned char)b.size();  // the extension area would start here
  TgaBytes withFooter = b;
  withFooter.insert(withFooter.end(), footer.begin(), footer.end());
  EXPECT_FALSE(Read(withFooter).ok) << "the extension area is missing";

  TgaBytes complete = b;
  // 495 bytes is the size of a TGA 2.0 extension area. Zeros are enough for it to be accepted, and
  // the footer has to follow it because it is looked up at the end of the file.
  complete.insert(complete.end(), 495, 0);
  footer[0] = (unsigned char)(b.size() & 0xff);
  footer[1] = (unsigned char)(b.size() >> 8);
  complete.insert(complete.end(), footer.begin(), footer.end());
  Result r = Read(complete);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ((std::vector<uint32_t>{P1}), r.pixels);

  footer[0] = footer[1] = 0;  // offset 0: no extension area
  withFooter = b;
  withFooter.insert(withFooter.end(), footer.begin(), footer.end());
  EXPECT_TRUE(Read(withFooter).ok);
}

TEST(TgaTest, WideBottomToTopImagesFlipWhole) {
  const int width = 3000;  // rows of 12000 bytes
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back((uint32_t)(y * 100000 + x));
  Result r = Read(Image(Header(width, 3, 32, 0x08), pixels));
  ASSERT_TRUE(r.ok);
  for (int y = 0; y < 3; ++y) {
    // Row y must come from file row 2 - y: the top row runs from 200000 to 202999. Checking both
    // ends catches a flip that moves just part of the 12000 bytes.
    EXPECT_EQ((uint32_t)((2 - y) * 100000), r.pixels[y * width]);
    EXPECT_EQ((uint32_t)((2 - y) * 100000 + width - 1), r.pixels[y * width + width - 1]);
  }
}

TEST(TgaTest, WrittenImagesReadBack) {
  filetest::TempDir dir;
  std::string path = dir / "rgb.tga";
  const char pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EBitmap source;
  ASSERT_TRUE(source.Init(2, 2, 1, pixels, true));
  EXPECT_EQ(24, source.Depth());
  EFile* out = EWin32File::Open(path.c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE);
  ETGAFile tga;
  ASSERT_TRUE(tga.WriteImage(out, &source));
  // Closed before the same path is opened for reading, since ETGAFile leaves closing to its
  // caller.
  out->Close();

  EFile* in = EWin32File::Open(path.c_str(), FILE_READ);
  EBitmap back;
  ASSERT_TRUE(tga.ReadImage(in, &back));
  in->Close();
  EXPECT_EQ(2, back.Width());
  EXPECT_EQ(1, back.Format());
  // Two rows of two 3-byte pixels make exactly 12 bytes, so the comparison also shows that rows
  // carry no padding.
  EXPECT_EQ(0, memcmp(pixels, back.Buffer(), sizeof(pixels)));
}

TEST(BitmapTest, InitOwnsOrBorrows) {
  struct Depth {
    int format, bits;
  } depths[] = {{0, 32}, {1, 24}, {2, 16}, {3, 16}, {4, 0}, {5, 16}, {6, 8}, {7, 8}, {9, 0}, {-1, 0}};
  // A depth of 0 marks a format without a usable pixel size, including values out of range. Init
  // relies on that and refuses format 4 below.
  for (const Depth& d : depths) EXPECT_EQ(d.bits, EBitmap::DepthOfFormat(d.format)) << d.format;

  char glyphs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EBitmap borrowed;
  ASSERT_TRUE(borrowed.Init(4, 2, 6, glyphs, false));
  EXPECT_EQ(glyphs, borrowed.Buffer());
  // The glyphs are a stack array, so freeing them would be an error. Reset merely forgets the
  // pointer.
  borrowed.Reset();  // never frees the glyphs
  EXPECT_EQ(EBitmap::kFORMAT_NONE, borrowed.Format());
  EXPECT_EQ(nullptr, borrowed.Buffer());

  EBitmap blank;
  ASSERT_TRUE(blank.Init(3, 3, 0, nullptr, false));
  // Without source pixels Init allocates the buffer itself and zeroes it. 3 x 3 x 4 is 36 bytes,
  // so index 35 is the last one.
  EXPECT_EQ(0, blank.Buffer()[35]);

  EXPECT_EXIT(EBitmap().Init(0, 1, 0, nullptr, false), testing::ExitedWithCode(255), "Width > 0");
  EXPECT_EXIT(EBitmap().Init(1, 1, 4, nullptr, false), testing::ExitedWithCode(255), "depth");
  EXPECT_EXIT(EBitmap().Init(1, 1, (unsigned)-1, nullptr, false), testing::ExitedWithCode(255), "Format != NONE");
}

}  // namespace

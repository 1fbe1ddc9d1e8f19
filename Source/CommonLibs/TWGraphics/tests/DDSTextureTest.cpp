// Textures saved to and loaded from DDS files and pack records through the
// renderer, on the test display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RendererTestSupport.h"
#include "TWGraphics/DDS.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"

using ::testing::HasSubstr;

namespace {

using gfxtest::AllTraces;
using gfxtest::VecWriter;

// These tests send patterned images through the renderer: an image becomes a texture, the texture
// is saved as a DDS file or a pack record, loaded again and compared. Files live in a temporary
// directory that the fixture creates for each test, registers for both reading and writing, and
// removes afterwards. File contents are compared as raw bytes, read without the renderer, and a
// file that cannot be opened reads as empty. Other tests lock textures to look at single levels,
// or damage a saved file and check the trace it leaves.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  int c;
  while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
  fclose(f);
  return bytes;
}

ETextureImage MakeTextureImage(TEXTUREFORMAT format, TEXTURETYPE type, unsigned width, unsigned height, unsigned levels) {
  ETextureImage image;
  image.m_eFormat = format;
  image.m_eType = type;
  image.m_dwWidth = width;
  image.m_dwHeight = type == kTEXTURETYPE_CUBEMAP ? width : height;
  image.m_dwLevels = levels;
  image.Allocate();
  // The values depend on the surface and on the position, so a level or face that ends up in the
  // wrong place does not match: byte 1 is 8 in surface 0 and 37 in surface 1.
  for (size_t s = 0; s < image.m_aSurfaces.size(); ++s)
    for (size_t i = 0; i < image.m_aSurfaces[s].size(); ++i) image.m_aSurfaces[s][i] = (uint8_t)(s * 29 + i * 3 + 5);
  return image;
}

class DDSTexture : public rtest::RendererFixture {
protected:
  // The order matters: a skipped base SetUp must not reach Start, and the directory is made only
  // once the renderer runs. The same directory is set as read and write path, which lets a test
  // load a file by the bare name it was saved under.
  void SetUp() override {
    rtest::RendererFixture::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(Start(64, 64));
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ddstexXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_Dir = pattern;
    gFile->AddReadPath(m_Dir.c_str(), true);
    gFile->SetWritePath(m_Dir.c_str());
    gfxtest::StartTraces();
  }
  void TearDown() override {
    gfxtest::StopTraces();
    // TearDown also runs after a skip or a failed Start, and m_Dir is still empty then.
    if (!m_Dir.empty()) system(("rm -rf " + m_Dir).c_str());
    rtest::RendererFixture::TearDown();
  }

  // The renderer is given bare file names, while direct access with fopen needs the full path
  // built here.
  std::string Path(const char* name) const { return m_Dir + "/" + name; }

  std::string m_Dir;
};

// The format, kind and size of a test image.
struct ImageShape {
  TEXTUREFORMAT format;
  TEXTURETYPE type;
  unsigned width, height, levels;
};

}  // namespace

TEST_F(DDSTexture, SavedFilesLoadAndSaveAgainByteForByte) {
  const ImageShape cases[] = {
      {kTEXTUREFORMAT_8888, kTEXTURETYPE_BITMAP, 256, 64, 9}, {kTEXTUREFORMAT_565, kTEXTURETYPE_BITMAP, 16, 16, 5},
      {kTEXTUREFORMAT_4444, kTEXTURETYPE_BITMAP, 8, 32, 6},   {kTEXTUREFORMAT_L8, kTEXTURETYPE_BITMAP, 32, 8, 1},
      {kTEXTUREFORMAT_DXT1, kTEXTURETYPE_BITMAP, 16, 16, 5},  {kTEXTUREFORMAT_DXT5, kTEXTURETYPE_BITMAP, 32, 8, 6},
      {kTEXTUREFORMAT_8888, kTEXTURETYPE_CUBEMAP, 8, 8, 4},   {kTEXTUREFORMAT_P8, kTEXTURETYPE_BITMAP, 8, 8, 4},
  };
  for (const ImageShape& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " type " << c.type);
    HTEXTURE h = m_pRenderer->CreateTextureFromImage(MakeTextureImage(c.format, c.type, c.width, c.height, c.levels));
    ASSERT_NE(0u, h);
    HPALETTE pal = 0;
    // The palette is an object apart from the P8 texture and is handed over separately when
    // saving. Its entries have different red and blue values, such as 0xFF280018 for entry 40,
    // where 7 * 40 = 280 keeps only its low byte, 24.
    if (c.format == kTEXTUREFORMAT_P8) {
      pal = m_pRenderer->CreatePalette();
      uint32_t* p = m_pRenderer->LockPalette(pal);
      for (unsigned i = 0; i < 256; ++i) p[i] = 0xFF000000u | (i << 16) | (7 * i & 0xFF);
      m_pRenderer->UnlockPalette(pal);
    }
    ASSERT_TRUE(m_pRenderer->SaveTextureAsDDS(h, pal, "first.dds"));
    // Starts at 0 because a load without a palette is expected to leave it so, which the check on
    // loadedPal below relies on.
    HPALETTE loadedPal = 0;
    HTEXTURE back = m_pRenderer->LoadTextureFromDDS("first.dds", 0, &loadedPal);
    ASSERT_NE(0u, back) << AllTraces();
    EXPECT_EQ(m_pRenderer->GetTextureType(back), c.type);
    EXPECT_EQ(m_pRenderer->GetTextureLevelCount(back), c.levels);
    EXPECT_EQ(loadedPal != 0, c.format == kTEXTUREFORMAT_P8);
    ASSERT_TRUE(m_pRenderer->SaveTextureAsDDS(back, loadedPal, "second.dds"));
    std::vector<uint8_t> first = FileBytes(Path("first.dds")), second = FileBytes(Path("second.dds"));
    // Two missing files would both read as empty and compare equal, so the first must be longer
    // than the 128 bytes in front of the data.
    EXPECT_GT(first.size(), 128u);
    EXPECT_EQ(first, second);
    // The handles are freed in each round, as the next case creates its own set.
    if (pal) m_pRenderer->DeletePalette(pal);
    if (loadedPal) m_pRenderer->DeletePalette(loadedPal);
    m_pRenderer->DeleteTexture(h, true);
    m_pRenderer->DeleteTexture(back, true);
  }
}

// A texture made from an image holds every surface of it as written: a lock
// reads each back from OpenGL (and says so) and finds the image's bytes.
TEST_F(DDSTexture, ATextureMadeFromAnImageHoldsEverySurfaceAsWritten) {
  const ImageShape cases[] = {
      {kTEXTUREFORMAT_8888, kTEXTURETYPE_BITMAP, 32, 8, 6}, {kTEXTUREFORMAT_L8, kTEXTURETYPE_BITMAP, 20, 12, 1},
      {kTEXTUREFORMAT_DXT5, kTEXTURETYPE_BITMAP, 16, 8, 3}, {kTEXTUREFORMAT_8888, kTEXTURETYPE_CUBEMAP, 8, 8, 4},
      {kTEXTUREFORMAT_DXT1, kTEXTURETYPE_CUBEMAP, 8, 8, 2},
  };
  for (const ImageShape& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " type " << c.type);
    const ETextureImage image = MakeTextureImage(c.format, c.type, c.width, c.height, c.levels);
    HTEXTURE h = m_pRenderer->CreateTextureFromImage(image);
    ASSERT_NE(0u, h);
    EXPECT_EQ(m_pRenderer->GetTextureLevelCount(h), c.levels);
    for (unsigned face = 0; face < image.GetFaceCount(); ++face)
      for (unsigned level = 0; level < c.levels; ++level) {
        SCOPED_TRACE(testing::Message() << "face " << face << " level " << level);
        // A bitmap texture is locked with face -1; only cube maps name a face.
        const CUBEMAPFACE f = c.type == kTEXTURETYPE_CUBEMAP ? (CUBEMAPFACE)face : (CUBEMAPFACE)-1;
        // Starting the traces again for each surface ties the readback message to the lock that
        // follows.
        gfxtest::StartTraces();
        const void* p = m_pRenderer->LockTexture(h, level, nullptr, true, f, false);
        EXPECT_THAT(AllTraces(), HasSubstr("Doing a texture readback for locking!"));
        const ETextureSurface& surface = image.Surface(level, face);
        // No pitch is requested, so the comparison takes the rows to lie next to each other as
        // they do in the image. It covers the whole surface and not just the bytes a file would
        // store.
        EXPECT_EQ(0, memcmp(p, surface.data(), surface.size()));
        m_pRenderer->UnlockTexture(h, level, true, f);
      }
    m_pRenderer->DeleteTexture(h, true);
  }
}

TEST_F(DDSTexture, SmallLevelsOfAWideTextureAreNotLeftBlack) {
  HTEXTURE h = m_pRenderer->CreateTextureFromImage(MakeTextureImage(kTEXTUREFORMAT_8888, kTEXTURETYPE_BITMAP, 256, 64, 9));
  ASSERT_TRUE(m_pRenderer->SaveTextureAsDDS(h, 0, "wide.dds"));
  HTEXTURE back = m_pRenderer->LoadTextureFromDDS("wide.dds", 0, nullptr);
  ASSERT_NE(0u, back);
  // Level 6 is 4 x 1 texels of 4 bytes. It is copied out because the lock is released before level
  // 8 is looked at.
  std::vector<uint8_t> level6(16);
  memcpy(level6.data(), m_pRenderer->LockTexture(back, 6, nullptr, true, (CUBEMAPFACE)-1, false), 16);
  m_pRenderer->UnlockTexture(back, 6, true, (CUBEMAPFACE)-1);
  const uint8_t* l8 = static_cast<const uint8_t*>(m_pRenderer->LockTexture(back, 8, nullptr, true, (CUBEMAPFACE)-1, false));
  // Level 8 is not in the file, since 64 >> 8 is 0, so its texel has to come from the first texel
  // of level 6.
  EXPECT_EQ(0, memcmp(l8, level6.data(), 4));
  m_pRenderer->UnlockTexture(back, 8, true, (CUBEMAPFACE)-1);
}

TEST_F(DDSTexture, PackRecordsThroughTheRenderer) {
  HTEXTURE cube = m_pRenderer->CreateTextureFromImage(MakeTextureImage(kTEXTUREFORMAT_DXT1, kTEXTURETYPE_CUBEMAP, 8, 8, 4));
  HTEXTURE p8 = m_pRenderer->CreateTextureFromImage(MakeTextureImage(kTEXTUREFORMAT_P8, kTEXTURETYPE_BITMAP, 4, 4, 3));
  HPALETTE pal = m_pRenderer->CreatePalette();
  uint32_t* p = m_pRenderer->LockPalette(pal);
  // The product carries from one byte into the next and wraps at 32 bits, so the entries vary in
  // all four bytes, alpha included.
  for (unsigned i = 0; i < 256; ++i) p[i] = 0x01020304u * i;
  m_pRenderer->UnlockPalette(pal);

  VecWriter w;
  // Three records go into one stream: a cube map, a P8 texture with its palette and the same
  // texture without. They have to be read back in that order.
  EXPECT_EQ(1, m_pRenderer->WriteTextureToPackFile(cube, w, nullptr));
  EXPECT_EQ(1, m_pRenderer->WriteTextureToPackFile(p8, w, &pal));
  EXPECT_EQ(1, m_pRenderer->WriteTextureToPackFile(p8, w, nullptr));
  // Per face the levels are 4 blocks for 8 x 8 and then one block each for 4 x 4, 2 x 2 and 1 x 1,
  // 56 bytes together and 336 for six faces.
  EXPECT_EQ(m_pRenderer->GetTextureDataSize(cube), 6u * (32 + 8 + 8 + 8));

  EMemReader r(w.m_Bytes.data(), (unsigned)w.m_Bytes.size());
  HPALETTE* palettes = nullptr;
  HTEXTURE a = m_pRenderer->ReadTextureFromPackFile(r, &palettes);
  ASSERT_NE(0u, a);
  // The pointer is set only when a record brings a palette, so after the cube map it is still
  // null.
  EXPECT_EQ(nullptr, palettes);
  EXPECT_EQ(m_pRenderer->GetTextureType(a), kTEXTURETYPE_CUBEMAP);
  HTEXTURE b = m_pRenderer->ReadTextureFromPackFile(r, &palettes);
  ASSERT_NE(0u, b);
  ASSERT_NE(nullptr, palettes);
  EXPECT_EQ(0, memcmp(m_pRenderer->LockPalette(palettes[0]), p, 1024));
  m_pRenderer->UnlockPalette(palettes[0]);
  HPALETTE* none = nullptr;
  HTEXTURE c = m_pRenderer->ReadTextureFromPackFile(r, &none);
  ASSERT_NE(0u, c);
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(r.GetPos(), w.m_Bytes.size());

  // Written again, the records are the same bytes but for their handles.
  VecWriter again;
  m_pRenderer->WriteTextureToPackFile(a, again, nullptr);
  m_pRenderer->WriteTextureToPackFile(b, again, palettes);
  m_pRenderer->WriteTextureToPackFile(c, again, nullptr);
  ASSERT_EQ(again.m_Bytes.size(), w.m_Bytes.size());
  std::vector<uint8_t> x = w.m_Bytes, y = again.m_Bytes;
  // The cube record is 44 + 336 = 380 bytes long. The P8 record after it has a header, the 16-bit
  // palette value, 1024 bytes of entries and levels of 16, 4 and 1 bytes, so the third record
  // starts at 1471.
  size_t second = 44 + 6 * (32 + 8 + 8 + 8), third = second + 44 + 2 + 1024 + 16 + 4 + 1;
  // The handle is the first four bytes of a record and differs between the two runs, so it is
  // cleared in both copies before they are compared.
  for (size_t at : {(size_t)0, second, third}) {
    memset(&x[at], 0, 4);
    memset(&y[at], 0, 4);
  }
  EXPECT_EQ(x, y);
  m_pRenderer->DeletePalette(palettes[0]);
  // The array that came with the palette is the caller's to free, in addition to the palette
  // itself.
  delete[] palettes;
}

TEST_F(DDSTexture, BadFilesYieldNoTexture) {
  EXPECT_EQ(0u, m_pRenderer->LoadTextureFromDDS("missing.dds", 0, nullptr));
  EXPECT_THAT(AllTraces(), HasSubstr("LoadTextureFromDDS: couldn't open file missing.dds"));

  HTEXTURE h = m_pRenderer->CreateTextureFromImage(MakeTextureImage(kTEXTUREFORMAT_8888, kTEXTURETYPE_BITMAP, 4, 4, 1));
  ASSERT_TRUE(m_pRenderer->SaveTextureAsDDS(h, 0, "zero.dds"));
  std::vector<uint8_t> f = FileBytes(Path("zero.dds"));
  memset(&f[16], 0, 4);  // width 0
  FILE* out = fopen(Path("zero.dds").c_str(), "wb");
  fwrite(f.data(), 1, f.size(), out);
  fclose(out);
  // Counted while the saved texture still exists, so an equal count afterwards means that the
  // failed load left no texture behind.
  int used = m_pRenderer->StatsGetUsedTextures();
  EXPECT_EQ(0u, m_pRenderer->LoadTextureFromDDS("zero.dds", 0, nullptr));
  EXPECT_EQ(used, m_pRenderer->StatsGetUsedTextures());
  // The text is width x height, so 0x4 here means 0 by 4 and is not a hexadecimal number.
  EXPECT_THAT(AllTraces(), HasSubstr("invalid texture size 0x4 in zero.dds"));
}

TEST_F(DDSTexture, NonPowerOfTwoFilesLoadWithOneLevel) {
  HTEXTURE h = m_pRenderer->CreateTextureFromImage(MakeTextureImage(kTEXTUREFORMAT_8888, kTEXTURETYPE_BITMAP, 100, 64, 1));
  ASSERT_TRUE(m_pRenderer->SaveTextureAsDDS(h, 0, "npot.dds"));
  std::vector<uint8_t> f = FileBytes(Path("npot.dds"));
  // Changes the low byte of the mip count only; the data behind the header still holds a single
  // level of 100 x 64.
  f[28] = 7;
  FILE* out = fopen(Path("npot.dds").c_str(), "wb");
  fwrite(f.data(), 1, f.size(), out);
  fclose(out);
  HTEXTURE back = m_pRenderer->LoadTextureFromDDS("npot.dds", 0, nullptr);
  ASSERT_NE(0u, back);
  EXPECT_EQ(m_pRenderer->GetTextureLevelCount(back), 1u);
  // The trace calls the texture linear, but the flag of that name stays clear on a texture loaded
  // with flags 0.
  EXPECT_EQ(m_pRenderer->GetTextureFlags(back) & kTEXTUREFLAG_LINEAR, 0u);
  EXPECT_THAT(AllTraces(), HasSubstr("ignoring mip maps in a linear (non power-of-two) texture npot.dds"));
}

// Textures: creation, locks with read-back, drawing every format, mip
// chains, reduction, alpha scans, memory counters, resets and the texture
// stages with their cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RendererTestSupport.h"
#include "TWGraphics/OpenGLGraphics.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/Texture.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/ErrorManager.h"

using rtest::hooks;

namespace {

using gfxtest::CountTraces;

// Side of the square test window in pixels. The sampled positions are derived from it:
// kTextureSize / 2 + kTextureSize / 8 is pixel 40 of 64.
const int kTextureSize = 64;

// Starts a renderer on a 64 x 64 window for each test and records its traces from then on, so
// tests can count messages as well as compare texels. The helpers go through the fixture's
// renderer and look into its texture records where the public calls do not tell enough.
class Texture : public rtest::RendererFixture {
protected:
  void SetUp() override {
    rtest::RendererFixture::SetUp();
    // The base may have skipped the test. Returning here keeps the renderer from being started for
    // a body that will not run.
    if (IsSkipped()) return;
    // A failed assertion leaves SetUp at once, and googletest then does not run the test body, so
    // the tests can use m_pRenderer without checking it.
    ASSERT_TRUE(Start(kTextureSize, kTextureSize));
    gfxtest::StartTraces();
  }
  // googletest calls this even after SetUp has skipped or failed, so StopTraces can run without a
  // StartTraces before it.
  void TearDown() override {
    gfxtest::StopTraces();
    rtest::RendererFixture::TearDown();
  }

  // Fills one surface with a repeated texel or block.
  void Fill(HTEXTURE h, unsigned level, const std::vector<uint8_t>& unit, CUBEMAPFACE face = (CUBEMAPFACE)-1) {
    unsigned pitch = 0;
    uint8_t* p = static_cast<uint8_t*>(m_pRenderer->LockTexture(h, level, &pitch, false, face, true));
    // This leaves only Fill when it fails; the calling test goes on with the surface unwritten.
    ASSERT_NE(nullptr, p);
    unsigned size = SurfaceBytes(h, level);
    // The bytes go in as one run without regard to the pitch, which holds only while rows are
    // tightly packed. The index modulo restarts the unit: four bytes over an 8 x 8 surface of 256
    // bytes are written 64 times.
    for (unsigned i = 0; i < size; ++i) p[i] = unit[i % unit.size()];
    m_pRenderer->UnlockTexture(h, level, false, face);
  }

  // Size of one surface of a level, worked out from the texture's record: one face of a cube map,
  // but all slices of a volume. Sides are halved per level and stop at 1. Block formats round up
  // to whole 4 x 4 blocks, so a 12 x 8 DXT1 surface is 3 * 2 * 8 = 48 bytes.
  unsigned SurfaceBytes(HTEXTURE h, unsigned level) {
    ETexture* t = m_pRenderer->m_pTextures->ElementGet(h);
    unsigned w = std::max(1u, t->m_dwWidth >> level), hh = std::max(1u, t->m_dwHeight >> level);
    unsigned d = std::max(1u, t->m_dwDepth >> level);
    // Block formats must leave here, because TextureFormatBytesPerPixel ends the program when
    // given one.
    if (TextureFormatCompressed(t->m_eFormat))
      return ((w + 3) / 4) * ((hh + 3) / 4) * (t->m_eFormat == kTEXTUREFORMAT_DXT1 ? 8 : 16);
    return w * hh * d * TextureFormatBytesPerPixel(t->m_eFormat);
  }

  // Returns a copy of a surface's bytes, taken while the lock is held so that the caller can
  // compare them after the unlock. The unlock repeats the level, face and read flag of the lock.
  std::vector<uint8_t> ReadSurface(HTEXTURE h, unsigned level, CUBEMAPFACE face = (CUBEMAPFACE)-1) {
    uint8_t* p = static_cast<uint8_t*>(m_pRenderer->LockTexture(h, level, nullptr, true, face, false));
    std::vector<uint8_t> out(p, p + SurfaceBytes(h, level));
    m_pRenderer->UnlockTexture(h, level, true, face);
    return out;
  }

  // Draws the texture over the window through stage 0 and reads the centre.
  void DrawCentre(HTEXTURE h, unsigned char rgba[4]) {
    SetFlatState();
    ETextureStageState st;
    st.m_hTexture = h;
    // Point sampling from the top level alone gives an unblended texel, so the colour can be
    // compared with small tolerances.
    st.m_eFilterMode = kFILTERMODE_POINT;
    st.m_eMipFilterMode = kFILTERMODE_NONE;
    m_pRenderer->SetTextureStages(&st, 1);
    // Alpha is cleared to 0 while each format case expects a clearly larger alpha, so a quad that
    // was never drawn cannot pass.
    m_Draw.ClearColor(0, 0, 0, 0);
    m_Draw.Clear(GL_COLOR_BUFFER_BIT);
    m_Draw.TexturedQuad();
    // Three pixels past the centre keeps the sample off a texel edge. An 8 x 8 texture gives each
    // texel 8 pixels, and pixel 35 lies inside the fifth texel, which spans 32 to 39.
    m_Draw.Pixel(kTextureSize / 2 + 3, kTextureSize / 2 + 3, rgba);
    // Empties the stages again so that the texture is no longer in use when the caller locks or
    // deletes it.
    m_pRenderer->SetTextureStages(nullptr, 0);
  }

  // Asks OpenGL itself for a level's property, so a test can check what was really allocated and
  // not just the renderer's record. The two targets differ for cube maps: the texture is bound to
  // GL_TEXTURE_CUBE_MAP, but the query names a single face.
  GLint LevelParameter(GLenum bindTarget, GLenum target, GLuint tex, int level, GLenum pname) {
    auto bind = reinterpret_cast<void (*)(GLenum, GLuint)>(SDL_GL_GetProcAddress("glBindTexture"));
    auto get =
        reinterpret_cast<void (*)(GLenum, GLint, GLenum, GLint*)>(SDL_GL_GetProcAddress("glGetTexLevelParameteriv"));
    // A query that OpenGL rejects leaves the variable untouched, so -1 comes back and matches no
    // expected size.
    GLint v = -1;
    bind(bindTarget, tex);
    get(target, level, pname, &v);
    bind(bindTarget, 0);
    return v;
  }

  // The renderer's record behind a handle, or null once the handle is deleted. The OpenGL name in
  // it can change while the handle stays the same, so tests fetch it again after a reset.
  ETexture* Record(HTEXTURE h) { return m_pRenderer->m_pTextures->ElementGet(h); }
};

// One texel (or block) of each format, the colour it draws with and its
// bytes when read back.
struct FormatCase {
  TEXTUREFORMAT format;
  // Bytes in memory order, as long as one texel or one block: 1 byte for L8, 16 for DXT5.
  std::vector<uint8_t> texel;
  // Red, green, blue, alpha as read from the window. The 8888 texel 40 80 C0 FF is stored blue
  // first and therefore draws as C0 80 40 FF.
  unsigned char rgba[4];
  // Largest difference allowed per channel: 1 for formats with 8 or more bits a channel, 2 for the
  // packed 16-bit and the block formats, whose narrow channels are expanded.
  int tolerance;
  std::vector<uint8_t> readBack;  // empty: as written
};

// Builds the table that drives the format test. A format whose unused bits come back changed needs
// its own readBack: 0888 returns FF in its fourth byte although 00 was written, and 0555 returns
// its lowest bit set.
std::vector<FormatCase> FormatCases() {
  // Splits a 16-bit texel low byte first, so 0xF80F becomes 0F F8. In 4444 its digits are red F,
  // green 8, blue 0, alpha F, and 8 of 15 expands to 136 of 255.
  auto u16 = [](unsigned v) { return std::vector<uint8_t>{(uint8_t)(v & 0xFF), (uint8_t)(v >> 8)}; };
  // In the DXT3 and DXT5 units the first eight bytes hold alpha and the last eight colour. The
  // colour indices are zero, so each texel takes the first colour of its block, which is also
  // stored low byte first.
  std::vector<uint8_t> dxt3 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x07, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> dxt5 = {0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0, 0, 0, 0, 0, 0};
  return {
      {kTEXTUREFORMAT_8888, {0x40, 0x80, 0xC0, 0xFF}, {0xC0, 0x80, 0x40, 0xFF}, 1, {}},
      {kTEXTUREFORMAT_0888, {0x40, 0x80, 0xC0, 0x00}, {0xC0, 0x80, 0x40, 0xFF}, 1, {0x40, 0x80, 0xC0, 0xFF}},
      {kTEXTUREFORMAT_4444, u16(0xF80F), {255, 136, 0, 255}, 2, {}},
      {kTEXTUREFORMAT_1555, u16(0xF83F), {255, 0, 255, 255}, 2, {}},
      {kTEXTUREFORMAT_0555, u16(0x07C0), {0, 255, 0, 255}, 2, u16(0x07C1)},
      {kTEXTUREFORMAT_565, u16(0x001F), {0, 0, 255, 255}, 2, {}},
      {kTEXTUREFORMAT_A8, {0x80}, {255, 255, 255, 0x80}, 1, {}},
      {kTEXTUREFORMAT_L8, {0x80}, {0x80, 0x80, 0x80, 255}, 1, {}},
      {kTEXTUREFORMAT_AL8, {0x40}, {0x40, 0x40, 0x40, 255}, 1, {}},
      {kTEXTUREFORMAT_DXT1, {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}, {255, 0, 0, 255}, 2, {}},
      {kTEXTUREFORMAT_DXT3, dxt3, {0, 255, 0, 255}, 2, {}},
      {kTEXTUREFORMAT_DXT5, dxt5, {0, 0, 255, 255}, 2, {}},
      {kTEXTUREFORMAT_V8U8, {0x40, 0xC0}, {0x40, 0x40, 0x40, 0xC0}, 1, {}},
      {kTEXTUREFORMAT_V16U16, {0x00, 0x80, 0xFF, 0xFF}, {0x80, 0x80, 0x80, 0xFF}, 1, {}},
      {kTEXTUREFORMAT_P8, {0x80}, {0x80, 0, 0, 255}, 1, {}},
  };
}

// Takes each format through the whole path: written by a lock, sampled by a draw, then read back.
// Drawing and reading are checked apart, since a format with swapped channels could return its
// bytes intact and still draw wrongly.
TEST_F(Texture, EveryFormatIsFilledDrawnAndReadBack) {
  for (const FormatCase& c : FormatCases()) {
    SCOPED_TRACE("format " + std::to_string((int)c.format));
    HTEXTURE h = m_pRenderer->CreateBitmapTexture(c.format, 8, 8, 1, 0);
    ASSERT_NE(0u, h);
    Fill(h, 0, c.texel);
    unsigned char px[4];
    DrawCentre(h, px);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.rgba[i], px[i], c.tolerance) << "channel " << i;
    std::vector<uint8_t> back = ReadSurface(h, 0);
    const std::vector<uint8_t>& unit = c.readBack.empty() ? c.texel : c.readBack;
    // Asserting stops at the first wrong byte, which also ends the test for the remaining formats.
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(unit[i % unit.size()], back[i]) << "byte " << i;
    m_pRenderer->DeleteTexture(h, true);
  }
  // Deleting each texture within the loop must bring both counters back to zero, which also
  // requires that the renderer counts no textures of its own here.
  EXPECT_EQ(0, m_pRenderer->StatsGetUsedTextures());
  EXPECT_EQ(0u, m_pRenderer->StatsGetTotalTextureMemory());
}

TEST_F(Texture, CubeFacesAndVolumeSlicesKeepTheirOwnTexels) {
  // Zero levels asks for the full chain: 4, 2, 1 makes three.
  HTEXTURE cube = m_pRenderer->CreateCubemapTexture(kTEXTUREFORMAT_8888, 4, 0, 0);
  EXPECT_EQ(3u, m_pRenderer->GetTextureLevelCount(cube));
  // Each face gets its own value from 1 to 6, so faces sharing storage would show the last one
  // written. Writing level 1 leaves level 0 untouched for the check on unwritten faces.
  for (int f = 0; f < 6; ++f) Fill(cube, 1, {(uint8_t)(f + 1), 0, 0, 0}, (CUBEMAPFACE)f);
  for (int f = 0; f < 6; ++f) EXPECT_EQ(f + 1, ReadSurface(cube, 1, (CUBEMAPFACE)f)[0]) << "face " << f;
  // An unwritten face of the same level reads as zeros.
  EXPECT_EQ(0, ReadSurface(cube, 0, kCUBEMAP_NEGATIVE_Z)[0]);

  HTEXTURE vol = m_pRenderer->CreateVolumeTexture(kTEXTUREFORMAT_L8, 4, 2, 8, 0, 0);
  EXPECT_EQ(4u, m_pRenderer->GetTextureLevelCount(vol));  // from the depth of 8
  unsigned pitch = 0;
  uint8_t* p = static_cast<uint8_t*>(m_pRenderer->LockTexture(vol, 0, &pitch, false, (CUBEMAPFACE)-1, true));
  EXPECT_EQ(4u, pitch);
  // Every byte holds its own offset, so a swapped row or slice shows up. Indexing straight through
  // is valid because the pitch was just found equal to the width of 4.
  for (int i = 0; i < 4 * 2 * 8; ++i) p[i] = (uint8_t)i;
  m_pRenderer->UnlockTexture(vol, 0, false, (CUBEMAPFACE)-1);
  std::vector<uint8_t> back = ReadSurface(vol, 0);
  ASSERT_EQ(64u, back.size());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(i, back[i]);
}

TEST_F(Texture, FullMipChainsCountHalvingsOfTheLargestSide) {
  struct Case {
    unsigned w, h, d;
    // Kind of texture to create: 0 bitmap, 1 cube map, which uses only w, and 2 volume.
    int type;
    unsigned levels;
  } cases[] = {
      {256, 64, 1, 0, 9}, {1, 1, 1, 0, 1}, {3, 5, 1, 0, 3}, {16, 16, 1, 1, 5}, {4, 4, 32, 2, 6},
  };
  // The count is one more than the halvings, rounded down, that take the largest side to 1. A side
  // of 5 goes 5, 2, 1 for three levels, and a depth of 32 gives six although width and height are
  // 4.
  for (const Case& c : cases) {
    HTEXTURE h = c.type == 0   ? m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, c.w, c.h, 0, 0)
                 : c.type == 1 ? m_pRenderer->CreateCubemapTexture(kTEXTUREFORMAT_8888, c.w, 0, 0)
                               : m_pRenderer->CreateVolumeTexture(kTEXTUREFORMAT_8888, c.w, c.h, c.d, 0, 0);
    EXPECT_EQ(c.levels, m_pRenderer->GetTextureLevelCount(h)) << c.w << "x" << c.h << "x" << c.d;
  }
  // The last two levels of 256 x 64 are 2 x 1 and 1 x 1.
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 256, 64, 0, 0);
  GLuint tex = Record(h)->m_texture;
  // 256 shifted down seven times is 2, while 64 would reach 0 and is held at 1.
  EXPECT_EQ(2, LevelParameter(GL_TEXTURE_2D, GL_TEXTURE_2D, tex, 7, GL_TEXTURE_WIDTH));
  EXPECT_EQ(1, LevelParameter(GL_TEXTURE_2D, GL_TEXTURE_2D, tex, 7, GL_TEXTURE_HEIGHT));
  EXPECT_EQ(1, LevelParameter(GL_TEXTURE_2D, GL_TEXTURE_2D, tex, 8, GL_TEXTURE_WIDTH));
}

// For block formats the pitch is the bytes in a row of blocks, not of texels. DXT3 at 16 x 16 has
// 4 blocks of 16 bytes a row, so 64, and 4 such rows make 256. Level 3 is only 2 x 2 texels but
// still takes a full block.
TEST_F(Texture, BlockFormatsLockWholeBlocks) {
  struct Case {
    TEXTUREFORMAT f;
    unsigned w, h, level, pitch, size;
  } cases[] = {
      {kTEXTUREFORMAT_DXT1, 16, 16, 3, 8, 8},   {kTEXTUREFORMAT_DXT5, 16, 16, 3, 16, 16},
      {kTEXTUREFORMAT_DXT3, 16, 16, 0, 64, 256}, {kTEXTUREFORMAT_DXT1, 12, 8, 0, 24, 48},
  };
  for (const Case& c : cases) {
    HTEXTURE h = m_pRenderer->CreateBitmapTexture(c.f, c.w, c.h, 0, 0);
    unsigned pitch = 0;
    m_pRenderer->LockTexture(h, c.level, &pitch, false, (CUBEMAPFACE)-1, false);
    EXPECT_EQ(c.pitch, pitch);
    // This checks the fixture's own arithmetic against the table; the lock itself reports only the
    // pitch.
    EXPECT_EQ(c.size, SurfaceBytes(h, c.level));
    m_pRenderer->UnlockTexture(h, c.level, false, (CUBEMAPFACE)-1);
  }
}

TEST_F(Texture, ALockReadsBackOnlyWrittenSurfacesUnlessDiscarded) {
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
  // Nothing has been written yet, so the lock must supply zeros without asking OpenGL for the
  // texels.
  std::vector<uint8_t> first = ReadSurface(h, 0);
  for (uint8_t b : first) EXPECT_EQ(0, b);
  EXPECT_EQ(0, CountTraces("Doing a texture readback for locking!"));
  Fill(h, 0, {1, 2, 3, 4});
  EXPECT_EQ(0, CountTraces("Doing a texture readback for locking!"));  // Fill discards
  EXPECT_EQ(3, ReadSurface(h, 0)[2]);
  // The count runs from SetUp, so exactly one read-back has happened in the whole test, by the
  // read just above.
  EXPECT_EQ(1, CountTraces("Doing a texture readback for locking!"));
  // The frame-buffer handles lock as nothing.
  EXPECT_EQ(nullptr, m_pRenderer->LockTexture(HTEXTURE_BACKBUFFER, 0, nullptr, false, (CUBEMAPFACE)-1, false));
  EXPECT_EQ(nullptr, m_pRenderer->LockTexture(HTEXTURE_BACKBUFFER2, 0, nullptr, false, (CUBEMAPFACE)-1, false));
}

TEST_F(Texture, SizesAndMemoryCountersCountEveryFaceAndSlice) {
  // The expected sizes amount to one unit per texel, for 8888 as for L8, so they differ from
  // SurfaceBytes. Nine levels sum to 65536 + 16384 + ... + 1 = 87381, and 22 * 4096 = 90112 is the
  // next multiple.
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 256, 256, 9, 0x4 | (3 << 16));
  EXPECT_EQ(90112u, m_pRenderer->GetTextureSize(h, -1));  // 87381 rounded up to 4096
  EXPECT_EQ(64u * 64u, m_pRenderer->GetTextureSize(h, 2));
  EXPECT_EQ(0u, m_pRenderer->GetTextureFlags(h) & 0x4);  // the linear bit is cleared
  // The argument picks the counter for the group given in the upper flag bits at creation; without
  // it the total covers all groups.
  EXPECT_EQ(90112u, m_pRenderer->StatsGetTotalTextureMemory(3 << 16));
  EXPECT_EQ(0u, m_pRenderer->StatsGetLinearTextureMemory());

  // With a single level the cube map keeps the linear bit that the nine-level bitmap lost. Its
  // 24576 is already a multiple of 4096, so rounding adds nothing.
  HTEXTURE cube = m_pRenderer->CreateCubemapTexture(kTEXTUREFORMAT_8888, 64, 1, 0x4);
  EXPECT_EQ(6u * 64 * 64, m_pRenderer->GetTextureSize(cube, 0));
  EXPECT_EQ(6u * 64 * 64, m_pRenderer->StatsGetLinearTextureMemory());
  HTEXTURE vol = m_pRenderer->CreateVolumeTexture(kTEXTUREFORMAT_L8, 16, 16, 16, 2, 1 << 16);
  EXPECT_EQ(8u * 8 * 8, m_pRenderer->GetTextureSize(vol, 1));
  EXPECT_EQ(8192u, m_pRenderer->GetTextureSize(vol, -1));  // 4096 + 512 rounded up
  EXPECT_EQ(8192u, m_pRenderer->StatsGetTotalTextureMemory(1 << 16));
  HTEXTURE depth = m_pRenderer->CreateDepthTexture(32, 32, 16);
  // The sum has no share for the depth texture: creating one leaves the total unchanged.
  EXPECT_EQ(90112u + 6 * 64 * 64 + 8192, m_pRenderer->StatsGetTotalTextureMemory());

  for (HTEXTURE t : {h, cube, vol, depth}) m_pRenderer->DeleteTexture(t, true);
  EXPECT_EQ(0u, m_pRenderer->StatsGetTotalTextureMemory());
}

// These handles stand for the window's own buffers, so the queries must answer from the window:
// its dimensions, and 64 * 64 * 4 bytes as the size.
TEST_F(Texture, FrameBufferHandlesAnswerForTheWindow) {
  EXPECT_EQ(kTEXTURETYPE_DEPTHBUFFER, m_pRenderer->GetTextureType(HTEXTURE_DEPTHBUFFER));
  EXPECT_EQ(kTEXTURETYPE_BITMAP, m_pRenderer->GetTextureType(HTEXTURE_BACKBUFFER2));
  EXPECT_EQ(0x4u, m_pRenderer->GetTextureFlags(HTEXTURE_BACKBUFFER));
  EXPECT_EQ(0u, m_pRenderer->GetTextureLevelCount(HTEXTURE_BACKBUFFER2));
  EXPECT_EQ(kTEXTUREFORMAT_8888, m_pRenderer->GetTextureFormat(HTEXTURE_DEPTHBUFFER));
  unsigned w = 0, h = 0;
  m_pRenderer->GetTextureDimensions(HTEXTURE_BACKBUFFER, w, h);
  EXPECT_EQ((unsigned)kTextureSize, w);
  EXPECT_EQ((unsigned)kTextureSize, h);
  EXPECT_EQ((unsigned)(kTextureSize * kTextureSize * 4), m_pRenderer->GetTextureSize(HTEXTURE_BACKBUFFER, -1));
  // 0xFFFFFFFD is the lowest value still taken as a frame-buffer handle; the one below it is an
  // ordinary handle.
  EXPECT_TRUE(TextureIsFrameBuffer(0xFFFFFFFDu));
  EXPECT_FALSE(TextureIsFrameBuffer(0xFFFFFFFCu));
}

TEST_F(Texture, ReduceKeepsTheHandleAndDropsTheTopLevels) {
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 16, 16, 0, 2 << 16);
  ASSERT_EQ(5u, m_pRenderer->GetTextureLevelCount(h));
  // Marks each level with 10 plus its number, so after a reduction the first byte tells which
  // original level has moved where.
  for (unsigned l = 0; l < 5; ++l) Fill(h, l, {(uint8_t)(10 + l), 0, 0, 0xFF});
  const int used = m_pRenderer->StatsGetUsedTextures();
  ASSERT_TRUE(m_pRenderer->ReduceTexture(h, 1));
  // The count must not grow, even though the levels now live in a smaller texture.
  EXPECT_EQ(used, m_pRenderer->StatsGetUsedTextures());
  unsigned w = 0, hh = 0;
  m_pRenderer->GetTextureDimensions(h, w, hh);
  EXPECT_EQ(8u, w);
  EXPECT_EQ(8u, hh);
  ASSERT_EQ(4u, m_pRenderer->GetTextureLevelCount(h));
  // With one level dropped, new level l holds what was level l + 1, hence 11 + l.
  for (unsigned l = 0; l < 4; ++l) EXPECT_EQ(11 + l, ReadSurface(h, l)[0]) << "level " << l;
  EXPECT_EQ(m_pRenderer->GetTextureSize(h, -1), m_pRenderer->StatsGetTotalTextureMemory(2 << 16));
  // More than there is drops all but the last level; then nothing is left.
  ASSERT_TRUE(m_pRenderer->ReduceTexture(h, 20));
  EXPECT_EQ(1u, m_pRenderer->GetTextureLevelCount(h));
  // Of the original levels 0 to 4 only the 1 x 1 one remains, marked 14.
  EXPECT_EQ(14, ReadSurface(h, 0)[0]);
  EXPECT_FALSE(m_pRenderer->ReduceTexture(h, 1));
  HTEXTURE cube = m_pRenderer->CreateCubemapTexture(kTEXTUREFORMAT_8888, 8, 0, 0);
  EXPECT_FALSE(m_pRenderer->ReduceTexture(cube, 1));
  EXPECT_FALSE(m_pRenderer->ReduceTexture(HTEXTURE_BACKBUFFER, 1));
}

TEST_F(Texture, GeneratedMipLevelsReadBackTheirTexels) {
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 16, 16, 0, 0);
  Fill(h, 0, {0x20, 0x40, 0x60, 0xFF});
  // The lower levels are filled here without a lock. They must still count as written, or the read
  // below would return zeros.
  m_pRenderer->FilterTexture(h, false);
  std::vector<uint8_t> level3 = ReadSurface(h, 3);
  ASSERT_EQ(16u, level3.size());
  // Averaging a uniform colour gives the same colour, so exact bytes can be expected. Level 3 is 2
  // x 2 texels, and byte 14 is the third byte of the last one.
  EXPECT_EQ(0x20, level3[0]);
  EXPECT_EQ(0x60, level3[14]);
}

TEST_F(Texture, AlphaAnswersFollowTheFormat) {
  // Indexed by format number, so the order must follow the enumeration; a format added without an
  // entry here would be expected to have no alpha. For DXT1, number 9, the answer depends on the
  // texels, and an unwritten texture holds no transparent one.
  const bool hasAlpha[kNUM_TEXTUREFORMATS] = {true,  false, true, true,  false, false, true, false,
                                              true,  false, true, true,  false, false, false};
  for (int f = 0; f < kNUM_TEXTUREFORMATS; ++f) {
    HTEXTURE h = m_pRenderer->CreateBitmapTexture((TEXTUREFORMAT)f, 4, 4, 1, 0);
    EXPECT_EQ(hasAlpha[f], m_pRenderer->ContainsAlpha(h)) << "format " << f;
  }
}

// A block is expected to count as transparent when its first colour is below the second and some
// texel has index 3. The opaque and equal blocks use index 3 throughout and must still answer
// false, so the scan has to compare the colours too.
TEST_F(Texture, TheDXT1ScanFindsTransparentBlocksOfEveryShape) {
  const std::vector<uint8_t> opaque = {0x00, 0xF8, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};   // c0 > c1
  const std::vector<uint8_t> equal = {0x00, 0x10, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF};    // c0 == c1
  const std::vector<uint8_t> clear = {0x00, 0x00, 0x00, 0xF8, 0x00, 0x00, 0xC0, 0x00};    // one index 3
  struct Case {
    unsigned w, h;
    // Blocks in storage order, row by row. A 6 x 6 texture rounds up to 2 x 2 blocks, so it needs
    // four.
    std::vector<std::vector<uint8_t>> blocks;
    bool expected;
  } cases[] = {
      {2, 2, {clear}, true},                 // smaller than a block
      {8, 4, {opaque, clear}, true},         // the second block
      {4, 12, {opaque, opaque, clear}, true},
      {6, 6, {opaque, opaque, opaque, clear}, true},  // sides not multiples of 4
      {8, 8, {opaque, equal, opaque, opaque}, false},
  };
  for (const Case& c : cases) {
    HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_DXT1, c.w, c.h, 1, 0);
    uint8_t* p = static_cast<uint8_t*>(m_pRenderer->LockTexture(h, 0, nullptr, false, (CUBEMAPFACE)-1, true));
    for (size_t b = 0; b < c.blocks.size(); ++b) memcpy(p + 8 * b, c.blocks[b].data(), 8);
    m_pRenderer->UnlockTexture(h, 0, false, (CUBEMAPFACE)-1);
    EXPECT_EQ(c.expected, m_pRenderer->ContainsBinaryAlpha(h)) << c.w << "x" << c.h;
    // The result is remembered in the flags: 0x20 is set after either answer, 0x40 only when
    // transparency was found.
    EXPECT_EQ(c.expected ? 0x60u : 0x20u, m_pRenderer->GetTextureFlags(h) & 0x60u);
    EXPECT_EQ(c.expected, m_pRenderer->ContainsAlpha(h));
  }
  // Asked again, the flags answer without a lock.
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_DXT1, 4, 4, 1, 0);
  Fill(h, 0, clear);
  EXPECT_TRUE(m_pRenderer->ContainsBinaryAlpha(h));
  // The texels are opaque now, yet the answer below stays true: writing to the texture does not
  // discard the remembered result.
  Fill(h, 0, opaque);
  gfxtest::Traces().clear();
  EXPECT_TRUE(m_pRenderer->ContainsBinaryAlpha(h));
  EXPECT_EQ(0, CountTraces("readback"));
}

// Static textures must keep their texels over a reset. Dynamic ones come back empty under the same
// handle, and must be rebuilt with their own type and size, not as plain bitmaps.
TEST_F(Texture, AResetRebuildsDynamicAndDepthTexturesAsTheyWereMade) {
  HTEXTURE stat = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
  Fill(stat, 0, {9, 9, 9, 9});
  HTEXTURE cube = m_pRenderer->CreateCubemapTexture(kTEXTUREFORMAT_8888, 8, 1, kTEXTUREFLAG_DYNAMIC);
  Fill(cube, 0, {7, 7, 7, 7}, kCUBEMAP_POSITIVE_Y);
  HTEXTURE vol = m_pRenderer->CreateVolumeTexture(kTEXTUREFORMAT_8888, 4, 4, 4, 1, kTEXTUREFLAG_DYNAMIC);
  HTEXTURE depth = m_pRenderer->CreateDepthTexture(16, 8, 16);
  GLuint depthTex = Record(depth)->m_texture;
  EXPECT_EQ(16, LevelParameter(GL_TEXTURE_2D, GL_TEXTURE_2D, depthTex, 0, GL_TEXTURE_DEPTH_SIZE));

  ASSERT_TRUE(m_pRenderer->Reset(0));
  // Releases the mouse and keyboard, so the window does not hold them for the rest of the run.
  SDL_WM_GrabInput(SDL_GRAB_OFF);

  EXPECT_EQ(9, ReadSurface(stat, 0)[0]);
  gfxtest::Traces().clear();
  EXPECT_EQ(0, ReadSurface(cube, 0, kCUBEMAP_POSITIVE_Y)[0]);  // emptied, not read back
  EXPECT_EQ(0, CountTraces("readback"));
  // Still a cube map and a volume: each face and slice can be written again.
  GLuint cubeTex = Record(cube)->m_texture;
  // Asking for the last face, not the first, shows that the rebuilt texture has storage beyond a
  // single image.
  EXPECT_EQ(8, LevelParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, cubeTex, 0, GL_TEXTURE_WIDTH));
  Fill(cube, 0, {5, 5, 5, 5}, kCUBEMAP_NEGATIVE_Z);
  EXPECT_EQ(5, ReadSurface(cube, 0, kCUBEMAP_NEGATIVE_Z)[0]);
  GLuint volTex = Record(vol)->m_texture;
  EXPECT_EQ(4, LevelParameter(GL_TEXTURE_3D, GL_TEXTURE_3D, volTex, 0, GL_TEXTURE_DEPTH));
  depthTex = Record(depth)->m_texture;
  EXPECT_NE(0u, depthTex);
  EXPECT_EQ(16, LevelParameter(GL_TEXTURE_2D, GL_TEXTURE_2D, depthTex, 0, GL_TEXTURE_DEPTH_SIZE));
}

// ---------------------------------------------------------------------------
// Texture stages

TEST_F(Texture, WrapStagesFollowTheTexturesAddressFlags) {
  // Of the address bits, 0x2 wins over 0x1: 0x1 alone mirrors, while 0x2 and 0x3 both clamp.
  struct Case {
    unsigned flags;
    TEXTUREADDRESSMODE given, expected;
  } cases[] = {
      {0x0, kTEXTUREADDRESS_WRAP, kTEXTUREADDRESS_WRAP},
      {0x1, kTEXTUREADDRESS_WRAP, kTEXTUREADDRESS_MIRROR},
      {0x3, kTEXTUREADDRESS_WRAP, kTEXTUREADDRESS_CLAMP},
      {0x2, kTEXTUREADDRESS_WRAP, kTEXTUREADDRESS_CLAMP},
      {0x1, kTEXTUREADDRESS_BORDER, kTEXTUREADDRESS_BORDER},  // only wrap stages change
  };
  for (const Case& c : cases) {
    HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, c.flags);
    ETextureStageState st;
    st.m_hTexture = h;
    st.m_eAddressMode = c.given;
    m_pRenderer->SetTextureStages(&st, 1);
    // The caller's own structure is changed by the call. Reusing it for another texture carries
    // the new mode along, and since it no longer says wrap, the next texture's flags have no
    // effect.
    EXPECT_EQ(c.expected, st.m_eAddressMode) << "flags " << c.flags;
    EXPECT_EQ(c.expected, m_pRenderer->GetCachedTextureStage(0).m_eAddressMode);
  }
  // A frame-buffer handle always clamps.
  ETextureStageState st;
  st.m_hTexture = HTEXTURE_BACKBUFFER2;
  m_pRenderer->SetTextureStages(&st, 1);
  EXPECT_EQ(kTEXTUREADDRESS_CLAMP, st.m_eAddressMode);
}

TEST_F(Texture, MirrorAndClampSampleDifferently) {
  // A 2 x 1 texture, black then white, drawn with coordinates 0..2.
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 2, 1, 1, 0);
  uint8_t* p = static_cast<uint8_t*>(m_pRenderer->LockTexture(h, 0, nullptr, false, (CUBEMAPFACE)-1, true));
  const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
  memcpy(p, texels, 8);
  m_pRenderer->UnlockTexture(h, 0, false, (CUBEMAPFACE)-1);
  // Draws with a fresh stage structure each time, so an address mode changed by one call cannot
  // leak into the next, and returns the red channel at column x.
  auto drawAt = [&](TEXTUREADDRESSMODE mode, int x) {
    SetFlatState();
    ETextureStageState st;
    st.m_hTexture = h;
    st.m_eAddressMode = mode;
    st.m_eFilterMode = kFILTERMODE_POINT;
    st.m_eMipFilterMode = kFILTERMODE_NONE;
    m_pRenderer->SetTextureStages(&st, 1);
    m_Draw.Color4f(1, 1, 1, 1);
    m_Draw.Begin(GL_QUADS);
    m_Draw.TexCoord2f(0, 0);
    m_Draw.Vertex3f(-1, -1, 0);
    m_Draw.TexCoord2f(2, 0);
    m_Draw.Vertex3f(1, -1, 0);
    m_Draw.TexCoord2f(2, 1);
    m_Draw.Vertex3f(1, 1, 0);
    m_Draw.TexCoord2f(0, 1);
    m_Draw.Vertex3f(-1, 1, 0);
    m_Draw.End();
    unsigned char px[4];
    m_Draw.Pixel(x, kTextureSize / 2, px);
    return (int)px[0];
  };
  // The quarter from 1.0 to 1.5 of the coordinates.
  const int x = kTextureSize / 2 + kTextureSize / 8;
  // Pixel 40 has its centre at 40.5 / 64 * 2, about 1.27. Wrapping samples 0.27, the black texel;
  // mirroring samples 0.73 and clamping the right edge, both white. The test thus separates wrap
  // from the other two, not those from each other.
  EXPECT_EQ(0, drawAt(kTEXTUREADDRESS_WRAP, x));
  EXPECT_EQ(255, drawAt(kTEXTUREADDRESS_MIRROR, x));
  EXPECT_EQ(255, drawAt(kTEXTUREADDRESS_CLAMP, x));
}

TEST_F(Texture, AnUnchangedStageReachesOpenGLOnlyOnce) {
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
  ETextureStageState st[2];
  st[0].m_hTexture = h;
  st[1].m_hTexture = h;
  // NaN never compares equal, not even to itself, so the cache sees this one setting as changed on
  // every call.
  st[1].m_fMipLODBias = NAN;
  m_pRenderer->SetTextureStages(st, 2);
  // The first call filled the cache; the counters start here so that they cover only the repeated
  // call.
  hooks().textureCalls = 0;
  hooks().lodBiasCalls = 0;
  hooks().activeTextureCalls = 0;
  m_pRenderer->SetTextureStages(st, 2);
  const bool samplers = m_pRenderer->GetGLRenderer()->supports_GL_ARB_sampler_objects();
  if (samplers) {
    // Only stage 1's NaN bias is applied again, besides the unit changes.
    EXPECT_EQ(1, hooks().textureCalls);
    EXPECT_EQ(1, hooks().lodBiasCalls);
  } else {
    EXPECT_GT(hooks().textureCalls, 2);
  }
  EXPECT_EQ(3, hooks().activeTextureCalls);  // units 0, 1 and back to 4
  EXPECT_EQ((GLenum)GL_TEXTURE4, hooks().lastActiveTexture);

  // After invalidation every setting goes out again.
  m_pRenderer->invalidateRenderStates();
  hooks().textureCalls = 0;
  m_pRenderer->SetTextureStages(st, 2);
  EXPECT_GT(hooks().textureCalls, 10);
}

TEST_F(Texture, FewerStagesEmptyTheOnesAbove) {
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
  ETextureStageState st[4];
  for (ETextureStageState& s : st) s.m_hTexture = h;
  m_pRenderer->SetTextureStages(st, 4);
  // Passing two stages also clears stages 2 and 3, so a shorter list never leaves textures from a
  // longer one active.
  m_pRenderer->SetTextureStages(st, 2);
  EXPECT_EQ(h, m_pRenderer->GetCachedTextureStage(1).m_hTexture);
  EXPECT_EQ(0u, m_pRenderer->GetCachedTextureStage(2).m_hTexture);
  EXPECT_EQ(0u, m_pRenderer->GetCachedTextureStage(3).m_hTexture);
  EXPECT_EQ((GLenum)GL_TEXTURE4, hooks().lastActiveTexture);
  // Deleting any texture empties every stage.
  HTEXTURE other = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
  // This texture was never set on a stage, yet its deletion clears them all. Code that deletes a
  // texture must therefore set its stages again before drawing.
  m_pRenderer->DeleteTexture(other, true);
  for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(0u, m_pRenderer->GetCachedTextureStage(s).m_hTexture);
  // A deleted handle names nothing any more; deleting it again is ignored.
  m_pRenderer->DeleteTexture(other, true);
  EXPECT_EQ(nullptr, Record(other));
}

TEST_F(Texture, AnisotropyIsSetOnlyForAnisotropicFilters) {
  if (!m_pRenderer->GetGLRenderer()->supports_GL_EXT_texture_filter_anisotropic())
    GTEST_SKIP() << "no anisotropic filtering here";
  m_pRenderer->setFilterMode(0, kFILTERMODE_ANISOTROPIC, kFILTERMODE_LINEAR, 8);
  EXPECT_EQ(8.0f, hooks().lastAnisotropy);
  // The same level of 8 is passed, but a linear filter must bring the value back to 1; otherwise
  // the stage would keep the anisotropy of the previous filter.
  m_pRenderer->setFilterMode(0, kFILTERMODE_LINEAR, kFILTERMODE_LINEAR, 8);
  EXPECT_EQ(1.0f, hooks().lastAnisotropy);
}

// Without sampler objects the settings go to the bound texture, every time.
class TextureWithoutSamplers : public rtest::RendererFixture {};

TEST_F(TextureWithoutSamplers, StagesSetTheBoundTextureEveryTime) {
  // The extension must be hidden before Start for the renderer to do without it. That is why this
  // fixture does not derive from Texture, whose SetUp has already started one.
  hooks().extensionsToHide = "GL_ARB_sampler_objects";
  ASSERT_TRUE(Start(kTextureSize, kTextureSize));
  ASSERT_FALSE(m_pRenderer->GetGLRenderer()->supports_GL_ARB_sampler_objects());
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 2, 1, 1, kTEXTUREFLAG_MIRROR);
  uint8_t* p = static_cast<uint8_t*>(m_pRenderer->LockTexture(h, 0, nullptr, false, (CUBEMAPFACE)-1, true));
  const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
  memcpy(p, texels, 8);
  m_pRenderer->UnlockTexture(h, 0, false, (CUBEMAPFACE)-1);
  ETextureStageState st;
  st.m_hTexture = h;
  st.m_eFilterMode = kFILTERMODE_POINT;
  st.m_eMipFilterMode = kFILTERMODE_NONE;
  m_pRenderer->SetTextureStages(&st, 1);
  // Counts only the second, identical call: with no sampler to keep the settings, they must go out
  // again.
  hooks().textureCalls = 0;
  m_pRenderer->SetTextureStages(&st, 1);
  EXPECT_GE(hooks().textureCalls, 5);  // binding, wrap S, T, R, filters
  // The mirror flag reached the texture object: coordinates 1..2 read back
  // the texture mirrored, white first.
  SetFlatState();
  m_Draw.Color4f(1, 1, 1, 1);
  m_Draw.Begin(GL_QUADS);
  m_Draw.TexCoord2f(0, 0);
  m_Draw.Vertex3f(-1, -1, 0);
  m_Draw.TexCoord2f(2, 0);
  m_Draw.Vertex3f(1, -1, 0);
  m_Draw.TexCoord2f(2, 1);
  m_Draw.Vertex3f(1, 1, 0);
  m_Draw.TexCoord2f(0, 1);
  m_Draw.Vertex3f(-1, 1, 0);
  m_Draw.End();
  unsigned char px[4];
  // Pixel 40 lies at a coordinate of about 1.27, where plain repetition would give the black
  // texel.
  m_Draw.Pixel(kTextureSize / 2 + kTextureSize / 8, kTextureSize / 2, px);
  EXPECT_EQ(255, px[0]);
}

class TextureDeathTest : public Texture {
protected:
  void SetUp() override {
    // In this style each death check runs the program anew and repeats the test up to that check,
    // SetUp included, so the child gets a renderer of its own and does not inherit one through a
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Texture::SetUp();
    // Fatal reports must reach standard error.
    gfxtest::StopTraces();
  }
};

// The fatal calls happen in child processes, so they leave the lock count here as it was. The
// order matters: the unlock check needs the texture unlocked, the delete and second lock need it
// locked.
TEST_F(TextureDeathTest, LockMisuseIsFatal) {
  HTEXTURE h = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
  EXPECT_EXIT(m_pRenderer->LockTexture(HTEXTURE_DEPTHBUFFER, 0, nullptr, false, (CUBEMAPFACE)-1, false),
              ::testing::ExitedWithCode(255), "hTexture != HTEXTURE_DEPTHBUFFER");
  EXPECT_EXIT(m_pRenderer->UnlockTexture(h, 0, false, (CUBEMAPFACE)-1), ::testing::ExitedWithCode(255),
              "pTexture->m_dwLockCount");
  m_pRenderer->LockTexture(h, 0, nullptr, false, (CUBEMAPFACE)-1, false);
  EXPECT_EXIT(m_pRenderer->DeleteTexture(h, true), ::testing::ExitedWithCode(255), "!pTexture->m_dwLockCount");
  EXPECT_EXIT(m_pRenderer->LockTexture(h, 0, nullptr, false, (CUBEMAPFACE)-1, false),
              ::testing::ExitedWithCode(255), "pTexture->m_dwLockCount == 0");
  // The lock taken above is still held in this process and is given back before teardown.
  m_pRenderer->UnlockTexture(h, 0, false, (CUBEMAPFACE)-1);
}

TEST_F(TextureDeathTest, BadArgumentsAreFatal) {
  EXPECT_EXIT(m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 0, 4, 1, 0), ::testing::ExitedWithCode(255),
              "dwWidth && dwHeight");
  EXPECT_EXIT(TextureFormatBytesPerPixel(kTEXTUREFORMAT_DXT1), ::testing::ExitedWithCode(255),
              "Unknown or compressed texture format: 9");
  // Four stages are accepted elsewhere, so five is the first count over the limit. The count must
  // be rejected before the null array is read.
  EXPECT_EXIT(m_pRenderer->SetTextureStages(nullptr, 5), ::testing::ExitedWithCode(255),
              "dwStageCount <= kMAX_TEXTURE_STAGES");
  // No filtering is a valid choice for the mip filter, the third argument, but not for the texture
  // filter itself.
  EXPECT_EXIT(m_pRenderer->setFilterMode(0, kFILTERMODE_NONE, kFILTERMODE_LINEAR, 1), ::testing::ExitedWithCode(255),
              "eMode != kFILTERMODE_NONE");
  ETextureStageState st;
  st.m_eAddressMode = (TEXTUREADDRESSMODE)5;
  EXPECT_EXIT(m_pRenderer->SetTextureStages(&st, 1), ::testing::ExitedWithCode(255),
              "Unknown texture address mode: 5");
}

}  // namespace

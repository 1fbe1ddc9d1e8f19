// Screenshots, tiled shots, cube-map captures and the screen effects of the
// application, on a started renderer with the project's shaders.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "Game/tests/AppPictures.h"
#include "Game/tests/QuadFrag.h"
#include "Game/GameCaptures.h"
#include "Game/GameReflections.h"
#include "Game/GameScreenBlits.h"
#include "Game/GameShaderPasses.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Matrix.h"
#include "TWMath/tests/TraceCapture.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/tests/FileTestSupport.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"

namespace {

// ---------------------------------------------------------------------------
// Without a renderer.

TEST(CubeMapBlur, ExponentIsTheInverseSquarePinned) {
  const struct {
    float x, e;
  } cases[] = {{0.5f, 4.0f}, {2.0f, 1.0f}, {1.0f, 1.0f}, {0.25f, 16.0f}, {0.001f, 64000.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.e, gamecaptures::BlurExponent(c.x)) << c.x;
}

// Six faces of S x S texels of one colour each.
struct CubeFaces {
  explicit CubeFaces(unsigned s) : size(s), source(6, std::vector<uint32_t>(s * s)), dest(source) {}
  void Blur(float e) {
    const uint32_t* src[6];
    uint32_t* dst[6];
    for (int f = 0; f < 6; ++f) src[f] = source[f].data(), dst[f] = dest[f].data();
    gamecaptures::BlurCubeFaces(src, dst, size, e);
  }
  uint32_t Centre(int f) const { return dest[f][(size / 2) * size + size / 2]; }
  unsigned size;
  std::vector<std::vector<uint32_t>> source, dest;
};

TEST(CubeMapBlur, AveragesOverTheHemisphereOfEachTexel) {
  // One colour everywhere stays that colour, opaque.
  CubeFaces uniform(8);
  for (auto& face : uniform.source) face.assign(64, 0x00336699u);
  uniform.Blur(1.0f);
  for (int f = 0; f < 6; ++f)
    for (uint32_t t : uniform.dest[f]) ASSERT_EQ(0xFF336699u, t) << "face " << f;

  // A white +X face: nothing reaches the opposite face, a side face gets a
  // share, and the white face's own centre stays brightest.
  CubeFaces one(8);
  one.source[0].assign(64, 0xFFFFFFFFu);
  one.Blur(1.0f);
  const auto red = [](uint32_t t) { return (int)((t >> 16) & 0xFF); };
  EXPECT_EQ(0, red(one.Centre(1)));
  EXPECT_GT(red(one.Centre(2)), 0);
  EXPECT_LT(red(one.Centre(2)), red(one.Centre(0)));
  EXPECT_LT(red(one.Centre(0)), 255);

  // A sharp kernel keeps the picture.
  CubeFaces sharp(8);
  sharp.source[0].assign(64, 0xFFFFFFFFu);
  sharp.Blur(64000.0f);
  EXPECT_EQ(255, red(sharp.Centre(0)));
  EXPECT_EQ(0, red(sharp.Centre(2)));
}

TEST(ShadowDirection, FirstAngleIsKeptAtMinusFiftyOrSteeper) {
  const struct {
    float in, out;
  } cases[] = {{-30.0f, -50.0f}, {0.0f, -50.0f}, {45.0f, -50.0f}, {-50.0f, -50.0f}, {-80.0f, -80.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.out, gamereflections::LimitShadowPitch(c.in)) << c.in;
}

TEST(AuraAlpha, NearlyOpaqueDrawsOpaque) {
  const struct {
    float alpha, compound, out;
  } cases[] = {{0.995f, 1.0f, 1.0f}, {1.0f, 0.99f, 1.0f}, {0.5f, 0.5f, 0.25f}, {0.98f, 1.0f, 0.98f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.out, screeneffects::AuraAlpha(c.alpha, c.compound)) << c.alpha;
}

// Clip coordinates of a world point through the camera's view and projection.
EVec4 CaptureTestClip(const ECamera& camera, const EVec3& p) {
  const EMat4& m = camera.GetViewProjMatrix();
  EVec4 out;
  float* o = &out.x;
  for (int c = 0; c < 4; ++c) o[c] = p.x * m.m[c] + p.y * m.m[4 + c] + p.z * m.m[8 + c] + m.m[12 + c];
  return out;
}

TEST(ReflectionMatrices, MirrorTheSourceAndClipWhatIsInFrontOfTheMirror) {
  ECamera source, mirror;
  source.SetPosition(EVec3(0, 10, 0));
  source.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
  source.SetViewportWidth(64);
  source.SetViewportHeight(48);
  source.UpdateMatrices();
  mirror.SetFieldOfView(source.GetFieldOfView());
  mirror.SetReflectionMatrices(&source, EPlane(EVec3(0, 1, 0), EVec3(0, 0, 0)), EVec3(0, 0, 0));
  // The camera itself goes under the mirror, its up vector turned over.
  EXPECT_NEAR(-10.0f, mirror.GetPosition().y, 1e-4f);
  EXPECT_NEAR(-1.0f, mirror.GetUpVector().y, 1e-4f);
  EXPECT_TRUE(mirror.TestFixedViewMatrix());
  EXPECT_TRUE(mirror.TestFixedProjectionMatrix());
  // A point above the mirror shows where its image below would show in the
  // source's view: mirrored in x and y of the screen as the source sees it.
  const EVec4 above = CaptureTestClip(mirror, EVec3(3, 5, -50));
  ASSERT_GT(above.w, 0.0f);
  EXPECT_GE(above.z / above.w, 0.0f);
  EXPECT_LE(above.z / above.w, 1.0f);
  const EVec4 image = CaptureTestClip(source, EVec3(3, -5, -50));
  EXPECT_NEAR(image.x / image.w, above.x / above.w, 1e-3f);
  EXPECT_NEAR(image.y / image.w, above.y / above.w, 1e-3f);
  // What lies under the mirror would come between it and the eye: clipped.
  const EVec4 below = CaptureTestClip(mirror, EVec3(3, -5, -50));
  EXPECT_LT(below.z / below.w, 0.0f);
  // An offset moves the plane: the mirrored camera goes with it.
  ECamera moved;
  moved.SetFieldOfView(source.GetFieldOfView());
  moved.SetReflectionMatrices(&source, EPlane(EVec3(0, 1, 0), EVec3(0, 0, 0)), EVec3(0, 2, 0));
  EXPECT_NEAR(-8.0f, moved.GetPosition().y, 1e-4f);
}

// ---------------------------------------------------------------------------
// On a started application.

// The 54 header bytes of a 24-bit bottom-up BMP, written out field by field.
std::vector<unsigned char> ReferenceBmpHeader(unsigned w, unsigned h) {
  const unsigned stride = (w * 3 + 3) / 4 * 4, image = stride * h, size = 54 + image;
  auto le32 = [](std::vector<unsigned char>& v, unsigned x) {
    for (int i = 0; i < 4; ++i) v.push_back((unsigned char)(x >> (8 * i)));
  };
  std::vector<unsigned char> v = {'B', 'M'};
  le32(v, size);
  le32(v, 0);
  le32(v, 54);
  le32(v, 40);
  le32(v, w);
  le32(v, h);
  v.push_back(1), v.push_back(0), v.push_back(24), v.push_back(0);
  le32(v, 0);
  le32(v, image);
  for (int i = 0; i < 16; ++i) v.push_back(0);
  return v;
}

// The test picture: left half red, right half blue with its top half green.
std::vector<unsigned char> ReferenceHalvesBmp(unsigned w, unsigned h) {
  std::vector<unsigned char> v = ReferenceBmpHeader(w, h);
  const unsigned stride = (w * 3 + 3) / 4 * 4;
  for (unsigned row = 0; row < h; ++row) {
    const unsigned y = h - 1 - row;  // rows bottom-up; y counts from the top
    for (unsigned x = 0; x < w; ++x) {
      const bool left = x < w / 2, top = y < h / 2;
      const unsigned char b = left ? 0 : (top ? 0 : 255), g = (!left && top) ? 255 : 0, r = left ? 255 : 0;
      v.push_back(b), v.push_back(g), v.push_back(r);
    }
    for (unsigned k = w * 3; k < stride; ++k) v.push_back(0);
  }
  return v;
}

std::vector<unsigned char> ScreenCapturesReadFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}

// Where two byte strings first differ, -1 when equal.
long FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return (long)i;
  return a.size() == b.size() ? -1 : (long)n;
}

void DrawQuad(GameApp& app, const EMat4& model, const EVec4& colour) {
  app.SetModelToWorld(model);
  app.SetShaderConstantColor(colour);
  app.RenderUnitWorldQuad();
}

void OpaqueState(ERenderer* r, bool depth) {
  ERenderState state;
  state.m_eBlendMode = kBLENDMODE_DECAL;
  state.m_eCullMode = kCULL_NONE;
  state.m_bAlphaTestEnable = false;
  state.m_bZEnable = depth;
  state.m_bZWriteEnable = depth;
  r->SetRenderState(&state);
}

// The halves picture through the render camera, 50 units ahead.
void DrawHalves(GameApp& app) {
  ERenderer* r = app.m_pRenderer;
  r->ClearRenderTarget(EVec4(0, 0, 0, 1), true, true, true, 1.0f);
  OpaqueState(r, false);
  DrawQuad(app, MatrixTranslate(-500, 0, -50) * MatrixScale(500, 500, 1), EVec4(1, 0, 0, 1));
  DrawQuad(app, MatrixTranslate(500, 0, -50) * MatrixScale(500, 500, 1), EVec4(0, 0, 1, 1));
  DrawQuad(app, MatrixTranslate(500, 500, -50) * MatrixScale(500, 500, 1), EVec4(0, 1, 0, 1));
}

// Colours of the cube around the origin, in face order (+X, -X, +Y, -Y, +Z, -Z).
const EVec4 kFaceColours[6] = {EVec4(1, 0, 0, 1), EVec4(0, 1, 0, 1), EVec4(0, 0, 1, 1),
                               EVec4(1, 1, 0, 1), EVec4(1, 0, 1, 1), EVec4(0, 1, 1, 1)};

// A closed box of half-size 100 around the origin, one colour per side.
void DrawColourCube(GameApp& app) {
  ERenderer* r = app.m_pRenderer;
  r->ClearRenderTarget(EVec4(0, 0, 0, 1), true, true, true, 1.0f);
  OpaqueState(r, true);
  const EVec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  const EMat4 sides[6] = {EMat4(z, y, x, x * 100.0f),  EMat4(z, y, x, x * -100.0f), EMat4(x, z, y, y * 100.0f),
                          EMat4(x, z, y, y * -100.0f), EMat4(x, y, z, z * 100.0f),  EMat4(x, y, z, z * -100.0f)};
  for (int f = 0; f < 6; ++f) DrawQuad(app, sides[f] * MatrixScale(100, 100, 100), kFaceColours[f]);
}

// The side of the colour cube (+X, -X, +Y, -Y, +Z, -Z) that a cube face's
// view looks at: its view vector is minus the third column of the view.
int SideSeenByFace(int f) {
  const EMat4 v = ERenderer::CreateCubemapViewMatrix((CUBEMAPFACE)f);
  const EVec3 look(-v.m[2], -v.m[6], -v.m[10]);
  const float c[3] = {look.x, look.y, look.z};
  for (int axis = 0; axis < 3; ++axis)
    if (fabsf(c[axis]) > 0.5f) return 2 * axis + (c[axis] < 0 ? 1 : 0);
  return -1;
}

class CapturePictures : public AppPictures {};

#define CAPTURE_START(w, h) APP_PICTURES_START(Start(w, h))

TEST_F(CapturePictures, PlainScreenshotIsTheBackBufferAsABmp) {
  CAPTURE_START(64, 48);
  r->RestoreRenderTarget();
  DrawHalves(*m_pApp);
  m_pApp->m_DebugHooks.ScreenShotRequested = true;
  ASSERT_TRUE(m_pApp->CaptureScreenShot());
  const std::vector<unsigned char> got = ScreenCapturesReadFile(Written("Dask_SS_1.bmp")), want = ReferenceHalvesBmp(64, 48);
  EXPECT_EQ(54u + 64u * 48u * 3u, got.size());
  EXPECT_EQ(-1, FirstDifference(want, got));
  // The next one takes the next number.
  ASSERT_TRUE(m_pApp->CaptureScreenShot());
  EXPECT_EQ(got, ScreenCapturesReadFile(Written("Dask_SS_2.bmp")));
}

TEST_F(CapturePictures, RowsOfAnOddWidthArePaddedToFourBytes) {
  CAPTURE_START(50, 40);
  r->RestoreRenderTarget();
  DrawHalves(*m_pApp);
  ASSERT_NE(0u, r->WriteTextureToFile(HTEXTURE_BACKBUFFER2, Written("shot.bmp").c_str()));
  const std::vector<unsigned char> got = ScreenCapturesReadFile(Written("shot.bmp"));
  EXPECT_EQ(54u + 152u * 40u, got.size());
  EXPECT_EQ(-1, FirstDifference(ReferenceHalvesBmp(50, 40), got));
  // Only the back buffer is written; a path that cannot be made fails.
  EXPECT_EQ(0u, r->WriteTextureToFile(m_pApp->m_hGlareTexture, Written("glare.bmp").c_str()));
  EXPECT_EQ(0u, r->WriteTextureToFile(HTEXTURE_BACKBUFFER2, Written("missing/dir/shot.bmp").c_str()));
}

TEST_F(CapturePictures, TilesJoinBottomThirdFirstWithPaddedRows) {
  CAPTURE_START(50, 40);
  // Tile k holds byte 16 k + line & 15, line 0 first.
  for (int k = 0; k < 9; ++k) {
    std::vector<unsigned char> tile;
    for (int line = 0; line < 40; ++line) tile.insert(tile.end(), 150, (unsigned char)(16 * k + (line & 15)));
    filetest::WriteBytes(Written(("tmp" + std::to_string(k) + ".bin").c_str()), tile);
  }
  ASSERT_TRUE(m_pApp->ConvertTilesToScreenShot("joined.bmp"));
  std::vector<unsigned char> want = ReferenceBmpHeader(150, 120);
  for (int row = 0; row < 3; ++row)
    for (int line = 0; line < 40; ++line) {
      for (int c = 2; c >= 0; --c) want.insert(want.end(), 150, (unsigned char)(16 * (3 * c + row) + (line & 15)));
      want.push_back(0), want.push_back(0);
    }
  const std::vector<unsigned char> got = ScreenCapturesReadFile(Written("joined.bmp"));
  EXPECT_EQ(54u + 452u * 120u, got.size());
  EXPECT_EQ(-1, FirstDifference(want, got));

  // A missing tile ends the join with its trace.
  TraceCapture traces;
  ASSERT_EQ(0, remove(Written("tmp4.bin").c_str()));
  EXPECT_FALSE(m_pApp->ConvertTilesToScreenShot("broken.bmp"));
  EXPECT_TRUE(traces.Contains("Couldn't find source image file: tmp4.bin"));
  // An output that cannot be created.
  EXPECT_FALSE(m_pApp->ConvertTilesToScreenShot("no/such/dir.bmp"));
  EXPECT_TRUE(traces.Contains("Failed to create file no/such/dir.bmp"));
}

TEST_F(CapturePictures, TiledScreenshotIsThreeTimesTheDisplayOnce) {
  CAPTURE_START(640, 480);
  gamecaptures::SetSceneDrawer(DrawHalves);
  r->RestoreRenderTarget();
  m_pApp->m_DebugHooks.ScreenShotRequested = true;
  m_pApp->m_DebugHooks.ScreenShotHighRes = true;
  ASSERT_TRUE(m_pApp->CaptureScreenShot());
  // Served once: the frame's later screenshot point finds nothing to do.
  EXPECT_FALSE(m_pApp->m_DebugHooks.ScreenShotRequested);
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(921600u, ScreenCapturesReadFile(Written(("tmp" + std::to_string(k) + ".bin").c_str())).size()) << k;
  const std::vector<unsigned char> got = ScreenCapturesReadFile(Written("Dask_SS_1.bmp"));
  EXPECT_EQ(8294454u, got.size());
  EXPECT_EQ(-1, FirstDifference(ReferenceHalvesBmp(1920, 1440), got));
  // The camera has its own projection back.
  EXPECT_FALSE(m_Camera.TestFixedProjectionMatrix());
  // A plain one afterwards takes the next name.
  m_pApp->m_DebugHooks.ScreenShotHighRes = false;
  ASSERT_TRUE(m_pApp->CaptureScreenShot());
  EXPECT_EQ(54u + 640u * 480u * 3u, ScreenCapturesReadFile(Written("Dask_SS_2.bmp")).size());
}

TEST_F(CapturePictures, EnvironmentMapHasOneColourPerDirection) {
  CAPTURE_START(64, 48);
  gamecaptures::SetSceneDrawer(DrawColourCube);
  m_pApp->CaptureEnvironmentMap(16, 0.0f);
  const unsigned hCube = m_Scene.m_hEnvironmentMap;
  ASSERT_NE(0u, hCube);
  unsigned w = 0, h = 0;
  r->GetTextureDimensions(hCube, w, h);
  EXPECT_EQ(32u, w);
  EXPECT_EQ(kTEXTURETYPE_CUBEMAP, r->GetTextureType(hCube));
  for (int f = 0; f < 6; ++f) {
    // Each face shows the side its view looks at.
    const EVec4& want = kFaceColours[SideSeenByFace(f)];
    const uint32_t t = Texel(hCube, 16, 16, (CUBEMAPFACE)f);
    EXPECT_NEAR(want.x * 255, (t >> 16) & 0xFF, 2) << "face " << f;
    EXPECT_NEAR(want.y * 255, (t >> 8) & 0xFF, 2) << "face " << f;
    EXPECT_NEAR(want.z * 255, t & 0xFF, 2) << "face " << f;
    for (unsigned y = 0; y < 32; ++y)
      for (unsigned x = 0; x < 32; ++x) ASSERT_EQ(0u, Texel(hCube, x, y, (CUBEMAPFACE)f) >> 24) << f;
  }
  const EGameTexture* pInstalled = m_pApp->m_pGameTextureManager->FindTextureByHandle(hCube);
  ASSERT_TRUE(pInstalled);
  EXPECT_STREQ("Captured Environment Map", pInstalled->m_szName);
  EXPECT_TRUE(pInstalled->GetProcedural());
  EXPECT_FALSE(m_Camera.TestFixedProjectionMatrix());
  EXPECT_FALSE(m_Camera.TestFixedViewMatrix());
  // The saved file reads back as the installed cube map.
  ASSERT_TRUE(std::ifstream(Written("Dask_Cubemap_1.dds")).good());
  const HTEXTURE hSaved = r->LoadTextureFromDDS("Dask_Cubemap_1.dds", 0, nullptr);
  ASSERT_NE(0u, hSaved);
  for (int f = 0; f < 6; ++f) {
    unsigned pa = 0, pb = 0;
    const uint8_t* a = (const uint8_t*)r->LockTexture(hCube, 0, &pa, true, (CUBEMAPFACE)f, false);
    std::vector<uint8_t> copy(a, a + 32 * pa);
    r->UnlockTexture(hCube, 0, true, (CUBEMAPFACE)f);
    const uint8_t* b = (const uint8_t*)r->LockTexture(hSaved, 0, &pb, true, (CUBEMAPFACE)f, false);
    ASSERT_TRUE(b);
    EXPECT_EQ(pa, pb);
    EXPECT_EQ(0, memcmp(copy.data(), b, copy.size())) << "face " << f;
    r->UnlockTexture(hSaved, 0, true, (CUBEMAPFACE)f);
  }
  r->DeleteTexture(hSaved, true);
}

TEST_F(CapturePictures, EnvironmentMapSizeIsPinnedAndTheBlurMixesNeighbours) {
  CAPTURE_START(64, 48);
  gamecaptures::SetSceneDrawer(DrawColourCube);
  TraceCapture traces;
  m_pApp->CaptureEnvironmentMap(1000, 0.0f);
  unsigned w = 0, h = 0;
  r->GetTextureDimensions(m_Scene.m_hEnvironmentMap, w, h);
  EXPECT_EQ(512u, w);
  EXPECT_TRUE(traces.Contains("Rendering 512 x 512 cubemap faces"));
  EXPECT_FALSE(traces.Contains("Blurring"));
  traces.Clear();
  // Exponent 2: a plain cosine-weighted mean; face 0 looks at the cyan side
  // and takes in its four neighbours (red from the red and yellow sides).
  m_pApp->CaptureEnvironmentMap(16, 2.0f);
  EXPECT_TRUE(traces.Contains("Blurring cubemap with exponent 1.00"));
  EXPECT_TRUE(traces.Contains("Saving cubemap"));
  EXPECT_TRUE(std::ifstream(Written("Dask_Cubemap_2.dds")).good());
  const uint32_t t = Texel(m_Scene.m_hEnvironmentMap, 16, 16, kCUBEMAP_POSITIVE_X);
  ASSERT_EQ(5, SideSeenByFace(0));      // the -Z side, cyan
  EXPECT_GT((t >> 8) & 0xFF, 128u);     // mostly its own colour
  EXPECT_GT((t >> 16) & 0xFF, 10u);     // and some of its neighbours
  EXPECT_EQ(0u, t >> 24);
}

// ---------------------------------------------------------------------------
// Effects.

TEST_F(CapturePictures, GlareBlursThroughTheHalfSizePair) {
  CAPTURE_START(64, 48);
  EArray<screenblit::Record> log;
  screenblit::SetLog(&log);
  const unsigned screen = m_pApp->m_ahScreenImage[0][0], a = m_pApp->m_ahScreenImage[1][0],
                 b = m_pApp->m_ahScreenImage[1][1], glare = m_pApp->m_hGlareTexture;
  const struct {
    int blurs;
    std::vector<std::vector<unsigned>> steps;  // source, target, filter
  } cases[] = {
      {1, {{screen, a, 1}, {a, glare, 2}}},
      {3, {{screen, a, 1}, {a, b, 2}, {b, a, 1}, {a, b, 2}, {b, a, 1}, {a, glare, 2}}},
  };
  for (const auto& c : cases) {
    log.Empty();
    m_Scene.m_iNumGlowBlurs = c.blurs;
    m_pApp->renderGlareToTexture();
    ASSERT_EQ((int)c.steps.size(), log.Num()) << c.blurs;
    for (int i = 0; i < log.Num(); ++i) {
      EXPECT_EQ(c.steps[i][0], log[i].source) << c.blurs << " step " << i;
      EXPECT_EQ((int)c.steps[i][1], log[i].target) << c.blurs << " step " << i;
      EXPECT_EQ((int)c.steps[i][2], log[i].filter) << c.blurs << " step " << i;
      EXPECT_EQ(kBLENDMODE_DECAL, log[i].blend);
    }
  }
  // To the screen: added, through box 9, at the given rectangle.
  log.Empty();
  const EVec2 offset(-128, -96), scale(3, 3);
  m_pApp->renderGlareToScreen(&offset, &scale);
  ASSERT_EQ(1, log.Num());
  EXPECT_EQ(glare, log[0].source);
  EXPECT_EQ(-1, log[0].target);
  EXPECT_EQ(kBLENDMODE_ADD_ALPHA, log[0].blend);
  EXPECT_EQ(1, log[0].filter);
  EXPECT_FLOAT_EQ(-128.0f, log[0].offset.x);
  EXPECT_FLOAT_EQ(3.0f, log[0].scale.y);
}

TEST_F(CapturePictures, AuraBlursAroundItsEntityUnlessTheEntityRefusesAuras) {
  CAPTURE_START(64, 48);
  EArray<screenblit::Record> log;
  screenblit::SetLog(&log);
  EMesh rock;
  rock.SetBox(EBox3(EVec3(-5, -5, -55), EVec3(5, 5, -45)));
  EMeshEntity ghost(nullptr, "ghost");
  ghost.SetMesh(THE_EMPTY_MESH, false);
  ghost.SetMesh(&rock, true);
  m_pApp->m_lAuraEntities.AddTail(&ghost);
  const unsigned screen = m_pApp->m_ahScreenImage[0][0], a = m_pApp->m_ahScreenImage[1][0],
                 b = m_pApp->m_ahScreenImage[1][1];
  m_pApp->renderAurasToScreen();
  // Box 16 into the first half-size buffer, then three rounds through the pair.
  const unsigned steps[7][3] = {{screen, a, 2}, {a, b, 2}, {b, a, 1}, {a, b, 2}, {b, a, 1}, {a, b, 2}, {b, a, 1}};
  ASSERT_EQ(7, log.Num());
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(steps[i][0], log[i].source) << i;
    EXPECT_EQ((int)steps[i][1], log[i].target) << i;
    EXPECT_EQ((int)steps[i][2], log[i].filter) << i;
  }
  log.Empty();
  ghost.SetEntityFlag(ENTITY_NO_TARGET_AURA, true);
  m_pApp->renderAurasToScreen();
  EXPECT_EQ(0, log.Num());
  m_pApp->m_lAuraEntities.RemoveAll();
  ghost.SetMesh(nullptr, false);
}

TEST_F(CapturePictures, SunRaysGrowAndFade) {
  CAPTURE_START(64, 48);
  EArray<screenblit::Record> log;
  screenblit::SetLog(&log);
  const EVec2 c(100, 60);
  const float intensity = 0.9f;
  screeneffects::BlitSunRays(*m_pApp, m_pApp->m_ahScreenImage[0][0], m_pApp->m_ahScreenImage[1][0], c, intensity);
  ASSERT_EQ(30, log.Num());
  for (int i = 0; i < 30; ++i) EXPECT_EQ(kBLENDMODE_ADD_ALPHA, log[i].blend);
  EXPECT_FLOAT_EQ(1.0f, log[0].scale.x);
  EXPECT_FLOAT_EQ(0.0f, log[0].offset.x);
  EXPECT_FLOAT_EQ(intensity / 30.0f, log[0].alphaScale);
  EXPECT_NEAR(11.15f, log[29].scale.x, 1e-5f);
  EXPECT_NEAR(11.15f, log[29].scale.y, 1e-5f);
  EXPECT_NEAR(intensity / 900.0f, log[29].alphaScale, 1e-7f);
  // The copies stay centred on the ray centre.
  EXPECT_NEAR(c.x - c.x * 11.15f, log[29].offset.x, 1e-3f);
  EXPECT_NEAR(c.y - c.y * 11.15f, log[29].offset.y, 1e-3f);
}

TEST_F(CapturePictures, StaticShadowsAreKeptSkinnedOnesRedrawn) {
  CAPTURE_START(64, 48);
  EArray<screenblit::Record> log;
  screenblit::SetLog(&log);
  EMesh rock, body;
  body.AddSkeleton(new ESkeleton());
  EMeshEntity stone(nullptr, "stone"), player(nullptr, "player");
  stone.SetMesh(THE_EMPTY_MESH, false);
  stone.SetMesh(&rock, true);
  player.SetMesh(THE_EMPTY_MESH, false);
  player.SetMesh(&body, true);
  m_pApp->m_pPlayer = &player;
  m_pApp->m_lShadowCasters.AddTail(&stone);
  m_pApp->m_lShadowCasters.AddTail(&player);
  // Blits that end in a caster's shadow texture: one per rendered shadow.
  auto finished = [&](const EMeshEntity& e) {
    int n = 0;
    for (int i = 0; i < log.Num(); ++i) n += log[i].target == (int)e.GetShadowTexture() && log[i].filter == 1;
    return n;
  };
  const struct {
    const char* frame;
    bool clearStoneValid;
    int stone, player;
  } frames[] = {{"first", false, 1, 1}, {"second", false, 0, 1}, {"valid flag cleared", true, 1, 1}};
  for (const auto& f : frames) {
    log.Empty();
    if (f.clearStoneValid) stone.SetShadowTextureValid(false);
    m_pApp->renderProjectedShadowsToTexture();
    EXPECT_EQ(f.stone, finished(stone)) << f.frame;
    EXPECT_EQ(f.player, finished(player)) << f.frame;
    EXPECT_TRUE(stone.GetShadowTextureValid()) << f.frame;
  }
  unsigned w = 0, h = 0;
  r->GetTextureDimensions(player.GetShadowTexture(), w, h);
  EXPECT_EQ(128u, w);
  r->GetTextureDimensions(stone.GetShadowTexture(), w, h);
  EXPECT_EQ(64u, w);
  // An orthographic light camera over at least 180 units, looking at the caster.
  ECamera* pCamera = stone.GetShadowCamera();
  ASSERT_TRUE(pCamera);
  EXPECT_EQ(0.0f, pCamera->GetFieldOfView());
  EXPECT_LE(180u, pCamera->GetViewportWidth());
  EXPECT_FLOAT_EQ(1.0f, pCamera->GetViewportNearZ());
  EXPECT_EQ(&m_Camera, m_pApp->GetRenderCamera());
  m_pApp->m_lShadowCasters.RemoveAll();
  m_pApp->m_pPlayer = nullptr;
  stone.SetMesh(nullptr, false);
  player.SetMesh(nullptr, false);
}

// A prop without a skeleton that is pushed or carried has its shadow drawn
// again where it now stands, whether a step of its physics or another caller
// moved it; once it stands still its shadow is kept.
TEST_F(CapturePictures, AMovedCasterRedrawsItsShadowWhereItStands) {
  CAPTURE_START(64, 48);
  EArray<screenblit::Record> log;
  screenblit::SetLog(&log);
  EMesh box;
  box.SetScale(EVec3(1, 1, 1));
  box.SetBox(EBox3(EVec3(-5, -5, -5), EVec3(5, 5, 5)));
  EMeshEntity crate(nullptr, "crate");
  crate.SetMesh(THE_EMPTY_MESH, false);
  crate.SetMesh(&box, true);
  crate.ResetPhysics();
  EPhysics* p = crate.GetPhysics();
  ASSERT_TRUE(p);
  m_pApp->m_lShadowCasters.AddTail(&crate);
  // Renders the shadows; whether the crate's was drawn, and its light
  // camera looks down at the crate.
  auto render = [&](const char* what) {
    log.Empty();
    m_pApp->renderProjectedShadowsToTexture();
    int n = 0;
    for (int i = 0; i < log.Num(); ++i) n += log[i].target == (int)crate.GetShadowTexture() && log[i].filter == 1;
    EXPECT_TRUE(crate.GetShadowTextureValid()) << what;
    const ECamera* pLight = crate.GetShadowCamera();
    EXPECT_TRUE(pLight) << what;
    if (pLight) {
      const EVec3 at = p->GetAbsPosition();
      EXPECT_NEAR(at.x, pLight->GetLastBoundedTargetPosition().x, 1e-3f) << what;
      EXPECT_NEAR(at.z, pLight->GetLastBoundedTargetPosition().z, 1e-3f) << what;
    }
    return n;
  };
  EXPECT_EQ(1, render("first frame"));
  p->ProcessFrame(0.1f);
  EXPECT_FALSE(box.IsMoving());
  EXPECT_EQ(0, render("standing still"));

  // Moved by a call between steps.
  p->SetAbsPosition(EVec3(100, 0, -40), false);
  EXPECT_TRUE(box.IsMoving());
  EXPECT_EQ(1, render("moved by a call"));
  p->ProcessFrame(0.1f);
  EXPECT_FALSE(box.IsMoving());
  EXPECT_EQ(0, render("still again"));

  // Moved by its own physics step.
  p->SetVelocity(EVec3(-200, 0, 0));
  p->ProcessFrame(0.1f);
  EXPECT_TRUE(box.IsMoving());
  EXPECT_LT(p->GetAbsPosition().x, 99.0f);
  EXPECT_EQ(1, render("sliding"));
  p->SetVelocity(EVec3(0, 0, 0));
  p->ProcessFrame(0.1f);
  EXPECT_FALSE(box.IsMoving());
  EXPECT_EQ(0, render("stopped"));

  screenblit::SetLog(nullptr);
  m_pApp->m_lShadowCasters.RemoveAll();
  crate.SetMesh(nullptr, false);
}

// The light's direction: straight down while the scene fixes it, else
// against the average light of the caster's static block.
TEST_F(CapturePictures, ShadowLightFollowsTheStaticLightBlock) {
  CAPTURE_START(64, 48);
  EMesh rock;
  rock.SetBox(EBox3(EVec3(-5, -5, -5), EVec3(5, 5, 5)));
  EMeshEntity stone(nullptr, "stone");
  stone.SetMesh(THE_EMPTY_MESH, false);
  stone.SetMesh(&rock, true);
  ELightBlock* pBlock = new ELightBlock();
  pBlock->m_vAverageDir = EVec3(0.6f, 0.8f, 0);
  stone.SetStaticLightBlock(pBlock);  // the entity frees it
  m_pApp->m_lShadowCasters.AddTail(&stone);
  const struct {
    bool fixed;
    EVec3 view;
  } cases[] = {{true, EVec3(0, -1, 0)}, {false, EVec3(-0.6f, -0.8f, 0)}};
  for (const auto& c : cases) {
    m_Scene.m_bShadowFixedDirection = c.fixed;
    stone.SetShadowTextureValid(false);
    m_pApp->renderProjectedShadowsToTexture();
    ASSERT_TRUE(stone.GetShadowCamera());
    const EVec3 got = stone.GetShadowCamera()->GetViewVector();
    EXPECT_NEAR(c.view.x, got.x, 1e-3f) << c.fixed;
    EXPECT_NEAR(c.view.y, got.y, 1e-3f) << c.fixed;
    EXPECT_NEAR(c.view.z, got.z, 1e-3f) << c.fixed;
  }
  m_Scene.m_bShadowFixedDirection = true;
  m_pApp->m_lShadowCasters.RemoveAll();
  stone.SetMesh(nullptr, false);
}

// A level quad at height y, from -half to half in z and about cx in x, facing
// up, as a model fragment of two listed triangles with texture coordinates.
EModelFrag* LevelQuad(ERenderer* r, float y, float half, unsigned texture, float cx = 0) {
  EModelFrag* m = EModelFragManager::ModelFragNew();
  m->m_aTextures[0] = texture;
  m->m_byNumTextures = 1;
  m->m_vColor = EVec4(1, 1, 1, 1);
  m->m_nVerts = 4;
  m->m_nPolys = 2;
  m->m_Box = EBox3(EVec3(cx - half, y, -half), EVec3(cx + half, y, half));
  // Seen from above with -Z up the screen: (x, y) of the screen is (x, -z).
  const VERTEX_NOTEX_NORM v[4] = {{EVec3(cx - half, y, half), EVec3(0, 1, 0)},
                                  {EVec3(cx + half, y, half), EVec3(0, 1, 0)},
                                  {EVec3(cx - half, y, -half), EVec3(0, 1, 0)},
                                  {EVec3(cx + half, y, -half), EVec3(0, 1, 0)}};
  quadfrag::FillBuffers(r, m, v, "Level quad");
  return m;
}

// A caster hanging over a floor, seen from straight above: its shadow
// darkens the floor under it by the scene's shadow alpha, and the floor away
// from it keeps its colour.
TEST_F(CapturePictures, CasterDarkensTheFloorUnderItAndNowhereElse) {
  CAPTURE_START(64, 48);
  const unsigned idGrey = Plain(0xFFC8C8C8u);
  // Away from the origin, so that the shadow must be projected toward its
  // own caster.
  EModelFrag* board = LevelQuad(r, 50, 30, idGrey, 100);
  EModelFrag* ground = LevelQuad(r, 0, 400, idGrey, 100);
  ground->m_dwMaterialFlags = kMATERIALFLAG_INCANDESCENT;  // its own colour without lights
  {
    EMeshFragManager casterFrags, floorFrags;
    EMesh boardMesh, groundMesh;
    boardMesh.SetScale(EVec3(1, 1, 1));
    groundMesh.SetScale(EVec3(1, 1, 1));
    boardMesh.SetBox(EBox3(EVec3(70, 40, -30), EVec3(130, 60, 30)));
    EMeshFrag* c = casterFrags.MeshFragNew();
    *c = *board;
    c->m_pMesh = &boardMesh;
    boardMesh.AddMeshFrag(c);
    casterFrags.MeshFragMarkVisible(c);
    EMeshFrag* f = floorFrags.MeshFragNew();
    *f = *ground;
    f->m_pMesh = &groundMesh;
    floorFrags.MeshFragMarkVisible(f);
    EMeshEntity caster(nullptr, "caster");
    caster.SetMesh(THE_EMPTY_MESH, false);
    caster.SetMesh(&boardMesh, true);
    m_Camera.SetPosition(EVec3(100, 200, 0));
    m_Camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 0, -1), EVec3(0, -1, 0));  // looking down, -Z up the screen
    m_Camera.SetFieldOfView(60);
    m_Camera.UpdateMatrices();
    typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);
    ReadPixelsFn readPixels = (ReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
    ASSERT_TRUE(readPixels);
    const auto grey = [&](int x, int y) {
      unsigned char px[4] = {};
      readPixels(x, y, 1, 1, 0x1908, 0x1401, px);
      return (int)px[1];
    };
    // Shadowed: darker, but by no more than the shadow alpha, 200 x (1 - 0.4).
    const struct {
      const char* what;
      bool listed;
      int darkest, lightest;
    } cases[] = {{"no caster", false, 197, 203}, {"caster overhead", true, 117, 170}};
    for (const auto& k : cases) {
      m_pApp->m_lShadowCasters.RemoveAll();
      if (k.listed) m_pApp->m_lShadowCasters.AddTail(&caster);
      m_pApp->renderProjectedShadowsToTexture();
      floorFrags.PreprocessAll(0);
      EXPECT_EQ(k.listed, (f->m_dwFlags & kMESHFRAGFLAG_SHADOW_RECEIVER) != 0) << k.what;
      if (k.listed) {
        // The light camera looks down at the caster's centre.
        const ECamera& light = *caster.GetShadowCamera();
        EXPECT_NEAR(-1, light.GetViewVector().y, 1e-4f);
        EXPECT_NEAR(100, light.GetLastBoundedTargetPosition().x, 1e-3f);
        EXPECT_NEAR(0, light.GetLastBoundedTargetPosition().z, 1e-3f);
      }
      r->RestoreRenderTarget();
      r->ClearRenderTarget(EVec4(0, 0, 0, 0), true, true, true, 1.0f);
      m_pApp->SyncShaderDrawState();
      floorFrags.DrawAllOpaque(kRENDERDOMAIN_SCENE);
      EXPECT_LE(k.darkest, grey(32, 24)) << k.what;
      EXPECT_GE(k.lightest, grey(32, 24)) << k.what;
      // Well away from the caster on every side.
      const int away[4][2] = {{2, 24}, {61, 24}, {32, 2}, {32, 45}};
      for (const auto& at : away)
        EXPECT_NEAR(200, grey(at[0], at[1]), 3) << k.what << " at " << at[0] << "," << at[1];
    }
    m_pApp->m_lShadowCasters.RemoveAll();
    caster.SetMesh(nullptr, false);
  }
  EModelFragManager::ModelFragDelete(board);
  EModelFragManager::ModelFragDelete(ground);
}

TEST_F(CapturePictures, ProjectedLightKeepsItsPictureWhileItsShadowIsOutOfView) {
  CAPTURE_START(64, 48);
  EMesh rock;
  rock.SetBox(EBox3(EVec3(-5, -5, -5), EVec3(5, 5, 5)));
  EMeshEntity shadow(nullptr, "shadow");
  shadow.SetMesh(THE_EMPTY_MESH, false);
  shadow.SetMesh(&rock, true);
  const HTEXTURE hImage = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, 32, 32, 1, 0);
  ELightManager& lights = *m_pApp->GetLightManager();
  ELight* pLight = lights.AddLight();
  pLight->m_eType = kLIGHTTYPE_PROJECTED;
  pLight->m_pProjectedLight = new EProjectedLight();
  EProjectedLight& p = *pLight->m_pProjectedLight;
  p.m_fFieldOfView = 60;
  p.m_fWidth = p.m_fHeight = 32;
  p.m_fAttenEnd = 1000;
  p.m_idTexture = m_pApp->m_pGameTextureManager->AddProceduralTexture(hImage, true, nullptr);
  p.m_iMonitorChannel = -1;
  p.m_pShadowEntity = &shadow;
  pLight->m_vPosition = EVec3(0, 0, 100);
  pLight->m_vDirection = EVec3(0, 0, -1);
  pLight->m_vUp = EVec3(0, 1, 0);
  lights.RegisterLight(pLight);
  // In view: drawn into a picture of the light's texture size.
  m_pApp->renderProjectedLightsToTexture();
  EXPECT_TRUE(p.m_bRendered);
  const unsigned hRendered = p.m_hRenderedTexture;
  ASSERT_NE(0u, hRendered);
  unsigned w = 0, h = 0;
  r->GetTextureDimensions(hRendered, w, h);
  EXPECT_EQ(32u, w);
  ASSERT_NE(nullptr, p.m_pShadowCamera);
  EXPECT_FLOAT_EQ(1000.0f, p.m_pShadowCamera->GetViewportFarZ());
  // Turned away: the picture stays, not rendered this frame.
  pLight->m_vDirection = EVec3(0, 0, 1);
  pLight->InvalidateCachedData();
  m_pApp->renderProjectedLightsToTexture();
  EXPECT_FALSE(p.m_bRendered);
  EXPECT_EQ(hRendered, p.m_hRenderedTexture);
  EXPECT_EQ(&m_Camera, m_pApp->GetRenderCamera());
  lights.UnregisterLight(pLight);
  lights.DeleteLight(pLight);
  shadow.SetMesh(nullptr, false);
}

TEST_F(CapturePictures, ReflectionsFillTheirTextureOrKeepIt) {
  CAPTURE_START(64, 48);
  ECamera reflection;
  m_pApp->m_aCameras[1] = &reflection;
  m_Camera.SetPosition(EVec3(0, 10, 0));  // above the mirror at the origin, up +Y
  m_Camera.UpdateMatrices();
  EMeshEntity mirror(nullptr, "mirror");
  // A reflection texture filled with green before each case.
  auto target = [&](unsigned size) {
    const HTEXTURE h = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, size, size, 1, 12);
    r->SetRenderTarget(h, 0, kCUBEMAP_POSITIVE_X);
    r->ClearRenderTarget(EVec4(0, 1, 0, 1), true, false, false, 1.0f);
    r->RestoreRenderTarget();
    return h;
  };
  const HTEXTURE hMirror = target(256), hSmall = target(128);
  gamereflections::Reflector ref;
  ref.idTexture = (int)m_pApp->m_pGameTextureManager->AddProceduralTexture(hMirror, true, "Mirror");
  ref.idCamera = 1;
  const auto rgb = [&](HTEXTURE h, unsigned size) {
    const uint32_t t = Texel(h, size / 2, size / 2);
    return EVec3((float)((t >> 16) & 0xFF), (float)((t >> 8) & 0xFF), (float)(t & 0xFF));
  };
  const struct {
    const char* what;
    bool entities;
    float cameraY;
    EVec3 expected;
  } cases[] = {
      // Nothing filed and no sky: the main view's background, not red.
      {"world without a sky", false, 10, EVec3(0, 25.5f, 127.5f)},
      {"listed entities on black", true, 10, EVec3(0, 0, 0)},
      // Seen from behind: not drawn, the texture keeps its content.
      {"camera behind the mirror", false, -10, EVec3(0, 255, 0)},
  };
  for (const auto& c : cases) {
    r->SetRenderTarget(hMirror, 0, kCUBEMAP_POSITIVE_X);
    r->ClearRenderTarget(EVec4(0, 1, 0, 1), true, false, false, 1.0f);
    r->RestoreRenderTarget();
    ref.bEntities = c.entities;
    m_Camera.SetPosition(EVec3(0, c.cameraY, 0));
    m_Camera.UpdateMatrices();
    gamereflections::RenderReflection(*m_pApp, &mirror, ref, -1, -1);
    r->RestoreRenderTarget();
    const EVec3 got = rgb(hMirror, 256);
    EXPECT_NEAR(c.expected.x, got.x, 2) << c.what;
    EXPECT_NEAR(c.expected.y, got.y, 2) << c.what;
    EXPECT_NEAR(c.expected.z, got.z, 2) << c.what;
    EXPECT_EQ(&m_Camera, m_pApp->GetRenderCamera()) << c.what;
  }
  // A texture of another size is left alone, with a warning.
  TraceCapture traces;
  m_Camera.SetPosition(EVec3(0, 10, 0));
  m_Camera.UpdateMatrices();
  ref.bEntities = false;
  ref.idTexture = (int)m_pApp->m_pGameTextureManager->AddProceduralTexture(hSmall, true, "Small");
  gamereflections::RenderReflection(*m_pApp, &mirror, ref, -1, -1);
  r->RestoreRenderTarget();
  EXPECT_TRUE(traces.Contains("not 256 x 256"));
  EXPECT_NEAR(255, rgb(hSmall, 128).y, 2);
  // Without a camera nothing happens.
  ref.idTexture = 0;
  ref.idCamera = 0;
  gamereflections::RenderReflection(*m_pApp, &mirror, ref, -1, -1);
  m_pApp->m_aCameras[1] = nullptr;
}

// A red board above a floor mirror, right of the view's centre: the
// reflection shows it on the same side, over the default background.
TEST_F(CapturePictures, MirrorShowsWhatHangsAboveItOnTheSameSide) {
  CAPTURE_START(64, 48);
  m_pApp->m_DebugHooks.ShowLights = false;
  ECamera reflection;
  m_pApp->m_aCameras[1] = &reflection;
  m_Camera.SetPosition(EVec3(0, 100, 0));
  m_Camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 0, -1), EVec3(0, -1, 0));  // looking down, -Z up the screen
  m_Camera.SetFieldOfView(60);
  m_Camera.UpdateMatrices();
  const HTEXTURE hMirror = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, 256, 256, 1, 12);
  gamereflections::Reflector ref;
  ref.idTexture = (int)m_pApp->m_pGameTextureManager->AddProceduralTexture(hMirror, true, "Mirror");
  ref.idCamera = 1;
  EModelFrag* board = LevelQuad(r, 50, 15, Plain(0xFFFF0000u), 20);
  // Unlit, and a mirror sees the board from below.
  board->m_dwMaterialFlags = kMATERIALFLAG_INCANDESCENT | kMATERIALFLAG_DOUBLE_SIDED;
  EMesh boardMesh;
  boardMesh.SetScale(EVec3(1, 1, 1));
  boardMesh.SetRenderDomain(kRENDERDOMAIN_REFLECTION);
  EMeshFragManager& frags = *m_pApp->m_pMeshFragManager;
  EMeshFrag* f = frags.MeshFragNew();
  *f = *board;
  f->m_pMesh = &boardMesh;
  frags.MeshFragMarkVisible(f);
  frags.PreprocessAll(0);
  EMeshEntity mirror(nullptr, "mirror");
  gamereflections::RenderReflection(*m_pApp, &mirror, ref, -1, -1);
  r->RestoreRenderTarget();
  const auto rgb = [&](unsigned x, unsigned y) {
    const uint32_t t = Texel(hMirror, x, y);
    return EVec3((float)((t >> 16) & 0xFF), (float)((t >> 8) & 0xFF), (float)(t & 0xFF));
  };
  const struct {
    const char* what;
    unsigned x;
    EVec3 expected;
  } cases[] = {{"the board's side", 158, EVec3(255, 0, 0)}, {"the other side", 56, EVec3(0, 25.5f, 127.5f)}};
  for (const auto& c : cases) {
    const EVec3 got = rgb(c.x, 128);
    EXPECT_NEAR(c.expected.x, got.x, 3) << c.what;
    EXPECT_NEAR(c.expected.y, got.y, 3) << c.what;
    EXPECT_NEAR(c.expected.z, got.z, 3) << c.what;
  }
  frags.ResetFrame();
  frags.MeshFragDelete(f);
  EModelFragManager::ModelFragDelete(board);
  m_pApp->m_aCameras[1] = nullptr;
}

TEST_F(CapturePictures, PsychedelicOverlayQueuesFourSpritesAndDrawsThemInThePass) {
  CAPTURE_START(64, 48);
  ESpriteManager& sprites = *m_pApp->m_pSpriteManager;
  m_Scene.m_fPsychedelicAlpha = 0.5f;
  // Without its texture nothing is queued.
  m_pApp->requestRenderPsychedelic();
  EXPECT_EQ(0, sprites.GetSpriteArray()->GetNumUsed());
  const HTEXTURE hImage = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, 64, 32, 1, 0);
  m_pApp->m_idPsychedelicTexture = m_pApp->m_pGameTextureManager->AddProceduralTexture(hImage, true, nullptr);
  m_pApp->requestRenderPsychedelic();
  EDataArray<ESprite>& all = *sprites.GetSpriteArray();
  ASSERT_EQ(4, all.GetNumUsed());
  // The darkening sprite in layer 0, the three coloured layers above it,
  // every alpha times the scene's.
  int seen = 0;
  for (int i = 0; i <= all.GetHighestUsed(); ++i) {
    const ESprite& sprite = all[i];
    if (!sprite.m_id) continue;
    const unsigned alpha = sprite.m_dwColor >> 24;
    if (sprite.m_dwLayer == 0) {
      EXPECT_NEAR(75, (int)alpha, 1);  // 150 / 2
      EXPECT_EQ(0u, sprite.m_dwColor & 0xFFFFFF);
    } else {
      EXPECT_LE(2u, sprite.m_dwLayer);
      EXPECT_GE(4u, sprite.m_dwLayer);
      EXPECT_NEAR(63.5, (double)alpha, 1);  // 127 / 2
    }
    seen |= 1 << sprite.m_dwLayer;
  }
  EXPECT_EQ(0x1D, seen);  // layers 0, 2, 3 and 4
  // The pass draws and empties the queue, and puts the render mode back.
  m_pApp->m_iRenderMode = 0;
  r->RestoreRenderTarget();
  m_pApp->renderPsychedelicToScreen();
  EXPECT_EQ(0, all.GetNumUsed());
  EXPECT_EQ(0, m_pApp->m_iRenderMode);
}

class MotionBlurPictures : public CapturePictures {
protected:
  // The screen red, the accumulator grey (0.2), the scene primed.
  void Prime() {
    r->RestoreRenderTarget();
    r->ClearRenderTarget(EVec4(1, 0, 0, 1), true, true, true, 1.0f);
    r->SetRenderTarget(m_pApp->m_hMotionBlurTexture, 0, kCUBEMAP_POSITIVE_X);
    r->ClearRenderTarget(EVec4(0.2f, 0.2f, 0.2f, 1), true, false, false, 1.0f);
    r->RestoreRenderTarget();
    m_Scene.m_bMotionBlurHistoryValid = true;
    m_Scene.m_fMotionBlurScale = 1.0f;
    m_Scene.m_iMotionBlurFilter = 0;
  }
  EVec3 Accumulated() {
    const uint32_t t = Texel(m_pApp->m_hMotionBlurTexture, 80, 60);
    return EVec3((float)((t >> 16) & 0xFF), (float)((t >> 8) & 0xFF), (float)(t & 0xFF));
  }
};

TEST_F(MotionBlurPictures, WeightsOfTheAccumulator) {
  CAPTURE_START(64, 48);
  const struct {
    const char* what;
    float input, additive, colour;
    EVec3 expected;
  } cases[] = {
      {"nothing", 0, 0, 0, EVec3(51, 51, 51)},
      {"additive only", 0, 0.25f, 0, EVec3(51 + 64, 51, 51)},
      {"subtracted frame", 0, -0.1f, 0, EVec3(51 - 25.5f, 51, 51)},
      {"darkening colour", 0, 0, -0.1f, EVec3(25.5f, 25.5f, 25.5f)},
      {"brightening colour", 0, 0, 0.1f, EVec3(76.5f, 76.5f, 76.5f)},
      {"half the frame", 0.5f, 0, 0, EVec3(153, 25.5f, 25.5f)},
  };
  for (const auto& c : cases) {
    Prime();
    m_Scene.m_fMotionBlurInputAmount = c.input;
    m_Scene.m_fMotionBlurInputOffsetX = c.additive;
    m_Scene.m_fMotionBlurInputOffsetY = c.colour;
    m_pApp->renderMotionBlurToTexture();
    const EVec3 got = Accumulated();
    EXPECT_NEAR(c.expected.x, got.x, 3) << c.what;
    EXPECT_NEAR(c.expected.y, got.y, 3) << c.what;
    EXPECT_NEAR(c.expected.z, got.z, 3) << c.what;
  }
  // An unprimed scene takes the whole frame once and is primed.
  Prime();
  m_Scene.m_bMotionBlurHistoryValid = false;
  m_Scene.m_fMotionBlurInputAmount = 0;
  m_Scene.m_fMotionBlurInputOffsetX = m_Scene.m_fMotionBlurInputOffsetY = 0;
  m_pApp->renderMotionBlurToTexture();
  const EVec3 got = Accumulated();
  EXPECT_NEAR(255, got.x, 3);
  EXPECT_NEAR(0, got.y, 3);
  EXPECT_TRUE(m_Scene.m_bMotionBlurHistoryValid);
}

// An extra pass repeats the round on what the first left (the frame copy then
// holds the accumulator), once: the count is spent by the frame.
TEST_F(MotionBlurPictures, ExtraPassesRepeatTheRoundForOneFrame) {
  CAPTURE_START(64, 48);
  m_Scene.m_fMotionBlurInputAmount = 0;
  m_Scene.m_fMotionBlurInputOffsetX = 0.25f;
  m_Scene.m_fMotionBlurInputOffsetY = 0;
  const struct {
    int extra;
    EVec3 expected;
  } cases[] = {
      {0, EVec3(51 + 64, 51, 51)},
      // 115 + 115 / 4, 51 + 51 / 4.
      {1, EVec3(144, 64, 64)},
  };
  for (const auto& c : cases) {
    Prime();
    m_Scene.m_iMotionBlurExtraPasses = c.extra;
    m_pApp->renderMotionBlurToTexture();
    const EVec3 got = Accumulated();
    EXPECT_NEAR(c.expected.x, got.x, 3) << c.extra;
    EXPECT_NEAR(c.expected.y, got.y, 3) << c.extra;
    EXPECT_EQ(0, m_Scene.m_iMotionBlurExtraPasses) << c.extra;
  }
  // A preset clears a pending count.
  m_Scene.m_iMotionBlurExtraPasses = 2;
  m_Scene.SetMotionBlurState(kMOTIONBLURSTATE_DREAMY, 0);
  EXPECT_EQ(0, m_Scene.m_iMotionBlurExtraPasses);
}

TEST_F(MotionBlurPictures, AccumulatorShowsOnTheScreenAtTheOutputAlpha) {
  CAPTURE_START(64, 48);
  Prime();
  m_Scene.m_fMotionBlurCurrentOutput = 0.5f;
  m_Scene.m_fMotionBlurWobbleAmplitude = 0;
  m_pApp->renderMotionBlurToScreen();
  typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);
  ReadPixelsFn readPixels = (ReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
  unsigned char px[4] = {};
  readPixels(32, 24, 1, 1, 0x1908, 0x1401, px);
  // Half red, half grey.
  EXPECT_NEAR(153, px[0], 3);
  EXPECT_NEAR(25.5, px[1], 3);
}

// Texts on meshes and screen text, in start-up's main font (one 6 x 10
// opaque glyph for every letter).
class MeshTexts : public CapturePictures {
protected:
  // A mesh of one fragment, worn by an entity.
  void MakeSign(EMesh& mesh, EMeshEntity& entity) {
    m_pModel = EModelFragManager::ModelFragNew();
    EMeshFrag* frag = m_pApp->m_pMeshFragManager->MeshFragNew();
    *frag = *m_pModel;
    frag->m_pMesh = &mesh;
    mesh.AddMeshFrag(frag);
    entity.SetMesh(THE_EMPTY_MESH, false);
    entity.SetMesh(&mesh, true);
  }
  void TearDown() override {
    if (m_pModel) EModelFragManager::ModelFragDelete(m_pModel);
    CapturePictures::TearDown();
  }
  EModelFrag* m_pModel = nullptr;
};

TEST_F(MeshTexts, FourWrappedLinesAreDrawnFiftyApartIntoTheMeshsTexture) {
  CAPTURE_START(64, 48);
  EGameTextureManager* textures = m_pApp->m_pGameTextureManager;
  {
    EMesh mesh;
    EMeshEntity sign(nullptr, "sign");
    MakeSign(mesh, sign);
    m_pApp->AddProceduralTextOnMeshEntity(nullptr, "nobody", EVec4(1, 1, 1, 1), EVec2(1, 1), 600.0f, 240.0f);
    EXPECT_EQ(0, m_pApp->m_aTextMeshes.Num()) << "a text without an entity is ignored";
    // Each word is wider than half the width: four lines.
    m_pApp->AddProceduralTextOnMeshEntity(&sign, "ab cd ef gh", EVec4(1, 0, 0, 1), EVec2(1, 1), 20.0f, 240.0f);
    ASSERT_EQ(1, m_pApp->m_aTextMeshes.Num());
    const unsigned hTexture = m_pApp->m_aTextMeshes[0].m_hTexture;
    const EGameTexture* pTexture = textures->FindTextureByHandle(hTexture);
    ASSERT_NE(nullptr, pTexture);
    EXPECT_STREQ("Text On Mesh Entity", pTexture->m_szName);
    unsigned w = 0, h = 0;
    r->GetTextureDimensions(hTexture, w, h);
    EXPECT_EQ(256u, w);
    EXPECT_EQ(256u, h);

    m_pApp->offscreenDrawAllTextToTextures();
    EXPECT_EQ(pTexture->m_id, mesh.GetMeshFrag(0)->GetBaseTexture());
    EXPECT_EQ(0, m_pApp->m_pSpriteManager->GetSpriteArray()->GetNumUsed()) << "nothing is left for the screen";
    EXPECT_EQ(HTEXTURE_BACKBUFFER, r->GetRenderTargetImage()) << "the screen is the target again";

    // The inked rows form four bands 50 virtual rows apart (256 texels for
    // 480), the first starting near 240 - 200 / 3; ink is red, centred on 320.
    unsigned pitch = 0;
    const uint8_t* p = (const uint8_t*)r->LockTexture(hTexture, 0, &pitch, true, (CUBEMAPFACE)-1, false);
    ASSERT_NE(nullptr, p);
    std::vector<int> bandTops;
    int left = 256, right = -1, red = 0;
    bool inBand = false;
    for (int y = 0; y < 256; ++y) {
      bool inked = false;
      for (int x = 0; x < 256; ++x) {
        uint32_t t;
        memcpy(&t, p + y * pitch + x * 4, 4);
        if (!(t >> 24)) continue;
        inked = true;
        left = std::min(left, x);
        right = std::max(right, x);
        if (((t >> 16) & 0xFF) > 200 && (t & 0xFFFF) == 0) ++red;
      }
      if (inked && !inBand) bandTops.push_back(y);
      inBand = inked;
    }
    r->UnlockTexture(hTexture, 0, true, (CUBEMAPFACE)-1);
    const float texelsPerRow = 256.0f / 480.0f;
    ASSERT_EQ(4u, bandTops.size());
    EXPECT_NEAR((240.0f - 200.0f / 3.0f) * texelsPerRow, (float)bandTops[0], 8.0f * texelsPerRow + 1.0f);
    for (size_t i = 1; i < bandTops.size(); ++i)
      EXPECT_NEAR(50.0f * texelsPerRow, (float)(bandTops[i] - bandTops[i - 1]), 1.0f) << i;
    EXPECT_NEAR(128.0f, (left + right) / 2.0f, 2.0f);
    EXPECT_GT(red, 0);

    // A dead entity's text goes with its texture at the next clean-up.
    sign.InternalDelayedDelete();
    m_pApp->CleanupReferences();
    EXPECT_EQ(0, m_pApp->m_aTextMeshes.Num());
    EXPECT_EQ(nullptr, textures->FindTextureByHandle(hTexture));
    sign.SetMesh(nullptr, false);
  }
}

TEST_F(MeshTexts, RemovingTheTextsDeletesOneTexturePerText) {
  CAPTURE_START(64, 48);
  EGameTextureManager* textures = m_pApp->m_pGameTextureManager;
  EMesh mesh;
  EMeshEntity sign(nullptr, "sign");
  MakeSign(mesh, sign);
  const unsigned other = textures->AddProceduralTexture(r->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0), true,
                                                        nullptr);
  const int before = textures->GetTexturePool().GetNumUsed();
  m_pApp->AddProceduralTextOnMeshEntity(&sign, "one", EVec4(1, 1, 1, 1), EVec2(1, 1), 600.0f, 240.0f);
  m_pApp->AddProceduralTextOnMeshEntity(&sign, "two", EVec4(1, 1, 1, 1), EVec2(1, 1), 600.0f, 240.0f);
  ASSERT_EQ(2, m_pApp->m_aTextMeshes.Num());
  EXPECT_NE(m_pApp->m_aTextMeshes[0].m_hTexture, m_pApp->m_aTextMeshes[1].m_hTexture);
  EXPECT_EQ(before + 2, textures->GetTexturePool().GetNumUsed());
  m_pApp->UnloadTextMeshTextures();
  EXPECT_EQ(0, m_pApp->m_aTextMeshes.Num());
  EXPECT_EQ(before, textures->GetTexturePool().GetNumUsed());
  EXPECT_NE(nullptr, textures->GetTexture(other));
  sign.SetMesh(nullptr, false);
}

// Screen text has a drop shadow (a second sprite per letter) only while the
// text colour is fully opaque.
TEST_F(MeshTexts, ScreenTextIsShadowedOnlyAtFullAlpha) {
  CAPTURE_START(64, 48);
  ESpriteManager* sprites = m_pApp->m_pSpriteManager;
  const struct {
    float alpha;
    int sprites;
  } cases[] = {{0.99f, 2}, {1.0f, 4}, {0.5f, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    sprites->ResetFrame();
    m_pApp->m_vTextColor = EVec4(1, 1, 1, c.alpha);
    m_pApp->DisplayText((unsigned)m_pApp->m_iMainFont, 10, 10, "%s", "ab");
    EXPECT_EQ(c.sprites, sprites->GetSpriteArray()->GetNumUsed());
  }
  sprites->ResetFrame();
  m_pApp->m_vTextColor = EVec4(1, 1, 1, 1);
}

}  // namespace

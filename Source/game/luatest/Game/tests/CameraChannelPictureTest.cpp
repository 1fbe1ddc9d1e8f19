// Camera channels on a started application, read back: monitor surfaces
// showing what their channel's camera sees, and the occlusion queries that
// measure how much of an entity a channel's camera sees.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Game/Camera.h"
#include "Game/CameraChannel.h"
#include "Game/PCGameApp.h"
#include "Game/tests/AppPictures.h"
#include "Game/tests/ShaderWorld.h"
#include "ModelFragWriter.h"
#include "PlbWriter.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/EStream.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/Scene.h"
#include "VERirezo/TextureManager.h"

namespace {

// A loaded level of hand-made meshes in the current scene's active domain,
// drawn by the application's own frame.
class ChannelPictures : public AppPictures {
protected:
  void TearDown() override {
    if (m_pApp) {
      ClearEntities();
      for (int i = 1; i < GameApp::kNUM_CAMERA_CHANNELS; ++i) m_pApp->m_aCameraChannels[i].m_pCamera = nullptr;
      delete m_pApp->m_pSceneManager;  // its domain takes the meshes with it
      m_pApp->m_pSceneManager = nullptr;
      m_pApp->m_bLevelLoaded = false;
    }
    AppPictures::TearDown();
  }

  bool StartLevel() {
    if (!Start(640, 480)) return false;  // the screen image holds the 512 x 512 square image
    m_pfnReadPixels = (GLReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
    m_pfnFinish = (void (*)())SDL_GL_GetProcAddress("glFinish");
    if (!m_pfnReadPixels || !m_pfnFinish) return Failed("OpenGL has no glReadPixels or glFinish");
    m_pApp->m_pSceneManager = new ESceneManager();
    EScene* pScene = m_pApp->m_pSceneManager->GetCurrentScene();
    m_pDomain = pScene->GetRootDomain();
    pScene->ActiveDomain(m_pDomain);
    m_pApp->m_bLevelLoaded = true;
    m_pApp->m_DebugHooks.ShowLights = false;  // surfaces show texel times colour
    m_Scene.m_bDistanceFog = m_Scene.m_bHeightFog = false;
    return true;
  }

  // An opaque game texture of one colour (X8R8G8B8) under a name.
  unsigned Texture(uint32_t colour, unsigned size, const char* szName) {
    const HTEXTURE h = r->CreateBitmapTexture(kTEXTUREFORMAT_0888, size, size, 1, 0);
    EXPECT_NE(0u, (unsigned)h);
    uint32_t* t = static_cast<uint32_t*>(r->LockTexture(h, 0, nullptr, false, (CUBEMAPFACE)-1, true));
    if (t)
      for (unsigned i = 0; i < size * size; ++i) t[i] = colour;
    r->UnlockTexture(h, 0, false, (CUBEMAPFACE)-1);
    return m_pApp->m_pGameTextureManager->AddProceduralTexture(h, true, szName);
  }

  // A rectangle x0..x1, y0..y1 at depth z, read from its record into a mesh
  // like a level's surfaces: facing a camera on the +Z side when bTowardsPlusZ,
  // else one on the -Z side; texture coordinates run 0..1 along x; the
  // texture (0 none) is a game-texture id.
  static bool Rectangle(EMesh* pMesh, float x0, float x1, float y0, float y1, float z, bool bTowardsPlusZ,
                        unsigned idTexture) {
    ModelFragDesc d;
    const float nz = bTowardsPlusZ ? 1.0f : -1.0f;
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1}, us[4] = {0, 1, 0, 1}, vs[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
      d.positions.insert(d.positions.end(), {xs[i], ys[i], z});
      d.normals.insert(d.normals.end(), {0.0f, 0.0f, nz});
      d.texcoords.insert(d.texcoords.end(), {us[i], vs[i]});
    }
    d.texcoordSets = 1;
    d.polys = 2;
    // Clockwise as the camera the rectangle faces sees it.
    if (bTowardsPlusZ)
      d.indices = {0, 2, 1, 2, 3, 1};
    else
      d.indices = {0, 1, 2, 2, 1, 3};
    const float box[6] = {x0, y0, z - 0.5f, x1, y1, z + 0.5f};
    memcpy(d.box, box, sizeof(box));
    EArray<unsigned> ids;
    if (idTexture) {
      d.textures = {0};
      ids.AddData(idTexture);
    }
    std::vector<uint8_t> bytes;
    WriteModelFrag(bytes, d);
    EMemReader reader(bytes.data(), (unsigned)bytes.size());
    if (!pMesh->ReadMeshFrag(reader, 318, ids, 2)) return false;
    EBox3 meshBox(EVec3(x0, y0, z - 0.5f), EVec3(x1, y1, z + 0.5f));
    if (pMesh->GetNumMeshFrags() > 1) {
      meshBox.Add(pMesh->GetBox().vMin);
      meshBox.Add(pMesh->GetBox().vMax);
    }
    pMesh->SetBox(meshBox);
    return true;
  }

  // A mesh of the level's domain.
  EMesh* LevelMesh() {
    EMesh* pMesh = new EMesh();
    pMesh->SetScale(EVec3(1, 1, 1));
    m_pDomain->AddMesh(pMesh);
    return pMesh;
  }

  // The scene writer's rectangle from a corner and two edges, read into a
  // new level mesh with the texture (a game-texture id).
  bool LevelRectangle(const float corner[3], const float u[3], const float v[3], unsigned idTexture) {
    const ModelFragDesc quad = PlbQuadFrag(0, corner, u, v);
    std::vector<uint8_t> bytes;
    WriteModelFrag(bytes, quad);
    EArray<unsigned> ids;
    ids.AddData(idTexture);
    EMesh* pMesh = LevelMesh();
    EMemReader reader(bytes.data(), (unsigned)bytes.size());
    if (!pMesh->ReadMeshFrag(reader, 318, ids, 2)) return false;
    pMesh->SetBox(EBox3(EVec3(quad.box[0], quad.box[1], quad.box[2]), EVec3(quad.box[3], quad.box[4], quad.box[5])));
    return true;
  }

  // Deletes the test's entities and their meshes.
  void ClearEntities() {
    for (EMeshEntity* e : m_Entities) {
      e->SetMesh(nullptr, false);
      e->InternalDelayedDelete();
      delete e;
    }
    m_Entities.clear();
    m_EntityMeshes.clear();
  }

  // An entity of the level's domain with a mesh of its own.
  EMeshEntity* Entity(const char* szName, EMesh*& pMesh) {
    EMeshEntity* e = EMeshEntity::Create(m_pDomain, szName);
    m_EntityMeshes.emplace_back(new EMesh());
    pMesh = m_EntityMeshes.back().get();
    pMesh->SetScale(EVec3(1, 1, 1));
    if (!e->GetMesh()) e->SetMesh(THE_EMPTY_MESH, false);
    e->SetMesh(pMesh, true);
    m_Entities.push_back(e);
    return e;
  }

  // A camera of the test at a position, looking along +Z or -Z.
  ECamera* Camera(const EVec3& position, bool bLookPlusZ) {
    m_Cameras.emplace_back(new ECamera());
    ECamera* c = m_Cameras.back().get();
    c->SetPosition(position);
    if (bLookPlusZ)
      c->SetRotation(EVec3(-1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, 1));
    else
      c->SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
    c->SetViewportWidth(640);
    c->SetViewportHeight(480);
    c->UpdateMatrices();
    return c;
  }

  // One frame as the game draws it: the update's render requests, the
  // fragments prepared, then the drawing, kept on the back buffer.
  void Frame() {
    ++m_pApp->m_iFrameCount;
    m_pApp->GetMeshFragManager()->ResetFrame();
    m_pApp->RequestRenderFrame();
    m_pApp->GetMeshFragManager()->PreprocessAll(0.0f);
    r->RestoreRenderTarget();
    r->ClearRenderTarget(EVec4(0, 0, 0, 1), true, true, true, 1.0f);
    m_pApp->m_bSkipSwap = true;
    m_pApp->RenderFrame();
    m_pfnFinish();
  }
  EVec3 Rgb(int x, int y) { return ReadRgb(m_pfnReadPixels, x, y); }

  // Asks channel i for a measure of the entity.
  void AskQuery(int i, EMeshEntity* e) {
    ECameraChannel& c = m_pApp->GetCameraChannel(i);
    c.m_dwFlags |= kCHANNELFLAG_QUERY_WANTED;
    c.m_pQueryEntity = e;
    c.m_fVisibleRatio = -1.0f;
  }

  EDomain* m_pDomain = nullptr;
  std::vector<EMeshEntity*> m_Entities;
  std::vector<std::unique_ptr<EMesh>> m_EntityMeshes;
  std::vector<std::unique_ptr<ECamera>> m_Cameras;
  GLReadPixelsFn m_pfnReadPixels = nullptr;
  void (*m_pfnFinish)() = nullptr;
};

#define CHANNEL_START() APP_PICTURES_START(StartLevel())

// The surface's texture name makes it a monitor; its channel takes the
// texture's size, 128 x 128 when the texture has no picture.
TEST_F(ChannelPictures, TextureNamesMakeMonitorsOfTheirSize) {
  CHANNEL_START();
  const struct {
    const char* name;
    bool picture;
    int channel;
    unsigned size;  // of the channel's monitor texture
  } cases[] = {
      {"wall_ch2.dds", true, 2, 32},
      {"wall_ch5.dds", true, -1, 0},
      {"wall_ch2dds", true, -1, 0},
      {"blank_ch3.dds", false, 3, 128},
  };
  EMesh* pMesh = LevelMesh();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ECameraChannel& channel = m_pApp->GetCameraChannel(c.channel < 0 ? 4 : c.channel);
    channel.m_dwWidth = channel.m_dwHeight = 7;
    const unsigned id = c.picture ? Texture(0xFFFF0000u, 32, c.name)
                                  : m_pApp->m_pGameTextureManager->CreateEmptyTexture(c.name, 0);
    ASSERT_TRUE(Rectangle(pMesh, -10, 10, -10, 10, -100, true, id));
    EMeshFrag* f = pMesh->GetMeshFrag(pMesh->GetNumMeshFrags() - 1);
    EXPECT_EQ(c.channel, f->m_pModelFrag->m_iMonitorChannel);
    if (c.channel < 0) {
      EXPECT_EQ(7u, channel.m_dwWidth) << "no channel touched";
      continue;
    }
    EXPECT_EQ(c.size, channel.m_dwWidth);
    EXPECT_EQ(c.size, channel.m_dwHeight);
    // Seen by the main camera, the channel's texture is made at that size.
    channel.m_pCamera = Camera(EVec3(0, 0, 0), true);
    Frame();
    ASSERT_NE(0u, channel.m_hTexture);
    unsigned w = 0, h = 0;
    r->GetTextureDimensions(channel.m_hTexture, w, h);
    EXPECT_EQ(c.size, w);
    EXPECT_EQ(c.size, h);
  }
  // A texture shown later by script names the monitor the same way.
  ASSERT_TRUE(Rectangle(pMesh, -10, 10, -10, 10, -100, true, 0));
  EMeshFrag* f = pMesh->GetMeshFrag(pMesh->GetNumMeshFrags() - 1);
  f->SetBaseTexture(Texture(0xFF00FF00u, 16, "screen_ch4.dds"), 0, false);
  EXPECT_EQ(4, f->m_pModelFrag->m_iMonitorChannel);
  EXPECT_EQ(16u, m_pApp->GetCameraChannel(4).m_dwWidth);
}

// The main camera looks down -Z at a wall textured red "wall_ch2.dds";
// channel 2's camera looks the other way at a green rectangle over its
// right half and a second red monitor surface of its own channel over its
// left half. The wall shows channel 2's picture: the second surface keeps
// its own texture there, since a monitor never samples monitor textures.
// With monitors off the wall is its own red.
TEST_F(ChannelPictures, AMonitorShowsWhatItsChannelsCameraSees) {
  CHANNEL_START();
  const unsigned red = Texture(0xFFFF0000u, 32, "wall_ch2.dds");
  const unsigned green = Texture(0xFF00FF00u, 32, "green.dds");
  ASSERT_TRUE(Rectangle(LevelMesh(), -1000, 1000, -1000, 1000, -100, true, red));
  ASSERT_TRUE(Rectangle(LevelMesh(), -1000, 0, -1000, 1000, 100, false, green));
  ASSERT_TRUE(Rectangle(LevelMesh(), 0, 1000, -1000, 1000, 100, false, red));
  ECameraChannel& channel = m_pApp->GetCameraChannel(2);
  channel.m_pCamera = Camera(EVec3(0, 0, 0), true);

  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame ? "second frame" : "first frame");
    Frame();
    EXPECT_TRUE(channel.m_dwFlags & kCHANNELFLAG_ACTIVE) << "the wall was seen";
    for (int y : {40, 240, 440}) {
      const EVec3 left = Rgb(40, y), right = Rgb(600, y);
      EXPECT_NEAR(255, left.x, 2) << y;
      EXPECT_NEAR(0, left.y, 2) << y;
      EXPECT_NEAR(0, right.x, 2) << y;
      EXPECT_NEAR(255, right.y, 2) << y;
    }
    EXPECT_EQ(0, m_pApp->m_iRenderMode);
    EXPECT_EQ(nullptr, m_pApp->GetRenderChannel());
    EXPECT_EQ(&m_Camera, m_pApp->GetRenderCamera());
  }
  EXPECT_EQ(channel.m_hTexture, m_pApp->GetMonitorChannelTexture(2));

  m_pApp->m_DebugHooks.ShowMonitors = false;
  EXPECT_EQ(0u, m_pApp->GetMonitorChannelTexture(2));
  Frame();
  for (int x : {40, 600}) {
    const EVec3 c = Rgb(x, 240);
    EXPECT_NEAR(255, c.x, 2) << x;
    EXPECT_NEAR(0, c.y, 2) << x;
  }
  m_pApp->m_DebugHooks.ShowMonitors = true;
}

// The scene writer's rectangles show from the side their edges' cross
// product faces and are culled from the other, as a level's room shows its
// inside: a wall 100 ahead of the camera, and a floor under it.
TEST_F(ChannelPictures, SceneWriterRectanglesShowTheSideTheyFace) {
  CHANNEL_START();
  const unsigned idWhite = Texture(0xFFFFFFFFu, 8, "room.dds");
  const struct {
    const char* what;
    float corner[3], u[3], v[3];
    int y;  // the pixel row read, in the middle column
    bool shown;
  } cases[] = {
      {"wall facing the camera", {-30, -30, -100}, {60, 0, 0}, {0, 60, 0}, 240, true},
      {"wall facing away", {-30, -30, -100}, {0, 60, 0}, {60, 0, 0}, 240, false},
      {"floor below the camera facing up", {-200, -10, -300}, {0, 0, 300}, {400, 0, 0}, 60, true},
      {"floor below the camera facing down", {-200, -10, -300}, {400, 0, 0}, {0, 0, 300}, 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_pDomain->Clear();
    ASSERT_TRUE(LevelRectangle(c.corner, c.u, c.v, idWhite));
    Frame();
    EXPECT_NEAR(c.shown ? 255 : 0, Rgb(320, c.y).x, 2);
  }
}

// A rectangle shows its picture upright when its V edge points up: the
// picture's top row at the end of V. A picture red above and blue below on
// a wall facing the camera.
TEST_F(ChannelPictures, SceneWriterRectanglesShowTheirPictureUpright) {
  CHANNEL_START();
  const unsigned size = 8;
  const HTEXTURE h = r->CreateBitmapTexture(kTEXTUREFORMAT_0888, size, size, 1, 0);
  uint32_t* t = static_cast<uint32_t*>(r->LockTexture(h, 0, nullptr, false, (CUBEMAPFACE)-1, true));
  ASSERT_TRUE(t);
  for (unsigned i = 0; i < size * size; ++i) t[i] = i < size * size / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  r->UnlockTexture(h, 0, false, (CUBEMAPFACE)-1);
  const unsigned id = m_pApp->m_pGameTextureManager->AddProceduralTexture(h, true, "sign.dds");
  const float corner[3] = {-30, -30, -100}, u[3] = {60, 0, 0}, v[3] = {0, 60, 0};
  ASSERT_TRUE(LevelRectangle(corner, u, v, id));
  Frame();
  const EVec3 top = Rgb(320, 280), bottom = Rgb(320, 200);  // rows read back count from the bottom
  EXPECT_GT(top.x, 200.0f);
  EXPECT_LT(top.z, 50.0f);
  EXPECT_LT(bottom.x, 50.0f);
  EXPECT_GT(bottom.z, 200.0f);
}

// Channel cameras looking down -Z at a target entity (60 x 60 at depth 100)
// with an opaque level wall at depth 50 in front of some of it.
class QueryPictures : public ChannelPictures {
protected:
  EMeshEntity* Target(float z) {
    EMesh* pMesh = nullptr;
    EMeshEntity* e = Entity("target", pMesh);
    EXPECT_TRUE(Rectangle(pMesh, -30, 30, -30, 30, z, true, Texture(0xFFFFFFFFu, 8, "target.dds")));
    return e;
  }
  void Wall(float x0, float x1) {
    ASSERT_TRUE(Rectangle(LevelMesh(), x0, x1, -50, 50, -50, true, Texture(0xFF808080u, 8, "wall.dds")));
  }
  // Frames until channel i has its answer (at most four).
  int FramesUntilAnswered(int i) {
    const ECameraChannel& c = m_pApp->GetCameraChannel(i);
    for (int n = 1; n <= 4; ++n) {
      Frame();
      if (!(c.m_dwFlags & (kCHANNELFLAG_QUERY_WANTED | kCHANNELFLAG_QUERY_PENDING))) return n;
    }
    return -1;
  }
};

TEST_F(QueryPictures, TheVisibleShareOfAnEntityBehindAWall) {
  CHANNEL_START();
  const struct {
    const char* what;
    float wallX0, wallX1, targetZ;
    float ratio;
  } cases[] = {
      {"left half hidden", -50, 0, -100, 0.5f},
      {"all hidden", -50, 50, -100, 0.0f},
      {"nothing in the way", 60, 100, -100, 1.0f},
      {"behind the camera: no pixels at all", -50, 0, 100, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh level per case.
    ClearEntities();
    m_pDomain->Clear();
    Wall(c.wallX0, c.wallX1);
    EMeshEntity* target = Target(c.targetZ);
    ECameraChannel& channel = m_pApp->GetCameraChannel(1);
    channel.m_pCamera = Camera(EVec3(0, 0, 0), false);
    AskQuery(1, target);
    Frame();
    EXPECT_EQ((unsigned)kCHANNELFLAG_QUERY_PENDING, channel.m_dwFlags & 0x18) << "issued";
    EXPECT_EQ(-1.0f, channel.m_fVisibleRatio) << "answered in a later frame";
    EXPECT_EQ(1, FramesUntilAnswered(1));
    EXPECT_NEAR(c.ratio, channel.m_fVisibleRatio, 0.05f);
    EXPECT_EQ(0, m_pApp->m_iRenderMode);
    EXPECT_EQ(nullptr, m_pApp->GetRenderChannel());
    EXPECT_EQ(&m_Camera, m_pApp->GetRenderCamera());
  }
}

// Two channels asking in one frame: the lower one is measured first, the
// other in the next frame, each with its own camera's answer.
TEST_F(QueryPictures, TwoChannelsAreMeasuredLowestFirstOneAFrame) {
  CHANNEL_START();
  Wall(-50, 0);
  EMeshEntity* target = Target(-100);
  m_pApp->GetCameraChannel(3).m_pCamera = Camera(EVec3(0, 0, -75), false);  // past the wall
  m_pApp->GetCameraChannel(5).m_pCamera = Camera(EVec3(0, 0, 0), false);
  AskQuery(5, target);
  AskQuery(3, target);
  const ECameraChannel& three = m_pApp->GetCameraChannel(3);
  const ECameraChannel& five = m_pApp->GetCameraChannel(5);
  const struct {
    unsigned flags3, flags5;
  } frames[] = {
      {kCHANNELFLAG_QUERY_PENDING, kCHANNELFLAG_QUERY_WANTED},
      {0, kCHANNELFLAG_QUERY_PENDING},
      {0, 0},
  };
  for (const auto& f : frames) {
    Frame();
    EXPECT_EQ(f.flags3, three.m_dwFlags & 0x18);
    EXPECT_EQ(f.flags5, five.m_dwFlags & 0x18);
  }
  EXPECT_NEAR(1.0f, three.m_fVisibleRatio, 0.05f);
  EXPECT_NEAR(0.5f, five.m_fVisibleRatio, 0.05f);
}

}  // namespace

// Mesh fragments drawn through their passes on a real renderer with the
// project's shaders: pictures of quads read back from a 64x64 window.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "Game/GameRenderResources.h"
#include "Game/GameShaderPasses.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/tests/FileTestSupport.h"
#include "Game/tests/QuadFrag.h"
#include "Game/tests/ShaderWorld.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"

namespace {

// One renderer and shader library for the suite.
ShaderWorld* s_pFragWorld = nullptr;

// Picture tests share one path: Texture, Quad and Frag build a scene, PreprocessAll readies it,
// Begin clears the window, the manager draws, End waits for the result and ExpectRgb compares
// pixels. SetUp makes a fresh application around the suite's renderer, so whatever a test changes
// on the renderer itself outlasts that test and has to be put back.
class FragPictures : public ::testing::Test {
protected:
  typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);
  typedef void (*FinishFn)();

  // The world can come back null when it fails to start; SetUp asserts on it before a test uses
  // it.
  static void SetUpTestSuite() { s_pFragWorld = ShaderWorld::Start(); }

  static void TearDownTestSuite() { ShaderWorld::Stop(s_pFragWorld); }

  // An application drawing through the suite's renderer and passes, with a
  // camera at the origin looking down -Z over the 64x64 window.
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    ASSERT_TRUE(s_pFragWorld && s_pFragWorld->renderer && s_pFragWorld->shaders);
    r = s_pFragWorld->renderer;
    m_pfnReadPixels = (ReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
    m_pfnFinish = (FinishFn)SDL_GL_GetProcAddress("glFinish");
    ASSERT_TRUE(m_pfnReadPixels && m_pfnFinish);
    const ERenderResources& res = s_pFragWorld->resources;
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
    m_pApp->m_pRenderer = r;
    m_pApp->m_pShaderDrawState = &m_State;
    // The passes and the application point at the same m_State, so both see one record of the draw
    // state. The passes keep using fixture members, which is why TearDown drops them while those
    // members still exist.
    m_pPasses.reset(new EShaderPasses(r, s_pFragWorld->shaders, &m_State, &m_Shading, &res));
    m_pApp->m_pShaderPasses = m_pPasses.get();
    m_pApp->m_hWhiteTexture = res.m_hWhiteTexture;
    m_pApp->m_hBlackTexture = res.m_hBlackTexture;
    m_pApp->m_hGreyTexture = res.m_hGreyTexture;
    m_pApp->m_hNullBumpmapTexture = res.m_hNullBumpmapTexture;
    m_pApp->m_pGameTextureManager = &m_Textures;
    // Lights are off by default, so a picture is plain texel times colour. A test about lighting
    // has to switch them on itself.
    m_pApp->m_DebugHooks.ShowLights = false;
    m_Camera.SetPosition(EVec3(0, 0, 0));
    // The vectors are right, up and view direction. The matrices are computed from the rotation
    // and viewport set above, so UpdateMatrices has to follow any change to them.
    m_Camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
    m_Camera.SetViewportWidth(64);
    m_Camera.SetViewportHeight(64);
    m_Camera.UpdateMatrices();
    m_pApp->SetRenderCamera(&m_Camera);
    m_pApp->GetCameraChannel(0).m_pCamera = &m_Camera;
    // The fragments reach the scene settings through this one shared pointer. It points into the
    // fixture, so TearDown sets it back to null before the fixture goes.
    SetMeshFragSceneSettings(&m_Scene);
    // Fog would shift colours with depth, and the expected values are worked out without it.
    m_Scene.m_bDistanceFog = m_Scene.m_bHeightFog = false;
  }
  // The application holds raw pointers to fixture members and to the suite's renderer. They are
  // detached before it is deleted, while the model fragments and light managers are released
  // earlier, with the renderer still attached.
  void TearDown() override {
    // TearDown also runs after a skip or a failed assertion in SetUp, when no application was made
    // yet and there is nothing to undo.
    if (!m_pApp) return;
    r->SetTextureStages(nullptr, 0);
    for (EModelFrag* f : m_ModelFrags) EModelFragManager::ModelFragDelete(f);
    m_ModelFrags.clear();
    SetMeshFragSceneSettings(nullptr);
    m_pApp->releaseLightManagers();
    m_pApp->GetCameraChannel(0).m_pCamera = nullptr;
    m_pApp->SetRenderCamera(nullptr);
    m_pApp->m_pGameTextureManager = nullptr;
    m_pApp->m_pShaderPasses = nullptr;
    m_pApp->m_pShaderDrawState = nullptr;
    m_pApp->m_pRenderer = nullptr;
    m_pPasses.reset();
    gGameApp = nullptr;
    delete m_pApp;
    m_pApp = nullptr;
  }

  // A game texture of one colour (A8R8G8B8), or of two: left and right halves.
  unsigned Texture(uint32_t left, uint32_t right) {
    // Values read 0xAARRGGBB, so Texture(0xFFFF0000, 0xFF0000FF) is opaque red for x 0..31 and
    // opaque blue for x 32..63. The result is the number given by the texture manager, not the
    // renderer's handle, and it is what Quad stores in the fragment.
    const int size = 64;
    HTEXTURE tex = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, size, size, 1, 0);
    // A fatal assertion needs a function returning void, so a failure is recorded here and the
    // function carries on; the fill below is then guarded by the null check.
    EXPECT_NE(0u, (unsigned)tex);
    uint32_t* t = static_cast<uint32_t*>(r->LockTexture(tex, 0, nullptr, false, (CUBEMAPFACE)-1, true));
    if (t)
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) t[y * size + x] = x < size / 2 ? left : right;
    r->UnlockTexture(tex, 0, false, (CUBEMAPFACE)-1);
    return m_Textures.AddProceduralTexture(tex, true, nullptr);
  }

  // A quad across the whole view at depth z, texture coordinates 0..1 left
  // to right, as a model fragment of two listed triangles.
  EModelFrag* Quad(float z, uint32_t material, unsigned texture, const EVec4& colour) {
    EModelFrag* m = EModelFragManager::ModelFragNew();
    // Remembered so that TearDown can delete it; a test does not delete its model fragments
    // itself.
    m_ModelFrags.push_back(m);
    m->m_dwMaterialFlags = material;
    m->m_aTextures[0] = texture;
    // Texture number 0 means an untextured quad, and the count must then be 0 as well.
    m->m_byNumTextures = texture ? 1 : 0;
    m->m_vColor = colour;
    m->m_nVerts = 4;
    m->m_nPolys = 2;
    // Half the side is twice the distance: at z = -100 the quad runs from -200 to 200. Its edges
    // fall outside the view, but its middle stays at the window's centre, so the halves of a
    // two-colour texture meet at pixel column 32.
    const float s = -z * 2.0f;
    m->m_Box = EBox3(EVec3(-s, -s, z), EVec3(s, s, z));
    // Corners go bottom left, bottom right, top left, top right, with normals pointing back at the
    // camera, which sits at the origin on the +Z side of the quad.
    const VERTEX_NOTEX_NORM v[4] = {{EVec3(-s, -s, z), EVec3(0, 0, 1)},
                                    {EVec3(s, -s, z), EVec3(0, 0, 1)},
                                    {EVec3(-s, s, z), EVec3(0, 0, 1)},
                                    {EVec3(s, s, z), EVec3(0, 0, 1)}};
    quadfrag::FillBuffers(r, m, v, "Quad");  // clockwise seen from the camera: front faces
    return m;
  }
  // The mesh fragment comes from the manager and takes over the model fragment's data by
  // assignment. It is marked visible last, once it has its mesh, so a test sets the mesh's render
  // domain before calling this.
  EMeshFrag* Frag(EMeshFragManager& manager, EModelFrag* m, EMesh* pMesh) {
    pMesh->SetScale(EVec3(1, 1, 1));
    EMeshFrag* f = manager.MeshFragNew();
    *f = *m;
    f->m_pMesh = pMesh;
    manager.MeshFragMarkVisible(f);
    return f;
  }

  void Begin() {
    r->BeginRender();
    // Depth is cleared to the far end so that what is drawn first passes the depth test. The black
    // colour is what tests expect wherever nothing was drawn.
    r->ClearRenderTarget(EVec4(0, 0, 0, 0), true, true, true, 1.0f);
  }
  void End() {
    // Waits until the queued drawing has finished, so that pixels read afterwards show the
    // complete picture.
    m_pfnFinish();
    r->EndRender();
  }
  EVec3 Rgb(int x, int y) { return ReadRgb(m_pfnReadPixels, x, y); }
  // Colours and tolerance are on the 0..255 scale. Rows count upwards from the bottom of the
  // window, so y = 52 lies above the centre.
  void ExpectRgb(int x, int y, float red, float green, float blue, float tol) {
    ExpectRgbAt(m_pfnReadPixels, x, y, red, green, blue, tol);
  }

  ERenderer* r = nullptr;
  PCGameApp* m_pApp = nullptr;
  EShaderDrawState m_State;
  ESceneShading m_Shading;
  std::unique_ptr<EShaderPasses> m_pPasses;
  EGameTextureManager m_Textures;
  ESceneSettings m_Scene;
  ECamera m_Camera;
  std::vector<EModelFrag*> m_ModelFrags;
  ReadPixelsFn m_pfnReadPixels = nullptr;
  FinishFn m_pfnFinish = nullptr;
};

// Texel (128, 64, 32) times colour (0.5, 1, 1) gives (64, 64, 32). Three points on the diagonal
// are sampled to show that the quad covers the view.
TEST_F(FragPictures, AnUnlitSkyBoxQuadShowsTexelTimesColour) {
  EMeshFragManager manager;
  EMesh sky;
  sky.SetRenderDomain(kRENDERDOMAIN_SKYBOX);
  Frag(manager, Quad(-100, 0, Texture(0xFF804020u, 0xFF804020u), EVec4(0.5f, 1, 1, 1)), &sky);
  m_pApp->m_DebugHooks.ShowLights = true;  // the sky box is never lit
  manager.PreprocessAll(0);
  Begin();
  manager.DrawAllDefault(kRENDERDOMAIN_SKYBOX);
  End();
  for (int at : {8, 32, 56}) ExpectRgb(at, at, 64, 64, 32, 2);
  EXPECT_EQ(kRENDERDOMAIN_SKYBOX, m_pApp->m_eRenderDomain);
}

// Half of the blue in front plus half of the red behind gives (127.5, 0, 127.5), read as 128
// within the tolerance.
TEST_F(FragPictures, AHalfTransparentFragmentBlendsOverAnOpaqueOne) {
  EMeshFragManager manager;
  EMesh mesh;
  Frag(manager, Quad(-200, 0, Texture(0xFFFF0000u, 0xFFFF0000u), EVec4(1, 1, 1, 1)), &mesh);
  Frag(manager, Quad(-100, 0, Texture(0xFF0000FFu, 0xFF0000FFu), EVec4(1, 1, 1, 0.5f)), &mesh);
  manager.PreprocessAll(0);
  Begin();
  const int first = manager.DrawAllOpaque(kRENDERDOMAIN_SCENE);
  EXPECT_EQ(1, first);
  // The opaque pass returns the index of the first fragment it left over, and the transparent pass
  // takes up from there. It advances these variables in place: at the end of the list the index is
  // 2 and the fragment pointer is null.
  int index = first, emitter = 0, a = -1, b = -1;
  EMeshFrag* pFrag = manager.GetVisibleMeshFrag(kRENDERDOMAIN_SCENE, first);
  EParticleAssembly* pEmitter = nullptr;
  manager.DrawAllTransparent(kRENDERDOMAIN_SCENE, index, pFrag, emitter, pEmitter, a, b);
  End();
  EXPECT_EQ(2, index);
  EXPECT_EQ(nullptr, pFrag);
  for (int at : {8, 32, 56}) ExpectRgb(at, at, 128, 0, 128, 2);
}

TEST_F(FragPictures, BinaryAlphaLeavesTheBackgroundUnderTheThreshold) {
  EMeshFragManager manager;
  EMesh mesh;
  // The threshold lies between the two alphas of the texture: 0x40 is 64 and is dropped, 0xC0 is
  // 192 and is kept.
  m_Scene.m_byBinaryAlphaThreshold = 150;
  // Left half alpha 0x40 (under), right half alpha 0xC0 (over).
  Frag(manager, Quad(-100, kMATERIALFLAG_BINARY_ALPHA, Texture(0x4000FF00u, 0xC000FF00u), EVec4(1, 1, 1, 1)), &mesh);
  manager.PreprocessAll(0);
  Begin();
  EXPECT_EQ(1, manager.DrawAllOpaque(kRENDERDOMAIN_SCENE)) << "binary alpha stays opaque";
  End();
  for (int y : {8, 32, 56}) {
    ExpectRgb(8, y, 0, 0, 0, 1);
    ExpectRgb(24, y, 0, 0, 0, 1);
    ExpectRgb(40, y, 0, 255, 0, 1);
    ExpectRgb(56, y, 0, 255, 0, 1);
  }
}

// Light (0.5, 1, 1) times texel (128, 192, 255) gives (64, 192, 255). The light travels along -Z
// straight against the quad's +Z normal, so the angle takes nothing off.
TEST_F(FragPictures, ADirectionalLightFacingTheQuadLightsTexelTimesItsColour) {
  m_pApp->m_DebugHooks.ShowLights = true;
  // Creates the manager that the next line asks for; TearDown releases it.
  m_pApp->createLightManagers();
  ELight* light = m_pApp->GetLightManager()->AddLight();
  light->m_eType = kLIGHTTYPE_DIRECTIONAL;
  light->m_dwFlags |= kLIGHTFLAG_ENABLED;
  light->m_vColor = EVec3(0.5f, 1, 1);
  light->m_fIntensity = 1;
  light->m_vDirection = EVec3(0, 0, -1);
  // The light is registered after its type, flags, colour and direction are filled in.
  m_pApp->GetLightManager()->RegisterLight(light);
  EMeshFragManager manager;
  EMesh mesh;
  EMeshFrag* f = Frag(manager, Quad(-100, 0, Texture(0xFF80C0FFu, 0xFF80C0FFu), EVec4(1, 1, 1, 1)), &mesh);
  manager.PreprocessAll(0);
  Begin();
  manager.DrawAllDefault(kRENDERDOMAIN_SCENE);
  End();
  ASSERT_NE(nullptr, f->m_pStaticLightBlock);
  EXPECT_EQ(1, f->m_pStaticLightBlock->GetLightCount());
  for (int at : {8, 32, 56}) ExpectRgb(at, at, 64, 192, 255, 3);
  m_pApp->GetLightManager()->DeleteLight(light);
}

// A strip of two quads at depth 100: the left one (x -60..0) bound to joint
// 0, the right one (x 0..60) to joint 1; y -10..10. Skinned on the
// processor or in the vertex shader.
EModelFrag* SkinnedStrip(ERenderer* r, std::vector<EModelFrag*>& frags, bool bShader) {
  // Both variants get the same vertices, weights and indices, which lets their pictures be
  // compared. The processor variant has no geometry stream here, because its positions come from
  // the skinning vertices; the shader variant gets geometry and weight streams as well.
  EModelFrag* m = EModelFragManager::ModelFragNew();
  frags.push_back(m);
  m->m_dwMaterialFlags = kMATERIALFLAG_SKINNED;
  m->m_dwFragFlags = 0x2 | 0x8;
  m->m_vColor = EVec4(1, 1, 1, 1);
  m->m_nVerts = 8;
  m->m_nPolys = 4;
  m->m_eGeomShader = bShader ? kVSGEOM_HWSKIN : kVSGEOM_PROJECT;
  // The box is 60 high each way although the strip is only 10, so it still encloses the right half
  // once that is turned upright.
  m->m_Box = EBox3(EVec3(-60, -60, -101), EVec3(60, 60, -99));
  const float xs[8] = {-60, 0, -60, 0, 0, 60, 0, 60}, ys[8] = {-10, -10, 10, 10, -10, -10, 10, 10};
  m->m_pAnimInfo = new EModelAnimInfo();
  m->m_pAnimInfo->m_nPaletteSize = 2;
  m->m_pAnimInfo->m_pSkinningVerts = new VERTEX_NOTEX_NORM[8];
  m->m_pAnimInfo->m_pSkinningOrigSkinWeights = new uint8_t[64];
  for (int i = 0; i < 8; ++i) {
    m->m_pAnimInfo->m_pSkinningVerts[i] = VERTEX_NOTEX_NORM{EVec3(xs[i], ys[i], -100), EVec3(0, 0, 1)};
    // A vertex has 8 bytes of skin data: a word with the palette index from bit 16 up, then a
    // float weight. Vertices 0..3 store 0x00000000 and vertices 4..7 store 0x00010000, each fully
    // bound to its one joint.
    const uint32_t word = (uint32_t)(i < 4 ? 0 : 1) << 16;
    const float weight = 1.0f;
    memcpy(m->m_pAnimInfo->m_pSkinningOrigSkinWeights + 8 * i, &word, 4);
    memcpy(m->m_pAnimInfo->m_pSkinningOrigSkinWeights + 8 * i + 4, &weight, 4);
  }
  const float uv[16] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  // Two triangles per quad, wound clockwise as the camera sees them, like those of Quad. The first
  // goes bottom left, top left, bottom right.
  const uint16_t idx[12] = {0, 2, 1, 2, 3, 1, 4, 6, 5, 6, 7, 5};
  m->m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD] = r->CreateVertexBuffer(kVBFORMAT_TEXCOORD0, 8, 0, "Strip UV");
  memcpy(r->LockVertexBuffer(m->m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD], 8, 0, 0), uv, sizeof(uv));
  r->UnlockVertexBuffer(m->m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD]);
  if (bShader) {
    // The shader skins the bind pose from the model's own streams.
    m->m_phVertBuffer[kMODELFRAGSTREAM_GEOM] = r->CreateVertexBuffer(kVBFORMAT_POSITION_NORMAL, 8, 0, "Strip");
    memcpy(r->LockVertexBuffer(m->m_phVertBuffer[kMODELFRAGSTREAM_GEOM], 8, 0, 0), m->m_pAnimInfo->m_pSkinningVerts,
           8 * sizeof(VERTEX_NOTEX_NORM));
    r->UnlockVertexBuffer(m->m_phVertBuffer[kMODELFRAGSTREAM_GEOM]);
    m->m_phVertBuffer[kMODELFRAGSTREAM_HWSKIN] = r->CreateVertexBuffer(kVBFORMAT_TEXCOORD67, 8, 0, "Strip skin");
    memcpy(r->LockVertexBuffer(m->m_phVertBuffer[kMODELFRAGSTREAM_HWSKIN], 8, 0, 0),
           m->m_pAnimInfo->m_pSkinningOrigSkinWeights, 64);
    r->UnlockVertexBuffer(m->m_phVertBuffer[kMODELFRAGSTREAM_HWSKIN]);
  }
  m->m_hIndexBuffer = r->CreateIndexBuffer(12, 0);
  memcpy(r->LockIndexBuffer(m->m_hIndexBuffer, 12, 0, 0), idx, sizeof(idx));
  r->UnlockIndexBuffer(m->m_hIndexBuffer);
  return m;
}

// Draws the strip once per skinning path, checks a few points of each picture against positions
// worked out by hand, then compares the two pictures with each other.
TEST_F(FragPictures, ProcessorAndShaderSkinningDrawTheSameTurnedStrip) {
  EJoint still, turned;
  still.m_mSkinning = cg_mIdentity;
  // A quarter turn sends (x, y) to (-y, x), so the right bar, x 0..60 and y -10..10, becomes an
  // upright one at x -10..10 and y 0..60.
  turned.m_mSkinning = MatrixRotateZ(90.0f);  // degrees
  std::vector<std::vector<unsigned char>> pictures;
  for (bool bShader : {false, true}) {
    EMeshFragManager manager;
    EMesh mesh;
    mesh.SetScale(EVec3(1, 1, 1));
    EMeshEntity owner(nullptr, "strip");
    owner.SetMesh(THE_EMPTY_MESH, false);
    owner.SetMesh(&mesh, true);
    owner.SetTransientFlag(ENTITYTRANSIENT_ANIMATING, true);
    EModelFrag* m = SkinnedStrip(r, m_ModelFrags, bShader);
    // This switch belongs to the renderer shared by the suite, so it is put back at the end of the
    // round.
    r->m_bSoftwareSkinning = !bShader;
    EMeshFrag* f = Frag(manager, m, &mesh);
    ASSERT_NE(nullptr, f->m_pAnimInfo);
    ASSERT_EQ(2, f->m_pAnimInfo->m_nJoints);
    // The fragment has its own joint table, with one entry per palette slot. It is filled before
    // PreprocessAll, which needs the joints to be in place.
    f->m_pAnimInfo->m_ppJointTable[0] = &still;
    f->m_pAnimInfo->m_ppJointTable[1] = &turned;
    manager.PreprocessAll(0);
    EXPECT_EQ(bShader ? kVSGEOM_HWSKIN : kVSGEOM_PROJECT, f->GetGeomShader(false));
    if (bShader) {
      // One vertex skinned on the processor from the shader's streams.
      VERTEX_NOTEX_NORM v;
      VERTEX_STREAM_BASIS b;
      // Vertex 5 is (60, -10) in the bind pose, and the quarter turn takes it to (10, 60). The
      // normal points along the axis of the turn and stays as it was.
      ASSERT_TRUE(f->SoftwareBindSingleVert(5, &v, nullptr));
      EXPECT_NEAR(10.0f, v.vPos.x, 1e-3f);
      EXPECT_NEAR(60.0f, v.vPos.y, 1e-3f);
      EXPECT_NEAR(1.0f, v.vNormal.z, 1e-5f);
      EXPECT_TRUE(f->SoftwareBindSingleVert(7, &v, nullptr)) << "the last vertex";
      // The strip has vertices 0..7, so 8 is the first index to be refused.
      EXPECT_FALSE(f->SoftwareBindSingleVert(8, &v, nullptr));
      EXPECT_FALSE(f->SoftwareBindSingleVert(0, &v, &b)) << "no basis stream";
    }
    Begin();
    manager.DrawAllDefault(kRENDERDOMAIN_SCENE);
    // Four bytes for each of the 64x64 pixels. The copy is kept beyond this round, whose fragments
    // are gone by the time the pictures are compared.
    std::vector<unsigned char> px(64 * 64 * 4);
    m_pfnReadPixels(0, 0, 64, 64, 0x1908, 0x1401, px.data());
    pictures.push_back(px);
    // By hand: the left bar stays, the right one stands up from the middle.
    ExpectRgb(12, 32, 255, 255, 255, 1);
    ExpectRgb(32, 52, 255, 255, 255, 1);
    // This is where the right bar would be if it had not turned. The next point, below the centre,
    // would be white if it had turned the other way.
    ExpectRgb(52, 32, 0, 0, 0, 1);
    ExpectRgb(32, 12, 0, 0, 0, 1);
    ExpectRgb(12, 52, 0, 0, 0, 1);
    End();
    r->m_bSoftwareSkinning = false;
    // The fragments' own streams go before the renderer's pools are reused.
    manager.MeshFragDelete(f);
    // Cuts the mesh's link to its entity, which is destroyed before the mesh at the end of the
    // round.
    mesh.SetOwner(nullptr);
  }
  ASSERT_EQ(2u, pictures.size());
  // Away from the edges the two agree pixel for pixel.
  int differing = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // At depth 100 the bars' half width of 10 comes to about 7 pixels, so their edges fall near
      // 25 and 39. The two paths may round differently there, so these bands are left out.
      const bool bEdge = (x >= 24 && x <= 26) || (x >= 38 && x <= 40) || (y >= 24 && y <= 27) || (y >= 37 && y <= 40);
      if (bEdge) continue;
      const size_t i = (size_t)(y * 64 + x) * 4;
      // Red and green are enough to tell the white strip from the black background.
      if (pictures[0][i] != pictures[1][i] || pictures[0][i + 1] != pictures[1][i + 1]) ++differing;
    }
  EXPECT_EQ(0, differing);
}


// An entity whose fragments the inline effects draw: the entity owns the
// mesh, the application's fragment pool is the test's. The application gets
// its screen targets and blit shaders as at start-up: the effects draw into
// the screen image and cover the viewport, whose size the renderer knows
// only once a target was set and restored.
class EffectEntity {
public:
  // The shaders and the screen triangle are handed over before the screen targets are created.
  // Declare this object after the manager it is given, so that it goes first and takes its pointer
  // out of the application while the manager still exists.
  EffectEntity(PCGameApp* pApp, EMeshFragManager& manager, ShaderWorld& world)
      : m_pApp(pApp), m_Owner(nullptr, "effect") {
    pApp->m_pMeshFragManager = &manager;
    pApp->m_hUnitScreenTriVB = world.resources.m_hUnitScreenTriVB;
    pApp->m_pGameShaders = world.shaders;
    pApp->CreateScreenTargetTextures();
    m_Owner.SetMesh(THE_EMPTY_MESH, false);
    m_Owner.SetMesh(&m_Mesh, true);
  }
  ~EffectEntity() {
    // Runs while the application still has its renderer: the object is local to a test, so it ends
    // before TearDown detaches anything.
    m_pApp->ReleaseScreenTargetTextures();
    m_pApp->m_pGameShaders = nullptr;
    m_pApp->m_pMeshFragManager = nullptr;
    m_pApp->m_hUnitScreenTriVB = 0;
  }
  EMesh* Mesh() { return &m_Mesh; }
  EMeshEntity& Owner() { return m_Owner; }

private:
  PCGameApp* m_pApp;
  // Declared before the owner on purpose of lifetime: members are destroyed in reverse, so the
  // entity goes while its mesh still exists.
  EMesh m_Mesh;
  EMeshEntity m_Owner;
};

// Half blue over red gives (127.5, 0, 127.5). A second blend, one per fragment, would leave about
// 64 red and 191 blue, well outside the tolerance.
TEST_F(FragPictures, SolidColourOverlaysItsEntityOnce) {
  EMeshFragManager manager;
  {
    EffectEntity e(m_pApp, manager, *s_pFragWorld);
    const unsigned red = Texture(0xFFFF0000u, 0xFFFF0000u);
    // Two fragments of the entity: the overlay must still blend only once.
    for (float z : {-100.0f, -120.0f}) e.Mesh()->AddMeshFrag(Frag(manager, Quad(z, 0, red, EVec4(1, 1, 1, 1)), e.Mesh()));
    e.Owner().SetSolidColor(EVec4(0, 0, 1, 1));
    e.Owner().SetSolidColorIntensity(0.5f, 0.0f);
    manager.PreprocessAll(0);
    Begin();
    manager.DrawAllOpaque(kRENDERDOMAIN_SCENE);
    End();
    for (int at : {8, 32, 56}) ExpectRgb(at, at, 127.5f, 0, 127.5f, 1.5f);
    // The flag shows that the entity's effect has been drawn, and the render mode must be back at
    // the main one for whatever is drawn next.
    EXPECT_TRUE(e.Owner().GetTransientFlag(ENTITYTRANSIENT_INLINE_EFFECTS));
    EXPECT_EQ(kRENDERMODE_MAIN, m_pApp->m_iRenderMode);
  }
}

// A white entity of compound alpha a in front of an opaque grey (0.5) quad:
// drawn opaque into the screen image, then blended back once, added or
// (with transient flag 4) alpha-blended; at alpha 0 none of its two
// fragments draws anything.
TEST_F(FragPictures, TranslucentEntitiesBlendBackOnceOrNotAtAll) {
  // Added: 128 + 0.5 x 255 is 255.5, which saturates at 255. Blended: 0.5 x 255 + 0.5 x 128 is
  // 191.5. Saturation would hide a second addition, so the blended case is the one that reveals a
  // double blend, at about 223.
  const struct {
    float alpha;
    bool bAlphaBlend;
    float expected;
  } cases[] = {{0.5f, false, 255.0f}, {0.5f, true, 191.5f}, {0.0f, false, 128.0f}, {0.0f, true, 128.0f}};
  const unsigned white = Texture(0xFFFFFFFFu, 0xFFFFFFFFu), grey = Texture(0xFF808080u, 0xFF808080u);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << (c.bAlphaBlend ? ", alpha blend" : ", additive"));
    EMeshFragManager manager;
    EffectEntity e(m_pApp, manager, *s_pFragWorld);
    EMesh wall;
    Frag(manager, Quad(-200, 0, grey, EVec4(1, 1, 1, 1)), &wall);
    for (float z : {-100.0f, -120.0f})
      e.Mesh()->AddMeshFrag(Frag(manager, Quad(z, 0, white, EVec4(1, 1, 1, 1)), e.Mesh()));
    e.Owner().SetDetailCullingAlpha(c.alpha);
    // These flags are set by hand to choose the way of blending back; the test does not depend on
    // an earlier frame to set them.
    e.Owner().SetTransientFlag(ENTITYTRANSIENT_DREW_OPAQUE, true);
    e.Owner().SetTransientFlag(ENTITYTRANSIENT_DREW_NONADDITIVE, c.bAlphaBlend);
    manager.PreprocessAll(0);
    for (int i = 0; i < e.Mesh()->GetNumMeshFrags(); ++i) ASSERT_TRUE(e.Mesh()->GetMeshFrag(i)->IsTranslucentEntity());
    Begin();
    const int first = manager.DrawAllOpaque(kRENDERDOMAIN_SCENE);
    EXPECT_EQ(1, first) << "only the wall is opaque";
    m_pApp->CreateDownsampledZBuffer();
    int index = first, emitter = 0, a = -1, b = -1;
    EMeshFrag* pFrag = manager.GetVisibleMeshFrag(kRENDERDOMAIN_SCENE, first);
    EParticleAssembly* pEmitter = nullptr;
    manager.DrawAllTransparent(kRENDERDOMAIN_SCENE, index, pFrag, emitter, pEmitter, a, b);
    End();
    for (int at : {8, 32, 56}) ExpectRgb(at, at, c.expected, c.expected, c.expected, 1.5f);
    // The flag is set when the effect ran, so at alpha 0 it has to stay clear.
    EXPECT_EQ(c.alpha != 0.0f, e.Owner().GetTransientFlag(ENTITYTRANSIENT_INLINE_EFFECTS) != 0);
    EXPECT_EQ(kRENDERMODE_MAIN, m_pApp->m_iRenderMode);
    EXPECT_EQ(0xFFFFFFFFu, r->GetRenderTargetImage()) << "the screen is the target again";
  }
}

// Runs the same scene twice, first without and then with the caster listed. The first round shows
// that the receiver fills the view, so the dark half of the second can come only from the caster.
TEST_F(FragPictures, StencilCastersHideReceiversAndAreNeverDrawnThemselves) {
  EMeshFragManager manager;
  EffectEntity receiver(m_pApp, manager, *s_pFragWorld);
  EMesh casterMesh;
  EMeshEntity caster(nullptr, "caster");
  caster.SetMesh(THE_EMPTY_MESH, false);
  caster.SetMesh(&casterMesh, true);
  caster.SetEntityFlag(ENTITY_STENCIL_CASTER, true);
  receiver.Owner().SetEntityFlag(ENTITY_STENCIL_RECEIVER, true);
  // The receiver fills the view far away; the caster covers the left half
  // in front of it.
  receiver.Mesh()->AddMeshFrag(
      Frag(manager, Quad(-200, 0, Texture(0xFFFF0000u, 0xFFFF0000u), EVec4(1, 1, 1, 1)), receiver.Mesh()));
  // The caster's quad spans the view, but its right half has alpha 0, under the threshold of 128.
  // Its cut-out shape is therefore the left half alone, which also checks that casting respects
  // binary alpha.
  casterMesh.AddMeshFrag(
      Frag(manager, Quad(-100, kMATERIALFLAG_BINARY_ALPHA, Texture(0xFF0000FFu, 0x000000FFu), EVec4(1, 1, 1, 1)),
           &casterMesh));
  m_Scene.m_byBinaryAlphaThreshold = 128;
  for (bool bCasters : {false, true}) {
    SCOPED_TRACE(bCasters ? "with the caster listed" : "no casters");
    m_pApp->ResetFrameEntityLists();
    if (bCasters) m_pApp->m_lStencilCasters.AddTail(&caster);
    // An effect flag left over from the first round would make the entity look already handled in
    // the second.
    for (EMeshEntity* pEntity : {&receiver.Owner(), &caster}) pEntity->SetTransientFlag(ENTITYTRANSIENT_INLINE_EFFECTS, false);
    // Starts a new frame with empty visible lists, so the fragments have to be marked again before
    // preprocessing.
    manager.ResetFrame();
    ++m_pApp->m_iFrameCount;
    for (int i = 0; i < receiver.Mesh()->GetNumMeshFrags(); ++i) manager.MeshFragMarkVisible(receiver.Mesh()->GetMeshFrag(i));
    manager.MeshFragMarkVisible(casterMesh.GetMeshFrag(0));
    manager.PreprocessAll(0);
    Begin();
    manager.DrawAllOpaque(kRENDERDOMAIN_SCENE);
    End();
    // The caster itself is never drawn (no blue); the receiver shows where
    // the caster does not cover it, everywhere when nothing casts.
    ExpectRgb(56, 32, 255, 0, 0, 1);
    if (bCasters)
      ExpectRgb(8, 32, 0, 0, 0, 1);
    else
      ExpectRgb(8, 32, 255, 0, 0, 1);
  }
  // The list holds a pointer to the local caster and must be emptied before that entity goes out
  // of scope.
  m_pApp->ResetFrameEntityLists();
}

// Without joint boxes, a skinned fragment of a plain geometry variant keeps
// the stored box (this ended the program before); with dynamic boxes off
// every skinned fragment keeps it.
TEST_F(FragPictures, SkinnedBoxesFollowTheJointsOrKeepTheStoredBox) {
  // With both switches on, the right joint's box, up to y = 10, is moved by 500 and the combined
  // box reaches 510. In the other three cases the result is the strip's stored box, which ends at
  // 60.
  EJoint still, moved;
  still.m_mSkinning = cg_mIdentity;
  moved.m_mSkinning = MatrixTranslate(0, 500, 0);
  EMeshFragManager manager;
  EMesh mesh;
  EModelFrag* m = SkinnedStrip(r, m_ModelFrags, false);
  m->m_pAnimInfo->m_pBoxes = new EBox3[2];
  m->m_pAnimInfo->m_pBoxes[0] = EBox3(EVec3(-60, -10, -101), EVec3(0, 10, -99));
  m->m_pAnimInfo->m_pBoxes[1] = EBox3(EVec3(0, -10, -101), EVec3(60, 10, -99));
  // One entry per palette slot, each with full weight, ties each of the two boxes to its own
  // joint.
  m->m_pAnimInfo->m_pBoneMaxWeights = new EBoneMaxWeight[2];
  m->m_pAnimInfo->m_pBoneMaxWeights[0].m_fWeight = 1;
  m->m_pAnimInfo->m_pBoneMaxWeights[0].m_iPaletteIndex = 0;
  m->m_pAnimInfo->m_pBoneMaxWeights[0].m_iPaletteIndex2 = 0;
  m->m_pAnimInfo->m_pBoneMaxWeights[1].m_fWeight = 1;
  m->m_pAnimInfo->m_pBoneMaxWeights[1].m_iPaletteIndex = 1;
  m->m_pAnimInfo->m_pBoneMaxWeights[1].m_iPaletteIndex2 = 0;
  EMeshFrag* f = Frag(manager, m, &mesh);
  ASSERT_NE(nullptr, f->m_pAnimInfo);
  f->m_pAnimInfo->m_ppJointTable[0] = &still;
  f->m_pAnimInfo->m_ppJointTable[1] = &moved;
  EDebugHooks& hooks = m_pApp->m_DebugHooks;
  const struct {
    bool bDynamic, bJoints;
    float maxY;
  } cases[] = {{true, true, 510}, {true, false, 60}, {false, true, 60}, {false, false, 60}};
  for (const auto& c : cases) {
    hooks.UseAnimatedBoundingBoxes = c.bDynamic;
    hooks.ABBUsePrimaryBoneOnly = c.bJoints;
    // Cleared before each case, so a 510 left by the first one cannot pass for a result of the
    // next.
    f->m_pAnimInfo->m_AnimatedBox = EBox3(EVec3(0, 0, 0), EVec3(0, 0, 0));
    f->updateDynamicBoundingBox();
    EXPECT_FLOAT_EQ(c.maxY, f->m_pAnimInfo->m_AnimatedBox.vMax.y) << c.bDynamic << c.bJoints;
  }
  hooks.UseAnimatedBoundingBoxes = hooks.ABBUsePrimaryBoneOnly = true;
}

// A billboard takes only its mesh's place: the scale of the mesh is lost
// and the camera's billboard turn applied.
TEST_F(FragPictures, BillboardsFaceTheCameraUnscaled) {
  // The matrices are generated directly, without drawing. The call replaces toWorld and fills
  // toModel with its inverse, which the last loop checks by multiplying the two back to the
  // identity.
  EMeshFragManager manager;
  EMesh mesh;
  EMeshFrag* f = Frag(manager, Quad(-100, kMATERIALFLAG_BILLBOARD, 0, EVec4(1, 1, 1, 1)), &mesh);
  // The camera is turned to look down -X, so its billboard turn is a real rotation and leaving it
  // out would show.
  m_Camera.SetRotation(EVec3(0, 0, 1), EVec3(0, 1, 0), EVec3(-1, 0, 0));
  m_Camera.UpdateMatrices();
  EMat4 toWorld = MatrixTranslate(5, 6, 7) * MatrixScale(3, 3, 3), toModel;
  f->generateBillboardMatrices(toWorld, toModel, EVec3(5, 6, 7));
  const EMat4 expected = MatrixTranslate(5, 6, 7) * m_Camera.GetBillboardMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected.m[i], toWorld.m[i], 1e-5f) << i;
  const EMat4 round = toWorld * toModel;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(cg_mIdentity.m[i], round.m[i], 1e-4f) << i;
}

}  // namespace

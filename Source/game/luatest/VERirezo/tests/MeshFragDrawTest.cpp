// Mesh fragments prepared and drawn: detail factor, sort keys, camera alpha,
// shader blend streams, the per-pass render state of the pass list, the
// triangle counts, the order of opaque and transparent drawing and the
// per-entity draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Camera.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "VERirezo/Light.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/MeshFragPasses.h"
#include "VERirezo/MeshFragRules.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/RenderPass.h"
#include "VERirezo/SceneSettings.h"

namespace {

// An application with a 640 x 480 render camera at the origin looking down
// -Z (also the main channel's camera), scene settings of a reset scene and
// model fragments taken from their pool.
class FragDraw : public ::testing::Test {
protected:
  // Wires up what the fragment code reads from globals: the application through gGameApp, the
  // scene through SetMeshFragSceneSettings(). The camera needs its position, axes and viewport
  // before UpdateMatrices() builds matrices from them. The triangle statistics are static and
  // would carry counts from one test into the next, so they start from zero here.
  void SetUp() override {
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
    m_Camera.SetPosition(EVec3(0, 0, 0));
    m_Camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
    m_Camera.SetViewportWidth(640);
    m_Camera.SetViewportHeight(480);
    m_Camera.UpdateMatrices();
    m_pApp->SetRenderCamera(&m_Camera);
    m_pApp->GetCameraChannel(0).m_pCamera = &m_Camera;
    SetMeshFragSceneSettings(&m_Scene);
    EMeshFrag::sm_TriangleStats = EMeshFragTriangleStats();
    gfxtest::StartTraces();
  }
  // Runs after the locals of the test body are gone, so no fragment manager of a test exists any
  // more when the model fragments go back to their pool. The camera pointers are taken out of the
  // application before it is deleted, and gGameApp is cleared first so that it never points at a
  // deleted object.
  void TearDown() override {
    gfxtest::StopTraces();
    SetMeshFragSceneSettings(nullptr);
    MeshFragEntityFacts() = MeshFragDefaultEntityFacts();
    for (EModelFrag* f : m_ModelFrags) EModelFragManager::ModelFragDelete(f);
    m_pApp->GetCameraChannel(0).m_pCamera = nullptr;
    m_pApp->SetRenderCamera(nullptr);
    gGameApp = nullptr;
    delete m_pApp;
  }
  // Takes a model fragment from the pool and records it for TearDown() to give back. The defaults
  // matter to later tests: the box lies 99 to 101 units in front of the camera, and the two
  // polygons are why one drawn fragment adds 2 to a triangle count.
  EModelFrag* ModelFrag(uint32_t material, unsigned t0 = 0, unsigned t1 = 0) {
    EModelFrag* f = EModelFragManager::ModelFragNew();
    f->m_dwMaterialFlags = material;
    f->m_aTextures[0] = t0;
    f->m_aTextures[1] = t1;
    f->m_vColor = EVec4(1, 1, 1, 1);
    f->m_Box = EBox3(EVec3(-1, -1, -101), EVec3(1, 1, -99));
    f->m_nPolys = 2;
    m_ModelFrags.push_back(f);
    return f;
  }
  // A fragment of the manager bound to a model fragment, visible this frame.
  EMeshFrag* Frag(EMeshFragManager& manager, EModelFrag* m, bool bVisible = true) {
    // The fragment belongs to the manager passed in, while its model fragment belongs to the
    // fixture. With bVisible false it is not marked for the current frame, which the per-entity
    // draws depend on.
    EMeshFrag* f = manager.MeshFragNew();
    *f = *m;
    if (bVisible) manager.MeshFragMarkVisible(f);
    return f;
  }
  // A context holding the passes (place, pass, light entry) for a fragment.
  void Passes(std::initializer_list<std::pair<RENDERPASS, int>> passes, uint8_t fragmentFlags, uint8_t blendFlags) {
    // Writes straight into the global sg_Render, which SetupPass() and renderExecutePasses() read.
    // Everything a former case may have left there is overwritten or reset, so a test that wants
    // lights, pass flags or another base texture must set them after this call.
    ERenderContext& r = sg_Render;
    r.m_iRenderPassCount = 0;
    for (const auto& p : passes) {
      r.m_aeRenderPasses[r.m_iRenderPassCount] = p.first;
      r.m_aeRenderLights[r.m_iRenderPassCount] = (RENDERLIGHT)p.second;
      r.m_apCasters[r.m_iRenderPassCount] = nullptr;
      ++r.m_iRenderPassCount;
    }
    r.m_byFragmentFlags = fragmentFlags;
    r.m_byBlendFlags = blendFlags;
    r.m_byPassFlags = 0;
    // The first base texture must not be zero, because a base pass at place 1 or later is refused
    // without one. The value 7 is just a handle that is not zero.
    r.m_ahBaseTextures[0] = 7;
    r.m_ahBaseTextures[1] = r.m_ahBaseTextures[2] = 0;
    r.m_PerPixelLights.m_iLightCount = 0;
    r.m_RenderState.Reset();
  }

  PCGameApp* m_pApp = nullptr;
  ECamera m_Camera;
  ESceneSettings m_Scene;
  std::vector<EModelFrag*> m_ModelFrags;
};

// ---------------------------------------------------------------------------
// Preprocess.

TEST_F(FragDraw, DetailFactorFromDistanceAndPixels) {
  // Distance gives a ramp from 1 at 1000 units to 0 at 8000, and pixels a ramp from 0 at 10 to 1
  // at 400; the larger one counts. At 4500 units and 205 pixels both give half: 3500 / 7000 and
  // 195 / 390. At 20000 units the distance gives 0, but 400 pixels still give full detail.
  struct Case {
    float d, p, expected;
  } cases[] = {{1000, 0, 1}, {500, 0, 1}, {8000, 10, 0}, {9000, 0, 0}, {4500, 205, 0.5f}, {20000, 400, 1}};
  for (const Case& c : cases)
    EXPECT_NEAR(c.expected, meshfragrules::DetailFactor(c.d, c.p), 1e-5f) << c.d << " units, " << c.p << " px";
}

TEST_F(FragDraw, ViewDistanceAndPixelDiagonalOverTheSeeingCameras) {
  const EBox3 ahead(EVec3(-1, -1, -1001), EVec3(1, 1, -999));
  const EBox3 behind(EVec3(-1, -1, 999), EVec3(1, 1, 1001));
  // The distance runs to the near face of the box, at z -999, and not to its centre. A box no
  // camera sees gives the far value 1e9 and a diagonal of 0, which together mean the lowest
  // detail.
  EXPECT_NEAR(999.0f, m_pApp->NearestViewDistance(ahead), 0.01f);
  EXPECT_GT(m_pApp->LargestPixelDiagonal(ahead), 0.0f);
  EXPECT_EQ(1e9f, m_pApp->NearestViewDistance(behind));
  EXPECT_EQ(0.0f, m_pApp->LargestPixelDiagonal(behind));
  // The render camera is still set at this point, so the results below show that only the cameras
  // of the channels are asked.
  m_pApp->GetCameraChannel(0).m_pCamera = nullptr;
  EXPECT_EQ(1e9f, m_pApp->NearestViewDistance(ahead)) << "no camera sees it";
  EXPECT_EQ(0.0f, m_pApp->LargestPixelDiagonal(ahead));
  // A second channel counts only while it is enabled.
  ECamera near;
  near.SetPosition(EVec3(0, 0, -900));
  near.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
  near.UpdateMatrices();
  m_pApp->GetCameraChannel(3).m_pCamera = &near;
  EXPECT_EQ(1e9f, m_pApp->NearestViewDistance(ahead));
  // With the flag set, the camera at z -900 is 99 units from the near face at -999. Before that
  // the same camera changed nothing.
  m_pApp->GetCameraChannel(3).m_dwFlags = 1;
  EXPECT_NEAR(99.0f, m_pApp->NearestViewDistance(ahead), 0.01f);
  // The channel points at a camera local to this test, while the application lives on until
  // TearDown().
  m_pApp->GetCameraChannel(3).Clear();
}

TEST_F(FragDraw, PreprocessDetailFactorOfAFragmentWithoutOwner) {
  EMeshFragManager manager;
  EModelFrag* m = ModelFrag(0);
  EMeshFrag* f = Frag(manager, m);
  // The box is changed on the model fragment, and the mesh fragment works from it. Its near face
  // is 999 units away, inside the first 1000 units where detail is full.
  m->m_Box = EBox3(EVec3(-1, -1, -1001), EVec3(1, 1, -999));
  f->Preprocess(0);
  EXPECT_FLOAT_EQ(1.0f, f->m_fLODFactor);
  m_Scene.m_bShaderLOD = false;
  m->m_Box = EBox3(EVec3(-1, -1, -20001), EVec3(1, 1, -19999));
  // Needed after each change of the box, since the fragment keeps positions worked out from the
  // old one. The next Preprocess() then measures the new box.
  f->InvalidateCachedPositions();
  f->Preprocess(0);
  EXPECT_FLOAT_EQ(1.0f, f->m_fLODFactor) << "shader LOD off";
  m_Scene.m_bShaderLOD = true;
  // Only the setting has changed since the last call, not the box, so nothing has to be
  // invalidated. The near face is 19999 units away, past the end of the distance ramp, and two
  // units across are too few pixels to help.
  f->Preprocess(0);
  EXPECT_FLOAT_EQ(0.0f, f->m_fLODFactor) << "far and small";
  // Past 1000 units the distance gives part of the detail and the box's size
  // on the screen may give more.
  struct Case {
    float z, half, expected;
  } cases[] = {
      {-1000, 1, 1.0f},                // 999 away
      {-2001, 1, 6000.0f / 7000.0f},   // 2000 away, a few pixels
      {-4501, 1, 0.5f},                // 4500 away, a few pixels
      {-3001, 1000, 1.0f},             // 2001 away, over 400 pixels across
  };
  for (const Case& c : cases) {
    // The box reaches c.half units around c.z, so the distance is -c.z - c.half. For z -2001 and
    // half size 1 that is 2000, and the factor is (8000 - 2000) / 7000. For z -3001 and half size
    // 1000 it is 2001, where distance alone would give about 0.86, but the size on the screen
    // lifts it to 1.
    m->m_Box = EBox3(EVec3(-c.half, -c.half, c.z - c.half), EVec3(c.half, c.half, c.z + c.half));
    f->InvalidateCachedPositions();
    f->Preprocess(0);
    EXPECT_NEAR(c.expected, f->m_fLODFactor, 1e-5f) << "box at z " << c.z << ", half size " << c.half;
  }
}

TEST_F(FragDraw, OpaqueSortKeysAndDecals) {
  EMeshFragManager manager;
  struct Case {
    uint32_t material;
    unsigned texture;
    bool transparent;
    float key;
  } cases[] = {
      {0, 0x1234, false, 564.0f},
      {0, 0x0234, false, 564.0f},
      {kMATERIALFLAG_DECAL | kMATERIALFLAG_ALPHA, 0x10, false, 100016.0f},
      {kMATERIALFLAG_DECAL | kMATERIALFLAG_ADDITIVE_BLENDING, 0x10, false, 100016.0f},
      {kMATERIALFLAG_DECAL, 0x10, false, 16.0f},
  };
  for (const Case& c : cases) {
    EMeshFrag* f = Frag(manager, ModelFrag(c.material, c.texture));
    // An opaque key comes from the first texture: 0x1234 and 0x0234 both give 564, which is 0x234,
    // so the bit above the low twelve does not count. A decal with alpha or additive blending
    // stays on the opaque side but gets 100000 added, 0x10 becoming 100016. A decal without
    // blending keeps the plain key 16.
    f->Preprocess(0);
    EXPECT_EQ(c.transparent, (f->m_dwFlags & kMESHFRAGFLAG_TRANSPARENT) != 0) << std::hex << c.material;
    EXPECT_FLOAT_EQ(c.key, f->m_fSortKey) << std::hex << c.material << " " << c.texture;
  }
  // The sort bits of the fragment's own word move the keys.
  EMeshFrag* last = Frag(manager, ModelFrag(0, 0x20));
  // Must be set before Preprocess(), which works out the key. The end bit adds 100000 to the
  // texture key 0x20, which is 32.
  last->m_dwFlags |= kMESH_SORT_END;
  last->Preprocess(0);
  EXPECT_FLOAT_EQ(100032.0f, last->m_fSortKey);
  EMeshFrag* first = Frag(manager, ModelFrag(kMATERIALFLAG_ALPHA));
  // A transparent fragment is keyed by depth instead of texture, here 101, matching the far side
  // of the default box. The begin bit adds 100000 and the bias bit takes off 100.
  first->m_dwFlags |= kMESH_SORT_BEGIN | kMESH_SORT_BIAS;
  first->Preprocess(0);
  EXPECT_NEAR(101 + 100000.0f - 100.0f, first->m_fSortKey, 0.01f);
}

TEST_F(FragDraw, CameraAlphaFlagFollowsTheVisibleShare) {
  // The flag has a dead band so that it does not flicker. Without the radius, a share of 89 of 100
  // sets it, 93 leaves it as it was and 95 clears it. With the radius the band is narrower and
  // higher: 97 sets it, 98 keeps it and 99 clears it. A first count of 0 or 0xFFFFFFFF gives no
  // share, so the old state stays. A second count above the first, such as 300 of 100, clears it.
  struct Case {
    unsigned first, second;
    bool wasSet, radius, expected;
  } cases[] = {
      {100, 93, false, false, false},  {100, 93, true, false, true},   {100, 89, false, false, true},
      {100, 95, true, false, false},   {100, 94, true, false, true},   {100, 97, false, true, true},
      {100, 98, false, true, false},   {100, 98, true, true, true},    {100, 99, true, true, false},
      {0, 50, true, false, true},      {0, 50, false, false, false},   {0xFFFFFFFFu, 10, true, false, true},
      {100, 0xFFFFFFFFu, false, false, false}, {100, 300, true, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, meshfragrules::CameraAlpha(c.first, c.second, c.wasSet, c.radius))
        << c.first << "/" << c.second << " set " << c.wasSet << " radius " << c.radius;
}

TEST_F(FragDraw, ShaderBlendStreamsTakeTheHeaviestFour) {
  const float scales[5] = {1, 2, 3, 4, 5};
  const uint32_t buffers[5] = {10, 11, 12, 13, 14};
  meshfragrules::BlendStreams s;
  // Five weights for four slots: the zero at index 3 drops out and the rest are sorted from heavy
  // to light, giving indices 1, 2, 4, 0 and buffers 11, 12, 14, 10. Each scaled weight is the
  // plain one times the scale of its own index, so 0.2 at index 4 becomes 0.2 * 5 = 1.0.
  const float five[5] = {0.1f, 0.5f, 0.3f, 0.0f, 0.2f};
  meshfragrules::ChooseBlendStreams(five, scales, buffers, 5, 99, s);
  const uint32_t expected[4] = {11, 12, 14, 10};
  const float plain[4] = {0.5f, 0.3f, 0.2f, 0.1f};
  const float scaled[4] = {1.0f, 0.9f, 1.0f, 0.1f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(expected[k], s.ahStreams[k]) << k;
    EXPECT_FLOAT_EQ(plain[k], s.afPlain[k]) << k;
    EXPECT_FLOAT_EQ(scaled[k], s.afScaled[k]) << k;
  }
  // Up to four keep their order; a weight of 0.000005 and missing pairs
  // bind the dummy buffer, the first slot never does.
  const float three[3] = {0.0f, 0.000005f, 0.4f};
  // Nothing is sorted here, or 0.4 would come first. Slot 0 keeps buffer 10 although its weight is
  // 0, slot 1 is too light and gets the dummy 99, and slot 3 has no pair and gets 99 with weight
  // 0.
  meshfragrules::ChooseBlendStreams(three, scales, buffers, 3, 99, s);
  const uint32_t expected3[4] = {10, 99, 12, 99};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(expected3[k], s.ahStreams[k]) << k;
  EXPECT_FLOAT_EQ(0.0f, s.afPlain[3]);
}

TEST_F(FragDraw, SoftwareBindSingleVertRefusesAnIndexPastTheVertices) {
  EMeshFragManager manager;
  EModelFrag* m = ModelFrag(0);
  m->m_nVerts = 4;
  EMeshFrag* f = Frag(manager, m);
  VERTEX_NOTEX_NORM v;
  // Index 4 is the first one past four vertices. Both calls return false, so the traces tell the
  // reasons apart: index 3 passes the range check and fails only later, for lack of geometry.
  EXPECT_FALSE(f->SoftwareBindSingleVert(4, &v, nullptr));
  EXPECT_EQ(1, gfxtest::CountTraces("Invalid vertex index in SoftwareBindSingleVert"));
  EXPECT_FALSE(f->SoftwareBindSingleVert(3, &v, nullptr)) << "no renderer, no geometry";
  EXPECT_EQ(1, gfxtest::CountTraces("No geometry data found in SoftwareBindSingleVert"));
}

TEST_F(FragDraw, GeomShaderFollowsTheAnimation) {
  EMeshFragManager manager;
  EMeshEntity owner(nullptr, "owner");
  struct Case {
    int model;
    bool animating, basis, noBlend;
    int expected;
  } cases[] = {{0, true, false, false, 0}, {0, true, true, false, 1}, {2, false, false, false, 0},
               {2, true, false, false, 2}, {2, true, true, false, 3}, {4, true, false, false, 4},
               {4, true, false, true, 2}};
  for (const Case& c : cases) {
    EModelFrag* m = ModelFrag(0);
    // Bit 0x8 marks a skinned fragment, and the rows with model shader 4 also carry 0x1. An owner
    // that is not animating drops shader 2 to 0. While it animates, asking for the basis turns 0
    // into 1 and 2 into 3, and shader 4 falls back to 2 when blend shapes are switched off.
    m->m_dwFragFlags = c.model == 4 ? 0x1 | 0x8 : 0x8;
    m->m_eGeomShader = c.model;
    EMeshFrag* f = Frag(manager, m);
    // Set by hand because Preprocess(), which finds the owner through the mesh, is not run here.
    f->m_pOwnerEntity = &owner;
    owner.SetTransientFlag(ENTITYTRANSIENT_ANIMATING, c.animating);
    m_pApp->m_DebugHooks.ShowBlendShapes = !c.noBlend;
    EXPECT_EQ(c.expected, (int)f->GetGeomShader(c.basis)) << c.model << " " << c.animating << " " << c.basis;
  }
  // The last row of the table leaves the hook off, so it is put back on.
  m_pApp->m_DebugHooks.ShowBlendShapes = true;
}

ECamera* s_pShadowCamera = nullptr;
// Stands in for the shadow camera lookup. It ignores the entity and returns whatever the test has
// put in s_pShadowCamera, so a null pointer plays the caster that has no camera yet. TearDown()
// puts the default lookup back.
ECamera* TestShadowCamera(const EMeshEntity*) { return s_pShadowCamera; }

TEST_F(FragDraw, ShadowReceiversNeedACasterWhoseCameraSeesThem) {
  MeshFragEntityFacts().pfnShadowCamera = TestShadowCamera;
  EMeshFragManager manager;
  EMeshEntity caster(nullptr, "caster"), lit(nullptr, "lit");
  // This is the one difference between the two casters, and it decides the last two rows: a
  // material with 0x80000 takes shadows from a caster with this flag and refuses them from one
  // without.
  lit.SetEntityFlag(ENTITY_LIT_SHADOW, true);
  struct Case {
    uint32_t material, fragFlags;
    EMeshEntity* pCaster;
    bool bCamera, bShadows, receiver;
  } cases[] = {
      {0, 0, &caster, true, true, true},
      {0, 0, &caster, false, true, false},   // no shadow camera yet
      {0, 0, &caster, true, false, false},   // "Shadows" off
      {0, 0x8, &caster, true, true, false},  // skinned
      {kMATERIALFLAG_ADDITIVE_BLENDING, 0, &caster, true, true, false},
      {0x80000, 0, &caster, true, true, false},
      {0x80000, 0, &lit, true, true, true},
  };
  // The shadow camera looks at the caster, from where the render camera is.
  ECamera shadow;
  shadow.SetPosition(EVec3(0, 0, 0));
  shadow.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
  shadow.UpdateMatrices();
  for (const Case& c : cases) {
    m_pApp->m_lShadowCasters.RemoveAll();
    m_pApp->m_lShadowCasters.AddTail(c.pCaster);
    // The camera must target the caster of the current row, as the table switches between two of
    // them. The list of casters is emptied first so that exactly one is in play.
    shadow.SetPrimaryTarget(c.pCaster, false);
    s_pShadowCamera = c.bCamera ? &shadow : nullptr;
    m_pApp->m_DebugHooks.ShowShadows = c.bShadows;
    EModelFrag* m = ModelFrag(c.material, 1);
    m->m_dwFragFlags = c.fragFlags;
    EMeshFrag* f = Frag(manager, m);
    f->Preprocess(0);
    EXPECT_EQ(c.receiver, (f->m_dwFlags & kMESHFRAGFLAG_SHADOW_RECEIVER) != 0)
        << std::hex << c.material << " " << c.fragFlags << " camera " << c.bCamera;
  }
  // A fragment of the caster itself receives no shadow from it.
  EMesh mesh;
  caster.SetMesh(THE_EMPTY_MESH, false);
  caster.SetMesh(&mesh, true);
  shadow.SetPrimaryTarget(&caster, false);
  s_pShadowCamera = &shadow;
  m_pApp->m_lShadowCasters.RemoveAll();
  m_pApp->m_lShadowCasters.AddTail(&caster);
  EMeshFrag* own = Frag(manager, ModelFrag(0, 1));
  // Links the fragment to the caster's mesh, from which Preprocess() finds the owner. The owner is
  // checked before the flag, so that a missing flag is put down to the fragment belonging to the
  // caster and not to a failed lookup.
  own->m_pMesh = &mesh;
  mesh.SetScale(EVec3(1, 1, 1));
  own->Preprocess(0);
  EXPECT_EQ(&caster, own->m_pOwnerEntity);
  EXPECT_EQ(0u, own->m_dwFlags & kMESHFRAGFLAG_SHADOW_RECEIVER);
  // The camera, the caster list and s_pShadowCamera hold addresses of locals of this test, and the
  // list and the pointer outlive them, so all are emptied before the test returns.
  shadow.SetPrimaryTarget(nullptr, false);
  m_pApp->m_lShadowCasters.RemoveAll();
  m_pApp->m_DebugHooks.ShowShadows = true;
  s_pShadowCamera = nullptr;
  caster.SetMesh(nullptr, false);  // the mesh goes first
}

// ---------------------------------------------------------------------------
// Execution of the pass list.

TEST_F(FragDraw, DepthWriteAndFirstPlaceBlend) {
  EMeshFragManager manager;
  EMeshFrag* f = Frag(manager, ModelFrag(0, 1));
  struct Case {
    uint8_t fragment, blend;
    int blend0;
    bool zwrite0;
  } cases[] = {
      {0, kRENDERBLEND_OPAQUE, kBLENDMODE_DECAL, true},
      {kRENDERFRAG_BLENDED, kRENDERBLEND_TRANSPARENT, kBLENDMODE_ALPHA_BLEND, false},
      {0, kRENDERBLEND_ADDITIVE, kBLENDMODE_ADD, false},
      {kRENDERFRAG_BLENDED, kRENDERBLEND_ADDITIVE, kBLENDMODE_ADD_ALPHA, false},
      {0, kRENDERBLEND_ADDITIVE | kRENDERBLEND_ADDITIVE_INLINE | kRENDERBLEND_OPAQUE, kBLENDMODE_DECAL, true},
      {kRENDERFRAG_CAMERA_ALPHA_TESTED | kRENDERFRAG_BLENDED, 0, kBLENDMODE_ALPHA_BLEND, true},
  };
  for (const Case& c : cases) {
    // The first pass takes its blend from the fragment. The opaque bit wins over the additive
    // ones, and blended with additive gives add-by-alpha instead of plain add. Camera alpha is the
    // special row: it blends like a transparent fragment but still writes depth.
    Passes({{kRENDERPASS_COLOR1TEX, 0}, {kRENDERPASS_ATTENLIGHT, 0}}, c.fragment, c.blend);
    meshfragexec::PassWalk walk;
    meshfragexec::PassSetup s;
    ASSERT_TRUE(meshfragexec::SetupPass(*f, 0, walk, s));
    EXPECT_EQ(c.blend0, (int)sg_Render.m_RenderState.m_eBlendMode) << (int)c.fragment << " " << (int)c.blend;
    EXPECT_EQ(c.zwrite0, sg_Render.m_RenderState.m_bZWriteEnable) << (int)c.fragment << " " << (int)c.blend;
    // Goes on with the same walk, as the pass list does. The light pass at place 1 adds by alpha
    // whatever blend the first place chose.
    ASSERT_TRUE(meshfragexec::SetupPass(*f, 1, walk, s));
    EXPECT_FALSE(sg_Render.m_RenderState.m_bZWriteEnable) << "only place 0 writes depth";
    EXPECT_EQ(kBLENDMODE_ADD_ALPHA, sg_Render.m_RenderState.m_eBlendMode);
  }
}

TEST_F(FragDraw, BlendOfLaterPasses) {
  EMeshFragManager manager;
  EMeshFrag* f = Frag(manager, ModelFrag(0, 1));
  meshfragexec::PassWalk walk;
  meshfragexec::PassSetup s;
  // A base pass at place 1 or later without a first texture is not drawn.
  Passes({{kRENDERPASS_LIGHTMAP, 0}, {kRENDERPASS_COLOR1TEX, 0}}, 0, kRENDERBLEND_OPAQUE);
  EXPECT_TRUE(meshfragexec::SetupPass(*f, 1, walk, s));
  EXPECT_EQ(kBLENDMODE_MODULATE, sg_Render.m_RenderState.m_eBlendMode);
  // A base pass over a lightmap multiplies. With these two flags set the product is doubled.
  sg_Render.m_byPassFlags = kRENDERPASSFLAG_BASE_LIGHTING_SET | kRENDERPASSFLAG_LIGHTING_SEPARATE;
  EXPECT_TRUE(meshfragexec::SetupPass(*f, 1, walk, s));
  EXPECT_EQ(kBLENDMODE_MODULATE_2X, sg_Render.m_RenderState.m_eBlendMode);
  sg_Render.m_ahBaseTextures[0] = 0;
  EXPECT_FALSE(meshfragexec::SetupPass(*f, 1, walk, s));
  // An additive pass after a destination-alpha pass adds by destination alpha.
  Passes({{kRENDERPASS_COLOR1TEX, 0}, {kRENDERPASS_DESTALPHAGLOSS, 0}, {kRENDERPASS_ATTENLIGHT, 0}}, 0,
         kRENDERBLEND_OPAQUE);
  // Passes() has just cleared the two flags and brought texture 7 back, so the base pass is valid
  // again. The gloss pass writes alpha alone and runs without the alpha test.
  EXPECT_TRUE(meshfragexec::SetupPass(*f, 1, walk, s));
  EXPECT_EQ(kBLENDMODE_ALPHA_ONLY, sg_Render.m_RenderState.m_eBlendMode);
  EXPECT_FALSE(sg_Render.m_RenderState.m_bAlphaTestEnable);
  // The same light pass gets add-by-alpha when it directly follows a base pass; here the
  // destination alpha laid down at place 1 scales it instead.
  EXPECT_TRUE(meshfragexec::SetupPass(*f, 2, walk, s));
  EXPECT_EQ(kBLENDMODE_ADD_DEST_ALPHA, sg_Render.m_RenderState.m_eBlendMode);
  // Fog blends; the shadow pass takes the scene's mode.
  m_Scene.m_iShadowBlendMode = kBLENDMODE_MODULATE;
  Passes({{kRENDERPASS_COLOR1TEX, 0}, {kRENDERPASS_LAYERED_FOG, 0}, {kRENDERPASS_PROJECTEDSHADOW, 0}}, 0,
         kRENDERBLEND_OPAQUE);
  EXPECT_TRUE(meshfragexec::SetupPass(*f, 1, walk, s));
  EXPECT_EQ(kBLENDMODE_ALPHA_BLEND, sg_Render.m_RenderState.m_eBlendMode);
  EXPECT_TRUE(meshfragexec::SetupPass(*f, 2, walk, s));
  EXPECT_EQ(kBLENDMODE_MODULATE, sg_Render.m_RenderState.m_eBlendMode);
}

TEST_F(FragDraw, ProjectedLightModesSubtractOrBlendInTheirOwnColour) {
  EMeshFragManager manager;
  EMeshFrag* f = Frag(manager, ModelFrag(0, 1));
  f->m_vColor = EVec4(0.5f, 0.5f, 0.5f, 1);
  ELight light;
  light.m_pProjectedLight = new EProjectedLight();
  light.m_vColor = EVec3(1, 0.5f, 0.25f);
  light.m_fIntensity = 2;
  // For modes 1 to 3 the expected colour equals light colour times intensity 2 times the
  // fragment's 0.5, so red is 1 * 2 * 0.5 = 1. Mode 4 leaves the fragment's colour out and gives
  // twice the light colour, (2, 1, 0.5). Alpha is not compared.
  struct Case {
    int mode, blend;
    EVec4 colour;
  } cases[] = {{1, kBLENDMODE_ADD_ALPHA, EVec4(1, 0.5f, 0.25f, 1)},
               {2, kBLENDMODE_SUBTRACT, EVec4(1, 0.5f, 0.25f, 1)},
               {3, kBLENDMODE_SUBTRACT, EVec4(1, 0.5f, 0.25f, 1)},
               {4, kBLENDMODE_ALPHA_BLEND, EVec4(2, 1, 0.5f, 1)}};
  for (const Case& c : cases) {
    light.m_pProjectedLight->m_eProjectionMode = c.mode;
    Passes({{kRENDERPASS_COLOR1TEX, 0}, {kRENDERPASS_PROJECTEDTEXTURE, 0}}, 0, kRENDERBLEND_OPAQUE);
    sg_Render.m_PerPixelLights.m_iLightCount = 0;
    // Has to come after Passes(), which empties the light list. The pass entry 0 refers to this
    // first light.
    sg_Render.m_PerPixelLights.AddLight(&light, 1);
    meshfragexec::PassWalk walk;
    // Place 0 is not set up in this test, so the walk is told by hand that a base pass has gone
    // before.
    walk.bBaseSeen = true;
    meshfragexec::PassSetup s;
    ASSERT_TRUE(meshfragexec::SetupPass(*f, 1, walk, s));
    EXPECT_EQ(c.blend, (int)sg_Render.m_RenderState.m_eBlendMode) << "mode " << c.mode;
    const EVec4 got = meshfragexec::ProjectedLightColor(light, s.vColor);
    EXPECT_FLOAT_EQ(c.colour.x, got.x) << "mode " << c.mode;
    EXPECT_FLOAT_EQ(c.colour.y, got.y) << "mode " << c.mode;
    EXPECT_FLOAT_EQ(c.colour.z, got.z) << "mode " << c.mode;
  }
  // The list is global and still points at the light, which is a local of this test.
  sg_Render.m_PerPixelLights.m_iLightCount = 0;
}

TEST_F(FragDraw, PassColours) {
  EMeshFragManager manager;
  EModelFrag* m = ModelFrag(0, 1);
  m->m_fGlareIntensity = 3;
  m->m_pBlinnInfo = new EModelBlinnInfo();
  m->m_pBlinnInfo->m_vSpecularColor = EVec3(0.2f, 0.4f, 0.6f);
  EMeshFrag* f = Frag(manager, m);
  // Replaces the white taken from the model fragment. The four parts differ enough to show which
  // factors reach which part of the result.
  f->m_vColor = EVec4(0.5f, 0.25f, 1, 0.5f);
  meshfragexec::PassSetup s;
  meshfragexec::PassWalk walk;
  // Glare 3 draws as 1.5 with the bright variant, tinted by the scene.
  m_Scene.m_vGlareColor = EVec4(1, 1, 0.5f, 0.5f);
  Passes({{kRENDERPASS_COLOR1TEX, 0}}, kRENDERFRAG_GLARE, 0);
  // Red is 0.5 * 1.5 = 0.75 and blue is 1 * 1.5 * 0.5 = 0.75. Alpha is 0.5 * 0.5 = 0.25, so the
  // scene's tint reaches it but the glare strength does not.
  ASSERT_TRUE(meshfragexec::SetupPass(*f, 0, walk, s));
  EXPECT_TRUE(s.bBright);
  EXPECT_FLOAT_EQ(0.75f, s.vColor.x);
  EXPECT_FLOAT_EQ(0.375f, s.vColor.y);
  EXPECT_FLOAT_EQ(0.75f, s.vColor.z);
  EXPECT_FLOAT_EQ(0.25f, s.vColor.w);
  m->m_fGlareIntensity = 0.5f;
  // A glare of 0.5 is used as it is, without halving and without the bright variant: 0.5 * 0.5 =
  // 0.25.
  ASSERT_TRUE(meshfragexec::SetupPass(*f, 0, walk, s));
  EXPECT_FALSE(s.bBright);
  EXPECT_FLOAT_EQ(0.25f, s.vColor.x);
  // With "Enable Diffuse Light" off only fog, specular and reflection keep
  // their colour.
  m_pApp->m_DebugHooks.ShowDiffuseLight = false;
  const RENDERPASS kinds[] = {kRENDERPASS_COLOR1TEX,    kRENDERPASS_LIGHTMAP,          kRENDERPASS_ATTENLIGHT,
                              kRENDERPASS_LAYERED_FOG,  kRENDERPASS_SPECULARLIGHTVL,   kRENDERPASS_REFLECTCUBE,
                              kRENDERPASS_DIFFUSELIGHTPIXEL, kRENDERPASS_SPECULARLIGHTMAP};
  for (RENDERPASS p : kinds) {
    Passes({{kRENDERPASS_COLOR1TEX, 0}, {p, 0}}, 0, kRENDERBLEND_OPAQUE);
    ASSERT_TRUE(meshfragexec::SetupPass(*f, 1, walk, s));
    // A pass that loses its colour loses its alpha too, so all four parts must be zero. The
    // fragment's own alpha is 0.5 and would show otherwise.
    const bool black = s.vColor.x == 0 && s.vColor.y == 0 && s.vColor.z == 0 && s.vColor.w == 0;
    const bool keeps = RenderPassFog(p) || RenderPassSpecular(p) || RenderPassReflection(p);
    EXPECT_EQ(!keeps, black) << "pass " << p;
  }
  m_pApp->m_DebugHooks.ShowDiffuseLight = true;
  // The specular colour follows the detail ramp.
  f->m_fLODFactor = 0.85f;
  Passes({{kRENDERPASS_COLOR1TEX, 0}, {kRENDERPASS_SPECULARLIGHTVL, 0}}, 0, kRENDERBLEND_OPAQUE);
  ASSERT_TRUE(meshfragexec::SetupPass(*f, 1, walk, s));
  EXPECT_NEAR(0.1f, s.vColor.x, 1e-5f);
  EXPECT_NEAR(0.3f, s.vColor.z, 1e-5f);
  EXPECT_TRUE(!sg_Render.m_RenderState.m_bSpecularEnable) << "pass 15 sets no specular state";
}

TEST_F(FragDraw, AlphaTestOfBinaryAlpha) {
  EMeshFragManager manager;
  EMeshFrag* f = Frag(manager, ModelFrag(0, 1));
  meshfragexec::PassSetup s;
  meshfragexec::PassWalk walk;
  m_Scene.m_byBinaryAlphaThreshold = 150;
  Passes({{kRENDERPASS_COLOR1TEX, 0}, {kRENDERPASS_PROJECTEDSHADOW, 0}}, 0, kRENDERBLEND_BINARY_ALPHA);
  // With binary alpha a pixel is kept when its alpha is at least the scene's threshold, 150. The
  // shadow pass at place 1 falls back to the usual test, which drops only alpha 0.
  ASSERT_TRUE(meshfragexec::SetupPass(*f, 0, walk, s));
  EXPECT_TRUE(sg_Render.m_RenderState.m_bAlphaTestEnable);
  EXPECT_EQ(kCMP_GREATEREQUAL, sg_Render.m_RenderState.m_eAlphaFunc);
  EXPECT_EQ(150, sg_Render.m_RenderState.m_byAlphaRef);
  ASSERT_TRUE(meshfragexec::SetupPass(*f, 1, walk, s));
  EXPECT_EQ(kCMP_NOTEQUAL, sg_Render.m_RenderState.m_eAlphaFunc) << "shadow passes ignore binary alpha";
  EXPECT_EQ(0, sg_Render.m_RenderState.m_byAlphaRef);
  Passes({{kRENDERPASS_COLOR1TEX, 0}}, kRENDERFRAG_NO_ALPHA_TEST, 0);
  ASSERT_TRUE(meshfragexec::SetupPass(*f, 0, walk, s));
  EXPECT_FALSE(sg_Render.m_RenderState.m_bAlphaTestEnable);
}

TEST_F(FragDraw, TriangleCountsOfStripsAndLists) {
  // A strip of n indices has n - 2 triangles less the degenerate ones, so 10 indices give 8, or 6
  // with two degenerate. A list has n / 3 and ignores the degenerate count. A strip of one index
  // gives 0, where a bare unsigned n - 2 would wrap round to a huge number.
  EXPECT_EQ(8u, meshfragrules::TriangleCount(true, 10, 0));
  EXPECT_EQ(6u, meshfragrules::TriangleCount(true, 10, 2));
  EXPECT_EQ(10u, meshfragrules::TriangleCount(false, 30, 5));
  EXPECT_EQ(0u, meshfragrules::TriangleCount(true, 1, 0));
  // The fragment's own indices: a strip of 8 primitives with 2 degenerate
  // ones, skinned, in a base pass; a list of 10 in an additive pass.
  EMeshFragManager manager;
  EModelFrag* strip = ModelFrag(kMATERIALFLAG_TRISTRIP);
  strip->m_nPolys = 8;
  strip->m_nDegenPolys = 2;
  strip->m_dwFragFlags = 0x8;
  EModelFrag* list = ModelFrag(0);
  list->m_nPolys = 10;
  uint32_t vb[1] = {0};
  Frag(manager, strip)->renderLowLevel(vb, 1, kRENDERPASS_COLOR1TEX, 0, 0);
  Frag(manager, list)->renderLowLevel(vb, 1, kRENDERPASS_ATTENLIGHT, 0, 0);
  Frag(manager, list)->renderLowLevel(vb, 1, kRENDERPASS_LAYERED_FOG, 5, 0);
  // Each draw is counted twice, once by kind of pass and once by skinned or other, so both groups
  // add up to the same 26: 6 + 10 + 10 by pass, 6 + 20 by skinning.
  const EMeshFragTriangleStats& st = EMeshFrag::sm_TriangleStats;
  EXPECT_EQ(6u, st.m_dwBaseTexture);
  EXPECT_EQ(10u, st.m_dwAdditiveLight);
  EXPECT_EQ(10u, st.m_dwFog) << "an index buffer with count 0 draws 3 n";
  EXPECT_EQ(6u, st.m_dwSkinned);
  EXPECT_EQ(20u, st.m_dwOther);
}

TEST_F(FragDraw, AnUnknownPassIsReportedAndLeftOut) {
  EMeshFragManager manager;
  EModelFrag* m = ModelFrag(0, 1);
  m->m_nPolys = 4;
  EMeshFrag* f = Frag(manager, m);
  Passes({{kRENDERPASS_COLOR1TEX, 0}, {kRENDERPASS_VOLUME_FOG, 0}, {(RENDERPASS)27, 0}, {kRENDERPASS_LAYERED_FOG, 0}}, 0,
         kRENDERBLEND_OPAQUE);
  // Both the volume fog pass and the number 27 are reported, and the walk goes on to the fog pass
  // behind them. Each of the two known passes draws the four triangles once.
  f->renderExecutePasses();
  EXPECT_EQ(2, gfxtest::CountTraces("Unknown render pass"));
  EXPECT_EQ(4u, EMeshFrag::sm_TriangleStats.m_dwBaseTexture);
  EXPECT_EQ(4u, EMeshFrag::sm_TriangleStats.m_dwFog) << "only the known fog pass drew";
}

// ---------------------------------------------------------------------------
// Drawing order.

// Three streams of keys, recording what is drawn.
struct RecordedStreams {
  // Each stream must already be sorted from far to near, because only the key at its head is
  // visible to the interleave. A larger key is farther away.
  std::vector<float> frags, emitters, trails;
  size_t f = 0, e = 0, t = 0;
  std::string order;
  // The check must come before FragKey() or DrawFrag(), which index the vector without a test of
  // their own. The same holds for emitters and trails.
  bool HasFrag() const { return f < frags.size(); }
  float FragKey() const { return frags[f]; }
  // Drawing also moves the stream on to its next key. The letter and the whole-number key go into
  // the order string, with a space after each entry.
  void DrawFrag() { order += "F" + std::to_string((int)frags[f++]) + " "; }
  bool HasEmitter() const { return e < emitters.size(); }
  float EmitterKey() const { return emitters[e]; }
  void DrawEmitter() { order += "E" + std::to_string((int)emitters[e++]) + " "; }
  bool HasTrail() const { return t < trails.size(); }
  float TrailKey() const { return trails[t]; }
  void DrawTrail() { order += "T" + std::to_string((int)trails[t++]) + " "; }
};

TEST_F(FragDraw, TransparentInterleaveIsBackToFront) {
  struct Case {
    std::vector<float> frags, emitters, trails;
    const char* order;
  } cases[] = {
      {{100}, {20}, {50}, "F100 T50 E20 "},
      // The trail is compared with the farther of fragment and emitter.
      {{100}, {200}, {150}, "E200 T150 F100 "},
      {{100}, {200}, {250}, "T250 E200 F100 "},
      {{300, 100}, {200}, {}, "F300 E200 F100 "},
      {{}, {}, {30, 10}, "T30 T10 "},
      {{}, {40}, {60, 10}, "T60 E40 T10 "},
      {{}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    RecordedStreams s;
    s.frags = c.frags;
    s.emitters = c.emitters;
    s.trails = c.trails;
    // Takes the recorder by its member functions alone, with no base class, so these names are
    // what the interleave calls. At each step the farthest head is drawn: keys 300 and 100 against
    // an emitter at 200 give F300, E200, F100.
    meshfragrules::Interleave(s);
    EXPECT_EQ(c.order, s.order);
  }
}

TEST_F(FragDraw, EmittersPassedOverInTheInterleave) {
  struct Case {
    uint32_t flags;
    bool drawn;
    int a, b;
  } cases[] = {{0, true, -1, -1},
               {0x40000, false, -1, 5},
               {0x400000, false, 5, -1},
               {0x100000, false, -1, -1},
               {0x400000 | 0x40000, false, 5, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.drawn, meshfragrules::EmitterDrawnInline(c.flags)) << std::hex << c.flags;
    int a = -1, b = -1;
    // Stores position 5 in one of two slots, where -1 means empty. Bit 0x400000 goes to the first
    // slot and 0x40000 to the second; with both bits the first slot takes it alone. Bit 0x100000
    // keeps the emitter out of the inline drawing but is noted in neither.
    meshfragrules::NoteEmitter(5, c.flags, a, b);
    EXPECT_EQ(c.a, a) << std::hex << c.flags;
    EXPECT_EQ(c.b, b) << std::hex << c.flags;
  }
  int a = 2, b = 3;
  // The first slot is already taken, and the emitter is then not moved on to the second one
  // either.
  meshfragrules::NoteEmitter(5, 0x400000 | 0x40000, a, b);
  EXPECT_EQ(2, a);
  EXPECT_EQ(3, b) << "the first positions are kept";
}

TEST_F(FragDraw, DrawAllOpaqueStopsAtTheFirstTransparentFragment) {
  m_pApp->m_DebugHooks.ShowLights = false;
  EMeshFragManager manager;
  Frag(manager, ModelFrag(0, 1));
  Frag(manager, ModelFrag(kMATERIALFLAG_ALPHA, 1));
  manager.PreprocessAll(0);
  // The result is the number of opaque fragments drawn. The transparent one behind adds neither to
  // it nor to the triangles.
  EXPECT_EQ(1, manager.DrawAllOpaque(kRENDERDOMAIN_SCENE));
  EXPECT_EQ(2u, EMeshFrag::sm_TriangleStats.m_dwBaseTexture) << "the opaque fragment's two triangles";
  // A list whose first fragment is transparent draws nothing.
  EMeshFragManager transparentFirst;
  EMeshFrag* a = Frag(transparentFirst, ModelFrag(kMATERIALFLAG_ADDITIVE_BLENDING, 1));
  EMeshFrag* b = Frag(transparentFirst, ModelFrag(0, 1));
  // Preprocess() sets the transparent flag that ends the drawing. The additive fragment was taken
  // first and stands at the head, so the opaque one behind it is not reached.
  a->Preprocess(0);
  b->Preprocess(0);
  EMeshFrag::sm_TriangleStats = EMeshFragTriangleStats();
  EXPECT_EQ(0, transparentFirst.DrawAllOpaque(kRENDERDOMAIN_SCENE));
  EXPECT_EQ(0u, EMeshFrag::sm_TriangleStats.m_dwBaseTexture);
  EMeshFragManager none;
  for (int i = 0; i < 3; ++i) Frag(none, ModelFrag(0, 1));
  none.PreprocessAll(0);
  EXPECT_EQ(3, none.DrawAllOpaque(kRENDERDOMAIN_SCENE));
  m_pApp->m_DebugHooks.ShowLights = true;
}

TEST_F(FragDraw, ReflectorsDrawOnlyInTheReflectionPass) {
  m_pApp->m_DebugHooks.ShowLights = false;
  EMeshFragManager manager;
  EMeshFrag* f = Frag(manager, ModelFrag(0, 1));
  f->m_dwFlags |= kMESHFRAGFLAG_REFLECTOR;
  struct Case {
    int mode;
    unsigned triangles;
  } cases[] = {{kRENDERMODE_MAIN, 0}, {kRENDERMODE_MONITORS, 0}, {kRENDERMODE_REFLECTION, 2}};
  for (const Case& c : cases) {
    // Cleared for each mode, as the counter is static and would otherwise add up over the rows.
    EMeshFrag::sm_TriangleStats = EMeshFragTriangleStats();
    m_pApp->m_iRenderMode = c.mode;
    f->Render();
    EXPECT_EQ(c.triangles, EMeshFrag::sm_TriangleStats.m_dwBaseTexture) << "mode " << c.mode;
  }
  m_pApp->m_iRenderMode = 0;
  m_pApp->m_DebugHooks.ShowLights = true;
}

TEST_F(FragDraw, PerEntityDrawsTakeOnlyThisFramesFragments) {
  EMeshFragManager manager;
  EMesh mesh;
  EMesh* pMesh = &mesh;
  EMeshEntity entity(nullptr, "entity");
  entity.SetMesh(THE_EMPTY_MESH, false);
  entity.SetMesh(pMesh, true);
  EMeshFrag* seen = Frag(manager, ModelFrag(0, 1));
  EMeshFrag* unseen = Frag(manager, ModelFrag(0, 1), false);
  EMeshFrag* stale = Frag(manager, ModelFrag(0, 1), false);
  // One frame old, unlike the unseen fragment, which was never marked at all. Visibility holds
  // only for the frame number it was stamped with, so both are passed over.
  stale->m_iVisibleFrame = m_pApp->m_iFrameCount - 1;
  for (EMeshFrag* f : {seen, unseen, stale}) {
    // The link goes both ways: the fragment knows its mesh, and the mesh lists the fragment, which
    // is how a draw for one entity finds its fragments.
    f->m_pMesh = pMesh;
    pMesh->AddMeshFrag(f);
  }
  // Draws no triangles but does set the owner of the fragments it accepts. That makes the owner
  // pointer a record of which ones it took.
  manager.DrawMeshEntityCoyote(&entity);
  EXPECT_EQ(&entity, seen->m_pOwnerEntity);
  EXPECT_EQ(nullptr, unseen->m_pOwnerEntity);
  EXPECT_EQ(nullptr, stale->m_pOwnerEntity);
  EXPECT_EQ(0u, EMeshFrag::sm_TriangleStats.m_dwOther) << "coyote draws nothing";
  // The triangles land in the count for fragments without skinning, two for the visible one.
  manager.DrawMeshEntityBasic(&entity);
  EXPECT_EQ(2u, EMeshFrag::sm_TriangleStats.m_dwOther) << "one visible fragment of two triangles";
  // Skip-alpha passes over edge alpha but not an alpha bit cancelled by the
  // material's high bit.
  EModelFrag* edge = ModelFrag(kMATERIALFLAG_EDGE_ALPHA);
  EModelFrag* cancelled = ModelFrag(kMATERIALFLAG_ALPHA | 0x80000000u);
  EMeshFrag* fe = Frag(manager, edge);
  EMeshFrag* fc = Frag(manager, cancelled);
  for (EMeshFrag* f : {fe, fc}) {
    f->m_pMesh = pMesh;
    pMesh->AddMeshFrag(f);
  }
  EMeshFrag::sm_TriangleStats = EMeshFragTriangleStats();
  // The last argument turns skip-alpha on. Of the five fragments on the mesh, two are not visible
  // this frame and the edge-alpha one is skipped, which leaves two fragments of two triangles
  // each.
  manager.DrawMeshEntityConstantColor(&entity, EVec4(1, 0, 0, 1), kCONSTANTCOLORMODE_DEPTH_TEST, true);
  EXPECT_EQ(4u, EMeshFrag::sm_TriangleStats.m_dwOther) << "the plain and the cancelled fragment";
}

}  // namespace

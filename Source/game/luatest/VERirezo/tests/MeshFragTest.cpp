// Mesh fragments: the pool, the visible lists and their sort, binding,
// material tests and the texture play mode.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Game/Camera.h"
#include "Game/PCGameApp.h"
#include "ModelFragWriter.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWUtil/EStream.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/TexAnim.h"
#include "VERirezo/TextureManager.h"

namespace {

// An application with a render camera at the origin looking down -Z, and
// model fragments taken from their pool for the test.
class MeshFragFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The global is set as soon as the application exists, and the camera's position and axes are
    // set before UpdateMatrices, so that the application gets a camera whose matrices already
    // match them. Tracing starts last, so CountTraces sees what the test itself causes and not the
    // set-up.
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
    m_Camera.SetPosition(EVec3(0, 0, 0));
    m_Camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
    m_Camera.UpdateMatrices();
    m_pApp->SetRenderCamera(&m_Camera);
    gfxtest::StartTraces();
  }
  void TearDown() override {
    gfxtest::StopTraces();
    // The model fragments go back to their pool while the application still exists. The render
    // camera is then unset because m_Camera is a member of the fixture, not something the
    // application may keep past this point.
    for (EModelFrag* f : m_ModelFrags) EModelFragManager::ModelFragDelete(f);
    m_pApp->SetRenderCamera(nullptr);
    gGameApp = nullptr;
    delete m_pApp;
  }
  // The new fragment is recorded in m_ModelFrags and TearDown gives it back, so a test must not
  // delete it itself. The colour is opaque white because an alpha below 1 is enough on its own to
  // make a fragment count as blended.
  EModelFrag* ModelFrag(uint32_t material, unsigned t0 = 0, unsigned t1 = 0) {
    EModelFrag* f = EModelFragManager::ModelFragNew();
    f->m_dwMaterialFlags = material;
    f->m_aTextures[0] = t0;
    f->m_aTextures[1] = t1;
    f->m_vColor = EVec4(1, 1, 1, 1);
    m_ModelFrags.push_back(f);
    return f;
  }

  // Stays null when a derived SetUp skips before it reaches this fixture's SetUp; the derived
  // TearDown tests for that.
  PCGameApp* m_pApp = nullptr;
  ECamera m_Camera;
  // These pointers lead into the model fragment pool. A test that makes the pool move its storage
  // has to refresh them before TearDown deletes through them.
  std::vector<EModelFrag*> m_ModelFrags;
};

TEST_F(MeshFragFixture, ThePoolHolds3276Fragments) {
  EMeshFragManager manager;
  std::vector<EMeshFrag*> frags;
  for (int i = 0; i < EMeshFragManager::kMAX_MESH_FRAGS; ++i) {
    EMeshFrag* f = manager.MeshFragNew();
    // An assertion that ends the test, since a null pointer in the list would be dereferenced
    // further down.
    ASSERT_NE(nullptr, f) << i;
    frags.push_back(f);
  }
  EXPECT_EQ(3276, manager.GetActiveCount());
  // A fragment counts as queued when this stamp equals the frame count, so -1 keeps a new fragment
  // from looking queued in frame 0.
  EXPECT_EQ(-1, frags.back()->m_iVisibleFrame) << "constructed";
  // The request after the last free slot returns null and leaves one trace. It neither grows the
  // pool nor hands out a used slot.
  EXPECT_EQ(nullptr, manager.MeshFragNew());
  EXPECT_EQ(1, gfxtest::CountTraces("Exceeded maximum number of mesh fragments"));
  // Giving back a slot from the middle is enough to make the next request succeed, so free slots
  // are found again wherever they lie.
  manager.MeshFragDelete(frags[7]);
  EXPECT_NE(nullptr, manager.MeshFragNew());
}

TEST_F(MeshFragFixture, PreprocessSortsOpaqueByTextureThenTransparentFarthestFirst) {
  EMeshFragManager manager;
  std::vector<EMeshFrag*> frags;
  for (int i = 0; i < 40; ++i) {
    EMeshFrag* f = manager.MeshFragNew();
    // True for multiples of 3, which makes 14 transparent and 26 opaque fragments, interleaved so
    // that the sort has to separate them.
    const bool transparent = (i * 7) % 3 == 0;
    // The second texture starts at 4096, which the 0xFFF mask of the sort key removes. Fragment 1
    // has textures 37 and 4097, in sum 4134, and so the key 38.
    EModelFrag* m = ModelFrag(transparent ? (uint32_t)kMATERIALFLAG_ALPHA : 0u, (unsigned)((i * 37) % 50), 4096u + i);
    // Depths run from -100 to -900 in steps of 50, in front of a camera that looks down -Z, and in
    // scrambled order. Fragment 1 gets -100 - 13 * 50 = -750.
    const float z = -100.0f - (float)((i * 13) % 17) * 50.0f;
    m->m_Box = EBox3(EVec3(-1, -1, z - 1), EVec3(1, 1, z + 1));
    *f = *m;
    // Comes after the box and the binding are in place. No mesh is set on these fragments, and
    // they are then counted in the scene domain.
    manager.MeshFragMarkVisible(f);
    frags.push_back(f);
  }
  ASSERT_EQ(40, manager.GetVisibleCount(kRENDERDOMAIN_SCENE));
  manager.PreprocessAll(0.016f);
  bool seenTransparent = false;
  float previous = 0;
  for (int i = 0; i < 40; ++i) {
    EMeshFrag* f = manager.GetVisibleMeshFrag(kRENDERDOMAIN_SCENE, i);
    const bool transparent = (f->m_dwFlags & kMESHFRAGFLAG_TRANSPARENT) != 0;
    EXPECT_FALSE(seenTransparent && !transparent) << "an opaque fragment after a transparent one at " << i;
    // The first transparent fragment is not compared with the one before it, because that one's
    // key comes from textures and not from depth. From here on keys must fall or stay equal, while
    // among the opaque ones they must rise or stay equal.
    if (transparent && !seenTransparent) {
      seenTransparent = true;
    } else if (i > 0) {
      if (transparent) EXPECT_LE(f->m_fSortKey, previous) << i;
      else EXPECT_GE(f->m_fSortKey, previous) << i;
    }
    if (!transparent) {
      // Both texture handles are added and cut to 12 bits, so opaque fragments that share textures
      // get equal keys and end up next to each other. Different pairs can share a key too, which
      // is why the order check allows equal neighbours.
      const unsigned key = (f->m_pModelFrag->m_aTextures[0] + f->m_pModelFrag->m_aTextures[1]) & 0xFFF;
      EXPECT_EQ((float)key, f->m_fSortKey);
    }
    previous = f->m_fSortKey;
  }
  EXPECT_TRUE(seenTransparent);
  // Marking a fragment visible stamps it with the current frame count, and the sort leaves that
  // stamp alone.
  for (EMeshFrag* f : frags) EXPECT_EQ(m_pApp->m_iFrameCount, f->m_iVisibleFrame);
}

TEST_F(MeshFragFixture, ResetFrameSavesTheCountsOfEachDomain) {
  EMeshFragManager manager;
  EMesh meshes[kNUM_RENDERDOMAINS];
  // Each domain has a different count, and one has none, so a count stored under the wrong domain
  // shows up. The sum is 6, which the query for all domains must return.
  const int perDomain[kNUM_RENDERDOMAINS] = {3, 2, 0, 1};
  for (int d = 0; d < kNUM_RENDERDOMAINS; ++d) {
    meshes[d].SetRenderDomain(d);
    for (int i = 0; i < perDomain[d]; ++i) {
      EMeshFrag* f = manager.MeshFragNew();
      // The mesh has to be set before the fragment is marked, because the mesh's render domain
      // decides which list the fragment goes into.
      f->m_pMesh = &meshes[d];
      manager.MeshFragMarkVisible(f);
    }
  }
  for (int d = 0; d < kNUM_RENDERDOMAINS; ++d) EXPECT_EQ(perDomain[d], manager.GetVisibleCount((RENDERDOMAIN)d));
  // The reset moves the current counts to the last-frame counts and empties the lists. Both halves
  // are checked: the sky box still reports 2 for the last frame while the scene now has 0.
  manager.ResetFrame();
  EXPECT_EQ(6, manager.GetLastVisibleCount(kRENDERDOMAIN_ALL));
  EXPECT_EQ(2, manager.GetLastVisibleCount(kRENDERDOMAIN_SKYBOX));
  EXPECT_EQ(0, manager.GetVisibleCount(kRENDERDOMAIN_SCENE));
  // With nothing marked in between, the second reset replaces the saved counts with zeros instead
  // of adding to them.
  manager.ResetFrame();
  EXPECT_EQ(0, manager.GetLastVisibleCount(kRENDERDOMAIN_ALL));
}

TEST_F(MeshFragFixture, AlphaTestsReadTheMaterialAndTheColour) {
  // Each row gives material bits, colour alpha and the fragment's own flags. Alpha below 1 blends
  // even without a material bit; 0x20000000, 0x80000000 or the binary alpha bit cancels the alpha
  // bit; additive blending cancels edge alpha; and the debug flag for opaque drawing overrides
  // both the material and the colour.
  struct Case {
    uint32_t material;
    float alpha;
    uint32_t flags;
    bool blended;
  } cases[] = {
      {0, 1.0f, 0, false},
      {0, 0.999f, 0, true},
      {kMATERIALFLAG_ALPHA, 1.0f, 0, true},
      {kMATERIALFLAG_GLARE_ONLY, 1.0f, 0, true},
      {kMATERIALFLAG_ALPHA | 0x20000000u, 1.0f, 0, false},
      {kMATERIALFLAG_ALPHA | 0x80000000u, 1.0f, 0, false},
      {kMATERIALFLAG_ALPHA | kMATERIALFLAG_BINARY_ALPHA, 1.0f, 0, false},
      {kMATERIALFLAG_EDGE_ALPHA, 1.0f, 0, true},
      {kMATERIALFLAG_EDGE_ALPHA | kMATERIALFLAG_ADDITIVE_BLENDING, 1.0f, 0, false},
      {kMATERIALFLAG_ALPHA, 1.0f, kMESHFRAGFLAG_DEBUG_OPAQUE, false},
      {0, 0.999f, kMESHFRAGFLAG_DEBUG_OPAQUE, false},
  };
  for (const Case& c : cases) {
    EMeshFrag f;
    // Binding comes first because it copies the model fragment's colour and empties the flag word,
    // and would undo the two assignments below.
    f = *ModelFrag(c.material);
    f.m_vColor.w = c.alpha;
    f.m_dwFlags = c.flags;
    EXPECT_EQ(c.blended, f.IsAlphaBlended()) << std::hex << c.material << " " << c.alpha << " " << c.flags;
  }
}

TEST_F(MeshFragFixture, BindingStartsTheFlagWordEmpty) {
  // A skinned model fragment with blend shapes: its own word says so, the
  // fragment's word orders the sort and starts at 0.
  EModelFrag* m = ModelFrag(0, 3, 4);
  // These bits go into the model fragment's word and not into the mesh fragment's. IsSkinned and
  // IsBlendShaped must find them there, while m_dwFlags stays 0.
  m->m_dwFragFlags = 0x1 | 0x2 | 0x4 | 0x8;
  m->m_Box = EBox3(EVec3(-1, -1, -1), EVec3(1, 1, 1));
  EMeshFrag f;
  f = *m;
  EXPECT_EQ(0u, f.m_dwFlags);
  EXPECT_TRUE(f.IsSkinned());
  EXPECT_TRUE(f.IsBlendShaped());
  // Binding to an animated model fragment also sets up the animation info of the mesh fragment.
  ASSERT_NE(nullptr, f.m_pAnimInfo);
  EXPECT_EQ(m->m_Box.vMax, f.GetUntransformedBoundingBox().vMax);
  f.Preprocess(0.0f);
  // The key is (3 + 4) & 0xFFF = 7, the plain texture key with no bias added.
  EXPECT_EQ(7.0f, f.m_fSortKey) << "not drawn after the other opaque fragments";
  EXPECT_EQ(0u, f.m_dwFlags & (kMESH_SORT_BIAS | kMESH_SORT_BEGIN | kMESH_SORT_END));
}

TEST_F(MeshFragFixture, AnInstanceRecordsItsSource) {
  EModelFrag* m = ModelFrag(0, 5);
  m->m_vColor = EVec4(0.5f, 0.25f, 1, 1);
  EMeshFrag source;
  source = *m;
  // A fragment bound straight to a model fragment is an original. One assigned from another mesh
  // fragment shares the model fragment and remembers its source.
  EXPECT_TRUE(source.IsOriginal());
  EMeshFrag copy;
  copy = source;
  EXPECT_EQ(m, copy.m_pModelFrag);
  EXPECT_FALSE(copy.IsOriginal());
  EXPECT_EQ(&source, copy.GetOriginal());
  EXPECT_EQ(0.25f, copy.m_vColor.y) << "the colour of the model fragment";
  // The override texture is forgotten only by a fragment that is no instance.
  source.m_hBaseTexture = copy.m_hBaseTexture = 9;
  // The override 9 wins over texture 5 of the model fragment for as long as it is set.
  EXPECT_EQ(9u, copy.GetBaseTexture());
  // Called on both kinds in turn: the instance keeps its override 9, while the original drops it
  // and shows the model fragment's texture 5 again.
  copy.DestroyInstance();
  source.DestroyInstance();
  EXPECT_EQ(9u, copy.GetBaseTexture());
  EXPECT_EQ(5u, source.GetBaseTexture());
}

// The mesh cache hands an original mesh to one entity after another (the
// player's, at each level load). The owner a frame named on its fragments
// goes when an entity lets go of the mesh: until a frame names the next
// wearer, a fragment answers for no entity, not for the one before, which
// may be deleted by then.
TEST_F(MeshFragFixture, AFragmentForgetsTheEntityThatLetGoOfItsMesh) {
  EModelFrag* skinned = ModelFrag(0);
  EMeshFrag frag;
  frag = *skinned;
  skinned->m_dwFragFlags |= 0x8;  // animated by its owner's skeleton
  EMesh mesh;
  mesh.AddMeshFrag(&frag);
  EMeshEntity former(nullptr, "former"), next(nullptr, "next");
  // Only the former owner is animating, so a true answer from HasActiveAnims gives away which
  // entity the fragment asked.
  former.SetTransientFlag(ENTITYTRANSIENT_ANIMATING, true);

  // The first Instantiate hands out the mesh itself and not a copy. After DestroyInstance it does
  // so again, and this is how one mesh passes from entity to entity.
  ASSERT_EQ(&mesh, mesh.Instantiate());
  mesh.SetOwner(&former);
  frag.m_pOwnerEntity = mesh.GetParentEntity();  // as a frame's preprocess names it
  EXPECT_TRUE(frag.HasActiveAnims());

  mesh.DestroyInstance();  // the mesh cache's unload, when the entity lets go
  ASSERT_EQ(&mesh, mesh.Instantiate());
  mesh.SetOwner(&next);
  // SetOwner names the new entity on the mesh alone. The fragment's own pointer stays null until a
  // frame fills it in, which line by line is what the test did by hand for the former owner.
  EXPECT_EQ(nullptr, frag.m_pOwnerEntity);
  EXPECT_FALSE(frag.HasActiveAnims()) << "answered with the former wearer's animation";
  mesh.DestroyInstance();
}

TEST_F(MeshFragFixture, TexturePlayModeOfTheFragment) {
  EMeshFrag f;
  f = *ModelFrag(0, 5);
  EXPECT_EQ(kANIMTEXMODE_DEFAULT, f.GetTexturePlayMode());
  f.SetTexturePlayMode(kANIMTEXMODE_DEFAULT, 0, 0);
  EXPECT_EQ(nullptr, f.GetTexAnimInfo()) << "mode 8 without an own state does nothing";
  // The first mode other than the default gives the fragment a texture animation state of its own.
  f.SetTexturePlayMode(kANIMTEXMODE_LOOP, 100.0f, 0);
  ASSERT_NE(nullptr, f.GetTexAnimInfo());
  // Five frames, set by hand, make frame 4 the last one. The loop frame starts at 2, a value that
  // no case below expects, so a call that changes nothing is noticed.
  f.GetTexAnimInfo()->m_iNumFrames = 5;
  f.GetTexAnimInfo()->m_fLoopFrame = 2;
  struct Case {
    // The cases share one state, so their order matters. A start frame of -1 gives the last frame,
    // 5 - 1 = 4, and 3 is taken as it is. Frame 5 lies past the end and leaves 3, the value of the
    // case before; 0 is a valid frame and not a sign for none.
    int startFrame;
    float loopFrame;
  } cases[] = {{-1, 4}, {3, 3}, {5, 3}, {0, 0}};
  for (const Case& c : cases) {
    f.SetTexturePlayMode(kANIMTEXMODE_LOOPTAIL, 200.0f, c.startFrame);
    EXPECT_EQ(c.loopFrame, f.GetTexAnimInfo()->m_fLoopFrame) << c.startFrame;
    EXPECT_EQ(0.0f, f.GetTexAnimInfo()->m_fCurFrame);
  }
  EXPECT_EQ(kANIMTEXMODE_LOOPTAIL, f.GetTexturePlayMode());
  f.SetTexturePlayMode(kANIMTEXMODE_OSCILLATEBACKONCE, 0, 0);
  EXPECT_EQ(4.0f, f.GetTexAnimInfo()->m_fCurFrame) << "starts at the last frame";
  // The same call that did nothing at the start now removes the fragment's own state, so the
  // default mode means having none.
  f.SetTexturePlayMode(kANIMTEXMODE_DEFAULT, 0, 0);
  EXPECT_EQ(nullptr, f.GetTexAnimInfo());
}

TEST_F(MeshFragFixture, ShaderDetailFactor) {
  struct Case {
    // The factor is (lod - none) / (full - none), held between 0 and 1: (0.5 - 0.2) / (0.8 - 0.2)
    // = 0.5. In the last row both limits are 0.2, where the division would be by zero, and
    // reaching the full limit gives 1.
    float lod, full, none, expected;
  } cases[] = {{0.5f, 0.8f, 0.2f, 0.5f}, {0.1f, 0.8f, 0.2f, 0.0f}, {0.9f, 0.8f, 0.2f, 1.0f},
               {0.8f, 0.8f, 0.2f, 1.0f}, {0.2f, 0.2f, 0.2f, 1.0f}};
  for (const Case& c : cases) {
    EMeshFrag f;
    f.m_fLODFactor = c.lod;
    EXPECT_NEAR(c.expected, f.GetShaderLODFactor(c.full, c.none), 1e-6) << c.lod;
  }
}

TEST_F(MeshFragFixture, AFailedReadGivesTheModelFragmentBack) {
  // The pool of model fragments is static and outlives a test, so its count is compared with the
  // count from before and not with 0.
  const int before = EModelFragManager::GetActiveCount();
  const uint8_t junk[6] = {1, 2, 3, 4, 5, 6};
  EMemReader reader(junk, sizeof(junk));
  EArray<unsigned> ids;
  EMeshFrag f;
  // Six bytes are too few for a record. The failed read must leave the fragment unbound and the
  // pool's count unchanged, or each damaged file would use up a slot.
  EXPECT_FALSE(f.Read(reader, 318, ids, 2));
  EXPECT_EQ(nullptr, f.m_pModelFrag);
  EXPECT_EQ(before, EModelFragManager::GetActiveCount());
}

TEST_F(MeshFragFixture, CompactArraysMovesTheModelFragmentsAndFollowsThem) {
  EMeshFragManager manager;
  std::vector<EMeshFrag*> frags;
  for (unsigned i = 0; i < 3; ++i) {
    EMeshFrag* f = manager.MeshFragNew();
    *f = *ModelFrag(0, 40 + i);
    frags.push_back(f);
  }
  // Compaction works on this shared pool. The textures 40, 41 and 42 identify the three fragments,
  // so the checks can tell whether each mesh fragment still finds its own data after a move.
  EDataArray<EModelFrag>& pool = EModelFragManager::GetModelFragArray();
  const bool production = m_pApp->GetPrefs().m_bProductionLoading;
  m_pApp->GetPrefs().m_bProductionLoading = false;
  // Without the production loading preference the call changes nothing, and the pool keeps its
  // full capacity.
  manager.CompactArrays(true);
  EXPECT_EQ((int)EModelFragManager::kMAX_MODEL_FRAGS, pool.GetAllocCount()) << "only with production loading";

  m_pApp->GetPrefs().m_bProductionLoading = true;
  manager.CompactArrays(true);
  // Shrinking cuts the array just behind the highest used slot, so slots keep their index and the
  // ids stay valid.
  EXPECT_EQ(pool.GetHighestUsed() + 1, pool.GetAllocCount());
  for (size_t i = 0; i < frags.size(); ++i) {
    // The storage may have moved, which leaves the old pointers in the fixture's list dangling.
    // They are taken again from the mesh fragments, which the manager has updated; both lists are
    // in the same order.
    m_ModelFrags[i] = frags[i]->m_pModelFrag;
    EXPECT_EQ(&pool[EDataArray<EModelFrag>::GetIndexFromDataId(m_ModelFrags[i]->m_id)], m_ModelFrags[i]);
    EXPECT_EQ(40u + i, frags[i]->GetBaseTexture());
  }
  // Growing back to full capacity has to happen before the test ends, because later tests use the
  // same pool. It can move the storage again, so the pointers are refreshed once more.
  manager.CompactArrays(false);
  EXPECT_EQ((int)EModelFragManager::kMAX_MODEL_FRAGS, pool.GetAllocCount());
  for (size_t i = 0; i < frags.size(); ++i) {
    m_ModelFrags[i] = frags[i]->m_pModelFrag;
    EXPECT_EQ(40u + i, frags[i]->GetBaseTexture());
  }
  m_pApp->GetPrefs().m_bProductionLoading = production;
}

TEST_F(MeshFragFixture, ClearInlineEntityFlagsReachesTheOwnersOfVisibleFragments) {
  EMeshFragManager manager;
  EMesh sky;
  sky.SetRenderDomain(kRENDERDOMAIN_SKYBOX);
  EMeshEntity seen(nullptr, "seen"), skySeen(nullptr, "sky"), hidden(nullptr, "hidden");
  // The rows cover a fragment without a mesh, one in the sky-box domain, one that is never marked
  // visible, and a visible one without an owner, which the call has to pass over.
  struct Case {
    EMeshEntity* owner;
    EMesh* mesh;
    bool visible;
  } cases[] = {{&seen, nullptr, true}, {&skySeen, &sky, true}, {&hidden, nullptr, false}, {nullptr, nullptr, true}};
  for (const Case& c : cases) {
    EMeshFrag* f = manager.MeshFragNew();
    f->m_pOwnerEntity = c.owner;
    f->m_pMesh = c.mesh;
    // Two flags are set so that the checks can tell clearing the inline effects bit from clearing
    // the whole word.
    if (c.owner) c.owner->SetTransientFlag(ENTITYTRANSIENT_INLINE_EFFECTS | ENTITYTRANSIENT_SIMULATED, true);
    if (c.visible) manager.MeshFragMarkVisible(f);
  }
  manager.ClearInlineEntityFlags();
  for (const Case& c : cases) {
    if (!c.owner) continue;
    EXPECT_EQ(c.visible ? 0u : (uint32_t)ENTITYTRANSIENT_INLINE_EFFECTS,
              c.owner->GetTransientFlag(ENTITYTRANSIENT_INLINE_EFFECTS))
        << c.owner->GetName();
    EXPECT_NE(0u, c.owner->GetTransientFlag(ENTITYTRANSIENT_SIMULATED)) << "other flags stay";
  }
}

// A renderer, game textures and the application's fragment pool, for meshes
// that read their fragments.
class MeshFragPoolFixture : public MeshFragFixture {
protected:
  void SetUp() override {
    // Skipping comes before anything is created. TearDown still runs after a skip and finds m_pApp
    // null.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    MeshFragFixture::SetUp();
    m_pRenderer = gfxtest::StartWindowedRenderer(64, 64);
    ASSERT_NE(nullptr, m_pRenderer);
    m_pTextures = new EGameTextureManager();
    m_pApp->m_pGameTextureManager = m_pTextures;
    m_pPool = new EMeshFragManager();
    // Meshes take their fragments from the pool that the application points to, so it must be in
    // place before a test reads or copies a mesh.
    m_pApp->m_pMeshFragManager = m_pPool;
    for (unsigned i = 0; i < 4; ++i) m_Ids.AddData(0);
  }
  void TearDown() override {
    // Null after a skipped SetUp, when there is nothing to take down and the base TearDown would
    // use the missing application.
    if (!m_pApp) return;
    m_pApp->m_pMeshFragManager = nullptr;
    delete m_pPool;
    // The model fragments give their buffers back while the renderer lives.
    for (EModelFrag* f : m_ModelFrags) EModelFragManager::ModelFragDelete(f);
    // Emptied so that the base TearDown, which walks the same list, does not delete these
    // fragments a second time.
    m_ModelFrags.clear();
    m_pApp->m_pGameTextureManager = nullptr;
    delete m_pTextures;
    if (m_pRenderer) {
      m_pRenderer->Shutdown();
      delete m_pRenderer;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Runs last because it deletes the application, which the steps above still use.
    MeshFragFixture::TearDown();
  }
  unsigned Texture(TEXTUREFORMAT eFormat, const char* szName) {
    return m_pTextures->AddProceduralTexture(m_pRenderer->CreateBitmapTexture(eFormat, 8, 8, 1, 0), true, szName);
  }
  // Fragment records of one triangle each.
  static std::vector<uint8_t> Records(int n) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < n; ++i) {
      // The records are written one behind the other with nothing between them, so ReadAll depends
      // on each read ending exactly where the next record starts.
      ModelFragDesc d;
      d.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
      d.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
      d.polys = 1;
      d.indices = {0, 1, 2};
      WriteModelFrag(bytes, d);
    }
    return bytes;
  }
  // Reads every record of the bytes into the mesh; false at the first refusal.
  bool ReadAll(EMesh& mesh, const std::vector<uint8_t>& bytes) {
    EMemReader r(bytes.data(), (unsigned)bytes.size());
    while (r.GetPos() < r.GetSize()) {
      // Stops at the first failure because the reader may then stand in the middle of a record.
      // Fragments read before it stay in the mesh.
      if (!mesh.ReadMeshFrag(r, 318, m_Ids, 2)) return false;
    }
    return true;
  }

  ERenderer* m_pRenderer = nullptr;
  EGameTextureManager* m_pTextures = nullptr;
  EMeshFragManager* m_pPool = nullptr;
  EArray<unsigned> m_Ids;
};

TEST_F(MeshFragPoolFixture, MeshesAndTheirCopiesTakeFragmentsFromThePoolAndGiveThemBack) {
  const int modelFragsBefore = EModelFragManager::GetActiveCount();
  EMesh* mesh = new EMesh();
  ASSERT_TRUE(ReadAll(*mesh, Records(3)));
  ASSERT_EQ(3, mesh->GetNumMeshFrags());
  EXPECT_EQ(3, m_pPool->GetActiveCount());
  EXPECT_EQ(modelFragsBefore + 3, EModelFragManager::GetActiveCount());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(mesh, mesh->GetMeshFrag(i)->m_pMesh);
    // The id of a fragment must lead back to the same slot of the pool.
    EXPECT_EQ(mesh->GetMeshFrag(i), m_pPool->GetMeshFragArray()->ElementGet(mesh->GetMeshFrag(i)->m_id));
  }

  EXPECT_EQ(mesh, mesh->Instantiate());
  // The first call returned the mesh itself, so this second one makes a real copy. It takes three
  // more mesh fragments, 6 in all, but no further model fragments.
  EMesh* copy = static_cast<EMesh*>(mesh->Instantiate());
  ASSERT_EQ(3, copy->GetNumMeshFrags());
  EXPECT_EQ(6, m_pPool->GetActiveCount());
  EXPECT_EQ(modelFragsBefore + 3, EModelFragManager::GetActiveCount()) << "a copy shares the model fragments";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy, copy->GetMeshFrag(i)->m_pMesh);
    EXPECT_EQ(mesh->GetMeshFrag(i)->m_pModelFrag, copy->GetMeshFrag(i)->m_pModelFrag);
    EXPECT_EQ(copy->GetMeshFrag(i), m_pPool->GetMeshFragArray()->ElementGet(copy->GetMeshFrag(i)->m_id));
  }
  copy->DestroyInstance();
  delete copy;
  EXPECT_EQ(3, m_pPool->GetActiveCount());
  EXPECT_EQ(modelFragsBefore + 3, EModelFragManager::GetActiveCount());
  mesh->DestroyInstance();
  delete mesh;
  EXPECT_EQ(0, m_pPool->GetActiveCount());
  EXPECT_EQ(modelFragsBefore, EModelFragManager::GetActiveCount()) << "the last user gives them back";

  // A copy that outlives its source keeps the shared model fragments.
  mesh = new EMesh();
  ASSERT_TRUE(ReadAll(*mesh, Records(2)));
  mesh->Instantiate();
  copy = static_cast<EMesh*>(mesh->Instantiate());
  EModelFrag* shared = copy->GetMeshFrag(1)->m_pModelFrag;
  // The id is saved because a freed slot could be used again. Comparing it later shows that the
  // model fragment was kept, not merely that its memory is still readable.
  const uint32_t idShared = shared->m_id;
  copy->DestroyInstance();
  mesh->DestroyInstance();
  delete mesh;
  // Deleting the source leaves both model fragments in the pool, since the copy still uses them;
  // they go back when the copy is deleted.
  EXPECT_EQ(modelFragsBefore + 2, EModelFragManager::GetActiveCount());
  EXPECT_EQ(idShared, shared->m_id) << "still in the pool";
  EXPECT_EQ(shared, EModelFragManager::GetModelFragArray().ElementGet(idShared));
  delete copy;
  EXPECT_EQ(modelFragsBefore, EModelFragManager::GetActiveCount());
}

TEST_F(MeshFragPoolFixture, AReadThePoolOrTheRecordRefusesKeepsNothing) {
  const int modelFragsBefore = EModelFragManager::GetActiveCount();
  // A damaged record: the fragment goes back with its model fragment.
  {
    EMesh mesh;
    ASSERT_TRUE(ReadAll(mesh, Records(1)));
    std::vector<uint8_t> bytes = Records(1);
    // Half a record makes the read fail partway, after the mesh already holds one good fragment.
    // That one must stay, and what the failed read took must go back.
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(ReadAll(mesh, bytes));
    EXPECT_EQ(1, mesh.GetNumMeshFrags());
    EXPECT_EQ(1, m_pPool->GetActiveCount());
    EXPECT_EQ(modelFragsBefore + 1, EModelFragManager::GetActiveCount());
  }
  EXPECT_EQ(0, m_pPool->GetActiveCount());
  EXPECT_EQ(modelFragsBefore, EModelFragManager::GetActiveCount());

  // A full pool: the read fails before it takes a model fragment, and a copy
  // of a mesh goes without fragments.
  EMesh* mesh = new EMesh();
  ASSERT_TRUE(ReadAll(*mesh, Records(2)));
  // Marks the mesh as handed out, so that the Instantiate further down has to make a copy and
  // meets the full pool.
  mesh->Instantiate();
  const int modelFragsRead = EModelFragManager::GetActiveCount();
  std::vector<EMeshFrag*> filler;
  while (m_pPool->GetActiveCount() < EMeshFragManager::kMAX_MESH_FRAGS) filler.push_back(m_pPool->MeshFragNew());
  const int traces = gfxtest::CountTraces("Exceeded maximum number of mesh fragments");
  {
    EMesh other;
    EXPECT_FALSE(ReadAll(other, Records(1)));
    EXPECT_EQ(0, other.GetNumMeshFrags());
    EXPECT_EQ(modelFragsRead, EModelFragManager::GetActiveCount());
    EMesh* copy = static_cast<EMesh*>(mesh->Instantiate());
    EXPECT_EQ(0, copy->GetNumMeshFrags());
    copy->DestroyInstance();
    delete copy;
  }
  // Only two new traces, although one record and two source fragments were left without a slot:
  // not every missing fragment is reported on its own.
  EXPECT_EQ(traces + 2, gfxtest::CountTraces("Exceeded maximum number of mesh fragments"));
  EXPECT_EQ((int)EMeshFragManager::kMAX_MESH_FRAGS, m_pPool->GetActiveCount());
  for (EMeshFrag* f : filler) m_pPool->MeshFragDelete(f);
  mesh->DestroyInstance();
  delete mesh;
  EXPECT_EQ(0, m_pPool->GetActiveCount());
  EXPECT_EQ(modelFragsBefore, EModelFragManager::GetActiveCount());
}

TEST_F(MeshFragPoolFixture, SetBaseTextureShowsATextureAndSetsTheSharedAlphaBits) {
  const unsigned plain = Texture(kTEXTUREFORMAT_565, "plain");
  const unsigned alpha = Texture(kTEXTUREFORMAT_8888, "alpha");
  const unsigned binary = Texture(kTEXTUREFORMAT_1555, "binary");
  // Starts with the binary alpha bit but not the alpha bit, a pair that no row expects, so the
  // first change has to rewrite both bits.
  EModelFrag* m = ModelFrag(kMATERIALFLAG_BINARY_ALPHA, plain);
  EMeshFrag f, instance;
  f = *m;
  instance = f;
  const uint32_t kBoth = kMATERIALFLAG_ALPHA | kMATERIALFLAG_BINARY_ALPHA;
  // The rows build on one another, each starting from the texture and bits that the row before
  // left. The 8888 texture sets the alpha bit alone, 1555 sets both bits and 565 sets none, unless
  // the bits are to be kept. An unknown handle is traced and changes nothing.
  struct Case {
    unsigned texture, onlyIfShowing;
    bool keepAlpha;
    unsigned shown;
    uint32_t alphaBits;
    bool traced;
  } cases[] = {
      {alpha, 0, false, alpha, kMATERIALFLAG_ALPHA, false},
      {binary, plain, false, alpha, kMATERIALFLAG_ALPHA, false},  // not showing plain: nothing
      {binary, alpha, false, binary, kBoth, false},
      {plain, 0, true, plain, kBoth, false},  // alpha bits kept
      {0x7777u, 0, false, plain, kBoth, true},
      {0, 0, false, plain, 0, false},  // the model fragment's own texture again
  };
  for (const Case& c : cases) {
    const int traces = gfxtest::CountTraces("Invalid texture 0x7777 passed to SetBaseTexture()");
    f.SetBaseTexture(c.texture, c.onlyIfShowing, c.keepAlpha);
    EXPECT_EQ(c.shown, f.GetBaseTexture()) << c.texture;
    EXPECT_EQ(c.alphaBits, m->m_dwMaterialFlags & kBoth) << c.texture;
    // Only the alpha bit alone blends; together with the binary bit it does not. The instance
    // shares the model fragment, so its answer changes although SetBaseTexture was called on f.
    EXPECT_EQ(c.alphaBits == kMATERIALFLAG_ALPHA, instance.IsAlphaBlended()) << "the bits belong to every instance";
    EXPECT_EQ(c.traced ? traces + 1 : traces, gfxtest::CountTraces("Invalid texture 0x7777 passed to SetBaseTexture()"));
  }
  EXPECT_EQ(0u, f.m_hBaseTexture);

  // On a mesh: only the fragments showing the texture to replace.
  EMesh mesh;
  EMeshFrag* a = m_pPool->MeshFragNew();
  EMeshFrag* b = m_pPool->MeshFragNew();
  *a = *m;
  *b = *ModelFrag(0, alpha);
  mesh.AddMeshFrag(a);
  mesh.AddMeshFrag(b);
  // Fragment a shows plain and is passed over; b shows alpha and is changed. A filter of 0, as in
  // the next call, reaches both, and texture 0 takes their overrides away.
  mesh.SetBaseTexture(binary, alpha, true);
  EXPECT_EQ(plain, a->GetBaseTexture());
  EXPECT_EQ(binary, b->GetBaseTexture());
  mesh.SetBaseTexture(0, 0, true);
  EXPECT_EQ(plain, a->GetBaseTexture());
  EXPECT_EQ(alpha, b->GetBaseTexture());
}

}  // namespace

// Mesh distributions on real geometry: the vertex picked by one draw over
// the mesh's own fragments and then its children's, the mesh scale, the
// offset along the normal and the headings by velocity type.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL/SDL.h>

#include <fstream>
#include <string>
#include <vector>

#include "AppFolderTest.h"
#include "Game/PCGameApp.h"
#include "PlbWriter.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWMath/Random.h"
#include "TWUtil/EFileManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ParticleDistributions.h"
#include "VERirezo/ParticleEmitterEntity.h"

namespace {

// Predicts by hand what EMeshDistribution gives a particle and compares it with the real result.
// The fixture writes two small triangles to a scene file and loads it onto m_pEntity. The first
// two tests copy g_RenderRand before each particle and replay the draws on the copy, so the
// vertex, offset and heading draws must match the distribution in order and number. The last test
// goes through an emitter and checks only ranges.
ModelFragDesc MeshDistTriangle(float x, float y, float z, float nx, float ny, float nz) {
  ModelFragDesc f;
  f.positions = {x, y, z, x + 1, y, z, x, y + 1, z};
  f.normals = {nx, ny, nz, nx, ny, nz, nx, ny, nz};
  f.polys = 1;
  f.indices = {0, 1, 2};
  return f;
}

// A statue mesh scaled (2, 3, 4) with one triangle facing +z, and a child
// with one triangle at (5, 5, 5) facing +x; loaded onto a mesh entity.
class MeshDistributions : public AppFolderTest {
protected:
  void SetUp() override {
    // Fragments keep their geometry in renderer buffers.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    // gtest runs TearDown even after a skip or a failed assertion here, so TearDown has to cope
    // with a fixture that was only partly built.
    m_pRenderer = gfxtest::StartWindowedRenderer(64, 64);
    ASSERT_NE(nullptr, m_pRenderer);
    m_SavedRand = g_RenderRand;
    StartAppFolder("meshdist");
    PlbMeshDesc statue;
    statue.name = "Statue";
    statue.frags.push_back(MeshDistTriangle(0, 0, 0, 0, 0, 1));
    PlbMeshDesc arm;
    arm.name = "Arm";
    arm.frags.push_back(MeshDistTriangle(5, 5, 5, 1, 0, 0));
    statue.children.push_back(arm);
    const std::vector<uint8_t> bytes = MakeSingleMeshScene(statue);
    // The temporary stream closes at the end of this statement, so its data is flushed before
    // LoadMesh reads the file.
    std::ofstream(m_Dir + "/statue.plb", std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    m_pRoot = new EDomain(nullptr, nullptr);
    m_pEntity = EMeshEntity::Create(m_pRoot, "statue");
    ASSERT_NE(nullptr, m_pEntity);
    ASSERT_TRUE(m_pEntity->LoadMesh("statue.plb", kDATATYPE_LEVEL_MISC));
    // Three different factors make a swapped axis show up: the arm's corner (5, 5, 5) has to come
    // out at (10, 15, 20).
    m_pEntity->GetMesh()->SetScale(EVec3(2, 3, 4));
  }
  void TearDown() override {
    // The path of a skipped or failed start: returning here also keeps an m_SavedRand that was
    // never filled from overwriting g_RenderRand.
    if (!m_pApp) {
      StopRenderer();
      return;
    }
    if (m_pEntity) m_pApp->DelayedDelete(m_pEntity);
    m_pApp->CleanupDestroyedEntities(false);
    delete m_pRoot;
    m_pApp->m_bQuit = true;
    EMeshManager::Destroy();
    StopAppFolder();
    g_RenderRand = m_SavedRand;
    // The renderer goes last because the mesh fragments freed above keep their geometry in its
    // buffers.
    StopRenderer();
  }
  void StopRenderer() {
    if (!m_pRenderer) return;
    m_pRenderer->Shutdown();
    delete m_pRenderer;
    m_pRenderer = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  ERenderer* m_pRenderer = nullptr;
  ERand m_SavedRand;
  EDomain* m_pRoot = nullptr;
  EMeshEntity* m_pEntity = nullptr;
};

TEST_F(MeshDistributions, OneDrawPicksAVertexOverOwnThenChildFragments) {
  EMesh* mesh = m_pEntity->GetMesh();
  ASSERT_NE(nullptr, mesh);
  ASSERT_EQ(1, mesh->GetNumMeshFrags());
  ASSERT_EQ(1, mesh->GetNumChildren());
  EMeshDistribution d;
  d.SetMeshEntity(m_pEntity);
  const EVec3 own[3] = {EVec3(0, 0, 0), EVec3(2, 0, 0), EVec3(0, 3, 0)};
  // File corners times the top mesh's scale: the child's second corner (6, 5, 5) becomes (12, 15,
  // 20).
  const EVec3 child[3] = {EVec3(10, 15, 20), EVec3(12, 15, 20), EVec3(10, 18, 20)};
  bool seenOwn = false, seenChild = false;
  for (int i = 0; i < 40; ++i) {
    ERand replay = g_RenderRand;
    // Six vertices share the one draw, the mesh's own three first: a draw of 0.7 gives 4.2, cut to
    // 4, which is child[1].
    const int r = (int)(replay.frand() * 6.0f);
    PARTICLEANIM p;
    PARTICLEMETAANIM m;
    EVec3 orient(0, 0, 0);
    d.GetNextParticle(&p, &m, &orient);
    EXPECT_EQ(replay.GetCount(), g_RenderRand.GetCount()) << "one draw without an offset";
    const EVec3 expected = r < 3 ? own[r] : child[r - 3];
    EXPECT_EQ(expected, p.pos) << "vertex " << r << ", scaled by the top mesh";
    EXPECT_EQ(r < 3 ? EVec3(0, 0, 1) : EVec3(1, 0, 0), m.vel) << "normal heading, unscaled";
    EXPECT_EQ(EVec3(1, 0, 0), orient);
    (r < 3 ? seenOwn : seenChild) = true;
  }
  EXPECT_TRUE(seenOwn && seenChild);
  EXPECT_FLOAT_EQ(m_pEntity->GetTransformedBoundingBox().GetMaxExtent(), d.GetMaxExtent());
}

TEST_F(MeshDistributions, OffsetsAlongTheNormalAndHeadingsByVelocityType) {
  EMeshDistribution d;
  d.SetMeshEntity(m_pEntity);
  d.SetMinMaxOffset(1.0f, 3.0f);
  struct Case {
    ParticleDistributionVelocity type;
    int headingDraws;
  } cases[] = {{kPDV_NORMAL, 0}, {kPDV_TANGENT, 3}, {kPDV_AXIAL, 0}, {kPDV_DEFAULT, 0}, {kPDV_NONE, 0}};
  for (const Case& c : cases) {
    d.SetVelocityType(c.type);
    for (int i = 0; i < 10; ++i) {
      ERand replay = g_RenderRand;
      const int r = (int)(replay.frand() * 6.0f);
      const float offset = replay.frand(1.0f, 3.0f);
      // Only the number of these draws matters; the tangent checks below hold for whichever
      // direction was drawn.
      for (int k = 0; k < c.headingDraws; ++k) replay.frand();
      PARTICLEANIM p;
      PARTICLEMETAANIM m;
      d.GetNextParticle(&p, &m, nullptr);
      EXPECT_EQ(replay.GetCount(), g_RenderRand.GetCount()) << "type " << c.type;
      const EVec3 n = r < 3 ? EVec3(0, 0, 1) : EVec3(1, 0, 0);
      const EVec3 base = r < 3 ? EVec3(0, 0, 0) : EVec3(10, 15, 20);
      // base is the first corner of each triangle, so only vertices 0 and 3 are measured from it.
      // Vertex 4 sits at (12, 15, 20) and would read 2 too much along +x.
      if (r == 0 || r == 3) {
        EXPECT_NEAR(offset, (p.pos - base).Dot(n), 1e-4f) << "pushed out along the normal";
      }
      if (c.type == kPDV_NORMAL) {
        EXPECT_EQ(n, m.vel);
      } else if (c.type == kPDV_TANGENT) {
        EXPECT_NEAR(0.0f, m.vel.Dot(n), 1e-4f) << "across the normal";
        EXPECT_NEAR(1.0f, m.vel.Length(), 1e-4f);
      } else {
        EXPECT_EQ(EVec3(0, 0, 0), m.vel) << "type " << c.type << " gives no heading";
      }
    }
  }
}

TEST_F(MeshDistributions, AnEmitterStartsItsParticlesOnTheMesh) {
  EParticleEmitterEntity* e = EParticleEmitterEntity::Create(m_pRoot, "dust");
  e->InitPosition(EVec3(100, 0, 0));
  e->SetMaxParticles(8);
  EMeshDistribution* d = new EMeshDistribution();
  d->SetMeshEntity(m_pEntity);
  e->SetDistribution(d);
  e->SetFlag(kPARTICLEEMITTER_NOSPREAD);
  e->SetParticleSpeed(5, 5);
  e->SetActive(true);
  e->SetInitialParticles(8);
  e->Update(0.01f);
  ASSERT_EQ(8, e->GetNumActiveParticles());
  for (int i = 0; i < 8; ++i) {
    const PARTICLE* p = e->GetParticle(i);
    const float l = p->pos.x - 100.0f;
    // Relative to the emitter, x is 0 to 2 at z 0 on the own triangle and 10 to 12 at z 20 on the
    // child. The exact z also requires that new particles have not moved yet, since 5 times 0.01
    // would already lift an own one by 0.05.
    EXPECT_TRUE((l >= 0 && l <= 2 && p->pos.z == 0) || (l >= 10 && l <= 12 && p->pos.z == 20)) << i;
    const float speed = e->GetParticleMeta(i)->vel.Length();
    EXPECT_NEAR(5.0f, speed, 1e-4f) << "the unit heading times the speed";
  }
  m_pApp->DelayedDelete(e);
}

}  // namespace

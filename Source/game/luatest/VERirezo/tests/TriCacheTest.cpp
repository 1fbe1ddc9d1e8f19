// The triangle cache: decaying statistics, tuning, the cache passes giving
// the level pass's answers, and the notifications that empty it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "Game/GameApp.h"
#include "Game/PCGameApp.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/TriCache.h"

namespace {

// Feeds a byte vector to the tree reader under a file name. Load keeps the vector alive in its own
// scope for the whole read.
class TriCacheReader : public EMemReader {
public:
  TriCacheReader(const std::vector<uint8_t>& b, unsigned version) : EMemReader(b.data(), (unsigned)b.size()) {
    // The version is set before anything is read, so the tree's Read can see the same 317 that the
    // writer was given.
    SetVersion(version);
  }
  const char* GetName() override { return "level.col"; }
};

// Used both for the floor's vertices and for placing the walker above them, so the two must stay
// one function. Between vertices the floor is flat triangles and differs slightly from this curve.
float TriCacheHeight(float x, float z) { return 12.0f * std::sin(x / 23.0f) * std::cos(z / 31.0f); }

class TriCacheLevel : public ::testing::Test {
protected:
  TriCacheLevel() : m_stack(1u << 22) {}
  void SetUp() override {
    // The thread's own stack is kept so that TearDown can bind it again.
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_stack);
    // The statistics are global and run on from test to test. Zeroing them here lets the tests
    // check totals as well as differences.
    memset(&g_CollideStats, 0, sizeof(g_CollideStats));
    // A bumpy floor of 30 x 30 cells of 20 units and a wall along x = 150.
    std::vector<EVec3> v;
    std::vector<collisionwriter::Poly> p;
    const int n = 30;
    // Both loops include n, which gives 31 x 31 = 961 vertices. z runs fastest, so vertex (i, j)
    // has index i * 31 + j.
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        const float x = -300.0f + 20.0f * i, z = -300.0f + 20.0f * j;
        v.push_back(EVec3(x, TriCacheHeight(x, z), z));
      }
    auto Add = [&p](uint32_t a, uint32_t b, uint32_t c) {
      collisionwriter::Poly q;
      q.v[0] = a;
      q.v[1] = b;
      q.v[2] = c;
      q.flags = kSurfacePhysical;
      p.push_back(q);
    };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // For i = j = 0 this gives a = 0, b = 1, c = 31, d = 32: b is one step along z and c one
        // step along x. The two triangles of a cell share the diagonal from b to c.
        const uint32_t a = i * (n + 1) + j, b = a + 1, c = a + (n + 1), d = c + 1;
        // Facing +y: clockwise seen from above.
        Add(a, c, b);
        Add(b, c, d);
      }
    const uint32_t w = (uint32_t)v.size();
    for (EVec3 q : {EVec3(150, -50, -300), EVec3(150, -50, 300), EVec3(150, 100, -300), EVec3(150, 100, 300)})
      v.push_back(q);
    Add(w, w + 1, w + 2);
    Add(w + 1, w + 3, w + 2);
    // The same two halves again with the opposite winding, so the wall is solid from both sides.
    // With the 1800 floor triangles this makes 1804.
    Add(w, w + 2, w + 1);
    Add(w + 1, w + 2, w + 3);
    Load(v, p);
  }
  // Makes the level's collision mesh of the given triangles.
  void Load(const std::vector<EVec3>& v, const std::vector<collisionwriter::Poly>& p) {
    const bool bFirst = m_tree.GetPolyCount() == 0;
    // On a repeated load the level is taken out of the manager before its tree is read again, so
    // the manager never holds a mesh whose triangles are being replaced.
    if (!bFirst) m_cm.SetRootDomainCollision(nullptr);
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(v, p, 317);
    TriCacheReader s(bytes, 317);
    ASSERT_TRUE(m_tree.Read(s));
    if (bFirst) {
      EModel* model = new EModel();
      // The model points at the fixture's own tree. A later Load refills that tree in place and
      // needs no second model.
      model->m_pCollisionTree = &m_tree;
      m_mesh.SetModel(model);
    }
    m_mesh.SetScale(EVec3(1, 1, 1));
    m_cm.SetRootDomainCollision(&m_mesh);
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so the mesh and the tree go before m_cm. Clearing
    // the root first keeps the manager from holding a mesh that is gone.
    m_cm.SetRootDomainCollision(nullptr);
    BindThreadLocalStack(m_pOldStack);
  }
  // The query answered with the cache (when given) and the level.
  ECollide Query(const EVec3& a, const EVec3& b, float r, bool bPosition, ETriCache* pCache) {
    ECollide q(nullptr);
    q.fRadius = r;
    q.eSrcType = CPT_OneSphere;
    // A position check uses only the first point; b is ignored.
    if (bPosition) {
      q.InitPoint(a);
    } else {
      q.InitSegment(a, b);
    }
    q.pTriCache = pCache;
    // Whether something was hit is left in m_bHit and is overwritten by the next query, so a
    // caller comparing two queries must save it in between.
    m_bHit = m_cm.CheckCollision(q);
    return q;
  }

  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  ECollisionManager m_cm{false};
  ECollisionTree m_tree;
  EMesh m_mesh;
  bool m_bHit = false;
};

}  // namespace

TEST(TriCacheHistory, DecayFactorsAndLevels) {
  EHistoryManager m;
  // The step is one second and the factors are 0, 10^-1 and 10^-0.4, about 0.398. Level 0 keeps
  // nothing of the past, so its mean is the latest sample.
  const double* a = m.GetDecayConstants(1.0);
  EXPECT_EQ(0.0, a[0]);
  EXPECT_NEAR(0.1, a[1], 1e-12);
  EXPECT_NEAR(std::pow(10.0, -0.4), a[2], 1e-12);
  EXPECT_EQ(1.0, m.m_dLastDt);
  const double* z = m.GetDecayConstants(0.0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0.0, z[i]);
  EXPECT_EQ(1.0, m.m_dLastDt) << "a zero step leaves the stored factors";

  EHistoryVec3 h;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(EVec3(0, 0, 0), h.GetMean(i));
  h.Set(EVec3(10, 0, 0), 1.0f);
  EXPECT_EQ(EVec3(10, 0, 0), h.GetMean(0));
  // The old mean of zero keeps weight 0.1 and the sample gets 0.9, so 0.9 * 10 = 9.
  EXPECT_NEAR(9.0f, h.GetMean(1).x, 1e-4f);
  EXPECT_NEAR(0.0f, h.GetVariance(0).m[0], 1e-3f) << "one sample has no spread";
  // The mean square is 0.9 * 100 = 90, less the squared mean 9 * 9 = 81, which leaves 9.
  EXPECT_NEAR(90.0f - 81.0f, h.GetVariance(1).m[0], 1e-3f);
  EHistoryVec1 f;
  f.Set(4.0f, 1.0f);
  EXPECT_NEAR(3.6f, f.GetMean(1), 1e-5f);
  // The mean square is 0.9 * 16 = 14.4 and the mean 3.6, which leaves 14.4 - 12.96 = 1.44.
  EXPECT_NEAR(14.4f - 3.6f * 3.6f, f.GetVariance(1), 1e-4f);
  EHistoryVec2 g;
  g.Set(EVec2(0, 2), 1.0f);
  // Element 3 is the y-y entry of the 2 x 2 matrix: the mean square 0.9 * 4 = 3.6 less 1.8 squared
  // gives 0.36.
  EXPECT_NEAR(3.6f - 1.8f * 1.8f, g.GetVariance(1).m[3], 1e-4f);
}

TEST_F(TriCacheLevel, TuningFillsAroundTheStatistics) {
  ETriCache cache(300.0f, kSurfacePhysical, "player", &m_cm);
  EXPECT_EQ(&cache, ETriCache::sm_pHead);
  // A radius of zero marks a cache that has not been filled.
  EXPECT_EQ(0.0f, cache.GetSphere().radius);
  cache.AutoTune();
  EXPECT_EQ(EVec3(0, 0, 0), cache.GetSphere().centre);
  // Without samples the mean and the spread are both zero, so the cache is filled around the
  // origin with the smallest radius seen in this test.
  EXPECT_EQ(160.0f, cache.GetSphere().radius);
  EXPECT_GT(cache.GetNumTris(), 0);
  for (int i = 0; i < cache.GetNumTris(); ++i) EXPECT_EQ(&m_mesh, cache.GetTriData(i).pMesh);
  // Stable statistics inside the cache: no refill.
  const int nTris = cache.GetNumTris();
  cache.AutoTune();
  EXPECT_EQ(nTris, cache.GetNumTris());

  // One sample a weighted by one half at level 1: spread r = 0.75 a.
  struct Case {
    // The three expected radii fit the larger of 160 and 110 + r / 2: 40 would give 130 and is
    // raised to 160, 200 gives 210 and 400 gives 310.
    float r, fill;
  } cases[] = {{40.0f, 160.0f}, {200.0f, 210.0f}, {400.0f, 310.0f}};
  for (const Case& c : cases) {
    ETriCache t(300.0f, kSurfacePhysical, "player", &m_cm);
    const float a = c.r / 0.75f;
    // A step of log10(2) seconds makes the level 1 factor 10^-log10(2) = 0.5. The mean is then a /
    // 2 and the variance a²/2 - a²/4 = a²/4, so r = 0.75 a is one and a half standard deviations.
    t.GetHistory().Set(EVec3(a, 0, 0), (float)std::log10(2.0));
    t.AutoTune();
    EXPECT_NEAR(c.fill, t.GetSphere().radius, 0.05f) << c.r;
    EXPECT_NEAR(a * 0.5f, t.GetSphere().centre.x, 0.01f) << c.r;
  }
  EXPECT_EQ(&cache, ETriCache::sm_pHead) << "the destroyed caches left the list";
}

TEST_F(TriCacheLevel, SameAnswersWithAndWithoutTheCache) {
  ETriCache cache(300.0f, kSurfacePhysical, "player", &m_cm);
  int nAnswered = 0;
  // The player walks along a curve; at each place sweeps, rays and position checks.
  for (int step = 0; step < 40; ++step) {
    // s runs from 0 to 5.85, which keeps x between -80 and 120 and z between -170 and 110: on the
    // floor and short of the wall at x = 150.
    const float s = step * 0.15f;
    const EVec3 p(100.0f * std::sin(s) + 20.0f, 0.0f, 140.0f * std::cos(s * 0.7f) - 30.0f);
    // The start is about 6 units above the floor, so a sphere of radius 5 begins roughly clear of
    // it. The position check is 4 units lower, and its sphere reaches into the floor.
    const EVec3 at(p.x, TriCacheHeight(p.x, p.z) + 6.0f, p.z);
    cache.AutoTune();
    struct Probe {
      EVec3 a, b;
      float r;
      bool position;
    } probes[] = {
        {at, at + EVec3(30, -20, 5), 5.0f, false},
        {at, at + EVec3(-5, -40, 12), 0.0f, false},
        {at + EVec3(0, 30, 0), at + EVec3(60, -30, 0), 8.0f, false},
        {at, at + EVec3(200, 0, 0), 2.0f, false},  // toward the wall
        {at + EVec3(0, -4, 0), at, 5.0f, true},
        {at, at + EVec3(3, 0.5f, -2), 5.0f, false},
    };
    for (const Probe& q : probes) {
      const ECollide plain = Query(q.a, q.b, q.r, q.position, nullptr);
      const bool bPlain = m_bHit;
      // Taken after the plain query, which does its own level pass. If the counter has not moved
      // after the cached query, the cache answered alone.
      const uint32_t nWorld = g_CollideStats.nWorldTests;
      const ECollide cached = Query(q.a, q.b, q.r, q.position, &cache);
      if (g_CollideStats.nWorldTests == nWorld) ++nAnswered;
      // This must stop the test, since the results below can only be compared when both queries
      // agree on a hit.
      ASSERT_EQ(bPlain, m_bHit) << step << " " << q.r;
      if (!bPlain) continue;
      EXPECT_NEAR(plain.fLength, cached.fLength, 1e-3f) << step;
      EXPECT_NEAR(plain.vEnd.x, cached.vEnd.x, 1e-3f) << step;
      EXPECT_NEAR(plain.vEnd.y, cached.vEnd.y, 1e-3f) << step;
      EXPECT_NEAR(plain.vEnd.z, cached.vEnd.z, 1e-3f) << step;
      // Ties, a sweep touching at its start or a resting sphere touching
      // several triangles, go to the same triangle: the first in tree order.
      EXPECT_EQ(plain.iDstPrimitive, cached.iDstPrimitive) << step << " r " << q.r << " length " << plain.fLength;
      EXPECT_NEAR(plain.vNormal.Dot(cached.vNormal), 1.0f, 1e-3f) << step << " tri " << plain.iDstPrimitive;
      EXPECT_EQ(plain.eCollisionType, cached.eCollisionType) << step;
      EXPECT_EQ(plain.pMesh, cached.pMesh);
      if (q.position) {
        EXPECT_NEAR(plain.fDepth, cached.fDepth, 1e-3f) << step;
      }
    }
  }
  EXPECT_GT(nAnswered, 40) << "motions inside the cache skip the level pass";
  EXPECT_GT(g_CollideStats.nCacheInside, 0u);
  // Fewer tested than offered means that some triangles were dropped without being tested.
  EXPECT_GT(g_CollideStats.nCacheTrisOffered, g_CollideStats.nCacheTrisTested);
}

TEST_F(TriCacheLevel, TiesGoToTheFirstTriangleWithAndWithoutTheCache) {
  // Two floor triangles sharing the diagonal through the origin; the second
  // one flat or raised at its far corner.
  struct Case {
    const char* what;
    // Height of the second triangle's far corner. In the first case a sphere of radius 40 starts
    // 30 units above the shared diagonal, so it touches both triangles at once. In the second both
    // triangles are flat and a sphere of radius 10 reaches the diagonal when its centre is at
    // height 10.
    float fRaise;
    EVec3 a, b;
    float r;
  } cases[] = {
      {"touching both at the start", 60.0f, EVec3(0, 30, 0), EVec3(0, 10, 0), 40.0f},
      {"landing on the shared edge", 0.0f, EVec3(0, 50, 0), EVec3(0, -50, 0), 10.0f},
  };
  for (const Case& c : cases) {
    const std::vector<EVec3> v = {EVec3(-100, 0, -100), EVec3(-100, 0, 100), EVec3(100, 0, -100),
                                  EVec3(100, c.fRaise, 100)};
    std::vector<collisionwriter::Poly> p(2);
    p[0].v[0] = 0, p[0].v[1] = 2, p[0].v[2] = 1;
    p[1].v[0] = 1, p[1].v[1] = 2, p[1].v[2] = 3;
    p[0].flags = p[1].flags = kSurfacePhysical;
    Load(v, p);
    // Each triangle alone is hit at the same time: a tie.
    float aTime[2];
    // Proves the precondition by asking the tree for one triangle at a time. The times must be
    // exactly equal, or the case would test the nearer hit and not the tie rule.
    for (int i = 0; i < 2; ++i) {
      EPolyCapsuleCheckInfo info;
      info.InitFor(c.a, c.b, c.r, kCOLLIDEFLAG_Physical);
      ASSERT_TRUE(m_tree.CheckForCollision(info, i)) << c.what;
      aTime[i] = info.m_fTime;
    }
    ASSERT_EQ(aTime[0], aTime[1]) << c.what;

    ETriCache cache(300.0f, kSurfacePhysical, "player", &m_cm);
    // The farthest corner, raised to 60, is about 154 units from the origin, so a radius of 250
    // takes in both triangles.
    cache.Fill(ESphere(EVec3(0, 0, 0), 250.0f));
    ASSERT_EQ(2, cache.GetNumTris()) << c.what;
    // The expected triangle is read from the cache's first entry and not assumed to be number 0 of
    // the list given to the writer.
    const int iFirst = (int)cache.GetTriData(0).dwIndex;
    const ECollide plain = Query(c.a, c.b, c.r, false, nullptr);
    ASSERT_TRUE(m_bHit) << c.what;
    const ECollide cached = Query(c.a, c.b, c.r, false, &cache);
    ASSERT_TRUE(m_bHit) << c.what;
    EXPECT_EQ(iFirst, plain.iDstPrimitive) << c.what;
    EXPECT_EQ(iFirst, cached.iDstPrimitive) << c.what;
    EXPECT_NEAR(plain.vNormal.Dot(cached.vNormal), 1.0f, 1e-5f) << c.what;
    EXPECT_NEAR(plain.fLength, cached.fLength, 1e-4f) << c.what;
  }
}

TEST_F(TriCacheLevel, WhenTheCacheStandsAside) {
  ETriCache cache(300.0f, kSurfacePhysical, "player", &m_cm);
  cache.Fill(ESphere(EVec3(0, 0, 0), 100.0f));
  bool bAnswered = true;

  // A motion inside the cache that hits nothing answers for the level.
  ECollide q(nullptr);
  q.fRadius = 2.0f;
  q.InitSegment(EVec3(0, 30, 0), EVec3(10, 30, 0));
  // The return value alone does not tell who answered: 1 comes with bAnswered true here and false
  // for the start that pokes out below.
  EXPECT_EQ(1, m_cm.Collide_OneSphere_Cache(q, &cache, bAnswered));
  EXPECT_TRUE(bAnswered);

  // A start poking out of the cache: reported outside and left to the level.
  const uint32_t nLeaving = g_CollideStats.nCacheLeaving;
  ECollide out(nullptr);
  out.fRadius = 5.0f;
  // The start is about 99 units from the origin and the radius adds 5, which passes the cache's
  // 100.
  out.InitSegment(EVec3(97, 20, 0), EVec3(90, -20, 0));
  EXPECT_EQ(1, m_cm.Collide_OneSphere_Cache(out, &cache, bAnswered));
  EXPECT_FALSE(bAnswered);
  EXPECT_EQ(nLeaving + 1, g_CollideStats.nCacheLeaving);
  const uint32_t nWorld = g_CollideStats.nWorldTests;
  Query(EVec3(97, 20, 0), EVec3(90, -20, 0), 5.0f, false, &cache);
  EXPECT_TRUE(m_bHit);
  EXPECT_EQ(nWorld + 1, g_CollideStats.nWorldTests);

  // A camera query of the player is not the cache's business: its flags
  // select other surfaces, so the physical triangles stay out of it.
  ECollide cam(nullptr);
  cam.dwFlags = kCOLLIDEFLAG_Camera;
  cam.InitSegment(EVec3(0, 40, 0), EVec3(0, -40, 0));
  EXPECT_EQ(0, m_cm.Collide_OneSphere_Cache(cam, &cache, bAnswered));
  EXPECT_FALSE(bAnswered);
  ECollide camFull(nullptr);
  camFull.dwFlags = kCOLLIDEFLAG_Camera;
  camFull.pTriCache = &cache;
  camFull.InitSegment(EVec3(0, 40, 0), EVec3(0, -40, 0));
  // The segment crosses the floor, but the floor carries only the physical flag, so the camera
  // query finds nothing in the level either.
  EXPECT_FALSE(m_cm.CheckCollision(camFull));

  // With the switch off the cache neither fills nor answers.
  GameApp* pPrev = gGameApp;
  {
    std::unique_ptr<PCGameApp> app(new PCGameApp());
    gGameApp = app.get();
    app->m_DebugHooks.UseTriCache = false;
    cache.Fill(ESphere(EVec3(50, 0, 0), 30.0f));
    // The fill was ignored, so the sphere is still the one of radius 100 from the start of the
    // test. Empty is ignored in the same way below.
    EXPECT_EQ(100.0f, cache.GetSphere().radius);
    cache.Empty();
    EXPECT_GT(cache.GetNumTris(), 0);
    EXPECT_EQ(0, m_cm.Collide_OneSphere_Cache(q, &cache, bAnswered));
    EXPECT_FALSE(bAnswered);
    // The global is put back before the closing brace destroys the app it points to.
    gGameApp = pPrev;
  }
  gGameApp = pPrev;
}

TEST_F(TriCacheLevel, NotificationsEmptyTheCache) {
  ETriCache a(300.0f, kSurfacePhysical, "player", &m_cm);
  ETriCache b(300.0f, kSurfacePhysical, "other", &m_cm);
  a.Fill(ESphere(EVec3(0, 0, 0), 80.0f));
  b.Fill(ESphere(EVec3(0, 0, 0), 80.0f));
  ASSERT_GT(a.GetNumTris(), 0);
  EXPECT_TRUE(a.ReferencesMesh(&m_mesh));

  // One static call reaches both caches, since each holds triangles of this mesh.
  ETriCache::NotifyMeshUnloaded(&m_mesh);
  EXPECT_EQ(0, a.GetNumTris());
  EXPECT_EQ(0, b.GetNumTris());
  a.Fill(ESphere(EVec3(0, 0, 0), 80.0f));
  ETriCache::EmptyAll();
  EXPECT_EQ(0, a.GetNumTris());
  EXPECT_EQ(0.0f, a.GetSphere().radius);
  // A switch of the collision groups empties the caches; the same mask does not.
  a.Fill(ESphere(EVec3(0, 0, 0), 80.0f));
  m_cm.SetCollisionGroupMask(m_cm.GetCollisionGroupMask());
  EXPECT_GT(a.GetNumTris(), 0);
  const uint32_t nMask = m_cm.GetCollisionGroupMask();
  // Flipping a bit gives a different mask whatever the current one is.
  m_cm.SetCollisionGroupMask(nMask ^ 2u);
  EXPECT_EQ(0, a.GetNumTris());
  m_cm.SetCollisionGroupMask(nMask);

  // A child mesh with collision under a parent without: unloading the
  // parent drops the child's triangles; deleting a cached mesh empties too.
  EMesh* pChild = new EMesh();
  EModel* model = new EModel();
  // The child uses the same tree as the level at the same scale, so adding it gives exactly as
  // many triangles again.
  model->m_pCollisionTree = &m_tree;
  pChild->SetModel(model);
  pChild->SetScale(EVec3(1, 1, 1));
  {
    EMesh parent;
    parent.AddChild(pChild);
    a.Empty();
    a.Fill(ESphere(EVec3(0, 0, 0), 80.0f));
    b.Fill(ESphere(EVec3(0, 0, 0), 80.0f));
    const int nLevel = a.GetNumTris();
    a.AddMesh(pChild);
    EXPECT_EQ(2 * nLevel, a.GetNumTris());
    // The parent has no triangles of its own; it counts as referenced because its child's
    // triangles are in the cache.
    EXPECT_TRUE(a.ReferencesMesh(&parent));
    EXPECT_FALSE(b.ReferencesMesh(&parent));
    ETriCache::NotifyMeshUnloaded(&parent);
    EXPECT_EQ(0, a.GetNumTris());
    EXPECT_EQ(nLevel, b.GetNumTris()) << "the other cache holds only the level";
    // Puts the child into b while the parent is still alive. The parent's destructor at the
    // closing brace then deletes the child, which has to empty b.
    b.AddMesh(pChild);
  }
  EXPECT_EQ(0, b.GetNumTris()) << "the child went with its parent";

  // A domain change to another manager empties and moves the cache.
  a.Fill(ESphere(EVec3(0, 0, 0), 80.0f));
  ECollisionManager other(false);
  // The third domain is a different object with the same manager. Moving to it keeps the
  // triangles, so the manager decides and not the domain.
  EDomain from(nullptr, &m_cm), to(nullptr, &other), same(nullptr, &m_cm);
  a.onDomainChange(&from, &same);
  EXPECT_GT(a.GetNumTris(), 0);
  a.onDomainChange(&from, &to);
  EXPECT_EQ(0, a.GetNumTris());
  EXPECT_EQ(&other, a.GetCollisionManager());
}

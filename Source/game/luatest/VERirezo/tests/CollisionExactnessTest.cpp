// The quick answers of the collision queries (the look at a sweep's box
// before the exact sphere test, the candidates culled after the grid walk,
// the culling with the query's part of its rules worked out once, the
// certain misses of plain mesh entities told without asking them, the
// one-sphere passes' candidates culled and asked in the walk's own loop)
// against the plain path they stand in for: on randomized spheres and randomized scenes,
// every answer, every field of the query record, every statistics counter
// and every question put to an entity of a class with its own answer is
// the plain path's, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Domain.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SweepReach.h"

// A ball of a class of its own: it answers as a mesh entity does, and
// counts the questions put to it, which the quick answers must all put
// (only a plain mesh entity's answer may be told without asking).
class AskedBall : public EMeshEntity {
public:
  AskedBall(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}
  bool CheckForCollision(ECollide& query) override {
    ++s_nAsked;
    return EMeshEntity::CheckForCollision(query);
  }
  static long s_nAsked;
};
long AskedBall::s_nAsked = 0;

namespace {

// ---- The plain path ---------------------------------------------------------------------------

// An entity's sphere answer with every sphere put to the exact test.
bool PlainSphereAnswer(EMeshEntity* e, ECollide& query) {
  EPhysics* pPhysics = e->GetPhysics();
  const int nSpheres = pPhysics->GetNumCollideSpheres();
  g_CollideStats.nSphereTests += (uint32_t)nSpheres;
  if (query.dwFlags & kCOLLIDEFLAG_CheckPosition) {
    for (int i = 0; i < nSpheres; ++i) {
      const ESphere s = pPhysics->GetTransformedCollideSphere(i);
      const float fReach = query.fRadius + s.radius;
      const EVec3 d = query.vStart - s.centre;
      if (d.Dot(d) < fReach * fReach) {
        query.eCollisionType = 1;
        query.iSrcPrimitive = 0;
        query.iDstPrimitive = i;
        query.pEntity = e;
        return true;
      }
    }
    return false;
  }
  float fBest = 2.0f;
  int iBest = -1;
  EVec3 vCentre(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < nSpheres; ++i) {
    const ESphere s = pPhysics->GetTransformedCollideSphere(i);
    float t = 0.0f;
    if (EMeshEntity::SphereSweptSphereCollision(s, query.vStart, query.vEnd, query.fRadius, t) && t < fBest) {
      fBest = t;
      iBest = i;
      vCentre = s.centre;
    }
  }
  if (iBest < 0) return false;
  query.pEntity = e;
  query.eCollisionType = 1;
  query.iDstPrimitive = iBest;
  query.fLength = (query.vEnd - query.vStart).Length() * fBest;
  query.vEnd = query.vStart + query.vDir * query.fLength;
  EVec3 vNormal = query.vEnd - vCentre;
  vNormal.Normalize();
  query.vNormal = vNormal;
  query.vPlaneNormal = vNormal;
  query.HitPlane = EPlane(vNormal, query.vStart + query.vDir * (query.fLength + query.fRadius));
  query.dwSurfaceFlags = 0;
  return true;
}

bool PlainEntityAnswer(EEntity* e, ECollide& query) {
  // A class of its own is asked every time, and counts it.
  if (dynamic_cast<AskedBall*>(e)) ++AskedBall::s_nAsked;
  const bool bHit = PlainSphereAnswer(static_cast<EMeshEntity*>(e), query);
  if (bHit) query.pEntity = e;
  return bHit;
}

bool EntityPassApplies(const ECollide& hit) {
  if (hit.dwFlags & kCOLLIDEFLAG_IgnoreEntities) return false;
  if (!(hit.dwFlags & kCOLLIDEFLAG_GeometryMask) && (hit.dwFlags & kCOLLIDEFLAG_IgnoreSpheres)) return false;
  return true;
}

// The entity passes as they were: culled during the walk, one-sphere
// queries tested during it, sphere sets after it.
int PlainOneSphereEntities(ECollisionManager& cm, ECollide& hit) {
  if (!EntityPassApplies(hit)) return 0;
  bool bHit = false;
  ECollisionManager::CollideeInfo::Iter it(&cm, hit.GetBoundingBox(), ECollisionManager::kCollideeEntity,
                                           *GetThreadLocalStack());
  for (; it; ++it) {
    EEntity* e = static_cast<EEntity*>(it->pObject);
    if (hit.QuickCullEntity(e)) {
      g_CollideStats.nEntitiesRejected++;
      continue;
    }
    g_CollideStats.nEntitiesPassed++;
    if (PlainEntityAnswer(e, hit)) bHit = true;
  }
  return bHit ? 2 : 1;
}

int PlainSpheresEntities(ECollisionManager& cm, ECollide& hit) {
  if (!EntityPassApplies(hit)) return 0;
  std::vector<EEntity*> aCand;
  {
    ECollisionManager::CollideeInfo::Iter it(&cm, hit.GetBoundingBox(), ECollisionManager::kCollideeEntity,
                                             *GetThreadLocalStack());
    for (; it; ++it) {
      EEntity* e = static_cast<EEntity*>(it->pObject);
      if (hit.QuickCullEntity(e)) {
        g_CollideStats.nEntitiesRejected++;
        continue;
      }
      g_CollideStats.nEntitiesPassed++;
      aCand.push_back(e);
    }
  }
  ECollide copy(hit);
  int iBest = -1;
  for (int i = 0; i < hit.nSpheres; i++) {
    copy.ToOneSphere(i);
    bool bHit = false;
    for (EEntity* e : aCand)
      if (PlainEntityAnswer(e, copy)) bHit = true;
    copy.FromOneSphere(i);
    if (bHit) iBest = i;
  }
  if (iBest < 0) return 1;
  hit = copy;
  hit.iSrcPrimitive = iBest;
  return 2;
}

// The nearest-hit query of a manager without level geometry or caches.
bool PlainCheckCollision(ECollisionManager& cm, ECollide& hit) {
  if (hit.vStart == hit.vEnd && !hit.IsPositionCheck()) return false;
  const uint32_t dwSaved = hit.dwFlags;
  int aRes[2] = {0, 0};
  if (hit.eSrcType == CPT_OneSphere) {
    aRes[0] = cm.Collide_OneSphere_Domain(hit);
    aRes[1] = PlainOneSphereEntities(cm, hit);
  } else {
    aRes[0] = cm.Collide_Spheres_Domain(hit);
    aRes[1] = PlainSpheresEntities(cm, hit);
  }
  hit.dwFlags = dwSaved;
  return aRes[0] == 2 || aRes[1] == 2;
}

// ---- Random inputs ----------------------------------------------------------------------------

class Random {
public:
  explicit Random(uint32_t nSeed) : m_gen(nSeed) {}
  float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(m_gen); }
  int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_gen); }
  bool Chance(float p) { return Uniform(0.0f, 1.0f) < p; }
  // A size spread over many orders of magnitude.
  float Scale(float fLowExp, float fHighExp) { return std::pow(10.0f, Uniform(fLowExp, fHighExp)); }
  EVec3 Direction() {
    for (;;) {
      const EVec3 v(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
      const float l = v.Length();
      if (l > 0.1f && l <= 1.0f) return v * (1.0f / l);
    }
  }
  EVec3 Point(float fSize) { return EVec3(Uniform(-fSize, fSize), Uniform(-fSize, fSize), Uniform(-fSize, fSize)); }

private:
  std::mt19937 m_gen;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

bool Same(const ECollide& a, const ECollide& b) { return memcmp(&a, &b, sizeof(ECollide)) == 0; }

}  // namespace

// Every sweep the box look calls out of reach is a miss of the exact test;
// the sweeps are drawn to meet it where rounding bites: segments from no
// length through 1e-13 to thousands, coordinates up to 1e16 and beyond
// float range, spheres at the very edge of reach, NaN and infinities.
TEST(SweepReach, OutOfReachOnlyWhereTheExactTestMisses) {
  Random r(146);
  int nOut = 0, nFarOut = 0, nFar = 0, nHits = 0;
  for (int n = 0; n < 400000; ++n) {
    const float fSize = r.Scale(-2.0f, r.Chance(0.05f) ? 17.0f : 5.0f);
    EVec3 a = r.Point(fSize);
    EVec3 b;
    switch (r.Int(0, 5)) {
      case 0: b = a; break;                                                  // no length
      case 1: b = a + r.Direction() * r.Scale(-14.0f, -3.0f); break;         // tiny
      case 2: b = a + r.Direction() * r.Scale(-3.0f, 1.0f); break;           // short
      case 3: b = a + r.Direction() * r.Scale(1.0f, 4.0f); break;            // long
      case 4: b = EVec3(a.x, a.y, std::nextafter(a.z, kInf)); break;         // one float step
      default: b = r.Point(fSize); break;                                    // anywhere
    }
    const float fReach = r.Chance(0.02f) ? -r.Scale(-2.0f, 2.0f) : r.Scale(-3.0f, 3.0f);
    EVec3 c;
    switch (r.Int(0, 4)) {
      case 0: {  // at the edge of reach of a point on the segment or a little past its ends
        const float u = r.Uniform(-0.2f, 1.2f);
        c = a + (b - a) * u + r.Direction() * (fReach * r.Uniform(0.999f, 1.001f));
        break;
      }
      case 1: c = b + (b - a) * r.Uniform(0.0f, 2.0f) + r.Direction() * (fReach * r.Uniform(0.0f, 2.5f)); break;
      case 2: c = a + r.Direction() * (fReach * r.Uniform(1.5f, 2.5f)); break;
      default: c = r.Point(fSize); break;
    }
    // Now and then a coordinate that is no number at all.
    if (r.Chance(0.01f)) {
      const float bad = r.Chance(0.5f) ? kNaN : (r.Chance(0.5f) ? kInf : -kInf);
      EVec3* pts[] = {&a, &b, &c};
      float* f = &pts[r.Int(0, 2)]->x + r.Int(0, 2);
      *f = bad;
    }
    float t = 0.0f;
    const bool bExact = EMeshEntity::SphereLineCollision(ESphere(c, fReach), a, b, t);
    nHits += bExact;
    const sweepreach::Segment path(a, b);
    const bool bOut = path.OutOfReach(c, fReach);
    ASSERT_FALSE(bOut && bExact) << "a (" << a.x << ", " << a.y << ", " << a.z << ") b (" << b.x << ", " << b.y
                                  << ", " << b.z << ") c (" << c.x << ", " << c.y << ", " << c.z << ") reach "
                                  << fReach;
    nOut += bOut;
    // Plainly far, on ordinary numbers and a segment of no length or longer
    // than 1e-12: the look must answer it.
    const EVec3 lo = a.Min(b), hi = a.Max(b);
    const float fSpan = std::fmax(hi.x - lo.x, std::fmax(hi.y - lo.y, hi.z - lo.z));
    const float fGap = std::fmax(std::fmax(lo.x - c.x, c.x - hi.x),
                                 std::fmax(std::fmax(lo.y - c.y, c.y - hi.y), std::fmax(lo.z - c.z, c.z - hi.z)));
    float fCoords = 0.0f;
    for (const EVec3* v : {&a, &b, &c})
      fCoords = std::fmax(fCoords, std::fmax(std::fabs(v->x), std::fmax(std::fabs(v->y), std::fabs(v->z))));
    if (fCoords < 1.0e5f && fReach >= 0.0f && (fSpan == 0.0f || fSpan >= 1.0e-12f) && std::isfinite(fGap) &&
        fGap > 2.01f * fReach + 0.01f * fCoords + 0.01f &&
        std::isfinite(c.x + c.y + c.z + a.x + a.y + a.z + b.x + b.y + b.z)) {
      nFar++;
      nFarOut += bOut;
    }
  }
  EXPECT_GT(nHits, 20000);
  EXPECT_GT(nFar, 50000);
  EXPECT_EQ(nFar, nFarOut) << "plainly far spheres left to the exact test";
  EXPECT_GT(nOut, nFar);
}

class CollisionExactness : public ::testing::Test {
protected:
  CollisionExactness() : m_stack(1u << 22) {}
  void SetUp() override {
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_stack);
    m_pDomain = new EDomain(nullptr, &m_cm);
    memset(&g_CollideStats, 0, sizeof(g_CollideStats));
  }
  void TearDown() override {
    for (EEntity* e : m_made) {
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    delete m_pDomain;
    BindThreadLocalStack(m_pOldStack);
    EXPECT_EQ(0, sg_iInhibitModification);
  }

  // A sphere entity somewhere in a room of several grid cells: one to
  // three spheres of radius 0.5 to 60, a few hidden, out of the collidees
  // or in a collide layer.
  EMeshEntity* RandomEntity(Random& r) {
    EMeshEntity* e = nullptr;
    if (r.Chance(0.1f)) {
      e = new AskedBall(m_pDomain, "asked");
      e->InitEntity(m_pDomain);
    } else {
      e = EMeshEntity::Create(m_pDomain, "ball");
    }
    m_made.push_back(e);
    e->SetVisible(!r.Chance(0.05f));
    const int eType = r.Int(CPT_OneSphere, CPT_Spheres_ModelSpace);
    ESphere aSpheres[3];
    int n = 1;
    if (eType == CPT_OneSphere) {
      aSpheres[0] = ESphere(EVec3(0, 0, 0), r.Uniform(0.5f, 60.0f));
    } else {
      n = r.Int(1, 3);
      for (int i = 0; i < n; ++i) aSpheres[i] = ESphere(r.Point(30.0f), r.Uniform(0.5f, 60.0f));
    }
    EPhysics* p = e->GetPhysics();
    p->SetCollision(aSpheres, n);
    p->SetNumCollideSpheres(n);
    p->SetCollisionType((ECollisionPrimitiveType)eType);
    p->SetFlag(PHYSICS_COLLIDEE, !r.Chance(0.03f));
    if (r.Chance(0.02f)) p->SetFlag(PHYSICS_NOT_REALLY_COLLIDEE, true);
    if (r.Chance(0.08f)) p->SetFlag((uint32_t)PHYSICS_LAYER1 << r.Int(0, 3), true);
    if (r.Chance(0.05f)) e->SetEntityFlag(ENTITY_SEETHROUGH, true);
    p->SetPosition(EVec3(r.Uniform(-1600, 1600), r.Uniform(-300, 700), r.Uniform(-1600, 1600)));
    if (r.Chance(0.5f)) {
      // Turned: model-space spheres turn with it.
      const EVec3 f = r.Direction();
      const EVec3 right = (std::fabs(f.y) < 0.9f ? EVec3(0, 1, 0) : EVec3(1, 0, 0)).Cross(f).SafeGetNormal();
      p->SetAbsRotation(right, f, f.Cross(right), true);
    }
    m_cm.Update(e);
    // Ties to the entities made before it: attached below one (so families
    // of several levels grow, and colliders are found with and without
    // anything attached to their root), standing on one, ignoring one.
    if (m_made.size() > 1) {
      if (r.Chance(0.15f)) p->AttachToParent(Earlier(r)->GetPhysics(), nullptr, nullptr);
      if (r.Chance(0.08f)) p->SetBase(Earlier(r)->GetPhysics(), true);
      if (r.Chance(0.08f)) p->SetCollideIgnoreEntity(Earlier(r));
    }
    // Asleep after filing: still in the grid, skipped by the culling.
    if (r.Chance(0.02f)) e->SetDomainIsSleeping(true);
    return e;
  }
  // One of the entities made before the last.
  EEntity* Earlier(Random& r) { return m_made[(size_t)r.Int(0, (int)m_made.size() - 2)]; }

  // A query of one sphere or of a sphere set, from anywhere or from near an
  // entity, aimed at or past one, over lengths from a float step to the
  // room's size; now and then a position check, a collider, a layer
  // ignored.
  ECollide RandomQuery(Random& r) {
    ECollide q(nullptr);
    q.fPushDist = r.Chance(0.5f) ? 1.0f : 0.0f;
    EVec3 a = EVec3(r.Uniform(-1600, 1600), r.Uniform(-300, 700), r.Uniform(-1600, 1600));
    EVec3 aim = r.Point(1600.0f);
    if (r.Chance(0.6f)) {
      EEntity* e = m_made[(size_t)r.Int(0, (int)m_made.size() - 1)];
      const EPhysics* p = e->GetPhysics();
      const ESphere s = p->GetTransformedCollideSphere(r.Int(0, p->GetNumCollideSpheres() - 1));
      a = s.centre + r.Direction() * (s.radius * r.Uniform(0.5f, 4.0f) + r.Uniform(0.0f, 100.0f));
      aim = s.centre + r.Direction() * (s.radius * r.Uniform(0.0f, 1.2f));
    }
    const EVec3 d = (aim - a).Length() > 0.0f ? (aim - a) * (1.0f / (aim - a).Length()) : r.Direction();
    EVec3 b;
    switch (r.Int(0, 4)) {
      case 0: b = EVec3(a.x, a.y, std::nextafter(a.z, kInf)); break;
      case 1: b = a + d * r.Scale(-3.0f, 0.0f); break;
      case 2: b = a + d * r.Scale(0.0f, 3.5f); break;
      default: b = aim + d * r.Uniform(-50.0f, 50.0f); break;
    }
    if (r.Chance(0.15f)) {
      q.eSrcType = CPT_Spheres;
      q.nSpheres = r.Int(1, 3);
      for (int i = 0; i < q.nSpheres; ++i) q.aSpheres[i] = ESphere(r.Point(25.0f), r.Uniform(0.0f, 30.0f));
    } else {
      q.eSrcType = CPT_OneSphere;
      q.fRadius = r.Chance(0.2f) ? 0.0f : r.Uniform(0.0f, 40.0f);
    }
    if (r.Chance(0.1f)) {
      q.InitPoint(a);
    } else {
      q.InitSegment(a, b);
    }
    if (r.Chance(0.3f)) {
      // Now and then a collider of a family (attached, or with something attached to it).
      EEntity* e = m_made[(size_t)r.Int(0, (int)m_made.size() - 1)];
      for (int k = 0; k < 20 && r.Chance(0.5f) && !e->GetPhysics()->GetAttachParent() &&
                      !e->GetPhysics()->GetFirstChild();
           ++k)
        e = m_made[(size_t)r.Int(0, (int)m_made.size() - 1)];
      q.pCollider = e;
    }
    if (r.Chance(0.1f)) q.pIgnore = m_made[(size_t)r.Int(0, (int)m_made.size() - 1)];
    if (r.Chance(0.1f)) q.dwFlags |= (uint32_t)kCOLLIDEFLAG_IgnoreCollideLayer1 << r.Int(0, 3);
    if (r.Chance(0.05f)) q.dwFlags |= kCOLLIDEFLAG_IgnoreSeeThrough;
    if (r.Chance(0.05f)) q.dwFlags |= kCOLLIDEFLAG_IgnoreTrapeze;
    if (r.Chance(0.03f)) q.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres;
    if (r.Chance(0.03f)) q.dwFlags |= kCOLLIDEFLAG_IgnoreStaticGeometry;
    return q;
  }

  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  ECollisionManager m_cm{false};
  EDomain* m_pDomain = nullptr;
  std::vector<EEntity*> m_made;
};

// Scenes of 300 sphere entities over nine cells and thousands of queries
// each: the manager's nearest-hit query gives the plain path's answer,
// record and counters exactly, a motion cut short by an earlier sphere of
// a set (no length left) included.
TEST_F(CollisionExactness, NearestHitQueriesAnswerAsThePlainPath) {
  int nQueries = 0, nHits = 0, nSets = 0, nPassed = 0, nOneSphereSets = 0;
  long nAsked = 0;
  for (uint32_t nScene = 0; nScene < 4; ++nScene) {
    Random r(1000 + nScene);
    while (m_made.size() < 300 * (nScene + 1)) RandomEntity(r);
    for (int n = 0; n < 4000; ++n) {
      const ECollide q = RandomQuery(r);
      ECollide mine(q), plain(q);
      memset(&g_CollideStats, 0, sizeof(g_CollideStats));
      AskedBall::s_nAsked = 0;
      const bool bMine = m_cm.CheckCollision(mine);
      const ECollideStats statsMine = g_CollideStats;
      const long nAskedMine = AskedBall::s_nAsked;
      memset(&g_CollideStats, 0, sizeof(g_CollideStats));
      AskedBall::s_nAsked = 0;
      const bool bPlain = PlainCheckCollision(m_cm, plain);
      const ECollideStats statsPlain = g_CollideStats;
      ASSERT_EQ(bPlain, bMine) << "scene " << nScene << " query " << n;
      ASSERT_EQ(AskedBall::s_nAsked, nAskedMine) << "scene " << nScene << " query " << n;
      nAsked += nAskedMine;
      ASSERT_TRUE(Same(plain, mine)) << "scene " << nScene << " query " << n;
      ASSERT_EQ(0, memcmp(&statsPlain, &statsMine, sizeof(ECollideStats))) << "scene " << nScene << " query " << n;
      nQueries++;
      nHits += bMine;
      nSets += q.eSrcType == CPT_Spheres;
      nOneSphereSets += q.eSrcType == CPT_Spheres && q.nSpheres == 1;
      nPassed += (int)statsMine.nEntitiesPassed;
    }
  }
  // The scenes are crowded enough to tell: many hits, sphere sets (of one
  // sphere too), queries that meet dozens of entities, and balls of their
  // own class asked many times.
  EXPECT_GT(nHits, nQueries / 5);
  EXPECT_GT(nSets, nQueries / 10);
  EXPECT_GT(nOneSphereSets, nQueries / 40);
  EXPECT_GT(nAsked, (long)nQueries);
  EXPECT_GT(nPassed, nQueries * 20);
}

// Collision queries: the query record, the culling rules, the nearest-hit and
// every-hit queries against level geometry and entities, and their known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "Entity/PropEntities.h"
#include "Game/DebugScreen.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

// A wall entity: the plane x = m_fWallX, hit by spheres moving along +x.
// It has no class record, so the class list stays the game's own.
class QueryWall : public EMeshEntity {
public:
  QueryWall(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}
  // Finds how far the centre travels until the sphere touches the plane. With the start at x 0,
  // radius 2, a wall at 30 and direction +x, d is 30 - 2 - 0 = 28. Only x is looked at, so the
  // wall has no edges in y or z.
  bool CheckForCollision(ECollide& hit) override {
    // Counted before the early returns, so a test can tell a call that missed from an entity that
    // was never asked.
    m_nTests++;
    // Motion away from the plane or parallel to it leaves here, which also keeps vDir.x from being
    // a zero divisor below.
    if (!(hit.vDir.x > 0.0f)) return false;
    const float d = (m_fWallX - hit.fRadius - hit.vStart.x) / hit.vDir.x;
    // A negative d means the sphere already starts past the contact point. The length doubles as
    // the best distance so far, since a hit shortens it below; a wall farther off or equally far
    // therefore leaves the earlier hit in place.
    if (d < 0.0f || d >= hit.fLength) return false;
    hit.fLength = d;
    hit.vEnd = hit.vStart + hit.vDir * d;
    hit.eCollisionType = CCT_TriInterior;
    hit.pEntity = this;
    hit.vNormal = EVec3(-1, 0, 0);
    return true;
  }
  // The every-hit form of the test above. It returns one result in the thread's memory stack, or
  // null on a miss, and nobody deletes that result singly.
  EHitResult* CheckForCollision_new(ECollide& hit, EHitResult*) override {
    // The single-hit test shortens the record it is given. Working on a copy keeps the caller's
    // full motion for the next entity and for the time computed below.
    ECollide copy(hit);
    if (!CheckForCollision(copy)) return nullptr;
    EHitResult* r = reinterpret_cast<EHitResult*>(GetThreadLocalStack()->Push(sizeof(EHitResult), 8));
    // The memory comes raw from the stack and no constructor runs, so both pointers have to be
    // cleared by hand before the result can go into a list.
    r->pLines = nullptr;
    r->pNext = nullptr;
    // The time is the shortened length over the full one: a wall reached after 28 units of a 100
    // unit motion gets 0.28.
    r->CopyResults(copy, hit.fLength);
    if (m_fFixedTime >= 0.0f) r->fTime = m_fFixedTime;
    return r;
  }
  // The hit test reads this value and not the entity's position, while the grid files the entity
  // by its position. A test that moves a wall has to change both.
  float m_fWallX = 0.0f;
  float m_fFixedTime = -1.0f;  // every-hit answers at this time when set
  // Counts both kinds of query, because the every-hit form goes through CheckForCollision too.
  int m_nTests = 0;
};

namespace {

using collisionwriter::Poly;

// The console callback is a plain function without a context argument, so it reaches the running
// test's line list through this pointer. It is null between tests, and lines are then dropped.
std::vector<std::string>* s_pQueryLines = nullptr;
void QueryCaptureLine(const char* text) {
  if (s_pQueryLines) s_pQueryLines->push_back(text ? text : "");
}

// Reads a tree back from bytes in memory. The version must be the one the bytes were written with;
// MakeFloor passes 317 to both sides.
class QueryReader : public EMemReader {
public:
  QueryReader(const std::vector<uint8_t>& b, unsigned version) : EMemReader(b.data(), (unsigned)b.size()) {
    SetVersion(version);
  }
  const char* GetName() override { return "query.col"; }
};

Poly QueryPoly(uint32_t a, uint32_t b, uint32_t c, uint32_t flags) {
  Poly p;
  p.v[0] = a;
  p.v[1] = b;
  p.v[2] = c;
  p.flags = flags;
  return p;
}

// Gives each test its own manager, domain, memory stack and captured console output. Entities made
// through Make, Place or Wall are recorded in m_made and belong to the fixture, so a test must not
// delete them.
class CollisionQuery : public ::testing::Test {
protected:
  CollisionQuery() : m_stack(1u << 20) {}
  void SetUp() override {
    // The previous stack is kept so that TearDown can bind it again; m_stack dies with the fixture
    // and must not stay bound.
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_stack);
    m_pDomain = new EDomain(nullptr, &m_cm);
    s_pQueryLines = &m_lines;
    g_ErrorManager.SetConsoleCallback(QueryCaptureLine);
    // The counters are global and would carry over from earlier tests, while the tests here
    // compare them with exact numbers.
    memset(&g_CollideStats, 0, sizeof(g_CollideStats));
  }
  // Takes things down in order of dependence: first the console hook that writes to m_lines, then
  // the level mesh, then the entities, and only then the domain they were created in. The manager
  // is a member and outlives them all.
  void TearDown() override {
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pQueryLines = nullptr;
    m_cm.SetRootDomainCollision(nullptr);
    for (EEntity* e : m_made) {
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    delete m_pDomain;
    BindThreadLocalStack(m_pOldStack);
    EXPECT_EQ(0, sg_iInhibitModification);
  }
  // A two-triangle floor over -100..100 at height 0 facing +y as the level geometry.
  void MakeFloor(uint32_t dwFlags = kSurfacePhysical) {
    // Both triangles are wound the same way and share the edge from vertex 1 to vertex 2, the line
    // x + z = 0. Swapping two indices of one would turn that half over, and one-sided rays from
    // above would pass through it.
    std::vector<EVec3> v = {EVec3(-100, 0, -100), EVec3(100, 0, -100), EVec3(-100, 0, 100), EVec3(100, 0, 100)};
    std::vector<Poly> p = {QueryPoly(0, 1, 2, dwFlags), QueryPoly(1, 3, 2, dwFlags)};
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(v, p, 317);
    QueryReader s(bytes, 317);
    // A fatal assertion in a helper leaves only the helper; the calling test would go on without a
    // floor.
    ASSERT_TRUE(m_tree.Read(s));
    // The level mesh owns its model; the model points at the tree.
    EModel* model = new EModel();
    model->m_pCollisionTree = &m_tree;
    m_mesh.SetModel(model);
    m_mesh.SetScale(EVec3(1, 1, 1));  // placed where its model is
    m_cm.SetRootDomainCollision(&m_mesh);
  }
  template <class T>
  T* Make(const char* szName, const EVec3& p, int eType = CPT_OneSphere) {
    T* e = T::Create(m_pDomain, szName);
    return Place(e, p, eType);
  }
  template <class T>
  T* Place(T* e, const EVec3& p, int eType) {
    // Recorded before anything else, as TearDown deletes just what is in this list.
    m_made.push_back(e);
    // Visibility and the collidee flag are both needed: QuickCullEntity rejects an entity that
    // lacks either one.
    e->SetVisible(true);
    e->GetPhysics()->SetCollisionType((ECollisionPrimitiveType)eType);
    e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    e->GetPhysics()->SetPosition(p);
    // Comes last so that the manager files the entity with the type, flag and position set above.
    m_cm.Update(e);
    return e;
  }
  // QueryWall has no class record, so it is built with new and initialised by hand where Make
  // would call Create. The entity's position and its plane start out at the same x.
  QueryWall* Wall(const char* szName, float x) {
    QueryWall* w = new QueryWall(m_pDomain, szName);
    w->InitEntity(m_pDomain);
    Place(w, EVec3(x, 0, 0), CPT_OneSphere);
    w->m_fWallX = x;
    return w;
  }
  // Counts the captured lines that contain the text; a line holding it twice counts once.
  int Count(const char* szText) const {
    int n = 0;
    for (const std::string& s : m_lines) n += s.find(szText) != std::string::npos;
    return n;
  }

  // Members are destroyed in reverse order, so the mesh goes before the tree its model points at,
  // and the manager and this stack go last.
  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  ECollisionManager m_cm{false};
  EDomain* m_pDomain = nullptr;
  ECollisionTree m_tree;
  EMesh m_mesh;
  std::vector<EEntity*> m_made;
  std::vector<std::string> m_lines;
};

TEST(CollisionQueryRecord, ConstructorSegmentPointAndPushDistance) {
  ECollide c(nullptr);
  EXPECT_EQ(c.fPushDist, 1.0f);
  EXPECT_EQ(c.dwFlags, (uint32_t)kCOLLIDEFLAG_Physical);
  EXPECT_EQ(c.eSrcType, CPT_OneSphere);
  EXPECT_EQ(c.eCollisionType, CCT_None);
  c.InitPoint(EVec3(1, 2, 3));
  EXPECT_TRUE(c.IsPositionCheck());
  EXPECT_EQ(c.fDepth, 0.0f);
  c.InitSegment(EVec3(0, 0, 0), EVec3(0, 0, 10));
  EXPECT_FALSE(c.IsPositionCheck());
  EXPECT_EQ(c.fLength, 10.0f);
  EXPECT_EQ(c.vDir, EVec3(0, 0, 1));
  // Push distance: 1.0 back along the motion; a shorter motion goes back to its start.
  c.ApplyPushDist();
  EXPECT_EQ(c.fLength, 9.0f);
  EXPECT_EQ(c.vEnd, EVec3(0, 0, 9));
  c.InitSegment(EVec3(0, 0, 0), EVec3(0, 0, 0.5f));
  c.ApplyPushDist();
  EXPECT_EQ(c.fLength, 0.0f);
  EXPECT_EQ(c.vEnd, EVec3(0, 0, 0));
  // A position check is never pulled back.
  c.InitPoint(EVec3(5, 5, 5));
  // Set by hand to a length that a moving query would have cut to 2, which shows that the position
  // check is left alone.
  c.fLength = 3.0f;
  c.ApplyPushDist();
  EXPECT_EQ(c.fLength, 3.0f);
  // Equal end points give no direction to normalise; the record must then hold a zero vector and
  // not the result of a division by zero.
  c.InitSegment(EVec3(1, 1, 1), EVec3(1, 1, 1));
  EXPECT_EQ(c.fLength, 0.0f);
  EXPECT_EQ(c.vDir, EVec3(0, 0, 0));
  // A sweep continued from where the last one stopped names the record's own points.
  c.InitSegment(EVec3(0, 0, 0), EVec3(0, 0, 4));
  c.InitSegment(c.vEnd, c.vEnd + EVec3(3, 0, 0));
  EXPECT_EQ(c.vStart, EVec3(0, 0, 4));
  EXPECT_EQ(c.vEnd, EVec3(3, 0, 4));
  EXPECT_EQ(c.fLength, 3.0f);
  // The arguments are the record's own points, swapped. If they were read through references after
  // the first write, both ends would become (3, 0, 4) and the direction would vanish.
  c.InitSegment(c.vEnd, c.vStart);
  EXPECT_EQ(c.vStart, EVec3(3, 0, 4));
  EXPECT_EQ(c.vEnd, EVec3(0, 0, 4));
  EXPECT_EQ(c.vDir, EVec3(-1, 0, 0));
}

TEST(CollisionQueryRecord, SortedInsertKeepsInsertionOrderAtEqualTimes) {
  EHitResult h[4];
  const float times[4] = {0.5f, 0.2f, 0.5f, 0.9f};
  EHitResult* pHead = nullptr;
  for (int i = 0; i < 4; i++) {
    h[i].fTime = times[i];
    h[i].pNext = nullptr;
    // The return value is the address of the link that now holds the new node, either the head
    // itself or the pNext of the node before it.
    EHitResult** pp = EHitResult::SortedInsert(&pHead, &h[i]);
    EXPECT_EQ(*pp, &h[i]);
  }
  std::vector<EHitResult*> order;
  for (EHitResult* p = pHead; p; p = p->pNext) order.push_back(p);
  // By time this is 0.2, 0.5, 0.5, 0.9. Of the two equal times h[0] went in first and stays ahead
  // of h[2].
  EXPECT_EQ(order, (std::vector<EHitResult*>{&h[1], &h[0], &h[2], &h[3]}));
}

TEST(CollisionQueryRecord, CopyResultsAndBoundingBox) {
  ECollide c(nullptr);
  c.InitSegment(EVec3(0, 0, 0), EVec3(10, 0, 0));
  c.fLength = 2.5f;
  c.iSrcPrimitive = 2;
  c.iDstPrimitive = 0x12345;
  c.eCollisionType = CCT_Vertex;
  EHitResult r;
  r.CopyResults(c, 10.0f);
  EXPECT_EQ(r.fTime, 0.25f);
  // The result keeps only the low 16 bits of the primitive index, so 0x12345 comes out as 0x2345.
  EXPECT_EQ(r.iDstPrimitive, 0x2345);
  EXPECT_EQ(r.eType, CCT_Vertex);
  // A full length of zero gives time 0 instead of a division by zero.
  r.CopyResults(c, 0.0f);
  EXPECT_EQ(r.fTime, 0.0f);

  c.fRadius = 2.0f;
  // The box spans the motion up to vEnd and ignores the length shortened above: x runs from 0 - 2
  // to 10 + 2.
  EBox3 b = c.GetBoundingBox();
  EXPECT_EQ(b.vMin, EVec3(-2, -2, -2));
  EXPECT_EQ(b.vMax, EVec3(12, 2, 2));
  c.eSrcType = CPT_Spheres;
  c.nSpheres = 2;
  c.aSpheres[0] = ESphere(EVec3(0, 1, 0), 1.0f);
  c.aSpheres[1] = ESphere(EVec3(0, 5, 0), 2.0f);
  b = c.GetBoundingBox();
  // Sphere 0 covers y 0 to 2 and sphere 1 covers y 3 to 7, so the union is 0 to 7. The larger
  // radius sets x and z, and fRadius, still 2, adds nothing to a sphere set.
  EXPECT_EQ(b.vMin, EVec3(-2, 0, -2));
  EXPECT_EQ(b.vMax, EVec3(12, 7, 2));
}

TEST(CollisionQueryRecord, DebugHooksCollisionSwitches) {
  EDebugHooks h;
  EXPECT_EQ(h.CollisionDisplay, 0);
  EXPECT_TRUE(h.UseTriCache);
  EXPECT_EQ(h.HighlightedSurface, 1u);
  EXPECT_FALSE(h.ShowTriggerVolumes);
  // Expected answer after 0, 1, 2 and 3 steps; the fourth step wraps round to the starting mode.
  const bool normal[4] = {true, false, false, true};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(h.IsNormalCollisionDisplay(), normal[i]) << i;
    h.CycleCollisionDisplay();
  }
  EXPECT_EQ(h.CollisionDisplay, 0);
}

// Known answers against a two-triangle floor.
TEST_F(CollisionQuery, FloorKnownAnswers) {
  MakeFloor();
  // A ray stops 1.0 short of the floor.
  ECollide ray(nullptr);
  ASSERT_TRUE(m_cm.LineCheck(EVec3(10, 50, 10), EVec3(10, -50, 10), ray, nullptr, 0.0f));
  EXPECT_NEAR(ray.vEnd.y, 1.0f, 1e-4f);
  // The floor is 50 units away and the default push distance takes 1 off, leaving the end at
  // height 1.
  EXPECT_NEAR(ray.fLength, 49.0f, 1e-4f);
  EXPECT_EQ(ray.pMesh, &m_mesh);
  EXPECT_TRUE(ray.IsTriangleHit());
  EXPECT_NEAR(ray.vNormal.y, 1.0f, 1e-4f);
  EXPECT_EQ(g_CollideStats.nWorldTests, 1u);
  // A sphere of radius 5 stops 5 units earlier.
  ECollide sphere(nullptr);
  ASSERT_TRUE(m_cm.LineCheck(EVec3(10, 50, 10), EVec3(10, -50, 10), sphere, nullptr, 5.0f));
  EXPECT_NEAR(sphere.vEnd.y, 6.0f, 1e-4f);
  // A motion shorter than the push distance stays at its start.
  ECollide shortMove(nullptr);
  // Contact comes after 0.5 units, less than the push distance. The length is held at 0 and the
  // query still reports a hit.
  ASSERT_TRUE(m_cm.LineCheck(EVec3(10, 0.5f, 10), EVec3(10, -0.5f, 10), shortMove, nullptr, 0.0f));
  EXPECT_EQ(shortMove.vEnd, EVec3(10, 0.5f, 10));
  EXPECT_EQ(shortMove.fLength, 0.0f);
  // From behind the one-sided floor: nothing; two-sided: hit, keeping the plane normal.
  ECollide below(nullptr);
  EXPECT_FALSE(m_cm.LineCheck(EVec3(10, -50, 10), EVec3(10, 50, 10), below, nullptr, 0.0f));
  below.dwFlags |= kCOLLIDEFLAG_NoBackfaceCull;
  ASSERT_TRUE(m_cm.LineCheck(EVec3(10, -50, 10), EVec3(10, 50, 10), below, nullptr, 0.0f));
  EXPECT_NEAR(below.vPlaneNormal.y, 1.0f, 1e-4f);
  // The same start and end: nothing tested.
  ECollide still(nullptr);
  const uint32_t nBefore = g_CollideStats.nWorldTests;
  EXPECT_FALSE(m_cm.LineCheck(EVec3(10, 5, 10), EVec3(10, 5, 10), still, nullptr, 0.0f));
  EXPECT_EQ(g_CollideStats.nWorldTests, nBefore);
  // A position check at one point is tested.
  ECollide rest(nullptr);
  // The centre is 2 above the floor with a radius of 5, so the sphere overlaps it without moving.
  // CheckCollision is called directly because LineCheck turns away equal end points.
  rest.InitPoint(EVec3(10, 2, 10));
  rest.fRadius = 5.0f;
  EXPECT_TRUE(m_cm.CheckCollision(rest));
  // Camera-only queries do not see a physical floor; static geometry can be switched off.
  ECollide cam(nullptr);
  // Assigned, not added, so the default physical flag is gone; the record further down adds its
  // flag and keeps it.
  cam.dwFlags = kCOLLIDEFLAG_Camera;
  EXPECT_FALSE(m_cm.LineCheck(EVec3(10, 50, 10), EVec3(10, -50, 10), cam, nullptr, 0.0f));
  ECollide noStatic(nullptr);
  noStatic.dwFlags |= kCOLLIDEFLAG_IgnoreStaticGeometry;
  EXPECT_FALSE(m_cm.LineCheck(EVec3(10, 50, 10), EVec3(10, -50, 10), noStatic, nullptr, 0.0f));
}

TEST_F(CollisionQuery, GroupTwoFloorNeedsTheSceneMask) {
  MakeFloor(kSurfacePhysical | (2u << kSurfaceGroupShift));
  ECollide a(nullptr);
  EXPECT_FALSE(m_cm.LineCheck(EVec3(10, 50, 10), EVec3(10, -50, 10), a, nullptr, 0.0f));
  // The mask has one bit per group: 1 is group 0 and 4 is group 2, the group this floor was given.
  m_cm.SetCollisionGroupMask(1u | 4u);
  ECollide b(nullptr);
  EXPECT_TRUE(m_cm.LineCheck(EVec3(10, 50, 10), EVec3(10, -50, 10), b, nullptr, 0.0f));
}

TEST_F(CollisionQuery, DisabledManagerFindsNothing) {
  ECollisionManager& dummy = ECollisionManager::sm_CM_dummy;
  ECollide c(nullptr);
  EXPECT_FALSE(dummy.LineCheck(EVec3(0, 50, 0), EVec3(0, -50, 0), c, nullptr, 0.0f));
  EXPECT_EQ(dummy.MultiCheckCollision(c), nullptr);
}

// Each rule of QuickCullEntity, alone.
TEST_F(CollisionQuery, QuickCullEntityRules) {
  QueryWall* collider = Wall("collider", -1000);
  collider->GetPhysics()->SetFlag(PHYSICS_COLLIDER, true);
  QueryWall* other = Wall("other", -2000);
  // One row sets up one condition on a fresh entity. The number in the name is the rule's, and
  // rows expecting false show that a rule does not reach too far.
  struct Rule {
    const char* name;
    bool expect;
    void (*setup)(QueryWall* e, QueryWall* collider, QueryWall* other, ECollide& c);
  };
  const Rule rules[] = {
      {"plain", false, [](QueryWall*, QueryWall*, QueryWall*, ECollide&) {}},
      {"1 no collidee", true, [](QueryWall* e, QueryWall*, QueryWall*, ECollide&) {
         e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, false); }},
      {"1 not really", true, [](QueryWall* e, QueryWall*, QueryWall*, ECollide&) {
         e->GetPhysics()->SetFlag(PHYSICS_NOT_REALLY_COLLIDEE, true); }},
      {"2 invisible", true, [](QueryWall* e, QueryWall*, QueryWall*, ECollide&) { e->SetVisible(false); }},
      {"3 triangles without geometry flags", true, [](QueryWall* e, QueryWall*, QueryWall*, ECollide& c) {
         // Clearing the flags removes the default physical one, which is what lets triangles
         // through in the next row.
         e->GetPhysics()->SetCollisionType(CPT_Triangles); c.dwFlags = 0; }},
      {"3 triangles with geometry flags", false, [](QueryWall* e, QueryWall*, QueryWall*, ECollide&) {
         e->GetPhysics()->SetCollisionType(CPT_Triangles); }},
      {"4 static triangles", true, [](QueryWall* e, QueryWall*, QueryWall*, ECollide& c) {
         e->GetPhysics()->SetCollisionType(CPT_Triangles); c.dwFlags |= kCOLLIDEFLAG_IgnoreStaticGeometry; }},
      {"4 moving geometry", false, [](QueryWall* e, QueryWall*, QueryWall*, ECollide& c) {
         // Same flags as the row before; only the moving-geometry flag makes the difference.
         e->GetPhysics()->SetCollisionType(CPT_Triangles);
         e->GetPhysics()->SetFlag(PHYSICS_MOVINGGEOMETRY, true);
         c.dwFlags |= kCOLLIDEFLAG_IgnoreStaticGeometry; }},
      {"5 ignore spheres", true, [](QueryWall*, QueryWall*, QueryWall*, ECollide& c) {
         c.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres; }},
      {"6 see-through", true, [](QueryWall* e, QueryWall*, QueryWall*, ECollide& c) {
         e->SetEntityFlag(ENTITY_SEETHROUGH, true); c.dwFlags |= kCOLLIDEFLAG_IgnoreSeeThrough; }},
      {"6 see-through not asked", false, [](QueryWall* e, QueryWall*, QueryWall*, ECollide&) {
         e->SetEntityFlag(ENTITY_SEETHROUGH, true); }},
      {"8 ignore entity", true, [](QueryWall* e, QueryWall*, QueryWall*, ECollide& c) { c.pIgnore = e; }},
      {"9 stands on the collider", true, [](QueryWall* e, QueryWall* col, QueryWall*, ECollide&) {
         e->GetPhysics()->SetBase(col->GetPhysics(), false); }},
      {"10 ignored layer", true, [](QueryWall* e, QueryWall*, QueryWall*, ECollide& c) {
         e->GetPhysics()->SetFlag(PHYSICS_LAYER2, true); c.dwFlags |= kCOLLIDEFLAG_IgnoreCollideLayer2; }},
      {"10 other layer", false, [](QueryWall* e, QueryWall*, QueryWall*, ECollide& c) {
         e->GetPhysics()->SetFlag(PHYSICS_LAYER1, true); c.dwFlags |= kCOLLIDEFLAG_IgnoreCollideLayer2; }},
      {"11 attached to the collider", true, [](QueryWall* e, QueryWall* col, QueryWall*, ECollide&) {
         e->GetPhysics()->AttachToParent(col->GetPhysics(), nullptr, nullptr); }},
      {"11 sibling", true, [](QueryWall* e, QueryWall* col, QueryWall* o, ECollide&) {
         // Neither is the parent of the other here: both hang on a third entity, and sharing that
         // parent is enough.
         e->GetPhysics()->AttachToParent(o->GetPhysics(), nullptr, nullptr);
         col->GetPhysics()->AttachToParent(o->GetPhysics(), nullptr, nullptr); }},
      {"12 ignores the collider", true, [](QueryWall* e, QueryWall* col, QueryWall*, ECollide&) {
         // The reverse of rule 8: here the tested entity names the collider as the one to ignore,
         // and the query's pIgnore stays unset.
         e->GetPhysics()->SetCollideIgnoreEntity(col); }},
  };
  int n = 0;
  for (const Rule& r : rules) {
    QueryWall* e = Wall(("e" + std::to_string(n++)).c_str(), 0);
    ECollide c(nullptr);
    c.pCollider = collider;
    r.setup(e, collider, other, c);
    EXPECT_EQ(c.QuickCullEntity(e), r.expect) << r.name;
    // The collider serves every row, so an attachment made by one must not last into the next.
    e->GetPhysics()->DetachFromParent();
    collider->GetPhysics()->DetachFromParent();
  }
  ECollide c(nullptr);
  c.pCollider = collider;
  EXPECT_TRUE(c.QuickCullEntity(collider)) << "8 the collider itself";
  // The trapeze rule.
  ETrapezeEntity* trap = Make<ETrapezeEntity>("trapeze", EVec3(0, 0, 0));
  EXPECT_FALSE(c.QuickCullEntity(trap)) << "7 trapeze not asked";
  c.dwFlags |= kCOLLIDEFLAG_IgnoreTrapeze;
  EXPECT_TRUE(c.QuickCullEntity(trap)) << "7 trapeze";
  EXPECT_FALSE(c.QuickCullEntity(other)) << "7 other classes";
}

TEST_F(CollisionQuery, NearestEntityAndStatistics) {
  Wall("far", 60);
  QueryWall* nearW = Wall("near", 30);
  QueryWall* hidden = Wall("hidden", 10);
  hidden->SetVisible(false);
  ECollide c(nullptr);
  c.fPushDist = 0.0f;
  ASSERT_TRUE(m_cm.LineCheck(EVec3(0, 0, 0), EVec3(100, 0, 0), c, nullptr, 2.0f));
  EXPECT_EQ(c.pEntity, nearW);
  // The plane at 30 less the radius 2, with no push distance. The hidden wall at 10 would have
  // stopped the motion at 8 had it been tested.
  EXPECT_NEAR(c.vEnd.x, 28.0f, 1e-4f);
  EXPECT_EQ(g_CollideStats.nEntitiesRejected, 1u);
  EXPECT_EQ(g_CollideStats.nEntitiesPassed, 2u);
  // Entities switched off; and with no geometry flag, ignoring spheres skips them too.
  ECollide off(nullptr);
  off.dwFlags |= kCOLLIDEFLAG_IgnoreEntities;
  EXPECT_FALSE(m_cm.LineCheck(EVec3(0, 0, 0), EVec3(100, 0, 0), off, nullptr, 2.0f));
  ECollide none(nullptr);
  none.dwFlags = kCOLLIDEFLAG_IgnoreSpheres;
  EXPECT_FALSE(m_cm.LineCheck(EVec3(0, 0, 0), EVec3(100, 0, 0), none, nullptr, 2.0f));
  // The one test is from the first query; the two switched-off queries never reached the wall.
  EXPECT_EQ(nearW->m_nTests, 1);
}

TEST_F(CollisionQuery, SphereSetReportsTheLastSphereThatHitNearer) {
  Wall("wall", 50);
  ECollide c(nullptr);
  c.fPushDist = 0.0f;
  c.eSrcType = CPT_Spheres;
  c.nSpheres = 3;
  c.aSpheres[0] = ESphere(EVec3(0, 0, 0), 1.0f);
  c.aSpheres[1] = ESphere(EVec3(-20, 0, 0), 1.0f);  // behind the others: never nearer
  c.aSpheres[2] = ESphere(EVec3(5, 0, 0), 1.0f);    // ahead: hits nearer
  c.InitSegment(EVec3(0, 0, 0), EVec3(100, 0, 0));
  // The spheres touch after 50 - 1 - 0 = 49, 50 - 1 + 20 = 69 and 50 - 1 - 5 = 44 units. The
  // second cannot beat 49 and the third does.
  ASSERT_TRUE(m_cm.CheckCollision(c));
  EXPECT_EQ(c.iSrcPrimitive, 2);
  EXPECT_EQ(c.eSrcType, CPT_Spheres);
  // The end is that of the motion, not of the sphere that hit: sphere 2 itself has its centre at
  // 49 by then.
  EXPECT_NEAR(c.vEnd.x, 44.0f, 1e-4f);
  // Sphere 2 further back than sphere 0: sphere 0 and its contact stay.
  c.aSpheres[2] = ESphere(EVec3(-5, 0, 0), 1.0f);
  // The first query shortened the record, so the full motion has to be set again. Sphere 2 would
  // now need 54 units, more than the 49 of sphere 0.
  c.InitSegment(EVec3(0, 0, 0), EVec3(100, 0, 0));
  ASSERT_TRUE(m_cm.CheckCollision(c));
  EXPECT_EQ(c.iSrcPrimitive, 0);
  EXPECT_NEAR(c.vEnd.x, 49.0f, 1e-4f);
}

TEST_F(CollisionQuery, UnsupportedCollidersLoseTheirFlagsOnce) {
  QueryWall* e = Wall("mover", -500);
  e->GetPhysics()->SetCollisionType(CPT_Triangles);
  e->GetPhysics()->SetFlag(PHYSICS_COLLIDER | PHYSICS_APPLYGRAVITY, true);
  // The first pass strips both flags and logs a line for each. The second finds nothing left to
  // strip, which is why the counts below stay at 1.
  for (int i = 0; i < 2; i++) {
    ECollide c(e);
    EXPECT_EQ(c.eSrcType, CPT_Triangles);
    c.InitSegment(EVec3(0, 0, 0), EVec3(100, 0, 0));
    EXPECT_FALSE(m_cm.CheckCollision(c));
  }
  EXPECT_EQ(Count("mover: not allowed to have PHYSICS_COLLIDER -- disabling"), 1);
  EXPECT_EQ(Count("mover: not allowed to have PHYSICS_APPLYGRAVITY -- disabling"), 1);
  EXPECT_FALSE(e->GetPhysics()->GetFlag(PHYSICS_COLLIDER));
  EXPECT_FALSE(e->GetPhysics()->GetFlag(PHYSICS_APPLYGRAVITY));
  ECollide c(nullptr);
  // With no collider there is no entity to name or to take flags from, so the message speaks of
  // the trace type.
  c.eSrcType = CPT_Capsules;
  c.InitSegment(EVec3(0, 0, 0), EVec3(1, 0, 0));
  EXPECT_FALSE(m_cm.CheckCollision(c));
  EXPECT_EQ(Count("Trace of type Capsules is unsupported"), 1);
}

TEST_F(CollisionQuery, InitForTakesShapeLayersAndIgnoreEntity) {
  QueryWall* e = Wall("shape", 0);
  QueryWall* ign = Wall("ign", 500);
  EPhysics* phys = e->GetPhysics();
  phys->SetFlag(PHYSICS_IGNORELAYER1 | PHYSICS_IGNORELAYER4, true);
  phys->SetCollideIgnoreEntity(ign);
  phys->SetCollisionType(CPT_OneSphere);
  const ESphere centred(EVec3(0, 0, 0), 7.0f);
  phys->SetCollision(&centred, 1);
  ECollide one(e);
  EXPECT_EQ(one.fRadius, 7.0f);
  EXPECT_EQ(one.pIgnore, ign);
  EXPECT_EQ(one.dwFlags, kCOLLIDEFLAG_Physical | kCOLLIDEFLAG_IgnoreCollideLayer1 | kCOLLIDEFLAG_IgnoreCollideLayer4);
  // Model-space spheres are turned by the transform: 90 degrees about y takes +x to -z.
  const ESphere offset(EVec3(10, 0, 0), 2.0f);
  phys->SetCollision(&offset, 1);
  // An off-centre sphere cannot be described by a radius alone, so setting it changes the
  // collision type as well.
  EXPECT_EQ(phys->GetCollisionType(), CPT_Spheres_ModelSpace);
  EMat4 turn = MatrixRotateY(90.0f);
  ECollide set(nullptr);
  // The spheres come out already turned, and so the record's type is CPT_Spheres and no longer the
  // model-space one.
  set.InitFor(e, &turn);
  EXPECT_EQ(set.eSrcType, CPT_Spheres);
  EXPECT_EQ(set.nSpheres, 1);
  const EVec3 expect = turn.Mul3Vec3(EVec3(10, 0, 0));
  EXPECT_NEAR(set.aSpheres[0].centre.x, expect.x, 1e-4f);
  EXPECT_NEAR(set.aSpheres[0].centre.z, expect.z, 1e-4f);
  EXPECT_NEAR(std::fabs(set.aSpheres[0].centre.z), 10.0f, 1e-3f);
  // No sphere: a ray.
  phys->SetCollision(nullptr, 0);
  phys->SetCollisionType(CPT_Spheres);
  ECollide ray(e);
  EXPECT_EQ(ray.eSrcType, CPT_OneSphere);
  EXPECT_EQ(ray.fRadius, 0.0f);
}

// Every hit in time order, entity before geometry at equal times; the flags
// that switch off entities or geometry hold here as in the nearest-hit query.
TEST_F(CollisionQuery, MultiCheckSortsAndHonoursTheSwitches) {
  MakeFloor();
  QueryWall* w1 = Wall("w1", 40);
  QueryWall* w2 = Wall("w2", 20);
  // QueryWall pushes its results on m_stack, the stack bound in SetUp, so the mark is placed
  // before the first query that fills it.
  EMemMark mark(m_stack);
  ECollide c(nullptr);
  c.fPushDist = 0.0f;
  // Diagonal motion: walls at x 20 and 40, the floor at y 0 (reached at x 50).
  c.InitSegment(EVec3(0, 50, 0), EVec3(100, -50, 0));
  EHitResult* pHead = m_cm.MultiCheckCollision(c);
  std::vector<EEntity*> order;
  for (EHitResult* p = pHead; p; p = p->pNext) order.push_back(p->pEntity);
  // The motion is 100 in x, so the walls are met at times 0.2 and 0.4 and the floor at 0.5. The
  // wall made first is met second, so the order is not that of creation.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], w2);
  EXPECT_EQ(order[1], w1);
  EXPECT_EQ(order[2], nullptr);  // the level geometry: no global entity without an application
  EXPECT_NEAR(pHead->fTime, 0.2f, 1e-4f);
  EXPECT_NEAR(pHead->pNext->pNext->fTime, 0.5f, 1e-4f);
  // The record's motion is left as it was.
  EXPECT_EQ(c.vEnd, EVec3(100, -50, 0));

  c.dwFlags |= kCOLLIDEFLAG_IgnoreEntities;
  pHead = m_cm.MultiCheckCollision(c);
  ASSERT_NE(pHead, nullptr);
  EXPECT_EQ(pHead->pNext, nullptr);
  EXPECT_EQ(pHead->pEntity, nullptr);
  // Assigning drops the flag that ignored entities, so this query sees the two walls and no floor.
  c.dwFlags = kCOLLIDEFLAG_Physical | kCOLLIDEFLAG_IgnoreStaticGeometry;
  pHead = m_cm.MultiCheckCollision(c);
  int n = 0;
  for (EHitResult* p = pHead; p; p = p->pNext) {
    EXPECT_NE(p->pEntity, nullptr);
    n++;
  }
  EXPECT_EQ(n, 2);
  // An entity hit at the same time as the floor comes first.
  c.dwFlags = kCOLLIDEFLAG_Physical | kCOLLIDEFLAG_IgnoreEntities;
  // With entities off the floor is the only hit. Its own time is copied so that the tie is exact;
  // a typed 0.5 could differ in the last bit and decide the order by itself.
  w1->m_fFixedTime = m_cm.MultiCheckCollision(c)->fTime;
  c.dwFlags = kCOLLIDEFLAG_Physical;
  pHead = m_cm.MultiCheckCollision(c);
  ASSERT_NE(pHead, nullptr);
  ASSERT_NE(pHead->pNext, nullptr);
  ASSERT_NE(pHead->pNext->pNext, nullptr);
  EXPECT_EQ(pHead->pNext->pEntity, w1);
  EXPECT_EQ(pHead->pNext->pNext->pEntity, nullptr);
  EXPECT_EQ(pHead->pNext->fTime, pHead->pNext->pNext->fTime);
}

}  // namespace

// A hit on a child mesh: the root is its top mesh and the triangle comes back in world space.
TEST_F(CollisionQuery, HitAccessorsFollowTheMeshHierarchy) {
  MakeFloor();
  std::unique_ptr<EMesh> pParent(new EMesh());
  EMesh* pChild = new EMesh();
  // This second model points at the same tree as the floor's, so both cases below start from the
  // same local triangle.
  EModel* pModel = new EModel();
  pModel->m_pCollisionTree = &m_tree;
  pChild->SetModel(pModel);
  pParent->AddChild(pChild);
  pParent->SetPosition(EVec3(10, 0, 0));
  pChild->SetPosition(EVec3(0, 50, 0));
  // With scale 1 and no rotation set, the world triangle is the local one plus an offset.
  for (EMesh* m : {pParent.get(), pChild}) m->SetScale(EVec3(1, 1, 1));
  ECollide c(nullptr);
  c.eCollisionType = CCT_TriInterior;
  c.iDstPrimitive = 1;
  const ETri3 local = m_tree.GetTri(1);
  struct Case {
    EMesh* pMesh;
    EMesh* pRoot;
    EVec3 vOffset;
  };
  // The child's offset adds its parent's (10, 0, 0) to its own (0, 50, 0). The floor mesh has no
  // parent and is its own root.
  const Case cases[] = {{pChild, pParent.get(), EVec3(10, 50, 0)}, {&m_mesh, &m_mesh, EVec3(0, 0, 0)}};
  for (const Case& k : cases) {
    c.pMesh = k.pMesh;
    EXPECT_EQ(c.GetMesh(), k.pMesh);
    EXPECT_EQ(c.GetRootMesh(), k.pRoot);
    const ETri3 t = c.GetCollidePoly();
    EXPECT_EQ(t.p0, local.p0 + k.vOffset);
    EXPECT_EQ(t.p1, local.p1 + k.vOffset);
    EXPECT_EQ(t.p2, local.p2 + k.vOffset);
  }
}

TEST_F(CollisionQuery, ADomainQueriesItsManagerAndTakesItsOwnEntitiesToANewOne) {
  QueryWall* wall = Wall("wall", 30);
  // The child domain starts with the same manager as its parent, so both walls are filed in m_cm
  // at first.
  EDomain* kept = m_pDomain->CreateChildDomain("Kept");
  QueryWall* behind = new QueryWall(kept, "behind");
  behind->InitEntity(kept);
  Place(behind, EVec3(60, 0, 0), CPT_OneSphere);
  behind->m_fWallX = 60;
  // A line check along +x over 200 units (radius 2): the entity hit, or null.
  auto Hit = [](auto check, float from) -> EEntity* {
    ECollide c(nullptr);
    c.fPushDist = 0.0f;
    // A miss gives null, so one comparison covers both whether something was hit and what it was.
    return check(EVec3(from, 0, 0), EVec3(from + 200, 0, 0), c) ? c.pEntity : nullptr;
  };
  auto ByDomain = [&](const EVec3& a, const EVec3& b, ECollide& c) {
    return m_pDomain->LineCheck(a, b, c, nullptr, 2.0f);
  };
  auto ByOld = [&](const EVec3& a, const EVec3& b, ECollide& c) { return m_cm.LineCheck(a, b, c, nullptr, 2.0f); };
  EXPECT_EQ(wall, Hit(ByDomain, 0));

  const uint16_t iIndex = wall->GetCollisionIndex();
  m_pDomain->SetCollisionManager(&m_cm);
  EXPECT_EQ(iIndex, wall->GetCollisionIndex()) << "the same manager changes nothing";

  // This manager dies at the end of the test, before TearDown deletes the wall and the domain. The
  // domain has to be handed back to m_cm before that.
  ECollisionManager moved(false);
  m_pDomain->SetCollisionManager(&moved);
  EXPECT_EQ(&moved, m_pDomain->GetCollisionManager());
  EXPECT_EQ(&m_cm, kept->GetCollisionManager()) << "child domains keep theirs";
  EXPECT_EQ(1, moved.GetNumRegistered());
  EXPECT_EQ(1, m_cm.GetNumRegistered()) << "only the child domain's entity stays";
  EXPECT_EQ(&moved, wall->GetPhysics()->GetCollisionManager());
  EXPECT_EQ(&m_cm, behind->GetPhysics()->GetCollisionManager());
  EXPECT_EQ(wall, Hit(ByDomain, 0));
  EXPECT_EQ(behind, Hit(ByOld, 0)) << "the old manager no longer holds the wall";

  // Moving the wall re-files it in the new manager's grid.
  wall->m_fWallX = 1000;
  // The plane was moved by hand just above; this call moves the entity, and the manager re-files
  // it without a call to Update.
  wall->GetPhysics()->InitPosition(EVec3(1000, 0, 0));
  EXPECT_EQ(wall, Hit(ByDomain, 900));
  EXPECT_EQ(nullptr, Hit(ByDomain, 0)) << "nothing is left where it was";
  EXPECT_EQ(behind, Hit(ByOld, 0));
  // The whole query goes to the domain's manager.
  ECollide q(nullptr);
  q.fPushDist = 0.0f;
  q.fRadius = 2.0f;
  q.InitSegment(EVec3(900, 0, 0), EVec3(1100, 0, 0));
  ASSERT_TRUE(m_pDomain->CheckForCollision(q));
  EXPECT_EQ(wall, q.pEntity);
  // The plane at 1000 less the radius 2, which is 98 units into a motion of 200.
  EXPECT_NEAR(998.0f, q.vEnd.x, 1e-3f);

  m_pDomain->SetCollisionManager(&m_cm);
  EXPECT_EQ(0, moved.GetNumRegistered());
  EXPECT_EQ(2, m_cm.GetNumRegistered());
  // The start at 900 lies past the plane at 60, so only the returned wall can answer.
  EXPECT_EQ(wall, Hit(ByOld, 900));
}

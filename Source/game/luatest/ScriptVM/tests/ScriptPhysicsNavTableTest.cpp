// Every physics, collision and navigation native through the interpreter:
// its worked call, its wrong count and its unresolved entity, then the
// families' behaviours over a level of real collision trees: a floor whose
// polygons carry nav bytes, a nav mesh of two sub-meshes with a gap and a
// link between them, and a crate of mesh geometry without nav mesh.
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Entity/PlayerEntity.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "NativeTable.h"
#include "NavMeshWriter.h"
#include "ScriptPhysicsWorld.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/TriCache.h"

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;
using nativetable::WrongCountLine;

namespace {

// Two strips of floor at y = 0, 100 deep in z: sub-mesh 0 from x = 0 to
// 200, sub-mesh 1 from x = 300 to 500; nothing in the gap.
const float kStrips[2] = {0.0f, 300.0f};

}  // namespace

// Reaches the cameras' shared collision history: where a sphere was found
// clear of the scene and where a point was found outside it.
class ECameraTestProbe {
public:
  // Marks every entry of both histories as seen, the indices off 0.
  static void Remember() {
    for (int i = 0; i < ECamera::kCOLLISION_HISTORY; ++i) {
      ECamera::sm_pInsideSphereHistory[i] = ESphere(EVec3((float)i, 0.0f, 0.0f), 5.0f);
      ECamera::sm_pvOutsidePointHistory[i] = EVec3(0.0f, (float)i, 0.0f);
    }
    ECamera::sm_iInsideSphereIndex = 7;
    ECamera::sm_iOutsidePointIndex = 9;
  }
  // What is left of Remember(): its entries and its indices.
  static int Remembered() {
    int n = ECamera::sm_iInsideSphereIndex != 0 ? 1 : 0;
    n += ECamera::sm_iOutsidePointIndex != 0 ? 1 : 0;
    for (int i = 0; i < ECamera::kCOLLISION_HISTORY; ++i) {
      if (ECamera::sm_pInsideSphereHistory[i].radius != 0.0f) ++n;
      if (ECamera::sm_pvOutsidePointHistory[i] == EVec3(0.0f, (float)i, 0.0f)) ++n;
    }
    return n;
  }
};

class ScriptPhysicsNavTest : public ScriptPhysicsTest {
protected:
  void SetUp() override {
    ScriptPhysicsTest::SetUp();
    BuildLevel();
    BuildCrate();
    m_pRunner.reset(new Runner(vm, m_Dir, m_Lines));
    ASSERT_TRUE(Run("g_TempVec1 = {} g_TempVec2 = {}"));
    m_pBall = Ball("Ball", EVec3(30, 10, 30), 10.0f);
    m_pTarget = Ball("Target", EVec3(170, 10, 20), 10.0f);
    m_pFar = Ball("Far", EVec3(450, 10, 50), 10.0f);
  }
  void TearDown() override {
    Run("SetGroundNav(1) StraightNav(1) SelectNavMesh() SelectNavGroup()");
    m_pRunner.reset();
    EPlayerPhysicsInt::DisableOOWKludge(false);
    ScriptPhysicsTest::TearDown();
  }
  Outcome Call(const std::string& call) { return m_pRunner->Call(call); }

  int Vert(float x, float z) {
    for (size_t i = 0; i < m_verts.size(); ++i)
      if (m_verts[i].x == x && m_verts[i].z == z) return (int)i;
    m_verts.push_back(EVec3(x, 0.0f, z));
    return (int)m_verts.size() - 1;
  }
  // The floor tree and the scene's nav mesh over it.
  void BuildLevel() {
    std::vector<collisionwriter::Poly> polys;
    std::vector<NavPlaygroundDesc> pgs(2);
    for (int pg = 0; pg < 2; ++pg) {
      std::vector<std::array<int, 3>> tris;
      for (int c = 0; c < 2; ++c) {
        const float x = kStrips[pg] + 100.0f * (float)c;
        const int a = Vert(x, 0), b = Vert(x + 100, 0), cc = Vert(x, 100), d = Vert(x + 100, 100);
        tris.push_back({a, b, cc});
        tris.push_back({b, d, cc});
      }
      for (size_t t = 0; t < tris.size(); ++t) {
        collisionwriter::Poly p;
        for (int k = 0; k < 3; ++k) p.v[k] = (uint32_t)tris[t][k];
        p.flags = kSurfacePhysical | kSurfaceNav;
        p.nav = (uint32_t)pg | ((uint32_t)t << 8);
        NavPolyDesc n;
        n.collisionPoly = (int32_t)polys.size();
        for (int k = 0; k < 3; ++k) {
          const int from = tris[t][k], to = tris[t][(k + 1) % 3];
          for (size_t u = 0; u < tris.size(); ++u)
            for (int j = 0; j < 3 && u != t; ++j)
              if (tris[u][j] == to && tris[u][(j + 1) % 3] == from) n.neighbour[k] = (int32_t)u;
        }
        polys.push_back(p);
        pgs[pg].polys.push_back(n);
      }
    }
    NavLinkDesc east, west;
    east.poly = 3;
    east.name = "East";
    west.poly = 0;
    west.name = "West";
    pgs[0].links.push_back(east);
    pgs[1].links.push_back(west);
    const std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(m_verts, polys, 317);
    quadgeometry::NamedTreeReader s(bytes, 317, "level.col");
    ASSERT_TRUE(m_tree.Read(s));
    EModel* pModel = new EModel();
    pModel->m_pCollisionTree = &m_tree;
    m_mesh.SetModel(pModel);
    m_mesh.SetScale(EVec3(1, 1, 1));
    ECollisionManager::sm_CM.SetRootDomainCollision(&m_mesh);
    std::vector<uint8_t> navBytes;
    WriteNavMesh(pgs, 315, navBytes);
    EMemReader nr(navBytes.data(), (unsigned)navBytes.size());
    ENavMesh* pNav = new ENavMesh();
    ASSERT_TRUE(pNav->Read(nr, 315, 2));
    ASSERT_NE(nullptr, app.GetSceneManager()->GetCurrentScene());
    ASSERT_TRUE(app.GetSceneManager()->GetCurrentScene()->AdoptNavMesh(pNav));
    pNav->SetMesh(&m_mesh);  // its triangles: the floor is not in a domain here
    m_pNav = pNav;
  }
  // A crate: a top of mesh geometry 50 above its origin, 40 wide; its mesh
  // has no nav mesh.
  void BuildCrate() {
    quadgeometry::QuadGeometry g;
    g.Quad(EVec3(0, 50, 0), EVec3(0, 1, 0), EVec3(20, 0, 0), EVec3(0, 0, 20));
    const std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(g.v, g.p, 317);
    quadgeometry::NamedTreeReader s(bytes, 317, "crate.col");
    ASSERT_TRUE(m_crateTree.Read(s));
    EModel* pModel = new EModel();
    pModel->m_pCollisionTree = &m_crateTree;
    m_crateMesh.SetModel(pModel);
    m_crateMesh.SetScale(EVec3(1, 1, 1));
    m_pCrate = Make("Crate", EVec3(150, 0, 80));
    m_pCrate->SetMesh(&m_crateMesh, true);
    m_pCrate->GetPhysics()->SetCollisionType(CPT_Triangles);
    m_pCrate->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    ECollisionManager::sm_CM.Update(m_pCrate);
  }
  // The centroid of a triangle of sub-mesh pg.
  EVec3 Centroid(int pg, int poly) {
    EVec3 tri[3];
    EXPECT_TRUE(m_pNav->GetPlayground(pg)->GetCollisionTri(poly, tri));
    return (tri[0] + tri[1] + tri[2]) * (1.0f / 3.0f);
  }
  std::vector<float> Nums(const Outcome& o) {
    std::vector<float> v;
    for (const std::string& s : o.results) v.push_back(s == "nil" ? NAN : (float)atof(s.c_str()));
    return v;
  }

  std::unique_ptr<Runner> m_pRunner;
  std::vector<EVec3> m_verts;
  ENavMesh* m_pNav = nullptr;
  ECollisionTree m_crateTree;
  EMesh m_crateMesh;
  EMeshEntity* m_pCrate = nullptr;
  EMeshEntity* m_pBall = nullptr;
  EMeshEntity* m_pTarget = nullptr;
  EMeshEntity* m_pFar = nullptr;
};

namespace {

struct NavRow {
  const char* worked;   // the worked call
  const char* results;  // its results joined by ", ", null when not compared
  const char* wrong;    // a call with a wrong count, null when the count is not checked
  const char* need;     // what the count trace says
  const char* nobody;   // the worked call with an entity that does not resolve, or null
};

// Rows run in order on the same world, so a getter reads its setter's value.
const NavRow kNavRows[] = {
    // Collision queries.
    {"CheckForCollision(50, 100, 50, 50, -100, 50)", "1, 50, 0, 50, 0, 1, 0, nil", "CheckForCollision(1, 2, 3)",
     "need 6-10", nullptr},
    {"MultiCheckCollision(50, 100, 50, 50, -100, 50, function() end)", "", "MultiCheckCollision(1)", "need 7-12",
     nullptr},
    {"SetSwitchableCollisionEnable(2, 1)", "", "SetSwitchableCollisionEnable(2)", "need 2", nullptr},
    {"SnapEntityToGround('Ball')", "", "SnapEntityToGround()", "need 1-2", "SnapEntityToGround('Nobody')"},
    {"GetEntityGround('Ball')", "nil", "GetEntityGround()", "need 1", "GetEntityGround('Nobody')"},
    {"GetEntityTouching('Ball')", "nil", "GetEntityTouching()", "need 1", "GetEntityTouching('Nobody')"},
    // Physics properties.
    {"GetWallMaterial()", "0", "GetWallMaterial(1)", "need 0", nullptr},
    {"IsSurfaceFlagSet('Ball', 1)", "0", "IsSurfaceFlagSet('Ball')", "need 2", "IsSurfaceFlagSet('Nobody', 1)"},
    {"GetGroundMaterial('Ball')", "0", "GetGroundMaterial()", "need 1", "GetGroundMaterial('Nobody')"},
    {"GetTriggerSurfaceNormal('Ball')", "0, 1, 0", "GetTriggerSurfaceNormal()", "need 1-2",
     "GetTriggerSurfaceNormal('Nobody')"},
    {"GetTriggerSurfaceDistance('Ball')", "3.40282e+38", "GetTriggerSurfaceDistance()", "need 1",
     "GetTriggerSurfaceDistance('Nobody')"},
    {"GetTriggerSurfaceNumber('Ball')", "0", "GetTriggerSurfaceNumber()", "need 1",
     "GetTriggerSurfaceNumber('Nobody')"},
    {"GetCollisionMaterialNumber('Ball')", "0", "GetCollisionMaterialNumber()", "need 1",
     "GetCollisionMaterialNumber('Nobody')"},
    {"SetEntityStepHeight('Ball', 12)", "", "SetEntityStepHeight('Ball')", "need 2",
     "SetEntityStepHeight('Nobody', 12)"},
    {"SetEntityCollideCylinder('Ball', 10, 25)", "", "SetEntityCollideCylinder('Ball', 10)", "need 3",
     "SetEntityCollideCylinder('Nobody', 10, 25)"},
    {"SetEntityCollideSphere('Ball', 12)", "", "SetEntityCollideSphere('Ball')", "need 2-6",
     "SetEntityCollideSphere('Nobody', 12)"},
    {"GetEntityCollideSpheres('Ball')", "12, 0, 0, 0", "GetEntityCollideSpheres()", "need 1",
     "GetEntityCollideSpheres('Nobody')"},
    {"SetEntityCollideGeometry('Crate')", "", "SetEntityCollideGeometry()", "need 1",
     "SetEntityCollideGeometry('Nobody')"},
    {"HasCollideGeometry('Crate')", "1", "HasCollideGeometry()", "need 1", "HasCollideGeometry('Nobody')"},
    {"SetEntitySplineRadius('Ball', 3)", "", "SetEntitySplineRadius('Ball')", "need 2",
     "SetEntitySplineRadius('Nobody', 3)"},
    {"GetEntityCollideType('Ball')", "1", "GetEntityCollideType()", "need 1", "GetEntityCollideType('Nobody')"},
    {"SetEntityCollideIgnoreEntity('Ball', 'Target', 2)", "", "SetEntityCollideIgnoreEntity('Ball', 'Target')",
     "need 3", "SetEntityCollideIgnoreEntity('Nobody', 'Target', 2)"},
    {"SetPhysicsState('Ball', 5)", "", "SetPhysicsState('Ball')", "need 2-3", "SetPhysicsState('Nobody', 5)"},
    {"GetPhysicsState('Ball', 5)", "1", "GetPhysicsState('Ball')", "need 2", "GetPhysicsState('Nobody', 5)"},
    {"SetPhysicsFlag('Ball', 512, 1)", "", "SetPhysicsFlag('Ball', 512)", "need 3",
     "SetPhysicsFlag('Nobody', 512, 1)"},
    {"GetPhysicsFlag('Ball', 2)", "1", "GetPhysicsFlag('Ball')", "need 2", "GetPhysicsFlag('Nobody', 2)"},
    {"SetCollideLayer('Ball', 1, 1)", "", "SetCollideLayer('Ball', 1)", "need 3", "SetCollideLayer('Nobody', 1, 1)"},
    {"IgnoreCollideLayer('Ball', 2, 1)", "", "IgnoreCollideLayer('Ball', 2)", "need 3",
     "IgnoreCollideLayer('Nobody', 2, 1)"},
    {"MI_DisableFallOffBall(1)", "", "MI_DisableFallOffBall()", "need 1", nullptr},
    {"MM_DisableOOWKludge(1)", "", "MM_DisableOOWKludge()", "need 1", nullptr},
    {"CubeGravityForAll(0, 0, 0, 10, 100)", "", "CubeGravityForAll(0, 0, 0, 10)", "need 5", nullptr},
    {"GetPhysicsConstant(1)", "0.2", "GetPhysicsConstant()", "need 1", nullptr},
    {"SetMass('Ball', 3)", "", "SetMass('Ball')", "need 2", "SetMass('Nobody', 3)"},
    {"SetPushParams('Ball', 4, 100)", "", "SetPushParams('Ball', 4)", "need 3", "SetPushParams('Nobody', 4, 100)"},
    {"GetPushParams('Ball')", "4, 100", "GetPushParams()", "need 1", "GetPushParams('Nobody')"},
    {"DebugDumpPhysics('Ball')", "", "DebugDumpPhysics()", "need 1", "DebugDumpPhysics('Nobody')"},
    {"Rail_ShowClosestPoints(0, 0, 0, 'Ball')", "", nullptr, nullptr, nullptr},
    {"PrecomputeTrajectory('Ball', 0, 100, 0, 1)", nullptr, "PrecomputeTrajectory('Ball')", "need 5",
     "PrecomputeTrajectory('Nobody', 0, 100, 0, 1)"},
    // Navigation.
    {"SetGroundNav(1)", "", "SetGroundNav()", "need 1", nullptr},
    {"FindPathToEntity('Ball', 'Target', 1, 1)", "0, 0, 0, 1", "FindPathToEntity('Ball')", "need 2-5",
     "FindPathToEntity('Nobody', 'Target', 1, 1)"},
    {"FindPathToPosition('Ball', 170, 0, 20, 1, 1)", "0, 0, 0, 1", "FindPathToPosition('Ball', 1, 2)", "need 4-10",
     "FindPathToPosition('Nobody', 170, 0, 20, 1, 1)"},
    {"IsPositionOnPath(30, 5, 30)", "1", "IsPositionOnPath(30, 5)", "need 3-6", nullptr},
    {"IsEntityOnPath('Ball', 1)", "1", "IsEntityOnPath()", "need 1-2", "IsEntityOnPath('Nobody', 1)"},
    {"IsPathToEntitySolid('Ball', 'Target', 1)", "1", "IsPathToEntitySolid('Ball')", "need 2-5",
     "IsPathToEntitySolid('Nobody', 'Target', 1)"},
    {"IsPathToPositionSolid('Ball', 170, 0, 20, 1)", "1", "IsPathToPositionSolid('Ball', 1, 2)", "need 4-7",
     "IsPathToPositionSolid('Nobody', 170, 0, 20, 1)"},
    {"GetPathInfo('Ball', 1)", "0, 0", "GetPathInfo()", "need 1-2", "GetPathInfo('Nobody', 1)"},
    {"SlerpVectors(1, 0, 0, 1, 0, 0, 0.5)", nullptr, "SlerpVectors(1, 0, 0)", "need 7", nullptr},
    {"RegisterNavLink(1, 2, 3, 4, 5, 6)", "", "RegisterNavLink(1)", "need 6-7", nullptr},
    {"ConnectNavLinks(nil, 'East', nil, 'West')", "", "ConnectNavLinks(nil, 'East')", "need 4-5", nullptr},
    {"DisconnectNavLink(nil, 'East')", "", "DisconnectNavLink(nil)", "need 2-4", nullptr},
    {"SetNavGroup('Ball', 2)", "", "SetNavGroup('Ball')", "need 2", "SetNavGroup('Nobody', 2)"},
    {"SelectNavMesh(1)", "", nullptr, nullptr, nullptr},
    {"SelectNavGroup(3)", "", nullptr, nullptr, nullptr},
    {"RegisterNavObstacle('Ball', 25)", "", "RegisterNavObstacle('Ball')", "need 2",
     "RegisterNavObstacle('Nobody', 25)"},
    {"DeregisterNavObstacle('Ball')", "", "DeregisterNavObstacle()", "need 1", "DeregisterNavObstacle('Nobody')"},
    {"ListNavObstacles('Ball')", "", "ListNavObstacles()", "need 1", "ListNavObstacles('Nobody')"},
    {"RenderReachable('Ball')", "", "RenderReachable()", "need 1", "RenderReachable('Nobody')"},
    {"DumpNavMeshInfo()", "", nullptr, nullptr, nullptr},
    {"StraightNav(1)", "", "StraightNav()", "need 1", nullptr},
};

}  // namespace

TEST_F(ScriptPhysicsNavTest, EveryNativeHasItsWorkedCallWrongCountAndUnresolvedEntity) {
  EPlayerEntity* pPlayer = EPlayerEntity::Create(app.m_pMainDomain, "Player");
  app.m_pPlayer = pPlayer;
  std::set<std::string> names;
  for (const NavRow& r : kNavRows) {
    SCOPED_TRACE(r.worked);
    names.insert(NameOf(r.worked));
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan) << ::testing::PrintToString(o.lines);
    if (r.results) {
      EXPECT_EQ(r.results, o.Results()) << ::testing::PrintToString(o.lines);
    }
    if (r.wrong) {
      o = Call(r.wrong);
      EXPECT_EQ("", o.Results());
      ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
      EXPECT_EQ(WrongCountLine(r.wrong, r.need), o.lines[0]);
    }
    if (r.nobody) {
      const EVec3 vBall = m_pBall->GetPosition();
      const uint32_t dwFlags = m_pBall->GetPhysics()->GetFlags();
      o = Call(r.nobody);
      EXPECT_EQ("", o.Results());
      ASSERT_FALSE(o.lines.empty());
      EXPECT_NE(std::string::npos, o.lines[0].find("Could not find script object named 'Nobody'")) << o.lines[0];
      EXPECT_EQ(vBall, m_pBall->GetPosition());
      EXPECT_EQ(dwFlags, m_pBall->GetPhysics()->GetFlags());
    }
  }
  EXPECT_EQ(59u, names.size());

  // GetPhysicsConstant is registered once, by this family.
  int nConstant = 0;
  for (ELuaHelper* p = ELuaHelper::sm_Head; p; p = p->m_pNext) nConstant += strcmp(p->m_szName, "GetPhysicsConstant") == 0;
  EXPECT_EQ(1, nConstant);
}

TEST_F(ScriptPhysicsNavTest, SweepFindsNoCrash) {
  std::vector<std::string> natives;
  for (const NavRow& r : kNavRows) natives.push_back(NameOf(r.worked));
  const uint32_t uStale = m_pFar->GetScriptId();
  app.DelayedDelete(m_pFar);
  m_pFar = nullptr;
  char szStale[32];
  snprintf(szStale, sizeof(szStale), "%u", uStale);
  const std::vector<std::string> failed = m_pRunner->Sweep(natives, szStale);
  EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
}

TEST_F(ScriptPhysicsNavTest, CollisionQueriesAlongSegments) {
  // The level: a hit with the floor's normal and no entity; start = end
  // answers no hit at the start point.
  EXPECT_EQ("0, 50, 5, 50, 0, 0, 0, nil", Call("CheckForCollision(50, 5, 50, 50, 5, 50)").Results());
  // A scripted entity's sphere answers its table; flags 8 look past it.
  m_pBall->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
  ECollisionManager::sm_CM.Update(m_pBall);
  EXPECT_EQ("Ball", Call("CheckForCollision(30, 100, 30, 30, -100, 30)").results.back());
  EXPECT_EQ("1, 30, 0, 30, 0, 1, 0, nil", Call("CheckForCollision(30, 100, 30, 30, -100, 30, 8)").Results());

  // Every hit in time order; the two shared tables hold the latest hit.
  ASSERT_TRUE(Run("gHits = {} gSeen = nil\n"
                  "function OnHit(t, p, n, e) tinsert(gHits, {t = t, y = p.y, who = NameOf(e)}) gSeen = p end\n"
                  "MultiCheckCollision(30, 100, 30, 30, -100, 30, OnHit)"));
  ASSERT_EQ(2.0f, Num("getn(gHits)"));
  EXPECT_LT(Num("gHits[1].t"), Num("gHits[2].t"));
  EXPECT_EQ("Ball", Str("gHits[1].who"));
  EXPECT_NEAR(0.0f, Num("gSeen.y"), 1e-3f);
  EXPECT_EQ(1.0f, Num("gSeen == g_TempVec1 and 1 or 0"));
  // A callback's script error unwinds past the native and releases its mark.
  const unsigned uUsed = GetThreadLocalStack()->GetUsedBytes();
  EXPECT_FALSE(Run("MultiCheckCollision(30, 100, 30, 30, -100, 30, function() error('boom') end)"));
  EXPECT_EQ(uUsed, GetThreadLocalStack()->GetUsedBytes());
  EXPECT_EQ(nullptr, GetThreadLocalStack()->GetTopMark());
}

// Switching a group empties every triangle cache and the cameras' collision
// history, also when the group already was as asked (the mask setter alone
// empties the caches only on a change); a refused group keeps both.
TEST_F(ScriptPhysicsNavTest, SwitchingAGroupForgetsTheCachedTrianglesAndTheCameraHistory) {
  ETriCache near(200.0f, kSurfacePhysical, "near", nullptr);
  ETriCache far(200.0f, kSurfacePhysical, "far", nullptr);
  auto fill = [&] {
    near.Fill(ESphere(EVec3(50, 0, 50), 100.0f));
    far.Fill(ESphere(EVec3(400, 0, 50), 100.0f));
    ASSERT_GT(near.GetNumTris(), 0);
    ASSERT_GT(far.GetNumTris(), 0);
    ECameraTestProbe::Remember();
  };
  auto cachedTris = [] {
    int n = 0;
    for (ETriCache* p = ETriCache::sm_pHead; p; p = p->GetNext()) n += p->GetNumTris();
    return n;
  };
  const uint32_t dwMask = ECollisionManager::sm_CM.GetCollisionGroupMask() & ~4u;
  ECollisionManager::sm_CM.SetCollisionGroupMask(dwMask);
  const struct {
    const char* call;
    uint32_t mask;  // afterwards
    bool forgets;
  } cases[] = {
      {"SetSwitchableCollisionEnable(0, 1)", dwMask, false},
      {"SetSwitchableCollisionEnable(4, 1)", dwMask, false},
      {"SetSwitchableCollisionEnable(2, 1)", dwMask | 4u, true},
      {"SetSwitchableCollisionEnable(2, 1)", dwMask | 4u, true},  // no change of the mask
      {"SetSwitchableCollisionEnable(2, 0)", dwMask, true},
      {"SetSwitchableCollisionEnable(2, 0)", dwMask, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    fill();
    const int nTris = cachedTris();
    const int nRemembered = ECameraTestProbe::Remembered();
    ASSERT_EQ(2 + 2 * ECamera::kCOLLISION_HISTORY, nRemembered);
    Call(c.call);
    EXPECT_EQ(c.mask, ECollisionManager::sm_CM.GetCollisionGroupMask());
    if (c.forgets) {
      EXPECT_EQ(0, cachedTris());
      EXPECT_EQ(0.0f, near.GetSphere().radius);
      EXPECT_EQ(0.0f, far.GetSphere().radius);
      EXPECT_EQ(0, ECameraTestProbe::Remembered());
    } else {
      EXPECT_EQ(nTris, cachedTris());
      EXPECT_EQ(nRemembered, ECameraTestProbe::Remembered());
    }
  }
}

TEST_F(ScriptPhysicsNavTest, SwitchableGroupsSnapAndTrajectory) {
  const uint32_t dwMask = ECollisionManager::sm_CM.GetCollisionGroupMask();
  for (const char* call : {"SetSwitchableCollisionEnable(0, 1)", "SetSwitchableCollisionEnable(4, 1)",
                           "SetSwitchableCollisionEnable(-1, 1)"}) {
    Outcome o = Call(call);
    ASSERT_EQ(1u, o.lines.size()) << call;
    EXPECT_NE(std::string::npos, o.lines[0].find("Invalid group_id in SetSwitchableCollisionEnable: ")) << o.lines[0];
    EXPECT_EQ(dwMask, ECollisionManager::sm_CM.GetCollisionGroupMask());
  }
  Call("SetSwitchableCollisionEnable(2, 1)");
  EXPECT_EQ(dwMask | 4u, ECollisionManager::sm_CM.GetCollisionGroupMask());
  Call("SetSwitchableCollisionEnable(2, 0)");
  EXPECT_EQ(dwMask & ~4u, ECollisionManager::sm_CM.GetCollisionGroupMask());

  // Snapping lands the sphere on the floor and marks it on the ground; with
  // nothing below the entity stays put and is not marked.
  m_pBall->GetPhysics()->SetPosition(EVec3(30, 200, 30));
  Call("SnapEntityToGround('Ball')");
  EXPECT_NEAR(10.0f, m_pBall->GetPosition().y, 1.5f);
  EXPECT_TRUE(m_pBall->GetPhysicsStateFlag(PHYSICSSTATE_ONGROUND));
  EXPECT_TRUE(m_pBall->GetPhysicsStateFlag(PHYSICSSTATE_ONWALKABLEGROUND));
  EMeshEntity* pLost = Ball("Lost", EVec3(1000, 50, 1000), 5.0f);
  Call("SnapEntityToGround('Lost')");
  EXPECT_EQ(EVec3(1000, 50, 1000), pLost->GetPosition());
  EXPECT_FALSE(pLost->GetPhysicsStateFlag(PHYSICSSTATE_ONGROUND));
  EXPECT_FALSE(pLost->GetPhysicsStateFlag(PHYSICSSTATE_ONWALKABLEGROUND));

  // A throw with no player falls along the world's up axis; its time lies
  // inside the step that hits. Nothing below: no results.
  m_pTarget->GetPhysics()->SetPosition(EVec3(170, 100, 20));
  Outcome o = Call("PrecomputeTrajectory('Target', 0, 0, 0, 1)");
  ASSERT_EQ(5u, o.results.size()) << o.Results();
  EXPECT_EQ("nil", o.results[0]);
  const std::vector<float> v = Nums(o);
  const float g = -GetPhysicsConstant(PHYSICS_GRAVITY);
  const float tLand = sqrtf(2.0f * 110.0f / g);  // the sphere's top at 110 meets the floor
  EXPECT_NEAR(tLand, v[1], 0.05f);
  EXPECT_NEAR(0.0f, v[3], 1.5f);
  EXPECT_EQ("", Call("PrecomputeTrajectory('Lost', 0, 0, 0, 1)").Results());
}

TEST_F(ScriptPhysicsNavTest, ShapesLayersPushAndDump) {
  const struct {
    const char* call;
    const char* spheres;
  } shapes[] = {
      {"SetEntityCollideCylinder('Ball', 10, 25)", "10, 0, 10, 0"},
      {"SetEntityCollideCylinder('Ball', 10, 25.1)", "10, 0, 10, 0, 10, 0, 15.1, 0"},
      {"SetEntityCollideSphere('Ball', 7)", "7, 0, 0, 0, 10, 0, 15.1, 0"},
  };
  for (const auto& s : shapes) {
    Call(s.call);
    EXPECT_EQ(s.spheres, Call("GetEntityCollideSpheres('Ball')").Results()) << s.call;
  }
  // Index 2 on a one-sphere entity fills slot 1 with the default sphere;
  // indices past the table, before it included, are refused.
  Call("SetEntityCollideSphere('Target', 5, 0, 0, 0, 2)");
  EXPECT_EQ("10, 0, 0, 0, 300, 0, 40, 0, 5, 0, 0, 0", Call("GetEntityCollideSpheres('Target')").Results());
  for (const char* idx : {"3", "-1"}) {
    Outcome o = Call(std::string("SetEntityCollideSphere('Target', 9, 1, 2, 3, ") + idx + ")");
    ASSERT_EQ(1u, o.lines.size());
    EXPECT_EQ(std::string("[dostring](1) SetEntityCollideSphere (null): Limit of 3 spheres (") + idx + ")",
              o.lines[0]);
  }
  EXPECT_EQ(3, m_pTarget->GetPhysics()->GetNumCollideSpheres());
  // Not on the player.
  EMeshEntity* pPlayer = MakePlayer(EVec3(0, 0, 0));
  const int nPlayerSpheres = pPlayer->GetPhysics()->GetNumCollideSpheres();
  Outcome o = Call("SetEntityCollideCylinder('Player', 10, 25)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("Don't use SetCollideCylinder on Zol!", o.lines[0]);
  EXPECT_EQ(nPlayerSpheres, pPlayer->GetPhysics()->GetNumCollideSpheres());

  // Layers 1 and 3, and what the dump makes of them.
  const uint32_t dwFlags = m_pBall->GetPhysics()->GetFlags();
  for (const char* call : {"SetCollideLayer('Ball', 0, 1)", "SetCollideLayer('Ball', 5, 1)",
                           "IgnoreCollideLayer('Ball', 5, 1)"}) {
    o = Call(call);
    ASSERT_EQ(1u, o.lines.size()) << call;
    EXPECT_NE(std::string::npos, o.lines[0].find("(null): invalid collide layer")) << o.lines[0];
  }
  EXPECT_EQ(dwFlags, m_pBall->GetPhysics()->GetFlags());
  ASSERT_TRUE(Run("SetCollideLayer('Ball', 1, 1) SetCollideLayer('Ball', 3, 1) IgnoreCollideLayer('Ball', 4, 1)"));
  EXPECT_TRUE(m_pBall->GetPhysics()->GetFlag(PHYSICS_LAYER1 | PHYSICS_LAYER3 | PHYSICS_IGNORELAYER4));
  o = Call("DebugDumpPhysics('Ball')");
  const std::vector<std::string> dump = {"Entity: Ball",   "Type: 3 (Spheres)",     "Collidee: no",
                                         "Collider: YES",  "In layers:     1 3 ", "Ignore layers:    4"};
  EXPECT_EQ(dump, o.lines);

  // Push level and speed keep their low 8 and 16 bits; a mass of 0 is refused.
  Call("SetPushParams('Ball', 300, 70000)");
  EXPECT_EQ("44, 4464", Call("GetPushParams('Ball')").Results());
  const float fMass = m_pBall->GetPhysics()->GetMass();
  ASSERT_TRUE(Run("SetMass('Ball', 0) SetMass('Ball', -2)"));
  EXPECT_EQ(fMass, m_pBall->GetPhysics()->GetMass());

  // Physics state numbers outside the table, and the constants' index.
  const struct {
    const char* call;
    const char* line;
  } refused[] = {
      {"SetPhysicsState('Ball', 60)", "[dostring](1) SetPhysicsState (null): invalid argument 2"},
      {"GetPhysicsState('Ball', -1)", "[dostring](1) GetPhysicsState (null): invalid argument 2"},
      {"GetPhysicsConstant(84)", "WARN: [dostring](1) GetPhysicsConstant (null): invalid value"},
      {"GetPhysicsConstant(-1)", "WARN: [dostring](1) GetPhysicsConstant (null): invalid value"},
  };
  for (const auto& r : refused) {
    o = Call(r.call);
    EXPECT_EQ("", o.Results());
    ASSERT_EQ(1u, o.lines.size()) << r.call;
    EXPECT_EQ(r.line, o.lines[0]);
  }
  o = Call("GetPhysicsConstant(nil)");
  ASSERT_EQ(2u, o.lines.size());
  EXPECT_EQ("[dostring](1) GetPhysicsConstant (null): invalid argument 1", o.lines[1]);
}

TEST_F(ScriptPhysicsNavTest, PlayerSwitches) {
  EPlayerEntity* pPlayer = EPlayerEntity::Create(app.m_pMainDomain, "Player");
  app.m_pPlayer = pPlayer;
  pPlayer->SetWallMaterial(6);
  EXPECT_EQ("6", Call("GetWallMaterial()").Results());
  Call("MI_DisableFallOffBall(1)");
  EXPECT_TRUE(pPlayer->IsFallOffBallDisabled());
  Call("MM_DisableOOWKludge(1)");
  EXPECT_TRUE(EPlayerPhysicsInt::IsOOWKludgeDisabled());
  ASSERT_TRUE(Run("MI_DisableFallOffBall(0) MM_DisableOOWKludge(0)"));
  EXPECT_FALSE(pPlayer->IsFallOffBallDisabled());
  EXPECT_FALSE(EPlayerPhysicsInt::IsOOWKludgeDisabled());
}

TEST_F(ScriptPhysicsNavTest, NavigationProbesPathsAndSolidGround) {
  // Nav groups above 7, negative ones included, become 7 after a warning.
  for (const char* g : {"8", "-1"}) {
    Outcome o = Call(std::string("SetNavGroup('Ball', ") + g + ")");
    ASSERT_EQ(1u, o.lines.size());
    EXPECT_EQ(std::string("WARN: Are you *really* using nav group ") + g + "?", o.lines[0]);
    EXPECT_EQ(7u, m_pBall->GetPhysics()->GetNavGroup());
  }
  // Steering: a unit direction along the floor towards the target; the
  // path query puts the mover into its group.
  std::vector<float> v = Nums(Call("FindPathToEntity('Ball', 'Target', 0, 1, 0)"));
  ASSERT_EQ(4u, v.size());
  EXPECT_NEAR(1.0f, sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1e-4f);
  EXPECT_NEAR(0.0f, v[1], 1e-4f);
  EXPECT_GT(v[0], 0.0f);
  EXPECT_EQ(1.0f, v[3]);
  EXPECT_EQ(0u, m_pBall->GetPhysics()->GetNavGroup());

  // A mover on the crate stands on mesh geometry without nav mesh: off the
  // mesh, though nav floor lies below the crate.
  Ball("Climber", EVec3(150, 60, 80), 5.0f);
  EXPECT_EQ("0", Call("IsEntityOnPath('Climber', 1)").Results());
  EXPECT_EQ("", Call("FindPathToEntity('Climber', 'Target', 0, 1)").Results());
  EXPECT_EQ("2", Call("IsPathToEntitySolid('Climber', 'Target', 1)").Results());

  // Solid ground: 1 on one sub-mesh; across the gap, once the links are
  // connected, 0 and a landing point on the far side (a centroid with the
  // fifth argument 0).
  EXPECT_EQ("1", Call("IsPathToEntitySolid('Ball', 'Target', 1)").Results());
  Call("ConnectNavLinks(nil, 'East', nil, 'West')");
  v = Nums(Call("IsPathToEntitySolid('Ball', 'Far', 1, 0, 0)"));
  ASSERT_EQ(4u, v.size());
  EXPECT_EQ(0.0f, v[0]);
  bool bCentroid = false;
  for (int poly = 0; poly < 4; ++poly) bCentroid |= (Centroid(1, poly) - EVec3(v[1], v[2], v[3])).Length() < 1e-3f;
  EXPECT_TRUE(bCentroid) << v[1] << ", " << v[2] << ", " << v[3];
  v = Nums(Call("IsPathToEntitySolid('Ball', 'Far', 1)"));
  ASSERT_EQ(4u, v.size());
  EXPECT_GE(v[1], 300.0f);
  EXPECT_LE(v[1], 500.0f);
  Call("DisconnectNavLink(nil, 'East', nil, 'West')");
  EXPECT_EQ(nullptr, m_pNav->FindNavLink("east")->m_pPartner);
  EXPECT_EQ(nullptr, m_pNav->FindNavLink("west")->m_pPartner);

  // Cached info answers unless SetGroundNav(0) makes every probe cast.
  m_pBall->GetPhysics()->SetNavInfo(1, 3);
  EXPECT_EQ("1, 3", Call("GetPathInfo('Ball')").Results());
  Call("SetGroundNav(0)");
  EXPECT_EQ("0, 0", Call("GetPathInfo('Ball')").Results());
  Call("SetGroundNav(1)");

  // The halfway direction, of unit length.
  v = Nums(Call("SlerpVectors(2, 0, 0, 0, 0, 5, 0.5)"));
  ASSERT_EQ(3u, v.size());
  EXPECT_NEAR(0.70711f, v[0], 1e-4f);
  EXPECT_NEAR(0.0f, v[1], 1e-4f);
  EXPECT_NEAR(0.70711f, v[2], 1e-4f);

  // Obstacles: registered on the sub-mesh below with the radius in the
  // table; a ray that finds nothing traces.
  Call("RegisterNavObstacle('Far', 25)");
  EXPECT_EQ(25.0f, Num("gLSO.Far.navRadius"));
  ASSERT_EQ(1u, m_pNav->GetPlayground(1)->GetObstacles().size());
  Ball("Lost", EVec3(1000, 10, 1000), 5.0f);
  Outcome o = Call("RegisterNavObstacle('Lost', 25)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("WARN: RegisterNavObstacle FAILED!  Entity = Lost", o.lines[0]);
  Call("DeregisterNavObstacle('Far')");
  EXPECT_TRUE(m_pNav->GetPlayground(1)->GetObstacles().empty());

  // The debug selections.
  Call("SelectNavMesh(1)");
  EXPECT_TRUE(g_bOnlyShowSelectedNavMesh);
  EXPECT_EQ(1, g_iSelectedNavMesh);
  for (const char* call : {"SelectNavMesh()", "SelectNavMesh(-3)"}) {
    Call("SelectNavMesh(1)");
    Call(call);
    EXPECT_FALSE(g_bOnlyShowSelectedNavMesh) << call;
    EXPECT_EQ(255, g_iSelectedNavMesh) << call;
  }
}

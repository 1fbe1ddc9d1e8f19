// Every physics, collision and navigation native through the interpreter:
// its worked call, its wrong count and its unresolved entity, then the
// families' behaviours over a level of real collision trees: a floor whose
// polygons carry nav bytes, a nav mesh of two sub-meshes with a gap and a
// link between them, and a crate of mesh geometry without nav mesh.
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Entity/PlayerEntity.h"
#include "Game/GameApp.h"
#include "NativeTable.h"
#include "NavMeshWriter.h"
#include "ScriptPhysicsWorld.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/TriCache.h"

using nativetable::Outcome;
using nativetable::Runner;

namespace {

// Two strips of floor at y = 0, 100 deep in z: sub-mesh 0 from x = 0 to
// 200, sub-mesh 1 from x = 300 to 500; nothing in the gap.
const float kStrips[2] = {0.0f, 300.0f};

}  // namespace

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
    pNav->SetMesh(&m_mesh);
    ASSERT_NE(nullptr, app.GetSceneManager()->GetCurrentScene());
    ASSERT_TRUE(app.GetSceneManager()->GetCurrentScene()->AdoptNavMesh(pNav));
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

struct Row {
  const char* worked;   // the worked call
  const char* results;  // its results joined by ", ", null when not compared
  const char* wrong;    // a call with a wrong count, null when the count is not checked
  const char* need;     // what the count trace says
  const char* nobody;   // the worked call with an entity that does not resolve, or null
};

// Rows run in order on the same world, so a getter reads its setter's value.
const Row kRows[] = {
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

std::string NameOf(const char* call) { return std::string(call, strchr(call, '(') - call); }

}  // namespace

TEST_F(ScriptPhysicsNavTest, EveryNativeHasItsWorkedCallWrongCountAndUnresolvedEntity) {
  EPlayerEntity* pPlayer = EPlayerEntity::Create(app.m_pMainDomain, "Player");
  app.m_pPlayer = pPlayer;
  std::set<std::string> names;
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.worked);
    names.insert(NameOf(r.worked));
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan) << ::testing::PrintToString(o.lines);
    if (r.results) EXPECT_EQ(r.results, o.Results()) << ::testing::PrintToString(o.lines);
    if (r.wrong) {
      o = Call(r.wrong);
      EXPECT_EQ("", o.Results());
      ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
      EXPECT_EQ("[dostring](1) " + NameOf(r.wrong) + " (null): invalid # of arguments (" + r.need + ")", o.lines[0]);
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
  for (const Row& r : kRows) natives.push_back(NameOf(r.worked));
  const uint32_t uStale = m_pFar->GetScriptId();
  app.DelayedDelete(m_pFar);
  m_pFar = nullptr;
  char szStale[32];
  snprintf(szStale, sizeof(szStale), "%u", uStale);
  const std::vector<std::string> failed = m_pRunner->Sweep(natives, szStale);
  EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
}

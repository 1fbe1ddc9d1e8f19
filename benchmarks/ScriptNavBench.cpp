// Path queries from scripts: 1,000 FindPathToEntity calls between two
// entities whose physics hold their navigation info (the probes cast no
// ray), against 1,000 direct ENavMesh::IsReachable calls with the same query.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <vector>

#include "BenchRatios.h"
#include "BenchScriptHost.h"
#include "CollisionTreeWriter.h"
#include "NavMeshWriter.h"
#include "ScriptVM/LuaHelper.h"
#include "TWUtil/EStream.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Model.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"

namespace {
// The version set here must equal the one WriteCollisionTree is given, since the tree's Read takes
// its layout version from the reader.
class TreeReader : public EMemReader {
public:
  explicit TreeReader(const std::vector<uint8_t>& b) : EMemReader(b.data(), (unsigned)b.size()) { SetVersion(317); }
  const char* GetName() override { return "bench.col"; }
};

// A strip of floor of 8 cells (16 triangles, one nav polygon each) as the
// scene's nav mesh, and two scripted entities at its ends whose physics
// hold the polygons they stand on.
class NavWorld : public benchhost::ScriptHost {
public:
  NavWorld() {
    MakeFolder("scriptnav_bench");
    Enter();
    m_App.BuildDomainTree();
    StartVM();

    std::vector<EVec3> verts;
    // Returns the index of the vertex already at (x, z), or adds one, so touching triangles share
    // indices; the neighbour search below compares indices, not positions. The exact float test
    // holds because the coordinates are whole multiples of 100. The strip ends with 18 vertices.
    auto vert = [&verts](float x, float z) {
      for (size_t i = 0; i < verts.size(); ++i)
        if (verts[i].x == x && verts[i].z == z) return (int)i;
      verts.push_back(EVec3(x, 0.0f, z));
      return (int)verts.size() - 1;
    };
    std::vector<std::array<int, 3>> tris;
    for (int c = 0; c < 8; ++c) {
      const float x = 100.0f * (float)c;
      // Cell c becomes triangles 2c and 2c + 1, wound the same way, so their shared diagonal runs
      // b to cc in the first and cc to b in the second.
      const int a = vert(x, 0), b = vert(x + 100, 0), cc = vert(x, 100), d = vert(x + 100, 100);
      tris.push_back({a, b, cc});
      tris.push_back({b, d, cc});
    }
    std::vector<collisionwriter::Poly> polys;
    NavPlaygroundDesc pg;
    for (size_t t = 0; t < tris.size(); ++t) {
      collisionwriter::Poly p;
      for (int k = 0; k < 3; ++k) p.v[k] = (uint32_t)tris[t][k];
      p.flags = kSurfacePhysical | kSurfaceNav;
      // The polygon's index sits above the low eight bits, which stay zero: triangle 15 gives
      // 3840.
      p.nav = (uint32_t)t << 8;
      polys.push_back(p);
      NavPolyDesc n;
      n.collisionPoly = (int32_t)t;
      for (int k = 0; k < 3; ++k) {
        // The neighbour over edge k is the other triangle that holds the same edge reversed.
        // Triangle 0 is (0, 1, 2) and triangle 1 is (1, 3, 2): edge 1 of the first runs 1 to 2,
        // the second has 2 to 1, so neighbour[1] of triangle 0 is 1. An edge on the rim finds no
        // match and keeps the default of NavPolyDesc.
        const int from = tris[t][k], to = tris[t][(k + 1) % 3];
        for (size_t u = 0; u < tris.size(); ++u)
          for (int j = 0; j < 3 && u != t; ++j)
            if (tris[u][j] == to && tris[u][(j + 1) % 3] == from) n.neighbour[k] = (int32_t)u;
      }
      pg.polys.push_back(n);
    }
    const std::vector<uint8_t> treeBytes = collisionwriter::WriteCollisionTree(verts, polys, 317);
    TreeReader tr(treeBytes);
    if (!m_Tree.Read(tr)) abort();
    EModel* pModel = new EModel();
    pModel->m_pCollisionTree = &m_Tree;
    m_Mesh.SetModel(pModel);
    m_Mesh.SetScale(EVec3(1, 1, 1));
    std::vector<uint8_t> navBytes;
    // The writer and the Read below must be given the same version, 315, which is separate from
    // the tree's 317.
    WriteNavMesh({pg}, 315, navBytes);
    EMemReader nr(navBytes.data(), (unsigned)navBytes.size());
    m_pNav = new ENavMesh();
    if (!m_pNav->Read(nr, 315, 1)) abort();
    if (!m_App.GetSceneManager()->GetCurrentScene()->AdoptNavMesh(m_pNav)) abort();
    m_pNav->SetMesh(&m_Mesh);

    // The polygon numbers must fit the positions: (20, 20) lies in the first half of cell 0,
    // triangle 0, and (780, 80) past the diagonal of cell 7, triangle 15. The height of 10 equals
    // the sphere's radius, so each sphere just touches the floor at y = 0.
    m_pMover = Make("mover", EVec3(20, 10, 20), 0);
    m_pTarget = Make("target", EVec3(780, 10, 80), 15);
  }
  // The entities and the host go before the tree and the mesh they use.
  ~NavWorld() {
    // Members are destroyed before the base class, so the shutdown has to happen in this body,
    // while m_Tree and m_Mesh still exist.
    StopVM();
    Leave();
  }
  // The caller names the polygon under vPos; nothing here looks it up or checks it.
  EMeshEntity* Make(const char* szName, const EVec3& vPos, unsigned nPoly) {
    EMeshEntity* e = EMeshEntity::Create(m_App.m_pLevelDomain, szName);
    e->AttachScript(nullptr, szName, nullptr, false, true, false);
    e->GetPhysics()->SetAbsPosition(vPos, true);
    const ESphere s(EVec3(0, 0, 0), 10.0f);
    e->GetPhysics()->SetCollision(&s, 1);
    e->GetPhysics()->SetNavInfo(0, nPoly);
    return e;
  }

  ECollisionTree m_Tree;
  EMesh m_Mesh;
  ENavMesh* m_pNav = nullptr;
  EMeshEntity* m_pMover = nullptr;
  EMeshEntity* m_pTarget = nullptr;
};

void BM_FindPathToEntity1000(benchmark::State& state) {
  NavWorld world;
  lua_dostring(world.L, "function NavBench() for i = 1, 1000 do FindPathToEntity('mover', 'target') end end");
  // One trial call before the timing: without a number as the fourth result the benchmark is
  // skipped with an error, rather than timing queries that fail early.
  lua_dostring(world.L, "gX, gY, gZ, gWalk = FindPathToEntity('mover', 'target')");
  lua_getglobal(world.L, "gWalk");
  if (!lua_isnumber(world.L, -1)) state.SkipWithError("FindPathToEntity found no path");
  lua_pop(world.L, 1);
  // The short chunk is compiled again in each iteration, a cost spread over its 1,000 calls.
  for (auto _ : state) lua_dostring(world.L, "NavBench()");
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FindPathToEntity1000)->Unit(benchmark::kMicrosecond);

void BM_IsReachable1000(benchmark::State& state) {
  NavWorld world;
  // The points the cached probes give: each sphere's foot.
  const EVec3 vFrom = world.m_pMover->GetPosition() - EVec3(0, 10, 0);
  const EVec3 vTo = world.m_pTarget->GetPosition() - EVec3(0, 10, 0);
  EVec3 vDir;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // The query is built afresh for each call, so the timing includes Init as well as the
      // search. Polygons 0 and 15 and the radius 10 repeat what the two entities were given.
      ENavQuery q;
      q.Init(nullptr, nullptr, world.m_pNav, world.m_pNav, 0, 0, 0, 15, 10.0f, &vFrom, &vTo, &vDir, world.m_pMover,
             world.m_pTarget, 0u, 0);
      benchmark::DoNotOptimize(world.m_pNav->IsReachable(q));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_IsReachable1000)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  // Both benchmarks make 1,000 queries per iteration, so the ratio of their times is also the
  // ratio per query. The names must match the registered functions.
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"1,000 FindPathToEntity (cached nav info) / 1,000 ENavMesh::IsReachable (target <= 2)",
        "BM_FindPathToEntity1000", "BM_IsReachable1000"}});
}

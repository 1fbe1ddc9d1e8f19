// One physics frame of 200 sphere colliders walking apart over a level tree
// (gravity, ground contact, sliding, touches), compared with 200 bare
// collision sweeps of the same walking motions against the same level and
// colliders. Both start from the same state (every walker back at its start,
// at rest, then ten frames to land) and go through the same walk frame by
// frame: the baseline steps the world on between its iterations, outside
// the timing. After the runs the pair is printed as a ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "CollisionTreeWriter.h"
#include "Game/PCGameApp.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/EStream.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Model.h"
#include "VERirezo/Physics.h"

namespace {

const int kCOLLIDERS = 200;
const int kQUADS = 64;             // 64 x 64 quads of 100 units: 8,192 gently rolling triangles
const float kDT = 1.0f / 30.0f;
const float kSPEED = 150.0f;       // walking speed, units per second
const int kWALK_FRAMES = 90;       // then everyone goes back to the start

class PhysicsWorld {
public:
  PhysicsWorld() : m_stack(1u << 22) {
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_stack);
    m_app.m_fSimDeltaTime = kDT;
    gGameApp = &m_app;
    BuildLevel();
    m_pDomain = new EDomain(nullptr, &m_cm);
    // Level hits name the game's global entity, as they do in the game.
    m_pGlobal = EMeshEntity::Create(m_pDomain, "global");
    m_app.m_pGlobalEntity = m_pGlobal;
    for (int i = 0; i < kCOLLIDERS; i++) {
      // Rings of walkers around the centre, each heading straight out.
      const int ring = i / 20, slot = i % 20;
      const float a = 6.2831853f * ((float)slot + 0.5f * (float)(ring & 1)) / 20.0f;
      const EVec3 dir(std::cos(a), 0.0f, std::sin(a));
      const EVec3 start = dir * (80.0f + 45.0f * (float)ring) + EVec3(0, Height(0, 0) + 20.0f, 0);
      EMeshEntity* e = EMeshEntity::Create(m_pDomain, ("walker" + std::to_string(i)).c_str());
      EPhysics* p = e->GetPhysics();
      const ESphere s(EVec3(0, 0, 0), 15.0f);
      p->SetCollision(&s, 1);
      p->SetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE | PHYSICS_APPLYGRAVITY | PHYSICS_SLIDEONCOLLIDE, true);
      p->SetAbsPosition(start, true);
      m_aEntities.push_back(e);
      m_aStarts.push_back(start);
      m_aDirs.push_back(dir);
    }
  }
  ~PhysicsWorld() {
    m_aEntities.push_back(m_pGlobal);
    for (EEntity* e : m_aEntities) {
      e->InternalDelayedDelete();
      delete e;
    }
    m_app.m_pGlobalEntity = nullptr;
    delete m_pDomain;
    m_cm.SetRootDomainCollision(nullptr);
    gGameApp = nullptr;
    BindThreadLocalStack(m_pOldStack);
  }

  static float Height(float x, float z) { return 25.0f * std::sin(x * 0.004f) * std::cos(z * 0.003f); }

  void BuildLevel() {
    std::vector<EVec3> verts;
    std::vector<collisionwriter::Poly> polys;
    const float half = 50.0f * (float)kQUADS;
    for (int z = 0; z <= kQUADS; z++)
      for (int x = 0; x <= kQUADS; x++) {
        const float fx = 100.0f * (float)x - half, fz = 100.0f * (float)z - half;
        verts.push_back(EVec3(fx, Height(fx, fz), fz));
      }
    for (int z = 0; z < kQUADS; z++)
      for (int x = 0; x < kQUADS; x++) {
        const uint32_t i = (uint32_t)(z * (kQUADS + 1) + x);
        collisionwriter::Poly a, b;
        a.v[0] = i; a.v[1] = i + 1; a.v[2] = i + kQUADS + 1; a.flags = kSurfacePhysical;
        b.v[0] = i + 1; b.v[1] = i + kQUADS + 2; b.v[2] = i + kQUADS + 1; b.flags = kSurfacePhysical;
        polys.push_back(a);
        polys.push_back(b);
      }
    collisionwriter::Options opt;
    opt.maxPerLeaf = 16;
    opt.maxDepth = 10;
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(verts, polys, 317, opt);
    EMemReader s(bytes.data(), (unsigned)bytes.size());
    s.SetVersion(317);
    if (!m_tree.Read(s)) fprintf(stderr, "PhysicsBench: the level tree did not read back\n");
    EModel* model = new EModel();  // the mesh deletes it
    model->m_pCollisionTree = &m_tree;
    m_mesh.SetModel(model);
    m_cm.SetRootDomainCollision(&m_mesh);
  }

  // Every walker back at its start and at rest, at the start of the walk;
  // then the frames in which everyone lands.
  void Reset() {
    for (size_t i = 0; i < m_aEntities.size(); i++) {
      EPhysics* p = m_aEntities[i]->GetPhysics();
      p->SetAbsPosition(m_aStarts[i], true);
      p->SetVelocity(EVec3(0, 0, 0));
    }
    m_iFrame = 0;
    for (int i = 0; i < 10; i++) Frame();
  }

  // One frame of the game: every walker wants to walk on, then every object steps.
  void Frame() {
    if (++m_iFrame == kWALK_FRAMES) {
      m_iFrame = 0;
      for (size_t i = 0; i < m_aEntities.size(); i++) m_aEntities[i]->GetPhysics()->SetAbsPosition(m_aStarts[i], true);
    }
    for (size_t i = 0; i < m_aEntities.size(); i++) {
      EPhysics* p = m_aEntities[i]->GetPhysics();
      const EVec3 v = p->GetVelocity();
      p->SetVelocity(EVec3(m_aDirs[i].x * kSPEED, v.y, m_aDirs[i].z * kSPEED));
      p->ProcessFrame(kDT);
    }
    EPhysics::StaticPostProcess();
  }

  // The walking motions of one frame as bare sweeps from where each walker stands.
  int Sweeps() {
    int nHits = 0;
    for (size_t i = 0; i < m_aEntities.size(); i++) {
      EEntity* e = m_aEntities[i];
      const EVec3 from = e->GetPhysics()->GetAbsPosition();
      ECollide c(e);
      c.InitSegment(from, from + m_aDirs[i] * (kSPEED * kDT));
      nHits += m_cm.CheckCollision(c);
    }
    return nHits;
  }

  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  PCGameApp m_app;
  ECollisionManager m_cm{false};
  ECollisionTree m_tree;
  EMesh m_mesh;
  EDomain* m_pDomain = nullptr;
  EEntity* m_pGlobal = nullptr;
  std::vector<EEntity*> m_aEntities;
  std::vector<EVec3> m_aStarts, m_aDirs;
  int m_iFrame = 0;
};

PhysicsWorld& World() {
  static PhysicsWorld* s_pWorld = new PhysicsWorld();
  return *s_pWorld;
}

void BM_PhysicsFrame(benchmark::State& state) {
  PhysicsWorld& w = World();
  w.Reset();
  for (auto _ : state) w.Frame();
  state.SetItemsProcessed(state.iterations() * kCOLLIDERS);
}

// The sweeps of each frame of the walk, in the frames' order: the world
// steps on between iterations with the timing paused.
void BM_BareSweeps(benchmark::State& state) {
  PhysicsWorld& w = World();
  w.Reset();
  int n = 0;
  for (auto _ : state) {
    n += w.Sweeps();
    state.PauseTiming();
    w.Frame();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(n);
  state.SetItemsProcessed(state.iterations() * kCOLLIDERS);
}

BENCHMARK(BM_PhysicsFrame);
BENCHMARK(BM_BareSweeps);

const std::vector<benchratios::Ratio> kRatios = {
    {"frame step / bare sweeps of the same motions (target <= 6)", "BM_PhysicsFrame", "BM_BareSweeps"},
};

}  // namespace

int main(int argc, char** argv) { return benchratios::RunAndPrintRatios(argc, argv, kRatios); }

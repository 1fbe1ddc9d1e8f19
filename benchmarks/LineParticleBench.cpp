// A 1000-unit line of width 1 at density 15 (15,000 particles) added to a
// line emitter, against a plain loop writing the same particle fields with
// one random draw each.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchRatios.h"
#include "TWMath/Random.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/LineParticleEntity.h"

namespace {

// Must stay above the 1000 * 15 = 15,000 particles of one line, or the slot cap would cut the line
// short; 1,000 slots are left spare.
const int kSLOTS = 16000;
const float kLENGTH = 1000.0f;

struct LineWorld {
  LineWorld() {
    pRoot = new EDomain(nullptr, nullptr);
    EDomain* pLevel = pRoot->CreateChildDomain("Level", &ECollisionManager::sm_CM);
    pLines = ELineParticleEntity::Create(pLevel, "bench");
    pLines->SetMaxParticles(kSLOTS);
    pLines->SetParticleLifetime(1, 2);
    pLines->WakeUp(true);
  }
  ~LineWorld() {
    // The emitter goes first, while the domain it was created in still exists.
    pLines->InternalDelayedDelete();
    delete pLines;
    delete pRoot;
  }
  EDomain* pRoot;
  ELineParticleEntity* pLines;
};

void BM_AddLine(benchmark::State& state) {
  LineWorld world;
  const EVec4 colour(1, 0.5f, 0.25f, 1);
  world.pLines->AddLine(EVec3(0, 0, 0), EVec3(kLENGTH, 0, 0), 1.0f, &colour);
  const int n = world.pLines->GetNumActiveParticles();
  // Checked once before timing, with room for a shortfall of ten, because n is also the item count
  // reported per iteration.
  if (n < 14990 || n > 15000) {
    state.SkipWithError("the line does not make 15,000 particles");
    return;
  }
  for (auto _ : state) {
    // Emptying the emitter gives every iteration the same start; a second 15,000 on top of the
    // first would need 30,000 slots, more than kSLOTS.
    world.pLines->killAllParticles();
    world.pLines->AddLine(EVec3(0, 0, 0), EVec3(kLENGTH, 0, 0), 1.0f, &colour);
    benchmark::DoNotOptimize(world.pLines->GetNormalParticles());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddLine);

// The same fields written in straight code.
void BM_PlainLoop(benchmark::State& state) {
  const int n = (int)(kLENGTH * 15.0f);
  std::vector<PARTICLE> particles(kSLOTS);
  std::vector<PARTICLEMETA> meta(kSLOTS);
  // 1000 / 15,000 is about 0.067 units, so particle 14,999 lands near 999.93, just short of the
  // line's end.
  const EVec3 step(kLENGTH / (float)n, 0, 0);
  const uint32_t colour = 0xFFFF7F3Fu;
  for (auto _ : state) {
    for (int k = 0; k < n; ++k) {
      PARTICLE& p = particles[k];
      PARTICLEMETA& m = meta[k];
      m.vel = EVec3(0, 0, 0);
      p.pos = step * (float)k;
      m.timeRemaining = g_RenderRand.frand(1.0f, 4.0f);
      m.invLifetime = 1.0f / m.timeRemaining;
      p.size = 1.0f;
      p.color = colour;
      m.flags &= ~kPARTICLE_NEW;
    }
    // Handing out both pointers makes the compiler assume the arrays are read, so the stores above
    // can't be dropped.
    benchmark::DoNotOptimize(particles.data());
    benchmark::DoNotOptimize(meta.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainLoop);

const std::vector<benchratios::Ratio> kRatios = {
    {"line emitter AddLine / plain loop (target <= 3)", "BM_AddLine", "BM_PlainLoop"},
};

}  // namespace

int main(int argc, char** argv) { return benchratios::RunAndPrintRatios(argc, argv, kRatios); }

// The telekinesis claw's search for something to take below it, over a level
// of 2,000 mesh entities within its reach, against the domain's distance
// query alone over the same level.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "BenchScriptHost.h"
#include "Entity/TeleKinesisEntity.h"
#include "PlbWriter.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Physics.h"

namespace {

// Times the claw's whole search and the bare distance query in separate benchmarks, and main
// prints the ratio of the two. Each benchmark call builds its own ClawWorld before its timed loop,
// so the setup is not measured. The constructor seeds rand() with a fixed number, which gives both
// benchmarks the same entities in the same places. The text below is only the body and closing end
// of a Lua function; each script puts its own function line in front.
const char* const kClass =
    "  local o = CreateObject(nil)\n"
    "  o.setState = function(self, s) APISetState(self, s) end\n"
    "  return o\n"
    "end\n";

// The claw at (0, 500, 0) over 2,000 visible mesh entities scattered within
// 900 of it; a few lie in its 50-unit square below it, none can be taken.
class ClawWorld : public benchhost::ScriptHost {
public:
  ClawWorld() {
    const std::string tk = std::string("function TKClaw()\n") + kClass;
    const std::string dummy = std::string("function dummy()\n") + kClass;
    const std::string emitter = std::string("function ParticleEmitter()\n") + kClass;
    MakeFolder("tkclaw_bench", {{"scripts/TKClaw.lua", tk.c_str()},
                                {"scripts/dummy.lua", dummy.c_str()},
                                {"scripts/ParticleEmitter.lua", emitter.c_str()}});
    const char* const meshes[] = {"characters/genericmover.plb", "characters/characterprops/zol_meleearmrt_2.plb",
                                  "globalmodels/go_globalobjects/tk_arrow.plb"};
    for (const char* szFile : meshes) {
      PlbMeshDesc m;
      m.name = "Mesh";
      const std::vector<uint8_t> bytes = MakeSingleMeshScene(m);
      const std::string path = m_Dir + "/" + szFile;
      // Makes the parent folders from the top down, since mkdir adds one level at a time: for the
      // second mesh, characters and then characters/characterprops. The search starts past the
      // slash that follows m_Dir. A folder that already exists only makes mkdir fail, which is
      // ignored.
      for (size_t slash = path.find('/', m_Dir.size() + 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
    Enter();
    EAnimManager::Create(0);
    EMeshManager::Get();
    m_App.BuildDomainTree();
    StartVM();
    m_pClaw = ETelekinesisEntity::Create(m_App.m_pMainDomain, "K");
    m_pClaw->GetPhysics()->SetPosition(EVec3(0, 500, 0));
    srand(91);
    for (int i = 0; i < 2000; ++i) {
      auto span = [](float lo, float hi) { return lo + (hi - lo) * (float)rand() / (float)RAND_MAX; };
      char name[32];
      snprintf(name, sizeof(name), "thing%d", i);
      EMeshEntity* e = EMeshEntity::Create(m_App.m_pLevelDomain, name);
      // One in 50, so 40 of the 2,000, goes under the claw. The farthest corner of the wider box
      // is sqrt(3 * 500 * 500), about 866, from the claw, inside the query's radius of 1000.
      const bool bBelow = i % 50 == 0;
      e->GetPhysics()->SetPosition(bBelow ? EVec3(span(-40, 40), span(0, 450), span(-40, 40))
                                          : EVec3(span(-500, 500), span(0, 1000), span(-500, 500)));
      e->SetVisible(true);
    }
  }
  // Takes things down in the reverse of the order the constructor started them.
  ~ClawWorld() {
    StopVM();
    EMeshManager::Destroy();
    EAnimManager::Destroy();
  }

  ETelekinesisEntity* m_pClaw = nullptr;
};

void BM_ClawSearch2000(benchmark::State& state) {
  ClawWorld world;
  for (auto _ : state) benchmark::DoNotOptimize(world.m_pClaw->FindTargetUnderClaw());
  // A target found here would mean the search had not gone through the level in vain, so the
  // timing is rejected.
  if (world.m_pClaw->FindTargetUnderClaw()) state.SkipWithError("something could be taken");
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ClawSearch2000)->Unit(benchmark::kMicrosecond);

void BM_DomainQuery2000(benchmark::State& state) {
  ClawWorld world;
  const EVec3 P = world.m_pClaw->GetPosition();
  for (auto _ : state) {
    // Built anew on each pass, so every query starts with an empty list and the list's own cost is
    // timed too.
    ETempArray<EEntity*> found(*GetThreadLocalStack());
    benchmark::DoNotOptimize(world.m_App.m_pLevelDomain->GetEntitiesWithinDistance(P, 1000.0f, true, found));
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_DomainQuery2000)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  // The two names must match the registered benchmarks; the first is divided by the second.
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"claw search under 2,000 / the domain query alone (target <= 1.5)", "BM_ClawSearch2000",
        "BM_DomainQuery2000"}});
}

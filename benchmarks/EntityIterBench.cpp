// Script walks over entities: foreach_entity calling a script function for
// each of 1,000 scripted entities of the level, against a script loop
// calling the same function on the same 1,000 tables read from an array.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "BenchRatios.h"
#include "Game/PCGameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/MeshEntity.h"

namespace {
void Quiet(const char*) {}

// An application with its domain tree and a script host over a temporary
// folder, with 1,000 scripted mesh entities in the level domain and their
// tables in the array gArr.
class WalkWorld {
public:
  WalkWorld() {
    char szTemplate[] = "/tmp/entityiter_bench_XXXXXX";
    if (!mkdtemp(szTemplate)) abort();
    m_Dir = szTemplate;
    mkdir((m_Dir + "/scripts").c_str(), 0755);
    mkdir((m_Dir + "/scripts/bench").c_str(), 0755);
    std::ofstream(m_Dir + "/scripts/bench/Prop.lua") << "function Prop()\n"
                                                        "  local o = CreateObject(nil)\n"
                                                        "  o.setState = function(self, s) APISetState(self, s) end\n"
                                                        "  return o\n"
                                                        "end\n";
    gFile->AddReadPath(m_Dir.c_str(), true);
    g_ErrorManager.SetConsoleCallback(Quiet);
    m_pPrevApp = gGameApp;
    gGameApp = &m_App;
    m_App.BuildDomainTree();
    m_VM.Initialise();
    L = m_VM.GetGlobalState();
    lua_dostring(L,
                 "gArr = {}\n"
                 "gCount = 0\n"
                 "function f(e) gCount = gCount + 1 end\n"
                 "function Walk() foreach_entity(f) end\n"
                 "function Loop() local a = gArr for i = 1, getn(a) do f(a[i]) end end\n");
    lua_getglobal(L, "gArr");
    const int iArr = lua_gettop(L);
    for (int i = 0; i < 1000; ++i) {
      char name[32];
      snprintf(name, sizeof(name), "prop%d", i);
      EMeshEntity* e = EMeshEntity::Create(m_App.m_pLevelDomain, name);
      e->AttachScript("bench.Prop", name, nullptr, false, true, false);
      e->GetScriptObject()->PushTable(L);
      lua_rawseti(L, iArr, i + 1);
    }
    lua_settop(L, 0);
  }
  ~WalkWorld() {
    EArray<EEntity*> remaining(kMEMTYPE_Entity);
    for (EEntityIter it(nullptr); it; ++it) remaining.AddData(*it);
    for (int i = 0; i < remaining.Num(); ++i) m_App.DelayedDelete(remaining[i]);
    m_VM.DestroyDeletedScriptObjects();
    for (int i = 0; i < m_App.m_aDelayedDeleteEntities.Num(); ++i) delete m_App.m_aDelayedDeleteEntities[i];
    m_App.m_aDelayedDeleteEntities.Empty();
    m_VM.Shutdown();
    gGameApp = m_pPrevApp;
    g_ErrorManager.SetConsoleCallback(nullptr);
    std::string cmd = "rm -rf '" + m_Dir + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", m_Dir.c_str());
  }
  void Call(const char* szFunction) {
    lua_getglobal(L, szFunction);
    lua_call(L, 0, 0);
  }

  // Declared before the host, which the application's shutdown expects gone.
  PCGameApp m_App;
  GameApp* m_pPrevApp = nullptr;
  EScriptVM m_VM;
  lua_State* L = nullptr;
  std::string m_Dir;
};

void BM_ForEachEntity1000(benchmark::State& state) {
  WalkWorld world;
  for (auto _ : state) world.Call("Walk");
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ForEachEntity1000)->Unit(benchmark::kMicrosecond);

void BM_ScriptLoopOverArray1000(benchmark::State& state) {
  WalkWorld world;
  for (auto _ : state) world.Call("Loop");
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ScriptLoopOverArray1000)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"foreach_entity over 1,000 / script loop over the array (target <= 3)", "BM_ForEachEntity1000",
        "BM_ScriptLoopOverArray1000"}});
}

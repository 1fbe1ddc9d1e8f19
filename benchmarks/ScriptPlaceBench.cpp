// Script position reads: 1,000 GetAbsPosition(self) calls in a scripted
// object's state function, against 1,000 calls of a native that pushes
// three constants from the same state.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "BenchRatios.h"
#include "Game/PCGameApp.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

// The baseline: as little as a native that returns three numbers can do.
LUA_NATIVE(BenchThreeConstants) {
  lua_pushnumber(L, 1.0f);
  lua_pushnumber(L, 2.0f);
  lua_pushnumber(L, 3.0f);
  return 3;
}

namespace {
void Quiet(const char*) {}

// An application with its domain tree and a script host over a temporary
// folder, and one scripted mesh entity whose state runs the loop named by
// its table's field "loop" once each frame.
class PlaceWorld {
public:
  PlaceWorld() {
    char szTemplate[] = "/tmp/scriptplace_bench_XXXXXX";
    if (!mkdtemp(szTemplate)) abort();
    m_Dir = szTemplate;
    mkdir((m_Dir + "/scripts").c_str(), 0755);
    mkdir((m_Dir + "/scripts/bench").c_str(), 0755);
    std::ofstream(m_Dir + "/scripts/bench/Mover.lua")
        << "function Mover()\n"
           "  local o = CreateObject(nil)\n"
           "  o.setState = function(self, s) APISetState(self, s) end\n"
           "  o.initialState = function(self)\n"
           "    while 1 do\n"
           "      local f = self.loop\n"
           "      for i = 1, 1000 do local x, y, z = f(self) end\n"
           "      Yield()\n"
           "    end\n"
           "  end\n"
           "  return o\n"
           "end\n";
    gFile->AddReadPath(m_Dir.c_str(), true);
    g_ErrorManager.SetConsoleCallback(Quiet);
    m_pPrevApp = gGameApp;
    gGameApp = &m_App;
    m_App.BuildDomainTree();
    m_VM.Initialise();
    L = m_VM.GetGlobalState();
    EMeshEntity* e = EMeshEntity::Create(m_App.m_pLevelDomain, "mover");
    e->AttachScript("bench.Mover", "mover", nullptr, false, true, false);
    e->GetPhysics()->SetAbsPosition(EVec3(1, 2, 3), true);
  }
  ~PlaceWorld() {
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
  void Use(const char* szNative) {
    std::string code = std::string("gLSO.mover.loop = ") + szNative;
    lua_dostring(L, code.c_str());
  }
  void Frame() { m_VM.RunAllScripts(); }

  // Declared before the host, which the application's shutdown expects gone.
  PCGameApp m_App;
  GameApp* m_pPrevApp = nullptr;
  EScriptVM m_VM;
  lua_State* L = nullptr;
  std::string m_Dir;
};

void BM_GetAbsPositionSelf1000(benchmark::State& state) {
  PlaceWorld world;
  world.Use("GetAbsPosition");
  for (auto _ : state) world.Frame();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GetAbsPositionSelf1000)->Unit(benchmark::kMicrosecond);

void BM_ThreeConstants1000(benchmark::State& state) {
  PlaceWorld world;
  world.Use("BenchThreeConstants");
  for (auto _ : state) world.Frame();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThreeConstants1000)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"1,000 GetAbsPosition(self) / 1,000 three-constant natives (target <= 3)", "BM_GetAbsPositionSelf1000",
        "BM_ThreeConstants1000"}});
}

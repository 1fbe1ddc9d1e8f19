// Script position reads: 1,000 GetAbsPosition(self) calls in a scripted
// object's state function, against 1,000 calls of a native that pushes
// three constants from the same state.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchRatios.h"
#include "BenchScriptHost.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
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
// An application with its domain tree and a script host over a temporary
// folder, and one scripted mesh entity whose state runs the loop named by
// its table's field "loop" once each frame.
class PlaceWorld : public benchhost::ScriptHost {
public:
  PlaceWorld() {
    MakeFolder("scriptplace_bench", {{"scripts/bench/Mover.lua", "function Mover()\n"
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
                                                                 "end\n"}});
    Enter();
    m_App.BuildDomainTree();
    StartVM();
    EMeshEntity* e = EMeshEntity::Create(m_App.m_pLevelDomain, "mover");
    e->AttachScript("bench.Mover", "mover", nullptr, false, true, false);
    e->GetPhysics()->SetAbsPosition(EVec3(1, 2, 3), true);
  }
  void Use(const char* szNative) {
    std::string code = std::string("gLSO.mover.loop = ") + szNative;
    lua_dostring(L, code.c_str());
  }
  void Frame() { m_VM.RunAllScripts(); }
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

// The two above in turns within one run, in one world (see TimeInTurns): the
// native the loop calls is switched, untimed, before each turn.
void BM_PositionsAndConstantsInTurns(benchmark::State& state) {
  PlaceWorld world;
  benchratios::TimeInTurns(
      state, [&] { world.Use("GetAbsPosition"); }, [&] { world.Frame(); }, [&] { world.Use("BenchThreeConstants"); },
      [&] { world.Frame(); });
}
BENCHMARK(BM_PositionsAndConstantsInTurns)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"1,000 GetAbsPosition(self) / 1,000 three-constant natives, timed in turns (target <= 3)",
        "BM_PositionsAndConstantsInTurns:ours", "BM_PositionsAndConstantsInTurns:base"}});
}

// Script walks over entities: foreach_entity calling a script function for
// each of 1,000 scripted entities of the level, against a script loop
// calling the same function on the same 1,000 tables read from an array.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "BenchRatios.h"
#include "BenchScriptHost.h"
#include "ScriptVM/ScriptObject.h"
#include "VERirezo/MeshEntity.h"

namespace {
// An application with its domain tree and a script host over a temporary
// folder, with 1,000 scripted mesh entities in the level domain and their
// tables in the array gArr.
class WalkWorld : public benchhost::ScriptHost {
public:
  WalkWorld() {
    MakeFolder("entityiter_bench", {{"scripts/bench/Prop.lua", "function Prop()\n"
                                                               "  local o = CreateObject(nil)\n"
                                                               "  o.setState = function(self, s) APISetState(self, s) end\n"
                                                               "  return o\n"
                                                               "end\n"}});
    Enter();
    m_App.BuildDomainTree();
    StartVM();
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

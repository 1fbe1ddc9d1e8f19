// Camera natives from script: GetCameraPosition against an empty native
// entered through the same wrapper, each called 1,000 times by a script
// loop.
#include <benchmark/benchmark.h>

#include "BenchRatios.h"
#include "BenchScriptHost.h"
#include "Game/Camera.h"
#include "ScriptVM/LuaHelper.h"

namespace {
LUA_NATIVE(BenchCameraNop) { return 0; }

// A host beside an application whose main channel holds a script camera.
class CameraHost : public benchhost::ScriptHost {
public:
  CameraHost() {
    Enter();
    m_App.ResetCameras();
    StartVM();
    lua_dostring(L,
                 "function CallPosition() for i = 1, 1000 do local x, y, z = GetCameraPosition() end end\n"
                 "function CallNop() for i = 1, 1000 do local x, y, z = BenchCameraNop() end end\n");
  }
  // The cameras stay with the application, which deletes them itself.
  ~CameraHost() { StopVM(false); }
};

void BM_GetCameraPosition1000(benchmark::State& state) {
  CameraHost host;
  for (auto _ : state) host.Call("CallPosition");
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GetCameraPosition1000)->Unit(benchmark::kMicrosecond);

void BM_EmptyNative1000(benchmark::State& state) {
  CameraHost host;
  for (auto _ : state) host.Call("CallNop");
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EmptyNative1000)->Unit(benchmark::kMicrosecond);

// The two above in turns within one run, on one host (see TimeInTurns): run
// apart on a busy machine, the ratio read 1.88 in one run and 1.07 in the
// next.
void BM_PositionAndNopInTurns(benchmark::State& state) {
  CameraHost host;
  benchratios::TimeInTurns(
      state, [&] { host.Call("CallPosition"); }, [&] { host.Call("CallNop"); });
}
BENCHMARK(BM_PositionAndNopInTurns)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  return benchratios::RunAndPrintRatios(
      argc, argv, {{"GetCameraPosition / empty native, timed in turns (target <= 2)", "BM_PositionAndNopInTurns:ours",
                       "BM_PositionAndNopInTurns:base"},
                      {"GetCameraPosition / empty native, timed apart", "BM_GetCameraPosition1000", "BM_EmptyNative1000"}});
}

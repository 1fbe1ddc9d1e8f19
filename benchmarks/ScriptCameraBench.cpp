// Camera natives from script: GetCameraPosition against an empty native
// entered through the same wrapper, each called 1,000 times by a script
// loop.
#include <benchmark/benchmark.h>

#include "BenchRatios.h"
#include "Game/Camera.h"
#include "Game/PCGameApp.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"

namespace {
LUA_NATIVE(BenchCameraNop) { return 0; }

void Quiet(const char*) {}

// A host beside an application whose main channel holds a script camera.
class CameraHost {
public:
  CameraHost() {
    m_pPrevApp = gGameApp;
    gGameApp = &m_App;
    g_ErrorManager.SetConsoleCallback(Quiet);
    m_App.ResetCameras();
    m_VM.Initialise();
    L = m_VM.GetGlobalState();
    lua_dostring(L,
                 "function CallPosition() for i = 1, 1000 do local x, y, z = GetCameraPosition() end end\n"
                 "function CallNop() for i = 1, 1000 do local x, y, z = BenchCameraNop() end end\n");
  }
  ~CameraHost() {
    m_VM.Shutdown();
    gGameApp = m_pPrevApp;
    g_ErrorManager.SetConsoleCallback(nullptr);
  }
  void Call(const char* szFunction) {
    lua_getglobal(L, szFunction);
    lua_call(L, 0, 0);
  }
  PCGameApp m_App;
  GameApp* m_pPrevApp = nullptr;
  EScriptVM m_VM;
  lua_State* L = nullptr;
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
}  // namespace

int main(int argc, char** argv) {
  return benchratios::RunAndPrintRatios(
      argc, argv, {{"GetCameraPosition / empty native (target <= 2)", "BM_GetCameraPosition1000", "BM_EmptyNative1000"}});
}

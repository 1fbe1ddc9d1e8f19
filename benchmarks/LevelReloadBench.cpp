// Reloading one level ten times in the running game: the tenth reload must
// cost no more than 1.2 times the second (nothing grows from load to load).
// The sound fade's sleeps are replaced through the application's seam.
// Needs an X display with OpenGL, for example:
//   xvfb-run -a -s "-screen 0 640x480x24 +extension GLX" build/benchmarks/LevelReloadBench
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "PlbWriter.h"
#include "Game/GameApp.h"
#include "Game/PCGameApp.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "ClawStandIns.h"

namespace {

PCGameApp* s_pApp = nullptr;

void LevelBenchQuiet(const char*) {}
void LevelBenchNoSleep(unsigned) {}

void LevelBenchWrite(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void BM_ReloadLevelTenTimes(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    for (int i = 0; i < 10; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      s_pApp->RequestNewLevel("workresource\\levels\\cakc.plb", false);
      Input none;
      s_pApp->ProcessGlobalInput(none);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (!s_pApp->LevelLoaded()) {
        state.SkipWithError("the level did not load");
        return;
      }
    }
  }
  state.counters["second_ms"] = ms[1];
  state.counters["tenth_ms"] = ms[9];
  state.counters["ratio"] = ms[9] / ms[1];
  printf("tenth / second reload: %.3f (target <= 1.2)\n", ms[9] / ms[1]);
}
BENCHMARK(BM_ReloadLevelTenTimes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "LevelReloadBench needs an X display with OpenGL (try xvfb-run).\n");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/levelbenchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  if (system(("mkdir -p " + root + "/run/WorkResource/scripts/ca " + root + "/run/WorkResource/Levels").c_str()) != 0)
    return 1;
  if (chdir((root + "/run").c_str()) != 0) return 1;
  // The preferences are read from beside the data folder ("../quillomar.ini").
  LevelBenchWrite("quillomar.ini", "debug_server 0\nsound 0\n");
  LevelBenchWrite("WorkResource/scripts/boot.lua", "function run_hook(name) end\nfunction SetupLevelMenu() end\n");
  LevelBenchWrite("WorkResource/scripts/ca/CAKC.lua",
                  "function CAKC()\n  local o = CreateObject(nil)\n"
                  "  o.setState = function(self, s) APISetState(self, s) end\n  return o\nend\n");
  // A room of 50 meshes with a triangle each.
  PlbSceneDesc scene;
  scene.root.name = "Room";
  scene.textures = {{"wall.tga", 0, 1}};
  for (int i = 0; i < 50; ++i) {
    PlbMeshDesc mesh;
    mesh.name = "Mesh" + std::to_string(i);
    ModelFragDesc frag;
    frag.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    frag.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    frag.polys = 1;
    frag.indices = {0, 1, 2};
    frag.textures = {0};
    mesh.frags.push_back(frag);
    scene.root.meshes.push_back(mesh);
  }
  std::vector<uint8_t> bytes;
  WritePlbScene(bytes, scene);
  if (!SaveBytes("WorkResource/Levels/CAKC.plb", bytes)) return 1;
  // The game does not start without its four start-up fonts.
  if (!fonttest::WriteStartUpFonts("WorkResource")) return 1;
  // Nor without the telekinesis claws' meshes.
  clawstandins::Write("WorkResource");
  EFileManager files;
  files.AddReadPath("WorkResource", false);
  files.SetWritePath("WorkResource");
  gFile = &files;
  GameApp::sm_pfnLevelFadeSleep = LevelBenchNoSleep;
  s_pApp = new PCGameApp();
  if (!s_pApp->StartUp(nullptr)) {
    fprintf(stderr, "The game did not start.\n");
    return 1;
  }
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  g_ErrorManager.SetConsoleCallback(LevelBenchQuiet);
  benchmark::RunSpecifiedBenchmarks();
  g_ErrorManager.SetConsoleCallback(nullptr);
  // Quitting, as the game's main loop leaves it: common data may go now.
  s_pApp->m_bQuit = true;
  s_pApp->Shutdown();
  delete s_pApp;
  SDL_Quit();
  gFile = &gFile_twutil;
  benchmark::Shutdown();
  return system(("rm -rf '" + root + "'").c_str()) == 0 ? 0 : 1;
}

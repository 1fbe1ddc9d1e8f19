// Reloading the sample level in the running game, with the sample data built
// beside the program: the tenth reload in a row must cost no more than 1.2
// times the second (nothing grows from load to load). Each run of a
// benchmark reloads the level from the level already running, k - 1 times
// outside the timing and the k-th time timed; the CPU time of every thread
// counts (the software GL driver draws the loading screen on threads of its
// own), and the ratio is of the repetitions' medians, for example with
// --benchmark_repetitions=5. The sound fade's sleeps are replaced through
// the application's seam.
// Needs an X display with OpenGL, for example:
//   xvfb-run -a -s "-screen 0 640x480x24 +extension GLX" build/benchmarks/LevelReloadBench
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchRatios.h"
#include "Game/GameApp.h"
#include "Game/PCGameApp.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"

namespace {

const char kSAMPLE_LEVEL[] = "workresource\\levels\\CAKC.plb";

PCGameApp* s_pApp = nullptr;

void LevelBenchQuiet(const char*) {}
void LevelBenchNoSleep(unsigned) {}

void LevelBenchWrite(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Reload() {
  s_pApp->RequestNewLevel(kSAMPLE_LEVEL, false);
  Input none;
  s_pApp->ProcessGlobalInput(none);
  s_pApp->m_bNewLevelRequested = false;
  return s_pApp->LevelLoaded();
}

// The k-th reload in a row, after k - 1 outside the timing.
void BM_Reload(benchmark::State& state) {
  const int k = (int)state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    bool bLoaded = true;
    for (int i = 1; i < k && bLoaded; ++i) bLoaded = Reload();
    state.ResumeTiming();
    if (!bLoaded || !Reload()) {
      state.SkipWithError("the level did not load");
      return;
    }
  }
}
BENCHMARK(BM_Reload)->Arg(2)->Arg(10)->Iterations(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "LevelReloadBench needs an X display with OpenGL (try xvfb-run).\n");
    return 0;
  }
  char tmpl[] = "/tmp/levelbenchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  const std::string sample = QUILLOMAR_SAMPLE_BUILD;
  if (system(("mkdir -p '" + root + "/run' && cp '" + sample + "/QuillomarData2.pkg' '" + root + "/run' && cp -r '" +
              sample + "/WorkResource' '" + root + "/run'")
                 .c_str()) != 0)
    return 1;
  if (chdir((root + "/run").c_str()) != 0) return 1;
  LevelBenchWrite(root + "/quillomar.ini", "debug_server 0\nsound 0\n");
  LevelBenchWrite(root + "/run/quillomar.ini", "debug_server 0\nsound 0\n");
  EFileManager files;
  files.AddReadPath("WorkResource", false);
  files.SetWritePath("WorkResource");
  files.AddFilePackage("QuillomarData2.pkg");
  gFile = &files;
  GameApp::sm_pfnLevelFadeSleep = LevelBenchNoSleep;
  s_pApp = new PCGameApp();
  if (!s_pApp->StartUp(nullptr)) {
    fprintf(stderr, "The game did not start.\n");
    return 1;
  }
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  g_ErrorManager.SetConsoleCallback(LevelBenchQuiet);
  const int status = benchratios::RunAndPrintRatios(
      argc, argv,
      {{"tenth reload / second reload (target <= 1.2)", "BM_Reload/10/iterations:3/process_time",
        "BM_Reload/2/iterations:3/process_time"}});
  g_ErrorManager.SetConsoleCallback(nullptr);
  // Quitting, as the game's main loop leaves it: common data may go now.
  s_pApp->m_bQuit = true;
  s_pApp->Shutdown();
  delete s_pApp;
  SDL_Quit();
  gFile = &gFile_twutil;
  return status == 0 && system(("rm -rf '" + root + "'").c_str()) == 0 ? 0 : 1;
}

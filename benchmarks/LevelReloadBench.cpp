// Reloading the sample level in the running game, with the sample data built
// beside the program: the tenth reload in a row must cost no more than 1.2
// times the second (nothing grows from load to load). The CPU time of every
// thread counts (the software GL driver draws the loading screen on threads
// of its own). The target's ratio is timed in turns: each iteration is one
// row of ten reloads from the level already running, the second and the
// tenth of the row timed, the others not; each side is the median of its
// reloads, and the ratio is of the repetitions' medians (for example with
// --benchmark_repetitions=5). Timing the two in the same row, a third of a
// second apart, keeps the load of a shared machine, which drifts over the
// seconds between two separate benchmarks, off the ratio. For information,
// the same two reloads are also timed apart: each run of BM_Reload reloads
// the level k - 1 times outside the timing and the k-th time timed. The
// sound fade's sleeps are replaced through the application's seam.
// Needs an X display with OpenGL, for example:
//   xvfb-run -a -s "-screen 0 640x480x24 +extension GLX" build/benchmarks/LevelReloadBench
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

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

// CPU time of every thread of the process, in nanoseconds.
double ProcessCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Rows of ten reloads: the second and the tenth of each row timed (CPU of
// every thread), the rest not; counters "second_ns" and "tenth_ns" are the
// medians of their reloads.
void BM_ReloadsInTurns(benchmark::State& state) {
  std::vector<double> second, tenth;
  for (auto _ : state) {
    for (int k = 1; k <= 10; ++k) {
      const bool bTimed = k == 2 || k == 10;
      const double t0 = bTimed ? ProcessCpuNs() : 0.0;
      if (!Reload()) {
        state.SkipWithError("the level did not load");
        return;
      }
      if (bTimed) (k == 2 ? second : tenth).push_back(ProcessCpuNs() - t0);
    }
  }
  state.counters["second_ns"] = Median(second);
  state.counters["tenth_ns"] = Median(tenth);
}
BENCHMARK(BM_ReloadsInTurns)->Iterations(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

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
      {{"tenth reload / second reload of the same rows, cpu of all threads, in turns (target <= 1.2)",
        "BM_ReloadsInTurns/iterations:3/process_time:tenth", "BM_ReloadsInTurns/iterations:3/process_time:second"},
       {"tenth reload / second reload, timed apart", "BM_Reload/10/iterations:3/process_time",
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

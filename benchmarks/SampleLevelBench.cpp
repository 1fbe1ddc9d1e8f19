// The sample level in the running game, with the sample data built beside
// the program:
// - one simulated frame (the frame's update and its end, with the fixed
//   1/30 s step; no drawing, so no time in the GL driver: the texts on
//   meshes, which the frame's update draws into their textures, are held
//   aside while it runs) against the step itself (1/30 s of CPU time burnt
//   by this thread): target <= 0.06, the frame leaving 94% of the step idle
//   on one core;
// - the whole frame with its drawing through the software GL driver, the
//   texts on meshes included, against the same step, for information;
// - loading the level against reading the package's bytes once, with and
//   without the loading-screen frame the load draws through the software GL
//   driver: target <= 10 for the load without it.
// The frames and the loads count the CPU time of every thread of the
// process (the software GL driver draws on threads of its own); the two
// baselines run on this thread alone and count its time.
// Needs an X display with OpenGL, for example:
//   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" build/benchmarks/SampleLevelBench
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "Game/GameApp.h"
#include "Game/LoadingScreen.h"
#include "Game/PCGameApp.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"

namespace {

PCGameApp* s_pSampleApp = nullptr;
const char kSAMPLE_LEVEL[] = "workresource\\levels\\CAKC.plb";

void SampleBenchQuiet(const char*) {}
void SampleBenchNoSleep(unsigned) {}

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Loads the level through the request the menus use, and takes back the
// request its start-up hook makes again.
bool SampleBenchLoad() {
  s_pSampleApp->RequestNewLevel(kSAMPLE_LEVEL, false);
  Input none;
  s_pSampleApp->ProcessGlobalInput(none);
  s_pSampleApp->m_bNewLevelRequested = false;
  return s_pSampleApp->LevelLoaded();
}

// The fixed step: 1/30 s of this thread's CPU time.
void BM_FixedStep(benchmark::State& state) {
  for (auto _ : state) {
    const double end = ThreadCpuSeconds() + 1.0 / 30.0;
    unsigned spins = 0;
    while (ThreadCpuSeconds() < end) benchmark::DoNotOptimize(++spins);
  }
}
BENCHMARK(BM_FixedStep)->Unit(benchmark::kMillisecond);

// Without the texts on meshes the frame's update draws nothing: drawing them
// into their textures belongs to the drawn frame below.
void BM_SimulatedFrame(benchmark::State& state) {
  if (!s_pSampleApp->LevelLoaded() && !SampleBenchLoad()) {
    state.SkipWithError("the level did not load");
    return;
  }
  EArray<EFontTextureMesh> texts;
  EArrayBase::Swap(texts, s_pSampleApp->m_aTextMeshes);
  state.counters["texts_held_aside"] = (double)texts.Num();
  for (auto _ : state) {
    s_pSampleApp->InitFrame();
    s_pSampleApp->EndFrame();
  }
  EArrayBase::Swap(texts, s_pSampleApp->m_aTextMeshes);
}
BENCHMARK(BM_SimulatedFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_DrawnFrame(benchmark::State& state) {
  if (!s_pSampleApp->LevelLoaded() && !SampleBenchLoad()) {
    state.SkipWithError("the level did not load");
    return;
  }
  for (auto _ : state) {
    s_pSampleApp->InitFrame();
    s_pSampleApp->RenderFrame();
    s_pSampleApp->EndFrame();
  }
}
BENCHMARK(BM_DrawnFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_ReadPackageOnce(benchmark::State& state) {
  std::vector<char> bytes;
  for (auto _ : state) {
    FILE* f = fopen("QuillomarData2.pkg", "rb");
    if (!f) {
      state.SkipWithError("no package");
      return;
    }
    fseek(f, 0, SEEK_END);
    bytes.resize((size_t)ftell(f));
    fseek(f, 0, SEEK_SET);
    const size_t got = fread(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    benchmark::DoNotOptimize(got);
  }
  state.counters["bytes"] = (double)bytes.size();
}
BENCHMARK(BM_ReadPackageOnce)->Unit(benchmark::kMicrosecond);

void BM_LoadSampleLevel(benchmark::State& state) {
  for (auto _ : state) {
    if (!SampleBenchLoad()) {
      state.SkipWithError("the level did not load");
      return;
    }
  }
}
BENCHMARK(BM_LoadSampleLevel)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The same load without the one frame it draws and presents for the loading
// text: that frame is the software GL driver's drawing (a full-screen blit
// and the text's sprites), as in the drawn frame above. The textures the
// level brings are still handed to the driver.
void BM_LoadSampleLevelWithoutFrame(benchmark::State& state) {
  ELoadingScreen* pScreen = ELoadingScreen::m_pLoadingScreen;
  ELoadingScreen::m_pLoadingScreen = nullptr;
  for (auto _ : state) {
    if (!SampleBenchLoad()) {
      state.SkipWithError("the level did not load");
      break;
    }
  }
  ELoadingScreen::m_pLoadingScreen = pScreen;
}
BENCHMARK(BM_LoadSampleLevelWithoutFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void SampleBenchWrite(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "SampleLevelBench needs an X display with OpenGL (try xvfb-run).\n");
    return 0;
  }
  char tmpl[] = "/tmp/samplebenchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  const std::string sample = QUILLOMAR_SAMPLE_BUILD;
  if (system(("mkdir -p '" + root + "/run' && cp '" + sample + "/QuillomarData2.pkg' '" + root + "/run' && cp -r '" +
              sample + "/WorkResource' '" + root + "/run'")
                 .c_str()) != 0)
    return 1;
  if (chdir((root + "/run").c_str()) != 0) return 1;
  SampleBenchWrite(root + "/quillomar.ini", "debug_server 0\nsound 0\n");
  SampleBenchWrite(root + "/run/quillomar.ini", "debug_server 0\nsound 0\n");
  EFileManager files;
  files.AddReadPath("WorkResource", false);
  files.SetWritePath("WorkResource");
  files.AddFilePackage("QuillomarData2.pkg");
  gFile = &files;
  GameApp::sm_pfnLevelFadeSleep = SampleBenchNoSleep;
  s_pSampleApp = new PCGameApp();
  if (!s_pSampleApp->StartUp(nullptr)) {
    fprintf(stderr, "The game did not start.\n");
    return 1;
  }
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  // The simulated step is the fixed 1/30 s whatever the real time.
  s_pSampleApp->m_DebugHooks.MovieCapture = true;
  g_ErrorManager.SetConsoleCallback(SampleBenchQuiet);
  const int status = benchratios::RunAndPrintRatios(
      argc, argv,
      {{"simulated frame / 1/30 s step (target <= 0.06)", "BM_SimulatedFrame/process_time", "BM_FixedStep"},
       {"drawn frame, software GL / 1/30 s step", "BM_DrawnFrame/process_time", "BM_FixedStep"},
       {"level load / reading the package once", "BM_LoadSampleLevel/process_time", "BM_ReadPackageOnce"},
       {"level load without its loading-screen frame / reading the package once (target <= 10)",
        "BM_LoadSampleLevelWithoutFrame/process_time", "BM_ReadPackageOnce"}});
  g_ErrorManager.SetConsoleCallback(nullptr);
  // Quitting, as the game's main loop leaves it: common data may go now.
  s_pSampleApp->m_bQuit = true;
  s_pSampleApp->Shutdown();
  delete s_pSampleApp;
  SDL_Quit();
  gFile = &gFile_twutil;
  return status == 0 && system(("rm -rf '" + root + "'").c_str()) == 0 ? 0 : 1;
}

// The sample level in the running game, with the sample data built beside
// the program:
// - one simulated frame (the frame's update and its end, with the fixed
//   1/30 s step; no drawing, so no time in the GL driver: the texts on
//   meshes, which the frame's update draws into their textures, are held
//   aside while it runs) against the step itself (1/30 s of CPU time burnt
//   by this thread): target <= 0.06, the frame leaving 94% of the step idle
//   on one core;
// - the same simulated frame of the level being played, after the camera's
//   tour, against the same step and target: the player walking on foot
//   under the chase camera, steered round the room with the left stick, the
//   HUD's arrowhead counter (the gems' counter) pinned up, and the sign
//   saying its line with its subtitle; and the frame once the sign's
//   conversation has opened its two-way choice (the player put into the
//   zone before the sign, the line skipped with A): the choice bubble is
//   then the control handler and takes the held stick, and the game holds
//   back the subtitles and the HUD's counters while it is open, so the two
//   frames cannot be one;
// - the whole frame with its drawing through the software GL driver, the
//   texts on meshes included, against the same step, for information;
// - loading the level against a fixed piece of CPU work (2^21 64-bit
//   words mixed into two hash chains, read from a block that stays in the
//   core's first-level cache; the same whatever the data), with and
//   without the loading-screen frame the load draws through the software GL
//   driver: target <= 8 for the load without it (5.4 to 6.6 on 18 December:
//   a load that cost twice as much would miss it); once over the running
//   level (its unload and a fresh script interpreter included), once from
//   the front end as the first start finds it (kFRONT_END_LEVEL). Reading
//   the package's bytes once was the yardstick before: a copy out of the
//   page cache, 1.0 to 2.2 ms from run to run while the load stayed at 10.0
//   to 10.6, so that the load's verdict followed the read's swing. The read
//   is still timed against the work, for information.
// The frames and the loads count the CPU time of every thread of the
// process (the software GL driver draws on threads of its own); the
// baselines run on this thread alone and count its time.
// Needs an X display with OpenGL, for example:
//   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" build/benchmarks/SampleLevelBench
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/LoadingScreen.h"
#include "SamplePlayBench.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"

namespace {

using namespace sampleplay;

// The level the front end stands in when the sample level is asked for from
// it: the main-menu scene, so the load includes that scene's unload and a
// fresh script interpreter ("" would measure the load from no level at all).
const char kFRONT_END_LEVEL[] = "workresource\\levels\\stmu.plb";

// Where the player is put to start the sign's conversation: inside the
// level's zone "TalkZone", before the middle of the sign's board and facing
// it (the level asks only one who has stopped before the board, facing it:
// put there, he stands, and it asks a few tenths of a second later).
const char kINTO_TALK_ZONE[] =
    "SetAbsPosition(FindScriptObject('Ruzi'), 70, 0, 120) SetAbsOrientation(FindScriptObject('Ruzi'), 0, 37, 0)";
// How far the player may move while the choice is open: he stands.
const float kCHOICE_STANDING = 20.0f;

// The fixed step: 1/30 s of CPU time burnt by this thread.
void BM_FixedStep(benchmark::State& state) { BurnFixedStep(state); }
BENCHMARK(BM_FixedStep)->Unit(benchmark::kMillisecond);

// Without the texts on meshes the frame's update draws nothing: drawing them
// into their textures belongs to the drawn frame below.
void BM_SimulatedFrame(benchmark::State& state) {
  if (!App()->LevelLoaded() && !SampleBenchLoad()) {
    state.SkipWithError("the level did not load");
    return;
  }
  EArray<EFontTextureMesh> texts;
  EArrayBase::Swap(texts, App()->m_aTextMeshes);
  state.counters["texts_held_aside"] = (double)texts.Num();
  for (auto _ : state) {
    App()->InitFrame();
    App()->EndFrame();
  }
  EArrayBase::Swap(texts, App()->m_aTextMeshes);
}
BENCHMARK(BM_SimulatedFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_DrawnFrame(benchmark::State& state) {
  if (!App()->LevelLoaded() && !SampleBenchLoad()) {
    state.SkipWithError("the level did not load");
    return;
  }
  for (auto _ : state) {
    App()->InitFrame();
    App()->RenderFrame();
    App()->EndFrame();
  }
}
BENCHMARK(BM_DrawnFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// ---- The level being played ----

bool ChoiceOpen() {
  EDialogChoiceControlHandler* pChoice = App()->m_pDialogChoiceControlHandler;
  return App()->GetControlHandlerType() == kCONTROL_DIALOGCHOICE && pChoice && pChoice->IsShowing();
}

// The player walks round the room under the chase camera with the gems'
// counter up while the sign says its line. A line stays up for 700 ms of
// real time a word, so it runs out now and then: it is said again outside
// the timing. The walking speed (units per simulated second) shows that
// the stick steered the player.
void BM_PlayingFrame(benchmark::State& state) {
  if (!SampleBenchLoad()) {
    state.SkipWithError("the level did not load");
    return;
  }
  PlayingBench bench;
  if (const char* szFailed = SampleBenchPlayThroughTheTour()) {
    state.SkipWithError(szFailed);
    return;
  }
  App()->m_bSteering = true;
  SampleBenchLua(kSIGN_SAYS_ITS_LINE);
  for (int i = 0; i < kSETTLE_FRAMES; ++i) SampleBenchFrame();
  if (!OnFootUnderTheChaseCamera() || !SignTalking()) {
    state.SkipWithError("the player is not on foot under the chase camera while the sign talks");
    return;
  }
  EVec3 vLast = App()->GetPlayer()->GetPosition();
  double dWalked = 0.0;
  float fOffTheWalk = 0.0f;
  int64_t iLinesSaidAgain = 0;
  for (auto _ : state) {
    SampleBenchFrame();
    if (App()->m_bNewLevelRequested) break;
    const EVec3 vNow = App()->GetPlayer()->GetPosition();
    dWalked += (vNow - vLast).Length();
    vLast = vNow;
    fOffTheWalk = std::fmax(fOffTheWalk, OffTheWalk());
    if (!SignTalking()) {
      state.PauseTiming();
      SampleBenchLua(kSIGN_SAYS_ITS_LINE);
      ++iLinesSaidAgain;
      state.ResumeTiming();
    }
  }
  if (const char* szChanged = SampleBenchLevelChanged()) {
    state.SkipWithError(szChanged);
    return;
  }
  if (!OnFootUnderTheChaseCamera()) {
    state.SkipWithError("the player left the on-foot handler or the chase camera");
    return;
  }
  if (fOffTheWalk > kWALK_TOLERANCE) {
    state.SkipWithError("the player strayed from his walk round the room");
    return;
  }
  state.counters["walk_speed"] = dWalked * 30.0 / (double)state.iterations();
  state.counters["off_the_walk"] = fOffTheWalk;
  state.counters["lines_said_again"] = (double)iLinesSaidAgain;
  state.counters["texts_held_aside"] = (double)bench.TextsHeldAside();
}
BENCHMARK(BM_PlayingFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The sign's conversation at its choice: the player, put into the sign's
// zone, skips the line with A, and the level's conversation opens its
// two-way choice, which becomes the control handler and gets the stick the
// player then holds. The player stands on foot, the sign's view held on its board;
// the HUD's counters and the subtitles wait while the choice is open. He
// lets go of the stick before he is put into the zone, so that he stands
// there (a walk he had begun would carry him on, while the choice holds
// the stick, across the room into the zones by the walls), and takes it
// again once the choice is open.
void BM_ChoiceFrame(benchmark::State& state) {
  if (!SampleBenchLoad()) {
    state.SkipWithError("the level did not load");
    return;
  }
  PlayingBench bench;
  if (const char* szFailed = SampleBenchPlayThroughTheTour()) {
    state.SkipWithError(szFailed);
    return;
  }
  App()->m_bSkippingLines = true;
  SampleBenchLua(kINTO_TALK_ZONE);
  if (!SampleBenchFramesUntil(ChoiceOpen, kSETTLE_FRAMES)) {
    state.SkipWithError("the sign's conversation did not open its choice");
    return;
  }
  App()->m_bHoldingStick = true;
  const EVec3 vAtTheChoice = App()->GetPlayer()->GetPosition();
  for (int i = 0; i < kSETTLE_FRAMES; ++i) SampleBenchFrame();
  for (auto _ : state) {
    SampleBenchFrame();
    if (App()->m_bNewLevelRequested) break;
  }
  if (const char* szChanged = SampleBenchLevelChanged()) {
    state.SkipWithError(szChanged);
    return;
  }
  if (!ChoiceOpen()) {
    state.SkipWithError("the choice closed");
    return;
  }
  const float fMoved = (App()->GetPlayer()->GetPosition() - vAtTheChoice).Length();
  if (fMoved > kCHOICE_STANDING) {
    static char s_szWhy[160];
    snprintf(s_szWhy, sizeof(s_szWhy), "the player moved %.0f units while the choice was open", fMoved);
    state.SkipWithError(s_szWhy);
    return;
  }
  state.counters["moved"] = fMoved;
  state.counters["texts_held_aside"] = (double)bench.TextsHeldAside();
}
BENCHMARK(BM_ChoiceFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ReadPackageOnce)->Unit(benchmark::kMicrosecond);

// The loads' yardstick: a fixed count of 64-bit words (2^21, about the
// sample package's size in words on 18 December) mixed into two
// multiply-and-shift hash chains from a 32 KB block that stays in the
// first-level cache. Only the core's speed sets its time: no system call,
// no page cache, no memory beyond the block, and nothing of the data. (It
// mixed as many words as the package had bytes' worth before, so that a
// package grown by a half grew the yardstick with it and the load's ratio
// held while the load itself cost a half more.)
const size_t kFIXED_WORK_WORDS = size_t(1) << 21;
void BM_FixedWork(benchmark::State& state) {
  const size_t kBLOCK_WORDS = 4096;
  std::vector<uint64_t> block(kBLOCK_WORDS);
  for (size_t i = 0; i < kBLOCK_WORDS; ++i) block[i] = (uint64_t)i * 0x9E3779B97F4A7C15ull;
  for (auto _ : state) {
    uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full;
    for (size_t i = 0; i + 2 <= kFIXED_WORK_WORDS; i += 2) {
      const uint64_t* w = block.data() + (i & (kBLOCK_WORDS - 1));
      a = (a ^ w[0]) * 0xFF51AFD7ED558CCDull;
      b = (b ^ w[1]) * 0xC4CEB9FE1A85EC53ull;
      a ^= a >> 29;
      b ^= b >> 31;
    }
    benchmark::DoNotOptimize(a ^ b);
  }
  state.counters["words"] = (double)kFIXED_WORK_WORDS;
}
BENCHMARK(BM_FixedWork)->Unit(benchmark::kMicrosecond);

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

// Back to the front end as the game returns to its start menu (the running
// level unloaded, the menus set up again), then into the front end's own
// level when it has one; whether the game stands there.
bool SampleBenchEnterFrontEnd() {
  Input none;
  if (App()->LevelLoaded()) {
    App()->ReturnToStartMenu();
    App()->ProcessGlobalInput(none);
  }
  if (!kFRONT_END_LEVEL[0]) return !App()->LevelLoaded();
  App()->RequestNewLevel(kFRONT_END_LEVEL, false);
  App()->ProcessGlobalInput(none);
  App()->m_bNewLevelRequested = false;
  return App()->LevelLoaded();
}

// The level asked for from the front end; the way back to the front end
// before each load is outside the timing.
void SampleBenchLoadFromFrontEnd(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const bool bInFrontEnd = SampleBenchEnterFrontEnd();
    state.ResumeTiming();
    if (!bInFrontEnd) {
      state.SkipWithError("the game did not reach the front end");
      break;
    }
    if (!SampleBenchLoad()) {
      state.SkipWithError("the level did not load");
      break;
    }
  }
}

void BM_LoadSampleLevelFromFrontEnd(benchmark::State& state) { SampleBenchLoadFromFrontEnd(state); }
BENCHMARK(BM_LoadSampleLevelFromFrontEnd)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Only a load that replaces a running level draws the loading-screen frame:
// from a front end without a level of its own the two loads are the same.
void BM_LoadSampleLevelFromFrontEndWithoutFrame(benchmark::State& state) {
  ELoadingScreen* pScreen = ELoadingScreen::m_pLoadingScreen;
  ELoadingScreen::m_pLoadingScreen = nullptr;
  SampleBenchLoadFromFrontEnd(state);
  ELoadingScreen::m_pLoadingScreen = pScreen;
}
BENCHMARK(BM_LoadSampleLevelFromFrontEndWithoutFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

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
  if (!SampleBenchStart(files)) return 1;
  g_ErrorManager.SetConsoleCallback(SampleBenchQuiet);
  const int status = benchratios::RunAndPrintRatios(
      argc, argv,
      {{"simulated frame / 1/30 s step (target <= 0.06)", "BM_SimulatedFrame/process_time", "BM_FixedStep"},
       {"simulated frame, walking, counter up, sign talking / 1/30 s step (target <= 0.06)",
        "BM_PlayingFrame/process_time", "BM_FixedStep"},
       {"simulated frame, the sign's choice open / 1/30 s step (target <= 0.06)", "BM_ChoiceFrame/process_time",
        "BM_FixedStep"},
       {"drawn frame, software GL / 1/30 s step", "BM_DrawnFrame/process_time", "BM_FixedStep"},
       {"reading the package once / 2^21 words of fixed work", "BM_ReadPackageOnce", "BM_FixedWork"},
       {"level load / 2^21 words of fixed work", "BM_LoadSampleLevel/process_time", "BM_FixedWork"},
       {"level load without its loading-screen frame / 2^21 words of fixed work (target <= 8)",
        "BM_LoadSampleLevelWithoutFrame/process_time", "BM_FixedWork"},
       {"level load from the front end / 2^21 words of fixed work",
        "BM_LoadSampleLevelFromFrontEnd/process_time", "BM_FixedWork"},
       {"level load from the front end without its loading-screen frame / 2^21 words of fixed work (target "
        "<= 8)",
        "BM_LoadSampleLevelFromFrontEndWithoutFrame/process_time", "BM_FixedWork"}});
  g_ErrorManager.SetConsoleCallback(nullptr);
  // Quitting, as the game's main loop leaves it: common data may go now.
  App()->m_bQuit = true;
  App()->Shutdown();
  delete App();
  SDL_Quit();
  gFile = &gFile_twutil;
  return status == 0 && system(("rm -rf '" + root + "'").c_str()) == 0 ? 0 : 1;
}

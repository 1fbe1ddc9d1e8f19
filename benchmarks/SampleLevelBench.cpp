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
// - loading the level against reading the package's bytes once, with and
//   without the loading-screen frame the load draws through the software GL
//   driver: target <= 10 for the load without it; once over the running
//   level (its unload and a fresh script interpreter included), once from
//   the front end as the first start finds it (kFRONT_END_LEVEL).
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

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "Game/Camera.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/GameApp.h"
#include "Game/LoadingScreen.h"
#include "Game/PCGameApp.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserItems.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"

namespace {

const char kSAMPLE_LEVEL[] = "workresource\\levels\\CAKC.plb";
// The level the front end stands in when the sample level is asked for from
// it: the main-menu scene, so the load includes that scene's unload and a
// fresh script interpreter ("" would measure the load from no level at all).
const char kFRONT_END_LEVEL[] = "workresource\\levels\\stmu.plb";

// The player's walk round the room: a circle clear of the walls, the ledge
// and its ramp, the checkpoint and the sign's zone (the room spans -1000 to
// 1000 on x and z), walked with the stick half over, the walking pace of
// the on-foot handler.
const EVec3 kWALK_CENTRE(300.0f, 0.0f, 100.0f);
const float kWALK_RADIUS = 400.0f;
const int kWALK_STICK = 50;
// Where the player is put to start the sign's conversation: inside the
// level's zone "TalkZone" (x -200 to 400, z -700 to -350).
const char kINTO_TALK_ZONE[] = "SetAbsPosition(FindScriptObject('Ruzi'), 100, 0, -500)";
// The sign's line as the level's conversation says it, without waiting.
const char kSIGN_SAYS_ITS_LINE[] = "SayLine(FindScriptObject('Sign'), '/CAKC002TO/', 0)";
// The gems' counter (the HUD's arrowhead counter) put up with the script
// functions levels use: pinned up, with a gem flown in from the gem on the
// ledge.
const char kSHOW_GEM_COUNTER[] =
    "ShowHUDCollectible(2, 1) UI_AdjustCollectible('arrowhead', 1, FindScriptObject('Gem'))";
// Bounds on the frames the set-up waits (1/30 s each): the camera's tour
// takes six seconds.
const int kTOUR_FRAMES = 900;
const int kSETTLE_FRAMES = 60;

// The game with a player's hand on the pad: while steering, every frame's
// input record gets the left stick that walks the player round the circle
// (in the frame of the camera, as the on-foot handler reads it); while
// skipping lines, A is pressed in a frame that starts with a spoken line on
// the screen and no choice open, as a player skips a line.
class SampleBenchApp : public PCGameApp {
public:
  void UpdateInput(Input* input, Input* debugInput) override {
    PCGameApp::UpdateInput(input, debugInput);
    if (m_bSteering) SteerRoundTheRoom(*input);
    if (m_bSkippingLines && m_pSayLineDisplayManager && m_pSayLineDisplayManager->IsActive() &&
        GetControlHandlerType() != kCONTROL_DIALOGCHOICE)
      input->m_aButtonPressed[kBUTTON_A] = 1;
  }

  bool m_bSteering = false;
  bool m_bSkippingLines = false;

private:
  // The circle's tangent (anticlockwise seen from above), bent back toward
  // the circle when the player is off it, as a stick direction.
  void SteerRoundTheRoom(Input& in) {
    EEntity* pPlayer = GetPlayer();
    ECamera* pCamera = GetCurrentCamera();
    if (!pPlayer || !pCamera) return;
    EVec3 vOut = pPlayer->GetPosition() - kWALK_CENTRE;
    vOut.y = 0.0f;
    const float fDistance = vOut.Normalize();
    if (fDistance < 1.0f) vOut = EVec3(1.0f, 0.0f, 0.0f);
    const float fBack = std::fmax(-1.0f, std::fmin(1.0f, (kWALK_RADIUS - fDistance) / 100.0f));
    const EVec3 vWant = EVec3(-vOut.z, 0.0f, vOut.x) + vOut * fBack;
    // The stick's x is the camera's right, its y the camera's back, both
    // laid flat on the floor.
    EVec3 vRight = pCamera->GetViewToWorld().Mul3Vec3(EVec3(1.0f, 0.0f, 0.0f));
    EVec3 vCameraBack = pCamera->GetViewToWorld().Mul3Vec3(EVec3(0.0f, 0.0f, 1.0f));
    vRight.y = vCameraBack.y = 0.0f;
    if (vRight.Normalize() < 1e-3f || vCameraBack.Normalize() < 1e-3f) return;
    const float x = vWant.Dot(vRight), y = vWant.Dot(vCameraBack);
    const float fLength = std::sqrt(x * x + y * y);
    if (fLength < 1e-3f) return;
    in.m_nMoveX = (int32_t)std::lround(kWALK_STICK * x / fLength);
    in.m_nMoveY = (int32_t)std::lround(kWALK_STICK * y / fLength);
  }
};

SampleBenchApp* s_pSampleApp = nullptr;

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

// ---- The level being played ----

void SampleBenchFrame() {
  s_pSampleApp->InitFrame();
  s_pSampleApp->EndFrame();
}

bool SampleBenchLua(const char* szCommands) {
  return s_pSampleApp->GetScriptVM()->RunLuaCommands(szCommands, nullptr, nullptr, 0);
}

// Runs frames until the test holds, at most iFrames of them; whether it
// held.
template <class Test>
bool SampleBenchFramesUntil(Test holds, int iFrames) {
  for (int i = 0; i < iFrames && !holds(); ++i) SampleBenchFrame();
  return holds();
}

bool OnFootUnderTheChaseCamera() {
  ECamera* pCamera = s_pSampleApp->GetCurrentCamera();
  return s_pSampleApp->GetControlHandlerType() == kCONTROL_PLAYER && pCamera && pCamera->GetType() == kCAMERA_CHASE;
}

bool SignTalking() {
  return s_pSampleApp->m_pSayLineDisplayManager && s_pSampleApp->m_pSayLineDisplayManager->IsActive();
}

bool ChoiceOpenUnderTheChaseCamera() {
  ECamera* pCamera = s_pSampleApp->GetCurrentCamera();
  EDialogChoiceControlHandler* pChoice = s_pSampleApp->m_pDialogChoiceControlHandler;
  return s_pSampleApp->GetControlHandlerType() == kCONTROL_DIALOGCHOICE && pChoice && pChoice->IsShowing() &&
         pCamera && pCamera->GetType() == kCAMERA_CHASE;
}

// While it lives: the texts on meshes held aside (the frame's update draws
// them into their textures through the GL driver, which a simulated frame
// leaves out), subtitles on (the sound options' box; spoken lines show no
// bubble without them), and the player's hand on the pad, let go at the
// end. Made after the level's load, which brings the texts.
class PlayingBench {
public:
  PlayingBench() : m_bSubtitles(s_pSampleApp->m_DebugHooks.Subtitles) {
    EArrayBase::Swap(m_Texts, s_pSampleApp->m_aTextMeshes);
    s_pSampleApp->m_DebugHooks.Subtitles = true;
  }
  ~PlayingBench() {
    s_pSampleApp->m_bSteering = false;
    s_pSampleApp->m_bSkippingLines = false;
    s_pSampleApp->m_DebugHooks.Subtitles = m_bSubtitles;
    EArrayBase::Swap(m_Texts, s_pSampleApp->m_aTextMeshes);
  }
  PlayingBench(const PlayingBench&) = delete;
  PlayingBench& operator=(const PlayingBench&) = delete;
  int TextsHeldAside() const { return m_Texts.Num(); }

private:
  bool m_bSubtitles;
  EArray<EFontTextureMesh> m_Texts;
};

// The freshly loaded level played until the camera's tour hands the view
// to the chase camera behind the player on foot, then the gems' counter
// shown; null, or what went wrong.
const char* SampleBenchPlayThroughTheTour() {
  if (!SampleBenchFramesUntil(OnFootUnderTheChaseCamera, kTOUR_FRAMES))
    return "the camera's tour did not hand the view to the chase camera";
  if (!SampleBenchLua(kSHOW_GEM_COUNTER) || !s_pSampleApp->m_UserInterface.GetArrowHead() ||
      !s_pSampleApp->m_UserInterface.GetArrowHead()->IsPinned())
    return "the gems' counter did not show";
  return nullptr;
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
  s_pSampleApp->m_bSteering = true;
  SampleBenchLua(kSIGN_SAYS_ITS_LINE);
  for (int i = 0; i < kSETTLE_FRAMES; ++i) SampleBenchFrame();
  if (!OnFootUnderTheChaseCamera() || !SignTalking()) {
    state.SkipWithError("the player is not on foot under the chase camera while the sign talks");
    return;
  }
  EVec3 vLast = s_pSampleApp->GetPlayer()->GetPosition();
  double dWalked = 0.0;
  int64_t iLinesSaidAgain = 0;
  for (auto _ : state) {
    SampleBenchFrame();
    const EVec3 vNow = s_pSampleApp->GetPlayer()->GetPosition();
    dWalked += (vNow - vLast).Length();
    vLast = vNow;
    if (!SignTalking()) {
      state.PauseTiming();
      SampleBenchLua(kSIGN_SAYS_ITS_LINE);
      ++iLinesSaidAgain;
      state.ResumeTiming();
    }
  }
  if (!OnFootUnderTheChaseCamera()) {
    state.SkipWithError("the player left the on-foot handler or the chase camera");
    return;
  }
  state.counters["walk_speed"] = dWalked * 30.0 / (double)state.iterations();
  state.counters["lines_said_again"] = (double)iLinesSaidAgain;
  state.counters["texts_held_aside"] = (double)bench.TextsHeldAside();
}
BENCHMARK(BM_PlayingFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The sign's conversation at its choice: the player, put into the sign's
// zone, skips the line with A, and the level's conversation opens its
// two-way choice, which becomes the control handler and gets the stick the
// player still holds. The player stands on foot under the chase camera;
// the HUD's counters and the subtitles wait while the choice is open.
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
  s_pSampleApp->m_bSteering = true;
  s_pSampleApp->m_bSkippingLines = true;
  SampleBenchLua(kINTO_TALK_ZONE);
  if (!SampleBenchFramesUntil(ChoiceOpenUnderTheChaseCamera, kSETTLE_FRAMES)) {
    state.SkipWithError("the sign's conversation did not open its choice under the chase camera");
    return;
  }
  for (int i = 0; i < kSETTLE_FRAMES; ++i) SampleBenchFrame();
  for (auto _ : state) SampleBenchFrame();
  if (!ChoiceOpenUnderTheChaseCamera()) {
    state.SkipWithError("the choice closed");
    return;
  }
  state.counters["texts_held_aside"] = (double)bench.TextsHeldAside();
}
BENCHMARK(BM_ChoiceFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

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

// Back to the front end as the game returns to its start menu (the running
// level unloaded, the menus set up again), then into the front end's own
// level when it has one; whether the game stands there.
bool SampleBenchEnterFrontEnd() {
  Input none;
  if (s_pSampleApp->LevelLoaded()) {
    s_pSampleApp->ReturnToStartMenu();
    s_pSampleApp->ProcessGlobalInput(none);
  }
  if (!kFRONT_END_LEVEL[0]) return !s_pSampleApp->LevelLoaded();
  s_pSampleApp->RequestNewLevel(kFRONT_END_LEVEL, false);
  s_pSampleApp->ProcessGlobalInput(none);
  s_pSampleApp->m_bNewLevelRequested = false;
  return s_pSampleApp->LevelLoaded();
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
  s_pSampleApp = new SampleBenchApp();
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
       {"simulated frame, walking, counter up, sign talking / 1/30 s step (target <= 0.06)",
        "BM_PlayingFrame/process_time", "BM_FixedStep"},
       {"simulated frame, the sign's choice open / 1/30 s step (target <= 0.06)", "BM_ChoiceFrame/process_time",
        "BM_FixedStep"},
       {"drawn frame, software GL / 1/30 s step", "BM_DrawnFrame/process_time", "BM_FixedStep"},
       {"level load / reading the package once", "BM_LoadSampleLevel/process_time", "BM_ReadPackageOnce"},
       {"level load without its loading-screen frame / reading the package once (target <= 10)",
        "BM_LoadSampleLevelWithoutFrame/process_time", "BM_ReadPackageOnce"},
       {"level load from the front end / reading the package once", "BM_LoadSampleLevelFromFrontEnd/process_time",
        "BM_ReadPackageOnce"},
       {"level load from the front end without its loading-screen frame / reading the package once (target <= 10)",
        "BM_LoadSampleLevelFromFrontEndWithoutFrame/process_time", "BM_ReadPackageOnce"}});
  g_ErrorManager.SetConsoleCallback(nullptr);
  // Quitting, as the game's main loop leaves it: common data may go now.
  s_pSampleApp->m_bQuit = true;
  s_pSampleApp->Shutdown();
  delete s_pSampleApp;
  SDL_Quit();
  gFile = &gFile_twutil;
  return status == 0 && system(("rm -rf '" + root + "'").c_str()) == 0 ? 0 : 1;
}

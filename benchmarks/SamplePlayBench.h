// What the programs that play the sample level in the running game share:
// the game with a player's hand on the pad (the left stick walks the player
// round the room under the chase camera; A skips a spoken line), the fixed
// 1/30 s step of CPU time, and the way into the level and through the
// camera's tour. One program includes it once.
#pragma once

#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/PCGameApp.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserItems.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFileManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/TriggerShapes.h"

namespace sampleplay {

const char kSAMPLE_LEVEL[] = "workresource\\levels\\CAKC.plb";

// The player's walk round the south-east of the room: a circle clear of the
// walls, the ledge and its ramp (the room spans -1000 to 1000 on x and z)
// and of the floor before the welcome sign, begun on the circle's west
// point and walked with the stick half over, the walking pace of the
// on-foot handler.
// It must stay clear of every trigger zone of the level, whose scripts
// would start a conversation or load another level under the benchmark:
// SampleBenchPlayThroughTheTour checks that no zone's floor plan comes
// nearer the circle than kZONE_CLEARANCE, and the walking benchmarks that
// the player keeps within kWALK_TOLERANCE of it.
const EVec3 kWALK_CENTRE(350.0f, 0.0f, -650.0f);
const float kWALK_RADIUS = 250.0f;
const int kWALK_STICK = 50;
const float kZONE_CLEARANCE = 150.0f;
const float kWALK_TOLERANCE = 100.0f;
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
// holding the stick, the stick held half over toward the player (down);
// while skipping lines, A is pressed in a frame that starts with a spoken
// line on the screen and no choice open, as a player skips a line.
class SampleBenchApp : public PCGameApp {
public:
  void UpdateInput(Input* input, Input* debugInput) override {
    PCGameApp::UpdateInput(input, debugInput);
    if (m_bSteering) SteerRoundTheRoom(*input);
    if (m_bHoldingStick) {
      input->m_nMoveX = 0;
      input->m_nMoveY = kWALK_STICK;
    }
    if (m_bSkippingLines && m_pSayLineDisplayManager && m_pSayLineDisplayManager->IsActive() &&
        GetControlHandlerType() != kCONTROL_DIALOGCHOICE)
      input->m_aButtonPressed[kBUTTON_A] = 1;
  }

  bool m_bSteering = false;
  bool m_bHoldingStick = false;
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

inline SampleBenchApp*& App() {
  static SampleBenchApp* s_pApp = nullptr;
  return s_pApp;
}

inline void SampleBenchQuiet(const char*) {}
inline void SampleBenchNoSleep(unsigned) {}

inline double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// The fixed step: 1/30 s of this thread's CPU time burnt.
inline void BurnFixedStep(benchmark::State& state) {
  for (auto _ : state) {
    const double end = ThreadCpuSeconds() + 1.0 / 30.0;
    unsigned spins = 0;
    while (ThreadCpuSeconds() < end) benchmark::DoNotOptimize(++spins);
  }
}

// Loads the level through the request the menus use, and takes back the
// request its start-up hook makes again.
inline bool SampleBenchLoad() {
  App()->RequestNewLevel(kSAMPLE_LEVEL, false);
  Input none;
  App()->ProcessGlobalInput(none);
  App()->m_bNewLevelRequested = false;
  return App()->LevelLoaded();
}

// One simulated frame: the update and the end of the frame, no drawing.
inline void SampleBenchFrame() {
  App()->InitFrame();
  App()->EndFrame();
}

inline bool SampleBenchLua(const char* szCommands) {
  return App()->GetScriptVM()->RunLuaCommands(szCommands, nullptr, nullptr, 0);
}

// Runs frames until the test holds, at most iFrames of them; whether it
// held.
template <class Test>
bool SampleBenchFramesUntil(Test holds, int iFrames) {
  for (int i = 0; i < iFrames && !holds(); ++i) SampleBenchFrame();
  return holds();
}

inline bool OnFootUnderTheChaseCamera() {
  ECamera* pCamera = App()->GetCurrentCamera();
  return App()->GetControlHandlerType() == kCONTROL_PLAYER && pCamera && pCamera->GetType() == kCAMERA_CHASE;
}

inline bool SignTalking() {
  return App()->m_pSayLineDisplayManager && App()->m_pSayLineDisplayManager->IsActive();
}

// While it lives: the texts on meshes held aside (the frame's update draws
// them into their textures through the GL driver, which a simulated frame
// leaves out), subtitles on (the sound options' box; spoken lines show no
// bubble without them), and the player's hand on the pad, let go at the
// end. Made after the level's load, which brings the texts.
class PlayingBench {
public:
  PlayingBench() : m_bSubtitles(App()->m_DebugHooks.Subtitles) {
    EArrayBase::Swap(m_Texts, App()->m_aTextMeshes);
    App()->m_DebugHooks.Subtitles = true;
  }
  ~PlayingBench() {
    App()->m_bSteering = false;
    App()->m_bHoldingStick = false;
    App()->m_bSkippingLines = false;
    App()->m_DebugHooks.Subtitles = m_bSubtitles;
    EArrayBase::Swap(m_Texts, App()->m_aTextMeshes);
  }
  PlayingBench(const PlayingBench&) = delete;
  PlayingBench& operator=(const PlayingBench&) = delete;
  int TextsHeldAside() const { return m_Texts.Num(); }

private:
  bool m_bSubtitles;
  EArray<EFontTextureMesh> m_Texts;
};

// The distance on the floor from the walk's circle to the box's floor plan
// (0 when they cross), from points every degree round the circle.
inline float WalkDistanceTo(const EBox3& box) {
  float fNearest = 1e30f;
  for (int i = 0; i < 360; ++i) {
    const float a = (float)i * 3.14159265f / 180.0f;
    const float x = kWALK_CENTRE.x + kWALK_RADIUS * std::cos(a), z = kWALK_CENTRE.z + kWALK_RADIUS * std::sin(a);
    const float dx = std::fmax(0.0f, std::fmax(box.vMin.x - x, x - box.vMax.x));
    const float dz = std::fmax(0.0f, std::fmax(box.vMin.z - z, z - box.vMax.z));
    fNearest = std::fmin(fNearest, std::sqrt(dx * dx + dz * dz));
  }
  return fNearest;
}

// The first named zone of the mesh (and its children) nearer the walk than
// kZONE_CLEARANCE, told in szWhy; false when none is.
inline bool ZoneOnTheWalk(EMesh* pMesh, char* szWhy, size_t nWhy) {
  for (int i = 0; i < pMesh->GetNumTriggers(); ++i) {
    ETriggerOBB* pZone = pMesh->GetTrigger(i);
    if (!pZone) continue;
    const EBox3 box = pZone->GetCollisionBoundingBox();
    const float fDistance = WalkDistanceTo(box);
    if (fDistance < kZONE_CLEARANCE) {
      snprintf(szWhy, nWhy,
               "the trigger zone %s (x %.0f to %.0f, z %.0f to %.0f) comes within %.0f of the player's walk round "
               "the room (centre %.0f %.0f, radius %.0f; at least %.0f wanted): move the walk (kWALK_CENTRE)",
               pZone->GetName() ? pZone->GetName() : "(unnamed)", box.vMin.x, box.vMax.x, box.vMin.z, box.vMax.z,
               fDistance, kWALK_CENTRE.x, kWALK_CENTRE.z, kWALK_RADIUS, kZONE_CLEARANCE);
      return true;
    }
  }
  for (int i = 0; i < pMesh->GetNumChildren(); ++i)
    if (ZoneOnTheWalk(pMesh->GetChild(i), szWhy, nWhy)) return true;
  return false;
}

inline bool ZoneOnTheWalk(EDomain* pDomain, char* szWhy, size_t nWhy) {
  const EList<EMesh*>& lMeshes = pDomain->GetMeshes();
  for (POSITION pos = lMeshes.GetHeadPosition(); pos;)
    if (ZoneOnTheWalk(lMeshes.GetNext(pos), szWhy, nWhy)) return true;
  const EList<EDomain*>& lChildren = pDomain->GetChildDomains();
  for (POSITION pos = lChildren.GetHeadPosition(); pos;)
    if (ZoneOnTheWalk(lChildren.GetNext(pos), szWhy, nWhy)) return true;
  return false;
}

// Null when the walk keeps clear of every trigger zone of the level (its
// domains' meshes and its mesh entities'), else which zone is in the way.
inline const char* SampleBenchWalkClearOfTheZones() {
  static char s_szWhy[400];
  EDomain* pLevel = App()->m_pLevelDomain;
  if (!pLevel) return "the level has no domain";
  if (ZoneOnTheWalk(pLevel, s_szWhy, sizeof(s_szWhy))) return s_szWhy;
  for (EEntityIter it(pLevel, true, false); it; ++it)
    if ((*it)->IsMeshEntity()) {
      EMesh* pMesh = static_cast<EMeshEntity*>(*it)->GetMesh();
      if (pMesh && ZoneOnTheWalk(pMesh, s_szWhy, sizeof(s_szWhy))) return s_szWhy;
    }
  return nullptr;
}

// Null while the game stays in the sample level, else what took it away: a
// script asked for another level (the frame after would load it), or
// another level is loaded.
inline const char* SampleBenchLevelChanged() {
  static char s_szWhy[400];
  if (App()->m_bNewLevelRequested) {
    snprintf(s_szWhy, sizeof(s_szWhy), "the level asked for another level (%s) under the benchmark",
             App()->m_szRequestedLevel);
    return s_szWhy;
  }
  if (!App()->LevelLoaded() || strncmp(App()->GetCurrentLevelName(), "CAKC", 4) != 0) {
    snprintf(s_szWhy, sizeof(s_szWhy), "the game left the sample level (now in '%s')", App()->GetCurrentLevelName());
    return s_szWhy;
  }
  return nullptr;
}

// How far the player stands off the walk's circle, on the floor.
inline float OffTheWalk() {
  EVec3 v = App()->GetPlayer()->GetPosition() - kWALK_CENTRE;
  v.y = 0.0f;
  return std::fabs(v.Length() - kWALK_RADIUS);
}

// The freshly loaded level played until the camera's tour hands the view
// to the chase camera behind the player on foot, then the player put onto
// his walk and the gems' counter shown; null, or what went wrong (also a trigger zone in the way of the
// walk round the room).
inline const char* SampleBenchPlayThroughTheTour() {
  if (!SampleBenchFramesUntil(OnFootUnderTheChaseCamera, kTOUR_FRAMES))
    return "the camera's tour did not hand the view to the chase camera";
  if (const char* szChanged = SampleBenchLevelChanged()) return szChanged;
  if (const char* szInTheWay = SampleBenchWalkClearOfTheZones()) return szInTheWay;
  char szOntoTheWalk[128];
  snprintf(szOntoTheWalk, sizeof(szOntoTheWalk), "SetAbsPosition(FindScriptObject('Ruzi'), %.0f, 0, %.0f)",
           kWALK_CENTRE.x - kWALK_RADIUS, kWALK_CENTRE.z);
  if (!SampleBenchLua(szOntoTheWalk)) return "the player was not put onto the walk";
  if (!SampleBenchLua(kSHOW_GEM_COUNTER) || !App()->m_UserInterface.GetArrowHead() ||
      !App()->m_UserInterface.GetArrowHead()->IsPinned())
    return "the gems' counter did not show";
  return nullptr;
}

// A file of the given text (the benchmarks' settings and scripts).
inline void SampleBenchWrite(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Starts the game on the package and loose files of the working folder, at
// the fixed 1/30 s step whatever the real time; false (said) when it did not
// start. The file manager must outlive the game.
inline bool SampleBenchStart(EFileManager& files) {
  files.AddReadPath("WorkResource", false);
  files.SetWritePath("WorkResource");
  files.AddFilePackage("QuillomarData2.pkg");
  gFile = &files;
  GameApp::sm_pfnLevelFadeSleep = SampleBenchNoSleep;
  App() = new SampleBenchApp();
  if (!App()->StartUp(nullptr)) {
    fprintf(stderr, "The game did not start.\n");
    return false;
  }
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  App()->m_DebugHooks.MovieCapture = true;
  return true;
}

// One read of the whole package from the page cache: the yardstick of a
// level's load.
inline void BM_ReadPackageOnce(benchmark::State& state) {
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

}  // namespace sampleplay

/*
 * Starts the game on a temporary data folder and steps it frame by frame, putting test-controlled
 * clock and mouse functions in place of the real ones. Setup goes in order: the constructor makes
 * the folders and installs the hooks, the test may add its own files, and Start fills in what is
 * absent, changes directory, swaps the file manager and starts the application. The clock and
 * mouse hooks are plain functions without a context argument, so their state sits in file-level
 * variables that the driver's methods set and the game reads during a frame. Frame clears the
 * overlay recording first, and the destructor undoes the process-wide changes.
 */
#include "FrontEndDriver.h"

#include <sys/stat.h>

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DirectX/SDLInput.h"
#include "Game/PCGameApp.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "Game/tests/MessageBoxAnswer.h"
#include "PlbWriter.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ETga.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"
#include "TWUtil/StartUpFailure.h"
#include "TWUtil/tests/FileTestSupport.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "ClawStandIns.h"

#ifndef QUILLOMAR_MKLUB
#error "the string-table compiler mklub is needed (tools/CMakeLists.txt)"
#endif

namespace {

// The error manager's callback carries no object, so OnTrace finds the living driver through this
// pointer.
FrontEndDriver* s_pDriver = nullptr;

// The clock of the frames, in microseconds.
int64_t s_Now = 0;
int64_t DriverClock() { return s_Now; }

// The mouse the game reads: motion set by the test, used once, the
// buttons held, and where the pointer is in the window (pixels).
int s_MouseDx = 0, s_MouseDy = 0;
int s_MouseX = 0, s_MouseY = 0;
unsigned s_MouseButtons = 0;
// Reading takes the motion: a second read before the next MoveMouse gets 0, 0, while the buttons
// are reported as held on every read.
unsigned DriverMouse(int* dx, int* dy) {
  *dx = s_MouseDx;
  *dy = s_MouseDy;
  s_MouseDx = s_MouseDy = 0;
  return s_MouseButtons;
}
void DriverMousePosition(int* x, int* y) {
  *x = s_MouseX;
  *y = s_MouseY;
}
const EMouseDevice kDRIVER_MOUSE = {DriverMouse, DriverMousePosition};

// The window's size in pixels; the menu space's without a window.
void WindowSize(float& w, float& h) {
  // There is no video surface until a video mode is set; the fallback then makes menu units and
  // pixels the same.
  const SDL_Surface* pWindow = SDL_GetVideoSurface();
  w = pWindow ? (float)pWindow->w : 640.0f;
  h = pWindow ? (float)pWindow->h : 480.0f;
}

bool HasFile(const std::string& path) { return filetest::PathExists(path); }

}  // namespace

FrontEndDriver::FrontEndDriver() : m_pDir(new filetest::TempDir()), m_pOverlay(new OverlayRecorder()) {
  assert(!s_pDriver && "one front-end driver at a time");
  s_pDriver = this;
  m_Resources = *m_pDir / "run/WorkResource";
  filetest::MakeDirs(m_Resources + "/scripts");
  filetest::MakeDirs(m_Resources + "/Levels");
  m_pXdg.reset(new filetest::ScopedEnv("XDG_DATA_HOME", (*m_pDir / "user").c_str()));
  g_ErrorManager.SetConsoleCallback(OnTrace);
  s_Now = 1000000;
  Profile_SetClock(DriverClock);
  s_MouseDx = s_MouseDy = 0;
  s_MouseX = s_MouseY = 0;
  s_MouseButtons = 0;
  ZARInput_SetMouseDevice(&kDRIVER_MOUSE);
}

// Runs roughly the reverse of the set-up. The application shuts down while its file manager,
// clock, mouse device and working directory are still in place. The working directory is put back
// here, before the temporary folder goes with the members after this body.
FrontEndDriver::~FrontEndDriver() {
  ReleaseKeys();
  if (m_pApp) {
    m_pApp->m_pControlHandler = nullptr;
    m_pApp->Shutdown();
    delete m_pApp;
    m_pApp = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  m_pSavedDisplay.reset();
  m_pOverlay.reset();
  if (m_pFiles) {
    // The global pointer goes back to the earlier manager before this one is deleted, so it never
    // points at a freed object.
    gFile = m_pPrevFiles;
    delete m_pFiles;
  }
  g_bMouseAcquired = false;
  ZARInput_SetMouseDevice(nullptr);
  Profile_SetClock(nullptr);
  g_ErrorManager.SetConsoleCallback(nullptr);
  m_pCwd.reset();
  m_pXdg.reset();
  s_pDriver = nullptr;
}

// Null text is kept as an empty line, and a trace that comes while no driver lives is dropped.
void FrontEndDriver::OnTrace(const char* szText) {
  if (s_pDriver) s_pDriver->m_Traces.push_back(szText ? szText : "");
}

// ---- The data folder ----

void FrontEndDriver::WriteFile(const std::string& rel, const std::string& text) {
  const std::string path = m_Resources + "/" + rel;
  const size_t slash = path.rfind('/');
  filetest::MakeDirs(path.substr(0, slash));
  filetest::WriteText(path, text);
}

bool FrontEndDriver::WriteWhitePicture(const std::string& rel, unsigned w, unsigned h) {
  const std::string path = m_Resources + "/" + rel;
  filetest::MakeDirs(path.substr(0, path.rfind('/')));
  EBitmap bitmap;
  bitmap.Init((int)w, (int)h, 0, nullptr, false);
  // Four bytes a pixel, all 0xFF, give opaque white. The cast comes first so that the product is
  // worked out in size_t.
  memset(bitmap.Buffer(), 0xFF, (size_t)w * h * 4);
  EFile* f = EWin32File::Open(path.c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE);
  if (!f) return false;
  ETGAFile tga;
  const bool bWritten = tga.WriteImage(f, &bitmap);
  f->Close();
  return bWritten;
}

// The script's folder is the code's first two letters in lower case: "CAKC" gives
// "Levels/CAKC.plb" and "scripts/ca/CAKC.lua".
void FrontEndDriver::WriteRoomLevel(const std::string& code, const std::string& script) {
  const std::vector<uint8_t> bytes = MakeRoomScene();
  WriteFile("Levels/" + code + ".plb", std::string(bytes.begin(), bytes.end()));
  std::string lower = code.substr(0, 2);
  for (char& c : lower) c = (char)tolower((unsigned char)c);
  WriteFile("scripts/" + lower + "/" + code + ".lua", script);
}

bool FrontEndDriver::WriteStringTable(const std::string& language, const std::string& group,
                                      const std::string& source) {
  const std::string src = *m_pDir / "table.lua";
  filetest::WriteText(src, source);
  const std::string out = "Localization/" + language + "/" + group + "_StringTable.lub";
  // Writing an empty file first makes the language folder, so that mklub has a place to put its
  // output.
  WriteFile(out, "");
  const std::string cmd = std::string(QUILLOMAR_MKLUB) + " '" + src + "' '" + m_Resources + "/" + out + "'";
  return system(cmd.c_str()) == 0;
}

// Always returns false, so that a caller can record the reason and leave in one statement.
bool FrontEndDriver::Fail(const std::string& why) {
  m_StartFailure = why;
  m_Traces.push_back("start-up failed: " + why);
  return false;
}

bool FrontEndDriver::Start() {
  if (m_bStarted) return true;
  if (m_pApp) return false;  // its start failed; it goes with the driver
  if (!getenv("DISPLAY")) return Fail("no X display");
  // A loose level file tells the game it runs from loose files, so it reads
  // the boot script from the folder.
  WriteFile("Levels/CAKC.plb", "");
  // Like the script class and the string table below, this is written only when absent, so a file
  // the test wrote before Start stays.
  if (!HasFile(m_Resources + "/scripts/boot.lua"))
    WriteFile("scripts/boot.lua", "function run_hook(name) end\nfunction SetupLevelMenu() end\n");
  // The game-wide script object holds the string tables.
  if (!HasFile(m_Resources + "/scripts/global/GlobalClass.lua"))
    WriteFile("scripts/global/GlobalClass.lua",
              "function GlobalClass()\n"
              "  local o = CreateObject(nil)\n"
              "  o.setState = function(self, s) APISetState(self, s) end\n"
              "  o.onSpawn = function(self)\n"
              "    Global = self\n"
              "    self.StringTable = { Global = {}, Level = {} }\n"
              "  end\n"
              "  return o\n"
              "end\n");
  if (!HasFile(m_Resources + "/Localization/English/GLOBAL_StringTable.lub") &&
      !WriteStringTable("English", "GLOBAL", "Global.StringTable.Global.GLZD001TO = 'Quillomar'\n"))
    return Fail("mklub could not compile the GLOBAL string table");
  if (!fonttest::WriteStartUpFonts(m_Resources)) return Fail("the start-up fonts could not be written");
  clawstandins::Write(m_Resources);
  // The game draws in a window of 320 by 240 unless the test chose a size:
  // what the tests read back (the overlay's sprites, lines and texts, and
  // the pointer) is in the menus' own 640 by 480 units, and drawing the
  // menus' full-screen layers at 640 by 480 took most of their CPU.
  if (m_bSmallWindow && !g_bDisplayWidthGiven && !g_bDisplayHeightGiven) {
    // The saved copy must be taken before the four globals below change, since the destructor
    // restores them from it.
    m_pSavedDisplay.reset(new CommandLineGlobals());
    g_bDisplayWidthGiven = g_bDisplayHeightGiven = true;
    g_dwDisplayWidth = kSMALL_WINDOW_WIDTH;
    g_dwDisplayHeight = kSMALL_WINDOW_HEIGHT;
  }
  // The game looks for "../quillomar.ini" through its read paths first.
  const std::string prefs = "debug_server 0\nsound 0\n" + m_Prefs;
  // Two copies serve both ways of finding the file from the "run" directory: "../quillomar.ini"
  // itself names the one beside "run", and "WorkResource/../quillomar.ini", through the read path,
  // names the one inside it.
  filetest::WriteText(*m_pDir / "quillomar.ini", prefs);
  filetest::WriteText(*m_pDir / "run/quillomar.ini", prefs);

  // The directory changes before the file manager is set up because "WorkResource" is a relative
  // path.
  m_pCwd.reset(new filetest::ScopedChdir(*m_pDir / "run"));
  m_pFiles = new EFileManager();
  m_pFiles->AddReadPath("WorkResource", false);
  m_pFiles->SetWritePath("WorkResource");
  m_pPrevFiles = gFile;
  gFile = m_pFiles;

  m_pApp = new PCGameApp();
  const bool bStarted = m_pApp->StartUp(nullptr);
  // The display's pointer stays free; the game keeps its own idea of the
  // grab.
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  if (!bStarted) return Fail(startup::HasFailed() ? startup::Failure() : "the game's start-up failed, naming no step");
  m_bStarted = true;
  return true;
}

EUIMenu& FrontEndDriver::Menu() { return *m_pApp->GetUIMenu(); }

// ---- Frames ----

void FrontEndDriver::Frame(float fRealMs, float fSimSeconds) {
  // SDL owns this array and may change it while handling events, so the held keys are set again
  // before each frame.
  for (SDLKey key : m_HeldKeys) SDL_GetKeyState(nullptr)[key] = 1;
  m_pOverlay->Clear();
  // Milliseconds become microseconds: the default 16 ms moves the clock by 16000.
  s_Now += (int64_t)((double)fRealMs * 1000.0);
  float& fSpeed = m_pApp->m_DebugHooks.GameSpeed;
  const float fSavedSpeed = fSpeed;
  // Above 0, the step goes in through OneTick; at exactly 0, the game speed is set to 0 for this
  // frame and put back afterwards; below 0, neither is touched.
  if (fSimSeconds > 0.0f) m_pApp->m_DebugHooks.OneTick = fSimSeconds;
  else if (fSimSeconds == 0.0f) fSpeed = 0.0f;
  m_pApp->InitFrame();
  m_pApp->RenderFrame();
  m_pApp->EndFrame();
  // A speed the frame itself changed stays.
  if (fSimSeconds == 0.0f && fSpeed == 0.0f) fSpeed = fSavedSpeed;
}

void FrontEndDriver::Frames(int n, float fRealMs, float fSimSeconds) {
  for (int i = 0; i < n; ++i) Frame(fRealMs, fSimSeconds);
}

// False also covers a box that is still active after the answer, as when a second one was waiting.
bool FrontEndDriver::SettleLauncher() {
  // The world stands still meanwhile: no simulated time passes.
  Frames(2, 16.0f, 0.0f);  // the request, then the failed load
  EMessageBoxManager* pBoxes = m_pApp->m_pMessageBoxManager;
  if (!pBoxes || !pBoxes->IsMessageBoxActive()) return false;
  AnswerCurrentBox(*pBoxes, *m_pApp, kBUTTON_A);
  Frame(16.0f, 0.0f);  // the answer is collected and the box goes
  return !pBoxes->IsMessageBoxActive();
}

// ---- Input ----

void FrontEndDriver::Key(SDLKey key, bool bDown) {
  SDL_GetKeyState(nullptr)[key] = bDown ? 1 : 0;
  // The key is taken out of the list before it is added again, so pressing a held key twice leaves
  // one entry and one release clears it.
  for (size_t i = 0; i < m_HeldKeys.size(); ++i) {
    if (m_HeldKeys[i] == key) {
      m_HeldKeys.erase(m_HeldKeys.begin() + (long)i);
      break;
    }
  }
  if (bDown) m_HeldKeys.push_back(key);
}

void FrontEndDriver::ReleaseKeys() {
  int n = 0;
  Uint8* keys = SDL_GetKeyState(&n);
  for (SDLKey key : m_HeldKeys) {
    // The bound keeps the write inside the array whose length SDL reported.
    if ((int)key < n) keys[key] = 0;
  }
  m_HeldKeys.clear();
}

void FrontEndDriver::SetPointer(const EVec2& vPoint) {
  m_pApp->SetMousePoint(vPoint);
  float w, h;
  WindowSize(w, h);
  // Menu units scale to window pixels and round to the nearest: in a 320 by 240 window, (245, 150)
  // becomes 122.5 and 75, stored as (123, 75).
  s_MouseX = (int)lroundf(vPoint.x * w / 640.0f);
  s_MouseY = (int)lroundf(vPoint.y * h / 480.0f);
}

// The motion replaces any not yet read, while the pointer's position adds up and is not limited to
// the window.
void FrontEndDriver::MoveMouse(int dx, int dy) {
  s_MouseDx = dx;
  s_MouseDy = dy;
  s_MouseX += dx;
  s_MouseY += dy;
}

// Works out the motion as the target in window pixels less the present position. In a 320 by 240
// window with the pointer at (100, 100), the menu point (320, 240) is pixel (160, 120), so the
// motion is (60, 20).
void FrontEndDriver::PointAt(const EVec2& vPoint) {
  float w, h;
  WindowSize(w, h);
  const EVec2 vFrom((float)s_MouseX, (float)s_MouseY);
  const EVec2 vTo(vPoint.x * w / 640.0f, vPoint.y * h / 480.0f);
  MoveMouse((int)lroundf(vTo.x - vFrom.x), (int)lroundf(vTo.y - vFrom.y));
}

void FrontEndDriver::SetMouseButtons(unsigned uMask) { s_MouseButtons = uMask; }

void FrontEndDriver::SetMouseGrabbed(bool bGrabbed) { g_bMouseAcquired = bGrabbed; }

void FrontEndDriver::SetWindowActive(bool bActive) {
  m_pApp->SetWindowActive(bActive);
  SDL_WM_GrabInput(SDL_GRAB_OFF);
}

// ---- Read-back ----

std::vector<OverlayRecorder::Sprite> FrontEndDriver::SpritesOnLayer(unsigned uLayer) const {
  std::vector<OverlayRecorder::Sprite> out;
  for (const OverlayRecorder::Sprite& s : m_pOverlay->m_Sprites) {
    if (s.layer == uLayer) out.push_back(s);
  }
  return out;
}

// The words must lie within one drawn text; a phrase split over two texts is not found.
bool FrontEndDriver::ShowsText(const std::string& words) const {
  for (const OverlayRecorder::Text& t : m_pOverlay->m_Texts) {
    if (t.text.find(words) != std::string::npos) return true;
  }
  return false;
}

// With the mark "id=", the text "id=7\tid=9\n" gives "7" and "9". The mark must not be empty,
// since the search moves on by its length.
std::vector<std::string> FrontEndDriver::MarkedFields(const std::string& text, const char* szMark) {
  const std::string mark = szMark;
  std::vector<std::string> out;
  for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos;) {
    at += mark.size();
    // With no tab or line end left, find_first_of gives npos and the count is huge; substr then
    // stops at the end of the text, so the last field is still whole.
    out.push_back(text.substr(at, text.find_first_of("\t\n", at) - at));
  }
  return out;
}

// A test driver for the front end: the real PCGameApp started under the X
// display (Mesa) on a temporary data folder of its own (sample fonts, string
// tables compiled with mklub, a boot script and preferences), whole frames
// stepped on real and simulated clocks the test sets, keys given through
// SDL's key state, the pointer through SetMousePoint and the buttons through
// the mouse seam, and each frame's queued sprites and texts read back.
//
// One driver lives at a time: it owns the clock, the mouse seam, the file
// manager and the working directory while it lives.
#pragma once

#include <SDL/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "OverlayRecorder.h"
#include "Game/tests/CommandLineGlobals.h"
#include "TWMath/Vector.h"

class EFileManager;
class EUIMenu;
class PCGameApp;
namespace filetest {
class ScopedChdir;
class ScopedEnv;
class TempDir;
}  // namespace filetest

// The window a driver's game draws in when the test chose no size.
const unsigned kSMALL_WINDOW_WIDTH = 320, kSMALL_WINDOW_HEIGHT = 240;

class FrontEndDriver {
public:
  FrontEndDriver();
  ~FrontEndDriver();
  FrontEndDriver(const FrontEndDriver&) = delete;
  FrontEndDriver& operator=(const FrontEndDriver&) = delete;

  // ---- The data folder (before Start) ----
  // The resource folder the game reads ("<temp>/run/WorkResource").
  const std::string& ResourceFolder() const { return m_Resources; }
  // Writes a file under the resource folder, making its folders.
  void WriteFile(const std::string& rel, const std::string& text);
  // Writes an all-white picture (TGA) of the size under the resource folder;
  // false when it cannot be written.
  bool WriteWhitePicture(const std::string& rel, unsigned w, unsigned h);
  // Writes a level: a one-mesh room scene as "Levels/<code>.plb" and the
  // given script text as its level script "scripts/<xx>/<code>.lua".
  void WriteRoomLevel(const std::string& code, const std::string& script);
  // Compiles the script source with mklub into
  // Localization/<language>/<group>_StringTable.lub; false when mklub fails.
  bool WriteStringTable(const std::string& language, const std::string& group, const std::string& source);
  // Preference lines ("name value\n") added after the driver's own
  // ("debug_server 0", "sound 0").
  void AddPrefs(const std::string& lines) { m_Prefs += lines; }

  // Writes the fonts, the boot script, the game-wide script class that
  // holds the string tables and an English GLOBAL string table (each unless
  // the test wrote its own) and the preferences, then starts the application. False without an X display
  // or when start-up fails; StartFailure() then says why (the step that
  // failed and its reason), and so does the last of Traces(). An
  // application whose start failed part way is still shut down when the
  // driver goes.
  bool Start();
  // The game picks its window's size as it does for a player (its settings
  // file, else its default), not the small window (for tests of that
  // choice). Before Start.
  void KeepTheGamesOwnWindowSize() { m_bSmallWindow = false; }
  bool Started() const { return m_bStarted; }
  const std::string& StartFailure() const { return m_StartFailure; }

  PCGameApp& App() { return *m_pApp; }
  EUIMenu& Menu();

  // ---- Frames ----
  // One whole frame (InitFrame, RenderFrame, EndFrame). The real clock moves
  // by fRealMs; a simulated step above 0 is taken as the frame's simulated
  // step, 0 stands the world still, below 0 leaves it to the game (the real
  // step bounded and scaled). The overlay read-back then holds this frame's.
  void Frame(float fRealMs = 16.0f, float fSimSeconds = -1.0f);
  void Frames(int n, float fRealMs = 16.0f, float fSimSeconds = -1.0f);
  // The title page's launcher asks for its start level, which the driver's
  // data lacks: the load fails and the failed-load message shows. Runs those
  // frames, with the world standing still, and answers the message, leaving
  // the title page quiet; false when no such message came.
  bool SettleLauncher();

  // ---- Input ----
  // Holds or releases a key in SDL's key state; it stays until released.
  void Key(SDLKey key, bool bDown);
  void ReleaseKeys();

  // ---- Output ----
  // The fields that follow each mark in the text, each up to the next tab
  // or line end, in order.
  static std::vector<std::string> MarkedFields(const std::string& text, const char* szMark);
  // Places the menu pointer (640 x 480 menu space) and the window's
  // pointer under it, without motion.
  void SetPointer(const EVec2& vPoint);
  // Mouse motion the next frame reads (then 0 again), and the buttons held
  // (SDL_BUTTON masks) until changed.
  void MoveMouse(int dx, int dy);
  // The hand moves the mouse so that the window's pointer comes to the
  // place of the menu space (motion, read in the next frame).
  void PointAt(const EVec2& vPoint);
  void SetMouseButtons(unsigned uMask);
  // The game's mouse grab as the game sees it; the display's pointer is
  // never grabbed.
  void SetMouseGrabbed(bool bGrabbed);
  // The window gaining or losing the focus, without grabbing the display's
  // pointer.
  void SetWindowActive(bool bActive);

  // ---- Read-back of the last frame ----
  const std::vector<OverlayRecorder::Sprite>& Sprites() const { return m_pOverlay->m_Sprites; }
  const std::vector<OverlayRecorder::Line>& Lines() const { return m_pOverlay->m_Lines; }
  std::vector<OverlayRecorder::Sprite> SpritesOnLayer(unsigned uLayer) const;
  const std::vector<OverlayRecorder::Text>& Texts() const { return m_pOverlay->m_Texts; }
  // The immediate 2D lines drawn.
  int LineCount() const { return m_pOverlay->m_nLines; }
  // True when a text drawn in the last frame contains the words.
  bool ShowsText(const std::string& words) const;

  // Trace lines since the driver was made.
  const std::vector<std::string>& Traces() const { return m_Traces; }

private:
  static void OnTrace(const char* szText);
  bool Fail(const std::string& why);

  // The display size as it was before Start chose the small window (set
  // back when the driver goes).
  std::unique_ptr<CommandLineGlobals> m_pSavedDisplay;
  bool m_bSmallWindow = true;
  std::unique_ptr<filetest::TempDir> m_pDir;
  std::unique_ptr<filetest::ScopedEnv> m_pXdg;
  std::unique_ptr<filetest::ScopedChdir> m_pCwd;
  std::unique_ptr<OverlayRecorder> m_pOverlay;
  std::string m_Resources;
  std::string m_Prefs;
  std::vector<SDLKey> m_HeldKeys;
  std::vector<std::string> m_Traces;
  EFileManager* m_pFiles = nullptr;
  EFileManager* m_pPrevFiles = nullptr;
  PCGameApp* m_pApp = nullptr;
  bool m_bStarted = false;
  std::string m_StartFailure;
};

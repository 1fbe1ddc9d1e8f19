// The options pages of the real game, played as a player plays them in its
// 800 by 600 window on an X server of its own: a returning player starts the
// main-menu scene, stands before its options door and picks it, and the
// journal opens on the options page. One run works every page with the keys
// alone, the other with the mouse alone (xdotool moving the window's
// pointer and clicking); each changes a setting on the sound, display and
// controls pages, accepts it, and the settings files must hold the change.
// The player goes by what the window shows: the frame drawn round the
// control under the menus' pointer, looked for in X window dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

// A place inside a control of the options menus, in the menus' 640 by 480
// space (the window shows it 1.25 times as large).
struct OptionsSpot {
  const char* szName;
  float x, y;
};
// The top options menu.
const OptionsSpot kCONTROLS_BUTTON{"the Controls button", 345.0f, 161.0f};
const OptionsSpot kDISPLAY_BUTTON{"the Display button", 347.0f, 238.0f};
const OptionsSpot kSOUND_BUTTON{"the Sound button", 347.0f, 316.0f};
const OptionsSpot kOPTIONS_BACK{"the options' Back", 300.0f, 378.0f};
// The sound options.
const OptionsSpot kMASTER_SLIDER{"the master volume's slider", 157.0f, 136.0f};
const OptionsSpot kSOUND_ACCEPT{"the sound options' Accept", 310.0f, 398.0f};
const OptionsSpot kSOUND_CANCEL{"the sound options' Cancel", 430.0f, 398.0f};
const OptionsSpot kSOUND_DEFAULTS{"the sound options' Defaults", 150.0f, 397.0f};
const OptionsSpot kFX_SLIDER{"the effects volume's slider", 407.0f, 136.0f};
const OptionsSpot kMUSIC_SLIDER{"the music volume's slider", 157.0f, 216.0f};
const OptionsSpot kVOICE_SLIDER{"the voice volume's slider", 407.0f, 216.0f};
const OptionsSpot kSUBTITLES_BOX{"the subtitles box", 121.0f, 311.0f};
// The display options.
const OptionsSpot kRESOLUTION{"the resolution selector", 320.0f, 142.0f};
const OptionsSpot kVSYNC_BOX{"the vertical sync box", 431.0f, 186.0f};
const OptionsSpot kDISPLAY_ACCEPT{"the display options' Accept", 210.0f, 396.0f};
// The controls and the camera options.
const OptionsSpot kBINDINGS_BUTTON{"the Key bindings button", 345.0f, 164.0f};
const OptionsSpot kADVANCED_BUTTON{"the Advanced button", 345.0f, 251.0f};
const OptionsSpot kCAMERA_BUTTON{"the Camera button", 345.0f, 331.0f};
const OptionsSpot kCONTROLS_BACK{"the controls' Back", 300.0f, 374.0f};
const OptionsSpot kINVERT_BOX{"the invert vertical box", 173.0f, 146.0f};
const OptionsSpot kCAMERA_ACCEPT{"the camera options' Accept", 330.0f, 413.0f};
// The key bindings page.
const OptionsSpot kBINDINGS_DOWN{"the key bindings' scroll-down arrow", 163.0f, 406.0f};
const OptionsSpot kBINDINGS_ACCEPT{"the key bindings' Accept", 400.0f, 405.0f};
const OptionsSpot kBINDINGS_CANCEL{"the key bindings' Cancel", 495.0f, 405.0f};
// The advanced options.
const OptionsSpot kMOUSE_SLIDER{"the mouse sensitivity's slider", 357.0f, 186.0f};
const OptionsSpot kADVANCED_ACCEPT{"the advanced options' Accept", 330.0f, 373.0f};

const float kWINDOW_SCALE = 800.0f / 640.0f;

// The part of the window that the options' sheets cover, inside the
// journal (its tabs and the scene's green doors lie outside).
const int kSHEET_X0 = 60, kSHEET_Y0 = 80, kSHEET_X1 = 740, kSHEET_Y1 = 590;

// The frame round the control under the pointer: a teal (0, 140, 115) that
// neither the graph paper, the texts (their edges blended into the paper
// included), the ticks nor the sliders have.
bool FrameColour(int r, int g, int b) { return g >= 120 && b >= 95 && r <= 40 && g > b + 5; }

// The box of the frame's pixels in the menus' space; false when none show.
bool FindFrame(const Picture& pic, float box[4]) {
  int x0 = 10000, y0 = 10000, x1 = -1, y1 = -1, count = 0;
  for (int y = kSHEET_Y0; y < kSHEET_Y1; ++y)
    for (int x = kSHEET_X0; x < kSHEET_X1; ++x) {
      const uint8_t* q = &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3];
      if (!FrameColour(q[2], q[1], q[0])) continue;
      ++count;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  if (count < 30) return false;
  box[0] = x0 / kWINDOW_SCALE;
  box[1] = y0 / kWINDOW_SCALE;
  box[2] = x1 / kWINDOW_SCALE;
  box[3] = y1 / kWINDOW_SCALE;
  return true;
}

// The ink of the key bindings page's arrows: their dark green, or their
// bright green under the pointer.
bool GreenInk(int r, int g, int b) { return g >= 70 && g > r + 30 && g > b + 30; }
// The ink of the words not under the pointer: the dark green alone (the
// frame's teal, blended into the paper at its edges, is lighter).
bool WordInk(int r, int g, int b) { return GreenInk(r, g, b) && g <= 130; }

// A box of the menus' space.
struct MenuBox {
  float x0, y0, x1, y1;
};
// The insides of the key bindings page's arrows' squares (the triangles'
// room), each centred on its arrow.
const MenuBox kUP_ARROW_BOX{158.0f, 80.0f, 180.0f, 100.0f};
const MenuBox kDOWN_ARROW_BOX{153.0f, 396.0f, 175.0f, 416.0f};
// The row of the key bindings page's Accept and Cancel.
const MenuBox kBINDINGS_BUTTON_ROW{300.0f, 393.0f, 620.0f, 418.0f};

// The pixels of the ink in the box's upper and lower halves, and in its
// left and right halves: a triangle's wide side holds three quarters of it.
struct Halves {
  int upper = 0, lower = 0, left = 0, right = 0;
};
Halves InkHalves(const Picture& pic, const MenuBox& box) {
  Halves h;
  const float fMiddleX = (box.x0 + box.x1) * 0.5f * kWINDOW_SCALE;
  const float fMiddleY = (box.y0 + box.y1) * 0.5f * kWINDOW_SCALE;
  for (int y = (int)(box.y0 * kWINDOW_SCALE); y < (int)(box.y1 * kWINDOW_SCALE); ++y)
    for (int x = (int)(box.x0 * kWINDOW_SCALE); x < (int)(box.x1 * kWINDOW_SCALE); ++x) {
      const uint8_t* q = &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3];
      if (!GreenInk(q[2], q[1], q[0])) continue;
      ++(y < fMiddleY ? h.upper : h.lower);
      ++(x < fMiddleX ? h.left : h.right);
    }
  return h;
}

// The columns of the box, in the menus' space, that hold ink.
std::vector<float> InkColumns(const Picture& pic, const MenuBox& box) {
  std::vector<float> columns;
  for (int x = (int)(box.x0 * kWINDOW_SCALE); x < (int)(box.x1 * kWINDOW_SCALE); ++x)
    for (int y = (int)(box.y0 * kWINDOW_SCALE); y < (int)(box.y1 * kWINDOW_SCALE); ++y) {
      const uint8_t* q = &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3];
      if (WordInk(q[2], q[1], q[0])) {
        columns.push_back(x / kWINDOW_SCALE);
        break;
      }
    }
  return columns;
}

// Pixels of the sheets' part that change when another page of the options
// shows (a frame moved from one control to another changes a few hundred).
const int kPAGE_CHANGE = 4000;

// Pixels of the sheets' part of the window that differ between two looks.
int SheetChanges(const Picture& a, const Picture& b) {
  int n = 0;
  for (int y = kSHEET_Y0; y < kSHEET_Y1; ++y)
    for (int x = kSHEET_X0; x < kSHEET_X1; ++x) {
      const size_t i = ((size_t)(a.height - 1 - y) * a.width + x) * 3;
      for (int c = 0; c < 3; ++c)
        if (std::abs((int)a.rgb[i + c] - (int)b.rgb[i + c]) > 24) {
          ++n;
          break;
        }
    }
  return n;
}

// Plays the options as a player at the window: each step presses keys or
// moves and clicks the mouse, then looks at the window (or reads what the
// game says) until it shows what the step waits for. A step that waits
// longer than its patience (two minutes, and a minute of the game's own CPU
// time: a loaded machine draws the game's frames more slowly) records a
// failure and has the window closed. What must be seen alike in two looks
// (a page done fading in, an arrow done sliding) is seen so only in looks
// with the game's frames between them: two looks in a row on a loaded
// machine could both show one frame of a page still fading in, which takes
// neither keys nor clicks.
class OptionsPlayer {
public:
  using Step = std::function<bool(OptionsPlayer& p, const std::string& out)>;
  OptionsPlayer(const std::string& display, std::vector<Step> steps)
      : m_display(display), m_keys(display), m_steps(std::move(steps)) {}

  bool operator()(const std::string& out) {
    if (!m_failure.empty()) return false;
    if (!m_keys.FindWindow()) return true;
    if (m_step >= m_steps.size()) return false;
    if (m_steps[m_step](*this, out)) {
      ++m_step;
      m_phase = 0;
      m_taps = 0;
      m_since = std::chrono::steady_clock::now();
      m_sinceCpu = GameCpuSeconds();
      return m_step < m_steps.size();
    }
    const double cpu = GameCpuSeconds();
    if (m_sinceCpu < 0.0) m_sinceCpu = cpu;
    if (Since() > 120.0 && (cpu < 0.0 || cpu - m_sinceCpu > 60.0)) {
      if (const char* szKeep = getenv("QUILLOMAR_OPTIONS_FAILURE_XWD")) WriteFile(szKeep, XwdScreen(m_display));
      m_failure = "step " + std::to_string(m_step) + " waited in vain: " + m_waitingFor + "\n" +
                  out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
      return false;
    }
    return true;
  }
  const std::string& Failure() const { return m_failure; }

  // ---- What a step does ----
  // Waits until the game has said the words.
  bool Said(const std::string& out, const char* szWords) {
    m_waitingFor = szWords;
    return out.find(szWords) != std::string::npos;
  }
  // Taps the key every few seconds until the game says the words.
  bool TapUntilSaid(const std::string& out, const char* szKey, const char* szWords) {
    if (Said(out, szWords)) return true;
    if (m_phase == 0 || SinceMark() > 4.0) {
      m_keys.Tap(szKey, 80);
      m_phase = 1;
      Mark();
    }
    return false;
  }
  // Looks until the frame stands round the spot.
  bool SeeFrameOn(const OptionsSpot& spot) {
    m_waitingFor = std::string("the frame on ") + spot.szName + " (" + m_lastSeen + ")";
    return FrameOn(spot);
  }
  // Taps the key, looking after each tap until the window has changed,
  // until the frame stands round the spot; at most 15 taps.
  bool TapUntilFramed(const char* szKey, const OptionsSpot& spot) {
    m_waitingFor = std::string(szKey) + " until the frame is on " + spot.szName + " (" + m_lastSeen + ")";
    if (m_phase == 1) {
      if (!Look() || SheetChanges(m_picture, m_before) < 20) return false;
      m_phase = 0;
    }
    if (FrameOn(spot)) return true;
    if (m_taps >= 15) return false;
    m_before = m_picture;
    m_keys.Tap(szKey, 80);
    ++m_taps;
    m_phase = 1;
    return false;
  }
  // Taps the key once and looks until the window has changed.
  bool TapAndSeeChange(const char* szKey) {
    m_waitingFor = std::string("a change after ") + szKey;
    if (m_phase == 0) {
      if (!Look()) return false;
      m_before = m_picture;
      m_keys.Tap(szKey, 80);
      m_phase = 1;
      return false;
    }
    return Look() && SheetChanges(m_picture, m_before) >= 20;
  }
  // Taps the key once, then looks until the frame stands round the spot in
  // two looks alike, one after the other (a page that opens takes no keys
  // while it fades in).
  bool TapThenSeeFrameOn(const char* szKey, const OptionsSpot& spot) {
    if (m_phase == 0) {
      m_keys.Tap(szKey, 80);
      m_phase = 1;
      return false;
    }
    const bool bFramed = SeeFrameOn(spot);
    if (m_phase == 2 && !FramesSince(m_beforeCpu)) return false;
    const bool bStill = m_phase == 2 && SheetChanges(m_picture, m_before) < 20;
    m_before = m_picture;
    m_beforeCpu = m_lookCpu;
    m_phase = 2;
    return bFramed && bStill;
  }
  // Taps the key once, looks until the window shows another page (most of
  // the sheet's words changed, not only the frame moved), then until the
  // frame stands round the spot in two looks alike, one after the other:
  // the page has done fading in. For a page whose first control stands
  // where the button that opened it stood (the frame there alone does not
  // tell the pages apart), and before a key that must reach the new page
  // (a page takes no keys while it fades in).
  bool TapThenSeePageFramedOn(const char* szKey, const OptionsSpot& spot) {
    if (m_phase == 0) {
      m_waitingFor = std::string("a page before ") + szKey;
      if (!Look()) return false;
      m_before = m_picture;
      m_keys.Tap(szKey, 80);
      m_phase = 1;
      return false;
    }
    if (m_phase == 1) {
      m_waitingFor = std::string("another page after ") + szKey;
      if (!Look() || SheetChanges(m_picture, m_before) < kPAGE_CHANGE) return false;
      m_before = m_picture;
      m_beforeCpu = m_lookCpu;
      m_phase = 2;
      return false;
    }
    const bool bFramed = SeeFrameOn(spot);
    if (!FramesSince(m_beforeCpu)) return false;
    const bool bStill = SheetChanges(m_picture, m_before) < 20;
    m_before = m_picture;
    m_beforeCpu = m_lookCpu;
    return bFramed && bStill;
  }
  // Taps the key, then looks until the arrow's ink shows in the box alike in
  // two looks one after the other (not while the page still slides or fades
  // in), and keeps its halves. While the window still shows what it showed
  // before the tap, the key is tapped again every four seconds.
  bool TapUntilArrowIn(const char* szKey, const MenuBox& box, Halves& seen) {
    m_waitingFor = std::string("an arrow drawn and still after ") + szKey;
    if (m_phase == 0) {
      if (!Look()) return false;
      m_before = m_picture;
      m_keys.Tap(szKey, 80);
      ++m_taps;
      Mark();
      m_phase = 1;
      return false;
    }
    if (!Look()) return false;
    if (SheetChanges(m_picture, m_before) < 20 && SinceMark() > 4.0 && m_taps < 5) {
      m_keys.Tap(szKey, 80);
      ++m_taps;
      Mark();
      return false;
    }
    return ArrowStill(box, seen);
  }
  // Looks until the arrow's ink shows in the box alike in two looks one
  // after the other, and keeps its halves.
  bool SeeArrowIn(const MenuBox& box, Halves& seen) {
    m_waitingFor = "an arrow drawn and still";
    return Look() && ArrowStill(box, seen);
  }
  // Moves the window's pointer onto the place in the menus' space (relative
  // to the window) and looks until the frame stands round the spot there.
  // A page still fading in takes no pointer (as it takes no keys): while
  // the frame is not there two seconds after a move, the pointer is moved
  // onto the spot again, a pixel aside every other time, as a player moves
  // the mouse again.
  bool PointAt(const OptionsSpot& spot, float x, float y) {
    if (m_phase == 1 && SeeFrameOn(spot)) return true;
    if (m_phase == 0 || SinceMark() >= 2.0) {
      Mouse("mousemove --window %1 " + std::to_string((int)(x * kWINDOW_SCALE) + m_taps % 2) + " " +
            std::to_string((int)(y * kWINDOW_SCALE)));
      ++m_taps;
      Mark();
      m_phase = 1;
    }
    return false;
  }
  bool PointAt(const OptionsSpot& spot) { return PointAt(spot, spot.x, spot.y); }
  // Holds the key down, looking all the while, until the frame has stood
  // round the spot for two seconds and eight looks of the hold, then lets
  // the key go and looks until the frame stands there. Once the frame has
  // reached the spot it must not leave it while the key is held: when it
  // does, the failure is noted.
  bool HoldAndStayOn(const char* szKey, const OptionsSpot& spot) {
    m_waitingFor = std::string(szKey) + " held until the frame stays on " + spot.szName + " (" + m_lastSeen + ")";
    if (m_phase == 0) {
      m_keys.Hold({szKey});
      m_looksThere = 0;
      m_phase = 1;
      return false;
    }
    if (m_phase == 2) return SeeFrameOn(spot);
    float box[4];
    if (!Look() || !FindFrame(m_picture, box)) return false;
    char seen[96];
    snprintf(seen, sizeof(seen), "a frame from %.0f,%.0f to %.0f,%.0f", box[0], box[1], box[2], box[3]);
    m_lastSeen = seen;
    if (!(spot.x > box[0] && spot.x < box[2] && spot.y > box[1] && spot.y < box[3])) {
      if (m_looksThere > 0) {
        m_keys.Hold({});
        m_failure = std::string("with ") + szKey + " held the frame left " + spot.szName + " for " + seen;
      }
      return false;
    }
    if (m_looksThere++ == 0) Mark();
    if (m_looksThere < 8 || SinceMark() < 2.0) return false;
    m_keys.Hold({});
    m_phase = 2;
    return false;
  }
  // The window's last look and the frame's box seen in it.
  const Picture& LastLook() const { return m_picture; }
  // Seconds since the step now played began.
  double SinceStepBegan() const { return Since(); }
  const std::vector<float>& LastFrame() const { return m_lastFrame; }
  // Clicks the left button where the pointer is (down and up at once), then
  // looks until the window has changed.
  bool ClickAndSeeChange() {
    m_waitingFor = "a change after a click";
    if (m_phase == 0) {
      if (!Look()) return false;
      m_before = m_picture;
      Mouse("click 1");
      m_phase = 1;
      return false;
    }
    return Look() && SheetChanges(m_picture, m_before) >= 20;
  }

private:
  double Since() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_since).count(); }
  double SinceMark() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_mark).count(); }
  void Mark() { m_mark = std::chrono::steady_clock::now(); }
  // Whether the last look's arrow in the box is drawn (its ink shows) and
  // alike the one of the look before; m_phase 2 once one was seen.
  bool ArrowStill(const MenuBox& box, Halves& seen) {
    const Halves h = InkHalves(m_picture, box);
    if (h.upper + h.lower < 60) {
      m_phase = 1;
      return false;
    }
    if (m_phase == 2 && !FramesSince(m_seenCpu)) return false;
    const bool bStill = m_phase == 2 && h.upper == seen.upper && h.lower == seen.lower && h.left == seen.left &&
                        h.right == seen.right;
    seen = h;
    m_seenCpu = m_lookCpu;
    m_phase = 2;
    return bStill;
  }
  bool Look() {
    if (!XwdPicture(XwdScreen(m_display), 800, 600, m_picture)) return false;
    m_lookCpu = GameCpuSeconds();
    return true;
  }
  // Whether the game has drawn frames since the look taken at the game's
  // CPU time given: it has used a few frames' CPU time since (a frame of
  // the full window takes some hundredths of a second of it).
  bool FramesSince(double cpu) const { return m_lookCpu < 0.0 || cpu < 0.0 || m_lookCpu - cpu >= 0.3; }
  bool FrameOn(const OptionsSpot& spot) {
    float box[4];
    if (!Look()) return false;
    if (!FindFrame(m_picture, box)) {
      m_lastSeen = "no frame";
      return false;
    }
    char seen[96];
    snprintf(seen, sizeof(seen), "a frame from %.0f,%.0f to %.0f,%.0f", box[0], box[1], box[2], box[3]);
    m_lastSeen = seen;
    m_lastFrame.assign(box, box + 4);
    return spot.x > box[0] && spot.x < box[2] && spot.y > box[1] && spot.y < box[3];
  }
  void Mouse(const std::string& what) {
    const std::string cmd = "DISPLAY=" + m_display +
                            " xdotool search --onlyvisible --limit 1 --name '^Quillomar$' " + what + " >/dev/null 2>&1";
    if (system(cmd.c_str()) != 0) m_failure = "xdotool failed: " + cmd;
  }

  std::string m_display;
  XKeys m_keys;
  std::vector<Step> m_steps;
  size_t m_step = 0;
  int m_phase = 0, m_taps = 0, m_looksThere = 0;
  std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now(), m_mark = m_since;
  // The game's CPU time when the step began, at the last look, at the look
  // m_before was taken in, and at the look of the arrow last seen.
  double m_sinceCpu = -1.0, m_lookCpu = -1.0, m_beforeCpu = -1.0, m_seenCpu = -1.0;
  Picture m_picture, m_before;
  std::string m_waitingFor, m_lastSeen, m_failure;
  std::vector<float> m_lastFrame;
};
using Step = OptionsPlayer::Step;

// A returning player's game in a folder of its own, whose scene puts him
// before the options door (door 4) once he has pressed Start: the door's
// zone, where Jump picks it.
void MakeGame(SampleFolder& folder, int iDoorX = 900) {
  folder.fullWindow = true;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  ASSERT_TRUE(AddStartupLines(folder, "optionsdoor",
                              "    Global.onTimerOptionsDoor = function(self)\n"
                              "      local ruzi = FindScriptObject('Ruzi')\n"
                              "      if optionsdoor_placed or not ruzi or not FindScriptObject('LevelScript') then return end\n"
                              "      if strlower(GetCurrentLevelName()) ~= 'stmu' or IsMainMenuStartPressed() == 0 then return end\n"
                              "      SetAbsPosition(ruzi, " + std::to_string(iDoorX) + ", 50000, 1300)\n"
                              "      optionsdoor_placed = 1\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'OptionsDoor', 100)\n"));
}

// Start, then Jump before the options door: the journal shows the options.
std::vector<Step> ThroughTheOptionsDoor() {
  return {
      [](OptionsPlayer& p, const std::string& out) { return p.Said(out, "main menu: begin"); },
      [](OptionsPlayer& p, const std::string& out) { return p.TapUntilSaid(out, "space", "main menu: started"); },
      [](OptionsPlayer& p, const std::string& out) { return p.Said(out, "main menu: label 4 shown"); },
      [](OptionsPlayer& p, const std::string& out) { return p.TapUntilSaid(out, "space", "main menu: choice 4"); },
  };
}

std::string UserFile(const SampleFolder& folder, const char* szName) {
  return ReadFile(folder.user + "/Quillomar/" + szName);
}
std::string ProfileFile(const SampleFolder& folder) {
  return UserFile(folder, "Profiles/Profile 1/Profile 1- Tester.ini");
}
bool Has(const std::string& file, const std::string& line) { return file.find(line + "\n") != std::string::npos; }
// The value of "key=" in the file, -1 when there is none.
float Value(const std::string& file, const std::string& key) {
  const size_t at = file.find("\n" + key + "=");
  return at == std::string::npos ? -1.0f : strtof(file.c_str() + at + key.size() + 2, nullptr);
}

// A click at a place: the window's pointer brought onto it (the frame seen
// there), then the button pressed and let go, seen changing the window.
void AddClick(std::vector<Step>& steps, const OptionsSpot& spot, float x, float y) {
  steps.push_back([spot, x, y](OptionsPlayer& p, const std::string&) { return p.PointAt(spot, x, y); });
  steps.push_back([](OptionsPlayer& p, const std::string&) { return p.ClickAndSeeChange(); });
}
void AddClick(std::vector<Step>& steps, const OptionsSpot& spot) { AddClick(steps, spot, spot.x, spot.y); }

SampleRun Play(const SampleFolder& folder, std::vector<Step> steps, std::string& failure) {
  PrivateDisplay display;
  if (!display.Start()) {
    failure = "Xvfb did not start";
    return SampleRun();
  }
  OptionsPlayer player(display.display, std::move(steps));
  SampleRun run = RunSampleGameDriven(folder, std::ref(player), display.display, 800);
  failure = player.Failure();
  return run;
}

// With the keys alone: the options page opens with a frame round its first
// button; the arrows step the frame by rows and along them, Space and
// Return press, left and right move a slider. Each page's change is accepted and written.
TEST(SampleOptions, TheKeysAloneReachChangeAndSaveEveryOptionsPage) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGame(folder));
  std::vector<Step> steps = ThroughTheOptionsDoor();
  const std::vector<Step> pages = {
      // The page opened from a key: the frame on its first button.
      [](OptionsPlayer& p, const std::string&) { return p.SeeFrameOn(kCONTROLS_BUTTON); },
      // Sound: the master volume two steps down, accepted.
      [](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("Down", kSOUND_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Return", kMASTER_SLIDER); },
      [](OptionsPlayer& p, const std::string&) { return p.TapAndSeeChange("Left"); },
      [](OptionsPlayer& p, const std::string&) { return p.TapAndSeeChange("a"); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Up", kSOUND_ACCEPT); },
      // Back on the options menu, the frame where it was.
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Return", kSOUND_BUTTON); },
      // Display: vertical sync turned over, accepted.
      [](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("w", kDISPLAY_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("space", kRESOLUTION); },
      [](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("s", kVSYNC_BOX); },
      [](OptionsPlayer& p, const std::string&) { return p.TapAndSeeChange("space"); },
      [](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("Down", kDISPLAY_ACCEPT); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Return", kDISPLAY_BUTTON); },
      // Controls, camera: the first switch turned over, accepted.
      [](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("Up", kCONTROLS_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeePageFramedOn("Return", kBINDINGS_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("Down", kCAMERA_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Return", kINVERT_BOX); },
      [](OptionsPlayer& p, const std::string&) { return p.TapAndSeeChange("space"); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Up", kCAMERA_ACCEPT); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Return", kCAMERA_BUTTON); },
      // Controls, advanced: the mouse sensitivity two steps up, accepted.
      [](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("Up", kADVANCED_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Return", kMOUSE_SLIDER); },
      [](OptionsPlayer& p, const std::string&) { return p.TapAndSeeChange("Right"); },
      [](OptionsPlayer& p, const std::string&) { return p.TapAndSeeChange("d"); },
      [](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("Down", kADVANCED_ACCEPT); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Return", kADVANCED_BUTTON); },
  };
  steps.insert(steps.end(), pages.begin(), pages.end());
  std::string failure;
  const SampleRun run = Play(folder, steps, failure);
  ASSERT_TRUE(run.sawMarker) << run.output;
  EXPECT_EQ("", failure);

  const std::string audio = UserFile(folder, "AudioSettings.ini");
  EXPECT_NEAR(0.9f, Value(audio, "MasterVolume"), 1e-4f) << audio;
  const std::string display = UserFile(folder, "DisplaySettings.ini");
  EXPECT_TRUE(Has(display, "VSync=false")) << display;
  const std::string profile = ProfileFile(folder);
  EXPECT_TRUE(Has(profile, "InvertCamVert=true")) << profile;
  EXPECT_NEAR(0.6f, Value(profile, "MouseSensitivity"), 1e-4f) << profile;
}

// The key bindings page names each action's keys as the keys' own names
// ("Up", "Space", "Left button"): every key, mouse button and joystick
// button has its name in the sample's texts. (The page showed "Unknown Text
// String '/UP/'" in each row, the names ran into each other and off the
// page, and the log filled with the missing tags.)
TEST(SampleOptions, TheKeyBindingsPageNamesEveryKeyItShows) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGame(folder));
  std::vector<Step> steps = ThroughTheOptionsDoor();
  const std::vector<Step> page = {
      [](OptionsPlayer& p, const std::string&) { return p.SeeFrameOn(kCONTROLS_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeePageFramedOn("Return", kBINDINGS_BUTTON); },
      [down = Halves()](OptionsPlayer& p, const std::string&) mutable {
        return p.TapUntilArrowIn("Return", kDOWN_ARROW_BOX, down);
      },
      // (the page drawn a while)
      [](OptionsPlayer& p, const std::string&) { return p.TapAndSeeChange("Down"); },
  };
  steps.insert(steps.end(), page.begin(), page.end());
  std::string failure;
  const SampleRun run = Play(folder, steps, failure);
  ASSERT_TRUE(run.sawMarker) << run.output;
  EXPECT_EQ("", failure);
  ExpectNoneOf(run.output, {"Could not find string table tag", "Unknown Text String"});
}

// The key bindings page opened with the keys from the controls page, its
// rows drawn (the scroll-down arrow shown).
std::vector<Step> ToTheKeyBindings(Halves* pDownArrow) {
  std::vector<Step> steps = ThroughTheOptionsDoor();
  const std::vector<Step> page = {
      [](OptionsPlayer& p, const std::string&) { return p.SeeFrameOn(kCONTROLS_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeePageFramedOn("Return", kBINDINGS_BUTTON); },
      [pDownArrow](OptionsPlayer& p, const std::string&) {
        return p.TapUntilArrowIn("Return", kDOWN_ARROW_BOX, *pDownArrow);
      },
  };
  steps.insert(steps.end(), page.begin(), page.end());
  return steps;
}

// The key bindings page's scroll arrows point the way they scroll: the
// one below the rows, shown at first, points down; a click on it scrolls a
// row and shows the one above the rows, which points up. (Both were drawn
// pointing the other way: the sample's square arrow pointed right, where
// the menus take it as pointing left, so that the selectors' left arrow
// shows it as it is and the others turn it.)
TEST(SampleOptions, TheKeyBindingsArrowsPointTheWayTheyScroll) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGame(folder));
  Halves down, up;
  std::vector<Step> steps = ToTheKeyBindings(&down);
  AddClick(steps, kBINDINGS_DOWN);
  steps.push_back([&up](OptionsPlayer& p, const std::string&) { return p.SeeArrowIn(kUP_ARROW_BOX, up); });
  std::string failure;
  const SampleRun run = Play(folder, steps, failure);
  ASSERT_TRUE(run.sawMarker) << run.output;
  ASSERT_EQ("", failure);
  // A triangle's wide side holds three quarters of it.
  EXPECT_GT(down.upper, down.lower * 3 / 2) << "the scroll-down arrow: " << down.upper << " above, " << down.lower
                                            << " below its middle";
  EXPECT_GT(up.lower, up.upper * 3 / 2) << "the scroll-up arrow: " << up.upper << " above, " << up.lower
                                        << " below its middle";
}

// The Accept and Cancel of the pages that set them side by side stand
// apart: with the pointer on either, the frame stands round that word alone,
// clear of the other's letters. (On the key bindings page Cancel stood where
// the sample's "Accept" still ran, so the two read "AcceptCancel" and one
// frame took both; on the camera and advanced options they read
// "AccepCancel".)
// (Each page in a test of its own: a failure names the page.)
void ExpectAcceptAndCancelApartOnPage(size_t iPage) {
  // The controls page opened with the keys, the frame on its first button.
  const auto toTheControls = []() {
    std::vector<Step> steps = ThroughTheOptionsDoor();
    steps.push_back([](OptionsPlayer& p, const std::string&) { return p.SeeFrameOn(kCONTROLS_BUTTON); });
    steps.push_back([](OptionsPlayer& p, const std::string&) { return p.TapThenSeePageFramedOn("Return", kBINDINGS_BUTTON); });
    return steps;
  };
  // A page of the controls opened with the keys from its button.
  const auto toControlsPage = [&](const OptionsSpot& button, const OptionsSpot& first) {
    std::vector<Step> steps = toTheControls();
    steps.push_back([button](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("Down", button); });
    steps.push_back([first](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Return", first); });
    return steps;
  };
  Halves down;
  const struct {
    const char* szPage;
    std::vector<Step> open;
    OptionsSpot accept, cancel;
    MenuBox row;  // the row of the two words
  } pages[] = {
      {"the key bindings", ToTheKeyBindings(&down), kBINDINGS_ACCEPT, kBINDINGS_CANCEL, kBINDINGS_BUTTON_ROW},
      {"the camera options", toControlsPage(kCAMERA_BUTTON, kINVERT_BOX), kCAMERA_ACCEPT,
       {"the camera options' Cancel", 420.0f, 416.0f}, {300.0f, 403.0f, 520.0f, 430.0f}},
      {"the advanced options", toControlsPage(kADVANCED_BUTTON, kMOUSE_SLIDER), kADVANCED_ACCEPT,
       {"the advanced options' Cancel", 420.0f, 376.0f}, {300.0f, 363.0f, 520.0f, 390.0f}},
  };
  for (size_t iAt = 0; iAt < sizeof(pages) / sizeof(pages[0]); ++iAt) {
    if (iAt != iPage) continue;
    const auto& page = pages[iAt];
    SCOPED_TRACE(page.szPage);
    SampleFolder folder;
    ASSERT_NO_FATAL_FAILURE(MakeGame(folder));
    std::vector<Step> steps = page.open;
    // The frame and the other word's ink (not lit) with the pointer on each.
    std::vector<float> acceptFrame, cancelFrame, cancelInk, acceptInk;
    const OptionsSpot accept = page.accept, cancel = page.cancel;
    const MenuBox row = page.row;
    steps.push_back([accept](OptionsPlayer& p, const std::string&) { return p.PointAt(accept); });
    steps.push_back([&, row](OptionsPlayer& p, const std::string&) {
      acceptFrame = p.LastFrame();
      cancelInk = InkColumns(p.LastLook(), row);
      return true;
    });
    steps.push_back([cancel](OptionsPlayer& p, const std::string&) { return p.PointAt(cancel); });
    steps.push_back([&, row](OptionsPlayer& p, const std::string&) {
      cancelFrame = p.LastFrame();
      acceptInk = InkColumns(p.LastLook(), row);
      return true;
    });
    std::string failure;
    const SampleRun run = Play(folder, steps, failure);
    ASSERT_TRUE(run.sawMarker) << run.output;
    ASSERT_EQ("", failure);
    ASSERT_EQ(4u, acceptFrame.size());
    ASSERT_EQ(4u, cancelFrame.size());
    ASSERT_FALSE(cancelInk.empty());
    ASSERT_FALSE(acceptInk.empty());
    EXPECT_LT(acceptFrame[2], cancelFrame[0]) << "the frames of Accept and Cancel overlap";
    EXPECT_LT(acceptFrame[2], cancelInk.front()) << "Accept's frame takes Cancel's letters from " << cancelInk.front();
    EXPECT_GT(cancelFrame[0], acceptInk.back()) << "Cancel's frame takes Accept's letters up to " << acceptInk.back();
    EXPECT_LT(acceptInk.back() + 6.0f, cancelInk.front()) << "no space between Accept and Cancel";
  }
}

TEST(SampleOptions, AcceptAndCancelEachHaveTheirOwnFrameOnTheKeyBindings) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  ExpectAcceptAndCancelApartOnPage(0);
}

TEST(SampleOptions, AcceptAndCancelEachHaveTheirOwnFrameOnTheCameraOptions) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  ExpectAcceptAndCancelApartOnPage(1);
}

TEST(SampleOptions, AcceptAndCancelEachHaveTheirOwnFrameOnTheAdvancedOptions) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  ExpectAcceptAndCancelApartOnPage(2);
}

// With the mouse alone: the window's pointer moved onto a control puts the
// menus' pointer there too (the frame shows round that control), and a
// click, however short, presses it.
TEST(SampleOptions, TheMouseAloneReachesChangesAndSavesEveryOptionsPage) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGame(folder));
  std::vector<Step> steps = ThroughTheOptionsDoor();
  // A quarter along the master volume's track (150 wide at 70 from the
  // sound menu's left edge, 50).
  const float fQuarter = 120.0f + 4.0f + 0.25f * 142.0f;
  steps.push_back([](OptionsPlayer& p, const std::string&) { return p.SeeFrameOn(kCONTROLS_BUTTON); });
  // Sound: the master volume set to a quarter, accepted.
  AddClick(steps, kSOUND_BUTTON);
  AddClick(steps, kMASTER_SLIDER, fQuarter, kMASTER_SLIDER.y);
  AddClick(steps, kSOUND_ACCEPT);
  // Controls, camera: the first switch turned over, accepted.
  for (const OptionsSpot& spot : {kCONTROLS_BUTTON, kCAMERA_BUTTON, kINVERT_BOX, kCAMERA_ACCEPT}) AddClick(steps, spot);
  // Back to the options menu with the controls' Back, then Display:
  // vertical sync turned over, accepted.
  for (const OptionsSpot& spot : {kCONTROLS_BACK, kDISPLAY_BUTTON, kVSYNC_BOX, kDISPLAY_ACCEPT}) AddClick(steps, spot);
  steps.push_back([](OptionsPlayer& p, const std::string&) { return p.PointAt(kDISPLAY_BUTTON); });
  std::string failure;
  const SampleRun run = Play(folder, steps, failure);
  ASSERT_TRUE(run.sawMarker) << run.output;
  EXPECT_EQ("", failure);

  const std::string audio = UserFile(folder, "AudioSettings.ini");
  const float fMaster = Value(audio, "MasterVolume");
  EXPECT_GT(fMaster, 0.15f) << audio;
  EXPECT_LT(fMaster, 0.35f) << audio;
  const std::string display = UserFile(folder, "DisplaySettings.ini");
  EXPECT_TRUE(Has(display, "VSync=false")) << display;
  const std::string profile = ProfileFile(folder);
  EXPECT_TRUE(Has(profile, "InvertCamVert=true")) << profile;
}


// The sound options worked with the keys as a player reads the page: each
// key of the walk puts the frame on the control named (down and up through
// a column and on to the next column's top, to Accept after the last and
// round to the first; Cancel steps up as Accept does; right and left along
// the row), so every control is reached.
TEST(SampleOptions, TheSoundPageGoesByRowsAndColumns) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGame(folder));
  std::vector<Step> steps = ThroughTheOptionsDoor();
  steps.push_back([](OptionsPlayer& p, const std::string&) { return p.SeeFrameOn(kCONTROLS_BUTTON); });
  steps.push_back([](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("Down", kSOUND_BUTTON); });
  steps.push_back([](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Return", kMASTER_SLIDER); });
  const struct {
    const char* szKey;
    const OptionsSpot& spot;
  } walk[] = {
      {"s", kMUSIC_SLIDER},     {"Down", kFX_SLIDER},      {"s", kVOICE_SLIDER},   {"s", kSUBTITLES_BOX},
      {"s", kSOUND_ACCEPT},     {"Right", kSOUND_CANCEL},  {"w", kSUBTITLES_BOX},  {"Up", kVOICE_SLIDER},
      {"w", kFX_SLIDER},        {"w", kMUSIC_SLIDER},      {"w", kMASTER_SLIDER},  {"w", kSOUND_ACCEPT},
      {"Left", kSOUND_DEFAULTS}, {"s", kMASTER_SLIDER},
  };
  for (const auto& step : walk) {
    const char* szKey = step.szKey;
    const OptionsSpot spot = step.spot;
    steps.push_back([szKey, spot](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn(szKey, spot); });
  }
  std::string failure;
  const SampleRun run = Play(folder, steps, failure);
  ASSERT_TRUE(run.sawMarker) << run.output;
  EXPECT_EQ("", failure);
}

// The bunkhouse's arrows point the way they step: on the first bunk the
// right arrow alone, pointing right; a step right to the second bunk shows
// the left arrow too, pointing left. (They were drawn pointing up and down:
// the sample's arrow pointed down, where the game takes it as pointing left
// and turns it for the other ways.)
TEST(SampleOptions, TheBunkhouseArrowsPointTheWayTheyStep) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  // Before the load door, which opens the bunkhouse on the profile's bunk.
  ASSERT_NO_FATAL_FAILURE(MakeGame(folder, 300));
  // Each arrow's box with its shadow: the left one at (80, 200), the right
  // one turned about its corner at (560, 264), each 32 square.
  const MenuBox kLEFT_ARROW{74.0f, 197.0f, 116.0f, 238.0f}, kRIGHT_ARROW{524.0f, 229.0f, 566.0f, 270.0f};
  Halves right, left;
  std::vector<Step> steps = {
      [](OptionsPlayer& p, const std::string& out) { return p.Said(out, "main menu: begin"); },
      [](OptionsPlayer& p, const std::string& out) { return p.TapUntilSaid(out, "space", "main menu: started"); },
      [](OptionsPlayer& p, const std::string& out) { return p.Said(out, "main menu: label 3 shown"); },
      [](OptionsPlayer& p, const std::string& out) { return p.TapUntilSaid(out, "space", "main menu: choice 3"); },
      [&](OptionsPlayer& p, const std::string&) { return p.SeeArrowIn(kRIGHT_ARROW, right); },
      [](OptionsPlayer& p, const std::string&) { return p.TapAndSeeChange("Right"); },
      [&](OptionsPlayer& p, const std::string&) { return p.SeeArrowIn(kLEFT_ARROW, left); },
  };
  std::string failure;
  const SampleRun run = Play(folder, steps, failure);
  ASSERT_TRUE(run.sawMarker) << run.output;
  ASSERT_EQ("", failure);
  EXPECT_GT(right.left, right.right * 3 / 2) << "the right arrow: " << right.left << " left, " << right.right
                                             << " right of its middle (" << right.upper << " above, " << right.lower
                                             << " below)";
  EXPECT_GT(left.right, left.left * 3 / 2) << "the left arrow: " << left.left << " left, " << left.right
                                           << " right of its middle (" << left.upper << " above, " << left.lower
                                           << " below)";
}

// A key held on the top options menu, which has four buttons, does not
// bring the frame round to where it started: held down it goes to Back and
// stays there, held up it stays on Controls; a fresh press past either end
// still goes round. (Held for about three quarters of a second, Down made
// four steps and left the frame on Controls again, so that it looked as if
// Down did nothing there.)
TEST(SampleOptions, AHeldKeyStopsOnTheLastButtonAndAPressGoesRound) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGame(folder));
  std::vector<Step> steps = ThroughTheOptionsDoor();
  const std::vector<Step> walk = {
      [](OptionsPlayer& p, const std::string&) { return p.SeeFrameOn(kCONTROLS_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.HoldAndStayOn("Down", kOPTIONS_BACK); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Down", kCONTROLS_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Up", kOPTIONS_BACK); },
      [](OptionsPlayer& p, const std::string&) { return p.HoldAndStayOn("Up", kCONTROLS_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.HoldAndStayOn("s", kOPTIONS_BACK); },
  };
  steps.insert(steps.end(), walk.begin(), walk.end());
  std::string failure;
  const SampleRun run = Play(folder, steps, failure);
  ASSERT_TRUE(run.sawMarker) << run.output;
  EXPECT_EQ("", failure);
}

// How the inside of the frame round the control in focus reads: the pixels
// of its white letters, and the middle brightness (0 black, 1 white) of
// the rest, the ground they stand on.
struct FrameInside {
  int letters = 0;
  float ground = 1.0f;
};
FrameInside LookInside(const Picture& pic, const std::vector<float>& frame) {
  FrameInside inside;
  std::vector<float> ground;
  // Inside the frame's lines (a few of the menus' pixels in from them).
  for (int y = (int)((frame[1] + 3.0f) * kWINDOW_SCALE); y < (int)((frame[3] - 3.0f) * kWINDOW_SCALE); ++y)
    for (int x = (int)((frame[0] + 3.0f) * kWINDOW_SCALE); x < (int)((frame[2] - 3.0f) * kWINDOW_SCALE); ++x) {
      const uint8_t* q = &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3];
      const float lum = (0.2126f * q[2] + 0.7152f * q[1] + 0.0722f * q[0]) / 255.0f;
      if (lum >= 0.95f) ++inside.letters;
      else ground.push_back(lum);
    }
  if (!ground.empty()) {
    std::nth_element(ground.begin(), ground.begin() + ground.size() / 2, ground.end());
    inside.ground = ground[ground.size() / 2];
  }
  return inside;
}

// A button lit up under the pointer shows its white letters on a dark
// ground inside the frame: the Controls button of the top options menu and
// the sound options' Accept. (They were white on the pale graph paper, hard
// to read.)
TEST(SampleOptions, ALitButtonsWhiteLettersStandOnADarkGround) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_NO_FATAL_FAILURE(MakeGame(folder));
  FrameInside controls, accept;
  std::vector<Step> steps = ThroughTheOptionsDoor();
  // (Each looks again while the frame stands there and its letters are not
  // yet white: a look can fall in a frame drawn before the button lights
  // up, and the last look is the one checked.)
  const auto lookInside = [](OptionsPlayer& p, const OptionsSpot& spot, FrameInside& inside) {
    if (!p.SeeFrameOn(spot)) return false;
    inside = LookInside(p.LastLook(), p.LastFrame());
    return inside.letters >= 30 || p.SinceStepBegan() > 30.0;
  };
  const std::vector<Step> look = {
      [&](OptionsPlayer& p, const std::string&) { return lookInside(p, kCONTROLS_BUTTON, controls); },
      [](OptionsPlayer& p, const std::string&) { return p.TapUntilFramed("Down", kSOUND_BUTTON); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Return", kMASTER_SLIDER); },
      [](OptionsPlayer& p, const std::string&) { return p.TapThenSeeFrameOn("Up", kSOUND_ACCEPT); },
      [&](OptionsPlayer& p, const std::string&) { return lookInside(p, kSOUND_ACCEPT, accept); },
  };
  steps.insert(steps.end(), look.begin(), look.end());
  std::string failure;
  const SampleRun run = Play(folder, steps, failure);
  ASSERT_TRUE(run.sawMarker) << run.output;
  ASSERT_EQ("", failure);
  for (const auto& seen : {std::make_pair("Controls", controls), std::make_pair("Accept", accept)}) {
    SCOPED_TRACE(seen.first);
    EXPECT_GE(seen.second.letters, 30) << "no white letters inside the frame";
    EXPECT_LT(seen.second.ground, 0.35f) << "the letters stand on a ground of brightness " << seen.second.ground;
  }
}

}  // namespace

#endif  // QUILLOMAR_SAMPLE_DIR

// The sample game end to end, as a returning player meets it: one committed
// input recording, made with the game's own recorder from start-up to the
// closed window, replayed in the real program (the boot script gets the lines
// of SampleReplay/EndToEnd.lua). The player starts the main-menu scene's
// title, walks to its continue door (no saved game yet: the level starts),
// walks up to the sign and stops before it, answers its question, climbs the ramp to the gem and
// sees it counted; saves from the journal's game sheet into the save page's
// first slot, quits to the title and takes the continue door again, which
// loads the save. The replay must take its six pictures at the same moments
// as ever, hear the footsteps, the line's voice and the pick-up, keep the
// place, the count and the answer through the save, and draw the committed
// references again byte for byte (ExpectReferencePictures: within a
// tolerance, and alike in a second replay, on another renderer). The pictures
// must also show what a player has to see: the player's figure in the level,
// a choice cloud whose corners let the room show through, and nowhere the
// stand-in colours; and the window, looked at while the journal saves, its
// page with rows of text apart from each other.
//
// After a change of the sample data, make the recording and the pictures
// again with one command from the build folder (it needs xdotool, which
// presses the keys in an X server of its own):
//   QUILLOMAR_UPDATE_REFERENCE=1 ./UnixMain_tests --gtest_filter='SampleEndToEnd.*'
// A change that alters only the pictures (not where the play goes) keeps the
// recording and draws the reference pictures again from its replay:
//   QUILLOMAR_UPDATE_REFERENCE=pictures ./UnixMain_tests --gtest_filter='SampleEndToEnd.*'
// The run plays the game with the default keys (W A S D to walk, Space to
// jump and choose, Escape for the journal, X to go back), steering by the
// player's place that the game reports (run it on an idle machine: the
// journal's rows step by short presses),
// and writes the recording and the pictures into UnixMain/tests/SampleReplay/
// of the source tree. With QUILLOMAR_E2E_LOG=<path> it also keeps the
// recording run's output and the screen after each of its steps there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

const char kE2E_DIR[] = QUILLOMAR_SOURCE_DIR "/Source/game/luatest/UnixMain/tests/SampleReplay";
// The file RecordControllerInput("e2e") writes and PlaybackControllerInput
// reads.
const char kE2E_RECORD_NAME[] = "e2e_Build_0602.paf";
// The pictures in the order the run takes them: the name the game reports,
// the reference's name.
struct E2EShot {
  const char* szReported;
  const char* szReference;
};
const E2EShot kE2E_SHOTS[] = {{"title", "title"}, {"dialogue", "dialogue"},  {"walk", "walk"},
                               {"hud", "hud"},     {"title", "title_again"}, {"loaded", "loaded"}};
const size_t kE2E_SHOT_COUNT = sizeof(kE2E_SHOTS) / sizeof(kE2E_SHOTS[0]);
// The save page's first slot.
const int kE2E_SAVE_SLOT = 1;

std::string E2EBootLines(bool bRecord) {
  return std::string("\n-- end-to-end run\ne2e_mode = \"") + (bRecord ? "record" : "replay") + "\"\n" +
         ReadFile(std::string(kE2E_DIR) + "/EndToEnd.lua");
}

// The last report line of the game's timer.
struct E2EState {
  bool valid = false;
  float t = 0, x = 0, y = 0, z = 0, vx = 0, vz = 0, rx = 0, rz = 0;
  int handler = -1, gems = 0;
};

E2EState LastState(const std::string& out) {
  E2EState s;
  const size_t at = out.rfind("e2e: at ");
  if (at == std::string::npos) return s;
  s.valid = sscanf(out.c_str() + at, "e2e: at %f pos %f %f %f view %f %f right %f %f handler %d gems %d", &s.t, &s.x,
                   &s.y, &s.z, &s.vx, &s.vz, &s.rx, &s.rz, &s.handler, &s.gems) == 10;
  return s;
}

// Keys held in the game's window. The window is looked up for every key:
// playing a movie opens the game's window anew.
class Keys {
public:
  explicit Keys(const std::string& display) : m_display(display) {}
  ~Keys() { Hold({}); }
  bool FindWindow() { return GameWindowShows(m_display); }
  void Hold(const std::set<std::string>& keys) {
    for (const std::string& k : std::set<std::string>(m_down))
      if (!keys.count(k)) Send(false, k);
    for (const std::string& k : keys)
      if (!m_down.count(k)) Send(true, k);
  }
  // Down for the time given (long enough for a slow frame to see it), then up.
  void Tap(const std::string& key, int ms = 250) {
    if (!SendGameKeys(m_display, {key}, true, ms)) ADD_FAILURE() << "tap of " << key;
  }
  // The keys down together for the time given, then up.
  void TapTogether(const std::set<std::string>& keys, int ms) {
    if (keys.empty()) return;
    if (!SendGameKeys(m_display, std::vector<std::string>(keys.begin(), keys.end()), true, ms))
      ADD_FAILURE() << "tap of " << keys.size() << " keys together";
  }
  std::string Screenshot() const { return XwdScreen(m_display); }
  // The row of the journal's game sheet (0 Resume, 1 Options, 2 Load, 3
  // Save, 4 Quit, 5 Credits) that the sheet's highlight box is round, read
  // from a screenshot of the display; -1 when no box shows. The sheet draws
  // its rows 46 pixels apart, the first box centred 162 pixels down the
  // window, in a greenish cyan that neither the room nor the text has.
  int GameSheetRow() const {
    Picture p;
    if (!XwdPicture(Screenshot(), 800, 600, p)) return -1;
    // The box is drawn by hand: its top and bottom are the lines with at
    // least ten pixels of its colour.
    int top = -1, bottom = -1;
    for (int y = 100; y < 450; ++y) {
      int count = 0;
      for (int x = 300; x < 520; ++x) {
        const uint8_t* q = &p.rgb[((size_t)(p.height - 1 - y) * p.width + x) * 3];
        const int r = q[2], g = q[1], b = q[0];
        if (g > 100 && g > r + 80 && b > r + 50) ++count;
      }
      if (count < 10) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    if (top < 0) return -1;
    return (int)std::lround(((top + bottom) / 2.0 - 162.0) / 46.0);
  }
  static void Pause(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
    }
  }

private:
  void Send(bool bDown, const std::string& key) {
    if (!SendGameKeys(m_display, {key}, bDown)) ADD_FAILURE() << (bDown ? "key down: " : "key up: ") << key;
    if (bDown)
      m_down.insert(key);
    else
      m_down.erase(key);
  }
  std::string m_display;
  std::set<std::string> m_down;
};

std::set<std::string> EndToEndSteer(const E2EState& s, float tx, float tz, float reach) {
  const std::vector<std::string> keys = SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, tx, tz, reach);
  return std::set<std::string>(keys.begin(), keys.end());
}

// Plays the sample from its start as a player would, by what the game
// reports: a list of steps, each waiting until the game shows what it needs
// and then acting. Records a failure and closes the game when a step waits
// too long.
class E2EPlayer {
public:
  explicit E2EPlayer(const std::string& display) : m_keys(display) {}

  bool operator()(const std::string& out) {
    if (!m_keys.FindWindow()) return Waiting(out, "the window");
    const E2EState s = LastState(out);
    const std::string fresh = out.substr(m_mark);
    // The game's timer stands still while a menu is open.
    const size_t tick = out.rfind("e2e: at ");
    if (tick != m_lastTickAt) {
      // Long gaps, for one who wonders why a press went astray.
      if (m_lastTickAt != std::string::npos && Quiet() > 1.0)
        fprintf(stderr, "e2e recording: %.1f s without a report before step %zu\n", Quiet(), m_step);
      m_lastTickAt = tick;
      m_lastTick = std::chrono::steady_clock::now();
    }
    if (m_step >= Steps().size()) return Since() < 1.0;
    const Step& step = Steps()[m_step];
    if (step(*this, s, fresh)) {
      m_keys.Hold({});
      // For one who makes the recording again: the screen after each step.
      if (const char* log = getenv("QUILLOMAR_E2E_LOG"))
        WriteFile(log + std::string("-step") + std::to_string(m_step) + ".xwd", m_keys.Screenshot());
      ++m_step;
      m_taps = 0;
      m_mark = out.size();
      m_since = std::chrono::steady_clock::now();
      m_way = 0;
      return true;
    }
    return Waiting(out, ("step " + std::to_string(m_step)).c_str());
  }
  const std::string& Failure() const { return m_failure; }

private:
  // A step: true once it is done. "fresh" is what the game wrote since the
  // step began.
  using Step = std::function<bool(E2EPlayer&, const E2EState&, const std::string&)>;

  static bool Saw(const std::string& fresh, const char* szWords) { return fresh.find(szWords) != std::string::npos; }
  // Walks through the points in turn; true once the last is reached.
  bool WalkTo(const E2EState& s, const std::vector<std::pair<float, float>>& way, float reach) {
    if (!s.valid) return false;
    while (m_way < way.size() && EndToEndSteer(s, way[m_way].first, way[m_way].second, reach).empty()) ++m_way;
    if (m_way >= way.size()) return true;
    m_keys.Hold(EndToEndSteer(s, way[m_way].first, way[m_way].second, reach));
    return false;
  }
  // Presses the keys in turn after the pause, and again every few seconds,
  // until the game shows the words.
  bool TapUntil(std::initializer_list<const char*> keys, double seconds, const std::string& fresh,
                const char* szWords) {
    if (Saw(fresh, szWords)) return true;
    if (Since() >= seconds + 3.0 * m_taps) {
      for (const char* szKey : keys) {
        m_keys.Tap(szKey);
        Keys::Pause(300);
      }
      ++m_taps;
    }
    return false;
  }
  // Seconds since the game's timer last reported.
  double Quiet() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_lastTick).count();
  }
  // Presses the key once, briefly (the journal steps its rows again while a
  // key stays down); true once the settling time after it is over.
  bool PressOnce(const char* szKey, double settle) {
    if (m_taps == 0) {
      m_keys.Tap(szKey, 100);
      m_taps = 1;
      m_since = std::chrono::steady_clock::now();
    }
    return Since() >= settle;
  }
  // Steps the journal's game sheet to the row, a short press at a time,
  // looking at the screen after each (a press can be lost, or step twice
  // in a slow frame); true once the row is highlighted.
  bool SelectRow(int row) {
    if (Since() < 1.0 + 0.8 * m_taps) return false;
    const int now = m_keys.GameSheetRow();
    if (now == row) return true;
    if (now >= 0) m_keys.Tap(now < row ? "s" : "w", 80);
    ++m_taps;
    return false;
  }
  static const std::vector<Step>& Steps() {
    // The main-menu scene's continue door: its zone, 50000 up.
    static const std::vector<std::pair<float, float>> kToContinueDoor = {{-300, 900}, {-300, 1300}};
    // The sign's zone, then up the ramp to the gem on the ledge: south of
    // the ramp's foot first, then north onto it (he runs, and overshoots a
    // point he makes for: coming at the foot from the east he would slide
    // past it along the ramp's rail).
    static const std::vector<std::pair<float, float>> kToSign = {{70, 120}};
    static const std::pair<float, float> kSignMiddle = {202, 303};
    static const std::pair<float, float> kOnTheLedge = {-800, 700};
    static const std::vector<std::pair<float, float>> kToGem = {
        {-850, -450}, {-850, -200}, {-850, 420}, {-780, 640}, {-750, 750}};
    // The main-menu scene's title, then its continue door: with no saved
    // game it starts the level, with one it loads the newest save.
    const auto titleToContinueDoor = [](const char* szShot) {
      const std::string shot = std::string("e2e: shot ") + szShot;
      return std::vector<Step>{
          [shot](E2EPlayer&, const E2EState&, const std::string& f) { return Saw(f, shot.c_str()); },
          [](E2EPlayer& p, const E2EState&, const std::string& f) {
            return p.TapUntil({"space"}, 1.0, f, "main menu: started");
          },
          [](E2EPlayer& p, const E2EState& s, const std::string& f) {
            return Saw(f, "main menu: label 2 shown") || (p.WalkTo(s, kToContinueDoor, 60) && false);
          },
          [](E2EPlayer& p, const E2EState& s, const std::string& f) {
            // His run can carry him on out of the door's zone (its label
            // hidden again): back into it first.
            const size_t shown = f.rfind("main menu: label 2 shown"), hidden = f.rfind("main menu: label 2 hidden");
            if (hidden != std::string::npos && (shown == std::string::npos || hidden > shown)) {
              p.m_keys.Hold(EndToEndSteer(s, kToContinueDoor.back().first, kToContinueDoor.back().second, 40));
              return false;
            }
            p.m_keys.Hold({});
            return p.TapUntil({"space"}, 0.3, f, "main menu: door 2 picked");
          },
          [](E2EPlayer&, const E2EState&, const std::string& f) { return Saw(f, "e2e: level CAKC"); },
      };
    };
    // Escape opens the journal on its game sheet: the timer stops and the
    // sheet's highlight box shows. A slow frame can swallow a press, so
    // Escape is pressed while the timer reports, and again every few
    // seconds while it goes on.
    const Step openJournal = [](E2EPlayer& p, const E2EState&, const std::string&) {
      if (p.m_taps > 0 && p.Quiet() >= 1.0) return p.m_keys.GameSheetRow() >= 0;
      const double sinceTap =
          p.m_taps > 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - p.m_tapAt).count() : 1e9;
      if (p.Since() >= 2.0 && p.Quiet() < 0.3 && sinceTap >= 3.0) {
        p.m_keys.Tap("Escape", 300);
        p.m_tapAt = std::chrono::steady_clock::now();
        ++p.m_taps;
      }
      return false;
    };
    static std::vector<Step> steps;
    if (!steps.empty()) return steps;
    // 1-2. The logo, then the title; to the continue door, which starts
    // the level.
    for (const Step& step : titleToContinueDoor("title")) steps.push_back(step);
    const std::vector<Step> play = {
        // 3. The camera's tour, then the player on foot; to the sign.
        [](E2EPlayer&, const E2EState& s, const std::string& f) {
          return Saw(f, "camera path ended") && s.valid && s.handler == 0;
        },
        // 4. The sign's line and its choice: the second answer. The sign
        // asks once he has stopped before it, facing it. He comes up to it
        // by short presses, each once he has stopped (a walk held up to
        // the mark ran him hundreds past it on a busy machine); standing by
        // the mark unasked, he taps towards the sign's board to face it.
        [](E2EPlayer& p, const E2EState& s, const std::string&) {
          if (s.handler == 14) return true;
          if (!p.Still(s, 0.5f)) return false;
          const auto& mark = kToSign.back();
          if (std::hypot(mark.first - s.x, mark.second - s.z) > 60.0f) {
            p.m_keys.TapTogether(EndToEndSteer(s, mark.first, mark.second, 0.0f), 150);
            p.m_stillT = s.t + 1e9f;  // (moved: still again only once he has stopped anew)
          } else if (p.Still(s, 1.5f)) {
            p.m_keys.TapTogether(EndToEndSteer(s, kSignMiddle.first, kSignMiddle.second, 0.0f), 60);
            p.m_stillT = s.t + 1e9f;
          }
          return false;
        },
        [](E2EPlayer& p, const E2EState&, const std::string& f) {
          return p.TapUntil({"s", "space"}, 1.0, f, "sample level: answer");
        },
        // 5. Up the ramp to the gem; the counter counts it.
        [](E2EPlayer& p, const E2EState& s, const std::string&) {
          return (s.valid && s.gems > 0) || (p.WalkTo(s, kToGem, 45) && false);
        },
        [](E2EPlayer&, const E2EState&, const std::string& f) { return Saw(f, "e2e: shot hud"); },
        // Back along the ledge from its corner, where his run past the gem
        // can end by the powers' door (a save made there loaded him into
        // its zone), by short presses, each once he has stopped.
        [](E2EPlayer& p, const E2EState& s, const std::string&) {
          if (!p.Still(s, 0.5f)) return false;
          if (std::hypot(kOnTheLedge.first - s.x, kOnTheLedge.second - s.z) <= 80.0f) return true;
          p.m_keys.TapTogether(EndToEndSteer(s, kOnTheLedge.first, kOnTheLedge.second, 0.0f), 150);
          p.m_stillT = s.t + 1e9f;
          return false;
        },
        // 6. The journal (its tutorials were seen before); three rows down to
        // Save, whose page opens on the first slot, which saves.
        openJournal,
        [](E2EPlayer& p, const E2EState&, const std::string&) { return p.SelectRow(3); },
        [](E2EPlayer& p, const E2EState&, const std::string&) { return p.PressOnce("space", 2.0); },
        [](E2EPlayer& p, const E2EState&, const std::string& f) {
          return p.TapUntil({"space"}, 0.5, f, "sample level: saving at");
        },
        // Once the saving notice is gone, Cancel goes back to the game sheet;
        // down to Quit, and yes to its question: the title again.
        [](E2EPlayer& p, const E2EState&, const std::string&) { return p.Since() >= 4.0; },
        [](E2EPlayer& p, const E2EState&, const std::string&) { return p.PressOnce("x", 2.0); },
        [](E2EPlayer& p, const E2EState&, const std::string&) { return p.SelectRow(4); },
        [](E2EPlayer& p, const E2EState&, const std::string&) { return p.PressOnce("space", 2.0); },
        [](E2EPlayer& p, const E2EState&, const std::string&) { return p.PressOnce("space", 0.0); },
        [](E2EPlayer&, const E2EState&, const std::string& f) { return Saw(f, "e2e: level STMU"); },
    };
    steps.insert(steps.end(), play.begin(), play.end());
    // 7. The title and the continue door again: the save loads.
    for (const Step& step : titleToContinueDoor("title")) steps.push_back(step);
    // 8. A moment to look at the loaded level; then the window is closed.
    steps.push_back([](E2EPlayer&, const E2EState&, const std::string& f) { return Saw(f, "e2e: shot loaded"); });
    steps.push_back([](E2EPlayer& p, const E2EState&, const std::string&) { return p.Since() >= 2.0; });
    return steps;
  }

  double Since() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_since).count();
  }
  // Whether he has stood in one place for the seconds given of the game's
  // reported time.
  bool Still(const E2EState& s, float seconds) {
    if (!s.valid) return false;
    if (std::fabs(s.x - m_stillX) > 1.0f || std::fabs(s.z - m_stillZ) > 1.0f || s.t < m_stillT - 1e8f) {
      m_stillX = s.x, m_stillZ = s.z, m_stillT = s.t;
      return false;
    }
    return s.t - m_stillT >= seconds;
  }
  // Goes on waiting for what the step needs, a few minutes at most.
  bool Waiting(const std::string& out, const char* szWhat) {
    if (Since() < 180.0) return true;
    m_failure = std::string("no ") + szWhat + "\n" + out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    m_keys.Hold({});
    return false;
  }
  Keys m_keys;
  size_t m_step = 0, m_way = 0, m_mark = 0, m_lastTickAt = std::string::npos;
  std::chrono::steady_clock::time_point m_lastTick = std::chrono::steady_clock::now(), m_tapAt;
  int m_taps = 0;
  float m_stillX = 0, m_stillZ = 0, m_stillT = 0;
  std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
  std::string m_failure;
};

struct E2ERun {
  SampleRun run;
  std::vector<std::string> shots;  // the pictures, in the order taken
  std::string recording;
  std::string wave;
  std::string save;  // the slot the player saved into
  std::string journal;  // the display while the journal saved (X window dump)
};

// One run in a fresh folder: recording (played by E2EPlayer on a display of
// its own) or replaying the recording given.
E2ERun RunEndToEnd(bool bRecord, const std::string& recording, std::string* pFailure) {
  E2ERun r;
  SampleFolder folder;
  folder.multisample = true;  // its pictures are compared byte for byte
  if (!folder.Make()) return r;
  const std::string records =
      PrepareRecorder(folder, kE2E_RECORD_NAME, bRecord ? nullptr : &recording, E2EBootLines(bRecord));
  if (records.empty()) return r;
  // A returning player: the title page opens the main-menu scene.
  if (!MakeProfile(folder, "Tester")) return r;
  if (bRecord) {
    PrivateDisplay display;
    if (!display.Start()) {
      *pFailure = "Xvfb did not start";
      return r;
    }
    E2EPlayer player(display.display);
    r.run = RunSampleGameDriven(folder, std::ref(player), display.display, 900);
    if (!player.Failure().empty()) *pFailure = player.Failure();
  } else {
    // A display of its own, whose picture is the game's window alone: the
    // journal, which stops the game's timer and with it the game's own
    // pictures, is looked at from outside while the game saves from it (it
    // stays open a few seconds after that).
    PrivateDisplay display;
    if (!display.Start()) {
      *pFailure = "Xvfb did not start";
      return r;
    }
    const std::string screen = display.display;
    r.run = RunSampleGameDriven(
        folder,
        [&r, &screen](const std::string& out) {
          if (r.journal.empty() && out.find("sample level: saving at") != std::string::npos)
            r.journal = XwdScreen(screen);
          return out.find("e2e: playback done") == std::string::npos;
        },
        screen, 900);
  }
  r.recording = ReadFile(records + "/" + kE2E_RECORD_NAME);
  for (int i = 1; FileSize(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i) + ".bmp") >= 0; ++i)
    r.shots.push_back(ReadFile(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i) + ".bmp"));
  r.wave = ReadFile(folder.wave);
  r.save = ReadFile(folder.user + "/Quillomar/Profiles/Profile 1/SavedGame" + std::to_string(kE2E_SAVE_SLOT));
  return r;
}

// ---- What the pictures show ----

struct E2ERgb {
  int r, g, b;
};
// The pixel at (x, y), y counted from the top (the file's rows go upwards).
E2ERgb PixelAt(const Picture& p, int x, int y) {
  const uint8_t* q = &p.rgb[((size_t)(p.height - 1 - y) * p.width + x) * 3];
  return {q[2], q[1], q[0]};
}
bool Near(const E2ERgb& c, int r, int g, int b, int tolerance) {
  return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}
// The player's cloth: a blue that nothing else in the level has.
bool IsCloth(const E2ERgb& c) { return c.b > 90 && c.b > c.r + 45 && c.b > c.g + 25; }
// The journal's paper.
bool IsPaper(const E2ERgb& c) { return Near(c, 236, 222, 184, 24); }

// The stand-in picture of a texture the sample had no picture for: pink
// and cyan rings.
int StandInPixels(const Picture& p) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const E2ERgb c = PixelAt(p, x, y);
      n += Near(c, 229, 80, 120, 10) || Near(c, 81, 198, 219, 10);
    }
  return n;
}

// Pixels of the player's cloth in the box round the screen's centre where
// the chase camera keeps him.
int ClothPixelsAtCentre(const Picture& p) {
  int n = 0;
  for (int y = p.height / 6; y < p.height * 5 / 6; ++y)
    for (int x = p.width * 3 / 10; x < p.width * 7 / 10; ++x) n += IsCloth(PixelAt(p, x, y));
  return n;
}

// The mean colour of the player's back as the chase camera sees it: the
// box of his cloth's pixels round the screen's centre (a fiftieth cut off
// each side, for stray blue), and in it the middle half of the columns over
// the rows from a fifth to nine twentieths of its height, his back and his
// knapsack. An unlit back is near black, however blue his legs are.
E2ERgb BackMean(const Picture& p) {
  std::vector<int> xs, ys;
  for (int y = p.height / 6; y < p.height * 5 / 6; ++y)
    for (int x = p.width * 3 / 10; x < p.width * 7 / 10; ++x)
      if (IsCloth(PixelAt(p, x, y))) xs.push_back(x), ys.push_back(y);
  if (xs.size() < 50) return {0, 0, 0};
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  const size_t cut = xs.size() / 50;
  const int left = xs[cut], right = xs[xs.size() - 1 - cut];
  const int top = ys[cut], bottom = ys[ys.size() - 1 - cut];
  const int w = right - left, h = bottom - top;
  long sum[3] = {0, 0, 0}, n = 0;
  for (int y = top + h / 5; y < top + h * 9 / 20; ++y)
    for (int x = left + w / 4; x <= right - w / 4; ++x) {
      const E2ERgb c = PixelAt(p, x, y);
      sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, ++n;
    }
  if (n == 0) return {0, 0, 0};
  return {(int)(sum[0] / n), (int)(sum[1] / n), (int)(sum[2] / n)};
}

// The rows of text on the journal's paper: bands of lines that hold ink
// (pixels much darker than the paper) inside the page (the binder's rings
// on its left edge are dark too), as [top, bottom] pairs.
std::vector<std::pair<int, int>> InkBands(const Picture& p) {
  std::vector<std::pair<int, int>> bands;
  int top = -1;
  for (int y = 0; y < p.height; ++y) {
    int paper = 0, ink = 0;
    for (int x = p.width / 10; x < p.width * 9 / 10; ++x) {
      const E2ERgb c = PixelAt(p, x, y);
      if (IsPaper(c)) ++paper;
      else if (c.r + c.g + c.b < 330) ++ink;
    }
    const bool inked = paper > p.width * 2 / 5 && ink >= 3;
    if (inked && top < 0) top = y;
    if (!inked && top >= 0) {
      bands.push_back({top, y - 1});
      top = -1;
    }
  }
  if (top >= 0) bands.push_back({top, p.height - 1});
  return bands;
}

// The bounding box of the choice's cloud: the near-white pixels of the
// screen's upper two thirds (the cloud is white; the room is not).
bool CloudBox(const Picture& p, int& left, int& top, int& right, int& bottom) {
  left = p.width, top = p.height, right = -1, bottom = -1;
  for (int y = 0; y < p.height * 2 / 3; ++y)
    for (int x = 0; x < p.width; ++x) {
      const E2ERgb c = PixelAt(p, x, y);
      if (c.r < 240 || c.g < 240 || c.b < 240) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  return right - left > 100 && bottom - top > 60;
}

// The journal as it saves: its page over most of the window, and rows of
// text that each keep to a band of their own (none runs into the next).
void ExpectJournalShowsItsPage(const Picture& p) {
  EXPECT_EQ(0, StandInPixels(p)) << "pixels of the stand-in's colours";
  int paper = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) paper += IsPaper(PixelAt(p, x, y));
  EXPECT_GT(paper, p.width * p.height / 2) << "the journal's page covers most of the window";
  const std::vector<std::pair<int, int>> bands = InkBands(p);
  EXPECT_GE(bands.size(), 5u);
  for (const auto& band : bands) EXPECT_LE(band.second - band.first, 40) << band.first << ".." << band.second;
}

void ExpectPicturesShowThePlay(const std::vector<std::string>& shots) {
  ASSERT_EQ(kE2E_SHOT_COUNT, shots.size());
  for (size_t i = 0; i < shots.size(); ++i) {
    const std::string name = kE2E_SHOTS[i].szReference;
    SCOPED_TRACE(name);
    Picture p;
    ASSERT_TRUE(ReadPicture(shots[i], p));
    EXPECT_EQ(0, StandInPixels(p)) << "pixels of the stand-in's colours";
    // On foot in the level the player is on the screen, where the chase
    // camera keeps him. (Two seconds after a load the camera still looks
    // from the level's start, and he stands on the ledge, off centre.)
    if (name == "walk" || name == "hud") {
      EXPECT_GE(ClothPixelsAtCentre(p), 150);
      // Seen from behind, his back is lit (the fill lights), not a dark shape.
      const E2ERgb back = BackMean(p);
      EXPECT_TRUE(back.r > 40 && back.g > 40 && back.b > 60) << back.r << ", " << back.g << ", " << back.b;
    }
    // The title over the main-menu room: the player before the doors, and
    // the title's bright green in the bottom quarter (letters of earlier
    // frames piled up there while the camera drew no room behind them).
    if (name == "title" || name == "title_again") {
      EXPECT_GE(ClothPixelsAtCentre(p), 60) << "the player, small in the middle of the room";
      int green = 0;
      for (int y = p.height * 3 / 4; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          const E2ERgb c = PixelAt(p, x, y);
          green += c.g >= 200 && c.r >= 110 && c.r <= 210 && c.b >= 90 && c.b <= 180;
        }
      EXPECT_GE(green, 500) << "the title's letters";
    }
    if (name == "dialogue") {
      int left, top, right, bottom;
      ASSERT_TRUE(CloudBox(p, left, top, right, bottom));
      // A cloud, not a box: its corners show the room behind it.
      for (const auto& corner : {std::make_pair(left, top), std::make_pair(right, top),
                                 std::make_pair(left, bottom), std::make_pair(right, bottom)}) {
        const E2ERgb c = PixelAt(p, corner.first, corner.second);
        EXPECT_FALSE(c.r > 200 && c.g > 200 && c.b > 200) << corner.first << ", " << corner.second;
      }
    }
  }
}

std::string ReferencePath(const char* szShot) { return std::string(kE2E_DIR) + "/e2e_" + szShot + ".bmp"; }

void ExpectCleanEndToEnd(const E2ERun& r) {
  const std::string& out = r.run.output;
  EXPECT_TRUE(r.run.sawMarker) << out;
  EXPECT_EQ(0, r.run.status) << "ended by signal " << r.run.signal << "\n" << out;
  // The pictures came in their order.
  size_t last = 0;
  for (const E2EShot& shot : kE2E_SHOTS) {
    const size_t at = out.find(std::string("e2e: shot ") + shot.szReported, last);
    EXPECT_NE(std::string::npos, at) << shot.szReference << "\n" << out;
    if (at == std::string::npos) continue;
    last = at + 1;
  }
  ExpectAllOf(out, {"sample level: answer 2", "hook shutdown", "e2e: heard footsteps", "e2e: heard pickup",
                    "e2e: heard voice"});
  // The save holds the level, the count, the answer and the place; the
  // loaded level put the player back there with the count and the answer.
  ExpectAllOf(r.save, {"\ncakc\n", "player.stats.arrowheads|1\n", "saved.CAKC.answer|2\n", "saved.CAKC.xpos|"});
  int saved[3] = {0, 0, 0}, restored[3] = {0, 0, 0}, gems = 0, answer = 0;
  const size_t savedAt = out.rfind("sample level: saving at ");
  const size_t restoredAt = out.rfind("sample level: restored the player at ");
  ASSERT_NE(std::string::npos, savedAt) << out;
  ASSERT_NE(std::string::npos, restoredAt) << out;
  ASSERT_EQ(3, sscanf(out.c_str() + savedAt, "sample level: saving at %d %d %d", &saved[0], &saved[1], &saved[2]));
  ASSERT_EQ(5, sscanf(out.c_str() + restoredAt, "sample level: restored the player at %d %d %d, %d gems, answer %d",
                      &restored[0], &restored[1], &restored[2], &gems, &answer));
  for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(saved[i] - restored[i]), 1) << i;
  EXPECT_EQ(1, gems);
  EXPECT_EQ(2, answer);
  // Nothing refused, missing or fatal; no playback mismatch.
  ExpectNoneOf(out, {"Lua ERROR", "LOC WARN", "Couldn't find texture", "Couldn't open", "Could not open",
                    "does not exist", "Unable to open mesh", "failed to load mesh", "Could not load anim",
                    "position mismatch", "Should not play a sound", "FATAL", "Assertion", "Bogus value",
                    "nonexistent state"});
}

TEST(SampleEndToEnd, TheCommittedPlayFromStartUpToTheClosedWindowReplaysToItsPictures) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const std::string recordingPath = std::string(kE2E_DIR) + "/" + kE2E_RECORD_NAME;
  const char* update = getenv("QUILLOMAR_UPDATE_REFERENCE");
  if (update && strcmp(update, "1") == 0) {
    ASSERT_EQ(0, system("command -v xdotool >/dev/null")) << "making the recording needs xdotool";
    std::string failure;
    E2ERun made = RunEndToEnd(true, "", &failure);
    // The recording run's output, for when it went astray.
    if (const char* log = getenv("QUILLOMAR_E2E_LOG")) {
      WriteFile(log, made.run.output);
      for (size_t i = 0; i < made.shots.size(); ++i) WriteFile(log + std::string("-") + std::to_string(i) + ".bmp", made.shots[i]);
    }
    ASSERT_EQ("", failure);
    ASSERT_TRUE(made.run.sawMarker) << made.run.output;
    ASSERT_GT(made.recording.size(), 1000u) << made.run.output;
    ASSERT_TRUE(WriteFile(recordingPath, made.recording));
    E2ERun first = RunEndToEnd(false, made.recording, &failure);
    ExpectCleanEndToEnd(first);
    ASSERT_EQ(kE2E_SHOT_COUNT, first.shots.size()) << first.run.output;
    for (size_t i = 0; i < first.shots.size(); ++i)
      ASSERT_TRUE(WriteFile(ReferencePath(kE2E_SHOTS[i].szReference), first.shots[i]));
    ASSERT_TRUE(WriteFile(RendererNotePath(recordingPath), RendererSignature()));
  }

  // A change that alters only what is drawn keeps the recording: its replay
  // draws the new reference pictures.
  if (update && strcmp(update, "pictures") == 0) {
    std::string failure;
    E2ERun first = RunEndToEnd(false, ReadFile(recordingPath), &failure);
    ExpectCleanEndToEnd(first);
    ASSERT_EQ(kE2E_SHOT_COUNT, first.shots.size()) << first.run.output;
    for (size_t i = 0; i < first.shots.size(); ++i)
      ASSERT_TRUE(WriteFile(ReferencePath(kE2E_SHOTS[i].szReference), first.shots[i]));
    ASSERT_TRUE(WriteFile(RendererNotePath(recordingPath), RendererSignature()));
  }

  const std::string recording = ReadFile(recordingPath);
  ASSERT_FALSE(recording.empty()) << recordingPath;
  std::string failure;
  E2ERun a = RunEndToEnd(false, recording, &failure);
  ExpectCleanEndToEnd(a);
  ASSERT_EQ(kE2E_SHOT_COUNT, a.shots.size()) << a.run.output;
  ExpectPicturesShowThePlay(a.shots);
  Picture journal;
  ASSERT_TRUE(XwdPicture(a.journal, 800, 600, journal)) << "no picture of the journal";
  ExpectJournalShowsItsPage(journal);
  EXPECT_GT(WaveSamplesAbove(a.wave, 64), 0) << "the game's sound reached the wave output";
  std::vector<std::string> names, references;
  for (const E2EShot& shot : kE2E_SHOTS) {
    names.push_back(shot.szReference);
    references.push_back(ReferencePath(shot.szReference));
  }
  ExpectReferencePictures(a.shots, names, references, recordingPath, [&]() {
    E2ERun b = RunEndToEnd(false, recording, &failure);
    ExpectCleanEndToEnd(b);
    return b.shots;
  });
}

}  // namespace

#endif

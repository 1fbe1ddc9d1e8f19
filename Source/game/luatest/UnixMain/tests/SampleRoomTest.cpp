// The sample level's room and its sound as a player meets them: one
// committed input recording, made with the game's own recorder, replayed in
// the real program (the boot script gets the lines of SampleReplay/Room.lua).
// After the camera's tour the player walks to a place in the room, turns the
// camera to look away from a wall and backs into that wall, so that the
// chase camera behind him is pushed against it: south, east, north, west; then he opens the journal, steps its
// rows down and up and closes it again. The replay must keep the camera
// inside the room the whole time and bring it up against every wall, and the
// wave output must hold the footsteps of the walk, the level's music and the
// journal's cues.
//
// After a change of the sample level, make the recording again with one
// command from the build folder (it needs xdotool, which presses the keys in
// an X server of its own):
//   QUILLOMAR_UPDATE_REFERENCE=1 ./UnixMain_tests --gtest_filter='SampleRoom.*'
// It plays the level with the default keys (W A S D, keypad 6 to turn the
// camera, Escape for the journal),
// steering by the places the game reports, and writes the recording into
// UnixMain/tests/SampleReplay/ of the source tree. With
// QUILLOMAR_ROOM_LOG=<path> it also keeps the recording run's output there
// (and the replay's wave output in <path>-replay.wav, with or without making
// the recording).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

const char kROOM_DIR[] = QUILLOMAR_SOURCE_DIR "/Source/game/luatest/UnixMain/tests/SampleReplay";
// The file RecordControllerInput("room") writes and PlaybackControllerInput
// reads.
const char kROOM_RECORD_NAME[] = "room_Build_0602.paf";
// The room's walls stand at x and z of -1000 and 1000.
const float kWALL = 1000.0f;

// One report line of the game's timer.
struct RoomReport {
  float t = 0, x = 0, y = 0, z = 0, cx = 0, cy = 0, cz = 0, vx = 0, vz = 0, rx = 0, rz = 0;
  int handler = -1;
};

bool ParseReport(const char* sz, RoomReport& r) {
  return sscanf(sz, "room: at %f pos %f %f %f camera %f %f %f view %f %f right %f %f handler %d", &r.t, &r.x, &r.y,
                &r.z, &r.cx, &r.cy, &r.cz, &r.vx, &r.vz, &r.rx, &r.rz, &r.handler) == 12;
}

// Every report from the offset on.
std::vector<RoomReport> RoomReports(const std::string& out, size_t from) {
  std::vector<RoomReport> all;
  for (size_t at = out.find("room: at ", from); at != std::string::npos; at = out.find("room: at ", at + 1)) {
    RoomReport r;
    if (ParseReport(out.c_str() + at, r)) all.push_back(r);
  }
  return all;
}

bool LastReport(const std::string& out, RoomReport& r) {
  const size_t at = out.rfind("room: at ");
  return at != std::string::npos && ParseReport(out.c_str() + at, r);
}

std::vector<std::string> RoomSteer(const RoomReport& s, float tx, float tz, float reach) {
  return SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, tx, tz, reach);
}

// The walls in the order the player backs into them: the way to walk to
// his starting place, the direction the camera is then turned to look in
// (away from the wall, so that the camera stands between the player and the
// wall), and the point on the wall he backs towards; all clear of the zones
// that would start the sign's conversation or the gem's pick-up.
struct Wall {
  const char* szName;
  std::vector<std::pair<float, float>> way;
  std::pair<float, float> look;
  std::pair<float, float> back;
};
const Wall kWALLS[] = {
    {"south", {{700, 200}}, {0, 1}, {700, -1000}},
    {"east", {{700, 0}, {-200, 200}}, {-1, 0}, {1000, 200}},
    {"north", {{300, 100}, {300, -250}}, {0, -1}, {300, 1000}},
    {"west", {{300, -150}, {600, -150}}, {1, 0}, {-1000, -150}},
};
// Simulated seconds the player backs up for.
const float kBACK_SECONDS = 3.0f;

// Plays the level as a player would, by what the game reports: a list of
// steps, each waiting until the game shows what it needs and then acting.
class RoomPlayer {
public:
  explicit RoomPlayer(const std::string& display) : m_keys(display) { BuildSteps(); }

  bool operator()(const std::string& out) {
    if (!m_keys.FindWindow()) return Waiting(out, "the window");
    RoomReport s;
    const bool valid = LastReport(out, s);
    const size_t tick = out.rfind("room: at ");
    if (tick != m_lastTickAt) {
      m_lastTickAt = tick;
      m_lastTick = std::chrono::steady_clock::now();
    }
    if (m_step >= m_steps.size()) return Since() < 1.0;
    // (what came since the step began, grown as the output grows)
    if (out.size() > m_mark + m_fresh.size()) m_fresh.append(out, m_mark + m_fresh.size(), std::string::npos);
    if (m_steps[m_step](valid, s, m_fresh)) {
      m_keys.Hold({});
      ++m_step;
      m_mark = out.size();
      m_fresh.clear();
      m_since = std::chrono::steady_clock::now();
      m_way = 0;
      m_taps = 0;
      m_stepStart = -1.0f;
      return true;
    }
    return Waiting(out, ("step " + std::to_string(m_step)).c_str());
  }
  const std::string& Failure() const { return m_failure; }

private:
  using Step = std::function<bool(bool valid, const RoomReport&, const std::string& fresh)>;

  double Since() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_since).count();
  }
  double Quiet() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_lastTick).count();
  }
  bool Waiting(const std::string& out, const char* szWhat) {
    if (Since() < 180.0) return true;
    m_failure = std::string("no ") + szWhat + "\n" + out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    m_keys.Hold({});
    return false;
  }
  bool WalkTo(bool valid, const RoomReport& s, const std::vector<std::pair<float, float>>& way, float reach) {
    if (!valid) return false;
    while (m_way < way.size() && RoomSteer(s, way[m_way].first, way[m_way].second, reach).empty()) ++m_way;
    if (m_way >= way.size()) return true;
    m_keys.Hold(RoomSteer(s, way[m_way].first, way[m_way].second, reach));
    return false;
  }
  // The keys that turn the camera towards looking along the direction:
  // keypad 4 turns its view one way round, keypad 6 the other; none once it
  // is within the tolerance (radians).
  static std::vector<std::string> TurnKeys(const RoomReport& s, const std::pair<float, float>& look, float tolerance) {
    float d = std::atan2(look.second, look.first) - std::atan2(s.vz, s.vx);
    while (d > (float)M_PI) d -= 2.0f * (float)M_PI;
    while (d < -(float)M_PI) d += 2.0f * (float)M_PI;
    if (std::fabs(d) < tolerance) return {};
    return {d > 0.0f ? "KP_4" : "KP_6"};
  }
  bool Turn(bool valid, const RoomReport& s, const std::pair<float, float>& look) {
    if (!valid) return false;
    const std::vector<std::string> keys = TurnKeys(s, look, 0.08f);
    m_keys.Hold(keys);
    return keys.empty();
  }
  // Towards the wall's point for a while of simulated time: with the camera
  // behind him the player walks backwards (S, and A or D to keep his line),
  // the camera kept looking away from the wall.
  bool BackUp(bool valid, const RoomReport& s, const std::pair<float, float>& look,
              const std::pair<float, float>& point) {
    if (!valid) return false;
    if (m_stepStart < 0.0f) m_stepStart = s.t;
    if (s.t - m_stepStart >= kBACK_SECONDS) return true;
    std::vector<std::string> keys = RoomSteer(s, point.first, point.second, 10);
    for (const std::string& k : TurnKeys(s, look, 0.15f)) keys.push_back(k);
    m_keys.Hold(keys);
    return false;
  }
  // A short press once the pause after the step's start is over; true once
  // the settling time after it has passed too.
  bool PressAfter(const char* szKey, double pause, double settle) {
    if (m_taps == 0 && Since() >= pause) {
      m_keys.Tap(szKey, 100);
      m_taps = 1;
      m_since = std::chrono::steady_clock::now();
    }
    return m_taps > 0 && Since() >= settle;
  }

  void BuildSteps() {
    // The camera's tour, then the player on foot.
    m_steps.push_back([](bool valid, const RoomReport& s, const std::string& f) {
      return f.find("camera path ended") != std::string::npos && valid && s.handler == 0;
    });
    for (const Wall& wall : kWALLS) {
      const auto* way = &wall.way;
      m_steps.push_back([this, way](bool valid, const RoomReport& s, const std::string&) {
        return WalkTo(valid, s, *way, 60);
      });
      const auto* look = &wall.look;
      m_steps.push_back([this, look](bool valid, const RoomReport& s, const std::string&) {
        return Turn(valid, s, *look);
      });
      const auto* back = &wall.back;
      m_steps.push_back([this, look, back](bool valid, const RoomReport& s, const std::string&) {
        return BackUp(valid, s, *look, *back);
      });
    }
    // The journal: Escape while the timer reports (the journal stops it),
    // again every few seconds until it stops.
    m_steps.push_back([this](bool, const RoomReport&, const std::string&) {
      if (m_taps > 0 && Quiet() >= 1.5) return true;
      if (Since() >= 1.0 + 3.0 * m_taps && Quiet() < 0.3) {
        m_keys.Tap("Escape", 300);
        ++m_taps;
      }
      return false;
    });
    // Two rows down, one up (each row change has its cue), then closed.
    m_steps.push_back([this](bool, const RoomReport&, const std::string&) { return PressAfter("s", 2.0, 1.0); });
    m_steps.push_back([this](bool, const RoomReport&, const std::string&) { return PressAfter("s", 0.0, 1.0); });
    m_steps.push_back([this](bool, const RoomReport&, const std::string&) { return PressAfter("w", 0.0, 1.0); });
    m_steps.push_back([this](bool, const RoomReport&, const std::string&) {
      if (m_taps > 0 && Quiet() < 0.3) return true;
      if (Since() >= 3.0 * m_taps) {
        m_keys.Tap("Escape", 300);
        ++m_taps;
      }
      return false;
    });
    // A moment back in the game; then the window is closed.
    m_steps.push_back([this](bool, const RoomReport&, const std::string&) { return Since() >= 3.0; });
  }

  XKeys m_keys;
  std::vector<Step> m_steps;
  size_t m_step = 0, m_way = 0, m_mark = 0, m_lastTickAt = std::string::npos;
  std::string m_fresh;
  int m_taps = 0;
  float m_stepStart = -1.0f;
  std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now(), m_lastTick = m_since;
  std::string m_failure;
};

struct RoomRun {
  SampleRun run;
  std::string recording;
  std::string wave;
};

RoomRun RunRoom(bool bRecord, const std::string& recording, std::string* pFailure) {
  RoomRun r;
  SampleFolder folder;
  if (!folder.Make()) return r;
  const std::string lines = std::string("\n-- room run\nroom_mode = \"") + (bRecord ? "record" : "replay") + "\"\n" +
                            ReadFile(std::string(kROOM_DIR) + "/Room.lua");
  const std::string records = PrepareRecorder(folder, kROOM_RECORD_NAME, bRecord ? nullptr : &recording, lines);
  if (records.empty()) return r;
  if (bRecord) {
    PrivateDisplay display;
    if (!display.Start()) {
      *pFailure = "Xvfb did not start";
      return r;
    }
    RoomPlayer player(display.display);
    r.run = RunSampleGameDriven(folder, std::ref(player), display.display, 600);
    *pFailure = player.Failure();
  } else {
    r.run = RunSampleGame(folder, "room: playback done", {}, 600);
  }
  r.recording = ReadFile(records + "/" + kROOM_RECORD_NAME);
  r.wave = ReadFile(folder.wave);
  return r;
}

// ---- What the wave output holds ------------------------------------------

// The amplitude of the frequency's component in n samples from the offset.
double Component(const std::vector<int16_t>& s, size_t from, size_t n, double f, int rate) {
  const double w = 2.0 * M_PI * f / rate, c = 2.0 * std::cos(w);
  double a = 0.0, b = 0.0;
  for (size_t i = from; i < from + n && i < s.size(); ++i) {
    const double next = s[i] + c * a - b;
    b = a;
    a = next;
  }
  const double power = a * a + b * b - c * a * b;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / (double)n;
}

// The start of every window of a tenth of a second, in steps of half that.
std::vector<size_t> Windows(const std::vector<int16_t>& s, int rate) {
  std::vector<size_t> at;
  for (size_t i = 0; i + rate / 10 <= s.size(); i += rate / 20) at.push_back(i);
  return at;
}

// Footsteps: short bursts of noise. The sample-to-sample step of the signal
// is large in noise and small in the music and the cues (tones below 3.2
// kHz); a burst is a run of 10 ms windows whose largest step passes the
// threshold, at most 80 ms long (the chime at the level's start is one long
// burst and does not count).
int FootstepBursts(const std::vector<int16_t>& s, int rate) {
  const size_t win = (size_t)rate / 100;
  const int kSTEP = 1400;
  int bursts = 0, run = 0;
  for (size_t i = 1; i + win <= s.size(); i += win) {
    int largest = 0;
    for (size_t k = i; k < i + win; ++k) largest = std::max(largest, std::abs((int)s[k] - (int)s[k - 1]));
    if (largest > kSTEP) {
      ++run;
      continue;
    }
    if (run > 0 && run <= 8) ++bursts;
    run = 0;
  }
  return bursts;
}

// The music: tenths of a second in which the root of one of the loop's four
// chords (A, G, F, E) is heard.
double MusicSeconds(const std::vector<int16_t>& s, int rate) {
  const double kROOTS[4] = {220.0, 196.0, 174.61, 164.81};
  int windows = 0;
  for (size_t at : Windows(s, rate)) {
    double loudest = 0.0;
    for (double f : kROOTS) loudest = std::max(loudest, Component(s, at, rate / 10, f, rate));
    windows += loudest > 300.0;
  }
  return windows / 20.0;
}

// The times (in windows) at which the frequency becomes loud.
std::vector<size_t> Onsets(const std::vector<int16_t>& s, int rate, double f) {
  std::vector<size_t> onsets;
  const std::vector<size_t> at = Windows(s, rate);
  bool inside = false;
  for (size_t i = 0; i < at.size(); ++i) {
    const bool loud = Component(s, at[i], rate / 10, f, rate) > 600.0;
    if (loud && !inside) onsets.push_back(i);
    inside = loud;
  }
  return onsets;
}

// Two notes, the second setting in 0.1 to 0.35 seconds after the first (the
// journal closing: 2349 Hz, then 1760 Hz).
int NotePairs(const std::vector<int16_t>& s, int rate, double first, double second) {
  const std::vector<size_t> a = Onsets(s, rate, first), b = Onsets(s, rate, second);
  int pairs = 0;
  for (size_t i : a)
    for (size_t k : b)
      if (k >= i + 2 && k <= i + 7) {
        ++pairs;
        break;
      }
  return pairs;
}

// Separate sounds of the frequency: runs of windows where it is louder
// than the level.
int Blips(const std::vector<int16_t>& s, int rate, double f, double level) {
  int blips = 0;
  bool inside = false;
  for (size_t at : Windows(s, rate)) {
    const bool loud = Component(s, at, rate / 10, f, rate) > level;
    blips += loud && !inside;
    inside = loud;
  }
  return blips;
}

TEST(SampleRoom, TheChaseCameraStaysInTheRoomAgainstEveryWallAndTheWalkMusicAndJournalAreHeard) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const std::string recordingPath = std::string(kROOM_DIR) + "/" + kROOM_RECORD_NAME;
  const char* update = getenv("QUILLOMAR_UPDATE_REFERENCE");
  if (update && strcmp(update, "1") == 0) {
    ASSERT_EQ(0, system("command -v xdotool >/dev/null")) << "making the recording needs xdotool";
    std::string failure;
    RoomRun made = RunRoom(true, "", &failure);
    // The recording run's output, for when it went astray.
    if (const char* log = getenv("QUILLOMAR_ROOM_LOG")) WriteFile(log, made.run.output);
    ASSERT_EQ("", failure);
    ASSERT_TRUE(made.run.sawMarker) << made.run.output;
    ASSERT_GT(made.recording.size(), 1000u) << made.run.output;
    ASSERT_TRUE(WriteFile(recordingPath, made.recording));
  }
  const std::string recording = ReadFile(recordingPath);
  ASSERT_FALSE(recording.empty()) << recordingPath;
  std::string failure;
  const RoomRun r = RunRoom(false, recording, &failure);
  const std::string& out = r.run.output;
  if (const char* log = getenv("QUILLOMAR_ROOM_LOG")) WriteFile(log + std::string("-replay.wav"), r.wave);
  ASSERT_TRUE(r.run.sawMarker) << out;
  EXPECT_EQ(0, r.run.status) << out;
  ExpectNoneOf(out, {"position mismatch", "Lua ERROR", "could not find script", "FATAL", "Assertion"});

  // From the end of the tour on, the chase camera follows the player.
  const size_t tourEnd = out.find("sample level: camera path ended");
  ASSERT_NE(std::string::npos, tourEnd) << out;
  const std::vector<RoomReport> reports = RoomReports(out, tourEnd);
  ASSERT_GT(reports.size(), 100u) << out;
  // Never outside the walls (the room's square, or the doorway's recess in
  // the east wall: 150 deep, 300 high, z -650 to -400), nor under the floor.
  const auto inside = [](const RoomReport& s) {
    if (std::fabs(s.cx) < kWALL && std::fabs(s.cz) < kWALL) return true;
    return s.cx >= kWALL && s.cx < kWALL + 150 && s.cz > -650 && s.cz < -400 && s.cy < 300;
  };
  for (const RoomReport& s : reports) {
    EXPECT_TRUE(inside(s)) << "camera outside at " << s.t << ": " << s.cx << " " << s.cy << " " << s.cz;
    EXPECT_GT(s.cy, 0.0f) << "camera under the floor at " << s.t;
  }
  // Against each wall: the camera within 150 units of it while the player,
  // who backed up to it, is within 350 and the camera between the two.
  struct Side {
    const char* szName;
    std::function<float(float x, float z)> gap;  // how far the point is from the wall
  };
  const Side sides[] = {
      {"south", [](float, float z) { return z + kWALL; }},
      {"east", [](float x, float) { return kWALL - x; }},
      {"north", [](float, float z) { return kWALL - z; }},
      {"west", [](float x, float) { return x + kWALL; }},
  };
  for (const Side& side : sides) {
    float closest = 1e9f;
    for (const RoomReport& s : reports) {
      const float camera = side.gap(s.cx, s.cz), player = side.gap(s.x, s.z);
      if (player < 350.0f && camera <= player) closest = std::min(closest, camera);
    }
    EXPECT_LT(closest, 150.0f) << "the camera never came up against the " << side.szName
                               << " wall behind the player";
  }

  // The sound: footsteps while the player walks, the music under it all,
  // the journal's opening and closing and its rows' ticks.
  std::vector<int16_t> wave;
  int rate = 0;
  ASSERT_TRUE(ReadWaveChannel(r.wave, wave, rate));
  // A replay runs its recorded steps as fast as the machine draws them,
  // while the wave output fills in real time: on a fast machine the wave is
  // shorter than the play, so the music is measured against its length.
  ASSERT_GT(wave.size(), (size_t)rate * 10) << "a wave output of some length";
  EXPECT_GE(FootstepBursts(wave, rate), 20) << "footsteps of the walk";
  EXPECT_GE(MusicSeconds(wave, rate), 0.6 * (double)wave.size() / rate) << "the level's music";
  // The journal's opening plays its closing cue with its opening cue (the
  // two notes of each overlap there); its closing plays the closing cue
  // alone: two separate sounds of the two notes, the last in falling order.
  EXPECT_GE(Blips(wave, rate, 1760.0, 600.0), 2) << "the journal opening and closing";
  EXPECT_GE(Blips(wave, rate, 2349.0, 600.0), 2) << "the journal opening and closing";
  EXPECT_GE(NotePairs(wave, rate, 2349.0, 1760.0), 1) << "the journal closing";
  EXPECT_GE(Blips(wave, rate, 3136.0, 300.0), 3) << "the journal's rows changing";
}

// Leaving one level for another saves the scripts' state between the two,
// after the old level's script is gone: the player's script passes the save
// on to the level script only when there is one, without a warning.
TEST(SampleRoom, ALevelChangeSavesWithoutLookingInVainForTheLevelScript) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  // The bunkhouse first; a second later the sample level. The flag lives in
  // the saved tables, which the level change carries over.
  ASSERT_TRUE(AddStartupLines(folder, "change",
                              "    Global.saved = Global.saved or {}\n"
                              "    if not Global.saved.changeStarted then\n"
                              "      Global.saved.changeStarted = 1\n"
                              "      LoadNewLevel('CABU')\n"
                              "      Global.onTimerChange = function(self) LoadNewLevel('CAKC') end\n"
                              "      CreateNamedTimer(Global, 1, 'Change', 1, 1)\n"
                              "    end\n"));
  // Closed once the second level has loaded.
  SampleRun run = RunSampleGameDriven(
      folder,
      [](const std::string& o) {
        const size_t at = o.find("Loading new level 'CAKC'");
        return at == std::string::npos || o.find("Level loaded in", at) == std::string::npos;
      },
      "", 240);
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  ExpectAllOf(out, {"Loading new level 'CABU'", "bunkhouse: begin", "Removing Level Script",
                    "Loading new level 'CAKC'"});
  ExpectNoneOf(out, {"could not find script", "Lua ERROR"});
}

// The lives display as the player sees it once Tab has shown the HUD's
// counters: the head under the brain meter at the top left, its face whole.
// The meter's background (drawn over the head's picture, whose top lies 50
// above the meter's bottom) lay across the middle of the face as a
// translucent dark bar. The face's skin colour (235, 190, 150) shows in
// some 1,400 pixels at 800 by 600, in 38 rows one under another, when
// nothing lies over it.
TEST(SampleRoom, TheLivesHeadShowsItsWholeFaceUnderTheMeter) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.fullWindow = true;  // its pixels are counted at the default size
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(StepByGameFrames(folder));
  ASSERT_TRUE(AddStartupLines(folder, "hud",
                              "    LoadNewLevel('CAKC')\n"
                              "    hud_t = 0\n"
                              "    Global.onTimerHud = function(self)\n"
                              "      if strlower(GetCurrentLevelName() or '') ~= 'cakc' then return end\n"
                              "      hud_t = hud_t + 1\n"
                              "      print('hud: tick ' .. hud_t) flush()\n"
                              "      if hud_t == 28 then CaptureScreenShot(0, 1) end\n"
                              "      if hud_t == 29 then print('hud: done') flush() end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Hud', 100)\n"));
  PrivateDisplay display;
  ASSERT_TRUE(display.Start());
  XKeys keys(display.display);
  bool bTapped = false;
  // Tab (Stats) once the camera's tour is over; the counters fade in over a
  // second and stay, and the picture is taken 1.5 s of the game's time on.
  const SampleRun run = RunSampleGameDriven(
      folder,
      [&](const std::string& out) {
        if (out.find("hud: done") != std::string::npos) return false;
        if (!bTapped && out.find("hud: tick 25") != std::string::npos) bTapped = keys.Tap("Tab", 150);
        return true;
      },
      display.display, 400);
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  ASSERT_TRUE(bTapped);
  const std::string shot = ReadFile(folder.dir + "/WorkResource/Dask_SS_1.bmp");
  if (const char* szKeep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) WriteFile(std::string(szKeep) + "/lives-head.bmp", shot);
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic)) << out;
  // The face's rows: skin in each from under the cap to the chin, with no
  // band across them where a dark bar hides it.
  const auto isSkin = [](int r, int g, int b) { return r >= 200 && g >= 160 && g <= 215 && b >= 120 && b <= 185; };
  int skin = 0, rows = 0, longest = 0;
  for (int y = 0; y < 250; ++y) {
    const int row = PixelsIn(pic, 0, y, 250, y + 1, isSkin);
    skin += row;
    rows = row >= 10 ? rows + 1 : 0;
    longest = std::max(longest, rows);
  }
  EXPECT_GE(skin, 1300) << "the face's skin under the meter";
  EXPECT_GE(longest, 34) << "rows of the face's skin one under another";
}

// In play, with no counter called up, nothing of the HUD is meant at the
// top left of the screen: the top left of a frame is the same with the HUD
// drawn and with the whole HUD hidden (the course's start, its dark ceiling
// behind, the camera held). A faint lives head and count showed there.
TEST(SampleRoom, InPlayTheTopLeftShowsOnlyTheSceneWhenNoCounterIsCalledUp) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.fullWindow = true;  // its pixels are compared at the default size
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(StepByGameFrames(folder));
  ASSERT_TRUE(AddStartupLines(folder, "corner",
                              "    LoadNewLevel('CACO')\n"
                              "    corner_t = 0\n"
                              "    Global.onTimerCorner = function(self)\n"
                              "      if strlower(GetCurrentLevelName() or '') ~= 'caco' then return end\n"
                              "      corner_t = corner_t + 1\n"
                              "      if corner_t == 4 then\n"
                              "        local cx, cy, cz = GetCameraPosition()\n"
                              "        SetChaseCameraFixedPosition(cx, cy, cz)\n"
                              "      end\n"
                              "      if corner_t == 8 then CaptureScreenShot(0, 1) end\n"
                              "      if corner_t == 9 then HideHUD(1, 1) end\n"
                              "      if corner_t == 10 then CaptureScreenShot(0, 1) end\n"
                              "      if corner_t == 11 then print('corner: done') flush() end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Corner', 100)\n"));
  const SampleRun run = RunSampleGame(folder, "corner: done", {}, 240);
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  Picture shown, hidden;
  const std::string a = ReadFile(folder.dir + "/WorkResource/Dask_SS_1.bmp");
  const std::string b = ReadFile(folder.dir + "/WorkResource/Dask_SS_2.bmp");
  if (const char* szKeep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) {
    WriteFile(std::string(szKeep) + "/corner-hud.bmp", a);
    WriteFile(std::string(szKeep) + "/corner-nohud.bmp", b);
  }
  ASSERT_TRUE(ReadPicture(a, shown)) << out;
  ASSERT_TRUE(ReadPicture(b, hidden)) << out;
  ASSERT_EQ(shown.width, hidden.width);
  ASSERT_EQ(shown.height, hidden.height);
  // The top left third across and down: the health meter's and the lives
  // display's place.
  int changed = 0, largest = 0;
  for (int y = 0; y < shown.height / 3; ++y)
    for (int x = 0; x < shown.width / 3; ++x) {
      const size_t i = ((size_t)(shown.height - 1 - y) * shown.width + x) * 3;
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs((int)shown.rgb[i + c] - (int)hidden.rgb[i + c]));
      largest = std::max(largest, d);
      changed += d > 1;
    }
  EXPECT_EQ(0, changed) << "pixels of the top left that the HUD changes; the largest change " << largest;
}

}  // namespace

#endif

// The sample game end to end, as a returning player meets it: one committed
// input recording, made with the game's own recorder from start-up to the
// closed window, replayed in the real program (the boot script gets the lines
// of SampleReplay/EndToEnd.lua). The player starts the main-menu scene's
// title, walks to its continue door (no saved game yet: the level starts),
// walks to the sign, answers its question, climbs the ramp to the gem and
// sees it counted. The replay must take its three pictures at the same
// moments as ever, match the committed references, hear the footsteps, the
// line's voice and the pick-up, and draw the same pictures byte for byte a
// second time.
//
// After a change of the sample data, make the recording and the pictures
// again with one command from the build folder (it needs xdotool, which
// presses the keys in an X server of its own):
//   QUILLOMAR_UPDATE_REFERENCE=1 ./UnixMain_tests --gtest_filter='SampleEndToEnd.*'
// The run plays the game with the default keys (W A S D to walk, Space to
// jump and choose), steering by the player's place that the game reports,
// and writes the recording and the pictures into UnixMain/tests/SampleReplay/
// of the source tree. With QUILLOMAR_E2E_LOG=<path> it also keeps the
// recording run's output and the screen after each of its steps there.
#include <gtest/gtest.h>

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
// The pictures in the order the run takes them.
const char* const kE2E_SHOTS[] = {"title", "dialogue", "hud"};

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

// Keys held in the game's window through xdotool. The window is looked up
// for every key: playing a movie opens the game's window anew.
class Keys {
public:
  explicit Keys(const std::string& display) : m_display(display) {}
  ~Keys() { Hold({}); }
  bool FindWindow() {
    FILE* p = popen(("DISPLAY=" + m_display + " xdotool search --onlyvisible --name '^Quillomar$' 2>/dev/null").c_str(),
                    "r");
    if (!p) return false;
    char line[64] = {0};
    const bool found = fgets(line, sizeof(line), p) != nullptr;
    pclose(p);
    return found;
  }
  void Hold(const std::set<std::string>& keys) {
    for (const std::string& k : std::set<std::string>(m_down))
      if (!keys.count(k)) Send("keyup", k);
    for (const std::string& k : keys)
      if (!m_down.count(k)) Send("keydown", k);
  }
  // Down long enough for a slow frame to see it, then up.
  void Tap(const std::string& key) {
    Send("keydown", key);
    Pause(250);
    Send("keyup", key);
  }
  const std::string& Display() const { return m_display; }
  static void Pause(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
    }
  }

private:
  void Send(const char* what, const std::string& key) {
    const std::string cmd = "DISPLAY=" + m_display +
                            " xdotool search --onlyvisible --limit 1 --name '^Quillomar$' " + what + " --window %1 " +
                            key;
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    if (!strcmp(what, "keydown"))
      m_down.insert(key);
    else
      m_down.erase(key);
  }
  std::string m_display;
  std::set<std::string> m_down;
};

// The keys that walk the player towards the point, relative to the camera:
// W and S along its view, D and A along its right, none once there.
std::set<std::string> Steer(const E2EState& s, float tx, float tz, float reach) {
  const float dx = tx - s.x, dz = tz - s.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  if (d < reach) return {};
  const float vl = std::sqrt(s.vx * s.vx + s.vz * s.vz), rl = std::sqrt(s.rx * s.rx + s.rz * s.rz);
  if (vl < 1e-3f || rl < 1e-3f) return {};
  const float fwd = (dx * s.vx + dz * s.vz) / (d * vl), right = (dx * s.rx + dz * s.rz) / (d * rl);
  std::set<std::string> keys;
  if (fwd > 0.38f) keys.insert("w");
  if (fwd < -0.38f) keys.insert("s");
  if (right > 0.38f) keys.insert("d");
  if (right < -0.38f) keys.insert("a");
  return keys;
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
    if (m_step >= Steps().size()) return Since() < 1.0;
    const Step& step = Steps()[m_step];
    if (step(*this, s, fresh)) {
      m_keys.Hold({});
      // For one who makes the recording again: the screen after each step.
      if (const char* log = getenv("QUILLOMAR_E2E_LOG"))
        if (system(("DISPLAY=" + m_keys.Display() + " xwd -root -silent > '" + log + "-step" + std::to_string(m_step) +
                    ".xwd' 2>/dev/null").c_str()) != 0) {
        }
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
    while (m_way < way.size() && Steer(s, way[m_way].first, way[m_way].second, reach).empty()) ++m_way;
    if (m_way >= way.size()) return true;
    m_keys.Hold(Steer(s, way[m_way].first, way[m_way].second, reach));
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
  static const std::vector<Step>& Steps() {
    // The main-menu scene's continue door: its zone, 50000 up.
    static const std::vector<std::pair<float, float>> kToContinueDoor = {{-300, 900}, {-300, 1300}};
    // The sign's zone, then up the ramp to the gem on the ledge.
    static const std::vector<std::pair<float, float>> kToSign = {{100, -560}};
    static const std::vector<std::pair<float, float>> kToGem = {{-850, -250}, {-850, 420}, {-780, 640}, {-750, 750}};
    static const std::vector<Step> steps = {
        // 1. The logo, then the main-menu scene's title waiting for Start.
        [](E2EPlayer&, const E2EState&, const std::string& f) { return Saw(f, "e2e: shot title"); },
        [](E2EPlayer& p, const E2EState&, const std::string& f) {
          return p.TapUntil({"space"}, 1.0, f, "main menu: started");
        },
        // 2. To the continue door; with no saved game yet it starts the level.
        [](E2EPlayer& p, const E2EState& s, const std::string& f) {
          return Saw(f, "main menu: label 2 shown") || (p.WalkTo(s, kToContinueDoor, 60) && false);
        },
        [](E2EPlayer& p, const E2EState&, const std::string& f) {
          return p.TapUntil({"space"}, 0.8, f, "main menu: door 2 picked");
        },
        [](E2EPlayer&, const E2EState&, const std::string& f) { return Saw(f, "e2e: level CAKC"); },
        // 3. The camera's tour, then the player on foot; to the sign.
        [](E2EPlayer&, const E2EState& s, const std::string& f) {
          return Saw(f, "camera path ended") && s.valid && s.handler == 0;
        },
        // 4. The sign's line and its choice: the second answer.
        [](E2EPlayer& p, const E2EState& s, const std::string&) {
          return s.handler == 14 || (p.WalkTo(s, kToSign, 30) && false);
        },
        [](E2EPlayer& p, const E2EState&, const std::string& f) {
          return p.TapUntil({"s", "space"}, 1.0, f, "sample level: answer");
        },
        // 5. Up the ramp to the gem; the counter counts it.
        [](E2EPlayer& p, const E2EState& s, const std::string&) {
          return (s.valid && s.gems > 0) || (p.WalkTo(s, kToGem, 45) && false);
        },
        [](E2EPlayer&, const E2EState&, const std::string& f) { return Saw(f, "e2e: shot hud"); },
        // 6. A moment to look at the counter; then the window is closed.
        [](E2EPlayer& p, const E2EState&, const std::string&) { return p.Since() >= 2.0; },
    };
    return steps;
  }

  double Since() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_since).count();
  }
  // Goes on waiting for what the step needs, a few minutes at most.
  bool Waiting(const std::string& out, const char* szWhat) {
    if (Since() < 180.0) return true;
    m_failure = std::string("no ") + szWhat + "\n" + out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    m_keys.Hold({});
    return false;
  }
  Keys m_keys;
  size_t m_step = 0, m_way = 0, m_mark = 0;
  int m_taps = 0;
  std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
  std::string m_failure;
};

struct E2ERun {
  SampleRun run;
  std::vector<std::string> shots;  // the pictures, in the order taken
  std::string recording;
  std::string wave;
};

// One run in a fresh folder: recording (played by E2EPlayer on a display of
// its own) or replaying the recording given.
E2ERun RunEndToEnd(bool bRecord, const std::string& recording, std::string* pFailure) {
  E2ERun r;
  SampleFolder folder;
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
    r.run = RunSampleGame(folder, "e2e: playback done", {}, 900);
  }
  r.recording = ReadFile(records + "/" + kE2E_RECORD_NAME);
  for (int i = 1; FileSize(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i) + ".bmp") >= 0; ++i)
    r.shots.push_back(ReadFile(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i) + ".bmp"));
  r.wave = ReadFile(folder.wave);
  return r;
}

std::string ReferencePath(const char* szShot) { return std::string(kE2E_DIR) + "/e2e_" + szShot + ".bmp"; }

void ExpectCleanEndToEnd(const E2ERun& r) {
  const std::string& out = r.run.output;
  EXPECT_TRUE(r.run.sawMarker) << out;
  EXPECT_EQ(0, r.run.status) << "ended by signal " << r.run.signal << "\n" << out;
  // The pictures came in their order.
  size_t last = 0;
  for (const char* shot : kE2E_SHOTS) {
    const size_t at = out.find(std::string("e2e: shot ") + shot);
    EXPECT_NE(std::string::npos, at) << shot << "\n" << out;
    if (at == std::string::npos) continue;
    EXPECT_LT(last, at) << shot;
    last = at;
  }
  ExpectAllOf(out, {"sample level: answer 2", "hook shutdown", "e2e: heard footsteps", "e2e: heard pickup",
                    "e2e: heard voice"});
  // Nothing refused, missing or fatal; no playback mismatch.
  ExpectNoneOf(out, {"Lua ERROR", "LOC WARN", "Couldn't find texture", "Couldn't open", "Could not open",
                    "does not exist", "Unable to open mesh", "failed to load mesh", "Could not load anim",
                    "position mismatch", "Should not play a sound", "FATAL", "Assertion", "Bogus value",
                    "nonexistent state"});
}

TEST(SampleEndToEnd, TheCommittedPlayFromStartUpToTheClosedWindowReplaysToItsPicturesTwice) {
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
    ASSERT_EQ(3u, first.shots.size()) << first.run.output;
    for (size_t i = 0; i < first.shots.size(); ++i) ASSERT_TRUE(WriteFile(ReferencePath(kE2E_SHOTS[i]), first.shots[i]));
  }

  const std::string recording = ReadFile(recordingPath);
  ASSERT_FALSE(recording.empty()) << recordingPath;
  std::string failure;
  E2ERun a = RunEndToEnd(false, recording, &failure);
  ExpectCleanEndToEnd(a);
  ASSERT_EQ(3u, a.shots.size()) << a.run.output;
  for (size_t i = 0; i < a.shots.size(); ++i)
    ExpectLikeReference(ReadFile(ReferencePath(kE2E_SHOTS[i])), a.shots[i], kE2E_SHOTS[i]);
  EXPECT_GT(WaveSamplesAbove(a.wave, 64), 0) << "the game's sound reached the wave output";

  E2ERun b = RunEndToEnd(false, recording, &failure);
  ExpectCleanEndToEnd(b);
  EXPECT_TRUE(a.shots == b.shots) << "two replays of one recording drew different pictures";
}

}  // namespace

#endif

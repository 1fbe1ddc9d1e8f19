// Halls played by hand-like input (HandPlayer, SampleRunner.h): a player who
// heads for what he sees and plays like a hand on a keyboard, not one who
// knows where the level reports its stages. A run is asked for by name; it
// starts the game as a recorded play does (the boot script gets the lines of
// HandReplay/Hand.lua), plays the plan live under the game's own recorder,
// writes the recording, then replays it and checks from the replay's
// reports that the hall was done as the plan's check asks. Nothing runs
// unless a plan is asked for (it needs xdotool, which presses the keys in
// an X server of its own):
//   QUILLOMAR_HAND_PLAY=ball-pool QUILLOMAR_HAND_OUT=/tmp/hand ./UnixMain_tests --gtest_filter='HandEndToEnd.*'
// QUILLOMAR_HAND_OUT (the current folder when unset) gets
// hand_<plan>_Build_0602.paf, the recording run's output (hand_<plan>.log)
// and the replay's (hand_<plan>-replay.log). QUILLOMAR_HAND_SEED=<n> gives
// the hand another unevenness; the seed is said in the output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

const char kHAND_DIR[] = QUILLOMAR_SOURCE_DIR "/Source/game/luatest/UnixMain/tests/HandReplay";
// The file RecordControllerInput("hand") writes and PlaybackControllerInput reads.
const char kHAND_RECORD_NAME[] = "hand_Build_0602.paf";
const int kON_FOOT = 0, kBALL = 3, kTALK = 14;

// Every report of the play ("hand e2e: at ..."), in order.
std::vector<PlayState> Reports(const std::string& out) {
  std::vector<PlayState> all;
  const std::string words = "hand e2e: at ";
  for (size_t at = out.find(words); at != std::string::npos; at = out.find(words, at + 1)) {
    const size_t end = out.find('\n', at);
    const PlayState s =
        LastPlayState(out.substr(at, end == std::string::npos ? std::string::npos : end - at), "hand e2e");
    if (s.valid) all.push_back(s);
  }
  return all;
}

// The greens of the sample level's doors.
bool DoorGreen(int r, int g, int b) { return g >= 90 && g >= r + 40 && g >= b + 30; }

bool InMode(const HandView& v, int handler) { return v.s.valid && v.s.handler == handler; }

// A hand-like plan and what the replay of its recording must show.
struct HandRun {
  HandPlan plan;
  std::function<void(const std::string& out)> check;
};

// From the sample level's east door into the hall of the ball and the boat:
// the ball grown under him (Q), rolled north over the floor into the pool,
// left there (X) and the way out of the pool walked up onto the floor.
HandRun BallIntoThePool() {
  // The doorway is a recess in the wall (x 1000 to 1150): he heads into it.
  const Landmark eastDoor{"the green door in the east wall", 1100, -525, DoorGreen};
  const Landmark pool{"the pool", 0, 900, nullptr};
  const Landmark rampFoot{"the foot of the way out, by the pool's east side", 600, 850, nullptr};
  const Landmark floorSouth{"the floor south of the pool", 600, 250, nullptr};
  HandRun run;
  run.plan.prefix = "hand e2e";
  run.plan.talkHandler = kTALK;
  run.plan.moves = {
      // The camera's tour over: the level is his.
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.level == "CAKC" && w.cameraFree && InMode(w, kON_FOOT); });
      },
      // Through the door in the east wall: the hall loads; a moment to look.
      [eastDoor](HandPlayer& p, const HandView& v) { return v.level == "CAWB" || (p.GoTo(v, eastDoor, 30) && false); },
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.level == "CAWB" && w.s.valid && w.seconds > 1.5; });
      },
      // Q until he rides the ball.
      [](HandPlayer& p, const HandView& v) {
        return p.TapUntil(v, "q", [](const HandView& w) { return InMode(w, kBALL) && w.seconds > 1.0; });
      },
      // Rolled north into the pool (he is down in it)...
      [pool](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.y < -100) || (p.GoTo(v, pool, 150) && false);
      },
      // ...where X lets the ball go, and up the way out onto the floor.
      [](HandPlayer& p, const HandView& v) {
        return p.TapUntil(v, "x", [](const HandView& w) { return InMode(w, kON_FOOT); });
      },
      [rampFoot](HandPlayer& p, const HandView& v) { return p.GoTo(v, rampFoot, 80); },
      // Up the way out, south onto the floor; a moment there.
      [floorSouth](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.y > -5 && v.s.z < 400) || (p.GoTo(v, floorSouth, 60) && false);
      },
      [](HandPlayer& p, const HandView& v) { return p.HoldFor(v, {}, 2.0); },
  };
  run.check = [](const std::string& out) {
    ExpectSaidBefore(out, "sample level: on to the ball and the boat", "ball: begin");
    const size_t hall = out.find("hand e2e: level CAWB");
    ASSERT_NE(std::string::npos, hall) << out;
    const std::vector<PlayState> all = Reports(out.substr(hall));
    size_t i = 0;
    while (i < all.size() && all[i].handler != kBALL) ++i;
    EXPECT_LT(i, all.size()) << "never on the ball";
    while (i < all.size() && all[i].y > -100) ++i;
    EXPECT_LT(i, all.size()) << "never in the pool";
    while (i < all.size() && !(all[i].handler == kON_FOOT && all[i].y > -5 && all[i].z < 400)) ++i;
    EXPECT_LT(i, all.size()) << "never out of the pool on the floor south of it";
  };
  return run;
}

const std::map<std::string, std::function<HandRun()>>& Plans() {
  static const std::map<std::string, std::function<HandRun()>> plans = {{"ball-pool", BallIntoThePool}};
  return plans;
}

TEST(HandEndToEnd, TheHallAskedForIsDoneByHandLikeInput) {
  const char* szPlan = getenv("QUILLOMAR_HAND_PLAY");
  if (!szPlan) GTEST_SKIP() << "asked for with QUILLOMAR_HAND_PLAY=<plan>";
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  const auto plan = Plans().find(szPlan);
  ASSERT_NE(Plans().end(), plan) << "no hand-like plan " << szPlan;
  ASSERT_EQ(0, system("command -v xdotool >/dev/null")) << "the hand-like player needs xdotool";
  const HandRun run = plan->second();
  const std::string out = getenv("QUILLOMAR_HAND_OUT") ? getenv("QUILLOMAR_HAND_OUT") : ".";
  const std::string base = out + "/hand_" + szPlan;
  std::string failure;
  const RecordedPlay made = RunRecordedPlay<HandPlayer>(
      kHAND_RECORD_NAME, nullptr, RecordedPlayBootLines("hand", true, kHAND_DIR, "Hand.lua"), "", run.plan, &failure);
  WriteFile(base + ".log", made.run.output);
  ASSERT_EQ("", failure);
  ASSERT_GT(made.recording.size(), 1000u) << made.run.output;
  ASSERT_TRUE(WriteFile(base + "_Build_0602.paf", made.recording));
  const RecordedPlay replay = RunRecordedPlay<HandPlayer>(
      kHAND_RECORD_NAME, &made.recording, RecordedPlayBootLines("hand", false, kHAND_DIR, "Hand.lua"),
      "hand e2e: playback done", run.plan, &failure);
  WriteFile(base + "-replay.log", replay.run.output);
  EXPECT_TRUE(replay.run.sawMarker) << replay.run.output;
  EXPECT_EQ(0, replay.run.status) << replay.run.output;
  ExpectNothingRefused(replay.run.output, {});
  run.check(replay.run.output);
}

}  // namespace

#endif

// Halls played by hand-like input (HandPlayer, SampleRunner.h): a player who
// heads for what he sees and plays like a hand on a keyboard, not one who
// knows where the level reports its stages. A run is asked for by name; it
// starts the game as a recorded play does (the boot script gets the lines of
// HandReplay/Hand.lua), plays the plan live under the game's own recorder,
// writes the recording, then replays it and checks from the replay's
// reports that the hall was done as the plan's check asks. A recording
// that finished its hall is committed in HandReplay/ as
// hand_<plan>_Build_0602.paf; with no plan asked for, each committed one is
// replayed once by a test of its own and checked the same way. Each plan
// is written and registered in a file of its own (HandPlans.h); the ball
// hall's is here. A plan is
// played live only when asked for (it needs xdotool, which presses the keys
// in an X server of its own):
//   QUILLOMAR_HAND_PLAY=ball-pool QUILLOMAR_HAND_OUT=/tmp/hand ./UnixMain_tests --gtest_filter='HandEndToEnd.*'
// QUILLOMAR_HAND_OUT (the current folder when unset) gets
// hand_<plan>_Build_0602.paf, the recording run's output (hand_<plan>.log)
// and the replay's (hand_<plan>-replay.log). QUILLOMAR_HAND_SEED=<n> gives
// the hand another unevenness; the seed is said in the output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "HandPlans.h"
#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace sample {
namespace hand {

namespace {

const char kHAND_DIR[] = QUILLOMAR_SOURCE_DIR "/Source/game/luatest/UnixMain/tests/HandReplay";
// The file RecordControllerInput("hand") writes and PlaybackControllerInput reads.
const char kHAND_RECORD_NAME[] = "hand_Build_0602.paf";

std::map<std::string, std::function<HandRun()>>& Plans() {
  static std::map<std::string, std::function<HandRun()>> plans;
  return plans;
}

}  // namespace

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

bool DoorGreen(int r, int g, int b) { return g >= 90 && g >= r + 40 && g >= b + 30; }

bool InMode(const HandView& v, int handler) { return v.s.valid && v.s.handler == handler; }

HandMove OnTheBall(HandMove move) {
  return [move](HandPlayer& p, const HandView& v) {
    if (InMode(v, kON_FOOT)) {
      p.WaitFor(v, [](const HandView&) { return false; });  // the keys up
      return p.TapUntil(v, "q", [](const HandView&) { return false; });
    }
    return move(p, v);
  };
}

void ExpectStagesInOrder(const std::string& out, const std::string& prefix,
                         std::initializer_list<const char*> stages) {
  size_t at = out.find(prefix + ": begin");
  ASSERT_NE(std::string::npos, at) << "the hall never began";
  for (const char* szStage : stages) {
    const size_t next = out.find(prefix + ": " + szStage + " at", at);
    EXPECT_NE(std::string::npos, next) << szStage << " not said after the last";
    if (next != std::string::npos) at = next;
  }
}

bool RegisterPlan(const char* szName, std::function<HandRun()> make) {
  Plans()[szName] = std::move(make);
  return true;
}

namespace {

// Replays the recording and checks from the replay's reports that the hall
// was done as the run asks; the replay's output goes to logPath when given.
void ExpectReplayFinishes(const std::string& recording, const HandRun& run, const std::string& logPath) {
  std::string failure;
  const RecordedPlay replay = RunRecordedPlay<HandPlayer>(
      kHAND_RECORD_NAME, &recording, RecordedPlayBootLines("hand", false, kHAND_DIR, "Hand.lua"),
      "hand e2e: playback done", run.plan, &failure, false);
  if (!logPath.empty()) WriteFile(logPath, replay.run.output);
  EXPECT_TRUE(replay.run.sawMarker) << replay.run.output;
  EXPECT_EQ(0, replay.run.status) << replay.run.output;
  ExpectNothingRefused(replay.run.output, {});
  run.check(replay.run.output);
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
      kHAND_RECORD_NAME, nullptr, RecordedPlayBootLines("hand", true, kHAND_DIR, "Hand.lua"), "", run.plan, &failure, false);
  WriteFile(base + ".log", made.run.output);
  ASSERT_EQ("", failure);
  ASSERT_GT(made.recording.size(), 1000u) << made.run.output;
  ASSERT_TRUE(WriteFile(base + "_Build_0602.paf", made.recording));
  ExpectReplayFinishes(made.recording, run, base + "-replay.log");
}

}  // namespace

void ReplayCommitted(const std::string& name) {
  if (getenv("QUILLOMAR_HAND_PLAY")) GTEST_SKIP() << "a hand-like plan is played live";
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  if (const char* szWhy = AwaitingRecording("hand " + name)) GTEST_SKIP() << szWhy;
  const std::string recording = ReadFile(std::string(kHAND_DIR) + "/hand_" + name + "_Build_0602.paf");
  ASSERT_GT(recording.size(), 1000u) << "no recording of " << name;
  const char* szOut = getenv("QUILLOMAR_HAND_OUT");
  const std::string log = szOut ? std::string(szOut) + "/hand_" + name + "-replay.log" : "";
  ExpectReplayFinishes(recording, Plans().at(name)(), log);
}

namespace {

// From the sample level's east door through the hall of the ball and the
// boat, as a new player takes it: the ball grown under him (Q) and rolled
// north along the lane to its end, where he jumps with it and lets it go
// (X); on foot out through the gap in the lane's east rail, the ball again
// and rolled north over the floor into the pool, where the ball is lost and
// he stands in the water; round to the foot of
// the ramp by the pool's east side and up the way out onto the floor; onto
// the dock, which seats him in the canoe, paddled (space held) across the
// pool to its far shore.
HandRun BallIntoThePool() {
  // The doorway is a recess in the wall (x 1000 to 1150): he heads into it.
  const Landmark eastDoor{"the green door in the east wall", 1100, -525, DoorGreen};
  const Landmark laneMiddle{"the middle of the lane", 0, -1050, nullptr};
  const Landmark bumper{"the board across the lane's end", 0, -440, nullptr};
  const Landmark gap{"the gap in the lane's east rail", 215, -630, nullptr};
  const Landmark pastGap{"the floor east of the lane", 420, -630, nullptr};
  const Landmark pool{"the pool, away from the dock and the canoe", 460, 820, nullptr};
  const Landmark railEnd{"the water north of the way out's foot", 420, 1080, nullptr};
  const Landmark rampFoot{"the foot of the way out", 600, 1000, nullptr};
  const Landmark floorSouth{"the floor south of the pool, up the middle of the way out", 590, 250, nullptr};
  const Landmark dock{"the dock before the canoe", 0, 330, nullptr};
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
      // North along the lane, down its middle, to the board across its end...
      OnTheBall([laneMiddle](HandPlayer& p, const HandView& v) { return p.GoTo(v, laneMiddle, 150); }),
      OnTheBall([bumper](HandPlayer& p, const HandView& v) { return p.GoTo(v, bumper, 90); }),
      // ...where he jumps with the ball (seen rising) and comes down.
      OnTheBall([](HandPlayer& p, const HandView& v) {
        return p.TapUntil(v, "space", [](const HandView& w) { return InMode(w, kBALL) && w.s.y > 200; });
      }),
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.s.valid && w.s.y < 110 && w.seconds > 1.0; });
      },
      // X lets the ball go; on foot out through the gap in the east rail.
      [](HandPlayer& p, const HandView& v) {
        return p.TapUntil(v, "x", [](const HandView& w) { return InMode(w, kON_FOOT) && w.s.y < 10; });
      },
      [gap](HandPlayer& p, const HandView& v) { return p.GoTo(v, gap, 60); },
      [pastGap](HandPlayer& p, const HandView& v) { return p.GoTo(v, pastGap, 90); },
      // The ball again (Q), rolled north over the floor into the pool (he is
      // down in it).
      [](HandPlayer& p, const HandView& v) {
        return p.TapUntil(v, "q", [](const HandView& w) { return InMode(w, kBALL) && w.seconds > 1.0; });
      },
      [pool](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.y < -100) || (p.GoTo(v, pool, 100) && false);
      },
      // On his feet in the water (X lets the ball go if it has not gone).
      [](HandPlayer& p, const HandView& v) {
        return p.TapUntil(v, "x", [](const HandView& w) { return InMode(w, kON_FOOT); });
      },
      // Round north of the way out's foot, to its foot. (Already north of
      // it or on the ramp, he goes on.)
      [railEnd](HandPlayer& p, const HandView& v) {
        return (v.s.valid && (v.s.z > 950 || v.s.x > 510)) || p.GoTo(v, railEnd, 110);
      },
      [rampFoot](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.x > 510 && v.s.z < 900 && v.s.y > -140) || p.GoTo(v, rampFoot, 100);
      },
      // Up the way out, south onto the floor.
      [floorSouth](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.y > -5 && v.s.z < 380) || (p.GoTo(v, floorSouth, 60) && false);
      },
      // Onto the dock: he sits in the canoe.
      [dock](HandPlayer& p, const HandView& v) { return InMode(v, kCANOE) || (p.GoTo(v, dock, 60) && false); },
      // Space held paddles it north across the pool, until he stands on the
      // far shore.
      [](HandPlayer& p, const HandView& v) {
        return p.HoldUntil(v, {"space"}, [](const HandView& w) { return InMode(w, kON_FOOT) && w.s.z > 1420; });
      },
      [](HandPlayer& p, const HandView& v) { return p.HoldFor(v, {}, 2.0); },
  };
  run.check = [](const std::string& out) {
    ExpectSaidBefore(out, "sample level: on to the ball and the boat", "ball: begin");
    // The hall's goals, in the order he met them.
    ExpectStagesInOrder(out, "ball", {"mounted", "rolled", "jumped", "popped", "boarded", "paddled", "ashore"});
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
    while (i < all.size() && all[i].handler != kCANOE) ++i;
    EXPECT_LT(i, all.size()) << "never in the canoe after he walked out of the pool";
  };
  return run;
}

const bool kBallRegistered = RegisterPlan("ball-pool", BallIntoThePool);

// From the sample level's east door, the ball rolled along the lane and
// jumped, rolled again into the pool, out up the way by its east side, the
// canoe paddled across: the ball hall's goals all met.
TEST(HandEndToEnd, TheBallHallIsFinishedByHandFromItsDoor) { ReplayCommitted("ball-pool"); }

}  // namespace

}  // namespace hand
}  // namespace sample

#endif

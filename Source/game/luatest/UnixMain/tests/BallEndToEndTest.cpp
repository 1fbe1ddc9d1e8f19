// The levitation ball and the canoe end to end: one committed input
// recording, made with the game's own recorder from start-up to the closed
// window, replayed in the real program (the boot script gets the lines of
// BallReplay/Ball.lua). The front end hands over to the sample level; the
// player walks to the south half of its east wall, which loads the hall of
// the ball and the boat. There Q (the levitation ball on the first quick
// pick) grows the ball under him; he rolls it north along the lane, jumps
// with it, and X pops it. He walks on to the dock, which puts him into the
// canoe; holding the jump key paddles it north over the pool, and at its
// far end he gets out onto the shore, from where he steps back down into
// the pool and wades (the engine has no swimming: water hands the player
// back to his feet). The chase camera follows him throughout, in the canoe
// too. The replay must report each stage in
// order, at its place and in its input mode, play the handlers' animations,
// take its pictures at the same moments as ever, and draw the committed
// references again byte for byte (ExpectReferencePictures: within a
// tolerance, and alike in a second replay, on another renderer).
//
// After a change of the sample data, make the recording and the pictures
// again with one command from the build folder (it needs xdotool, which
// presses the keys in an X server of its own):
//   QUILLOMAR_UPDATE_REFERENCE=1 ./UnixMain_tests --gtest_filter='BallEndToEnd.*'
// A change that alters only what is drawn keeps the recording and draws the
// pictures again from its replay:
//   QUILLOMAR_UPDATE_REFERENCE=pictures ./UnixMain_tests --gtest_filter='BallEndToEnd.*'
// The run plays with the default keys (W A S D, Q for the first quick pick,
// space to jump and to paddle, X to pop the ball), steering by the player's
// place that the game reports, and writes the recording and the pictures
// into UnixMain/tests/BallReplay/ of the source tree. With
// QUILLOMAR_E2E_LOG=<path> it also keeps the recording run's output there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

const char kBALL_DIR[] = QUILLOMAR_SOURCE_DIR "/Source/game/luatest/UnixMain/tests/BallReplay";
// The file RecordControllerInput("ball") writes and PlaybackControllerInput reads.
const char kBALL_RECORD_NAME[] = "ball_Build_0602.paf";
// The pictures in the order the run takes them.
const char* const kBALL_SHOTS[] = {"ball", "canoe"};
// The stages in their order: where the level script reports the player
// (feet) when each is reached, within the tolerances given across (x, z)
// and up (y), and the input mode then. The script puts him at the start and
// into the canoe; riding, his feet are 100 over the floor, on the ball
// where he stands once the hall has begun (the walk into the sample level's
// wall carries him on a step or two when a busy machine lets the keys up
// late, so it is looked for within 150 of the start). He
// rolls the ball into the lane's end zone (its south edge at z -1000), lets
// it roll on until the bumper across the lane's end (z -390) stops it, and
// jumps there (the stage is said when his feet rise past 250) and lands
// where he jumped; the canoe sets off from z 700, is said to be paddled past 850,
// lands him on the far shore at z 1550 and he wades on the pool's bottom,
// 150 down.
const std::vector<PlayStage> kBALL_STAGES = {
    {"start", 0, 0, -1500, 1, 1, 1, kON_FOOT},
    {"mounted", 0, 100, -1500, 150, 5, 150, kBALL},
    {"rolled", 0, 100, -990, 150, 5, 150, kBALL},
    {"jumped", 0, 280, -400, 250, 40, 250, kBALL},
    {"landed", 0, 100, -400, 250, 5, 250, kBALL},
    {"popped", 0, 0, -400, 250, 5, 250, kON_FOOT},
    {"boarded", 0, -40, 700, 1, 1, 1, kCANOE},
    {"paddled", 0, -40, 900, 150, 10, 150, kCANOE},
    {"ashore", 0, 0, 1550, 150, 1, 150, kON_FOOT},
    {"waded", 0, -150, 1200, 150, 5, 150, kON_FOOT},
};

std::string BallBootLines(bool bRecord) { return RecordedPlayBootLines("ball", bRecord, kBALL_DIR, "Ball.lua"); }

// How one who knows the hall plays it, from what the game reports (the
// StepPlayer's steps).
const StepPlan kBALL_PLAN = {
    "ball e2e",
    {
        // The sample level, once its camera tour is over.
        [](StepPlayer&, const PlayState& s, const std::string& f) {
          return StepPlayer::Saw(f, "camera path ended") && s.valid && s.handler == kON_FOOT;
        },
        // To the south half of the east wall: the hall loads.
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("ball: begin") || (p.WalkTo(s, 960, -525, 5) && false);
        },
        [](StepPlayer&, const PlayState& s, const std::string& f) {
          return StepPlayer::Saw(f, "ball e2e: level CAWB") && s.valid && s.z < -1400;
        },
        // Q grows the ball under him; he rides it once he is up.
        [](StepPlayer& p, const PlayState&, const std::string& f) {
          if (StepPlayer::Saw(f, "ball: mounted")) return true;
          if (p.Since() >= 0.5 && !StepPlayer::Saw(f, "action Bubble Mount")) p.TapEvery({"q"}, 300, 2.0);
          return false;
        },
        // He rolls it north along the lane to its end.
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          return StepPlayer::Saw(f, "ball: rolled") || (p.WalkTo(s, 0, -700, 5) && false);
        },
        // He lets the ball roll on until it stands still against the bumper
        // at the lane's end; space: the ball jumps with him, and comes down.
        // (A press that falls between two of a slow machine's frames is
        // lost: the key is pressed again until the game answers.)
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          if (StepPlayer::Saw(f, "ball: landed")) return true;
          if (!StepPlayer::Saw(f, "ball: jumped") && p.Still(s, 0.5)) p.TapEvery({"space"}, 300, 2.0);
          return false;
        },
        // Once it stands still again, X pops the ball: he is on his feet.
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          if (StepPlayer::Saw(f, "ball: popped")) return true;
          if (p.Still(s, 0.5)) p.TapEvery({"x"}, 300, 2.0);
          return false;
        },
        // Out of the lane through the gap in its east rail, round the
        // rail's end, and on to the dock, which puts him into the canoe.
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 300, -630, 20); },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 320, -300, 20); },
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          return StepPlayer::Saw(f, "ball: boarded") || (p.WalkTo(s, 0, 380, 5) && false);
        },
        // Space paddles the canoe north over the pool; at its far end he gets
        // out onto the shore.
        [](StepPlayer& p, const PlayState&, const std::string& f) {
          return p.Since() >= 0.5 && (p.Hold({"space"}), StepPlayer::Saw(f, "ball: ashore"));
        },
        // He steps back down into the pool and wades.
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          return StepPlayer::Saw(f, "ball: waded") || (p.WalkTo(s, s.x, 1150, 5) && false);
        },
        // A moment more; then the window is closed.
        [](StepPlayer& p, const PlayState&, const std::string&) { return p.Since() >= 2.0; },
    },
    90.0,
    "",
    "",
};

// One run in a fresh folder: recording (played by a StepPlayer on a display
// of its own) or replaying the recording given.
RecordedPlay RunBall(bool bRecord, const std::string& recording, std::string* pFailure) {
  return RunRecordedPlay<StepPlayer>(kBALL_RECORD_NAME, bRecord ? nullptr : &recording, BallBootLines(bRecord),
                                     "ball e2e: playback done", kBALL_PLAN, pFailure);
}

std::string BallReferencePath(const char* szShot) { return ReplayPicturePath(kBALL_DIR, "ball", szShot); }

void ExpectCleanBall(const RecordedPlay& r) {
  const std::string& out = r.run.output;
  EXPECT_TRUE(r.run.sawMarker) << out;
  EXPECT_EQ(0, r.run.status) << "ended by signal " << r.run.signal << "\n" << out;
  // The east wall asked for the hall, which began there.
  ExpectSaidBefore(out, "sample level: on to the ball and the boat", "ball: begin");
  // Each stage once, in order, at its place and in its mode.
  std::vector<StageReport> reports;
  ASSERT_NO_FATAL_FAILURE(ExpectStages(out, "ball", kBALL_STAGES, &reports));
  // Unsteered, the canoe goes where it heads (north): it does not drift
  // sideways by more than 3 degrees between boarding and the paddled
  // stage (he boards still, whichever way he walked onto the dock).
  const StageReport& boarded = reports[6];
  const StageReport& paddled = reports[7];
  EXPECT_LE(std::fabs(paddled.x - boarded.x), 0.05f * (paddled.z - boarded.z)) << "the canoe drifted sideways";
  // The handlers' actions, each with its animation in the player's table:
  // the mount, the ride, the roll, the jump and the fall back onto the
  // ground; the canoe's sitting and paddling.
  ExpectAllOf(out, {"ball: levitation on slot 0: 1", "ball e2e: action Bubble Mount", "ball e2e: action Bubble Idle",
                    "ball e2e: action Bubble Walk", "ball e2e: action Bubble Super Jump", "ball e2e: handler 3",
                    "ball e2e: action Canoe Idle", "ball e2e: action Canoe Move", "ball e2e: handler 10",
                    "canoe: boarded", "canoe: left", "hook shutdown"});
  // Nothing refused, missing or fatal; no transition missing; no playback
  // mismatch.
  ExpectNothingRefused(out, {"No entity to attach to", "player: power", "Need an entity",
                             "linking to nonexistent transition", "Action table refused"});
}

// The ball's own pastel swirls (pink to violet), which show all over its
// glassy body and round its rim: nothing else in the hall is both that red
// and that blue over its green.
bool BallSkin(int r, int g, int b) { return b >= 170 && r >= 150 && g + 25 <= std::min(r, b); }
// The canoe's planks.
bool Plank(int r, int g, int b) { return r >= 90 && r <= 200 && g >= 40 && g <= 120 && b <= 70 && r > g + 25; }
// The water drawer's deep blue (the suit's blue has far more green).
bool Water(int r, int g, int b) { return b >= 100 && r <= 60 && g <= 30; }

// What each picture must show. The ball, from the chase camera behind the
// player: his figure in the middle of the window standing on the ball, the
// ball under his feet with its pastel swirls (his legs above it), and
// beyond, up ahead (straight ahead or to the right), the pool's water; his back lit, not a dark
// shape, and the HUD's card counter, when it shows, not a flat square. The
// canoe, from the chase
// camera behind him: the player sitting in the middle of the window, the
// canoe's planks below him (its stern, nearer the camera), and the pool's
// deep blue beside the canoe (the water towards the light, left of him,
// shines too pale to count).
void ExpectBallPicture(const std::string& shot, const std::string& name) {
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic)) << name;
  ASSERT_EQ(800, pic.width) << name;
  ASSERT_EQ(600, pic.height) << name;
  EXPECT_EQ(0, PixelsIn(pic, 0, 0, 800, 600, Placeholder)) << name << ": a missing texture's colour";
  ExpectNoFlatCardCounter(pic, name);
  if (name == "ball") {
    EXPECT_GT(PixelsIn(pic, 360, 250, 460, 390, Suit), 1000) << "the player's figure";
    ExpectLitFigure(pic, 375, 270, 430, 385, name);
    // His shins show down to row 375 or so (the one behind in its shade)
    // and his feet come down to row 400; the ball is drawn under them,
    // its top where they stand: none of its swirls at his legs or above
    // (the ball drawn round his feet reached up to row 360, over his shins).
    EXPECT_GT(PixelsIn(pic, 360, 355, 460, 375, Suit), 20) << "his shins over the ball";
    EXPECT_GT(PixelsIn(pic, 340, 380, 460, 470, BallSkin), 40) << "the ball under him, its swirls";
    EXPECT_EQ(0, PixelsIn(pic, 330, 250, 480, 380, BallSkin)) << "the ball's swirls at his legs";
    EXPECT_GT(PixelsIn(pic, 180, 165, 790, 250, Water), 6000) << "the pool beyond";
  } else {
    EXPECT_GT(PixelsIn(pic, 360, 270, 450, 400, Suit), 1000) << "the player in the canoe";
    ExpectLitFigure(pic, 360, 270, 450, 400, name);
    EXPECT_GT(PixelsIn(pic, 310, 400, 450, 530, Plank), 3000) << "the canoe's stern";
    EXPECT_GT(PixelsIn(pic, 460, 320, 800, 600, Water), 40000) << "the pool's water beside the canoe";
  }
}

TEST(BallEndToEnd, TheCommittedPlayOnTheBallAndInTheCanoeReplaysToItsStagesAndPictures) {
  if (const char* szWhy = AwaitingRecording("ball")) GTEST_SKIP() << szWhy;
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::vector<std::string> names, references;
  for (const char* szShot : kBALL_SHOTS) {
    names.push_back(szShot);
    references.push_back(BallReferencePath(szShot));
  }
  ReplayRecordedPlay(RunBall, std::string(kBALL_DIR) + "/" + kBALL_RECORD_NAME, ExpectCleanBall, names,
                          references, ExpectBallPicture);
}

}  // namespace

#endif

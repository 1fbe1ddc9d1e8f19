// The sample's on-foot stations end to end: one committed input recording,
// made with the game's own recorder from start-up to the closed window,
// replayed in the real program (the boot script gets the lines of
// OnFootReplay/OnFoot.lua). The front end hands over to the sample level;
// the player walks into its south-east corner and jumps there, which loads
// the on-foot hall. There he runs north and jumps up onto a step too high to walk onto,
// goes up the ramp beyond onto a platform, walks round the bench on it to
// the open half of its north edge and lets go of the keys: he drops into a hang from the edge, shimmies to the
// left along it and climbs up again. Off the platform's west edge he jumps
// down onto the mover, which carries him south along the hall to the shelf,
// where he jumps up off it; then he jumps into the trampoline in the
// south-east, which throws him up over the loft beside it, and he steers
// onto the loft. The replay must report each stage in
// order, at its place and in its input mode, take its picture at the same
// moment as ever, and draw the committed reference again byte for byte
// (ExpectReferencePictures: within a tolerance, and alike in a second
// replay, on another renderer).
//
// After a change of the sample data, make the recording and the picture
// again with one command from the build folder (it needs xdotool, which
// presses the keys in an X server of its own):
//   QUILLOMAR_UPDATE_REFERENCE=1 ./UnixMain_tests --gtest_filter='OnFootEndToEnd.*'
// A change that alters only what is drawn keeps the recording and draws the
// pictures again from its replay:
//   QUILLOMAR_UPDATE_REFERENCE=pictures ./UnixMain_tests --gtest_filter='OnFootEndToEnd.*'
// The run plays with the default keys (W A S D, Space to jump and to climb),
// steering by the player's place that the game reports, and writes the
// recording and the picture into UnixMain/tests/OnFootReplay/ of the source
// tree. With QUILLOMAR_E2E_LOG=<path> it also keeps the recording run's
// output there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

const char kONFOOT_DIR[] = QUILLOMAR_SOURCE_DIR "/Source/game/luatest/UnixMain/tests/OnFootReplay";
// The file RecordControllerInput("onfoot") writes and PlaybackControllerInput reads.
const char kONFOOT_RECORD_NAME[] = "onfoot_Build_0602.paf";
// The pictures in the order the run takes them.
const char* const kONFOOT_SHOTS[] = {"hang", "mover", "bounce"};
// The input mode (the script's GetControlHandler): all of it is on foot.

// The stages in their order: where the level script reports the player
// (feet) when each is reached, within the tolerances given (across, x, and
// up and along, y and z), all on foot. The start is where the script puts
// him. The jump is said in its first tenth of a second, before the step's
// face (z -500), on the way up; he lands on the step (120 high, z -500 to
// -300), maybe on its very edge, his feet a little short of its face while
// his shape stands on it (z -507 and -517 seen); the jump anywhere along
// the middle half of the face (x -110 seen); the platform (300 high) is said at
// the top of the ramp (from 290 up, where it meets the platform's south
// end). Its north face, the hang
// edge, is at z 500: hanging, his feet are 150 below the edge and 45 out
// from the face (pressed against it, 42 while he moves along it); the climb
// puts him 1 above the edge and 7 out, where his shape meets the bar over
// the edge's open half, so that he is put some 10 further in (z 483 seen;
// 500 before the bar), and is said in its first tenth of a
// second, as its root starts to lift him 10 and step him 80 forward onto
// the top. Across he is anywhere on the platform's 600 but for the
// ends of the edge; the shimmy is checked against the hang below.
// The mover's top is 250 high, 480 across (x -790 to -310) and 270 along
// (z 100 to 370 where it waits); he stands on it, its springs giving a
// little under him. Riding is said once he is 500 or more south of where
// he got on, still on it (checked against the mover's place below). The
// shelf's top is 250 high, level with the mover's (x -800 to -300, z -1000
// to -760). The trampoline
// is said as he falls into the bed (x 458 to 642, z -742 to -558) below its
// rim (100 high); the bounce as it lets him go just over the rim (up to
// 35 over); the loft is 450 high (x 300 to 800, z -750 to -200, but for
// the trampoline's gap).
const std::vector<PlayStage> kONFOOT_STAGES = {
    {"start", 0, 0, -850, 1, 1, 1, kON_FOOT},
    {"jump", 0, 75, -560, 150, 75, 60, kON_FOOT},
    {"on the step", 0, 120, -400, 250, 3, 130, kON_FOOT},
    {"platform", 0, 296, 100, 250, 6, 40, kON_FOOT},
    {"hang", 0, 150, 545, 250, 1, 2, kON_FOOT},
    {"shimmy", 0, 150, 542, 250, 1, 4, kON_FOOT},
    {"climb", 0, 302, 488, 250, 3, 10, kON_FOOT},
    {"climbed", 0, 301, 420, 250, 3, 15, kON_FOOT},
    {"on the mover", -550, 250, 235, 240, 3, 135, kON_FOOT},
    {"riding", -550, 250, -420, 240, 3, 335, kON_FOOT},
    {"shelf", -550, 250, -880, 250, 3, 120, kON_FOOT},
    {"trampoline", 550, 50, -650, 92, 50, 92, kON_FOOT},
    {"bounce", 550, 115, -650, 92, 20, 92, kON_FOOT},
    {"loft", 550, 450, -475, 250, 3, 275, kON_FOOT},
};

std::string OnFootBootLines(bool bRecord) { return RecordedPlayBootLines("onfoot", bRecord, kONFOOT_DIR, "OnFoot.lua"); }

// Short presses of W until the player is past z (each moves him a few
// units and lets him stop again), so that he stands still at an edge.
bool EdgeUpTo(StepPlayer& p, const PlayState& s, float z) {
  if (!s.valid) return false;
  if (s.z >= z) return true;
  p.TapByReports(s, "w", 40, 0.0f);
  return false;
}

// How one who knows the hall plays it, from what the game reports (the
// StepPlayer's steps). Once the hall has loaded, only its reports count.
const StepPlan kONFOOT_PLAN = {
    "onfoot e2e",
    {
        // The sample level, once its camera tour is over.
        [](StepPlayer&, const PlayState& s, const std::string& f) {
          return StepPlayer::Saw(f, "camera path ended") && s.valid && s.handler == kON_FOOT;
        },
        // South-west, away from the sign, to the floor before the doorway
        // in the south wall, then into it: the hall loads.
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("onfoot: begin") || p.WalkTo(s, -325, -700, 60);
        },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("onfoot: begin") || (p.WalkTo(s, -325, -1100, 5) && false);
        },
        // (The keys of the jump in may carry him some way north of where
        // the hall starts him before the game sees them let go.)
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("onfoot e2e: level CAFT") && s.valid && s.z < -600 && p.Since() > 0.5;
        },
        // In line with the step, then a run north at it, and Space just
        // before it: he runs into its face and stops there, jumps straight
        // up, and at the top of the jump moves on north onto it. That last
        // bit is short (the jump rises 14 over the step), so the way held
        // must lead straight at the face, due north from wherever he is,
        // not towards a mark: the chase camera stands some 40 degrees to
        // his left here, and a way that led along the face at a slant left
        // him short on the step's edge, from which he slid off.
        // (Within 40 of the mark: he runs some 50 from one report to the
        // next, more on a loaded machine, and circled a closer one.)
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 0, -700, 40); },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.Toward(s, s.x, s.z + 1000, {}) && s.z > -640;
        },
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          return p.Toward(s, s.x, s.z + 1000, {"space"}) && StepPlayer::Saw(f, "onfoot: jump");
        },
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          return p.Toward(s, s.x, s.z + 1000, {}) && StepPlayer::Saw(f, "onfoot: on the step");
        },
        // North up the ramp (straight on, clear of the step's edge) onto
        // the platform, round the east end of the bench
        // across its south end, west between the bench and the lip on the
        // edge's east half, and north to the open west half of the edge, the
        // last bit in short presses; standing still there, he drops into the
        // hang. He has to stand touching the edge's face for that: his shape
        // meets it once his feet are about 20 short of it (z 480). Where the
        // walk leaves him depends on how the camera came to stand behind
        // him, so the presses go on until the hang begins (a press moves him
        // a few units, far less than the 20 left from the touch to the edge).
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 0, -200, 30); },
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          return StepPlayer::Saw(f, "onfoot: platform") || (p.WalkTo(s, 210, 100, 20) && false);
        },
        // He runs some 50 from one report of his place to the next: marks
        // on the platform are reached within 45, else he circles them, and
        // the one east of the bench keeps clear of the platform's east edge.
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 190, 290, 45); },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, -60, 310, 45); },
        // The walk north meets the bar over the edge's open half and stops
        // there, and may already drop him into the hang; then the keys must
        // go up at once. (Its mark lies by the bar, reached within 45: a
        // mark 60 short of it, to be reached within 20, had him circle it,
        // run into the bar and along it to the edge's west end.)
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("onfoot: hang") || p.WalkTo(s, -100, 470, 45);
        },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("onfoot: hang") || (EdgeUpTo(p, s, 495) && false);
        },
        // A to the left along the edge (the level holds the camera in front
        // of the face, looking at him: west) until he has moved 110 (the
        // level says the shimmy as it starts); Space climbs, once he hangs
        // still again. Space with a way held that leads
        // away from the face lets go of the edge instead, and as he moves west
        // the held camera turns after him, so that its left leads a little
        // away from the face: A must be up before Space goes down.
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          p.Hold({"a"});
          float hangX = 0;
          return StepPlayer::Saw(f, "onfoot: shimmy") && s.valid &&
                 sscanf(p.LastSaid("onfoot: hang at ").c_str(), "%f", &hangX) == 1 && s.x <= hangX - 110.0f;
        },
        [](StepPlayer& p, const PlayState&, const std::string& f) {
          if (!p.Tapped() && p.LastSaid("onfoot e2e: action ") != "Hang Still") return false;
          return p.TapOnce("space", 150) && StepPlayer::Saw(f, "onfoot: climbed");
        },
        // West across the platform, and off its west edge straight down
        // onto the mover waiting beside it, 50 lower, in the middle of its
        // top (z 200 to 400): the ride is said 500 south of where he got on,
        // and its place is looked for south of z -200. No jump: a jump there
        // carries him clean over the mover's 220 to the floor. He runs 50
        // from one report of his place to the next, so the first walk stops
        // within 40, not closer (it would circle its mark).
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, -150, 300, 40); },
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          return p.Toward(s, -430, 300, {}) && StepPlayer::Saw(f, "onfoot: on the mover");
        },
        // Standing still on it, he rides south until it stops at the shelf;
        // then a walk south onto the shelf, level with it.
        [](StepPlayer&, const PlayState&, const std::string& f) { return StepPlayer::Saw(f, "mover: at -620"); },
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          return p.Toward(s, -430, -900, {}) && StepPlayer::Saw(f, "onfoot: shelf");
        },
        // East off the shelf to the floor, round to the south of the
        // trampoline, and a run north at it with a jump over its frame into
        // the bed.
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 550, -900, 20); },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.Toward(s, 550, -600, {}) && s.z > -850; },
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          return p.Toward(s, 550, -600, {"space"}) && StepPlayer::Saw(f, "onfoot: trampoline");
        },
        // The bed throws him up; high over the loft's edge he steers north
        // onto it.
        [](StepPlayer&, const PlayState&, const std::string& f) { return StepPlayer::Saw(f, "onfoot: bounce"); },
        [](StepPlayer& p, const PlayState& s, const std::string& f) {
          if (s.valid && s.y > 470) p.Toward(s, 550, -380, {});
          else p.Hold({});
          return StepPlayer::Saw(f, "onfoot: loft");
        },
        // A moment more; then the window is closed.
        [](StepPlayer& p, const PlayState&, const std::string&) { return p.Since() >= 2.0; },
    },
    // (start-up, with the shaders built afresh, and the sample level's camera
    // tour take the first step past a minute and a half on a loaded machine)
    240.0,
    "onfoot e2e: level CAFT",
    "",
};

// One run in a fresh folder: recording (played by a StepPlayer on a display
// of its own) or replaying the recording given.
RecordedPlay RunOnFoot(bool bRecord, const std::string& recording, std::string* pFailure) {
  return RunRecordedPlay<StepPlayer>(kONFOOT_RECORD_NAME, bRecord ? nullptr : &recording, OnFootBootLines(bRecord),
                                     "onfoot e2e: playback done", kONFOOT_PLAN, pFailure);
}

std::string OnFootReferencePath(const char* szShot) { return ReplayPicturePath(kONFOOT_DIR, "onfoot", szShot); }

void ExpectCleanOnFoot(const RecordedPlay& r) {
  const std::string& out = r.run.output;
  EXPECT_TRUE(r.run.sawMarker) << out;
  EXPECT_EQ(0, r.run.status) << "ended by signal " << r.run.signal << "\n" << out;
  // The corner asked for the hall, which began there.
  ExpectSaidBefore(out, "sample level: on to the on-foot hall", "onfoot: begin");
  // Each stage once, in order, at its place and on foot.
  std::vector<StageReport> reports;
  ASSERT_NO_FATAL_FAILURE(ExpectStages(out, "onfoot", kONFOOT_STAGES, &reports));
  // Along the edge: the shimmy is said as it starts, where he hung; it took
  // him 100 or more to the west of where he dropped into the hang, where he
  // climbed up.
  ASSERT_EQ(14u, reports.size());
  EXPECT_NEAR(reports[4].x, reports[5].x, 10.0f) << "the shimmy";
  EXPECT_LE(reports[6].x, reports[4].x - 100.0f) << "the climb";
  // The jump rose above the step (120 high) by itself: its animation
  // carried him up.
  const size_t rose = out.find("onfoot: the jump rose to ");
  ASSERT_NE(std::string::npos, rose) << out;
  float top = 0;
  ASSERT_EQ(1, sscanf(out.c_str() + rose + strlen("onfoot: the jump rose to "), "%f", &top));
  EXPECT_GT(top, 120.0f) << "the jump's highest point, seen ten times a second";
  // The mover carried him: he rode it 500 and more south, standing on it
  // where it was then (its place said with the stage), after the level
  // asked it to go, and it stopped at the shelf before he got off.
  const StageReport& board = reports[8];
  const StageReport& ride = reports[9];
  EXPECT_LE(ride.z, board.z - 500.0f) << "the ride";
  const size_t carried = out.find("onfoot: the mover at ");
  ASSERT_NE(std::string::npos, carried) << out;
  float mx = 0, my = 0, mz = 0;
  ASSERT_EQ(3, sscanf(out.c_str() + carried + strlen("onfoot: the mover at "), "%f %f %f", &mx, &my, &mz));
  EXPECT_NEAR(mx, ride.x, 240.0f) << "on the mover as it carries him";
  EXPECT_NEAR(mz, ride.z, 135.0f) << "on the mover as it carries him";
  EXPECT_NEAR(my, ride.y, 3.0f) << "on the mover's top";
  const size_t go = out.find("mover: to -620"), stop = out.find("mover: at -620");
  EXPECT_LT(out.find("onfoot: on the mover at "), go) << out;
  EXPECT_LT(go, stop) << out;
  EXPECT_LT(stop, out.find("onfoot: shelf at ")) << out;
  // The trampoline threw him up from its rim (100 high) more than twice as
  // high as his own jump rose from the floor, onto the loft, 450 high.
  const size_t bounced = out.find("onfoot: the bounce rose to ");
  ASSERT_NE(std::string::npos, bounced) << out;
  float bounceTop = 0;
  ASSERT_EQ(1, sscanf(out.c_str() + bounced + strlen("onfoot: the bounce rose to "), "%f", &bounceTop));
  EXPECT_GT(bounceTop - 100.0f, 2.0f * top) << "the bounce's highest point over the rim";
  EXPECT_GT(bounceTop, 450.0f) << "over the loft";
  ExpectAllOf(out, {"trampoline: let go at "});
  // He dropped into the hang from the edge's top and hung still, shimmied
  // left, and climbed up.
  ExpectAllOf(out, {"onfoot e2e: action Hang Ledge", "onfoot e2e: action Hang Still", "onfoot e2e: action Hang Shimmy L",
                    "onfoot e2e: action Climb Ledge", "onfoot e2e: shot hang", "hook shutdown"});
  // Nothing refused, missing or fatal; no playback mismatch.
  ExpectNothingRefused(out, {"is Locked"});
}


// The player's suit as the lamps light it from close by, high in the hall:
// a lighter blue than Suit takes, but still far bluer than red or green
// (the bricks, boards and tiles are warm, the ceiling dark, the loft's top
// brown).
bool LitSuit(int r, int g, int b) { return b >= r + 40 && b >= g + 20; }

// The mover's green stripes (nothing else in the hall is green).
bool MoverGreen(int r, int g, int b) { return g >= r + 60 && g >= b + 60; }

// What each picture must show. The hang: the player's figure in the middle
// of the window, seen from behind, hanging against the platform's face. The
// mover: the player standing in the middle of the window on the mover's
// striped top, seen from behind as it carries him towards the shelf. The
// bounce: the player just past the top of the bounce, high over the loft's
// top, against the hall's far wall. The chase camera's aim follows him with
// a spring, and the bed throws him up faster than it turns: there he is in
// the upper middle of the view, not in its middle, and up there, close
// under the lamps, his suit is lit a lighter blue. In each his back is lit,
// not a dark shape, and the HUD's card counter, when it shows, is not a
// flat square.
void ExpectOnFootPicture(const std::string& shot, const std::string& name) {
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic)) << name;
  ASSERT_EQ(800, pic.width) << name;
  ASSERT_EQ(600, pic.height) << name;
  EXPECT_EQ(0, PixelsIn(pic, 0, 0, 800, 600, Placeholder)) << name << ": a missing texture's colour";
  ExpectNoFlatCardCounter(pic, name);
  if (name == "hang") {
    EXPECT_GT(PixelsIn(pic, 300, 200, 500, 500, Suit), 1000) << name << ": the player's figure";
    ExpectLitFigure(pic, 300, 200, 500, 500, name);
  }
  if (name == "mover") {
    EXPECT_GT(PixelsIn(pic, 360, 250, 440, 420, Suit), 500) << name << ": the player's figure";
    ExpectLitFigure(pic, 360, 250, 440, 420, name);
    EXPECT_GT(PixelsIn(pic, 240, 370, 460, 490, MoverGreen), 3000) << name << ": the mover under him";
  }
  if (name == "bounce") {
    EXPECT_GT(PixelsIn(pic, 250, 0, 550, 300, LitSuit), 1500) << name << ": the player's figure";
    ExpectLitFigure(pic, 250, 0, 550, 300, name);
  }
}

TEST(OnFootEndToEnd, TheCommittedPlayThroughTheOnFootStationsReplaysToItsStagesAndPictures) {
  if (const char* szWhy = AwaitingRecording("onfoot")) GTEST_SKIP() << szWhy;
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::vector<std::string> names, references;
  for (const char* szShot : kONFOOT_SHOTS) {
    names.push_back(szShot);
    references.push_back(OnFootReferencePath(szShot));
  }
  ReplayRecordedPlay(RunOnFoot, std::string(kONFOOT_DIR) + "/" + kONFOOT_RECORD_NAME, ExpectCleanOnFoot, names,
                          references, ExpectOnFootPicture);
}

}  // namespace

#endif

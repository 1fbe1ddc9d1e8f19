// The sample's on-foot stations end to end: one committed input recording,
// made with the game's own recorder from start-up to the closed window,
// replayed in the real program (the boot script gets the lines of
// OnFootReplay/OnFoot.lua). The front end hands over to the sample level;
// the player walks into its south-east corner and jumps there, which loads
// the on-foot hall. There he runs north and jumps up onto a step too high to walk onto,
// goes up the ramp beyond onto a platform, walks up to its north edge and
// lets go of the keys: he drops into a hang from the edge, shimmies to the
// left along it and climbs up again. Off the platform's west edge he jumps
// down onto the mover, which carries him south along the hall to the shelf,
// where he jumps up off it; then he jumps into the trampoline in the
// south-east, which throws him up over the loft beside it, and he steers
// onto the loft. The replay must report each stage in
// order, at its place and in its input mode, take its picture at the same
// moment as ever, match the committed reference, and draw the same picture
// byte for byte a second time.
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

#include <chrono>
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
const int kON_FOOT = 0;

// The stages in their order: where the level script reports the player
// (feet) when each is reached, within the tolerances given (across, x, and
// up and along, y and z), all on foot. The start is where the script puts
// him. The jump is said in its first tenth of a second, before the step's
// face (z -500), on the way up; he lands on the step (120 high, z -500 to
// -300); the platform (300 high) is said at the top of the ramp (from 290
// up, where it meets the platform's south end). Its north face, the hang
// edge, is at z 500: hanging, his feet are 150 below the edge and 45 out
// from the face (pressed against it, 42 while he moves along it); the climb
// puts him 1 above the edge and 7 out, and is said in its first tenth of a
// second, as its root starts to lift him 10 and step him 80 forward onto
// the top. Across he is anywhere on the platform's 600 but for the
// ends of the edge; the shimmy is checked against the hang below.
// The mover's top is 250 high, 220 across (x -540 to -320) and 200 along
// (z 200 to 400 where it waits); he stands on it, its springs giving a
// little under him. Riding is said once he is 500 or more south of where
// he got on, still on it (checked against the mover's place below). The
// shelf's top is 300 high (x -560 to -300, z -1000 to -760). The trampoline
// is said as he falls into the bed (x 458 to 642, z -742 to -558) below its
// rim (100 high); the bounce as it lets him go just over the rim; the loft
// is 450 high (x 420 to 800, z -520 to -250).
struct OnFootStage {
  const char* szName;
  float x, y, z, toleranceX, toleranceY, toleranceZ;
};
const OnFootStage kONFOOT_STAGES[] = {
    {"start", 0, 0, -850, 1, 1, 1},        {"jump", 0, 75, -560, 100, 75, 60},
    {"on the step", 0, 120, -400, 250, 3, 100}, {"platform", 0, 296, 100, 250, 6, 40},
    {"hang", 0, 150, 545, 250, 1, 2},      {"shimmy", 0, 150, 542, 250, 1, 4},
    {"climb", 0, 302, 500, 250, 3, 10},    {"climbed", 0, 301, 431, 250, 3, 15},
    {"on the mover", -430, 250, 300, 110, 3, 100}, {"riding", -430, 250, -470, 110, 3, 270},
    {"shelf", -430, 300, -880, 130, 3, 120},        {"trampoline", 550, 50, -650, 92, 50, 92},
    {"bounce", 550, 115, -650, 92, 15, 92},         {"loft", 610, 450, -385, 190, 3, 135},
};

std::string OnFootBootLines(bool bRecord) { return RecordedPlayBootLines("onfoot", bRecord, kONFOOT_DIR, "OnFoot.lua"); }

PlayState LastOnFootState(const std::string& out) { return LastPlayState(out, "onfoot e2e"); }

// Plays the on-foot hall as a player would, from what the game reports:
// one step at a time, each holding or tapping keys until the game shows
// what the step waits for. A step that waits too long records a failure
// and has the game closed.
class OnFootPlayer {
public:
  explicit OnFootPlayer(const std::string& display) : m_keys(display) {}

  bool operator()(const std::string& out) {
    if (!m_keys.FindWindow()) return Wait(out, "the window");
    // Once the hall has loaded, only its reports count.
    const size_t hall = out.find("onfoot e2e: level CAFT");
    const PlayState s = LastOnFootState(hall == std::string::npos ? out : out.substr(hall));
    const std::string fresh = out.substr(m_mark);
    m_inHall = m_inHall || out.find("onfoot: begin") != std::string::npos;
    // The player's action as last said.
    const size_t said = out.rfind("onfoot e2e: action ");
    if (said != std::string::npos) {
      const size_t from = said + strlen("onfoot e2e: action ");
      m_action = out.substr(from, out.find('\n', from) - from);
    }
    if (m_step >= kSTEP_COUNT) return Since() < 1.0;
    if (Step(s, fresh, hall)) {
      m_keys.Hold({});
      ++m_step;
      m_mark = out.size();
      m_since = std::chrono::steady_clock::now();
      return true;
    }
    return Wait(out, ("step " + std::to_string(m_step)).c_str());
  }
  const std::string& Failure() const { return m_failure; }

private:
  static const size_t kSTEP_COUNT = 23;
  static bool Saw(const std::string& fresh, const char* szWords) { return fresh.find(szWords) != std::string::npos; }
  // Walks towards the point; true once within reach.
  bool WalkTo(const PlayState& s, float x, float z, float reach) {
    if (!s.valid) return false;
    const std::vector<std::string> keys = SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, x, z, reach);
    m_keys.Hold(keys);
    return keys.empty();
  }
  // Heads for the point with the keys given held as well; false before
  // the first report.
  bool Toward(const PlayState& s, float x, float z, std::vector<std::string> extra) {
    if (!s.valid) return false;
    std::vector<std::string> keys = SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, x, z, 0.0f);
    keys.insert(keys.end(), extra.begin(), extra.end());
    m_keys.Hold(keys);
    return true;
  }
  // Short presses of W until the player is past z (each moves him a few
  // units and lets him stop again), so that he stands still at an edge.
  bool EdgeUpTo(const PlayState& s, float z) {
    if (!s.valid) return false;
    if (s.z >= z) return true;
    if (s.t != m_lastTapAt) {
      m_lastTapAt = s.t;
      m_keys.Tap("w", 40);
    }
    return false;
  }
  // Space held as well once the condition holds.
  static std::vector<std::string> SpaceIf(bool bNow) {
    return bNow ? std::vector<std::string>{"space"} : std::vector<std::string>{};
  }
  // Space once a second (of reports) while called.
  bool JumpNow(const PlayState& s) {
    if (s.t >= m_lastTapAt + 1.0f || s.t < m_lastTapAt) {
      m_lastTapAt = s.t;
      m_keys.Tap("space", 100);
    }
    return true;
  }
  bool TapOnce(const char* szKey) {
    if (m_tapped == m_step) return true;
    m_tapped = m_step;
    return m_keys.Tap(szKey, 150);
  }
  bool Step(const PlayState& s, const std::string& f, size_t hall) {
    switch (m_step) {
      // The sample level, once its camera tour is over.
      case 0: return Saw(f, "camera path ended") && s.valid && s.handler == kON_FOOT;
      // East, clear of the sign's zone, then south to the south-east
      // corner, and a jump there: the hall loads.
      case 1: return m_inHall || WalkTo(s, 600, 0, 60);
      case 2: return m_inHall || (WalkTo(s, 880, -880, 30) && JumpNow(s) && false);
      case 3: return hall != std::string::npos && s.valid && s.z < -800 && Since() > 0.5;
      // In line with the step, then a run north at it, and Space just
      // before it: he jumps up onto it.
      case 4: return WalkTo(s, 0, -700, 15);
      case 5: return Toward(s, 0, -200, {}) && s.z > -610;
      case 6: return Toward(s, 0, -200, {"space"}) && Saw(f, "onfoot: jump");
      case 7: return Toward(s, 0, -200, {}) && Saw(f, "onfoot: on the step");
      // Up the ramp onto the platform, and north to its edge, the last bit
      // in short presses; standing still there, he drops into the hang.
      // He has to stand touching the edge's face for that: his shape meets
      // it once his feet are about 20 short of it (z 480). Where the walk
      // leaves him depends on how the camera came to stand behind him, so
      // the presses go on until the hang begins (a press moves him a few
      // units, far less than the 20 left from the touch to the edge).
      case 8: return Saw(f, "onfoot: platform") || (WalkTo(s, 0, 400, 20) && false);
      case 9: return WalkTo(s, 0, 400, 20);
      case 10: return Saw(f, "onfoot: hang") || (EdgeUpTo(s, 495) && false);
      // A to the left along the edge (the level holds the camera in front
      // of the face, looking at him: west) until he has moved 100; Space
      // climbs, once he hangs still again. Space with a way held that leads
      // away from the face lets go of the edge instead, and as he moves west
      // the held camera turns after him, so that its left leads a little
      // away from the face: A must be up before Space goes down.
      case 11: m_keys.Hold({"a"}); return Saw(f, "onfoot: shimmy");
      case 12:
        if (m_tapped != m_step && m_action != "Hang Still") return false;
        return TapOnce("space") && Saw(f, "onfoot: climbed");
      // West across the platform, and a jump off its west edge down onto
      // the mover waiting beside it, on the south half of its top (z 200 to
      // 300): the ride is said 500 south of where he got on, and its place
      // is looked for south of z -200.
      case 13: return WalkTo(s, -150, 250, 20);
      case 14: return Toward(s, -430, 250, SpaceIf(s.x < -230)) && Saw(f, "onfoot: on the mover");
      // Standing still on it, he rides south until it stops at the shelf;
      // then a run south and a jump up onto the shelf.
      case 15: return Saw(f, "mover: at -640");
      case 16: return Toward(s, -430, -900, SpaceIf(s.z < -680)) && Saw(f, "onfoot: shelf");
      // East off the shelf to the floor, round to the south of the
      // trampoline, and a run north at it with a jump over its frame into
      // the bed.
      case 17: return WalkTo(s, 550, -900, 20);
      case 18: return Toward(s, 550, -600, {}) && s.z > -850;
      case 19: return Toward(s, 550, -600, {"space"}) && Saw(f, "onfoot: trampoline");
      // The bed throws him up; high over the loft's edge he steers north
      // onto it.
      case 20: return Saw(f, "onfoot: bounce");
      case 21:
        if (s.valid && s.y > 470) Toward(s, 550, -380, {});
        else m_keys.Hold({});
        return Saw(f, "onfoot: loft");
      // A moment more; then the window is closed.
      default: return Since() >= 2.0;
    }
  }
  double Since() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_since).count(); }
  // Goes on waiting for what the step needs, a minute and a half at most.
  bool Wait(const std::string& out, const char* szWhat) {
    if (Since() < 90.0) return true;
    m_failure = std::string("no ") + szWhat + "\n" + out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    m_keys.Hold({});
    return false;
  }
  XKeys m_keys;
  size_t m_step = 0, m_mark = 0, m_tapped = (size_t)-1;
  float m_lastTapAt = -1.0f;
  bool m_inHall = false;  // the on-foot hall has begun
  std::string m_action;   // the player's action as last said
  std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
  std::string m_failure;
};

// One run in a fresh folder: recording (played by OnFootPlayer on a display
// of its own) or replaying the recording given.
RecordedPlay RunOnFoot(bool bRecord, const std::string& recording, std::string* pFailure) {
  return RunRecordedPlay<OnFootPlayer>(kONFOOT_RECORD_NAME, bRecord ? nullptr : &recording, OnFootBootLines(bRecord),
                                       "onfoot e2e: playback done", pFailure);
}

std::string OnFootReferencePath(const char* szShot) { return ReplayPicturePath(kONFOOT_DIR, "onfoot", szShot); }

void ExpectCleanOnFoot(const RecordedPlay& r) {
  const std::string& out = r.run.output;
  EXPECT_TRUE(r.run.sawMarker) << out;
  EXPECT_EQ(0, r.run.status) << "ended by signal " << r.run.signal << "\n" << out;
  // The corner asked for the hall, which began there.
  const size_t asked = out.find("sample level: on to the on-foot hall");
  EXPECT_NE(std::string::npos, asked) << out;
  EXPECT_LT(asked, out.find("onfoot: begin")) << out;
  // Each stage once, in order, at its place and on foot.
  size_t last = 0;
  std::vector<float> xs;
  std::vector<StageReport> reports;
  for (const OnFootStage& stage : kONFOOT_STAGES) {
    StageReport report;
    ASSERT_NO_FATAL_FAILURE(ReadStageReport(out, "onfoot", stage.szName, last, report));
    const float x = report.x, y = report.y, z = report.z;
    const int handler = report.handler;
    EXPECT_NEAR(stage.x, x, stage.toleranceX) << stage.szName;
    EXPECT_NEAR(stage.y, y, stage.toleranceY) << stage.szName;
    EXPECT_NEAR(stage.z, z, stage.toleranceZ) << stage.szName;
    EXPECT_EQ(kON_FOOT, handler) << stage.szName;
    xs.push_back(x);
    reports.push_back(report);
  }
  // Along the edge: the shimmy took him 100 or more to the west of where he
  // dropped into the hang, and he climbed up where he had got to.
  ASSERT_EQ(14u, xs.size());
  EXPECT_LE(xs[5], xs[4] - 100.0f) << "the shimmy";
  EXPECT_NEAR(xs[5], xs[6], 10.0f) << "the climb";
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
  EXPECT_NEAR(mx, ride.x, 110.0f) << "on the mover as it carries him";
  EXPECT_NEAR(mz, ride.z, 100.0f) << "on the mover as it carries him";
  EXPECT_NEAR(my, ride.y, 3.0f) << "on the mover's top";
  const size_t go = out.find("mover: to -640"), stop = out.find("mover: at -640");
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
  ExpectNoneOf(out, {"Lua ERROR", "LOC WARN", "Couldn't find texture", "Couldn't open", "Could not open",
                     "does not exist", "Unable to open mesh", "failed to load mesh", "Could not load anim",
                     "position mismatch", "FATAL", "Assertion", "Bogus value", "nonexistent state", "is undefined",
                     "Bad command", "Not a valid action file", "is Locked"});
}

// Pixels of the picture's rectangle (x0, y0 to x1, y1, from the top left
// of an 800 by 600 window) whose colour passes the test.
template <typename Test>
int PixelsIn(const Picture& pic, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1 && y < pic.height; ++y)
    for (int x = x0; x < x1 && x < pic.width; ++x) {
      // Rows are stored bottom-up, blue first.
      const size_t i = ((size_t)(pic.height - 1 - y) * pic.width + x) * 3;
      n += test(pic.rgb[i + 2], pic.rgb[i + 1], pic.rgb[i]);
    }
  return n;
}
// The player's dark blue suit (the hall's bricks, tiles and lamp light are
// all warmer than blue).
bool Suit(int r, int g, int b) { return r <= 60 && g <= 70 && b >= r + 10 && b <= 110; }
// The colour the renderer gives a texture it could not load.
bool Placeholder(int r, int g, int b) { return r >= 250 && g <= 5 && b >= 250; }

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
// under the lamps, his suit is lit a lighter blue.
void ExpectOnFootPicture(const std::string& shot, const std::string& name) {
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic)) << name;
  ASSERT_EQ(800, pic.width) << name;
  ASSERT_EQ(600, pic.height) << name;
  EXPECT_EQ(0, PixelsIn(pic, 0, 0, 800, 600, Placeholder)) << name << ": a missing texture's colour";
  if (name == "hang") EXPECT_GT(PixelsIn(pic, 300, 200, 500, 500, Suit), 1000) << name << ": the player's figure";
  if (name == "mover") {
    EXPECT_GT(PixelsIn(pic, 360, 250, 440, 420, Suit), 500) << name << ": the player's figure";
    EXPECT_GT(PixelsIn(pic, 240, 370, 460, 490, MoverGreen), 3000) << name << ": the mover under him";
  }
  if (name == "bounce") EXPECT_GT(PixelsIn(pic, 250, 0, 550, 300, LitSuit), 1500) << name << ": the player's figure";
}

TEST(OnFootEndToEnd, TheCommittedPlayThroughTheOnFootStationsReplaysToItsStagesAndPicturesTwice) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::vector<std::string> names, references;
  for (const char* szShot : kONFOOT_SHOTS) {
    names.push_back(szShot);
    references.push_back(OnFootReferencePath(szShot));
  }
  ReplayRecordedPlayTwice(RunOnFoot, std::string(kONFOOT_DIR) + "/" + kONFOOT_RECORD_NAME, ExpectCleanOnFoot, names,
                          references, ExpectOnFootPicture);
}

}  // namespace

#endif

// The sample's powers end to end: one committed input recording, made with
// the game's own recorder from start-up to the closed window, replayed in
// the real program (the boot script gets the lines of PowersReplay/Powers.lua).
// The front end hands over to the sample level; the player walks up the
// ramp onto the ledge and into its north-east corner, which loads the powers'
// room. There, facing the target from where he arrives, he opens the thought
// bubble with the power-wheel key, points the wheel at the psi blast, puts
// it on the E quick pick, and closes the bubble; E then fires the blast,
// his psi blast animation lets it go, and it breaks the target. Invisibility
// goes onto the Q quick pick the same way; Q turns him invisible, and a
// watcher in the room loses sight of him until it wears off. He opens the
// bubble once more and puts telekinesis on E in place of the psi blast; E
// held, the claw takes the crate he looks at and lifts it, the stick
// carries its aim towards a floor switch, and E let go throws it there,
// where the switch feels it. A few steps on he puts firestarting on Q in
// place of invisibility and holds Q: the woodpile warms up and catches fire.
// He jumps and, in mid-air, springs off his companion, the thought
// bubble, which comes to his feet. Last he walks on north into a lantern,
// which goes into his inventory, and the room's script opens his knapsack:
// the lantern stands on its ring; Q takes it, the knapsack closes and he
// jumps on his way. The replay must report each stage in
// order, at its place and in its input mode, take its pictures at the same
// moments as ever, and draw the committed references again byte for byte
// (ExpectReferencePictures: within a tolerance, and alike in a second
// replay, on another renderer).
//
// After a change of the sample data, make the recording and the pictures
// again with one command from the build folder (it needs xdotool, which
// presses the keys in an X server of its own):
//   QUILLOMAR_UPDATE_REFERENCE=1 ./UnixMain_tests --gtest_filter='PowersEndToEnd.*'
// A change that alters only what is drawn keeps the recording and draws the
// pictures again from its replay:
//   QUILLOMAR_UPDATE_REFERENCE=pictures ./UnixMain_tests --gtest_filter='PowersEndToEnd.*'
// The run plays with the default keys (W A S D, 2 for the power wheel, Q
// and E for the first two quick picks, X to close the bubble, Q to take
// from the knapsack, space to jump), steering by the player's place
// that the game reports, and writes the recording and the pictures into
// UnixMain/tests/PowersReplay/ of the source tree. In the room it moves him
// by short presses, one at each report of his place, so that he stops at
// his marks however late a busy machine lets go of a key; it lets go of the
// run into the ledge's corner short of its zone, since keys still down as
// the room loads carry over into it, and counts the span it carries the
// crate in the game's reported time. With QUILLOMAR_E2E_LOG=<path> it also
// keeps the recording run's output there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

const char kPOWERS_DIR[] = QUILLOMAR_SOURCE_DIR "/Source/game/luatest/UnixMain/tests/PowersReplay";
// The file RecordControllerInput("powers") writes and PlaybackControllerInput reads.
const char kPOWERS_RECORD_NAME[] = "powers_Build_0602.paf";
// The pictures in the order the run takes them.
const char* const kPOWERS_SHOTS[] = {"bubble", "psi blast", "telekinesis", "fire", "knapsack"};
// The input modes (the script's GetControlHandler).

// The stages in their order: where the level script reports the player
// (feet) when each is reached, within the tolerance given, and the input
// mode then. The start is where the script puts him; he opens the bubble
// there, facing the target, and stands there (the world stands still while
// the bubble is open) until the blast breaks the target, and through
// telekinesis (he only turns to face the claw); then he walks
// some 100 further north for firestarting and the jump (the companion
// comes under him in mid-air, up to 150 above the floor), and on north into
// the lantern's zone, whose south edge is at -80: he stops there, and
// stands while the knapsack is open. He moves in short presses of a run,
// each some 10 to 60 long on a busy machine: the places hold within 80, the
// lantern's within 40.
const std::vector<PlayStage> kPOWERS_STAGES = {
    {"start", -100, 0, -250, 1, 1, 1, kON_FOOT},
    {"bubble open", -100, 0, -250, 80, 80, 80, kBUBBLE},
    {"quick pick", -100, 0, -250, 80, 80, 80, kON_FOOT},
    {"psi blast", -100, 0, -250, 80, 80, 80, kON_FOOT},
    {"target broken", -100, 0, -250, 80, 80, 80, kON_FOOT},
    {"invisible", -100, 0, -250, 80, 80, 80, kON_FOOT},
    {"visible again", -100, 0, -250, 80, 80, 80, kON_FOOT},
    {"telekinesis ready", -100, 0, -250, 80, 80, 80, kON_FOOT},
    {"crate held", -100, 0, -250, 80, 80, 80, kTELEKINESIS},
    {"crate thrown", -100, 0, -250, 80, 80, 80, kON_FOOT},
    {"switch pressed", -100, 0, -250, 80, 80, 80, kON_FOOT},
    {"firestarting ready", -100, 0, -150, 80, 80, 80, kON_FOOT},
    {"fire started", -100, 0, -150, 80, 80, 80, kBUBBLE},
    {"alight", -100, 0, -150, 80, 80, 80, kBUBBLE},
    {"companion", -100, 60, -150, 80, 80, 80, kON_FOOT},
    {"lantern picked up", -100, 0, -60, 40, 40, 40, kON_FOOT},
    {"knapsack open", -100, 0, -60, 40, 40, 40, kKNAPSACK},
    {"knapsack closed", -100, 0, -60, 40, 40, 40, kON_FOOT},
};

std::string PowersBootLines(bool bRecord) { return RecordedPlayBootLines("powers", bRecord, kPOWERS_DIR, "Powers.lua"); }

// Short presses, each once he has come to a stop from the last, of the key
// that leads most directly towards the point: W or S along the camera's
// view, D or A along its right (A and D turn him, and the camera with him,
// as he goes: they are no sidesteps). Done once he stands within reach of
// it across x and along z. (A press at each report ran him on past the line
// and back; W alone, under a camera that looks a little east of north,
// drifted him east of the lantern's line.)
bool StepTo(StepPlayer& p, const PlayState& s, float x, float z, float reachX, float reachZ) {
  if (!s.valid || !p.Still(s, 0.2f)) return false;
  const float dx = x - s.x, dz = z - s.z;
  if (std::fabs(dx) <= reachX && std::fabs(dz) <= reachZ) return true;
  // (only the ways still out of reach count)
  const float ex = std::fabs(dx) <= reachX ? 0.0f : dx, ez = std::fabs(dz) <= reachZ ? 0.0f : dz;
  const float fwd = ex * s.vx + ez * s.vz, right = ex * s.rx + ez * s.rz;
  const char* szKey = std::fabs(fwd) >= std::fabs(right) ? (fwd > 0.0f ? "w" : "s") : (right > 0.0f ? "d" : "a");
  p.TapByReports(s, szKey, 40, 0.3f);
  return false;
}
// The wheel's key taps until the bubble opens; the stick held the way given
// until the wheel has moved off its power and onto the next, which the key
// given (E or Q) puts on its quick pick; the stick let go, X taps until the
// bubble has closed with the ready words said and his own input mode back.
std::vector<PlayStep> PickPower(std::vector<std::string> stick, const char* szKey, const char* szReady) {
  return {
      [](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.Since() >= 0.5 && p.TapUntil({"2"}, 300, f, "powers: wheel ");
      },
      [stick](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.Since() >= 0.5 && (p.Hold(stick), Saw(f, "powers: wheel None"));
      },
      [stick, szKey](StepPlayer& p, const PlayState&, const std::string&) {
        p.Hold(stick);
        return p.Since() >= 0.5 && p.TapOnce(szKey, 300);
      },
      [szReady](StepPlayer& p, const PlayState& s, const std::string& f) {
        p.Hold({});
        return p.Since() >= 0.5 && p.TapUntil({"x"}, 300, f, "powers: wheel closed") && Saw(f, szReady) &&
               s.handler == kON_FOOT;
      },
  };
}

// How one who knows the room plays it, from what the game reports (the
// StepPlayer's steps).
StepPlan PowersPlan() {
  std::vector<PlayStep> steps = {
      // The sample level, once its camera tour is over.
      [](StepPlayer&, const PlayState& s, const std::string& f) {
        return Saw(f, "camera path ended") && s.valid && s.handler == kON_FOOT;
      },
      // To the foot of the ramp by the west wall, up it onto the ledge, and
      // past the gem into the ledge's north-east corner: the powers' room
      // loads.
      // (Running up the ramp he may overshoot into the corner at once.)
      // (Near the ramp's foot will do: it is 300 wide, and a run for a
      // mark within 40, steered by reports a loaded machine's moment late,
      // circled it until it came up against the ramp's east side.)
      [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, -850, -250, 100); },
      // Once he is up on the ledge the walk goes on to the corner: a mark
      // on the ledge that he runs past he circles, and may fall off it.
      [](StepPlayer& p, const PlayState& s, const std::string&) {
        return p.SawEver("powers: begin") || (s.valid && s.y > 140 && s.z > 560) || p.WalkTo(s, -850, 620, 40);
      },
      // The run into the corner is let go of some way short of its zone
      // (x -660 to -520, z 880 and on), and short presses of W take him the rest: keys still
      // down as the room loads carry over into it, and ran him off his start
      // there.
      [](StepPlayer& p, const PlayState& s, const std::string&) {
        if (p.SawEver("powers: begin")) return true;
        // (up in the ledge's west corner, short of the door, he walks on
        // along the wall to it first)
        if (s.valid && (s.z < 820 || std::fabs(s.x + 590.0f) > 70.0f)) return p.WalkTo(s, -590, 940, 5) && false;
        p.Hold({});
        if (s.valid) p.TapByReports(s, "w", 40, 0.0f);
        return false;
      },
      [](StepPlayer&, const PlayState& s, const std::string& f) {
        return Saw(f, "powers e2e: level CAPO") && s.valid && s.z < -200;
      },
      // The power wheel's key: the bubble opens. (The world stands still
      // while it is open: the timer's reports stop.)
      [](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.TapUntil({"2"}, 300, f, "powers: bubble open");
      },
      // The stick up and to the left points the wheel at the psi blast (the
      // level hears the pointer move); E puts it on its quick pick.
      [](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.Since() >= 0.5 && (p.Hold({"w", "a"}), Saw(f, "powers: wheel None"));
      },
      [](StepPlayer& p, const PlayState&, const std::string&) {
        p.Hold({"w", "a"});
        return p.Since() >= 0.5 && p.TapOnce("e", 300);
      },
      // The stick to the right points it at invisibility; Q puts that on
      // the first quick pick.
      [](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.Since() >= 0.3 && (p.Hold({"d"}), Saw(f, "powers: wheel None"));
      },
      [](StepPlayer& p, const PlayState&, const std::string&) {
        p.Hold({"d"});
        return p.Since() >= 0.5 && p.TapOnce("q", 300);
      },
      // X closes the bubble: both powers are on their quick picks. (The
      // stick is let go first: held on as the bubble closed, it walked him
      // off his line to the target.)
      [](StepPlayer& p, const PlayState& s, const std::string& f) {
        p.Hold({});
        return p.Since() >= 0.5 && p.TapUntil({"x"}, 300, f, "powers: wheel closed") && Saw(f, "powers: quick pick") &&
               s.handler == kON_FOOT;
      },
      // E fires the psi blast; the target breaks.
      [](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.Since() >= 0.5 && p.TapUntil({"e"}, 300, f, "player: psi blast") && Saw(f, "powers: target broken");
      },
      // Q turns him invisible for three seconds: the watcher loses him and
      // sees him again.
      [](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.Since() >= 0.5 && p.TapUntil({"q"}, 300, f, "player: invisible") && Saw(f, "powers: visible again");
      },
  };
  // The bubble again; the stick up and to the right points the wheel at
  // telekinesis, E puts it on its quick pick in place of the psi blast,
  // and X closes the bubble.
  for (const PlayStep& step : PickPower({"w", "d"}, "e", "powers: telekinesis ready")) steps.push_back(step);
  const std::vector<PlayStep> carry = {
      // Short presses of the key that turns him towards the crate (D, with
      // the crate on the view's right) until he looks at it. (A, the other
      // way round, walked him in a circle into the south wall.)
      [](StepPlayer& p, const PlayState& s, const std::string&) {
        if (p.LastSaid("powers: looking at ") == "Crate") return true;
        // (each once he has stopped: pressed on as he ran, they turned him
        // round and walked him out by the door behind)
        const float side = (-300.0f - s.x) * s.rx + (-150.0f - s.z) * s.rz;
        if (p.Still(s, 0.2f)) p.TapByReports(s, side > 0.0f ? "d" : "a", 40, 0.3f);
        return false;
      },
      // E held: the claw takes the crate he looks at and lifts it. Held on
      // with the stick up and to the left, it carries the crate's aim
      // towards the floor switch; let go, it throws the crate there.
      // The span the aim is carried counts the game's time from the first
      // report that the crate is held.
      [heldAt = -1.0f](StepPlayer& p, const PlayState& s, const std::string& f) mutable {
        if (p.Since() < 0.5) return false;
        if (!Saw(f, "powers: crate held") || !s.valid) {
          p.Hold({"e"});
          return false;
        }
        if (heldAt < 0.0f) heldAt = s.t;
        p.Hold({"e", "w", "a"});
        return s.t - heldAt >= 1.2f;
      },
      [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("powers: switch pressed"); },
      // Back in line with the lantern, should the stick have moved him: the
      // keys go up one by one, E first (the claw throws the crate as it is
      // let go; E held after the throw would be pressed anew for the
      // player, with nothing to take), and the stick still held after it
      // runs him off sideways.
      // Then a few steps north, the woodpile ahead on his right.
      [](StepPlayer& p, const PlayState& s, const std::string&) { return StepTo(p, s, -100, -175, 35, 50); },
      // Short presses of W, each once he has stopped, until he looks at the
      // woodpile: he looks the way he faces, and a press of A or D left him
      // facing the wall beside it.
      [](StepPlayer& p, const PlayState& s, const std::string&) {
        if (p.LastSaid("powers: looking at ") == "Woodpile") return true;
        if (p.Still(s, 0.2f)) p.TapByReports(s, "w", 40, 0.3f);
        return false;
      },
  };
  steps.insert(steps.end(), carry.begin(), carry.end());
  // The bubble again, the stick down and to the right points the wheel at
  // firestarting, and Q puts it on its quick pick in place of invisibility.
  for (const PlayStep& step : PickPower({"s", "d"}, "q", "powers: firestarting ready")) steps.push_back(step);
  const std::vector<PlayStep> rest = {
      // Q held: he heats the woodpile until it catches fire.
      [](StepPlayer& p, const PlayState&, const std::string& f) {
        if (p.Since() < 0.5) return false;
        p.Hold({"q"});
        return Saw(f, "powers: alight");
      },
      // Space twice: he jumps and springs off his companion in mid-air.
      [](StepPlayer& p, const PlayState& s, const std::string& f) {
        return p.Since() >= 1.0 && s.handler == kON_FOOT && p.TapUntil({"space", "space"}, 150, f, "powers: companion");
      },
      // Once he has landed (his action neither of the jumps nor the fall):
      // north into the lantern's zone, which picks it up and opens the
      // knapsack (the keys let go at once: the stick sideways would turn
      // the ring).
      [](StepPlayer& p, const PlayState& s, const std::string&) {
        const std::string action = p.LastSaid("powers e2e: action ");
        return s.valid && s.y < 5.0f && s.handler == kON_FOOT && action != "Jump" && action != "Double Jump" &&
               action != "Fall";
      },
      [](StepPlayer& p, const PlayState& s, const std::string&) {
        return p.SawEver("powers: lantern picked up") || (StepTo(p, s, -100, -40, 30, 30) && false);
      },
      // The ring open with the lantern on it, and its picture taken. The
      // ring stands before him, and the camera straight behind him saw the
      // lantern through his head: a short tap of keypad 4 as the ring opens
      // turns the camera a little round him, so that its glass shows over
      // his shoulder. (Held until the view had turned a quarter of a
      // radian, the camera swung on to 0.7 and the lantern stood beside him.)
      [](StepPlayer& p, const PlayState& s, const std::string&) {
        return p.SawEver("powers: knapsack open") && s.valid && s.handler == kKNAPSACK && p.TapOnce("KP_4", 40);
      },
      [](StepPlayer& p, const PlayState&, const std::string&) {
        return p.SawEver("powers e2e: shot knapsack") && p.Since() >= 1.0;
      },
      // Q (the second quick pick's key) takes the lantern, and X closes the
      // knapsack: his own input mode is back.
      [](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.SawEver("powers: took Lantern") || p.TapUntil({"q"}, 300, f, "powers: took Lantern");
      },
      [](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.SawEver("powers: knapsack closed") || p.TapUntil({"x"}, 300, f, "powers: knapsack closed");
      },
      // He plays on: space, and he jumps.
      [](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.Since() >= 0.5 && p.TapUntil({"space"}, 150, f, "powers e2e: action Jump");
      },
      // A moment more; then the window is closed.
      [](StepPlayer& p, const PlayState&, const std::string&) { return p.Since() >= 2.0; },
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  return {"powers e2e", steps, 90.0, "", ""};
}

// One run in a fresh folder: recording (played by a StepPlayer on a display
// of its own) or replaying the recording given.
RecordedPlay RunPowers(bool bRecord, const std::string& recording, std::string* pFailure) {
  return RunRecordedPlay<StepPlayer>(kPOWERS_RECORD_NAME, bRecord ? nullptr : &recording, PowersBootLines(bRecord),
                                     "powers e2e: playback done", PowersPlan(), pFailure);
}

std::string PowersReferencePath(const char* szShot) { return ReplayPicturePath(kPOWERS_DIR, "powers", szShot); }

void ExpectCleanPowers(const RecordedPlay& r) {
  const std::string& out = r.run.output;
  EXPECT_TRUE(r.run.sawMarker) << out;
  EXPECT_EQ(0, r.run.status) << "ended by signal " << r.run.signal << "\n" << out;
  // The ledge's corner asked for the powers' room, which began there.
  ExpectSaidBefore(out, "sample level: on to the powers", "powers: begin");
  // Each stage once, in order, at its place and in its mode.
  ASSERT_NO_FATAL_FAILURE(ExpectStages(out, "powers", kPOWERS_STAGES));
  // The wheel opened on a power and closed; the psi blast went onto the E
  // quick pick (slot 1), invisibility onto Q (slot 0); the player's
  // animation let the blast go and the target heard it strike; he turned
  // invisible and visible again, and the watcher saw it.
  ExpectAllOf(out, {"powers: psi blast on slot 1, invisibility on slot 0", "powers: wheel closed",
                    "powers e2e: action Psi Blast", "player: psi blast", "psi target: struck", "player: invisible",
                    "watcher: lost sight of the player", "player: visible again", "watcher: sees the player again",
                    "powers: telekinesis on slot 1", "powers: looking at Crate", "crate: picked up",
                    "powers e2e: action Telekinesis", "crate: thrown towards", "powers: firestarting on slot 0",
                    "powers: looking at Woodpile", "woodpile: warming up", "powers e2e: action Firestarting",
                    "woodpile: alight after 20 frames of heat", "powers e2e: action Double Jump", "hook shutdown"});
  // The companion came to the player's feet (within 100 across, and not
  // above him).
  const char kCOMPANION[] = "powers: the companion at ";
  const size_t companion = out.find(kCOMPANION);
  ASSERT_NE(std::string::npos, companion) << out;
  float bx = 0, by = 0, bz = 0, px = 0, py = 0, pz = 0;
  ASSERT_EQ(6, sscanf(out.c_str() + companion + strlen(kCOMPANION), "%f %f %f, the player at %f %f %f", &bx, &by, &bz,
                      &px, &py, &pz));
  EXPECT_LT(std::hypot(bx - px, bz - pz), 100.0f);
  EXPECT_LE(by, py + 10);
  // The knapsack: the lantern went into his inventory, and the knapsack,
  // opened by the room's script, asked for it and stood it on the ring; he
  // played the opening and closing actions, took the lantern (the Q key),
  // and once his own input mode was back he jumped on.
  ExpectAllOf(out, {"player: Lantern into the knapsack", "player: knapsack opens", "player: 1 in the knapsack",
                    "powers e2e: handler 2", "powers e2e: action PsackOpen", "powers e2e: action PsackClose",
                    "player: took Lantern from the knapsack"});
  const size_t opened = out.find("powers e2e: action PsackOpen"), closing = out.find("powers e2e: action PsackClose"),
               closed = out.find("powers: knapsack closed at");
  ASSERT_NE(std::string::npos, closed) << out;
  EXPECT_LT(opened, closing);
  EXPECT_LT(closing, closed);
  EXPECT_NE(std::string::npos, out.find("powers e2e: action Jump", closed)) << "no jump after the knapsack closed";
  // The claw let the crate go on the floor switch (200 across, its middle
  // at -450 0 300), which felt it.
  const size_t letGo = out.find("crate: let go at ");
  ASSERT_NE(std::string::npos, letGo) << out;
  float cx = 0, cy = 0, cz = 0;
  ASSERT_EQ(3, sscanf(out.c_str() + letGo + strlen("crate: let go at "), "%f %f %f", &cx, &cy, &cz));
  EXPECT_NEAR(-450, cx, 60);
  EXPECT_NEAR(0, cy, 30);
  EXPECT_NEAR(300, cz, 60);
  EXPECT_NE(std::string::npos, out.find("switch: pressed by the crate")) << out;
  // Nothing refused, missing or fatal; no power failed; no playback mismatch.
  ExpectNothingRefused(out,
                       {"RunLuaAction Error", "No entity to attach to", "player: power", "Unknown selected power"});
}

// The thought bubble's orange cloud.
bool Cloud(int r, int g, int b) { return r >= 200 && g >= 40 && g <= 110 && b <= 40; }
// The bubble's cloud as it opens: its white puffs round an orange heart.
bool CloudOrPuff(int r, int g, int b) { return Cloud(r, g, b) || (r >= 225 && g >= 225 && b >= 225); }
// The red of the psi blast's icons, on the wheel and on the HUD's quick pick.
bool PsiRed(int r, int g, int b) { return r >= 190 && g <= 100 && b >= 50 && b <= 120; }
// The grey blue of the invisibility icon on the HUD's quick pick.
bool InvisibilityGrey(int r, int g, int b) {
  return r >= 135 && r <= 165 && g >= 155 && g <= 185 && b >= 175 && b <= 205;
}

// The crate's planks, lit from above.
bool Planks(int r, int g, int b) {
  return r >= 110 && r <= 165 && g >= 70 && g <= 110 && b >= 30 && b <= 65 && r >= g + 25 && g >= b + 20;
}
// The telekinesis hand, white.
bool White(int r, int g, int b) { return r >= 240 && g >= 240 && b >= 240; }
// The pink of the telekinesis icon on the HUD's quick pick.
bool TelekinesisPink(int r, int g, int b) { return r >= 200 && g >= 110 && g <= 170 && b >= 170; }

// The woodpile's flames.
bool Flame(int r, int g, int b) { return r >= 60 && r >= g + 30 && g >= b + 15 && b <= 40; }
// The orange of the firestarting icon on the HUD's quick pick.
bool FireOrange(int r, int g, int b) { return r >= 210 && g >= 80 && g <= 150 && b <= 60; }

// The target's board: its white rings and its yellow heart.
bool Board(int r, int g, int b) {
  return (r >= 225 && g >= 225 && b >= 215) || (r >= 230 && g >= 185 && g <= 230 && b <= 70);
}

// The HUD's quick picks at the bottom right: the icon of the Q key's slot
// (slot 0) and of the E key's (slot 1), each a disc some 50 across.
struct Slot {
  int x0, y0, x1, y1;
};
const Slot kQ_SLOT = {638, 447, 688, 497}, kE_SLOT = {625, 497, 675, 547};
template <typename Test>
int PixelsInSlot(const Picture& pic, const Slot& slot, Test test) {
  return PixelsIn(pic, slot.x0, slot.y0, slot.x1, slot.y1, test);
}

// What each picture must show. The open bubble: its cloud (white puffs, an orange heart) over a
// good part of the window, the psi blast's icon highlighted up and to the
// left on the wheel, the player's legs below the cloud, lit. The psi blast:
// the player's figure in the middle of the window, seen from behind, his
// back lit, the target still whole beyond him on the left, and on the HUD's
// quick picks the psi blast's icon on E's slot (and not on Q's) and
// invisibility's on Q's. Telekinesis: the player with his arm up, the crate
// held up off the floor to the right of him (nothing of it below, where it
// stood), the claw's white hand on it, and the telekinesis icon on E's
// slot. Fire: the player with his arms up, the woodpile's flames beyond him
// on the right, firestarting's icon on Q's slot and telekinesis's still on
// E's. The knapsack: the ring holds the lantern before the player, beyond
// him from the camera, its glass showing over his shoulders and nothing of
// it over his hips, his whole figure lit. Where the HUD shows (all but the
// open bubble) its card counter is no flat square.
void ExpectPowersPicture(const std::string& shot, const std::string& name) {
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic)) << name;
  ASSERT_EQ(800, pic.width) << name;
  ASSERT_EQ(600, pic.height) << name;
  EXPECT_EQ(0, PixelsIn(pic, 0, 0, 800, 600, Placeholder)) << name << ": a missing texture's colour";
  if (name != "bubble") {
    // Once the bubble has closed, nothing of its cloud stays over the walls
    // (the frame is not cleared: a room open at the top kept it there).
    EXPECT_EQ(0, PixelsIn(pic, 0, 0, 800, 60, Cloud)) << name << ": the closed bubble's cloud";
    ExpectNoFlatCardCounter(pic, name);
  }
  if (name == "bubble") {
    EXPECT_GT(PixelsIn(pic, 0, 0, 800, 600, CloudOrPuff), 800 * 600 / 10) << "the bubble's cloud";
    EXPECT_GT(PixelsIn(pic, 200, 100, 330, 230, PsiRed), 2000) << "the psi blast's icon on the wheel";
    ExpectLitFigure(pic, 320, 440, 480, 600, name + ": the player below the bubble");
  } else if (name == "telekinesis") {
    ExpectLitFigure(pic, 340, 250, 460, 440, name);
    EXPECT_GT(PixelsIn(pic, 500, 295, 585, 385, Planks), 400) << "the crate held up";
    EXPECT_LT(PixelsIn(pic, 505, 390, 580, 420, Planks), 50) << "the crate still on the floor";
    EXPECT_GT(PixelsIn(pic, 520, 265, 580, 305, White), 150) << "the claw's hand";
    EXPECT_GT(PixelsInSlot(pic, kE_SLOT, TelekinesisPink), 270) << "telekinesis on E's quick pick";
    EXPECT_GT(PixelsInSlot(pic, kQ_SLOT, InvisibilityGrey), 150) << "invisibility on Q's quick pick";
  } else if (name == "fire") {
    ExpectLitFigure(pic, 340, 250, 460, 440, name);
    EXPECT_GT(PixelsIn(pic, 430, 260, 510, 350, Flame), 800) << "the flames";
    EXPECT_GT(PixelsInSlot(pic, kQ_SLOT, FireOrange), 300) << "firestarting on Q's quick pick";
    EXPECT_GT(PixelsInSlot(pic, kE_SLOT, TelekinesisPink), 270) << "telekinesis on E's quick pick";
  } else if (name == "knapsack") {
    ExpectLitFigure(pic, 340, 250, 460, 440, name);
    EXPECT_GT(PixelsIn(pic, 355, 265, 450, 320, Teal), 200) << "the lantern on the ring, over his shoulders";
    EXPECT_LT(PixelsIn(pic, 360, 330, 440, 440, Teal), 500) << "the lantern over his hips";
    EXPECT_GT(PixelsInSlot(pic, kQ_SLOT, FireOrange), 300) << "firestarting on Q's quick pick";
    EXPECT_GT(PixelsInSlot(pic, kE_SLOT, TelekinesisPink), 270) << "telekinesis on E's quick pick";
  } else {
    ExpectLitFigure(pic, 340, 250, 460, 440, name);
    EXPECT_GT(PixelsIn(pic, 230, 140, 410, 270, Board), 3000) << "the target";
    EXPECT_GT(PixelsInSlot(pic, kE_SLOT, PsiRed), 250) << "the psi blast on E's quick pick";
    EXPECT_LT(PixelsInSlot(pic, kQ_SLOT, PsiRed), 20) << "the psi blast on Q's quick pick";
    EXPECT_GT(PixelsInSlot(pic, kQ_SLOT, InvisibilityGrey), 150) << "invisibility on Q's quick pick";
  }
}

TEST(PowersEndToEnd, TheCommittedPlayThroughThePowersReplaysToItsStagesAndPictures) {
  if (const char* szWhy = AwaitingRecording("powers")) GTEST_SKIP() << szWhy;
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::vector<std::string> names, references;
  for (const char* szShot : kPOWERS_SHOTS) {
    names.push_back(szShot);
    references.push_back(PowersReferencePath(szShot));
  }
  ReplayRecordedPlay(RunPowers, std::string(kPOWERS_DIR) + "/" + kPOWERS_RECORD_NAME, ExpectCleanPowers, names,
                          references, ExpectPowersPicture);
}

}  // namespace

#endif

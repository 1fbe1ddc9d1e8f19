// The sample's course end to end: one committed input recording, made with
// the game's own recorder from start-up to the closed window, replayed in
// the real program (the boot script gets the lines of CourseReplay/Course.lua).
// The front end's first scene hands over to the sample level; the player
// walks into its north-east corner, which loads the course, walks to the
// tower, climbs its ladder and gets off at the top, slides down the slope
// on the far side, climbs the pole west of its foot and jumps off, slides
// along the rail to its end, climbs the wall east of it onto its top, walks
// the tightrope from there south to a platform, runs west across the
// platform and jumps to the trapeze over its west end, swings on it and
// lets go over the gap onto a second
// platform, drops off that and presses into the rope barrier, which pushes
// him back. The replay must report each stage of the course in order, at
// its place and in its input mode, take its pictures (on the ladder, on
// the pole as he climbs it, the rail, the tightrope and the trapeze) at
// the same moments as ever, show what each must (the player in view and,
// from behind him, lit; no flat card counter on the HUD), match
// the committed references again byte for byte (ExpectReferencePictures:
// within a tolerance, and alike in a second replay, on another renderer).
//
// After a change of the sample data, make the recording and the picture
// again with one command from the build folder (it needs xdotool, which
// presses the keys in an X server of its own):
//   QUILLOMAR_UPDATE_REFERENCE=1 ./UnixMain_tests --gtest_filter='CourseEndToEnd.*'
// A change that alters only what is drawn keeps the recording and draws the
// pictures again from its replay:
//   QUILLOMAR_UPDATE_REFERENCE=pictures ./UnixMain_tests --gtest_filter='CourseEndToEnd.*'
// The run plays with the default keys (W A S D to walk), steering by the
// player's place that the game reports (along a line a short way ahead of
// him where the way must be kept, with the keys that push the stick the
// way wanted under the camera's view, and waiting for the stages' reports
// rather than for the moment they last, which a recorder late on a loaded
// machine misses; spans of keys held by the game's time), in step with the
// game (StepPlan::recordInStep: the game waits at each report until he has
// set his keys, and steps a 30th of a second of its time a frame, so that
// a loaded machine plays the course as an idle one does, only more slowly),
// and writes the recording and the
// pictures into UnixMain/tests/CourseReplay/ of the source tree. With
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

const char kCOURSE_DIR[] = QUILLOMAR_SOURCE_DIR "/Source/game/luatest/UnixMain/tests/CourseReplay";
// The file RecordControllerInput("course") writes and PlaybackControllerInput reads.
const char kCOURSE_RECORD_NAME[] = "course_Build_0602.paf";
// The pictures in the order the run takes them.
const char* const kCOURSE_SHOTS[] = {"ladder", "pole", "rail", "tightrope", "trapeze"};
// The course's stages in their order: where the level script reports the
// player (feet) when each is reached, within the tolerance given, and the
// input mode then. The start is where the script puts the player; the
// ladder is taken from the floor in front of the tower's south face (the
// player hugs it about 50 in front of the face): the hands, 40 ahead of his
// feet, must be within 35 of its line, and he may come in facing anywhere
// into it (the steering swings him about), so his feet may be up to
// 35 + 40 = 75 aside; the top is reached in the
// air over the tower's edge, during the step off the ladder. The slide starts
// on the slope's upper half and ends at its foot; the pole (at x -450, z
// 450) is grabbed coming in west from the slope's foot along a line
// through its axis, where his hands meet it: before its axis or, slid round
// the post, some 60 past it (x -480 within 100), and its top zone reached
// from 330 up on its axis.
// The jump off it, with the stick pushed north, turns the player to face
// south and throws him backwards: a step of 40 off the axis, then 300 a
// second north (and 800 up) with no steering for 0.6 s; the stick is let go
// by then, and a let-go stick brakes 1000 a second in the air, so he stops
// 225 further on, long before he lands: some 265 from the axis, z 715, on
// the floor west of the slope (pushed east, he came down on the slope's
// side, 166 up, and slid off it). The camera, held behind him and a little
// to his left, looks south-west at the pole, so the keys push the stick only
// eight ways under its view: within 22.5 degrees of north, 100 either way
// along x, and where within a frame the jump and the braking start adds
// 20: x -450 and z 715 within 150.
// The rail (its line 10 up along x 70 from z 1600, climbing 40 over its
// last 380 to z 2200) is taken where the player's body first meets its
// line beyond its start, his feet on the floor (y 1) or already stepped up
// onto the bar; the rail mode then holds them 10 above the line (y 20), so
// y 10 within 10. His body meets the
// line from its start to 50 past it, and the rail mode slides him on at up
// to 800 a second while the level looks every 0.1 s, so it reports him up
// to 80 further along: z 1665 within 65. The rail mode drops him 10 before its
// end (z 2190), 10 over its raised end (y 59), at the speed he slid; with
// the stick let go he brakes in the air and stops where he lands, the 59
// down taking some 0.3 s: he is on the ground short of the north wall (z
// 2400) and reported within a tenth of a second (the watch): z 2280
// within 120.
// The climbing wall's face (x 250) is taken from the floor as soon as the
// chest probe, 120 long, meets it with the stick pushing into it: the
// player's feet anywhere from x 130 up to where his body (radius 43) stops
// at the face, x 207; the wall mode pulls him towards its hold point (the
// body 2 clear of the face, x 205) as the tenth of a second runs: x 168
// within 60. He walks in along z 2150 and drifts from it by up to 100
// while the camera swings round behind him and the one who records, late
// on a loaded machine, steers him back (and may get on a second time a
// little aside, when the keys still held as he got on step him off at
// once); the face spans z 1900 to 2400. The top is mounted where he climbed: the mount sets him 8 out
// from the face's top edge and 1 above it (x 242, y 301), and the mount
// animation carries him 80 on over the top (x 322, a few short of it as it
// blends in). The top is the curb's along the block's west edge, 60 above
// the block (y 360): he comes down on the curb's inner corner and slides
// off it onto the block (y 300) within a few tenths of a second, so the
// wall's top is reported at y 300 to 360: y 330 within 40, x 322 within
// 60, z as on the wall.
// The tightrope (its line 300 up along x 525 from z 1350 to 1950, 90
// thick for the feet that meet it) is taken where the player's body first
// meets the line south of its north end, anywhere within the line's 90 of
// it; he walks on, and the rope mode pulls him onto it, for up to a tenth
// of a second (60) before the level reports him: x 525 and z 1900 within
// 90. The rope mode lets him go within 2 of its south end (z 1350), where
// the rope's sway comes to nothing, or a little before it, once his feet
// stand on the platform's top (its north edge at z 1400), and he walks on
// towards the middle of the platform for up to a tenth of a second (60)
// before he is reported on its top: x 525 within 40, z 1340 within 60.
// The trapeze (its bar 560 up at x 260, 150 below its pivot, along z from
// 1100 to 1400, over the platform's west end) is taken where the player's
// body, rising in his running jump west across the platform, meets the box
// round the bar (x 245 to 275, y 515 to 560); the grab lifts him 120 and pulls him towards the bar at
// 1000 a second while it starts to swing west, and the level reports him
// up to a tenth of a second later, when the swing has carried the bar up
// to 30 degrees aside (75 across, 20 up) and the pull still lags: x 230
// within 80, y 530 within 60, z anywhere along the bar (1250 within 150).
// He is let go at 45 degrees on the west side: the bar there is at
// (154, 604), his feet 120 below it along the trapeze (69, 519), and he
// flies on west and up at the bar's speed (up to 730 a second, the most
// the bound on the swing's energy leaves at 45 degrees, half of it up:
// 50 each way in a tenth of a second) for up to a tenth of a second before
// the report: x 40 within 40, y 540 within 35. No steering carries him aside, and he lands on the second
// platform's top (y 300, on the ground at 301) anywhere along its span
// (x -700 to -60) that the launch's speed reaches: x -380 within 320, y
// 300 within 5, z as at the grab.
// The rope barrier (its line 100 up along z 700 from x 330 to 730) presses
// back whoever comes within 40 of it from the north: the player walks
// south into it along x 525 at up to 600 a second, so the level, looking
// every tenth of a second, reports him pressing in from z 740 to 60 further
// on: z 710 within 30. With the keys let go the rope alone pushes him back
// north out of its reach (z 740) as a spring would, coming out at about
// the speed he went in (up to 600 a second), and he is reported out up to
// a tenth of a second and a frame (56 ms at most) later, up to 95 past
// it: z 785 within 50 (two recordings had him reported at 792 and 805).
// Across, the rope presses and pushes anywhere along its span, and he
// drifts along it with what was left of his run: x 530 within 200.
const std::vector<PlayStage> kCOURSE_STAGES = {
    {"start", 0, 0, -1050, 1, 1, 1, kON_FOOT},
    {"ladder", 0, 0, -50, 75, 75, 75, kLADDER},
    {"ladder top", 0, 460, 30, 60, 60, 60, kON_FOOT},
    {"slide", 0, 300, 400, 100, 100, 100, kON_FOOT},
    {"slope foot", 0, 20, 600, 60, 60, 60, kON_FOOT},
    {"pole", -430, 1, 450, 100, 80, 80, kPOLE},
    {"pole top", -450, 300, 450, 60, 60, 60, kPOLE},
    {"off the pole", -450, 1, 715, 150, 30, 150, kON_FOOT},
    {"rail", 70, 10, 1665, 65, 65, 65, kRAIL},
    {"rail end", 70, 0, 2280, 50, 50, 120, kON_FOOT},
    {"wall", 168, 0, 2150, 60, 60, 100, kWALL},
    {"wall top", 322, 330, 2150, 60, 40, 100, kON_FOOT},
    {"tightrope", 525, 300, 1900, 90, 90, 90, kTIGHTROPE},
    {"tightrope end", 525, 300, 1340, 40, 40, 60, kON_FOOT},
    {"trapeze grab", 230, 530, 1250, 80, 60, 150, kTRAPEZE},
    {"trapeze let go", 40, 540, 1250, 40, 35, 150, kON_FOOT},
    {"trapeze across", -380, 300, 1250, 320, 5, 150, kON_FOOT},
    {"rope", 530, 0, 710, 200, 30, 30, kON_FOOT},
    {"rope let go", 530, 0, 785, 200, 30, 50, kON_FOOT},
};

// Walks the player along the line from (x0, z0) to (x1, z1), heading for
// a point a short way ahead of him on it: the keys go only eight ways
// under the camera, which need not look along the line (the chase camera
// lags behind his turns, and a camera held aside looks across his way),
// so heading straight for a far point drifts him off the line by a fifth
// of the way; a point 60 ahead keeps him within about 25 of it. True once
// within reach of the far end.
bool AlongLine(StepPlayer& p, const PlayState& s, float x0, float z0, float x1, float z1, float reach) {
  if (!s.valid) return false;
  const float lx = x1 - x0, lz = z1 - z0, length = std::sqrt(lx * lx + lz * lz);
  const float ux = lx / length, uz = lz / length;
  const float along = std::min(length, std::max(0.0f, (s.x - x0) * ux + (s.z - z0) * uz) + 60.0f);
  if (std::hypot(x1 - s.x, z1 - s.z) < reach) {
    p.Hold({});
    return true;
  }
  p.Toward(s, x0 + ux * along, z0 + uz * along, {});
  return false;
}

// The one key of W, A, S and D that pushes the stick most nearly from the
// player towards (x, z) under the camera's view.
const char* NearestKey(const PlayState& s, float x, float z) {
  const float dx = x - s.x, dz = z - s.z;
  const float fwd = dx * s.vx + dz * s.vz, right = dx * s.rx + dz * s.rz;
  if (std::fabs(fwd) >= std::fabs(right)) return fwd > 0.0f ? "w" : "s";
  return right > 0.0f ? "d" : "a";
}

std::string CourseBootLines(bool bRecord) { return RecordedPlayBootLines("course", bRecord, kCOURSE_DIR, "Course.lua"); }

// How one who knows the course plays it, from what the game reports (the
// StepPlayer's steps); a step may wait a few minutes.
const StepPlan kCOURSE_PLAN = {
    "course e2e",
    {
        // 1. The sample level, once its camera tour is over.
        [](StepPlayer&, const PlayState& s, const std::string& f) {
          return StepPlayer::Saw(f, "camera path ended") && s.valid && s.handler == kON_FOOT;
        },
        // 2. East first, clear of the sign (which asks one who walks up to
        // it), then north into its north-east corner: the course loads.
        // (Should the sign ask all the same, X says "Not today.".)
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          if (s.valid && s.handler == kTALK) return p.Hold({}), p.TapByReports(s, "x", 150, 1.0f), false;
          return p.SawEver("course: begin") || p.WalkTo(s, 600, 0, 60);
        },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          if (s.valid && s.handler == kTALK) return p.Hold({}), p.TapByReports(s, "x", 150, 1.0f), false;
          return p.SawEver("course: begin") || (p.WalkTo(s, 880, 880, 20) && false);
        },
        [](StepPlayer&, const PlayState& s, const std::string& f) {
          return StepPlayer::Saw(f, "course e2e: level CACO") && s.valid && s.z < -1000;
        },
        // 3. North to the tower along the ladder's line (the hands must
        // meet its rungs), into it: the ladder mode starts.
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("course: ladder at") || (AlongLine(p, s, 0, -1050, 0, 200, 20) && false);
        },
        // 4. Up the ladder, pushing on into it, until the player gets off at
        // the top (the keys are let go at once: the step off must not be
        // cut short, nor the player walk on over the far edge).
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          if (s.handler == kLADDER) p.Hold({"w"});
          return s.valid && s.handler == kON_FOOT && s.y > 300;
        },
        [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("course: ladder top"); },
        // 5. North over the edge: down the slope to its foot. The chase
        // camera swings round behind the player as he steps off the ladder;
        // the keys, which go along its view, wait until it looks north.
        [](StepPlayer&, const PlayState& s, const std::string&) { return s.valid && s.vz > 0.9f; },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("course: slope foot") || (p.WalkTo(s, 0, 900, 20) && false);
        },
        // 6. West from the slope's foot into the pole (at x -450, z 450),
        // and up it to the top zone and a little more.
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("course: pole at") || (AlongLine(p, s, 0, 600, -600, 400, 20) && false);
        },
        [](StepPlayer& p, const PlayState&, const std::string&) {
          p.Hold({"w"});
          return p.SawEver("course: pole top");
        },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          p.Hold({"w"});
          return p.GameSince(s) >= 1.0f;
        },
        // 7. Jump off to the north, the stick pushed that way (with the
        // stick let go the jump goes straight back, the way he came; pushed
        // east, onto the slope's side), towards the chevrons that point on
        // to the rail; back on the ground. The camera, held behind him and
        // a little to his left, looks south-west at his climb, so the keys are the
        // ones that push north under its view, not W.
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          if (!s.valid) return false;
          // The stick goes down first: pressed in the same poll, Jump (sent
          // first, by the keys' order) could reach a frame without it.
          std::vector<std::string> keys = SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, s.x, s.z + 1000, 0);
          if (p.GameSince(s) >= 0.3f) keys.push_back("space");
          p.Hold(keys);
          return s.handler == kON_FOOT;
        },
        [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("course: off the pole"); },
        // He lands facing the pole, the chase camera freed and swinging
        // round: short presses of the key that pushes most nearly straight
        // away from the pole's axis, one at each report, until he is 300
        // clear of it (turned round towards a mark under a camera that
        // swings after him, he circled back into the pole; S held for half
        // a second, with the camera swung round to look north-east, backed
        // him into it).
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          if (!s.valid) return false;
          if (s.handler == kON_FOOT && std::hypot(s.x + 450.0f, s.z - 450.0f) >= 300.0f) return p.Hold({}), true;
          if (s.handler == kON_FOOT)
            p.TapByReports(s, NearestKey(s, 2.0f * s.x + 450.0f, 2.0f * s.z - 450.0f), 150, 0.0f);
          return false;
        },
        // 8. East, south of the far platform, to the middle of the way
        // between its corner (x -60, z 1100) and the tightrope's platform
        // (from x 200), then north along the gap's middle line (the
        // chevrons' way, the rail's line) onto the rail; it slides the
        // player to its far end by itself. (He lands facing south, the
        // camera behind him: it swings round as he turns north, and a walk
        // to a mark within 30 circled it and ran him onto the rail from its
        // far side. Walked straight north from there, the keys' eight ways
        // under the swinging camera drifted him west onto the platform's
        // south face, where the one key that pushed north held him against
        // its corner.)
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 70, 950, 60); },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("course: rail at") || (AlongLine(p, s, 70, 950, 70, 2300, 20) && false);
        },
        // On the rail the stick pushes him on north up its climb until it
        // runs level (z 1820), then is let go (the rail carries one who
        // comes on slowly over the climb too: see the halls' rail test).
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          if (s.valid && s.handler == kRAIL && s.z < 1900.0f)
            p.Hold(SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, 70.0f, s.z + 1000.0f, 0));
          else
            p.Hold({});
          return p.SawEver("course: rail end");
        },
        // 9. East to the climbing wall's face: onto a point before it, then
        // into it (the stick pushing straight at it) until the wall mode
        // takes the player; up it, the stick pushed forward, until he has
        // mounted over its top and stands there on foot.
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 130, 2150, 30); },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("course: wall at") || (AlongLine(p, s, 130, 2150, 400, 2150, 20) && false);
        },
        // The keys still held as he gets on may step him off again at once,
        // back on the floor at the face's foot: then into the face again.
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          if (s.handler == kWALL) p.Hold({"w"});
          else if (s.valid && s.handler == kON_FOOT && s.y < 50) p.WalkTo(s, 400, s.z, 20);
          else p.Hold({});
          return p.SawEver("course: wall top");
        },
        // 10. Over the block's top to the tightrope's north end, then south
        // along it until the rope mode takes the player; on along the rope
        // until he steps off its far end onto the platform.
        // He first goes to the far north of the block's top on the rope's
        // line, so that he sets off south along it from a stand with room to
        // come straight (steering round from a run near the rope's end, he
        // could walk off the block's edge beside the rope). Within 60 of
        // the mark will do: the walk along the line brings him onto it, and
        // on a busy machine a mark within 30 was circled until he walked
        // off the block's south edge.
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 525, 2330, 60); },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("course: tightrope at") || (AlongLine(p, s, 525, 2330, 525, 1200, 20) && false);
        },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("course: tightrope end") || (p.WalkTo(s, 525, 1290, 20) && false);
        },
        // 11. The trapeze over the platform's west end: under the bar's
        // middle, and Jump from a stand until the trapeze mode takes him
        // from the bar (a run at it with a jump, timed by reports a busy
        // machine's moment late, jumped past the bar and down into the
        // gap). On it, the keys let
        // go, Jump once the swing has carried him back and swings him west
        // again (a Jump pressed while it swings east, low on his side, would
        // drop him at once): the trapeze lets him go at 45 degrees on the
        // west side, and he flies on over the gap onto the second platform.
        // He comes off the rope at a walk south, about the platform's
        // middle (x 525; the keys go up 110 short of its south edge, since a
        // recorder late on a busy machine let him walk 220 on after the
        // report): a stand first, then short presses of the key that
        // pushes most nearly towards the bar's middle until he stands
        // under it (walked there, he ran some 50 from one report to the
        // next, circled the point and walked off the platform's edge), each
        // from a stand (a press at every report, the keys a busy machine's
        // moment late, ran him 70 a report past the point and off the
        // platform's west edge). A press from a stand carries him 90 or
        // more, so anywhere from which a jump from a stand meets the bar's
        // box will do: x 260 within 45.
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          p.Hold({});
          return p.Still(s, 0.3f);
        },
        // The camera stands due east of him there, so W and S run him
        // along x, A and D along z: z first, then x, and the last press one
        // that walked him west, since he takes the bar facing the way he
        // faces, and the trapeze lets him go only on that side (a last
        // press of D that set him on the bar's middle turned him south, and
        // the swing let him go on the east side, back onto the platform).
        [seen = false, lastX = 0.0f, lastZ = 0.0f, west = false](StepPlayer& p, const PlayState& s,
                                                                   const std::string&) mutable {
          if (!s.valid) return false;
          const float dx = s.x - lastX, dz = s.z - lastZ;
          if (seen && std::fabs(dx) + std::fabs(dz) > 1.0f) west = dx < -1.0f && std::fabs(dz) < -dx;
          seen = true;
          lastX = s.x;
          lastZ = s.z;
          const bool alongZ = std::fabs(s.z - 1250.0f) < 60.0f;
          if (alongZ && std::fabs(s.x - 260.0f) < 45.0f && west && p.Still(s, 0.2f)) return true;
          if (!p.Still(s, 0.2f)) return false;
          if (!alongZ) p.TapByReports(s, NearestKey(s, s.x, 1250), 40, 0.0f);
          else if (s.x > 275.0f) p.TapByReports(s, NearestKey(s, s.x - 200.0f, s.z), 40, 0.0f);
          else p.TapByReports(s, NearestKey(s, s.x + 200.0f, s.z), 40, 0.0f);
          return false;
        },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          p.Hold({});
          if (p.SawEver("course: trapeze grab")) return true;
          if (s.valid && p.Still(s, 0.3f)) p.TapByReports(s, "space", 150, 1.0f);
          return false;
        },
        // Taken from a stand, the bar hangs still: for seven seconds of the
        // game he pumps it, the stick pushed the way he swings (east from
        // rest; after four, Jump let him go low over the gap, the swing
        // too small to reach 45 degrees), then Jump once he swings west fast
        // past the bottom, west of the bar's pivot (Jump pressed as he swung
        // west high on the east side let him go at once, back onto the
        // platform he took off from).
        [pumpFrom = -1.0f, swing = 0.0f](StepPlayer& p, const PlayState& s, const std::string& f) mutable {
          const size_t at = f.rfind("course e2e: swing ");
          if (at != std::string::npos) swing = (float)atof(f.c_str() + at + 18);
          if (s.valid && pumpFrom < 0.0f) pumpFrom = s.t;
          if (s.valid && s.t - pumpFrom < 7.0f)
            p.Hold({NearestKey(s, swing < 0.0f ? s.x - 1000.0f : s.x + 1000.0f, s.z)});
          else if (swing < -150.0f && s.x < 250.0f)
            p.Hold({"space"});
          else
            p.Hold({});
          return p.SawEver("course: trapeze let go");
        },
        [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("course: trapeze across"); },
        // 12. South off the second platform down to the floor (well north
        // of the pole), east past the first platform, and south along x 525
        // into the rope barrier until he presses into it; then the keys let
        // go, and the rope alone pushes him back out of its reach.
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, -250, 1000, 30); },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 525, 950, 30); },
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          return p.SawEver("course: rope at") || (AlongLine(p, s, 525, 950, 525, 400, 20) && false);
        },
        [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("course: rope let go"); },
        // 13. A moment on the ground; then the window is closed.
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 2.0f; },
    },
    180.0,
    "",
    "",
    true,
};

// One run in a fresh folder: recording (played by a StepPlayer on a
// display of its own) or replaying the recording given.
RecordedPlay RunCourse(bool bRecord, const std::string& recording, std::string* pFailure) {
  return RunRecordedPlay<StepPlayer>(kCOURSE_RECORD_NAME, bRecord ? nullptr : &recording, CourseBootLines(bRecord),
                                     "course e2e: playback done", kCOURSE_PLAN, pFailure);
}

std::string CourseReferencePath(const char* szShot) { return ReplayPicturePath(kCOURSE_DIR, "course", szShot); }

void ExpectCleanCourse(const RecordedPlay& r) {
  const std::string& out = r.run.output;
  EXPECT_TRUE(r.run.sawMarker) << out;
  EXPECT_EQ(0, r.run.status) << "ended by signal " << r.run.signal << "\n" << out;
  // The sample level's corner asked for the course, which began there.
  ExpectSaidBefore(out, "sample level: on to the course", "course: begin");
  // Each stage once, in order, at its place and in its mode.
  ASSERT_NO_FATAL_FAILURE(ExpectStages(out, "course", kCOURSE_STAGES));
  // The ladder's own script heard the player get on and off at the top;
  // the trapeze's heard him swing through the bottom.
  ExpectAllOf(out, {"ladder: on", "ladder: off at the top", "trapeze: swing", "hook shutdown"});
  // Nothing refused, missing or fatal (no prop refused the player's grab
  // either); no playback mismatch.
  ExpectNothingRefused(out, {"No entity to attach to", "Can't attach to", "Too little energy"});
}

// Pixels in the columns [x0, x1) of the picture whose colour is(r, g, b)
// accepts.
template <class Is>
int CountWhere(const Picture& pic, int x0, int x1, Is is) {
  int n = 0;
  for (int y = 0; y < pic.height; ++y)
    for (int x = x0; x < x1 && x < pic.width; ++x) {
      const size_t i = ((size_t)y * pic.width + x) * 3;
      n += is(pic.rgb[i + 2], pic.rgb[i + 1], pic.rgb[i]);
    }
  return n;
}
template <class Is>
int CountWhere(const Picture& pic, Is is) {
  return CountWhere(pic, 0, pic.width, is);
}

// Pixels of a picture whose colour lies in the box of the channel bounds.
int CountPixels(const Picture& pic, int rMin, int rMax, int gMin, int gMax, int bMin, int bMax) {
  return CountWhere(pic, [&](int r, int g, int b) {
    return r >= rMin && r <= rMax && g >= gMin && g <= gMax && b >= bMin && b <= bMax;
  });
}

// Pixels in the columns [x0, x1) of the picture that are clearly blue: the
// player's shirt (the quick-pick wheel, also blue, lies in the right fifth).
int CountBlue(const Picture& pic, int x0, int x1) {
  return CountWhere(pic, x0, x1, [](int r, int g, int b) { return b >= 90 && b > r + 40 && b > g + 30; });
}

// What the picture on the ladder must show: the tower's planks over much of
// the window, the ladder's dark rails and rungs before them, the player on
// it in the middle (his blue shirt: nothing else there is blue), and none
// of the colour the renderer gives a texture it could not load.
void ExpectLadderPicture(const std::string& shot) {
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic));
  const int total = pic.width * pic.height;
  EXPECT_GT(CountPixels(pic, 90, 255, 50, 200, 0, 140), total / 5) << "the tower's planks";
  EXPECT_GT(CountPixels(pic, 0, 60, 0, 60, 0, 60), total / 200) << "the ladder's dark rails and rungs";
  EXPECT_GT(CountBlue(pic, pic.width * 5 / 16, pic.width * 11 / 16), 60) << "the player on the ladder";
  EXPECT_EQ(0, CountPixels(pic, 250, 255, 0, 5, 250, 255)) << "a missing texture's colour";
}

// Whether a colour is a middle grey (channels within 15 of each other):
// the hall's floor boards.
bool Grey(int r, int g, int b) { return r >= 60 && r <= 200 && std::abs(r - g) < 16 && std::abs(g - b) < 16; }

// What the picture on the rail must show: the player sliding on it in the
// middle of the window (his blue shirt), the hall's grey floor boards round
// him and under the rail, over more than a third of the lower half's middle
// (the brick wall ahead, the tower and the climbing wall's block take the
// rest of the window), and none of the colour of a texture that could not
// be loaded.
void ExpectRailPicture(const std::string& shot) {
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic));
  const int w = pic.width, h = pic.height;
  EXPECT_GT(CountBlue(pic, pic.width * 5 / 16, pic.width * 11 / 16), 60) << "the player on the rail";
  EXPECT_GT(PixelsIn(pic, w / 4, h / 2, w * 3 / 4, h, Grey), (w / 2) * (h / 2) / 3) << "the floor's grey boards";
  EXPECT_EQ(0, CountPixels(pic, 250, 255, 0, 5, 250, 255)) << "a missing texture's colour";
}

// Pixels of the hall's brick walls (clearly red).
int CountBrick(const Picture& pic) {
  return CountWhere(pic, [](int r, int g, int b) { return r >= 100 && r > g + 40 && r > b + 40; });
}

// What the picture on the tightrope must show: the player on the rope in
// the middle of the window (his blue shirt), the hall's brick walls beyond
// him (a sixtieth of the window at least: the trapeze hangs before a part
// of them), and none of the colour of a texture that could not be loaded.
void ExpectTightropePicture(const std::string& shot) {
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic));
  const int total = pic.width * pic.height;
  EXPECT_GT(CountBlue(pic, pic.width * 5 / 16, pic.width * 11 / 16), 60) << "the player on the tightrope";
  EXPECT_GT(CountBrick(pic), total / 60) << "the hall's brick walls";
  EXPECT_EQ(0, CountPixels(pic, 250, 255, 0, 5, 250, 255)) << "a missing texture's colour";
}

// Pixels of the trapeze's green bar and beam (nothing else in the course
// is green).
int CountGreen(const Picture& pic) {
  return CountWhere(pic, [](int r, int g, int b) { return g >= 50 && g > r + 20 && g > b + 10; });
}

// Pixels in the columns [x0, x1) of lit planks: the tops of the platforms
// and the tower (orange-brown, green about seven tenths of red; the bricks,
// redder, have half, and the shaded sides are darker).
int CountLitPlanks(const Picture& pic, int x0, int x1) {
  return CountWhere(pic, x0, x1, [](int r, int g, int b) {
    return r >= 110 && 10 * g >= 6 * r && 10 * g <= 8 * r && 10 * b <= 7 * g;
  });
}

// What the picture on the trapeze must show: the player hanging from it in
// the middle of the window (his blue shirt), the trapeze's green bar and
// beam, the platform he must fly to, left of him and beyond (its lit top
// over the window's left half: from the north-west the camera saw only a
// corner of it, some 3,400 such pixels), and none of the colour of a
// texture that could not be loaded.
void ExpectTrapezePicture(const std::string& shot) {
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic));
  EXPECT_GT(CountBlue(pic, pic.width * 5 / 16, pic.width * 11 / 16), 60) << "the player on the trapeze";
  EXPECT_GT(CountGreen(pic), 500) << "the trapeze's bar and beam";
  EXPECT_GT(CountLitPlanks(pic, 0, pic.width / 2), pic.width * pic.height / 48) << "the platform to fly to";
  EXPECT_EQ(0, CountPixels(pic, 250, 255, 0, 5, 250, 255)) << "a missing texture's colour";
}

// What the picture on the pole must show: the camera, held behind him and
// a little to his left while he is on it, sees his back as he climbs, the
// post beyond him: much of his suit (with the camera before him the post
// stood between and hid most of it, some 1,500 pixels of it left; looking
// down on him from 450 up, his back in one fill light, some 1,950; 2,000
// at least here), lit, and none of the colour of a texture that could not
// be loaded.
void ExpectPolePicture(const std::string& shot) {
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic));
  EXPECT_GT(CountBlue(pic, 0, pic.width * 4 / 5), 2000) << "the player on the pole, not hidden behind it";
  ExpectLitFigure(pic, 0, 0, pic.width * 4 / 5, pic.height, "pole");
  EXPECT_EQ(0, CountPixels(pic, 250, 255, 0, 5, 250, 255)) << "a missing texture's colour";
}

TEST(CourseEndToEnd, TheCommittedPlayThroughTheCourseReplaysToItsStagesAndPictures) {
  if (const char* szWhy = AwaitingRecording("course")) GTEST_SKIP() << szWhy;
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::vector<std::string> names, references;
  for (const char* szShot : kCOURSE_SHOTS) {
    names.push_back(szShot);
    references.push_back(CourseReferencePath(szShot));
  }
  // In every picture the HUD's card counter, when it shows, is no flat
  // square (but on the rail, where the climbing wall's dark boards, flat
  // cells of their own, lie behind it); in those of the chase camera,
  // behind him, his back is lit. On the ladder his back is looked for below
  // the window's top third, where the dark blue boards hung over the gap
  // beyond the tower show and would pass for his suit in the shade.
  const auto expectPicture = [](const std::string& shot, const std::string& name) {
    Picture pic;
    ASSERT_TRUE(ReadPicture(shot, pic)) << name;
    if (name != "rail") ExpectNoFlatCardCounter(pic, name);
    if (name == "ladder") ExpectLitFigure(pic, pic.width * 5 / 16, pic.height / 3, pic.width * 11 / 16, pic.height, name);
    if (name == "rail" || name == "tightrope")
      ExpectLitFigure(pic, pic.width * 5 / 16, 0, pic.width * 11 / 16, pic.height, name);
    if (name == "ladder") ExpectLadderPicture(shot);
    if (name == "pole") ExpectPolePicture(shot);
    if (name == "rail") ExpectRailPicture(shot);
    if (name == "tightrope") ExpectTightropePicture(shot);
    if (name == "trapeze") ExpectTrapezePicture(shot);
  };
  ReplayRecordedPlay(RunCourse, std::string(kCOURSE_DIR) + "/" + kCOURSE_RECORD_NAME, ExpectCleanCourse, names,
                          references, expectPicture);
}

}  // namespace

#endif

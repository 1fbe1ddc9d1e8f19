// The on-foot hall played by hand-like input (HandPlayer, SampleRunner.h):
// from the sample level's door in its south-east corner, a jump up into it
// (the way the walkthrough gives), then the hall as a new player takes it. He
// walks up to the step's face in short taps, runs at it and jumps onto it
// (again, should he fall back), runs straight on up the ramp until the
// bench (or the lips on the edge and the east side) stops him, and goes
// round the bench's east end and west behind it to the open half of the
// edge in short taps; standing still there he drops into a hang. He
// shimmies only a short way (A let go as soon as he sees himself move, far
// short of the edge's end), climbs up again (Space), steps off the
// platform's west side onto the mover in short taps, rides it to the shelf
// and walks onto that, then jumps into the trampoline and steers onto
// the loft from the top of the bounce. Played live with
//   QUILLOMAR_HAND_PLAY=on-foot-shimmy QUILLOMAR_HAND_OUT=/tmp/hand ./UnixMain_tests --gtest_filter='HandEndToEnd.*'
// Its recording, made so with seed 5, is committed, and the test at the
// end replays it and runs the check (the note there says where earlier
// runs were lost).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HandPlans.h"
#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace sample {
namespace hand {
namespace {

// Whether his figure plays one of the hanging actions (still, moving
// along the edge, dropping into the hang or climbing out of it).
bool OnTheEdge(const std::string& action) { return action.compare(0, 4, "Hang") == 0 || action == "Climb Ledge"; }

// Whether he stands on the step, the ramp or the platform (not in the air).
bool OnTheWayUp(const HandView& v) {
  return v.s.valid && v.s.y > 110 && v.s.z > -500 && std::fabs(v.s.x) < 290 && v.action != "Jump" &&
         v.action != "Fall";
}

// Where the hall's script holds the camera while he hangs: out in front
// of the edge's face, looking back at him.
const float kHELD_X = 0, kHELD_Z = 1150;

// How nearly the camera looks from the held place at the player: 1 when it
// looks straight from there at him, less the more it looks elsewhere.
float LooksFromHeld(const PlayState& s) {
  const float dx = s.x - kHELD_X, dz = s.z - kHELD_Z;
  const float d = std::hypot(dx, dz), vl = std::hypot(s.vx, s.vz);
  if (d < 1.0f || vl < 1e-3f) return 0.0f;
  return (dx * s.vx + dz * s.vz) / (d * vl);
}

// The place and the input mode said with the hall's line (prefix "onfoot:
// <words> at x y z"), false when it never came.
bool SaidAt(const std::string& out, const std::string& words, float& x, float& y, float& z) {
  const size_t at = out.find(words + " at ");
  return at != std::string::npos && sscanf(out.c_str() + at + words.size() + 4, "%f %f %f", &x, &y, &z) == 3;
}

// Whether he has stood in one place (within a few units) for the seconds
// given of the game's time, by the reports he sees.
struct Stillness {
  float x = 0, z = 0, t = -1;
  bool For(const PlayState& s, float seconds) {
    if (!s.valid) return false;
    if (t < 0 || std::hypot(s.x - x, s.z - z) > 8.0f) {
      x = s.x;
      z = s.z;
      t = s.t;
      return false;
    }
    return s.t - t >= seconds;
  }
};

// The one key of W, A, S and D that leads him most nearly towards (tx,
// tz) under the camera he sees.
const char* KeyToward(const PlayState& s, float tx, float tz) {
  const float dx = tx - s.x, dz = tz - s.z;
  const float ahead = dx * s.vx + dz * s.vz, right = dx * s.rx + dz * s.rz;
  if (std::fabs(ahead) >= std::fabs(right)) return ahead >= 0 ? "w" : "s";
  return right >= 0 ? "d" : "a";
}

// Short taps of the key that leads towards the landmark, one every few
// seconds (a careful hand on a narrow top, where a held key runs him off
// it), until he is within reach of it or done holds.
HandMove TapToward(const Landmark& mark, float reach, std::function<bool(const HandView&)> done = nullptr) {
  return [mark, reach, done](HandPlayer& p, const HandView& v) {
    if (done && done(v)) return true;
    if (!v.s.valid) return false;
    if (std::hypot(mark.x - v.s.x, mark.z - v.s.z) < reach) return true;
    p.TapUntil(v, KeyToward(v.s, mark.x, mark.z), [](const HandView&) { return false; });
    return false;
  };
}

HandRun OnFootWithABriefShimmy() {
  // The door is in the south wall at x 775 to 975, its sign naming the
  // hall; he heads for it by its place (the ball hall's green door in the
  // east wall is near it and in view on the way, which sight would take).
  const Landmark door{"the green door in the south wall's doorway", -325, -1100, nullptr};
  const Landmark beforeDoor{"the floor before the doorway", -325, -800, nullptr};
  // The camera starts looking west-north-west and comes round behind him
  // as he runs, bending a long run to the east: he walks up to the step's
  // face first, and runs and jumps at it from there.
  const Landmark stepFront{"the floor before the step's face, in its middle", 0, -680, nullptr};
  // (just beyond the face, which stops him some 40 short of it: a mark
  // further on was never within his jump's reach while the face held him)
  const Landmark stepTop{"the step's top, just beyond its face", 0, -450, nullptr};
  const Landmark farNorth{"the far wall, straight up the ramp", 0, 1500, nullptr};
  const Landmark benchEast{"the platform past the bench's east end, north of it", 200, 310, nullptr};
  const Landmark alongLip{"the platform behind the bench, west of the lip", -120, 350, nullptr};
  // (beyond the edge's face, so that wherever beside it he aims he heads
  // for the face, and stops against it)
  const Landmark edge{"the open half of the platform's north edge", -140, 540, nullptr};
  const Landmark moverSide{"the platform's top, well short of its west side over the mover", -100, 300, nullptr};
  const Landmark mover{"the mover's top, below the platform's west side", -430, 300, nullptr};
  // (a little east of the mover's middle: he drifted west off the shelf)
  const Landmark southWall{"the south wall over the shelf", -400, -1500, nullptr};
  const Landmark eastOfShelf{"the floor east of the shelf", 0, -780, nullptr};
  const Landmark southOfTrampoline{"the floor south of the trampoline", 550, -900, nullptr};
  const Landmark trampoline{"the trampoline's bed", 550, -650, nullptr};
  const Landmark loft{"the loft's top", 610, -385, nullptr};
  auto still = std::make_shared<Stillness>();
  struct Seen {
    float t = -1, z = 0;
  };
  auto onTop = std::make_shared<Seen>();
  auto landed = std::make_shared<int>(0);
  auto hangAt = std::make_shared<float>(1e9f);

  HandRun run;
  run.plan.prefix = "hand e2e";
  run.plan.talkHandler = kTALK;
  // Start-up (the shaders built afresh) and the sample level's camera tour
  // take the first move past two minutes on a loaded machine.
  run.plan.patience = 240.0;
  // The chase camera comes round behind him slowly here, and keys held
  // long after it has turned lead him astray: he glances more often.
  run.plan.style.holdFrom = 0.15;
  run.plan.style.holdTo = 0.5;
  run.plan.moves = {
      // The camera's tour over: the level is his.
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.level == "CAKC" && w.cameraFree && InMode(w, kON_FOOT); });
      },
      // To the green door in the doorway of the south wall, and into it:
      // the hall loads; a moment to look.
      [beforeDoor](HandPlayer& p, const HandView& v) { return v.level == "CAFT" || p.GoTo(v, beforeDoor, 90); },
      [door](HandPlayer& p, const HandView& v) { return v.level == "CAFT" || (p.GoTo(v, door, 20) && false); },
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.level == "CAFT" && w.s.valid && w.seconds > 1.5; });
      },
      // To the floor before the step's face in short taps (held keys there
      // ran him round in circles as the camera swung), and a run at it and
      // a jump close before the face (backing off and running again,
      // should he fall back).
      TapToward(stepFront, 80, OnTheWayUp),
      [stepTop](HandPlayer& p, const HandView& v) { return p.RunAndJump(v, stepTop, 170, OnTheWayUp); },
      // Straight on up the ramp, keys held, until he sees that something
      // on the platform's top (the bench, or the lip on the edge) has
      // stopped him going north: then he lets go.
      [farNorth, onTop](HandPlayer& p, const HandView& v) {
        if (v.s.valid && v.s.t != onTop->t) {
          const bool stopped = v.s.y > 290 && onTop->t >= 0 && v.s.z - onTop->z < 5.0f;
          onTop->t = v.s.t;
          onTop->z = v.s.z;
          if (stopped) return true;
        }
        p.GoTo(v, farNorth, 0);
        return false;
      },
      // On the platform's top, in short taps: round the bench's east end
      // when it stopped him, west behind it along the lip to the open half
      // of the edge, and north up to the edge, where he stands still and
      // drops into the hang.
      [benchEast](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.z > 280) || TapToward(benchEast, 50)(p, v);
      },
      TapToward(alongLip, 70),
      // The last stride in brief taps, one every few seconds: he drops into
      // the hang when the key is up as he comes to the edge. A tap carries
      // him some 800 a second while it lasts: taps of a tenth or a quarter
      // of a second ran him on over the edge onto the floor below (seed 5).
      [edge](HandPlayer& p, const HandView& v) {
        if (OnTheEdge(v.action)) return true;
        if (!v.s.valid) return false;
        p.TapUntil(v, KeyToward(v.s, edge.x, edge.z), [](const HandView&) { return false; }, 0.04, 0.07);
        return false;
      },
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.action == "Hang Still"; });
      },
      // A brief press of the key that moves him along the edge towards its
      // middle (the camera looks at him from in front of the edge: D east,
      // A west), let go as soon as he sees himself moving. He hangs in the
      // open west half, often near its west end: A there took him the few
      // units to the end and held him (24 from the hang, seed 5).
      [](HandPlayer& p, const HandView& v) { return p.HoldFor(v, {}, 0.5); },
      [hangAt](HandPlayer& p, const HandView& v) {
        if (!v.s.valid) return false;
        if (*hangAt > 1e8f) *hangAt = v.s.x;
        const char* key = (0.0f - *hangAt) * v.s.rx >= 0.0f ? "d" : "a";
        return p.HoldUntil(v, {key}, [hangAt](const HandView& w) { return std::fabs(w.s.x - *hangAt) > 25.0f; });
      },
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.action == "Hang Still"; });
      },
      // Space climbs up.
      [](HandPlayer& p, const HandView& v) {
        return p.TapUntil(v, "space", [](const HandView& w) { return !OnTheEdge(w.action) && w.s.y > 290; });
      },
      // West across the top to a little short of its west side, then on
      // towards the mover waiting below it, keys held, until he drops onto
      // it (the mover reaches to the hall's west wall, which stops a run
      // across its top; a tap at the side left him teetering there, seed
      // 3). He stands still on it while it carries him south, until it
      // stops by the shelf.
      TapToward(moverSide, 50),
      [mover](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.y < 270 && !OnTheEdge(v.action)) || (p.GoTo(v, mover, 0) && false);
      },
      [still](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [still](const HandView& w) { return w.s.z < -500 && still->For(w.s, 1.0f); });
      },
      // South onto the shelf, level with the mover, keys held.
      [southWall](HandPlayer& p, const HandView& v) {
        if (v.s.valid && v.s.y > 245 && v.s.y < 260 && v.s.z < -770) return true;
        p.GoTo(v, southWall, 0);
        return false;
      },
      // East off the shelf to the floor south of the trampoline (by way of
      // the floor north of the shelf's east face), a run at it and a jump
      // over its frame into the bed; thrown up, he steers onto the loft
      // while he is over it.
      [eastOfShelf](HandPlayer& p, const HandView& v) { return p.GoTo(v, eastOfShelf, 80); },
      [southOfTrampoline](HandPlayer& p, const HandView& v) { return p.GoTo(v, southOfTrampoline, 40); },
      [trampoline](HandPlayer& p, const HandView& v) {
        return p.RunAndJump(v, trampoline, 190, [](const HandView& w) { return w.s.valid && w.s.y > 300; });
      },
      [loft, landed](HandPlayer& p, const HandView& v) {
        if (v.s.valid && std::fabs(v.s.y - 450.0f) < 3.0f) ++*landed;
        else *landed = 0;
        if (*landed >= 3) return true;
        if (v.s.valid && v.s.y > 470) p.GoTo(v, loft, 0);
        else p.WaitFor(v, [](const HandView&) { return false; });
        return false;
      },
      [](HandPlayer& p, const HandView& v) { return p.HoldFor(v, {}, 1.0); },
  };
  run.check = [](const std::string& out) {
    ExpectSaidBefore(out, "sample level: on to the on-foot hall", "onfoot: begin");
    // The hall's stages, in their order: all of them, the last the loft.
    ExpectStagesInOrder(out, "onfoot",
                        {"start", "jump", "on the step", "platform", "hang", "shimmy", "climb", "climbed",
                         "on the mover", "riding", "shelf", "trampoline", "bounce", "loft"});
    // The shimmy was a short one: from the hang to the climb he moved
    // along the edge, but less than 100.
    float hx = 0, hy = 0, hz = 0, cx = 0, cy = 0, cz = 0;
    ASSERT_TRUE(SaidAt(out, "onfoot: hang", hx, hy, hz)) << out;
    ASSERT_TRUE(SaidAt(out, "onfoot: climb", cx, cy, cz)) << out;
    EXPECT_GT(std::fabs(cx - hx), 10.0f) << "no shimmy along the edge";
    EXPECT_LT(std::fabs(cx - hx), 100.0f) << "the shimmy was not a short one";
    // His reports in the hall: on the platform from the top of the ramp to
    // the hang, never off it (the straight run up the ramp held there, up
    // against the lip at the edge's east half); hanging, the camera out in
    // front of the face looking at him. (That it lets him go after the climb
    // cannot be read here: he stands up facing south, and the chase camera
    // behind him looks the way the held one did; the reports carry no
    // camera place. SampleHalls' shimmy case checks it.)
    const size_t hall = out.find("hand e2e: level CAFT");
    ASSERT_NE(std::string::npos, hall) << out;
    const size_t platform = out.find("onfoot: platform", hall), hang = out.find("onfoot: hang", hall),
                 climbed = out.find("onfoot: climbed", hall);
    ASSERT_TRUE(platform != std::string::npos && hang != std::string::npos && climbed != std::string::npos);
    const std::vector<PlayState> onTop = Reports(out.substr(platform, hang - platform));
    ASSERT_FALSE(onTop.empty());
    float furthest = -1e9f;
    for (const PlayState& s : onTop) {
      if (s.z > 520.0f) continue;  // out over the edge: dropping into the hang
      EXPECT_GT(s.y, 280.0f) << "off the platform at " << s.t << ": " << s.x << " " << s.y << " " << s.z;
      furthest = std::max(furthest, s.z);
    }
    EXPECT_GT(furthest, 120.0f) << "the run up the ramp never came up onto the platform";
    const std::vector<PlayState> hanging = Reports(out.substr(hang, climbed - hang));
    ASSERT_FALSE(hanging.empty());
    EXPECT_GT(LooksFromHeld(hanging.back()), 0.95f) << "the camera was not held in front of the edge";
  };
  return run;
}

const bool kOnFootRegistered = RegisterPlan("on-foot-shimmy", OnFootWithABriefShimmy);

// The committed recording (HandReplay/hand_on-foot-shimmy_Build_0602.paf)
// was made live with seed 5.
TEST(HandOnFootEndToEnd, TheOnFootHallIsFinishedByHandFromItsDoor) { ReplayCommitted("on-foot-shimmy"); }

// Before it, no live run had finished the hall. Seeds 1 to 8 were played (the machine
// loaded 35 to 40 on 8 cores; start-up and the sample level's tour alone
// took up to 232 s, hence the patience):
// - The run up the ramp: landed on the step near its middle with the
//   camera looking north-west, W and A carried him north-north-east, the
//   chase camera swung round behind him and bent the run further east, and
//   he ran off the platform's open east side before anything stopped him
//   (seed 2 twice, seed 6; seed 5 off the ramp's east side). Seeds 1 and 4
//   went off the step's and the ramp's open west side the same way.
// - The door back (zone x 150 to 350, z -1000 to -940, on the floor): seed
//   3 came into the hall still running from the jump into the sample
//   level's door (the keys still down) and was carried from the start,
//   150 from the zone, straight into it and back to the sample level; seed
//   8 drifted into it from the start in his first second; seeds 2 and 7
//   rode the mover, got up onto the shelf and, going for the floor south
//   of the trampoline, wandered into it beside the trampoline's south side.
// - In the sample level, heading for the south-east door, seeds 1 and 5
//   circled past it into the ball hall's recess (the chase camera swinging
//   round as he runs, a key held turns his run); seed 5 came back out and
//   went on into the hall.
// With the mover now going back for him, and stepping off the platform in
// taps, the mover, the ride and the shelf were reached by seeds 2 and 7.
// Since then the platform's east side has a lip and the step and the ramp
// a rail along theirs, and the door back is in the north wall, far from
// the start. Played again with seeds 1 to 4 (the machine loaded 30 to 38
// on 8 cores), none finished:
// - The old run at the step from the start (keys held): seed 1 jumped
//   beside the step's east end onto the floor east of the ramp, and the
//   plan never took him back round to the step.
// - Walking to the step's face first (keys held), then a run and a jump at
//   it: seed 1 rode the mover and jumped from it south-west, past the
//   shelf's west side onto the floor between the shelf and the west wall,
//   where the shelf is out of reach (the mover goes back for him, but the
//   plan does not go back to it); seed 2 circled before the step.
// - In taps to the face, as now: the jump onto the step (it clears the
//   step by some 14) failed again and again for seeds 2 and 3, the face
//   holding him while the hand ran along it and round its ends; seed 1 got
//   up, went west along the bench on the platform and off its open west
//   side north of the mover onto the floor. Seed 4 (a mark beyond the face
//   he never came near enough to jump for) was lost in the sample level
//   before the hall's door.
// With the plan as it is, seeds 5 and 7 finished the hall (the machine
// quieter, load 3 to 10; the check then wanted the camera to look from
// elsewhere than the held place after the climb, which the chase camera
// behind him, facing south, does not: that part of the check was wrong and
// is gone); seed 6 came off the platform's north edge onto the floor on
// the way to its open half, and waited there for the hang.
// After the lip on the edge's east half, the blocks of the way back up, the
// held camera and the trampoline letting him go as he rises, played again
// on 15 December (seeds 3, 5, 7; the machine shared with a full test run),
// none finished yet:
// - The hang: seed 5 hung at x -240, near the open half's west end, and A
//   took him to its end, 24 along (the shimmy now heads for the edge's
//   middle, D). Taps of 0.09 to 0.26 s and of a tenth of a second towards
//   the edge ran him over it onto the floor (seed 5 twice); taps of 40 to
//   70 ms brought seed 5 into the hang once, and once ran him over it too
//   (a tap moved him 18 to 70, as the frames fell). Seed 1 stood still at
//   z 493, 7 short of the edge, and did not hang; the next tap took him
//   over it onto the floor.
// - Off the platform's west side in taps: seed 3 teetered at its side and
//   stayed there; seed 5 stood on the mover's north rim (z 378), where the
//   mover never took him. With keys held (as now) seed 3 rode it.
// - Seed 3 then took 214 s to the floor south of the trampoline, bounced
//   to 597 over the bed and, steering for the loft by the camera beside
//   him, came down south of the trampoline on the floor, where the plan
//   waits for good (it does not run at the bed again). Seed 7 left the step
//   eastwards onto the floor and was lost on the way up the ramp.

}  // namespace
}  // namespace hand
}  // namespace sample

#endif

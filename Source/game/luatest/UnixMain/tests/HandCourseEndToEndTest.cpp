// The course (CACO) played by hand-like input from the sample level's door
// in its north-east corner: the hand follows what a new player sees there,
// the green chevrons on the floor and the platforms, each pointing on to
// the next station, and the stations themselves where they stand; he
// reads his own place, the camera, the input mode he is in and the action
// his figure plays, never the course's stage reports. Played live with
//   QUILLOMAR_HAND_PLAY=course-by-hand QUILLOMAR_HAND_OUT=/tmp/hand ./UnixMain_tests --gtest_filter='HandEndToEnd.*'
// Its committed recording, HandReplay/hand_course-by-hand_Build_0602.paf,
// is replayed and checked by the test at the foot of the file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HandPlans.h"
#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace sample {
namespace hand {
namespace {

// Steps into the landmark until he is in the mode (the station has taken
// him): he presses on at it however near he is, each tap long enough to
// push into it.
HandMove Into(const Landmark& mark, int mode) {
  return [mark, mode](HandPlayer& p, const HandView& v) {
    return InMode(v, mode) || (p.StepTo(v, mark, 0.0f, 0.15) && false);
  };
}

// A move made on foot past the pole: should he walk into it (it takes
// whoever does), he jumps off it before he goes on.
HandMove OffThePole(HandMove move) {
  return [move](HandPlayer& p, const HandView& v) {
    if (InMode(v, kPOLE)) return p.TapUntil(v, "space", [](const HandView&) { return false; });
    return move(p, v);
  };
}

// A move made up on the block or a platform: should he step off an edge
// and catch it (he hangs from it), Jump climbs him up again first.
HandMove UpFromTheEdge(HandMove move) {
  return [move](HandPlayer& p, const HandView& v) {
    if (v.action.compare(0, 4, "Hang") == 0)
      return p.TapUntil(v, "space", [](const HandView& w) { return w.action.compare(0, 4, "Hang") != 0; }) && false;
    return move(p, v);
  };
}

// A move made down off a platform towards the landmark: should he stop
// teetering on its edge (a walk stops there), he holds the keys towards it
// and jumps off.
HandMove OverTheEdge(const Landmark& mark, HandMove move) {
  return [mark, move](HandPlayer& p, const HandView& v) {
    if (v.s.valid && v.action == "Teeter") {
      p.HoldUntil(v, SteerKeys(v.s.x, v.s.z, v.s.vx, v.s.vz, v.s.rx, v.s.rz, mark.x, mark.z, 0),
                  [](const HandView&) { return false; });
      return p.TapUntil(v, "space", [](const HandView& w) { return w.action != "Teeter"; }) && false;
    }
    return move(p, v);
  };
}

// The one key of W, A, S and D that pushes him most nearly east (west)
// under the camera.
const char* EastKey(const PlayState& s) {
  if (std::fabs(s.vx) >= std::fabs(s.rx)) return s.vx > 0.0f ? "w" : "s";
  return s.rx > 0.0f ? "d" : "a";
}
const char* WestKey(const PlayState& s) {
  if (std::fabs(s.vx) >= std::fabs(s.rx)) return s.vx > 0.0f ? "s" : "w";
  return s.rx > 0.0f ? "a" : "d";
}

// What he has seen of himself over a move: his last place and when it
// last rose or moved west, in the game's reported time.
struct Seen {
  float t = -1, x = 0, y = 0, risenAt = 0, movedAt = 0, westAt = -1, eastAt = -1;
  bool pressed = false;
  void Look(const PlayState& s) {
    if (!s.valid || s.t == t) return;
    if (t < 0 || s.y > y + 2.0f) risenAt = s.t;
    if (t < 0 || std::fabs(s.y - y) > 1.0f) movedAt = s.t;
    if (t >= 0 && s.x < x - 3.0f) {
      westAt = s.t;
      eastAt = -1;
    }
    if (t >= 0 && s.x > x + 3.0f) {
      eastAt = s.t;
      westAt = -1;
    }
    t = s.t;
    x = s.x;
    y = s.y;
  }
};

// On the trapeze: the stick held west (east) while he swings that way; done
// once he swings back after it, or is off the bar.
HandMove Pump(std::shared_ptr<Seen> swing, bool west) {
  auto pushed = std::make_shared<bool>(false);
  return [swing, west, pushed](HandPlayer& p, const HandView& v) {
    swing->Look(v.s);
    if (!InMode(v, kTRAPEZE)) return true;
    if (west ? swing->westAt < 0 : swing->eastAt < 0) {
      // Swinging back after the push: done. (Not yet swinging his way: he
      // waits for it.)
      return *pushed || p.WaitFor(v, [](const HandView&) { return false; });
    }
    *pushed = true;
    return p.HoldUntil(v, {west ? WestKey(v.s) : EastKey(v.s)}, [](const HandView&) { return false; });
  };
}

// From the door in the sample level's north-east corner through the
// course, station after station, as the chevrons lead: north to the
// tower and up its ladder, over the top and down the slope beyond, west
// on to the pole, up it and off it with a jump north-east, the way the
// chevron beyond points; north-east and north onto the rail, which
// slides him to its end; east to the climbing wall and up it onto its
// block; south along the tightrope to the platform at its far end; from
// its east side west at a run and a jump at the bar onto the trapeze,
// pumped to and fro, let go swinging west over the gap onto the platform
// beyond; down from there, east and south into the rope barrier, which
// pushes him back.
HandRun CourseFromItsDoor() {
  const Landmark eastOfSign{"the floor east of the sign, clear of it", 600, 0, nullptr};
  const Landmark courseDoor{"the green door in the north-east corner", 875, 920, DoorGreen};
  const Landmark firstChevron{"the first chevron on the floor, pointing north", 0, -900, nullptr};
  const Landmark secondChevron{"the second chevron, before the tower", 0, -600, nullptr};
  const Landmark ladderFoot{"the floor a step before the ladder", 0, -150, nullptr};
  const Landmark ladder{"the ladder up the tower's south face", 0, -20, nullptr};
  const Landmark slopeChevron{"the chevron at the slope's foot, pointing west to the pole", -150, 650, nullptr};
  const Landmark pole{"the pole", -450, 450, nullptr};
  const Landmark poleChevron{"the chevron north-east of the pole, pointing north-east", -250, 800, nullptr};
  const Landmark northChevron{"the chevron beyond it, pointing north", 70, 1050, nullptr};
  const Landmark railChevron{"the chevron north of that, pointing north", 70, 1450, nullptr};
  const Landmark railEnd{"the far end of the rail", 70, 2300, nullptr};
  const Landmark wallChevron{"the chevron at the rail's end, pointing east", 150, 2150, nullptr};
  const Landmark wall{"the climbing wall's face", 320, 2150, nullptr};
  const Landmark ropeLine{"the block's top north of the chevron, on the rope's line", 525, 2250, nullptr};
  const Landmark ropeStart{"the tightrope's north end, beyond the chevron on the block", 525, 1920, nullptr};
  const Landmark ropeFarEnd{"the platform at the tightrope's far end, where the rope comes in", 525, 1280, nullptr};
  const Landmark runUp{"the platform's east part, behind the chevron", 680, 1225, nullptr};
  const Landmark farWest{"the far platform, where the chevron points", -400, 1250, nullptr};
  const Landmark platformFoot{"the floor south of the far platform", -250, 1000, nullptr};
  const Landmark barrierChevron{"the chevron before the rope barrier, pointing south", 530, 950, nullptr};
  const Landmark barrier{"the rope barrier between its posts", 530, 700, nullptr};
  auto climb = std::make_shared<Seen>();
  auto swing = std::make_shared<Seen>();
  auto landing = std::make_shared<Seen>();
  HandRun run;
  run.plan.prefix = "hand e2e";
  run.plan.talkHandler = kTALK;
  run.plan.patience = 150.0;
  // The ladder, the rail and the tightrope are narrow: he aims with care.
  // On the floor, the block and the platforms he goes in steps, a tap of
  // the keys and a look (StepTo): he runs some 700 a second, and keys held
  // on under the chase camera, which swings round after him, turned him in
  // circles and, on a loaded machine whose key presses come late, off the
  // platforms. He runs with the keys held only at the trapeze.
  run.plan.style.sloppiness = 15.0f;
  run.plan.moves = {
      // The camera's tour over: the level is his.
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.level == "CAKC" && w.cameraFree && InMode(w, kON_FOOT); });
      },
      // To the green door in the north-east corner, in steps, looking
      // again after each (held on, the keys chosen as he sets off turn him
      // round with the chase camera and carry him past it, into the ball
      // hall's doorway or round the room): the course loads; a moment to
      // look. East first: the straight way there leads up to the sign,
      // which asks one who comes before it facing it.
      [eastOfSign](HandPlayer& p, const HandView& v) { return v.level == "CACO" || p.StepTo(v, eastOfSign, 80); },
      [courseDoor](HandPlayer& p, const HandView& v) {
        return v.level == "CACO" || (p.StepTo(v, courseDoor, 30) && false);
      },
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.level == "CACO" && w.s.valid && w.seconds > 1.5; });
      },
      // North by the chevrons to the tower, into its ladder; up it (W)
      // until he stands on the tower's top.
      // (Past a chevron will do: he heads on for the next.)
      [firstChevron](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.z > firstChevron.z - 50) || p.StepTo(v, firstChevron, 120);
      },
      [secondChevron](HandPlayer& p, const HandView& v) {
        return InMode(v, kLADDER) || (v.s.valid && v.s.z > secondChevron.z - 50) || p.StepTo(v, secondChevron, 100);
      },
      // (A step before it first, in short steps: the ladder takes only one
      // who walks into it square.)
      [ladderFoot](HandPlayer& p, const HandView& v) { return InMode(v, kLADDER) || p.StepTo(v, ladderFoot, 40); },
      Into(ladder, kLADDER),
      [](HandPlayer& p, const HandView& v) {
        return p.HoldUntil(v, {"w"}, [](const HandView& w) { return InMode(w, kON_FOOT) && w.s.y > 300; });
      },
      // North over the top and down the slope, to the chevron at its foot,
      // which points west to the pole; on into the pole.
      [slopeChevron](HandPlayer& p, const HandView& v) { return InMode(v, kPOLE) || p.StepTo(v, slopeChevron, 80); },
      Into(pole, kPOLE),
      // Up the pole (W) until he rises no more.
      [climb](HandPlayer& p, const HandView& v) {
        climb->Look(v.s);
        return p.HoldUntil(v, {"w"}, [climb](const HandView& w) {
          return InMode(w, kPOLE) && w.s.y > 200 && w.s.t - climb->risenAt > 0.6f;
        });
      },
      // Off it with a jump, the stick pushed north-east, where the chevron
      // beyond points; down on the floor.
      // (The stick first, then Jump: the jump goes the way it pushes.)
      [](HandPlayer& p, const HandView& v) {
        const auto off = [](const HandView& w) { return InMode(w, kON_FOOT); };
        if (!v.s.valid) return false;
        if (v.seconds > 0.9) return p.TapUntil(v, "space", off);
        return p.HoldUntil(v, SteerKeys(v.s.x, v.s.z, v.s.vx, v.s.vz, v.s.rx, v.s.rz, v.s.x + 700, v.s.z + 700, 0),
                           off);
      },
      [landing](HandPlayer& p, const HandView& v) {
        landing->Look(v.s);
        return p.WaitFor(v, [landing](const HandView& w) {
          return InMode(w, kON_FOOT) && w.s.valid && w.s.t - landing->movedAt > 0.3f;
        });
      },
      // To the chevron north-east of the pole, to the ones north of it, and
      // on north onto the rail, which slides him to its end; he stands
      // there. (Should he walk into the pole again on the way, he jumps
      // off.)
      OffThePole([poleChevron](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.z > poleChevron.z) || p.StepTo(v, poleChevron, 80);
      }),
      OffThePole([northChevron](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.z > northChevron.z) || p.StepTo(v, northChevron, 100);
      }),
      OffThePole([railChevron](HandPlayer& p, const HandView& v) {
        return InMode(v, kRAIL) || p.StepTo(v, railChevron, 120);
      }),
      Into(railEnd, kRAIL),
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return InMode(w, kON_FOOT) && w.s.y < 5; });
      },
      // The chevron there points east, to the climbing wall: into its face;
      // up it (W) until he stands on the block (a fall off it puts him
      // before the face again, where W takes him on).
      [wallChevron](HandPlayer& p, const HandView& v) { return InMode(v, kWALL) || p.StepTo(v, wallChevron, 100); },
      Into(wall, kWALL),
      [](HandPlayer& p, const HandView& v) {
        return p.HoldUntil(v, {"w"}, [](const HandView& w) { return InMode(w, kON_FOOT) && w.s.y > 250; });
      },
      // The chevron on the block points south along the tightrope: behind
      // it on the rope's line, then south onto the rope's end over the
      // block's edge, and along the rope to the platform at its far end.
      UpFromTheEdge([ropeLine](HandPlayer& p, const HandView& v) {
        const bool lined = v.s.valid && v.s.y > 250 && v.s.z > 2000 && std::fabs(v.s.x - ropeLine.x) < 40;
        return InMode(v, kTIGHTROPE) || lined || p.StepTo(v, ropeLine, 50);
      }),
      UpFromTheEdge(Into(ropeStart, kTIGHTROPE)),
      [ropeFarEnd](HandPlayer& p, const HandView& v) {
        // (Off the rope's end, z 1350: standing over it, it takes him again.)
        return (InMode(v, kON_FOOT) && v.s.y > 250 && v.s.z < 1330) || (p.StepTo(v, ropeFarEnd, 10) && false);
      },
      // The chevron there points west, to the trapeze: a moment's stand; in
      // short steps (a run would carry him off the platform) to its east
      // part, behind the chevron (should the rope take him again, he steps
      // off it south first), for a run-up; then the run west and the jump
      // off the edge to the bar.
      [](HandPlayer& p, const HandView& v) { return p.HoldFor(v, {}, 0.6); },
      [runUp, ropeFarEnd](HandPlayer& p, const HandView& v) {
        if (InMode(v, kTIGHTROPE)) return p.StepTo(v, ropeFarEnd, 10) && false;
        return p.StepTo(v, runUp, 50);
      },
      [](HandPlayer& p, const HandView& v) { return p.HoldFor(v, {}, 0.5); },
      // (A run west the way the chevron points, the keys held and mended as
      // the camera swings round behind him; he runs fast, so Jump goes as
      // soon as he is under way, well before the bar.)
      [farWest](HandPlayer& p, const HandView& v) {
        const auto grabbed = [](const HandView& w) { return InMode(w, kTRAPEZE); };
        if (!v.s.valid) return false;
        if (v.s.x < 550) return p.TapUntil(v, "space", grabbed);
        return grabbed(v) || (p.GoTo(v, farWest, 0) && false);
      },
      // On the bar he pumps the swing as a swing is pumped, the stick pushed
      // the way he swings: west while he swings west, east while he swings
      // back, twice over (a move ends once he swings the other way, or
      // should he be off the bar)...
      Pump(swing, true), Pump(swing, false), Pump(swing, true), Pump(swing, false),
      // ...then, swinging west again, over the gap, Jump lets go; he flies
      // on to the far platform.
      [swing](HandPlayer& p, const HandView& v) {
        swing->Look(v.s);
        const auto across = [](const HandView& w) { return !InMode(w, kTRAPEZE); };
        if (swing->westAt < 0 && !across(v)) return p.WaitFor(v, across);
        return p.TapUntil(v, "space", across);
      },
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return InMode(w, kON_FOOT) && w.s.y > 250 && w.s.y < 310; });
      },
      // Down off the platform's south side, east to the last chevron and
      // south into the middle of the rope barrier in short steps (a run
      // would take him past its end); he lets go and it pushes him back.
      // (Should he walk into the pole south-west of him, he jumps off.)
      // On the platform the camera is held over its north-west corner and
      // looks at him, so W alone walks him straight away from it, south-east
      // off the platform's south side (steps towards the floor's mark,
      // keys chosen under a camera that turns as he moves, ran him east
      // instead, to the platform's east edge over the gap, where he
      // teetered with the keys pushing back onto the platform).
      OverTheEdge(platformFoot, [](HandPlayer& p, const HandView& v) {
        return p.HoldUntil(v, {"w"}, [](const HandView& w) { return w.s.valid && w.s.y < 250; });
      }),
      OverTheEdge(platformFoot, [platformFoot](HandPlayer& p, const HandView& v) {
        return p.StepTo(v, platformFoot, 150);
      }),
      OffThePole([barrierChevron](HandPlayer& p, const HandView& v) { return p.StepTo(v, barrierChevron, 50); }),
      // (On into the 40 before its line, where the course counts the
      // press: steps that stopped at z 760 left him at 745 to 751, the
      // rope pushed him back out, and the press was never counted.)
      [barrier](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.z < 735) || (p.StepTo(v, barrier, 10) && false);
      },
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return (w.s.valid && w.s.z > 745) || w.seconds > 3.0; });
      },
      [](HandPlayer& p, const HandView& v) { return p.HoldFor(v, {}, 0.5); },
  };
  run.check = [](const std::string& out) {
    ExpectSaidBefore(out, "sample level: on to the course", "course: begin");
    // Every station of the course, in the order he met them: the last, the
    // rope let go, finishes it.
    ExpectStagesInOrder(out, "course",
                        {"start", "ladder", "ladder top", "slide", "slope foot", "pole", "pole top", "off the pole",
                         "rail", "rail end", "wall", "wall top", "tightrope", "tightrope end", "trapeze grab",
                         "trapeze let go", "trapeze across", "rope", "rope let go"});
    const size_t hall = out.find("hand e2e: level CACO");
    ASSERT_NE(std::string::npos, hall) << out;
    const std::vector<PlayState> all = Reports(out.substr(hall));
    // His own reports: up the ladder to the tower's top, on the pole, on the
    // block over the climbing wall, on the trapeze, then on foot on the far
    // platform and at last by the rope barrier on the floor.
    size_t i = 0;
    const auto reach = [&all, &i](const char* szWhat, const std::function<bool(const PlayState&)>& is) {
      while (i < all.size() && !is(all[i])) ++i;
      EXPECT_LT(i, all.size()) << "never " << szWhat;
    };
    reach("on the ladder", [](const PlayState& s) { return s.handler == kLADDER; });
    reach("on the tower's top", [](const PlayState& s) { return s.handler == kON_FOOT && s.y > 390; });
    reach("on the pole", [](const PlayState& s) { return s.handler == kPOLE; });
    reach("on the rail", [](const PlayState& s) { return s.handler == kRAIL; });
    reach("on the block",
          [](const PlayState& s) { return s.handler == kON_FOOT && s.y > 290 && s.x > 250 && s.z > 1900; });
    reach("on the tightrope", [](const PlayState& s) { return s.handler == kTIGHTROPE; });
    reach("on the trapeze", [](const PlayState& s) { return s.handler == kTRAPEZE; });
    reach("on the far platform", [](const PlayState& s) { return s.handler == kON_FOOT && s.y > 290 && s.x < -60; });
    reach("by the rope barrier",
          [](const PlayState& s) { return s.handler == kON_FOOT && s.y < 5 && s.x > 330 && s.x < 730 && s.z < 780; });
  };
  return run;
}

const bool kCourseRegistered = RegisterPlan("course-by-hand", CourseFromItsDoor);

// From the sample level's north-east door through every station of the
// course to the rope barrier: the course's stages all said in order.
TEST(HandCourseEndToEnd, TheCourseIsFinishedByHandFromItsDoor) { ReplayCommitted("course-by-hand"); }

}  // namespace
}  // namespace hand
}  // namespace sample

#endif

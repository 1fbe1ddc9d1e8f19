// The powers' room played by hand-like input (HandPlayer, SampleRunner.h):
// from the sample level's start up the ramp onto the ledge and through the
// green door in its north-east corner, then each power the room asks for used as a
// new player uses it, with the keys the controls name (2 opens the power
// bubble, the stick points its wheel, the quick-pick keys shown on the HUD,
// Q and E, take the power pointed at and use it) and aiming by what the
// window shows: the wheel's icons, the HUD's quick picks, the target, the
// player's own figure, the flames. Played live with
//   QUILLOMAR_HAND_PLAY=powers QUILLOMAR_HAND_OUT=/tmp/hand ./UnixMain_tests --gtest_filter='HandEndToEnd.*'
// and its committed recording (HandReplay/hand_powers_Build_0602.paf)
// replayed by HandPowersEndToEnd.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HandPlans.h"
#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace sample {
namespace hand {
namespace {

using Colour = std::function<bool(int r, int g, int b)>;

// A flat colour as the wheel draws its icons, give or take a little: as
// drawn, or lit (a third brighter) while the wheel points at it.
Colour Icon(int r0, int g0, int b0) {
  const auto lit = [](int c) { return std::min(255, c * 13 / 10); };
  const auto near = [](int r, int g, int b, int r1, int g1, int b1) {
    return std::abs(r - r1) <= 16 && std::abs(g - g1) <= 16 && std::abs(b - b1) <= 16;
  };
  return [=](int r, int g, int b) {
    return near(r, g, b, r0, g0, b0) || near(r, g, b, lit(r0), lit(g0), lit(b0));
  };
}

// Where a colour shows in a rectangle of the window (from its top left):
// every second pixel each way counted, and their middle.
struct Spot {
  int n = 0;
  float x = 0, y = 0;
};
Spot Find(const Picture& pic, const Colour& colour, int x0, int y0, int x1, int y1) {
  Spot s;
  double sx = 0, sy = 0;
  for (int y = y0; y < y1 && y < pic.height; y += 2)
    for (int x = x0; x < x1 && x < pic.width; x += 2) {
      // Rows are stored bottom-up, blue first.
      const uint8_t* q = &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3];
      if (colour(q[2], q[1], q[0])) {
        ++s.n;
        sx += x;
        sy += y;
      }
    }
  if (s.n > 0) {
    s.x = (float)(sx / s.n);
    s.y = (float)(sy / s.n);
  }
  return s;
}

// The hand's eyes on the window, and his fingers for the presses that go
// with a held stick (the wheel pointed at while a quick-pick key takes the
// power; the claw carried while its key is held): he looks again after a
// moment, not every frame.
class Eyes {
public:
  const Picture* Look() {
    const auto now = std::chrono::steady_clock::now();
    if (m_seen && now - m_at < std::chrono::milliseconds(250)) return &m_pic;
    m_at = now;
    if (!Ready()) return nullptr;
    m_seen = XwdPicture(XwdScreen(m_display), 800, 600, m_pic);
    return m_seen ? &m_pic : nullptr;
  }
  XKeys* Keys() { return Ready() ? m_keys.get() : nullptr; }

  // Where the game's window is: the player's display, known once he moves.
  void See(const HandPlayer& p) {
    if (m_display.empty()) m_display = p.Display();
  }

private:
  bool Ready() {
    if (!m_display.empty() && !m_keys) m_keys.reset(new XKeys(m_display));
    return !m_display.empty();
  }
  std::string m_display;
  std::unique_ptr<XKeys> m_keys;
  Picture m_pic;
  bool m_seen = false;
  std::chrono::steady_clock::time_point m_at;
};

// What he sees. The thought bubble's orange cloud over the world.
bool SeenCloud(int r, int g, int b) { return r >= 235 && g >= 55 && g <= 100 && b <= 30; }
// (The cloud billows: open, it covers from a tenth to a third of the
// window; closed, none of it is left.)
bool BubbleOpen(const Picture& pic) { return Find(pic, SeenCloud, 0, 0, 800, 600).n > 800 * 600 / 4 / 25; }
bool BubbleClosed(const Picture& pic) { return Find(pic, SeenCloud, 0, 0, 800, 600).n < 800 * 600 / 4 / 400; }
// The wheel's eight icons, each a disc of its colour: the psi blast's red,
// invisibility's grey blue, telekinesis's pink, firestarting's orange, and
// the four powers the room does not ask for.
const Colour kPSI_ICON = Icon(199, 49, 59), kINVISIBILITY_ICON = Icon(149, 169, 189),
             kTELEKINESIS_ICON = Icon(229, 139, 199), kFIRE_ICON = Icon(219, 89, 29);
const Colour kOTHER_ICONS[] = {Icon(87, 168, 219), Icon(229, 179, 39), Icon(79, 149, 89), Icon(149, 89, 199)};
// The same icons, smaller, on the HUD's quick picks.
bool SeenPsiRed(int r, int g, int b) { return r >= 190 && g <= 100 && b >= 50 && b <= 120; }
bool SeenInvisibilityGrey(int r, int g, int b) {
  return r >= 135 && r <= 165 && g >= 155 && g <= 185 && b >= 175 && b <= 205;
}
bool SeenTelekinesisPink(int r, int g, int b) { return r >= 200 && g >= 110 && g <= 170 && b >= 170; }
bool SeenFireOrange(int r, int g, int b) { return r >= 210 && g >= 80 && g <= 150 && b <= 60; }
// The quick pick beside the Q label of the HUD's ring (bottom right), and
// the one beside the E label.
struct SeenSlot {
  int x0, y0, x1, y1;
};
const SeenSlot kSEEN_Q_SLOT = {638, 447, 688, 497}, kSEEN_E_SLOT = {625, 497, 675, 547};
// The target's board: its white rings and its yellow heart.
bool SeenBoard(int r, int g, int b) {
  return (r >= 225 && g >= 225 && b >= 215) || (r >= 230 && g >= 185 && g <= 230 && b <= 70);
}
// The player's blue suit.
bool SeenSuit(int r, int g, int b) { return b >= r + 20 && b >= g + 10 && g + 5 >= r; }
// Flames: strong orange to yellow.
bool Flames(int r, int g, int b) { return r >= 200 && g >= 60 && g <= 200 && b <= 40 && r >= g + 50; }

int SuitShown(const Picture& pic) { return Find(pic, SeenSuit, 300, 180, 500, 470).n; }

// The stick's way to the icon of the colour on the open wheel: the icons
// stand round an ellipse, eight ways from its middle, and the keys push
// the stick the same way (up is W). None while the icon does not show.
std::vector<std::string> StickTowards(const Picture& pic, const Colour& wanted) {
  // The wheel is above the HUD's ring.
  const auto spot = [&pic](const Colour& c) { return Find(pic, c, 60, 0, 740, 450); };
  std::vector<Spot> icons;
  for (const Colour& c : {kPSI_ICON, kINVISIBILITY_ICON, kTELEKINESIS_ICON, kFIRE_ICON, kOTHER_ICONS[0],
                          kOTHER_ICONS[1], kOTHER_ICONS[2], kOTHER_ICONS[3]}) {
    const Spot s = spot(c);
    if (s.n >= 40) icons.push_back(s);
  }
  const Spot icon = spot(wanted);
  if (icon.n < 40 || icons.size() < 6) return {};
  float cx = 0, cy = 0;
  for (const Spot& s : icons) {
    cx += s.x / icons.size();
    cy += s.y / icons.size();
  }
  float rx = 1, ry = 1;
  for (const Spot& s : icons) {
    rx = std::max(rx, std::fabs(s.x - cx));
    ry = std::max(ry, std::fabs(s.y - cy));
  }
  // Clockwise from straight up, in eighths of a turn.
  const float angle = std::atan2((icon.x - cx) / rx, (cy - icon.y) / ry);
  const int way = ((int)std::lround(angle / (3.14159265f / 4)) + 8) % 8;
  static const std::vector<std::string> kWays[8] = {{"w"}, {"w", "d"}, {"d"}, {"s", "d"},
                                                    {"s"}, {"s", "a"}, {"a"}, {"w", "a"}};
  return kWays[way];
}

bool SlotShows(const Picture& pic, const SeenSlot& slot, const Colour& colour) {
  float mean[3];
  return MeanColourIn(pic, slot.x0, slot.y0, slot.x1, slot.y1, colour, mean) > 120;
}

// On foot he runs fast (some 700 a second): towards a place he presses
// the keys that head there under the camera in short taps, each the
// shorter the nearer he is, and looks again after each; true once he is
// within reach of a point a little beside the landmark.
HandMove WalkTo(std::shared_ptr<Eyes> eyes, Landmark mark, float reach) {
  struct State {
    bool aimed = false;
    float x = 0, z = 0;
    double nextAt = 0;
  };
  auto st = std::make_shared<State>();
  return [=](HandPlayer& p, const HandView& v) {
    XKeys* keys = eyes->Keys();
    if (!keys || !v.s.valid) return false;
    if (!st->aimed) {
      const double a = p.Uneven(0, 6.283185307), r = p.Uneven(0, reach * 0.4);
      st->x = mark.x + (float)(r * std::cos(a));
      st->z = mark.z + (float)(r * std::sin(a));
      st->aimed = true;
    }
    const float d = std::hypot(st->x - v.s.x, st->z - v.s.z);
    if (d < reach) return true;
    if (v.seconds < st->nextAt) return false;
    const std::vector<std::string> way = SteerKeys(v.s.x, v.s.z, v.s.vx, v.s.vz, v.s.rx, v.s.rz, st->x, st->z, 0.0f);
    std::string chord;
    for (const std::string& k : way) chord += (chord.empty() ? "" : " ") + k;
    if (!chord.empty()) keys->Tap(chord, (int)std::max(70.0, std::min(450.0, d / 700.0 * 1000.0 * p.Uneven(0.4, 0.7))));
    st->nextAt = v.seconds + p.Uneven(0.25, 0.5);
    return false;
  };
}

// Turns to face the landmark: a short tap of the keys that head there (a
// step or so), then a moment's look.
HandMove Face(std::shared_ptr<Eyes> eyes, Landmark mark) {
  auto tappedAt = std::make_shared<double>(-1);
  return [=](HandPlayer& p, const HandView& v) {
    XKeys* keys = eyes->Keys();
    if (!keys || !v.s.valid) return false;
    if (*tappedAt < 0) {
      if (v.seconds < p.Uneven(0.2, 0.4)) return false;
      std::string chord;
      for (const std::string& k : SteerKeys(v.s.x, v.s.z, v.s.vx, v.s.vz, v.s.rx, v.s.rz, mark.x, mark.z, 0.0f))
        chord += (chord.empty() ? "" : " ") + k;
      if (!chord.empty()) keys->Tap(chord, (int)(1000 * p.Uneven(0.08, 0.14)));
      *tappedAt = v.seconds;
      return false;
    }
    if (v.seconds < *tappedAt + p.Uneven(0.4, 0.7)) return false;
    *tappedAt = -1;
    return true;
  };
}

// Opens the bubble: 2 until its cloud shows.
HandMove OpenBubble(std::shared_ptr<Eyes> eyes) {
  return [eyes](HandPlayer& p, const HandView& v) {
    return p.TapUntil(v, "2", [eyes](const HandView& w) {
      const Picture* pic = w.seconds > 0.3 ? eyes->Look() : nullptr;
      return pic && BubbleOpen(*pic);
    });
  };
}

// In the open bubble: the stick pushed towards the power's icon on the
// wheel and held, and the quick-pick key tapped, until the HUD shows the
// power on that key's quick pick. A press that does not take is made
// again after a look at the wheel.
HandMove PutOnQuickPick(std::shared_ptr<Eyes> eyes, Colour icon, Colour small, const char* szKey, SeenSlot slot) {
  struct State {
    std::vector<std::string> stick;
    double pushAt = -1, tapAt = -1;
  };
  auto st = std::make_shared<State>();
  return [=](HandPlayer& p, const HandView& v) {
    const Picture* pic = eyes->Look();
    XKeys* keys = eyes->Keys();
    if (!pic || !keys) return false;
    if (st->tapAt >= 0 && SlotShows(*pic, slot, small)) {
      keys->Hold({});
      return true;
    }
    if (st->stick.empty()) {
      st->stick = StickTowards(*pic, icon);
      if (st->stick.empty()) return false;
      std::string way;
      for (const std::string& k : st->stick) way += k;
      fprintf(stderr, "hand player: the icon is %s of the wheel's middle\n", way.c_str());
      st->pushAt = v.seconds + p.Uneven(0.2, 0.4);
      st->tapAt = -1;
    }
    if (v.seconds < st->pushAt) return false;
    keys->Hold(st->stick);
    if (st->tapAt < 0 && v.seconds >= st->pushAt + p.Uneven(0.5, 0.9)) {
      keys->Tap(szKey, (int)(1000 * p.Uneven(0.1, 0.25)));
      st->tapAt = v.seconds;
    } else if (st->tapAt >= 0 && v.seconds >= st->tapAt + 2.5) {
      // It did not take: the stick let go, a fresh look.
      keys->Hold({});
      st->stick.clear();
    }
    return false;
  };
}

// X until the bubble's cloud has gone (he looks twice) and his reports go
// on.
HandMove CloseBubble(std::shared_ptr<Eyes> eyes) {
  auto gone = std::make_shared<int>(0);
  return [eyes, gone](HandPlayer& p, const HandView& v) {
    return p.TapUntil(v, "x", [eyes, gone](const HandView& w) {
      const Picture* pic = w.seconds > 0.3 ? eyes->Look() : nullptr;
      if (!pic) return false;
      *gone = BubbleClosed(*pic) ? *gone + 1 : 0;
      return *gone >= 3 && InMode(w, kON_FOOT);
    });
  };
}

// The whole of picking a power: the bubble opened, the power put on the
// key's quick pick, the bubble closed.
std::vector<HandMove> SeenPickPower(std::shared_ptr<Eyes> eyes, Colour icon, Colour small, const char* szKey, SeenSlot slot) {
  return {OpenBubble(eyes), PutOnQuickPick(eyes, icon, small, szKey, slot), CloseBubble(eyes)};
}

HandRun PowersRoom() {
  auto eyes = std::make_shared<Eyes>();
  // The sample level: the ramp by the west wall up to the ledge in the
  // north-west corner, and the green door in the ledge's north-east corner.
  const Landmark rampFoot{"the foot of the ramp by the west wall", -850, -250, nullptr};
  const Landmark rampMiddle{"half way up the ramp", -860, 200, nullptr};
  const Landmark rampTop{"the top of the ramp, on the ledge", -850, 600, nullptr};
  const Landmark ledgeDoor{"the green door in the ledge's north-east corner", -590, 980, DoorGreen};
  // The powers' room: west of his way north the crate, and the floor
  // switch beyond it; the woodpile, and the lantern on the floor ahead.
  const Landmark target{"the target", 0, 200, nullptr};
  const Landmark beforeTarget{"where he comes in, some 450 short of the target", -100, -250, nullptr};
  const Landmark crate{"the crate", -300, -150, nullptr};
  const Landmark floorSwitch{"the floor switch", -450, 300, nullptr};
  const Landmark woodpile{"the woodpile", -200, 50, nullptr};
  const Landmark lantern{"the lantern", -100, -20, nullptr};
  const Landmark backFromLantern{"a few steps south of the lantern", -100, -280, nullptr};

  HandRun run;
  run.plan.prefix = "hand e2e";
  run.plan.talkHandler = kTALK;
  run.plan.moves = {
      // The camera's tour over: the level is his.
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.level == "CAKC" && w.cameraFree && InMode(w, kON_FOOT); });
      },
      // To the foot of the ramp and up it, between the west wall and the
      // rail, onto the ledge.
      WalkTo(eyes, rampFoot, 100),
      [walk = WalkTo(eyes, rampMiddle, 100)](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.y > 60 && v.s.x < -700) || walk(p, v);
      },
      [walk = WalkTo(eyes, rampTop, 80)](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.y > 140 && v.s.z > 520) || walk(p, v);
      },
      // Through the door in the ledge's corner: the room loads.
      [walk = WalkTo(eyes, ledgeDoor, 10)](HandPlayer& p, const HandView& v) {
        return v.level == "CAPO" || (walk(p, v) && false);
      },
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) { return w.level == "CAPO" && w.s.valid && w.seconds > 1.5; });
      },
      // Back where he came in, should the run into the door have carried
      // him on (it walked him off west once, where he looked past the
      // target and the blast found nothing to strike), and a step to face
      // the target: he looks the way he faces, and the last tap of a walk,
      // aside, left him looking at the crate.
      WalkTo(eyes, beforeTarget, 30), Face(eyes, target),
  };
  auto add = [&run](std::vector<HandMove> moves) {
    run.plan.moves.insert(run.plan.moves.end(), moves.begin(), moves.end());
  };
  // The bubble: the psi blast on E, invisibility on Q.
  add({OpenBubble(eyes), PutOnQuickPick(eyes, kPSI_ICON, SeenPsiRed, "e", kSEEN_E_SLOT),
       PutOnQuickPick(eyes, kINVISIBILITY_ICON, SeenInvisibilityGrey, "q", kSEEN_Q_SLOT), CloseBubble(eyes)});
  add({
      // E: the psi blast, again after a while until the target's board is
      // gone from the window.
      [eyes, before = -1](HandPlayer& p, const HandView& v) mutable {
        const Picture* pic = eyes->Look();
        if (pic && before < 0) before = Find(*pic, SeenBoard, 0, 0, 800, 450).n;
        return p.TapUntil(v, "e", [eyes, before](const HandView& w) {
          const Picture* seen = w.seconds > 1.0 ? eyes->Look() : nullptr;
          return seen && Find(*seen, SeenBoard, 0, 0, 800, 450).n < before / 4;
        });
      },
      // Q: he fades from sight; then he waits until he shows again.
      [eyes, shown = -1](HandPlayer& p, const HandView& v) mutable {
        const Picture* pic = eyes->Look();
        if (pic && shown < 0) shown = SuitShown(*pic);
        return p.TapUntil(v, "q", [eyes, shown](const HandView& w) {
          const Picture* seen = w.seconds > 0.5 ? eyes->Look() : nullptr;
          return seen && SuitShown(*seen) < shown / 3;
        });
      },
      [eyes](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [eyes](const HandView& w) {
          const Picture* pic = w.seconds > 1.0 ? eyes->Look() : nullptr;
          return pic && SuitShown(*pic) > 400;
        });
      },
  });
  // The bubble again: telekinesis on E in place of the psi blast.
  add(SeenPickPower(eyes, kTELEKINESIS_ICON, SeenTelekinesisPink, "e", kSEEN_E_SLOT));
  add({
      // Turned to the crate, E held: the claw takes the crate he looks at
      // and lifts it; the stick carries it over the floor switch, and E let
      // go throws it.
      [eyes, crate, floorSwitch, face = Face(eyes, crate), phase = 0, heldAt = 0.0f, carry = 0.0f,
       since = 0.0](HandPlayer& p, const HandView& v) mutable {
        XKeys* keys = eyes->Keys();
        if (!keys || !v.s.valid) return false;
        switch (phase) {
          case 0:
            if (!face(p, v)) return false;
            keys->Hold({"e"});
            since = v.seconds;
            phase = 1;
            return false;
          case 1:
            if (!InMode(v, kTELEKINESIS)) {
              // Nothing taken: let go, turn to it again and try again.
              if (v.seconds > since + 5.0) {
                keys->Hold({});
                phase = 0;
              }
              return false;
            }
            heldAt = v.s.t;
            carry = (float)p.Uneven(0.9, 1.4);
            phase = 2;
            return false;
          case 2: {
            if (v.s.t < heldAt + 0.5f) return false;
            std::vector<std::string> way =
                SteerKeys(crate.x, crate.z, v.s.vx, v.s.vz, v.s.rx, v.s.rz, floorSwitch.x, floorSwitch.z, 0.0f);
            way.insert(way.begin(), "e");
            keys->Hold(way);
            if (v.s.t < heldAt + 0.5f + carry) return false;
            // E up first (the throw), the stick a moment later.
            way.erase(way.begin());
            keys->Hold(way);
            phase = 3;
            return false;
          }
          default:
            keys->Hold({});
            return !InMode(v, kTELEKINESIS);
        }
      },
      [](HandPlayer& p, const HandView& v) { return p.HoldFor(v, {}, 1.5); },
      // A few steps on towards the woodpile and the lantern, short of the
      // lantern (W tapped).
      [](HandPlayer& p, const HandView& v) {
        return p.TapUntil(v, "w", [](const HandView& w) { return w.level == "CAPO" && w.s.valid && w.s.z > -200; });
      },
  });
  // The bubble once more: firestarting on Q in place of invisibility.
  add(SeenPickPower(eyes, kFIRE_ICON, SeenFireOrange, "q", kSEEN_Q_SLOT));
  add({
      Face(eyes, woodpile),
      // Q held until the woodpile burns.
      [eyes](HandPlayer& p, const HandView& v) {
        return p.HoldUntil(v, {"q"}, [eyes](const HandView& w) {
          const Picture* pic = w.seconds > 1.0 ? eyes->Look() : nullptr;
          return pic && Find(*pic, Flames, 0, 0, 590, 600).n > 150;
        });
      },
      // Space, and space again in the air: he springs off his companion.
      [eyes, jumpedAt = -10.0, second = false](HandPlayer& p, const HandView& v) mutable {
        XKeys* keys = eyes->Keys();
        if (v.action == "Double Jump") return true;
        if (!keys || !v.s.valid) return false;
        const bool up = v.action == "Jump" || v.action == "Fall" || v.s.y > 5.0f;
        if (!up && v.seconds - jumpedAt > 1.5 && v.seconds > 0.5) {
          keys->Tap("space", (int)(1000 * p.Uneven(0.09, 0.2)));
          jumpedAt = v.seconds;
          second = false;
        } else if (!second && v.seconds - jumpedAt > p.Uneven(0.3, 0.45)) {
          keys->Tap("space", (int)(1000 * p.Uneven(0.09, 0.2)));
          second = true;
        }
        return false;
      },
      [](HandPlayer& p, const HandView& v) {
        return p.WaitFor(v, [](const HandView& w) {
          return w.s.valid && w.s.y < 5.0f && w.action != "Jump" && w.action != "Double Jump" && w.action != "Fall" &&
                 w.seconds > 0.5;
        });
      },
      // Back a little should he stand at the lantern already (walking into
      // it picks it up), then into it: it goes into the knapsack, which
      // opens. (The jump off the companion by the lantern may have taken
      // it already: the knapsack stands open as he lands.)
      [walk = WalkTo(eyes, backFromLantern, 70)](HandPlayer& p, const HandView& v) {
        return (v.s.valid && v.s.z < -150) || InMode(v, kKNAPSACK) || walk(p, v);
      },
      [walk = WalkTo(eyes, lantern, 15)](HandPlayer& p, const HandView& v) {
        return InMode(v, kKNAPSACK) || (walk(p, v) && false);
      },
      // A look at it on the ring; X closes the knapsack.
      [](HandPlayer& p, const HandView& v) { return p.WaitFor(v, [](const HandView& w) { return w.seconds > 1.5; }); },
      [](HandPlayer& p, const HandView& v) {
        return p.TapUntil(v, "x", [](const HandView& w) { return InMode(w, kON_FOOT); });
      },
      [](HandPlayer& p, const HandView& v) { return p.HoldFor(v, {}, 1.0); },
  });
  // Every move first tells his eyes where the game's window is.
  for (HandMove& move : run.plan.moves)
    move = [eyes, move](HandPlayer& p, const HandView& v) {
      eyes->See(p);
      return move(p, v);
    };
  run.check = [](const std::string& out) {
    ExpectSaidBefore(out, "sample level: on to the powers", "powers: begin");
    // The room's stages, in order.
    ExpectStagesInOrder(out, "powers",
                        {"start", "bubble open", "quick pick", "psi blast", "target broken", "invisible",
                         "visible again", "telekinesis ready", "crate held", "crate thrown", "switch pressed",
                         "firestarting ready", "fire started", "alight", "companion", "lantern picked up",
                         "knapsack open", "knapsack closed"});
    // He came up the ramp onto the ledge before the room, and in the room
    // he carried the crate by telekinesis and stood at the knapsack.
    const size_t room = out.find("hand e2e: level CAPO");
    ASSERT_NE(std::string::npos, room) << out;
    bool ledge = false;
    for (const PlayState& s : Reports(out.substr(0, room))) ledge = ledge || (s.y > 140 && s.z > 500);
    EXPECT_TRUE(ledge) << "never on the ledge before the room";
    bool carried = false, knapsack = false;
    for (const PlayState& s : Reports(out.substr(room))) {
      carried = carried || s.handler == kTELEKINESIS;
      knapsack = knapsack || (carried && s.handler == kKNAPSACK);
    }
    EXPECT_TRUE(carried) << "never in telekinesis";
    EXPECT_TRUE(knapsack) << "never in the knapsack after telekinesis";
  };
  return run;
}

const bool kPowersRegistered = RegisterPlan("powers", PowersRoom);

// From the sample level's start up onto the ledge and through its door,
// each power the room asks for put on a quick pick and used: the room's
// stages all said, in order.
TEST(HandPowersEndToEnd, ThePowersRoomIsFinishedByHandFromItsDoor) { ReplayCommitted("powers"); }

}  // namespace
}  // namespace hand
}  // namespace sample

#endif

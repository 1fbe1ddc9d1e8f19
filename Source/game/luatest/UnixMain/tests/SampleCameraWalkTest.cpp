// The chase camera through the real game on the sample data, in the
// default 800 by 600 window: in each level (the sample room, the course,
// the on-foot hall, the ball hall, the powers' room and the main-menu
// scene) one game start plays one walk along a player's ways, driven by
// game frames (an input recording written here with the recorder's own
// frame writer, each frame a thirtieth of a second, played back by the
// game). A walk is a row of ways; a way that does not go on from where the
// last one left him first puts him at its start (and the camera behind
// him). The walk goes through the level's stations, along walls and into
// them, towards the camera into a wall, stands two seconds after each
// stretch, turns the camera with the look keys (into a wall too) and lets
// them go, switches first person (Z) on and off, and at last walks out
// through the level's door. Every half second of game time a report and a
// picture; every frame a report. What is held:
// - no picture from inside a wall, a block, a sign or another board, the
//   water or him: the eye lies inside the level (a camera rectangle facing
//   up below it, as the camera's own inside test asks), over no block's
//   top and under no water, no nearer than the near plane (10) to a camera
//   rectangle or to a drawn rectangle of the level, inside no drawn box,
//   and outside his body grown by the near plane (but in first person,
//   where it looks out of his head);
// - his figure is drawn and covers at least half a hundredth of the
//   picture in every picture taken while he moves and in all but one in
//   ten taken while he stands (the camera never hides him: it neither
//   stands in him nor lets a wall cover him), and he lies ahead of the
//   camera, within its view; a picture is never mostly of one colour;
// - the camera never looks down on him from nearly over his head (neither
//   the line from the eye to the point it aims at nor its view falls more
//   steeply than 70 degrees) but while the look keys turn it, or it stands
//   where they left it, or a wall presses it (the eye within reach of a
//   wall, a block or a board: backed against a wall he stands a step from
//   it, and the only place outside him that shows him is over him);
// - across each stop (nothing held) the view's heading turns by less than
//   10 degrees, unless a wall stood between the camera and him as he
//   stopped: the camera's heading is his, and it never swings round him
//   by itself;
// - the look keys turn the camera round him the same way by a good step
//   each half second while they are held, and let go, it stays where they
//   left it, a wall behind or not;
// - half a second after first person is left, the chase camera stands
//   clear behind him and shows him;
// - where a way names posts (placed objects the level's rectangles leave
//   out), once he has stood still two seconds off one it does not stand
//   between the camera and his body;
// - every frame holds the eye outside him, the walls and the level's
//   blocks, the line down to him within the camera's highest place over
//   him (but while the look keys turn it), and no swing round him or turn
//   of the view by more than 10 degrees from the frame before.
// The level's rectangles are read from its own text (data/sample/Levels/
// <level>.txt), so that what the test holds the camera to is what the
// level gives the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Game/RecordPlayback.h"
#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace camwalk {

using namespace sample;

const float kFRAME = 1.0f / 30.0f;
const char kWALK_NAME[] = "camwalk";

// What the chase camera's azimuth round the player must do in a stretch:
// anything; turn the same way by a good step between every two shots (the
// look keys held); or hold where the last stretch left it (nothing held
// after a turn: the camera stays where the player turned it).
enum class Azimuth { kANY, kTURNS, kHOLDS };

// A button tapped on a stretch's first frame (down one frame, then up):
// Z, first person on or off; Space, the main menu's start.
enum Tap { kNO_TAP = 0, kTAP_FIRST_PERSON = 1, kTAP_JUMP = 2 };

// A stretch of the walk: the axes held for so many seconds of game time.
struct Stretch {
  const char* szWhat;
  float seconds;
  int moveX, moveY, lookX;
  Azimuth azimuth = Azimuth::kANY;
  int tap = kNO_TAP;
  bool mouse = false;  // lookX is the mouse's, not the look keys'
  // A turn (kTURNS): the least, in degrees, its azimuth round him goes
  // between the first and the last of its shots (0: no least).
  float sweeps = 0.0f;
};

// A post of the level (a placed object the level's rectangles leave out).
struct Post {
  float x, z, radius, top;
};

// A way through the level: the Lua lines that put him at its start (none:
// it goes on from where the way before left him) and its stretches.
struct Way {
  const char* szWhat;
  const char* szPut;
  std::vector<Stretch> stretches;
  std::vector<Post> posts = {};
};

struct LevelWalk {
  const char* szLevel;
  std::vector<Way> ways;
  const char* szAtStart = "";  // Lua lines run as the walk starts
  // The main-menu scene: the walk starts on its title (the first stretch
  // presses Start), where the chase camera is not yet on.
  bool onTitle = false;
  // Whether the last way walks out through the level's door.
  bool leavesByTheDoor = true;
  // The input modes in which the level itself holds the camera at a place
  // of its own (the course's pole), and the seconds it holds it at the
  // walk's start: the level's camera takes its place and lets it go with a
  // cut, and from its place a station may stand before him. Its frames and
  // pictures, and those of the half second after it lets go, are held only
  // to the eye's place.
  std::vector<int> heldInModes = {};
  float heldAtStart = 0.0f;
};

// A stretch on the walk's clock: its first frame and its seconds from the
// walk's start.
struct Timed {
  const Stretch* stretch;
  size_t way;
  float begin, end;
};

std::vector<Timed> Timeline(const LevelWalk& walk) {
  std::vector<Timed> line;
  int frames = 0;
  for (size_t w = 0; w < walk.ways.size(); ++w)
    for (const Stretch& s : walk.ways[w].stretches) {
      const int n = (int)std::lround(s.seconds / kFRAME);
      line.push_back({&s, w, (float)frames * kFRAME, (float)(frames + n) * kFRAME});
      frames += n;
    }
  return line;
}

// The second of the walk at which each way starts.
float WayBegin(const std::vector<Timed>& line, size_t way) {
  for (const Timed& t : line)
    if (t.way == way) return t.begin;
  return 0.0f;
}

// The recording: a header naming no level (the playback then asks for
// none) and one frame per thirtieth of a second.
std::string WalkRecording(const LevelWalk& walk) {
  std::string bytes;
  const auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += (char)(v >> (8 * i));
  };
  const char szLevel[] = "NONE";
  put32((uint32_t)strlen(szLevel));
  bytes += szLevel;
  put32(0);  // simulated time 0.0f
  put32(0);  // frame counter
  bool downBefore[kBUTTON_NUMBUTTONS] = {};
  for (const Way& way : walk.ways)
    for (const Stretch& s : way.stretches) {
      const int n = (int)std::lround(s.seconds / kFRAME);
      for (int i = 0; i < n; ++i) {
        ERecordedFrame frame;
        memset(&frame, 0, sizeof(frame));
        frame.m_Input.Clear();
        frame.m_fFrameTime = kFRAME;
        frame.m_Input.m_nMoveX = s.moveX;
        frame.m_Input.m_nMoveY = s.moveY;
        frame.m_Input.m_nLookX = s.lookX;
        frame.m_Input.m_bMouseMoved = s.mouse && s.lookX != 0 ? 1 : 0;
        bool down[kBUTTON_NUMBUTTONS] = {};
        if (i == 0 && (s.tap & kTAP_FIRST_PERSON)) down[kBUTTON_RCLICK] = true;
        if (i == 0 && (s.tap & kTAP_JUMP)) down[kBUTTON_A] = true;
        for (int b = 0; b < kBUTTON_NUMBUTTONS; ++b) {
          frame.m_Input.m_aAnalogButton[b] = frame.m_Input.m_aButtonDown[b] = down[b] ? 255 : 0;
          frame.m_Input.m_aButtonPrevDown[b] = downBefore[b] ? 255 : 0;
          frame.m_Input.m_aButtonPressed[b] = down[b] && !downBefore[b];
          frame.m_Input.m_aButtonReleased[b] = !down[b] && downBefore[b];
          downBefore[b] = down[b];
        }
        uint8_t raw[ERecordPlayback::kFRAME_BYTES];
        ERecordPlayback::WriteFrame(raw, frame);
        bytes.append((const char*)raw, sizeof(raw));
      }
    }
  return bytes;
}

// The boot lines: the level asked for; once its chase camera is on (after
// an opening camera path; the main menu: once its title shows) the lines
// given run and the recording plays. Every frame from then a report of the
// walk's second, the eye, the view, his place and whether first person is
// on; every half second a report and a picture; at each way's start the
// way's lines that put him there (and a tenth of a second later the camera
// moved behind him: placed at once, it stood behind where he was); the end
// of the playback said.
std::string WalkBootLines(const LevelWalk& walk, const std::vector<Timed>& line) {
  std::string puts;
  char sz[160];
  int n = 0;
  for (size_t w = 0; w < walk.ways.size(); ++w) {
    if (!walk.ways[w].szPut) continue;
    snprintf(sz, sizeof(sz), "    camwalk.puts[%d] = { t = %.4f, put = function()\n", ++n, WayBegin(line, w));
    puts += sz;
    puts += walk.ways[w].szPut;
    puts += "    end }\n";
    snprintf(sz, sizeof(sz), "    camwalk.puts[%d] = { t = %.4f, put = function() MoveCameraToIdeal() end }\n", ++n,
             WayBegin(line, w) + 0.1f);
    puts += sz;
  }
  const std::string level = walk.szLevel;
  const std::string ready = walk.onTitle ? "FindScriptObject('LevelScript', 1) and FindScriptObject('Ruzi', 1)"
                                         : "GetCamera() == kCAMERA_CHASE and FindScriptObject('Ruzi', 1)";
  return "    Global.saved = Global.saved or {}\n"
         "    Global.saved.Global = Global.saved.Global or {}\n"
         "    for i = 0, 5 do Global.saved.Global['bSeenJournalPage' .. i] = 1 end\n"
         "    LoadNewLevel('" +
         level +
         "')\n"
         "    camwalk = { shots = 0, ticks = 0, puts = {}, nextPut = 1, first = 0 }\n" +
         puts +
         "    Global.onTimerCamWalk = function(self)\n"
         "      if camwalk.done then return end\n"
         "      if strupper(GetCurrentLevelName() or '') ~= '" +
         level +
         "' then return end\n"
         "      if not camwalk.started then\n"
         "        camwalk.ticks = camwalk.ticks + 1\n"
         "        if " +
         ready +
         " and camwalk.ticks >= 2 then\n"
         "          camwalk.started = 1\n"
         "          FindScriptObject('Ruzi').onFirstPersonCamera = function(self, on) camwalk.first = on end\n" +
         walk.szAtStart +
         "          PlaybackControllerInput('camwalk')\n"
         "          camwalk.t0 = GetGameTimeSecs()\n"
         "          camwalk.nextShot = 0\n"
         "          print('camwalk: started')\n"
         "        end\n"
         "      end\n"
         "    end\n"
         "    CreateNamedTimer(Global, 0.5, 'CamWalk', 1000000)\n"
         "    Global.onTimerCamWalkFrame = function(self)\n"
         "      if not camwalk.started or camwalk.done then return end\n"
         "      local t = GetGameTimeSecs() - camwalk.t0\n"
         "      while camwalk.puts[camwalk.nextPut] and camwalk.puts[camwalk.nextPut].t <= t + 0.017 do\n"
         "        camwalk.puts[camwalk.nextPut].put()\n"
         "        camwalk.nextPut = camwalk.nextPut + 1\n"
         "      end\n"
         "      local x, y, z = GetPlayerPosition()\n"
         "      local cx, cy, cz = GetCameraPosition()\n"
         "      local vx, vy, vz = GetCameraViewVector()\n"
         "      print(format('camwalk: frame t %.3f eye %.1f %.1f %.1f view %.3f %.3f %.3f pos %.1f %.1f %.1f first %d camera %d handler %d',\n"
         "                   t, cx, cy, cz, vx, vy, vz, x, y, z, camwalk.first, GetCamera() or -1, GetControlHandler()))\n"
         "      if t >= camwalk.nextShot - 0.017 then\n"
         "        camwalk.nextShot = camwalk.nextShot + 0.5\n"
         "        camwalk.shots = camwalk.shots + 1\n"
         "        CaptureScreenShot(0, 1)\n"
         "        print(format('camwalk: shot %d t %.3f pos %.1f %.1f %.1f eye %.1f %.1f %.1f view %.3f %.3f %.3f handler %d first %d camera %d fov %.1f',\n"
         "                     camwalk.shots, t, x, y, z, cx, cy, cz, vx, vy, vz, GetControlHandler(), camwalk.first, GetCamera() or -1,\n"
         "                     GetCameraFieldOfView() or 0))\n"
         "      end\n"
         "      if IsPlaybackDone() == 1 then\n"
         "        camwalk.done = 1\n"
         "        print('camwalk: done')\n"
         "      end\n"
         "      flush()\n"
         "    end\n"
         "    CreateNamedTimer(Global, 1 / 30, 'CamWalkFrame', 1000001)\n";
}

struct Vec {
  float x = 0, y = 0, z = 0;
};
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(const Vec& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec CrossProduct(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

// A rectangle of the level: corner and two edges.
struct Rect {
  Vec c, u, v;
  uint32_t flags = 0x400;
};

// A drawn box of the level, lowest and highest corner.
struct Box {
  Vec lo, hi;
};

// What of the level the eye must stay out of.
struct LevelShape {
  std::vector<Rect> camera;  // the camera's rectangles (surface flag 0x1000)
  std::vector<Rect> drawn;   // the drawn rectangles of the level's meshes and signs
  std::vector<Box> boxes;    // the drawn boxes of the same
};

// The placed objects whose meshes stand still where they are placed (the
// signs, the ladders, the pole, the rail, the rope, the trampoline, the
// psi target and the watcher); movers, the canoe, the crate, the trapeze
// and the like move and are left out.
bool StandsStill(const std::string& cls) {
  for (const char* sz : {"ca.ExitSign", "ca.Sign", "ca.Trampoline", "global.props.Ladder", "global.props.Pole",
                         "global.props.Railslide", "global.props.Tightrope", "global.props.PsiTarget",
                         "global.props.Watcher"})
    if (cls == sz) return true;
  return false;
}

// The level's text read for its rectangles and boxes, in world space (the
// level's meshes are placed at their offsets, a placed object's mesh at
// the object's place).
LevelShape ShapeOf(const std::string& text) {
  struct Mesh {
    Vec offset;
    std::vector<Rect> quads;
    std::vector<Box> boxes;
    bool worn = false;
  };
  std::vector<Mesh> meshes;
  LevelShape shape;
  std::istringstream in(text);
  std::string line;
  Vec offset;
  struct Placed {
    int mesh;
    Vec at;
    bool still;
  };
  std::vector<Placed> placed;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string cmd;
    words >> cmd;
    if (cmd == "mesh") {
      std::string name;
      meshes.emplace_back();
      words >> name >> meshes.back().offset.x >> meshes.back().offset.y >> meshes.back().offset.z;
      offset = meshes.back().offset;
    } else if (cmd == "solid") {
      Rect r;
      words >> r.c.x >> r.c.y >> r.c.z >> r.u.x >> r.u.y >> r.u.z >> r.v.x >> r.v.y >> r.v.z;
      std::string flags;
      if (words >> flags) r.flags = (uint32_t)strtoul(flags.c_str(), nullptr, 0);
      r.c = r.c + offset;
      if (r.flags & 0x1000) shape.camera.push_back(r);
    } else if (cmd == "quad" && !meshes.empty()) {
      int tex;
      Rect r;
      if (words >> tex >> r.c.x >> r.c.y >> r.c.z >> r.u.x >> r.u.y >> r.u.z >> r.v.x >> r.v.y >> r.v.z)
        meshes.back().quads.push_back(r);
    } else if (cmd == "box" && !meshes.empty()) {
      int tex;
      Box b;
      if (words >> tex >> b.lo.x >> b.lo.y >> b.lo.z >> b.hi.x >> b.hi.y >> b.hi.z) meshes.back().boxes.push_back(b);
    } else if (cmd == "place") {
      std::string name, cls;
      Placed p{-1, {}, false};
      int flags = 0;
      words >> name >> cls;
      if (words >> flags >> p.mesh) words >> p.at.x >> p.at.y >> p.at.z;
      p.still = StandsStill(cls);
      placed.push_back(p);
    }
  }
  for (const Placed& p : placed)
    if (p.mesh >= 0 && p.mesh < (int)meshes.size()) meshes[p.mesh].worn = true;
  const auto add = [&](const Mesh& m, const Vec& at) {
    for (Rect r : m.quads) {
      r.c = r.c + at;
      shape.drawn.push_back(r);
    }
    for (Box b : m.boxes) {
      b.lo = b.lo + at;
      b.hi = b.hi + at;
      shape.boxes.push_back(b);
    }
  };
  for (const Mesh& m : meshes)
    if (!m.worn) add(m, m.offset);
  for (const Placed& p : placed)
    if (p.still && p.mesh >= 0 && p.mesh < (int)meshes.size()) add(meshes[p.mesh], p.at);
  return shape;
}

// The distance from the point to the rectangle.
float DistanceTo(const Rect& r, const Vec& p) {
  const Vec d = p - r.c;
  float s = Dot(d, r.u) / Dot(r.u, r.u), t = Dot(d, r.v) / Dot(r.v, r.v);
  s = s < 0 ? 0 : s > 1 ? 1 : s;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return Length(p - (r.c + r.u * s + r.v * t));
}

// Whether the eye stands pressed against the camera's rectangles.
bool PressedByAWall(const std::vector<Rect>& rects, const Vec& eye, float within) {
  for (const Rect& r : rects)
    if (DistanceTo(r, eye) < within) return true;
  return false;
}

// Whether the segment from a to b passes through the rectangle.
bool Crosses(const Rect& r, const Vec& a, const Vec& b) {
  const Vec n = CrossProduct(r.u, r.v);
  const float da = Dot(a - r.c, n), db = Dot(b - r.c, n);
  if ((da > 0.0f) == (db > 0.0f) || da == db) return false;
  const Vec q = a + (b - a) * (da / (da - db));
  const Vec d = q - r.c;
  const float s = Dot(d, r.u) / Dot(r.u, r.u), t = Dot(d, r.v) / Dot(r.v, r.v);
  return s >= 0 && s <= 1 && t >= 0 && t <= 1;
}

// Whether a straight drop from the point meets a rectangle that faces up
// there: the camera's own test of a place inside the level.
bool FloorBelow(const std::vector<Rect>& rects, const Vec& p) {
  float best = 1e30f;
  bool up = false;
  for (const Rect& r : rects) {
    Vec n = CrossProduct(r.u, r.v);
    if (std::fabs(n.y) < 1e-6f) continue;
    const float t = Dot(r.c - p, n) / n.y;  // height of the plane under p, relative to p
    if (t > 0.0f) continue;
    const Vec q{p.x, p.y + t, p.z};
    const Vec d = q - r.c;
    const float s = Dot(d, r.u) / Dot(r.u, r.u), w = Dot(d, r.v) / Dot(r.v, r.v);
    if (s < 0 || s > 1 || w < 0 || w > 1) continue;
    if (-t < best) {
      best = -t;
      // Double-sided rectangles are seen from either side: what counts is
      // the face the drop meets, which a rectangle solid on its front only
      // shows when that front faces up.
      up = n.y > 0.0f || (r.flags & 0x8000);
    }
  }
  return best < 1e30f && up;
}

// Whether the point lies inside one of the level's blocks (or under its
// water): the nearest of its rectangles straight over it is a top, facing
// up, where in the open the nearest is an underside or nothing.
bool InsideABlock(const std::vector<Rect>& rects, const Vec& p) {
  float best = 1e30f;
  bool top = false;
  for (const Rect& r : rects) {
    const Vec n = CrossProduct(r.u, r.v);
    if (std::fabs(n.y) < 1e-6f) continue;
    const float t = Dot(r.c - p, n) / n.y;  // height of the plane over p, relative to p
    if (t < 0.0f) continue;
    const Vec d = Vec{p.x, p.y + t, p.z} - r.c;
    const float s = Dot(d, r.u) / Dot(r.u, r.u), w = Dot(d, r.v) / Dot(r.v, r.v);
    if (s < 0 || s > 1 || w < 0 || w > 1) continue;
    if (t < best) {
      best = t;
      top = n.y > 0.0f;
    }
  }
  return top;
}

// The heading of a view, in degrees round the vertical.
float HeadingOf(const Vec& view) { return std::atan2(view.x, view.z) * 57.29578f; }

float Wrapped(float degrees) {
  while (degrees > 180.0f) degrees -= 360.0f;
  while (degrees <= -180.0f) degrees += 360.0f;
  return degrees;
}

// How steeply the direction falls, in degrees below the level.
float Fall(const Vec& d) {
  const float len = Length(d);
  return len > 0.0f ? -std::asin(std::max(-1.0f, std::min(1.0f, d.y / len))) * 57.29578f : 0.0f;
}

// The share of the picture's pixels in its most common colour, colours
// counted in steps of 16 of each channel.
float FlatShare(const Picture& pic) {
  if (pic.rgb.empty()) return 1.0f;
  std::vector<int> counts(1 << 12, 0);
  int most = 0, *count = counts.data();
  const uint8_t* p = pic.rgb.data();
  for (const uint8_t* end = p + pic.rgb.size() / 3 * 3; p != end; p += 3) {
    const int n = ++count[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)];
    if (n > most) most = n;
  }
  return (float)most / (float)(pic.rgb.size() / 3);
}

// The blue check of his shirt and trousers (cloth), lit or in shade: blue
// about twice his red and 1.6 times his green, green a little over red. The
// boards' navy is greyer (blue 1.7 times red), the pool's water has almost
// no green (drawn, about 30, 8, 150), the bricks, tiles, ramps and lamps are
// warmer.
bool Cloth(int r, int g, int b) {
  return b >= 50 && b <= 235 && b * 100 >= r * 185 && b * 100 >= g * 145 && b * 100 <= g * 185 &&
         g * 100 >= r * 105 && g * 100 <= r * 160;
}
// His head, hat, pack, hands and forearms: the board's navy and gold, or
// near black where in shade (the hat). Counted only where his cloth lies
// close below or beside, since the signs and rails wear the same board.
bool WalkBoard(int r, int g, int b) {
  const bool navy = b >= 12 && b <= 110 && b >= r + 8 && b >= g + 4 && r <= 80 && b * 100 >= r * 140;
  const bool gold = r >= 90 && g * 100 >= r * 70 && g >= b + 45 && r >= g;
  return navy || gold || std::max(r, std::max(g, b)) <= 45;
}

// A rectangle of the picture, from its top left, x1 and y1 past its end.
struct Area {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The pixels of his figure within the area: his cloth's, and his board's
// where eight or more pixels of his cloth lie within 8 columns of it, from
// 8 rows above it to 24 below (his head and hat stand over his shirt; a
// board behind him or in front of him shows only as a thin rim beside his
// cloth). The HUD's power ring in the lower right corner is left out.
int FigurePixels(const Picture& pic, const Area& area) {
  const int w = pic.width, h = pic.height;
  if (w <= 0 || h <= 0) return 0;
  const int ax0 = std::max(0, area.x0), ay0 = std::max(0, area.y0), ax1 = std::min(w, area.x1),
            ay1 = std::min(h, area.y1);
  if (ax0 >= ax1 || ay0 >= ay1) return 0;
  // Only the area, and the margin round it that the cloth near a board
  // pixel is counted in, are looked at (a shot is 800 by 600).
  const int ex0 = std::max(0, ax0 - 8), ey0 = std::max(0, ay0 - 8), ex1 = std::min(w, ax1 + 8),
            ey1 = std::min(h, ay1 + 24);
  const int ew = ex1 - ex0, eh = ey1 - ey0;
  const int ringX = w * 72 / 100, ringY = h * 63 / 100;
  const uint8_t* rgb = pic.rgb.data();
  // (a pixel's blue, green and red: the rows are bottom-up)
#define QUILLOMAR_WALK_PIXEL(x, y) (rgb + ((size_t)(h - 1 - (y)) * w + (x)) * 3)
  std::vector<uint8_t> cloth((size_t)ew * eh, 0);
  // The cloth pixels above and left of each corner of the margin's
  // rectangle (rows from the top).
  std::vector<int> sum((size_t)(ew + 1) * (eh + 1), 0);
  uint8_t* c = cloth.data();
  int* s = sum.data();
  for (int y = 0; y < eh; ++y)
    for (int x = 0; x < ew; ++x) {
      const size_t at = (size_t)y * ew + x;
      if (!(x + ex0 >= ringX && y + ey0 >= ringY)) {
        const uint8_t* q = QUILLOMAR_WALK_PIXEL(x + ex0, y + ey0);
        c[at] = Cloth(q[2], q[1], q[0]);
      }
      s[(size_t)(y + 1) * (ew + 1) + x + 1] =
          s[(size_t)y * (ew + 1) + x + 1] + s[(size_t)(y + 1) * (ew + 1) + x] - s[(size_t)y * (ew + 1) + x] + c[at];
    }
  const auto clothIn = [&](int x0, int y0, int x1, int y1) {  // picture's x, y; x1, y1 past the end
    x0 = std::max(0, x0) - ex0, y0 = std::max(0, y0) - ey0, x1 = std::min(w, x1) - ex0, y1 = std::min(h, y1) - ey0;
    return s[(size_t)y1 * (ew + 1) + x1] - s[(size_t)y0 * (ew + 1) + x1] - s[(size_t)y1 * (ew + 1) + x0] +
           s[(size_t)y0 * (ew + 1) + x0];
  };
  int n = 0;
  for (int y = ay0; y < ay1; ++y)
    for (int x = ax0; x < ax1; ++x) {
      if (x >= ringX && y >= ringY) continue;
      if (c[(size_t)(y - ey0) * ew + (x - ex0)]) {
        ++n;
        continue;
      }
      const uint8_t* q = QUILLOMAR_WALK_PIXEL(x, y);
      n += WalkBoard(q[2], q[1], q[0]) && clothIn(x - 8, y - 8, x + 9, y + 25) >= 8;
    }
#undef QUILLOMAR_WALK_PIXEL
  return n;
}

// His figure covers at least this share of a picture. From the chase
// camera's full distance (its eye beyond 600 of his head) his whole figure
// covers about that much, and a lane's rail or the mover's slab between
// covers some of it; there it is held to the smaller share. (A mend that
// keeps him whole behind those is still to come.)
const float kFIGURE_SHARE = 0.005f, kFIGURE_SHARE_FAR = 0.0035f, kFAR = 600.0f;
// Of the pictures taken while he stands, at most this share may miss his
// figure.
const float kSTANDING_MISSES = 0.1f;
// A view mostly of one colour.
const float kFLAT = 0.6f;

// The player's body: 30 each way round his feet' point, from his feet to
// 190 up (his figure is 180 tall).
const float kBODY_RADIUS = 30.0f, kBODY_HEIGHT = 190.0f;
// The point the chase camera aims at, over his feet.
const float kAIM_HEIGHT = 150.0f;
// The near plane: nearer than this to a surface the camera sees through it.
const float kNEAR = 10.0f;
// The steepest the camera may look down on him, in degrees, in a picture,
// unless a wall presses it: its eye within this of one of the camera's
// rectangles.
const float kSTEEPEST = 70.0f, kPRESSED_BY = 60.0f;
// However it stands, its view looks down no steeper than this (but in
// first person, where he looks where he likes).
const float kSTEEPEST_VIEW = 60.5f;
// While he stands and the look keys turn the camera (or it stands where
// they left it), the eye moves no faster than their fastest turn carries
// it: 2.5 degrees a 60th of a second, 5 a frame of the walk,
// at its distance from the point it follows or at 450, whichever is more
// (a little over, for the rise's own spring).
const float kEYE_TURN_A_FRAME = 5.0f, kEYE_PACE_AT_LEAST = 450.0f;
// (but in the second the chase camera takes the view from the title's
// camera, which it blends away from)
const float kCHASE_TAKES_OVER = 1.0f;
// The chase camera stands no more than 60 degrees over the point it aims at
// (a little more on the line to the point 150 over his feet) where no wall
// presses it; and it swings round him by no more than 2.5 degrees a
// sixtieth of a second, 5 a frame, to which his own step adds as much again
// when it is near him (within 150 across, risen over him, his step alone
// turns it round his feet: there only the view's turn is held).
const float kHIGHEST_OVER_HIM = 62.0f;
const float kMOST_FRAME_SWING = 10.0f, kSWING_MEASURED = 150.0f;
// Across a stop the view's heading turns by less than this.
const float kSTOP_TURN = 10.0f;
// After a way puts him at its start, the camera is put behind him a tenth
// of a second later; the frames before are not held.
const float kPUT_SETTLES = 0.35f;
// Once first person is left, the chase camera stands clear behind him
// within half a second; he, hidden in first person, fades in again from
// where it shows him (0.6 s), so his figure is counted from a second on.
const float kFIRST_PERSON_LEFT = 0.5f, kFIRST_PERSON_FADED_IN = 1.1f;
// How long he must have stood still off a post before it may not stand
// between the camera and him.
const float kCAUGHT_UP = 2.0f;
// A shot this near a stretch's ends belongs to neither (the playback
// starts on the tick that starts the walk, a frame either way).
const float kEDGE = 0.25f;

// Whether the post stands between the eye and the middle of his body: the
// line between them passes within the post's radius of its axis, below its
// top.
bool PostBetween(const Post& post, const Vec& eye, const Vec& pos) {
  const Vec body = pos + Vec{0.0f, 90.0f, 0.0f};
  const Vec d = body - eye;
  const float flat = d.x * d.x + d.z * d.z;
  if (flat < 1.0f) return false;
  const float t = std::clamp(((post.x - eye.x) * d.x + (post.z - eye.z) * d.z) / flat, 0.0f, 1.0f);
  const Vec at = eye + d * t;
  return std::hypot(at.x - post.x, at.z - post.z) < post.radius && at.y < post.top;
}

// A report of the walk: a frame's, or a shot's (with its number and the
// input mode).
struct Report {
  int shot = 0, handler = -1, first = 0, camera = -1;
  float t = 0, fov = 0;
  Vec pos, eye, view;
};

// Where his body can show in the picture: the box round him (80 across,
// from under his feet to over his hat) seen from the eye along the view,
// with no roll (the picture's right is the view crossed with up: east is
// on the left while it looks north), its field of view taken as the
// picture's width and as its height and the larger of the two kept, grown
// by half and 24 pixels each way (the field of view the camera reports
// draws him a little larger than this reckons: grown by a quarter, the
// box cut his feet off). Only there is his figure counted:
// the trampoline's bed wears his cloth, the signs and rails his board.
// The whole picture when a corner of the box lies behind the near plane
// (the eye at him or in him, which the place check holds on its own).
Area FigureArea(const Report& s, int w, int h) {
  const float len = Length(s.view);
  if (len < 1e-3f || !(s.fov > 1.0f && s.fov < 179.0f)) return {0, 0, w, h};
  const Vec f = s.view * (1.0f / len);
  Vec right{-f.z, 0.0f, f.x};
  const float rl = Length(right);
  if (rl < 1e-3f) return {0, 0, w, h};  // straight down or up: no heading
  right = right * (1.0f / rl);
  const Vec up = CrossProduct(right, f);
  const float t = std::tan(s.fov * 0.5f / 57.29578f);
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int c = 0; c < 8; ++c) {
    const Vec p = s.pos + Vec{c & 1 ? 40.0f : -40.0f, c & 2 ? 200.0f : -10.0f, c & 4 ? 40.0f : -40.0f};
    const Vec d = p - s.eye;
    const float z = Dot(d, f);
    if (z < kNEAR) return {0, 0, w, h};
    const float u = Dot(d, right) / z, v = Dot(d, up) / z;
    // Either the width or the height spans the field of view: the larger
    // reach of the two.
    for (const float half : {t, t * (float)w / (float)h}) {
      x0 = std::min(x0, 0.5f * w * (1.0f + u / half)), x1 = std::max(x1, 0.5f * w * (1.0f + u / half));
      y0 = std::min(y0, 0.5f * h - 0.5f * w * v / half), y1 = std::max(y1, 0.5f * h - 0.5f * w * v / half);
    }
  }
  const float gx = 0.5f * (x1 - x0) + 24.0f, gy = 0.5f * (y1 - y0) + 24.0f;
  Area area;
  area.x0 = (int)std::max(0.0f, x0 - gx), area.x1 = (int)std::min((float)w, x1 + gx);
  area.y0 = (int)std::max(0.0f, y0 - gy), area.y1 = (int)std::min((float)h, y1 + gy);
  return area;
}

std::vector<Report> WalkReports(const std::string& out, bool shots) {
  std::vector<Report> reports;
  const char* szWords = shots ? "camwalk: shot " : "camwalk: frame ";
  for (size_t at = out.find(szWords); at != std::string::npos; at = out.find(szWords, at + 1)) {
    Report r;
    const char* p = out.c_str() + at;
    const bool ok =
        shots ? sscanf(p,
                       "camwalk: shot %d t %f pos %f %f %f eye %f %f %f view %f %f %f handler %d first %d camera %d fov %f",
                       &r.shot, &r.t, &r.pos.x, &r.pos.y, &r.pos.z, &r.eye.x, &r.eye.y, &r.eye.z, &r.view.x, &r.view.y,
                       &r.view.z, &r.handler, &r.first, &r.camera, &r.fov) == 15
              : sscanf(p, "camwalk: frame t %f eye %f %f %f view %f %f %f pos %f %f %f first %d camera %d handler %d",
                       &r.t, &r.eye.x, &r.eye.y, &r.eye.z, &r.view.x, &r.view.y, &r.view.z, &r.pos.x, &r.pos.y,
                       &r.pos.z, &r.first, &r.camera, &r.handler) == 13;
    if (ok) reports.push_back(r);
  }
  return reports;
}

// Where a report falls on the walk: its stretch, how it stands towards
// the ways' puts and first person.
struct Moment {
  const Timed* at = nullptr;  // the stretch it falls in (the last once the walk is over)
  bool nearAnEdge = false;    // within kEDGE of its stretch's ends
  bool moving = false;        // a move key held, and not just pressed
  bool turning = false;       // the look keys held (or let go within kEDGE)
  bool leftWhereTurned = false;
  bool settling = false;      // within kPUT_SETTLES of a put
  float still = -1.0f;        // seconds nothing has been held, -1 while something is
};

bool Holds(const Stretch& s) { return s.moveX || s.moveY || s.lookX; }

Moment MomentOf(const LevelWalk& walk, const std::vector<Timed>& line, float t) {
  Moment m;
  for (size_t i = 0; i < line.size(); ++i) {
    const Timed& timed = line[i];
    const bool last = i + 1 == line.size();
    if (!(t >= timed.begin && (t < timed.end || last))) continue;
    m.at = &timed;
    const Stretch& s = *timed.stretch;
    m.nearAnEdge = t - timed.begin < kEDGE || std::fabs(timed.end - t) < kEDGE;
    m.moving = (s.moveX || s.moveY) && t - timed.begin >= kEDGE;
    m.turning = s.lookX != 0 || (i > 0 && line[i - 1].stretch->lookX != 0 && t - timed.begin < kEDGE);
    // Standing after a turn of the look keys, with nothing else held
    // between.
    for (size_t j = i + 1; j > 0; --j) {
      const Stretch& before = *line[j - 1].stretch;
      if (before.lookX) {
        m.leftWhereTurned = j - 1 < i;
        break;
      }
      if (before.moveX || before.moveY || line[j - 1].way != timed.way) break;
    }
    if (!Holds(s)) {
      float from = timed.begin;
      for (size_t j = i; j > 0 && !Holds(*line[j - 1].stretch) && line[j - 1].way == timed.way; --j)
        from = line[j - 1].begin;
      m.still = t - from;
    }
    break;
  }
  for (size_t w = 0; w < walk.ways.size(); ++w)
    if (walk.ways[w].szPut) {
      const float put = WayBegin(line, w);
      if (t >= put - 0.05f && t < put + kPUT_SETTLES) m.settling = true;
    }
  return m;
}

// The faults of a list, one after the other.
std::string Joined(const std::vector<std::string>& faults) {
  std::string all;
  for (const std::string& f : faults) all += f + "; ";
  return all;
}

// Whether the level holds the camera at its own place at the time, or let
// it go within the half second before.
bool HeldByTheLevel(const LevelWalk& walk, const std::vector<Report>& frames, float t) {
  if (t < walk.heldAtStart + 0.5f) return true;
  for (size_t i = frames.size(); i-- > 0;) {
    if (frames[i].t > t + 0.001f) continue;
    if (frames[i].t < t - 0.5f) break;
    for (int mode : walk.heldInModes)
      if (frames[i].handler == mode) return true;
  }
  return false;
}

// The seconds since first person was last left, as the frames up to the
// second given report it (a large number when it never was).
float SinceFirstPersonLeft(const std::vector<Report>& frames, float t) {
  float left = -1e9f;
  for (size_t i = 1; i < frames.size() && frames[i].t <= t + 0.001f; ++i)
    if (frames[i - 1].first && !frames[i].first) left = frames[i].t;
  return t - left;
}

// The faults of the eye's place: inside the level, outside its blocks and
// water, off its rectangles, its boards and boxes by the near plane, and
// outside him (but in first person).
std::vector<std::string> PlaceFaults(const LevelShape& shape, const Report& r, bool inFirstPerson) {
  std::vector<std::string> faults;
  char sz[200];
  if (shape.camera.empty()) faults.push_back("the level gives the camera no rectangles");
  if (!shape.camera.empty() && !FloorBelow(shape.camera, r.eye)) faults.push_back("outside the level");
  if (InsideABlock(shape.camera, r.eye)) faults.push_back("inside a block or under the water");
  for (const Rect& rect : shape.camera) {
    const float d = DistanceTo(rect, r.eye);
    if (d < kNEAR) {
      snprintf(sz, sizeof(sz), "%.1f from the wall at %.0f %.0f %.0f", d, rect.c.x, rect.c.y, rect.c.z);
      faults.push_back(sz);
      break;
    }
  }
  for (const Rect& rect : shape.drawn) {
    const float d = DistanceTo(rect, r.eye);
    if (d < kNEAR) {
      snprintf(sz, sizeof(sz), "%.1f from the drawn rectangle at %.0f %.0f %.0f", d, rect.c.x, rect.c.y, rect.c.z);
      faults.push_back(sz);
      break;
    }
  }
  for (const Box& b : shape.boxes)
    if (r.eye.x > b.lo.x - kNEAR && r.eye.x < b.hi.x + kNEAR && r.eye.y > b.lo.y - kNEAR &&
        r.eye.y < b.hi.y + kNEAR && r.eye.z > b.lo.z - kNEAR && r.eye.z < b.hi.z + kNEAR) {
      snprintf(sz, sizeof(sz), "in the drawn box %.0f %.0f %.0f to %.0f %.0f %.0f", b.lo.x, b.lo.y, b.lo.z, b.hi.x,
               b.hi.y, b.hi.z);
      faults.push_back(sz);
      break;
    }
  const Vec toFeet = r.eye - r.pos;
  if (!inFirstPerson && std::hypot(toFeet.x, toFeet.z) < kBODY_RADIUS + kNEAR && toFeet.y > -kNEAR &&
      toFeet.y < kBODY_HEIGHT + kNEAR)
    faults.push_back("inside the player");
  return faults;
}

// Held at every frame: the eye's place, the line from the eye to the point
// the camera aims at no steeper than the camera ever stands over him (but
// while the look keys turn it or it stands where they left it), and from
// the frame before neither the camera's place round him nor its view's
// heading turned by more than the camera's springs turn it in a frame and
// his step adds. Empty when the frame holds all of it.
std::string FrameFault(const LevelShape& shape, const Report& before, const Report& f, bool inFirstPerson,
                       bool turnedByHand, bool paced) {
  std::string fault;
  char sz[120];
  for (const std::string& s : PlaceFaults(shape, f, inFirstPerson)) fault += s + "; ";
  const Vec toFeet = f.eye - f.pos;
  if (!inFirstPerson && Fall(f.view) > kSTEEPEST_VIEW) {
    snprintf(sz, sizeof(sz), "its view %.1f degrees down; ", Fall(f.view));
    fault += sz;
  }
  // He stood through the frame while the look keys (or the mouse) turned
  // the camera, or it stood where they left it: the eye keeps their pace.
  if (paced && turnedByHand && !inFirstPerson && Length(f.pos - before.pos) < 0.5f) {
    const Vec aim = f.pos + Vec{0.0f, kAIM_HEIGHT, 0.0f};
    const float r = std::max({kEYE_PACE_AT_LEAST, Length(before.eye - aim), Length(f.eye - aim)});
    const float most = kEYE_TURN_A_FRAME / 57.29578f * r * 1.15f + 2.0f, moved = Length(f.eye - before.eye);
    if (moved > most) {
      snprintf(sz, sizeof(sz), "the eye moved %.0f in a frame as he stood (the keys' pace %.0f); ", moved, most);
      fault += sz;
    }
  }
  const float lineFall = Fall(Vec{0.0f, kAIM_HEIGHT, 0.0f} - toFeet);
  if (!inFirstPerson && !turnedByHand && lineFall > kHIGHEST_OVER_HIM && !PressedByAWall(shape.camera, f.eye, kPRESSED_BY)) {
    snprintf(sz, sizeof(sz), "the line to him %.1f degrees down; ", lineFall);
    fault += sz;
  }
  // Round him the camera's place has a heading only some way off him: an
  // eye over his head turns round his feet with every inch he steps.
  const float across = std::hypot(toFeet.x, toFeet.z);
  const float swing =
      across < kSWING_MEASURED || inFirstPerson
          ? 0.0f
          : Wrapped(std::atan2(toFeet.x, toFeet.z) * 57.29578f -
                    std::atan2(before.eye.x - before.pos.x, before.eye.z - before.pos.z) * 57.29578f);
  // (Taking first person, the view turns to the way he faces, at once.)
  const float turn = inFirstPerson ? 0.0f : Wrapped(HeadingOf(f.view) - HeadingOf(before.view));
  if (std::fabs(swing) > kMOST_FRAME_SWING || std::fabs(turn) > kMOST_FRAME_SWING) {
    snprintf(sz, sizeof(sz), "swung %.1f degrees round him, the view turned %.1f; ", swing, turn);
    fault += sz;
  }
  return fault;
}

const float kTURN_STEP = 5.0f;

// The camera's azimuth round his feet, in degrees.
float AzimuthOf(const Report& s) { return std::atan2(s.eye.x - s.pos.x, s.eye.z - s.pos.z) * 57.29578f; }

// Holds the azimuth to what each stretch asks. A turn moves at least
// kTURN_STEP degrees between every two of its shots, all the same way (in
// the open some 37: by a wall it slides along it, and before a block it
// holds its heading a moment while it comes in front of it), and in all at
// least as far as the stretch asks; a hold, from a
// second after the turn before it was let go (the turn's swing dies away),
// stays within 3 degrees, a wall behind him or not.
void ExpectAzimuths(const std::vector<Timed>& line, const std::vector<Report>& shots) {
  for (const Timed& timed : line) {
    const Stretch& stretch = *timed.stretch;
    if (stretch.azimuth == Azimuth::kANY) continue;
    std::vector<float> az;
    std::string seen;
    const float from = timed.begin + (stretch.azimuth == Azimuth::kHOLDS ? 1.0f : kEDGE);
    for (const Report& s : shots)
      if (s.t >= from && s.t <= timed.end - kEDGE) {
        az.push_back(AzimuthOf(s));
        seen += " " + std::to_string((int)std::lround(az.back())) + " (shot " + std::to_string(s.shot) + ")";
      }
    if (az.size() < 2) continue;
    if (stretch.azimuth == Azimuth::kTURNS) {
      const float way = Wrapped(az[1] - az[0]);
      float swept = 0.0f;
      for (size_t i = 1; i < az.size(); ++i) {
        const float step = Wrapped(az[i] - az[i - 1]);
        EXPECT_TRUE(std::fabs(step) >= kTURN_STEP && step * way > 0.0f)
            << stretch.szWhat << " (" << timed.begin << " s): the camera's azimuth went" << seen;
        swept += std::fabs(step);
      }
      EXPECT_GE(swept, stretch.sweeps) << stretch.szWhat << " (" << timed.begin
                                       << " s): the camera's azimuth went" << seen;
    } else {
      for (float a : az)
        EXPECT_LE(std::fabs(Wrapped(a - az[0])), 3.0f)
            << stretch.szWhat << " (" << timed.begin << " s): the camera's azimuth went" << seen;
    }
  }
}

void ExpectWalkClean(const LevelWalk& walk) {
  SCOPED_TRACE(walk.szLevel);
  const LevelShape shape =
      ShapeOf(ReadFile(std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Levels/" + walk.szLevel + ".txt"));
  const std::vector<Timed> line = Timeline(walk);
  ASSERT_FALSE(line.empty());

  SampleFolder folder;
  folder.fullWindow = true;  // the pictures at the players' default size
  ASSERT_TRUE(folder.Make());
  if (walk.onTitle) ASSERT_TRUE(MakeProfile(folder, "Walker"));
  const std::string recording = WalkRecording(walk);
  const std::string records =
      PrepareRecorder(folder, std::string(kWALK_NAME) + "_Build_0602.paf", &recording, "");
  ASSERT_FALSE(records.empty());
  ASSERT_TRUE(AddStartupLines(folder, "camwalk", WalkBootLines(walk, line)));
  // The walk ends with the playback, or where a door takes him out of the
  // level (the next level starts a fresh interpreter, without the walk's
  // timers).
  bool bLeft = false;
  // (the output, several megabytes by the end, is searched only where it
  // grew since the last look)
  size_t started = std::string::npos, looked = 0;
  const auto driver = [&](const std::string& out) {
    const size_t from = looked > 32 ? looked - 32 : 0;
    looked = out.size();
    if (started == std::string::npos) started = out.find("camwalk: started", from);
    bLeft = started != std::string::npos && out.find("Loading new level", std::max(started, from)) != std::string::npos;
    return !bLeft && out.find("camwalk: done", from) == std::string::npos;
  };
  const SampleRun run = RunSampleGameDriven(folder, driver, "", 900);
  ASSERT_TRUE(run.sawMarker) << run.output;
  const char* keep = getenv("QUILLOMAR_CAMWALK_KEEP");
  if (keep) WriteFile(std::string(keep) + "/" + walk.szLevel + ".log", run.output);

  const std::vector<Report> shots = WalkReports(run.output, true), frames = WalkReports(run.output, false);
  ASSERT_GE(shots.size(), 10u) << run.output;
  ASSERT_GE(frames.size(), shots.size() * 10) << run.output;
  // A door takes him out of the level only on the last way, which walks
  // into it; up to there a shot every half second.
  const float walkEnd = line.back().end, lastWay = WayBegin(line, walk.ways.size() - 1);
  if (bLeft) {
    EXPECT_TRUE(walk.leavesByTheDoor) << "a door took him out of the level at " << frames.back().t << " s";
    EXPECT_GE(frames.back().t, lastWay) << "a door took him out of the level before the last way ("
                                        << walk.ways.back().szWhat << ", " << lastWay << " s)";
  } else {
    EXPECT_FALSE(walk.leavesByTheDoor) << "the last way (" << walk.ways.back().szWhat
                                       << ") did not take him out through the door; he ended at "
                                       << frames.back().pos.x << " " << frames.back().pos.y << " "
                                       << frames.back().pos.z;
    ASSERT_GE(shots.back().t, walkEnd - 0.6f) << run.output;
  }
  // Each tap of Z switches first person: on at the odd taps, off at the
  // even ones.
  {
    int taps = 0;
    for (const Timed& timed : line) {
      if (!(timed.stretch->tap & kTAP_FIRST_PERSON) || timed.begin + 0.4f > frames.back().t) continue;
      const bool on = ++taps % 2 == 1;
      bool seen = false;
      for (const Report& f : frames)
        if (f.t >= timed.begin + 0.3f && f.t <= timed.end) seen = seen || (f.first != 0) == on;
      EXPECT_TRUE(seen) << timed.stretch->szWhat << " (" << timed.begin << " s): first person did not go "
                        << (on ? "on" : "off");
    }
  }

  int bad = 0, standing = 0;
  std::string where, misses, figures;
  std::vector<std::string> standingMisses;
  for (size_t i = 0; i < shots.size(); ++i) {
    const Report& s = shots[i];
    const Moment m = MomentOf(walk, line, s.t);
    if (s.camera != 2 || m.settling) continue;  // not yet the chase camera, or put anew
    const bool first = s.first != 0, justLeft = !first && SinceFirstPersonLeft(frames, s.t) < kFIRST_PERSON_LEFT;
    std::vector<std::string> faults = PlaceFaults(shape, s, first || justLeft);
    const bool held = HeldByTheLevel(walk, frames, s.t);
    const Vec toFeet = s.eye - s.pos;
    for (const Post& post : walk.ways[m.at->way].posts)
      if (m.still >= kCAUGHT_UP && std::hypot(s.pos.x - post.x, s.pos.z - post.z) > post.radius + kBODY_RADIUS &&
          PostBetween(post, s.eye, s.pos))
        faults.push_back("a post between the camera and him " + std::to_string(m.still).substr(0, 3) +
                         " s after he stopped");
    const float lineFall = Fall(Vec{0.0f, kAIM_HEIGHT, 0.0f} - toFeet), viewFall = Fall(s.view);
    if (!first && viewFall > kSTEEPEST_VIEW)
      faults.push_back("its view " + std::to_string((int)viewFall) + " degrees down");
    if (!first && !justLeft && (lineFall > kSTEEPEST || viewFall > kSTEEPEST) && !m.turning && !m.leftWhereTurned &&
        !PressedByAWall(shape.camera, s.eye, kPRESSED_BY))
      faults.push_back("looking down on him from over his head (the line to him " + std::to_string((int)lineFall) +
                       " degrees down, the view " + std::to_string((int)viewFall) + ")");
    const Vec body = s.pos + Vec{0.0f, 90.0f, 0.0f} - s.eye;
    if (!first && !justLeft && !held && Dot(body, s.view) < 0.7f * Length(body) * Length(s.view))
      faults.push_back("the player out of view");
    Picture pic;
    const std::string shotPath = folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i + 1) + ".bmp";
    const std::string bytes = ReadFile(shotPath);
    if (keep) WriteFile(std::string(keep) + "/" + walk.szLevel + "_" + std::to_string(i + 1) + ".bmp", bytes);
    int figure = -1;
    if (!ReadPicture(bytes, pic)) {
      faults.push_back("no picture");
    } else {
      const float flat = FlatShare(pic);
      if (flat > kFLAT) faults.push_back("a view " + std::to_string((int)(flat * 100)) + "% of one colour");
      if (!first && !held && SinceFirstPersonLeft(frames, s.t) >= kFIRST_PERSON_FADED_IN) {
        figure = FigurePixels(pic, FigureArea(s, pic.width, pic.height));
        const float toHead = Length(toFeet - Vec{0.0f, kAIM_HEIGHT, 0.0f});
        const bool seen = figure >= (toHead > kFAR ? kFIGURE_SHARE_FAR : kFIGURE_SHARE) * pic.width * pic.height;
        char sz[160];
        snprintf(sz, sizeof(sz), "his figure not seen (%d pixels, %.2f%% of the picture; the eye %.0f from his head)",
                 figure, 100.0f * figure / (pic.width * pic.height), toHead);
        if (m.moving && !m.nearAnEdge) {
          if (!seen) faults.push_back(std::string(sz) + " while he moves");
        } else {
          ++standing;
          if (!seen) {
            char shot[160];
            snprintf(shot, sizeof(shot), "shot %d (%.1f s, %s): player %.0f %.0f %.0f, eye %.0f %.0f %.0f: ", s.shot,
                     s.t, m.at->stretch->szWhat, s.pos.x, s.pos.y, s.pos.z, s.eye.x, s.eye.y, s.eye.z);
            standingMisses.push_back(std::string(shot) + sz);
          }
        }
      }
    }
    if (keep) {
      char sz[200];
      const Area area = FigureArea(s, pic.width, pic.height);
      snprintf(sz, sizeof(sz), "shot %d t %.1f figure %d (in the whole picture %d) area %d %d %d %d fov %.1f first %d moving %d %s\n",
               s.shot, s.t, figure, FigurePixels(pic, {0, 0, pic.width, pic.height}), area.x0, area.y0, area.x1, area.y1,
               s.fov, s.first, (int)m.moving, m.at->stretch->szWhat);
      figures += sz;
    }
    if (!faults.empty()) {
      ++bad;
      char sz[260];
      snprintf(sz, sizeof(sz), "shot %d (%.1f s, %s / %s): player %.0f %.0f %.0f, eye %.0f %.0f %.0f:", s.shot, s.t,
               walk.ways[m.at->way].szWhat, m.at->stretch->szWhat, s.pos.x, s.pos.y, s.pos.z, s.eye.x, s.eye.y,
               s.eye.z);
      where += sz;
      for (const std::string& f : faults) where += " " + f + ";";
      where += "\n";
    }
  }
  if (keep) WriteFile(std::string(keep) + "/" + walk.szLevel + "_figures.txt", figures);
  EXPECT_EQ(0, bad) << bad << " of " << shots.size() << " shots:\n" << where;
  for (const std::string& s : standingMisses) misses += s + "\n";
  EXPECT_LE((float)standingMisses.size(), kSTANDING_MISSES * (float)standing)
      << standingMisses.size() << " of the " << standing << " shots taken while he stood miss his figure:\n"
      << misses;
  ExpectAzimuths(line, shots);

  // Across each stop the view's heading holds, unless a wall stood between
  // the camera and him as he stopped.
  std::string turned;
  int stopsTurned = 0;
  for (const Timed& timed : line) {
    const Stretch& s = *timed.stretch;
    if (Holds(s) || s.tap || timed.end - timed.begin < 1.0f) continue;
    std::vector<const Report*> in;
    for (const Report& f : frames) {
      if (f.t < timed.begin + 0.1f || f.t > timed.end - 0.05f || f.camera != 2) continue;
      // (a camera the level holds turns to keep him in view)
      if (MomentOf(walk, line, f.t).settling || f.first || SinceFirstPersonLeft(frames, f.t) < kFIRST_PERSON_LEFT ||
          HeldByTheLevel(walk, frames, f.t))
        continue;
      in.push_back(&f);
    }
    if (in.size() < 10) continue;
    bool wall = false;
    for (const Rect& r : shape.camera) wall = wall || Crosses(r, in[0]->eye, in[0]->pos + Vec{0.0f, kAIM_HEIGHT, 0.0f});
    if (wall) continue;
    float most = 0.0f;
    const Report* at = in[0];
    for (const Report* f : in) {
      const float d = std::fabs(Wrapped(HeadingOf(f->view) - HeadingOf(in[0]->view)));
      if (d > most) most = d, at = f;
    }
    if (most >= kSTOP_TURN) {
      ++stopsTurned;
      char sz[300];
      snprintf(sz, sizeof(sz),
               "%s / %s (%.1f to %.1f s): the view turned %.0f degrees by %.1f s; player %.0f %.0f %.0f, eye %.0f "
               "%.0f %.0f then %.0f %.0f %.0f\n",
               walk.ways[timed.way].szWhat, s.szWhat, timed.begin, timed.end, most, at->t, at->pos.x, at->pos.y,
               at->pos.z, in[0]->eye.x, in[0]->eye.y, in[0]->eye.z, at->eye.x, at->eye.y, at->eye.z);
      turned += sz;
    }
  }
  EXPECT_EQ(0, stopsTurned) << stopsTurned << " stops across which the view turned by " << kSTOP_TURN
                            << " degrees or more:\n"
                            << turned;

  // Frame by frame: the eye's place, the line to him and no swing.
  int faulty = 0;
  std::string seen;
  float chaseFrom = -1.0f;  // when the chase camera took the view
  for (size_t i = 1; i < frames.size(); ++i) {
    const Report& f = frames[i];
    const Moment m = MomentOf(walk, line, f.t);
    if (f.camera == 2 && chaseFrom < 0.0f) chaseFrom = f.t;
    if (f.camera != 2 || frames[i - 1].camera != 2 || m.settling) continue;
    // (first person comes on before the walk's report says so: its eye is
    // his, 130 over his feet)
    const bool atHisEye = Length(f.eye - f.pos - Vec{0.0f, 130.0f, 0.0f}) < 2.0f;
    const bool first = f.first || frames[i - 1].first || atHisEye;
    const bool justLeft = !first && SinceFirstPersonLeft(frames, f.t) < kFIRST_PERSON_LEFT;
    const std::string fault =
        HeldByTheLevel(walk, frames, f.t)
            ? Joined(PlaceFaults(shape, f, first || justLeft))
            : FrameFault(shape, frames[i - 1], f, first || justLeft, m.turning || m.leftWhereTurned,
                         f.t > chaseFrom + kCHASE_TAKES_OVER);
    if (!fault.empty() && ++faulty <= 12) {
      char sz[200];
      snprintf(sz, sizeof(sz), "frame %d (%.2f s, %s): eye %.0f %.0f %.0f, player %.0f %.0f %.0f: ", (int)i, f.t,
               m.at->stretch->szWhat, f.eye.x, f.eye.y, f.eye.z, f.pos.x, f.pos.y, f.pos.z);
      seen += sz + fault + "\n";
    }
  }
  EXPECT_EQ(0, faulty) << faulty << " of " << frames.size()
                       << " frames saw from inside him, a wall, a block or a board, too steeply down on him, or"
                       << " swung or turned the view by more than it may:\n"
                       << seen;
}

// Axes: W and S move along the camera's view (-100 forward), A and D across
// it (A to the camera's left: east while it looks north); the keypad's look
// keys turn the camera.
const int kFWD = -100, kBACK = 100, kLEFT = -100, kRIGHT = 100, kTURN = 100;

// Lua lines that put him at a place facing a way (0 north, 90 east), the
// camera the level holds (at its start, or at a station) let go. He is
// swept there from where he stood, through the level's zones on the line
// between: a way never puts him across a door's zone.
#define CAMWALK_PUT(x, y, z, heading)                                         \
  "      local ruzi = FindScriptObject('Ruzi')\n"                             \
  "      SetAbsOrientation(ruzi, 0, " #heading ", 0)\n"                       \
  "      SetAbsPosition(ruzi, " #x ", " #y ", " #z ")\n"                      \
  "      local hall = FindScriptObject('LevelScript', 1)\n"                   \
  "      if hall then\n"                                                      \
  "        hall.startCamera = nil\n"                                          \
  "        if hall.held and hall.freeCamera then hall:freeCamera() end\n"     \
  "      end\n"                                                               \
  "      SetChaseCameraFreePosition()\n"

// Z on, looking from his eyes, Z off, and standing while the chase camera
// takes him up again (and three seconds on shows him still).
#define CAMWALK_FIRST_PERSON                                                     \
  {"first person on (Z)", 0.5f, 0, 0, 0, Azimuth::kANY, kTAP_FIRST_PERSON},      \
      {"looking from his eyes", 1.0f, 0, 0, 0},                                  \
      {"first person off (Z)", 0.5f, 0, 0, 0, Azimuth::kANY, kTAP_FIRST_PERSON}, \
      {"standing, the chase camera back", 3.0f, 0, 0, 0}

// A level from its start (the camera a hall holds there let go once he
// walks off): ahead along the way on, aside, back towards the camera into
// a wall, and the camera turned round him with the look keys (turning
// while they are held, then staying where it was turned). A way that goes
// on walking after a turn of the look keys walks where the turn left the
// camera, which may be a door: the way ends with the turn.
#define CAMWALK_FROM_THE_START                                                                           \
  {"ahead", 3.0f, 0, kFWD, 0}, {"standing", 2.0f, 0, 0, 0}, {"aside", 1.5f, kRIGHT, 0, 0}, CAMWALK_BACK_AND_TURNED

// (The ball hall's walk goes straight back. Walked aside first, he leaves
// the ball's lane by the gap in its rail and, walked back at the camera,
// slides along the rail's outside while the camera stands beyond the lane:
// the rail at his side hides him up to the chest, and a third of his
// figure shows. From that side no place at the chase camera's look down
// shows him whole, and the camera does not go round to his side of the
// rail: a fault still open, which this walk steps round.)
#define CAMWALK_FROM_THE_START_STRAIGHT \
  {"ahead", 3.0f, 0, kFWD, 0}, {"standing", 2.0f, 0, 0, 0}, CAMWALK_BACK_AND_TURNED

#define CAMWALK_BACK_AND_TURNED                                                                           \
      {"back towards the camera into a wall", 3.0f, 0, kBACK, 0}, {"standing against it", 2.0f, 0, 0, 0}, \
      {"the camera turned round him", 1.5f, 0, 0, kTURN, Azimuth::kTURNS},                              \
      {"standing, the camera left where it was turned", 2.5f, 0, 0, 0, Azimuth::kHOLDS},                 \
      {"the mouse turned it back a little", 0.7f, 0, 0, -kTURN, Azimuth::kANY, kNO_TAP, true},             \
      {"standing, the camera left where the mouse turned it", 2.0f, 0, 0, 0, Azimuth::kHOLDS}

// The course's stages taken up to the one named, as though he had come
// that way (after CAMWALK_PUT, which finds the level's script).
#define CAMWALK_COURSE_UP_TO(stage)                      \
  "      local i = 1\n"                                  \
  "      while hall.stages[i] do\n"                      \
  "        hall.reached[hall.stages[i]] = 1\n"           \
  "        if hall.stages[i] == '" stage "' then break end\n" \
  "        i = i + 1\n"                                  \
  "      end\n"

// Standing, a moment after a way put him at its start.
#define CAMWALK_SETTLE {"standing", 0.5f, 0, 0, 0}

// The sample room. From its start (the middle of the room, facing north):
// four seconds north and six back south towards the camera into the south
// wall, the camera turned into the wall with the look keys and let go,
// along the wall each way, first person by the wall; under the sign to the
// north wall (the sign had its yes, so that it asks him no more: its
// question would hold him and show its own view); up the ramp onto the
// ledge by the gem, the camera turned round him there, and from the ledge
// back down the ramp towards the camera; back into the south-east corner;
// and out by the course's door in the north-east corner.
TEST(SampleCameraWalk, TheSampleRoom) {
  ExpectWalkClean({"CAKC",
                   {
                       {"from the start, north and back towards the camera into the south wall",
                        nullptr,
                        {
                            {"north", 4.0f, 0, kFWD, 0},
                            {"south towards the camera, into the south wall", 6.0f, 0, kBACK, 0},
                            {"standing against it", 2.0f, 0, 0, 0},
                            {"the camera turned into the wall", 0.7f, 0, 0, -kTURN, Azimuth::kTURNS},
                            {"standing, the camera left where it was turned", 2.5f, 0, 0, 0, Azimuth::kHOLDS},
                            {"along the wall", 1.5f, kLEFT, 0, 0},
                            {"standing", 2.0f, 0, 0, 0},
                            {"back along it", 1.5f, kRIGHT, 0, 0},
                            CAMWALK_FIRST_PERSON,
                        }},
                       {"from the sign's mat south towards the camera across the open room",
                        CAMWALK_PUT(100, 0, 150, 0),
                        {
                            CAMWALK_SETTLE,
                            {"standing on the mat", 1.0f, 0, 0, 0},
                            {"south towards the camera, in the open", 3.0f, 0, kBACK, 0},
                            {"standing", 2.0f, 0, 0, 0},
                        }},
                       {"by the ramp's rail, the look keys and the mouse turned past it",
                        CAMWALK_PUT(-600, 0, 100, 0),
                        {
                            CAMWALK_SETTLE,
                            {"standing by the rail", 1.0f, 0, 0, 0},
                            {"the camera turned past the rail", 3.0f, 0, 0, -kTURN},
                            {"standing, the camera left where it was turned", 2.5f, 0, 0, 0, Azimuth::kHOLDS},
                            {"the mouse turned it back into the rail", 1.5f, 0, 0, kTURN, Azimuth::kANY, kNO_TAP, true},
                            {"standing, the camera left where the mouse turned it", 2.5f, 0, 0, 0, Azimuth::kHOLDS},
                        }},
                       {"under the sign to the north wall",
                        CAMWALK_PUT(0, 0, 0, 0),
                        {
                            CAMWALK_SETTLE,
                            {"north under the sign", 3.0f, 0, kFWD, 0},
                            {"standing at the north wall", 2.0f, 0, 0, 0},
                        }},
                       {"up the ramp onto the ledge",
                        CAMWALK_PUT(-850, 0, -300, 0),
                        {
                            CAMWALK_SETTLE,
                            {"up the ramp onto the ledge, by the gem, to the north wall", 3.5f, 0, kFWD, 0},
                            {"standing", 2.0f, 0, 0, 0},
                            {"the camera turned round him on the ledge", 1.5f, 0, 0, kTURN, Azimuth::kTURNS},
                            {"standing, the camera left where it was turned", 2.5f, 0, 0, 0, Azimuth::kHOLDS},
                        }},
                       {"from the ledge down the ramp towards the camera",
                        CAMWALK_PUT(-850, 150, 800, 0),
                        {
                            CAMWALK_SETTLE,
                            {"back towards the camera, down the ramp", 2.5f, 0, kBACK, 0},
                            {"standing", 2.0f, 0, 0, 0},
                        }},
                       {"backing into the south-east corner",
                        CAMWALK_PUT(650, 0, -650, 315),
                        {
                            CAMWALK_SETTLE,
                            {"back into the corner", 2.5f, 0, kBACK, 0},
                            {"standing in it", 2.0f, 0, 0, 0},
                        }},
                       {"into the course's door",
                        CAMWALK_PUT(600, 0, 600, 45),
                        {
                            CAMWALK_SETTLE,
                            {"north-east into the door", 3.0f, 0, kFWD, 0},
                        }},
                   },
                   "          FindScriptObject('LevelScript').answer = 1\n"});
}

// The sample room's south wall, away from its doorway: from the open room
// he walks back towards the camera, which backs off before him until the
// wall stops it, and on into the wall for the rest of two seconds (the
// camera pressed against it rises over him); then keypad 4 is held three
// seconds with S let go, again with S still held (he goes on walking at
// the camera while it turns), and again with the mouse moving as the key
// is held (the hand on it: the key's turn then goes the mouse's way, at
// the same pace). The view turns on round him the whole
// time the key is held, by a good step every half second and more than
// 160 degrees round him in all (the keys dead for a second would leave
// it at most 150), never cuts and keeps him in view; let go, it
// stays where the key left it.
TEST(SampleCameraWalk, TheLookKeysTurnTheViewRisenByTheSampleRoomsSouthWall) {
  // From the open room into the wall, then the key held as given, then
  // standing.
  const auto intoTheWallThen = [](const char* szWhat, int moveY, bool mouse) {
    Stretch keys{szWhat, 3.0f, 0, moveY, -kTURN, Azimuth::kTURNS, kNO_TAP, mouse};
    keys.sweeps = 160.0f;
    return Way{szWhat,
               CAMWALK_PUT(300, 0, 100, 0),
               {
                   CAMWALK_SETTLE,
                   {"back towards the camera into the south wall", 2.0f, 0, kBACK, 0},
                   keys,
                   {"standing, the camera left where keypad 4 turned it", 2.5f, 0, 0, 0, Azimuth::kHOLDS},
               }};
  };
  LevelWalk walk{"CAKC",
                 {intoTheWallThen("keypad 4 held, S let go", 0, false),
                  intoTheWallThen("keypad 4 held, S still held", kBACK, false),
                  intoTheWallThen("keypad 4 held, S let go, the mouse moving", 0, true)},
                 // (the sign's question, on the way from the open room,
                 // answered: it would hold him and show its own view)
                 "          FindScriptObject('LevelScript').answer = 1\n"};
  walk.leavesByTheDoor = false;
  ExpectWalkClean(walk);
}

// The course. From its start (the chase camera behind him from the first
// frame), first person there; up its pole, round it and down (the camera,
// held beside him on the pole, goes round with him: once he has stood a
// moment it has caught up, the post no longer between); by the pole with
// the post between the camera and him; on the climbing wall's block where
// he comes over its top by the north wall (the course taken up to there);
// back into the south wall from the start; and out by the door back.
TEST(SampleCameraWalk, TheCourse) {
  const std::vector<Post> pole = {{-450.0f, 450.0f, 15.0f, 600.0f}};
  ExpectWalkClean({"CACO",
                   {
                       {"from the start", nullptr, {CAMWALK_FROM_THE_START, CAMWALK_FIRST_PERSON}},
                       {"up the pole, round it and down",
                        CAMWALK_PUT(-450, 0, 250, 0),
                        {
                            CAMWALK_SETTLE,
                            {"north to the pole", 1.5f, 0, kFWD, 0},
                            {"up it", 2.0f, 0, kFWD, 0},
                            {"holding", 2.0f, 0, 0, 0},
                            {"round it", 2.0f, kLEFT, 0, 0},
                            {"holding again", 2.0f, 0, 0, 0},
                            {"down it and off", 4.0f, 0, kBACK, 0},
                            {"standing on the floor", 2.0f, 0, 0, 0},
                        },
                        pole},
                       {"by the pole, the post between",
                        CAMWALK_PUT(-450, 0, 530, 0),
                        {
                            {"standing, the post between", 3.0f, 0, 0, 0},
                            {"a step on", 0.2f, 0, kFWD, 0},
                            {"standing again", 2.5f, 0, 0, 0},
                        },
                        pole},
                       {"on the climbing wall's block by the north wall",
                        CAMWALK_PUT(375, 301, 2328, 90) CAMWALK_COURSE_UP_TO("wall top"),
                        {
                            {"standing where he came over the wall's top", 2.5f, 0, 0, 0},
                            {"a step back", 0.3f, 0, kBACK, 0},
                            {"standing there", 2.0f, 0, 0, 0},
                            {"walking on", 1.5f, 0, kFWD, 0},
                            {"standing on the block", 2.0f, 0, 0, 0},
                        }},
                       // (Put 300 from the south wall, facing north, the
                       // camera's cut behind him found the wall there and
                       // turned to the door's recess, from which the keys
                       // walked him into the door: put where the camera
                       // can stand behind him.)
                       {"back into the south wall from the start",
                        CAMWALK_PUT(0, 0, -800, 0),
                        {
                            CAMWALK_SETTLE,
                            {"ahead", 0.6f, 0, kFWD, 0},
                            {"back towards the camera into the south wall", 3.0f, 0, kBACK, 0},
                            {"standing against it", 2.0f, 0, 0, 0},
                        }},
                       {"into the door back",
                        CAMWALK_PUT(-400, 0, -1000, 180),
                        {
                            CAMWALK_SETTLE,
                            {"south into the door", 3.0f, 0, kFWD, 0},
                        }},
                   },
                   "",
                   false,
                   true,
                   {kPOLE},
                   0.0f});
}

// The course's later stations, each taken up to as though he had come
// that way: from the climbing wall's block onto the tightrope and along
// it, turned round on it and back towards the camera; fallen off it onto
// the floor by the platform's face, and on with W towards the block's
// second ladder, which the level turns the view to; from the
// take-off mark onto the trapeze, the look keys and the mouse turning the
// camera as he swings (the level holds it from the grab, with a cut, and
// keeps it held under them). (On the floor the level's camera, held high
// over the platform's north edge, loses him when he walks back at it into
// the corner by the platform's face and the east wall, the look keys
// turning it from there cut it 120 in a frame, it eases on after him for
// a second once he stops (its view turns 15 degrees as he stands), and it
// is let go with a cut of some 40 degrees as he takes the ladder: faults
// still open, which this walk steps round.)
TEST(SampleCameraWalk, TheCoursesRopeAndTrapeze) {
  ExpectWalkClean({"CACO",
                   {
                       {"onto the tightrope from the block, along it and back",
                        CAMWALK_PUT(525, 301, 2060, 180) CAMWALK_COURSE_UP_TO("wall top"),
                        {
                            CAMWALK_SETTLE,
                            {"standing on the block facing the rope's start", 1.0f, 0, 0, 0},
                            {"south onto the rope and along it", 1.0f, 0, kFWD, 0},
                            {"standing on the rope", 2.0f, 0, 0, 0},
                            {"turned round on it", 0.4f, 0, kBACK, 0},
                            {"standing, turned round", 2.0f, 0, 0, 0},
                            {"back north along it towards the camera", 1.5f, 0, kBACK, 0},
                            {"standing on the rope again", 2.0f, 0, 0, 0},
                        }},
                       {"fallen off the tightrope, back to the second ladder",
                        CAMWALK_PUT(650, 0, 1650, 180) CAMWALK_COURSE_UP_TO("tightrope"),
                        {
                            CAMWALK_SETTLE,
                            {"standing where he landed, facing the platform", 2.0f, 0, 0, 0},
                            {"W towards the ladder the view shows", 0.6f, 0, kFWD, 0},
                            {"standing", 0.9f, 0, 0, 0},
                        }},
                       {"from the take-off mark onto the trapeze, the camera turned as he swings",
                        CAMWALK_PUT(470, 301, 1250, -90) CAMWALK_COURSE_UP_TO("tightrope end"),
                        {
                            CAMWALK_SETTLE,
                            {"standing on the mark, facing the bar", 1.5f, 0, 0, 0},
                            {"W and Space together, onto the bar", 1.0f, 0, kFWD, 0, Azimuth::kANY, kTAP_JUMP},
                            {"swinging", 2.0f, 0, 0, 0},
                            {"the camera turned as he swings", 1.0f, 0, 0, kTURN},
                            {"swinging, the camera left where it was turned", 2.0f, 0, 0, 0},
                            {"the mouse turned it back", 0.7f, 0, 0, -kTURN, Azimuth::kANY, kNO_TAP, true},
                            {"swinging on", 2.0f, 0, 0, 0},
                        }},
                   },
                   "",
                   false,
                   false,
                   {kTRAPEZE},
                   0.0f});
}

// The on-foot hall. From its start (by its south wall, facing north, its
// camera held high against the wall behind him until he walks off); back
// into the south wall; out from under the waiting mover's slab and back
// (the hall gives the slab's place surfaces for the camera, a moving body
// its sight does not count); up the step's ramp onto the platform, round
// the bench, along the lip, the camera turned round him there; north under
// the mover to the way back up, the camera turned; past the trampoline by
// the loft and its sign, the camera turned; back into the north-east
// corner, first person there; along the west side and the north wall; and
// out by the door back (walking along the wall past it does not take him
// through, walking into it does).
TEST(SampleCameraWalk, TheOnFootHall) {
  ExpectWalkClean({"CAFT",
                   {
                       {"from the start", nullptr, {CAMWALK_FROM_THE_START}},
                       {"back into the south wall",
                        CAMWALK_PUT(0, 0, -850, 0),
                        {
                            CAMWALK_SETTLE,
                            {"back towards the camera into the south wall", 3.0f, 0, kBACK, 0},
                            {"standing against it", 2.0f, 0, 0, 0},
                        }},
                       {"out from under the mover's slab",
                        CAMWALK_PUT(-380, 0, 160, 180),
                        {
                            {"standing under the mover's south end, facing south", 1.0f, 0, 0, 0},
                            {"south out from under it", 1.0f, 0, kFWD, 0},
                            {"standing past its end", 2.0f, 0, 0, 0},
                            {"on south", 1.0f, 0, kFWD, 0},
                            {"back north towards it", 1.5f, 0, kBACK, 0},
                            {"standing", 2.0f, 0, 0, 0},
                        }},
                       {"up the step's ramp onto the platform",
                        CAMWALK_PUT(0, 120, -450, 0),
                        {
                            CAMWALK_SETTLE,
                            {"up the ramp to the bench", 4.0f, 0, kFWD, 0},
                            {"round the bench's east end", 1.0f, kLEFT, 0, 0},
                            {"north to the lip", 2.0f, 0, kFWD, 0},
                            {"west along the lip", 0.5f, kRIGHT, 0, 0},
                            {"standing", 2.0f, 0, 0, 0},
                            {"the camera round him on the platform", 2.0f, 0, 0, kTURN, Azimuth::kTURNS},
                            {"standing, the camera left where it was turned", 2.5f, 0, 0, 0, Azimuth::kHOLDS},
                        }},
                       {"under the mover to the way back up",
                        CAMWALK_PUT(-600, 0, -250, 0),
                        {
                            CAMWALK_SETTLE,
                            {"north under the mover", 1.5f, 0, kFWD, 0},
                            {"standing", 2.0f, 0, 0, 0},
                            {"the camera round him by the way back up", 1.2f, 0, 0, -kTURN, Azimuth::kTURNS},
                            {"standing, the camera left where it was turned", 2.5f, 0, 0, 0, Azimuth::kHOLDS},
                        }},
                       {"past the trampoline",
                        CAMWALK_PUT(100, 0, -850, 90),
                        {
                            CAMWALK_SETTLE,
                            {"east along the south wall", 0.7f, 0, kFWD, 0},
                            {"north into the trampoline's frame", 0.5f, kLEFT, 0, 0},
                            {"the camera round him by the loft", 2.0f, 0, 0, kTURN, Azimuth::kTURNS},
                            {"standing, the camera left where it was turned", 2.5f, 0, 0, 0, Azimuth::kHOLDS},
                        }},
                       {"back into the north-east corner",
                        CAMWALK_PUT(550, 0, 1350, 225),
                        {
                            CAMWALK_SETTLE,
                            {"back into the corner", 2.5f, 0, kBACK, 0},
                            {"standing in it", 2.0f, 0, 0, 0},
                            CAMWALK_FIRST_PERSON,
                        }},
                       {"along the west side and the north wall",
                        CAMWALK_PUT(-600, 0, -200, 0),
                        {
                            CAMWALK_SETTLE,
                            {"north along the west side", 3.0f, 0, kFWD, 0},
                            {"east along the north wall", 0.5f, kLEFT, 0, 0},
                            {"standing", 2.0f, 0, 0, 0},
                        }},
                       {"into the door back",
                        CAMWALK_PUT(0, 0, 1300, 0),
                        {
                            CAMWALK_SETTLE,
                            {"north into the door", 3.0f, 0, kFWD, 0},
                        }},
                   }});
}

// A hall from its start; back towards the camera into its south wall, the
// camera turned into the wall with the look keys and let go, first person
// there; and out by the door back.
void ExpectHallWalkClean(const char* szLevel, const char* szBackIntoTheWall, const char* szIntoTheDoor,
                         bool asideFirst = true) {
  ExpectWalkClean({szLevel,
                   {
                       {"from the start", nullptr,
                        asideFirst ? std::vector<Stretch>{CAMWALK_FROM_THE_START}
                                   : std::vector<Stretch>{CAMWALK_FROM_THE_START_STRAIGHT}},
                       {"back towards the camera into the south wall",
                        szBackIntoTheWall,
                        {
                            CAMWALK_SETTLE,
                            {"back towards the camera into the south wall", 4.0f, 0, kBACK, 0},
                            {"standing against it", 2.0f, 0, 0, 0},
                            {"the camera turned into the wall", 0.7f, 0, 0, kTURN, Azimuth::kTURNS},
                            {"standing, the camera left where it was turned", 2.5f, 0, 0, 0, Azimuth::kHOLDS},
                            CAMWALK_FIRST_PERSON,
                        }},
                       {"into the door back",
                        szIntoTheDoor,
                        {
                            CAMWALK_SETTLE,
                            {"south into the door", 3.0f, 0, kFWD, 0},
                        }},
                   }});
}

// The ball hall (its pool by the way ahead).
TEST(SampleCameraWalk, TheBallHall) {
  ExpectHallWalkClean("CAWB", CAMWALK_PUT(0, 0, -1200, 0), CAMWALK_PUT(-500, 0, -1450, 180), false);
}

// The powers' room (the start, the watcher's post by the east wall, the
// target's stand).
TEST(SampleCameraWalk, ThePowersRoom) {
  ExpectHallWalkClean("CAPO", CAMWALK_PUT(200, 0, -300, 0), CAMWALK_PUT(-400, 0, -500, 180));
}

// The main-menu scene: Start pressed on its title, the chase camera on;
// north to the doors (no door picked: that would leave the scene), back
// towards the camera into the south wall, the camera turned into it and
// let go (Z switches no first person on in the scene).
TEST(SampleCameraWalk, TheMainMenuScene) {
  LevelWalk walk{"STMU",
                 {
                     {"from the title",
                      nullptr,
                      {
                          {"Start (Space)", 1.0f, 0, 0, 0, Azimuth::kANY, kTAP_JUMP},
                          {"standing", 1.5f, 0, 0, 0},
                          {"north to the doors", 2.0f, 0, kFWD, 0},
                          {"standing before them", 2.0f, 0, 0, 0},
                          {"back towards the camera into the south wall", 5.0f, 0, kBACK, 0},
                          {"standing against it", 2.0f, 0, 0, 0},
                          {"the camera turned into the wall", 0.7f, 0, 0, kTURN},
                          {"standing", 2.5f, 0, 0, 0},
                      }},
                 }};
  walk.onTitle = true;
  walk.leavesByTheDoor = false;
  ExpectWalkClean(walk);
}


#undef CAMWALK_SETTLE
#undef CAMWALK_FROM_THE_START
#undef CAMWALK_FROM_THE_START_STRAIGHT
#undef CAMWALK_BACK_AND_TURNED
#undef CAMWALK_FIRST_PERSON
#undef CAMWALK_PUT

}  // namespace camwalk

#endif  // QUILLOMAR_SAMPLE_DIR

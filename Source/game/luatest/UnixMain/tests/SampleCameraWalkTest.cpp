// The chase camera through the real game on the sample data: a walk in each
// sample level, driven by game frames (an input recording written here with
// the recorder's own frame writer, each frame a thirtieth of a second,
// played back by the game), with a report and a picture every half second
// of game time. No picture may be taken from inside a sign, a wall, the
// water or the player, and the player stays in view:
// - the camera's eye lies inside the level (a solid rectangle of the level's
//   collision lies below it, as the camera's own inside test asks) and no
//   nearer to any of its solid rectangles than the near plane (10);
// - at no frame does the eye lie inside one of the level's blocks or under
//   its water (the nearest of its rectangles straight over the eye is a
//   top, facing up), and in the walks that ask it the view's heading turns
//   by at most 40 degrees from one frame to the next (no cut back behind
//   him, no view thrown round him);
// - the eye lies outside the player's body and not within the near plane
//   of it (a cylinder round his feet' point, 30 across each way and his
//   height up, grown by 10) while the camera draws him: a wall behind him
//   may press the camera up to the point it aims at, and within 70 of it
//   the camera stops drawing him (from there one sees what lies before
//   him); while it draws him he is ahead of the camera, within its view;
// - but while the look keys turn it (or it stands where they left it), the
//   camera never looks down on him from nearly over his head: neither the
//   line from the eye to the point it aims at nor its view falls more
//   steeply than 70 degrees (from straight over him, looking at his hat, a
//   player sees nothing of the floor he walks to);
// - where a walk names the level's posts (placed objects, which the level's
//   rectangles leave out), once he has stood still two seconds off a post
//   it does not stand between the camera and his body; and going round a
//   post, the camera catches up with him within those two seconds, the
//   post then hiding no more than part of him;
// - no picture is most of one flat colour (the view filled by a board, a
//   wall or his back seen from an inch away), and in every picture taken
//   while the camera draws him his figure shows (the blue of his check);
// - in the walks taken frame by frame, every frame holds the eye outside
//   him and the walls, the line down to him within the camera's highest
//   place over him, and no swing round him or turn of the view by more
//   than a few degrees from the frame before.
// The solid rectangles are read from the level's own text (data/sample/
// Levels/<level>.txt), so that what the test holds the camera to is what
// the level gives the camera's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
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

// A stretch of the walk: the axes held for so many seconds of game time.
struct Stretch {
  const char* szWhat;
  float seconds;
  int moveX, moveY, lookX;
  Azimuth azimuth = Azimuth::kANY;
};

// The recording: a header naming no level (the playback then asks for
// none) and one frame per thirtieth of a second.
std::string WalkRecording(const std::vector<Stretch>& walk) {
  std::string bytes;
  const auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += (char)(v >> (8 * i));
  };
  const char szLevel[] = "NONE";
  put32((uint32_t)strlen(szLevel));
  bytes += szLevel;
  put32(0);  // simulated time 0.0f
  put32(0);  // frame counter
  for (const Stretch& s : walk) {
    const int n = (int)std::lround(s.seconds / kFRAME);
    for (int i = 0; i < n; ++i) {
      ERecordedFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.m_Input.Clear();
      frame.m_fFrameTime = kFRAME;
      frame.m_Input.m_nMoveX = s.moveX;
      frame.m_Input.m_nMoveY = s.moveY;
      frame.m_Input.m_nLookX = s.lookX;
      uint8_t raw[ERecordPlayback::kFRAME_BYTES];
      ERecordPlayback::WriteFrame(raw, frame);
      bytes.append((const char*)raw, sizeof(raw));
    }
  }
  return bytes;
}

// The boot lines: the level asked for; once its chase camera is on (after
// an opening camera path), the lines given run and the recording plays;
// every half second of game time from then a report and a picture; the end
// of the playback said.
std::string WalkBootLines(const char* szLevel, const char* szAtStart) {
  return std::string(
             "    Global.saved = Global.saved or {}\n"
             "    Global.saved.Global = Global.saved.Global or {}\n"
             "    for i = 0, 5 do Global.saved.Global['bSeenJournalPage' .. i] = 1 end\n"
             "    LoadNewLevel('") +
         szLevel +
         "')\n"
         "    camwalk = { shots = 0 }\n"
         "    Global.onTimerCamWalk = function(self)\n"
         "      if camwalk.done then return end\n"
         "      if strupper(GetCurrentLevelName() or '') ~= '" +
         szLevel +
         "' then return end\n"
         "      if not camwalk.started then\n"
         "        if GetCamera() == kCAMERA_CHASE and FindScriptObject('Ruzi', 1) then\n"
         "          camwalk.started = 1\n" +
         szAtStart +
         "          PlaybackControllerInput('camwalk')\n"
         "          print('camwalk: started')\n"
         "        end\n"
         "        return\n"
         "      end\n"
         "      local x, y, z = GetPlayerPosition()\n"
         "      local cx, cy, cz = GetCameraPosition()\n"
         "      local vx, vy, vz = GetCameraViewVector()\n"
         "      camwalk.shots = camwalk.shots + 1\n"
         "      CaptureScreenShot(0, 1)\n"
         "      print(format('camwalk: shot %d pos %.1f %.1f %.1f eye %.1f %.1f %.1f view %.3f %.3f %.3f handler %d',\n"
         "                   camwalk.shots, x, y, z, cx, cy, cz, vx, vy, vz, GetControlHandler()))\n"
         "      if IsPlaybackDone() == 1 then\n"
         "        camwalk.done = 1\n"
         "        print('camwalk: done')\n"
         "      end\n"
         "      flush()\n"
         "    end\n"
         "    CreateNamedTimer(Global, 0.5, 'CamWalk', 1000000)\n"
         // Between the shots, where the camera looks from and along at
         // every frame.
         "    Global.onTimerCamWalkFrame = function(self)\n"
         "      if not camwalk.started or camwalk.done then return end\n"
         "      local x, y, z = GetPlayerPosition()\n"
         "      local cx, cy, cz = GetCameraPosition()\n"
         "      local vx, vy, vz = GetCameraViewVector()\n"
         "      print(format('camwalk: frame eye %.1f %.1f %.1f view %.3f %.3f %.3f pos %.1f %.1f %.1f', cx, cy, cz, vx, vy, vz, x, y, z))\n"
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

// A solid rectangle of the level: corner and two edges.
struct Rect {
  Vec c, u, v;
  uint32_t flags = 0x400;
};

// The camera's rectangles of the level's text: those whose surface flags
// hold the camera flag (0x1000), in world space (the level's meshes are
// placed at their offsets).
std::vector<Rect> CameraRects(const std::string& text) {
  std::vector<Rect> rects;
  std::istringstream in(text);
  std::string line;
  Vec offset;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string cmd;
    words >> cmd;
    if (cmd == "mesh") {
      std::string name;
      words >> name >> offset.x >> offset.y >> offset.z;
    } else if (cmd == "solid") {
      Rect r;
      words >> r.c.x >> r.c.y >> r.c.z >> r.u.x >> r.u.y >> r.u.z >> r.v.x >> r.v.y >> r.v.z;
      std::string flags;
      if (words >> flags) r.flags = (uint32_t)strtoul(flags.c_str(), nullptr, 0);
      r.c = r.c + offset;
      if (r.flags & 0x1000) rects.push_back(r);
    }
  }
  return rects;
}

// The distance from the point to the rectangle.
float DistanceTo(const Rect& r, const Vec& p) {
  const Vec d = p - r.c;
  float s = Dot(d, r.u) / Dot(r.u, r.u), t = Dot(d, r.v) / Dot(r.v, r.v);
  s = s < 0 ? 0 : s > 1 ? 1 : s;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return Length(p - (r.c + r.u * s + r.v * t));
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

struct WalkShot {
  int index = 0, handler = -1;
  Vec pos, eye, view;
};

std::vector<WalkShot> WalkShots(const std::string& out) {
  std::vector<WalkShot> shots;
  for (size_t at = out.find("camwalk: shot "); at != std::string::npos; at = out.find("camwalk: shot ", at + 1)) {
    WalkShot s;
    if (sscanf(out.c_str() + at, "camwalk: shot %d pos %f %f %f eye %f %f %f view %f %f %f handler %d", &s.index,
               &s.pos.x, &s.pos.y, &s.pos.z, &s.eye.x, &s.eye.y, &s.eye.z, &s.view.x, &s.view.y, &s.view.z,
               &s.handler) == 11)
      shots.push_back(s);
  }
  return shots;
}

// Where the camera looked from and along at every frame of the walk.
struct WalkFrame {
  Vec eye, view, pos;
};

std::vector<WalkFrame> WalkFrames(const std::string& out) {
  std::vector<WalkFrame> frames;
  for (size_t at = out.find("camwalk: frame "); at != std::string::npos; at = out.find("camwalk: frame ", at + 1)) {
    WalkFrame f;
    if (sscanf(out.c_str() + at, "camwalk: frame eye %f %f %f view %f %f %f pos %f %f %f", &f.eye.x, &f.eye.y,
               &f.eye.z, &f.view.x, &f.view.y, &f.view.z, &f.pos.x, &f.pos.y, &f.pos.z) == 9)
      frames.push_back(f);
  }
  return frames;
}

// For each shot, the least distance from the camera to the point it aims
// at in the 0.7 seconds of frames before it: near enough to hide him, he
// fades in again over 0.6 seconds, seen through at first.
struct BeforeShot {
  float nearest = 1e30f;
};

std::vector<BeforeShot> FramesBeforeShots(const std::string& out, float aimHeight) {
  std::vector<BeforeShot> before;
  std::vector<float> recent;  // the last frames' distances to the aim point
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    WalkFrame f;
    if (sscanf(line.c_str(), "camwalk: frame eye %f %f %f view %f %f %f pos %f %f %f", &f.eye.x, &f.eye.y, &f.eye.z,
               &f.view.x, &f.view.y, &f.view.z, &f.pos.x, &f.pos.y, &f.pos.z) == 9) {
      recent.push_back(Length(f.eye - f.pos - Vec{0.0f, aimHeight, 0.0f}));
      if (recent.size() > 21) recent.erase(recent.begin());
    } else if (line.rfind("camwalk: shot ", 0) == 0) {
      BeforeShot b;
      for (float d : recent) b.nearest = std::min(b.nearest, d);
      before.push_back(b);
    }
  }
  return before;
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

// The share of the picture's pixels in its most common colour, colours
// counted in steps of 16 of each channel.
float FlatShare(const Picture& pic) {
  std::map<int, int> counts;
  int most = 0;
  for (size_t i = 0; i + 2 < pic.rgb.size(); i += 3) {
    const int key = (pic.rgb[i] >> 4) << 8 | (pic.rgb[i + 1] >> 4) << 4 | (pic.rgb[i + 2] >> 4);
    most = std::max(most, ++counts[key]);
  }
  return pic.rgb.empty() ? 1.0f : (float)most / (float)(pic.rgb.size() / 3);
}

// The player's body: 30 each way round his feet' point, from his feet to
// 190 up (his figure is 180 tall).
const float kBODY_RADIUS = 30.0f, kBODY_HEIGHT = 190.0f;
// The point the chase camera aims at, over his feet, the distance from it
// within which the camera hides him, and the one within which it may still
// be hiding him (it shows him again beyond 110).
const float kAIM_HEIGHT = 150.0f, kHIDES = 70.0f, kHIDDEN = 110.0f;
// Nearer him than this the camera is pressed up to him by a wall.
const float kPRESSED = 250.0f;
// How long after he stops, nothing held, the camera may still be hiding
// him (pressed up to him by a wall it swings round him to a side where it
// can stand back), and after the look keys' release (their turn is kept a
// moment before it swings).
const float kSTILL_HIDING = 1.5f, kSTILL_HIDING_AFTER_TURN = 2.5f;
// How long after he stops going round a post the camera, following him
// round, may still have the post between.
const float kCAUGHT_UP = 2.0f;
// Caught up, it shows more than an arm beside the post: a hundredth of the
// picture is his shirt (his whole figure on the post is three).
const float kSHIRT_BESIDE_A_POST = 0.01f;
const int kPOLE_HANDLER = 6;  // the input mode while he is on a pole
// The near plane: nearer than this to a surface the camera sees through it.
const float kNEAR = 10.0f;
// A view mostly of one colour.
const float kFLAT = 0.6f;
// The steepest the camera may look down on him, in degrees.
const float kSTEEPEST = 70.0f;
// The most the view's heading may turn in a frame, in degrees, and the
// frames at a walk's start it may be put anew.
const float kMOST_TURN = 40.0f;
const size_t kSETTLING_FRAMES = 10;
// The chase camera stands no more than 60 degrees over the point it aims at
// (a little more on the line to the point 150 over his feet); and it swings
// round him by no more than 2.5 degrees a sixtieth of a second, 5 a frame,
// to which his own step adds as much again when it is near him.
const float kHIGHEST_OVER_HIM = 62.0f;
const float kMOST_FRAME_SWING = 10.0f, kSWING_MEASURED = 100.0f;

// How steeply the direction falls, in degrees below the level.
float Fall(const Vec& d) {
  const float len = Length(d);
  return len > 0.0f ? -std::asin(std::max(-1.0f, std::min(1.0f, d.y / len))) * 57.29578f : 0.0f;
}

// The blue of his shirt and trousers' check, lit or in shade (the boards'
// navy is darker).
// Counted over the picture but the power ring in its lower right corner:
// some 600 pixels at the chase camera's ideal distance, 60 from a long way
// off or from his side; none while the camera hides him.
int ShirtPixels(const Picture& pic) {
  float mean[3];
  const auto shirt = [](int r, int g, int b) { return b >= 120 && b > r + 50 && b > g + 25; };
  const int ringX = pic.width * 72 / 100, ringY = pic.height * 63 / 100;
  return MeanColourIn(pic, 0, 0, pic.width, pic.height, shirt, mean) -
         MeanColourIn(pic, ringX, ringY, pic.width, pic.height, shirt, mean);
}
const int kSHIRT_SEEN = 30;

struct Walk {
  const char* szLevel;
  std::vector<Stretch> stretches;
  const char* szAtStart = "";  // Lua lines run as the walk starts
  // Whether the view's heading is held to turn smoothly at every frame.
  bool smoothTurns = false;
  // Whether every frame, not only every shot, is held to the eye outside
  // him and the walls, to the steepest line down to him, and to no swing
  // round him or turn of the view of more than a few degrees.
  bool frameByFrame = false;
  // Whether his figure may be hidden while he moves and two seconds after:
  // going round a post the camera follows behind him, and the post may
  // stand between until it has caught up.
  bool hiddenWhileHeMoves = false;
  // Posts of the level (placed objects the level's rectangles leave out):
  // once he has stood still a while, off the post, none stands between
  // the camera and his body.
  struct Post {
    float x, z, radius, top;
  };
  std::vector<Post> posts = {};
};

// Whether the post stands between the eye and the middle of his body: the
// line between them passes within the post's radius of its axis, below its
// top.
bool PostBetween(const Walk::Post& post, const Vec& eye, const Vec& pos) {
  const Vec body = pos + Vec{0.0f, 90.0f, 0.0f};
  const Vec d = body - eye;
  const float flat = d.x * d.x + d.z * d.z;
  if (flat < 1.0f) return false;
  const float t = std::clamp(((post.x - eye.x) * d.x + (post.z - eye.z) * d.z) / flat, 0.0f, 1.0f);
  const Vec at = eye + d * t;
  return std::hypot(at.x - post.x, at.z - post.z) < post.radius && at.y < post.top;
}

// The camera's azimuth round his feet, in degrees.
float AzimuthOf(const WalkShot& s) { return std::atan2(s.eye.x - s.pos.x, s.eye.z - s.pos.z) * 57.29578f; }

float Wrapped(float degrees) {
  while (degrees > 180.0f) degrees -= 360.0f;
  while (degrees <= -180.0f) degrees += 360.0f;
  return degrees;
}

// Holds the azimuth to what each stretch asks. Shot k is taken k half
// seconds of game time after the walk began; a shot within a quarter
// second of a stretch's ends is left out (the playback starts on the tick
// that starts the walk, a frame either way). A turn moves at least 20
// degrees between every two of its shots, all the same way; a hold, from a
// second after the turn before it was let go (the turn's swing dies away),
// stays within 3 degrees. A hold that begins with the camera pressed up to
// him by a wall (within half a second of its start) is not held: a moment
// after the keys' release the camera swings round him to where it can
// stand back.
void ExpectAzimuths(const Walk& walk, const std::vector<WalkShot>& shots) {
  float begin = 0.0f;
  for (const Stretch& stretch : walk.stretches) {
    const float end = begin + stretch.seconds;
    bool pressed = false;
    for (const WalkShot& s : shots) {
      const float t = 0.5f * (float)s.index;
      if (std::fabs(t - begin) <= 0.5f && Length(s.eye - s.pos - Vec{0.0f, kAIM_HEIGHT, 0.0f}) < kPRESSED)
        pressed = true;
    }
    if (stretch.azimuth == Azimuth::kHOLDS && pressed) {
      begin = end;
      continue;
    }
    std::vector<float> az;
    const float from = begin + (stretch.azimuth == Azimuth::kHOLDS ? 1.0f : 0.25f);
    for (const WalkShot& s : shots) {
      const float t = 0.5f * (float)s.index;
      if (t >= from && t <= end - 0.25f) az.push_back(AzimuthOf(s));
    }
    begin = end;
    if (stretch.azimuth == Azimuth::kANY || az.size() < 2) continue;
    std::string seen;
    for (float a : az) seen += " " + std::to_string((int)std::lround(a));
    if (stretch.azimuth == Azimuth::kTURNS) {
      const float way = Wrapped(az[1] - az[0]);
      for (size_t i = 1; i < az.size(); ++i) {
        const float step = Wrapped(az[i] - az[i - 1]);
        EXPECT_TRUE(std::fabs(step) >= 20.0f && step * way > 0.0f)
            << stretch.szWhat << ": the camera's azimuth went" << seen;
      }
    } else {
      for (float a : az)
        EXPECT_LE(std::fabs(Wrapped(a - az[0])), 3.0f) << stretch.szWhat << ": the camera's azimuth went" << seen;
    }
  }
}

// Whether the shot was taken while a stretch held the look keys (shot k
// is taken k half seconds of game time after the walk began).
bool TurnedByHand(const Walk& walk, const WalkShot& shot) {
  const float t = 0.5f * (float)shot.index;
  float begin = 0.0f;
  for (const Stretch& stretch : walk.stretches) {
    if (t >= begin && t <= begin + stretch.seconds + 0.25f && stretch.lookX != 0) return true;
    begin += stretch.seconds;
  }
  return false;
}

// Whether the shot was taken while the camera stood where the look keys
// left it: in a stretch that holds the azimuth after a turn, with nothing
// else held (or after the walk's end, when that stretch ends it).
bool LeftWhereTurned(const Walk& walk, const WalkShot& shot) {
  const float t = 0.5f * (float)shot.index;
  float begin = 0.0f;
  for (size_t i = 0; i < walk.stretches.size(); ++i) {
    const Stretch& stretch = walk.stretches[i];
    const bool last = i + 1 == walk.stretches.size();
    if (t >= begin && (t <= begin + stretch.seconds + 0.25f || last) && stretch.azimuth == Azimuth::kHOLDS && i > 0 &&
        walk.stretches[i - 1].lookX != 0)
      return true;
    begin += stretch.seconds;
  }
  return false;
}

// How long before the shot nothing has been held: the seconds since the
// stretch began that holds nothing (from the walk's end on, the last
// stretch goes on), or -1 while something is held.
float StillFor(const Walk& walk, const WalkShot& shot) {
  const float t = 0.5f * (float)shot.index;
  float begin = 0.0f;
  for (size_t i = 0; i < walk.stretches.size(); ++i) {
    const Stretch& stretch = walk.stretches[i];
    const bool last = i + 1 == walk.stretches.size();
    if (t >= begin && (t < begin + stretch.seconds || last)) {
      if (stretch.moveX || stretch.moveY || stretch.lookX) return -1.0f;
      // A stretch holding nothing after another that held nothing goes on
      // from that one's start.
      float from = begin;
      for (size_t j = i; j > 0; --j) {
        const Stretch& before = walk.stretches[j - 1];
        if (before.moveX || before.moveY || before.lookX) break;
        from -= before.seconds;
      }
      return t - from;
    }
    begin += stretch.seconds;
  }
  return -1.0f;
}

// Held at every frame of a walk taken frame by frame: the eye outside his
// body and no nearer a wall than the near plane, the line from the eye to
// the point the camera aims at no steeper than the camera ever stands over
// him, and from the frame before neither the camera's place round him nor
// its view's heading turned by more than the camera's springs turn it in a
// frame and his step adds. Empty when the frame holds all of it.
std::string FrameFault(const std::vector<Rect>& rects, const WalkFrame& before, const WalkFrame& f) {
  std::string fault;
  char sz[120];
  const Vec toFeet = f.eye - f.pos;
  const float across = std::hypot(toFeet.x, toFeet.z);
  if (across < kBODY_RADIUS + kNEAR && toFeet.y > -kNEAR && toFeet.y < kBODY_HEIGHT + kNEAR &&
      Length(toFeet - Vec{0.0f, kAIM_HEIGHT, 0.0f}) >= kHIDES)
    fault += "inside the player, who is drawn; ";
  for (const Rect& r : rects) {
    const float d = DistanceTo(r, f.eye);
    if (d < kNEAR) {
      snprintf(sz, sizeof(sz), "%.1f from the rectangle at %.0f %.0f %.0f; ", d, r.c.x, r.c.y, r.c.z);
      fault += sz;
      break;
    }
  }
  const float lineFall = Fall(Vec{0.0f, kAIM_HEIGHT, 0.0f} - toFeet);
  if (lineFall > kHIGHEST_OVER_HIM) {
    snprintf(sz, sizeof(sz), "the line to him %.1f degrees down; ", lineFall);
    fault += sz;
  }
  // Round him the camera's place has a heading only some way off him: an
  // eye over his head turns round his feet with every inch he steps.
  const float swing =
      across < kSWING_MEASURED ? 0.0f
                               : Wrapped(std::atan2(toFeet.x, toFeet.z) * 57.29578f -
                                         std::atan2(before.eye.x - before.pos.x, before.eye.z - before.pos.z) * 57.29578f);
  const float turn = Wrapped(HeadingOf(f.view) - HeadingOf(before.view));
  if (std::fabs(swing) > kMOST_FRAME_SWING || std::fabs(turn) > kMOST_FRAME_SWING) {
    snprintf(sz, sizeof(sz), "swung %.1f degrees round him, the view turned %.1f; ", swing, turn);
    fault += sz;
  }
  return fault;
}

void ExpectWalkClean(const Walk& walk) {
  SCOPED_TRACE(walk.szLevel);
  const std::string levelText =
      ReadFile(std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Levels/" + walk.szLevel + ".txt");
  const std::vector<Rect> rects = CameraRects(levelText);

  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  const std::string recording = WalkRecording(walk.stretches);
  const std::string records =
      PrepareRecorder(folder, std::string(kWALK_NAME) + "_Build_0602.paf", &recording, "");
  ASSERT_FALSE(records.empty());
  ASSERT_TRUE(AddStartupLines(folder, "camwalk", WalkBootLines(walk.szLevel, walk.szAtStart)));
  // The walk ends with the playback, or where a door takes him out of the
  // level (the next level starts a fresh interpreter, without the walk's
  // timer).
  bool bLeft = false;
  const auto driver = [&](const std::string& out) {
    const size_t started = out.find("camwalk: started");
    bLeft = started != std::string::npos && out.find("Loading new level", started) != std::string::npos;
    return !bLeft && out.find("camwalk: done") == std::string::npos;
  };
  const SampleRun run = RunSampleGameDriven(folder, driver, "", 600);
  ASSERT_TRUE(run.sawMarker) << run.output;
  RecordedPlay play;
  CollectPlay(folder, records, std::string(kWALK_NAME) + "_Build_0602.paf", play);

  if (const char* keep = getenv("QUILLOMAR_CAMWALK_KEEP")) {
    // Named by the level and the test's case.
    std::string name = walk.szLevel;
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (test.find('/') != std::string::npos) name += "_" + test.substr(test.rfind('/') + 1);
    for (size_t i = 0; i < play.shots.size(); ++i)
      WriteFile(std::string(keep) + "/" + name + "_" + std::to_string(i + 1) + ".bmp", play.shots[i]);
    WriteFile(std::string(keep) + "/" + name + ".log", run.output);
  }
  const std::vector<WalkShot> shots = WalkShots(run.output);
  float walkSeconds = 0.0f;
  for (const Stretch& s : walk.stretches) walkSeconds += s.seconds;
  // A shot every half second of game time over the whole walk, unless a
  // door took him out of the level on the way (the walk ends there).
  if (!bLeft) ASSERT_GE((int)shots.size(), (int)(walkSeconds * 2.0f) - 1) << run.output;
  ASSERT_GE(shots.size(), 10u) << run.output;
  ASSERT_EQ(shots.size(), play.shots.size()) << run.output;

  int bad = 0;
  std::string where;
  // Whether the camera may have been hiding him since the shot before:
  // shown again, he fades in, seen through at first.
  bool mayHaveHidden = false;
  const std::vector<BeforeShot> beforeShots = FramesBeforeShots(run.output, kAIM_HEIGHT);
  for (size_t i = 0; i < shots.size(); ++i) {
    const WalkShot& s = shots[i];
    std::vector<std::string> faults;
    if (rects.empty()) faults.push_back("the level gives the camera no rectangles");
    if (!rects.empty() && !FloorBelow(rects, s.eye)) faults.push_back("outside the level");
    if (InsideABlock(rects, s.eye)) faults.push_back("inside a block or under the water");
    for (const Rect& r : rects) {
      const float d = DistanceTo(r, s.eye);
      if (d < kNEAR) {
        char sz[160];
        snprintf(sz, sizeof(sz), "%.1f from the rectangle at %.0f %.0f %.0f", d, r.c.x, r.c.y, r.c.z);
        faults.push_back(sz);
        break;
      }
    }
    // A wall behind him may press the camera up to him. Within 70 of the
    // point it aims at (150 over his feet) the camera stops drawing him
    // (and draws him again only beyond 110): from there one sees what is
    // before him, not him. It never looks from inside his body while it
    // still draws him.
    const Vec toFeet = s.eye - s.pos;
    const float toAim = Length(toFeet - Vec{0.0f, kAIM_HEIGHT, 0.0f});
    const BeforeShot before = i < beforeShots.size() ? beforeShots[i] : BeforeShot();
    const bool mayHideHim = toAim < kHIDDEN, fadingIn = mayHaveHidden || before.nearest < kHIDDEN;
    mayHaveHidden = mayHideHim;
    if (std::hypot(toFeet.x, toFeet.z) < kBODY_RADIUS + kNEAR && toFeet.y > -kNEAR &&
        toFeet.y < kBODY_HEIGHT + kNEAR && toAim >= kHIDES)
      faults.push_back("inside the player");
    // Pressed up to him while he stands, it does not stay there: it swings
    // round him to a side where it can stand back.
    const float still = StillFor(walk, s);
    if (mayHideHim && still > (LeftWhereTurned(walk, s) ? kSTILL_HIDING_AFTER_TURN : kSTILL_HIDING))
      faults.push_back("still hiding him " + std::to_string(still).substr(0, 3) + " s after he stopped");
    for (const Walk::Post& post : walk.posts)
      if (still >= kCAUGHT_UP && std::hypot(s.pos.x - post.x, s.pos.z - post.z) > post.radius + kBODY_RADIUS &&
          PostBetween(post, s.eye, s.pos))
        faults.push_back("a post between the camera and him " + std::to_string(still).substr(0, 3) +
                         " s after he stopped");
    const float lineFall = Fall(Vec{0.0f, kAIM_HEIGHT, 0.0f} - toFeet), viewFall = Fall(s.view);
    // (While the look keys turn the camera into a wall behind him it rises
    // over him rather than swing round him, which would undo the turn; let
    // go, it stays on the heading they turned it to.)
    if ((lineFall > kSTEEPEST || viewFall > kSTEEPEST) && !TurnedByHand(walk, s) && !LeftWhereTurned(walk, s))
      faults.push_back("looking down on him from over his head (the line to him " + std::to_string((int)lineFall) +
                       " degrees down, the view " + std::to_string((int)viewFall) + ")");
    const Vec body = s.pos + Vec{0.0f, 90.0f, 0.0f} - s.eye;
    const float len = Length(body);
    if (!mayHideHim && Dot(body, s.view) < 0.7f * len * Length(s.view)) faults.push_back("the player out of view");
    Picture pic;
    if (!ReadPicture(play.shots[i], pic)) {
      faults.push_back("no picture");
    } else {
      // (Where the camera hides him, it hides what he carries with him:
      // from inside him it shows the room before him, not his pack.)
      const float flat = FlatShare(pic);
      if (flat > kFLAT)
        faults.push_back("a view " + std::to_string((int)(flat * 100)) + "% of one colour");
      // While the look keys turn the camera it keeps no sight of him (it
      // may swing behind a corner of the walls); from their release it
      // finds him again.
      const int shirt = ShirtPixels(pic);
      const bool catchingUp = walk.hiddenWhileHeMoves && still < kCAUGHT_UP;
      if (shirt < kSHIRT_SEEN && !TurnedByHand(walk, s) && !mayHideHim && !fadingIn && !catchingUp)
        faults.push_back("his figure not seen (" + std::to_string(shirt) + " pixels of his shirt)");
      else if (walk.hiddenWhileHeMoves && s.handler == kPOLE_HANDLER && !catchingUp &&
               shirt < kSHIRT_BESIDE_A_POST * pic.width * pic.height)
        faults.push_back("his figure mostly hidden (" + std::to_string(shirt) + " pixels of his shirt)");
    }
    if (!faults.empty()) {
      ++bad;
      char sz[200];
      snprintf(sz, sizeof(sz), "shot %d (Dask_SS_%d): player %.0f %.0f %.0f, eye %.0f %.0f %.0f:", s.index,
               (int)i + 1, s.pos.x, s.pos.y, s.pos.z, s.eye.x, s.eye.y, s.eye.z);
      where += sz;
      for (const std::string& f : faults) where += " " + f + ";";
      where += "\n";
    }
  }
  EXPECT_EQ(0, bad) << bad << " of " << shots.size() << " shots:\n" << where;
  ExpectAzimuths(walk, shots);

  // Between the shots: at no frame is the eye inside a block, and, where
  // the walk asks it, the view turns smoothly (a cut back behind him, or a
  // view thrown from one side of him to the other, turns it by far more in
  // a frame than the look keys or the camera's springs do; the first frames
  // are left out, where the camera may be put behind him as the walk puts
  // him at its start).
  const std::vector<WalkFrame> frames = WalkFrames(run.output);
  ASSERT_GE(frames.size(), shots.size() * 10) << run.output;
  int inside = 0, jumps = 0;
  std::string seen;
  for (size_t i = 0; i < frames.size(); ++i) {
    char sz[160];
    if (InsideABlock(rects, frames[i].eye)) {
      if (++inside <= 5) {
        snprintf(sz, sizeof(sz), "frame %d: the eye %.0f %.0f %.0f inside a block or under the water\n", (int)i,
                 frames[i].eye.x, frames[i].eye.y, frames[i].eye.z);
        seen += sz;
      }
    }
    if (walk.frameByFrame && i >= kSETTLING_FRAMES) {
      const std::string fault = FrameFault(rects, frames[i - 1], frames[i]);
      if (!fault.empty() && ++jumps <= 5) {
        snprintf(sz, sizeof(sz), "frame %d: eye %.0f %.0f %.0f, player %.0f %.0f %.0f: ", (int)i, frames[i].eye.x,
                 frames[i].eye.y, frames[i].eye.z, frames[i].pos.x, frames[i].pos.y, frames[i].pos.z);
        seen += sz + fault + "\n";
      }
    }
    if (!walk.smoothTurns || i < kSETTLING_FRAMES) continue;
    const float turn = Wrapped(HeadingOf(frames[i].view) - HeadingOf(frames[i - 1].view));
    if (std::fabs(turn) > kMOST_TURN) {
      if (++jumps <= 5) {
        snprintf(sz, sizeof(sz), "frame %d: the heading turned %.0f degrees, the eye %.0f %.0f %.0f\n", (int)i, turn,
                 frames[i].eye.x, frames[i].eye.y, frames[i].eye.z);
        seen += sz;
      }
    }
  }
  EXPECT_EQ(0, inside + jumps) << inside << " frames inside a block, " << jumps << " frames that turned the view by"
                               << " more than it may (or, held frame by frame, saw from inside him or a wall or"
                               << " too steeply down on him), of " << frames.size() << ":\n"
                               << seen;
}

// Axes: W and S move along the camera's view (-100 forward), A and D across
// it (A to the camera's left: east while it looks north); the keypad's look
// keys turn the camera.
const int kFWD = -100, kBACK = 100, kLEFT = -100, kRIGHT = 100, kTURN = 100;

// The sample room from its start (the middle of the room, facing north):
// north under the sign to the north wall (the sign had its yes before, so
// that it asks him no more: its question would hold him and show its own
// view), a step aside, back to the south wall, turning on the spot against it with the keypad's look
// keys (the camera must turn all the while they are held, and then stay
// where it was turned, not swing back behind him), along the wall one way
// and back the other.
TEST(SampleCameraWalk, TheSampleRoomFromItsStartNeverSeesFromInsideTheSignAWallOrThePlayer) {
  ExpectWalkClean({"CAKC",
                   {
                       {"north under the sign", 3.0f, 0, kFWD, 0},
                       {"a step aside", 1.0f, kRIGHT, 0, 0},
                       {"back to the south wall", 4.0f, 0, kBACK, 0},
                       {"turning on the spot, once round", 2.4f, 0, 0, kTURN, Azimuth::kTURNS},
                       {"standing, the camera left where it was turned", 3.0f, 0, 0, 0, Azimuth::kHOLDS},
                       {"along the wall", 2.0f, kLEFT, 0, 0},
                       {"back along it", 3.0f, kRIGHT, 0, 0},
                   },
                   "          FindScriptObject('LevelScript').answer = 1\n"});
}

// The on-foot hall's mover waits by the platform with its slab 220 to 250
// up. Walking south from under it and stopping past its south end, the
// chase camera came over the slab behind him, which its sight tests do not
// count (a moving body, not the hall's walls), and the slab hid him. The
// hall gives the slab's place surfaces for the camera alone, so that it
// keeps him in view.
TEST(SampleCameraWalk, TheWaitingMoversSlabNeverStandsBetweenTheCameraAndThePlayer) {
  ExpectWalkClean({"CAFT",
                   {
                       {"standing under the mover's south end, facing south", 1.0f, 0, 0, 0},
                       {"south out from under it", 1.0f, 0, kFWD, 0},
                       {"standing past its end, the camera over the slab", 3.0f, 0, 0, 0},
                       {"on south", 1.0f, 0, kFWD, 0},
                       {"back north towards it", 1.5f, 0, kBACK, 0},
                   },
                   "          local ruzi = FindScriptObject('Ruzi')\n"
                   "          SetAbsOrientation(ruzi, 0, 180, 0)\n"
                   "          SetAbsPosition(ruzi, -380, 0, 160)\n"});
}

// Each hall from its start: ahead along the way on, aside, round on the
// spot with the look keys (turning while they are held, then staying where
// it was turned), on again, across, and back towards the camera into a
// wall (a door on the way ends the walk).
class SampleCameraHallWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleCameraHallWalk, AWalkThroughTheHallNeverSeesFromInsideAWallTheWaterOrThePlayer) {
  ExpectWalkClean({GetParam(),
                   {
                       {"ahead", 5.0f, 0, kFWD, 0},
                       {"aside", 3.0f, kRIGHT, 0, 0},
                       {"round on the spot", 2.0f, 0, 0, kTURN, Azimuth::kTURNS},
                       {"standing, the camera left where it was turned", 3.0f, 0, 0, 0, Azimuth::kHOLDS},
                       {"on again", 6.0f, 0, kFWD, 0},
                       {"across", 4.0f, kLEFT, 0, 0},
                       {"back into a wall", 3.0f, 0, kBACK, 0},
                   }});
}

INSTANTIATE_TEST_SUITE_P(Halls, SampleCameraHallWalk, ::testing::Values("CACO", "CAFT", "CAWB", "CAPO"));

// Lua lines that put him at a place facing a way (0 north, 90 east).
// The camera the hall holds at its start is let go, and stands behind him
// once he stands there (a tenth of a second on: placed at once, it stood
// behind where he was). Each way begins with him standing for half a
// second.
#define CAMWALK_PUT(x, y, z, heading)                                  \
  "          local ruzi = FindScriptObject('Ruzi')\n"                  \
  "          SetAbsOrientation(ruzi, 0, " #heading ", 0)\n"            \
  "          SetAbsPosition(ruzi, " #x ", " #y ", " #z ")\n"           \
  "          FindScriptObject('LevelScript', 1).startCamera = nil\n"   \
  "          SetChaseCameraFreePosition()\n"                          \
  "          Global.onTimerCamWalkIdeal = function() MoveCameraToIdeal() end\n" \
  "          CreateNamedTimer(Global, 0.1, 'CamWalkIdeal', 1000002, 1)\n"

// Backing into a wall with S: the player runs at the camera and the wall
// behind it holds it, so that it is pressed up to him. Each from the
// level's start.
struct PressedCase {
  const char* szName;
  Walk walk;
};

class SampleCameraPressed : public ::testing::TestWithParam<PressedCase> {};

TEST_P(SampleCameraPressed, TheCameraNeverLooksFromInsideHimOrAWallAndKeepsHimInView) {
  ExpectWalkClean(GetParam().walk);
}

INSTANTIATE_TEST_SUITE_P(
    Walls, SampleCameraPressed,
    ::testing::Values(
        // From the middle of the room straight back into the south wall,
        // standing against it, then along it each way.
        PressedCase{"Room",
                    {"CAKC",
                     {
                         {"back into the south wall", 5.0f, 0, kBACK, 0},
                         {"standing against it", 2.0f, 0, 0, 0},
                         {"along it", 2.0f, kLEFT, 0, 0},
                         {"back into it again", 1.5f, 0, kBACK, 0},
                         {"along it the other way", 2.0f, kRIGHT, 0, 0},
                     }}},
        // The course starts him with the camera west of him: a way east
        // (away from the door back, south-west of the start), the camera
        // turned round to his south, then back into the south wall.
        PressedCase{"Course",
                    {"CACO",
                     {
                         {"ahead", 0.6f, 0, kFWD, 0},
                         {"the camera round to his south", 0.6f, 0, 0, -kTURN},
                         {"standing", 0.5f, 0, 0, 0},
                         {"back into the south wall", 3.0f, 0, kBACK, 0},
                         {"standing against it", 2.0f, 0, 0, 0},
                         {"along it", 2.0f, kLEFT, 0, 0},
                     }}},
        // The on-foot hall starts him by its south wall, facing north, with
        // its camera held high against the wall behind him. Here the walk
        // lets it go and puts it behind him as it starts, pressed against
        // that wall (the hall lets it go where it stands once he backs
        // towards the wall, at a check of its tenth-of-a-second timer, and
        // the camera's springs carry on from the frames before the walk:
        // both differ with those frames' lengths, a loaded machine's longer
        // than an idle one's, and let go a frame or two apart, the camera
        // was pressed at another place and the keys, which follow the
        // camera, walked him another way, once under the mover's slab).
        PressedCase{"OnFootHall",
                    {"CAFT",
                     {
                         {"standing", 0.5f, 0, 0, 0},
                         {"back into the south wall", 3.0f, 0, kBACK, 0},
                         {"standing against it", 2.0f, 0, 0, 0},
                         {"along it", 2.0f, kLEFT, 0, 0},
                         {"back into it again", 1.5f, 0, kBACK, 0},
                     },
                     CAMWALK_PUT(0, 0, -850, 0)}},
        // Standing by the room's south wall, facing north: the camera
        // behind him is pressed up to him and swings to a side; the look
        // keys turn it back into the wall, and once they are let go it
        // swings clear again, a moment later.
        PressedCase{"RoomTurnedIntoTheWall",
                    {"CAKC",
                     {
                         {"standing by the south wall", 3.0f, 0, 0, 0},
                         {"the camera turned into the wall", 0.7f, 0, 0, -kTURN, Azimuth::kTURNS},
                         {"standing, the camera left where it was turned", 3.5f, 0, 0, 0, Azimuth::kHOLDS},
                     },
                     CAMWALK_PUT(0, 0, -930, 0)}}),
    [](const ::testing::TestParamInfo<PressedCase>& info) { return std::string(info.param.szName); });

// The on-foot hall's blocks along the ways a player takes through it, each
// from where the way begins: the camera never looks from inside the step,
// the ramp, the platform, the shelf or the loft, nor from under the mover's
// slab's top, and its view turns smoothly.
struct BlocksCase {
  const char* szName;
  Walk walk;
};

class SampleCameraOnFootBlocks : public ::testing::TestWithParam<BlocksCase> {};

TEST_P(SampleCameraOnFootBlocks, TheCameraNeverLooksFromInsideABlockAndKeepsHimInView) {
  ExpectWalkClean(GetParam().walk);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SampleCameraOnFootBlocks,
    ::testing::Values(
        // From the shelf's north end north along the west side, under the
        // waiting mover and past the way back up, then east along the north
        // wall towards the door back, and on along the camera's heading.
        BlocksCase{"TowardsTheDoor",
                   {"CAFT",
                    {
                        {"standing", 0.5f, 0, 0, 0},
                        {"north along the west side", 3.0f, 0, kFWD, 0},
                        {"east along the north wall", 1.0f, kLEFT, 0, 0},
                        {"on towards the door", 2.0f, 0, kFWD, 0},
                    },
                    CAMWALK_PUT(-600, 0, -200, 0), true}},
        // On the step: up the ramp to the bench on the platform, round its
        // east end to the lip, west along the lip towards the open edge, the
        // camera turned round him there, and back.
        BlocksCase{"UpTheStepRampAndPlatform",
                   {"CAFT",
                    {
                        {"standing", 0.5f, 0, 0, 0},
                        {"up the ramp to the bench", 4.0f, 0, kFWD, 0},
                        {"round the bench's east end", 1.0f, kLEFT, 0, 0},
                        {"north to the lip", 2.0f, 0, kFWD, 0},
                        {"west along the lip", 0.5f, kRIGHT, 0, 0},
                        {"the camera round him on the platform", 2.0f, 0, 0, kTURN, Azimuth::kTURNS},
                        {"standing, the camera left where it was turned", 3.0f, 0, 0, 0, Azimuth::kHOLDS},
                        {"back", 3.0f, 0, kBACK, 0},
                    },
                    CAMWALK_PUT(0, 120, -450, 0), true}},
        // North along the west side under the waiting mover to the way back
        // up, the camera turned round him there, and back south under the
        // mover.
        BlocksCase{"PastTheMover",
                   {"CAFT",
                    {
                        {"standing", 0.5f, 0, 0, 0},
                        {"north under the mover", 1.5f, 0, kFWD, 0},
                        {"the camera round him by the way back up", 1.2f, 0, 0, -kTURN, Azimuth::kTURNS},
                        {"standing, the camera left where it was turned", 3.0f, 0, 0, 0, Azimuth::kHOLDS},
                        {"back south under the mover", 2.0f, 0, kBACK, 0},
                    },
                    CAMWALK_PUT(-600, 0, -250, 0), true}},
        // East along the south side towards the trampoline (the camera, held
        // off the west wall, sends him on to the south wall south of it),
        // north towards its frame between the loft's arms, and the camera
        // turned round him there.
        BlocksCase{"PastTheTrampoline",
                   {"CAFT",
                    {
                        {"standing", 0.5f, 0, 0, 0},
                        {"east along the south wall", 0.7f, 0, kFWD, 0},
                        {"north into the trampoline's frame", 0.5f, kLEFT, 0, 0},
                        {"the camera round him by the loft", 2.0f, 0, 0, kTURN, Azimuth::kTURNS},
                        {"standing, the camera left where it was turned", 3.0f, 0, 0, 0, Azimuth::kHOLDS},
                    },
                    CAMWALK_PUT(100, 0, -850, 90), true}}),
    [](const ::testing::TestParamInfo<BlocksCase>& info) { return std::string(info.param.szName); });

// Backing into a corner with S: the walls hold the camera from both sides,
// pressed up to him. Frame by frame the camera stays outside him and the
// walls, never stands more steeply over him than it may, and never swings
// round him by tens of degrees from one frame to the next.
class SampleCameraCorner : public ::testing::TestWithParam<PressedCase> {};

TEST_P(SampleCameraCorner, BackingIntoItTheCameraNeverJumpsRoundHimNorLooksFromInsideHimOrAWall) {
  ExpectWalkClean(GetParam().walk);
}

INSTANTIATE_TEST_SUITE_P(
    Corners, SampleCameraCorner,
    ::testing::Values(
        // The sample room's south-east corner, him facing north-west.
        PressedCase{"RoomSouthEast",
                    {"CAKC",
                     {
                         {"standing", 0.5f, 0, 0, 0},
                         {"back into the corner", 2.5f, 0, kBACK, 0},
                         {"standing in it", 1.5f, 0, 0, 0},
                     },
                     CAMWALK_PUT(650, 0, -650, 315),
                     false,
                     true}},
        // The on-foot hall's north-east corner, him facing south-west.
        PressedCase{"OnFootHallNorthEast",
                    {"CAFT",
                     {
                         {"standing", 0.5f, 0, 0, 0},
                         {"back into the corner", 2.5f, 0, kBACK, 0},
                         {"standing in it", 1.5f, 0, 0, 0},
                     },
                     CAMWALK_PUT(550, 0, 1350, 225),
                     false,
                     true}}),
    [](const ::testing::TestParamInfo<PressedCase>& info) { return std::string(info.param.szName); });

// The course's pole: he walks into it and climbs, goes round it one way
// and back, then climbs down, stands and walks away. The camera, held
// beside him while he is on the pole, goes round with him: once it has
// caught up, the post no longer hides all of him but an arm.
TEST(SampleCameraWalk, OnTheCoursesPoleTheCameraGoesRoundWithHim) {
  Walk walk{"CACO",
            {
                {"standing", 0.5f, 0, 0, 0},
                {"north to the pole", 1.5f, 0, kFWD, 0},
                {"up it", 2.0f, 0, kFWD, 0},
                {"holding", 2.0f, 0, 0, 0},
                {"round it", 2.0f, kLEFT, 0, 0},
                {"holding again", 3.0f, 0, 0, 0},
                {"round it back", 2.0f, kRIGHT, 0, 0},
                {"holding at last", 3.0f, 0, 0, 0},
                {"down it and off", 4.0f, 0, kBACK, 0},
                {"standing on the floor", 2.0f, 0, 0, 0},
                {"away", 1.5f, 0, kFWD, 0},
            },
            CAMWALK_PUT(-450, 0, 250, 0)};
  walk.hiddenWhileHeMoves = true;
  walk.posts = {{-450.0f, 450.0f, 15.0f, 600.0f}};
  ExpectWalkClean(walk);
}

// By the course's pole, the camera behind him with the post between: he
// stands, takes a step and stands again. Once he has stood a moment the
// camera has gone round the post to where it sees him.
TEST(SampleCameraWalk, StandingByTheCoursesPoleThePostDoesNotStayBetweenTheCameraAndHim) {
  Walk walk{"CACO",
            {
                {"standing, the post between", 3.0f, 0, 0, 0},
                {"a step on", 0.2f, 0, kFWD, 0},
                {"standing again", 3.0f, 0, 0, 0},
            },
            CAMWALK_PUT(-450, 0, 530, 0)};
  walk.posts = {{-450.0f, 450.0f, 15.0f, 600.0f}};
  ExpectWalkClean(walk);
}

// On the course's climbing wall's block, where he comes over the wall's
// top by the north wall (the course taken up to there): he stands, steps
// back and to a side, standing a while after each, and walks on. The
// level holds the camera behind him on the line from the rope through
// him; by the north wall that place was pressed up to him, and the camera
// sat in his hat for as long as he stood.
TEST(SampleCameraWalk, OnTheCoursesBlockByTheNorthWallTheCameraStandsBackFromHim) {
  Walk walk{"CACO",
            {
                {"standing where he came over the wall's top", 3.0f, 0, 0, 0},
                {"a step back", 0.3f, 0, kBACK, 0},
                {"standing there", 3.0f, 0, 0, 0},
                {"a step to the left", 0.4f, kLEFT, 0, 0},
                {"standing again", 3.0f, 0, 0, 0},
                {"walking on", 1.5f, 0, kFWD, 0},
                {"standing on the block", 2.0f, 0, 0, 0},
            },
            CAMWALK_PUT(375, 301, 2328, 90)
            "          local hall = FindScriptObject('LevelScript', 1)\n"
            "          local i = 1\n"
            "          while hall.stages[i] do\n"
            "            hall.reached[hall.stages[i]] = 1\n"
            "            if hall.stages[i] == 'wall top' then break end\n"
            "            i = i + 1\n"
            "          end\n"};
  ExpectWalkClean(walk);
}

#undef CAMWALK_PUT

}  // namespace camwalk

#endif  // QUILLOMAR_SAMPLE_DIR

// The sample shows a player the way on: where each hall starts him and
// where each station leaves him, the next station, a sign naming it or a
// green chevron pointing towards it is in plain sight, read from the
// scenes the game is built from (data/sample/Levels). A sight line is
// clear when no rectangle or box the level draws lies across it between
// his eyes and the mark, but for the mark's own mesh; a rectangle seen from
// behind is not drawn and hides nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct WayVec {
  double x = 0, y = 0, z = 0;
};
WayVec operator+(WayVec a, WayVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
WayVec operator-(WayVec a, WayVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
WayVec operator*(WayVec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double WayDot(WayVec a, WayVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
WayVec WayCross(WayVec a, WayVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double WayLength(WayVec a) { return std::sqrt(WayDot(a, a)); }

// A drawn rectangle: corner and two edges, in the level's frame; it faces
// along edge1 x edge2 and is drawn from that side only. A box's six faces
// are drawn from outside.
struct WayRect {
  WayVec corner, edge1, edge2;
  bool twoSided = false;
  WayVec Centre() const { return corner + edge1 * 0.5 + edge2 * 0.5; }
  WayVec Normal() const { return WayCross(edge1, edge2); }
};
// A rectangle the player meets (a "solid" line with the physical flag,
// 0x400, or no flags).
struct WaySolid {
  WayRect rect;
  bool physical = true;
};
struct WayMesh {
  std::string name;
  WayVec origin;
  std::vector<WayRect> rects;
  std::vector<WaySolid> solids;
  int wornBy = -1;  // the place that wears it, or -1 for the scene's own
};
struct WayPlace {
  std::string name, type;
  int mesh = -1;
  WayVec at;
};
// A trigger zone: its box.
struct WayZone {
  std::string name;
  WayVec lo, hi;
};
struct WayLevel {
  std::vector<WayMesh> meshes;
  std::vector<WayPlace> places;
  std::vector<WayZone> zones;
  // Where a mesh's rectangle stands in the level: a worn mesh stands at
  // its place.
  WayRect InLevel(const WayMesh& m, const WayRect& r) const {
    WayRect w = r;
    w.corner = w.corner + m.origin;
    if (m.wornBy >= 0) w.corner = w.corner + places[(size_t)m.wornBy].at;
    return w;
  }
  const WayPlace* Place(const std::string& name) const {
    for (const WayPlace& p : places)
      if (p.name == name) return &p;
    return nullptr;
  }
};

// The meshes (their "quad" and "box" lines) and places of a scene
// description.
WayLevel ReadWayScene(std::istream& in) {
  WayLevel l;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "mesh") {
      WayMesh m;
      words >> m.name >> m.origin.x >> m.origin.y >> m.origin.z;
      l.meshes.push_back(m);
    } else if (word == "quad" && !l.meshes.empty()) {
      int texture = 0;
      WayRect r;
      if (words >> texture >> r.corner.x >> r.corner.y >> r.corner.z >> r.edge1.x >> r.edge1.y >> r.edge1.z >>
          r.edge2.x >> r.edge2.y >> r.edge2.z)
        l.meshes.back().rects.push_back(r);
    } else if (word == "box" && !l.meshes.empty()) {
      int texture = 0;
      WayVec a, b;
      if (!(words >> texture >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z)) continue;
      // Its faces, each seen from outside or inside alike (a box is closed).
      const WayVec dx{b.x - a.x, 0, 0}, dy{0, b.y - a.y, 0}, dz{0, 0, b.z - a.z};
      for (const WayRect& r : {WayRect{a, dx, dy, true}, WayRect{a, dy, dz, true}, WayRect{a, dz, dx, true},
                               WayRect{b, dx * -1, dy * -1, true}, WayRect{b, dy * -1, dz * -1, true},
                               WayRect{b, dz * -1, dx * -1, true}})
        l.meshes.back().rects.push_back(r);
    } else if (word == "solid" && !l.meshes.empty()) {
      WaySolid solid;
      WayRect& r = solid.rect;
      if (!(words >> r.corner.x >> r.corner.y >> r.corner.z >> r.edge1.x >> r.edge1.y >> r.edge1.z >> r.edge2.x >>
            r.edge2.y >> r.edge2.z))
        continue;
      r.twoSided = true;
      std::string flags;
      if (words >> flags) solid.physical = (std::stoul(flags, nullptr, 0) & 0x400) != 0;
      l.meshes.back().solids.push_back(solid);
    } else if (word == "trigger") {
      WayZone z;
      if (words >> z.name >> z.lo.x >> z.lo.y >> z.lo.z >> z.hi.x >> z.hi.y >> z.hi.z) l.zones.push_back(z);
    } else if (word == "place") {
      WayPlace p;
      int flags = 0;
      words >> p.name >> p.type >> flags >> p.mesh >> p.at.x >> p.at.y >> p.at.z;
      if (p.mesh >= 0 && p.mesh < (int)l.meshes.size()) l.meshes[(size_t)p.mesh].wornBy = (int)l.places.size();
      l.places.push_back(p);
    }
  }
  return l;
}
WayLevel ReadWayLevel(const std::string& level) {
  std::ifstream in(std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Levels/" + level + ".txt");
  return ReadWayScene(in);
}

// Whether the segment from the eye to the mark passes through the drawn
// rectangle (seen from its drawn side), short of the mark.
bool WayHides(const WayRect& r, WayVec eye, WayVec mark) {
  const WayVec n = r.Normal();
  const WayVec d = mark - eye;
  const double denom = WayDot(n, d);
  if (std::fabs(denom) < 1e-9) return false;
  if (!r.twoSided && WayDot(n, eye - r.corner) <= 0) return false;  // seen from behind: not drawn
  const double t = WayDot(n, r.corner - eye) / denom;
  if (t <= 1e-6 || t >= 1 - 1e-3) return false;
  const WayVec p = eye + d * t - r.corner;
  // p = s edge1 + u edge2 in the rectangle's plane.
  const double e11 = WayDot(r.edge1, r.edge1), e12 = WayDot(r.edge1, r.edge2), e22 = WayDot(r.edge2, r.edge2);
  const double p1 = WayDot(p, r.edge1), p2 = WayDot(p, r.edge2);
  const double det = e11 * e22 - e12 * e12;
  if (std::fabs(det) < 1e-9) return false;
  const double s = (p1 * e22 - p2 * e12) / det, u = (p2 * e11 - p1 * e12) / det;
  return s > 0 && s < 1 && u > 0 && u < 1;
}

// The first drawn rectangle across the sight line, but for the meshes the
// mark is drawn on ("" when the line is clear).
std::string WayBlocker(const WayLevel& l, WayVec eye, WayVec mark, const std::vector<int>& markMeshes) {
  for (size_t i = 0; i < l.meshes.size(); ++i) {
    bool own = false;
    for (int m : markMeshes) own = own || m == (int)i;
    if (own) continue;
    for (const WayRect& r : l.meshes[i].rects)
      if (WayHides(l.InLevel(l.meshes[i], r), eye, mark)) {
        const WayRect w = l.InLevel(l.meshes[i], r);
        std::ostringstream s;
        s << "mesh " << l.meshes[i].name << "'s rectangle at (" << w.corner.x << ", " << w.corner.y << ", "
          << w.corner.z << ")";
        return s.str();
      }
  }
  return "";
}

// The meshes a mark is drawn on: its own, and those hidden but for a
// moment (the welcome sign's question, a hair in front of its face, shows
// only while it asks).
std::vector<int> MarkMeshes(const WayLevel& l, int mesh) {
  std::vector<int> meshes{mesh};
  for (size_t i = 0; i < l.meshes.size(); ++i)
    if (l.meshes[i].name == "SignQuestion") meshes.push_back((int)i);
  return meshes;
}

// A chevron of the level's mesh Arrows: two rectangles from its tip, each
// with one long edge (an arm) running back from it.
struct WayChevron {
  WayVec tip, way;  // way: the unit direction it points, across the floor
};
std::vector<WayChevron> WayChevrons(const WayLevel& l) {
  std::vector<WayChevron> chevrons;
  for (const WayMesh& m : l.meshes) {
    if (m.name != "Arrows") continue;
    for (size_t i = 0; i + 1 < m.rects.size(); i += 2) {
      const WayRect a = l.InLevel(m, m.rects[i]), b = l.InLevel(m, m.rects[i + 1]);
      if (WayLength(a.corner - b.corner) > 1) break;  // past the pairs (the take-off mark)
      auto arm = [](const WayRect& r) { return WayLength(r.edge1) > WayLength(r.edge2) ? r.edge1 : r.edge2; };
      WayVec back = arm(a) + arm(b);
      back.y = 0;
      chevrons.push_back({a.corner, back * (-1 / WayLength(back))});
    }
  }
  return chevrons;
}

const double kWAY_EYE = 170;          // a player's eyes over his feet
const double kWAY_OBJECT_SIGHT = 2500;  // a station's object seen from afar
const double kWAY_CHEVRON_SIGHT = 1400;  // a chevron of some 85 on the floor
const double kWAY_SIGN_READ = 30;     // a sign is read within this many times its height

// Why a sign (a placed ca.ExitSign) is not read from the eye ("" when it
// is): its face must be seen from the front, near enough to read, its
// middle in sight (the board behind it is not in the way).
std::string WaySignUnread(const WayLevel& l, const WayPlace& sign, WayVec eye) {
  if (sign.mesh < 0 || sign.mesh >= (int)l.meshes.size() || l.meshes[(size_t)sign.mesh].rects.empty())
    return sign.name + " wears no face";
  const WayMesh& mesh = l.meshes[(size_t)sign.mesh];
  const WayRect face = l.InLevel(mesh, mesh.rects[0]);
  const WayVec middle = face.Centre();
  if (WayDot(face.Normal(), eye - middle) <= 0) return sign.name + " turns its back on him";
  const double distance = WayLength(middle - eye);
  if (distance > kWAY_SIGN_READ * std::min(WayLength(face.edge1), WayLength(face.edge2)))
    return sign.name + " is too far to read (" + std::to_string((int)distance) + ")";
  const std::string blocker = WayBlocker(l, eye, middle, MarkMeshes(l, sign.mesh));
  return blocker.empty() ? "" : sign.name + " is hidden behind " + blocker;
}

// Why no chevron shows the way from the eye towards (toX, toZ) ("" when
// one does): some chevron near enough, in sight, pointing within 50
// degrees of the way from its tip.
std::string WayChevronUnseen(const WayLevel& l, WayVec eye, double toX, double toZ) {
  int arrows = -1;
  for (size_t i = 0; i < l.meshes.size(); ++i)
    if (l.meshes[i].name == "Arrows") arrows = (int)i;
  if (arrows < 0) return "no chevrons";
  std::string seen;
  for (const WayChevron& c : WayChevrons(l)) {
    const WayVec to{toX - c.tip.x, 0, toZ - c.tip.z};
    if (WayLength(c.tip - eye) > kWAY_CHEVRON_SIGHT || WayLength(to) < 1) continue;
    if (WayDot(c.way, to) / WayLength(to) < std::cos(50 * M_PI / 180)) continue;
    const std::string blocker = WayBlocker(l, eye, c.tip + WayVec{0, 1, 0}, {arrows});
    if (blocker.empty()) return "";
    seen += " (" + std::to_string((int)c.tip.x) + ", " + std::to_string((int)c.tip.z) + ") behind " + blocker;
  }
  return "no chevron pointing the way in sight; pointing it:" + seen;
}

// Where a player stands, and what there shows him the way to the next
// station: a placed object (the station itself), a sign (a placed
// ca.ExitSign, read from its front) or a chevron pointing within 50
// degrees of the way to the station.
struct WayLeg {
  const char* szLevel;
  const char* szWhere;
  double x, y, z;      // his feet
  const char* szMark;  // the place seen or the sign read; nullptr: a chevron
  double toX, toZ;     // the next station, for a chevron to point at
};

const WayLeg kWAY_LEGS[] = {
    // The sample room: the sign, the gem up the ramp, the four doors (the
    // ball hall's, on the east wall, from the sign).
    {"CAKC", "the room's start", 0, 0, 0, "Sign", 0, 0},
    {"CAKC", "the sign's mat", 70, 0, 120, "Gem", 0, 0},
    {"CAKC", "the gem on the ledge", -825, 150, 650, "CourseSign", 0, 0},
    {"CAKC", "the gem on the ledge", -825, 150, 650, "PowersSign", 0, 0},
    {"CAKC", "the sign's mat", 70, 0, 120, "BallSign", 0, 0},
    {"CAKC", "the gem on the ledge", -825, 150, 650, "OnFootSign", 0, 0},
    // The course, in its order.
    {"CACO", "the hall's start", 0, 0, -1050, "Ladder", 0, 0},
    {"CACO", "the hall's start", 0, 0, -1050, nullptr, 0, -10},
    {"CACO", "the slope's foot", 0, 0, 650, "Pole", 0, 0},
    {"CACO", "the slope's foot", 0, 0, 650, nullptr, -450, 450},
    // The rail's sign from the course's start too: one who comes back in
    // with the stations before the rail kept starts there, the rail next.
    {"CACO", "the hall's start", 0, 0, -1050, "RailSign", 0, 0},
    {"CACO", "the pole's foot", -450, 0, 520, "RailSign", 0, 0},
    {"CACO", "the pole's foot", -450, 0, 520, "RailSignLow", 0, 0},
    {"CACO", "the pole's foot", -450, 0, 520, nullptr, 70, 1600},
    {"CACO", "the tower's top, off the pole", -250, 400, 150, "RailSign", 0, 0},
    {"CACO", "the rail's end", 70, 0, 2260, nullptr, 250, 2150},
    {"CACO", "the climbing wall's top", 330, 300, 2300, nullptr, 525, 1950},
    {"CACO", "the tightrope's end", 525, 300, 1330, "Trapeze", 0, 0},
    {"CACO", "the tightrope's end", 525, 300, 1330, nullptr, 470, 1250},
    {"CACO", "the trapeze's platform", -350, 300, 1250, "Rope", 0, 0},
    {"CACO", "the trapeze's platform", -350, 300, 1250, nullptr, 530, 700},
    // The on-foot hall: the step, the hang's edge from the step's end (the
    // ramp's top: the edge's face looks away from him, and nothing but a
    // sign says what to do there), the mover after the hang, the
    // trampoline from the shelf.
    {"CAFT", "the hall's start", 0, 0, -850, "StepSign", 0, 0},
    {"CAFT", "the step's end, the ramp's top", 0, 300, 110, "HangSign", 0, 0},
    {"CAFT", "the platform's edge, after the hang", -150, 300, 460, "Mover", 0, 0},
    {"CAFT", "the shelf", -550, 250, -880, "TrampolineSign", 0, 0},
    // The ball and the boat: the canoe from the lane's end (from the gap in
    // its rails, where he leaves it).
    {"CAWB", "the lane's end", 0, 0, -400, "Canoe", 0, 0},
    {"CAWB", "the gap in the lane's rails", 300, 0, -630, "Canoe", 0, 0},
    // The powers' room: every station from the start.
    {"CAPO", "the room's start", -100, 0, -250, "Target", 0, 0},
    {"CAPO", "the room's start", -100, 0, -250, "Watcher", 0, 0},
    {"CAPO", "the room's start", -100, 0, -250, "Crate", 0, 0},
    {"CAPO", "the room's start", -100, 0, -250, "FloorSwitch", 0, 0},
    {"CAPO", "the room's start", -100, 0, -250, "Woodpile", 0, 0},
    {"CAPO", "the room's start", -100, 0, -250, "Lantern", 0, 0},
};

TEST(SampleWayShown, FromEachStationsEndTheNextIsSeenOrSigned) {
  for (const WayLeg& leg : kWAY_LEGS) {
    SCOPED_TRACE(std::string(leg.szLevel) + ", from " + leg.szWhere + " to " +
                 (leg.szMark ? leg.szMark : "a chevron"));
    const WayLevel l = ReadWayLevel(leg.szLevel);
    ASSERT_FALSE(l.meshes.empty()) << "no scene " << leg.szLevel;
    const WayVec eye{leg.x, leg.y + kWAY_EYE, leg.z};
    if (!leg.szMark) {
      EXPECT_EQ("", WayChevronUnseen(l, eye, leg.toX, leg.toZ));
      continue;
    }
    const WayPlace* place = l.Place(leg.szMark);
    ASSERT_NE(nullptr, place) << leg.szMark << " is not placed";
    ASSERT_TRUE(place->mesh >= 0 && place->mesh < (int)l.meshes.size()) << leg.szMark << " wears no mesh";
    const WayMesh& mesh = l.meshes[(size_t)place->mesh];
    ASSERT_FALSE(mesh.rects.empty()) << leg.szMark << "'s mesh draws nothing";
    if (place->type == "ca.ExitSign") {
      EXPECT_EQ("", WaySignUnread(l, *place, eye));
      continue;
    }
    // A station's object: the middle or the top of what it wears in sight.
    WayVec lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const WayRect& r : mesh.rects) {
      const WayRect w = l.InLevel(mesh, r);
      for (const WayVec& p : {w.corner, w.corner + w.edge1, w.corner + w.edge2, w.corner + w.edge1 + w.edge2}) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
    }
    const WayVec middle = (lo + hi) * 0.5;
    EXPECT_LE(WayLength(middle - eye), kWAY_OBJECT_SIGHT) << "too far to make out";
    // Its middle, the middle of its top or a corner of its top (a tenth in).
    const WayVec in = (hi - lo) * 0.4;
    bool seen = false;
    std::string hidden;
    for (const WayVec& p : {middle, WayVec{middle.x, hi.y - 1, middle.z},
                            WayVec{middle.x - in.x, hi.y - 1, middle.z - in.z},
                            WayVec{middle.x + in.x, hi.y - 1, middle.z - in.z},
                            WayVec{middle.x - in.x, hi.y - 1, middle.z + in.z},
                            WayVec{middle.x + in.x, hi.y - 1, middle.z + in.z}}) {
      const std::string blocker = WayBlocker(l, eye, p, MarkMeshes(l, place->mesh));
      seen = seen || blocker.empty();
      hidden += "\n  " + blocker;
    }
    EXPECT_TRUE(seen) << "hidden behind" << hidden;
  }
}

// The way back: where each hall starts him and where each of its stations
// leaves him, the door back is in sight: its sign read, the door itself
// seen from the front within sight of a station's object, or a green
// chevron pointing towards it. (The on-foot hall's door once stood behind
// the platform, out of sight from everywhere but the platform, where the
// hang's sign stood in front of it.)
struct WayBackLeg {
  const char* szLevel;
  const char* szWhere;
  double x, y, z;  // his feet
  // Where a chevron points on the way round to the door (none: at the
  // door), where the way is not straight.
  const char* szVia = nullptr;
  double viaX = 0, viaZ = 0;
};
const WayBackLeg kWAY_BACK_LEGS[] = {
    {"CACO", "the hall's start", 0, 0, -1050},
    {"CACO", "the slope's foot", 0, 0, 650},
    {"CACO", "the pole's foot", -450, 0, 520},
    {"CACO", "the rope barrier", 530, 0, 700},
    {"CACO", "the tower's top", -250, 400, 150},
    {"CACO", "the rail's end", 70, 0, 2260},
    {"CACO", "the climbing wall's top", 330, 300, 2300},
    {"CACO", "the tightrope's end", 525, 300, 1330},
    {"CACO", "the trapeze's platform", -350, 300, 1250},
    {"CAPO", "the room's start", -100, 0, -250},
    {"CAPO", "the lantern", -100, 0, -20},
    {"CAPO", "the floor switch", -450, 0, 300},
    {"CAWB", "the hall's start", 0, 0, -1400},
    {"CAWB", "the lane's end", 0, 0, -400},
    {"CAWB", "the gap in the lane's rails", 300, 0, -630},
    {"CAFT", "the hall's start", 0, 0, -850, "along the west side", -600, 900},
    {"CAFT", "the step's end, the ramp's top", 0, 300, 110},
    {"CAFT", "the platform's edge, after the hang", -150, 300, 460},
    {"CAFT", "the shelf, after the mover", -550, 250, -880, "along the west side", -600, 900},
    {"CAFT", "the loft, after the bounce", 550, 450, -400},
};

TEST(SampleWayShown, FromEachHallsStartAndStationsTheDoorBackShows) {
  for (const WayBackLeg& leg : kWAY_BACK_LEGS) {
    SCOPED_TRACE(std::string(leg.szLevel) + ", from " + leg.szWhere + (leg.szVia ? std::string(", ") + leg.szVia : ""));
    const WayLevel l = ReadWayLevel(leg.szLevel);
    ASSERT_FALSE(l.meshes.empty()) << "no scene " << leg.szLevel;
    const WayPlace* sign = l.Place("BackSign");
    ASSERT_NE(nullptr, sign) << "no sign over the door back";
    int door = -1;
    for (size_t i = 0; i < l.meshes.size(); ++i)
      if (l.meshes[i].name == "BackDoor") door = (int)i;
    ASSERT_GE(door, 0) << "no door back";
    ASSERT_FALSE(l.meshes[(size_t)door].rects.empty());
    const WayVec eye{leg.x, leg.y + kWAY_EYE, leg.z};
    // The door's sign, or the way back named again elsewhere (BackSignHigh,
    // high over the course's door).
    std::string unread;
    for (const WayPlace& p : l.places)
      if (p.type == "ca.ExitSign" && p.name.rfind("BackSign", 0) == 0) {
        const std::string why = WaySignUnread(l, p, eye);
        if (why.empty()) {
          unread.clear();
          break;
        }
        unread += (unread.empty() ? "" : "; ") + why;
      }
    if (unread.empty()) continue;
    // The door: its middle seen from the front, near enough to make out.
    const WayRect face = l.InLevel(l.meshes[(size_t)door], l.meshes[(size_t)door].rects[0]);
    const WayVec middle = face.Centre();
    std::string unseen;
    if (WayDot(face.Normal(), eye - middle) <= 0)
      unseen = "the door turns its back on him";
    else if (WayLength(middle - eye) > kWAY_OBJECT_SIGHT)
      unseen = "the door is too far to make out";
    else
      unseen = WayBlocker(l, eye, middle, {door, sign->mesh});
    if (unseen.empty()) continue;
    const std::string unpointed =
        leg.szVia ? WayChevronUnseen(l, eye, leg.viaX, leg.viaZ) : WayChevronUnseen(l, eye, middle.x, middle.z);
    EXPECT_EQ("", unpointed) << unread << "; the door: " << unseen;
  }
}

// A sign that points the way to a station stands on the way he walks
// there: from where he reads it (on the floor under its face, a little in
// front of it), the station is a straight walk and a hop away, no
// rectangle he meets across the line a hop high (the trampoline's frame,
// 100 high, is hopped over). A sign on a wall that stands between him and
// the station points at a dead end. Where he first reads it from (the
// station before, on the same floor), a straight walk at it is as clear:
// a sign seen over a wall, the way there beyond the wall, leads him into
// the wall (the course's rail's sign, high on the north wall over the
// rail, led from the pole into the trapeze's platform).
struct WayPointer {
  const char* szLevel;
  const char* szSign;
  const char* szStation;
  double floor;           // the floor under the sign's face
  const char* szFrom;     // where he reads it from first, or nullptr
  double fromX, fromZ;
};
const WayPointer kWAY_POINTERS[] = {
    {"CAFT", "TrampolineSign", "Trampoline", 0, nullptr, 0, 0},
    {"CACO", "RailSign", "Rail", 0, "the pole's foot", -450, 520},
    {"CACO", "RailSign", "Rail", 0, "the slope's foot", 0, 650},
    {"CACO", "RailSignLow", "Rail", 0, "the pole's foot", -450, 520},
};
const double kWAY_READ_STEP = 150;  // where he stands before a sign's face
const double kWAY_HOP = 110;        // over what a hop clears

// The first rectangle he meets across the segment ("" when there is none).
std::string WayWall(const WayLevel& l, WayVec from, WayVec to) {
  for (const WayMesh& m : l.meshes)
    for (const WaySolid& s : m.solids) {
      if (!s.physical) continue;
      const WayRect w = l.InLevel(m, s.rect);
      if (WayHides(w, from, to)) {
        std::ostringstream out;
        out << "mesh " << m.name << "'s solid at (" << w.corner.x << ", " << w.corner.y << ", " << w.corner.z << ")";
        return out.str();
      }
    }
  return "";
}

TEST(SampleWayShown, ASignPointingToAStationStandsOnTheWayThere) {
  for (const WayPointer& pointer : kWAY_POINTERS) {
    SCOPED_TRACE(std::string(pointer.szLevel) + ", " + pointer.szSign + " to " + pointer.szStation);
    const WayLevel l = ReadWayLevel(pointer.szLevel);
    const WayPlace* sign = l.Place(pointer.szSign);
    const WayPlace* station = l.Place(pointer.szStation);
    ASSERT_NE(nullptr, sign);
    ASSERT_NE(nullptr, station);
    ASSERT_TRUE(sign->mesh >= 0 && sign->mesh < (int)l.meshes.size());
    const WayMesh& mesh = l.meshes[(size_t)sign->mesh];
    ASSERT_FALSE(mesh.rects.empty());
    const WayRect face = l.InLevel(mesh, mesh.rects[0]);
    WayVec out = face.Normal();
    out.y = 0;
    ASSERT_GT(WayLength(out), 0) << "the sign faces up or down";
    WayVec stand = face.Centre() + out * (kWAY_READ_STEP / WayLength(out));
    stand.y = pointer.floor + kWAY_HOP;
    const WayVec there{station->at.x, pointer.floor + kWAY_HOP, station->at.z};
    EXPECT_EQ("", WayWall(l, stand, there)) << "from before the sign at (" << stand.x << ", " << stand.z
                                            << ") the way to the station is walled";
    if (pointer.szFrom) {
      const WayVec from{pointer.fromX, pointer.floor + kWAY_HOP, pointer.fromZ};
      EXPECT_EQ("", WayWall(l, from, stand)) << "walking at the sign from " << pointer.szFrom << " to (" << stand.x
                                             << ", " << stand.z << ")";
    }
  }
}

// The welcome sign asks only of one who stops before its board, facing
// it: the mat on the floor there says so in words, read the right way up
// by one who walks onto it facing the board (nothing on screen said where
// to stop, and a player found the place by chance). The words lie on the
// floor inside the zone where the sign asks, in front of the board's face.
TEST(SampleWayShown, TheWelcomeSignsMatSaysWhereToStop) {
  const WayLevel l = ReadWayLevel("CAKC");
  const WayPlace* mat = l.Place("MatSign");
  const WayPlace* sign = l.Place("Sign");
  ASSERT_NE(nullptr, mat) << "no words on the mat";
  ASSERT_NE(nullptr, sign);
  ASSERT_EQ("ca.ExitSign", mat->type) << "the words are written by a sign's script";
  ASSERT_TRUE(mat->mesh >= 0 && mat->mesh < (int)l.meshes.size() && !l.meshes[(size_t)mat->mesh].rects.empty());
  ASSERT_TRUE(sign->mesh >= 0 && sign->mesh < (int)l.meshes.size() && !l.meshes[(size_t)sign->mesh].rects.empty());
  const WayRect words = l.InLevel(l.meshes[(size_t)mat->mesh], l.meshes[(size_t)mat->mesh].rects[0]);
  const WayRect board = l.InLevel(l.meshes[(size_t)sign->mesh], l.meshes[(size_t)sign->mesh].rects[0]);
  const WayVec up = words.Normal() * (1 / WayLength(words.Normal()));
  EXPECT_GT(up.y, 0.99) << "the words face up";
  const WayVec at = words.Centre();
  EXPECT_NEAR(1.5, at.y, 1.0) << "on the floor";
  const WayZone* talk = nullptr;
  for (const WayZone& z : l.zones)
    if (z.name == "TalkZone") talk = &z;
  ASSERT_NE(nullptr, talk);
  EXPECT_TRUE(at.x > talk->lo.x && at.x < talk->hi.x && at.z > talk->lo.z && at.z < talk->hi.z)
      << "the words lie outside the zone where the sign asks";
  // In front of the board, and read facing it: the picture's height (its
  // second edge) runs away from the reader, towards the board.
  WayVec toBoard = board.Centre() - at;
  toBoard.y = 0;
  EXPECT_LT(WayDot(board.Normal(), toBoard), 0) << "the words lie behind the board";
  EXPECT_GT(WayDot(words.edge2, toBoard) / (WayLength(words.edge2) * WayLength(toBoard)), 0.9)
      << "the words are read facing away from the board";
}

// What the sample room's lines tell a player points the way by what he
// sees there: no compass point, which the room never shows ("the ramp is
// by the west wall" sent a player looking), nor left or right, which turn
// with the way he and the camera face ("the ramp is on your left" lay on
// the right of a player's view).
TEST(SampleWayShown, TheSampleRoomsLinesNameNoCompassPoint) {
  std::ifstream in(std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Localization/English/CA_StringTable.lua");
  ASSERT_TRUE(in.good());
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    if (line.rfind("t.CAKC", 0) != 0) continue;
    ++lines;
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    for (const char* szPoint : {"north", "south", "east", "west", "left", "right"}) {
      const size_t at = lower.find(szPoint, lower.find('='));
      const bool word = at != std::string::npos && (at == 0 || !std::isalpha((unsigned char)lower[at - 1]));
      EXPECT_FALSE(word) << line;
    }
  }
  EXPECT_GT(lines, 5) << "the room's lines";
}

// The sight line's own reading of a scene: a wall between the eye and the
// mark hides it, the same wall seen from behind does not, nor does the
// mark's own mesh; a box hides from every side; a worn mesh stands at its
// place; a chevron's two arms point from its tip.
TEST(SampleWayShown, SightLinesAndChevronsAreReadAsDrawn) {
  std::istringstream scene(
      "domain Test -1000 -100 -1000 1000 1000 1000\n"
      "  mesh Wall 0 0 0\n"
      "    # across z 100, x -50 to 50, 300 high, facing -z\n"
      "    quad 0 50 0 100 -100 0 0 0 300 0\n"
      "    solid 50 0 100 -100 0 0 0 300 0 0x9400\n"
      "    # for the camera alone, across z 300\n"
      "    solid 50 0 300 -100 0 0 0 300 0 0x1000\n"
      "  end\n"
      "  mesh Crate 0 0 500\n"
      "    box 0 -10 0 -10 10 20 10\n"
      "  end\n"
      "  mesh Face 0 0 0\n"
      "    quad 0 10 -5 0 -20 0 0 0 10 0\n"
      "  end\n"
      "  mesh Arrows 0 0 0\n"
      "    quad 0 0 2 -900 -60 0 -60 -28 0 0\n"
      "    quad 0 0 2 -900 28 0 0 60 0 -60\n"
      "  end\n"
      "  place Sign ca.ExitSign 0 2 300 100 -200\n"
      "end\n");
  const WayLevel l = ReadWayScene(scene);
  ASSERT_EQ(4u, l.meshes.size());
  EXPECT_NE("", WayBlocker(l, {0, 170, 0}, {0, 170, 200}, {}));
  EXPECT_EQ("", WayBlocker(l, {0, 170, 200}, {0, 170, 0}, {})) << "seen from behind";
  EXPECT_EQ("", WayBlocker(l, {0, 170, 0}, {0, 600, 200}, {})) << "over it";
  EXPECT_EQ("", WayBlocker(l, {0, 170, 0}, {0, 170, 200}, {0})) << "the mark's own mesh";
  EXPECT_NE("", WayWall(l, {0, 110, 0}, {0, 110, 200})) << "walled";
  EXPECT_NE("", WayWall(l, {0, 110, 200}, {0, 110, 0})) << "walled from either side";
  EXPECT_EQ("", WayWall(l, {0, 110, 200}, {0, 110, 400})) << "the camera's alone";
  EXPECT_EQ("", WayWall(l, {0, 400, 0}, {0, 400, 200})) << "over it";
  EXPECT_NE("", WayBlocker(l, {0, 10, 600}, {0, 10, 400}, {})) << "through the crate from the north";
  EXPECT_NE("", WayBlocker(l, {0, 10, 400}, {0, 10, 600}, {})) << "through the crate from the south";
  EXPECT_NE("", WayBlocker(l, {0, 100, 500}, {0, 5, 500}, {})) << "through the crate from above";
  const WayPlace* sign = l.Place("Sign");
  ASSERT_NE(nullptr, sign);
  const WayRect face = l.InLevel(l.meshes[2], l.meshes[2].rects[0]);
  EXPECT_NEAR(300, face.Centre().x, 1e-9);
  EXPECT_NEAR(100, face.Centre().y, 1e-9);
  EXPECT_NEAR(-200, face.Centre().z, 1e-9);
  EXPECT_LT(face.Normal().z, 0) << "it faces south";
  const std::vector<WayChevron> chevrons = WayChevrons(l);
  ASSERT_EQ(1u, chevrons.size());
  EXPECT_NEAR(0, chevrons[0].way.x, 1e-9);
  EXPECT_NEAR(1, chevrons[0].way.z, 1e-9) << "it points north";
}

}  // namespace

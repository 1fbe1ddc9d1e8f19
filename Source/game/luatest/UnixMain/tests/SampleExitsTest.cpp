// The sample's ways between its levels as a player meets them, in the real
// program on the sample data: every door of the sample level hangs under a
// sign that names its hall, every hall has a door back under a sign that
// loads the sample level and puts the player before that hall's door, a
// hall's saved game is named by the level menu's title of the hall, and
// the player, seen from behind by the chase camera where each level starts
// him, is lit (his suit averages lighter than (40, 40, 60)).
//
// QUILLOMAR_KEEP_SCREENSHOTS=<folder> keeps the pictures there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

Picture Shot(const SampleFolder& folder, int n, const char* szKeepAs) {
  const std::string bytes = ReadFile(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(n) + ".bmp");
  if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) WriteFile(std::string(keep) + "/" + szKeepAs + ".bmp", bytes);
  Picture pic;
  EXPECT_TRUE(ReadPicture(bytes, pic)) << "screenshot " << n;
  return pic;
}

// A pixel of the picture, rows counted from the top (the file's rows run
// from the bottom, each pixel blue, green, red).
struct Rgb {
  int r, g, b;
};
Rgb At(const Picture& pic, int x, int y) {
  const uint8_t* p = &pic.rgb[((size_t)(pic.height - 1 - y) * (size_t)pic.width + (size_t)x) * 3];
  return {p[2], p[1], p[0]};
}

// The pixels of a sign's letters (the pale gold the signs write in, lit by
// the room; paler than the boards' gold frames and the doors' knobs) in the
// middle of the upper part of the picture, where a sign over the door
// behind the player shows when the camera looks at him.
int SignLetters(const Picture& pic) {
  int n = 0;
  for (int y = 0; y < pic.height * 2 / 5; ++y)
    for (int x = pic.width / 4; x < pic.width * 3 / 4; ++x) {
      const Rgb p = At(pic, x, y);
      n += p.r > 225 && p.g > 195 && p.r > p.b + 60 && p.b > 90;
    }
  return n;
}

// The average colour of the player's suit seen from behind in the middle of
// the picture: its blue pixels (the floors and walls are grey, brown or red;
// his hat and pack are black), and how many there are.
struct ExitsSuit {
  int pixels = 0;
  double r = 0, g = 0, b = 0;
};
ExitsSuit SuitFromBehind(const Picture& pic) {
  ExitsSuit s;
  for (int y = pic.height * 48 / 100; y < pic.height * 3 / 4; ++y)
    for (int x = pic.width * 45 / 100; x < pic.width * 55 / 100; ++x) {
      const Rgb p = At(pic, x, y);
      if (!(p.b > p.r + 12 && p.b >= p.g + 6)) continue;
      ++s.pixels;
      s.r += p.r;
      s.g += p.g;
      s.b += p.b;
    }
  if (s.pixels) s.r /= s.pixels, s.g /= s.pixels, s.b /= s.pixels;
  return s;
}

void ExpectLitFromBehind(const Picture& pic, const std::string& where) {
  const ExitsSuit s = SuitFromBehind(pic);
  ASSERT_GT(s.pixels, 500) << where << ": the player's suit is not in the middle of the picture";
  EXPECT_GT(s.r, 40.0) << where << ": suit " << s.r << " " << s.g << " " << s.b;
  EXPECT_GT(s.g, 40.0) << where << ": suit " << s.r << " " << s.g << " " << s.b;
  EXPECT_GT(s.b, 60.0) << where << ": suit " << s.r << " " << s.g << " " << s.b;
}

void ExpectNoScriptTrouble(const std::string& out) {
  ExpectNoneOf(out, {"Lua ERROR", "LOC WARN", "Could not find trigger volume", "Usage:", "had errors",
                     "Couldn't find texture"});
}

// The sample level: after the camera's tour the chase camera shows the
// player from behind; then he is put before each door in turn, with the
// camera held where it looks at him and the sign over the door.
TEST(SampleExits, EveryDoorOfTheSampleLevelIsSignedWithItsHallsNameAndThePlayerIsLit) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.fullWindow = true;  // the sign letters' pixels are counted at the default size
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(AddStartupLines(folder, "exits",
                              "    LoadNewLevel('CAKC')\n"
                              "    exits_t = 0\n"
                              "    exits_doors = { { 800, 0, 650, 500, 150, 150 }, { -580, 150, 650, -450, 450, 50 },\n"
                              "                    { 700, 0, -525, 0, 300, -300 }, { -300, 0, -700, -150, 300, -200 } }\n"
                              "    Global.onTimerExits = function(self)\n"
                              "      exits_t = exits_t + 0.5\n"
                              "      local ruzi = FindScriptObject('Ruzi')\n"
                              "      if exits_t == 9 then CaptureScreenShot(0, 1) end\n"
                              "      for i = 1, 4 do\n"
                              "        local d = exits_doors[i]\n"
                              "        if exits_t == 8 + 2 * i then\n"
                              "          SetAbsPosition(ruzi, d[1], d[2], d[3]) SetChaseCameraFixedPosition(d[4], d[5], d[6])\n"
                              "        end\n"
                              "        if exits_t == 9.5 + 2 * i then CaptureScreenShot(0, 1) end\n"
                              "      end\n"
                              "      if exits_t == 18 then print('exits: done') flush() end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Exits', 100)\n"));
  SampleRun run = RunSampleGame(folder, "exits: done");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  ExpectAllOf(out, {"exit sign CourseSign in CAKC: The Course", "exit sign PowersSign in CAKC: Powers' Room",
                    "exit sign BallSign in CAKC: Ball and Boat", "exit sign OnFootSign in CAKC: On-Foot Hall"});
  ExpectNoScriptTrouble(out);
  // No door was walked through on the way.
  ExpectNoneOf(out, {"sample level: on to"});

  ExpectLitFromBehind(Shot(folder, 1, "exits-CAKC-start"), "CAKC");
  const char* const kDoors[] = {"course", "powers", "ball", "onfoot"};
  for (int i = 0; i < 4; ++i) {
    const Picture pic = Shot(folder, 2 + i, (std::string("exits-CAKC-") + kDoors[i]).c_str());
    EXPECT_GT(SignLetters(pic), 60) << kDoors[i] << ": no sign's letters over the door";
  }
}

// Each hall: the chase camera shows the player from behind where the hall
// starts him; the hall's autosave is named by the level menu's title; the
// sign over the door back shows behind him; walking into the door's zone
// loads the sample level, which puts him before the hall's door there.
struct Hall {
  const char* szLevel;
  const char* szSaveTitle;  // the title line of the hall's autosave begins so
  int doorX, wallZ;         // the door back: its west edge, in the wall at z
  int into;                 // +1 in the south wall (the hall north of it), -1 in the north
  int cameraX, cameraZ;     // where the camera looks at him before it, 250 up
};
const Hall kHALLS[] = {
    {"CACO", "The Course - Ladder, pole, rail and trapeze", -500, -1600, 1, -400, -600},
    {"CAPO", "The Powers' Room - Five powers and a lantern", -500, -800, 1, -400, 200},
    {"CAWB", "The Ball and Boat Hall - A ball lane and a pool", -600, -1800, 1, -500, -800},
    {"CAFT", "The On Foot Hall - A hang, a mover, a trampoline", -100, 1600, -1, 150, 900},
};

TEST(SampleExits, EveryHallHasASignedDoorBackToTheSampleLevelAndANamedSave) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  for (const Hall& hall : kHALLS) {
    SCOPED_TRACE(hall.szLevel);
    SampleFolder folder;
    folder.fullWindow = true;  // the sign letters' pixels are counted at the default size
    ASSERT_TRUE(folder.Make());
    ASSERT_TRUE(MakeProfile(folder, "Tester"));
    const int x = hall.doorX + 100, z = hall.wallZ;
    char lines[2048];
    snprintf(lines, sizeof(lines),
             // (the start-up hook runs again at every level's load)
             "    if Global.saved.backTaken then return end\n"
             "    LoadNewLevel('%s')\n"
             "    back_t = 0\n"
             "    Global.onTimerBack = function(self)\n"
             "      back_t = back_t + 0.5\n"
             "      local ruzi = FindScriptObject('Ruzi')\n"
             "      if back_t == 3 then CaptureScreenShot(0, 1) end\n"
             // (the camera is held once the hall's own start camera, which
             // the move lets go, is free)
             "      if back_t == 4 then SetAbsPosition(ruzi, %d, 0, %d) end\n"
             "      if back_t == 4.5 then SetChaseCameraFixedPosition(%d, 250, %d) end\n"
             "      if back_t == 5.5 then CaptureScreenShot(0, 1) end\n"
             "      if back_t == 6.5 then\n"
             "        print('back: to the door') flush()\n"
             "        Global.saved.backTaken = 1\n"
             "        SetAbsPosition(ruzi, %d, 0, %d)\n"
             "      end\n"
             "    end\n"
             "    CreateNamedTimer(Global, 0.5, 'Back', 100)\n",
             hall.szLevel, x, z + 300 * hall.into, hall.cameraX, hall.cameraZ, x, z + 40 * hall.into);
    ASSERT_TRUE(AddStartupLines(folder, "back", lines));
    // The hall's autosave, read before the way back saves the sample level
    // over it.
    std::string save;
    const std::string slot = folder.user + "/Quillomar/Profiles/Profile 1/SavedGame0";
    // (said by the sample level's sign over the hall's door)
    const std::string marker = std::string(": back from ") + hall.szLevel;
    SampleRun run = RunSampleGameDriven(
        folder,
        [&](const std::string& out) {
          if (save.empty() && out.find("back: to the door") != std::string::npos) save = ReadFile(slot);
          return out.find(marker) == std::string::npos;
        },
        "", 240);
    const std::string& out = run.output;
    ASSERT_TRUE(run.sawMarker) << out;
    ExpectNoScriptTrouble(out);
    ExpectAllOf(out, {"exit sign BackSign in", ": Back to the Sample", "Loading new level 'CAKC'"});
    EXPECT_NE(std::string::npos, out.find(std::string("exit sign BackSign: back to CAKC from ") + hall.szLevel)) << out;
    ASSERT_GT(save.size(), 8u);
    EXPECT_EQ(0, save.compare(8, strlen(hall.szSaveTitle), hall.szSaveTitle)) << save.substr(8, 100);

    ExpectLitFromBehind(Shot(folder, 1, (std::string("exits-") + hall.szLevel + "-start").c_str()), hall.szLevel);
    EXPECT_GT(SignLetters(Shot(folder, 2, (std::string("exits-") + hall.szLevel + "-back").c_str())), 60)
        << "no sign's letters over the door back";
  }
}

// ---------------------------------------------------------------------------
// The sample level's doors as a player tells them apart, and the ways back

// A zone of a level file: its "trigger" line's name and box.
struct Zone {
  std::string name;
  float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  float cx() const { return (x0 + x1) / 2; }
  float cz() const { return (z0 + z1) / 2; }
};
std::vector<Zone> LevelZones(const char* szLevel) {
  std::vector<Zone> zones;
  std::ifstream in(std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Levels/" + szLevel + ".txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    Zone z;
    if (words >> word && word == "trigger" && words >> z.name >> z.x0 >> z.y0 >> z.z0 >> z.x1 >> z.y1 >> z.z1)
      zones.push_back(z);
  }
  return zones;
}
const Zone* FindZone(const std::vector<Zone>& zones, const char* szName) {
  for (const Zone& z : zones)
    if (z.name == szName) return &z;
  return nullptr;
}
// How far apart two zones lie across the floor (0 when they overlap there).
float Apart(const Zone& a, const Zone& b) {
  const float dx = std::max(0.0f, std::max(a.x0 - b.x1, b.x0 - a.x1));
  const float dz = std::max(0.0f, std::max(a.z0 - b.z1, b.z0 - a.z1));
  return std::sqrt(dx * dx + dz * dz);
}
// How far a point lies from a zone across the floor (0 inside it).
float Outside(const Zone& a, float x, float z) {
  const float dx = std::max(0.0f, std::max(a.x0 - x, x - a.x1));
  const float dz = std::max(0.0f, std::max(a.z0 - z, z - a.z1));
  return std::sqrt(dx * dx + dz * dz);
}

// The sample level's four doors, each with the floor its zone is entered
// from: the room's (0) or the ledge's top (150).
struct Door {
  const char* szZone;
  const char* szHall;
  float floor;
};
const Door kROOM_DOORS[] = {
    {"CourseZone", "CACO", 0.0f},
    {"PowersZone", "CAPO", 150.0f},
    {"BallZone", "CAWB", 0.0f},
    {"OnFootZone", "CAFT", 0.0f},
};

// Each door's zone starts on the floor it is entered from (no jump needed),
// every two lie well apart, so that a player heading for one never enters
// another; and the ledge's gem lies straight ahead of the ramp's top (the
// ramp runs north beside the west wall, x -1000 to -700, up to the ledge at
// z 500), where no door's zone reaches: a player walking straight on from
// the ramp takes the gem and meets no door.
TEST(SampleRoomDoors, DoorsStandApartOnTheirFloorsAndTheRampLeadsToTheGem) {
  const std::vector<Zone> zones = LevelZones("CAKC");
  for (const Door& door : kROOM_DOORS) {
    SCOPED_TRACE(door.szZone);
    const Zone* z = FindZone(zones, door.szZone);
    ASSERT_NE(nullptr, z);
    EXPECT_LE(z->y0, door.floor + 5.0f) << "the zone starts above the floor: it takes a jump";
    EXPECT_GE(z->y1, door.floor + 180.0f) << "the zone ends below a player's height";
    for (const Door& other : kROOM_DOORS) {
      if (&other == &door) continue;
      EXPECT_GE(Apart(*z, *FindZone(zones, other.szZone)), 500.0f) << "beside " << other.szZone;
    }
    // Not in the ramp's line on the ledge (its middle, 100 either side).
    EXPECT_TRUE(z->x0 >= -750.0f || z->x1 <= -950.0f || z->z1 <= 500.0f) << "in the ramp's line";
  }
  const Zone* gem = FindZone(zones, "GemZone");
  ASSERT_NE(nullptr, gem);
  EXPECT_LE(gem->x0, -950.0f);
  EXPECT_GE(gem->x1, -750.0f);
  EXPECT_GT(gem->z0, 500.0f);
  EXPECT_LT(gem->z0, 700.0f) << "the gem lies far beyond the ramp's top";
}

// The welcome sign's board: a corner, the edge across and the edge up.
const float kBOARD[3][3] = {{590.4f, 380.0f, 12.2f}, {-776.0f, 0.0f, 582.0f}, {0.0f, 240.0f, 0.0f}};
// How far a point lies from the board.
float FromBoard(float x, float y, float z) {
  const float p[3] = {x - kBOARD[0][0], y - kBOARD[0][1], z - kBOARD[0][2]};
  float q[3] = {p[0], p[1], p[2]};
  for (int e = 1; e <= 2; ++e) {
    const float* u = kBOARD[e];
    const float uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    float t = (p[0] * u[0] + p[1] * u[1] + p[2] * u[2]) / uu;
    t = std::min(1.0f, std::max(0.0f, t));
    for (int i = 0; i < 3; ++i) q[i] -= t * u[i];
  }
  return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
}

// Through each hall's door back, as a player takes it: he left the sample
// level once with a save whose place was inside the course's door (the
// level keeps a saved place), and comes back, walking into the door back
// with W held on for two seconds more (as one holds it until the room
// shows). He arrives before the door of the hall he came from (nearer
// it than any other door), and stays there while W is held on: it no
// longer ran him across the room (from the course's door straight to the
// on-foot hall's). He stands clear of every door's zone, facing away from
// that door, the chase camera behind him and not in the welcome sign, with
// no camera tour and the room's goal of the doors struck; then, W pressed
// again (forward under the camera) for two and a half seconds, he walks away
// from that door and into none.
TEST(SampleExits, EveryWayBackArrivesClearOfTheDoorsFacingAwayWithTheCameraBehind) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const std::vector<Zone> zones = LevelZones("CAKC");
  ASSERT_EQ(4u, sizeof(kROOM_DOORS) / sizeof(kROOM_DOORS[0]));
  for (const Hall& hall : kHALLS) {
    SCOPED_TRACE(hall.szLevel);
    const Door* pDoor = nullptr;
    for (const Door& door : kROOM_DOORS)
      if (strcmp(door.szHall, hall.szLevel) == 0) pDoor = &door;
    ASSERT_NE(nullptr, pDoor);
    const Zone* pZone = FindZone(zones, pDoor->szZone);
    ASSERT_NE(nullptr, pZone);
    SampleFolder folder;
    folder.noPictures = true;  // only its output is read
    ASSERT_TRUE(folder.Make());
    const std::string records = PrepareRecorder(folder, "unused", nullptr, "");
    ASSERT_FALSE(records.empty());
    std::vector<Input> walk(75);
    for (Input& in : walk) in.m_nMoveY = -100;
    ASSERT_TRUE(WriteInputRecording(records + "/walkon_Build_0602.paf", walk));
    char lines[4096];
    snprintf(lines, sizeof(lines),
             // (the start-up hook runs again at every level's load)
             "    if Global.saved.wayBack then\n"
             "      way_goals = {}\n"
             "      way_add = JournalAddGoal\n"
             "      JournalAddGoal = function(text)\n"
             "        local id = way_add(text)\n"
             "        if id then way_goals[id] = text end\n"
             "        return id\n"
             "      end\n"
             "      way_strike = JournalCompletedGoal\n"
             "      JournalCompletedGoal = function(id)\n"
             "        print('way back: struck ' .. (way_goals[id] or '?'))\n"
             "        return way_strike(id)\n"
             "      end\n"
             "      way_t = 0\n"
             "      Global.onTimerWay = function(self)\n"
             "        way_t = way_t + 0.1\n"
             "        local ruzi = FindScriptObject('Ruzi')\n"
             "        local x, y, z = GetPlayerPosition()\n"
             "        if not way_seen and way_t >= 3 then\n"
             "          way_seen = way_t\n"
             "          local ax, ay = GetAbsOrientation(ruzi)\n"
             "          local cx, cy, cz = GetCameraPosition()\n"
             "          print(format('way back: arrived at %%.1f %%.1f %%.1f facing %%.1f camera %%.1f %%.1f %%.1f',\n"
             "                       x, y, z, ay, cx, cy, cz))\n"
             "          PlaybackControllerInput('walkon')\n"
             "        elseif way_seen and not way_done and way_t >= way_seen + 3 then\n"
             "          way_done = 1\n"
             "          print(format('way back: walked to %%.1f %%.1f %%.1f', x, y, z))\n"
             "          print('way back: done')\n"
             "        end\n"
             "        flush()\n"
             "      end\n"
             "      CreateNamedTimer(Global, 0.1, 'Way', 1000000)\n"
             "      return\n"
             "    end\n"
             "    LoadNewLevel('%s')\n"
             "    way_t = 0\n"
             "    Global.onTimerWay = function(self)\n"
             "      way_t = way_t + 0.5\n"
             "      if way_t == 3 then\n"
             "        Global.saved.wayBack = 1\n"
             "        Global.saved.CAKC = { xpos = %.0f, ypos = 0, zpos = %.0f }\n"
             "        PlaybackControllerInput('walkon')\n"
             "      elseif way_t == 3.5 then\n"
             "        print('way back: to the door') flush()\n"
             "        SetAbsPosition(FindScriptObject('Ruzi'), %d, 0, %d)\n"
             "      end\n"
             "    end\n"
             "    CreateNamedTimer(Global, 0.5, 'Way', 100)\n",
             hall.szLevel, zones.empty() ? 900.0f : FindZone(zones, "CourseZone")->cx(),
             zones.empty() ? 900.0f : FindZone(zones, "CourseZone")->cz(), hall.doorX + 100,
             hall.wallZ + 40 * hall.into);
    ASSERT_TRUE(AddStartupLines(folder, "way", lines));
    SampleRun run = RunSampleGame(folder, "way back: done", {}, 300);
    const std::string& out = run.output;
    ASSERT_TRUE(run.sawMarker) << out;
    ExpectNoScriptTrouble(out);
    const size_t back = out.find("way back: to the door");
    ASSERT_NE(std::string::npos, back) << out;
    const size_t room = out.find("Loading new level 'CAKC'", back);
    ASSERT_NE(std::string::npos, room) << out;
    const std::string there = out.substr(room);
    ExpectNoneOf(there, {"sample level: on to", "sample level: camera path started", "restored the player"});
    // Coming back through a door is going through one: the room's goal of
    // the doors is struck (it stood open after every way back).
    EXPECT_NE(std::string::npos, there.find("way back: struck /CAKC023TO/")) << there;

    float x, y, z, yaw, cx, cy, cz, wx, wy, wz;
    const size_t arrived = there.find("way back: arrived at ");
    ASSERT_NE(std::string::npos, arrived) << there;
    ASSERT_EQ(7, sscanf(there.c_str() + arrived, "way back: arrived at %f %f %f facing %f camera %f %f %f", &x, &y, &z,
                        &yaw, &cx, &cy, &cz))
        << there.substr(arrived, 120);
    const size_t walked = there.find("way back: walked to ");
    ASSERT_NE(std::string::npos, walked) << there;
    ASSERT_EQ(3, sscanf(there.c_str() + walked, "way back: walked to %f %f %f", &wx, &wy, &wz));
    const std::string where = there.substr(arrived, 120);

    // (the walk into the door back went on as the room came)
    EXPECT_NE(std::string::npos, there.find("he stands until the keys he walked in with are let go")) << there;
    EXPECT_LT(Outside(*pZone, x, z), 600.0f) << where << ": not before the door he came through";
    for (const Door& door : kROOM_DOORS) {
      EXPECT_GE(Outside(*FindZone(zones, door.szZone), x, z), 100.0f) << where << ": near " << door.szZone;
      if (&door != pDoor)
        EXPECT_GT(Outside(*FindZone(zones, door.szZone), x, z), Outside(*pZone, x, z))
            << where << ": before " << door.szZone << " rather than " << pDoor->szZone;
    }
    // Facing away from the door: along the way from the door to him.
    const float fx = std::sin(yaw * 3.14159265f / 180.0f), fz = std::cos(yaw * 3.14159265f / 180.0f);
    float ax = x - pZone->cx(), az = z - pZone->cz();
    const float away = std::sqrt(ax * ax + az * az);
    ax /= away, az /= away;
    EXPECT_GT(fx * ax + fz * az, 0.7f) << where << ": not facing away from the door";
    // The camera behind him, a few steps back, and not in the sign.
    const float bx = cx - x, bz = cz - z, behind = std::sqrt(bx * bx + bz * bz);
    EXPECT_GT(behind, 80.0f) << where;
    EXPECT_LT(behind, 700.0f) << where;
    EXPECT_LT(bx * fx + bz * fz, -0.7f * behind) << where << ": the camera is not behind him";
    EXPECT_GT(FromBoard(cx, cy, cz), 40.0f) << where << ": the camera is in the welcome sign";
    // W took him away from the door.
    const float wdx = wx - pZone->cx(), wdz = wz - pZone->cz();
    EXPECT_GT(std::sqrt(wdx * wdx + wdz * wdz), away + 150.0f) << where << "; walked to " << wx << " " << wz;
  }
}

// The psi blasts the Powers' Room hands him are his: the count the quick
// pick's counter shows (the psi-blast ammunition) is the one he left with
// after the door back to the sample level, one shot there spends one, and
// it is the same again after the next level change. (The ammunition is
// made again with every level, from the player's statistics: the way back
// showed 0.)
TEST(SampleExits, ThePsiBlastsHeCarriesOutOfThePowersRoomStayHisFromLevelToLevel) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(AddStartupLines(folder, "blasts",
                              // (the start-up hook runs again at every level's load)
                              "    if not Global.saved.blastPhase then\n"
                              "      Global.saved.blastPhase = 1\n"
                              "      LoadNewLevel('CAPO')\n"
                              "    end\n"
                              "    blast_t = 0\n"
                              "    Global.onTimerBlast = function(self)\n"
                              "      local level = strlower(GetCurrentLevelName() or '')\n"
                              "      local phase = Global.saved.blastPhase\n"
                              "      blast_t = blast_t + 0.5\n"
                              "      if blast_t < 3 then return end\n"
                              "      if phase == 1 and level == 'capo' then\n"
                              "        print(format('blasts: in the powers room %d', GetPsiBlastAmmo()))\n"
                              "        Global.saved.blastPhase = 2\n"
                              // (into the zone of the door back)
                              "        SetAbsPosition(FindScriptObject('Ruzi'), -400, 0, -760)\n"
                              "      elseif phase == 2 and level == 'cakc' then\n"
                              "        print(format('blasts: back with %d', GetPsiBlastAmmo()))\n"
                              "        FirePsiBlast()\n"
                              "        print(format('blasts: after a shot %d', GetPsiBlastAmmo()))\n"
                              "        Global.saved.blastPhase = 3\n"
                              "        LoadNewLevel('CACO')\n"
                              "      elseif phase == 3 and level == 'caco' then\n"
                              "        print(format('blasts: in the course %d', GetPsiBlastAmmo()))\n"
                              "        print('blasts: done')\n"
                              "        Global.saved.blastPhase = 4\n"
                              "      end\n"
                              "      flush()\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Blast', 100)\n"));
  SampleRun run = RunSampleGame(folder, "blasts: done", {}, 240);
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  ExpectNoScriptTrouble(out);
  EXPECT_NE(std::string::npos, out.find("exit sign BackSign: back to CAKC from CAPO")) << out;
  const struct {
    const char* szLine;
    int count;
  } kCOUNTS[] = {{"blasts: in the powers room ", 5}, {"blasts: back with ", 5}, {"blasts: after a shot ", 4},
                 {"blasts: in the course ", 4}};
  for (const auto& c : kCOUNTS) {
    const size_t at = out.find(c.szLine);
    ASSERT_NE(std::string::npos, at) << c.szLine << "\n" << out;
    EXPECT_EQ(c.count, atoi(out.c_str() + at + strlen(c.szLine))) << c.szLine;
  }
}

}  // namespace

#endif  // QUILLOMAR_SAMPLE_DIR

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

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
                              "    exits_doors = { { 800, 0, 650, 500, 150, 150 }, { -560, 150, 620, -300, 450, 0 },\n"
                              "                    { 700, 0, -525, 0, 300, -300 }, { 750, 0, -700, 300, 300, -200 } }\n"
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
             "      if back_t == 4 then SetAbsPosition(ruzi, %d, 0, %d) SetChaseCameraFixedPosition(%d, 250, %d) end\n"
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

}  // namespace

#endif  // QUILLOMAR_SAMPLE_DIR

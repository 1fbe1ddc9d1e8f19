// The sample game's front end as the real program runs it: the title page's
// launcher plays the opening movies and sends a first-time player to the
// bunkhouse and a returning player to the main-menu scene, whose level
// script shows the door labels and carries out the door's choice.
//
// The runs are driven by the test's start-up lines (timers of the game-wide
// script object and script functions), never by live key presses: the
// choice of a door is the two messages the main-menu handler sends the
// level script when the player presses Jump at an open label and the label
// has faded out.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SampleRunner.h"
#include "VERirezo/Font.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

// What missing, damaged or unread data reports.
void ExpectNoDataWarnings(const std::string& out) {
  ExpectNoneOf(out, {"Couldn't find texture", "Couldn't load shader source", "Couldn't open", "LOC WARN",
                     "did not make it to base class", "Lua ERROR", "does not exist", "Could not open",
                     "Level script not found", "Encountered Error", "Unable to open mesh", "failed to load mesh",
                     "Could not load anim", "has no state", "is left unconstrained", "Bogus value",
                     "File not found in PlayVideo", "did not load", "Raw string passed", "Could not find trigger volume",
                     "BunkhouseUI Error", "Usage:"});
}

// The position in the output of the first line holding the text after
// another position; npos when there is none.
size_t After(const std::string& out, size_t from, const std::string& text) {
  return from == std::string::npos ? std::string::npos : out.find(text, from);
}

const char kLOGO[] = "prerendered/twlogo.zoe";
const char kINTRO[] = "prerendered/intro.zoe";

// A first start: no profile in the user data. Both opening movies play, the
// launcher asks for the bunkhouse, whose script hands it to the profile
// screen; the screen shows its first bunk and the script lets it take
// input. Nothing of the data is missing or refused: with subtitles on, as
// the sound options leave them, each movie finds its subtitle file (the
// log said "Prerender subtitle file: ...intro.tws not found" at New Game).
TEST(SampleFrontEnd, AFirstStartPlaysBothMoviesAndOpensTheBunkhouse) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(WriteFile(folder.user + "/Quillomar/AudioSettings.ini", "[AudioSettings]\nShowSubtitles=true\n"));
  SampleRun run = RunSampleGame(folder, "bunkhouse: at bunk 1");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  // In this order: the logo, the intro, the bunkhouse's load, its script
  // giving the scene to the profile screen, and the screen's first messages
  // to the script (the screen sends them only while it is the current
  // control handler).
  const size_t logo = out.find(kLOGO);
  const size_t intro = After(out, logo, kINTRO);
  const size_t load = After(out, intro, "Loading new level 'CABU'");
  const size_t begin = After(out, load, "bunkhouse: begin");
  const size_t shown = After(out, begin, "bunkhouse: intro at bunk 1");
  EXPECT_NE(std::string::npos, After(out, shown, "bunkhouse: at bunk 1")) << out;
  EXPECT_EQ(std::string::npos, out.find("Loading new level 'STMU'")) << out;
  ExpectNoDataWarnings(out);
  ExpectNoneOf(out, {"Prerender subtitle file"});
  // The level directory's recent levels, written at the bunkhouse's load
  // beside the game's data (README says where), not with the saves.
  EXPECT_EQ("CABU.plb\n", ReadFile(folder.dir + "/WorkResource/LastPlayedLevels.txt"));
  EXPECT_EQ(-1, FileSize(folder.user + "/Quillomar/LastPlayedLevels.txt"));
  // Both sound tracks reached the wave output: each lasts 2 s, so more than
  // 2.5 s of sound (48000 stereo frames a second) needs both.
  EXPECT_GT(WaveSamplesAbove(ReadFile(folder.wave), 100), 2.5 * 2 * 48000) << "the movies' sound tracks";
}

// A returning player (a profile in the user data): the logo plays once and
// the launcher asks for the main-menu scene, whose title waits for Start.
// The player put before each door in turn opens that door's label and
// closes it on leaving; the new-game door then plays the intro and opens
// the bunkhouse for a new profile.
TEST(SampleFrontEnd, AReturningPlayerWalksToTheDoorsAndTheNewGameDoorOpensTheBunkhouse) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  // Each half second once the scene's script exists: the player goes before
  // door 1, away, before door 2, ... ; then door 1 is picked.
  ASSERT_TRUE(AddStartupLines(folder, "doors",
                              "    doors_step = 0\n"
                              "    Global.onTimerDoors = function(self)\n"
                              "      local scene = FindScriptObject('LevelScript')\n"
                              "      if not scene then return end\n"
                              "      doors_step = doors_step + 1\n"
                              "      local ruzi = FindScriptObject('Ruzi')\n"
                              "      local door = floor((doors_step + 1) / 2)\n"
                              "      if doors_step == 1 then print('doors: started ' .. IsMainMenuStartPressed()) end\n"
                              "      if doors_step <= 8 and mod(doors_step, 2) == 1 then\n"
                              "        SetAbsPosition(ruzi, -1500 + 600 * door, 50000, 1300)\n"
                              "      elseif doors_step <= 8 then\n"
                              "        SetAbsPosition(ruzi, 0, 50000, -600)\n"
                              "      elseif doors_step == 9 then\n"
                              "        SetAbsPosition(ruzi, -900, 50000, 1300)\n"
                              "      elseif doors_step == 10 then\n"
                              "        SendMessageEx(self, scene, 'ItemSelected', 1, 'i', 0)\n"
                              "        SendMessageEx(self, scene, 'CurrentDoorClosed', 1, 'i', 1)\n"
                              "      end\n"
                              "      flush()\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Doors', 100)\n"));
  SampleRun run = RunSampleGame(folder, "bunkhouse: at bunk 2");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;

  // The logo once, before the scene; no intro until the new game.
  const size_t logo = out.find(kLOGO);
  const size_t scene = After(out, logo, "Loading new level 'STMU'");
  ASSERT_NE(std::string::npos, scene) << out;
  EXPECT_EQ(std::string::npos, out.find(kLOGO, scene)) << out;
  EXPECT_EQ(std::string::npos, out.substr(0, out.find("main menu: choice 1")).find(kINTRO))
      << "no intro before the new game\n" << out;
  EXPECT_NE(std::string::npos, After(out, scene, "doors: started 0")) << "the title waits for Start\n" << out;

  // Each door's label opens when the player stands before it and closes
  // when he leaves, door by door.
  size_t at = scene;
  for (int door = 1; door <= 4; ++door) {
    const std::string n = std::to_string(door);
    at = After(out, at, "main menu: label " + n + " shown");
    at = After(out, at, "main menu: label " + n + " hidden");
    EXPECT_NE(std::string::npos, at) << "door " << door << "\n" << out;
  }
  // The picked door's choice: a new game, which plays the intro and opens
  // the bunkhouse on the first free bunk (the profile made above holds the first).
  const size_t picked = After(out, at, "main menu: door 1 picked");
  const size_t choice = After(out, picked, "main menu: choice 1");
  const size_t intro = After(out, choice, kINTRO);
  const size_t bunkhouse = After(out, intro, "Loading new level 'CABU'");
  EXPECT_NE(std::string::npos, After(out, bunkhouse, "bunkhouse: intro at bunk 2")) << out;
  ExpectNoDataWarnings(out);
}

// A returning player without a saved game picks the continue door: the
// first level is asked for and begins.
TEST(SampleFrontEnd, TheContinueDoorWithNoSavedGameStartsTheFirstLevel) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  ASSERT_TRUE(AddStartupLines(folder, "continue",
                              "    Global.onTimerContinue = function(self)\n"
                              "      local scene = FindScriptObject('LevelScript')\n"
                              "      if not scene or continue_sent then return end\n"
                              "      continue_sent = 1\n"
                              "      print('continue: a saved game ' .. DoesContinueExist()) flush()\n"
                              "      SendMessageEx(self, scene, 'ItemSelected', 1, 'i', 1)\n"
                              "      SendMessageEx(self, scene, 'CurrentDoorClosed', 1, 'i', 2)\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Continue', 100)\n"));
  SampleRun run = RunSampleGame(folder, "Loading new level 'CAKC'");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  const size_t scene = out.find("Loading new level 'STMU'");
  const size_t none = After(out, scene, "continue: a saved game 0");
  const size_t choice = After(out, none, "main menu: choice 2");
  const size_t level = After(out, choice, "Loading new level 'CAKC'");
  EXPECT_NE(std::string::npos, After(out, level, "sample level: begin")) << out;
  EXPECT_EQ(std::string::npos, out.find("Loading new level 'CABU'")) << out;
  ExpectNoDataWarnings(out);
}

// The main-menu scene names its doors from its start: a board over each
// door carries the door's label (the doors were four alike green panels,
// named only while he stood at one). Standing before the gap between two
// doors' frames, no label shows (the doors' zones reached past their frames,
// and a label showed there); before a door its label alone shows.
TEST(SampleFrontEnd, EachDoorIsNamedOverItAndOnlyTheDoorHeStandsBeforeShowsItsLabel) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  // Each half second once the scene's script exists, a place across the
  // doors' wall (x; the doors stand at -900, -300, 300 and 900), said
  // before he is put there.
  ASSERT_TRUE(AddStartupLines(folder, "between",
                              "    between_step = 0\n"
                              "    between_at = { -900, -720, -600, -480, -300, 0, 300, 480, 720, 900, 720, -300, -720, -900 }\n"
                              "    Global.onTimerBetween = function(self)\n"
                              "      if not FindScriptObject('LevelScript') then return end\n"
                              "      between_step = between_step + 1\n"
                              "      local x = between_at[between_step]\n"
                              "      if x then\n"
                              "        print('between: at ' .. x) flush()\n"
                              "        SetAbsPosition(FindScriptObject('Ruzi'), x, 50000, 1300)\n"
                              "      elseif between_step == getn(between_at) + 2 then\n"
                              "        print('between: done') flush()\n"
                              "      end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Between', 100)\n"));
  SampleRun run = RunSampleGame(folder, "between: done");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  const size_t scene = out.find("Loading new level 'STMU'");
  ASSERT_NE(std::string::npos, scene) << out;
  const char* const kBOARDS[] = {"NewGameSign in STMU: New Game", "ContinueSign in STMU: Continue",
                                 "LoadGameSign in STMU: Load Game", "OptionsSign in STMU: Options"};
  for (const char* szBoard : kBOARDS)
    EXPECT_NE(std::string::npos, After(out, scene, std::string("exit sign ") + szBoard)) << szBoard << "\n" << out;
  // The labels open once each place's messages are in (from its line to
  // the next place's), each label's last word shown or hidden.
  const struct {
    int x;
    std::set<std::string> open;
  } kPLACES[] = {{-900, {"1"}}, {-720, {}},    {-600, {}}, {-480, {}},    {-300, {"2"}},
                 {0, {}},       {300, {"3"}},   {480, {}},  {720, {}},     {900, {"4"}},
                 {720, {}},     {-300, {"2"}},  {-720, {}}, {-900, {"1"}}};
  std::set<std::string> open;
  size_t at = scene;
  for (const auto& p : kPLACES) {
    at = After(out, at, "between: at " + std::to_string(p.x) + "\n");
    ASSERT_NE(std::string::npos, at) << out;
    const size_t next = out.find("between: ", at + 1);
    const std::string there = out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    for (size_t i = 0; (i = there.find("main menu: label ", i)) != std::string::npos; ++i) {
      std::istringstream line(there.substr(i + 17, there.find('\n', i) - i - 17));
      std::string door, what;
      line >> door >> what;
      if (what == "shown") open.insert(door);
      else open.erase(door);
    }
    EXPECT_EQ(p.open, open) << "at " << p.x << ":\n" << there;
  }
  ExpectNoDataWarnings(out);
}

// Pixels of the player's blue clothes in the middle of a screenshot (a BMP's
// bytes) where the chase camera shows him: clearly more blue than red and
// green, and not the light blue of the gem. The floor and the walls of the
// room hold no such colour; -1 when the bytes are no picture.
int PlayerClothesPixels(const std::string& bmp) {
  Picture pic;
  if (!ReadPicture(bmp, pic)) return -1;
  int n = 0;
  for (int y = pic.height / 3; y < pic.height * 11 / 12; ++y) {
    for (int x = pic.width * 5 / 16; x < pic.width * 11 / 16; ++x) {
      // Rows from the bottom, each pixel blue, green, red.
      const uint8_t* p = &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3];
      n += p[0] >= p[2] + 25 && p[0] >= p[1] + 15 && p[0] <= 170;
    }
  }
  return n;
}

// A first start's new game: the launcher opens the bunkhouse, where the
// player waits in a corner far from the first level's room; the new game
// starts there as the bunkhouse's script starts it once a profile is made,
// and loads the first level, which puts the player at the room's middle.
// Once the camera's tour is over, the chase camera shows him standing on the
// floor, drawn in front of it (his shadow alone showed while his figure
// still sorted where it had been in the bunkhouse).
TEST(SampleFrontEnd, ANewGameFromTheBunkhouseShowsThePlayerInFrontOfTheFloor) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.fullWindow = true;  // its pictures' pixels are counted at the default size
  ASSERT_TRUE(folder.Make());
  // Every level's load starts a fresh interpreter and runs the start-up
  // hook again: the timer counts its half seconds in the level at hand.
  ASSERT_TRUE(AddStartupLines(folder, "newgame",
                              "    newgame_ticks = 0\n"
                              "    Global.onTimerNewGame = function(self)\n"
                              "      local level = strlower(GetCurrentLevelName() or '')\n"
                              "      newgame_ticks = newgame_ticks + 1\n"
                              "      if level == 'cabu' and newgame_ticks == 4 then\n"
                              "        print('newgame: leaving the bunkhouse') flush()\n"
                              "        Global:prepareNewGame()\n"
                              "        DeactivateBunkControlHandler()\n"
                              "        LoadNewLevel('CAKC')\n"
                              "      elseif level == 'cakc' and newgame_ticks == 20 then\n"
                              "        CaptureScreenShot()\n"
                              "        print('newgame: screenshot requested') flush()\n"
                              "      elseif level == 'cakc' and newgame_ticks == 22 then\n"
                              "        print('newgame: done') flush()\n"
                              "      end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'NewGame', 100)\n"));
  SampleRun run = RunSampleGame(folder, "newgame: done");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  const size_t bunkhouse = out.find("bunkhouse: begin");
  const size_t leaving = After(out, bunkhouse, "newgame: leaving the bunkhouse");
  const size_t level = After(out, leaving, "Loading new level 'CAKC'");
  EXPECT_NE(std::string::npos, After(out, level, "newgame: screenshot requested")) << out;
  const std::string shot = ReadFile(folder.dir + "/WorkResource/Dask_SS_1.bmp");
  ASSERT_FALSE(shot.empty()) << out;
  EXPECT_GE(PlayerClothesPixels(shot), 300) << "the player's figure in the middle of the picture";
  ExpectNoDataWarnings(out);
}


// Whether some square of side pixels in the picture is all dark: no
// channel of any of its pixels above 24 (an unlit face; the cabin's planks
// and the blankets are lit everywhere a view shows them, their darkest
// grooves thinner than the square).
bool DarkSquareIn(const Picture& pic, int side) {
  for (int y0 = 0; y0 + side <= pic.height; y0 += side / 2) {
    for (int x0 = 0; x0 + side <= pic.width; x0 += side / 2) {
      const int lit = PixelsIn(pic, x0, y0, x0 + side, y0 + side,
                               [](int r, int g, int b) { return r > 24 || g > 24 || b > 24; });
      if (lit == 0) return true;
    }
  }
  return false;
}

// The bunkhouse from each of its three bunks' views, as the profile screen
// shows them: every side of a bunk a view shows is lit (the second bunk's
// east end, beside the lamp and away from the daylight, was black).
TEST(SampleFrontEnd, EveryBunksViewShowsItsBunkLit) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(AddStartupLines(folder, "bunks",
                              "    bunks_t = 0\n"
                              "    Global.onTimerBunks = function(self)\n"
                              "      local ls = FindScriptObject('LevelScript')\n"
                              "      if not ls or strlower(GetCurrentLevelName() or '') ~= 'cabu' then return end\n"
                              "      bunks_t = bunks_t + 1\n"
                              "      local bunk = floor(bunks_t / 3)\n"
                              "      if mod(bunks_t, 3) == 0 and bunk >= 1 and bunk <= 3 then\n"
                              "        local v = ls.views[bunk]\n"
                              "        SetCameraPosition(v[1], v[2], v[3])\n"
                              "        SetCameraOrientation(v[4], v[5], v[6])\n"
                              "      elseif mod(bunks_t, 3) == 2 and bunk >= 1 and bunk <= 3 then\n"
                              "        CaptureScreenShot()\n"
                              "      elseif bunk == 4 then\n"
                              "        print('bunks: pictures taken') flush()\n"
                              "      end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Bunks', 100)\n"));
  SampleRun run = RunSampleGame(folder, "bunks: pictures taken");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  for (int bunk = 1; bunk <= 3; ++bunk) {
    Picture pic;
    ASSERT_TRUE(ReadPicture(ReadFile(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(bunk) + ".bmp"), pic))
        << "bunk " << bunk << "\n" << out;
    // A square of 2% of the picture's width.
    EXPECT_FALSE(DarkSquareIn(pic, pic.width / 50)) << "an unlit side in the view of bunk " << bunk;
  }
  ExpectNoDataWarnings(out);
}

// Pixels of the title's bright green (its front copy is 162, 255, 133) in
// the bottom quarter of a screenshot; -1 when the bytes are no picture.
int TitleGreenPixels(const std::string& bmp) {
  Picture pic;
  if (!ReadPicture(bmp, pic)) return -1;
  int n = 0;
  for (int y = pic.height * 3 / 4; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      const uint8_t* p = &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3];
      n += p[1] >= 200 && p[2] >= 110 && p[2] <= 210 && p[0] >= 90 && p[0] <= 180;
    }
  }
  return n;
}

// The title stands over the main-menu room: the chase camera stays in the
// room and draws all of its view in every frame, since the frame is not
// cleared. A frame drawn without its sprites then shows no trace of the
// pulsing title (a camera under the floor drew nothing there, and the
// titles of earlier frames piled up into smeared, cut letters), and the
// frame with them shows the player before the doors and the title.
TEST(SampleFrontEnd, TheTitleIsDrawnOverTheWholeRoomInEveryFrame) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.fullWindow = true;  // its pictures' pixels are counted at the default size
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  ASSERT_TRUE(AddStartupLines(folder, "title",
                              "    title_step = 0\n"
                              "    Global.onTimerTitle = function(self)\n"
                              "      if not FindScriptObject('LevelScript') then return end\n"
                              "      title_step = title_step + 1\n"
                              "      if title_step == 6 then CaptureScreenShot() end\n"
                              "      if title_step == 7 then CaptureScreenShot(0, 1) end\n"
                              "      if title_step == 8 then print('title: pictures taken') flush() end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Title', 100)\n"));
  SampleRun run = RunSampleGame(folder, "title: pictures taken");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  EXPECT_NE(std::string::npos, out.find("Loading new level 'STMU'")) << out;
  const std::string bare = ReadFile(folder.dir + "/WorkResource/Dask_SS_1.bmp");
  const std::string shown = ReadFile(folder.dir + "/WorkResource/Dask_SS_2.bmp");
  ASSERT_FALSE(bare.empty()) << out;
  ASSERT_FALSE(shown.empty()) << out;
  EXPECT_EQ(0, TitleGreenPixels(bare)) << "the title of earlier frames left on the screen";
  EXPECT_GE(TitleGreenPixels(shown), 500) << "the title over the room";
  EXPECT_GE(PlayerClothesPixels(shown), 300) << "the player before the doors";
  ExpectNoDataWarnings(out);
}

// Pixels of the doors' green panels (about 45, 105, 72) in the top half of
// a screenshot; -1 when the bytes are no picture.
int DoorGreenPixels(const std::string& bmp) {
  Picture pic;
  if (!ReadPicture(bmp, pic)) return -1;
  int n = 0;
  for (int y = 0; y < pic.height / 2; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      const uint8_t* p = &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3];
      n += p[1] >= p[2] + 40 && p[1] >= p[0] + 20 && p[1] <= 160;
    }
  }
  return n;
}

// Once Start is pressed, the chase camera takes over in the main-menu room
// and stands behind the player, looking past him at the four doors he is to
// walk to. (With a floor that was no surface for the camera, it took every
// place in the room for one outside the level and fell back onto its
// target: it sat inside the player's head, looking at the south wall.) The
// start is what the scene's handler sends the level script when Jump is
// pressed. Each door's sign over it reads there (the doors were four alike
// green panels, named only while he stood at one).
TEST(SampleFrontEnd, AfterStartTheChaseCameraShowsThePlayerBeforeTheDoors) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.fullWindow = true;  // the doors' and his clothes' pixels are counted at the default size
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  ASSERT_TRUE(AddStartupLines(
      folder, "start",
      "    start_step = 0\n"
      "    Global.onTimerStart = function(self)\n"
      "      if not FindScriptObject('LevelScript') or GetCurrentLevelName() ~= 'STMU' then return end\n"
      "      start_step = start_step + 1\n"
      "      if start_step == 3 then FindScriptObject('LevelScript'):onStartButton() end\n"
      "      if start_step == 10 then\n"
      "        local x, y, z = GetPlayerPosition()\n"
      "        local cx, cy, cz = GetCameraPosition()\n"
      "        local vx, vy, vz = GetCameraViewVector()\n"
      "        print(format('start: player %.0f %.0f camera %.0f %.0f view %.2f', x, z, cx, cz, vz))\n"
      "        CaptureScreenShot()\n"
      "      end\n"
      "      if start_step == 11 then print('start: picture taken') flush() end\n"
      "    end\n"
      "    CreateNamedTimer(Global, 0.3, 'Start', 100)\n"));
  SampleRun run = RunSampleGame(folder, "start: picture taken");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  const size_t at = out.find("start: player ");
  ASSERT_NE(std::string::npos, at) << out;
  float px = 0, pz = 0, cx = 0, cz = 0, vz = 0;
  ASSERT_EQ(5, sscanf(out.c_str() + at, "start: player %f %f camera %f %f view %f", &px, &pz, &cx, &cz, &vz)) << out;
  EXPECT_NEAR(px, cx, 50.0f) << out;
  EXPECT_LT(cz, pz - 400.0f) << "the camera behind the player, on the south side\n" << out;
  EXPECT_GT(vz, 0.8f) << "the camera looking north, at the doors\n" << out;
  const std::string shot = ReadFile(folder.dir + "/WorkResource/Dask_SS_1.bmp");
  ASSERT_FALSE(shot.empty()) << out;
  EXPECT_GE(DoorGreenPixels(shot), 5000) << "the four doors";
  EXPECT_GE(PlayerClothesPixels(shot), 300) << "the player before them";
  // Over each door its sign: the board's navy with the name's letters in
  // their light yellow on it (from the left: Options, Load Game, Continue,
  // New Game).
  Picture pic;
  ASSERT_TRUE(ReadPicture(shot, pic));
  for (const int x0 : {140, 275, 410, 545}) {
    SCOPED_TRACE("the sign from x " + std::to_string(x0));
    EXPECT_GE(PixelsIn(pic, x0, 60, x0 + 115, 125, [](int r, int g, int b) { return b >= r + 15 && b >= g + 10 && r <= 60; }),
              2000) << "its board";
    EXPECT_GE(PixelsIn(pic, x0, 60, x0 + 115, 125, [](int r, int g, int b) { return r >= 200 && g >= 180 && r >= b + 40; }),
              60) << "its name's letters";
  }
  ExpectNoDataWarnings(out);
}

// The steps of a run driven by keys: the step reached, the presses made
// in it and the time since it began; a run stuck in one step for two
// minutes fails.
struct KeyedSteps {
  int step = 0, taps = 0;
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
  std::string failure;
  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count(); }
  void Next() {
    ++step;
    taps = 0;
    since = std::chrono::steady_clock::now();
  }
  bool Stuck() {
    if (Seconds() <= 120.0) return false;
    failure = "stuck at step " + std::to_string(step);
    return true;
  }
  // The key tapped a second in, and again every three seconds, at most
  // four times in the step.
  void TapNowAndThen(XKeys& keys, const char* szKey) {
    if (Seconds() > 1.0 + 3.0 * taps && taps < 4 && keys.Tap(szKey, 150)) ++taps;
  }
};

// A first start's name typed in one burst (a quick typist on a slow frame:
// several keys come between two frames): every letter is typed, in order,
// and the new game starts for the whole name (the entry took one key a
// frame, the last that came, so letters were lost). The same key twice in a
// burst is left out: X and SDL take a release and a press of one key that
// come together for a key held on; the event pump's own test types "Anna".
TEST(SampleFrontEnd, ANameTypedInABurstKeepsEveryLetter) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  PrivateDisplay display;
  ASSERT_TRUE(display.Start());
  XKeys keys(display.display);
  const char kNAME[] = "Zolabem";
  KeyedSteps k;
  SampleRun run = RunSampleGameDriven(
      folder,
      [&](const std::string& out) {
        if (k.Stuck()) return false;
        switch (k.step) {
          case 0:  // the first bunk's prompt
            if (out.find("bunkhouse: at bunk 1") != std::string::npos) k.Next();
            return true;
          case 1:  // Jump at the empty bunk opens the name keyboard
            if (out.find("bunkhouse: naming bunk 1") != std::string::npos) k.Next();
            else k.TapNowAndThen(keys, "space");
            return true;
          case 2:  // the name, once the keyboard has shown a while
            if (k.Seconds() < 2.0) return true;
            if (system(("DISPLAY=" + display.display +
                        " xdotool search --onlyvisible --limit 1 --name '^Quillomar$' type --window %1 --delay 0 " +
                        kNAME).c_str()) != 0)
              k.failure = "xdotool type failed";
            k.Next();
            return k.failure.empty();
          case 3:  // Enter makes the profile and starts the new game
            if (out.find("bunkhouse: new game for") != std::string::npos) return false;
            if (k.Seconds() > 2.0 + 4.0 * k.taps && k.taps < 3 && keys.Tap("Return", 150)) ++k.taps;
            return true;
        }
        return false;
      },
      display.display, 400);
  const std::string& out = run.output;
  ASSERT_EQ("", k.failure) << out;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_NE(std::string::npos, out.find(std::string("bunkhouse: new game for ") + kNAME + "\n")) << out;
}

// The continue door taken with the keys a player presses: Space starts the
// title, the player stands before the continue door (the start-up lines
// put him there two seconds after the title has started, with the start's
// press long let go), and one press of Space picks the door; a returning
// player without a saved game then goes to the first level.
TEST(SampleFrontEnd, SpaceAtTheContinueDoorTakesThePlayerThrough) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  ASSERT_TRUE(AddStartupLines(folder, "continuedoor",
                              "    door_ticks = 0\n"
                              "    Global.onTimerContinueDoor = function(self)\n"
                              "      if door_placed or not FindScriptObject('LevelScript') then return end\n"
                              "      if IsMainMenuStartPressed() == 0 then return end\n"
                              "      door_ticks = door_ticks + 1\n"
                              "      if door_ticks < 8 then return end\n"
                              "      door_placed = 1\n"
                              "      SetAbsPosition(FindScriptObject('Ruzi'), -300, 50000, 1300)\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.25, 'ContinueDoor', 1000)\n"));
  PrivateDisplay display;
  ASSERT_TRUE(display.Start());
  XKeys keys(display.display);
  KeyedSteps k;
  int doorTaps = 0;
  SampleRun run = RunSampleGameDriven(
      folder,
      [&](const std::string& out) {
        if (k.Stuck()) return false;
        switch (k.step) {
          case 0:  // the scene, on its title
            if (out.find("main menu: begin") != std::string::npos) k.Next();
            return true;
          case 1:  // Space starts it
            if (out.find("main menu: started") != std::string::npos) k.Next();
            else k.TapNowAndThen(keys, "space");
            return true;
          case 2:  // before the continue door, its label shown
            if (out.find("main menu: label 2 shown") != std::string::npos) k.Next();
            return true;
          case 3:  // Space, until the door is picked
            if (out.find("main menu: door 2 picked") != std::string::npos) {
              doorTaps = k.taps;
              k.Next();
            } else if (k.taps == 4 && k.Seconds() > 16.0) {
              k.failure = "four presses of Space did not pick the door";
            } else {
              k.TapNowAndThen(keys, "space");
            }
            return k.failure.empty();
          case 4:
            return out.find("Loading new level 'CAKC'") == std::string::npos;
        }
        return false;
      },
      display.display, 400);
  const std::string& out = run.output;
  ASSERT_EQ("", k.failure) << out;
  EXPECT_EQ(1, doorTaps) << "presses of Space before the door was picked\n" << out;
  EXPECT_NE(std::string::npos, out.find("main menu: choice 2")) << out;
  EXPECT_NE(std::string::npos, out.find("Loading new level 'CAKC'")) << out;
}

// The texts of a string table's source, by line code ("t.CODE = \"...\""),
// with their "\n" escapes as line breaks.
std::map<std::string, std::string> StringTableTexts(const std::string& path) {
  std::map<std::string, std::string> out;
  const std::string text = ReadFile(path);
  static const std::regex kLINE("t\\.([A-Z0-9]+) = \"((?:[^\"\\\\]|\\\\.)*)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), kLINE), end; it != end; ++it) {
    std::string value = (*it)[2];
    for (size_t at = 0; (at = value.find("\\n", at)) != std::string::npos;) value.replace(at, 2, "\n");
    out[(*it)[1]] = value;
  }
  return out;
}

// The bunk screen's prompt box, as every bunk shows it (the profile screen's
// table: texts, place and wrap width), drawn as the text boxes draw it in
// the sample's main font at scale 0.9: lines 28 x 0.9 apart from the place
// down, the box reaching its last line's descent and a margin of 12 x 0.9
// below it, its strip 22 beyond the widest line on the right. Every box
// stays inside the 640 by 480 screen, in every language the sample has (a
// returning player's bunk, with a profile, wrapped its two lines to four at
// 290 and the last, "Cancel: back", fell below the screen).
TEST(SampleFrontEnd, EveryBunksPromptBoxStaysOnTheScreen) {
  const std::string fontBytes = ReadFile(std::string(QUILLOMAR_SAMPLE_DIR) + "/data/sample-stage/fonts/Bagel_lin.twf");
  ASSERT_FALSE(fontBytes.empty());
  EFont font;
  ASSERT_TRUE(font.LoadFromMemory(reinterpret_cast<const uint8_t*>(fontBytes.data()), fontBytes.size()));
  struct Prompt {
    const char* what;
    const char *first, *second;  // line codes; second may be null
    float x, y, wrap;            // wrap 0: the language's bunk-title width
  } prompts[] = {
      {"a new game's empty bunk, no profile yet", "CAZJ004TO", nullptr, 230, 405, 0},
      {"a new game's empty bunk", "CAZJ004TO", "GLZG041TO", 230, 405, 0},
      {"a new game's bunk with a profile", "CAZJ005TO", "GLZG041TO", 200, 380, 290},
      {"a returning player's bunk with a profile", "CAZJ004TO", "GLZG041TO", 210, 380, 0},
      {"a returning player's empty bunk", "GLZG041TO", nullptr, 278, 405, 250},
  };
  const std::string root = std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Localization/";
  std::vector<std::string> languages;
  if (DIR* d = opendir(root.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') languages.push_back(e->d_name);
    closedir(d);
  }
  ASSERT_FALSE(languages.empty());
  const float s = 0.9f, step = 28.0f * s, margin = 12.0f * s;
  for (const std::string& language : languages) {
    std::map<std::string, std::string> strings = StringTableTexts(root + language + "/CA_StringTable.lua");
    for (const auto& kv : StringTableTexts(root + language + "/GLOBAL_StringTable.lua")) strings.insert(kv);
    for (const Prompt& p : prompts) {
      SCOPED_TRACE(language + ": " + p.what);
      ASSERT_TRUE(strings.count(p.first)) << p.first;
      std::string text = strings[p.first];
      if (p.second) {
        ASSERT_TRUE(strings.count(p.second)) << p.second;
        text += "\n" + strings[p.second];
      }
      const float wrap = p.wrap > 0 ? p.wrap : (language == "English" ? 200.0f : 280.0f);
      EArray<EString> lines;
      font.WordWrap(text.c_str(), wrap, lines, s);
      ASSERT_GE(lines.Num(), 1);
      float widest = 0;
      for (int i = 0; i < lines.Num(); ++i) widest = std::max(widest, (float)font.TextLength(*lines[i]) * s);
      int ascent = 0, descent = 0;
      font.GetStringHeight(*lines[lines.Num() - 1], ascent, descent);
      const float bottom = p.y + (float)(lines.Num() - 1) * step + (float)descent * s + margin;
      EXPECT_LE(bottom, 480.0f) << lines.Num() << " lines from y " << p.y;
      EXPECT_LE(p.x + widest + 22.0f, 640.0f) << "widest line " << widest;
    }
  }
}

}  // namespace

#endif

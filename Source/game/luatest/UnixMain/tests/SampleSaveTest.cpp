// The sample game's saved games end to end: the real program picks up the
// gem (the player's statistics and the HUD's counter count it), answers the
// sign, moves the player and saves; a second run in the same user folder
// loads that save the way the title's continue door does, and the level puts
// back the player's place, the count and the answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Game/PCGameApp.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIMenu.h"
#include "SampleRunner.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/tests/FileTestSupport.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

std::string SlotPath(const SampleFolder& folder, int slot) {
  return folder.user + "/Quillomar/Profiles/Profile 1/SavedGame" + std::to_string(slot);
}

// The numbers after the words in the output (the first such line).
bool ScanAfter(const std::string& out, const char* szWords, const char* szFormat, float* a, float* b, float* c) {
  const size_t at = out.find(szWords);
  return at != std::string::npos && sscanf(out.c_str() + at + strlen(szWords), szFormat, a, b, c) == 3;
}

// The words the game writes when a string or a picture that a page shows is
// missing, or a script fails.
void ExpectNothingMissing(const std::string& out) {
  ExpectNoneOf(out, {"LOC WARN", "Couldn't find texture", "Could not find texture", "Lua ERROR", "Usage:",
                     "had errors", "saveLoad error", "did not load", "Could not open saved game"});
}

// The first run: after the camera's tour the player answers the sign (its
// last answer, 2), picks up the gem on the ledge (a screenshot shows the
// counter with the gem just counted), is put at (400, 0, 300) on the floor
// and the game is saved into the autosave slot; the level's own save goes
// there first, when the level begins.
const char kFIRST_RUN[] =
    "    LoadNewLevel('CAKC')\n"
    "    save_t = 0\n"
    "    Global.onTimerSave = function(self)\n"
    "      save_t = save_t + 0.5\n"
    "      local ruzi = FindScriptObject('Ruzi')\n"
    "      if save_t == 8 then SetAbsPosition(ruzi, 70, 0, 120) SetAbsOrientation(ruzi, 0, 37, 0) end\n"
    "      if save_t > 8 and save_t < 22 then ExitDialogChoiceBubble() end\n"
    "      if save_t == 22 then SetAbsPosition(ruzi, -750, 150, 750) end\n"
    "      if save_t == 22.5 or save_t == 23 then CaptureScreenShot(0, 1) end\n"
    "      if save_t == 25 then SetAbsPosition(ruzi, 400, 0, 300) end\n"

    "      if save_t == 27 then\n"
    "        print(format('save: arrowheads %d', Global.player.stats.arrowheads)) flush()\n"
    "        Autosave()\n"
    "      end\n"
    "      if save_t == 29 then print('save: done') flush() end\n"
    "    end\n"
    "    CreateNamedTimer(Global, 0.5, 'Save', 100)\n";

// The second run: the continue door loads the newest save; a few seconds
// into the level the player's place, the count and the answer are read, and
// the player is put before the sign, which asks again: the answer kept is
// "Not today.".
const char kSECOND_RUN[] =
    "    MainMenuProcessSelection(2)\n"
    "    load_t = 0\n"
    "    Global.onTimerLoad = function(self)\n"
    "      load_t = load_t + 0.5\n"
    "      local level = FindScriptObject('LevelScript')\n"
    "      if load_t == 3 then\n"
    "        local x, y, z = GetPlayerPosition()\n"
    "        print(format('load: at %.3f %.3f %.3f', x, y, z))\n"
    "        print(format('load: arrowheads %d, gems %d, answer %s', Global.player.stats.arrowheads or -1,\n"
    "                     level.gems, tostring(level.answer)))\n"
    "        ShowHUDCollectible(2, 1)\n"
    "      end\n"
    "      if load_t == 4 then CaptureScreenShot(0, 1) end\n"
    "      if load_t == 5 then\n"
    "        SetAbsPosition(FindScriptObject('Ruzi'), 70, 0, 120) SetAbsOrientation(FindScriptObject('Ruzi'), 0, 37, 0)\n"
    "      end\n"
    "      if load_t == 8 then\n"
    "        print('load: talking ' .. tostring(level.talking)) print('load: done') flush()\n"
    "      end\n"
    "    end\n"
    "    CreateNamedTimer(Global, 0.5, 'Load', 100)\n";

TEST(SampleSave, TheGemIsCountedSavedAndLoadedBackWithThePlayersPlaceAndTheAnswer) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  const std::string boot = ReadFile(folder.BootScript());

  ASSERT_TRUE(AddStartupLines(folder, "save", kFIRST_RUN));
  SampleRun first = RunSampleGame(folder, "save: done");
  const std::string& out1 = first.output;
  ASSERT_TRUE(first.sawMarker) << out1;
  EXPECT_EQ(0, first.status) << out1;
  ExpectAllOf(out1, {"sample level: answer 2", "Gems: 1", "save: arrowheads 1", "sample level: saving at 400 0 300"});
  ExpectNothingMissing(out1);

  // The HUD's counter is up with the gem in the screenshot: the pixels round
  // its resting place are not the room's alone.
  Picture shot;
  ASSERT_TRUE(ReadPicture(ReadFile(folder.dir + "/WorkResource/Dask_SS_1.bmp"), shot)) << out1;
  if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS"))
    for (int i = 1; i <= 2; ++i) {
      const std::string name = "/WorkResource/Dask_SS_" + std::to_string(i) + ".bmp";
      WriteFile(std::string(keep) + "/sample-save-" + std::to_string(i) + ".bmp", ReadFile(folder.dir + name));
    }

  // What the save keeps: the level, the count, the answer, the gem and the place.
  const std::string save = ReadFile(SlotPath(folder, 0));
  ASSERT_EQ(61440u, save.size()) << SlotPath(folder, 0);
  ExpectAllOf(save, {"\ncakc\n", "player.stats.arrowheads|1\n", "saved.CAKC.answer|2\n", "saved.CAKC.gems|1\n",
                     "saved.CAKC.xpos|"});

  // The second run, in the same user folder, from the sample's own boot script.
  ASSERT_TRUE(WriteFile(folder.BootScript(), boot));
  ASSERT_TRUE(AddStartupLines(folder, "load", kSECOND_RUN));
  for (int i = 1; i <= 2; ++i) std::remove((folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i) + ".bmp").c_str());
  SampleRun second = RunSampleGame(folder, "load: done");
  const std::string& out2 = second.output;
  ASSERT_TRUE(second.sawMarker) << out2;
  EXPECT_EQ(0, second.status) << out2;
  ExpectAllOf(out2, {"Loading new level 'CAKC'", "sample level: restored the player at 400 0 300, 1 gems, answer 2",
                     "load: arrowheads 1, gems 1, answer 2", "load: talking 1"});
  ExpectNoneOf(out2, {"sample level: answer", "Gems: 1"});
  ExpectNothingMissing(out2);
  float at[3];
  ASSERT_TRUE(ScanAfter(out2, "load: at ", "%f %f %f", &at[0], &at[1], &at[2])) << out2;
  EXPECT_NEAR(400.0f, at[0], 1.0f);
  EXPECT_NEAR(0.0f, at[1], 1.0f);
  EXPECT_NEAR(300.0f, at[2], 1.0f);
  if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS"))
    WriteFile(std::string(keep) + "/sample-save-loaded.bmp", ReadFile(folder.dir + "/WorkResource/Dask_SS_1.bmp"));
}

// Continue brings back the newest save, not the hall's autosave: the first
// run enters the on-foot hall (its load writes the autosave by the hall's
// start), the player steps aside, marks the game and saves it in another
// slot, quits to the title and the game is closed. The second run's
// continue door loads the later save and puts the player back where it was
// made, not at the hall's start where the autosave stands.
const char kLATER_SAVE_RUN[] =
    "    LoadNewLevel('CAFT')\n"
    "    later_t = 0\n"
    "    Global.onTimerLater = function(self)\n"
    "      later_t = later_t + 0.5\n"
    "      if later_t == 2 then SetAbsPosition(FindScriptObject('Ruzi'), 60, 0, -790) end\n"
    "      if later_t == 3 then Global.saved.which = 'later' CustomAutosave('/GLZD435TO/') end\n"
    "      if later_t == 6 then print('later: saved') flush() ReturnToStartMenu() end\n"
    "    end\n"
    "    CreateNamedTimer(Global, 0.5, 'Later', 100)\n";
const char kCONTINUE_RUN[] =
    "    MainMenuProcessSelection(2)\n"
    "    cont_t = 0\n"
    "    Global.onTimerCont = function(self)\n"
    "      cont_t = cont_t + 0.5\n"
    "      if cont_t == 3 then\n"
    "        local x, y, z = GetPlayerPosition()\n"
    "        print(format('continue: at %.3f %.3f %.3f', x, y, z))\n"
    "        print('continue: loaded ' .. tostring(Global.saved.which)) flush()\n"
    "      end\n"
    "    end\n"
    "    CreateNamedTimer(Global, 0.5, 'Cont', 100)\n";

TEST(SampleSave, ContinueIntoAHallLoadsTheNewestSaveAndPutsThePlayerBack) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  const std::string boot = ReadFile(folder.BootScript());

  ASSERT_TRUE(AddStartupLines(folder, "later", kLATER_SAVE_RUN));
  SampleRun first = RunSampleGameDriven(
      folder,
      [](const std::string& out) {
        const size_t at = out.find("later: saved");
        // Closed once the title's scene has begun after the save.
        return !(at != std::string::npos && out.find("main menu: begin", at) != std::string::npos);
      },
      "", 400);
  const std::string& out1 = first.output;
  ASSERT_TRUE(first.sawMarker) << out1;
  ExpectNothingMissing(out1);
  ASSERT_EQ(61440u, ReadFile(SlotPath(folder, 0)).size());
  ASSERT_NE(std::string::npos, ReadFile(SlotPath(folder, 6)).find("saved.which|later\n")) << out1;
  EXPECT_EQ(std::string::npos, ReadFile(SlotPath(folder, 0)).find("saved.which|later\n"));

  ASSERT_TRUE(WriteFile(folder.BootScript(), boot));
  ASSERT_TRUE(AddStartupLines(folder, "cont", kCONTINUE_RUN));
  SampleRun second = RunSampleGame(folder, "continue: loaded");
  const std::string& out2 = second.output;
  ASSERT_TRUE(second.sawMarker) << out2;
  ExpectNothingMissing(out2);
  ExpectAllOf(out2, {"Loading new level 'CAFT'", "continue: loaded later"});
  float at[3];
  ASSERT_TRUE(ScanAfter(out2, "continue: at ", "%f %f %f", &at[0], &at[1], &at[2])) << out2;
  EXPECT_NEAR(60.0f, at[0], 5.0f) << out2;
  EXPECT_NEAR(0.0f, at[1], 5.0f);
  EXPECT_NEAR(-790.0f, at[2], 5.0f);
}

}  // namespace

#endif

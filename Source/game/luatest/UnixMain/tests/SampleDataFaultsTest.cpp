// The real program on the sample data with a level maker's mistakes in it:
// a level asked for under a name the loader cannot take is refused with a
// line naming it, and the game goes on with what ran (the title, or the
// level that was loaded); data that start-up cannot do without, missing
// from the package or the loose files, is named and the program ends with
// the start-up failure's status, with no assert.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PlbWriter.h"
#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

// A scene the loader reads: one room domain with one mesh.
bool WriteScene(const std::string& path) {
  const std::vector<uint8_t> bytes = MakeRoomScene();
  return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

int Occurrences(const std::string& out, const std::string& text) {
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

// Scenes under names the loader cannot take: one letter, a space, too long.
const char* const kBAD_NAMES[] = {"X", "C K", "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJA"};

bool WriteBadScenes(const SampleFolder& folder) {
  const std::string levels = folder.dir + "/WorkResource/Levels";
  if (system(("mkdir -p '" + levels + "'").c_str()) != 0) return false;
  for (const char* name : kBAD_NAMES)
    if (!WriteScene(levels + "/" + name + ".plb")) return false;
  return true;
}

void ExpectRefusals(const std::string& out) {
  EXPECT_EQ(1, Occurrences(out, "Level 'X' (path 'workresource\\levels\\X.plb') not loaded: a level name has at "
                                "least 2 characters; the game goes on as it was"))
      << out;
  EXPECT_EQ(1, Occurrences(out, "Level 'C K' (path 'workresource\\levels\\C K.plb') not loaded: a level name has "
                                "only letters, digits, '_' and '-'"))
      << out;
  EXPECT_EQ(1, Occurrences(out, "not loaded: a level name has at most 50 characters")) << out;
  ExpectNoneOf(out, {"Assert in", "Loading new level 'X'", "Loading new level 'C K'", "Loading new level 'ABCDE",
                     "ERROR: AddressSanitizer", "runtime error:"});
}

// Asked for at start-up, before any level: the title's launcher runs as
// it would have, and a returning player's main-menu scene opens.
TEST(SampleDataFaults, ALevelNameTheLoaderCannotTakeAtStartUpLeavesTheTitle) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  ASSERT_TRUE(WriteBadScenes(folder));
  std::string lines;
  for (const char* name : kBAD_NAMES) lines += std::string("    LoadNewLevel('") + name + "')\n";
  ASSERT_TRUE(AddStartupLines(folder, "badname", lines));

  SampleRun run = RunSampleGame(folder, "Level loaded in");
  const std::string& out = run.output;
  EXPECT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  ExpectRefusals(out);
  ExpectAllOf(out, {"UnixMain: StartUp successful..", "Loading new level 'STMU'", "hook shutdown"});
  EXPECT_EQ(1, Occurrences(out, "Loading new level")) << out;
}

// Asked for while a level runs: that level goes on, its interpreter and
// all, and answers a timer set after the refusals.
TEST(SampleDataFaults, ALevelNameTheLoaderCannotTakeLeavesTheLevelThatRuns) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(WriteBadScenes(folder));
  std::string asks;
  for (const char* name : kBAD_NAMES) asks += std::string("      LoadNewLevel('") + name + "')\n";
  ASSERT_TRUE(AddStartupLines(folder, "badlater",
                              "    LoadNewLevel('CAKC')\n"
                              "    Global.onTimerBadNames = function(self)\n" +
                                  asks +
                                  "      CreateNamedTimer(Global, 2, 'AfterBadNames', 1, 1)\n"
                                  "    end\n"
                                  "    Global.onTimerAfterBadNames = function(self)\n"
                                  "      print(format('after the refusals: in %s', GetCurrentLevelName()))\n"
                                  "      flush()\n"
                                  "    end\n"
                                  "    CreateNamedTimer(Global, 3, 'BadNames', 1, 1)\n"));

  SampleRun run = RunSampleGame(folder, "after the refusals: in ");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  ExpectRefusals(out);
  EXPECT_NE(std::string::npos, out.find("after the refusals: in CAKC")) << out;
  EXPECT_EQ(1, Occurrences(out, "Loading new level")) << out;
  EXPECT_EQ(0, Occurrences(out, "Removing Level Script")) << out;
}

// Each file start-up cannot do without, taken away: from the loose files
// beside the game, or from the package (packed again without it).
TEST(SampleDataFaults, StartUpDataThatIsMissingIsNamedAndTheProgramEndsWithoutAnAssert) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const std::string built = QUILLOMAR_SAMPLE_DIR;
  const struct {
    const char* loose;    // a loose file taken away, or null
    const char* packed;   // a file taken out of the package, or null
    const char* named;    // the file the message names
  } cases[] = {
      {"WorkResource/scripts/boot.lua", nullptr, "scripts/boot.lua (the boot script)"},
      {nullptr, "fonts/Tahoma_lin.twf", "workresource/fonts/Tahoma_lin.twf (a start-up font)"},
      {nullptr, "characters/GenericMover.plb", "characters/GenericMover.plb (the telekinesis claw's model)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    SampleFolder folder;
    ASSERT_TRUE(folder.Make());
    if (c.loose) {
      ASSERT_EQ(0, remove((folder.dir + "/" + c.loose).c_str()));
    }
    if (c.packed) {
      const std::string stage = folder.dir + "/stage";
      ASSERT_EQ(0, system(("cp -r '" + built + "/data/sample-stage' '" + stage + "' && rm '" + stage + "/" +
                           c.packed + "' && '" + built + "/tools/mkpkg' '" + stage + "' '" + folder.dir +
                           "/QuillomarData2.pkg' >/dev/null")
                              .c_str()));
    }
    SampleRun run = RunSampleGame(folder, "UnixMain: StartUp successful..", {}, 120);
    const std::string& out = run.output;
    EXPECT_FALSE(run.sawMarker) << out;
    EXPECT_EQ(0, run.signal) << out;
    EXPECT_EQ(1, run.status) << out;
    EXPECT_EQ(1, Occurrences(out, std::string("Start-up failed: reading the game's data: ") + c.named +
                                      " is missing, and the game cannot start without it"))
        << out;
    EXPECT_EQ(1, Occurrences(out, "Start-up failed:")) << out;
    ExpectNoneOf(out, {"Assert in", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"});
  }
}

}  // namespace

#endif

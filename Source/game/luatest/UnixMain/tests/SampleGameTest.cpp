// The sample game end to end: the real program on the sample data built
// beside it, copied to a folder of its own, sound on OpenAL Soft's wave-file
// output, until its window is closed; and a committed input recording of the
// sample level replayed to a screenshot that must match a reference picture.
//
// After a change of the sample data the recording and the reference picture
// are made again with one command, from the build folder:
//   QUILLOMAR_UPDATE_REFERENCE=1 ./UnixMain_tests --gtest_filter='SampleGame.Replay*'
// It records the level anew with the game's own recorder, replays it and
// writes both files into UnixMain/tests/SampleReplay/ of the source tree.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DirectX/SDLInput.h"
#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

TEST(SampleGame, StartsTheSampleLevelWithNoWarningFromTheDataAndShutsDownWhenTheWindowCloses) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(AddStartupLines(folder, "level", "    LoadNewLevel('CAKC')\n"));

  // The level has begun once its load is reported; the level script printed
  // its localised greeting then (standard output, which may come only at
  // the end).
  SampleRun run = RunSampleGame(folder, "Level loaded in");
  const std::string& out = run.output;
  EXPECT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  ExpectAllOf(out, {"UnixMain: StartUp successful..", "Loading new level 'CAKC'", "sample level: begin",
                             "Welcome to the sample level.", "beacon Beacon placed", "hook startup",
                             "hook shutdown"});
  // What missing, damaged or unread data reports.
  ExpectNoneOf(out, {"Couldn't find texture", "Couldn't load shader source", "Couldn't open", "LOC WARN",
                    "did not make it to base class", "Lua ERROR", "does not exist", "Could not open",
                    "Level script not found", "Encountered Error", "alGenSources reports",
                    "could not load icon prefs file", "Unable to open mesh", "failed to load mesh",
                    "Could not find file for SetActionTable", "Error loading Action Table", "has no state",
                    "is left unconstrained", "Could not load anim"});
  // The companion's action table has the state it starts in and the change
  // the reset makes from there to "Inactive".
  ExpectNoneOf(out, {"No Init state", "is undefined"});
  // The level asked for at start-up is the one that loads: the title page's
  // launcher plays no movie and asks for no front-end level.
  ExpectNoneOf(out, {"prerendered/twlogo.zoe", "Loading new level 'CABU'", "Loading new level 'STMU'"});
  // Sound ran on the wave output: the file has at least its RIFF header.
  EXPECT_GE(FileSize(folder.wave), 44);
}

// What a player sees on the console of a start and a level load: none of
// the engine's housekeeping (a data array that could not shrink, the core
// self-test's deliberate refusal, the sound driver running past the device's
// sources as an error), only the one line that says how many sound tracks
// the device gave, on OpenAL Soft's own default of 256 sources. And each
// line reaches a pipe as it is written: a script's printed line comes before
// the trace written after it, not when the program ends.
TEST(SampleGame, StartAndLevelLoadPrintNoHousekeepingAndEachLineArrivesAsWritten) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_EQ(std::string::npos, ReadFile(folder.conf).find("sources")) << "OpenAL Soft's default number of sources";
  ASSERT_TRUE(AddStartupLines(folder, "console",
                              "    print('console probe: printed')\n"
                              "    GamePrint(0, 'console probe: traced')\n"
                              "    LoadNewLevel('CAKC')\n"));
  SampleRun run = RunSampleGame(folder, "Level loaded in");
  const std::string& out = run.output;
  EXPECT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  const size_t printed = out.find("console probe: printed"), traced = out.find("console probe: traced");
  ASSERT_NE(std::string::npos, traced) << out;
  EXPECT_LT(printed, traced) << "the printed line waited in a buffer:\n" << out;
  ExpectNoneOf(out, {"Couldn't resize array", "alGenSources reports", "AL_OUT_OF_MEMORY", "ERROR: "});
  const std::string note = "Sound: the output device has 256 sources; 251 tracks of the 256 asked for";
  const size_t at = out.find(note);
  EXPECT_NE(std::string::npos, at) << out;
  if (at != std::string::npos) EXPECT_EQ(std::string::npos, out.find(note, at + 1)) << "said once\n" << out;
}

// The player, which the level's load puts at the origin of the room, on its
// floor, stays there: a few simulated seconds after start-up it stands on
// the ground, still, at the floor's height (without collision in the room
// it falls without end).
TEST(SampleGame, ThePlayerStandsOnTheFloorOfTheRoom) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(AddStartupLines(folder, "player",
                              "    LoadNewLevel('CAKC')\n"
                              "    Global.onTimerStand = function(self)\n"
                              "      local ruzi = FindScriptObject('Ruzi')\n"
                              "      local x, y, z = GetPlayerPosition()\n"
                              "      local vx, vy, vz = GetVelocity(ruzi)\n"
                              "      print(format('player: at %.3f %.3f %.3f, moving %.3f %.3f %.3f, on the ground %d',\n"
                              "                   x, y, z, vx, vy, vz, GetPhysicsState(ruzi, PHYSICSSTATE_ONGROUND)))\n"
                              "      flush()\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 3, 'Stand', 1, 1)\n"));
  SampleRun run = RunSampleGame(folder, "on the ground ");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  float at[3], moving[3];
  int onGround = -1;
  const size_t line = out.find("player: at ");
  ASSERT_NE(std::string::npos, line) << out;
  ASSERT_EQ(7, sscanf(out.c_str() + line, "player: at %f %f %f, moving %f %f %f, on the ground %d", &at[0], &at[1],
                      &at[2], &moving[0], &moving[1], &moving[2], &onGround))
      << out.substr(line, 120);
  EXPECT_EQ(1, onGround) << out.substr(line, 120);
  // The feet are on the floor (height 0), where the load put them.
  for (float v : at) EXPECT_NEAR(0.0f, v, 1.0f) << out.substr(line, 120);
  for (float v : moving) EXPECT_NEAR(0.0f, v, 1.0f) << out.substr(line, 120);
}

// The level's zones drive its script: after the camera's tour the player is
// put into the zone before the sign, facing it, and the sign says its line and opens its
// two-way choice (closed on its last answer, as the cancel input does); then
// onto the ledge by the gem, which goes with the pick-up's sound and the
// count; then at the foot of the ramp, the checkpoint.
TEST(SampleGame, TheSignTalksAndAsksTheGemIsPickedUpAndTheCheckpointIsKept) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(AddStartupLines(folder, "path",
                              "    LoadNewLevel('CAKC')\n"
                              "    path_t = 0\n"
                              "    Global.onTimerPath = function(self)\n"
                              "      path_t = path_t + 0.5\n"
                              "      local ruzi = FindScriptObject('Ruzi')\n"
                              "      if path_t == 8 then SetAbsPosition(ruzi, 70, 0, 120) SetAbsOrientation(ruzi, 0, 37, 0) end\n"
                              "      if path_t > 8 and path_t < 30 then ExitDialogChoiceBubble() end\n"
                              "      if path_t == 30 then SetAbsPosition(ruzi, -750, 150, 750) end\n"
                              "      if path_t == 32 then SetAbsPosition(ruzi, -850, 0, -200) end\n"
                              "      if path_t == 34 then print('path: done') flush() end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Path', 100)\n"));
  SampleRun run = RunSampleGame(folder, "path: done");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  // In this order: the answer (the last line, number 2), the gem, the checkpoint
  // where the player was put.
  const size_t answer = out.find("sample level: answer 2");
  const size_t gem = out.find("Gems: 1");
  const size_t checkpoint = out.find("sample level: checkpoint at -850 0 -200");
  ASSERT_NE(std::string::npos, answer) << out;
  ASSERT_NE(std::string::npos, gem) << out;
  ASSERT_NE(std::string::npos, checkpoint) << out;
  EXPECT_LT(answer, gem);
  EXPECT_LT(gem, checkpoint);
  // The chase camera, which follows the player after the tour, asks the
  // player's action table for its ledge states.
  ExpectNoneOf(out, {"Lua ERROR", "had errors", "Could not find trigger volume", "LOC WARN", "Usage:",
                    "Should not play a sound", "Bogus value"});
}

// The keys of the sign's choice as the keyboard gives them to the game, one
// game frame each: W and S push the movement stick forward and back, Space
// is Jump (the accept button); '.' is a frame with no key.
std::vector<Input> ChoiceFrames(const std::string& keys) {
  std::vector<Input> frames;
  bool jumpWasDown = false;
  for (char key : keys) {
    Input in;
    if (key == 'w') in.m_nMoveY = -100;
    if (key == 's') in.m_nMoveY = 100;
    const bool jump = key == ' ';
    in.m_aAnalogButton[kBUTTON_A] = in.m_aButtonDown[kBUTTON_A] = jump ? 255 : 0;
    in.m_aButtonPrevDown[kBUTTON_A] = jumpWasDown ? 255 : 0;
    in.m_aButtonPressed[kBUTTON_A] = jump && !jumpWasDown;
    in.m_aButtonReleased[kBUTTON_A] = !jump && jumpWasDown;
    jumpWasDown = jump;
    frames.push_back(in);
  }
  return frames;
}

// Where the chosen answer is drawn in a picture of the open choice: the
// pixels of the chosen answer's orange and the dark pixels (the text's
// shadows, the key badge's letters) in the middle of the bubble, which
// stands in the upper middle of the screen whatever the camera sees.
struct ChoicePicture {
  int chosen = 0, ink = 0;
  float chosenTop = 1e9f, chosenBottom = -1e9f, chosenY = 0.0f, inkY = 0.0f;
};
ChoicePicture ReadChoicePicture(const Picture& pic) {
  ChoicePicture c;
  const int x0 = pic.width * 35 / 100, x1 = pic.width * 70 / 100, y0 = pic.height * 20 / 100,
            y1 = pic.height * 38 / 100;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* q = &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3];
      const int r = q[2], g = q[1], b = q[0];
      if (r > 140 && r - g > 90 && r - b > 120) {
        ++c.chosen;
        c.chosenY += (float)y;
        c.chosenTop = std::min(c.chosenTop, (float)y);
        c.chosenBottom = std::max(c.chosenBottom, (float)y);
      } else if (std::max(r, std::max(g, b)) < 90) {
        ++c.ink;
        c.inkY += (float)y;
      }
    }
  if (c.chosen) c.chosenY /= (float)c.chosen;
  if (c.ink) c.inkY /= (float)c.ink;
  return c;
}

// The sign asks its two-way question (the first answer "Yes, I will.", the
// second "Not today."): the player picks an answer with W and S, which move
// the highlight up and down, and takes it with Jump; the level hears the
// answer picked. Each time the bubble is open, the keys come one game frame
// at a time from an input recording that the level plays; a second later
// (before Jump) a picture shows the answer drawn as the chosen one: its
// colour marks one line only, the upper one for the first answer and the
// lower one for the second.
TEST(SampleGame, TheSignsChoiceTakesTheAnswerShownChosen) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Case {
    const char* szKeys;  // from the frame the bubble is seen open
    int answer;
  } cases[] = {
      {"...s...", 2},           // down to the second answer
      {"...s...w...", 1},       // down, and up again
      {"...w...s...s...", 2},   // up at the first and down at the last stay put
      {"...", 1},               // the first answer unless moved
  };
  const int n = (int)(sizeof(cases) / sizeof(cases[0]));
  SampleFolder folder;
  folder.fullWindow = true;
  ASSERT_TRUE(folder.Make());
  const std::string records = PrepareRecorder(folder, "unused", nullptr, "");
  ASSERT_FALSE(records.empty());
  for (int i = 0; i < n; ++i) {
    // The keys, then nothing until Jump 45 frames in, then a half second.
    std::string keys = cases[i].szKeys;
    keys.resize(45, '.');
    keys += " ...............";
    ASSERT_TRUE(WriteInputRecording(records + "/choice" + std::to_string(i + 1) + "_Build_0602.paf",
                                     ChoiceFrames(keys)));
  }
  // Each case: the player put into the zone before the sign, facing it (the sign asks
  // anew once its answer is forgotten); once the bubble is open the case's
  // recording plays; once it has played and the sign is done, the player
  // steps out of the zone for the next case.
  ASSERT_TRUE(AddStartupLines(folder, "choice",
                              "    LoadNewLevel('CAKC')\n"
                              "    choice = { t = 0, case = 0, phase = 'wait' }\n"
                              "    Global.onTimerChoice = function(self)\n"
                              "      choice.t = choice.t + 0.1\n"
                              "      local ruzi = FindScriptObject('Ruzi')\n"
                              "      local level = FindScriptObject('LevelScript')\n"
                              "      local h = GetControlHandler()\n"
                              "      if choice.phase == 'wait' and choice.t >= 8 and h == 0 then\n"
                              "        choice.case = choice.case + 1\n"
                              "        if choice.case > " + std::to_string(n) + " then\n"
                              "          choice.phase = 'done' print('choice: done') flush() return\n"
                              "        end\n"
                              "        level.answer = nil\n"
                              "        if level.state then level.state.answer = nil end\n"
                              "        SetAbsPosition(ruzi, 70, 0, 120) SetAbsOrientation(ruzi, 0, 37, 0)\n"
                              "        choice.phase = 'asked'\n"
                              "      elseif choice.phase == 'asked' and h == 14 then\n"
                              "        PlaybackControllerInput('choice' .. choice.case)\n"
                              "        choice.phase = 'playing' choice.since = choice.t\n"
                              "      elseif choice.phase == 'playing' and not choice.shot and choice.t - choice.since >= 1 then\n"
                              "        choice.shot = 1\n"
                              "        CaptureScreenShot(0, 1)\n"
                              "        print('choice: shot of case ' .. choice.case) flush()\n"
                              "      elseif choice.phase == 'playing' and choice.shot and IsPlaybackDone() == 1 and h == 0\n"
                              "             and not level.talking then\n"
                              "        SetAbsPosition(ruzi, 100, 0, -300)\n"
                              "        choice.phase = 'wait' choice.shot = nil\n"
                              "      end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.1, 'Choice', 1000000)\n"));
  SampleRun run = RunSampleGame(folder, "choice: done", {}, 600);
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;

  // The answers the level heard, in order.
  std::vector<int> heard;
  for (size_t at = out.find("sample level: answer "); at != std::string::npos;
       at = out.find("sample level: answer ", at + 1))
    heard.push_back(atoi(out.c_str() + at + strlen("sample level: answer ")));
  ASSERT_EQ((size_t)n, heard.size()) << out;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(std::string("keys \"") + cases[i].szKeys + "\"");
    EXPECT_EQ(cases[i].answer, heard[i]);
    Picture pic;
    const std::string shot = ReadFile(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i + 1) + ".bmp");
    ASSERT_TRUE(ReadPicture(shot, pic));
    const ChoicePicture c = ReadChoicePicture(pic);
    // One line in the chosen colour (its letters span less than the lines'
    // step of 24 of the 480 rows), the other not.
    EXPECT_GT(c.chosen, 40);
    EXPECT_GT(c.ink, 40);
    EXPECT_LT(c.chosenBottom - c.chosenTop, 24.0f * (float)pic.height / 480.0f);
    if (cases[i].answer == 1)
      EXPECT_LT(c.chosenY, c.inkY - 4.0f) << "the chosen colour is not on the upper line";
    else
      EXPECT_GT(c.chosenY, c.inkY + 4.0f) << "the chosen colour is not on the lower line";
  }
  ExpectNoneOf(out, {"Lua ERROR", "had errors", "Bad input record header"});
}

// The sign's choice as a player meets it at the keyboard: he walks up to
// the sign (W and the other walking keys held, pressed in the game's window
// through xdotool on a display of its own, as a player presses them) and it
// asks him once he has stopped before it, facing it. He stands while it asks: the
// run he came in with does not carry him on under the bubble (it carried
// him across the room into the course's door, whose level closed the
// bubble without an answer). S and W, tapped short or long, move the
// choice's highlight and nothing else: the bubble stays open; only Jump
// (Space) takes the answer shown chosen. The cases follow each other in one
// game, each walking up to the sign again from the same place: after "Not
// today." the sign asks again (after a "Yes" the level's answer is
// forgotten by hand so that it does).
// Plays the plan in the sample room on a display of its own, and expects
// it played through without a script error and without a door taking him
// on. Call it under ASSERT_NO_FATAL_FAILURE.
void PlayInTheRoom(const SampleFolder& folder, const StepPlan& plan, SampleRun& run) {
  PrivateDisplay display;
  ASSERT_TRUE(display.Start());
  StepPlayer player(display.display, plan);
  run = RunSampleGameDriven(folder, std::ref(player), display.display, 600);
  const std::string& out = run.output;
  EXPECT_EQ("", player.Failure());
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  ExpectNoneOf(out, {"Lua ERROR", "had errors"});
  EXPECT_EQ(std::string::npos, out.find("sample level: on to")) << "a door took him on\n" << out;
}

struct SignKeysCase {
  const char* szName;
  std::vector<std::pair<const char*, int>> taps;  // keys and how long each is held (ms)
  int answer;
};

TEST(SampleGame, TheSignAsksAPlayerWhoWalksUpAndItsChoiceFollowsTheKeysTappedAndOnlyJumpTakesIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  const std::vector<SignKeysCase> kCases = {
      {"S tapped for a fifth of a second", {{"s", 200}}, 2},
      {"S tapped briefly, asked again after Not today", {{"s", 30}}, 2},
      {"S held for a second, past the repeat, then W", {{"s", 1000}, {"w", 200}}, 1},
      {"no key", {}, 1},
  };
  const int n = (int)kCases.size();
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  StepPlan plan;
  plan.prefix = "signkeys";
  plan.patience = 60.0;
  // In step with the game: a walk held until he is at his mark lets go
  // there (a run that went on past reports carried him far past it and he
  // stopped facing away), and a tap lasts its span of the game's time, the
  // briefest one report.
  plan.lockstep = folder.dir + "/lockstep";
  ASSERT_EQ(0, mkfifo(plan.lockstep.c_str(), 0600));
  ASSERT_TRUE(StepByGameFrames(folder));
  // Each case: once the player stands (outside the zone, no conversation),
  // he is put south-west of the sign, facing it; the level asks once he is
  // before it.
  ASSERT_TRUE(AddStartupLines(
      folder, "signkeys",
      "    LoadNewLevel('CAKC')\n"
      "    sk = { t = 0, case = 0, phase = 'out', since = 0 }\n"
      "    Global.onTimerSignKeys = function(self)\n"
      "      sk.t = sk.t + 0.1\n"
      "      local ruzi = FindScriptObject('Ruzi')\n"
      "      local level = FindScriptObject('LevelScript')\n"
      "      local h = GetControlHandler()\n"
      + PlayStateReportLines("signkeys", "sk.t", LockstepLines(plan.lockstep)) +
      "      if sk.phase == 'out' and sk.t >= 8 and sk.t - sk.since >= 1 and h == 0 and not level.talking\n"
      "         and not level.touring then\n"
      "        sk.case = sk.case + 1\n"
      "        if sk.case > " + std::to_string(n) + " then sk.phase = 'done' print('signkeys: done') flush() return end\n"
      "        if level.answer == 1 then level.answer = nil level.state.answer = nil end\n"
      "        SetAbsPosition(ruzi, -110, 0, -120) SetAbsOrientation(ruzi, 0, 37, 0)\n"
      "        print('signkeys: case ' .. sk.case .. ' placed')\n"
      "        sk.phase = 'placed'\n"
      "      elseif sk.phase == 'placed' and h == 14 then\n"
      "        print('signkeys: case ' .. sk.case .. ' open')\n"
      "        sk.phase = 'open'\n"
      "      elseif sk.phase == 'open' and h == 0 and not level.talking then\n"
      "        print('signkeys: case ' .. sk.case .. ' closed')\n"
      "        sk.phase = 'out' sk.since = sk.t\n"
      "      end\n"
      "      flush()\n"
      "    end\n"
      "    CreateNamedTimer(Global, 0.1, 'SignKeys', 1000000)\n"));
  // What each case saw before Jump: the bubble still open, and how far he
  // went from where he stood as it opened.
  struct Seen {
    bool openBeforeJump = false;
    float moved = -1.0f;
    float x0 = 0, z0 = 0;
  };
  auto seen = std::make_shared<std::vector<Seen>>(n);
  for (int i = 0; i < n; ++i) {
    const std::string placed = "signkeys: case " + std::to_string(i + 1) + " placed";
    const std::string closed = "signkeys: case " + std::to_string(i + 1) + " closed";
    plan.steps.push_back([placed](StepPlayer& p, const PlayState&, const std::string&) {
      return p.SawEver(placed.c_str());
    });
    // Up to the sign, towards its board; he lets go of the keys before it
    // and stands until it asks: where he is as it opens. (The report of
    // the tick that placed him came before he was put there.)
    plan.steps.push_back([](StepPlayer& p, const PlayState& s, const std::string&) {
      return p.GameSince(s) >= 0.15f && (s.handler == 14 || p.WalkTo(s, 120, 190, 30));
    });
    plan.steps.push_back([seen, i](StepPlayer&, const PlayState& s, const std::string&) {
      if (!s.valid || s.handler != 14) return false;
      (*seen)[i].x0 = s.x, (*seen)[i].z0 = s.z;
      return true;
    });
    plan.steps.push_back([](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; });
    for (const auto& tap : kCases[i].taps) {
      const char* szKey = tap.first;
      const int ms = tap.second;
      plan.steps.push_back([szKey, ms](StepPlayer& p, const PlayState& s, const std::string&) {
        if (!p.Tapped()) p.TapOnce(szKey, ms);
        return p.GameSince(s) >= 0.3f;
      });
    }
    plan.steps.push_back([seen, i](StepPlayer& p, const PlayState& s, const std::string&) {
      if (p.GameSince(s) < 1.0f) return false;
      Seen& c = (*seen)[i];
      c.openBeforeJump = s.handler == 14;
      c.moved = std::hypot(s.x - c.x0, s.z - c.z0);
      return true;
    });
    plan.steps.push_back([closed](StepPlayer& p, const PlayState&, const std::string&) {
      if (!p.Tapped()) p.TapOnce("space", 150);
      return p.SawEver(closed.c_str());
    });
  }
  plan.steps.push_back(
      [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("signkeys: done"); });
  SampleRun run;
  ASSERT_NO_FATAL_FAILURE(PlayInTheRoom(folder, plan, run));
  const std::string& out = run.output;
  std::vector<int> heard;
  for (size_t i = out.find("sample level: answer "); i != std::string::npos; i = out.find("sample level: answer ", i + 1))
    heard.push_back(atoi(out.c_str() + i + strlen("sample level: answer ")));
  ASSERT_EQ((size_t)n, heard.size()) << out;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(kCases[i].szName);
    EXPECT_TRUE((*seen)[i].openBeforeJump) << "the bubble closed before Jump";
    EXPECT_GE((*seen)[i].moved, 0.0f);
    EXPECT_LT((*seen)[i].moved, 40.0f) << "he went on while the bubble was open";
    EXPECT_EQ(kCases[i].answer, heard[i]);
  }
}

// A plan the game plays in step with: it waits at each report on a pipe in
// the folder until the player has acted on it, and steps by whole frames.
::testing::AssertionResult InStepWithTheGame(const SampleFolder& folder, const char* szPrefix, StepPlan& plan) {
  plan.prefix = szPrefix;
  plan.patience = 60.0;
  plan.lockstep = folder.dir + "/lockstep";
  if (mkfifo(plan.lockstep.c_str(), 0600) != 0) return ::testing::AssertionFailure() << "no pipe " << plan.lockstep;
  if (!StepByGameFrames(folder)) return ::testing::AssertionFailure() << "no frame stepping";
  return ::testing::AssertionSuccess();
}

// The walks for the level's script, a table of the Lua name given: each
// walk's start and end and the heading from one to the other.
template <class Walk>
std::string WalksTable(const char* szName, const std::vector<Walk>& walks) {
  std::string table = std::string("    ") + szName + " = { ";
  for (const Walk& c : walks) {
    const float yaw = std::atan2(c.x1 - c.x0, c.z1 - c.z0) * 180.0f / (float)M_PI;
    char one[128];
    snprintf(one, sizeof(one), "{ %.0f, %.0f, %.0f, %.0f, %.1f }, ", c.x0, c.z0, c.x1, c.z1, yaw);
    table += one;
  }
  return table + "}\n";
}

// The sign asks a player who has stopped before it, facing its board, as
// one does who has come to read it: not one who walks on past it or under
// it without stopping, and not one who stops before it with his back to it.
// Each case is played at the keyboard (keys held in the game's window
// through xdotool), in step with the game, which steps its world by game
// frames: a key is held for its span of the game's time whatever the
// machine's load. The level script puts the player at the case's start,
// facing the way he walks; he walks to the case's mark and lets go of the
// keys there (a mark beyond the sign: he walks past it). Where the sign
// asks, its choice opens in the view of the sign and stays open, the
// player standing, until he takes an answer: W and S move the highlight
// up and down, Jump takes the answer highlighted, and the level hears it;
// the sign's reply then shows on screen.
struct SignStopCase {
  const char* szName;
  float x0, z0;  // where he starts
  float x1, z1;  // where he lets go of the keys
  std::vector<std::pair<const char*, int>> taps;  // keys and how long each is held (ms of the game's time)
  int answer;  // the answer the level hears; 0: the sign does not ask
};

TEST(SampleGame, TheSignAsksOnlyAPlayerWhoHasStoppedBeforeItFacingItAndHearsTheAnswerWSAndJumpTake) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  // The board hangs from (590, 12) to (-186, 594), its face looking
  // south-west, its middle at (202, 303); the room's start is (0, 0).
  const std::vector<SignStopCase> kCases = {
      {"walks north from the room's start on under it, not stopping", 0, -100, 0, 700, {}, 0},
      {"walks north-east at its face and on under it, not stopping", -300, -400, 300, 450, {}, 0},
      {"stops before it, facing it; no key, Jump", -110, -120, 70, 120, {}, 1},
      {"stops before it, facing it; S, Jump", -110, -120, 70, 120, {{"s", 200}}, 2},
      {"stops before it, facing it; S, W, Jump", -110, -120, 70, 120, {{"s", 200}, {"w", 200}}, 1},
      {"stops before it, facing it; S held past the repeat, Jump", -110, -120, 70, 120, {{"s", 1000}}, 2},
      {"stops before it, its back to it, come from under it", 230, 340, 100, 160, {}, 0},
  };
  const int n = (int)kCases.size();
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  StepPlan plan;
  ASSERT_TRUE(InStepWithTheGame(folder, "stop", plan));
  const std::string walks = WalksTable("stop_walks", kCases);
  // Each case: once the player stands (no conversation, a second after the
  // last case) he is put at its start. The level says when the sign asks
  // (with where the camera is), when he has stood near his mark for two
  // seconds unasked, and when the choice has closed.
  ASSERT_TRUE(AddStartupLines(
      folder, "stop",
      "    LoadNewLevel('CAKC')\n" + walks +
      "    st = { t = 0, case = 0, phase = 'out', since = 0, px = 0, pz = 0, still = 0 }\n"
      "    Global.onTimerStop = function(self)\n"
      "      st.t = st.t + 0.1\n"
      "      local ruzi = FindScriptObject('Ruzi')\n"
      "      local level = FindScriptObject('LevelScript')\n"
      "      local h = GetControlHandler()\n"
      + PlayStateReportLines("stop", "st.t", LockstepLines(plan.lockstep)) +
      "      if not x then flush() return end\n"
      "      if abs(x - st.px) < 2 and abs(z - st.pz) < 2 then st.still = st.still + 0.1 else st.still = 0 end\n"
      "      st.px, st.pz = x, z\n"
      "      local w = stop_walks[st.case]\n"
      "      if st.phase == 'out' and st.t >= 8 and st.t - st.since >= 1 and h == 0 and not level.talking\n"
      "         and not level.touring then\n"
      "        st.case = st.case + 1\n"
      "        w = stop_walks[st.case]\n"
      "        if not w then st.phase = 'done' print('stop: done') flush() return end\n"
      "        level.answer = nil\n"
      "        if level.state then level.state.answer = nil end\n"
      "        SetAbsPosition(ruzi, w[1], 0, w[2]) SetAbsOrientation(ruzi, 0, w[5], 0)\n"
      "        print('stop: case ' .. st.case .. ' placed')\n"
      "        st.phase = 'walking' st.since = st.t st.still = 0\n"
      "      elseif st.phase == 'walking' and h == 14 then\n"
      "        local cx, cy, cz = GetCameraPosition()\n"
      "        print(format('stop: case %d asked at %.0f %.0f camera %.0f %.0f %.0f looking %.3f %.3f', st.case, x, z,\n"
      "                     cx, cy, cz, vx, vz))\n"
      "        st.phase = 'open'\n"
      "      elseif st.phase == 'walking' and st.still >= 2 and (x - w[3]) * (x - w[3]) + (z - w[4]) * (z - w[4]) < 22500 then\n"
      "        print(format('stop: case %d not asked at %.0f %.0f', st.case, x, z))\n"
      "        st.phase = 'out' st.since = st.t\n"
      "      elseif st.phase == 'open' and h == 0 and not level.talking then\n"
      "        print('stop: case ' .. st.case .. ' closed' .. (IsPrintMessageDone() == 0 and ', a line on screen' or ''))\n"
      "        st.phase = 'out' st.since = st.t\n"
      "      end\n"
      "      flush()\n"
      "    end\n"
      "    CreateNamedTimer(Global, 0.1, 'Stop', 1000000)\n"));
  // What each asked case saw: where he stood as the choice opened, and,
  // two seconds on with no key down, whether it was still open and how far
  // he had gone.
  struct Seen {
    float x0 = 0, z0 = 0;
    bool openTwoSecondsOn = false;
    float moved = -1.0f;
  };
  auto seen = std::make_shared<std::vector<Seen>>(n);
  for (int i = 0; i < n; ++i) {
    const std::string c = "stop: case " + std::to_string(i + 1);
    const std::string placed = c + " placed", asked = c + " asked", notAsked = c + " not asked", closed = c + " closed";
    const SignStopCase k = kCases[i];
    plan.steps.push_back([placed](StepPlayer& p, const PlayState&, const std::string&) {
      return p.SawEver(placed.c_str());
    });
    // To his mark; the keys let go there (or as the sign asks). (The
    // report of the tick that placed him came before he was put there.)
    plan.steps.push_back([k](StepPlayer& p, const PlayState& s, const std::string&) {
      if (p.GameSince(s) < 0.15f) return false;
      if (s.handler == 14) return true;
      return p.WalkTo(s, k.x1, k.z1, 30);
    });
    // Standing, until the sign asks or the level says it has not.
    plan.steps.push_back([asked, notAsked, seen, i](StepPlayer& p, const PlayState& s, const std::string&) {
      if (p.SawEver(notAsked.c_str())) return true;
      if (!p.SawEver(asked.c_str()) || !s.valid) return false;
      (*seen)[i].x0 = s.x, (*seen)[i].z0 = s.z;
      return true;
    });
    plan.steps.push_back([notAsked, seen, i](StepPlayer& p, const PlayState& s, const std::string&) {
      if (p.SawEver(notAsked.c_str())) return true;
      if (p.GameSince(s) < 2.0f) return false;
      Seen& c = (*seen)[i];
      c.openTwoSecondsOn = s.handler == 14;
      c.moved = std::hypot(s.x - c.x0, s.z - c.z0);
      return true;
    });
    for (const auto& tap : k.taps) {
      const char* szKey = tap.first;
      const int ms = tap.second;
      plan.steps.push_back([notAsked, szKey, ms](StepPlayer& p, const PlayState& s, const std::string&) {
        if (p.SawEver(notAsked.c_str())) return true;
        if (!p.Tapped()) p.TapOnce(szKey, ms);
        return p.GameSince(s) >= (float)ms / 1000.0f + 0.5f;
      });
    }
    plan.steps.push_back([notAsked, closed](StepPlayer& p, const PlayState&, const std::string&) {
      if (p.SawEver(notAsked.c_str())) return true;
      if (!p.Tapped()) p.TapOnce("space", 150);
      return p.SawEver(closed.c_str());
    });
  }
  plan.steps.push_back([](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("stop: done"); });
  SampleRun run;
  ASSERT_NO_FATAL_FAILURE(PlayInTheRoom(folder, plan, run));
  const std::string& out = run.output;
  // The answers the level heard, in order, one for each case asked.
  std::vector<int> heard;
  for (size_t at = out.find("sample level: answer "); at != std::string::npos;
       at = out.find("sample level: answer ", at + 1))
    heard.push_back(atoi(out.c_str() + at + strlen("sample level: answer ")));
  size_t answered = 0;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(kCases[i].szName);
    const std::string c = "stop: case " + std::to_string(i + 1);
    const size_t placed = out.find(c + " placed"), asked = out.find(c + " asked"),
                 notAsked = out.find(c + " not asked");
    ASSERT_NE(std::string::npos, placed) << out;
    ASSERT_TRUE(asked != std::string::npos || notAsked != std::string::npos) << out;
    // On a failure, the case as the game reported it.
    const size_t said = std::min(asked, notAsked);
    const std::string walk = out.substr(placed, out.find('\n', said) - placed);
    EXPECT_EQ(kCases[i].answer != 0, asked != std::string::npos) << walk;
    if (asked == std::string::npos) continue;
    const size_t heardAt = answered++;
    if (kCases[i].answer == 0) continue;
    // The view of the sign: the camera near it, looking at its board.
    float ax = 0, az = 0, cx = 0, cy = 0, cz = 0, vx = 0, vz = 0;
    ASSERT_EQ(7, sscanf(out.c_str() + asked + c.size(), " asked at %f %f camera %f %f %f looking %f %f", &ax, &az, &cx,
                        &cy, &cz, &vx, &vz))
        << walk;
    const float toSign = std::hypot(202.0f - cx, 303.0f - cz), view = std::hypot(vx, vz);
    EXPECT_LT(toSign, 900.0f) << walk;
    ASSERT_GT(view, 0.1f) << walk;
    EXPECT_GT(((202.0f - cx) * vx + (303.0f - cz) * vz) / (toSign * view), 0.95f) << "not looking at the sign\n" << walk;
    const Seen& s = (*seen)[i];
    EXPECT_TRUE(s.openTwoSecondsOn) << "the choice closed unanswered";
    EXPECT_GE(s.moved, 0.0f);
    EXPECT_LT(s.moved, 20.0f) << "he went on while the choice was open";
    ASSERT_LT(heardAt, heard.size()) << out;
    EXPECT_EQ(kCases[i].answer, heard[heardAt]);
    // The sign's reply on screen as the choice closes, subtitles off (it
    // was its spoken line, shown only with subtitles on).
    EXPECT_NE(std::string::npos, out.find(c + " closed, a line on screen")) << walk;
  }
  EXPECT_EQ(answered, heard.size()) << "an answer heard where no case was asked\n" << out;
}

// The sign asks a player who walks up to it as a person does, with the
// walking keys held (pressed in the game's window through xdotool) and
// steering by what the game reports, and stops before it: from anywhere
// south of it, towards its board, looking at it square on or askew. It
// does not ask one who walks away from it, past its end, or along the room
// to a door. Each walk starts where the level script puts him, facing the
// way he will walk, and he lets go of the keys at its goal (before the
// sign, or beyond it for one who walks past); it ends as the sign asks (the
// level closes the question unanswered and the sign forgets it) or once he
// has stood at his goal for a second and a half.
struct ApproachCase {
  const char* szName;
  float x0, z0;  // where he starts
  float x1, z1;  // where he walks to and stops
  bool asks;
};

TEST(SampleGame, TheSignAsksAPlayerWhoWalksUpToItAndNotOneWhoWalksPast) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  // The board hangs from (590, 12) to (-186, 594), its face looking
  // south-west; the room's start is (0, 0), facing north.
  const std::vector<ApproachCase> kCases = {
      {"north, from the room's start up to it", 0, -100, 0, 200, true},
      {"north-east, straight at its face", -300, -400, 75, 130, true},
      {"from the south-west, across the room", -600, -150, 70, 245, true},
      {"from the south-east", 550, -650, 355, 125, true},
      {"north along the east side, towards the course's door", 850, -300, 850, 450, false},
      {"away from it, from under it towards the on-foot hall's door", 150, 250, -300, -700, false},
      {"north past its west end, towards the ledge", -350, -600, -350, 600, false},
      {"west along the room in front of it, towards the ramp", 500, -50, -600, -50, false},
  };
  const int n = (int)kCases.size();
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  // In step with the game: he lets go of the keys at his goal, not reports
  // later past it.
  StepPlan plan;
  ASSERT_TRUE(InStepWithTheGame(folder, "approach", plan));
  const std::string walks = WalksTable("approach_walks", kCases);
  // Each walk: once the player stands (no conversation, one second after
  // the last walk) he is put at its start; the level says when the sign
  // asks (and a moment later closes the question) or when he has stood
  // still for a second and a half within 100 of its goal (he runs some 65 a
  // tenth of a second).
  ASSERT_TRUE(AddStartupLines(
      folder, "approach",
      "    LoadNewLevel('CAKC')\n" + walks +
      "    ap = { t = 0, case = 0, phase = 'out', since = 0, px = 0, pz = 0, still = 0 }\n"
      "    Global.onTimerApproach = function(self)\n"
      "      ap.t = ap.t + 0.1\n"
      "      local ruzi = FindScriptObject('Ruzi')\n"
      "      local level = FindScriptObject('LevelScript')\n"
      "      local h = GetControlHandler()\n"
      + PlayStateReportLines("approach", "ap.t", LockstepLines(plan.lockstep)) +
      "      if x and abs(x - ap.px) < 2 and abs(z - ap.pz) < 2 then ap.still = ap.still + 0.1 else ap.still = 0 end\n"
      "      ap.px, ap.pz = x or 0, z or 0\n"
      "      local w = approach_walks[ap.case]\n"
      "      if ap.phase == 'out' and ap.t >= 8 and ap.t - ap.since >= 1 and h == 0 and not level.talking\n"
      "         and not level.touring then\n"
      "        ap.case = ap.case + 1\n"
      "        w = approach_walks[ap.case]\n"
      "        if not w then ap.phase = 'done' print('approach: done') flush() return end\n"
      "        level.answer = nil\n"
      "        if level.state then level.state.answer = nil end\n"
      "        SetAbsPosition(ruzi, w[1], 0, w[2]) SetAbsOrientation(ruzi, 0, w[5], 0)\n"
      "        print('approach: walk ' .. ap.case .. ' placed')\n"
      "        ap.phase = 'walking' ap.since = ap.t\n"
      "      elseif ap.phase == 'walking' and h == 14 then\n"
      "        print(format('approach: walk %d asked at %.0f %.0f', ap.case, x, z))\n"
      "        ap.phase = 'asked' ap.since = ap.t\n"
      "      elseif ap.phase == 'walking' and ap.t - ap.since >= 0.5 and ap.still >= 1.5\n"
      "             and (x - w[3]) * (x - w[3]) + (z - w[4]) * (z - w[4]) < 10000 then\n"
      "        print(format('approach: walk %d ended at %.0f %.0f', ap.case, x, z))\n"
      "        ap.phase = 'out' ap.since = ap.t\n"
      "      elseif ap.phase == 'asked' and ap.t - ap.since >= 0.5 then\n"
      "        ExitDialogChoiceBubble()\n"
      "        ap.phase = 'closing'\n"
      "      elseif ap.phase == 'closing' and h == 0 and not level.talking then\n"
      "        ap.phase = 'out' ap.since = ap.t\n"
      "      end\n"
      "      flush()\n"
      "    end\n"
      "    CreateNamedTimer(Global, 0.1, 'Approach', 1000000)\n"));
  for (int i = 0; i < n; ++i) {
    const std::string walk = "approach: walk " + std::to_string(i + 1) + " ";
    const ApproachCase c = kCases[i];
    plan.steps.push_back([walk](StepPlayer& p, const PlayState&, const std::string&) {
      return p.SawEver((walk + "placed").c_str());
    });
    // Towards the goal until the sign asks or he is there (the report of
    // the tick that placed him came before he was put there); then he
    // stands.
    plan.steps.push_back([walk, c](StepPlayer& p, const PlayState& s, const std::string&) {
      if (p.SawEver((walk + "asked").c_str()) || p.SawEver((walk + "ended").c_str())) return true;
      return p.GameSince(s) >= 0.15f && p.WalkTo(s, c.x1, c.z1, 30);
    });
    plan.steps.push_back([walk](StepPlayer& p, const PlayState&, const std::string&) {
      return p.SawEver((walk + "asked").c_str()) || p.SawEver((walk + "ended").c_str());
    });
  }
  plan.steps.push_back(
      [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("approach: done"); });
  SampleRun run;
  ASSERT_NO_FATAL_FAILURE(PlayInTheRoom(folder, plan, run));
  const std::string& out = run.output;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(kCases[i].szName);
    const std::string walk = "approach: walk " + std::to_string(i + 1) + " ";
    const size_t asked = out.find(walk + "asked"), ended = out.find(walk + "ended");
    ASSERT_TRUE(asked != std::string::npos || ended != std::string::npos) << out;
    // On a failure, the walk as the game reported it.
    const size_t placed = out.find(walk + "placed"), said = std::min(asked, ended);
    EXPECT_EQ(kCases[i].asks, asked != std::string::npos) << out.substr(placed, out.find('\n', said) - placed);
  }
}

// The sign asks a player who comes to it by the ways a person takes about
// the room, at the keyboard and in step with the game, and then stands
// still: from the room's start after the camera's tour, onto the mat on
// the floor before its middle that shows where to stop, or W held until he
// is under the board, or until just past it and then S tapped to turn back
// to it (a third of a second: he turns round and takes a step; held much
// longer, S walks him back out in front of it, his back to it); from the
// foot of the ramp; and from where each door back from a hall puts him.
// Each ends after he has stood still for two seconds, asked or not. One
// who walks on past it and stops beyond it, his back to it, is not asked.
struct ComeToTheSignCase {
  const char* szName;
  float x0, z0;       // where he starts, facing his mark
  float x1, z1;       // where he lets go of the keys
  const char* szTurn;  // a key pressed once he has let go, until he steps back (nullptr: none)
  bool asks;
};

TEST(SampleGame, TheSignAsksAPlayerWhoComesToItAsAPersonDoesAndStops) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  if (system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  // The board hangs from (590, 12) to (-186, 594), 380 to 620 up, its face
  // looking south-west, its middle at (202, 303); from the room's start,
  // (0, 0) facing north, he passes under it at (0, 455).
  const std::vector<ComeToTheSignCase> kCases = {
      {"from the room's start onto the mat before it", 0, 0, 118, 191, nullptr, true},
      {"from the room's start, W held until he is under it", 0, 0, 0, 455, nullptr, true},
      {"from the room's start, W held until just past it, S tapped to turn back to it", 0, 0, 0, 560, "s", true},
      {"from the room's start, W held until just past it, his back to it", 0, 0, 0, 560, nullptr, false},
      {"from the room's start, on past it to the north wall", 0, 0, 0, 900, nullptr, false},
      {"from the foot of the ramp, across the room to it", -850, -200, 60, 170, nullptr, true},
      {"back from the course, towards it", 540, 480, 300, 330, nullptr, true},
      {"back from the ball hall, towards it", 500, -525, 250, 100, nullptr, true},
      {"back from the on-foot hall, towards it", -325, -500, 0, 200, nullptr, true},
  };
  const int n = (int)kCases.size();
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  StepPlan plan;
  ASSERT_TRUE(InStepWithTheGame(folder, "come", plan));
  const std::string walks = WalksTable("come_walks", kCases);
  // Each case: once the player stands (no conversation, a second after the
  // last case) he is put at its start, the chase camera behind him at once
  // (as a door back from a hall puts him). The level says when the sign
  // asks (and a moment later closes the question) or when he has stood
  // still for two seconds unasked.
  ASSERT_TRUE(AddStartupLines(
      folder, "come",
      "    LoadNewLevel('CAKC')\n" + walks +
      "    cm = { t = 0, case = 0, phase = 'out', since = 0, px = 0, pz = 0, still = 0 }\n"
      "    Global.onTimerCome = function(self)\n"
      "      cm.t = cm.t + 0.1\n"
      "      local ruzi = FindScriptObject('Ruzi')\n"
      "      local level = FindScriptObject('LevelScript')\n"
      "      local h = GetControlHandler()\n"
      + PlayStateReportLines("come", "cm.t", LockstepLines(plan.lockstep)) +
      "      if not x then flush() return end\n"
      "      if abs(x - cm.px) < 2 and abs(z - cm.pz) < 2 then cm.still = cm.still + 0.1 else cm.still = 0 end\n"
      "      cm.px, cm.pz = x, z\n"
      "      local w = come_walks[cm.case]\n"
      "      if cm.phase == 'out' and cm.t >= 8 and cm.t - cm.since >= 1 and h == 0 and not level.talking\n"
      "         and not level.touring then\n"
      "        cm.case = cm.case + 1\n"
      "        w = come_walks[cm.case]\n"
      "        if not w then cm.phase = 'done' print('come: done') flush() return end\n"
      "        level.answer = nil\n"
      "        if level.state then level.state.answer = nil end\n"
      "        SetAbsPosition(ruzi, w[1], 0, w[2]) SetAbsOrientation(ruzi, 0, w[5], 0) MoveCameraToIdeal()\n"
      "        print('come: case ' .. cm.case .. ' placed')\n"
      "        cm.phase = 'walking' cm.since = cm.t cm.still = 0\n"
      "      elseif cm.phase == 'walking' and h == 14 then\n"
      "        print(format('come: case %d asked at %.0f %.0f', cm.case, x, z))\n"
      "        cm.phase = 'asked' cm.since = cm.t\n"
      "      elseif cm.phase == 'walking' and cm.t - cm.since >= 1 and cm.still >= 2 then\n"
      "        print(format('come: case %d not asked at %.0f %.0f', cm.case, x, z))\n"
      "        cm.phase = 'out' cm.since = cm.t\n"
      "      elseif cm.phase == 'asked' and cm.t - cm.since >= 0.5 then\n"
      "        ExitDialogChoiceBubble()\n"
      "        cm.phase = 'closing'\n"
      "      elseif cm.phase == 'closing' and h == 0 and not level.talking then\n"
      "        cm.phase = 'out' cm.since = cm.t\n"
      "      end\n"
      "      flush()\n"
      "    end\n"
      "    CreateNamedTimer(Global, 0.1, 'Come', 1000000)\n"));
  for (int i = 0; i < n; ++i) {
    const std::string c = "come: case " + std::to_string(i + 1);
    const std::string placed = c + " placed", asked = c + " asked", notAsked = c + " not asked";
    const ComeToTheSignCase k = kCases[i];
    plan.steps.push_back([placed](StepPlayer& p, const PlayState&, const std::string&) {
      return p.SawEver(placed.c_str());
    });
    // To his mark, the keys let go there (the report of the tick that
    // placed him came before he was put there).
    plan.steps.push_back([k, asked, notAsked](StepPlayer& p, const PlayState& s, const std::string&) {
      if (p.SawEver(asked.c_str()) || p.SawEver(notAsked.c_str())) return true;
      return p.GameSince(s) >= 0.15f && p.WalkTo(s, k.x1, k.z1, 30);
    });
    if (k.szTurn) {
      // Once he has stopped, the key is held until he has turned and
      // stepped 30 from where he stood, as a hand lets go once it sees him
      // turn. (A tap of a set time took him back a step on a loaded
      // machine, where the key reaches the game late, and on an idle one
      // back past the board, to stand before it with his back to it.)
      auto last = std::make_shared<PlayState>(), stood = std::make_shared<PlayState>();
      plan.steps.push_back([k, asked, notAsked, last, stood](StepPlayer& p, const PlayState& s, const std::string&) {
        if (p.SawEver(asked.c_str()) || p.SawEver(notAsked.c_str())) return true;
        if (!s.valid) return false;
        if (!stood->valid) {
          const bool still = last->valid && s.t > last->t && std::hypot(s.x - last->x, s.z - last->z) < 2.0f;
          if (s.t != last->t) *last = s;
          if (!still) return false;
          *stood = s;
        }
        if (std::hypot(s.x - stood->x, s.z - stood->z) < 30.0f) {
          p.Hold({k.szTurn});
          return false;
        }
        p.Hold({});
        return true;
      });
    }
    plan.steps.push_back([asked, notAsked](StepPlayer& p, const PlayState&, const std::string&) {
      return p.SawEver(asked.c_str()) || p.SawEver(notAsked.c_str());
    });
  }
  plan.steps.push_back([](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("come: done"); });
  SampleRun run;
  ASSERT_NO_FATAL_FAILURE(PlayInTheRoom(folder, plan, run));
  const std::string& out = run.output;
  ExpectNoneOf(out, {"Lua ERROR"});
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(kCases[i].szName);
    const std::string c = "come: case " + std::to_string(i + 1);
    const size_t placed = out.find(c + " placed"), asked = out.find(c + " asked"),
                 notAsked = out.find(c + " not asked");
    ASSERT_NE(std::string::npos, placed) << out;
    ASSERT_TRUE(asked != std::string::npos || notAsked != std::string::npos) << out;
    // On a failure, the walk as the game reported it.
    const size_t said = std::min(asked, notAsked);
    EXPECT_EQ(kCases[i].asks, asked != std::string::npos) << out.substr(placed, out.find('\n', said) - placed);
  }
}

// Where the sign's question shows in a picture: the rows of its letters
// (the pale gold the sample's signs write in) in the lower half of the
// picture, below the choice's bubble, grouped into lines of text.
struct QuestionPicture {
  int letters = 0, lines = 0;
};
QuestionPicture ReadQuestionPicture(const Picture& pic) {
  QuestionPicture q;
  bool inLine = false;
  for (int y = pic.height / 2; y < pic.height * 95 / 100; ++y) {
    int row = 0;
    for (int x = pic.width * 10 / 100; x < pic.width * 90 / 100; ++x) {
      const uint8_t* p = &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3];
      const int r = p[2], g = p[1], b = p[0];
      row += r > 200 && g > 170 && b > 70 && r > b + 60;
    }
    q.letters += row;
    if (row > 4 && !inLine) ++q.lines;
    inLine = row > 4;
  }
  return q;
}

// The sign asks only a player who stands before it and faces it, as one who
// walks up to it does, square on or askew: not where its zone used to lie,
// far out in the room, not one who stands before it with his back to it,
// and not one who walks north past its west end. While its choice is
// open its question is on screen whatever the subtitles (they are off by
// default): the sign's board, in a view of it below the bubble, reads it in
// lines.
TEST(SampleGame, TheSignAsksOnlyAPlayerBeforeItAndFacingItAndItsQuestionShowsWithTheChoice) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Case {
    int x, z, yaw;  // where the player is put, and the way he faces (0 north, 90 east)
    bool asks;
  } cases[] = {
      {100, -500, 37, false},  // far out in the room, facing the sign
      {70, 120, 217, false},   // before the sign, his back to it
      {70, 120, 37, true},     // before the sign, facing it
      {70, 120, 0, true},      // before it, walking north at it (37 degrees from square on)
      {-200, 560, 0, false},   // walking north past its west end, under it
      {150, 100, 55, true},    // before it, facing it a little from the side
  };
  const int n = (int)(sizeof(cases) / sizeof(cases[0]));
  SampleFolder folder;
  folder.fullWindow = true;
  ASSERT_TRUE(folder.Make());
  std::string places = "    sign_cases = { ";
  for (const Case& c : cases)
    places += "{ " + std::to_string(c.x) + ", " + std::to_string(c.z) + ", " + std::to_string(c.yaw) + " }, ";
  places += "}\n";
  ASSERT_TRUE(AddStartupLines(folder, "ask",
                              "    LoadNewLevel('CAKC')\n" + places +
                              "    ask = { t = 0, case = 0, phase = 'out', since = 0 }\n"
                              "    Global.onTimerAsk = function(self)\n"
                              "      ask.t = ask.t + 0.1\n"
                              "      local ruzi = FindScriptObject('Ruzi')\n"
                              "      local level = FindScriptObject('LevelScript')\n"
                              "      local h = GetControlHandler()\n"
                              "      if ask.phase == 'out' and ask.t >= 8 and ask.t - ask.since >= 1 and h == 0 then\n"
                              "        ask.case = ask.case + 1\n"
                              "        local c = sign_cases[ask.case]\n"
                              "        if not c then ask.phase = 'done' print('ask: done') flush() return end\n"
                              "        level.answer = nil\n"
                              "        if level.state then level.state.answer = nil end\n"
                              "        SetAbsPosition(ruzi, c[1], 0, c[2]) SetAbsOrientation(ruzi, 0, c[3], 0)\n"
                              "        ask.phase = 'placed' ask.since = ask.t\n"
                              "      elseif ask.phase == 'placed' and h == 14 then\n"
                              "        print('ask: case ' .. ask.case .. ' asked') flush()\n"
                              "        ask.phase = 'asked' ask.since = ask.t\n"
                              "      elseif ask.phase == 'placed' and ask.t - ask.since >= 2 then\n"
                              "        print('ask: case ' .. ask.case .. ' not asked') flush()\n"
                              "        SetAbsPosition(ruzi, 100, 0, -300)\n"
                              "        ask.phase = 'out' ask.since = ask.t\n"
                              "      elseif ask.phase == 'asked' and not ask.shot and ask.t - ask.since >= 1 then\n"
                              "        ask.shot = 1\n"
                              "        CaptureScreenShot(0, 1)\n"
                              "      elseif ask.phase == 'asked' and ask.shot and ask.t - ask.since >= 1.5 then\n"
                              "        ask.shot = nil\n"
                              "        ExitDialogChoiceBubble()\n"
                              "        ask.phase = 'closing'\n"
                              "      elseif ask.phase == 'closing' and h == 0 and not level.talking then\n"
                              "        SetAbsPosition(ruzi, 100, 0, -300)\n"
                              "        ask.phase = 'out' ask.since = ask.t\n"
                              "      end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.1, 'Ask', 1000000)\n"));
  SampleRun run = RunSampleGame(folder, "ask: done", {}, 600);
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  ExpectNoneOf(out, {"Lua ERROR", "had errors"});
  int shot = 0;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE("case " + std::to_string(i + 1));
    const std::string asked = "ask: case " + std::to_string(i + 1) + " asked";
    const std::string notAsked = "ask: case " + std::to_string(i + 1) + " not asked";
    EXPECT_EQ(cases[i].asks, out.find(asked) != std::string::npos) << out;
    EXPECT_EQ(!cases[i].asks, out.find(notAsked) != std::string::npos) << out;
    if (!cases[i].asks) continue;
    const std::string bytes = ReadFile(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(++shot) + ".bmp");
    if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS"))
      WriteFile(std::string(keep) + "/sign-question-" + std::to_string(i + 1) + ".bmp", bytes);
    Picture pic;
    ASSERT_TRUE(ReadPicture(bytes, pic));
    // The choice is open in the picture: its chosen answer in its colour.
    EXPECT_GT(ReadChoicePicture(pic).chosen, 40);
    const QuestionPicture q = ReadQuestionPicture(pic);
    EXPECT_GT(q.letters, 800) << "the question's letters below the bubble";
    EXPECT_GE(q.lines, 2) << "the question in lines of text";
    // The view of the sign fills the picture: above the board it looks up
    // at the room's ceiling, and nothing of the picture before it (the
    // player from behind, under the bubble) is left there.
    EXPECT_LT(PixelsIn(pic, pic.width * 35 / 100, pic.height * 40 / 100, pic.width * 65 / 100, pic.height * 66 / 100,
                       Suit),
              50)
        << "the player seen from behind shows above the board";
    // Beside the bubble, over the board, the view looks up at the room's
    // ceiling: lit, not a black void (it drew black while no light reached
    // the ceiling's corners, where its vertices are lit).
    for (const int x0 : {0, pic.width * 80 / 100}) {
      const int x1 = x0 + pic.width * 20 / 100, y1 = pic.height * 60 / 100;
      const int dark = PixelsIn(pic, x0, 0, x1, y1, [](int r, int g, int b) { return r + g + b < 72; });
      EXPECT_LT(dark, (x1 - x0) * y1 / 4) << "the ceiling over the board is a black void (x from " << x0 << ")";
    }
  }
}

// The player's walk cycle carries an event track whose footfalls play the
// footstep cue of the bank every level shares: the player standing makes no
// footstep; playing the walk on him does, in the footsteps' category.
TEST(SampleGame, TheWalkCyclePlaysFootstepsAndStandingDoesNot) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(AddStartupLines(folder, "footsteps",
                              "    LoadNewLevel('CAKC')\n"
                              "    steps_t = 0\n"
                              "    Global.onTimerSteps = function(self)\n"
                              "      steps_t = steps_t + 1\n"
                              "      local ruzi = FindScriptObject('Ruzi')\n"
                              "      if steps_t == 100 then\n"
                              "        LoadPriorityAnim(ruzi, 'anims\\\\divuroz\\\\walk.jan', 5, 0, 1)\n"
                              "        print('footsteps: walking') flush()\n"
                              "      end\n"
                              "      if IsEntityPlayingCategory(nil, kSOUNDCAT_FOOTSTEPS) == 1 then\n"
                              "        if steps_t < 100 then print('footsteps: heard while standing') flush() end\n"
                              "        if steps_t > 100 then print('footsteps: heard while walking') flush() end\n"
                              "      end\n"
                              "      if steps_t == 200 then print('footsteps: done') flush() end\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.03, 'Steps', 200)\n"));
  SampleRun run = RunSampleGame(folder, "footsteps: done");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  ExpectAllOf(out, {"footsteps: walking", "footsteps: heard while walking"});
  ExpectNoneOf(out, {"footsteps: heard while standing", "Lua ERROR", "Could not load anim"});
}

// The logo and title movies the sample builds with mkzoe play whole in the
// real game, pictures and sound (no level is asked for, and the main menu is
// switched off in the preferences so that the title page's launcher plays
// nothing and asks for no level: the sound is theirs alone).
TEST(SampleGame, TheLogoAndTitleMoviesPlay) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(WriteFile(folder.dir + "/quillomar.ini", "main_menu 0\n"));
  const std::string boot = folder.BootScript();
  ASSERT_TRUE(WriteFile(boot, ReadFile(boot) +
                                  "\n-- movie test\nmovie_sampleHook = run_hook\nfunction run_hook(name)\n"
                                  "  if name == 'startup' then\n"
                                  "    for i, m in { 'twlogo', 'intro' } do\n"
                                  "      local skipped = PlayVideo('workresource\\\\cutScenes\\\\prerendered\\\\' .. m .. '.zoe')\n"
                                  "      print('movie: ' .. m .. ' skipped ' .. tostring(skipped))\n"
                                  "    end\n"
                                  "    print('movie: done') flush()\n"
                                  "  else\n"
                                  "    movie_sampleHook(name)\n"
                                  "  end\n"
                                  "end\n"));
  SampleRun run = RunSampleGame(folder, "movie: done");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  ExpectAllOf(out, {"movie: twlogo skipped 0", "movie: intro skipped 0"});
  EXPECT_EQ(std::string::npos, out.find("File not found in PlayVideo")) << out;
  EXPECT_GT(LoudestSample(folder.wave), 1000) << "their sound tracks reached the wave output";
}

// The intro's "PRESS START" reads in every picture of the movie: its letters
// stand out from what lies under them. They were white on the floor's grey
// checks (100 to 120) and faded out to nothing and back, so that for half
// the movie they could hardly be seen. The pictures are mkzoe's sources
// (320 by 240, 24-bit, bottom row first); the words lie in x 86 to 231,
// y 185 to 208 from the top left.
TEST(SampleGame, TheIntrosPressStartStandsOutInEveryPicture) {
  for (int frame = 0; frame < 8; ++frame) {
    SCOPED_TRACE("picture " + std::to_string(frame));
    const std::string bytes =
        ReadFile(QUILLOMAR_SOURCE_DIR "/data/sample/Movies/intro/frame" + std::to_string(frame) + ".tga");
    ASSERT_EQ(18u + 320u * 240u * 3u, bytes.size());
    ASSERT_EQ(2, bytes[2]) << "an uncompressed true-colour picture";
    ASSERT_EQ(24, bytes[16]);
    int letters = 0, under = 0;
    double underLight = 0;
    for (int y = 185; y <= 208; ++y) {
      for (int x = 86; x <= 231; ++x) {
        const size_t at = 18 + ((size_t)(239 - y) * 320 + (size_t)x) * 3;
        const int b = (uint8_t)bytes[at], g = (uint8_t)bytes[at + 1], r = (uint8_t)bytes[at + 2];
        const double light = 0.299 * r + 0.587 * g + 0.114 * b;
        if (light >= 180.0) {
          ++letters;
        } else {
          ++under;
          underLight += light;
        }
      }
    }
    EXPECT_GE(letters, 500) << "the letters";
    ASSERT_GT(under, 0);
    EXPECT_LE(underLight / under, 60.0) << "what lies under and around the letters";
  }
}

// ---------------------------------------------------------------------------
// The replay of the committed recording

const char kREPLAY_DIR[] = QUILLOMAR_SOURCE_DIR "/Source/game/luatest/UnixMain/tests/SampleReplay";
// The attract mode's recording of level CAKC.
const char kRECORD_NAME[] = "CAKC_RlsBuild.paf";
// Simulated seconds: the length of a new recording, and when the replay
// takes its screenshot.
const float kRECORD_SECONDS = 10.0f;
const float kSHOT_SECONDS = 8.0f;

// The lines added after the sample's own boot script: at start-up the
// recorder starts (recording or replaying level CAKC), the level is asked
// for by its scene file (the attract-mode playback asks for the bare name,
// which names no scene file), and a timer on the simulated clock of the game-wide script object
// ("Global", which exists from start-up to the end) ends the recording or
// asks for the screenshot. While recording, a second timer holds each frame
// for about 1/30 s of processor time, so that the recording has a few
// hundred frames, not thousands, and replays quickly. The sample's own
// start-up hook runs after.
std::string ReplayBootScript(bool bRecord) {
  char timer[64];
  snprintf(timer, sizeof(timer), "%.2f", bRecord ? kRECORD_SECONDS : kSHOT_SECONDS);
  std::string s = "\n-- replay test\nreplay_sampleHook = run_hook\nfunction run_hook(name)\n"
                  "  if name == 'startup' and not replay_started then\n"
                  "    replay_started = 1\n";
  if (bRecord) {
    s += "    AttractModeRecordInput('CAKC')\n"
         "    LoadNewLevel('CAKC')\n"
         "    Global.onTimerReplay = function(self) StopRecordingInput() print('replay: recording done') flush() end\n"
         "    Global.onTimerPace = function(self) local t = clock() + 0.033 while clock() < t do end end\n"
         "    CreateNamedTimer(Global, 0.01, 'Pace', 2)\n";
  } else {
    s += "    AttractModePlaybackInput('CAKC')\n"
         "    LoadNewLevel('CAKC')\n"
         "    Global.onTimerReplay = function(self) CaptureScreenShot() print('replay: screenshot requested') flush() end\n";
  }
  s += std::string("    CreateNamedTimer(Global, ") + timer + ", 'Replay', 1, 1)\n";
  s += "  end\n  replay_sampleHook(name)\nend\n";
  return s;
}

// Whether the sample data brings a sound bank (loose ".isb" files in
// WorkResource/Sounds, as the game lists them): once it does, its level plays
// sound and the replay's wave file must hold more than silence.
bool SampleDataHasSoundBanks(const std::string& dir) {
  DIR* d = opendir((dir + "/WorkResource/Sounds").c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    const size_t n = strlen(e->d_name);
    found = found || (n > 4 && strcasecmp(e->d_name + n - 4, ".isb") == 0);
  }
  closedir(d);
  return found;
}

struct ReplayResult {
  SampleRun run;
  std::string screenshot;  // bytes of the one screenshot written
  std::string log;         // RecLog.txt
  bool hasLog = false;
  std::string wave;
  bool soundBanks = false;  // the level has sound to play
};

// Runs the game in a fresh folder with the recording given (replay) or to
// make one (record); returns what it wrote.
ReplayResult RunReplay(bool bRecord, const std::string& recording, std::string* pNewRecording = nullptr) {
  ReplayResult r;
  SampleFolder folder;
  folder.multisample = true;  // its pictures are compared byte for byte
  if (!folder.Make()) return r;
  const std::string records =
      PrepareRecorder(folder, kRECORD_NAME, bRecord ? nullptr : &recording, ReplayBootScript(bRecord));
  if (records.empty()) return r;

  r.run = RunSampleGame(folder, bRecord ? "replay: recording done" : "Playback stopped");
  if (pNewRecording) *pNewRecording = ReadFile(records + "/" + kRECORD_NAME);
  r.screenshot = ReadFile(folder.dir + "/WorkResource/Dask_SS_1.bmp");
  if (FileSize(folder.dir + "/WorkResource/Dask_SS_2.bmp") >= 0) r.screenshot.clear();  // one request, one picture
  r.hasLog = FileSize(folder.dir + "/WorkResource/RecLog.txt") >= 0;
  r.log = ReadFile(folder.dir + "/WorkResource/RecLog.txt");
  r.wave = ReadFile(folder.wave);
  r.soundBanks = SampleDataHasSoundBanks(folder.dir);
  return r;
}

void ExpectCleanReplay(const ReplayResult& r) {
  const std::string& out = r.run.output;
  EXPECT_TRUE(r.run.sawMarker) << out;
  EXPECT_EQ(0, r.run.status) << out;
  ExpectAllOf(out, {"replay: screenshot requested", "sample level: begin"});
  // The screenshot came while the level ran from the recording, before its
  // end; the playback itself reports where it went another way than
  // recorded.
  EXPECT_LT(out.find("replay: screenshot requested"), out.find("Playback stopped")) << out;
  EXPECT_TRUE(r.hasLog) << "the attract-mode playback writes RecLog.txt";
  EXPECT_EQ("", r.log) << "RecLog.txt reports mismatches";
  EXPECT_EQ(std::string::npos, out.find("position mismatch")) << out;
  ExpectNoneOf(out, {"Lua ERROR", "did not load", "Could not open file", "alGenSources reports"});
}

TEST(SampleGame, ReplayOfTheCommittedRecordingGivesTheReferencePicture) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const std::string recordingPath = std::string(kREPLAY_DIR) + "/" + kRECORD_NAME;
  const std::string referencePath = std::string(kREPLAY_DIR) + "/reference.bmp";
  const char* update = getenv("QUILLOMAR_UPDATE_REFERENCE");
  if (update && strcmp(update, "1") == 0) {
    std::string recording;
    ReplayResult made = RunReplay(true, "", &recording);
    ASSERT_TRUE(made.run.sawMarker) << made.run.output;
    ASSERT_GT(recording.size(), (size_t)(16 + 30 * 140)) << made.run.output;
    ASSERT_TRUE(WriteFile(recordingPath, recording));
    ReplayResult first = RunReplay(false, recording);
    ExpectCleanReplay(first);
    ASSERT_FALSE(first.screenshot.empty()) << first.run.output;
    ASSERT_TRUE(WriteFile(referencePath, first.screenshot));
    ASSERT_TRUE(WriteFile(RendererNotePath(recordingPath), RendererSignature()));
  } else if (update && strcmp(update, "pictures") == 0) {
    // A change that alters only what is drawn: the recording kept, its
    // replay's picture is the new reference.
    ReplayResult first = RunReplay(false, ReadFile(recordingPath));
    ExpectCleanReplay(first);
    ASSERT_FALSE(first.screenshot.empty()) << first.run.output;
    ASSERT_TRUE(WriteFile(referencePath, first.screenshot));
    ASSERT_TRUE(WriteFile(RendererNotePath(recordingPath), RendererSignature()));
  }

  const std::string recording = ReadFile(recordingPath);

  ReplayResult a = RunReplay(false, recording);
  ExpectCleanReplay(a);
  ASSERT_FALSE(a.screenshot.empty()) << a.run.output;

  // Where the level plays sound, the wave output holds more than silence.
  const long loud = WaveSamplesAbove(a.wave, 64);
  EXPECT_GE(loud, 0) << "out.wav is a 16-bit wave file";
  if (a.soundBanks) {
    EXPECT_GT(loud, 0) << "the level's sound reached the wave output";
  }

  // The simulation repeats itself exactly: on the renderer that drew the
  // reference, the same picture byte for byte; elsewhere within a tolerance,
  // and a second replay the same as the first.
  ExpectReferencePictures({a.screenshot}, {"reference"}, {referencePath}, recordingPath, [&]() {
    ReplayResult b = RunReplay(false, recording);
    ExpectCleanReplay(b);
    return std::vector<std::string>{b.screenshot};
  });
}

TEST(SampleGameReplay, PicturesAndWaveFilesAreReadAndCompared) {
  // Two 2 x 2 pictures: rows padded to 8 bytes.
  auto bmp = [](const std::vector<uint8_t>& pixels) {
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    b[10] = 54;
    b[14] = 40;
    b[18] = 2;
    b[22] = 2;
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < 2; ++y) {
      b.append((const char*)&pixels[(size_t)y * 6], 6);
      b.append(2, '\0');
    }
    return b;
  };
  Picture p, q;
  ASSERT_TRUE(ReadPicture(bmp({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), p));
  ASSERT_TRUE(ReadPicture(bmp({1, 2, 3, 4, 5, 30, 7, 8, 9, 10, 11, 20}), q));
  EXPECT_EQ(7, p.rgb[6]) << "padding of the first row skipped";
  int largest = 0;
  EXPECT_EQ(1, PixelsBeyond(p, q, 8, &largest));
  EXPECT_EQ(24, largest);
  EXPECT_EQ(0, PixelsBeyond(p, q, 24, nullptr));
  std::string bad = bmp({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  bad[28] = 32;
  EXPECT_FALSE(ReadPicture(bad, p)) << "only 24-bit pictures";
  EXPECT_FALSE(ReadPicture(bad.substr(0, 60), p)) << "short file";

  // A wave file: RIFF, a 16-bit fmt chunk, data of four samples.
  auto wav = [](const std::vector<int16_t>& samples, uint32_t dataSize) {
    std::string w = "RIFF----WAVEfmt ";
    const uint8_t fmt[20] = {16, 0, 0, 0, 1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0};
    w.append((const char*)fmt, sizeof(fmt));
    w += "data";
    for (int i = 0; i < 4; ++i) w += (char)(dataSize >> (8 * i));
    for (int16_t s : samples) {
      w += (char)(s & 0xFF);
      w += (char)((uint16_t)s >> 8);
    }
    return w;
  };
  EXPECT_EQ(2, WaveSamplesAbove(wav({0, 100, -100, 64}, 8), 64));
  EXPECT_EQ(0, WaveSamplesAbove(wav({0, 1, -1, 0}, 8), 64));
  EXPECT_EQ(1, WaveSamplesAbove(wav({0, 0, 0, -3000}, 0), 64)) << "a data size left unset counts to the end";
  EXPECT_EQ(-1, WaveSamplesAbove("RIFF----AVI ", 64));
}

// The level's script flies its camera path to the end (its script thread
// waits for it), while a spark emitter goes round its spline path emitting
// particles; the chime of the level's own sound bank is in the wave output.
TEST(SampleGame, TheLevelFliesItsCameraPathMovesItsSparkAndRingsItsChime) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(AddStartupLines(folder, "level", "    LoadNewLevel('CAKC')\n"));
  SampleRun run = RunSampleGame(folder, "sample level: camera path ended");
  const std::string& out = run.output;
  EXPECT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  ExpectAllOf(out, {"sample level: chime", "sample level: camera path started", "hook shutdown"});
  // How far round its loop the spark got, and its live particles.
  float progress = -1.0f;
  int particles = -1;
  const size_t at = out.find("sample level: camera path ended, spark at ");
  ASSERT_NE(std::string::npos, at) << out;
  EXPECT_EQ(2, sscanf(out.c_str() + at, "sample level: camera path ended, spark at %f, %d particles", &progress,
                      &particles))
      << out.substr(at, 80);
  EXPECT_GT(progress, 0.1f);
  EXPECT_LT(progress, 1.0f);
  EXPECT_GT(particles, 0);
  // What a refused native call or missing sound data reports.
  ExpectNoneOf(out, {"Lua ERROR", "not a script camera", "Should not play a sound", "Bad waypoint",
                    "Missing waypoint", "is not a", "invalid # of arguments", "Couldn't find texture",
                    "failed to load into slot", "Usage:"});
  EXPECT_GT(LoudestSample(folder.wave), 1000);
}

}  // namespace

#endif

// The recorder's script functions and the screenshot request: which file a
// script's call records into, which level it asks for, what the mode
// queries answer, and which capture switches a request sets.
#include <sys/stat.h>
#include <unistd.h>

#include "Game/RecordPlayback.h"
#include "ScriptVM/tests/ScriptSoundFake.h"
#include "ScriptVM/tests/ScriptVMTestUtil.h"

namespace {

class ScriptRecordFuncsTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    ASSERT_NE(nullptr, getcwd(m_oldCwd, sizeof(m_oldCwd)));
    ASSERT_EQ(0, chdir(m_Dir.c_str()));
    ASSERT_EQ(0, system("mkdir -p d:/workresource/InputRecord"));
    gGameApp = &app;
    app.m_pRecordPlayback = new ERecordPlayback();
    app.m_bNewLevelRequested = false;
    app.m_szRequestedLevel[0] = '\0';
  }
  void TearDown() override {
    app.m_pRecordPlayback->Close();
    EXPECT_EQ(0, chdir(m_oldCwd));
    ScriptVMTest::TearDown();
  }
  ERecordPlayback& Rec() { return *app.m_pRecordPlayback; }
  // The level name in the header of a recording, "?" when there is none.
  static std::string HeaderLevel(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    uint8_t n[4] = {0, 0, 0, 0};
    if (!f.read((char*)n, 4)) return "?";
    std::string name(n[0] | n[1] << 8, '\0');
    if (!f.read(&name[0], (std::streamsize)name.size())) return "?";
    return name;
  }
  // Runs the frames' part of the recorder until a pending stop is honoured.
  void HonourStop() {
    Input in;
    float t = 0.0f;
    if (Rec().IsRecording()) Rec().Record(in, 1.0f / 30.0f);
    if (Rec().IsPlayBack()) Rec().Playback(&in, &t);
  }

  PCGameApp app;
  char m_oldCwd[4096];
};

TEST_F(ScriptRecordFuncsTest, RecordingCallsNameTheFileAndAskForTheLevel) {
  const std::string kName50(50, 'L');
  const struct {
    std::string call;
    const char* file;       // in d:/workresource/InputRecord
    std::string header;     // level name in the file
    std::string requested;  // "" when no level is asked for
  } cases[] = {
      {"RecordControllerInput()", "demo_Build_0602.paf", "NONE", ""},
      {"RecordControllerInput('take')", "take_Build_0602.paf", "NONE", ""},
      {"RecordControllerInput('take', nil)", "take_Build_0602.paf", "NONE", ""},
      {"RecordControllerInput('take', 'SAMP')", "take_Release.paf", "workresource\\Levels\\SAMP.plb",
       "workresource\\Levels\\SAMP.plb"},
      {"RecordControllerInput('take', 'deep.lvl')", "take_Release.paf", "workresource\\Levels\\deep.lvl",
       "workresource\\Levels\\deep.lvl"},
      {"AttractModeRecordInput('CAKC')", "CAKC_RlsBuild.paf", "CAKC.plb", "workresource\\Levels\\CAKC.plb"},
      // At most 50 characters of the name; the file takes four of them.
      {"AttractModeRecordInput('" + kName50 + "XYZ')", "LLLL_RlsBuild.paf", kName50 + ".plb",
       "workresource\\Levels\\" + kName50 + ".plb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    app.m_bNewLevelRequested = false;
    app.m_szRequestedLevel[0] = '\0';
    const std::string path = std::string("d:/workresource/InputRecord/") + c.file;
    unlink(path.c_str());
    ASSERT_TRUE(Run(c.call.c_str()));
    EXPECT_TRUE(Rec().IsRecording());
    EXPECT_EQ(1.0f, Num("IsRecordMode()"));
    EXPECT_EQ(0.0f, Num("IsPlaybackMode()"));
    EXPECT_EQ(c.header, HeaderLevel(path));
    EXPECT_EQ(!c.requested.empty(), app.m_bNewLevelRequested);
    if (!c.requested.empty()) {
      EXPECT_EQ(c.requested, app.m_szRequestedLevel);
    }
    ASSERT_TRUE(Run("StopRecordingInput()"));
    EXPECT_TRUE(Rec().IsRecording()) << "the stop waits for the next frame";
    HonourStop();
    EXPECT_FALSE(Rec().IsRecording());
    EXPECT_EQ(0.0f, Num("IsRecordMode()"));
  }
  // Arguments the functions refuse start nothing.
  for (const char* refused : {"RecordControllerInput('a', 'b', 'c')", "AttractModeRecordInput()",
                              "AttractModeRecordInput('a', 'b')", "StopRecordingInput(1)"}) {
    ASSERT_TRUE(Run(refused)) << refused;
    EXPECT_FALSE(Rec().IsRecording()) << refused;
  }
}

TEST_F(ScriptRecordFuncsTest, PlaybackCallsFindTheRecordingAndTheQueriesFollowTheMode) {
  // Three frames recorded under "Demo" (the name playback takes by default)
  // and an attract-mode recording of CAKC.
  ASSERT_TRUE(Run("RecordControllerInput('Demo')"));
  Input in;
  for (int i = 0; i < 3; ++i) Rec().Record(in, 1.0f / 30.0f);
  ASSERT_TRUE(Run("StopRecordingInput()"));
  HonourStop();
  ASSERT_TRUE(Run("AttractModeRecordInput('CAKC')"));
  Rec().Record(in, 1.0f / 30.0f);
  Rec().StopRecording();
  HonourStop();

  EXPECT_EQ(1.0f, Num("IsPlaybackDone()"));
  ASSERT_TRUE(Run("PlaybackControllerInput()"));
  EXPECT_TRUE(Rec().IsPlayBack());
  EXPECT_EQ(1.0f, Num("IsPlaybackMode()"));
  EXPECT_EQ(0.0f, Num("IsPlaybackDone()"));
  ASSERT_TRUE(Run("StopPlaybackInput()"));
  HonourStop();
  EXPECT_FALSE(Rec().IsPlayBack());
  EXPECT_EQ(0.0f, Num("IsPlaybackMode()"));
  EXPECT_EQ(1.0f, Num("IsPlaybackDone()"));

  ASSERT_TRUE(Run("PlaybackControllerInput(nil)"));
  EXPECT_TRUE(Rec().IsPlayBack()) << "nil plays back Demo as well";
  ASSERT_TRUE(Run("StopPlaybackInput()"));
  HonourStop();

  ASSERT_TRUE(Run("PlaybackControllerInput('Missing')"));
  EXPECT_FALSE(Rec().IsPlayBack());
  EXPECT_EQ(1, CountLines("Could not open file: Missing")) << AllLines();

  app.m_bNewLevelRequested = false;
  ASSERT_TRUE(Run("AttractModePlaybackInput('CAKC')"));
  EXPECT_TRUE(Rec().IsPlayBack());
  EXPECT_TRUE(app.m_bNewLevelRequested);
  EXPECT_STREQ("CAKC", app.m_szRequestedLevel);
  EXPECT_EQ(4, Rec().GetPlaybackCount()) << "a file that would not open counts too";

  // The queries take no arguments: each says so and answers nothing.
  const struct {
    const char* call;
    const char* usage;
  } usages[] = {
      {"IsPlaybackDone(1)", "ScriptVM: StopPlaybackInput Error: Usage: IsPlaybackDone()"},
      {"IsPlaybackMode(1)", "ScriptVM: IsPlaybackMode Error: Usage: IsPlaybackMode()"},
      {"IsRecordMode(1)", "ScriptVM: IsRecordMode Error: Usage: IsRecordMode()"},
  };
  for (const auto& u : usages) {
    ASSERT_TRUE(Run((std::string("local r = ") + u.call + " gLog = tostring(r)").c_str()));
    EXPECT_EQ("nil", Log()) << u.call;
    EXPECT_EQ(1, CountLines(u.usage)) << u.call << "\n" << AllLines();
  }
}

TEST_F(ScriptRecordFuncsTest, ScreenshotRequestsSetTheCaptureSwitches) {
  const struct {
    const char* call;
    bool requested, highRes, withoutOverlays;
  } cases[] = {
      {"CaptureScreenShot()", true, false, true},
      {"CaptureScreenShot(1)", true, true, true},
      {"CaptureScreenShot(nil, 1)", true, false, false},
      {"CaptureScreenShot(1, 1)", true, true, false},
      {"CaptureScreenShot(0, 0)", true, false, true},
      {"CaptureScreenShot(1, 1, 1)", false, false, false},  // too many arguments: no request
  };
  for (const auto& c : cases) {
    EDebugHooks& hooks = app.m_DebugHooks;
    hooks.ScreenShotRequested = false;
    hooks.ScreenShotHighRes = false;
    hooks.ScreenShotWithSprites = false;
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_EQ(c.requested, hooks.ScreenShotRequested) << c.call;
    EXPECT_EQ(c.highRes, hooks.ScreenShotHighRes) << c.call;
    EXPECT_EQ(c.withoutOverlays, c.requested && !hooks.ScreenShotWithSprites) << c.call;
  }
  app.m_DebugHooks.ScreenShotRequested = false;
}

}  // namespace

// The information switch, and a sound wait while recorded input plays
// back: it holds the script thread as long as the cue plays, as it did
// while the input was recorded, and then gives the instance (a thread that
// returned at once, with nothing, would run ahead of the recording).
TEST_F(ScriptRecordFuncsTest, ShowInfoSwitchAndSoundWaitsDuringPlayback) {
  EXPECT_TRUE(Rec().IsShowingInfo());
  ASSERT_TRUE(Run("ShowRecPlayInfo(0)"));
  EXPECT_FALSE(Rec().IsShowingInfo());
  ASSERT_TRUE(Run("ShowRecPlayInfo(2)"));
  EXPECT_TRUE(Rec().IsShowingInfo());

  ASSERT_TRUE(Run("RecordControllerInput('Demo')"));
  Input in;
  Rec().Record(in, 1.0f / 30.0f);
  ASSERT_TRUE(Run("StopRecordingInput()"));
  HonourStop();
  ASSERT_TRUE(Run("PlaybackControllerInput()"));
  ASSERT_TRUE(Rec().IsPlayBack());

  CueRecorder sound;
  sound.SetActive(true);
  app.m_pSoundManager = &sound;
  WriteClass("test.Bell",
             "  o.initialState = function(self)\n"
             "    local r = PlaySound(nil, LoadSound('Chime'), 0, 1)\n"
             "    self.r = tostring(r)\n"
             "    self:SetState(nil)\n"
             "  end");
  ASSERT_NE(nullptr, vm.CreateScriptObject("test.Bell", "bell", nullptr, nullptr, false, false, true, false));
  for (int i = 0; i < 3; ++i) Frames(1);
  ASSERT_TRUE(Run("gLog = tostring(gLSO.bell.r)"));
  EXPECT_EQ("nil", Log()) << "the thread waits while the cue plays";
  EXPECT_EQ(1u, sound.m_aPlays.size());
  EXPECT_EQ(0x51u, sound.m_uPlaying) << "the cue plays on";
  sound.StopSoundCue(0x51, 0, 0);
  Frames(1);
  ASSERT_TRUE(Run("gLog = tostring(gLSO.bell.r)"));
  EXPECT_NE("nil", Log()) << "the wait ended with the cue and gave its instance";
  app.m_pSoundManager = nullptr;
}

// Whole front-end walks on the real application: the title page starts a
// front-end level from the test data, whose level script drives the
// main-menu scene or the bunkhouse through the script natives, and the
// player's keys take it on to the next level or a new profile.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "DirectX/SDLInput.h"
#include "FrontEndDriver.h"
#include "Game/ControlHandler.h"
#include "Game/PCGameApp.h"
#include "Game/ProfileControlHandler.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIMainPage.h"
#include "PlbWriter.h"

namespace {

// A level class: its script body is given; every message it hears is
// printed as "MSG <name> <number>".
std::string LevelClass(const std::string& name, const std::string& body) {
  return "function " + name + "()\n  local o = CreateObject(nil)\n"
         "  o.setState = function(self, s) APISetState(self, s) end\n"
         "  o.note = function(self, n, i) DebugPrint('MSG ' .. n .. ' ' .. (i or '')) end\n" +
         body + "  return o\nend\n";
}

class FrontEndWalk : public ::testing::Test {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    m_Driver.AddPrefs("main_menu 1\n");
    testing::internal::CaptureStderr();
    m_bCapturing = true;
  }
  void TearDown() override {
    if (m_bCapturing) testing::internal::GetCapturedStderr();
    if (!m_Driver.Started()) return;
    m_Driver.ReleaseKeys();
    ZARInput_GetNextInputPressed(nullptr, nullptr);
    ZARInput_BindAction(kACTION_JUMP, m_eSavedJump, kINPUTMAP_PRIMARY);
  }
  bool Start() {
    if (!m_Driver.Start()) return false;
    m_eSavedJump = ZARInput_GetActionBinding(kACTION_JUMP, kINPUTMAP_PRIMARY);
    return true;
  }
  // The player's Jump on Return (a level's load reads the profile's keys).
  void BindJump() { ASSERT_TRUE(ZARInput_BindAction(kACTION_JUMP, kINPUT_KEY_ENTER, kINPUTMAP_PRIMARY)); }
  // A level with a one-mesh scene and its level script.
  void WriteLevel(const std::string& code, const std::string& body) { m_Driver.WriteRoomLevel(code, LevelClass(code, body)); }
  // Frames until the level is loaded (at most n); true when it is.
  bool FramesUntilLevel(const char* szCode, int n = 20) {
    for (int i = 0; i < n; ++i) {
      m_Driver.Frame(16.0f, 0.016f);
      PCGameApp& app = m_Driver.App();
      if (app.LevelLoaded() && std::string(app.GetFullCurrentLevelName()) == szCode) return true;
    }
    return false;
  }
  // The messages the level scripts printed since the last call; the whole
  // output is kept in m_Output.
  std::vector<std::string> Messages() {
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    m_Output += err;
    std::vector<std::string> out;
    for (size_t at = 0; (at = err.find("MSG ", at)) != std::string::npos;) {
      at += 4;
      std::string msg = err.substr(at, err.find_first_of("\t\n", at) - at);
      while (!msg.empty() && msg.back() == ' ') msg.pop_back();
      out.push_back(msg);
    }
    return out;
  }
  // A key pressed for one frame and released the next.
  void Press(SDLKey key) {
    m_Driver.Key(key, true);
    m_Driver.Frame(16.0f, 0.016f);
    m_Driver.Key(key, false);
    m_Driver.Frame(16.0f, 0.016f);
  }

  typedef std::vector<std::string> Texts;
  FrontEndDriver m_Driver;
  bool m_bCapturing = false;
  std::string m_Output;
  PHYSICAL_INPUT m_eSavedJump = kINPUT_NONE;
};

// A returning player: the title page goes to the main-menu scene; Return
// starts it, door 2 opens (the test answers for the scene's script, which
// would open it once its camera has turned) and Return walks through it
// into the kitchen.
TEST_F(FrontEndWalk, TheMainMenuSceneTakesAReturningPlayerThroughADoor) {
  WriteLevel("STMU",
             "  o.onBeginLevel = function(self) self.pendingStateMessage = nil ActivateMainMenuControlHandler() end\n"
             "  o.onStartButton = function(self) self:note('StartButton') end\n"
             "  o.onItemSelected = function(self, i) self:note('ItemSelected', i) end\n"
             "  o.onCurrentDoorClosed = function(self, i) self:note('CurrentDoorClosed', i) "
             "MainMenuProcessSelection(i) end\n");
  WriteLevel("CAKC", "  o.onBeginLevel = function(self) self.pendingStateMessage = nil self:note('Kitchen') end\n");
  ASSERT_TRUE(Start()) << m_Driver.StartFailure();
  // The driver's own empty kitchen marks the loose files: the real one again.
  WriteLevel("CAKC", "  o.onBeginLevel = function(self) self.pendingStateMessage = nil self:note('Kitchen') end\n");
  PCGameApp& app = m_Driver.App();
  ASSERT_TRUE(app.GetSaveLoadInterface()->CreateCurrentProfile(0, "Ann"));
  EMainPage::s_bLogoMovieShown = false;

  ASSERT_TRUE(FramesUntilLevel("STMU"));
  m_Driver.Frame(16.0f, 0.016f);
  ASSERT_EQ(kCONTROL_MENU, app.GetControlHandlerType()) << "the scene's script made the scene's handler current";
  BindJump();
  Messages();
  EXPECT_NE(std::string::npos, m_Output.find("twlogo.zoe")) << "the title page played the logo";

  // The press that starts the title is the title's: the player does not
  // jump with it (the on-foot mode jumps on a press buffered within the
  // last 0.07 s), nor with a press where no door's label is open.
  Press(SDLK_RETURN);
  EXPECT_EQ(Texts({"StartButton"}), Messages());
  EXPECT_FALSE(EControlHandler::ButtonPressed(kBUTTON_A, 0.07f)) << "the start press reached the player";
  Press(SDLK_RETURN);
  EXPECT_FALSE(EControlHandler::ButtonPressed(kBUTTON_A, 0.07f)) << "a press at no door reached the player";
  EXPECT_TRUE(Messages().empty());
  ASSERT_TRUE(app.GetScriptVM()->RunLuaCommands("DrawMainMenuText(2)", nullptr, nullptr, 0));
  m_Driver.Frames(30, 16.0f, 0.016f);  // the label fades in
  Press(SDLK_RETURN);
  EXPECT_EQ(Texts({"ItemSelected 1"}), Messages());
  // The door closes after 250 ms of simulated time; the choice loads the
  // kitchen, a profile without saves starting there.
  EXPECT_TRUE(FramesUntilLevel("CAKC", 40));
  EXPECT_EQ(Texts({"CurrentDoorClosed 2", "Kitchen"}), Messages());
}

// A first start: the title page opens the bunkhouse, whose script hands
// control to the bunk screen; a name typed on the keyboard makes profile 0.
TEST_F(FrontEndWalk, TheBunkhouseMakesTheFirstProfileFromATypedName) {
  WriteLevel("CABU",
             "  o.onBeginLevel = function(self) self.pendingStateMessage = nil ActivateBunkControlHandler() end\n"
             "  o.onBunkhouseIntro = function(self, i) self:note('BunkhouseIntro', i) end\n"
             "  o.onChangeBunk = function(self, i) self:note('ChangeBunk', i) end\n"
             "  o.onSetProfileName = function(self, i) self:note('SetProfileName', i) BunkhouseUIShowKeyboardUI(1) end\n"
             "  o.onProfileCreated = function(self, i) self:note('ProfileCreated', i) BunkhouseUIAnimComplete() end\n"
             "  o.onCoachCutscene = function(self, i) self:note('CoachCutscene', i) end\n");
  ASSERT_TRUE(Start()) << m_Driver.StartFailure();
  PCGameApp& app = m_Driver.App();
  ELoadSaveGame* pSaves = app.GetSaveLoadInterface();
  ASSERT_FALSE(pSaves->ProfileExists());

  ASSERT_TRUE(FramesUntilLevel("CABU"));
  m_Driver.Frame(16.0f, 0.016f);
  ASSERT_EQ(kCONTROL_PROFILE, app.GetControlHandlerType());
  BindJump();
  EXPECT_EQ(Texts({"BunkhouseIntro 1"}), Messages());
  // The camera settles on the first bunk (the move time of 1 s); the
  // script then says the screen is ready.
  m_Driver.Frames(70, 16.0f, 0.016f);
  EXPECT_EQ(Texts({"ChangeBunk 1"}), Messages());
  ASSERT_TRUE(app.GetScriptVM()->RunLuaCommands("BunkhouseUIAnimComplete()", nullptr, nullptr, 0));
  ASSERT_TRUE(app.m_pProfileControlHandler->m_bReadyForInput);

  Press(SDLK_RETURN);
  EXPECT_EQ(Texts({"SetProfileName 1"}), Messages());
  for (char c : std::string("Ann")) {
    app.HandleKeyPresses((unsigned)c, true);
    m_Driver.Frame(16.0f, 0.016f);
  }
  EXPECT_STREQ("Ann", app.m_pProfileControlHandler->m_Keyboard.GetEnteredString());
  // Enter: the saving prompt shows for 800 ms, the profile is made after
  // 350 ms of it.
  app.HandleKeyPresses(13, true);
  m_Driver.Frames(60, 16.0f, 0.016f);
  EXPECT_EQ(Texts({"ProfileCreated 0", "CoachCutscene 0"}), Messages());
  EGameProfile* pProfile = pSaves->GetProfileFromIndex(0);
  ASSERT_NE(nullptr, pProfile);
  EXPECT_TRUE(pProfile->IsProfileCreated());
  EXPECT_STREQ("Ann", pProfile->GetProfileDisplayName());
}

}  // namespace

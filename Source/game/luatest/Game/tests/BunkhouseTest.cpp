#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "FrontEndDriver.h"
#include "Game/Camera.h"
#include "Game/PCGameApp.h"
#include "Game/ProfileControlHandler.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "MessageBoxAnswer.h"
#include "ScriptVM/ScriptObject.h"

namespace {

// The real application with the bunkhouse handler active and a level
// script object that prints the messages it is sent.
class Bunkhouse : public ::testing::Test {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    m_Driver.WriteFile("scripts/global/BunkLevel.lua",
                       "function BunkLevel()\n  local o = CreateObject(nil)\n"
                       "  o.setState = function(self, s) APISetState(self, s) end\n"
                       "  o.onMsg = function(self, n, i) DebugPrint('MSG ' .. n .. ' ' .. i) end\n"
                       "  o.onBunkhouseIntro = function(self, i) self:onMsg('BunkhouseIntro', i) end\n"
                       "  o.onChangeBunk = function(self, i) self:onMsg('ChangeBunk', i) end\n"
                       "  o.onSetProfileName = function(self, i) self:onMsg('SetProfileName', i) end\n"
                       "  o.onKeyboardPress = function(self, i) self:onMsg('KeyboardPress', i) end\n"
                       "  o.onKeyboardRelease = function(self, i) self:onMsg('KeyboardRelease', i) end\n"
                       "  o.onKeyboardCancel = function(self, i) self:onMsg('KeyboardCancel', i) end\n"
                       "  o.onDeleteProfile = function(self, i) self:onMsg('DeleteProfile', i) end\n"
                       "  o.onCoachCutscene = function(self, i) self:onMsg('CoachCutscene', i) end\n"
                       "  o.onProfileCreated = function(self, i) self:onMsg('ProfileCreated', i) end\n"
                       "  return o\nend\n");
    m_Driver.AddPrefs("main_menu 1\n");
    ASSERT_TRUE(m_Driver.Start()) << m_Driver.StartFailure();
    PCGameApp& app = m_Driver.App();
    m_Driver.Menu().GetMainMenu()->SetCurrentPage("OptionsMenu");  // not the launcher
    m_pBunks = app.m_pProfileControlHandler;
    ASSERT_NE(nullptr, m_pBunks);
    m_pSaves = app.GetSaveLoadInterface();
  }
  void TearDown() override {
    if (!m_Driver.Started()) return;
    ZARInput_GetNextInputPressed(nullptr, nullptr);
    m_Driver.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
  }
  // The bunkhouse level's script object, with the bunkhouse as the current
  // level (profiles are made only there).
  void Level() {
    strcpy(m_Driver.App().m_szCurrentLevelName, "cabu");
    m_pLevel = m_Driver.App().GetScriptVM()->CreateScriptObject("global.BunkLevel", "LevelScript", nullptr, "", false,
                                                                true, false, false);
    ASSERT_NE(nullptr, m_pLevel);
  }
  void Activate(CABIN_TYPE eType) {
    m_pBunks->SetCabinType(eType);
    ASSERT_TRUE(m_Driver.App().SetControlHandler(kCONTROL_PROFILE, nullptr));
  }
  template <class F>
  std::vector<std::string> Received(F steps) {
    testing::internal::CaptureStderr();
    steps();
    m_Driver.Frame(16.0f, 0.016f);  // scripts run only while time runs
    return FrontEndDriver::MarkedFields(testing::internal::GetCapturedStderr(), "MSG ");
  }
  static Input Pressed(int slot) {
    Input in;
    in.m_aButtonPressed[slot] = 1;
    return in;
  }
  // One input step with the repeat delay run out.
  void Step(Input in) {
    m_pBunks->m_fInputRepeatTimer = 0.0f;
    m_pBunks->HandleControls_Internal(in);
  }
  typedef std::vector<std::string> Texts;

  FrontEndDriver m_Driver;
  EProfileControlHandler* m_pBunks = nullptr;
  ELoadSaveGame* m_pSaves = nullptr;
  EScriptObject* m_pLevel = nullptr;
};

TEST_F(Bunkhouse, WithoutALevelScriptTheMessagesAreTraced) {
  testing::internal::CaptureStderr();
  m_pBunks->sendBunkhouseMessage("ChangeBunk", 1);
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("BunkhouseUI Error:BunkhouseUI scriptobject not found"));
}

TEST_F(Bunkhouse, TheCameraMovesBetweenTheThreeBunks) {
  Level();
  Activate(kCABIN_CREATE);
  EXPECT_EQ(Texts({"BunkhouseIntro 1"}), Received([] {})) << "the first free bunk, 0";
  ECamera* pCamera = m_Driver.App().GetCurrentCamera();
  ASSERT_NE(nullptr, pCamera);

  // Left at bunk 0 does nothing and keeps the timer.
  m_pBunks->m_fInputRepeatTimer = 0.0f;
  Input left;
  left.m_nMoveX = -100;
  Step(left);
  EXPECT_EQ(0, m_pBunks->m_iSelectedBunk);
  EXPECT_FLOAT_EQ(0.0f, m_pBunks->m_fInputRepeatTimer);

  Input right;
  right.m_nMoveX = 100;
  Step(right);
  EXPECT_EQ(1, m_pBunks->m_iSelectedBunk);
  EXPECT_FLOAT_EQ(0.3f, m_pBunks->m_fInputRepeatTimer);
  const ECameraWaypoint& to = m_pBunks->m_aWaypoints[1];
  EXPECT_EQ(EVec3(-7367.0f, 5036.0f, -13146.0f), to.m_vPosition);
  EXPECT_EQ(EVec3(-19.0f, 30.0f, 0.0f), to.m_vRotation);
  EXPECT_FLOAT_EQ(90.0f, to.m_fFieldOfView);
  EXPECT_FLOAT_EQ(90.0f, m_pBunks->m_aWaypoints[0].m_fFieldOfView);
  EXPECT_FLOAT_EQ(0.7f, m_pBunks->m_fMoveTime);
  EXPECT_EQ(kCAMERA_SCRIPT, pCamera->GetType());
  EXPECT_EQ(m_pBunks->m_dwCameraPathId, pCamera->GetScriptCameraPath());
  EXPECT_TRUE(m_pBunks->m_bChangePending);

  // Held, the direction waits for the move to end; the change is told when
  // the move has ended.
  m_pBunks->m_fInputRepeatTimer = 0.0f;
  Step(right);
  EXPECT_EQ(1, m_pBunks->m_iSelectedBunk) << "the move has not ended";
  m_pBunks->m_fMoveDurationMS = 0.0f;
  m_pBunks->m_fMoveTime = 0.0f;
  EXPECT_EQ(Texts({"ChangeBunk 2"}), Received([] {}));
}

TEST_F(Bunkhouse, NamingAFreeBunkCreatesItsProfile) {
  // Profiles are saved on the bunkhouse level only.
  snprintf(m_Driver.App().m_szCurrentLevelName, sizeof(m_Driver.App().m_szCurrentLevelName), "CABU");
  Level();
  Activate(kCABIN_CREATE);
  Received([] {});
  m_pBunks->SetReadyForInput(true);
  EXPECT_EQ(Texts({"SetProfileName 1"}), Received([&] { Step(Pressed(kBUTTON_A)); }));
  EXPECT_EQ(EProfileControlHandler::kSTATE_NAMING, m_pBunks->m_iState);
  EXPECT_STREQ("Zol", m_pBunks->m_Keyboard.GetEnteredString());
  m_pBunks->SetKeyboardShown(true);

  PCGameApp& app = m_Driver.App();
  auto type = [&](int c) {
    app.m_iLastKeyPress = c;
    Step(Input());
    app.m_iLastKeyPress = 0;
  };
  EXPECT_EQ(Texts({"KeyboardPress 0", "KeyboardPress 0", "KeyboardPress 0"}), Received([&] {
              for (char c : std::string("Ann")) type(c);
            }));
  EXPECT_STREQ("Ann", m_pBunks->m_Keyboard.GetEnteredString());
  // 500 ms of simulated time after the last key.
  EXPECT_EQ(Texts({"KeyboardRelease 0"}), Received([&] {
              app.m_fSimDeltaTime = 0.6f;
              Step(Input());
            }));
  // The saving prompt: the profile is made after 350 ms of it and the
  // prompt closes after 800 ms.
  EXPECT_EQ(Texts({"ProfileCreated 0"}), Received([&] {
              type(13);
              m_Driver.Frames(55, 16.0f, 0.016f);
            }));
  EXPECT_EQ(EProfileControlHandler::kSTATE_SAVING, m_pBunks->m_iState);
  EGameProfile* pProfile = m_pSaves->GetProfileFromIndex(0);
  EXPECT_TRUE(pProfile->IsProfileCreated());
  EXPECT_STREQ("Ann", pProfile->GetProfileDisplayName());
  EXPECT_EQ(Texts({"CoachCutscene 0"}), Received([&] { m_pBunks->SetReadyForInput(true); }));
  EXPECT_EQ(EProfileControlHandler::kSTATE_DONE, m_pBunks->m_iState);
}

TEST_F(Bunkhouse, TakenBunksAskBeforeOverwritingOrDeleting) {
  ASSERT_TRUE(m_pSaves->CreateCurrentProfile(0, "Old"));
  Level();
  Activate(kCABIN_CREATE);
  Received([] {});
  m_pBunks->m_iSelectedBunk = m_pBunks->m_iShownBunk = 0;
  m_pBunks->SetReadyForInput(true);
  EMessageBoxManager& boxes = *m_Driver.App().m_pMessageBoxManager;
  Step(Pressed(kBUTTON_A));
  EXPECT_TRUE(m_pBunks->m_bOverwritePending);
  ASSERT_TRUE(boxes.IsMessageBoxActive());
  AnswerCurrentBox(boxes, m_Driver.App(), kBUTTON_A);  // yes
  EXPECT_EQ(Texts({"SetProfileName 1"}), Received([&] { m_pBunks->Frame(); }));
  EXPECT_EQ(EProfileControlHandler::kSTATE_NAMING, m_pBunks->m_iState);

  // Attack on a taken bunk asks the delete question; yes deletes it.
  m_pBunks->m_iState = EProfileControlHandler::kSTATE_BROWSING;
  ZARInput_GetNextInputPressed(nullptr, nullptr);
  Step(Pressed(kBUTTON_X));
  EXPECT_TRUE(m_pBunks->m_bDeletePending);
  AnswerCurrentBox(boxes, m_Driver.App(), kBUTTON_A);
  EXPECT_EQ(Texts({"DeleteProfile 1"}), Received([&] { m_pBunks->Frame(); }));
  EXPECT_FALSE(m_pSaves->GetProfileFromIndex(0)->IsProfileCreated());
}

TEST_F(Bunkhouse, ChoosingAProfileWithoutSavesStartsTheFirstLevel) {
  ASSERT_TRUE(m_pSaves->CreateCurrentProfile(1, "Ann"));
  Level();
  Activate(kCABIN_SELECT);
  Received([] {});
  m_pBunks->m_iSelectedBunk = m_pBunks->m_iShownBunk = 1;
  m_pBunks->SetReadyForInput(true);
  m_Driver.App().m_szRequestedLevel[0] = '\0';
  Step(Pressed(kBUTTON_A));
  EXPECT_TRUE(m_pBunks->m_bLeaving);
  // The title fades out over 900 ms, then the profile is applied.
  m_Driver.Frames(60, 16.0f, 0.02f);
  EXPECT_STREQ("workresource\\Levels\\Cakc.plb", m_Driver.App().m_szRequestedLevel);
  EXPECT_EQ(1, m_pSaves->GetCurrentProfileIndex());

  // A click on the prompt's third line acts as Cancel: back to the start
  // menu while a profile exists and the keyboard guard has run out.
  m_pBunks->m_iMouseOverIndex = 2;
  m_pBunks->m_fReturnGuardTimer = 0.3f;
  m_Driver.App().m_bReturnToStartMenuRequested = false;
  m_pBunks->ItemSelected();
  EXPECT_FALSE(m_Driver.App().m_bReturnToStartMenuRequested) << "within 0.3 s of a keyboard cancel";
  m_pBunks->m_fReturnGuardTimer = 0.0f;
  m_pBunks->ItemSelected();
  EXPECT_TRUE(m_Driver.App().m_bReturnToStartMenuRequested);
}

// Without a free camera path the bunk stays: the prompt must act on the
// bunk the camera shows.
TEST_F(Bunkhouse, NoFreeCameraPathKeepsTheBunk) {
  Level();
  Activate(kCABIN_CREATE);
  Received([] {});
  EDataArray<ECameraPath>* pPool = m_Driver.App().m_pCameraPaths;
  ASSERT_NE(nullptr, pPool);
  std::vector<uint32_t> taken;
  for (uint32_t id; (id = pPool->ElementNew()) != 0;) taken.push_back(id);
  Input right;
  right.m_nMoveX = 100;
  Step(right);
  EXPECT_EQ(0, m_pBunks->m_iSelectedBunk);
  EXPECT_FLOAT_EQ(0.0f, m_pBunks->m_fInputRepeatTimer) << "no move, no repeat delay";
  for (uint32_t id : taken) pPool->ElementDeleteByID(id);
  Step(right);
  EXPECT_EQ(1, m_pBunks->m_iSelectedBunk);
}

// Cancel on the not-enough-space message asks for the orderly quit.
TEST_F(Bunkhouse, CancellingTheSpaceMessageQuitsInOrder) {
  PCGameApp& app = m_Driver.App();
  app.m_Input.Clear();
  EXPECT_FALSE(EProfileControlHandler::ProfileErrorCallback());
  app.m_Input.m_aButtonPressed[kBUTTON_B] = 1;
  EXPECT_TRUE(EProfileControlHandler::ProfileErrorCallback());
  EXPECT_TRUE(app.m_bQuit);
  app.m_bQuit = false;
  app.m_Input.Clear();
}

}  // namespace

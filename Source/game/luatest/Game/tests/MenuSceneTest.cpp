#include <gtest/gtest.h>
#include <utime.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "FrontEndDriver.h"
#include "Game/MenuControlHandler.h"
#include "Game/PCGameApp.h"
#include "Game/ProfileControlHandler.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIMainPage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Random.h"
#include "TWUtil/EFileManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Font.h"

namespace {

// The recording sound manager, also keeping the category calls.
class SceneSound : public HarnessSoundManager {
public:
  void MuteCategory(SOUNDCATEGORY eCategory, float) override { m_Calls.push_back("mute " + std::to_string((int)eCategory)); }
};

// The real application with the main-menu scene's handler active (no
// front-end level is needed for its rules), a level script object that
// keeps the messages it is sent, and a recording sound manager.
class MenuScene : public ::testing::Test {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    m_Driver.WriteFile("scripts/global/SceneLevel.lua",
                       "function SceneLevel()\n  local o = CreateObject(nil)\n"
                       "  o.setState = function(self, s) APISetState(self, s) end\n"
                       "  o.onStartButton = function(self) DebugPrint('MSG StartButton') end\n"
                       "  o.onCreditsDone = function(self) DebugPrint('MSG CreditsDone') end\n"
                       "  o.onItemSelected = function(self, i) DebugPrint('MSG ItemSelected ' .. i) end\n"
                       "  o.onCurrentDoorClosed = function(self, i) DebugPrint('MSG CurrentDoorClosed ' .. i) end\n"
                       "  return o\nend\n");
    m_Driver.AddPrefs("main_menu 1\n");
    ASSERT_TRUE(m_Driver.WriteStringTable("English", "GLOBAL",
                                          "Global.StringTable.Global.GLZJ000TO = 'Psychic Summer Camp'\n"
                                          "Global.StringTable.Global.GLZZ001TO = 'New game'\n"
                                          "Global.StringTable.Global.GLZZ002TO = 'Continue'\n"
                                          "Global.StringTable.Global.GLZZ003TO = 'Load'\n"
                                          "Global.StringTable.Global.GLZZ004TO = 'Options'\n"));
    ASSERT_TRUE(m_Driver.Start()) << m_Driver.StartFailure();
    PCGameApp& app = m_Driver.App();
    m_pLevel = app.GetScriptVM()->CreateScriptObject("global.SceneLevel", "LevelScript", nullptr, "", false, true, false, false);
    ASSERT_NE(nullptr, m_pLevel);
    m_pSaved = app.m_pSoundManager;
    app.m_pSoundManager = &m_Sound;
    m_pTitle = m_Driver.Menu().GetMainMenu();
    m_pHandler = app.m_pMenuControlHandler;
    ASSERT_NE(nullptr, m_pHandler);
    ASSERT_TRUE(app.SetControlHandler(kCONTROL_MENU, nullptr));
    EXPECT_TRUE(app.m_bHideHUD);
    EXPECT_EQ(5, m_pHandler->GetCreditTextures().Num());
    EXPECT_FALSE(m_pTitle->IsStarted()) << "the activation reset the logo intro";
    // The launcher is not what these tests look at.
    m_pTitle->SetCurrentPage("OptionsMenu");
  }
  void TearDown() override {
    if (!m_Driver.Started()) return;
    m_Driver.ReleaseKeys();
    m_Driver.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    m_Driver.App().m_pSoundManager = m_pSaved;
  }
  // The messages the level script received while the steps ran (and one
  // more frame to deliver them), oldest first.
  template <class F>
  std::vector<std::string> Received(F steps) {
    testing::internal::CaptureStderr();
    steps();
    m_Driver.Frame(16.0f, 0.016f);  // scripts run only while time runs
    return FrontEndDriver::MarkedFields(testing::internal::GetCapturedStderr(), "MSG ");
  }
  typedef std::vector<std::string> Texts;
  // Space pressed in a frame; the shell runs no control handler without a
  // level, so the frame's input then goes to the handler as the shell
  // would hand it over.
  void Tap(SDLKey key, float fSim = 0.016f) {
    m_Driver.Key(key, true);
    m_Driver.Frame(16.0f, fSim);
    // The front end's menus took the accept out of the application's record.
    m_Driver.App().m_Input.m_aButtonPressed[kBUTTON_A] = key == SDLK_SPACE ? 1 : 0;
    Input in = m_Driver.App().m_Input;
    m_pHandler->HandleControls_Internal(in);
    m_Driver.Key(key, false);
    m_Driver.Frames(2, 16.0f, fSim);
  }
  // The last level asked for (served or not).
  std::string Requested() { return m_Driver.App().m_szRequestedLevel; }

  FrontEndDriver m_Driver;
  SceneSound m_Sound;
  ESoundManager* m_pSaved = nullptr;
  EScriptObject* m_pLevel = nullptr;
  EMainPage* m_pTitle = nullptr;
  EMenuControlHandler* m_pHandler = nullptr;
};

TEST_F(MenuScene, JumpStartsThenChoosesAnOpenDoor) {
  ASSERT_TRUE(m_Driver.App().GetSaveLoadInterface()->CreateCurrentProfile(0, "Ann"));
  EXPECT_EQ(Texts({"StartButton"}), Received([&] { Tap(SDLK_SPACE); }));
  EXPECT_TRUE(m_pTitle->IsStarted());
  EXPECT_EQ("", Requested()) << "a profile exists: no new game at once";

  // A Jump with no open label does nothing and does not reach the player.
  EXPECT_TRUE(Received([&] { Tap(SDLK_SPACE); }).empty());

  m_pHandler->InitMenuItem(1);
  EXPECT_EQ(1, m_pHandler->GetSelectedOption());
  EXPECT_EQ(Texts({"ItemSelected 1"}), Received([&] { Tap(SDLK_SPACE); }));
  EXPECT_TRUE(m_pHandler->GetOption(1).m_bClosing);
  // 250 ms of simulated time later the label has gone.
  EXPECT_EQ(Texts({"CurrentDoorClosed 2"}), Received([&] { m_Driver.Frames(12, 16.0f, 0.02f); }));
  EXPECT_FALSE(m_pHandler->GetOption(1).m_bShown);

  // Paused by the script: Jump tells the credits are done.
  m_pHandler->SetPaused(true);
  EXPECT_EQ(Texts({"CreditsDone"}), Received([&] { Tap(SDLK_SPACE); }));
  m_pHandler->SetPaused(false);
}

// Jump held down: the handler's clearing of the frame's input makes every
// frame of the hold read as a new press. The door is picked once, and its
// label fades out while the key is still down.
TEST_F(MenuScene, AHeldJumpPicksTheDoorOnceAndItsLabelFadesOut) {
  ASSERT_TRUE(m_Driver.App().GetSaveLoadInterface()->CreateCurrentProfile(0, "Ann"));
  EXPECT_EQ(Texts({"StartButton"}), Received([&] { Tap(SDLK_SPACE); }));
  m_pHandler->InitMenuItem(1);
  EXPECT_EQ(Texts({"ItemSelected 1", "CurrentDoorClosed 2"}), Received([&] {
    m_Driver.Key(SDLK_SPACE, true);
    for (int i = 0; i < 16; ++i) {
      m_Driver.Frame(16.0f, 0.02f);
      m_Driver.App().m_Input.m_aButtonPressed[kBUTTON_A] = 1;
      Input in = m_Driver.App().m_Input;
      m_pHandler->HandleControls_Internal(in);
    }
    m_Driver.Key(SDLK_SPACE, false);
  }));
}

// A recorded game played back supplies the frame's input record and presses
// nothing on the devices: Jump in that record starts the title as well.
TEST_F(MenuScene, AJumpInTheFramesInputRecordAloneStartsTheTitle) {
  ASSERT_TRUE(m_Driver.App().GetSaveLoadInterface()->CreateCurrentProfile(0, "Ann"));
  EXPECT_EQ(Texts({"StartButton"}), Received([&] {
    m_Driver.Frame(16.0f, 0.016f);
    Input in = m_Driver.App().m_Input;
    in.m_aButtonPressed[kBUTTON_A] = 1;
    m_pHandler->HandleControls_Internal(in);
  }));
  EXPECT_TRUE(m_pTitle->IsStarted());
}

TEST_F(MenuScene, WithoutAProfileTheFirstJumpStartsANewGame) {
  ASSERT_FALSE(m_Driver.App().GetSaveLoadInterface()->ProfileExists());
  m_Driver.App().m_pProfileControlHandler->SetCabinType(kCABIN_SELECT);
  EXPECT_EQ(Texts({"StartButton"}), Received([&] { Tap(SDLK_SPACE); }));
  EXPECT_EQ("workresource\\Levels\\cabu.plb", Requested());
  EXPECT_EQ(kCABIN_CREATE, m_Driver.App().m_pProfileControlHandler->GetCabinType());
  int mutes = 0;
  for (const std::string& c : m_Sound.m_Calls) mutes += c == "mute 11" ? 1 : 0;
  EXPECT_EQ(2, mutes) << "once for every action, once more for the movie";
}

TEST_F(MenuScene, MenuActionsRequestTheirLevelsAndOptionsKeepsTheSound) {
  PCGameApp& app = m_Driver.App();
  const struct {
    int kind;
    std::string level;
    CABIN_TYPE cabin;
    int mutes;
  } cases[] = {
      {1, "workresource\\Levels\\Cakc.plb", kCABIN_CREATE, 1},
      {2, "workresource\\Levels\\cabu.plb", kCABIN_SELECT, 1},
      {0, "workresource\\Levels\\cabu.plb", kCABIN_CREATE, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    app.m_szRequestedLevel[0] = '\0';
    m_Sound.m_Calls.clear();
    m_pHandler->AddCreditTextToPoly("a", "b", EVec2(1, 1), EVec2(1, 1), 20, 20, nullptr, 200, 0);
    m_pHandler->ProcessMenuSelection(c.kind);
    EXPECT_EQ(c.level, Requested());
    EXPECT_EQ(c.cabin, app.m_pProfileControlHandler->GetCabinType());
    int mutes = 0;
    for (const std::string& s : m_Sound.m_Calls) mutes += s == "mute 11" ? 1 : 0;
    EXPECT_EQ(c.mutes, mutes);
    EXPECT_EQ(0, m_pHandler->GetNumCredits()) << "the credits are emptied";
  }
  // Options: the journal opens on the options page, with the lock-out.
  app.m_bNewLevelRequested = false;
  m_Sound.m_Calls.clear();
  app.m_bLevelLoaded = true;  // the journal opens only over a level
  m_pHandler->ProcessMenuSelection(3);
  EUIMenu& menu = m_Driver.Menu();
  EXPECT_TRUE(menu.IsInGameMenuActive());
  EXPECT_FLOAT_EQ(200.0f, menu.GetAcceptLockout());
  EXPECT_EQ((EMenuPage*)m_pTitle->GetOptionsPage(), menu.GetInGameMenu()->GetCurrentPage());
  for (const std::string& s : m_Sound.m_Calls) EXPECT_NE("mute 11", s) << "options keeps the sound";
  menu.ReturnToGame();
  app.m_bLevelLoaded = false;
}

// Saved games whose latest one failed its check when the title found the
// profiles (a damaged file) leave nothing to continue from: the continue
// door says on screen that the save could not be read and asks for no
// level. (It loaded "no save", a failed check that stopped the game.)
TEST_F(MenuScene, TheContinueDoorWithOnlyADamagedSaveSaysSoOnScreen) {
  PCGameApp& app = m_Driver.App();
  ELoadSaveGame* saves = app.GetSaveLoadInterface();
  ASSERT_NE(nullptr, saves);
  ASSERT_TRUE(saves->CreateCurrentProfile(0, "Ann"));
  ASSERT_GT(saves->Save("Mine", 1, true), 0);
  std::string slot = std::string(saves->GetCurrentProfile()->GetProfileDirectory()) + "/SavedGame1";
  if (slot[0] != '/') slot = std::string(gFile->GetUserDataDir()) + "/" + slot;
  {
    std::ofstream damaged(slot, std::ios::binary | std::ios::trunc);
    damaged << "bad";
  }
  saves->RefreshProfileInfo(true);
  ASSERT_EQ(1, saves->GetNumSavedGames()) << "the damaged save still counts";
  ASSERT_FALSE(saves->ContinueExists());
  ASSERT_FALSE(app.m_pMessageBoxManager->IsMessageBoxActive());
  app.m_szRequestedLevel[0] = '\0';
  app.m_bNewLevelRequested = false;
  m_pHandler->ProcessMenuSelection(1);
  EXPECT_TRUE(app.m_pMessageBoxManager->IsMessageBoxActive()) << "nothing said on screen";
  EXPECT_FALSE(app.m_bNewLevelRequested);
  EXPECT_EQ("", Requested());
}

// The profile he played stays the current one back at the title: he picked
// "Tester" (the bunkhouse's Load Game), played, and quit to the title, whose
// handler finds the profiles on the disk again; the Options door's journal
// then still shows Tester and Tester's saves, though Two's record was
// written later. Before, the title made Two current.
TEST_F(MenuScene, TheProfilePlayedStaysCurrentBackAtTheTitle) {
  PCGameApp& app = m_Driver.App();
  ELoadSaveGame* saves = app.GetSaveLoadInterface();
  ASSERT_NE(nullptr, saves);
  ASSERT_TRUE(saves->CreateCurrentProfile(0, "Tester"));
  ASSERT_TRUE(saves->CreateCurrentProfile(1, "Two"));
  const struct {
    int index;
    time_t when;
  } kRecords[] = {{0, 1000000000}, {1, 2000000000}};
  for (const auto& r : kRecords) {
    std::string record = saves->GetProfileFromIndex(r.index)->GetProfileFilename();
    if (record[0] != '/') record = std::string(gFile->GetUserDataDir()) + "/" + record;
    const struct utimbuf times = {r.when, r.when};
    ASSERT_EQ(0, utime(record.c_str(), &times)) << record;
  }
  saves->RefreshProfileInfo(false);
  saves->SetCurrentProfile(0);
  // The game, then back to the title.
  ASSERT_TRUE(app.SetControlHandler(kCONTROL_PLAYER, nullptr));
  ASSERT_TRUE(app.SetControlHandler(kCONTROL_MENU, nullptr));
  EXPECT_EQ(0, saves->GetCurrentProfileIndex());
  ASSERT_NE(nullptr, saves->GetCurrentProfile());
  EXPECT_STREQ("Tester", saves->GetCurrentProfile()->GetProfileDisplayName());
  app.m_bLevelLoaded = true;  // the journal opens only over a level
  m_pHandler->ProcessMenuSelection(3);
  EXPECT_TRUE(m_Driver.Menu().IsInGameMenuActive());
  EXPECT_STREQ("Tester", saves->GetCurrentProfile()->GetProfileDisplayName());
  m_Driver.Menu().ReturnToGame();
  app.m_bLevelLoaded = false;
}

TEST_F(MenuScene, LabelsMirrorTheirTimeWhenTurned) {
  EMenuOptionUI& label = m_pHandler->GetOption(2);
  m_pHandler->InitMenuItem(2);
  EXPECT_FLOAT_EQ(0.0f, label.m_fAnimTime) << "a closed label starts from nothing";
  label.m_fAnimTime = 100.0f;
  m_pHandler->InitMenuItem(2);
  EXPECT_FLOAT_EQ(100.0f, label.m_fAnimTime) << "shown and not closing: unchanged";
  m_pHandler->CloseMenuItem(2);
  EXPECT_FLOAT_EQ(150.0f, label.m_fAnimTime);
  m_pHandler->CloseMenuItem(2);
  EXPECT_FLOAT_EQ(150.0f, label.m_fAnimTime) << "already closing";
  m_pHandler->InitMenuItem(7);
  m_pHandler->CloseMenuItem(-1);
  EXPECT_EQ(-1, m_pHandler->GetSelectedOption()) << "outside 0..3: ignored";
  // Started, the label draws at alpha (1 - 150 / 250) x 255 = 102 and is
  // gone 100 ms later.
  m_pTitle->SetStarted(true);
  m_Driver.Frame(16.0f, 0.0f);
  float alpha = -1.0f;
  for (const OverlayRecorder::Text& t : m_Driver.Texts())
    if (t.layer == 5) alpha = t.colour.w * 255.0f;
  EXPECT_NEAR(102.0f, alpha, 0.5f);
  EXPECT_EQ(Texts({"CurrentDoorClosed 3"}), Received([&] { m_Driver.Frame(16.0f, 0.1f); }));
}

TEST_F(MenuScene, TitleAndLabelsAreFiveLayeredCopies) {
  m_pHandler->m_fPulseTime = 0.0f;
  m_Driver.Frame(16.0f, 0.0f);
  struct Copy {
    float x;
    int r, g, b;
    unsigned layer;
  };
  const Copy copies[5] = {{320, 162, 255, 133, 5}, {322, 4, 126, 90, 4}, {324, 27, 90, 42, 3}, {326, 49, 77, 11, 2},
                          {326, 71, 62, 2, 1}};
  const float fBase = ELanguageInfo::GetMainMenuHandlerTitlePos().y;
  std::vector<OverlayRecorder::Text> title;
  for (const OverlayRecorder::Text& t : m_Driver.Texts())
    if (t.layer >= 1 && t.layer <= 5) title.push_back(t);
  ASSERT_EQ(5u, title.size()) << "one line of title";
  const float fScale = 0.2f * 1.5f + ELanguageInfo::GetMainMenuHandlerMinScale();
  for (int c = 0; c < 5; ++c) {
    SCOPED_TRACE(c);
    EXPECT_FLOAT_EQ(copies[c].x, title[c].x);
    EXPECT_FLOAT_EQ(fBase + 2.0f * (float)(c + 1), title[c].y);
    EXPECT_EQ(copies[c].layer, title[c].layer);
    EXPECT_NEAR(copies[c].g / 255.0f, title[c].colour.y, 1e-5f);
    EXPECT_EQ(8u, title[c].flags);
    EXPECT_NEAR(fScale, title[c].scale.x, 1e-5f) << "1.2 at pulse 0 in English";
  }
  EXPECT_NEAR(1.2f, fScale, 1e-5f);

  // Labels: style 8 for the first copy, 40 for the others; scale 1.125.
  m_pTitle->SetStarted(true);
  m_pHandler->m_fPulseTime = 0.0f;
  m_pHandler->InitMenuItem(0);
  m_pHandler->GetOption(0).m_fAnimTime = 250.0f;
  m_Driver.Frame(16.0f, 0.0f);
  std::vector<OverlayRecorder::Text> label;
  for (const OverlayRecorder::Text& t : m_Driver.Texts())
    if (t.layer >= 1 && t.layer <= 5) label.push_back(t);
  ASSERT_GE(label.size(), 5u);
  EXPECT_EQ(8u, label[0].flags);
  for (int c = 1; c < 5; ++c) EXPECT_EQ(40u, label[c].flags);
  EXPECT_NEAR(1.125f, label[0].scale.x, 1e-5f);
  EXPECT_FLOAT_EQ(382.0f, label[0].y);

  m_pHandler->EnableMenuText(false);
  m_Driver.Frame(16.0f, 0.0f);
  for (const OverlayRecorder::Text& t : m_Driver.Texts()) EXPECT_FALSE(t.layer >= 1 && t.layer <= 5);
  m_pHandler->EnableMenuText(true);
}

TEST_F(MenuScene, CreditLayoutAndColours) {
  const struct {
    int lines, style;
    EVec2 factor;
    float x, y;
  } layouts[] = {
      {1, 0, EVec2(0.7f, 0.7f), 0, 6},    {2, 0, EVec2(0.77f, 0.7f), 0, 10}, {3, 0, EVec2(0.7f, 0.7f), 0, 0},
      {4, 0, EVec2(0.8f, 0.8f), 0, 0},    {1, 1, EVec2(0.77f, 0.7f), 0, 8},  {2, 2, EVec2(0.77f, 0.7f), 0, 10},
      {1, 3, EVec2(0.85f, 0.85f), 0, 5},  {1, 4, EVec2(0.7f, 0.7f), 10, 7},  {1, 5, EVec2(0.9f, 0.9f), 0, 13},
      {1, 6, EVec2(0.9f, 0.9f), 0, -10},  {1, 7, EVec2(0.9f, 0.9f), 5, 6},   {5, 8, EVec2(0.98f, 0.98f), 5, 0},
  };
  for (const auto& c : layouts) {
    EVec2 factor;
    float x = 0, y = 0;
    EMenuControlHandler::CreditLayout(c.lines, c.style, factor, x, y);
    EXPECT_EQ(c.factor, factor) << c.lines << " lines, style " << c.style;
    EXPECT_EQ(c.x, x);
    EXPECT_EQ(c.y, y);
  }

  // Equal draws give entry 0 to the second colour.
  ECreditsText credit;
  g_RenderRand.Seed(1);
  const ERand saved = g_RenderRand;
  const int a = (int)(12.0f * g_RenderRand.frand());
  const int b = (int)(12.0f * g_RenderRand.frand());
  g_RenderRand = saved;
  m_pHandler->SetRandomCreditTextColor(&credit);
  auto same = [](const EVec4& u, const EVec4& v) { return u.x == v.x && u.y == v.y && u.z == v.z && u.w == v.w; };
  EXPECT_TRUE(same(m_pHandler->m_aCreditColors[a] * (1.0f / 255.0f), credit.m_vFirstColor));
  EXPECT_TRUE(same(m_pHandler->m_aCreditColors[a == b ? 0 : b] * (1.0f / 255.0f), credit.m_vSecondColor));
  m_pHandler->SetRandomCreditTextColor(nullptr);

  // Texts: a short first text is a blank; indices outside the list change
  // nothing.
  EXPECT_EQ(2, m_pHandler->AddCreditTextToPoly("Lead", "Ann", EVec2(1, 1), EVec2(1, 1), 20, 20, nullptr, 400, -1));
  EXPECT_EQ(0, m_pHandler->GetCredit(0).m_iStyle) << "-1 keeps the style";
  EXPECT_EQ(1, m_pHandler->SetTextOnPoly("Hi", "Bob", 0, EVec2(1, 1), 20, EVec2(1, 1), 20, 400, 4))
      << "the blank wraps to no line";
  EXPECT_STREQ(" ", *m_pHandler->GetCredit(0).m_sFirst);
  EXPECT_EQ(4, m_pHandler->GetCredit(0).m_iStyle);
  for (int index : {1, -1}) {
    EXPECT_EQ(0, m_pHandler->SetTextOnPoly("Other", "Text", index, EVec2(1, 1), 20, EVec2(1, 1), 20, 400, 1));
  }
  EXPECT_EQ(0, m_pHandler->SetTextOnPoly("Other", nullptr, 0, EVec2(1, 1), 20, EVec2(1, 1), 20, 400, 1));
  EXPECT_STREQ("Bob", *m_pHandler->GetCredit(0).m_sSecond);
  m_pHandler->PurgeCreditsText();
  EXPECT_EQ(0, m_pHandler->GetNumCredits());
}

// Credits painted into their textures, read back: text pixels in the
// texture of a credit whose mesh lives; none for one whose entity is gone;
// more credits than textures are traced once.
TEST_F(MenuScene, CreditsArePaintedIntoTheirTextures) {
  PCGameApp& app = m_Driver.App();
  EMeshEntity* pMesh = static_cast<EMeshEntity*>(app.GetPlayer());
  ASSERT_NE(nullptr, pMesh);
  ERenderer* pRenderer = app.m_pRenderer;
  auto paint = [&] {
    pRenderer->BeginRender();
    m_pHandler->OffscreenRenderToTextures();
    pRenderer->EndRender();
  };
  auto inked = [&](int i) {
    const unsigned hTexture = m_pHandler->GetCreditTextures()[i];
    unsigned pitch = 0;
    const uint8_t* p = static_cast<const uint8_t*>(
        pRenderer->LockTexture(hTexture, 0, &pitch, true, kCUBEMAP_POSITIVE_X, false));
    int n = 0;
    for (unsigned y = 0; p && y < 256; ++y)
      for (unsigned x = 0; x < 256; ++x) n += p[y * pitch + x * 4 + 3] != 0 ? 1 : 0;
    pRenderer->UnlockTexture(hTexture, 0, true, kCUBEMAP_POSITIVE_X);
    return n;
  };
  m_pHandler->AddCreditTextToPoly("/GLZJ000TO/", "Ann", EVec2(1, 1), EVec2(1, 1), 30, 30, pMesh, 400, 0);
  m_pHandler->AddCreditTextToPoly("/GLZJ000TO/", "Bob", EVec2(1, 1), EVec2(1, 1), 30, 30, pMesh, 400, 0);
  m_pHandler->GetCredit(1).m_uEntitySlot = (uint16_t)(pMesh->GetEntityIndex() + 1);  // its slot went to another
  paint();
  EXPECT_GT(inked(0), 100) << "the credit's text";
  EXPECT_EQ(0, inked(1)) << "a credit whose entity is gone is skipped";

  for (int i = 2; i < 6; ++i)
    m_pHandler->AddCreditTextToPoly("/GLZJ000TO/", "Cy", EVec2(1, 1), EVec2(1, 1), 30, 30, pMesh, 400, 0);
  testing::internal::CaptureStderr();
  paint();
  paint();
  const std::string err = testing::internal::GetCapturedStderr();
  size_t n = 0;
  for (size_t at = 0; (at = err.find("6 credits for 5 credit textures", at)) != std::string::npos; ++at) ++n;
  EXPECT_EQ(1u, n) << "traced once";
  m_pHandler->PurgeCreditsText();
}

}  // namespace

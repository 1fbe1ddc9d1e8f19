#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "FrontEndDriver.h"
#include "Game/PCGameApp.h"
#include "Game/ProfileControlHandler.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIMainPage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "Game/tests/MessageBoxAnswer.h"

namespace {

// The harness's recording sound manager, also keeping the category calls.
class LauncherSound : public HarnessSoundManager {
public:
  void MuteCategory(SOUNDCATEGORY eCategory, float fFade) override {
    char szLine[64];
    snprintf(szLine, sizeof(szLine), "mute %d %g", (int)eCategory, fFade);
    m_Calls.push_back(szLine);
  }
  void DoWork(float fSeconds) override {
    char szLine[64];
    snprintf(szLine, sizeof(szLine), "work %g", fSeconds);
    m_Calls.push_back(szLine);
  }
};

// The real front end on the title page; movies are missing, so each one
// asked for is traced by the player and returns at once.
class TitlePage : public ::testing::Test {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    m_Driver.AddPrefs("main_menu 1\n" + Prefs());
    ASSERT_TRUE(m_Driver.Start()) << m_Driver.StartFailure();
    m_pSaved = m_Driver.App().m_pSoundManager;
    m_Driver.App().m_pSoundManager = &m_Sound;
    m_pTitle = m_Driver.Menu().GetMainMenu();
    EMainPage::s_bLogoMovieShown = false;
  }
  void TearDown() override {
    if (m_Driver.Started()) m_Driver.App().m_pSoundManager = m_pSaved;
  }
  virtual std::string Prefs() const { return ""; }
  // One frame, and the movies, the sound calls and the level request it made.
  struct Launch {
    std::vector<std::string> movies;
    std::vector<std::string> sound;
    std::string level;
    std::string traces;  // what the frame wrote to the log
  };
  Launch Frame() {
    m_Sound.m_Calls.clear();
    testing::internal::CaptureStderr();
    m_Driver.Frame();
    const std::string err = testing::internal::GetCapturedStderr();
    Launch out;
    out.traces = err;
    for (size_t at = 0; (at = err.find("File not found in PlayVideo: ", at)) != std::string::npos;) {
      at += 29;
      out.movies.push_back(err.substr(at, err.find('\n', at) - at));
    }
    // The shell advances the sound by the frame's step: only other steps.
    for (const std::string& c : m_Sound.m_Calls)
      if (c.rfind("mute", 0) == 0 || (c.rfind("work", 0) == 0 && c != "work 0.016")) out.sound.push_back(c);
    PCGameApp& app = m_Driver.App();
    if (app.m_bNewLevelRequested) out.level = app.m_szRequestedLevel;
    return out;
  }

  // Answers the failed-load message; the next frame collects the answer.
  void DismissFailedLoadMessage() {
    EMessageBoxManager& boxes = *m_Driver.App().m_pMessageBoxManager;
    ASSERT_TRUE(boxes.IsMessageBoxActive());
    AnswerCurrentBox(boxes, m_Driver.App(), kBUTTON_A);
    Frame();
    EXPECT_FALSE(boxes.IsMessageBoxActive());
  }

  FrontEndDriver m_Driver;
  LauncherSound m_Sound;
  ESoundManager* m_pSaved = nullptr;
  EMainPage* m_pTitle = nullptr;
};

typedef std::vector<std::string> Texts;
const char* const kLOGO = "workresource\\cutScenes\\prerendered\\twlogo.zoe";
const char* const kINTRO = "workresource\\cutScenes\\prerendered\\intro.zoe";

TEST_F(TitlePage, AFirstStartPlaysTheMoviesAndOpensTheBunkhouse) {
  ASSERT_FALSE(m_Driver.App().GetSaveLoadInterface()->ProfileExists());
  ASSERT_EQ((EMenuPage*)m_pTitle, m_pTitle->GetCurrentPage());
  EXPECT_FALSE(m_pTitle->IsStarted()) << "main_menu on";
  m_Driver.App().m_pProfileControlHandler->SetCabinType(kCABIN_SELECT);
  const Launch first = Frame();
  EXPECT_EQ(Texts({kLOGO, kINTRO}), first.movies);
  EXPECT_EQ(Texts({"mute 11 0", "work 0.01"}), first.sound) << "silent before the movies";
  EXPECT_EQ("workresource\\Levels\\cabu.plb", first.level);
  EXPECT_EQ(kCABIN_CREATE, m_Driver.App().m_pProfileControlHandler->GetCabinType());
  // The bunkhouse is missing here. Going back to the launcher (as the
  // official levels' first entry does) starts again with the intro alone.
  Frame();
  DismissFailedLoadMessage();
  m_pTitle->ResetLogoIntro();
  const Launch again = Frame();
  EXPECT_EQ(Texts({kINTRO}), again.movies);
  EXPECT_EQ("workresource\\Levels\\cabu.plb", again.level);
}

// A start level whose scene file is missing is asked for once: the load
// fails, the failed-load message shows, and the title page stays.
TEST_F(TitlePage, AStartLevelThatDoesNotLoadIsAskedForOnce) {
  PCGameApp& app = m_Driver.App();
  EXPECT_EQ("workresource\\Levels\\cabu.plb", Frame().level);
  EXPECT_TRUE(m_pTitle->IsLaunchPending());
  int failures = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Launch later = Frame();
    EXPECT_EQ("", later.level);
    EXPECT_TRUE(later.movies.empty());
    EXPECT_FALSE(app.LevelLoaded());
    for (size_t at = 0; (at = later.traces.find("Level 'CABU' did not load", at)) != std::string::npos; ++at)
      ++failures;
  }
  EXPECT_EQ(1, failures);
  ELoadSaveGame* pSaves = app.GetSaveLoadInterface();
  ASSERT_TRUE(pSaves->IsMessagePending());
  EXPECT_EQ(ELoadSaveGame::kMSG_LoadFailed, pSaves->GetPendingMessageKind());
  EXPECT_TRUE(app.m_pMessageBoxManager->IsMessageBoxActive());
  EXPECT_EQ((EMenuPage*)m_pTitle, m_pTitle->GetCurrentPage());
}

TEST_F(TitlePage, AReturningPlayerGoesToTheMainMenuScene) {
  ASSERT_TRUE(m_Driver.App().GetSaveLoadInterface()->CreateCurrentProfile(0, "Ann"));
  const Launch first = Frame();
  EXPECT_EQ(Texts({kLOGO}), first.movies);
  EXPECT_TRUE(first.sound.empty()) << "not silenced";
  EXPECT_EQ("workresource\\levels\\stmu.plb", first.level);
  // The scene is missing here; back at the launcher the scene is asked
  // for again, without the logo.
  Frame();
  DismissFailedLoadMessage();
  m_pTitle->ResetLogoIntro();
  const Launch again = Frame();
  EXPECT_TRUE(again.movies.empty()) << "the logo once per run";
  EXPECT_EQ("workresource\\levels\\stmu.plb", again.level);
}

TEST_F(TitlePage, TabsWithoutAProfileJumpToTheLastRow) {
  const std::string cue = "play " + std::to_string(m_Driver.App().m_auStartupSoundCues[34]) + " 0 0";
  const struct {
    const char* what;
    int row;
    bool next;
    int after;
    int cues;
  } cases[] = {
      {"next from 0", 0, true, 3, 1}, {"next from 1", 1, true, 3, 1}, {"next from 2", 2, true, 2, 0},
      {"previous from 0", 0, false, 0, 1}, {"previous from 3", 3, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_pTitle->m_iSelectedRow = c.row;
    m_Sound.m_Calls.clear();
    if (c.next) m_pTitle->IncrementTabSelectionColumn();
    else m_pTitle->DecrementTabSelectionColumn();
    EXPECT_EQ(c.after, m_pTitle->m_iSelectedRow);
    int cues = 0;
    for (const std::string& s : m_Sound.m_Calls) cues += s == cue ? 1 : 0;
    EXPECT_EQ(c.cues, cues);
  }
}

TEST_F(TitlePage, TheLogoIntroIsCancelledOnceAndResetBlackens) {
  EXPECT_FALSE(m_pTitle->IsLogoDone());
  m_pTitle->CancelLogoIntro();
  EXPECT_TRUE(m_pTitle->IsLogoDone());
  EXPECT_EQ(3, m_pTitle->GetLogoStep());
  m_pTitle->SetStarted(true);
  m_pTitle->ResetLogoIntro();
  EXPECT_EQ(0, m_pTitle->GetLogoStep());
  EXPECT_TRUE(m_pTitle->IsLogoDone()) << "done stays";
  EXPECT_FALSE(m_pTitle->IsStarted()) << "the scene's start is cleared";
  EXPECT_EQ((EMenuPage*)m_pTitle, m_pTitle->GetCurrentPage());
  // The page list in its order, and a name no page has.
  m_pTitle->SetCurrentPage("optionsmenu");
  EXPECT_STREQ("OptionsMenu", m_pTitle->GetCurrentPage()->GetPageName());
  m_pTitle->SetCurrentPage("NoSuchPage");
  EXPECT_STREQ("OptionsMenu", m_pTitle->GetCurrentPage()->GetPageName());
  m_pTitle->SetCurrentPage("MainMenu");
}

class DemoTitlePage : public TitlePage {
protected:
  std::string Prefs() const override { return "oxm_build 1\n"; }
};

TEST_F(DemoTitlePage, TheDemoMakesItsProfileAndStartsTheFirstLevel) {
  ELoadSaveGame* pSaves = m_Driver.App().GetSaveLoadInterface();
  m_pTitle->SetCurrentPage("MainMenu");
  const Launch first = Frame();
  EXPECT_EQ(Texts({kLOGO, kINTRO}), first.movies);
  EXPECT_TRUE(pSaves->ProfileExists()) << "the demo profile";
  EXPECT_EQ("workresource\\Levels\\Cakc.plb", first.level);
  m_pTitle->CancelLogoIntro();
  EXPECT_FALSE(m_pTitle->IsLogoDone()) << "the demo's intro is not cut";
}

}  // namespace

// The HUD's save prompts: a message box up while the game is written on
// menu frames of real time, the profile made on the bunkhouse level, and a
// request made while a prompt is up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/ProfileControlHandler.h"
#include "Game/SaveLoadGame.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/tests/SaveGameTestSupport.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"

namespace {

class SavePrompts : public SaveDirTest {
protected:
  void SetUp() override {
    SaveDirTest::SetUp();
    WriteHolderScripts();
    m_vm = m_app.GetScriptVM();
    m_vm->Initialise();
    ASSERT_NE(nullptr, m_vm->CreateScriptObject("Holder", "Global", nullptr, nullptr, false, false, true, false));
    ASSERT_TRUE(Run("Global = gLSO.Global  Global.player = { stats = { } }  Global.saved = { }"));
    m_saves.Startup();
    ASSERT_TRUE(m_saves.CreateCurrentProfile(0, "Raz"));
    m_app.m_pProfileControlHandler = &m_profiles;
    Level("CAGP");
  }
  void TearDown() override {
    m_app.m_pProfileControlHandler = nullptr;
    if (m_vm && m_vm->IsInitialised()) m_vm->Shutdown();
    SaveDirTest::TearDown();
  }
  bool Run(const std::string& code) { return m_vm->RunLuaCommands(code.c_str(), nullptr, nullptr, 0); }
  void Level(const char* szName) {
    m_app.m_bLevelLoaded = true;
    snprintf(m_app.m_szFullCurrentLevelName, sizeof(m_app.m_szFullCurrentLevelName), "%s", szName);
    snprintf(m_app.m_szCurrentLevelName, sizeof(m_app.m_szCurrentLevelName), "%s", szName);
  }
  std::string Slot(int slot) const { return "Profiles/Profile 1/SavedGame" + std::to_string(slot); }
  // The slot holds a save of the current profile.
  bool Saved(int slot) {
    ESavedGameInfo* pInfo = m_saves.GetCurrentProfileGameInfo(slot);
    return pInfo && pInfo->m_bUsed;
  }
  bool Made(int index, const char* szName) {
    EGameProfile* p = m_saves.GetProfileFromIndex(index);
    return p && p->IsProfileCreated() && p->GetProfileDisplayName() && !strcmp(szName, p->GetProfileDisplayName());
  }
  // One menu frame of real time.
  void Frame(float ms) {
    m_app.m_fRealDeltaTime = ms / 1000.0f;
    UI().PauseModeFrame();
  }
  EUserInterfaceManager& UI() { return m_app.m_UserInterface; }
  // The text of the box shown, "" when none.
  std::string Box() const {
    EMessageBox* pBox = m_boxes.IsMessageBoxActive() ? m_boxes.GetBox(m_boxes.GetCurrentId()) : nullptr;
    return pBox ? pBox->GetMsg() : "";
  }
  std::string Local(const char* szCode) { return m_app.LookupLocalizedString(szCode); }

  EScriptVM* m_vm = nullptr;
  EProfileControlHandler m_profiles{&m_app};
};

TEST_F(SavePrompts, APromptShowsWhileTheSaveIsWrittenAfter350ms) {
  struct Case {
    bool autosave;
    const char* message;
    int slot;
    float promptMs;
  } cases[] = {{true, "/GLZD507TO/", 0, 800.0f}, {false, "/GLZD435TO/", 6, 2000.0f}};
  for (const Case& c : cases) {
    if (c.autosave)
      UI().SaveAutosave("Autosave");
    else
      UI().SavePointOfNoReturnGame("/GLZD999TO/");
    EXPECT_TRUE(UI().IsSavingGame());
    EXPECT_EQ(Local(c.message), Box());
    EXPECT_EQ(8u, m_boxes.GetBox(m_boxes.GetCurrentId())->m_uFlags);
    float t = 0.0f;
    for (; t < 300.0f; t += 50.0f) Frame(50.0f);
    EXPECT_FALSE(Saved(c.slot)) << c.slot << ": not before 350 ms";
    Frame(50.0f);
    t += 50.0f;
    ASSERT_TRUE(Saved(c.slot)) << c.slot << ": written at 350 ms";
    // Written once: taken away, it does not come back.
    ASSERT_TRUE(m_saves.DeleteSavedGame(m_saves.GetCurrentProfileGameInfo(c.slot)));
    for (; t < c.promptMs - 50.0f; t += 50.0f) Frame(50.0f);
    EXPECT_EQ(Local(c.message), Box()) << "up until " << c.promptMs;
    Frame(50.0f);
    EXPECT_EQ("", Box());
    EXPECT_FALSE(UI().IsSavingGame());
    EXPECT_FALSE(Saved(c.slot));
  }
}

TEST_F(SavePrompts, NothingIsSavedForAProfileThatMayNotSave) {
  m_saves.GetCurrentProfile()->SetNoSave(true);
  UI().SaveAutosave("Autosave");
  UI().SavePointOfNoReturnGame("/GLZD999TO/");
  EXPECT_FALSE(UI().IsSavingGame());
  EXPECT_FALSE(m_boxes.IsMessageBoxActive());
  for (int k = 0; k < 20; ++k) Frame(50.0f);
  EXPECT_FALSE(Saved(0));
  EXPECT_FALSE(Saved(6));
}

TEST_F(SavePrompts, AProfileIsMadeOnlyOnTheBunkhouseLevel) {
  ASSERT_NE(nullptr, m_vm->CreateScriptObject("Holder", "LevelScript", nullptr, nullptr, false, true, false, false));
  ASSERT_TRUE(Run("gCreated = 0  gLSO.LevelScript.onProfileCreated = function(self, n) gCreated = gCreated + 1 end"));
  auto created = [&]() {
    float n = 0.0f;
    EScriptObject* pLevel = m_vm->GetLevelScriptObject();
    m_vm->RunLuaCommands("gLSO.LevelScript.created = gCreated", nullptr, nullptr, 0);
    pLevel->GetTableValue("created", n);
    return (int)n;
  };
  UI().SaveProfile(2, "Bob");
  EXPECT_FALSE(UI().IsSavingGame()) << "not on CAGP";
  Level("CaBu");
  UI().SaveProfile(2, "Bob");
  EXPECT_EQ(Local("/GLZD434TO/"), Box());
  for (int k = 0; k < 6; ++k) Frame(50.0f);
  EXPECT_EQ(0, created());
  EXPECT_FALSE(Made(2, "Bob"));
  Frame(50.0f);
  EXPECT_EQ(1, created()) << "made at 350 ms";
  EXPECT_TRUE(Made(2, "Bob"));
  for (int k = 0; k < 9; ++k) Frame(50.0f);
  EXPECT_EQ("", Box());

  // Past the not-enough-space message the profile is made at once.
  m_profiles.m_bSpaceWarningAccepted = true;
  UI().SaveProfile(1, "Ann");
  EXPECT_FALSE(UI().IsSavingGame());
  EXPECT_FALSE(m_boxes.IsMessageBoxActive());
  EXPECT_EQ(2, created());
  EXPECT_TRUE(Made(1, "Ann"));
}

// A second request while a prompt is up waits for it instead of taking over
// its values: both saves are written and both boxes close.
TEST_F(SavePrompts, ARequestDuringAPromptWaitsForIt) {
  UI().SaveAutosave("Autosave");
  Frame(100.0f);
  UI().SavePointOfNoReturnGame("/GLZD999TO/");
  UI().SaveAutosave("Autosave");  // replaces the waiting one
  UI().SavePointOfNoReturnGame("/GLZD999TO/");
  EXPECT_EQ(Local("/GLZD507TO/"), Box());
  for (int k = 0; k < 6; ++k) Frame(50.0f);  // 400 ms
  EXPECT_TRUE(Saved(0));
  EXPECT_FALSE(Saved(6));
  for (int k = 0; k < 8; ++k) Frame(50.0f);  // 800 ms: the autosave's box closes
  EXPECT_EQ(Local("/GLZD435TO/"), Box()) << "the waiting request starts";
  for (int k = 0; k < 7; ++k) Frame(50.0f);
  EXPECT_TRUE(Saved(6));
  for (int k = 0; k < 33; ++k) Frame(50.0f);
  EXPECT_EQ("", Box());
  EXPECT_FALSE(m_boxes.IsMessageBoxActive()) << "no box is left open";
  EXPECT_FALSE(UI().IsSavingGame());
}

// The point-of-no-return save replaces the slot only once the new save is
// written: a write that fails leaves the old one.
TEST_F(SavePrompts, AFailedPointOfNoReturnSaveKeepsTheOldOne) {
  ASSERT_GT(m_saves.Save("Old", 6, true), 0);
  const std::vector<unsigned char> before = Bytes(Slot(6));
  m_app.m_dSimElapsedTime = 7200.0;
  UI().SavePointOfNoReturnGame("/GLZD999TO/");
  ASSERT_TRUE(UI().IsSavingGame());
  {
    ScopedFileSizeLimit full(4096);
    for (int k = 0; k < 8; ++k) Frame(50.0f);
  }
  EXPECT_EQ(before, Bytes(Slot(6)));
  for (int k = 0; k < 40; ++k) Frame(50.0f);
  EXPECT_FALSE(UI().IsSavingGame());
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FrontEndDriver.h"
#include "PlbWriter.h"
#include "Game/PCGameApp.h"
#include "Game/SaveLoadGame.h"
#include "Game/UILevelPages.h"
#include "Game/UIMainPage.h"
#include "Game/UIMenu.h"
#include "TWUtil/tests/FileTestSupport.h"

namespace {

// The front end on the level directory (main_menu off), with the level
// files the test lays out in "Levels".
class LevelPages : public ::testing::Test {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    m_Driver.AddPrefs("main_menu 0\n");
    ASSERT_TRUE(m_Driver.WriteStringTable("English", "GLOBAL",
                                          "Global.StringTable.Global.TITLE01TO = 'Camp'\n"
                                          "Global.StringTable.Global.DESC01TO = 'The camp ground'\n"));
    ASSERT_TRUE(m_Driver.Start()) << m_Driver.StartFailure();
    // The driver's own loose level goes: the test lays out its own.
    unlink(Levels("CAKC.plb").c_str());
    m_pTitle = m_Driver.Menu().GetMainMenu();
    m_pPage = m_pTitle->GetLevelPage();
    ASSERT_NE(nullptr, m_pPage);
    ASSERT_EQ((EMenuPage*)m_pPage, m_pTitle->GetCurrentPage()) << "main_menu off opens the level directory";
  }
  std::string Levels(const std::string& name) const { return m_Driver.ResourceFolder() + "/Levels/" + name; }
  void MakeLevels(const std::vector<std::string>& names) {
    for (const std::string& n : names) m_Driver.WriteFile("Levels/" + n, "");
  }
  std::string RecentPath() const { return m_Driver.ResourceFolder() + "/LastPlayedLevels.txt"; }
  std::string Recent() const {
    const std::vector<unsigned char> bytes = filetest::ReadBytes(RecentPath());
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<std::string> RecentNames() const {
    std::vector<std::string> out;
    for (int i = 0; i < m_pPage->GetNumRecent(); ++i) out.push_back(m_pPage->GetRecent(i).m_szName);
    return out;
  }
  // The page drawn in a frame of its own; the rows' texts, top to bottom.
  std::vector<std::string> Rows() {
    m_Driver.Frame(16.0f, 0.0f);
    std::vector<std::string> out;
    for (const OverlayRecorder::Text& t : m_Driver.Texts()) out.push_back(t.text);
    return out;
  }
  std::string Requested() { return m_Driver.App().m_bNewLevelRequested ? m_Driver.App().m_szRequestedLevel : ""; }
  void ClearRequest() { m_Driver.App().m_bNewLevelRequested = false; }

  FrontEndDriver m_Driver;
  EMainPage* m_pTitle = nullptr;
  ELevelPage* m_pPage = nullptr;
};

TEST_F(LevelPages, RecentLevelsAreTheFirstThreeNonEmptyLines) {
  const struct {
    const char* what;
    const char* file;  // null: no file
    std::vector<std::string> names;
  } cases[] = {
      {"CR LF, an empty line, CR, LF", "AAAA.plb\r\n\r\nBBBB.plb\rCCCC.plb\nDDDD.plb\n", {"AAAA.plb", "BBBB.plb", "CCCC.plb"}},
      {"no line break at the end", "EEEE.plb", {"EEEE.plb"}},
      {"empty", "", {}},
      {"no file", nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(RecentPath().c_str());
    if (c.file) m_Driver.WriteFile("LastPlayedLevels.txt", c.file);
    m_pPage->ReInit();
    EXPECT_EQ(c.names, RecentNames());
  }
}

TEST_F(LevelPages, LoadsPutTheLevelAtTheHeadOfTheRecentFile) {
  const struct {
    std::vector<const char*> loads;
    const char* file;
  } cases[] = {
      {{"CAKC", "STMU", "CAKC"}, "CAKC.plb\nSTMU.plb\n"},
      {{"AAAA", "BBBB", "CCCC", "DDDD"}, "DDDD.plb\nCCCC.plb\nBBBB.plb\n"},
      {{"Cakc", "CAKC"}, "CAKC.plb\n"},
  };
  for (const auto& c : cases) {
    unlink(RecentPath().c_str());
    for (const char* szLevel : c.loads) ELevelPage::AddLevelToPreferences(szLevel);
    EXPECT_EQ(c.file, Recent());
  }
  // The file is replaced, never rewritten in place: a link to the old one
  // keeps the old list whole.
  const std::string old = RecentPath() + ".old";
  ASSERT_EQ(0, link(RecentPath().c_str(), old.c_str()));
  ELevelPage::AddLevelToPreferences("MCBB");
  EXPECT_EQ("MCBB.plb\nCAKC.plb\n", Recent());
  const std::vector<unsigned char> kept = filetest::ReadBytes(old);
  EXPECT_EQ("CAKC.plb\n", std::string(kept.begin(), kept.end()));
  unlink(old.c_str());

  // A real load of a level adds it (before its files are read; this one
  // has none and does not load).
  unlink(RecentPath().c_str());
  m_Driver.App().RequestNewLevel("workresource\\levels\\stmu.plb", false);
  m_Driver.Frame();
  EXPECT_EQ("STMU.plb\n", Recent());
}

TEST_F(LevelPages, LevelsAreGroupedByTheirFirstTwoLettersBelowTheRecentOnes) {
  MakeLevels({"cakc.plb", "CAGP.plb", "MCBB.plb", "notes.txt"});
  m_Driver.WriteFile("LastPlayedLevels.txt", "CAKC.plb\r\n\r\nSTMU.plb\rMCBB.plb\n");
  m_pPage->RefreshLevelMenu();
  m_pPage->ReInit();
  testing::internal::CaptureStderr();
  m_pPage->RefreshLevelMenu();
  m_pPage->ReInit();
  EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStderr().find("compare months?"))
      << "each notice is printed once per run";
  ASSERT_EQ(2, m_pPage->GetNumGroups());
  EXPECT_STREQ("CA", m_pPage->GetGroup(0)->m_szCode);
  EXPECT_STREQ("MC", m_pPage->GetGroup(1)->m_szCode);
  EXPECT_STREQ("CA", m_pPage->GetSelectedName()) << "the first group is selected";

  const std::vector<std::string> collapsed = {"CAKC", "STMU", "MCBB", "+ CA", "+ MC"};
  EXPECT_EQ(collapsed, Rows());
  EXPECT_EQ(1, m_Driver.LineCount()) << "the red line below the recent rows";

  // Row 3 is the CA group: accept expands it, in name order.
  m_pPage->m_iSelectedRow = 3;
  Rows();
  m_pPage->ItemSelected();
  const std::vector<std::string> expanded = {"CAKC", "STMU", "MCBB", "- CA", "CAGP", "CAKC", "+ MC"};
  EXPECT_EQ(expanded, Rows());
  EXPECT_EQ("", Requested()) << "a group row requests nothing";

  // A recent level in row 1 is requested and the row goes back to 0.
  m_pPage->m_iSelectedRow = 1;
  Rows();
  m_pPage->ItemSelected();
  EXPECT_EQ("Workresource\\Levels\\STMU.plb", Requested());
  EXPECT_EQ(0, m_pPage->m_iSelectedRow);
  ClearRequest();
  // A level of an expanded group.
  m_pPage->m_iSelectedRow = 4;
  Rows();
  m_pPage->ItemSelected();
  EXPECT_EQ("Workresource\\Levels\\CAGP.PLB", Requested());
  EXPECT_EQ(4, m_pPage->m_iSelectedRow);
  ClearRequest();
}

TEST_F(LevelPages, TwelveRowsScrollByOneBelowTheTenth) {
  MakeLevels({"AA01.plb", "BB01.plb", "CC01.plb", "DD01.plb", "EE01.plb", "FF01.plb", "GG01.plb", "HH01.plb",
              "II01.plb"});
  m_Driver.WriteFile("LastPlayedLevels.txt", "AA01.plb\nBB01.plb\nCC01.plb\n");
  m_pPage->RefreshLevelMenu();
  Rows();
  EXPECT_EQ(11, m_pPage->m_iLastRow) << "3 recent rows and 9 groups";
  auto arrows = [&](float fRotation) {
    int n = 0;
    for (const OverlayRecorder::Sprite& s : m_Driver.SpritesOnLayer(1)) n += s.rotation == fRotation ? 1 : 0;
    return n;
  };
  EXPECT_EQ(1, arrows(-90.0f)) << "rows below the window";
  EXPECT_EQ(0, arrows(90.0f));
  for (int i = 0; i < 9; ++i) m_pPage->IncrementMenuSelectionRow();
  EXPECT_EQ(9, m_pPage->m_iSelectedRow);
  EXPECT_EQ(0, m_pPage->GetScrollOffset());
  m_pPage->IncrementMenuSelectionRow();
  EXPECT_EQ(10, m_pPage->m_iSelectedRow);
  EXPECT_EQ(1, m_pPage->GetScrollOffset());
  Rows();
  EXPECT_EQ(1, arrows(90.0f)) << "the up arrow";
  EXPECT_EQ(1, arrows(-90.0f)) << "row 11 is still below";
  EXPECT_EQ(10u, m_Driver.Texts().size()) << "ten rows at a time";
  m_pPage->IncrementMenuSelectionRow();
  m_pPage->IncrementMenuSelectionRow();
  EXPECT_EQ(11, m_pPage->m_iSelectedRow) << "no row past the last";
  for (int i = 0; i < 11; ++i) m_pPage->DecrementMenuSelectionRow();
  EXPECT_EQ(0, m_pPage->GetScrollOffset());
  // Going back shows the official levels page.
  m_pTitle->GoBack();
  EXPECT_EQ((EMenuPage*)m_pTitle->GetPolishedPage(), m_pTitle->GetCurrentPage());
  m_pTitle->GoBack();
  EXPECT_EQ((EMenuPage*)m_pTitle->GetPolishedPage(), m_pTitle->GetCurrentPage()) << "and stays there";
}

TEST_F(LevelPages, OfficialGroupsHoldEachTitleAndLevelOnce) {
  EOfficialLevelsPage& page = *m_pTitle->GetPolishedPage();
  const int camp = page.AddLevelSeparator("/TITLE01TO/");
  EXPECT_EQ(camp, page.AddLevelSeparator("/TITLE01TO/"));
  EXPECT_EQ(0, page.AddLevelSeparator("Start Here")) << "the first group";
  const int empty = page.AddLevelSeparator("Nothing yet");
  page.AddLevelsToSeparator(camp, "CAKC", "/DESC01TO/");
  page.AddLevelsToSeparator(camp, "CAKC", "other");
  page.AddLevelsToSeparator(camp, "CAGP", "/DESC01TO/");
  page.AddLevelsToSeparator(99, "XXXX", "ignored");
  ASSERT_EQ(2, page.GetGroup(camp)->m_aLevelCodes.Num());
  char szText[64] = "untouched";
  EXPECT_TRUE(page.GetMainLevelTitle("cakc", szText, sizeof(szText)));
  EXPECT_STREQ("Camp", szText);
  EXPECT_TRUE(page.GetDescriptionFromLevel("cagp", szText, sizeof(szText)));
  EXPECT_STREQ("The camp ground", szText);
  strcpy(szText, "untouched");
  EXPECT_FALSE(page.GetMainLevelTitle("MCBB", szText, sizeof(szText)));
  EXPECT_STREQ("untouched", szText);

  m_pTitle->SetCurrentPage("OfficialLevelMenu");
  m_Driver.Frame(16.0f, 0.0f);
  EXPECT_TRUE(m_Driver.ShowsText("+ Camp"));
  // The collapsed group's title row starts its first level.
  page.m_iSelectedRow = 1;
  m_Driver.Frame(16.0f, 0.0f);
  page.ItemSelected();
  EXPECT_EQ("Workresource\\Levels\\CAKC.plb", Requested());
  ClearRequest();
  // Use opens it: a row per level, indented, with its description.
  page.ExpandMenu();
  m_Driver.Frame(16.0f, 0.0f);
  EXPECT_TRUE(m_Driver.ShowsText("- Camp"));
  EXPECT_TRUE(m_Driver.ShowsText("CAGP - The camp ground"));
  // A group without levels requests nothing.
  page.m_iSelectedRow = 4;
  m_Driver.Frame(16.0f, 0.0f);
  EXPECT_EQ(page.GetGroup(empty), page.GetSelectedGroup());
  EXPECT_STREQ("", page.GetSelectedLevelCode());
  page.ItemSelected();
  EXPECT_EQ("", Requested());

  // "Start Here" goes back to the launcher, which requests the start level
  // in the next frame (with main_menu off the game made a debug profile:
  // the main-menu scene).
  ASSERT_TRUE(m_Driver.App().GetSaveLoadInterface()->ProfileExists());
  page.m_iSelectedRow = 0;
  m_Driver.Frame(16.0f, 0.0f);
  page.ItemSelected();
  EXPECT_EQ((EMenuPage*)m_pTitle, m_pTitle->GetCurrentPage());
  EXPECT_EQ("", Requested());
  m_Driver.Frame(16.0f, 0.0f);
  EXPECT_EQ("workresource\\levels\\stmu.plb", Requested());
  ClearRequest();
}

// The front end walked with keys: a level of the directory is chosen and
// loads, and back at the start menu it heads the recent levels.
TEST_F(LevelPages, KeysChooseALevelThatLoadsAndThenHeadsTheRecentRows) {
  const std::vector<uint8_t> bytes = MakeRoomScene();
  for (const char* szName : {"Levels/CAGP.plb", "Levels/MCBB.plb"})
    m_Driver.WriteFile(szName, std::string(bytes.begin(), bytes.end()));
  m_Driver.WriteFile("scripts/global/DefaultLevelScript.lua",
                     "function DefaultLevelScript()\n"
                     "  local o = CreateObject(nil)\n"
                     "  o.setState = function(self, s) APISetState(self, s) end\n"
                     "  return o\n"
                     "end\n");
  unlink(RecentPath().c_str());
  m_pPage->RefreshLevelMenu();
  m_pPage->ReInit();
  auto press = [&](SDLKey key) {
    m_Driver.Key(key, true);
    m_Driver.Frame(16.0f);
    m_Driver.Key(key, false);
    m_Driver.Frames(37, 16.0f);  // 600 ms between the presses
  };
  m_Driver.Frames(2, 16.0f);
  EXPECT_EQ(std::vector<std::string>({"+ CA", "+ MC"}), Rows());
  press(SDLK_RETURN);  // opens the CA group
  press(SDLK_DOWN);
  EXPECT_EQ(1, m_pPage->m_iSelectedRow);
  press(SDLK_RETURN);  // CAGP
  PCGameApp& app = m_Driver.App();
  EXPECT_TRUE(app.LevelLoaded());
  EXPECT_STREQ("CAGP", app.GetFullCurrentLevelName());
  EXPECT_EQ("CAGP.plb\n", Recent());

  app.ReturnToStartMenu();
  m_Driver.Frames(3, 16.0f);
  EXPECT_FALSE(app.LevelLoaded());
  EXPECT_EQ((EMenuPage*)m_pPage, m_pTitle->GetCurrentPage());
  const std::vector<std::string> rows = Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ("CAGP", rows[0]);
}

}  // namespace

// The journal's game sheet: its rows with and without the demo build and a
// script entry, the moves past hidden rows, the drawing with the badges, and
// the choices with the quit and script-entry confirmations.
#include "JournalBench.h"

#include <algorithm>

#include "Game/ControlHandler.h"
#include "Game/UIIngameMenu/IngameCreditsInterface.h"
#include "VERirezo/Font.h"

namespace {

using journaltest::JournalBench;

class GameSheet : public JournalBench {
protected:
  void SetUp() override {
    JournalBench::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.player = {}"));
    // The badges' pictures, then the sheet again to load them.
    for (const char* path : {"Textures/icons/PsiPowers/basic_braining_patch.tga", "Textures/icons/PsiPowers/Orsman.tga",
                             "Textures/icons/InventoryItems/Magnet_Patch_alpha.tga"})
      ASSERT_TRUE(hudtest::WriteTga(m_pH->Folder(), path, 32, 32));
    Sheet().Startup(&Journal());
    ASSERT_NE(0u, Sheet().m_hBrainingBadge);
    ASSERT_NE(0u, Sheet().m_hBoatmanBadge);
    ASSERT_NE(0u, Sheet().m_hMagnetBadge);
  }
  void TearDown() override {
    if (m_pH) App().GetPrefs().m_bOxmBuild = false;
    JournalBench::TearDown();
  }
  EGameSheet& Sheet() { return *Journal().GetGameSheet(); }
  std::vector<std::string> Rows(const EGameSheet& sheet) const {
    std::vector<std::string> out;
    for (int i = 0; i < sheet.m_aRows.Num(); ++i) out.push_back(*sheet.m_aRows[i]);
    return out;
  }
  void Dying(bool bDying) {
    ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), std::string("self.player.bRuziIsDying = ") + (bDying ? "1" : "0")));
  }
  void SheetFrame() {
    m_pRec->Clear();
    App().m_pSpriteManager->ResetFrame();
    GetMenuHitBoxes().Empty();
    Sheet().RenderMenu();
  }
  // The rows drawn, as shown (upper case), top to bottom.
  std::vector<const OverlayRecorder::Text*> RowTexts() const {
    std::vector<const OverlayRecorder::Text*> out;
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.layer == 52) out.push_back(&t);
    return out;
  }
  static std::string Upper(const char* sz) {
    std::string s(sz);
    for (char& c : s) c = (char)toupper((unsigned char)c);
    return s;
  }
  // Answers the sheet's open box and lets the sheet read the answer.
  void Answer(int result) {
    EMessageBox* pBox = App().m_pMessageBoxManager->GetBox(Sheet().m_uMessageBox);
    ASSERT_NE(nullptr, pBox);
    pBox->m_iResult = result;
    SheetFrame();
  }
};

TEST_F(GameSheet, RowsOfTheFullAndTheDemoMenuAndTheScriptEntry) {
  EXPECT_EQ((std::vector<std::string>{"/GLZJ002TO/", "/GLZD363TO/", "/GLZD364TO/", "/GLZD292TO/", "/GLZD293TO/",
                                      "/GLZD582TO/"}),
            Rows(Sheet()));
  EXPECT_EQ(6, Sheet().m_iBaseRowCount);
  App().GetPrefs().m_bOxmBuild = true;
  EGameSheet demo;
  demo.Startup(&Journal());
  EXPECT_EQ((std::vector<std::string>{"/GLZJ002TO/", "/GLZD363TO/", "/GLZD293TO/", "/GLZD582TO/"}), Rows(demo));
  App().GetPrefs().m_bOxmBuild = false;

  Sheet().m_iSelectedRow = 3;
  Sheet().AddCustomMenu("Go fishing", "fish");
  Sheet().AddCustomMenu("Go swimming", std::string(300, 'c').c_str());
  EXPECT_EQ(7, Sheet().m_iRowCount);
  EXPECT_EQ("Go swimming", Rows(Sheet())[0]) << "the second entry replaces the first";
  EXPECT_EQ(254u, strlen(Sheet().m_szCustomCommand));
  EXPECT_EQ(0, Sheet().m_iSelectedRow);
  Sheet().ClearCustomMenu();
  EXPECT_EQ(6, Sheet().m_iRowCount);
  EXPECT_EQ("/GLZJ002TO/", Rows(Sheet())[0]);
  Sheet().m_iSelectedRow = 2;
  Sheet().ClearCustomMenu();
  EXPECT_EQ(6u, Rows(Sheet()).size()) << "clearing without an entry keeps the rows";
  EXPECT_EQ(0, Sheet().m_iSelectedRow);
}

// The rows a move skips: the save row while saving is disabled, and the full
// menu's row 5 while a script entry stands at the top, in both directions.
TEST_F(GameSheet, MovesSkipTheHiddenRows) {
  struct Case {
    bool custom, dying;
    int from, step, to;
  } cases[] = {
      {false, false, 2, 1, 3},  {false, true, 2, 1, 4},  {false, true, 4, -1, 2}, {false, false, 5, 1, 5},
      {false, false, 0, -1, 0}, {true, false, 4, 1, 6},  {true, false, 6, -1, 4}, {true, true, 3, 1, 6},
      {true, true, 6, -1, 3},   {true, false, 3, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.step > 0 ? " down" : " up") + (c.custom ? " entry" : "") +
                 (c.dying ? " dying" : ""));
    if (c.custom) Sheet().AddCustomMenu("Go fishing", "fish");
    else Sheet().ClearCustomMenu();
    Dying(c.dying);
    EXPECT_EQ(c.dying, Sheet().DisableSaveMenu());
    Sheet().m_iSelectedRow = c.from;
    Sounds();
    if (c.step > 0) Sheet().IncrementMenuSelectionRow();
    else Sheet().DecrementMenuSelectionRow();
    EXPECT_EQ(c.to, Sheet().m_iSelectedRow);
    const std::vector<std::string> calls = Sounds();
    if (c.to == c.from) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(Play("MenuLetterToggle"), calls.back());
    }
  }
}

TEST_F(GameSheet, DrawsTheRowsTheSelectionAndTheBadgesEarned) {
  const float s = Journal().GetScale();
  const EVec2 P = Journal().GetCurrentPos();
  const EVec2 S = ELanguageInfo::GetGameSheetStartPos();
  const float x0 = P.x + S.x * s, y0 = P.y + S.y * s;
  Dying(true);
  Sheet().m_iSelectedRow = 1;
  SheetFrame();
  std::vector<const OverlayRecorder::Text*> rows = RowTexts();
  const char* const shown[6] = {"/GLZJ002TO/", "/GLZD363TO/", "/GLZD364TO/", "/GLZD292TO/", "/GLPC064TO/",
                                "/GLZD582TO/"};
  ASSERT_EQ(6u, rows.size());
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Upper(App().LookupLocalizedString(shown[i])), rows[i]->text);
    EXPECT_NEAR(x0 + 50 * s, rows[i]->x, 1e-3f);
    EXPECT_NEAR(y0 - 9 * s + 37 * s * i, rows[i]->y, 1e-3f);
    EXPECT_EQ(EVec2(0.88f, 0.88f), rows[i]->scale);
    EXPECT_NEAR(i == 3 ? 82 / 255.0f : 9 / 255.0f, rows[i]->colour.x, 1e-4f) << "the save row is greyed";
  }
  EXPECT_EQ(6, GetMenuHitBoxes().Num()) << "every row takes clicks on the journal itself";
  EXPECT_TRUE(m_pRec->SpritesOf(Sheet().m_hBrainingBadge).empty()) << "no badge earned yet";

  // The script entry on top; row 5 is neither drawn nor counted.
  Sheet().AddCustomMenu("Go fishing", "fish");
  SheetFrame();
  rows = RowTexts();
  ASSERT_EQ(6u, rows.size());
  EXPECT_EQ("GO FISHING", rows[0]->text);
  EXPECT_EQ(Upper(App().LookupLocalizedString("/GLZD582TO/")), rows[5]->text);
  EXPECT_NEAR(y0 - 9 * s + 37 * s * 5, rows[5]->y, 1e-3f);
  Sheet().ClearCustomMenu();

  // Badges from the player's values.
  ASSERT_TRUE(m_pH->Run(m_pH->PlayerScript(),
                        "self.saved = {CA = {CALevelState = 2}, Global = {bGotOrsmansBadge = 1, bHasMentalMagnet = 0}}"));
  SheetFrame();
  const std::vector<OverlayRecorder::Sprite> bb = m_pRec->SpritesOf(Sheet().m_hBrainingBadge);
  ASSERT_EQ(1u, bb.size());
  EXPECT_NEAR(x0 - ELanguageInfo::GetGameSheetBBSpritePos().x * s, bb[0].x, 1e-3f);
  EXPECT_NEAR(y0 + 140 * s, bb[0].y, 1e-3f);
  EXPECT_EQ(-10.0f, bb[0].rotation);
  const std::vector<OverlayRecorder::Sprite> oar = m_pRec->SpritesOf(Sheet().m_hBoatmanBadge);
  ASSERT_EQ(1u, oar.size());
  EXPECT_NEAR(x0 + 5 * s, oar[0].x, 1e-3f);
  EXPECT_EQ(EVec2(0.65f * s, 0.65f * s), oar[0].scale);
  EXPECT_TRUE(m_pRec->SpritesOf(Sheet().m_hMagnetBadge).empty());

  // The demo build starts 55 lower and puts the quit label on its quit row.
  App().GetPrefs().m_bOxmBuild = true;
  EGameSheet demo;
  demo.Startup(&Journal());
  m_pRec->Clear();
  demo.RenderMenu();
  rows = RowTexts();
  ASSERT_EQ(4u, rows.size());
  EXPECT_NEAR(y0 - 9 * s + 55 * s, rows[0]->y, 1e-3f);
  EXPECT_EQ(Upper(App().LookupLocalizedString("/GLPC066TO/")), rows[2]->text);
  EXPECT_EQ(Upper(App().LookupLocalizedString("/GLZD582TO/")), rows[3]->text);
}

// The chosen row's flashing frame stands round that row's letters as the
// font draws them, its lines clear of them and of the rows above and below
// (placed by fixed offsets from the baseline it stood half a row high: with
// Options chosen its top line cut through RESUME). Each row chosen in turn.
TEST_F(GameSheet, TheFrameStandsRoundTheChosenRowsLettersOnly) {
  Journal().m_fScale = 1.0f;
  EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iZolFont);
  ASSERT_NE(nullptr, pFont);
  // Where a row's letters stand: centred on its x, up by their ascent and
  // down by their descent from the baseline, at the row's scale.
  auto letters = [&](const OverlayRecorder::Text& t) {
    int ascent = 0, descent = 0;
    pFont->GetStringHeight(t.text.c_str(), ascent, descent);
    const float w = (float)pFont->TextLength(t.text.c_str()) * t.scale.x;
    return EBox2(EVec2(t.x - w / 2.0f, t.y - (float)ascent * t.scale.y),
                 EVec2(t.x + w / 2.0f, t.y + (float)descent * t.scale.y));
  };
  for (int chosen = 0; chosen < 6; ++chosen) {
    SCOPED_TRACE(chosen);
    Sheet().m_iSelectedRow = chosen;
    SheetFrame();
    const std::vector<const OverlayRecorder::Text*> rows = RowTexts();
    ASSERT_EQ(6u, rows.size());
    // The frame's five strokes; points 1 to 4 of each lie on it.
    std::vector<EVec2> frame;
    for (const OverlayRecorder::Curve& c : m_pRec->m_Curves)
      if (c.count == 6 && c.layer == 52)
        for (int i = 1; i <= 4; ++i) frame.push_back(EVec2(c.points[i].x, c.points[i].y));
    ASSERT_EQ(20u, frame.size());
    EBox2 round(frame[0], frame[0]);
    for (const EVec2& p : frame) {
      round.vMin = EVec2(std::min(round.vMin.x, p.x), std::min(round.vMin.y, p.y));
      round.vMax = EVec2(std::max(round.vMax.x, p.x), std::max(round.vMax.y, p.y));
    }
    const EBox2 mine = letters(*rows[chosen]);
    EXPECT_LT(round.vMin.x, mine.vMin.x);
    EXPECT_LT(round.vMin.y, mine.vMin.y);
    EXPECT_GT(round.vMax.x, mine.vMax.x);
    EXPECT_GT(round.vMax.y, mine.vMax.y);
    for (const EVec2& p : frame) EXPECT_FALSE(PtInBox(p, mine)) << "a line through the row at " << p.x << ", " << p.y;
    // Clear of the neighbouring rows' letters.
    if (chosen > 0) EXPECT_GT(round.vMin.y, letters(*rows[chosen - 1]).vMax.y) << "into the row above";
    if (chosen < 5) EXPECT_LT(round.vMax.y, letters(*rows[chosen + 1]).vMin.y) << "into the row below";
  }
}

TEST_F(GameSheet, QuittingAsksFirstAndReturnsToTheStartMenu) {
  Sheet().m_iSelectedRow = 4;
  Sheet().ItemSelected();
  ASSERT_TRUE(Sheet().m_bQuitPending);
  EMessageBox* pBox = App().m_pMessageBoxManager->GetBox(Sheet().m_uMessageBox);
  ASSERT_NE(nullptr, pBox);
  EXPECT_STREQ(App().LookupLocalizedString("/GLPC065TO/"), pBox->GetMsg());
  EXPECT_TRUE(Journal().m_bRumbleCleared);
  SheetFrame();
  EXPECT_TRUE(Sheet().m_bQuitPending) << "no answer yet";

  Answer(1);
  EXPECT_FALSE(Sheet().m_bQuitPending);
  EXPECT_FALSE(App().m_bReturnToStartMenuRequested) << "the second choice stays";

  Sheet().ItemSelected();
  Answer(0);
  EXPECT_TRUE(Journal().IsExitFromJournal());
  EXPECT_TRUE(App().m_bReturnToStartMenuRequested);
  EXPECT_FALSE(App().m_bQuit);
  Journal().SetExitFromJournal(false);
  App().m_bReturnToStartMenuRequested = false;

  // The demo build shows its end screen instead.
  App().GetPrefs().m_bOxmBuild = true;
  EGameSheet demo;
  demo.Startup(&Journal());
  demo.m_iSelectedRow = 2;
  demo.ItemSelected();
  ASSERT_TRUE(demo.m_bQuitPending);
  EMessageBox* pDemoBox = App().m_pMessageBoxManager->GetBox(demo.m_uMessageBox);
  ASSERT_NE(nullptr, pDemoBox);
  EXPECT_STREQ(App().LookupLocalizedString("/GLPC067TO/"), pDemoBox->GetMsg());
  pDemoBox->m_iResult = 0;
  demo.RenderMenu();
  EXPECT_TRUE(App().m_UserInterface.IsShowingEndDemo());
  EXPECT_FALSE(App().m_bReturnToStartMenuRequested);
}

TEST_F(GameSheet, TheScriptEntryAsksThenTellsTheLevelScript) {
  EScriptObject* pLevel = Object("LevelScript", nullptr);
  ASSERT_NE(nullptr, pLevel);
  m_pH->Listen(pLevel, "CustomMenuSelection");
  Sheet().AddCustomMenu("Go fishing", "fish");
  Sheet().ItemSelected();
  ASSERT_TRUE(Sheet().m_bCustomPending);
  EXPECT_STREQ(App().LookupLocalizedString("/MIZE016TO/"),
               App().m_pMessageBoxManager->GetBox(Sheet().m_uMessageBox)->GetMsg());
  Answer(1);
  EXPECT_FALSE(Sheet().m_bCustomPending);
  EXPECT_TRUE(m_pH->TakeLog().empty());

  Sheet().ItemSelected();
  Answer(0);
  const std::vector<std::string> log = m_pH->TakeLog();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0u, log[0].find("CustomMenuSelection(fish)")) << log[0];
}

TEST_F(GameSheet, ChoosingRowsOpensPagesUnlessSavingIsDisabled) {
  // The save row reached with the mouse while saving is disabled opens nothing.
  Dying(true);
  Journal().SetVisiblePage(&Journal(), false);
  Sheet().m_iSelectedRow = 3;
  Sheet().ItemSelected();
  EXPECT_EQ(&Journal(), Journal().GetCurrentPage());
  EXPECT_FALSE(Sheet().m_bQuitPending || Sheet().m_bCustomPending);
  // Choosing a top row plays the journal's cue; the credits row starts the roll.
  Sounds();
  Sheet().m_iSelectedRow = 1;
  Sheet().ItemSelected();
  EXPECT_TRUE(Has(Sounds(), Play("JournalUp")));
  Sheet().m_iSelectedRow = 5;
  Sheet().ItemSelected();
  EXPECT_TRUE(App().m_UserInterface.GetCreditsInterface()->IsShowing());
}

}  // namespace

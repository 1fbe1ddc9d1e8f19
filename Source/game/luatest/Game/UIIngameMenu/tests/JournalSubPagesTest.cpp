// The scavenger-hunt and kid-brain pages: their grids over the scripts'
// values, the moves, the enlarged selection and the hand-back after folding.
#include "JournalBench.h"

#include "Game/UIIngameMenu/KidBrainPage.h"
#include "Game/UIIngameMenu/ScavengerHuntPage.h"

namespace {

using journaltest::JournalBench;

// Opens the scavenger-hunt and kid-brain pages on the bench's journal, feeds them found items and
// brain states through the global script, and reads the drawn grids back by texture handle. The
// pictures must be on disk before the pages start up, as the handles come from there. Show puts a
// page in front and runs enough frames to unfold it; PageFrame then draws one frame at a time for
// the checks. Selection tests set the selected row directly and call the page's step methods.
// These names complete the picture files' paths.
const char* const kSCAV[16] = {"Acorn", "DinoBone", "DiversHelmet", "EagleClaw", "Egg",        "Fossil",
                               "GlassEye", "GoldDoubloon", "Idol", "OldSkull", "Pipe",         "PirateScope",
                               "VorpelComic", "Sandwich", "VoodooDoll", "Watch"};

// Prepares both pages for drawing and gives the tests a global script whose item and brain tables
// start out empty.
class JournalSubPages : public JournalBench {
protected:
  void SetUp() override {
    JournalBench::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The pictures the pages load at start-up, then the pages again.
    for (const char* s : kSCAV)
      ASSERT_TRUE(hudtest::WriteDds(m_pH->Folder(), std::string("Textures/icons/InventoryItems/Scav_") + s + ".dds", 64, 64));
    for (const char* s : EKidBrainPage::kSHORT_NAMES) {
      ASSERT_TRUE(hudtest::WriteTga(m_pH->Folder(), std::string("Textures/UI/Sayline Heads/") + s + ".tga", 64, 64));
      ASSERT_TRUE(hudtest::WriteTga(m_pH->Folder(), std::string("Textures/icons/InventoryItems/CO_brainPolaroid") + s + ".tga", 32, 32));
    }
    // The journal already exists when the bench is ready, so both pages are started again to pick
    // up the pictures written above.
    Scav().StartUp(&Journal());
    Kids().StartUp(&Journal());
    // The tests assign single keys such as stats.brains.abbie, which would be a script error if
    // the tables around them did not exist.
    ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.player = {stats = {scavengerHuntItems = {}, brains = {}}}"));
  }
  EScavengerHuntPage& Scav() { return *Journal().GetScavengerHuntPage(); }
  EKidBrainPage& Kids() { return *Journal().GetKidBrainPage(); }
  // Opens the page from the journal and unfolds its paper.
  void Show(EMenuPage& page) {
    Menu().ShowInGame(2);
    Journal().SetVisiblePage(&page, true);
    // Four frames of 100 ms give the paper 400 ms, after which the tests expect the whole grid to
    // be drawn.
    for (int i = 0; i < 4; ++i) PageFrame(page, 100.0f);
  }
  // Draws the page itself for the given time. Recorder, sprites and hit boxes are emptied first,
  // so the checks see this frame alone.
  void PageFrame(EMenuPage& page, float ms) {
    App().m_fRealDeltaTime = ms / 1000.0f;
    m_pRec->Clear();
    App().m_pSpriteManager->ResetFrame();
    GetMenuHitBoxes().Empty();
    page.RenderMenu();
  }
  bool ShowsText(const std::string& words) const {
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.text.find(words) != std::string::npos) return true;
    return false;
  }
};

TEST_F(JournalSubPages, TheScavengerHuntJoinsItsObjectsByKeyword) {
  // Each row ties an item's index to its script key and text codes. The keys follow no single
  // spelling ("ScavBone", "scavEagleClaw"), so they cannot be derived from the picture names.
  struct Case {
    int item;
    const char* key;
    const char* name;
    const char* description;
  } cases[] = {{0, "ScavGoldenAcorn", "/GLZB028TO/", "/GLZD110TO/"},  {1, "ScavBone", "/GLZD596TO/", "/GLZD114TO/"},
               {3, "scavEagleClaw", "/GLZB020TO/", "/GLZD102TO/"},    {7, "scavDoubloon", "/GLZB019TO/", "/GLZD101TO/"},
               {11, "ScavPirateScope", "/GLZD594TO/", "/GLZD109TO/"}, {12, "ScavComic", "/GLZD591TO/", "/GLZD104TO/"},
               {14, "scavVoodooDollie", "/GLZB025TO/", "/GLZD107TO/"}, {15, "ScavHuntGoldWatch", "/GLZB034TO/", "/GLZD116TO/"}};
  // Must stop the test on failure, because the loop indexes up to item 15.
  ASSERT_EQ(16, Scav().m_aItems.Num());
  for (const Case& c : cases) {
    const EScavengerHuntItem& item = Scav().m_aItems[c.item];
    EXPECT_STREQ(c.key, *item.m_sScriptKey) << c.item;
    // Both sides pass through the same lookup, so the check does not depend on the language text.
    EXPECT_STREQ(App().LookupLocalizedString(c.name), *item.m_sName) << c.item;
    EXPECT_STREQ(App().LookupLocalizedString(c.description), *item.m_sDescription) << c.item;
    // A handle of 0 would mean that the item has no picture.
    EXPECT_NE(0u, item.m_hTexture);
  }
}

TEST_F(JournalSubPages, TheScavengerGridShowsFoundObjectsAndMovesWrap) {
  // This is the key of item 4, the only object found in this test.
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.player.stats.scavengerHuntItems.ScavEgg = 'yes'"));
  Show(Scav());
  const uint32_t h0 = Scav().m_aItems[0].m_hTexture, h1 = Scav().m_aItems[1].m_hTexture,
                 h8 = Scav().m_aItems[8].m_hTexture, h4 = Scav().m_aItems[4].m_hTexture;
  const std::vector<OverlayRecorder::Sprite> s0 = m_pRec->SpritesOf(h0);
  // Item 0 is selected on opening, so its picture is drawn twice: first in its cell, then
  // enlarged.
  ASSERT_EQ(2u, s0.size()) << "the cell and the enlarged selection";
  EXPECT_EQ(60.0f, m_pRec->SpritesOf(h1)[0].x - s0[0].x);
  // Item 8 lies straight below item 0, so a row holds eight items; columns are 60 apart and rows
  // 47.
  EXPECT_EQ(47.0f, m_pRec->SpritesOf(h8)[0].y - s0[0].y);
  // The pictures are 64 pixels wide, so these scales mean 48 pixels in the cell and 90 for the
  // selection.
  EXPECT_EQ(EVec2(48.0f / 64.0f, 48.0f / 64.0f), s0[0].scale);
  EXPECT_EQ(EVec2(90.0f / 64.0f, 90.0f / 64.0f), s0[1].scale);
  EXPECT_EQ(0.0f, s0[0].colour.x) << "a silhouette until found";
  EXPECT_EQ(1.0f, m_pRec->SpritesOf(h4)[0].colour.x) << "the egg was found";
  EXPECT_FALSE(ShowsText(App().LookupLocalizedString("/GLZD110TO/"))) << "no description before it is found";

  Scav().m_iSelectedRow = 4;
  PageFrame(Scav(), 16.0f);
  bool bDescription = false;
  // The height limit accepts the description only where it stands below the grid, not the same
  // words elsewhere on the page.
  for (const OverlayRecorder::Text& t : m_pRec->m_Texts) bDescription |= t.y > 340.0f && t.text.find("GLZD112TO") != std::string::npos;
  EXPECT_TRUE(bDescription) << "the found egg's description under the grid";

  // Up and down move by 8 within two rows, so 3 goes to 11 and back to 3. Sideways steps run
  // through all 16 items and wrap between 15 and 0. The helper also checks the sound of each step.
  ExpectSelectionMoves(Scav(), {{3, &EScavengerHuntPage::IncrementMenuSelectionRow, 11},
                                {11, &EScavengerHuntPage::IncrementMenuSelectionRow, 3},
                                {3, &EScavengerHuntPage::DecrementMenuSelectionRow, 11},
                                {15, &EScavengerHuntPage::IncrementTabSelectionColumn, 0},
                                {0, &EScavengerHuntPage::DecrementTabSelectionColumn, 15}});
}

TEST_F(JournalSubPages, APageAScriptOpenedReturnsToTheGameOnceFolded) {
  // Opens the page the way a script does, with no journal open beforehand; the frame around it is
  // hidden meanwhile.
  EInGamePage::ShowScavengerHuntPage(true);
  ASSERT_TRUE(Menu().IsInGameMenuActive());
  EXPECT_EQ(&Scav(), Journal().GetCurrentPage());
  EXPECT_TRUE(Journal().m_bHideFrame);
  for (int i = 0; i < 4; ++i) PageFrame(Scav(), 100.0f);
  // Going back only starts the folding, so the page stays current until later frames have finished
  // it.
  Journal().GoBack();
  EXPECT_EQ(&Scav(), Journal().GetCurrentPage()) << "folding first";
  // After 200 ms the paper is still folding and the menu must stay open; by 500 ms it must be
  // closed.
  for (int i = 0; i < 2; ++i) PageFrame(Scav(), 100.0f);
  EXPECT_TRUE(Menu().IsInGameMenuActive());
  for (int i = 0; i < 3; ++i) PageFrame(Scav(), 100.0f);
  EXPECT_FALSE(Menu().IsInGameMenuActive());
  // The frame and the current page are put back, so the hidden frame does not carry over to the
  // next opening.
  EXPECT_FALSE(Journal().m_bHideFrame);
  EXPECT_EQ(&Journal(), Journal().GetCurrentPage());
}

TEST_F(JournalSubPages, KidBrainsByStateAndTheirMoves) {
  // 'HELD' and 'redeemed' are recognised in either case, while the unknown word 'lost' and the
  // absent entry of brain 3 both count as not found.
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(),
                        "self.player.stats.brains.abbie = 'HELD'  self.player.stats.brains.benny = 'redeemed'"
                        "  self.player.stats.brains.chloe = 'lost'"));
  EXPECT_EQ(EKidBrainPage::kHELD, Kids().GetState(0));
  EXPECT_EQ(EKidBrainPage::kRETURNED, Kids().GetState(1));
  EXPECT_EQ(EKidBrainPage::kNOT_FOUND, Kids().GetState(2));
  EXPECT_EQ(EKidBrainPage::kNOT_FOUND, Kids().GetState(3));
  Show(Kids());
  const EKidBrain* b = Kids().m_aBrains;
  const std::vector<OverlayRecorder::Sprite> polaroid = m_pRec->SpritesOf(b[0].m_hPolaroid);
  // Brain 0 is also the selection on opening, hence the second, larger picture: 59 pixels in the
  // cell and 100 enlarged, from a 32-pixel polaroid.
  ASSERT_EQ(2u, polaroid.size()) << "held: the polaroid, also enlarged";
  EXPECT_EQ(EVec2(59.0f / 32.0f, 59.0f / 32.0f), polaroid[0].scale);
  EXPECT_EQ(EVec2(100.0f / 32.0f, 100.0f / 32.0f), polaroid[1].scale);
  EXPECT_EQ(1.0f, m_pRec->SpritesOf(b[1].m_hFace)[0].colour.x) << "returned: the face in colour";
  EXPECT_EQ(0.0f, m_pRec->SpritesOf(b[2].m_hFace)[0].colour.x) << "anything else: a silhouette";
  EXPECT_EQ(75.0f, m_pRec->SpritesOf(b[3].m_hFace)[0].x - m_pRec->SpritesOf(b[2].m_hFace)[0].x);
  // Brain 7 lies below brain 0, so a row holds seven, with columns 75 apart and rows 62.
  EXPECT_EQ(62.0f, m_pRec->SpritesOf(b[7].m_hFace)[0].y - m_pRec->SpritesOf(b[0].m_hPolaroid)[0].y);
  // Brain 18 is the last of the 19; the rows start at 0, 7 and 14, which leaves 14 to 18 for the
  // third.
  EXPECT_EQ(1u, m_pRec->SpritesOf(b[18].m_hFace).size()) << "the third row holds five";
  EXPECT_TRUE(ShowsText(App().LookupLocalizedString("/GLZD513TO/"))) << "brain 0 is held";
  EXPECT_TRUE(ShowsText(std::string(b[0].m_szDisplayName) + ":"));
  Kids().m_iSelectedRow = 2;
  PageFrame(Kids(), 16.0f);
  EXPECT_TRUE(ShowsText(App().LookupLocalizedString("/GLZD512TO/")));
  Kids().m_iSelectedRow = 1;
  PageFrame(Kids(), 16.0f);
  EXPECT_TRUE(ShowsText(App().LookupLocalizedString("/GLZD514TO/")));

  // A step down adds 7 and returns to the top of the same column when no brain is there: 12 would
  // reach 19, so it goes to 5. A step up from the first row takes the lowest brain of the column:
  // 0 goes to 14, but 5 goes to 12 because the third row ends at 18.
  struct Move {
    int from;
    void (EKidBrainPage::*op)();
    int to;
  } moves[] = {{12, &EKidBrainPage::IncrementMenuSelectionRow, 5}, {13, &EKidBrainPage::IncrementMenuSelectionRow, 6},
               {16, &EKidBrainPage::IncrementMenuSelectionRow, 2}, {0, &EKidBrainPage::DecrementMenuSelectionRow, 14},
               {5, &EKidBrainPage::DecrementMenuSelectionRow, 12}, {18, &EKidBrainPage::IncrementTabSelectionColumn, 0},
               {0, &EKidBrainPage::DecrementTabSelectionColumn, 18}, {3, &EKidBrainPage::IncrementMenuSelectionRow, 10}};
  // Checks the rows alone, without the sounds.
  for (const Move& m : moves) {
    Kids().m_iSelectedRow = m.from;
    (Kids().*m.op)();
    EXPECT_EQ(m.to, Kids().m_iSelectedRow) << m.from;
  }
}

// The titles of the scavenger hunt and the kid brains are underlined below
// their letters.
TEST_F(JournalSubPages, TheTitlesAreUnderlinedBelowTheirLetters) {
  struct Case {
    EMenuPage* page;
    const char* title;
  } cases[] = {{&Scav(), "GLZD359TO"}, {&Kids(), "GLZD510TO"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Show(*c.page);
    // At the journal's full scale (the bench leaves it at 0, where the
    // stroke has no rise and no width).
    Journal().m_fScale = 1.0f;
    // Show drew its frames before the scale was set, so one more is needed to record the title and
    // its stroke at full scale.
    PageFrame(*c.page, 16.0f);
    ExpectUnderlinedBelowItsLetters(c.title);
  }
}

}  // namespace

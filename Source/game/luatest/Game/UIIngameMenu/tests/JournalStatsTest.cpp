// The journal's two statistics tabs: the stat item's layout per tab, the
// area tab by level type, the bags, the unknown items and the camp totals.
#include "JournalBench.h"

#include <cmath>
#include <cstring>

#include "Game/UILevelPages.h"
#include "Game/UIMainPage.h"
#include "VERirezo/Font.h"

namespace {

using journaltest::JournalBench;

// Sets statistics as script values, draws the journal's area or camp tab, and checks the texts,
// sprites and curves the overlay recorder caught. The area tab reads the level type and saved
// flags from the global script; the camp tab's counts are set on the player script. Script values
// must be in place before a tab is drawn, and the recorder is cleared between draws so that texts
// of an earlier one are not found again. One test calls the stat item's drawing directly to pin
// down its measures.
class JournalStats : public JournalBench {
protected:
  // The base SetUp can skip or fail, but that returns only from the base. Going on would reach the
  // journal through a harness that may not exist, hence the check before anything else.
  void SetUp() override {
    JournalBench::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Journal().m_fScale = 1.0f;
    Journal().m_vCurrentPos = EVec2(15.0f, 30.0f);
    // The icon is 64 x 64, so a recorded scale times 64 is its drawn size.
    m_hIcon = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 64, 64, 1, 0);
    for (const char* bag : {"Dufflebag", "Hatbox", "Purse", "Steamertrunk", "suitcase"}) {
      const std::string folder = "Textures/icons/InventoryItems/";
      ASSERT_TRUE(hudtest::WriteTga(m_pH->Folder(), folder + bag + "tag.tga", 32, 32));
      ASSERT_TRUE(hudtest::WriteTga(m_pH->Folder(), folder + "Journal_" + bag + ".tga", 64, 64));
    }
  }
  // The icon goes first because the base TearDown stops drawing with the renderer that owns it.
  // After an early return from SetUp the handle is still 0 and nothing is deleted.
  void TearDown() override {
    if (m_pRenderer && m_hIcon) m_pRenderer->DeleteTexture(m_hIcon, true);
    JournalBench::TearDown();
  }
  // Finds the words anywhere inside a text recorded since the last clear, so a short number would
  // also match within a longer one.
  bool ShowsText(const std::string& words) const {
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.text.find(words) != std::string::npos) return true;
    return false;
  }
  uint32_t m_hIcon = 0;
};

TEST_F(JournalStats, AStatItemIsLaidOutByItsTab) {
  const uint32_t hCloud = App().m_UserInterface.GetTexture(EUserInterfaceManager::kTEX_SaylineCloud);
  // Expected sizes in pixels per tab: the icon's side, the cloud's width and height, and the step
  // between text lines.
  struct Case {
    int tab;
    float icon;
    EVec2 cloud;
    float step;
  } cases[] = {{1, 90.0f, EVec2(90.0f, 180.0f), 22.0f}, {2, 72.0f, EVec2(70.0f, 120.0f), 19.0f}};
  for (const Case& c : cases) {
    Journal().SetCurrentTab(c.tab);
    m_pRec->Clear();
    // Both offsets are added to the item's position (100, 100), which puts the cloud at (104, 120)
    // and the text origin at (152, 190).
    const EVec2 cloudOffset(4.0f, 20.0f), textOffset(52.0f, 90.0f);
    Journal().drawStatItem(EVec2(100.0f, 100.0f), &cloudOffset, &textOffset, m_hIcon, "Cobwebs", "3", true, nullptr,
                           nullptr, nullptr, nullptr);
    const std::vector<OverlayRecorder::Sprite> icon = m_pRec->SpritesOf(m_hIcon), cloud = m_pRec->SpritesOf(hCloud);
    ASSERT_EQ(1u, icon.size());
    // On tab 1 this is 90 / 64 = 1.40625, on tab 2 72 / 64 = 1.125.
    EXPECT_FLOAT_EQ(c.icon / 64.0f, icon[0].scale.x);
    EXPECT_EQ(53u, icon[0].layer);
    ASSERT_EQ(1u, cloud.size());
    EXPECT_FLOAT_EQ(c.cloud.x / 64.0f, cloud[0].scale.x) << "the cloud picture is 64 x 32";
    EXPECT_FLOAT_EQ(c.cloud.y / 32.0f, cloud[0].scale.y);
    EXPECT_FLOAT_EQ(0.2f, cloud[0].colour.w);
    EXPECT_EQ(EVec2(104.0f, 120.0f), EVec2(cloud[0].x, cloud[0].y));
    ASSERT_EQ(2u, m_pRec->m_Texts.size());
    // The label sits one step below the text origin: y is 212 on tab 1 and 209 on tab 2.
    EXPECT_EQ(EVec2(152.0f, 190.0f + c.step), EVec2(m_pRec->m_Texts[0].x, m_pRec->m_Texts[0].y)) << c.tab;
    // The value is recorded after its label, two steps and 4 pixels below the origin and 3 to the
    // left: (149, 238) on tab 1, (149, 232) on tab 2.
    EXPECT_EQ(EVec2(149.0f, 190.0f + 2.0f * c.step + 4.0f), EVec2(m_pRec->m_Texts[1].x, m_pRec->m_Texts[1].y));
    EXPECT_NEAR(0.68f, m_pRec->m_Texts[1].scale.x, 1e-5f) << "the value is a little larger";
  }
}

TEST_F(JournalStats, TheAreaTabFollowsTheLevelType) {
  Journal().SetCurrentTab(1);
  // The type is pasted into script source, so it carries its own quotes, and null becomes nil. The
  // mixed spellings show that case does not matter.
  struct Case {
    const char* type;  // null: none
    bool mental, real;
  } cases[] = {{"'Mental'", true, false}, {"'REAL'", false, true}, {"'other'", false, false}, {nullptr, false, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), std::string("self.levelScript.levelType = ") + (c.type ? c.type : "nil")));
    m_pRec->Clear();
    Journal().renderAreaMenu();
    EXPECT_EQ(c.mental, ShowsText("GLZD299TO")) << (c.type ? c.type : "none");
    EXPECT_EQ(c.real, ShowsText("GLZD515TO")) << (c.type ? c.type : "none");
    // An unknown type such as 'other' still gets a heading with its underline; with no type at all
    // no curve is drawn.
    EXPECT_EQ(c.type != nullptr, !m_pRec->m_Curves.empty()) << "the heading's underline";
  }
  // The heading is the level's display name from the official level list,
  // in capitals; a level the list does not hold has none.
  EOfficialLevelsPage* pLevels = Menu().GetMainMenu()->GetPolishedPage();
  ASSERT_NE(nullptr, pLevels);
  // The list holds "cakc" while the current level is "CAKC", so finding the name also proves that
  // the lookup ignores case.
  pLevels->AddLevelsToSeparator(pLevels->AddLevelSeparator("Camp"), "cakc", "Kitchen");
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.levelScript.levelType = 'real'"));
  for (const char* level : {"CAKC", "CAGP"}) {
    strcpy(App().m_szCurrentLevelName, level);
    m_pRec->Clear();
    Journal().renderAreaMenu();
    EXPECT_EQ(!strcmp(level, "CAKC"), ShowsText("KITCHEN")) << level;
  }
  App().m_szCurrentLevelName[0] = '\0';
  // Without the global script object the tab stays empty.
  m_pH->DropGlobalScript();
  m_pRec->Clear();
  Journal().renderAreaMenu();
  EXPECT_TRUE(m_pRec->m_Texts.empty());
  EXPECT_TRUE(m_pRec->m_Sprites.empty());
}

TEST_F(JournalStats, BagsAreCheckedOnlyWithTheirTagAndUnknownItemsShowAQuestionMark) {
  Journal().SetCurrentTab(1);
  // The hatbox has bag and tag, the purse only its bag, the suitcase only its tag, and the other
  // two have neither.
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(),
                        "self.levelScript.levelType = 'real'  self.saved = {CA = {}, Global = {}}"
                        "  self.player = {stats = {baggageCollected = {hatbox = 1, purse = 1},"
                        " bagTagsCollected = {hatbox = 1, suitcase = 1}}}"));
  Journal().drawCollectedEmotionalBaggage(50.0f, 300.0f);
  EXPECT_EQ(1, Journal().m_iMatchedBags) << "the hatbox only";
  int black = 0, white = 0;
  // Five bags with a tag each make ten pictures on layer 53. Those collected are drawn white, the
  // others with no red and counted as black: 4 + 6 = 10.
  for (const OverlayRecorder::Sprite& s : m_pRec->m_Sprites) {
    if (s.layer != 53) continue;
    (s.colour.x == 0.0f ? black : white) += 1;
  }
  EXPECT_EQ(4, white) << "hatbox bag and tag, purse bag, suitcase tag";
  EXPECT_EQ(6, black);

  m_pRec->Clear();
  Journal().renderAreaMenu();
  int questions = 0;
  for (const OverlayRecorder::Text& t : m_pRec->m_Texts) questions += t.text == "?";
  EXPECT_EQ(2, questions) << "the scavenger hunt and the brains before they are known";
  EXPECT_FALSE(ShowsText("GLZD516TO"));
  // This saved flag makes the hunt known, so its question mark gives way to the label; the one
  // left belongs to the brains.
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.saved.CA.bZade2ScavengerProxPlayed = 1"));
  m_pRec->Clear();
  Journal().renderAreaMenu();
  questions = 0;
  for (const OverlayRecorder::Text& t : m_pRec->m_Texts) questions += t.text == "?";
  EXPECT_EQ(1, questions);
  EXPECT_TRUE(ShowsText("GLZD516TO"));
}

TEST_F(JournalStats, TheCampTabCountsAgainstItsFixedTotals) {
  Journal().SetCurrentTab(2);
  ASSERT_TRUE(m_pH->Run(m_pH->PlayerScript(),
                        "self.stats.rank = 7  self.stats.totalVaults = 4  self.stats.baggageMatched = 9"
                        "  self.stats.numUnredeemedScavengerHuntItems = 2  self.stats.numredeemedScavengerHuntItems = 3"));
  Journal().renderCampMenu();
  // The joining word is looked up the same way as in the game, so the expected "7 ... 100" does
  // not depend on the language text.
  const std::string word = App().LookupLocalizedString("/GLZD300TO/");
  for (const std::string& value : {"7 " + word + " 100", "4 " + word + " 19", "9 " + word + " 50"})
    EXPECT_TRUE(ShowsText(value)) << value;
  // Compares whole texts, since a search for "5" would also match the "50" of the baggage total.
  // It reads the recorder at each call, so it serves both draws.
  auto five = [&]() {
    bool b = false;
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts) b |= t.text == "5";
    return b;
  };
  EXPECT_FALSE(five()) << "the hunt's count waits until it is known";
  // The count appears as 2 unredeemed + 3 redeemed = 5.
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.saved = {CA = {bZade2ScavengerProxPlayed = 1}}"));
  m_pRec->Clear();
  Journal().renderCampMenu();
  EXPECT_TRUE(five()) << "unredeemed and redeemed together";
}

// A heading's underline runs under its letters, never through them: every
// point of its stroke, with half the stroke's width, lies below the
// heading's lowest letters as the font draws them. And the
// counts under the stat items are in the ink of their labels (white counts
// vanished on the paper).
TEST_F(JournalStats, HeadingsAreUnderlinedBelowTheirLettersAndCountsAreInTheirLabelsInk) {
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.levelScript.levelType = 'real'"));
  // Rank 7 and 3 cards supply the two camp counts looked for below.
  ASSERT_TRUE(m_pH->Run(m_pH->PlayerScript(), "self.stats.rank = 7  self.stats.cardsInInv = 3"));
  const std::string word = App().LookupLocalizedString("/GLZD300TO/");
  struct Case {
    int tab;
    const char* heading;  // the heading's text, empty for the level's (unnamed here)
    std::string value;    // a count on the tab
  } cases[] = {{1, "", "0 " + word + " 0"}, {2, "GLZD525TO", "7 " + word + " 100"}, {2, "GLZD525TO", "3"}};
  for (const Case& c : cases) {
    Journal().SetCurrentTab(c.tab);
    m_pRec->Clear();
    if (c.tab == 1)
      Journal().renderAreaMenu();
    else
      Journal().renderCampMenu();
    const OverlayRecorder::Text* pHeading = nullptr;
    const OverlayRecorder::Text* pValue = nullptr;
    const OverlayRecorder::Text* pLabel = nullptr;
    for (size_t i = 0; i < m_pRec->m_Texts.size(); ++i) {
      const OverlayRecorder::Text& t = m_pRec->m_Texts[i];
      if (!pHeading && t.text.find(c.heading) != std::string::npos) pHeading = &t;
      if (!pValue && t.text == c.value) {
        pValue = &t;
        // A stat item draws its label just before its value, so the text recorded before the count
        // is its label. The pointers stay valid because nothing more is drawn until the next case
        // clears the recorder.
        pLabel = i > 0 ? &m_pRec->m_Texts[i - 1] : nullptr;
      }
    }
    ASSERT_NE(nullptr, pHeading) << c.tab;
    ASSERT_FALSE(m_pRec->m_Curves.empty()) << c.tab;
    bool bUnderlined = false;
    for (const OverlayRecorder::Curve& curve : m_pRec->m_Curves) {
      if (curve.count != 10) continue;  // the underline's ten points
      bUnderlined = true;
      int ascent = 0, descent = 0;
      AppText()->GetFont((unsigned)AppText()->m_iZolFont)->GetStringHeight(pHeading->text.c_str(), ascent, descent);
      // Screen y grows downwards, so the scaled descent is added to reach the lowest letters, and
      // an underline point must have the greater y.
      const float fLettersBottom = pHeading->y + (float)descent * pHeading->scale.y;
      for (const EVec3& p : curve.points)
        EXPECT_GT(p.y - 0.5f * curve.width, fLettersBottom) << "tab " << c.tab << " at x " << p.x;
    }
    // Without this, a frame whose curves all have another number of points would pass with no
    // underline checked.
    EXPECT_TRUE(bUnderlined) << c.tab;
    ASSERT_NE(nullptr, pValue) << c.value;
    ASSERT_NE(nullptr, pLabel);
    // The squared distance between the two colours is zero only when red, green and blue all
    // agree.
    const float dx = pLabel->colour.x - pValue->colour.x, dy = pLabel->colour.y - pValue->colour.y,
                dz = pLabel->colour.z - pValue->colour.z;
    EXPECT_FLOAT_EQ(0.0f, dx * dx + dy * dy + dz * dz) << c.value << " is drawn in the ink of " << pLabel->text;
    // Equal inks alone would also hold if label and count were both white, so the count must be
    // dark as well.
    EXPECT_LT(pValue->colour.x, 0.5f) << c.value << " is no white on the paper";
  }
}

}  // namespace

// The scrapbook tab's list of envelopes with its scrolling, and the pop-up of
// one envelope: its slots by level, the moves over them, the description of
// the slot under the cursor and the vault handed to the scripts.
#include "JournalBench.h"

#include "Game/UIIngameMenu/ScrapBookSheet.h"

#include <algorithm>

namespace {

using journaltest::JournalBench;

// Adds the pop-up's textures to the journal bench and reads the pages back through the recorder: a
// test draws a page once, then asks which texts, sprites and hit boxes that frame left behind.
class ScrapbookPages : public JournalBench {
protected:
  void SetUp() override {
    JournalBench::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so this one has
    // to stop by itself before it uses the bench.
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string& root = m_pH->Folder();
    ASSERT_TRUE(hudtest::WriteDds(root, "Textures/MenuUI/Journal/Envelope_memory.dds", 128, 64));
    for (const char* path : {"Textures/objects/Vault_reel_front.tga", "Textures/objects/Vault_reel_front_2.tga",
                             "Textures/MenuUI/Journal/Projector_IconBIG.tga", "Textures/tutorialbox.tga"})
      ASSERT_TRUE(hudtest::WriteTga(root, path, 64, 64));
    // The texture files are written before these two calls, since the handles asserted below come
    // out non-zero only if the files could be loaded.
    Menu().LoadInGameMenuTextures();
    Popup().Startup();
    App().m_iTahomaFont = App().m_iZolFont;  // the English scrapbook's font
    ASSERT_NE(0u, Popup().m_hVaultReel);
    ASSERT_NE(0u, Popup().m_hVaultReel2);
    ASSERT_NE(0u, Popup().m_hProjector);
  }
  EScrapBookSheet& Sheet() { return *Journal().GetScrapbookSheet(); }
  EScrapBookPopup& Popup() { return *Journal().GetScrapbookPopup(); }
  template <class Page>
  void Draw(Page& page) {
    // The recorder, the sprite manager and the hit boxes are emptied first, so counts taken after
    // a Draw belong to that frame alone, however many came before.
    m_pRec->Clear();
    App().m_pSpriteManager->ResetFrame();
    GetMenuHitBoxes().Empty();
    page.RenderMenu();
  }
  bool Shows(const char* szText) const {
    // Compares the whole text, so a title that was cut or joined to another text does not count as
    // shown.
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.text == szText) return true;
    return false;
  }
  // The scroll arrows drawn: their turns.
  std::vector<float> Arrows() {
    std::vector<float> out;
    for (const OverlayRecorder::Sprite& s : m_pRec->SpritesOf(Journal().GetScrapbookSheet()->m_hArrow))
      out.push_back(s.rotation);
    return out;
  }
  EScrapBookEnvelope* Envelope(const char* szPrefix) { return Sheet().GetScrapbookEnvelopeFromPrefix(szPrefix); }
};

TEST_F(ScrapbookPages, SixEnvelopesScrollByOneWithTheirArrows) {
  const char* const prefixes[6] = {"E0", "E1", "E2", "E3", "E4", "E5"};
  for (const char* p : prefixes) Sheet().RegisterEnvelope((std::string("Title ") + p).c_str(), "zol", p);
  Draw(Sheet());
  Draw(Sheet());
  EXPECT_EQ(5u, m_pRec->SpritesOf(MenuHandle(23)).size());
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(i < 5, Shows((std::string("Title ") + prefixes[i]).c_str())) << i;
  EXPECT_EQ(std::vector<float>{-90.0f}, Arrows()) << "only the down arrow";
  // Six boxes are expected in total, five for the visible rows and one for the single arrow.
  EXPECT_EQ(5, GetMenuHitBoxes().Num() - 1) << "five rows and the arrow";

  // Sounds() hands over the calls logged so far and forgets them. Calling it here drops what the
  // drawing logged, so the count below covers the five moves only.
  Sounds();
  for (int i = 0; i < 5; ++i) Sheet().IncrementMenuSelectionRow();
  EXPECT_EQ(5, Sheet().m_iSelectedRow);
  // Five rows are visible, so row 5 can only be seen once the list has moved by one: rows 1 to 5
  // are shown and E0 drops out at the top.
  EXPECT_EQ(1, Sheet().m_iTopRow);
  std::vector<std::string> calls = Sounds();
  EXPECT_EQ(5, std::count(calls.begin(), calls.end(), Play("MenuLetterToggle")));
  Sheet().IncrementMenuSelectionRow();
  EXPECT_TRUE(Sounds().empty()) << "no move past the last envelope";
  Draw(Sheet());
  EXPECT_FALSE(Shows("Title E0"));
  EXPECT_TRUE(Shows("Title E5"));
  EXPECT_EQ(std::vector<float>{90.0f}, Arrows()) << "only the up arrow";

  // Choosing opens the pop-up of the selected envelope.
  Sheet().m_iArrowSelection = -1;
  // Row 5 is still selected from the moves above, so the envelope handed to the pop-up has to be
  // the one at index 5.
  Sheet().ItemSelected();
  EXPECT_EQ(&Popup(), Journal().GetCurrentPage());
  EXPECT_EQ(Sheet().GetScrapbookEnvelopes()[5], Popup().m_pEnvelope);
}

TEST_F(ScrapbookPages, ThePopupsSlotsFollowTheLevel) {
  // The slots run vaults, concept, movies. NI has 2 + 1 + 7 = 10 and MC has 1 + 1 + 2 = 4, while
  // CA has no vault slot, hence no concept slot either, and keeps its 10 movies.
  struct Case {
    const char* prefix;
    int vaults;  // vault slots, then one concept slot when above 0
    int movies;
  } cases[] = {{"CA", 0, 10}, {"AS", 0, 10}, {"LL", 0, 3}, {"MC", 1, 2}, {"NI", 2, 7}, {"ZZ", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    // Nothing was registered under this prefix yet, so the lookup itself has to supply the
    // envelope rather than return null.
    EScrapBookEnvelope* p = Envelope(c.prefix);
    ASSERT_NE(nullptr, p);
    // One vault is registered per envelope. It fills the first vault slot and leaves a second one
    // empty; with CA, which has no vault slot, it must not draw a reel at all.
    Sheet().RegisterScrapbookItem("/GLZD101TO/", "vault", c.prefix);
    Popup().InitMenu(p);
    Draw(Popup());
    const int concept = c.vaults > 0 ? 1 : 0;
    EXPECT_EQ(c.vaults + concept + c.movies, Popup().m_iItemCount);
    const std::vector<OverlayRecorder::Sprite> reels = m_pRec->SpritesOf(Popup().m_hVaultReel);
    ASSERT_EQ((size_t)c.vaults, reels.size());
    if (c.vaults) {
      EXPECT_EQ(EVec2(100, 90), EVec2(reels[0].x, reels[0].y));
      // A held item is drawn with a colour of 1 and a missing one with 0, so the slot keeps its
      // place either way.
      EXPECT_EQ(1.0f, reels[0].colour.x) << "the vault is there";
      // The test texture is 64 pixels wide and the slot 80, which gives a scale of 1.25.
      EXPECT_EQ(EVec2(80.0f / 64, 80.0f / 64), reels[0].scale);
      if (c.vaults > 1) {
        EXPECT_EQ(0.0f, reels[1].colour.x) << "the second vault is missing";
      }
      ASSERT_EQ(1u, m_pRec->SpritesOf(Popup().m_hVaultReel2).size());
      EXPECT_EQ(0.0f, m_pRec->SpritesOf(Popup().m_hVaultReel2)[0].colour.x) << "no concept";
    }
    const std::vector<OverlayRecorder::Sprite> movies = m_pRec->SpritesOf(Popup().m_hProjector);
    ASSERT_EQ((size_t)c.movies, movies.size());
    for (int k = 0; k < c.movies; ++k) {
      const int n = c.vaults + concept + k;
      // Slots are laid out five to a row, 100 apart, from (100, 90). NI's first movie is slot 3 at
      // (400, 90), and its third is slot 5, which starts the second row at (100, 190).
      EXPECT_EQ(EVec2(100.0f + 100 * (n % 5), 90.0f + 100 * (n / 5)), EVec2(movies[k].x, movies[k].y)) << n;
    }
  }
}

TEST_F(ScrapbookPages, ThePopupsMovesWrapAndStepByRows) {
  Popup().InitMenu(Envelope("NI"));  // 10 slots
  Draw(Popup());
  ASSERT_EQ(10, Popup().m_iItemCount);
  // Each entry holds the starting slot, the move and the slot expected after it. With 10 slots a
  // row step is 5, so 2 goes to 7 and 7 wraps to 2, while a column step runs through the whole
  // list, from 9 to 0 and back.
  ExpectSelectionMoves(Popup(), {{2, &EScrapBookPopup::IncrementMenuSelectionRow, 7},
                                 {7, &EScrapBookPopup::IncrementMenuSelectionRow, 2},
                                 {7, &EScrapBookPopup::DecrementMenuSelectionRow, 2},
                                 {2, &EScrapBookPopup::DecrementMenuSelectionRow, 7},
                                 {9, &EScrapBookPopup::IncrementTabSelectionColumn, 0},
                                 {0, &EScrapBookPopup::DecrementTabSelectionColumn, 9}});
  Popup().InitMenu(Envelope("ZZ"));  // 3 slots: no row to step to
  Draw(Popup());
  Popup().m_iSelectedRow = 1;
  Sounds();
  Popup().IncrementMenuSelectionRow();
  Popup().DecrementMenuSelectionRow();
  EXPECT_EQ(1, Popup().m_iSelectedRow);
  EXPECT_TRUE(Sounds().empty());
}

TEST_F(ScrapbookPages, AChosenVaultGoesToTheScrapbookHandler) {
  EScriptObject* pHandler = Object("ScrapbookHandler", nullptr);
  ASSERT_NE(nullptr, pHandler);
  m_pH->Listen(pHandler, "ScrapbookActivate");
  Sheet().RegisterScrapbookItem("/GLZD101TO/", "vault one", "NI");
  Popup().InitMenu(Envelope("NI"));
  // The row is set by hand, so a Draw follows before m_pSelectedItem is read and the slot is
  // chosen.
  Popup().m_iSelectedRow = 1;  // the missing second vault
  Draw(Popup());
  EXPECT_EQ(nullptr, Popup().m_pSelectedItem);
  Popup().ItemSelected();
  EXPECT_TRUE(m_pH->TakeLog().empty());

  Popup().m_iSelectedRow = 0;
  Draw(Popup());
  ASSERT_NE(nullptr, Popup().m_pSelectedItem);
  Popup().ItemSelected();
  const std::vector<std::string> log = m_pH->TakeLog();
  ASSERT_EQ(1u, log.size());
  // The message comes before the label, the reverse of the order in RegisterScrapbookItem, and the
  // label arrives as its text code, not as the localised text. Only the start of the log entry is
  // compared.
  EXPECT_EQ(0u, log[0].find("ScrapbookActivate(vault one,/GLZD101TO/)")) << log[0];
}

// The description holds 49 characters whatever the two texts it joins.
TEST_F(ScrapbookPages, TheDescriptionIsBounded) {
  // With 200 letters in the label the joined text passes 49 characters whatever the length of the
  // localised first line, so the cut is always put to use.
  const std::string label(200, 'L');
  Sheet().RegisterScrapbookItem(label.c_str(), "m", "NI");
  Popup().InitMenu(Envelope("NI"));
  Popup().m_iSelectedRow = 0;
  Draw(Popup());
  const std::string first = App().LookupLocalizedString("/GLZD549TO/");
  const std::string expected = (first + "\n" + label).substr(0, 49);
  EXPECT_EQ(expected, Popup().m_szDescription);
}

}  // namespace

// The journal page: its flight out of the hand and back, the page turns and
// tabs with their tutorials, the select action, the map and figment
// look-ups, and the hand-drawn primitives.
#include "JournalBench.h"

#include <cmath>

#include "Game/FigmentControlHandler.h"

namespace {

using journaltest::JournalBench;

// Drives the real journal page through timed frames and checks what the bench recorded: sprites,
// texts, curves and sound calls. Open brings the page to its settled state for the tests that
// start from an open journal, while Count and ShowsText read the recording as it stands after the
// last frame. Time moves only through Frame, given in milliseconds, so a test picks its moment in
// the flight or in a page turn by adding up frames. The tests that draw primitives call the page
// directly and set its timers by hand.
class JournalPage : public JournalBench {
protected:
  // Opens the journal on a tab and flies it open.
  void Open(int iTab = 0) {
    Menu().ShowInGame(iTab);
    Frame(16.0f);
    // Twelve frames make 0.6 s, past the 0.5 s the flight takes. The 16 ms frame before them
    // starts the flight and adds nothing to it.
    for (int i = 0; i < 12; ++i) Frame(50.0f);
    ASSERT_TRUE(Journal().IsMenuAnimDone());
  }
  int Count(uint32_t h) const { return (int)m_pRec->SpritesOf(h).size(); }
  bool ShowsText(const std::string& words) const {
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.text.find(words) != std::string::npos) return true;
    return false;
  }
};

TEST_F(JournalPage, FliesOpenFromTheHandAndBackIntoIt) {
  // Sounds hands over the calls logged so far and empties the log, so calling it here drops the
  // start-up's own entries.
  Sounds();
  Menu().ShowInGame(0);
  Frame(16.0f);
  EXPECT_TRUE(m_pRec->m_Sprites.empty()) << "the first frame draws nothing";
  std::vector<std::string> calls = Sounds();
  EXPECT_TRUE(Has(calls, "pausenonmenu"));
  EXPECT_TRUE(Has(calls, Play("JournalUp")));
  EXPECT_FALSE(Journal().IsMenuAnimDone());

  for (int i = 0; i < 5; ++i) Frame(50.0f);  // 0.25 s
  // The scale is the square of the elapsed share of 0.5 s: 0.25 s is half the flight, and 0.5 *
  // 0.5 = 0.25.
  EXPECT_NEAR(0.25f, Journal().GetScale(), 1e-4f);
  EXPECT_EQ(1, Count(MenuHandle(14))) << "opening frame entry 14";
  EXPECT_EQ(0, Count(MenuHandle(0)));
  EXPECT_FALSE(Journal().IsMenuAnimDone());
  for (int i = 0; i < 4; ++i) Frame(50.0f);  // 0.45 s
  const std::vector<OverlayRecorder::Sprite> half = m_pRec->SpritesOf(MenuHandle(0));
  ASSERT_EQ(1u, half.size());
  // At 0.45 s the share is 0.9 and its square 0.81, which multiplies the full-size scale of 1.2 by
  // 0.9.
  EXPECT_NEAR(1.2f * 0.81f, half[0].scale.x, 1e-4f);
  EXPECT_NEAR(0.9f * 0.81f, half[0].scale.y, 1e-4f);
  EXPECT_EQ(51u, half[0].layer);
  EXPECT_FALSE(Journal().IsMenuAnimDone());
  // The second frame takes the clock to 0.55 s, clear of any rounding in the sum at exactly 0.5 s.
  for (int i = 0; i < 2; ++i) Frame(50.0f);
  EXPECT_TRUE(Journal().IsMenuAnimDone());
  EXPECT_EQ(1.0f, Journal().GetScale());

  // Closing: "JournalDown", the map cues stopped, back to the game in the
  // first frame past 0.5 s.
  const uint32_t uZoom = m_pH->Sound().GetSoundCue("JournalMapZoomIn");
  // The cue is entered as playing by hand, so that going back has a map sound to stop.
  m_pH->Sound().m_Playing.push_back(uZoom);
  Sounds();
  Journal().GoBack();
  calls = Sounds();
  EXPECT_TRUE(Has(calls, Play("JournalDown")));
  EXPECT_TRUE(Has(calls, "stop " + std::to_string(uZoom) + " 0 0"));
  for (int i = 0; i < 9; ++i) Frame(50.0f);
  EXPECT_TRUE(Menu().IsInGameMenuActive());
  // Closing runs the same squared curve down from 1: after nine frames 0.81 is gone and 0.19 is
  // left.
  EXPECT_NEAR(1.0f - 0.81f, Journal().GetScale(), 1e-4f) << "shrinks again";
  Frame(50.0f);
  Frame(50.0f);
  EXPECT_FALSE(Menu().IsInGameMenuActive());
}

TEST_F(JournalPage, TheDebugPageIsAlwaysDoneAnimating) {
  Menu().ShowInGame(0);
  // No frame has run since the journal was shown, so the flight itself cannot be what makes the
  // animation count as done.
  Journal().SetVisiblePage(Journal().GetDebugMenu(), true);
  EXPECT_TRUE(Journal().IsDebugMenuActive());
  EXPECT_TRUE(Journal().IsMenuAnimDone());
}

TEST_F(JournalPage, TabsWrapWithTheirCueAndClicksOnTheCurrentTabDoNothing) {
  Open();
  // Six tabs, 0 to 5, with a wrap at both ends. The last case leaves tab 2 current, and the paused
  // check after the loop relies on that.
  struct Case {
    int from;
    bool next;
    int to;
  } cases[] = {{0, true, 1}, {4, true, 5}, {5, true, 0}, {0, false, 5}, {3, false, 2}};
  for (const Case& c : cases) {
    Journal().SetCurrentTab(c.from);
    // Empties the log after the tab was set directly, so the exact comparison below sees the cue
    // of this one step and nothing else.
    Sounds();
    if (c.next)
      Journal().IncrementTabSelectionColumn();
    else
      Journal().DecrementTabSelectionColumn();
    EXPECT_EQ(c.to, Journal().GetCurrentTab()) << c.from;
    EXPECT_EQ(std::vector<std::string>{Play("JournalTabs")}, Sounds()) << c.from;
    EXPECT_EQ(c.next, Journal().m_bTurnForward);
    // A tab change puts the turn's clock back to 0, so a turn starts from its first picture.
    EXPECT_EQ(0.0f, Journal().m_fPageTurnTime);
  }
  // Paused controls change no tab.
  Journal().PauseMenuControls(true);
  Journal().IncrementTabSelectionColumn();
  EXPECT_EQ(2, Journal().GetCurrentTab());
  Journal().PauseMenuControls(false);
}

TEST_F(JournalPage, PageTurnsShowTheirFramesAndTheNewTabForwardAtOnceBackwardAfter300ms) {
  Open();
  Journal().IncrementTabSelectionColumn();
  Frame(50.0f);
  // A turn lasts 300 ms and spreads over the five pictures 7 to 11. After 50 ms it is in the first
  // fifth, so picture 7 shows; after 150 ms it is in the third fifth, picture 9.
  EXPECT_EQ(1, Count(MenuHandle(7))) << "forward, p = 1/6";
  EXPECT_TRUE(ShowsText("GLZD294TO")) << "the new tab's title from the first frame";
  Frame(100.0f);
  EXPECT_EQ(1, Count(MenuHandle(9))) << "p = 0.5";
  EXPECT_EQ(65u, m_pRec->SpritesOf(MenuHandle(9))[0].layer);
  // This makes 350 ms in all, past the end of the turn, so none of its pictures may remain.
  Frame(200.0f);
  for (int i = 7; i <= 11; ++i) EXPECT_EQ(0, Count(MenuHandle(i))) << "turn over";

  Journal().DecrementTabSelectionColumn();
  Frame(50.0f);
  EXPECT_EQ(1, Count(MenuHandle(11))) << "backward starts from the last frame";
  EXPECT_FALSE(ShowsText("Zol")) << "the new tab waits for the turn";
  Frame(100.0f);
  EXPECT_EQ(1, Count(MenuHandle(9))) << "p = 0.5";
  EXPECT_FALSE(ShowsText("Zol"));
  Frame(200.0f);
  EXPECT_TRUE(ShowsText("Zol")) << "without a profile name the first tab is Zol's";
}

TEST_F(JournalPage, EachTabsTutorialIsRaisedOnceWhenTheTurnIsDone) {
  // The marks live under saved.Global in the script object, so the table is put in place before
  // the journal can raise anything.
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.saved = {Global = {}}"));
  auto seen = [&](int tab) {
    int v = 0;
    m_pH->GlobalScript()->GetTableValue(("saved.Global.bSeenJournalPage" + std::to_string(tab)).c_str(), v);
    return v;
  };
  Menu().ShowInGame(0);
  Frame(16.0f);
  // Nine frames reach 0.45 s of the 0.5 s flight; the three that follow reach 0.6 s.
  for (int i = 0; i < 9; ++i) Frame(50.0f);
  EXPECT_EQ(0, seen(0)) << "not before the journal is fully open";
  for (int i = 0; i < 3; ++i) Frame(50.0f);
  EXPECT_EQ(1, seen(0));
  EXPECT_TRUE(App().m_pTutorialBoxManager->IsActive());
  Journal().IncrementTabSelectionColumn();
  Frame(100.0f);
  EXPECT_EQ(0, seen(1)) << "not during the turn";
  // The turn has run 350 ms by now, past its 300, which is what lets the second tab's tutorial
  // through.
  Frame(250.0f);
  EXPECT_EQ(1, seen(1));
}

// Scripts that keep no "saved.Global" table still see each tab's tutorial
// once: the mark that it was seen makes its table, and the one box closes.
TEST_F(JournalPage, ATabsTutorialIsRaisedOnceWithoutASavedGlobalTable) {
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.saved = {}"));
  Menu().ShowInGame(0);
  Frame(16.0f);
  // A full second leaves many frames after the journal is open, enough for a tutorial raised again
  // per frame to pile up boxes.
  for (int i = 0; i < 20; ++i) Frame(50.0f);
  int seen = 0;
  m_pH->GlobalScript()->GetTableValue("saved.Global.bSeenJournalPage0", seen);
  EXPECT_EQ(1, seen);
  ASSERT_TRUE(App().m_pTutorialBoxManager->IsActive());
  Input cancel;
  cancel.m_aButtonPressed[kBUTTON_B] = 1;
  // A single press of B closes one box. Had a second one been raised, the manager would still be
  // active afterwards.
  App().m_pTutorialBoxManager->Handle_Controls(&cancel);
  EXPECT_FALSE(App().m_pTutorialBoxManager->IsActive()) << "one box, closed";
}

TEST_F(JournalPage, SelectingOnTheAreaTabOpensTheFigmentViewerOnlyWithFigments) {
  m_pH->InitRealModes();
  Open(1);
  Journal().SetCurrentTab(1);
  // The helper exists but counts no figments, so the first selection has to leave the control
  // handler alone. Raising the count to 1 is the one change before the second selection.
  EScriptObject* pHelper = Object("FigmentHelper", "self.nFigments = 0");
  ASSERT_NE(nullptr, pHelper);
  Journal().ItemSelected();
  EXPECT_NE((EControlHandler*)App().m_pFigmentControlHandler, App().GetUIControlHandler());
  ASSERT_TRUE(m_pH->Run(pHelper, "self.nFigments = 1"));
  Journal().ItemSelected();
  EXPECT_EQ((EControlHandler*)App().m_pFigmentControlHandler, App().GetUIControlHandler());
}

TEST_F(JournalPage, MapLevelsAndCollectedFigments) {
  struct Case {
    const char* level;
    // The level code is found anywhere in the name, as XCAKCX shows, and may be followed by more,
    // as in CALI_Night. Starting with CA is not enough, since CABU has no map, and an empty name
    // has none either.
    bool map;
  } cases[] = {{"CALI_Night", true}, {"XCAKCX", true}, {"CABU", false}, {"CAJA", true}, {"", false}};
  for (const Case& c : cases) {
    snprintf(App().m_szCurrentLevelName, sizeof(App().m_szCurrentLevelName), "%s", c.level);
    EXPECT_EQ(c.map, Journal().IsMapAvailable()) << c.level;
  }
  snprintf(App().m_szCurrentLevelName, sizeof(App().m_szCurrentLevelName), "CAKC");
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.saved = {CAKC = {GIOCollectibles = {}}}"));
  for (unsigned bit : {0u, 2u, 3u, 5u})  // 45
    ASSERT_TRUE(App().GetScriptVM()->SetScriptTableBitfield(m_pH->GlobalScript(), "saved.CAKC.GIOCollectibles", bit, true));
  // Four bits are set by now, yet the count is 0, because the number of figments to look at comes
  // from the helper. This check has to stay ahead of the line that creates it.
  EXPECT_EQ(0, EInGamePage::GetCollectedFigmentCount()) << "no FigmentHelper";
  ASSERT_NE(nullptr, Object("FigmentHelper", "self.nFigments = 5"));
  EXPECT_EQ(3, EInGamePage::GetCollectedFigmentCount()) << "45 = 101101b: bits 0, 2 and 3 of the first five";
}

TEST_F(JournalPage, CurvedUnderlineAndFlashingBoxes) {
  // Full scale, so the expected points are plain offsets from the point given.
  Journal().m_fScale = 1.0f;
  Journal().DrawCurvedUnderline(EVec2(100.0f, 200.0f), 50.0f, 52);
  ASSERT_EQ(1u, m_pRec->m_Curves.size());
  // From its tail 2 under the point given the stroke rises 12 and comes
  // down again to 8: the callers give a point under their heading's letters.
  const EVec2 want[10] = {EVec2(35, 202),  EVec2(36, 202),  EVec2(90, 194),  EVec2(105, 192), EVec2(120, 191),
                          EVec2(135, 190), EVec2(150, 191), EVec2(165, 192), EVec2(175, 194), EVec2(177, 194)};
  const OverlayRecorder::Curve& curve = m_pRec->m_Curves[0];
  ASSERT_EQ(10u, curve.points.size());
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(want[i].x, curve.points[i].x, 1e-3f) << i;
    EXPECT_NEAR(want[i].y, curve.points[i].y, 1e-3f) << i;
  }
  EXPECT_NEAR(0.35f, curve.width, 1e-6f);

  // Every flashing box of a frame shares the phase: at 450 ms of 900 with
  // the toggle 0, half way from (52, 83, 0) to (229, 253, 179).
  m_pRec->Clear();
  // Half of the 900 ms period gives the mean of the two colours: (52 + 229) / 2 = 140.5, (83 +
  // 253) / 2 = 168 and (0 + 179) / 2 = 89.5.
  Journal().m_afFrameTimer[0] = 450.0f;
  Journal().DrawFlashingBox(EVec2(100, 100), EVec2(80, 30), 107);
  Journal().DrawFlashingBox(EVec2(300, 100), EVec2(40, 30), 107);
  // Four strokes for each of the two boxes.
  ASSERT_EQ(8u, m_pRec->m_Curves.size());
  for (const OverlayRecorder::Curve& c : m_pRec->m_Curves) {
    EXPECT_EQ(6, c.count);
    EXPECT_NEAR(140.5f / 255.0f, c.colour.x, 1e-5f);
    EXPECT_NEAR(168.0f / 255.0f, c.colour.y, 1e-5f);
    EXPECT_NEAR(89.5f / 255.0f, c.colour.z, 1e-5f);
  }
  // The period ends once for the frame: both boxes end on the same colour,
  // and the toggle flips once.
  m_pRec->Clear();
  // One millisecond past the period, so the first box drawn ends it.
  Journal().m_afFrameTimer[0] = 901.0f;
  Journal().DrawFlashingBox(EVec2(100, 100), EVec2(80, 30), 107);
  EXPECT_EQ(1, EInGamePage::s_iBoxToggle);
  Journal().DrawFlashingBox(EVec2(300, 100), EVec2(40, 30), 107);
  // A flip for each box would bring the toggle back to 0 here and set the two boxes in opposite
  // phases.
  EXPECT_EQ(1, EInGamePage::s_iBoxToggle);
  EXPECT_NEAR(229.0f / 255.0f, m_pRec->m_Curves[0].colour.x, 1e-5f);
}

}  // namespace

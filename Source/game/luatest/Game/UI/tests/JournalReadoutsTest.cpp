// The HUD's journal read-outs and rank-up banners: the new-goal and
// completed-goal displays, the journal icon and the item flying into it,
// and the two kinds of banner with their collectible fade and bursts.
#include "HUDBench.h"

#include <cmath>

#include "Game/ScreenOverlays.h"
#include "Game/UI/GoalDisplays.h"
#include "Game/UI/RankupCheering.h"
#include "VERirezo/Font.h"

namespace {

using hudtest::HUDBench;
typedef EUserInterfaceManager UIM;

// Most tests here render one display by itself through PartFrame, so each step of time is exact
// and the recorder holds nothing but that display's output. Those that need the whole HUD use the
// bench's Frame instead.
class JournalReadouts : public HUDBench {
protected:
  void SetUp() override {
    HUDBench::SetUp();
    // The base set-up may have skipped or failed without a usable application, so nothing below
    // may run then.
    if (IsSkipped() || HasFatalFailure()) return;
    App().m_iZolFont = (int)App().LoadFont("fonts\\ZolNotebook.twf");
    // The fixture owns this manager, which the strike-through lines need: it is started here, and
    // shut down and deleted in TearDown.
    App().m_p2DLinesManager = new E2DLinesManager();
    App().m_p2DLinesManager->StartUp();
    // The toggle is static and outlives a banner, so it is put back to a known value for each
    // test.
    ERankupCheering::s_bBurstToggle = true;
    // Cues are looked up by the displays' start-up.
    UI().Setup();
  }
  void TearDown() override {
    // After a skipped set-up the harness or the manager may be null. The manager goes before the
    // base class takes down the rest.
    if (m_pH && App().m_p2DLinesManager) {
      App().m_p2DLinesManager->Shutdown();
      delete App().m_p2DLinesManager;
      App().m_p2DLinesManager = nullptr;
    }
    HUDBench::TearDown();
  }
  // One frame of a part alone on real and simulated time.
  template <class T>
  void PartFrame(T& part, float ms) {
    // Both clocks get the same step, in seconds, so it does not matter which one the part reads.
    // Clearing the recorder first means later checks see this frame alone.
    App().m_fRealDeltaTime = ms / 1000.0f;
    App().m_fSimDeltaTime = ms / 1000.0f;
    m_pRec->Clear();
    App().m_pSpriteManager->ResetFrame();
    part.Render();
  }
  // Counts how often a cue was played. The sound recorder numbers cues by their place in the name
  // list, starting from 1, so the third name is looked for as "play 3 0 0". A name not in the list
  // leaves the line empty and so matches no play call.
  int Plays(const char* szCue) {
    const std::vector<std::string>& names = m_pH->Sound().m_CueNames;
    std::string line;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == szCue) line = "play " + std::to_string(i + 1) + " 0 0";
    int n = 0;
    for (const std::string& c : m_pH->Sound().m_Calls) n += c == line;
    return n;
  }
  // Looks for the words inside a single recorded text, so they have to be short enough not to be
  // wrapped over two lines.
  bool ShowsGoal(const std::string& words) const {
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.text.find(words) != std::string::npos) return true;
    return false;
  }
  const char* kTHREE =
      "a goal text long enough that the main font wraps it into three lines at the width of the read-out, "
      "which takes a good many words";
};

// Follows the read-out through its phases: 300 ms sliding in, 5,000 ms of hold, 400 ms while the
// journal icon comes up, 400 ms sliding into it and 400 ms to finish.
TEST_F(JournalReadouts, ANewGoalSlidesOnHoldsAndSlidesIntoTheJournal) {
  ENewGoalDisplay goal;
  goal.Startup();
  goal.AddGoal(kTHREE);
  ASSERT_EQ(3, goal.m_aLines.Num());
  const float w = goal.m_fTextWidth;
  PartFrame(goal, 150.0f);
  EXPECT_EQ(0, Plays("GoalAppear")) << "not on the first frame";
  // The text starts its own width left of the screen and travels to x = 320. After 150 of 300 ms
  // it is half way.
  EXPECT_NEAR(-w + (320.0f + w) * 0.5f, goal.m_vTextPosition.x, 1e-3f);
  ASSERT_EQ(3u, m_pRec->m_Texts.size());
  EXPECT_EQ(110.0f, m_pRec->m_Texts[0].y);
  EXPECT_EQ(135.0f, m_pRec->m_Texts[1].y) << "lines 25 apart";
  PartFrame(goal, 150.0f);
  EXPECT_EQ(1, Plays("GoalAppear"));
  EXPECT_EQ(1, goal.m_iPhase);
  EXPECT_EQ(EVec2(320.0f, 110.0f), goal.m_vTextPosition);
  // Fifty frames add up to exactly 5,000 ms and the hold still stands; the phase changes on the
  // frame after.
  for (int k = 0; k < 50; ++k) PartFrame(goal, 100.0f);
  EXPECT_EQ(1, goal.m_iPhase) << "5,000 ms on display";
  PartFrame(goal, 100.0f);
  EXPECT_EQ(2, goal.m_iPhase);
  for (int k = 0; k < 3; ++k) PartFrame(goal, 100.0f);
  const std::vector<OverlayRecorder::Sprite> icon = Of(UIM::kTEX_JournalIcon);
  ASSERT_EQ(1u, icon.size());
  EXPECT_EQ(EVec2(500.0f, 70.0f), EVec2(icon[0].x, icon[0].y));
  EXPECT_EQ(EVec2(0.85f, 0.85f), icon[0].scale);
  PartFrame(goal, 100.0f);
  EXPECT_EQ(3, goal.m_iPhase);
  PartFrame(goal, 200.0f);
  EXPECT_EQ(1, Plays("GoalSlide"));
  EXPECT_NEAR(0.5f, goal.m_fClipFactor, 1e-5f);
  // The slide runs from 320 to the text width plus 365, so 200 of 400 ms give the midpoint, with
  // the clip factor at 0.5 to match.
  EXPECT_NEAR(320.0f + (w + 365.0f - 320.0f) * 0.5f, goal.m_vTextPosition.x, 1e-3f);
  PartFrame(goal, 200.0f);
  EXPECT_EQ(4, goal.m_iPhase);
  EXPECT_EQ(1, Plays("GoalSlide")) << "once";
  for (int k = 0; k < 3; ++k) PartFrame(goal, 100.0f);
  EXPECT_FALSE(goal.IsDone());
  PartFrame(goal, 100.0f);
  EXPECT_TRUE(goal.IsDone());
}

// The goal is queued first and the inventory opened on top of it, which shows that a waiting goal
// is held back and not lost.
TEST_F(JournalReadouts, GoalReadoutsWaitWhileTheInventoryIsUp) {
  UI().AddGoalDisplay("a new goal");
  UI().DisplayInventory(true, true);
  for (int k = 0; k < 10; ++k) {
    Frame(100.0f);
    EXPECT_FALSE(ShowsGoal("a new goal")) << k;
  }
  // The loop is limited to 60 frames, so an inventory that never fades makes the next check fail
  // instead of hanging the test.
  for (int k = 0; k < 60 && UI().GetInventoryAlpha() > 0.0f; ++k) Frame(100.0f);
  ASSERT_EQ(0.0f, UI().GetInventoryAlpha());
  Frame(100.0f);
  EXPECT_TRUE(ShowsGoal("a new goal")) << "back once the inventory alpha is 0";
}

// The 2,000 ms of scratching are shared equally among the wrapped lines, one line after the other,
// under a single sound.
TEST_F(JournalReadouts, ACompletedGoalIsStruckThroughLineByLine) {
  ECompletedGoalDisplay goal;
  goal.Startup();
  goal.AddGoal(kTHREE);
  ASSERT_EQ(3, goal.m_aLines.Num());
  for (int k = 0; k < 3; ++k) PartFrame(goal, 100.0f);
  EXPECT_EQ(1, goal.m_iPhase);
  ASSERT_EQ(3u, m_pRec->m_Texts.size());
  EXPECT_EQ(115.0f, m_pRec->m_Texts[0].y);
  EXPECT_EQ(137.0f, m_pRec->m_Texts[1].y) << "lines 22 apart";
  // 2,000 ms for three lines: 667 ms each.
  PartFrame(goal, 1000.0f);
  // A strike is recorded for each of the three lines, including the third, which has no length
  // yet.
  ASSERT_EQ(3u, m_pRec->m_Lines.size());
  const float per = 2000.0f / 3.0f;
  // After 1,000 ms the first line is complete, the second has used 333 of its 667 ms and is half
  // struck, and the third has not begun.
  const float progress[3] = {1.0f, (1000.0f - per) / per, 0.0f};
  for (int i = 0; i < 3; ++i) {
    const OverlayRecorder::Line& l = m_pRec->m_Lines[i];
    // The full strike is the line's width in the notebook font times 0.8, measured here
    // independently of the display.
    const float full = (float)App().GetFont((unsigned)App().m_iZolFont)->TextLength(*goal.m_aLines[i]) * 0.8f;
    EXPECT_EQ(m_pRec->m_Texts[i].y - 8.0f, l.from.y) << i;
    EXPECT_FLOAT_EQ(0.2f, l.width);
    EXPECT_NEAR(progress[i] * full, l.to.x - l.from.x, 1e-2f) << i;
  }
  EXPECT_EQ(1, Plays("GoalScratch"));
  PartFrame(goal, 1000.0f);
  EXPECT_EQ(1, Plays("GoalScratch")) << "once";
  PartFrame(goal, 600.0f);
  EXPECT_EQ(5, goal.m_iPhase);
  for (int k = 0; k < 5; ++k) PartFrame(goal, 100.0f);
  EXPECT_FALSE(goal.IsDone());
  PartFrame(goal, 100.0f);
  EXPECT_TRUE(goal.IsDone());
}

// The first part times the icon by itself. The second follows an item that grows, holds with its
// label, calls up the icon and flies into it, and whose landing starts a fade on the power banner.
TEST_F(JournalReadouts, TheJournalIconAndAnItemFlyingIntoIt) {
  EJournalDisplay journal;
  // The first value is the fade time and the second the delay to the fade-out, counted from this
  // call: 150 of 300 ms give alpha 0.5.
  journal.ShowJournalIcon(300.0f, 1600.0f);
  PartFrame(journal, 150.0f);
  EXPECT_NEAR(0.5f, Of(UIM::kTEX_JournalIcon)[0].colour.w, 1e-5f);
  for (int k = 0; k < 9; ++k) PartFrame(journal, 150.0f);  // 1,500 ms
  EXPECT_EQ(0.0f, journal.m_fIconFadingOut);
  PartFrame(journal, 100.0f);  // 1,600 ms
  EXPECT_EQ(1.0f, journal.m_fIconFadingOut) << "the fade-out starts 1,600 ms after the call";
  PartFrame(journal, 150.0f);
  EXPECT_NEAR(0.5f, Of(UIM::kTEX_JournalIcon)[0].colour.w, 1e-5f);
  for (int k = 0; k < 3; ++k) PartFrame(journal, 150.0f);
  EXPECT_FALSE(journal.m_bIconShowing);

  // A 4,300 ms flight.
  ERankupCheering* pBanner = UI().GetRankupCheering(1);
  // A banner of kind 0 ignores fade requests, so banner 1 is given a kind before the item lands.
  pBanner->InitCheeringNewPower(EVec2(0, 0), nullptr, 0);
  const uint32_t hItem = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 64, 64, 1, 0);
  journal.AddCollectible("A lantern", hItem, EVec2(100.0f, 300.0f), EVec2(200.0f, 200.0f), 4300.0f);
  PartFrame(journal, 215.0f);
  // The item grows from 0.2 to 0.64 in the first 430 ms, so 215 ms add half of 0.44.
  EXPECT_NEAR(0.2f + 0.44f * 0.5f, m_pRec->SpritesOf(hItem)[0].scale.x, 1e-5f);
  PartFrame(journal, 215.0f);  // 430 ms
  EXPECT_NEAR(0.64f, m_pRec->SpritesOf(hItem)[0].scale.x, 1e-5f);
  EXPECT_EQ(EVec2(200.0f, 200.0f), EVec2(m_pRec->SpritesOf(hItem)[0].x, m_pRec->SpritesOf(hItem)[0].y));
  PartFrame(journal, 2900.0f);  // 3,330 ms: label still up
  EXPECT_FALSE(m_pRec->m_Texts.empty());
  EXPECT_FALSE(journal.m_bIconShowing);
  PartFrame(journal, 5.0f);  // 3,335 ms: past t2 = 0.9
  EXPECT_TRUE(m_pRec->m_Texts.empty());
  PartFrame(journal, 315.0f);  // 3,650 ms: not flying yet
  EXPECT_TRUE(journal.m_bIconShowing) << "the icon came up";
  EXPECT_EQ(EVec2(200.0f, 200.0f), EVec2(m_pRec->SpritesOf(hItem)[0].x, m_pRec->SpritesOf(hItem)[0].y));
  PartFrame(journal, 10.0f);  // 3,660 ms
  EXPECT_NE(200.0f, m_pRec->SpritesOf(hItem)[0].x);
  // This brings the flight to 4,299 ms, one millisecond short of landing, so the next frame pins
  // the end exactly.
  PartFrame(journal, 639.0f);
  EXPECT_TRUE(journal.m_bItemActive);
  PartFrame(journal, 1.0f);  // 4,300 ms
  EXPECT_FALSE(journal.m_bItemActive);
  // The item is still drawn on the frame it lands, at its target, although it is no longer active.
  EXPECT_EQ(EVec2(506.0f, 228.0f), EVec2(m_pRec->SpritesOf(hItem)[0].x, m_pRec->SpritesOf(hItem)[0].y));
  // Landing hands over to the banner, whose collectible fades over 2,000 ms after a wait of 1,000
  // ms.
  EXPECT_TRUE(pBanner->m_bFading);
  EXPECT_EQ(2000.0f, pBanner->m_fFadeTime);
  EXPECT_EQ(1000.0f, pBanner->m_fFadeDelay);
  EXPECT_FALSE(pBanner->m_bFadeReverse);
  m_pRenderer->DeleteTexture(hItem, true);
}

// IsDone turns true when the hold is over, while the banner still has its shrinking to draw. The
// kind going back to none marks the real end.
TEST_F(JournalReadouts, APlainBannerSlidesInHoldsAndShrinksAway) {
  ERankupCheering& banner = *UI().GetRankupCheering(0);
  banner.InitCheeringNoPower(EVec2(320.0f, 600.0f), "Rank 5!");
  PartFrame(banner, 250.0f);
  // The slide takes 500 ms and scales the text up to 0.85, so half the time gives half of that.
  EXPECT_NEAR(0.5f * 0.85f, m_pRec->m_Texts[0].scale.x, 1e-5f);
  PartFrame(banner, 250.0f);
  ASSERT_EQ(2u, m_pRec->m_Texts.size());
  EXPECT_EQ(std::string(App().LookupLocalizedString("/GLZD362TO/")), m_pRec->m_Texts[0].text);
  EXPECT_EQ("Rank 5!", m_pRec->m_Texts[1].text);
  EXPECT_EQ(9u, m_pRec->m_Texts[0].flags);
  EXPECT_EQ(2, banner.m_iPhase);
  for (int k = 0; k < 30; ++k) PartFrame(banner, 100.0f);  // 3,500 ms
  EXPECT_FALSE(banner.IsDone());
  PartFrame(banner, 1.0f);
  EXPECT_TRUE(banner.IsDone()) << "done from 3,500 ms";
  // The total is now 3,750 ms, half way through a 500 ms shrink that began at 3,500 ms.
  PartFrame(banner, 249.0f);
  EXPECT_NEAR(0.5f * 0.85f, m_pRec->m_Texts[0].scale.x, 1e-4f) << "shrinking";
  PartFrame(banner, 251.0f);
  EXPECT_EQ(ERankupCheering::kKIND_NONE, banner.m_iKind);
}

// Unlike the plain banner, this one does not end by itself: it settles in phase 3 with its picture
// up and bursts repeating until RemoveCheering is called.
TEST_F(JournalReadouts, APowerBannerFliesItsPictureUpAndKeepsItBetweenBursts) {
  ERankupCheering& banner = *UI().GetRankupCheering(1);
  const uint32_t hPower = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 64, 64, 1, 0);
  banner.SetCollectibleAlpha(500.0f, true, 0.0f);
  EXPECT_FALSE(banner.m_bFading) << "nothing for a banner of kind 0";
  banner.InitCheeringNewPower(EVec2(320.0f, 600.0f), "/GLZX999TO/", hPower);
  PartFrame(banner, 500.0f);
  std::vector<std::string> texts;
  for (const OverlayRecorder::Text& t : m_pRec->m_Texts) texts.push_back(t.text);
  EXPECT_EQ((std::vector<std::string>{App().LookupLocalizedString("/GLZD362TO/"),
                                      App().LookupLocalizedString("/GLZC008TO/"),
                                      App().LookupLocalizedString("/GLZF027TO/")}),
            texts)
      << "the line is always /GLZF027TO/";
  for (int k = 0; k < 35; ++k) PartFrame(banner, 100.0f);  // 4,000 ms
  EXPECT_EQ(3, banner.m_iPhase);
  const std::vector<OverlayRecorder::Sprite> picture = m_pRec->SpritesOf(hPower);
  ASSERT_EQ(1u, picture.size());
  EXPECT_NEAR(497.0f, picture[0].x, 1e-3f);
  EXPECT_NEAR(225.0f, picture[0].y, 1e-3f);
  const uint32_t hBurst = App().m_pGameTextureManager->GetTextureHandle(banner.m_idBurstTexture);
  std::vector<OverlayRecorder::Sprite> bursts = m_pRec->SpritesOf(hBurst);
  ASSERT_EQ(2u, bursts.size());
  EXPECT_EQ(EVec2(2.2f, 2.2f), bursts[0].scale);
  // The two bursts share one texture and turn in opposite directions by the same angle.
  EXPECT_EQ(-bursts[0].rotation, bursts[1].rotation);

  // The bursts alternate 3,000 and 5,000 ms, 3,000 first.
  ERankupCheering::s_bBurstToggle = true;
  // Starting the pulse clock at 0 makes the frame counts below exact, whatever the banner did
  // before.
  banner.m_fPulseTimer = 0.0f;
  for (int k = 0; k < 30; ++k) PartFrame(banner, 100.0f);
  EXPECT_TRUE(ERankupCheering::s_bBurstToggle);
  PartFrame(banner, 100.0f);
  EXPECT_FALSE(ERankupCheering::s_bBurstToggle);
  // The clock starts again from 0 at each flip and does not carry the extra 100 ms over: fifty
  // more frames make exactly 5,000 ms and still do not flip it.
  for (int k = 0; k < 50; ++k) PartFrame(banner, 100.0f);
  EXPECT_FALSE(ERankupCheering::s_bBurstToggle);
  PartFrame(banner, 100.0f);
  EXPECT_TRUE(ERankupCheering::s_bBurstToggle);

  // The clairvoyance cloud hides the banner and stops its burst clocks.
  App().m_bClairvoyanceActive = true;
  // The values are taken before the hidden frame, to show that the spin stands still while the
  // banner's main timer goes on.
  const float spin = banner.m_fSpinTimer, timer = banner.m_fTimer;
  PartFrame(banner, 100.0f);
  EXPECT_TRUE(m_pRec->m_Sprites.empty());
  EXPECT_EQ(spin, banner.m_fSpinTimer);
  EXPECT_EQ(timer + 100.0f, banner.m_fTimer);
  App().m_bClairvoyanceActive = false;

  banner.SetCollectibleAlpha(0.0f, true, 0.0f);
  EXPECT_EQ(100.0f, banner.m_fFadeTime) << "a time of 0 fades over 100 ms";
  // Skips the entrance by jumping to the phase and time that the banner reached above after 4,000
  // ms of playing.
  banner.SetCheerToBling();
  EXPECT_EQ(3, banner.m_iPhase);
  EXPECT_EQ(4000.0f, banner.m_fTimer);
  banner.RemoveCheering();
  EXPECT_TRUE(banner.IsDone());
  m_pRenderer->DeleteTexture(hPower, true);
}

}  // namespace

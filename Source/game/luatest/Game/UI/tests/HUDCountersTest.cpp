// The HUD's counters: item flights into the arrowhead and psi-card counters,
// counting down, the rank counter's figments and wrap, and the health bar.
#include "HUDBench.h"

#include <cmath>

#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"

namespace {

using hudtest::HUDBench;
typedef EUserInterfaceManager UIM;

const float kPi = 3.14159265f;

// The tests step the counters in two ways: Frame() runs and records the whole HUD, while a direct
// frameMove() advances one counter by the m_fSimDeltaTime set beforehand. They also write counter
// fields to start from a chosen state, so they depend on the units of those fields, some in
// seconds and some in ms.
class HUDCounters : public HUDBench {
protected:
  EUserItems* Arrow() { return UI().GetArrowHead(); }
  ERankCounter* Rank() { return UI().GetRankCounter(); }
  EHealthBar* Bar() { return UI().GetHealthBar(); }
  std::vector<OverlayRecorder::Sprite> OnLayer(unsigned layer, uint32_t hTexture) const {
    std::vector<OverlayRecorder::Sprite> out;
    for (const OverlayRecorder::Sprite& s : m_pRec->SpritesOf(hTexture))
      if (s.layer == layer) out.push_back(s);
    return out;
  }
};

// The end points are compared exactly, not nearly, because a landed item is later expected to sit
// precisely on its counter's home position. At t = 0.5 the four points weigh 1/8, 3/8, 3/8 and
// 1/8, which puts x at about 172.8.
TEST_F(HUDCounters, BezierEndsExactlyOnItsLastPoint) {
  const EVec2 p[4] = {EVec2(13.7f, -180.1f), EVec2(100.0f, -180.0f), EVec2(200.3f, 700.0f), EVec2(468.0f, 95.0f)};
  EXPECT_EQ(p[3], bezier(1.0f, p[0], p[1], p[2], p[3]));
  EXPECT_EQ(p[0], bezier(0.0f, p[0], p[1], p[2], p[3]));
  const EVec2 mid = bezier(0.5f, p[0], p[1], p[2], p[3]);
  EXPECT_NEAR(0.125f * p[0].x + 0.375f * p[1].x + 0.375f * p[2].x + 0.125f * p[3].x, mid.x, 1e-3f);
}

TEST_F(HUDCounters, ANegativeAmountCountsDownOneEvery30msOnceVisibleAndNeverBelowZero) {
  Stat("arrowheads", "5");
  Arrow()->SetNumCollectibles(5);
  Arrow()->AddCollectible(-3, nullptr, false);
  EXPECT_EQ(5, Arrow()->GetCount()) << "nothing flies, nothing counts yet";
  EXPECT_EQ(1.0f, Arrow()->GetAlpha());
  EXPECT_EQ(kUSERITEMS_IDLE, Arrow()->m_iDisplayState);
  struct Case {
    float ms;
    float alpha;
    // Frames of the given length needed to take one off. 31 ms passes the 30 ms limit in a single
    // frame; 29 ms needs a second one (58 ms), so four frames give two steps. Alpha 0.29 is just
    // too faint to count and 0.3 is just enough.
    int framesPerStep;  // 0: no step
  } cases[] = {{31.0f, 1.0f, 1}, {29.0f, 1.0f, 2}, {31.0f, 0.29f, 0}, {31.0f, 0.3f, 1}};
  for (const Case& c : cases) {
    Arrow()->SetNumCollectibles(5);
    Arrow()->m_iPendingChange = -3;
    Arrow()->m_fCountDownTime = 0.0f;
    App().m_fSimDeltaTime = c.ms / 1000.0f;
    for (int frame = 1; frame <= 4; ++frame) {
      // Alpha is set again before each step, so that any fading inside frameMove() cannot carry a
      // case across the 0.3 limit.
      Arrow()->m_fAlpha = c.alpha;
      Arrow()->frameMove();
      // Only three are pending, so the fourth 31 ms frame must change nothing and the count stays
      // at 2.
      const int steps = c.framesPerStep ? std::min(3, frame / c.framesPerStep) : 0;
      EXPECT_EQ(5 - steps, Arrow()->GetCount()) << c.ms << " ms, alpha " << c.alpha << ", frame " << frame;
    }
  }
  // Two items against five to take off: the count stops at 0, and the rest of the pending change
  // must be cleared too, or it would eat into items collected later.
  Arrow()->SetNumCollectibles(2);
  Arrow()->m_iPendingChange = -5;
  App().m_fSimDeltaTime = 0.031f;
  for (int frame = 0; frame < 6; ++frame) Arrow()->frameMove();
  EXPECT_EQ(0, Arrow()->GetCount());
  EXPECT_EQ(0, Arrow()->m_iPendingChange);
}

TEST_F(HUDCounters, AnItemCountsWhenItLandsAndTheDigitsPop) {
  struct Case {
    bool psi;
    EVec2 home;
    // Distance from the counter's home x to the number's x; the number sits 15 below the home y in
    // both counters.
    float numberX;
  } cases[] = {{false, EVec2(468.0f, 95.0f), 50.0f}, {true, EVec2(481.0f, 142.0f), 40.0f}};
  for (const Case& c : cases) {
    EUserItems* counter = c.psi ? UI().GetPsiCards() : UI().GetArrowHead();
    Stat(c.psi ? "cardsInInv" : "arrowheads", "2");
    counter->SetNumCollectibles(0);
    counter->AddCollectible(2, nullptr, false);
    EXPECT_EQ(kUSERITEMS_FLIGHTS, counter->m_iDisplayState);
    // A flight lasts 500 ms, so three frames of 125 ms reach only 375 ms and the amount must not
    // show up in the count yet.
    for (int frame = 1; frame <= 3; ++frame) {
      Frame(125.0f);
      EXPECT_EQ(0, counter->GetCount()) << "still flying at " << 125 * frame << " ms";
      EXPECT_TRUE(counter->m_aSlots[0].m_bActive);
    }
    Frame(125.0f);
    EXPECT_EQ(2, counter->GetCount()) << "landed at 500 ms";
    // An exact comparison works here because bezier() returns its last point unchanged at t = 1.
    EXPECT_EQ(c.home, counter->m_aSlots[0].m_vScreenPos);
    EXPECT_FALSE(counter->m_aSlots[0].m_bActive);
    EXPECT_EQ(2, counter->m_aSlots[0].m_iStage);
    // The number pops from 1.35 and settles at 1 after 400 ms.
    const uint32_t hTwo = Digit(2);
    std::vector<OverlayRecorder::Sprite> two = m_pRec->SpritesOf(hTwo);
    ASSERT_FALSE(two.empty());
    const OverlayRecorder::Sprite& d = two.back();
    // The landing frame already moves the pop on by its own 125 ms of 400, so the first scale seen
    // is about 1.272 rather than the full 1.35.
    EXPECT_NEAR(1.0f + (cosf(kPi * 125.0f / 400.0f) + 1.0f) / 2.0f * 0.35f, d.scale.x, 1e-5f);
    EXPECT_EQ(c.home.x + c.numberX, d.x);
    EXPECT_EQ(c.home.y + 15.0f, d.y);
    // 125 + 300 ms is past the 400 ms of the pop, so the scale must be exactly 1 and not merely
    // close to it.
    Frame(300.0f);
    EXPECT_EQ(1.0f, m_pRec->SpritesOf(hTwo).back().scale.x);
    // Ten seconds in all, enough for the counter to wait, fade out and return to the idle state
    // before the next case.
    for (int k = 0; k < 20; ++k) Frame(500.0f);
    EXPECT_EQ(kUSERITEMS_IDLE, counter->m_iDisplayState);
    EXPECT_EQ(0.0f, counter->GetAlpha());
  }
}

TEST_F(HUDCounters, TheSixthItemTakesSlotZeroAndTheEvictedAmountCountsAtOnce) {
  Stat("arrowheads", "21");
  // Amounts 1 to 5 fill the five slots and bring the next slot round to 0, where amount 1 is still
  // in flight. Having different amounts shows which one was evicted when the sixth arrives.
  for (int i = 1; i <= 5; ++i) Arrow()->AddCollectible(i, nullptr, true);
  EXPECT_EQ(0, Arrow()->GetCount());
  Arrow()->AddCollectible(6, nullptr, true);
  EXPECT_EQ(1, Arrow()->GetCount()) << "slot 0's amount is not lost";
  EXPECT_EQ(6, Arrow()->m_aSlots[0].m_iAmount);
  EXPECT_EQ(1, Arrow()->m_iNextSlot);
  // 800 ms lets the remaining flights land: 2 + 3 + 4 + 5 + 6 = 20, plus the 1 counted at the
  // eviction, makes 21.
  for (int k = 0; k < 8; ++k) Frame(100.0f);
  EXPECT_EQ(21, Arrow()->GetCount());
}

TEST_F(HUDCounters, LargeCountsDrawNoDigitsAndBossBattlesHideTheCountersWhileTheyCount) {
  struct Case {
    int count;
    size_t digits;
  } cases[] = {{9999, 4}, {10000, 0}, {12345, 0}};
  for (const Case& c : cases) {
    Stat("arrowheads", std::to_string(c.count));
    Arrow()->SetNumCollectibles(c.count);
    // Pinning puts the counter fully up at once, so a single frame draws it without waiting for a
    // fade-in.
    Arrow()->ScriptShowCollectable(true);
    Frame(16.0f);
    size_t n = 0;
    // Digits() gathers number pictures from the whole HUD, so the sum keeps to those on layer 3.
    // The comparison adds 1 for a match and 0 otherwise.
    for (const OverlayRecorder::Sprite& s : Digits()) n += s.layer == 3;
    EXPECT_EQ(c.digits, n) << c.count;
  }
  Arrow()->ScriptShowCollectable(false);
  EXPECT_EQ(0.0f, Arrow()->GetAlpha());

  Level("bBossBattle", "1");
  Stat("arrowheads", "1");
  Arrow()->SetNumCollectibles(0);
  Arrow()->AddCollectible(1, nullptr, false);
  // Six frames of 100 ms outlast the 500 ms flight. Hiding must affect only alpha and drawing; if
  // it stopped frameMove() as well, the item would be lost from the count.
  for (int k = 0; k < 6; ++k) {
    Frame(100.0f);
    EXPECT_EQ(0.0f, Arrow()->GetAlpha());
    EXPECT_TRUE(Of(UIM::kTEX_Arrowhead).empty());
  }
  EXPECT_EQ(1, Arrow()->GetCount()) << "the flight still lands and counts";
}

TEST_F(HUDCounters, ADeadCollectedEntityIsLetGo) {
  EMeshEntity* pItem = EMeshEntity::Create(App().m_pMainDomain, "Item");
  ASSERT_NE(nullptr, pItem);
  Stat("arrowheads", "1");
  // The entity is passed as not ready, so the slot keeps a pointer to it. The slot does not own
  // the entity and has to be told when it goes away.
  Arrow()->AddCollectible(1, pItem, false);
  EXPECT_EQ(pItem, Arrow()->m_aSlots[0].m_pEntity);
  // A dead entity is let go; the slot then flies at once.
  App().DelayedDelete(pItem);
  App().CleanupDestroyedEntities(false);
  // This has to follow the entity's removal and come before the next frame, which would otherwise
  // work with the stale pointer.
  UI().CleanupReferences();
  EXPECT_EQ(nullptr, Arrow()->m_aSlots[0].m_pEntity);
  for (int k = 0; k < 5; ++k) Frame(125.0f);
  EXPECT_EQ(1, Arrow()->GetCount());
}

// ---- Rank counter ----

TEST_F(HUDCounters, FigmentPlacesLieOnTheCircle) {
  ASSERT_EQ(15, Rank()->m_aPlaces.Num());
  EXPECT_NEAR(219.997f, Rank()->m_aPlaces[0].m_vPosition.x, 1e-3f);
  EXPECT_NEAR(439.665f, Rank()->m_aPlaces[0].m_vPosition.y, 1e-3f);
  for (int i = 0; i < 15; ++i) {
    // The places lie on a circle of radius 180 round (320, 290), half a radian apart. For place 0
    // the angle is 0.982, giving 320 - 100.003 = 219.997 and 290 + 149.665 = 439.665. Fourteen
    // steps make 7 radians, more than a full turn, so the last two places fall between earlier
    // ones instead of on top of them.
    const float a = 5.0f * kPi / 16.0f - 0.5f * (float)i;
    EXPECT_NEAR(320.0f - 180.0f * cosf(a), Rank()->m_aPlaces[i].m_vPosition.x, 1e-3f) << i;
    EXPECT_NEAR(290.0f + 180.0f * sinf(a), Rank()->m_aPlaces[i].m_vPosition.y, 1e-3f) << i;
    EXPECT_FALSE(Rank()->m_aPlaces[i].m_bInUse);
  }
}

TEST_F(HUDCounters, AFigmentGrowsPausesShrinksAndCountsOnArrival) {
  // The picture is 64 x 32, so a drawn size is the sprite's scale times these numbers; the checks
  // below turn scales back into pixels that way.
  const uint32_t hPicture = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 64, 32, 1, 0);
  Stat("figmentPoints", "10");
  Rank()->SetProgress(0);
  UI().InitProgressAnim(EVec2(300.0f, 200.0f), hPicture, EVec4(1.0f, 0.5f, 0.5f, 1.0f), 10);
  const EVec2 place = Rank()->m_aPlaces[0].m_vPosition;
  EXPECT_TRUE(Rank()->m_aPlaces[0].m_bInUse);
  // One figment lives for 2,200 ms: it has grown and is pausing at 800, has let its place go by
  // 1,400, arrives and counts at 1,800, then fades out over 400. Points and pool use are checked
  // in all 23 frames, so a count that came early or twice would show.
  for (int k = 1; k <= 23; ++k) {
    Frame(100.0f);
    const std::vector<OverlayRecorder::Sprite> pic = m_pRec->SpritesOf(hPicture);
    // The ASSERT also guards the pic[0] reads below, all of which are at frames up to 20; from
    // frame 22 on there is no sprite to read.
    if (k <= 21) {
      ASSERT_EQ(1u, pic.size()) << k;
    }
    EXPECT_EQ(k >= 18 ? 10 : 0, Rank()->m_iShownPoints) << "counted at 1,800 ms, not at " << k * 100;
    EXPECT_EQ(k >= 22 ? 0 : 1, Rank()->m_pFigments->GetNumUsed()) << "gone at 2,200 ms, not at " << k * 100;
    if (k == 8) {
      // Pausing: 100 x 50, its lower right corner on the place.
      EXPECT_NEAR(100.0f, 64.0f * pic[0].scale.x, 1e-3f);
      EXPECT_NEAR(50.0f, 32.0f * pic[0].scale.y, 1e-3f);
      EXPECT_NEAR(place.x - 100.0f, pic[0].x, 1e-3f);
      EXPECT_NEAR(place.y - 50.0f, pic[0].y, 1e-3f);
    }
    if (k == 18) {
      EXPECT_NEAR(50.0f, 64.0f * pic[0].scale.x, 1e-3f);
      EXPECT_NEAR(25.0f, 32.0f * pic[0].scale.y, 1e-3f);
      EXPECT_EQ(1.0f, pic[0].colour.w);
    }
    if (k == 20) {
      // Frame 20 is 200 ms into the fade, hence half alpha.
      EXPECT_NEAR(0.5f, pic[0].colour.w, 1e-5f) << "fading over 400 ms";
    }
    if (k == 14) {
      EXPECT_FALSE(Rank()->m_aPlaces[0].m_bInUse) << "the place is let go after the pause";
    }
  }
  m_pRenderer->DeleteTexture(hPicture, true);
}

TEST_F(HUDCounters, SixteenFigmentsShareTheFirstPlaceAndTheTwentyFirstIsDropped) {
  // Traces from the set-up must not be mixed with the one expected from the dropped figment.
  m_pH->m_Traces.clear();
  const uint32_t hPicture = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 16, 16, 1, 0);
  // One more than the pool of 20 holds, and more than the 15 places. Figments 0 to 14 get a place
  // of their own, 15 to 19 fall back on place 0, and the last is refused with a trace.
  for (int i = 0; i < 21; ++i) UI().InitProgressAnim(EVec2(10.0f, 10.0f), hPicture, EVec4(1, 1, 1, 1), 1);
  ERankCounter* r = Rank();
  EXPECT_EQ(20, r->m_pFigments->GetNumUsed());
  EXPECT_EQ(1, m_pH->CountTraces("On screen figments exceed array size"));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(&r->m_aPlaces[i], (*r->m_pFigments)[i].m_pSlot) << i;
  for (int i = 15; i < 20; ++i) EXPECT_EQ(&r->m_aPlaces[0], (*r->m_pFigments)[i].m_pSlot) << i;
  // A level unload counts what was in flight.
  r->UnloadLevel();
  // Each figment carries one point, so 20 are credited; the refused one adds nothing. The pool is
  // emptied as well, which is why the picture can be deleted afterwards.
  EXPECT_EQ(20, r->m_iShownPoints);
  EXPECT_EQ(0, r->m_pFigments->GetNumUsed());
  for (int i = 0; i < 15; ++i) EXPECT_FALSE(r->m_aPlaces[i].m_bInUse);
  m_pRenderer->DeleteTexture(hPicture, true);
}

TEST_F(HUDCounters, AHundredPointsWrapAndTellRankBling) {
  EScriptObject* pBling =
      App().GetScriptVM()->CreateScriptObject("HarnessLogger", "RankBling", nullptr, nullptr, false, true, false, false);
  ASSERT_NE(nullptr, pBling);
  Stat("figmentPoints", "0");
  // Exactly 100 is enough to wrap: the shown points go back to 0 and the script object named
  // "RankBling" gets one "Go" message.
  Rank()->SetProgress(100);
  Frame(16.0f);
  EXPECT_EQ(0, Rank()->m_iShownPoints);
  EXPECT_EQ(std::vector<std::string>{"Go(-)"}, m_pH->Queued(pBling));
  Frame(16.0f);
  EXPECT_EQ(1u, m_pH->Queued(pBling).size()) << "one wrap, one message";
  // A figment that takes the points to 100 wraps once it has arrived.
  Stat("figmentPoints", "0");
  Rank()->SetProgress(95);
  const uint32_t hPicture = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 16, 16, 1, 0);
  UI().InitProgressAnim(EVec2(10.0f, 10.0f), hPicture, EVec4(1, 1, 1, 1), 5);
  // The figment arrives in the 18th frame, at 1,800 ms, and that frame still shows 95 + 5 = 100.
  // The wrap comes one frame later, so both values can be seen in turn.
  for (int k = 0; k < 18; ++k) Frame(100.0f);
  EXPECT_EQ(100, Rank()->m_iShownPoints);
  Frame(100.0f);
  EXPECT_EQ(0, Rank()->m_iShownPoints);
  EXPECT_EQ(2u, m_pH->Queued(pBling).size());
  // TearDown() removes only the level script, so the test removes this object itself.
  App().GetScriptVM()->RemoveScript(pBling, true);
  m_pRenderer->DeleteTexture(hPicture, true);
}

TEST_F(HUDCounters, ARankUpBadgeFliesEvenWhileTheCounterIsHidden) {
  Stat("rank", "3");
  Rank()->SetRank(3);
  Rank()->InitRankupAnim(EVec2(100.0f, 300.0f), 4);
  Level("bBossBattle", "1");  // keeps the counter at alpha 0
  const uint32_t hRankUp = UI().GetTexture(UIM::kTEX_RankUp);
  Frame(250.0f);
  std::vector<OverlayRecorder::Sprite> badge = m_pRec->SpritesOf(hRankUp);
  ASSERT_EQ(1u, badge.size());
  // The badge heads for a point 133 to the right of the counter's draw position. It moves evenly
  // over 500 ms, so after 250 ms it is halfway on both axes.
  const EVec2 end = Rank()->m_vDrawPosition + EVec2(133.0f, 0.0f);
  EXPECT_NEAR(100.0f + 0.5f * (end.x - 100.0f), badge[0].x, 1e-3f);
  EXPECT_NEAR(300.0f + 0.5f * (end.y - 300.0f), badge[0].y, 1e-3f);
  EXPECT_EQ(3, Rank()->m_iShownRank);
  Frame(250.0f);
  EXPECT_TRUE(Rank()->m_bRankupDone);
  EXPECT_EQ(0.0f, m_pRec->SpritesOf(hRankUp)[0].colour.w);
  m_pH->Run(m_pLevel, "self.bBossBattle = 0");
  // The badge is done, but the shown rank has stayed at 3 while the counter was hidden. Only with
  // the boss battle over and the counter pinned up does the next frame turn it to 4.
  Rank()->ScriptShowCollectable(true);
  Frame(16.0f);
  EXPECT_EQ(4, Rank()->m_iShownRank);
}

// ---- Health bar ----

TEST_F(HUDCounters, TheBarsLobesFollowTheMaximum) {
  struct Case {
    const char* maximum;
    // Vertical scale of the background: 1.2 when the lobes need a second row, 0.7 when one row is
    // enough.
    float v;
    // A lobe holds 4 points, and picture k outlines one with room for k + 1 of them. A maximum of
    // 10 gives two full lobes (picture 3) and one of 2 points (picture 1); 9 leaves 1 point
    // (picture 0).
    std::vector<int> borders;  // border picture per outlined lobe
  } cases[] = {
      {"40", 1.2f, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {"10", 0.7f, {3, 3, 1}},
      {"12", 0.7f, {3, 3, 3}},
      {"9", 0.7f, {3, 3, 0}},
      // The last lobe holds less than a quarter: it has no outline.
      {"8.5", 0.7f, {3, 3}},
  };
  for (const Case& c : cases) {
    Stat("maxHealth", c.maximum);
    Stat("psiHealth", c.maximum);
    Bar()->ResetHealth();
    // Full alpha and a long show timer keep the bar drawn for the frame under test, with no fade
    // to wait for.
    Bar()->m_fAlpha = 1.0f;
    Bar()->m_fShowTimer = 100000.0f;
    Frame(16.0f);
    std::vector<int> borders;
    std::vector<EVec2> points;
    for (const OverlayRecorder::Sprite& s : m_pRec->m_Sprites)
      for (int k = 0; k < 4; ++k)
        if (s.layer == 2 && s.hTexture == UI().GetTexture(UIM::kTEX_BrainBorder0 + k)) {
          borders.push_back(k);
          points.push_back(EVec2(s.x, s.y));
        }
    EXPECT_EQ(c.borders, borders) << c.maximum;
    for (size_t i = 0; i < points.size(); ++i) {
      // Nine lobes fit in the first row, 30 apart; the tenth starts the second row at (58, 55).
      const EVec2 want = i < 9 ? EVec2(50.0f + 30.0f * (float)i, 34.0f) : EVec2(58.0f + 30.0f * (float)(i - 9), 55.0f);
      EXPECT_EQ(want, points[i]) << c.maximum << " lobe " << i;
    }
    // The background is shifted as it is stretched: at scale 0.7 its top is at 45.5 and its bottom
    // at 67.9, at 1.2 they are at 38 and 76.4.
    const float bgY = 41.0f + (1.0f - c.v) * 15.0f;
    const std::vector<OverlayRecorder::Sprite> left = Of(UIM::kTEX_BrainBGLeft);
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(EVec2(50.0f, bgY), EVec2(left[0].x, left[0].y)) << c.maximum;
    EXPECT_NEAR(c.v, left[0].scale.y, 1e-6f);
    EXPECT_NEAR(32.0f * c.v + bgY, Bar()->GetBottomPosition(), 1e-4f);
    EXPECT_EQ(1u, Of(UIM::kTEX_BrainBGMiddle).size()) << "only the middle piece draws the middle texture";
    const std::vector<OverlayRecorder::Sprite> right = Of(UIM::kTEX_BrainBGRight);
    // The right end follows the number of lobes rounded up, at most nine. 8.5 still counts as
    // three although its third lobe has no outline, so the end piece is at about 126.3, the same
    // as for 12.
    const int drawn = std::min<int>(9, (int)std::ceil(std::stof(c.maximum) / 4.0f));
    ASSERT_EQ(1u, right.size());
    EXPECT_NEAR(50.0f + (float)drawn * 29.3f - 32.0f / 2.75f, right[0].x, 1e-3f) << c.maximum;
  }
}

TEST_F(HUDCounters, ShownHealthRunsAPointEvery100msAndWaitsForTheThrobAtALobeBoundary) {
  Stat("maxHealth", "12");
  Stat("psiHealth", "12");
  Bar()->ResetHealth();
  Frame(10.0f);
  Stat("psiHealth", "5");
  std::vector<float> shown;
  // 1,200 ms covers the 700 ms run from 12 to 5 and a throb of up to 190 ms, with time to spare.
  for (int k = 0; k < 120; ++k) {
    Frame(10.0f);
    shown.push_back(Bar()->m_fShownHealth);
  }
  int waits = 0, firstWait = -1, done = -1;
  for (size_t k = 1; k < shown.size(); ++k) {
    const float step = shown[k - 1] - shown[k];
    if (shown[k] == 5.0f && done < 0) done = (int)k;
    // Once 5 is reached, standing still is the goal and no longer a wait. This also skips the step
    // that lands on 5, which rounding may make shorter than 0.1.
    if (done >= 0) continue;
    if (step == 0.0f) {
      ++waits;
      if (firstWait < 0) firstWait = (int)k;
      EXPECT_NEAR(8.0f, shown[k], 0.15f) << "waits only at the boundary of two lobes";
    } else {
      EXPECT_NEAR(0.1f, step, 1e-4f) << "a point per 100 ms, frame " << k;
    }
  }
  EXPECT_GT(waits, 0);
  EXPECT_LE(waits, 19) << "no longer than one 190 ms throb";
  // The first recorded value is already one step down, so the 70th step of 0.1 is at index 69,
  // pushed back by the frames spent waiting.
  EXPECT_GE(done, 69 + waits) << "7 points in 700 ms plus the wait";
  EXPECT_LE(done, 70 + waits);
}

TEST_F(HUDCounters, HalosRunOnlyWhileTheBarIsHalfVisibleAndEndAt600ms) {
  Stat("maxHealth", "12");
  Stat("psiHealth", "11");
  // Shown health already equals the real value, so the bar has nothing to run; only the differing
  // last health reports a change and starts a halo.
  Bar()->m_fShownHealth = 11.0f;
  Bar()->m_fLastHealth = 12.0f;  // changed, without movement
  Bar()->m_fShowTimer = 100000.0f;
  Bar()->m_iFadeState = 1;
  Bar()->m_fAlpha = 0.4f;
  EHealthBar::s_iLobeCount = 3;
  const uint32_t hHalo = UI().GetTexture(UIM::kTEX_BrainHalo);
  Frame(50.0f);
  ASSERT_EQ(1, Bar()->m_pHalos->GetNumUsed());
  const EPulsingHalo& halo = (*Bar()->m_pHalos)[0];
  // Lobe 3 is at 50 + 2 * 30 = 110 in the first row.
  EXPECT_EQ(EVec2(110.0f, 34.0f), halo.m_vPosition) << "on the partly filled third lobe";
  for (int k = 0; k < 5; ++k) Frame(50.0f);
  EXPECT_EQ(0.0f, halo.m_fTime) << "stands still below alpha 0.5";
  EXPECT_TRUE(m_pRec->SpritesOf(hHalo).empty());
  Bar()->m_fAlpha = 0.5f;
  for (int k = 1; k <= 12; ++k) {
    Frame(50.0f);
    const std::vector<OverlayRecorder::Sprite> rings = m_pRec->SpritesOf(hHalo);
    const float t = 50.0f * (float)k;
    // The first ring is still drawn after its alpha reaches 0 at 350 ms, so two sprites are
    // expected from 250 ms to the end.
    ASSERT_EQ(t >= 250.0f ? 2u : 1u, rings.size()) << t;
    EXPECT_NEAR(1.0f + 1.2f * std::min(t / 250.0f, 1.0f), rings[0].scale.x, 1e-5f) << t;
    EXPECT_NEAR(0.8f - 0.8f * std::min(t / 350.0f, 1.0f), rings[0].colour.w, 1e-5f) << t;
    if (rings.size() == 2) {
      // The second ring's growth is measured from the halo's start, not from its own appearance:
      // at 250 ms it is already at about 3.75 on its way from 1.4 to 4.6.
      EXPECT_NEAR(1.4f + 3.2f * std::min(t / 340.0f, 1.0f), rings[1].scale.x, 1e-5f) << t;
    }
    EXPECT_EQ(k < 12 ? 1 : 0, Bar()->m_pHalos->GetNumUsed()) << t;
  }
}

TEST_F(HUDCounters, AnEmptiedBarAtFullHealthJumpsToFullAndFadesIn) {
  Stat("maxHealth", "12");
  struct Case {
    const char* health;
    float shown;  // after one 100 ms frame
  } cases[] = {{"12", 12.0f}, {"8", 1.0f}};
  // Emptying the bar has two outcomes. At full health the shown value jumps straight to 12 and the
  // bar fades in again, reaching alpha 0.1 after 100 ms. At 8 of 12 it climbs from 0 at the usual
  // point per 100 ms, so one frame shows 1.
  for (const Case& c : cases) {
    Stat("psiHealth", c.health);
    Bar()->ResetHealth();
    Bar()->m_fAlpha = 1.0f;
    Bar()->ResetLastHealth();
    Frame(100.0f);
    EXPECT_NEAR(c.shown, Bar()->m_fShownHealth, 1e-4f) << c.health;
    if (c.shown == 12.0f) {
      EXPECT_NEAR(0.1f, Bar()->GetAlpha(), 1e-6f) << "fades in from nothing";
      EXPECT_EQ(0, Bar()->m_pHalos->GetNumUsed());
    }
  }
}

}  // namespace

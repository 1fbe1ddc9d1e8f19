// The bubble's radial menus: spokes from stick angles, the opening and
// highlight animations, and the grouping and paging of the inventory wheels.
#include "Game/BubbleLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Stand-ins for entities: the layouts only store and compare the pointers.
EMeshEntity* Item(int i) { return reinterpret_cast<EMeshEntity*>((uintptr_t)(i + 1) * 64u); }

// Replaces the layout's list with nItems entries. An index listed in empty still takes its place
// as a null entry, so later entries keep their spokes. Callers run InitLayout afterwards, and the
// entry count is read only after that.
void Fill(EBubbleLayout& layout, int nItems, const std::vector<int>& empty = {}) {
  layout.ClearEntities();
  for (int i = 0; i < nItems; ++i) {
    bool bEmpty = false;
    for (int e : empty) bEmpty = bEmpty || e == i;
    layout.m_Entities.AddTail(bEmpty ? nullptr : Item(i));
  }
}

// An active wheel of n entries whose highlight animation has settled.
void Open(EBubbleRadialGrid& grid, int nItems, const std::vector<int>& empty = {}) {
  Fill(grid, nItems, empty);
  grid.InitLayout();
  grid.SetState(kLAYOUT_ACTIVE);
  // An angle of -1 is a stick at rest, so this lets time pass without choosing a spoke. The
  // opening curve is back at 1 by 700 ms, so one step of 1000 ms covers it.
  grid.UpdateLayout(-1, 1000.0f, false, false);
}

// Each value is the index of a wheel's last entry, inclusive, so two full wheels give {7, 15}.
std::vector<int> Ends(const EBubbleMultiRadialGrid& grid) {
  std::vector<int> out;
  for (int w = 0; w < grid.GetNumWheels(); ++w) out.push_back(grid.GetWheelEnd(w));
  return out;
}

// A null label becomes visible text, because a std::string must not be built from a null pointer.
// Returning a string also makes EXPECT_EQ compare characters instead of addresses.
std::string LayoutText(const char* sz) { return sz ? sz : "(none)"; }

TEST(BubbleLayout, AnAngleChoosesTheSpokeOfItsFortyFiveDegrees) {
  // Angles are in hundredths of a degree and each spoke is centred on its direction, so the
  // borders lie 2250 to either side. Spoke 1 covers 2250 to 6749, and spoke 0 straddles the wrap,
  // taking 33750 and up as well as 0 to 2249.
  const struct {
    int iAngle, iSpoke;
  } cases[] = {{0, 0}, {2249, 0}, {2250, 1}, {6749, 1}, {6750, 2}, {9000, 2}, {18000, 4},
               {27000, 6}, {29249, 6}, {29250, 7}, {33749, 7}, {33750, 0}, {36000, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.iSpoke, EBubbleRadialGrid::SpokeFromAngle(c.iAngle)) << c.iAngle;
}

TEST(BubbleLayout, OpeningGrowsToOneWithADampedOvershoot) {
  EBubbleRadialGrid grid;
  Fill(grid, 8);
  grid.InitLayout();
  EXPECT_EQ(kLAYOUT_CLOSED, grid.GetState());
  EXPECT_EQ(8, grid.m_nCount);
  grid.SetState(kLAYOUT_ACTIVE);
  const struct {
    float fTo, fScale;
  } steps[] = {{50, 0.5f}, {100, 1.0f}, {150, 1.18646f}, {400, 0.96717f}, {700, 1.0f}, {900, 1.0f}};
  float fAt = 0.0f;
  for (const auto& s : steps) {
    // The table holds times since opening while UpdateLayout takes the time elapsed since the last
    // call, so the step to 400 passes 250.
    grid.UpdateLayout(-1, s.fTo - fAt, false, false);
    fAt = s.fTo;
    EXPECT_NEAR(s.fScale, grid.m_fScale, 1e-4f) << "at " << s.fTo << " ms";
  }
  // The target drops to 0 as soon as the state changes, with no update in between.
  grid.SetState(kLAYOUT_CLOSED);
  EXPECT_FLOAT_EQ(0.0f, grid.m_fScaleTarget);
}

TEST(BubbleLayout, TheHighlightMovesAgainOnlyOnceThePulseHasSettled) {
  EBubbleRadialGrid grid;
  Open(grid, 8);
  EXPECT_FALSE(grid.UpdateLayout(-1, 16.0f, false, false)) << "a resting stick moves nothing";
  // The pulse is timed from this change and its own 16 ms do not count: the steps below add up to
  // 25, 50, 99 and 100 ms.
  ASSERT_TRUE(grid.UpdateLayout(9000, 16.0f, false, false));
  EXPECT_EQ(2, grid.m_nSelected);
  EXPECT_EQ(0, grid.m_nLastSelected);

  grid.UpdateLayout(18000, 25.0f, false, false);
  EXPECT_NEAR(0.125f, grid.m_fSelectGrow, 1e-5f);
  EXPECT_EQ(2, grid.m_nSelected) << "still settling";
  grid.UpdateLayout(18000, 25.0f, false, false);
  EXPECT_NEAR(0.5f, grid.m_fSelectGrow, 1e-5f);
  EXPECT_LT(grid.m_fPulse, 1.0f);
  EXPECT_FALSE(grid.UpdateLayout(18000, 49.0f, false, false));
  EXPECT_EQ(2, grid.m_nSelected) << "99 ms after the change";
  EXPECT_TRUE(grid.UpdateLayout(18000, 1.0f, false, false)) << "the pulse curve reached 1 at 100 ms";
  EXPECT_EQ(4, grid.m_nSelected);
  EXPECT_EQ(2, grid.m_nLastSelected);
}

TEST(BubbleLayout, SpokesWithoutAnEntityOrPastTheEndKeepTheHighlight) {
  EBubbleRadialGrid grid;
  Open(grid, 8, {2});
  EXPECT_FALSE(grid.UpdateLayout(9000, 16.0f, false, false)) << "an empty spoke";
  EXPECT_EQ(0, grid.m_nSelected);
  // With the flag cleared, the same null entry at spoke 2 that was just refused can be
  // highlighted.
  grid.m_bNeedEntity = false;
  EXPECT_TRUE(grid.UpdateLayout(9000, 16.0f, false, false)) << "a wheel of powers takes empty spokes";

  EBubbleRadialGrid small;
  Open(small, 3);
  EXPECT_FALSE(small.UpdateLayout(18000, 16.0f, false, false)) << "spoke 4 of three entries";
  EXPECT_EQ(0, small.m_nSelected);
  small.SetSelectedItem(7);
  EXPECT_EQ(2, small.m_nSelected) << "clamped to the last entry";
  EXPECT_EQ(nullptr, small.GetEntity(-1));
  EXPECT_EQ(nullptr, small.GetEntity(3));
  EXPECT_EQ(Item(1), small.GetEntity(1));
}

TEST(BubbleLayout, InventoriesGroupIntoWheelsOfEight) {
  // Wheels close after eight entries, or earlier where the emo entries begin. With 24 entries and
  // a start of 10, the second wheel holds only 8 and 9, and the emo wheel takes all fourteen from
  // 10 to 23 without being split. A start of 40 already falls on a multiple of eight, so the ends
  // match those without an emo wheel.
  const struct {
    int nCount, iEmoStart;
    std::vector<int> ends;
    int iStartSelected;
  } cases[] = {
      {8, -1, {7}, 0},
      {16, -1, {7, 15}, 0},
      {24, 10, {7, 9, 23}, 0},
      {24, 0, {23}, 0},
      {48, -1, {7, 15, 23, 31, 39, 47}, 0},
      {48, 40, {7, 15, 23, 31, 39, 47}, 0},
  };
  for (const auto& c : cases) {
    EBubbleMultiRadialGrid grid;
    Fill(grid, c.nCount);
    grid.InitLayout();
    grid.GroupEntities(-1, c.iEmoStart);
    EXPECT_EQ(c.ends, Ends(grid)) << c.nCount << " from " << c.iEmoStart;
    EXPECT_EQ(c.iEmoStart >= 0, grid.HasEmoWheel());
    EXPECT_EQ(0, grid.GetCurrentWheel());
    EXPECT_EQ(c.iStartSelected, grid.m_nSelected);
  }

  // Past the table's sixteen wheels the tail cannot be reached, and nothing
  // is written outside it.
  EBubbleMultiRadialGrid huge;
  // 200 entries would need 25 wheels of eight. Sixteen wheels hold 128, so the last reachable
  // index is 127.
  Fill(huge, 200);
  huge.InitLayout();
  huge.GroupEntities(-1, -1);
  EXPECT_EQ(EBubbleMultiRadialGrid::kMAX_WHEELS, huge.GetNumWheels());
  EXPECT_EQ(127, huge.GetWheelEnd(huge.GetNumWheels() - 1));
}

TEST(BubbleLayout, WheelLabelsNameTheNeighbours) {
  EBubbleMultiRadialGrid grid;
  Fill(grid, 24);
  grid.InitLayout();
  grid.GroupEntities(-1, 10);
  // The wheels here are 0 to 7, 8 to 9 and the emo entries 10 to 23. The first has no left label,
  // while the last still has a right one.
  const struct {
    int iWheel;
    const char* szLeft;
    const char* szRight;
  } cases[] = {{0, "(none)", "More\nItems"}, {1, "More\nItems", "Emo Tags"}, {2, "Items", "Powers"}};
  for (const auto& c : cases) {
    grid.SetCurrentWheel(c.iWheel);
    EXPECT_EQ(c.szLeft, LayoutText(grid.GetLeftText())) << c.iWheel;
    EXPECT_EQ(c.szRight, LayoutText(grid.GetRightText())) << c.iWheel;
  }
}

TEST(BubbleLayout, PagingLatchesUntilBothSwitchesAreLetGo) {
  EBubbleMultiRadialGrid grid;
  Open(grid, 24);
  grid.GroupEntities(-1, -1);
  ASSERT_EQ(3, grid.GetNumWheels());

  // The return value reports a change, not a press: nothing lies left of wheel 0, yet the press
  // still latches.
  EXPECT_FALSE(grid.EvaluateControls(-1, true, false)) << "left on wheel 0";
  EXPECT_EQ(0, grid.GetCurrentWheel());
  EXPECT_TRUE(grid.IsTriggerHeld());
  grid.EvaluateControls(-1, false, false);
  EXPECT_FALSE(grid.IsTriggerHeld());

  EXPECT_TRUE(grid.EvaluateControls(-1, false, true));
  EXPECT_EQ(1, grid.GetCurrentWheel());
  EXPECT_EQ(8, grid.m_nSelected) << "the same spoke of the next wheel";
  EXPECT_FLOAT_EQ(0.0f, grid.m_fOpenClock) << "the wheel opens again";
  for (int i = 0; i < 3; ++i) grid.EvaluateControls(-1, false, true);
  EXPECT_EQ(1, grid.GetCurrentWheel()) << "holding right pages once";
  grid.EvaluateControls(-1, false, false);
  grid.EvaluateControls(-1, false, true);
  EXPECT_EQ(2, grid.GetCurrentWheel());
  EXPECT_TRUE(grid.OnLastWheel());
  grid.EvaluateControls(-1, false, false);
  grid.EvaluateControls(-1, false, true);
  EXPECT_EQ(2, grid.GetCurrentWheel()) << "right on the last wheel only latches";

  grid.EvaluateControls(-1, false, false);
  EXPECT_TRUE(grid.EvaluateControls(9000, false, false));
  // The angle picks spoke 2 within the current wheel, which starts at entry 16, hence 16 + 2.
  EXPECT_EQ(18, grid.m_nSelected);
  // Bases are relative to the current wheel: entry 0 lies two wheels to the left, while entry 20
  // is on the wheel shown.
  EXPECT_FLOAT_EQ(-240.0f, grid.GetBase(0).x);
  EXPECT_FLOAT_EQ(0.0f, grid.GetBase(20).x);
}

TEST(BubbleLayout, SelectingFromOutsidePicksTheWheelAndLatches) {
  EBubbleMultiRadialGrid grid;
  Open(grid, 24);
  grid.GroupEntities(-1, -1);
  // The index is clamped to the last entry, 23, before its wheel is found. The latch is set as if
  // a switch were held, so paging waits for a release.
  grid.SetSelectedItem(30);
  EXPECT_EQ(23, grid.m_nSelected);
  EXPECT_EQ(2, grid.GetCurrentWheel());
  EXPECT_TRUE(grid.IsTriggerHeld());
  grid.SetSelectedItem(9);
  EXPECT_EQ(1, grid.GetCurrentWheel());
  // Both limits are entry indices, inclusive, not spoke numbers from 0 to 7.
  EXPECT_EQ(8, grid.m_nFirstSpoke);
  EXPECT_EQ(15, grid.m_nLastSpoke);
  grid.SetCurrentWheel(9);
  EXPECT_EQ(2, grid.GetCurrentWheel());
  grid.SetCurrentWheel(-3);
  EXPECT_EQ(0, grid.GetCurrentWheel());
  // Wheel 0 is current after the clamp above, so spoke 12 is held to its last spoke, 7.
  grid.SetCurrentSpoke(12);
  EXPECT_EQ(7, grid.GetCurrentSpoke());
}

}  // namespace

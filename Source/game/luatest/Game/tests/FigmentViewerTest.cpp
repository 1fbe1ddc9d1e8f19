// The figment viewer: taken only through the UI handler slot, its pictures
// loaded at the asset step, and the paged grid's moves, page turns, zoom
// and exit.
#include <gtest/gtest.h>

#include "DirectX/SDLInput.h"
#include "Game/FigmentControlHandler.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "harness/ControlHarness.h"

namespace {

class FigmentViewer : public ::testing::Test {
protected:
  void SetUp() override {
    m_H.InitRealModes();
    m_pViewer = m_H.App().m_pFigmentControlHandler;
    ASSERT_NE(nullptr, m_pViewer);
    m_pHelper = m_H.App().GetScriptVM()->CreateScriptObject("HarnessLogger", "FigmentHelper", nullptr,
                                                            "self.nFigments = 30", false, false, false, false);
    ASSERT_NE(nullptr, m_pHelper);
  }
  void Open() {
    m_H.App().SetUIControlHandler(kCONTROL_FIGMENT);
    ASSERT_EQ((EControlHandler*)m_pViewer, m_H.App().GetUIControlHandler());
    m_H.App().ui_assetSwap();
    // Past the settling of the opening scroll.
    Step(Input(), 1100.0f);
  }
  // One input step with the real frame time in milliseconds.
  void Step(Input in, float ms = 16.0f) {
    m_H.App().m_fRealDeltaTime = ms / 1000.0f;
    m_pViewer->HandleControls_Internal(in);
  }
  static Input Stick(int x, int y) {
    Input in;
    in.m_nMoveX = x;
    in.m_nMoveY = y;
    return in;
  }
  static Input Pressed(int slot) {
    Input in;
    in.m_aButtonPressed[slot] = 1;
    return in;
  }
  static Input Trigger(int slot) {
    Input in;
    in.m_aAnalogButton[slot] = 49;
    return in;
  }

  ControlHarness m_H;
  EFigmentControlHandler* m_pViewer = nullptr;
  EScriptObject* m_pHelper = nullptr;
};

TEST_F(FigmentViewer, OnlyTheUISlotOpensItAndItsPicturesLoadAtTheAssetStep) {
  m_H.m_Traces.clear();
  m_H.App().SetControlHandler(kCONTROL_FIGMENT, nullptr);
  EXPECT_EQ(1, m_H.CountTraces("Figment control handler must use SetUIControlHandler"));
  EXPECT_NE((EControlHandler*)m_pViewer, m_H.App().GetControlHandler());
  EXPECT_FALSE(m_pViewer->IsSetupRequested());

  m_H.App().SetUIControlHandler(kCONTROL_FIGMENT);
  EXPECT_TRUE(m_pViewer->IsSetupRequested());
  EXPECT_FALSE(m_pViewer->AssetsLoaded());
  EXPECT_EQ(30, m_pViewer->m_iFigmentCount);
  EXPECT_EQ(2 * 432.0f, m_pViewer->m_fContentWidth);
  m_H.App().ui_assetSwap();
  EXPECT_TRUE(m_pViewer->AssetsLoaded());
  EXPECT_FALSE(m_pViewer->IsSetupRequested());
}

TEST_F(FigmentViewer, WithoutAHelperFiftyFigmentsAreAssumed) {
  m_H.App().GetScriptVM()->RemoveScript(m_pHelper, true);
  m_H.App().CleanupDestroyedEntities(false);
  m_H.App().SetUIControlHandler(kCONTROL_FIGMENT);
  EXPECT_EQ(50, m_pViewer->m_iFigmentCount);
}

TEST_F(FigmentViewer, MovesWrapWithinThePageAndComeAtMostEvery300ms) {
  Open();
  struct Case {
    int from;
    int x, y;
    int to;
  } cases[] = {
      {0, 0, 100, 6},  {18, 0, 100, 0}, {0, 0, -100, 18}, {5, 100, 0, 6},
      {0, -100, 0, 0}, {23, 100, 0, 23}, {12, 0, -100, 6},
  };
  for (const Case& c : cases) {
    m_pViewer->m_iSelected = c.from;
    Step(Stick(c.x, c.y), 300.0f);
    EXPECT_EQ(c.to, m_pViewer->m_iSelected) << c.from << " " << c.x << "," << c.y;
  }
  // Too soon after the last move: nothing; then the move comes.
  m_pViewer->m_iSelected = 0;
  Step(Stick(0, 100), 300.0f);
  EXPECT_EQ(6, m_pViewer->m_iSelected);
  Step(Stick(0, 100), 200.0f);
  EXPECT_EQ(6, m_pViewer->m_iSelected);
  Step(Stick(0, 100), 100.0f);
  EXPECT_EQ(12, m_pViewer->m_iSelected);
  // The hat moves too.
  Input hat;
  hat.m_aPOV[0] = 9000;
  Step(hat, 300.0f);
  EXPECT_EQ(13, m_pViewer->m_iSelected);
}

TEST_F(FigmentViewer, TriggersTurnPagesOnceTheEaseHasPassedAndSelectThePagesFirst) {
  Open();
  m_pViewer->m_iSelected = 7;
  Step(Trigger(7));
  EXPECT_EQ(-432.0f, m_pViewer->m_fScrollTarget);
  EXPECT_EQ(24, m_pViewer->m_iSelected);
  // The last page: no further turn; before 65% of the ease nothing moves.
  Step(Trigger(7), 700.0f);
  EXPECT_EQ(-432.0f, m_pViewer->m_fScrollTarget);
  Step(Trigger(7), 100.0f);
  EXPECT_EQ(-432.0f, m_pViewer->m_fScrollTarget);
  // The second page holds 24..29: up from 26 finds no row to wrap to.
  m_pViewer->m_iSelected = 26;
  Step(Stick(0, -100), 300.0f);
  EXPECT_EQ(26, m_pViewer->m_iSelected);
  Step(Stick(0, 100), 300.0f);
  EXPECT_EQ(26, m_pViewer->m_iSelected);
  Step(Trigger(6), 16.0f);
  EXPECT_EQ(0.0f, m_pViewer->m_fScrollTarget);
  EXPECT_EQ(0, m_pViewer->m_iSelected);
}

TEST_F(FigmentViewer, JumpZoomsOnlyLongAfterAPageTurnAndCancelUnzoomsThenCloses) {
  Open();
  Step(Trigger(7));  // a page turn: the scroll clock starts again
  // The press is weighed against the clock as the frame begins.
  Step(Pressed(0), 690.0f);
  EXPECT_FALSE(m_pViewer->m_bZoomed);
  Step(Pressed(0), 16.0f);
  EXPECT_FALSE(m_pViewer->m_bZoomed);
  Step(Pressed(0));
  EXPECT_TRUE(m_pViewer->m_bZoomed);
  EXPECT_EQ(250.0f, m_pViewer->m_fZoomDuration);
  // Zoomed, moves stay in the row and do not wrap.
  m_pViewer->m_iSelected = 29;
  Step(Stick(100, 0), 300.0f);
  EXPECT_EQ(29, m_pViewer->m_iSelected);
  m_pViewer->m_iSelected = 24;
  Step(Stick(-100, 0), 300.0f);
  EXPECT_EQ(24, m_pViewer->m_iSelected);
  Step(Stick(0, -100), 300.0f);
  EXPECT_EQ(24, m_pViewer->m_iSelected);

  m_H.App().m_bLoadInGameMenuTexturesRequest = false;
  Step(Pressed(1));
  EXPECT_FALSE(m_pViewer->m_bZoomed);
  EXPECT_EQ((EControlHandler*)m_pViewer, m_H.App().GetUIControlHandler());
  Step(Pressed(1));
  EXPECT_EQ(nullptr, m_H.App().GetUIControlHandler());
  EXPECT_TRUE(m_H.App().m_bLoadInGameMenuTexturesRequest);
  EXPECT_TRUE(m_pViewer->IsUnloadRequested());
  m_H.App().ui_assetSwap();
  EXPECT_FALSE(m_pViewer->AssetsLoaded());
}

TEST_F(FigmentViewer, FigmentValuesComeFromTheLevelsListByCollectibleNumber) {
  EFigmentInfo a, b;
  a.ParseData("self.value = 25 self.GIOColNum=3");
  b.ParseData("self.value = 50 self.GIOColNum=3");
  m_H.App().m_aFigments.AddData(a);
  m_H.App().m_aFigments.AddData(b);
  EXPECT_EQ(25, EFigmentControlHandler::getFigmentValue(3));
  EXPECT_EQ(0, EFigmentControlHandler::getFigmentValue(4));
  m_H.App().m_aFigments.Empty();
}

}  // namespace

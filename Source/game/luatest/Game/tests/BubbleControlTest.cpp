// The power-selection bubble on the control bench: opening over a frozen
// world, the wheels and their switch, programming the trigger slot,
// closing back into the mode it came from, and the rules of the powers.
#include "Game/BubbleControlHandler.h"

#include "BubbleBench.h"

namespace {

using namespace bubblebench;

TEST_F(BubbleBench, TheStickAngleCountsHundredthsOfADegreeClockwiseFromUp) {
  const struct {
    int moveX, moveY, lookX, lookY;
    int iAngle;
  } cases[] = {
      {0, -100, 0, 0, 36000}, {100, 0, 0, 0, 9000},  {0, 100, 0, 0, 18000}, {-100, 0, 0, 0, 27000},
      {71, -71, 0, 0, 4500},  {70, 0, 0, 0, -1},     {49, -49, 0, 0, -1},   {0, 0, 100, 0, 9000},
      {0, 0, 0, 0, -1},       {-100, 0, 100, 0, 27000},
  };
  for (const auto& c : cases) {
    Input in;
    in.m_nMoveX = c.moveX;
    in.m_nMoveY = c.moveY;
    in.m_nLookX = c.lookX;
    in.m_nLookY = c.lookY;
    EXPECT_EQ(c.iAngle, m_pBubble->GetStickAngle(in)) << c.moveX << "," << c.moveY << " / " << c.lookX;
  }
  m_pBubble->SetUseLeftStick(false);
  Input in;
  in.m_nMoveX = 100;
  EXPECT_EQ(-1, m_pBubble->GetStickAngle(in)) << "only the right stick";
  m_pBubble->SetUseLeftStick(true);
}

TEST_F(BubbleBench, OpeningStopsTheWorldZoomsTheCameraAndCancelClosesIntoTheOnFootMode) {
  m_H.TakeLog();
  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  ASSERT_EQ(kCONTROL_BUBBLE, m_H.App().GetControlHandlerType());
  EXPECT_TRUE(m_H.App().m_bThoughtBubbleOpen);
  EXPECT_TRUE(m_H.App().m_bBubbleArmed);
  EXPECT_FLOAT_EQ(0.0f, m_H.App().m_DebugHooks.GameSpeed);
  EXPECT_TRUE(m_H.Player()->GetEntityFlag(ENTITY_FULL_SIM_SPEED)) << "the player keeps the real step";
  EXPECT_TRUE(m_H.Player()->GetEntityFlag(ENTITY_FIXEDLOOKTARGET));
  ECamera* pCamera = m_H.App().GetCurrentCamera();
  EXPECT_EQ(kCAMERA_CHASE, pCamera->GetType());
  EXPECT_FLOAT_EQ(190.0f, pCamera->GetTargetHeight()) << "the chase camera's bubble view";
  EXPECT_TRUE(pCamera->GetFullSimSpeed());
  EXPECT_EQ(m_H.Player(), m_H.App().GetMainChannel().m_pDeeLiteEntity);
  EXPECT_TRUE(Played("MenuBubbleHum"));
  EXPECT_TRUE(Has(m_H.Sound().m_Calls, "pausenonbubble"));
  EXPECT_TRUE(Has(m_H.Sound().m_Calls, "resumecategory 0"));
  std::vector<std::string> log = Messages();
  EXPECT_TRUE(Has(log, "call passInventoryToPsack()"));
  EXPECT_TRUE(Has(log, "SelectedPower(levitation) from nil"));
  EXPECT_EQ(kBUBBLE_OPENING, m_pBubble->GetBubbleState());

  Frame(Input());
  EXPECT_EQ(kBUBBLE_OPEN, m_pBubble->GetBubbleState());
  EXPECT_FLOAT_EQ(0.0f, m_H.App().GetSimDeltaTime()) << "another entity gets no step";
  EXPECT_GT(m_H.App().GetRealDeltaTime(), 0.0f);

  Frame(Press(kBUTTON_B));
  EXPECT_EQ(kBUBBLE_CLOSED, m_pBubble->GetBubbleState());
  EXPECT_FLOAT_EQ(1.0f, m_H.App().m_DebugHooks.GameSpeed) << "the saved factor comes back";
  Frame(Input());
  EXPECT_EQ(kCONTROL_PLAYER, m_H.App().GetControlHandlerType());
  EXPECT_FALSE(m_H.App().m_bThoughtBubbleOpen);
  EXPECT_FALSE(m_H.App().m_bBubbleArmed);
  EXPECT_FALSE(m_H.Player()->GetEntityFlag(ENTITY_FULL_SIM_SPEED));
  EXPECT_FALSE(pCamera->GetFullSimSpeed());
  EXPECT_NE(190.0f, pCamera->GetTargetHeight());
  EXPECT_EQ(nullptr, m_H.App().GetMainChannel().m_pDeeLiteEntity);
  EXPECT_EQ(-1, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_TRIGR)) << "Cancel assigns nothing";
  EXPECT_TRUE(m_HUD.m_Calls.empty());
  EXPECT_TRUE(Has(Messages(), "SelectedPower(closed) from nil"));
  EXPECT_TRUE(Has(m_H.Sound().m_Calls, "resumenonbubble"));
}

TEST_F(BubbleBench, TheFirstTutorialsShowHalfASecondAfterOpening) {
  m_H.Run(m_H.PlayerScript(), "self.saved = {seenEmptyPower = 0, seenPower = 0}");
  m_H.App().m_pTutorialBoxManager = new ETutorialBoxManager();
  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  for (int i = 0; i < 31; ++i) Frame(Input());
  EXPECT_FALSE(m_H.App().m_pTutorialBoxManager->IsActive()) << "0.496 s after opening";
  for (int i = 0; i < 3; ++i) Frame(Input());
  ASSERT_TRUE(m_H.App().m_pTutorialBoxManager->IsActive());
  EXPECT_NE(nullptr, strstr(m_H.App().m_pTutorialBoxManager->GetCurrent()->m_szText, "/GLZD286TO/"))
      << m_H.App().m_pTutorialBoxManager->GetCurrent()->m_szText;
  int iSeenEmpty = 0, iSeen = 0;
  m_H.PlayerScript()->GetTableValue("saved.seenEmptyPower", iSeenEmpty);
  m_H.PlayerScript()->GetTableValue("saved.seenPower", iSeen);
  EXPECT_EQ(1, iSeenEmpty);
  EXPECT_EQ(1, iSeen);
}

TEST_F(BubbleBench, ReleasingThePadProgramsTheHighlightedPowerButCancelAndButtonTenNever) {
  m_pBubble->SetSelectOnRelease(true);
  const struct {
    const char* what;
    Input last;
    int iTrigger;
  } cases[] = {
      {"release", Input(), 2},
      {"cancel", [] { Input in = Pad(9000); in.m_aButtonPressed[kBUTTON_B] = 1; return in; }(), -1},
      {"button 10", [] { Input in = Pad(9000); in.m_aButtonPressed[kBUTTON_SPARE] = 1; return in; }(), -1},
  };
  for (const auto& c : cases) {
    ResetSlots();
    m_HUD.m_Calls.clear();
    ASSERT_TRUE(Open(kBUBBLEMODE_POWERS)) << c.what;
    // Pad held up (it opened the bubble) while the stick points right.
    Input hold = Pad(0);
    hold.m_nMoveX = 100;
    Frame(hold);
    Frame(hold);
    EXPECT_EQ(2, m_pBubble->GetSelectedPower()) << c.what;
    Frame(c.last);
    RunUntilClosed();
    EXPECT_EQ(kCONTROL_PLAYER, m_H.App().GetControlHandlerType()) << c.what;
    EXPECT_EQ(c.iTrigger, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_TRIGR)) << c.what;
    if (c.iTrigger >= 0) {
      EXPECT_EQ(c.iTrigger, m_H.Player()->GetDefaultPower());
      EXPECT_EQ((std::vector<std::string>{"pressed 2 1.0", "program 2"}), m_HUD.m_Calls);
    } else {
      EXPECT_TRUE(m_HUD.m_Calls.empty()) << c.what;
    }
  }

  // Closing on the power the slot holds already tells the HUD nothing.
  m_HUD.m_Calls.clear();
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_TRIGR, 2);
  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  Frame(Pad(0));
  Frame(Input());
  RunUntilClosed();
  EXPECT_EQ(2, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_TRIGR));
  EXPECT_TRUE(m_HUD.m_Calls.empty());
}

TEST_F(BubbleBench, ThePadSwitchesBetweenThePowersAndTheLastInventoryWheelWithoutClosing) {
  // Nine items fill two wheels.
  for (int i = 0; i < 9; ++i) MakeItem("Item" + std::to_string(i));
  m_H.Run(m_H.PlayerScript(),
          "self.passInventoryToPsack = function(self) local i = 0 "
          "while i < 9 do PassItemToPsack('Item' .. i) i = i + 1 end end");
  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  EBubbleMultiRadialGrid* pInv = m_pBubble->GetInvLayout();
  EXPECT_EQ(16, pInv->m_nCount) << "nine items padded to two wheels";
  Frame(Input());
  m_H.Sound().m_Calls.clear();

  Frame(Pad(27000));
  EXPECT_EQ(kBUBBLEMODE_INVENTORY, m_pBubble->GetBubbleMode());
  EXPECT_EQ(kBUBBLE_OPEN, m_pBubble->GetBubbleState()) << "a switch never closes";
  EXPECT_TRUE(pInv->IsActive());
  EXPECT_FALSE(m_pBubble->GetPowerLayout()->IsActive());
  EXPECT_EQ(1, pInv->GetCurrentWheel()) << "the last wheel";
  EXPECT_EQ(8, pInv->m_nSelected);
  EXPECT_TRUE(Played("zol_melee_swipe"));

  Frame(Input());
  Frame(Pad(9000));
  EXPECT_EQ(kBUBBLEMODE_POWERS, m_pBubble->GetBubbleMode());
  EXPECT_EQ(kBUBBLE_OPEN, m_pBubble->GetBubbleState());
  EXPECT_TRUE(m_pBubble->GetPowerLayout()->IsActive());
  Frame(Press(kBUTTON_B));
  RunUntilClosed();
  EXPECT_EQ(0, m_pBubble->GetNumInventoryItems()) << "emptied at closing";

  // An empty inventory still shows one wheel of empty spokes.
  m_H.Run(m_H.PlayerScript(), "self.passInventoryToPsack = function(self) end");
  ASSERT_TRUE(Open(kBUBBLEMODE_INVENTORY));
  EXPECT_EQ(8, pInv->m_nCount);
  EXPECT_EQ(1, pInv->GetNumWheels());
  EXPECT_TRUE(pInv->IsActive());
}

TEST_F(BubbleBench, QuickModeNeitherZoomsNorStopsTheWorldNorHums) {
  ASSERT_TRUE(m_pBubble->ActivatePsiPower(kPSI_TELEKINESIS));
  ASSERT_TRUE(m_pFoot->OpenThoughtBubble(kBUBBLEMODE_POWERS, true));
  EXPECT_FLOAT_EQ(1.0f, m_H.App().m_DebugHooks.GameSpeed);
  EXPECT_NE(190.0f, m_H.App().GetCurrentCamera()->GetTargetHeight());
  EXPECT_FALSE(Played("MenuBubbleHum"));
  EXPECT_TRUE(Has(Messages(), "QuickSelectedPower(telekinesis) from nil"));
  RunUntilClosed();
  EXPECT_EQ(kCONTROL_PLAYER, m_H.App().GetControlHandlerType());
  EXPECT_EQ(-1, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_TRIGR));

  EXPECT_FALSE(m_pBubble->ActivatePsiPower(kPSI_FIRESTARTING)) << "firestarting needs a look target";
  EXPECT_FALSE(m_pBubble->ActivatePsiPower(8));
}

TEST_F(BubbleBench, TrainerPowersWorkOnlyInTheirLevels) {
  const struct {
    int iPower;
    const char* szLevel;
    bool bAllowed;
  } cases[] = {
      {0, "MI01", true}, {0, "DE02", true}, {0, "TE01", true}, {0, "CALI", false}, {0, "SA01", false},
      {7, "SA01", true}, {7, "DE02", true}, {7, "TE01", true}, {7, "MI01", false}, {7, "CALI", false},
  };
  for (const auto& c : cases) {
    strcpy(m_H.App().m_szCurrentLevelName, c.szLevel);
    m_pBubble->AllowPower(c.iPower, true);
    EXPECT_EQ(c.bAllowed, m_pBubble->IsPowerAllowed(c.iPower)) << c.iPower << " in " << c.szLevel;
    EXPECT_EQ(!c.bAllowed, m_pBubble->IsPowerDisabled(c.iPower));
    m_pBubble->AllowPower(c.iPower, false);
    EXPECT_TRUE(m_pBubble->IsPowerAllowed(c.iPower)) << "the full power works anywhere";
  }
  m_H.App().m_szCurrentLevelName[0] = '\0';
}

TEST_F(BubbleBench, BrainModeDisablesTheMindPowers) {
  m_H.Run(m_H.PlayerScript(), "self.bBrainMode = 1");
  const bool kDisabled[kPSI_NUM] = {true, false, false, true, true, true, false, true};
  for (int i = 0; i < kPSI_NUM; ++i) {
    EXPECT_EQ(kDisabled[i], m_pBubble->NoBrain(i)) << i;
    EXPECT_EQ(kDisabled[i], m_pBubble->IsPowerDisabled(i)) << i;
    EXPECT_TRUE(m_pBubble->IsPowerAllowed(i)) << "still allowed: " << i;
  }
  m_H.Run(m_H.PlayerScript(), "self.bBrainMode = 0");
  for (int i = 0; i < kPSI_NUM; ++i) EXPECT_FALSE(m_pBubble->NoBrain(i)) << i;
}

TEST_F(BubbleBench, DenyingAPowerEmptiesItsSlotsAndMovesTheOpenWheelBack) {
  EXPECT_EQ(kPSI_TELEKINESIS, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_BLACK));
  m_pBubble->DenyPower(kPSI_TELEKINESIS);
  EXPECT_EQ(-1, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_BLACK));
  EXPECT_EQ((std::vector<std::string>{"reset 0"}), m_HUD.m_Calls);
  EXPECT_FALSE(m_pBubble->IsPowerAllowed(kPSI_TELEKINESIS));
  m_pBubble->AllowPower(kPSI_TELEKINESIS, false);

  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  Frame(Input());
  m_pBubble->GetPowerLayout()->m_nSelected = 3;
  m_pBubble->DenyPower(kPSI_SHIELD);
  EXPECT_EQ(2, m_pBubble->GetSelectedPower()) << "one back";
  EXPECT_EQ(0, m_pBubble->GetPowerLayout()->m_nLastSelected) << "cleared, then the first allowed power";
  m_pBubble->GetPowerLayout()->m_nSelected = 0;
  m_pBubble->DenyPower(kPSI_CONFUSION);
  EXPECT_EQ(7, m_pBubble->GetSelectedPower()) << "from the first round to the last";
  m_pBubble->DenyPower(kPSI_CONFUSION);
  EXPECT_EQ(7, m_pBubble->GetSelectedPower()) << "a denied power is not denied twice";
}

TEST_F(BubbleBench, PowersOutsideTheTableAreRefused) {
  for (int iPower : {-1, -5, 8, 100}) {
    m_pBubble->DenyPower(iPower);
    m_pBubble->AllowPower(iPower, true);
    EBubbleControlHandler::SetNeedsTarget(iPower, true);
    EBubbleControlHandler::SetQuickNeedsBubble(iPower, true);
    EBubbleControlHandler::CoolDownPower(iPower, true);
    EXPECT_FALSE(m_pBubble->IsPowerAllowed(iPower)) << iPower;
    EXPECT_FALSE(EBubbleControlHandler::GetPowerNeedsTarget(iPower)) << iPower;
    EXPECT_FALSE(EBubbleControlHandler::IsCoolingDown(iPower)) << iPower;
    EXPECT_EQ(nullptr, EBubbleControlHandler::GetPowerName(iPower));
  }
  for (int i = 0; i < kPSI_NUM; ++i) {
    EXPECT_TRUE(m_pBubble->IsPowerAllowed(i)) << i;
    EXPECT_FALSE(EBubbleControlHandler::IsCoolingDown(i)) << i;
  }
  EXPECT_FALSE(EBubbleControlHandler::GetPowerNeedsTarget(kPSI_LEVITATION));
  EXPECT_TRUE(EBubbleControlHandler::GetPowerNeedsTarget(kPSI_FIRESTARTING));
  EXPECT_FALSE(EBubbleControlHandler::GetQuickNeedsBubble(kPSI_MARKSMANSHIP));
}

TEST_F(BubbleBench, ConfusionKeepsTheSlotsAndPicksOnlyAllowedPowers) {
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_TRIGR, kPSI_SHIELD);
  m_pBubble->SetConfused(true);
  EXPECT_TRUE(m_pBubble->GetConfused());
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_CONFUSION);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_WHITE, kPSI_CONFUSION);
  m_pBubble->SetConfused(false);
  EXPECT_EQ(kPSI_TELEKINESIS, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_BLACK));
  EXPECT_EQ(kPSI_LEVITATION, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_WHITE));
  EXPECT_EQ(kPSI_SHIELD, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_TRIGR));
  EXPECT_EQ((std::vector<std::string>{"initlevel", "initlevel"}), m_HUD.m_Calls);

  for (int i = 0; i < kPSI_NUM; ++i) {
    if (i != kPSI_CLAIRVOYANCE) m_pBubble->DenyPower(i);
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(kPSI_CLAIRVOYANCE, m_pBubble->PickRandomPower());
  m_pBubble->DenyPower(kPSI_CLAIRVOYANCE);
  EXPECT_EQ(-1, m_pBubble->PickRandomPower()) << "no allowed power ends the search";
}

}  // namespace

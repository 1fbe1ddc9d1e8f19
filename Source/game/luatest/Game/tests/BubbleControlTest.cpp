// The power-selection bubble on the control bench: opening over a frozen
// world, the wheels and their switch, programming the trigger slot,
// closing back into the mode it came from, and the rules of the powers.
#include "Game/BubbleControlHandler.h"

#include <SDL/SDL.h>

#include "BubbleBench.h"
#include "DirectX/SDLInput.h"

namespace {

using namespace bubblebench;

// Angles grow clockwise from up, which reads 36000 and not 0, and -1 stands for no direction. The
// table runs through both sticks and pushes of different lengths, then the left stick is switched
// off.
TEST_F(BubbleBench, TheStickAngleCountsHundredthsOfADegreeClockwiseFromUp) {
  // The length of the push decides whether it counts: (71, -71) is about 100 long and gives 4500,
  // while (70, 0) and (49, -49), about 69 long, give -1. The right stick is read when the left one
  // rests, and the left one wins when both are pushed, as the last row shows.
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
  // With the left stick off, the same push to the right that gave 9000 in the table has to give
  // -1.
  m_pBubble->SetUseLeftStick(false);
  Input in;
  in.m_nMoveX = 100;
  EXPECT_EQ(-1, m_pBubble->GetStickAngle(in)) << "only the right stick";
  // TearDown resets the powers, the slots and select-on-release but not this setting, so the test
  // puts it back itself.
  m_pBubble->SetUseLeftStick(true);
}

// Follows one opening and one Cancel through game speed, entity flags, camera, sound, script
// messages and control mode. Closing takes two frames: the button closes the bubble's state and
// restores the speed, and the next frame hands control back.
TEST_F(BubbleBench, OpeningStopsTheWorldZoomsTheCameraAndCancelClosesIntoTheOnFootMode) {
  m_H.TakeLog();
  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  ASSERT_EQ(kCONTROL_BUBBLE, m_H.App().GetControlHandlerType());
  EXPECT_TRUE(m_H.App().m_bThoughtBubbleOpen);
  EXPECT_TRUE(m_H.App().m_bBubbleArmed);
  // Open() sets the speed to 1 just before opening, so this 0 comes from the bubble, and the 1
  // expected after Cancel is the value it saved.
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
  // Messages() hands out the log and empties it, so the "closed" line looked for at the end must
  // have arrived after this point.
  std::vector<std::string> log = Messages();
  EXPECT_TRUE(Has(log, "call passInventoryToPsack()"));
  EXPECT_TRUE(Has(log, "SelectedPower(levitation) from nil"));
  EXPECT_EQ(kBUBBLE_OPENING, m_pBubble->GetBubbleState());

  // Opening leaves the state at kBUBBLE_OPENING; one frame without input is enough to reach
  // kBUBBLE_OPEN.
  Frame(Input());
  EXPECT_EQ(kBUBBLE_OPEN, m_pBubble->GetBubbleState());
  // The two clocks part here: simulated time stands still while real time runs on, which lets the
  // bubble animate over a frozen world.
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
  // ResetSlots left the trigger slot at kPSI_NONE, so -1 means that closing by Cancel wrote
  // nothing to it.
  EXPECT_EQ(-1, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_TRIGR)) << "Cancel assigns nothing";
  EXPECT_TRUE(m_HUD.m_Calls.empty());
  EXPECT_TRUE(Has(Messages(), "SelectedPower(closed) from nil"));
  EXPECT_TRUE(Has(m_H.Sound().m_Calls, "resumenonbubble"));
}

TEST_F(BubbleBench, TheFirstTutorialsShowHalfASecondAfterOpening) {
  // SetUp marks the tutorials as seen to keep them out of the other tests; this replaces that
  // table so that the two power tutorials are due again.
  m_H.Run(m_H.PlayerScript(), "self.saved = {seenEmptyPower = 0, seenPower = 0}");
  m_H.App().m_pTutorialBoxManager = new ETutorialBoxManager();
  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  // Frame() advances 16 ms, so 31 frames make 496 ms, just short of the half second, and three
  // more make 544 ms, just past it.
  for (int i = 0; i < 31; ++i) Frame(Input());
  EXPECT_FALSE(m_H.App().m_pTutorialBoxManager->IsActive()) << "0.496 s after opening";
  for (int i = 0; i < 3; ++i) Frame(Input());
  ASSERT_TRUE(m_H.App().m_pTutorialBoxManager->IsActive());
  EXPECT_NE(nullptr, strstr(m_H.App().m_pTutorialBoxManager->GetCurrent()->m_szText, "/GLZD286TO/"))
      << m_H.App().m_pTutorialBoxManager->GetCurrent()->m_szText;
  // Both start at 0, so the checks for 1 cannot pass on a value that was not read from the
  // script's table.
  int iSeenEmpty = 0, iSeen = 0;
  m_H.PlayerScript()->GetTableValue("saved.seenEmptyPower", iSeenEmpty);
  m_H.PlayerScript()->GetTableValue("saved.seenPower", iSeen);
  EXPECT_EQ(1, iSeenEmpty);
  EXPECT_EQ(1, iSeen);
}

// Runs the same opening and selection three times and varies the last frame alone. Letting the pad
// go assigns the highlighted power to the trigger slot and tells the HUD; Cancel or button 10,
// pressed with the pad still held, closes without either.
TEST_F(BubbleBench, ReleasingThePadProgramsTheHighlightedPowerButCancelAndButtonTenNever) {
  m_pBubble->SetSelectOnRelease(true);
  // The lambdas are called on the spot to build an input with both a held pad and a pressed
  // button. With the pad still held, the close cannot be taken for a release.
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
    // Cleared after ResetSlots, so that the calls compared below are those made from the opening
    // onwards.
    m_HUD.m_Calls.clear();
    ASSERT_TRUE(Open(kBUBBLEMODE_POWERS)) << c.what;
    // Pad held up (it opened the bubble) while the stick points right.
    Input hold = Pad(0);
    // The stick at (100, 0) gives 9000, and with eight spokes 4500 apart that is spoke 2. The pad
    // points up at the same time, so the check also shows that the stick chooses the power.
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
      // The 2 in both lines is the slot's number, with kQUICKPICK_TRIGR third after black and
      // white; the power happens to be 2 as well. RecordingHUD cuts the value to three characters,
      // hence "1.0".
      EXPECT_EQ((std::vector<std::string>{"pressed 2 1.0", "program 2"}), m_HUD.m_Calls);
    } else {
      EXPECT_TRUE(m_HUD.m_Calls.empty()) << c.what;
    }
  }

  // Closing on the power the slot holds already tells the HUD nothing.
  m_HUD.m_Calls.clear();
  // Set after the HUD's list is cleared, so the empty list expected at the end covers this
  // assignment as well as the close.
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
  // SetUp made passInventoryToPsack answer nil; this version hands over Item0 to Item8 by name, so
  // the items must exist before the bubble opens and calls it.
  m_H.Run(m_H.PlayerScript(),
          "self.passInventoryToPsack = function(self) local i = 0 "
          "while i < 9 do PassItemToPsack('Item' .. i) i = i + 1 end end");
  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  EBubbleMultiRadialGrid* pInv = m_pBubble->GetInvLayout();
  EXPECT_EQ(16, pInv->m_nCount) << "nine items padded to two wheels";
  Frame(Input());
  // Only the calls are dropped, not the cue names: Played() finds a cue by its position among the
  // names, and that numbering has to stay.
  m_H.Sound().m_Calls.clear();

  Frame(Pad(27000));
  EXPECT_EQ(kBUBBLEMODE_INVENTORY, m_pBubble->GetBubbleMode());
  EXPECT_EQ(kBUBBLE_OPEN, m_pBubble->GetBubbleState()) << "a switch never closes";
  EXPECT_TRUE(pInv->IsActive());
  EXPECT_FALSE(m_pBubble->GetPowerLayout()->IsActive());
  EXPECT_EQ(1, pInv->GetCurrentWheel()) << "the last wheel";
  // Spokes are numbered through all wheels, eight to a wheel, so the first spoke of wheel 1 is 8.
  EXPECT_EQ(8, pInv->m_nSelected);
  EXPECT_TRUE(Played("zol_melee_swipe"));

  // A frame at rest separates the two pad presses, so the second is a fresh press and not a roll
  // from left to right.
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
  // Calls the mode directly because the helper Open() passes false for the quick argument.
  ASSERT_TRUE(m_pFoot->OpenThoughtBubble(kBUBBLEMODE_POWERS, true));
  EXPECT_FLOAT_EQ(1.0f, m_H.App().m_DebugHooks.GameSpeed);
  EXPECT_NE(190.0f, m_H.App().GetCurrentCamera()->GetTargetHeight());
  EXPECT_FALSE(Played("MenuBubbleHum"));
  EXPECT_TRUE(Has(Messages(), "QuickSelectedPower(telekinesis) from nil"));
  // No button is pressed here: quick mode closes by itself within the five frames that
  // RunUntilClosed allows.
  RunUntilClosed();
  EXPECT_EQ(kCONTROL_PLAYER, m_H.App().GetControlHandlerType());
  EXPECT_EQ(-1, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_TRIGR));

  EXPECT_FALSE(m_pBubble->ActivatePsiPower(kPSI_FIRESTARTING)) << "firestarting needs a look target";
  // The powers are numbered 0 to 7, so 8 is the first number past the table.
  EXPECT_FALSE(m_pBubble->ActivatePsiPower(8));
}

TEST_F(BubbleBench, TrainerPowersWorkOnlyInTheirLevels) {
  // Power 0 is levitation and 7 is marksmanship. They share DE02 and TE01 but differ on MI01 and
  // SA01, so one common list of levels would fail some row.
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
    // The second argument chooses the trainer form, which depends on the level; passing false
    // further down grants the full power, which must then work in the same level.
    m_pBubble->AllowPower(c.iPower, true);
    EXPECT_EQ(c.bAllowed, m_pBubble->IsPowerAllowed(c.iPower)) << c.iPower << " in " << c.szLevel;
    EXPECT_EQ(!c.bAllowed, m_pBubble->IsPowerDisabled(c.iPower));
    m_pBubble->AllowPower(c.iPower, false);
    EXPECT_TRUE(m_pBubble->IsPowerAllowed(c.iPower)) << "the full power works anywhere";
  }
  // The bench's TearDown leaves the level name alone, so it is emptied here.
  m_H.App().m_szCurrentLevelName[0] = '\0';
}

TEST_F(BubbleBench, BrainModeDisablesTheMindPowers) {
  m_H.Run(m_H.PlayerScript(), "self.bBrainMode = 1");
  // Indexed by power: telekinesis, invisibility and shield stay usable. Disabled is a separate
  // state from denied, which is why IsPowerAllowed must still be true for all eight.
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
  // Allowed again so that the wheel opens with all eight powers and the steps below count from a
  // full table.
  m_pBubble->AllowPower(kPSI_TELEKINESIS, false);

  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  Frame(Input());
  // The selection is written straight into the layout. Denying shield, power 6, still moves it
  // from 3 to 2, so the step back does not depend on the denied power being the highlighted one.
  m_pBubble->GetPowerLayout()->m_nSelected = 3;
  m_pBubble->DenyPower(kPSI_SHIELD);
  EXPECT_EQ(2, m_pBubble->GetSelectedPower()) << "one back";
  EXPECT_EQ(0, m_pBubble->GetPowerLayout()->m_nLastSelected) << "cleared, then the first allowed power";
  m_pBubble->GetPowerLayout()->m_nSelected = 0;
  m_pBubble->DenyPower(kPSI_CONFUSION);
  EXPECT_EQ(7, m_pBubble->GetSelectedPower()) << "from the first round to the last";
  // Confusion is already denied, so this call must return early; a second step back would leave 6
  // instead of 7.
  m_pBubble->DenyPower(kPSI_CONFUSION);
  EXPECT_EQ(7, m_pBubble->GetSelectedPower()) << "a denied power is not denied twice";
}

TEST_F(BubbleBench, PowersOutsideTheTableAreRefused) {
  // Covers kPSI_NONE's value, a lower number, the first number past the end and one far beyond.
  // The setters are given true so that a write that got through would show in the queries.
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
  // Levitation and marksmanship sit at the two ends of the table, next to -1 and 8. Their values
  // must still be those that ResetPowers set.
  EXPECT_FALSE(EBubbleControlHandler::GetPowerNeedsTarget(kPSI_LEVITATION));
  EXPECT_TRUE(EBubbleControlHandler::GetPowerNeedsTarget(kPSI_FIRESTARTING));
  EXPECT_FALSE(EBubbleControlHandler::GetQuickNeedsBubble(kPSI_MARKSMANSHIP));
}

TEST_F(BubbleBench, ConfusionKeepsTheSlotsAndPicksOnlyAllowedPowers) {
  // Assigned before confusion starts, so the trigger slot has a value of its own to keep along
  // with the two that are overwritten during confusion.
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_TRIGR, kPSI_SHIELD);
  m_pBubble->SetConfused(true);
  EXPECT_TRUE(m_pBubble->GetConfused());
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_CONFUSION);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_WHITE, kPSI_CONFUSION);
  m_pBubble->SetConfused(false);
  EXPECT_EQ(kPSI_TELEKINESIS, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_BLACK));
  EXPECT_EQ(kPSI_LEVITATION, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_WHITE));
  EXPECT_EQ(kPSI_SHIELD, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_TRIGR));
  // One "initlevel" for each of the two SetConfused calls: the HUD is rebuilt both on entering and
  // on leaving.
  EXPECT_EQ((std::vector<std::string>{"initlevel", "initlevel"}), m_HUD.m_Calls);

  for (int i = 0; i < kPSI_NUM; ++i) {
    if (i != kPSI_CLAIRVOYANCE) m_pBubble->DenyPower(i);
  }
  // The pick is random, so a single draw could hit the one allowed power by luck; twenty in a row
  // make that unlikely.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(kPSI_CLAIRVOYANCE, m_pBubble->PickRandomPower());
  m_pBubble->DenyPower(kPSI_CLAIRVOYANCE);
  EXPECT_EQ(-1, m_pBubble->PickRandomPower()) << "no allowed power ends the search";
}

// The movement keys bound as by default, read through the input layer from
// SDL's key state; everything let go and unbound again at the end.
class MovementKeys {
public:
  // Saves the current binding of an action before replacing it, in the order of kKeys, so that the
  // destructor can match them by index.
  MovementKeys() {
    InitDirectInput(nullptr);
    SetupKeyboard(nullptr);
    ZARInput_ResetPhysicalInputs(true);
    for (const Key& k : kKeys) {
      m_Saved.push_back(ZARInput_GetActionBinding(k.action, kINPUTMAP_PRIMARY));
      ZARInput_BindAction(k.action, k.input, kINPUTMAP_PRIMARY);
    }
  }
  // Lets the keys go and resets the layer's inputs before the old bindings return, so no held key
  // carries over into them. Being a destructor, it also runs when an ASSERT leaves the test early.
  ~MovementKeys() {
    for (const Key& k : kKeys) SDL_GetKeyState(nullptr)[k.key] = 0;
    ZARInput_ResetPhysicalInputs(true);
    for (size_t i = 0; i < m_Saved.size(); ++i) ZARInput_BindAction(kKeys[i].action, m_Saved[i], kINPUTMAP_PRIMARY);
  }
  // SDL_GetKeyState returns SDL's own array, so writing to it makes a key look held to whatever
  // reads that array.
  static void Set(SDLKey key, bool bDown) { SDL_GetKeyState(nullptr)[key] = bDown ? 1 : 0; }
  // The frame's record as the layer makes it.
  Input Read() {
    // The record is a member and not a local, so an update works on the record of the frame
    // before.
    UpdateInputState(&m_Input, nullptr, nullptr, false);
    return m_Input;
  }

private:
  struct Key {
    GAME_ACTION action;
    PHYSICAL_INPUT input;
    SDLKey key;
  };
  static constexpr Key kKeys[4] = {{kACTION_MOVEFORWARD, (PHYSICAL_INPUT)17, SDLK_w},
                                   {kACTION_MOVEBACKWARD, (PHYSICAL_INPUT)31, SDLK_s},
                                   {kACTION_MOVELEFT, (PHYSICAL_INPUT)30, SDLK_a},
                                   {kACTION_MOVERIGHT, (PHYSICAL_INPUT)32, SDLK_d}};
  std::vector<PHYSICAL_INPUT> m_Saved;
  Input m_Input;
};

// W and D held together point up and right: telekinesis, between levitation
// (up, W alone) and invisibility (right, D alone). The two keys go down a
// little apart, in either order, and come up a little apart, in either
// order; at even and uneven frame rates the wheel shows the diagonal from the
// frame its second key is seen until it is let go, and Jump then programs it.
TEST_F(BubbleBench, TwoKeysOfADiagonalPickTheDiagonalPowerAtAnyFrameRate) {
  MovementKeys keys;
  // Frame lengths in milliseconds, repeated in a cycle. At 100 ms both keys of a gap can show up
  // in the same frame; at 8 or 10 ms one key is seen alone first.
  const std::vector<std::vector<float>> patterns = {
      {16.667f}, {33.333f}, {100.0f}, {10.0f, 45.0f, 20.0f, 80.0f, 30.0f}, {60.0f, 8.0f, 25.0f}};
  struct Gap {
    SDLKey first, second;
    float ms;  // how long after the first the second key goes (down or up)
  };
  const Gap downs[] = {{SDLK_w, SDLK_d, 0.0f}, {SDLK_w, SDLK_d, 20.0f}, {SDLK_d, SDLK_w, 45.0f},
                       {SDLK_w, SDLK_d, 80.0f}};
  const Gap ups[] = {{SDLK_d, SDLK_w, 0.0f}, {SDLK_d, SDLK_w, 30.0f}, {SDLK_w, SDLK_d, 60.0f},
                     {SDLK_d, SDLK_w, 90.0f}};
  int run = 0;
  for (size_t p = 0; p < patterns.size(); ++p) {
    const std::vector<float>& pattern = patterns[p];
    for (size_t g = 0; g < 4; ++g) {
      const Gap& down = downs[g];
      // The shift by p changes the partners from pattern to pattern: the first four patterns bring
      // together all sixteen pairs of a down gap and an up gap.
      const Gap& up = ups[(g + p) % 4];
      ++run;
      const std::string what = "frames of " + std::to_string(pattern[0]) + " ms and on, down " +
                               std::to_string(down.ms) + " ms apart, up " + std::to_string(up.ms) + " ms apart";
      ResetSlots();
      ASSERT_TRUE(Open(kBUBBLEMODE_POWERS)) << what;
      // The first key goes down at fDown and the second the gap later; the
      // first to come up does so at fUp and the other the gap later. A frame
      // sees the keys as they are at its time.
      const float fDown = 201.0f + (float)(run % 7), fUp = fDown + 400.0f;
      // In the second run fDown is 203 and fUp 603, with D 20 ms after W going down and W 30 ms
      // after D coming up: W is held from 203 to 633 and D from 223 to 603.
      auto held = [&](SDLKey key, float t) {
        const float fFrom = fDown + (key == down.first ? 0.0f : down.ms);
        const float fTo = fUp + (key == up.first ? 0.0f : up.ms);
        return t >= fFrom && t < fTo;
      };
      float t = 0.0f;
      for (size_t i = 0; t < fUp + 400.0f; ++i) {
        const float dt = pattern[i % pattern.size()];
        t += dt;
        MovementKeys::Set(SDLK_w, held(SDLK_w, t));
        MovementKeys::Set(SDLK_d, held(SDLK_d, t));
        m_H.FrameAtAppSpeed(keys.Read(), dt);
        // Checked through the staggered release and the idle time after it too. When D comes up
        // first, W alone would point at levitation, and the wheel must not follow it.
        if (t >= fDown + down.ms)
          ASSERT_EQ(kPSI_TELEKINESIS, m_pBubble->GetSelectedPower()) << what << ", at " << t << " ms";
      }
      // Jump programs the slot but leaves the bubble open, so Cancel is pressed afterwards to
      // close it.
      Frame(Press(kBUTTON_A));
      EXPECT_EQ(kPSI_TELEKINESIS, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_TRIGR)) << what;
      Frame(Press(kBUTTON_B));
      RunUntilClosed();
      ASSERT_EQ(kCONTROL_PLAYER, m_H.App().GetControlHandlerType()) << what;
    }
  }
}

}  // namespace

// The bubble's powers on the control bench: readiness from the scripts'
// clocks, firing and charging, the quick-pick buttons that fire and
// program them, and the inventory's order.
#include "Game/BubbleControlHandler.h"

#include "BubbleBench.h"
#include "Lua/lua.h"
#include "TWMath/Random.h"
#include "VERirezo/Physics.h"

namespace {

using namespace bubblebench;

// Most tests here follow one pattern: write the activation time into the player's script, set the
// simulated clock, call the power, then read the action, the log or the queue. The return value
// tells whether the power was used.
class BubblePowers : public BubbleBench {
protected:
  // Clears the readiness fields, then sets the given ones.
  void Fields(const std::string& assignments) {
    // The rows of a test share one player script, so a field left from the row before would leak
    // into the next. The row that gives no ConfusionCoolDown tests the default, and would
    // otherwise inherit the 0.000001 of the row above it.
    m_H.Run(m_H.PlayerScript(),
            "self.ConfusionCoolDown = nil self.lastConfusionActivation = nil self.FirestartingCoolDown = nil "
            "self.lastFirestartingActivation = nil self.InvisibilityDuration = nil "
            "self.lastInvisibilityActivation = nil self.PsiShieldDuration = nil self.lastShieldActivation = nil " +
                assignments);
  }
  // A scripted item the player looks at, logging the messages of the names.
  EMeshEntity* Target(const std::string& name, const std::string& init, const std::vector<const char*>& listen) {
    EMeshEntity* pTarget = MakeItem(name, init);
    for (const char* szMessage : listen) m_H.Listen(pTarget->GetScriptObject(), szMessage);
    m_H.Player()->SetLookAtInterestingThings(true);
    m_H.Player()->SetLookTarget(pTarget, true, false);
    return pTarget;
  }
  // The item's messages delivered now (the log lines that begin with one
  // of the names it listens to).
  std::vector<std::string> Delivered(EMeshEntity* pItem, const char* szPrefix = "") {
    // Messages wait in a queue until they are processed, so the log holds nothing from the item
    // before this call.
    pItem->GetScriptObject()->ProcessMessages(m_H.App().GetScriptVM()->GetGlobalState());
    std::vector<std::string> out;
    // The log is taken whole: lines without the prefix are dropped, and a second call returns only
    // what came since the first.
    for (const std::string& line : m_H.TakeLog())
      if (line.compare(0, strlen(szPrefix), szPrefix) == 0) out.push_back(line);
    return out;
  }
  // The failures waiting for the player's script.
  std::vector<std::string> PlayerQueue() {
    std::vector<std::string> out;
    // 11 is the length of "PowerFailed" and must change with it. The queue is only read here; a
    // Turn() is what empties it between two checks.
    for (const std::string& line : m_H.Queued(m_H.PlayerScript()))
      if (line.compare(0, 11, "PowerFailed") == 0) out.push_back(line);
    return out;
  }
  void At(double dSeconds) { m_H.SetSimTime(dSeconds, 0.016f); }
};

TEST_F(BubblePowers, ReadinessRisesOverTheCoolDownAndFallsOverADuration) {
  // The fractions follow an eased curve, (1 - cos(pi * t)) / 2, with t the elapsed share. At 102.5
  // of a cool-down of 10 from 100, t is 0.25 and the result 0.14645; at 105, t is 0.5 and the
  // result 0.5. A clock before the activation gives 0, a nearly zero cool-down gives 1 at once,
  // and without a field the rise takes half a second. Confusion and firestarting are not ready at
  // 0.5, while the shield and invisibility are ready at any fraction shown above 0.
  const struct {
    const char* fields;
    double now;
    int power;
    float fraction;
    bool ready;
  } cases[] = {
      {"self.ConfusionCoolDown = 10 self.lastConfusionActivation = 100", 105.0, kPSI_CONFUSION, 0.5f, false},
      {"self.ConfusionCoolDown = 10 self.lastConfusionActivation = 100", 102.5, kPSI_CONFUSION, 0.14645f, false},
      {"self.ConfusionCoolDown = 10 self.lastConfusionActivation = 100", 110.0, kPSI_CONFUSION, 1.0f, true},
      {"self.ConfusionCoolDown = 10 self.lastConfusionActivation = 100", 99.0, kPSI_CONFUSION, 0.0f, false},
      {"self.ConfusionCoolDown = 0.000001 self.lastConfusionActivation = 100", 100.0, kPSI_CONFUSION, 1.0f, true},
      {"self.lastConfusionActivation = 100", 100.25, kPSI_CONFUSION, 0.5f, false},
      {"self.FirestartingCoolDown = 4 self.lastFirestartingActivation = 100", 102.0, kPSI_FIRESTARTING, 0.5f, false},
      {"self.lastShieldActivation = 100", 100.25, kPSI_SHIELD, 0.5f, true},
      {"self.lastShieldActivation = 100", 100.0, kPSI_SHIELD, 0.0f, false},
      {"self.InvisibilityDuration = 8 self.lastInvisibilityActivation = 100", 102.0, kPSI_INVISIBILITY, 0.14645f,
       true},
  };
  for (const auto& c : cases) {
    Fields(c.fields);
    At(c.now);
    // -1 lies outside the range of a fraction, so a call that leaves the value unwritten fails the
    // comparison below.
    float f = -1.0f;
    bool bReady = false;
    switch (c.power) {
      case kPSI_CONFUSION: bReady = m_pBubble->IsConfusionReady(&f); break;
      case kPSI_FIRESTARTING: bReady = m_pBubble->IsFirestartingReady(&f); break;
      case kPSI_SHIELD: bReady = m_pBubble->IsShieldReady(&f); break;
      default: bReady = m_pBubble->IsInvisibilityReady(&f); break;
    }
    EXPECT_NEAR(c.fraction, f, 1e-4f) << c.fields << " at " << c.now;
    EXPECT_EQ(c.ready, bReady) << c.fields << " at " << c.now;
  }
}

TEST_F(BubblePowers, TheShieldChargesForItsDurationAndTellsTheScripts) {
  GiveActions();
  m_H.Listen(m_H.PlayerScript(), "ShieldActivate");
  m_H.Listen(m_H.PlayerScript(), "ShieldDeactivate");
  Fields("self.PsiShieldDuration = 4 self.lastShieldActivation = 100");
  At(100.0);
  // The power goes into the charging state rather than ending at once; the Charge_Power() calls
  // below then tell whether the charge may go on at a given time.
  ASSERT_TRUE(m_pBubble->Power_Shield());
  EXPECT_EQ(kBUBBLE_CHARGING, m_pBubble->GetBubbleState());
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Shield));
  EXPECT_TRUE(m_pBubble->IsCharging(3)) << "the charge button before any quick pick";
  // The activation message is delivered during a turn, so the log is read only after one.
  m_H.Turn();
  EXPECT_TRUE(Has(m_H.TakeLog(), "ShieldActivate(nil) from nil"));

  float f = -1.0f;
  At(101.0);
  // While the shield charges, the curve runs on the time left: at 101 three of the four seconds
  // remain, and (1 - cos(0.75 * pi)) / 2 is 0.85355.
  EXPECT_TRUE(m_pBubble->IsShieldReady(&f));
  EXPECT_NEAR(0.85355f, f, 1e-4f) << "falls while it charges";
  At(104.0);
  EXPECT_FALSE(m_pBubble->IsShieldReady(&f));
  EXPECT_NEAR(0.0f, f, 1e-5f);
  // The end of the duration is inclusive: at exactly 104 the fraction is already 0 but the charge
  // still holds, and it stops at 104.1.
  EXPECT_TRUE(m_pBubble->Charge_Power());
  At(104.1);
  EXPECT_FALSE(m_pBubble->Charge_Power());

  // Fields() also clears the duration of 4, which leaves the fallback: 1.9 seconds still charge,
  // 2.1 do not.
  Fields("self.lastShieldActivation = 100");
  At(101.9);
  EXPECT_TRUE(m_pBubble->Charge_Power()) << "two seconds without a duration";
  At(102.1);
  EXPECT_FALSE(m_pBubble->Charge_Power());
  // Charge_Power() returning false still leaves a charge to end, so EndCharge() returns true, and
  // ShieldDeactivate is looked for after it and one more turn.
  EXPECT_TRUE(m_pBubble->EndCharge());
  m_H.Turn();
  EXPECT_TRUE(Has(m_H.TakeLog(), "ShieldDeactivate(nil) from nil"));
}

TEST_F(BubblePowers, InvisibilityWaitsForAFadeAndFailsAloudWhenNotReady) {
  m_H.Player()->SetIdealInvisibility(1.0f);
  // A short step leaves the fade partway. The two assertions below make sure of that, since at
  // either end of the fade the refusal would be for another reason.
  m_H.Player()->UpdateVisuals(20.0f);
  ASSERT_GT(m_H.Player()->GetCurInvisibility(), 0.0f);
  ASSERT_LT(m_H.Player()->GetCurInvisibility(), 1.0f);
  EXPECT_FALSE(m_pBubble->Power_Invisibility());
  EXPECT_EQ(kBUBBLE_CLOSED, m_pBubble->GetBubbleState()) << "nothing happened";
  EXPECT_TRUE(PlayerQueue().empty());

  m_H.Player()->SetIdealInvisibility(0.0f);
  // A step this long finishes the fade back to visible, so the next refusal comes from readiness
  // alone.
  m_H.Player()->UpdateVisuals(100000.0f);
  Fields("self.InvisibilityDuration = 8 self.lastInvisibilityActivation = 100");
  At(100.0);
  // No time has passed since the activation, so the fraction is 0. Unlike the refusal during a
  // fade, this one plays a sound and queues a message for the player's script.
  EXPECT_FALSE(m_pBubble->Power_Invisibility());
  EXPECT_TRUE(Played("Negative"));
  EXPECT_EQ((std::vector<std::string>{"PowerFailed(i:2)"}), PlayerQueue());
}

TEST_F(BubblePowers, APsiBlastAtAnImmuneTargetFailsAndTellsIt) {
  EMeshEntity* pTarget = Target("Censor", "self.ImmuneToPsiBlast = 4", {"AttemptedPsiBlast"});
  EXPECT_FALSE(m_pBubble->Power_PsiBlast());
  const std::vector<std::string> log = Delivered(pTarget);
  ASSERT_EQ(1u, log.size());
  // Only the start of the line is compared, as the sender's text is not fixed; the next check just
  // rules out a missing sender.
  EXPECT_EQ(0u, log[0].find("AttemptedPsiBlast(nil) from ")) << log[0];
  EXPECT_EQ(std::string::npos, log[0].find("from nil")) << "the player's object sends it";

  // An immunity of 4 stops the blast and 3 lets the player aim, so these two values sit on either
  // side of the limit.
  m_H.Run(pTarget->GetScriptObject(), "self.ImmuneToPsiBlast = 3");
  EXPECT_TRUE(m_pBubble->AimPsiBlast(true));
  EXPECT_EQ(pTarget, EControlHandler::m_pPsiBlastTarget);
  m_H.Player()->SetLookTarget(nullptr, false, false);
  // Aiming returns true with or without a target, so callers must look at m_pPsiBlastTarget to
  // know whether there is one.
  EXPECT_TRUE(m_pBubble->AimPsiBlast(true)) << "nothing to aim at";
  EXPECT_EQ(nullptr, EControlHandler::m_pPsiBlastTarget);
}

TEST_F(BubblePowers, LevitationMountsFullTheFirstTimeAndFastInLevelsOfTheLO) {
  GiveActions();
  m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
  // The flag is static and outlives a single handler, so it is reset to make the first row below a
  // true first time.
  EBubbleControlHandler::sm_bLevitationMountSeen = false;
  // The order of the rows matters. With mode -1, LO01 gives the fast mount without using up the
  // first full one, so the next row in CA01 is still full and the one after it fast. Mode 0 then
  // forces the full mount even in LO01, after it has been seen.
  const struct {
    const char* szLevel;
    int iMode;
    bool bFull;
  } cases[] = {{"LO01", -1, false}, {"CA01", -1, true}, {"CA01", -1, false}, {"LO01", 0, true}, {"CA01", 2, false}};
  for (const auto& c : cases) {
    strcpy(m_H.App().m_szCurrentLevelName, c.szLevel);
    // Each row starts from standing, so the mount action found below belongs to this row's call.
    m_H.Player()->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
    ASSERT_TRUE(m_pBubble->Power_Levitation(c.iMode)) << c.szLevel;
    EXPECT_TRUE(m_H.Player()->InAction(c.bFull ? kAS_Bubble_Mount : kAS_Bubble_Mount_Fast)) << c.szLevel << c.iMode;
    EXPECT_TRUE(m_H.Player()->GetBubble()->InAction(c.bFull ? kBAS_Mount : kBAS_Mount_Fast));
    EXPECT_EQ(kCONTROL_BALL, m_H.App().GetControlHandlerType());
    // Mounting hands control to the ball handler; it is given back so that the next row starts
    // under the player's.
    m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
  }
  m_H.App().m_szCurrentLevelName[0] = '\0';

  // In the air, or for a scripted source, nothing happens and nothing is
  // reported as used.
  m_H.Player()->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
  m_H.SetStateBit(PHYSICSSTATE_ONGROUND, false);
  EXPECT_FALSE(m_pBubble->Power_Levitation(-1));
  // The ground bit is set again first, so that the source entity is the only reason left for the
  // next refusal.
  m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
  m_pBubble->SetSourceEntity(MakeItem("Source"));
  EXPECT_FALSE(m_pBubble->Power_Levitation(-1));
  m_pBubble->SetSourceEntity(nullptr);
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Stand));
}

TEST_F(BubblePowers, PowersWithoutTheirTargetReportNothingUsed) {
  EXPECT_FALSE(m_pBubble->Power_Pyrokinesis());
  EXPECT_FALSE(m_pBubble->Power_BasicBraining());
  Fields("self.ConfusionCoolDown = 10 self.lastConfusionActivation = 10");
  At(10.0);
  // Choosing the power succeeds even though it is still cooling down; readiness is asked when
  // Power_Confusion() fires it.
  ASSERT_TRUE(m_pBubble->ActivatePsiPower(kPSI_CONFUSION));
  EXPECT_FALSE(m_pBubble->Power_Confusion()) << "not ready";
  EXPECT_EQ((std::vector<std::string>{"PowerFailed(i:5)"}), PlayerQueue());
  EXPECT_TRUE(Played("Negative"));
}

TEST_F(BubblePowers, AnEmptyPsiPopperIsFilledWithTheQuickPickedPower) {
  GiveActions();
  MakeItem("Popper", "self.Type = 'global.props.psipopper'");
  // The held item is found through its name in the player's script, and its Type is what marks it
  // as a popper.
  m_H.Run(m_H.PlayerScript(), "self.HeldItem = 'Popper'");
  m_H.Answer(m_H.PlayerScript(), "fillPsiJar", "nil");
  // Firestarting is refused without a look target, so the player needs something to look at even
  // though the power goes into the popper.
  Target("Candle", "", {});
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_FIRESTARTING);
  EXPECT_TRUE(m_pBubble->IsHoldingEmptyPsiPopper());
  EXPECT_TRUE(m_pBubble->QuickPickNeedsBubble(kQUICKPICK_BLACK));
  // The quick pick is accepted before the bubble opens and takes effect in the first frame after
  // it, here one without any input.
  ASSERT_TRUE(m_pBubble->ActivateQuickPick(kQUICKPICK_BLACK, 2));
  ASSERT_TRUE(m_pFoot->OpenThoughtBubble(kBUBBLEMODE_POWERS, true));
  m_H.TakeLog();
  Frame(Input());
  EXPECT_TRUE(Has(m_H.TakeLog(), "call fillPsiJar(firestarting)"));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Popper_Fill));
  EXPECT_TRUE(m_H.Player()->GetBubble()->InAction(kBAS_Popper_Fill));
  EXPECT_EQ(kBUBBLE_CLOSING, m_pBubble->GetBubbleState());

  m_H.Run(m_H.PlayerScript(), "self.HeldItem = nil");
  EXPECT_FALSE(m_pBubble->IsHoldingEmptyPsiPopper());
}

TEST_F(BubblePowers, PyrokinesisBurnsItsTargetWhileTheButtonIsHeldAndAbortsWhenTheTargetGoes) {
  GiveActions();
  EMeshEntity* pTorch = Target("Torch", "", {"FireStart", "FireBurn", "FireAbort"});
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_FIRESTARTING);
  ASSERT_TRUE(m_pBubble->ActivateQuickPick(kQUICKPICK_BLACK, 2));
  ASSERT_TRUE(m_pFoot->OpenThoughtBubble(kBUBBLEMODE_POWERS, true));
  Input hold;
  // Pressure and the down flag are both set on button 2, the one the quick pick was given, so the
  // charge finds its button held.
  hold.m_aAnalogButton[2] = 200;
  hold.m_aButtonDown[2] = 1;
  Frame(hold);
  EXPECT_EQ(kBUBBLE_CHARGING, m_pBubble->GetBubbleState());
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Firestarting));
  EXPECT_TRUE(m_pBubble->IsCharging(2));
  Frame(hold);
  Frame(hold);
  std::vector<std::string> log = Delivered(pTorch, "Fire");
  // The first held frame starts the fire and each of the next two burns, which makes three
  // messages in that order.
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ(0u, log[0].find("FireStart(nil) from "));
  EXPECT_EQ(0u, log[1].find("FireBurn(nil) from "));
  EXPECT_EQ(0u, log[2].find("FireBurn(nil) from "));

  m_H.Player()->SetLookTarget(nullptr, false, false);
  Frame(hold);
  log = Delivered(pTorch, "Fire");
  // The button is still held, so only the lost target can have ended the charge; the item gets the
  // abort instead of another burn.
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0u, log[0].find("FireAbort(nil) from "));
  EXPECT_EQ(kBUBBLE_CLOSING, m_pBubble->GetBubbleState()) << "the charge ended";
}

TEST_F(BubblePowers, QuickPicksOfTheOpenWheelProgramTheirSlots) {
  // Buttons 2 and 5 have a slot each, while 7, 0 and 4 share slot 2.
  const struct {
    int iButton, iSlot;
  } cases[] = {{2, 0}, {5, 1}, {7, 2}, {0, 2}, {4, 2}};
  for (const auto& c : cases) {
    ResetSlots();
    ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
    Frame(Input());
    m_pBubble->GetPowerLayout()->m_nSelected = kPSI_CLAIRVOYANCE;
    // The calls made while opening are dropped, because the comparison below expects exactly the
    // two of this press, in order.
    m_HUD.m_Calls.clear();
    Frame(Press(c.iButton));
    EXPECT_EQ(kPSI_CLAIRVOYANCE, EBubbleControlHandler::GetQuickPickPower((QUICKPICK)c.iSlot)) << c.iButton;
    EXPECT_EQ((std::vector<std::string>{"pressed " + std::to_string(c.iSlot) + " 1.0",
                                        "program " + std::to_string(c.iSlot)}),
              m_HUD.m_Calls)
        << c.iButton;
    EXPECT_EQ(kBUBBLE_OPEN, m_pBubble->GetBubbleState()) << "programming keeps the wheel open";
    // The wheel stays open after programming, so each row closes it before the next one opens it
    // again.
    Frame(Press(kBUTTON_B));
    RunUntilClosed();
  }

  // Slot 1's power programmed onto slot 0: slot 1 takes slot 0's old one.
  ResetSlots();
  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  Frame(Input());
  m_pBubble->GetPowerLayout()->m_nSelected = kPSI_LEVITATION;
  m_HUD.m_Calls.clear();
  // After the reset slot 0 holds telekinesis and slot 1 levitation. Programming levitation onto
  // slot 0 trades the two, so that no power sits in both, and the HUD is told the number of the
  // other slot.
  Frame(Press(2));
  EXPECT_EQ(kPSI_LEVITATION, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_BLACK));
  EXPECT_EQ(kPSI_TELEKINESIS, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_WHITE));
  EXPECT_TRUE(Has(m_HUD.m_Calls, "swapped 1"));
  Frame(Press(kBUTTON_B));
  RunUntilClosed();

  // The inventory's wheels program nothing.
  ResetSlots();
  ASSERT_TRUE(Open(kBUBBLEMODE_INVENTORY));
  Frame(Input());
  m_pBubble->GetPowerLayout()->m_nSelected = kPSI_SHIELD;
  Frame(Press(2));
  // The same press as before, with a power selected in the layout, leaves slot 0 at its reset
  // value: the wheel's mode decides, not the selection.
  EXPECT_EQ(kPSI_TELEKINESIS, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_BLACK));
}

TEST_F(BubblePowers, AHeldSlotFiresAgainOnlyOnceItsPressureDrops) {
  // Levitation in the air fires nothing, but the press is taken.
  const struct {
    // Each button has its own release limit: button 5 counts as held at 32 and free at 31, button
    // 7 at 48 and 47.
    int iSlot, iButton, iHeldValue, iReleasedValue;
  } cases[] = {{kQUICKPICK_WHITE, 5, 32, 31}, {kQUICKPICK_TRIGR, 7, 48, 47}};
  for (const auto& c : cases) {
    EBubbleControlHandler::SetQuickPickPower((QUICKPICK)c.iSlot, kPSI_LEVITATION);
    EXPECT_TRUE(m_pBubble->ActivateQuickPick(c.iSlot, c.iButton)) << c.iButton;
    EXPECT_FALSE(m_pBubble->ActivateQuickPick(c.iSlot, c.iButton)) << "still held";
    m_pBubble->UpdateButtonStatus(c.iButton, c.iHeldValue);
    EXPECT_FALSE(m_pBubble->ActivateQuickPick(c.iSlot, c.iButton)) << c.iHeldValue << " holds it";
    m_pBubble->UpdateButtonStatus(c.iButton, c.iReleasedValue);
    EXPECT_TRUE(m_pBubble->ActivateQuickPick(c.iSlot, c.iButton)) << c.iReleasedValue << " lets go";
    // The last accepted press marks the button as held again, so it is let go before the next row.
    m_pBubble->UpdateButtonStatus(c.iButton, 0);
  }
}

TEST_F(BubblePowers, QuickPicksRefuseWhatIsNotReady) {
  // Telekinesis at a target the claw cannot take.
  EMeshEntity* pBox = Target("Box", "", {"TKFail"});
  // Slot 0 still has telekinesis here. The refusal is told twice: PowerFailed goes to the player's
  // script and TKFail to the item.
  EXPECT_FALSE(m_pBubble->ActivateQuickPick(kQUICKPICK_BLACK, 2));
  EXPECT_EQ((std::vector<std::string>{"PowerFailed(i:1)"}), PlayerQueue());
  EXPECT_TRUE(Played("Negative"));
  const std::vector<std::string> log = Delivered(pBox);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0u, log[0].find("TKFail(nil) from "));

  // Firestarting without a look target is refused before its readiness is
  // asked: no sound, no message.
  m_H.Player()->SetLookTarget(nullptr, false, false);
  // The failure and the sound of the first part are cleared, otherwise the two checks for silence
  // below would find them.
  m_H.Turn();
  m_H.Sound().m_Calls.clear();
  // With no time elapsed of 10 seconds the power would fail aloud if its readiness were asked, so
  // silence shows that it was not.
  Fields("self.FirestartingCoolDown = 10 self.lastFirestartingActivation = 10");
  At(10.0);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_FIRESTARTING);
  EXPECT_FALSE(m_pBubble->ActivateQuickPick(kQUICKPICK_BLACK, 2));
  EXPECT_TRUE(PlayerQueue().empty());
  EXPECT_TRUE(m_H.Sound().m_Calls.empty());

  // With a target it is asked, and fails aloud.
  Target("Log", "", {});
  // The fields and the clock are as before; only the look target is new, which makes it the cause
  // of the message.
  EXPECT_FALSE(m_pBubble->ActivateQuickPick(kQUICKPICK_BLACK, 2));
  EXPECT_EQ((std::vector<std::string>{"PowerFailed(i:3)"}), PlayerQueue());
}

TEST_F(BubblePowers, SomePowersFireAtOnceAndTheOthersOpenTheBubble) {
  // The table is indexed by power number. If kPSI_NUM grows, entries not listed become false
  // without an error, so a new power needs its own value here.
  const bool kNeedsBubble[kPSI_NUM] = {false, true, false, true, true, false, true, false};
  for (int i = 0; i < kPSI_NUM; ++i) {
    EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, i);
    EXPECT_EQ(kNeedsBubble[i], m_pBubble->QuickPickNeedsBubble(kQUICKPICK_BLACK)) << i;
  }
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_NONE);
  EXPECT_FALSE(m_pBubble->QuickPickNeedsBubble(kQUICKPICK_BLACK));
  // The value starts at 0 and must become 1 for an empty slot; the later check relies on that 1
  // being overwritten with 0.
  float f = 0.0f;
  EXPECT_TRUE(m_pBubble->IsPowerReady(kQUICKPICK_BLACK, &f)) << "an empty slot";
  EXPECT_FLOAT_EQ(1.0f, f);
  m_H.Run(m_H.PlayerScript(), "self.bBrainMode = 1");
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_CLAIRVOYANCE);
  EXPECT_FALSE(m_pBubble->IsPowerReady(kQUICKPICK_BLACK, &f));
  EXPECT_FLOAT_EQ(0.0f, f);
}

TEST_F(BubblePowers, AConfusedPlayerFiresARandomAllowedPowerOrNothing) {
  // With a single power left allowed, the random pick can only be the shield, whatever number is
  // drawn.
  for (int i = 0; i < kPSI_NUM; ++i) {
    if (i != kPSI_SHIELD) m_pBubble->DenyPower(i);
  }
  m_pBubble->SetConfused(true);
  g_RenderRand.Seed(7);
  // The slot holds a power that is itself denied, so a successful press can only come from the
  // random pick.
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_CLAIRVOYANCE);
  EXPECT_TRUE(m_pBubble->ActivateQuickPick(kQUICKPICK_BLACK, 2));
  EXPECT_EQ(kPSI_SHIELD, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_BLACK)) << "the pick replaces the slot's";
  // Button 2 is let go so that the next refusal comes from the lack of powers and not from a press
  // still held.
  m_pBubble->UpdateButtonStatus(2, 0);

  m_pBubble->DenyPower(kPSI_SHIELD);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_CLAIRVOYANCE);
  EXPECT_FALSE(m_pBubble->ActivateQuickPick(kQUICKPICK_BLACK, 2)) << "nothing left to pick";
  EXPECT_EQ(kPSI_CLAIRVOYANCE, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_BLACK));
  m_pBubble->SetConfused(false);
}

TEST_F(BubblePowers, TheInventoryIsSortedByKeyThenTypeWithEmotionalBaggageLast) {
  MakeItem("Tag", "self.invSortKey = 15");
  MakeItem("Lock", "self.Type = 'Key'");
  MakeItem("Zed", "self.invSortKey = 2 self.Type = 'Zed'");
  MakeItem("Fruit", "self.Type = 'Apple'");
  // The items are passed in an order that differs from the expected one, so leaving them unsorted
  // would fail.
  m_H.Run(m_H.PlayerScript(),
          "self.passInventoryToPsack = function(self) PassItemToPsack('Tag') PassItemToPsack('Lock') "
          "PassItemToPsack('Zed') PassItemToPsack('Fruit') end");
  ASSERT_TRUE(Open(kBUBBLEMODE_INVENTORY));
  std::vector<std::string> order;
  for (int i = 0; i < m_pBubble->GetNumInventoryItems(); ++i) {
    EMeshEntity* pItem = m_pBubble->GetInventoryItem(i);
    order.push_back(pItem ? pItem->GetName() : "-");
  }
  // Zed's key of 2 comes first and Tag's 15 last. Fruit and Lock have no key, fall between them
  // and are ordered by type, Apple before Key. Empty places count as items too and return null,
  // which gives eight entries for four items.
  EXPECT_EQ((std::vector<std::string>{"Zed", "Fruit", "Lock", "Tag", "-", "-", "-", "-"}), order);
  EBubbleMultiRadialGrid* pInv = m_pBubble->GetInvLayout();
  ASSERT_EQ(2, pInv->GetNumWheels());
  // The end of a wheel is the index of its last item, inclusive: 0 to 2 are the three ordinary
  // items.
  EXPECT_EQ(2, pInv->GetWheelEnd(0)) << "the emotional baggage starts at 3";
  EXPECT_TRUE(pInv->HasEmoWheel());

  // The question is answered by running the script's passInventoryToPsack and then clearing the
  // list, so items must not be read from the handler after it.
  EXPECT_TRUE(m_pBubble->HasInventoryItems());
  EXPECT_EQ(0, m_pBubble->GetNumInventoryItems()) << "asking leaves the list empty";
  m_H.Run(m_H.PlayerScript(), "self.passInventoryToPsack = function(self) end");
  EXPECT_FALSE(m_pBubble->HasInventoryItems());

  m_pBubble->ResetInventorySelection();
  // The reset reaches beyond the inventory's own selection: it empties every quick-pick slot as
  // well.
  for (int q = 0; q < kQUICKPICK_NUM; ++q) EXPECT_EQ(-1, EBubbleControlHandler::GetQuickPickPower((QUICKPICK)q));
  EXPECT_EQ(0, pInv->m_nSelected);
}

// The death check runs its block in a child process, so the change of gGameApp does not reach the
// other tests. The line that restores it is reached only if InitializeInventory() returns, and
// then the expectation fails.
TEST(BubbleInventory, WithoutAnInventoryDomainTheGameCannotGoOn) {
  EXPECT_DEATH(
      {
        GameApp* pPrev = gGameApp;
        HarnessApp app;
        app.m_pInventoryDomain = nullptr;
        EBubbleControlHandler bubble(&app);
        bubble.InitializeInventory();
        gGameApp = pPrev;
      },
      "pInvDomain");
}

}  // namespace

// The natives that pause, stop and switch the input modes, read the stick,
// lock the input transform, time the blinks and set the game's switches,
// through the real interpreter on the control bench.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "Entity/PlayerEntity.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/ScriptControlHandler.h"
#include "Lua/lua.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"

namespace {

// Runs script text against the control harness and checks which input mode is active, what it was
// handed and what the script got back. Modes are often replaced by recording stubs, so activations
// and inputs can be counted. A typical test calls Run with an assignment to a Lua global, reads it
// through Str, and then looks at the application, the queued events or the captured traces. Stick
// supplies inputs with no buttons, and PropMode supplies a mode with an entity attached.
// GivePlayerTable changes action numbers that outlive a test, so the fixture saves and restores
// them.
Input Stick(int x, int y) {
  Input in;
  in.m_nMoveX = x;
  in.m_nMoveY = y;
  return in;
}

// A mode attached to a prop.
class PropMode : public HarnessMode {
public:
  PropMode(GameApp* pApp, CONTROL_HANDLER_TYPE eType) : HarnessMode(pApp, eType, "prop") {}
  // GetPlayerActionItem gets its answer from here; the null that m_pItem starts with becomes nil
  // in the script.
  EEntity* GetActionItem() const override { return m_pItem; }
  EEntity* m_pItem = nullptr;
};

}  // namespace

class ScriptControls : public ::testing::Test {
protected:
  // The action numbers and the switch that stops controls live outside the harness and would
  // otherwise leak into the next test.
  void TearDown() override {
    kAS_Stand = m_aSavedActions[0];
    kAS_Do_Nothing = m_aSavedActions[1];
    kAS_Ladder_Still = m_aSavedActions[2];
    EControlHandler::DontRunControls(false);
  }
  bool Run(const std::string& code) { return m_H.Run(nullptr, code); }
  // tostring of a script expression.
  std::string Str(const std::string& expr) {
    // tostring keeps nil, 0 and text apart, so a test can tell "no answer" from an answer of type
    // 0. The value travels through a global because Run reports just success or failure.
    Run("gStr = tostring(" + expr + ")");
    lua_State* L = m_H.App().GetScriptVM()->GetGlobalState();
    lua_getglobal(L, "gStr");
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return s;
  }
  // Gives the player an action table with the states and a transition
  // between every two of them; the player's action numbers name them.
  void GivePlayerTable() {
    // The position in this list is the state's number in the file: Init is 0, Stand 1, Do Nothing
    // 2 and Ladder Still 3. The assignments at the end of the function must keep to this order.
    const char* states[] = {"Init", "Stand", "Do Nothing", "Ladder Still"};
    std::string text = "ActionFile\n";
    for (const char* s : states) text += std::string(s) + "\n0\n";
    text += "[EndHeaders]\n";
    // Writes the twelve ordered pairs of different states, so that a switch from any state to any
    // other is allowed whatever the player is doing.
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) {
        if (a != b) text += "[" + std::to_string(a) + "," + std::to_string(b) + "]\n4\n";
      }
    }
    text += "[End]\n";
    FILE* f = fopen((m_H.Folder() + "/player.asd").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    // This is a fatal check inside a helper: it ends the helper but not the test that called it.
    ASSERT_TRUE(m_H.Player()->SetActionTable("player.asd", false));
    kAS_Stand = 1;
    kAS_Do_Nothing = 2;
    kAS_Ladder_Still = 3;
  }
  int Type() { return m_H.App().GetControlHandlerType(); }
  // The global entity as the script global gProp, by its entity id.
  void NameProp() {
    lua_State* L = m_H.App().GetScriptVM()->GetGlobalState();
    // The entity is handed over as an id, which is the form the natives take for their entity
    // argument here.
    lua_pushid(L, m_H.App().m_pGlobalEntity->GetScriptId());
    lua_setglobal(L, "gProp");
  }

  ControlHarness m_H;
  int m_aSavedActions[3] = {kAS_Stand, kAS_Do_Nothing, kAS_Ladder_Still};
};

TEST_F(ScriptControls, SetControlHandlerSwitchesAndAnswersThePreviousType) {
  m_H.InitRealModes();
  HarnessMode* pPlayer = m_H.InstallStub(kCONTROL_PLAYER, "player");
  HarnessMode* pCanoe = m_H.InstallStub(kCONTROL_CANOE, "canoe");
  HarnessMode* pProfile = m_H.InstallStub(kCONTROL_PROFILE, "profiles");
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr));
  // Listening starts after the first switch, and the turn and the emptied log clear what is
  // pending, so later checks see events of the switches below alone.
  m_H.Listen(m_H.PlayerScript(), "ControlHandlerChanged");
  m_H.Turn();
  m_H.TakeLog();
  NameProp();

  // The current type: nothing changes, 0 comes back.
  ASSERT_TRUE(Run("gR = SetControlHandler(0)"));
  EXPECT_EQ("0", Str("gR"));
  EXPECT_EQ(1, pPlayer->m_nActivated);
  EXPECT_EQ(0, pPlayer->m_nDeactivated);
  EXPECT_TRUE(m_H.Queued(m_H.PlayerScript()).empty());

  // The canoe needs its entity.
  m_H.m_Traces.clear();
  // The first assignment proves that the native returned: had it raised an error, gR would still
  // hold 'kept' and not nil.
  ASSERT_TRUE(Run("gR = 'kept' gR = SetControlHandler(10)"));
  EXPECT_EQ("nil", Str("gR"));
  EXPECT_EQ(1, m_H.CountTraces("Need an entity for kCONTROL_CANOE"));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  ASSERT_TRUE(Run("gR = SetControlHandler(kCONTROL_CANOE, gProp)"));
  EXPECT_EQ("0", Str("gR"));
  EXPECT_EQ(kCONTROL_CANOE, Type());
  // The entity given by the script arrives as the data of the mode's activation.
  EXPECT_EQ(m_H.App().m_pGlobalEntity, pCanoe->m_pLastData);
  EXPECT_EQ(std::vector<std::string>{"ControlHandlerChanged(i:10)"}, m_H.Queued(m_H.PlayerScript()));
  // The event is queued by the switch and delivered in the next turn, without a sender.
  m_H.Turn();
  EXPECT_EQ(std::vector<std::string>{"ControlHandlerChanged(10) from nil"}, m_H.TakeLog());

  // A type without a script constant, then none.
  ASSERT_TRUE(Run("gR = SetControlHandler(12.9)"));
  EXPECT_EQ("10", Str("gR"));
  EXPECT_EQ(1, pProfile->m_nActivated);
  EXPECT_EQ("12", Str("GetControlHandler()"));
  // -1 stands for no mode and is a valid request: it deactivates the profile mode and puts nothing
  // in its place.
  ASSERT_TRUE(Run("SetControlHandler(-1)"));
  EXPECT_EQ("-1", Str("GetControlHandler()"));
  EXPECT_EQ(1, pProfile->m_nDeactivated);

  // Types the application has no handler for are refused before they reach
  // its table.
  for (const char* call : {"SetControlHandler(20)", "SetControlHandler(-2)", "SetControlHandler(1e10)"}) {
    m_H.m_Traces.clear();
    // The script itself goes on after a refusal, so Run succeeds. 1e10 does not even fit an int,
    // so it must be caught as well as the near misses 20 and -2.
    ASSERT_TRUE(Run(std::string("gR = 'kept' gR = ") + call)) << call;
    EXPECT_EQ("nil", Str("gR")) << call;
    EXPECT_EQ(1, m_H.CountTraces("bad arg")) << call;
    EXPECT_EQ(kCONTROL_NONE, Type()) << call;
  }
  m_H.m_Traces.clear();
  // A missing number is reported as an invalid argument, a different message from the one for a
  // number out of range.
  ASSERT_TRUE(Run("SetControlHandler(nil)"));
  EXPECT_EQ(1, m_H.CountTraces("SetControlHandler (null): invalid argument 1")) << m_H.m_Traces.size();
}

TEST_F(ScriptControls, TheLadderTakesThePlayerStillOnIt) {
  // Entering the ladder puts the player into the Ladder Still action, which needs an action table
  // that has that state.
  GivePlayerTable();
  m_H.InitRealModes();
  m_H.InstallStub(kCONTROL_PLAYER, "player");
  HarnessMode* pLadder = m_H.InstallStub(kCONTROL_LADDER, "Ladder");
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr));
  ASSERT_TRUE(m_H.Player()->SetNewAction("Stand", false));
  NameProp();
  // The player has to be moving beforehand, or the zero velocity at the end would prove nothing.
  m_H.SetVelocity(EVec3(3, 4, 5));

  m_H.m_Traces.clear();
  // Without an entity the request is refused before anything changes, and the player mode stays
  // active.
  ASSERT_TRUE(Run("gR = 'kept' gR = SetControlHandler(kCONTROL_LADDER)"));
  EXPECT_EQ("nil", Str("gR"));
  EXPECT_EQ(1, m_H.CountTraces("Need an entity for kCONTROL_LADDER"));
  EXPECT_EQ(kCONTROL_PLAYER, Type());

  ASSERT_TRUE(Run("gR = SetControlHandler(kCONTROL_LADDER, gProp)"));
  EXPECT_EQ("0", Str("gR"));
  EXPECT_EQ(kCONTROL_LADDER, Type());
  EXPECT_EQ(m_H.App().m_pGlobalEntity, pLadder->m_pLastData);
  EXPECT_EQ(kAS_Ladder_Still, m_H.Player()->GetCurAction());
  EXPECT_EQ(EVec3(0, 0, 0), m_H.Player()->GetVelocity());
}

TEST_F(ScriptControls, PausedModesGetTheFirstStickAndNoButtons) {
  HarnessMode* pMode = m_H.InstallStub(kCONTROL_PLAYER);
  pMode->Activate(nullptr);
  EXPECT_EQ("0", Str("ControlsArePaused()"));
  // The second 1 asks for the first stick position after the pause to be held. The mode then keeps
  // getting 30, -50 although the later input is 90, 90, and the button is dropped.
  ASSERT_TRUE(Run("PausePlayerControls(1, 1)"));
  EXPECT_EQ("1", Str("ControlsArePaused(1, 2, 3)")) << "any count";
  Input first = Stick(30, -50);
  first.m_aButtonPressed[kBUTTON_A] = 1;
  pMode->HandleControls(first);
  Input later = Stick(90, 90);
  pMode->HandleControls(later);
  EXPECT_EQ(30, pMode->m_LastInput.m_nMoveX);
  EXPECT_EQ(-50, pMode->m_LastInput.m_nMoveY);
  EXPECT_EQ(0, pMode->m_LastInput.m_aButtonPressed[kBUTTON_A]);

  // Pausing again without the second argument ends the holding, so the mode now sees a centred
  // stick.
  ASSERT_TRUE(Run("PausePlayerControls(1)"));
  pMode->HandleControls(first);
  EXPECT_EQ(0, pMode->m_LastInput.m_nMoveX);
  EXPECT_EQ(0, pMode->m_LastInput.m_nMoveY);
  EXPECT_EQ("1", Str("ControlsArePaused()"));

  // After the pause the same input passes through whole, button included.
  ASSERT_TRUE(Run("PausePlayerControls(0)"));
  EXPECT_EQ("0", Str("ControlsArePaused()"));
  pMode->HandleControls(first);
  EXPECT_EQ(30, pMode->m_LastInput.m_nMoveX);
  EXPECT_EQ(1, pMode->m_LastInput.m_aButtonPressed[kBUTTON_A]);
}

TEST_F(ScriptControls, StoppedControlsLeaveThePlayerOnFootAtRest) {
  GivePlayerTable();
  m_H.InitRealModes();
  m_H.InstallStub(kCONTROL_PLAYER, "player");
  m_H.InstallStub(kCONTROL_BALL, "ball");
  // Starting from the ball mode makes the forced change to the player mode visible.
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_BALL, nullptr));

  // Stopping the controls does three things: it selects the player mode, sets the Do Nothing
  // action and turns on the switch. Letting them run again brings the player back to Stand.
  ASSERT_TRUE(Run("APIDontRunPlayerControls(1)"));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_EQ(kAS_Do_Nothing, m_H.Player()->GetCurAction());
  EXPECT_TRUE(EControlHandler::ControlsNotRunning());

  ASSERT_TRUE(Run("APIDontRunPlayerControls(0)"));
  EXPECT_EQ(kAS_Stand, m_H.Player()->GetCurAction());
  EXPECT_FALSE(EControlHandler::ControlsNotRunning());

  // Keeping the state changes only the switch.
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_BALL, nullptr));
  // With a second 1 the ball mode and the Stand action from before remain. The switch is still on
  // when the test ends, and TearDown turns it off.
  ASSERT_TRUE(Run("APIDontRunPlayerControls(1, 1)"));
  EXPECT_EQ(kCONTROL_BALL, Type());
  EXPECT_EQ(kAS_Stand, m_H.Player()->GetCurAction());
  EXPECT_TRUE(EControlHandler::ControlsNotRunning());
}

TEST_F(ScriptControls, ScriptAndUserInterfaceModesTakeTheirControllingScript) {
  m_H.InitRealModes();
  // The cast relies on InitRealModes having filled this slot with the real script mode and on no
  // stub taking its place.
  auto* pScript = static_cast<EScriptControlHandler*>(m_H.App().GetControlHandler(kCONTROL_SCRIPT));

  // The user-interface slot takes -1 and 11 only.
  m_H.m_Traces.clear();
  ASSERT_TRUE(Run("SetUIControlHandler(5)"));
  EXPECT_EQ(1, m_H.CountTraces("SetUIControlHandler (null): bad arg 5"));
  EXPECT_EQ(nullptr, m_H.App().GetUIControlHandler());
  // The name 'Ruzi' finds the player's script. The handler is the same object that serves the main
  // slot, but taking it for the user interface leaves the main slot empty.
  ASSERT_TRUE(Run("SetUIControlHandler(11, 'Ruzi')"));
  EXPECT_EQ(pScript, m_H.App().GetUIControlHandler());
  EXPECT_EQ(m_H.PlayerScript(), pScript->GetControllingScript());
  EXPECT_EQ(kCONTROL_NONE, Type()) << "the main slot is apart";
  ASSERT_TRUE(Run("SetUIControlHandler(-1)"));
  EXPECT_EQ(nullptr, m_H.App().GetUIControlHandler());

  ASSERT_TRUE(Run("SetScriptControlHandler('Global')"));
  EXPECT_EQ(kCONTROL_SCRIPT, Type());
  EXPECT_EQ(m_H.GlobalScript(), pScript->GetControllingScript());
  // nil is accepted here: it clears the controlling script while the script mode stays active.
  ASSERT_TRUE(Run("SetScriptControlHandler(nil)"));
  EXPECT_EQ(nullptr, pScript->GetControllingScript());
  EXPECT_EQ(kCONTROL_SCRIPT, Type());
}

TEST_F(ScriptControls, WithoutAModeTheModeNativesAnswerNothing) {
  // Before the first mode is set.
  ASSERT_EQ(nullptr, m_H.App().GetControlHandler());
  // The stick is off centre on purpose, so the zero vector must come from the missing mode and not
  // from the input.
  m_H.App().m_Input = Stick(60, 60);
  ASSERT_TRUE(Run("gX, gY, gZ = GetPlayerControlCameraRelativeVector()"));
  EXPECT_EQ("0 0 0", Str("gX .. ' ' .. gY .. ' ' .. gZ"));
  ASSERT_TRUE(Run("gR = 'kept' gR = GetPlayerActionItem()"));
  EXPECT_EQ("nil", Str("gR"));
  // Neither call has anything to act on, and the script must run through both without an error.
  ASSERT_TRUE(Run("PlayerLockInputTransform(1) ZolBlink(1, 1, 0)"));
  EXPECT_EQ("-1", Str("GetControlHandler()"));
}

TEST_F(ScriptControls, TheStickAsAWorldDirection) {
  m_H.InitRealModes();
  EControlHandler* pHandler = m_H.App().GetControlHandler(kCONTROL_PLAYER);
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr));
  m_H.PoseCamera(EVec3(0, 0, 0), EVec3(1, 0, 0));
  m_H.App().m_Input = Stick(0, -100);
  EVec3 want;
  // The handler's own conversion gives the expected vector, so the native is compared with the
  // mode and not with fixed numbers. The length check rules out two zero vectors agreeing.
  pHandler->GetPlayerControlInputWorldSpace(m_H.App().m_Input, want, false, false);
  ASSERT_NEAR(1.0f, want.Length(), 1e-4f);
  // The arguments 1 and 2 make no difference: the result still equals the conversion made with
  // both flags false.
  ASSERT_TRUE(Run("gX, gY, gZ = GetPlayerControlCameraRelativeVector(1, 2)"));
  lua_State* L = m_H.App().GetScriptVM()->GetGlobalState();
  const char* names[] = {"gX", "gY", "gZ"};
  const float wants[] = {want.x, want.y, want.z};
  for (int i = 0; i < 3; ++i) {
    lua_getglobal(L, names[i]);
    EXPECT_NEAR(wants[i], (float)lua_tonumber(L, -1), 1e-5f) << names[i];
    lua_pop(L, 1);
  }
  EXPECT_NEAR(1.0f, std::fabs(want.x), 1e-4f) << "along the camera's view";
}

TEST_F(ScriptControls, TheModesPropLockAndBlink) {
  m_H.InitRealModes();
  auto* pMode = new PropMode(&m_H.App(), kCONTROL_POLE);
  // The real mode is set aside while the stub sits in its slot, and is put back at the end.
  EControlHandler* pReal = m_H.App().m_aControlHandlers[kCONTROL_POLE];
  m_H.App().m_aControlHandlers[kCONTROL_POLE] = pMode;
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_POLE, nullptr));

  ASSERT_TRUE(Run("gR = 'kept' gR = GetPlayerActionItem()"));
  EXPECT_EQ("nil", Str("gR"));
  pMode->m_pItem = m_H.App().m_pGlobalEntity;
  EXPECT_EQ("Global", Str("GetPlayerActionItem().Name"));

  // The first lock keeps the camera of its moment, with or without the
  // ignored number.
  m_H.PoseCamera(EVec3(1, 2, 3), EVec3(0, 0, -1));
  const EMat4 first = m_H.Camera()->GetViewToWorld();
  ASSERT_TRUE(Run("PlayerLockInputTransform(1)"));
  EXPECT_TRUE(pMode->m_bInputTransformLocked);
  EXPECT_FALSE(pMode->m_bLockZeroesInput);
  // The camera moves between the two locks. If the second call locked anew, the stored position
  // would be 9, 9, 9 and not 1, 2, 3.
  m_H.PoseCamera(EVec3(9, 9, 9), EVec3(1, 0, 0));
  ASSERT_TRUE(Run("PlayerLockInputTransform()"));
  EXPECT_EQ(first.GetTranslation(), pMode->m_mLockedViewToWorld.GetTranslation());

  // ZolBlink(1, 1, 0): every next blink a second later.
  m_H.GiveMesh();
  ASSERT_TRUE(Run("ZolBlink(1, 1, 0)"));
  EXPECT_EQ(1.0f, pMode->m_fBlinkMin);
  EXPECT_EQ(1.0f, pMode->m_fBlinkMax);
  EXPECT_EQ(0.0f, pMode->m_fBlinkChance);
  m_H.SetSimTime(20.0, 0.25f);
  // With a step of 0.25 the timer runs out at once and a new interval is drawn between 1 and 1. It
  // is set to exactly 1, without taking off the 0.15 of overshoot.
  pMode->m_fBlinkTimer = 0.1f;
  pMode->UpdateHeadAnims();
  EXPECT_FLOAT_EQ(1.0f, pMode->m_fBlinkTimer);
  // Four steps of 0.25 bring the timer from 1 to exactly 0, which does not yet start a new
  // interval. The fifth goes below 0 and sets it to 1 again.
  for (int i = 0; i < 5; ++i) pMode->UpdateHeadAnims();
  EXPECT_FLOAT_EQ(1.0f, pMode->m_fBlinkTimer) << "the next interval is a second again";

  // The stub is deactivated and taken out of both places that point to it before it is deleted, so
  // the harness is left with its real mode.
  pMode->Deactivate();
  m_H.App().m_pControlHandler = nullptr;
  m_H.App().m_aControlHandlers[kCONTROL_POLE] = pReal;
  delete pMode;
}

TEST_F(ScriptControls, LevelFilterAndTheLookAtDisplay) {
  const struct {
    const char* call;
    const char* filter;
  } cases[] = {
      {"LevelFilter()", "*.plb"},
      {"LevelFilter('ca')", "ca.plb"},
      {"LevelFilter({})", "*.plb"},
  };
  for (const auto& c : cases) {
    // Starting from "x" shows that each call really sets the filter, also when the argument is
    // missing or not a string and "*.plb" is used.
    m_H.App().SetLevelFilter("x");
    m_H.m_Traces.clear();
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_STREQ(c.filter, m_H.App().GetLevelFilter()) << c.call;
    ASSERT_EQ(1u, m_H.m_Traces.size()) << c.call;
    EXPECT_EQ(std::string("Level filter \"") + c.filter + "\"", m_H.m_Traces[0]) << c.call;
  }

  // The number is cut to an integer and anything but 0 turns the display on: 0.9 becomes 0 and is
  // off, while -1.5 becomes -1 and is on.
  const struct {
    const char* call;
    bool on;
  } looks[] = {{"DebugLookAt(1)", true}, {"DebugLookAt(0.9)", false}, {"DebugLookAt(-1.5)", true},
               {"DebugLookAt(0)", false}};
  for (const auto& c : looks) {
    ASSERT_TRUE(Run(c.call));
    EXPECT_EQ(c.on, m_H.App().m_DebugHooks.ShowLookAt) << c.call;
  }
}

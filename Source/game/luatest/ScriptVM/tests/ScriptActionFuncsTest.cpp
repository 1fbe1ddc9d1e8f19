// Action tables and changes of action, the idle timer, the player's extra
// idles and beat, and velocities in world and entity space, through the
// real interpreter.
#include <cmath>

#include "Entity/PlayerEntity.h"
#include "ScriptWorldFixture.h"
#include "TWMath/Matrix.h"

// Runs action, idle and velocity natives as script text and checks the result on the C++ entity
// behind the script table. Each test makes an entity, calls the natives through Run, then compares
// the entity's own getters, the value handed back to the script or the captured trace lines.
// WriteTable supplies the action file that the action test loads by its relative name.
// MakeRealPlayer also registers the player with the application, because the idle natives take no
// entity argument and find the player there.
class ScriptActionTest : public ScriptWorldTest {
protected:
  // An action file of the states (none locked) and transition lists.
  void WriteTable(const std::string& rel, std::initializer_list<const char*> states, const std::string& body) {
    // Each state becomes two header lines, its name and a 0. The position in the list is the index
    // that the bracketed pairs in the body refer to.
    std::string s = "ActionFile\n";
    for (const char* st : states) s += std::string(st) + "\n0\n";
    WriteFile(rel, s + "[EndHeaders]\n" + body + "[End]\n");
  }
  // The player entity of the application, with a script object.
  EPlayerEntity* MakeRealPlayer() {
    EPlayerEntity* p = EPlayerEntity::Create(app.m_pMainDomain, "Player");
    EXPECT_TRUE(p->AttachScript("test.Thing", "Player", nullptr, false, true, false));
    // Until this pointer is set the idle natives have no player to act on, which is the case the
    // player test starts with.
    app.m_pPlayer = p;
    return p;
  }
};

TEST_F(ScriptActionTest, ActionsChangeThroughTheTable) {
  EMeshEntity* e = Make("Hero", EVec3(0, 0, 0));
  // Init is 0, Walk 1 and Run 2, so the lists lead from Init to Walk and from Walk to Run. None
  // leads from Walk back to Init, so that request has to fail in the cases below.
  WriteTable("hero.asd", {"Init", "Walk", "Run"}, "[0,1]\n4\n[1,2]\n4\n");
  ASSERT_TRUE(Run("SetActionTable(gLSO.Hero, 'hero.asd', 0)"));
  ASSERT_TRUE(e->HasActionTable());
  EXPECT_EQ("nil", Str("GetActionState(gLSO.Hero)"));
  ASSERT_TRUE(Run("SetNewAction(gLSO.Hero, 'Walk')"));
  EXPECT_EQ("Walk", Str("GetActionState(gLSO.Hero)"));

  const struct {
    const char* call;
    const char* trace;
    const char* state;
  } cases[] = {
      {"SetNewAction(gLSO.Hero, 'Fly')", "SetNewAction (null): Failed (entity 'Hero', action 'Fly')", "Walk"},
      {"SetNewAction(gLSO.Hero, 'Init')", "Failed (entity 'Hero', action 'Init')", "Walk"},
      {"SetNewAction(gLSO.Hero, {})", "SetNewAction (null): no string passed", "Walk"},
      {"SetNewAction(gLSO.Hero, 'Walk')", nullptr, "Walk"},
      {"SetNewAction(gLSO.Hero, 'Run', 'fast')", nullptr, "Run"},
      {"ResetAction(gLSO.Hero)", nullptr, "nil"},
      {"SetNewAction(gLSO.Hero, 'Walk')", nullptr, "Walk"},
  };
  // The cases run in order on one entity, each starting from the state the previous one left. Run
  // is reached from Walk, the reset then clears the state to nil, and Walk can be entered again
  // from there.
  for (const auto& c : cases) {
    // Emptied for each case, so the counts below cover this call alone.
    m_Lines.clear();
    ASSERT_TRUE(Run((std::string("gSelf = gLSO.Hero ") + c.call).c_str())) << c.call;
    if (c.trace)
      EXPECT_EQ(1, CountLines(c.trace)) << c.call << "\n" << AllLines();
    else
      EXPECT_EQ(0, CountLines("Failed")) << c.call << "\n" << AllLines();
    EXPECT_EQ(c.state, Str("GetActionState(gLSO.Hero)")) << c.call;
  }

  // A table that cannot be loaded: the entity's report, then the native's.
  m_Lines.clear();
  ASSERT_TRUE(Run("SetActionTable(gLSO.Hero, 'none.asd')"));
  EXPECT_EQ(1, CountLines("Could not find file for SetActionTable"));
  EXPECT_EQ(1, CountLines("SetActionTable (null): failed")) << AllLines();
  m_Lines.clear();
  ASSERT_TRUE(Run("SetActionTable(gLSO.Hero, {})"));
  EXPECT_TRUE(m_Lines.empty()) << "a path that is not text does nothing\n" << AllLines();
}

TEST_F(ScriptActionTest, TheIdleTimerRestartsFifteenSecondsAhead) {
  EMeshEntity* e = Make("Hero", EVec3(0, 0, 0));
  app.m_dSimElapsedTime = 100.0;
  // Setting gR to a string first proves that the nil seen afterwards came from the call and not
  // from a global that was never set.
  ASSERT_TRUE(Run("gR = 'kept' gR = ResetIdleAnimationTimer(gLSO.Hero)"));
  EXPECT_EQ("nil", Str("gR"));
  // The timer holds a point in simulation time, not a remaining span: 100 + 15 = 115.
  EXPECT_FLOAT_EQ(115.0f, e->GetIdlePlayTime());
}

TEST_F(ScriptActionTest, ThePlayersExtraIdlesAndBeat) {
  // Without a player they do nothing.
  ASSERT_TRUE(Run("AddExtraZolIdle('a') ClearExtraZolIdles() TEST_ZolIdleBeat()"));

  EPlayerEntity* p = MakeRealPlayer();
  ASSERT_TRUE(Run("AddExtraZolIdle('a') AddExtraZolIdle('b', 1)"));
  ASSERT_EQ(2, p->GetNumCustomIdles());
  EXPECT_STREQ("a", p->GetCustomIdle(0));
  EXPECT_STREQ("b", p->GetCustomIdle(1));
  EXPECT_TRUE(p->CustomIdlesExclusive());
  EXPECT_FALSE(p->CustomIdlesOnBeat());
  // The rejected name leaves both entries in place, yet the other two arguments are still applied:
  // 0 turns exclusive off and 1 turns on-beat on.
  ASSERT_TRUE(Run("AddExtraZolIdle({}, 0, 1)"));
  EXPECT_EQ(2, p->GetNumCustomIdles()) << "a name that is not text adds nothing";
  EXPECT_FALSE(p->CustomIdlesExclusive()) << "the switches are the list's";
  EXPECT_TRUE(p->CustomIdlesOnBeat());
  ASSERT_TRUE(Run("ClearExtraZolIdles()"));
  EXPECT_EQ(0, p->GetNumCustomIdles());
  EXPECT_FALSE(p->CustomIdlesOnBeat());

  EXPECT_FALSE(p->HasBeat());
  ASSERT_TRUE(Run("TEST_ZolIdleBeat(1, 2, 3)"));
  EXPECT_TRUE(p->HasBeat());
}

TEST_F(ScriptActionTest, VelocitiesInWorldAndEntitySpace) {
  EMeshEntity* e = Make("Hero", EVec3(0, 0, 0));
  EPhysics* pPhysics = e->GetPhysics();
  // The entity's own z axis is the world's x axis.
  EMat4 m = MatrixRotateEuler(EEuler(0.0f, 90.0f, 0.0f));
  // Only the size of the x part is tested, so the check holds whichever way the rotation turns.
  ASSERT_NEAR(1.0f, std::fabs(m.Mul3Vec3(EVec3(0, 0, 1)).x), 1e-5f);
  pPhysics->SetAbsTrans(m, SRT_Rotation | SRT_Teleport);
  // The expected direction is read back from the stored transform, so its sign always agrees with
  // the one the native will use.
  const EVec3 want = pPhysics->GetAbsTrans().Mul3Vec3(EVec3(0, 0, 1));
  ASSERT_NEAR(1.0f, std::fabs(want.x), 1e-5f);

  pPhysics->SetVelocity(EVec3(0, 0, 0));
  // One unit along the entity's own z must come out on world x, with nothing left on world z.
  ASSERT_TRUE(Run("ApplyRelativeVelocity(gLSO.Hero, 0, 0, 1)"));
  EXPECT_NEAR(want.x, pPhysics->GetVelocity().x, 1e-5f);
  EXPECT_NEAR(0.0f, pPhysics->GetVelocity().z, 1e-5f);

  pPhysics->SetVelocity(EVec3(0, 0, 0));
  ASSERT_TRUE(Run("ApplyVelocity(gLSO.Hero, 0, 0, 1) ApplyVelocity(gLSO.Hero, 1, 2, 3)"));
  // The calls add up along world axes although the entity is still turned: (0,0,1) + (1,2,3) =
  // (1,2,4).
  EXPECT_EQ(EVec3(1, 2, 4), pPhysics->GetVelocity());
}

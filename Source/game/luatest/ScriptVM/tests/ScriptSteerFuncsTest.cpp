// Turning entities from scripts: towards points a step a frame, about
// their own Y axis, and their forward, up and gravity directions.
#include "ScriptPhysicsWorld.h"

namespace {
// Each component is checked on its own, so a failure shows which axis is off. The tolerance is a
// limit per axis, not a distance, and 0 demands an exact match.
void SteerFuncsExpectNear(const EVec3& want, const EVec3& got, float eps, const std::string& what) {
  EXPECT_NEAR(want.x, got.x, eps) << what;
  EXPECT_NEAR(want.y, got.y, eps) << what;
  EXPECT_NEAR(want.z, got.z, eps) << what;
}
}  // namespace

// The time step is set after the base fixture is ready and before a test makes its first entity.
// Every expected step count below follows from it: a 90 degree turn at rate 80 takes three steps.
class ScriptSteerTest : public ScriptPhysicsTest {
protected:
  void SetUp() override {
    ScriptPhysicsTest::SetUp();
    app.m_fSimDeltaTime = 0.5f;  // 80 degrees a second turn 40 a frame
  }
};

TEST_F(ScriptSteerTest, RotateTowards2DTurnsAStepACallUntilItFaces) {
  struct Case {
    EVec3 target;
    const char* rate;
    // One character a call: '1' when the call returned 1 because the entity faces the target, '0'
    // while it still has to turn.
    const char* results;  // of three calls
  } const cases[] = {
      {EVec3(10, 0, 0), "80", "001"},    // 90 degrees to the right: 40, 40, 10
      {EVec3(-10, 0, 0), "80", "001"},   // and to the left
      {EVec3(0, 0, -10), "80", "111"},   // ahead already
      {EVec3(10, 0, 0), "0", "000"},     // rate 0 never turns
      {EVec3(0, 50, -10), "80", "111"},  // height does not count
  };
  int i = 0;
  for (const Case& c : cases) {
    // A new entity for each case keeps the heading left by one case out of the next.
    const std::string name = "Turner" + std::to_string(i++);
    SCOPED_TRACE(name);
    EMeshEntity* e = Make(name.c_str(), EVec3(0, 0, 0));
    ASSERT_TRUE(Run(("SetAbsOrientation('" + name + "', 0, 0, 0)").c_str()));
    char call[160];
    snprintf(call, sizeof(call), "RotateTowards2D('%s', %g, %g, %g, %s)", name.c_str(), (double)c.target.x,
             (double)c.target.y, (double)c.target.z, c.rate);
    std::string got;
    // The entity starts out facing -Z, so a target on +X is 90 degrees off. The first call leaves
    // 50 degrees, the second 10, and the third turns just those 10 and returns 1, which gives
    // "001".
    for (int k = 0; k < 3; ++k) got += Num(call) == 1.0f ? '1' : '0';
    EXPECT_EQ(c.results, got);
    EPhysics* p = e->GetPhysics();
    if (strcmp(c.rate, "0") == 0) {
      SteerFuncsExpectNear(EVec3(0, 0, -1), p->GetForward(), 1e-6f, "unturned");
      continue;
    }
    // The entity stands at the origin, so the flattened target is itself the wanted direction: (0,
    // 50, -10) becomes (0, 0, -10) and then (0, 0, -1).
    EVec3 want = c.target;
    want.y = 0.0f;
    want.Normalize();
    SteerFuncsExpectNear(want, p->GetForward(), 1e-4f, "faces the target");
    SteerFuncsExpectNear(EVec3(0, 1, 0), p->GetUp(), 1e-5f, "upright");
    // The mesh is turned with the physics.
    const EEuler mesh = e->GetMeshRotation();
    SteerFuncsExpectNear(EVec3(p->GetAbsTrans().ToEuler()), EVec3(mesh), 1e-3f, "mesh rotation");
  }
}

TEST_F(ScriptSteerTest, KeepTurningHoldsTheScriptThreadUntilTheEntityFaces) {
  // The last argument of RotateTowards2D makes the call wait inside the state function, so
  // self.done is set only when the turn is complete. SetState(nil) then ends the state, which
  // would otherwise start over on a later frame.
  WriteClass("test.Turner",
             "  o.initialState = function(self)\n"
             "    self.result = RotateTowards2D(self, 10, 0, 0, self.rate, 1)\n"
             "    self.done = 1\n"
             "    self:SetState(nil)\n"
             "  end");
  EMeshEntity* e = Make("Turner", EVec3(0, 0, 0), "test.Turner");
  // The rate has to be in place before the first frame, because the state function reads self.rate
  // when it makes the call.
  ASSERT_TRUE(Run("SetAbsOrientation('Turner', 0, 0, 0) gLSO.Turner.rate = 80"));
  for (int frame = 1; frame <= 3; ++frame) {
    Frames(1);
    // The field is nil until the wait is over, so -1 stands for "not done yet". Frames 1 and 2
    // turn 40 degrees each and frame 3 the last 10.
    EXPECT_EQ(frame == 3 ? 1.0f : -1.0f, Num("gLSO.Turner.done or -1")) << "frame " << frame;
  }
  EXPECT_EQ(1.0f, Num("gLSO.Turner.result"));
  SteerFuncsExpectNear(EVec3(1, 0, 0), e->GetPhysics()->GetForward(), 1e-4f, "faces");

  // Rate 0 waits as long as the object lives.
  EMeshEntity* stuck = Make("Stuck", EVec3(0, 0, 0), "test.Turner");
  ASSERT_TRUE(Run("SetAbsOrientation('Stuck', 0, 0, 0) gLSO.Stuck.rate = 0"));
  Frames(5);
  EXPECT_EQ(-1.0f, Num("gLSO.Stuck.done or -1"));
  SteerFuncsExpectNear(EVec3(0, 0, -1), stuck->GetPhysics()->GetForward(), 1e-6f, "unturned");

  // Outside a script thread nothing can wait: one step, then the result.
  ASSERT_TRUE(Run("SetAbsOrientation('Stuck', 0, 0, 0)"));
  // The count below is meant for the next two calls alone, so earlier lines are dropped first.
  m_Lines.clear();
  EXPECT_EQ(0.0f, Num("RotateTowards2D('Stuck', 10, 0, 0, 0, 1)"));
  EXPECT_EQ(0.0f, Num("RotateTowards3D('Stuck', 10, 0, 0, 0, 1)"));
  EXPECT_EQ(2, CountLines("Yield not allowed without a thread")) << AllLines();
  EXPECT_EQ(0.0f, Num("RotateTowards2D('Stuck', 10, 0, 0, 80, 1)"));
  // 40 degrees from -Z towards +X is about (0.643, 0, -0.766).
  SteerFuncsExpectNear(EVec3(Sine(40.0f), 0, -Cosine(40.0f)), stuck->GetPhysics()->GetForward(), 1e-4f, "one step");
}

TEST_F(ScriptSteerTest, RotateTowards3DTurnsTheForwardAxisStraightAtThePoint) {
  EMeshEntity* e = Make("Looker", EVec3(0, 0, 0));
  EPhysics* p = e->GetPhysics();
  ASSERT_TRUE(Run("SetAbsOrientation('Looker', 0, 0, 0)"));
  std::string got;
  // A point straight overhead is 90 degrees away in pitch, so it takes 40, 40 and 10 as well. A
  // turn about Y alone could not reach it.
  for (int k = 0; k < 3; ++k) got += Num("RotateTowards3D('Looker', 0, 10, 0, 80)") == 1.0f ? '1' : '0';
  EXPECT_EQ("001", got);
  SteerFuncsExpectNear(EVec3(0, 1, 0), p->GetForward(), 1e-4f, "looks up");

  // Upright: the up axis stays against gravity while the entity turns.
  ASSERT_TRUE(Run("SetAbsOrientation('Looker', 0, 0, 0)"));
  got.clear();
  // After the rate, 0 means do not wait and 1 asks for the upright turn.
  for (int k = 0; k < 3; ++k) got += Num("RotateTowards3D('Looker', 10, 0, 0, 80, 0, 1)") == 1.0f ? '1' : '0';
  EXPECT_EQ("001", got);
  SteerFuncsExpectNear(EVec3(1, 0, 0), p->GetForward(), 1e-4f, "faces right");
  SteerFuncsExpectNear(EVec3(0, 1, 0), p->GetUp(), 1e-4f, "still upright");
}

TEST_F(ScriptSteerTest, DirectionsAndTurnsAboutTheOwnAxis) {
  EMeshEntity* e = Make("Vane", EVec3(0, 0, 0));
  EPhysics* p = e->GetPhysics();
  // A positive angle about Y turns to the left: 90 degrees take the forward axis from -Z to -X.
  ASSERT_TRUE(Run("SetAbsOrientation('Vane', 0, 90, 0)"));
  SteerFuncsExpectNear(EVec3(-1, 0, 0), Vec("GetEntityForwardVector('Vane')"), 1e-5f, "forward");
  SteerFuncsExpectNear(EVec3(0, 1, 0), Vec("GetEntityUp('Vane')"), 1e-5f, "up");

  // The mesh is now at -90 while the physics keeps +90. Taken from the physics the answer would be
  // (-1, 0, 0), so (1, 0, 0) shows that the mesh decides.
  e->GetMesh()->SetRotation(EEuler(0, -90, 0));
  SteerFuncsExpectNear(EVec3(1, 0, 0), Vec("GetEntityOrientationVector('Vane', 0, 0, -2)"), 1e-5f, "by the mesh, normalised");

  ASSERT_TRUE(Run("SetEntityGravityDir('Vane', 0, 0, 3)"));
  SteerFuncsExpectNear(EVec3(0, 0, 1), Vec("GetEntityGravityDir('Vane')"), 0.0f, "normalised");
  // A zero vector has no length to divide by, so it has to come back as zeros.
  ASSERT_TRUE(Run("SetEntityGravityDir('Vane', 0, 0, 0)"));
  SteerFuncsExpectNear(EVec3(0, 0, 0), p->GetGravityDir(), 0.0f, "a zero vector stays");

  // About the entity's own Y: relative to an attach parent.
  ASSERT_TRUE(Run("SetAbsOrientation('Vane', 0, 0, 0) RotateEntityY('Vane', 90)"));
  SteerFuncsExpectNear(EVec3(-1, 0, 0), p->GetForward(), 1e-5f, "turned now");
  EMeshEntity* parent = Make("Mast", EVec3(0, 0, 0));
  // Parent and child get the same roll, so their relative rotation starts at zero. A turn about
  // the entity's own Y then shows as a relative yaw of 30; about the world's Y it would not.
  ASSERT_TRUE(Run("SetAbsOrientation('Mast', 0, 0, 90)"));
  ASSERT_TRUE(Run("SetAbsOrientation('Vane', 0, 0, 90)"));
  ASSERT_TRUE(e->AttachToParent(parent, nullptr, nullptr));
  ASSERT_TRUE(Run("RotateEntityY('Vane', 30)"));
  EXPECT_NEAR(30.0f, Vec("GetRelOrientation('Vane')").y, 1e-3f);
}

TEST_F(ScriptSteerTest, DelayedTurnsReachTheEntitysScriptAtItsNextTurn) {
  WriteClass("test.Delayed", "  o.onDelayedRotateY = function(self, a) Log('turn ' .. a) end");
  EMeshEntity* e = Make("Door", EVec3(0, 0, 0), "test.Delayed");
  Make("Bare", EVec3(0, 0, 0), nullptr);
  ASSERT_TRUE(Run("SetAbsOrientation('Door', 0, 0, 0) RotateEntityY('Door', 45, 1) RotateEntityY('Bare', 45, 1, 1)"));
  SteerFuncsExpectNear(EVec3(0, 0, -1), e->GetPhysics()->GetForward(), 1e-6f, "not turned yet");
  EXPECT_EQ("", Log());
  Frames(1);
  EXPECT_EQ("turn 45;", Log());
}

// The controller natives: the rumble curves they write for each motor at
// the simulated time, and the levels the application's rumble update reads
// off them.
#include "ScriptVMTestUtil.h"

// Runs the rumble natives from script at a chosen simulated time and checks two stages apart.
// ExpectCurve reads what a native stored in a motor, while LevelAt moves the clock, runs the
// update and reads the motor's output. LevelAt leaves the clock where it put it, so a later Run
// counts its start from there.
class ScriptControllerTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    m_HostApp.SetSimElapsedTime(10.0);
  }
  void TearDown() override {
    // The ramp test leaves rumble disallowed, so it is allowed again before the base fixture comes
    // down.
    Run("EnableRumble(1)");
    ScriptVMTest::TearDown();
  }
  ERumbleMotor& Motor(int i) { return m_HostApp.m_Rumble.m_aMotors[i]; }
  // The motor's level at a simulated time, as the rumble update finds it.
  float LevelAt(int i, double t) {
    m_HostApp.SetSimElapsedTime(t);
    m_HostApp.GameApp::UpdateRumble(1.0f / 30.0f);
    return Motor(i).m_fOutput;
  }
  // The points are x, y pairs with x in seconds. The scale is 1 / (end - start), as 0.5 for two
  // seconds, and 1 when the span is empty.
  void ExpectCurve(int i, float start, float end, float scale, const float (&points)[8]) {
    EXPECT_FLOAT_EQ(start, Motor(i).m_fStartTime);
    EXPECT_FLOAT_EQ(end, Motor(i).m_fEndTime);
    EXPECT_FLOAT_EQ(scale, Motor(i).m_fTimeScale);
    for (int p = 0; p < 4; ++p) {
      EXPECT_FLOAT_EQ(points[2 * p], Motor(i).m_aCurve[p].x) << "point " << p;
      EXPECT_FLOAT_EQ(points[2 * p + 1], Motor(i).m_aCurve[p].y) << "point " << p;
    }
  }
};

TEST_F(ScriptControllerTest, RumbleSpeedIsDeprecatedAndWritesFlatClampedSeconds) {
  ASSERT_TRUE(Run("RumbleSpeed(2, -1)"));
  EXPECT_EQ(1, CountLines("RumbleSpeed is a deprecated function!"));
  ExpectCurve(0, 10, 11, 1, {0, 1, 0.333f, 1, 0.666f, 1, 1, 1});
  ExpectCurve(1, 10, 11, 1, {0, 0, 0.333f, 0, 0.666f, 0, 1, 0});
  EXPECT_FLOAT_EQ(1.0f, LevelAt(0, 10.5));
  EXPECT_FLOAT_EQ(0.0f, LevelAt(0, 11.5)) << "the second is over";
}

TEST_F(ScriptControllerTest, ARampStoresItsPointsAndReadsAlmostStraight) {
  ASSERT_TRUE(Run("RumbleLeft(2, 0, 1)"));
  ExpectCurve(0, 10, 12, 0.5f, {0, 0, 0.666f, 0.333f, 1.332f, 0.666f, 2, 1});
  // Halfway, the cubic gives (0 + 3 * 0.333 + 3 * 0.666 + 1) / 8 = 0.499625, just short of 0.5
  // because the thirds are cut to three digits.
  EXPECT_NEAR(0.499625f, LevelAt(0, 11.0), 1e-6f);
  EXPECT_EQ(0.0f, LevelAt(0, 10.0)) << "not yet inside";
  EXPECT_EQ(0.0f, LevelAt(0, 12.0)) << "ended";
  EXPECT_EQ(0.0f, Motor(1).m_fEndTime) << "the right motor is untouched";

  m_HostApp.SetSimElapsedTime(20.0);
  ASSERT_TRUE(Run("RumbleRight(0, 1, 1)"));
  ExpectCurve(1, 20, 20, 1, {0, 1, 0, 1, 0, 1, 0, 1});
  EXPECT_EQ(0.0f, LevelAt(1, 20.0));
  // The clock still stands at 20, so the span runs from 20 back to 19 and 19.5 is not inside it.
  ASSERT_TRUE(Run("RumbleRight(-1, 1, 1)"));
  EXPECT_EQ(0.0f, LevelAt(1, 19.5)) << "a negative duration never runs";

  // Disallowed, a ramp becomes a second at level 0.
  m_HostApp.SetSimElapsedTime(30.0);
  ASSERT_TRUE(Run("EnableRumble(0) RumbleLeft(5, 1, 1)"));
  ExpectCurve(0, 30, 31, 1, {0, 0, 0.333f, 0, 0.666f, 0, 1, 0});
  ASSERT_TRUE(Run("RumbleSpeed(1, 1)"));
  ExpectCurve(1, 30, 31, 1, {0, 0, 0.333f, 0, 0.666f, 0, 1, 0});
  // Unlike the ramp, a disallowed Bezier loses its times as well, so it ends where it starts.
  ASSERT_TRUE(Run("RumbleRightBezier(1, 1, 1, 1, 1, 1, 3, 1)"));
  ExpectCurve(1, 30, 30, 1, {0, 0, 0, 0, 0, 0, 0, 0});
}

TEST_F(ScriptControllerTest, ABezierIsPlacedInTimeByItsEndsAndTheDeadZoneStaysZero) {
  ASSERT_TRUE(Run("RumbleLeftBezier(1, 0, 1.5, 1, 2.5, 1, 3, 0)"));
  // The span is 10 + 1 to 10 + 3, while the stored points keep the times as passed.
  ExpectCurve(0, 11, 13, 0.5f, {1, 0, 1.5f, 1, 2.5f, 1, 3, 0});
  // One second in, times the scale 0.5, is the curve's middle: (0 + 3 * 1 + 3 * 1 + 0) / 8 = 0.75.
  EXPECT_FLOAT_EQ(0.75f, LevelAt(0, 12.0));
  EXPECT_EQ(0.0f, LevelAt(0, 10.5)) << "starts a second from the call";
  ASSERT_TRUE(Run("RumbleRightBezier(0, 2, 0, 2, 0, 2, 1, 2)"));  // the levels are not clamped
  EXPECT_FLOAT_EQ(2.0f, Motor(1).m_aCurve[3].y);

  ASSERT_TRUE(Run("SetDeadZone(0.4)"));
  EXPECT_EQ(0.0f, Num("GetDeadZone()"));
}

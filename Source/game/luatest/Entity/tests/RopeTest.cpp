// Rope barriers: push-back, release vibration and the script functions.
#include <gtest/gtest.h>

#include "Entity/PropEntities.h"
#include "ScriptVM/tests/ScriptWorldFixture.h"

namespace {

class RopeWorld : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    WriteClass("test.Rope", "  o.EntityType = 'ERopeEntity'\n");
    rope = ERopeEntity::Create(app.m_pLevelDomain, "Rope");
    ASSERT_NE(rope, nullptr);
    ASSERT_TRUE(rope->AttachScript("test.Rope", "Rope", nullptr, false, true, false));
    player = MakePlayer(EVec3(50, 0, 30));
  }
  ERopeEntity* rope = nullptr;
  EMeshEntity* player = nullptr;
};

TEST_F(RopeWorld, PushesOnlyWithinTheSpanAndZone) {
  const float kFrameMS = 1000.0f / 60.0f;
  // Coincident ends push nobody.
  rope->ProcessFrame(kFrameMS);
  EXPECT_EQ(player->GetPhysics()->GetVelocity(), EVec3(0, 0, 0));
  Run("RopeSetStart('Rope', 0, 0, 0) RopeSetEnd('Rope', 100, 0, 0)");
  EXPECT_EQ(rope->m_vNormal, EVec3(0, 0, 1));
  // The rope's free side is +z. A press begins in the 40 in front of its
  // line, not moving out of it, and goes on behind the line to 200.
  struct Case {
    const char* szWhat;
    EVec3 pos;
    float vz;       // his speed along the rope's normal before the frame
    bool pressing;  // already pressing in the frame before
    float gain;     // what the frame adds to that speed
  } cases[] = {
      {"in the zone, standing", EVec3(50, 0, 30), 0.0f, false, 41.6667f},
      {"in the zone, walking in", EVec3(50, 0, 30), -300.0f, false, 41.6667f},
      {"beyond the zone", EVec3(50, 0, 45), 0.0f, false, 0.0f},
      {"beyond the span", EVec3(150, 0, 0), 0.0f, false, 0.0f},
      {"pressed 80 behind the line", EVec3(50, 0, -80), -100.0f, true, 100.0f},
      {"pushed back out through the zone", EVec3(50, 0, 20), 300.0f, true, 41.6667f},
      // Not pressing: behind the rope (walked round it), far behind (where
      // the push of the depth threw him across the level), and crossing
      // the zone outward (coming through from behind).
      {"behind the line", EVec3(50, 0, -80), 0.0f, false, 0.0f},
      {"far behind the line", EVec3(50, 0, -1449), 0.0f, false, 0.0f},
      {"crossing the zone outward", EVec3(50, 0, 20), 300.0f, false, 0.0f},
      {"pressed beyond the rope's reach", EVec3(50, 0, -201), -100.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    player->GetPhysics()->SetPosition(c.pos);
    player->GetPhysics()->SetVelocity(EVec3(0, 0, c.vz));
    rope->m_pPushee = c.pressing ? player : nullptr;
    rope->ProcessFrame(kFrameMS);
    EXPECT_NEAR(player->GetPhysics()->GetVelocity().z, c.vz + c.gain, 1e-2f);
    EXPECT_EQ(player->GetPhysics()->GetVelocity().x, 0.0f);
    EXPECT_EQ(rope->m_pPushee, c.gain > 0.0f ? player : nullptr);
  }
}

TEST_F(RopeWorld, ReleaseVibratesAndSettles) {
  const float kFrameMS = 1000.0f / 60.0f;
  Run("RopeSetStart('Rope', 0, 0, 0) RopeSetEnd('Rope', 100, 0, 0)");
  rope->ProcessFrame(kFrameMS);
  ASSERT_EQ(rope->m_pPushee, player);
  player->GetPhysics()->SetPosition(EVec3(50, 0, 200));
  player->GetPhysics()->SetVelocity(EVec3(0, 0, 100));
  rope->ProcessFrame(kFrameMS);
  EXPECT_NEAR(rope->m_fAmplitude, 7.746f, 1e-3f);
  EXPECT_EQ(rope->m_fPhase, 0.0f);
  rope->ProcessFrame(kFrameMS);
  EXPECT_NEAR(rope->m_fPhase, 12.91f / 60.0f, 1e-3f);
  // 61 frames after the release the amplitude is down to 1; the next
  // frame stops the vibration.
  for (int i = 1; i < 61; ++i) {
    EXPECT_GT(rope->m_fAmplitude, 1.0f) << i;
    rope->ProcessFrame(kFrameMS);
  }
  EXPECT_LE(rope->m_fAmplitude, 1.0f);
  EXPECT_GT(rope->m_fAmplitude, 0.0f);
  rope->ProcessFrame(kFrameMS);
  EXPECT_EQ(rope->m_fAmplitude, 0.0f);
}

TEST_F(RopeWorld, ScriptFunctionsCheckTheirArguments) {
  Run("RopeSetStart('Rope', 1, 2, 3)");
  EXPECT_EQ(rope->m_vStart, EVec3(1, 2, 3));
  Run("RopeSetStart('Rope', 4, 5) RopeSetEnd('Rope', 1, 2, 3, 4)");
  EXPECT_EQ(rope->m_vStart, EVec3(1, 2, 3));
  EXPECT_EQ(rope->m_vEnd, EVec3(0, 0, 0));
  Run("RopeSetK('Rope', 7) RopeSetM('Rope', 0.5) RopeSetDamp('Rope', 3) RopeSetK('Player', 9)");
  EXPECT_EQ(rope->m_fK, 7.0f);
  EXPECT_EQ(rope->m_fM, 0.5f);
  EXPECT_EQ(rope->m_fDamping, 3.0f);
}

}  // namespace

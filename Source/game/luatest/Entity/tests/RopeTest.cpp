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
  struct Case {
    EVec3 pos;
    float gain;
  } cases[] = {{EVec3(50, 0, 30), 41.6667f}, {EVec3(50, 0, 45), 0.0f}, {EVec3(150, 0, 0), 0.0f},
               {EVec3(50, 0, -80), 100.0f}};
  for (const Case& c : cases) {
    player->GetPhysics()->SetPosition(c.pos);
    player->GetPhysics()->SetVelocity(EVec3(0, 0, 0));
    rope->m_pPushee = nullptr;
    rope->ProcessFrame(kFrameMS);
    EXPECT_NEAR(player->GetPhysics()->GetVelocity().z, c.gain, 1e-2f) << c.pos.x << " " << c.pos.z;
    EXPECT_EQ(player->GetPhysics()->GetVelocity().x, 0.0f);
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

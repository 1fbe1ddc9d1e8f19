// Script-driven movers: their physics object, the principal frame and the
// script functions that build the body.
#include <gtest/gtest.h>

#include <cmath>

#include "Entity/MoverPhysics.h"
#include "Entity/PropEntities.h"
#include "ScriptVM/tests/ScriptWorldFixture.h"

std::vector<std::string>* ScriptVMTest::s_pLines = nullptr;

namespace {

TEST(EigenCalc, WideFlatMeshGetsUpwardY) {
  // Points spread wide in X and Z, thin in Y, tilted a little.
  EigenCalc calc;
  for (int i = -5; i <= 5; ++i)
    for (int j = -2; j <= 2; ++j) calc.AddPoint(EVec3(i * 20.0f, i * 0.5f, j * 10.0f), 1.0f);
  EMat4 frame;
  EVec3 half;
  ASSERT_TRUE(calc.GetTrans(frame, half));
  const EVec3 y(frame.m[4], frame.m[5], frame.m[6]);
  EXPECT_GT(y.y, 0.99f);
  EXPECT_LT(half.y, half.x);
  EXPECT_LT(half.y, half.z);
  EXPECT_FALSE(EigenCalc().GetTrans(frame, half));
}

class MoverWorld : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    WriteClass("test.Mover", "  o.EntityType = 'EMoverEntity'\n");
    mover = EMoverEntity::Create(app.m_pLevelDomain, "Raft");
    ASSERT_NE(mover, nullptr);
    ASSERT_TRUE(mover->AttachScript("test.Mover", "Raft", nullptr, false, true, false));
    ASSERT_NE(mover->GetPhysics(), nullptr);
  }
  int Result(const std::string& call) { return (int)Num(call); }

  EMoverEntity* mover = nullptr;
};

TEST_F(MoverWorld, ResetPhysicsInstallsOnce) {
  EMoverPhysics* p = mover->GetPhysics();
  p->GetBody().AddAffector(new ERBConstantForce(EVec3(0, 0, 0)));
  mover->ResetPhysics();
  EXPECT_EQ(mover->GetPhysics(), p);
  EXPECT_EQ(p->GetBody().GetNumAffectors(), 1);
}

TEST_F(MoverWorld, SpringsAndAnchorThroughScripts) {
  EMoverPhysics* p = mover->GetPhysics();
  EXPECT_EQ(Result("MoverAddSpring('Raft', 10, 1)"), 0);
  EXPECT_EQ(Result("MoverAddSpring('Raft', 10, 1, 1, 2, 3)"), 1);
  EXPECT_EQ(Result("MoverAddSpring('Raft', 10, 1, 1, 2, 3, 4, 5, 6)"), 2);
  EXPECT_EQ(p->GetAnchorSpring(), 0);
  ERBSpring* pThird = dynamic_cast<ERBSpring*>(p->GetBody().GetAffector(2));
  ASSERT_NE(pThird, nullptr);
  EXPECT_EQ(pThird->m_vLocal, EVec3(1, 2, 3));
  EXPECT_EQ(pThird->m_vAnchor, EVec3(4, 5, 6));
  // Two or ten arguments add nothing.
  Run("MoverAddSpring('Raft', 10)");
  Run("MoverAddSpring('Raft', 1, 2, 3, 4, 5, 6, 7, 8, 9)");
  EXPECT_EQ(p->GetBody().GetNumAffectors(), 3);
  EXPECT_EQ(Result("MoverAddForceAffector('Raft')"), 3);
  EXPECT_EQ(Result("MoverAddTorqueSpring('Raft', 1, 1)"), 4);
  EXPECT_EQ(Result("MoverAddWaterSpring('Raft', 1, 2, 3, 4, 5, 6, 7)"), 5);
  Run("MoverAddWaterSpring('Raft', 1, 2, 3, 4, 5, 6)");
  EXPECT_EQ(p->GetBody().GetNumAffectors(), 6);

  // Setters refuse an index outside the list or of another kind.
  Run("MoverSetSpringWorldPos('Raft', 1, 7, 8, 9)");
  EXPECT_EQ(dynamic_cast<ERBSpring*>(p->GetBody().GetAffector(1))->m_vAnchor, EVec3(7, 8, 9));
  m_Lines.clear();
  Run("MoverSetSpringWorldPos('Raft', 3, 7, 8, 9)");
  Run("MoverSetSpringWorldPos('Raft', 99, 7, 8, 9)");
  Run("MoverSetTorqueSpringRestOrientation('Raft', 0, 0, 90, 0)");
  Run("MoverSetTorqueSpringRestOrientation('Raft', -1, 0, 90, 0)");
  EXPECT_EQ(CountLines("affector"), 4) << AllLines();
  Run("MoverSetTorqueSpringRestOrientation('Raft', 4, 0, 90, 0)");
  EQuat q;
  q.FromEuler(EVec3(0, 90, 0));
  EXPECT_EQ(dynamic_cast<ERBTorqueSpring*>(p->GetBody().GetAffector(4))->m_qRest.w, q.w);

  // Reset clears the body and the anchor; the next spring anchors again.
  Run("MoverReset('Raft')");
  EXPECT_EQ(p->GetBody().GetNumAffectors(), 0);
  EXPECT_EQ(p->GetAnchorSpring(), -1);
  Run("MoverAddForceAffector('Raft')");
  EXPECT_EQ(Result("MoverAddSpring('Raft', 10, 1)"), 1);
  EXPECT_EQ(p->GetAnchorSpring(), 1);
  // A name that is no mover does nothing.
  Make("Box", EVec3(0, 0, 0));
  Run("MoverAddForceAffector('Box') MoverSetDebug('Box', 1) MoverReset('Box')");
  EXPECT_EQ(p->GetBody().GetNumAffectors(), 2);
  Run("MoverSetDebug('Raft', 1)");
  EXPECT_TRUE(p->GetBody().m_bDebug);
}

TEST_F(MoverWorld, MoveStepsTheBodyAndFollowsMoveRequests) {
  EMoverPhysics* p = mover->GetPhysics();
  p->SetAbsPosition(EVec3(0, 100, 0), true);
  Run("MoverSetMass('Raft', 2) MoverAddForceAffector('Raft')");
  EXPECT_EQ(p->GetBody().GetMass(), 2.0f);
  EMat4 m = p->GetAbsTrans();
  EXPECT_EQ(p->Move(m, 0.0f), 0u);
  EXPECT_EQ(m, p->GetAbsTrans());
  EXPECT_EQ(p->Move(m, 1.0f / 60.0f), 7u);
  EXPECT_NEAR(p->GetRelVelocity().y, -25.0f, 1e-3f);
  EXPECT_NEAR(m.GetTranslation().y, 100.0f, 1e-4f);

  // The anchor spring follows a move request; a forced one teleports.
  Run("MoverReset('Raft')");
  EXPECT_EQ(Result("MoverAddSpring('Raft', 10, 1, 0, 0, 0, 0, 100, 0)"), 0);
  p->MoveToPosition(EVec3(50, 60, 70), true);
  p->Move(m, 1.0f / 60.0f);
  EXPECT_EQ(dynamic_cast<ERBSpring*>(p->GetBody().GetAffector(0))->m_vAnchor, EVec3(50, 60, 70));
  EXPECT_EQ(p->GetAbsPosition(), EVec3(50, 60, 70));
  EXPECT_FALSE(p->GetFlag(PHYSICS_MOVETOPOSITION | PHYSICS_MOVETOFORCED));
  // An anchor index that names no spring any more is not written.
  Run("MoverReset('Raft') MoverAddSpring('Raft', 10, 1)");
  p->GetBody().ClearAffectors();
  p->GetBody().AddAffector(new ERBConstantForce(EVec3(0, 0, 0)));
  p->MoveToPosition(EVec3(1, 2, 3), false);
  m_Lines.clear();
  p->Move(m, 1.0f / 60.0f);
  EXPECT_EQ(CountLines("no spring"), 1);
}

TEST_F(MoverWorld, RidersLandAndPress) {
  EMoverPhysics* p = mover->GetPhysics();
  EMeshEntity* rider = Make("Rider", EVec3(10, 5, 0));
  rider->GetPhysics()->SetMass(2.0f);
  rider->GetPhysics()->SetVelocity(EVec3(0, -300, 0));
  // A spring held where the body is shows the impulse through its damping.
  Run("MoverSetMass('Raft', 1) MoverAddSpring('Raft', 100, 1, 0, 0, 0, 0, 0, 0)");
  rider->GetPhysics()->SetBase(p, false);
  EMat4 m = p->GetAbsTrans();
  p->Move(m, 1.0f / 60.0f);
  // Impulse 600 down at the rider and its weight give the midpoint
  // velocity -600 - 12.5, which the damping 2 sqrt(100) turns into
  // 12250 up over the frame; the weight presses on with 1500.
  EXPECT_NEAR(p->GetRelVelocity().y, (12250.0f - 1500.0f) / 60.0f, 1e-2f);
  EXPECT_NE(p->GetBody().m_State.m_vAngularMomentum.z, 0.0f);
  rider->GetPhysics()->SetBase(nullptr, false);
}

TEST_F(MoverWorld, MassDistributionRefusesUnusableModes) {
  EMoverPhysics* p = mover->GetPhysics();
  p->GetBody().SetMassDistribution(EVec3(2, 2, 2));
  m_Lines.clear();
  for (int mode : {0, 1, 2}) {
    Run(("MoverCalculateMassDistribution('Raft', " + std::to_string(mode) + ")").c_str());
    EXPECT_EQ(p->GetBody().GetMassDistribution(), EVec3(2, 2, 2)) << mode;
    EXPECT_FALSE(p->HasPrincipalFrame());
  }
  EXPECT_EQ(CountLines("no usable mass distribution"), 3);
}

TEST_F(MoverWorld, RelativeZolPosTracesOnlyOnABase) {
  EMeshEntity* player = MakePlayer(EVec3(30, 12, -4));
  mover->GetPhysics()->SetAbsPosition(EVec3(10, 2, 0), true);
  m_Lines.clear();
  Run("RelativeZolPos()");
  EXPECT_EQ(CountLines("WaterSpring"), 0);
  player->GetPhysics()->SetBase(mover->GetPhysics(), true);
  Run("RelativeZolPos()");
  EXPECT_EQ(CountLines("    Raft: WaterSpring(20, 10, -4)"), 1) << AllLines();
  player->GetPhysics()->SetBase(nullptr, true);
}

}  // namespace

// The rigid-body integrator: tensor, midpoint step, impulses and the four
// kinds of affector.
#include <gtest/gtest.h>

#include <cmath>

#include "Entity/RigidBody.h"
#include "VERirezo/PhysicsConstants.h"

namespace {

const float kRigidBodyFrame = 1.0f / 60.0f;

// Restores the gravity constant a test changes.
struct GravityGuard {
  GravityGuard() : m_f(GetPhysicsConstant(PHYSICS_GRAVITY)) {}
  ~GravityGuard() { SetPhysicsConstant(PHYSICS_GRAVITY, m_f); }
  float m_f;
};

TEST(RigidBody, MassAndBoxTensor) {
  ERigidBody body(nullptr);
  body.SetMass(3.0f);
  body.SetMassDistribution(EVec3(1, 2, 3));
  EXPECT_FLOAT_EQ(body.GetInertia().x, 13.0f);
  EXPECT_FLOAT_EQ(body.GetInertia().y, 10.0f);
  EXPECT_FLOAT_EQ(body.GetInertia().z, 5.0f);
  EXPECT_FLOAT_EQ(body.GetInverseInertia().z, 0.2f);
  EXPECT_FLOAT_EQ(body.GetRootInertia().y, sqrtf(10.0f));
  for (float m : {0.0f, -4.0f}) {
    body.SetMass(m);
    EXPECT_EQ(body.GetMass(), 10.0f) << m;
  }
  // A distribution with a zero moment is refused; the tensor stays finite.
  body.SetMass(3.0f);
  EXPECT_FALSE(body.SetMassDistribution(EVec3(0, 0, 0)));
  EXPECT_FALSE(body.SetMassDistribution(EVec3(2, 0, 0)));
  EXPECT_EQ(body.GetMassDistribution(), EVec3(1, 2, 3));
  EXPECT_FLOAT_EQ(body.GetInverseInertia().x, 1.0f / 13.0f);
  EXPECT_TRUE(body.SetMassDistribution(EVec3(0, 1, 1)));
}

TEST(RigidBody, WeightStepsAndFrameCap) {
  GravityGuard guard;
  ERigidBody body(nullptr);
  body.SetMass(2.0f);
  EXPECT_EQ(body.AddAffector(new ERBConstantForce(EVec3(0, 0, 0))), 0);
  body.GetState(kRigidBodyFrame);
  EXPECT_NEAR(body.m_State.m_vVelocity.y, -25.0f, 1e-3f);
  EXPECT_EQ(body.m_State.m_vPosition.y, 0.0f);
  body.GetState(kRigidBodyFrame);
  EXPECT_NEAR(body.m_State.m_vVelocity.y, -50.0f, 1e-3f);
  EXPECT_NEAR(body.m_State.m_vPosition.y, -0.41667f, 1e-4f);

  ERigidBody capped(nullptr);
  capped.SetMass(2.0f);
  capped.AddAffector(new ERBConstantForce(EVec3(0, 0, 0)));
  capped.GetState(0.2f);
  EXPECT_NEAR(capped.m_State.m_vVelocity.y, -75.0f, 1e-3f);

  // The weight reads gravity at each evaluation; a set force does not.
  SetPhysicsConstant(PHYSICS_GRAVITY, -600.0f);
  Forces f;
  capped.CalculateForces(capped.m_State, f, 0.01f);
  EXPECT_FLOAT_EQ(f.m_vForce.y, -1200.0f);
  capped.ClearAffectors();
  EXPECT_EQ(capped.GetNumAffectors(), 0);
  EXPECT_EQ(capped.AddAffector(new ERBConstantForce(EVec3(3, 0, 0))), 0);
  capped.CalculateForces(capped.m_State, f, 0.01f);
  EXPECT_EQ(f.m_vForce, EVec3(3, 0, 0));
}

TEST(RigidBody, SpringAnchorsAndDamps) {
  ERigidBody body(nullptr);
  body.SetMass(1.0f);
  const EVec3 anchor(0, -10, 0);
  body.AddAffector(new ERBSpring(100.0f, 1.0f, nullptr, &anchor));
  body.GetState(kRigidBodyFrame);
  EXPECT_NEAR(body.m_State.m_vVelocity.y, -13.889f, 1e-3f);
  EXPECT_EQ(body.m_State.m_vPosition, EVec3(0, 0, 0));

  // Without an anchor the spring holds the point where it first was.
  ERigidBody lazy(nullptr);
  lazy.m_State.m_vPosition = EVec3(5, 6, 7);
  const EVec3 local(1, 0, 0);
  ERBSpring* pSpring = new ERBSpring(100.0f, 1.0f, &local, nullptr);
  lazy.AddAffector(pSpring);
  EXPECT_EQ(pSpring->m_vAnchor, EVec3(-1, -1, -1));
  lazy.m_State.m_vVelocity = EVec3(0, 30, 0);
  lazy.GetState(kRigidBodyFrame);
  EXPECT_EQ(pSpring->m_vAnchor, EVec3(6, 6, 7));
  EXPECT_LT(lazy.m_State.m_vVelocity.y, 30.0f);
}

TEST(RigidBody, TorqueSpringAndWaterSpring) {
  GravityGuard guard;
  ERBTorqueSpring torque(EQuat(), 1.0f, 0.5f);
  EXPECT_NEAR(torque.m_fK, 85943.67f, 0.05f);
  // A body turned about Y is turned back toward its rest.
  ERigidBody body(nullptr);
  body.SetMassDistribution(EVec3(1, 1, 1));
  body.m_State.m_qOrientation.FromAxial(EVec3(0, 0.1f, 0));
  Forces f;
  torque.Apply(body, body.m_State, f);
  EXPECT_LT(f.m_vTorque.y, 0.0f);
  EXPECT_NEAR(f.m_vTorque.x, 0.0f, 1e-2f);

  // The wave at x 250 and time 0 lifts the water by its amplitude.
  ERigidBody floating(nullptr);
  floating.m_State.m_vPosition = EVec3(250, 0, 0);
  ERBWaterSpring* pWater = new ERBWaterSpring(1.0f, 1.0f, 0.0f, 0.0f, EVec3(0, 0, 0));
  floating.AddAffector(pWater);
  floating.CalculateForces(floating.m_State, f, 0.01f);
  EXPECT_NEAR(f.m_vForce.y, 5.0f, 1e-4f);
  EXPECT_EQ(pWater->m_vAnchor, EVec3(250, 0, 0));

  // A point at x 0 anchors at x 1; a set water height is kept.
  ERigidBody atZero(nullptr);
  atZero.m_State.m_vPosition = EVec3(0, -20, 4);
  ERBWaterSpring* pAtZero = new ERBWaterSpring(1.0f, 1.0f, 0.0f, 30.0f, EVec3(0, 0, 0));
  atZero.AddAffector(pAtZero);
  atZero.CalculateForces(atZero.m_State, f, 0.01f);
  EXPECT_EQ(pAtZero->m_vAnchor, EVec3(1, 30, 4));
}

TEST(RigidBody, ImpulsesAndAffectorHandles) {
  // The impulse shapes only the midpoint state: a damped spring anchored at
  // the body turns the midpoint velocity J / m into a braking force.
  ERigidBody body(nullptr);
  body.SetMass(2.0f);
  const EVec3 here(0, 0, 0);
  body.AddAffector(new ERBSpring(50.0f, 1.0f, nullptr, &here));
  body.ApplyImpulse(EVec3(100, 0, 0), EVec3(0, 0, 0));
  body.ApplyImpulse(EVec3(0, 60, 0), EVec3(0, 0, 0));
  body.GetState(kRigidBodyFrame);
  // Only the second acts: -2 sqrt(m k) (J / m) h / m = -5.
  EXPECT_NEAR(body.m_State.m_vVelocity.x, 0.0f, 1e-5f);
  EXPECT_NEAR(body.m_State.m_vVelocity.y, -5.0f, 1e-3f);
  // It is consumed by that step.
  ERigidBody still(nullptr);
  still.AddAffector(new ERBSpring(50.0f, 1.0f, nullptr, &here));
  still.ApplyImpulse(EVec3(0, 60, 0), EVec3(0, 0, 0));
  still.GetState(kRigidBodyFrame);
  const EVec3 v = still.m_State.m_vVelocity;
  still.m_State = ERBState();
  still.GetState(kRigidBodyFrame);
  EXPECT_EQ(still.m_State.m_vVelocity, EVec3(0, 0, 0));
  EXPECT_NE(v, EVec3(0, 0, 0));
  body.ClearAffectors();

  EXPECT_EQ(body.AddAffector(new ERBConstantForce(EVec3(0, 0, 0))), 0);
  EXPECT_EQ(body.AddAffector(new ERBConstantForce(EVec3(0, 0, 0))), 1);
  EXPECT_NE(body.GetAffector(1), nullptr);
  EXPECT_EQ(body.GetAffector(2), nullptr);
  EXPECT_EQ(body.GetAffector(-1), nullptr);
  body.ClearAffectors();
  EXPECT_EQ(body.AddAffector(new ERBConstantForce(EVec3(0, 0, 0))), 0);
}

TEST(RigidBody, StateTransforms) {
  ERBState s;
  EMat4 m = MatrixRotateY(30.0f);
  m.SetTranslation(EVec3(1, 2, 3));
  s.m_vVelocity = EVec3(4, 5, 6);
  s.SetTrans(m);
  EXPECT_EQ(s.m_vVelocity, EVec3(4, 5, 6));
  const EMat4 back = s.GetTrans();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.m[i], m.m[i], 1e-5f) << i;
  const EVec3 p = s.GetInvTrans().MulVec3(m.MulVec3(EVec3(7, 8, 9)));
  EXPECT_NEAR(p.x, 7.0f, 1e-4f);
  EXPECT_NEAR(p.y, 8.0f, 1e-4f);
  EXPECT_NEAR(p.z, 9.0f, 1e-4f);
}

}  // namespace

// A small rigid-body simulator: one body with a box-shaped mass
// distribution, a midpoint integrator and an ordered list of force
// affectors (weight or constant force, linear spring, torque spring, water
// spring). The script-driven movers step one each physics frame.
#pragma once

#include "TWMath/Matrix.h"
#include "TWMath/Quaternion.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"

class EEntity;
class ERigidBody;

// Position, velocity, orientation and the two angular quantities, all in
// world space.
class ERBState {
public:
  ERBState()
      : m_vPosition(0.0f, 0.0f, 0.0f), m_vVelocity(0.0f, 0.0f, 0.0f), m_qOrientation(),
        m_vAngularMomentum(0.0f, 0.0f, 0.0f), m_vAngularVelocity(0.0f, 0.0f, 0.0f) {}

  // Orientation and position from the matrix; the velocities stay.
  void SetTrans(const EMat4& m);
  EMat4 GetTrans() const;
  EMat4 GetInvTrans() const;

  EVec3 m_vPosition;
  EVec3 m_vVelocity;
  EQuat m_qOrientation;
  EVec3 m_vAngularMomentum;
  EVec3 m_vAngularVelocity;
};

// The torque and force gathered by one evaluation.
class Forces {
public:
  Forces() : m_vTorque(0.0f, 0.0f, 0.0f), m_vForce(0.0f, 0.0f, 0.0f) {}
  void ApplyForceAtCM(const EVec3& f) { m_vForce += f; }
  void ApplyForce(const EVec3& f, const EVec3& vPoint, const EVec3& vCentre) {
    m_vForce += f;
    m_vTorque += (vPoint - vCentre).Cross(f);
  }
  void ApplyTorque(const EVec3& t) { m_vTorque += t; }
  // Axis and angle in degrees.
  void ApplyTorque(const EVec4& axisAngle) {
    m_vTorque += EVec3(axisAngle.x, axisAngle.y, axisAngle.z) * (axisAngle.w * 0.017453292f);
  }

  EVec3 m_vTorque;
  EVec3 m_vForce;
};

class ERBAffector {
public:
  ERBAffector() = default;
  ERBAffector(const ERBAffector&) = delete;
  ERBAffector& operator=(const ERBAffector&) = delete;
  virtual void Apply(const ERigidBody& body, const ERBState& s, Forces& f) = 0;
  virtual ~ERBAffector() = default;
};

// A constant force; the zero force stands for the body's weight, read with
// the gravity constant of the moment.
class ERBConstantForce : public ERBAffector {
public:
  explicit ERBConstantForce(const EVec3& f) : m_vForce(f) {}
  void Apply(const ERigidBody& body, const ERBState& s, Forces& f) override;
  EVec3 m_vForce;
};

// A damped spring from a point of the body to a world anchor; the anchor
// (-1, -1, -1) is set to the point where it is at the first evaluation.
class ERBSpring : public ERBAffector {
public:
  ERBSpring(float k, float b, const EVec3* pLocal, const EVec3* pAnchor);
  void Apply(const ERigidBody& body, const ERBState& s, Forces& f) override;
  void SetWorldAnchor(const EVec3& v) { m_vAnchor = v; }

  float m_fK;
  float m_fB;
  EVec3 m_vLocal;
  EVec3 m_vAnchor;
};

// A damped spring pulling the orientation toward a rest orientation.
class ERBTorqueSpring : public ERBAffector {
public:
  ERBTorqueSpring(const EQuat& rest, float k, float b) : m_fK(0.0f), m_fB(0.0f), m_qRest(rest) {
    SetK(k);
    SetB(b);
  }
  void Apply(const ERigidBody& body, const ERBState& s, Forces& f) override;
  // Stores |gravity| * k * 57.29578.
  void SetK(float k);
  void SetB(float b) { m_fB = b; }
  void SetRest(const EQuat& q) { m_qRest = q; }

  float m_fK;
  float m_fB;
  EQuat m_qRest;
};

// A spring holding a point of the body on bobbing water: the anchor is set
// at the first evaluation (x 0 means unset), and a wave moves its height.
class ERBWaterSpring : public ERBAffector {
public:
  ERBWaterSpring(float fVerticalK, float fHorizontalK, float b, float fWaterHeight, const EVec3& vLocal)
      : m_fVerticalK(fVerticalK), m_fHorizontalK(fHorizontalK), m_fB(b), m_vAnchor(0.0f, fWaterHeight, 0.0f),
        m_vLocal(vLocal) {}
  void Apply(const ERigidBody& body, const ERBState& s, Forces& f) override;

  float m_fVerticalK;
  float m_fHorizontalK;
  float m_fB;
  EVec3 m_vAnchor;
  EVec3 m_vLocal;
};

class ERigidBody {
public:
  explicit ERigidBody(EEntity* pOwner);
  ~ERigidBody() { ClearAffectors(); }
  ERigidBody(const ERigidBody&) = delete;
  ERigidBody& operator=(const ERigidBody&) = delete;

  // Takes ownership; the index of the new entry.
  int AddAffector(ERBAffector* pAffector);
  void ClearAffectors();
  // Null for an index outside the list.
  ERBAffector* GetAffector(int i) const {
    return i >= 0 && i < m_aAffectors.Num() ? m_aAffectors[i] : nullptr;
  }
  int GetNumAffectors() const { return m_aAffectors.Num(); }

  // A mass of 0 or less becomes 10.
  void SetMass(float m);
  // Half extents of the box standing for the body; false (and nothing
  // changed) when a moment of inertia would be zero or not finite.
  bool SetMassDistribution(const EVec3& d);
  bool RecalculateTensor();
  void ApplyImpulse(const EVec3& vImpulse, const EVec3& vPoint) {
    m_vImpulse = vImpulse;
    m_vImpulsePoint = vPoint;
  }
  void CalculateForces(const ERBState& s, Forces& f, float dt);
  void ApplyForces(const Forces& f, float dt, const ERBState& in, ERBState& out) const;
  // Advances the state by the frame, at most 0.05 s.
  ERBState& GetState(float dt);

  float GetMass() const { return m_fMass; }
  const EVec3& GetInertia() const { return m_vInertia; }
  const EVec3& GetInverseInertia() const { return m_vInvInertia; }
  const EVec3& GetRootInertia() const { return m_vRootInertia; }
  const EVec3& GetMassDistribution() const { return m_vMassDistribution; }
  EEntity* GetOwner() const { return m_pOwner; }

  EEntity* m_pOwner;
  ERBState m_State;
  bool m_bDebug = false;

private:
  float m_fMass;
  EVec3 m_vInertia;
  EVec3 m_vInvInertia;
  EVec3 m_vRootInertia;
  EVec3 m_vMassDistribution;
  EVec3 m_vImpulse;
  EVec3 m_vImpulsePoint;
  EArray<ERBAffector*> m_aAffectors;
};

// The rigid-body integrator and its affectors.
#include "Entity/RigidBody.h"

#include <cmath>

#include "Game/FrameClock.h"
#include "TWMath/BoundingBox.h"
#include "TWMath/MathGeneral.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"

namespace {
const float kStepLimit = 0.05f;
const float kReplacementMass = 10.0f;

// The world velocity of the body point p.
EVec3 PointVelocity(const ERBState& s, const EVec3& p) {
  // Spin about the centre plus the body's own motion. An angular velocity of (0, 0, 1) and an
  // offset of (2, 0, 0) add (0, 2, 0).
  return s.m_vAngularVelocity.Cross(p - s.m_vPosition) + s.m_vVelocity;
}
}  // namespace

// ---- ERBState ----

void ERBState::SetTrans(const EMat4& m) {
  m_qOrientation.FromMatrix(m);
  m_vPosition = m.GetTranslation();
}

EMat4 ERBState::GetTrans() const { return EMat4(m_qOrientation, m_vPosition); }

EMat4 ERBState::GetInvTrans() const {
  // The conjugate is the inverse only for a unit quaternion. The translation is the position
  // rotated by that inverse and negated.
  EMat4 r(m_qOrientation.Conjugate());
  r.SetTranslation(EVec3(0.0f, 0.0f, 0.0f) - r.Mul3Vec3(m_vPosition));
  return r;
}

// ---- Affectors ----

void ERBConstantForce::Apply(const ERigidBody& body, const ERBState&, Forces& f) {
  if (m_vForce.x == 0.0f && m_vForce.y == 0.0f && m_vForce.z == 0.0f)
    f.ApplyForceAtCM(EVec3(0.0f, GetPhysicsConstant(PHYSICS_GRAVITY) * body.GetMass(), 0.0f));
  else
    f.ApplyForceAtCM(m_vForce);
}

ERBSpring::ERBSpring(float k, float b, const EVec3* pLocal, const EVec3* pAnchor)
    : m_fK(k), m_fB(b), m_vLocal(pLocal ? *pLocal : EVec3(0.0f, 0.0f, 0.0f)),
      m_vAnchor(pAnchor ? *pAnchor : EVec3(-1.0f, -1.0f, -1.0f)) {}

void ERBSpring::Apply(const ERigidBody& body, const ERBState& s, Forces& f) {
  const EVec3 p = s.m_qOrientation.Transform(m_vLocal) + s.m_vPosition;
  if (m_vAnchor.x == -1.0f && m_vAnchor.y == -1.0f && m_vAnchor.z == -1.0f) m_vAnchor = p;
  EVec3 force = (m_vAnchor - p) * m_fK;
  // Damping is scaled so that m_fB = 1 is critical for the body's mass on this spring: mass 4 and
  // stiffness 9 give a factor of 2 * sqrt(36) = 12.
  force += PointVelocity(s, p) * (m_fB * -2.0f * sqrtf(body.GetMass() * m_fK));
  f.ApplyForce(force, p, s.m_vPosition);
}

// The 57.29578 cancels the degree-to-radian factor in ApplyTorque, leaving a torque of |gravity| *
// k per degree. With a gravity of -10 and k = 2, one degree gives 20. Gravity is read only at this
// call, so a later change needs a new SetK.
void ERBTorqueSpring::SetK(float k) { m_fK = fabsf(GetPhysicsConstant(PHYSICS_GRAVITY)) * k * 57.29578f; }

void ERBTorqueSpring::Apply(const ERigidBody& body, const ERBState& s, Forces& f) {
  // This rotation leads from the current orientation to the rest one: multiplied by the current
  // orientation it yields m_qRest.
  EVec4 axisAngle = (m_qRest * s.m_qOrientation.Conjugate()).ToAxisAngle();
  axisAngle.w = NormalizeAngle(axisAngle.w) * m_fK;
  f.ApplyTorque(axisAngle);
  // The inertia is stored per body axis, so damping is worked out in the body's frame and the
  // torque is turned back to world space.
  const EVec3 w = s.m_qOrientation.Conjugate().Transform(s.m_vAngularVelocity);
  const EVec3 t = (body.GetRootInertia() * w) * -(2.0f * m_fB * sqrtf(m_fK));
  f.ApplyTorque(s.m_qOrientation.Transform(t));
}

void ERBWaterSpring::Apply(const ERigidBody& body, const ERBState& s, Forces& f) {
  const EVec3 p = s.m_qOrientation.Transform(m_vLocal) + s.m_vPosition;
  if (m_vAnchor.x == 0.0f) {
    // An x of 0 means unset, so a point lying exactly at 0 is anchored at 1; otherwise the anchor
    // would be taken anew at each evaluation. A water height of 0 is likewise replaced by the
    // point's own height.
    m_vAnchor.x = p.x == 0.0f ? 1.0f : p.x;
    m_vAnchor.z = p.z;
    if (m_vAnchor.y == 0.0f) m_vAnchor.y = p.y;
  }
  const float t = AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f;
  const float dx = m_vAnchor.x - p.x;
  const float dz = m_vAnchor.z - p.z;
  // The wave has a height of 5 and repeats every 1000 units along x and every 4 units of time. At
  // x = 0 and t = 1 the sine is 1 and the anchor is raised by 5.
  const float dy = m_vAnchor.y - p.y + 5.0f * sinf(6.283185f * (0.001f * p.x + 0.25f * t));
  EVec3 force(m_fHorizontalK * dx, m_fVerticalK * dy, m_fHorizontalK * dz);
  const EVec3 v = PointVelocity(s, p);
  const float m = body.GetMass();
  force.x += -2.0f * sqrtf(m * m_fHorizontalK) * m_fB * v.x;
  force.z += -2.0f * sqrtf(m * m_fHorizontalK) * m_fB * v.z;
  force.y += -2.0f * sqrtf(m * m_fVerticalK) * m_fB * v.y;
  f.ApplyForce(force, p, s.m_vPosition);
}

// ---- ERigidBody ----

ERigidBody::ERigidBody(EEntity* pOwner)
    : m_pOwner(pOwner), m_fMass(1.0f), m_vInertia(1.0f, 1.0f, 1.0f), m_vInvInertia(1.0f, 1.0f, 1.0f),
      m_vRootInertia(1.0f, 1.0f, 1.0f), m_vMassDistribution(1.0f, 1.0f, 1.0f), m_vImpulse(0.0f, 0.0f, 0.0f),
      m_vImpulsePoint(0.0f, 0.0f, 0.0f), m_aAffectors(kMEMTYPE_Misc) {}

int ERigidBody::AddAffector(ERBAffector* pAffector) { return m_aAffectors.AddData(pAffector); }

void ERigidBody::ClearAffectors() {
  // The body owns its affectors, so they must come from new and must not be deleted elsewhere.
  for (int i = 0; i < m_aAffectors.Num(); ++i) delete m_aAffectors[i];
  m_aAffectors.Empty();
}

void ERigidBody::SetMass(float m) {
  m_fMass = m <= 0.0f ? kReplacementMass : m;
  RecalculateTensor();
}

bool ERigidBody::SetMassDistribution(const EVec3& d) {
  const EVec3 old = m_vMassDistribution;
  // Stored first because RecalculateTensor reads the member; the old value is put back if it
  // refuses.
  m_vMassDistribution = d;
  if (RecalculateTensor()) return true;
  m_vMassDistribution = old;
  return false;
}

bool ERigidBody::RecalculateTensor() {
  const EVec3& d = m_vMassDistribution;
  // Moments of a solid box given by half extents. Mass 3 and extents (1, 2, 3) give (13, 10, 5).
  const float c = m_fMass / 3.0f;
  const EVec3 inertia(c * (d.y * d.y + d.z * d.z), c * (d.x * d.x + d.z * d.z), c * (d.x * d.x + d.y * d.y));
  // A zero moment would make the angular velocity infinite: keep the
  // tensor the body had.
  const float afMoments[3] = {inertia.x, inertia.y, inertia.z};
  for (float f : afMoments) {
    // Written as a negation so that NaN fails too. The second test catches moments so small that
    // their inverse overflows. Extents of (1, 0, 0) are refused because the x moment is 0.
    if (!(f > 0.0f) || !std::isfinite(1.0f / f)) return false;
  }
  m_vInertia = inertia;
  m_vInvInertia = EVec3(1.0f / inertia.x, 1.0f / inertia.y, 1.0f / inertia.z);
  m_vRootInertia = EVec3(sqrtf(inertia.x), sqrtf(inertia.y), sqrtf(inertia.z));
  return true;
}

void ERigidBody::CalculateForces(const ERBState& s, Forces& f, float dt) {
  // GetState passes the same object twice, so the first evaluation's sums must be cleared.
  f = Forces();
  if (m_vImpulse.x != 0.0f || m_vImpulse.y != 0.0f || m_vImpulse.z != 0.0f) {
    f.ApplyForce(m_vImpulse / dt, m_vImpulsePoint, s.m_vPosition);
    m_vImpulse = EVec3(0.0f, 0.0f, 0.0f);
    m_vImpulsePoint = EVec3(0.0f, 0.0f, 0.0f);
  }
  // Runs twice per GetState call, so an affector must not assume one Apply per frame.
  for (int i = 0; i < m_aAffectors.Num(); ++i) m_aAffectors[i]->Apply(*this, s, f);
  if (m_pOwner && m_pOwner->GetPhysics()) {
    const float g = GetPhysicsConstant(PHYSICS_GRAVITY);
    for (EPhysics* p = m_pOwner->GetPhysics()->GetFirstPassenger(); p; p = p->GetNextPassenger())
      f.ApplyForce(p->GetUp() * g, p->GetAbsPosition(), s.m_vPosition);
  }
}

void ERigidBody::ApplyForces(const Forces& f, float dt, const ERBState& in, ERBState& out) const {
  out = in;
  out.m_vVelocity += f.m_vForce * (dt / m_fMass);
  out.m_vPosition += in.m_vVelocity * dt;
  EQuat step;
  step.FromAxial(in.m_vAngularVelocity * dt);
  // The step is multiplied from the left because the angular velocity is in world space.
  out.m_qOrientation = step * in.m_qOrientation;
  out.m_vAngularMomentum += f.m_vTorque * dt;
  // Angular velocity is derived from the momentum at each step through the body-frame inverse
  // inertia. Setting only m_vAngularVelocity from outside therefore lasts a single step.
  const EVec3 local = out.m_qOrientation.Conjugate().Transform(out.m_vAngularMomentum);
  out.m_vAngularVelocity = out.m_qOrientation.Transform(m_vInvInertia * local);
}

ERBState& ERigidBody::GetState(float dt) {
  // Longer frames are cut, not split: a dt of 0.2 advances the body by 0.05 and the rest is
  // dropped.
  const float h = dt < kStepLimit ? dt : kStepLimit;
  Forces f;
  ERBState mid, fin;
  CalculateForces(m_State, f, h * 0.5f);
  ApplyForces(f, h * 0.5f, m_State, mid);
  CalculateForces(mid, f, h * 0.5f);
  // Starts again from m_State, not from mid; the half step only supplies the state at which the
  // forces are evaluated.
  ApplyForces(f, h, m_State, fin);
  m_State = fin;
  if (m_bDebug && gDebugLine) {
    const EMat4 m = m_State.GetTrans();
    const EBox3 box(EVec3(0.0f, 0.0f, 0.0f) - m_vMassDistribution, m_vMassDistribution);
    gDebugLine->AddBox(box, &m, nullptr, 0);
  }
  return m_State;
}

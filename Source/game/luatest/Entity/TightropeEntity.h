// Tightropes and hanging ropes: a mesh entity whose line collision is the
// rope. The rope is springy at one place, where the player stands or hangs
// (the rider), or with no rider at the middle of every segment; the spring
// sways it sideways and sags it, and the rope is drawn as ribbons through
// the displaced points.
#pragma once

#include "TWMath/Vector.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

// The spring's state: sideways offset and velocity, sag offset and velocity.
struct BodyState {
  float fSide = 0.0f;
  float fSideVel = 0.0f;
  float fSag = 0.0f;
  float fSagVel = 0.0f;

  BodyState() {}
  BodyState(float a, float b, float c, float d) : fSide(a), fSideVel(b), fSag(c), fSagVel(d) {}
  BodyState& operator+=(const BodyState& o) {
    fSide += o.fSide;
    fSideVel += o.fSideVel;
    fSag += o.fSag;
    fSagVel += o.fSagVel;
    return *this;
  }
  BodyState operator+(const BodyState& o) const { return BodyState(*this) += o; }
  BodyState operator*(float f) const { return BodyState(fSide * f, fSideVel * f, fSag * f, fSagVel * f); }
};
inline BodyState operator*(float f, const BodyState& s) { return s * f; }

// A two-dimensional damped spring; the sag feels gravity.
class DampedSpring {
public:
  enum Integrator { kEULER = 0, kMIDPOINT = 1, kRK4 = 2 };

  DampedSpring(float fMass, float fDamping, float fStiffness)
      : m_fM(fMass), m_fDamping(fDamping), m_fStiffness(fStiffness) {}
  BodyState CalculateDerivative(const BodyState& s) const;
  // One step of h seconds; an unknown integrator leaves the state alone.
  void Integrate(float h, int eIntegrator);

  float m_fM;
  float m_fDamping;
  float m_fStiffness;
  BodyState m_State;
};

// The physics object of a rope: an ordinary one, of a kind of its own.
class ETightropePhysics : public EPhysics {
public:
  explicit ETightropePhysics(EEntity* pOwner) : EPhysics(pOwner) {}
  ~ETightropePhysics() override;
};

class ETightropeEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(ETightropeEntity)
public:
  static constexpr float kDEFAULT_MASS = 0.3f;
  static constexpr float kDEFAULT_DAMPING = 2.6f;
  static constexpr float kDEFAULT_STIFFNESS = 80.0f;

  ETightropeEntity(EDomain* pDomain, const char* szName);
  ~ETightropeEntity() override;
  void ReadInitData(const EEntityInitData& data) override;
  void ResetPhysics() override;
  void ProcessFrame(float fFrameMS) override;
  void RequestRender() override;

  // The rope point at t, displaced by the spring.
  EVec3 ParametricToPoint(float t) const;
  // Bends the rope so that its point at t lies on the given point.
  void SetParametricPos(float t, const EVec3& vPoint);
  // The rider's place on the rope (negative: none); a rider weighs one
  // unit of the spring's mass.
  void SetZolPosition(float t);
  void ClearZolPosition() { SetZolPosition(-1.0f); }
  float GetZolPosition() const { return m_fZolPos; }
  // Adds x to the side velocity and y to the sag velocity.
  void AddVelocity(const EVec3& v);
  // A new spring mass; refused (traced) unless it stays above 0 once a
  // rider on the rope has left.
  bool SetMass(float fMass);
  const EVec3& GetTightropeRight() const { return m_vRight; }
  bool IsBouncy() const { return m_bBouncy; }
  void SetBouncy(bool bBouncy);
  // Whether the rope may be walked on ("bTightrope") or hung from
  // ("bCantilever"): the script value is there and not 0.
  bool IsTightrope() const;
  bool IsCantilever() const;

  void DrawSinusoid(const EVec3& vStart, const EVec3& vEnd, const EVec3& vOffset) const;
  void DrawSegments(const EVec3* pPoints, int iCount, bool bStraight) const;

  bool m_bBouncy = true;
  DampedSpring m_Spring;
  bool m_bRightReady = false;
  float m_fZolPos = -1.0f;
  EVec3 m_vRight = EVec3(1.0f, 0.0f, 0.0f);

private:
  // The direction the spring's sag acts along.
  EVec3 SagDirection() const;
};

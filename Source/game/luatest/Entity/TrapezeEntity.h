// Trapezes: a bar hanging from the entity's origin on its local -y axis
// that swings about the local z axis (the bar's direction) as a rigid
// pendulum bounded in energy. The player hangs from the bar as a child.
#pragma once

#include "TWMath/Matrix.h"
#include "TWMath/Vector.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

class ETrapezePhysics : public EPhysics {
public:
  explicit ETrapezePhysics(EEntity* pOwner);
  ~ETrapezePhysics() override;
  // The pendulum step of one frame; 0 at rest, else the rotation bit.
  unsigned Move(EMat4& m, float dt) override;

  const EMat4& GetOriginalOrientation() const { return m_mRest; }
  float GetLength() const { return m_fLength; }
  float GetTheta() const { return m_fTheta; }
  float GetOmega() const { return m_fOmega; }
  void SetOmega(float fRadPerSecond) { m_fOmega = fRadPerSecond; }
  float GetOptimumDismount() const { return m_fOptimumDismount; }
  void SetEnergyBoundPct(float f) { m_fEnergyBoundPct = f; }
  float GetEnergyBoundPct() const { return m_fEnergyBoundPct; }
  // Degrees per second.
  float GetSwingSpeed() const { return m_fOmega * 57.29578f; }
  void SetSwingSpeed(float fDegPerSecond) { m_fOmega = fDegPerSecond * 0.017453292f; }
  // The cosine of the swing: the rest up against the current up.
  float GetAngleCosine() const;
  // Energy per unit mass at the angle's cosine (below -1: the current one);
  // the kinetic part goes to pfKinetic when given.
  float CalculateEnergy(float fCos = -2.0f, float* pfKinetic = nullptr) const;
  float GetEnergyBound() const;
  // The highest angle (radians) the energy reaches (0 or less: the current
  // energy).
  float GetMaxTheta(float fEnergy) const;
  void AddKineticEnergy(float fEnergy);
  // The player pumps: a push of rate a for dt seconds.
  void Push(float a, float dt);
  // Moves the swing to the angle (radians) keeping its energy; nothing when
  // the energy does not reach it.
  void SetTheta_ConstantEnergy(float fTheta);

  static EVec3 GetTrapezeUp(const EMat4& m) { return EVec3(m.m[4], m.m[5], m.m[6]); }
  static EVec3 GetTrapezeRt(const EMat4& m) { return EVec3(m.m[8], m.m[9], m.m[10]); }
  static EMat4 MatrixRotateTrapezeRt(float fDegrees) { return MatrixRotateZ(fDegrees); }

  EMat4 m_mRest;
  float m_fLength = 0.0f;
  float m_fEnergyBoundPct = 0.45f;
  float m_fTheta = 0.0f;
  float m_fOmega = 0.0f;
  float m_fOptimumDismount = 45.0f;
};

class ETrapezeEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(ETrapezeEntity)
public:
  ETrapezeEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}
  ~ETrapezeEntity() override;
  void InitEntity(EDomain* pDomain) override;
  void ResetPhysics() override;

  // Reads the bar's length and extents from the collision tree once;
  // false without one.
  bool InitTrapeze();
  void Reset();
  float GetLeftWidth() const { return m_fLeftWidth; }
  float GetRightWidth() const { return m_fRightWidth; }
  void SetWidth(float w) {
    m_fLeftWidth = -w;
    m_fRightWidth = w;
  }
  ETrapezePhysics* GetTrapezePhysics() const;
  // The bar's velocity in the world.
  EVec3 GetTangentialVel() const;

  float m_fLeftWidth = 0.0f;
  float m_fRightWidth = 0.0f;
  bool m_bInitialised = false;
};

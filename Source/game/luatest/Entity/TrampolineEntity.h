// Trampolines: a sprung bed outlined by a mesh trigger that catches a
// falling character, lets it sink in and throws it back up.
#pragma once

#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"

// Position and velocity of the bed's one-dimensional spring.
struct TrampolineBodyState {
  TrampolineBodyState() = default;
  TrampolineBodyState(float fX, float fV) : m_fX(fX), m_fV(fV) {}
  TrampolineBodyState& operator+=(const TrampolineBodyState& o) {
    m_fX += o.m_fX;
    m_fV += o.m_fV;
    return *this;
  }
  TrampolineBodyState operator+(const TrampolineBodyState& o) const { return {m_fX + o.m_fX, m_fV + o.m_fV}; }
  TrampolineBodyState operator*(float f) const { return {m_fX * f, m_fV * f}; }

  float m_fX = 0.0f;
  float m_fV = 0.0f;
};
inline TrampolineBodyState operator*(float f, const TrampolineBodyState& s) { return s * f; }

// A damped spring under gravity.
struct TrampolineDampedSpring {
  enum Integrator { kEuler = 0, kMidpoint = 1, kRungeKutta = 2 };

  // (v, a) of the state.
  TrampolineBodyState CalculateDerivative(const TrampolineBodyState& s) const;
  // Advances the state; an unknown integrator leaves it alone.
  void Integrate(float dt, int iIntegrator);

  float m_fMass = 2.5f;
  float m_fDamping = 0.0f;
  float m_fStiffness = 150.0f;
  TrampolineBodyState m_State;
};

class ETrampolineEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(ETrampolineEntity)
public:
  ETrampolineEntity(EDomain* pDomain, const char* szName);
  ~ETrampolineEntity() override;
  void ProcessFrame(float fFrameMS) override;
  void RequestRender() override;
  // A bouncer that died is forgotten.
  void CleanupReferences() override;

  // Reads the texture, the trigger and the stiffness and builds the outline
  // from the trigger mesh; without a usable trigger mesh the outline stays
  // empty and the trampoline does nothing.
  void onBeginLevel();
  void onEntered(EMeshEntity* e);
  void onExited(EMeshEntity*) {}
  void SetBouncer(EMeshEntity* e);
  EMeshEntity* GetBouncer() const { return m_pBouncer; }
  // The bouncer's lowest point in world space.
  EVec3 GetBouncerMinPos() const;
  void DoBounce();
  // Lets the bouncer go upwards (v along the normal n, R0 a rim point) and
  // tells the script.
  void Release(const EVec3& n, const EVec3& R0, float v);
  void CalculateCenter(float dt);

  // Energies per unit mass; g is the gravity magnitude.
  static float _calcEcur(float g, float k, float x, float v);
  static float _calcXminFromE(float g, float k, float E);
  static float _calcEfromXmin(float g, float k, float x);

  EMeshEntity* m_pBouncer = nullptr;
  char* m_szTriggerTexture = nullptr;
  unsigned m_idBedTexture = 0;
  int m_hTrigger = -1;
  EVec3 m_vSurfaceNormal;
  EVec3 m_vCenter;
  EVec3 m_vRestCenter;
  EVec3 m_vSize;
  // Rim points in the trampoline's frame, ordered by angle about +Y.
  EArray<EVec3> m_aOutline;
  TrampolineDampedSpring m_Spring;
};

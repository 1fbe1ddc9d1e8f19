// Particle affectors: the entity that pushes, pulls, swirls, drags or
// deflects particles, and the emitter's list of them.
#include "Game/DebugScreen.h"
#include "TWMath/Intersect.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/Physics.h"

EVec4 EParticleAffectorEntity::m_vDebugRenderColor(0.5f, 1.0f, 0.5f, 1.0f);

EParticleAffectorEntity::EParticleAffectorEntity(EDomain* pDomain, const char* szName)
    : EEntity(pDomain, szName),
      m_dwFlags(0),
      m_vAxis(0.0f, 1.0f, 0.0f),
      m_fStrength(0.0f),
      m_fAxialStrength(0.0f),
      m_fTangentialStrength(0.0f),
      m_fRadius1(0.0f),
      m_fRadius2(0.0f),
      m_fRadius1Sq(0.0f),
      m_fRadius2Sq(0.0f),
      m_fInvRadius1Sq(0.0f),
      m_fInvRadius2Sq(0.0f),
      m_vTurbulence(0.0f, 0.0f, 0.0f),
      m_bActive(true) {}

void EParticleAffectorEntity::InitEntity(EDomain* pDomain) {
  EEntity::InitEntity(pDomain);
  // An affector can be without a physics object, so each use of GetPhysics() in this class is
  // guarded.
  if (GetPhysics()) GetPhysics()->SetFlag(PHYSICS_NOPHYSICS, true);
}

void EParticleAffectorEntity::ProcessFrame(float fFrameMS) {
  EEntity::ProcessFrame(fFrameMS);
  // The axis follows the entity's up vector once per frame, after the base class has done its own
  // frame work. Without physics it keeps its last value, at first (0, 1, 0).
  if (GetPhysics()) m_vAxis = GetPhysics()->GetUp();
}

void EParticleAffectorEntity::RequestRender() {
  // The volume is only ever seen as debug lines.
  if (!AppDebugHooks() || !AppDebugHooks()->ShowParticleAffectors || !gDebugLine) return;
  const EVec4* pColor = &m_vDebugRenderColor;
  // The sphere bits are tested first, here and in Intersects, so an affector with both sphere and
  // cylinder bits counts as a sphere.
  if (m_dwFlags & (kPARTICLEAFFECTOR_SPHERE | kPARTICLEDEFLECTOR_SPHERE)) {
    gDebugLine->AddSphere(GetPosition(), m_fRadius1, pColor);
  } else if ((m_dwFlags & (kPARTICLEAFFECTOR_CYLINDER | kPARTICLEDEFLECTOR_CYLINDER)) && GetPhysics()) {
    const EMat4& m = GetPhysics()->GetAbsTrans();
    gDebugLine->AddCylinder(m, m_fRadius1, m_fRadius2, m_fRadius2, pColor, 0);
    const EVec3 base = m.GetTranslation();
    gDebugLine->AddLine(base, base + m_vAxis * 50.0f, pColor, 0);
  }
}

bool EParticleAffectorEntity::Intersects(const EBox3& box) const {
  if (m_dwFlags & (kPARTICLEAFFECTOR_SPHERE | kPARTICLEDEFLECTOR_SPHERE))
    return TWMath::TestIntersection(ESphere(GetPosition(), m_fRadius1), box);
  // A cylinder is tested as a sphere around the entity's position with the larger of the two
  // radii, so its orientation plays no part.
  if (m_dwFlags & (kPARTICLEAFFECTOR_CYLINDER | kPARTICLEDEFLECTOR_CYLINDER))
    return TWMath::TestIntersection(ESphere(GetPosition(), m_fRadius1 > m_fRadius2 ? m_fRadius1 : m_fRadius2), box);
  // With no shape bit set the affector has no bounds and meets every box.
  return true;
}

void EParticleAffectorEntity::SetRadii(float r1, float r2) {
  m_fRadius1 = r1;
  m_fRadius2 = r2;
  m_fRadius1Sq = r1 * r1;
  m_fRadius2Sq = r2 * r2;
  // The inverses are stored so that users of the radii can multiply instead of divide. A radius of
  // 4 gives 16 and 0.0625; a zero radius gives an inverse of 1 rather than a division by zero.
  m_fInvRadius1Sq = m_fRadius1Sq > 0.0f ? 1.0f / m_fRadius1Sq : 1.0f;
  m_fInvRadius2Sq = m_fRadius2Sq > 0.0f ? 1.0f / m_fRadius2Sq : 1.0f;
}

void EParticleAffectorEntity::set(uint32_t dwFlags, float r1, float r2, float fStrength, float fTangential, float fAxial) {
  m_dwFlags = dwFlags;
  SetRadii(r1, r2);
  m_fStrength = fStrength;
  m_fTangentialStrength = fTangential;
  m_fAxialStrength = fAxial;
}

// Empty slots are filled before the list grows, so the returned index need not be the last one.
int EParticleEmitterEntity::AddParticleAffector(EParticleAffectorEntity* pAffector) {
  for (int i = 0; i < m_aAffectors.Num(); ++i) {
    if (!m_aAffectors[i]) {
      m_aAffectors[i] = pAffector;
      return i;
    }
  }
  return m_aAffectors.AddData(pAffector);
}

void EParticleEmitterEntity::setParticleAffector(unsigned iSlot, EParticleAffectorEntity* pAffector) {
  if (pAffector) {
    // Slots above 65535 are ignored without a message, which bounds how far one call can grow the
    // list.
    if (iSlot > 0xFFFF) return;
    const int iOld = m_aAffectors.Num();
    if ((int)iSlot >= iOld) {
      m_aAffectors.GrowTo((int)iSlot + 1);
      // The slots skipped over are set to null so that AddParticleAffector finds them free. With 2
      // entries and slot 5, the list grows to 6, slots 2 to 4 become null and slot 5 takes the
      // affector.
      for (int i = iOld; i < (int)iSlot; ++i) m_aAffectors[i] = nullptr;
    }
    m_aAffectors[(int)iSlot] = pAffector;
    return;
  }
  if (iSlot < (unsigned)m_aAffectors.Num() && m_aAffectors[(int)iSlot]) m_aAffectors.Remove((int)iSlot);
}

void EParticleEmitterEntity::setPrimaryParticleAffector(EParticleAffectorEntity* pAffector) {
  // When slot 0 is free, the search in AddParticleAffector stops there at once; otherwise slot 0
  // is replaced, or cleared by a null affector.
  if (pAffector && (m_aAffectors.Num() < 1 || !m_aAffectors[0])) AddParticleAffector(pAffector);
  else setParticleAffector(0, pAffector);
}

void EParticleEmitterEntity::setSecondaryParticleAffector(EParticleAffectorEntity* pAffector) {
  // Slot 1 is replaced only when both slots are taken. Before that the affector goes to the first
  // free slot, which is slot 0 in an empty list.
  const bool bBoth = m_aAffectors.Num() >= 2 && m_aAffectors[0] && m_aAffectors[1];
  if (pAffector && !bBoth) AddParticleAffector(pAffector);
  else setParticleAffector(1, pAffector);
}

/*
 * Swings a hanging bar as a pendulum and lets scripts read its speed and change its speed and
 * energy limit. The entity measures the bar from its mesh's collision tree and hands length and
 * rest orientation to its physics object, which integrates angle and angular speed. Each step
 * makes sure that measurement has succeeded first, because the equations divide by the length.
 * Energies are per unit mass: the height part is zero at rest and grows as the bar rises, and the
 * rest is ½(length · speed)².
 */
#include "Entity/TrapezeEntity.h"

#include <algorithm>
#include <cmath>

#include "ScriptVM/LuaHelper.h"
#include "TWMath/MathGeneral.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/PhysicsConstants.h"

IMPLEMENT_ENTITY_CLASS(ETrapezeEntity, "EntityType_Trapeze", EntityType_Trapeze, EMeshEntity)

namespace trapezeentity {

// A floor for the measured length, so that gravity / length in Move stays finite for a flat
// bounding box.
const float kMIN_LENGTH = 50.0f;
// Free swings lose this fraction of their speed a second.
const float kFRICTION = 0.8f;
// Above this energy a push also moves energy.
const float kKICK_ENERGY = 25000.0f;
const float kMIN_BOUND = 0.1f;
const float kMAX_BOUND = 2.0f;

float Gravity() { return GetPhysicsConstant(PHYSICS_TRAPEZEGRAVITY); }

}  // namespace trapezeentity

// ---- The pendulum ----

ETrapezePhysics::ETrapezePhysics(EEntity* pOwner) : EPhysics(pOwner) {
  SetCollisionType(CPT_Triangles);
  SetFlag(GetFlags() & ~(uint32_t)PHYSICS_COLLIDEE, false);
  SetFlag(PHYSICS_COLLIDEE, true);
}

ETrapezePhysics::~ETrapezePhysics() {}

// 1 when hanging at rest, 0 when horizontal, -1 when upside down.
float ETrapezePhysics::GetAngleCosine() const { return GetTrapezeUp(m_mRest).Dot(GetTrapezeUp(GetRelTrans())); }

// The default of -2 lies below any real cosine, so it can stand for "use the current angle".
// Example: length 100 and 1 rad/s give a kinetic part of 100² · 0.5 = 5000.
float ETrapezePhysics::CalculateEnergy(float fCos, float* pfKinetic) const {
  if (fCos < -1.0f) fCos = GetAngleCosine();
  const float K = (m_fLength * m_fOmega) * (m_fLength * m_fOmega) * 0.5f;
  if (pfKinetic) *pfKinetic = K;
  return m_fLength * (-trapezeentity::Gravity() * (1.0f - fCos)) + K;
}

// A fraction of the energy needed to stand upside down. The default 0.45 gives 0.9 · length ·
// |gravity|, so 1 - cos = 0.9 and the bar can climb to about 84 degrees.
float ETrapezePhysics::GetEnergyBound() const { return m_fLength * -trapezeentity::Gravity() * 2.0f * m_fEnergyBoundPct; }

// Solves energy = length · |gravity| · (1 - cos) for the angle. Clamping the ratio to 0..2 keeps
// acosf within its domain: more energy than the top needs gives pi, and a length of 0 gives 0.
float ETrapezePhysics::GetMaxTheta(float fEnergy) const {
  if (fEnergy <= 0.0f) fEnergy = CalculateEnergy();
  const float fScale = m_fLength * -trapezeentity::Gravity();
  const float f = fScale > 0.0f ? std::max(0.0f, std::min(2.0f, fEnergy / fScale)) : 0.0f;
  return acosf(1.0f - f);
}

// Solves the kinetic energy formula for the new speed and keeps the direction. With length 100 and
// 1 rad/s, adding 5000 gives b = 2 and 1.41 rad/s; taking 7500 gives b = -0.5, so the swing
// reverses at 0.71 rad/s.
void ETrapezePhysics::AddKineticEnergy(float fEnergy) {
  if (m_fLength <= 0.0f) return;
  float b = 2.0f * fEnergy / (m_fLength * m_fLength) + m_fOmega * m_fOmega;
  if (b < 0.0f) {
    // More taken than the swing holds: it turns round.
    m_fOmega = -m_fOmega;
    b = -b;
  }
  m_fOmega = (m_fOmega < 0.0f ? -1.0f : 1.0f) * FastSqrt(b);
}

void ETrapezePhysics::Push(float a, float dt) {
  const float d = a * 2.0f * dt;
  if (CalculateEnergy() > trapezeentity::kKICK_ENERGY) {
    const float e = fabsf(d * GetPhysicsConstant(PHYSICS_TRAPEZEKICK));
    m_fOmega += d;
    // Judged after d has been added, so a push that has just turned the swing round counts as
    // helping it. The cosine then weights the energy, which is largest at the bottom of the swing.
    const bool bSameWay = (m_fOmega >= 0.0f) == (a >= 0.0f);
    const float c = GetAngleCosine();
    AddKineticEnergy(bSameWay ? c * e : -(c * e));
  } else {
    m_fOmega += d;
  }
}

// What the height at the new angle leaves over becomes speed, in the same direction as before.
// Landing exactly on the turning point leaves a speed of 0.
void ETrapezePhysics::SetTheta_ConstantEnergy(float fTheta) {
  const float fRest = CalculateEnergy() - m_fLength * (-trapezeentity::Gravity() * (1.0f - cosf(fTheta)));
  if (fRest < 0.0f || m_fLength <= 0.0f) return;
  m_fOmega = (m_fOmega < 0.0f ? -1.0f : 1.0f) * FastSqrt(2.0f * fRest) / m_fLength;
  m_fTheta = fTheta;
  SetRelRotation(m_mRest * MatrixRotateTrapezeRt(fTheta * 57.29578f), false);
}

unsigned ETrapezePhysics::Move(EMat4& m, float dt) {
  ETrapezeEntity* pOwner = static_cast<ETrapezeEntity*>(GetOwner());
  if (!pOwner || !pOwner->IsA(ETrapezeEntity::StaticClass()) || !pOwner->InitTrapeze()) return 0;
  const bool bRidden = GetFirstChild() != nullptr;
  if (!bRidden && m_fTheta == 0.0f && m_fOmega == 0.0f) return 0;
  const float g = trapezeentity::Gravity();
  const float E = CalculateEnergy();
  // Taken before the step, so a ridden swing is held to the energy it began the frame with as well
  // as to the bound.
  const float fAllowed = std::min(GetEnergyBound(), E);
  // The signed sine of the swing about the bar's axis, from the cross product of the two up
  // vectors.
  const float s = GetTrapezeUp(m_mRest).Cross(GetTrapezeUp(GetAbsTrans())).Dot(GetTrapezeRt(m_mRest));
  const float fAlpha = (g / m_fLength) * s;
  m_fTheta += m_fOmega * dt + fAlpha * dt * 0.5f * dt;
  m_fOmega += fAlpha * dt;
  const EMat4 r = m_mRest * MatrixRotateTrapezeRt(m_fTheta * 57.29578f);
  m.SetRotation(r);
  if (bRidden) {
    float K = 0.0f;
    // Uses the cosine of the new rotation, since the entity's own transform still holds the old
    // one here.
    const float E2 = CalculateEnergy(GetTrapezeUp(r).y, &K);
    if (E2 > fAllowed) AddKineticEnergy(std::min(fAllowed - E2, 0.1f * K));
  } else if (fAllowed < 1.0f) {
    // Exact zeros are what the early return above tests for, so an empty trapeze costs nothing
    // once it has stopped.
    m_fTheta = m_fOmega = 0.0f;
  } else {
    // The cap at 1 makes a frame of 1.25 s or longer stop the swing instead of reversing it; a
    // frame of 0.02 s takes off 1.6 %.
    m_fOmega -= std::min(1.0f, trapezeentity::kFRICTION * dt) * m_fOmega;
  }
  return SRT_Rotation;
}

// ---- The entity ----

ETrapezeEntity::~ETrapezeEntity() {}

void ETrapezeEntity::InitEntity(EDomain* pDomain) {
  EMeshEntity::InitEntity(pDomain);
  SetMeshRotation(EEuler(0.0f, 0.0f, 0.0f));
  SetEntityFlag(ENTITY_CANNOTBESTOODON, true);
}

void ETrapezeEntity::ResetPhysics() { SetPhysics(new ETrapezePhysics(this)); }

ETrapezePhysics* ETrapezeEntity::GetTrapezePhysics() const {
  return dynamic_cast<ETrapezePhysics*>(const_cast<ETrapezeEntity*>(this)->GetPhysics());
}

// A failure leaves the flag clear, so the next Move tries again, for instance once a mesh has been
// set.
bool ETrapezeEntity::InitTrapeze() {
  if (m_bInitialised) return true;
  EMesh* pMesh = GetMesh();
  EModel* pModel = pMesh ? pMesh->GetModel() : nullptr;
  ETrapezePhysics* pPhysics = GetTrapezePhysics();
  if (!pModel || !pModel->m_pCollisionTree || !pPhysics) return false;
  const EBox3& box = pModel->m_pCollisionTree->GetBoundingBox();
  pPhysics->m_fLength = std::max(trapezeentity::kMIN_LENGTH, std::min(fabsf(box.vMin.y), fabsf(box.vMax.y)));
  m_fLeftWidth = box.vMin.z;
  m_fRightWidth = box.vMax.z;
  pPhysics->m_mRest = MatrixRotateEuler(GetMeshRotation());
  m_bInitialised = true;
  return true;
}

// The angle and speed of the swing are kept; just the measurements and the rest orientation are
// read again.
void ETrapezeEntity::Reset() {
  m_bInitialised = false;
  InitTrapeze();
}

EVec3 ETrapezeEntity::GetTangentialVel() const {
  const ETrapezePhysics* pPhysics = GetTrapezePhysics();
  if (!pPhysics) return EVec3(0.0f, 0.0f, 0.0f);
  // The speed along the arc is length · omega on the local x axis, turned into world directions by
  // the bar's current rotation.
  return pPhysics->GetAbsTrans().Mul3Vec3(EVec3(pPhysics->GetLength() * pPhysics->GetOmega(), 0.0f, 0.0f));
}

// ---- Script functions ----

namespace trapezeentity {

ETrapezeEntity* TrapezeArg(lua_State* L, int iIndex) {
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(iIndex), false, ETrapezeEntity::StaticClass());
  return pEntity && pEntity->IsA(ETrapezeEntity::StaticClass()) ? static_cast<ETrapezeEntity*>(pEntity) : nullptr;
}

}  // namespace trapezeentity

// TrapezeGetSwingSpeed(trapeze): degrees per second.
LUA_NATIVE(TrapezeGetSwingSpeed) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ETrapezeEntity* pTrapeze = trapezeentity::TrapezeArg(L, 1);
  ETrapezePhysics* pPhysics = pTrapeze ? pTrapeze->GetTrapezePhysics() : nullptr;
  // Returning no values makes the script see nil when the argument is not a trapeze.
  if (!pPhysics) return 0;
  lua_pushnumber(L, pPhysics->GetSwingSpeed());
  return 1;
}

// TrapezeSetSwingSpeed(trapeze, degrees per second).
LUA_NATIVE(TrapezeSetSwingSpeed) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETrapezeEntity* pTrapeze = trapezeentity::TrapezeArg(L, 1);
  const float fSpeed = Lua_ToNumberStrict(L, 2, false);
  if (ETrapezePhysics* pPhysics = pTrapeze ? pTrapeze->GetTrapezePhysics() : nullptr) pPhysics->SetSwingSpeed(fSpeed);
  return 0;
}

// TrapezeSetMaxEnergyPct(trapeze, fraction): kept within 0.1 and 2.
LUA_NATIVE(TrapezeSetMaxEnergyPct) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETrapezeEntity* pTrapeze = trapezeentity::TrapezeArg(L, 1);
  const float f = Lua_ToNumberStrict(L, 2, false);
  if (ETrapezePhysics* pPhysics = pTrapeze ? pTrapeze->GetTrapezePhysics() : nullptr)
    pPhysics->SetEnergyBoundPct(std::max(trapezeentity::kMIN_BOUND, std::min(trapezeentity::kMAX_BOUND, f)));
  return 0;
}

// TrapezeReset(trapeze): reads the bar's geometry again.
LUA_NATIVE(TrapezeReset) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (ETrapezeEntity* pTrapeze = trapezeentity::TrapezeArg(L, 1)) pTrapeze->Reset();
  return 0;
}

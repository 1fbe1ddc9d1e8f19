// Gravity fields: the gravity direction of registered objects and of the
// player follows gravity surfaces, gravity splines and scripted volumes.
#include <cstring>

#include "Entity/PropEntities.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Primitives.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/LineCollision.h"

namespace {

// The top four bits are read as one number, not as separate flags: 0x80000000 gives 8 and passes,
// while 0xC0000000 gives 12 and is refused although it shares the highest bit.
bool IsGravitySurface(uint32_t dwFlags) {
  const uint32_t uField = dwFlags >> 28;
  return uField == 8 || uField == 14 || uField == 15;
}

}  // namespace

EMMGravityEntity::~EMMGravityEntity() = default;

// The list holds physics objects, so an entity without one is ignored. Duplicates are refused
// because Unregister removes just the first match.
void EMMGravityEntity::Register(EEntity* e) {
  EPhysics* p = e ? e->GetPhysics() : nullptr;
  if (!p) return;
  for (int i = 0; i < m_aObjects.Num(); ++i) {
    if (m_aObjects[i] == p) return;
  }
  m_aObjects.AddData(p);
}

// The entity must still have the physics object it was registered with, or nothing is found to
// remove.
void EMMGravityEntity::Unregister(EEntity* e) {
  EPhysics* p = e ? e->GetPhysics() : nullptr;
  for (int i = 0; p && i < m_aObjects.Num(); ++i) {
    if (m_aObjects[i] != p) continue;
    m_aObjects.RemoveSwap(i);
    return;
  }
}

void EMMGravityEntity::DoWork() {
  for (int i = 0; i < m_aObjects.Num(); ++i) {
    EPhysics* p = m_aObjects[i];
    // An enhanced object that is culled or has physics switched off is skipped outright; it does
    // not fall back to the ground normal below.
    if (p->GetFlag(PHYSICS_ENHANCED_GRAVITY)) {
      if (p->GetOwner() && !p->GetOwner()->IsSimulationCulled() && !p->GetFlag(PHYSICS_NOPHYSICS))
        DoBetterWork(p->GetOwner());
    } else if (IsGravitySurface(p->GetGroundFlags())) {
      // The vector passed on is the ground's normal, so it points up and away from the surface. An
      // object whose ground is no gravity surface keeps the direction it had.
      p->SetGravityDir(p->GetGroundPlaneNormal());
    }
  }
  // The player gets the full search without having to be registered.
  if (EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr) DoBetterWork(pPlayer);
}

// The sources are tried in order and the first to answer wins: spline, then surface below, then
// scripted volume. When none answers, the last direction stays in force.
void EMMGravityEntity::DoBetterWork(EEntity* e) {
  EPhysics* p = e ? e->GetPhysics() : nullptr;
  if (!p) return;
  EVec3 v;
  if (GetSplineGravity(p, v) || GetSmoothedSurfaceGravity(p, v) || GetCoarseVolumetricGravity(p, v))
    p->SetGravityDir(v);
}

bool EMMGravityEntity::GetSplineGravity(EPhysics* p, EVec3& vOut) {
  ECollisionManager* pCM = p->GetCollisionManager();
  if (!pCM) return false;
  // The search sphere sits at the ground below the object, but at most 300 down: a ground distance
  // of 120 puts its centre 120 below, one of 1000 puts it 300 below.
  const float fDrop = p->GetGroundDist() < 300.0f ? p->GetGroundDist() : 300.0f;
  const ESphere sphere(p->GetAbsPosition() - p->GetUp() * fDrop, 50.0f);
  EMemMark mark(*GetThreadLocalStack());
  for (EHitResult* pHit = pCM->CheckSplines(sphere, nullptr); pHit; pHit = pHit->pNext) {
    // Only capsule edges carry a spline parameter; anything else is skipped.
    if (pHit->eType != CCT_CapsuleEdge || !pHit->pLines) continue;
    const EEntity* pOwner = pHit->pLines->GetOwner();
    // Only the first seven letters count and case matters, so "splGrav_02" is a gravity spline and
    // "SplGrav" is not.
    if (!pOwner || strncmp(pOwner->GetName(), "splGrav", 7) != 0) continue;
    vOut = pHit->pLines->GetSmoothedNormal(pHit->pLines->GetT(*pHit));
    return true;
  }
  return false;
}

bool EMMGravityEntity::GetSmoothedSurfaceGravity(EPhysics* p, EVec3& vOut) {
  ECollisionManager* pCM = p->GetCollisionManager();
  if (!pCM) return false;
  ECollide hit(p->GetOwner());
  // The segment runs along the object's own down direction, not the world's, so an object standing
  // on a wall or ceiling still finds the surface under it.
  hit.InitSegment(p->GetAbsPosition(), p->GetAbsPosition() + p->GetUp() * -1000.0f);
  hit.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres;
  if (!pCM->CheckCollision(hit)) return false;
  return hit.GetInterpolatedNormal(0xf0000000u, vOut, &IsGravitySurface);
}

bool EMMGravityEntity::GetCoarseVolumetricGravity(EPhysics* p, EVec3& vOut) {
  EScriptObject* pVolume = nullptr;
  // The volume is a script table held in a field of the owner. All three up components must be
  // present, otherwise there is no answer.
  if (!p->GetOwner() || !p->GetOwner()->GetValue("current_gravity_volume", pVolume) || !pVolume) return false;
  float x, y, z;
  if (!pVolume->GetTableValue("up_x", x) || !pVolume->GetTableValue("up_y", y) || !pVolume->GetTableValue("up_z", z))
    return false;
  EVec3 v(x, y, z);
  v.Normalize();
  vOut = v.SafeGetNormal();
  return true;
}

void EMMGravityEntity::CleanupReferences() {
  for (int i = 0; i < m_aObjects.Num();) {
    EEntity* pOwner = m_aObjects[i]->GetOwner();
    // After a removal the index stays put, because another entry may now fill that slot and needs
    // checking too.
    if (!pOwner || pOwner->IsDead())
      m_aObjects.RemoveSwap(i);
    else
      ++i;
  }
  EMeshEntity::CleanupReferences();
}

// ---- Script functions ----

namespace {
EMMGravityEntity* GravityArg(lua_State* L) {
  return static_cast<EMMGravityEntity*>(Lua_LSOToEntity(L, LuaArg(1), false, EMMGravityEntity::StaticClass()));
}
}  // namespace

LUA_NATIVE(MMGravityEntity_Register) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMMGravityEntity* g = GravityArg(L);
  EEntity* e = Lua_LSOToEntity(L, LuaArg(2), false);
  if (g && e) g->Register(e);
  return 0;
}

LUA_NATIVE(MMGravityEntity_Unregister) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMMGravityEntity* g = GravityArg(L);
  EEntity* e = Lua_LSOToEntity(L, LuaArg(2), false);
  if (g && e) g->Unregister(e);
  return 0;
}

LUA_NATIVE(MMGravityEntity_DoWork) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (EMMGravityEntity* g = GravityArg(L)) g->DoWork();
  return 0;
}

// The physics and collision family: collision queries along segments (one
// hit, or every hit through a script callback), the switchable collision
// groups, dropping an entity onto the ground, throws worked out in advance,
// and the physics of one entity: the surface under it, its collision shape,
// state and flags, collide layers, mass and push parameters, two switches of
// the player's physics and the table of physics constants.
#include <cmath>
#include <cstdint>

#include "Entity/PlayerEntity.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "ScriptVM/LuaHelper.h"
#include "TWMath/BoundingBox.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Domain.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/TriCache.h"

namespace script_physics {

// Optional arguments: read only when the count reaches them, nil as 0.
float OptNumber(lua_State* L, int i, float fDefault) {
  return lua_gettop(L) >= i ? Lua_ToNumberStrict(L, i, true) : fDefault;
}
bool Flag(lua_State* L, int i) { return Lua_ToNumberStrict(L, i, true) != 0.0f; }

EVec3 ReadVec(lua_State* L, int iFirst) {
  const float x = Lua_ToNumberStrict(L, iFirst, false);
  const float y = Lua_ToNumberStrict(L, iFirst + 1, false);
  const float z = Lua_ToNumberStrict(L, iFirst + 2, false);
  return EVec3(x, y, z);
}

// Script numbers may be NaN or infinite; the collision grid takes only
// finite ones, so such a query is not run (it finds nothing).
bool Finite(const EVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool FiniteQuery(const ECollide& hit) {
  return Finite(hit.vStart) && Finite(hit.vEnd) && std::isfinite(hit.fRadius) && std::isfinite(hit.fPushDist);
}

EDomain* ActiveDomain() {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  return pScenes ? pScenes->GetActiveDomain() : nullptr;
}

EEntity* Player() { return AppWorld() ? AppWorld()->GetPlayer() : nullptr; }
EPlayerEntity* PlayerEntity() {
  EEntity* p = Player();
  return p && p->IsA(EPlayerEntity::StaticClass()) ? static_cast<EPlayerEntity*>(p) : nullptr;
}

// The physics of the entity of argument 1, or null.
EPhysics* PhysicsOf(lua_State* L, EEntity** ppEntity = nullptr) {
  EEntity* e = Lua_LSOToEntity(L, LuaArg(1), false);
  if (ppEntity) *ppEntity = e;
  return e ? e->GetPhysics() : nullptr;
}

// The segment query shared by CheckForCollision and MultiCheckCollision:
// start, end, then from iOpt on flags, radius, ignored entity and push
// distance (0 when absent).
void BuildQuery(lua_State* L, ECollide& hit, int iOpt, EVec3& vStart, EVec3& vEnd) {
  vStart = ReadVec(L, 1);
  vEnd = ReadVec(L, 4);
  const int n = lua_gettop(L);
  const uint32_t dwFlags = n >= iOpt ? (uint32_t)Lua_TruncToInt(Lua_ToNumberStrict(L, iOpt, true)) : 0u;
  const float fRadius = OptNumber(L, iOpt + 1, 0.0f);
  EEntity* pIgnore = n >= iOpt + 2 ? Lua_LSOToEntity(L, LuaArg(iOpt + 2), true) : nullptr;
  const float fPush = OptNumber(L, iOpt + 3, 0.0f);
  hit.InitSegment(vStart, vEnd);
  hit.dwFlags |= dwFlags;
  hit.eSrcType = CPT_OneSphere;
  hit.fRadius = fRadius;
  hit.fPushDist = fPush;
  hit.pIgnore = pIgnore;
}

// The state, flag or index argument: nil is refused after its report.
bool ReadRequiredInt(lua_State* L, int i, int& iOut) {
  const float f = Lua_ToNumberStrict(L, i, false);
  if (lua_isnil(L, i)) {
    g_ErrorManager.TraceMessagef("%s: invalid argument %d", Lua_GetFrameInfo(L), i);
    return false;
  }
  iOut = Lua_TruncToInt(f);
  return true;
}

bool ValidState(lua_State* L, int iState, int iArg) {
  if (iState >= 0 && iState < PHYSICSSTATE_NUMSTATES) return true;
  g_ErrorManager.TraceMessagef("%s: invalid argument %d", Lua_GetFrameInfo(L), iArg);
  return false;
}

// Membership (bit 27 + layer) or ignoring (bit 23 + layer) of layer 1 to 4.
int SetLayerBit(lua_State* L, int iBase) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  const int iLayer = Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  const bool bOn = Flag(L, 3);
  if (iLayer < 1 || iLayer > 4) {
    g_ErrorManager.TraceMessagef("%s: invalid collide layer", Lua_GetFrameInfo(L));
    return 0;
  }
  p->SetFlag(1u << (iBase + iLayer), bOn);
  return 0;
}

// Four characters, digit k + 1 where bit iFirstBit + k is set.
void LayerText(uint32_t dwFlags, int iFirstBit, char (&sz)[5]) {
  for (int k = 0; k < 4; ++k) sz[k] = (dwFlags >> (iFirstBit + k)) & 1u ? (char)('1' + k) : ' ';
  sz[4] = 0;
}

const char* CollideTypeName(int eType) {
  static const char* const s_apszNames[] = {"None", "OneSphere", "Spheres/ws", "Spheres", "Triangles", "Spline"};
  return eType >= 0 && eType < 6 ? s_apszNames[eType] : "??";
}

}  // namespace script_physics

using namespace script_physics;

// ---------------------------------------------------------------------------
// Collision queries.

// CheckForCollision(x1, y1, z1, x2, y2, z2, [flags], [radius], [ignore],
// [push]): hit, end point, normal, hit entity.
LUA_NATIVE(CheckForCollision) {
  if (!_lh_checkArgs(L, 6, 10)) return 0;
  ECollide hit;
  EVec3 vStart, vEnd;
  BuildQuery(L, hit, 7, vStart, vEnd);
  EDomain* pDomain = ActiveDomain();
  const bool bHit = pDomain && FiniteQuery(hit) && pDomain->CheckForCollision(hit);
  lua_pushint(L, bHit ? 1 : 0);
  Lua_PushVector(L, hit.vEnd);
  Lua_PushVector(L, bHit ? hit.vNormal : EVec3(0.0f, 0.0f, 0.0f));
  Lua_PushEntity(L, bHit ? hit.pEntity : nullptr, false);
  return 8;
}

// MultiCheckCollision(x1, y1, z1, x2, y2, z2, callback, [flags], [radius],
// [ignore], [push], [first argument]): the callback once per hit, earliest
// first, with the time, the point in g_TempVec1, the normal in g_TempVec2
// and the hit entity. The hit list lives inside a mark of the thread's
// memory stack, released however the call ends (a script error in the
// callback unwinds through here).
LUA_NATIVE(MultiCheckCollision) {
  if (!_lh_checkArgs(L, 7, 12)) return 0;
  ECollide hit;
  EVec3 vStart, vEnd;
  BuildQuery(L, hit, 8, vStart, vEnd);
  const bool bFirstArg = lua_gettop(L) >= 12;
  EDomain* pDomain = ActiveDomain();
  ECollisionManager* pCM = pDomain ? pDomain->GetCollisionManager() : nullptr;
  EMemStack* pStack = GetThreadLocalStack();
  if (!pCM || !pStack || !FiniteQuery(hit)) return 0;
  EMemMark mark(*pStack);
  for (EHitResult* p = pCM->MultiCheckCollision(hit); p; p = p->pNext) {
    lua_pushvalue(L, 7);
    if (bFirstArg) lua_pushvalue(L, 12);
    lua_pushnumber(L, p->fTime);
    Lua_PushTableVector(L, vStart.Lerp(vEnd, p->fTime), "g_TempVec1");
    Lua_PushTableVector(L, p->vNormal, "g_TempVec2");
    Lua_PushEntity(L, p->pEntity, false);
    lua_rawcall(L, bFirstArg ? 5 : 4, 0);
  }
  return 0;
}

// SetSwitchableCollisionEnable(group 1-3, on).
LUA_NATIVE(SetSwitchableCollisionEnable) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const int iGroup = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  const bool bOn = Flag(L, 2);
  if (iGroup == 0 || (unsigned)iGroup > 3u) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Invalid group_id in SetSwitchableCollisionEnable: %i", iGroup);
    return 0;
  }
  EDomain* pDomain = ActiveDomain();
  ECollisionManager* pCM = pDomain ? pDomain->GetCollisionManager() : &ECollisionManager::sm_CM;
  const uint32_t dwBit = 1u << iGroup;
  const uint32_t dwMask = pCM->GetCollisionGroupMask();
  pCM->SetCollisionGroupMask(bOn ? (dwMask | dwBit) : (dwMask & ~dwBit));
  ETriCache::EmptyAll();
  ECamera::ClearCollisionHistory();
  return 0;
}

// SnapEntityToGround(entity, [distance 2000]): drops the entity along its up
// axis onto what lies below and stands it there. With nothing below it stays
// where it is and is not marked on the ground.
LUA_NATIVE(SnapEntityToGround) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EEntity* pEntity = nullptr;
  EPhysics* p = PhysicsOf(L, &pEntity);
  if (!p) return 0;
  const float fDist = OptNumber(L, 2, 2000.0f);
  if (p->GetAttachParent()) return 0;
  EDomain* pDomain = pEntity->GetOwnerDomain();
  if (!pDomain) return 0;
  ECollide hit(pEntity);
  const EVec3 vPos = pEntity->GetPosition();
  hit.InitSegment(vPos, vPos - p->GetUp() * fDist);
  if (!FiniteQuery(hit) || !pDomain->CheckForCollision(hit)) return 0;
  pEntity->SetPosition(hit.vEnd);
  p->SetBase(hit.pEntity ? hit.pEntity->GetPhysics() : nullptr, true);
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  p->SetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND);
  return 0;
}

// GetEntityGround(entity): what it stands on.
LUA_NATIVE(GetEntityGround) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  Lua_PushEntity(L, p->GetStandingOn(), false);
  return 1;
}

// GetEntityTouching(entity): the first entity it touches.
LUA_NATIVE(GetEntityTouching) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  Lua_PushEntity(L, p->GetTouching(0), false);
  return 1;
}

// ---------------------------------------------------------------------------
// The surface under an entity.

// GetWallMaterial(): the material of the wall the player's hands last touched.
LUA_NATIVE(GetWallMaterial) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EPlayerEntity* pPlayer = PlayerEntity();
  if (!pPlayer) return 0;
  lua_pushnumber(L, (float)pPlayer->GetWallMaterial());
  return 1;
}

// IsSurfaceFlagSet(entity, mask).
LUA_NATIVE(IsSurfaceFlagSet) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  const uint32_t dwMask = (uint32_t)Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  lua_pushuint(L, (p->GetGroundFlags() & dwMask) ? 1u : 0u);
  return 1;
}

// GetGroundMaterial(entity): ground flags bits 24 to 27.
LUA_NATIVE(GetGroundMaterial) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  lua_pushuint(L, (p->GetGroundFlags() >> 24) & 15u);
  return 1;
}

// GetTriggerSurfaceNormal(mesh entity, [face normal]).
LUA_NATIVE(GetTriggerSurfaceNormal) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!e || !e->GetPhysics()) return 0;
  const bool bFace = lua_gettop(L) >= 2 && Flag(L, 2);
  EPhysics* p = e->GetPhysics();
  Lua_PushVector(L, bFace ? p->GetGroundFaceNormal() : p->GetGroundPlaneNormal());
  return 3;
}

// GetTriggerSurfaceDistance(mesh entity).
LUA_NATIVE(GetTriggerSurfaceDistance) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!e || !e->GetPhysics()) return 0;
  lua_pushnumber(L, e->GetPhysics()->GetGroundDist());
  return 1;
}

// GetTriggerSurfaceNumber(entity): ground flags bits 28 to 31.
LUA_NATIVE(GetTriggerSurfaceNumber) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  lua_pushuint(L, (p->GetGroundFlags() >> 28) & 15u);
  return 1;
}

// GetCollisionMaterialNumber(entity): as GetGroundMaterial.
LUA_NATIVE(GetCollisionMaterialNumber) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  lua_pushuint(L, (p->GetGroundFlags() >> 24) & 15u);
  return 1;
}

// ---------------------------------------------------------------------------
// Collision shape.

// SetEntityStepHeight(entity, height).
LUA_NATIVE(SetEntityStepHeight) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  p->SetStepHeight(Lua_ToNumberStrict(L, 2, false));
  return 0;
}

// SetEntityCollideCylinder(entity, radius, height): one sphere resting on
// the origin, and a second touching the top when the cylinder is taller
// than 2.5 radii.
LUA_NATIVE(SetEntityCollideCylinder) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EEntity* pEntity = nullptr;
  EPhysics* p = PhysicsOf(L, &pEntity);
  if (!p) return 0;
  const float r = Lua_ToNumberStrict(L, 2, false);
  const float h = Lua_ToNumberStrict(L, 3, false);
  if (pEntity == Player()) {
    g_ErrorManager.TraceMessagef("Don't use SetCollideCylinder on Zol!");
    return 0;
  }
  ESphere aSpheres[2] = {ESphere(EVec3(0.0f, r, 0.0f), r), ESphere(EVec3(0.0f, h - r, 0.0f), r)};
  p->SetCollision(aSpheres, h > 2.5f * r ? 2 : 1);
  return 0;
}

// SetEntityCollideSphere(entity, radius, [x, y, z], [index 0-2]): sets one
// sphere; slots below the index that the entity lacks get the default
// sphere (0, 40 i, 0) of radius 300.
LUA_NATIVE(SetEntityCollideSphere) {
  if (!_lh_checkArgs(L, 2, 6)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  const int n = lua_gettop(L);
  const float fRadius = Lua_ToNumberStrict(L, 2, false);
  EVec3 vCentre(0.0f, 0.0f, 0.0f);
  if (n >= 3) {
    vCentre.x = Lua_ToNumberStrict(L, 3, true);
    vCentre.y = Lua_ToNumberStrict(L, 4, true);
    vCentre.z = Lua_ToNumberStrict(L, 5, true);
  }
  const int iIndex = n >= 6 ? Lua_TruncToInt(Lua_ToNumberStrict(L, 6, true)) : 0;
  // A negative index would write before the table: refused like one past it.
  if (iIndex > 2 || iIndex < 0) {
    g_ErrorManager.TraceMessagef("%s: Limit of 3 spheres (%d)", Lua_GetFrameInfo(L), iIndex);
    return 0;
  }
  ESphere aSpheres[5];
  const int nHave = p->GetNumCollideSpheres();
  for (int i = 0; i < 5; ++i)
    aSpheres[i] = i < nHave ? *p->GetCollideSphere(i) : ESphere(EVec3(0.0f, 40.0f * (float)i, 0.0f), 300.0f);
  aSpheres[iIndex] = ESphere(vCentre, fRadius);
  const int nCount = nHave < iIndex + 1 ? iIndex + 1 : nHave;
  p->SetNumCollideSpheres(nCount);
  p->SetCollision(aSpheres, nCount);
  return 0;
}

// GetEntityCollideSpheres(entity): radius, x, y, z of each sphere.
LUA_NATIVE(GetEntityCollideSpheres) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  const int n = p->GetNumCollideSpheres();
  for (int i = 0; i < n; ++i) {
    const ESphere* s = p->GetCollideSphere(i);
    lua_pushnumber(L, s->radius);
    Lua_PushVector(L, s->centre);
  }
  return 4 * n;
}

// SetEntityCollideGeometry(mesh entity): collides with its mesh's triangles.
LUA_NATIVE(SetEntityCollideGeometry) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!e || !e->GetPhysics()) return 0;
  EMesh* pMesh = e->GetMesh();
  if (pMesh && pMesh->HasCollision()) {
    e->GetPhysics()->SetCollisionType(CPT_Triangles);
  } else {
    g_ErrorManager.TraceMessagef("%s: Mesh for entity %s does not have any feel geometry", Lua_GetFrameInfo(L),
                                 e->GetName() ? e->GetName() : "");
  }
  return 0;
}

// HasCollideGeometry(mesh entity).
LUA_NATIVE(HasCollideGeometry) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  lua_pushint(L, pMesh->HasCollision() ? 1 : 0);
  return 1;
}

// SetEntitySplineRadius(entity, radius): the radius of its line collision.
LUA_NATIVE(SetEntitySplineRadius) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* e = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!e) return 0;
  const float fRadius = Lua_ToNumberStrict(L, 2, false);
  if (ELineCollision* pLines = e->GetLineCollision()) pLines->SetRadius(fRadius);
  return 0;
}

// GetEntityCollideType(entity).
LUA_NATIVE(GetEntityCollideType) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  lua_pushint(L, (int)p->GetCollisionType());
  return 1;
}

// SetEntityCollideIgnoreEntity(entity, other, seconds).
LUA_NATIVE(SetEntityCollideIgnoreEntity) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  EEntity* pOther = Lua_LSOToEntity(L, LuaArg(2), false);
  const float fSeconds = Lua_ToNumberStrict(L, 3, false);
  if (!pOther) return 0;
  p->SetCollideIgnoreEntity(pOther, fSeconds);
  return 0;
}

// ---------------------------------------------------------------------------
// State, flags and layers.

// SetPhysicsState(entity, state, [on]).
LUA_NATIVE(SetPhysicsState) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  int iState = 0;
  if (!ReadRequiredInt(L, 2, iState)) return 0;
  EEntity* e = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!e || !e->GetPhysics() || !ValidState(L, iState, 2)) return 0;
  const bool bOn = lua_gettop(L) >= 3 ? Flag(L, 3) : true;
  if (bOn)
    e->SetPhysicsStateFlag(iState);
  else
    e->UnsetPhysicsStateFlag(iState);
  return 0;
}

// GetPhysicsState(entity, state).
LUA_NATIVE(GetPhysicsState) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  int iState = 0;
  if (!ReadRequiredInt(L, 2, iState)) return 0;
  EEntity* e = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!e || !e->GetPhysics() || !ValidState(L, iState, 2)) return 0;
  lua_pushint(L, e->GetPhysicsStateFlag(iState) ? 1 : 0);
  return 1;
}

// SetPhysicsFlag(entity, flag mask, on).
LUA_NATIVE(SetPhysicsFlag) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  int iFlag = 0;
  if (!ReadRequiredInt(L, 2, iFlag)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  p->SetFlag((uint32_t)iFlag, Flag(L, 3));
  return 0;
}

// GetPhysicsFlag(entity, flag mask).
LUA_NATIVE(GetPhysicsFlag) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  int iFlag = 0;
  if (!ReadRequiredInt(L, 2, iFlag)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  lua_pushint(L, p->GetFlag((uint32_t)iFlag) ? 1 : 0);
  return 1;
}

// SetCollideLayer(entity, layer 1-4, on): membership, flag bit 27 + layer.
LUA_NATIVE(SetCollideLayer) { return SetLayerBit(L, 27); }

// IgnoreCollideLayer(entity, layer 1-4, on): flag bit 23 + layer.
LUA_NATIVE(IgnoreCollideLayer) { return SetLayerBit(L, 23); }

// MI_DisableFallOffBall(on): the player stays on the ball after wall hits.
LUA_NATIVE(MI_DisableFallOffBall) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = Flag(L, 1);
  if (EPlayerEntity* pPlayer = PlayerEntity()) pPlayer->DisableFallOffBall(bOn);
  return 0;
}

// MM_DisableOOWKludge(on): no return of a player fallen out of the world.
LUA_NATIVE(MM_DisableOOWKludge) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPlayerPhysicsInt::DisableOOWKludge(Flag(L, 1));
  return 0;
}

// CubeGravityForAll(x, y, z, half size, distance).
LUA_NATIVE(CubeGravityForAll) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  const EVec3 c = ReadVec(L, 1);
  const float fHalf = Lua_ToNumberStrict(L, 4, false);
  const float fDist = Lua_ToNumberStrict(L, 5, false);
  const EVec3 vHalf(fHalf, fHalf, fHalf);
  EPhysics::DoCubeGravity(EBox3(c - vHalf, c + vHalf), fDist);
  return 0;
}

// GetPhysicsConstant(index 0-83).
LUA_NATIVE(GetPhysicsConstant) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  int i = 0;
  if (!ReadRequiredInt(L, 1, i)) return 0;
  if (i < 0 || i >= PHYSICS_NUM_CONSTANTS) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: invalid value", Lua_GetFrameInfo(L));
    return 0;
  }
  lua_pushnumber(L, GetPhysicsConstant((PHYSICS_CONSTANT)i));
  return 1;
}

// SetMass(entity, mass): only a mass above 0.
LUA_NATIVE(SetMass) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  const float fMass = Lua_ToNumberStrict(L, 2, false);
  if (fMass > 0.0f) p->SetMass(fMass);
  return 0;
}

// SetPushParams(entity, level, speed): the low 8 and 16 bits.
LUA_NATIVE(SetPushParams) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  const unsigned nLevel = (unsigned)Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  const unsigned nSpeed = (unsigned)Lua_TruncToInt(Lua_ToNumberStrict(L, 3, false));
  p->SetPushParams(nLevel & 0xFFu, nSpeed & 0xFFFFu);
  return 0;
}

// GetPushParams(entity): level, speed.
LUA_NATIVE(GetPushParams) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* p = PhysicsOf(L);
  if (!p) return 0;
  lua_pushnumber(L, (float)p->GetPushLevel());
  lua_pushnumber(L, (float)p->GetPushSpeed());
  return 2;
}

// DebugDumpPhysics(entity): the collision settings, one trace line each.
LUA_NATIVE(DebugDumpPhysics) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* e = nullptr;
  EPhysics* p = PhysicsOf(L, &e);
  if (!p) return 0;
  const uint32_t dwFlags = p->GetFlags();
  const int eType = (int)p->GetCollisionType();
  char szIn[5], szIgnore[5];
  LayerText(dwFlags, 28, szIn);
  LayerText(dwFlags, 24, szIgnore);
  g_ErrorManager.TraceMessagef("Entity: %s", e->GetName() ? e->GetName() : "");
  g_ErrorManager.TraceMessagef("Type: %d (%s)", eType, CollideTypeName(eType));
  g_ErrorManager.TraceMessagef("Collidee: %s", (dwFlags & PHYSICS_COLLIDEE) ? "YES" : "no");
  g_ErrorManager.TraceMessagef("Collider: %s", (dwFlags & PHYSICS_COLLIDER) ? "YES" : "no");
  g_ErrorManager.TraceMessagef("In layers:     %s", szIn);
  g_ErrorManager.TraceMessagef("Ignore layers: %s", szIgnore);
  return 0;
}

// Rail_ShowClosestPoints(x, y, z, entity...): traces the distance of the
// point from each entity's line collision and where along the line it is
// nearest.
LUA_NATIVE(Rail_ShowClosestPoints) {
  const int n = lua_gettop(L);
  if (n < 3) return 0;
  const EVec3 vPoint((float)lua_tonumber(L, 1), (float)lua_tonumber(L, 2), (float)lua_tonumber(L, 3));
  for (int i = 4; i <= n; ++i) {
    EEntity* e = Lua_LSOToEntity(L, LuaArg(i), true);
    ELineCollision* pLines = e ? e->GetLineCollision() : nullptr;
    if (!pLines || !e->GetPhysics()) continue;
    const EVec3 vLocal = e->GetPhysics()->GetInvTrans().MulVec3(vPoint);
    int iSeg = 0;
    float fFrac = 0.0f;
    const float fDist = Distance(vLocal, *pLines, iSeg, fFrac, false);
    const float fT = iSeg >= 0 ? pLines->GetT((unsigned)iSeg, fFrac) : 0.0f;
    g_ErrorManager.TraceMessagef("%d: dist %.1f   t %.1f   name %s", i - 3, (double)fDist, (double)fT,
                                 e->GetName() ? e->GetName() : "");
  }
  return 0;
}

// PrecomputeTrajectory(entity, vx, vy, vz, speed scale): where a throw with
// that velocity first hits, in steps of 0.05 up to time 4: hit entity, time
// and point; nothing when it flies free. Gravity pulls along the player's
// up axis, or the world's without a player.
LUA_NATIVE(PrecomputeTrajectory) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  EEntity* pEntity = nullptr;
  EPhysics* p = PhysicsOf(L, &pEntity);
  if (!p) return 0;
  const EVec3 v = ReadVec(L, 2) * Lua_ToNumberStrict(L, 5, false);
  EEntity* pPlayer = Player();
  const EVec3 up = pPlayer && pPlayer->GetPhysics() ? pPlayer->GetPhysics()->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
  const float fLift = p->GetNumCollideSpheres() > 0 ? p->GetCollideSphere(0)->radius : 0.0f;
  const EVec3 vStart = pEntity->GetPosition() + up * fLift;
  const float g = GetPhysicsConstant(PHYSICS_GRAVITY);
  EDomain* pDomain = ActiveDomain();
  if (!pDomain) return 0;
  ECollide hit;
  hit.pIgnore = pEntity;
  float t = 0.0f;
  while (t < 4.0f) {
    const float t2 = t + 0.05f;
    const EVec3 p1 = vStart + v * t + up * (0.5f * g * t * t);
    const EVec3 p2 = vStart + v * t2 + up * (0.5f * g * t2 * t2);
    hit.InitSegment(p1, p2);
    const float fFull = hit.fLength;
    if (!FiniteQuery(hit)) return 0;
    if (pDomain->CheckForCollision(hit)) {
      if (fFull > 0.0f) t += (hit.fLength / fFull) * (t2 - t);
      Lua_PushEntity(L, hit.pEntity, false);
      lua_pushnumber(L, t);
      Lua_PushVector(L, hit.vEnd);
      return 5;
    }
    t = t2;
  }
  return 0;
}

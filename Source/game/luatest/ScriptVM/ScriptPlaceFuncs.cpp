// Placing entities and reading where they are: positions and orientations
// in the world or relative to the attach parent, scripted moves, the
// player's position and distances; and the physical state beside the place:
// velocities, the mesh's scale and facing, and the physics type.
//
// The pairs are not symmetric: GetPosition reads the world position while
// SetPosition writes the relative one (unless safe), and GetOrientation reads
// the world orientation (or the mesh's own rotation) while SetOrientation
// writes the relative one.

#include "Game/AppWorld.h"
#include "Lua/lstate.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

namespace script_place {
// Three numbers from iFirst on; fetched z, y, x, so their traces come in
// that order.
EVec3 ReadXYZ(lua_State* L, int iFirst) {
  EVec3 v;
  v.z = Lua_ToNumberStrict(L, iFirst + 2, false);
  v.y = Lua_ToNumberStrict(L, iFirst + 1, false);
  v.x = Lua_ToNumberStrict(L, iFirst, false);
  return v;
}

// An optional flag at iIndex: false when absent or nil.
bool ReadFlag(lua_State* L, int iIndex) {
  return lua_gettop(L) >= iIndex && Lua_ToNumberStrict(L, iIndex, true) != 0.0f;
}

// After a position change: the last collision no longer holds.
void AfterMove(EPhysics* pPhysics) {
  pPhysics->SetCollidedWithEntity(nullptr);
  pPhysics->DebugCheckCollision("Lua setpos");
}

// The world position, through a search for a free spot when safe, else a
// teleport or a sweep.
void PlaceAbs(EPhysics* pPhysics, const EVec3& v, bool bSafe, bool bSweep) {
  if (bSafe)
    pPhysics->SafeSetAbsPosition(v, 3, false);
  else
    pPhysics->SetAbsPosition(v, !bSweep);
  AfterMove(pPhysics);
}

int PushEuler(lua_State* L, const EMat4& m) {
  Lua_PushVector(L, EVec3(m.ToEuler()));
  return 3;
}

// The entity of argument 1 and its physics; null when either is missing.
EPhysics* ResolvePhysics(lua_State* L, EEntity** ppEntity = nullptr) {
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (ppEntity) *ppEntity = pEntity;
  return pEntity ? pEntity->GetPhysics() : nullptr;
}

// The mesh entity of argument 1 when it wears a mesh.
EMeshEntity* ResolveMeshEntity(lua_State* L) {
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  return pEntity && pEntity->GetMesh() ? pEntity : nullptr;
}

EEntity* Player() { return AppWorld() ? AppWorld()->GetPlayer() : nullptr; }
}  // namespace script_place

// ---- Positions ----

LUA_NATIVE(GetAbsPosition) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  Lua_PushVector(L, pPhysics->GetAbsPosition());
  return 3;
}

LUA_NATIVE(GetPosition) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  Lua_PushVector(L, pPhysics->GetAbsPosition());
  return 3;
}

LUA_NATIVE(GetRelPosition) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  Lua_PushVector(L, pPhysics->GetRelTrans().GetTranslation());
  return 3;
}

// GetPlayerPosition(any...): nothing while there is no player.
LUA_NATIVE(GetPlayerPosition) {
  EEntity* pPlayer = script_place::Player();
  if (!pPlayer || !pPlayer->GetPhysics()) return 0;
  Lua_PushVector(L, pPlayer->GetPhysics()->GetAbsPosition());
  return 3;
}

// SetAbsPosition(entity, x, y, z [, safe [, sweep]])
LUA_NATIVE(SetAbsPosition) {
  if (!_lh_checkArgs(L, 4, 6)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  const EVec3 v = script_place::ReadXYZ(L, 2);
  const bool bSafe = script_place::ReadFlag(L, 5);
  const bool bSweep = script_place::ReadFlag(L, 6);
  script_place::PlaceAbs(pPhysics, v, bSafe, bSweep);
  return 0;
}

// SetRelPosition(entity, x, y, z [, unused])
LUA_NATIVE(SetRelPosition) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  pPhysics->SetRelPosition(script_place::ReadXYZ(L, 2), true);
  script_place::AfterMove(pPhysics);
  return 0;
}

// SetPosition(entity, x, y, z [, safe]): relative unless safe.
LUA_NATIVE(SetPosition) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  const EVec3 v = script_place::ReadXYZ(L, 2);
  if (script_place::ReadFlag(L, 5)) {
    script_place::PlaceAbs(pPhysics, v, true, false);
    return 0;
  }
  pPhysics->SetRelPosition(v, true);
  script_place::AfterMove(pPhysics);
  return 0;
}

LUA_NATIVE(InitPosition) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EEntity* pEntity = nullptr;
  if (!script_place::ResolvePhysics(L, &pEntity)) return 0;
  pEntity->SetPosition(script_place::ReadXYZ(L, 2));
  return 0;
}

// MoveToPosition(entity, x, y, z [, force [, unused flag]]): the physics
// carries the move out in its next step.
LUA_NATIVE(MoveToPosition) {
  if (!_lh_checkArgs(L, 4, 6)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  const EVec3 v = script_place::ReadXYZ(L, 2);
  const bool bForce = script_place::ReadFlag(L, 5);
  script_place::ReadFlag(L, 6);
  pPhysics->MoveToPosition(v, bForce);
  return 0;
}

// ---- Orientations ----

LUA_NATIVE(GetAbsOrientation) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  return script_place::PushEuler(L, pPhysics->GetAbsTrans());
}

LUA_NATIVE(GetRelOrientation) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  return script_place::PushEuler(L, pPhysics->GetRelTrans());
}

// GetOrientation(entity): an unattached mesh entity reports the rotation
// its mesh was placed with; anything else its world orientation.
LUA_NATIVE(GetOrientation) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = nullptr;
  EPhysics* pPhysics = script_place::ResolvePhysics(L, &pEntity);
  if (!pPhysics) return 0;
  EMesh* pMesh = nullptr;
  if (!pPhysics->HasParentTrans() && pEntity->IsMeshEntity()) pMesh = static_cast<EMeshEntity*>(pEntity)->GetMesh();
  if (!pMesh) return script_place::PushEuler(L, pPhysics->GetAbsTrans());
  Lua_PushVector(L, pMesh->GetRotation());
  return 3;
}

LUA_NATIVE(SetAbsOrientation) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  pPhysics->SetAbsRotation(MatrixRotateEuler(EEuler(script_place::ReadXYZ(L, 2))), false);
  pPhysics->DebugCheckCollision("Lua setori");
  return 0;
}

namespace script_place {
int SetRelOrientation(lua_State* L) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EPhysics* pPhysics = ResolvePhysics(L);
  if (!pPhysics) return 0;
  pPhysics->SetRelRotation(MatrixRotateEuler(EEuler(ReadXYZ(L, 2))), false);
  pPhysics->DebugCheckCollision("Lua setori");
  return 0;
}
}  // namespace script_place

LUA_NATIVE(SetRelOrientation) { return script_place::SetRelOrientation(L); }
LUA_NATIVE(SetOrientation) { return script_place::SetRelOrientation(L); }

// ---- Distances ----

LUA_NATIVE(GetDistance) {
  if (!_lh_checkArgs(L, 6, 6)) return 0;
  const EVec3 a = script_place::ReadXYZ(L, 1);
  const EVec3 b = script_place::ReadXYZ(L, 4);
  lua_pushnumber(L, (b - a).Length());
  return 1;
}

// GetPlayerDist([entity]): without an argument the running script's
// entity; 0 after a trace when there is none; nothing without a player.
LUA_NATIVE(GetPlayerDist) {
  EEntity* pEntity = nullptr;
  if (lua_gettop(L) >= 1) {
    pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  } else if (EScriptObject* pRunning = L->scriptObject) {
    pEntity = pRunning->GetEntity();
  }
  if (!pEntity) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: Call to GetPlayerDist on script without entity");
    lua_pushnumber(L, 0.0f);
    return 1;
  }
  EEntity* pPlayer = script_place::Player();
  if (!pPlayer) return 0;
  lua_pushnumber(L, (pEntity->GetPosition() - pPlayer->GetPosition()).Length());
  return 1;
}

// ---- Velocities ----

LUA_NATIVE(GetVelocity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = nullptr;
  if (!script_place::ResolvePhysics(L, &pEntity)) return 0;
  Lua_PushVector(L, pEntity->GetVelocity());
  return 3;
}

LUA_NATIVE(SetVelocity) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EEntity* pEntity = nullptr;
  if (!script_place::ResolvePhysics(L, &pEntity)) return 0;
  pEntity->SetVelocity(script_place::ReadXYZ(L, 2));
  return 0;
}

LUA_NATIVE(GetAnimVelocity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  Lua_PushVector(L, pPhysics->GetEffectiveAnimationVelocity());
  return 3;
}

LUA_NATIVE(GetTotalVelocity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  Lua_PushVector(L, pPhysics->GetTotalVelocity());
  return 3;
}

// ---- Scale and facing of the mesh ----

LUA_NATIVE(GetScale) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = script_place::ResolveMeshEntity(L);
  if (!pEntity) return 0;
  Lua_PushVector(L, pEntity->GetScale());
  return 3;
}

// SetScale(mesh entity, x, y, z): collision geometry cannot be scaled, so a
// scaled triangle collidee stops being one.
LUA_NATIVE(SetScale) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EMeshEntity* pEntity = script_place::ResolveMeshEntity(L);
  if (!pEntity) return 0;
  const EVec3 v = script_place::ReadXYZ(L, 2);
  EPhysics* pPhysics = pEntity->GetPhysics();
  if (v != EVec3(1.0f, 1.0f, 1.0f) && pPhysics && pPhysics->GetCollisionType() == CPT_Triangles &&
      pPhysics->GetFlag(PHYSICS_COLLIDEE)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Scale is not allowed on collision geometry -- unsetting COLLIDEE",
                                 Lua_GetFrameInfo(L));
    pPhysics->SetFlag(PHYSICS_COLLIDEE, false);
  }
  pEntity->SetScale(v);
  return 0;
}

LUA_NATIVE(SetMeshIsBackwards) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  pEntity->SetMeshIsBackwards(Lua_ToNumberStrict(L, 2, false) != 0.0f);
  return 0;
}

LUA_NATIVE(GetMeshIsBackwards) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  lua_pushnumber(L, pEntity->IsMeshBackwards() ? 1.0f : 0.0f);
  return 1;
}

// ---- Physics type ----

// SetPhysics(entity, type): sets the flags of kPHYSICS_NONE (0),
// kPHYSICS_NORMAL (1) or kPHYSICS_CHARACTER (2); never clears any.
LUA_NATIVE(SetPhysics) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EPhysics* pPhysics = script_place::ResolvePhysics(L);
  if (!pPhysics) return 0;
  switch (Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false))) {
    case 0: break;
    case 1: pPhysics->SetFlag(PHYSICS_COLLIDEE, true); break;
    case 2:
      pPhysics->SetFlag(PHYSICS_COLLIDEE, true);
      pPhysics->SetFlag(PHYSICS_COLLIDER, true);
      pPhysics->SetFlag(PHYSICS_APPLYGRAVITY, true);
      pPhysics->SetFlag(PHYSICS_SLIDEONCOLLIDE, true);
      break;
    default:
      g_ErrorManager.TraceMessagef(TT_None, "SetPhysics Error: Unknown Physics Type");
      lua_pushnumber(L, 0.0f);
      return 1;
  }
  lua_pushnumber(L, 1.0f);
  return 1;
}

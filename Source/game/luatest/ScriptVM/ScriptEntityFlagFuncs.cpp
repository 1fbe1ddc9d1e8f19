// Entity flags, simulation culling, view distance and interest level.
#include <climits>
#include <cmath>

#include "ScriptVM/LuaHelper.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

namespace script_flags {
// The flag number argument: the number truncated toward zero to 64 bits, of
// which the low 32 are the flag (so -2147483648 is the bit 0x80000000). A
// value outside the 64-bit range, NaN included, is flag 0. False (after both
// traces) when the argument is nil.
bool ReadFlagNumber(lua_State* L, int iIndex, uint32_t& uFlag) {
  // The value passes through a float, which holds 24 significant bits: 16777217 arrives as
  // 16777216. Single-bit flags are exact.
  const float f = Lua_ToNumberStrict(L, iIndex, false);
  if (lua_isnil(L, iIndex)) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), iIndex);
    return false;
  }
  const double d = std::trunc((double)f);
  // Written as a negated range test so that NaN, which fails both comparisons, also ends up as
  // flag 0. Converting such values to int64_t would be undefined.
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) {
    uFlag = 0;
  } else {
    // Going through the signed type keeps the two's complement bits: -1.5 was truncated to -1 and
    // gives 0xFFFFFFFF, while 4294967296 gives 0.
    uFlag = (uint32_t)(uint64_t)(int64_t)d;
  }
  return true;
}

}  // namespace script_flags

LUA_NATIVE(SetEntityFlag) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  uint32_t uFlag = 0;
  if (!script_flags::ReadFlagNumber(L, 2, uFlag)) return 0;
  const bool bOn = Lua_ToNumberStrict(L, 3, false) != 0.0f;
  // This matches the exact value only; a number combining this bit with others goes to
  // SetEntityFlag below.
  if (uFlag == ENTITY_CHECKTRIGGERS) {
    // Trigger checks are the physics' business.
    if (EPhysics* pPhysics = pEntity->GetPhysics()) pPhysics->SetFlag(PHYSICS_CHECKTRIGGERS, bOn);
    return 0;
  }
  pEntity->SetEntityFlag(uFlag, bOn);
  if (pEntity->IsMeshEntity()) {
    EMeshEntity* pMesh = static_cast<EMeshEntity*>(pEntity);
    // The cached lights are dropped whether the flag goes on or off, while the aura fades only
    // when its flag is switched on. Both are bit tests, so combined flags trigger them too.
    if (uFlag & ENTITY_LIGHT_RIG) pMesh->InvalidateCachedLights();
    if (bOn && (uFlag & ENTITY_NO_TARGET_AURA)) pMesh->FadeOutAura(0.001f);
  }
  return 0;
}

LUA_NATIVE(GetEntityFlag) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  uint32_t uFlag = 0;
  if (!script_flags::ReadFlagNumber(L, 2, uFlag)) return 0;
  bool bSet;
  if (uFlag == ENTITY_CHECKTRIGGERS) {
    const EPhysics* pPhysics = pEntity->GetPhysics();
    // An entity without physics reports the flag as not set.
    bSet = pPhysics && pPhysics->GetFlag((uint32_t)PHYSICS_CHECKTRIGGERS);
  } else {
    bSet = pEntity->GetEntityFlag(uFlag);
  }
  // The answer is a number, and Lua treats 0 as true, so scripts have to compare it instead of
  // testing it directly.
  lua_pushnumber(L, bSet ? 1.0f : 0.0f);
  return 1;
}

LUA_NATIVE(IsSimulationCulled) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  lua_pushnumber(L, pEntity->IsSimulationCulled() ? 1.0f : 0.0f);
  return 1;
}

LUA_NATIVE(SetSimulationCullDistance) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  pEntity->SetSimulationCullDistance(Lua_ToNumberStrict(L, 2, false));
  return 0;
}

LUA_NATIVE(GetSimulationCullDistance) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const float fStored = pEntity->GetSimulationCullDistanceSq();
  // The stored value is a square, so 2500 is returned as 50. Zero and negative values come back
  // unchanged, which also keeps a negative out of the square root.
  lua_pushnumber(L, fStored > 0.0f ? std::sqrt(fStored) : fStored);
  return 1;
}

LUA_NATIVE(SetMaxViewDistance) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  pEntity->SetMaxLookDistance(Lua_ToNumberStrict(L, 2, false));
  return 0;
}

LUA_NATIVE(SetEntityInterestLevel) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  pEntity->SetBaseInterestLevel(Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false)));
  return 0;
}

// Actions, idles and velocities: action tables and changes of action, the
// idle timer, the player's extra idles and beat, and velocities added in
// world or entity space.
#include "Entity/PlayerEntity.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntity.h"

namespace script_action {
// An optional flag: its default when absent or nil, else on when not 0.
bool ReadFlag(lua_State* L, int iIndex, bool bDefault) {
  // The stack top is compared first so that an omitted argument takes the default instead of
  // reaching the strict number read. With bDefault true, an omitted or nil argument gives true and
  // an explicit 0 gives false.
  if (lua_gettop(L) < iIndex || lua_isnil(L, iIndex)) return bDefault;
  return Lua_ToNumberStrict(L, iIndex, false) != 0.0f;
}

// Gives null without a world, without a player, or when the player is not of the EPlayerEntity
// class; the class test is what makes the downcast valid. Callers must test the result.
EPlayerEntity* Player() {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  return pPlayer && pPlayer->IsA(EPlayerEntity::StaticClass()) ? static_cast<EPlayerEntity*>(pPlayer) : nullptr;
}

// The vector of arguments 2 to 4, read z, y, x.
EVec3 ReadVelocity(lua_State* L) {
  // The indices are fixed, so both callers first require exactly four arguments, with the entity
  // as argument 1.
  EVec3 v;
  v.z = Lua_ToNumberStrict(L, 4, false);
  v.y = Lua_ToNumberStrict(L, 3, false);
  v.x = Lua_ToNumberStrict(L, 2, false);
  return v;
}
}  // namespace script_action

LUA_NATIVE(SetActionTable) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  if (!lua_isstring(L, 2)) return 0;
  const char* szPath = lua_tostring(L, 2);
  const bool bPreload = script_action::ReadFlag(L, 3, true);
  // Failure is only traced: the script gets no result either way.
  if (!pEntity->SetActionTable(szPath, bPreload))
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: failed", Lua_GetFrameInfo(L));
  return 0;
}

LUA_NATIVE(ResetAction) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false)) pEntity->ResetAction();
  return 0;
}

LUA_NATIVE(SetNewAction) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  if (!lua_isstring(L, 2)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: no string passed", Lua_GetFrameInfo(L));
    return 0;
  }
  const char* szAction = lua_tostring(L, 2);
  // When the third argument is absent or yields no text, szArg stays null and the plain
  // SetNewAction is used; only a real text takes the extended call.
  const char* szArg = lua_gettop(L) >= 3 ? Lua_ToStringStrict(L, 3, true) : nullptr;
  const bool bOk = szArg ? pEntity->SetNewActionEx(szAction, nullptr, false, szArg)
                         : pEntity->SetNewAction(szAction, false);
  if (!bOk)
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Failed (entity '%s', action '%s')", Lua_GetFrameInfo(L),
                                 pEntity->GetName(), szAction);
  return 0;
}

LUA_NATIVE(GetActionState) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const char* szName = pEntity->GetActionName(-1);
  // An entity without an action name still gives one result, nil, whereas an argument that names
  // no mesh entity ends above with no result at all.
  if (szName)
    lua_pushstring(L, szName);
  else
    lua_pushnil(L);
  return 1;
}

LUA_NATIVE(ResetIdleAnimationTimer) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false)) pEntity->ResetIdleAnimationTimer();
  return 0;
}

LUA_NATIVE(AddExtraZolIdle) {
  if (!_lh_checkArgs(L, 1, 3)) return 0;
  // An animation that is not text is passed on as null; the call to AddCustomIdle is still made
  // with both flags.
  const char* szAnim = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  const bool bExclusive = script_action::ReadFlag(L, 2, false);
  const bool bOnBeat = script_action::ReadFlag(L, 3, false);
  if (EPlayerEntity* pPlayer = script_action::Player()) pPlayer->AddCustomIdle(szAnim, bExclusive, bOnBeat);
  return 0;
}

LUA_NATIVE(ClearExtraZolIdles) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EPlayerEntity* pPlayer = script_action::Player()) pPlayer->ClearCustomIdles();
  return 0;
}

// Arguments are neither counted nor read, so any call reaches the callback as long as there is a
// player.
LUA_NATIVE(TEST_ZolIdleBeat) {
  if (EPlayerEntity* pPlayer = script_action::Player()) pPlayer->onSoundCallback(0);
  return 0;
}

LUA_NATIVE(ApplyVelocity) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  pEntity->ApplyVelocity(script_action::ReadVelocity(L));
  return 0;
}

LUA_NATIVE(ApplyRelativeVelocity) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  // The vector is handed over just as the script gave it, as in ApplyVelocity; turning it from
  // entity space is left to TransformApplyVelocity.
  pEntity->TransformApplyVelocity(script_action::ReadVelocity(L));
  return 0;
}

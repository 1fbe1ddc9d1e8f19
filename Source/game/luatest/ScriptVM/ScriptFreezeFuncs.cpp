// Natives of the freeze manager: records added by scripts and the freeze
// and thaw distances.
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "TWMath/MathGeneral.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/Domain.h"
#include "VERirezo/FreezeManager.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"

// AddFrozen(class [, placement text]): a record in front of the player.
LUA_NATIVE(AddFrozen) {
  // A call with no scene or player adds no record and leaves no trace; only a missing class name
  // is reported.
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const char* szClass = Lua_ToStringStrict(L, 1, false);
  if (!szClass) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: AddFrozen needs a class name", Lua_GetFrameInfo(L));
    return 0;
  }
  EFreezeManager* pFreeze = AppManagers() ? AppManagers()->GetFreezeManager() : nullptr;
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EDomain* pRoot = pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr;
  if (!pFreeze || !pPlayer || !pRoot) return 0;
  const EMat4& mPlayer = pPlayer->GetPhysics()->GetAbsTrans();
  // The record gets a pooled copy because the Lua string belongs to the Lua state and may be
  // collected once this native has returned.
  char* szText = StringDuplicatePooled(Lua_ToStringStrict(L, 2, true), kMEMTYPE_String);
  // The offset is in the player's own axes, 20 along y and 200 along z, so it turns with the
  // player. The record takes the player's rotation as well.
  pFreeze->AddEntity(szClass, szText, pRoot->FindDomain("Level"), mPlayer.TransformPoint(EVec3(0, 20, 200)),
                     EQuat(mPlayer));
  if (szText) StringFreePooled(szText, kMEMTYPE_String);  // not taken
  return 0;
}

LUA_NATIVE(GetFreezeThawDists) {
  EFreezeManager* pFreeze = AppManagers() ? AppManagers()->GetFreezeManager() : nullptr;
  if (!pFreeze) return 0;
  // The manager hands out squared distances, so a stored 10000 reaches the script as 100. Thaw
  // comes first, then freeze.
  lua_pushnumber(L, FastSqrt(pFreeze->GetThawDistSq()));
  lua_pushnumber(L, FastSqrt(pFreeze->GetFreezeDistSq()));
  return 2;
}

// SetFreezeThawDists(distance [, unused])
LUA_NATIVE(SetFreezeThawDists) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  float fDist = Lua_ToNumberStrict(L, 1, false);
  // Zero and negative distances are raised to 1. The one value then serves as both the thaw and
  // the freeze distance.
  if (fDist < 1.0f) fDist = 1.0f;
  if (EFreezeManager* pFreeze = AppManagers() ? AppManagers()->GetFreezeManager() : nullptr) pFreeze->SetDistances(fDist, fDist);
  return 0;
}

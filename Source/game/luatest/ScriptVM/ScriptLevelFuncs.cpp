// Natives of the domain tree and the level: moving entities between
// domains, putting domains to sleep, creating domains below the level, the
// sky-box slots, and the level change, which the application carries out at
// its next global-input step.
#include <cstdio>
#include <cstring>
#include <string>

#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "TWUtil/EGameFile.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Scene.h"

namespace script_level {
// The domain of that name in the current scene's whole tree; null without a
// scene.
EDomain* FindInWholeTree(const char* szName) {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EDomain* pRoot = pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr;
  return pRoot ? pRoot->FindDomain(szName) : nullptr;
}

// The level domain or one of its descendants of that name.
EDomain* FindBelowLevel(const char* szName) {
  EDomain* pLevel = AppWorld() ? AppWorld()->m_pLevelDomain : nullptr;
  return pLevel ? pLevel->FindDomain(szName) : nullptr;
}

// A number argument truncated toward zero.
int Whole(lua_State* L, int iIndex, bool bAllowNil) { return Lua_TruncToInt(Lua_ToNumberStrict(L, iIndex, bAllowNil)); }
}  // namespace script_level

// SetEntityDomain(entity, domain name)
LUA_NATIVE(SetEntityDomain) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  if (!lua_isstring(L, 2)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Nil string passed to SetEntityDomain", Lua_GetFrameInfo(L));
    return 0;
  }
  const char* szName = lua_tostring(L, 2);
  EDomain* pDomain = script_level::FindInWholeTree(szName);
  if (!pDomain) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Could not find domain '%s'", Lua_GetFrameInfo(L), szName);
    return 0;
  }
  pEntity->SetOwnerDomain(pDomain);
  return 0;
}

// GetEntityDomain(entity): the owning domain's name, nil without one.
LUA_NATIVE(GetEntityDomain) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  EDomain* pDomain = pEntity->GetOwnerDomain();
  if (pDomain && pDomain->GetName())
    lua_pushstring(L, pDomain->GetName());
  else
    lua_pushnil(L);
  return 1;
}

// DomainExists(domain name): 1 for the level domain and its descendants.
LUA_NATIVE(DomainExists) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (!lua_isstring(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_None, "DomainExists: No domain name passed");
    lua_pushnumber(L, 0.0f);
    return 1;
  }
  lua_pushint(L, script_level::FindBelowLevel(lua_tostring(L, 1)) ? 1 : 0);
  return 1;
}

// DomainSleep(domain name, sleep)
LUA_NATIVE(DomainSleep) {
  if (!_lh_checkArgs(L, 2, 2) || !lua_isstring(L, 1)) return 0;
  const char* szName = lua_tostring(L, 1);
  const bool bSleep = script_level::Whole(L, 2, false) != 0;
  EDomain* pDomain = script_level::FindInWholeTree(szName);
  if (!pDomain) {
    g_ErrorManager.TraceMessagef(TT_None, "DomainSleep: Could not find domain '%s'", szName);
    return 0;
  }
  pDomain->SetSleepFlag(bSleep);
  AppLevel()->InvalidateCachedData();
  return 0;
}

// IsEntitySleeping(entity): the entity's copy of its domain's sleep flag.
LUA_NATIVE(IsEntitySleeping) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  lua_pushint(L, pEntity->DomainIsSleeping() ? 1 : 0);
  return 1;
}

// IsDomainSleeping(domain name): 1 also for a domain that is not there.
LUA_NATIVE(IsDomainSleeping) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  int iSleeping = 1;
  if (lua_isstring(L, 1)) {
    const char* szName = lua_tostring(L, 1);
    if (EDomain* pDomain = script_level::FindInWholeTree(szName))
      iSleeping = pDomain->IsSleeping() ? 1 : 0;
    else
      g_ErrorManager.TraceMessagef(TT_None, "IsDomainSleeping: Could not find domain '%s'", szName);
  }
  lua_pushint(L, iSleeping);
  return 1;
}

// CreateChildDomain(parent domain name, child domain name): the parent is
// looked for below the level; a taken child name is reported but made all
// the same.
LUA_NATIVE(CreateChildDomain) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) {
    g_ErrorManager.TraceMessagef(TT_None, "ERROR: Parent or child domain name was nil for CreateChildDomain");
    return 0;
  }
  const char* szParent = lua_tostring(L, 1);
  const char* szChild = lua_tostring(L, 2);
  if (script_level::FindInWholeTree(szChild))
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Domain '%s' already exists", Lua_GetFrameInfo(L), szChild);
  EDomain* pParent = script_level::FindBelowLevel(szParent);
  if (!pParent) {
    g_ErrorManager.TraceMessagef(TT_None, "ERROR: Could not find the parent domain '%s' for CreateChildDomain",
                                 szParent);
    return 0;
  }
  pParent->CreateChildDomain(szChild, nullptr);
  return 0;
}

// SetSkyBox(scene file path, [slot = 0])
LUA_NATIVE(SetSkyBox) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  if (!lua_isstring(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_None, "SetSkyBox: Could not get filename for sky box");
    return 0;
  }
  const char* szPath = lua_tostring(L, 1);
  const int iSlot = lua_gettop(L) >= 2 ? script_level::Whole(L, 2, true) : 0;
  if (!AppLevel() || !AppLevel()->SetSkyBox(szPath, (unsigned)iSlot))
    g_ErrorManager.TraceMessagef(TT_None, "SetSkyBox: Failed to load skybox file '%s'", szPath);
  return 0;
}

// SetActiveSkyBox(slot): wakes that slot's sky box, every other sleeps.
LUA_NATIVE(SetActiveSkyBox) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iSlot = script_level::Whole(L, 1, false);
  if (AppLevel()) AppLevel()->SetActiveSkyBox((unsigned)iSlot);
  return 0;
}

// LoadNewLevel(level name or scene file path)
LUA_NATIVE(LoadNewLevel) {
  if (!_lh_checkArgs(L, 1, 1) || !lua_isstring(L, 1)) return 0;
  const char* szArg = lua_tostring(L, 1);
  if (!szArg || !AppLevel()) return 0;
  // The path whole: one cut short would name another file (or another
  // level); the application refuses a path or a name too long to load.
  std::string path = strchr(szArg, '.') ? std::string(szArg) : "workresource\\levels\\" + std::string(szArg) + ".plb";
  for (char& c : path)
    if (c == '/') c = '\\';
  if (!AppLevel()->GetPrefs().m_bDvdEnvironment) {
    EGameFile file;
    if (!file.Open(path.c_str(), false)) {
      g_ErrorManager.TraceMessagef(TT_None, "%s: Couldn't open %s", Lua_GetFrameInfo(L), path.c_str());
      return 0;
    }
    file.Close();
  }
  AppLevel()->RequestNewLevel(path.c_str(), false);
  return 0;
}

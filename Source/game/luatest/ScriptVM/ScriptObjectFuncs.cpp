// Script objects, classes and script folders: GetBaseClass, KillScript,
// GetPlayerLSO, GetDirectoryListing and DoFileDirectory.
#include <cstdio>

#include "Game/AppLevel.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/Array.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/MemType.h"
#include "TWUtil/String.h"
#include "VERirezo/Entity.h"

namespace script_objects {
bool RunningFromDvd() { return AppLevel() && AppLevel()->GetPrefs().m_bDvdEnvironment; }

// The file names of a folder across the read paths and packages, in the
// order the file manager finds them.
void ListFolder(const char* szFolder, EArray<EString>& names) {
  if (szFolder && gFile) gFile->GetDirectory(names, szFolder, nullptr, kFILELOC_ReadPaths);
}
}  // namespace script_objects

LUA_NATIVE(GetBaseClass) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  const int t = lua_type(L, 1);
  int iRef = 0;
  if (pVM && (t == LUA_TSTRING || t == LUA_TNUMBER)) iRef = pVM->GetBaseClass(lua_tostring(L, 1), "GetBaseClass", true);
  if (iRef == 0) {
    lua_pushnil(L);
  } else {
    lua_getref(L, iRef);
  }
  return 1;
}

LUA_NATIVE(KillScript) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  if (!pObject || pObject->IsBeingRemoved()) return 0;
  EScriptVM::m_spScriptVM->DelayedRemoveScript(pObject);
  return 0;
}

LUA_NATIVE(GetPlayerLSO) {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  Lua_PushLSO(L, pPlayer ? pPlayer->GetScriptObject() : nullptr);
  return 1;
}

LUA_NATIVE(GetDirectoryListing) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szFolder = Lua_ToStringStrict(L, 1, false);
  if (script_objects::RunningFromDvd()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Cannot call GetDirectoryListing when running from the DVD");
    return 0;
  }
  EArray<EString> names(kMEMTYPE_ScriptVM);
  script_objects::ListFolder(szFolder, names);
  lua_newtable(L);
  for (int i = 0; i < names.Num(); ++i) {
    lua_pushstring(L, *names[i]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// Runs script files of its own, so it is not wrapped.
LUA_NATIVE_BARE(DoFileDirectory) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const char* szFolder = Lua_ToStringStrict(L, 1, false);
  const bool bQuiet = lua_gettop(L) >= 2 && Lua_ToNumberStrict(L, 2, true) != 0.0f;
  if (script_objects::RunningFromDvd()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Cannot call DoFileDirectory when running from the DVD");
    return 0;
  }
  if (!szFolder) return 0;
  // The folder's text belongs to the stack slot, which the files' runs leave
  // alone; a copy keeps it whatever they do.
  EString sFolder(szFolder);
  EArray<EString> names(kMEMTYPE_ScriptVM);
  script_objects::ListFolder(*sFolder, names);
  for (int i = 0; i < names.Num(); ++i) {
    g_ErrorManager.TraceMessagef(TT_Script, "Executing file '%s' from dir '%s'", *names[i], *sFolder);
    char szPath[1024];
    snprintf(szPath, sizeof(szPath), "%s/%s", *sFolder, *names[i]);
    if (EScriptVM::m_spScriptVM) EScriptVM::m_spScriptVM->DoFile(szPath, bQuiet);
  }
  return 0;
}

// The level-change native: a script asks the application for another level,
// which the application loads at its next global-input step.
#include <cstdio>
#include <cstring>

#include "Game/GameApp.h"
#include "ScriptVM/LuaHelper.h"
#include "TWUtil/EGameFile.h"
#include "TWUtil/ErrorManager.h"

namespace script_level {
// Scene file paths that scripts give, with their terminating zero.
const int kLevelPathSize = 200;
}  // namespace script_level

// LoadNewLevel(level name or scene file path)
LUA_NATIVE(LoadNewLevel) {
  if (!_lh_checkArgs(L, 1, 1) || !lua_isstring(L, 1)) return 0;
  const char* szArg = lua_tostring(L, 1);
  if (!szArg || !gGameApp) return 0;
  char szPath[script_level::kLevelPathSize];
  if (strchr(szArg, '.'))
    snprintf(szPath, sizeof(szPath), "%s", szArg);
  else
    snprintf(szPath, sizeof(szPath), "workresource\\levels\\%s.plb", szArg);
  for (char* p = szPath; *p; ++p)
    if (*p == '/') *p = '\\';
  if (!gGameApp->GetPrefs().m_bDvdEnvironment) {
    EGameFile file;
    if (!file.Open(szPath, false)) {
      g_ErrorManager.TraceMessagef(TT_None, "%s: Couldn't open %s", Lua_GetFrameInfo(L), szPath);
      return 0;
    }
    file.Close();
  }
  gGameApp->RequestNewLevel(szPath, false);
  return 0;
}

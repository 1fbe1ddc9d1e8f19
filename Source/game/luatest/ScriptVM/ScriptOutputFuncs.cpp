// Script output: GamePrint, the describing prints, the debugger's pass-back
// of results, the list of natives and the riddle test function.
#include <climits>
#include <cstdio>
#include <cstring>

#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntity.h"

// Filled by DebugPassbackResults; the debug server sends it back.
char g_szDbgPassbackBuffer[kDBG_PASSBACK_BUFFER_SIZE];

namespace script_output {
enum EValueClass { kNumeric, kObject, kText, kOther };

EValueClass ClassOf(int iType) {
  switch (iType) {
    case LUA_TNUMBER:
    case LUA_TNIL:
    case LUA_TFUNCTION:
    case LUA_TNONE:
      return kNumeric;
    case LUA_TTABLE:
    case LUA_TUSERDATA:
      return kObject;
    case LUA_TSTRING:
      return kText;
    default:
      return kOther;
  }
}

// A text field of the object's table, "??" when missing or not a string.
const char* Field(const EScriptObject* pObject, const char* szField) {
  const char* szValue = nullptr;
  return pObject->GetTableValue(szField, szValue) && szValue ? szValue : "??";
}

const char* TypeName(lua_State* L, int iType) {
  const char* szName = lua_typename(L, iType);
  return szName ? szName : "unknown";
}
}  // namespace script_output

// GamePrint([channel,] text): the text labelled with the caller's name. The
// channel counts only when exactly two arguments are given; one outside the
// error manager's channels is written on TT_Game.
LUA_NATIVE(GamePrint) {
  const int n = lua_gettop(L);
  if (n == 0) return 0;
  const char* szText = lua_tostring(L, n);
  if (!szText) szText = "(null)";
  int iChannel = TT_Game;
  if (n == 2) {
    const float f = lua_tonumber(L, 1);
    if (f > -1.0f && f < (float)TT_NumTraceTypes) iChannel = (int)f;
  }
  if (iChannel == TT_None) {
    g_ErrorManager.TraceMessage(szText);
    return 0;
  }
  g_ErrorManager.TraceMessagef((TRACETYPE)iChannel, "%s %s", EScriptVM::GetCallersName(L), szText);
  return 0;
}

LUA_NATIVE(DebugPrint) {
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    const int t = lua_type(L, i);
    const char* szType = script_output::TypeName(L, t);
    switch (script_output::ClassOf(t)) {
      case script_output::kNumeric:
        g_ErrorManager.TraceMessagef(TT_None, "%d: %g\t(%s)", i, (double)lua_tonumber(L, i), szType);
        break;
      case script_output::kObject:
        if (EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(i), true, true))
          g_ErrorManager.TraceMessagef(TT_None, "%d: %s %s\t(LSO/%s)", i, script_output::Field(pObject, "Type"),
                                       script_output::Field(pObject, "Name"), szType);
        else
          g_ErrorManager.TraceMessagef(TT_None, "%d: ??\t(%s)", i, szType);
        break;
      case script_output::kText:
        g_ErrorManager.TraceMessagef(TT_None, "%d: %s\t(%s)", i, lua_tostring(L, i), szType);
        break;
      default:
        g_ErrorManager.TraceMessagef(TT_None, "%d: invalid type\t(%s)", i, szType);
        break;
    }
  }
  return 0;
}

LUA_NATIVE(DebugPrint2) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const char* szLabel = Lua_ToStringStrict(L, 1, false);
  if (!szLabel) szLabel = "(null)";
  const int t = lua_type(L, 2);
  const char* szType = script_output::TypeName(L, t);
  switch (script_output::ClassOf(t)) {
    case script_output::kNumeric:
      g_ErrorManager.TraceMessagef(TT_None, "%-16s %-8s %g", szLabel, szType, (double)lua_tonumber(L, 2));
      break;
    case script_output::kObject:
      if (EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(2), false, true))
        g_ErrorManager.TraceMessagef(TT_None, "%-16s %-8s %s %s", szLabel, "LSO", script_output::Field(pObject, "Type"),
                                     script_output::Field(pObject, "Name"));
      else
        g_ErrorManager.TraceMessagef(TT_None, "%-16s %-8s ??", szLabel, szType);
      break;
    case script_output::kText:
      g_ErrorManager.TraceMessagef(TT_None, "%-16s %-8s '%s'", szLabel, szType, lua_tostring(L, 2));
      break;
    default:
      g_ErrorManager.TraceMessagef(TT_None, "%-16s %-8s unknown type", szLabel, szType);
      break;
  }
  return 0;
}

// One piece per argument, each followed by a blank, as far as the buffer
// holds them.
LUA_NATIVE(DebugPassbackResults) {
  g_szDbgPassbackBuffer[0] = '\0';
  size_t uUsed = 0;
  const size_t uLimit = sizeof(g_szDbgPassbackBuffer) - 1;
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    char szPiece[1024];
    switch (script_output::ClassOf(lua_type(L, i))) {
      case script_output::kNumeric:
        snprintf(szPiece, sizeof(szPiece), "%f ", (double)lua_tonumber(L, i));
        break;
      case script_output::kObject: {
        // A table is looked up by its identity, so that one belonging to no
        // script object is reported as such; other objects by position.
        const void* pDesignator = lua_type(L, i) == LUA_TTABLE ? lua_topointer(L, i) : LuaArg(i);
        if (EScriptObject* pObject = Lua_LSOToScriptObject(L, pDesignator, false, false))
          snprintf(szPiece, sizeof(szPiece), "%s,%s ", script_output::Field(pObject, "Type"),
                   script_output::Field(pObject, "Name"));
        else
          snprintf(szPiece, sizeof(szPiece), "?? ");
        break;
      }
      case script_output::kText:
        snprintf(szPiece, sizeof(szPiece), "'%s' ", lua_tostring(L, i));
        break;
      default:
        snprintf(szPiece, sizeof(szPiece), "?? ");
        break;
    }
    const size_t uPiece = strlen(szPiece);
    const size_t uCopy = uPiece < uLimit - uUsed ? uPiece : uLimit - uUsed;
    memcpy(g_szDbgPassbackBuffer + uUsed, szPiece, uCopy);
    uUsed += uCopy;
    g_szDbgPassbackBuffer[uUsed] = '\0';
  }
  return 0;
}

LUA_NATIVE(ShowAllCommands) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  g_ErrorManager.TraceMessagef(TT_None, "==Console Commands List Start==");
  for (const ELuaHelper* p = ELuaHelper::sm_Head; p; p = p->m_pNext) g_ErrorManager.TraceMessagef(TT_None, "  %s", p->m_szName);
  g_ErrorManager.TraceMessagef(TT_None, "==Console Commands List End==");
  return 0;
}

// The riddle test function: how many university teachers it takes to change
// a light bulb. Always yields 4.
LUA_NATIVE(LightBulbRiddle) {
  if (!_lh_checkArgs(L, 3, 5)) return 0;
  const float fNumber = Lua_ToNumberStrict(L, 1, false);
  const char* szText = Lua_ToStringStrict(L, 2, false);
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(3), false);
  if (!pEntity) return 0;
  if (lua_gettop(L) >= 4) Lua_ToNumberStrict(L, 4, true);
  if (lua_gettop(L) >= 5) Lua_ToNumberStrict(L, 5, true);
  g_ErrorManager.TraceMessagef(TT_None, "Faint o athrawon prifysgol sydd rhaid am newid bwlb %f golau?", (double)fNumber);
  g_ErrorManager.TraceMessagef(
      TT_None,
      "%s cant ac un.  Un i wneud y gwaith, a phedwar cant i sefyll mewn pwllgor yn Aberystwyth i gael gair am \"%s\".",
      pEntity->GetName() ? pEntity->GetName() : "(null)", szText ? szText : "(null)");
  lua_pushnumber(L, 4.0f);
  return 1;
}

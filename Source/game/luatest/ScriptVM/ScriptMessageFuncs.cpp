// Natives of script messages: SendMessage, SendMessageEx,
// SendMessageToDomain and CanHandleMessage.
#include <cstdio>

#include "DebugServer/TWConsole.h"
#include "Game/AppManagers.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Scene.h"

// The text form of a message, which these natives and domains send. It
// lives beside the natives so that the engine's references to it keep
// them in the program.
void EScriptVM::QueueScriptMessage(const char* szName, const char* szArg, EScriptObject* pReceiver,
                                   EScriptObject* pSender, int iPriority) {
  // A null receiver drops the message without a trace. The single letter "s" makes szArg the
  // message's one argument.
  if (pReceiver) pReceiver->SendMessagef(szName, pSender, iPriority, "s", szArg);
}

// SendMessage(sender, receiver, name, data [, priority])
LUA_NATIVE(SendMessage) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  EScriptObject* pSender = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  // The sender is required too: an argument that yields no script object ends the native with
  // nothing sent.
  if (!pSender) return 0;
  EScriptObject* pReceiver = Lua_LSOToScriptObject(L, LuaArg(2), false, false);
  if (!pReceiver) return 0;
  const char* szName = Lua_ToStringStrict(L, 3, false);
  const char* szData = lua_tostring(L, 4);
  // lua_tostring gives null for nil, booleans and tables; the literal takes its place, so no null
  // text is passed on.
  if (!szData) szData = "";
  // The cast cuts the fraction: 1.9 becomes 1 and is handled inside this call, while 0.5 becomes 0
  // and is queued.
  int iPriority = (int)Lua_ToNumberStrict(L, 5, true);
  if (!szName) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: null message name", Lua_GetFrameInfo(L));
    return 0;
  }
  EScriptVM::m_spScriptVM->QueueScriptMessage(szName, szData, pReceiver, pSender, iPriority);
  return 0;
}

// SendMessageEx(sender, receiver, name, priority, letters [, v1 [, v2 [, v3]]])
LUA_NATIVE(SendMessageEx) {
  // Eight arguments leave positions 6 to 8 for values, as many as the message has inline slots.
  if (!_lh_checkArgs(L, 6, 8)) return 0;
  EScriptObject* pSender = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  if (!pSender) return 0;
  EScriptObject* pReceiver = Lua_LSOToScriptObject(L, LuaArg(2), false, false);
  if (!pReceiver) return 0;
  const char* szName = Lua_ToStringStrict(L, 3, false);
  if (lua_isnil(L, 4)) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), 4);
    return 0;
  }
  int iPriority = (int)Lua_ToNumberStrict(L, 4, false);
  const char* szLetters = Lua_ToStringStrict(L, 5, false);
  if (!szName) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: null message name", Lua_GetFrameInfo(L));
    return 0;
  }
  // Without letters the message still goes out, carrying no arguments.
  if (!szLetters) {
    pReceiver->SendMessagef(szName, pSender, iPriority, nullptr);
    return 0;
  }
  EScriptMessage* pMessage = new EScriptMessage();
  pMessage->SetMessageName(szName);
  pMessage->SetReceiver(pReceiver);
  pMessage->SetSender(pSender);
  // Stops at the end of the letters or after three, so "isfi" sends only the first three values.
  for (int i = 0; szLetters[i] && i < EScriptMessage::kINLINE_ARGS; ++i) {
    // Letter i belongs to Lua argument 6 + i: with "sf" the text comes from argument 6 and the
    // number from 7.
    int iArg = 6 + i;
    switch (szLetters[i]) {
      // The casts here and for 'f' pick the SetArg overload and with it the stored type. A value
      // that is no number reads as 0.
      case 'i': pMessage->SetArg(i, (int)lua_tonumber(L, iArg)); break;
      case 's': pMessage->SetArg(i, lua_tostring(L, iArg)); break;
      case 'f': pMessage->SetArg(i, (float)lua_tonumber(L, iArg)); break;
      default:
        SingletonTWConsole::AddStringf("Unknown message data specifier '%c'\n", szLetters[i]);
        // The message is not queued yet, so it must be deleted here. Letters such as E or L, which
        // the message format knows, also end up here.
        delete pMessage;
        return 0;
    }
  }
  // Hands the message over; from here on this function neither uses nor deletes it.
  EScriptVM::m_spScriptVM->QueueScriptMessage(pMessage, iPriority);
  return 0;
}

// SendMessageToDomain(sender, domain, include children, name, data [, priority])
LUA_NATIVE(SendMessageToDomain) {
  if (!_lh_checkArgs(L, 5, 6)) return 0;
  EScriptObject* pSender = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  if (!pSender) return 0;
  const char* szDomain = Lua_ToStringStrict(L, 2, false);
  bool bChildren = Lua_ToNumberStrict(L, 3, false) != 0.0f;
  const char* szName = Lua_ToStringStrict(L, 4, false);
  const char* szData = Lua_ToStringStrict(L, 5, false);
  int iPriority = (int)Lua_ToNumberStrict(L, 6, true);
  // Unlike in SendMessage, null data is refused here, not replaced.
  if (!szDomain || !szName || !szData) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: no string passed", Lua_GetFrameInfo(L));
    return 0;
  }
  // Each lookup passes a null on, so a missing scene manager or root domain ends in the same trace
  // as an unknown name.
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EDomain* pRoot = pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr;
  EDomain* pDomain = pRoot ? pRoot->FindDomain(szDomain) : nullptr;
  if (!pDomain) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: Unknown Domain '%s'", Lua_GetFrameInfo(L), szDomain);
    return 0;
  }
  pDomain->SendMessageToAllEntities(pSender, szName, szData, iPriority, bChildren);
  return 0;
}

// CanHandleMessage(object, name): 1 when the object has a handler for it.
LUA_NATIVE(CanHandleMessage) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  if (!pObject) return 0;
  const char* szName = Lua_ToStringStrict(L, 2, false);
  // A null name answers 0. Lua counts 0 as true, so scripts must compare the result with a number.
  lua_pushnumber(L, (szName && pObject->CanHandleMessage(szName)) ? 1.0f : 0.0f);
  return 1;
}

// Script messages: the message record, queueing and delivery to "on"
// handlers, the state messages and the level clean-up of the script host.
#include "ScriptVM/ScriptMessage.h"

#include <cstdio>
#include <cstring>

#include "Game/AppLevel.h"
#include "Lua/lstate.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptClass.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"

// SCRIPT_STATE_MESSAGE indexes this table, so its order must follow the enum. The same index picks
// the bit in m_uStateMessagesSent, which is eight bits wide and so has room for these six.
// Dispatch puts "on" before the name: "Spawn" runs the handler onSpawn. Spawn has to stay at index
// 0, because UnloadingLevel writes the value 1 to mean that only Spawn was sent.
const char* const sScriptStateMessage[kSSM_NumMessages] = {"Spawn",          "PreBeginLevel", "BeginLevel",
                                                           "PostBeginLevel", "EndLevel",      "Destroyed"};

namespace {

// Releases what one argument owns.
void FreeArg(char cLetter, EScriptMessage::Arg& arg) {
  // Only text and table references are owned by the message. Entities, script objects and plain
  // numbers are borrowed or held by value, so they need no release.
  switch (cLetter) {
    case 's':
      EScriptVM::HostFreeText(arg.s);
      arg.s = nullptr;
      break;
    case 't': {
      EScriptVM* pVM = EScriptVM::m_spScriptVM;
      // The reference can only be given back while the host and its Lua state exist; without them
      // it is just forgotten.
      if (pVM && pVM->GetGlobalState()) lua_unref(pVM->GetGlobalState(), arg.i);
      arg.i = 0;
      break;
    }
    default: break;
  }
}

// Drops the dead references of the arguments of one letter list.
void CleanupArgs(char* szLetters, EScriptMessage::Arg* pArgs) {
  for (int i = 0; szLetters[i]; ++i) {
    if (szLetters[i] == 'E' && pArgs[i].e && pArgs[i].e->IsDead()) {
      // The letter is replaced and not removed, so later arguments keep their positions and the
      // list keeps its length, from which Free works out the block size. The test reads the object
      // itself, so this has to run while dead objects still exist in memory.
      szLetters[i] = '-';
      pArgs[i].p = nullptr;
    } else if (szLetters[i] == 'L' && pArgs[i].o && pArgs[i].o->IsDead()) {
      // A script object that dies before delivery arrives as nil, like a
      // dead entity.
      szLetters[i] = '-';
      pArgs[i].p = nullptr;
    }
  }
}

// The receiver's handler name, kept for the debugger while it runs.
char s_szHandlerName[300];

}  // namespace

// ---------------------------------------------------------------------------
// The record

void* EScriptMessage::operator new(size_t bytes) { return EScriptVM::HostAlloc(bytes); }
// The host's allocator is told the size on release, so the sized form of delete is used and passes
// the byte count on.
void EScriptMessage::operator delete(void* p, size_t bytes) { EScriptVM::HostFree(p, bytes); }

// An empty letter list means no arguments, so Free finds nothing to release in a fresh record.
EScriptMessage::EScriptMessage() : m_pReceiver(nullptr), m_pSender(nullptr) {
  m_szName[0] = '\0';
  memset(m_szArgs, 0, sizeof(m_szArgs));
  for (Arg& a : m_aArgs) a.p = nullptr;
}

EScriptMessage::~EScriptMessage() { Free(); }

const char* EScriptMessage::GetLetters() const {
  // A '+' as first letter is a marker, not an argument type: the real list then hangs in slot 0 of
  // the allocated block.
  if (m_szArgs[0] == '+') return m_aArgs[0].block[0].s;
  return m_szArgs;
}

void EScriptMessage::SetMessageName(const char* szName) {
  if (!szName) szName = "";
  if (strlen(szName) >= (size_t)kNAME_SIZE)
    g_ErrorManager.TraceMessagef(TT_Warning, "Message name '%s' is too long; truncating.", szName);
  strncpy(m_szName, szName, kNAME_SIZE - 1);
  // strncpy writes no terminator when the source fills the whole space, so the last byte is set by
  // hand.
  m_szName[kNAME_SIZE - 1] = '\0';
}

void EScriptMessage::Createv(const char* szName, EScriptObject* pReceiver, EScriptObject* pSender, int,
                             const char* szLetters, va_list args) {
  // Releases whatever the record held before, so it can be filled again. It has to come before the
  // receiver and sender are set, because Free clears both.
  Free();
  if (!szLetters) szLetters = "";
  SetMessageName(szName);
  m_pReceiver = pReceiver;
  m_pSender = pSender;

  int n = (int)strlen(szLetters);
  char* szStored;
  Arg* pArgs;
  // A long list moves to a block of n + 1 slots: slot 0 holds the copied letters and the arguments
  // start at slot 1. Both layouts are then filled by the same loop through szStored and pArgs.
  if (n > kINLINE_ARGS) {
    Arg* pBlock = static_cast<Arg*>(EScriptVM::HostAlloc(sizeof(Arg) * (size_t)(n + 1)));
    pBlock[0].s = EScriptVM::HostCopyText(szLetters);
    m_szArgs[0] = '+';
    m_szArgs[1] = '\0';
    m_aArgs[0].block = pBlock;
    szStored = pBlock[0].s;
    pArgs = pBlock + 1;
  } else {
    szStored = m_szArgs;
    pArgs = m_aArgs;
  }

  // The stored letter may differ from the one passed: null pointers become '-', which arrives as
  // nil, and 'S' becomes 's'. A '-' in the caller's list takes no value from args, so the letters
  // must match the passed values exactly.
  for (int i = 0; i < n; ++i) {
    char c = szLetters[i];
    Arg& a = pArgs[i];
    a.p = nullptr;
    switch (c) {
      case 'E':
        a.e = va_arg(args, EEntity*);
        if (!a.e) c = '-';
        break;
      case 'L':
        a.o = va_arg(args, EScriptObject*);
        if (!a.o) c = '-';
        break;
      case 'H': a.u = va_arg(args, uint32_t); break;
      case 'i':
      // For 't' the message takes over the table reference and gives it back in FreeArg, so the
      // sender must not release it as well.
      case 't': a.i = va_arg(args, int); break;
      case 'S':
      case 's': {
        // Both forms keep a copy: the sender's text may be gone by the time
        // a queued message is delivered.
        const char* szText = va_arg(args, const char*);
        if (szText) {
          a.s = EScriptVM::HostCopyText(szText);
          c = 's';
        } else {
          c = '-';
        }
        break;
      }
      // A float passed through a variable argument list is promoted to double, so it has to be
      // read as one.
      case 'f': a.f = (float)va_arg(args, double); break;
      case '-': break;
      default:
        g_ErrorManager.TraceMessagef(TT_Warning, "Unknown type '%c' in SendMessage '%s'", c, m_szName);
        c = '-';
        break;
    }
    szStored[i] = c;
  }
  szStored[n] = '\0';
}

// Prepares one inline slot for the SetArg calls: it frees the old value, fills gaps before it with
// '-' and sets the new letter. Position 2 on an empty message with letter 'i' gives the list
// "--i". Positions out of range, and messages whose arguments live in a block, are refused with
// null.
EScriptMessage::Arg* EScriptMessage::SlotForSet(int iPos, char cLetter) {
  if (iPos < 0 || iPos >= kINLINE_ARGS || m_szArgs[0] == '+') return nullptr;
  FreeArg(m_szArgs[iPos], m_aArgs[iPos]);
  for (int i = 0; i < iPos; ++i) {
    if (!m_szArgs[i]) m_szArgs[i] = '-';
  }
  m_szArgs[iPos] = cLetter;
  m_aArgs[iPos].p = nullptr;
  return &m_aArgs[iPos];
}

// A null text is a valid value: the slot becomes nil and the call still succeeds. False means only
// that the slot could not be used.
bool EScriptMessage::SetArg(int iPos, const char* szValue) {
  Arg* a = SlotForSet(iPos, szValue ? 's' : '-');
  if (!a) return false;
  if (szValue) a->s = EScriptVM::HostCopyText(szValue);
  return true;
}

bool EScriptMessage::SetArg(int iPos, float fValue) {
  Arg* a = SlotForSet(iPos, 'f');
  if (!a) return false;
  a->f = fValue;
  return true;
}

bool EScriptMessage::SetArg(int iPos, int iValue) {
  Arg* a = SlotForSet(iPos, 'i');
  if (!a) return false;
  a->i = iValue;
  return true;
}

// Releases the arguments and empties the record; a second call finds an empty letter list and
// frees nothing twice. The message name is left as it is.
void EScriptMessage::Free() {
  if (m_szArgs[0] == '+') {
    Arg* pBlock = m_aArgs[0].block;
    char* szLetters = pBlock[0].s;
    // The length is taken before the letters are freed, since it is needed afterwards for the size
    // of the block.
    int n = (int)strlen(szLetters);
    for (int i = 0; i < n; ++i) FreeArg(szLetters[i], pBlock[i + 1]);
    EScriptVM::HostFreeText(szLetters);
    EScriptVM::HostFree(pBlock, sizeof(Arg) * (size_t)(n + 1));
    m_aArgs[0].p = nullptr;
  } else {
    for (int i = 0; i < kINLINE_ARGS && m_szArgs[i]; ++i) FreeArg(m_szArgs[i], m_aArgs[i]);
  }
  memset(m_szArgs, 0, sizeof(m_szArgs));
  m_pReceiver = nullptr;
  m_pSender = nullptr;
}

// Clears pointers to dead objects before they can dangle. True means the receiver is gone and the
// message can no longer be delivered; a dead sender or argument alone does not stop delivery.
bool EScriptMessage::CleanupReferences() {
  if (m_pReceiver && m_pReceiver->IsDead()) m_pReceiver = nullptr;
  if (m_pSender && m_pSender->IsDead()) m_pSender = nullptr;
  if (m_szArgs[0] == '+')
    CleanupArgs(m_aArgs[0].block[0].s, m_aArgs[0].block + 1);
  else
    CleanupArgs(m_szArgs, m_aArgs);
  return m_pReceiver == nullptr;
}

bool EScriptMessage::Dispatch(lua_State* L) {
  const char* szLetters;
  const Arg* pArgs;
  if (m_szArgs[0] == '+') {
    szLetters = m_aArgs[0].block[0].s;
    pArgs = m_aArgs[0].block + 1;
  } else {
    szLetters = m_szArgs;
    pArgs = m_aArgs;
  }
  if (!m_pReceiver) return false;
  // The state records whose script is running, so code called from the handler sees the receiver
  // as the current object. QueueScriptMessage puts the earlier values back after an immediate
  // message.
  L->scriptThread = nullptr;
  L->scriptObject = m_pReceiver;

  char szHandler[300];
  snprintf(szHandler, sizeof(szHandler), "on%s", m_szName);

  int iTop = lua_gettop(L);
  if (!m_pReceiver->PushTable(L)) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "!lua_isnil(pState,-1)", false);
  int iTable = lua_gettop(L);
  lua_pushstring(L, szHandler);
  // The lookup is not a raw one, so tag methods on the table can supply a handler that the object
  // does not hold itself. No handler is not an error: the stack is restored and false returned.
  lua_gettable(L, iTable);
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, iTop);
    return false;
  }
  // The receiver's own table is the first argument, pushed straight after the function as lua_call
  // requires.
  lua_pushvalue(L, iTable);
  if (EScriptVM* pVM = EScriptVM::m_spScriptVM) {
    memcpy(s_szHandlerName, szHandler, sizeof(s_szHandlerName));
    pVM->DebugSetCurrentFunctionName(s_szHandlerName);
  }

  // The loop has to run at least once, because the sender is pushed after the first argument. A
  // message without arguments therefore passes nil in that place.
  if (!szLetters[0]) szLetters = "-";
  int n = 0;
  for (; szLetters[n]; ++n) {
    const Arg& a = pArgs[n];
    switch (szLetters[n]) {
      case 'E': Lua_PushLSO(L, a.e ? a.e->GetScriptObject() : nullptr); break;
      case 'L': Lua_PushLSO(L, a.o); break;
      case 'H': lua_pushid(L, a.u); break;
      case 'i': lua_pushnumber(L, (float)a.i); break;
      case 't':
        // When the reference cannot be fetched a nil takes its place, so the number of pushed
        // values still matches the count given to lua_call.
        if (!lua_getref(L, a.i)) {
          g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "bRet", false);
          lua_pushnil(L);
        }
        break;
      case 'S':
      case 's': lua_pushstring(L, a.s); break;
      case 'f': lua_pushnumber(L, a.f); break;
      default: lua_pushnil(L); break;
    }
    // The sender always comes second after the table. Letters "if" with 5 and 2.5 call
    // handler(self, 5, sender, 2.5).
    if (n == 0) Lua_PushLSO(L, m_pSender);
  }

  // The two extra arguments are the receiver's table and the sender: with two letters, four values
  // are passed.
  if (lua_call(L, n + 2, 0) != 0) {
    lua_settop(L, iTop);
    const char* szType = "";
    // The table is pushed again to name the script's type in the warning. That text belongs to
    // Lua, so the stack is cut back only after the trace has used it.
    if (m_pReceiver->PushTable(L)) {
      lua_pushstring(L, "Type");
      lua_gettable(L, -2);
      if (lua_isstring(L, -1)) szType = lua_tostring(L, -1);
    }
    g_ErrorManager.TraceMessagef(TT_Warning, "Message '%s' on script '%s %s' had errors.", szHandler, szType,
                                 m_pReceiver->DebugGetName() ? m_pReceiver->DebugGetName() : "");
    // The caller's values stay; only what the delivery pushed goes.
    lua_settop(L, iTop);
    return false;
  }
  lua_settop(L, iTop);
  return true;
}

// ---------------------------------------------------------------------------
// Sending (the host)

void EScriptVM::QueueScriptMessagev(const char* szName, EScriptObject* pReceiver, EScriptObject* pSender,
                                    int iPriority, const char* szLetters, va_list args) {
  if (!pReceiver) return;
  if (pReceiver->IsDead()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "ScriptVM: script '%s' is trying to send a message to a deleted script '%s'",
                                 (pSender && pSender->DebugGetName()) ? pSender->DebugGetName() : "NULL",
                                 pReceiver->DebugGetName() ? pReceiver->DebugGetName() : "Null");
    return;
  }
  EScriptMessage* pMessage = new EScriptMessage();
  pMessage->Createv(szName, pReceiver, pSender, iPriority, szLetters, args);
  // Ownership passes on here: QueueScriptMessage either deletes the message or leaves it in the
  // receiver's queue, so it must not be touched afterwards.
  QueueScriptMessage(pMessage, iPriority);
}

void EScriptVM::QueueScriptMessage(EScriptMessage* pMessage, int iPriority) {
  EScriptObject* pReceiver = pMessage->GetReceiver();
  // Both paths refuse a deleted receiver: its table is gone and it is freed
  // at the end of the frame.
  if (!pReceiver || pReceiver->IsDead() || !m_pGlobalState) {
    EScriptObject* pSender = pMessage->GetSender();
    if (pReceiver)
      g_ErrorManager.TraceMessagef(TT_Warning,
                                   "ScriptVM: script '%s' is trying to send a message to a deleted script '%s'",
                                   (pSender && pSender->DebugGetName()) ? pSender->DebugGetName() : "NULL",
                                   pReceiver->DebugGetName() ? pReceiver->DebugGetName() : "Null");
    delete pMessage;
    return;
  }
  // Any priority other than immediate goes to the tail of the receiver's own queue, in order of
  // sending, and waits for ProcessMessages.
  if (iPriority != kMESSAGE_Immediate) {
    pReceiver->m_MessageQueue.AddTail(pMessage);
    return;
  }
  lua_State* L = m_pGlobalState;
  // An immediate message can be sent from inside a running script, so the current thread and
  // object are saved around the delivery. Without this the outer script would go on under the
  // receiver's identity.
  EScriptThread* pThread = L->scriptThread;
  EScriptObject* pObject = L->scriptObject;
  pMessage->Dispatch(L);
  L->scriptThread = pThread;
  L->scriptObject = pObject;
  delete pMessage;
}

// ---------------------------------------------------------------------------
// Sending and delivery (the receiver)

void EScriptObject::SendMessagef(const char* szName, EScriptObject* pSender, int iPriority, const char* szLetters,
                                 ...) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM) return;
  va_list args;
  va_start(args, szLetters);
  pVM->QueueScriptMessagev(szName, this, pSender, iPriority, szLetters, args);
  va_end(args);
}

void EScriptObject::SendMessage(const char* szName, EScriptObject* pSender, const char* szArg, int iPriority) {
  if (EScriptVM* pVM = EScriptVM::m_spScriptVM) pVM->QueueScriptMessage(szName, szArg, this, pSender, iPriority);
}

void EScriptObject::ProcessMessages(lua_State* L) {
  // Messages that handlers queue here meanwhile are delivered in this call.
  while (!m_MessageQueue.IsEmpty() && !IsDead()) {
    EScriptMessage* pMessage = m_MessageQueue.RemoveHead();
    pMessage->Dispatch(L);
    delete pMessage;
  }
}

void EScriptObject::FreeMessages() {
  while (!m_MessageQueue.IsEmpty()) delete m_MessageQueue.RemoveHead();
}

void EScriptObject::SendStateMessage(SCRIPT_STATE_MESSAGE eMessage) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM || !pVM->GetGlobalState()) return;
  if ((int)eMessage < 0 || (int)eMessage >= kSSM_NumMessages) return;
  // One bit per message makes each state message go out once: index 2, BeginLevel, uses the value
  // 4.
  const uint8_t uBit = (uint8_t)(1u << (int)eMessage);
  if (IsBeingRemoved() || (m_uStateMessagesSent & uBit)) return;
  lua_State* L = pVM->GetGlobalState();
  int iTop = lua_gettop(L);
  if (PushTable(L)) {
    // Leaves a mark in the object's table that is expected to be gone after the handlers have run.
    // It is written raw, so no tag method can redirect it.
    lua_pushstring(L, "pendingStateMessage");
    lua_pushnumber(L, 1.0f);
    lua_rawset(L, -3);
  }
  lua_settop(L, iTop);

  pVM->onRunAllScripts(true);
  pVM->onRunOneScript(true, this);
  // The delivery is immediate, because the check for the mark below needs the handlers to have
  // finished. The run notifications around it close in reverse order.
  SendMessagef(sScriptStateMessage[eMessage], nullptr, kMESSAGE_Immediate, nullptr);
  pVM->onRunOneScript(false, this);
  pVM->onRunAllScripts(false);

  // The handler may have had the object removed, so this is tested again before its table is used.
  // A number still found under the mark means no handler cleared it, and the warning names the
  // script and the message.
  if (!IsBeingRemoved() && PushTable(L)) {
    int iTable = lua_gettop(L);
    lua_pushstring(L, "pendingStateMessage");
    lua_gettable(L, iTable);
    if (lua_type(L, -1) == LUA_TNUMBER) {
      lua_pushstring(L, "Type");
      lua_gettable(L, iTable);
      const char* szType = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
      g_ErrorManager.TraceMessagef(TT_Warning, "%s %s: Message %s did not make it to base class", szType,
                                   m_szName ? m_szName : "", sScriptStateMessage[eMessage]);
    }
  }
  lua_settop(L, iTop);
  // Set after the delivery whether or not a handler existed, so an object without one is not asked
  // again.
  m_uStateMessagesSent |= uBit;
}

// Brings a script up to date in the proper order, for instance one created after the level
// started. Messages already sent are skipped by their bits, so repeated calls do no harm. A level
// state of 1 adds BeginLevel, and 2 or more adds PostBeginLevel as well.
void EScriptObject::SendUnsentStateMessages() {
  SendStateMessage(kSSM_Spawn);
  if (!AppLevel() || !AppLevel()->LevelLoaded()) return;
  SendStateMessage(kSSM_PreBeginLevel);
  int iState = AppLevel()->GetLevelLoadedState();
  if (iState >= 1) SendStateMessage(kSSM_BeginLevel);
  if (iState >= 2) SendStateMessage(kSSM_PostBeginLevel);
}

void EScriptVM::SendStateMessageToAllScripts(SCRIPT_STATE_MESSAGE eMessage) {
  POSITION pos = m_ScriptList.GetHeadPosition();
  while (pos) {
    // GetNext moves pos on before the handler runs, so the loop no longer depends on the current
    // entry.
    EScriptObject* pObject = m_ScriptList.GetNext(pos);
    ScriptVM_GCCallback(GCCALLBACK_HOST, m_pGlobalState);
    pObject->SendStateMessage(eMessage);
  }
}

// ---------------------------------------------------------------------------
// Level clean-up

void EScriptVM::UnloadingLevel() {
  // Works in two passes: the first removes the level's scripts and marks the classes that the
  // survivors derive from, the second drops the unmarked classes. The marks must be complete
  // before the sweep, or a class still in use would lose its reference.
  lua_State* L = m_pGlobalState;
  m_aLevelDoFiles.Empty();
  m_CutsceneList.RemoveAll();

  POSITION pos = m_ScriptList.GetHeadPosition();
  while (pos) {
    EScriptObject* pObject = m_ScriptList.GetNext(pos);
    if (pObject->GoesWithLevel()) {
      RemoveScript(pObject, true);
      continue;
    }
    // Only Spawn counts as sent: the level messages, EndLevel and Destroyed
    // can reach the object again.
    pObject->m_uStateMessagesSent = 1;
    int iTop = lua_gettop(L);
    if (pObject->PushTable(L)) {
      // Climbs the chain of parents, leaving one more table on the stack at each step. The limit
      // of 256 ends the walk even if the chain loops back on itself.
      for (int iDepth = 0; iDepth < 256; ++iDepth) {
        lua_pushstring(L, "Parent");
        lua_rawget(L, -2);
        if (!lua_istable(L, -1)) break;
        lua_pushstring(L, "Type");
        lua_rawget(L, -2);
        if (!lua_isstring(L, -1))
          g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "lua_isstring(m_pGlobalState,-1)", false);
        char szKey[1024];
        // The type name is brought to canonical form because the class hash is searched by that
        // form.
        MakeClassNameCanonical(lua_tostring(L, -1), szKey, (int)sizeof(szKey));
        ESVMBaseClassEntry* pEntry = m_BaseClassHash.Find(szKey, nullptr);
        if (!pEntry) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pBaseEntry", false);
        else pEntry->m_uInUse = 1;
        // Drops only the type name, so the parent's table is on top for the next step up.
        lua_pop(L, 1);
      }
    }
    lua_settop(L, iTop);
    // Messages still waiting for a surviving object belong to the old level and are released
    // undelivered.
    pObject->FreeMessages();
  }

  for (EHashIter<ESVMBaseClassEntry*> it(m_BaseClassHash); it;) {
    ESVMBaseClassEntry* pEntry = *it;
    // Classes loaded before start-up stay even when nothing uses them.
    if (!pEntry->m_uInUse && !pEntry->m_uLoadedBeforeStartUp) {
      // The reference is released first, while the entry that holds it still exists. The loop does
      // not advance after remove_cur, which has to leave the iterator on the next entry.
      lua_unref(L, pEntry->m_iRef);
      it.remove_cur();
      m_pBaseClassPool->ElementDelete(pEntry);
    } else {
      // Clears the mark so that the next unload starts its count afresh.
      pEntry->m_uInUse = 0;
      ++it;
    }
  }

  CleanUp();
}

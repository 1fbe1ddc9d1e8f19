/*
 * Moves debugger messages between the transport and the game through an incoming and an outgoing
 * list, both guarded by one mutex. Update drains the incoming list, runs the handler registered
 * for each command and queues its reply. A break holds the caller in a loop that keeps calling
 * Update until a command or a disconnect sets the state back to running. Init has to come first;
 * onInitLua then connects the breakpoints and the profiler to the script VM, and onShutdownLua
 * undoes that.
 */
#include "DebugServer/DebugManager.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DebugServer/BreakpointManager.h"
#include "DebugServer/DebugCommands.h"
#include "DebugServer/ScriptProfiler.h"
#include "Game/AppManagers.h"
#include "Game/FrameClock.h"
#include "Lua/lua.h"
#include "Lua/luadebug.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/ErrorManager.h"

namespace {
const char kOKAY[] = "Okay :)";
const char kFAILED[] = "Failed";
const int kBREAK_POLL_MS = 16;

// The line is passed as an argument, not as the format, so percent signs in it do no harm.
void TraceNetworkLine(const char* szText) { g_ErrorManager.TraceMessagef(TT_Developer4, "%s", szText); }

lua_State* ScriptState() {
  if (!AppManagers()) return nullptr;
  EScriptVM* vm = AppManagers()->GetScriptVM();
  return vm ? vm->GetGlobalState() : nullptr;
}
}  // namespace

EDebugManager::EDebugManager()
    : m_bLuaInitialized(false),
      m_iBreakDepth(0),
      m_bDebuggerAttached(false),
      m_pTransport(nullptr),
      m_eExecutionState(kDBGSTATE_Running) {
  m_szLastError[0] = 0;
}

EDebugManager::~EDebugManager() {
  {
    // The lock lives in its own block so that it is released before the mutex is destroyed below.
    DBSLock lock;
    while (!g_DBSIncomingMessageList.IsEmpty()) NCFreeMessage(g_DBSIncomingMessageList.RemoveTail());
    while (!g_DBSOutgoingMessageList.IsEmpty()) NCFreeMessage(g_DBSOutgoingMessageList.RemoveTail());
  }
  // The transport goes before the mutex, which guards the lists it shares with this class.
  delete m_pTransport;
  m_pTransport = nullptr;
  if (g_csListAccess) {
    SDL_DestroyMutex(g_csListAccess);
    g_csListAccess = nullptr;
  }
  while (!m_Commands.IsEmpty()) {
    EDebugCommand* c = m_Commands.RemoveHead();
    // The name came from strdup and the record from new, hence the two ways of freeing.
    free(c->m_szName);
    delete c;
  }
}

bool EDebugManager::Init(bool bWaitForConnect) {
  // Must exist before the transport's thread starts, since access to the shared lists relies on
  // it. The destructor frees it, also after a failed start.
  if (!g_csListAccess) g_csListAccess = SDL_CreateMutex();
  if (!g_csListAccess) return false;
  m_pTransport = new DebugTransport(m_Settings);
  NCSetStringOutput(TraceNetworkLine);
  if (!m_pTransport->StartThread()) {
    delete m_pTransport;
    m_pTransport = nullptr;
    return false;
  }
  snprintf(m_szLastError, sizeof(m_szLastError), "None");
  RegisterDebugCommands(this);
  EBreakpointManager::Init();
  if (bWaitForConnect) {
    // Update has to run here, because dispatching the connect message is what marks the debugger
    // as attached. The loop also ends if the transport's thread stops.
    while (!Connected() && m_pTransport->IsThreadRunning()) {
      DBSWaitForIncoming(500);
      Update();
    }
    // Then held, as if broken, until the debugger says run: the breakpoints
    // it sets meanwhile are in place before any script runs. (Let go as
    // soon as it connected, start-up raced the debugger's first commands,
    // and a breakpoint in the first level's script often came too late.)
    // A debugger that leaves lets the game go on.
    if (Connected()) {
      // A nonzero depth makes HandleScriptError decline, so an error raised by a debugger's
      // command during the hold opens no second break.
      ++m_iBreakDepth;
      m_bStartUpHeld = true;
      SetExecutionState(kDBGSTATE_Broken);
      while (m_eExecutionState != kDBGSTATE_Running && m_pTransport->IsThreadRunning()) {
        Update();
        if (m_eExecutionState != kDBGSTATE_Running) DBSWaitForIncoming(kBREAK_POLL_MS);
      }
      // Needed when the loop ended because the thread stopped; otherwise the state is already
      // running and this does nothing. It comes before m_bStartUpHeld is cleared so that the
      // clock's timer is not started.
      SetExecutionState(kDBGSTATE_Running);
      m_bStartUpHeld = false;
      --m_iBreakDepth;
    }
  }
  return true;
}

void EDebugManager::QueueOutgoing(NCMESSAGE* pMessage) {
  // The list owns the message from here on; callers must not free or change it.
  DBSLock lock;
  g_DBSOutgoingMessageList.AddTail(pMessage);
}

void EDebugManager::Update() {
  DBSLockLists();
  while (!g_DBSIncomingMessageList.IsEmpty()) {
    NCMESSAGE* m = g_DBSIncomingMessageList.RemoveHead();
    // The lock is dropped while a handler runs, so the transport can go on using the lists. The
    // message is already off the list, so a nested Update from a break inside the handler does not
    // dispatch it again.
    DBSUnlockLists();
    DispatchCommand(m);
    DBSLockLists();
    NCFreeMessage(m);
  }
  DBSUnlockLists();
}

// For "RunLua x=1" this yields "RunLua" and 6. szName needs room for kMAX_COMMAND_NAME characters
// and the NUL.
int EDebugManager::ExtractCommandName(const uint8_t* pData, uint32_t dwSize, char* szName) {
  int n = 0;
  while ((uint32_t)n < dwSize && n < kMAX_COMMAND_NAME && pData[n] != 0 && pData[n] != ' ') {
    szName[n] = (char)pData[n];
    ++n;
  }
  szName[n] = 0;
  return n;
}

void EDebugManager::DispatchCommand(NCMESSAGE* m) {
  switch (m->m_dwType) {
    case kDBGMSG_Connected:
      // Tells the new debugger the present state, with the script location if the game is broken
      // at that moment.
      if (m_eExecutionState == kDBGSTATE_Running)
        SendGameEvent(kGAMEEVENT_Resume, false);
      else
        SendGameEvent(kGAMEEVENT_Break, true);
      m_bDebuggerAttached = true;
      return;
    case kDBGMSG_Disconnected: {
      char host[100];
      // The precision limits the read to the data's size, since the host text need not end in a
      // NUL.
      snprintf(host, sizeof(host), "%.*s", (int)(m->m_dwSize < 99 ? m->m_dwSize : 99),
               m->m_pData ? (const char*)m->m_pData : "");
      g_ErrorManager.TraceMessagef("DebugManager: removing connection %s", host);
      // While another debugger is still connected, the options and breakpoints stay.
      if (!Connected()) {
        m_Options.SetDefaultOptions();
        EBreakpointManager* pBreakpoints = EBreakpointManager::Get();
        if (pBreakpoints) pBreakpoints->Reset();
        EScriptVM* vm = AppManagers() ? AppManagers()->GetScriptVM() : nullptr;
        if (vm && m_bLuaInitialized) {
          // The breakpoint manager's hooks go with it; a profile run keeps
          // its locked handler.
          if (pBreakpoints && vm->GetScriptVMCallbackHandler() == pBreakpoints) {
            vm->DebugInstallLineHook(false);
            vm->DebugInstallCallHook(false);
          }
          vm->SetScriptVMCallbackHandler(nullptr);
        }
        m_bDebuggerAttached = false;
        // Nobody is left to resume a broken game: resume it now.
        if (m_eExecutionState == kDBGSTATE_Broken) SetExecutionState(kDBGSTATE_Running);
      }
      return;
    }
    case kDBGMSG_Command: {
      char name[kMAX_COMMAND_NAME + 1];
      const int len = ExtractCommandName(m->m_pData, m->m_dwSize, name);
      if (len == 0) {
        // The data is bounded by its size, whether or not it ends in a NUL.
        char text[300];
        snprintf(text, sizeof(text), "%.*s", (int)(m->m_dwSize < 299 ? m->m_dwSize : 299),
                 m->m_pData ? (const char*)m->m_pData : "");
        g_ErrorManager.TraceMessagef("DebugManager: Could not extract command from message '%s'", text);
        PostFailReply(m);
        return;
      }
      EDebugCommand* found = nullptr;
      // The list keeps the order of registration, so the earliest of several equal names is used.
      for (POSITION pos = m_Commands.GetHeadPosition(); pos && !found;) {
        EDebugCommand* c = m_Commands.GetNext(pos);
        if (strcmp(c->m_szName, name) == 0) found = c;
      }
      if (!found) {
        g_ErrorManager.TraceMessagef("DebugManager: Couldn't find command '%s'", name);
        PostFailReply(m);
        return;
      }
      // The argument text: after the name and its separator, terminated
      // within a copy so that data without a NUL is never read past.
      const uint32_t skip = (uint32_t)len + 1 < m->m_dwSize ? (uint32_t)len + 1 : m->m_dwSize;
      // For "RunLua x" of 8 bytes the name takes 6, skip is 7 and one byte is left. A bare
      // "StepOver" has no separator: skip stops at 8 and the argument is empty.
      const uint32_t argBytes = m->m_dwSize - skip;
      char* args = (char*)malloc(argBytes + 1);
      if (!args) {
        PostFailReply(m);
        return;
      }
      if (argBytes) memcpy(args, m->m_pData + skip, argBytes);
      args[argBytes] = 0;
      NCMESSAGE* reply =
          found->m_pHandler ? found->m_pHandler(name, args, (int)m->m_dwSize - len - 1, m) : nullptr;
      free(args);
      // A handler's null means that it has nothing to report, not that it failed; failures return
      // their own reply.
      if (!reply) reply = CreateReply(m, kOKAY, (int)sizeof(kOKAY));
      if (reply) QueueOutgoing(reply);
      return;
    }
    default:
      g_ErrorManager.TraceMessagef(TT_Warning, "DebugManager: Got unknown message type %d", (int)m->m_dwType);
      return;
  }
}

void EDebugManager::RegisterDebugCommand(const char* szName, DebugCommandHandler pHandler) {
  EDebugCommand* c = new EDebugCommand;
  // The manager keeps its own copy, so the caller's string need not outlive the call.
  c->m_szName = strdup(szName);
  c->m_pHandler = pHandler;
  m_Commands.AddTail(c);
}

NCMESSAGE* EDebugManager::CreateReply(const NCMESSAGE* pRequest, const void* pData, int iSize) {
  // The request's m_dwValue is carried over and the reply goes to the request's socket, so the
  // sender can match it to its command.
  NCMESSAGE* m = NCCreateMessage(kDBGMSG_Reply, iSize, pData, (int)pRequest->m_dwValue);
  if (m) m->m_TargetSocket = pRequest->m_TargetSocket;
  return m;
}

void EDebugManager::PostFailReply(const NCMESSAGE* pRequest) {
  NCMESSAGE* m = CreateReply(pRequest, kFAILED, (int)sizeof(kFAILED));
  if (m) QueueOutgoing(m);
}

bool EDebugManager::SendNotification(uint32_t dwType, uint32_t dwSize, const void* pData) {
  NCMESSAGE* m = NCCreateMessage((int)dwType, (int)dwSize, pData, 0);
  if (!m) return false;
  // No request stands behind a notification, so there is no single socket to answer.
  m->m_TargetSocket = -1;
  QueueOutgoing(m);
  return true;
}

void EDebugManager::SendGameEvent(int iEvent, bool bWithLocation) {
  char data[4 + 600];
  PutLE32((uint8_t*)data, (uint32_t)iEvent);
  uint32_t size = 4;
  // Without a Lua state, or when no script function is found, only the four bytes of the event
  // number are sent.
  lua_State* L = bWithLocation ? ScriptState() : nullptr;
  lua_Debug ar;
  if (L) {
    // The innermost script function: C functions (the error handler among
    // them) are passed over.
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
      if (!lua_getinfo(L, "lnS", &ar)) continue;
      if (ar.what && strcmp(ar.what, "C") == 0) continue;
      // The text is name, comma, kind of name, 0x01, source, 0x01, line. A function without a name
      // gives "Unknown,(unknown)" in the first field.
      int n = snprintf(data + 4, sizeof(data) - 4, "%s,%s\x01%s\x01%d", ar.name ? ar.name : "Unknown",
                       ar.name ? (ar.namewhat ? ar.namewhat : "") : "(unknown)", ar.source ? ar.source : "",
                       ar.currentline);
      // snprintf returns the length it wanted, not what it wrote. A result of 600 or more becomes
      // 599, so size is 4 + 599 + 1 = 604, the whole buffer.
      if (n >= (int)(sizeof(data) - 4)) n = (int)sizeof(data) - 5;
      size = 4 + (uint32_t)n + 1;
      break;
    }
  }
  SendNotification(kDBGMSG_GameEvent, size, data);
}

void EDebugManager::SendDebugEvent(int iEvent) {
  uint8_t data[4];
  PutLE32(data, (uint32_t)iEvent);
  SendNotification(kDBGMSG_DebugEvent, 4, data);
}

void EDebugManager::SetExecutionState(DBGEXECUTIONSTATE eState) {
  // Setting the same state again sends no second event and leaves the timer alone.
  if (eState == m_eExecutionState) return;
  m_eExecutionState = eState;
  if (eState == kDBGSTATE_Running) {
    if (AppClock() && !m_bStartUpHeld) AppClock()->m_Timing.StartSubTimer("Main", 2);
    SendGameEvent(kGAMEEVENT_Resume, false);
  } else {
    SendGameEvent(kGAMEEVENT_Break, true);
    if (AppClock() && !m_bStartUpHeld) AppClock()->m_Timing.PauseSubTimer("Main");
  }
}

void EDebugManager::BreakExecution() {
  // Blocks the calling thread until the state is running again. The depth counts nested breaks and
  // so goes down only after the loop.
  ++m_iBreakDepth;
  SetExecutionState(kDBGSTATE_Broken);
  while (m_eExecutionState != kDBGSTATE_Running) {
    Update();
    // Tested again because Update may just have resumed the game, and waiting once more would
    // delay it.
    if (m_eExecutionState != kDBGSTATE_Running) DBSWaitForIncoming(kBREAK_POLL_MS);
  }
  --m_iBreakDepth;
}

bool EDebugManager::HandleScriptError(const char* szText) {
  // Errors during a break, for instance from code the debugger runs while looking around, are left
  // to the caller instead of nesting another break.
  if (!m_bDebuggerAttached || !m_Options.m_bBreakOnError || m_iBreakDepth > 0) return false;
  if (!szText) {
    lua_State* L = ScriptState();
    if (L && lua_gettop(L) > 0 && lua_isstring(L, -1)) szText = lua_tostring(L, -1);
    EASSERT_WARN(szText);
    if (!szText) szText = "";
  }
  // Stored before the break so that the debugger can ask for it while execution is held. Longer
  // texts are cut to 1023 characters.
  snprintf(m_szLastError, sizeof(m_szLastError), "%s", szText);
  SendDebugEvent(kDEBUGEVENT_ScriptError);
  BreakExecution();
  return true;
}

bool EDebugManager::HandleBreakpoint() {
  if (!m_bDebuggerAttached || !m_Options.m_bBreakOnError) return false;
  // Sent first, because BreakExecution does not return until the game is resumed.
  SendDebugEvent(kDEBUGEVENT_Breakpoint);
  BreakExecution();
  return true;
}

void EDebugManager::onInitLua() {
  EASSERT(!m_bLuaInitialized);
  EScriptVM* vm = AppManagers() ? AppManagers()->GetScriptVM() : nullptr;
  // The flag stays false without a VM, so the disconnect and shutdown paths skip their Lua work.
  if (!vm) return;
  EBreakpointManager::onInitLua(vm);
  EScriptProfiler::Init(vm);
  m_bLuaInitialized = true;
}

void EDebugManager::onShutdownLua() {
  EASSERT(m_bLuaInitialized);
  if (!m_bLuaInitialized) return;
  EBreakpointManager::onShutdownLua();
  EScriptProfiler::Shutdown();
  m_bLuaInitialized = false;
}

void EDebugManager::Shutdown(bool bFlush) {
  // Queued ahead of the stop request, so that a flushing stop finds the farewell in the outgoing
  // list.
  NCMESSAGE* bye = NCCreateMessage(kDBGMSG_Bye, 0, nullptr, 0);
  if (bye) QueueOutgoing(bye);
  if (m_pTransport) {
    if (bFlush) {
      m_pTransport->ThreadRequest(DebugTransport::kREQUEST_FlushAndStop);
      m_pTransport->EndThread(-1.0f);
    } else {
      // Only asks the thread to stop and goes on without calling EndThread.
      m_pTransport->ThreadRequest(DebugTransport::kREQUEST_Stop);
    }
  }
  // The Lua side is released while the breakpoint manager still exists; it is destroyed last.
  if (m_bLuaInitialized) onShutdownLua();
  if (EBreakpointManager::Get()) EBreakpointManager::Destroy();
}

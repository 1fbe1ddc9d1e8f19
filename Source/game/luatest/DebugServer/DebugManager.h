// The game-thread side of the script debug server: starts the transport,
// dispatches the debuggers' messages once per frame, sends them replies,
// notifications and events, and holds the game in a break loop while a
// script error or breakpoint keeps execution stopped.
#pragma once

#include <cstdint>

#include "DebugServer/Transport.h"
#include "TWUtil/List.h"

enum DBGEXECUTIONSTATE { kDBGSTATE_Broken = 0, kDBGSTATE_Running = 1 };

enum TWGAMEEVENT {
  kGAMEEVENT_LevelUnloading = 2,
  kGAMEEVENT_LevelLoaded = 3,
  kGAMEEVENT_Break = 7,
  kGAMEEVENT_Resume = 8,
  kGAMEEVENT_StartupDone = 9,
};

enum TWDEBUGEVENT { kDEBUGEVENT_Breakpoint = 0, kDEBUGEVENT_ScriptError = 1 };

// Message types of the debug protocol.
enum {
  kDBGMSG_Hello = 0,
  kDBGMSG_Bye = 1,
  kDBGMSG_ScriptObject = 2,
  kDBGMSG_Reply = 3,
  kDBGMSG_Console = 4,
  kDBGMSG_GameEvent = 5,
  kDBGMSG_Command = 6,
  kDBGMSG_Ignored = 7,
  kDBGMSG_DebugEvent = 8,
  kDBGMSG_Connected = 9,
  kDBGMSG_Disconnected = 10,
};

struct EDebugManagerOptions {
  bool m_bBreakOnError = false;
  void SetDefaultOptions() { m_bBreakOnError = false; }
};

class EDebugManager;
// (command name, argument text, argument length, the command) -> reply or
// null for "Okay :)".
typedef NCMESSAGE* (*DebugCommandHandler)(const char* szName, const char* szArgs, int iArgLength,
                                          NCMESSAGE* pRequest);

struct EDebugCommand {
  char* m_szName;
  DebugCommandHandler m_pHandler;
};

class EDebugManager {
public:
  enum { kMAX_COMMAND_NAME = 299, kLAST_ERROR_SIZE = 1024 };

  EDebugManager();
  ~EDebugManager();
  EDebugManager(const EDebugManager&) = delete;
  EDebugManager& operator=(const EDebugManager&) = delete;

  // Where the server listens; read by Init.
  void SetServerSettings(const DebugServerSettings& settings) { m_Settings = settings; }
  // Opens the server; false when it cannot run.
  bool Init(bool bWaitForConnect);
  void Update();
  bool Connected() const { return m_pTransport && m_pTransport->HasConnections(); }
  DebugTransport* GetTransport() { return m_pTransport; }

  void RegisterDebugCommand(const char* szName, DebugCommandHandler pHandler);
  static NCMESSAGE* CreateReply(const NCMESSAGE* pRequest, const void* pData, int iSize);
  void PostFailReply(const NCMESSAGE* pRequest);
  bool SendNotification(uint32_t dwType, uint32_t dwSize, const void* pData);
  void SendGameEvent(int iEvent, bool bWithLocation);
  void SendEvent(int iEvent) { SendGameEvent(iEvent, false); }
  void SendDebugEvent(int iEvent);
  void SetExecutionState(DBGEXECUTIONSTATE eState);
  DBGEXECUTIONSTATE GetExecutionState() const { return m_eExecutionState; }
  void BreakExecution();
  // Offers a script error to the attached debugger (null: the string on top
  // of the script host's stack). True when it broke execution.
  bool HandleScriptError(const char* szText);
  bool HandleBreakpoint();
  EDebugManagerOptions& GetManagerOptions() { return m_Options; }
  const char* GetLastError() const { return m_szLastError; }
  bool IsDebuggerAttached() const { return m_bDebuggerAttached; }
  int GetBreakDepth() const { return m_iBreakDepth; }

  void onInitLua();
  void onShutdownLua();
  void Shutdown(bool bFlush);

  // The command name of a command's data: the characters up to the first
  // NUL or blank, bounded by the size and by kMAX_COMMAND_NAME. Returns its
  // length (0: none); szName receives it terminated.
  static int ExtractCommandName(const uint8_t* pData, uint32_t dwSize, char* szName);

private:
  void DispatchCommand(NCMESSAGE* pMessage);
  void QueueOutgoing(NCMESSAGE* pMessage);

  bool m_bLuaInitialized;
  int m_iBreakDepth;
  bool m_bDebuggerAttached;
  // Start-up is held for the debugger's run (Init with wait): the game's
  // clock has not started, so the break neither pauses nor restarts it.
  bool m_bStartUpHeld = false;
  DebugTransport* m_pTransport;
  DBGEXECUTIONSTATE m_eExecutionState;
  EList<EDebugCommand*> m_Commands;
  EDebugManagerOptions m_Options;
  DebugServerSettings m_Settings;
  char m_szLastError[kLAST_ERROR_SIZE];
};

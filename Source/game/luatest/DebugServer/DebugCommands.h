// The commands a script debugger can send.
#pragma once

#include "DebugServer/DebugManager.h"

// Registers the table of commands, then every EDbgCmdHelper record.
void RegisterDebugCommands(EDebugManager* pManager);

// The handler registered first under the name (null: none); for tools that
// drive a handler without a manager.
DebugCommandHandler FindDebugCommandHandler(const char* szName);

// A command that registers itself at program start: each record puts
// itself at the head of the list.
class EDbgCmdHelper {
public:
  EDbgCmdHelper(DebugCommandHandler pHandler, const char* szName);

  DebugCommandHandler m_pHandler;
  const char* m_szName;
  EDbgCmdHelper* m_pNext;

  static EDbgCmdHelper* sm_Head;
  static int sm_iNum;
};

/*
 * Passes a line of developer text to an optional callback, the log file, a connected debugger and
 * the platform's debug output. The static functions work with or without a console: without one,
 * text goes from the callback straight to the debug output, and the log calls do nothing.
 * TWConsoleImpl holds the log and the lock, and reports its own state changes through its
 * AddString.
 */
#include "DebugServer/TWConsole.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "DebugServer/DebugManager.h"
#include "Game/AppManagers.h"
#include "TWUtil/ELogFile.h"
#include "TWUtil/ErrorManager.h"

namespace {
void (*s_pfnLineCallback)(const char*) = nullptr;
}  // namespace

class TWConsoleImpl {
public:
  void Create(ESceneManager* pSceneManager, unsigned dwDisplay) {
    m_pSceneManager = pSceneManager;
    m_dwDisplay = dwDisplay;
    AddString("Console created");
  }

  int AddString(const char* szText) {
    if (!szText || !*szText) return 0;
    // Lines come from the game thread and the debug transport thread; one
    // lock keeps them whole. It is taken before the debug server's list lock.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Log.IsLogOpen()) {
      m_Log.WriteToLog(szText);
      m_Log.WriteToLog("\n");
    }
    // The managers may not exist yet, so each step is tested before a notification goes out. The
    // length counts the NUL: a line of 3 characters is sent as 4 bytes.
    EDebugManager* pManager = AppManagers() ? AppManagers()->GetDebugManager() : nullptr;
    if (pManager && pManager->Connected())
      pManager->SendNotification(kDBGMSG_Console, (uint32_t)strlen(szText) + 1, szText);
    EErrorManager::SafeOutputDebugString(szText);
    EErrorManager::SafeOutputDebugString("\n");
    return 1;
  }

  void StartLogFile() {
    // AddString takes m_Lock again on this same thread, which is why the mutex is recursive; a
    // plain one would deadlock.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Log.IsLogOpen()) {
      AddString("StartLogFile: Log File is already open");
      return;
    }
    m_Log.OpenLog("Quillomar.log");
    AddString("Logging enabled");
  }

  void StopLogFile() {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_Log.IsLogOpen()) {
      AddString("StopLogFile: Log File is not open");
      return;
    }
    // Written before the close so that the log itself records it; StartLogFile opens first for the
    // same reason.
    AddString("Logging disabled");
    m_Log.CloseLog();
  }

  bool IsLogOpen() const { return m_Log.IsLogOpen(); }

private:
  std::recursive_mutex m_Lock;
  ELogFile m_Log;
  ESceneManager* m_pSceneManager = nullptr;
  unsigned m_dwDisplay = 0;
};

TWConsoleImpl* SingletonTWConsole::m_pConsole = nullptr;

void SingletonTWConsole::SetLineCallback(void (*fn)(const char* szLine)) { s_pfnLineCallback = fn; }

void SingletonTWConsole::CreateConsole(ESceneManager* pSceneManager, unsigned dwDisplay) {
  if (m_pConsole) return;
  m_pConsole = new TWConsoleImpl;
  m_pConsole->Create(pSceneManager, dwDisplay);
}

void SingletonTWConsole::ShutdownConsole() {
  delete m_pConsole;
  m_pConsole = nullptr;
}

bool SingletonTWConsole::Exists() { return m_pConsole != nullptr; }

int SingletonTWConsole::AddString(const char* szText) {
  if (s_pfnLineCallback && szText && *szText) s_pfnLineCallback(szText);
  if (m_pConsole) return m_pConsole->AddString(szText);
  // Before the console is made (and in tools), lines still reach the debug
  // output.
  if (!szText || !*szText) return 0;
  EErrorManager::SafeOutputDebugString(szText);
  EErrorManager::SafeOutputDebugString("\n");
  return 1;
}

int SingletonTWConsole::AddStringv(const char* szFormat, va_list args) {
  char buf[1024];
  // Text beyond 1023 characters is cut, still with its NUL. The call uses up args, so they cannot
  // be read a second time here.
  vsnprintf(buf, sizeof(buf), szFormat, args);
  return AddString(buf);
}

int SingletonTWConsole::AddStringf(const char* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  int r = AddStringv(szFormat, args);
  va_end(args);
  return r;
}

void SingletonTWConsole::StartLogFile() {
  if (m_pConsole) m_pConsole->StartLogFile();
}

void SingletonTWConsole::StopLogFile() {
  if (m_pConsole) m_pConsole->StopLogFile();
}

bool SingletonTWConsole::IsLogOpen() { return m_pConsole && m_pConsole->IsLogOpen(); }

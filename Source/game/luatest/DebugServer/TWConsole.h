// The output console: every developer text line ends up here, and goes on
// to the log file, to connected script debuggers and to the debug output.
#pragma once

#include <cstdarg>

class ESceneManager;
class TWConsoleImpl;

class SingletonTWConsole {
public:
  // The first call makes the console; later calls change nothing.
  static void CreateConsole(ESceneManager* pSceneManager, unsigned dwDisplay);
  static void ShutdownConsole();
  static bool Exists();
  // 0 for a null or empty text.
  static int AddString(const char* szText);
  static int AddStringf(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));
  // Also hands every line to fn (null: none); tests read the lines so.
  static void SetLineCallback(void (*fn)(const char* szLine));
  static int AddStringv(const char* szFormat, va_list args);
  static void StartLogFile();
  static void StopLogFile();
  static bool IsLogOpen();

private:
  static TWConsoleImpl* m_pConsole;
};

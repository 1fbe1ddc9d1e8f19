/*
 * Keeps the first start-up failure in a static buffer under one mutex and traces each failure
 * reported. A zero first byte means that none is kept: Failed tests it before writing, HasFailed
 * reads it and Clear restores it.
 */
#include "StartUpFailure.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ErrorManager.h"

namespace startup {
namespace {

std::mutex s_Lock;
char s_szFailure[1024] = "";

}  // namespace

void Failed(const char* szStep, const char* szReasonFormat, ...) {
  char reason[768] = "";
  if (szReasonFormat) {
    va_list args;
    va_start(args, szReasonFormat);
    vsnprintf(reason, sizeof(reason), szReasonFormat, args);
    va_end(args);
  }
  // A reason from a library may end its own line.
  for (size_t n = strlen(reason); n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r');) reason[--n] = '\0';
  {
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!s_szFailure[0]) snprintf(s_szFailure, sizeof(s_szFailure), "%s: %s", szStep ? szStep : "", reason);
  }
  // Traced after the lock is released, so tracing code that calls back into this namespace cannot
  // deadlock on the mutex.
  g_ErrorManager.TraceMessagef(TT_None, "Start-up failed: %s: %s", szStep ? szStep : "", reason);
}

const char* Failure() {
  std::lock_guard<std::mutex> guard(s_Lock);
  return s_szFailure;
}

bool HasFailed() {
  std::lock_guard<std::mutex> guard(s_Lock);
  return s_szFailure[0] != '\0';
}

void Clear() {
  std::lock_guard<std::mutex> guard(s_Lock);
  s_szFailure[0] = '\0';
}

}  // namespace startup

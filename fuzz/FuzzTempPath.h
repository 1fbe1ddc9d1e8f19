// A path under /tmp that belongs to this fuzzing process and goes away,
// with whatever was put there, when the process ends normally (a run that
// finds a crash leaves it for a look).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<std::string>& FuzzTempPaths() {
  static std::vector<std::string>* s_pPaths = new std::vector<std::string>();
  return *s_pPaths;
}

// Marks the path for removal at exit.
inline void FuzzRemoveAtExit(const std::string& path) {
  std::vector<std::string>& paths = FuzzTempPaths();
  if (paths.empty())
    atexit([] {
      for (const std::string& p : FuzzTempPaths())
        if (system(("rm -rf '" + p + "'").c_str()) != 0) {
        }
    });
  paths.push_back(path);
}

// "/tmp/<name>_<process id><suffix>", removed at exit.
inline std::string FuzzTempPath(const char* szName, const char* szSuffix = "") {
  const std::string path = "/tmp/" + std::string(szName) + "_" + std::to_string(getpid()) + szSuffix;
  FuzzRemoveAtExit(path);
  return path;
}

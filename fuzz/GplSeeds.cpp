// Writes the seed corpus of the gameplay record harness with the game's
// own file logger:  gpl_seeds <corpus folder>
// Each seed is one "Gameplaylog*.gpl" file of the logger, written in the
// corpus folder as its write folder.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "Game/GameplayLogger.h"
#include "TWUtil/EFileManager.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: gpl_seeds <corpus folder>\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/gpl_fuzzer";
  mkdir(argv[1], 0755);
  mkdir(dir.c_str(), 0755);
  gFile->SetWritePath(dir.c_str());
  // The logger numbers its files past those it finds: start afresh.
  remove((dir + "/Gameplaylog.gpl").c_str());
  for (int i = 1; i < 100; ++i) remove((dir + "/Gameplaylog" + std::to_string(i) + ".gpl").c_str());

  bool ok = true;
  {
    // The application's records: level load and unload, and a status.
    EGameplayLoggerFile log;
    ok = ok && log.GetFilename()[0] != '\0';
    log.Logf(0x4C4F4144u, "S", "levels/Asylum_Courtyard");  // 'LOAD'
    log.Logf(0x53544154u, "efd", (EEntity*)nullptr, 12.5, 2u);  // 'STAT'
    log.Logf(0x554E4C44u, "S", "levels/Asylum_Courtyard");  // 'UNLD'
  }
  {
    // Script records: every field kind, four fields, none.
    EGameplayLoggerFile log;
    ok = ok && log.GetFilename()[0] != '\0';
    log.Logf(0x41422020u, "sfed", "twelve chars", 1.0, (EEntity*)nullptr, 7u);
    log.Logf(0x454D5054u, "");
    log.Logf(0x46464646u, "ffff", 1.5, -2.25, 1e30, 0.0);
  }
  {
    EGameplayLoggerFile log;  // an empty file
    ok = ok && log.GetFilename()[0] != '\0';
  }
  if (!ok) {
    fprintf(stderr, "gpl_seeds: the logger did not open its files in %s\n", dir.c_str());
    return 1;
  }
  return 0;
}

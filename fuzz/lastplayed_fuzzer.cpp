// The input as "LastPlayedLevels.txt", read as the level directory reads it
// on every return to the front end, then a level load that puts a level at
// its head: no crash or out-of-bounds access; at most three recent levels
// are kept, and the rewritten file starts with the loaded level.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzTempPath.h"
#include "Game/UILevelPages.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"

namespace {
void LastPlayedFuzzQuiet(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_ErrorManager.SetConsoleCallback(&LastPlayedFuzzQuiet);
  static const std::string sDir = FuzzTempPath("lastplayed_fuzzer");
  static EFileManager* s_pFiles = nullptr;
  if (!s_pFiles) {
    mkdir(sDir.c_str(), 0755);
    s_pFiles = new EFileManager();
    s_pFiles->AddReadPath(sDir.c_str(), true);
    s_pFiles->SetWritePath(sDir.c_str());
    gFile = s_pFiles;
  }
  const std::string path = sDir + "/LastPlayedLevels.txt";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  ELevelPage page;
  page.setupLastPlayedLevelPrefs();
  if (page.GetNumRecent() > ELevelPage::kMAX_RECENT) __builtin_trap();
  for (int i = 0; i < page.GetNumRecent(); ++i) {
    const char* szName = page.GetRecent(i).m_szName;
    if (!szName[0] || strlen(szName) >= sizeof(page.GetRecent(i).m_szName)) __builtin_trap();
  }
  ELevelPage::AddLevelToPreferences("FUZZ");
  page.setupLastPlayedLevelPrefs();
  if (page.GetNumRecent() < 1 || strcmp(page.GetRecent(0).m_szName, "FUZZ.plb") != 0) __builtin_trap();
  remove(path.c_str());
  return 0;
}

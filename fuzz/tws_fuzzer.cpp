// The input as a movie's subtitle timing file (".tws") read by the say-line
// display: no crash, hang or out-of-bounds access; what loads has codes and
// finite times, and a refused file keeps nothing.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzTempPath.h"
#include "Game/ScreenOverlays.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"

namespace {
void TwsFuzzQuiet(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_ErrorManager.SetConsoleCallback(&TwsFuzzQuiet);
  static const std::string sDir = FuzzTempPath("tws_fuzzer");
  static EFileManager* s_pFiles = nullptr;
  if (!s_pFiles) {
    mkdir(sDir.c_str(), 0755);
    mkdir((sDir + "/movies").c_str(), 0755);
    s_pFiles = new EFileManager();
    s_pFiles->AddReadPath(sDir.c_str(), true);
    gFile = s_pFiles;
  }
  const std::string path = sDir + "/movies/FUZZ.tws";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  ESayLineDisplayManager say;
  say.InitPrerenderSayline("movies/FUZZ.zoe");
  for (int i = 0; i < say.m_aPrerenderTimings.Num(); ++i) {
    const EPrerenderSaylineTiming& t = say.m_aPrerenderTimings[i];
    if (strlen(t.m_szCode) < 2 || strlen(t.m_szCode) > 255) __builtin_trap();
    if (!std::isfinite(t.m_fStartMS) || !std::isfinite(t.m_fEndMS)) __builtin_trap();
  }
  say.m_aPrerenderTimings.Empty();
  say.CleanupPrerender();
  remove(path.c_str());
  return 0;
}

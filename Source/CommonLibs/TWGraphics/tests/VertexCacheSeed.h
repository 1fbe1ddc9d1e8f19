// The vertex shader cache entries the games of a test program have built,
// kept in the program's memory and handed to its later games.
//
// Every test starts its game in a folder of its own, whose empty cache
// would have the game assemble each of its vertex shaders again. A fixture
// that does not test the cache itself calls Fill on its game's cache folder
// before the start, and Keep on it once the game has built its shaders:
// later tests of the same process then start with the byte code of the
// earlier ones. Where QUILLOMAR_TEST_VSCACHE names a folder (scripts/test.sh
// empties one for each run), the entries kept are also written there and
// Fill takes those of other processes too, so that only the first games of
// a run assemble. The game reads the entries as it reads any cache: by name
// (a hash of the whole assembled text: version line, vertex declarations,
// source and included files), and an entry it cannot use is built again.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "TWUtil/tests/FileTestSupport.h"

namespace vscache {

struct Seed {
  std::mutex lock;
  std::map<std::string, std::string> entries;  // "vs_<key>.vpo" -> byte code
};

inline Seed& TheSeed() {
  static Seed* s_pSeed = new Seed;  // never destroyed: a test may run while statics go
  return *s_pSeed;
}

// A cache entry's name: "vs_", 32 lower-case hexadecimal digits, ".vpo".
inline bool IsEntryName(const char* name) {
  if (strncmp(name, "vs_", 3) != 0 || strlen(name) != 3 + 32 + 4 || strcmp(name + 35, ".vpo") != 0) return false;
  for (int i = 3; i < 35; ++i)
    if (!strchr("0123456789abcdef", name[i])) return false;
  return true;
}

// Whole vertex shader byte code: whole tokens, a vs_1_1 or vs_2_0 version
// token first and the end token last.
inline bool LooksWhole(const std::string& b) {
  if (b.size() < 8 || b.size() % 4) return false;
  auto token = [&b](size_t at) {
    return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
  };
  const uint32_t version = token(0);
  return (version == 0xFFFE0101u || version == 0xFFFE0200u) && token(b.size() - 4) == 0x0000FFFFu;
}

// The folder the test processes of a run share their entries in; empty
// when there is none.
inline std::string SharedDir() {
  const char* szDir = getenv("QUILLOMAR_TEST_VSCACHE");
  return szDir && *szDir ? szDir : "";
}

// The whole entries of a folder, by name.
inline std::map<std::string, std::string> ReadEntries(const std::string& dirName, bool bBuiltOnly) {
  std::map<std::string, std::string> entries;
  DIR* dir = opendir(dirName.c_str());
  if (!dir) return entries;
  while (struct dirent* d = readdir(dir)) {
    if (!IsEntryName(d->d_name)) continue;
    const std::string vpo = dirName + "/" + d->d_name;
    if (bBuiltOnly) {
      std::string vsh = vpo;
      vsh.replace(vsh.size() - 4, 4, ".vsh");
      if (!filetest::PathExists(vsh)) continue;
    }
    const std::vector<unsigned char> read = filetest::ReadBytes(vpo);
    std::string bytes(read.begin(), read.end());
    if (LooksWhole(bytes)) entries[d->d_name] = std::move(bytes);
  }
  closedir(dir);
  return entries;
}

// Writes an entry into the shared folder under a name of its own first,
// then renames it: another process reads it whole or not at all.
inline void Share(const std::string& sharedDir, const std::string& name, const std::string& bytes) {
  const std::string path = sharedDir + "/" + name;
  if (filetest::PathExists(path)) return;
  std::string tmpl = sharedDir + "/.new-XXXXXX";
  const int fd = mkstemp(&tmpl[0]);
  if (fd < 0) return;
  const bool ok = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
  if (close(fd) == 0 && ok && rename(tmpl.c_str(), path.c_str()) == 0) return;
  remove(tmpl.c_str());
}

// Writes the kept entries, and those other processes shared, into the
// cache folder (which must exist); an entry already there is left as it
// is. The number written.
inline int Fill(const std::string& cacheDir) {
  const std::string shared = SharedDir();
  std::map<std::string, std::string> others;
  if (!shared.empty()) others = ReadEntries(shared, false);
  Seed& seed = TheSeed();
  std::lock_guard<std::mutex> hold(seed.lock);
  for (auto& e : others) seed.entries.emplace(e.first, std::move(e.second));
  int written = 0;
  for (const auto& e : seed.entries) {
    const std::string path = cacheDir + "/" + e.first;
    FILE* f = fopen(path.c_str(), "wbx");
    if (!f) continue;
    const bool ok = fwrite(e.second.data(), 1, e.second.size(), f) == e.second.size();
    if (fclose(f) == 0 && ok) ++written;
    else remove(path.c_str());
  }
  return written;
}

// Keeps the entries the game built in the cache folder: those beside the
// text they were assembled from (the game writes a .vsh when it builds an
// entry), with whole byte code, and shares them. Entries that came from
// Fill, and any a test put there by hand, are left out. The number of new
// entries kept.
inline int Keep(const std::string& cacheDir) {
  std::map<std::string, std::string> built = ReadEntries(cacheDir, true);
  const std::string shared = SharedDir();
  if (!shared.empty())
    for (const auto& e : built) Share(shared, e.first, e.second);
  Seed& seed = TheSeed();
  std::lock_guard<std::mutex> hold(seed.lock);
  int kept = 0;
  for (auto& e : built) kept += seed.entries.emplace(e.first, std::move(e.second)).second ? 1 : 0;
  return kept;
}

}  // namespace vscache

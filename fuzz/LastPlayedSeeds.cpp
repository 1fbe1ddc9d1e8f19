// Writes the seeds of the recent-levels harness with the level directory's
// own writer:  lastplayed_seeds <corpus folder of lastplayed_fuzzer>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Game/UILevelPages.h"
#include "TWUtil/EFileManager.h"

// Replays four short lists of level codes through the level directory's writer and renames the
// file left by each list to a numbered seed.
int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  EFileManager files;
  files.AddReadPath(dir.c_str(), true);
  files.SetWritePath(dir.c_str());
  // The writer is given no file manager, so the global must be set before the first level is
  // added.
  gFile = &files;
  const std::vector<std::vector<const char*>> runs = {
      {"CAKC"}, {"CAKC", "STMU", "CAKC"}, {"AAAA", "BBBB", "CCCC", "DDDD"}, {"Cakc", "CAKC", "MCBB"}};
  bool ok = true;
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string file = dir + "/LastPlayedLevels.txt";
    // Drops a leftover file, so its entries cannot mix with this run.
    remove(file.c_str());
    for (const char* szLevel : runs[i]) ELevelPage::AddLevelToPreferences(szLevel);
    const std::string seed = dir + "/written" + std::to_string(i) + ".txt";
    // The rename comes before ok, so later runs still happen after a failure.
    ok = rename(file.c_str(), seed.c_str()) == 0 && ok;
  }
  gFile = nullptr;
  return ok ? 0 : 1;
}

// The level directory's refresh over 2,000 level files against listing the
// same folder with the file manager and sorting the names without regard
// to case, in the same run.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "Game/UILevelPages.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"

namespace {

const int kLevels = 2000;

// A folder of its own with "Levels" full of empty level files, named in a
// scattered order and mixed letter case.
struct LevelFolder {
  LevelFolder() {
    char pattern[] = "/tmp/levelmenu-bench-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    dir = pattern;
    mkdir((dir + "/Levels").c_str(), 0755);
    for (int i = 0; i < kLevels; ++i) {
      const int k = (i * 7919) % kLevels;
      char name[64];
      snprintf(name, sizeof(name), "%s/Levels/%c%c%02d.%s", dir.c_str(), (k % 2 ? 'a' : 'A') + k % 26,
               'A' + (k / 26) % 26, k % 100, i % 3 ? "plb" : "PLB");
      if (FILE* f = fopen(name, "wb")) fclose(f);
    }
    files.AddReadPath(dir.c_str(), true);
    files.SetWritePath(dir.c_str());
    previous = gFile;
    gFile = &files;
  }
  ~LevelFolder() {
    gFile = previous;
    if (system(("rm -rf '" + dir + "'").c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
  }
  std::string dir;
  EFileManager files;
  EFileManager* previous = nullptr;
};

LevelFolder& Folder() {
  static LevelFolder folder;
  return folder;
}

void BM_RefreshLevelMenu(benchmark::State& state) {
  Folder();
  ELevelPage page;
  for (auto _ : state) {
    page.RefreshLevelMenu();
    benchmark::DoNotOptimize(page.GetNumGroups());
  }
  state.SetItemsProcessed(state.iterations() * kLevels);
}
BENCHMARK(BM_RefreshLevelMenu);

void BM_ListAndSortNames(benchmark::State& state) {
  Folder();
  for (auto _ : state) {
    EArray<EString> names;
    gFile->GetDirectory(names, "Levels", "*.plb", kFILELOC_ReadPaths);
    std::vector<const char*> sorted;
    for (int i = 0; i < names.Num(); ++i) sorted.push_back(*names[i]);
    std::sort(sorted.begin(), sorted.end(), [](const char* a, const char* b) { return strcasecmp(a, b) < 0; });
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(state.iterations() * kLevels);
}
BENCHMARK(BM_ListAndSortNames);

const std::vector<benchratios::Ratio> kRatios = {
    {"level directory refresh / list and sort (target <= 3)", "BM_RefreshLevelMenu", "BM_ListAndSortNames"},
};

}  // namespace

int main(int argc, char** argv) { return benchratios::RunAndPrintRatios(argc, argv, kRatios); }

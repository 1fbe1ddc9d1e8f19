#include "TWUtil/TWUnixCompat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

static inline unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

int AsciiCaseCompare(const char* a, const char* b) {
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
  for (;; ++pa, ++pb) {
    unsigned char ca = AsciiLower(*pa), cb = AsciiLower(*pb);
    if (ca != cb || ca == 0) return (int)ca - (int)cb;
  }
}

namespace {

// Game data looks the same names up again and again, most of them in no
// folder on disk (they live in the package), and each miss reads a whole
// folder. The entries of a folder that has not changed since it was read are
// kept, in the order the folder gave them. A folder counts as unchanged while
// its identity, size and both change times are those of the reading; and a
// reading is kept only when the folder's last change was clearly before it,
// since the file system stamps changes with a coarse clock: a change in the
// same tick as the reading would otherwise leave the stamps as they were.
// Stamps in whole seconds come from a file system whose clock ticks in
// seconds (two, on some): there the last change must be over two seconds old.
struct FolderListing {
  struct timespec mtime, ctime;
  off_t size;
  std::vector<std::string> names;
};

std::mutex g_listingLock;
// Never destroyed: names are still repaired while the program's statics go.
std::map<std::pair<dev_t, ino_t>, FolderListing>& Listings() {
  static auto* s_pListings = new std::map<std::pair<dev_t, ino_t>, FolderListing>;
  return *s_pListings;
}
constexpr size_t kMAX_LISTINGS = 256;
constexpr long long kSETTLED_NS = 100LL * 1000 * 1000;
constexpr long long kSETTLED_WHOLE_SECONDS_NS = 2100LL * 1000 * 1000;

bool SameStamp(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SettledBefore(const struct timespec& change, const struct timespec& now, long long settleNs) {
  long long ns = (long long)(now.tv_sec - change.tv_sec) * 1000000000LL + (now.tv_nsec - change.tv_nsec);
  return ns > settleNs;
}

// Finds the first entry of dirName equal to component ignoring case and
// copies its spelling over component. False when there is none or the
// folder cannot be read.
bool MatchInFolder(const char* dirName, char* component) {
  struct stat st;
  if (stat(dirName, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const std::pair<dev_t, ino_t> key(st.st_dev, st.st_ino);
  {
    std::lock_guard<std::mutex> lock(g_listingLock);
    auto it = Listings().find(key);
    if (it != Listings().end()) {
      const FolderListing& l = it->second;
      if (SameStamp(l.mtime, st.st_mtim) && SameStamp(l.ctime, st.st_ctim) && l.size == st.st_size) {
        for (const std::string& name : l.names)
          if (AsciiCaseCompare(name.c_str(), component) == 0) {
            memcpy(component, name.data(), strlen(component));
            return true;
          }
        return false;
      }
      Listings().erase(it);
    }
  }

  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  DIR* dir = opendir(dirName);
  if (!dir) return false;
  FolderListing listing;
  listing.mtime = st.st_mtim;
  listing.ctime = st.st_ctim;
  listing.size = st.st_size;
  bool found = false;
  while (struct dirent* entry = readdir(dir)) {
    // ASCII case folding keeps the length, so the spelling fits in place.
    if (!found && AsciiCaseCompare(entry->d_name, component) == 0) {
      memcpy(component, entry->d_name, strlen(component));
      found = true;
    }
    listing.names.emplace_back(entry->d_name);
  }
  closedir(dir);
  const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
  const long long settleNs = wholeSeconds ? kSETTLED_WHOLE_SECONDS_NS : kSETTLED_NS;
  if (SettledBefore(st.st_mtim, now, settleNs) && SettledBefore(st.st_ctim, now, settleNs)) {
    std::lock_guard<std::mutex> lock(g_listingLock);
    if (Listings().size() >= kMAX_LISTINGS) Listings().clear();
    Listings()[key] = std::move(listing);
  }
  return found;
}

}  // namespace

// Repairs the last component of path in place. Succeeds when the path exists
// as it is or when its directory holds an entry equal to the component
// ignoring case, whose spelling then replaces the component.
static bool RepairLastComponent(char* path) {
  if (access(path, F_OK) == 0) return true;

  char* slash = strrchr(path, '/');
  char* component = path;
  const char* dirName = ".";
  if (slash) {
    component = slash + 1;
    *slash = '\0';
    dirName = (slash == path) ? "/" : path;
  }
  bool found = MatchInFolder(dirName, component);
  if (slash) *slash = '/';
  return found;
}

char* convertUnixFilename(char* destination, const char* source) {
  if (!destination) return destination;
  if (!source) {
    destination[0] = '\0';
    return destination;
  }
  size_t i = 0;
  for (; source[i]; ++i) destination[i] = (source[i] == '\\') ? '/' : source[i];
  destination[i] = '\0';

  if (destination[0] == '\0' || access(destination, F_OK) == 0) return destination;

  char* original = strdup(destination);
  if (!original) return destination;

  for (char* p = strchr(destination + 1, '/'); p; p = strchr(p + 1, '/')) {
    *p = '\0';
    bool repaired = RepairLastComponent(destination);
    *p = '/';
    if (!repaired) {
      free(original);
      return destination;
    }
  }
  if (RepairLastComponent(destination) && strcmp(original, destination) != 0)
    fprintf(stderr, "QUILLOMAR UNIX FILENAME: corrected '%s' to '%s'\n", original, destination);
  free(original);
  return destination;
}

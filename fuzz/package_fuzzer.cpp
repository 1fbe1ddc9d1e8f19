// Mounts the input as a package, then looks up, lists and reads every file
// it names.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzTempPath.h"
#include "TWUtil/EPackageFile.h"

namespace {

std::string TempPath() { return FuzzTempPath("quillomar-fuzz", ".pkg"); }

// Collects the directory paths of the trie that end at a node with files.
void CollectDirectories(const EPackageFile::Directory* d, unsigned node, std::string& prefix,
                        std::vector<std::string>& out) {
  const EPackageFile::TrieNode& t = d->nodes[node];
  // The lo and hi children are alternatives for this same character position, so they are visited
  // before t.ch joins the prefix; eq continues with the next character, after it. Index 0 means no
  // child, as node 0 is the root.
  if (t.lo) CollectDirectories(d, t.lo, prefix, out);
  if (t.hi) CollectDirectories(d, t.hi, prefix, out);
  prefix.push_back((char)t.ch);
  if (t.firstFile < t.endFile) out.push_back(prefix);
  if (t.eq) CollectDirectories(d, t.eq, prefix, out);
  // Every call leaves the prefix as it found it, which the caller's remaining branches rely on.
  prefix.pop_back();
}

void ReadAll(EPackageFile::Directory* d, EPackageFile::FileEntry* f) {
  if (f->cmpCode != 0) return;  // compressed entries are fatal to read by design
  EFile* file = EPackageFile::OpenFile(d, f);
  if (!file) return;
  char buf[256];
  int size = file->GetFilesize();
  for (int done = 0; done < size && done < 4096;) {
    int got = file->Read(buf, sizeof(buf));
    // Ends the loop when the data runs out before the size the file reports; without it, done
    // would stop growing and the loop would not end.
    if (got <= 0) break;
    done += got;
  }
  file->Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TempPath();
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return 0;
  if (size) fwrite(data, 1, size, out);
  fclose(out);

  EPackageFile::Directory* d = EPackageFile::Mount(path.c_str());
  if (d) {
    std::vector<std::string> dirs;
    std::string prefix;
    // An empty trie has no node 0 to start from.
    if (d->nodeCount) CollectDirectories(d, 0, prefix, dirs);
    for (const std::string& dir : dirs) {
      std::string listed = dir + "/";
      for (EPackageFile::FileEntry* f = EPackageFile::FindFirstFileInSubdir(d, listed.c_str()); f;
           f = EPackageFile::FindNextFileInSameSubdir(d, f)) {
        // Rebuilds the full path for the lookup: directory "a", name "b" and extension "txt" give
        // "a/b.txt"; an empty extension adds no dot.
        std::string name = dir + "/" + EPackageFile::GetNameOfFile(d, f);
        const char* ext = EPackageFile::GetExtensionOfFile(d, f);
        if (*ext) name += std::string(".") + ext;
        EPackageFile::FileEntry* found = EPackageFile::FindFileEntry(d, name.c_str());
        // The lookup may find nothing or an entry other than f, so the listed entry is read as
        // well.
        if (found) ReadAll(d, found);
        ReadAll(d, f);
        unsigned offset, length;
        EPackageFile::GetDirectAccessDetailsForFile(d, f, &offset, &length);
      }
    }
    // Fixed paths are looked up even when no directory was collected; the second has a backslash
    // and non-ASCII bytes.
    EPackageFile::FindFileEntry(d, "scripts/boot.lua");
    EPackageFile::FindFileEntry(d, "Levels\\\xc3\xa9t\xc3\xa9.plb");
    EPackageFile::Unmount(d);
  }
  return 0;
}

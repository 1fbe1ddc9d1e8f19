/*
 * Tests reading and writing of package files: a header and directory block followed by the
 * contents of the packed files. Most tests build a package with EPackageWriter in a temporary
 * directory, mount it, and look up or read entries through EPackageFile. Others change bytes of a
 * finished package, to check that Mount refuses a damaged directory and that compressed entries
 * cannot be read. Mounted directories, the four file accessors and the master package are
 * process-wide state, so the fixture records each mount and undoes it after the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "FileTestSupport.h"
#include "TWUtil/EPackageFile.h"
#include "TWUtil/EPackageWriter.h"

using filetest::TempDir;

namespace {


// The value is assembled byte by byte, lowest first, so the result does not depend on the byte
// order or alignment rules of the machine.
uint32_t GetLE32(const std::vector<unsigned char>& b, size_t at) {
  return (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}
void PutLE32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (8 * i));
}
void PutLE16(std::vector<unsigned char>& b, size_t at, unsigned v) {
  b[at] = (unsigned char)v;
  b[at + 1] = (unsigned char)(v >> 8);
}

class PackageTest : public ::testing::Test {
protected:
  // Runs even when an ASSERT has ended a test early, so neither a mount nor an accessor still in
  // use carries over into the next test.
  void TearDown() override {
    for (EPackageFile::Directory* d : m_mounted) EPackageFile::Unmount(d);
    for (auto& a : g_EPackageFileAccessor) {
      a.m_d = nullptr;
      a.m_f = nullptr;
    }
  }

  // Writes a package of the given files; path -> contents.
  std::string Build(const char* name, const std::vector<std::pair<std::string, std::string>>& files) {
    EPackageWriter w;
    // The length is passed separately, so contents may be empty or hold zero bytes. EXPECT reports
    // a refused file but lets the build go on.
    for (const auto& f : files) EXPECT_TRUE(w.AddFile(f.first.c_str(), f.second.data(), (unsigned)f.second.size())) << w.GetError();
    std::string path = m_dir / name;
    EXPECT_TRUE(w.Write(path.c_str())) << w.GetError();
    return path;
  }

  EPackageFile::Directory* Mount(const std::string& path) {
    EPackageFile::Directory* d = EPackageFile::Mount(path.c_str());
    // Only successful mounts are recorded, so tests can call this with packages that must be
    // refused and TearDown never unmounts a null.
    if (d) m_mounted.push_back(d);
    return d;
  }
  void Unmount(EPackageFile::Directory* d) {
    // The directory is taken off the list before it is unmounted, otherwise TearDown would unmount
    // it a second time.
    for (size_t i = 0; i < m_mounted.size(); ++i)
      if (m_mounted[i] == d) m_mounted.erase(m_mounted.begin() + i);
    EPackageFile::Unmount(d);
  }

  std::string ReadEntry(EPackageFile::Directory* d, const char* name) {
    EPackageFile::FileEntry* f = EPackageFile::FindFileEntry(d, name);
    // A marker text tells an absent entry apart from one that exists but is empty, which returns
    // an empty string.
    if (!f) return "<missing>";
    std::string out(f->size, '\0');
    int got = EPackageFile::ReadSync(d, f, 0, &out[0], f->size);
    // A failed read leaves an empty string, so a negative result never becomes a huge length.
    out.resize(got > 0 ? got : 0);
    return out;
  }

  TempDir m_dir;
  std::vector<EPackageFile::Directory*> m_mounted;
};

// The set holds the cases that lookups could confuse: a path with capitals and a backslash, two
// entries differing only in extension, one with no extension, and the same name in two
// directories. Several tests depend on these seven entries, so check them when changing the list.
const std::vector<std::pair<std::string, std::string>> kSampleFiles = {
    {"Scripts\\Boot.lua", "print('boot')"},
    {"scripts/boot.txt", "boot text"},
    {"scripts/a.lua", "a"},
    {"levels/l1/foo.plb", "level one"},
    {"levels/l1/noext", "no extension"},
    {"levels/l2/foo.plb", "level two"},
    {"data/ten.bin", "0123456789"},
};

TEST_F(PackageTest, LookupsIgnoreCaseAcceptBackslashesAndNeedExactParts) {
  EPackageFile::Directory* d = Mount(Build("a.pkg", kSampleFiles));
  ASSERT_NE(nullptr, d);

  EPackageFile::FileEntry* boot = EPackageFile::FindFileEntry(d, "Scripts\\Boot.LUA");
  ASSERT_NE(nullptr, boot);
  // The entry was added as Boot but is stored in lower case, without directory or extension, which
  // are kept apart from the name.
  EXPECT_STREQ("boot", EPackageFile::GetNameOfFile(d, boot));
  EXPECT_STREQ("lua", EPackageFile::GetExtensionOfFile(d, boot));
  EXPECT_EQ("print('boot')", ReadEntry(d, "scripts/boot.lua"));
  // Entries that differ only in extension are both found.
  EXPECT_EQ("boot text", ReadEntry(d, "SCRIPTS/BOOT.TXT"));
  EXPECT_EQ("level one", ReadEntry(d, "levels/l1/foo.plb"));
  EXPECT_EQ("level two", ReadEntry(d, "levels\\L2\\foo.plb"));
  EXPECT_EQ("no extension", ReadEntry(d, "levels/l1/noext"));

  const char* missing[] = {
      "boot.lua",           // top level: no directory part
      "scripts/boot",       // no extension, but the entry has one
      "levels/l1/noext.x",  // extension, but the entry has none
      "script/boot.lua",    // directory is a prefix of one in the package
      "scriptsx/boot.lua",  // directory extends one in the package
      "levels/boot.lua",    // directory without files of its own
      "scripts/zzz.lua",
      "",
  };
  for (const char* name : missing) EXPECT_EQ(nullptr, EPackageFile::FindFileEntry(d, name)) << name;
}

TEST_F(PackageTest, ManyDirectoriesAndFilesAreAllFound) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int dir = 0; dir < 120; ++dir) {
    for (int f = 0; f < 5; ++f) {
      char name[64];
      // Produces 600 files in 120 directories. The term f * 7 % 5 gives the order 0, 2, 4, 1, 3,
      // so the names reach the writer unsorted. For dir 8 and f 1 the path is d1/sub8/f02.a.
      snprintf(name, sizeof(name), "d%d/sub%d/f%02d.%s", dir % 7, dir, f * 7 % 5, f % 2 ? "a" : "bb");
      // Each file contains its own path, so a lookup that lands on the wrong entry is noticed by
      // its contents.
      files.push_back({name, name});
    }
  }
  EPackageFile::Directory* d = Mount(Build("many.pkg", files));
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(files.size(), d->hdr.fileCount);
  for (const auto& f : files) EXPECT_EQ(f.second, ReadEntry(d, f.first.c_str()));
}

TEST_F(PackageTest, ListingWalksOneDirectoryInOrder) {
  EPackageFile::Directory* d = Mount(Build("a.pkg", kSampleFiles));
  ASSERT_NE(nullptr, d);
  std::vector<std::string> names;
  // The first call uses only the directory part of the path, and the following ones stop with null
  // at the end of that directory. The order is by name, then extension, whatever order the files
  // were added in.
  for (EPackageFile::FileEntry* f = EPackageFile::FindFirstFileInSubdir(d, "Scripts\\"); f;
       f = EPackageFile::FindNextFileInSameSubdir(d, f)) {
    names.push_back(std::string(EPackageFile::GetNameOfFile(d, f)) + "." + EPackageFile::GetExtensionOfFile(d, f));
  }
  EXPECT_EQ((std::vector<std::string>{"a.lua", "boot.lua", "boot.txt"}), names);
  // Without a trailing separator the path names its parent, here the top.
  EXPECT_EQ(nullptr, EPackageFile::FindFirstFileInSubdir(d, "scripts"));
  EXPECT_NE(nullptr, EPackageFile::FindFirstFileInSubdir(d, "scripts/anything"));
  EXPECT_EQ(nullptr, EPackageFile::FindNextFileInSameSubdir(d, nullptr));
}

TEST_F(PackageTest, NamesWithBytesAbove127AreFound) {
  // Where plain char is signed, the byte 0xc3 is negative and sorts before the letter z; as an
  // unsigned byte it sorts after it. Writer and lookup must agree on one order, which having both
  // directories in the package puts to the test.
  EPackageFile::Directory* d = Mount(Build("u.pkg", {{"z/a.txt", "z"}, {"\xc3\xa9t\xc3\xa9/\xc3\xa0.txt", "accent"}}));
  ASSERT_NE(nullptr, d);
  EXPECT_EQ("accent", ReadEntry(d, "\xc3\xa9t\xc3\xa9/\xc3\xa0.txt"));
  EXPECT_EQ("z", ReadEntry(d, "Z/A.TXT"));
}

TEST_F(PackageTest, AccessorReadsSeeksAndSizes) {
  EPackageFile::Directory* d = Mount(Build("a.pkg", kSampleFiles));
  ASSERT_NE(nullptr, d);
  EFile* f = EPackageFile::OpenFile(d, EPackageFile::FindFileEntry(d, "data/ten.bin"));
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(nullptr, f->GetFilename());
  EXPECT_EQ(10, f->GetFilesize());
  EXPECT_EQ(8, f->Seek(8, SEEKTYPE_Begin));
  char buf[8] = {};
  // Only two of the ten bytes remain after offset 8, so the read is cut short and returns 2. The
  // next one, at the end, returns 0.
  EXPECT_EQ(2, f->Read(buf, 4));
  EXPECT_EQ(0, memcmp(buf, "89", 2));
  EXPECT_EQ(0, f->Read(buf, 4));
  // The position is 10 after the reads, so moving by -7 gives 3, and the new position is what Seek
  // returns.
  EXPECT_EQ(3, f->Seek(-7, SEEKTYPE_Current));
  // This overload takes an item size and a count and returns whole items: one item of three bytes,
  // not 3.
  EXPECT_EQ(1, f->Read(buf, 3u, 1u));
  EXPECT_EQ(0, memcmp(buf, "345", 3));
  EXPECT_EQ(50, f->Seek(50, SEEKTYPE_Begin));  // beyond the end is accepted
  EXPECT_EQ(0, f->Read(buf, 1));
  EXPECT_EQ(0, f->GetFiletime());
  EXPECT_FALSE(f->SetWriteFiletime(1));
  f->Close();
}

// Short reads are served from a stretch of the file read ahead; whatever the
// mix of files, offsets and lengths, every read returns the entry's own bytes.
TEST_F(PackageTest, InterleavedReadsOfAnyLengthReturnEachEntrysBytes) {
  std::vector<std::pair<std::string, std::string>> files;
  uint32_t seed = 12345;
  // The sizes lie on both sides of 65536, the length around which many of the reads below are
  // placed.
  for (size_t size : {size_t(3), size_t(50000), size_t(70000), size_t(200000)}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
      // A fixed seed makes the contents repeatable, and varied bytes make data from a wrong offset
      // or file very unlikely to match.
      seed = seed * 1664525u + 1013904223u;
      c = (char)(seed >> 24);
    }
    files.emplace_back("data/f" + std::to_string(size) + ".bin", bytes);
  }
  EPackageFile::Directory* d = Mount(Build("big.pkg", files));
  ASSERT_NE(nullptr, d);

  // (file, offset, length): forwards, backwards, across the read-ahead's
  // edges, longer than it, past the end, alternating between files.
  const struct { int file; unsigned offset, length; } reads[] = {
      {1, 0, 4},       {1, 4, 100},     {2, 0, 8},       {1, 104, 65000}, {1, 65104, 40},
      {2, 69990, 20},  {3, 0, 70000},   {3, 65530, 12},  {3, 131000, 1},  {3, 10, 65536},
      {0, 0, 3},       {0, 1, 10},      {3, 199990, 64}, {1, 49999, 5},   {2, 65535, 2},
      {3, 65536, 65535}, {1, 30, 30},   {3, 200000, 4},  {2, 1000, 10},   {2, 500, 10},
  };
  for (const auto& r : reads) {
    const std::string& want = files[(size_t)r.file].second;
    EPackageFile::FileEntry* f = EPackageFile::FindFileEntry(d, files[(size_t)r.file].first.c_str());
    ASSERT_NE(nullptr, f);
    std::string got(r.length, '\0');
    int n = EPackageFile::ReadSync(d, f, r.offset, &got[0], r.length);
    // Works out the length by clipping at the end of the entry. File 3 has 200000 bytes, so 64
    // bytes at 199990 give 10, and a read at 200000 gives 0.
    size_t expected = r.offset >= want.size() ? 0 : std::min<size_t>(r.length, want.size() - r.offset);
    ASSERT_EQ((int)expected, n) << "file " << r.file << " at " << r.offset << " for " << r.length;
    // For a read past the end the offset is left out, so that no pointer beyond the string is
    // formed. Zero bytes are then compared.
    EXPECT_EQ(0, memcmp(got.data(), want.data() + (expected ? r.offset : 0), expected))
        << "file " << r.file << " at " << r.offset << " for " << r.length;
  }

  // Two accessors reading their files a few bytes at a time, in turns.
  EFile* a = EPackageFile::OpenFile(d, EPackageFile::FindFileEntry(d, files[2].first.c_str()));
  EFile* b = EPackageFile::OpenFile(d, EPackageFile::FindFileEntry(d, files[3].first.c_str()));
  ASSERT_TRUE(a && b);
  std::string ra, rb;
  char buf[7];
  // The inner read reuses got, but the loop condition assigns it again from the first file, so
  // only the end of that file ends the loop.
  for (int got; (got = a->Read(buf, 7)) > 0;) {
    ra.append(buf, (size_t)got);
    if ((got = b->Read(buf, 5)) > 0) rb.append(buf, (size_t)got);
  }
  a->Close();
  b->Close();
  EXPECT_TRUE(ra == files[2].second);
  EXPECT_TRUE(rb == files[3].second.substr(0, rb.size()));
  // The first file takes 70000 / 7 = 10000 turns, and the second yields 5 bytes in each, hence
  // 50000. It is not read to its end, so only that prefix is compared above.
  EXPECT_EQ(50000u, rb.size());
}

TEST_F(PackageTest, FifthSimultaneousOpenIsRefusedUntilOneCloses) {
  EPackageFile::Directory* d = Mount(Build("a.pkg", kSampleFiles));
  ASSERT_NE(nullptr, d);
  EPackageFile::FileEntry* e = EPackageFile::FindFileEntry(d, "data/ten.bin");
  EFile* open[4];
  for (EFile*& f : open) {
    f = EPackageFile::OpenFile(d, e);
    ASSERT_NE(nullptr, f);
  }
  // Captured so that the message about the refused open can be checked.
  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, EPackageFile::OpenFile(d, e));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Too many package files open"));
  open[2]->Close();
  EFile* again = EPackageFile::OpenFile(d, e);
  // Closing frees the accessor for reuse, and the next open gets the same object back. The final
  // loop therefore closes it through open[2], and closing again separately would be a second
  // close.
  EXPECT_EQ(open[2], again);
  for (EFile* f : open) f->Close();
}

TEST_F(PackageTest, AccessorMisuseIsFatal) {
  EPackageFile::Directory* d = Mount(Build("a.pkg", kSampleFiles));
  ASSERT_NE(nullptr, d);
  EPackageFile::FileEntry* e = EPackageFile::FindFileEntry(d, "data/ten.bin");
  // Each misuse happens in a child process, so the accessors opened there do not use up the ones
  // in this process.
  EXPECT_EXIT(EPackageFile::OpenFile(d, e)->Seek(0, SEEKTYPE_End), testing::ExitedWithCode(255), "");
  EXPECT_EXIT(EPackageFile::OpenFile(d, e)->Write("x", 1), testing::ExitedWithCode(255), "");
  // An accessor that has not been opened has no directory, which is what the failed check on m_d
  // reports.
  EXPECT_EXIT(g_EPackageFileAccessor[0].Read(nullptr, 1), testing::ExitedWithCode(255), "m_d");
}

TEST_F(PackageTest, FirstMountIsTheMasterPackage) {
  std::string a = Build("a.pkg", kSampleFiles);
  std::string b = Build("b.pkg", {{"x/y.z", "other"}});
  EPackageFile::Directory* da = Mount(a);
  EPackageFile::Directory* db = Mount(b);
  ASSERT_TRUE(da && db);
  EXPECT_STREQ(a.c_str(), EPackageFile::GetMasterPackageFileName());

  unsigned offset = 0, size = 0;
  // Direct access is offered for the master package only: for the second mount there is no file
  // name, and the handle below is 0.
  EXPECT_EQ(nullptr, EPackageFile::GetDirectAccessDetailsForFile(db, EPackageFile::FindFileEntry(db, "x/y.z"), &offset, &size));
  EXPECT_EQ(0, EPackageFile::GetAsyncHandle(db));
  EPackageFile::FileEntry* ten = EPackageFile::FindFileEntry(nullptr, "data/ten.bin");  // null: the master
  ASSERT_NE(nullptr, ten);
  EXPECT_STREQ(a.c_str(), EPackageFile::GetDirectAccessDetailsForFile(da, ten, &offset, &size));
  EXPECT_EQ(10u, size);
  int fd = EPackageFile::GetAsyncHandle(nullptr);
  ASSERT_GT(fd, 0);
  char buf[10];
  // The offset counts from the start of the package file, so the bytes can be read straight from
  // the handle. Using pread leaves the handle's own file position unmoved.
  ASSERT_EQ(10, pread(fd, buf, 10, offset));
  EXPECT_EQ(0, memcmp(buf, "0123456789", 10));

  Unmount(da);
  EXPECT_EQ(nullptr, EPackageFile::GetMasterPackageFileName());
  // The package still mounted does not take over as master. With no master, a null directory finds
  // nothing, even for a path the other package holds.
  EXPECT_EQ(nullptr, EPackageFile::FindFileEntry(nullptr, "x/y.z"));
  EXPECT_EQ(0, EPackageFile::GetAsyncHandle(nullptr));
}

TEST_F(PackageTest, CompressedEntryIsFatalToRead) {
  std::string path = Build("c.pkg", {{"d/f.bin", "abc"}});
  std::vector<unsigned char> bytes = filetest::ReadBytes(path);
  // Entries begin right after the 512-byte header, and this is the first byte of the first one.
  // Mount still accepts such a package; the check comes only when the entry is read.
  bytes[512] = 1;  // cmpCode of entry 0
  filetest::WriteBytes(path, bytes);
  EPackageFile::Directory* d = Mount(path);
  ASSERT_NE(nullptr, d);
  char buf[4];
  EXPECT_EXIT(EPackageFile::ReadSync(d, EPackageFile::FindFileEntry(d, "d/f.bin"), 0, buf, 3),
              testing::ExitedWithCode(255), "cmpCode == 0");
}

// Damages a valid package in one way and expects Mount to refuse it.
struct Damage {
  const char* what;
  void (*apply)(std::vector<unsigned char>& b);
};

// Header fields patched here are the version at 4, directory size at 8, entry count at 12, trie
// offset at 16 and extension offset at 28. Entries take 16 bytes each from offset 512, and trie
// nodes 12 bytes. For the overflow case the count is 0x0FFFFFE1: times 16 it is 0xFFFFFE10, and
// adding the 512-byte header wraps to 16 in 32 bits, which would look small enough to fit.
const Damage kDamages[] = {
    {"shorter than a header", [](std::vector<unsigned char>& b) { b.resize(511); }},
    {"other magic", [](std::vector<unsigned char>& b) { b[0] = 'X'; }},
    {"version 2", [](std::vector<unsigned char>& b) { PutLE32(b, 4, 2); }},
    {"directory above 1 MiB", [](std::vector<unsigned char>& b) { PutLE32(b, 8, 0x100001); }},
    {"directory smaller than its entries", [](std::vector<unsigned char>& b) { PutLE32(b, 12, GetLE32(b, 8) / 16); }},
    {"entry count that overflows 32 bits", [](std::vector<unsigned char>& b) { PutLE32(b, 12, 0x10000000u - 32 + 1); }},
    {"trie beyond the directory", [](std::vector<unsigned char>& b) { PutLE32(b, 16, GetLE32(b, 8) + 1); }},
    {"directory beyond the end of the file", [](std::vector<unsigned char>& b) { b.resize(GetLE32(b, 8) - 1); }},
    {"name offset beyond the directory", [](std::vector<unsigned char>& b) { PutLE32(b, 512 + 4, 0x7fffffff); }},
    {"extension offset beyond the directory",
     [](std::vector<unsigned char>& b) { PutLE32(b, 28, GetLE32(b, 8) - 10); b[512 + 1] = 255; }},
    {"file data beyond the end", [](std::vector<unsigned char>& b) { PutLE32(b, 512 + 12, 0x100000); }},
    {"data offset that wraps", [](std::vector<unsigned char>& b) { PutLE32(b, 512 + 8, 0xfffffff0u); }},
    {"trie child outside the directory", [](std::vector<unsigned char>& b) { PutLE16(b, GetLE32(b, 16) + 2, 0xffff); }},
    {"trie loop", [](std::vector<unsigned char>& b) { PutLE16(b, GetLE32(b, 16) + 12 + 6, 1); }},
    {"trie range beyond the entries", [](std::vector<unsigned char>& b) {
       size_t at = GetLE32(b, 16);
       // Steps through the directory block in 12-byte nodes and writes 500 to the last field of
       // each, well above the seven entries in the sample package.
       for (size_t n = at; n + 12 <= GetLE32(b, 8); n += 12) PutLE16(b, n + 10, 500);
     }},
};

TEST_F(PackageTest, DamagedPackagesAreRefused) {
  std::string good = Build("good.pkg", kSampleFiles);
  const std::vector<unsigned char> original = filetest::ReadBytes(good);
  {
    EPackageFile::Directory* d = Mount(good);
    ASSERT_NE(nullptr, d) << "the undamaged package mounts";
    // The good package must be unmounted here, or it would still be the master when the last check
    // of this test expects none.
    Unmount(d);
  }
  for (const Damage& damage : kDamages) {
    // Each case starts from a fresh copy, so the damages do not add up and a refusal can be traced
    // to one change.
    std::vector<unsigned char> bytes = original;
    damage.apply(bytes);
    std::string path = m_dir / "bad.pkg";
    filetest::WriteBytes(path, bytes);
    // Anything Mount prints about the bad package is captured and dropped to keep the test output
    // readable.
    testing::internal::CaptureStderr();
    EPackageFile::Directory* d = Mount(path);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, d) << damage.what;
  }
  EXPECT_EQ(nullptr, Mount(m_dir / "missing.pkg"));
  // A refused mount must leave no trace: none of the failures may have become the master package.
  EXPECT_EQ(nullptr, EPackageFile::GetMasterPackageFileName());
}

TEST_F(PackageTest, WriterLaysOutTheDirectoryBlock) {
  // The files are given out of order on purpose, and one has neither extension nor contents, so
  // sorting and empty fields are both visible in the result.
  std::string path = Build("layout.pkg", {{"b/y.txt", "YY"}, {"a/x.lua", "X"}, {"a/x", ""}, {"b/a.txt", "A"}});
  std::vector<unsigned char> b = filetest::ReadBytes(path);
  ASSERT_GE(b.size(), 512u);
  EXPECT_EQ(0, memcmp(b.data(), "ZPKG", 4));
  EXPECT_EQ(1u, GetLE32(b, 4));
  uint32_t dirSize = GetLE32(b, 8);
  EXPECT_EQ(4u, GetLE32(b, 12));
  uint32_t names = GetLE32(b, 24), exts = GetLE32(b, 28);
  ASSERT_LE(dirSize, b.size());
  // Entries sorted by directory, name, extension; data follows the
  // directory block in entry order.
  const char* expected[][3] = {{"x", "", ""}, {"x", "lua", "X"}, {"a", "txt", "A"}, {"y", "txt", "YY"}};
  uint16_t dirIndex[4];
  for (int i = 0; i < 4; ++i) {
    // Within an entry, byte 1 is the extension's offset from the extension table, bytes 2 and 3
    // the directory index, and the words at 4, 8 and 12 hold the name offset, data offset and
    // size. Name offsets count from the name table, but data offsets from the start of the file.
    size_t at = 512 + 16 * i;
    EXPECT_EQ(0, b[at]);
    EXPECT_STREQ(expected[i][0], (const char*)&b[names + GetLE32(b, at + 4)]);
    EXPECT_STREQ(expected[i][1], (const char*)&b[exts + b[at + 1]]);
    dirIndex[i] = (uint16_t)(b[at + 2] | (b[at + 3] << 8));
    uint32_t off = GetLE32(b, at + 8), size = GetLE32(b, at + 12);
    EXPECT_GE(off, dirSize);
    // File data has no terminating zero, so the string is built from the stored size, unlike the
    // names above.
    EXPECT_EQ(std::string(expected[i][2]), std::string((const char*)&b[off], size));
  }
  // Entries of one directory share an index: the first two belong to a, the last two to b.
  EXPECT_EQ(dirIndex[0], dirIndex[1]);
  EXPECT_NE(dirIndex[1], dirIndex[2]);
  EXPECT_EQ(dirIndex[2], dirIndex[3]);
}

TEST_F(PackageTest, WriterRefusesWhatCannotBeLookedUp) {
  EPackageWriter w;
  // Lookups need a directory part, so a file at the top level could never be found and is refused
  // when it is added.
  EXPECT_FALSE(w.AddFile("top.txt", "x", 1));
  EXPECT_TRUE(w.AddFile("Dir/File.TXT", "x", 1));
  // Case and slash direction are ignored when comparing, so this is the same path as the one
  // before it despite its different spelling and contents.
  EXPECT_FALSE(w.AddFile("dir\\file.txt", "y", 1)) << "the same entry twice";
  EXPECT_NE(std::string::npos, std::string(w.GetError()).find("twice"));
}

TEST_F(PackageTest, WriterPacksAFolderTree) {
  // README lies directly in the packed folder and so has no directory part. AddFolder skips it and
  // carries on, where AddFile would report a failure.
  filetest::WriteText(m_dir / "src/README", "skipped");
  filetest::WriteText(m_dir / "src/Scripts/Boot.lua", "boot");
  filetest::WriteText(m_dir / "src/Levels/A/b.plb", "deep");
  filetest::WriteText(m_dir / "src/Levels/empty.bin", "");
  EPackageWriter w;
  ASSERT_TRUE(w.AddFolder((m_dir / "src/").c_str())) << w.GetError();
  EXPECT_EQ(3, w.GetNumFiles());
  ASSERT_EQ(1, w.GetNumSkipped());
  // The skipped path is given relative to the packed folder, without the src part.
  EXPECT_STREQ("README", w.GetSkipped(0));
  std::string path = m_dir / "src.pkg";
  ASSERT_TRUE(w.Write(path.c_str())) << w.GetError();
  EPackageFile::Directory* d = Mount(path);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ("boot", ReadEntry(d, "scripts/boot.lua"));
  EXPECT_EQ("deep", ReadEntry(d, "Levels/A/B.plb"));
  // An empty file is still an entry: a missing one would give the marker text from ReadEntry
  // instead.
  EXPECT_EQ("", ReadEntry(d, "levels/empty.bin"));
}

TEST_F(PackageTest, EmptyPackageMountsAndFindsNothing) {
  // A package without files is valid, so Mount has to accept a count of zero, and searches must
  // return null instead of reading a first entry that is not there.
  EPackageFile::Directory* d = Mount(Build("empty.pkg", {}));
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(nullptr, EPackageFile::FindFileEntry(d, "a/b.c"));
  EXPECT_EQ(nullptr, EPackageFile::FindFirstFileInSubdir(d, "a/"));
}

}  // namespace

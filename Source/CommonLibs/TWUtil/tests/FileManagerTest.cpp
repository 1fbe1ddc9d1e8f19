/*
 * Checks how a file name as the program writes it becomes a file in a package or a folder. Names
 * are first normalised, with separators turned and a leading resource folder removed; then the
 * location argument decides which places are searched, and on disk wrong letter case is repaired.
 * Each test has a temporary folder as its working directory and a new manager, so relative paths
 * and read paths start out empty. The tests compare the resolved path as well as file contents,
 * since the same name may exist in several places with different text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "FileTestSupport.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EPackageWriter.h"
#include "TWUtil/TWUnixCompat.h"

using filetest::TempDir;

namespace {

std::string Repair(const char* name) {
  // Repair changes separators and letter case but not the length, so a buffer the size of the
  // input is enough.
  std::vector<char> buf(strlen(name) + 1);
  convertUnixFilename(buf.data(), name);
  return buf.data();
}

// Takes over the file and closes it, so callers must not use the pointer afterwards. A file that
// did not open gives "<null>", which keeps it apart from an empty one.
std::string FileManagerContents(EFile* f) {
  if (!f) return "<null>";
  std::string s(f->GetFilesize(), '\0');
  int got = f->Read(&s[0], (int)s.size());
  // A failed read may return a negative count, which must not reach resize.
  s.resize(got > 0 ? got : 0);
  f->Close();
  return s;
}

class FileManagerTest : public ::testing::Test {
protected:
  // m_fm is declared last, so the environment and the working directory are already set when the
  // manager is constructed.
  FileManagerTest() : m_env("XDG_DATA_HOME", (m_dir / "xdg").c_str()), m_cwd(m_dir.path()) {}

  // The program's set-up: WorkResource and TestResource, the write path and
  // the package in front.
  void SetUpLikeTheGame() {
    filetest::WriteText(m_dir / "WorkResource/scripts/boot.lua", "disk boot");
    filetest::WriteText(m_dir / "WorkResource/scripts/only_disk.lua", "disk only");
    filetest::WriteText(m_dir / "TestResource/scripts/test.lua", "test resource");
    // boot.lua is both here and on disk with different text, so its contents tell which source
    // answered.
    EPackageWriter w;
    w.AddFile("scripts/boot.lua", "package boot", 12);
    w.AddFile("scripts/only_package.lua", "package only", 12);
    w.AddFile("scripts/notes.txt", "txt", 3);
    // A failed ASSERT leaves only this helper; the calling test would go on.
    ASSERT_TRUE(w.Write("QuillomarData2.pkg")) << w.GetError();
    m_fm.AddReadPath("WorkResource", false);
    m_fm.AddReadPath("TestResource", false);
    m_fm.SetWritePath("WorkResource");
    // Added last, yet searched before both folders.
    m_fm.AddFilePackage("QuillomarData2.pkg");
    ASSERT_EQ(3, m_fm.GetNumReadPaths());
  }

  TempDir m_dir;
  filetest::ScopedEnv m_env;
  filetest::ScopedChdir m_cwd;
  EFileManager m_fm;
};

TEST_F(FileManagerTest, CaseRepairFindsTheFileAndReportsOnce) {
  filetest::WriteText(m_dir / "Levels/Foo.plb", "x");
  testing::internal::CaptureStderr();
  // The separators are turned before the lookup, so the message below already shows the asked name
  // with a forward slash.
  EXPECT_EQ("Levels/Foo.plb", Repair("levels\\foo.PLB"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ("QUILLOMAR UNIX FILENAME: corrected 'levels/foo.PLB' to 'Levels/Foo.plb'\n", err);

  // Exact names and names that cannot be repaired print nothing; a missing
  // last part keeps the folders repaired so far.
  testing::internal::CaptureStderr();
  EXPECT_EQ("Levels/Foo.plb", Repair("Levels/Foo.plb"));
  // The path is repaired part by part. The folder is found and corrected; the last part has no
  // match and stays as asked, which suits a file about to be created.
  EXPECT_EQ("Levels/new.plb", Repair("LEVELS\\new.plb"));
  // Once a folder is missing there is nothing to compare the rest with, so it is left alone.
  EXPECT_EQ("nothere/Foo.plb", Repair("nothere/Foo.plb"));
  EXPECT_EQ("", Repair(""));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());

  // Absolute paths repair below the root.
  testing::internal::CaptureStderr();
  EXPECT_EQ(m_dir / "Levels/Foo.plb", Repair((m_dir / "LEVELS/FOO.PLB").c_str()));
  testing::internal::GetCapturedStderr();
}

// Repairs read a folder once and keep its entries while it is unchanged; a
// file added, renamed or removed afterwards, however soon, is seen by the
// next repair.
TEST_F(FileManagerTest, CaseRepairSeesEveryChangeToAFolderItReadBefore) {
  filetest::WriteText(m_dir / "Levels/Alpha.plb", "x");
  // Let the folder's last change age past the file system's clock tick, so
  // that its entries are kept by the first repair.
  struct stat st;
  ASSERT_EQ(0, stat("Levels", &st));
  for (;;) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds and nanoseconds are joined into one signed number, because the nanosecond difference
    // alone can be negative: 1 s and -900 ms make 100 ms, and the loop goes on waiting.
    long long ns = (long long)(now.tv_sec - st.st_ctim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_ctim.tv_nsec);
    if (ns > 300 * 1000 * 1000LL) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ("Levels/Alpha.plb", Repair("levels/ALPHA.plb"));
  // A miss still repairs the folder part.
  EXPECT_EQ("Levels/none.plb", Repair("levels/none.plb"));

  filetest::WriteText(m_dir / "Levels/Beta.plb", "x");
  EXPECT_EQ("Levels/Beta.plb", Repair("levels/beta.PLB"));
  ASSERT_EQ(0, rename("Levels/Beta.plb", "Levels/Gamma.plb"));
  EXPECT_EQ("Levels/Gamma.plb", Repair("levels/GAMMA.plb"));
  // The file now has another name, so an entry kept from the earlier read would give the wrong
  // answer here.
  EXPECT_EQ("Levels/beta.PLB", Repair("levels/beta.PLB"));
  // Only the letter case changes, so the folder holds as many entries as before and the change
  // cannot be noticed by counting them.
  ASSERT_EQ(0, rename("Levels/Alpha.plb", "Levels/ALPHA.PLB"));
  EXPECT_EQ("Levels/ALPHA.PLB", Repair("levels/alpha.plb"));
  ASSERT_EQ(0, remove("Levels/ALPHA.PLB"));
  EXPECT_EQ("Levels/alpha.plb", Repair("levels/alpha.plb"));
  testing::internal::GetCapturedStderr();
}

TEST_F(FileManagerTest, PackageIsSearchedBeforeTheFolders) {
  SetUpLikeTheGame();
  EPackageFile::Directory* package = nullptr;
  EPackageFile::FileEntry* entry = nullptr;
  // With both out pointers given, a package hit returns the name as asked, with its separators
  // turned, and the entry comes back through the pointers. The lookup ignores case.
  EXPECT_STREQ("Scripts/Boot.LUA", m_fm.GetFullPath("Scripts\\Boot.LUA", kFILELOC_ReadPaths, &package, &entry));
  EXPECT_NE(nullptr, package);
  EXPECT_NE(nullptr, entry);
  EXPECT_EQ("package boot", FileManagerContents(m_fm.Open("Scripts\\Boot.LUA", FILE_READ, kFILELOC_Default)));
  EXPECT_STREQ("WorkResource/scripts/boot.lua", m_fm.GetFullPath("scripts/boot.lua", kFILELOC_ReadDirs));
  EXPECT_EQ("disk boot", FileManagerContents(m_fm.Open("scripts/boot.lua", FILE_READ, kFILELOC_ReadDirs)));
  // Without out pointers a package hit names a file inside the package.
  EXPECT_STREQ("QuillomarData2.pkg/scripts/only_package.lua",
               m_fm.GetFullPath("scripts/only_package.lua", kFILELOC_ReadPaths));
  EXPECT_TRUE(m_fm.Exists("scripts/only_package.lua", kFILELOC_ReadPaths));
  EXPECT_FALSE(m_fm.Exists("scripts/only_package.lua", kFILELOC_ReadDirs));
  EXPECT_FALSE(m_fm.Exists("scripts/only_disk.lua", kFILELOC_Packages));
  EXPECT_EQ("disk only", FileManagerContents(m_fm.Open("scripts/only_disk.lua", FILE_READ, kFILELOC_Default)));
  // The leading WorkResource is removed before the search, which is why a file that exists only
  // under TestResource is found.
  EXPECT_EQ("test resource", FileManagerContents(m_fm.Open("WorkResource\\scripts\\test.lua", FILE_READ, kFILELOC_Default)));
  EXPECT_EQ(nullptr, m_fm.Open("scripts/none.lua", FILE_READ, kFILELOC_Default));
  EXPECT_EQ(nullptr, m_fm.Open(nullptr, FILE_READ, kFILELOC_Default));
}

// Reads from folders only: the first folder wins over the second, names in
// another case are repaired, and a file only in the second folder is found.
TEST_F(FileManagerTest, ReadsFromFoldersTakeTheFirstFolderThatHoldsTheFile) {
  filetest::WriteText(m_dir / "WorkResource/Shaders/a.vsh", "first a");
  filetest::WriteText(m_dir / "TestResource/Shaders/a.vsh", "second a");
  filetest::WriteText(m_dir / "TestResource/Shaders/b.vsh", "second b");
  m_fm.AddReadPath("WorkResource", false);
  m_fm.AddReadPath("TestResource", false);
  struct Case {
    const char* name;
    EFileLoc location;
    const char* expected;
  } cases[] = {
      {"Workresource\\Shaders\\a.vsh", kFILELOC_Default, "first a"},
      {"Shaders/a.vsh", kFILELOC_ReadDirs, "first a"},
      {"shaders\\A.VSH", kFILELOC_ReadPaths, "first a"},
      {"Shaders\\b.vsh", kFILELOC_Default, "second b"},
      {"Shaders\\c.vsh", kFILELOC_Default, "<null>"},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    EFile* f = m_fm.Open(c.name, FILE_READ, c.location);
    // This is the one case that also checks the resolved path: the folder as it was registered,
    // followed by the name.
    if (f && !strcmp(c.name, "Shaders/a.vsh")) {
      EXPECT_STREQ("WorkResource/Shaders/a.vsh", f->GetFilename());
    }
    EXPECT_EQ(c.expected, FileManagerContents(f)) << c.name;
  }
  testing::internal::GetCapturedStderr();
}

TEST_F(FileManagerTest, WritesGoToTheWriteDirectory) {
  SetUpLikeTheGame();
  // With write flags the default location means the write path, so the package's copy of boot.lua
  // plays no part.
  EFile* f = m_fm.Open("scripts/boot.lua", FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, kFILELOC_Default);
  ASSERT_NE(nullptr, f);
  EXPECT_STREQ("WorkResource/scripts/boot.lua", f->GetFilename());
  f->Write("new", 3);
  f->Close();
  // Reading from the folders only is needed to see the new text, because a default read would
  // still find the package first.
  EXPECT_EQ("new", FileManagerContents(m_fm.Open("scripts/boot.lua", FILE_READ, kFILELOC_ReadDirs)));

  EXPECT_TRUE(m_fm.Delete("scripts/only_disk.lua", kFILELOC_WritePath));
  EXPECT_FALSE(m_fm.Exists("scripts/only_disk.lua", kFILELOC_WritePath));
  // The name exists, but only inside the package, and such an entry cannot be deleted.
  EXPECT_FALSE(m_fm.Delete("scripts/only_package.lua", kFILELOC_ReadPaths));
  EXPECT_FALSE(m_fm.Delete("scripts/none.lua", kFILELOC_ReadPaths));
}

TEST_F(FileManagerTest, NamesAreNormalised) {
  // A leading resource folder is removed whatever its case, but kept when nothing follows it. A
  // trailing separator is dropped, and a name with a drive letter gets no folder in front. No
  // write path is set in this test, so kFILELOC_WritePath gives the same folder as kFILELOC_RootZ.
  struct Case {
    const char* name;
    EFileLoc location;
    const char* expected;
  } cases[] = {
      {"workresource\\Levels\\a.plb", kFILELOC_AsGiven, "Levels/a.plb"},
      {"WorkResource", kFILELOC_AsGiven, "WorkResource"},
      {"dir/sub/", kFILELOC_AsGiven, "dir/sub"},
      {"C:\\games\\x.txt", kFILELOC_WritePath, "C:/games/x.txt"},
      {"C:\\games\\x.txt", kFILELOC_ReadPaths, "C:/games/x.txt"},
      {"a.txt", kFILELOC_WritePath, "XboxDrive\\Z/a.txt"},
      {"a.txt", kFILELOC_RootD, "XboxDrive\\D/a.txt"},
      {"a.txt", kFILELOC_RootT, "XboxDrive\\T/a.txt"},
      {"a.txt", kFILELOC_RootZ, "XboxDrive\\Z/a.txt"},
  };
  for (const Case& c : cases) {
    const char* got = m_fm.GetFullPath(c.name, c.location);
    EXPECT_STREQ(c.expected, got) << c.name << " at " << c.location;
  }
  testing::internal::CaptureStderr();
  // The default location has no meaning for a path lookup, so it is reported, but a path still
  // comes back.
  EXPECT_STREQ("XboxDrive\\Z/a.txt", m_fm.GetFullPath("a.txt", kFILELOC_Default));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Bad parameter to GetFullPath(a.txt)"));
  // A value that is no known location is fatal instead.
  EXPECT_EXIT(m_fm.GetFullPath("a.txt", (EFileLoc)10), testing::ExitedWithCode(255), "false");
}

TEST_F(FileManagerTest, UserDataDirectoryComesFromTheEnvironment) {
  EXPECT_EQ(m_dir / "xdg/Quillomar", m_fm.GetUserDataDir());
  EXPECT_EQ(0700u, filetest::Mode(m_dir / "xdg/Quillomar"));
  std::string inside = m_dir / "xdg/Quillomar/Profiles/p.ini";
  EXPECT_STREQ(inside.c_str(), m_fm.GetFullPath("Profiles/p.ini", kFILELOC_UserData));
  // A path already inside the user data folder does not get the folder a second time.
  EXPECT_STREQ(inside.c_str(), m_fm.GetFullPath(inside.c_str(), kFILELOC_UserData));
  {
    // Without XDG_DATA_HOME the folder is placed under HOME in .local/share, and without either
    // variable it is the current directory.
    filetest::ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
    filetest::ScopedEnv home("HOME", (m_dir / "home").c_str());
    EFileManager fm;
    EXPECT_EQ(m_dir / "home/.local/share/Quillomar", fm.GetUserDataDir());
    EXPECT_EQ(0700u, filetest::Mode(m_dir / "home/.local/share/Quillomar"));
  }
  {
    filetest::ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
    filetest::ScopedEnv noHome("HOME", nullptr);
    EFileManager fm;
    EXPECT_STREQ("./", fm.GetUserDataDir());
  }
}

TEST_F(FileManagerTest, NamesTooLongAreRefusedNotCut) {
  std::string longName(5000, 'n');
  testing::internal::CaptureStderr();
  // The loop relies on the order of the location constants, with kFILELOC_WritePath before
  // kFILELOC_AsGiven.
  for (int loc = kFILELOC_WritePath; loc <= kFILELOC_AsGiven; ++loc)
    EXPECT_EQ(nullptr, m_fm.GetFullPath(longName.c_str(), (EFileLoc)loc)) << loc;
  // The folder "XboxDrive\\Z/" adds 12 characters and makes 4102, which is past the limit.
  std::string almost(4090, 'a');  // fits alone, not behind the write path
  EXPECT_NE(nullptr, m_fm.GetFullPath(almost.c_str(), kFILELOC_AsGiven));
  EXPECT_EQ(nullptr, m_fm.Open(almost.c_str(), FILE_WRITE | FILE_CREATE, kFILELOC_WritePath));
  EXPECT_EQ(nullptr, m_fm.GetUniqueFilename(almost.c_str(), "bmp", kFILELOC_WritePath));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Filename overflow"));
}

TEST_F(FileManagerTest, UniqueFilenamesCountFromOne) {
  m_fm.SetWritePath("out");
  // The existing names are looked for in the write path, but the result comes back without that
  // folder.
  EXPECT_STREQ("Dask_SS_1.bmp", m_fm.GetUniqueFilename("Dask_SS", "bmp", kFILELOC_WritePath));
  // An empty file is enough to take a number.
  filetest::WriteText(m_dir / "out/Dask_SS_1.bmp", "");
  filetest::WriteText(m_dir / "out/Dask_SS_2.bmp", "");
  EXPECT_STREQ("Dask_SS_3.bmp", m_fm.GetUniqueFilename("Dask_SS", "bmp", kFILELOC_WritePath));
}

// The order of a listing is not part of what is tested, so it is sorted here. Repeated names are
// kept and can be checked.
std::vector<std::string> Sorted(const EArray<EString>& a) {
  std::vector<std::string> v;
  for (int i = 0; i < a.Num(); ++i) v.push_back(*a[i]);
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(FileManagerTest, DirectoryListingsCoverPackagesAndFolders) {
  SetUpLikeTheGame();
  EArray<EString> all, lua, dirsOnly;
  // A null pattern lists everything, as "*" does.
  m_fm.GetDirectory(all, "Scripts", nullptr, kFILELOC_ReadPaths);
  // The pattern ignores case like the names do, so "*.LUA" leaves out only notes.txt.
  m_fm.GetDirectory(lua, "scripts", "*.LUA", kFILELOC_ReadPaths);
  m_fm.GetDirectory(dirsOnly, "scripts", "*", kFILELOC_ReadDirs);
  // boot.lua appears twice, once from the package and once from WorkResource, because the results
  // of the places are joined without removing repeats.
  EXPECT_EQ((std::vector<std::string>{"boot.lua", "boot.lua", "notes.txt", "only_disk.lua", "only_package.lua", "test.lua"}),
            Sorted(all));
  EXPECT_EQ((std::vector<std::string>{"boot.lua", "boot.lua", "only_disk.lua", "only_package.lua", "test.lua"}),
            Sorted(lua));
  EXPECT_EQ((std::vector<std::string>{"boot.lua", "only_disk.lua", "test.lua"}), Sorted(dirsOnly));

  EArray<EString> written, missing;
  m_fm.GetDirectory(written, "scripts", "*", kFILELOC_WritePath);
  m_fm.GetDirectory(missing, "nothere", "*", kFILELOC_ReadPaths);
  // The write path is WorkResource alone, so test.lua from the second read folder is absent.
  EXPECT_EQ((std::vector<std::string>{"boot.lua", "only_disk.lua"}), Sorted(written));
  EXPECT_EQ(0, missing.Num());
}

TEST_F(FileManagerTest, MissingPackageIsTracedAndSkipped) {
  testing::internal::CaptureStderr();
  m_fm.AddFilePackage("nothere.pkg");
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Couldn't open package file nothere.pkg"));
  // A package that cannot be opened is not added as a read path.
  EXPECT_EQ(0, m_fm.GetNumReadPaths());
  filetest::WriteText(m_dir / "plain.txt", "p");
  // With no read paths a default open takes the name as given.
  EXPECT_EQ("p", FileManagerContents(m_fm.Open("plain.txt", FILE_READ, kFILELOC_Default)));
}

}  // namespace

/*
 * Checks how the text of the preferences file becomes the switches of EPrefs and of the app around
 * it. Each test works in a temporary folder made the current directory: WriteIni writes the file,
 * Read parses it and returns what went to stderr, and the test then looks at the app. While a test
 * runs, the globals gFile and gGameApp point at the fixture's own objects. A switch the file does
 * not name keeps its earlier value, so tests that read several files reset m_Prefs in between
 * where that matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Game/PCGameApp.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/tests/FileTestSupport.h"

namespace {

// A game folder with "WorkResource" and, beside it, the preferences file;
// the file manager reads through "WorkResource" as the game's does.
class Prefs : public ::testing::Test {
protected:
  // Both initialisers use m_dir, and members are built in the order they are declared, so m_dir
  // has to stay declared before m_xdg and m_cwd. Destruction runs the other way round, so the
  // folder object outlives both.
  Prefs() : m_xdg("XDG_DATA_HOME", (m_dir / "xdg").c_str()), m_cwd(m_dir.path()) {}

  void SetUp() override {
    filetest::MakeDirs(m_dir / "WorkResource/Levels");
    m_files = new EFileManager();
    // A relative path: it finds the test's folder only because m_cwd has already changed the
    // current directory.
    m_files->AddReadPath("WorkResource", false);
    m_oldFiles = gFile;
    gFile = m_files;
    gGameApp = &m_app;
  }
  void TearDown() override {
    // The globals are unhooked before the file manager is deleted, so neither is left pointing at
    // a dead object.
    gGameApp = nullptr;
    gFile = m_oldFiles;
    delete m_files;
  }

  void WriteIni(const std::string& text) {
    FILE* f = fopen((m_dir / "quillomar.ini").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // Written in binary and by length, so "\r\n" and embedded zero bytes reach the file just as
    // the test gives them.
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  // One loose level file is enough for the probe that runs with each read to leave
  // m_bDvdEnvironment off.
  void WithLooseLevels() { filetest::WriteBytes(m_dir / "WorkResource/Levels/CAKC.plb", {1, 2, 3}); }

  // Reads the file; returns what the trace printed.
  std::string Read() {
    testing::internal::CaptureStderr();
    m_app.GetPrefs().ReadPrefs();
    return testing::internal::GetCapturedStderr();
  }

  filetest::TempDir m_dir;
  filetest::ScopedEnv m_xdg;
  filetest::ScopedChdir m_cwd;
  EFileManager* m_files = nullptr;
  EFileManager* m_oldFiles = nullptr;
  PCGameApp m_app;
};

TEST_F(Prefs, Defaults) {
  EPrefs p;
  EXPECT_TRUE(p.m_bSound && p.m_bMainMenu && p.m_bManageSounds && p.m_bProductionLoading);
  // The debug server runs script text for whoever reaches it: off unless
  // the file turns it on, and then on loopback unless told otherwise. The
  // gameplay log announces the game on the local network: off as well.
  EXPECT_FALSE(p.m_bDebugServer);
  EXPECT_FALSE(p.m_bGameplayLogging);
  EXPECT_EQ(0x7F000001u, p.m_dwDebugServerAddress);
  EXPECT_FALSE(p.m_bInGameMenu || p.m_bDemoBuild || p.m_bOxmBuild || p.m_bStartLog || p.m_bScriptDebug ||
               p.m_bTextureDebug || p.m_bAnimDebug || p.m_bRenderingCutscene || p.m_bWaitForConnect ||
               p.m_bBreakOnRawString || p.m_bDvdEnvironment || p.m_bDebugSoundStreams || p.m_bSSE ||
               p.m_bHardwareAudio);
}

TEST_F(Prefs, KeysAndValues) {
  WithLooseLevels();
  // These keys match in any case, but only from the first column: after a space, a tab or '#',
  // "sound 0" is not taken and the default of true stays. A value is false when it begins with 0,
  // so "00" is false while "off" and "yes" are true.
  struct Case {
    const char* line;
    bool EPrefs::*member;
    bool expected;
  } cases[] = {
      {"Sound 0", &EPrefs::m_bSound, false},
      {"SOUND 0", &EPrefs::m_bSound, false},
      {"sound 1", &EPrefs::m_bSound, true},
      {"debug_server off", &EPrefs::m_bDebugServer, true},  // false only for a leading 0
      {"debug_server 00", &EPrefs::m_bDebugServer, false},
      {" sound 0", &EPrefs::m_bSound, true},
      {"#sound 0", &EPrefs::m_bSound, true},
      {"\tsound 0", &EPrefs::m_bSound, true},
      {"Demo_Build 1", &EPrefs::m_bDemoBuild, true},
      {"oxm_build 1", &EPrefs::m_bOxmBuild, true},
      {"rendering_cutscene 1", &EPrefs::m_bRenderingCutscene, true},
      {"break_on_rawstring yes", &EPrefs::m_bBreakOnRawString, true},
      {"anim_debug 1", &EPrefs::m_bAnimDebug, true},
      {"production_loading 0", &EPrefs::m_bProductionLoading, false},
      {"gameplay_log 1", &EPrefs::m_bGameplayLogging, true},
      {"Gameplay_Log 0", &EPrefs::m_bGameplayLogging, false},
  };
  for (const Case& c : cases) {
    // Without this reset, the false left by "SOUND 0" would carry over into later rows that expect
    // the default.
    m_app.m_Prefs = EPrefs();
    WriteIni(std::string(c.line) + "\n");
    Read();
    EXPECT_EQ(c.expected, m_app.GetPrefs().*(c.member)) << c.line;
  }
}

TEST_F(Prefs, DebugServerAddress) {
  WithLooseLevels();
  struct Case {
    const char* line;
    uint32_t expected;
    bool traced;
  } cases[] = {
      {"debug_server_address 0.0.0.0", 0u, false},
      {"debug_server_address 192.168.1.20", 0xC0A80114u, false},
      {"debug_server_address lab7", 0x7F000001u, true},
      {"debug_server_address 300.1.1.1", 0x7F000001u, true},
      {"debug_server_address", 0x7F000001u, true},
  };
  for (const Case& c : cases) {
    m_app.m_Prefs = EPrefs();
    WriteIni(std::string(c.line) + "\n");
    std::string trace = Read();
    EXPECT_EQ(c.expected, m_app.GetPrefs().m_dwDebugServerAddress) << c.line;
    EXPECT_EQ(c.traced, trace.find("is not an IPv4 address") != std::string::npos) << c.line << trace;
  }
}

TEST_F(Prefs, KeyWithoutValueDoesNotReuseThePreviousValue) {
  WithLooseLevels();
  // If the 0 of the first line were reused, main_menu would turn false. A key alone counts as
  // true, which ingame_menu shows because its default is false.
  WriteIni("sound 0\nmain_menu\r\ningame_menu\n");
  Read();
  EXPECT_FALSE(m_app.GetPrefs().m_bSound);
  EXPECT_TRUE(m_app.GetPrefs().m_bMainMenu);
  EXPECT_TRUE(m_app.GetPrefs().m_bInGameMenu);
}

TEST_F(Prefs, Language) {
  WithLooseLevels();
  // A later line wins when its language is known, so "nonsense" replaces German and ends as
  // English, while "klingon" is passed over and German stays.
  struct Case {
    const char* file;
    EGameLanguage expected;
    bool traced;
  } cases[] = {
      {"language FRENCH\n", kLANGUAGE_French, false},
      {"language german\n", kLANGUAGE_German, false},
      {"language german\nlanguage nonsense\n", kLANGUAGE_English, false},
      {"language german\nlanguage klingon\n", kLANGUAGE_German, false},
      {"Language french\n", kLANGUAGE_English, true},  // the key is exact
  };
  for (const Case& c : cases) {
    // Starts from a value no row expects, so the result has to come from the read.
    m_app.SetLanguage(kLANGUAGE_Nonsense);
    WriteIni(c.file);
    std::string err = Read();
    EXPECT_EQ(c.expected, m_app.GetLanguage()) << c.file;
    EXPECT_EQ(c.traced, err.find("Unknown ini file command: 'Language french'") != std::string::npos) << err;
  }
  EXPECT_STREQ("English", m_app.GetLanguageString());
}

TEST_F(Prefs, EachKeyActsOnItsOwnSwitch) {
  WithLooseLevels();
  // Set beforehand so that a rumble_pack line that also touched the saved value would be noticed.
  m_app.m_DebugHooks.RumbleSaved = true;
  WriteIni("rumble_pack 0\ncacheshaders 1\nno_hud 1\n");
  Read();
  EXPECT_FALSE(m_app.m_DebugHooks.Rumble);
  EXPECT_TRUE(m_app.m_DebugHooks.RumbleSaved) << "rumble enabled is the profile's, not the file's";
  EXPECT_TRUE(g_bCacheShaders);
  EXPECT_TRUE(m_app.m_DebugHooks.NoHUD);
}

TEST_F(Prefs, DebugScreensOnlyWhenTrue) {
  WithLooseLevels();
  WriteIni("showmemoryinfo 1\n");
  Read();
  EXPECT_EQ(3, m_app.m_DebugHooks.DebugDisplay);
  // The preferences are not reset here: the key is recognised, as the missing trace shows, but a 0
  // leaves the screen chosen by the first file.
  WriteIni("showplayerinfo 0\n");
  std::string err = Read();
  EXPECT_EQ(3, m_app.m_DebugHooks.DebugDisplay);
  EXPECT_EQ(std::string::npos, err.find("Unknown")) << err;
}

TEST_F(Prefs, TraceChannels) {
  WithLooseLevels();
  // The TT_ keys match in any case, mesh_debug only as written. The refused "MESH_DEBUG 1"
  // therefore does not turn the channel on again.
  WriteIni("TT_Physics 0\ntt_developer3 0\nmesh_debug 0\nMESH_DEBUG 1\n");
  std::string err = Read();
  EXPECT_FALSE(g_ErrorManager.IsEnabled(TT_Physics));
  EXPECT_FALSE(g_ErrorManager.IsEnabled(TT_Developer3));
  EXPECT_FALSE(g_ErrorManager.IsEnabled(TT_Mesh));
  EXPECT_NE(std::string::npos, err.find("Unknown ini file command: 'MESH_DEBUG 1'"));
  // The error manager is global and outlives the fixture, so the channels are turned on again for
  // the tests that follow.
  g_ErrorManager.SetEnabled(TT_Physics, true);
  g_ErrorManager.SetEnabled(TT_Developer3, true);
  g_ErrorManager.SetEnabled(TT_Mesh, true);
}

TEST_F(Prefs, PackedDataProbe) {
  // The probe overrules the file: the switch ends up true in spite of this 0.
  WriteIni("dvd_environment 0\n");
  Read();
  EXPECT_TRUE(m_app.GetPrefs().m_bDvdEnvironment) << "no loose level files";
  m_app.m_Prefs = EPrefs();
  WithLooseLevels();
  Read();
  EXPECT_FALSE(m_app.GetPrefs().m_bDvdEnvironment);
}

TEST_F(Prefs, MissingOrUnreadableFileStillSetsLanguageAndProbes) {
  m_app.SetLanguage(kLANGUAGE_German);
  Read();  // no file
  EXPECT_EQ(kLANGUAGE_English, m_app.GetLanguage());
  EXPECT_TRUE(m_app.GetPrefs().m_bDvdEnvironment);

  // The first read already left the expected values, so both are set back to make the second read
  // prove itself.
  m_app.m_Prefs = EPrefs();
  m_app.SetLanguage(kLANGUAGE_German);
  filetest::MakeDirs(m_dir / "quillomar.ini");  // opens, but reads nothing
  Read();
  EXPECT_EQ(kLANGUAGE_English, m_app.GetLanguage());
  EXPECT_TRUE(m_app.GetPrefs().m_bDvdEnvironment);
}

TEST_F(Prefs, DamagedFileIsHarmless) {
  WithLooseLevels();
  std::string text("sound 0\n", 8);
  // The length is given because a string built from a plain literal would end at the first zero
  // byte: 2 zeros, 7 letters and 1 zero make 10.
  text += std::string("\0\0garbage\0", 10);
  text += std::string(1000, 'k') + " 0\n";
  text += "main_menu 0";  // no line end
  WriteIni(text);
  Read();
  // Both switches default to true, so false shows that the lines before and after the damage, even
  // the unfinished last one, were obeyed.
  EXPECT_FALSE(m_app.GetPrefs().m_bSound);
  EXPECT_FALSE(m_app.GetPrefs().m_bMainMenu);
}

TEST_F(Prefs, CommandLineSoundUntilTheFileDecides) {
  WithLooseLevels();
  const char* argv[] = {"quillomar", "-NoSound"};
  m_app.ParseCommandLine(2, const_cast<char**>(argv));
  WriteIni("main_menu 1\n");
  Read();
  // The file does not name sound, so the command line's choice survives the read.
  EXPECT_FALSE(m_app.GetPrefs().m_bSound);
  WriteIni("sound 1\n");
  Read();
  EXPECT_TRUE(m_app.GetPrefs().m_bSound);
}

TEST_F(Prefs, PrependResourceDirWhenItExists) {
  WithLooseLevels();
  // Outside Windows "D:" is an ordinary folder name, so this lies inside the temporary folder and
  // is found relative to the current directory.
  filetest::MakeDirs(m_dir / "D:/extra");
  WriteIni("prepend_resource_dir missing\nprepend_resource_dir extra\n");
  Read();
  // WorkResource and D:/extra: the folder that does not exist adds no path. The new one comes
  // first, ahead of WorkResource.
  ASSERT_EQ(2, gFile->GetNumReadPaths());
  EXPECT_STREQ("D:/extra", gFile->GetReadPath(0));
}

}  // namespace

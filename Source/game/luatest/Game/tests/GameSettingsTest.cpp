/*
 * Checks how the settings lists turn into ini text and back, using real files in a temporary
 * directory. The fixture's two helpers carry the traffic: one has a list write itself to a file
 * and returns the bytes, the other puts literal text on disk and has a list parse it. Chaining
 * them gives the round trips, while literal text covers odd lines. The profile test goes through a
 * file manager and a user data directory instead, and swaps a global for its duration. The last
 * test expects misuse to end the process, but failed lookups to return false.
 */
#include "Game/GameSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Game/SaveLoadGame.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/tests/FileTestSupport.h"

namespace {

// Binary mode keeps carriage returns and NULs as they are on disk. A file that can't be opened
// gives an empty string, so a missing file shows up as a failed text comparison in the caller.
std::string GameSettingsReadFile(const std::string& path) {
  std::string s;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
    fclose(f);
  }
  return s;
}

// The assertion returns from this helper alone, so a caller carries on after a failed open. Binary
// mode matters for the cases that hold "\r\n" or NUL bytes.
void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

class SettingsFile : public ::testing::Test {
protected:
  void SetUp() override { InitDirectInput(nullptr); }

  // The file is closed before it is read back, because buffered output might not have reached the
  // disk until then. Mode "w" truncates, so a second call in one test doesn't see the first list's
  // text.
  std::string Write(const EGameSettingsList& list) {
    std::string path = m_dir / "out.ini";
    FILE* f = fopen(path.c_str(), "w");
    list.WriteSettingsToFile(f);
    fclose(f);
    return GameSettingsReadFile(path);
  }
  // The list is filled from whatever the text mentions. Settings without a usable line keep the
  // value they had, which several tests rely on.
  void Read(EGameSettingsList& list, const std::string& text) {
    std::string path = m_dir / "in.ini";
    WriteFile(path, text);
    FILE* f = fopen(path.c_str(), "r");
    list.ReadSettingsFromFile(f);
    fclose(f);
  }

  filetest::TempDir m_dir;
};

// The literals fix key order, number format and the blank line that ends each section. Floats have
// six decimals, so 0.5 is expected as 0.500000.
TEST_F(SettingsFile, WritesTheDefaultsByteForByte) {
  EGlobalSettings global;
  EXPECT_EQ(
      "[Global]\n"
      "InvertCamVert=false\nInvertCamHoriz=false\nInvertFPCam=false\nSmartCamera=true\n"
      "CameraAltitudeDampening=true\nEnableRumble=true\nShowGoalPopups=true\n"
      "MouseSensitivity=0.500000\nJoystickDeadzone=0.150000\n\n",
      Write(global));

  ESoundSettings sound;
  EXPECT_EQ(
      "[AudioSettings]\nMasterVolume=1.000000\nFXVolume=1.000000\nMusicVolume=1.000000\nVoiceVolume=1.000000\n"
      "ShowSubtitles=false\nHardwareAccel=true\nUseEAX=false\nPacketSize=250\nMusicPacketSize=375\n"
      "PreloadVoice=true\n\n",
      Write(sound));

  EGraphicsSettings display;
  EXPECT_EQ(
      "[DisplaySettings]\nScreenWidth=800\nScreenHeight=600\nFullScreen=false\nVSync=true\nFSAA=true\nFSFX=true\n"
      "AdvancedShading=true\nShadows=true\nGammaCorrection=1.000000\n\n",
      Write(display));
}

// An unbound input and one without a name both give an empty value, so code 58 can't be recovered
// from the file. The round-trip test therefore uses named inputs.
TEST_F(SettingsFile, BindingsWriteNamesWithoutSlashes) {
  EBindingsSettings bindings;
  bindings.SetSettingValue("Jump", (PHYSICAL_INPUT)43);               // backslash key
  bindings.SetSettingValue("Use", (PHYSICAL_INPUT)53);                // slash key
  bindings.SetSettingValue("Cancel", kINPUT_NONE);                    // unbound
  bindings.SetSettingValue("Attack", (PHYSICAL_INPUT)58);             // unnamed
  std::string text = Write(bindings);
  // Comparing the find result with 0 makes this a prefix check, so the order of the first bindings
  // counts as well as their text.
  EXPECT_EQ(0u, text.find("[Input]\nMoveForward=W\nMoveBackward=S\nMoveLeft=A\nMoveRight=D\nJump=\\\n"
                          "Attack=\nUse=/\nCancel=\nLockOn/Float=LShift\n"));
  EXPECT_NE(std::string::npos, text.find("\nLookDown_Alt=JoyRotZ\nLookLeft_Alt=JoyZ\nLookRight_Alt=JoyZ\n\n"));
  EXPECT_NE(std::string::npos, text.find("\nMoveForward_Alt=Up\n"));
}

TEST_F(SettingsFile, RoundTripsChangedValues) {
  // Every named input, spread over the 42 bindings in turn.
  std::vector<PHYSICAL_INPUT> named;
  for (int i = 0; i < kINPUT_NUMINPUTS; ++i)
    if (ZARInput_GetInputName((PHYSICAL_INPUT)i)) named.push_back((PHYSICAL_INPUT)i);
  ASSERT_GT(named.size(), 100u);
  // Each pass starts 42 names further on and wraps at the end. With 130 names the starts would be
  // 0, 42, 84 and 126, the last pass using names 126 to 129 and then 0 onwards. A step larger than
  // the number of bindings would leave names untested.
  for (size_t start = 0; start < named.size(); start += 42) {
    EBindingsSettings out, in;
    for (int i = 0; i < out.GetNumSettings(); ++i) out.GetSetting(i)->SetValue(named[(start + i) % named.size()]);
    Read(in, Write(out));
    for (int i = 0; i < out.GetNumSettings(); ++i) {
      PHYSICAL_INPUT a, b;
      out.GetSetting(i)->GetValue(a);
      in.GetSetting(i)->GetValue(b);
      EXPECT_EQ(a, b) << ZARInput_GetInputName(a);
    }
  }

  EBindingsSettings out;
  // These names collide with the file's own syntax: the lines become "Journal=/" and
  // "Stats_Alt==". The reader has to split at the first equals sign and accept a lone slash as a
  // name.
  out.SetSettingValue("Journal", (PHYSICAL_INPUT)53, false);  // "/" on disk
  out.SetSettingValue("Stats", (PHYSICAL_INPUT)13, true);     // "=" on disk
  EBindingsSettings in;
  Read(in, Write(out));
  for (int i = 0; i < out.GetNumSettings(); ++i) {
    PHYSICAL_INPUT a, b;
    out.GetSetting(i)->GetValue(a);
    in.GetSetting(i)->GetValue(b);
    EXPECT_EQ(a, b) << out.GetSetting(i)->GetName() << (out.GetSetting(i)->IsAlt() ? "_Alt" : "");
  }

  EGraphicsSettings display;
  display.SetSettingValue("ScreenWidth", 1920);
  display.SetSettingValue("FullScreen", true);
  // 0.15 is written as 0.150000 and parses back to the same float, so the exact comparison below
  // holds. A value needing more than six decimals would not survive it.
  display.SetSettingValue("GammaCorrection", 0.15f);
  EGraphicsSettings display2;
  Read(display2, Write(display));
  int w = 0;
  bool full = false;
  float gamma = 0;
  EXPECT_TRUE(display2.GetSettingValue("screenwidth", w));
  EXPECT_TRUE(display2.GetSettingValue("FullScreen", full));
  EXPECT_TRUE(display2.GetSettingValue("GammaCorrection", gamma));
  EXPECT_EQ(1920, w);
  EXPECT_TRUE(full);
  EXPECT_EQ(0.15f, gamma);
}

TEST_F(SettingsFile, ReadingLines) {
  // Jump starts at 57, so an expected 57 means the line changed nothing, while 0 means an empty
  // value cleared the binding.
  struct Case {
    const char* text;
    const char* key;
    bool alt;
    int expected;
  } inputs[] = {
      {"MoveForward_Alt=Up\n", "MoveForward", true, 200},
      {"moveforward=w\n", "MoveForward", false, 17},  // lower-case w names no key
      {"MoveForward=/W/\n", "MoveForward", false, 17},
      {"MoveForward=/w/\n", "MoveForward", false, 17},
      {"Jump=Numpad8\n", "Jump", false, 72},
      {"Jump=numpad8\n", "Jump", false, 57},  // without slashes the case must match
      {"Jump=/NUMPAD8/\n", "Jump", false, 72},
      {"Jump=joyrotx\n", "Jump", false, 315},
      {"Jump=\n", "Jump", false, 0},
      {"Jump=NoSuchKey\n", "Jump", false, 57},
      {"Jump=\r\n", "Jump", false, 0},
      {"[Input]\r\n\r\nJump=E\r\n", "Jump", false, 18},
      {"Jump E\n", "Jump", false, 57},
  };
  for (const Case& c : inputs) {
    EBindingsSettings bindings;
    bindings.SetSettingValue("MoveForward", (PHYSICAL_INPUT)30, false);
    bindings.SetSettingValue("MoveForward", (PHYSICAL_INPUT)30, true);
    // Now the primary holds 17 and the alternate 30, so the first row must move the alternate from
    // 30 to 200.
    bindings.SetSettingValue("MoveForward", (PHYSICAL_INPUT)17, false);
    Read(bindings, c.text);
    PHYSICAL_INPUT v = kINPUT_NONE;
    ASSERT_TRUE(bindings.GetSettingValue(c.key, v, c.alt));
    EXPECT_EQ(c.expected, (int)v) << c.text;
  }

  EGraphicsSettings display;
  // Types differ on bad text: "abc" turns an integer into 0, whereas "no" leaves a bool alone.
  // "1024=x" splits at the first equals sign and the number stops at the second.
  Read(display, "ScreenWidth=1024=x\nFullScreen=TRUE\nVSync=no\nShadows=\nScreenHeight=abc\nGammaCorrection=\n");
  // The starting values differ from the expected ones, so a lookup that fills nothing is noticed.
  int w = 0, h = -1;
  bool full = false, vsync = false, shadows = false;
  float gamma = 0;
  display.GetSettingValue("ScreenWidth", w);
  display.GetSettingValue("ScreenHeight", h);
  display.GetSettingValue("FullScreen", full);
  display.GetSettingValue("VSync", vsync);
  display.GetSettingValue("Shadows", shadows);
  display.GetSettingValue("GammaCorrection", gamma);
  EXPECT_EQ(1024, w);
  EXPECT_EQ(0, h);
  EXPECT_TRUE(full);
  EXPECT_TRUE(vsync) << "unparsable bool leaves the value";
  EXPECT_TRUE(shadows) << "an empty value leaves the value";
  EXPECT_EQ(1.0f, gamma);
}

TEST_F(SettingsFile, LongLinesAndDamagedFilesAreHarmless) {
  std::string junk(5000, 'x');
  junk += "=1\n";
  // The explicit length 5 is needed, since building the string from the bare literal would stop at
  // the first NUL.
  junk += std::string("\0\0\0=\n", 5);
  junk += "ScreenWidth=" + std::string(3000, '9') + "\n";
  EGraphicsSettings display;
  Read(display, junk);
  int w = 0;
  display.GetSettingValue("ScreenWidth", w);
  SUCCEED() << "read without harm; ScreenWidth=" << w;
}

TEST_F(SettingsFile, ProfileSectionsReadInAnyOrder) {
  // The variable is set before the file manager is built, so its user data directory falls inside
  // the temporary one.
  filetest::ScopedEnv xdg("XDG_DATA_HOME", (m_dir / "xdg").c_str());
  EFileManager files;
  EFileManager* old = gFile;
  // The global points at a local object from here on and has to be put back before that object is
  // destroyed.
  gFile = &files;
  filetest::MakeDirs(std::string(files.GetUserDataDir()) + "/Profiles/Profile 1");
  WriteFile(std::string(files.GetUserDataDir()) + "/Profiles/Profile 1/Profile 1- Ann.ini",
            "[Input]\nJump_Alt=Q\n\n[Global]\nSmartCamera=false\nMouseSensitivity=0.25\n\n");

  EGameProfile profile;
  profile.SetProfileFilename("Profiles/Profile 1/Profile 1- Ann");
  profile.ReadSettingsFromFile();
  bool smart = true;
  float sens = 0;
  PHYSICAL_INPUT jump = kINPUT_NONE;
  EXPECT_TRUE(profile.GetSetting("SmartCamera", smart));
  EXPECT_TRUE(profile.GetSetting("MouseSensitivity", sens));
  EXPECT_TRUE(profile.GetSetting("Jump", jump, true));
  EXPECT_FALSE(smart);
  EXPECT_EQ(0.25f, sens);
  EXPECT_EQ(16, (int)jump);

  // Written back, the file holds "Global" first and then "Input".
  profile.WriteSettingsToFile();
  std::string text = GameSettingsReadFile(std::string(files.GetUserDataDir()) + "/Profiles/Profile 1/Profile 1- Ann.ini");
  EXPECT_EQ(0u, text.find("[Global]\n"));
  EXPECT_NE(std::string::npos, text.find("\n\n[Input]\n"));
  EXPECT_NE(std::string::npos, text.find("\nJump_Alt=Q\n"));

  FILE* f = OpenUserSettingsFile("DisplaySettings.ini", '\\', "w");
  ASSERT_NE(nullptr, f);
  fclose(f);
  EXPECT_EQ(0, access((std::string(files.GetUserDataDir()) + "/DisplaySettings.ini").c_str(), F_OK));
  gFile = old;
}

// Each block runs in a child process whose error output must match the pattern. The patterns quote
// the asserted expressions, so rewording an assertion or renaming its variables breaks this test.
// The first block also shows that "A" and "a" count as the same name.
TEST(SettingsChecks, ProgrammingErrorsAreFatal) {
  EXPECT_DEATH(
      {
        EGameSettingsList list("L");
        list.AddSetting("A", true);
        list.AddSetting("a", 1);
      },
      "!FindSetting\\( szName, bAlt \\)");
  EXPECT_DEATH(
      {
        EGlobalSettings global;
        int i;
        global.GetSettingValue("SmartCamera", i);
      },
      "m_ValueType == kVALUETYPE_INT");
  EXPECT_DEATH(
      {
        EGlobalSettings global;
        global.SetSettingValue("SmartCamera", 1.0f);
      },
      "m_ValueType == kVALUETYPE_FLOAT \\|\\| m_ValueType == kVALUETYPE_UNINITIALIZED");
  EXPECT_DEATH(
      {
        EGlobalSettings global;
        global.ReadSettingsFromFile(nullptr);
      },
      "pFile != NULL");
  // An unknown name, or an alternate that doesn't exist, is an ordinary false return, unlike the
  // type mismatches above.
  EGlobalSettings global;
  bool b = false;
  EXPECT_FALSE(global.GetSettingValue("NoSuchSetting", b));
  EXPECT_TRUE(global.GetSettingValue("SmartCamera", b, false));
  EXPECT_FALSE(global.GetSettingValue("SmartCamera", b, true)) << "no alternate SmartCamera";
}

}  // namespace

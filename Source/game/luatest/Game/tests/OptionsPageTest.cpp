/*
 * Tests the options menus by clicking their widgets in a running game and reading back the
 * renderer, the sound manager and the settings files. A fake mode source stands in for SDL's mode
 * list and desktop size. It answers from file-level statics that the fixture's SetUp resets, so a
 * test can change them and reopen the display menu to see another list. The longer tests are
 * sequences: a later step relies on the values an earlier accept stored, and on enough frames
 * having run for a menu to finish opening or closing.
 */
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/GameSettings.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIPCControlsOptions.h"
#include "Game/UIPCDisplayOptions.h"
#include "Game/UIPCOptions.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/IAUDSoundManager/IAUDSoundManager.h"
#include "WidgetBench.h"

namespace {

using widgettest::WidgetBench;

// The modes the test has SDL answer.
std::vector<SDL_Rect> s_Modes;
// Holds pointers into s_Modes, in the null-ended form SDL uses. It is rebuilt on each list query,
// so a returned array is good only until the next query or until s_Modes changes.
std::vector<SDL_Rect*> s_ModeList;
// The three kinds of answer SDL_ListModes can give: an array, the pointer value -1 for any size,
// or null for no mode.
enum { kLIST, kANY_SIZE, kNONE } s_eAnswer = kLIST;
SDL_VideoInfo s_Info;
bool s_bInfo = true;
SDL_Rect** FakeListModes(SDL_PixelFormat*, uint32_t uFlags) {
  // Another flag combination gets the same answer as kNONE, so the list cases pass only if the
  // game asks for fullscreen OpenGL modes.
  if (uFlags != (SDL_FULLSCREEN | SDL_OPENGL)) return nullptr;
  if (s_eAnswer == kANY_SIZE) return (SDL_Rect**)-1;
  if (s_eAnswer == kNONE) return nullptr;
  s_ModeList.clear();
  for (SDL_Rect& r : s_Modes) s_ModeList.push_back(&r);
  s_ModeList.push_back(nullptr);
  return s_ModeList.data();
}
const SDL_VideoInfo* FakeVideoInfo() { return s_bInfo ? &s_Info : nullptr; }
const EVideoModeSource kFAKE_MODES = {FakeListModes, FakeVideoInfo};

// SDL_Rect stores its size in 16 bits, and brace initialisation does not narrow an int silently,
// hence the casts.
SDL_Rect Rect(int w, int h) {
  SDL_Rect r = {0, 0, (Uint16)w, (Uint16)h};
  return r;
}

class OptionsPage : public WidgetBench {
protected:
  // (the display options' tests read the size the game chose itself)
  OptionsPage() : m_NullAudio("ALSOFT_DRIVERS", "null") { m_Driver.KeepTheGamesOwnWindowSize(); }
  std::string ExtraPrefs() const override { return "sound 1\n"; }
  std::string ExtraStrings() const override {
    return "Global.StringTable.Global.GLPC030TO = 'Options'\n"
           "Global.StringTable.Global.GLPC033TO = 'Controls'\n"
           "Global.StringTable.Global.GLPC046TO = 'Display'\n"
           "Global.StringTable.Global.GLPC055TO = 'Sound'\n"
           "Global.StringTable.Global.GLPC056TO = 'Sound options'\n"
           "Global.StringTable.Global.GLPC061TO = 'Subtitles'\n"
           "Global.StringTable.Global.GLPC047TO = 'Display options'\n"
           "Global.StringTable.Global.GLPC054TO = 'Gamma'\n";
  }
  bool RecordSound() const override { return false; }
  void SetUp() override {
    WidgetBench::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the driver is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The statics outlive a test, so they are set again for each one. The list is unsorted on
    // purpose, and 1280x1024 and 1024x1280 both have 1310720 pixels, which shows how ties are
    // ordered.
    s_Modes = {Rect(1280, 1024), Rect(640, 480), Rect(1024, 1280), Rect(800, 600)};
    s_eAnswer = kLIST;
    s_bInfo = true;
    s_Info = SDL_VideoInfo();
    s_Info.current_w = 800;
    s_Info.current_h = 600;
    SetVideoModeSource(&kFAKE_MODES);
    m_pPage = m_Driver.Menu().GetMainMenu()->GetOptionsPage();
    ASSERT_NE(nullptr, m_pPage);
    m_pOptions = m_pPage->m_pOptionsWidget;
    // The cast gives null when the app runs another kind of sound manager; the assert below then
    // stops the test before its body.
    m_pSoundManager = dynamic_cast<EIAUDSoundManager*>(m_Driver.App().m_pSoundManager);
    ASSERT_NE(nullptr, m_pSoundManager);
    m_Driver.Menu().GetMainMenu()->SetCurrentPage("OptionsMenu");
  }
  void TearDown() override {
    // The source is a global setting, so the fake is taken out here and does not stay installed
    // for later tests in the process.
    SetVideoModeSource(nullptr);
    WidgetBench::TearDown();
  }
  std::string UserFile(const char* szName) const {
    const std::vector<unsigned char> bytes = filetest::ReadBytes(std::string(gFile->GetUserDataDir()) + "/" + szName);
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<std::string> ModeTexts(EDisplayOptionsWidget& menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu.m_pResolution->GetNumItems(); ++i) out.push_back(menu.m_pResolution->m_aItems[i].GetString());
    return out;
  }
  ERenderer& Renderer() { return *g_pCurrentRenderer; }
  // A click at a fraction of a slider's track.
  void ClickSlider(ESlider* pSlider, float v) {
    const EBox2 box = pSlider->GetScreenBox();
    // The track is taken to start 4 units inside each end of the box. For a box 108 wide, v = 0
    // clicks at 4, v = 0.5 at 54 and v = 1 at 104 from its left edge.
    ClickAt(EVec2(box.vMin.x + 4.0f + v * (box.Width() - 8.0f), (box.vMin.y + box.vMax.y) * 0.5f));
  }

  // Set during construction, so the variable is in place before SetUp runs.
  filetest::ScopedEnv m_NullAudio;
  // These pointers are borrowed from the running game; the fixture fills them in SetUp and never
  // deletes them.
  EPCOptionsPage* m_pPage = nullptr;
  EPCOptionsWidget* m_pOptions = nullptr;
  EIAUDSoundManager* m_pSoundManager = nullptr;
};

// Each row sets up the fake and opens the menu again. In the last row 800x600 (480000 pixels) is
// missing from the list and must be put between 640x480 (307200) and 1024x768 (786432). In the row
// without list or desktop it comes before 1024x1024 for the same reason.
TEST_F(OptionsPage, ModesComeFromSdlSmallestFirstWithTheRunningSize) {
  EDisplayOptionsWidget& menu = *m_pOptions->m_pDisplayMenu;
  ASSERT_EQ(800u, Renderer().m_DisplayOptions.m_dwWidth);
  ASSERT_EQ(600u, Renderer().m_DisplayOptions.m_dwHeight);
  const struct {
    const char* what;
    int answer;
    std::vector<SDL_Rect> modes;
    bool info;
    std::vector<std::string> texts;
    std::string current;
  } cases[] = {
      {"a list; equal pixel counts keep their order", kLIST,
       {Rect(1280, 1024), Rect(640, 480), Rect(1024, 1280), Rect(800, 600)}, true,
       {"640x480", "800x600", "1280x1024", "1024x1280"}, "800x600"},
      {"any size: the desktop's", kANY_SIZE, {}, true, {"800x600"}, "800x600"},
      {"no list and no desktop: 1024 square, and the running size", kNONE, {}, false, {"800x600", "1024x1024"},
       "800x600"},
      {"a list without the running size", kLIST, {Rect(1024, 768), Rect(640, 480)}, true,
       {"640x480", "800x600", "1024x768"}, "800x600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The enum has no name, so the table keeps the answer as an int and decltype names the type
    // for the cast back.
    s_eAnswer = (decltype(s_eAnswer))c.answer;
    s_Modes = c.modes;
    s_bInfo = c.info;
    menu.Open();
    EXPECT_EQ(c.texts, ModeTexts(menu));
    ASSERT_NE(nullptr, menu.m_pResolution->GetCurItem());
    EXPECT_EQ(c.current, menu.m_pResolution->GetCurItem()->GetString());
    EXPECT_FALSE(menu.MustResetDevice()) << "nothing chosen, nothing to reset";
  }
}

// The refresh rate serves as the sign of a reset. It starts at 75 and the listed modes carry no
// rate, so a reset leaves 0, while 75 after an accept means that the device was left alone.
TEST_F(OptionsPage, DisplayAcceptWritesTheFileAndResetsOnlyForTheDevice) {
  EDisplayOptionsWidget& menu = *m_pOptions->m_pDisplayMenu;
  EDebugHooks& hooks = m_Driver.App().m_DebugHooks;
  // The whole file is compared, so the order of keys, the six decimals and the closing blank line
  // all count.
  const std::string kDefaults =
      "[DisplaySettings]\nScreenWidth=800\nScreenHeight=600\nFullScreen=false\nVSync=true\nFSAA=true\nFSFX=true\n"
      "AdvancedShading=true\nShadows=true\nGammaCorrection=1.000000\n\n";
  ASSERT_EQ(75u, Renderer().m_DisplayOptions.m_dwRefreshRate) << "the preset's rate";

  // Nothing changed: written, not reset (the listed modes carry no rate).
  OpenFully(&menu);
  Click(menu.m_pAcceptButton);
  EXPECT_EQ(kDefaults, UserFile("DisplaySettings.ini"));
  EXPECT_EQ(75u, Renderer().m_DisplayOptions.m_dwRefreshRate) << "no reset";
  // Lets the accepted menu finish closing before it is opened again.
  Frames(20);

  // Shadows alone: redrawn and written without a reset.
  OpenFully(&menu);
  Click(menu.m_pShadows->m_pCheckBox);
  EXPECT_TRUE(hooks.ShowShadows) << "applied on accept only";
  Click(menu.m_pAcceptButton);
  EXPECT_FALSE(hooks.ShowShadows);
  EXPECT_NE(std::string::npos, UserFile("DisplaySettings.ini").find("Shadows=false\n"));
  EXPECT_EQ(75u, Renderer().m_DisplayOptions.m_dwRefreshRate) << "no reset";
  Frames(20);

  // Vertical sync alone resets the display, which then runs the mode's rate.
  OpenFully(&menu);
  Click(menu.m_pVSync->m_pCheckBox);
  // The changed box alone is enough to ask for a reset; the reset itself waits for the accept.
  EXPECT_TRUE(menu.MustResetDevice());
  Click(menu.m_pAcceptButton);
  EXPECT_FALSE(hooks.SyncFrameRate) << "stored with the reset";
  EXPECT_EQ(0u, Renderer().m_DisplayOptions.m_dwRefreshRate) << "reset";
  EXPECT_EQ(800u, Renderer().m_DisplayOptions.m_dwWidth);
  EXPECT_NE(std::string::npos, UserFile("DisplaySettings.ini").find("VSync=false\n"));
  Frames(20);
}

TEST_F(OptionsPage, GammaFollowsTheSliderAndCancelPutsBackTheStoredOne) {
  EDisplayOptionsWidget& menu = *m_pOptions->m_pDisplayMenu;
  OpenFully(&menu);
  // The slider's 0 to 1 covers gamma 0.25 to 2.5, a span of 2.25, so gamma 1 stands at (1 - 0.25)
  // / 2.25, about 0.333.
  EXPECT_FLOAT_EQ(0.75f / 2.25f, menu.m_pGamma->GetValue()) << "gamma 1";
  ClickSlider(menu.m_pGamma, 0.0f);
  EXPECT_FLOAT_EQ(0.25f, Renderer().GetGammaCorrection().x);
  ClickSlider(menu.m_pGamma, 1.0f);
  EXPECT_FLOAT_EQ(2.5f, Renderer().GetGammaCorrection().x);
  EXPECT_FLOAT_EQ(2.5f, Renderer().GetGammaCorrection().z);
  Click(menu.m_pCancelButton);
  EXPECT_FLOAT_EQ(1.0f, Renderer().GetGammaCorrection().x);
}

TEST_F(OptionsPage, SoundSlidersAreLiveAndAcceptWritesTheAudioSettings) {
  EPCSoundOptionsWidget& menu = *m_pOptions->m_pSoundMenu;
  ASSERT_TRUE(m_pSoundManager->IsActive()) << "OpenAL's null output";
  OpenFully(&menu);
  EXPECT_FLOAT_EQ(1.0f, menu.m_pFXSlider->GetValue());
  ClickSlider(menu.m_pFXSlider, 0.5f);
  EXPECT_FLOAT_EQ(0.5f, m_pSoundManager->GetFXVolume()) << "at once";
  EXPECT_FLOAT_EQ(1.0f, m_pSoundManager->GetMusicVolume());
  Click(menu.m_pSubtitlesBox->m_pCheckBox);
  // Compares the box with the live setting instead of a fixed value, so the test does not depend
  // on how subtitles start out.
  EXPECT_EQ(menu.m_pSubtitlesBox->GetChecked(), m_Driver.App().m_DebugHooks.Subtitles);
  const bool bSubtitles = m_Driver.App().m_DebugHooks.Subtitles;
  Click(menu.m_pAcceptButton);
  // Only the effects volume differs from 1; the subtitles line follows whatever the click above
  // left.
  const std::string kWritten = std::string(
                                   "[AudioSettings]\nMasterVolume=1.000000\nFXVolume=0.500000\nMusicVolume=1.000000\n"
                                   "VoiceVolume=1.000000\nShowSubtitles=") +
                               (bSubtitles ? "true" : "false") +
                               "\nHardwareAccel=true\nUseEAX=false\nPacketSize=250\nMusicPacketSize=375\n"
                               "PreloadVoice=true\n\n";
  EXPECT_EQ(kWritten, UserFile("AudioSettings.ini"));
  Frames(20);

  // Defaults are live; cancel puts back the stored values.
  OpenFully(&menu);
  Click(menu.m_pDefaultsButton);
  EXPECT_FLOAT_EQ(1.0f, m_pSoundManager->GetFXVolume());
  EXPECT_FLOAT_EQ(1.0f, menu.m_pFXSlider->GetValue());
  Click(menu.m_pCancelButton);
  // Cancel returns to the 0.5 accepted in the first pass, not to the 1.0 that Defaults had just
  // made live.
  EXPECT_FLOAT_EQ(0.5f, m_pSoundManager->GetFXVolume());
  Frames(20);

  // The back input keeps the live values and writes nothing.
  OpenFully(&menu);
  ClickSlider(menu.m_pFXSlider, 0.0f);
  Tap(SDLK_ESCAPE);
  Frames(20);
  EXPECT_FLOAT_EQ(0.0f, m_pSoundManager->GetFXVolume());
  // The file still says 0.5 while the live volume is 0, which is how the back input differs from
  // both Accept and Cancel.
  EXPECT_EQ(kWritten, UserFile("AudioSettings.ini"));
}

TEST_F(OptionsPage, SubMenusOpenAfterTheOptionsMenuClosesAndComeBack) {
  EInGamePage* pJournal = m_Driver.Menu().GetInGameMenu();
  pJournal->SetVisiblePage(m_pPage, false);  // as the journal's game sheet shows it
  m_pPage->Activate();
  EXPECT_EQ(m_pOptions, EWidgetMenu::s_pCurrentMenu);
  Frames(21);
  ASSERT_TRUE(m_pOptions->m_bActive);
  Click(m_pOptions->m_pSoundButton);
  // The old menu stays current while it closes: after 17 frames it is still the options menu, and
  // the one further frame below hands over to the sound menu. A change in the closing time shifts
  // these counts.
  Frames(17);
  EXPECT_EQ(m_pOptions, EWidgetMenu::s_pCurrentMenu) << "closing";
  Frame();
  EXPECT_EQ(m_pOptions->m_pSoundMenu, EWidgetMenu::s_pCurrentMenu);
  Frames(20);
  Click(m_pOptions->m_pSoundMenu->m_pAcceptButton);
  Frames(19);
  EXPECT_EQ(m_pOptions, EWidgetMenu::s_pCurrentMenu) << "accept re-opens the options menu";
  Frames(21);

  // The controls button sets the next menu after closing.
  Click(m_pOptions->m_pControlsButton);
  Frames(19);
  EXPECT_EQ((EWidgetMenu*)m_pOptions->m_pControlsMenu, EWidgetMenu::s_pCurrentMenu);
  Frames(21);
  Click(m_pOptions->m_pControlsMenu->m_pBackButton);
  Frames(20);
  EXPECT_EQ(m_pOptions, EWidgetMenu::s_pCurrentMenu);
  Frames(21);

  // Back leaves no widget menu, and the journal has its own page again.
  EXPECT_EQ((EMenuPage*)m_pPage, pJournal->GetCurrentPage());
  Click(m_pOptions->m_pBackButton);
  Frames(20);
  EXPECT_EQ(nullptr, EWidgetMenu::s_pCurrentMenu);
  EXPECT_EQ((EMenuPage*)pJournal, pJournal->GetCurrentPage());
  EXPECT_EQ((EMenuPage*)m_pPage, m_pPage->GoBack()) << "the page itself stays";
}

// A settings file that cannot be written leaves the values in effect and
// says where it failed.
TEST_F(OptionsPage, UnwritableSettingsFilesAreTraced) {
  const std::string user = gFile->GetUserDataDir();
  for (const char* szName : {"AudioSettings.ini", "DisplaySettings.ini"}) {
    // mkdir fails if a file already has the name, so a settings file left there goes first. A
    // folder at the path makes opening it for writing fail whatever the user's permissions are.
    remove((user + "/" + szName).c_str());
    ASSERT_EQ(0, mkdir((user + "/" + szName).c_str(), 0755)) << "a folder in the file's place";
  }
  OpenFully(m_pOptions->m_pSoundMenu);
  ClickSlider(m_pOptions->m_pSoundMenu->m_pFXSlider, 0.25f);
  // The failure messages are looked for on stderr, so the capture must start before the two writes
  // and end before the text is searched.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(m_pOptions->m_pSoundMenu->CommitVolumes());
  EXPECT_FALSE(m_pOptions->m_pDisplayMenu->WriteOptionsToDisk());
  const std::string traced = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, traced.find("Could not write the audio settings to " + user + "/AudioSettings.ini"));
  EXPECT_NE(std::string::npos, traced.find("Could not write the display settings to " + user + "/DisplaySettings.ini"));
  float fStored = 0.0f;
  // The volume must have reached the settings list even though writing the file failed.
  ASSERT_TRUE(m_Driver.App().m_SoundSettings.GetSettingValue(ESoundSettings::s_szFXVolume, fStored));
  EXPECT_FLOAT_EQ(0.25f, fStored) << "kept in the list";
  // Removes the folders again, so that they do not block a later write to the same paths.
  for (const char* szName : {"AudioSettings.ini", "DisplaySettings.ini"}) rmdir((user + "/" + szName).c_str());
}

}  // namespace

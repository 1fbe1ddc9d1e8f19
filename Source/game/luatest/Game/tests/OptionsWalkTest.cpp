// The options pages as a player reaches them in the running game: through
// the main-menu scene's options door and through the in-game journal's
// Options row. The real application runs whole frames; the pointer moves
// only by mouse motion (as the player's hand gives it, through the mouse
// seam), the buttons and keys are pressed as the player presses them, and
// what a page changed is read back from the files it writes.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CommandLineGlobals.h"
#include "DirectX/SDLInput.h"
#include "FrontEndDriver.h"
#include "SavedInputSettings.h"
#include "Game/PCGameApp.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIIngameMenu/JournalSheets.h"
#include "Game/UIMainPage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "Game/UIPCControlsOptions.h"
#include "Game/UIPCDisplayOptions.h"
#include "Game/UIPCKeyboardBindings.h"
#include "Game/UIPCOptions.h"
#include "PlbWriter.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ETga.h"
#include "TWUtil/tests/FileTestSupport.h"

namespace {

const char kSTRINGS[] =
    "Global.StringTable.Global.GLPC026TO = 'Accept'\n"
    "Global.StringTable.Global.GLPC027TO = 'Cancel'\n"
    "Global.StringTable.Global.GLPC028TO = 'Defaults'\n"
    "Global.StringTable.Global.GLPC029TO = 'Back'\n"
    "Global.StringTable.Global.GLPC030TO = 'Options'\n"
    "Global.StringTable.Global.GLPC033TO = 'Controls'\n"
    "Global.StringTable.Global.GLPC034TO = 'Controls'\n"
    "Global.StringTable.Global.GLPC035TO = 'Keyboard'\n"
    "Global.StringTable.Global.GLPC036TO = 'Key Bindings'\n"
    "Global.StringTable.Global.GLPC037TO = 'Advanced'\n"
    "Global.StringTable.Global.GLPC040TO = 'Camera'\n"
    "Global.StringTable.Global.GLPC041TO = 'Camera Options'\n"
    "Global.StringTable.Global.GLPC042TO = 'Invert Vertical'\n"
    "Global.StringTable.Global.GLPC046TO = 'Display'\n"
    "Global.StringTable.Global.GLPC047TO = 'Display Options'\n"
    "Global.StringTable.Global.GLPC049TO = 'Vertical Sync'\n"
    "Global.StringTable.Global.GLPC055TO = 'Sound'\n"
    "Global.StringTable.Global.GLPC056TO = 'Sound Options'\n"
    "Global.StringTable.Global.GLPC057TO = 'Master'\n"
    "Global.StringTable.Global.GLZJ002TO = 'Resume'\n"
    "Global.StringTable.Global.GLZD363TO = 'Options'\n"
    "Global.StringTable.Global.GLZD364TO = 'Load game'\n"
    "Global.StringTable.Global.GLZD292TO = 'Save game'\n"
    "Global.StringTable.Global.GLZD293TO = 'Quit'\n"
    "Global.StringTable.Global.GLPC066TO = 'Quit the game'\n"
    "Global.StringTable.Global.GLZD582TO = 'Credits'\n";

// The options menus' pictures at the sample's sizes (its icons are 64 by
// 64), and the menus' pointer.
const struct {
  const char* szPath;
  unsigned w, h;
} kPICTURES[] = {
    {"Textures/MenuUI/Journal/graphpaper.tga", 256, 256},
    {"Textures/MenuUI/Journal/CheckBox.tga", 32, 32},
    {"Textures/MenuUI/Journal/Check.tga", 32, 32},
    {"Textures/MenuUI/Journal/SliderBar.tga", 256, 16},
    {"Textures/MenuUI/Journal/Options_SoundIcon.tga", 64, 64},
    {"Textures/MenuUI/Journal/Options_VideoIcon.tga", 64, 64},
    {"Textures/MenuUI/Journal/Options_KeyboardIcon.tga", 64, 64},
    {"Textures/MenuUI/Journal/Options_MouseIcon.tga", 64, 64},
    {"Textures/MenuUI/Journal/Options_ControllerIconPC.tga", 64, 64},
    {"Textures/MenuUI/Journal/Options_CameraIcon.tga", 64, 64},
    {"Textures/MenuUI/Journal/Cursor.tga", 32, 32},
    {"Textures/SaylineCloud.tga", 64, 32},
    {"Textures/UI/ArrowSquare.tga", 16, 16},
};

// A level class whose level script hands the scene to the given handler.
std::string OptionsWalkLevelClass(const std::string& name, const std::string& body) {
  return "function " + name + "()\n  local o = CreateObject(nil)\n"
         "  o.setState = function(self, s) APISetState(self, s) end\n" +
         body + "  return o\nend\n";
}

EVec2 Centre(const EWidget* pWidget) {
  const EBox2& box = pWidget->GetScreenBox();
  return (box.vMin + box.vMax) * 0.5f;
}

class OptionsWalk : public ::testing::Test {
protected:
  OptionsWalk() : m_NullAudio("ALSOFT_DRIVERS", "null") {}
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    // A game starts with the keys used last, whatever a test before this
    // one did with the mouse.
    EWidgetMenu::s_bPointerDriven = false;
    for (const auto& p : kPICTURES) ASSERT_NO_FATAL_FAILURE(WriteTga(p.szPath, p.w, p.h));
    ASSERT_TRUE(m_Driver.WriteStringTable("English", "GLOBAL", kSTRINGS));
    // The sound options edit the audio runtime's volumes.
    m_Driver.AddPrefs("main_menu 1\nsound 1\n");
    WriteLevel("STMU", "  o.onBeginLevel = function(self) self.pendingStateMessage = nil "
                       "ActivateMainMenuControlHandler() end\n");
    WriteLevel("CAKC", "  o.onBeginLevel = function(self) self.pendingStateMessage = nil end\n");
    ASSERT_TRUE(m_Driver.Start());
    // The driver's own empty kitchen marks the loose files: the real one again.
    WriteLevel("CAKC", "  o.onBeginLevel = function(self) self.pendingStateMessage = nil end\n");
    m_SavedInput.Save();
    PCGameApp& app = m_Driver.App();
    ASSERT_TRUE(app.GetSaveLoadInterface()->CreateCurrentProfile(0, "Ann"));
    EMainPage::s_bLogoMovieShown = false;
    m_pOptions = m_Driver.Menu().GetMainMenu()->GetOptionsPage()->m_pOptionsWidget;
    m_pJournal = m_Driver.Menu().GetInGameMenu();
  }
  void TearDown() override {
    EWidgetMenu::s_bPointerDriven = false;
    if (!m_Driver.Started()) return;
    EWidgetMenu::s_pCurrentMenu = nullptr;
    ZARInput_GetNextInputPressed(nullptr, nullptr);
    m_SavedInput.Restore();
    m_Driver.SetMouseButtons(0);
    m_Driver.ReleaseKeys();
  }

  void WriteTga(const std::string& rel, unsigned w, unsigned h) {
    ASSERT_TRUE(m_Driver.WriteWhitePicture(rel, w, h)) << rel;
  }
  // A level with a one-mesh scene and its level script.
  void WriteLevel(const std::string& code, const std::string& body) { m_Driver.WriteRoomLevel(code, OptionsWalkLevelClass(code, body)); }
  void Frame() { m_Driver.Frame(20.0f, 0.02f); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  bool FramesUntilLevel(const char* szCode) {
    for (int i = 0; i < 30; ++i) {
      Frame();
      PCGameApp& app = m_Driver.App();
      if (app.LevelLoaded() && std::string(app.GetFullCurrentLevelName()) == szCode) return true;
    }
    return false;
  }
  // Frames until the menu is current and takes clicks; false when it does
  // not within a second and a half.
  bool UntilOpen(EWidgetMenu* pMenu) {
    for (int i = 0; i < 75; ++i) {
      // A menu never drawn yet reads active: the opening ends once its
      // clock has run to the end.
      if (EWidgetMenu::s_pCurrentMenu == pMenu && pMenu->m_bActive && pMenu->m_bOpening &&
          pMenu->m_fElapsedMS >= 400.0f) {
        Frame();  // clicks are taken from the frame after the opening ends
        return true;
      }
      Frame();
    }
    return false;
  }
  // The player's hand moves the mouse until the window's pointer is on the
  // point: motion only, never a jump of the pointer (twice, so that there
  // is motion even when the hand is there already).
  void PointTo(const EVec2& vTarget) {
    m_Driver.PointAt(vTarget + EVec2(6.0f, 0.0f));
    Frame();
    m_Driver.PointAt(vTarget);
    Frame();
    Frame();
  }
  void PointTo(const EWidget* pWidget) { PointTo(Centre(pWidget)); }
  // The pointer on the widget and the left button clicked.
  void ClickOn(const EWidget* pWidget) {
    PointTo(pWidget);
    m_Driver.SetMouseButtons(SDL_BUTTON(1));
    Frame();
    m_Driver.SetMouseButtons(0);
    Frame();
  }
  // The pointer on the widget and the key pressed.
  void KeyOn(const EWidget* pWidget, SDLKey key) {
    PointTo(pWidget);
    Tap(key);
  }
  void Tap(SDLKey key) {
    m_Driver.Key(key, true);
    Frame();
    m_Driver.Key(key, false);
    Frame();
  }
  // The box round the lines of the frame that the last frame drew round the
  // control under the pointer (its teal); false when none was drawn.
  bool FocusFrame(EBox2& box) const {
    bool bAny = false;
    for (const OverlayRecorder::Line& l : m_Driver.Lines()) {
      if (std::fabs(l.colour.y - 0.55f) > 0.01f || std::fabs(l.colour.z - 0.45f) > 0.01f || l.colour.x != 0.0f) continue;
      const EBox2 seg(EVec2(std::min(l.from.x, l.to.x), std::min(l.from.y, l.to.y)),
                      EVec2(std::max(l.from.x, l.to.x), std::max(l.from.y, l.to.y)));
      if (!bAny) box = seg;
      box.vMin = EVec2(std::min(box.vMin.x, seg.vMin.x), std::min(box.vMin.y, seg.vMin.y));
      box.vMax = EVec2(std::max(box.vMax.x, seg.vMax.x), std::max(box.vMax.y, seg.vMax.y));
      bAny = true;
    }
    return bAny;
  }
  // The keys' highlight is on the widget: the pointer on it (it lights up)
  // and the frame drawn round it.
  bool Framed(const EWidget* pWidget) const {
    EBox2 frame;
    const EBox2& b = pWidget->GetScreenBox();
    return pWidget->CursorInBounds() && FocusFrame(frame) && frame.vMin.x < b.vMin.x && frame.vMin.y < b.vMin.y &&
           frame.vMax.x > b.vMax.x && frame.vMax.y > b.vMax.y;
  }
  // The widget draws in its highlight colour: the pointer is on it alone.
  static bool Highlighted(const EWidget* pWidget) { return pWidget->CursorInBounds(); }
  // The menus' pointer as the last frame drew it: its texture and place.
  bool PointerDrawnAt(const EVec2& vPoint) const {
    for (const OverlayRecorder::Sprite& s : m_Driver.Sprites()) {
      if (s.layer == 9999 && s.hTexture != 0 && std::fabs(s.x - (vPoint.x - 8.0f)) < 0.01f &&
          std::fabs(s.y - (vPoint.y - 4.0f)) < 0.01f)
        return true;
    }
    return false;
  }
  std::string UserFile(const std::string& name) const {
    const std::vector<unsigned char> bytes = filetest::ReadBytes(std::string(gFile->GetUserDataDir()) + "/" + name);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string ProfileFile() const { return UserFile("Profiles/Profile 1/Profile 1- Ann.ini"); }
  static bool Has(const std::string& file, const std::string& line) {
    return file.find(line + "\n") != std::string::npos;
  }
  // The value of "key=" in the file, NaN when there is none.
  static float Value(const std::string& file, const std::string& key) {
    const size_t at = file.find("\n" + key + "=");
    return at == std::string::npos ? NAN : strtof(file.c_str() + at + key.size() + 2, nullptr);
  }
  int SheetRow() { return m_pJournal->GetGameSheet()->m_iSelectedRow; }

  // The sample room, its journal's tips taken as read, and the journal
  // opened by Escape on its game sheet's first row.
  void OpenTheJournalInTheSampleRoom() {
    PCGameApp& app = m_Driver.App();
    app.RequestNewLevel("workresource\\Levels\\Cakc.plb", false);
    ASSERT_TRUE(FramesUntilLevel("CAKC"));
    Frames(3);
    ASSERT_EQ(kCONTROL_PLAYER, app.GetControlHandlerType());
    ASSERT_TRUE(app.GetScriptVM()->RunLuaCommands(
        "Global.saved = Global.saved or {} Global.saved.Global = Global.saved.Global or {} "
        "for i = 0, 5 do Global.saved.Global['bSeenJournalPage' .. i] = 1 end",
        nullptr, nullptr, 0));
    Tap(SDLK_ESCAPE);
    Frames(40);  // the journal flies in
    ASSERT_TRUE(m_Driver.Menu().IsInGameMenuActive());
    ASSERT_EQ(0, m_pJournal->GetCurrentTab());
    ASSERT_EQ(0, SheetRow());
  }

  // The main-menu scene, and its level script choosing the options door.
  void OpenFromTheDoor() {
    ASSERT_TRUE(FramesUntilLevel("STMU"));
    Frame();
    PCGameApp& app = m_Driver.App();
    ASSERT_EQ(kCONTROL_MENU, app.GetControlHandlerType());
    ASSERT_TRUE(app.GetScriptVM()->RunLuaCommands("MainMenuProcessSelection(4)", nullptr, nullptr, 0));
    ASSERT_TRUE(UntilOpen(m_pOptions)) << "the door opens the options page";
  }
  // Goes through every options page from the top options menu, with the
  // mouse and with the keys under the pointer, changes a setting in each,
  // accepts it and reads back the file it wrote; ends on the top menu.
  void EveryPage() {
    EPCOptionsWidget& top = *m_pOptions;
    PCGameApp& app = m_Driver.App();

    // Sound: the mouse opens it; a click on the master slider sets the
    // volume; Return on Accept writes AudioSettings.ini.
    PointTo(top.m_pSoundButton);
    EXPECT_TRUE(Highlighted(top.m_pSoundButton)) << "the button under the pointer lights up";
    EXPECT_FALSE(Highlighted(top.m_pDisplayButton));
    EXPECT_TRUE(PointerDrawnAt(*app.GetMousePoint())) << "the pointer shows where it is";
    ClickOn(top.m_pSoundButton);
    EPCSoundOptionsWidget& sound = *top.m_pSoundMenu;
    ASSERT_TRUE(UntilOpen(&sound)) << "the sound button opens the sound options";
    const EBox2 track = sound.m_pMasterSlider->GetScreenBox();
    PointTo(EVec2(track.vMin.x + 0.25f * track.Width(), (track.vMin.y + track.vMax.y) * 0.5f));
    m_Driver.SetMouseButtons(SDL_BUTTON(1));
    Frame();
    m_Driver.SetMouseButtons(0);
    Frame();
    const float fMaster = sound.m_pMasterSlider->GetValue();
    EXPECT_GT(fMaster, 0.05f);
    EXPECT_LT(fMaster, 0.5f);
    KeyOn(sound.m_pAcceptButton, SDLK_RETURN);
    EXPECT_NEAR(fMaster, Value(UserFile("AudioSettings.ini"), "MasterVolume"), 1e-5f) << UserFile("AudioSettings.ini");
    ASSERT_TRUE(UntilOpen(&top)) << "accept goes back to the options menu";

    // Display: Space opens it; a click on the vertical sync box turns it
    // over; a click on Accept writes DisplaySettings.ini.
    KeyOn(top.m_pDisplayButton, SDLK_SPACE);
    EDisplayOptionsWidget& display = *top.m_pDisplayMenu;
    ASSERT_TRUE(UntilOpen(&display)) << "Space on the display button opens the display options";
    const bool bVSync = display.m_pVSync->GetChecked();
    ClickOn(display.m_pVSync->m_pCheckBox);
    EXPECT_NE(bVSync, display.m_pVSync->GetChecked());
    ClickOn(display.m_pAcceptButton);
    EXPECT_TRUE(Has(UserFile("DisplaySettings.ini"), bVSync ? "VSync=false" : "VSync=true")) << UserFile("DisplaySettings.ini");
    ASSERT_TRUE(UntilOpen(&top)) << "accept goes back to the options menu";

    // Controls, then its camera options: Space turns the first switch
    // over, Return on Accept stores it in the profile.
    ClickOn(top.m_pControlsButton);
    EPCControlsWidget& controls = *top.m_pControlsMenu;
    ASSERT_TRUE(UntilOpen(&controls)) << "the controls button opens the controls";
    ClickOn(controls.m_pCameraButton);
    ECameraOptionsWidget& camera = *controls.m_pCameraOptions;
    ASSERT_TRUE(UntilOpen(&camera)) << "the camera button opens the camera options";
    const bool bInvert = camera.m_apSwitches[0]->GetChecked();
    KeyOn(camera.m_apSwitches[0]->m_pCheckBox, SDLK_SPACE);
    EXPECT_NE(bInvert, camera.m_apSwitches[0]->GetChecked());
    KeyOn(camera.m_pAcceptButton, SDLK_RETURN);
    EXPECT_TRUE(Has(ProfileFile(), bInvert ? "InvertCamVert=false" : "InvertCamVert=true")) << ProfileFile();
    ASSERT_TRUE(UntilOpen(&controls)) << "accept goes back to the controls";

    // The advanced options: a click on the mouse slider, accepted.
    ClickOn(controls.m_pAdvancedButton);
    EAdvancedOptionsWidget& advanced = *controls.m_pAdvancedOptions;
    ASSERT_TRUE(UntilOpen(&advanced)) << "the advanced button opens the advanced options";
    const EBox2 mouse = advanced.m_pMouseSlider->GetScreenBox();
    PointTo(EVec2(mouse.vMin.x + 0.75f * mouse.Width(), (mouse.vMin.y + mouse.vMax.y) * 0.5f));
    m_Driver.SetMouseButtons(SDL_BUTTON(1));
    Frame();
    m_Driver.SetMouseButtons(0);
    Frame();
    const float fSensitivity = ZARInput_GetMouseSensitivity();
    EXPECT_GT(fSensitivity, 0.6f) << "the slider sets the sensitivity live";
    ClickOn(advanced.m_pAcceptButton);
    EXPECT_NEAR(fSensitivity, Value(ProfileFile(), "MouseSensitivity"), 1e-5f) << ProfileFile();
    ASSERT_TRUE(UntilOpen(&controls));

    // The key bindings: a click arms Move backward's button, the next key
    // becomes its binding, Accept stores it.
    KeyOn(controls.m_pBindingsButton, SDLK_RETURN);
    EKeyboardBindingsWidget& bindings = *controls.m_pKeyboardBindings;
    ASSERT_TRUE(UntilOpen(&bindings)) << "Return on the bindings button opens the key bindings";
    EKBTextButton* pBackward = bindings.m_pGrid->m_aPrimaryButtons[kACTION_MOVEBACKWARD];
    ClickOn(pBackward);
    EXPECT_TRUE(pBackward->m_bWaitingForKeypress);
    Tap(SDLK_k);  // K: physical input 37
    EXPECT_EQ((PHYSICAL_INPUT)37, ZARInput_GetActionBinding(kACTION_MOVEBACKWARD, kINPUTMAP_PRIMARY));
    ClickOn(bindings.m_pAcceptButton);
    EXPECT_TRUE(Has(ProfileFile(), "MoveBackward=K")) << ProfileFile();
    ASSERT_TRUE(UntilOpen(&controls));

    // Back to the options menu.
    ClickOn(controls.m_pBackButton);
    ASSERT_TRUE(UntilOpen(&top)) << "the controls' back button returns to the options menu";
  }

  filetest::ScopedEnv m_NullAudio;
  FrontEndDriver m_Driver;
  EPCOptionsWidget* m_pOptions = nullptr;
  EInGamePage* m_pJournal = nullptr;
  SavedInputSettings m_SavedInput;
};

// The top options menu: each button stands beside its own icons (right of
// them and at their height, clear of the other rows' icons), and the
// heading stands clear of every icon.
TEST_F(OptionsWalk, EachOptionsButtonStandsBesideItsOwnIcons) {
  ASSERT_NO_FATAL_FAILURE(OpenFromTheDoor());
  std::vector<const EWidget*> icons;
  std::vector<const ETextButton*> texts;
  for (POSITION pos = m_pOptions->m_Children.GetHeadPosition(); pos;) {
    const EWidget* p = m_pOptions->m_Children.GetNext(pos);
    if (dynamic_cast<const EBitmapButton*>(p)) icons.push_back(p);
    else if (const ETextButton* t = dynamic_cast<const ETextButton*>(p)) texts.push_back(t);
  }
  ASSERT_EQ(4u, icons.size());  // sound, display, keyboard, mouse
  ASSERT_EQ(5u, texts.size());
  const EWidget* pHeading = texts[1];
  const struct {
    const char* szName;
    const EWidget* pButton;
    std::vector<const EWidget*> own;
  } rows[] = {
      {"sound", m_pOptions->m_pSoundButton, {icons[0]}},
      {"display", m_pOptions->m_pDisplayButton, {icons[1]}},
      {"controls", m_pOptions->m_pControlsButton, {icons[2], icons[3]}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.szName);
    const EBox2& b = row.pButton->GetScreenBox();
    const float mid = (b.vMin.y + b.vMax.y) * 0.5f;
    for (const EWidget* pIcon : icons) {
      const EBox2& i = pIcon->GetScreenBox();
      const bool own = std::find(row.own.begin(), row.own.end(), pIcon) != row.own.end();
      const bool level = mid > i.vMin.y && mid < i.vMax.y;
      EXPECT_EQ(own, level) << "a button stands at the height of its own icons only (" << b.vMin.y << ".."
                            << b.vMax.y << " by " << i.vMin.y << ".." << i.vMax.y << ")";
      if (own) EXPECT_GT(b.vMin.x, i.vMax.x) << "right of its icon";
      EXPECT_FALSE(b.IntersectsBox(i)) << "over an icon";
    }
  }
  const EBox2& h = pHeading->GetScreenBox();
  for (const EWidget* pIcon : icons) {
    const EBox2& i = pIcon->GetScreenBox();
    EXPECT_FALSE(h.IntersectsBox(i)) << "the heading stands on an icon (" << h.vMin.x << "," << h.vMin.y << " by "
                                     << i.vMin.x << "," << i.vMin.y << ")";
  }
  for (const auto& row : rows) EXPECT_FALSE(h.IntersectsBox(row.pButton->GetScreenBox())) << row.szName;
}

// With the keys alone: the options menu opened from the door (a script's
// choice, no click) frames its first button; the arrows step the frame
// down and up its column, Return opens the sound options framed on their first
// slider, Left moves it one step even over a slow frame in which the key is
// also let go, and Accept stores it; back on the options menu the frame is
// on the Sound button again.
TEST_F(OptionsWalk, TheKeysAloneStepAFrameThroughTheOptionsAndPressWhatItIsOn) {
  ASSERT_NO_FATAL_FAILURE(OpenFromTheDoor());
  EPCOptionsWidget& top = *m_pOptions;
  EXPECT_TRUE(Framed(top.m_pControlsButton)) << "the first button, framed as the menu opens";
  const struct {
    SDLKey key;
    const EWidget* pFramed;
  } steps[] = {
      {SDLK_DOWN, top.m_pDisplayButton}, {SDLK_s, top.m_pSoundButton},    {SDLK_DOWN, top.m_pBackButton},
      {SDLK_DOWN, top.m_pControlsButton}, {SDLK_UP, top.m_pBackButton},   {SDLK_w, top.m_pSoundButton},
  };
  for (const auto& step : steps) {
    Tap(step.key);
    Frames(12);  // past the menus' repeat delay
    EXPECT_TRUE(Framed(step.pFramed)) << SDL_GetKeyName(step.key);
  }

  Tap(SDLK_RETURN);
  EPCSoundOptionsWidget& sound = *top.m_pSoundMenu;
  ASSERT_TRUE(UntilOpen(&sound)) << "Return on the framed Sound button opens the sound options";
  Frame();
  EXPECT_TRUE(Framed(sound.m_pMasterSlider));
  const float fBefore = sound.m_pMasterSlider->GetValue();
  m_Driver.Key(SDLK_LEFT, true);
  Frame();
  m_Driver.Key(SDLK_LEFT, false);
  m_Driver.Frame(200.0f, 0.02f);  // a slow frame that sees the let-go
  Frames(3);
  EXPECT_NEAR(fBefore - 0.05f, sound.m_pMasterSlider->GetValue(), 1e-5f) << "one step for one press";
  EXPECT_TRUE(Framed(sound.m_pMasterSlider)) << "the pointer follows the slider's value";
  // Up from the first control round to the last, Accept.
  Tap(SDLK_UP);
  Frames(12);
  ASSERT_TRUE(Framed(sound.m_pAcceptButton));
  Tap(SDLK_RETURN);
  EXPECT_NEAR(fBefore - 0.05f, Value(UserFile("AudioSettings.ini"), "MasterVolume"), 1e-5f)
      << UserFile("AudioSettings.ini");
  ASSERT_TRUE(UntilOpen(&top));
  Frame();
  EXPECT_TRUE(Framed(top.m_pSoundButton)) << "the frame is back where the keys left it";
}

// The keys step the frame as a player reads each options page: up and down
// down a column and on to the next one's top, to Accept after the last
// (and round to the first); Cancel and Defaults step up and down as Accept
// does; left and right to the neighbour in the row (and no further than
// its end); left and right move a slider under the frame instead. Each page's walk names the control framed after each key and
// reaches every control of the page, and a sideways press held a quarter
// of a second steps once; Escape leaves the page. A menu opens
// with its first control framed, and the options menu with the one the
// keys left it on.
TEST_F(OptionsWalk, TheKeysStepTheFrameToTheRowAboveOrBelowAndAlongTheRow) {
  ASSERT_NO_FATAL_FAILURE(OpenFromTheDoor());
  EPCOptionsWidget& top = *m_pOptions;
  EPCSoundOptionsWidget& sound = *top.m_pSoundMenu;
  EDisplayOptionsWidget& display = *top.m_pDisplayMenu;
  EPCControlsWidget& controls = *top.m_pControlsMenu;
  ECameraOptionsWidget& camera = *controls.m_pCameraOptions;
  EAdvancedOptionsWidget& advanced = *controls.m_pAdvancedOptions;
  struct Step {
    Step(SDLKey k, const EWidget* p, int iHeld = 0) : key(k), pFramed(p), iHeldFrames(iHeld) {}
    SDLKey key;
    const EWidget* pFramed;
    int iHeldFrames;  // of 20 ms; 0 for a tap
  };
  const struct {
    const char* szPage;
    EWidgetMenu* pMenu;     // the menu the walk is on
    const EWidget* pFirst;  // framed as it opens
    std::vector<Step> walk;
    EWidgetMenu* pNext;  // opened by Return after the walk (null: Escape)
  } pages[] = {
      {"options", &top, top.m_pControlsButton,
       {{SDLK_DOWN, top.m_pDisplayButton}, {SDLK_s, top.m_pSoundButton}, {SDLK_DOWN, top.m_pBackButton},
        {SDLK_DOWN, top.m_pControlsButton}, {SDLK_UP, top.m_pBackButton}, {SDLK_w, top.m_pSoundButton},
        {SDLK_d, top.m_pSoundButton}},
       &sound},
      {"sound", &sound, sound.m_pMasterSlider,
       {{SDLK_s, sound.m_pMusicSlider}, {SDLK_DOWN, sound.m_pFXSlider}, {SDLK_s, sound.m_pVoiceSlider},
        {SDLK_s, sound.m_pSubtitlesBox->m_pCheckBox}, {SDLK_s, sound.m_pAcceptButton},
        {SDLK_RIGHT, sound.m_pCancelButton}, {SDLK_d, sound.m_pCancelButton},
        {SDLK_w, sound.m_pSubtitlesBox->m_pCheckBox}, {SDLK_UP, sound.m_pVoiceSlider}, {SDLK_w, sound.m_pFXSlider},
        {SDLK_w, sound.m_pMusicSlider}, {SDLK_w, sound.m_pMasterSlider}, {SDLK_w, sound.m_pAcceptButton},
        {SDLK_LEFT, sound.m_pDefaultsButton}, {SDLK_a, sound.m_pDefaultsButton},
        {SDLK_d, sound.m_pAcceptButton, 12}, {SDLK_a, sound.m_pDefaultsButton}, {SDLK_DOWN, sound.m_pMasterSlider}},
       nullptr},
      {"options, back from sound", &top, top.m_pSoundButton, {{SDLK_w, top.m_pDisplayButton}}, &display},
      {"display", &display, display.m_pResolution,
       {{SDLK_s, display.m_pFullScreen->m_pCheckBox}, {SDLK_DOWN, display.m_pMultisample->m_pCheckBox},
        {SDLK_s, display.m_pAdvancedShading->m_pCheckBox}, {SDLK_s, display.m_pVSync->m_pCheckBox},
        {SDLK_s, display.m_pFullScreenEffects->m_pCheckBox}, {SDLK_s, display.m_pShadows->m_pCheckBox},
        {SDLK_s, display.m_pGamma}, {SDLK_s, display.m_pAcceptButton}, {SDLK_d, display.m_pCancelButton},
        {SDLK_w, display.m_pGamma}, {SDLK_w, display.m_pShadows->m_pCheckBox},
        {SDLK_a, display.m_pAdvancedShading->m_pCheckBox}, {SDLK_d, display.m_pShadows->m_pCheckBox},
        {SDLK_w, display.m_pFullScreenEffects->m_pCheckBox}, {SDLK_a, display.m_pMultisample->m_pCheckBox},
        {SDLK_UP, display.m_pFullScreen->m_pCheckBox}, {SDLK_d, display.m_pVSync->m_pCheckBox},
        {SDLK_w, display.m_pAdvancedShading->m_pCheckBox}, {SDLK_w, display.m_pMultisample->m_pCheckBox},
        {SDLK_w, display.m_pFullScreen->m_pCheckBox}, {SDLK_w, display.m_pResolution}},
       nullptr},
      {"options, back from display", &top, top.m_pDisplayButton, {{SDLK_w, top.m_pControlsButton}}, &controls},
      {"controls", &controls, controls.m_pBindingsButton,
       {{SDLK_s, controls.m_pAdvancedButton}, {SDLK_s, controls.m_pCameraButton}, {SDLK_s, controls.m_pBackButton},
        {SDLK_w, controls.m_pCameraButton}},
       &camera},
      {"camera", &camera, camera.m_apSwitches[0]->m_pCheckBox,
       {{SDLK_s, camera.m_apSwitches[1]->m_pCheckBox}, {SDLK_s, camera.m_apSwitches[2]->m_pCheckBox},
        {SDLK_s, camera.m_apSwitches[3]->m_pCheckBox}, {SDLK_s, camera.m_apSwitches[4]->m_pCheckBox},
        {SDLK_s, camera.m_apSwitches[5]->m_pCheckBox}, {SDLK_s, camera.m_pAcceptButton},
        {SDLK_a, camera.m_pDefaultsButton}, {SDLK_d, camera.m_pAcceptButton}, {SDLK_d, camera.m_pCancelButton},
        {SDLK_w, camera.m_apSwitches[5]->m_pCheckBox}, {SDLK_s, camera.m_pAcceptButton},
        {SDLK_s, camera.m_apSwitches[0]->m_pCheckBox}},
       nullptr},
      {"controls, back from camera", &controls, controls.m_pCameraButton, {{SDLK_w, controls.m_pAdvancedButton}},
       &advanced},
      {"advanced", &advanced, advanced.m_pMouseSlider,
       {{SDLK_s, advanced.m_pDeadzoneSlider}, {SDLK_s, advanced.m_pAcceptButton}, {SDLK_a, advanced.m_pDefaultsButton},
        {SDLK_d, advanced.m_pAcceptButton}, {SDLK_d, advanced.m_pCancelButton}, {SDLK_w, advanced.m_pDeadzoneSlider},
        {SDLK_w, advanced.m_pMouseSlider}},
       nullptr},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.szPage);
    ASSERT_TRUE(UntilOpen(page.pMenu));
    Frame();
    EXPECT_TRUE(Framed(page.pFirst)) << "framed as the menu opens";
    for (size_t i = 0; i < page.walk.size(); ++i) {
      // A press held for a quarter of a second still steps once.
      m_Driver.Key(page.walk[i].key, true);
      Frames(page.walk[i].iHeldFrames ? page.walk[i].iHeldFrames : 1);
      m_Driver.Key(page.walk[i].key, false);
      Frame();
      Frames(12);  // past the menus' repeat delay
      EXPECT_TRUE(Framed(page.walk[i].pFramed)) << "key " << i << ", " << SDL_GetKeyName(page.walk[i].key);
    }
    Tap(page.pNext ? SDLK_RETURN : SDLK_ESCAPE);
    if (page.pNext) ASSERT_TRUE(UntilOpen(page.pNext)) << "Return opens the next menu";
  }
}

// Down alone, from the control framed as each page opens: each column is
// gone down from its top, a column's foot leads to the top of the next
// column, every control of the page is framed once, and the last step
// before the walk comes round again lands on Accept (Cancel and Defaults
// stand beside it, reached sideways). Up goes back the same way.
TEST_F(OptionsWalk, DownFromTheFirstControlVisitsEveryControlOnceAndEndsOnAccept) {
  ASSERT_NO_FATAL_FAILURE(OpenFromTheDoor());
  EPCOptionsWidget& top = *m_pOptions;
  EPCSoundOptionsWidget& sound = *top.m_pSoundMenu;
  EDisplayOptionsWidget& display = *top.m_pDisplayMenu;
  EPCControlsWidget& controls = *top.m_pControlsMenu;
  ECameraOptionsWidget& camera = *controls.m_pCameraOptions;
  EAdvancedOptionsWidget& advanced = *controls.m_pAdvancedOptions;
  std::vector<const EWidget*> cameraOrder;
  for (int i = 0; i < ECameraOptionsWidget::kNUM_SWITCHES; ++i) cameraOrder.push_back(camera.m_apSwitches[i]->m_pCheckBox);
  cameraOrder.push_back(camera.m_pAcceptButton);
  const struct {
    const char* szPage;
    EWidgetMenu* pMenu;
    std::vector<const EWidget*> order;  // framed as it opens, then after each Down
    EWidgetMenu* pNext;                 // opened by Return on the control framed last (null: Escape)
    const EWidget* pOpener;             // the control Return is pressed on
  } pages[] = {
      {"options", &top, {top.m_pControlsButton, top.m_pDisplayButton, top.m_pSoundButton, top.m_pBackButton},
       &display, top.m_pDisplayButton},
      {"display", &display,
       {display.m_pResolution, display.m_pFullScreen->m_pCheckBox, display.m_pMultisample->m_pCheckBox,
        display.m_pAdvancedShading->m_pCheckBox, display.m_pVSync->m_pCheckBox,
        display.m_pFullScreenEffects->m_pCheckBox, display.m_pShadows->m_pCheckBox, display.m_pGamma,
        display.m_pAcceptButton},
       &top, nullptr},
      {"options, back from display", &top, {top.m_pDisplayButton, top.m_pSoundButton}, &sound, top.m_pSoundButton},
      {"sound", &sound,
       {sound.m_pMasterSlider, sound.m_pMusicSlider, sound.m_pFXSlider, sound.m_pVoiceSlider,
        sound.m_pSubtitlesBox->m_pCheckBox, sound.m_pAcceptButton},
       &top, nullptr},
      {"options, back from sound", &top, {top.m_pSoundButton, top.m_pBackButton, top.m_pControlsButton}, &controls,
       top.m_pControlsButton},
      {"controls", &controls,
       {controls.m_pBindingsButton, controls.m_pAdvancedButton, controls.m_pCameraButton, controls.m_pBackButton},
       &camera, controls.m_pCameraButton},
      {"camera", &camera, cameraOrder, &controls, nullptr},
      {"controls, back from camera", &controls, {controls.m_pCameraButton, controls.m_pBackButton, controls.m_pBindingsButton, controls.m_pAdvancedButton},
       &advanced, controls.m_pAdvancedButton},
      {"advanced", &advanced, {advanced.m_pMouseSlider, advanced.m_pDeadzoneSlider, advanced.m_pAcceptButton}, nullptr,
       nullptr},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.szPage);
    ASSERT_TRUE(UntilOpen(page.pMenu));
    Frame();
    ASSERT_TRUE(Framed(page.order[0])) << "framed as the menu opens";
    for (size_t i = 1; i < page.order.size(); ++i) {
      Tap(SDLK_DOWN);
      Frames(12);  // past the menus' repeat delay
      EXPECT_TRUE(Framed(page.order[i])) << "down " << i;
    }
    if (page.pOpener == nullptr) {
      // Round to the first, and up back to the end and the one above it.
      Tap(SDLK_DOWN);
      Frames(12);
      EXPECT_TRUE(Framed(page.order[0])) << "down past the end";
      for (size_t k = 0; k < 2; ++k) {
        Tap(SDLK_UP);
        Frames(12);
        EXPECT_TRUE(Framed(page.order[page.order.size() - 1 - k])) << "up " << k + 1;
      }
      if (page.pNext) {
        // Accept again and Return: the page closes back to the one before.
        Tap(SDLK_DOWN);
        Frames(12);
        Tap(SDLK_RETURN);
        ASSERT_TRUE(UntilOpen(page.pNext));
      } else {
        Tap(SDLK_ESCAPE);
      }
      continue;
    }
    // Up to the control that opens the next page, and Return on it.
    for (int i = 0; i < 8 && !Framed(page.pOpener); ++i) {
      Tap(SDLK_UP);
      Frames(12);
    }
    ASSERT_TRUE(Framed(page.pOpener));
    Tap(SDLK_RETURN);
    ASSERT_TRUE(UntilOpen(page.pNext)) << "Return opens the next menu";
  }
}

// The main-menu scene's options door: the journal opens on the options
// page with the pointer drawn; every page is reached, changed and saved;
// Escape then leaves the options, and the journal's cursor stands on its
// Options row, not on the row that the journal's last use left (Quit, for
// a player who quit the game to this scene).
TEST_F(OptionsWalk, TheMainMenuScenesOptionsDoorLeadsToEveryPage) {
  m_pJournal->GetGameSheet()->m_iSelectedRow = 4;  // quit from the journal before
  ASSERT_NO_FATAL_FAILURE(OpenFromTheDoor());
  ASSERT_NO_FATAL_FAILURE(EveryPage());

  Tap(SDLK_ESCAPE);
  for (int i = 0; i < 40 && m_pJournal->GetCurrentPage() != m_pJournal; ++i) Frame();
  EXPECT_EQ(nullptr, EWidgetMenu::s_pCurrentMenu);
  ASSERT_EQ((EMenuPage*)m_pJournal, m_pJournal->GetCurrentPage()) << "the journal has its own page again";
  EXPECT_EQ(1, SheetRow()) << "the cursor rests on Options";
}

// The journal in the game: Escape opens it, the keys step its game sheet
// to Options and Return opens the options page, whose pages the mouse and
// the keys work; Escape hands the journal back on its Options row.
TEST_F(OptionsWalk, TheJournalsOptionsRowLeadsToEveryPage) {
  ASSERT_NO_FATAL_FAILURE(OpenTheJournalInTheSampleRoom());
  Tap(SDLK_DOWN);
  Frames(20);
  ASSERT_EQ(1, SheetRow());
  Tap(SDLK_RETURN);
  ASSERT_TRUE(UntilOpen(m_pOptions)) << "Return on Options opens the options page";
  ASSERT_NO_FATAL_FAILURE(EveryPage());

  Tap(SDLK_ESCAPE);
  for (int i = 0; i < 40 && m_pJournal->GetCurrentPage() != m_pJournal; ++i) Frame();
  ASSERT_EQ((EMenuPage*)m_pJournal, m_pJournal->GetCurrentPage());
  EXPECT_EQ(1, SheetRow());
  EXPECT_TRUE(m_Driver.Menu().IsInGameMenuActive());
}

// The key held through whole frames of the pattern's lengths (in turn),
// from the first frame on until fHeldMs have passed, then let go; then
// frames with no key held until fRestMs more have passed. each, when
// given, is called after every frame with the time at the frame's start.
void HoldThroughFrames(FrontEndDriver& driver, SDLKey key, float fHeldMs, const std::vector<float>& pattern,
                       float fRestMs, const std::function<void(float)>& each = nullptr) {
  float t = 0.0f;
  for (size_t i = 0; t < fHeldMs + fRestMs; ++i) {
    const float dt = pattern[i % pattern.size()];
    driver.Key(key, t < fHeldMs);
    driver.Frame(dt, dt * 0.001f);
    if (each) each(t);
    t += dt;
  }
  driver.Key(key, false);
}

// In the journal, at the frame rates of a loaded machine (frames of 33 to
// 60 ms, even and uneven): a press of S or Down, W or Up of 0.15, 0.3 or
// 0.45 s moves the game sheet's highlight one row, and a press of D or A
// as long turns one tab. A key held on steps again only once it has been
// held for half a second, then at the stick's pace (150 ms a row). (A
// press of 0.45 s moved two rows, the second 400 ms after the first, and
// turned two tabs, the second 350 ms after the first.)
TEST_F(OptionsWalk, EachPressOfAKeyMovesTheJournalOneRowOrOneTabAtSlowFrames) {
  ASSERT_NO_FATAL_FAILURE(OpenTheJournalInTheSampleRoom());
  Tap(SDLK_DOWN);
  Frames(40);
  ASSERT_EQ(1, SheetRow());

  const std::vector<std::vector<float>> patterns = {{33.3f}, {60.0f}, {45.0f, 60.0f, 33.0f}};
  const struct {
    SDLKey forth, back;
    const char* what;
  } rowKeys[] = {{SDLK_s, SDLK_w, "S, then W"}, {SDLK_DOWN, SDLK_UP, "Down, then Up"}},
    tabKeys[] = {{SDLK_d, SDLK_a, "D, then A"}};
  const float kHELD[] = {150.0f, 300.0f, 450.0f};
  // What a press was, for the failure messages.
  const auto PressNamed = [](const char* szKeys, float fHeld, const std::vector<float>& pattern) {
    return std::string(szKeys) + " held " + std::to_string((int)fHeld) + " ms in frames of " +
           std::to_string((int)pattern[0]) + (pattern.size() > 1 ? " ms and on" : " ms");
  };
  // Long enough at rest for the journal's page to turn and every repeat
  // delay to run out.
  const float kREST = 800.0f;
  for (const std::vector<float>& pattern : patterns) {
    for (const auto& keys : rowKeys)
      for (float fHeld : kHELD) {
        const std::string what = PressNamed(keys.what, fHeld, pattern);
        HoldThroughFrames(m_Driver, keys.forth, fHeld, pattern, kREST);
        EXPECT_EQ(2, SheetRow()) << what;
        HoldThroughFrames(m_Driver, keys.back, fHeld, pattern, kREST);
        ASSERT_EQ(1, SheetRow()) << what;
      }
  }

  // Down held on from Options: a row at once, the next once it has been
  // held half a second, then one each 150 ms.
  const float kFRAME = 33.3f;
  std::vector<float> steps;
  int iRow = SheetRow();
  HoldThroughFrames(m_Driver, SDLK_DOWN, 720.0f, {kFRAME}, kREST, [&](float t) {
    if (SheetRow() != iRow) steps.push_back(t);
    iRow = SheetRow();
  });
  ASSERT_GE(steps.size(), 3u) << "Down held for 0.72 s from Options";
  EXPECT_EQ(0.0f, steps[0]) << "the first row in the first frame of the press";
  EXPECT_GE(steps[1] - steps[0], 499.0f) << "the first repeat";
  EXPECT_LE(steps[1] - steps[0], 501.0f + kFRAME) << "the first repeat";
  EXPECT_GE(steps[2] - steps[1], 149.0f) << "the next repeat";
  EXPECT_LE(steps[2] - steps[1], 151.0f + kFRAME) << "the next repeat";

  // The tabs: from the first to the second, then forth and back.
  HoldThroughFrames(m_Driver, SDLK_d, 150.0f, {kFRAME}, kREST);
  ASSERT_EQ(1, m_pJournal->GetCurrentTab());
  for (const std::vector<float>& pattern : patterns) {
    for (const auto& keys : tabKeys)
      for (float fHeld : kHELD) {
        const std::string what = PressNamed(keys.what, fHeld, pattern);
        HoldThroughFrames(m_Driver, keys.forth, fHeld, pattern, kREST);
        EXPECT_EQ(2, m_pJournal->GetCurrentTab()) << what;
        HoldThroughFrames(m_Driver, keys.back, fHeld, pattern, kREST);
        ASSERT_EQ(1, m_pJournal->GetCurrentTab()) << what;
      }
  }
}


// On an options page A and D step the frame along a row as the journal's
// rows step: a press of 0.15, 0.3 or 0.45 s, at the frame rates of a loaded
// machine, moves it one control. (A press of 0.45 s moved it two, the
// second 350 ms after the first.)
TEST_F(OptionsWalk, EachPressOfASidewaysKeyMovesTheOptionsFrameOneControlAtSlowFrames) {
  ASSERT_NO_FATAL_FAILURE(OpenFromTheDoor());
  EPCOptionsWidget& top = *m_pOptions;
  EPCSoundOptionsWidget& sound = *top.m_pSoundMenu;
  ASSERT_TRUE(UntilOpen(&top));
  for (SDLKey key : {SDLK_DOWN, SDLK_DOWN}) {
    Tap(key);
    Frames(12);
  }
  ASSERT_TRUE(Framed(top.m_pSoundButton));
  Tap(SDLK_RETURN);
  ASSERT_TRUE(UntilOpen(&sound));
  Frames(12);
  for (SDLKey key : {SDLK_w, SDLK_a}) {
    Tap(key);
    Frames(12);
  }
  ASSERT_TRUE(Framed(sound.m_pDefaultsButton));

  const std::vector<std::vector<float>> patterns = {{33.3f}, {60.0f}, {45.0f, 60.0f, 33.0f}};
  for (const std::vector<float>& pattern : patterns)
    for (float fHeld : {150.0f, 300.0f, 450.0f}) {
      const std::string what = "held " + std::to_string((int)fHeld) + " ms in frames of " +
                               std::to_string((int)pattern[0]) + (pattern.size() > 1 ? " ms and on" : " ms");
      HoldThroughFrames(m_Driver, SDLK_d, fHeld, pattern, 800.0f);
      EXPECT_TRUE(Framed(sound.m_pAcceptButton)) << "D " << what;
      HoldThroughFrames(m_Driver, SDLK_a, fHeld, pattern, 800.0f);
      ASSERT_TRUE(Framed(sound.m_pDefaultsButton)) << "A " << what;
    }
}

// Cancel answers a tip put up over the journal's options: the tip closes
// and the options stay open under it, taking clicks. (The options menu read
// the same press once the tip had gone, later in the frame, and closed.)
TEST_F(OptionsWalk, CancelClosesATipOverTheOptionsAndNotTheOptions) {
  ASSERT_NO_FATAL_FAILURE(OpenTheJournalInTheSampleRoom());
  Tap(SDLK_DOWN);
  Frames(20);
  Tap(SDLK_RETURN);
  ASSERT_TRUE(UntilOpen(m_pOptions));
  ETutorialBoxManager& tips = *m_Driver.App().m_pTutorialBoxManager;
  tips.AddTutuorialBox("A tip over the options", 0, nullptr, nullptr, nullptr);
  Frames(30);
  ASSERT_TRUE(tips.IsActive());
  Tap(SDLK_ESCAPE);
  Frames(30);
  ASSERT_FALSE(tips.IsActive()) << "Cancel closes the tip";
  EXPECT_EQ(m_pOptions, EWidgetMenu::s_pCurrentMenu) << "the options stay open";
  ClickOn(m_pOptions->m_pDisplayButton);
  EXPECT_TRUE(UntilOpen(m_pOptions->m_pDisplayMenu)) << "the options take clicks again";
}

// The game in a window of 800 by 600, as a player starts it.
class OptionsWalkAt800 : public OptionsWalk {
protected:
  OptionsWalkAt800() {
    g_bDisplayWidthGiven = g_bDisplayHeightGiven = true;
    g_dwDisplayWidth = 800;
    g_dwDisplayHeight = 600;
  }
  CommandLineGlobals m_SavedCommandLine;
};

// A tip put up over the options page puts the menus' pointer on its close
// text, while the player's hand holds the mouse still with the window's
// pointer on Display. A click there, the mouse unmoved, is a click where
// the window's pointer is: the menus' pointer comes back under it (it is
// drawn there, within the window's pixel) and the click does not close the
// tip, being off its close text. (The pointer stayed where the tip had put
// it, drawn on the close text away from the window's pointer, whatever the
// player clicked.)
TEST_F(OptionsWalkAt800, AClickActsWhereTheWindowsPointerIsAfterATipPlacedIt) {
  ASSERT_NO_FATAL_FAILURE(OpenTheJournalInTheSampleRoom());
  const SDL_Surface* pWindow = SDL_GetVideoSurface();
  ASSERT_NE(nullptr, pWindow);
  ASSERT_EQ(800, pWindow->w);
  Tap(SDLK_DOWN);
  Frames(20);
  Tap(SDLK_RETURN);
  ASSERT_TRUE(UntilOpen(m_pOptions));
  PCGameApp& app = m_Driver.App();
  EPCOptionsWidget& top = *m_pOptions;
  const EVec2 vDisplay = Centre(top.m_pDisplayButton);
  PointTo(vDisplay);
  ASSERT_TRUE(Highlighted(top.m_pDisplayButton));
  // The menus' pointer drawn within a window pixel (0.8 of the menus'
  // units at this size) of the point.
  const auto DrawnNear = [&](const EVec2& vPoint) {
    const EVec2 vAt = *app.GetMousePoint();
    return PointerDrawnAt(vAt) && std::fabs(vAt.x - vPoint.x) <= 0.8f && std::fabs(vAt.y - vPoint.y) <= 0.8f;
  };
  ASSERT_TRUE(DrawnNear(vDisplay));

  ETutorialBoxManager& tips = *app.m_pTutorialBoxManager;
  tips.AddTutuorialBox("A tip over the options", 0, nullptr, nullptr, nullptr);
  Frames(30);
  ASSERT_TRUE(tips.IsActive());
  ASSERT_FALSE(DrawnNear(vDisplay)) << "the tip put the pointer on its close text";

  m_Driver.SetMouseButtons(SDL_BUTTON(1));
  Frame();
  m_Driver.SetMouseButtons(0);
  Frames(30);
  EXPECT_TRUE(DrawnNear(vDisplay)) << "the pointer shows where the click was";
  EXPECT_TRUE(tips.IsActive()) << "a click off the tip's close text leaves the tip up";
}

}  // namespace

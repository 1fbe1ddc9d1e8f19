// The bench of the widget-menu tests: the front-end driver with the menus'
// textures written as small TGA files, their texts in the string table, a
// page on the title page's place that runs the current widget menu every
// frame, a recording sound manager, a created profile, and the input
// layer's global state put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "FrontEndDriver.h"
#include "SavedInputSettings.h"
#include "ControlHarness.h"
#include "DirectX/SDLInput.h"
#include "Game/PCGameApp.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIMenu.h"
#include "Game/UIWidget.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ETga.h"
#include "TWUtil/tests/FileTestSupport.h"

namespace widgettest {

// The page that hosts the widget menus, as the options page does.
class WidgetHost : public EMenuPage {
public:
  WidgetHost() { SetPageName("WidgetHost"); }
  void RenderMenu() override { EWidgetMenu::UpdateAndDrawMenu(); }
  // The back input belongs to the widget menu: the page stays.
  EMenuPage* GoBack() override { return this; }
};

const char* const kSTRINGS =
    "Global.StringTable.Global.GLPC026TO = 'Accept'\n"
    "Global.StringTable.Global.GLPC027TO = 'Cancel'\n"
    "Global.StringTable.Global.GLPC028TO = 'Defaults'\n"
    "Global.StringTable.Global.GLPC029TO = 'Back'\n"
    "Global.StringTable.Global.GLPC034TO = 'Controls'\n"
    "Global.StringTable.Global.GLPC035TO = 'Keyboard'\n"
    "Global.StringTable.Global.GLPC036TO = 'Bindings'\n"
    "Global.StringTable.Global.GLPC037TO = 'Advanced'\n"
    "Global.StringTable.Global.GLPC038TO = 'Mouse'\n"
    "Global.StringTable.Global.GLPC039TO = 'Deadzone'\n"
    "Global.StringTable.Global.GLPC040TO = 'Camera'\n"
    "Global.StringTable.Global.GLPC041TO = 'Camera options'\n"
    "Global.StringTable.Global.GLPC042TO = 'Invert vertical'\n"
    "Global.StringTable.Global.GLPC043TO = 'Invert horizontal'\n"
    "Global.StringTable.Global.GLPC044TO = 'Invert first person'\n"
    "Global.StringTable.Global.GLPC045TO = 'Goal popups'\n"
    "Global.StringTable.Global.GLPC063TO = 'Advanced options'\n"
    "Global.StringTable.Global.GLPC071TO = 'Smart camera'\n"
    "Global.StringTable.Global.GLPC072TO = 'Dampening'\n";

class WidgetBench : public ::testing::Test {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    WriteTga("Textures/MenuUI/Journal/graphpaper.tga", 256, 256);
    WriteTga("Textures/MenuUI/Journal/CheckBox.tga", 32, 32);
    WriteTga("Textures/MenuUI/Journal/Check.tga", 32, 32);
    WriteTga("Textures/MenuUI/Journal/SliderBar.tga", 256, 16);
    WriteTga("Textures/MenuUI/Journal/Options_MouseIcon.tga", 32, 32);
    WriteTga("Textures/MenuUI/Journal/Options_ControllerIconPC.tga", 32, 32);
    WriteTga("Textures/MenuUI/Journal/Options_KeyboardIcon.tga", 32, 32);
    WriteTga("Textures/MenuUI/Journal/Options_CameraIcon.tga", 32, 32);
    WriteTga("Textures/SaylineCloud.tga", 64, 32);
    WriteTga("Textures/UI/ArrowSquare.tga", 16, 16);
    ASSERT_TRUE(m_Driver.WriteStringTable("English", "GLOBAL", std::string(kSTRINGS) + ExtraStrings()));
    m_Driver.AddPrefs("main_menu 1\n" + ExtraPrefs());
    ASSERT_TRUE(m_Driver.Start()) << Joined();
    PCGameApp& app = m_Driver.App();
    m_SavedInput.Save();
    m_pSavedSound = app.m_pSoundManager;
    if (RecordSound()) app.m_pSoundManager = &m_Sound;
    m_Driver.Menu().AddMenuToIterator(&m_Host);
    EMainPage* pTitle = m_Driver.Menu().GetMainMenu();
    pTitle->SetStarted(true);
    pTitle->SetCurrentPage("WidgetHost");
    ASSERT_NE(nullptr, app.GetSaveLoadInterface());
    ASSERT_TRUE(app.GetSaveLoadInterface()->CreateCurrentProfile(0, "Tester"));
  }
  void TearDown() override {
    if (!m_Driver.Started()) return;
    PCGameApp& app = m_Driver.App();
    EWidgetMenu::s_pCurrentMenu = nullptr;
    ZARInput_GetNextInputPressed(nullptr, nullptr);
    m_SavedInput.Restore();
    app.m_pSoundManager = m_pSavedSound;
    m_Driver.SetMouseButtons(0);
    m_Driver.ReleaseKeys();
    m_Driver.Menu().GetMainMenu()->SetCurrentPage("MainMenu");
  }
  // What a test adds to the bench before start-up.
  virtual std::string ExtraStrings() const { return ""; }
  virtual std::string ExtraPrefs() const { return ""; }
  virtual bool RecordSound() const { return true; }

  std::string Joined() const {
    std::string s;
    for (const std::string& t : m_Driver.Traces()) s += t + "\n";
    return s;
  }
  void WriteTga(const std::string& rel, unsigned w, unsigned h) {
    ASSERT_TRUE(m_Driver.WriteWhitePicture(rel, w, h)) << rel;
  }

  void Frame(float ms = 20.0f) { m_Driver.Frame(ms); }
  void Frames(int n, float ms = 20.0f) { m_Driver.Frames(n, ms); }
  // Opens the menu and runs it until it takes clicks.
  void OpenFully(EWidgetMenu* pMenu) {
    pMenu->Open();
    Frames(21);
    ASSERT_TRUE(pMenu->m_bActive);
  }
  static EVec2 Centre(const EWidget* pWidget) {
    const EBox2& box = pWidget->GetScreenBox();
    return (box.vMin + box.vMax) * 0.5f;
  }
  // A left click at the point: pressed in one frame, released in the next.
  void ClickAt(const EVec2& vPoint) {
    m_Driver.SetPointer(vPoint);
    m_Driver.SetMouseButtons(SDL_BUTTON(1));
    Frame();
    m_Driver.SetMouseButtons(0);
    Frame();
  }
  void Click(const EWidget* pWidget) { ClickAt(Centre(pWidget)); }
  void Tap(SDLKey key) {
    m_Driver.Key(key, true);
    Frame();
    m_Driver.Key(key, false);
    Frame();
  }
  // The current profile's settings file, read back.
  std::string SettingsFile() const {
    const std::string path = std::string(gFile->GetUserDataDir()) + "/Profiles/Profile 1/Profile 1- Tester.ini";
    const std::vector<unsigned char> bytes = filetest::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  ELoadSaveGame& Saves() { return *m_Driver.App().GetSaveLoadInterface(); }
  bool Played(const std::string& cue) const {
    for (size_t i = 0; i + 1 < m_Sound.m_Calls.size(); ++i) {
      if (m_Sound.m_Calls[i] == "cue " + cue && m_Sound.m_Calls[i + 1].rfind("play ", 0) == 0) return true;
    }
    return false;
  }

  FrontEndDriver m_Driver;
  WidgetHost m_Host;
  HarnessSoundManager m_Sound;
  ESoundManager* m_pSavedSound = nullptr;
  SavedInputSettings m_SavedInput;
};

}  // namespace widgettest

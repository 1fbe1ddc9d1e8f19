/*
 * Drives the controls hub and its three sub-menus with simulated clicks, keys and a fake joystick,
 * and checks how each edit travels between three places: the widget, the live input or camera
 * state, and the profile's settings file. An edit reaches the live state at once, Accept writes it
 * to the file, and Cancel loads the file's values back. Menus open and close over simulated time,
 * so a test must run enough frames before it clicks or checks which menu is current. Bindings, the
 * armed-button flag and the joystick device are global, which is why the fixture resets the last
 * two after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/GameSettings.h"
#include "Game/UIPCControlsOptions.h"
#include "Game/UIPCKeyboardBindings.h"
#include "WidgetBench.h"

namespace {

using widgettest::WidgetBench;

// A joystick whose Z axis the test deflects.
int s_iJoyZ = 0;
// Only axis 2 ever moves. The lambdas capture nothing so that they can serve as plain function
// pointers, which is why the deflection sits in a static instead of a fixture member.
const EJoystickDevice kTEST_PAD = {
    [] { return 6; },
    [](int axis) { return axis == 2 ? s_iJoyZ : 0; },
    [] { return 0; },
    [](int) { return 0; },
    [] { return 0; },
    [](int) { return 0; },
    [] {},
};

// Owns the hub through m_pHub; the tests reach the sub-menus through the hub's pointers and must
// not delete them.
class ControlsOptions : public WidgetBench {
protected:
  void SetUp() override {
    WidgetBench::SetUp();
    // A skip or fatal failure inside the base SetUp only returns from that function, so it is
    // checked here before any widget is built on a bench that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    m_pHub.reset(new EPCControlsWidget());
  }
  // The hub goes before the bench it was built on. The static flag is cleared because a test that
  // stops while a button is armed would leave it set, and then no button could arm in the next
  // test.
  void TearDown() override {
    m_pHub.reset();
    EKBTextButton::s_bWaitingForKeypress = false;
    ZARInput_SetJoystickDevice(nullptr, nullptr);
    s_iJoyZ = 0;
    WidgetBench::TearDown();
  }
  // Runs the menu's opening to its end (the bindings menu takes 600 ms).
  void OpenSettled(EWidgetMenu* pMenu) {
    // A frame is 20 ms, so 31 frames make 620 ms, just past the slowest opening. The ASSERT leaves
    // only this helper; the calling test carries on after a failure.
    pMenu->Open();
    Frames(31);
    ASSERT_TRUE(pMenu->m_bActive);
  }
  // Reads the live binding from the input layer, not the button's label or the settings file.
  static PHYSICAL_INPUT Bound(GAME_ACTION eAction, INPUT_MAP eMap) { return ZARInput_GetActionBinding(eAction, eMap); }
  // The added newline pins the end of the value, so "LookLeft=JoyZ" cannot match a longer value.
  // The start of the line is not pinned.
  bool FileHas(const std::string& line) const { return SettingsFile().find(line + "\n") != std::string::npos; }

  std::unique_ptr<EPCControlsWidget> m_pHub;
};

TEST_F(ControlsOptions, EachHubButtonOpensItsMenuWhichReturnsToTheHub) {
  EPCControlsWidget& hub = *m_pHub;
  const struct Case {
    const char* what;
    ETextButton* pButton;
    EWidgetMenu* pMenu;
    int nCloseFrames;  // the sub-menu's closing
  } cases[] = {
      {"key bindings", hub.m_pBindingsButton, (EWidgetMenu*)hub.m_pKeyboardBindings, 30},
      {"advanced options", hub.m_pAdvancedButton, hub.m_pAdvancedOptions, 20},
      {"camera options", hub.m_pCameraButton, hub.m_pCameraOptions, 20},
  };
  // The hub is reopened in each round, since picking a sub-menu closes it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.pMenu->Enabled()) << "built closed";
    EXPECT_EQ(&hub, c.pMenu->m_pParentMenu);
    OpenSettled(&hub);
    Click(c.pButton);  // pressed and released: 40 ms of the hub's closing
    // The click's 2 frames and these 17 make 380 ms; the single frame after them reaches 400 ms,
    // where the hub hands over to the menu in m_pNextMenu and clears that pointer.
    Frames(17);
    EXPECT_EQ(&hub, EWidgetMenu::s_pCurrentMenu) << "the hub is still closing";
    Frame();
    EXPECT_EQ(c.pMenu, EWidgetMenu::s_pCurrentMenu);
    EXPECT_EQ(nullptr, hub.m_pNextMenu);
    EXPECT_FALSE(hub.Enabled());
    OpenSettled(c.pMenu);
    Tap(SDLK_ESCAPE);
    // Counted in 20 ms frames: 30 for the 600 ms of the bindings menu, 20 for the 400 ms of the
    // other two.
    Frames(c.nCloseFrames);
    EXPECT_EQ(&hub, EWidgetMenu::s_pCurrentMenu) << "back to the hub";
  }

  // An icon is no button.
  OpenSettled(&hub);
  // GetNext both returns the child and advances pos, so it has to run exactly once per round, also
  // for children that are skipped.
  for (POSITION pos = hub.m_Children.GetHeadPosition(); pos;) {
    EBitmapButton* pIcon = dynamic_cast<EBitmapButton*>(hub.m_Children.GetNext(pos));
    if (!pIcon) continue;
    Click(pIcon);
    EXPECT_TRUE(hub.m_bActive);
    EXPECT_EQ(nullptr, hub.m_pNextMenu);
  }
  // Back closes the hub, which has no parent menu.
  Click(hub.m_pBackButton);
  Frames(20);
  EXPECT_EQ(nullptr, EWidgetMenu::s_pCurrentMenu);
}

TEST_F(ControlsOptions, KeysAreBoundByTheNextPressAndStoredOnAccept) {
  EKeyboardBindingsWidget& menu = *m_pHub->m_pKeyboardBindings;
  EKBWidgetGrid& grid = *menu.m_pGrid;
  OpenSettled(&menu);
  // The left button's binding is the one that would be lost if the arming click were itself taken
  // as the new input.
  ASSERT_EQ(kINPUT_MOUSE_LEFT, Bound(kACTION_ATTACK, kINPUTMAP_PRIMARY));

  // Armed by the click; the click's own release binds nothing; W moves
  // from MoveForward to MoveBackward.
  EKBTextButton* pBackward = grid.m_aPrimaryButtons[kACTION_MOVEBACKWARD];
  Click(pBackward);
  EXPECT_TRUE(pBackward->m_bWaitingForKeypress);
  EXPECT_TRUE(EKBTextButton::s_bWaitingForKeypress);
  EXPECT_EQ(kINPUT_MOUSE_LEFT, Bound(kACTION_ATTACK, kINPUTMAP_PRIMARY)) << "the release was not taken";
  // A second button cannot arm meanwhile.
  EKBTextButton* pLeft = grid.m_aPrimaryButtons[kACTION_MOVELEFT];
  // Calls the handler directly, because a real mouse press here could be taken as the input the
  // armed button is waiting for.
  pLeft->OnClicked(pLeft);
  EXPECT_FALSE(pLeft->m_bWaitingForKeypress);
  Tap(SDLK_w);
  // 17 is the input code of W, 30 and 31 those of the default keys for MoveLeft and MoveBackward.
  // An input belongs to one action at a time, so giving W to MoveBackward leaves MoveForward with
  // none.
  EXPECT_EQ((PHYSICAL_INPUT)17, Bound(kACTION_MOVEBACKWARD, kINPUTMAP_PRIMARY));
  EXPECT_EQ(kINPUT_NONE, Bound(kACTION_MOVEFORWARD, kINPUTMAP_PRIMARY));
  EXPECT_FALSE(pBackward->m_bWaitingForKeypress);
  EXPECT_FALSE(EKBTextButton::s_bWaitingForKeypress);

  // Escape while armed cancels and does not close the menu.
  Click(pLeft);
  ASSERT_TRUE(pLeft->m_bWaitingForKeypress);
  Tap(SDLK_ESCAPE);
  EXPECT_FALSE(pLeft->m_bWaitingForKeypress);
  EXPECT_EQ((PHYSICAL_INPUT)30, Bound(kACTION_MOVELEFT, kINPUTMAP_PRIMARY));
  EXPECT_TRUE(menu.m_bActive);

  // An axis goes to a look action and its opposite; a jump refuses it.
  ZARInput_SetJoystickDevice(&kTEST_PAD, "pad");
  // Scrolls to the end of the table, where the step is clamped, so that the look actions' buttons
  // are on screen to be clicked.
  grid.ChangeDisplayIndex(EKBWidgetGrid::kNUM_ROWS);
  Frame();
  // Bindings expected after each attempt. The second row equals the first, because the refused
  // axis must leave both look actions and the jump key untouched.
  const struct {
    GAME_ACTION action;
    PHYSICAL_INPUT left, right, jump;
  } axes[] = {
      {kACTION_LOOKLEFT, kINPUT_JOY_Z, kINPUT_JOY_Z, kINPUT_KEY_SPACE},
      {kACTION_JUMP, kINPUT_JOY_Z, kINPUT_JOY_Z, kINPUT_KEY_SPACE},
  };
  for (const auto& c : axes) {
    SCOPED_TRACE(ZARInput_GetActionName(c.action));
    // The look row is already in view and needs no scrolling; the jump row needs the table back at
    // its top.
    grid.ChangeDisplayIndex(c.action == kACTION_JUMP ? -EKBWidgetGrid::kNUM_ROWS : 0);
    Frame();
    EKBTextButton* pButton = grid.m_aPrimaryButtons[c.action];
    Click(pButton);
    ASSERT_TRUE(pButton->m_bWaitingForKeypress);
    // One frame with the axis far out and one at rest. The wait ends in both cases, so a refused
    // input disarms the button too.
    s_iJoyZ = 32000;
    Frame();
    s_iJoyZ = 0;
    Frame();
    EXPECT_FALSE(pButton->m_bWaitingForKeypress);
    EXPECT_EQ(c.left, Bound(kACTION_LOOKLEFT, kINPUTMAP_PRIMARY));
    EXPECT_EQ(c.right, Bound(kACTION_LOOKRIGHT, kINPUTMAP_PRIMARY));
    EXPECT_EQ(kINPUT_NONE, Bound(kACTION_LOOKRIGHT, kINPUTMAP_ALTERNATE)) << "moved out of the other column";
    EXPECT_EQ(c.jump, Bound(kACTION_JUMP, kINPUTMAP_PRIMARY));
  }
  ZARInput_SetJoystickDevice(nullptr, nullptr);

  // Accept stores the live bindings in the profile's settings file.
  Click(menu.m_pAcceptButton);
  // One rebound key, one axis and one alternate key that was never edited: Accept writes the whole
  // table, with "_Alt" marking the second column. The axis is stored although the joystick is
  // already gone.
  EXPECT_TRUE(FileHas("MoveBackward=W"));
  EXPECT_TRUE(FileHas("LookLeft=JoyZ"));
  EXPECT_TRUE(FileHas("MoveForward_Alt=Up"));
  Frames(30);
  EXPECT_EQ(m_pHub.get(), EWidgetMenu::s_pCurrentMenu) << "back to the hub";

  // Defaults show at once; cancel then brings back what was stored.
  OpenSettled(&menu);
  // Defaults touch only the live bindings, so the file still has W on MoveBackward and Cancel can
  // read it back.
  Click(menu.m_pDefaultsButton);
  EXPECT_EQ((PHYSICAL_INPUT)31, Bound(kACTION_MOVEBACKWARD, kINPUTMAP_PRIMARY));
  EXPECT_EQ((PHYSICAL_INPUT)17, Bound(kACTION_MOVEFORWARD, kINPUTMAP_PRIMARY));
  EXPECT_TRUE(menu.m_bActive) << "defaults keep the menu open";
  Click(menu.m_pCancelButton);
  EXPECT_EQ((PHYSICAL_INPUT)17, Bound(kACTION_MOVEBACKWARD, kINPUTMAP_PRIMARY));
  EXPECT_EQ(kINPUT_NONE, Bound(kACTION_MOVEFORWARD, kINPUTMAP_PRIMARY));
  EXPECT_TRUE(FileHas("MoveBackward=W")) << "cancel stores nothing";
}

TEST_F(ControlsOptions, ScrollArrowsHideAtTheEndsOfTheTable) {
  EKeyboardBindingsWidget& menu = *m_pHub->m_pKeyboardBindings;
  OpenSettled(&menu);
  // A usable arrow must be both drawn and enabled; the two are checked apart above, because a
  // hidden arrow must not take clicks either.
  auto shown = [](EWidget* p) { return p->IsVisible() && p->Enabled(); };
  EXPECT_FALSE(menu.m_pUpArrow->IsVisible());
  EXPECT_FALSE(menu.m_pUpArrow->Enabled());
  EXPECT_TRUE(shown(menu.m_pDownArrow));
  Click(menu.m_pDownArrow);
  EXPECT_EQ(1, menu.m_pGrid->m_nFirstRow);
  EXPECT_TRUE(shown(menu.m_pUpArrow));
  // One row is 45 units high, and the grid itself moves up by that much.
  EXPECT_FLOAT_EQ(-45.0f, menu.m_pGrid->GetPos().y);
  // Steps add up from row 1: 1 + 13 = 14, then 15, then 5 more is clamped to 15, and 15 - 20 is
  // clamped to 0.
  const struct {
    int step, row;
    bool up, down;
  } steps[] = {{13, 14, true, true}, {1, 15, true, false}, {5, 15, true, false}, {-20, 0, false, true}};
  for (const auto& c : steps) {
    menu.m_pGrid->ChangeDisplayIndex(c.step);
    // The arrows are checked after a frame has run, which gives the menu its chance to update
    // them.
    Frame();
    EXPECT_EQ(c.row, menu.m_pGrid->m_nFirstRow);
    EXPECT_EQ(c.up, shown(menu.m_pUpArrow)) << c.row;
    EXPECT_EQ(c.down, shown(menu.m_pDownArrow)) << c.row;
  }
  // Six rows show at a time.
  int nVisible = 0;
  for (EKBTextButton* pButton : menu.m_pGrid->m_aPrimaryButtons) nVisible += pButton->IsVisible() ? 1 : 0;
  EXPECT_EQ(6, nVisible);
}

// Without a save service every read fails: the bindings stay as they are.
TEST_F(ControlsOptions, FailedReadsLeaveTheBindingsAlone) {
  EKBWidgetGrid& grid = *m_pHub->m_pKeyboardBindings->m_pGrid;
  PCGameApp& app = m_Driver.App();
  ELoadSaveGame* pSaves = app.m_pSaveLoadInterface;
  // Taken away only around the three calls. The checks up to the line that puts it back are
  // EXPECTs, so a failure cannot skip the restoring.
  app.m_pSaveLoadInterface = nullptr;
  grid.LoadDefaults();
  grid.RestoreBindings();
  EXPECT_FALSE(grid.CommitBindings());
  app.m_pSaveLoadInterface = pSaves;
  // Compares every action in every map with the bindings the bench holds in m_SavedInput, so a
  // partly applied load would show.
  for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m)
    for (int a = 0; a < kACTION_NUMACTIONS; ++a)
      EXPECT_EQ(m_SavedInput.m_aBindings[m][a], Bound((GAME_ACTION)a, (INPUT_MAP)m)) << a << " " << m;
}

TEST_F(ControlsOptions, SlidersSetTheMouseAndDeadZoneLive) {
  EAdvancedOptionsWidget& menu = *m_pHub->m_pAdvancedOptions;
  OpenSettled(&menu);
  EXPECT_FLOAT_EQ(ZARInput_GetMouseSensitivity(), menu.m_pMouseSlider->GetValue()) << "opened on the live value";
  const EBox2 track = menu.m_pMouseSlider->GetScreenBox();
  // Maps a slider value to a screen point: 4 units of margin, then 242 of travel. For 0.25 that is
  // 4 + 60.5 = 64.5 from the left edge, 10 below the top.
  auto at = [&](float v) { return EVec2(track.vMin.x + 4.0f + v * 242.0f, track.vMin.y + 10.0f); };

  // Dragging follows the pointer every frame.
  m_Driver.SetPointer(at(0.25f));
  m_Driver.SetMouseButtons(SDL_BUTTON(1));
  Frame();
  EXPECT_NEAR(0.25f, ZARInput_GetMouseSensitivity(), 1e-4f);
  for (float v : {0.5f, 0.75f, 0.125f}) {
    m_Driver.SetPointer(at(v));
    Frame();
    EXPECT_NEAR(v, ZARInput_GetMouseSensitivity(), 1e-4f);
  }
  // The drag has to end before Cancel is clicked, as the button is still held from the first
  // position.
  m_Driver.SetMouseButtons(0);
  Frame();
  // Cancel puts back the profile's value.
  Click(menu.m_pCancelButton);
  EXPECT_FLOAT_EQ(0.5f, ZARInput_GetMouseSensitivity());
  Frames(20);

  // Accept stores the slider's value.
  OpenSettled(&menu);
  ClickAt(at(0.25f));
  Click(menu.m_pAcceptButton);
  float fStored = 0.0f;
  ASSERT_TRUE(Saves().GetSetting(EGlobalSettings::m_szMouseSensitivity, fStored));
  EXPECT_NEAR(0.25f, fStored, 1e-4f);
  EXPECT_TRUE(FileHas("MouseSensitivity=0.250000"));
  Frames(20);

  // Defaults apply at once; the back input keeps them without storing.
  OpenSettled(&menu);
  // Moves the dead zone off its default behind the menu's back, so that the return to 0.15 is a
  // visible change.
  ZARInput_SetJoystickDeadzone(0.9f);
  Click(menu.m_pDefaultsButton);
  EXPECT_FLOAT_EQ(0.5f, ZARInput_GetMouseSensitivity());
  EXPECT_FLOAT_EQ(0.15f, ZARInput_GetJoystickDeadzone());
  EXPECT_FLOAT_EQ(0.5f, menu.m_pMouseSlider->GetValue());
  EXPECT_FLOAT_EQ(0.15f, menu.m_pDeadzoneSlider->GetValue());
  // Escape neither restores nor stores: the live value stays at the default 0.5 while the file
  // keeps the accepted 0.25.
  Tap(SDLK_ESCAPE);
  Frames(20);
  EXPECT_FLOAT_EQ(0.5f, ZARInput_GetMouseSensitivity());
  ASSERT_TRUE(Saves().GetSetting(EGlobalSettings::m_szMouseSensitivity, fStored));
  EXPECT_NEAR(0.25f, fStored, 1e-4f);
}

TEST_F(ControlsOptions, CameraSwitchesChangeTheirFlagsLive) {
  ECameraOptionsWidget& menu = *m_pHub->m_pCameraOptions;
  // References to the live flags, so each later check sees what the menu has just written.
  bool& bInvertVert = ECameraOptionsWidget::GetSwitchFlag(0);
  bool& bInvertHoriz = ECameraOptionsWidget::GetSwitchFlag(1);
  EXPECT_EQ(&m_Driver.App().m_DebugHooks.CameraInvertRotateX, &bInvertVert);
  bInvertVert = false;
  bInvertHoriz = true;  // a live value the profile does not hold
  OpenSettled(&menu);
  EXPECT_FALSE(menu.m_apSwitches[0]->GetChecked());
  EXPECT_TRUE(menu.m_apSwitches[1]->GetChecked()) << "the live flag is shown";

  Click(menu.m_apSwitches[0]->m_pTextButton);
  EXPECT_FALSE(bInvertVert) << "the text toggles nothing";
  Click(menu.m_apSwitches[0]->m_pCheckBox);
  EXPECT_TRUE(bInvertVert) << "the box toggles at once";
  Click(menu.m_apSwitches[1]->m_pCheckBox);
  EXPECT_FALSE(bInvertHoriz);
  Click(menu.m_pCancelButton);
  EXPECT_FALSE(bInvertVert) << "the stored values";
  EXPECT_FALSE(bInvertHoriz);
  Frames(20);

  OpenSettled(&menu);
  Click(menu.m_apSwitches[4]->m_pCheckBox);  // smart camera, on by default
  EXPECT_FALSE(ECameraOptionsWidget::GetSwitchFlag(4));
  Click(menu.m_pAcceptButton);
  // Starts as the opposite of the expected value, so the check below can pass only if the read
  // really filled it in.
  bool bStored = true;
  ASSERT_TRUE(Saves().GetSetting("SmartCamera", bStored));
  EXPECT_FALSE(bStored);
  EXPECT_TRUE(FileHas("SmartCamera=false"));
  Frames(20);
  OpenSettled(&menu);
  // The file now says false, so a true flag here can come only from the defaults and not from a
  // reload.
  Click(menu.m_pDefaultsButton);
  EXPECT_TRUE(ECameraOptionsWidget::GetSwitchFlag(4));
  EXPECT_TRUE(menu.m_apSwitches[4]->GetChecked());
}

}  // namespace

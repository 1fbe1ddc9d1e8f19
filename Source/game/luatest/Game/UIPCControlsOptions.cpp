/*
 * Builds three option menus and ties their widgets to live values. The controls menu owns its
 * sub-menus and moves to one by setting m_pNextMenu before it closes. In the advanced and camera
 * menus, Open copies the live values into the widgets, and a click (or a drag of a slider) copies
 * a widget's value back out at once. Accept stores what the widgets show, while cancel copies the
 * stored values over the live ones. Both go through Saves() and leave the settings alone when it
 * is null.
 */
#include "Game/UIPCControlsOptions.h"

#include "DirectX/SDLInput.h"
#include "Game/GameApp.h"
#include "Game/GameSettings.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIPCOptions.h"
#include "Game/UIPCKeyboardBindings.h"

namespace ctrlopts {

const char* const kACCEPT = "/GLPC026TO/";
const char* const kCANCEL = "/GLPC027TO/";
const char* const kDEFAULTS = "/GLPC028TO/";
const char* const kMOUSE_ICON = "WorkResource/textures/MenuUI/Journal/Options_MouseIcon.dds";
const char* const kCONTROLLER_ICON = "WorkResource/textures/MenuUI/Journal/Options_ControllerIconPC.dds";
const char* const kKEYBOARD_ICON = "WorkResource/textures/MenuUI/Journal/Options_KeyboardIcon.dds";
const char* const kCAMERA_ICON = "WorkResource/textures/MenuUI/Journal/Options_CameraIcon.dds";

ELoadSaveGame* Saves() { return gGameApp ? gGameApp->GetSaveLoadInterface() : nullptr; }

using pcoptions::AddText;
using pcoptions::AddIcon;

// Parallel to kSWITCH_PLACES and to the tables in GetSwitchKey and GetSwitchFlag: index 3, for
// example, is "/GLPC045TO/", the box at (55.53, 225.95), m_szShowGoalPopups and ShowGoalPopups. A
// new switch needs an entry in all four, with kNUM_SWITCHES raised to match.
const char* const kSWITCH_CODES[ECameraOptionsWidget::kNUM_SWITCHES] = {
    "/GLPC042TO/", "/GLPC043TO/", "/GLPC044TO/", "/GLPC045TO/", "/GLPC071TO/", "/GLPC072TO/",
};
const EVec2 kSWITCH_PLACES[ECameraOptionsWidget::kNUM_SWITCHES] = {
    EVec2(37.86f, 90.48f), EVec2(45.44f, 135.72f), EVec2(55.53f, 180.95f),
    EVec2(55.53f, 225.95f), EVec2(81.53f, 270.95f), EVec2(47.53f, 310.95f),
};

// The least room between Accept and Cancel.
const float kBUTTON_GAP = 16.0f;

// Accept and Cancel stand 50 apart, less than a wider "Accept" takes: it
// would run into "Cancel" ("AccepCancel") and share its pointer's box, so
// Cancel keeps a gap after it.
void KeepApart(const ETextButton* pAccept, ETextButton* pCancel) {
  // With Accept at x 200 and 60 wide the limit is 276, so Cancel moves there from 250; at 30 wide
  // the limit is 246 and it stays. Accept's size must be set before the call.
  const float fCancelX = pAccept->GetPos().x + pAccept->GetSize().x + kBUTTON_GAP;
  if (pCancel->GetPos().x < fCancelX) pCancel->SetPos(EVec2(fCancelX, pCancel->GetPos().y));
}

}  // namespace ctrlopts

// ---- EAdvancedOptionsWidget ----

EAdvancedOptionsWidget::EAdvancedOptionsWidget() {
  using namespace ctrlopts;
  SetSize(EVec2(400.0f, 400.0f));
  SetPos(EVec2(120.0f, 40.0f));
  AddText(this, "/GLPC063TO/", EVec2(101.01f, 53.33f), false, true);
  AddIcon(this, kMOUSE_ICON, EVec2(37.5f, 100.65f), 1.0f);
  AddText(this, "/GLPC038TO/", EVec2(146.76f, 100.74f), false, true);
  m_pMouseSlider = new ESlider();
  AddChild(m_pMouseSlider);
  m_pMouseSlider->SetPos(EVec2(112.11f, 136.54f));
  m_pMouseSlider->SetSize(EVec2(250.0f, 20.0f));
  AddIcon(this, kCONTROLLER_ICON, EVec2(37.5f, 233.3f), 1.0f);
  AddText(this, "/GLPC039TO/", EVec2(167.23f, 234.11f), false, true);
  m_pDeadzoneSlider = new ESlider();
  AddChild(m_pDeadzoneSlider);
  m_pDeadzoneSlider->SetPos(EVec2(115.25f, 268.22f));
  m_pDeadzoneSlider->SetSize(EVec2(250.0f, 20.0f));
  m_pDefaultsButton = AddText(this, kDEFAULTS, EVec2(40.0f, 327.83f), false, false);
  m_pAcceptButton = AddText(this, kACCEPT, EVec2(200.0f, 327.83f), false, false);
  m_pKeysEnd = m_pAcceptButton;
  m_pCancelButton = AddText(this, kCANCEL, EVec2(250.0f, 327.83f), false, false);
  KeepApart(m_pAcceptButton, m_pCancelButton);
}

void EAdvancedOptionsWidget::Open() {
  EWidgetMenu::Open();
  RefreshSettings();
}

void EAdvancedOptionsWidget::RefreshSettings() {
  m_pMouseSlider->SetValue(ZARInput_GetMouseSensitivity());
  m_pDeadzoneSlider->SetValue(ZARInput_GetJoystickDeadzone());
}

void EAdvancedOptionsWidget::OnClicked(EWidget* pWidget) {
  if (pWidget == m_pAcceptButton) {
    CommitSettings();
    Close(true);
  } else if (pWidget == m_pCancelButton) {
    RestoreSettings();
    Close(true);
  } else if (pWidget == m_pDefaultsButton) {
    // The menu stays open: the defaults are live but not yet stored, so cancel can still bring
    // back the profile's values.
    LoadDefaults();
  } else if (pWidget == m_pMouseSlider) {
    ZARInput_SetMouseSensitivity(m_pMouseSlider->GetValue());
  } else if (pWidget == m_pDeadzoneSlider) {
    ZARInput_SetJoystickDeadzone(m_pDeadzoneSlider->GetValue());
  }
}

void EAdvancedOptionsWidget::OnDragged(EWidget* pWidget) {
  if (pWidget == m_pMouseSlider) ZARInput_SetMouseSensitivity(m_pMouseSlider->GetValue());
  else if (pWidget == m_pDeadzoneSlider) ZARInput_SetJoystickDeadzone(m_pDeadzoneSlider->GetValue());
}

// Stores what the sliders show and writes once, after both settings are in. Without a save
// interface the live values stay but are not stored.
void EAdvancedOptionsWidget::CommitSettings() {
  ELoadSaveGame* pSaves = ctrlopts::Saves();
  if (!pSaves) return;
  pSaves->SetSetting(EGlobalSettings::m_szMouseSensitivity, m_pMouseSlider->GetValue());
  pSaves->SetSetting(EGlobalSettings::m_szDeadzone, m_pDeadzoneSlider->GetValue());
  pSaves->WriteCurrentProfileOptionsToFile(nullptr);
}

// Each live value is replaced only if its own lookup succeeds, so a missing mouse setting does not
// stop the dead zone from being restored. The sliders are not refreshed here, as the menu closes
// next and Open reads them again.
void EAdvancedOptionsWidget::RestoreSettings() {
  ELoadSaveGame* pSaves = ctrlopts::Saves();
  if (!pSaves) return;
  float fValue = 0.0f;
  if (pSaves->GetSetting(EGlobalSettings::m_szMouseSensitivity, fValue)) ZARInput_SetMouseSensitivity(fValue);
  if (pSaves->GetSetting(EGlobalSettings::m_szDeadzone, fValue)) ZARInput_SetJoystickDeadzone(fValue);
}

// Changes the live values first, because RefreshSettings fills the sliders from the input and not
// from the settings. Without a save interface the sliders just return to the current live values.
void EAdvancedOptionsWidget::LoadDefaults() {
  ELoadSaveGame* pSaves = ctrlopts::Saves();
  if (pSaves) {
    float fValue = 0.0f;
    if (pSaves->GetSettingDefault(EGlobalSettings::m_szMouseSensitivity, fValue)) ZARInput_SetMouseSensitivity(fValue);
    if (pSaves->GetSettingDefault(EGlobalSettings::m_szDeadzone, fValue)) ZARInput_SetJoystickDeadzone(fValue);
  }
  RefreshSettings();
}

// ---- ECameraOptionsWidget ----

const char* ECameraOptionsWidget::GetSwitchKey(int i) {
  // The table holds the addresses of the key pointers, so a key is read when asked for and not
  // when the table is built. i must lie in 0 to 5.
  static const char* const* const kKEYS[kNUM_SWITCHES] = {
      &EGlobalSettings::m_szCameraInvertAzimuth,          &EGlobalSettings::m_szCameraInvertAltitude,
      &EGlobalSettings::m_szCameraInvertAltitudeFreelook, &EGlobalSettings::m_szShowGoalPopups,
      &EGlobalSettings::m_szSmartCamera,                  &EGlobalSettings::m_szCamAltitudeDeadzone,
  };
  return *kKEYS[i];
}

bool& ECameraOptionsWidget::GetSwitchFlag(int i) {
  // Member pointers pick the flag by index, and the returned reference lets callers both read and
  // set it. gGameApp must be set: callers test it, or hold a save interface, which Saves() gives
  // only when it is.
  static bool EDebugHooks::*const kFLAGS[kNUM_SWITCHES] = {
      &EDebugHooks::CameraInvertRotateX, &EDebugHooks::CameraInvertRotateY, &EDebugHooks::CameraInvertFirstPerson,
      &EDebugHooks::ShowGoalPopups,      &EDebugHooks::SmartCamera,         &EDebugHooks::CameraAltitudeDampening,
  };
  return gGameApp->m_DebugHooks.*kFLAGS[i];
}

ECameraOptionsWidget::ECameraOptionsWidget() {
  using namespace ctrlopts;
  SetSize(EVec2(400.0f, 440.0f));
  SetPos(EVec2(120.0f, 40.0f));
  AddText(this, "/GLPC041TO/", EVec2(101.01f, 53.33f), false, true);
  for (int i = 0; i < kNUM_SWITCHES; ++i) {
    ELabelCheckBox* pSwitch = new ELabelCheckBox();
    AddChild(pSwitch);
    pSwitch->SetPos(kSWITCH_PLACES[i]);
    pSwitch->SetStringCode(kSWITCH_CODES[i]);
    m_apSwitches[i] = pSwitch;
  }
  m_pDefaultsButton = AddText(this, kDEFAULTS, EVec2(40.0f, 367.83f), false, false);
  m_pAcceptButton = AddText(this, kACCEPT, EVec2(200.0f, 367.83f), false, false);
  m_pKeysEnd = m_pAcceptButton;
  m_pCancelButton = AddText(this, kCANCEL, EVec2(250.0f, 367.83f), false, false);
  KeepApart(m_pAcceptButton, m_pCancelButton);
}

void ECameraOptionsWidget::Open() {
  EWidgetMenu::Open();
  RefreshSettings();
}

void ECameraOptionsWidget::RefreshSettings() {
  if (!gGameApp) return;
  for (int i = 0; i < kNUM_SWITCHES; ++i) m_apSwitches[i]->SetChecked(GetSwitchFlag(i));
}

void ECameraOptionsWidget::OnClicked(EWidget* pWidget) {
  if (pWidget == m_pAcceptButton) {
    CommitSettings();
    Close(true);
    return;
  }
  if (pWidget == m_pCancelButton) {
    RestoreSettings();
    Close(true);
    return;
  }
  if (pWidget == m_pDefaultsButton) {
    LoadDefaults();
    return;
  }
  // The box's state is copied to the flag rather than the flag being flipped, so both agree
  // afterwards. gGameApp is tested before GetSwitchFlag, which needs it.
  for (int i = 0; i < kNUM_SWITCHES; ++i) {
    if (pWidget == m_apSwitches[i] && gGameApp) GetSwitchFlag(i) = m_apSwitches[i]->GetChecked();
  }
}

void ECameraOptionsWidget::CommitSettings() {
  ELoadSaveGame* pSaves = ctrlopts::Saves();
  if (!pSaves) return;
  for (int i = 0; i < kNUM_SWITCHES; ++i) pSaves->SetSetting(GetSwitchKey(i), m_apSwitches[i]->GetChecked());
  pSaves->WriteCurrentProfileOptionsToFile(nullptr);
}

// A save interface that is not null also means that gGameApp is set, as GetSwitchFlag requires. A
// switch with no stored value keeps its live flag.
void ECameraOptionsWidget::RestoreSettings() {
  ELoadSaveGame* pSaves = ctrlopts::Saves();
  if (!pSaves) return;
  for (int i = 0; i < kNUM_SWITCHES; ++i) {
    bool bValue = false;
    if (pSaves->GetSetting(GetSwitchKey(i), bValue)) GetSwitchFlag(i) = bValue;
  }
}

// The flags change first and the boxes then follow from them. A switch whose default is not found
// is left as it is.
void ECameraOptionsWidget::LoadDefaults() {
  if (ELoadSaveGame* pSaves = ctrlopts::Saves()) {
    for (int i = 0; i < kNUM_SWITCHES; ++i) {
      bool bValue = false;
      if (pSaves->GetSettingDefault(GetSwitchKey(i), bValue)) GetSwitchFlag(i) = bValue;
    }
  }
  RefreshSettings();
}

// ---- EPCControlsWidget ----

EPCControlsWidget::EPCControlsWidget()
    : m_pKeyboardBindings(nullptr), m_pAdvancedOptions(nullptr), m_pCameraOptions(nullptr) {
  using namespace ctrlopts;
  SetSize(EVec2(400.0f, 400.0f));
  SetPos(EVec2(120.0f, 40.0f));
  m_pBackButton = AddText(this, "/GLPC029TO/", EVec2(168.25f, 328.75f), false, false);
  AddText(this, "/GLPC034TO/", EVec2(126.5f, 49.25f), true, true);
  m_pBindingsButton = AddText(this, "/GLPC035TO/", EVec2(210.76f, 118.63f), true, false);
  m_pAdvancedButton = AddText(this, "/GLPC037TO/", EVec2(210.13f, 205.13f), true, false);
  m_pCameraButton = AddText(this, "/GLPC040TO/", EVec2(210.88f, 285.76f), true, false);
  AddIcon(this, kKEYBOARD_ICON, EVec2(88.01f, 82.13f), 0.75f);
  AddIcon(this, kMOUSE_ICON, EVec2(140.38f, 96.76f), 0.75f);
  AddIcon(this, kCONTROLLER_ICON, EVec2(100.76f, 120.63f), 0.75f);
  AddIcon(this, kMOUSE_ICON, EVec2(80.88f, 190.26f), 0.75f);
  AddIcon(this, kCONTROLLER_ICON, EVec2(128.38f, 207.76f), 0.75f);
  AddIcon(this, kCAMERA_ICON, EVec2(123.5f, 269.88f), 0.75f);
  SetupSubMenus();
}

// The sub-menus are linked through m_pParentMenu and not added as children, so this menu deletes
// them itself.
EPCControlsWidget::~EPCControlsWidget() {
  delete m_pKeyboardBindings;
  delete m_pAdvancedOptions;
  delete m_pCameraOptions;
}

// Runs once, from the constructor: another call would replace the pointers that the destructor
// deletes.
void EPCControlsWidget::SetupSubMenus() {
  m_pKeyboardBindings = new EKeyboardBindingsWidget();
  m_pKeyboardBindings->SetEnabled(false);
  m_pKeyboardBindings->m_pParentMenu = this;
  m_pAdvancedOptions = new EAdvancedOptionsWidget();
  m_pAdvancedOptions->SetEnabled(false);
  m_pAdvancedOptions->m_pParentMenu = this;
  m_pCameraOptions = new ECameraOptionsWidget();
  m_pCameraOptions->SetEnabled(false);
  m_pCameraOptions->m_pParentMenu = this;
}

void EPCControlsWidget::OnClicked(EWidget* pWidget) {
  EWidgetMenu::OnClicked(pWidget);
  if (pWidget == m_pBackButton) {
    Close(true);
    return;
  }
  // The casts give the three sub-menu types the one base type that the conditional needs. Clicks
  // on other widgets, such as the title, yield null and leave the menu open.
  EWidgetMenu* pNext = pWidget == m_pBindingsButton   ? (EWidgetMenu*)m_pKeyboardBindings
                       : pWidget == m_pAdvancedButton ? (EWidgetMenu*)m_pAdvancedOptions
                       : pWidget == m_pCameraButton   ? (EWidgetMenu*)m_pCameraOptions
                                                      : nullptr;
  if (!pNext) return;
  // Set first, so that the next menu is in place when Close runs. Going on to a sub-menu passes
  // false, where the back button passes true.
  m_pNextMenu = pNext;
  Close(false);
}

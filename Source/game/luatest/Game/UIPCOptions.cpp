/*
 * Runs the options page, its top menu and the sound menu. The page owns the top menu, opens it on
 * activation and each frame passes input and drawing to whichever menu is current; when none is,
 * it shows the journal again. The top menu owns the display, sound and controls menus and picks
 * the next one through m_pNextMenu as it closes. In the sound menu every change is heard at once
 * through the sound manager, while the sound settings keep the last accepted values: Accept copies
 * the live values into them and writes the file, and Cancel applies them again.
 */
#include "Game/UIPCOptions.h"

#include <cstdio>

#include "Game/AppInput.h"
#include "Game/FrameClock.h"
#include "Game/GameApp.h"
#include "Game/GameSettings.h"
#include "Game/UIBoxSupport.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "Game/UIPCControlsOptions.h"
#include "Game/UIPCDisplayOptions.h"
#include "TWSound/IAUDSoundManager/IAUDSoundManager.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"

namespace pcoptions {

const char* const kSOUND_ICON = "WorkResource/textures/MenuUI/Journal/Options_SoundIcon.dds";
const char* const kVIDEO_ICON = "WorkResource/textures/MenuUI/Journal/Options_VideoIcon.dds";
const char* const kKEYBOARD_ICON = "WorkResource/textures/MenuUI/Journal/Options_KeyboardIcon.dds";
const char* const kMOUSE_ICON = "WorkResource/textures/MenuUI/Journal/Options_MouseIcon.dds";

// The application's sound manager as the audio runtime's; null for any
// other kind.
EIAUDSoundManager* Sound() {
  // The volumes can be set through the base sound manager, but they are read through this type.
  // With another kind of manager the sliders still act, but their positions are not refreshed and
  // no volumes are stored.
  return gGameApp ? dynamic_cast<EIAUDSoundManager*>(gGameApp->m_pSoundManager) : nullptr;
}

// A label is a text button with another highlight colour. It is the menus' OnClicked that gives it
// no action, since no member points to it.
ETextButton* AddText(EWidget* pMenu, const char* szCode, const EVec2& vPos, bool bCentered, bool bLabel) {
  ETextButton* pButton = new ETextButton(szCode);
  pMenu->AddChild(pButton);
  pButton->SetCentered(bCentered);
  pButton->SetPos(vPos);
  pButton->SetSizeFromString();
  if (bLabel) pButton->m_vHighlightColor = EWidget::s_vVorpelDarkGreen;
  return pButton;
}

EBitmapButton* AddIcon(EWidget* pMenu, const char* szTexture, const EVec2& vPos, float fScale) {
  EBitmapButton* pIcon = new EBitmapButton(LoadWidgetTexture(szTexture));
  pMenu->AddChild(pIcon);
  pIcon->SetPos(vPos);
  if (fScale != 1.0f) pIcon->SetSize(pIcon->GetSize() * fScale);
  return pIcon;
}

// The column is the slider's centre: at 145 the 150 wide slider runs from 70 to 220.
ESlider* AddSlider(EWidget* pMenu, float fColumn, float y) {
  ESlider* pSlider = new ESlider();
  pMenu->AddChild(pSlider);
  pSlider->SetPos(EVec2(fColumn - 75.0f, y));
  pSlider->SetSize(EVec2(150.0f, 32.0f));
  return pSlider;
}

void AddColumnLabel(EWidget* pMenu, const char* szCode, float fColumn, float y) {
  ETextButton* pLabel = AddText(pMenu, szCode, EVec2(fColumn, y), true, true);
  // The width is known only after AddText has measured the string, so the label is placed a second
  // time: in column 145 a width of 60 puts its left edge at 115.
  pLabel->SetPos(EVec2(fColumn - pLabel->GetSize().x * 0.5f, y));
}

// Ties one volume's settings key, setter, getter and slider together, so that the menu's loops
// treat all four alike. The key is held as the address of the settings' name, so the name is read
// when it is used and the table does not depend on which static was set up first.
struct Volume {
  const char* const* key;
  void (ESoundManager::*set)(float, int);
  float (EIAUDSoundManager::*get)() const;
  ESlider* EPCSoundOptionsWidget::*slider;
};
// A further volume needs a row here, a slider made in the constructor, and a line in
// WriteOptionsToDisk, which names its volumes one by one.
const Volume kVOLUMES[4] = {
    {&ESoundSettings::s_szMasterVolume, &ESoundManager::SetMasterVolume, &EIAUDSoundManager::GetMasterVolume,
     &EPCSoundOptionsWidget::m_pMasterSlider},
    {&ESoundSettings::s_szFXVolume, &ESoundManager::SetFXVolume, &EIAUDSoundManager::GetFXVolume,
     &EPCSoundOptionsWidget::m_pFXSlider},
    {&ESoundSettings::s_szMusicVolume, &ESoundManager::SetMusicVolume, &EIAUDSoundManager::GetMusicVolume,
     &EPCSoundOptionsWidget::m_pMusicSlider},
    {&ESoundSettings::s_szVoiceVolume, &ESoundManager::SetVoiceVolume, &EIAUDSoundManager::GetVoiceVolume,
     &EPCSoundOptionsWidget::m_pVoiceSlider},
};

}  // namespace pcoptions


// ---- EPCSoundOptionsWidget ----

EPCSoundOptionsWidget::EPCSoundOptionsWidget() {
  SetSize(EVec2(540.0f, 480.0f));
  SetPos(EVec2((640.0f - 540.0f) * 0.5f, 0.0f));
  pcoptions::AddText(this, "/GLPC056TO/", EVec2(199.51f, 68.38f), false, true);
  pcoptions::AddIcon(this, pcoptions::kSOUND_ICON, EVec2(117.38f, 51.5f));
  m_pAcceptButton = pcoptions::AddText(this, "/GLPC026TO/", EVec2(245.01f, 392.51f), false, false);
  m_pKeysEnd = m_pAcceptButton;
  m_pCancelButton = pcoptions::AddText(this, "/GLPC027TO/", EVec2(366.13f, 392.51f), false, false);
  m_pDefaultsButton = pcoptions::AddText(this, "/GLPC028TO/", EVec2(58.38f, 389.38f), false, false);
  // The two columns stand 125 to each side of the middle of the 540 wide menu, at 145 and 395.
  const float fLeft = 540.0f * 0.5f - 125.0f, fRight = 540.0f * 0.5f + 125.0f;
  m_pMasterSlider = pcoptions::AddSlider(this, fLeft, 120.0f);
  m_pFXSlider = pcoptions::AddSlider(this, fRight, 120.0f);
  pcoptions::AddColumnLabel(this, "/GLPC057TO/", fLeft, 160.0f);
  pcoptions::AddColumnLabel(this, "/GLPC058TO/", fRight, 160.0f);
  m_pMusicSlider = pcoptions::AddSlider(this, fLeft, 200.0f);
  m_pVoiceSlider = pcoptions::AddSlider(this, fRight, 200.0f);
  pcoptions::AddColumnLabel(this, "/GLPC059TO/", fLeft, 240.0f);
  pcoptions::AddColumnLabel(this, "/GLPC060TO/", fRight, 240.0f);
  m_pSubtitlesBox = new ELabelCheckBox();
  AddChild(m_pSubtitlesBox);
  m_pSubtitlesBox->SetPos(EVec2(55.51f, 295.64f));
  m_pSubtitlesBox->SetStringCode("/GLPC061TO/");
}

// The sliders are set on each opening, so positions left from an earlier visit, cancelled or not,
// do not show.
void EPCSoundOptionsWidget::Open() {
  EWidgetMenu::Open();
  RefreshSliders();
}

// Takes the values from the running game and not from the settings, so after LoadDefaults it shows
// the defaults although they are not stored yet.
void EPCSoundOptionsWidget::RefreshSliders() {
  if (EIAUDSoundManager* pSound = pcoptions::Sound()) {
    for (const pcoptions::Volume& v : pcoptions::kVOLUMES) (this->*v.slider)->SetValue((pSound->*v.get)());
  }
  if (gGameApp) m_pSubtitlesBox->SetChecked(gGameApp->m_DebugHooks.Subtitles);
}

void EPCSoundOptionsWidget::OnClicked(EWidget* pWidget) {
  if (pWidget == m_pAcceptButton) {
    CommitVolumes();
    Close(true);
  } else if (pWidget == m_pCancelButton) {
    RestoreVolumes();
    Close(true);
  } else if (pWidget == m_pDefaultsButton) {
    LoadDefaults();
  } else if (pWidget == m_pSubtitlesBox) {
    // Subtitles switch at once, as the volumes do; Cancel puts the stored choice back.
    if (gGameApp) gGameApp->m_DebugHooks.Subtitles = m_pSubtitlesBox->GetChecked();
  } else {
    // A click on a slider is handled like a drag, so its new value is heard too. Labels and icons
    // also arrive here and match no slider.
    OnDragged(pWidget);
  }
}

// Sets only the volume whose slider was moved, and goes through the base class, so it works with
// any sound manager.
void EPCSoundOptionsWidget::OnDragged(EWidget* pWidget) {
  ESoundManager* pSound = gGameApp ? gGameApp->m_pSoundManager : nullptr;
  if (!pSound) return;
  for (const pcoptions::Volume& v : pcoptions::kVOLUMES) {
    ESlider* pSlider = this->*v.slider;
    if (pWidget == pSlider) (pSound->*v.set)(pSlider->GetValue(), 0);
  }
}

// Makes the live values the new stored ones, which a later Cancel will return to.
// WriteOptionsToDisk gathers the same values again because it can also be called on its own. False
// means there is no application or the file was not written.
bool EPCSoundOptionsWidget::CommitVolumes() {
  if (!gGameApp) return false;
  ESoundSettings& settings = gGameApp->m_SoundSettings;
  if (EIAUDSoundManager* pSound = pcoptions::Sound()) {
    for (const pcoptions::Volume& v : pcoptions::kVOLUMES) settings.SetSettingValue(*v.key, (pSound->*v.get)());
  }
  settings.SetSettingValue(ESoundSettings::s_szShowSubtitles, gGameApp->m_DebugHooks.Subtitles);
  return WriteOptionsToDisk();
}

// Applies the stored values to the running game. A key the settings do not hold leaves that
// volume, or the subtitles, as they are. The sliders are not touched, since Open sets them the
// next time.
void EPCSoundOptionsWidget::RestoreVolumes() {
  if (!gGameApp) return;
  ESoundSettings& settings = gGameApp->m_SoundSettings;
  ESoundManager* pSound = gGameApp->m_pSoundManager;
  for (const pcoptions::Volume& v : pcoptions::kVOLUMES) {
    float fValue = 0.0f;
    // The 0 above is only a starting value: it is never applied, as the setter runs only after a
    // successful read.
    if (pSound && settings.GetSettingValue(*v.key, fValue)) (pSound->*v.set)(fValue, 0);
  }
  bool bSubtitles = false;
  if (settings.GetSettingValue(ESoundSettings::s_szShowSubtitles, bSubtitles)) gGameApp->m_DebugHooks.Subtitles = bSubtitles;
}

// The defaults are heard at once but not stored. With a stored value of 0.4 and a default of 0.7,
// Defaults makes 0.7 live, after which Cancel returns to 0.4 and Accept stores 0.7.
void EPCSoundOptionsWidget::LoadDefaults() {
  if (gGameApp) {
    ESoundSettings& settings = gGameApp->m_SoundSettings;
    ESoundManager* pSound = gGameApp->m_pSoundManager;
    for (const pcoptions::Volume& v : pcoptions::kVOLUMES) {
      float fValue = 0.0f;
      if (pSound && settings.GetSettingDefault(*v.key, fValue)) (pSound->*v.set)(fValue, 0);
    }
    bool bSubtitles = false;
    if (settings.GetSettingDefault(ESoundSettings::s_szShowSubtitles, bSubtitles))
      gGameApp->m_DebugHooks.Subtitles = bSubtitles;
  }
  // The sliders and the box do not follow the sound manager by themselves, so they are set again
  // after the change.
  RefreshSliders();
}

// Brings the settings up to date before the file is opened, so they hold the new values even when
// the write fails. Without an application or a file manager it returns false and changes nothing.
bool EPCSoundOptionsWidget::WriteOptionsToDisk() {
  if (!gGameApp || !gFile) return false;
  char szPath[EFileManager::kMAX_PATH];
  snprintf(szPath, sizeof(szPath), "%s%sAudioSettings.ini", gFile->GetUserDataDir(), "/");
  ESoundSettings& settings = gGameApp->m_SoundSettings;
  settings.SetSettingValue(ESoundSettings::s_szShowSubtitles, gGameApp->m_DebugHooks.Subtitles);
  if (EIAUDSoundManager* pSound = pcoptions::Sound()) {
    settings.SetSettingValue(ESoundSettings::s_szMasterVolume, pSound->GetMasterVolume());
    settings.SetSettingValue(ESoundSettings::s_szMusicVolume, pSound->GetMusicVolume());
    settings.SetSettingValue(ESoundSettings::s_szFXVolume, pSound->GetFXVolume());
    settings.SetSettingValue(ESoundSettings::s_szVoiceVolume, pSound->GetVoiceVolume());
  }
  // Opening for writing empties an existing file, so it is done only when all the values have been
  // gathered.
  FILE* pFile = fopen(szPath, "w");
  if (!pFile) {
    // The new values stay in effect for the run; the file keeps the old.
    g_ErrorManager.TraceMessagef(TT_Warning, "Could not write the audio settings to %s\n", szPath);
    return false;
  }
  settings.WriteSettingsToFile(pFile);
  // Output is buffered, so a failure such as a full disk may show only when the file is closed;
  // the result counts as part of the write.
  const bool bOk = fclose(pFile) == 0;
  if (!bOk) g_ErrorManager.TraceMessagef(TT_Warning, "Could not write the audio settings to %s\n", szPath);
  return bOk;
}

// ---- EPCOptionsPage ----

EPCOptionsPage::EPCOptionsPage() : m_pOptionsWidget(nullptr) { SetPageName("OptionsMenu"); }

// Deleting the top menu also deletes the three sub menus, through its own destructor.
EPCOptionsPage::~EPCOptionsPage() { delete m_pOptionsWidget; }

void EPCOptionsPage::StartUp(EMenuPage* pParent) {
  SetPageName("OptionsMenu");
  EMenuPage::StartUp(pParent);
  // StartUp may run more than once; the old menu goes before a new one is built. On the first run
  // the pointer is null from the constructor and the delete does nothing.
  delete m_pOptionsWidget;
  m_pOptionsWidget = new EPCOptionsWidget(this);
}

// Does nothing before StartUp, when there is no menu to open.
void EPCOptionsPage::Activate() {
  if (m_pOptionsWidget) m_pOptionsWidget->Open();
}

namespace {

// A press past the last control goes round to the first; a held key stops
// on the last (four steps of a hold brought the frame of the top options
// menu, with its four buttons, back where it started, as if the key did
// nothing).
bool RowStepGoesRound() {
  // Without a menu to ask, the step counts as a single press and goes round.
  EUIMenu* pMenu = gGameApp ? gGameApp->GetUIMenu() : nullptr;
  return !pMenu || !pMenu->IsRowStepRepeat();
}

}  // namespace

void EPCOptionsPage::IncrementMenuSelectionRow() {
  // The step goes to the current menu, which may be one of the sub menus and not the page's own
  // widget.
  if (EWidgetMenu* pMenu = EWidgetMenu::s_pCurrentMenu) pMenu->StepFocus(1, RowStepGoesRound());
}

void EPCOptionsPage::DecrementMenuSelectionRow() {
  if (EWidgetMenu* pMenu = EWidgetMenu::s_pCurrentMenu) pMenu->StepFocus(-1, RowStepGoesRound());
}

// Turns the sideways axis into single steps of the focused control, once per frame. The sign of
// the running hold and the time left to its next step are kept between frames; a sign of 0 means
// that no hold is running.
void EPCOptionsPage::HandleSideways() {
  // Without a clock no time passes: a press still steps once, but a hold does not repeat.
  const float fMs = AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  const int32_t iAxis = AppInput() ? AppInput()->m_Input.m_nMoveX : 0;
  const int32_t iMagnitude = iAxis < 0 ? -iAxis : iAxis;
  const int iSign = iAxis < 0 ? -1 : 1;
  // The stick's dead zone of the menus' sideways moves (a fifth). The input
  // layer writes a key's axis in the frame of its release too: a hold that
  // has stepped already ends there (a slow frame must not repeat it), while
  // a press seen only in its release frame still steps once.
  if (iMagnitude < 20 ||
      (iSign == m_iSidewaysSign && ZARInput_WasActionLetGo(iSign < 0 ? kACTION_MOVELEFT : kACTION_MOVERIGHT))) {
    m_fSidewaysRepeatMS = 0.0f;
    // Forgetting the sign makes the next push a new press, which steps at once even in the same
    // direction.
    m_iSidewaysSign = 0;
    return;
  }
  // A change straight from left to right also counts as a new press, so it does not wait out the
  // old direction's delay.
  const bool bFirst = iSign != m_iSidewaysSign;
  if (bFirst) m_fSidewaysRepeatMS = 0.0f;
  m_iSidewaysSign = iSign;
  // On a new press the time left is 0, so the test below lets the step through in the same frame.
  // Later frames count down from the value set at the end: at a magnitude of 100 the repeat comes
  // after 150 ms, at 20 after 310 ms.
  m_fSidewaysRepeatMS -= fMs;
  if (m_fSidewaysRepeatMS > 0.0f) return;
  EWidgetMenu* pMenu = EWidgetMenu::s_pCurrentMenu;
  // An open message or tutorial box takes the keys, not the menu under it.
  const bool bBoxOpen = gGameApp && ((gGameApp->m_pMessageBoxManager && gGameApp->m_pMessageBoxManager->IsMessageBoxActive()) ||
                                     (gGameApp->m_pTutorialBoxManager && gGameApp->m_pTutorialBoxManager->IsActive()));
  // Only the step is held back while a box is open. The sign and the timer run on, so a key still
  // held when the box closes carries on as a hold and is not taken for a new press.
  if (pMenu && !bBoxOpen) pMenu->AdjustFocus(iAxis > 0 ? 1 : -1);
  // A press steps once, as a row or tab move does, so a key pressed as a
  // hand presses it is one step; held on, it repeats at the rows' pace.
  m_fSidewaysRepeatMS = bFirst ? kMENU_FIRST_REPEAT_MS : 350.0f - 200.0f * (float)iMagnitude / 100.0f;
}

// Sideways input is handled before the update, so a step shows in the frame it was made. Once no
// menu is current, the journal's own page is made visible instead.
void EPCOptionsPage::DrawMenu() {
  if (EWidgetMenu::s_pCurrentMenu) {
    HandleSideways();
    EWidgetMenu::UpdateAndDrawMenu();
    return;
  }
  EUIMenu* pMenu = gGameApp ? gGameApp->GetUIMenu() : nullptr;
  EInGamePage* pJournal = pMenu ? pMenu->GetInGameMenu() : nullptr;
  if (pJournal) pJournal->SetVisiblePage(pJournal, true);
}

// Plays the closing cue when there is a sound manager and returns this page itself, not its
// parent.
EMenuPage* EPCOptionsPage::GoBack() {
  if (ESoundManager* pSound = uibox::Sound()) pSound->PlaySoundCue(pSound->GetSoundCue("JournalDown"), 0, false);
  return this;
}

// ---- EPCOptionsWidget ----

EPCOptionsWidget::EPCOptionsWidget(EPCOptionsPage* pPage)
    : m_pPage(pPage), m_pSoundMenu(nullptr), m_pDisplayMenu(nullptr), m_pControlsMenu(nullptr) {
  SetSize(EVec2(400.0f, 400.0f));
  // Centres the 400 by 400 menu in the 640 by 480 layout, at 120, 40.
  SetPos(EVec2((640.0f - 400.0f) * 0.5f, (480.0f - 400.0f) * 0.5f));
  m_pBackButton = pcoptions::AddText(this, "/GLPC029TO/", EVec2(164.01f, 330.5f), false, false);
  // The heading stands above the three rows of icons, and each button at
  // the same height beside its icons as the display button beside its own:
  // lower, the heading stood under the mouse icon and the sound button
  // beside the display icon.
  pcoptions::AddText(this, "/GLPC030TO/", EVec2(126.5f, 49.25f), true, true);
  m_pSoundButton = pcoptions::AddText(this, "/GLPC055TO/", EVec2(211.01f, 270.88f), false, false);
  m_pDisplayButton = pcoptions::AddText(this, "/GLPC046TO/", EVec2(211.01f, 192.75f), false, false);
  m_pControlsButton = pcoptions::AddText(this, "/GLPC033TO/", EVec2(209.25f, 115.75f), false, false);
  pcoptions::AddIcon(this, pcoptions::kSOUND_ICON, EVec2(104.38f, 247.63f));
  pcoptions::AddIcon(this, pcoptions::kVIDEO_ICON, EVec2(105.0f, 169.5f));
  pcoptions::AddIcon(this, pcoptions::kKEYBOARD_ICON, EVec2(127.88f, 89.38f));
  pcoptions::AddIcon(this, pcoptions::kMOUSE_ICON, EVec2(65.0f, 89.26f));
  SetupSubMenus();
}

// The sub menus are never added as children; they are linked only through m_pParentMenu and these
// pointers, so they are deleted here.
EPCOptionsWidget::~EPCOptionsWidget() {
  delete m_pDisplayMenu;
  delete m_pSoundMenu;
  delete m_pControlsMenu;
}

// Meant to run once, from the constructor, as it sets the three pointers without deleting what
// they held. Each menu starts disabled and has this one as its parent menu.
void EPCOptionsWidget::SetupSubMenus() {
  m_pDisplayMenu = new EDisplayOptionsWidget();
  m_pDisplayMenu->SetEnabled(false);
  m_pDisplayMenu->m_pParentMenu = this;
  m_pSoundMenu = new EPCSoundOptionsWidget();
  m_pSoundMenu->SetEnabled(false);
  m_pSoundMenu->m_pParentMenu = this;
  m_pControlsMenu = new EPCControlsWidget();
  m_pControlsMenu->SetEnabled(false);
  m_pControlsMenu->m_pParentMenu = this;
}

// Each button closes this menu; the sound, display and controls buttons also name the menu to
// follow. Back names none.
void EPCOptionsWidget::OnClicked(EWidget* pWidget) {
  EWidget::OnClicked(pWidget);
  if (pWidget == m_pBackButton) {
    Close(false);
  } else if (pWidget == m_pDisplayButton) {
    m_pNextMenu = m_pDisplayMenu;
    Close(false);
  } else if (pWidget == m_pSoundButton) {
    m_pNextMenu = m_pSoundMenu;
    Close(false);
  } else if (pWidget == m_pControlsButton) {
    Close(false);
    m_pNextMenu = m_pControlsMenu;
  }
}

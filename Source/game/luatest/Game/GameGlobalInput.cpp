// The controls that belong to no control handler (the debug pad, journal,
// inventory, skipping lines and cutscenes), the level requests they serve,
// the copy of the profile's options into the running game, and the hidden
// button codes.
#include "Game/GameApp.h"

#include <cstring>

#include "Entity/PsiBlastManager.h"
#include "Game/SaveLoadGame.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserItems.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"

// Turns one frame of controller input into global actions and copies stored settings into the
// running game. ProcessGlobalInput first offers the debug pad to scripts, then lets each action
// consume its button, then serves the level requests, and only then hands what is left to the
// menu. A return to the start menu is therefore only flagged here, with sound stopped at once, and
// the unload waits for that later step. The button codes keep their own buffer across calls and
// act through script objects and the debug switches.
void GameApp::ReturnToStartMenu() {
  m_bReturnToStartMenuRequested = true;
  if (m_pSoundManager) m_pSoundManager->StopAll();
}

// Returns true while a box or special screen holds the game, otherwise the menu's own answer, or
// false without a menu. Actions zero the buttons they use, so the order of the blocks decides who
// gets a press.
bool GameApp::ProcessGlobalInput(Input& in) {
  ProcessDebugInput(m_DebugInput);

  // While a box or a special screen is up, everything below waits.
  if ((m_pMessageBoxManager && m_pMessageBoxManager->IsMessageBoxActive()) ||
      GetControlHandlerType() == kCONTROL_SLIDESHOW || GetControlHandlerType() == kCONTROL_FIGMENT ||
      (m_pTutorialBoxManager && m_pTutorialBoxManager->IsActive()) || m_UserInterface.IsShowingEndDemo()) {
    return true;
  }

  const bool bMenuHandler = GetControlHandlerType() == kCONTROL_MENU;
  const bool bChoiceHandler = GetControlHandlerType() == kCONTROL_DIALOGCHOICE;
  const bool bCabu = strncmp(m_szCurrentLevelName, "CABU", 4) == 0;
  // Read once, before the toggles below, so the later tests in this call still see the menu state
  // from the start of the frame.
  const bool bInGameMenu = m_pUIMenu && m_pUIMenu->IsInGameMenuActive();
  uint8_t* pressed = in.m_aButtonPressed;

  // Both sticks clicked: the in-game menu on its own page (debug builds).
  const bool bCombo = (in.m_aAnalogButton[kBUTTON_LCLICK] && pressed[kBUTTON_RCLICK]) ||
                      (in.m_aAnalogButton[kBUTTON_RCLICK] && pressed[kBUTTON_LCLICK]);
  if (bCombo && m_bLevelLoaded && m_DebugHooks.DebugInput && m_pUIMenu) {
    // Without clearing LCLICK the same press would go on to open the inventory below.
    pressed[kBUTTON_LCLICK] = pressed[kBUTTON_BLACK] = pressed[kBUTTON_B] = 0;
    // The toggle must run with the preference off; the old value is put back right after, so the
    // change lasts for this one call.
    const bool bInGameMenuPref = m_Prefs.m_bInGameMenu;
    m_Prefs.m_bInGameMenu = false;
    m_pUIMenu->GetInGameMenu()->SetForceJournal(false);
    m_pUIMenu->ToggleInGameMenu();
    m_Prefs.m_bInGameMenu = bInGameMenuPref;
  }

  if (!bCabu && pressed[kBUTTON_LCLICK] && !bMenuHandler && m_bLevelLoaded && !bInGameMenu) {
    m_UserInterface.DisplayInventory(false, false);
  }

  // The name lookup must yield the very page GetInGameMenu returns, or START does nothing. The
  // direction pad is cleared because the menu reads this same input at the end of the method.
  if (!bCabu && pressed[kBUTTON_START] && !bChoiceHandler && m_bLevelLoaded && !bInGameMenu && m_pUIMenu) {
    EMenuPage* pPage = m_pUIMenu->FindMenu("InGameMenu");
    if (pPage && pPage == m_pUIMenu->GetInGameMenu()) {
      in.m_aPOVChanged[0] = -1;
      m_pUIMenu->GetInGameMenu()->SetForceJournal(true);
      m_pUIMenu->ToggleInGameMenu();
    }
  }

  // DeleteAllDialog comes last in the test, so lines are removed only when the other conditions
  // hold. A is consumed only if it reports success; otherwise the menu still receives the press.
  if (pressed[kBUTTON_A] && m_bLevelLoaded && !bInGameMenu && m_pSayLineDisplayManager &&
      m_pSayLineDisplayManager->DeleteAllDialog(false)) {
    pressed[kBUTTON_A] = 0;
    m_bDialogSkipped = true;
  }

  if (pressed[kBUTTON_B] && m_ScriptVM.IsInitialised() && m_ScriptVM.InCutscene() && !bInGameMenu) {
    m_ScriptVM.CutsceneOverride();
    // While a dialog choice is up, B stays set so that it can still be read after the override.
    if (!bChoiceHandler) pressed[kBUTTON_B] = 0;
  }

  // Loading comes before the return request, so if both are pending a level loaded here is
  // unloaded again by the next block and the start menu wins.
  if (m_bNewLevelRequested) {
    const int64_t start = Profile_GetTimestamp();
    loadLevel();
    g_ErrorManager.TraceMessagef(TT_Developer4, "Level loaded in %.2f seconds",
                                 Profile_TimestampsToSeconds(Profile_GetTimestamp() - start));
  }

  if (m_bReturnToStartMenuRequested) {
    if (m_bLevelLoaded) {
      unloadLevel();
      m_szFullCurrentLevelName[0] = '\0';
      m_szCurrentLevelName[0] = '\0';
      if (m_pUIMenu) m_pUIMenu->ReInit();
    }
    // Cleared even when no level was loaded, so a stale request cannot unload a level started
    // later.
    m_bReturnToStartMenuRequested = false;
  }

  return m_pUIMenu ? m_pUIMenu->Handle_Controls(&in) : false;
}

namespace {
// A debug-pad button is taken as fully down above this held value.
const int kGLOBALINPUT_FULL_PRESS = 224;
}  // namespace

// Offers analog values, then button events, then the direction pad to script functions; an input
// that a script takes is erased. Whatever stick movement the debug pad has may then fill idle axes
// of the main input.
bool GameApp::ProcessDebugInput(Input& in) {
  // Kept between calls: a slot is armed by a press and disarmed once its event is sent, giving one
  // digital event per press.
  static bool s_abArmed[kBUTTON_NUMBUTTONS] = {};

  for (int slot = 0; slot < 8; ++slot) {
    // The previous value is tested too, so a release still sends one final call with 0.
    if (!in.m_aAnalogButton[slot] && !in.m_aButtonPrevDown[slot]) continue;
    bool bTaken = false;
    if (m_ScriptVM.CallFunctionf("DebugAnalogInput", "ii/b", slot, (int)in.m_aAnalogButton[slot], &bTaken) &&
        bTaken) {
      in.m_aButtonPressed[slot] = 0;
      in.m_aAnalogButton[slot] = 0;
    }
  }

  for (int slot = 0; slot < kBUTTON_NUMBUTTONS; ++slot) {
    if (in.m_aButtonPressed[slot]) s_abArmed[slot] = true;
    if (!s_abArmed[slot]) continue;
    const int held = in.m_aAnalogButton[slot];
    const int previous = in.m_aButtonPrevDown[slot];
    // Waits while the button is at or below 224 and not falling. Readings 60, 100, 230 send true
    // at 230; readings 60, 100, 90 send false at 90, a light press.
    if (held <= kGLOBALINPUT_FULL_PRESS && held >= previous) continue;
    bool bTaken = false;
    if (m_ScriptVM.CallFunctionf("DebugDigitalInput", "ib/b", slot, held > kGLOBALINPUT_FULL_PRESS, &bTaken) &&
        bTaken) {
      in.m_aButtonPressed[slot] = 0;
      in.m_aAnalogButton[slot] = 0;
    }
    s_abArmed[slot] = false;
  }

  for (int k = 0; k < 4; ++k) {
    // Directions are in hundredths of a degree: 0, 9000, 18000 and 27000 become slots 12 to 15, so
    // 9000 is sent as 13. The idle value -1 matches none.
    if (in.m_aPOVChanged[0] != k * 9000) continue;
    bool bTaken = false;
    if (m_ScriptVM.CallFunctionf("DebugDigitalInput", "ib/b", 12 + k, false, &bTaken) && bTaken) {
      in.m_aPOVChanged[0] = -1;
      break;
    }
  }

  if (!m_Prefs.m_bMainMenu) {
    // Both arrays must list the axes in the same order. The main pad wins: a debug axis is copied
    // only where the main one is exactly zero.
    int32_t* axes[] = {&m_Input.m_nMoveY, &m_Input.m_nLookX, &m_Input.m_nLookY, &m_Input.m_nMoveX};
    const int32_t debugAxes[] = {in.m_nMoveY, in.m_nLookX, in.m_nLookY, in.m_nMoveX};
    for (int i = 0; i < 4; ++i) {
      if (*axes[i] == 0 && debugAxes[i] != 0) *axes[i] = debugAxes[i];
    }
  }
  return true;
}

// Settings

void GameApp::RefreshAllSettings() {
  RefreshGlobalSettings();
  RefreshInputSettings();
  RefreshGraphicsSettings();
  RefreshSoundSettings();
}

void GameApp::RefreshGlobalSettings() {
  if (!m_pSaveLoadInterface) return;
  ELoadSaveGame& saves = *m_pSaveLoadInterface;
  struct Switch {
    const char* key;
    bool EDebugHooks::*target;
  };
  static const Switch kSwitches[] = {
      {EGlobalSettings::m_szCameraInvertAzimuth, &EDebugHooks::CameraInvertRotateX},
      {EGlobalSettings::m_szCameraInvertAltitude, &EDebugHooks::CameraInvertRotateY},
      {EGlobalSettings::m_szCameraInvertAltitudeFreelook, &EDebugHooks::CameraInvertFirstPerson},
      {EGlobalSettings::m_szShowGoalPopups, &EDebugHooks::ShowGoalPopups},
      {EGlobalSettings::m_szSmartCamera, &EDebugHooks::SmartCamera},
      {EGlobalSettings::m_szCamAltitudeDeadzone, &EDebugHooks::CameraAltitudeDampening},
      {EGlobalSettings::m_szGlobalAllowRumblePack, &EDebugHooks::RumbleSaved},
  };
  for (const Switch& s : kSwitches) {
    bool bValue = false;
    // A key without a stored value leaves the switch as it was, so defaults and preference-file
    // values survive.
    if (saves.GetSetting(s.key, bValue)) m_DebugHooks.*(s.target) = bValue;
  }
  float fValue = 0.0f;
  if (saves.GetSetting(EGlobalSettings::m_szMouseSensitivity, fValue)) ZARInput_SetMouseSensitivity(fValue);
  if (saves.GetSetting(EGlobalSettings::m_szDeadzone, fValue)) ZARInput_SetJoystickDeadzone(fValue);
}

void GameApp::RefreshInputSettings() { ZARInput_ReadSettings(); }

void GameApp::RefreshSoundSettings() {
  bool bSubtitles = false;
  if (m_SoundSettings.GetSettingValue(ESoundSettings::s_szShowSubtitles, bSubtitles)) m_DebugHooks.Subtitles = bSubtitles;
  // Runs before the sound manager is checked, so turning subtitles off clears the lines on screen
  // even without sound.
  if (m_pSayLineDisplayManager && !m_DebugHooks.Subtitles) m_pSayLineDisplayManager->DeleteAllDialog(true);
  if (!m_pSoundManager) return;
  struct Volume {
    const char* key;
    void (ESoundManager::*set)(float, int);
  };
  static const Volume kVolumes[] = {
      {ESoundSettings::s_szMasterVolume, &ESoundManager::SetMasterVolume},
      {ESoundSettings::s_szFXVolume, &ESoundManager::SetFXVolume},
      {ESoundSettings::s_szMusicVolume, &ESoundManager::SetMusicVolume},
      {ESoundSettings::s_szVoiceVolume, &ESoundManager::SetVoiceVolume},
  };
  for (const Volume& v : kVolumes) {
    float fValue = 0.0f;
    if (m_SoundSettings.GetSettingValue(v.key, fValue)) (m_pSoundManager->*(v.set))(fValue, 0);
  }
}

// Hidden button codes

namespace {

const float kCHEAT_PAUSE_MS = 500.0f;

// Six presses (0x80 | button slot) and two zero bytes each.
const unsigned char kCHEAT_CODES[8][8] = {
    {0x8C, 0x8A, 0x8E, 0x8B, 0x8D, 0x8F, 0, 0}, {0x8F, 0x8D, 0x8E, 0x8C, 0x8A, 0x8B, 0, 0},
    {0x8E, 0x8C, 0x8F, 0x8A, 0x8D, 0x8B, 0, 0}, {0x8B, 0x8F, 0x8A, 0x8D, 0x8E, 0x8C, 0, 0},
    {0x8D, 0x8E, 0x8B, 0x8F, 0x8C, 0x8A, 0, 0}, {0x8A, 0x8B, 0x8C, 0x8F, 0x8E, 0x8D, 0, 0},
    {0x8F, 0x8E, 0x8D, 0x8C, 0x8B, 0x8A, 0, 0}, {0x8C, 0x8D, 0x8A, 0x8E, 0x8F, 0x8B, 0, 0},
};

}  // namespace

// Collects presses made while both flippers are held. Letting go of the flippers does not clear
// the sequence; only a pause of more than 500 ms between presses does.
void GameApp::UpdateCheatCodes(Input* input) {
  if (m_Prefs.m_bOxmBuild) return;
  const float now = (float)GetRealElapsedTimeMS();
  if (m_nCheatInputs > 0 && now - m_fLastCheatPressMS > kCHEAT_PAUSE_MS) {
    // The whole buffer must be zeroed, since codes are compared over all 8 bytes, including the
    // unused tail.
    memset(m_aCheatInput, 0, sizeof(m_aCheatInput));
    m_nCheatInputs = 0;
  }
  if (!input->m_aAnalogButton[kBUTTON_LEFTFLIPPER] || !input->m_aAnalogButton[kBUTTON_RIGHTFLIPPER]) return;
  for (int slot = 0; slot < kBUTTON_NUMBUTTONS; ++slot) {
    if (slot == kBUTTON_LEFTFLIPPER || slot == kBUTTON_RIGHTFLIPPER || !input->m_aButtonPressed[slot]) continue;
    AddCheatInput((unsigned char)slot);
    m_fLastCheatPressMS = now;
    // One press per call: when several buttons go down together, only the lowest slot counts.
    return;
  }
}

// Stores the press and runs a code as soon as the buffer equals it. Slot 12 is stored as 0x8C; the
// high bit keeps slot 0 distinct from an empty byte. A seventh press fills a byte that is zero in
// the table, so nothing matches again until a pause clears the buffer.
void GameApp::AddCheatInput(unsigned char slot) {
  if (m_nCheatInputs >= 8) return;
  m_aCheatInput[m_nCheatInputs++] = (unsigned char)(0x80 | slot);
  EScriptObject* pPlayer = m_pPlayer ? m_pPlayer->GetScriptObject() : nullptr;
  if (!pPlayer) return;

  // Zero means no match; table row i is handled as case i + 1, so rows and cases must stay in
  // step.
  int code = 0;
  for (int i = 0; i < 8 && !code; ++i) {
    if (!memcmp(m_aCheatInput, kCHEAT_CODES[i], 8)) code = i + 1;
  }
  if (!code) return;

  EScriptObject* pDebug = m_ScriptVM.FindScriptByName("Debug");
  bool bNotify = true;
  switch (code) {
    case 1:
      if (pDebug) pDebug->SendMessagef("DebugMenu", nullptr, kMESSAGE_Queued, "s", "powers");
      break;
    case 2:
      pPlayer->SetTableValue("stats.maxLives", 9999);
      pPlayer->SetTableValue("stats.ruziLives", 9999);
      break;
    case 3:
      m_DebugHooks.invulnerable = true;
      if (pDebug) {
        pDebug->CallMethodf("debugMC", "s", "SuperOly");
        pDebug->CallMethodf("debugMC", "s", "OwMyFace");
      }
      break;
    case 4:
      pPlayer->CallMethodf("setConfusionMaxAmmo", "i", 9999);
      pPlayer->SetTableValue("stats.psiBlastMaxAmmo", 9999);
      if (m_pPsiBlastManager) m_pPsiBlastManager->SetAmmo(9999);
      break;
    case 5:
      if (pDebug) pDebug->SendMessagef("DebugMenu", nullptr, kMESSAGE_Queued, "s", "globalitems");
      break;
    case 6: pPlayer->CallMethodf("setRank", "ii", 100, 1); break;
    case 7:
      pPlayer->SetTableValue("stats.arrowheads", 9999);
      // The cast is valid only after IsMeshEntity; m_pPlayer itself is not null here because its
      // script object was found above.
      if (m_UserInterface.IsSetup() && m_pPlayer->IsMeshEntity())
        m_UserInterface.GetArrowHead()->AddCollectible(9999, static_cast<EMeshEntity*>(m_pPlayer), false);
      break;
    case 8: {
      // Each entry of this code flips the switch. The profile option is only ever raised from 0 to
      // 1 here, so switching off leaves it alone.
      m_DebugHooks.NonsenseLanguage = !m_DebugHooks.NonsenseLanguage;
      EGameProfile* pProfile = m_pSaveLoadInterface ? m_pSaveLoadInterface->GetCurrentProfile() : nullptr;
      if (pProfile && pProfile->GetOptions().m_uOption21 == 0) {
        pProfile->GetOptions().m_uOption21 = 1;
        pProfile->UpdateOptionsToGame();
      }
      // The text bank is named by the first two characters of the level name: "CABU" gives "CA".
      // With no level name nothing is reloaded.
      char szGroup[3] = {m_szFullCurrentLevelName[0], m_szFullCurrentLevelName[0] ? m_szFullCurrentLevelName[1] : '\0',
                         '\0'};
      if (szGroup[0]) LoadLocalizedTextBank(szGroup);
      // The sound is played when the switch goes on, not when it goes off.
      bNotify = m_DebugHooks.NonsenseLanguage;
      break;
    }
  }
  if (bNotify && m_pSoundManager)
    m_pSoundManager->PlaySoundCue(m_pSoundManager->GetSoundCue("CheatNotification"), 0, false);
}

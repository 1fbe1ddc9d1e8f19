/*
 * Runs the cabin screen where the player picks, creates or deletes one of three profiles, each a
 * bunk the camera travels to. Activate resets the state; after that HandleControls_Internal turns
 * input into a camera move, a question box or a change of state, and DisplayInfo does the work of
 * each frame. It moves the fades on, draws the texts, tells the level script what happened and
 * ends with Frame, which collects the answers to open boxes. m_iState and m_bReadyForInput are the
 * gates between the two paths: buttons on a bunk count while browsing and ready.
 */
#include "Game/ProfileControlHandler.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "DialogManager/DialogManager.h"
#include "Entity/PlayerEntity.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UILoadSavePages.h"
#include "Game/UIMainPage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Color.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace bunkhouse {

// Indexed by bunk together with kBUNK_ANGLES, so the entries of both must stay in step. The bounds
// 0 and 2 are also written out in InitCamWaypoint and GetProfileDisplayNameIndex, and in the arrow
// tests of DisplayInfo, so another bunk means changing those too.
const EVec3 kBUNK_POSITIONS[3] = {EVec3(-7527.0f, 4991.0f, -12830.0f), EVec3(-7367.0f, 5036.0f, -13146.0f),
                                  EVec3(-7523.0f, 4997.0f, -13174.0f)};
const EVec3 kBUNK_ANGLES[3] = {EVec3(-11.0f, 108.0f, 0.0f), EVec3(-19.0f, 30.0f, 0.0f), EVec3(-17.0f, -82.0f, 0.0f)};
const uint32_t kNO_BOX = 0xFFFFFFFFu;

ELoadSaveGame* Saves() { return gGameApp ? gGameApp->GetSaveLoadInterface() : nullptr; }
EMessageBoxManager* Boxes() { return gGameApp ? gGameApp->m_pMessageBoxManager : nullptr; }
EUIMenu* Menu() { return gGameApp ? gGameApp->GetUIMenu() : nullptr; }
float SimMs() { return gGameApp ? gGameApp->GetSimDeltaTimeMS() : 0.0f; }
// Lookups share one text buffer, so a result has to be copied before the next call if both are
// needed. Without the application the code itself comes back.
const char* Text(const char* szCode) { return gGameApp ? gGameApp->LookupLocalizedString(szCode) : szCode; }
// Colour parts come in as 0 to 255 and are scaled, while alpha is already 0 to 1: Rgb(126, 175, 0,
// 0.5) gives about (0.49, 0.69, 0, 0.5).
EVec4 Rgb(float r, float g, float b, float a) { return EVec4(r / 255.0f, g / 255.0f, b / 255.0f, a); }

uint32_t Ask(const char* szText, unsigned uFlags) {
  EMessageBoxManager* pBoxes = Boxes();
  return pBoxes ? pBoxes->AddMessageBox(szText, uFlags, nullptr, false) : kNO_BOX;
}

// The answer of an open box, 7 while there is none yet.
int Answer(uint32_t id) {
  EMessageBoxManager* pBoxes = Boxes();
  // Without a box manager the answer is 1, which Frame takes as a refusal: the pending flag is
  // cleared and nothing is deleted or overwritten. Returning "none yet" here would leave the
  // question pending for good.
  return pBoxes ? pBoxes->GetMsgBoxResult(id, nullptr) : 1;
}

}  // namespace bunkhouse

EProfileControlHandler::EProfileControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) { m_szPrompt[0] = '\0'; }

EProfileControlHandler::~EProfileControlHandler() {}

// m_hArrow stays 0 when there is no texture manager or the picture gets no id.
void EProfileControlHandler::Startup() {
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  const unsigned id = pTextures ? pTextures->AddTexture("Workresource\\Textures\\UI\\arrow.tga", 1, nullptr) : 0;
  m_hArrow = id && pTextures ? pTextures->GetTextureHandle(id) : 0;
  m_fArrowPulseTimer = 0.0f;
}

bool EProfileControlHandler::bunkHasProfile(int iBunk) {
  ELoadSaveGame* pSaves = bunkhouse::Saves();
  EGameProfile* pProfile = pSaves ? pSaves->GetProfileFromIndex(iBunk) : nullptr;
  return pProfile && pProfile->IsProfileCreated();
}

bool EProfileControlHandler::Activate(void* pData) {
  EControlHandler::Activate(pData);
  m_fInputRepeatTimer = 0.3f;
  m_dwCameraPathId = 0;
  m_pCameraPath = nullptr;
  m_iLastDirection = 0;
  m_bDeletePending = m_bCorruptPending = m_bControlsPaused = m_bLeaving = false;
  m_fReturnGuardTimer = 0.0f;
  if (EEntity* pPlayer = gGameApp ? gGameApp->GetPlayer() : nullptr) {
    if (pPlayer->IsA(EPlayerEntity::StaticClass())) static_cast<EPlayerEntity*>(pPlayer)->EnableDust(false);
  }
  m_fTitleTimer = 0.0f;
  m_iTitleMode = 0;
  m_fArrowPulseTimer = 500.0f;
  // A timer already at the 300 ms fade length, together with m_bFadingIn, makes the first computed
  // scene alpha 1, so the screen opens without a fade. The prompt timer is likewise started at its
  // full 500 ms.
  m_fFadeTimer = 300.0f;
  m_fSceneAlpha = 0.0f;
  if (ECamera* pCamera = gGameApp ? gGameApp->GetCurrentCamera() : nullptr) pCamera->Init(kCAMERA_SCRIPT);
  m_iSelectedBunk = m_iShownBunk = 0;
  m_iState = kSTATE_BROWSING;
  m_Keyboard.SetPosition(EVec2(170.0f, 150.0f));
  m_fMoveDurationMS = 0.0f;
  m_fMoveTime = 1.0f;
  m_bChangePending = true;
  m_fKeyTimer = -1.0f;
  m_bReadyForInput = m_bKeyboardShown = false;
  m_fPromptTimer = 500.0f;
  m_bIntroPending = true;
  ELoadSaveGame* pSaves = bunkhouse::Saves();
  // Selecting starts at the bunk of the last saved game, creating at the first empty one: with
  // bunks 0 and 1 taken it is 2, and with all three taken it stays 0. The choice is held in
  // m_iFirstBunk until DisplayInfo plays the intro.
  if (m_eCabinType == kCABIN_SELECT) {
    m_iFirstBunk = pSaves ? pSaves->GetLastSavedGameIndex() : 0;
  } else {
    m_iFirstBunk = 0;
    for (int i = 0; i < kNUM_BUNKS; ++i) {
      if (bunkHasProfile(i)) continue;
      m_iFirstBunk = i;
      break;
    }
  }
  m_bFadingIn = true;
  m_bSpaceWarningAccepted = false;
  return true;
}

bool EProfileControlHandler::Deactivate() {
  const bool bDone = EControlHandler::Deactivate();
  if (ECamera* pCamera = gGameApp ? gGameApp->GetCurrentCamera() : nullptr) pCamera->Init(kCAMERA_CHASE);
  // Moves the play time base to the present, so time measured from it leaves out what was spent in
  // this screen.
  if (gGameApp) gGameApp->m_dPlayTimeBase = gGameApp->GetSimElapsedTime();
  return bDone;
}

// Looks the level script up anew on each call and passes one integer with the message. If the
// script is not there, the message is traced as an error and dropped, not kept for later. Bunk
// numbers sent this way count from 1, while the members here count from 0.
void EProfileControlHandler::sendBunkhouseMessage(const char* szMessage, int iArg) {
  EScriptObject* pLevel = gGameApp ? gGameApp->GetScriptVM()->FindScriptByName("LevelScript") : nullptr;
  if (!pLevel) {
    g_ErrorManager.TraceMessagef("BunkhouseUI Error:BunkhouseUI scriptobject not found");
    return;
  }
  pLevel->SendMessagef(szMessage, nullptr, 1, "i", iArg);
}

// Opens or closes the gate for bunk buttons. Becoming ready with the scene fully visible restarts
// the prompt's 500 ms fade in. The shown bunk catches up with the selected one here, so during a
// camera move the texts go on describing the bunk being left.
void EProfileControlHandler::SetReadyForInput(bool bReady) {
  if (bReady && m_fSceneAlpha >= 1.0f) m_fPromptTimer = 0.0f;
  m_bReadyForInput = bReady;
  m_iShownBunk = m_iSelectedBunk;
}

// Compares the camera's own ticks with the duration HandleControls_Internal derives from
// m_fMoveTime, for example 0.7 s to 700 ms. A missing camera counts as arrived, so that a pending
// bunk change is not held back forever.
bool EProfileControlHandler::IsCamWaypointDone() {
  ECamera* pCamera = gGameApp ? gGameApp->GetCurrentCamera() : nullptr;
  return !pCamera || pCamera->GetTicksElapsed() >= m_fMoveDurationMS;
}

// Out-of-range indices are clamped, so -1 reads bunk 0 and 5 reads bunk 2. A missing profile gives
// an empty string, never null.
const char* EProfileControlHandler::GetProfileDisplayNameIndex(int i) {
  i = i < 0 ? 0 : i > 2 ? 2 : i;
  ELoadSaveGame* pSaves = bunkhouse::Saves();
  EGameProfile* pProfile = pSaves ? pSaves->GetProfileFromIndex(i) : nullptr;
  return pProfile ? pProfile->GetProfileDisplayName() : "";
}

// Starts a camera move to the neighbouring bunk, or to the selected one again when iDirection is
// 0. False means that no move began: at either end of the row, without a camera or path pool, or
// when the pool has no free path. In all these cases the selection is unchanged, and the caller
// then starts no repeat delay.
bool EProfileControlHandler::InitCamWaypoint(int iDirection, float fSeconds) {
  ECamera* pCamera = gGameApp ? gGameApp->GetCurrentCamera() : nullptr;
  EDataArray<ECameraPath>* pPool = gGameApp ? gGameApp->m_pCameraPaths : nullptr;
  if (!pCamera || !pPool) return false;
  int iBunk = m_iSelectedBunk;
  if (iDirection > 0) {
    if (iBunk == 2) return false;
    ++iBunk;
  } else if (iDirection < 0) {
    if (iBunk == 0) return false;
    --iBunk;
  }
  // The path is taken first: without one the camera would not show the
  // bunk the prompt acts on.
  if (m_dwCameraPathId) pPool->ElementDeleteByID(m_dwCameraPathId);
  m_dwCameraPathId = 0;
  m_pCameraPath = nullptr;
  const uint32_t id = pPool->ElementNew();
  if (!id) return false;
  m_dwCameraPathId = id;
  m_pCameraPath = pPool->ElementGet(id);
  m_iSelectedBunk = iBunk;
  m_bChangePending = true;
  pCamera->Init(kCAMERA_SCRIPT);
  ECameraWaypoint& a = m_aWaypoints[0];
  ECameraWaypoint& b = m_aWaypoints[1];
  // The path starts at the pose the camera reports, not at the old bunk's table entry, because a
  // move may be turned round before it has arrived.
  a.m_vPosition = pCamera->GetPosition();
  a.m_vRotation = pCamera->GetRotationQuat().ToEuler();
  a.m_fFieldOfView = 90.0f;
  a.m_dwFlags = 0;
  a.m_fT = 0.0f;
  b.m_vPosition = bunkhouse::kBUNK_POSITIONS[iBunk];
  b.m_vRotation = bunkhouse::kBUNK_ANGLES[iBunk];
  b.m_fFieldOfView = 90.0f;
  b.m_dwFlags = 0;
  b.m_fT = 0.0f;
  m_fMoveTime = fSeconds;
  m_pCameraPath->InitAndSubdivide(m_aWaypoints, 2, m_fMoveTime, fSeconds / 2.0f, fSeconds / 2.0f);
  pCamera->SetScriptCameraPath(id, nullptr);
  // Closes the gate until SetReadyForInput opens it again, so buttons pressed during the flight do
  // not act on a bunk the camera has not reached.
  m_bKeyboardShown = m_bReadyForInput = false;
  return true;
}

void EProfileControlHandler::HandleControls_Internal(Input& in) {
  EControlHandler::PauseControls(false, false);
  EUIMenu* pMenu = bunkhouse::Menu();
  EMessageBoxManager* pBoxes = bunkhouse::Boxes();
  // An open menu or message box takes the input. The timers below also stand still meanwhile,
  // since this returns before they are counted down.
  if ((pMenu && pMenu->IsInGameMenuActive()) || (pBoxes && pBoxes->IsMessageBoxActive())) return;
  if (m_iState == kSTATE_NAMING && m_bKeyboardShown) {
    keyboardHandler(in);
    return;
  }
  if (m_iState != kSTATE_BROWSING || !gGameApp) return;
  const float dt = gGameApp->GetSimDeltaTime();
  // Clamped to exactly 0, because the tests further down compare these timers with 0.0f.
  m_fInputRepeatTimer = m_fInputRepeatTimer - dt < 0.0f ? 0.0f : m_fInputRepeatTimer - dt;
  m_fReturnGuardTimer = m_fReturnGuardTimer - dt < 0.0f ? 0.0f : m_fReturnGuardTimer - dt;
  int iDirection = 0;
  // The stick must be pushed beyond 20 either way to count. The hat is compared with the exact
  // right and left angles, so a diagonal such as 4500 does nothing.
  if (in.m_nMoveX > 20 || in.m_nMoveX < -20) iDirection = in.m_nMoveX > 0 ? 1 : -1;
  else if (in.m_aPOV[0] == 9000) iDirection = 1;
  else if (in.m_aPOV[0] == 27000) iDirection = -1;
  m_fMoveDurationMS = m_fMoveTime * 1000.0f;
  ECamera* pCamera = gGameApp->GetCurrentCamera();
  // A held direction is ignored until the running move is over, which gives one bunk per move. The
  // opposite direction passes this test and may turn the move round.
  if (iDirection == m_iLastDirection && pCamera && pCamera->GetTicksElapsed() < m_fMoveDurationMS) iDirection = 0;
  if (m_fInputRepeatTimer == 0.0f) {
    if (iDirection && !m_bControlsPaused) {
      // With the fly camera no path is built, so the selection is stepped here directly, within
      // the same bounds of 0 and 2.
      if (pCamera && pCamera->GetType() == kCAMERA_FLY) {
        if (iDirection > 0 && m_iSelectedBunk <= 1) ++m_iSelectedBunk;
        if (iDirection < 0 && m_iSelectedBunk > 0) --m_iSelectedBunk;
        m_bChangePending = true;
        m_fInputRepeatTimer = 0.3f;
        m_iLastDirection = iDirection;
      } else if (InitCamWaypoint(iDirection, 0.7f)) {
        m_fInputRepeatTimer = 0.3f;
        m_iLastDirection = iDirection;
      }
    } else if (!iDirection && m_bReadyForInput) {
      if (m_eCabinType == kCABIN_CREATE) cabinCreateControlHandler(in);
      else cabinSelectControlHandler(in);
    }
  }
  ELoadSaveGame* pSaves = bunkhouse::Saves();
  // The state is tested again because the cabin handlers above may just have started naming.
  // Leaving also needs an existing profile, and the guard timer keeps the press that cancelled the
  // keyboard from leaving the screen as well.
  if (m_iState == kSTATE_BROWSING && pSaves && pSaves->ProfileExists() && m_fReturnGuardTimer == 0.0f &&
      (in.m_aButtonPressed[kBUTTON_B] || in.m_aButtonPressed[kBUTTON_SPARE]))
    gGameApp->ReturnToStartMenu();
}

// Resetting the timer with m_bFadingIn off makes the scene alpha run from 1 to 0 over 300 ms. The
// keyboard is prepared here, but it gets input only once m_bKeyboardShown is set.
void EProfileControlHandler::InitProfileCreation() {
  m_fFadeTimer = 0.0f;
  m_bFadingIn = false;
  m_iState = kSTATE_NAMING;
  m_Keyboard.Activate();
  m_Keyboard.InitDisplayText("Zol");
  sendBunkhouseMessage("SetProfileName", m_iSelectedBunk + 1);
}

// Only asks; the deletion happens in Frame when the answer arrives. The pending flag stops a
// second question from replacing the box id that Frame is waiting on.
void EProfileControlHandler::DeleteProfile(const char* szQuestion) {
  if (m_bDeletePending) return;
  m_bDeletePending = true;
  char szText[255];
  snprintf(szText, sizeof(szText), "%s", szQuestion ? szQuestion : "");
  m_uMessageBox = bunkhouse::Ask(szText, 1);
}

void EProfileControlHandler::cabinCreateControlHandler(Input& in) {
  ELoadSaveGame* pSaves = bunkhouse::Saves();
  EGameProfile* pProfile = pSaves ? pSaves->GetProfileFromIndex(m_iSelectedBunk) : nullptr;
  const bool bHas = pProfile && pProfile->IsProfileCreated();
  if (in.m_aButtonPressed[kBUTTON_A] || in.m_aButtonPressed[kBUTTON_START]) {
    // Lack of space matters for an empty or corrupted bunk. An intact profile goes on to the
    // overwrite question even on a full drive.
    if (pSaves && !pSaves->HasSpaceToCreateProfile() && (!bHas || pProfile->IsCorrupted())) {
      pSaves->ShowHardDriveErrorProfile(&EProfileControlHandler::ProfileErrorCallback);
    } else if (bHas) {
      m_bSpaceWarningAccepted = false;
      m_bOverwritePending = true;
      m_uMessageBox = bunkhouse::Ask(bunkhouse::Text("/GLZD340TO/"), 1);
    } else {
      m_bSpaceWarningAccepted = false;
      InitProfileCreation();
      // Cleared in the caller's Input, so that code reading it later does not take the same press
      // again.
      in.m_aButtonPressed[kBUTTON_A] = in.m_aButtonPressed[kBUTTON_START] = 0;
    }
  } else if (in.m_aButtonPressed[kBUTTON_X] && bHas) {
    DeleteProfile(bunkhouse::Text("/GLZD349TO/"));
  }
}

void EProfileControlHandler::cabinSelectControlHandler(Input& in) {
  if (m_bLeaving) return;
  ELoadSaveGame* pSaves = bunkhouse::Saves();
  EGameProfile* pProfile = pSaves ? pSaves->GetProfileFromIndex(m_iSelectedBunk) : nullptr;
  const bool bHas = pProfile && pProfile->IsProfileCreated();
  if (in.m_aButtonPressed[kBUTTON_X] && bHas) DeleteProfile(bunkhouse::Text("/GLZD349TO/"));
  if (!bHas) return;
  if (in.m_aButtonPressed[kBUTTON_A] || in.m_aButtonPressed[kBUTTON_START]) {
    if (pProfile->IsCorrupted()) {
      char szText[500];
      snprintf(szText, sizeof(szText), "%s", bunkhouse::Text("/GLZE020TO/"));
      m_uMessageBox = bunkhouse::Ask(szText, 8);
      m_bCorruptPending = true;
    } else {
      // Starts the 900 ms fade of the title and nothing more; updateTitleText applies the profile
      // when the fade is over. Until then m_bLeaving blocks further choices.
      m_bLeaving = true;
      m_iTitleMode = 1;
      m_fTitleTimer = 0.0f;
    }
  }
}

// Result 1 is a key press, 2 a finished name and 3 a cancel. m_fKeyTimer is -1 when idle; a press
// sets it to 500 ms, and on reaching 0 it sends one KeyboardRelease and goes idle. A new press
// before that starts the 500 ms afresh, so quick typing sends several presses and a single
// release.
void EProfileControlHandler::keyboardHandler(Input& in) {
  m_Keyboard.DisplayKeyboard();
  const int iResult = m_Keyboard.Handle_Controls(in);
  if (m_fKeyTimer != -1.0f) {
    m_fKeyTimer -= bunkhouse::SimMs();
    if (m_fKeyTimer < 0.0f) m_fKeyTimer = 0.0f;
  }
  if (iResult == 2) {
    if (gGameApp) gGameApp->m_UserInterface.SaveProfile(m_iSelectedBunk, m_Keyboard.GetEnteredString());
    m_iState = kSTATE_SAVING;
    m_bReadyForInput = false;
  } else if (iResult == 3) {
    m_iState = kSTATE_BROWSING;
    m_fReturnGuardTimer = 0.3f;
    m_fFadeTimer = 0.0f;
    m_bFadingIn = true;
    sendBunkhouseMessage("KeyboardCancel", 0);
  } else if (iResult == 1) {
    sendBunkhouseMessage("KeyboardPress", 0);
    m_fKeyTimer = 500.0f;
  } else if (m_fKeyTimer == 0.0f) {
    sendBunkhouseMessage("KeyboardRelease", 0);
    m_fKeyTimer = -1.0f;
  }
}

// Turns a mouse click on a prompt line into a button press on an otherwise empty Input, so it
// passes the same gates as the pad. The index under the mouse is filled in by RenderTextBox in
// DisplayInfo.
void EProfileControlHandler::ItemSelected() {
  Input in;
  in.Clear();
  if (m_iMouseOverIndex == 0) in.m_aButtonPressed[kBUTTON_A] = 1;
  else if (m_iMouseOverIndex == 1) in.m_aButtonPressed[kBUTTON_X] = 1;
  else if (m_iMouseOverIndex == 2) in.m_aButtonPressed[kBUTTON_B] = 1;
  HandleControls_Internal(in);
}

// Works without an instance: the handler and the input both come from gGameApp. A continues to
// naming in spite of the missing space, B quits the game, and false means neither was pressed.
bool EProfileControlHandler::ProfileErrorCallback() {
  if (!gGameApp) return false;
  const Input& in = gGameApp->m_Input;
  EProfileControlHandler* pHandler = gGameApp->m_pProfileControlHandler;
  if (in.m_aButtonPressed[kBUTTON_A]) {
    if (pHandler) pHandler->InitProfileCreation();
    if (ELoadSaveGame* pSaves = bunkhouse::Saves()) pSaves->ResetSaveGameBlocksNeeded();
    if (pHandler) pHandler->m_bSpaceWarningAccepted = true;
    return true;
  }
  if (in.m_aButtonPressed[kBUTTON_B]) {
    // The orderly quit: the main loop ends after this frame.
    gGameApp->m_bQuit = true;
    return true;
  }
  return false;
}

// Polls the answers to the boxes opened by the cabin handlers. Result 0 carries the action out;
// any other answer just ends the wait.
void EProfileControlHandler::Frame() {
  if (m_bCorruptPending) {
    if (bunkhouse::Answer(m_uMessageBox) != EMessageBoxManager::kRESULT_NONE) {
      m_bCorruptPending = false;
      m_uMessageBox = bunkhouse::kNO_BOX;
    }
  }
  if (m_bDeletePending) {
    const int r = bunkhouse::Answer(m_uMessageBox);
    if (r != EMessageBoxManager::kRESULT_NONE) {
      m_bDeletePending = false;
      m_uMessageBox = bunkhouse::kNO_BOX;
      if (r == 0) {
        if (ELoadSaveGame* pSaves = bunkhouse::Saves()) pSaves->DeleteProfile(m_iSelectedBunk);
        sendBunkhouseMessage("DeleteProfile", m_iSelectedBunk + 1);
      }
    }
  }
  if (m_bOverwritePending) {
    const int r = bunkhouse::Answer(m_uMessageBox);
    if (r != EMessageBoxManager::kRESULT_NONE) {
      m_bOverwritePending = false;
      m_uMessageBox = bunkhouse::kNO_BOX;
      if (r == 0) InitProfileCreation();
    }
  }
}

void EProfileControlHandler::applyChosenProfile() {
  ELoadSaveGame* pSaves = bunkhouse::Saves();
  EUIMenu* pMenu = bunkhouse::Menu();
  EInGamePage* pJournal = pMenu ? pMenu->GetInGameMenu() : nullptr;
  EGameProfile* pProfile = pSaves ? pSaves->GetProfileFromIndex(m_iSelectedBunk) : nullptr;
  if (pJournal) pJournal->ClearJournalData();
  if (pSaves) pSaves->SetCurrentProfile(m_iSelectedBunk);
  // A profile without saved games starts in the first level at once. Otherwise the journal is
  // opened at its load page, so the player can choose a save.
  if (!pProfile || pProfile->GetNumSavedGames() == 0) {
    if (gGameApp) gGameApp->RequestNewLevel("workresource\\Levels\\Cakc.plb", false);
  } else if (pMenu && pJournal) {
    pJournal->SetForceJournal(true);
    pMenu->ToggleInGameMenu();
    if (EMenuPage* pLoad = pMenu->FindMenu("LoadGameMenu")) {
      pJournal->SetVisiblePage(pLoad, true);
      static_cast<ELoadGamePage*>(pLoad)->m_bSkipDraw = true;
    }
    if (ESoundManager* pSound = gGameApp->m_pSoundManager) pSound->PlaySoundCue(pSound->GetSoundCue("JournalUp"), 0, false);
    m_fTitleTimer = 0.0f;
  }
  // Leaves mode 1, in which updateTitleText would call this method again on the next frame.
  m_iTitleMode = 0;
}

// Drives the title's fade and, in mode 1, the departure. At 450 of 900 ms t is 0.5 and so is the
// alpha. The first frame past the end clears m_bLeaving and draws the title fully transparent, and
// the frame after it applies the profile. Parking the timer at 1500 keeps t at its end without
// letting the timer grow.
void EProfileControlHandler::updateTitleText(const char* szText) {
  m_fTitleTimer += bunkhouse::SimMs();
  const float fSpan = m_iTitleMode == 1 ? 900.0f : 300.0f;
  float t = m_fTitleTimer / fSpan;
  if (m_iTitleMode == 1) {
    if (t >= 1.0f && m_bLeaving) {
      m_fTitleTimer = 1500.0f;
      m_bLeaving = false;
    } else if (t >= 1.0f && !m_bLeaving) {
      applyChosenProfile();
    }
  } else if (m_fTitleTimer > 900.0f) {
    m_fTitleTimer = 1500.0f;
  }
  if (t > 1.0f) t = 1.0f;
  float fAlpha = m_eCabinType == kCABIN_SELECT ? (m_iTitleMode == 1 ? 1.0f - t : t) : m_fSceneAlpha;
  EFont* pFont = gGameApp ? gGameApp->GetFont((unsigned)gGameApp->m_iMainFont) : nullptr;
  if (!pFont || !szText) return;
  int ascent = 0, descent = 0;
  const float fHeight = pFont->GetStringHeight(szText, ascent, descent);
  const float fWidth = (float)pFont->TextLength(szText);
  const EVec2 vScale(0.95f, 0.95f);
  // Three copies, each 3 units further right and down, give the title its depth, with the
  // brightest on the highest layer. Half the scaled width is taken off to centre it: a text 200
  // wide starts at 320 - 95 = 225.
  const struct {
    float base, offset;
    EVec4 colour;
    unsigned layer;
  } copies[3] = {{320.0f, 0.0f, bunkhouse::Rgb(126, 175, 0, fAlpha), 2},
                 {323.0f, 3.0f, bunkhouse::Rgb(55, 82, 0, fAlpha), 1},
                 {326.0f, 6.0f, bunkhouse::Rgb(1, 67, 4, fAlpha), 0}};
  for (const auto& c : copies)
    pFont->DisplayText2(c.base - fWidth * 0.95f / 2.0f, 80.0f + c.offset + fHeight * 0.95f / 2.0f, szText, 0, &c.colour,
                        nullptr, &vScale, c.layer);
}

void EProfileControlHandler::DisplayInfo() {
  if (!m_bActivated || !gGameApp) return;
  EUIMenu* pMenu = bunkhouse::Menu();
  if (pMenu && pMenu->IsInGameMenuActive()) return;
  // The first frame just selects the starting bunk and announces it to the level script; drawing
  // begins with the next one.
  if (m_bIntroPending) {
    m_iSelectedBunk = m_iFirstBunk;
    sendBunkhouseMessage("BunkhouseIntro", m_iFirstBunk + 1);
    m_bIntroPending = false;
    return;
  }
  const float dt = bunkhouse::SimMs();
  m_fPromptTimer += dt;
  m_fFadeTimer += dt;
  const float fade = m_fFadeTimer / 300.0f > 1.0f ? 1.0f : m_fFadeTimer / 300.0f;
  m_fSceneAlpha = m_bFadingIn ? fade : 1.0f - fade;
  const float p = m_fPromptTimer / 500.0f > 1.0f ? 1.0f : m_fPromptTimer / 500.0f;
  float fPromptAlpha = m_bReadyForInput ? p : 1.0f - p;
  // While the scene itself is fading, the prompt follows it instead of its own timer.
  if (m_fSceneAlpha < 1.0f) fPromptAlpha = m_fSceneAlpha;

  ELoadSaveGame* pSaves = bunkhouse::Saves();
  EGameProfile* pShown = pSaves ? pSaves->GetProfileFromIndex(m_iShownBunk) : nullptr;
  const bool bCreated = pShown && pShown->IsProfileCreated();
  const bool bAnyProfile = pSaves && pSaves->ProfileExists();
  if (m_bReadyForInput) {
    const char* szFirst = nullptr;
    const char* szSecond = nullptr;
    EVec2 vAt(230.0f, 405.0f);
    float fWrap = ELanguageInfo::GetProfileHandlerCreateBunkTitleMaxWordWrap();
    if (m_eCabinType == kCABIN_CREATE) {
      szFirst = bCreated ? "/CAZJ005TO/" : "/CAZJ004TO/";
      if (bCreated || bAnyProfile) szSecond = "/GLZG041TO/";
      if (bCreated) vAt = EVec2(200.0f, 380.0f), fWrap = 290.0f;
    } else if (bCreated) {
      szFirst = "/CAZJ004TO/";
      szSecond = "/GLZG041TO/";
      vAt = EVec2(210.0f, 380.0f);
    } else {
      szFirst = "/GLZG041TO/";
      vAt = EVec2(278.0f, 405.0f);
      fWrap = 250.0f;
    }
    // "first" or "first\nsecond", cut to the prompt's size. The first goes in
    // before the second is looked up: both come from the one localised-text
    // buffer.
    size_t at = StringCopyCut(m_szPrompt, sizeof(m_szPrompt), bunkhouse::Text(szFirst));
    if (szSecond) {
      at += StringCopyCut(m_szPrompt + at, sizeof(m_szPrompt) - at, "\n");
      StringCopyCut(m_szPrompt + at, sizeof(m_szPrompt) - at, bunkhouse::Text(szSecond));
    }
    const EVec4 vColour = bunkhouse::Rgb(186, 191, 11, fPromptAlpha);
    gGameApp->GetDialogManager()->RenderTextBox(gGameApp->m_iMainFont, &vAt, m_szPrompt, fWrap, &vColour,
                                                EVec2(0.9f, 0.9f), 0, false, 1, &m_iMouseOverIndex);
  }
  if (m_eCabinType == kCABIN_SELECT) {
    // Deleting the last profile leaves nothing to select, so the screen goes back to the start
    // menu.
    if (!bAnyProfile) {
      if (EMainPage* pTitle = pMenu ? pMenu->GetMainMenu() : nullptr) pTitle->SetRequestStartMenu();
      gGameApp->ReturnToStartMenu();
    }
    updateTitleText(bunkhouse::Text("/CAZJ001TO/"));
  } else {
    updateTitleText(bunkhouse::Text("/CAZJ000TO/"));
  }
  if (EFont* pFont = gGameApp->GetFont((unsigned)gGameApp->m_iMainFont)) {
    const char* szLabel = bCreated ? (pShown->IsCorrupted() ? "/GLZD563TO/" : "/CAZJ002TO/") : "/CAZJ003TO/";
    char szText[255];
    snprintf(szText, sizeof(szText), "%s", bunkhouse::Text(szLabel));
    const EVec4 vLabel = bunkhouse::Rgb(53, 210, 36, fPromptAlpha), vShadow = bunkhouse::Rgb(74, 105, 0, fPromptAlpha);
    pFont->DisplayText2(320.0f, 240.0f, szText, kFONTSTYLE_CENTERED, &vLabel, nullptr, nullptr, 1);
    pFont->DisplayText2(323.0f, 242.0f, szText, kFONTSTYLE_CENTERED, &vShadow, nullptr, nullptr, 0);
    if (bCreated && !pShown->IsCorrupted()) {
      const EVec2 vBig(1.2f, 1.2f);
      const EVec4 vWhite(1.0f, 1.0f, 1.0f, fPromptAlpha), vGrey(0.5f, 0.5f, 0.5f, fPromptAlpha);
      pFont->DisplayText2(320.0f, 289.0f, pShown->GetProfileDisplayName(), kFONTSTYLE_CENTERED, &vWhite, nullptr, &vBig, 1);
      pFont->DisplayText2(323.0f, 291.0f, pShown->GetProfileDisplayName(), kFONTSTYLE_CENTERED, &vGrey, nullptr, &vBig, 0);
    }
  }
  // The script hears of the new bunk when the camera has arrived, and once per change.
  if (m_bChangePending && IsCamWaypointDone()) {
    sendBunkhouseMessage("ChangeBunk", m_iSelectedBunk + 1);
    m_bChangePending = false;
  }
  // The arrows pulse between two greens.
  static bool s_bPulseBack = false;
  m_fArrowPulseTimer += dt;
  float t = m_fArrowPulseTimer / 1600.0f;
  if (t > 1.0f) {
    m_fArrowPulseTimer = 0.0f;
    t = 1.0f;
    s_bPulseBack = !s_bPulseBack;
  }
  const EVec4 vBright = bunkhouse::Rgb(58, 184, 0, 1.0f), vDark = bunkhouse::Rgb(7, 89, 0, 1.0f);
  EVec4 vArrow = s_bPulseBack ? vBright * (1.0f - t) + vDark * t : vDark * (1.0f - t) + vBright * t;
  // Both greens have alpha 1, so the prompt's alpha is put in after blending to let the arrows
  // fade with the texts.
  vArrow.w = fPromptAlpha;
  EVec4 vArrowShadow = vDark;
  vArrowShadow.w = fPromptAlpha;
  if (ESpriteManager* pSprites = gGameApp->m_pSpriteManager) {
    // Each arrow is drawn only if there is a bunk on its side. The right one is the same picture
    // turned by 180 degrees.
    if (m_iSelectedBunk > 0) {
      pSprites->AddSprite(m_hArrow, 80.0f, 200.0f, 1, cg_TexFrameFlipY, &vArrow);
      pSprites->AddSprite(m_hArrow, 77.0f, 203.0f, 0, cg_TexFrameFlipY, &vArrowShadow);
    }
    if (m_iSelectedBunk <= 1) {
      pSprites->AddSprite(m_hArrow, 560.0f, 264.0f, 1, cg_TexFrameFlipY, &vArrow, &cg_vZero2, nullptr, 180.0f);
      pSprites->AddSprite(m_hArrow, 563.0f, 267.0f, 0, cg_TexFrameFlipY, &vArrowShadow, &cg_vZero2, nullptr, 180.0f);
    }
  }
  if (m_iState == kSTATE_NAMING && m_bKeyboardShown) {
    if (EFont* pFont = gGameApp->GetFont((unsigned)gGameApp->m_iMainFont)) {
      const EVec4 vCaption = bunkhouse::Rgb(52, 217, 39, 1.0f), vShadow = bunkhouse::Rgb(73, 103, 0, 1.0f);
      pFont->DisplayText2(342.0f, 80.0f, bunkhouse::Text("/CAZJ007TO/"), kFONTSTYLE_CENTERED, &vCaption, nullptr, nullptr, 1);
      pFont->DisplayText2(345.0f, 83.0f, bunkhouse::Text("/CAZJ007TO/"), kFONTSTYLE_CENTERED, &vShadow, nullptr, nullptr, 0);
    }
  }
  // Saving ends when the gate opens again. Moving to kSTATE_DONE first lets the cutscene message
  // go out once, and input stays ignored because the state is no longer browsing.
  if (m_iState == kSTATE_SAVING && m_bReadyForInput) {
    m_iState = kSTATE_DONE;
    if (pSaves) pSaves->SetCurrentProfile(m_iSelectedBunk);
    if (EInGamePage* pJournal = pMenu ? pMenu->GetInGameMenu() : nullptr) pJournal->ClearJournalData();
    sendBunkhouseMessage("CoachCutscene", 0);
  }
  Frame();
}

// What every mode may do with powers and items: open the selection bubble,
// fire the powers on the three quick-pick buttons, use or put away the held
// item, and tell the player's script when both hands are busy.
#include <cstdint>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PsiBlastManager.h"
#include "Game/ControlActions.h"
#include "Game/BubbleControlHandler.h"
#include "Game/Camera.h"
#include "Game/ControlHandler.h"
#include "Game/GameApp.h"
#include "Game/PersistentHUD.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"

namespace ControlHandlerBubble {

// How long a press of the pad or of button 10 still opens the bubble.
const float kBUBBLE_PRESS_WINDOW = 0.2f;
// How long a shield press waits for the shield to become ready.
const float kSHIELD_PRESS_WINDOW = 0.2f;
// The Input button of each quick-pick slot.
const int kQuickPickButton[kQUICKPICK_NUM] = {kBUTTON_BLACK, kBUTTON_WHITE, kBUTTON_RIGHTFLIPPER};
// The order the slots are run in.
const int kQuickPickOrder[kQUICKPICK_NUM] = {1, 0, 2};
const int kPOWER_NONE = -1;
const int kPOWER_SHIELD = 6;
const int kPOWER_PSIBLAST = 7;
// The pad gives its direction in hundredths of a degree, clockwise from up, so 27000 is left and
// 9000 is right.
const int kPOV_LEFT = 27000;
const int kPOV_RIGHT = 9000;
// Use pressed at least this hard uses the item the strong way.
const int kUSE_HARD = 200;

// Gives null when there is no player as well as when the player has no script, so callers need to
// test only this one pointer.
EScriptObject* PlayerScript(EControlHandler* pHandler) {
  EPlayerEntity* pPlayer = pHandler->GetOwner();
  return pPlayer ? pPlayer->GetScriptObject() : nullptr;
}

using ControlActions::PlayCue;

}  // namespace ControlHandlerBubble

using namespace ControlHandlerBubble;

// Returns true only once the bubble handler has been made current; every refusal comes before any
// state is changed. A quiet opening, which HC_DoHotkeys asks for when a power needs the bubble,
// skips the confusion test, the ready stance, the companion's opening action and the sound.
bool EControlHandler::OpenThoughtBubble(int eMode, bool bQuiet) {
  if (m_eType != kCONTROL_PLAYER && m_eType != kCONTROL_BALL && m_eType != kCONTROL_TELEKINESIS) return false;
  if (!m_pGameApp) return false;
  EPlayerEntity* pPlayer = GetOwner();
  EScriptObject* pScript = PlayerScript(this);
  // Starts at 0 so that a script table without this entry does not block the bubble.
  int iTKMonster = 0;
  if (pScript && pScript->GetTableValue("bTKMonsterActive", iTKMonster) && iTKMonster != 0) return false;
  EBubbleControlHandler* pBubble = m_pGameApp->m_pBubbleControlHandler;
  if (!pBubble) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pBubbleControl", false);
    return false;
  }
  if (!bQuiet && pBubble->GetConfused()) return false;

  pBubble->SetBubbleMode(eMode);
  // The current mode must be read before the switch, since afterwards it would be the bubble
  // itself. It travels in the void* argument as a plain number and not as an address, so it must
  // never be dereferenced.
  const CONTROL_HANDLER_TYPE eFrom = m_pGameApp->GetControlHandlerType();
  m_pGameApp->SetControlHandler(kCONTROL_BUBBLE, reinterpret_cast<void*>(static_cast<intptr_t>(eFrom)));
  m_pGameApp->m_bThoughtBubbleOpen = true;

  EMeshEntity* pSource = pBubble->GetSourceEntity();
  EThoughtBubbleEntity* pCompanion = pPlayer ? pPlayer->GetBubble() : nullptr;
  if (!bQuiet) {
    if (!pSource && pPlayer) pPlayer->SetNewActionEx(kAS_Stand_Ready, nullptr, true, nullptr);
    if (pCompanion) pCompanion->SetNewActionEx(kBAS_Open, nullptr, true, nullptr);
    PlayCue(m_pGameApp, "thought_balloon_appear");
  }
  // The source entity takes precedence over the player as the place for the companion. Both can be
  // null, in which case the companion stays where it is and only its collision flag changes.
  EEntity* pAt = pSource ? static_cast<EEntity*>(pSource) : static_cast<EEntity*>(pPlayer);
  if (pCompanion && pCompanion->GetPhysics()) {
    if (pAt && pAt->GetPhysics()) pCompanion->GetPhysics()->SetAbsTrans(pAt->GetPhysics()->GetAbsTrans(), 11);
    pCompanion->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, false);
  }
  return true;
}

// With bImmediate the pad counts only while it points left or right; otherwise a press buffered
// within the window is enough. The spare button is buffered either way. The player's velocity is
// cleared before the mode switch, so the player does not go on sliding under the open bubble.
bool EControlHandler::HC_DoThoughtBubble(const Input& in, bool bImmediate) {
  const bool bButton = ButtonPressed(kBUTTON_SPARE, kBUBBLE_PRESS_WINDOW);
  // The immediate test wants the exact angles, so a diagonal such as 4500 opens nothing.
  const bool bWanted = bImmediate ? (in.m_aPOV[0] == kPOV_LEFT || in.m_aPOV[0] == kPOV_RIGHT || bButton)
                                  : (POVPressed(0, kBUBBLE_PRESS_WINDOW) || POVPressed(1, kBUBBLE_PRESS_WINDOW) || bButton);
  if (!bWanted || !m_pGameApp) return false;
  EPlayerEntity* pPlayer = GetOwner();
  if (pPlayer) pPlayer->ResetIdleAnimationTimer();
  EBubbleControlHandler* pBubble = m_pGameApp->m_pBubbleControlHandler;
  int eMode = 1;
  // The spare button names no side, so it reopens the bubble in the mode it last had. The pad
  // picks the mode itself: right gives 0, left gives 1.
  if (in.m_aButtonPressed[kBUTTON_SPARE] && pBubble) {
    eMode = pBubble->GetBubbleMode();
  } else {
    // A right press already let go of still asks for the powers, unless a
    // left press came after it.
    const bool bRight = in.m_aPOV[0] == kPOV_RIGHT ||
                        (in.m_aPOV[0] != kPOV_LEFT && POVPressed(1, kBUBBLE_PRESS_WINDOW) &&
                         sm_fBufferedPOVPressTime[1] > sm_fBufferedPOVPressTime[0]);
    // With both directions let go, the later press decides. At time 10.2, a left press at 10.05
    // and a right press at 10.1 give mode 0; with the two times swapped the mode is 1. Equal times
    // also give 1.
    eMode = bRight ? 0 : 1;
  }
  if (pPlayer && pPlayer->GetPhysics()) pPlayer->GetPhysics()->SetRelVelocity(EVec3(0.0f, 0.0f, 0.0f));
  return OpenThoughtBubble(eMode, false);
}

// Only reports what is pressed and fires nothing. The loop has no break, so the last pressed slot
// in the order wins: 2 beats 0, and 0 beats 1. A pressed slot without a power still sets iSlot
// while the result is false, so iSlot alone does not show that a power was found.
bool EControlHandler::CheckHotkeys(const Input& in, int& iPower, int& iSlot) {
  iPower = kPOWER_NONE;
  iSlot = -1;
  for (int iSlotInOrder : kQuickPickOrder) {
    if (in.m_aButtonPressed[kQuickPickButton[iSlotInOrder]]) {
      iSlot = iSlotInOrder;
      iPower = EBubbleControlHandler::GetQuickPickPower((QUICKPICK)iSlotInOrder);
    }
  }
  return iPower != kPOWER_NONE;
}

// Runs one slot. True means that the power was activated and needs the bubble; a power that fired
// without needing it gives false, so HC_DoHotkeys goes on to the next slot. The input is not const
// because a buffered shield press is written back into it.
bool EControlHandler::HC_CheckOneHotkey(Input& in, bool bRestricted, int iSlot) {
  if (iSlot < 0 || iSlot >= kQUICKPICK_NUM || !m_pGameApp) return false;
  const int iButton = kQuickPickButton[iSlot];
  const int iPower = EBubbleControlHandler::GetQuickPickPower((QUICKPICK)iSlot);
  if (iPower == kPOWER_NONE) return false;
  EBubbleControlHandler* pBubble = m_pGameApp->m_pBubbleControlHandler;
  if (!pBubble) return false;

  if (bRestricted) {
    EPsiBlastManager* pBlasts = m_pGameApp->m_pPsiBlastManager;
    // While restricted, only the psi blast gets through, and only if the blast manager is absent
    // or GetNewWay is false. The script hears of a refusal only for a pressed button in a loaded
    // level, so merely running the slot sends nothing.
    if ((pBlasts && pBlasts->GetNewWay()) || iPower != kPOWER_PSIBLAST) {
      EScriptObject* pScript = PlayerScript(this);
      if (m_pGameApp->LevelLoaded() && in.m_aButtonPressed[iButton] && pScript)
        pScript->SendMessagef("PowerFailed", nullptr, kMESSAGE_Queued, "ii", iPower, 1);
      return false;
    }
  }

  // A shield press made just before the shield was ready still counts.
  if (iPower == kPOWER_SHIELD && !in.m_aButtonPressed[iButton] && !pBubble->IsCharging(iButton) &&
      pBubble->IsPowerReady(iSlot, nullptr) && ButtonPressed(iButton, kSHIELD_PRESS_WINDOW)) {
    // Marking the button as pressed sends the late press through the same branch below as one made
    // now. The charging test above keeps this from interrupting a charge that is already running.
    pBubble->UpdateButtonStatus(iButton, 0);
    in.m_aButtonPressed[iButton] = 1;
  }

  // A charging power must keep coming through here after its button is no longer reported as
  // pressed, or ActivateQuickPick would not be called again to carry the charge on.
  if (in.m_aButtonPressed[iButton] || pBubble->IsCharging(iButton)) {
    if (EPlayerEntity* pPlayer = GetOwner()) pPlayer->ResetIdleAnimationTimer();
    EPersistentHUD* pHUD = m_pGameApp->m_pPersistentHUD;
    if (pHUD) pHUD->ButtonPressed(iSlot, 256.0f);
    if (pBubble->ActivateQuickPick(iSlot, iButton)) {
      if (pHUD) pHUD->ActivatePower(iSlot);
      return pBubble->QuickPickNeedsBubble(iSlot);
    }
    return false;
  }
  pBubble->UpdateButtonStatus(iButton, in.m_aAnalogButton[iButton]);
  return false;
}

// True tells the caller that the powers have taken over: either the bubble is needed, or the
// current mode is no longer this handler's. Slots after the one that needs the bubble are not run
// in this call.
bool EControlHandler::HC_DoHotkeys(Input& in, bool bRestricted) {
  bool bNeedsBubble = false;
  for (int iSlot : kQuickPickOrder) {
    if (HC_CheckOneHotkey(in, bRestricted, iSlot)) {
      bNeedsBubble = true;
      break;
    }
  }
  if (bNeedsBubble) {
    EPlayerEntity* pPlayer = GetOwner();
    if (pPlayer) pPlayer->ResetIdleAnimationTimer();
    // A player already in the ready stance does not get a second opening. Otherwise the bubble
    // opens quietly in mode 0, and a refusal there is passed back as false.
    if (!InAction(kAS_Stand_Ready)) return OpenThoughtBubble(0, true);
    return true;
  }
  // Activating a power can itself switch the mode, which the slot results do not show; comparing
  // the types catches it.
  return m_pGameApp && m_pGameApp->GetControlHandlerType() != m_eType;
}

void EControlHandler::HC_CheckForUseItem(const Input& in) {
  sm_bCanActivate = true;
  if (!in.m_aButtonPressed[kBUTTON_Y]) return;
  EPlayerEntity* pPlayer = GetOwner();
  // The script gets 1 for a hard press and 0 for a light one: an analog value of 200 sends 1, 199
  // sends 0.
  if (EScriptObject* pScript = PlayerScript(this))
    pScript->CallMethodf("useSelectedItem", "i", in.m_aAnalogButton[kBUTTON_Y] >= kUSE_HARD ? 1 : 0);
  if (pPlayer) pPlayer->ResetIdleAnimationTimer();
}

void EControlHandler::PutAwayItem() {
  if (EScriptObject* pScript = PlayerScript(this)) pScript->CallMethodf("replaceSelectedItemInPsack", "b", false);
}

// In free look the button leaves the held item alone. Without a camera that test is skipped and
// the item is put away.
void EControlHandler::HC_CheckForPutAwayItem(const Input& in) {
  if (!in.m_aButtonPressed[kBUTTON_B]) return;
  ECamera* pCamera = m_pGameApp ? m_pGameApp->GetCurrentCamera() : nullptr;
  if (pCamera && pCamera->TestFreeLookMode()) return;
  PutAwayItem();
}

// State 0 is free, 1 is busy while floating on foot, and 2 is busy in some other way. The script
// is called only when the state changes, with (false, false), (true, true) or (true, false) in
// that order. Going from 1 to 2 is a change too, although the hands stay busy, so this can be
// called repeatedly without flooding the script.
void EControlHandler::ControlsNeedBothHands(bool bBusy) {
  uint8_t eState = 0;
  if (bBusy) eState = m_eType == kCONTROL_PLAYER && InAction(kAS_Psi_Float) ? 1 : 2;
  if (eState == m_eHandsState) return;
  m_eHandsState = eState;
  if (EScriptObject* pScript = PlayerScript(this))
    pScript->CallMethodf("onControlsNeedBothHands", "bb", eState > 0, eState == 1);
}

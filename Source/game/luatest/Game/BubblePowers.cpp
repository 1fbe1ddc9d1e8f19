// The bubble's powers: firing each of the eight, charging the two held
// ones, readiness from the scripts' clocks, and the three quick-pick
// buttons that fire or program them.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "Entity/PsiBlastManager.h"
#include "Entity/TeleKinesisEntity.h"
#include "Game/BubbleControlHandler.h"
#include "Game/BubbleLayout.h"
#include "Game/GameApp.h"
#include "Game/PersistentHUD.h"
#include "Game/TKControlHandler.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/TextureManager.h"

namespace bubblepowers {

bool Valid(int iPower) { return iPower >= 0 && iPower < kPSI_NUM; }

// With no app or no level name the answer is false, so callers behave as on a level without the
// prefix.
bool LevelStartsWith(const char* szPrefix) {
  const char* szLevel = gGameApp ? gGameApp->GetCurrentLevelName() : nullptr;
  return szLevel && strncmp(szLevel, szPrefix, strlen(szPrefix)) == 0;
}

// A null object, a null key or a failed lookup all give the default. IsPowerReady_Int relies on
// the null key for powers that have no duration.
float Field(EScriptObject* pObject, const char* szKey, float fDefault) {
  float f = fDefault;
  if (!pObject || !szKey || !pObject->GetTableValue(szKey, f)) return fDefault;
  return f;
}

// A missing object or field reads as 0, so callers can treat an absent script flag as false.
int IntField(EScriptObject* pObject, const char* szKey) {
  int i = 0;
  if (pObject) pObject->GetTableValue(szKey, i);
  return i;
}

const char* TextField(EScriptObject* pObject, const char* szKey) {
  const char* sz = nullptr;
  return pObject && pObject->GetTableValue(szKey, sz) ? sz : nullptr;
}

// Programming inside the open wheel: button, then slot.
const int kProgramButtons[5][2] = {{2, 0}, {5, 1}, {7, 2}, {0, 2}, {4, 2}};
const int kTRIGGER_BUTTON = 7;

}  // namespace bubblepowers

// One flag per slot, set when a press has been used and cleared by UpdateButtonStatus on release.
// ActivateQuickPick refuses a flagged slot while the bubble is closed or closing, so one long
// press fires once.
uint8_t EBubbleControlHandler::m_pQuickHeld[kQUICKPICK_NUM] = {0, 0, 0};
// Being static, this outlives a single handler object: once the full mount has been chosen
// automatically, later automatic choices take the fast one.
bool EBubbleControlHandler::sm_bLevitationMountSeen = false;

// ---- Shared endings ----

EInvisibilityEntity* EBubbleControlHandler::Invisibility() const {
  return m_pGameApp ? m_pGameApp->m_pInvisibilityEntity : nullptr;
}

EThoughtBubbleEntity* EBubbleControlHandler::Bubble() const {
  EPlayerEntity* pPlayer = Player();
  return pPlayer ? pPlayer->GetBubble() : nullptr;
}

EMeshEntity* EBubbleControlHandler::LookTarget() const {
  EPlayerEntity* pPlayer = Player();
  EEntity* pLook = pPlayer ? pPlayer->GetLookTarget() : nullptr;
  // A look target that is not a mesh counts as none here. AimPsiBlast reads the player's look
  // target directly and so accepts other entities too.
  return pLook && pLook->IsMeshEntity() ? static_cast<EMeshEntity*>(pLook) : nullptr;
}

void EBubbleControlHandler::StandDown() {
  // Camera and speed are restored together. Power_Clairvoyance resets the speed alone where the
  // zoom has to stay.
  ResetCamera();
  ResetGameSpeed();
}

void EBubbleControlHandler::StopThinking() {
  if (EThoughtBubbleEntity* pBubble = Bubble()) pBubble->SetThinking(false);
}

void EBubbleControlHandler::CancelInvisibility() {
  EPlayerEntity* pPlayer = Player();
  // Tests the ideal value rather than the current one, with a small margin so that a rounding
  // remainder counts as zero. The change itself is left to the player's script.
  if (pPlayer && pPlayer->GetIdealInvisibility() > 0.00001f) {
    if (EScriptObject* pScript = PlayerScript()) pScript->CallMethodf("cancelInvisibility", "");
  }
}

// The "Negative" cue and the scripts' "PowerFailed" with the power.
void EBubbleControlHandler::FailPower(int iPower) {
  PlayCue("Negative");
  if (EScriptObject* pScript = PlayerScript())
    pScript->SendMessagef("PowerFailed", nullptr, kMESSAGE_Queued, "i", iPower);
}

// ---- Firing ----

bool EBubbleControlHandler::FireSelectedPower(int iPower) {
  // The order of the checks matters: first the range, then the empty popper, which takes a
  // storable power even while that power cools down, then the cool-down, and last the firing.
  if (!bubblepowers::Valid(iPower)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Unknown selected power: %d", iPower);
    return false;
  }
  EPlayerEntity* pPlayer = Player();
  if (m_bHoldingEmptyPopper && GetPowerStorage(iPower)) {
    // The power goes into the popper instead.
    if (EScriptObject* pScript = PlayerScript()) pScript->CallMethodf("fillPsiJar", "s", GetPowerName(iPower));
    m_eState = kBUBBLE_CLOSING;
    StandDown();
    EThoughtBubbleEntity* pBubble = Bubble();
    // A quick pick can arrive without the wheel having been opened, so the bubble is shown and
    // opened before it gets its fill action.
    if (m_eQuickPower != kPSI_NONE && pBubble) {
      pBubble->SetVisible(true);
      pBubble->SetNewActionEx(kBAS_Open, nullptr, true, nullptr);
    }
    bool bFilling = false;
    if (pPlayer) {
      pPlayer->SetNewActionEx(kAS_Stand_Ready, nullptr, true, nullptr);
      // The result of this second action decides both the bubble's part and the return value. The
      // script's fillPsiJar has already been called by then, so false does not mean that the
      // popper was left alone.
      bFilling = pPlayer->SetNewActionEx(kAS_Popper_Fill, nullptr, true, nullptr);
    }
    if (bFilling) {
      m_pszExitAction = "Stand";
      if (pBubble) {
        pBubble->SetNewActionEx(kBAS_Popper_Fill, nullptr, true, nullptr);
        pBubble->StartDimming();
      }
      PlayCue("thought_balloon_pop");
    }
    return bFilling;
  }
  // Refused without a cue or a message. ActivateQuickPick makes its own cool-down test and plays
  // the negative cue itself.
  if (IsCoolingDown(iPower)) return false;
  switch (iPower) {
    case kPSI_LEVITATION: return Power_Levitation(-1);
    case kPSI_TELEKINESIS: return Power_Telekinesis();
    case kPSI_INVISIBILITY: return Power_Invisibility();
    case kPSI_FIRESTARTING: return Power_Pyrokinesis();
    case kPSI_CLAIRVOYANCE: return Power_Clairvoyance();
    case kPSI_CONFUSION: return Power_Confusion();
    case kPSI_SHIELD: return Power_Shield();
    // The range check above leaves marksmanship as the remaining case, so the default is not a
    // catch-all for bad numbers.
    default: return Power_PsiBlast();
  }
}

bool EBubbleControlHandler::Power_Levitation(int iMode) {
  EPlayerEntity* pPlayer = Player();
  // In the air or for a scripted source nothing happens, and nothing was
  // used.
  if (!pPlayer || !pPlayer->GetPhysicsStateFlag(PHYSICSSTATE_ONGROUND) || m_pSourceEntity) return false;
  StandDown();
  StopThinking();
  bool bFull;
  // Mode -1 chooses automatically, 0 forces the full mount and other values the fast one. Levels
  // whose names start with LO take the fast mount without marking the full one as seen, so the
  // next other level can still play it.
  if (iMode == -1) {
    bFull = !bubblepowers::LevelStartsWith("LO") && !sm_bLevitationMountSeen;
    if (bFull) sm_bLevitationMountSeen = true;
  } else {
    bFull = iMode == 0;
  }
  // The menu has been stood down by now, so when the player refuses the action the method returns
  // false with camera and speed already restored.
  if (!pPlayer->SetNewActionEx(bFull ? kAS_Bubble_Mount : kAS_Bubble_Mount_Fast, nullptr, true, nullptr)) return false;
  if (EThoughtBubbleEntity* pBubble = Bubble()) {
    pBubble->SetNewActionEx(bFull ? kBAS_Mount : kBAS_Mount_Fast, nullptr, true, nullptr);
    pBubble->SetVisible(true);
    pBubble->EnableLight();
  }
  PlayCue("thought_balloon_appear");
  PlayCue("thought_balloon_climb");
  if (m_pGameApp) m_pGameApp->SetControlHandler(kCONTROL_BALL, nullptr);
  m_eState = kBUBBLE_CLOSED;
  return true;
}

bool EBubbleControlHandler::Power_Telekinesis() {
  StandDown();
  ETKControlHandler* pTK = m_pGameApp ? m_pGameApp->m_pTKControlHandler : nullptr;
  // The claw must be activated before GetActiveClaw is asked for it. A failure here returns before
  // the player, the bubble or the control handler is touched.
  if (!pTK || !pTK->ActivateClaw()) return false;
  ETelekinesisEntity* pClaw = pTK->GetActiveClaw();
  // A scripted source launches the claw from its own position and needs no player action. Without
  // one, the player must accept the telekinesis action before control moves on.
  if (m_pSourceEntity) {
    if (pClaw) {
      pClaw->SetSourcePos(m_pSourceEntity->GetPosition());
      pClaw->PunchBalloon();
      pClaw->SetState(kTKSTATE_IDLE);
    }
  } else {
    EPlayerEntity* pPlayer = Player();
    if (!pPlayer || !pPlayer->SetNewActionEx(kAS_Telekinesis, nullptr, true, nullptr)) return false;
    if (pClaw) pClaw->SetPlayerSource();
    m_pszExitAction = "Telekinesis";
  }
  // m_pGameApp needs no test here: pTK came from it, and a null pTK has already returned.
  m_pGameApp->SetControlHandler(kCONTROL_TELEKINESIS, nullptr);
  StopThinking();
  GiveBubbleAction(kBAS_Inactive);
  CancelInvisibility();
  return true;
}

bool EBubbleControlHandler::Power_Invisibility() {
  EPlayerEntity* pPlayer = Player();
  const bool bBrain = bubblepowers::IntField(PlayerScript(), "bBrainMode") != 0;
  // In brain mode the power acts on the stored look target instead of the player. That pointer may
  // be null, which then counts as fully visible.
  EMeshEntity* pSubject = bBrain ? m_pLookTarget : pPlayer;
  const float fInvisibility = pSubject ? pSubject->GetCurInvisibility() : 0.0f;
  const bool bInvisible = fInvisibility > 0.0f;
  // Half faded: wait for the fade to end.
  if (fInvisibility > 0.0f && fInvisibility < 1.0f) return false;

  m_eState = kBUBBLE_CLOSING;
  StandDown();
  StopThinking();
  // Readiness matters only for fading out; becoming visible again is allowed at once. The menu has
  // already been told to close, so a refusal closes it as well.
  if (!bInvisible && !IsInvisibilityReady(nullptr)) {
    FailPower(kPSI_INVISIBILITY);
    return false;
  }
  // Brain mode toggles the subject directly and returns false both ways, so a caller cannot take
  // false to mean that nothing happened.
  if (bBrain && pSubject) {
    if (!bInvisible) {
      if (EInvisibilityEntity* pInvis = Invisibility()) pInvis->AddEntity(pSubject, -1.0f);
      pSubject->SetIdealInvisibility(1.0f);
    } else {
      if (EInvisibilityEntity* pInvis = Invisibility()) pInvis->RemoveEntity(pSubject);
    }
    return false;
  }
  EScriptObject* pScript = PlayerScript();
  if (!m_pSourceEntity) {
    if (!bInvisible) {
      // The fade does not start here: the player's script gets a queued message and takes it from
      // there. Turning visible again is done directly.
      if (pScript) pScript->SendMessagef("InvisibilityHopThroughLasso", pScript, kMESSAGE_Queued, "");
    } else if (pPlayer) {
      if (EInvisibilityEntity* pInvis = Invisibility()) pInvis->RemoveEntity(pPlayer);
    }
  } else {
    if (EInvisibilityEntity* pInvis = Invisibility()) pInvis->HopThroughLasso();
    if (EThoughtBubbleEntity* pBubble = Bubble()) {
      pBubble->SetNewAction("Closing", true);
      pBubble->StartDimming();
    }
  }
  if (pScript) pScript->CallMethodf("cancelClairvoyance", "");
  return true;
}

bool EBubbleControlHandler::Power_Pyrokinesis() {
  StandDown();
  EMeshEntity* pLook = LookTarget();
  EPlayerEntity* pPlayer = Player();
  if (!pLook) {
    // A quick pick without a target has to hand control back itself. When the power came from the
    // wheel, the handler stays in charge.
    if (m_eQuickPower != kPSI_NONE) {
      StopThinking();
      m_eQuickPower = kPSI_NONE;
      if (m_pGameApp) m_pGameApp->SetControlHandler(m_eReturnHandler, nullptr);
    }
    CancelInvisibility();
    return false;
  }
  // A scripted source sets its fire at once and goes straight to closing. The player's own fire is
  // a charge, driven afterwards by Charge_Pyrokinesis and EndCharge_Pyrokinesis.
  if (m_pSourceEntity) {
    if (EFirestartingEntity* pFire = m_pGameApp ? m_pGameApp->m_pFirestartingEntity : nullptr) {
      pFire->StartAFire(m_pSourceEntity->GetPosition(), false);
      pFire->SlamGround();
    }
    StopThinking();
    GiveBubbleAction(kBAS_Closing);
    m_eState = kBUBBLE_CLOSING;
  } else {
    if (!pPlayer || !pPlayer->SetNewActionEx(kAS_Firestarting, nullptr, true, nullptr)) return false;
    m_pszExitAction = "Stand";
    StopThinking();
    GiveBubbleAction(kBAS_Inactive);
    m_eChargingPower = kPSI_FIRESTARTING;
    m_eState = kBUBBLE_CHARGING;
    if (EScriptObject* pTarget = pLook->GetScriptObject()) {
      // First of a series of messages to the target: Charge_Pyrokinesis follows with FireBurn on
      // each call while the player keeps looking at it, and with FireAbort once the look strays.
      pTarget->SendMessagef("FireStart", PlayerScript(), kMESSAGE_Queued, "");
      m_pFireTarget = pLook;
    }
  }
  m_eReturnHandler = kCONTROL_PLAYER;
  CancelInvisibility();
  return true;
}

bool EBubbleControlHandler::Charge_Pyrokinesis() {
  EPlayerEntity* pPlayer = Player();
  // True means the charge goes on. Outside the firestarting action itself nothing is sent, so the
  // target does not burn during other animations.
  if (!pPlayer || !pPlayer->InAction(kAS_Firestarting)) return true;
  EMeshEntity* pLook = LookTarget();
  if (pLook && pLook == m_pFireTarget && pLook->GetScriptObject()) {
    pLook->GetScriptObject()->SendMessagef("FireBurn", PlayerScript(), kMESSAGE_Queued, "");
    return true;
  }
  if (!m_pFireTarget) return true;
  if (EScriptObject* pTarget = m_pFireTarget->GetScriptObject())
    pTarget->SendMessagef("FireAbort", PlayerScript(), kMESSAGE_Queued, "");
  // Cleared after the abort, so that EndCharge_Pyrokinesis does not send FireAbort to the same
  // target again.
  m_pFireTarget = nullptr;
  m_pszExitAction = "Stand";
  return false;
}

bool EBubbleControlHandler::EndCharge_Pyrokinesis() {
  EPlayerEntity* pPlayer = Player();
  EScriptObject* pTarget = m_pFireTarget ? m_pFireTarget->GetScriptObject() : nullptr;
  // Letting go aborts only while the firestarting action still runs. Once its end action has begun
  // the target gets no abort, and the exit plays that end action instead of standing up.
  if (pTarget && pPlayer && pPlayer->InAction(kAS_Firestarting))
    pTarget->SendMessagef("FireAbort", PlayerScript(), kMESSAGE_Queued, "");
  m_pszExitAction = pPlayer && pPlayer->InAction(kAS_Firestarting_End) ? "Firestarting End" : "Stand";
  m_eReturnHandler = kCONTROL_PLAYER;
  return true;
}

void EBubbleControlHandler::FirestartingIgnited() {
  // Unlike FirestartingDonated's counterpart below, this leaves an exit action, so the player
  // returns to standing.
  m_pszExitAction = "Stand";
  m_eState = kBUBBLE_CLOSING;
}

void EBubbleControlHandler::FirestartingDetonated() {
  // A null exit action leaves the player without a follow-up from here, where FirestartingIgnited
  // asks for Stand.
  m_pszExitAction = nullptr;
  m_eState = kBUBBLE_CLOSING;
}

bool EBubbleControlHandler::Power_Shield() {
  StandDown();
  EPlayerEntity* pPlayer = Player();
  // The player's action is the gate: if it is refused, no sound, message or charge state is left
  // behind.
  if (!pPlayer || !pPlayer->SetNewActionEx(kAS_Shield, nullptr, true, nullptr)) return false;
  ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr;
  // Started only when not already playing, so raising the shield again does not stack a second
  // hum.
  if (pSound && !pSound->SoundCueIsPlaying(pSound->GetSoundCue("MenuBubbleHum"))) PlayCue("MenuBubbleHum");
  pPlayer->LoadAnim("Anims/DivuRoz/Shield_Loop.jan", 0.2f, true);
  m_pszExitAction = "Stand";
  StopThinking();
  GiveBubbleAction(kBAS_Inactive);
  m_eChargingPower = kPSI_SHIELD;
  m_eState = kBUBBLE_CHARGING;
  if (EScriptObject* pScript = PlayerScript()) pScript->SendMessagef("ShieldActivate", nullptr, kMESSAGE_Queued, "");
  CancelInvisibility();
  return true;
}

bool EBubbleControlHandler::Charge_Shield() {
  EScriptObject* pScript = PlayerScript();
  // Measured against the script's own time stamp. With an activation at 10.0 and a duration of
  // 2.0, the shield holds at 11.5 and ends at 12.1. A missing duration counts as 2 seconds.
  const double dElapsed =
      (m_pGameApp ? m_pGameApp->GetSimElapsedTime() : 0.0) - bubblepowers::Field(pScript, "lastShieldActivation", 0.0f);
  return dElapsed <= bubblepowers::Field(pScript, "PsiShieldDuration", 2.0f);
}

bool EBubbleControlHandler::EndCharge_Shield() {
  if (EScriptObject* pScript = PlayerScript()) pScript->SendMessagef("ShieldDeactivate", nullptr, kMESSAGE_Queued, "");
  m_pszExitAction = "Stand";
  m_eReturnHandler = kCONTROL_PLAYER;
  return true;
}

bool EBubbleControlHandler::Charge_Power() {
  // Reset on each call so that a long charge does not let the idle animation start.
  if (EPlayerEntity* pPlayer = Player()) pPlayer->ResetIdleAnimationTimer();
  if (m_eChargingPower == kPSI_FIRESTARTING) return Charge_Pyrokinesis();
  if (m_eChargingPower == kPSI_SHIELD) return Charge_Shield();
  // Powers without a charge step of their own report true, which leaves the charge running.
  return true;
}

bool EBubbleControlHandler::EndCharge() {
  if (m_eChargingPower == kPSI_FIRESTARTING) return EndCharge_Pyrokinesis();
  if (m_eChargingPower == kPSI_SHIELD) return EndCharge_Shield();
  return true;
}

// The object clairvoyance works through: the held item's script, else the
// look target's.
static EScriptObject* BubbleClairvoyanceObject(GameApp* pApp, EPlayerEntity* pPlayer) {
  EScriptObject* pScript = pPlayer ? pPlayer->GetScriptObject() : nullptr;
  // HeldItem holds a script's name, not the object, so it must be looked up in the script VM. An
  // unset name or one that is not found falls back to the look target.
  const char* szHeld = bubblepowers::TextField(pScript, "HeldItem");
  EScriptVM* pVM = pApp ? pApp->GetScriptVM() : nullptr;
  EScriptObject* pObject = szHeld && pVM ? pVM->FindScriptByName(szHeld) : nullptr;
  if (!pObject && pPlayer && pPlayer->GetLookTarget()) pObject = pPlayer->GetLookTarget()->GetScriptObject();
  return pObject;
}

// Follows a second name: the object found first may name another script as its clairvoyance
// target. Null when the object, the name or that script is missing.
static EScriptObject* BubbleClairvoyanceTarget(GameApp* pApp, EScriptObject* pObject) {
  const char* szTarget = bubblepowers::TextField(pObject, "ClairvoyanceTarget");
  EScriptVM* pVM = pApp ? pApp->GetScriptVM() : nullptr;
  return szTarget && pVM ? pVM->FindScriptByName(szTarget) : nullptr;
}

bool EBubbleControlHandler::Power_Clairvoyance() {
  EScriptObject* pScript = PlayerScript();
  if (m_pGameApp && m_pGameApp->m_bClairvoyanceActive) {
    // A view is running: the press ends it.
    GiveBubbleAction(kBAS_Inactive);
    ResetGameSpeed();
    m_pszExitAction = nullptr;
    m_eState = kBUBBLE_CLOSING;
    // The bubble closes in either case, but a script marked uninterruptible keeps its view
    // running.
    if (pScript && bubblepowers::IntField(pScript, "bUninterruptible") == 0)
      pScript->CallMethodf("cancelClairvoyance", "");
    return false;
  }
  if (m_pGameApp) m_pGameApp->m_bBubbleArmed = false;
  EScriptObject* pObject = BubbleClairvoyanceObject(m_pGameApp, Player());
  if (!pObject) return false;
  // An object that handles the message itself is served first, by an immediate message where other
  // powers queue theirs. Otherwise its named target is used and targeting mode is switched on.
  if (pObject->CanHandleMessage("Clairvoyance")) {
    m_pGameApp->m_bClairvoyanceTargeting = false;
    pObject->SendMessagef("Clairvoyance", nullptr, kMESSAGE_Immediate, "");
  } else if (EScriptObject* pTarget = BubbleClairvoyanceTarget(m_pGameApp, pObject)) {
    m_pGameApp->m_bClairvoyanceTargeting = true;
    EEntity* pEntity = pTarget->GetEntity();
    // A target script whose entity is missing or not a mesh is passed on as null.
    m_pGameApp->SetClairvoyanceTarget(pEntity && pEntity->IsMeshEntity() ? static_cast<EMeshEntity*>(pEntity) : nullptr,
                                      true);
  } else {
    // Nothing can be viewed, so the bubble closes, yet the method still returns true.
    // WillClairvoyanceWork is the way to find out beforehand.
    m_pszExitAction = nullptr;
    m_eState = kBUBBLE_CLOSING;
  }
  // The camera stays zoomed while the player picks the target.
  if (m_pGameApp->m_bClairvoyanceTargeting) ResetGameSpeed();
  return true;
}

bool EBubbleControlHandler::WillClairvoyanceWork() {
  EScriptObject* pObject = BubbleClairvoyanceObject(m_pGameApp, Player());
  // Makes the same two lookups as Power_Clairvoyance but changes nothing, so a quick pick can be
  // refused before the bubble opens.
  return pObject && (pObject->CanHandleMessage("Clairvoyance") || BubbleClairvoyanceTarget(m_pGameApp, pObject));
}

bool EBubbleControlHandler::IsClairvoyable(EEntity* pEntity) {
  EScriptObject* pObject = pEntity ? pEntity->GetScriptObject() : nullptr;
  // For ownerName it is enough that the field can be read as text; its content is not compared
  // with anything.
  return IsPowerAllowed(kPSI_CLAIRVOYANCE) && pObject && pObject->HasFunction("onClairvoyance") &&
         bubblepowers::TextField(pObject, "ownerName");
}

bool EBubbleControlHandler::Power_Confusion() {
  // A look target is optional: without one the message still goes out, with a null target.
  if (IsConfusionReady(nullptr)) {
    EMeshEntity* pLook = LookTarget();
    if (EScriptObject* pScript = PlayerScript())
      pScript->SendMessagef("ActivateConfusion", pLook ? pLook->GetScriptObject() : nullptr, kMESSAGE_Queued, "");
    m_eState = kBUBBLE_CLOSING;
    StandDown();
    m_pszExitAction = "Stand";
    if (EThoughtBubbleEntity* pBubble = Bubble()) {
      // An inactive bubble is not sent into its closing action, but it is dimmed all the same.
      if (!pBubble->InAction(kBAS_Inactive)) pBubble->SetNewActionEx(kBAS_Closing, nullptr, true, nullptr);
      pBubble->StartDimming();
    }
    CancelInvisibility();
    PlayCue("thought_balloon_pop");
    return true;
  }
  // From the wheel a refusal is silent and leaves the menu open. A quick pick plays the failure
  // and has to clean up after itself.
  if (m_eQuickPower != kPSI_NONE) {
    FailPower(kPSI_CONFUSION);
    StopThinking();
    m_eQuickPower = kPSI_NONE;
    // Control is given back only while this handler still holds it, so another handler that has
    // taken over is not displaced.
    if (m_pGameApp && m_pGameApp->GetControlHandler() == this) m_pGameApp->SetControlHandler(m_eReturnHandler, nullptr);
  }
  return false;
}

bool EBubbleControlHandler::AimPsiBlast(bool bCheckImmunity) {
  EPlayerEntity* pPlayer = Player();
  EEntity* pTarget = pPlayer ? pPlayer->GetLookTarget() : nullptr;
  EPsiBlastManager* pBlasts = m_pGameApp ? m_pGameApp->m_pPsiBlastManager : nullptr;
  // Having no target counts as success: the aim and the stored target are cleared so that an older
  // one is not kept.
  if (!pTarget) {
    if (pBlasts) pBlasts->AimAt(nullptr);
    m_pPsiBlastTarget = nullptr;
    return true;
  }
  EScriptObject* pTargetScript = pTarget->GetScriptObject();
  // The value 4 alone blocks the shot; other values let the aim through. The target's script is
  // told about the attempt, so it can react although nothing is fired.
  if (bCheckImmunity && bubblepowers::IntField(pTargetScript, "ImmuneToPsiBlast") == 4) {
    if (pTargetScript) pTargetScript->SendMessagef("AttemptedPsiBlast", PlayerScript(), kMESSAGE_Queued, "");
    return false;
  }
  if (pBlasts) pBlasts->AimAtTarget(pTarget);
  m_pPsiBlastTarget = pTarget;
  return true;
}

bool EBubbleControlHandler::FirePsiBlast() {
  EPlayerEntity* pPlayer = Player();
  EPsiBlastManager* pBlasts = m_pGameApp ? m_pGameApp->m_pPsiBlastManager : nullptr;
  // A result of -1 from Activate means that no blast was made ready, so nothing is launched.
  if (!pPlayer || !pBlasts || pBlasts->Activate(pPlayer, 0) == -1) return false;
  EMesh* pMesh = pPlayer->GetMesh();
  // The blast leaves from the head joint, or from the player's position when there is no mesh.
  pBlasts->Launch(pMesh ? pMesh->GetJointWorldPos("HeadJA_1") : pPlayer->GetPosition(), -1);
  return true;
}

bool EBubbleControlHandler::Power_PsiBlast() {
  // Only a shot chosen in the wheel has a menu to put away. Quick picks and shots with the bubble
  // closed skip this.
  if (m_eState != kBUBBLE_CLOSED && m_eQuickPower == kPSI_NONE) {
    StandDown();
    StopThinking();
    GiveBubbleAction(kBAS_Inactive);
  }
  EPsiBlastManager* pBlasts = m_pGameApp ? m_pGameApp->m_pPsiBlastManager : nullptr;
  // AimPsiBlast runs first, so the aim is already updated when the second test refuses. With
  // GetNewWay set, a shot needs a mesh to look at.
  if (!AimPsiBlast(true) || (pBlasts && pBlasts->GetNewWay() && !LookTarget())) return false;
  m_pszExitAction = "Stand";
  m_eChargingPower = kPSI_MARKSMANSHIP;
  m_eState = kBUBBLE_CLOSED;
  EPlayerEntity* pPlayer = Player();
  // When the manager is not ready nothing is fired, but the method still goes on to cancel
  // invisibility and return true.
  if (pBlasts && pBlasts->ReadyToFire(nullptr) && pPlayer) {
    // During these two actions the blast is launched directly and the player's action is left
    // alone. Otherwise the blast action is started, and nothing is launched at this point.
    if (pPlayer->InAction(kAS_Psi_Float) || pPlayer->InAction(kAS_ZLock_Jump))
      FirePsiBlast();
    else
      pPlayer->SetNewActionEx(kAS_Psi_Blast, nullptr, true, nullptr);
  }
  CancelInvisibility();
  return true;
}

bool EBubbleControlHandler::Power_BasicBraining() {
  EMeshEntity* pLook = LookTarget();
  if (!pLook) {
    if (m_eQuickPower != kPSI_NONE) {
      StopThinking();
      m_eQuickPower = kPSI_NONE;
      if (m_pGameApp) m_pGameApp->SetControlHandler(m_eReturnHandler, nullptr);
    }
    return false;
  }
  EScriptObject* pTarget = pLook->GetScriptObject();
  // A target that understands the message gets it, and the player is set to keep looking at it. If
  // it does not, the bubble closes instead; both ways end in the same clean-up and return true.
  if (pTarget && pTarget->CanHandleMessage("BasicBraining")) {
    pTarget->SendMessagef("BasicBraining", PlayerScript(), kMESSAGE_Queued, "");
    if (EPlayerEntity* pPlayer = Player()) {
      pPlayer->SetEntityFlag(ENTITY_PERSISTENTLOOKTARGET, true);
      pPlayer->SetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS, true);
    }
  } else if (EThoughtBubbleEntity* pBubble = Bubble()) {
    pBubble->SetNewActionEx(kBAS_Closing, nullptr, true, nullptr);
    pBubble->StartDimming();
  }
  m_eState = kBUBBLE_CLOSING;
  StandDown();
  StopThinking();
  m_pszExitAction = nullptr;
  CancelInvisibility();
  PlayCue("thought_balloon_pop");
  return true;
}

// ---- Readiness ----

bool EBubbleControlHandler::IsPowerReady_Int(int ePower, const char* szDurationKey, const char* szCoolDownKey,
                                             const char* szLastKey, float* pfFraction) {
  EScriptObject* pScript = PlayerScript();
  // Missing script fields give a cool-down of half a second, no duration and an activation at time
  // zero.
  const float fCoolDown = bubblepowers::Field(pScript, szCoolDownKey, 0.5f);
  const float fDuration = bubblepowers::Field(pScript, szDurationKey, 0.0f);
  const float fLast = bubblepowers::Field(pScript, szLastKey, 0.0f);
  const double dElapsed = (m_pGameApp ? m_pGameApp->GetSimElapsedTime() : 0.0) - fLast;
  EPlayerEntity* pPlayer = Player();
  // Invisibility does not use the charging state, so it counts as active for as long as the
  // player's ideal value is above zero.
  const bool bActive = (m_eState == kBUBBLE_CHARGING && m_eChargingPower == ePower) ||
                       (ePower == kPSI_INVISIBILITY && pPlayer && pPlayer->GetIdealInvisibility() > 0.00001f);
  // While active, the clock runs against the duration if there is one, and otherwise against the
  // cool-down.
  const float fPeriod = bActive && fDuration > 0.0f ? fDuration : fCoolDown;
  if (pfFraction) {
    // Guards the division below for powers without a cool-down, which are reported as full and
    // ready.
    if (fCoolDown < 0.00001f) {
      *pfFraction = 1.0f;
      return true;
    }
    const double b = dElapsed / fPeriod < 1.0 ? dElapsed / fPeriod : 1.0;
    // A cosine ease: the fraction falls from 1 to 0 while active and rises from 0 to 1 while
    // cooling. A quarter of the way through, b = 0.25 gives about 0.85 when active and 0.15 when
    // cooling.
    double f = bActive ? (cos(b * M_PI) + 1.0) / 2.0 : (cos(b * M_PI + M_PI) + 1.0) / 2.0;
    // An activation stamp ahead of the clock makes b negative. The cosine is symmetric and would
    // give a misleading positive fraction, so it is forced to 0.
    if (b < 0.0) f = 0.0;
    *pfFraction = (float)(f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f);
  }
  return dElapsed >= fPeriod;
}

bool EBubbleControlHandler::IsConfusionReady(float* pfFraction) {
  return IsPowerReady_Int(kPSI_CONFUSION, nullptr, "ConfusionCoolDown", "lastConfusionActivation", pfFraction);
}

bool EBubbleControlHandler::IsFirestartingReady(float* pfFraction) {
  return IsPowerReady_Int(kPSI_FIRESTARTING, nullptr, "FirestartingCoolDown", "lastFirestartingActivation",
                          pfFraction);
}

bool EBubbleControlHandler::IsInvisibilityReady(float* pfFraction) {
  // The verdict comes from the fraction, not from the return value, so one is needed even when the
  // caller passes null.
  float fLocal = 1.0f;
  float* pf = pfFraction ? pfFraction : &fLocal;
  IsPowerReady_Int(kPSI_INVISIBILITY, "InvisibilityDuration", "InvisibilityDuration", "lastInvisibilityActivation", pf);
  return *pf > 0.0f;
}

bool EBubbleControlHandler::IsShieldReady(float* pfFraction) {
  float fLocal = 1.0f;
  float* pf = pfFraction ? pfFraction : &fLocal;
  // One field serves as both duration and cool-down. With 2 seconds and 0.5 elapsed on an inactive
  // shield the fraction is about 0.15, so the shield counts as ready although this call returns
  // false.
  IsPowerReady_Int(kPSI_SHIELD, "PsiShieldDuration", "PsiShieldDuration", "lastShieldActivation", pf);
  return *pf > 0.0f;
}

bool EBubbleControlHandler::IsTelekinesisReady(float* pfFraction) {
  // There is no cool-down to show, so the fraction is full even when the missing target makes the
  // answer false.
  if (pfFraction) *pfFraction = 1.0f;
  ETKControlHandler* pTK = m_pGameApp ? m_pGameApp->m_pTKControlHandler : nullptr;
  if (!pTK || !pTK->GetRequireTarget()) return true;
  EMeshEntity* pLook = LookTarget();
  return pLook && ETKControlHandler::TestEntityForTKAbility(pLook);
}

// ---- Quick picks ----

bool EBubbleControlHandler::ActivateQuickPick(int iSlot, int) {
  if (iSlot < 0 || iSlot >= kQUICKPICK_NUM) return false;
  if ((m_eState == kBUBBLE_CLOSED || m_eState == kBUBBLE_CLOSING) && m_pQuickHeld[iSlot]) return false;
  int iPower = sm_aQuickPicks[iSlot].m_ePower;
  // While confused, the random power is also written into the slot, so it stays there after this
  // press. A charge in progress keeps the slot's own power.
  if (m_bConfused && m_eState != kBUBBLE_CHARGING) {
    iPower = PickRandomPower();
    // No power left to pick: the press is refused.
    if (!bubblepowers::Valid(iPower)) return false;
    sm_aQuickPicks[iSlot].m_ePower = iPower;
  }
  // Set before anything fires, because the power methods read it to tell a quick pick from a
  // choice in the wheel. The refusals below must therefore reset it to none.
  m_eQuickPower = GetSpindlePosition(iPower);
  if (!bubblepowers::Valid(iPower)) {
    m_eQuickPower = kPSI_NONE;
    return false;
  }
  EPlayerEntity* pPlayer = Player();
  if (GetPowerNeedsTarget(iPower) && !(pPlayer && pPlayer->GetLookTarget())) {
    m_eQuickPower = kPSI_NONE;
    return false;
  }
  // Powers that need the bubble are only checked here and left pending in m_eQuickPower. The
  // others fire on the spot in the else branch.
  if (GetQuickNeedsBubble(iPower)) {
    bool bReady = true;
    switch (iPower) {
      case kPSI_TELEKINESIS:
        bReady = IsTelekinesisReady(nullptr);
        if (!bReady) {
          if (EScriptObject* pScript = PlayerScript())
            pScript->SendMessagef("PowerFailed", nullptr, kMESSAGE_Queued, "i", kPSI_TELEKINESIS);
          PlayCue("Negative");
          // Besides the usual failure cue and message, the object looked at is told as well, so
          // its script can respond.
          EEntity* pLook = pPlayer ? pPlayer->GetLookTarget() : nullptr;
          if (EScriptObject* pTarget = pLook ? pLook->GetScriptObject() : nullptr)
            pTarget->SendMessagef("TKFail", PlayerScript(), kMESSAGE_Queued, "");
        }
        break;
      case kPSI_FIRESTARTING:
        bReady = IsFirestartingReady(nullptr);
        if (!bReady) FailPower(kPSI_FIRESTARTING);
        break;
      case kPSI_CLAIRVOYANCE:
        // A refusal here is silent, unlike those of telekinesis, firestarting and shield.
        bReady = WillClairvoyanceWork();
        break;
      case kPSI_SHIELD:
        bReady = IsShieldReady(nullptr);
        if (!bReady) FailPower(kPSI_SHIELD);
        break;
      default:
        break;
    }
    if (!bReady) {
      m_eQuickPower = kPSI_NONE;
      return false;
    }
  } else {
    // A storable power with an empty popper in hand is not fired here, since QuickPickNeedsBubble
    // sends that case through the bubble.
    const bool bMayFire = !(GetPowerStorage(iPower) && IsHoldingEmptyPsiPopper()) && !IsCoolingDown(iPower) &&
                          !TrainerInRealWorld(iPower) && !NoBrain(iPower);
    if (bMayFire) {
      switch (iPower) {
        case kPSI_LEVITATION: Power_Levitation(-1); break;
        case kPSI_INVISIBILITY: Power_Invisibility(); break;
        case kPSI_CLAIRVOYANCE: Power_Clairvoyance(); break;
        case kPSI_CONFUSION: Power_Confusion(); break;
        case kPSI_MARKSMANSHIP: Power_PsiBlast(); break;
        default: break;
      }
    } else {
      if (iPower == kPSI_LEVITATION) {
        if (EScriptObject* pScript = PlayerScript())
          pScript->SendMessagef("PowerFailed", nullptr, kMESSAGE_Queued, "i", kPSI_LEVITATION);
      }
      PlayCue("Negative");
    }
    // The pick is finished whether or not it fired. The slot is still marked as held below and
    // true is returned, so a refused press does not repeat its cue while the button stays down.
    m_eQuickPower = kPSI_NONE;
  }
  m_nChargeButton = sm_aQuickPicks[iSlot].m_nButton;
  m_pQuickHeld[iSlot] = 1;
  return true;
}

bool EBubbleControlHandler::QuickPickNeedsBubble(int iSlot) {
  const int iPower = GetQuickPickPower((QUICKPICK)iSlot);
  if (!bubblepowers::Valid(iPower)) return false;
  // Even a power that normally fires without the bubble needs it when it is about to fill a
  // popper.
  return GetQuickNeedsBubble(iPower) || (GetPowerStorage(iPower) && IsHoldingEmptyPsiPopper());
}

bool EBubbleControlHandler::IsPowerReady(int iSlot, float* pfFraction) {
  const int iPower = GetQuickPickPower((QUICKPICK)iSlot);
  // Tested before the per-power clocks, so a power stopped by NoBrain shows as empty even when its
  // cool-down is over.
  if (bubblepowers::Valid(iPower) && NoBrain(iPower)) {
    if (pfFraction) *pfFraction = 0.0f;
    return false;
  }
  switch (iPower) {
    case kPSI_TELEKINESIS: return IsTelekinesisReady(pfFraction);
    case kPSI_INVISIBILITY: return IsInvisibilityReady(pfFraction);
    case kPSI_FIRESTARTING: return IsFirestartingReady(pfFraction);
    case kPSI_CONFUSION: return IsConfusionReady(pfFraction);
    case kPSI_SHIELD: return IsShieldReady(pfFraction);
    case kPSI_MARKSMANSHIP:
      if (EPsiBlastManager* pBlasts = m_pGameApp ? m_pGameApp->m_pPsiBlastManager : nullptr)
        return pBlasts->ReadyToFire(pfFraction);
      break;
    default:
      break;
  }
  // Powers without a clock, invalid slot powers and a missing blast manager all end up here as
  // full and ready.
  if (pfFraction) *pfFraction = 1.0f;
  return true;
}

void EBubbleControlHandler::UpdateButtonStatus(int iButton, int iValue) {
  // The trigger must be pressed further: a value of 40 counts as held on another button but as
  // released on the trigger.
  const int iThreshold = iButton == bubblepowers::kTRIGGER_BUTTON ? 48 : 32;
  for (int q = 0; q < kQUICKPICK_NUM; ++q) {
    if (sm_aQuickPicks[q].m_nButton == iButton) m_pQuickHeld[q] = iValue < iThreshold ? 0 : 1;
  }
}

bool EBubbleControlHandler::HC_DoQuickPicks(const Input& in) {
  // The first call after a pending quick pick just clears it, so the press that fired a power is
  // not also taken as programming a slot.
  if (m_eQuickPower != kPSI_NONE) {
    m_eQuickPower = kPSI_NONE;
    return false;
  }
  if ((m_pGameApp && m_pGameApp->m_bClairvoyanceTargeting) || m_eState != kBUBBLE_OPEN || !m_pPowerLayout ||
      GetSelectedPower() == kPSI_NONE)
    return false;
  EPersistentHUD* pHUD = m_pGameApp ? m_pGameApp->m_pPersistentHUD : nullptr;
  for (const int* row : bubblepowers::kProgramButtons) {
    if (!in.m_aButtonPressed[row[0]]) continue;
    const int iSlot = row[1];
    const int iOld = sm_aQuickPicks[iSlot].m_ePower;
    if (m_pPowerLayout->GetState() == kLAYOUT_CLOSED) break;
    // While a badge is moving the slot keeps its power, but the press is still marked as used
    // below.
    if (!pHUD || !pHUD->IsBadgeAnimating()) {
      const int iNew = GetSelectedPower();
      sm_aQuickPicks[iSlot].m_ePower = iNew;
      // A power sits on one slot only: the other slot takes the old one.
      for (int q = 0; q < kQUICKPICK_NUM; ++q) {
        // With A on slot 0 and B on slot 1, programming B onto slot 0 leaves B on 0 and A on 1, so
        // the two swap.
        if (q == iSlot || sm_aQuickPicks[q].m_ePower != iNew) continue;
        sm_aQuickPicks[q].m_ePower = iOld;
        if (pHUD) pHUD->SetQuickPowerButton(q);
      }
      if (pHUD) {
        pHUD->ButtonPressed(iSlot, 1.0f);
        pHUD->ProgramButton(iSlot);
      }
    }
    // Keeps the button from firing the newly set power if the wheel closes before it is released.
    m_pQuickHeld[iSlot] = 1;
  }
  return false;
}

unsigned EBubbleControlHandler::GetTextureForPresetPower(int iSlot) {
  int iPower = GetQuickPickPower((QUICKPICK)iSlot);
  if (!bubblepowers::Valid(iPower)) return 0;
  EGameTextureManager* pTextures = m_pGameApp ? m_pGameApp->GetGameTextureManager() : nullptr;
  if (!pTextures) return 0;
  unsigned id = 0;
  // Confusion hides the real choice: each slot with a valid power shows the confusion icon.
  if (m_bConfused) {
    iPower = kPSI_CONFUSION;
  } else if (iPower == kPSI_LEVITATION && IsPowerAllowedRaw(iPower) && GetTrainerActive(iPower)) {
    id = pTextures->AddTexture("WorkResource/Textures/HUD/Quick_LevitationTrainerBIG.tga", 8, nullptr);
  } else if (iPower == kPSI_MARKSMANSHIP && IsPowerAllowedRaw(iPower) && GetTrainerActive(iPower)) {
    id = pTextures->AddTexture("WorkResource/Textures/HUD/Quick_PsiBlastTrainerBIG.tga", 8, nullptr);
  }
  // Reached with id 0 when no trainer picture applies or it failed to load. The bound check keeps
  // a power beyond the icon table from being read, and the result is then 0.
  if (!id && m_pQuickPowerIcons && iPower < m_nNumPowers) id = m_pQuickPowerIcons[iPower];
  return id ? pTextures->GetTextureHandle(id) : 0;
}

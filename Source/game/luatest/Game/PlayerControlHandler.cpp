/*
 * Turns a frame's input into what the walking player does, and keeps the timers and flags that
 * carry over to the next frame. HandleControls_Internal snapshots the player and his physics into
 * a helper, then passes that helper and the stick vector through the steps. The order matters:
 * lock-on may alter the input, turning sets the move class the music timers read, and a successful
 * attach test ends the frame before ground or air movement runs. Activate and Deactivate reset
 * this state around a change of mode. The Lua functions at the end write into the same handler and
 * player, and the next frame picks that up.
 */
#include "Game/PlayerControlHandler.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PsiBlastManager.h"
#include "Game/Camera.h"
#include "Game/ControlActions.h"
#include "Game/GameApp.h"
#include "Game/UIMenu.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"

namespace PlayerControlDetail {

// Physics state bits the frame reads that have no name of their own.
const int kSTATE_HITWALL = 59;
// While this bit is set the helper refuses a jump, even on walkable ground.
const int kSTATE_MELEE_LANDED = 31;
// Set when a bar is in reach; the frame then calls attachToCantilever.
const int kSTATE_CANTILEVER = 17;
const int kSTATE_CANMOUNT = 11;

const float kWALLHIT_RECENT = 0.1f;
// A rail, ladder or rope touched this frame holds the teeter off this long.
const float kLINE_NO_TEETER = 0.04f;
// The comparison is strict: a stick at exactly 0.3 does not start a mount, so a light push leaves
// him standing at the wall.
const float kMOUNT_MIN_STICK = 0.3f;
const float kLEDGE_INTERRUPT = 0.6f;
// The melee button charges for this long after its press (milliseconds).
const float kMELEE_CHARGE_MS = 30.0f;
// The look stick switches lock-on targets beyond this magnitude, at most
// once in the cooldown.
const float kSWITCH_STICK = 0.4f;
// Simulated seconds, counted down only while the lock is on.
const float kSWITCH_COOLDOWN = 0.25f;
// Seconds in a move class before the music follows.
const float kMUSIC_RUN = 1.0f;
// Used in two directions: seconds of moving before still becomes walking, and seconds of not
// running before running falls back to walking.
const float kMUSIC_MOVE = 2.0f;
const float kMUSIC_STILL = 2.0f;
const float kTILT_SPEED = 7.0f;
const float kTILT_RETURN_SPEED = 10.0f;

using ControlActions::SimTime;
using ControlActions::In;
using ControlActions::InAny;
using ControlActions::State;
using ControlActions::PlayCue;

// Accepts a null game and a game without a manager, so callers need not test for either.
void StandDownPsiBlast(GameApp* pApp) {
  if (pApp && pApp->m_pPsiBlastManager) pApp->m_pPsiBlastManager->StandDown();
}

// A look target worth keeping the lock on.
bool ValidTarget(EEntity* pTarget) {
  // The null test must stay first, since the old look target may be gone. A dead or hidden target
  // fails, and so does one whose interest level is zero or less.
  return pTarget && !pTarget->IsDead() && pTarget->GetBaseInterestLevel() > 0 && pTarget->GetVisible();
}

// Posts a queued message to the player's own script, which is both the receiver and the argument.
// Without a player or a script nothing is sent.
void SendToSelf(EPlayerEntity* pPlayer, const char* szMessage) {
  EScriptObject* pScript = pPlayer ? pPlayer->GetScriptObject() : nullptr;
  if (pScript) pScript->SendMessagef(szMessage, pScript, kMESSAGE_Queued, "");
}

// Looks the handler up by type instead of taking the active one. The second Type() test turns away
// a class derived from the on-foot handler that reports another type. Callers must expect null.
EPlayerControlHandler* OnFootHandler() {
  EControlHandler* pHandler = gGameApp ? gGameApp->GetControlHandler(kCONTROL_PLAYER) : nullptr;
  EPlayerControlHandler* pFoot = dynamic_cast<EPlayerControlHandler*>(pHandler);
  return pFoot && pFoot->Type() == kCONTROL_PLAYER ? pFoot : nullptr;
}

// The IsA test makes the static_cast valid; a player entity of another class comes back as null.
EPlayerEntity* Player() {
  EEntity* pPlayer = gGameApp ? gGameApp->GetPlayer() : nullptr;
  return pPlayer && pPlayer->IsA(EPlayerEntity::StaticClass()) ? static_cast<EPlayerEntity*>(pPlayer) : nullptr;
}

}  // namespace PlayerControlDetail

using namespace PlayerControlDetail;

// ---- The frame's record ----

EHandleControlsHelper::EHandleControlsHelper(EPlayerControlHandler* pHandlerIn, Input* pInputIn)
    : bNearLineEnd(false), pHandler(pHandlerIn), pInput(pInputIn), fStaggerFactor(0.0f), pLineHits(nullptr) {
  pPlayer = pHandler->GetOwner();
  pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  fDeltaTime = gGameApp ? gGameApp->GetSimDeltaTime() : 0.0f;
  const float now = (float)SimTime();

  // Must run before bOnGround is read below. The bit is cleared in the physics itself, so
  // bOnGround turns out false and the frame takes the air branch, not the ground one.
  if (In(pPlayer, kAS_Psi_Float) && State(pPhysics, PHYSICSSTATE_ONGROUND) &&
      !State(pPhysics, PHYSICSSTATE_ONWALKABLEGROUND))
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);

  // A start time of 0 means no jump is being timed. Just after takeoff the physics may still
  // report ground; without this lock the frame would go to HC_OnGround and treat the jump as
  // landed.
  const bool bJustJumped =
      pHandler->m_fJumpStartTime != 0.0f && now < pHandler->m_fJumpStartTime + kPC_JUMPLOCKTIME;
  bOnGround = State(pPhysics, PHYSICSSTATE_ONGROUND) && !bJustJumped;
  bOnWalkableGround = State(pPhysics, PHYSICSSTATE_ONWALKABLEGROUND);
  bMountingLedge = State(pPhysics, PHYSICSSTATE_MOUNTING_LEDGE);
  // The second half covers the frame after the grab turns into the still hang, when the physics
  // may not report CANCLIMB. The >= 0 test keeps a negative action number from matching
  // m_iLastAction.
  bCanClimb = State(pPhysics, PHYSICSSTATE_CANCLIMB) ||
              (kAS_Hang_Ledge >= 0 && pHandler->m_iLastAction == kAS_Hang_Ledge && In(pPlayer, kAS_Hang_Still));
  bLadderDismountTop = In(pPlayer, kAS_Ladder_Dismount_Top);
  bWallDismountTop = In(pPlayer, kAS_Wall_Dismount_Top);
  bLand = In(pPlayer, kAS_Land);
  bLandHard = In(pPlayer, kAS_Land_Hard);
  bLandTumble = In(pPlayer, kAS_Land_Tumble);
  bTeeter = In(pPlayer, kAS_Teeter);
  bPsiBlast = In(pPlayer, kAS_Psi_Blast);
  bSlide = In(pPlayer, kAS_Slide);
  bZLockJump = In(pPlayer, kAS_ZLock_Jump);
  bClimbing = State(pPhysics, PHYSICSSTATE_CLIMBING);
  bHanging = State(pPhysics, PHYSICSSTATE_HANGING);
  bControlsPaused = EControlHandler::ControlsTemporarilyPaused();

  // Air control is on unless one of these actions or states forbids it, so a new action that must
  // not be steered in the air has to be added here.
  bAirControl = !(bLandHard || bLandTumble || bMountingLedge || bTeeter ||
                  InAny(pPlayer, {kAS_ZLock_Jump, kAS_Psi_Blast, kAS_Ladder_Dismount_Top, kAS_Wall_Dismount_Top,
                                  kAS_Hang_Dismount, kAS_Air_Melee, kAS_Melee_Fall}));
  // The resume tick is in milliseconds and SimTime in seconds. With a tick of 5000, a jump cannot
  // be steered until SimTime reaches 5.0.
  if (In(pPlayer, kAS_Jump) && SimTime() * 1000.0 < (double)EControlHandler::sm_dwEnglishResumeTick)
    bAirControl = false;

  const EPlayerPhysics* pPlayerPhysics = dynamic_cast<const EPlayerPhysics*>(pPhysics);
  // A short grace after walking off an edge: he is already in the fall action but may still jump.
  // A fall that follows a trampoline launch gets no grace, or he could jump again in mid-air.
  const bool bJustLeftGround = pPlayerPhysics && now < pPlayerPhysics->GetLastOnGroundTime() + kPC_FALLJUMPTIME &&
                               !(kAS_Trampoline_Launch >= 0 && pHandler->m_iLastAction == kAS_Trampoline_Launch) &&
                               In(pPlayer, kAS_Fall);
  // Needs one of three footings, and in addition gravity switched on and no melee landing bit.
  bCanJump = ((bOnWalkableGround && !bLandHard) || bTeeter || bJustLeftGround) &&
             !State(pPhysics, kSTATE_MELEE_LANDED) && pPhysics && pPhysics->GetFlag(PHYSICS_APPLYGRAVITY);
  // Overrides the result above, because a slide runs on unwalkable ground and would fail the
  // footing test. A lock time of 0 allows the jump at once.
  if (bSlide && now > pHandler->m_fSlideJumpLockUntil) bCanJump = true;
  // This veto has to stay last so that it also cancels the slide's permission.
  if (InAny(pPlayer, {kAS_ZLock_Jump, kAS_Trampoline_Launch, kAS_Psi_Blast}) || !pPlayer ||
      !pPlayer->IsJumpingEnabled())
    bCanJump = false;

  EScriptObject* pScript = pPlayer ? pPlayer->GetScriptObject() : nullptr;
  if (pScript) pScript->GetTableValue("staggerFactor", fStaggerFactor);
}

// ---- The mode ----

EPlayerControlHandler::EPlayerControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

EPlayerControlHandler::~EPlayerControlHandler() {}

// Clears some values that Activate leaves alone, such as the slide jump lock, the double-jump
// window and the last walk velocity. Those survive a change of mode within a level.
void EPlayerControlHandler::LevelInit() {
  EControlHandler::LevelInit();
  m_fSlideJumpLockUntil = 0.0f;
  m_fNoTeeterUntil = 0.0f;
  m_fLedgeGrabTime = 0.0f;
  m_bTeetering = false;
  m_fDoubleJumpFrom = 0.0f;
  m_fDoubleJumpUntil = 0.0f;
  m_bForcedJump = false;
  m_vSmoothedMotion = EVec3(0.0f, 0.0f, 0.0f);
  m_vLastWalkVelocity = EVec3(0.0f, 0.0f, 0.0f);
}

bool EPlayerControlHandler::Activate(void* pData) {
  EControlHandler::Activate(pData);
  m_vJumpVelocity = EVec3(0.0f, 0.0f, 0.0f);
  EPlayerEntity* pPlayer = GetOwner();
  if (pPlayer) {
    pPlayer->SetTiltParams(kTILT_SPEED, kTILT_RETURN_SPEED);
    pPlayer->ResetIdleAnimationTimer();
  }
  m_vSmoothedMotion = EVec3(0.0f, 0.0f, 0.0f);
  m_fSlideStartTime = 0.0f;
  m_fIdleTime = m_fCreepTime = 0.0f;
  // Zero means no jump is being timed. The test for a jump in progress further down must follow
  // this line, or its start time would be wiped.
  m_fJumpStartTime = 0.0f;
  m_fLedgeReleaseTime = 0.0f;
  m_bForcedJump = false;
  m_fNoTeeterUntil = 0.0f;
  m_fTargetSwitchCooldown = 0.0f;
  m_bTeetering = false;
  m_fLastWallHitTime = 0.0f;
  m_fStillTime = m_fMovingTime = m_fWalkTime = m_fRunTime = m_fNotRunTime = 0.0f;
  m_bBubbleWasBlocked = false;
  SetMusicState(0);
  // An action that belongs to another mode is replaced by standing. A player who arrives in
  // mid-jump keeps his jump, and its lock time starts now, so leftover ground contact does not end
  // it.
  if (!InAllowableState()) {
    if (pPlayer) pPlayer->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
  } else if (In(pPlayer, kAS_Jump)) {
    m_fJumpStartTime = (float)SimTime();
  }
  ClearButtonBuffer();
  return true;
}

// Undoes what the mode may have left running: the lock, the float, the hum, the psi blast, the
// jump and float bits, the music state and the demand for both hands. Anything new that outlives a
// frame needs its undo here.
bool EPlayerControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  EPlayerEntity* pPlayer = GetOwner();
  if (pPlayer) pPlayer->SetZLock(false);
  EndPsiFloat();
  if (ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr) {
    // A bank without the hum has nothing to stop.
    if (const uint32_t uHum = pSound->GetSoundCue("MenuBubbleHum")) pSound->StopSoundCue(uHum, 0, 0);
  }
  StandDownPsiBlast(m_pGameApp);
  if (pPlayer && pPlayer->GetPhysics()) {
    pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_JUMPING);
    pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_PSIFLOAT);
  }
  SetMusicState(0);
  ControlsNeedBothHands(false);
  return true;
}

bool EPlayerControlHandler::InAllowableState() {
  EPlayerEntity* pPlayer = GetOwner();
  // With no player or no action table there is no action to judge, so the answer is true and
  // Activate does not force a stand.
  if (!pPlayer || !pPlayer->HasActionTable()) return true;
  if (InAny(pPlayer, {kAS_Knock_Back, kAS_Cantilever_Grab, kAS_Cantilever_Hang, kAS_Cantilever_Turn, kAS_Pole_Down,
                      kAS_Pole_Dismount, kAS_Pole_Still, kAS_Pole_Up, kAS_Tightrope_Fall, kAS_Tightrope_Turn,
                      kAS_Tightrope_Idle, kAS_Tightrope_Walk, kAS_Clairvoyance})) {
    const char* szAction = pPlayer->GetActionName(-1);
    g_ErrorManager.TraceMessagef(TT_Developer1, "Not in allowable state: %s", szAction ? szAction : "");
    return false;
  }
  return true;
}

// Ignores both arguments and looks at the action now playing, so calling it twice does no harm.
// Hanging and floating take both hands; another action frees them.
void EPlayerControlHandler::onActionChanged(int, int) {
  ControlsNeedBothHands(InAny(GetOwner(), {kAS_Hang_Ledge, kAS_Hang_Dismount, kAS_Hang_Still, kAS_Hang_Shimmy_L,
                                           kAS_Hang_Shimmy_R, kAS_Psi_Float}));
}

void EPlayerControlHandler::SetMusicState(int eState) {
  // The script hears about changes only, which lets UpdateMusicState and Activate call this
  // freely.
  if (eState == m_eMusicState) return;
  EPlayerEntity* pPlayer = GetOwner();
  if (EScriptObject* pScript = pPlayer ? pPlayer->GetScriptObject() : nullptr)
    pScript->CallMethodf("onSetMusicState", "i", eState);
  // Recorded even when there was no script to tell, so the same state is not sent again later.
  m_eMusicState = eState;
}

bool EPlayerControlHandler::RecentlyHitWall() { return (float)SimTime() - m_fLastWallHitTime < kWALLHIT_RECENT; }

// Needs the move class of this frame, so it runs after HC_Rotate. Each class adds to its own
// timers and zeroes the ones it contradicts, which makes them measure unbroken stretches.
void EPlayerControlHandler::UpdateMusicState(float dt) {
  switch (m_eMoveClass) {
    case 0:
      m_fStillTime += dt;
      m_fNotRunTime += dt;
      m_fMovingTime = m_fWalkTime = m_fRunTime = 0.0f;
      break;
    case 1:
      m_fMovingTime += dt;
      m_fWalkTime += dt;
      m_fNotRunTime += dt;
      m_fStillTime = m_fRunTime = 0.0f;
      break;
    default:
      m_fMovingTime += dt;
      m_fRunTime += dt;
      m_fStillTime = m_fWalkTime = m_fNotRunTime = 0.0f;
      break;
  }
  // At most one change per call. A runner who stops dead has m_fNotRunTime and m_fStillTime
  // growing together: just past 2 s the state goes from 2 to 1, and on the next frame from 1 to 0.
  switch (m_eMusicState) {
    case 0:
      if (m_fRunTime > kMUSIC_RUN)
        SetMusicState(2);
      else if (m_fMovingTime > kMUSIC_MOVE)
        SetMusicState(1);
      break;
    case 1:
      if (m_fRunTime > kMUSIC_RUN)
        SetMusicState(2);
      else if (m_fStillTime > kMUSIC_STILL)
        SetMusicState(0);
      break;
    default:
      if (m_fNotRunTime > kMUSIC_MOVE) SetMusicState(1);
      break;
  }
}

// ---- Lock-on ----

void EPlayerControlHandler::HC_Targeting(Input& in, bool bOnFire) {
  EPlayerEntity* pPlayer = GetOwner();
  if (!pPlayer || !m_pGameApp) return;
  // Burning drops the lock and leaves before the cues, so no sound plays for it.
  if (bOnFire) {
    pPlayer->SetZLock(false);
    return;
  }
  const bool bWasLocked = pPlayer->IsZLock();
  EEntity* pOldTarget = pPlayer->GetLookTarget();
  const bool bHeld = in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] != 0;
  // Two sets of actions: a lock may begin in the first and survive in the wider second. A lock
  // taken on the ground thus lasts through a jump, but pulling the trigger during a plain jump
  // takes none until he lands.
  const bool bLockable =
      InAny(pPlayer, {kAS_Movement, kAS_Stand, kAS_Idle_General, kAS_Land_Hop, kAS_Land, kAS_Ledge_Mount,
                      kAS_ZLock_Jump}) ||
      (pPlayer->InActionType("Melee") && !In(pPlayer, kAS_Air_Melee));
  const bool bKeepable = bLockable || InAny(pPlayer, {kAS_Air_Melee, kAS_Melee_Fall, kAS_Knock_Back, kAS_Double_Jump,
                                                      kAS_Jump, kAS_Fall, kAS_Psi_Blast, kAS_Psi_Blast_Recoil,
                                                      kAS_Slide});

  if (bWasLocked) {
    const bool bValid = ValidTarget(pOldTarget);
    // A lock without a target also comes this way, so while the trigger is held it looks for one
    // again on each frame.
    if (!(bHeld && bValid && bKeepable)) {
      pPlayer->SetZLock(false);
      if (bHeld && bKeepable) {
        // The target went away under a held trigger: the lock moves on.
        EEntity* pNext = pPlayer->FindNextInterestingTarget(bValid ? pOldTarget : nullptr, nullptr, 0);
        pPlayer->SetLookTarget(pNext, false, false);
        pPlayer->SetZLock(true);
      } else {
        // The lock ended because the trigger was let go or the action cannot keep it. The trigger
        // is zeroed in the shared input, so later steps of this frame do not see it held.
        sm_bFilterLeftTrigger = true;
        in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] = 0;
        in.m_aButtonPressed[kBUTTON_LEFTFLIPPER] = 0;
      }
    }
  } else if (bHeld && bLockable) {
    pPlayer->SetZLock(true);
  }

  if (pPlayer->IsZLock()) {
    if (ECamera* pCamera = m_pGameApp->GetCurrentCamera()) pCamera->SetZLock(true);
    m_fTargetSwitchCooldown -= m_pGameApp->GetSimDeltaTime();
    if (m_fTargetSwitchCooldown < 0.0f) m_fTargetSwitchCooldown = 0.0f;
    if (m_fTargetSwitchCooldown == 0.0f) {
      EVec3 vDir;
      if (GetPlayerControlInputWorldSpace(in, vDir, true, false) > kSWITCH_STICK) {
        EEntity* pCurrent = pPlayer->GetLookTarget();
        // From a primary target the search asks for primary ones only. From a secondary target, or
        // none, it asks for both kinds.
        const unsigned dwFlags = pCurrent && pCurrent->GetEntityFlag(ENTITY_ZLOCK)
                                     ? (unsigned)ENTITY_ZLOCK
                                     : (unsigned)(ENTITY_ZLOCK | ENTITY_SECONDARY_ZLOCK);
        EEntity* pNext = pPlayer->FindNextInterestingTarget(pCurrent, &vDir, dwFlags);
        if (pNext && pNext != pCurrent) pPlayer->SetLookTarget(pNext, false, false);
        // Starts even when no other target was found, so a stick held over does not search on each
        // frame.
        m_fTargetSwitchCooldown = kSWITCH_COOLDOWN;
      }
    }
  }

  EScriptObject* pScript = pPlayer->GetScriptObject();
  int iClair = 0;
  // Mutes the cues only; changes to the lock above have already been made.
  if (pScript && pScript->GetTableValue("bClairOn", iClair) && iClair != 0) return;
  const bool bLocked = pPlayer->IsZLock();
  EEntity* pTarget = pPlayer->GetLookTarget();
  // Compares the lock on entry with the lock now. Dropping and retaking it within the frame
  // therefore sounds as a switch, not as off and on. A lock without a target plays the recenter
  // cue.
  if (bWasLocked && !bLocked) {
    if (pOldTarget) PlayCue(m_pGameApp, "ZTarget_Off");
  } else if (!bWasLocked && bLocked) {
    PlayCue(m_pGameApp, pTarget ? "ZTarget_On" : "Recenter");
  } else if (bLocked && pTarget != pOldTarget) {
    PlayCue(m_pGameApp, "ZTarget_Switch");
  }
}

// ---- Melee ----

void EPlayerControlHandler::HC_MeleePress(bool bOnFire) {
  EPlayerEntity* pPlayer = GetOwner();
  if (bOnFire || !pPlayer) return;
  // The press reaches the script only from these actions. The charge and release messages have no
  // such test, so the script can get a release for a press that was refused here.
  if (!InAny(pPlayer, {kAS_Stand, kAS_Idle_General, kAS_Movement, kAS_Bubble_Walk, kAS_Slide, kAS_Teeter,
                       kAS_Bubble_Fall, kAS_Fall, kAS_Bubble_Jump, kAS_Bubble_Double_Jump, kAS_Jump, kAS_Double_Jump,
                       kAS_ZLock_Jump, kAS_Cantilever_Dismount_Fwd, kAS_Land, kAS_Land_Hop, kAS_Melee,
                       kAS_Air_Melee}))
    return;
  SendToSelf(pPlayer, "MeleePress");
  pPlayer->ResetIdleAnimationTimer();
}

void EPlayerControlHandler::HC_MeleeCharge() { SendToSelf(GetOwner(), "MeleeCharge"); }

void EPlayerControlHandler::HC_MeleeRelease() { SendToSelf(GetOwner(), "MeleeRelease"); }

// ---- The frame ----

void EPlayerControlHandler::HandleControls_Internal(Input& in) {
  if (!m_pGameApp) return;
  EUIMenu* pMenu = m_pGameApp->GetUIMenu();
  if (pMenu && pMenu->IsInGameMenuActive()) return;
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  const float now = (float)SimTime();
  // Noted before the returns below, so RecentlyHitWall stays right in frames that do nothing else.
  if (State(pPhysics, kSTATE_HITWALL)) m_fLastWallHitTime = now;
  const bool bOnFire = IsPlayerOnFire();
  const bool bCanAttach = pPhysics->GetNoAttachTime() == 0.0f &&
                          !InAny(pPlayer, {kAS_Melee, kAS_Melee_Fall, kAS_Air_Melee}) && !bOnFire;
  if (!pPlayer->HasActionTable()) return;
  if (In(pPlayer, kAS_Do_Nothing)) {
    pPlayer->ResetIdleAnimationTimer();
    return;
  }

  // The helper is built in place on the thread's memory stack, under a mark held for this call.
  // Its destructor is not run, so its members must own nothing, and no step may keep a pointer to
  // it after the frame.
  EMemStack& stack = *GetThreadLocalStack();
  EMemMark mark(stack);
  EHandleControlsHelper& h = *new (stack.Push(sizeof(EHandleControlsHelper), alignof(EHandleControlsHelper)))
                                  EHandleControlsHelper(this, &in);

  // Probed once and shared by the rail, tightrope and ladder tests below.
  h.pLineHits = CheckForSplines(kSPLINELOC_Body, nullptr);
  if (h.pLineHits) m_fNoTeeterUntil = now + kLINE_NO_TEETER;

  HC_Targeting(in, bOnFire);

  if (!bOnFire && InAny(pPlayer, {kAS_Land, kAS_Land_Hop, kAS_Stand, kAS_Movement, kAS_Idle_General, kAS_Psi_Blast,
                                  kAS_Slide})) {
    if (HC_DoHotkeys(in, h.bSlide)) return;
  }

  float fTurn = 0.0f;
  float fMagnitude = 0.0f;
  EVec3 vDir(0.0f, 0.0f, 0.0f);
  if (!h.bControlsPaused) fMagnitude = GetPlayerControlInputWorldSpace(in, vDir, false, true);
  // Runs even while controls are paused. A stick at 0.6 to the left becomes 1.0 straight ahead;
  // only a full stick steers him.
  if (bOnFire && fMagnitude < 1.0f) {
    // A burning player runs.
    fMagnitude = 1.0f;
    vDir = pPhysics->GetForward();
  }

  // The physics still says hanging but the animation has left the hang, so he lets go into a fall
  // and the two agree again.
  if (State(pPhysics, PHYSICSSTATE_HANGING) && !pPlayer->InActionType("Hang") && !In(pPlayer, kAS_Climb_Ledge))
    detachFromLedge(false);

  // A copy taken before HC_Rotate turns him; the ledge test below compares against where he stood
  // at that point.
  const EMat4 mTrans = pPhysics->GetAbsTrans();
  HC_Rotate(h, vDir, fMagnitude, fTurn);
  HC_Stagger(h, vDir, fMagnitude, fTurn);
  UpdateMusicState(h.fDeltaTime);

  // Water comes before the attach tests, so a rail or ladder cannot catch him as he goes in.
  if (EntersWater(pPhysics)) {
    enterWater();
    return;
  }
  if (bCanAttach) {
    if (TryAttachNewRail(h.pLineHits, vDir, fMagnitude, &h.bNearLineEnd)) return;
    if (TryAttachNewTightrope(h.pLineHits, vDir, fMagnitude, &h.bNearLineEnd)) return;
  }

  // A burning player skips the ledge code entirely. When the ledge code claims the frame, the
  // attach tests and movement are skipped, but the melee and item steps below still run.
  if (bOnFire || !HC_HandleLedges_New(h)) {
    if (InAny(pPlayer, {kAS_Climb_Ledge, kAS_Ledge_Mount, kAS_Ladder_Dismount_Top})) {
      if (ShouldInterrupt(in)) pPlayer->InterruptAction(kLEDGE_INTERRUPT);
    } else if (In(pPlayer, kAS_Knock_Back)) {
      pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_PSIFLOAT);
    } else {
      // Being busy blocks only the attach tests; the mount, ground and air steps after this block
      // still run.
      const bool bBusy = In(pPlayer, kAS_Ladder_Mount_Top) || h.bClimbing ||
                         State(pPhysics, PHYSICSSTATE_DROPDOWNLEDGE) || h.bLandHard || h.bWallDismountTop ||
                         h.bLandTumble ||
                         InAny(pPlayer, {kAS_Into_The_Mind, kAS_Popper_Fill, kAS_Popper_Drop, kAS_Popper_Toss});
      if (!bBusy) {
        const bool bMeleeInAir = InAny(pPlayer, {kAS_Air_Melee, kAS_Melee_Fall});
        if (!bMeleeInAir && !bOnFire && TryAttachTrapeze()) return;
        if (!bMeleeInAir && !bOnFire && State(pPhysics, kSTATE_CANTILEVER)) {
          attachToCantilever();
          // Attaching may have made another handler active. That one gets the same input at once,
          // so the frame is not lost; if this handler is still active, the frame carries on.
          EControlHandler* pNow = m_pGameApp->GetControlHandler();
          if (pNow != this) {
            if (pNow) pNow->HandleControls(in);
            return;
          }
        }
        if (bCanAttach && TryAttachNewLadder_Front(h.pLineHits, vDir, fMagnitude)) return;
        if (!bOnFire && (TryAttachPole() || TryAttachClimbWall(vDir))) return;
        // The wait after letting go keeps him from catching the same ledge again as he drops past
        // it.
        if (now > m_fLedgeReleaseTime + kPC_HANGLOCKTIME && !bOnFire && TryAttachLedge(mTrans)) return;
      }
    }

    // A figure whose action table has no mount (its number is the table's
    // not-found 0xFFFF) walks on: asked for, the change would fail in every
    // frame and hold him against the wall.
    if (h.bOnGround && State(pPhysics, kSTATE_CANMOUNT) && fMagnitude > kMOUNT_MIN_STICK &&
        kAS_Ledge_Mount != 0xFFFF && !In(pPlayer, kAS_Ledge_Mount)) {
      // Velocity, state bit and facing change only if the action was accepted, so a refused mount
      // leaves him as he was.
      if (pPlayer->SetNewActionEx(kAS_Ledge_Mount, nullptr, true, nullptr)) {
        pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
        pPhysics->SetStateFlag(PHYSICSSTATE_MOUNTING_LEDGE);
        // Face the wall: the contact normal flattened against up, inward.
        if (const EPlayerPhysics* pPlayerPhysics = dynamic_cast<const EPlayerPhysics*>(pPhysics)) {
          const EVec3 vUp = pPhysics->GetUp();
          EVec3 vForward = pPlayerPhysics->GetCollidePlane().n * -1.0f;
          // With up (0,0,1) and a wall normal of (-0.8,0,0.6), the reversed normal (0.8,0,-0.6)
          // flattens to (0.8,0,0) and normalizes to (1,0,0). If the normal is parallel to up
          // nothing remains, and he keeps his facing.
          vForward = vForward - vUp * vForward.Dot(vUp);
          if (vForward.Normalize() > 0.0f) pPhysics->SetAbsRotation(vForward.Cross(vUp), vForward, vUp, false);
        }
        StandDownPsiBlast(m_pGameApp);
      }
    } else if (h.bOnGround) {
      if (HC_OnGround(h, fMagnitude, vDir, fTurn)) return;
    } else {
      if (HC_NotOnGround(h, fMagnitude, vDir, fTurn)) return;
    }
  }

  if (!h.bControlsPaused) {
    const float nowMs = (float)(SimTime() * 1000.0);
    if (in.m_aButtonPressed[kBUTTON_X]) {
      m_dwMeleePressTime = nowMs;
      HC_MeleePress(bOnFire);
    }
    // A press at 1000 ms sends both press and charge in that frame. Held at 1016 it sends another
    // charge; at 1033 it sends none, as 33 is past the limit.
    if (in.m_aAnalogButton[kBUTTON_X] != 0 && nowMs - m_dwMeleePressTime < kMELEE_CHARGE_MS) HC_MeleeCharge();
    if (in.m_aButtonReleased[kBUTTON_X]) HC_MeleeRelease();
  }
  if (!bOnFire) {
    if (!In(pPlayer, kAS_Hang_Dismount)) HC_CheckForPutAwayItem(in);
    HC_CheckForUseItem(in);
  }
  // From here on, flags tied to an action are dropped once that action is no longer playing,
  // however it ended.
  if (!In(pPlayer, kAS_Psi_Float)) EndPsiFloat();
  if (!InAny(pPlayer, {kAS_Jump, kAS_Double_Jump, kAS_Air_Melee}))
    pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_JUMPING);
  if (!InAny(pPlayer, {kAS_Teeter, kAS_Stand})) m_bTeetering = false;
  // Frames that returned early do not reach this, so it holds the action at the end of the last
  // completed frame. The helper compares against it to spot a change of action.
  m_iLastAction = pPlayer->GetCurAction();
  const char* szAction = pPlayer->GetActionName(-1);
  strncpy(m_szLastAction, szAction ? szAction : "", sizeof(m_szLastAction) - 1);
  // strncpy adds no terminator when the name fills the buffer.
  m_szLastAction[sizeof(m_szLastAction) - 1] = '\0';
}

// ---- Script functions ----

// PlayerControl_onSlide(on): a slide starts (jumping out of it waits for
// the slide lock) or ends.
LUA_NATIVE(PlayerControl_onSlide) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fOn = Lua_ToNumberStrict(L, 1, false);
  EPlayerControlHandler* pFoot = OnFootHandler();
  EPlayerEntity* pPlayer = Player();
  // Without the on-foot handler the physics bit is left alone too, so the bit and the handler's
  // times change together.
  if (!pFoot) return 0;
  const float now = (float)SimTime();
  if (fOn != 0.0f) {
    pFoot->m_fSlideJumpLockUntil = now + kPC_SLIDEJUMPLOCKTIME;
    pFoot->m_fSlideStartTime = now;
    if (pPlayer && pPlayer->GetPhysics()) pPlayer->SetPhysicsStateFlag(PHYSICSSTATE_SLIDING);
  } else {
    // Zero counts as long past, so no lock is left over for a later slide.
    pFoot->m_fSlideJumpLockUntil = 0.0f;
    if (pPlayer && pPlayer->GetPhysics()) pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_SLIDING);
  }
  return 0;
}

// SetPlayerMovementScale(scale): scales the player's ground speeds.
LUA_NATIVE(SetPlayerMovementScale) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fScale = Lua_ToNumberStrict(L, 1, false);
  if (EPlayerEntity* pPlayer = Player()) pPlayer->SetMovementScale(fScale);
  return 0;
}

// EnablePlayerJumping(on).
LUA_NATIVE(EnablePlayerJumping) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fOn = Lua_ToNumberStrict(L, 1, false);
  // The helper reads this as its final veto, so switching jumping off also stops jumps out of a
  // slide.
  if (EPlayerEntity* pPlayer = Player()) pPlayer->EnableJumping(fOn != 0.0f);
  return 0;
}

/*
 * Keeps the player on a ladder, moves him by the stick and lets him go again. Each frame
 * UpdateLadderInfo reads the ladder's line near him, then HandleControls_Internal turns and pulls
 * him to it and picks climbing, standing still or leaving. Activate saves the gravity direction
 * and Detach puts it back, so each way off the ladder has to pass through Detach. A null m_pLadder
 * means the ladder has been let go, which keeps Deactivate from doing it twice.
 */
#include "Game/LadderControlHandler.h"

#include <algorithm>
#include <cmath>

#include "Entity/PlayerEntity.h"
#include "Game/ControlActions.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"

namespace LadderControlDetail {

const float kJUMP_AFTER = 0.6f;
const float kCLIMB_INPUT = 0.3f;
const float kLOST_NO_ATTACH = 0.3f;
// The extra distances apply when he is not already climbing that way, so starting needs more room
// than carrying on.
const float kTOP_MARGIN = 10.0f;
const float kTOP_EXTRA = 10.0f;
const float kBOTTOM_MARGIN = 90.0f;
const float kBOTTOM_EXTRA = 10.0f;
const float kTOP_DISMOUNT = 30.0f;
const float kTURN_RATE = 800.0f;
const float kHUG_OUT = 42.0f;
const float kHUG_SPEED = 1000.0f;
const float kPUSH_BACK = -450.0f;
const float kSTEP_BACK = 40.0f;
const float kDROP_SPEED = -100.0f;
const float kMOUNT_INTERRUPT = 0.7f;
const float kSTICK_RELEASED = 0.1f;
const float kSTICK_HELD = 0.97f;
const float kDISMOUNT_PAUSE = 0.3f;
const float kJUMP_NO_ATTACH = 0.5f;
const float kSTILL_REFUSED_NO_ATTACH = 1.0f;
const float kDEFAULT_BOTTOM_DISMOUNT = 10.0f;
// The held stick before the first frame has read it.
const EVec3 kUNSET_STICK(-1.0f, -1.0f, -1.0f);

// A ladder without a script object gets no message. A missing player is passed on as a null
// sender.
void TellLadder(EEntity* pLadder, EPlayerEntity* pPlayer, const char* szMessage) {
  EScriptObject* pScript = pLadder ? pLadder->GetScriptObject() : nullptr;
  if (pScript)
    pScript->SendMessagef(szMessage, pPlayer ? pPlayer->GetScriptObject() : nullptr, kMESSAGE_Immediate, "");
}

}  // namespace LadderControlDetail

using namespace LadderControlDetail;

ELadderControlHandler::ELadderControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

ELadderControlHandler::~ELadderControlHandler() {}

void ELadderControlHandler::CleanupReferences() {
  EControlHandler::CleanupReferences();
  // Once the pointer is gone UpdateLadderInfo fails, and the next frame of controls detaches the
  // player.
  if (m_pLadder && m_pLadder->IsDead()) m_pLadder = nullptr;
}

void ELadderControlHandler::LevelInit() {
  EControlHandler::LevelInit();
  m_pLadder = nullptr;
  // This direction points up, not down: the controls set it to the ladder's up vector while he
  // climbs.
  m_vSavedGravityDir = EVec3(0.0f, 1.0f, 0.0f);
}

// pData is the ladder entity. Null and anything that is not a mesh entity are refused with false,
// before the base class is activated.
bool ELadderControlHandler::Activate(void* pData) {
  EEntity* pLadder = static_cast<EEntity*>(pData);
  if (!pLadder) return false;
  m_pLadder = pLadder;
  if (!pLadder->IsMeshEntity()) return false;
  EControlHandler::Activate(pData);
  ControlsNeedBothHands(true);
  EPlayerEntity* pPlayer = GetOwner();
  // Must be read before the first frame of controls, which replaces it with the ladder's up
  // direction.
  if (pPlayer && pPlayer->GetPhysics()) m_vSavedGravityDir = pPlayer->GetPhysics()->GetGravityDir();
  TellLadder(m_pLadder, pPlayer, "PlayerAttach");
  ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr;
  if (pPlayer && pSound) pPlayer->PlaySoundCue(pSound->GetSoundCue("LadderMount"), false, false);
  // A huge starting value, so that the first distance measured in HC_MoveToLadder does not count
  // as blocked.
  m_fLastLineDist = 1e10f;
  m_bBlocked = false;
  m_vHeldStick = kUNSET_STICK;
  return true;
}

// After a normal Detach m_pLadder is already null, and only the flags and the hands are reset
// here. If it is still set, another handler is taking over and the full release runs first.
bool ELadderControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (m_pLadder && pPhysics) {
    // Left by another switch: the ladder is let go here, once, and the
    // switch under way chooses the next mode.
    pPhysics->ApplyVelocity(pPhysics->GetForward() * kPUSH_BACK);
    // Keeps Detach from asking for the player handler, which would start a second switch inside
    // this one.
    m_bLeavingBySwitch = true;
    Detach(kLOST_NO_ATTACH);
    m_bLeavingBySwitch = false;
    pPlayer->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
  }
  m_pLadder = nullptr;
  if (pPhysics) {
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONLADDER);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_HITLADDER);
  }
  ControlsNeedBothHands(false);
  return true;
}

// Returns false when no line is found or when the nearest one belongs to another entity. The
// fields it fills are good for the current frame only, so it runs before anything that uses them.
bool ELadderControlHandler::UpdateLadderInfo() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pLadder) return false;
  EMemMark mark(*GetThreadLocalStack());
  const int eLoc = pPlayer->InAction(kAS_Ladder_Mount_Top) ? kSPLINELOC_Body : kSPLINELOC_Hands;
  EHitResult* pHit = CheckForSplines(eLoc, nullptr, &m_vProbeCentre);
  if (!pHit || !pHit->pLines || pHit->pLines->GetOwner() != m_pLadder) return false;
  const ELineCollision& lines = *pHit->pLines;
  const int s = pHit->iDstPrimitive;
  // A segment needs the points s and s + 1, so an index at or past the segment count would read
  // beyond the points.
  if (s >= lines.NumSegs()) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "iSeg < pLines->NumSegs()", false);
    return false;
  }
  const float t = lines.GetT(*pHit);
  const EPhysics* pLadderPhysics = m_pLadder->GetPhysics();
  const EMat4 mLadder = pLadderPhysics ? pLadderPhysics->GetAbsTrans() : EMat4();
  m_vSegStart = mLadder.TransformPoint(lines.GetPoints()[s]);
  m_vSegEnd = mLadder.TransformPoint(lines.GetPoints()[s + 1]);
  m_vLadderUp = lines.GetForward(t);
  // A ladder's line may run either way. When it runs against the player's up, the direction is
  // flipped and the distances swapped: 20 to the bottom and 180 to the top become 180 and 20.
  const bool bDownward = m_vLadderUp.Dot(pPhysics->GetUp()) < 0.0f;
  if (bDownward) m_vLadderUp = -m_vLadderUp;
  m_vLadderNormal = lines.GetSmoothedNormal(t);
  lines.GetDistances(t, m_fDistToBottom, m_fDistToTop);
  if (bDownward) std::swap(m_fDistToBottom, m_fDistToTop);
  m_fT = t;
  return true;
}

void ELadderControlHandler::HC_MoveToLadder() {
  const float d =
      interpToLine(m_vSegStart + m_vLadderNormal * kHUG_OUT, m_vSegEnd - m_vSegStart, kHUG_SPEED, true);
  if (d >= m_fLastLineDist) m_bBlocked = true;
  m_fLastLineDist = d;
}

void ELadderControlHandler::HandleControls_Internal(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  if (!UpdateLadderInfo()) {
    Detach(kLOST_NO_ATTACH);
    return;
  }
  // The two limits stop him flickering between climbing and standing near the end. At 15 from the
  // top he goes on if already climbing, as the limit is 10, but cannot start from rest, where it
  // is 20.
  const bool bRoomAbove = m_fDistToTop > kTOP_MARGIN + (pPlayer->InAction(kAS_Ladder_Up) ? 0.0f : kTOP_EXTRA);
  const bool bRoomBelow =
      m_fDistToBottom > kBOTTOM_MARGIN + (pPlayer->InAction(kAS_Ladder_Down) ? 0.0f : kBOTTOM_EXTRA);

  // Undoes the zero scale that the blocked branches below may have set in an earlier frame.
  pPlayer->SetAnimationMovementScale(1.0f);
  pPhysics->SetStateFlag(PHYSICSSTATE_ONLADDER);
  pPlayer->ResetIdleAnimationTimer();
  pPhysics->SetGravityDir(m_vLadderUp);
  m_vOldDesiredUp = m_vLadderUp;

  // Face the ladder.
  const float dt = m_pGameApp->GetSimDeltaTime();
  const float fTurn = GetAngleBetween(pPhysics->GetForward(), -m_vLadderNormal, pPhysics->GetUp());
  // Limits the turn per frame: with dt 0.02 the step is 16, so an angle of 40 is closed in steps
  // of 16, 16 and 8.
  const float fStep = kTURN_RATE * dt;
  ControlActions::TurnAboutUp(pPhysics, std::max(-fStep, std::min(fStep, fTurn)));

  HC_MoveToLadder();

  EVec3 v(0.0f, 0.0f, 0.0f);
  const float m = GetPlayerControlInput(in, v, false);
  // The first frame keeps the stick as it was when he got on. A zero vector means that no push is
  // being held over.
  if (m_vHeldStick == kUNSET_STICK) m_vHeldStick = m != 0.0f ? v : EVec3(0.0f, 0.0f, 0.0f);

  if (pPlayer->InAction(kAS_Ladder_Mount_Top)) {
    if (ShouldInterrupt(in)) pPlayer->InterruptAction(kMOUNT_INTERRUPT);
    return;
  }
  if (ControlsTemporarilyPaused()) return;
  // The held push ends when the stick is nearly released or moves away from its first direction.
  // Once zero it stays so until the next Activate.
  if (m < kSTICK_RELEASED || m_vHeldStick.Dot(v) < kSTICK_HELD) m_vHeldStick = EVec3(0.0f, 0.0f, 0.0f);

  float c;
  if (m_vHeldStick != EVec3(0.0f, 0.0f, 0.0f)) {
    // Still pushing the way he walked into the ladder: toward it climbs.
    EVec3 vWorld;
    GetPlayerControlInputWorldSpace(in, vWorld, false, false);
    c = vWorld.Dot(pPhysics->GetForward());
  } else {
    // Stick forward is negative z, so v.z of -1 gives c = 1, which climbs.
    c = -v.z;
  }

  const bool bJump = in.m_aButtonPressed[0] && (float)ControlActions::SimTime() - m_fActivateTime > kJUMP_AFTER;
  if (bJump || in.m_aButtonPressed[1] || (m_bBlocked && !bRoomAbove && !bRoomBelow)) {
    // At the bottom with the stick pulled down he drops straight into a fall. In the other cases
    // he jumps off backwards.
    if (!bRoomBelow && c < -kCLIMB_INPUT) {
      pPhysics->ApplyVelocity(pPhysics->GetAbsTrans().Mul3Vec3(EVec3(0.0f, kDROP_SPEED, 0.0f)));
      pPlayer->SetNewActionEx(kAS_Fall, nullptr, true, nullptr);
    } else {
      Detach_JumpBackwards();
    }
    Detach(kJUMP_NO_ATTACH);
    return;
  }

  if (c > kCLIMB_INPUT) {
    int iTopless = 0;
    m_pLadder->GetValue("bTopless", iTopless);
    // Tested before the room above, so at 25 from the top he dismounts although he could climb
    // further. A topless ladder skips this and is climbed up to the margin.
    if (m_fDistToTop < kTOP_DISMOUNT && iTopless == 0) {
      // The action has to be set before Detach, because SendDetachMessage looks at it to choose
      // "PlayerDismountTop".
      pPlayer->SetNewActionEx(kAS_Ladder_Dismount_Top, nullptr, true, nullptr);
      Detach_DisableControl(kDISMOUNT_PAUSE);
      Detach(0.0f);
    } else if (bRoomAbove) {
      pPlayer->SetNewActionEx(kAS_Ladder_Up, nullptr, true, nullptr);
    } else {
      // Zero scale keeps the animation from carrying him past the end of the ladder.
      pPlayer->SetAnimationMovementScale(0.0f);
      pPlayer->SetNewActionEx(kAS_Ladder_Still, nullptr, true, nullptr);
    }
    return;
  }
  if (c < -kCLIMB_INPUT) {
    float fBottomDismount = kDEFAULT_BOTTOM_DISMOUNT;
    m_pLadder->GetValue("fBottomDismountDist", fBottomDismount);
    // The distance to the ground decides here, not the end of the ladder, and a ladder can set its
    // own limit in place of 10.
    if (pPhysics->GetGroundDist() < fBottomDismount) {
      pPlayer->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
      pPhysics->SafeSetAbsPosition(pPhysics->GetRelTrans().GetTranslation() - pPhysics->GetForward() * kSTEP_BACK, 3,
                                   false);
      Detach(kJUMP_NO_ATTACH);
    } else if (bRoomBelow) {
      pPlayer->SetNewActionEx(kAS_Ladder_Down, nullptr, true, nullptr);
    } else {
      pPlayer->SetAnimationMovementScale(0.0f);
      pPlayer->SetNewActionEx(kAS_Ladder_Still, nullptr, true, nullptr);
    }
    return;
  }
  // If standing still is refused he is let go, with the longest no-attach time used here.
  if (!pPlayer->SetNewActionEx(kAS_Ladder_Still, nullptr, true, nullptr)) Detach(kSTILL_REFUSED_NO_ATTACH);
}

void ELadderControlHandler::SendDetachMessage() {
  EPlayerEntity* pPlayer = GetOwner();
  const bool bTop = pPlayer && pPlayer->InAction(kAS_Ladder_Dismount_Top);
  TellLadder(m_pLadder, pPlayer, bTop ? "PlayerDismountTop" : "PlayerDetach");
}

// The order matters: the message needs m_pLadder, and the pointer must be null before the handler
// switch so that Deactivate finds nothing left to release. A time of 0 leaves the no-attach time
// as it was.
void ELadderControlHandler::Detach(float fNoAttach) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (pPlayer) pPlayer->SetAnimationMovementScale(1.0f);
  if (pPhysics && fNoAttach != 0.0f) pPhysics->SetNoAttachTime(fNoAttach);
  SendDetachMessage();
  m_pLadder = nullptr;
  if (pPhysics) {
    pPhysics->UnsetStateFlag(PHYSICSSTATE_HITLADDER);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONLADDER);
    pPhysics->SetCollidedWithEntity(nullptr);
    pPhysics->SetGravityDir(m_vSavedGravityDir);
  }
  if (!m_bLeavingBySwitch && m_pGameApp) m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
}

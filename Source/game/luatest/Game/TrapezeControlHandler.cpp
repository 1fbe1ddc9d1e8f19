/*
 * Swings the player on a trapeze he is already parented to, steering it with the stick and
 * launching him from it. Activate turns his arriving speed into swing speed and loads the clips.
 * Then HandleControls_Internal updates the angle, keeps him on the bar, pushes the swing, and sets
 * blend weights that HC_SetSwingPose applies. HC_MaybeDismount runs last because it may end in
 * Detach, which gives control back to the player handler. m_fFacingSign converts between the
 * trapeze's direction of swing and the player's, so it has to change together with m_bFacing.
 */
#include "Game/TrapezeControlHandler.h"

#include <algorithm>
#include <cmath>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Entity/TrapezeEntity.h"
#include "Game/Camera.h"
#include "Game/ControlActions.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Quaternion.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace TrapezeControlDetail {

// Rising angles in degrees, closed by a -1 that is out of that order. LookupFrame turns m_fAngle
// into a pose frame from them, so an added angle belongs between its neighbours and ahead of the
// closing entry.
const float kFORWARD_KEYS[] = {-105.0f, -90.0f, -60.0f, -30.0f, 0.0f, 60.0f, 75.0f, 90.0f, 105.0f, -1.0f};
const float kBACKWARD_KEYS[] = {-105.0f, -90.0f, -75.0f, -45.0f, 30.0f, 60.0f, 90.0f, 105.0f, -1.0f};
const float kMOMENTUM = 1.4f;
const float kFASTER = 5.0f;
const float kPHASE_AHEAD = 0.19f;
const float kSHIMMY_STICK = 0.8f;
const float kSHIMMY_RATE = 4.0f;
const float kBAR_END = 1.0f;
const float kBAR_SPEED = 1000.0f;
const float kNO_DISMOUNT = 0.5f;
const float kSPARE_ANGLE = 10.0f;
const float kSLOW_BACK = 30.0f;
const float kBACK_ANGLE = -20.0f;
const float kHANG_BELOW = 120.0f;
const float kNO_ATTACH = 0.5f;
const float kIGNORE_TRAPEZE = 1.5f;
const float kNO_STEER = 1.0f;
const float kANIM_BLEND = 0.1f;
const float kTURN_FROM = 4.0f;
const float kTURN_FRAMES = 8.0f;
const int kBUTTON_LOCKON = 6;
// Indexed by the animState_t values, so the order must match them. The null entry has no clip, and
// Activate skips it.
const char* const kANIMS[animState_t::kCOUNT] = {
    "workresource\\anims\\divuroz\\trapeze_FwdPoses.jan", "workresource\\anims\\divuroz\\trapeze_BkwdPoses.jan",
    nullptr, "workresource\\anims\\divuroz\\CantShimmyRight.jan", "workresource\\anims\\divuroz\\CantShimmyLeft.jan"};

// A rotation of the angle (degrees) about the axis.
EQuat TrapezeAxisRotation(const EVec3& vAxis, float fDegrees) {
  // Half the angle in radians, as a quaternion needs. The axis must have unit length for the
  // result to be a pure rotation.
  const float r = fDegrees * (float)M_PI / 360.0f;
  const float s = sinf(r);
  return EQuat(vAxis.x * s, vAxis.y * s, vAxis.z * s, cosf(r));
}

// Searches from the tail, so of several clips with priority 2 the one latest in the list is
// returned. The turn code uses it to find the turn clip.
ESkelAnim* TrapezeLayerTwo(EPlayerEntity* pPlayer) {
  EMesh* pMesh = pPlayer ? pPlayer->GetMesh() : nullptr;
  if (!pMesh || !pMesh->HasSkeleton()) return nullptr;
  EList<ESkelAnim*>& anims = pMesh->GetSkeleton(0)->GetSkelAnims();
  for (POSITION pos = anims.GetTailPosition(); pos;) {
    ESkelAnim* pAnim = anims.GetPrev(pos);
    if (pAnim->GetPriority() == 2) return pAnim;
  }
  return nullptr;
}

}  // namespace TrapezeControlDetail

using namespace TrapezeControlDetail;

ETrapezeControlHandler::ETrapezeControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

ETrapezeControlHandler::~ETrapezeControlHandler() {}

EEntity* ETrapezeControlHandler::GetActionItem() const { return m_pTrapeze; }

void ETrapezeControlHandler::LevelInit() {
  // The base's per-level state (hands, blink, last action) first.
  EControlHandler::LevelInit();
  m_fAttachTime = 0.0f;
  m_fAngle = 0.0f;
}

bool ETrapezeControlHandler::Activate(void* pData) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  // pData is only checked for null here; the trapeze itself comes from the player's parent, so he
  // must be attached to it before this call.
  if (!pData || !pPhysics || !pPlayer->GetParentEntity()) return false;
  EEntity* pParent = pPlayer->GetParentEntity();
  EControlHandler::Activate(pData);
  ControlsNeedBothHands(true);
  m_fPhase = 0.0f;
  // Starts the half second in which HC_MaybeDismount does not look at the buttons.
  m_fAttachTime = (float)ControlActions::SimTime();
  m_bDismountRequested = m_bDismountScheduled = false;
  m_fDesiredAngle = 0.0f;
  if (!pParent->IsA(EntityType_Trapeze) || !static_cast<ETrapezeEntity*>(pParent)->GetTrapezePhysics()) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "m_pTrapeze->IsA(EntityType_Trapeze)", false);
    return false;
  }
  m_pTrapeze = static_cast<ETrapezeEntity*>(pParent);
  ETrapezePhysics* pTrapeze = m_pTrapeze->GetTrapezePhysics();
  m_pTrapeze->InitTrapeze();
  pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
  pPhysics->SetCollidedWithEntity(nullptr);

  // Has to come before UpdateTrapezeAngle, which multiplies by the sign, and before
  // HC_SetSwingPose, which uses the resulting angle.
  m_bFacing = pTrapeze->GetRight().Dot(pPhysics->GetForward()) > 0.0f;
  m_fFacingSign = m_bFacing ? 1.0f : -1.0f;
  pPhysics->SetAbsRotation(pTrapeze->GetAbsTrans() * MatrixRotateY(m_bFacing ? 90.0f : 270.0f), false);
  UpdateTrapezeAngle(false);

  const EVec3 v = pTrapeze->GetInvTrans().Mul3Vec3(pPhysics->GetVelocity());
  const float fLength = std::max(1.0f, pTrapeze->GetLength());
  // Speed across the bar divided by rope length is an angular speed in radians, raised by 1.4: 400
  // units a second on a length of 200 gives 2.8. If the trapeze already swings more than five
  // times as fast, half its own speed is taken instead.
  float fSwing = v.x / fLength * kMOMENTUM;
  if (fabsf(pTrapeze->GetOmega()) > kFASTER * fabsf(fSwing)) fSwing = pTrapeze->GetOmega() * 0.5f;
  // SetSwingSpeed takes degrees a second, so 2.8 radians becomes about 160. The player's own
  // velocity is zeroed next, now that it lives on in the swing.
  pTrapeze->SetSwingSpeed(fSwing * 57.29578f);
  pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));

  if (EMesh* pMesh = pPlayer->GetMesh()) {
    for (int i = 0; i < pMesh->GetNumSkeletons(); ++i) {
      EList<ESkelAnim*>& anims = pMesh->GetSkeleton(i)->GetSkelAnims();
      // Clips are first marked and then removed together, which clears the skeletons before the
      // trapeze clips are loaded.
      for (POSITION pos = anims.GetHeadPosition(); pos;) anims.GetNext(pos)->m_bActive = false;
      pMesh->GetSkeleton(i)->removeInactiveSkelAnims();
    }
  }
  m_Anims.Init();
  for (int i = 0; i < animState_t::kCOUNT; ++i) {
    if (!kANIMS[i]) continue;
    const bool bPose = i == animState_t::kFORWARD || i == animState_t::kBACKWARD;
    ESkelAnim* pAnim = pPlayer->LoadAnim(kANIMS[i], kANIM_BLEND, !bPose);
    m_Anims.m_aEntry[i].pAnim = pAnim;
    if (!pAnim) continue;
    // Each lock taken here is given back in Deactivate. Blend weights are set by hand for these
    // clips, but the frame only for the two poses, since they follow the swing angle and not time.
    pAnim->Lock();
    pAnim->SetManualBlend(true);
    if (bPose) pAnim->SetManualFrame(true);
  }
  // Sets frames and weights before the first update, so the new clips start in the pose that fits
  // the current angle.
  HC_SetSwingPose();
  pPlayer->SetNewActionEx(kAS_Trapeze_Idle, nullptr, true, nullptr);
  if (ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr)
    pPlayer->PlaySoundCue(pSound->GetSoundCue("Ledge_Grab"), false, false);
  return true;
}

bool ETrapezeControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  ControlsNeedBothHands(false);
  for (int i : {animState_t::kFORWARD, animState_t::kBACKWARD}) {
    if (ESkelAnim* pAnim = m_Anims[i]) {
      pAnim->SetManualBlend(false);
      pAnim->SetManualFrame(false);
    }
  }
  for (int i : {animState_t::kFORWARD, animState_t::kBACKWARD, animState_t::kSHIMMY_RIGHT, animState_t::kSHIMMY_LEFT}) {
    if (ESkelAnim* pAnim = m_Anims[i]) pAnim->Unlock();
  }
  EPlayerEntity* pPlayer = GetOwner();
  // Covers leaving by some way other than a dismount. Detach unparents the player before it
  // switches handlers, so a dismount that comes through here finds no parent and does not detach
  // twice.
  if (pPlayer && pPlayer->GetParentEntity() && m_pTrapeze) {
    Detach(false);
    pPlayer->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
  }
  m_pTrapeze = nullptr;
  return true;
}

void ETrapezeControlHandler::UpdateTrapezeAngle(bool bReport) {
  ETrapezePhysics* pTrapeze = m_pTrapeze ? m_pTrapeze->GetTrapezePhysics() : nullptr;
  if (!pTrapeze) return;
  const EMat4& rest = pTrapeze->GetOriginalOrientation();
  const EVec3 vRestX(rest.m[0], rest.m[1], rest.m[2]);
  // The angle from the rest position, with its sign turned to the player's facing, so the pose
  // tables hold for both directions.
  m_fAngle = GetAngleBetween(vRestX, pTrapeze->GetRight(), -pTrapeze->GetForward()) * m_fFacingSign;
  if (!bReport) return;
  const float fOld = m_fPhase;
  // Undoes the facing sign and looks 0.19 s ahead: at -10 degrees and 100 degrees a second the
  // phase is already 9. The message therefore goes out shortly before the trapeze passes its rest
  // position, once per pass.
  m_fPhase = m_fAngle * m_fFacingSign + pTrapeze->GetSwingSpeed() * kPHASE_AHEAD;
  if ((fOld < 0.0f) != (m_fPhase < 0.0f)) {
    if (EScriptObject* pScript = m_pTrapeze->GetScriptObject())
      pScript->SendMessagef("PlayerSwing", nullptr, kMESSAGE_Immediate, "f", m_pTrapeze->GetTangentialVel().Length());
  }
}

void ETrapezeControlHandler::HandleControls_Internal(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  ETrapezePhysics* pTrapeze = m_pTrapeze ? m_pTrapeze->GetTrapezePhysics() : nullptr;
  if (!pPhysics || !pTrapeze || !m_pGameApp) return;
  pPlayer->EnableDust(false);
  UpdateTrapezeAngle(true);
  const float dt = m_pGameApp->GetSimDeltaTime();
  pPhysics->SetStateFlag(PHYSICSSTATE_ONTRAPEZE);

  // Shimmy along the bar.
  const float m = pPhysics->GetRelAnimMove().z;
  // The animation's movement has been read into m, so it is cleared to keep it from being applied
  // again.
  pPhysics->ZeroRelAnimMove();
  // Left width is the lower limit of z and right width the upper one, in the trapeze's own space.
  const float z = std::max(m_pTrapeze->GetLeftWidth(),
                           std::min(m_pTrapeze->GetRightWidth(), pPhysics->GetRelTrans().GetTranslation().z + m));
  interpToPosition(pTrapeze->GetAbsTrans().TransformPoint(EVec3(0.0f, -pTrapeze->GetLength(), z)), kBAR_SPEED, false);
  pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  pPhysics->SetCollidedWithEntity(nullptr);

  EVec3 vStick;
  GetPlayerControlInputWorldSpace(in, vStick, false, false);
  // The stick is measured against the player's front, then given the trapeze's sign, so pushing
  // forward drives the swing the way he faces.
  pTrapeze->Push(vStick.Dot(pPhysics->GetForward()) * m_fFacingSign, dt);

  const float fSide = vStick.Dot(pPhysics->GetRight());
  const float fLeft = m_pTrapeze->GetLeftWidth();
  const float fRight = m_pTrapeze->GetRightWidth();
  bool bWantRight, bWantLeft;
  // When he faces the other way his right lies towards smaller z, so the two ends change places. A
  // shimmy needs more than 1 unit left: with a right width of 100 it stops from z = 99 on.
  if (m_bFacing) {
    bWantRight = fSide > kSHIMMY_STICK && fRight > z + kBAR_END;
    bWantLeft = fSide < -kSHIMMY_STICK && fLeft < z - kBAR_END;
  } else {
    bWantRight = fSide > kSHIMMY_STICK && fLeft < z - kBAR_END;
    bWantLeft = fSide < -kSHIMMY_STICK && fRight > z + kBAR_END;
  }
  animState_t::Entry& right = m_Anims.m_aEntry[animState_t::kSHIMMY_RIGHT];
  animState_t::Entry& left = m_Anims.m_aEntry[animState_t::kSHIMMY_LEFT];
  // The weights run between 0 and 1 at 4 per second, so a shimmy fades in or out in a quarter of a
  // second. HC_SetSwingPose hands them to the clips.
  right.fBlend = std::max(0.0f, std::min(1.0f, right.fBlend + (bWantRight ? 1.0f : -1.0f) * kSHIMMY_RATE * dt));
  left.fBlend = std::max(0.0f, std::min(1.0f, left.fBlend + (bWantLeft ? 1.0f : -1.0f) * kSHIMMY_RATE * dt));

  if (pPlayer->InAction(kAS_Trapeze_Turn)) {
    ESkelAnim* pTurn = TrapezeLayerTwo(pPlayer);
    // Without a turn clip there is nothing to wait for, so he goes back to idle still facing the
    // old way.
    if (!pTurn) {
      pPlayer->SetNewActionEx(kAS_Trapeze_Idle, nullptr, true, nullptr);
    } else if (pTurn->IsDone()) {
      // During the turn only the root of the clips was rotated. Now the body takes over the 180
      // degrees, and the root returns to its default once the action is idle. Sign and facing flip
      // here too, or the stick and the poses would work backwards.
      pPhysics->SetRelRotation(pPhysics->GetRelTrans() * MatrixRotateY(180.0f), false);
      m_fFacingSign = -m_fFacingSign;
      m_bFacing = !m_bFacing;
      pPlayer->SetNewActionEx(kAS_Trapeze_Idle, nullptr, true, nullptr);
      pPlayer->removeAllSkelAnimsWithPriority(2, 0.5f);
    }
  } else if (in.m_aButtonPressed[kBUTTON_Y]) {
    pPlayer->SetNewActionEx(kAS_Trapeze_Turn, nullptr, true, nullptr);
  }

  if (in.m_aAnalogButton[kBUTTON_LOCKON] != 0) {
    if (ECamera* pCamera = m_pGameApp->GetCurrentCamera()) pCamera->SetZLock(true);
    // The camera lock is renewed for as long as the button is held, but the sound plays just on
    // the press.
    if (in.m_aButtonPressed[kBUTTON_LOCKON]) {
      if (ESoundManager* pSound = m_pGameApp->m_pSoundManager)
        pSound->PlaySoundCue(pSound->GetSoundCue("Recenter"), 0, false);
    }
  }
  HC_SetSwingPose();
  HC_MaybeDismount(in);
}

void ETrapezeControlHandler::HC_SetSwingPose() {
  ETrapezePhysics* pTrapeze = m_pTrapeze ? m_pTrapeze->GetTrapezePhysics() : nullptr;
  if (!pTrapeze || !m_pGameApp) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  animState_t::Entry& fwd = m_Anims.m_aEntry[animState_t::kFORWARD];
  animState_t::Entry& bkwd = m_Anims.m_aEntry[animState_t::kBACKWARD];
  fwd.fFrame = LookupFrame(m_fAngle, kFORWARD_KEYS);
  bkwd.fFrame = LookupFrame(m_fAngle, kBACKWARD_KEYS);
  fwd.fBlend = 1.0f;
  // Fades the backward pose by the direction of swing: moving the way he faces lowers its weight,
  // moving back raises it. The rate is full from 10 degrees a second up, and a complete fade then
  // takes one second. The forward pose stays at weight 1.
  const float fPush = std::max(-1.0f, std::min(1.0f, pTrapeze->GetSwingSpeed() * 0.1f)) * dt * m_fFacingSign;
  bkwd.fBlend = std::max(0.0f, std::min(1.0f, bkwd.fBlend - fPush));
  EQuat qRoot;
  EPlayerEntity* pPlayer = GetOwner();
  if (pPlayer && pPlayer->InAction(kAS_Trapeze_Turn)) {
    if (ESkelAnim* pTurn = TrapezeLayerTwo(pPlayer)) {
      // Turns the root from 0 to 180 degrees between frames 4 and 12 of the turn clip, so frame 8
      // gives 90.
      const float f = std::max(0.0f, std::min(1.0f, (pTurn->GetFrame() - kTURN_FROM) / kTURN_FRAMES));
      qRoot = TrapezeAxisRotation(EVec3(0.0f, 1.0f, 0.0f), f * 180.0f);
    }
  }
  for (int i : {animState_t::kFORWARD, animState_t::kBACKWARD, animState_t::kSHIMMY_RIGHT, animState_t::kSHIMMY_LEFT}) {
    animState_t::Entry& e = m_Anims.m_aEntry[i];
    if (!e.pAnim) continue;
    // The frame is set only for the poses; the shimmy clips keep their own time.
    if (i == animState_t::kFORWARD || i == animState_t::kBACKWARD) e.pAnim->SetFrame(e.fFrame);
    e.pAnim->SetBlendFactor(e.fBlend);
    e.pAnim->SetRootRotation(qRoot);
  }
}

// Works in two stages. A press decides whether to let go now or to wait for a better angle; later
// frames then compare the swing with that angle until it is passed.
void ETrapezeControlHandler::HC_MaybeDismount(const Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  ETrapezePhysics* pTrapeze = m_pTrapeze ? m_pTrapeze->GetTrapezePhysics() : nullptr;
  if (!pPhysics || !pTrapeze) return;
  if (pPlayer->InAction(kAS_Trapeze_Turn)) {
    m_bDismountRequested = false;
    return;
  }
  if ((float)ControlActions::SimTime() - m_fAttachTime < kNO_DISMOUNT) return;
  // Angles and speeds from here on are in degrees, so GetTheta and GetMaxTheta, which give
  // radians, are converted.
  const float fTheta = pTrapeze->GetTheta() * 57.29578f;
  const float fOmega = pTrapeze->GetSwingSpeed();
  const bool bBackSwing = fOmega * m_fFacingSign < 0.0f;
  const bool bReturning = (fTheta < 0.0f) != (fOmega < 0.0f);
  const float fTarget = pTrapeze->GetOptimumDismount() * m_fFacingSign;

  const bool bJump = in.m_aButtonPressed[kBUTTON_A] != 0;
  const bool bCancel = in.m_aButtonPressed[kBUTTON_B] != 0;
  if ((bJump || bCancel) && !m_bDismountRequested) {
    m_bDismountRequested = true;
    m_bDismountScheduled = false;
    const float fMaxTheta = pTrapeze->GetMaxTheta(0.0f) * 57.29578f;
    // Cancel, or a swing that will not get 10 degrees past the target, leaves the dismount
    // unscheduled, and he is released this frame. A target of 40 with a reach of 45 is such a
    // case, because 50 is more than 45.
    if (bCancel || fabsf(fTarget) + kSPARE_ANGLE > fMaxTheta) {
      g_ErrorManager.TraceMessagef(TT_Developer1, "Too little energy.");
    } else if (bBackSwing && fabsf(fOmega) < kSLOW_BACK) {
      // A back swing slower than 30 degrees a second is simply reversed, so he heads for the
      // target at once. This changes the swing, which is why angle and speed are read again
      // further down.
      pTrapeze->SetOmega(-pTrapeze->GetOmega());
      m_bDismountScheduled = true;
      m_fDesiredAngle = fTarget;
    } else if (bBackSwing && m_fFacingSign * fTheta > kBACK_ANGLE) {
      // Too late in the back swing: let go.
    } else {
      m_bDismountScheduled = true;
      m_fDesiredAngle = fTarget;
    }
    if (m_bDismountScheduled) g_ErrorManager.TraceMessagef(TT_Developer1, "Desired dismount at %.1f", m_fDesiredAngle);
  }
  if (m_bDismountRequested && !m_bDismountScheduled) {
    Detach(true);
    return;
  }
  if (!m_bDismountScheduled) return;
  const float fTheta2 = pTrapeze->GetTheta() * 57.29578f;
  const float fOmega2 = pTrapeze->GetSwingSpeed();
  const float fDelta = m_fDesiredAngle - fTheta2;
  const bool bSameSide = (fTheta2 < 0.0f) == (m_fDesiredAngle < 0.0f);
  const bool bApproaching = (fDelta >= 0.0f && fOmega2 >= 0.0f) || (fDelta < 0.0f && fOmega2 < 0.0f);
  const bool bBack = fOmega2 * m_fFacingSign < 0.0f;
  const bool bReturning2 = (fTheta2 < 0.0f) != (fOmega2 < 0.0f);
  (void)bReturning;
  // Keeps waiting while the swing goes back, or while it returns towards the middle on the
  // target's side.
  if ((bReturning2 && bSameSide) || bBack) return;
  // Still short of the target, or exactly on it. With a target of 40 and a forward swing, 38
  // degrees waits and 41 goes on to launch.
  if (bApproaching) {
    g_ErrorManager.TraceMessagef(TT_Developer1, "Delaying dismount (delta %.1f)", fDelta);
    return;
  }
  // Noted before Detach moves him. The 120 units match the drop that a launch makes itself.
  const EVec3 p = pPhysics->GetAbsPosition() - EVec3(0.0f, kHANG_BELOW, 0.0f);
  const float fPrevious = pTrapeze->GetTheta();
  // The frame that passes the target rarely hits it exactly, so the trapeze is put at the wanted
  // angle while Detach takes its launch speed, and is then put back. The offset set last covers
  // the jump in the player's position.
  pTrapeze->SetTheta_ConstantEnergy(m_fDesiredAngle * 0.017453292f);
  Detach(true);
  pTrapeze->SetTheta_ConstantEnergy(fPrevious);
  pPlayer->SetCurrentOffset(p - pPhysics->GetAbsPosition());
}

void ETrapezeControlHandler::Detach(bool bLaunch) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  ETrapezeEntity* pEntity = m_pTrapeze;
  ETrapezePhysics* pTrapeze = pEntity ? pEntity->GetTrapezePhysics() : nullptr;
  if (!pPhysics || !pTrapeze || !m_pGameApp) return;
  // Stops him from catching anything for half a second, and this trapeze for one and a half.
  Detach_DisableAttach(kNO_ATTACH);
  Detach_IgnoreEntity(pEntity, kIGNORE_TRAPEZE);
  pPhysics->UnsetStateFlag(PHYSICSSTATE_HITTRAPEZE);
  pPhysics->UnsetStateFlag(PHYSICSSTATE_ONTRAPEZE);
  pPhysics->UnsetStateFlag(PHYSICSSTATE_CLIMBING);
  if (EMesh* pMesh = pPlayer->GetMesh()) {
    if (pMesh->HasSkeleton()) {
      EList<ESkelAnim*>& anims = pMesh->GetSkeleton(0)->GetSkelAnims();
      for (POSITION pos = anims.GetHeadPosition(); pos;) {
        ESkelAnim* pAnim = anims.GetNext(pos);
        // The body is set upright below, so the root takes over the lean of the swing and the pose
        // does not snap. On a launch the root also goes up by 120, which balances the body being
        // lowered by as much.
        pAnim->SetRootRotation(TrapezeAxisRotation(EVec3(-1.0f, 0.0f, 0.0f), m_fAngle));
        if (bLaunch) pAnim->SetRootPosition(EVec3(0.0f, kHANG_BELOW, 0.0f));
      }
    }
  }
  // Must come before the handler switch, because Deactivate calls Detach again if it still finds a
  // parent.
  pPlayer->DetachFromParent();
  pPhysics->SetAbsRotation(pTrapeze->GetOriginalOrientation() * MatrixRotateY(m_bFacing ? 90.0f : 270.0f), false);
  m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
  if (bLaunch) {
    // Runs after the switch, so the fall action and speed set here are the last word. Deactivate
    // clears m_pTrapeze, hence the local copies made at the top. The 120 units are turned by the
    // trapeze's transform, so they follow its tilt and not the world's vertical.
    pPhysics->SetAbsPosition(pPhysics->GetAbsPosition() -
                                 pTrapeze->GetAbsTrans().Mul3Vec3(EVec3(0.0f, kHANG_BELOW, 0.0f)),
                             false);
    pPhysics->SetVelocity(pEntity->GetTangentialVel());
    pPlayer->SetNewActionEx(kAS_Fall, nullptr, true, nullptr);
    Detach_DisableAirControl(kNO_STEER);
  }
}

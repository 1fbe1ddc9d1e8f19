/*
 * Slides the player along the line of a rail entity. Activate takes the rail and SetRailslide
 * reads its settings; each frame HandleControls_Internal handles the buttons, and
 * PostHandleControls_Internal finds the nearest rail point through UpdateRailInfo, then sets
 * speed, facing, gravity and position from it. Detach ends the slide by handing control to the
 * player handler, or starts a transfer to a neighbouring rail. While m_pTransferTarget is set,
 * HC_DoRailTransfer moves the player and the sliding code stands aside. Deactivate puts back the
 * gravity direction that Activate saved.
 */
#include "Game/RailControlHandler.h"

#include <algorithm>
#include <cmath>

#include "Entity/PlayerEntity.h"
#include "Game/ControlActions.h"
#include "Game/DebugTextHelper.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace RailControlDetail {

const float kHEIGHT = 10.0f;
const float kEND_MARGIN = 10.0f;
const float kREACH = 500.0f;
const float kHEIGHT_GLIDE = 500.0f;
// The cosine of 30 degrees: a stick vector of length 1 must point within about 30 degrees of
// straight left or right to count as a side jump.
const float kSIDE_JUMP_STICK = 0.866f;
const float kLOOK_AHEAD = 80.0f;
const float kTURN_RATE = 6.0f;
const float kSIDE_SPEED = 400.0f;
const float kNO_ATTACH = 0.5f;
const float kNO_STEER = 1.0f;
const float kTRANSFER_ARRIVED = 30.0f;
const float kTUMBLE_FPS = 30.0f;
const float kSLOPE_RANGE = 45.0f;
const float kSLOPE_WIDTH = 90.0f;
const float kPRIMARY_BLEND_RATE = 4.0f;
const float kSECONDARY_BLEND_RATE = 2.0f;
const float kDEFAULT_MIN_SPEED = 280.0f;
const float kDEFAULT_MIN_ACCEL = 700.0f;
const float kDEFAULT_MAX_SPEED = 1300.0f;
const float kDEFAULT_MAX_ACCEL = 1000.0f;
const int kBUTTON_JUMP = 0;
const int kBUTTON_ATTACK = 3;

ELineCollision* LinesOf(EEntity* pRail) { return pRail ? pRail->GetLineCollision() : nullptr; }

// Moves the value toward the target by at most fStep.
float Toward(float fValue, float fTarget, float fStep) {
  if (fValue < fTarget) return std::min(fTarget, fValue + fStep);
  return std::max(fTarget, fValue - fStep);
}

}  // namespace RailControlDetail

using namespace RailControlDetail;

RailControlHandler::RailControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

RailControlHandler::~RailControlHandler() {}

// Losing the rail makes the next UpdateRailInfo fail, which ends the slide as a fall. Losing the
// transfer target cancels the transfer, and sliding on the old rail resumes.
void RailControlHandler::CleanupReferences() {
  EControlHandler::CleanupReferences();
  if (m_pRail && m_pRail->IsDead()) m_pRail = nullptr;
  if (m_pTransferTarget && m_pTransferTarget->IsDead()) {
    m_pTransferTarget = nullptr;
    m_pTumbleAnim = nullptr;
  }
}

bool RailControlHandler::Activate(void* pData) {
  EEntity* pRail = static_cast<EEntity*>(pData);
  // Refused before the base class or any state is touched, so a null rail changes nothing.
  if (!pRail) return false;
  EControlHandler::Activate(pData);
  SetRailslide(pRail);
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (pPhysics) {
    // The rail holds him above its line, off the ground he came from (see
    // PostHandleControls_Internal).
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
    pPhysics->SetStateFlag(PHYSICSSTATE_ONRAIL);
    pPhysics->SetStateFlag(PHYSICSSTATE_RAILHANDLER);
    pPlayer->SetNewActionEx(kAS_Slide, nullptr, true, nullptr);
    // Rails with a fGravityAngle turn his gravity while he slides; Deactivate restores this
    // direction.
    m_vSavedGravityDir = pPhysics->GetGravityDir();
  }
  m_fDesiredHeight = kHEIGHT;
  m_fT = -1.0f;
  m_pTransferTarget = nullptr;
  m_pTumbleAnim = nullptr;
  return true;
}

// Also called when a transfer lands. The defaults are written first so that no setting of the
// previous rail carries over to the new one.
void RailControlHandler::SetRailslide(EEntity* pRail) {
  m_pRail = pRail;
  m_fMinSpeed = kDEFAULT_MIN_SPEED;
  m_fMinSpeedAccel = kDEFAULT_MIN_ACCEL;
  m_fMaxSpeed = kDEFAULT_MAX_SPEED;
  m_fMaxSpeedAccel = kDEFAULT_MAX_ACCEL;
  m_fOneWay = 0.0f;
  m_bLooping = false;
  if (!pRail) return;
  int iLooping = 0;
  pRail->GetValue("bLooping", iLooping);
  m_bLooping = iLooping != 0;
  pRail->GetValue("fMinSpeed", m_fMinSpeed);
  pRail->GetValue("fMaxSpeed", m_fMaxSpeed);
  pRail->GetValue("fMinSpeedAccel", m_fMinSpeedAccel);
  pRail->GetValue("fMaxSpeedAccel", m_fMaxSpeedAccel);
  int iOneWay = 0;
  pRail->GetValue("bOneWay", iOneWay);
  const ELineCollision* pLines = LinesOf(pRail);
  if (iOneWay != 0 && pLines && pLines->NumSegs() > 0) {
    // Downhill: from the higher end toward the lower one.
    const EPhysics* pRailPhysics = pRail->GetPhysics();
    const EMat4 m = pRailPhysics ? pRailPhysics->GetAbsTrans() : EMat4();
    const float fStart = m.TransformPoint(pLines->GetPoints().front()).y;
    const float fEnd = m.TransformPoint(pLines->GetPoints().back()).y;
    // 1 means travel toward rising rail parameters, -1 toward falling ones. A start at height 300
    // and an end at 100 give 1; a negative bOneWay turns that round, making the rail run uphill.
    // The heights are compared after the rail's own transform, since a rotated rail can swap its
    // ends.
    m_fOneWay = fStart > fEnd ? 1.0f : -1.0f;
    if (iOneWay < 0) m_fOneWay = -m_fOneWay;
  }
}

bool RailControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  EPlayerEntity* pPlayer = GetOwner();
  if (EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr) {
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONRAIL);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_RAILHANDLER);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
    pPhysics->SetGravityDir(m_vSavedGravityDir);
  }
  EnableSlideEffects(false);
  m_pRail = nullptr;
  return true;
}

// Called every frame of a slide, so the cue is started or stopped only when its playing state
// differs from the wanted one; otherwise the sound would restart each frame. The script is told on
// every call, even when there is no sound.
void RailControlHandler::EnableSlideEffects(bool bOn) {
  ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr;
  const uint32_t uCue = pSound ? pSound->GetSoundCue("TubeSlide") : 0;
  const bool bPlaying = pSound && uCue && pSound->SoundCueIsPlaying(uCue);
  EPlayerEntity* pPlayer = GetOwner();
  if (EScriptObject* pScript = pPlayer ? pPlayer->GetScriptObject() : nullptr)
    pScript->CallMethodf("setRailFXEnabled", "b", bOn);
  if (!pSound || !uCue || bOn == bPlaying) return;
  if (bOn)
    pSound->PlaySoundCue(uCue, 0, false);
  else
    pSound->StopSoundCue(uCue, 0, 0);
}

// Finds the place on the rail nearest the player and stores it for the rest of the frame. Returns
// false, leaving the stored values as they were, when there is no rail, no segment or nothing
// within kREACH.
bool RailControlHandler::UpdateRailInfo() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  ELineCollision* pLines = LinesOf(m_pRail);
  if (!pPhysics || !pLines || pLines->NumSegs() < 1) return false;
  const EPhysics* pRailPhysics = m_pRail->GetPhysics();
  const EMat4 mInv = pRailPhysics ? pRailPhysics->GetInvTrans() : EMat4();
  // The search starts from the point m_fDesiredHeight below him, where the rail should be, and in
  // the rail's own space. Searching from his body instead could pick a wrong segment where the
  // rail bends or climbs.
  const EVec3 vProbe =
      mInv.TransformPoint(pPhysics->GetAbsPosition() - pPhysics->GetUp() * m_fDesiredHeight);
  int iSeg = 0;
  float fFrac = 0.0f;
  const float fDist = Distance(vProbe, *pLines, iSeg, fFrac, true);
  if (iSeg < 0 || fDist > kREACH) return false;
  m_bSegmentSkipped = pLines->IsSkipped(iSeg);
  m_fT = pLines->GetT((unsigned)iSeg, fFrac);
  // The rail point is the polyline's, where the nearest-point query found
  // the player: the spline's point at the same parameter lies elsewhere
  // along the rail and would drag him back toward its start every frame.
  EVec3 vSplinePoint, vTangent, vUp;
  pLines->ParametricToInfoTCB(m_fT, &vSplinePoint, &vTangent, &vUp);
  m_vRailPoint = pLines->ParametricToPoint(m_fT);
  // Kept at unit length because the slide takes the velocity's projection on it as the speed along
  // the rail.
  m_vRailTangent = vTangent.SafeGetNormal();
  m_vRailUp = vUp;
  const EMat4 m = pRailPhysics ? pRailPhysics->GetAbsTrans() : EMat4();
  m_vSegmentStart = m.TransformPoint(pLines->GetSegmentStart(iSeg));
  m_vRailNormal = pLines->GetSmoothedNormal(m_fT);
  return true;
}

void RailControlHandler::HandleControls_Internal(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  // Buttons are ignored in the middle of a jump or a transfer, so neither can be started twice.
  if (!pPlayer->InAction(kAS_Jump) && !m_pTransferTarget) {
    if (in.m_aButtonPressed[kBUTTON_JUMP]) {
      int iSticky = 1;
      if (m_pRail) m_pRail->GetValue("bSticky", iSticky);
      EVec3 w;
      GetPlayerControlInputWorldSpace(in, w, false, false);
      const float fSide = w.Dot(pPhysics->GetRight());
      // A rail that is not sticky is left by any jump. On a sticky one only a stick held hard to
      // the side leaves it; otherwise he hops and this handler stays in control.
      if (iSticky == 0) {
        Detach(kDETACH_Up);
      } else if (fabsf(fSide) > kSIDE_JUMP_STICK) {
        Detach(fSide > 0.0f ? kDETACH_Right : kDETACH_Left);
      } else {
        pPlayer->SetNewActionEx(kAS_Jump, nullptr, true, nullptr);
      }
    }
    if (in.m_aButtonPressed[kBUTTON_ATTACK]) {
      if (EScriptObject* pScript = pPlayer->GetScriptObject())
        pScript->SendMessagef("MeleePress", pScript, kMESSAGE_Queued, "");
    }
  }
  // Detach above may have just begun a transfer, in which case its first step runs in this same
  // frame.
  if (m_pTransferTarget) HC_DoRailTransfer();
}

void RailControlHandler::PostHandleControls_Internal(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  EVec3 v = pPhysics->GetVelocity();
  if (m_pTransferTarget) return;
  // A skipped segment is a gap in the rail: he drops through it unless he is jumping over it.
  if (!UpdateRailInfo() || (m_bSegmentSkipped && !pPlayer->InAction(kAS_Jump))) {
    Detach(kDETACH_Fall);
    return;
  }
  if (HC_DoHotkeys(in, true)) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  const EVec3 vUp = pPhysics->GetUp();
  const EVec3 vRight = pPhysics->GetRight();

  // Lean into banked rails, the more the faster.
  const float fSpeed2 = v.Dot(v);
  // The sideways part grows with the square of the speed while the gravity part stays constant, so
  // at twice the speed a bank pulls four times as hard on the lean.
  const EVec3 vTilt =
      (vRight * (m_vRailUp.Dot(vRight) * fSpeed2) + pPhysics->GetGravityDir() * -GetPhysicsConstant(PHYSICS_GRAVITY))
          .SafeGetNormal();
  pPlayer->SetDesiredTilt(vTilt, false);

  EVec3 d = m_vRailTangent;
  // The facing counts as 80 units per second of speed, so slow backward drift does not flip the
  // direction. Facing along the rail, drifting back at 50 leaves 30 and keeps it; at 100 the sum
  // is -20 and it flips.
  if ((pPhysics->GetRelVelocity() + pPhysics->GetForward() * kLOOK_AHEAD).Dot(d) < 0.0f) d = -d;
  // On a one-way rail the speed follows the rail's fixed direction, while d still decides which
  // way he faces.
  const EVec3 q = m_fOneWay != 0.0f ? m_vRailTangent * m_fOneWay : d;

  EVec3 w;
  GetPlayerControlInputWorldSpace(in, w, false, false);
  v += vUp * (GetPhysicsConstant(PHYSICS_RailGravity) * dt);
  v += w * (GetPhysicsConstant(PHYSICS_RailAccel) * dt);
  // Projecting on q drops all motion off the rail. The speed then eases toward its limits: at 100,
  // with a minimum of 280 and an acceleration of 700, a 0.02 s frame adds 14. Motion against q is
  // negative and so is pushed up through zero. A limit of 0 is switched off.
  float s = v.Dot(q);
  if (m_fMinSpeed != 0.0f && s < m_fMinSpeed) s += std::min(m_fMinSpeed - s, m_fMinSpeedAccel * dt);
  if (m_fMaxSpeed != 0.0f && s > m_fMaxSpeed) s -= std::min(s - m_fMaxSpeed, m_fMaxSpeedAccel * dt);
  pPhysics->SetRelVelocity(q * s);

  // Turn toward the way of the slide.
  const float fAngle = GetAngleBetween(pPhysics->GetForward(), d, vUp);
  // Turns by a share of the remaining angle: 12 percent in a 0.02 s frame, so 90 degrees shrink by
  // 10.8. The cap at 1 keeps a long frame from turning past the target.
  const float fTurn = fAngle * std::min(1.0f, RailControlDetail::kTURN_RATE * dt);
  if (fTurn != 0.0f) {
    const float r = fTurn * (float)M_PI / 180.0f;
    const EVec3 f = pPhysics->GetForward();
    EVec3 vForward = f * cosf(r) + vUp.Cross(f) * sinf(r);
    if (vForward.Normalize() > 0.0f) pPhysics->SetAbsRotation(vForward.Cross(vUp), vForward, vUp, false);
  }

  // Leans the gravity direction from the rail's normal against the direction of travel, and does
  // so anew each frame because both change along the rail. An angle of 0 leaves gravity alone.
  float fGravityAngle = 0.0f;
  m_pRail->GetValue("fGravityAngle", fGravityAngle);
  if (fGravityAngle != 0.0f) {
    EVec3 g = m_vRailTangent;
    if (g.Dot(pPhysics->GetRelVelocity()) < 0.0f) g = -g;
    pPhysics->SetGravityDir((m_vRailNormal - g * tanf(fGravityAngle * (float)M_PI / 180.0f)).SafeGetNormal());
  }

  const ELineCollision* pLines = LinesOf(m_pRail);
  const float fLength = pLines->ParametricLength();
  // A closed rail wraps its parameter round. On an open one he falls off at either end, already
  // within kEND_MARGIN of it. The return matters: Deactivate clears m_pRail, which the code below
  // depends on.
  if (m_bLooping) {
    if (m_fT < 0.0f) m_fT += fLength;
    if (m_fT > fLength) m_fT -= fLength;
  } else {
    if (m_fT <= 0.0f || m_fT >= fLength) {
      Detach(kDETACH_Fall);
      return;
    }
    float d0 = 0.0f, d1 = 0.0f;
    pLines->GetDistances(m_fT, d0, d1);
    if (d0 < kEND_MARGIN || d1 < kEND_MARGIN) {
      Detach(kDETACH_Fall);
      return;
    }
  }

  if (pPlayer->InAction(kAS_Slide)) HC_DoSlideAnim();

  // Brings him down to kHEIGHT at no more than 500 units per second: from 60, a 0.02 s frame takes
  // off 10. Below kHEIGHT the difference is negative, so subtracting it lifts him straight back: 7
  // gives -3 and then 10.
  const float fGlide = std::min(m_fDesiredHeight - kHEIGHT, kHEIGHT_GLIDE * dt);
  if (pPlayer->InAction(kAS_Jump)) {
    // The jump action outlasts the physics' jumping flag; once that flag clears, the slide resumes
    // and the glide down begins.
    if (!pPhysics->GetStateFlag(PHYSICSSTATE_JUMPING)) {
      pPlayer->SetNewActionEx(kAS_Slide, nullptr, true, nullptr);
      m_fDesiredHeight -= fGlide;
    }
    EnableSlideEffects(false);
  } else {
    m_fDesiredHeight -= fGlide;
    EnableSlideEffects(true);
  }

  pPhysics->SafeSetAbsPosition(m_vRailPoint + vUp * m_fDesiredHeight, 3, false);
  // Read back from where he really ended, so that the next search starts from his true height even
  // if the move was cut short.
  m_fDesiredHeight = (pPhysics->GetAbsPosition() - m_vRailPoint).Dot(vUp);
  // Held over the rail, he stands on no ground. Left set (by a walkable
  // surface his sweep touched), the bit would let the physics' next step
  // snap him down onto a floor within its reach below him; found from
  // there, the rail's nearest point lies back down a climb, and each frame
  // would put him back where he had been: he would stand still on it.
  pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
}

void RailControlHandler::HC_DoSlideAnim() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  ESkelAnim* pPrimary = nullptr;
  ESkelAnim* pSecondary = nullptr;
  LoadAnimPair(pPlayer, false, "Anims/DivuRoz/RailSlideUphill.jan", "Anims/DivuRoz/RailSlide45angle.jan", pPrimary,
               pSecondary, -1.0f);
  if (!pPrimary || !pSecondary) return;
  // Removes the animations listed ahead of the secondary one. The walk stops there, so the
  // secondary and whatever follows it stay.
  if (ESkeleton* pSkeleton = pSecondary->GetSkeleton()) {
    EList<ESkelAnim*>& anims = pSkeleton->GetSkelAnims();
    for (POSITION pos = anims.GetHeadPosition(); pos;) {
      ESkelAnim* pAnim = anims.GetNext(pos);
      if (pAnim == pSecondary) break;
      pAnim->m_bActive = false;
    }
    pSkeleton->removeInactiveSkelAnims();
  }
  pPrimary->SetManualFrame(false);
  // Keeps both animations at the same point of their cycle, so that blending them mixes matching
  // poses.
  pSecondary->SetFramePct(pPrimary->GetFramePct());
  const float a = std::max(-kSLOPE_RANGE, std::min(kSLOPE_RANGE, -GetAngleBetween(m_vRailNormal, pPhysics->GetUp(),
                                                                                    pPhysics->GetRight())));
  // Maps the slope to a weight: -45 degrees gives 0, level gives 0.5 and 45 gives 1. The blend
  // follows at 4 per second, so a full swing takes a quarter of a second and a sudden bend does
  // not snap the pose.
  const float fWeight = (a + kSLOPE_RANGE) / kSLOPE_WIDTH;
  const float dt = m_pGameApp->GetSimDeltaTime();
  pPrimary->SetBlendFactor(Toward(pPrimary->GetBlendFactor(), fWeight, kPRIMARY_BLEND_RATE * dt));
  pSecondary->SetBlendFactor(Toward(pSecondary->GetBlendFactor(), 1.0f, kSECONDARY_BLEND_RATE * dt));
}

void RailControlHandler::Detach(int eKind) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  // A fall is neither a jump nor a chance to transfer: he keeps his velocity, and control passes
  // on at once.
  if (eKind == kDETACH_Fall) {
    if (pPlayer->InAction(kAS_Jump)) {
      pPhysics->AddEffectiveAnimationVelocity();
      pPlayer->SetNewActionEx(kAS_Fall, nullptr, true, nullptr);
    }
    m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
    return;
  }
  // Refreshes m_fT and the tangent, which TryRailTransfer reads.
  const bool bFound = UpdateRailInfo();
  if (!bFound) g_ErrorManager.TraceMessagef(TT_Warning, "!!! Jumping off a nonexistent rail?");
  if (bFound && TryRailTransfer(eKind)) {
    ELoadAnimArgs args;
    m_pTumbleAnim = pPlayer->LoadAnim(
        eKind == kDETACH_Left ? "anims/divuroz/RailTumbleLeft.jan" : "anims/divuroz/RailTumbleRight.jan", 0.0f, false,
        args);
    // Fits the tumble to the flight: 45 frames at 30 per second last 1.5 s, so a transfer of 0.75
    // s plays them at rate 2. This handler stays active until the landing.
    const float fDuration = m_fTransferEnd - m_fTransferStart;
    if (m_pTumbleAnim && fDuration > 0.0f)
      m_pTumbleAnim->SetAnimRate(((float)m_pTumbleAnim->GetLength() / kTUMBLE_FPS) / fDuration);
    return;
  }
  const float fSign = eKind == kDETACH_Right ? 1.0f : (eKind == kDETACH_Left ? -1.0f : 0.0f);
  if (eKind != kDETACH_Up) Detach_DisableAirControl(kNO_STEER);
  Detach_DisableAttach(kNO_ATTACH);
  pPhysics->SetRelVelocity(pPhysics->GetRelVelocity() + pPhysics->GetRight() * (fSign * kSIDE_SPEED));
  pPlayer->SetNewActionEx(kAS_Jump, nullptr, true, nullptr);
  m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
}

// Asks the rail's script for a neighbour twice, from the present spot and from where he would be
// at landing. Both answers must name the same rail. The transfer fields are written only after
// every test has passed, so a refusal leaves no half-started transfer.
bool RailControlHandler::TryRailTransfer(int eKind) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  ELineCollision* pLines = LinesOf(m_pRail);
  EScriptObject* pScript = m_pRail ? m_pRail->GetScriptObject() : nullptr;
  if (eKind == kDETACH_Up || !pPhysics || !pLines || !pScript) return false;
  const bool bLeft = eKind == kDETACH_Left;
  const bool bFacing = pPhysics->GetForward().Dot(m_vRailTangent) > 0.0f;

  float u0 = 0.0f;
  EEntity* pTarget = nullptr;
  if (!pScript->CallMethodf("getSideDismountPos", "iif/fe", bLeft ? 1 : 0, bFacing ? 1 : 0, m_fT, &u0, &pTarget) ||
      !pTarget || !LinesOf(pTarget))
    return false;
  float fJumpTime = -1.0f;
  m_pRail->GetValue("fJumpTime", fJumpTime);
  // Without a time set on the rail, distance over speed gives one. The root shortens long flights,
  // 2.25 s becoming 1.5 s; below 1 s it would lengthen them, hence the test.
  if (fJumpTime <= 0.0f) {
    const float fDistance = (LinesOf(pTarget)->ParametricToPoint(u0) - pPhysics->GetAbsPosition()).Length();
    fJumpTime = fDistance / GetPhysicsConstant(PHYSICS_RailTransferSpeed);
    if (fJumpTime > 1.0f) fJumpTime = sqrtf(fJumpTime);
  }
  // Where the player would be on his own rail at landing: the distance
  // travelled along the rail, turned into the rail's parameter.
  float fBefore = 0.0f, fAfter = 0.0f;
  pLines->GetDistances(m_fT, fBefore, fAfter);
  // At 200 units along the rail and 300 units per second, a jump of 0.5 s gives 350. Moving
  // against the tangent makes the product negative, and the distance shrinks.
  const float t1 =
      pLines->DistanceToParametric(fBefore + pPhysics->GetRelVelocity().Dot(m_vRailTangent) * fJumpTime);
  float u1 = 0.0f;
  EEntity* pTarget2 = nullptr;
  if (!pScript->CallMethodf("getSideDismountPos", "iif/fe", bLeft ? 1 : 0, bFacing ? 1 : 0, t1, &u1, &pTarget2) ||
      !pTarget2 || pTarget2 != pTarget)
    return false;
  const ELineCollision* pTargetLines = LinesOf(pTarget);
  float fFrac = 0.0f;
  // Refuses a landing in a gap of the target rail, where the slide would drop him at once.
  if (pTargetLines->IsSkipped((int)pTargetLines->ParametricToSegment(u1, &fFrac))) return false;
  const float now = (float)ControlActions::SimTime();
  m_fTransferFromT = m_fT;
  m_fTransferToT = t1;
  m_fTargetFromT = u0;
  m_fTargetToT = u1;
  m_fTransferStart = now;
  m_fTransferEnd = now + fJumpTime;
  m_pTransferTarget = pTarget;
  return true;
}

void RailControlHandler::HC_DoRailTransfer() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  ELineCollision* pLines = LinesOf(m_pRail);
  ELineCollision* pTarget = LinesOf(m_pTransferTarget);
  if (!pPhysics || !pLines || !pTarget) return;
  const float now = (float)ControlActions::SimTime();
  const float fDuration = m_fTransferEnd - m_fTransferStart;
  // A transfer without duration counts as finished, which avoids dividing by zero.
  const float f = fDuration > 0.0f ? std::min(1.0f, (now - m_fTransferStart) / fDuration) : 1.0f;
  const float ta = m_fTransferFromT + (m_fTransferToT - m_fTransferFromT) * f;
  const float tb = m_fTargetFromT + (m_fTargetToT - m_fTargetFromT) * f;
  // The product is zero at take-off and landing and negative between them, so with a positive
  // gravity constant he arcs against gravity and meets both rails exactly. Halfway through a 1 s
  // transfer it is an eighth of the constant.
  const float h = GetPhysicsConstant(PHYSICS_GRAVITY) * 0.5f * (now - m_fTransferStart) * (now - m_fTransferEnd);
  EVec3 aSpline, aTangent, aUp, bSpline, bTangent, bUp;
  pLines->ParametricToInfoTCB(ta, &aSpline, &aTangent, &aUp);
  pTarget->ParametricToInfoTCB(tb, &bSpline, &bTangent, &bUp);
  // The rails' points as the slide finds them (see UpdateRailInfo).
  const EVec3 aPoint = pLines->ParametricToPoint(ta);
  const EVec3 bPoint = pTarget->ParametricToPoint(tb);
  const EVec3 vPoint = Lerp(aPoint, bPoint, f) + pPhysics->GetGravityDir() * h;
  const float fSpan = fabsf(fDuration);
  const float k = fSpan > 0.0f ? 1.0f / fSpan : 0.0f;
  // Each tangent is scaled by the parameter covered per second, which gives the speed along that
  // rail. The blend ends on the target's value, so the slide there starts with a fitting velocity.
  pPhysics->SetRelVelocity(Lerp(aTangent * ((m_fTransferToT - m_fTransferFromT) * k),
                                bTangent * ((m_fTargetToT - m_fTargetFromT) * k), f));
  pPhysics->MoveToPosition(vPoint + pPhysics->GetUp() * kHEIGHT, false);
  EnableSlideEffects(false);
  // Landing early, within 30 units, is allowed. Clearing the target hands him back to the sliding
  // code, which finds its own place on the new rail.
  if ((bPoint - vPoint - pPhysics->GetUp() * kHEIGHT).Length() < kTRANSFER_ARRIVED || f >= 1.0f) {
    SetRailslide(m_pTransferTarget);
    m_pTransferTarget = nullptr;
    m_pTumbleAnim = nullptr;
  }
}

void RailControlHandler::DrawDebug(DisplayTextHelper& text) {
  const char* szRail = m_pRail ? m_pRail->GetName() : "";
  // m_fT stands still during a transfer, so the target's name is shown instead.
  if (m_pTransferTarget)
    text.Printf("Rail: %s -> %s", szRail, m_pTransferTarget->GetName());
  else
    text.Printf("Rail: %s (%.1f)", szRail, m_fT);
}

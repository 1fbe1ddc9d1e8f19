/*
 * Runs the player's climbing one frame at a time: probe the wall, pull the player to it, turn the
 * stick into allowed directions, then play an animation or let go. AllowWallAttach is static and
 * judges whether a hold may begin. HC_UpdateClimbState leaves its findings in members that
 * HC_ToWall and HC_GetMove read, so it has to run before them in each frame. The ways off the wall
 * go through Detach, which hands control back to kCONTROL_PLAYER. The last position and facing
 * that still found the wall are kept for recovery when a later probe misses.
 */
#include "Game/WallControlHandler.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Entity/PlayerEntity.h"
#include "Game/Camera.h"
#include "Game/ControlActions.h"
#include "Game/GameApp.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace WallControlDetail {

// The probes start at chest height; the one for a wall to take hold of
// reaches 120 ahead (a little further with the four-sphere shape), the
// climbing ones 140, the side ones 60 aside, the upper one 15 up and the
// lower one 60 down.
const float kCHEST = 75.0f;
const float kATTACH_PROBE = 120.0f;
const float kATTACH_PROBE_EXTRA = 8.0f;
const int kATTACH_PROBE_EXTRA_SPHERES = 4;
const float kCLIMB_PROBE = 140.0f;
const float kSIDE_OFFSET = 60.0f;
const float kUP_OFFSET = 15.0f;
const float kDOWN_OFFSET = 60.0f;
// The stick must push into the wall within 45 degrees.
const float kATTACH_STICK = -0.707f;
// The interpolated normal of a climbable surface, and of any surface the
// centre probe meets.
const unsigned kCLIMB_NORMAL_MASK = 4;
const unsigned kWALL_NORMAL_MASK = 6;
const float kHOLD_RATE = 4.5f;
const float kHOLD_MIN_SPEED = 120.0f;
const float kCLEARANCE = 2.0f;
// At 60 frames a second this allows about 416 degrees a frame, so a turn finishes at once; only a
// frame shorter than 0.0072 seconds can leave a half turn incomplete.
const float kTURN_RATE = 25000.0f;
const float kJUMP_AFTER = 0.6f;
const float kSTEP_OFF = 10.0f;
const float kMOUNT_PAUSE_MS = 300.0f;
const float kNO_ATTACH = 0.5f;
// Left and right mean nothing when the camera looks along the wall.
const float kCAMERA_SIDEWAYS = 0.1736f;
const float kANIM_BLEND = 0.2f;
const float kUP_SECTOR = 60.0f;
const float kDOWN_SECTOR = 120.0f;
const float kSIDE_MIN = 30.0f;
const float kSIDE_MAX = 150.0f;
const float kMOUNT_OUT = 8.0f;
const float kMOUNT_UP = 1.0f;
const unsigned short kMOUNT_TRIES = 2;

}  // namespace WallControlDetail

using namespace WallControlDetail;

bool YawTowards(EMeshEntity* pEntity, const EVec3& vDir, float fRate, float dt) {
  EPhysics* pPhysics = pEntity ? pEntity->GetPhysics() : nullptr;
  if (!pPhysics) return false;
  const EVec3 vUp = pPhysics->GetUp();
  const float fAngle = GetAngleBetween(pPhysics->GetForward(), vDir.SafeGetNormal(), vUp);
  const float fStep = fRate * dt;
  // The turn is clamped to one frame's step in either direction, so a long turn is spread over
  // several calls.
  const float fTurn = std::max(-fStep, std::min(fStep, fAngle));
  if (fTurn != 0.0f) {
    const float r = fTurn * (float)M_PI / 180.0f;
    const EVec3 f = pPhysics->GetForward();
    EVec3 vForward = f * cosf(r) + vUp.Cross(f) * sinf(r);
    // Right is rebuilt as forward cross up to keep the axes consistent, and a forward of zero
    // length is never applied.
    if (vForward.Normalize() > 0.0f) pPhysics->SetAbsRotation(vForward.Cross(vUp), vForward, vUp, false);
  }
  // The comparison is strict: a clamped turn equals the step and gives false, and so does a dt of
  // 0 even when the entity already faces the right way.
  return fStep > fabsf(fTurn);
}

EWallControlHandler::EWallControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

EWallControlHandler::~EWallControlHandler() {}

bool EWallControlHandler::ProbeClimbSurface(EPhysics* pPhysics, ECollide& hit, const EVec3& vStart, float fLength) {
  ECollisionManager* pCM = pPhysics ? pPhysics->GetCollisionManager() : nullptr;
  const bool bHit =
      pCM && pCM->LineCheck(vStart, vStart + pPhysics->GetForward() * fLength, hit, pPhysics->GetOwner(), 0.0f);
  // Callers reuse one record for several probes and read its flags even after a false result, so a
  // miss must not leave the previous probe's flags behind.
  if (!bHit) hit.dwSurfaceFlags = 0;
  return bHit && (hit.dwSurfaceFlags & kSurfaceClimbUDRL) != 0;
}

bool EWallControlHandler::AllowWallAttach(const EVec3& vDir, EPhysics* pPhysics) {
  if (!pPhysics) return false;
  float fLength = kATTACH_PROBE;
  // With four collide spheres the reach becomes 128 instead of 120.
  if (pPhysics->GetNumCollideSpheres() == kATTACH_PROBE_EXTRA_SPHERES) fLength += kATTACH_PROBE_EXTRA;
  if (!pPhysics->GetStateFlag(PHYSICSSTATE_HITCLIMBWALL)) return false;
  ECollide hit;
  hit.InitFor(pPhysics->GetOwner(), nullptr);
  if (!ProbeClimbSurface(pPhysics, hit, pPhysics->GetAbsPosition() + pPhysics->GetUp() * kCHEST, fLength))
    return false;
  // vDir has to be about unit length: a full push straight in gives -1 and passes, while a
  // half-length one gives -0.5 and is refused.
  if (vDir.Dot(hit.vNormal) < kATTACH_STICK) return true;
  EVec3 n;
  // A triangle whose flat normal fails gets a second chance with its interpolated normal, which
  // can differ where the surface is smoothed.
  return hit.IsTriangleHit() && hit.GetInterpolatedNormal(kCLIMB_NORMAL_MASK, n, nullptr) &&
         vDir.Dot(n) < kATTACH_STICK;
}

bool EWallControlHandler::Activate(void* pData) {
  EControlHandler::Activate(pData);
  ControlsNeedBothHands(true);
  if (EPlayerEntity* pPlayer = GetOwner()) pPlayer->SetNewActionEx(kAS_Wall_Still, nullptr, true, nullptr);
  // The zero vector stands for "no good position yet"; HandleControls_Internal tests for it before
  // moving the player back.
  m_vLastGoodPosition = EVec3(0.0f, 0.0f, 0.0f);
  m_vLastGoodForward = EVec3(1.0f, 0.0f, 0.0f);
  m_bFaced = false;
  m_bOnWall = m_bCanLeft = m_bCanRight = m_bCanUp = m_bCanDown = false;
  return true;
}

bool EWallControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  ControlsNeedBothHands(false);
  EPlayerEntity* pPlayer = GetOwner();
  if (EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr) {
    // AllowWallAttach requires this flag, so after leaving the wall a new hold has to wait until
    // the flag is set again.
    pPhysics->UnsetStateFlag(PHYSICSSTATE_HITCLIMBWALL);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONCLIMBWALL);
  }
  return true;
}

void EWallControlHandler::HC_UpdateClimbState() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  ECollide hit;
  hit.InitFor(pPlayer, nullptr);
  const EVec3 o = pPhysics->GetAbsPosition() + pPhysics->GetUp() * kCHEST;
  m_bCanLeft = ProbeClimbSurface(pPhysics, hit, o - pPhysics->GetRight() * kSIDE_OFFSET, kCLIMB_PROBE);
  m_bCanRight = ProbeClimbSurface(pPhysics, hit, o + pPhysics->GetRight() * kSIDE_OFFSET, kCLIMB_PROBE);
  m_bCanUp = ProbeClimbSurface(pPhysics, hit, o + pPhysics->GetUp() * kUP_OFFSET, kCLIMB_PROBE);
  // Reads the record of the upper probe just made, 90 above the player's position. The hang flag
  // counts even if that surface is not climbable, so an edge can be mounted when m_bCanUp is
  // false.
  m_bCanTopMount = (hit.dwSurfaceFlags & kSurfaceHang) != 0 && hit.IsTriangleHit();
  // The triangle must be taken here, because the next probe writes to the same record.
  if (m_bCanTopMount) m_TopMountTri = hit.GetCollidePoly();
  m_bCanDown = ProbeClimbSurface(pPhysics, hit, o - pPhysics->GetUp() * kDOWN_OFFSET, kCLIMB_PROBE);
  hit.pMesh = nullptr;
  // The centre probe comes last so that the record still holds its contact and normal for the
  // lines below. After a miss those values mean nothing, and HC_ToWall must not be run on them.
  m_bOnWall = ProbeClimbSurface(pPhysics, hit, o, kCLIMB_PROBE);
  m_vContact = hit.vEnd;
  m_vWallNormal = hit.vNormal;
  EVec3 n;
  if (m_bOnWall && hit.IsTriangleHit() && hit.GetInterpolatedNormal(kWALL_NORMAL_MASK, n, nullptr)) m_vWallNormal = n;
}

void EWallControlHandler::HC_ToWall(float dt) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  const EVec3 vUp = pPhysics->GetUp();
  // Dropping the part of the normal along up keeps the clearance level, so a leaning wall does not
  // push the player up or down.
  const EVec3 n = (m_vWallNormal - vUp * m_vWallNormal.Dot(vUp)).SafeGetNormal();
  const float r = pPhysics->GetCollideSphere(0)->radius + kCLEARANCE;
  // The contact was found at chest height, so it is lowered by the same 75 to compare with the
  // player's position, then moved out by the first sphere's radius plus 2.
  const EVec3 h = m_vContact - vUp * kCHEST + n * r;
  EVec3 v = h - pPhysics->GetAbsPosition();
  const float d = v.Normalize();
  // Speed grows with distance but has a floor, and the step never overshoots. At 60 frames a
  // second, 10 away moves 2 (120 a second) and 40 away moves 3 (180 a second).
  const float s = std::min(d, std::max(kHOLD_RATE * d, kHOLD_MIN_SPEED) * dt);
  if (s > 0.0f) {
    EPhysics::ECollideEx move(pPlayer);
    const EVec3 vFrom = pPhysics->GetAbsPosition();
    move.InitSegment(vFrom, vFrom + v * s);
    // The move is swept and slides along obstacles, so the player ends at move.vEnd, which may
    // fall short of the wanted point.
    pPhysics->CollideWithSlide(kCOLLIDE_Slide, move, false);
    pPhysics->SafeSetAbsPosition(move.vEnd, 3, false);
  }
  // The direction is taken after the move, from the new position. Once set, m_bFaced stays true
  // until the next Activate.
  if (YawTowards(pPlayer, (m_vContact - vUp * kCHEST) - pPhysics->GetAbsPosition(), kTURN_RATE, dt)) m_bFaced = true;
}

void EWallControlHandler::HC_GetMove(const Input& in, bool& bUp, bool& bDown, bool& bLeft, bool& bRight,
                                     bool& bTop) {
  bUp = bDown = bLeft = bRight = bTop = false;
  EVec3 v(0.0f, 0.0f, 0.0f);
  GetPlayerControlInput(in, v, false);
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (v != EVec3(0.0f, 0.0f, 0.0f) && pPhysics) {
    const float yaw = v.CartesianToEuler().y;
    // The sectors overlap to give diagonals: a yaw of 45 is up and left, 90 is left alone, and
    // -135 is down and right.
    bUp = yaw > -kUP_SECTOR && yaw < kUP_SECTOR;
    bDown = yaw > kDOWN_SECTOR || yaw < -kDOWN_SECTOR;
    bLeft = yaw > kSIDE_MIN && yaw < kSIDE_MAX;
    bRight = yaw > -kSIDE_MAX && yaw < -kSIDE_MIN;
    ECamera* pCamera = m_pGameApp ? m_pGameApp->GetCurrentCamera() : nullptr;
    // Near 1 the camera looks the same way as the player; below zero it faces him, so left and
    // right are swapped to match the screen. Without a camera no swap is made.
    const float c = pCamera ? pCamera->GetRightVector().Dot(pPhysics->GetRight()) : 1.0f;
    if (fabsf(c) < kCAMERA_SIDEWAYS)
      bLeft = bRight = false;
    else if (c < 0.0f)
      std::swap(bLeft, bRight);
  }
  // Must be worked out before bUp is masked by m_bCanUp, or an edge with nothing climbable above
  // it could not be mounted.
  bTop = m_bCanTopMount && bUp;
  bUp = bUp && m_bCanUp;
  bDown = bDown && m_bCanDown;
  bLeft = bLeft && m_bCanLeft;
  bRight = bRight && m_bCanRight;
}

const char* EWallControlHandler::HC_DoMove(bool bUp, bool bDown, bool bLeft, bool bRight) {
  EPlayerEntity* pPlayer = GetOwner();
  if (!pPlayer) return nullptr;
  if (!bUp && !bDown && !bLeft && !bRight) {
    EMesh* pMesh = pPlayer->GetMesh();
    if (pMesh && pMesh->HasSkeleton()) {
      EList<ESkelAnim*>& anims = pMesh->GetSkeleton(0)->GetSkelAnims();
      for (POSITION pos = anims.GetHeadPosition(); pos;) {
        ESkelAnim* pAnim = anims.GetNext(pos);
        // The prefix matches in any letter case and covers the climbing animations named below,
        // which may still be on the skeleton when the stick is released.
        if (pAnim->GetName() && strncasecmp(pAnim->GetName(), "net", 3) == 0)
          pAnim->ConvertTransMode(TRANS_STRIPTRANS, false);
      }
    }
    pPlayer->SetNewActionEx(kAS_Wall_Still, nullptr, true, nullptr);
    return nullptr;
  }
  // Right is the default because the case of no direction has already returned. Diagonals are
  // tested first, since a plain up or down test would also match them.
  const char* szAnim = "netRt.jan";
  if (bUp && bRight)
    szAnim = "netUpRt.jan";
  else if (bUp && bLeft)
    szAnim = "netUpLf.jan";
  else if (bDown && bRight)
    szAnim = "netDnRt.jan";
  else if (bDown && bLeft)
    szAnim = "netDnLf.jan";
  else if (bUp)
    szAnim = "netUp.jan";
  else if (bDown)
    szAnim = "netDn.jan";
  else if (bLeft)
    szAnim = "netLf.jan";
  // Loading only on a change keeps the current animation from being started again every frame
  // while the stick is held.
  if (!pPlayer->IsPlayingAnim(szAnim)) {
    char szPath[128];
    snprintf(szPath, sizeof(szPath), "anims/divuroz/%s", szAnim);
    ELoadAnimArgs args;
    args.m_iStackPos = 0;
    pPlayer->LoadAnim(szPath, kANIM_BLEND, true, args);
  }
  pPlayer->SetNewActionEx(kAS_Wall_Move, nullptr, true, nullptr);
  return szAnim;
}

void EWallControlHandler::HandleControls_Internal(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  pPlayer->ResetIdleAnimationTimer();
  pPhysics->SetStateFlag(PHYSICSSTATE_ONCLIMBWALL);
  if (pPlayer->InAction(kAS_Stand)) {
    Detach(true, false);
    return;
  }
  if (ControlsTemporarilyPaused()) return;
  // Button 0 is ignored for the first 0.6 seconds, so a press made while taking hold does not
  // throw the player off again; button 1 works at once.
  if ((in.m_aButtonPressed[0] && (float)ControlActions::SimTime() - m_fActivateTime > kJUMP_AFTER) || in.m_aButtonPressed[1]) {
    Detach(true, true);
    return;
  }
  HC_UpdateClimbState();
  if (!m_bOnWall) {
    // Going back needs both a finished turn to the wall and a stored position; without either one
    // the hold never properly began, and the player lets go.
    if (!m_bFaced || m_vLastGoodPosition == EVec3(0.0f, 0.0f, 0.0f)) {
      Detach(true, false);
      return;
    }
    // Off the climbable surface: back to where the player last held on.
    pPlayer->SetNewActionEx(kAS_Wall_Still, nullptr, true, nullptr);
    pPhysics->SetAbsPosition(m_vLastGoodPosition, true);
    YawTowards(pPlayer, m_vLastGoodForward, kTURN_RATE, dt);
    return;
  }
  // Stored before HC_ToWall moves the player, so this is the very place and facing from which the
  // centre probe found the wall.
  m_vLastGoodPosition = pPhysics->GetAbsPosition();
  m_vLastGoodForward = pPhysics->GetForward();
  HC_ToWall(dt);
  bool bUp, bDown, bLeft, bRight, bTop;
  HC_GetMove(in, bUp, bDown, bLeft, bRight, bTop);
  if (bTop) {
    const EPlayerPhysics* pPlayerPhysics = dynamic_cast<const EPlayerPhysics*>(pPhysics);
    EVec3 vFree;
    // If no free spot is found the player stays on the wall with no new animation, and the mount
    // is tried again on the next frame that still asks for it.
    if (!pPlayerPhysics ||
        !pPhysics->FindSafePosition(
            vFree, pPlayerPhysics->AlignToTriangleTop(m_TopMountTri, kMOUNT_OUT, kMOUNT_UP, -1.0f), kMOUNT_TRIES,
            true, &pPhysics->GetAbsTrans())) {
      g_ErrorManager.TraceMessagef(TT_Developer1, "Couldn't find wall top-mount position");
      return;
    }
    // The old position has to be saved before the jump to the top, because AdjustAnims needs it
    // afterwards.
    const EVec3 vOld = pPhysics->GetAbsPosition();
    pPhysics->SafeSetAbsPosition(vFree, 3, false);
    AdjustAnims(vOld);
    pPlayer->SetNewActionEx(kAS_Climb_Ledge, nullptr, true, nullptr);
    if (ESoundManager* pSound = m_pGameApp->m_pSoundManager)
      pPlayer->PlaySoundCue(pSound->GetSoundCue("ledge_climb"), false, false);
    Detach(false, false);
    // The tick is in milliseconds: a mount at 10 seconds gives 10300.
    m_dwControlResumeTick = (float)(ControlActions::SimTime() * 1000.0) + kMOUNT_PAUSE_MS;
    return;
  }
  // bDown is already masked by m_bCanDown, so stepping off needs climbable surface at the lower
  // probe, 15 above the player's position, as well as ground closer than 10.
  if (bDown && pPhysics->GetGroundDist() < kSTEP_OFF) {
    pPlayer->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
    Detach(true, false);
    return;
  }
  HC_DoMove(bUp, bDown, bLeft, bRight);
}

// The jump and the attach block are applied while this mode still has control, and the switch to
// kCONTROL_PLAYER comes last. Callers must do no more climbing work after it. The top mount passes
// false for both flags, so it neither jumps nor blocks a new hold.
void EWallControlHandler::Detach(bool bDisableAttach, bool bJumpBack) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (bJumpBack && pPhysics) {
    Detach_JumpBackwards();
    Detach_DisableAirControl(0.0f);
    pPhysics->AddEffectiveAnimationVelocity();
  }
  if (bDisableAttach) Detach_DisableAttach(kNO_ATTACH);
  if (m_pGameApp) m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
}

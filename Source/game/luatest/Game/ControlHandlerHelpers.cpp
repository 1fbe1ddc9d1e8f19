// What the modes share to move and animate the player: hand-blended
// animation pairs, keeping the skeleton in place across a move, gliding to
// a point or a line, frame tables, the jump sound and the timed locks that
// follow leaving a prop.
#include <algorithm>

#include "Entity/PlayerEntity.h"
#include "Game/ControlActions.h"
#include "Game/ControlHandler.h"
#include "Game/GameApp.h"
#include "Game/PlayerControlHandler.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Quaternion.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace ControlHandlerHelpers {

// Repeated pair loads leave older animations behind; above this many the
// priority-0 ones are pruned.
const int kMAX_PAIR_ANIMS = 6;
// Below this speed interpToPosition takes a fraction per second.
const float kINTERP_RATE_LIMIT = 30.0f;
// The backward jump off a prop, in the player's own frame (+z forward).
const float kJUMPBACK_UP = 800.0f;
// Kept positive; Detach_JumpBackwards negates it, since +z is forward.
const float kJUMPBACK_BACK = 300.0f;
const float kJUMPBACK_NO_STEER = 0.6f;
// Delay and window add up to the 0.6 seconds without steering: the second jump is open from 0.1 to
// 0.6 seconds after the leap, and steering comes back as it closes.
const float kJUMPBACK_DOUBLE_DELAY = 0.1f;
const float kJUMPBACK_DOUBLE_WINDOW = 0.5f;

using ControlActions::SimTime;

// Folds a missing entity, mesh or skeleton into one null result, so callers test only the
// skeleton.
ESkeleton* FirstSkeleton(EMeshEntity* pEntity) {
  EMesh* pMesh = pEntity ? pEntity->GetMesh() : nullptr;
  return pMesh && pMesh->HasSkeleton() ? pMesh->GetSkeleton(0) : nullptr;
}

// Loads one animation of a pair; a new one starts at the fraction.
ESkelAnim* LoadPairAnim(EMeshEntity* pEntity, const char* szFile, int iStackPos, float fFramePct) {
  ELoadAnimArgs args;
  bool bRestacked = false;
  args.m_iStackPos = iStackPos;
  args.m_pbRestacked = &bRestacked;
  ESkelAnim* pAnim = pEntity->LoadAnim(szFile, 0.0f, true, args);
  // An animation reported as restacked was already there and keeps its frame, so asking for the
  // same pair again does not restart it. A negative fraction leaves the starting frame to
  // LoadAnim.
  if (pAnim && !bRestacked && fFramePct >= 0.0f) pAnim->SetFramePct(fFramePct);
  return pAnim;
}

}  // namespace ControlHandlerHelpers

using namespace ControlHandlerHelpers;

void EControlHandler::LoadAnimPair(EMeshEntity* pEntity, bool bManualFrame, const char* szPrimary,
                                   const char* szSecondary, ESkelAnim*& pPrimary, ESkelAnim*& pSecondary,
                                   float fFramePct) {
  // Cleared first, so that after an early return or a failed load the caller sees null and not a
  // pointer from an earlier pair.
  pPrimary = nullptr;
  pSecondary = nullptr;
  if (!pEntity || !szPrimary) return;
  if (ESkeleton* pSkeleton = FirstSkeleton(pEntity)) {
    EList<ESkelAnim*>& anims = pSkeleton->GetSkelAnims();
    if (anims.GetCount() > kMAX_PAIR_ANIMS) {
      POSITION pos = anims.GetHeadPosition();
      // Steps over the head entry, which is therefore never pruned, whatever its priority.
      if (pos) anims.GetNext(pos);
      while (pos) {
        ESkelAnim* pAnim = anims.GetNext(pos);
        if (pAnim->GetPriority() == 0) pAnim->m_bActive = false;
      }
      // Removal waits until the walk is over, because taking entries out during it could
      // invalidate pos.
      pSkeleton->removeInactiveSkelAnims();
    }
  }
  if (szSecondary) pSecondary = LoadPairAnim(pEntity, szSecondary, 1, fFramePct);
  pPrimary = LoadPairAnim(pEntity, szPrimary, 0, fFramePct);
  // Manual blending and manual frames are set only when both halves loaded; a primary on its own
  // is left to play normally, as nobody would be blending it against a partner.
  if (pPrimary && pSecondary) {
    pPrimary->SetManualBlend(true);
    pSecondary->SetManualBlend(true);
    if (bManualFrame) {
      pPrimary->SetManualFrame(true);
      pSecondary->SetManualFrame(true);
    }
  }
}

// Searches from the tail, so of several animations with the same priority the one nearest the end
// of the list is returned.
ESkelAnim* EControlHandler::GetCurrentAnim(int iPriority) const {
  ESkeleton* pSkeleton = FirstSkeleton(GetOwner());
  if (!pSkeleton) return nullptr;
  EList<ESkelAnim*>& anims = pSkeleton->GetSkelAnims();
  for (POSITION pos = anims.GetTailPosition(); pos;) {
    ESkelAnim* pAnim = anims.GetPrev(pos);
    if (pAnim->GetPriority() == iPriority) return pAnim;
  }
  return nullptr;
}

bool EControlHandler::IsPowerAllowed(int iPower) {
  (void)iPower;
  return true;
}

// Call this after the player has been moved, with the world position from before the move. The old
// position is expressed in the new local frame and added to the roots, which cancels the move for
// the skeleton. An unrotated player moved from x = 0 to x = 10 gives d = (-10, 0, 0), so the body
// stays where it was drawn.
void EControlHandler::AdjustAnims(const EVec3& vOldPosition) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  ESkeleton* pSkeleton = FirstSkeleton(pPlayer);
  if (!pPhysics || !pSkeleton) return;
  const EVec3 d = pPhysics->GetInvTrans().TransformPoint(vOldPosition);
  EList<ESkelAnim*>& anims = pSkeleton->GetSkelAnims();
  for (POSITION pos = anims.GetHeadPosition(); pos;) anims.GetNext(pos)->AddRootPosition(d);
  // The root joint gets the same shift as the animations, so the current pose agrees with them
  // when Transform rebuilds the skeleton.
  if (EJoint* pRoot = pSkeleton->GetRootJoint()) pRoot->m_vLocalPosition += d;
  pSkeleton->Transform();
}

// For moves that also turn the player; the version above corrects position only. It too must run
// after the move, with the old transform passed in. If the player turned 90 degrees on the spot, R
// turns the roots 90 degrees back.
void EControlHandler::AdjustAnims(const EMat4& mOldTrans) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  ESkeleton* pSkeleton = FirstSkeleton(pPlayer);
  if (!pPhysics || !pSkeleton) return;
  // A * B applies B first: R takes the old frame into the world, then
  // into the new frame, after the root's own placement.
  const EMat4 R = pPhysics->GetInvTrans() * mOldTrans;
  EList<ESkelAnim*>& anims = pSkeleton->GetSkelAnims();
  for (POSITION pos = anims.GetHeadPosition(); pos;) {
    ESkelAnim* pAnim = anims.GetNext(pos);
    const EMat4 root = R * EMat4(pAnim->GetRootRotation(), pAnim->GetRootPosition());
    pAnim->SetRootRotation(EQuat(root));
    pAnim->SetRootPosition(root.GetTranslation());
  }
  if (EJoint* pRoot = pSkeleton->GetRootJoint()) {
    const EMat4 root = R * EMat4(pRoot->m_qLocalRotation, pRoot->m_vLocalPosition);
    pRoot->m_qLocalRotation = EQuat(root);
    pRoot->m_vLocalPosition = root.GetTranslation();
  }
  pSkeleton->Transform();
}

void EControlHandler::interpToPosition(const EVec3& vTarget, float fSpeed, bool bSafe) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  const EVec3 vPos = pPhysics->GetAbsPosition();
  EVec3 vDir = vTarget - vPos;
  // Normalize leaves a unit direction in vDir and returns the former length. A zero length has no
  // direction, so the method stops there.
  const float fDist = vDir.Normalize();
  if (fDist == 0.0f) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  // Both forms are capped so that a long frame cannot overshoot. With dt = 0.02 and 100 units to
  // go, a speed of 5 covers a tenth of the way, 10 units, and slows as the target nears; a speed
  // of 300 covers a steady 6 units.
  const float fStep = fSpeed < kINTERP_RATE_LIMIT ? std::min(fSpeed * dt, 1.0f) * fDist : std::min(fSpeed * dt, fDist);
  const EVec3 vNew = vPos + vDir * fStep;
  if (bSafe)
    pPhysics->SafeSetAbsPosition(vNew, 3, false);
  else
    pPhysics->SetAbsPosition(vNew, false);
}

// Returns the distance from the line as it was before this step, so a caller can tell how far off
// the player was. Without physics it gives 0, the same as being on the line.
float EControlHandler::interpToLine(const EVec3& vPoint, const EVec3& vDir, float fSpeed, bool bSafe) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return 0.0f;
  const EVec3 vPos = pPhysics->GetAbsPosition();
  const float fLen2 = vDir.Dot(vDir);
  // A line without a direction is its point.
  const float t = fLen2 > 0.0f ? (vPos - vPoint).Dot(vDir) / fLen2 : 0.0f;
  // Dividing by the squared length means vDir need not be a unit vector. With vDir (0, 0, 2) and
  // the player at (3, 0, 4) from vPoint, t is 8 / 4 = 2, the nearest point is (0, 0, 4) and the
  // distance 3. The line has no ends, as t is not clamped.
  const EVec3 vNearest = vPoint + vDir * t;
  const float fDist = (vPos - vNearest).Length();
  interpToPosition(vNearest, fSpeed, bSafe);
  return fDist;
}

// Turns a value into a fractional index into an ascending table ended by -1, which therefore
// cannot be an entry. With {0, 10, 30, -1}, 20 lies halfway between entries 1 and 2 and gives 1.5;
// 45 is past the end and gives the last index, 2. Values below the first entry give 0.
float EControlHandler::LookupFrame(float fValue, const float* pTable) {
  if (!pTable || pTable[0] == -1.0f || fValue < pTable[0]) return 0.0f;
  int i = 1;
  for (; pTable[i] != -1.0f; ++i) {
    if (pTable[i] > fValue) {
      // The earlier tests ensure that the previous entry is not above fValue and this one is, so
      // the divisor is greater than zero.
      float fFraction = (fValue - pTable[i - 1]) / (pTable[i] - pTable[i - 1]);
      fFraction = std::max(0.0f, std::min(1.0f, fFraction));
      return (float)(i - 1) + fFraction;
    }
  }
  return (float)(i - 1);
}

void EControlHandler::playJumpSound() {
  EPlayerEntity* pPlayer = GetOwner();
  EScriptObject* pScript = pPlayer ? pPlayer->GetScriptObject() : nullptr;
  if (pScript) pScript->CallMethodf("onJumpSound", "");
}

// The window is stored on the on-foot handler, whichever mode calls this, in absolute simulation
// seconds. At time 12 with a delay of 0.1 and a window of 0.5 it runs from 12.1 to 12.6.
void EControlHandler::EnableDoubleJump(float fDelay, float fWindow) {
  if (!gGameApp) return;
  EPlayerControlHandler* pFoot = dynamic_cast<EPlayerControlHandler*>(gGameApp->GetControlHandler(kCONTROL_PLAYER));
  if (!pFoot || pFoot->Type() != kCONTROL_PLAYER) return;
  const float now = (float)SimTime();
  pFoot->m_fDoubleJumpFrom = now + fDelay;
  pFoot->m_fDoubleJumpUntil = now + fDelay + fWindow;
}

void EControlHandler::Detach_DisableControl(float fSeconds) {
  // An absolute time in milliseconds: at 12 seconds, a lock of 0.5 gives 12500. A new call
  // replaces the old time, so a shorter lock can end a longer one early.
  m_dwControlResumeTick = (float)(SimTime() * 1000.0) + 1000.0f * fSeconds;
}

void EControlHandler::Detach_DisableAirControl(float fSeconds) { DisableAirControl(fSeconds); }

void EControlHandler::Detach_DisableAttach(float fSeconds) {
  EPlayerEntity* pPlayer = GetOwner();
  if (pPlayer && pPlayer->GetPhysics()) pPlayer->GetPhysics()->SetNoAttachTime(fSeconds);
}

void EControlHandler::Detach_IgnoreEntity(EEntity* pEntity, float fSeconds) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  pPhysics->SetCollideIgnoreEntity(pEntity, fSeconds);
  // Ignoring the entity covers contacts to come; the one already recorded has to be cleared
  // separately, or the prop just left would still count as touched.
  pPhysics->SetCollidedWithEntity(nullptr);
}

void EControlHandler::Detach_JumpBackwards() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  Detach_DisableAirControl(kJUMPBACK_NO_STEER);
  // The leap is given in the player's frame and must be turned into the world's. A player facing
  // world +z gets (0, 800, -300).
  pPhysics->ApplyVelocity(pPhysics->GetAbsTrans().Mul3Vec3(EVec3(0.0f, kJUMPBACK_UP, -kJUMPBACK_BACK)));
  pPlayer->SetNewActionEx(kAS_Fall, nullptr, true, nullptr);
  EnableDoubleJump(kJUMPBACK_DOUBLE_DELAY, kJUMPBACK_DOUBLE_WINDOW);
}

// Tests a spot given in the player's own frame, keeping the player's rotation. Only a copy of the
// transform is shifted, so the player does not move. Without physics the answer is false, as for a
// free spot.
bool EControlHandler::IsOwnerObstructed(const EVec3& vLocalOffset) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return false;
  EMat4 m = pPhysics->GetAbsTrans();
  m.SetTranslation(m.TransformPoint(vLocalOffset));
  return pPhysics->PointCheck(m, nullptr, nullptr);
}

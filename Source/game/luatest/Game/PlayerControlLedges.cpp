// The on-foot mode's ledges: dropping to a hang from above, grabbing an
// edge from below, the short grab movement to the hanging place, shimmying
// along the edge, climbing up and letting go. The hanging place comes from
// the top edge of the wall triangle the player holds.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PsiBlastManager.h"
#include "Game/Camera.h"
#include "Game/ControlActions.h"
#include "Game/GameApp.h"
#include "Game/PlayerControlHandler.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Intersect.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace PlayerLedgeDetail {

// Where the player hangs and where he ends a climb, from the held edge.
const float kHANG_OUT = 45.0f;
const float kHANG_DOWN = -150.0f;
const float kCLIMB_OUT = 7.0f;
const float kCLIMB_UP = 1.0f;
const float kEDGE_MARGIN = 25.0f;
// The grab movement: arrived within kGRAB_ARRIVED, given up after
// kGRAB_MAX_TIME; moving away from a point kGRAB_NEAR or more away lets go
// and blocks attaching for kGRAB_BLOCK.
const float kGRAB_SPEED = 10.0f;
const float kGRAB_ARRIVED = 4.0f;
const float kGRAB_NEAR = 15.0f;
const float kGRAB_MAX_TIME = 1.0f;
const float kGRAB_BLOCK = 0.5f;
const float kGRAB_PAUSE_MS = 300.0f;
// Buttons count as held above this value.
const int kBUTTON_HELD = 64;
const float kSIDE_STICK = 0.7f;
// Jump while hanging lets go when the stick pushes away from the wall by
// more than 30 degrees from along it, and climbs otherwise. (By the sign of
// the push alone, a sideways stick, a shimmy key, climbed or let go by a
// degree of the camera's turn either way: Space during a shimmy dropped him
// as often as it climbed.)
const float kAWAY_FROM_WALL = -0.5f;
const float kINTERRUPT_DROP = 0.5f;
const float kINTERRUPT_POSE = 0.0f;
const size_t kANIM_PREFIX = 18;
// The stick's heading (degrees, 0 forward, +90 left) picks a shimmy side.
const float kSHIMMY_MIN = 30.0f;
const float kSHIMMY_MAX = 150.0f;
// The camera looks at the player's front below this (right against right).
const float kCAMERA_FACING = -0.24f;
// A side face may turn at most 35 degrees away from the front one.
const float kSIDE_FACE_COS = 0.81915f;
const float kPRESS_SPEED = 10.0f;
const float kTURN_RATE = 4.0f;
const float kTURN_MIN = 10.0f;
const float kHEIGHT_SPEED = 10.0f;
const float kTHIRD = 0.33333f;
// The hand probes: from 125 up, 132 ahead; the side ones 62 along the
// diagonal, then bent back toward the centre line.
const float kPROBE_UP = 125.0f;
const float kFRONT_REACH = 132.0f;
const float kSIDE_REACH = 62.0f;
const float kDIAGONAL = 0.7072f;

using ControlActions::SimTime;

using ControlActions::In;
using ControlActions::InAny;

bool InHangingAction(const EPlayerEntity* pPlayer) {
  return InAny(pPlayer, {kAS_Hang_Ledge, kAS_Hang_Dismount, kAS_Hang_Still, kAS_Hang_Shimmy_L, kAS_Hang_Shimmy_R});
}

// A point of the player's own frame (+x left, +y up, +z ahead) in the world.
EVec3 PlayerPoint(const EPhysics* pPhysics, const EVec3& v) {
  return pPhysics->GetAbsPosition() - pPhysics->GetRight() * v.x + pPhysics->GetUp() * v.y +
         pPhysics->GetForward() * v.z;
}

using ControlActions::TurnAboutUp;

// The name of the newest animation of the player's skeleton, or "".
const char* CurrentAnimName(EPlayerEntity* pPlayer) {
  EMesh* pMesh = pPlayer ? pPlayer->GetMesh() : nullptr;
  if (!pMesh || pMesh->GetNumSkeletons() == 0) return "";
  EList<ESkelAnim*>& anims = pMesh->GetSkeleton(0)->GetSkelAnims();
  POSITION pos = anims.GetTailPosition();
  if (!pos) return "";
  const char* szName = anims.GetPrev(pos)->GetName();
  return szName ? szName : "";
}

bool AnimStartsWith(EPlayerEntity* pPlayer, const char* szPrefix) {
  return strncasecmp(CurrentAnimName(pPlayer), szPrefix, kANIM_PREFIX) == 0;
}

void QueueToEntityScript(EEntity* pEntity, EPlayerEntity* pPlayer, const char* szMessage) {
  EScriptObject* pScript = pEntity ? pEntity->GetScriptObject() : nullptr;
  if (pScript) pScript->SendMessagef(szMessage, pPlayer ? pPlayer->GetScriptObject() : nullptr, kMESSAGE_Queued, "");
}

void LedgeStandDown(GameApp* pApp) {
  if (pApp && pApp->m_pPsiBlastManager) pApp->m_pPsiBlastManager->StandDown();
}

// A line check for a hang edge from a to b, ignoring the player.
bool LedgeProbe(EPlayerEntity* pPlayer, const EVec3& a, const EVec3& b, ECollide& hit) {
  EDomain* pDomain = pPlayer->GetOwnerDomain();
  if (!pDomain || !pDomain->LineCheck(a, b, hit, pPlayer, 0.0f)) return false;
  return (hit.dwSurfaceFlags & kSurfaceHang) != 0 && hit.IsTriangleHit();
}

// The held edge of the hit triangle, the point of it nearest to the hit and
// the wall's normal.
void LedgeFromHit(const EPlayerPhysics* pPhysics, const ECollide& hit, ESeg3* pSeg, EVec3& vPoint, EVec3& vNormal) {
  vNormal = hit.vNormal;
  const ESeg3 top = pPhysics->GetTriangleTop(hit.GetCollidePoly());
  float t = 0.0f;
  TWMath::Distance(hit.vEnd, top, &t);
  vPoint = top.start + top.dir * t;
  if (pSeg) *pSeg = top;
}

}  // namespace PlayerLedgeDetail

using namespace PlayerLedgeDetail;

void EPlayerControlHandler::CleanupReferences() {
  EControlHandler::CleanupReferences();
  // The grab movement follows its ledge's entity: without it, it ends
  // where the player is.
  if (m_pLedgeEntity && m_pLedgeEntity->IsDead()) {
    m_pLedgeEntity = nullptr;
    m_fLedgeGrabTime = 0.0f;
  }
}

EVec3 EPlayerControlHandler::FindLedgePosition(bool bClimb, EVec3* pvFace) {
  EPlayerEntity* pPlayer = GetOwner();
  const EPlayerPhysics* pPhysics = pPlayer ? dynamic_cast<const EPlayerPhysics*>(pPlayer->GetPhysics()) : nullptr;
  if (!pPhysics) return EVec3(0.0f, 0.0f, 0.0f);
  const ETri3& tri = pPhysics->GetCollidePoly();
  if (bClimb) return pPhysics->AlignToTriangleTop(tri, kCLIMB_OUT, kCLIMB_UP, kEDGE_MARGIN);
  const EVec3 vHang = pPhysics->AlignToTriangleTop(tri, kHANG_OUT, kHANG_DOWN, kEDGE_MARGIN);
  if (pvFace) *pvFace = vHang - tri.GetFaceNormal() * kHANG_OUT;
  return vHang;
}

void EPlayerControlHandler::TransitionToHangFromAbove() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  const EPlayerPhysics* pPlayerPhysics = dynamic_cast<const EPlayerPhysics*>(pPhysics);
  if (!pPlayerPhysics) return;
  const EMat4 mOld = pPhysics->GetAbsTrans();
  pPhysics->SafeSetAbsPosition(FindLedgePosition(false, nullptr), 3, false);
  const EVec3 vInto = pPlayerPhysics->GetCollidePlane().n * -1.0f;
  TurnAboutUp(pPhysics, GetAngleBetween(pPhysics->GetForward(), vInto, pPhysics->GetUp()));
  AdjustAnims(mOld);
  pPlayer->SetNewActionEx(kAS_Hang_Ledge, nullptr, true, nullptr);
  QueueToEntityScript(pPhysics->GetCollidedWithEntity(), pPlayer, "PlayerMountTop");
  pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
  pPhysics->SetStateFlag(PHYSICSSTATE_DROPDOWNLEDGE);
  pPhysics->SetStateFlag(PHYSICSSTATE_HANGING);
  m_fLedgeGrabTime = (float)SimTime();
  m_fLedgeGrabLastDist = 0.0f;
  m_vLedgeHangPoint = m_vLedgeFacePoint = EVec3(0.0f, 0.0f, 0.0f);
  m_pLedgeEntity = nullptr;
  pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  LedgeStandDown(m_pGameApp);
}

void EPlayerControlHandler::TransitionToHangFromBelow() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || InAny(pPlayer, {kAS_Air_Melee, kAS_Melee_Fall})) return;
  pPlayer->DisableAllDeltaTransAnims();
  pPlayer->SetNewActionEx(kAS_Hang_Still, nullptr, true, nullptr);
  pPhysics->SetStateFlag(PHYSICSSTATE_HANGING);
  if (ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr)
    pSound->PlaySoundCue(pSound->GetSoundCue("Ledge_Grab"), 0, false);
  m_dwControlResumeTick = (float)(SimTime() * 1000.0) + kGRAB_PAUSE_MS;
  m_fLedgeGrabTime = (float)SimTime();
  m_fLedgeGrabLastDist = 0.0f;
  m_vLedgeHangPoint = m_vLedgeFacePoint = EVec3(0.0f, 0.0f, 0.0f);
  m_pLedgeEntity = nullptr;
  pPhysics->UnsetStateFlag(PHYSICSSTATE_JUMPING);
  pPhysics->UnsetStateFlag(PHYSICSSTATE_PSIFLOAT);
  pPhysics->SetRelVelocity(EVec3(0.0f, 0.0f, 0.0f));
  QueueToEntityScript(pPhysics->GetCollidedWithEntity(), pPlayer, "PlayerAttach");
  LedgeStandDown(m_pGameApp);
}

bool EPlayerControlHandler::HC_HandleLedges_New(EHandleControlsHelper& h) {
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  if (!pPhysics || !InHangingAction(pPlayer)) return false;
  const Input& in = *h.pInput;
  bool bInterrupted = false;
  if (In(pPlayer, kAS_Hang_Ledge)) {
    EVec3 vDir(0.0f, 0.0f, 0.0f);
    GetPlayerControlInputWorldSpace(in, vDir, false, false);
    if (in.m_aAnalogButton[kBUTTON_A] > kBUTTON_HELD || in.m_aAnalogButton[kBUTTON_B] > kBUTTON_HELD ||
        fabsf(vDir.Dot(pPhysics->GetRight())) > kSIDE_STICK) {
      if (AnimStartsWith(pPlayer, "ledge_drop_to_hang"))
        bInterrupted = pPlayer->InterruptAction(kINTERRUPT_DROP);
      else if (AnimStartsWith(pPlayer, "ledge_hang_to_pose"))
        bInterrupted = pPlayer->InterruptAction(kINTERRUPT_POSE);
    }
  }

  if (!(m_fLedgeGrabTime > 0.0f)) {
    if (bInterrupted || !In(pPlayer, kAS_Hang_Ledge)) HC_HandleLedges1_New(h);
    return true;
  }

  // The grab movement toward the hanging place.
  if (In(pPlayer, kAS_Hang_Still) && !pPhysics->GetStateFlag(PHYSICSSTATE_CANCLIMB)) {
    detachFromLedge(false);
    m_fLedgeReleaseTime = 0.0f;
    return true;
  }
  if (m_vLedgeHangPoint == EVec3(0.0f, 0.0f, 0.0f)) {
    m_vLedgeHangPoint = FindLedgePosition(false, &m_vLedgeFacePoint);
    EEntity* pOn = pPhysics->GetStandingOn();
    if (pOn && pOn != (m_pGameApp ? m_pGameApp->GetGlobalEntity() : nullptr) && pOn->IsMeshEntity() &&
        pOn->GetPhysics()) {
      m_pLedgeEntity = pOn;
      const EMat4 mInv = pOn->GetPhysics()->GetInvTrans();
      m_vLedgeHangPoint = mInv.TransformPoint(m_vLedgeHangPoint);
      m_vLedgeFacePoint = mInv.TransformPoint(m_vLedgeFacePoint);
    } else {
      m_pLedgeEntity = nullptr;
    }
  }
  EMat4 M;
  if (m_pLedgeEntity && m_pLedgeEntity->GetPhysics()) M = m_pLedgeEntity->GetPhysics()->GetAbsTrans();
  const EVec3 vHang = M.TransformPoint(m_vLedgeHangPoint);
  interpToPosition(vHang, kGRAB_SPEED, true);
  const EVec3 vFace = (M.TransformPoint(m_vLedgeFacePoint) - pPhysics->GetAbsPosition()).SafeGetNormal();
  TurnAboutUp(pPhysics, GetAngleBetween(pPhysics->GetForward(), vFace, pPhysics->GetUp()));

  const float fDist = (pPhysics->GetAbsPosition() - vHang).Length();
  const bool bGrowing = m_fLedgeGrabLastDist != 0.0f && fDist > m_fLedgeGrabLastDist;
  if (bInterrupted || fDist < kGRAB_ARRIVED || (bGrowing && fDist < kGRAB_NEAR) ||
      (float)SimTime() - m_fLedgeGrabTime > kGRAB_MAX_TIME) {
    m_fLedgeGrabTime = 0.0f;
  } else if (bGrowing) {
    Detach_DisableAttach(kGRAB_BLOCK);
    detachFromLedge(false);
    return true;
  }
  m_fLedgeGrabLastDist = fDist;
  if (bInterrupted) HC_HandleLedges1_New(h);
  return true;
}

void EPlayerControlHandler::HC_HandleLedges1_New(EHandleControlsHelper& h) {
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  if (!pPhysics) return;
  const Input& in = *h.pInput;
  EVec3 vDir(0.0f, 0.0f, 0.0f);
  const float fMagnitude = GetPlayerControlInputWorldSpace(in, vDir, false, false);
  if (h.bControlsPaused) vDir = EVec3(0.0f, 0.0f, 0.0f);

  EVec3 vStick(0.0f, 0.0f, 0.0f);
  bool bWantLeft = false, bWantRight = false;
  if (GetPlayerControlInput(in, vStick, false) > 0.0f) {
    const float fHeading = atan2f(-vStick.x, -vStick.z) * 180.0f / (float)M_PI;
    bWantLeft = fHeading > kSHIMMY_MIN && fHeading < kSHIMMY_MAX;
    bWantRight = fHeading > -kSHIMMY_MAX && fHeading < -kSHIMMY_MIN;
  }
  ECamera* pCamera = m_pGameApp ? m_pGameApp->GetCurrentCamera() : nullptr;
  if (pCamera && pCamera->GetRightVector().Dot(pPhysics->GetRight()) < kCAMERA_FACING) std::swap(bWantLeft, bWantRight);

  m_fLedgeReleaseTime = (float)SimTime();
  if (HC_LedgeMaybeDismount(h, fMagnitude, vDir)) return;
  bool bCanLeft = false, bCanRight = false;
  if (!HC_LedgeAdjustPosition(h, bCanLeft, bCanRight)) return;

  if (bWantRight && bCanRight) {
    pPlayer->SetNewActionEx(kAS_Hang_Shimmy_R, nullptr, true, nullptr);
    pPlayer->ResetIdleAnimationTimer();
  } else if (bWantLeft && bCanLeft) {
    pPlayer->SetNewActionEx(kAS_Hang_Shimmy_L, nullptr, true, nullptr);
    pPlayer->ResetIdleAnimationTimer();
  } else {
    pPlayer->SetNewActionEx(kAS_Hang_Still, nullptr, true, nullptr);
  }
  pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  pPhysics->SetStateFlag(PHYSICSSTATE_ONGROUND);
  pPhysics->SetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND);
}

bool EPlayerControlHandler::HC_LedgeMaybeDismount(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir) {
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  const Input& in = *h.pInput;
  const float a = vDir.Dot(pPhysics->GetForward());
  const bool bJumpHeld = in.m_aAnalogButton[kBUTTON_A] > kBUTTON_HELD;
  const bool bAway = fMagnitude != 0.0f && a < kAWAY_FROM_WALL;
  const bool bClimb = bJumpHeld && !bAway;
  const bool bDrop = in.m_aButtonPressed[kBUTTON_B] || (bJumpHeld && bAway);
  if (InAny(pPlayer, {kAS_Hang_Dismount, kAS_Climb_Ledge})) return true;
  if (bClimb) {
    const EVec3 vOld = pPhysics->GetAbsPosition();
    pPhysics->SafeSetAbsPosition(FindLedgePosition(true, nullptr), 3, false);
    AdjustAnims(vOld);
    pPlayer->SetNewActionEx(kAS_Climb_Ledge, nullptr, true, nullptr);
    if (ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr)
      pPlayer->PlaySoundCue(pSound->GetSoundCue("ledge_climb"), false, false);
    return true;
  }
  if (bDrop) {
    detachFromLedge(true);
    return true;
  }
  return false;
}

bool EPlayerControlHandler::HC_LedgeAdjustPosition(EHandleControlsHelper& h, bool& bCanLeft, bool& bCanRight) {
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  ESeg3 seg;
  EVec3 F, Nf;
  if (!FindFrontLedgeTri(seg, F, Nf)) {
    detachFromLedge(false);
    m_fLedgeReleaseTime = 0.0f;
    return false;
  }
  // Press against the wall, stopping where the player's shape meets it.
  if (EDomain* pDomain = pPlayer->GetOwnerDomain()) {
    ECollide press(pPlayer);
    const EVec3 vPos = pPhysics->GetAbsPosition();
    press.InitSegment(vPos, vPos + pPhysics->GetForward() * (kPRESS_SPEED * h.fDeltaTime));
    pDomain->CheckForCollision(press);
    pPhysics->SetAbsPosition(press.vEnd, true);
  }

  EVec3 L, Nl, R, Nr;
  bCanLeft = true;
  if (!FindSideLedgeTri(true, L, Nl) || Nl.Dot(Nf) < kSIDE_FACE_COS) {
    L = F;
    Nl = Nf;
    bCanLeft = false;
  }
  bCanRight = true;
  if (!FindSideLedgeTri(false, R, Nr) || Nr.Dot(Nf) < kSIDE_FACE_COS) {
    R = F;
    Nr = Nf;
    bCanRight = false;
  }

  // Turn toward facing along the edge's normal in the horizontal plane.
  const EVec3 vUp = pPhysics->GetUp();
  const EVec3 e = (L - R).Cross(vUp).SafeGetNormal();
  const float a = GetAngleBetween(pPhysics->GetForward(), e, vUp);
  const float s = std::min(fabsf(a), std::max(kTURN_RATE * fabsf(a), kTURN_MIN) * h.fDeltaTime);
  TurnAboutUp(pPhysics, a > 0.0f ? a - s : a + s);

  // Hold the height 150 below the edge.
  const EVec3 vPos = pPhysics->GetAbsPosition();
  const EVec3 A = (L + R + F) * kTHIRD;
  interpToPosition(vPos + vUp * ((A - vPos).Dot(vUp) + kHANG_DOWN), kHEIGHT_SPEED, true);
  return true;
}

bool EPlayerControlHandler::FindFrontLedgeTri(ESeg3& seg, EVec3& vPoint, EVec3& vNormal) {
  EPlayerEntity* pPlayer = GetOwner();
  const EPlayerPhysics* pPhysics = pPlayer ? dynamic_cast<const EPlayerPhysics*>(pPlayer->GetPhysics()) : nullptr;
  if (!pPhysics) return false;
  const EVec3 s = PlayerPoint(pPhysics, EVec3(0.0f, kPROBE_UP, 0.0f));
  ECollide hit;
  if (!LedgeProbe(pPlayer, s, s + pPhysics->GetForward() * kFRONT_REACH, hit)) return false;
  LedgeFromHit(pPhysics, hit, &seg, vPoint, vNormal);
  return true;
}

bool EPlayerControlHandler::FindSideLedgeTri(bool bLeft, EVec3& vPoint, EVec3& vNormal) {
  EPlayerEntity* pPlayer = GetOwner();
  const EPlayerPhysics* pPhysics = pPlayer ? dynamic_cast<const EPlayerPhysics*>(pPlayer->GetPhysics()) : nullptr;
  if (!pPhysics) return false;
  const EVec3 s(0.0f, kPROBE_UP, 0.0f);
  const EVec3 v = EVec3(bLeft ? kDIAGONAL : -kDIAGONAL, 0.0f, kDIAGONAL) * kSIDE_REACH;
  const EVec3 e = s + v;
  ECollide hit;
  if (!LedgeProbe(pPlayer, PlayerPoint(pPhysics, s), PlayerPoint(pPhysics, e), hit)) {
    // A wall that turns inward: the probe bends back toward the centre line.
    hit = ECollide();
    if (!LedgeProbe(pPlayer, PlayerPoint(pPhysics, e), PlayerPoint(pPhysics, e + EVec3(-v.x, v.y, v.z)), hit))
      return false;
  }
  LedgeFromHit(pPhysics, hit, nullptr, vPoint, vNormal);
  return true;
}

void EPlayerControlHandler::detachFromLedge(bool bDismount) {
  EPlayerEntity* pPlayer = GetOwner();
  m_fLedgeGrabTime = 0.0f;
  if (!pPlayer) return;
  if (bDismount)
    pPlayer->SetNewActionEx(kAS_Hang_Dismount, nullptr, true, nullptr);
  else if (!In(pPlayer, kAS_Knock_Back))
    pPlayer->SetNewActionEx(kAS_Fall, nullptr, true, nullptr);
  if (EPhysics* pPhysics = pPlayer->GetPhysics()) {
    pPhysics->UnsetStateFlag(PHYSICSSTATE_PSIFLOAT);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_HANGING);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_DROPDOWNLEDGE);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
  }
  if (ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr) {
    // A bank without the hum has nothing to stop.
    if (const uint32_t uHum = pSound->GetSoundCue("MenuBubbleHum")) pSound->StopSoundCue(uHum, 0, 0);
  }
}

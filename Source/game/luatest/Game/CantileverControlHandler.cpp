/*
 * Swings the player around a bar or a rope as a pendulum. The state is an angle in degrees, 0 when
 * hanging straight down, and its speed; the stick adds energy near the bottom, and the integrator
 * moves the state on. Activate works out the bar's frame, turns the arrival speed into swing and
 * loads five animations, which setAnimState then poses from the state each frame. Button presses
 * leave a request that is tried on each frame until the swing allows it. All ways out go through
 * Detach, which acts once per mount and may hand over to another control handler.
 */
#include "Game/CantileverControlHandler.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Entity/TightropeEntity.h"
#include "Game/ControlActions.h"
#include "Game/DebugTextHelper.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Quaternion.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace CantileverControlDetail {

const float kLENGTH = 80.0f;
const float kDEG = 57.29578f;
const float kRAD = 0.017453292f;
const float kMAX_ARRIVAL = 600.0f;
// Divides the arrival speed by 60 before it is read as an angular speed; see the cap in Activate.
const float kARRIVAL_SCALE = 1.0f / 60.0f;
const float kARRIVAL_THETA = -0.05f;
const float kFORWARD_PUMP = 0.35f;
const float kBACK_PUMP = -0.2f;
const float kFEED_RATE = 3.0f;
const float kFORWARD_BOUND = 1.08f;
const float kBACK_BOUND = 0.8f;
const float kPUMP_WINDOW = 15.0f;
const float kSLOW = 100.0f;
const float kDAMP_RATE = 2.0f;
const float kLAUNCH_SPEED = 250.0f;
const float kSTILL_THETA = 20.0f;
const float kSTICK_AXIS = 0.707f;
const float kSTICK_FORWARD = 0.5f;
const float kHOLD_ABOVE = 135.0f;
const float kHOLD_ANGLE = -175.0f;
const float kSHIMMY_STICK = 0.8f;
const float kSHIMMY_REPORT = 0.3f;
const float kSPIN_SPEED = 30.0f;
const float kSWING_CUE_SPEED = 280.0f;
const float kLAUNCH_ANGLE = 240.0f;
const float kLAUNCH_VELOCITY = 800.0f;
const float kDROP = 190.0f;
const float kNO_ATTACH = 0.2f;
const float kIGNORE_BAR = 0.1f;
const float kNO_STEER = 1.0f;
const float kCENTRED2 = 100.0f;
const float kCENTRE_SPEED = 100.0f;
const float kSHIMMY_ROOM = 150.0f;
const float kSHIMMY_SIDE = 10.0f;
const float kROPE_PUSH = -400.0f;
const float kTURN_FROM = 4.0f;
const float kTURN_FRAMES = 8.0f;
// Key angles are the swing angle plus 180, so 180 is hanging down. The backward set has keys at 45
// and 135 that the forward set lacks, so the same angle gives different frames in the two.
const float kFORWARD_KEYS[] = {0.0f, 90.0f, 180.0f, 225.0f, 270.0f, 360.0f};
const float kBACKWARD_KEYS[] = {0.0f, 45.0f, 90.0f, 135.0f, 180.0f, 270.0f, 360.0f};
// Indexed by the animState_t values, so both orders must change together.
const char* const kANIMS[animState_t::kCOUNT] = {
    "Anims/DivuRoz/CantFwdPoses.jan", "Anims/DivuRoz/CantBkwdPoses.jan", "Anims/DivuRoz/Cantbreathe.jan",
    "Anims/DivuRoz/CantShimmyRight.jan", "Anims/DivuRoz/CantShimmyLeft.jan"};

float Gravity() { return GetPhysicsConstant(PHYSICS_GRAVITY); }

// The pendulum equation: the angle changes by the speed, the speed by gravity times the sine of
// the angle. Gravity is negative here, which pulls the angle back to 0. The factor kDEG keeps the
// state in degrees.
CantiState Derivative(const CantiState& s) {
  return CantiState(s.fOmega, sinf(s.fTheta * kRAD) * Gravity() * kDEG / kLENGTH);
}

// Moves by at most fStep and stops exactly on the target, so callers may compare the result with 0
// or 1.
float Approach(float fValue, float fTarget, float fStep) {
  if (fValue < fTarget) return std::min(fTarget, fValue + fStep);
  return std::max(fTarget, fValue - fStep);
}

// The frame of a pose animation from its key angles, one frame per key.
float PoseFrame(float a, const float* pKeys, int nKeys) {
  int i = 1;
  while (i < nKeys - 1 && !(a < pKeys[i])) ++i;
  // The whole part is the key passed last, the rest the way to the next one, held between 0 and 1.
  // For the forward keys an angle of 200 lies between 180 (frame 2) and 225, which gives 2 + 20 /
  // 45, about 2.44.
  return (float)(i - 1) + std::max(0.0f, std::min(1.0f, (a - pKeys[i - 1]) / (pKeys[i] - pKeys[i - 1])));
}

EQuat CantiAxisRotation(const EVec3& vAxis, float fDegrees) {
  // A quaternion takes half the angle, so 360 stands where 180 would turn degrees into radians.
  // The axis must have unit length.
  const float r = fDegrees * (float)M_PI / 360.0f;
  const float s = sinf(r);
  return EQuat(vAxis.x * s, vAxis.y * s, vAxis.z * s, cosf(r));
}

ESkelAnim* CantiLayer(EPlayerEntity* pPlayer, int iPriority) {
  EMesh* pMesh = pPlayer ? pPlayer->GetMesh() : nullptr;
  if (!pMesh || !pMesh->HasSkeleton()) return nullptr;
  EList<ESkelAnim*>& anims = pMesh->GetSkeleton(0)->GetSkelAnims();
  // Searches from the tail, so of several animations with this priority the last in the list is
  // returned.
  for (POSITION pos = anims.GetTailPosition(); pos;) {
    ESkelAnim* pAnim = anims.GetPrev(pos);
    if (pAnim->GetPriority() == iPriority) return pAnim;
  }
  return nullptr;
}

// A vector of the player's own frame (+x left, +y up, +z ahead) in the world.
EVec3 PlayerFrameVector(const EPhysics* pPhysics, const EVec3& v) {
  return pPhysics->GetRight() * -v.x + pPhysics->GetUp() * v.y + pPhysics->GetForward() * v.z;
}

}  // namespace CantileverControlDetail

using namespace CantileverControlDetail;

ECantileverControlHandler::ECantileverControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

ECantileverControlHandler::~ECantileverControlHandler() {}

// The energy per unit mass that lifts the pendulum from the bottom to the top. Pump amounts and
// bounds are fractions of it: 1.0 just reaches the top.
float ECantileverControlHandler::LoopEnergy() { return -2.0f * Gravity() * kLENGTH; }

void ECantileverControlHandler::CleanupReferences() {
  EControlHandler::CleanupReferences();
  // With the pointer gone, the next HandleControls_Internal fails to update the bar and drops the
  // player.
  if (m_pCantilever && m_pCantilever->IsDead()) m_pCantilever = nullptr;
}

ETightropeEntity* ECantileverControlHandler::GetTightrope() const {
  // Asking on a plain bar is reported as an error, so callers test m_bIsSpline first. Null also
  // comes back for a spline that is no tightrope entity.
  if (!m_bIsSpline) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "m_bIsSpline", false);
    return nullptr;
  }
  if (!m_pCantilever || !m_pCantilever->IsA(ETightropeEntity::StaticClass())) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "m_pCantilever->IsA(ETightropeEntity::StaticClass())", false);
    return nullptr;
  }
  return static_cast<ETightropeEntity*>(m_pCantilever);
}

// ---- The bar's frame ----

void ECantileverControlHandler::InitCantileverTrans() {
  m_mLocalBar = EMat4();
  // A spline keeps the identity here, as its frame is rebuilt from the curve on each update.
  if (m_bIsSpline || !m_pCantilever || !m_pCantilever->GetPhysics()) return;
  EPlayerEntity* pPlayer = GetOwner();
  const EPlayerPhysics* pPhysics = pPlayer ? dynamic_cast<const EPlayerPhysics*>(pPlayer->GetPhysics()) : nullptr;
  if (!pPhysics) return;
  // Builds the bar's frame from the triangle the player touched. The first edge gives the bar's
  // length axis; the shorter of the other two gives the side axis, turned to point up the player's
  // way. The longer one is left out as the diagonal.
  const ETri3& tri = pPhysics->GetCollidePoly();
  const EVec3 e0 = tri.p1 - tri.p0;
  const EVec3 e1 = tri.p2 - tri.p1;
  const EVec3 e2 = tri.p0 - tri.p2;
  const EVec3& vUp = pPhysics->GetUp();
  // Starts in the middle of the first edge and is moved by the side vector below if that edge is
  // the lower one, so the origin ends on the upper edge.
  EVec3 vOrigin = tri.p0 + e0 * 0.5f;
  EVec3 s;
  if (e2.LengthSquared() > e1.LengthSquared()) {
    s = e1;
    if (s.Dot(vUp) < 0.0f)
      s = -s;
    else
      vOrigin += s;
  } else {
    s = e2;
    if (s.Dot(vUp) < 0.0f) {
      s = -s;
      vOrigin += s;
    }
  }
  const EVec3 x = e0.SafeGetNormal();
  const EVec3 y = s.SafeGetNormal();
  const EMat4 frame(x, y, x.Cross(y), vOrigin);
  // Kept relative to the bar's own transform, so UpdateCantileverInfo can follow a bar that moves
  // or turns.
  m_mLocalBar = m_pCantilever->GetPhysics()->GetAbsTrans().OrthoInverse() * frame;
}

// Refreshes the bar's world frame and, on a spline, the place along it. It must succeed before
// GetDesiredPosition or HC_MoveToCanti is used, as both read what it stores. False means there is
// nothing left to hold.
bool ECantileverControlHandler::UpdateCantileverInfo(const EHitResult* pHit) {
  if (!m_pCantilever || !m_pCantilever->GetPhysics()) return false;
  if (!m_bIsSpline) {
    m_mWorldBar = m_pCantilever->GetPhysics()->GetAbsTrans() * m_mLocalBar;
    return true;
  }
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  ELineCollision* pLines = m_pCantilever->GetLineCollision();
  if (!pPhysics || !pLines) return false;
  EHitResult hit{};
  if (!pHit) {
    const EVec3& p = pPhysics->GetAbsPosition();
    // Without a given hit, a segment one unit long upwards from the player looks for the line
    // again. A miss ends the hang.
    if (!m_pCantilever->CheckForIntersection(ESeg3(p, p + pPhysics->GetUp()), &hit)) return false;
    pHit = &hit;
  }
  m_fT = std::max(0.0f, std::min(pLines->ParametricLength(), pLines->GetT(*pHit)));
  m_vTangent = pLines->GetForward(m_fT);
  m_vRestPoint = pLines->ParametricToPoint(m_fT);
  m_vRestNormal = pLines->GetUnsmoothedNormal(m_fT);
  // Tells whether the player's right side points towards higher values along the line. The end
  // tests and the rope push depend on it.
  m_bFacingAlong = m_vTangent.Dot(pPhysics->GetRight()) > 0.0f;
  // The axes are those at the player's place, but the origin is the middle of the segment: 2.3
  // along the line gives the point at 2.5.
  m_mWorldBar = EMat4(m_vTangent, m_vRestNormal, m_vTangent.Cross(m_vRestNormal),
                      pLines->ParametricToPoint(floorf(m_fT) + 0.5f));
  if (ETightropeEntity* pRope = GetTightrope()) pRope->SetZolPosition(m_fT);
  return true;
}

EVec3 ECantileverControlHandler::GetDesiredPosition(bool bCentre) {
  if (m_bIsSpline) {
    ETightropeEntity* pRope = GetTightrope();
    return pRope ? pRope->ParametricToPoint(m_fT) : m_vRestPoint;
  }
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return EVec3(0.0f, 0.0f, 0.0f);
  const EVec3 vLocal = m_mWorldBar.Inverse().TransformPoint(pPhysics->GetAbsPosition());
  // On a plain bar the wanted point is one unit up in the bar's frame and in line with it. The
  // place along the bar is kept, or is the middle when centring.
  EVec3 vWanted(bCentre ? 0.0f : vLocal.x, 1.0f, 0.0f);
  // Asking for the centre also records when the player is within 10 units of it, since the limit
  // of 100 is squared. A spline returns earlier and does not set this flag.
  if (bCentre && (vLocal - vWanted).LengthSquared() < kCENTRED2) m_bCentred = true;
  return m_mWorldBar.TransformPoint(vWanted);
}

void ECantileverControlHandler::HC_MoveToCanti(bool bCentre) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  const EVec3 p = GetDesiredPosition(bCentre);
  // Centring glides at a fixed speed over several frames, while the normal case snaps to the bar
  // at once.
  if (bCentre)
    interpToPosition(p, kCENTRE_SPEED, true);
  else
    pPhysics->SetAbsPosition(p, false);
  const EVec3 vBarX(m_mWorldBar.m[0], m_mWorldBar.m[1], m_mWorldBar.m[2]);
  float fAngle = GetAngleBetween(pPhysics->GetRight(), vBarX, pPhysics->GetUp());
  // The player may face either side of the bar, so the nearer alignment is taken: an angle of 170
  // becomes -10 and the body is not spun around.
  if (fabsf(fAngle) > 90.0f) fAngle = NormalizeAngle(fAngle + 180.0f);
  ControlActions::TurnAboutUp(pPhysics, fAngle);
}

// ---- The pendulum ----

void ECantileverControlHandler::HC_Integrate() {
  const float dt = m_pGameApp ? m_pGameApp->GetSimDeltaTime() : 0.0f;
  // The angle before the step is kept so that later tests can see a change of sign, meaning a pass
  // through the bottom or the top.
  m_fPrevTheta = m_State.fTheta;
  const CantiState s = m_State;
  // A fourth-order Runge-Kutta step. It samples the slope at the start, twice in the middle and at
  // the end, and so holds the swing's energy far better than a single step would.
  const CantiState k1 = dt * Derivative(s);
  const CantiState k2 = dt * Derivative(s + k1 * 0.5f);
  const CantiState k3 = dt * Derivative(s + k2 * 0.5f);
  const CantiState k4 = dt * Derivative(s + k3);
  m_State += (k1 + k2 * 2.0f + k3 * 2.0f + k4) * 0.16666667f;
  m_State.fTheta = NormalizeAngle(m_State.fTheta);
}

void ECantileverControlHandler::AddEnergy(float fFraction) {
  const float w = m_State.fOmega * kRAD;
  // The kinetic energy carries the sign of the direction. A backward swing of -0.1 loop given 0.35
  // ends at 0.25 forward, so a push can turn the motion round.
  float K = fabsf(w) * w * kLENGTH * kLENGTH * 0.5f;
  K += fFraction * LoopEnergy();
  m_State.fOmega = (K < 0.0f ? -1.0f : 1.0f) * FastSqrt(2.0f * fabsf(K) / (kLENGTH * kLENGTH)) * kDEG;
}

void ECantileverControlHandler::BoundEnergy(float fFraction) {
  // Written as a negated test so that a value that is not a number is refused too.
  if (!(fFraction >= 0.0f)) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "fBoundPct >= 0", false);
    return;
  }
  const float U = -(1.0f - cosf(m_State.fTheta * kRAD)) * Gravity() * kLENGTH;
  const float w = m_State.fOmega * kRAD;
  const float K = w * w * kLENGTH * kLENGTH * 0.5f;
  const float fExcess = U + K - fFraction * LoopEnergy();
  // Only motion can be taken away, not height. Nothing is changed while the total is under the
  // bound, or when the excess is more than the motion holds. With a bound of 0.8, height 0.5 and
  // motion 0.4, the motion drops to 0.3.
  if (fExcess < 0.0f || fExcess > K) return;
  m_State.fOmega = (m_State.fOmega < 0.0f ? -1.0f : 1.0f) * FastSqrt(2.0f * (K - fExcess) / (kLENGTH * kLENGTH)) * kDEG;
}

void ECantileverControlHandler::HC_ApplyInput(float fPush) {
  const float dt = m_pGameApp ? m_pGameApp->GetSimDeltaTime() : 0.0f;
  const bool bLow = fabsf(m_State.fTheta) < 90.0f;
  // Besides the 15 degrees around the bottom, a change of sign counts, so a fast swing that steps
  // from -20 to 18 in one frame is not missed. The low test keeps out the change of sign at the
  // top.
  const bool bWindow =
      bLow && (fabsf(m_State.fTheta) < kPUMP_WINDOW || ((m_State.fTheta < 0.0f) != (m_fPrevTheta < 0.0f)));
  // With the stick at rest the swing loses about 3 percent per frame at 60 Hz. The limit of 1
  // keeps a long frame from reversing the motion.
  if (fPush == 0.0f && bLow) m_State.fOmega -= std::min(kDAMP_RATE * dt, 1.0f) * m_State.fOmega;
  // A new pump waits until the last one is used up, and the push must go with the swing unless the
  // swing is slow.
  if (fPush != 0.0f && bWindow && m_fPendingEnergy == 0.0f) {
    if (fabsf(m_State.fOmega) < kSLOW || ((fPush > 0.0f) == (m_State.fOmega > 0.0f)))
      m_fPendingEnergy = fPush > 0.0f ? kFORWARD_PUMP : kBACK_PUMP;
  }
  if (m_fPendingEnergy != 0.0f) {
    // Pumps are fed in at 3 loops per second: 0.35 takes about 0.12 s, or seven steps at 60 Hz.
    // The last portion equals the rest, so the pending amount reaches exactly zero and frees the
    // next pump.
    const float e = std::max(-kFEED_RATE * dt, std::min(kFEED_RATE * dt, m_fPendingEnergy));
    m_fPendingEnergy -= e;
    AddEnergy(e);
    // Forward swings may hold 1.08 loops and so go over the top. Backward ones stop at 0.8, which
    // corresponds to about 127 degrees.
    BoundEnergy(m_State.fOmega < 0.0f ? kBACK_BOUND : kFORWARD_BOUND);
  }
  HC_Integrate();
}

// ---- Taking hold and letting go ----

bool ECantileverControlHandler::Activate(void* pData) {
  const CantileverActivateData* pActivate = static_cast<const CantileverActivateData*>(pData);
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  // Refused here, before any state is touched.
  if (!pActivate || !pActivate->IsValid() || !pActivate->m_pCantilever || !pPhysics || !m_pGameApp) return false;
  m_bDetached = false;
  EControlHandler::Activate(pData);
  pPlayer->EnableDust(false);
  ControlsNeedBothHands(true);
  m_pCantilever = pActivate->m_pCantilever;
  // Only a spline comes with a hit, so its presence chooses between the two kinds of bar for the
  // whole hang.
  m_bIsSpline = pActivate->m_pHit != nullptr;
  InitCantileverTrans();
  if (!UpdateCantileverInfo(pActivate->m_pHit)) {
    // Marks the bar as already let go, so that Deactivate sends no detach message for a hang that
    // did not begin.
    m_bDetached = true;
    m_pCantilever = nullptr;
    return false;
  }
  pPhysics->SetBase(m_pCantilever->GetPhysics(), false);
  m_Anims.Init();

  // Room to hang: the bar itself does not count.
  EMat4 m = pPhysics->GetAbsTrans();
  // Tests the body at the place where it will hang. The player's own ignored entity is swapped for
  // the bar during the test and put back after it.
  m.SetTranslation(GetDesiredPosition(false));
  EEntity* pIgnore = pPhysics->GetCollideIgnoreEntity();
  pPhysics->SetCollideIgnoreEntity(m_pCantilever, -1.0f);
  const bool bObstructed = pPhysics->PointCheck(m, nullptr, nullptr);
  pPhysics->SetCollideIgnoreEntity(pIgnore, 0.0f);
  if (bObstructed) {
    // Refused: Deactivate lets go of the rope's rider place.
    g_ErrorManager.TraceMessagef(TT_Developer1, "Obstructed canti mount!");
    m_bDetached = true;
    pPhysics->SetBase(nullptr, false);
    return false;
  }

  m_fPendingEnergy = 0.0f;
  m_fPrevTheta = 0.0f;
  pPhysics->SetCollidedWithEntity(nullptr);
  pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
  pPhysics->UnsetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND);
  pPhysics->SetStateFlag(PHYSICSSTATE_ONCANTILEVER);
  pPhysics->SetStateFlag(PHYSICSSTATE_CANTILEVERHANDLER);

  // The swing starts from the speed across the bar.
  const EVec3 vBarX(m_mWorldBar.m[0], m_mWorldBar.m[1], m_mWorldBar.m[2]);
  // The player's forward direction with its part along the bar removed, so speed along the bar
  // adds no swing.
  const EVec3 n = (pPhysics->GetForward() - vBarX * pPhysics->GetForward().Dot(vBarX)).SafeGetNormal();
  pPhysics->AddEffectiveAnimationVelocity();
  pPhysics->ZeroRelAnimVel();
  // A speed of 300 across the bar becomes 5 radians, or about 286 degrees, per second. The cap of
  // 600 is reached at a speed of about 628.
  m_State.fOmega =
      std::max(-kMAX_ARRIVAL, std::min(kMAX_ARRIVAL, n.Dot(pPhysics->GetVelocity()) * kARRIVAL_SCALE * kDEG));
  // Starts the angle a little behind the bottom, against the motion: 286 degrees per second gives
  // about -14 degrees, so the first move passes through the bottom.
  m_State.fTheta = m_State.fOmega * kARRIVAL_THETA;
  pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));

  if (ESkelAnim* pCurrent = CantiLayer(pPlayer, 0)) {
    if (!pCurrent->GetName() || strncasecmp(pCurrent->GetName(), "tight", 5) != 0) {
      const EVec3 vTarget = GetDesiredPosition(false);
      // The body is about to jump to the hanging place. The running animation's root gets the
      // opposite offset first, in the player's own frame, so the visible pose stays where it was.
      // Both positions must be read before the move.
      pCurrent->SetRootPosition(pPhysics->GetInvTrans().Mul3Vec3(pPhysics->GetAbsPosition() - vTarget));
      pCurrent->SetManualFrame(true);
      pCurrent->DisableTrans();
      pPhysics->SetAbsPosition(vTarget, false);
    }
  }
  for (int i = 0; i < animState_t::kCOUNT; ++i) {
    const bool bPose = i == animState_t::kFORWARD || i == animState_t::kBACKWARD;
    ESkelAnim* pAnim = pPlayer->LoadAnim(kANIMS[i], 0.0f, !bPose);
    m_Anims.m_aEntry[i].pAnim = pAnim;
    if (!pAnim) continue;
    pAnim->SetManualBlend(true);
    // The two swing poses are placed by angle in setAnimState; the other three run on their own
    // time.
    if (bPose) pAnim->SetManualFrame(true);
    pAnim->Lock();
  }
  // Blend weights start at zero, so the new animations have no share until HandleControls_Internal
  // raises them.
  m_fHangIn = m_fShimmy = m_fSwing = 0.0f;
  m_fRight = m_fForward = 1.0f;
  pPlayer->SetNewActionEx(kAS_Cantilever_Hang, nullptr, true, nullptr);
  if (ESoundManager* pSound = m_pGameApp->m_pSoundManager)
    pPlayer->PlaySoundCue(pSound->GetSoundCue("Ledge_Grab"), false, false);

  const EVec3 vBar = m_bIsSpline ? GetDesiredPosition(false) : m_mWorldBar.GetTranslation();
  const EVec3 vUp = pPhysics->GetUp();
  // Corrects only the part along the player's up axis, which leaves the place along the bar
  // unchanged.
  pPhysics->SetAbsPosition(pPhysics->GetAbsPosition() + vUp * (vBar - pPhysics->GetAbsPosition()).Dot(vUp), false);

  if (EScriptObject* pScript = m_pCantilever->GetScriptObject())
    pScript->SendMessagef("PlayerAttach", pPlayer->GetScriptObject(), kMESSAGE_Queued, "f", -m_State.fOmega);
  m_bHoldingAbove = false;
  m_bCentred = false;
  m_fHoldSpeed = 0.0f;
  return true;
}

bool ECantileverControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  // Checks the type itself rather than calling GetTightrope, which would report an error for a
  // plain bar.
  if (m_bIsSpline && m_pCantilever && m_pCantilever->IsA(ETightropeEntity::StaticClass()))
    static_cast<ETightropeEntity*>(m_pCantilever)->ClearZolPosition();
  if (pPlayer) {
    pPlayer->removeAllSkelAnimsWithPriority(2, 0.0f);
    for (int i = 0; i < animState_t::kCOUNT; ++i) {
      ESkelAnim* pAnim = m_Anims[i];
      if (!pAnim) continue;
      pAnim->SetManualBlend(false);
      pAnim->SetBlendFactor(0.0f);
      pAnim->SetManualFrame(false);
      pAnim->Unlock();
      // The breathing pose stays active at full weight so the skeleton still has something to
      // show; the other four are marked for removal just below.
      if (i == animState_t::kBREATHE)
        pAnim->SetBlendFactor(1.0f);
      else
        pAnim->m_bActive = false;
    }
    if (EMesh* pMesh = pPlayer->GetMesh()) {
      if (pMesh->HasSkeleton()) pMesh->GetSkeleton(0)->removeInactiveSkelAnims();
    }
  }
  m_Anims.Init();
  // Needs the bar pointer and so comes before it is cleared. It asks for no new handler, as a
  // change of handler may be what called this.
  if (!m_bDetached && m_pCantilever) Detach(kDETACH_Only);
  if (pPhysics) {
    pPhysics->ZeroRelAnimVel();
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONCANTILEVER);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_HITCANTILEVER);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_CLIMBING);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_CANTILEVERHANDLER);
    pPlayer->SetEntityFlag(ENTITY_DRAWSHADOW, true);
  }
  m_pCantilever = nullptr;
  m_eRequest = kDISMOUNT_None;
  ControlsNeedBothHands(false);
  return true;
}

void ECantileverControlHandler::Detach(int eKind) {
  if (m_bDetached) return;
  // Set before anything else because the handler change at the end can run Deactivate, which must
  // not detach a second time.
  m_bDetached = true;
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  // A local copy, since Deactivate clears the member and the tightrope handler still needs the
  // entity.
  EEntity* pBar = m_pCantilever;
  Detach_DisableAttach(kNO_ATTACH);
  Detach_IgnoreEntity(pBar, kIGNORE_BAR);
  if (EScriptObject* pScript = pBar ? pBar->GetScriptObject() : nullptr)
    pScript->SendMessagef("PlayerDetach", pPlayer ? pPlayer->GetScriptObject() : nullptr, kMESSAGE_Queued, "");
  if (pPhysics) {
    pPhysics->UnsetStateFlag(PHYSICSSTATE_HITCANTILEVER);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONCANTILEVER);
  }
  // Wipes angle and speed, so a caller that needs them has to read them before Detach.
  m_State = CantiState();
  if (!m_pGameApp) return;
  if (eKind == kDETACH_ToPlayer) m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
  if (eKind == kDETACH_ToTightrope) m_pGameApp->SetControlHandler(kCONTROL_TIGHTROPE2, pBar);
}

void ECantileverControlHandler::DismountToTightrope() {
  EPlayerEntity* pPlayer = GetOwner();
  ETightropeEntity* pRope = GetTightrope();
  if (!pPlayer || !pRope) return;
  HC_MoveToCanti(false);
  setAnimState(m_State.fTheta, false, 0.0f);
  pPlayer->LoadAnim("Anims/DivuRoz/CantileverToTightrope.jan", 0.0f, false);
  pRope->ClearZolPosition();
  // Gives the rope a downward kick as the player's weight moves on top of it.
  pRope->AddVelocity(EVec3(0.0f, kROPE_PUSH, 0.0f));
  Detach(kDETACH_ToTightrope);
}

bool ECantileverControlHandler::Dismount(const Input&, int eRequest) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return false;
  // Numbers the eighth of the circle the swing is in: 0 around the bottom, 7, 6 and 5 for 45, 90
  // and 135 degrees ahead. The added 8 keeps the value positive, as the cast cuts towards zero.
  const int iOctant = ((int)(m_State.fTheta / -360.0f * 8.0f + 0.5f + 8.0f)) % 8;
  const bool bAtBottom = iOctant == 0 && fabsf(m_State.fOmega) < kLAUNCH_SPEED;
  // Launching is allowed from about 22 degrees behind the bottom to about 157 ahead, with enough
  // forward speed.
  const bool bCanLaunch = (iOctant == 0 || iOctant >= 5) && m_State.fOmega > kLAUNCH_SPEED;
  // A speed below zero stands for a refused request, while zero is a plain drop without a push.
  float a = 0.0f, s = -1.0f;
  if (eRequest == kDISMOUNT_Launch && bCanLaunch) {
    a = kLAUNCH_ANGLE;
    s = kLAUNCH_VELOCITY;
    Detach_DisableAirControl(kNO_STEER);
    setAnimState(0.0f, true, 0.0f);
    pPlayer->SetNewActionEx(kAS_Cantilever_Dismount_Fwd, nullptr, true, nullptr);
  } else if (eRequest == kDISMOUNT_LetGo && bAtBottom) {
    a = 0.0f;
    s = 0.0f;
    // The body moves down 190 and the animation's root goes up by the same amount, so the figure
    // does not jump on the screen.
    pPhysics->SetAbsPosition(pPhysics->GetAbsPosition() - pPhysics->GetUp() * kDROP, false);
    setAnimState(0.0f, true, kDROP);
  } else if (eRequest == kDISMOUNT_Drop) {
    s = 0.0f;
  }
  if (s < 0.0f) return false;
  pPlayer->SetNewActionEx(kAS_Fall, nullptr, true, nullptr);
  // (0, -1, 0) turned a degrees about x, in the player's frame.
  const float r = a * kRAD;
  // For the launch angle of 240 this gives (0, 0.5, 0.87), so a speed of 800 sends the player
  // about 400 up and 693 ahead. With 0 it points straight down, but the speed is then zero too.
  const EVec3 vLocal(0.0f, -cosf(r), -sinf(r));
  const EVec3 vWorld = PlayerFrameVector(pPhysics, vLocal) * s;
  Detach(kDETACH_ToPlayer);
  // Set after Detach, so that the handler change can't overwrite the launch speed.
  pPhysics->SetVelocity(vWorld);
  return true;
}

// ---- The frame ----

void ECantileverControlHandler::PostHandleControls_Internal(Input&) {
  // A rope can have moved since the controls ran, so the player is put on it again. A plain bar
  // needs no second pass.
  if (!m_bIsSpline) return;
  UpdateCantileverInfo(nullptr);
  HC_MoveToCanti(false);
}

void ECantileverControlHandler::HandleControls_Internal(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  // Set again on each frame, so the state holds even if other code has cleared it.
  pPhysics->SetStateFlag(PHYSICSSTATE_ONCANTILEVER);
  const float dt = m_pGameApp->GetSimDeltaTime();
  if (!UpdateCantileverInfo(nullptr)) {
    Dismount(in, kDISMOUNT_Drop);
    return;
  }
  EVec3 vStick;
  GetPlayerControlInputWorldSpace(in, vStick, false, false);
  float fwd = vStick.Dot(pPhysics->GetForward());
  float side = vStick.Dot(pPhysics->GetRight());

  bool bCanLeft, bCanRight;
  if (m_bIsSpline) {
    const ELineCollision* pLines = m_pCantilever->GetLineCollision();
    bCanLeft = m_fT > 0.0f;
    bCanRight = pLines && m_fT < (float)(pLines->NumPoints() - 1);
    // The two ends were tested along the line's direction, so the answers change places for a
    // player who faces the other way.
    if (!m_bFacingAlong) std::swap(bCanLeft, bCanRight);
    // Besides rope left to move along, the body needs free space 10 units to that side and 150
    // below.
    bCanRight = bCanRight && !IsOwnerObstructed(EVec3(-kSHIMMY_SIDE, -kSHIMMY_ROOM, 0.0f));
    bCanLeft = bCanLeft && !IsOwnerObstructed(EVec3(kSHIMMY_SIDE, -kSHIMMY_ROOM, 0.0f));
  } else {
    bCanRight = pPhysics->GetStateFlag(PHYSICSSTATE_CANMOVERIGHT);
    bCanLeft = pPhysics->GetStateFlag(PHYSICSSTATE_CANMOVELEFT);
  }

  if (m_bIsSpline) {
    ETightropeEntity* pRope = GetTightrope();
    // The rope may stop being a cantilever during the hang; the player then goes over to walking
    // on it.
    if (pRope && !pRope->IsCantilever()) {
      DismountToTightrope();
      return;
    }
  }

  if (in.m_aButtonPressed[kBUTTON_A]) {
    ETightropeEntity* pRope = m_bIsSpline ? GetTightrope() : nullptr;
    if (m_State.fOmega > kLAUNCH_SPEED && fwd > kSTICK_FORWARD) {
      // The request stays until Dismount accepts it, so a press made too early takes effect once
      // the swing reaches the launch range.
      m_eRequest = kDISMOUNT_Launch;
    } else if (pRope && fwd == 0.0f && fabsf(m_State.fOmega) < kLAUNCH_SPEED &&
               fabsf(m_State.fTheta) < kSTILL_THETA && pRope->IsTightrope()) {
      DismountToTightrope();
      return;
    } else {
      g_ErrorManager.TraceMessagef(TT_Developer1, "No speed for dismount: %.0f", m_State.fOmega);
    }
  } else if (in.m_aButtonPressed[kBUTTON_B]) {
    m_eRequest = kDISMOUNT_LetGo;
  }
  if (m_eRequest != kDISMOUNT_None && Dismount(in, m_eRequest)) return;

  // Falls when a centred player has no way to either side, or when the bar no longer takes part in
  // collision.
  if ((m_bCentred && !bCanLeft && !bCanRight) || !m_pCantilever->GetPhysics()->IsCollidee()) {
    Dismount(in, kDISMOUNT_Drop);
    return;
  }

  // Blocked on both sides, the player is drawn to the middle of a plain bar, and the test above
  // then ends the hang once it is reached.
  HC_MoveToCanti(!bCanLeft && !bCanRight);
  if (m_bIsSpline) {
    if (ETightropeEntity* pRope = GetTightrope()) {
      // The rope's side direction is fixed while the swing angle follows the player's facing, so
      // the sign flips with it.
      const float a = m_bFacingAlong ? -m_State.fTheta : m_State.fTheta;
      const float r = a * kRAD;
      // (0, -1, 0) turned a degrees about z, as long as the swing is fast.
      const EVec3 v = EVec3(sinf(r), -cosf(r), 0.0f) * fabsf(m_State.fOmega);
      pRope->m_Spring.m_State.fSideVel += v.x * dt;
      pRope->m_Spring.m_State.fSagVel += v.y * dt;
    }
  }
  // Position comes from the bar, so leftover velocity would pull the body off it.
  pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  pPhysics->SetCollidedWithEntity(nullptr);

  // Swinging and shimmying don't mix: a stick pushed clearly along one axis loses its other part,
  // and sideways is tested first. A turn blocks sideways movement altogether.
  const bool bTurning = pPlayer->InAction(kAS_Cantilever_Turn);
  if (bTurning)
    side = 0.0f;
  else if (fabsf(side) > kSTICK_AXIS)
    fwd = 0.0f;
  else if (fabsf(fwd) > kSTICK_AXIS)
    side = 0.0f;
  if (!bCanRight) side = std::min(0.0f, side);
  if (!bCanLeft) side = std::max(0.0f, side);
  // Waiting to let go, the stick no longer pumps and the damping can settle the swing. A pending
  // launch below instead holds the speed at 250 or more, so it isn't lost while waiting.
  if (m_eRequest == kDISMOUNT_LetGo) fwd = 0.0f;
  HC_ApplyInput(fwd);
  if (m_eRequest == kDISMOUNT_Launch) m_State.fOmega = std::max(kLAUNCH_SPEED, m_State.fOmega);

  const float fRightBlend = m_Anims.m_aEntry[animState_t::kSHIMMY_RIGHT].fBlend;
  const float fLeftBlend = m_Anims.m_aEntry[animState_t::kSHIMMY_LEFT].fBlend;
  // While shimmying with the body above the bar, the pendulum is suspended and the angle is
  // brought to -175, almost upright. The sideways blend keeps this going until it has faded out.
  if ((fRightBlend != 0.0f || fLeftBlend != 0.0f) && fabsf(m_State.fTheta) > kHOLD_ABOVE) {
    if (!m_bHoldingAbove) {
      // Stored once, because the swing speed is set to zero below and could not be read on the
      // next frame.
      m_fHoldSpeed = fabsf(m_State.fOmega);
      m_bHoldingAbove = true;
    }
    m_State.fTheta += std::max(-m_fHoldSpeed * dt, std::min(m_fHoldSpeed * dt, DiffAngle(kHOLD_ANGLE, m_State.fTheta)));
    m_State.fOmega = 0.0f;
  } else {
    m_bHoldingAbove = false;
    m_fHoldSpeed = 0.0f;
  }

  const float fOldHangIn = m_fHangIn;
  // This rate fills the weight in about 6 ms, so the hanging poses take over within one ordinary
  // frame. The shimmy weights need a quarter of a second and the swing weight half a second.
  m_fHangIn = Approach(m_fHangIn, 1.0f, 166.0f * dt);
  m_fShimmy = Approach(m_fShimmy, fabsf(side) > kSHIMMY_STICK ? 1.0f : 0.0f, 4.0f * dt);
  m_fRight = Approach(m_fRight, side >= 0.0f ? 1.0f : 0.0f, 4.0f * dt);
  // Maps -200 to 0, standing still to 0.5 and 200 to 1, so the two swing poses mix around the
  // turning points.
  m_fForward = Approach(m_fForward, std::max(0.0f, std::min(1.0f, (m_State.fOmega + 200.0f) / 400.0f)), 5.0f * dt);
  const bool bStill = fabsf(m_State.fOmega) < kSLOW && fabsf(m_State.fTheta) < kSTILL_THETA;
  m_fSwing = Approach(m_fSwing, bStill ? 0.0f : 1.0f, 2.0f * dt);
  // Runs once, on the frame the hanging poses reach full weight. Foreign animations that come
  // before the forward pose in the list are then hidden and can go.
  if (m_fHangIn == 1.0f && fOldHangIn < 1.0f) {
    if (ESkelAnim* pForward = m_Anims[animState_t::kFORWARD]) {
      if (ESkeleton* pSkeleton = pForward->GetSkeleton()) {
        EList<ESkelAnim*>& anims = pSkeleton->GetSkelAnims();
        for (POSITION pos = anims.GetHeadPosition(); pos;) {
          // Moves the position on before the entry is looked at; removal waits until the loop is
          // over.
          ESkelAnim* pAnim = anims.GetNext(pos);
          if (pAnim == pForward) break;
          bool bOurs = false;
          for (int i = 0; i < animState_t::kCOUNT; ++i) bOurs |= m_Anims[i] == pAnim;
          if (!bOurs) pAnim->m_bActive = false;
        }
        pSkeleton->removeInactiveSkelAnims();
      }
    }
  }

  if (fabsf(fRightBlend - fLeftBlend) > kSHIMMY_REPORT) {
    if (EScriptObject* pScript = m_pCantilever->GetScriptObject())
      pScript->SendMessagef("PlayerShimmy", pPlayer->GetScriptObject(), kMESSAGE_Queued, "f", fRightBlend - fLeftBlend);
  }

  if (bTurning) {
    ESkelAnim* pTurn = CantiLayer(pPlayer, 2);
    // If the turn animation was removed by something else, the action goes back to hanging without
    // the half turn.
    if (!pTurn) {
      pPlayer->SetNewActionEx(kAS_Cantilever_Hang, nullptr, true, nullptr);
    } else if (pTurn->IsDone()) {
      pPhysics->SetRelRotation(pPhysics->GetRelTrans() * MatrixRotateY(180.0f), false);
      // Angle and speed are measured against the player's facing, so both change sign with the
      // half turn. The left and right blends change places for the same reason.
      m_State.fTheta = -m_State.fTheta;
      m_State.fOmega = -m_State.fOmega;
      pPlayer->SetNewActionEx(kAS_Cantilever_Hang, nullptr, true, nullptr);
      pPlayer->removeAllSkelAnimsWithPriority(2, 0.0f);
      std::swap(m_Anims.m_aEntry[animState_t::kSHIMMY_RIGHT].fBlend, m_Anims.m_aEntry[animState_t::kSHIMMY_LEFT].fBlend);
      if (EScriptObject* pScript = m_pCantilever->GetScriptObject())
        pScript->SendMessagef("PlayerChangeDirection", pPlayer->GetScriptObject(), kMESSAGE_Queued, "");
    }
  } else if (in.m_aButtonPressed[kBUTTON_Y]) {
    pPlayer->SetNewActionEx(kAS_Cantilever_Turn, nullptr, true, nullptr);
  }

  // A change of sign is either a pass through the bottom or the wrap at 180 degrees at the top;
  // bNear tells them apart. The script gets 1 for the bottom and 0 for the top.
  if (fabsf(m_State.fOmega) > kSPIN_SPEED && !m_bHoldingAbove && !pPlayer->InAction(kAS_Cantilever_Turn) &&
      (m_State.fTheta < 0.0f) != (m_fPrevTheta < 0.0f)) {
    const bool bNear = fabsf(m_State.fTheta) < 90.0f;
    if (bNear && fabsf(m_State.fOmega) > kSWING_CUE_SPEED) {
      if (ESoundManager* pSound = m_pGameApp->m_pSoundManager)
        pPlayer->PlaySoundCue(pSound->GetSoundCue("CantileverSwing"), false, false);
    }
    if (EScriptObject* pScript = m_pCantilever->GetScriptObject())
      pScript->SendMessagef("PlayerSpin", pPlayer->GetScriptObject(), kMESSAGE_Queued, "ff", m_State.fOmega,
                            bNear ? 1.0f : 0.0f);
  }
  setAnimState(m_State.fTheta, m_State.fOmega >= 0.0f, 0.0f);
}

void ECantileverControlHandler::setAnimState(float fTheta, bool, float fRootY) {
  // Shifts the angle to the range of 0 to 360 that the key tables use.
  const float A = NormalizeAngle(fTheta) + 180.0f;
  m_Anims.m_aEntry[animState_t::kFORWARD].fFrame = PoseFrame(A, kFORWARD_KEYS, 6);
  m_Anims.m_aEntry[animState_t::kBACKWARD].fFrame = PoseFrame(A, kBACKWARD_KEYS, 7);
  EQuat qRoot = CantiAxisRotation(EVec3(-1.0f, 0.0f, 0.0f), fTheta);
  EPlayerEntity* pPlayer = GetOwner();
  if (pPlayer && pPlayer->InAction(kAS_Cantilever_Turn)) {
    if (ESkelAnim* pTurn = CantiLayer(pPlayer, 2)) {
      // The body turns between frames 4 and 12 of the turn animation; at frame 8 it has gone 90
      // degrees.
      const float f = std::max(0.0f, std::min(1.0f, (pTurn->GetFrame() - kTURN_FROM) / kTURN_FRAMES));
      qRoot = qRoot * CantiAxisRotation(EVec3(0.0f, 1.0f, 0.0f), f * 180.0f);
    }
  }
  // The five shares are products that together make m_fHangIn, so the weights can't add up to more
  // than 1.
  const float fShimmy = m_fHangIn * m_fShimmy;
  const float fStill = m_fHangIn * (1.0f - m_fShimmy);
  const float fBreathe = fStill * (1.0f - m_fSwing);
  const float fSwing = fStill * m_fSwing;
  const float fBackward = fSwing * (1.0f - m_fForward);
  const float fForward = fSwing * m_fForward;
  const float fLeft = fShimmy * (1.0f - m_fRight);
  const float fRight = fShimmy * m_fRight;
  const struct {
    int i;
    float fShare;
  } order[] = {{animState_t::kSHIMMY_LEFT, fLeft},
               {animState_t::kSHIMMY_RIGHT, fRight},
               {animState_t::kBREATHE, fBreathe},
               {animState_t::kBACKWARD, fBackward},
               {animState_t::kFORWARD, fForward}};
  float r = 1.0f;
  for (const auto& o : order) {
    const float u = std::min(o.fShare, r);
    // Each layer covers part of what the ones before it left over, so a share is divided by that
    // rest. With backward 0.75 and forward 0.25, backward blends at 0.75 and forward at 1. The
    // test avoids a division by zero once nothing is left.
    m_Anims.m_aEntry[o.i].fBlend = r > 0.0f ? u / r : 0.0f;
    r -= u;
  }
  for (int i = 0; i < animState_t::kCOUNT; ++i) {
    animState_t::Entry& e = m_Anims.m_aEntry[i];
    if (!e.pAnim) continue;
    if (e.pAnim->IsManualFrame()) e.pAnim->SetFrame(e.fFrame);
    e.pAnim->SetBlendFactor(e.fBlend);
    e.pAnim->SetRootRotation(qRoot);
    e.pAnim->SetRootPosition(EVec3(0.0f, fRootY, 0.0f));
  }
}

void ECantileverControlHandler::DrawDebug(DisplayTextHelper& text) {
  // Energies are printed as parts of a full loop, so a total of 1.00 or more can pass over the
  // top.
  const float U = -(1.0f - cosf(m_State.fTheta * kRAD)) * Gravity() * kLENGTH;
  const float w = m_State.fOmega * kRAD;
  const float K = w * w * kLENGTH * kLENGTH * 0.5f;
  const float fLoop = LoopEnergy();
  text.Printf("t: %.0f", m_State.fTheta);
  text.Printf("w: %.0f", m_State.fOmega);
  text.Printf("K: %.2f", K / fLoop);
  text.Printf("U: %.2f", U / fLoop);
  text.Printf("E: %.2f", (K + U) / fLoop);
}

// The chase camera: follows its target from behind and above, answers the
// right stick, and keeps the target in view (the sight and route half is in
// CameraChaseSight.cpp). Time counts in 60-Hz frames; the springs are
// critically damped and come to rest below 0.01.
#include <cmath>

#include "DirectX/SDLInput.h"
#include "Game/Camera.h"
#include "Game/CameraSpring.h"
#include "Game/ControlHandler.h"
#include "Game/AppControls.h"
#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "Game/RailControlHandler.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/MathGeneral.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"

namespace CameraChase {
const float kUNSET = 1e9f;
inline bool IsSet(const EVec3& v) { return v.x != kUNSET; }
inline bool IsSet(float f) { return f != kUNSET; }
inline EVec3 Unset() { return EVec3(kUNSET, kUNSET, kUNSET); }
const EVec3 kZERO(0.0f, 0.0f, 0.0f);

enum {
  kSTATE_ONGROUND = 0,
  kSTATE_RIDINGBALL = 8,
  kSTATE_PSIFLOAT = 14,
  kSTATE_ONCANTILEVER = 18,
  kSTATE_ONTRAPEZE = 25,
  kSTATE_ONLADDER = 28,
  kSTATE_45 = 45,
  kSTATE_51 = 51,
};
enum { kFIRST_PERSON_BUTTON = 9 };
// A camera pressed nearer its target than it can show him from rises
// straight up over him. It shows his whole figure from this many of his
// sizes away, and counts as pressed below a share of that.
const float kSHOW_SIZES = 1.0f, kPRESSED_SHARE = 0.95f;
// The stiffness of its rise and fall, and how far ahead, in seconds, it
// reckons where he will be (walking at it into a wall he closes the last
// of the distance faster than it could rise after him).
const float kRAISE_STIFFNESS = 0.1f, kLOOK_AHEAD = 0.3f;
// The chase camera looks down no steeper than this (degrees), on the
// line to him as on its view: steeper, the picture is floor round his feet
// and nothing of the way ahead. Risen, it stays this far under a ceiling.
const float kSTEEPEST_LOOK = 60.0f, kCEILING_CLEARANCE = 35.0f, kRISE_RADIUS = 12.0f;
// Risen, it stands up to this much further out towards the wall behind it
// than the bounding's sphere lets it (leaving the near plane and a little
// from what it is pressed against, and from what stands by that), all of
// it once it has risen this far.
const float kWALL_GIVE = 10.0f, kWALL_GIVE_OVER = 30.0f, kRISE_SWEEP = 10.0f;
// The eye keeps this far outside his figure (the near plane and a little):
// nearer, the near plane cuts into him. A target without a mesh counts as
// a column this wide round his feet, up to a little over the point the
// camera follows.
const float kFIGURE_CLEARANCE = 12.0f, kFIGURE_HALF_WIDTH = 30.0f, kFIGURE_OVER_TARGET = 40.0f;
// Within this of his figure (across) the eye begins to rise over it.
const float kFIGURE_BAND = 40.0f;
// Nearer than 70 to the point it follows, the camera hides him whole (and
// shows him again only from 110, as after first person): pressed, it keeps
// a little further off, over him where no place behind him is that far.
const float kNEAREST_TO_TARGET = 115.0f;
// The fastest the look keys turn the camera round him, in degrees a frame:
// turned by hand, its eye moves no faster than this turn carries it at its
// distance. The mouse turns it at this speed while it moves, and no
// further once it stops.
const float kFASTEST_TURN = 2.5f;
// Turned by hand, the placement keeps this far from what stands between
// him and it (the bounding's own sphere), and sees his middle, this far
// under the point it follows.
const float kTURN_CLEARANCE = 25.0f, kMIDDLE_UNDER_TARGET = 60.0f;
// Frames after the keys are let go during which the turn's own speed still
// counts as theirs.
const float kTURN_RUNS_ON = 60.0f;
// What would stand between them nearer him than this the turn passes
// rather than come in front of.
const float kPASS_NEARER_THAN = 170.0f, kTOUCHING = 5.0f;
// Where he comes nearer and a thing stands between his middle and the
// camera at least this far in front of it, the camera comes in front of
// the thing (nearer the camera, it is the camera's own bounding touching a
// wall behind it).
const float kCOMES_BETWEEN_BY = 40.0f;
// A cut to the ideal placement keeps his heading where the line out behind
// him is clear at least this far.
const float kBEHIND_AT_LEAST = 20.0f;
// Near him, the eye keeps the pace of the keys' turn at this distance (or
// at the radius it may open to, where that is less).
const float kPACE_AT_LEAST = 450.0f;
// Risen, it aims this share of its rise ahead of him along its heading, so
// that the floor before him shows and he stands in the lower part of the
// picture.
const float kRISEN_AIM_AHEAD = 0.3f;
// m_byLockFlags
enum : uint8_t { kLOCK_Z = 0x01, kLOCK_ZReached = 0x02, kLOCK_KeepUser = 0x04 };
// m_byStateFlags
enum : uint8_t { kSTATE_SwingBehind = 0x01, kSTATE_WasMask = 0x1E, kSTATE_RidingBallLatch = 0x20 };

const EDebugHooks& Hooks() {
  static const EDebugHooks s_Defaults;
  return AppDebugHooks() ? *AppDebugHooks() : s_Defaults;
}

bool TestState(const EEntity* pEntity, int iState) {
  return pEntity && pEntity->GetPhysics() && pEntity->GetPhysicsStateFlag(iState);
}

// One spring step of a scalar toward its goal; angles wrap their gap. The
// value and velocity come to rest together once both are small.
void SpringScalar(float& x, float& v, float fGoal, float fFrames, float k, bool bAngle) {
  const float d = bAngle ? NormalizeAngle(x - fGoal) : x - fGoal;
  v += GetDampedSpringAccel<float>(d, v, fFrames, k, 1.0f);
  x += v * fFrames;
  if (bAngle) x = NormalizeAngle(x);
  if (ABS(v) < 0.01f && ABS(x) < 0.01f) x = v = 0.0f;
}

void SpringVector(EVec3& x, EVec3& v, const EVec3& vGoal, float fFrames, float k) {
  v += GetDampedSpringAccel<EVec3>(x - vGoal, v, fFrames, k, 1.0f);
  x += v * fFrames;
  if (v.AbsComponentSum() < 0.01f && x.AbsComponentSum() < 0.01f) x = v = kZERO;
}

void TickTimer(float& f, float fFrames) {
  f -= fFrames;
  if (f < 0.0f) f = 0.0f;
}
}  // namespace CameraChase

void ECamera::initChaseState() {
  using namespace CameraChase;
  m_vLastSpherical = Unset();
  m_fCorrectionAzimuth = m_fHintAzimuth = kUNSET;
  m_fPressedRaise = m_fPressedRaiseVelocity = 0.0f;
  m_vPressedShift = kZERO;
  m_vPressedRaisedTo = kZERO;
  m_fTurnedByHandTimer = m_fHandTurn = 0.0f;
  m_fLadderAzimuth = 0.0f;
  m_vAutoRotateRange = EVec2(1.0f, 15.0f);
  m_fDistanceAdjustRange = 10000.0f;
  m_fFallingAltitude = 40.0f;
  m_vFixedPosition = m_vFixedOffset = m_vFixedOffsetVelocity = m_vFixedSpherical = kZERO;
  m_byFixedFlags = 0;
  m_fIdealRadius = 735.0f;
  m_fIdealAltitude = 14.0f;
  m_vSphericalDriftVelocity = m_vTargetOffsetDriftVelocity = kZERO;
  m_bySightFlags = m_byRouteFlags = m_byRouteFailed = m_byStateFlags = 0;
  m_fSightTimer = m_fHoldTimer = m_fSnapTimer = 0.0f;
  m_vRouteTargetSample = m_vRouteSpherical = m_vRouteWaypoint = Unset();
  m_vRouteVelocity = kZERO;
  m_fUserAltitudeDelta = m_fUserAltitudeVelocity = m_fVisibilityAltitudeVelocity = 0.0f;
  m_fGradientAltitudeDelta = m_fGradientAltitudeVelocity = 0.0f;
  m_fSavedFieldOfView = 104.0f;
  m_fSavedAzimuth = 0.0f;
  m_fFallTimer = 60.0f;
  m_fFrustumPitchDelta = m_fFrustumPitchVelocity = 0.0f;
  m_fLimitedRadius = 735.0f;
  m_vDesiredPosition = kZERO;
  m_vLastTargetSample = m_vSightTarget = Unset();
  for (int i = 0; i < kCHASE_HISTORY; ++i) m_avPositionHistory[i] = m_avTargetHistory[i] = Unset();
  m_iPositionHistoryIndex = m_iTargetHistoryIndex = 0;
  m_vLastHistoryPosition = m_vLastTargetHistorySample = Unset();
  m_iMapType = 2;
  m_fMenuMapYaw = m_fMenuMapPitch = 0.0f;
  m_fMenuMapDistance = 30000.0f;
  m_fMapZoom = 1.0f;
  for (EVec2& b : m_avMapBounds) b = EVec2(0.0f, 0.0f);
  m_dwMapExtentWidth = 31510;
  m_dwMapExtentHeight = 31350;
}

void ECamera::InitChaseCamera() {
  m_eType = kCAMERA_CHASE;
  if (m_iPreviousType == kCAMERA_RAIL) {
    m_BlendCurve.Init(0.25f, 0.25f);
    m_fInterpFrames = 50.0f;
    m_fInterpFrame = 0.0f;
    m_vBlendStartPosition = GetPosition();
    m_qBlendStartRotation = GetRotationQuat();
  }
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  SetPrimaryTarget(pPlayer && pPlayer->IsMeshEntity() ? static_cast<EMeshEntity*>(pPlayer) : nullptr, false);
}

EQuat ECamera::getEntityLookRotation(EMeshEntity* pEntity) {
  EEntity* pLook = pEntity ? pEntity->GetLookTarget() : nullptr;
  if (pLook && AppWorld() && pEntity == AppWorld()->GetPlayer() && pLook->IsMeshEntity())
    return CartesianToQuaternion(getEntityPosition(pEntity, true) -
                                 getEntityPosition(static_cast<EMeshEntity*>(pLook), false));
  return getEntityRotation(pEntity);
}

// ---- Ideal placement ----

float ECamera::getCompoundIdealRadius() const {
  if (m_byBubbleFlags & kBUBBLE_Mode) return 220.0f;
  float a = m_fIdealRadius + m_vSphericalDrift.x;
  if (m_fUserAltitudeDelta < 0.0f && a > 150.0f) a = Lerp(a, 150.0f, -m_fUserAltitudeDelta / 45.0f);
  if (m_fUserAltitudeDelta > 0.0f && a < 1000.0f) a = Lerp(a, 1000.0f, m_fUserAltitudeDelta / 45.0f);
  return a;
}

float ECamera::getCompoundIdealAltitude() const {
  if (m_byBubbleFlags & kBUBBLE_Mode) return -8.0f;
  return PIN(m_fIdealAltitude + m_vSphericalDrift.z + m_fUserAltitudeDelta + m_fVisibilityAltitudeDelta +
                 m_fGradientAltitudeDelta,
             -60.0f, 60.0f);
}

float ECamera::getMinRadius() const { return MIN(getCompoundIdealRadius(), 450.0f); }

EVec3 ECamera::GetIdealPosition() {
  const EVec3 s(getCompoundIdealRadius(), GetSphericalPosition().y, getCompoundIdealAltitude());
  return GetTargetPosition(true) + RelativeSphericalToCartesian(s);
}

EQuat ECamera::GetIdealRotation() { return CartesianToQuaternion(GetTargetPosition(true) - GetIdealPosition()); }

bool ECamera::testAutoRotateMode() const { return m_pSecondaryTarget && (m_dwSecondaryFlags & 1); }

float ECamera::getAutoRotateAzimuth() {
  return CartesianToRelativeSpherical(GetTargetPosition(true) - getEntityPosition(m_pSecondaryTarget, false)).y;
}

float ECamera::getAutoRotateAltitude() {
  return CartesianToRelativeSpherical(GetTargetPosition(true) - getEntityPosition(m_pSecondaryTarget, false)).z;
}

float ECamera::calculateGradientAltitudeDelta(float fAzimuth) const {
  if (m_vSurfaceGradient.x == 0.0f && m_vSurfaceGradient.y == 0.0f) return 0.0f;
  const EVec3 d = RelativeSphericalToCartesian(EVec3(1.0f, fAzimuth, 0.0f));
  return 0.66f * ArcTan(d.x * m_vSurfaceGradient.x + d.z * m_vSurfaceGradient.y, 1.0f);
}

// ---- Setters ----

void ECamera::SetIdealRadius(float fRadius) {
  const float fOld = getCompoundIdealRadius();
  m_fIdealRadius = fRadius;
  m_vSphericalDrift.x = 0.0f;
  m_vSphericalDrift.x = fOld - getCompoundIdealRadius();
}

void ECamera::SetIdealAltitude(float fAltitude) {
  if (fAltitude < -60.0f || fAltitude > 60.0f) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Can't call SetIdealAltitude with value %.2f\n", (double)fAltitude);
    return;
  }
  const float fOld = getCompoundIdealAltitude();
  m_fIdealAltitude = fAltitude;
  m_vSphericalDrift.z = 0.0f;
  m_vSphericalDrift.z = fOld - getCompoundIdealAltitude();
}

void ECamera::SetIdealAzimuth(float fAzimuth) {
  EVec3 s = GetSphericalPosition();
  s.y = NormalizeAngle(fAzimuth);
  const EVec3 t = GetTargetPosition(true);
  SetPosition(t + RelativeSphericalToCartesian(s));
  CameraLookAt(t);
}

void ECamera::SetCorrectionAzimuth(float fAzimuth) {
  m_fUserAltitudeDelta = m_fUserAltitudeVelocity = 0.0f;
  m_fVisibilityAltitudeDelta = 0.0f;
  m_fFrustumPitchDelta = 0.0f;
  clearLineOfSightState();
  m_iPositionMode = 1;
  m_fCorrectionAzimuth = fAzimuth;
}

void ECamera::SetFixedPosition(const EVec3& vPoint, bool bKeepContinuous, bool bReleaseOnStick,
                               bool bRetargetOnInput) {
  m_vFixedPosition = vPoint;
  m_byFixedFlags = (bReleaseOnStick ? 1 : 0) | (bRetargetOnInput ? 2 : 0);
  m_iPositionMode = 3;
  if (bKeepContinuous) {
    m_vFixedOffset = GetPosition() - vPoint;
    m_vFixedOffsetVelocity = CameraChase::kZERO;
  } else {
    MoveToIdeal();
  }
}

void ECamera::SetFreePosition(bool bKeepContinuous) {
  if (m_iPositionMode != 3) return;
  m_iPositionMode = 0;
  m_byLockFlags |= CameraChase::kLOCK_KeepUser;
  m_byFixedFlags &= ~3;
  if (!bKeepContinuous) {
    MoveToIdeal();
    return;
  }
  const EVec3 s = CartesianToRelativeSpherical(GetPosition() - GetTargetPosition(true));
  m_vSphericalDrift =
      (m_vSphericalDrift + s - EVec3(getCompoundIdealRadius(), s.y, getCompoundIdealAltitude())).NormalizeSpherical();
}

void ECamera::SetFixedSpherical(const EVec3& vSpherical, bool bKeepContinuous) {
  m_vFixedSpherical = vSpherical;
  m_bySphericalFlags |= 1;
  if (bKeepContinuous)
    m_vSphericalDrift = (m_vSphericalDrift + GetSphericalPosition() - vSpherical).NormalizeSpherical();
  else
    MoveToIdeal();
}

void ECamera::SetFreeSpherical(bool bKeepContinuous) {
  if (!(m_bySphericalFlags & 1)) return;
  m_bySphericalFlags &= ~1;
  if (!bKeepContinuous) {
    MoveToIdeal();
    return;
  }
  m_vSphericalDrift = m_vSphericalDriftVelocity = CameraChase::kZERO;
  const EVec3 s = GetSphericalPosition();
  m_vSphericalDrift = (s - EVec3(getCompoundIdealRadius(), s.y, getCompoundIdealAltitude())).NormalizeSpherical();
}

// ---- The cut to the ideal placement ----

void ECamera::MoveChaseCameraToIdeal() {
  using namespace CameraChase;
  const EQuat q = getEntityRotation(m_pPrimaryTarget);

  m_fUserAltitudeDelta = m_fUserAltitudeVelocity = 0.0f;
  m_fVisibilityAltitudeDelta = 0.0f;
  m_fFrustumPitchDelta = m_fFrustumPitchVelocity = 0.0f;
  m_byLockFlags |= kLOCK_KeepUser;
  m_fHintAzimuth = kUNSET;
  m_fPressedRaise = m_fPressedRaiseVelocity = 0.0f;
  m_vPressedShift = kZERO;
  clearLineOfSightState();
  m_vSphericalVelocity = m_vRouteVelocity = m_vSphericalDrift = m_vSphericalDriftVelocity = kZERO;
  m_vTargetOffsetDrift = m_vTargetOffsetDriftVelocity = m_vFixedOffset = m_vFixedOffsetVelocity = kZERO;

  const EVec3 up = getDesiredUpVector();
  setTargetUpVector(up, up);

  const EVec3 T = GetTargetPosition(true);
  updateBoundedTargetPosition(T);

  const float yaw = QuaternionToRelativeEuler(q).y;
  m_vSurfaceGradient = calculateSurfaceGradient();
  m_fGradientAltitudeDelta = calculateGradientAltitudeDelta(yaw);

  EVec3 S;
  bool bBehind = false;
  if (m_iPositionMode == 3) {
    S = CartesianToRelativeSpherical(m_vFixedPosition - T);
  } else if ((m_bySphericalFlags & 1) && !(m_byBubbleFlags & kBUBBLE_Mode)) {
    S = m_vFixedSpherical;
  } else {
    const float minR = getMinRadius();
    const float R = MAX(getCompoundIdealRadius(), minR);
    float azimuth = yaw;
    if ((m_byBubbleFlags & (kBUBBLE_Mode | kBUBBLE_Previous)) && IsSet(m_vLastSpherical.y))
      azimuth = m_vLastSpherical.y;
    const float altitude = getCompoundIdealAltitude();
    S = EVec3(minR, azimuth, altitude);
    // A wall or a block close behind him keeps the camera in on his heading
    // rather than sending it round him to a side that sees him (the view
    // then looked along the wall, and the way W takes him lay at its edge):
    // where the line out behind him sees him up to what stops it, it stands
    // there, and rises over him as the update's pressed camera does.
    if (Hooks().CameraCollisions && m_pPrimaryTarget && TestSphereInScene(T, 0.0f)) {
      const float r = clearRadiusAlong(EVec3(R, azimuth, altitude), T);
      if (r < R - 0.5f && r >= kBEHIND_AT_LEAST) {
        S = EVec3(r, azimuth, altitude);
        bBehind = true;
      }
    }
    if (!bBehind) {
      EVec3 F = Unset();
      if (TestSphereInScene(T, 0.0f) || !IsSet(m_vPreviousPosition)) F = findVisibleSphericalNear(S);
      if (IsSet(F)) {
        S = F;
        for (float r = R; r > minR; r -= 50.0f) {
          const EVec3 c(r, F.y, F.z);
          if (testLineOfSight(c, 35.0f)) {
            S = c;
            break;
          }
        }
      } else if (IsSet(m_vPreviousPosition) && TestSphereInScene(m_vPreviousPosition, 25.0f)) {
        S = CartesianToRelativeSpherical(m_vPreviousPosition - T);
      } else if (IsSet(m_vBoundedTarget) && TestSphereInScene(m_vBoundedTarget, 25.0f)) {
        S = CartesianToRelativeSpherical(m_vBoundedTarget - T);
      } else {
        S = EVec3(R, azimuth, altitude);
      }
    }
  }

  if (testAutoRotateMode()) {
    S.y = getAutoRotateAzimuth();
    // As the slice update does: the ideal altitude with its offset may not
    // rise past the limit above the secondary target.
    const float L = getAutoRotateAltitude() + m_vAutoRotateRange.y;
    if (m_fIdealAltitude > L)
      S.z = PIN(L + m_fUserAltitudeDelta + m_fVisibilityAltitudeDelta + m_fGradientAltitudeDelta, -60.0f, 60.0f);
  }

  // (kept in by a wall, it may open again to its ideal radius)
  m_fLimitedRadius = bBehind ? getCompoundIdealRadius() : S.x;
  EVec3 p = T + RelativeSphericalToCartesian(S);
  if (m_iPositionMode == 3) p = m_vFixedPosition + m_vFixedOffset;
  SetPosition(p);
  m_vDesiredPosition = p;
  m_vLastSpherical = S;
  m_fHeldAzimuth = S.y;

  CameraLookAt(T);
  if (bBehind && raisePressedCamera(T, 0.0f, true, true) > 0.0f) {
    // Risen over him, it looks down the way ahead no steeper than it ever
    // does.
    const EVec3 vAim = T - RelativeSphericalToCartesian(EVec3(kRISEN_AIM_AHEAD * (GetPosition() - p).Length(), S.y, 0.0f));
    EVec3 e = CartesianToRelativeEuler(vAim - GetPosition());
    e.x = PIN(e.x, -kSTEEPEST_LOOK, kSTEEPEST_LOOK);
    e.y = CartesianToRelativeEuler(-RelativeSphericalToCartesian(S)).y;
    SetRotationQuat(RelativeEulerToQuaternion(e));
  }
  MarkDiscontinousUpdate();
  m_byLockFlags |= kLOCK_KeepUser;
}

// ---- A pressed camera rises over him ----

// The distance it shows its target whole from: a few of his sizes (his
// figure's bounds when he has a mesh, else the height of the point it aims
// at over his feet).
float ECamera::pressedShowRadius() {
  using namespace CameraChase;
  float fSize = m_fTargetHeight;
  if (m_pPrimaryTarget && m_pPrimaryTarget->GetMesh()) {
    const EBox3& box = m_pPrimaryTarget->GetTransformedBoundingBox();
    const EVec3 e = box.vMax - box.vMin;
    if (e.x > 0.0f && e.y > 0.0f && e.z > 0.0f) fSize = MAX(e.x, MAX(e.y, e.z));
  }
  return kSHOW_SIZES * fSize;
}

// His figure: his mesh's bounds, or a column round his feet up to a
// little over the point the camera follows.
EBox3 ECamera::targetFigureBox() {
  using namespace CameraChase;
  if (m_pPrimaryTarget && m_pPrimaryTarget->GetMesh()) {
    const EBox3& box = m_pPrimaryTarget->GetTransformedBoundingBox();
    const EVec3 e = box.vMax - box.vMin;
    if (e.x > 0.0f && e.y > 0.0f && e.z > 0.0f) return box;
  }
  const EVec3 feet = getEntityPosition(m_pPrimaryTarget, false);
  EBox3 box;
  box.vMin = feet - EVec3(kFIGURE_HALF_WIDTH, 0.0f, kFIGURE_HALF_WIDTH);
  box.vMax = feet + EVec3(kFIGURE_HALF_WIDTH, m_fTargetHeight + kFIGURE_OVER_TARGET, kFIGURE_HALF_WIDTH);
  return box;
}

// How far the eye must stand over the place given to keep outside his
// figure: over the figure's top where it stands above him, nothing from a
// band's width out from him, and in between a share of it that grows as
// it comes in (so that it rises steadily as it nears him rather than jump
// up at his edge).
float ECamera::figureClearance(const EVec3& vEye) {
  using namespace CameraChase;
  const EBox3 fig = targetFigureBox();
  const float c = kFIGURE_CLEARANCE;
  if (vEye.y < fig.vMin.y - c || vEye.y >= fig.vMax.y + c) return 0.0f;
  const float dx = MAX(0.0f, MAX(fig.vMin.x - c - vEye.x, vEye.x - fig.vMax.x - c));
  const float dz = MAX(0.0f, MAX(fig.vMin.z - c - vEye.z, vEye.z - fig.vMax.z - c));
  const float share = PIN(1.0f - sqrtf(dx * dx + dz * dz) / kFIGURE_BAND, 0.0f, 1.0f);
  return share * (fig.vMax.y + c - vEye.y);
}

// Whether geometry keeps the camera in from the radius it may open to: a
// sphere swept from him out along the placement's line, as far as that
// radius, meets a wall or a block. Walking at it in the open he only comes
// near it for a moment (it backs off before him); nothing presses it.
bool ECamera::pressedByGeometry(const EVec3& T, const EVec3& vFrom) {
  using namespace CameraChase;
  const EVec3 d = vFrom - T;
  const float l = d.Length();
  if (l < 1.0f) return true;
  const EVec3 vOut = T + d * ((m_fLimitedRadius + kRISE_RADIUS) / l);
  return TestSceneCollision(IsSet(m_vBoundedTarget) ? m_vBoundedTarget : T, vOut, kRISE_RADIUS, 0);
}

// Where the slice's placement (bounded against the geometry) stands nearer
// him than it can show him from because a wall behind it or a block keeps
// it in, it rises straight up from there towards that distance from him:
// it keeps its heading and its place out from him, and looks down over
// him, but never more steeply than kSTEEPEST_LOOK on the line to the point
// it follows: nearer the wall it comes in closer rather than higher. Its
// eye never stands inside his figure: where the placement would, it rises
// over his figure's top instead (backed flat against a wall, no place
// behind him is outside him). The height follows the placement (it falls
// again as he walks out from the wall) and is swept: a ceiling stops it.
// Returns the height it rose.
float ECamera::raisePressedCamera(const EVec3& T, float fFrames, bool bMay, bool bAtOnce) {
  using namespace CameraChase;
  const EVec3 base = GetPosition();
  const EVec3 o = CartesianToRelativeCartesian(base - T);
  float fGoal = 0.0f, fFigure = 0.0f;
  if (bMay) {
    const float fNeed = MIN(m_fLimitedRadius, pressedShowRadius());
    const float fFlat = sqrtf(o.x * o.x + o.z * o.z);
    if (o.Length() < fNeed * kPRESSED_SHARE && pressedByGeometry(T, base)) {
      const EVec3 v = CartesianToRelativeCartesian(m_vTargetVelocity);
      const float fToward = fFlat > 1.0f ? (v.x * o.x + v.z * o.z) / fFlat : 0.0f;
      const float fOut = MAX(0.0f, fFlat - MAX(0.0f, fToward) * kLOOK_AHEAD);
      const float fToShow = sqrtf(MAX(0.0f, fNeed * fNeed - fOut * fOut)) - o.y;
      const float fSteepest = fOut * Tangent(kSTEEPEST_LOOK) - o.y;
      fGoal = MAX(0.0f, MIN(fToShow, fSteepest));
    }
    // (nor so near the point it follows that it hides him: see
    // kNEAREST_TO_TARGET)
    fFigure = figureClearance(base);
    if (fFlat < kNEAREST_TO_TARGET)
      fFigure = MAX(fFigure, sqrtf(kNEAREST_TO_TARGET * kNEAREST_TO_TARGET - fFlat * fFlat) - o.y);
  }
  m_vPressedShift = kZERO;
  if (!bMay) {
    m_fPressedRaise = m_fPressedRaiseVelocity = 0.0f;
    return 0.0f;
  }
  if (bAtOnce) {
    m_fPressedRaise = fGoal;
    m_fPressedRaiseVelocity = 0.0f;
  } else {
    SpringScalar(m_fPressedRaise, m_fPressedRaiseVelocity, fGoal, fFrames, kRAISE_STIFFNESS, false);
  }
  if (m_fPressedRaise < fFigure) {
    m_fPressedRaise = fFigure;
    m_fPressedRaiseVelocity = MAX(m_fPressedRaiseVelocity, 0.0f);
  }
  if (m_fPressedRaise <= 0.0f) return 0.0f;
  const EVec3 up = RelativeCylindricToCartesian(EVec3(0.0f, 0.0f, 1.0f));
  // Rising, it gives back towards the wall behind it what the bounding
  // keeps clear beyond the near plane: backed against a wall he stands a
  // step from it, and the few units more it stands out behind him are what
  // keep his upper half within a view that looks down no steeper than
  // kSTEEPEST_LOOK (from straight over him, he lies under the picture).
  // (Back along the way it looks: he may have walked on under it.)
  EVec3 from = base;
  const EVec3 back = CartesianToRelativeCartesian(-GetViewVector());
  const EVec3 flat(back.x, 0.0f, back.z);
  if (flat.Length() > 0.01f && m_fPressedRaise > 0.0f) {
    const float fGive = kWALL_GIVE * MIN(1.0f, m_fPressedRaise / kWALL_GIVE_OVER);
    const EVec3 to = base + RelativeCartesianToCartesian(flat * (fGive / flat.Length()));
    EVec3 hit;
    from = TestSceneCollision(base, to, kRISE_RADIUS, 0, &hit) ? hit : to;
  }
  // (Swept as a sphere a little smaller than the one the give keeps clear,
  // which would meet at once the wall it stands against, and reaching
  // further up, so that it stops short of a ceiling by more than the
  // camera's own radius and the sight tests' sphere round it stays clear.)
  EVec3 top = from + up * m_fPressedRaise;
  EVec3 hit;
  const float fReach = kCEILING_CLEARANCE - kRISE_SWEEP;
  if (TestSceneCollision(from, top + up * fReach, kRISE_SWEEP, 0, &hit)) top = hit - up * fReach;
  const float fRose = MAX(0.0f, (top - from).Dot(up));
  SetPosition(from + up * fRose);
  m_vPressedShift = GetPosition() - base;
  m_vPressedRaisedTo = GetPosition();
  return fRose;
}

// ---- Turned by hand ----

// How far out along the placement's line (radius, azimuth, altitude) it
// may stand: where a sphere swept out from him meets a wall or a block, or
// where the line from his middle to it meets one (less the sphere's
// radius), or the placement's own radius when nothing does.
float ECamera::clearRadiusAlong(const EVec3& S, const EVec3& T) {
  using namespace CameraChase;
  const EVec3 P = T + RelativeSphericalToCartesian(S);
  float r = S.x;
  EVec3 hit;
  const EVec3 from = IsSet(m_vBoundedTarget) ? m_vBoundedTarget : T;
  if (TestSceneCollision(from, P, kTURN_CLEARANCE, 0, &hit)) r = MIN(r, (hit - T).Length());
  // (from where the sight test looks, as wide as it looks)
  const EVec3 M = (IsSet(m_vSightTarget) ? m_vSightTarget : T) +
                  RelativeCylindricToCartesian(EVec3(0.0f, 0.0f, -kMIDDLE_UNDER_TARGET));
  const float l = (P - M).Length();
  if (l > 1.0f && TestSceneCollision(M, P, kTURN_CLEARANCE, 0, &hit)) r = MIN(r, S.x * (hit - M).Length() / l);
  return MAX(r, 1.0f);
}

// The look keys or the mouse turned the placement from the azimuth given
// to S's. Where a wall or a block would stand between him and it there, or
// it would stand in one, it comes in along its line in front of it, moving
// no faster than the keys' fastest turn carries it at its distance: when
// coming in that far cannot be done within that pace, it holds its heading
// this slice and comes in along the line it stood on, which is clear, and
// turns on once it is near enough. So it slides along a wall and comes in
// front of a block or a board that the turn would put between them; it
// never cuts in at once, nor stands behind what hides him.
void ECamera::guardTurnedPlacement(EVec3& S, const EVec3& T, float fPreviousAzimuth, float fPreviousRadius,
                                   float fFrames, bool bByHand) {
  using namespace CameraChase;
  // The most the eye moves in the slice: the keys' fastest turn at its
  // distance (at kPACE_AT_LEAST nearer him).
  const float fStep =
      kFASTEST_TURN * 0.017453293f * fFrames * MAX(MAX(fPreviousRadius, MIN(m_fLimitedRadius, kPACE_AT_LEAST)), 1.0f);
  const float fOutStep = fStep;
  const auto across = [&]() { return ABS(NormalizeAngle(S.y - fPreviousAzimuth)) * 0.017453293f * S.x; };
  if (bByHand) {
    const float rNew = clearRadiusAlong(S, T);
    // (what touches the point it follows, the pole he clings to, stands
    // between them from every side: it is no thing to come in front of)
    if (rNew < S.x - 0.5f && rNew >= kTOUCHING) {
      if (rNew < kPASS_NEARER_THAN) {
        // A thing that stands right by him (a post, a board at his side)
        // leaves no place in front of it that shows him: the turn goes on
        // past it, and let go behind it, the turn runs on until he shows
        // again.
        if (m_fTurnedByHandTimer < kTURN_RUNS_ON && m_fHandTurn != 0.0f) S.y = NormalizeAngle(S.y + m_fHandTurn * fFrames);
      } else {
        const float fIn = S.x - rNew;
        const float a = across();
        if (a * a + fIn * fIn <= fStep * fStep) {
          S.x = rNew;
        } else if (fIn < fStep && a > 0.001f) {
          // Along a face that nears him: it turns on as far as the pace
          // leaves beside coming in.
          const float f = sqrtf(fStep * fStep - fIn * fIn) / a;
          S.y = NormalizeAngle(fPreviousAzimuth + NormalizeAngle(S.y - fPreviousAzimuth) * f);
          S.x = MIN(rNew, clearRadiusAlong(S, T));
        } else {
          // (the radius spring's pull outward waits meanwhile; where the
          // line it stood on is no longer clear either, it comes in along
          // it no faster)
          const float rHeld = clearRadiusAlong(EVec3(S.x, fPreviousAzimuth, S.z), T);
          S.y = fPreviousAzimuth;
          S.x = MAX(MIN(rHeld, MAX(rNew, MIN(S.x, fPreviousRadius) - fStep)), fPreviousRadius - fStep);
          m_vSphericalVelocity.x = MIN(m_vSphericalVelocity.x, 0.0f);
        }
        return;
      }
    }
  }
  // Out along its line (the radius spring taking it back out once what
  // drew it in is past) no faster than the pace leaves beside the turn.
  const float a = across();
  if (S.x > fPreviousRadius && a < fOutStep) {
    const float fOut = sqrtf(fOutStep * fOutStep - a * a);
    if (S.x - fPreviousRadius > fOut) {
      S.x = fPreviousRadius + fOut;
      m_vSphericalVelocity.x = MIN(m_vSphericalVelocity.x, fOut / MAX(fFrames, 0.001f));
    }
  }
}

// ---- The slice update ----

void ECamera::UpdateChaseCamera(const Input* pInput, float fStepMs) {
  using namespace CameraChase;
  if (!pInput) return;
  const EDebugHooks& hooks = Hooks();
  // The rise over a pressed target is laid on the slice's placement last:
  // the slice starts from the placement it rose from (unless something else
  // has placed the camera since).
  if (m_vPressedShift != kZERO && GetPosition() == m_vPressedRaisedTo) {
    const EVec3 vRaise = m_vPressedShift;
    SetPosition(GetPosition() - vRaise);
    if (IsSet(m_vPreviousPosition)) m_vPreviousPosition -= vRaise;
    m_vPressedShift = kZERO;
  }
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  EMeshEntity* pTarget = m_pPrimaryTarget;
  const bool bPlayerTarget = pTarget && pTarget == pPlayer;
  const bool bBubble = (m_byBubbleFlags & kBUBBLE_Mode) != 0;
  const bool bFixedSpherical = (m_bySphericalFlags & 1) != 0;

  // 1. Stick.
  float lookX = (float)pInput->m_nLookX, lookY = (float)pInput->m_nLookY;
  if (!(m_byBubbleFlags & kBUBBLE_RightStick) || bFixedSpherical || (m_byLockFlags & kLOCK_Z)) lookX = lookY = 0.0f;
  if (hooks.CameraAltitudeDampening && lookY != 0.0f)
    lookY = SIGN(lookY) * PIN((ABS(lookY) - 30.0f) / (100.0f - 30.0f), 0.0f, 1.0f) * 100.0f;
  const bool bStick = lookX != 0.0f || lookY != 0.0f;

  // 2. Buttons and player input.
  const bool bFirst = TestFirstSubStep();
  const bool bPressed = bFirst && pInput->m_aButtonPressed[kFIRST_PERSON_BUTTON];
  const bool bReleased = bFirst && pInput->m_aButtonReleased[kFIRST_PERSON_BUTTON];
  bool bPlayerInput = pInput->m_nMoveY != 0 || pInput->m_nMoveX != 0 || pInput->m_aPOVChanged[0] != -1;
  for (int b : {0, 1, 2, 3, 4, 5, 7, 8})
    if (pInput->m_aAnalogButton[b]) bPlayerInput = true;

  // 3. Any input hands a fixed position's camera back to the player.
  if (m_iPositionMode == 3 && (m_byFixedFlags & 2) && (bStick || bPressed || bPlayerInput || bBubble) && pPlayer &&
      pPlayer->IsMeshEntity())
    SetPrimaryTarget(static_cast<EMeshEntity*>(pPlayer), true);

  // 4. The player's situation.
  bool bInTK = false, bOnCantilever = false, bOnTrapeze = false, bOnLadder = false, bShimmying = false;
  bool bState45 = false;
  EControlHandler* pHandler = AppControls() ? AppControls()->GetControlHandler() : nullptr;
  const CONTROL_HANDLER_TYPE eHandler = AppControls() ? AppControls()->GetControlHandlerType() : kCONTROL_NONE;
  if (bPlayerTarget) {
    bInTK = eHandler == kCONTROL_TELEKINESIS;
    bOnCantilever = TestState(pTarget, kSTATE_ONCANTILEVER);
    bOnTrapeze = TestState(pTarget, kSTATE_ONTRAPEZE);
    bOnLadder = TestState(pTarget, kSTATE_ONLADDER);
    bShimmying = pHandler && (pHandler->InAction(kAS_Hang_Shimmy_L) || pHandler->InAction(kAS_Hang_Shimmy_R));
    bState45 = TestState(pTarget, kSTATE_45);
    if (TestState(pTarget, kSTATE_RIDINGBALL) || TestState(pTarget, kSTATE_51)) SetUpwardTracking(true, false);
  }

  // 5. Free-look request.
  if (m_iPositionMode == 2) {
    if (bPressed) m_bySphericalFlags &= ~2;
  } else {
    if (bPressed && !bInTK && !bBubble) m_bySphericalFlags |= 2;
    if (bReleased) m_bySphericalFlags &= ~2;
  }
  if ((m_bySphericalFlags & 2) && bPlayerInput) m_bySphericalFlags &= ~2;

  // 6. Time.
  const float frames = fStepMs * 0.06f;
  TickTimer(m_fSightTimer, frames);
  TickTimer(m_fHoldTimer, frames);
  TickTimer(m_fSnapTimer, frames);
  TickTimer(m_fAltitudeInputTimer, frames);
  TickTimer(m_fFallTimer, frames);
  TickTimer(m_fTurnedByHandTimer, frames);

  // 7. In free look the player turns with the camera.
  if (m_iPositionMode == 2 && bPlayerTarget && TestState(pTarget, kSTATE_ONGROUND) && m_fInterpFrame >= m_fInterpFrames &&
      pTarget->GetPhysics()) {
    const float fCameraYaw = QuaternionToRelativeEuler(GetRotationQuat()).y;
    const EQuat q = RelativeEulerToQuaternion(EVec3(0.0f, InverseAngle(fCameraYaw), 0.0f));
    pTarget->GetPhysics()->SetAbsRotation(MatrixRotateEuler(EEuler(q.ToEuler())), false);
  }

  // 8. The target.
  const EVec3 E = getEntityPosition(pTarget, false);
  const EQuat Q = getEntityRotation(pTarget);
  const EQuat LQ = getEntityLookRotation(pTarget);
  const float yaw = QuaternionToRelativeEuler(Q).y;
  const float lookYaw = QuaternionToRelativeEuler(LQ).y;
  const bool bAerial = GetTargetAerial();

  // 9. Thought-bubble edges.
  if (m_iPositionMode != 3) {
    const bool bWas = (m_byBubbleFlags & kBUBBLE_Previous) != 0;
    if (bBubble && !bWas) {
      m_fSavedFieldOfView = GetFieldOfView();
      SetFieldOfView(122.0f, 0.0f, 0.0f, 0.0f);
      m_fSavedAzimuth = GetSphericalPosition().y;
      m_vLastSpherical.y = NormalizeAngle(lookYaw + 180.0f);
      MoveToIdeal();
    } else if (!bBubble && bWas) {
      SetFieldOfView(m_fSavedFieldOfView, 0.0f, 0.0f, 0.0f);
      m_vLastSpherical.y = m_fSavedAzimuth;
      MoveToIdeal();
    }
  }
  m_byBubbleFlags = bBubble ? (m_byBubbleFlags | kBUBBLE_Previous) : (m_byBubbleFlags & ~kBUBBLE_Previous);

  // 10. Falling.
  const float h = CartesianToRelativeCartesian(m_vTargetGround).y - CartesianToRelativeCartesian(m_vAerialGround).y;
  bool bFalling = false;
  if (pTarget && h > 150.0f)
    bFalling = (bAerial && m_fFallTimer == 0.0f) || TestState(pTarget, kSTATE_PSIFLOAT);
  if (!bFalling) {
    m_fFallTimer = 10.0f;
    m_byStateFlags = TestState(pTarget, kSTATE_RIDINGBALL) ? (m_byStateFlags | kSTATE_RidingBallLatch)
                                                            : (m_byStateFlags & ~kSTATE_RidingBallLatch);
  }

  // 11.
  EVec3 T = GetTargetPosition(true);
  EVec3 S = GetSphericalPosition();
  updateBoundedTargetPosition(T);
  const auto place = [&]() { SetPosition(T + RelativeSphericalToCartesian(S)); };

  // 11a. Walking at the camera he closed in on it faster than its radius
  // spring backed it off, and in the open it came near enough to look down
  // on him from over his head. Where he has come nearer since the last
  // slice, it backs off before him at his pace: it takes back the distance
  // and the altitude it ended the last slice at (no further out than the
  // radius it may open to), but never back behind a board or a block that
  // would then stand between him and it. A wall or a block behind it still
  // stops it: the bounding below draws it in front of what it meets.
  if (m_iPositionMode == 0 && m_fInterpFrames == 0.0f && pTarget && !bFixedSpherical && !bBubble &&
      IsSet(m_vLastSpherical)) {
    const float fKeep = MIN(m_vLastSpherical.x, m_fLimitedRadius);
    if (S.x < fKeep) {
      const EVec3 kept(fKeep, S.y, m_vLastSpherical.z);
      S.x = hooks.CameraCollisions ? MAX(S.x, clearRadiusAlong(kept, T)) : fKeep;
      S.z = m_vLastSpherical.z;
      place();
    }
    // Where it stood still beyond a board or a block (its distance stretched
    // past what it keeps, or backing off refused), his coming on brings
    // the thing between them: the line from his middle, a moment ahead
    // of him, to it dips into the thing's edge, and a slice later it hides
    // him. It comes in along its line in front of the thing, as the
    // bounding draws it in front of a wall it moved into. (Nearer him than
    // it may come, a thing hides only part of him; that is left to the
    // sight test.)
    if (hooks.CameraCollisions && S.x < m_vLastSpherical.x - 0.5f) {
      const float r = clearRadiusAlong(S, T);
      if (r < S.x - kCOMES_BETWEEN_BY && r >= kNEAREST_TO_TARGET) {
        S.x = r;
        place();
      }
    }
  }

  // 12. Hint azimuth.
  if (IsSet(m_fHintAzimuth)) {
    const float d1 = DiffAngle(m_fHintAzimuth, S.y);
    const float d2 = IsSet(m_vLastSpherical) ? DiffAngle(S.y, m_vLastSpherical.y) : 0.0f;
    if (ABS(d1) < 1.0f || bStick || (ABS(d2) > 5.0f && SIGN(d2) != SIGN(d1))) m_fHintAzimuth = kUNSET;
  }

  // 13. Swing behind the player on ladders, bars and trapezes.
  float swingAzimuth = 0.0f;
  if (bOnCantilever || bOnTrapeze || bOnLadder || bState45) {
    swingAzimuth = bOnLadder ? NormalizeAngle(m_fLadderAzimuth + yaw) : yaw;
    if (lookX != 0.0f || bFixedSpherical || IsSet(m_fHintAzimuth))
      m_byStateFlags &= ~kSTATE_SwingBehind;
    else if (!(m_byStateFlags & kSTATE_WasMask) || ABS(S.y - swingAzimuth) < 20.0f)
      m_byStateFlags |= kSTATE_SwingBehind;
  } else {
    m_byStateFlags &= ~kSTATE_SwingBehind;
  }
  m_byStateFlags = (m_byStateFlags & ~kSTATE_WasMask) | (bOnCantilever ? 0x02 : 0) | (bOnTrapeze ? 0x04 : 0) |
                   (bOnLadder ? 0x08 : 0) | (bState45 ? 0x10 : 0);

  // 14.
  if (bOnCantilever || bOnTrapeze)
    m_fGroundOffset = -100.0f;
  else if (!bAerial)
    m_fGroundOffset = 0.0f;

  // 15. A target that moved or turned lets the user's altitude spring back.
  if ((m_vTargetPosition - E).LengthSquared() > 1.0f ||
      m_qTargetRotation.ToCartesian().AngularDifference(Q.ToCartesian()) > 1.0f)
    m_byLockFlags &= ~kLOCK_KeepUser;

  // 16. Drift target.
  EVec3 O(0.0f, 0.0f, 0.0f);
  if (pTarget && !bFixedSpherical) {
    for (int i = 0; i < kNUM_PHYSICS_STATES; ++i) {
      const bool bSet = TestState(pTarget, i) || (i == kSTATE_RIDINGBALL && (m_byStateFlags & kSTATE_RidingBallLatch));
      if (!bSet) continue;
      if (sm_pfPhysicsStateRadius[i] != 0.0f) O.x = MAX(O.x, sm_pfPhysicsStateRadius[i] - 735.0f);
      if (sm_pfPhysicsStateAltitude[i] != 0.0f) O.z = MAX(O.z, sm_pfPhysicsStateAltitude[i] - 14.0f);
    }
    if (m_pSecondaryTarget && (m_dwSecondaryFlags & 2)) {
      float d = MAX((T - getEntityPosition(m_pSecondaryTarget, false)).Length(), (T - E).Length());
      if (m_pTertiaryTarget) d = MAX(d, (T - getEntityPosition(m_pTertiaryTarget, false)).Length());
      d += 80.0f;
      const float need = MIN(SafeDivide(d, Tangent(GetFieldOfView() * 0.25f)), m_fDistanceAdjustRange);
      if (need > 735.0f) O.x = need - 735.0f;
    }
    if (m_fFallTimer == 0.0f) {
      const float f = (h > 150.0f && h < 350.0f) ? PIN((h - 150.0f) / 200.0f, 0.0f, 1.0f) : 1.0f;
      O.z = Lerp(0.0f, m_fFallingAltitude - 14.0f, f);
    }
    if (m_byTargetFlags & kTARGET_Floating) {
      O.x = MAX(O.x, 365.0f);
      O.z = MAX(O.z, 11.0f);
    }
    if (testAutoRotateMode()) {
      const float L = getAutoRotateAltitude() + m_vAutoRotateRange.y;
      if (m_fIdealAltitude + O.z > L) O.z = L - m_fIdealAltitude;
    }
  }

  // 17. Drift springs.
  m_vSphericalDriftVelocity +=
      GetDampedSpringAccel<EVec3>((m_vSphericalDrift - O).NormalizeSpherical(), m_vSphericalDriftVelocity, frames,
                                  0.005f, 1.0f);
  m_vSphericalDrift = (m_vSphericalDrift + m_vSphericalDriftVelocity * frames).NormalizeSpherical();
  if (m_vSphericalDriftVelocity.AbsComponentSum() < 0.01f && m_vSphericalDrift.AbsComponentSum() < 0.01f)
    m_vSphericalDrift = m_vSphericalDriftVelocity = kZERO;
  SpringVector(m_vTargetOffsetDrift, m_vTargetOffsetDriftVelocity, kZERO, frames, 0.005f);
  if (m_vSphericalDriftVelocity != kZERO || m_vTargetOffsetDriftVelocity != kZERO) {
    S = (S + m_vSphericalDriftVelocity * frames).NormalizeSpherical();
    T = GetTargetPosition(true);
    place();
  }

  // 18. Free look entry.
  const bool bBlocked =
      eHandler == kCONTROL_POLE || eHandler == kCONTROL_LADDER || eHandler == kCONTROL_WALL ||
      ([&]() {
        // The on-foot handler's slot of the table (empty while the modes are not built).
        EControlHandler* pFoot = AppControls() ? AppControls()->GetControlHandler(kCONTROL_PLAYER) : nullptr;
        return pFoot && pFoot->InActions(kAS_Hang_Ledge, kAS_Hang_Dismount, kAS_Hang_Still, kAS_Hang_Shimmy_L,
                                         kAS_Hang_Shimmy_R, 0);
      })();
  if ((m_bySphericalFlags & 2) && !bFixedSpherical && (bPressed || AbsDiffAngle(S.y, lookYaw) <= 5.0f) && !bBlocked &&
      m_iPositionMode == 0) {
    m_fUserAltitudeDelta = m_fUserAltitudeVelocity = 0.0f;
    m_fVisibilityAltitudeDelta = 0.0f;
    m_fFrustumPitchDelta = 0.0f;
    clearLineOfSightState();
    m_iPositionMode = 2;
    S.y = lookYaw;
    place();
    m_fInterpFrames = m_fInterpFrame = 0.0f;
    MoveToIdeal();
    if (pPlayer && pPlayer->GetScriptObject())
      pPlayer->GetScriptObject()->SendMessagef("FirstPersonCamera", nullptr, 1, "i", 1);
  }

  // 19. Free look exit.
  bool bExited = false;
  float exitAzimuth = 0.0f;
  if (!(m_bySphericalFlags & 2) && m_iPositionMode == 2) {
    m_iPositionMode = 0;
    m_fInterpFrames = 30.0f;
    m_fInterpFrame = 0.0f;
    m_BlendCurve.Init(0.25f, 0.25f);
    m_vBlendStartPosition = GetPosition();
    m_qBlendStartRotation = GetRotationQuat();
    if (eHandler != kCONTROL_NONE) EControlHandler::PauseControls(false, false);
    exitAzimuth = InverseAngle(QuaternionToRelativeEuler(GetRotationQuat()).y);
    S.y = m_fHeldAzimuth = exitAzimuth;
    bExited = true;
    if (pPlayer && pPlayer->GetScriptObject())
      pPlayer->GetScriptObject()->SendMessagef("FirstPersonCamera", nullptr, 0, "i", 0);
  }

  // 20.
  if (m_iPositionMode == 3 && (m_byFixedFlags & 1) && bStick) SetFreePosition(true);

  // 21. Azimuth stick. The mouse turns the camera while it moves, at the
  // keys' fastest turn for a full push, and leaves it no speed of its own
  // once it stops (its turn built up unbounded and ran on past where the
  // mouse stopped).
  const float fAzimuthBefore = S.y, fRadiusBefore = S.x;
  float fMouseTurn = 0.0f;  // degrees a frame
  if (m_iPositionMode == 0 && lookX != 0.0f) {
    const float fSign = hooks.CameraInvertRotateX ? -1.0f : 1.0f;
    if (pInput->m_bMouseMoved) {
      fMouseTurn = PIN(lookX / 100.0f, -1.0f, 1.0f) * fSign * kFASTEST_TURN;
      m_vSphericalVelocity.y = 0.0f;
    } else {
      m_vSphericalVelocity.y += lookX * fSign * frames / 80.0f;
    }
    clearLineOfSightState();
  }

  // 22. Altitude stick.
  const float fBase = getCompoundIdealAltitude() - m_fUserAltitudeDelta;
  float lo = MAX(-45.0f, -60.0f - fBase);
  const float hi = MIN(45.0f, 60.0f - fBase);
  if (bBubble) lo = MAX(lo, -m_fIdealAltitude);
  if (m_iPositionMode == 0 && lookY != 0.0f) {
    float v = lookY * (hooks.CameraInvertRotateY ? 1.0f : -1.0f) / 500.0f;
    v = PIN(v, (lo - m_fUserAltitudeDelta) * 0.01f, (hi - m_fUserAltitudeDelta) * 0.01f);
    m_fUserAltitudeVelocity += v * frames;
    m_byLockFlags |= kLOCK_KeepUser;
  }
  if (lookY != 0.0f) m_fAltitudeInputTimer = 120.0f;

  // 23. User altitude spring.
  {
    const float goal = (m_byLockFlags & kLOCK_KeepUser) ? m_fUserAltitudeDelta : 0.0f;
    m_fUserAltitudeVelocity +=
        GetDampedSpringAccel<float>(m_fUserAltitudeDelta - goal, m_fUserAltitudeVelocity, frames, 0.0075f, 1.0f);
    m_fUserAltitudeVelocity = PIN(m_fUserAltitudeVelocity, lo - m_fUserAltitudeDelta, hi - m_fUserAltitudeDelta);
    m_fUserAltitudeDelta += m_fUserAltitudeVelocity * frames;
    if (ABS(m_fUserAltitudeVelocity) < 0.01f && ABS(m_fUserAltitudeDelta) < 0.01f)
      m_fUserAltitudeDelta = m_fUserAltitudeVelocity = 0.0f;
    if (m_fUserAltitudeVelocity != 0.0f) {
      S = (S + EVec3(0.0f, 0.0f, m_fUserAltitudeVelocity * frames)).NormalizeSpherical();
      place();
    }
  }

  // 24. Radius limit.
  const float fIdealR = getCompoundIdealRadius();
  if (S.x > m_fLimitedRadius) m_fLimitedRadius = PIN(S.x, getMinRadius(), fIdealR);
  if (m_fLimitedRadius > fIdealR || m_fAltitudeInputTimer > 0.0f || m_pSecondaryTarget || m_fInterpFrames != 0.0f)
    m_fLimitedRadius = getCompoundIdealRadius();

  // 25. Visibility altitude.
  if (m_fVisibilityAltitudeDelta != 0.0f && (!(m_byRouteFlags & 1) || (m_byRouteFailed & 1))) {
    float best = m_fVisibilityAltitudeDelta;
    for (int j = 0; j < 8; ++j) {
      const float f = 1.0f - (float)j / 8.0f;
      if (testLineOfSight(S + EVec3(0.0f, 0.0f, -m_fVisibilityAltitudeDelta * f), 0.0f))
        best = m_fVisibilityAltitudeDelta * (1.0f - f);
    }
    SpringScalar(m_fVisibilityAltitudeDelta, m_fVisibilityAltitudeVelocity, best, frames, 0.0075f, false);
    if (m_fVisibilityAltitudeVelocity != 0.0f) {
      S = (S + EVec3(0.0f, 0.0f, m_fVisibilityAltitudeVelocity * frames)).NormalizeSpherical();
      place();
    }
  }

  // 26. Gradient altitude.
  if (m_vSurfaceGradient.x != 0.0f || m_vSurfaceGradient.y != 0.0f || m_fGradientAltitudeDelta != 0.0f ||
      m_fGradientAltitudeVelocity != 0.0f) {
    const float g = calculateGradientAltitudeDelta(S.y);
    SpringScalar(m_fGradientAltitudeDelta, m_fGradientAltitudeVelocity, g, frames, 0.025f, false);
    if (m_byRouteFlags & 1) {
      m_fGradientAltitudeVelocity = 0.0f;
      m_fGradientAltitudeDelta = g;
    }
    if (m_fGradientAltitudeVelocity != 0.0f) {
      S = (S + EVec3(0.0f, 0.0f, m_fGradientAltitudeVelocity * frames)).NormalizeSpherical();
      place();
    }
  }

  // 27. User and visibility offsets pulling apart cancel.
  if (SIGN(m_fUserAltitudeDelta) == -SIGN(m_fVisibilityAltitudeDelta)) {
    const float m = MIN(ABS(m_fUserAltitudeDelta), ABS(m_fVisibilityAltitudeDelta));
    m_fUserAltitudeDelta -= SIGN(m_fUserAltitudeDelta) * m;
    m_fVisibilityAltitudeDelta -= SIGN(m_fVisibilityAltitudeDelta) * m;
  }

  // 28. Spherical springs.
  if (m_fInterpFrames != 0.0f || m_iPositionMode == 2 || m_iPositionMode == 3) {
    m_vSphericalVelocity = kZERO;
  } else {
    float goalAz = S.y, kAz = 0.05f;
    bool bClamp = true;
    if (m_iPositionMode == 1) {
      goalAz = m_fCorrectionAzimuth;
      bClamp = false;
    }
    if (m_byStateFlags & kSTATE_SwingBehind) {
      goalAz = swingAzimuth;
      kAz = 0.002f;
      bClamp = false;
    }
    if (pTarget && eHandler == kCONTROL_RAIL && !pInput->m_bMouseMoved && pHandler) {
      RailControlHandler* pRailHandler = static_cast<RailControlHandler*>(pHandler);
      EEntity* pRail = pRailHandler->GetRail();
      ELineCollision* pLines = pRail ? pRail->GetLineCollision() : nullptr;
      const float t = pRailHandler->GetT();
      if (pLines && t >= 0.0f) {
        // The look-ahead is a distance along the rail: it moves the
        // parameter through the rail's own distance measure.
        float fBefore = 0.0f, fAfter = 0.0f;
        pLines->GetDistances(t, fBefore, fAfter);
        const float fAhead = 0.5f * m_vTargetVelocity.Dot(pRailHandler->GetRailTangent());
        const EVec3 P = pLines->ParametricToPointTCB(pLines->DistanceToParametric(fBefore + fAhead));
        goalAz = CartesianToRelativeSpherical(E - P).y;
        kAz = 0.001f;
        bClamp = true;
      }
    }
    if (IsSet(m_fHintAzimuth)) {
      goalAz = m_fHintAzimuth;
      kAz = 0.001f;
      bClamp = true;
    }
    if (testAutoRotateMode()) {
      const float A = getAutoRotateAzimuth();
      const float p = PinAngle(goalAz, A - m_vAutoRotateRange.x, A + m_vAutoRotateRange.x);
      if (ABS(p - goalAz) > 5.0f) {
        kAz = 0.05f;
        m_fHintAzimuth = kUNSET;
      }
      goalAz = p;
    }
    if (m_byLockFlags & kLOCK_Z) {
      goalAz = lookYaw;
      kAz = 0.05f;
      bClamp = false;
    }
    const EVec3 vOld = m_vSphericalVelocity;
    m_vSphericalVelocity.x += GetDampedSpringAccel<float>(S.x - m_fLimitedRadius, vOld.x, frames, 0.03f, 1.0f);
    m_vSphericalVelocity.y += GetDampedSpringAccel<float>(NormalizeAngle(S.y - goalAz), vOld.y, frames, kAz, 1.0f);
    m_vSphericalVelocity.z += GetDampedSpringAccel<float>(0.0f, vOld.z, frames, 0.1f, 1.0f);
    if (bClamp && !pInput->m_bMouseMoved)
      m_vSphericalVelocity.y = PIN(m_vSphericalVelocity.y, -kFASTEST_TURN, kFASTEST_TURN);
    if (m_vSphericalVelocity.AbsComponentSum() < 0.01f && (m_vSphericalVelocity - vOld).AbsComponentSum() < 0.01f)
      m_vSphericalVelocity = kZERO;
    if (bFixedSpherical) m_vSphericalVelocity = kZERO;
  }
  S = (S + (m_vSphericalVelocity + m_vRouteVelocity + EVec3(0.0f, fMouseTurn, 0.0f)) * frames).NormalizeSpherical();
  S.x = MAX(S.x, 1.0f);
  if (bExited) S.y = exitAzimuth;
  // 28a. Turned by hand, it moves round him and never cuts: what would come
  // between him and it draws it in, at the pace of the keys' turn.
  // (Let go, the turn runs on a little: it is still the hand's.)
  if (bStick) {
    m_fTurnedByHandTimer = kTURN_RUNS_ON;
    if (lookX != 0.0f) m_fHandTurn = (lookX * (hooks.CameraInvertRotateX ? -1.0f : 1.0f) > 0.0f ? 1.0f : -1.0f) * kFASTEST_TURN;
  }
  // (While he stands the eye keeps the same pace whatever moves it.)
  const bool bByHand = m_fTurnedByHandTimer > 0.0f && hooks.CameraCollisions;
  const bool bStands = m_vTargetVelocity.LengthSquared() < 1.0f;
  if ((bByHand || bStands) && m_iPositionMode == 0 && m_fInterpFrames == 0.0f && !bFixedSpherical && pTarget)
    guardTurnedPlacement(S, T, fAzimuthBefore, fRadiusBefore, frames, bByHand);
  // (The held azimuth turns with the hand, the mouse's turn included: a
  // camera pressed in near him holds its azimuth, and the keys held with
  // the mouse moving, or the mouse, turned it not at all.)
  if (m_fHoldTimer > 0.0f)
    m_fHeldAzimuth = NormalizeAngle(m_fHeldAzimuth + (m_vSphericalVelocity.y + fMouseTurn) * frames);
  place();

  // 29. Input ends a sight loss; a loss that lasts cuts to the ideal.
  const bool bAutoRotate = testAutoRotateMode();
  if (bStick || (m_byLockFlags & kLOCK_Z) || bAutoRotate) clearLineOfSightState();
  if (!(m_bySightFlags & 1) || (m_byRouteFlags & 2) || bStick) m_fSightTimer = 30.0f;
  if (m_fSightTimer == 0.0f) {
    MoveToIdeal();
    return;
  }

  // 30. Z-lock.
  const bool bZLookTarget = bPlayerTarget && pTarget->GetLookTarget();
  if ((m_byLockFlags & kLOCK_Z) && !bZLookTarget && AbsDiffAngle(S.y, lookYaw) < 0.2f) {
    m_byLockFlags |= kLOCK_ZReached;
    S.y = lookYaw;
    place();
  } else {
    m_byLockFlags &= ~kLOCK_ZReached;
  }

  // 31. Desired placement.
  EVec3 D;
  if (!bFixedSpherical || bBubble) {
    D = EVec3(MIN(S.x, m_fLimitedRadius), NormalizeAngle(S.y + m_vSphericalDrift.y), getCompoundIdealAltitude());
    if (m_fAltitudeInputTimer > 0.0f || m_fInterpFrames != 0.0f) D.x = m_fLimitedRadius;
    if (m_fHoldTimer > 0.0f) D.y = m_fHeldAzimuth;
    if (m_byLockFlags & kLOCK_ZReached) D.y = lookYaw;
  } else {
    D = (m_vFixedSpherical + EVec3(0.0f, 0.0f, m_fUserAltitudeDelta) + m_vSphericalDrift).NormalizeSpherical();
  }
  m_vDesiredPosition = T + RelativeSphericalToCartesian(D);
  if (m_fInterpFrames != 0.0f) m_byLockFlags |= kLOCK_KeepUser;

  // 32. Following.
  if (m_fInterpFrames != 0.0f || m_iPositionMode != 0) {
    SetPosition(m_vDesiredPosition);
    m_vVelocity = kZERO;
  } else {
    const float k = hooks.CameraAlternateSpring ? 0.15f : 0.6f;
    const EVec3 vOld = m_vVelocity;
    m_vVelocity += GetDampedSpringAccel<EVec3>(GetPosition() - m_vDesiredPosition, m_vVelocity, frames, k, 1.0f);
    if (m_vVelocity.AbsComponentSum() < 0.01f && (m_vVelocity - vOld).AbsComponentSum() < 0.01f) m_vVelocity = kZERO;
    if (m_vVelocity != kZERO) SetPosition(GetPosition() + m_vVelocity * frames);
    if (m_fSnapTimer > 0.0f || !hooks.CameraPositionSpring) {
      SetPosition(m_vDesiredPosition);
      m_vVelocity = kZERO;
    }
  }
  S = CartesianToRelativeSpherical(GetPosition() - T);
  if ((m_byRouteFlags & 1) && m_fLimitedRadius > S.x) m_fLimitedRadius = PIN(S.x, getMinRadius(), getCompoundIdealRadius());

  // 33. Fixed offset.
  if (m_vFixedOffset != kZERO) {
    const EVec3 vOld = m_vFixedOffsetVelocity;
    m_vFixedOffsetVelocity += GetDampedSpringAccel<EVec3>(m_vFixedOffset, m_vFixedOffsetVelocity, frames, 0.005f, 1.0f);
    m_vFixedOffset += m_vFixedOffsetVelocity * frames;
    if (m_vFixedOffsetVelocity.AbsComponentSum() < 0.01f && (m_vFixedOffsetVelocity - vOld).AbsComponentSum() < 0.01f)
      m_vFixedOffset = m_vFixedOffsetVelocity = kZERO;
  }
  if (m_iPositionMode == 3) {
    SetPosition(m_vFixedPosition + m_vFixedOffset);
    S = CartesianToRelativeSpherical(GetPosition() - T);
    m_vDesiredPosition = GetPosition();
  }

  // 34. Free look sees from the eye point.
  if (m_iPositionMode == 2) {
    SetPosition(E + RelativeCylindricToCartesian(EVec3(0.0f, 0.0f, 130.0f)));
    S = CartesianToRelativeSpherical(GetPosition() - T);
    m_vDesiredPosition = GetPosition();
  }

  // 35. Collision bounding.
  const EVec3 vBeforeBounding = GetPosition();
  if (hooks.CameraCollisions && m_iPositionMode != 3 && m_iPositionMode != 2) chaseBoundCollision();
  // 35a. Turned by hand as he stands, the eye keeps the look keys' pace
  // whatever moves it (sliding along a wall at a slant, the bounding
  // carried it along the wall far faster than the turn carried its
  // placement), where the way there and the line from him keep clear of
  // the walls.
  if (bByHand && bStands && m_iPositionMode == 0 && m_fInterpFrames == 0.0f && IsSet(m_vPreviousPosition) && pTarget) {
    const float fPace = kFASTEST_TURN * 0.017453293f * frames *
                        MAX((m_vPreviousPosition - T).Length(), MIN(m_fLimitedRadius, kPACE_AT_LEAST));
    const EVec3 d = GetPosition() - m_vPreviousPosition;
    const float l = d.Length();
    if (l > fPace) {
      const EVec3 vPaced = m_vPreviousPosition + d * (fPace / l);
      if (TestSphereInScene(vPaced, kRISE_RADIUS) && !TestSceneCollision(m_vPreviousPosition, vPaced, 0.0f, 0) &&
          !TestSceneCollision(IsSet(m_vBoundedTarget) ? m_vBoundedTarget : T, vPaced, kRISE_RADIUS, 0))
        SetPosition(vPaced);
    }
  }
  S = CartesianToRelativeSpherical(GetPosition() - T);

  // 36. Hold.
  if (m_byRouteFlags & 1) {
    m_fHoldTimer = 0.0f;
  } else {
    if (S.x < 90.0f) m_fHoldTimer = m_fSnapTimer = 10.0f;
    if (bOnCantilever || bOnTrapeze || bShimmying || bState45) m_fHoldTimer = 10.0f;
    if (((m_byLockFlags & kLOCK_Z) && bZLookTarget) || bFixedSpherical || bAutoRotate) m_fHoldTimer = 10.0f;
    if (m_fHoldTimer > 0.0f) m_fHeldAzimuth = D.y;
  }
  if (GetPosition() != vBeforeBounding && (m_byRouteFlags & 1) && m_vRouteSpherical.x > S.x)
    m_vRouteSpherical.x = MAX(S.x, 450.0f);

  // 36a. Pressed nearer him than it can show him from, the camera rises
  // over him (never round him: the movement keys follow its heading). The
  // sight and routes below reckon from the placement it rose from: risen
  // against a wall, the sight test's sphere round it would meet the wall,
  // and the camera would set off round him for a place that saw him.
  const bool bMayRise = hooks.CameraCollisions && pTarget && m_iPositionMode != 3 && m_iPositionMode != 2 &&
                        !bFixedSpherical && !bBubble;
  const float fRaise = raisePressedCamera(T, frames, bMayRise);

  // 37. Line of sight, routes and the history.
  chaseApplyRouteAndSight(S, T, lookX, lookY, frames);

  // 38. Desired rotation.
  m_qDesiredRotation = CartesianToQuaternion(T - m_vDesiredPosition);
  if (fRaise > 0.0f) {
    // Risen over him, it looks down from where it stands, on the heading of
    // its placement (straight over him, the way to him alone would leave
    // its heading to chance), at a point ahead of him along that heading:
    // looking straight down at him it showed his hat and the floor round
    // his feet, and nothing of the way the keys walk him.
    const EVec3 vAim = T - RelativeSphericalToCartesian(EVec3(kRISEN_AIM_AHEAD * fRaise, D.y, 0.0f));
    EVec3 e = CartesianToRelativeEuler(vAim - GetPosition());
    e.x = PIN(e.x, -kSTEEPEST_LOOK, kSTEEPEST_LOOK);
    e.y = CartesianToRelativeEuler(-RelativeSphericalToCartesian(D)).y;
    m_qDesiredRotation = RelativeEulerToQuaternion(e);
  }
  if (hooks.CameraTargetBox) {
    EVec3 e = QuaternionToRelativeEuler(m_qDesiredRotation);
    const float fCurrent = QuaternionToRelativeEuler(GetRotationQuat()).y;
    e.y = PinAngle(fCurrent, e.y - 6.0f, e.y + 6.0f);
    m_qDesiredRotation = RelativeEulerToQuaternion(e);
  }

  // 39. Framing an airborne target.
  if (bAerial && m_fInterpFrames == 0.0f && !bBubble && !bInTK && !(m_byTargetFlags & kTARGET_Floating) &&
      !(m_byTargetFlags & kTARGET_UpwardTracking) && (m_iPositionMode == 0 || m_iPositionMode == 1 || m_iPositionMode == 3)) {
    const float margin = GetFieldOfView() * 0.25f - 4.0f;
    const float c = QuaternionToRelativeEuler(m_qDesiredRotation).x;
    const float a1 = CartesianToRelativeEuler(E - GetPosition()).x;
    const float a2 = CartesianToRelativeEuler(E + RelativeCylindricToCartesian(EVec3(0.0f, 0.0f, 125.0f)) - GetPosition()).x;
    float need = 0.0f;
    if (a2 - margin > c)
      need = a2 - margin - c;
    else if (c > a1 + margin)
      need = a1 + margin - c;
    SpringScalar(m_fFrustumPitchDelta, m_fFrustumPitchVelocity, need, frames, 0.015f, false);
    if (m_fFrustumPitchDelta != 0.0f) {
      EVec3 e = QuaternionToRelativeEuler(m_qDesiredRotation);
      e.x += m_fFrustumPitchDelta;
      m_qDesiredRotation = RelativeEulerToQuaternion(e);
    }
  }

  // 39a. It looks down no steeper than kSTEEPEST_LOOK (free look aside).
  if (m_iPositionMode != 2) {
    EVec3 e = QuaternionToRelativeEuler(m_qDesiredRotation);
    if (ABS(e.x) > kSTEEPEST_LOOK) {
      e.x = PIN(e.x, -kSTEEPEST_LOOK, kSTEEPEST_LOOK);
      m_qDesiredRotation = RelativeEulerToQuaternion(e);
    }
  }

  // 40. Aim.
  if (m_iPositionMode == 2) {
    EVec3 e = QuaternionToRelativeEuler(GetRotationQuat());
    const float fPitchSign = hooks.CameraInvertFirstPerson ? 1.0f : -1.0f;
    e.x = PIN(NormalizeAngle(e.x + fPitchSign * lookY * frames / 45.0f), -60.0f, 80.0f);
    e.y = NormalizeAngle(e.y - lookX * frames / 45.0f);
    SetRotationQuat(RelativeEulerToQuaternion(e));
  } else {
    const EVec3 up = GetTargetUpVector();
    m_qDesiredRotation = m_qDesiredRotation.InterpretAsForward(up);
    const bool bUserTurning =
        (m_vSphericalVelocity.y != 0.0f || fMouseTurn != 0.0f || m_fUserAltitudeVelocity != 0.0f) &&
        !(m_byRouteFlags & 1);
    const EQuat qNow = GetRotationQuat();
    if (hooks.CameraRotationSpring && !bUserTurning && !GetTargetUpMoving() && !bBubble &&
        qNow.ComponentDifference(m_qDesiredRotation) > 1e-5f)
      SetRotationQuat(qNow.Slerp(m_qDesiredRotation, PIN(frames * 0.6f, 0.0f, 1.0f), true).InterpretAsForward(up));
    else
      SetRotationQuat(m_qDesiredRotation);
  }

  // 41. The correction ends when reached or on any input.
  if (m_iPositionMode == 1 &&
      (ABS(S.y - m_fCorrectionAzimuth) < ((m_bySphericalFlags & 2) ? 3.0f : 0.1f) || bPlayerInput || bStick)) {
    m_iPositionMode = 0;
    m_byLockFlags |= kLOCK_KeepUser;
  }

  // 42.
  m_vLastSpherical = S;
}

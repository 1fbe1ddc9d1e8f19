// The chase camera keeps its target in view: a bounded copy of the target
// point that stays out of geometry, the line-of-sight test, the search for
// the nearest visible placement, routes back to a visible place along the
// camera's and the target's histories, and the bounding of the camera
// against geometry.
#include "Game/Camera.h"
#include "Game/CameraSpring.h"
#include "Game/DebugScreen.h"
#include "Game/GameApp.h"
#include "TWMath/MathGeneral.h"
#include "VERirezo/DebugLine.h"

namespace CameraChaseSight {
const float kUNSET = 1e9f;
inline bool IsSet(const EVec3& v) { return v.x != kUNSET; }
inline EVec3 Unset() { return EVec3(kUNSET, kUNSET, kUNSET); }
const EVec3 kZERO(0.0f, 0.0f, 0.0f);

const EDebugHooks& Hooks() {
  static const EDebugHooks s_Defaults;
  return gGameApp ? gGameApp->m_DebugHooks : s_Defaults;
}
}  // namespace CameraChaseSight

void ECamera::chaseWriteHistory(EVec3* pRing, int& iIndex, const EVec3& v) {
  pRing[iIndex] = v;
  iIndex = (iIndex + 1) % kCHASE_HISTORY;
}

void ECamera::updateBoundedTargetPosition(const EVec3& p) {
  using namespace CameraChaseSight;
  if (!IsSet(m_vLastTargetSample) || (p - m_vLastTargetSample).LengthSquared() > 1.0f) {
    if (IsSet(m_vBoundedTarget)) {
      const EVec3 F = findValidPositionAlongSegment(p, m_vBoundedTarget, 45.0f, kSCENE_Slide);
      if (IsSet(F)) m_vBoundedTarget = F;
      if (TestSceneCollision(p, m_vBoundedTarget, 0.0f, 0)) {
        const EVec3 R = calculateRaytraceBoundedPosition(p, m_vBoundedTarget, 45.0f, 0);
        if (IsSet(R)) m_vBoundedTarget = R;
      }
    } else {
      m_vBoundedTarget = p;
    }
    m_vLastTargetSample = p;
  }
  if (!IsSet(m_vLastTargetHistorySample) || (m_vBoundedTarget - m_vLastTargetHistorySample).LengthSquared() > 400.0f) {
    const EVec3 above = m_vBoundedTarget + RelativeCylindricToCartesian(EVec3(0.0f, 0.0f, 140.0f));
    chaseWriteHistory(m_avTargetHistory, m_iTargetHistoryIndex,
                      findValidPositionAlongSegment(above, m_vBoundedTarget, 45.0f, 0));
    m_vLastTargetHistorySample = m_vBoundedTarget;
  }
  const EVec3 R = m_vBoundedTarget + m_vTargetVelocity * 0.15f;
  const EVec3 B = calculateRaytraceBoundedPosition(m_vBoundedTarget, R, 45.0f, kSCENE_Slide);
  m_vSightTarget = IsSet(B) ? B : R;
  if (gDebugLine && showsItselfToFlyCamera()) {
    const EVec4 green(0.0f, 1.0f, 0.0f, 1.0f);
    gDebugLine->AddSphere(m_vBoundedTarget, 45.0f, &green);
    for (const EVec3& h : m_avTargetHistory)
      if (IsSet(h)) gDebugLine->AddSphere(h, 10.0f, &green);
  }
}

bool ECamera::testLineOfSight(const EVec3& s, float fRadius) {
  const EVec3 K = GetTargetPosition(true) + RelativeSphericalToCartesian(s);
  if (!TestSceneCollision(m_vSightTarget + RelativeCylindricToCartesian(EVec3(0.0f, 0.0f, -60.0f)), K, fRadius, 0))
    return true;
  return !TestSceneCollision(m_vSightTarget + RelativeCylindricToCartesian(EVec3(0.0f, 0.0f, -5.0f)), K, fRadius, 0);
}

EVec3 ECamera::findVisibleSphericalNear(const EVec3& s) {
  using namespace CameraChaseSight;
  if (testLineOfSight(s, 35.0f)) return s;
  const auto candidate = [&](float ao, float zo) {
    return (s + EVec3(0.0f, ao, PIN(zo, -30.0f - s.z, 30.0f - s.z))).NormalizeSpherical();
  };
  const auto visible = [&](float ao, float zo) { return testLineOfSight(candidate(ao, zo), 35.0f); };

  bool bFound = false;
  float foundAz = 0.0f, foundAlt = 0.0f;
  const auto tryOffset = [&](float ao, float zo) {
    if (bFound || !visible(ao, zo)) return;
    bFound = true;
    foundAz = ao;
    foundAlt = PIN(zo, -30.0f - s.z, 30.0f - s.z);
  };
  for (float az = 10.0f, alt = 3.0f; az < 180.0f && !bFound; az += 10.0f, alt += 3.0f) {
    for (float a = 0.0f; a <= alt - 3.0f && !bFound; a += 3.0f) {
      tryOffset(az, a);
      tryOffset(-az, a);
      if (a != 0.0f) {
        tryOffset(az, -a);
        tryOffset(-az, -a);
      }
    }
    for (float b = 0.0f; b <= az - 10.0f && !bFound; b += 10.0f) {
      tryOffset(b, alt);
      tryOffset(b, -alt);
      if (b != 0.0f) {
        tryOffset(-b, alt);
        tryOffset(-b, -alt);
      }
    }
  }
  if (!bFound) return Unset();

  // Shrink the offsets back toward the start while the target stays seen.
  if (foundAlt != 0.0f) {
    for (float k : {2.0f, 1.0f}) {
      const float zo = foundAlt - k * SIGN(foundAlt);
      if (visible(foundAz, zo)) {
        foundAlt = zo;
        break;
      }
    }
  }
  if (foundAz != 0.0f) {
    for (float k = 9.0f; k >= 1.0f; k -= 1.0f) {
      const float ao = foundAz - k * SIGN(foundAz);
      if (visible(ao, foundAlt)) {
        foundAz = ao;
        break;
      }
    }
  }
  return (s + EVec3(0.0f, foundAz, foundAlt)).NormalizeSpherical();
}

void ECamera::updatePathfindingSpherical() {
  using namespace CameraChaseSight;
  const EVec3 P = (GetSphericalPosition() + m_vSphericalVelocity + m_vRouteVelocity).NormalizeSpherical();
  const float minR = getMinRadius();
  const float maxR = PIN(P.x, minR, getCompoundIdealRadius());
  EVec3 F = findVisibleSphericalNear(EVec3(minR, P.y, getCompoundIdealAltitude()));
  if (IsSet(F)) {
    if (!Equal(F.y, P.y, 1e-5f)) {
      const EVec3 c(F.x, NormalizeAngle(F.y + 3.0f * SIGN(NormalizeAngle(F.y - P.y))), F.z);
      if (testLineOfSight(c, 25.0f)) F = c;
    }
    const float base = NormalizeAngle(getCompoundIdealAltitude() - m_fVisibilityAltitudeDelta);
    const float gd = calculateGradientAltitudeDelta(F.y) - calculateGradientAltitudeDelta(P.y);
    const float goal = NormalizeAngle(base + gd);
    if (ABS(gd) > 1e-5f) {
      const EVec3 G = findVisibleSphericalNear(EVec3(F.x, F.y, NormalizeAngle(F.z + gd)));
      if (IsSet(G)) F = G;
    }
    if (!Equal(F.z, goal, 1e-5f)) {
      const EVec3 c(F.x, F.y, goal);
      if (testLineOfSight(c, 25.0f)) F = c;
    }
    for (float r = maxR; r > minR; r -= 50.0f) {
      const EVec3 c(r, F.y, F.z);
      if (testLineOfSight(c, 25.0f)) {
        F = c;
        break;
      }
    }
  }
  m_vRouteSpherical = F;
  m_vRouteTargetSample = GetTargetPosition(true);
}

void ECamera::clearLineOfSightState() {
  m_bySightFlags &= ~1;
  m_byRouteFlags &= ~3;
  m_byRouteFailed &= ~1;
  m_vRouteTargetSample = m_vRouteWaypoint = CameraChaseSight::Unset();
  m_fSightTimer = 30.0f;
}

void ECamera::chaseBoundCollision() {
  using namespace CameraChaseSight;
  const EVec3 T = GetTargetPosition(true);
  const EVec3 F = findValidPositionAlongSegment(GetPosition(), T, 25.0f, 0);
  SetPosition(IsSet(F) ? F : m_vBoundedTarget);
  if (IsSet(m_vPreviousPosition) && TestSceneCollision(m_vPreviousPosition, GetPosition(), 0.0f, 0) &&
      TestSceneCollision(GetPosition(), T, 0.0f, 0) && !TestSceneCollision(m_vPreviousPosition, T, 0.0f, 0)) {
    const EVec3 R = calculateRaytraceBoundedPosition(T, GetPosition(), 25.0f, 0);
    if (IsSet(R)) SetPosition(R);
  }
}

// A wall or a low ledge behind the target presses the chase camera up to
// him along its line: bounded there it would look at his head and back from
// an inch away (his hat and backpack filling the view) and then, within 70
// of the point it aims at, hide him altogether. Instead the view is shown
// from 200 from that point (or the ideal radius, when the stick has brought
// that nearer): out along the camera's own line when the level leaves room
// there (he walked at the camera faster than it backed off), else from the
// nearest place round him from which he is seen, as the camera's sight
// search finds it (swung along the wall that pressed it, its altitude
// within 30 of the ideal one), looking at him. So the view never looks
// down on him from straight over his head, where nothing of the way ahead
// shows. While the stick turns the camera, or where neither is found, it
// rises straight up from the pressed place as far as the level leaves room
// and tips down, never past looking 70 down.
// The place the view is shown from is where the chase camera goes on from
// in the next slice (chaseDropLift): what the player sees is where the
// camera is, so that the view never leaps back to a pressed place on the
// other side of him when the wall lets the camera go, and the keys that
// steer him by the camera's heading steer him by the heading he sees.
// A view the stick turned stays where it was turned once the stick is let
// go (chaseTakeSwing): rising over him on that heading while the wall goes
// on pressing, not swung round him to another one, until he moves.
namespace CameraChaseSight {
// How near the point it aims at the view may come; the camera's sphere.
const float kROOM = 200.0f, kCAMERA_RADIUS = 25.0f;
// The heights tried between the pressed place and the full lift.
const int kLIFT_STEPS = 10;
// The view never tips past looking this steeply down.
const float kSTEEPEST = -70.0f;

float Elevation(const EVec3& v, const EVec3& up) {
  const float len = v.Length();
  return len > 0.0f ? ArcSin(PIN(v.Dot(up) / len, -1.0f, 1.0f)) : 0.0f;
}
}  // namespace CameraChaseSight

bool ECamera::chaseShowViewFrom(const EVec3& L, const EVec3& T) {
  using namespace CameraChaseSight;
  if (!TestSphereInScene(L, kCAMERA_RADIUS) || TestSceneCollision(T, L, 0.0f, 0)) return false;
  SetPosition(L);
  SetRotationQuat(CartesianToQuaternion(T - L).InterpretAsForward(GetTargetUpVector()));
  m_vLiftedPosition = L;
  m_vLiftedView = m_vView;
  m_bViewLifted = true;
  return true;
}

bool ECamera::chaseTakeSwing(bool bTurning, bool bPlayerInput) {
  // Turning, the view keeps the heading the stick turns it to; let go, it
  // keeps the heading it was turned to while it goes on being lifted, until
  // he moves.
  if (bTurning) return m_bSwingTaken = true;
  if (bPlayerInput || !m_bLiftGoesOn) m_bSwingTaken = false;
  return m_bSwingTaken;
}

void ECamera::chaseLiftView(const EVec3& T, bool bTurning, bool bPlayerInput) {
  using namespace CameraChaseSight;
  m_bViewLifted = false;
  if (!Hooks().CameraCollisions || !m_pPrimaryTarget || (m_iPositionMode != 0 && m_iPositionMode != 1)) {
    m_bSwingTaken = false;
    return;
  }
  const EVec3 P = GetPosition();
  const float room = MIN(kROOM, getCompoundIdealRadius());
  if ((P - T).LengthSquared() >= room * room) {
    m_bSwingTaken = false;
    return;
  }
  bTurning = chaseTakeSwing(bTurning, bPlayerInput);
  // Out along its line, or round him to where he is seen; while the wall
  // goes on pressing it, from the side the view was shown from in the last
  // slice, so that it does not jump from one side of him to the other.
  // While the stick turns the camera the view keeps the heading it turns
  // to (swung round him, it would stand still while the stick turns it).
  const float azimuth = CartesianToRelativeSpherical(m_bLiftGoesOn ? m_vLiftedPosition - T : P - T).y;
  m_bLiftGoesOn = false;
  if (!bTurning) {
    const EVec3 F = findVisibleSphericalNear(EVec3(room, azimuth, getCompoundIdealAltitude()));
    if (IsSet(F) && chaseShowViewFrom(T + RelativeSphericalToCartesian(F), T)) return;
  }
  // Straight up as far as there is room.
  const EVec3 c = CartesianToRelativeCylindric(P - T);
  if (c.x >= room) return;
  const float top = sqrtf(room * room - c.x * c.x);
  if (top <= c.z + 1.0f) return;
  for (int i = kLIFT_STEPS; i >= 1; --i) {
    const float h = c.z + (top - c.z) * (float)i / (float)kLIFT_STEPS;
    const EVec3 L = T + RelativeCylindricToCartesian(EVec3(c.x, c.y, h));
    if (!TestSphereInScene(L, kCAMERA_RADIUS) || TestSceneCollision(P, L, kCAMERA_RADIUS, 0) ||
        TestSceneCollision(T, L, 0.0f, 0))
      continue;
    // Tip the view down about its own right axis by as much as the lift
    // steepens the line to the aimed point: the heading stays.
    const EVec3 up = GetTargetUpVector();
    const float e = Elevation(m_vView, up);
    const float turn = MAX(Elevation(T - L, up) - Elevation(T - P, up), kSTEEPEST - e);
    const float cs = Cosine(turn), sn = Sine(turn);
    SetPosition(L);
    SetRotation(m_vRight, m_vUp * cs - m_vView * sn, m_vView * cs + m_vUp * sn);
    m_vLiftedPosition = L;
    m_vLiftedView = m_vView;
    m_bViewLifted = true;
    return;
  }
}

// The chase camera goes on from the place the view was shown from, and the
// next lift from its side of him, unless something placed it anew since.
void ECamera::chaseDropLift() {
  m_bLiftGoesOn = false;
  if (!m_bViewLifted) return;
  m_bViewLifted = false;
  if (GetPosition() != m_vLiftedPosition || m_vView != m_vLiftedView) return;
  m_bLiftGoesOn = true;
}

void ECamera::chaseApplyRouteAndSight(EVec3& S, const EVec3& T, float lookX, float lookY, float fFrames) {
  using namespace CameraChaseSight;
  const EDebugHooks& hooks = Hooks();
  EVec3 vGoal = Unset();
  if (hooks.CameraLineOfSight && m_iPositionMode == 0 && !m_pSecondaryTarget && lookX == 0.0f && lookY == 0.0f &&
      m_fInterpFrames == 0.0f && !(m_bySphericalFlags & 1) && !(m_byLockFlags & 1) && !testAutoRotateMode()) {
    // 1. Loss.
    if (!(m_bySightFlags & 1) && S.x > 100.0f && !testLineOfSight(S, 25.0f)) {
      m_bySightFlags |= 1;
      if (S.x > 5000.0f) {
        MoveToIdeal();
        S = GetSphericalPosition();
      }
    }
    // 2. Routes.
    if ((m_bySightFlags & 1) && !(m_byRouteFailed & 1)) {
      bool bRan = false;
      if (!((m_byRouteFlags & 1) && IsSet(m_vRouteSpherical) && testLineOfSight(m_vRouteSpherical, 25.0f))) {
        updatePathfindingSpherical();
        bRan = true;
      }
      if (!IsSet(m_vRouteSpherical)) {
        m_byRouteFailed |= 1;
      } else {
        EVec3 X = m_vBoundedTarget + RelativeSphericalToCartesian(m_vRouteSpherical);
        bool bVisible = !TestSceneCollision(GetPosition(), X, 0.0f, 0);
        if (!bRan && bVisible && !(m_byRouteFlags & 2)) {
          updatePathfindingSpherical();
          if (IsSet(m_vRouteSpherical)) {
            X = m_vBoundedTarget + RelativeSphericalToCartesian(m_vRouteSpherical);
            bVisible = !TestSceneCollision(GetPosition(), X, 0.0f, 0);
          } else {
            bVisible = false;
          }
        }
        EVec3 Y = Unset();
        if (IsSet(m_vRouteSpherical)) {
          if (bVisible) {
            Y = X;
            m_byRouteFlags |= 2;
          } else {
            m_byRouteFlags &= ~2;
            EVec3 Z = Unset();
            const EVec3 pos = GetPosition();
            if (IsSet(m_vRouteWaypoint) && !TestSceneCollision(pos, m_vRouteWaypoint, 0.0f, 0) &&
                !TestSceneCollision(m_vRouteWaypoint, X, 0.0f, 0))
              Z = m_vRouteWaypoint;
            // Entries never written hold the unset value, far outside any
            // level: they are no waypoints.
            const auto consider = [&](const EVec3& e) {
              if (!IsSet(e)) return;
              if (IsSet(Z) && (e - X).LengthSquared() >= (Z - X).LengthSquared() - 1e-5f) return;
              if (!TestSceneCollision(pos, e, 0.0f, 0) && !TestSceneCollision(e, X, 0.0f, 0)) Z = e;
            };
            for (int k = 0; k < kCHASE_HISTORY; ++k)
              consider(m_avPositionHistory[(m_iPositionHistoryIndex - 1 - k + 2 * kCHASE_HISTORY) % kCHASE_HISTORY]);
            for (int k = 0; k < kCHASE_HISTORY; ++k)
              consider(m_avTargetHistory[(m_iTargetHistoryIndex - 1 - k + 2 * kCHASE_HISTORY) % kCHASE_HISTORY]);
            Y = Z;
          }
        }
        if (IsSet(Y)) {
          if (Y != m_vRouteWaypoint) {
            m_vRouteWaypoint = Y;
            m_fSightTimer = 30.0f;
          }
          m_byRouteFlags |= 1;
          m_fVisibilityAltitudeDelta = m_fVisibilityAltitudeVelocity = 0.0f;
          vGoal = Y;
        } else {
          m_byRouteFailed |= 1;
        }
        m_fVisibilityAltitudeDelta = S.z - getCompoundIdealAltitude() + m_fVisibilityAltitudeDelta;
        if (IsSet(Y) && Y == X &&
            ((GetPosition() - X).LengthSquared() < 25.0f ||
             (IsSet(m_vRouteTargetSample) && (T - m_vRouteTargetSample).LengthSquared() > 400.0f)) &&
            testLineOfSight(S, 35.0f)) {
          clearLineOfSightState();
        }
        if (gDebugLine && showsItselfToFlyCamera()) {
          const EVec4 magenta(1.0f, 0.0f, 1.0f, 1.0f);
          gDebugLine->AddSphere(X, 43.0f, &magenta);
        }
      }
    }
    // 3.
    if ((m_byRouteFailed & 1) && testLineOfSight(S, 35.0f)) clearLineOfSightState();
  }

  // Route velocity: travel on the sphere about the target toward the goal.
  if (!IsSet(vGoal)) vGoal = GetPosition();
  const EVec3 d = (CartesianToRelativeSpherical(GetPosition() - T) - CartesianToRelativeSpherical(vGoal - T))
                      .NormalizeSpherical();
  const EVec3 vOld = m_vRouteVelocity;
  m_vRouteVelocity += GetDampedSpringAccel<EVec3>(d, m_vRouteVelocity, fFrames, 0.015f, 1.0f);
  if (m_vRouteVelocity.AbsComponentSum() < 0.01f && (m_vRouteVelocity - vOld).AbsComponentSum() < 0.01f)
    m_vRouteVelocity = kZERO;

  // Position history.
  if (!(m_byRouteFlags & 1) &&
      (!IsSet(m_vLastHistoryPosition) || (GetPosition() - m_vLastHistoryPosition).LengthSquared() > 400.0f)) {
    chaseWriteHistory(m_avPositionHistory, m_iPositionHistoryIndex, GetPosition());
    m_vLastHistoryPosition = GetPosition();
  }
}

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
// The longest step of the camera in a slice that the bounding sweeps.
const float kSWEPT_STEP = 200.0f;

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
  // Where its way from where it stood passed into geometry, it is drawn in
  // along its line to the target, in front of what it met. Asked from the
  // target's side, the test sees a block the camera went into; asked from
  // the camera's side, from inside the block, it need not, and the camera
  // stayed in the block (turned there by the look keys, or following him
  // round it). A longer step than the springs ever take in a slice is a
  // jump, not a move: it is left to the tests above. While a blend carries
  // the view (out of first person, say), the placement it blends to stands
  // at its full distance at once: where geometry stands between him and
  // it, it is drawn in the same way (behind the wall at his back, it would
  // show the wall from beyond, where the level may have a floor).
  const bool bStepped = IsSet(m_vPreviousPosition) &&
                        (GetPosition() - m_vPreviousPosition).LengthSquared() < kSWEPT_STEP * kSWEPT_STEP &&
                        TestSceneCollision(m_vPreviousPosition, GetPosition(), 0.0f, 0);
  if (bStepped || m_fInterpFrames != 0.0f) {
    EVec3 hit;
    if (TestSceneCollision(T, GetPosition(), 25.0f, 0, &hit)) {
      SetPosition(hit);
    } else if (IsSet(m_vBoundedTarget) && TestSceneCollision(m_vBoundedTarget, GetPosition(), 25.0f, 0, &hit)) {
      // He stands nearer the wall than the camera's own radius: the sweep
      // from him starts in the wall and meets nothing, and the camera would
      // stay beyond the wall, lose him and cut to a new place behind his
      // back (his back faces the wall: the view turned round). Swept from
      // the point that keeps clear of walls ahead of him, it meets the wall.
      SetPosition(hit);
    }
  }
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

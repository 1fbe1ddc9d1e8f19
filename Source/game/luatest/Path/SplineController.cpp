// An entity's spline follower.
#include "Path/SplineController.h"

#include <cmath>
#include <cstdio>

#include "Game/AppManagers.h"
#include "Game/FrameClock.h"
#include "Path/PathManager.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Curve.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Skeleton.h"

namespace splinecontroller {
// Marks that no key has been found since init. followSpline also reads it as the sign of a first
// frame.
const uint32_t kNO_HINT = 0xFFFFFFFFu;
const float kEASE_EPSILON = 0.00001f;
const float kMAX_TURN = 9.0f;     // degrees of heading change a frame that still bank harder
// With the turn pinned to 9 degrees, the bank aims at 90 degrees at most.
const float kBANK_PER_TURN = 10.0f;
const char* const kARRIVE = "SplinePointArrive";
EDebugLineManager* DebugLines() { return AppManagers() ? AppManagers()->m_pDebugLineManager : nullptr; }
}  // namespace splinecontroller

bool ESplineController::sm_bExplicitEvaluation = true;

ESplineController::ESplineController()
    : m_pExternalController(nullptr), m_byFlagsA(kFLAG_Orientate), m_byFlagsB(0), m_bSendMessages(false),
      m_eLoopMode(kSPLINEPATH_ONCE), m_iCurrentWaypoint(0), m_dwKeyHint(splinecontroller::kNO_HINT),
      m_fInvPeriod(1.0f), m_fProgress(0.0f), m_fRelSpeed(1.0f), m_fDirection(1.0f), m_fOffset(0.0f),
      m_fUniDirection(0.0f), m_fBank(0.0f), m_fLastHeading(0.0f), m_fRollFactor(1.0f), m_fChaseSpeed(0.0f),
      m_fChaseVertSpeed(0.0f), m_fChaseDistance(0.0f), m_pSplineEntity(nullptr), m_pListener(nullptr),
      m_fEaseIn(0.0f), m_fEaseOut(0.0f), m_fPrevProgress(0.0f), m_fTargetProgress(0.0f), m_pSplinePath(nullptr),
      m_pPathManager(nullptr), m_pPrevFollower(nullptr), m_pNextFollower(nullptr) {}

// Giving the path back also takes the controller off the manager's follower list, which would
// otherwise keep a pointer to a destroyed object.
ESplineController::~ESplineController() { releasePath(); }

// ---------------------------------------------------------------- set-up

void ESplineController::init(uint32_t eLoopMode, float fPeriod) {
  m_eLoopMode = eLoopMode;
  m_fProgress = 0.0f;
  // Progress runs from 0 to 1 over the whole path, so a period of 4 seconds advances it by 0.25 a
  // second. Easing, offset, roll factor and the fixed direction are not reset here.
  m_fInvPeriod = 1.0f / fPeriod;
  m_fDirection = 1.0f;
  m_fRelSpeed = 1.0f;
  m_iCurrentWaypoint = 0;
  m_dwKeyHint = splinecontroller::kNO_HINT;
  m_fBank = 0.0f;
  m_fLastHeading = 0.0f;
  m_fPrevProgress = 0.0f;
  m_fTargetProgress = 0.0f;
  m_vPrevPos = EVec3();
  m_vPos = EVec3();
  SetA(kFLAG_Active, true);
  SetA(kFLAG_Sync, false);
  m_bSendMessages = true;
  m_pExternalController = nullptr;
}

void ESplineController::createSplinePath(float fPeriod, uint32_t eLoopMode, unsigned nCount, const EVec3* pPoints,
                                         const EVec3*) {
  // The path is rebuilt in place, so other controllers that share it follow the new points too.
  if (m_pSplinePath) m_pSplinePath->setPath(eLoopMode == kSPLINEPATH_LOOPING, nCount, pPoints, nullptr, true);
  init(eLoopMode, fPeriod);
}

void ESplineController::createUniformPath(unsigned nPerSegment) {
  if (m_pSplinePath) m_pSplinePath->createUniformPath(nPerSegment);
}

void ESplineController::createAdaptivePath(int nCount, float fTolerance) {
  if (m_pSplinePath) m_pSplinePath->createAdaptivePath(nCount, fTolerance);
}

void ESplineController::setPathManager(EPathManager* pManager) {
  if (pManager == m_pPathManager) return;
  // The use and the follower link belong to the old manager and must be returned to it before the
  // pointer changes.
  releasePath();
  m_pPathManager = pManager;
}

void ESplineController::releasePath() {
  if (m_pSplinePath && m_pPathManager) {
    // Only the path pointer is stored, so the handle is looked up again. A path the pool does not
    // hold gives 0, which the manager ignores.
    m_pPathManager->removeFollower(this);
    m_pPathManager->releasePath(m_pPathManager->findPath(m_pSplinePath));
  }
  m_pSplinePath = nullptr;
  m_pListener = nullptr;
}

// Called by the manager's purge, which has already unlinked this controller and deletes the paths
// itself, so no use is given back.
void ESplineController::forgetPath() {
  m_pSplinePath = nullptr;
  m_pListener = nullptr;
}

void ESplineController::setPath(unsigned dwHandle) {
  releasePath();
  m_pListener = nullptr;
  if (!dwHandle || !m_pPathManager) return;
  ESplinePath* pPath = m_pPathManager->getPath(dwHandle);
  if (!pPath) return;
  // The controller takes a use of its own, so the path outlasts a script that destroys it while it
  // is being followed.
  m_pPathManager->referencePath(dwHandle);
  m_pSplinePath = pPath;
  m_pPathManager->addFollower(this);
}

void ESplineController::setPath(ESplinePath* pPath) {
  const unsigned dwHandle = m_pPathManager ? m_pPathManager->findPath(pPath) : 0;
  // Going through the handle would release first, and if this controller held the last use the
  // path would be deleted before it could be taken again.
  if (pPath && pPath == m_pSplinePath && dwHandle) {
    // Taking the same path again keeps its use.
    m_pListener = nullptr;
    return;
  }
  setPath(dwHandle);
}

void ESplineController::setSplineTraversalPosition(float t) {
  if (!m_pSplinePath) {
    g_ErrorManager.TraceMessagef(TT_Warning, "setSplineTraversalPosition(%g): the controller follows no path", t);
    return;
  }
  m_fProgress = m_fPrevProgress = m_fTargetProgress = t;
  // A nonzero m_fUniDirection fixes the direction used for evaluation, whichever way the progress
  // is moving.
  const float d = m_fUniDirection != 0.0f ? m_fUniDirection : m_fDirection;
  EVec3 vPos, vFwd, vUp;
  const unsigned w = m_pSplinePath->ExplicitEvaluationIncludingUpVector(&m_dwKeyHint, PIN(t, 0.0f, 1.0f), d, &vPos,
                                                                        &vFwd, &vUp);
  // Storing the waypoint here keeps the next frame from announcing those that the jump skipped.
  m_iCurrentWaypoint = (int)w;
  m_vPrevPos = vPos;
}

void ESplineController::setSplineTraversalPositionInMeters(float fMeters) {
  const float fLength = getLength();
  // Path lengths are in hundredths of a metre: 3 metres on a path of length 1200 is progress 0.25.
  if (fLength != 0.0f) setSplineTraversalPosition(fMeters * 100.0f / fLength);
}

void ESplineController::setSplineTraversalToWaypoint(unsigned nWaypoint) {
  if (!m_pSplinePath) {
    setSplineTraversalPosition(0.0f);
    return;
  }
  setSplineTraversalPosition(m_pSplinePath->getWayPointParametricValue(nWaypoint));
}

void ESplineController::setSplineAbsSpeed(float fUnitsPerSecond) {
  if (!m_pSplinePath) return;
  // The relative speed multiplies the inverse period, so it goes back to 1 to make the absolute
  // speed exact. At 300 units a second on a path of length 1200 the progress grows by 0.25 a
  // second, replacing the period given to init.
  m_fRelSpeed = 1.0f;
  const float fLength = m_pSplinePath->getLength();
  if (fLength != 0.0f) m_fInvPeriod = fUnitsPerSecond / fLength;
}

void ESplineController::setOffset(float fUnits) {
  const float fLength = getLength();
  // Kept as a fraction of the path, and used only when syncing to another follower: 60 units on a
  // length of 1200 is 0.05.
  if (fLength != 0.0f) m_fOffset = fUnits / fLength;
}

void ESplineController::setWorldOffset(const EVec3& v) {
  m_vWorldOffset = v;
  // The offset shifts only the final move target. The position history and the velocity are worked
  // out without it.
  SetB(kFLAGB_WorldOffset, v != EVec3());
}

void ESplineController::setSplineEaseInOut(float fEaseIn, float fEaseOut, bool bEndsOnly) {
  if (fabsf(fEaseIn) < splinecontroller::kEASE_EPSILON && fabsf(fEaseOut) < splinecontroller::kEASE_EPSILON) {
    m_fEaseIn = m_fEaseOut = 0.0f;
    SetB(kFLAGB_EaseInOut | kFLAGB_EaseEndsOnly, false);
    return;
  }
  m_fEaseIn = fEaseIn;
  m_fEaseOut = fEaseOut;
  SetB(kFLAGB_EaseInOut, true);
  SetB(kFLAGB_EaseEndsOnly, bEndsOnly);
}

float ESplineController::getLength() const { return m_pSplinePath ? m_pSplinePath->getLength() : 0.0f; }

void ESplineController::CleanupReferences() {
  if (m_pSplineEntity && m_pSplineEntity->IsDead()) m_pSplineEntity = nullptr;
  if (m_pExternalController && m_pExternalController->IsDead()) {
    m_pExternalController = nullptr;
    // With the flag left on and no controller to copy, followSpline would skip its own advance and
    // the entity would stand still.
    SetA(kFLAG_Sync, false);
  }
}

// ---------------------------------------------------------------- the frame

float ESplineController::ApplyLoopMode(float p, float& fDirection) const {
  // A progress that is infinite or not a number restarts at 0 instead of reaching the evaluation.
  if (!std::isfinite(p)) return 0.0f;
  if (p < 0.0f) {
    if (m_eLoopMode == kSPLINEPATH_ONCE) return 0.0f;
    // For example -0.3 gains 1 and becomes 0.7 when looping. Bouncing mirrors that to 0.3 and
    // turns the direction round.
    p += ceilf(-p);  // whole turns, at least 0
    if (m_eLoopMode == kSPLINEPATH_BOUNCE) {
      p = 1.0f - p;
      fDirection = -fDirection;
    }
  } else if (p > 1.0f) {
    if (m_eLoopMode == kSPLINEPATH_ONCE) return 1.0f;
    // For example 1.2 becomes 0.2 when looping and 0.8 when bouncing. Rounding up keeps exact ends
    // at the end: 2.0 becomes 1.0, not 0.
    p -= ceilf(p - 1.0f);  // whole turns, at most 1
    if (m_eLoopMode == kSPLINEPATH_BOUNCE) {
      p = 1.0f - p;
      fDirection = -fDirection;
    }
  }
  return p;
}

unsigned ESplineController::Evaluate(unsigned* pKey, float t, float fDirection, EVec3* pPos, EVec3* pFwd,
                                     EVec3* pUp) const {
  // The explicit form needs both the global switch and a path that has explicit data; otherwise
  // the implicit form is used.
  if (sm_bExplicitEvaluation && m_pSplinePath->IsExplicit())
    return m_pSplinePath->ExplicitEvaluationIncludingUpVector(pKey, t, fDirection, pPos, pFwd, pUp);
  return m_pSplinePath->ImplicitEvaluationIncludingUpVector(pKey, t, fDirection, pPos, pFwd, pUp);
}

// The eased progress of the waypoint-to-waypoint segment that holds raw.
float ESplineController::EasedProgress(float fRaw) const {
  const ESplinePath* pPath = m_pSplinePath;
  const unsigned nWaypoints = pPath->getSegmentCount() + 1;
  const unsigned w = pPath->getWaypoint(pPath->getKey(m_dwKeyHint, fRaw));
  float a = pPath->getWayPointParametricValue(w);
  float b = pPath->getWayPointParametricValue((w + 1) % nWaypoints);
  // The closing segment of a loop ends at waypoint 0, whose value is below the start. From 0.8 to
  // 0 the end becomes 1.0, so the span is 0.2.
  if (b < a) b += ceilf(a - b);
  // The segment found from the key can end short of the raw progress, in which case the next
  // segment is the one to ease.
  if (b < fRaw) {
    a = b;
    b = pPath->getWayPointParametricValue((w + 2) % nWaypoints);
    if (b < a) b += ceilf(a - b);
  }
  const float fSpan = b - a;
  // Two waypoints at the same place leave no span to divide by.
  if (fabsf(fSpan) <= splinecontroller::kEASE_EPSILON) return fRaw;
  // The ease times are in seconds, and the inverse period turns them into progress: half a second
  // at 0.25 a second is 0.125.
  float i = m_fEaseIn * m_fInvPeriod;
  float o = m_fEaseOut * m_fInvPeriod;
  // Only the first segment keeps its ease-in and only the last its ease-out, so inner waypoints
  // are passed without slowing.
  if (m_byFlagsB & kFLAGB_EaseEndsOnly) {
    if (w != 0) i = 0.0f;
    if (w + 1 != pPath->getSegmentCount()) o = 0.0f;
  }
  // When both eases do not fit they shrink in proportion: 0.3 and 0.1 on a span of 0.2 are halved
  // to 0.15 and 0.05.
  if (i + o > fSpan) {
    const float s = fSpan / (i + o);
    i *= s;
    o *= s;
  }
  EInterpolator ease;
  ease.Init(i / fSpan, o / fSpan);
  const float u = PIN((fRaw - a) / fSpan, 0.0f, 1.0f);
  return a + ease.GetPosition(u) * fSpan;
}

void ESplineController::DrawPath() const {
  EDebugLineManager* pLines = splinecontroller::DebugLines();
  if (!pLines) return;
  static const EVec4 kBLUE(0.0f, 0.0f, 1.0f, 1.0f);
  const EVec3 vOffset = (m_byFlagsA & kFLAG_Relative) ? m_vOrigin : EVec3();
  const bool bUp = (m_byFlagsA & kFLAG_DisplayUp) != 0;
  EVec3 vPrev;
  for (int i = 0; i < 100; i++) {
    // Each sample searches with a fresh hint of its own, so drawing leaves the follower's key
    // untouched.
    unsigned nKey = splinecontroller::kNO_HINT;
    EVec3 p, f, u;
    Evaluate(&nKey, (float)i * 0.01f, 1.0f, &p, &f, &u);
    p += vOffset;
    if (i > 0) pLines->AddLine(vPrev, p, nullptr, 0);
    if (bUp) pLines->AddLine(p, p + u * 100.0f, nullptr, 0);
    vPrev = p;
  }
  const unsigned nSegs = m_pSplinePath->getSegmentCount();
  for (unsigned w = 0; w < nSegs; w++) {
    unsigned nKey = splinecontroller::kNO_HINT;
    EVec3 p, f, u;
    Evaluate(&nKey, PIN(m_pSplinePath->getWayPointParametricValue(w), 0.0f, 1.0f), 1.0f, &p, &f, &u);
    pLines->AddSphere(p + vOffset, w == 0 ? 25.0f : 15.0f, w == 0 ? &kBLUE : nullptr);
  }
}

// Moves the entity one frame along the path. The numbered steps depend on their order: progress is
// settled before the evaluation, the bank is applied before the formation slot is placed, and the
// history is stored before the velocity is taken from it. Messages go last, when the entity has
// been moved.
void ESplineController::followSpline(EEntity* pEntity, float dt) {
  ESplinePath* pPath = m_pSplinePath;
  if (!pPath || !pEntity) return;
  if (pPath->getSegmentCount() == 0 && !pPath->IsExplicit()) return;  // an empty path has nowhere to go
  const float p0 = m_fProgress;
  // Taken before syncing and the loop mode can change the direction, so a bounce affects the
  // evaluation from the next frame on.
  const float d = m_fUniDirection != 0.0f ? m_fUniDirection : m_fDirection;
  float fRaw = p0;
  bool bEased = false;
  EPhysics* pPhysics = pEntity->GetPhysics();

  // 1. Advance.
  if (!(m_byFlagsA & kFLAG_Sync)) {
    if (m_byFlagsB & kFLAGB_Animation) {
      const float fLength = pPath->getLength();
      // The animation's own forward travel drives the progress here, so period, relative speed and
      // dt play no part.
      if (fLength != 0.0f) m_fProgress += m_fDirection * pEntity->getSplineAnimationDelta().z / fLength;
    } else if ((m_byFlagsB & kFLAGB_EaseInOut) && m_dwKeyHint != splinecontroller::kNO_HINT) {
      float fThrowAway = m_fDirection;
      fRaw = ApplyLoopMode(m_fProgress + dt * m_fInvPeriod * m_fDirection * m_fRelSpeed, fThrowAway);
      // The eased value serves for placing the entity only. The raw progress is put back in step
      // 14, as otherwise the next frame would ease a value already eased.
      m_fProgress = EasedProgress(fRaw);
      bEased = true;
    } else {
      m_fProgress += dt * m_fInvPeriod * m_fDirection * m_fRelSpeed;
      fRaw = m_fProgress;
    }
  }

  // 2. Sync with another follower of the same path.
  if ((m_byFlagsA & kFLAG_Sync) && m_pExternalController) {
    ESplineController* pExt = m_pExternalController->GetSplineControllerIfAny();
    if (!pExt || pExt->m_pSplinePath != pPath) {
      g_ErrorManager.TraceMessagef(TT_Warning, "%s trying to follow %s, but they aren't on the same spline - Removing!\n",
                                   pEntity->GetName(), m_pExternalController->GetName());
      SetA(kFLAG_Sync, false);
      m_pExternalController = nullptr;
      // The path is given up along with the sync, so the entity stops following altogether and its
      // velocity is zeroed.
      releasePath();
      if (pPhysics) pPhysics->SetVelocity(EVec3());
      return;
    }
    m_fDirection = pExt->m_fDirection;
    m_fUniDirection = pExt->m_fUniDirection;
    const float fExtDir = pExt->m_fUniDirection != 0.0f ? pExt->m_fUniDirection : pExt->m_fDirection;
    // The offset runs along the leader's direction. A leader at 0.02 with offset -0.05 gives
    // -0.03, which wraps to 0.97 in any loop mode, before step 3 could clamp it.
    m_fProgress = pExt->m_fProgress + fExtDir * m_fOffset;
    if (m_fProgress < 0.0f) m_fProgress += 1.0f;
    else if (m_fProgress > 1.0f) m_fProgress -= 1.0f;
  }

  // 3. Ends of the path.
  m_fProgress = ApplyLoopMode(m_fProgress, m_fDirection);

  // 4. Evaluate.
  const bool bFirst = m_dwKeyHint == splinecontroller::kNO_HINT;
  // Kept from before the evaluation so that step 19 can tell which waypoints were crossed.
  const unsigned nOldWaypoint = (unsigned)m_iCurrentWaypoint;
  EVec3 vPos, vFwd, vUp;
  m_iCurrentWaypoint = (int)Evaluate(&m_dwKeyHint, PIN(m_fProgress, 0.0f, 1.0f), d, &vPos, &vFwd, &vUp);
  // The bare path point, before origin and formation are added, is what ConformJoints measures its
  // first joint from.
  const EVec3 vPathPos = vPos;

  // 5. Relative to an origin that may chase an entity.
  if (m_byFlagsA & kFLAG_Relative) {
    if (m_pSplineEntity) {
      const EVec3 v = m_pSplineEntity->GetPosition() - m_vOrigin;
      const float fSimDt = AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f;
      // With a speed of 200 and a frame of 0.02 seconds the step is 4. An entity 3 away is reached
      // at once, and one 50 away with a chase distance of 100 is approached by 4. Beyond the chase
      // distance neither branch sets a move.
      const float fStep = m_fChaseSpeed * fSimDt;
      const float fRise = m_fChaseVertSpeed * fSimDt;
      const float fDist = v.Length();
      EVec3 vMove;
      if (fStep > fDist) vMove = v;
      else if (fDist < m_fChaseDistance) vMove = v.SafeGetNormal() * fStep;
      // Only the climb is capped; a downward move keeps its full size.
      if (vMove.y > fRise) vMove.y = fRise;
      m_vOrigin += vMove;
    }
    vPos += m_vOrigin;
  }

  // 6. Debug drawing of the path.
  if (m_byFlagsA & (kFLAG_Display | kFLAG_DisplayUp)) DrawPath();

  // 7.-10. The frame of the path.
  if (m_byFlagsA & kFLAG_Character) vFwd = -vFwd;
  const float fHeading = ArcTan(-vFwd.x, -vFwd.z);
  EVec3 vRight;
  if (m_byFlagsB & kFLAGB_FwdOrientate) {
    vUp = EVec3(0.0f, 1.0f, 0.0f);
    vRight = vFwd.Cross(vUp);
    // Crossing back with the world's up removes the vertical part of the forward vector, so the
    // entity stays level on slopes.
    vFwd = vUp.Cross(vRight);
    vRight.Normalize();
    vFwd.Normalize();
  } else {
    vRight = vFwd.Cross(vUp);
    // The path's forward is kept and up is made square to it, as the two need not be perpendicular
    // when they arrive.
    vUp = vRight.Cross(vFwd);
    vRight.Normalize();
    vUp.Normalize();
  }
  EDebugLineManager* pLines = (m_byFlagsA & kFLAG_DisplayAxis) ? splinecontroller::DebugLines() : nullptr;
  if (pLines) {
    static const EVec4 kRED(1.0f, 0.0f, 0.0f, 1.0f), kGREEN(0.0f, 1.0f, 0.0f, 1.0f), kBLUE(0.0f, 0.0f, 1.0f, 1.0f);
    pLines->AddLine(vPos, vPos + vRight * 100.0f, &kRED, 0);
    pLines->AddLine(vPos, vPos + vFwd * 100.0f, &kBLUE, 0);
    pLines->AddLine(vPos, vPos + vUp * 100.0f, &kGREEN, 0);
  }
  EMat4 m;
  // The negated vector equals up cross forward, which makes the basis right-handed.
  m.SetFromBasisVectors(-vRight, vUp, vFwd);

  // 11. Bank into the turn (the turn wraps the whole circle).
  float fTurn = fHeading - m_fLastHeading;
  m_fLastHeading = fHeading;
  while (fTurn > 180.0f) fTurn -= 360.0f;
  while (fTurn < -180.0f) fTurn += 360.0f;
  // Thanks to the wrap, going from a heading of 170 to -170 counts as a turn of 20, not -340.
  // Pinned to 9, it sets a bank target of 90.
  fTurn = PIN(fTurn, -splinecontroller::kMAX_TURN, splinecontroller::kMAX_TURN);
  const float fTarget = fTurn * splinecontroller::kBANK_PER_TURN;
  // The bank closes the fraction dt of the gap each frame, 2 percent at 0.02 seconds. The cap at 1
  // stops a long frame from overshooting.
  m_fBank += (fTarget - m_fBank) * (dt < 1.0f ? dt : 1.0f);
  // In both cases the frame faces against the travel, so the roll changes sign to lean the same
  // way in the world.
  const bool bMirror = (m_byFlagsA & kFLAG_Character) || (m_fUniDirection != 0.0f && m_fUniDirection != m_fDirection);
  m.RotateZ(bMirror ? m_fBank * m_fRollFactor : -m_fBank * m_fRollFactor);

  // 12. Orientation.
  if ((m_byFlagsA & kFLAG_Orientate) && pPhysics) pPhysics->SetAbsRotation(m, false);

  // 13. Formation place in the path frame.
  if (m_byFlagsB & kFLAGB_Formation) {
    // The matrix is already banked, so the formation slots swing with the roll.
    const EVec3 vSlot = vPos + m.Mul3Vec3(m_vFormationPos);
    if (pLines) pLines->AddLine(vPos, vSlot, nullptr, 0);
    vPos = vSlot;
  }

  // 14. Easing moved the position only.
  if (bEased) m_fProgress = fRaw;

  // 15. History.
  m_vPrevPos = bFirst ? vPos : m_vPos;
  // On a first frame the previous position was set to the new one, so the velocity starts at zero
  // instead of a leap from the old place.
  m_vPos = vPos;
  m_fPrevProgress = m_fTargetProgress;
  m_fTargetProgress = m_fProgress;

  // 16.-17. Velocity and the move.
  if (pPhysics) {
    // Without elapsed time there is no speed to divide out, and the velocity stays as it was.
    if (dt > 0.0f && pEntity->IsA(EMeshEntity::StaticClass(), true)) pPhysics->SetVelocity((vPos - m_vPrevPos) / dt);
    const EVec3 vTarget = (m_byFlagsB & kFLAGB_WorldOffset) ? vPos + m_vWorldOffset : vPos;
    pPhysics->MoveToPosition(vTarget, (m_byFlagsB & kFLAGB_ForceMove) != 0);
  }

  // 18. Lay the skeleton along the path.
  if (m_byFlagsB & kFLAGB_ConformJoints) ConformJoints(pEntity, vPathPos, d);

  // 19. Tell scripts about the waypoints passed.
  SendWaypointMessages(pEntity, nOldWaypoint, p0);
}

// Lays the chain of first children backwards along the path from the entity, each joint stored as
// an offset from the one before. All rotations are reset to identity so that these offsets simply
// add up.
void ESplineController::ConformJoints(EEntity* pEntity, const EVec3& vPathPos, float fDirection) {
  if (!pEntity->IsMeshEntity()) return;
  EMesh* pMesh = static_cast<EMeshEntity*>(pEntity)->GetMesh();
  if (!pMesh || pMesh->GetNumSkeletons() == 0) return;
  EJoint* pRoot = pMesh->FindJoint("rootJ_1");
  ESkeleton* pSkeleton = pMesh->GetSkeleton(0);
  const float fLength = m_pSplinePath->getLength();
  if (!pRoot || !pSkeleton || fLength == 0.0f) return;

  EMat4 mInvScale;
  EVec3 s = pSkeleton->m_vScale;
  // The chain length uses the scale itself, so it must be read before the loop below inverts it.
  const float fChain = 100.0f * s.x;
  for (int i = 0; i < 3; i++)
    if (fabsf(s[i]) > 0.00001f) s[i] = 1.0f / s[i];
  mInvScale = MatrixScale(s);
  EPhysics* pPhysics = pEntity->GetPhysics();
  // When the entity is turned by the path, its rotation has to be undone as well, or the joints
  // would be turned twice.
  if ((m_byFlagsA & kFLAG_Orientate) && pPhysics) mInvScale = mInvScale * pPhysics->GetAbsTrans().Inverse();

  pRoot->m_vLocalPosition = EVec3();
  pRoot->m_qLocalRotation = EQuat();
  int n = 0;
  for (EJoint* j = pRoot; j; j = j->GetChild()) n++;
  // The progress between joints: a chain of 100 on a path of length 1000 with 5 joints gives 0.02.
  // The root is counted, so the divisor is at least 1.
  const float fSpacing = fChain / fLength / (float)n;
  EDebugLineManager* pLines = (m_byFlagsA & kFLAG_Display) ? splinecontroller::DebugLines() : nullptr;
  static const EVec4 kBLUE(0.0f, 0.0f, 1.0f, 1.0f);
  float t = m_fProgress;
  EVec3 q = vPathPos;
  for (EJoint* j = pRoot->GetChild(); j; j = j->GetChild()) {
    j->m_qLocalRotation = EQuat();
    t -= fSpacing;
    // Behind the start a looping path continues from its end, while on other paths the remaining
    // joints gather at the start.
    if (t < 0.0f) t = m_eLoopMode == kSPLINEPATH_LOOPING ? t + 1.0f : 0.0f;
    unsigned nKey = splinecontroller::kNO_HINT;
    EVec3 p, f, u;
    m_pSplinePath->ExplicitEvaluationIncludingUpVector(&nKey, PIN(t, 0.0f, 1.0f), fDirection, &p, &f, &u);
    j->m_vLocalPosition = mInvScale.Mul3Vec3(p - q);
    q = p;
    if (pLines) pLines->AddSphere(p, 20.0f, j->GetChild() ? nullptr : &kBLUE);
  }
}

// ---------------------------------------------------------------- messages

bool ESplineController::SendArrive(EEntity* pEntity, unsigned nNumber) {
  char szNumber[16];
  snprintf(szNumber, sizeof(szNumber), "%u", nNumber);
  const unsigned dwHandle = m_pSplinePath->getHandle();
  if (m_pListener) {
    // A dead listener ends the sending; the message does not fall back to the entity's own script.
    // The false result tells the callers to stop their loops.
    if (m_pListener->IsDead()) return false;
    m_pListener->SendMessagef(splinecontroller::kARRIVE, pEntity->GetScriptObject(), 1, "sH", szNumber, dwHandle);
    return true;
  }
  EScriptObject* pObject = pEntity->GetScriptObject();
  if (!pObject || pObject->IsDead() || pEntity->IsDead()) return false;
  pObject->SendMessagef(splinecontroller::kARRIVE, nullptr, 1, "sH", szNumber, dwHandle);
  return true;
}

void ESplineController::SendWaypointMessages(EEntity* pEntity, unsigned nOldWaypoint, float fOldProgress) {
  if (!m_bSendMessages || !pEntity->GetScriptObject()) return;
  ESplinePath* pPath = m_pSplinePath;
  const unsigned nSegs = pPath->getSegmentCount();
  const unsigned nNew = (unsigned)m_iCurrentWaypoint;
  if (nNew != nOldWaypoint && nNew <= nSegs) {
    // Waypoints are announced one by one and counted from 1. With 4 segments, going from index 1
    // to 3 sends 3 and 4, and going from 3 to 0 sends 5 and 1. The path is compared before each
    // step, since a script that answers could give the controller another one.
    unsigned w = nOldWaypoint;
    // At most one lap: the count wraps from past the last waypoint to 0.
    for (unsigned nSteps = 0; w != nNew && nSteps <= nSegs + 1 && m_pSplinePath == pPath; nSteps++) {
      w = w + 1 > nSegs ? 0 : w + 1;
      if (!SendArrive(pEntity, w + 1)) break;
    }
  }
  if (m_eLoopMode != kSPLINEPATH_ONCE || m_pSplinePath != pPath) return;
  // True only on the frame that reaches an end. Afterwards the old progress already sits there, so
  // the arrival is not repeated while the entity waits.
  const bool bEnd = (fOldProgress < 1.0f && m_fProgress >= 1.0f) || (fOldProgress > 0.0f && m_fProgress <= 0.0f);
  if (!bEnd) return;
  // A long last step may leave waypoints unannounced, so those between the current and the final
  // one go out first, in order.
  for (unsigned w = (unsigned)m_iCurrentWaypoint + 1; w + 1 <= nSegs; w++) {
    if (m_pSplinePath != pPath || !SendArrive(pEntity, w + 1)) return;
  }
  if (m_pSplinePath == pPath) SendArrive(pEntity, nSegs + 1);
}

// ---------------------------------------------------------------- collision

void ESplineController::SplineCollided(EEntity* pEntity) {
  // A forced move ignores obstacles, so its planned progress stands.
  if ((m_byFlagsB & kFLAGB_ForceMove) || !pEntity) return;
  const float fPlanned = (m_vPos - m_vPrevPos).Length();
  const EVec3 vAt = pEntity->GetPosition();
  const float fAchieved = (vAt - m_vPrevPos).Length();
  if (fPlanned <= 0.0f) return;
  // Scales the frame's progress by the share of the way covered: from 0.40 to 0.44 with 5 of 10
  // units achieved gives 0.42.
  m_fTargetProgress = fAchieved / fPlanned * (m_fTargetProgress - m_fPrevProgress) + m_fPrevProgress;
  // The next frame measures its velocity from where the entity really stopped.
  m_vPos = vAt;
}

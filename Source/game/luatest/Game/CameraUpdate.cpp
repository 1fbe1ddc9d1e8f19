// The camera's mode switch, its per-frame update in fixed slices, and the
// class-wide camera state.
#include <cstring>
#include <initializer_list>

#include "Game/Camera.h"
#include "Game/CameraPath.h"
#include "Game/CameraSpring.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Scene.h"
#include "VERirezo/Visibility.h"
#include "TWMath/Octree.h"

namespace CameraUpdate {
// Marks a vector as not set. Tests look at x alone, so a vector must be marked with this value in
// x at the least.
const float kUNSET = 1e9f;
// Indexed straight by camera type, so the order must follow the type enum from 0 to
// kCAMERA_SPHERE.
const char* const kTYPE_NAMES[] = {"Fly", "Script", "Chase", "Rail", "Map", "Sphere"};
const int kPHYSICSSTATE_MOUNTINGBALL = 7;
const int kPHYSICSSTATE_RIDINGBALL = 8;
const int kPHYSICSSTATE_PSIFLOAT = 14;
}  // namespace CameraUpdate

bool ECamera::sm_bCameraShakeEnable = true;
float ECamera::sm_pfPhysicsStateRadius[ECamera::kNUM_PHYSICS_STATES];
float ECamera::sm_pfPhysicsStateAltitude[ECamera::kNUM_PHYSICS_STATES];
ESphere ECamera::sm_pInsideSphereHistory[ECamera::kCOLLISION_HISTORY];
int ECamera::sm_iInsideSphereIndex = 0;
EVec3 ECamera::sm_pvOutsidePointHistory[ECamera::kCOLLISION_HISTORY];
int ECamera::sm_iOutsidePointIndex = 0;
EVec3 ECamera::sm_pvSurfaceGradientGroundHistory[ECamera::kGRADIENT_HISTORY];
EVec2 ECamera::sm_pvSurfaceGradientResultHistory[ECamera::kGRADIENT_HISTORY];
int ECamera::sm_iSurfaceGradientIndex = 0;
ECamera* ECamera::sm_pLockedVisCamera = nullptr;
ECamera::ModeUpdateHook ECamera::sm_pfnModeUpdateHook = nullptr;

// Puts the tracking fields into a state in which the first Update sees no earlier frame: the
// previous position and bounded target are unset, no blend runs, and the update counts as
// discontinuous.
void ECamera::initTrackingState() {
  using CameraUpdate::kUNSET;
  const EVec3 zero(0.0f, 0.0f, 0.0f);
  const EVec3 unset(kUNSET, kUNSET, kUNSET);
  m_iPreviousType = -1;
  // Being far from any real place, this also makes the first Update that has a time step see a
  // moved camera and run its scene test.
  m_vPreviousPosition = unset;
  m_vVelocity = zero;
  m_vRenderPosition = GetPosition();
  m_pAttachEntity = nullptr;
  m_vAttachOffset = zero;
  m_qAttachRotation = EQuat();
  m_byAttachFlags = 1;
  m_byFrameFlags = 0;
  m_mWorldToTargetFrame = EMat4();
  m_mTargetFrame = EMat4();
  m_fTargetUpAngularVelocity = 0.0f;
  m_ShakeRandom = FShake{0.0f, 0.0f, 0.0f, 0.0f, zero, 0.0f};
  m_ShakePeriodic = m_ShakeRandom;
  m_vShakeSpringOffsetA = m_vShakeSpringVelocityA = zero;
  m_vShakeSpringOffsetB = m_vShakeSpringVelocityB = zero;
  m_fPrimaryTargetAlpha = 1.0f;
  m_BlendCurve = EInterpolator();
  m_fInterpFrames = m_fInterpFrame = 0.0f;
  m_vBlendStartPosition = zero;
  m_qBlendStartRotation = EQuat();
  m_pPrimaryTarget = m_pSecondaryTarget = m_pTertiaryTarget = nullptr;
  m_szPrimaryTargetJoint[0] = '\0';
  m_byTargetFlags = 0;
  m_vFloatingTarget = m_vGroundPosition = m_vGroundVelocity = zero;
  m_vAerialGround = m_vTargetGround = m_vTargetPosition = zero;
  m_qTargetRotation = EQuat();
  m_vTargetVelocity = zero;
  m_iCollisionTests = 0;
  m_hVisibilityLeaf = -1;
  m_VisibilityLeafCube = ESSECube(zero, 0.0f);
  m_byCameraFlags = kCAMFLAG_DiscontinuousUpdate | kCAMFLAG_LastUpdateDiscontinuous;
  m_bInScene = false;
  m_dwScriptPathId = 0;
  m_vSphericalVelocity = zero;
  m_vBoundedTarget = unset;
  m_qDesiredRotation = EQuat();
  m_iPositionMode = 0;
  m_dwSecondaryFlags = 2;
  m_fDistanceAdjustParam = 0.5f;
  m_bySphericalFlags = 0;
  m_fTargetHeight = 150.0f;
  m_vSphericalDrift = m_vTargetOffsetDrift = zero;
  m_fVisibilityAltitudeDelta = 0.0f;
  m_byBubbleFlags = kBUBBLE_RightStick;
  m_fGroundOffset = 0.0f;
  m_vSurfaceGradient = EVec2(0.0f, 0.0f);
  m_vEuler = zero;
  m_fFieldOfView = 104.0f;
  m_fFovBlendDuration = m_fFovBlendElapsed = m_fFovBlendStart = m_fFovBlendEnd = 0.0f;
  m_FovBlendCurve = EInterpolator();
  m_fHeldAzimuth = 0.0f;
  m_fAltitudeInputTimer = 0.0f;
  m_fScriptPathElapsed = 0.0f;
  m_bScriptPathFirstStep = true;
  m_iScriptPathSegment = 0;
  m_bScriptPathTransformed = false;
  m_mScriptPathTransform = EMat4();
  m_dwRailPositionPath = m_dwRailLookPath = 0;
  m_fRailLookHeight = 150.0f;
  m_vRailSpherical = unset;
  m_fRailT = 0.0f;
  m_bFreeRotation = false;
  m_vLastSpherical = zero;
  initChaseState();
}

const char* ECamera::GetTypeName(int eType) {
  // An unknown type gives an empty string, not null, so the result can be printed without a test.
  if (eType < 0 || eType > kCAMERA_SPHERE) return "";
  return CameraUpdate::kTYPE_NAMES[eType];
}

// The matrix's third axis points backwards, hence the negated view vector. SetRotationQuat negates
// the same axis again, and the two must stay paired for a rotation to survive the round trip.
EQuat ECamera::GetRotationQuat() const { return EQuat(EMat4(m_vRight, m_vUp, -m_vView, EVec3(0.0f, 0.0f, 0.0f))); }

void ECamera::SetRotationQuat(const EQuat& q) {
  const EMat4 m(q);
  SetRotation(EVec3(m.m[0], m.m[1], m.m[2]), EVec3(m.m[4], m.m[5], m.m[6]), -EVec3(m.m[8], m.m[9], m.m[10]));
}

bool ECamera::isCurrentCamera() const { return AppCameras() && AppCameras()->GetCurrentCamera() == this; }

// Switches mode in three steps: note the old type and end any blend, run the new mode's own
// initializer, then clear the shared motion state. With an unknown type the first step has already
// happened, but the shared state is left alone.
void ECamera::Init(CAMERATYPE eType) {
  m_iPreviousType = m_eType;
  m_fInterpFrames = m_fInterpFrame = 0.0f;
  switch (eType) {
    case kCAMERA_FLY: InitFlyCamera(); break;
    case kCAMERA_SCRIPT: InitScriptCamera(); break;
    case kCAMERA_CHASE: InitChaseCamera(); break;
    case kCAMERA_RAIL: InitRailCamera(); break;
    case kCAMERA_MAP: InitMapCamera(); break;
    case kCAMERA_SPHERE: InitSphereCamera(); break;
    default:
      g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Unknown camera type in Init", false);
      return;
  }
  const EVec3 zero(0.0f, 0.0f, 0.0f);
  // These resets come after the mode's initializer and so override what it may have put in the
  // same fields. A script path id, for instance, has to be set after Init.
  m_iPositionMode = 0;
  m_vVelocity = m_vSphericalVelocity = m_vSphericalDrift = zero;
  m_fVisibilityAltitudeDelta = 0.0f;
  m_dwScriptPathId = 0;
  setTargetFlag(kTARGET_Fixed | kTARGET_RotateToTarget, false);
}

// Runs one frame in stages: measure the target, move the camera in slices, blend position and
// field of view, add shake, build the matrices, then refresh fade and visibility. The order
// matters, as each stage starts from the position or rotation left by the one before. A zero delta
// skips the slices but still rebuilds the matrices.
void ECamera::Update(const Input* pInput, float fDeltaMs) {
  using CameraUpdate::kUNSET;
  static const EDebugHooks s_DefaultHooks;
  const EDebugHooks& hooks = AppDebugHooks() ? *AppDebugHooks() : s_DefaultHooks;
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;

  m_iCollisionTests = 0;
  // The fly camera replaces the caller's delta with the clock's real one, and the rest of the
  // frame uses that value too.
  if (m_eType == kCAMERA_FLY && AppClock()) fDeltaMs = AppClock()->GetRealDeltaTimeMS();

  EVec3 vTargetPos = getEntityPosition(m_pPrimaryTarget, false);
  EQuat qTargetRot = getEntityRotation(m_pPrimaryTarget);
  const bool bAerial = m_pPrimaryTarget && m_pPrimaryTarget == pPlayer && GetTargetAerial();
  if (m_pPrimaryTarget && bAerial) {
    const EVec3 g = findGroundPosition(vTargetPos, kSCENE_Always, nullptr);
    // If no ground is found below an airborne player, the last known ground stays in use.
    if (g.x != kUNSET) m_vAerialGround = g;
  }
  // This is where the camera stood before the last slice of the previous Update, since the loop
  // below rewrites m_vPreviousPosition on each slice. The scene test near the end measures
  // movement against it.
  const EVec3 vStartPosition = m_vPreviousPosition;

  if (fDeltaMs > 0.00001f && m_vBoundedTarget.x != kUNSET) {
    // m_vTargetPosition still holds the last frame's value here, as it is renewed after the loop.
    // The result is in units per second and is cut to a length of 200: 10 units in 16 ms would be
    // 625 and becomes 200.
    m_vTargetVelocity = (vTargetPos - m_vTargetPosition) * (1000.0f / fDeltaMs);
    const float len = m_vTargetVelocity.Length();
    if (len > 200.0f) m_vTargetVelocity *= 200.0f / len;
  }
  const EVec3 vEntityVelocity = m_pPrimaryTarget ? m_pPrimaryTarget->GetVelocity() : EVec3(0.0f, 0.0f, 0.0f);

  // Upward tracking ends once the target is no longer airborne. The next test also ends it in the
  // air, but only when both the measured and the entity's own velocity point down in the relative
  // frame, so one noisy reading is not enough.
  if ((m_byTargetFlags & kTARGET_UpwardTracking) && !bAerial)
    setTargetFlag(kTARGET_UpwardTracking | kTARGET_UpwardTrackingFast, false);
  if ((m_byTargetFlags & kTARGET_UpwardTracking) && CartesianToRelativeCartesian(m_vTargetVelocity).y < -0.00001f &&
      CartesianToRelativeCartesian(vEntityVelocity).y < -0.00001f)
    setTargetFlag(kTARGET_UpwardTracking | kTARGET_UpwardTrackingFast, false);

  if (m_byTargetFlags & kTARGET_Floating) {
    const bool bPsiFloat = m_pPrimaryTarget && m_pPrimaryTarget->GetPhysics() &&
                           m_pPrimaryTarget->GetPhysicsStateFlag(CameraUpdate::kPHYSICSSTATE_PSIFLOAT);
    const EVec3 d = GetTargetPosition(true) - GetTargetPosition(false);
    // The floating aim is given up on landing, in the psi float state, or when the ground aim and
    // the body aim are more than 1000 units apart. Upward tracking takes over; if the target has
    // landed, the next Update clears that as well.
    if (!bAerial || bPsiFloat || d.LengthSquared() > 1000.0f * 1000.0f) {
      setTargetFlag(kTARGET_Floating, false);
      setTargetFlag(kTARGET_UpwardTracking, true);
    }
  }

  // Worked out once per frame and shared by all slices. With no time passing the old gradient
  // stays.
  if (m_eType == kCAMERA_CHASE && fDeltaMs != 0.0f) m_vSurfaceGradient = calculateSurfaceGradient();

  // At most one second is simulated per frame, so a long stall can't cause a long catch-up.
  float fRemaining = fDeltaMs < 1000.0f ? fDeltaMs : 1000.0f;
  m_byCameraFlags |= kCAMFLAG_FirstSubStep;
  const float fStepMax = hooks.CameraHighResSim ? 1.0f : 18.0f;
  while (fRemaining > 0.0f) {
    const float fStep = fRemaining < fStepMax ? fRemaining : fStepMax;
    // Taking off the full slice ends the loop after a short one: 40 ms runs as 18, 18 and 4, and
    // the remainder then falls below zero.
    fRemaining -= fStepMax;

    vTargetPos = getEntityPosition(m_pPrimaryTarget, false);
    qTargetRot = getEntityRotation(m_pPrimaryTarget);
    updateGroundPosition(vTargetPos, bAerial, fStep);
    // Must be stored before the ride, hook or mode code moves the camera.
    m_vPreviousPosition = GetPosition();
    const bool bUpMoving = interpolateTargetUpVector(getDesiredUpVector(), fStep);
    m_byFrameFlags = bUpMoving ? (m_byFrameFlags | kFRAME_UpMoving) : (m_byFrameFlags & ~kFRAME_UpMoving);

    // Riding replaces the mode's own update. It needs physics on the carrier, is not used by a fly
    // camera, and gives way to a current chase camera in thought bubble mode.
    const bool bRide = m_pAttachEntity && m_pAttachEntity->GetPhysics() && m_eType != kCAMERA_FLY &&
                       !((m_byBubbleFlags & kBUBBLE_Mode) && m_eType == kCAMERA_CHASE && isCurrentCamera());
    if (bRide) {
      const EQuat m = getEntityRotation(m_pAttachEntity);
      SetPosition(m_pAttachEntity->GetPosition() + m.Transform(m_vAttachOffset));
      EQuat q = m * m_qAttachRotation;
      if (m_byAttachFlags & 1) q = q.InterpretAsForward(GetTargetUpVector());
      SetRotationQuat(q);
    } else if (sm_pfnModeUpdateHook) {
      // A set hook takes the place of the whole mode switch, but not of riding, which is tested
      // first.
      sm_pfnModeUpdateHook(this, pInput, fStep);
    } else {
      switch (m_eType) {
        case kCAMERA_FLY: UpdateFlyCamera(pInput, fStep); break;
        case kCAMERA_SCRIPT: UpdateScriptCamera(pInput, fStep); break;
        case kCAMERA_CHASE: UpdateChaseCamera(pInput, fStep); break;
        case kCAMERA_RAIL: UpdateRailCamera(pInput, fStep); break;
        case kCAMERA_MAP: UpdateMapCamera(pInput, fStep); break;
        case kCAMERA_SPHERE: UpdateSphereCamera(pInput, fStep); break;
        default: g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Unknown camera type in Update", false); break;
      }
    }
    // Shake springs advance per slice, while the timed shakes further down advance once with the
    // whole delta.
    advanceShakeSprings(fStep);
    m_byCameraFlags &= ~kCAMFLAG_FirstSubStep;
  }
  // Clears the flag for a frame with zero delta, in which the loop body did not run.
  m_byCameraFlags &= ~kCAMFLAG_FirstSubStep;

  // A fixed target keeps its own point and rotation; writing here would replace them with those of
  // a missing entity.
  if (!(m_byTargetFlags & kTARGET_Fixed)) {
    m_vTargetPosition = vTargetPos;
    m_qTargetRotation = qTargetRot;
  }

  // Turns milliseconds into frames of a 60 Hz clock: 50 ms counts as 3 frames.
  const float fFrames = fDeltaMs * 0.06f;
  if (m_fInterpFrames != 0.0f && fFrames != 0.0f) {
    m_fInterpFrame += fFrames;
    if (m_fInterpFrame >= m_fInterpFrames) {
      // At the end both counters go to zero, which means no blend, and the position the mode
      // produced stands as it is.
      m_fInterpFrame = m_fInterpFrames = 0.0f;
    } else {
      float t = m_BlendCurve.GetPosition(m_fInterpFrame / m_fInterpFrames);
      // The clamp keeps the camera between the start pose and the mode's pose even if the curve
      // overshoots.
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      SetPosition(m_vBlendStartPosition + (GetPosition() - m_vBlendStartPosition) * t);
      SetRotationQuat(m_qBlendStartRotation.Slerp(GetRotationQuat(), t, true).InterpretAsForward(GetTargetUpVector()));
    }
  }

  if (m_fFovBlendDuration != 0.0f && fDeltaMs != 0.0f) {
    m_fFovBlendElapsed += fDeltaMs;
    // Cutting the elapsed time to the duration makes the last step read the curve at exactly 1,
    // and lets the equality test below detect the end.
    if (m_fFovBlendElapsed > m_fFovBlendDuration) m_fFovBlendElapsed = m_fFovBlendDuration;
    m_fFieldOfView = LerpFieldOfView(m_fFovBlendStart, m_fFovBlendEnd,
                                     m_FovBlendCurve.GetPosition(m_fFovBlendElapsed / m_fFovBlendDuration));
    if (m_fFovBlendElapsed == m_fFovBlendDuration) m_fFovBlendDuration = 0.0f;
  }

  // Comes after the blend, so with this flag set the look-at decides the final rotation.
  if (m_eType != kCAMERA_FLY && (m_byTargetFlags & kTARGET_RotateToTarget)) CameraLookAt(GetTargetPosition(true));

  // Timed shake goes into the render position alone. Adding it to the camera's own position would
  // feed it back into the next frame's movement.
  m_vRenderPosition = GetPosition();
  if (sm_bCameraShakeEnable && m_eType != kCAMERA_FLY) m_vRenderPosition += advanceTimedShakes(fDeltaMs);
  BuildMatrices();

  m_vEuler = QuaternionToRelativeEuler(GetRotationQuat());
  // Passes this frame's discontinuity on as the last update's and clears it, so a jump is visible
  // as current for one Update and as previous after it.
  setCameraFlag(kCAMFLAG_LastUpdateDiscontinuous, (m_byCameraFlags & kCAMFLAG_DiscontinuousUpdate) != 0);
  m_byCameraFlags &= ~kCAMFLAG_DiscontinuousUpdate;

  if (m_pPrimaryTarget) {
    const float fOld = m_fPrimaryTargetAlpha;
    m_fPrimaryTargetAlpha = 1.0f;
    if (m_eType == kCAMERA_CHASE) {
      const float r = GetSphericalPosition().x;
      // The two distances keep the target from flickering: it hides below 70 and comes back at
      // 110. At 90, a visible target stays visible and a hidden one stays hidden. Position mode 2
      // hides it at any distance.
      if (m_iPositionMode == 2 || (fOld != 0.0f && r < 70.0f) || (fOld == 0.0f && r < 110.0f))
        m_fPrimaryTargetAlpha = 0.0f;
    }
  }

  if (fDeltaMs != 0.0f && (vStartPosition - GetPosition()).LengthSquared() > 0.00001f)
    m_bInScene = TestSphereInScene(GetPosition(), 0.0f);
  updateVisibilityLeaf();

  if (gDebugLine && sm_pLockedVisCamera == this) gDebugLine->AddFrustum(m_ViewFrustum, nullptr, 0);
  if (showsItselfToFlyCamera()) requestRenderSelf();
}

bool ECamera::showsItselfToFlyCamera() const {
  // Only the first camera in the list draws itself, and only while another camera of fly type is
  // the current one.
  if (!AppCameras() || AppCameras()->m_aCameras[0] != this) return false;
  const ECamera* pCurrent = AppCameras()->GetCurrentCamera();
  return pCurrent && pCurrent != this && pCurrent->GetType() == kCAMERA_FLY;
}

void ECamera::requestRenderSelf() {
  if (!gDebugLine) return;
  const EVec4 red(1.0f, 0.2f, 0.2f, 1.0f);
  const EVec3 position = GetPosition();
  gDebugLine->AddSphere(position, 24.0f, &red);
  gDebugLine->AddArrow(position, position + GetViewVector() * 50.0f, nullptr, 0);
  RequestRenderPaths();
  if (m_eType != kCAMERA_CHASE) return;
  gDebugLine->AddSphere(m_vDesiredPosition, 25.0f, nullptr);
  for (const EVec3& p : m_avPositionHistory)
    if (p.x != CameraUpdate::kUNSET) gDebugLine->AddSphere(p, 10.0f, &red);
}

void ECamera::RequestRenderPaths() {
  struct Path {
    uint32_t id;
    EVec4 colour;
  };
  const Path paths[] = {{m_dwScriptPathId, EVec4(0.3f, 0.3f, 1.0f, 1.0f)},
                        {m_dwRailPositionPath, EVec4(1.0f, 0.3f, 0.3f, 1.0f)},
                        {m_dwRailLookPath, EVec4(0.3f, 1.0f, 0.3f, 1.0f)}};
  // An id of 0 means no path and is not looked up; an id that Find can't resolve is skipped.
  for (const Path& p : paths)
    if (const ECameraPath* pPath = p.id ? ECameraPath::Find(p.id) : nullptr) pPath->RequestRender(p.colour);
}

void ECamera::RequestRenderTargetSpheres() {
  if (!gDebugLine) return;
  const EVec4 red(1.0f, 0.2f, 0.2f, 1.0f);
  const bool bBounded = m_vBoundedTarget.x != CameraUpdate::kUNSET;
  if (bBounded) gDebugLine->AddSphere(m_vBoundedTarget, 45.0f, nullptr);
  if (m_pPrimaryTarget) {
    const EVec3 p = m_pPrimaryTarget->GetPosition();
    // With a bounded target drawn, the entity gets its own sphere only when the two are clearly
    // apart, so they don't cover each other.
    if (!bBounded || (p - m_vBoundedTarget).LengthSquared() > 0.1f) gDebugLine->AddSphere(p, 45.0f, &red);
  }
  if (m_pSecondaryTarget) gDebugLine->AddSphere(m_pSecondaryTarget->GetPosition(), 45.0f, &red);
}

void ECamera::updateVisibilityLeaf() {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EScene* pScene = pScenes ? pScenes->GetCurrentScene() : nullptr;
  EVisibilityTree* pTree = pScene ? pScene->GetVisibilityTree() : nullptr;
  if (!pTree || !pTree->GetOctree()) return;
  const EVec3 position = GetPosition();
  // The cube of the leaf found last serves as a cache: the tree is searched again only when the
  // camera leaves it. With a leaf of -1 the search runs on each update.
  if (m_hVisibilityLeaf != -1 && m_VisibilityLeafCube.ContainsPoint(position)) return;
  ESSECube cube(position, 0.0f);
  const unsigned hLeaf = pTree->GetOctree()->FindNode(position, &cube);
  // An empty leaf under the camera is a fault of the level's data: it is
  // reported and the camera then sees without the tree.
  if (hLeaf == 0x7FFFFFu)
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "m_hVisibilityLeaf != kOCTREE_EMPTY_LEAF", true);
  SetVisibilityLeaf(hLeaf, cube);
}

// Times come in seconds and are kept in milliseconds; the curve takes its ramps as parts of the
// whole, so 0.5 s of ramp in 2 s is 0.25. A new blend starts from the present value, even in the
// middle of another. Without a positive duration the value is set at once and a running blend
// ends.
void ECamera::SetFieldOfView(float fFov, float fSeconds, float fAccelSeconds, float fDecelSeconds) {
  if (fSeconds > 0.0f) {
    m_fFovBlendDuration = fSeconds * 1000.0f;
    m_fFovBlendElapsed = 0.0f;
    m_fFovBlendStart = m_fFieldOfView;
    m_fFovBlendEnd = fFov;
    m_FovBlendCurve.Init(fAccelSeconds / fSeconds, fDecelSeconds / fSeconds);
  } else {
    m_fFieldOfView = fFov;
    m_fFovBlendDuration = 0.0f;
  }
}

void ECamera::SetVisibilityLeaf(unsigned hLeaf, const ESSECube& cube) {
  // An empty leaf under the camera is possible in level geometry: it sees
  // nothing through the tree, as outside it.
  m_hVisibilityLeaf = (hLeaf == 0x7FFFFFu || hLeaf == 0xFFFFFFFFu) ? -1 : (int)hLeaf;
  m_VisibilityLeafCube = cube;
}

void ECamera::MoveToIdeal() {
  settleGround();
  if (m_eType == kCAMERA_SCRIPT) MoveScriptCameraToIdeal();
  else if (m_eType == kCAMERA_CHASE) MoveChaseCameraToIdeal();
  // A running blend is applied at its present progress without advancing it, so a jump to the
  // ideal pose does not cut the blend short.
  if (m_fInterpFrames != 0.0f) {
    float t = m_BlendCurve.GetPosition(m_fInterpFrame / m_fInterpFrames);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    SetPosition(m_vBlendStartPosition + (GetPosition() - m_vBlendStartPosition) * t);
    SetRotationQuat(m_qBlendStartRotation.Slerp(GetRotationQuat(), t, true).InterpretAsForward(GetTargetUpVector()));
  }
}

void ECamera::settleGround() {
  updateGroundPosition(getEntityPosition(m_pPrimaryTarget, false), false, 0.0f);
  // The tracked ground values are set straight to the target's ground and their velocity to zero,
  // so no leftover motion carries over from the old place.
  m_vAerialGround = m_vGroundPosition = m_vTargetGround;
  m_vGroundVelocity = EVec3(0.0f, 0.0f, 0.0f);
}

void ECamera::ResetMode() {
  // Position mode 2 goes together with bit 0x02 and paused controls. Both are undone here before
  // the mode number is cleared.
  if (m_iPositionMode == 2) {
    m_bySphericalFlags &= ~0x02;
    if (AppControls() && AppControls()->GetControlHandlerType() != kCONTROL_NONE) EControlHandler::PauseControls(false, false);
  }
  m_iPositionMode = 0;
  MoveToIdeal();
  ClearInterpFrames();
}

void ECamera::CleanupReferences() {
  EMeshEntity** const apRefs[] = {&m_pAttachEntity, &m_pPrimaryTarget, &m_pSecondaryTarget, &m_pTertiaryTarget};
  // Dead entities are dropped by clearing the pointer directly. SetPrimaryTarget is bypassed, so
  // no fixed target is left at the old aim and the camera is not moved.
  for (EMeshEntity** pp : apRefs)
    if (*pp && (*pp)->IsDead()) *pp = nullptr;
}

void ECamera::ResetStaticGlobals() {
  sm_bCameraShakeEnable = true;
  for (int i = 0; i < kNUM_PHYSICS_STATES; ++i) sm_pfPhysicsStateRadius[i] = sm_pfPhysicsStateAltitude[i] = 0.0f;
  // These two states get their values after the loop has zeroed the tables, so the order must
  // stay.
  for (int s : {CameraUpdate::kPHYSICSSTATE_MOUNTINGBALL, CameraUpdate::kPHYSICSSTATE_RIDINGBALL}) {
    sm_pfPhysicsStateRadius[s] = 855.0f;
    sm_pfPhysicsStateAltitude[s] = 22.0f;
  }
  ClearCollisionHistory();
  sm_pLockedVisCamera = nullptr;
}

void ECamera::SetPhysicsStateRadius(int eState, float fValue) {
  // Both setters report a state outside the tables and leave them unchanged, as the value indexes
  // a plain array.
  if (!(eState >= 0 && eState < kNUM_PHYSICS_STATES)) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "eState >= 0 && eState < PHYSICSSTATE_NUMSTATES", false);
    return;
  }
  sm_pfPhysicsStateRadius[eState] = fValue;
}

void ECamera::SetPhysicsStateAltitude(int eState, float fValue) {
  if (!(eState >= 0 && eState < kNUM_PHYSICS_STATES)) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "eState >= 0 && eState < PHYSICSSTATE_NUMSTATES", false);
    return;
  }
  sm_pfPhysicsStateAltitude[eState] = fValue;
}

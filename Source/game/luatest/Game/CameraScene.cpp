// The camera's target frame and relative coordinates, its collision queries
// against the level, and the tracking of the target's ground and up vector.
#include <cmath>

#include "Game/AppControls.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/CameraSpring.h"
#include "Game/DebugScreen.h"
#include "Game/LadderControlHandler.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"

namespace CameraScene {
// Sentinel for "no value". IsSet looks at x alone and compares exactly, so an unset vector must be
// passed on untouched: arithmetic on it gives a vector that counts as set.
const float kUNSET = 1e9f;
inline bool IsSet(const EVec3& v) { return v.x != kUNSET; }
inline EVec3 Unset() { return EVec3(kUNSET, kUNSET, kUNSET); }

// Falls back to default hooks while the application has none, so callers can read the result
// without a null test.
const EDebugHooks& Hooks() {
  static const EDebugHooks s_Defaults;
  return AppDebugHooks() ? *AppDebugHooks() : s_Defaults;
}

// Round half away from zero.
float RoundAway(float f) { return f < 0.0f ? -floorf(-f + 0.5f) : floorf(f + 0.5f); }
}  // namespace CameraScene

// TestSceneCollision calls through this pointer with no null test, so a replacement must be a
// valid function that fills the query as the default does.
ECamera::SceneCollisionFn ECamera::sm_pfnSceneCollision = &ECamera::DefaultSceneCollision;

// A missing manager, domain or collision manager counts as no hit, so the camera then moves
// unhindered instead of failing.
bool ECamera::DefaultSceneCollision(ECollide& query) {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EDomain* pDomain = pScenes ? pScenes->GetActiveDomain() : nullptr;
  ECollisionManager* pCM = pDomain ? pDomain->GetCollisionManager() : nullptr;
  return pCM && pCM->CheckCollision(query);
}

// ---- Target frame and conversions ----

void ECamera::SetTargetFrameRotationFlag(bool bOn) {
  m_byFrameFlags = bOn ? (m_byFrameFlags | kFRAME_Rotation) : (m_byFrameFlags & ~kFRAME_Rotation);
}

// The result leads from the world into the target frame, not back, and is the identity while the
// flag is clear.
EMat4 ECamera::GetTargetFrameRotation() const { return GetTargetFrameRotationFlag() ? m_mWorldToTargetFrame : EMat4(); }

// A * B transforms by B first: the orientation, then the frame change.
EVec3 ECamera::QuaternionToRelativeEuler(const EQuat& q) const {
  // Here and in the inverse below the flag is not tested. The results agree with the other
  // conversions as long as the matrices are the identity while the flag is clear, as
  // setTargetUpVector leaves them.
  return (m_mWorldToTargetFrame * EMat4(q)).ToEuler().AsVec3();
}

EQuat ECamera::RelativeEulerToQuaternion(const EVec3& e) const {
  return EQuat(m_mTargetFrame * MatrixRotateEuler(EEuler(e)));
}

EVec3 ECamera::CartesianToRelativeEuler(const EVec3& v) const {
  // The vector is rotated first and turned into angles after. The inverse has to go the other way
  // round, angles to vector and then the rotation, because the angles only have meaning inside the
  // target frame.
  return (GetTargetFrameRotationFlag() ? m_mWorldToTargetFrame.Mul3Vec3(v) : v).CartesianToEuler();
}

EVec3 ECamera::RelativeEulerToCartesian(const EVec3& e) const {
  const EVec3 d = e.EulerToCartesian();
  return GetTargetFrameRotationFlag() ? m_mTargetFrame.Mul3Vec3(d) : d;
}

EVec3 ECamera::CartesianToRelativeCartesian(const EVec3& v) const {
  return GetTargetFrameRotationFlag() ? m_mWorldToTargetFrame.Mul3Vec3(v) : v;
}

EVec3 ECamera::RelativeCartesianToCartesian(const EVec3& v) const {
  return GetTargetFrameRotationFlag() ? m_mTargetFrame.Mul3Vec3(v) : v;
}

// The triple holds radius, azimuth and altitude in x, y and z, with the angles in degrees, which
// is how the sphere camera steers it.
EVec3 ECamera::CartesianToRelativeSpherical(const EVec3& v) const {
  return CartesianToRelativeCartesian(v).CartesianToSpherical();
}

EVec3 ECamera::RelativeSphericalToCartesian(const EVec3& s) const {
  return RelativeCartesianToCartesian(s.SphericalToCartesian());
}

EVec3 ECamera::CartesianToRelativeCylindric(const EVec3& v) const {
  return CartesianToRelativeCartesian(v).CartesianToCylindric();
}

EVec3 ECamera::RelativeCylindricToCartesian(const EVec3& c) const {
  return RelativeCartesianToCartesian(c.CylindricToCartesian());
}

// Upright: the yaw and pitch that look along v, no roll (the shortest arc
// from the default forward to a direction behind it turns the view upside
// down, and the pitch read back from it is then the far side of the
// vertical), taken in the target frame and then carried into the world by it.
EQuat ECamera::CartesianToQuaternion(const EVec3& v) const {
  const EMat4 m = MatrixRotateEuler(EEuler(CartesianToRelativeEuler(v)));
  return EQuat(GetTargetFrameRotationFlag() ? m_mTargetFrame * m : m);
}

void ECamera::CameraLookAt(const EVec3& vPoint) {
  // The point must differ from the camera's position, since a zero vector has no direction.
  // Current and desired rotation get the same value, so no turn remains between them.
  const EQuat q = CartesianToQuaternion(vPoint - GetPosition()).InterpretAsForward(GetTargetUpVector());
  SetRotationQuat(q);
  m_qDesiredRotation = q;
}

// ---- Entities ----

EVec3 ECamera::getEntityPosition(EMeshEntity* pEntity, bool bOnGround) {
  // A null entity gives the world origin, which IsSet accepts as a real position.
  if (!pEntity) return EVec3(0.0f, 0.0f, 0.0f);
  EVec3 p = pEntity->GetPosition();
  // The joint looked up is the primary target's, whichever entity is passed in. Without a mesh or
  // a matching joint the entity's own position stands.
  if ((m_byTargetFlags & kTARGET_UseJoint) && pEntity->GetMesh()) {
    if (EJoint* pJoint = pEntity->GetMesh()->FindJoint(m_szPrimaryTargetJoint))
      p = pEntity->GetMesh()->GetJointWorldPos(pJoint);
  }
  // Only the height along the target's up is replaced by that of the smoothed ground position.
  // With an upright frame, a target at y 140 over a ground position at y 100 yields y 100, so a
  // jump does not carry over.
  if (bOnGround) {
    EVec3 rel = CartesianToRelativeCartesian(p);
    rel.y = CartesianToRelativeCartesian(m_vGroundPosition).y;
    p = RelativeCartesianToCartesian(rel);
  }
  return p;
}

EQuat ECamera::getEntityRotation(EMeshEntity* pEntity) const {
  if (!pEntity || !pEntity->GetMesh()) return EQuat();
  return EQuat(pEntity->GetMesh()->GetRotationMatrix());
}

// ---- Scene queries ----

void ECamera::ClearCollisionHistory() {
  // An empty sphere slot matches nothing, as no squared distance is below a radius of zero. The
  // stored answers never expire by themselves, so after a change of the level's geometry they are
  // stale until cleared or overwritten.
  for (int i = 0; i < kCOLLISION_HISTORY; ++i) {
    sm_pInsideSphereHistory[i] = ESphere(CameraScene::Unset(), 0.0f);
    sm_pvOutsidePointHistory[i] = CameraScene::Unset();
  }
  sm_iInsideSphereIndex = sm_iOutsidePointIndex = 0;
}

// Moves a sphere, or a plain ray at radius zero, from vFrom to vTo and tells whether anything was
// hit. The outputs stay untouched when nothing was. With kSCENE_Slide the point is where the slide
// ended, while normal and triangle belong to the last surface hit.
bool ECamera::TestSceneCollision(const EVec3& vFrom, const EVec3& vTo, float fRadius, uint32_t dwOptions,
                                 EVec3* pOutPoint, EVec3* pOutNormal, ETri3* pOutTriangle) {
  uint32_t dwFlags = kCOLLIDEFLAG_Physical | kCOLLIDEFLAG_Camera | kCOLLIDEFLAG_IgnoreSpheres |
                     kCOLLIDEFLAG_IgnoreTrapeze;
  if (dwOptions & kSCENE_NoBackfaceCull) dwFlags |= kCOLLIDEFLAG_NoBackfaceCull;
  // Without kSCENE_Always the query keeps the Camera flag but loses Physical. kSCENE_Terrain,
  // handled last, removes both and puts Terrain in their place.
  if (!(dwOptions & kSCENE_Always)) dwFlags &= ~(uint32_t)kCOLLIDEFLAG_Physical;
  if (!(dwOptions & kSCENE_Entities)) dwFlags |= kCOLLIDEFLAG_IgnoreEntities;
  if (dwOptions & kSCENE_Terrain)
    dwFlags = (dwFlags & ~(uint32_t)(kCOLLIDEFLAG_Physical | kCOLLIDEFLAG_Camera)) | kCOLLIDEFLAG_Terrain;
  if (ECollisionTree::sm_iGlobalCameraPolyCount == 0 && !(dwOptions & kSCENE_Always)) return false;

  EVec3 vDelta = vTo - vFrom;
  EVec3 vStart = vFrom;
  EVec3 vFirstDir(0.0f, 0.0f, 0.0f);
  bool bHit = false;
  ECollide query(nullptr);
  // Without kSCENE_Slide the first pass is also the last. Sliding may take up to seven, which
  // bounds the cost in a corner where surfaces keep deflecting the movement.
  for (int i = 0; i < 7; ++i) {
    query = ECollide(nullptr);
    query.InitSegment(vStart, vStart + vDelta);
    // A segment of no length has no direction to sweep along, so the query checks the position
    // itself. TestSphereInScene depends on this when it passes the same point twice.
    query.dwFlags = dwFlags | (vDelta == EVec3(0.0f, 0.0f, 0.0f) ? (uint32_t)kCOLLIDEFLAG_CheckPosition : 0u);
    query.fRadius = fRadius;
    query.fPushDist = 0.1f;
    if (i == 0) vFirstDir = query.vDir;
    ++m_iCollisionTests;
    const bool bThisHit = sm_pfnSceneCollision(query);
    // After an earlier hit, a pass that runs free also writes its end, otherwise the caller would
    // get the last contact instead of the end of the slide.
    if (pOutPoint && (bThisHit || bHit)) *pOutPoint = query.vEnd;
    if (!bThisHit) break;
    bHit = true;
    if (pOutNormal) *pOutNormal = query.vNormal;
    if (pOutTriangle) *pOutTriangle = query.GetCollidePoly();
    if (!(dwOptions & kSCENE_Slide)) break;
    // Takes off the distance covered, which needs the old vStart, then the part pointing along the
    // normal. A move of (10, -10, 0) stopped by a floor after (4, -4, 0) has (6, -6, 0) left and
    // goes on with (6, 0, 0).
    vDelta -= query.vEnd - vStart;
    vStart = query.vEnd;
    vDelta -= query.vNormal * vDelta.Dot(query.vNormal);
    const float fLen = vDelta.Length();
    // The length test comes first and guards the division. The second test ends the slide once it
    // turns more than about 81 degrees from the first direction, so the camera does not creep
    // sideways or back.
    if (fLen < 0.00001f || (vDelta * (1.0f / fLen)).Dot(vFirstDir) < 0.15f) break;
  }
  return bHit;
}

// True when the point lies inside the level and a sphere of this radius there touches nothing.
// Without camera polygons every point passes. Both histories are asked before any collision query
// is made.
bool ECamera::TestSphereInScene(const EVec3& vPoint, float fRadius) {
  if (ECollisionTree::sm_iGlobalCameraPolyCount == 0) return true;
  // A point known to be outside is rejected for every radius, so only points that failed the
  // inside test may enter this history.
  for (const EVec3& v : sm_pvOutsidePointHistory)
    if ((v - vPoint).LengthSquared() <= 1e-10f) return false;
  bool bInside = false, bContained = false;
  for (const ESphere& s : sm_pInsideSphereHistory) {
    const float d2 = (s.centre - vPoint).LengthSquared();
    // Inside means only that the point is in a sphere known to be free; contained means that the
    // whole new sphere is. With a known radius of 100 and a new one of 50, a centre 30 away is
    // contained, while one 60 away is merely inside and still needs the radius test.
    if (d2 < s.radius * s.radius) bInside = true;
    if (s.radius >= fRadius && d2 <= (s.radius - fRadius) * (s.radius - fRadius)) bContained = true;
    if (bInside && (fRadius == 0.0f || bContained)) break;
  }
  if (!bInside) {
    EVec3 n(0.0f, 0.0f, 0.0f);
    // Looks straight down in world space with back faces included. Meeting nothing, or first
    // meeting a surface whose normal points down, means that the point is outside the level.
    if (!TestSceneCollision(vPoint, vPoint + EVec3(0.0f, -100000.0f, 0.0f), 0.0f, kSCENE_NoBackfaceCull, nullptr,
                            &n) ||
        n.y < 0.0f) {
      sm_pvOutsidePointHistory[sm_iOutsidePointIndex] = vPoint;
      sm_iOutsidePointIndex = (sm_iOutsidePointIndex + 1) % kCOLLISION_HISTORY;
      return false;
    }
  }
  if (fRadius == 0.0f || bContained) return true;
  // An overlapping sphere is not remembered, because a smaller one may still fit at the same
  // point.
  if (TestSceneCollision(vPoint, vPoint, fRadius, kSCENE_NoBackfaceCull)) return false;
  sm_pInsideSphereHistory[sm_iInsideSphereIndex] = ESphere(vPoint, fRadius);
  sm_iInsideSphereIndex = (sm_iInsideSphereIndex + 1) % kCOLLISION_HISTORY;
  return true;
}

// Gives the blocked position, or the unset vector when the way is free; it does not return vTo, so
// callers have to test the result.
EVec3 ECamera::calculateRaytraceBoundedPosition(const EVec3& vFrom, const EVec3& vTo, float fRadius,
                                                uint32_t dwOptions) {
  EVec3 p;
  return TestSceneCollision(vFrom, vTo, fRadius, dwOptions, &p) ? p : CameraScene::Unset();
}

EVec3 ECamera::findValidPositionAlongSegment(const EVec3& vFrom, const EVec3& vTo, float fRadius, uint32_t dwOptions) {
  // Tries six evenly spaced points from vFrom on and takes the first valid one, then sweeps back
  // towards vFrom to end as near to it as the level allows. On a segment of 5000 the points are
  // 1000 apart, so a valid stretch shorter than that can be missed.
  for (int i = 0; i <= 5; ++i) {
    const EVec3 p = vFrom + (vTo - vFrom) * ((float)i / 5.0f);
    if (!TestSphereInScene(p, fRadius)) continue;
    EVec3 hit;
    return TestSceneCollision(p, vFrom, fRadius, dwOptions, &hit) ? hit : p;
  }
  return CameraScene::Unset();
}

EVec3 ECamera::findGroundPosition(const EVec3& vPoint, uint32_t dwOptions, EVec3* pOutNormal) {
  // Starts by searching upwards along the target's up, so that a point slightly below the floor
  // still finds it: a valid sample above is swept back down onto the floor, and the cast below
  // starts from there. dwOptions applies only to that cast.
  const EVec3 top = vPoint + RelativeCartesianToCartesian(EVec3(0.0f, 5000.0f, 0.0f));
  const EVec3 p = findValidPositionAlongSegment(vPoint, top, 0.0f, 0);
  if (!CameraScene::IsSet(p)) return p;
  EVec3 hit, n;
  if (!TestSceneCollision(p, p + RelativeCartesianToCartesian(EVec3(0.0f, -100000.0f, 0.0f)), 0.0f, dwOptions, &hit,
                          &n))
    return CameraScene::Unset();
  if (pOutNormal) *pOutNormal = n;
  return hit;
}

// ---- Ground reference ----

void ECamera::updateGroundPosition(const EVec3& vTargetPos, bool bAerial, float fStepMs) {
  if (!m_pPrimaryTarget) return;
  // Turns milliseconds into frames of 1/60 s, the unit of the spring constants: 50 ms become 3.
  const float dt = fStepMs * 0.06f;
  const float hT = CartesianToRelativeCartesian(vTargetPos).y;
  const float hG = CartesianToRelativeCartesian(m_vGroundPosition).y;
  const float hR = CartesianToRelativeCartesian(m_vTargetGround).y;
  const float hA = CartesianToRelativeCartesian(m_vAerialGround).y;
  // In the air the reference height holds while the target is above it, so a jump does not lift
  // the camera. Only higher ground below the target raises it: with the reference at 100, the
  // target at 180 and aerial ground at 150, it becomes 150. Once the target falls to 150 or lower,
  // the reference follows it again.
  const bool bFollow = hR >= hT || (m_byTargetFlags & kTARGET_UpwardTracking);
  if (bAerial && !bFollow) {
    if (hA > hR) m_vTargetGround = m_vAerialGround;
  } else {
    m_vTargetGround = vTargetPos;
  }
  EVec3 vGoal = m_vTargetGround;
  // Floating swaps the height alone; the horizontal position still comes from the reference.
  if (m_byTargetFlags & kTARGET_Floating) {
    EVec3 rel = CartesianToRelativeCartesian(vGoal);
    rel.y = CartesianToRelativeCartesian(m_vFloatingTarget).y;
    vGoal = RelativeCartesianToCartesian(rel);
  }
  if (m_eType == kCAMERA_CHASE) vGoal += RelativeCartesianToCartesian(EVec3(0.0f, m_fGroundOffset, 0.0f));
  // Without the spring the ground position jumps to its goal. Clearing the velocity lets the
  // spring start from rest when it is turned on again.
  if (!CameraScene::Hooks().CameraGroundSpring) {
    m_vGroundPosition = vGoal;
    m_vGroundVelocity = EVec3(0.0f, 0.0f, 0.0f);
    return;
  }
  // Both heights were read before the reference moved. A ground position above the reference sinks
  // with the stiffer 0.2, otherwise the soft 0.03 applies; fast upward tracking overrides either.
  float k = hG - 0.00001f > hR ? 0.2f : 0.03f;
  if (m_byTargetFlags & kTARGET_UpwardTrackingFast) k = 0.4f;
  // The velocity must be updated before the position, as the spring step expects its caller to do.
  m_vGroundVelocity += GetDampedSpringAccel<EVec3>(m_vGroundPosition - vGoal, m_vGroundVelocity, dt, k, 1.0f);
  m_vGroundPosition += m_vGroundVelocity * dt;
  const EVec3 d = m_vGroundPosition - vGoal;
  const float fLen = d.Length();
  // Limits the lag to 800 units: an offset of 1000 is scaled by 0.8. The velocity is kept, so the
  // motion goes on smoothly from the limit.
  if (fLen > 800.0f) m_vGroundPosition = vGoal + d * (800.0f / fLen);
}

// ---- Up vector ----

EVec3 ECamera::getDesiredUpVector() const {
  // Later sources override earlier ones: the primary target or else the player, then the ladder
  // handler, then the entity the camera is attached to. World up is the answer when neither of the
  // first two has physics.
  const EVec3 kUP(0.0f, 1.0f, 0.0f);
  const EEntity* pEntity = m_pPrimaryTarget;
  if (!pEntity || !pEntity->GetPhysics()) pEntity = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  if (!pEntity || !pEntity->GetPhysics()) return kUP;
  // The vector is taken as the up direction as it stands, with no change of sign.
  EVec3 up = pEntity->GetPhysics()->GetGravityDir();
  // A zero vector cannot span a frame, since the cross products in setTargetUpVector would vanish.
  if (up == EVec3(0.0f, 0.0f, 0.0f)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Camera's target has a zero up vector");
    up = kUP;
  }
  if (AppWorld() && pEntity == AppWorld()->GetPlayer() && AppControls()->GetControlHandlerType() == kCONTROL_LADDER) {
    const EControlHandler* pLadder = AppControls()->GetControlHandler(kCONTROL_LADDER);
    if (pLadder) up = static_cast<const ELadderControlHandler*>(pLadder)->GetOldDesiredUp();
  }
  if (m_pAttachEntity && m_pAttachEntity->GetPhysics() && m_eType != kCAMERA_FLY) {
    // In bubble mode the current chase camera keeps the up vector found so far, and so does a fly
    // camera; other attached cameras take that of their entity.
    const bool bBubbleCurrent = (m_byBubbleFlags & kBUBBLE_Mode) && m_eType == kCAMERA_CHASE && isCurrentCamera();
    if (!bBubbleCurrent) up = m_pAttachEntity->GetPhysics()->GetGravityDir();
  }
  return up;
}

// Builds a right-angled frame around vUp, which should have unit length. vReference picks the
// world axis to cross with, one well away from it. Passing the final up vector during a turn keeps
// that choice the same at every step, so the frame does not jump midway. For an up of (0, 1, 0)
// back becomes (0, 0, 1) and right (1, 0, 0), the identity.
void ECamera::setTargetUpVector(const EVec3& vUp, const EVec3& vReference) {
  if (vUp == GetTargetUpVector()) return;
  EVec3 right, back;
  if (fabsf(vReference.Dot(EVec3(1.0f, 0.0f, 0.0f))) < 0.5f) {
    back = EVec3(1.0f, 0.0f, 0.0f).Cross(vUp);
    back.Normalize();
    right = vUp.Cross(back);
    right.Normalize();
  } else {
    right = vUp.Cross(EVec3(0.0f, 0.0f, 1.0f));
    right.Normalize();
    back = right.Cross(vUp);
    back.Normalize();
  }
  m_mTargetFrame = EMat4(right, vUp, back, EVec3(0.0f, 0.0f, 0.0f));
  // The transpose of a pure rotation is its inverse. Both matrices and the flag must change
  // together, or the conversions no longer undo each other.
  m_mWorldToTargetFrame = m_mTargetFrame.Transpose();
  SetTargetFrameRotationFlag(m_mWorldToTargetFrame != EMat4());
}

// Turns the target's up one spring step towards vDesired and returns true only if the frame
// changed.
bool ECamera::interpolateTargetUpVector(const EVec3& vDesired, float fStepMs) {
  const float dt = fStepMs * 0.06f;
  const EVec3 cur = GetTargetUpVector();
  const EVec4 axisAngle = ShortestArcQuaternion(cur, vDesired).ToAxisAngle();
  const float fAngle = axisAngle.w;
  EVec3 vNew;
  if (fabsf(fAngle) > 0.1f) {
    // The spring works on the negated size of the angle, so its velocity comes out positive when
    // closing in; the sign of the angle is put back in the step.
    m_fTargetUpAngularVelocity +=
        GetDampedSpringAccel<float>(-fabsf(fAngle), m_fTargetUpAngularVelocity, dt, 0.04f, 1.0f);
    const float fStep = (fAngle < 0.0f ? -1.0f : 1.0f) * m_fTargetUpAngularVelocity * dt;
    vNew = EQuat(EVec4(axisAngle.x, axisAngle.y, axisAngle.z, fStep)).Transform(cur);
  } else {
    vNew = vDesired;
    m_fTargetUpAngularVelocity = 0.0f;
  }
  const EVec3 d = vNew - GetTargetUpVector();
  // Differences this small do not rebuild the frame, which saves work and keeps the chase camera
  // from being placed anew.
  if (fabsf(d.x) <= 0.0005f && fabsf(d.y) <= 0.0005f && fabsf(d.z) <= 0.0005f) return false;
  // Read before the frame turns. The chase camera keeps this distance and altitude but takes its
  // azimuth from the new frame, which swings it with the target's up without spinning it around
  // the target.
  EVec3 sph = GetSphericalPosition();
  setTargetUpVector(vNew, vDesired);
  if (m_eType == kCAMERA_CHASE) {
    sph.y = GetSphericalPosition().y;
    SetPosition(GetTargetPosition(true) + RelativeSphericalToCartesian(sph));
    m_fHeldAzimuth = sph.y;
    m_fAltitudeInputTimer = 120.0f;
  }
  return true;
}

// ---- Surface gradient ----

EVec2 ECamera::calculateSurfaceGradient() {
  const EDebugHooks& hooks = CameraScene::Hooks();
  const EVec2 kZERO(0.0f, 0.0f);
  if (!hooks.AutoSurfaceGradient && !(hooks.CameraSurfaceGradient && ECollisionTree::sm_iGlobalTerrainPolyCount))
    return kZERO;
  const EVec3 up = GetTargetUpVector();
  // The sampling below runs along world x and z, so it only makes sense while the target's up is
  // world up.
  if (fabsf(up.x) > 0.00001f || fabsf(up.y - 1.0f) > 0.00001f || fabsf(up.z) > 0.00001f) return kZERO;

  // Slots never filled must not match a grid point: zero would pass for
  // flat ground at the origin.
  static bool s_bCacheCleared = false;
  if (!s_bCacheCleared) {
    for (EVec3& g : sm_pvSurfaceGradientGroundHistory) g = CameraScene::Unset();
    s_bCacheCleared = true;
  }

  const EVec3 t = GetTargetPosition(true);
  // Snaps the grid to multiples of 128 so that the same points recur as the target moves, which
  // the exact comparison in the cache needs. For t.x = 1000 the first x is 128 and the last 1664.
  const float fFirstX = ceilf(CameraScene::RoundAway(t.x - 768.0f) / 128.0f) * 128.0f - 128.0f;
  const float fFirstZ = ceilf(CameraScene::RoundAway(t.z - 768.0f) / 128.0f) * 128.0f - 128.0f;
  EVec2 vSum(0.0f, 0.0f);
  float fWeights = 0.0f;
  for (int i = 0; i <= 12; ++i) {
    for (int j = 0; j <= 12; ++j) {
      const EVec3 sample(fFirstX + 128.0f * (float)i, t.y, fFirstZ + 128.0f * (float)j);
      const float dx = sample.x - t.x, dz = sample.z - t.z;
      // The weight falls with horizontal distance: 1 at the target, about 0.37 at 300 units.
      float w = expf(-sqrtf(dx * dx + dz * dz) / 300.0f);
      w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
      EVec3 ground;
      EVec2 gradient;
      bool bFound = false;
      if (!hooks.DebugSurfaceGradient) {
        // Searches from the newest slot backwards and leaves out the one to be overwritten next.
        // Only x and z are compared, so a cached ground height stays in use when the target's
        // height changes.
        for (int k = 1; k < kGRADIENT_HISTORY && !bFound; ++k) {
          const int slot = (sm_iSurfaceGradientIndex - k + kGRADIENT_HISTORY) % kGRADIENT_HISTORY;
          const EVec3& g = sm_pvSurfaceGradientGroundHistory[slot];
          if (g.x == sample.x && g.z == sample.z) {
            ground = g;
            gradient = sm_pvSurfaceGradientResultHistory[slot];
            bFound = true;
          }
        }
      }
      if (!bFound) {
        EVec3 n(0.0f, 1.0f, 0.0f);
        ground = findGroundPosition(sample, hooks.AutoSurfaceGradient ? 0u : (uint32_t)kSCENE_Terrain, &n);
        if (CameraScene::IsSet(ground)) {
          // The slope is the rise per unit along each axis: a normal of (-0.6, 0.8, 0) gives 0.75
          // along x. The limit of 2 keeps a near-vertical surface from ruling the average.
          gradient.x = n.x == 0.0f ? 0.0f : SafeDivide(-n.x, n.y);
          gradient.y = n.z == 0.0f ? 0.0f : SafeDivide(-n.z, n.y);
          gradient.x = gradient.x < -2.0f ? -2.0f : (gradient.x > 2.0f ? 2.0f : gradient.x);
          gradient.y = gradient.y < -2.0f ? -2.0f : (gradient.y > 2.0f ? 2.0f : gradient.y);
        } else {
          // A miss is stored under its real x and z, so it is found again and not cast anew; the
          // unset gradient then excludes it from the sum.
          ground = EVec3(sample.x, CameraScene::kUNSET, sample.z);
          gradient = EVec2(CameraScene::kUNSET, CameraScene::kUNSET);
        }
        if (!hooks.DebugSurfaceGradient) {
          sm_pvSurfaceGradientGroundHistory[sm_iSurfaceGradientIndex] = ground;
          sm_pvSurfaceGradientResultHistory[sm_iSurfaceGradientIndex] = gradient;
          sm_iSurfaceGradientIndex = (sm_iSurfaceGradientIndex + 1) % kGRADIENT_HISTORY;
        }
      }
      if (gradient.x == CameraScene::kUNSET) continue;
      const float h = fabsf(ground.y - t.y);
      if (h > 1200.0f) continue;
      if (h > 600.0f) w = w * (h - 600.0f) / 600.0f;
      vSum += gradient * w;
      fWeights += w;
    }
  }
  // Dividing by at least 16 fades the result when little ground was found: a total weight of 4
  // gives a quarter of the true average, and none gives zero without a division by zero.
  return vSum * (1.0f / (fWeights > 16.0f ? fWeights : 16.0f));
}

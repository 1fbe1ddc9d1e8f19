// Sweeping a physics object through the collision world: stopping, bouncing
// and sliding along what it hits, walkability, ground finding with snapping
// and ledge drops, stair steps, turning toward gravity and free positions.
#include <cfloat>
#include <cmath>
#include <cstdarg>

#include "Game/FrameClock.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/PhysicsConstants.h"

namespace physicssweep {

// Taken off the sideways part of a push direction, which is built from unit vectors.
const float kPushSkin = 0.1f;
const float kBounceUpLimit = 300.0f;
const float kPlaneOffset = 0.1f;
// The length of the cross product of a unit normal and up is the sine of their angle, so this is
// about half a degree.
const float kCreaseMin = 0.0087f;
// The cosine of 30 degrees: normals closer together than this count as nearly the same plane.
const float kSamePlane = 0.866f;
// A squared length, so a slide ends once about 0.7 units or less are left.
const float kSlideEndSq = 0.5f;
const float kEdgeWalkable = 0.85f;
// As a cosine, about 75 degrees from up.
const float kGroundContact = 0.25f;
const float kKickbackSpeed = 400.0f;
// At 30 steps a second the snap distance equals the step height; at 60 it is half of that.
const float kSnapScale = 30.0f;
const float kMinProbe = 1000.0f;
const float kLedgeDrop = -0.4f;
const float kAlignSnap = 0.9999f;

float SimDeltaTime() { return AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f; }

bool IsSphereType(int eType) { return eType == CPT_OneSphere || eType == CPT_Spheres || eType == CPT_Spheres_ModelSpace; }

}  // namespace physicssweep

bool EPhysics::CollideWithSlide(ECollideBehavior eBehavior, ECollideEx& c, bool bAllowPush) {
  using namespace physicssweep;
  const EVec3 U = m_vUp;
  // R is the motion still to be made. P is the plane normal while s is 1 and the crease direction
  // while s is 2. With s at 3 the motion is used up.
  EVec3 R = c.vEnd - c.vStart;
  EVec3 P(0.0f, 0.0f, 0.0f);
  int s = 0;
  int nHits = 0;
  bool bPushed = false;
  // Cleared once per call and only added to by later hits, so ground touched early in a slide
  // still counts after a wall is hit.
  c.m_bCollided = c.m_bBounced = c.m_bOnGround = c.m_bWalkable = false;
  const bool bCanPush = bAllowPush && m_nPushLevel != 0;
  // A hit that turns the plane logic from the first plane to the crease and beyond.
  auto FirstPlane = [&](const EVec3& n, bool bKeepUp) {
    s = 1;
    P = n;
    // Removes the part of R along the normal and leaves 0.1 units of clearance. With R (10, -5, 0)
    // and P (0, 1, 0) the result is (10, 0.1, 0).
    R = R - P * (R.Dot(P) - kPlaneOffset);
    // When climbing is barred and the rest of the motion would still gain height, only its share
    // along the level line in the surface is kept. If the surface faces almost straight up or down
    // that line cannot be found, and the plain slide stands.
    if (bKeepUp && R.Dot(U) > 0.0f) {
      EVec3 K = P.Cross(U);
      const float k = K.Length();
      if (k > kCreaseMin) {
        K = K * (1.0f / k);
        R = K * R.Dot(K);
        // The clearance uses the plane normal, so it has to be added before P is replaced by the
        // crease direction.
        R = R + P * kPlaneOffset;
        P = K;
        s = 2;
      }
    }
  };
  for (;;) {
    if (!m_pCM->CheckCollision(c)) break;
    c.m_bCollided = true;
    EPhysics* pHitPhys = c.pEntity ? c.pEntity->GetPhysics() : nullptr;
    // At most one push per call. bPushed also keeps the loop from repeating it if the pushed
    // object has not moved out of the way.
    if (bCanPush && !bPushed && pHitPhys && CanPush(pHitPhys)) {
      const EVec3 d = c.vDir;
      const EVec3 n = -c.vNormal;
      const EVec3 along = d * n.Dot(d);
      // The push leans from the direction of travel towards the contact normal, with the sideways
      // part shortened. For d (1, 0, 0) and n (0.8, 0.6, 0), q goes from 0.6 to 0.5 and the
      // direction becomes about (0.85, 0.53, 0).
      EVec3 q = n - along;
      const float ql = q.Length();
      if (ql != 0.0f) q = q * ((ql - kPushSkin > 0.0f ? ql - kPushSkin : 0.0f) / ql);
      const EVec3 dir = (along + q).SafeGetNormal();
      const EVec3 push = dir * R.Dot(dir);
      const float l = push.Length();
      pHitPhys->onPushed(this, push.SafeGetNormal(), l);
      bPushed = true;
      // Tries the same stretch again from its start, now that the other object may have moved.
      // This turn does not count as a hit.
      c.InitSegment(c.vStart, c.vStart + R);
      continue;
    }
    const float dv = c.vNormal.Dot(c.m_vVelocity);
    // Only speed into the surface is taken. For velocity (3, -4, 0) on normal (0, 1, 0), vInto is
    // (0, -4, 0), and subtracting it leaves (3, 0, 0). An object already moving away loses
    // nothing.
    const float vn = dv < 0.0f ? dv : 0.0f;
    const EVec3 vInto = c.vNormal * vn;
    _ComputeWalkability(c, vn, vInto);
    // A walkable surface hit at 300 or less does not bounce; it falls through to the ordinary stop
    // below.
    if (eBehavior == kCOLLIDE_Bounce && (!c.m_bWalkable || std::fabs(vn) > kBounceUpLimit)) {
      c.m_bOnGround = c.m_bWalkable = false;
      c.m_bBounced = true;
      c.m_vVelocity = c.m_vVelocity - vInto * (kPC_BounceElasticity + 1.0f);
      return true;
    }
    const bool bKeepUp = (c.m_bNoClimbSteep && !c.m_bWalkable) || c.m_bNoClimb;
    // After a push the velocity is kept, so the object does not lose speed to the thing it is
    // moving.
    if (!bPushed && c.m_bAdjustVelocity && !(c.dwSurfaceFlags & kSurfaceCantilever)) {
      c.m_vVelocity = c.m_vVelocity - vInto;
      if (bKeepUp) {
        const float up = c.m_vVelocity.Dot(U);
        if (up > 0.0f) c.m_vVelocity = c.m_vVelocity - U * up;
      }
    }
    // Stop and soft bounce landings end at the first hit. A slide ends at its tenth, which bounds
    // the loop in tight corners.
    if (++nHits > 9 || eBehavior != kCOLLIDE_Slide) break;
    // vEnd is now the contact point, so this takes off the distance already covered. It must
    // happen before R is bent along the new plane.
    R = R - (c.vEnd - c.vStart);
    switch (s) {
      case 0: FirstPlane(c.vNormal, bKeepUp); break;
      case 1: {
        const float d = P.Dot(c.vNormal);
        // Meeting a plane with the very same normal again means the slide makes no headway, so the
        // motion ends here.
        if (d >= 1.0f) {
          s = 3;
          P = R = EVec3(0.0f, 0.0f, 0.0f);
        } else if (d > kSamePlane) {
          FirstPlane(c.vNormal, bKeepUp);
        } else {
          // Along the crease of the two planes, keeping the motion's share along it.
          const EVec3 K = P.Cross(c.vNormal).SafeGetNormal();
          s = 2;
          P = K;
          // Projecting on K makes its sign irrelevant. For a floor (0, 1, 0) and a wall (-1, 0,
          // 0), K is (0, 0, 1), and a rest of (5, 0.1, 8) becomes (0, 0, 8).
          R = K * R.Dot(K);
        }
        break;
      }
      // A further hit while bound to a crease leaves no free direction, so the zeroed rest ends
      // the loop below.
      case 2:
        s = 3;
        P = R = EVec3(0.0f, 0.0f, 0.0f);
        break;
      default: break;
    }
    if (R.LengthSquared() <= kSlideEndSq) break;
    c.InitSegment(c.vEnd, c.vEnd + R);
  }
  // Replaces the whole velocity, whatever the behaviour made of it, and looks only at the last hit
  // recorded in c.
  if (c.m_bCollided && c.eCollisionType == 1 && IsSphereType(c.eSrcType) && c.pEntity && c.pEntity->GetPhysics() &&
      c.pEntity->GetPhysics()->GetFlag(PHYSICS_SPHERESPHEREKICKBACK))
    c.m_vVelocity = c.vNormal * kKickbackSpeed;
  return c.m_bCollided;
}

void EPhysics::_ComputeWalkability(ECollideEx& c, float, const EVec3&) {
  using namespace physicssweep;
  const bool bEdge = c.eCollisionType == CCT_EdgeInterior || c.eCollisionType == CCT_Vertex;
  const float fThreshold = bEdge ? kEdgeWalkable : kPC_WALKABLESLOPE;
  // A grippy surface is walkable at any slope, but the tests below come later and win over it.
  bool bWalkable = (c.dwSurfaceFlags & kSurfaceGrippy) || c.vNormal.Dot(m_vGravityDir) >= fThreshold;
  if (c.dwSurfaceFlags & (kSurfaceSlippery | kSurfaceCantilever)) bWalkable = false;
  if (c.pEntity && c.pEntity->GetEntityFlag(ENTITY_CANNOTBESTOODON)) bWalkable = false;
  if (m_bIsPlayer && c.pEntity && c.pEntity->GetEntityFlag(ENTITY_CANNOTBESTOODONBYPLAYER)) bWalkable = false;
  if (bWalkable) {
    c.m_bWalkable = c.m_bOnGround = true;
  } else if (!(c.dwSurfaceFlags & kSurfaceCantilever) && c.vPlaneNormal.Dot(m_vUp) > kGroundContact) {
    // Too steep or barred for walking, yet still facing up enough to count as contact with the
    // ground.
    c.m_bOnGround = true;
  }
}

bool EPhysics::Collide_FindGround(bool bWasOnGround, EVec3& p, ECollideEx& c) {
  using namespace physicssweep;
  static const PhysicsStateFlag s_aNoSnap[] = {PHYSICSSTATE_CLIMBING, PHYSICSSTATE_MOUNTING_LEDGE, PHYSICSSTATE_HANGING,
                                               PHYSICSSTATE_MOUNTINGBALL, PHYSICSSTATE_ONLADDER, PHYSICSSTATE_ONPOLE,
                                               PHYSICSSTATE_ONCLIMBWALL, PHYSICSSTATE_JUMPING};
  // Snapping is only for objects that stood on ground before this step. A jump in onCollide clears
  // bWasOnGround, so the object is not pulled back down.
  bool bSnapAllowed = bWasOnGround && GetFlag(PHYSICS_APPLYGRAVITY);
  for (PhysicsStateFlag f : s_aNoSnap)
    if (GetStateFlag(f)) bSnapAllowed = false;
  const float dt = SimDeltaTime();
  // With a step height of 20 and a step of 1/60 s the snap distance is 10 units. The probe still
  // reaches at least 1000, so the ground normal and distance are known in the air too.
  const float fSnap = m_fStepHeight * dt * kSnapScale;
  const float fProbe = fSnap > kMinProbe ? fSnap : kMinProbe;

  c.InitSegment(p, p - m_vGravityDir * fProbe);
  // The probe gets its own copy of the velocity, which is taken over below only when the object
  // really lands.
  c.m_vVelocity = m_vVelocity;
  const bool bHit = CollideWithSlide(kCOLLIDE_Stop, c, false);
  const float fDist = bHit ? (c.vEnd - c.vStart).Length() : FLT_MAX;

  const uint32_t dwOld = m_dwGroundFlags;
  m_dwGroundFlags = bHit ? c.dwSurfaceFlags : 0;
  if (bHit) {
    m_LastNavInfo = m_NavInfo;
    if ((c.dwSurfaceFlags & kSurfaceNav) && c.IsTriangleHit()) {
      unsigned nMesh = 255, nPoly = 0;
      c.GetNavPoly(nMesh, nPoly);
      m_NavInfo.nMesh = (uint8_t)nMesh;
      m_NavInfo.nPoly = (uint16_t)nPoly;
      // The group of a navigation polygon comes with the navigation meshes' reachability tables.
      m_NavInfo.nGroupMask = 0;
    } else {
      m_NavInfo.nMesh = 255;
    }
    m_vGroundNormal = c.vNormal;
    m_vGroundFaceNormal = c.vPlaneNormal;
    m_fGroundDist = fDist;
  } else {
    m_vGroundNormal = m_vUp;
    m_vGroundFaceNormal = m_vUp;
    m_fGroundDist = FLT_MAX;
  }
  const int iNewTrigger = (int)((m_dwGroundFlags & kSurfaceTriggerMask) >> kSurfaceTriggerShift);
  const int iOldTrigger = (int)((dwOld & kSurfaceTriggerMask) >> kSurfaceTriggerShift);
  // Told only when the trigger number changes. A missed probe has cleared the flags, so leaving a
  // trigger surface sends 0 as the new number. Since the probe reaches far down, flying over such
  // a surface counts as well.
  if (iNewTrigger != iOldTrigger && m_pOwner && m_pOwner->GetScriptObject())
    m_pOwner->GetScriptObject()->SendMessagef("TriggerSurface", nullptr, 0, "ii", iNewTrigger, iOldTrigger);

  if (bHit && 2.0f * fSnap > fDist && GetStateFlag(PHYSICSSTATE_HANGING)) m_pGroundEntity = c.pEntity;
  // Without snapping the limit is 0 and no length is below that, so an airborne object passes this
  // by and gets its ground states from the sweep.
  if (fDist < (bSnapAllowed ? fSnap : 0.0f)) {
    m_pGroundEntity = c.pEntity;
    m_vVelocity = c.m_vVelocity;
    p = c.vEnd;
    if (bSnapAllowed) SetStateFlag(PHYSICSSTATE_ONGROUND);
    if (c.dwSurfaceFlags & kSurfaceWater) SetStateFlag(PHYSICSSTATE_HITWATER);
    return true;
  }
  // The object has walked off an edge. It sinks 0.4 of the snap distance, less than the probe
  // found clear, and gets at least the matching fall speed. A snap distance of 10 at 1/60 s gives
  // a drop of 4 units and an up speed of at most -240.
  if (bSnapAllowed && !GetStateFlag(PHYSICSSTATE_RIDINGBALL) && !GetStateFlag(PHYSICSSTATE_RAILHANDLER) &&
      !GetStateFlag(PHYSICSSTATE_SLIDING)) {
    const float u = m_vVelocity.Dot(m_vUp);
    m_vVelocity = m_vVelocity - m_vUp * u;
    const float fDrop = kLedgeDrop * fSnap;
    float u2 = u;
    if (dt > 0.0f && fDrop / dt < u) u2 = fDrop / dt;
    p = p + m_vUp * fDrop;
    m_vVelocity = m_vVelocity + m_vUp * u2;
  }
  return false;
}

bool EPhysics::Collide_TryStairStep(ECollideEx& c, const EVec3& vFrom, const EVec3& vTo) {
  const bool bRidingBall = GetStateFlag(PHYSICSSTATE_RIDINGBALL);
  // While riding a ball, only hits on an edge or a corner can start a stair step.
  if (bRidingBall && c.eCollisionType != CCT_EdgeInterior && c.eCollisionType != CCT_Vertex) return false;
  const EVec3 L = m_vUp * m_fStepHeight;
  c.InitSegment(vFrom, vFrom + L);
  // The step is tried as up, across and down. Something in the way of the first two moves ends the
  // attempt.
  if (CollideWithSlide(kCOLLIDE_Stop, c, false)) return false;
  c.InitSegment(vFrom + L, vTo + L);
  if (CollideWithSlide(kCOLLIDE_Stop, c, false)) return false;
  // Landing on the lip of a stair must not be treated as climbing a steep surface.
  c.m_bNoClimbSteep = false;
  c.InitSegment(vTo + L, vTo);
  if (!CollideWithSlide(kCOLLIDE_Stop, c, false)) return true;
  if (bRidingBall) return true;
  const int iSphere = c.eSrcType == CPT_Spheres ? c.iSrcPrimitive : -1;
  const float r = iSphere >= 0 ? c.aSpheres[iSphere].radius : c.fRadius;
  // Measures how high the contact point lies above the old foot of the sphere, as its centre may
  // rise less. A rise of 10, a radius of 20 and a normal 0.6 along up give 10 + 8 = 18.
  const float h = (c.vEnd - vFrom).Dot(m_vUp) + (1.0f - c.vNormal.Dot(m_vUp)) * r;
  if (h > m_fStepHeight) return false;
  if (!c.m_bWalkable && !(c.dwSurfaceFlags & (kSurfaceSlippery | kSurfaceCantilever))) {
    if (c.eCollisionType == CCT_EdgeInterior) {
      const ETri3 tri = c.GetCollidePoly();
      const EVec3* aV[3] = {&tri.p0, &tri.p1, &tri.p2};
      const int k = c.iSubPrimitive % 3;
      const EVec3 e = (*aV[(k + 1) % 3] - *aV[k]).SafeGetNormal();
      // The length of the edge's level part is the cosine of its slope, so a nearly level stair
      // lip passes and an upright edge does not.
      if ((e - m_vUp * e.Dot(m_vUp)).Length() >= kPC_WALKABLESLOPE) c.m_bWalkable = true;
    } else if (c.eCollisionType == CCT_Vertex) {
      c.m_bWalkable = true;
    }
  }
  return c.m_bWalkable;
}

bool EPhysics::InterpolateOrientation(float dt, EMat4& m) {
  using namespace physicssweep;
  if (!GetFlag(PHYSICS_ORIENTTOGRAVITY) || !GetFlag(PHYSICS_APPLYGRAVITY)) return false;
  const EVec3 g = m_vGravityDir;
  const EVec3 u = m_vUp;
  const float d = u.Dot(g);
  if (g == u || d >= 1.0f) return false;
  EMat4 M = m;
  // Within about 0.8 degrees the axes are rebuilt exactly on the gravity direction, which ends the
  // turn cleanly.
  if (d > kAlignSnap) {
    const EVec3 F = g.Cross(m_vRight).SafeGetNormal();
    const EVec3 R = F.Cross(g);
    M.SetRotation(FromFRU(F, R, g));
  } else {
    EVec4 aa = GetAxisAngleBetween(u, g);
    const float fRate = aa.w * kPC_GravityExpRate;
    // The turn slows as the angle shrinks, and the minimum rate lets it finish. The angle is then
    // limited to this step's share.
    const float fStep = dt * (fRate > kPC_GravityMinRate ? fRate : kPC_GravityMinRate);
    if (aa.w > fStep) aa.w = fStep;
    else if (aa.w < -fStep) aa.w = -fStep;
    // The pivot lies at the object's lowest point along its up axis, so it turns about its feet
    // instead of swinging them through the floor.
    const EVec3 vPivot = M.GetTranslation() + u * GetMinY();
    M.SetTranslation(M.GetTranslation() - vPivot);
    if (gb_Interpolate) {
      const EMat4 Q = EQuat(aa).ToMatrix();
      m_vVelocity = Q / m_vVelocity;
      M = Q * M;
    }
    M.SetTranslation(M.GetTranslation() + vPivot);
  }
  EVec3 vOut;
  // m is written only after a free position is found, so on failure the caller's transform keeps
  // its old orientation.
  if (!FindSafePosition(vOut, M.GetTranslation(), 3, true, &M)) return false;
  M.SetTranslation(vOut);
  m = M;
  return true;
}

// Tests the owner's shape at m without moving it. The depth handed out is negative inside
// something, and on a miss both outputs are left untouched.
bool EPhysics::PointCheck(const EMat4& m, EVec3* pNormal, float* pDepth) {
  ECollide c(nullptr);
  c.InitFor(m_pOwner, &m);
  c.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres | kCOLLIDEFLAG_ReportDepth;
  c.InitPoint(m.GetTranslation());
  if (!m_pCM->CheckCollision(c)) return false;
  if (pNormal) *pNormal = c.vNormal;
  if (pDepth) *pDepth = -c.fDepth;
  return true;
}

// Unlike the version above, it tests a single mesh, gives the plane normal, and writes a zero
// normal on a miss.
bool EPhysics::PointCheck(EMesh* pMesh, const EMat4& m, EVec3* pNormal) {
  ECollide c(nullptr);
  c.InitFor(m_pOwner, &m);
  c.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres;
  c.InitPoint(m.GetTranslation());
  const bool bHit = _TmpCollideWithMesh(pMesh, c);
  if (pNormal) *pNormal = bHit ? c.vPlaneNormal : EVec3(0.0f, 0.0f, 0.0f);
  return bHit;
}

bool _TmpCollideWithMesh(EMesh* pMesh, ECollide& hit) {
  if (hit.eSrcType != CPT_Spheres) return pMesh->CheckForCollision(hit);
  ECollide copy(hit);
  int iHit = -1;
  // One copy goes through all spheres, so what one sphere hit is carried to the next, and iHit
  // names the last sphere that reported a hit. On a miss the caller's record is not touched.
  for (int i = 0; i < hit.nSpheres; i++) {
    copy.ToOneSphere(i);
    if (pMesh->CheckForCollision(copy)) iHit = i;
    copy.FromOneSphere(i);
  }
  if (iHit < 0) return false;
  copy.eSrcType = CPT_Spheres;
  hit = copy;
  hit.iSrcPrimitive = iHit;
  if (hit.eCollisionType == CCT_None) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "hit.eCollisionType != CCT_None", false);
  return true;
}

bool EPhysics::FindSafePosition(EVec3& vOut, const EVec3& p, unsigned short nTries, bool bFailIfStuck,
                                const EMat4* m) {
  EMat4 M = m ? *m : m_mAbsTrans;
  M.SetTranslation(p);
  EVec3 n;
  float depth = 0.0f;
  if (!PointCheck(M, &n, &depth)) {
    vOut = p;
    return true;
  }
  // Moves out along the normal to one unit beyond the surface: a depth of -3 gives a move of 4.
  M.SetTranslation(M.GetTranslation() + n * (1.0f - depth));
  bool bFound = false;
  for (unsigned i = 0; i < nTries && !bFound; i++) {
    if (!PointCheck(M, &n, &depth)) bFound = true;
    else M.SetTranslation(M.GetTranslation() + n * (1.0f - depth));
  }
  // When stuck, the caller gets the present position along with false.
  if (!bFound && bFailIfStuck) {
    vOut = GetAbsPosition();
    return false;
  }
  ECollideEx c(nullptr);
  c.InitFor(m_pOwner, &M);
  // Sweeps back from the free spot towards p, so the result ends up as near to the wish as the
  // world allows. With no free spot the sweep starts from the present position.
  c.InitSegment(bFound ? M.GetTranslation() : GetAbsPosition(), p);
  c.m_vVelocity = m_vVelocity;
  CollideWithSlide(kCOLLIDE_Stop, c, false);
  vOut = c.vEnd;
  return true;
}

bool EPhysics::SafeSetAbsPosition(const EVec3& p, unsigned short nTries, bool bFailIfStuck) {
  EVec3 vOut;
  if (!FindSafePosition(vOut, p, nTries, bFailIfStuck, nullptr)) return false;
  SetAbsPosition(vOut, true);
  return true;
}

bool EPhysics::SafeSetNumCollideSpheres(int n) {
  const int nOld = m_nNumCollideSpheres;
  // The new count is set first so that the overlap test sees the larger shape; the failing paths
  // put the old one back.
  m_nNumCollideSpheres = n;
  float depth = 0.0f;
  // Fewer spheres cannot create a new overlap, so shrinking is accepted without a test.
  if (n <= nOld || !PointCheck(m_mAbsTrans, nullptr, &depth)) return true;
  // Deeper than 10 units is refused at once; a depth of -6 still gets a try at moving free.
  if (depth < -10.0f) {
    m_nNumCollideSpheres = nOld;
    return false;
  }
  EVec3 vOut;
  if (FindSafePosition(vOut, GetAbsPosition(), 3, true, nullptr)) {
    SetAbsPosition(vOut, true);
    return true;
  }
  m_nNumCollideSpheres = nOld;
  return false;
}

// Only answers where a sweep would end: it pushes nothing and changes neither the position nor the
// velocity of the object. A negative nBehaviour follows the object's own slide flag, 0 stops, and
// other values slide.
EVec3 EPhysics::FindSweptPosition(const EVec3& vTarget, int nBehaviour) {
  ECollideBehavior eBehavior;
  if (nBehaviour < 0) eBehavior = GetFlag(PHYSICS_SLIDEONCOLLIDE) ? kCOLLIDE_Slide : kCOLLIDE_Stop;
  else eBehavior = nBehaviour ? kCOLLIDE_Slide : kCOLLIDE_Stop;
  ECollideEx c(m_pOwner);
  c.InitSegment(GetAbsPosition(), vTarget);
  c.m_vVelocity = m_vVelocity;
  CollideWithSlide(eBehavior, c, false);
  return c.vEnd;
}

void EPhysics::DebugCheckCollision(const char* szFormat, ...) {
  if (!GetFlag(PHYSICS_DEBUGCOLLISION) || !GetFlag(PHYSICS_COLLIDER)) return;
  const EVec3 vBefore = GetAbsPosition();
  // More than a check: a stuck object is moved out. If no free place is found it stays put, and
  // nothing is reported.
  SafeSetAbsPosition(vBefore, 3, true);
  const float fMoved = (GetAbsPosition() - vBefore).Length();
  if (!(fMoved > 0.0f)) return;
  g_ErrorManager.TraceMessagef(TT_Warning, "***** %s fell %f units out of the world.  Cause is:",
                               m_pOwner ? m_pOwner->GetName() : "(null)", (double)fMoved);
  va_list args;
  va_start(args, szFormat);
  g_ErrorManager.TraceMessagev(TT_Warning, szFormat, args);
  va_end(args);
}

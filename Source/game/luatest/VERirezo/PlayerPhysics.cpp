// The player's physics object: construction, the walking and canoe shapes,
// the stored contact, the ledge and wall alignments and the debug drawing of
// the player's probes.
#include "VERirezo/PlayerPhysics.h"

#include <cmath>

#include "TWMath/Intersect.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"

namespace playerphysics {

void Fatal(int iLine, const char* szExpr) { g_ErrorManager.ErrorMessage("PlayerPhysics.cpp", iLine, szExpr, false); }

}  // namespace playerphysics

float g_dt = 0.0f;
bool EPlayerPhysicsInt::sm_bOOWKludgeDisabled = false;

EPhysics* EPhysicsFactory::CreatePlayerPhysics(EEntity* pOwner) { return new EPlayerPhysicsInt(pOwner); }

// ---------------------------------------------------------------- the object

EPlayerPhysics::EPlayerPhysics(EEntity* pOwner)
    : EPhysics(pOwner),
      m_CollidePlane(EVec3(0.0f, 0.0f, 0.0f), 0.0f),
      m_CollidePoly(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f)),
      m_vLastOnGroundPos(0.0f, 0.0f, 0.0f),
      m_fLastOnGroundTime(0.0f),
      m_fSmush(0.0f) {}

EPlayerPhysics::~EPlayerPhysics() {}

EPlayerPhysicsInt::EPlayerPhysicsInt(EEntity* pOwner) : EPlayerPhysics(pOwner) {
  // Makes SRT_CalculateFRU flip the right axis instead of the forward one, so the player faces
  // along the positive third axis of its matrix.
  if (EMeshEntity* me = GetOwnerME()) me->SetMeshIsBackwards(true);
  SetFlag(PHYSICS_COLLIDER, true);
  SetFlag(PHYSICS_ORIENTTOGRAVITY, true);
  SetFlag(PHYSICS_COLLIDEE, true);
  SetFlag(PHYSICS_APPLYGRAVITY, true);
  SetFlag(PHYSICS_SLIDEONCOLLIDE, true);
  SetupDefaultCollision();
  // A shapeless object is never a collidee: the flag takes once the shape exists.
  SetFlag(PHYSICS_COLLIDEE, true);
  // From now on SetRelTrans counts the third sphere when it builds the box for the trigger check.
  m_bIsPlayer = true;
}

EPlayerPhysicsInt::~EPlayerPhysicsInt() {}

void EPlayerPhysicsInt::SetupDefaultCollision() {
  m_aCollideSpheres[0] = ESphere(EVec3(0.0f, 42.0f, 0.0f), 42.0f);
  m_aCollideSpheres[1] = ESphere(EVec3(0.0f, 110.0f, 0.0f), 40.0f);
  // The two walking spheres span heights 0 to 84 and 70 to 150, overlapping by 14 so that no gap
  // is left. This third one spans -100 to 0 and stays outside the count of 2.
  m_aCollideSpheres[2] = ESphere(EVec3(0.0f, -50.0f, 0.0f), 50.0f);
  m_nNumCollideSpheres = 2;
  SetCollisionType(CPT_Spheres);
  UpdateCollision();
}

void EPlayerPhysics::onEnterCanoe(bool bEnter) {
  if (!bEnter) {
    UnsetStateFlag(PHYSICSSTATE_INCANOE);
    SetupDefaultCollision();
    return;
  }
  SetBase(nullptr, false);
  SetStateFlag(PHYSICSSTATE_INCANOE);
  m_aCollideSpheres[0] = ESphere(EVec3(0.0f, 40.0f, 0.0f), 40.0f);
  // End to end the three spheres reach from -260 to 260, with gaps of 140 between them. All three
  // slots are overwritten, so SetupDefaultCollision has to fill all three again on leaving.
  m_aCollideSpheres[1] = ESphere(EVec3(0.0f, 40.0f, 220.0f), 40.0f);
  m_aCollideSpheres[2] = ESphere(EVec3(0.0f, 40.0f, -220.0f), 40.0f);
  m_nNumCollideSpheres = 3;
  SetCollisionType(CPT_Spheres);
  UpdateCollision();
}

void EPlayerPhysics::StoreContact(const ECollide& c) {
  m_CollidePlane = c.GetCollidePlane();
  // Only a triangle hit has a triangle; a contact with a sphere or line
  // shape keeps the triangle of the last triangle contact.
  if (c.IsTriangleHit()) m_CollidePoly = c.GetCollidePoly();
}

// ---------------------------------------------------------------- alignment

ESeg3 EPlayerPhysics::GetTriangleTop(const ETri3& tri) const {
  const EVec3& up = GetUp();
  const EVec3 e1 = tri.p2 - tri.p1;
  const EVec3 e2 = tri.p0 - tri.p2;
  ESeg3 top(tri.p0, tri.p1);
  EVec3 shift(0.0f, 0.0f, 0.0f);
  // The longer of the two other edges is taken as the diagonal of a quad and the shorter as its
  // side; edge 0 moves along that side if it leads up. With up (0,1,0) and corners (0,0,0),
  // (100,0,0), (100,50,0), e1 is (0,50,0) and the shorter, so the top runs from (0,50,0) to
  // (100,50,0).
  if (e2.LengthSquared() > e1.LengthSquared()) {
    if (e1.Dot(up) > 0.0f) shift = e1;
  } else if (e2.Dot(up) < 0.0f) {
    shift = -e2;
  }
  top.start = top.start + shift;
  top.end = top.end + shift;
  return top;
}

EVec3 EPlayerPhysics::AlignToTriangleTop(const ETri3& tri, float fFwd, float fUp, float fMargin) const {
  const ESeg3 top = GetTriangleTop(tri);
  const EVec3 p = GetAbsPosition() + GetForward() * fFwd;
  float s = top.dir.Dot(p - top.start);
  if (fMargin >= 0.0f) {
    // With a margin of 30, an edge of length 100 keeps s within 30 to 70, while one of length 50
    // has no room for two margins and gives its middle, 25.
    if (top.length > 2.0f * fMargin) {
      const float hi = top.length - fMargin;
      s = s < fMargin ? fMargin : (s > hi ? hi : s);
    } else {
      s = top.length * 0.5f;
    }
  }
  // Up without its part along the edge, so that on a sloping edge fUp does not also slide the
  // point sideways.
  const EVec3 w = (GetUp() - top.dir * GetUp().Dot(top.dir)).SafeGetNormal();
  return top.start + top.dir * s + tri.GetFaceNormal() * fFwd + w * fUp;
}

void EPlayerPhysics::PlaneAlignTop(float fFwd, float fUp) {
  // The negative margin turns clamping off, so the player may end up beyond the ends of the edge.
  SafeSetAbsPosition(AlignToTriangleTop(m_CollidePoly, fFwd, fUp, -1.0f), 3, false);
}

void EPlayerPhysics::PlaneAlignFace(float fDist) {
  const EVec3& up = GetUp();
  // Only the part of the normal across up is used, so a leaning wall does not change the player's
  // height. The segment below is one unit long, so t counts as distance toward the wall.
  const EVec3 n = (m_CollidePlane.n - up * m_CollidePlane.n.Dot(up)).SafeGetNormal();
  const EVec3& p = GetAbsPosition();
  const EFastSeg3 seg(p, p - n, TagPOINTS());
  float t = 0.0f;
  bool bBehind = false;
  TWMath::FindIntersection(seg, m_CollidePlane, t, bBehind);
  SafeSetAbsPosition(seg.ParametricToPoint(t) + n * fDist, 0, false);
}

ESeg3 EPlayerPhysics::PlaneAlignCenter(float fDist, bool bClamp) {
  if (m_CollidePlane.n == EVec3(0.0f, 0.0f, 0.0f))
    playerphysics::Fatal(__LINE__, "plane.m_vNormal != EVec3(0,0,0)");
  const ETri3& tri = m_CollidePoly;
  const EVec3 e1 = tri.p2 - tri.p1;
  const EVec3 e2 = tri.p0 - tri.p2;
  // Half the side that GetTriangleTop would choose, without its test for up. For corners (0,0,0),
  // (100,0,0), (100,50,0) the line runs from (0,25,0) to (100,25,0).
  const EVec3 shift = e2.LengthSquared() > e1.LengthSquared() ? e1 * 0.5f : e2 * -0.5f;
  ESeg3 mid(tri.p0 + shift, tri.p1 + shift);
  float s = mid.dir.Dot(GetAbsPosition() - mid.start);
  if (bClamp) s = s < 0.0f ? 0.0f : (s > mid.length ? mid.length : s);
  SafeSetAbsPosition(mid.start + mid.dir * s + m_CollidePlane.n * fDist, 3, false);
  return mid;
}

// ---------------------------------------------------------------- debug drawing

void Phys_DrawShadeLine(const EVec3& a, const EVec3& b, const EVec4& colour) {
  if (!gDebugLine) return;
  // The pieces have brightness 0.73, 0.87 and 1.0, so the brighter end shows which way the line
  // runs.
  for (int i = 1; i <= 3; i++) {
    const EVec4 c = colour * (0.6f + 0.4f * (float)i / 3.0f);
    gDebugLine->AddLine(a.Lerp(b, (float)(i - 1) / 3.0f), a.Lerp(b, (float)i / 3.0f), &c, 0);
  }
}

void Phys_DrawHitAsSphere(ECollide& hit) {
  if (!gDebugLine) return;
  const EVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
  const EVec4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
  Phys_DrawShadeLine(hit.vStart, hit.vEnd, white);
  gDebugLine->AddSphere(hit.vEnd, hit.fRadius, &white);
  // Starts at the touched point on the sphere's surface, one radius back from its centre, and runs
  // out along the normal.
  gDebugLine->AddLine(hit.vEnd - hit.vNormal * hit.fRadius, hit.vEnd + hit.vNormal * 50.0f, &yellow, 0);
}

void Phys_DrawHitAsTri(const ECollide& hit, int iIndex, bool bSegment) {
  if (!gDebugLine || hit.eCollisionType == 1) return;
  static const EVec4 s_aColours[4] = {EVec4(1.0f, 0.0f, 0.0f, 1.0f), EVec4(0.0f, 1.0f, 0.0f, 1.0f),
                                      EVec4(0.0f, 0.0f, 1.0f, 1.0f), EVec4(0.7f, 0.7f, 0.7f, 1.0f)};
  const EVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
  // An index outside the table takes the nearest entry: -1 gives the first colour, 7 the last.
  EVec4 colour = s_aColours[iIndex < 0 ? 0 : (iIndex > 3 ? 3 : iIndex)];
  if (hit.eCollisionType == CCT_EdgeInterior || hit.eCollisionType == CCT_Vertex) {
    colour = colour * (hit.eCollisionType == CCT_EdgeInterior ? 0.8f : 0.6f);
    const EVec3 p = hit.vEnd - hit.vNormal * hit.fRadius;
    // The helper axis changes when the normal is nearly vertical, since a cross product with a
    // parallel vector vanishes and would give no direction for the cross.
    const EVec3 a = hit.vNormal.Cross(std::fabs(hit.vNormal.y) < 0.9f ? EVec3(0, 1, 0) : EVec3(1, 0, 0)).SafeGetNormal();
    const EVec3 b = hit.vNormal.Cross(a).SafeGetNormal();
    gDebugLine->AddLine(p - a * 5.0f, p + a * 5.0f, &white, 0);
    gDebugLine->AddLine(p - b * 5.0f, p + b * 5.0f, &white, 0);
    gDebugLine->AddArrow(p, p + hit.vNormal * 10.0f, &white, 0);
  }
  if (bSegment) {
    colour = white;
    gDebugLine->AddLine(hit.vStart, hit.vEnd, &white, 0);
  }
  const ETri3 tri = hit.GetCollidePoly();
  // Raises each triangle by its index, so that several hits on the same surface are not drawn over
  // each other.
  const EVec3 lift(0.0f, (float)iIndex, 0.0f);
  gDebugLine->AddLine(tri.p0 + lift, tri.p1 + lift, &colour, 0);
  gDebugLine->AddLine(tri.p1 + lift, tri.p2 + lift, &colour, 0);
  gDebugLine->AddLine(tri.p2 + lift, tri.p0 + lift, &colour, 0);
}

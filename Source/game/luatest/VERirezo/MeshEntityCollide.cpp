// Mesh-entity collision answers: a query against the entity's collision
// spheres or its mesh's triangles, the sphere tests they use, and the
// ground plane below the entity, found at most once a frame.
#include <algorithm>
#include <cmath>

#include "Game/AppManagers.h"
#include "Game/FrameClock.h"
#include "TWMath/Intersect.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Model.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SweepReach.h"

namespace meshentitycollide {

// Hit kind of a sphere hit.
const int kHIT_SPHERE = 1;
// Overlap test without motion.
const uint32_t kQUERY_OVERLAP = 0x200;
// Added to the ground query.
const uint32_t kGROUND_QUERY_FLAGS = 0x18;
// The ground query runs from 5 units above the entity's position, so ground slightly higher than
// that position can still be met.
const float kGROUND_ABOVE = 5.0f;
const float kGROUND_BELOW = 1000.0f;
// Ground steeper than this (normal against up) is no ground.
const float kGROUND_MIN_UP = 0.3f;
// Beyond any hit.
const float kNO_HIT_TIME = 2.0f;

// Reports a pair of collision types that has no test. It returns false so that CheckForCollision
// can pass the result straight on as a miss.
bool TraceUnhandled(EMeshEntity* pEntity, int eOwn, int eIncoming) {
  g_ErrorManager.TraceMessagef(TT_Warning, "SHOULD NEVER HAPPEN: %s has %s collision and can't handle incoming %s",
                               pEntity->GetName(), GetPrimitiveTypeName(eOwn), GetPrimitiveTypeName(eIncoming));
  return false;
}

// Gives null as soon as one link of the chain is null, and GetGroundPlane then treats that as no
// ground.
EDomain* ActiveDomain() {
  ESceneManager* pManager = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EScene* pScene = pManager ? pManager->GetCurrentScene() : nullptr;
  return pScene ? pScene->ActiveDomain() : nullptr;
}

}  // namespace meshentitycollide

// On true, t is the fraction of the way from a to b at which the line enters the sphere. It steps
// back from the closest point u by half the chord: with a at 0, b at 10 on x, centre (5, 3, 0) and
// radius 5, d is 3, u is 0.5, half the chord is 4, so t = 0.5 - 4/10 = 0.1. Read t only on true,
// as it can be written before a false return.
bool EMeshEntity::SphereLineCollision(const ESphere& s, const EVec3& a, const EVec3& b, float& t) {
  float u = 0.0f;
  const float d = TWMath::Distance(s.centre, ELine3(a, b, TagPOINTS()), &u);
  // A closest point at or behind the start means the path is leaving the sphere, so a start inside
  // it that moves outward is no hit.
  if (d > s.radius || u <= 0.0f) return false;
  const float L = (b - a).Length();
  if (L <= 0.0f) return false;
  // A start inside the sphere that still moves toward its centre would give a negative entry, so
  // it is held at 0: contact at once.
  t = std::max(0.0f, u - sqrtf(std::max(s.radius * s.radius - d * d, 0.0f)) / L);
  return t <= 1.0f;
}

// A moving sphere meets a resting one exactly when its centre comes within the sum of the radii,
// so the moving one shrinks to a point and the other grows by r.
bool EMeshEntity::SphereSweptSphereCollision(const ESphere& s, const EVec3& a, const EVec3& b, float r, float& t) {
  return SphereLineCollision(ESphere(s.centre, s.radius + r), a, b, t);
}

// Picks the test by the query's source type first and by this entity's own type second. The loop
// runs at most twice: a triangle source is rewritten as a sphere and goes round again, and every
// branch of the sphere case returns.
bool EMeshEntity::CheckForCollision(ECollide& query) {
  EPhysics* m_pPhysics = GetPhysics();
  EASSERT(m_pPhysics);
  const int eOwn = m_pPhysics->GetCollisionType();
  for (;;) {
    switch (query.eSrcType) {
      case CPT_OneSphere: {
        bool bHit = false;
        switch (eOwn) {
          case CPT_OneSphere:
          case CPT_Spheres:
          case CPT_Spheres_ModelSpace:
            bHit = CheckForCollision_Sphere(query);
            break;
          case CPT_Triangles:
            bHit = m_pMesh && m_pMesh->CheckForCollision(query);
            break;
          default:
            return meshentitycollide::TraceUnhandled(this, eOwn, query.eSrcType);
        }
        // Needed for the mesh route; the sphere route has already set the entity itself.
        if (bHit) query.pEntity = this;
        return bHit;
      }
      case CPT_None:
        g_ErrorManager.TraceMessagef(TT_Warning, "%s has no feel geometry or spheres, and should not be COLLIDEE",
                                     GetName());
        return false;
      case CPT_Triangles: {
        // The querying mesh is handled as one sphere around its collision
        // geometry from now on.
        EEntity* pQuerier = query.pCollider;
        // The type check must come before the cast below, and the physics object is needed to
        // store the sphere.
        if (!pQuerier || !pQuerier->IsMeshEntity() || !pQuerier->GetPhysics())
          return meshentitycollide::TraceUnhandled(this, eOwn, query.eSrcType);
        EMesh* pMesh = static_cast<EMeshEntity*>(pQuerier)->GetMesh();
        EModel* pModel = pMesh ? pMesh->GetModel() : nullptr;
        if (!pModel || !pModel->m_pCollisionTree) return meshentitycollide::TraceUnhandled(this, eOwn, query.eSrcType);
        ESphere sphere(pModel->m_pCollisionTree->GetBoundingBox());
        const float fCentre = sphere.centre.Length();
        // When the model's origin lies inside the sphere, a larger one centred on the origin
        // replaces it and still contains it: centre distance 1 and radius 3 become radius 4.
        if (fCentre < sphere.radius) sphere = ESphere(EVec3(0.0f, 0.0f, 0.0f), fCentre + sphere.radius);
        pQuerier->GetPhysics()->SetCollision(&sphere, 1);
        // Sends the next pass into the sphere case. The caller's query keeps this type and radius
        // after the return.
        query.eSrcType = CPT_OneSphere;
        query.fRadius = sphere.radius;
        break;
      }
      default:
        return meshentitycollide::TraceUnhandled(this, eOwn, query.eSrcType);
    }
  }
}

// An overlap query stops at the first sphere by index that it meets and fills in no length, normal
// or plane. A sweep tries the spheres in turn, keeps the earliest contact and rewrites the query
// to end there.
bool EMeshEntity::CheckForCollision_Sphere(ECollide& query) {
  EPhysics* pPhysics = GetPhysics();
  const int nSpheres = pPhysics->GetNumCollideSpheres();
  g_CollideStats.nSphereTests += (uint32_t)nSpheres;
  EASSERT(query.eSrcType == CPT_OneSphere);

  if (query.dwFlags & meshentitycollide::kQUERY_OVERLAP) {
    for (int i = 0; i < nSpheres; ++i) {
      const ESphere s = pPhysics->GetTransformedCollideSphere(i);
      const float fReach = query.fRadius + s.radius;
      // Comparing squares avoids a root. Spheres that just touch do not overlap: radii 1 and 2 at
      // distance 3 give 9 < 9, which is false.
      if (TWMath::SqrDistance(query.vStart, s.centre) < fReach * fReach) {
        query.eCollisionType = meshentitycollide::kHIT_SPHERE;
        query.iSrcPrimitive = 0;
        query.iDstPrimitive = i;
        query.pEntity = this;
        return true;
      }
    }
    return false;
  }

  // Accepted times go no higher than 1, so the first hit found replaces this start value.
  float fBest = meshentitycollide::kNO_HIT_TIME;
  int iBest = -1;
  EVec3 vCentre(0.0f, 0.0f, 0.0f);
  // Most spheres a query meets lie far from its path: the look at the
  // path's box answers them without the exact test, only where the exact
  // test is certain to miss.
  const sweepreach::Segment path(query.vStart, query.vEnd);
  if (path.Empty()) return false;
  for (int i = 0; i < nSpheres; ++i) {
    const ESphere s = pPhysics->GetTransformedCollideSphere(i);
    // Uses the same summed radius as the exact test, so both judge the same reach.
    if (path.OutOfReach(s.centre, s.radius + query.fRadius)) continue;
    float t = 0.0f;
    // With equal times the sphere of lower index stays.
    if (SphereSweptSphereCollision(s, query.vStart, query.vEnd, query.fRadius, t) && t < fBest) {
      fBest = t;
      iBest = i;
      vCentre = s.centre;
    }
  }
  if (iBest < 0) return false;
  query.pEntity = this;
  query.eCollisionType = meshentitycollide::kHIT_SPHERE;
  query.iDstPrimitive = iBest;
  // Must be taken before vEnd is overwritten on the next line, since it measures the full path. A
  // path of 10 with a best time of 0.1 gives 1.
  query.fLength = (query.vEnd - query.vStart).Length() * fBest;
  query.vEnd = query.vStart + query.vDir * query.fLength;
  // vEnd is now the moving sphere's centre at contact, so the normal points from the struck sphere
  // toward the querier.
  EVec3 vNormal = query.vEnd - vCentre;
  vNormal.Normalize();
  query.vNormal = vNormal;
  query.vPlaneNormal = vNormal;
  // The plane passes through the point one query radius beyond the stopped centre along the path:
  // a length of 1 and a radius of 2 put it 3 from vStart.
  query.HitPlane = EPlane(vNormal, query.vStart + query.vDir * (query.fLength + query.fRadius));
  query.dwSurfaceFlags = 0;
  return true;
}

// The first call in a frame runs the query and later calls reuse its answer, even if the entity
// has moved meanwhile. On false, out is left untouched.
bool EMeshEntity::GetGroundPlane(EPlane& out) {
  const int iFrame = AppClock() ? AppClock()->m_iFrameCount : 0;
  if (m_iGroundPlaneFrame != iFrame) {
    const EVec3 vUp = GetPhysics() ? GetPhysics()->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
    const EVec3 vPos = GetPosition();
    ECollide query(nullptr);
    query.pIgnore = this;
    query.fRadius = 1.0f;
    query.dwFlags |= meshentitycollide::kGROUND_QUERY_FLAGS;
    // With up along y and a position at height 10, the segment runs from 15 down to -990.
    query.InitSegment(vPos + vUp * meshentitycollide::kGROUND_ABOVE, vPos - vUp * meshentitycollide::kGROUND_BELOW);
    EDomain* pDomain = meshentitycollide::ActiveDomain();
    ECollisionManager* pCM = pDomain ? pDomain->GetCollisionManager() : nullptr;
    bool bValid = false;
    // The plane is read only after a hit. A dot product of 0.3 lets the normal lean about 72
    // degrees from up.
    if (pCM && pCM->CheckCollision(query) && query.HitPlane.n.Dot(vUp) >= meshentitycollide::kGROUND_MIN_UP) {
      m_GroundPlane = query.HitPlane;
      bValid = true;
    }
    // A miss is stored too, so a frame without ground does not repeat the query. The old plane
    // stays in its field, and the cleared flag keeps it from being handed out.
    SetMEFlag(kMEFLAG_GroundPlaneValid, bValid);
    m_iGroundPlaneFrame = iFrame;
  }
  if (m_byMEFlags & kMEFLAG_GroundPlaneValid) out = m_GroundPlane;
  return (m_byMEFlags & kMEFLAG_GroundPlaneValid) != 0;
}

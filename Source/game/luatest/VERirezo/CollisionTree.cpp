/*
 * Loads a triangle mesh and its octree from a stream, then answers sweeps, rays, overlap,
 * containment and neighbour queries against it. A collision or gather query takes a fresh stamp,
 * and the octree offers runs of polygon indices to a walk callback, which filters them by surface
 * and group masks. The nearest hit builds up in an EPolyCapsuleCheckInfo and passes through
 * ECollisionTreeHit into the caller's ECollide. The stamps live in the polygons themselves, so
 * these queries write to the tree and two of them must not overlap on one tree. Without an octree,
 * queries find nothing.
 */
#include "VERirezo/CollisionTree.h"

#include <cmath>
#include <cstring>

#include "TWMath/Intersect.h"
#include "TWMath/Matrix.h"
#include "TWMath/Octree.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionQuery.h"

namespace collisiontree {

// The index is the bit number: 0x400 is bit 10, kSurfacePhysical. Bits without a name hold null,
// and GetSurfaceFlagName hands that null to its caller.
const char* const s_apFlagNames[32] = {
    "kSurfaceHang", "kSurfaceClimb", "kSurfaceClimbUDRL", "kSurfaceCantilever", "kSurfacePole",
    "kSurfaceTightrope", "kSurfaceSlippery", "kSurfaceGrippy", "kSurfacePipe", "kSurfaceUNUSED2",
    "kSurfacePhysical", "kSurfaceVisibility", "kSurfaceCamera", "kSurfaceRailSlide", "kSurfaceWater",
    "kSurfaceDoubleSided", "kSurfaceGravity", "kSurfaceNav", "kSurfaceNonManifold", "kSurfaceTerrain",
    nullptr, nullptr, nullptr, nullptr, "kSurfaceMaterial", nullptr, nullptr, nullptr, "kSurfaceTrigger",
    nullptr, nullptr, nullptr};

// The order GetNextSurfaceFlag steps through. An entry may cover several bits, such as 0xF0000000,
// and sharing one bit with it is enough to match.
const uint32_t s_aFlagCycle[16] = {0x1,  0xF0000000, 0x0F000000, 0x80,   0x40,    0x2,     0x4,    0x8,
                                   0x10, 0x100,      0x20,       0x2000, 0x20000, 0x40000, 0x8000, 0x80000};

const float kORDERED_RAY_LENGTH = 1000.0f;
// Both polygon layouts take 20 bytes: the old one is three 32-bit indices, flags and nav word; the
// newer one is flags, three 16-bit indices, a 16-bit stamp, the inverse normal length and the nav
// word.
const unsigned kPOLY_RECORD_SIZE = 20;
const unsigned kVERT_RECORD_SIZE = 12;

// Query surface mask from collide flags.
uint32_t SurfaceMaskFor(uint32_t dwCollideFlags) {
  // Collide flags that name none of these three kinds give a zero mask, and a query with a zero
  // mask skips every triangle.
  uint32_t dwMask = 0;
  if (dwCollideFlags & kCOLLIDEFLAG_Physical) dwMask |= kSurfacePhysical;
  if (dwCollideFlags & kCOLLIDEFLAG_Camera) dwMask |= kSurfaceCamera;
  if (dwCollideFlags & kCOLLIDEFLAG_Terrain) dwMask |= kSurfaceTerrain;
  return dwMask;
}

// A count read from the stream for records of size bytes each: false when
// the records cannot all be in what the stream has left.
bool ReadCount(EStream& s, unsigned size, uint32_t& n) {
  uint8_t b[4] = {0, 0, 0, 0};
  s.Read(b, 1, 4);
  if (s.Err()) return false;
  n = GetLE32(b);
  // The product is formed in 64 bits because it could wrap in 32: 0x10000000 records of 20 bytes
  // would come out as 0x40000000 and look plausible. The limit also lets callers cast the count to
  // int.
  if ((uint64_t)n * size > 0x7FFFFFFFull) return false;
  unsigned nBytes = n * size;
  return s.BoundLength(nBytes) == nBytes && !s.Err();
}

// A tree hit into a query record: the hit fields, and the motion cut at the hit.
void CopyTreeHit(ECollide& c, const ECollisionTreeHit& th) {
  // The tree knows nothing of entities, so a hit from an earlier test must not leave its entity
  // behind.
  c.pEntity = nullptr;
  c.HitPlane = th.HitPlane;
  c.dwSurfaceFlags = th.dwSurfaceFlags;
  c.iDstPrimitive = th.iPoly;
  c.iSubPrimitive = (int)th.iSubPrimitive;
  // fTime is a share of the current motion, so the length has to be scaled before vEnd is rebuilt
  // from it. A length of 10 with a hit at 0.25 becomes 2.5, and vEnd lies 2.5 along vDir from
  // vStart.
  c.fLength *= th.fTime;
  c.vEnd = c.vStart + c.vDir * c.fLength;
  c.eCollisionType = th.dwKind == kPOLYHIT_Vertex ? CCT_Vertex : th.dwKind == kPOLYHIT_Edge ? CCT_EdgeInterior
                                                                                           : CCT_TriInterior;
  c.vNormal = th.vNormal;
  c.fDepth = th.fDepth;
  c.vPlaneNormal = th.HitPlane.n;
}

}  // namespace collisiontree

// The lowest set bit wins: 0x1400 has bits 10 and 12 set and gives the name of bit 10.
const char* GetSurfaceFlagName(uint32_t dwFlags) {
  for (int i = 0; i < 32; i++)
    if (dwFlags & (1u << i)) return collisiontree::s_apFlagNames[i];
  return "Unknown flag";
}

// Table order decides when several entries match: 0x3 meets 0x1 first and returns 0xF0000000. The
// last entry, 0x80000, wraps round to 0x1, and flags that match nothing also start the cycle at
// 0x1.
uint32_t GetNextSurfaceFlag(uint32_t dwFlags) {
  for (int i = 0; i < 16; i++)
    if (collisiontree::s_aFlagCycle[i] & dwFlags) return collisiontree::s_aFlagCycle[(i + 1) % 16];
  return collisiontree::s_aFlagCycle[0];
}

// --- Check info -----------------------------------------------------------

void EPolyCapsuleCheckInfo::InitFor(const EVec3& vStart, const EVec3& vEnd, float fRadius, uint32_t dwCollideFlags,
                                    float fDepth) {
  m_fRadius = fRadius;
  m_bTwoSided = (dwCollideFlags & kCOLLIDEFLAG_NoBackfaceCull) != 0;
  m_bPositionOnly = (dwCollideFlags & kCOLLIDEFLAG_CheckPosition) != 0;
  m_bReportDepth = (dwCollideFlags & kCOLLIDEFLAG_ReportDepth) != 0;
  // A depth passed in matters only to a position check, where a nonzero value limits the depths
  // accepted; a sweep starts from zero.
  m_fDepth = m_bPositionOnly ? fDepth : 0.0f;
  // For a sweep this is the nearest hit time so far, beginning at the full motion and shrinking as
  // hits are taken. A position check has no motion, so its time stays at 0.
  m_fTime = m_bPositionOnly ? 0.0f : 1.0f;
  m_dwResult = 0;
  m_fEdgeFraction = 0.0f;
  m_Seg = EFastSeg3(vStart, vEnd, TagPOINTS());
  m_vDir = vEnd - vStart;
}

// --- Tree -------------------------------------------------------------------

int ECollisionTree::sm_iGlobalVertCount = 0;
int ECollisionTree::sm_iGlobalPolyCount = 0;
int ECollisionTree::sm_iGlobalNodeCount = 0;
int ECollisionTree::sm_iGlobalLeafCount = 0;
int ECollisionTree::sm_iGlobalPrimitiveCount = 0;
int ECollisionTree::sm_iGlobalCameraPolyCount = 0;
int ECollisionTree::sm_iGlobalTerrainPolyCount = 0;

ECollisionTree::ECollisionTree()
    : m_nQueryCount(0), m_aPolys(kMEMTYPE_Collision), m_aVerts(kMEMTYPE_Collision), m_pOctree(nullptr),
      m_Bounds(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f)), m_iNonManifoldPoly(-1), m_bCounted(false) {}

ECollisionTree::~ECollisionTree() { Clear(); }

void ECollisionTree::Clear() {
  // The counts must be taken back while the arrays and the octree still exist, since AddStats
  // reads its numbers from them. m_bCounted keeps a tree that never finished loading from being
  // subtracted.
  if (m_bCounted) AddStats(-1);
  m_bCounted = false;
  delete m_pOctree;
  m_pOctree = nullptr;
  m_aPolys.Empty();
  m_aVerts.Empty();
  m_Bounds = EBox3(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f));
  m_iNonManifoldPoly = -1;
}

// Adds this tree's share to the global totals with 1 and removes it with -1. The two calls balance
// only if the polygons, their flags and the octree did not change in between.
void ECollisionTree::AddStats(int iSign) {
  sm_iGlobalVertCount += iSign * m_aVerts.Num();
  sm_iGlobalPolyCount += iSign * m_aPolys.Num();
  if (m_pOctree) {
    sm_iGlobalNodeCount += iSign * (int)m_pOctree->GetNodeCount();
    sm_iGlobalLeafCount += iSign * (int)m_pOctree->GetLeafCount();
    sm_iGlobalPrimitiveCount += iSign * (int)m_pOctree->GetIndexCount();
  }
  for (int i = 0; i < m_aPolys.Num(); i++) {
    uint32_t dwFlags = m_aPolys[i].m_dwFlags;
    // Found only while adding; with several such polygons the last one is kept, and -1 means there
    // is none.
    if (iSign > 0 && (dwFlags & kSurfaceNonManifold)) m_iNonManifoldPoly = i;
    if (dwFlags & kSurfaceCamera) sm_iGlobalCameraPolyCount += iSign;
    if (dwFlags & kSurfaceTerrain) sm_iGlobalTerrainPolyCount += iSign;
  }
}

// Stream order is polygon count and records, vertex count and records, octree, then bounds. With
// no polygons the vertices and octree are absent and only the bounds follow, which still counts as
// success. Any failure leaves the tree empty.
bool ECollisionTree::Read(EStream& s, uint32_t) {
  Clear();
  const unsigned version = s.GetVersion();
  bool bOk = true;
  uint32_t n = 0;
  if (!collisiontree::ReadCount(s, collisiontree::kPOLY_RECORD_SIZE, n)) bOk = false;

  if (bOk && n > 0) {
    // Polygon records first; the vertex count follows them.
    uint8_t* pRaw = (uint8_t*)malloc((size_t)n * collisiontree::kPOLY_RECORD_SIZE);
    // The polygon records stay raw until the vertices are in, because checking an index needs the
    // vertex count, and the old layout needs positions to work out normal lengths.
    bOk = pRaw != nullptr;
    if (bOk) s.Read(pRaw, collisiontree::kPOLY_RECORD_SIZE, n);
    uint32_t m = 0;
    if (bOk) bOk = !s.Err() && collisiontree::ReadCount(s, collisiontree::kVERT_RECORD_SIZE, m);
    if (bOk) {
      m_aVerts.Add((int)m, true);
      for (uint32_t i = 0; i < m && bOk; i++) {
        uint8_t b[12];
        s.Read(b, 1, 12);
        m_aVerts[(int)i] = EVec3(GetLEFloat(b), GetLEFloat(b + 4), GetLEFloat(b + 8));
      }
      bOk = !s.Err();
    }
    if (bOk) {
      m_aPolys.Add((int)n, true);
      const bool bOld = version < kFIRST_NEW_POLY_VERSION;
      for (uint32_t i = 0; i < n && bOk; i++) {
        const uint8_t* p = pRaw + (size_t)i * collisiontree::kPOLY_RECORD_SIZE;
        ECollisionPoly2& poly = m_aPolys[(int)i];
        if (bOld) {
          for (int iVert = 0; iVert < 3; iVert++) {
            uint32_t idx = GetLE32(p + 4 * iVert);
            // The check comes before the index is narrowed to 16 bits; otherwise 0x10003 would
            // turn into 3 and pass as a valid vertex.
            if (idx >= 0x10000 || idx >= m) bOk = false;
            poly.m_aVertIndex[iVert] = (uint16_t)idx;
          }
          poly.m_dwFlags = GetLE32(p + 12);
          poly.SetNavWord(GetLE32(p + 16));
          poly.m_nStamp = 0;
          // Stops before the indices are used on m_aVerts below, as a bad one would read outside
          // the array.
          if (!bOk) break;
          const uint16_t* v = poly.m_aVertIndex;
          // A repeated corner gives a zero cross product, so the division below cannot be done.
          // The polygon keeps its place, so octree indices stay right, but loses its physical and
          // camera flags and gets a harmless length factor.
          if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
            const char* pName = s.GetName();
            g_ErrorManager.TraceMessagef(TT_Warning, "Degenerate collision poly %d (%s)", (int)i,
                                         pName ? pName : "");
            poly.m_dwFlags &= ~(kSurfacePhysical | kSurfaceCamera);
            poly.m_fInvNormalLength = 1.0f;
          } else {
            const EVec3& p0 = m_aVerts[v[0]];
            // The order of the edges must match GetTriNormal and GetTri, which multiply the same
            // cross product by this stored factor to get a unit normal.
            EVec3 vCross = (m_aVerts[v[2]] - p0).Cross(m_aVerts[v[1]] - p0);
            poly.m_fInvNormalLength = 1.0f / std::sqrt(vCross.Dot(vCross));
          }
        } else {
          poly.m_dwFlags = GetLE32(p);
          for (int iVert = 0; iVert < 3; iVert++) {
            poly.m_aVertIndex[iVert] = GetLE16(p + 4 + 2 * iVert);
            if (poly.m_aVertIndex[iVert] >= m) bOk = false;
          }
          poly.m_nStamp = GetLE16(p + 10);
          poly.m_fInvNormalLength = GetLEFloat(p + 12);
          poly.SetNavWord(GetLE32(p + 16));
        }
      }
    }
    free(pRaw);

    if (bOk) {
      m_pOctree = new EOctree(kMEMTYPE_Collision);
      // The octree belongs to the tree from here on, so if the read fails the Clear below frees
      // it.
      bOk = m_pOctree->Read(s, 0, version) && m_pOctree->GetNodeCount() > 0;
      // Every listed primitive must name a polygon.
      if (bOk) {
        // The walks index m_aPolys with these values without checking them again, so a bad one has
        // to be refused here.
        const int32_t* pIdx = m_pOctree->GetIndices();
        for (unsigned i = 0; i < m_pOctree->GetIndexCount() && bOk; i++)
          if (pIdx[i] < 0 || (uint32_t)pIdx[i] >= n) bOk = false;
      }
    }
  }

  if (bOk) {
    uint8_t b[24];
    s.Read(b, 1, 24);
    bOk = !s.Err();
    if (bOk)
      m_Bounds = EBox3(EVec3(GetLEFloat(b), GetLEFloat(b + 4), GetLEFloat(b + 8)),
                       EVec3(GetLEFloat(b + 12), GetLEFloat(b + 16), GetLEFloat(b + 20)));
  }

  if (!bOk) {
    // Drops whatever was loaded before the failure. m_bCounted is still false, so the global
    // totals are left alone.
    Clear();
    const char* pName = s.GetName();
    g_ErrorManager.TraceMessagef(TT_Warning, "Collision tree damaged (%s)", pName ? pName : "");
    return false;
  }
  AddStats(1);
  m_bCounted = true;
  return true;
}

// Gives the mark by which a query knows the polygons it has already met, as a polygon can be
// listed in several leaves. Zero is not handed out: when the low 16 bits wrap, after 0xFFFF, the
// polygon stamps are cleared and the next value, 1, is used. Without the clearing, marks left from
// the previous round could make a query skip polygons it never tested.
uint16_t ECollisionTree::NextStamp() {
  uint16_t nStamp = (uint16_t)++m_nQueryCount;
  if (nStamp == 0) {
    for (int i = 0; i < m_aPolys.Num(); i++) m_aPolys[i].m_nStamp = 0;
    nStamp = (uint16_t)++m_nQueryCount;
  }
  return nStamp;
}

ETri3 ECollisionTree::GetTri(int i) const {
  const ECollisionPoly2& poly = m_aPolys[i];
  return ETri3(m_aVerts[poly.m_aVertIndex[0]], m_aVerts[poly.m_aVertIndex[1]], m_aVerts[poly.m_aVertIndex[2]]);
}

// With corners (0,0,0), (1,0,0) and (0,1,0) the cross product is (0,1,0) x (1,0,0), so the normal
// is (0,0,-1). Swapping the edges would flip every normal.
EVec3 ECollisionTree::GetTriNormal(int i) const {
  ETri3 tri = GetTri(i);
  return (tri.p2 - tri.p0).Cross(tri.p1 - tri.p0) * m_aPolys[i].m_fInvNormalLength;
}

void ECollisionTree::GetTri(int i, ETri3& tri, EPlane& plane) const {
  tri = GetTri(i);
  EVec3 n = (tri.p2 - tri.p0).Cross(tri.p1 - tri.p0) * m_aPolys[i].m_fInvNormalLength;
  plane = EPlane(n, tri.p0);
}

// --- Capsule query ------------------------------------------------------------

struct ECollisionTree::CapsuleWalk {
  EPolyCapsuleCheckInfo m_Info;
  int m_iBest;
  uint16_t m_nStamp;
  uint32_t m_dwSurfaceMask;
  uint32_t m_nGroupMask;
  bool m_bHit;
  ECollisionTree* m_pTree;
  const int32_t* m_pIndices;
  int m_nTested;
  int m_nLeaves;

  // Tests the listed triangles; false ends the walk.
  bool VisitRun(unsigned nFirst, unsigned nCount) {
    m_nLeaves++;
    for (unsigned k = 0; k < nCount; k++) {
      int iPoly = m_pIndices[nFirst + k];
      ECollisionPoly2& poly = m_pTree->m_aPolys[iPoly];
      if (poly.m_nStamp == m_nStamp || !(poly.m_dwFlags & m_dwSurfaceMask) ||
          !(SurfaceFlagsToGroupFlags(poly.m_dwFlags) & m_nGroupMask))
        continue;
      // Marked before the test, so a polygon that misses is not tested again from another leaf.
      poly.m_nStamp = m_nStamp;
      m_nTested++;
      if (m_pTree->CheckForNearerCollision(m_Info, iPoly, m_bHit)) {
        m_iBest = iPoly;
        m_bHit = true;
        if (m_Info.HitEndsSearch()) return false;
      }
    }
    return true;
  }

  static bool LeafCB(const ESSECube*, void* pUser, unsigned nFirst, unsigned nCount, unsigned) {
    return static_cast<CapsuleWalk*>(pUser)->VisitRun(nFirst, nCount);
  }
  static bool SortedCB(const ESSECube*, void* pUser, unsigned nFirst, unsigned nCount, unsigned, float t) {
    CapsuleWalk* w = static_cast<CapsuleWalk*>(pUser);
    if (!w->VisitRun(nFirst, nCount)) return false;
    // Leaves come in order along the ray, so once a leaf's t reaches the best hit time no later
    // leaf can hold a nearer hit. With a hit at 0.3, a leaf at 0.4 ends the walk.
    return t < w->m_Info.m_fTime;
  }
};

// Tests one polygon and on a hit writes the hit code and time into info. A sphere at rest is
// tested for overlap, a moving sphere is swept, and a zero radius is cast as a ray.
bool ECollisionTree::CheckForCollision(EPolyCapsuleCheckInfo& info, int iPoly) const {
  ETri3 tri;
  EPlane plane;
  GetTri(iPoly, tri, plane);
  const bool bTwoSided = info.m_bTwoSided || (m_aPolys[iPoly].m_dwFlags & kSurfaceDoubleSided);
  uint32_t dwCode = 0;
  if (info.m_fRadius != 0.0f && info.m_bPositionOnly) {
    if (!TWMath::TestIntersection(tri, ESphere(info.GetStart(), info.m_fRadius))) return false;
    if (info.m_bReportDepth) {
      // Depth is the radius less the distance to the polygon's plane: radius 5 at distance 3 gives
      // 2. For two-sided polygons the side does not matter, so the sign is dropped.
      float d = TWMath::Distance(info.GetStart(), plane);
      if (bTwoSided) d = std::fabs(d);
      float fDepth = info.m_fRadius - d;
      // A nonzero held depth is an upper limit: with 2 held, a polygon at depth 3 is refused,
      // while one at 1.5 is taken and becomes the new limit. Zero means no limit yet.
      if (info.m_fDepth != 0.0f && fDepth > info.m_fDepth) return false;
      info.m_fDepth = fDepth;
    }
    dwCode = kPOLYHIT_Face;
  } else if (info.m_fRadius != 0.0f) {
    float s = 0.0f;
    dwCode = (uint32_t)TWMath::FindIntersection(info.GetFullSeg(), info.m_fRadius, tri, plane, bTwoSided,
                                                info.m_fTime, s);
    if (dwCode) info.m_fEdgeFraction = s;
  } else {
    // The best time so far bounds the ray, and t goes into info only on a hit.
    float t = info.m_fTime;
    dwCode = (uint32_t)(bTwoSided ? TWMath::FindIntersection(info.GetStart(), info.GetDir(), info.m_fTime, tri, t)
                                  : TWMath::FindIntersectionCullBackfacing(info.GetStart(), info.GetDir(),
                                                                           info.m_fTime, tri, t));
    if (dwCode) info.m_fTime = t;
  }
  if (!dwCode) return false;
  info.m_dwResult = dwCode;
  return true;
}

bool ECollisionTree::CheckForNearerCollision(EPolyCapsuleCheckInfo& info, int iPoly, bool bHolding) const {
  // The first hit is taken as it is, even at time 1, which would fail a strict comparison with the
  // starting time. Position checks also go straight through, because their time is always 0 and no
  // hit could be earlier than another.
  if (!bHolding || info.m_bPositionOnly) return CheckForCollision(info, iPoly);
  const float fTime = info.m_fTime;
  const uint32_t dwResult = info.m_dwResult;
  const float fEdgeFraction = info.m_fEdgeFraction;
  if (!CheckForCollision(info, iPoly)) return false;
  if (info.m_fTime < fTime) return true;
  // CheckForCollision has already overwritten the held hit, so a tie or a later hit must put all
  // three values back together. Equal times therefore keep the polygon found first.
  info.m_fTime = fTime;
  info.m_dwResult = dwResult;
  info.m_fEdgeFraction = fEdgeFraction;
  return false;
}

bool ECollisionTree::CheckForCollision(const EVec3& vStart, const EVec3& vEnd, float fRadius, uint32_t dwCollideFlags,
                                       uint32_t nGroupMask, ECollisionTreeHit* pHit, float fDepth) {
  if (!m_pOctree) return false;
  EFastSeg3 seg(vStart, vEnd, TagPOINTS());
  // A cheap refusal before a stamp is spent and the octree is walked.
  if (!TWMath::TestIntersection(seg, fRadius, m_Bounds)) return false;

  CapsuleWalk w;
  w.m_Info.InitFor(vStart, vEnd, fRadius, dwCollideFlags, fDepth);
  w.m_iBest = -1;
  w.m_nStamp = NextStamp();
  w.m_dwSurfaceMask = collisiontree::SurfaceMaskFor(dwCollideFlags);
  w.m_nGroupMask = nGroupMask;
  w.m_bHit = false;
  w.m_pTree = this;
  w.m_pIndices = m_pOctree->GetIndices();
  w.m_nTested = 0;
  w.m_nLeaves = 0;

  EBox3 bounds(vStart.Min(vEnd), vStart.Max(vEnd));
  // The box covers the whole sweep: from x = 2 to x = 6 with radius 1 it spans 1 to 7.
  bounds = bounds.GetInflatedBox(fRadius);
  // A long ray would have a huge box touching many leaves, so it is walked in order and can stop
  // early. SortedWalk is given no radius, so swept spheres use the box walk whatever their length.
  if (fRadius == 0.0f && w.m_Info.GetDir().Length() > collisiontree::kORDERED_RAY_LENGTH)
    m_pOctree->SortedWalk(&CapsuleWalk::SortedCB, &w, vStart, vEnd);
  else
    m_pOctree->Walk(nullptr, &CapsuleWalk::LeafCB, &w, &bounds);

  if (w.m_bHit && pHit) CopyResults(*pHit, w.m_Info, w.m_iBest);
  return w.m_bHit;
}

// Turns the best state of a walk into a hit record. The low-level code is split into a kind and a
// feature number, which names the corner or edge for vertex and edge hits. The optional matrix is
// applied last, so everything before it works in tree space.
void ECollisionTree::CopyResults(ECollisionTreeHit& hit, const EPolyCapsuleCheckInfo& info, int iPoly,
                                 const EMat4* pMatrix) const {
  ETri3 tri;
  EPlane plane;
  GetTri(iPoly, tri, plane);
  hit.HitPlane = plane;
  hit.dwSurfaceFlags = m_aPolys[iPoly].m_dwFlags;
  hit.iPoly = iPoly;
  hit.iSubPrimitive = info.m_dwResult & kPOLYHIT_FeatureMask;
  hit.dwKind = info.m_dwResult & kPOLYHIT_KindMask;
  hit.fTime = info.m_fTime;
  hit.vEnd = info.GetEnd();
  const EVec3* aCorner[3] = {&tri.p0, &tri.p1, &tri.p2};
  switch (hit.dwKind) {
    case kPOLYHIT_Vertex:
      hit.vNormal = (info.GetEnd() - *aCorner[hit.iSubPrimitive % 3]).SafeGetNormal();
      break;
    case kPOLYHIT_Edge: {
      unsigned e = hit.iSubPrimitive % 3;
      // Edge e runs from corner e to the next one, and edge 2 wraps back to corner 0. A fraction
      // of 0.25 gives three quarters of the first corner plus one quarter of the second.
      EVec3 vPoint = *aCorner[e] * (1.0f - info.m_fEdgeFraction) + *aCorner[(e + 1) % 3] * info.m_fEdgeFraction;
      hit.vNormal = (info.GetEnd() - vPoint).SafeGetNormal();
      break;
    }
    case kPOLYHIT_Face:
      hit.vNormal = plane.n;
      // Feature 1 of a face hit turns the normal round, except for a two-sided ray, which keeps
      // the polygon's own normal. HitPlane is not turned in either case.
      if (hit.iSubPrimitive == 1 && !(info.m_fRadius == 0.0f && info.m_bTwoSided)) hit.vNormal = -plane.n;
      break;
    default:
      g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "false", true);
      break;
  }
  // A depth of -1 tells the caller that none was asked for.
  hit.fDepth = info.m_bReportDepth ? info.m_fDepth : -1.0f;
  if (pMatrix) {
    hit.HitPlane = pMatrix->Transform(hit.HitPlane);
    hit.vNormal = pMatrix->Mul3Vec3(hit.vNormal);
    hit.vEnd = pMatrix->MulVec3(hit.vEnd);
  }
}

void ECollisionTree::CopyResults(ECollide& hit, const EPolyCapsuleCheckInfo& info, int iPoly,
                                 const EMat4* pMatrix) const {
  ECollisionTreeHit th;
  CopyResults(th, info, iPoly, pMatrix);
  collisiontree::CopyTreeHit(hit, th);
}

// A miss leaves the record untouched. A hit shortens its motion, so the same record can be tried
// on another tree with only the remaining distance. The push-back comes last because it adjusts
// the end point that the copy has just written.
bool ECollisionTree::CheckForCollision(ECollide* pHit, uint32_t nGroupMask) {
  ECollisionTreeHit th;
  if (!CheckForCollision(pHit->vStart, pHit->vEnd, pHit->fRadius, pHit->dwFlags, nGroupMask, &th, pHit->fDepth))
    return false;
  collisiontree::CopyTreeHit(*pHit, th);
  pHit->ApplyPushDist();
  return true;
}

// --- Containment, gather, adjacency --------------------------------------------

bool ECollisionTree::CheckForContainment(const EVec3& p, bool bInvert, uint32_t nGroupMask) {
  if (!m_pOctree) return false;
  const float aDist[6] = {p.x - m_Bounds.vMin.x, p.y - m_Bounds.vMin.y, p.z - m_Bounds.vMin.z,
                          m_Bounds.vMax.x - p.x, m_Bounds.vMax.y - p.y, m_Bounds.vMax.z - p.z};
  const EVec3 aDir[6] = {EVec3(-1, 0, 0), EVec3(0, -1, 0), EVec3(0, 0, -1),
                         EVec3(1, 0, 0),  EVec3(0, 1, 0),  EVec3(0, 0, 1)};
  int iBest = 0;
  for (int i = 1; i < 6; i++)
    if (aDist[i] < aDist[iBest]) iBest = i;
  // A point outside the bounds gives false whatever bInvert says, and so does a ray that meets no
  // surface.
  if (aDist[iBest] < 0.0f) return false;
  ECollisionTreeHit hit;
  const EVec3 vEnd = p + aDir[iBest] * (aDist[iBest] + 1.0f);
  if (!CheckForCollision(p, vEnd, 0.0f, kCOLLIDEFLAG_Physical | kCOLLIDEFLAG_Camera | kCOLLIDEFLAG_NoBackfaceCull,
                         nGroupMask, &hit))
    return false;
  // Inside means that the first polygon faces back towards p. The cast ignores which way polygons
  // face, so both answers can be seen.
  bool bInside = hit.HitPlane.n.Dot(aDir[iBest]) < 0.0f;
  return bInvert ? !bInside : bInside;
}

// State of one gather walk. It collects every match, so there is no best hit and the callback
// never ends the walk early.
struct ECollisionTree::SphereWalk {
  EMemStack* m_pStack;
  uint32_t m_dwSurfaceMask;
  uint32_t m_nGroupMask;
  ECollisionTree* m_pTree;
  const int32_t* m_pIndices;
  ESphere m_Sphere;
  uint16_t m_nStamp;
  int m_nCount;

  static bool LeafCB(const ESSECube*, void* pUser, unsigned nFirst, unsigned nCount, unsigned) {
    SphereWalk* w = static_cast<SphereWalk*>(pUser);
    for (unsigned k = 0; k < nCount; k++) {
      int iPoly = w->m_pIndices[nFirst + k];
      ECollisionPoly2& poly = w->m_pTree->m_aPolys[iPoly];
      if (poly.m_nStamp == w->m_nStamp) continue;
      poly.m_nStamp = w->m_nStamp;
      if ((poly.m_dwFlags & w->m_dwSurfaceMask) && (SurfaceFlagsToGroupFlags(poly.m_dwFlags) & w->m_nGroupMask) &&
          TWMath::TestIntersection(w->m_pTree->GetTri(iPoly), w->m_Sphere)) {
        // The indices must form one array starting at the address taken by the zero-size Push
        // before the walk, so nothing else may push on this stack until the walk ends.
        uint32_t* pSlot = (uint32_t*)w->m_pStack->Push(4, 4);
        *pSlot = (uint32_t)iPoly;
        w->m_nCount++;
      }
    }
    return true;
  }
};

// Returns polygon indices, not pointers, in memory of the caller's stack, so the list lasts only
// as long as that stack region. A count of 0 means no triangle matched.
void ECollisionTree::GetIntersectingTriangles(const ESphere& sphere, EMemStack& stack, uint32_t dwSurfaceMask,
                                              uint32_t nGroupMask, uint32_t** ppOut, int* pCount) {
  if (!m_pOctree) {
    *ppOut = nullptr;
    *pCount = 0;
    return;
  }
  SphereWalk w;
  w.m_nStamp = NextStamp();
  w.m_pStack = &stack;
  w.m_dwSurfaceMask = dwSurfaceMask;
  w.m_nGroupMask = nGroupMask;
  w.m_pTree = this;
  w.m_pIndices = m_pOctree->GetIndices();
  w.m_Sphere = sphere;
  w.m_nCount = 0;
  *ppOut = (uint32_t*)stack.Push(0, 4);
  EBox3 box(sphere);
  m_pOctree->Walk(nullptr, &SphereWalk::LeafCB, &w, &box);
  *pCount = w.m_nCount;
}

// Looks only in the leaf that holds the vertex position and appends to aOut without emptying it.
// Corners are matched by index, so a polygon using another vertex at the same position is not
// reported.
void ECollisionTree::GetAdjacentPolies(uint16_t nVert, EArray<uint32_t>& aOut) const {
  if (!m_pOctree || nVert >= m_aVerts.Num()) return;
  unsigned hNode = m_pOctree->FindNode(m_aVerts[nVert], nullptr);
  // A vertex outside every leaf (or in an empty cell) has no listed neighbours.
  if (hNode == EOctree::kNOT_FOUND || !EOctree::IsLeaf(hNode) || hNode == EOctree::kEMPTY_CHILD ||
      !m_pOctree->HasLeafTable())
    return;
  // One word packs a leaf's run: the low bits give the first place in the index list, the high
  // bits the number of polygons.
  uint32_t dwLeaf = *m_pOctree->GetLeaf(hNode);
  unsigned nFirst = dwLeaf & EOctree::kLEAF_INDEX_MASK;
  unsigned nCount = dwLeaf >> EOctree::kLEAF_COUNT_SHIFT;
  const int32_t* pIdx = m_pOctree->GetIndices();
  for (unsigned k = 0; k < nCount; k++) {
    const ECollisionPoly2& poly = m_aPolys[pIdx[nFirst + k]];
    if (poly.m_aVertIndex[0] == nVert || poly.m_aVertIndex[1] == nVert || poly.m_aVertIndex[2] == nVert)
      aOut.AddData((uint32_t)pIdx[nFirst + k]);
  }
}

// Debug drawing and statistics output of collision trees.
#include <cstdio>

#include "Game/AppCameras.h"
#include "Game/AppText.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "TWMath/Octree.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Font.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/NavMesh.h"

namespace collisiontreedraw {

// One colour per corner, looked up by the corner's index. The first five sets pale from corner 0
// to corner 2, so the corner order can be read off the screen; the last three are the same at
// every corner.
const EVec4 kRed[3] = {EVec4(1, 0, 0, 1), EVec4(1, 0.33f, 0.33f, 1), EVec4(1, 0.66f, 0.66f, 1)};
const EVec4 kGreen[3] = {EVec4(0, 0.8f, 0, 1), EVec4(0.33f, 0.8f, 0.33f, 1), EVec4(0.66f, 0.8f, 0.66f, 1)};
const EVec4 kBlue[3] = {EVec4(0, 0, 1, 1), EVec4(0.33f, 0.33f, 1, 1), EVec4(0.66f, 0.66f, 1, 1)};
const EVec4 kMagenta[3] = {EVec4(1, 0, 1, 1), EVec4(1, 0.33f, 1, 1), EVec4(1, 0.66f, 1, 1)};
const EVec4 kYellow[3] = {EVec4(1, 1, 0, 1), EVec4(1, 1, 0.33f, 1), EVec4(1, 1, 0.66f, 1)};
const EVec4 kPink[3] = {EVec4(1, 0.25f, 0.25f, 1), EVec4(1, 0.25f, 0.25f, 1), EVec4(1, 0.25f, 0.25f, 1)};
const EVec4 kLightGreen[3] = {EVec4(0.25f, 1, 0.25f, 1), EVec4(0.25f, 1, 0.25f, 1), EVec4(0.25f, 1, 0.25f, 1)};
const EVec4 kLightBlue[3] = {EVec4(0.25f, 0.25f, 1, 1), EVec4(0.25f, 0.25f, 1, 1), EVec4(0.25f, 0.25f, 1, 1)};

// The average of two colours in red, green and blue, with the first one's alpha.
EVec4 Mix(const EVec4& a, const EVec4& b) { return EVec4((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, a.w); }

// With no triangle manager the request is dropped silently, so callers need no test of their own.
void AddTri(const ETri3& tri, const EVec4* pColors, uint32_t dwMode) {
  if (gDebugTri) gDebugTri->AddTri(tri, pColors, dwMode);
}

}  // namespace collisiontreedraw

// Fetches the three corners through the tree's vertex table, carries them by the matrix unless it
// is the identity, then lets the style choose colours and modes. Octree, stamp and mask filters
// are the caller's business; only facing, visibility and the pool limit are checked later, in the
// triangle manager.
void ECollisionPoly2::RequestRender(const RequestRenderData& d) const {
  using collisiontreedraw::AddTri;
  using collisiontreedraw::Mix;
  using namespace collisiontreedraw;
  ETri3 tri(d.pTree->GetVertArray()[m_aVertIndex[0]], d.pTree->GetVertArray()[m_aVertIndex[1]],
            d.pTree->GetVertArray()[m_aVertIndex[2]]);
  if (!d.bIdentity) tri = ETri3(d.mMatrix.TransformPoint(tri.p0), d.mMatrix.TransformPoint(tri.p1),
                                d.mMatrix.TransformPoint(tri.p2));
  // Swapping the last two corners reverses the facing. The manager drops a one-sided triangle seen
  // from behind, so this copy shows from the side where the first one does not.
  const ETri3 back(tri.p0, tri.p2, tri.p1);
  const EVec4& c = d.vColour;
  switch (d.eStyle) {
    case COLLISIONPOLYSTYLE_Highlight: {
      EVec4 a[3];
      const uint32_t dwHit = m_dwFlags & d.dwHighlightFlag;
      // A non-zero value asks for an exact match of the masked field: with flag 0x0F000000 and
      // value 0x03000000, material 3 matches, while material 7 (0x07000000) does not, although it
      // shares bits. With value 0 any shared bit is enough.
      const bool bHighlighted = d.dwHighlightValue ? dwHit == d.dwHighlightValue : dwHit != 0;
      const bool bNav = (m_dwFlags & kSurfaceNav) != 0;
      if (bHighlighted && !bNav) {
        const EVec4 base(0.1f, 0.8f, 0.0f, c.w);
        a[0] = Mix(base, EVec4(1, 0.3f, 0.3f, 1));
        a[1] = base;
        a[2] = Mix(base, EVec4(0.3f, 0.3f, 1, 1));
      } else if (bHighlighted) {
        const EVec4 base(0.8f, 0.1f, 0.0f, 1.0f);
        a[0] = Mix(base, EVec4(0.3f, 0.1f, 0.3f, 1));
        a[1] = base;
        a[2] = Mix(base, EVec4(0.3f, 0.3f, 1, 1));
      } else if (!bNav) {
        a[0] = Mix(c, EVec4(1, 0.7f, 0.7f, 1));
        a[1] = Mix(c, EVec4(0.2f, 1, 0.2f, 1));
        a[2] = c;
      } else if (m_nNavMesh == 255 || (g_bOnlyShowSelectedNavMesh && m_nNavMesh == g_iSelectedNavMesh)) {
        a[0] = EVec4(1, 0, 0, 1);
        a[1] = EVec4(0.9f, 0.1f, 0, 1);
        a[2] = EVec4(0.7f, 0, 0.2f, 1);
      } else if (g_bOnlyShowSelectedNavMesh) {
        // Triangles of the other meshes are still queued, but with zero alpha at each corner.
        a[0] = a[1] = a[2] = EVec4(0, 0, 0, 0);
      } else {
        // Red and green of the draw colour are exchanged, which sets navigation triangles apart
        // from the ordinary ones drawn in c.
        const EVec4 c2(c.y, c.x, 0.2f, c.w);
        a[0] = Mix(c2, EVec4(0.7f, 1, 0.2f, 1));
        a[1] = Mix(c2, EVec4(1, 0.2f, 0.2f, 1));
        a[2] = c2;
      }
      AddTri(tri, a, 0);
      if (m_dwFlags & kSurfaceDoubleSided) AddTri(back, kGreen, 2);
      break;
    }
    case COLLISIONPOLYSTYLE_ByTree: {
      // Both facings are queued in each branch, and the facing test keeps the one turned to the
      // camera. In the static tree a plain triangle therefore looks blue from the front and red
      // from behind.
      if (d.pTree == ECollisionManager::sm_CM.GetStaticCollisionTree()) {
        const bool bDouble = (m_dwFlags & kSurfaceDoubleSided) != 0;
        const bool bNonManifold = (m_dwFlags & kSurfaceNonManifold) != 0;
        AddTri(tri, bDouble ? kGreen : bNonManifold ? kMagenta : kBlue, 0);
        AddTri(back, bDouble ? kGreen : bNonManifold ? kMagenta : kRed, 0);
      } else {
        AddTri(tri, kYellow, 0);
        AddTri(back, kYellow, 0);
      }
      const unsigned nGroup = (m_dwFlags & kSurfaceGroupMask) >> kSurfaceGroupShift;
      EFont* pFont = AppText() ? AppText()->GetFont(3) : nullptr;
      // Group 0 gets no label, so only 1, 2 and 3 are printed, at the centre of the box around the
      // corners.
      if (nGroup > 0 && pFont) {
        char szText[16];
        snprintf(szText, sizeof(szText), "%i", (int)nGroup);
        const EVec3 aP[3] = {tri.p0, tri.p1, tri.p2};
        pFont->Display3dText(EBox3(aP, 3).GetCenter(), szText, 0.3f, 5000.0f, EVec4(1, 1, 1, 1),
                             EVec2(50.0f, 4.0f), 1);
      }
      break;
    }
    case COLLISIONPOLYSTYLE_CameraPhysical: {
      const bool bCamera = (m_dwFlags & kSurfaceCamera) != 0;
      const bool bPhysical = (m_dwFlags & kSurfacePhysical) != 0;
      // Light blue means both flags, pink camera only, light green physical only; a triangle with
      // neither is not queued.
      if (bCamera || bPhysical) AddTri(tri, bCamera && bPhysical ? kLightBlue : bCamera ? kPink : kLightGreen, 2);
      break;
    }
    // A single colour is passed, so the mode must carry the one-colour flag; without it AddTri
    // would read colours 1 and 2 past the end of c.
    case COLLISIONPOLYSTYLE_Flat: AddTri(tri, &c, 6); break;
    case COLLISIONPOLYSTYLE_Solid: {
      const EVec4 a[3] = {c, c, c};
      AddTri(tri, a, 1);
      // The second request has no colours, which AddTri turns into white.
      AddTri(tri, nullptr, 3);
      break;
    }
  }
}

// Callbacks of the octree walk, with the RequestRenderData as user pointer. Being nested in the
// tree class, they may reach its private triangle array.
struct ECollisionTree::DrawWalk {
static bool NodeVisible(const ESSECube* pCube, void* pUser) {
  const RequestRenderData* d = static_cast<const RequestRenderData*>(pUser);
  const ECamera* pCam = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr;
  if (!pCam) return true;
  EBox3 box(*pCube);
  // The cell is in model space and the camera test in world space, so the box is carried over
  // first. Without a camera no cell is culled.
  if (!d->bIdentity) box = box.TransformAffine(d->mMatrix);
  return pCam->BoxVisible(box, nullptr, false);
}

static bool DrawLeaf(const ESSECube* pCube, void* pUser, unsigned nFirst, unsigned nCount, unsigned) {
  RequestRenderData* d = static_cast<RequestRenderData*>(pUser);
  if (d->bDrawCells && gDebugLine) gDebugLine->AddBox(EBox3(*pCube), d->bIdentity ? nullptr : &d->mMatrix, nullptr, 0);
  const int32_t* pIdx = d->pTree->GetOctree()->GetIndices();
  // The leaf names a run of the octree's index list, and each entry there is a triangle number.
  for (unsigned k = 0; k < nCount; k++) {
    const int iPoly = pIdx[nFirst + k];
    ECollisionPoly2& poly = d->pTree->m_aPolys[iPoly];
    // Skips triangles already queued in this draw, those without a wanted surface flag and those
    // of a disabled group. Group bits holding 2 give the mask 1 << 2 = 4, so bit 4 must be set in
    // nGroupMask. The stamp is what keeps a triangle listed by several leaves from being queued
    // twice.
    if (poly.m_nStamp == d->nStamp || !(poly.m_dwFlags & d->dwSurfaceMask) ||
        !(SurfaceFlagsToGroupFlags(poly.m_dwFlags) & d->nGroupMask))
      continue;
    poly.m_nStamp = d->nStamp;
    poly.RequestRender(*d);
  }
  return true;
}
};

// Gathers the state of one draw in a record, then walks the octree: NodeVisible prunes cells and
// DrawLeaf filters and queues the triangles. A tree without an octree draws nothing, not even the
// arrow.
void ECollisionTree::RequestRender(const EMat4& mat, int eStyle, const EVec4& vColour, EMesh* pMesh) {
  if (!m_pOctree) return;
  const bool bIdentity = mat == cg_mIdentity;
  if (m_iNonManifoldPoly != -1 && gDebugLine) {
    const ETri3 tri = GetTri(m_iNonManifoldPoly);
    // The arrow points at the middle of the edge between corners 1 and 2. Its tail is raised after
    // the transform, so it comes straight down the world's y axis however the model is turned.
    EVec3 p = (tri.p1 + tri.p2) * 0.5f;
    if (!bIdentity) p = mat.TransformPoint(p);
    gDebugLine->AddArrow(p + EVec3(0.0f, 100000.0f, 0.0f), p, nullptr, 0);
  }
  RequestRenderData d;
  d.pTree = this;
  d.vColour = vColour;
  d.eStyle = eStyle;
  d.mMatrix = mat;
  d.bIdentity = bIdentity;
  d.pMesh = pMesh;
  // Must be taken before the walk, since DrawLeaf compares every triangle's stamp with it.
  d.nStamp = NextStamp();
  const ECamera* pCam = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr;
  d.vCamera = pCam ? (bIdentity ? pCam->GetPosition() : mat.Inverse().TransformPoint(pCam->GetPosition()))
                   : EVec3(0.0f, 0.0f, 0.0f);
  d.dwHighlightFlag = AppDebugHooks() ? AppDebugHooks()->HighlightedSurface : 0;
  d.dwHighlightValue = 0;
  if (AppDebugHooks()) {
    // Moves the selected number into the field's place: trigger 5 becomes 0x50000000, material 3
    // becomes 0x03000000. For single-bit flags the value stays 0 and any shared bit highlights.
    if (d.dwHighlightFlag > 0x0FFFFFFFu) d.dwHighlightValue = (uint32_t)AppDebugHooks()->HighlightedTrigger << 28;
    else if (d.dwHighlightFlag & kSurfaceMaterialMask)
      d.dwHighlightValue = (uint32_t)AppDebugHooks()->HighlightedMaterial << 24;
  }
  // The highlight style admits physical triangles only, so one that carries the highlighted flag
  // without the physical flag is not drawn. The by-tree style needs the camera flag, the others
  // either of the two.
  d.dwSurfaceMask = eStyle == COLLISIONPOLYSTYLE_Highlight ? (uint32_t)kSurfacePhysical
                    : eStyle == COLLISIONPOLYSTYLE_ByTree  ? (uint32_t)kSurfaceCamera
                                                           : (uint32_t)(kSurfacePhysical | kSurfaceCamera);
  d.nGroupMask = ECollisionManager::sm_CM.GetCollisionGroupMask();
  d.bDrawCells = AppDebugHooks() && AppDebugHooks()->ShowCollisionTree;
  m_pOctree->Walk(&DrawWalk::NodeVisible, &DrawWalk::DrawLeaf, &d, nullptr);
}

// The index must be valid. Highlight flag and value keep their zero defaults, so in the highlight
// style the triangle takes the ordinary or navigation colours, never the highlighted ones.
void ECollisionTree::RequestRenderPoly(int iPoly, const EMat4* pMat, int eStyle, const EVec4& vColour, EMesh* pMesh) {
  RequestRenderData d;
  d.pTree = this;
  d.vColour = vColour;
  d.eStyle = eStyle;
  d.bIdentity = !pMat || *pMat == cg_mIdentity;
  d.mMatrix = pMat ? *pMat : cg_mIdentity;
  d.pMesh = pMesh;
  m_aPolys[iPoly].RequestRender(d);
}

// One buffer serves all the formatted lines, so the callback must use or copy a line before it
// returns.
void ECollisionTree::DrawDebugText(void (*pfnPrintf)(void* pUser, const char* szLine), void* pUser) {
  char sz[128];
  snprintf(sz, sizeof(sz), "Collision Verts/Polys = %d/%d", sm_iGlobalVertCount, sm_iGlobalPolyCount);
  pfnPrintf(pUser, sz);
  snprintf(sz, sizeof(sz), "Collision Node/Leaf = %d/%d", sm_iGlobalNodeCount, sm_iGlobalLeafCount);
  pfnPrintf(pUser, sz);
  snprintf(sz, sizeof(sz), "Collision Primitives = %d", sm_iGlobalPrimitiveCount);
  pfnPrintf(pUser, sz);
  pfnPrintf(pUser, "");
}

void ECollisionTree::DebugDumpMem(const char* szName) const {
  // Sizes are worked out from element counts: 20 bytes a triangle, 12 a vertex, and for the octree
  // four-byte words, six a node and one for each leaf and index. 1024 triangles give 20.0K; 100
  // nodes, 200 leaves and 1000 indices give 4 * 1800 / 1024, about 7.0K.
  const float fPoly = (float)m_aPolys.Num() * 20.0f / 1024.0f;
  const float fVert = (float)m_aVerts.Num() * 12.0f / 1024.0f;
  const float fOctree = m_pOctree ? 4.0f *
                                        (6.0f * (float)m_pOctree->GetNodeCount() + (float)m_pOctree->GetLeafCount() +
                                         (float)m_pOctree->GetIndexCount()) /
                                        1024.0f
                                  : 0.0f;
  g_ErrorManager.TraceMessagef(TT_General, "%-35s: %5.1fK (total) %5.1fK (poly) %5.1fK (vert) %5.1fK (octree)",
                               szName ? szName : "", fPoly + fVert + fOctree, fPoly, fVert, fOctree);
}

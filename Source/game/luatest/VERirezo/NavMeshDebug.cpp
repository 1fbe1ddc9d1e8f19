// Debug drawing of navigation meshes: polygons as debug triangles, paths,
// connectors and links as debug lines.
#include <vector>

#include "Game/DebugScreen.h"
#include "TWMath/Matrix.h"
#include "TWMath/Primitives.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/NavMesh.h"

namespace navdebug {

const EVec4 kReachShades[3] = {EVec4(1.0f, 0.0f, 0.0f, 0.5f), EVec4(0.6f, 0.0f, 0.6f, 0.5f),
                               EVec4(0.8f, 0.0f, 0.3f, 0.5f)};
const EVec4 kDefaultShades[3] = {EVec4(0.0f, 1.0f, 0.0f, 0.5f), EVec4(0.0f, 0.5f, 0.0f, 0.5f),
                                 EVec4(1.0f, 1.0f, 1.0f, 0.5f)};
const EVec4 kRed(1.0f, 0.0f, 0.0f, 1.0f);
const EVec4 kBlue(0.0f, 0.0f, 1.0f, 1.0f);
const EVec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Needs a live gDebugLine; RenderPath, which calls it, checks the pointer at entry. The matrix
// carries only a translation, so the circle is not tilted to the polygon it marks.
void Circle(const EVec3& centre, float radius, const EVec4& colour) {
  EMat4 m;
  m.LoadIdentity();
  m.SetTranslation(centre);
  gDebugLine->AddCircle(m, radius, &colour, 0);
}

}  // namespace navdebug

// gDebugLine is part of the condition so that a true result also promises a line manager: the
// steering code dereferences it after asking only this.
bool ENavMesh::DebugDrawing() { return AppDebugHooks() && AppDebugHooks()->DebugNavPath && gDebugLine; }

void ENavMesh::RenderPoly(int poly, const EVec4* colours) const {
  EVec3 tri[3];
  // GetCollisionTri fails for a polygon without a triangle, so callers may pass connectors too and
  // simply get nothing drawn.
  if (!gDebugTri || !GetCollisionTri(poly, tri)) return;
  gDebugTri->AddTri(ETri3(tri[0], tri[1], tri[2]), colours ? colours : navdebug::kDefaultShades,
                    kDEBUGTRI_TWO_SIDED);
}

void ENavMesh::RenderPoly(int playground, int poly, const EVec4* colours) const {
  if (playground < 0 || playground >= GetNumPlaygrounds()) return;
  m_aPlaygrounds[playground].RenderPoly(poly, colours);
}

void ENavMesh::RenderReachable(int poly) const {
  // The empty test guards the fixed table index 0 used below.
  if (!ValidPoly(poly) || m_aReachTables.empty()) return;
  for (int p = 0; p < GetNumPolys(); ++p)
    if (p != poly && CellOf(p, poly, 0) != 0) RenderPoly(p, navdebug::kReachShades);
}

void ENavMesh::RenderReachable(int playground, int poly) const {
  if (playground < 0 || playground >= GetNumPlaygrounds()) return;
  m_aPlaygrounds[playground].RenderReachable(poly);
}

void ENavMesh::RenderPlayground() const {
  for (int p = 0; p < GetNumPolys(); ++p) RenderPoly(p, navdebug::kReachShades);
}

void ENavMesh::RenderPath(int from, int to, int table) const {
  if (!gDebugLine || !ValidPoly(from) || !ValidPoly(to) || table < 0 || table >= GetNumTables()) return;
  int first = from;
  // Skips leading polygons without a triangle so that the start marker lands on one that can be
  // drawn. Cell values 1-3 name neighbours 0-2; an empty cell gives -1, which fails ValidPoly and
  // leaves no start marker.
  while (ValidPoly(first) && !m_aPolys[first].IsSolid() && first != to) {
    const int cell = CellOf(first, to, table);
    first = cell ? m_aPolys[first].m_aNeighbour[cell - 1] : -1;
  }
  if (ValidPoly(first)) RenderPoly(first, nullptr);
  RenderPoly(to, navdebug::kReachShades);
  // The table's steps; a broken table or a cycle ends the drawing.
  int cur = from;
  // A route without repeats over n polygons has at most n - 1 steps, so the bound cuts off only
  // cycles: with 5 polygons a good path ends after 4.
  for (int step = 0; step < GetNumPolys() && cur != to; ++step) {
    const int cell = CellOf(cur, to, table);
    if (cell == 0) break;
    const int next = m_aPolys[cur].m_aNeighbour[cell - 1];
    if (!ValidPoly(next)) break;
    EVec3 a, b;
    const bool hasA = CentroidOf(cur, a), hasB = CentroidOf(next, b);
    if (hasA && hasB) gDebugLine->AddArrow(a, b, &navdebug::kWhite, 0);
    // Circles mark the take-off polygon here and the landing polygon on the next line. Each needs
    // just its own centroid, so one can appear where the arrow is missing.
    if (!m_aPolys[cur].IsAir() && m_aPolys[next].IsAir() && hasA) navdebug::Circle(a, 10.0f, navdebug::kWhite);
    if (m_aPolys[cur].IsAir() && !m_aPolys[next].IsAir() && hasB) navdebug::Circle(b, 10.0f, navdebug::kWhite);
    EVec3 tri[3];
    if (GetCollisionTri(cur, tri)) {
      for (int k = 0; k < 3; ++k) {
        const int c = m_aPolys[cur].m_aCorner[k];
        // A corner that touches no boundary edge keeps index -1. The edge arrays are bounded
        // separately below, because ProcessNormals rebuilds the normals alone and the lengths can
        // differ.
        if (c >= 0 && c < GetNumCornerNormals())
          gDebugLine->AddLine(tri[k], tri[k] + m_aCornerNormals[c] * 20.0f, &navdebug::kRed, 0);
        if (c >= 0 && c < GetNumCornerEdges()) {
          gDebugLine->AddLine(tri[k], tri[k] + m_aCornerEdgesA[c] * 20.0f, &navdebug::kBlue, 0);
          gDebugLine->AddLine(tri[k], tri[k] + m_aCornerEdgesB[c] * 20.0f, &navdebug::kBlue, 0);
        }
      }
    }
    cur = next;
  }
}

void ENavMesh::RenderNavConnectors() const {
  if (!gDebugLine) return;
  if (!m_aPlaygrounds.empty()) {
    // The selection is tested here because a playground does not know its own index.
    for (int i = 0; i < GetNumPlaygrounds(); ++i)
      if (!g_bOnlyShowSelectedNavMesh || i == g_iSelectedNavMesh) m_aPlaygrounds[i].RenderNavConnectors();
    return;
  }
  for (int p = 0; p < GetNumPolys(); ++p) {
    if (m_aPolys[p].IsSolid()) continue;
    // The walkable polygons on the connector's two sides.
    EVec3 ends[2];
    int found = 0;
    // found is both the count and the slot to fill. It advances only when CentroidOf succeeds, so
    // a failed attempt is overwritten by the next neighbour, and stopping at 2 keeps the index
    // inside ends.
    for (int k = 0; k < 3 && found < 2; ++k) {
      const int n = m_aPolys[p].m_aNeighbour[k];
      if (ValidPoly(n) && m_aPolys[n].IsSolid() && CentroidOf(n, ends[found])) ++found;
    }
    if (found < 2) continue;
    gDebugLine->AddArrow(ends[0], ends[1], &navdebug::kRed, 0);
    gDebugLine->AddSphere(ends[0], 10.0f, &navdebug::kRed);
    gDebugLine->AddSphere(ends[1], 10.0f, &navdebug::kRed);
  }
}

void ENavMesh::RenderNavLink(const ENavLink& link, int srcPoly, int dstPoly, int group,
                             const ENavMesh& partnerPlayground) const {
  if (!gDebugLine || !link.m_pPartner) return;
  // Must run on the playground that holds srcPoly and the link; the second lookup runs on the
  // partner's, since polygon numbers are local to a playground.
  const int last = GetLastSolidPoly(srcPoly, (int)link.m_iPoly, group);
  const int next = partnerPlayground.GetNextSolidPoly((int)link.m_pPartner->m_iPoly, dstPoly, group);
  EVec3 a, b;
  if (last == -1 || next == -1 || !CentroidOf(last, a) || !partnerPlayground.CentroidOf(next, b)) return;
  gDebugLine->AddSphere(a, 10.0f, nullptr);
  gDebugLine->AddSphere(b, 10.0f, nullptr);
  gDebugLine->AddArrow(a, b, nullptr, 0);
}

/*
 * Turns polygon adjacency into two-bit route tables and appends them, with the polygons, corner
 * data and links, as playground records. WriteNavPlayground writes the blocks in a fixed order,
 * the scene version deciding which exist, and calls ComputeNavTable for each group unless
 * ready-made tables are given. A cell tells which edge of polygon a to cross first on the way to
 * polygon b.
 */
#include "NavMeshWriter.h"

#include <deque>

#include "TWUtil/ByteAppend.h"
#include "TWUtil/ByteOrder.h"

namespace {

// With no group bits set a polygon is open to any group, even one of 24 or above. The range test
// comes before the shift, which would be undefined from 32 up.
bool NavOpen(const NavPolyDesc& p, uint32_t group) {
  return (p.groups & 0xFFFFFF) == 0 || (group < 24 && (p.groups & (1u << group)) != 0);
}

}  // namespace

// A cell starts at an even bit, so it never straddles two bytes. With 5 polygons, cell (3, 2) is
// number 13: bit 26, which is byte 3, shift 2. The old value is masked out first, so a cell can be
// set again.
void SetNavCell(std::vector<uint8_t>& table, int polys, int a, int b, int value) {
  const uint64_t bit = ((uint64_t)a + (uint64_t)b * (uint64_t)polys) * 2;
  uint8_t& byte = table[bit / 8];
  byte = (uint8_t)((byte & ~(3u << (bit % 8))) | ((unsigned)(value & 3) << (bit % 8)));
}

std::vector<uint8_t> ComputeNavTable(const std::vector<NavPolyDesc>& polys, uint32_t group) {
  const int n = (int)polys.size();
  std::vector<uint8_t> table((size_t)(((uint64_t)n * n * 2 + 7) / 8), 0);
  // Holds -1 for a polygon not reached yet, 0 to 2 for the source's edge that leads there, and 3
  // for the source itself.
  std::vector<int> firstEdge(n);
  for (int a = 0; a < n; ++a) {
    if (!NavOpen(polys[a], group)) continue;
    std::fill(firstEdge.begin(), firstEdge.end(), -1);
    std::deque<int> open;
    firstEdge[a] = 3;  // the source itself
    for (int k = 0; k < 3; ++k) {
      const int nb = polys[a].neighbour[k];
      if (nb < 0 || nb >= n || firstEdge[nb] != -1 || !NavOpen(polys[nb], group)) continue;
      firstEdge[nb] = k;
      open.push_back(nb);
    }
    while (!open.empty()) {
      const int p = open.front();
      open.pop_front();
      for (int k = 0; k < 3; ++k) {
        const int nb = polys[p].neighbour[k];
        if (nb < 0 || nb >= n || firstEdge[nb] != -1 || !NavOpen(polys[nb], group)) continue;
        // The first step is inherited, not the edge just crossed. Among equally short routes the
        // lowest source edge wins, as the queue starts in edge order.
        firstEdge[nb] = firstEdge[p];
        open.push_back(nb);
      }
    }
    // Edges are stored plus one, so 0 is left for the source itself and for polygons that cannot
    // be reached.
    for (int b = 0; b < n; ++b)
      if (b != a && firstEdge[b] >= 0 && firstEdge[b] < 3) SetNavCell(table, n, a, b, firstEdge[b] + 1);
  }
  return table;
}

void WriteNavPlayground(const NavPlaygroundDesc& pg, unsigned version, std::vector<uint8_t>& out) {
  const uint32_t n = (uint32_t)pg.polys.size();
  AppendLE32(out, n);
  if (n == 0) return;
  for (const NavPolyDesc& p : pg.polys) {
    if (version >= 304) AppendLE32(out, p.groups);
    AppendLE32(out, (uint32_t)p.collisionPoly);
    for (int k = 0; k < 3; ++k) AppendLE32(out, (uint32_t)p.neighbour[k]);
    for (int k = 0; k < 3; ++k) AppendLE32(out, (uint32_t)p.corner[k]);
  }
  AppendLE32(out, (uint32_t)(pg.cornerNormals.size() / 3));
  AppendLEFloats(out, pg.cornerNormals.data(), pg.cornerNormals.size());
  if (version >= 302) {
    AppendLE32(out, (uint32_t)(pg.cornerEdgesA.size() / 3));
    AppendLEFloats(out, pg.cornerEdgesA.data(), pg.cornerEdgesA.size());
    AppendLEFloats(out, pg.cornerEdgesB.data(), pg.cornerEdgesB.size());
  }
  std::vector<NavRawTable> tables = pg.rawTables;
  if (tables.empty())
    for (uint32_t g : pg.groups) tables.push_back({g, ComputeNavTable(pg.polys, g)});
  if (version < 304 && tables.size() > 1) tables.resize(1);
  if (version >= 304) AppendLE32(out, (uint32_t)tables.size());
  else if (tables.empty()) AppendLE32(out, 0);  // older records always hold one table size
  if (!tables.empty()) {
    // One size stands for all tables, so raw tables must be equally long. Two computed tables for
    // 5 polygons take 7 bytes each, and from version 304 a group word precedes each.
    AppendLE32(out, (uint32_t)tables[0].bytes.size());
    if (!tables[0].bytes.empty())
      for (const NavRawTable& t : tables) {
        if (version >= 304) AppendLE32(out, t.group);
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
      }
  }
  if (version >= 315) {
    AppendLE32(out, (uint32_t)pg.links.size());
    for (const NavLinkDesc& l : pg.links) {
      AppendLE32(out, l.flags);
      AppendLE32(out, l.poly);
      // Unlike a filled name, an empty one has length 0 and no closing zero byte.
      AppendLE32(out, l.name.empty() ? 0u : (uint32_t)l.name.size() + 1);
      if (!l.name.empty()) out.insert(out.end(), l.name.c_str(), l.name.c_str() + l.name.size() + 1);
    }
  }
}

void WriteNavMesh(const std::vector<NavPlaygroundDesc>& pgs, unsigned version, std::vector<uint8_t>& out) {
  for (const NavPlaygroundDesc& pg : pgs) WriteNavPlayground(pg, version, out);
}

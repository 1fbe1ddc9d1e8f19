// A level of axis-aligned boxes that collision queries run against, for the
// camera tests and benchmarks.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "TWMath/Vector.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"

namespace boxoccluders {

struct OccluderBox {
  EVec3 lo, hi;
};

// A swept sphere against boxes grown by its radius; a segment that starts
// inside a box hits it only when back faces count (a point inside solid
// geometry is outside the level).
inline bool SweptSphere(ECollide& q, const std::vector<OccluderBox>& boxes) {
  const bool bBackFaces = (q.dwFlags & kCOLLIDEFLAG_NoBackfaceCull) != 0;
  const float r = q.fRadius;
  bool bHit = false;
  float best = q.fLength;
  for (const OccluderBox& b : boxes) {
    const float lo[3] = {b.lo.x - r, b.lo.y - r, b.lo.z - r};
    const float hi[3] = {b.hi.x + r, b.hi.y + r, b.hi.z + r};
    const float s[3] = {q.vStart.x, q.vStart.y, q.vStart.z};
    const float d[3] = {q.vDir.x, q.vDir.y, q.vDir.z};
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside = inside && s[a] > lo[a] && s[a] < hi[a];
    if (inside) {
      if (!bBackFaces) continue;
      best = 0.0f;
      q.vNormal = EVec3(0.0f, -1.0f, 0.0f);
      bHit = true;
      continue;
    }
    if (q.fLength == 0.0f) continue;
    float tEnter = -1e30f, tExit = 1e30f;
    int axis = -1;
    bool miss = false;
    for (int a = 0; a < 3 && !miss; ++a) {
      if (fabsf(d[a]) < 1e-12f) {
        if (s[a] <= lo[a] || s[a] >= hi[a]) miss = true;
        continue;
      }
      float t0 = (lo[a] - s[a]) / d[a], t1 = (hi[a] - s[a]) / d[a];
      if (t0 > t1) std::swap(t0, t1);
      if (t0 > tEnter) {
        tEnter = t0;
        axis = a;
      }
      if (t1 < tExit) tExit = t1;
    }
    if (miss || tEnter > tExit || tEnter < 0.0f || tEnter > best) continue;
    best = tEnter;
    const float f = d[axis] > 0.0f ? -1.0f : 1.0f;
    q.vNormal = EVec3(axis == 0 ? f : 0.0f, axis == 1 ? f : 0.0f, axis == 2 ? f : 0.0f);
    bHit = true;
  }
  if (bHit) {
    const float t = best - q.fPushDist > 0.0f ? best - q.fPushDist : 0.0f;
    q.vEnd = q.vStart + q.vDir * t;
  }
  return bHit;
}

}  // namespace boxoccluders

// A cheap look before the exact test of a sphere swept along a segment
// against a resting sphere (EMeshEntity::SphereLineCollision): whether the
// exact test is certain to answer no, told from the segment's box alone.
#pragma once

#include <cmath>

#include "TWMath/Vector.h"

namespace sweepreach {

// The exact test (the resting sphere grown by the swept radius: fReach in
// all) hits only when the closest point p of the segment's line to the
// centre lies ahead of the start and at most fReach past the end, and the
// centre lies within fReach of p: so the centre lies within 2 fReach of the
// segment's box on every axis. Its rounding moves these points by a few
// float steps of the coordinates' size; the spare allowed here is a
// ten-thousandth of that size and of fReach, far above them, and the
// test's relative errors stay that small as long as its squares and
// products are normal floats. Where they may not be (a segment shorter than
// 1e-12 on every axis, huge or non-finite coordinates, a negative or
// non-finite reach) the answer is "not certain" and the exact test decides.
class Segment {
public:
  __attribute__((always_inline)) Segment(const EVec3& a, const EVec3& b) {
    // A segment of no length (its ends equal and finite) is no hit
    // whatever the sphere: the exact test refuses a zero length. Equal
    // ends are not NaN; finite they are when their size is bounded.
    m_bEmpty = a.x == b.x && a.y == b.y && a.z == b.z && Size(a) <= kMAX_COORD;
    if (m_bEmpty) return;
    const float fSpan = std::fmax(std::fabs(b.x - a.x), std::fmax(std::fabs(b.y - a.y), std::fabs(b.z - a.z)));
    m_fSize = std::fmax(Size(a), Size(b));
    // Every comparison with NaN is false, so NaN anywhere leaves it unusable
    // (fmax passes a NaN by, hence the ends' own comparisons).
    m_bUsable = fSpan >= kMIN_SPAN && m_fSize <= kMAX_COORD && a.x == a.x && a.y == a.y && a.z == a.z &&
                b.x == b.x && b.y == b.y && b.z == b.z;
    m_vLow = EVec3(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
    m_vHigh = EVec3(a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y, a.z < b.z ? b.z : a.z);
  }

  // True when the segment has no length: every sphere is out of reach.
  bool Empty() const { return m_bEmpty; }

  // True only when the exact test of a sphere at c of reach fReach is
  // certain to miss.
  __attribute__((always_inline)) bool OutOfReach(const EVec3& c, float fReach) const {
    if (m_bEmpty) return true;
    if (!m_bUsable || !(fReach >= 0.0f && fReach <= kMAX_COORD)) return false;
    const float fSize = Size(c);
    if (!(fSize <= kMAX_COORD)) return false;  // NaN too
    const float fMargin = 2.0f * fReach + kSPARE * (fReach + std::fmax(fSize, m_fSize)) + kABSOLUTE_SPARE;
    return m_vLow.x - c.x > fMargin || c.x - m_vHigh.x > fMargin || m_vLow.y - c.y > fMargin ||
           c.y - m_vHigh.y > fMargin || m_vLow.z - c.z > fMargin || c.z - m_vHigh.z > fMargin;
  }

private:
  static constexpr float kMIN_SPAN = 1.0e-12f;
  static constexpr float kABSOLUTE_SPARE = 1.0e-3f;
  static constexpr float kMAX_COORD = 1.0e15f;
  static constexpr float kSPARE = 1.0e-4f;
  // The largest size of a point's coordinates; NaN when one is NaN.
  static float Size(const EVec3& v) {
    const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    const float m = x > y ? x : y;
    return (v.x != v.x || v.y != v.y || v.z != v.z) ? v.x + v.y + v.z : (m > z ? m : z);
  }

  bool m_bEmpty;
  bool m_bUsable = false;
  float m_fSize = 0.0f;
  EVec3 m_vLow, m_vHigh;
};

}  // namespace sweepreach

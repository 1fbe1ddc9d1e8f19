// Sampling of keyframe channels, inlined where the joint-animation affector
// blends a frame; the channels' own GetValue calls the same functions. For
// the few sources that sample every joint of a frame, not for general use.
#pragma once

#include <cstdint>

#include "TWMath/MathGeneral.h"
#include "TWMath/Quaternion.h"
#include "TWMath/Vector.h"
#include "TWUtil/ByteOrder.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"

namespace SkelAnimSample {

// The key before t and the fraction toward the next one; false when t lies
// outside the keys (iKey is then the key to hold). Played forward, the hint
// usually still holds the right key.
__attribute__((always_inline)) inline bool FindKeys(const unsigned char* pKeys, int n, int iKeySize, float t,
                                                    uint16_t* pHint, int& iKey, float& u) {
  int iStart = 0;
  if (pHint && *pHint < n) {
    const int h = *pHint;
    const float t1 = (float)GetLE16(pKeys + h * iKeySize);
    if (t >= t1) {
      iStart = h;
      if (h + 1 < n) {
        const float t2 = (float)GetLE16(pKeys + (h + 1) * iKeySize);
        if (t2 > t) {
          // Keys a frame apart need no division (dividing by 1 is exact).
          const float fSpan = t2 - t1;
          u = fSpan == 1.0f ? t - t1 : (t - t1) / fSpan;
          iKey = h;
          return true;
        }
        // A frame step often passes one key: the pair after the hint is
        // the one the walk below would find first.
        if (h + 2 < n) {
          const float t3 = (float)GetLE16(pKeys + (h + 2) * iKeySize);
          if (t3 > t) {
            const float fSpan = t3 - t2;
            u = fSpan == 1.0f ? t - t2 : (t - t2) / fSpan;
            iKey = h + 1;
            *pHint = (uint16_t)iKey;
            return true;
          }
        }
      }
    }
  }
  if (t < (float)GetLE16(pKeys + iStart * iKeySize)) {
    if (pHint) *pHint = (uint16_t)iStart;
    iKey = iStart;
    return false;
  }
  for (int i = iStart + 1; i < n; ++i) {
    const float t2 = (float)GetLE16(pKeys + i * iKeySize);
    if (t2 > t) {
      const float t1 = (float)GetLE16(pKeys + (i - 1) * iKeySize);
      const float fSpan = t2 - t1;
      u = fSpan == 1.0f ? t - t1 : (t - t1) / fSpan;
      iKey = i - 1;
      if (pHint) *pHint = (uint16_t)iKey;
      return true;
    }
  }
  iKey = n - 1;
  if (pHint) *pHint = (uint16_t)iKey;
  return false;
}

// EQuat::Slerp along the shorter arc, with its linear path for near keys
// done here on plain floats: neighbouring keys are nearly always that close.
// The arithmetic is the same, in the same order.
__attribute__((always_inline)) inline EQuat Between(const float* a, const float* b, float u) {
  const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  if (d >= 0.999f || d <= -0.999f) {
    const float fSign = d < 0.0f ? -1.0f : 1.0f;
    float r0 = a[0] + (fSign * b[0] - a[0]) * u;
    float r1 = a[1] + (fSign * b[1] - a[1]) * u;
    float r2 = a[2] + (fSign * b[2] - a[2]) * u;
    float r3 = a[3] + (fSign * b[3] - a[3]) * u;
    const float fLenSq = r0 * r0 + r1 * r1 + r2 * r2 + r3 * r3;
    // Nearly always of unit length already: a square this close to 1 has a
    // root well within the tolerance below, so the root is not needed.
    if (fLenSq >= 0.99999f && fLenSq <= 1.00001f) return EQuat(r0, r1, r2, PIN(r3, -1.0f, 1.0f));
    const float len = FastSqrt(fLenSq);
    if (len < 0.00001f) return cg_qIdentity;
    if (!Equal(len, 1.0f, 0.00001f)) {
      const float fScale = 1.0f / len;
      r0 *= fScale;
      r1 *= fScale;
      r2 *= fScale;
      r3 *= fScale;
    }
    // EQuat::Normalize keeps w within [-1, 1] (keys a little longer than 1
    // can take it past).
    return EQuat(r0, r1, r2, PIN(r3, -1.0f, 1.0f));
  }
  return EQuat(a[0], a[1], a[2], a[3]).Slerp(EQuat(b[0], b[1], b[2], b[3]), u, true);
}

inline void ReadFloats(const unsigned char* p, float* out, int n) {
  for (int k = 0; k < n; ++k) out[k] = GetLEFloat(p + 4 * k);
}

__attribute__((always_inline)) inline EVec3 Vec3(const EKeyframeChannelVec3& c, float t, uint16_t* pHint) {
  if (!c.m_nKeys) return EVec3();
  int i = 0;
  float u = 0.0f;
  if (!FindKeys(c.m_pKeys, c.m_nKeys, 14, t, pHint, i, u)) return c.GetKeyValue(i);
  float a[3], b[3];
  ReadFloats(c.m_pKeys + i * 14 + 2, a, 3);
  ReadFloats(c.m_pKeys + i * 14 + 16, b, 3);
  return EVec3(a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u);
}

__attribute__((always_inline)) inline EQuat Quat(const EKeyframeChannelQuat& c, float t, uint16_t* pHint) {
  if (!c.m_nKeys) return EQuat();
  int i = 0;
  float u = 0.0f;
  if (!FindKeys(c.m_pKeys, c.m_nKeys, 18, t, pHint, i, u)) return c.GetKeyValue(i);
  float a[4], b[4];
  ReadFloats(c.m_pKeys + i * 18 + 2, a, 4);
  ReadFloats(c.m_pKeys + i * 18 + 20, b, 4);
  return Between(a, b, u);
}

__attribute__((always_inline)) inline EQuat QuatComp(const EKeyframeChannelQuatComp& c, float t, uint16_t* pHint) {
  if (!c.m_nKeys) return EQuat();
  int i = 0;
  float u = 0.0f;
  if (!FindKeys(c.m_pKeys, c.m_nKeys, 8, t, pHint, i, u)) return c.GetKeyValue(i);
  const EQuat qa = c.GetKeyValue(i), qb = c.GetKeyValue(i + 1);
  const float a[4] = {qa.x, qa.y, qa.z, qa.w}, b[4] = {qb.x, qb.y, qb.z, qb.w};
  return Between(a, b, u);
}

// The joint's record and key hints in a playing animation; false (both null)
// for a joint outside the animation's run.
__attribute__((always_inline)) inline bool Anims(const ESkelAnim& anim, int iJoint, const EJointAnimShared*& pShared,
                                                 EJointAnim*& pHints) {
  if (iJoint >= anim.m_byRootOffset && iJoint < (int)anim.m_byRootOffset + (int)anim.m_byNumAnims) {
    pShared = anim.m_pAnim->GetAnim(iJoint - anim.m_byRootOffset);
    pHints = &anim.m_pJointAnims[iJoint - anim.m_byRootOffset];
    return true;
  }
  pShared = nullptr;
  pHints = nullptr;
  return false;
}

}  // namespace SkelAnimSample

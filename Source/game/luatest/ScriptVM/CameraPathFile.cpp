/*
 * Decodes a camera path file held in memory into an array of waypoints. The header is checked
 * first and fixes the record size, then each record is read field by field and brought to degrees.
 * Version 100 and version 200 records part ways in the loop, and only the latter use the frame.
 */
#include "ScriptVM/CameraPathFile.h"

#include <cstdlib>
#include <cstring>

#include "Game/CameraPath.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ByteOrder.h"

namespace camerapathfile {

ECameraWaypoint* Read(const uint8_t* pData, size_t uSize, const EMat4* pFrame, uint32_t& uCount) {
  // Cleared first and set only at the end, so each null return comes with a count of 0.
  uCount = 0;
  if (!pData || uSize < kHEADER_BYTES || GetLE32(pData) != kMAGIC) return nullptr;
  const uint32_t uVersion = GetLE32(pData + 4);
  // Compared below with a quotient, not multiplied, so a huge count cannot overflow. A version 100
  // image of 68 bytes holds (68 - 12) / 28 = 2 records, the fewest accepted.
  const uint32_t n = GetLE32(pData + 8);
  size_t uRecord = 0;
  if (uVersion == kVERSION_LENS)
    uRecord = kRECORD_BYTES_LENS;
  else if (uVersion == kVERSION_DEGREES)
    uRecord = kRECORD_BYTES_DEGREES;
  else
    return nullptr;
  // The count must fit the image before anything is allocated for it.
  if (n < 2 || n > (uSize - kHEADER_BYTES) / uRecord) return nullptr;

  ECameraWaypoint* pWaypoints = static_cast<ECameraWaypoint*>(malloc((size_t)n * sizeof(ECameraWaypoint)));
  if (!pWaypoints) return nullptr;
  memset(static_cast<void*>(pWaypoints), 0, (size_t)n * sizeof(ECameraWaypoint));
  const uint8_t* p = pData + kHEADER_BYTES;
  for (uint32_t i = 0; i < n; ++i, p += uRecord) {
    ECameraWaypoint& w = pWaypoints[i];
    w.m_vPosition = EVec3(GetLEFloat(p), GetLEFloat(p + 4), GetLEFloat(p + 8));
    w.m_vRotation = EVec3(GetLEFloat(p + 12), GetLEFloat(p + 16), GetLEFloat(p + 20));
    w.m_fFieldOfView = GetLEFloat(p + 24);
    w.m_fT = 0.0f;
    if (uVersion == kVERSION_LENS) {
      // Radians to degrees; the lens value becomes the angle it spans.
      w.m_vRotation = EVec3(NormalizeAngle(w.m_vRotation.x * 57.29578f), NormalizeAngle(w.m_vRotation.y * 57.29578f),
                            NormalizeAngle(w.m_vRotation.z * 57.29578f));
      w.m_fFieldOfView = 4.0f * ArcTan(18.0f, w.m_fFieldOfView);
      // These records have no hold value; every waypoint is a cut.
      w.m_dwFlags = ECameraWaypoint::kCUT;
    } else {
      w.m_dwFlags = GetLEFloat(p + 28) != 0.0f ? (uint32_t)ECameraWaypoint::kCUT : 0u;
      if (pFrame) {
        // The direction turns with the frame; the roll does not survive.
        w.m_vPosition = pFrame->MulVec3(w.m_vPosition);
        w.m_vRotation = pFrame->Mul3Vec3(w.m_vRotation.EulerToCartesian()).CartesianToEuler();
      }
    }
  }
  uCount = n;
  return pWaypoints;
}

}  // namespace camerapathfile

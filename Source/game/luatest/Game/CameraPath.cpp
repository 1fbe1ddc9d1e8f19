// Camera paths: building them from keys, finding the segment of a path
// parameter, and their debug drawing.
#include "Game/CameraPath.h"

#include <cstdlib>
#include <cstring>

#include "Game/AppCameras.h"
#include "TWMath/Intersect.h"
#include "TWMath/MathGeneral.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"

namespace CameraPathDetail {
// Allows for rounding in the summed arc length; the end parameters are set to exactly 1 once they
// pass.
const float kEPSILON = 0.00001f;

// A failed check of the initialisers; fatal unless the report returns.
bool CheckFailed(int line, const char* szCheck) {
  g_ErrorManager.ErrorMessage(__FILE__, line, szCheck, false);
  return false;
}
}  // namespace CameraPathDetail

ECameraPath::ECameraPath() : m_fDurationMs(0.0f), m_pWaypoint(nullptr), m_iWaypointCount(0), m_byKeep(0) {}

ECameraPath::~ECameraPath() { free(m_pWaypoint); }

// The curve takes its ramps as shares of the whole: 4 seconds with 1 to speed up and 0.5 to slow
// down gives 4000 ms, 0.25 and 0.125. A zero duration gets no ramps, which avoids the division.
void ECameraPath::initTiming(float fSeconds, float fAccelSeconds, float fDecelSeconds) {
  m_fDurationMs = fSeconds * 1000.0f;
  if (fSeconds != 0.0f)
    m_PathCurve.Init(fAccelSeconds / fSeconds, fDecelSeconds / fSeconds);
  else
    m_PathCurve.Init(0.0f, 0.0f);
}

bool ECameraPath::Init(ECameraWaypoint* pWaypoint, int iWaypointCount, float fSeconds, float fAccelSeconds,
                       float fDecelSeconds) {
  using CameraPathDetail::CheckFailed;
  // A path is built once, as replacing the array here would leak the old one. Both checks come
  // before any member is written, so a refusal changes nothing.
  if (m_pWaypoint != nullptr) return CheckFailed(__LINE__, "m_pWaypoint == NULL");
  if (!(pWaypoint && iWaypointCount >= 2)) return CheckFailed(__LINE__, "pWaypoint && iWaypointCount >= 2");
  initTiming(fSeconds, fAccelSeconds, fDecelSeconds);
  m_pWaypoint = pWaypoint;
  m_iWaypointCount = iWaypointCount;
  // The spacing ignores distance: five waypoints get 0, 0.25, 0.5, 0.75 and 1 however far apart
  // they lie.
  for (int i = 0; i < iWaypointCount; ++i) m_pWaypoint[i].m_fT = (float)i / (float)(iWaypointCount - 1);
  m_pWaypoint[iWaypointCount - 1].m_fT = 1.0f;
  return true;
}

bool ECameraPath::InitAndSubdivide(ECameraWaypoint* pKey, int iKeyCount, float fSeconds, float fAccelSeconds,
                                   float fDecelSeconds) {
  using CameraPathDetail::CheckFailed;
  using CameraPathDetail::kEPSILON;
  if (m_pWaypoint != nullptr) return CheckFailed(__LINE__, "m_pWaypoint == NULL");
  if (!(pKey && iKeyCount >= 2)) return CheckFailed(__LINE__, "pKey && iKeyCount >= 2");

  // Two keys are not sampled. Init adopts its array and the keys belong to the caller, so it gets
  // a copy; the copy keeps the keys' flags, and the new parameters go to it and not to pKey.
  if (iKeyCount == 2) {
    ECameraWaypoint* pCopy = static_cast<ECameraWaypoint*>(malloc(2 * sizeof(ECameraWaypoint)));
    EASSERT(pCopy);
    memcpy(static_cast<void*>(pCopy), pKey, 2 * sizeof(ECameraWaypoint));
    if (Init(pCopy, 2, fSeconds, fAccelSeconds, fDecelSeconds)) return true;
    // Init leaves a refused array with its caller, which is this method.
    free(pCopy);
    return false;
  }

  const int kN = kSAMPLES_PER_SPAN;
  // Neighbouring spans share the sample at their common key. Three keys make 255 samples, with the
  // keys at 0, 127 and 254.
  const int iCount = (iKeyCount - 1) * kN + 1;
  ECameraWaypoint* w = static_cast<ECameraWaypoint*>(malloc((size_t)iCount * sizeof(ECameraWaypoint)));
  EASSERT(w);
  memset(static_cast<void*>(w), 0, (size_t)iCount * sizeof(ECameraWaypoint));

  // The loops below start at sample 1, so this copy alone gives sample 0 its rotation and field of
  // view. Its flags are replaced, so a cut on the key is not carried over.
  pKey[0].m_fT = 0.0f;
  w[0] = pKey[0];
  w[0].m_dwFlags = ECameraWaypoint::kKEY;

  // Positions along Catmull-Rom spans; the ends repeat the end keys.
  for (int s = 0; s < iKeyCount - 1; ++s) {
    // With three keys the first span uses keys 0, 0, 1, 2 and the last uses 0, 1, 2, 2.
    const EVec3 k[4] = {pKey[s > 0 ? s - 1 : s].m_vPosition, pKey[s].m_vPosition, pKey[s + 1].m_vPosition,
                        pKey[s + 2 < iKeyCount ? s + 2 : s + 1].m_vPosition};
    EPositionCurveSegment seg;
    seg.InitCatmullRom(k);
    for (int j = 1; j <= kN; ++j) {
      ECameraWaypoint& p = w[s * kN + j];
      p.m_vPosition = seg.Evaluate((float)j / (float)kN);
      p.m_dwFlags = j == kN ? (uint32_t)ECameraWaypoint::kKEY : 0u;
    }
  }

  // The parameter by arc length; each key gets the length at its own place.
  float L = 0.0f;
  for (int k = 1; k < iCount; ++k) {
    L += TWMath::Distance(w[k - 1].m_vPosition, w[k].m_vPosition);
    w[k].m_fT = L;
    // Samples 1 to 127 belong to key 1 and 128 to 254 to key 2. Each sample overwrites its key's
    // length, so the last one, at the key itself, is what remains.
    const int iKeyIndex = (k - 1) / kN + 1;
    if (!(iKeyIndex < iKeyCount)) {
      free(w);
      return CheckFailed(__LINE__, "iKeyIndex < iKeyCount");
    }
    pKey[iKeyIndex].m_fT = L;
  }
  // Keys at one place sample to distances of rounding noise: spread those
  // evenly too.
  bool bOnePlace = true;
  for (int i = 1; i < iKeyCount && bOnePlace; ++i) bOnePlace = pKey[i].m_vPosition == pKey[0].m_vPosition;
  if (L != 0.0f && !bOnePlace) {
    // Dividing by the total turns lengths into parameters: a key 2000 along a path of 5000 gets
    // 0.4.
    const float inv = 1.0f / L;
    for (int k = 1; k < iCount; ++k) w[k].m_fT *= inv;
    for (int i = 1; i < iKeyCount; ++i) pKey[i].m_fT *= inv;
  } else {
    // All keys at one point: spread evenly.
    for (int k = 1; k < iCount; ++k) w[k].m_fT = (float)k / (float)(iCount - 1);
    for (int i = 1; i < iKeyCount; ++i) pKey[i].m_fT = (float)i / (float)(iKeyCount - 1);
  }
  if (!Equal(w[iCount - 1].m_fT, 1.0f, kEPSILON)) {
    free(w);
    return CheckFailed(__LINE__, "Equal(m_pWaypoint[m_iWaypointCount - 1].m_fT, 1.0f, EPSILON)");
  }
  if (!Equal(pKey[iKeyCount - 1].m_fT, 1.0f, kEPSILON)) {
    free(w);
    return CheckFailed(__LINE__, "Equal(pKey[iKeyCount - 1].m_fT, 1.0f, EPSILON)");
  }
  // GetSegmentPosition accepts t only up to a waypoint's parameter, so an end slightly below 1
  // would leave t = 1 without a segment.
  w[iCount - 1].m_fT = 1.0f;
  pKey[iKeyCount - 1].m_fT = 1.0f;

  // Orientation and field of view follow the distance travelled.
  for (int s = 0; s < iKeyCount - 1; ++s) {
    // This needs a second pass, because the fractions depend on the finished parameters. In a span
    // from 0.4 to 1, a sample at 0.7 gives fT 0.5, and fields of view of 60 and 80 give 70.
    const EVec3 e[4] = {pKey[s > 0 ? s - 1 : s].m_vRotation, pKey[s].m_vRotation, pKey[s + 1].m_vRotation,
                        pKey[s + 2 < iKeyCount ? s + 2 : s + 1].m_vRotation};
    ERotationCurveSegment seg;
    seg.InitRotationSpline(e);
    const float t0 = pKey[s].m_fT;
    const float span = pKey[s + 1].m_fT - t0;
    for (int j = 1; j <= kN; ++j) {
      ECameraWaypoint& p = w[s * kN + j];
      // Two keys at one place leave their span no length: it turns by the
      // sample count, as no distance is travelled through it.
      const float fT = span != 0.0f ? (p.m_fT - t0) / span : (float)j / (float)kN;
      // Written as a negated range so that a NaN fails it too.
      if (!(fT >= 0.0f && fT <= 1.0f)) {
        free(w);
        return CheckFailed(__LINE__, "fT >= 0.0f && fT <= 1.0f");
      }
      p.m_vRotation = seg.Evaluate(fT);
      p.m_fFieldOfView = pKey[s].m_fFieldOfView + (pKey[s + 1].m_fFieldOfView - pKey[s].m_fFieldOfView) * fT;
    }
  }

  // The members are written only after the last check, so each failure above leaves the path empty
  // and has just the samples to free.
  initTiming(fSeconds, fAccelSeconds, fDecelSeconds);
  m_pWaypoint = w;
  m_iWaypointCount = iCount;
  return true;
}

// A t that falls on a shared waypoint belongs to the earlier segment, with u at 1, or 0 if that
// segment is a cut. With five even waypoints, t = 0.6 gives indices 2 and 3 and u = 0.4. On false
// the outputs are not written.
bool ECameraPath::GetSegmentPosition(float t, int iStartIndex, int& iIndex0, int& iIndex1, float& u) const {
  if (iStartIndex < 0 || iStartIndex >= m_iWaypointCount) return false;
  // The search only runs forward, so a start beyond t could never reach its segment.
  if (m_pWaypoint[iStartIndex].m_fT > t) return false;
  for (int i = iStartIndex; i < m_iWaypointCount - 1; ++i) {
    const ECameraWaypoint& a = m_pWaypoint[i];
    const ECameraWaypoint& b = m_pWaypoint[i + 1];
    if (t <= b.m_fT) {
      iIndex0 = i;
      iIndex1 = i + 1;
      u = (a.m_dwFlags & ECameraWaypoint::kCUT) ? 0.0f : PIN(SafeDivide(t - a.m_fT, b.m_fT - a.m_fT), 0.0f, 1.0f);
      return true;
    }
  }
  return false;
}

void ECameraPath::RequestRender(const EVec4& colour) const {
  if (!gDebugLine) return;
  for (int i = 0; i < m_iWaypointCount; ++i) {
    const ECameraWaypoint& p = m_pWaypoint[i];
    if (i + 1 < m_iWaypointCount) gDebugLine->AddLine(p.m_vPosition, m_pWaypoint[i + 1].m_vPosition, &colour, 0);
    if (i == 0 || i == m_iWaypointCount - 1 || (p.m_dwFlags & ECameraWaypoint::kKEY)) {
      gDebugLine->AddSphere(p.m_vPosition, 50.0f, &colour);
      gDebugLine->AddArrow(p.m_vPosition, p.m_vPosition + p.m_vRotation.EulerToCartesian() * 200.0f, &colour, 0);
    }
  }
}

// Id 0 stands for no path. Callers keep the id and look it up again at each use, because a path
// can be deleted while a camera still names it.
ECameraPath* ECameraPath::Find(uint32_t dwId) {
  if (dwId == 0 || !AppCameras() || !AppCameras()->m_pCameraPaths) return nullptr;
  return AppCameras()->m_pCameraPaths->ElementGet(dwId);
}

ECameraPathPool* CreateCameraPathPool() { return new ECameraPathPool("Camera Paths", 16, 0, kMEMTYPE_Misc); }

void DeleteUnkeptCameraPaths(ECameraPathPool& pool) {
  // The highest used index is inclusive and read again on each pass; slots with a zero id hold no
  // path.
  for (int i = 0; i <= pool.GetHighestUsed(); ++i) {
    ECameraPath& path = pool[i];
    if (path.m_id && !path.GetKeep()) pool.ElementDelete(&path);
  }
}

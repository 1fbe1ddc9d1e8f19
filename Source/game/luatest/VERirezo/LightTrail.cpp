// Light trails: recording, cutting, smoothing and ordering.
#include "VERirezo/LightTrail.h"

#include <cstring>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "TWGraphics/Color.h"
#include "TWMath/Curve.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/MemType.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/EffectScene.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"

namespace lighttrail {

// Spans no longer than this count as having no length, both when cutting and when smoothing.
const float kSHORT = 0.00001f;

// The test against 0 comes first, so a NaN gives 0.
inline float Clamp01(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }

// Farther trails sort first out of the comparison, so the list runs nearest first.
bool Farther(ELightTrail* a, ELightTrail* b) { return a->m_fSortDistance > b->m_fSortDistance; }

// The trail must already hold its smoothed points while the raw ones still exist, so this runs
// between the swap of the arrays and their deletion. The raw count includes the points beyond the
// cut.
void AddMarkers(const ELightTrail& t, const EVec3* const* ppRaw, int iRawCount) {
  EDebugLineManager* pLines = AppManagers() ? AppManagers()->m_pDebugLineManager : nullptr;
  if (!pLines) return;
  const EVec4 vGreen(0.0f, 1.0f, 0.0f, 1.0f), vWhite(1.0f, 1.0f, 1.0f, 1.0f);
  for (int s = 0; s < t.m_iNumStrands; ++s) {
    for (int i = 0; i < iRawCount; ++i) {
      pLines->AddSphere(ppRaw[s][i], i == 0 ? 8.5f : 5.0f, i == 0 ? &vGreen : &vWhite);
      if (i + 1 < iRawCount) pLines->AddArrow(ppRaw[s][i], ppRaw[s][i + 1], i == 0 ? &vGreen : &vWhite, 0);
    }
    for (int i = 0; i < t.m_iPointsPerStrand; ++i) pLines->AddSphere(t.m_ppStrands[s][i], i == 0 ? 3.0f : 2.0f, nullptr);
  }
}

}  // namespace lighttrail

ELightTrail::ELightTrail()
    : m_ppStrands(nullptr),
      m_iNumStrands(0),
      m_iPointsPerStrand(0),
      m_fMaxLength(0.0f),
      m_fLength(0.0f),
      m_hTexture(0),
      m_hSecondTexture(0),
      m_fShape1(1.0f),
      m_fShape2(1.0f),
      m_dwColor(0xFFFFFFFFu),
      m_eBlendMode(kBLENDMODE_DECAL),
      m_dwFlags(0),
      m_iSegments(4),
      m_Bounds(EVec3(0, 0, 0), EVec3(0, 0, 0)),
      m_fSortDistance(0.0f) {}

// Relies on m_iNumStrands matching the pointer table; a slot never filled has a count of 0 and a
// null table, which delete[] accepts.
ELightTrail::~ELightTrail() {
  for (int i = 0; i < m_iNumStrands; ++i) delete[] m_ppStrands[i];
  delete[] m_ppStrands;
}

ELightTrailManager::ELightTrailManager()
    : m_pTrails(new EDataArray<ELightTrail>("Light Trails", kMAX_TRAILS, 0, kMEMTYPE_AppGraph)), m_iSortCount(0) {
  memset(m_aidSortList, 0, sizeof(m_aidSortList));
}

ELightTrailManager::~ELightTrailManager() { delete m_pTrails; }

// The points are copied, so the caller's arrays need not outlive the call.
void ELightTrailManager::AddTrail(const EVec3* const* ppStrands, int iNumStrands, int iPointsPerStrand,
                                  float fMaxLength, unsigned idTexture, unsigned idSecondTexture, float fShape1,
                                  float fShape2, int iSegments, BLENDMODE eBlendMode, const EVec4& vColor,
                                  unsigned dwFlags) {
  if (AppDebugHooks() && !AppDebugHooks()->ShowLightTrails) return;
  // A trail needs a strand of at least one point.
  if (!ppStrands || iNumStrands < 1 || iPointsPerStrand < 1) return;
  // Every strand is checked before a slot is taken, because nothing further down gives the slot
  // back.
  for (int s = 0; s < iNumStrands; ++s)
    if (!ppStrands[s]) return;
  EBox3 bounds(ppStrands[0], iPointsPerStrand);
  for (int s = 1; s < iNumStrands; ++s) bounds.Add(EBox3(ppStrands[s], iPointsPerStrand));
  // Without a current camera nothing is culled. The bounds cover the full strands, before any cut
  // to the maximum length.
  if (ECamera* pCamera = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr)
    if (!pCamera->BoxVisible(bounds, nullptr, false)) return;
  const EDataId id = m_pTrails->ElementNew();
  if (!id) return;
  ELightTrail* t = m_pTrails->ElementGet(id);
  t->m_ppStrands = new EVec3*[iNumStrands];
  for (int s = 0; s < iNumStrands; ++s) {
    t->m_ppStrands[s] = new EVec3[iPointsPerStrand];
    memcpy(static_cast<void*>(t->m_ppStrands[s]), ppStrands[s], sizeof(EVec3) * (size_t)iPointsPerStrand);
  }
  t->m_iNumStrands = iNumStrands;
  t->m_iPointsPerStrand = iPointsPerStrand;
  t->m_Bounds = bounds;
  t->m_fMaxLength = fMaxLength;
  t->m_hTexture = effectscene::TextureHandle(idTexture);
  t->m_hSecondTexture = idSecondTexture ? effectscene::TextureHandle(idSecondTexture) : 0;
  t->m_fShape1 = fShape1;
  t->m_fShape2 = fShape2;
  t->m_eBlendMode = eBlendMode;
  t->m_dwFlags = dwFlags;
  // A count below 2 becomes 4, not 2. PreprocessAll divides by the count less one, so 1 must not
  // get through.
  t->m_iSegments = iSegments < 2 ? 4 : (iSegments > 100 ? 100 : iSegments);
  if (dwFlags & kLIGHTTRAILFLAG_UNLIT) {
    t->m_dwColor = ColorVectorToRGBA(vColor);
    return;
  }
  ELightBlock block;
  // 12 is the most a block holds, and 3 asks for static and dynamic lights together. The null lit
  // entity leaves out the rig lights.
  if (ELightManager* pLights = AppManagers() ? AppManagers()->GetLightManager() : nullptr)
    pLights->GetStrongestLights(bounds, 12, 3, &block, nullptr, nullptr);
  // Scaled before the clamp: an irradiance of 1.2 gives 0.9 of the colour, and the full colour
  // needs about 1.33. Alpha is not affected by the light.
  const EVec3 irr = block.GetCombinedIrradiance() * 0.75f;
  t->m_dwColor = ColorVectorToRGBA(EVec4(vColor.x * lighttrail::Clamp01(irr.x), vColor.y * lighttrail::Clamp01(irr.y),
                                         vColor.z * lighttrail::Clamp01(irr.z), vColor.w));
}

// The sort list is emptied with the pool, as its ids name trails that are now gone.
void ELightTrailManager::ResetFrame() {
  m_pTrails->DeleteAll();
  m_iSortCount = 0;
}

// Call it once per frame, after the trails are added: it replaces each trail's points with the
// smoothed ones, so a second run would smooth and cut the curve again.
void ELightTrailManager::PreprocessAll() {
  m_iSortCount = 0;
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  const bool bMarkers = AppDebugHooks() && AppDebugHooks()->DebugLightTrails;
  for (int slot = 0; slot <= m_pTrails->GetHighestUsed(); ++slot) {
    ELightTrail& t = (*m_pTrails)[slot];
    if (!t.m_id) continue;
    // Cannot overflow, as the list has as many entries as the pool has slots.
    m_aidSortList[m_iSortCount++] = t.m_id;
    const int P = t.m_iPointsPerStrand;

    // Where the bundle's mean length passes the maximum.
    float total = 0.0f, fraction = 1.0f;
    int k = P - 1;
    for (int i = 1; i <= P - 1; ++i) {
      float d = 0.0f;
      // Averaging over the strands gives one cut for the whole bundle, so the strands keep equal
      // point counts.
      for (int s = 0; s < t.m_iNumStrands; ++s) d += (t.m_ppStrands[s][i] - t.m_ppStrands[s][i - 1]).Length();
      d /= (float)t.m_iNumStrands;
      total += d;
      if (d > lighttrail::kSHORT && total > t.m_fMaxLength) {
        // The part of the last span that is kept. With a maximum of 10 and spans of 4, the total
        // reaches 12 at i = 3, so the fraction is 1 - 2 / 4 = 0.5 and k is 3. The length test
        // above keeps d away from 0.
        fraction = 1.0f - (total - t.m_fMaxLength) / d;
        k = i;
        break;
      }
    }
    t.m_fLength = t.m_fMaxLength < total ? t.m_fMaxLength : total;

    const int G = t.m_iSegments;
    // The first point plus G - 1 for each kept span: 4 segments and 3 spans give 10. A strand of a
    // single point has k = 0 and is just copied.
    const int iNewPointCount = (G - 1) * k + 1;
    EVec3** ppRaw = t.m_ppStrands;
    EVec3** ppNew = new EVec3*[t.m_iNumStrands];
    for (int s = 0; s < t.m_iNumStrands; ++s) {
      const EVec3* p = ppRaw[s];
      EVec3* q = new EVec3[iNewPointCount];
      int iNextPoint = 0;
      q[iNextPoint++] = p[0];
      for (int span = 0; span < k; ++span) {
        // The first and last spans lack a neighbour and repeat their end point. The limit is P
        // rather than k, so a cut span still bends towards the raw point beyond it and cutting
        // does not alter the curve's shape.
        const EVec3 keys[4] = {p[span > 0 ? span - 1 : span], p[span], p[span + 1],
                               p[span < P - 2 ? span + 2 : span + 1]};
        EPositionCurveSegment seg;
        seg.InitCatmullRom(keys);
        const bool bFlat = (p[span + 1] - p[span]).Length() < lighttrail::kSHORT;
        for (int g = 1; g <= G - 1; ++g) {
          float u = (float)g / (float)(G - 1);
          // Only the last kept span is shortened: with 4 segments and a fraction of 0.5, u takes
          // 1/6, 1/3 and 1/2.
          if (span == k - 1) u *= fraction;
          // A span without length repeats the previous point instead of being skipped, which keeps
          // the count equal to iNewPointCount.
          q[iNextPoint] = bFlat ? q[iNextPoint - 1] : seg.Evaluate(u);
          ++iNextPoint;
        }
      }
      if (iNextPoint != iNewPointCount)
        g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "iNextPoint == iNewPointCount", false);
      ppNew[s] = q;
    }
    t.m_ppStrands = ppNew;
    t.m_iPointsPerStrand = iNewPointCount;
    // Without a render camera the distance stays as it was, 0 for a new trail.
    if (pCamera) {
      const EVec3 vEye = pCamera->GetPosition();
      t.m_fSortDistance = (t.m_Bounds.NearestPosition(vEye) - vEye).Length();
    }
    if (bMarkers) lighttrail::AddMarkers(t, ppRaw, P);
    for (int s = 0; s < t.m_iNumStrands; ++s) delete[] ppRaw[s];
    delete[] ppRaw;
  }
  m_pTrails->SortIndexArray(m_aidSortList, m_iSortCount, lighttrail::Farther);
}

void ELightTrailManager::DrawAll() {
  ERenderProfileZone zone("Draw Trails", EVec4(0.4f, 0.4f, 0.6f, 1.0f));
  // Goes in pool order; the order by distance is had through GetTrail.
  for (int slot = 0; slot <= m_pTrails->GetHighestUsed(); ++slot)
    if ((*m_pTrails)[slot].m_id) DrawTrail(&(*m_pTrails)[slot]);
}

ELightTrail* ELightTrailManager::GetTrail(int i) const {
  // Trails added since the last PreprocessAll are not in the sort list yet, so they are out of
  // reach here until it runs again.
  if (i < 0 || i >= GetNumTrails() || i >= m_iSortCount) return nullptr;
  return m_pTrails->ElementGet(m_aidSortList[i]);
}

int ELightTrailManager::GetMemUsage() const {
  // The pool's records count in full, used or not.
  int n = (int)sizeof(ELightTrail) * kMAX_TRAILS;
  for (int slot = 0; slot <= m_pTrails->GetHighestUsed(); ++slot)
    if ((*m_pTrails)[slot].m_id) n += (*m_pTrails)[slot].m_iPointsPerStrand * (int)sizeof(EVec3);
  return n;
}

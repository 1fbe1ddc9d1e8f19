/*
 * Turns point lists into lit, textured tubes of square cross-section. AddSpline culls a list
 * against the current camera and stores a copy with its drawing settings, PreprocessAll picks
 * lights and refines the points along a smooth curve, and DrawAll writes the tubes into one pair
 * of vertex buffers before drawing them spline by spline. PreprocessAll should run once between
 * the adds and DrawAll, since running it again would refine the refined points. ResetFrame empties
 * the pool. DrawAll alternates between two buffer pairs, so a call does not write to the pair used
 * by the call before.
 */
#include "VERirezo/RenderSpline.h"

#include <cstdlib>
#include <cstring>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/GameShaderPasses.h"
#include "Game/ShaderConstants.h"
#include "TWMath/BoundingBox.h"
#include "TWMath/Curve.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/MemType.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/EffectScene.h"
#include "VERirezo/LightManager.h"

namespace renderspline {

// One vertex of a pair's first buffer. UVVertex below is its counterpart in the second, and both
// are filled at the same index.
struct GeomVertex {
  EVec3 pos, normal;
};
struct UVVertex {
  float u, v;
};
static_assert(sizeof(GeomVertex) == 24 && sizeof(UVVertex) == 8, "vertex formats 3 and 9");

// Texture coordinates are stored divided by 4096, which pairs with the compress scale of 4096 set
// in DrawAll. Change both together.
const float kUV_SCALE = 1.0f / 4096.0f;

// Starts from p[0], so n must be at least 1. AddSpline and PreprocessAll check the count before
// calling.
EBox3 Bounds(const EVec3* p, int n) {
  EBox3 box(p[0], p[0]);
  for (int i = 1; i < n; ++i) {
    box.vMin = box.vMin.Min(p[i]);
    box.vMax = box.vMax.Max(p[i]);
  }
  return box;
}

}  // namespace renderspline

ERenderSpline::ERenderSpline()
    : m_pPoints(nullptr), m_iPointCount(0), m_fThickness(0), m_hTexture(0), m_fTexDensity(1), m_vColor(1, 1, 1, 1),
      m_iPointsPerSpan(2), m_eBlendMode(kBLENDMODE_DECAL), m_dwFlags(0) {}

ERenderSpline::~ERenderSpline() { delete[] m_pPoints; }

ERenderSplineManager::ERenderSplineManager()
    : m_pSplineArray(
          new EDataArray<ERenderSpline>("Render Splines", kINITIAL_SPLINES, kDATAARRAY_GROWABLE, kMEMTYPE_AppGraph)),
      m_pidVertexBuffers(new uint32_t[4]()), m_iBufferPair(0), m_iLastVertexCount(0), m_iLastDraws(0) {
  if (ERenderer* r = g_pCurrentRenderer) {
    for (int pair = 0; pair < 2; ++pair) {
      // Even indices hold geometry and odd ones texture coordinates, so pair 1 is made of ids 2
      // and 3. Ids stay 0 when there is no renderer, and the destructor skips those.
      m_pidVertexBuffers[2 * pair] =
          r->CreateVertexBuffer(kVBFORMAT_POSITION_NORMAL, kBUFFER_VERTS, kVBFLAG_DYNAMIC, "renderSpline Geom");
      m_pidVertexBuffers[2 * pair + 1] =
          r->CreateVertexBuffer(kVBFORMAT_TEXCOORD0, kBUFFER_VERTS, kVBFLAG_DYNAMIC, "renderSpline UVs");
    }
  }
}

ERenderSplineManager::~ERenderSplineManager() {
  delete m_pSplineArray;
  for (int i = 0; i < 4; ++i)
    if (m_pidVertexBuffers[i] && g_pCurrentRenderer) g_pCurrentRenderer->DeleteVertexBuffer(m_pidVertexBuffers[i]);
  delete[] m_pidVertexBuffers;
}

void ERenderSplineManager::AddSpline(const EVec3* pPoints, int iCount, float fThickness, uint32_t idTexture,
                                     float fTexDensity, int iPointsPerSpan, uint32_t dwFlags, BLENDMODE eBlendMode,
                                     const EVec4* pColor) {
  if (!AppDebugHooks() || !AppDebugHooks()->ShowRenderSplines || !pPoints || iCount < 1) return;
  // Visibility is decided at the moment of the add, so the frame's camera must already be current.
  // With no current camera the spline is kept.
  if (ECamera* pCamera = AppCameras()->GetCurrentCamera()) {
    if (!pCamera->BoxVisible(renderspline::Bounds(pPoints, iCount), nullptr, false)) return;
  }
  const EDataId id = m_pSplineArray->ElementNew();
  if (!id) return;
  ERenderSpline* s = m_pSplineArray->ElementGet(id);
  // The spline owns this copy, which lets PreprocessAll delete it and put the refined points in
  // its place.
  s->m_pPoints = new EVec3[iCount];
  memcpy(static_cast<void*>(s->m_pPoints), pPoints, sizeof(EVec3) * (size_t)iCount);
  s->m_iPointCount = iCount;
  s->m_fThickness = fThickness;
  // A texture id of 0 selects the rope texture.
  if (!idTexture) idTexture = AppRenderState()->GetRopeTexture();
  s->m_hTexture = AppDebugHooks()->DebugLights ? AppRenderState()->m_hWhiteTexture
                                                         : effectscene::TextureHandle(idTexture);
  s->m_fTexDensity = fTexDensity;
  s->m_vColor = pColor ? *pColor : EVec4(1, 1, 1, 1);
  // At least 2 points per span keeps the divisor k - 1 in PreprocessAll above zero. With exactly
  // 2, smoothing returns just the original points.
  s->m_iPointsPerSpan = iPointsPerSpan < 2 ? 2 : iPointsPerSpan;
  s->m_eBlendMode = eBlendMode;
  s->m_dwFlags = dwFlags;
}

void ERenderSplineManager::ResetFrame() { m_pSplineArray->DeleteAll(); }

void ERenderSplineManager::RestoreSize() { m_pSplineArray->RestoreSize(false); }

void ERenderSplineManager::PreprocessAll() {
  ELightManager* pLights = AppManagers() ? AppManagers()->GetLightManager() : nullptr;
  for (int slot = 0; slot <= m_pSplineArray->GetHighestUsed(); ++slot) {
    ERenderSpline& s = (*m_pSplineArray)[slot];
    if (!s.m_id || s.m_iPointCount < 1) continue;
    // Lights are chosen before the smoothing test, so unsmoothed splines are lit too. The box is
    // that of the points as they were added.
    s.m_LightBlock = ELightBlock();
    if (pLights) {
      pLights->GetStrongestLights(renderspline::Bounds(s.m_pPoints, s.m_iPointCount), 12, 3, &s.m_LightBlock, nullptr,
                                  nullptr);
      ELightManager::SortLightsByType(&s.m_LightBlock);
    }
    if (s.m_dwFlags & kRENDERSPLINEFLAG_NO_SMOOTHING) continue;
    const int n = s.m_iPointCount, k = s.m_iPointsPerSpan;
    // Neighbouring spans share their end point, so each span adds k - 1 points after the first
    // one. With 4 points and k = 5 that makes 4 * 3 + 1 = 13. A single point stays a single point.
    const int iNewPointCount = (k - 1) * (n - 1) + 1;
    EVec3* pNew = new EVec3[iNewPointCount];
    int iNextPoint = 0;
    pNew[iNextPoint++] = s.m_pPoints[0];
    for (int i = 0; i + 1 < n; ++i) {
      // The curve runs between the two middle keys, and the outer keys shape its tangents. At
      // either end of the spline the missing neighbour is replaced by the end point itself.
      const EVec3 keys[4] = {s.m_pPoints[i > 0 ? i - 1 : i], s.m_pPoints[i], s.m_pPoints[i + 1],
                             s.m_pPoints[i + 2 < n ? i + 2 : i + 1]};
      EPositionCurveSegment seg;
      seg.InitCatmullRom(keys);
      // Starts at j = 1 because the span's first point was already written, either above the loop
      // or as the end of the previous span.
      for (int j = 1; j <= k - 1; ++j) pNew[iNextPoint++] = seg.Evaluate((float)j / (float)(k - 1));
    }
    if (iNextPoint != iNewPointCount)
      g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "iNextPoint == iNewPointCount", false);
    delete[] s.m_pPoints;
    s.m_pPoints = pNew;
    s.m_iPointCount = iNewPointCount;
  }
}

void ERenderSplineManager::DrawAll() {
  EProfileZone zone("Draw Splines", 0, false);
  ERenderer* r = g_pCurrentRenderer;
  // Switches pair before anything is written.
  m_iBufferPair = (m_iBufferPair + 1) % 2;
  m_iLastVertexCount = m_iLastDraws = 0;
  if (!r || !AppRenderState()) return;
  uint32_t ahVBs[2] = {m_pidVertexBuffers[2 * m_iBufferPair], m_pidVertexBuffers[2 * m_iBufferPair + 1]};
  auto* pGeomBuffer = static_cast<renderspline::GeomVertex*>(r->LockVertexBuffer(ahVBs[0], kBUFFER_VERTS, 0, 0));
  if (!pGeomBuffer) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pGeomBuffer", false);
  auto* pTexBuffer = static_cast<renderspline::UVVertex*>(r->LockVertexBuffer(ahVBs[1], kBUFFER_VERTS, 0, 0));
  if (!pTexBuffer) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pTexBuffer", false);

  // Every spline's tube first, then one draw per spline under its own state.
  struct Range {
    int slot, first, count;
  };
  const int nSlots = m_pSplineArray->GetHighestUsed() + 1;
  // A slot yields at most one range, so nSlots entries are enough. An empty pool still asks for
  // one entry to avoid a zero-sized request.
  Range* pRanges = static_cast<Range*>(malloc(sizeof(Range) * (size_t)(nSlots > 0 ? nSlots : 1)));
  int nRanges = 0, nVerts = 0;
  bool bWarned = false;
  const EVec3 up(0, 1, 0);
  for (int slot = 0; slot < nSlots; ++slot) {
    const ERenderSpline& s = (*m_pSplineArray)[slot];
    if (!s.m_id) continue;
    const int first = nVerts;
    float v = 0.0f;
    for (int i = 0; i + 1 < s.m_iPointCount; ++i) {
      // Restarting v at fixed intervals keeps it from growing without limit along a long spline.
      if (i % kRUN_SEGMENTS == 0) v = 0.0f;
      const EVec3& P0 = s.m_pPoints[i];
      const EVec3& P1 = s.m_pPoints[i + 1];
      const EVec3 d = P1 - P0;
      // A segment along up takes the fallback side axis, and its faces turn
      // about the segment instead of about up.
      const EVec3 side = d.CalculateRightVector(up);
      const bool bAlongUp = d.GetNormal().Parallel(up);
      const EVec3 faceUp = bAlongUp ? side.Cross(d).GetNormal() : up;
      const float dv = d.Length() * s.m_fTexDensity;
      // A points out of the face and B runs across it. Faces 0 and 1 look along minus and plus
      // side, faces 2 and 3 along minus and plus faceUp. The corners lie at A + B and A - B times
      // the thickness, so the thickness is half the tube's width.
      for (int face = 0; face < 4; ++face) {
        const float sign = (face & 1) ? 1.0f : -1.0f;
        const EVec3 A = face < 2 ? side * sign : faceUp * sign;
        const EVec3 B = face < 2 ? faceUp * -sign : side * sign;
        const EQuad3 q(P0 + (A + B) * s.m_fThickness, P0 + (A - B) * s.m_fThickness, P1 + (A + B) * s.m_fThickness,
                       P1 + (A - B) * s.m_fThickness);
        // Corner normals point diagonally outward. The face towards minus side and the one towards
        // plus faceUp both get faceUp - side on their common edge, so the shading runs smoothly
        // round the tube.
        const EVec3 nPlus = (A + B).GetNormal(), nMinus = (A - B).GetNormal();
        const float v0 = v, v1 = v + dv;
        v = v1;
        // A segment takes 24 vertices, 6 for each face. Faces that no longer fit are left out,
        // with one warning per call, so nothing is written past the end of the buffers.
        if (nVerts + 6 > kBUFFER_VERTS) {
          if (!bWarned)
            g_ErrorManager.TraceMessagef(TT_Warning, "Spline VBs too small (%d verts)", (int)kBUFFER_VERTS);
          bWarned = true;
          continue;
        }
        // Corners 0 and 1 lie at P0, 2 and 3 at P1. The triangles 0-1-3 and 0-3-2 share the
        // diagonal from 0 to 3.
        static const int kCorner[6] = {0, 1, 3, 0, 3, 2};
        for (int c : kCorner) {
          // Corners 0 and 2 are the A + B side, which gets u = 1 before scaling. The other side
          // gets 0.
          const bool bPlus = c == 0 || c == 2;
          pGeomBuffer[nVerts].pos = q.p[c];
          pGeomBuffer[nVerts].normal = bPlus ? nPlus : nMinus;
          pTexBuffer[nVerts].u = (bPlus ? 1.0f : 0.0f) * renderspline::kUV_SCALE;
          pTexBuffer[nVerts].v = (c < 2 ? v0 : v1) * renderspline::kUV_SCALE;
          ++nVerts;
        }
      }
    }
    // Splines that wrote no vertices, such as those with a single point, get no range and
    // therefore no draw call.
    if (nVerts > first) pRanges[nRanges++] = Range{slot, first, nVerts - first};
  }
  // Both buffers are released before the first draw that reads them.
  r->UnlockVertexBuffer(ahVBs[0]);
  r->UnlockVertexBuffer(ahVBs[1]);
  m_iLastVertexCount = nVerts;

  effectscene::IdentityTransforms();
  AppRenderState()->SetGeomShader(kVSGEOM_PROJECT);
  AppRenderState()->SetTexcoordCompressScale(4096.0f);
  AppRenderState()->SetAnisotropyLevel(1.0f);
  // The shared scene shading keeps this black ambient colour after the call.
  if (AppRenderState()->m_pSceneShading) AppRenderState()->m_pSceneShading->m_vAmbientColor = EVec3(0, 0, 0);
  for (int i = 0; i < nRanges; ++i) {
    ERenderSpline& s = (*m_pSplineArray)[pRanges[i].slot];
    ERenderState state;
    state.m_eBlendMode = s.m_eBlendMode;
    // Blended splines leave the depth buffer untouched, so they do not hide what is drawn behind
    // them later.
    if (s.m_eBlendMode != kBLENDMODE_DECAL) state.m_bZWriteEnable = false;
    r->SetRenderState(&state);
    if (EShaderPasses* passes = effectscene::Passes())
      passes->SetShaderColor1TexVL(s.m_vColor, s.m_hTexture, false, &s.m_LightBlock, 0);
    // All splines share the same two buffers, so the range's first vertex selects this spline's
    // part.
    r->DrawUnindexedVertexBuffers(kVBDRAWMODE_TRIANGLELIST, 2, ahVBs, (unsigned)pRanges[i].count,
                                  (unsigned)pRanges[i].first);
    ++m_iLastDraws;
  }
  free(pRanges);
}

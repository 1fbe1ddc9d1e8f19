// Thick 2D lines, curves and hand-drawn clouds: rows of one brush sprite.
#include <cmath>
#include <cstdlib>

#include "Game/GameApp.h"
#include "Game/ScreenOverlays.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Curve.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/OverlayRecord.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

// Strokes are built by stepping along a path and queuing the brush texture at close intervals on
// the sprite manager, so a longer path costs more sprites. Lines given to AddLine are kept in a
// data array, named by ids in a ring of slots, and RequestRender ages, fades, draws and finally
// deletes them. The Draw calls keep no line; their sprites are queued during the call itself.
// Clouds go through DrawCurve stroke by stroke, their shape taken from one morph clock that the
// manager's clouds share. StartUp must come first, since it makes the brush, the array and the
// ring.
int g_i2DLineRestTime = 0;
// Counted in frames, like the rest time; DrawHanddrawnCloud treats zero or less as 1 because it
// divides by it.
int g_i2DLineMorphTime = 120;

namespace {

ESpriteManager* LineSprites() { return gGameApp ? gGameApp->m_pSpriteManager : nullptr; }

const float kCLOUD_UNIT = 1.0f / 32768.0f;

// Scales the stored coordinates so that 16384 becomes 0.5. Neither index is checked here, so the
// caller must keep both in range.
EVec3 CloudPoint(int iShape, int j) {
  return EVec3((float)g_aaBubbleVerts[iShape][j][0] * kCLOUD_UNIT, (float)g_aaBubbleVerts[iShape][j][1] * kCLOUD_UNIT,
               0.0f);
}

// One straight piece of a weighted segment, worked out before any of its
// sprites is queued: the sprites lie at from + d * t for t = 0, step,
// 2 * step ... below 1, the first at width w, each next one dw wider.
struct WeightedPiece {
  EVec3 from, d;
  float w, dw, step;
};

// Spacing and widening are worked out separately. step puts the sprites 2.5 units apart: a piece
// 100 long has L = 40, so t moves by 0.025. dw shares the width change among n parts, and n
// depends on the mean width: from 0.3 to 0.6 the mean is 0.03, n is 1333 and dw about 0.000225.
WeightedPiece PlanWeightedPiece(const EVec3& vFrom, const EVec3& vTo, float fStartWidth, float fEndWidth) {
  WeightedPiece k;
  k.from = vFrom;
  k.d = vTo - vFrom;
  const float L = k.d.Length() * 0.4f;
  const float mean = (fStartWidth + fEndWidth) * 0.5f / 15.0f;
  // A mean width of zero cannot be divided by, and a very short piece rounds n down to 0; both end
  // up with one part, which keeps the division for dw valid.
  int n = mean > 0.0f ? (int)(L / mean) : 1;
  if (n < 1) n = 1;
  // The size walks from the start width toward the end width.
  k.dw = (fEndWidth - fStartWidth) / (float)n;
  // With no length, a step of 2 carries t past 1 after the first sprite, so a single dot is laid
  // and the loop still ends.
  k.step = L > 0.0f ? 1.0f / L : 2.0f;
  k.w = fStartWidth;
  return k;
}

// Queues the piece's brush sprites, each turned about the pivot.
void LayWeightedPiece(ESpriteManager* pSprites, uint32_t hBrush, const EVec2& vPivot, const WeightedPiece& k,
                      const EVec4& vColor, unsigned uLayer) {
  float w = k.w;
  // t stays below 1, so the end point gets no sprite of its own; in a chain of pieces the next one
  // begins there.
  for (float t = 0.0f; t < 1.0f; t += k.step) {
    const EVec3 p = k.from + k.d * t;
    const EVec2 vScale(w, w);
    pSprites->AddSprite(hBrush, p.x, p.y, uLayer, cg_TexFrameFlipY, &vColor, &vPivot, &vScale);
    w += k.dw;
  }
}

}  // namespace

// Both cloud shapes start at 0, so the first cloud stands still until the morph clock first moves
// on and makes shape 1 the target.
E2DLinesManager::E2DLinesManager()
    : m_iRingPos(0),
      m_pLines(nullptr),
      m_hBrushTexture(0),
      m_uBrushWidth(0),
      m_uBrushHeight(0),
      m_pRingIds(nullptr),
      m_fBaseWidth(0.8f),
      m_iCloudMorphStartFrame(0),
      m_iCloudFromShape(0),
      m_iCloudToShape(0),
      m_bCenteredCoords(false) {}

E2DLinesManager::~E2DLinesManager() { Shutdown(); }

// Falls back to the debug texture when the brush cannot be added. A second call keeps an existing
// array and ring but rewinds the ring position.
void E2DLinesManager::StartUp() {
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  const unsigned id = pTextures ? pTextures->AddTexture("workresource\\Textures\\phatline_white.tga", 1, nullptr) : 0;
  if (id)
    m_hBrushTexture = pTextures->GetTextureHandle(id);
  else
    m_hBrushTexture = gGameApp ? gGameApp->m_hDebugTexture : 0;
  m_uBrushWidth = m_uBrushHeight = 0;
  if (m_hBrushTexture && g_pCurrentRenderer)
    g_pCurrentRenderer->GetTextureDimensions(m_hBrushTexture, m_uBrushWidth, m_uBrushHeight);
  if (!m_pLines) m_pLines = new EDataArray<E2DLine>("2D Lines", kMAX_LINES, 0, kMEMTYPE_Misc);
  // The zero fill matters: GetLine reads a zero id as an empty slot.
  if (!m_pRingIds) m_pRingIds = static_cast<EDataId*>(calloc(kMAX_LINES, sizeof(EDataId)));
  m_iRingPos = 0;
}

// Gives null for a slot out of range, an empty slot, or an id the array no longer resolves.
// AddLine takes that null to mean the slot is free.
E2DLine* E2DLinesManager::GetLine(int iSlot) const {
  if (!m_pLines || !m_pRingIds || iSlot < 0 || iSlot >= kMAX_LINES || !m_pRingIds[iSlot]) return nullptr;
  return m_pLines->ElementTryToGet(m_pRingIds[iSlot]);
}

// Copies the caller's line and returns its slot, or -1 on failure. The slot is the handle for
// RemoveLine, valid until the line has faded out; after that a new line may get the same number.
// With the ring position at 5 and slots 5 and 6 in use, the line goes to 7 and the next search
// starts at 8.
int E2DLinesManager::AddLine(const E2DLine* pLine) {
  if (!pLine || !m_pLines || !m_pRingIds) return -1;
  if (m_pLines->GetNumUsed() + 1 > kMAX_LINES) {
    g_ErrorManager.TraceMessagef(TT_Developer5, "2D lines are over the allocated amount");
    return -1;
  }
  // The first ring entry from the ring position on that names no live line:
  // a line kept while the ring went round keeps its slot.
  int iSlot = -1;
  for (int i = 0; i < kMAX_LINES; ++i) {
    const int s = (m_iRingPos + i) % kMAX_LINES;
    if (!GetLine(s)) {
      iSlot = s;
      break;
    }
  }
  if (iSlot < 0) return -1;
  const EDataId id = m_pLines->ElementNew();
  E2DLine* p = id ? m_pLines->ElementGet(id) : nullptr;
  if (!p) return -1;
  p->m_vStart = pLine->m_vStart;
  p->m_vEnd = pLine->m_vEnd;
  p->m_fWidth = pLine->m_fWidth;
  p->m_vColor = pLine->m_vColor;
  p->m_fFadeTimeMS = pLine->m_fFadeTimeMS;
  p->m_uLayer = pLine->m_uLayer;
  // Elapsed time counts the fade-in first; RemoveLine resets it to count the fade-out.
  p->m_fElapsedMS = 0.0f;
  p->m_bFadingOut = false;
  m_pRingIds[iSlot] = id;
  m_iRingPos = (iSlot + 1) % kMAX_LINES;
  return iSlot;
}

// Only starts the fade-out; the line is deleted later by RequestRender, so it stays alive if that
// is not called. The fade starts from full opacity, even if the line was still fading in.
void E2DLinesManager::RemoveLine(int iSlot) {
  if (E2DLine* p = GetLine(iSlot)) {
    p->m_fElapsedMS = 0.0f;
    p->m_bFadingOut = true;
  }
}

// Deletes at once, without a fade-out.
void E2DLinesManager::Purge() {
  if (!m_pLines || !m_pRingIds) return;
  for (int i = 0; i < kMAX_LINES; ++i)
    if (E2DLine* p = GetLine(i)) m_pLines->ElementDelete(p);
}

// Purge needs both the array and the ring, so it runs before they are released. Nulling the
// pointers lets the destructor call this again after an explicit shutdown.
void E2DLinesManager::Shutdown() {
  Purge();
  free(m_pRingIds);
  m_pRingIds = nullptr;
  delete m_pLines;
  m_pLines = nullptr;
}

// Call once per frame, because each call adds a whole simulation step to the fades. Without a
// sprite manager the lines still age and expire.
void E2DLinesManager::RequestRender() {
  if (!m_hBrushTexture || !m_pLines || !m_pRingIds) return;
  ESpriteManager* pSprites = LineSprites();
  const float fStepMS = gGameApp ? gGameApp->GetSimDeltaTimeMS() : 0.0f;
  const EVec2 vPivot((float)m_uBrushWidth * 0.5f, (float)m_uBrushWidth * 0.5f);
  for (int i = 0; i < kMAX_LINES; ++i) {
    E2DLine* p = GetLine(i);
    if (!p) continue;
    p->m_fElapsedMS += fStepMS;
    // A fade time of zero or less counts as a finished fade: the line appears at full strength at
    // once, and goes in the first call after its removal.
    float f = p->m_fFadeTimeMS > 0.0f ? p->m_fElapsedMS / p->m_fFadeTimeMS : 1.0f;
    if (f > 1.0f) f = 1.0f;
    // The fade overwrites the alpha given to AddLine, so a line cannot be kept half transparent
    // that way.
    p->m_vColor.w = p->m_bFadingOut ? 1.0f - f : f;

    const EVec2 d = p->m_vEnd - p->m_vStart;
    // Sprite density depends on the width: at width 1 the factor is 0.2, one sprite per 5 units,
    // while at width 0.2 it is 0.6, one per 1.7 units.
    const float k = fabsf((1.0f - p->m_fWidth) * 0.5f) + 0.2f;
    const float len = sqrtf(d.Dot(d)) * k;
    const float step = len > 0.0f ? 1.0f / len : 2.0f;
    const EVec2 vScale(p->m_fWidth, p->m_fWidth);
    if (pSprites) {
      for (float t = 0.0f; t < 1.0f; t += step) {
        const EVec2 at = p->m_vStart + d * t;
        pSprites->AddSprite(m_hBrushTexture, at.x, at.y, p->m_uLayer, cg_TexFrameFlipY, &p->m_vColor, &vPivot,
                            &vScale);
      }
    }
    // Gone once its fade-out is complete, whatever its fade time.
    if (p->m_bFadingOut && f >= 1.0f) {
      m_pLines->ElementDelete(p);
      // Clearing the id frees the slot for AddLine.
      m_pRingIds[i] = 0;
    }
  }
}

// With centred coordinates the half-brush offset, scaled by the width, is taken off the position
// and the pivot is zero; otherwise the pivot carries the unscaled half size.
void E2DLinesManager::brush(const EVec2& p, float fWidth, const EVec4& vColor, unsigned uLayer, bool bCenterable) {
  ESpriteManager* pSprites = LineSprites();
  if (!pSprites) return;
  const EVec2 vScale(fWidth, fWidth);
  if (bCenterable && m_bCenteredCoords) {
    static const EVec2 s_vZero(0.0f, 0.0f);
    pSprites->AddSprite(m_hBrushTexture, p.x - (float)m_uBrushWidth * 0.5f * fWidth,
                        p.y - (float)m_uBrushHeight * 0.5f * fWidth, uLayer, cg_TexFrameDefault, &vColor, &s_vZero,
                        &vScale);
  } else {
    const EVec2 vPivot((float)m_uBrushWidth * 0.5f, (float)m_uBrushWidth * 0.5f);
    pSprites->AddSprite(m_hBrushTexture, p.x, p.y, uLayer, cg_TexFrameFlipY, &vColor, &vPivot, &vScale);
  }
}

void E2DLinesManager::DrawLine(const EVec2& vFrom, const EVec2& vTo, float fWidth, const EVec4& vColor,
                               unsigned uLayer) {
  // Recorded before the sprite manager is looked up, so the recorder hears of the line even when
  // nothing can be drawn.
  if (g_pOverlayRecorder) g_pOverlayRecorder->OnLine(vFrom, vTo, fWidth, vColor, uLayer);
  ESpriteManager* pSprites = LineSprites();
  if (!pSprites) return;
  const EVec2 d = vTo - vFrom;
  const float len = sqrtf(d.Dot(d)) * 0.6f;
  const float step = len > 0.0f ? 1.0f / len : 2.0f;
  const EVec2 vScale(fWidth, fWidth);
  static const EVec2 s_vZero(0.0f, 0.0f);
  for (float t = 0.0f; t < 1.0f; t += step) {
    const EVec2 p = vFrom + d * t;
    if (m_bCenteredCoords)
      pSprites->AddSprite(m_hBrushTexture, p.x - (float)m_uBrushWidth * 0.5f * fWidth,
                          p.y - (float)m_uBrushHeight * 0.5f * fWidth, uLayer, cg_TexFrameDefault, &vColor, &s_vZero,
                          &vScale);
    else
      pSprites->AddSprite(m_hBrushTexture, p.x, p.y, uLayer, cg_TexFrameFlipY, &vColor, &s_vZero, &vScale);
  }
}

// Approximates the curve by iSteps straight pieces, each filled at one sprite per 2 units. With
// iSteps of zero or less nothing is drawn.
void E2DLinesManager::DrawCurveSeg(const EPositionCurveSegment& seg, int iSteps, float fWidth, const EVec4& vColor,
                                   unsigned uLayer) {
  EVec3 prev = seg.Evaluate(0.0f);
  for (int i = 0; i < iSteps; ++i) {
    const EVec3 cur = seg.Evaluate((float)(i + 1) / (float)iSteps);
    const EVec3 d = cur - prev;
    const float len = d.Length() * 0.5f;
    const float step = len > 0.0f ? 1.0f / len : 2.0f;
    for (float u = 0.0f; u < 1.0f; u += step) {
      const EVec3 p = prev + d * u;
      brush(EVec2(p.x, p.y), fWidth, vColor, uLayer, true);
    }
    prev = cur;
  }
}

// Same path as the fixed-width form, but the width changes by an equal share from piece to piece.
void E2DLinesManager::DrawCurveSeg(const EPositionCurveSegment& seg, int iSteps, const EVec4& vColor,
                                   float fStartWidth, float fEndWidth, unsigned uLayer) {
  // The width share below divides by iSteps.
  if (iSteps <= 0) return;
  ESpriteManager* pSprites = LineSprites();
  if (!pSprites) return;
  const EVec2 vPivot((float)m_uBrushWidth * 0.5f, (float)m_uBrushWidth * 0.5f);
  const EVec4 colour = vColor;
  const float dw = (fEndWidth - fStartWidth) / (float)iSteps;
  float w = fStartWidth;
  EVec3 prev = seg.Evaluate(0.0f);
  // A run of pieces is planned before its sprites are queued: the pieces'
  // lengths and spacings (square roots and divisions) do not wait on each
  // other, nor on the sprite manager.
  enum { kRUN = 16 };
  EVec3 aPoints[kRUN];
  WeightedPiece aPieces[kRUN];
  // 20 steps make a run of 16 and one of 4; prev carries the last point across, so the runs join
  // without a gap.
  for (int i0 = 0; i0 < iSteps; i0 += kRUN) {
    const int n = iSteps - i0 < kRUN ? iSteps - i0 : (int)kRUN;
    for (int j = 0; j < n; ++j) aPoints[j] = seg.Evaluate((float)(i0 + j + 1) / (float)iSteps);
    for (int j = 0; j < n; ++j) {
      aPieces[j] = PlanWeightedPiece(j ? aPoints[j - 1] : prev, aPoints[j], w, w + dw);
      w += dw;
    }
    for (int j = 0; j < n; ++j) LayWeightedPiece(pSprites, m_hBrushTexture, vPivot, aPieces[j], colour, uLayer);
    prev = aPoints[n - 1];
  }
}

void E2DLinesManager::drawWeightedLine(const EVec3& vFrom, const EVec3& vTo, float fStartWidth, float fEndWidth,
                                       const EVec4* pColor, unsigned uLayer) {
  ESpriteManager* pSprites = LineSprites();
  if (!pSprites) return;
  const EVec2 vPivot((float)m_uBrushWidth * 0.5f, (float)m_uBrushWidth * 0.5f);
  const EVec4 colour = pColor ? *pColor : cg_vWhite;
  LayWeightedPiece(pSprites, m_hBrushTexture, vPivot, PlanWeightedPiece(vFrom, vTo, fStartWidth, fEndWidth), colour,
                   uLayer);
}

// Draws from the second point to the last but one; the outer two only bend the ends. Without
// piCorners the curve has one width and pfWidths is ignored. With it, a piece is drawn only if its
// end point has flag 0, and widths come from pfWidths, or m_fBaseWidth, times fWidth.
void E2DLinesManager::DrawCurve(const EVec3* pPoints, int iCount, int iSteps, float fWidth, const EVec4& vColor,
                                unsigned uLayer, const int* piCorners, const float* pfWidths) {
  if (g_pOverlayRecorder) g_pOverlayRecorder->OnCurve(pPoints, iCount, fWidth, vColor, uLayer);
  if (!pPoints || iCount < 4) return;
  int prev = 0, next = 2, after = 3;
  for (int cur = 1; cur <= iCount - 3; ++cur) {
    EPositionCurveSegment seg;
    if (!piCorners) {
      const EVec3 keys[4] = {pPoints[prev], pPoints[cur], pPoints[next], pPoints[after]};
      seg.InitCatmullRom(keys);
      DrawCurveSeg(seg, iSteps, fWidth, vColor, uLayer);
    } else if (piCorners[next] == 0) {
      // Flag 1 cuts the curve's shape there: the neighbour beyond that point is replaced by the
      // point itself, so it has no pull on the piece.
      const EVec3 keys[4] = {piCorners[cur] == 1 ? pPoints[cur] : pPoints[prev], pPoints[cur], pPoints[next],
                             piCorners[after] == 1 ? pPoints[next] : pPoints[after]};
      // Coinciding points would give a piece without length, so it is skipped.
      if ((keys[2] - keys[1]).LengthSquared() >= 1e-10f) {
        seg.InitKochanekBartels(keys, piCorners[cur] ? -1.0f : 0.0f, 0.0f, 0.0f);
        if (pfWidths)
          DrawCurveSeg(seg, iSteps, vColor, pfWidths[cur] * fWidth, pfWidths[next] * fWidth, uLayer);
        else
          DrawCurveSeg(seg, iSteps, vColor, m_fBaseWidth * fWidth, m_fBaseWidth * fWidth, uLayer);
      }
    }
    ++prev;
    if (next < iCount - 1) ++next;
    if (after < iCount - 1) ++after;
  }
}

// Draws the current shape, or a blend of two, as separate strokes of kCLOUD_STROKE points. The
// recorder gets the cloud here and then each drawn stroke again through DrawCurve.
void E2DLinesManager::DrawHanddrawnCloud(const EMat4& mPlacement, float fSizeX, float fSizeY, const EVec4& vColor,
                                         float, float, float, float, float, float) {
  if (g_pOverlayRecorder) g_pOverlayRecorder->OnCloud(mPlacement, fSizeX, fSizeY, vColor);
  const EVec3 S(fabsf(fSizeX), fabsf(fSizeY), 1.0f);

  // The morph clock runs on the application's frame counter.
  const int now = gGameApp ? gGameApp->m_iFrameCount : 0;
  const int R = g_i2DLineRestTime, M = g_i2DLineMorphTime > 0 ? g_i2DLineMorphTime : 1;
  const int a = now - m_iCloudMorphStartFrame;
  bool bBlend = false;
  float m = 0.0f;
  if (a > R && a <= R + M) {
    bBlend = true;
    m = (float)a / (float)M;
  } else if (a > R + M) {
    // With rest 0 and morph 120, an age of 121 moves the start on by 120, so no frames are lost.
    // An age above 240, as after a spell without clouds, restarts the clock at the current frame
    // instead.
    m_iCloudMorphStartFrame = a <= 2 * (R + M) ? m_iCloudMorphStartFrame + R + M : now;
    m_iCloudFromShape = m_iCloudToShape;
    m_iCloudToShape = (m_iCloudToShape + 1) % kCLOUD_SHAPES;
  }
  // Read after the clock may have moved on, so this call already draws the new shape.
  const int from = m_iCloudFromShape, to = m_iCloudToShape;

  static const int s_aiFlags[kCLOUD_STROKE] = {2, 1, 0, 0, 0, 0, 2};
  // The base width is included here because DrawCurve leaves it out when widths are passed. With
  // the default 0.8 and the 0.6 given below, the thickest point is 2 * 0.8 * 0.6 = 0.96.
  const float aWidths[kCLOUD_STROKE] = {0.0f,         0.1f * m_fBaseWidth, m_fBaseWidth, 2.0f * m_fBaseWidth,
                                        m_fBaseWidth, 0.4f * m_fBaseWidth, 0.0f};
  EVec3 aDrawn[kCLOUD_STROKE];
  EVec3 aRef[kCLOUD_STROKE];
  for (int j = 0; j < kCLOUD_POINTS; ++j) {
    const int k = j % kCLOUD_STROKE;
    EVec3 p;
    if (bBlend) {
      EPositionCurveSegment seg;
      // The shapes before and after the pair steer the motion, so a point passes through the key
      // shapes without a sharp turn. Adding kCLOUD_SHAPES first keeps the index from going
      // negative when from is 0.
      const EVec3 keys[4] = {CloudPoint((from + kCLOUD_SHAPES - 1) % kCLOUD_SHAPES, j), CloudPoint(from, j),
                             CloudPoint(to, j), CloudPoint((to + 1) % kCLOUD_SHAPES, j)};
      seg.InitCatmullRom(keys);
      p = seg.Evaluate(m);
      // The size test uses a plain linear blend, not the curved one that is drawn.
      aRef[k] = CloudPoint(to, j) * m + CloudPoint(from, j) * (1.0f - m);
    } else {
      p = CloudPoint(from, j);
      aRef[k] = p;
    }
    aDrawn[k] = mPlacement.MulVec3(EVec3(p.x * S.x, p.y * S.y, p.z * S.z));
    if (k != kCLOUD_STROKE - 1) continue;
    EVec3 lo = aRef[0], hi = aRef[0];
    for (int i = 1; i < kCLOUD_STROKE; ++i) {
      // The key shapes' points are finite: plain comparisons serve.
      const EVec3& r = aRef[i];
      lo = EVec3(r.x < lo.x ? r.x : lo.x, r.y < lo.y ? r.y : lo.y, r.z < lo.z ? r.z : lo.z);
      hi = EVec3(r.x > hi.x ? r.x : hi.x, r.y > hi.y ? r.y : hi.y, r.z > hi.z ? r.z : hi.z);
    }
    const EVec3 half = (hi - lo) * 0.5f;
    // Leaves out strokes too small to draw well, measured by half the box diagonal before
    // placement: a scaled box of 18 by 24 gives exactly 15 and is skipped, 20 by 24 gives 15.6 and
    // is drawn.
    if (EVec3(half.x * S.x, half.y * S.y, half.z * S.z).Length() <= 15.0f) continue;
    DrawCurve(aDrawn, kCLOUD_STROKE, 10, 0.6f, vColor, 2, s_aiFlags, aWidths);
  }
}

/*
 * Turns the overlay calls of a test run into plain lists that can be inspected afterwards. An
 * instance puts itself in g_pOverlayRecorder when built and restores the recorder it displaced
 * when destroyed, so nested recorders must go in reverse order of their making. The callbacks copy
 * what their pointers refer to and put a default in place of a null one, so a record does not
 * depend on the caller's arguments. Records pile up across frames until Clear.
 */
#include "OverlayRecorder.h"

OverlayRecorder::OverlayRecorder() : m_pPrevious(g_pOverlayRecorder) { g_pOverlayRecorder = this; }

OverlayRecorder::~OverlayRecorder() { g_pOverlayRecorder = m_pPrevious; }

void OverlayRecorder::OnSprite(uint32_t hTexture, float x, float y, unsigned layer, const EVec4* pColor,
                               const EVec2* pPivot, const EVec2* pScale, float rotation) {
  m_Sprites.push_back(Sprite{hTexture, x, y, layer, pColor ? *pColor : EVec4(1, 1, 1, 1),
                             pPivot ? *pPivot : EVec2(0, 0), pScale ? *pScale : EVec2(1, 1), rotation});
}

void OverlayRecorder::OnText(float x, float y, const char* szText, unsigned flags, const EVec4* pColor,
                             const EVec4* pShadowColor, const EVec2* pScale, unsigned layer,
                             const EMenuBox* pMenuBox) {
  const EVec4 none(-1, -1, -1, -1);
  m_Texts.push_back(Text{x, y, szText ? szText : "", flags, pColor ? *pColor : none,
                         pShadowColor ? *pShadowColor : none, pScale ? *pScale : EVec2(1, 1), layer,
                         pMenuBox != nullptr});
}

void OverlayRecorder::OnCurve(const EVec3* pPoints, int count, float width, const EVec4& colour, unsigned layer) {
  // The count is recorded as passed, even when a null pointer or a count below 1 leaves the point
  // list empty.
  std::vector<EVec3> points;
  if (pPoints && count > 0) points.assign(pPoints, pPoints + count);
  m_Curves.push_back(Curve{count, width, layer, colour, points});
}

void OverlayRecorder::OnCloud(const EMat4& placement, float sizeX, float sizeY, const EVec4& colour) {
  // Transforming the origin leaves just the placement's translation, which is the cloud's centre.
  m_Clouds.push_back(Cloud{placement.MulVec3(EVec3(0, 0, 0)), sizeX, sizeY, colour});
}

void OverlayRecorder::OnText3D(const EVec3& position, const char* szText, unsigned flags, const EVec4* pColor,
                               const EEuler* pRotation, const EMat4* pMatrix) {
  // hasMatrix tells a missing matrix from an identity one that was really passed.
  m_Texts3D.push_back(Text3D{position, szText ? szText : "", flags, pColor ? *pColor : EVec4(1, 1, 1, 1),
                             pRotation ? *pRotation : EEuler(0, 0, 0), pMatrix != nullptr,
                             pMatrix ? *pMatrix : cg_mIdentity});
}

void OverlayRecorder::Clear() {
  m_Sprites.clear();
  m_Texts.clear();
  m_Clouds.clear();
  m_Curves.clear();
  m_Lines.clear();
  m_Chars3D.clear();
  m_Texts3D.clear();
  m_nIcons = m_nLines = 0;
}

std::vector<OverlayRecorder::Sprite> OverlayRecorder::SpritesOf(uint32_t hTexture) const {
  std::vector<Sprite> out;
  for (const Sprite& s : m_Sprites)
    if (s.hTexture == hTexture) out.push_back(s);
  return out;
}

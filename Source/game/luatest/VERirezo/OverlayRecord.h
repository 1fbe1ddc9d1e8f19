// A listener for the frame's 2D overlay calls: sprites queued, texts and
// icons drawn by the fonts, and the immediate lines, curves and clouds.
// Nothing listens in the game; test benches and benchmarks set one to see
// what a screen asked for without reading back the sprite pool.
#pragma once

#include <cstdint>

class EEuler;
class EMat4;
class EVec2;
class EVec3;
class EVec4;
struct EMenuBox;

class EOverlayRecorder {
public:
  virtual ~EOverlayRecorder() {}
  // ESpriteManager::AddSprite, on entry (before anything is dropped).
  virtual void OnSprite(uint32_t hTexture, float x, float y, unsigned layer, const EVec4* pColor, const EVec2* pPivot,
                        const EVec2* pScale, float rotation) = 0;
  // EFont::DisplayText2, on entry.
  virtual void OnText(float x, float y, const char* szText, unsigned flags, const EVec4* pColor,
                      const EVec4* pShadowColor, const EVec2* pScale, unsigned layer, const EMenuBox* pMenuBox) = 0;
  // EFont::drawIcon, on entry.
  virtual void OnIcon(const char* szText, float x, float y, unsigned layer, const EVec4* pColor,
                      const EVec2& scale) = 0;
  // E2DLinesManager::DrawLine.
  virtual void OnLine(const EVec2& from, const EVec2& to, float width, const EVec4& colour, unsigned layer) = 0;
  // E2DLinesManager::DrawCurve.
  virtual void OnCurve(const EVec3* pPoints, int count, float width, const EVec4& colour, unsigned layer) = 0;
  // E2DLinesManager::DrawHanddrawnCloud.
  virtual void OnCloud(const EMat4& placement, float sizeX, float sizeY, const EVec4& colour) = 0;
  // EText3DManager::AddChar, on entry.
  virtual void OnChar3D(uint32_t /*hTexture*/, const EVec3& /*corner*/, const EVec4* /*pColor*/,
                        const EVec3* /*pOrigin*/, const EVec3* /*pScale*/, const EEuler* /*pRotation*/) {}
  // EFont::Display3dTextOriented, on entry.
  virtual void OnText3D(const EVec3& /*position*/, const char* /*szText*/, unsigned /*flags*/,
                        const EVec4* /*pColor*/, const EEuler* /*pRotation*/, const EMat4* /*pMatrix*/) {}
};

// The listener, null when nothing listens.
extern EOverlayRecorder* g_pOverlayRecorder;

// Keeps the overlay calls of the frames while it is installed: sprites
// queued, texts and icons drawn by the fonts, immediate lines, curves and
// clouds, each with what the caller passed.
#pragma once

#include <string>
#include <vector>

#include "TWMath/Matrix.h"
#include "TWMath/Vector.h"
#include "VERirezo/OverlayRecord.h"

class OverlayRecorder : public EOverlayRecorder {
public:
  struct Sprite {
    uint32_t hTexture;
    float x, y;
    unsigned layer;
    EVec4 colour;  // white when none was given
    EVec2 pivot, scale;
    float rotation;
  };
  struct Text {
    float x, y;
    std::string text;
    unsigned flags;
    EVec4 colour, shadow;  // (-1, -1, -1, -1) when none was given
    EVec2 scale;
    unsigned layer;
    bool box;
  };
  struct Cloud {
    EVec3 centre;
    float sizeX, sizeY;
    EVec4 colour;
  };
  struct Text3D {
    EVec3 position;
    std::string text;
    unsigned flags;
    EVec4 colour;
    EEuler rotation;  // (0, 0, 0) when none was given
    bool hasMatrix;
    EMat4 matrix;
  };
  struct Line {
    EVec2 from, to;
    float width;
    EVec4 colour;
    unsigned layer;
  };
  struct Char3D {
    uint32_t hTexture;
    EVec3 corner;
    EVec4 colour;    // white when none was given
    EVec3 origin, scale;
    EEuler rotation;  // (0, 0, 0) when none was given
  };
  struct Curve {
    int count;
    float width;
    unsigned layer;
    EVec4 colour;
    std::vector<EVec3> points;
  };

  // Installs itself as the listener; the destructor takes it out.
  OverlayRecorder();
  ~OverlayRecorder() override;
  OverlayRecorder(const OverlayRecorder&) = delete;
  OverlayRecorder& operator=(const OverlayRecorder&) = delete;

  void OnSprite(uint32_t hTexture, float x, float y, unsigned layer, const EVec4* pColor, const EVec2* pPivot,
                const EVec2* pScale, float rotation) override;
  void OnText(float x, float y, const char* szText, unsigned flags, const EVec4* pColor, const EVec4* pShadowColor,
              const EVec2* pScale, unsigned layer, const EMenuBox* pMenuBox) override;
  void OnIcon(const char*, float, float, unsigned, const EVec4*, const EVec2&) override { ++m_nIcons; }
  void OnLine(const EVec2& from, const EVec2& to, float width, const EVec4& colour, unsigned layer) override {
    ++m_nLines;
    m_Lines.push_back(Line{from, to, width, colour, layer});
  }
  void OnCurve(const EVec3* pPoints, int count, float width, const EVec4& colour, unsigned layer) override;
  void OnCloud(const EMat4& placement, float sizeX, float sizeY, const EVec4& colour) override;
  void OnChar3D(uint32_t hTexture, const EVec3& corner, const EVec4* pColor, const EVec3* pOrigin, const EVec3* pScale,
                const EEuler* pRotation) override {
    m_Chars3D.push_back(Char3D{hTexture, corner, pColor ? *pColor : EVec4(1, 1, 1, 1),
                               pOrigin ? *pOrigin : corner, pScale ? *pScale : EVec3(1, 1, 1),
                               pRotation ? *pRotation : EEuler(0, 0, 0)});
  }
  void OnText3D(const EVec3& position, const char* szText, unsigned flags, const EVec4* pColor,
                const EEuler* pRotation, const EMat4* pMatrix) override;

  void Clear();
  // The sprites of one texture, in the order they were queued.
  std::vector<Sprite> SpritesOf(uint32_t hTexture) const;

  std::vector<Sprite> m_Sprites;
  std::vector<Text> m_Texts;
  std::vector<Cloud> m_Clouds;
  std::vector<Curve> m_Curves;
  std::vector<Line> m_Lines;
  std::vector<Char3D> m_Chars3D;
  std::vector<Text3D> m_Texts3D;
  int m_nIcons = 0, m_nLines = 0;

private:
  EOverlayRecorder* m_pPrevious;
};

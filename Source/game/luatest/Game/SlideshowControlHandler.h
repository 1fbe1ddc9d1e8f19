// The slideshow: a title slide and up to 19 pictures on a turning wheel
// below the screen; each turn rotates the wheel by one slide with blurred,
// masked copies of the moving pictures. It runs in the UI handler slot.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"

struct ESlide {
  float m_fAngle = 0.0f;       // radians, screen angle on the wheel
  uint32_t m_idTexture = 0;    // game texture id, 0 for none
};

struct ESlideshowRotSpring {
  float m_fVelocity = 0.0f;
  float m_fStep = 0.0f;
};

class ESlideshowControlHandler : public EControlHandler, public EViewerAssets {
public:
  enum { kMAX_SLIDES = 20, kBLUR_SIZE = 128 };
  static const float kREST_ANGLE, kFORWARD_START_ANGLE, kBACKWARD_START_ANGLE, kTURN_SWEEP;

  explicit ESlideshowControlHandler(GameApp* pGameApp);
  ~ESlideshowControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_SLIDESHOW; }
  void HandleControls_Internal(Input& in) override;
  void Startup() {}
  // Refused (traced) outside the UI handler slot.
  bool Activate(void* pData) override;
  bool Deactivate() override;
  void Shutdown() override;

  // The first picture's name, the number of pictures and the title's line
  // code; the name is copied.
  void InitSlides(const char* szName, int iCount, const char* szTitleCode);
  // The asset step's loading and unloading.
  void SetupAssets();
  void UnloadAssets();
  // A menu frame's drawing and its blur pass.
  void RequestRender();
  void OffscreenBlurr();
  void showCurrentSlide();
  void resetSlides();
  // Moves an angle halfway to the rest angle.
  void springUpdate(float& fAngle);
  unsigned LoadVaultTexture(const char* szName);

  int GetCurrentSlide() const { return m_iCurrentSlide; }
  int GetNextSlide() const { return m_iCurrentSlide + 1 >= m_iSlideCount ? 0 : m_iCurrentSlide + 1; }
  int GetPrevSlide() const { return m_iCurrentSlide - 1 < 0 ? m_iSlideCount - 1 : m_iCurrentSlide - 1; }
  // The blur passes of a turn at its progress.
  static int BlurPasses(float fProgress) { return (int)((1.0f - fProgress) * 10.0f); }
  const char* GetPictureName() const { return m_szPictureName; }

  char m_szPictureName[255];
  int32_t m_iCurrentSlide;
  int32_t m_iTargetSlide;
  int32_t m_iSlideCount;
  ESlide m_aSlides[kMAX_SLIDES];
  float m_fProgress;
  float m_fTurnTimer;  // ms
  unsigned m_hBorder, m_hBackground, m_hAlphaMask;
  bool m_bForward;
  unsigned m_uTurnCue;
  char m_szTitle[255];
  int32_t m_iMenuSelection;
  unsigned m_hArrow;
  bool m_bConceptArt;
  ESlideshowRotSpring m_Spring;
  unsigned m_ahBlur[3];  // current slide, incoming neighbour, background
  unsigned m_aidTextures[3];  // border, background, alpha mask
  unsigned m_hPing, m_hPong;

private:
  void displayTitleText(const char* szText, float fAngle);
  // The slide's picture, or the debug texture for a slide without one.
  unsigned slideTexture(int iSlide) const;
  void drawSlide(int iSlide, unsigned hTexture, float t, unsigned uLayer);
  void blurInto(unsigned hSource, unsigned hTarget, int nPasses, bool bMask);
};

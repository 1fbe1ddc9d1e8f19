// The slideshow of pictures between levels.
#pragma once

#include <cstdio>

#include "Game/ControlHandler.h"

class ESlideshowControlHandler : public EControlHandler, public EViewerAssets {
public:
  explicit ESlideshowControlHandler(GameApp* pGameApp);
  ~ESlideshowControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_SLIDESHOW; }
  void HandleControls_Internal(Input& in) override;
  // Start-up of the mode's assets, once after the handler is built.
  void Startup() {}
  // Its pictures: asked for by Activate, given back after Deactivate; the
  // application's asset step loads and unloads them between frames.
  bool Activate(void* pData) override;
  bool Deactivate() override;
  // Starts a show of iCount slides from the first slide's texture name
  // (kept as a copy) with the title; no slides are drawn yet.
  void InitSlides(const char* szFirst, int iCount, const char* szTitle) {
    snprintf(m_szFirstSlide, sizeof(m_szFirstSlide), "%s", szFirst ? szFirst : "");
    m_iSlideCount = iCount;
    (void)szTitle;
  }
  const char* GetFirstSlide() const { return m_szFirstSlide; }
  int GetSlideCount() const { return m_iSlideCount; }

private:
  char m_szFirstSlide[256] = {};
  int m_iSlideCount = 0;
};

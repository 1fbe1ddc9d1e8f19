// The figment viewer.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"

// One figment of the level: its points and its index in the level's table
// of collected bits.
struct EFigmentInfo {
  int32_t m_iValue = 0;
  int32_t m_iCollectibleNum = 0;
  // Reads "self.value = %d" and "self.GIOColNum=%d" from a figment's data
  // text; a field the text lacks keeps its value.
  void ParseData(const char* szData);
};

class EFigmentControlHandler : public EControlHandler, public EViewerAssets {
public:
  explicit EFigmentControlHandler(GameApp* pGameApp);
  ~EFigmentControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_FIGMENT; }
  void HandleControls_Internal(Input& in) override;
  // Its pictures: asked for by Activate, given back after Deactivate; the
  // application's asset step loads and unloads them between frames.
  bool Activate(void* pData) override;
  bool Deactivate() override;
  // The item under the mouse, -1 for none.
  int m_iMouseOverIndex = -1;
};

// Hanging from and swinging round a cantilever bar.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"

// What the cantilever mode is started with: the bar or rope, and on a rope
// the hit on its line. It lives on the caller's stack; the mode copies what
// it needs while it activates.
struct CantileverActivateData {
  enum : uint32_t { kTAG = 0x00CA1771u };
  uint32_t m_uTag = kTAG;
  EMeshEntity* m_pCantilever = nullptr;
  const EHitResult* m_pHit = nullptr;
  bool IsValid() const { return m_uTag == kTAG; }
};

class ECantileverControlHandler : public EControlHandler {
public:
  explicit ECantileverControlHandler(GameApp* pGameApp);
  ~ECantileverControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_CANTILEVER; }
  const char* Name() override { return "cantilever"; }
  void HandleControls_Internal(Input& in) override;
};

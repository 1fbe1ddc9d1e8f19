// Hanging from and swinging round a cantilever bar.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"

class ESkelAnim;

// The layered hang animations of the cantilever and trapeze modes: 0
// forward poses, 1 backward poses, 2 breathing, 3 shimmy right, 4 shimmy
// left; each with its frame and blend.
struct animState_t {
  enum { kFORWARD = 0, kBACKWARD = 1, kBREATHE = 2, kSHIMMY_RIGHT = 3, kSHIMMY_LEFT = 4, kCOUNT = 5 };
  struct Entry {
    ESkelAnim* pAnim;
    float fFrame;
    float fBlend;
  };
  Entry m_aEntry[kCOUNT];
  animState_t() { Init(); }
  void Init() {
    for (Entry& e : m_aEntry) e = Entry{nullptr, 0.0f, 0.0f};
  }
  ESkelAnim* operator[](int i) const { return m_aEntry[i].pAnim; }
};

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

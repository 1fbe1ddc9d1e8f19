// Hanging from and swinging round a cantilever bar or a hanging rope
// (type 5): the stick pumps a pendulum, enough energy carries the player
// right round, the stick sideways shimmies, Use turns round, Cancel lets
// go at the bottom, Jump launches forward or climbs back onto a rope.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"
#include "TWMath/Matrix.h"
#include "TWMath/Vector.h"

class ESkelAnim;
class ETightropeEntity;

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

// The pendulum: the angle about the bar (degrees, 0 hanging straight down)
// and its rate (degrees a second).
struct CantiState {
  float fTheta = 0.0f;
  float fOmega = 0.0f;
  CantiState() {}
  CantiState(float t, float w) : fTheta(t), fOmega(w) {}
  CantiState& operator+=(const CantiState& o) {
    fTheta += o.fTheta;
    fOmega += o.fOmega;
    return *this;
  }
  CantiState operator+(const CantiState& o) const { return CantiState(*this) += o; }
  CantiState operator*(float f) const { return CantiState(fTheta * f, fOmega * f); }
};
inline CantiState operator*(float f, const CantiState& s) { return s * f; }

class ECantileverControlHandler : public EControlHandler {
public:
  // What a detach leads to: nothing, the on-foot mode, or the tightrope
  // mode on the same rope.
  enum EDetach { kDETACH_Only = 0, kDETACH_ToPlayer = 1, kDETACH_ToTightrope = 2 };
  // A latched request: drop, jump launch, let go.
  enum EDismount { kDISMOUNT_None = 0, kDISMOUNT_Drop = 1, kDISMOUNT_Launch = 2, kDISMOUNT_LetGo = 3 };

  explicit ECantileverControlHandler(GameApp* pGameApp);
  ~ECantileverControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_CANTILEVER; }
  const char* Name() override { return "cantilever"; }
  void CleanupReferences() override;
  bool Activate(void* pData) override;
  bool Deactivate() override;
  void DrawDebug(DisplayTextHelper& text) override;
  EEntity* GetActionItem() const override { return m_pCantilever; }
  void HandleControls_Internal(Input& in) override;
  void PostHandleControls_Internal(Input& in) override;

  ETightropeEntity* GetTightrope() const;
  void InitCantileverTrans();
  // The bar's frame this frame; false when the player lost the rope.
  bool UpdateCantileverInfo(const EHitResult* pHit);
  EVec3 GetDesiredPosition(bool bCentre);
  void HC_MoveToCanti(bool bCentre);
  void HC_Integrate();
  void HC_ApplyInput(float fPush);
  // Adds the fraction of the loop energy (signed) to the swing.
  void AddEnergy(float fFraction);
  // Holds the swing's energy to the fraction of the loop energy.
  void BoundEnergy(float fFraction);
  bool Dismount(const Input& in, int eRequest);
  void Detach(int eKind);
  void DismountToTightrope();
  void setAnimState(float fTheta, bool bForward, float fRootY);
  // The energy from hanging at the bottom to the top of the bar.
  static float LoopEnergy();

  animState_t m_Anims;
  float m_fHangIn = 0.0f;
  float m_fShimmy = 0.0f;
  float m_fSwing = 0.0f;
  float m_fForward = 1.0f;
  float m_fRight = 1.0f;
  EEntity* m_pCantilever = nullptr;
  EMat4 m_mLocalBar;
  bool m_bIsSpline = false;
  EMat4 m_mWorldBar;
  bool m_bFacingAlong = false;
  EVec3 m_vTangent = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vRestPoint = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vRestNormal = EVec3(0.0f, 0.0f, 0.0f);
  float m_fT = 0.0f;
  float m_fHoldSpeed = 0.0f;
  bool m_bHoldingAbove = false;
  bool m_bCentred = false;
  int m_eRequest = kDISMOUNT_None;
  bool m_bDetached = false;
  float m_fPendingEnergy = 0.0f;
  float m_fPrevTheta = 0.0f;
  CantiState m_State;
};

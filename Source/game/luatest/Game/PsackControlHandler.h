// The knapsack: the items the player's script hands over stand on a ring
// that opens before the player, spins and bobs; the stick or the pad turns
// the ring to select one, one button takes it into the player's hand and the
// others close the knapsack without a choice.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"

// One item on the ring, by entity id (an entity deleted meanwhile reads as
// none).
struct EInvItem {
  uint32_t m_uEntity = 0;
  EVec3 m_vUnused0, m_vUnused1;
};

class EPsackControlHandler : public EControlHandler {
public:
  explicit EPsackControlHandler(GameApp* pGameApp);
  ~EPsackControlHandler() override;
  bool Activate(void* pData) override;
  bool Deactivate() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_PSACK; }
  const char* Name() override { return "psack"; }
  void HandleControls_Internal(Input& in) override;

  // Appends the mesh entity of the script object of the name to the
  // knapsack's items; nothing when either is missing.
  void AddToInventory(const char* szItem);
  void SetItemsVisibility(bool bVisible);
  int GetNumInventoryItems() const { return m_aItems.Num(); }
  EEntity* GetInventoryItem(int i) const;

  int GetSelectedIndex() const { return m_iSelected; }
  bool IsClosing() const { return m_iClosing != 0; }
  float GetOpenAmount() const { return m_fOpenAmount; }
  float GetRingAngle() const { return m_fRingAngle; }
  float GetTargetAngle() const { return m_fTargetAngle; }
  float GetAngleStep() const { return m_fAngleStep; }

private:
  int m_iSelected = -1;
  int m_iClosing = 0;
  bool m_bNeedsSetup = true;
  float m_fTargetAngle = 0.0f;
  float m_fRingAngle = 0.0f;
  float m_fAngleStep = 0.0f;
  float m_fOpenAmount = 0.0f;
  float m_fBobPhase = 0.0f;
  float m_fSpinAngle = 0.0f;
  EVec3 m_vSelectedPos;
  EVec3 m_vPlayerPos;
  EVec3 m_vPlayerRot;
  float m_fRingTilt = 0.0f;
  EArray<EInvItem> m_aItems{kMEMTYPE_Misc};
};

// The knapsack: the player picks an item of his inventory.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"
#include "TWUtil/Array.h"

class EPsackControlHandler : public EControlHandler {
public:
  explicit EPsackControlHandler(GameApp* pGameApp);
  ~EPsackControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_PSACK; }
  const char* Name() override { return "psack"; }
  void HandleControls_Internal(Input& in) override;

  // Appends the mesh entity of the script object of the name to the
  // knapsack's items; nothing when either is missing.
  void AddToInventory(const char* szItem);
  int GetNumInventoryItems() const { return m_aInventory.Num(); }
  // By entity id: an entity deleted meanwhile reads as null.
  EEntity* GetInventoryItem(int i) const;

private:
  EArray<uint32_t> m_aInventory{kMEMTYPE_Misc};
};

// The power-selection bubble: the radial menu of psychic powers and
// inventory items, and the quick picks, the three buttons that hold a power
// each. It runs while the world stands still.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"
#include "TWUtil/Array.h"

enum QUICKPICK {
  kQUICKPICK_0 = 0,
  kQUICKPICK_1 = 1,
  kQUICKPICK_2 = 2,
  kQUICKPICK_NUM = 3,
};

class EBubbleControlHandler : public EControlHandler {
public:
  explicit EBubbleControlHandler(GameApp* pGameApp);
  ~EBubbleControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_BUBBLE; }
  const char* Name() override { return "bubble"; }
  void HandleControls_Internal(Input& in) override;
  // Builds the inventory wheel's layouts, once after the handler is built.
  void InitializeInventory() {}
  // The mode in which a control handler reopens the bubble.
  int GetBubbleMode() const { return 0; }

  // The power (an EPsiPower value) stored on the quick pick; 0 before any
  // was stored.
  static int GetQuickPickPower(QUICKPICK eSlot);
  static void SetQuickPickPower(QUICKPICK eSlot, int iPower);

  // The companion's inventory: the mesh entity of the script object of the
  // name is appended with a count of 0; with bStack an item already held
  // of the same "Type" (any letter case) counts one more instead.
  void AddToInventory(const char* szItem, bool bStack);
  // Empties every quick pick that holds the item; quick picks hold powers
  // only so far, so none does.
  void NotifyRemovedFromInventory(const char*) {}
  // The inventory's entities by entity id (an entity deleted meanwhile
  // reads as null).
  int GetNumInventoryItems() const { return m_aInventory.Num(); }
  EEntity* GetInventoryItem(int i) const;

private:
  EArray<uint32_t> m_aInventory{kMEMTYPE_Misc};
  static int sm_aQuickPickPower[kQUICKPICK_NUM];
};

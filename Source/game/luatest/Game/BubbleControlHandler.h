// The power-selection bubble: the radial menu of psychic powers and
// inventory items, and the quick picks, the three buttons that hold a power
// each. It runs while the world stands still.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"
#include "TWMath/Vector.h"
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
  // The wheel the bubble shows: 0 powers, 1 inventory.
  int GetBubbleMode() const { return m_eBubbleMode; }
  void SetBubbleMode(int eMode) { m_eBubbleMode = eMode; }
  // A scripted source of the bubble's powers in place of the player, or null.
  EMeshEntity* GetSourceEntity() const { return m_pSourceEntity; }
  void SetSourceEntity(EMeshEntity* pSource) { m_pSourceEntity = pSource; }
  // The player is confused: the bubble does not open from the pad.
  bool GetConfused() const { return m_bConfused; }
  void SetConfused(bool bConfused) { m_bConfused = bConfused; }

  // Quick picks outside the bubble. No power fires yet: a press is never
  // taken, no power needs the bubble, nothing charges and every power is
  // ready.
  virtual bool ActivateQuickPick(int iSlot, int iButton) {
    (void)iSlot;
    (void)iButton;
    return false;
  }
  virtual bool QuickPickNeedsBubble(int iSlot) {
    (void)iSlot;
    return false;
  }
  virtual bool IsCharging(int iButton) const {
    (void)iButton;
    return false;
  }
  virtual void UpdateButtonStatus(int iButton, int iValue) {
    (void)iButton;
    (void)iValue;
  }
  virtual bool IsPowerReady(int iSlot, float* pfFraction) {
    (void)iSlot;
    if (pfFraction) *pfFraction = 1.0f;
    return true;
  }
  // The renderer handle of the icon of the power on the quick pick; 0 while
  // the bubble has no power icons.
  virtual uint32_t GetTextureForPresetPower(QUICKPICK eSlot) {
    (void)eSlot;
    return 0;
  }
  // The power may not be used now; no power is held back yet.
  virtual bool IsPowerDisabled(int iPower) {
    (void)iPower;
    return false;
  }
  // The thought bubble's world position (the origin without a bubble).
  static EVec3 GetBubblePosition();
  // The bubble's opening state (2 while it covers the screen); 0 until the
  // bubble's drawing sets it.
  int GetBubbleState() const { return m_iBubbleState; }
  int m_iBubbleState = 0;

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
  int m_eBubbleMode = 0;
  EMeshEntity* m_pSourceEntity = nullptr;
  bool m_bConfused = false;
  EArray<uint32_t> m_aInventory{kMEMTYPE_Misc};
  static int sm_aQuickPickPower[kQUICKPICK_NUM];
};

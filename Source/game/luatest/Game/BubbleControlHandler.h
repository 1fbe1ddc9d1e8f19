// The power-selection bubble: the radial menu of psychic powers and
// inventory items over the frozen world, the table of powers with their
// rules, and the quick picks, the three buttons that hold a power each.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"
#include "TWMath/Vector.h"

class EBubbleMultiRadialGrid;
class EBubbleLayout;
class EBubbleRadialGrid;
class EScriptObject;

// The eight powers; -1 none.
enum EPsiPower {
  kPSI_NONE = -1,
  kPSI_LEVITATION = 0,
  kPSI_TELEKINESIS = 1,
  kPSI_INVISIBILITY = 2,
  kPSI_FIRESTARTING = 3,
  kPSI_CLAIRVOYANCE = 4,
  kPSI_CONFUSION = 5,
  kPSI_SHIELD = 6,
  kPSI_MARKSMANSHIP = 7,
  kPSI_NUM = 8,
};

enum QUICKPICK {
  kQUICKPICK_0 = 0,
  kQUICKPICK_1 = 1,
  kQUICKPICK_2 = 2,
  kQUICKPICK_BLACK = 0,
  kQUICKPICK_WHITE = 1,
  kQUICKPICK_TRIGR = 2,
  kQUICKPICK_NUM = 3,
};

// Which wheel the open bubble shows.
enum THOUGHTBUBBLEMODE {
  kBUBBLEMODE_POWERS = 0,
  kBUBBLEMODE_INVENTORY = 1,
};

enum BUBBLESTATE {
  kBUBBLE_CLOSED = 0,
  kBUBBLE_OPENING = 1,
  kBUBBLE_OPEN = 2,
  kBUBBLE_CLOSING = 3,
  kBUBBLE_CHARGING = 4,
};

// One quick-pick button and the power it holds.
struct SQuickPickSlot {
  int m_nButton;
  int m_ePower;
};

class EBubbleControlHandler : public EControlHandler {
public:
  explicit EBubbleControlHandler(GameApp* pGameApp);
  ~EBubbleControlHandler() override;
  EBubbleControlHandler(const EBubbleControlHandler&) = delete;
  EBubbleControlHandler& operator=(const EBubbleControlHandler&) = delete;

  // ---- The mode ----
  void CleanupReferences() override;
  void LevelInit() override;
  // The argument is the type of the mode to return to.
  bool Activate(void* pData) override;
  bool Deactivate() override;
  // Frees the layouts and the icon arrays, then the textures.
  void Shutdown() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_BUBBLE; }
  const char* Name() override { return "bubble"; }
  void HandleControls_Internal(Input& in) override;
  // The player's idle animations while the bubble is open.
  void HandleControls_DoIdle(bool bInterrupted);

  // ---- Camera and world speed ----
  void ZoomCamera();
  void ResetCamera();
  void SlowGameSpeed();
  void ResetGameSpeed();

  // ---- The power table ----
  static const char* GetPowerName(int iPower);
  static const char* GetPowerDisplayName(int iPower);
  static const char* GetPowerIconName(int iPower);
  // A power outside 0..7 is ignored by every setter and reads as false.
  void AllowPower(int iPower, bool bTrainer);
  void DenyPower(int iPower);
  bool IsPowerAllowed(int iPower);
  bool IsPowerDisabled(int iPower);
  bool TrainerInRealWorld(int iPower);
  bool NoBrain(int iPower);
  static bool GetTrainerActive(int iPower);
  static bool GetPowerNeedsTarget(int iPower);
  static bool GetQuickNeedsBubble(int iPower);
  static bool GetPowerStorage(int iPower);
  static bool IsCoolingDown(int iPower);
  static void SetNeedsTarget(int iPower, bool bOn);
  static void SetQuickNeedsBubble(int iPower, bool bOn);
  static void CoolDownPower(int iPower, bool bOn);
  // Every power allowed, none a trainer, none cooling down, the targets
  // and bubble needs as at start.
  static void ResetPowerTables();

  // ---- Confusion ----
  // The player is confused: the bubble does not open from the pad, and
  // quick picks fire a random power. On saves the three slots, off
  // restores them.
  bool GetConfused() const { return m_bConfused; }
  void SetConfused(bool bConfused);
  // A random allowed power; -1 when none is allowed, 0 without powers.
  int PickRandomPower();

  // ---- Accessors ----
  int GetBubbleMode() const { return m_eBubbleMode; }
  void SetBubbleMode(int eMode) { m_eBubbleMode = eMode; }
  BUBBLESTATE GetBubbleState() const { return m_eState; }
  // Where the HUD places the bubble: above the player's head.
  EVec3 GetBubblePosition();
  // The power wheel's selection (the argument is not used).
  int GetSelectedPower(int = 0);
  // The power itself when it is one of the wheel's, else -1.
  int GetSpindlePosition(int iPower) const { return iPower >= 0 && iPower < m_nNumPowers ? iPower : -1; }
  int GetNumPowers() const { return m_nNumPowers; }
  void SetSelectOnRelease(bool b) { m_bSelectOnRelease = b; }
  void SetUseLeftStick(bool b) { m_bUseLeftStick = b; }
  // A scripted source of the bubble's powers in place of the player, or null.
  EMeshEntity* GetSourceEntity() const { return m_pSourceEntity; }
  void SetSourceEntity(EMeshEntity* pSource) { m_pSourceEntity = pSource; }
  void SetFullMountInterval(float f) { m_fFullMountInterval = f; }
  EBubbleRadialGrid* GetPowerLayout() const { return m_pPowerLayout; }
  EBubbleMultiRadialGrid* GetInvLayout() const { return m_pInvLayout; }
  // The stick angle of the record: hundredths of a degree clockwise from
  // straight up, -1 when the stick rests.
  int GetStickAngle(const Input& in) const;
  // Releases the textures of the wheels (rendering shuts down).
  void DeleteTextures();

  // ---- Powers ----
  // Whether the button keeps a held power charging.
  virtual bool IsCharging(int iButton) const { return iButton == m_nChargeButton && m_eState == kBUBBLE_CHARGING; }
  // Fires the wheel's power through the open bubble; whether it was used.
  bool FireSelectedPower(int iPower);
  bool Charge_Power();
  bool EndCharge();

  // ---- Quick picks ----
  // Fires the slot's power from outside the bubble; whether the press was
  // taken.
  virtual bool ActivateQuickPick(int iSlot, int iButton);
  virtual bool QuickPickNeedsBubble(int iSlot);
  virtual void UpdateButtonStatus(int iButton, int iValue);
  virtual bool IsPowerReady(int iSlot, float* pfFraction);
  // Readies the power to fire through the bubble in quick mode; false
  // (nothing readied) for a power outside 0..7 or one that needs a target
  // the player does not have.
  bool ActivatePsiPower(int iPower);
  // Programs the slots from the open power wheel; always false.
  bool HC_DoQuickPicks(const Input& in);
  // The power (an EPsiPower value) on the slot; -1 for an empty slot or a
  // slot outside 0..2.
  static int GetQuickPickPower(QUICKPICK eSlot);
  static void SetQuickPickPower(QUICKPICK eSlot, int iPower);
  static int GetQuickPickButton(QUICKPICK eSlot);
  // The three slots back to telekinesis, levitation and none.
  static void ResetQuickPicks();

  // ---- Inventory ----
  // Makes the two layouts (and the power icons); once after the handler is
  // built. Without an inventory domain the application cannot go on.
  void InitializeInventory();
  // Fills the power wheel and preselects the power when it is allowed.
  void LoadPowersIntoLayout(bool bClear, int iPower);
  // The companion's inventory: the mesh entity of the script object of the
  // name is appended with a count of 0; with bStack an item already held
  // of the same "Type" (any letter case) counts one more instead.
  void AddToInventory(const char* szItem, bool bStack);
  // Empties every quick pick that holds the item; quick picks hold powers
  // only, so none does.
  void NotifyRemovedFromInventory(const char*) {}
  // The inventory's entries (a padding entry reads as null).
  int GetNumInventoryItems() const;
  EMeshEntity* GetInventoryItem(int i) const;
  bool IsHoldingEmptyPsiPopper();

  // ---- Drawing ----
  void DrawPowerLayout() {}
  void DrawInventoryLayout() {}
  void DrawIndicator(const Input&) {}
  void DrawName(EBubbleLayout*) {}
  void DrawArrows(EBubbleLayout*) {}

private:
  EPlayerEntity* Player() const { return GetOwner(); }
  EScriptObject* PlayerScript() const;
  EScriptObject* LevelScript() const;
  void PlayCue(const char* szCue);
  void StopCue(const char* szCue);
  // The wheel of the mode on show, and the other one.
  EBubbleLayout* ModeLayout(int eMode) const;
  void ShowTutorials();
  // Closing by picking, assigning or cancelling, from the open state.
  void CloseFromOpen(int iPower, bool bTargeting, bool bCancelled);
  void ToggleWheels();
  void OpenState(Input& in, bool bSelect, bool bClose, bool bCancelled, bool bConfirm, bool bToggle,
                 bool bTargeting, bool bPowerChanged, bool bItemChanged);
  void GiveBubbleAction(int iAction);
  void StartBubbleDimming();
  void HideBubble();

protected:
  ESkelAnim* m_pIdleAnim = nullptr;
  CONTROL_HANDLER_TYPE m_eReturnHandler = kCONTROL_PLAYER;
  int m_eBubbleMode = kBUBBLEMODE_POWERS;
  BUBBLESTATE m_eState = kBUBBLE_CLOSED;
  bool m_bHoldingEmptyPopper = false;
  int m_nNumPowers = 0;
  unsigned* m_pQuickPowerIcons = nullptr;
  unsigned* m_pPowerIcons = nullptr;
  unsigned* m_pPowerLitIcons = nullptr;
  unsigned* m_pTrainerIcons = nullptr;
  EBubbleRadialGrid* m_pPowerLayout = nullptr;
  EBubbleMultiRadialGrid* m_pInvLayout = nullptr;
  const char* m_pszExitAction = nullptr;
  int m_nSavedSelection = -1;
  int m_nPrevWheel = 0;
  bool m_bSelectOnRelease = false;
  bool m_bUseLeftStick = true;
  int m_eQuickPower = kPSI_NONE;
  int m_eChargingPower = kPSI_NONE;
  int m_nChargeButton = 3;
  bool m_bConfused = false;
  float m_fOpenTime = 0.0f;
  float m_fFullMountInterval = 300.0f;
  int m_aSavedQuickPicks[kQUICKPICK_NUM] = {kPSI_NONE, kPSI_NONE, kPSI_NONE};
  float m_fSavedGameSpeed = 1.0f;
  bool m_bCameraZoomed = false;
  int m_eSavedCameraType = 0;
  EMeshEntity* m_pSourceEntity = nullptr;
  EEntity* m_pFireTarget = nullptr;
  EMeshEntity* m_pLookTarget = nullptr;

  // The textures of the wheels, loaded at construction.
  enum {
    kTEX_LeftArrow,
    kTEX_RightArrow,
    kTEX_DpadLeft,
    kTEX_DpadRight,
    kTEX_EmptySlot,
    kTEX_Bracket,
    kTEX_Bubble,
    kTEX_Fog,
    kTEX_Backpack,
    kTEX_BackpackEmptySlot,
    kTEX_Eye,
    kTEX_Burst,
    kTEX_Arrow,
    kNUM_TEXTURES
  };
  unsigned m_aTextures[kNUM_TEXTURES] = {};

  static SQuickPickSlot sm_aQuickPicks[kQUICKPICK_NUM];
};

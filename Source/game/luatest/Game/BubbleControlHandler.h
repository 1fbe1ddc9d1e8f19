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
class EThoughtBubbleEntity;
class EInvisibilityEntity;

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
  virtual bool IsPowerDisabled(int iPower);
  bool TrainerInRealWorld(int iPower);
  bool NoBrain(int iPower);
  static bool GetTrainerActive(int iPower);
  // The allowed entry of the table alone (a trainer outside its levels
  // counts).
  static bool IsPowerAllowedRaw(int iPower);
  static bool GetPowerNeedsTarget(int iPower);
  static bool GetQuickNeedsBubble(int iPower);
  static bool GetPowerStorage(int iPower);
  static bool IsCoolingDown(int iPower);
  static void SetNeedsTarget(int iPower, bool bOn);
  static void SetQuickNeedsBubble(int iPower, bool bOn);
  static void CoolDownPower(int iPower, bool bOn);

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
  // The stick the menu reads (x right, y up, a hundredth of the input's
  // values): the move stick when it is used and off centre, the look stick
  // otherwise.
  void PickStick(const Input& in, float& x, float& y) const;
  // The angle the wheels follow this frame, from the stick angle and the
  // frame's real milliseconds; sets *pbAtOnce when the highlight is to take
  // it without waiting for the last change to settle (see the definition).
  int WheelAngle(int iAngle, float fMs, bool* pbAtOnce);
  // Releases the textures of the wheels (rendering shuts down).
  void DeleteTextures();

  // ---- Powers ----
  // Whether the button keeps a held power charging.
  virtual bool IsCharging(int iButton) const { return iButton == m_nChargeButton && m_eState == kBUBBLE_CHARGING; }
  // Fires the wheel's power through the open bubble (or fills a held empty
  // psi popper with it); whether it was used.
  bool FireSelectedPower(int iPower);
  // Each answers whether the power was used.
  bool Power_Levitation(int iMode);
  bool Power_Telekinesis();
  bool Power_Invisibility();
  bool Power_Pyrokinesis();
  bool Power_Clairvoyance();
  bool Power_Confusion();
  bool Power_Shield();
  bool Power_PsiBlast();
  bool Power_BasicBraining();
  // One frame of the held power's charge; false ends it.
  bool Charge_Power();
  bool EndCharge();
  bool Charge_Pyrokinesis();
  bool EndCharge_Pyrokinesis();
  bool Charge_Shield();
  bool EndCharge_Shield();
  // Aims at the player's look target; false for a target immune to blasts.
  bool AimPsiBlast(bool bCheckImmunity);
  bool FirePsiBlast();
  // The scripts' word that the fire caught or blew up.
  void FirestartingIgnited();
  void FirestartingDetonated();
  bool WillClairvoyanceWork();
  bool IsClairvoyable(EEntity* pEntity);
  // Readiness; the fraction (may be null) runs 0..1 for the HUD.
  bool IsTelekinesisReady(float* pfFraction);
  bool IsInvisibilityReady(float* pfFraction);
  bool IsFirestartingReady(float* pfFraction);
  bool IsConfusionReady(float* pfFraction);
  bool IsShieldReady(float* pfFraction);
  // The shared test over the player's script fields (seconds).
  bool IsPowerReady_Int(int ePower, const char* szDurationKey, const char* szCoolDownKey, const char* szLastKey,
                        float* pfFraction);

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
  // The renderer handle of the slot's HUD icon; 0 for an empty slot.
  virtual unsigned GetTextureForPresetPower(int iSlot);
  // The power (an EPsiPower value) on the slot; -1 for an empty slot or a
  // slot outside 0..2.
  static int GetQuickPickPower(QUICKPICK eSlot);
  static void SetQuickPickPower(QUICKPICK eSlot, int iPower);
  static int GetQuickPickButton(QUICKPICK eSlot);

  // Set once the full levitation mount has played since start; later
  // mounts are fast.
  static bool sm_bLevitationMountSeen;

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
  // A new game: no inventory selection, no quick power, empty slots.
  void ResetInventorySelection();
  // Whether the scripts would hand over any item now.
  bool HasInventoryItems();
  // The order of the inventory: entities before empty spokes, then by
  // "invSortKey" (5 when absent), then by "Type" and name.
  static int CompareInventoryItems(EMeshEntity* a, EMeshEntity* b);
  // The sort key of an entry (5 when absent or for an empty spoke).
  static float InventorySortKey(EMeshEntity* pItem);
  // The inventory's entries (a padding entry reads as null).
  int GetNumInventoryItems() const;
  EMeshEntity* GetInventoryItem(int i) const;
  bool IsHoldingEmptyPsiPopper();

  // ---- Drawing ----
  // All queue sprites and texts on the 640 x 480 screen.
  void DrawPowerLayout();
  void DrawInventoryLayout();
  void DrawBackground(unsigned idTexture, unsigned idSecond, bool bCloud);
  void InitBackgroundCloud();
  void DrawBackgroundCloud(unsigned idTexture);
  void DrawIndicator(const Input& in);
  void DrawName(EBubbleLayout* pLayout);
  void DrawArrows(EBubbleLayout* pLayout);
  // Kept for scripts; the wheels are drawn at their own sizes.
  void SetSpindleScale(float fScale, float fFactor, float fThird, float fFourth);
  // The screen centre of a spoke (0..7) of the layout.
  EVec2 SpokePosition(int iSpoke, EBubbleLayout* pLayout);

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
  // The bubble's camera and world speed go back; the bubble stops thinking.
  void StandDown();
  void CancelInvisibility();
  void StopThinking();
  EThoughtBubbleEntity* Bubble() const;
  // The application's invisibility entity (none in some tests).
  EInvisibilityEntity* Invisibility() const;
  // The player's look target as a mesh entity, or null.
  EMeshEntity* LookTarget() const;
  void FailPower(int iPower);
  // The first inventory entry whose sort key is above 14, or -1.
  int EmotionalBaggageStart() const;
  void DrawBrackets(float x, float y, float fOffset, float fScale);
  void DrawIcon(unsigned idTexture, float x, float y, float fSize, unsigned layer, const EVec4& colour);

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
  // The stick angle of the last frame and the real milliseconds since it
  // began; the angle before it and how long that one lasted.
  int m_iStickAngle = -1;
  float m_fStickAngleAge = 0.0f;
  int m_iStickAngleBefore = -1;
  float m_fStickAngleBeforeLasted = 0.0f;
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

  float m_afSpindleScale[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  unsigned m_idNotAvailable = 0;

  static SQuickPickSlot sm_aQuickPicks[kQUICKPICK_NUM];
  // A slot's button has been held since it last fired or was programmed.
  static uint8_t m_pQuickHeld[kQUICKPICK_NUM];
};

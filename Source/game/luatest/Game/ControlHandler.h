// The base of the game's input modes. The application keeps one handler of
// each type and hands the active one every frame's Input record; the base
// buffers presses, pauses, stops or confuses the controls, lets the
// player's script take Cancel, filters a held left trigger, blinks the
// player's eyes and turns the movement stick into a world direction.
#pragma once

#include <cstdint>

#include "TWMath/Matrix.h"
#include "TWMath/Vector.h"

enum CONTROL_HANDLER_TYPE {
  kCONTROL_NONE = -1,
  kCONTROL_PLAYER = 0,
  kCONTROL_BUBBLE = 1,
  kCONTROL_PSACK = 2,
  kCONTROL_BALL = 3,
  kCONTROL_TRAPEZE = 4,
  kCONTROL_CANTILEVER = 5,
  kCONTROL_POLE = 6,
  kCONTROL_TIGHTROPE2 = 7,
  kCONTROL_TELEKINESIS = 8,
  kCONTROL_WALL = 9,
  kCONTROL_CANOE = 10,
  kCONTROL_SCRIPT = 11,
  kCONTROL_PROFILE = 12,
  kCONTROL_SELECTION = 13,
  kCONTROL_DIALOGCHOICE = 14,
  kCONTROL_LADDER = 15,
  kCONTROL_RAIL = 16,
  kCONTROL_SLIDESHOW = 17,
  kCONTROL_MENU = 18,
  kCONTROL_FIGMENT = 19,
  kCONTROL_NUMTYPES = 20
};

class DisplayTextHelper;
class EEntity;
class EPhysics;
class EHitResult;
class EMeshEntity;
class EPlayerEntity;
class ESkelAnim;
class GameApp;
class Input;

class EControlHandler {
public:
  explicit EControlHandler(GameApp* pGameApp);

  // ---- The modes' own operations ----
  virtual ~EControlHandler();
  // Drops a dead psi-blast target.
  virtual void CleanupReferences();
  // The per-level defaults, on every handler when a level loads.
  virtual void LevelInit();
  virtual void LevelCleanup() {}
  // Takes the controls with the mode's activation data; false refuses.
  virtual bool Activate(void* pData);
  virtual bool Deactivate();
  virtual void Shutdown() {}
  virtual CONTROL_HANDLER_TYPE Type() { return kCONTROL_NONE; }
  virtual const char* Name() { return "none"; }
  virtual void DrawDebug(DisplayTextHelper&) {}
  virtual void onMoodAdjusted(float) {}
  // The player's action changed from iPrevAction to iAction.
  virtual void onActionChanged(int, int) {}
  // The prop the mode is attached to, or null.
  virtual EEntity* GetActionItem() const { return nullptr; }
  virtual bool CanOpenThoughtBubble() { return false; }
  // Switches to the selection bubble in the bubble mode (0 powers, 1
  // inventory); only on foot, in the ball and in telekinesis. Quiet skips
  // the confusion refusal, the opening pose and its sound. Whether it opened.
  virtual bool OpenThoughtBubble(int eMode, bool bQuiet);
  // The mode's frame, and its work after the world was simulated.
  virtual void HandleControls_Internal(Input& in) = 0;
  virtual void PostHandleControls_Internal(Input&) {}

  // ---- The frame ----
  // Only on the active main handler, once a frame each.
  void HandleControls(Input& in);
  void PostHandleControls(Input& in);
  // The idle blink of the player's eyes.
  void UpdateHeadAnims();

  // ---- Controls shared by all modes ----
  static void StaticInit();
  static void ClearButtonBuffer();
  // Whether the button (or direction-pad side: 0 left, 1 right) was
  // pressed within the last fWindow simulated seconds; never while paused.
  static bool ButtonPressed(int iButton, float fWindow);
  static bool POVPressed(int iPOV, float fWindow);
  // Paused controls hand the mode a frozen record: its movement stick is
  // the first paused frame's with bKeepStick, else centred.
  static bool PauseControls(bool bPause, bool bKeepStick);
  static bool ControlsPaused() { return sm_bControlsPaused != 0; }
  static bool DontRunControls(bool bDontRun);
  // No steering of the player in the air for the next fSeconds of
  // simulated time.
  static void DisableAirControl(float fSeconds);
  static bool ControlsNotRunning() { return sm_bControlsNotRunning != 0; }
  static bool ControlsTemporarilyPaused();
  static void FilterLeftTrigger() { sm_bFilterLeftTrigger = true; }
  static bool IsPlayerOnFire();
  // Whether the power may be used at all; the bubble keeps the table of
  // allowed powers. Every power is allowed until it does.
  static bool IsPowerAllowed(int iPower);

  // ---- The player ----
  EPlayerEntity* GetOwner() const;
  // The mode to switch to when this one ends.
  CONTROL_HANDLER_TYPE GetNextControlType() const { return m_eReturnType; }
  void SetNextControlType(CONTROL_HANDLER_TYPE eType) { m_eReturnType = eType; }
  bool IsSet(int iPhysicsState) const;
  bool InAction(int iAction) const;
  // Whether the player is in any of the listed actions; the list ends
  // with 0.
  bool InActions(int iAction, ...) const;
  // Reverses the movement stick of a confused player on foot or in the ball.
  void MaybeApplyConfusion(Input& in);

  // ---- Sticks ----
  // The stick's magnitude (0..1) and its unit direction in camera space
  // (x right, z back).
  float GetPlayerControlInput(const Input& in, EVec3& vDir, bool bLookStick);
  float GetPlayerControlInputWorldSpace(const Input& in, EVec3& vDir, bool bLookStick, bool bLock);
  float GetPlayerControlInputWorldSpace(const Input& in, EVec3& vDir, bool bLookStick, const EVec3& vUp);
  // Turns a camera-space direction into the world through the render
  // camera, onto the plane of vUp.
  void ConvertControlInputToWorldSpace(EVec3& vDir, float& fMagnitude, const EVec3& vUp, bool bLock);
  // Freezes the camera frame of the stick until it turns away from its
  // first direction.
  void LockInputTransform(bool bZeroInput);
  bool ShouldInterrupt(const Input& in);
  // The idle blink's timing: the next interval is a random time between
  // minimum and maximum with the chance, else the maximum (seconds).
  void setBlinkParameters(float fMin, float fMax, float fChance) {
    m_fBlinkMin = fMin;
    m_fBlinkMax = fMax;
    m_fBlinkChance = fChance;
  }
  // Puts the player on the ladder entity: the ladder mode with the entity,
  // the still pose on the ladder and no velocity.
  void attachToLadder(EEntity* pLadder);

  // ---- Attach tests ----
  // Each answers true when it switched the mode; one that answers false
  // changed nothing unless its note says otherwise.
  enum ESplineLoc { kSPLINELOC_Body = 0, kSPLINELOC_Hands = 1 };
  // The line hits of the body sphere or of the hands sphere (radius 10 at
  // 105 up, 40 ahead), on every line near it or on the entity's line only;
  // the hits live on the thread's memory stack. The probe's centre goes to
  // pvCentre when given.
  virtual EHitResult* CheckForSplines(int eLoc, EEntity* pEntity, EVec3* pvCentre = nullptr);
  // The first line hit whose owner's script object is of the class, or
  // with bProploader one whose "Type" is "gen_proploader" (any case).
  static EHitResult* FindPropLineHit(EHitResult* pHits, const char* szClass, bool bProploader);
  static bool IsLadderLineHit(const EHitResult* pHit);
  virtual bool TryAttachTrapeze();
  // pbAtEnd is set when the player touches a line end (or leaves a rope).
  virtual bool TryAttachNewRail(EHitResult* pHits, const EVec3& vDir, float fMagnitude, bool* pbAtEnd = nullptr);
  virtual bool TryAttachNewLadder_Front(EHitResult* pHits, const EVec3& vDir, float fMagnitude);
  virtual bool TryAttachNewLadder_Top(EHitResult* pHits, const EVec3& vDir, float fMagnitude);
  virtual bool TryAttachNewTightrope(EHitResult* pHits, const EVec3& vDir, float fMagnitude, bool* pbAtEnd = nullptr);
  virtual bool TryAttachClimbWall(const EVec3& vDir);
  virtual bool TryAttachPole();
  // A ledge found while the player still rises is kept for one frame.
  virtual bool TryAttachLedge(const EMat4& mCandidate);
  virtual void attachToTrapeze();
  virtual void attachToCantilever();
  virtual void attachToLedge();
  virtual void enterWater();
  // Whether the physics touching water is a new entry for this mode: the
  // physics finds the water again at every step, and only the first of an
  // unbroken run of touching frames enters (enterWater marks the mode it
  // lands in as already in the water).
  bool EntersWater(const EPhysics* pPhysics);

  // ---- Animation and movement of the player ----
  // Plays two looping animations that the mode blends by hand: the
  // secondary (may be null) under the primary. New animations start at the
  // frame fraction when it is 0 or more; animations already playing keep
  // their frames. With both, blending (and with bManualFrame the frames)
  // becomes manual.
  // The newest animation of that priority on the player's first skeleton,
  // or null.
  ESkelAnim* GetCurrentAnim(int iPriority) const;
  void LoadAnimPair(EMeshEntity* pEntity, bool bManualFrame, const char* szPrimary, const char* szSecondary,
                    ESkelAnim*& pPrimary, ESkelAnim*& pSecondary, float fFramePct);
  // The player was moved away from the old position (or his transform
  // changed from the old one): the playing animations are shifted so that
  // the skeleton stays where it was.
  void AdjustAnims(const EVec3& vOldPosition);
  void AdjustAnims(const EMat4& mOldTrans);
  // One step of the player toward the point: speeds below 30 cover that
  // fraction of the distance per second, from 30 on units per second;
  // never past the point. bSafe places him through collision.
  void interpToPosition(const EVec3& vTarget, float fSpeed, bool bSafe);
  // The same toward the nearest point of the line; the player's distance
  // from the line.
  float interpToLine(const EVec3& vPoint, const EVec3& vDir, float fSpeed, bool bSafe);
  // The fractional index of the value in an ascending table ended by -1.
  static float LookupFrame(float fValue, const float* pTable);
  void playJumpSound();
  // The on-foot mode's double jump becomes possible from now + fDelay for
  // fWindow seconds.
  static void EnableDoubleJump(float fDelay, float fWindow);
  static void Detach_DisableControl(float fSeconds);
  static void Detach_DisableAirControl(float fSeconds);
  void Detach_DisableAttach(float fSeconds);
  void Detach_IgnoreEntity(EEntity* pEntity, float fSeconds);
  // Throws the player off a prop backwards and up.
  void Detach_JumpBackwards();
  // Whether the player's collision, moved by the offset in his own frame,
  // would be embedded.
  bool IsOwnerObstructed(const EVec3& vLocalOffset);

  // ---- Selection bubble, quick picks and items ----
  // Opens the bubble when the pad or button 10 asks for it.
  bool HC_DoThoughtBubble(const Input& in, bool bImmediate);
  // The quick-pick button pressed this frame (slot 1, then 0, then 2, the
  // later overriding) and its power; whether that power is not none.
  static bool CheckHotkeys(const Input& in, int& iPower, int& iSlot);
  // Runs one quick-pick slot; true when the power it fired needs the bubble.
  // bRestricted (sliding) lets only the psi blast through.
  bool HC_CheckOneHotkey(Input& in, bool bRestricted, int iSlot);
  // Runs the three slots; true when the caller should end its frame.
  bool HC_DoHotkeys(Input& in, bool bRestricted);
  void HC_CheckForUseItem(const Input& in);
  void PutAwayItem();
  void HC_CheckForPutAwayItem(const Input& in);
  // Tells the player's script when his hands become busy or free.
  void ControlsNeedBothHands(bool bBusy);

  CONTROL_HANDLER_TYPE m_eType;
  const char* m_pszName;
  GameApp* m_pGameApp;
  bool m_bActivated;
  bool m_bRunWhenTimeStopped;
  uint8_t m_eHandsState;
  char m_szLastAction[256];
  int m_iLastAction;
  int m_iLedgeCandidateFrame;
  EMat4 m_mLedgeCandidate;
  // The player touched water when this mode last looked (cleared by Activate).
  bool m_bInWater = false;
  CONTROL_HANDLER_TYPE m_eReturnType;
  bool m_bInputTransformLocked;
  bool m_bLockZeroesInput;
  EVec3 m_vLockedInputDir;
  EMat4 m_mLockedViewToWorld;
  float m_fBlinkTimer;
  float m_fBlinkMin;
  float m_fBlinkMax;
  float m_fBlinkChance;
  float m_fActivateTime;

  static int sm_bControlsNotRunning;
  static int sm_bControlsPaused;
  static float m_dwControlResumeTick;
  static float sm_dwEnglishResumeTick;
  static float m_dwMeleePressTime;
  static bool sm_bFilterLeftTrigger;
  static bool sm_bCanActivate;
  static EEntity* m_pPsiBlastTarget;
  static float sm_fBufferedPressTime[12];
  static float sm_fBufferedPOVPressTime[2];
  // The record a paused mode sees.
  static Input& GetFrozenInput();

  static const char* const kBlinkAnim;
};

class EControlHandlerFactory {
public:
  // The handler of the type (0 to 19) with its type and name cached.
  static EControlHandler* Create(GameApp* pApp, int iType);
};

// The pictures of a viewer mode (slideshow, figment viewer): asked for when
// it opens, given back when it closes; the application's asset step loads
// and unloads them between frames. The pictures themselves come with the
// viewers' drawing.
class EViewerAssets {
public:
  bool IsSetupRequested() const { return m_bSetupRequested; }
  bool IsUnloadRequested() const { return m_bUnloadRequested; }
  bool AssetsLoaded() const { return m_bAssetsLoaded; }
  void SetupAssets() {
    m_bSetupRequested = false;
    m_bAssetsLoaded = true;
  }
  void UnloadAssets() { m_bSetupRequested = m_bUnloadRequested = m_bAssetsLoaded = false; }

protected:
  void RequestSetup() { m_bSetupRequested = true; }
  void RequestUnload() { m_bUnloadRequested = true; }

private:
  bool m_bSetupRequested = false;
  bool m_bUnloadRequested = false;
  bool m_bAssetsLoaded = false;
};

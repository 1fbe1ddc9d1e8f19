// The on-foot mode: the player walks, jumps, hangs from ledges, fights and
// uses powers. Each frame gathers his state into an EHandleControlsHelper,
// then runs lock-on, quick picks, turning, the attach tests, ledges and
// ground or air movement in a fixed order.
#pragma once

#include "Game/ControlHandler.h"

class EPhysics;
class EPlayerControlHandler;
class ESeg3;

// The player's state for one on-foot frame, read by every step of it.
class EHandleControlsHelper {
public:
  // Reads the player; a float over unwalkable ground loses ONGROUND first.
  EHandleControlsHelper(EPlayerControlHandler* pHandler, Input* pInput);

  bool bOnGround;
  bool bOnWalkableGround;
  bool bMountingLedge;
  bool bCanClimb;
  bool bLadderDismountTop;
  bool bWallDismountTop;
  bool bLand;
  bool bLandHard;
  bool bLandTumble;
  bool bTeeter;
  bool bPsiBlast;
  bool bSlide;
  bool bZLockJump;
  bool bAirControl;
  bool bCanJump;
  bool bClimbing;
  bool bHanging;
  bool bControlsPaused;
  bool bNearLineEnd;
  float fDeltaTime;
  EPlayerControlHandler* pHandler;
  Input* pInput;
  EPlayerEntity* pPlayer;
  EPhysics* pPhysics;
  float fStaggerFactor;
  EHitResult* pLineHits;
};

class EPlayerControlHandler : public EControlHandler {
public:
  explicit EPlayerControlHandler(GameApp* pGameApp);
  ~EPlayerControlHandler() override;
  void LevelInit() override;
  bool Activate(void* pData) override;
  bool Deactivate() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_PLAYER; }
  const char* Name() override { return "player"; }
  void onActionChanged(int iPrevAction, int iAction) override;
  void HandleControls_Internal(Input& in) override;
  // Forgets a ledge entity that died during the grab movement.
  void CleanupReferences() override;
  // Grabs an edge from below.
  virtual void TransitionToHangFromBelow();

  // False (traced) while the player is in an action the mode cannot take
  // over: knocked back, on a bar, pole or tightrope, or in clairvoyance.
  bool InAllowableState();
  // Tells the player's script the music state (0 still, 1 walking, 2
  // running) when it changes.
  void SetMusicState(int eState);
  // The physics reported a wall hit less than 0.1 s ago.
  bool RecentlyHitWall();

  // ---- Steps of the frame ----
  // Lock-on: holding the LockOn button keeps the player locked on his look
  // target; the look stick switches targets.
  void HC_Targeting(Input& in, bool bOnFire);
  void HC_MeleePress(bool bOnFire);
  void HC_MeleeCharge();
  void HC_MeleeRelease();
  // Counts the time in the frame's move class and moves the music state.
  void UpdateMusicState(float dt);

  // ---- Turning and ground movement ----
  // Turns the player toward the stick (or his lock-on target) and sets the
  // move class; vDir, fMagnitude and fTurn become what the rest of the
  // frame uses (fTurn: the whole angle from his facing to the stick).
  virtual void HC_Rotate(EHandleControlsHelper& h, EVec3& vDir, float& fMagnitude, float& fTurn);
  // A staggering player's stick wanders; the magnitude may exceed 1.
  virtual void HC_Stagger(EHandleControlsHelper& h, EVec3& vDir, float& fMagnitude, float& fTurn);
  // The frame on the ground; true only when it opened the bubble (or the
  // mode changed under it).
  virtual bool HC_OnGround(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir, float fTurn);
  // Walks the player along the stick; whether it handled the frame.
  bool HC_Move(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir, float fTurn);
  // Turn-on-the-spot and about-face animations: whether one plays, and
  // whether the player must stand still meanwhile.
  void HC_TurnAnim(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir, float fTurn, bool& bTurning,
                   bool& bStandStill);
  // Plays the blended locomotion cycles for the stick; the ground speed.
  // bTurning keeps the cycles off while a turn animation plays.
  float HC_MoveAnim(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir, bool bTurning);
  // Moves the ground velocity toward vTarget: by at most fAccel per second
  // and by the fraction fRate per second; leans the player into it.
  void WalkAccelerateTo(EHandleControlsHelper& h, const EVec3& vTarget, float fAccel, float fRate);
  // The player slides down unwalkable ground.
  void HC_DoSlide(EHandleControlsHelper& h);

  // ---- Jumps, the air and the psi float ----
  // The air frame; true only when it switched to the ball.
  virtual bool HC_NotOnGround(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir, float fTurn);
  // Takes off; a forced jump (from a script) plays the named jump
  // animation (null: the action's own) and allows no double jump.
  void TransitionToJump(bool bForced, const char* szJumpAnim);
  bool MaybeDoubleJump(EHandleControlsHelper& h);
  // A double jump on a Jump press, an air attack on an Attack press.
  void DoubleJump(const Input& in);
  void BeginPsiFloat();
  virtual void EndPsiFloat();

  // ---- Ledges ----
  // The frame belongs to the ledge code while the player is in a hanging
  // action: the grab movement, then the hang controls.
  virtual bool HC_HandleLedges_New(EHandleControlsHelper& h);
  // Drops from the edge under the player into a hang.
  virtual void TransitionToHangFromAbove();
  // Lets go: with bDismount the dismount, else a fall.
  virtual void detachFromLedge(bool bDismount);
  void HC_HandleLedges1_New(EHandleControlsHelper& h);
  // True when the player climbs up, lets go or already does either.
  bool HC_LedgeMaybeDismount(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir);
  // Keeps the player on the edge; false when it was lost (he let go).
  bool HC_LedgeAdjustPosition(EHandleControlsHelper& h, bool& bCanLeft, bool& bCanRight);
  // The edge ahead at hand height: its top segment, the point of it nearest
  // the probe's hit and the wall's normal.
  bool FindFrontLedgeTri(ESeg3& seg, EVec3& vPoint, EVec3& vNormal);
  bool FindSideLedgeTri(bool bLeft, EVec3& vPoint, EVec3& vNormal);
  // The hanging place under the held edge (45 out, 150 down), or with
  // bClimb the place on top of it (7 out, 1 up); pvFace gets the point on
  // the wall in front of the hanging place.
  EVec3 FindLedgePosition(bool bClimb, EVec3* pvFace);

  // When the current slide began, in simulated seconds.
  double GetSlideStartTime() const { return m_fSlideStartTime; }
  void SetSlideStartTime(double d) { m_fSlideStartTime = (float)d; }

  float m_fLedgeGrabTime = 0.0f;
  float m_fLedgeGrabLastDist = 0.0f;
  EEntity* m_pLedgeEntity = nullptr;
  EVec3 m_vLedgeHangPoint = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vLedgeFacePoint = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vJumpVelocity = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vSmoothedMotion = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vLastWalkVelocity = EVec3(0.0f, 0.0f, 0.0f);
  float m_fSlideJumpLockUntil = 0.0f;
  float m_fSlideStartTime = 0.0f;
  float m_fLastWallHitTime = 0.0f;
  float m_fIdleTime = 0.0f;
  float m_fCreepTime = 0.0f;
  float m_fJumpStartTime = 0.0f;
  float m_fLedgeReleaseTime = 0.0f;
  float m_fNoTeeterUntil = 0.0f;
  float m_fDoubleJumpFrom = 0.0f;
  float m_fDoubleJumpUntil = 0.0f;
  float m_fTargetSwitchCooldown = 0.0f;
  bool m_bForcedJump = false;
  bool m_bPsiFloating = false;
  bool m_bTeetering = false;
  bool m_bBubbleWasBlocked = false;
  // 0 standing or creeping, 1 walking, 2 running; set by the turning.
  int m_eMoveClass = 0;
  int m_eMusicState = 0;
  float m_fStillTime = 0.0f;
  float m_fMovingTime = 0.0f;
  float m_fWalkTime = 0.0f;
  float m_fRunTime = 0.0f;
  float m_fNotRunTime = 0.0f;

  // The action the frame began in (the turn cycle starts only from a
  // standing one).
  int m_iFrameStartAction = -1;
};

// The levitation ball: the player rides his thought bubble, rolling with
// its own ground physics, jumping (a super jump by default), double-jumping,
// attacking from the air and grabbing props, until the ball pops and the
// on-foot mode takes over with the action the pop asks for.
#pragma once

#include "Game/ControlHandler.h"

class EBallControlHandler : public EControlHandler {
public:
  // How far the ride has come.
  enum { kRIDE_MOUNTING = 0, kRIDE_RIDING = 1, kRIDE_POPPED = 2 };
  // The player's action when the on-foot mode takes over after a pop.
  enum { kPOP_FALL = 0, kPOP_JUMP = 1, kPOP_LANDHARD = 2 };

  explicit EBallControlHandler(GameApp* pGameApp);
  ~EBallControlHandler() override;
  void LevelInit() override;
  // A data word of 1 mounts at once (the ball grows under a standing player).
  bool Activate(void* pData) override;
  bool Deactivate() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_BALL; }
  const char* Name() override { return "ball"; }
  void HandleControls_Internal(Input& in) override;
  // Settles the player onto the ball during a fast mount.
  void PostHandleControls_Internal(Input& in) override;

  // No jump from the ground for the next fSeconds (the later deadline wins).
  void InhibitJump(float fSeconds);
  void PopBall(bool bLinger);
  // A quick pick holding levitation was pressed this frame.
  bool IsLevitationActivated(const Input& in);
  // The player plays an animation whose name begins with the text, below
  // that fraction of its length.
  bool IsPlayingAnimBefore(const char* szName, float fFraction);
  // Corrects the vertical speed at the start of a jump of the current kind.
  void AdjustVelocityForJump();
  // Rolling on the ground, the ground jump and walk/idle switching.
  void HC_IdleWalk(Input& in, float fMagnitude, const EVec3& vDir);
  // Blends and steps the rolling animations.
  void HC_WalkAnim(Input& in, float fMagnitude, const EVec3& vDir);
  void moreHandleControls();

  // The ground jump is a super jump (script "ToggleSuperJump" flips it).
  static bool IsSuperJump();
  static void ToggleSuperJump();

  int GetRideState() const { return m_eRideState; }
  int GetPopReason() const { return m_ePopReason; }
  float GetJumpInhibitTime() const { return m_fJumpInhibitTime; }

  EVec3 m_vPrevVelocity;
  int m_eRideState = kRIDE_MOUNTING;
  int m_ePopReason = kPOP_FALL;
  bool m_bLoseControl = false;
  bool m_bJumped = false;
  float m_fLastJumpTime = 0.0f;
  float m_fJumpInhibitTime = 0.0f;
};

// Climbing a climbable wall (type 9): the player is held against a surface
// tagged climbable, moves over it in eight directions with the net
// animations, mounts over its top edge, steps off at the bottom and lets
// go on Jump or Cancel. The surface is found afresh every frame.
#pragma once

#include "Game/ControlHandler.h"
#include "TWMath/Primitives.h"
#include "TWMath/Vector.h"

class ECollide;
class EMeshEntity;
class EPhysics;

class EWallControlHandler : public EControlHandler {
public:
  explicit EWallControlHandler(GameApp* pGameApp);
  ~EWallControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_WALL; }
  const char* Name() override { return "wall"; }
  bool Activate(void* pData) override;
  bool Deactivate() override;
  void HandleControls_Internal(Input& in) override;

  // Whether the player may take hold of the wall ahead: he touches a
  // climbable wall, one lies straight ahead at chest height, and the stick
  // pushes into it within 45 degrees.
  static bool AllowWallAttach(const EVec3& vDir, EPhysics* pPhysics);
  // A line check along the player's forward from vStart; true when it hits
  // a climbable surface (the record's surface flags are 0 after a miss).
  static bool ProbeClimbSurface(EPhysics* pPhysics, ECollide& hit, const EVec3& vStart, float fLength);

  // The five probes: on the wall, and climbable surface left, right, above
  // and below; the top edge above.
  void HC_UpdateClimbState();
  // Holds the player just clear of the wall and turns him to it.
  void HC_ToWall(float dt);
  // The stick as climbing directions the wall allows.
  void HC_GetMove(const Input& in, bool& bUp, bool& bDown, bool& bLeft, bool& bRight, bool& bTop);
  // Plays the climbing animation of the directions; the name of the one
  // chosen, or null when the player holds still.
  const char* HC_DoMove(bool bUp, bool bDown, bool bLeft, bool bRight);
  void Detach(bool bDisableAttach, bool bJumpBack);

  bool m_bOnWall = false;
  bool m_bCanLeft = false;
  bool m_bCanRight = false;
  bool m_bCanUp = false;
  bool m_bCanDown = false;
  bool m_bCanTopMount = false;
  ETri3 m_TopMountTri;
  EVec3 m_vContact = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vWallNormal = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vLastGoodPosition = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vLastGoodForward = EVec3(1.0f, 0.0f, 0.0f);
  bool m_bFaced = false;
};

// Turns the entity about its up axis toward the direction by at most
// fRate degrees a second; true when it got there this frame.
bool YawTowards(EMeshEntity* pEntity, const EVec3& vDir, float fRate, float dt);

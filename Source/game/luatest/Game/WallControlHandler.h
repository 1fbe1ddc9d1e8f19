// Climbing a climbable wall.
#pragma once

#include "Game/ControlHandler.h"

class ECollide;
class EPhysics;

class EWallControlHandler : public EControlHandler {
public:
  explicit EWallControlHandler(GameApp* pGameApp);
  ~EWallControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_WALL; }
  const char* Name() override { return "wall"; }
  void HandleControls_Internal(Input& in) override;

  // Whether the player may take hold of the wall ahead: he touches a
  // climbable wall, one lies straight ahead at chest height, and the stick
  // pushes into it within 45 degrees.
  static bool AllowWallAttach(const EVec3& vDir, EPhysics* pPhysics);
  // A line check along the player's forward from vStart; true when it hits
  // a climbable surface (the record's surface flags are 0 after a miss).
  static bool ProbeClimbSurface(EPhysics* pPhysics, ECollide& hit, const EVec3& vStart, float fLength);
};

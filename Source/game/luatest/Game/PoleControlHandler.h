// Clinging to a pole (type 6): climbing up and down it, swinging round it,
// sliding off its ends and jumping off. The player's script hears through
// "onEnablePoleFX" when climbing starts and stops.
#pragma once

#include "Game/ControlHandler.h"
#include "TWMath/Vector.h"

class ESkelAnim;

class EPoleControlHandler : public EControlHandler {
public:
  explicit EPoleControlHandler(GameApp* pGameApp);
  ~EPoleControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_POLE; }
  const char* Name() override { return "pole"; }
  void CleanupReferences() override;
  void LevelInit() override;
  // The pole is the player's collided-with entity; refused on world
  // geometry and where the player would be embedded on its axis.
  bool Activate(void* pData) override;
  bool Deactivate() override;
  EEntity* GetActionItem() const override { return m_pPole; }
  void HandleControls_Internal(Input& in) override;

  // The point of the pole's axis level with the player.
  EVec3 GetDesiredPolePosition() const;
  // Steps the player back by fDistance, his animation keeping the body
  // where it was.
  void MoveAwayFromThePole(float fDistance);
  // Leaves the pole for the on-foot mode; the pole is not taken again for
  // fSeconds.
  void detach(float fSeconds);
  // Tells the player's script the climbing direction of the action.
  void HandleTransition(int iAction);

  EEntity* m_pPole = nullptr;
  EVec3 m_vHeldStick = EVec3(0.0f, 0.0f, 0.0f);
  unsigned m_nLostContactFrames = 0;
  bool m_bDetached = false;
  bool m_bDownAllowed = false;
  bool m_bInputSettled = false;
  // The value "onEnablePoleFX" last reported (2: none yet).
  int m_iLastFX = 2;
  // The push of the dismount still to come, shared by all instances.
  static float sm_fDismountPush;

private:
  bool m_bLeavingBySwitch = false;
  // The dismount animation already turned round.
  const ESkelAnim* m_pTurnedDismount = nullptr;
};

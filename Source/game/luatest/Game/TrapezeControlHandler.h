// Swinging on a trapeze (type 4): the player hangs from the bar as its
// child; the stick pumps the swing and shimmies along the bar, Use turns
// him round, and Jump schedules a leap that is made when the swing reaches
// the trapeze's best angle. Cancel lets go at once.
#pragma once

#include "Game/CantileverControlHandler.h"
#include "Game/ControlHandler.h"

class ETrapezeEntity;

class ETrapezeControlHandler : public EControlHandler {
public:
  explicit ETrapezeControlHandler(GameApp* pGameApp);
  ~ETrapezeControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_TRAPEZE; }
  const char* Name() override { return "trapeze"; }
  void LevelInit() override;
  // Any data but null; the trapeze is the player's parent entity.
  bool Activate(void* pData) override;
  bool Deactivate() override;
  EEntity* GetActionItem() const override;
  void HandleControls_Internal(Input& in) override;
  // Whether a standard dismount would land; the rider never snaps here.
  bool InSnapRange() const { return false; }

  // The swing angle seen from the player; with bReport the trapeze's
  // script hears "PlayerSwing" when the swing passes the bottom.
  void UpdateTrapezeAngle(bool bReport);
  void HC_SetSwingPose();
  void HC_MaybeDismount(const Input& in);
  // Lets go; bLaunch throws the player off with the bar's velocity.
  void Detach(bool bLaunch);

  ETrapezeEntity* m_pTrapeze = nullptr;
  float m_fAttachTime = 0.0f;
  float m_fAngle = 0.0f;
  float m_fPhase = 0.0f;
  bool m_bDismountRequested = false;
  bool m_bDismountScheduled = false;
  float m_fDesiredAngle = 0.0f;
  float m_fFacingSign = 1.0f;
  bool m_bFacing = true;
  animState_t m_Anims;
};

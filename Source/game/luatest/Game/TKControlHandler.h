// Telekinesis: the player steers the claw that grabs and throws.
#pragma once

#include "Game/ControlHandler.h"

class ELight;
class EMeshEntity;
class ETelekinesisEntity;

class ETKControlHandler : public EControlHandler {
public:
  explicit ETKControlHandler(GameApp* pGameApp);
  ~ETKControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_TELEKINESIS; }
  const char* Name() override { return "Telekinesis"; }
  void HandleControls_Internal(Input& in) override;

  // The pitch of the telekinesis ambient sound, set by the claw as it aims.
  void SetAmbientPitch(float) {}
  // Whether telekinesis can take the entity: its script's "Telekinesis" is
  // not 0 and it collides as spheres, or, in carry mode, it is no collider.
  static bool TestEntityForTKAbility(EMeshEntity* pEntity);

  // Carry mode: the claw roams over objects and takes what lies under it.
  static bool sm_bCarry;
  // The reticle light, placed by the claw in standard mode.
  static ELight* sm_pLight;

  // Takes the next free claw; false while none is free (no claw works yet).
  bool ActivateClaw() { return false; }
  ETelekinesisEntity* GetActiveClaw() { return nullptr; }
  // Telekinesis needs a target the claw can take.
  bool GetRequireTarget() const { return m_bRequireTarget; }
  // The switches the scripts set: the player turns to face the claw,
  // telekinesis needs a target, letting go of the button cancels it, the
  // older control scheme.
  void SetPlayerFace(bool b) { m_bPlayerFace = b; }
  void SetRequireTarget(bool b) { m_bRequireTarget = b; }
  void SetRequireHeldButton(bool b) { m_bRequireHeldButton = b; }
  void SetOldWay(bool b) { m_bOldWay = b; }
  bool GetPlayerFace() const { return m_bPlayerFace; }
  bool GetRequireHeldButton() const { return m_bRequireHeldButton; }
  bool GetOldWay() const { return m_bOldWay; }

private:
  bool m_bPlayerFace = true;
  bool m_bRequireTarget = true;
  bool m_bRequireHeldButton = true;
  bool m_bOldWay = false;
};

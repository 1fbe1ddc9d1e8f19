// Telekinesis: the player steers the claw that grabs and throws.
#pragma once

#include "Game/ControlHandler.h"

class EMeshEntity;
class ETelekinesisEntity;

class ETKControlHandler : public EControlHandler {
public:
  explicit ETKControlHandler(GameApp* pGameApp);
  ~ETKControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_TELEKINESIS; }
  const char* Name() override { return "Telekinesis"; }
  void HandleControls_Internal(Input& in) override;

  // Takes the next free claw; false while none is free (no claw works yet).
  bool ActivateClaw() { return false; }
  ETelekinesisEntity* GetActiveClaw() { return nullptr; }
  // Telekinesis needs a target the claw can take.
  bool GetRequireTarget() const { return true; }
  // Whether telekinesis can take the entity; nothing can yet.
  static bool TestEntityForTKAbility(EMeshEntity*) { return false; }
};

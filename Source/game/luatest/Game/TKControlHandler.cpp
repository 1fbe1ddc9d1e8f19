#include "Game/TKControlHandler.h"

#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

bool ETKControlHandler::sm_bCarry = false;
ELight* ETKControlHandler::sm_pLight = nullptr;

ETKControlHandler::ETKControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

ETKControlHandler::~ETKControlHandler() {}

void ETKControlHandler::HandleControls_Internal(Input&) {}

bool ETKControlHandler::TestEntityForTKAbility(EMeshEntity* pEntity) {
  int iValue = 0;
  if (!pEntity || !pEntity->GetValue("Telekinesis", iValue) || iValue == 0) return false;
  EPhysics* pPhysics = pEntity->GetPhysics();
  if (!pPhysics) return false;
  const ECollisionPrimitiveType eType = pPhysics->GetCollisionType();
  if (eType == CPT_OneSphere || eType == CPT_Spheres || eType == CPT_Spheres_ModelSpace) return true;
  return sm_bCarry && !pPhysics->GetFlag(PHYSICS_COLLIDER);
}

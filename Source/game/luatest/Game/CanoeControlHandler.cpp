#include "Game/CanoeControlHandler.h"

ECanoeControlHandler::ECanoeControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

ECanoeControlHandler::~ECanoeControlHandler() {}

bool ECanoeControlHandler::Activate(void* pData) {
  if (!pData) return false;
  return EControlHandler::Activate(pData);
}

void ECanoeControlHandler::HandleControls_Internal(Input&) {}

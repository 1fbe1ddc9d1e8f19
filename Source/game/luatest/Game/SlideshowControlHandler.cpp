#include "Game/SlideshowControlHandler.h"

ESlideshowControlHandler::ESlideshowControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {
  m_bRunWhenTimeStopped = true;
}

ESlideshowControlHandler::~ESlideshowControlHandler() {}

void ESlideshowControlHandler::HandleControls_Internal(Input&) {}

bool ESlideshowControlHandler::Activate(void* pData) {
  if (!EControlHandler::Activate(pData)) return false;
  RequestSetup();
  return true;
}

bool ESlideshowControlHandler::Deactivate() {
  RequestUnload();
  return EControlHandler::Deactivate();
}

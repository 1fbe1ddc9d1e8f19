#include "Game/SlideshowControlHandler.h"

ESlideshowControlHandler::ESlideshowControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {
  m_bRunWhenTimeStopped = true;
}

ESlideshowControlHandler::~ESlideshowControlHandler() {}

void ESlideshowControlHandler::HandleControls_Internal(Input&) {}

bool ESlideshowControlHandler::Activate(void* pData) {
  if (!EControlHandler::Activate(pData)) return false;
  m_bSetupRequested = true;
  return true;
}

bool ESlideshowControlHandler::Deactivate() {
  m_bUnloadRequested = true;
  return EControlHandler::Deactivate();
}

// The pictures themselves come with the viewer's drawing.
void ESlideshowControlHandler::SetupAssets() {
  m_bSetupRequested = false;
  m_bAssetsLoaded = true;
}

void ESlideshowControlHandler::UnloadAssets() {
  m_bSetupRequested = m_bUnloadRequested = m_bAssetsLoaded = false;
}

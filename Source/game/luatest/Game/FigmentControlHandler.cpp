#include "Game/FigmentControlHandler.h"

#include <cstdio>
#include <cstring>

void EFigmentInfo::ParseData(const char* szData) {
  if (!szData) return;
  if (const char* p = strstr(szData, "self.value")) sscanf(p, "self.value = %d", &m_iValue);
  if (const char* p = strstr(szData, "self.GIOColNum")) sscanf(p, "self.GIOColNum=%d", &m_iCollectibleNum);
}

EFigmentControlHandler::EFigmentControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {
  m_bRunWhenTimeStopped = true;
}

EFigmentControlHandler::~EFigmentControlHandler() {}

void EFigmentControlHandler::HandleControls_Internal(Input&) {}

bool EFigmentControlHandler::Activate(void* pData) {
  if (!EControlHandler::Activate(pData)) return false;
  m_bSetupRequested = true;
  return true;
}

bool EFigmentControlHandler::Deactivate() {
  m_bUnloadRequested = true;
  return EControlHandler::Deactivate();
}

// The pictures themselves come with the viewer's drawing.
void EFigmentControlHandler::SetupAssets() {
  m_bSetupRequested = false;
  m_bAssetsLoaded = true;
}

void EFigmentControlHandler::UnloadAssets() {
  m_bSetupRequested = m_bUnloadRequested = m_bAssetsLoaded = false;
}

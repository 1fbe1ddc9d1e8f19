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
  RequestSetup();
  return true;
}

bool EFigmentControlHandler::Deactivate() {
  RequestUnload();
  return EControlHandler::Deactivate();
}

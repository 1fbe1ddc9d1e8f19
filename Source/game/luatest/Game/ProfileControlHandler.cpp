#include "Game/ProfileControlHandler.h"

#include "Game/GameApp.h"
#include "Game/SaveLoadGame.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"

EProfileControlHandler::EProfileControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

EProfileControlHandler::~EProfileControlHandler() {}

void EProfileControlHandler::HandleControls_Internal(Input&) {}

void EProfileControlHandler::sendBunkhouseMessage(const char* szMessage, int iValue) {
  EScriptObject* pLevel = m_pGameApp ? m_pGameApp->GetScriptVM()->GetLevelScriptObject() : nullptr;
  if (!pLevel) {
    g_ErrorManager.TraceMessagef("BunkhouseUI Error:BunkhouseUI scriptobject not found");
    return;
  }
  pLevel->SendMessagef(szMessage, nullptr, 1, "i", iValue);
}

const char* EProfileControlHandler::GetProfileDisplayNameIndex(int iIndex) {
  iIndex = iIndex < 0 ? 0 : iIndex > 2 ? 2 : iIndex;
  ELoadSaveGame* pSaves = m_pGameApp ? m_pGameApp->GetSaveLoadInterface() : nullptr;
  EGameProfile* pProfile = pSaves ? pSaves->GetProfileFromIndex(iIndex) : nullptr;
  const char* szName = pProfile ? pProfile->GetProfileDisplayName() : nullptr;
  return szName ? szName : "";
}

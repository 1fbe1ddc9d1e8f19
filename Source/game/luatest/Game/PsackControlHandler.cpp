#include "Game/PsackControlHandler.h"

#include "DebugServer/TWConsole.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "VERirezo/Entity.h"

EPsackControlHandler::EPsackControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

EPsackControlHandler::~EPsackControlHandler() {}

void EPsackControlHandler::HandleControls_Internal(Input&) {}

EEntity* EPsackControlHandler::GetInventoryItem(int i) const {
  return i >= 0 && i < m_aInventory.Num() ? EEntity::FromScriptId(m_aInventory[i]) : nullptr;
}

void EPsackControlHandler::AddToInventory(const char* szItem) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  EScriptObject* pObject = pVM && szItem ? pVM->FindScriptByName(szItem) : nullptr;
  EEntity* pItem = pObject ? pObject->GetEntity() : nullptr;
  if (!pItem || !pItem->IsMeshEntity()) return;
  m_aInventory.AddData(pItem->GetScriptId());
  SingletonTWConsole::AddString("Got Script Item for inventory");
}

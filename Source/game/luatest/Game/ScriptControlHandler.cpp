#include "Game/ScriptControlHandler.h"

#include "ScriptVM/ScriptObject.h"

EScriptControlHandler::EScriptControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

EScriptControlHandler::~EScriptControlHandler() {}

void EScriptControlHandler::HandleControls_Internal(Input&) {}

void EScriptControlHandler::SetControllingScript(EScriptObject* pObject) {
  m_uControllingScript = pObject ? pObject->GetScriptId() : 0;
}

EScriptObject* EScriptControlHandler::GetControllingScript() const {
  return m_uControllingScript ? EScriptObject::FromScriptId(m_uControllingScript) : nullptr;
}

#include "Game/BubbleControlHandler.h"

#include <strings.h>

#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"

int EBubbleControlHandler::sm_aQuickPickPower[kQUICKPICK_NUM] = {0, 0, 0};

EBubbleControlHandler::EBubbleControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {
  m_bRunWhenTimeStopped = true;
}

EBubbleControlHandler::~EBubbleControlHandler() {}

void EBubbleControlHandler::HandleControls_Internal(Input&) {}

int EBubbleControlHandler::GetQuickPickPower(QUICKPICK eSlot) {
  if ((unsigned)eSlot >= (unsigned)kQUICKPICK_NUM) return 0;
  return sm_aQuickPickPower[eSlot];
}

void EBubbleControlHandler::SetQuickPickPower(QUICKPICK eSlot, int iPower) {
  if ((unsigned)eSlot >= (unsigned)kQUICKPICK_NUM) return;
  sm_aQuickPickPower[eSlot] = iPower;
}

EVec3 EBubbleControlHandler::GetBubblePosition() {
  EMeshEntity* pBubble = gGameApp ? gGameApp->GetThoughtBubble() : nullptr;
  return pBubble ? pBubble->GetPosition() : EVec3(0.0f, 0.0f, 0.0f);
}

EEntity* EBubbleControlHandler::GetInventoryItem(int i) const {
  return i >= 0 && i < m_aInventory.Num() ? EEntity::FromScriptId(m_aInventory[i]) : nullptr;
}

void EBubbleControlHandler::AddToInventory(const char* szItem, bool bStack) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  EScriptObject* pObject = pVM && szItem ? pVM->FindScriptByName(szItem) : nullptr;
  EEntity* pItem = pObject ? pObject->GetEntity() : nullptr;
  if (!pItem || !pItem->IsMeshEntity()) return;
  if (bStack) {
    const char* szType = nullptr;
    if (pObject->GetTableValue("Type", szType) && szType) {
      for (int i = 0; i < m_aInventory.Num(); ++i) {
        EEntity* pHeld = GetInventoryItem(i);
        EScriptObject* pHeldObject = pHeld ? pHeld->GetScriptObject() : nullptr;
        const char* szHeldType = nullptr;
        if (pHeldObject && pHeldObject->GetTableValue("Type", szHeldType) && szHeldType &&
            strcasecmp(szHeldType, szType) == 0) {
          pHeld->SetAutoBabbleCue(pHeld->GetAutoBabbleCue() + 1);
          return;
        }
      }
    }
  }
  pItem->SetAutoBabbleCue(0);
  m_aInventory.AddData(pItem->GetScriptId());
}

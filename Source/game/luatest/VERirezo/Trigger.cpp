// The trigger volume's common operations: handles, listeners, sleep and
// manager, and the contents bookkeeping with its messages.
#include "VERirezo/Trigger.h"

#include <cstdio>

#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/MemType.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Physics.h"

namespace triggerbase {
ETriggerBase::HandleTable& Handles() {
  // A function-local static is built on first use, so the table exists for whichever trigger is
  // constructed first.
  static ETriggerBase::HandleTable s_TriggerHandles(kMEMTYPE_Trigger);
  return s_TriggerHandles;
}
}  // namespace triggerbase

const char* const ETriggerWithContents::sm_szEnterMessage = "EnteredTriggerVolume";
const char* const ETriggerWithContents::sm_szExitMessage = "ExitedTriggerVolume";

// --- ETriggerBase --------------------------------------------------------------------------

ETriggerBase::ETriggerBase()
    : m_pOwner(nullptr),
      m_pNextOnOwner(nullptr),
      m_iCollisionIndex(NULL_INDEX),
      m_bSleeping(1),
      m_aListeners(kMEMTYPE_Trigger),
      m_eType(kTRIGGER_None),
      m_hHandle(~0u),
      m_pCM(nullptr) {
  // The table's placement new hands the new entry's handle back in h. Get() resolves that handle
  // to this trigger until the destructor frees the entry.
  unsigned int h = 0;
  TriggerRef* pRef = new (triggerbase::Handles(), h) TriggerRef();
  pRef->m_pTrigger = this;
  m_hHandle = h;
}

ETriggerBase::~ETriggerBase() {
  if (m_pOwner) {
    EPhysics* pPhys = m_pOwner->GetPhysics();
    // The walk holds the address of the link rather than the trigger, so unlinking the head of the
    // list and unlinking a later member are the same assignment.
    ETriggerBase** ppCur = pPhys ? &pPhys->m_pAttachedTriggers : nullptr;
    while (ppCur && *ppCur && *ppCur != this) ppCur = &(*ppCur)->m_pNextOnOwner;
    EASSERT(ppCur && *ppCur == this);
    if (ppCur && *ppCur == this) *ppCur = m_pNextOnOwner;
    m_pNextOnOwner = nullptr;
    m_pOwner = nullptr;
  }
  ETriggerBase::HandleTable& handles = triggerbase::Handles();
  if (handles.IsValid(m_hHandle)) {
    handles[m_hHandle].m_pTrigger = nullptr;
    handles.Delete(m_hHandle);
  }
  // This puts the trigger to sleep first, which takes it out of the old manager's grid. With a
  // null manager, restoring the former sleep state then only sets the flag.
  SetCollisionManager(nullptr);
}

ETriggerBase* ETriggerBase::Get(unsigned int hHandle) {
  ETriggerBase::HandleTable& handles = triggerbase::Handles();
  return handles.IsValid(hHandle) ? handles[hHandle].m_pTrigger : nullptr;
}

// The target must not have a manager yet. A newly built trigger is asleep, so taking over the
// manager files it nowhere until SetSleeping(false).
void ETriggerBase::Init(const ETriggerBase& source) {
  EASSERT(m_pCM == 0);
  SetCollisionManager(source.m_pCM);
}

void ETriggerBase::Refile() {
  if (m_pCM) m_pCM->Update(this);
}

bool ETriggerBase::RegisterListener(EScriptObject* pScript) {
  if (!pScript) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Trying to register null script");
    return false;
  }
  // A script may be listed only once, otherwise each broadcast would reach it twice and
  // UnregisterListener would remove just one of the entries.
  for (int i = 0; i < m_aListeners.Num(); ++i) {
    if (m_aListeners[i] == pScript) {
      const char* szName = pScript->GetName();
      g_ErrorManager.TraceMessagef(TT_Warning, "Duplicate trigger register: %s", szName ? szName : "(null)");
      return false;
    }
  }
  // The contents are brought up to date before anyone listens, so that pass tells nobody.
  if (m_aListeners.Num() == 0) Refile();
  m_aListeners.AddData(pScript);
  return true;
}

bool ETriggerBase::UnregisterListener(EScriptObject* pScript) {
  if (!pScript) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Trying to unregister null script");
    return false;
  }
  for (int i = 0; i < m_aListeners.Num(); ++i) {
    if (m_aListeners[i] == pScript) {
      m_aListeners.RemoveSwap(i, 1);
      return true;
    }
  }
  return false;
}

// IsDead() is asked of the listener itself, so this pass has to run while dead scripts can still
// be read. The index stays put after a removal because another entry may have taken the slot.
void ETriggerBase::CleanupReferences() {
  for (int i = 0; i < m_aListeners.Num();) {
    if (m_aListeners[i]->IsDead()) m_aListeners.RemoveSwap(i, 1);
    else ++i;
  }
}

void ETriggerBase::SetSleeping(bool bSleeping) {
  // Repeating the current state does nothing, which keeps an awake trigger from being registered
  // twice with its manager.
  if (bSleeping == (m_bSleeping != 0)) return;
  m_bSleeping = bSleeping ? 1 : 0;
  // Without a manager only the flag is kept; SetCollisionManager acts on it once there is one.
  if (!m_pCM) return;
  if (bSleeping) m_pCM->Unregister(this, 0);
  else m_pCM->Register(this);
}

void ETriggerBase::SetCollisionManager(ECollisionManager* pCM) {
  if (pCM == m_pCM) return;
  const bool bWasSleeping = IsSleeping();
  // The trigger sleeps across the change so that each manager sees a matched pair. An awake
  // trigger going from one manager to another is unregistered from the first and registered with
  // the second; a sleeping one touches neither grid.
  SetSleeping(true);
  m_pCM = pCM;
  SetSleeping(bWasSleeping);
}

void ETriggerBase::Describe(char* szBuf, int nSize) const {
  if (szBuf && nSize > 0) snprintf(szBuf, (size_t)nSize, "generic trigger");
}

void ETriggerBase::RequestRenderListenerNames(const char* szTitle, const EVec3& vPos) const {
  EFont* pFont = AppText() ? AppText()->GetFont(2) : nullptr;
  if (!pFont) return;
  const EVec4 vWhite(1.0f, 1.0f, 1.0f, 1.0f);
  // Centres the column on the point. With three listeners the title sits at -30 and the names at
  // -10, 10 and 30; a dead listener leaves its row blank.
  const float y0 = -10.0f * (float)m_aListeners.Num();
  pFont->Display3dText(vPos, szTitle ? szTitle : "", 0.5f, 4000.0f, vWhite, EVec2(0.0f, y0), 1);
  for (int i = 1; i <= m_aListeners.Num(); ++i) {
    EScriptObject* pListener = m_aListeners[i - 1];
    if (pListener->IsDead()) continue;
    const char* szName = pListener->GetName();
    pFont->Display3dText(vPos, szName ? szName : "", 0.5f, 4000.0f, vWhite, EVec2(0.0f, y0 + 20.0f * (float)i), 1);
  }
}

// Without physics the result is a point at the origin, and for collision types other than the
// sphere ones it is a point at the entity's position. The player uses sphere 2 when it has three,
// other cases use sphere 0.
ESphere ETriggerBase::GetTriggeringSphere(EEntity* pEntity) {
  const EPhysics* phys = pEntity ? pEntity->GetPhysics() : nullptr;
  if (!phys) return ESphere(EVec3(0.0f, 0.0f, 0.0f), 0.0f);
  const int eType = phys->GetCollisionType();
  if (eType == CPT_OneSphere || eType == CPT_Spheres || eType == CPT_Spheres_ModelSpace) {
    const bool bPlayer = AppWorld() && AppWorld()->GetPlayer() == pEntity;
    return phys->GetTransformedCollideSphere(bPlayer && phys->GetNumCollideSpheres() == 3 ? 2 : 0);
  }
  return ESphere(phys->GetAbsPosition(), 0.0f);
}

// An owner without physics leaves the trigger unattached. The trigger must not be on another
// owner's list, since its link is overwritten here without being unhooked first.
void ETriggerBase::AttachToOwner(EEntity* pOwner) {
  EPhysics* pPhys = pOwner ? pOwner->GetPhysics() : nullptr;
  if (!pPhys) return;
  m_pOwner = pOwner;
  m_pNextOnOwner = pPhys->m_pAttachedTriggers;
  pPhys->m_pAttachedTriggers = this;
}

void ETriggerBase::ParentMovedAll(ETriggerBase* pHead, EPhysics* pParent) {
  for (ETriggerBase* p = pHead; p;) {
    // The link is read before the call, so the walk goes on correctly even if ParentMoved changes
    // this trigger's place in the list.
    ETriggerBase* pNext = p->m_pNextOnOwner;
    p->ParentMoved(pParent);
    p = pNext;
  }
}

void ETriggerBase::OwnerDeletedAll(ETriggerBase* pHead) {
  while (pHead) {
    ETriggerBase* pNext = pHead->m_pNextOnOwner;
    // With the owner cleared, the destructor later skips the unlinking and does not reach for a
    // physics object that is gone.
    pHead->m_pOwner = nullptr;
    pHead->m_pNextOnOwner = nullptr;
    pHead = pNext;
  }
}

void ETriggerBase::StaticCleanupReferences() {
  ETriggerBase::HandleTable& handles = triggerbase::Handles();
  for (int i = 0; i < handles.NumSlots(); ++i) {
    if (!handles.IsSlotUsed(i)) continue;
    if (ETriggerBase* p = handles.SlotAt(i)->m_pTrigger) p->CleanupReferences();
  }
}

void ETriggerBase::onUnloadLevel1() {
  ETriggerBase::HandleTable& handles = triggerbase::Handles();
  for (int i = 0; i < handles.NumSlots(); ++i) {
    if (!handles.IsSlotUsed(i)) continue;
    ETriggerBase* p = handles.SlotAt(i)->m_pTrigger;
    // Deleting frees the trigger's own entry, which the walk passes by.
    if (p && p->GetType() == kTRIGGER_MESH) delete p;
  }
}

void ETriggerBase::onUnloadLevel2() {
  ETriggerBase::HandleTable& handles = triggerbase::Handles();
  for (int i = 0; i < handles.NumSlots(); ++i) {
    if (!handles.IsSlotUsed(i)) continue;
    ETriggerBase* p = handles.SlotAt(i)->m_pTrigger;
    if (!p) continue;
    // onUnloadLevel1 has to run first: it deletes the mesh triggers, and none may be left by this
    // pass.
    EASSERT(p->GetType() != kTRIGGER_MESH);
    delete p;
  }
  // Comes after the loop because each destructor still looks up and frees its own entry in the
  // table.
  handles.DeallocateAll();
}

// --- ETriggerWithContents ------------------------------------------------------------------

ETriggerWithContents::ETriggerWithContents() : m_aContents(kMEMTYPE_Trigger) {}

ETriggerWithContents::~ETriggerWithContents() { m_aContents.Empty(); }

bool ETriggerWithContents::HasInContents(EEntity* pEntity) const {
  for (int i = 0; i < m_aContents.Num(); ++i) {
    if (m_aContents[i] == pEntity) return true;
  }
  return false;
}

// An entity already inside is ignored, so listeners get one enter message per stay. The contents
// change before the broadcast.
void ETriggerWithContents::AddEntity(EEntity* pEntity, EVec3* pPoint) {
  if (!pEntity || HasInContents(pEntity)) return;
  m_aContents.AddData(pEntity);
  BroadcastEnterExit(sm_szEnterMessage, pEntity, pPoint);
}

void ETriggerWithContents::RemoveEntity(EEntity* pEntity, EVec3* pPoint) {
  for (int i = 0; i < m_aContents.Num(); ++i) {
    if (m_aContents[i] != pEntity) continue;
    // The entry goes before the message is sent. An entity that is not inside falls through the
    // loop and causes no message.
    m_aContents.RemoveSwap(i, 1);
    BroadcastEnterExit(sm_szExitMessage, pEntity, pPoint);
    return;
  }
}

void ETriggerWithContents::ProcessRemoval(EEntity* pEntity) { RemoveEntity(pEntity, nullptr); }

// RemoveEntity takes out at least the entry it is given, so the list shrinks with each pass and
// the loop ends. Listeners get an exit for each entity.
void ETriggerWithContents::Reset() {
  while (m_aContents.Num()) RemoveEntity(m_aContents[0], nullptr);
}

bool ETriggerWithContents::RegisterListener(EScriptObject* pScript) {
  // For the first listener the base call refreshes the contents while nobody listens; the loop
  // then reports them to the new script alone. Refreshing after it had joined would tell it of
  // newcomers twice, by broadcast and again here.
  if (!ETriggerBase::RegisterListener(pScript)) return false;
  for (int i = 0; i < m_aContents.Num(); ++i) SendOneEnterExit(pScript, sm_szEnterMessage, m_aContents[i]);
  return true;
}

void ETriggerWithContents::CleanupReferences() {
  ETriggerBase::CleanupReferences();
  for (int i = 0; i < m_aContents.Num();) {
    // Dead entities are dropped silently, without the exit message that RemoveEntity would send.
    if (m_aContents[i]->IsDead()) m_aContents.RemoveSwap(i, 1);
    else ++i;
  }
}

void ETriggerWithContents::NotifyMoved(const EBox3& box) {
  if (!m_pCM) return;
  EMemStack& stack = *GetThreadLocalStack();
  // The walk keeps its marks on the memory stack as it goes, so the list
  // it fills lives elsewhere.
  EArray<EEntity*> aInside(kMEMTYPE_Trigger);
  {
    ECollisionManager::CollideeInfo::Iter it(m_pCM, box, ECollisionManager::kCollideeEntity, stack);
    for (; it; ++it) {
      EEntity* pEntity = static_cast<EEntity*>(it->pObject);
      const EPhysics* pPhys = pEntity ? pEntity->GetPhysics() : nullptr;
      // An entity counts as inside only while its physics carries PHYSICS_CHECKTRIGGERS. One that
      // loses the flag is missing from the new list and therefore leaves, even if it has not
      // moved.
      if (pPhys && pPhys->GetFlag(PHYSICS_CHECKTRIGGERS) && Contains(pEntity)) aInside.AddData(pEntity);
    }
  }
  // Those that stay are struck off the new list; the others leave.
  for (int i = 0; i < m_aContents.Num();) {
    // With contents A and B and a new list of B and C, A is removed with an exit message, B is
    // struck off and gets none, and C is left over to enter below.
    EEntity* pEntity = m_aContents[i];
    bool bStays = false;
    for (int j = 0; j < aInside.Num(); ++j) {
      if (aInside[j] == pEntity) {
        aInside[j] = nullptr;
        bStays = true;
        break;
      }
    }
    if (bStays) {
      ++i;
      continue;
    }
    // The index is not advanced, because the slot may now hold an entity that has not been
    // compared yet.
    m_aContents.RemoveSwap(i, 1);
    BroadcastEnterExit(sm_szExitMessage, pEntity, nullptr);
  }
  for (int j = 0; j < aInside.Num(); ++j) {
    if (!aInside[j]) continue;
    m_aContents.AddData(aInside[j]);
    BroadcastEnterExit(sm_szEnterMessage, aInside[j], nullptr);
  }
}

void ETriggerWithContents::BroadcastEnterExit(const char* szMessage, EEntity* pEntity, EVec3* pPoint) const {
  EScriptObject* pSender = pEntity ? pEntity->GetScriptObject() : nullptr;
  const char* szName = GetName();
  const unsigned int h = GetHandle();
  for (int i = 0; i < m_aListeners.Num(); ++i) {
    EScriptObject* pListener = m_aListeners[i];
    // The first argument identifies the trigger: its name if it has one, otherwise the handle,
    // which is then sent twice. Scripts thus find the handle second in both forms, with the
    // point's three coordinates after it when there is one.
    if (szName) {
      if (pPoint)
        pListener->SendMessagef(szMessage, pSender, kMESSAGE_Queued, "SHfff", szName, h, (double)pPoint->x,
                                (double)pPoint->y, (double)pPoint->z);
      else
        pListener->SendMessagef(szMessage, pSender, kMESSAGE_Queued, "SH", szName, h);
    } else {
      if (pPoint)
        pListener->SendMessagef(szMessage, pSender, kMESSAGE_Queued, "HHfff", h, h, (double)pPoint->x,
                                (double)pPoint->y, (double)pPoint->z);
      else
        pListener->SendMessagef(szMessage, pSender, kMESSAGE_Queued, "HH", h, h);
    }
  }
}

// Builds the same arguments as BroadcastEnterExit without a point. The two must stay in step, or a
// script that registers late would read its enter messages differently from the others.
void ETriggerWithContents::SendOneEnterExit(EScriptObject* pListener, const char* szMessage,
                                            EEntity* pEntity) const {
  EScriptObject* pSender = pEntity ? pEntity->GetScriptObject() : nullptr;
  const char* szName = GetName();
  const unsigned int h = GetHandle();
  if (szName) pListener->SendMessagef(szMessage, pSender, kMESSAGE_Queued, "SH", szName, h);
  else pListener->SendMessagef(szMessage, pSender, kMESSAGE_Queued, "HH", h, h);
}

// Domains: names, the child tree, sleeping, messages to their entities,
// entity searches and the collision manager.
#include "VERirezo/Domain.h"
#include "VERirezo/DomainSearch.h"

#include <cstring>

#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/Array.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/MemType.h"
#include "TWUtil/String.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/FreezeManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"

EDomain::EDomain(EScene* pScene, ECollisionManager* pCM)
    : m_pCM(pCM ? pCM : &ECollisionManager::sm_CM_dummy),
      m_bMarked(false),
      m_szName(nullptr),
      m_bSleeping(false),
      m_Bounds(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f)),
      m_pScene(pScene),
      m_pParent(nullptr) {}

EDomain::~EDomain() {
  Clear();
  // A scene never keeps a domain that is gone as its active one: it falls
  // back to its root (none while the root itself goes).
  if (m_pScene && m_pScene->ActiveDomain() == this)
    m_pScene->ActiveDomain(m_pScene->GetRootDomain() != this ? m_pScene->GetRootDomain() : nullptr);
  StringFreePooled(m_szName, kMEMTYPE_String);
  m_szName = nullptr;
}

void EDomain::SetName(const char* szName) {
  StringFreePooled(m_szName, kMEMTYPE_String);
  m_szName = StringDuplicatePooled(szName, kMEMTYPE_String);
}

bool EDomain::IsChildOf(const EDomain* pDomain) const {
  for (const EDomain* p = this; p; p = p->m_pParent) {
    if (p == pDomain) return true;
  }
  return false;
}

EDomain* EDomain::CreateChildDomain(const char* szName, ECollisionManager* pCM) {
  EDomain* pChild = new EDomain(m_pScene, pCM ? pCM : m_pCM);
  pChild->SetName(szName);
  pChild->SetParent(this);
  m_lChildDomains.AddTail(pChild);
  return pChild;
}

EDomain* EDomain::FindDomain(const char* szName) {
  if (!szName) return nullptr;
  if (m_szName && strcmp(m_szName, szName) == 0) return this;
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;) {
    EDomain* pFound = m_lChildDomains.GetNext(pos)->FindDomain(szName);
    if (pFound) return pFound;
  }
  return nullptr;
}

void EDomain::SetSleepFlag(bool bAsleep) {
  if (m_bSleeping != bAsleep) {
    m_bSleeping = bAsleep;
    for (POSITION pos = m_lMeshes.GetHeadPosition(); pos;) m_lMeshes.GetNext(pos)->onDomainSleep(bAsleep);
    for (EEntityIter it(this); it; ++it) it->SetDomainIsSleeping(bAsleep);
  }
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;) m_lChildDomains.GetNext(pos)->SetSleepFlag(bAsleep);
}

void EDomain::RunAffectors(float fFrameMS) {
  if (m_bSleeping) return;
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;) m_lChildDomains.GetNext(pos)->RunAffectors(fFrameMS);
  for (POSITION pos = m_lMeshes.GetHeadPosition(); pos;) m_lMeshes.GetNext(pos)->RunAffectors(fFrameMS);
}

void EDomain::SendMessageToAllEntities(EScriptObject* pSender, const char* szMessage, const char* szText,
                                       int iPriority, bool bRecurse) {
  {
    EEntityIter it(this);
    for (; it; ++it) {
      EScriptObject* pObject = it->GetScriptObject();
      if (pObject && EScriptVM::m_spScriptVM)
        EScriptVM::m_spScriptVM->QueueScriptMessage(szMessage, szText, pObject, pSender, iPriority);
    }
  }
  // The own iteration has ended: each child may start its own.
  if (!bRecurse) return;
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;)
    m_lChildDomains.GetNext(pos)->SendMessageToAllEntities(pSender, szMessage, szText, iPriority, true);
}

void EDomain::ResetAllEntityFrameCount() {
  for (EEntityIter it(this, true); it; ++it) it->ResetFrameCount();
}

int EDomain::GetEntitiesWithinDistance(const EVec3& vPoint, float fDistance, bool bMeshOnly,
                                       ETempArray<EEntity*>& out) {
  return GetEntitiesWithinDistanceWhere(vPoint, fDistance, bMeshOnly, out, [](const EVec3&) { return true; });
}

void EDomain::Clear() {
  while (!m_lMeshes.IsEmpty()) delete m_lMeshes.RemoveTail();
  ClearEntityInitData();
  if (AppManagers() && AppManagers()->m_pFreezeManager) AppManagers()->m_pFreezeManager->MoveEntitiesToDomain(nullptr, this);
  // Collected first: each request changes the table under the iteration.
  EArray<EEntity*> entities(kMEMTYPE_Entity);
  for (EEntityIter it(this); it; ++it) entities.AddData(*it);
  for (int i = 0; i < entities.Num(); ++i) {
    if (AppWorld())
      AppWorld()->DelayedDelete(entities[i]);
    else
      entities[i]->InternalDelayedDelete();
  }
  while (!m_lChildDomains.IsEmpty()) delete m_lChildDomains.RemoveTail();
  // A cleared domain starts the next level with fresh bounds.
  m_Bounds.Set(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f));
}

// ---------------------------------------------------------------- searches

ETriggerOBB* EDomain::FindTrigger(const char* szName) {
  if (!szName) return nullptr;
  for (POSITION pos = m_lMeshes.GetHeadPosition(); pos;) {
    if (ETriggerOBB* pFound = m_lMeshes.GetNext(pos)->FindTrigger(szName)) return pFound;
  }
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;) {
    if (ETriggerOBB* pFound = m_lChildDomains.GetNext(pos)->FindTrigger(szName)) return pFound;
  }
  return nullptr;
}

void EDomain::GetEmitterEntities(EList<EEntity*>& lEmitters) {
  for (EEntityIter it(this, true); it; ++it) {
    if (it->IsA(EntityType_ParticleEmitter)) lEmitters.AddTail(*it);
  }
}

EMeshEntity* EDomain::GetClairvoyanceTarget(int& iBest) {
  EMeshEntity* pBest = nullptr;
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;) {
    if (EMeshEntity* pChildBest = m_lChildDomains.GetNext(pos)->GetClairvoyanceTarget(iBest)) pBest = pChildBest;
  }
  const EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  for (EEntityIter it(this); it; ++it) {
    if (!it->IsMeshEntity()) continue;
    const int iInterest = *it == pPlayer ? 1 : it->GetBaseInterestLevel();
    if (iInterest > iBest) {
      iBest = iInterest;
      pBest = static_cast<EMeshEntity*>(*it);
    }
  }
  return pBest;
}

// ---------------------------------------------------------------- collision

bool EDomain::CheckForCollision(ECollide& query) { return m_pCM->CheckCollision(query); }

bool EDomain::LineCheck(const EVec3& vStart, const EVec3& vEnd, ECollide& query, EEntity* pEntity, float fRadius) {
  return m_pCM->LineCheck(vStart, vEnd, query, pEntity, fRadius);
}

void EDomain::SetCollisionManager(ECollisionManager* pCM) {
  EASSERT(pCM && m_pCM);
  if (pCM == m_pCM) return;
  // Collected first: the physics re-files each entity as it changes world.
  EArray<EEntity*> entities(kMEMTYPE_Entity);
  for (EEntityIter it(this); it; ++it) entities.AddData(*it);
  // Each physics leaves the old world as if it left the domain (its record
  // there, its triangle cache and its own manager pointer go with it), then
  // enters the new one: a physics left pointing at the old manager would
  // sweep against the wrong world and re-file its new record in the old grid.
  for (int i = 0; i < entities.Num(); ++i) {
    EEntity* pEntity = entities[i];
    if (EPhysics* pPhysics = pEntity->GetPhysics())
      pPhysics->onDomainChange(this, nullptr);
    else if (pEntity->GetCollisionIndex() != EEntity::kNO_INDEX)
      m_pCM->Unregister(pEntity);
  }
  m_pCM = pCM;
  for (int i = 0; i < entities.Num(); ++i) {
    EEntity* pEntity = entities[i];
    if (EPhysics* pPhysics = pEntity->GetPhysics())
      pPhysics->onDomainChange(nullptr, this);
    else
      m_pCM->Register(pEntity);
  }
}

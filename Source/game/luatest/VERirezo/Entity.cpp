// Entities: class records, creation, domain and physics links, the frame
// step, simulation culling and the two steps of deletion.
#include "VERirezo/Entity.h"

#include <cstring>

#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "Path/SplineController.h"
#include "ScriptVM/ScriptIds.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/MemType.h"
#include "TWUtil/String.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/MeshEmitterEntity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/TableEmitterEntity.h"

namespace EntityDetail {
// The table is built on first use, so an entity constructed during static initialisation still
// finds it.
EScriptIdTable& EntityIds() {
  static EScriptIdTable s_Ids(EScriptIdTable::kKIND_Entity);
  return s_Ids;
}

// Freed pointers are overwritten with this so that later use fails visibly.
template <class T> void Poison(T*& p) { p = reinterpret_cast<T*>(uintptr_t(0xDEADBEEFu)); }
}  // namespace EntityDetail

// ---------------------------------------------------------------- records

EEntity::EClassInfo* EEntity::EClassInfo::sm_pHead = nullptr;

// Each record puts itself at the head of the list, so a walk meets the latest record first. The
// name is kept by pointer and must outlive the record.
EEntity::EClassInfo::EClassInfo(const char* szName, int32_t iType, Factory fnFactory, const EClassInfo* pParent)
    : m_szName(szName), m_iType(iType), m_pParent(pParent), m_pNext(sm_pHead), m_fnFactory(fnFactory) {
  sm_pHead = this;
}

const EEntity::EClassInfo* EEntity::EClassInfo::Lookup(const char* szName) {
  if (!szName) return nullptr;
  for (const EClassInfo* p = sm_pHead; p; p = p->m_pNext) {
    if (strcmp(p->m_szName, szName) != 0) continue;
    // A name shared by several records (the mesh emitters' holder is
    // "EntityType_Mesh" too) means the record its type number answers.
    const EClassInfo* pFixed = p->m_iType >= 0 ? Lookup(p->m_iType) : nullptr;
    // The record found by number wins only if it bears the same name; otherwise the first match in
    // the list stands. Negative type numbers skip this step.
    return (pFixed && strcmp(pFixed->m_szName, szName) == 0) ? pFixed : p;
  }
  return nullptr;
}

// The built-in types are answered by the switch, so their result does not depend on the order in
// which records were registered. Other numbers get the latest registered record that carries them,
// or null.
const EEntity::EClassInfo* EEntity::EClassInfo::Lookup(int32_t iType) {
  switch (iType) {
    case EntityType_None: return nullptr;
    case EntityType_Base: return EEntity::StaticClass();
    case EntityType_Mesh: return EMeshEntity::StaticClass();
    case EntityType_ParticleEmitter: return EParticleEmitterEntity::StaticClass();
    case EntityType_ParticleAffector: return EParticleAffectorEntity::StaticClass();
    case EntityType_LineParticle: return ELineParticleEntity::StaticClass();
    case EntityType_MeshEmitter: return EMeshEmitterEntity::StaticClass();
    case EntityType_TableEmitter: return ETableEmitterEntity::StaticClass();
    default: break;
  }
  for (const EClassInfo* p = sm_pHead; p; p = p->m_pNext) {
    if (p->m_iType == iType) return p;
  }
  return nullptr;
}

// The walk starts at this record, so a class counts as a subclass of itself.
bool EEntity::EClassInfo::IsSubclassOf(const EClassInfo* pOther) const {
  if (!pOther) return false;
  for (const EClassInfo* p = this; p; p = p->m_pParent) {
    if (p == pOther) return true;
  }
  return false;
}

EEntity* EEntity::EClassInfo::Create(EDomain* pDomain, const char* szName) const {
  if (!m_fnFactory) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: this entity class cannot be created\n", m_szName);
    return nullptr;
  }
  EEntity* pEntity = m_fnFactory(pDomain, szName);
  // The record is set before InitEntity because both forms of IsA answer false without one.
  pEntity->m_pClassInfo = this;
  pEntity->InitEntity(pDomain);
  if (pEntity->m_iEntityIndex == kNO_INDEX) {
    // The table refused it (and said so): the entity goes again at once.
    delete pEntity;
    return nullptr;
  }
  return pEntity;
}

EEntity::EClassInfo EEntity::sm_ClassInfo("EntityType_Base", EntityType_Base, nullptr, nullptr);

bool EEntity::IsA(const EClassInfo* pClass, bool bExact) const {
  if (!m_pClassInfo || !pClass) return false;
  if (m_pClassInfo == pClass) return true;
  return !bExact && m_pClassInfo->IsSubclassOf(pClass);
}

// Type numbers are compared before records, so two records with the same number match even when
// bExact is set. Otherwise the number is turned into a record and the parent chain is searched; an
// unknown number gives null and so false.
bool EEntity::IsA(int32_t iType, bool bExact) const {
  if (!m_pClassInfo) return false;
  if (m_pClassInfo->m_iType == iType) return true;
  if (bExact) return false;
  return m_pClassInfo->IsSubclassOf(EClassInfo::Lookup(iType));
}

// ---------------------------------------------------------------- life

EEntity::EEntity(EDomain*, const char* pName)
    : m_dwEntityFlags(ENTITY_VISIBLE),
      m_dwTransientFlags(ENTITYTRANSIENT_SIMULATED),
      m_pScriptObject(nullptr),
      m_pPhysics(nullptr),
      m_fSimCullDistSq(0.0f),
      m_pParentEntity(nullptr),
      m_pClassInfo(nullptr),
      m_szName(nullptr),
      m_iEntityIndex(kNO_INDEX),
      m_iCollisionIndex(kNO_INDEX),
      m_nFrameCount(0),
      m_uiAutoBabbleCue(0),
      m_pAutoBlendAnim(nullptr),
      m_pOwnerDomain(nullptr),
      m_uiSoundSource(0),
      m_pSplineController(nullptr),
      m_vLookTargetOffset(0.0f, 0.0f, 0.0f),
      m_vSplineAnimationDelta(0.0f, 0.0f, 0.0f),
      m_iBaseInterestLevel(0),
      m_fMaxLookDistance(600.0f),
      m_uState(0),
      m_pLineCollision(nullptr),
      m_uScriptId(0) {
  // The domain is not linked here but in InitEntity, which Create calls once the derived
  // constructors have run.
  EASSERT(pName);
  m_szName = StringDuplicatePooled(pName, kMEMTYPE_Entity);
  // The script id is separate from the entity table's index: it is given before the table is
  // asked, and the destructor takes it back.
  m_uScriptId = EntityDetail::EntityIds().Add(this);
}

void EEntity::InitEntity(EDomain* pDomain) {
  // Nothing is told yet: there is neither physics nor a previous domain.
  m_pOwnerDomain = pDomain;
  // No domain counts as asleep. The bit is written directly, since SetDomainIsSleeping would also
  // notify physics and sound.
  m_uState = (uint8_t)((m_uState & ~kSTATE_DomainAsleep) | ((!pDomain || pDomain->IsSleeping()) ? kSTATE_DomainAsleep : 0));
  // A refused entity gets no physics, and its owner goes back to null as the destructor asserts.
  // Create then sees kNO_INDEX and deletes it.
  if (!gEntities.Register(this)) {
    m_pOwnerDomain = nullptr;
    return;
  }
  ResetPhysics();
}

EEntity::~EEntity() {
  // The entity must have left its domain before it is deleted; the first step of deletion sees to
  // that by setting the owner to null.
  EASSERT(m_pOwnerDomain == NULL);
  // An entity that skipped the first step, such as one the table refused, takes it now. The base
  // version is called by name because the derived parts are already gone.
  if (GetLifeState() == kLIFE_Live) BaseInternalDelayedDelete();
  SetLifeState(kLIFE_Destroyed);
  EntityDetail::EntityIds().Remove(m_uScriptId);
  m_uScriptId = 0;
  delete m_pLineCollision;
  EntityDetail::Poison(m_pLineCollision);
  delete m_pPhysics;
  EntityDetail::Poison(m_pPhysics);
  delete m_pSplineController;
  EntityDetail::Poison(m_pSplineController);
  if (m_uiSoundSource && AppManagers() && AppManagers()->m_pSoundManager)
    AppManagers()->m_pSoundManager->FreeSoundSource(m_uiSoundSource, this);
  m_uiSoundSource = 0;
  StringFreePooled(m_szName, kMEMTYPE_Entity);
  // The name now points to a literal, which must not be given to StringFreePooled.
  m_szName = const_cast<char*>("Deleted entity");
  EntityDetail::Poison(m_pScriptObject);
  EntityDetail::Poison(m_pOwnerDomain);
}

void EEntity::InternalDelayedDelete() { BaseInternalDelayedDelete(); }

// The first step of deletion cuts the links to script, physics, table and domain but keeps the
// memory, so others can still ask IsDead and drop their pointers before the destructor runs.
void EEntity::BaseInternalDelayedDelete() {
  if (m_pScriptObject) {
    if (EScriptVM::m_spScriptVM)
      EScriptVM::m_spScriptVM->RemoveScript(m_pScriptObject, false);
    else
      DetachScript();
  }
  if (m_pPhysics) m_pPhysics->OwnerDeleted();
  // An entity that never entered the table has no slot to give back.
  if (m_iEntityIndex != kNO_INDEX) gEntities.Unregister(this);
  // From here IsDead is true, and the destructor, finding the entity no longer live, does not
  // repeat these steps.
  SetLifeState(kLIFE_DeleteRequested);
  // The physics still exists and hears of the domain change; the null new domain keeps
  // onDomainChange from calling a script.
  SetOwnerDomain(nullptr);
}

bool EEntity::IsDead() const {
  EASSERT(IsValid());
  return GetLifeState() != kLIFE_Live;
}

// ---------------------------------------------------------------- links

ECollisionManager* EEntity::GetCollisionManager() const {
  return m_pOwnerDomain ? m_pOwnerDomain->GetCollisionManager() : nullptr;
}

// An entity without a parent is its own answer. The parent links must not form a ring, or the walk
// would not end.
EEntity* EEntity::GetUltimateParentEntity() {
  EEntity* p = this;
  while (p->m_pParentEntity) p = p->m_pParentEntity;
  return p;
}

void EEntity::SetEntityFlag(uint32_t dwFlags, bool bOn) {
  // dwFlags is a mask, so several flags can be switched in one call.
  m_dwEntityFlags = bOn ? (m_dwEntityFlags | dwFlags) : (m_dwEntityFlags & ~dwFlags);
  // A mesh entity no longer detail-culled is drawn fully again.
  if (!bOn && (dwFlags & ENTITY_DETAIL_CULLING) && IsMeshEntity())
    static_cast<EMeshEntity*>(this)->SetDetailCullingAlpha(1.0f);
}

// A missing physics object gives the origin here, while the accessors that follow use the pointer
// untested and need an entity whose physics has been made.
EVec3 EEntity::GetPosition() const { return m_pPhysics ? m_pPhysics->GetAbsPosition() : EVec3(0.0f, 0.0f, 0.0f); }
void EEntity::SetPosition(const EVec3& vPosition) { m_pPhysics->SetPosition(vPosition); }
void EEntity::InitPosition(const EVec3& vPosition) { m_pPhysics->InitPosition(vPosition); }
EVec3 EEntity::GetVelocity() const { return m_pPhysics->GetVelocity(); }
void EEntity::SetVelocity(const EVec3& vVelocity) { m_pPhysics->SetVelocity(vVelocity); }
bool EEntity::GetPhysicsStateFlag(int iState) const { return m_pPhysics->GetStateFlag((PhysicsStateFlag)iState); }
void EEntity::SetPhysicsStateFlag(int iState) { m_pPhysics->SetStateFlag((PhysicsStateFlag)iState); }
void EEntity::UnsetPhysicsStateFlag(int iState) { m_pPhysics->UnsetStateFlag((PhysicsStateFlag)iState); }
EEntity* EEntity::GetCollidedWithEntity() const { return m_pPhysics->GetCollidedWithEntity(); }

// Takes ownership of pPhysics, which must not be the object already held, since that one is
// deleted. The new object copies the old one's state first, and the old one leaves the domain
// before it goes.
void EEntity::SetPhysics(EPhysics* pPhysics) {
  EASSERT(pPhysics);
  if (m_pPhysics) {
    pPhysics->InitFrom(m_pPhysics);
    m_pPhysics->onDomainChange(m_pOwnerDomain, nullptr);
    delete m_pPhysics;
  }
  m_pPhysics = pPhysics;
  // The parent is derived again from the new object's attachment, so the entity link and the
  // physics link agree before the domain is told.
  m_pParentEntity = pPhysics->GetAttachParent() ? pPhysics->GetAttachParent()->GetOwner() : nullptr;
  pPhysics->onDomainChange(nullptr, m_pOwnerDomain);
}

void EEntity::ResetPhysics() { SetPhysics(EPhysicsFactory::CreatePhysics(this)); }

void EEntity::SetupDefaultCollision() {
  if (m_pPhysics) m_pPhysics->SetupDefaultCollision();
}

bool EEntity::AttachToParent(EEntity* pParent, const EMat4* pOffset, const char* szJoint) {
  return m_pPhysics->AttachToParent(pParent ? pParent->GetPhysics() : nullptr, pOffset, szJoint);
}

void EEntity::DetachFromParent() {
  if (m_pPhysics) m_pPhysics->DetachFromParent();
  // The physics is expected to have cleared the parent link by now; the assignment below also
  // covers an entity without physics.
  EASSERT_WARN(m_pParentEntity == 0);
  m_pParentEntity = nullptr;
}

// ---------------------------------------------------------------- domain

void EEntity::SetOwnerDomain(EDomain* pDomain) {
  // This only warns, and the move goes ahead. The test takes the first three letters with their
  // case: "Inv2" matches, "inv2" does not.
  if (m_pPhysics && pDomain && m_pPhysics->GetFlag(PHYSICS_COLLIDEE) && !m_pPhysics->GetFlag(PHYSICS_MOVINGGEOMETRY) &&
      m_pPhysics->GetCollisionType() == CPT_Triangles && pDomain->GetName() &&
      strncmp(pDomain->GetName(), "Inv", 3) == 0) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s is tri-cacheable and moving to inv domain", m_szName);
  }
  const bool bAsleep = !pDomain || pDomain->IsSleeping();
  m_uState = (uint8_t)((m_uState & ~kSTATE_DomainAsleep) | (bAsleep ? kSTATE_DomainAsleep : 0));
  EDomain* pOld = m_pOwnerDomain;
  m_pOwnerDomain = pDomain;
  // Sleep bit, owner and table entry are all up to date before anyone is notified, so code reached
  // from onDomainChange sees the new domain.
  UpdateEntityManager();
  // Setting the same domain again refreshes the bit and the table entry but notifies nobody.
  if (pOld != pDomain) onDomainChange(pOld);
}

void EEntity::onDomainChange(EDomain* pOldDomain) {
  if (m_pPhysics) m_pPhysics->onDomainChange(pOldDomain, m_pOwnerDomain);
  // The script hears only of moves between two real domains, not of the first entry or the final
  // exit. A domain without a name is passed as an empty string.
  if (pOldDomain && m_pOwnerDomain && m_pScriptObject) {
    m_pScriptObject->CallMethodf("onDomainChange", "ss", pOldDomain->GetName() ? pOldDomain->GetName() : "",
                                 m_pOwnerDomain->GetName() ? m_pOwnerDomain->GetName() : "");
  }
}

void EEntity::SetDomainIsSleeping(bool bAsleep) {
  // Only a real change goes on, so physics and sound are not told the same state twice. The bit is
  // written before onDomainSleep, which reads it back.
  if (DomainIsSleeping() == bAsleep) return;
  m_uState = (uint8_t)((m_uState & ~kSTATE_DomainAsleep) | (bAsleep ? kSTATE_DomainAsleep : 0));
  onDomainSleep();
}

void EEntity::onDomainSleep() {
  const bool bAsleep = DomainIsSleeping();
  if (m_pPhysics) m_pPhysics->onDomainSleep(bAsleep);
  if (AppManagers() && AppManagers()->m_pSoundManager) AppManagers()->m_pSoundManager->SetSoundSourceSleeping(this, bAsleep);
}

void EEntity::UpdateEntityManager() {
  // The table keeps its own copy of the owner domain, which has to follow each change; an entity
  // without a slot has nothing to update.
  if (m_iEntityIndex == kNO_INDEX) return;
  EEntityInfo& info = gEntities.GetInfo(m_iEntityIndex);
  EASSERT(info.ptr == this);
  info.domain = m_pOwnerDomain;
}

// ---------------------------------------------------------------- script

bool EEntity::AttachScript(const char* szClass, const char* szName, const char* szEditVars, bool bLeading,
                           bool bProtected, bool bSendSpawn) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM) return false;
  EScriptObject* pObject =
      pVM->CreateScriptObject(szClass, szName, this, szEditVars, bLeading, bProtected, false, bSendSpawn);
  // A failed creation leaves an earlier script link in place.
  if (pObject) m_pScriptObject = pObject;
  return pObject != nullptr;
}

void EEntity::DetachScript() {
  // Both directions of the link are cut, so the script object keeps no pointer to this entity; the
  // object itself is not deleted here.
  if (m_pScriptObject) m_pScriptObject->SetEntity(nullptr);
  m_pScriptObject = nullptr;
}

// In these four overloads an entity without a script gives false and leaves the output as it was.
bool EEntity::GetValue(const char* szKey, float& fValue) const {
  return m_pScriptObject && m_pScriptObject->GetTableValue(szKey, fValue);
}
bool EEntity::GetValue(const char* szKey, const char*& szValue) const {
  return m_pScriptObject && m_pScriptObject->GetTableValue(szKey, szValue);
}
bool EEntity::GetValue(const char* szKey, EScriptObject*& pValue) const {
  return m_pScriptObject && m_pScriptObject->GetTableValue(szKey, pValue);
}
bool EEntity::GetValue(const char* szKey, int& iValue) const {
  return m_pScriptObject && m_pScriptObject->GetTableValue(szKey, iValue);
}

// The constructor registered this same pointer, and the destructor removes the id, so a destroyed
// entity is no longer found by it.
EEntity* EEntity::FromScriptId(uint32_t id) { return static_cast<EEntity*>(EntityDetail::EntityIds().Find(id)); }

// ---------------------------------------------------------------- frame

void EEntity::ProcessFrame(float fFrameMS) {
  const uint32_t nFrame = AppClock() ? (uint32_t)AppClock()->m_iFrameCount : 0;
  // The stamp is set before the recursion below, which ends rings: if A stands on B and B is
  // attached to A, B finds A already stamped and does not step it again.
  m_nFrameCount = nFrame;
  // Ground and parent move before their riders.
  EEntity* pGround = m_pPhysics ? m_pPhysics->GetStandingOn() : nullptr;
  EEntity* aFirst[2] = {pGround, m_pParentEntity};
  for (EEntity* pOther : aFirst) {
    // The stamp also keeps an entity that is both ground and parent, or that several riders share,
    // from moving twice in one frame.
    if (!pOther || pOther->m_nFrameCount == nFrame) continue;
    // The other entity steps by its own clock: a rider in simulated time may stand on ground that
    // runs at real speed.
    float fOtherMS = fFrameMS;
    if (AppClock())
      fOtherMS = pOther->GetEntityFlag(ENTITY_FULL_SIM_SPEED) ? AppClock()->GetRealDeltaTimeMS()
                                                               : AppClock()->GetSimDeltaTimeMS();
    pOther->ProcessFrame(fOtherMS);
  }
  // This is set after the recursion because each nested call puts its own entity there.
  if (AppWorld()) AppWorld()->m_pCurrentEntity = this;
  // The controller works in seconds, so a frame of 50 ms is passed as 0.05.
  if (m_pSplineController && (m_pSplineController->GetFlags() & ESplineController::kFLAG_Active))
    m_pSplineController->followSpline(this, fFrameMS * 0.001f);
  ProcessSoundSource();
  EndBabble();
}

void EEntity::ProcessSoundSource() {
  if (!m_uiSoundSource || !AppManagers() || !AppManagers()->m_pSoundManager) return;
  // A false answer ends the use of this source; the handle is zeroed, so the destructor does not
  // free it again.
  if (!AppManagers()->m_pSoundManager->ProcessSoundSource(m_uiSoundSource, GetPosition())) m_uiSoundSource = 0;
}

void EEntity::SetSimulationCullDistance(float fDistance) {
  if (fDistance > 0.0f) {
    SetEntityFlag(ENTITY_HAS_CULL_DISTANCE, true);
    m_fSimCullDistSq = fDistance * fDistance;
  } else {
    SetEntityFlag(ENTITY_HAS_CULL_DISTANCE, false);
    // Zero or a negative distance is stored unsquared, so the sign survives: -1 stays -1 and
    // exempts the entity from the PlayerOnly test in ShouldBeSimulationCulled.
    m_fSimCullDistSq = fDistance;
  }
}

bool EEntity::ShouldBeSimulationCulled(const EVec3& vCamera, const EVec3& vPlayer) const {
  if (DomainIsSleeping()) return true;
  if (GetEntityFlag(ENTITY_NOSIMULATE)) return true;
  if (GetEntityFlag(ENTITY_HAS_CULL_DISTANCE)) {
    const EVec3 vPos = GetPosition();
    const EVec3 dp = vPos - vPlayer;
    const EVec3 dc = vPos - vCamera;
    const float fPlayer = dp.x * dp.x + dp.y * dp.y + dp.z * dp.z;
    const float fCamera = dc.x * dc.x + dc.y * dc.y + dc.z * dc.z;
    // The nearer of player and camera decides. With a cull distance of 40, a player 30 away and a
    // camera 50 away, 900 is not above 1600 and the entity keeps running; at exactly 40 it does
    // too.
    if ((fPlayer < fCamera ? fPlayer : fCamera) > m_fSimCullDistSq) return true;
  }
  // In this debugging mode entities are culled at any distance, except those with a negative
  // stored value.
  if (AppDebugHooks() && AppDebugHooks()->PlayerOnly && m_fSimCullDistSq >= 0.0f) return true;
  return false;
}

ESplineController* EEntity::getSplineController() {
  // The controller is made on the first request and belongs to the entity. The path manager is
  // looked up at that moment, not on later calls.
  if (!m_pSplineController) {
    m_pSplineController = new ESplineController();
    m_pSplineController->setPathManager(AppManagers() ? AppManagers()->GetPathManager() : nullptr);
  }
  return m_pSplineController;
}

void EEntity::Debug_CheckPhysics() {
  EEntity* pEnt = this;
  // Physics must point back to the entity that holds it. The name is traced before the assertion
  // so that the log shows which entity broke the rule.
  if (pEnt->GetPhysics() && pEnt->GetPhysics()->GetOwner() != pEnt) {
    g_ErrorManager.TraceMessagef(TT_Warning, "I'm about to crash because of %s.  DO NOT REBOOT YOUR XBOX.", m_szName);
    EASSERT(pEnt == pEnt->GetPhysics()->GetOwner());
  }
}

void EEntity::CleanupReferences() {
  // A dead parent can be asked only while its memory remains, so this must run between the two
  // steps of the parent's deletion.
  if (m_pParentEntity && m_pParentEntity->IsDead()) {
    DetachFromParent();
    m_pParentEntity = nullptr;
  }
  if (m_pPhysics) m_pPhysics->CleanupReferences();
  if (m_pSplineController) m_pSplineController->CleanupReferences();
}

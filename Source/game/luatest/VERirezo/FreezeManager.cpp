/*
 * Swaps small records for live scripted entities, and back, by their distance from a reference
 * point. Each frame ProcessFrameAt lets RefreshFarRecords pass over the far records that are not
 * thawed, then thaws, fades or freezes the one where it stopped. Thaw builds the entity through
 * CreateEntity and calls the script's onThaw; Freeze calls onFreeze and keeps the number it
 * returns for the next onThaw. Script calls can move or delete records, so a record pointer must
 * be fetched again after them. m_iThawed has to follow each step into or out of the thawed state.
 */
#include "VERirezo/FreezeManager.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "Game/AppCameras.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/MathGeneral.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

namespace freeze_manager {
// Physics update flags of the transform a thawed entity starts with.
const unsigned kThawTransFlags = 11;
// The default distance: Lerp(1000, 8000, 0.6).
const float kDefaultDist = 5200.0f;
}  // namespace freeze_manager

// The payload union is left unset, which kFS_None allows: SetState looks at the text only when
// leaving kFS_InitialFrozen.
FFrozenEntity::FFrozenEntity(uint16_t uClass, EDomain* pDomain)
    : m_pEntity(nullptr),
      m_pDomain(pDomain),
      m_uClass(uClass),
      m_uIndex(0xFFFF),
      m_vPosition(0, 0, 0),
      m_fDistSq(0),
      m_eState(kFS_None) {}

static_assert(sizeof(void*) != 8 || EAllocatorSlotLayout<FFrozenEntity, uint16_t>::kSize == 64,
              "a frozen record and its tag word fill one 64-byte slot");

void FFrozenEntity::SetState(FreezeState eState) {
  // The old state tells what the union holds: in other states the same bytes are a number or an
  // entity pointer and must not be freed. For that reason callers change the state first and write
  // the new payload afterwards.
  if (m_eState == kFS_InitialFrozen && eState != kFS_InitialFrozen && m_szText) {
    StringFreePooled(m_szText, kMEMTYPE_String);
    m_szText = nullptr;
  }
  m_eState = eState;
}

// Distances are kept squared so that the test of each record needs no square root: 5200 becomes
// 27040000.
EFreezeManager::EFreezeManager()
    : m_Records(kMEMTYPE_Entity),
      m_Classes(kMEMTYPE_Entity),
      m_bInstaThaw(false),
      m_fThawDistSq(freeze_manager::kDefaultDist * freeze_manager::kDefaultDist),
      m_fFreezeDistSq(freeze_manager::kDefaultDist * freeze_manager::kDefaultDist),
      m_iThawed(0),
      m_iFreezeLimit(100),
      m_iThawLimit(10) {}

EFreezeManager::~EFreezeManager() { m_Records.DeleteAll(); }

uint16_t EFreezeManager::GetClassInfo(const char* szClass) {
  unsigned int uIndex;
  if (m_ClassIndex.Contains(szClass, &uIndex)) return (uint16_t)uIndex;
  FFrozenClass entry;
  entry.m_sName = szClass;
  // Records store this index, so entries are only appended until LevelReset empties the list.
  uIndex = (unsigned int)m_Classes.AddData(entry);
  m_ClassIndex.Set(szClass, uIndex);
  return (uint16_t)uIndex;
}

uint16_t EFreezeManager::AddEntity(const char* szClass, char*& szText, EDomain* pDomain, const EVec3& vPosition,
                                   const EQuat& qRotation) {
  if (m_Records.Num() >= kMaxRecords) {
    // Every handle is taken: the object is not kept (its text is the caller's).
    g_ErrorManager.TraceMessagef(TT_Warning, "FreezeManager: too many frozen objects, %s not added", szClass);
    return kInvalidHandle;
  }
  const uint16_t uClass = GetClassInfo(szClass);
  uint16_t hRecord;
  FFrozenEntity* pRecord = new (m_Records, hRecord) FFrozenEntity(uClass, pDomain);
  pRecord->SetState(kFS_InitialFrozen);
  pRecord->m_szText = szText;
  szText = nullptr;
  pRecord->m_vPosition = vPosition;
  pRecord->m_qRotation = qRotation;
  // A running number within the class, taken before the increment: the third object gets 2.
  // Deleting a record does not lower the count.
  pRecord->m_uIndex = m_Classes[uClass].m_uCount++;
  if (EScriptVM::m_spScriptVM) EScriptVM::m_spScriptVM->PreloadLuaClass(szClass);
  return hRecord;
}

void EFreezeManager::ProcessFrame(float fSeconds) {
  EVec3 vReference(0, 0, 0);
  // A locked simulation position wins over the camera. Without a world neither is asked and
  // distances are measured from the origin.
  if (AppWorld() && !AppWorld()->GetLockedSimulationPosition(vReference)) {
    if (ECamera* pCamera = AppCameras()->GetCurrentCamera()) vReference = pCamera->GetPosition();
  }
  ProcessFrameAt(fSeconds, vReference);
}

#if defined(__SSE2__)
namespace {
// A record's distance follows its position: one load reads both.
static_assert(offsetof(FFrozenEntity, m_fDistSq) == offsetof(FFrozenEntity, m_vPosition) + 3 * sizeof(float),
              "the distance follows the position");

// Refreshes the distances of the four records from slot i when all four are
// live, not thawed and at or beyond the thaw distance; otherwise changes
// nothing and answers false. The sums are done in the order of the one-record
// step below, so the distances are the same to the bit.
bool RefreshFourFarRecords(const EFreezeManager::Records& records, int i, __m128 vRefX, __m128 vRefY, __m128 vRefZ,
                           __m128 vThawDistSq) {
  if (!(records.IsSlotUsed(i) && records.IsSlotUsed(i + 1) && records.IsSlotUsed(i + 2) && records.IsSlotUsed(i + 3)))
    return false;
  FFrozenEntity* const p0 = records.SlotAt(i);
  FFrozenEntity* const p1 = records.SlotAt(i + 1);
  FFrozenEntity* const p2 = records.SlotAt(i + 2);
  FFrozenEntity* const p3 = records.SlotAt(i + 3);
  // The states are joined with a plain bitwise or, which gives one branch for the group instead of
  // four.
  if ((p0->m_eState == kFS_Thawed) | (p1->m_eState == kFS_Thawed) | (p2->m_eState == kFS_Thawed) |
      (p3->m_eState == kFS_Thawed))
    return false;
  // Each load is x, y, z and the old distance; transposed, the rows are the
  // four x, the four y, the four z (and the old distances).
  __m128 vX = _mm_loadu_ps(&p0->m_vPosition.x);
  __m128 vY = _mm_loadu_ps(&p1->m_vPosition.x);
  __m128 vZ = _mm_loadu_ps(&p2->m_vPosition.x);
  __m128 vOld = _mm_loadu_ps(&p3->m_vPosition.x);
  _MM_TRANSPOSE4_PS(vX, vY, vZ, vOld);
  const __m128 vDx = _mm_sub_ps(vRefX, vX);
  const __m128 vDy = _mm_sub_ps(vRefY, vY);
  const __m128 vDz = _mm_sub_ps(vRefZ, vZ);
  const __m128 vDistSq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vDx, vDx), _mm_mul_ps(vDy, vDy)), _mm_mul_ps(vDz, vDz));
  // (not >=, so that a distance that is not a number counts as near)
  if (_mm_movemask_ps(_mm_cmpnge_ps(vDistSq, vThawDistSq))) return false;
  // After the transpose, lane n belongs to slot i + n. Each store writes a single float, so the
  // position beside it is left alone.
  _mm_store_ss(&p0->m_fDistSq, vDistSq);
  _mm_store_ss(&p1->m_fDistSq, _mm_shuffle_ps(vDistSq, vDistSq, _MM_SHUFFLE(1, 1, 1, 1)));
  _mm_store_ss(&p2->m_fDistSq, _mm_shuffle_ps(vDistSq, vDistSq, _MM_SHUFFLE(2, 2, 2, 2)));
  _mm_store_ss(&p3->m_fDistSq, _mm_shuffle_ps(vDistSq, vDistSq, _MM_SHUFFLE(3, 3, 3, 3)));
  return true;
}
}  // namespace
#endif

int EFreezeManager::RefreshFarRecords(int iFirst, const EVec3& vReference, float fThawDistSq) {
  const float fRefX = vReference.x, fRefY = vReference.y, fRefZ = vReference.z;
  const int iSlots = m_Records.NumSlots();
#if defined(__SSE2__)
  const __m128 vRefX = _mm_set1_ps(fRefX), vRefY = _mm_set1_ps(fRefY), vRefZ = _mm_set1_ps(fRefZ);
  const __m128 vThawDistSq = _mm_set1_ps(fThawDistSq);
#endif
  // With 10 slots, all used and far, groups are taken at 0 and 4, then slots 8 and 9 singly, and
  // the answer is 10.
  for (int i = iFirst; i < iSlots; ++i) {
#if defined(__SSE2__)
    // Four at a time while that finds nothing to do; the record where it
    // stops takes the one-record step.
    while (i + 4 <= iSlots && RefreshFourFarRecords(m_Records, i, vRefX, vRefY, vRefZ, vThawDistSq)) i += 4;
    // The groups can end exactly at the slot count, as with 8 far records, and then no slot is
    // left for the single step.
    if (i >= iSlots) break;
#endif
    if (!m_Records.IsSlotUsed(i)) continue;
    FFrozenEntity* pRecord = m_Records.SlotAt(i);
    const float fDx = fRefX - pRecord->m_vPosition.x;
    const float fDy = fRefY - pRecord->m_vPosition.y;
    const float fDz = fRefZ - pRecord->m_vPosition.z;
    const float fDistSq = fDx * fDx + fDy * fDy + fDz * fDz;
    // Stored before the test, so that the caller finds a fresh distance in the record where the
    // scan stops.
    pRecord->m_fDistSq = fDistSq;
    // (not >=, so that a distance that is not a number counts as near)
    if (pRecord->m_eState == kFS_Thawed || !(fDistSq >= fThawDistSq)) return i;
  }
  return iSlots;
}

void EFreezeManager::ProcessFrameAt(float fSeconds, const EVec3& vReference) {
  // Fading takes the last 15 percent before the freeze distance. At 5200 it starts at 4420 and
  // spans 780 units, so an object at 4810 has a target of about 0.5.
  const float fFreeze = FastSqrt(m_fFreezeDistSq);
  const float fFadeStart = 0.85f * fFreeze;
  const float fFadeStartSq = fFadeStart * fFadeStart;
  const float fFadeFactor = 1.0f / (fFreeze - fFadeStart);
  // Limits on the alpha change in one frame: a step of 0.02 seconds allows a rise of 0.08, about a
  // quarter of a second for a full fade in, while the fall limit of 20000 lets alpha drop to its
  // target at once.
  const float fRiseStep = 4.0f * fSeconds;
  const float fFallStep = -1000000.0f * fSeconds;
  const float fThawDistSq = m_fThawDistSq;
  const float fFreezeDistSq = m_fFreezeDistSq;
  int iThaws = 0, iFreezes = 0;

  // Records live in one block that a script call may move (or grow): the
  // record and the slot count are fetched again after every thaw or freeze.
  for (int i = 0;; ++i) {
    i = RefreshFarRecords(i, vReference, fThawDistSq);
    if (i >= m_Records.NumSlots()) break;
    FFrozenEntity* pRecord = m_Records.SlotAt(i);
    // Copied out because the record may move during the script calls below.
    const float fDistSq = pRecord->m_fDistSq;
    const uint16_t hRecord = (uint16_t)i;

    if (pRecord->m_eState != kFS_Thawed) {
      if (fDistSq >= fThawDistSq) continue;
      if (!m_bInstaThaw) ++iThaws;
      // The count is raised before the test, so a limit of 10 lets nine records thaw in one frame.
      // The others wait for later frames, chosen by slot order and not by distance. An instant
      // thaw skips the limit.
      if (!m_bInstaThaw && iThaws >= m_iThawLimit) continue;
      Thaw(hRecord);
      // A failed onThaw has deleted the record. If the entity could not be made, the record is
      // still frozen and is tried again in the next frame while it is near.
      if (!m_Records.IsSlotUsed(i)) continue;
      pRecord = m_Records.SlotAt(i);
      if (pRecord->m_eState != kFS_Thawed) continue;
      // A new entity starts at alpha 0, and the fade step at the end of the loop raises it from
      // there.
      static_cast<EMeshEntity*>(pRecord->m_pEntity)->SetDetailCullingAlpha(0);
    }

    EMeshEntity* pEntity = static_cast<EMeshEntity*>(pRecord->m_pEntity);
    float fTarget = 0;
    if (fDistSq > fFreezeDistSq) {
      // The distance was measured from the recorded position, which for a thawed object is brought
      // up to date only here. After a move the next frame measures from the new place, and
      // freezing waits until a later look finds the same position.
      const EVec3 vNow = pEntity->GetPhysics()->GetAbsPosition();
      if (vNow.x != pRecord->m_vPosition.x || vNow.y != pRecord->m_vPosition.y ||
          vNow.z != pRecord->m_vPosition.z) {
        pRecord->m_vPosition = vNow;  // a moving object is never frozen
      } else {
        if (!m_bInstaThaw) ++iFreezes;
        if (m_bInstaThaw || iFreezes < m_iFreezeLimit) {
          pEntity->SetDetailCullingAlpha(0);
          Freeze(hRecord);
          // Freeze deletes the record when the entity is dead, the script fails or the script asks
          // for removal. If the script delays, the record stays thawed and keeps alpha 0 as its
          // target.
          if (!m_Records.IsSlotUsed(i)) continue;
          pRecord = m_Records.SlotAt(i);
        }
      }
    } else if (fDistSq > fFadeStartSq) {
      fTarget = 1.0f - PIN((FastSqrt(fDistSq) - fFadeStart) * fFadeFactor, 0.0f, 1.0f);
    } else {
      fTarget = 1.0f;
    }
    // Once frozen, the union holds the kept number, so m_pEntity must not be read.
    if (pRecord->m_eState != kFS_Thawed) continue;
    pEntity = static_cast<EMeshEntity*>(pRecord->m_pEntity);
    if (m_bInstaThaw) {
      pEntity->SetDetailCullingAlpha(fTarget);
    } else {
      const float fAlpha = pEntity->GetDetailCullingAlpha();
      pEntity->SetDetailCullingAlpha(fAlpha + PIN(fTarget - fAlpha, fFallStep, fRiseStep));
    }
  }
  // The request lasts one pass; the next frame has its limits and gradual fades again.
  m_bInstaThaw = false;
}

EEntity* EFreezeManager::CreateEntity(uint16_t hRecord) {
  FFrozenEntity& ent = *m_Records.Get(hRecord);
  EASSERT(ent.GetState() == kFS_InitialFrozen || ent.GetState() == kFS_Frozen);
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM) return nullptr;

  // The class name after its last dot, cut to 25 characters.
  const char* szClass = *m_Classes[ent.m_uClass].m_sName;
  const char* szDot = strrchr(szClass, '.');
  const char* szShort = szDot ? szDot + 1 : szClass;
  char szName[60];
  // Class "Props.Wood.Crate" with index 3 gives "gio_Crate_3". The longest result, with 25
  // characters and five digits, fits the buffer easily.
  snprintf(szName, sizeof(szName), "gio_%.25s_%d", szShort, (int)ent.m_uIndex);
  // Only a first thaw has placement text. The record goes on owning it until Thaw changes the
  // state, so a failed attempt can be repeated with the same text.
  const char* szInit = ent.GetState() == kFS_InitialFrozen ? ent.m_szText : nullptr;
  EDomain* pDomain = ent.m_pDomain;
  const EVec3 vPosition = ent.m_vPosition;
  const EQuat qRotation = ent.m_qRotation;

  // Making the script object runs script code: ent may move after this.
  EScriptObject* pObject = pVM->CreateScriptObject1(szClass, szName, 8, szInit, nullptr);
  if (!pObject) {
    g_ErrorManager.TraceMessagef(TT_Warning, "FreezeManager: could not create the script object %s", szName);
    return nullptr;
  }
  const EEntity::EClassInfo* pClass = pObject->GetEntityClass();
  EEntity* pEnt = pClass ? pClass->Create(pDomain, szName) : nullptr;
  if (!pEnt) {
    g_ErrorManager.TraceMessagef(TT_Warning, "FreezeManager: could not create the entity %s", szName);
    // Without an entity the script object has no use, and the next attempt makes a new one.
    pVM->DelayedRemoveScript(pObject);
    return nullptr;
  }
  pObject->AttachToEntity(pEnt);
  EPhysics* pPhysics = pEnt->GetPhysics();
  // This matrix comes from the rotation alone, so the position is set separately afterwards. GetUp
  // is read later still, so that it reflects the stored rotation.
  pPhysics->SetAbsTrans(qRotation.ToMatrix(), freeze_manager::kThawTransFlags);
  pEnt->SetPosition(vPosition);
  pPhysics->SetGravityDir(pPhysics->GetUp());
  pObject->SendUnsentStateMessages();
  // ProcessFrameAt casts the entity to EMeshEntity without a check and relies on this.
  EASSERT(pEnt->IsMeshEntity());
  return pEnt;
}

void EFreezeManager::Thaw(uint16_t hRecord) {
  const bool bInitial = m_Records.Get(hRecord)->GetState() == kFS_InitialFrozen;
  EEntity* pEntity = CreateEntity(hRecord);
  if (!pEntity) return;
  FFrozenEntity* pRecord = m_Records.Get(hRecord);
  // Read before m_pEntity overwrites the same bytes. On a first thaw those bytes are the text
  // pointer, so 0 stands in.
  const uint32_t uKept = bInitial ? 0 : pRecord->m_uKept;
  const int iIndex = pRecord->m_uIndex;
  pRecord->SetState(kFS_Thawed);
  ++m_iThawed;
  pRecord->m_pEntity = pEntity;

  EScriptObject* pObject = pEntity->GetScriptObject();
  const bool bOk = bInitial ? pObject->CallMethodf("onThaw", "iin", (int)hRecord, iIndex, 0)
                            : pObject->CallMethodf("onThaw", "iii", (int)hRecord, iIndex, (int)uKept);
  if (!bOk) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Error calling %s:onThaw (won't be called again)", pEntity->GetName());
    // Only the record goes. The entity is not removed here, but this manager no longer fades or
    // freezes it.
    DeleteThawedRecord(hRecord);
  }
}

void EFreezeManager::Freeze(uint16_t hRecord) {
  FFrozenEntity& ent = *m_Records.Get(hRecord);
  EASSERT(ent.GetState() == kFS_Thawed);
  EEntity* pEntity = ent.m_pEntity;
  if (pEntity->IsDead()) {
    DeleteThawedRecord(hRecord);
    return;
  }
  // Copied before the script runs, since ent may refer to moved memory after the call.
  const int iIndex = ent.m_uIndex;
  EScriptObject* pObject = pEntity->GetScriptObject();
  double dResult = 0;
  if (!pObject || !pObject->CallMethodf("onFreeze", "ii/d", (int)hRecord, iIndex, &dResult)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Error calling %s:onFreeze (won't be called again)", pEntity->GetName());
    DeleteThawedRecord(hRecord);
    return;
  }
  if (dResult == -1.0) return;  // kFREEZE_DelayFreeze: asked again later
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (dResult == -2.0) {  // kFREEZE_Remove
    // The script may already have asked for its own removal inside onFreeze.
    if (!pObject->IsBeingRemoved()) pVM->DelayedRemoveScript(pObject);
    DeleteThawedRecord(hRecord);
    return;
  }
  // Written as a negated range so that a result that is not a number fails too. A result of -3
  // gives the warning, and the object is frozen with 0. The range also keeps the conversion to 32
  // bits defined; a fraction is cut off, 2.9 becoming 2.
  if (!(dResult >= 0.0 && dResult <= 4294967295.0)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Invalid freeze value %f", dResult);
    dResult = 0;
  }
  const uint32_t uKept = (uint32_t)dResult;
  if (!pObject->IsBeingRemoved()) pVM->DelayedRemoveScript(pObject);
  FFrozenEntity* pRecord = m_Records.Get(hRecord);
  // The entity is still read here, after its script's removal was requested, which relies on that
  // removal being delayed. The position is not stored, because ProcessFrameAt has just found it
  // equal to the recorded one; another caller has to see to that itself.
  pRecord->m_pDomain = pEntity->GetOwnerDomain();
  pRecord->m_qRotation = EQuat(pEntity->GetPhysics()->GetAbsTrans());
  pRecord->SetState(kFS_Frozen);
  --m_iThawed;
  pRecord->m_uKept = uKept;
}

// For thawed records only. Frozen ones are not in the count and are deleted from m_Records
// directly.
void EFreezeManager::DeleteThawedRecord(uint16_t hRecord) {
  m_Records.Delete(hRecord);
  --m_iThawed;
}

// A null new domain means that the objects of the old one go: records are deleted and live
// entities are queued for deletion. Otherwise the record and its entity change domain together.
void EFreezeManager::MoveEntitiesToDomain(EDomain* pNewDomain, EDomain* pOldDomain) {
  for (int i = 0; i < m_Records.NumSlots(); ++i) {
    if (!m_Records.IsSlotUsed(i)) continue;
    FFrozenEntity* pRecord = m_Records.SlotAt(i);
    if (pRecord->m_pDomain != pOldDomain) continue;
    const bool bThawed = pRecord->m_eState == kFS_Thawed;
    if (pNewDomain) {
      pRecord->m_pDomain = pNewDomain;
      if (bThawed) pRecord->m_pEntity->SetOwnerDomain(pNewDomain);
    } else if (bThawed) {
      // The pointer is saved first, as it cannot be read from the record once that is deleted.
      EEntity* pEntity = pRecord->m_pEntity;
      DeleteThawedRecord((uint16_t)i);
      if (AppWorld()) {
        AppWorld()->DelayedDelete(pEntity);
      } else if (!pEntity->IsDead()) {
        pEntity->InternalDelayedDelete();
      }
    } else {
      m_Records.Delete((uint16_t)i);
    }
  }
}

// Drops records whose entity has died. It must run while the dead entity's memory still exists,
// because IsDead is called through the stored pointer.
void EFreezeManager::CleanupReferences() {
  for (int i = 0; i < m_Records.NumSlots(); ++i) {
    if (!m_Records.IsSlotUsed(i)) continue;
    FFrozenEntity* pRecord = m_Records.SlotAt(i);
    if (pRecord->m_eState == kFS_Thawed && pRecord->m_pEntity->IsDead()) DeleteThawedRecord((uint16_t)i);
  }
}

void EFreezeManager::LevelReset() {
  m_Records.DeleteAll();
  // The index and the class list are emptied together, since the one holds positions in the other.
  // Handles and class numbers from before the reset must not be used again, and object numbers
  // restart at 0.
  m_ClassIndex.RemoveAll();
  m_Classes.Empty();
  m_iThawed = 0;
}

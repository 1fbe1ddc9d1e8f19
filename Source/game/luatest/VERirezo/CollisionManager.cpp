// The collision manager's cell grid, registration and grid walks.
#include "VERirezo/CollisionManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Game/AppCameras.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/Physics.h"
#include "VERirezo/TriCache.h"
#include "VERirezo/Trigger.h"

namespace collisiongrid {

const char* const kCM_FILE = "Source/game/luatest/VERirezo/CollisionManager";
// Added to a coordinate before scaling. The -128 on y lifts the whole grid, so the cell with y
// index 0 is centred on y = 128.
const float kCELL_OFFSET[3] = {0.0f, -128.0f, 0.0f};
const float kCELL_SIZE = 1024.0f;
const float kINV_CELL_SIZE = 1.0f / kCELL_SIZE;

// The memory stack of the calling thread; threads without one (tools,
// tests) share a small one.
EMemStack& Stack() {
  static EMemStack s_FallbackStack(1u << 12);
  EMemStack* pStack = GetThreadLocalStack();
  return pStack ? *pStack : s_FallbackStack;
}

}  // namespace collisiongrid

// Number of live grid walks. Filing and unfiling assert that it is 0, because a walk holds
// fragment indices that either would upset. It is a count and not a flag because walks can be
// nested.
int sg_iInhibitModification = 0;

ECollisionManager ECollisionManager::sm_CM(false);
ECollisionManager ECollisionManager::sm_CM_dummy(true);

int32_t ECollisionManager::CellOf(float p, int iAxis) {
  // Cells are centred on multiples of the cell size, since the result is rounded to the nearest
  // integer, halves away from zero. On x, 500 gives 0.49 and cell 0, 600 gives 0.59 and cell 1,
  // and -600 gives cell -1.
  float c = (p + collisiongrid::kCELL_OFFSET[iAxis]) * collisiongrid::kINV_CELL_SIZE;
  // Far-off (or NaN) coordinates stay inside the integer range: such a box
  // spans more cells than any query walks.
  const float kLimit = 1073741824.0f;
  // Written as a negated comparison so that NaN, which fails every comparison, is caught here as
  // well.
  if (!(c > -kLimit)) c = -kLimit;
  if (c > kLimit) c = kLimit;
  return c > 0.0f ? (int32_t)(c + 0.5f) : (int32_t)(c - 0.5f);
}

ECollisionManager::FCellRange::FCellRange(const EBox3& box)
    : nMinX(CellOf(box.vMin.x, 0)), nMinY(CellOf(box.vMin.y, 1)), nMinZ(CellOf(box.vMin.z, 2)),
      nMaxX(CellOf(box.vMax.x, 0)), nMaxY(CellOf(box.vMax.y, 1)), nMaxZ(CellOf(box.vMax.z, 2)) {}

uint16_t ECollisionManager::BucketOf(int32_t x, int32_t y, int32_t z) {
  // The sum is unsigned, so negative cells wrap in a defined way. Results run from 1 to 2047,
  // which leaves bucket 0 for oversized boxes. Cell (1, 2, 0) gives 1 + 1618 = 1619 and so bucket
  // 1620. Distant cells can share a bucket, so a bucket's contents are only candidates.
  uint32_t h = (uint32_t)x + ((uint32_t)z << 16) + (uint32_t)y * 809u;
  return (uint16_t)(h % 2047u + 1u);
}

ECollisionManager::ECollisionManager(bool bDisabled)
    : m_pRootDomain(nullptr), m_pRootDomainCollision(nullptr), m_aInfo(kMEMTYPE_Collision),
      m_aFrag(kMEMTYPE_Collision), m_nBuckets(bDisabled ? (uint16_t)0 : (uint16_t)kNUM_BUCKETS), m_nQueryStamp(0),
      m_nGroupMask(1), m_bDisabled(bDisabled) {
  if (bDisabled) return;
  m_aFrag.Reserve(kNUM_BUCKETS);
  for (unsigned b = 0; b < kNUM_BUCKETS; b++) {
    int idx = -1;
    CollideeFrag* f = new (m_aFrag.Allocate(&idx)) CollideeFrag;
    // The first fragments are the list heads, and each one's index must equal its bucket number:
    // the rest of the code uses a bucket number directly as a fragment index.
    EASSERT(idx == (int)b);
    f->iCollidee = NULL_INDEX;
    f->iNextFrag = NULL_INDEX;
    // A head linked to itself is an empty circular list. Because the head is always present,
    // linking and unlinking need no special case for the ends.
    f->iNext = f->iPrev = (uint16_t)b;
  }
}

ECollisionManager::~ECollisionManager() {}

int ECollisionManager::GetNumRegistered() const {
  int n = 0;
  for (int i = 0; i < m_aInfo.Num(); i++)
    if (m_aInfo.IsUsed(i)) n++;
  return n;
}

// --- Bucket lists ---------------------------------------------------------------

bool ECollisionManager::BucketsOfBox(const EBox3& box, ETempArray<uint16_t>& aBuckets, unsigned nLimit) {
  FCellRange r(box);
  uint64_t n = 1;
  // Spans are 64-bit because clamped cells can lie 2^31 apart, one more than an int32_t can hold.
  const int64_t aSpan[3] = {(int64_t)r.nMaxX - r.nMinX + 1, (int64_t)r.nMaxY - r.nMinY + 1,
                            (int64_t)r.nMaxZ - r.nMinZ + 1};
  for (int a = 0; a < 3; a++) {
    // An inverted range counts as past the limit.
    if (aSpan[a] <= 0) return false;
    n *= (uint64_t)aSpan[a];
    // Testing after each factor keeps n within 32 bits before the next multiplication, so the
    // product cannot overflow 64 bits.
    if (n > nLimit) return false;
  }
  // Nothing is added until the whole count is accepted; callers rely on the array being untouched
  // when the result is false. A bucket can appear twice when two cells of the box hash alike.
  unsigned iFirst = aBuckets.Add((unsigned)n);
  unsigned k = iFirst;
  for (int32_t x = r.nMinX; x <= r.nMaxX; x++)
    for (int32_t y = r.nMinY; y <= r.nMaxY; y++)
      for (int32_t z = r.nMinZ; z <= r.nMaxZ; z++) aBuckets[k++] = BucketOf(x, y, z);
  EASSERT(k - iFirst == n);
  return true;
}

bool ECollisionManager::GetBucketsForInsert(const EBox3& box, ETempArray<uint16_t>& aBuckets) const {
  if (!BucketsOfBox(box, aBuckets, kINSERT_LIMIT)) {
    EASSERT(aBuckets.Num() == 0);
    // A box over too many cells is filed once, in bucket 0, instead of in each cell. Every query
    // also visits bucket 0, so it is still found.
    aBuckets.AddData(0);
  }
  return true;
}

bool ECollisionManager::GetBucketsForInsert(EEntity* pEntity, ETempArray<uint16_t>& aBuckets) const {
  const EPhysics* pPhys = pEntity->GetPhysics();
  // False means the entity does not belong in the grid, and the array is left as it was.
  if (!pPhys || !pPhys->GetFlag(PHYSICS_COLLIDEE)) return false;
  return GetBucketsForInsert(pPhys->GetCollisionBoundingBox(nullptr), aBuckets);
}

bool ECollisionManager::GetBucketsForQuery(const ECollide& hit, ETempArray<uint16_t>& aBuckets) const {
  return GetBucketsForQuery(hit.GetBoundingBox(), aBuckets);
}

bool ECollisionManager::GetBucketsForQuery(const EBox3& box, ETempArray<uint16_t>& aBuckets) const {
  if (!BucketsOfBox(box, aBuckets, kQUERY_LIMIT)) {
    EASSERT(aBuckets.Num() == 0);
    // A query too large to list by cell visits all the hashed buckets, 1 upwards, once each.
    unsigned iFirst = aBuckets.Add(kNUM_BUCKETS - 1);
    for (unsigned b = 1; b < kNUM_BUCKETS; b++) aBuckets[iFirst + b - 1] = (uint16_t)b;
  }
  // Added to every query, large or small, since oversized collidees are filed only here.
  aBuckets.AddData(0);
  return true;
}

// --- Filing -------------------------------------------------------------------------

void ECollisionManager::AddFragments(uint16_t iCollidee, const EBox3& box) {
  EASSERT(!sg_iInhibitModification);
  ETempArray<uint16_t> aBuckets(collisiongrid::Stack());
  GetBucketsForInsert(box, aBuckets);
  for (unsigned i = 0; i < aBuckets.Num(); i++) {
    const uint16_t b = aBuckets[i];
    // Links between fragments are 16-bit, so the pool must not outgrow them.
    EASSERT(m_aFrag.Num() < 0xffff);
    int idx = -1;
    CollideeFrag* f = new (m_aFrag.Allocate(&idx)) CollideeFrag;
    CollideeInfo& info = m_aInfo[iCollidee];
    f->iCollidee = iCollidee;
    // Each fragment is on two lists: a single chain of all fragments of its collidee, used for
    // removal, and the circular list of its bucket, used by walks.
    f->iNextFrag = info.iFirstFrag;
    info.iFirstFrag = (uint16_t)idx;
    CollideeFrag& head = m_aFrag[b];
    // The fragment goes in at the tail, just before the head. In an empty bucket 5, new fragment
    // 3000 gets both links set to 5, and head 5 then points to 3000 both ways. The old tail must
    // be relinked before head.iPrev is overwritten.
    f->iPrev = head.iPrev;
    f->iNext = b;
    m_aFrag[head.iPrev].iNext = (uint16_t)idx;
    head.iPrev = (uint16_t)idx;
  }
}

// Returns how many fragments were removed; the entity Update uses this to learn whether the entity
// was in the grid.
int ECollisionManager::RemoveFragments(uint16_t iCollidee) {
  EASSERT(!sg_iInhibitModification);
  int n = 0;
  CollideeInfo& info = m_aInfo[iCollidee];
  while (info.iFirstFrag != NULL_INDEX) {
    const uint16_t i = info.iFirstFrag;
    CollideeFrag& f = m_aFrag[i];
    // The chain is moved on before the fragment is deleted, because its links are not to be read
    // afterwards.
    info.iFirstFrag = f.iNextFrag;
    m_aFrag[f.iPrev].iNext = f.iNext;
    m_aFrag[f.iNext].iPrev = f.iPrev;
    m_aFrag.Delete(i);
    n++;
  }
  return n;
}

uint16_t ECollisionManager::AllocInfo(uint16_t eType, void* pObject) {
  int idx = -1;
  CollideeInfo* p = new (m_aInfo.Allocate(&idx)) CollideeInfo;
  // The index is handed out as 16 bits and NULL_INDEX means unregistered, so no real slot may
  // reach that value.
  EASSERT(idx >= 0 && idx < NULL_INDEX);
  p->eType = eType;
  p->iFirstFrag = NULL_INDEX;
  p->pObject = pObject;
  p->nStamp = m_nQueryStamp;
  return (uint16_t)idx;
}

// --- Entities and the root domain --------------------------------------------------------

void ECollisionManager::Register(EEntity* e) {
  if (m_bDisabled) return;
  if (e->GetCollisionIndex() != NULL_INDEX) {
    g_ErrorManager.ErrorMessage(collisiongrid::kCM_FILE, __LINE__, "e->m_iCollisionIndex == NULL_INDEX", true);
    return;
  }
  // The collidee type is chosen once, at registration; Update does not look at GetLineCollision
  // again.
  e->SetCollisionIndex(AllocInfo(e->GetLineCollision() ? kCollideeLines : kCollideeEntity, e));
  Update(e);
}

void ECollisionManager::Update(EEntity* e) {
  if (m_bDisabled || e->GetCollisionIndex() == NULL_INDEX) return;
  const EPhysics* pPhys = e->GetPhysics();
  if (!pPhys) return;
  // Whether the entity was filed before is needed below: the triangle cache is told only when an
  // entity enters or leaves the collidee state, not each time it moves.
  const bool bHadFragments = RemoveFragments(e->GetCollisionIndex()) > 0;
  const bool bTriangles = pPhys->GetCollisionType() == CPT_Triangles;
  if (!pPhys->GetFlag(PHYSICS_COLLIDEE)) {
    if (bHadFragments && bTriangles) ETriCache::NotifyNotCollidee(pPhys->GetOwnerME());
    return;
  }
  // An entity in a sleeping domain keeps its slot but has no fragments, so walks do not meet it
  // until an Update after the domain wakes.
  if (e->DomainIsSleeping()) return;
  const EBox3 box = pPhys->GetCollisionBoundingBox(nullptr);
  AddFragments(e->GetCollisionIndex(), box);
  if (!bHadFragments && bTriangles) ETriCache::NotifyCollidee(pPhys->GetOwnerME(), box);
}

void ECollisionManager::Unregister(EEntity* e) {
  if (m_bDisabled) return;
  if (e->GetCollisionIndex() == NULL_INDEX) {
    g_ErrorManager.ErrorMessage(collisiongrid::kCM_FILE, __LINE__, "e->m_iCollisionIndex != NULL_INDEX", true);
    return;
  }
  // Fragments go first, as they are reached through the info slot that the next line gives up.
  RemoveFragments(e->GetCollisionIndex());
  m_aInfo.Delete(e->GetCollisionIndex());
  e->SetCollisionIndex(NULL_INDEX);
}

void ECollisionManager::Register(EDomain* d) {
  if (m_bDisabled) return;
  EASSERT(m_pRootDomain == nullptr);
  EASSERT(m_pRootDomainCollision == nullptr);
  m_pRootDomain = d;
  Update(d);
}

void ECollisionManager::Update(EDomain* d) {
  if (m_bDisabled) return;
  EASSERT(d == m_pRootDomain);
  EMesh* pMesh = d->GetCollisionMesh();
  // An unchanged mesh ends the update here, so repeated calls do not make the triangle cache drop
  // its work on that mesh.
  if (pMesh == m_pRootDomainCollision) return;
  if (m_pRootDomainCollision) ETriCache::NotifyMeshUnloaded(m_pRootDomainCollision);
  m_pRootDomainCollision = pMesh;
}

void ECollisionManager::Unregister(EDomain* d) {
  if (m_bDisabled) return;
  EASSERT(d == m_pRootDomain);
  m_pRootDomain = nullptr;
  m_pRootDomainCollision = nullptr;
}

// The root domain is not filed in the grid; its static geometry is reached through this tree. Null
// when there is no root collision mesh.
ECollisionTree* ECollisionManager::GetStaticCollisionTree() const {
  return m_pRootDomainCollision ? m_pRootDomainCollision->GetCollisionTree() : nullptr;
}

// --- Triggers ------------------------------------------------------------------------------

void ECollisionManager::Register(ETriggerBase* pTrig) {
  if (m_bDisabled) return;
  if (pTrig->m_iCollisionIndex != NULL_INDEX) {
    g_ErrorManager.ErrorMessage(collisiongrid::kCM_FILE, __LINE__, "pTrig->m_iCollisionIndex == NULL_INDEX", true);
    return;
  }
  pTrig->m_iCollisionIndex = AllocInfo(kCollideeTrigger, pTrig);
  Update(pTrig);
}

void ECollisionManager::Update(ETriggerBase* pTrig) {
  if (m_bDisabled || pTrig->m_iCollisionIndex == NULL_INDEX) return;
  RemoveFragments(pTrig->m_iCollisionIndex);
  const EBox3 box = pTrig->GetCollisionBoundingBox();
  // Triggers are filed without any flag or sleep test, unlike entities.
  AddFragments(pTrig->m_iCollisionIndex, box);
  pTrig->NotifyMoved(box);
}

void ECollisionManager::Unregister(ETriggerBase* pTrig, int) {
  // Unregistering a trigger that is not registered is quietly accepted here, while for an entity
  // it is reported as an error.
  if (m_bDisabled || pTrig->m_iCollisionIndex == NULL_INDEX) return;
  RemoveFragments(pTrig->m_iCollisionIndex);
  m_aInfo.Delete(pTrig->m_iCollisionIndex);
  pTrig->m_iCollisionIndex = NULL_INDEX;
}

void ECollisionManager::ResetAllTriggers() {
  // Slots can be unused, and pObject may be cast only after eType has shown what it points to.
  for (int i = 0; i < m_aInfo.Num(); i++)
    if (m_aInfo.IsUsed(i) && m_aInfo[i].eType == kCollideeTrigger)
      static_cast<ETriggerBase*>(m_aInfo[i].pObject)->Reset();
}

void ECollisionManager::HACK_UpdateAllTriggers() {
  for (int i = 0; i < m_aInfo.Num(); i++) {
    if (!m_aInfo.IsUsed(i) || m_aInfo[i].eType != kCollideeTrigger) continue;
    ETriggerBase* pTrig = static_cast<ETriggerBase*>(m_aInfo[i].pObject);
    // Only the trigger is told; its fragments stay in their old buckets. A trigger whose box has
    // changed needs Update instead.
    pTrig->NotifyMoved(pTrig->GetCollisionBoundingBox());
  }
}

ECollisionManager::CollideeInfo* ECollisionManager::Hack_UpdateInfo(ETriggerBase* pTrigger) {
  EASSERT(pTrigger->m_iCollisionIndex != NULL_INDEX);
  CollideeInfo& info = m_aInfo[pTrigger->m_iCollisionIndex];
  EASSERT(info.eType == kCollideeTrigger);
  // Points the existing slot at this object, so a trigger now at another address but with the same
  // index keeps its slot and fragments.
  info.pObject = pTrigger;
  return &info;
}

// --- Debug drawing ------------------------------------------------------------------------

void ECollisionManager::RequestRender() {
  if (m_bDisabled || !AppDebugHooks()) return;
  const EDebugHooks& hooks = *AppDebugHooks();
  if (hooks.ShowTriggerVolumes)
    for (int i = 0; i < m_aInfo.Num(); i++)
      if (m_aInfo.IsUsed(i) && m_aInfo[i].eType == kCollideeTrigger)
        static_cast<const ETriggerBase*>(m_aInfo[i].pObject)->RequestRender();
  if (hooks.CollisionDisplay != 3) return;
  ECamera* pCam = AppCameras()->GetCurrentCamera();
  if (!pCam) return;
  const EVec3& p = pCam->GetPosition();
  const FCellRange r(EBox3(p, p + EVec3(1.0f, 1.0f, 1.0f)).GetInflatedBox(2000.0f));
  for (int32_t x = r.nMinX; x <= r.nMaxX; x++)
    for (int32_t y = r.nMinY; y <= r.nMaxY; y++)
      for (int32_t z = r.nMinZ; z <= r.nMaxZ; z++) RequestRenderCell(x, y, z);
  // The player's triangle cache draws itself once caches keep triangles.
}

void ECollisionManager::RequestRenderCell(int x, int y, int z) {
  if (m_bDisabled || !AppCameras()) return;
  const uint16_t b = BucketOf(x, y, z);
  // A head linked to itself means an empty bucket. What is drawn is the bucket's list, so
  // collidees from another cell with the same hash are labelled here too.
  if (m_aFrag[b].iPrev == b) return;
  // Undoes CellOf: the index is scaled and the offset taken away, so y index 0 gives 128.
  const EVec3 vCentre((float)x * collisiongrid::kCELL_SIZE - collisiongrid::kCELL_OFFSET[0],
                      (float)y * collisiongrid::kCELL_SIZE - collisiongrid::kCELL_OFFSET[1],
                      (float)z * collisiongrid::kCELL_SIZE - collisiongrid::kCELL_OFFSET[2]);
  EFont* pFont = AppText()->GetFont(3);
  const EVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
  bool bPlayer = false;
  int n = 0;
  // Follows iPrev from the head, so the collidee filed last is number 0.
  for (uint16_t f = m_aFrag[b].iPrev; f != b; f = m_aFrag[f].iPrev, n++) {
    const CollideeInfo& info = m_aInfo[m_aFrag[f].iCollidee];
    char szLabel[51];
    if (info.eType == kCollideeTrigger) {
      char szDesc[51];
      szDesc[0] = '\0';
      static_cast<const ETriggerBase*>(info.pObject)->Describe(szDesc, (int)sizeof(szDesc));
      snprintf(szLabel, sizeof(szLabel), "%2d: %s", n, szDesc);
    } else {
      const EEntity* e = static_cast<const EEntity*>(info.pObject);
      if (e == AppWorld()->GetPlayer()) bPlayer = true;
      snprintf(szLabel, sizeof(szLabel), "%2d: %s", n, e->GetName() ? e->GetName() : "");
    }
    const float s = (n % 2 == 0) ? -1.0f : 1.0f;
    // Labels fan out from the centre so they do not overlap: numbers 0 to 4 get the offsets 0, 20,
    // -20, 40 and -40.
    if (pFont) pFont->Display3dText(vCentre, szLabel, 1.0f, 2000.0f, white, EVec2(0.0f, s * 20.0f * (float)((n + 1) / 2)), 0);
  }
  if (!gDebugLine) return;
  // Slightly under half a cell, so neighbouring boxes show a gap instead of sharing edges.
  const float h = 0.49f * collisiongrid::kCELL_SIZE;
  const EBox3 box(vCentre - EVec3(h, h, h), vCentre + EVec3(h, h, h));
  EVec4 colour(1.0f, 0.0f, 0.0f, 1.0f);
  if (!bPlayer) {
    const ECamera* pCam = AppCameras()->GetCurrentCamera();
    const float d = pCam ? (pCam->GetPosition() - vCentre).Length() : 0.0f;
    // Cells without the player fade with distance: alpha is 1 at the camera, 0.6 at 1000 units,
    // 0.2 at 2000, and 0 from 2500 on. The cell list holding the player is drawn in solid red.
    float a = (1.0f - d / 2000.0f) * 0.8f + 0.2f;
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    colour = EVec4(1.0f, 1.0f, 0.0f, a);
  }
  gDebugLine->AddBox(box, nullptr, &colour, 0);
}

// --- Grid walks -----------------------------------------------------------------------------

ECollisionManager::CollideeInfo::Iter::Iter(ECollisionManager* pCM, const EBox3& box, ECollideeType eType,
                                            EMemStack& stack, uint32_t nStamp, bool bNoMark)
    : m_pCM(pCM), m_pAfter(nullptr), m_aBuckets(stack), m_pSeen(nullptr), m_nSeen(0), m_eType(eType),
      m_bNoMark(bNoMark), m_bSkipStamp(false), m_nStamp(0), m_eState(kFinished), m_iBucket(0), m_iHead(0), m_iFrag(0),
      m_iCurEntity(NULL_INDEX) {
  Init(box, stack, nStamp);
}

ECollisionManager::CollideeInfo::Iter::Iter(ECollisionManager* pCM, const EBox3& box, ECollideeType eType,
                                            EMemStack& stack, const Iter* pAfter)
    : m_pCM(pCM), m_pAfter(pAfter), m_aBuckets(stack), m_pSeen(nullptr), m_nSeen(0), m_eType(eType),
      m_bNoMark(false), m_bSkipStamp(false), m_nStamp(0), m_eState(kFinished), m_iBucket(0), m_iHead(0), m_iFrag(0),
      m_iCurEntity(NULL_INDEX) {
  // The marks are indexed by info slot, so those of the earlier walk mean something only for the
  // same manager.
  EASSERT(!pAfter || pAfter->m_pCM == pCM);
  Init(box, stack, kFRESH_STAMP);
}

void ECollisionManager::CollideeInfo::Iter::Init(const EBox3& box, EMemStack& stack, uint32_t nStamp) {
  if (!m_pCM->m_bDisabled) {
    m_pCM->GetBucketsForQuery(box, m_aBuckets);
    m_nSeen = (unsigned)m_pCM->m_aInfo.Num();
    // One mark byte per info slot, taken from the caller's stack; that memory must stay in place
    // for as long as the walk is used.
    m_pSeen = stack.Push(m_nSeen ? m_nSeen : 1, 1);
  }
  // Raised for a disabled manager as well, because the destructor lowers it without asking.
  sg_iInhibitModification++;
  Reset(nStamp);
}

ECollisionManager::CollideeInfo::Iter::~Iter() { sg_iInhibitModification--; }

void ECollisionManager::CollideeInfo::Iter::Reset(uint32_t nStamp) {
  m_bSkipStamp = nStamp != kFRESH_STAMP;
  // A stamp passed in is used as it is; kFRESH_STAMP draws the next number from the manager.
  m_nStamp = m_bSkipStamp ? nStamp : ++m_pCM->m_nQueryStamp;
  if (m_nSeen) memset(m_pSeen, 0, m_nSeen);
  // The grid is frozen while both walks live, so both mark the same records.
  if (m_pAfter && m_nSeen) memcpy(m_pSeen, m_pAfter->m_pSeen, m_nSeen < m_pAfter->m_nSeen ? m_nSeen : m_pAfter->m_nSeen);
  m_iBucket = 0;
  m_iCurEntity = NULL_INDEX;
  // A disabled manager has no buckets: the walk is over before it starts.
  m_eState = m_pCM->m_bDisabled ? kFinished : kNotStarted;
  // Takes the first step at once, so after construction or Reset no separate Advance is needed
  // before looking at the walk.
  if (m_eState == kNotStarted) Advance();
}

void ECollisionManager::CollideeInfo::Iter::Advance() {
  if (m_eState == kFinished) return;
  if (m_eState == kNotStarted) {
    m_iBucket = 0;
    // Element 0 always exists, because every query list ends with at least bucket 0.
    m_iHead = m_aBuckets[0];
    m_iFrag = m_pCM->m_aFrag[m_iHead].iPrev;
    m_eState = kWalking;
  } else {
    m_iFrag = m_pCM->m_aFrag[m_iFrag].iPrev;
  }
  // m_iFrag may now equal m_iHead, when the bucket is empty or used up, so WalkOn has to settle
  // where the walk really stands.
  WalkOn([](const CollideeInfo&) { return false; });
}

void ECollisionManager::CollideeInfo::Iter::FilterEntity(EEntity* pEntity) {
  const EPhysics* pPhys = pEntity->GetPhysics();
  // An index from another manager would mark an unrelated slot here, so such entities are ignored.
  if (!pPhys || pEntity->GetCollisionManager() != m_pCM) return;
  const uint16_t i = pEntity->GetCollisionIndex();
  if (i == NULL_INDEX) return;
  Mark(i);
  // If the walk stands on the entity just filtered, it moves on, so the caller does not get it as
  // the current one.
  if (m_eState == kWalking && m_iCurEntity == i) Advance();
}

// Marks the current collidee without moving the walk. Call it only while the walk stands on one,
// since m_iCurEntity is used as an index unchecked and is NULL_INDEX after a reset.
ECollisionManager::CollideeInfo* ECollisionManager::CollideeInfo::Iter::FilterCurrent() {
  Mark(m_iCurEntity);
  return &m_pCM->m_aInfo[m_iCurEntity];
}

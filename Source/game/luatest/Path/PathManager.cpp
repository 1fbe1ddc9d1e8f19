/*
 * Owns the spline paths in a growable pool and hands them out as numeric handles with use counts.
 * A path starts with one use for its maker, each controller that takes it adds another, and the
 * record is deleted when the count falls to zero. Controllers also link themselves into an
 * intrusive list, which purge walks first so that none keeps a pointer to a path it is about to
 * delete. Handle lookups go through Find, so a stale number yields null or 0.
 */
#include "Path/PathManager.h"

#include "Path/SplineController.h"
#include "TWMath/Curve.h"
#include "TWUtil/ErrorManager.h"

namespace pathmanager {
const int kINITIAL_SLOTS = 32;
const int kBYTES_PER_SLOT = 60;
}  // namespace pathmanager

ESplineRef::ESplineRef() : m_pPath(new ESplinePath()), m_iRefCount(0), m_bFlag(false) {}

ESplineRef::~ESplineRef() {
  delete m_pPath;
  m_pPath = nullptr;
}

EPathManager* EPathManager::sm_pInstance = nullptr;

// The live record of a handle; null for 0, stale handles and handles that
// never came from the pool (scripts pass handles around as plain numbers).
ESplineRef* EPathManager::Find(unsigned dwHandle) const {
  // The index is checked against the allocated slots first, because a number made up by a script
  // could point past the end of the pool.
  if (dwHandle == 0 || EDataArray<ESplineRef>::GetIndexFromDataId(dwHandle) >= m_pSplinePaths->GetAllocCount())
    return nullptr;
  return m_pSplinePaths->ElementTryToGet(dwHandle);
}

EPathManager::EPathManager()
    : m_pSplinePaths(new EDataArray<ESplineRef>("SplinePaths", pathmanager::kINITIAL_SLOTS, kDATAARRAY_GROWABLE,
                                                kMEMTYPE_Pool)),
      m_iNumPaths(0), m_pFollowers(nullptr) {}

EPathManager::~EPathManager() {
  // Followers have to be let go while the pool still exists.
  purge();
  delete m_pSplinePaths;
  m_pSplinePaths = nullptr;
}

EPathManager* EPathManager::createPathManager() {
  if (!sm_pInstance) sm_pInstance = new EPathManager();
  return sm_pInstance;
}

bool EPathManager::destroyPathManager() {
  if (!sm_pInstance) return false;
  delete sm_pInstance;
  sm_pInstance = nullptr;
  return true;
}

unsigned EPathManager::getNewPath() {
  const EDataId id = m_pSplinePaths->ElementNew();
  ESplineRef* pRef = id ? m_pSplinePaths->ElementGet(id) : nullptr;
  if (!pRef) return 0;
  pRef->m_pPath->setHandle(id);
  // This first use belongs to the maker and is the one deletePathByReference gives back.
  pRef->m_iRefCount = 1;
  pRef->m_bFlag = false;
  m_iNumPaths++;
  return id;
}

ESplinePath* EPathManager::getPath(unsigned dwHandle) {
  // Only the pointer is returned here, so a caller that passed 0 gets the new handle from findPath
  // or from the path itself.
  if (dwHandle == 0) dwHandle = getNewPath();
  ESplineRef* pRef = Find(dwHandle);
  return pRef ? pRef->m_pPath : nullptr;
}

void EPathManager::referencePath(unsigned dwHandle) {
  ESplineRef* pRef = Find(dwHandle);
  if (pRef) pRef->m_iRefCount++;
}

unsigned EPathManager::findPath(const ESplinePath* pPath) const {
  if (!pPath) return 0;
  for (int i = 0; i <= m_pSplinePaths->GetHighestUsed(); i++) {
    const ESplineRef& r = (*m_pSplinePaths)[i];
    // Free slots lie between live ones, so the id is tested before the pointer is compared.
    if (r.m_id && r.m_pPath == pPath) return r.m_id;
  }
  return 0;
}

void EPathManager::releasePath(unsigned dwHandle) {
  EASSERT(m_pSplinePaths != NULL);
  ESplineRef* pRef = Find(dwHandle);
  if (!pRef) return;
  if (--pRef->m_iRefCount > 0) return;
  m_pSplinePaths->ElementDelete(pRef);
  m_iNumPaths--;
}

bool EPathManager::deletePathByReference(unsigned dwHandle) {
  ESplineRef* pRef = Find(dwHandle);
  if (!pRef) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Deleting unused path: 0x%x", dwHandle);
    return false;
  }
  if (pRef->m_bFlag) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Trying to delete an already deleted path: 0x%x", dwHandle);
    return false;
  }
  // Marked before the release, since the record may be gone afterwards. If controllers still hold
  // uses, the path lives on with the mark set, and a second delete is refused instead of taking a
  // use that belongs to one of them.
  pRef->m_bFlag = true;
  releasePath(dwHandle);
  return true;
}

bool EPathManager::isDeleted(unsigned dwHandle) const {
  const ESplineRef* pRef = Find(dwHandle);
  return pRef && pRef->m_bFlag;
}

int EPathManager::getRefCount(unsigned dwHandle) const {
  const ESplineRef* pRef = Find(dwHandle);
  return pRef ? pRef->m_iRefCount : 0;
}

void EPathManager::purge() {
  // Unlinking moves the list head on, which ends the loop. forgetPath then clears the controller's
  // pointer without giving back a use, as all the paths are deleted below whatever their counts.
  while (ESplineController* pController = m_pFollowers) {
    removeFollower(pController);
    pController->forgetPath();
  }
  for (int i = 0; i <= m_pSplinePaths->GetHighestUsed(); i++) {
    ESplineRef& r = (*m_pSplinePaths)[i];
    if (r.m_id) m_pSplinePaths->ElementDelete(&r);
  }
  m_iNumPaths = 0;
}

void EPathManager::addFollower(ESplineController* pController) {
  pController->m_pPrevFollower = nullptr;
  pController->m_pNextFollower = m_pFollowers;
  if (m_pFollowers) m_pFollowers->m_pPrevFollower = pController;
  m_pFollowers = pController;
}

void EPathManager::removeFollower(ESplineController* pController) {
  // With no previous link the controller is either the head or not listed at all, so removing one
  // twice does nothing.
  if (pController->m_pPrevFollower)
    pController->m_pPrevFollower->m_pNextFollower = pController->m_pNextFollower;
  else if (m_pFollowers == pController)
    m_pFollowers = pController->m_pNextFollower;
  else
    return;  // not on this manager's list
  if (pController->m_pNextFollower) pController->m_pNextFollower->m_pPrevFollower = pController->m_pPrevFollower;
  pController->m_pPrevFollower = pController->m_pNextFollower = nullptr;
}

int EPathManager::GetNumUses() const {
  int n = 0;
  if (!m_pSplinePaths) return 0;
  for (int i = 0; i <= m_pSplinePaths->GetHighestUsed(); ++i)
    if ((*m_pSplinePaths)[i].m_id) n += (*m_pSplinePaths)[i].m_iRefCount;
  return n;
}

int EPathManager::GetRefCountAt(int iSlot) const {
  if (!m_pSplinePaths || iSlot < 0 || iSlot > m_pSplinePaths->GetHighestUsed()) return 0;
  const ESplineRef& ref = (*m_pSplinePaths)[iSlot];
  return ref.m_id ? ref.m_iRefCount : 0;
}

int EPathManager::GetMemUsage() const {
  int n = 0;
  for (int i = 0; i <= m_pSplinePaths->GetHighestUsed(); i++) {
    const ESplineRef& r = (*m_pSplinePaths)[i];
    if (r.m_id) n += r.m_pPath->GetMemUsage();
  }
  // Every allocated slot counts, used or not: 32 slots add 1920 bytes even with no live path.
  return n + pathmanager::kBYTES_PER_SLOT * m_pSplinePaths->GetAllocCount();
}

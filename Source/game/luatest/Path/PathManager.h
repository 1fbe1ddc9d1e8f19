// The spline paths of the level, shared by the spline controllers that
// follow them and kept alive by use counts.
#pragma once

#include "TWUtil/DataArray.h"

class ESplinePath;
class ESplineController;

// One pooled path. The path itself lives on the heap so that it stays put
// while the pool grows (controllers keep pointers to it).
struct ESplineRef : EDataElement {
  ESplineRef();
  ~ESplineRef();
  ESplineRef(const ESplineRef&) = delete;
  ESplineRef& operator=(const ESplineRef&) = delete;

  ESplinePath* m_pPath;
  int m_iRefCount;
  // Set once the script that made the path has destroyed it.
  bool m_bFlag;
};

class EPathManager {
public:
  EPathManager();
  ~EPathManager();
  EPathManager(const EPathManager&) = delete;
  EPathManager& operator=(const EPathManager&) = delete;

  // The one manager of the application, made on the first call.
  static EPathManager* createPathManager();
  // Deletes it; false when there was none.
  static bool destroyPathManager();
  static EPathManager* Get() { return sm_pInstance; }

  // A new empty path used once; its handle, 0 when the pool gives none.
  unsigned getNewPath();
  // The path of a handle (null for a stale one); handle 0 makes a new path.
  ESplinePath* getPath(unsigned dwHandle);
  void referencePath(unsigned dwHandle);
  // The handle of a pooled path, 0 when the pool does not hold it.
  unsigned findPath(const ESplinePath* pPath) const;
  // Drops one use; the path goes with its last use.
  void releasePath(unsigned dwHandle);
  int getRefCount(unsigned dwHandle) const;
  // The script's DestroyPath: marks the path deleted and drops the use it
  // was made with. False (traced) for a path already marked or no path.
  bool deletePathByReference(unsigned dwHandle);
  bool isDeleted(unsigned dwHandle) const;
  int GetNumPaths() const { return m_iNumPaths; }
  // Uses of every live path together.
  int GetNumUses() const;
  // The use count of the pool slot, 0 for a free or missing slot.
  int GetRefCountAt(int iSlot) const;
  // Bytes held: every live path plus the bookkeeping of each pool slot.
  int GetMemUsage() const;
  int GetPoolCapacity() const { return m_pSplinePaths ? m_pSplinePaths->GetAllocCount() : 0; }

  // Deletes every path (the level's paths go when it unloads). Controllers
  // still following one are left following none.
  void purge();

  // The controllers that follow a pooled path, so a purge can let them go.
  void addFollower(ESplineController* pController);
  void removeFollower(ESplineController* pController);

private:
  ESplineRef* Find(unsigned dwHandle) const;

  EDataArray<ESplineRef>* m_pSplinePaths;
  int m_iNumPaths;
  ESplineController* m_pFollowers;
  static EPathManager* sm_pInstance;
};

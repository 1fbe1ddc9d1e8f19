// The mesh cache, its purges and the mesh packs.
#include "VERirezo/MeshManager.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Game/AppLevel.h"
#include "Game/AppWorld.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/SceneRecord.h"

// Keeps meshes in a hash table under normalised file names and hands out instances made by
// Instantiate. Single loads and pack entries both take their keys from MakeKey, so a mesh that
// came in with a pack is found by a later LoadMesh of the same file. Reading itself is done by the
// running level's domain, or by a temporary one when there is none. UnloadMesh gives instances
// back, while cached originals stay until PurgeCache. Meshes of placed entities sit in a separate
// array that the same purge empties.
EMeshManager* EMeshManager::sm_pInstance = nullptr;

namespace meshmanager {

// Indexed by DATATYPE, so the order must follow the enum.
const char* const kCATEGORY_NAMES[5] = {"kDATATYPE_UNKNOWN", "kDATATYPE_COMMON", "kDATATYPE_LEVEL_WORLD",
                                        "kDATATYPE_LEVEL_CHARACTER", "kDATATYPE_LEVEL_MISC"};

// The category is stored on the model, so the mesh must already have one.
int CategoryOf(EMesh* pMesh) { return pMesh->GetModel()->m_eDataType; }

const char* CategoryName(int eType) { return eType >= 0 && eType < 5 ? kCATEGORY_NAMES[eType] : "?"; }

// szFormat must hold two %s, first for the mesh name and then for the level name. Without a script
// machine the message becomes a warning and the caller carries on.
void HardBreakf(const char* szFormat, const char* szName) {
  char szMessage[1024];
  snprintf(szMessage, sizeof(szMessage), szFormat, szName, AppLevel() ? AppLevel()->GetFullCurrentLevelName() : "");
  if (EScriptVM::m_spScriptVM) EScriptVM::m_spScriptVM->HardBreak(szMessage, nullptr);
  else g_ErrorManager.TraceMessagef(TT_Warning, "%s", szMessage);
}

}  // namespace meshmanager

EMeshManager::EMeshManager() : m_Cache(kMEMTYPE_Misc), m_aEntityMeshes(kMEMTYPE_Misc) {}

EMeshManager::~EMeshManager() { PurgeCache(true); }

// Also fails when an earlier Get has already created the manager.
bool EMeshManager::Initialize() {
  if (sm_pInstance) return false;
  sm_pInstance = new EMeshManager();
  return true;
}

// The destructor purges everything, and sm_pInstance stays set until that is done, so code run by
// the mesh deletions can still reach the manager.
void EMeshManager::Destroy() {
  delete sm_pInstance;
  sm_pInstance = nullptr;
}

EMeshManager* EMeshManager::Get() {
  if (!sm_pInstance) sm_pInstance = new EMeshManager();
  return sm_pInstance;
}

// Without a full path the name is used as given: "Meshes\Rock.MSH" then becomes "meshes/rock.msh".
// iKeySize must be at least 1, because the closing zero is written in every case.
void EMeshManager::MakeKey(const char* szName, char* szKey, int iKeySize) {
  const int iSize = iKeySize < kKEY_SIZE ? iKeySize : (int)kKEY_SIZE;
  const char* szFull = gFile->GetFullPath(szName, kFILELOC_AsGiven);
  if (!szFull) szFull = szName;
  int i = 0;
  for (; szFull[i] && i < iSize - 1; ++i) {
    const char c = szFull[i] == '\\' ? '/' : szFull[i];
    szKey[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
  }
  szKey[i] = 0;
}

// The temporary domain dies on return, while the mesh it loaded lives on in the cache.
EMesh* EMeshManager::LoadFromFile(const char* szKey, int eType) {
  EDomain* pLevel = AppWorld() ? AppWorld()->m_pLevelDomain : nullptr;
  if (pLevel) return pLevel->LoadSingleMesh(szKey, eType);
  EDomain temp(nullptr, nullptr);
  return temp.LoadSingleMesh(szKey, eType);
}

EMesh* EMeshManager::LoadMesh(const char* szName, DATATYPE eType) {
  char szKey[kKEY_SIZE];
  MakeKey(szName, szKey, sizeof(szKey));
  // A hit ignores eType: the mesh keeps the category it was first loaded with.
  if (EMesh* pCached = m_Cache.Find(szKey, nullptr)) return static_cast<EMesh*>(pCached->Instantiate());
  // With production loading on and the level in state 3, a cache miss is an error and nothing is
  // read from disk.
  if (AppLevel() && AppLevel()->GetPrefs().m_bProductionLoading && AppLevel()->GetLevelLoadedState() == 3) {
    meshmanager::HardBreakf("Mesh preload error: '%s' <%s>", szName);
    return nullptr;
  }
  // A common mesh asked for after startup is still loaded, but as level data, so the next level
  // purge frees it instead of keeping it.
  if (eType == kDATATYPE_COMMON && AppLevel() && AppLevel()->StartUpComplete()) {
    meshmanager::HardBreakf("Cannot load common mesh after startup complete: '%s' <%s>", szName);
    eType = kDATATYPE_LEVEL_MISC;
  }
  EMesh* pMesh = LoadFromFile(szKey, eType);
  if (!pMesh) return nullptr;
  // The table holds the original itself; the caller gets what Instantiate returns and gives that
  // back through UnloadMesh.
  m_Cache.Set(szKey, pMesh);
  return static_cast<EMesh*>(pMesh->Instantiate());
}

bool EMeshManager::PreloadMesh(const char* szName, DATATYPE eType) {
  char szKey[kKEY_SIZE];
  MakeKey(szName, szKey, sizeof(szKey));
  if (m_Cache.Find(szKey, nullptr)) return true;
  EMesh* pInstance = LoadMesh(szKey, eType);
  if (!pInstance) return false;
  // Loading took an instance that nobody will use, so it is given back at once. The original
  // remains in the cache for the first real user.
  UnloadMesh(pInstance);
  return true;
}

// Compares pointers over the whole table, since a mesh is not looked up by key here. UnloadMesh
// asks this last, after the cheap tests have ruled out meshes with content.
bool EMeshManager::IsCached(const EMesh* pMesh) {
  for (EHashIter<EMesh*> it(m_Cache); it; ++it) {
    if (*it == pMesh) return true;
  }
  return false;
}

void EMeshManager::UnloadMesh(EMesh* pMesh) {
  if (!pMesh) return;
  // An empty mesh of GetEmptyMesh goes at once; a cached mesh never does.
  if (pMesh->IsOriginal() && !pMesh->GetNumMeshFrags() && !pMesh->GetNumChildren() && !pMesh->GetNumLights() &&
      !pMesh->GetCollisionTree() && !pMesh->GetModel()->GetNumTriggers() && !IsCached(pMesh)) {
    delete pMesh;
    return;
  }
  // The use is dropped first. An original then stays for the cache and an entity mesh for the
  // purge, so that neither is deleted twice; other instances go now.
  pMesh->DestroyInstance();
  if (!pMesh->IsOriginal() && !pMesh->IsEntityMesh()) delete pMesh;
}

// The mesh enters neither the cache nor the entity array, so no purge frees it and the caller must
// hand it to UnloadMesh.
EMesh* EMeshManager::GetEmptyMesh(EMeshEntity* pEntity) {
  EMesh* pMesh = new EMesh();
  pMesh->SetOwner(pEntity);
  return pMesh;
}

// Takes ownership: from here on PurgeCache deletes the mesh.
void EMeshManager::RegisterEntityMesh(EMesh* pMesh) {
  m_aEntityMeshes.AddData(pMesh);
  pMesh->MarkNonCached();
}

void EMeshManager::PurgeCache(bool bAll) {
  for (EHashIter<EMesh*> it(m_Cache); it;) {
    EMesh* pMesh = *it;
    const int eType = meshmanager::CategoryOf(pMesh);
    bool bDelete = false;
    // A level mesh goes even when still in use, with a warning: category 3 with one reference is
    // deleted, category 0 with one reference stays, and category 1 stays whatever its count.
    if (bAll || (eType != kDATATYPE_UNKNOWN && eType != kDATATYPE_COMMON)) {
      if (pMesh->GetRefCount() != 0 && !bAll)
        g_ErrorManager.TraceMessagef(TT_Warning, "Deleting a level mesh with a non-zero reference count: %s",
                                     pMesh->GetName());
      bDelete = true;
    } else if (eType == kDATATYPE_UNKNOWN && pMesh->GetRefCount() == 0) {
      bDelete = true;
    }
    if (bDelete) {
      // Removing the entry moves the iterator to the next one, so only the branch that keeps a
      // mesh steps it. The entry leaves the table before its mesh is deleted.
      it.remove_cur();
      delete pMesh;
    } else {
      ++it;
    }
  }
  // Entity meshes go in both kinds of purge, whatever their reference counts.
  for (int i = 0; i < m_aEntityMeshes.Num(); ++i) delete m_aEntityMeshes[i];
  m_aEntityMeshes.Empty();
}

void EMeshManager::ReadPackFile(const char* szLevelName) {
  char szPath[4096];
  snprintf(szPath, sizeof(szPath), "levels/packfiles/%s.mpf", szLevelName);
  EFile* pFile = gFile->Open(szPath, FILE_READ, kFILELOC_Default);
  if (!pFile) {
    g_ErrorManager.TraceMessagef(TT_Developer4, "Could not open mesh packfile '%s'", szLevelName);
    return;
  }
  g_ErrorManager.TraceMessagef(TT_Developer4, "Loading mesh packfile '%s'", szLevelName);
  EFileReader reader(pFile, kAUTOCLOSE_Yes);
  ReadPackFile(reader);
}

void EMeshManager::ReadPackFile(EStream& s) {
  uint32_t dwHeader = 0;
  s << dwHeader;
  if (dwHeader != 0x4B41504D) SCENE_RECORD_REFUSE("dwHeader == 'KAPM'");
  uint16_t nEntries = 0;
  s << nEntries;
  EArray<uint8_t> aData(kMEMTYPE_Misc);
  for (unsigned i = 0; i < nEntries && !s.Err(); ++i) {
    char szName[4096];
    s.StreamString_2b(szName, sizeof(szName));
    uint16_t uCategory = 0;
    uint32_t uSize = 0;
    s << uCategory << uSize;
    const unsigned uBytes = s.BoundLength(uSize);
    if (s.Err()) break;
    char szKey[kKEY_SIZE];
    MakeKey(szName, szKey, sizeof(szKey));
    // The first mesh under a key wins. A repeated entry is passed over by its size, which leaves
    // the stream at the next entry and the cached mesh with its users.
    if (m_Cache.Find(szKey, nullptr)) {
      s.Stream(nullptr, uBytes);
      continue;
    }
    // The entry is read whole first, so that a refused mesh is skipped by
    // its size and the next entry starts in step.
    aData.GrowTo((int)uBytes, true);
    // An empty entry has no first element to point at, so it is neither read nor indexed.
    if (uBytes) s.Read(&aData[0], 1, uBytes);
    ENamedMemReader reader(uBytes ? &aData[0] : nullptr, uBytes, szName);
    EDomain* pLevel = AppWorld() ? AppWorld()->m_pLevelDomain : nullptr;
    EDomain temp(nullptr, nullptr);
    EMesh* pMesh = (pLevel ? pLevel : &temp)->LoadSingleMesh(reader, uCategory);
    if (!pMesh) {
      SCENE_RECORD_REFUSE("pOriginalMesh");
      continue;
    }
    // No instance is taken here, so the mesh waits in the cache until a LoadMesh asks for it.
    m_Cache.Set(szKey, pMesh);
  }
}

void EMeshManager::DumpDebugInfo() {
  g_ErrorManager.TraceMessagef(TT_Developer4, "Dumping Mesh Manager Info");
  g_ErrorManager.TraceMessagef(TT_Developer4, "-------------------------");
  for (EHashIter<EMesh*> it(m_Cache); it; ++it) {
    const int eType = meshmanager::CategoryOf(*it);
    g_ErrorManager.TraceMessagef(TT_Developer4, "%i : %i : %s : '%s'", (*it)->GetRefCount(), eType,
                                 meshmanager::CategoryName(eType), it.key());
  }
  g_ErrorManager.TraceMessagef(TT_Developer4, "----------------------------");
  g_ErrorManager.TraceMessagef(TT_Developer4, "All Done :)");
}

void EMeshManager::DebugDumpCollisionMem() {
  for (EHashIter<EMesh*> it(m_Cache); it; ++it) {
    EMesh* pMesh = *it;
    const ECollisionTree* pTree = pMesh ? pMesh->GetCollisionTree() : nullptr;
    if (!pTree) continue;
    const char* szName = pMesh->GetModel() && pMesh->GetModel()->GetName() ? pMesh->GetModel()->GetName() : "";
    // Cuts at the last backslash, so "props\rock.msh" is listed as "rock.msh".
    const char* szSlash = strrchr(szName, '\\');
    pTree->DebugDumpMem(szSlash ? szSlash + 1 : szName);
  }
}

void EMeshManager::Debug_ShowUnusedMeshes() {
  g_ErrorManager.TraceMessagef(TT_Developer4, "Unused meshes:");
  for (EHashIter<EMesh*> it(m_Cache); it; ++it) {
    EMesh* pMesh = *it;
    if (pMesh->GetRefCount() >= 1) continue;
    // A mesh that is not its own top mesh is listed with the name of that top mesh.
    EMesh* pTop = pMesh->GetTopMesh();
    if (pTop == pMesh)
      g_ErrorManager.TraceMessagef(TT_Developer4, "  %s", pMesh->GetName());
    else
      g_ErrorManager.TraceMessagef(TT_Developer4, "  %s (from %s)", pMesh->GetName(), pTop->GetName());
  }
}

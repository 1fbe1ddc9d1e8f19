// Scene files: header, texture table, root domain, navigation meshes,
// visibility data and runtime references; the scene manager.
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/MemType.h"
#include "TWUtil/String.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/SceneRecord.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/Visibility.h"

// The name is duplicated into pooled memory, so the reference keeps its own copy while it waits in
// the queue. The domain is only pointed at, not owned.
SceneRuntimeReference::SceneRuntimeReference(EDomain* pDomain, const char* szFile)
    : m_pDomain(pDomain), m_szFile(StringDuplicatePooled(szFile, kMEMTYPE_String)) {}

// The memory type must match the one the constructor duplicated the name with.
SceneRuntimeReference::~SceneRuntimeReference() { StringFreePooled(m_szFile, kMEMTYPE_String); }

EScene::EScene()
    : m_pSceneManager(nullptr),
      m_dwSceneFlags(0),
      m_pVisibilityTree(nullptr),
      m_bLoadingReferences(false),
      m_bReferencesInline(false),
      m_pRootDomain(nullptr),
      m_pActiveDomain(nullptr),
      m_iLoadDepth(0),
      m_pSettings(new ESceneSettings()) {
  // Built in the body because the domain receives this scene: by now the settings, the list and
  // the null pointers are in place.
  m_pRootDomain = new EDomain(this, nullptr);
  m_pActiveDomain = m_pRootDomain;
}

// The list holds plain pointers, so pending references are deleted by hand, before the domains
// they point at.
EScene::~EScene() {
  while (!m_lRuntimeReferences.IsEmpty()) delete m_lRuntimeReferences.RemoveTail();
  delete m_pRootDomain;
  m_pRootDomain = nullptr;
  m_pActiveDomain = nullptr;
  delete m_pVisibilityTree;
  m_pVisibilityTree = nullptr;
  delete m_pNavMesh;
  m_pNavMesh = nullptr;
  delete m_pSettings;
  m_pSettings = nullptr;
}

// Keeps the domains, the pending references and the settings object itself. The nulled pointers
// matter: a later load installs a visibility tree or an ownerless navigation mesh only where none
// is held.
void EScene::Reset() {
  delete m_pVisibilityTree;
  m_pVisibilityTree = nullptr;
  delete m_pNavMesh;
  m_pNavMesh = nullptr;
  m_dwSceneFlags = 0;
  m_pSettings->Reset();
}

void EScene::Update(float fRealMs, float fSimMs) { m_pSettings->Update(fRealMs, fSimMs); }

void EScene::AddRuntimeReferenceToList(EDomain* pDomain, const char* szFile) {
  SceneRuntimeReference* pRef = new SceneRuntimeReference(pDomain, szFile);
  // References queued while a record outside the drain loop is read get 0. Those queued during the
  // loop get one more than the reference being loaded, so a file named by a generation 2 reference
  // becomes generation 3.
  pRef->m_iGeneration = m_bLoadingReferences ? m_iReferenceGeneration + 1 : 0;
  m_lRuntimeReferences.AddTail(pRef);
}

// Matches the exact domain only; references of domains below pOld keep their target.
void EScene::SwapDomainsInRuntimeReferences(EDomain* pOld, EDomain* pNew) {
  for (POSITION pos = m_lRuntimeReferences.GetHeadPosition(); pos;) {
    SceneRuntimeReference* pRef = m_lRuntimeReferences.GetNext(pos);
    if (pRef->GetReferencingDomain() == pOld) pRef->SetReferencingDomain(pNew);
  }
}

void EScene::RemoveRuntimeReferences(EDomain* pDomain) {
  for (POSITION pos = m_lRuntimeReferences.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the element is removed, so the walk never continues from a
    // deleted position. References without a domain are left alone.
    POSITION cur = pos;
    SceneRuntimeReference* pRef = m_lRuntimeReferences.GetNext(pos);
    if (pRef->GetReferencingDomain() && pRef->GetReferencingDomain()->IsChildOf(pDomain)) {
      m_lRuntimeReferences.RemoveAt(cur);
      delete pRef;
    }
  }
}

EMesh* EScene::FindMesh(const char* szName) { return m_pRootDomain->FindMesh(szName); }

EMesh* EScene::GetFirstCollisionMesh() const {
  // Without an active domain, or with one that has no children, there is no level geometry to
  // search. Later children are not tried when the first has no match.
  if (!m_pActiveDomain || m_pActiveDomain->GetChildDomains().IsEmpty()) return nullptr;
  const EList<EDomain*>& children = m_pActiveDomain->GetChildDomains();
  EDomain* pFirst = children.GetAt(children.GetHeadPosition());
  const EList<EMesh*>& meshes = pFirst->GetMeshes();
  for (POSITION pos = meshes.GetHeadPosition(); pos;) {
    EMesh* pMesh = meshes.GetNext(pos);
    if (pMesh->GetActive() && pMesh->GetCollisionTree()) return pMesh;
  }
  return nullptr;
}

ENavMesh* EScene::GetNavMesh() {
  EMesh* pMesh = GetFirstCollisionMesh();
  ENavMesh* pNav = pMesh ? pMesh->GetNavMesh() : nullptr;
  return pNav ? pNav : m_pNavMesh;
}

// Takes ownership either way: after false the pointer is already deleted and the caller must not
// touch it.
bool EScene::AdoptNavMesh(ENavMesh* pNavMesh) {
  if (m_pNavMesh) {
    delete pNavMesh;
    return false;
  }
  m_pNavMesh = pNavMesh;
  // No mesh of its own: its triangles come from the scene's first
  // collision mesh (ENavMesh::GetCollisionTri).
  m_pNavMesh->SetMesh(nullptr);
  return true;
}

bool EScene::LoadSceneInto(EDomain* pDomain, const char* szFile, bool bNonScene, int eDataType) {
  EFile* pFile = gFile->Open(szFile, FILE_READ, kFILELOC_Default);
  if (!pFile) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Unable to open scene <%s>", szFile);
    return false;
  }
  // The reader closes the file when it leaves scope. That is after the nested call has drained the
  // runtime references, so inline references can still read from this stream.
  EFileReader reader(pFile, kAUTOCLOSE_Yes);
  return LoadSceneInto(pDomain, reader, bNonScene, eDataType);
}

// Types outside 1 to 4 contribute no type bits. Type 3 with a = 1 and b = 1 gives 0x30000 | 0x2 =
// 0x30002; type 1 with a = 0 and b = 0 gives 0x10001 | 0x10 = 0x10011.
unsigned SceneTextureFlags(int eDataType, uint8_t a, uint8_t b) {
  unsigned uFlags = 0;
  if (eDataType == 1) uFlags = 0x10001;
  else if (eDataType >= 2 && eDataType <= 4) uFlags = (unsigned)eDataType << 16;
  if (a != 0) uFlags |= 0x2;
  if (b != 1) uFlags |= 0x10;
  return uFlags;
}

namespace scenefile {

// The header, textures, root domain, navigation meshes and visibility data
// of one scene record.
bool ReadSceneRecord(EScene& scene, EDomain* pDomain, EStream& s, bool bNonScene, int eDataType,
                     uint32_t& dwSceneFlags, EVisibilityTree*& pTree) {
  uint32_t dwMagic = 0;
  s << dwMagic;
  if (dwMagic != SceneTag('V', 'O', 'R', 'P')) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Not a scene file: %s", SceneStreamName(s));
    return false;
  }
  uint32_t uVersion = 0;
  s << uVersion;
  s.SetVersion(uVersion);
  if (uVersion < kSCENE_VERSION_MIN || uVersion > kSCENE_VERSION_MAX) {
    char szMessage[512];
    snprintf(szMessage, sizeof(szMessage), "%s: unsupported plb version %#04x (require %#04x - %#04x)",
             SceneStreamName(s), uVersion, (unsigned)kSCENE_VERSION_MIN, (unsigned)kSCENE_VERSION_MAX);
    if (EScriptVM::m_spScriptVM) EScriptVM::m_spScriptVM->HardBreak(szMessage, nullptr);
    g_ErrorManager.TraceMessagef(TT_Warning, "%s", szMessage);
    return false;
  }
  uint32_t dwFlags = 0;
  s.Read(&dwFlags, 1, 4);
  if (dwFlags) {
    // The first non-zero flags stay with the scene until Reset. The local dwFlags still decides
    // below whether this record carries visibility data.
    if (dwSceneFlags)
      g_ErrorManager.TraceMessagef(TT_Warning, "Non-scene meshes shouldn't contain scene flags, skipping over: %s",
                                   SceneStreamName(s));
    else
      dwSceneFlags = dwFlags;
  }

  uint32_t nTextures = 0;
  s << nTextures;
  // Checked before the loop so that a failed read does not supply the texture count.
  if (s.Err()) return false;
  EArray<unsigned> aTextureIds;
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  for (uint32_t i = 0; i < nTextures; ++i) {
    char szName[4096];
    s.StreamString_4b(szName, sizeof(szName));
    uint8_t a = 0, b = 0;
    s << a << b;
    if (s.Err()) return false;
    unsigned uId = 0;
    if (pTextures) {
      pTextures->CheckTrapTextureString(szName, SceneStreamName(s));
      uId = pTextures->AddTexture(szName, SceneTextureFlags(eDataType, a, b), nullptr);
    }
    // An id is added even without a texture manager (then 0), so positions in the array keep
    // matching the file's texture table.
    aTextureIds.AddData(uId);
  }

  // Taken before the read, because the domain may already hold meshes. With 3 present, the first
  // new one is at index 3, and if none was added no index matches and pFirst stays null.
  const int nMeshesBefore = pDomain->GetMeshes().GetCount();
  if (!pDomain->Read(s, uVersion, aTextureIds, bNonScene, eDataType)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Failed to load root domain: %s", SceneStreamName(s));
    return false;
  }

  int32_t nNav = 0;
  s << nNav;
  if (nNav) {
    // The navigation mesh belongs to the first mesh this load added.
    EMesh* pFirst = nullptr;
    int i = 0;
    const EList<EMesh*>& meshes = pDomain->GetMeshes();
    for (POSITION pos = meshes.GetHeadPosition(); pos; ++i) {
      EMesh* pMesh = meshes.GetNext(pos);
      if (i == nMeshesBefore) pFirst = pMesh;
    }
    ENavMesh* pNav = new ENavMesh();
    // A failed read leaves the mesh owned by nobody, so it is deleted here; on success it passes
    // to pFirst or to the scene.
    if (!pNav->Read(s, uVersion, (unsigned)nNav)) {
      delete pNav;
      return false;
    }
    if (pFirst) {
      pFirst->SetNavMesh(pNav);
    } else if (!scene.AdoptNavMesh(pNav)) {
      // A file whose root record added no mesh: the scene keeps the
      // first such navigation mesh.
      g_ErrorManager.TraceMessagef(TT_Warning, "A second navigation mesh without a mesh, skipping over: %s",
                                   SceneStreamName(s));
    }
  }

  if (dwFlags & kSCENEFLAG_Visibility) {
    EVisibilityTree* pNew = new EVisibilityTree();
    // Read even when the scene already has a tree, so that the stream moves past the data; the new
    // tree is then dropped.
    const bool bRead = pNew->Read(s);
    if (pTree) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Non-scene meshes shouldn't contain PVS data, skipping over: %s",
                                   SceneStreamName(s));
      delete pNew;
    } else if (bRead) {
      pTree = pNew;
    } else {
      // A tree that fails to read is discarded without failing the load.
      delete pNew;
    }
  }
  return true;
}

}  // namespace scenefile

bool EScene::LoadSceneInto(EDomain* pDomain, EStream& s, bool bNonScene, int eDataType) {
  // Counts nested loads on this scene. Only the outermost one drains the queue; a load started
  // from inside the loop below just appends its references to it.
  ++m_iLoadDepth;
  const bool bWasLoadingReferences = m_bLoadingReferences;
  const bool bResult =
      scenefile::ReadSceneRecord(*this, pDomain, s, bNonScene, eDataType, m_dwSceneFlags, m_pVisibilityTree);

  if (m_iLoadDepth == 1 && !bWasLoadingReferences) {
    m_bLoadingReferences = true;
    // References that these loads add are appended and taken in this pass.
    while (!m_lRuntimeReferences.IsEmpty()) {
      // Taken off the list before loading, so that RemoveRuntimeReferences cannot delete it while
      // it is in use here.
      SceneRuntimeReference* pRef = m_lRuntimeReferences.RemoveHead();
      EDomain* pTarget = pRef->GetReferencingDomain();
      // A file naming itself is loaded as generations 0 to 63; the reference with generation 64 is
      // reported and dropped, which ends the chain.
      if (pRef->m_iGeneration >= kMAX_REFERENCE_GENERATIONS) {
        g_ErrorManager.TraceMessagef(TT_Warning, "Runtime reference %s nested too deep (a file naming itself?): skipped",
                                     pRef->GetFilename() ? pRef->GetFilename() : "(inline)");
        delete pRef;
        continue;
      }
      // Must be set before the load, since AddRuntimeReferenceToList derives the generation of new
      // references from it.
      m_iReferenceGeneration = pRef->m_iGeneration;
      // Inline references are consumed from the stream in queue order, so the records must follow
      // one another in the order they were named.
      if (m_bReferencesInline)
        pTarget->LoadDomain(s, eDataType);
      else
        pTarget->LoadDomain(pRef->GetFilename(), eDataType);
      delete pRef;
    }
    m_bLoadingReferences = false;
    m_iReferenceGeneration = 0;
  }
  --m_iLoadDepth;
  // Tells only how this record fared. Its references are loaded even when it failed, and their
  // failures do not change the result.
  return bResult;
}

void EScene::RequestRender(int iRenderMode, int iChannel) {
  if (!AppCameras()) return;
  // Channel 0 selects no particular channel and passes null.
  AppCameras()->SetRenderChannel(iChannel ? &AppCameras()->GetCameraChannel(iChannel) : nullptr);
  AppRenderState()->m_iRenderMode = iRenderMode;
  // Sky-box requests are marked: they are tested relative to the camera.
  if (AppWorld()->m_pSkyBoxDomain && AppDebugHooks()->ShowSkyBox) {
    // The render space is shared state, so it must be set before the requests it applies to, and
    // set again for the active domain below.
    AppRenderState()->m_iRenderSpace = EAppRenderState::kRENDERSPACE_SKYBOX;
    AppWorld()->m_pSkyBoxDomain->RequestRender(true);
  }
  if (m_pActiveDomain) {
    AppRenderState()->m_iRenderSpace = EAppRenderState::kRENDERSPACE_ACTIVE;
    m_pActiveDomain->RequestRender(true);
  }
  if (m_pVisibilityTree && AppDebugHooks()->ShowVisibilityTree) m_pVisibilityTree->RequestRender();
  // Clears the channel so that it does not carry over to requests made after this view.
  AppCameras()->SetRenderChannel(nullptr);
}

// A manager starts with one scene, already current, so the accessors have a root and an active
// domain from the start.
ESceneManager::ESceneManager() : m_pCurrentScene(nullptr) {
  EScene* pScene = new EScene();
  pScene->SetSceneManager(this);
  m_SceneList.AddTail(pScene);
  m_pCurrentScene = pScene;
}

ESceneManager::~ESceneManager() {
  while (!m_SceneList.IsEmpty()) delete m_SceneList.RemoveTail();
  m_pCurrentScene = nullptr;
  // The managers or the texture manager may be absent by this time, so both are tested.
  if (AppManagers() && AppManagers()->GetGameTextureManager()) AppManagers()->GetGameTextureManager()->PurgeTextures(false);
}

void ESceneManager::SetCurrentScene(EScene* pScene) {
  // The scene must already be in the manager's list, which is what owns it. The previous scene
  // stays in the list.
  EASSERT(m_SceneList.Find(pScene));
  m_pCurrentScene = pScene;
}

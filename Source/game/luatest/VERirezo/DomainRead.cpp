// Domain records: meshes, init data, placed objects and runtime
// references; single-mesh files; searches, bounds and render requests.
#include <strings.h>

#include <cstring>

#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/DebugScreen.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Matrix.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/MemType.h"
#include "TWUtil/String.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityInitData.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/FreezeManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Model.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneRecord.h"

// One decoded entry of the 'SCRP' block. It has no destructor and is copied by value into Read's
// array, so the copies share the string pointers; Read releases the array's entries once and never
// its local one.
struct EDomain::Placement {
  char* m_szName = nullptr;
  char* m_szClass = nullptr;
  char* m_szEditVars = nullptr;
  EVec3 m_vPosition;
  EVec3 m_vRotation;  // degrees
  EVec3 m_vScale;
  // Index into the record's meshes, as m_iInitialData is into its init data. Negative values mean
  // none.
  int32_t m_iInitialMesh = -1;
  int32_t m_iInitialData = -1;
  uint32_t m_dwFlags = 0;
  void Release() {
    StringFreePooled(m_szName, kMEMTYPE_String);
    StringFreePooled(m_szClass, kMEMTYPE_String);
    StringFreePooled(m_szEditVars, kMEMTYPE_String);
    m_szName = m_szClass = m_szEditVars = nullptr;
  }
};

namespace domainrecord {

const char* const kFIGMENT_CLASS = "global.collectibles.Figment";
// Deepest chain of child domains a record may hold.
const int kMAX_DEPTH = 64;
// Number of Read calls now nested, shared by all domains.
int s_iDepth = 0;

// Counts one Read call for as long as it lives, so that each early return in Read also lowers the
// count.
struct DepthGuard {
  DepthGuard() { ++s_iDepth; }
  ~DepthGuard() { --s_iDepth; }
};

// Reads one block tag. A stream error gives false without a refusal message; a readable but
// different tag is refused under the text szCheck.
bool ReadTag(EStream& s, uint32_t dwWanted, const char* szCheck) {
  uint32_t dwTag = 0;
  s << dwTag;
  if (s.Err()) return false;
  return dwTag == dwWanted || SCENE_RECORD_REFUSE(szCheck);
}

// Decides whether a placement goes to the freeze manager instead of being created now. The flag
// alone is enough; otherwise the class decides. A figment whose edit vars contain "splineName = '"
// is created at once, while one with other edit vars or none is frozen.
bool IsFrozenPlacement(uint32_t dwFlags, const char* szClass, const char* szEditVars) {
  if (dwFlags & kSCRIPT_FROZEN) return true;
  if (!szClass) return false;
  if (strcmp(szClass, "global.props.GIO") == 0) return true;
  return strcmp(szClass, kFIGMENT_CLASS) == 0 && !(szEditVars && strstr(szEditVars, "splineName = '"));
}

// Slots claimed by a placement are null by then, so this deletes only the meshes that no entity
// has taken over.
void DeleteMeshes(EArray<EMesh*>& aMeshes) {
  for (int i = 0; i < aMeshes.Num(); ++i) delete aMeshes[i];
  aMeshes.Empty();
}

}  // namespace domainrecord

// Works strictly forward through the stream, so each block must be consumed even when its values
// are not wanted. Placements are all read before the first object is made, because objects claim
// meshes and init data by index. A failure up to step 6 adds no mesh to the domain's list; one in
// step 8 leaves the own meshes and the children already linked in place.
bool EDomain::Read(EStream& s, unsigned uVersion, const EArray<unsigned>& aTextureIds, bool bNonScene,
                   int eDataType) {
  if (s.GetVersion() != uVersion) return SCENE_RECORD_REFUSE("fInput.GetVersion() == nVer");
  domainrecord::DepthGuard depth;
  // The guard has already counted this call. An outermost record runs at depth 1, so a chain of 64
  // records passes, the outermost included, and the 65th is refused before anything of it is read.
  if (domainrecord::s_iDepth > domainrecord::kMAX_DEPTH) return SCENE_RECORD_REFUSE("iDepth <= kMAX_DEPTH");
  // 1: name and bounds, taken only by an unnamed domain.
  char szName[4096];
  s.StreamString_4b(szName, sizeof(szName));
  EBox3 bounds;
  s << bounds.vMin << bounds.vMax;
  if (s.Err()) return false;
  if (!m_szName) {
    SetName(szName[0] ? szName : nullptr);
    m_Bounds = bounds;
  }

  // 2: meshes, each with its placement values.
  if (!domainrecord::ReadTag(s, SceneTag('M', 'E', 'S', 'H'), "dwTag == ('MESH')")) return false;
  int32_t nMeshes = 0;
  s << nMeshes;
  if (s.Err() || nMeshes < 0) return false;
  EArray<EMesh*> aMeshes;
  for (int32_t i = 0; i < nMeshes; ++i) {
    EMesh* pMesh = new EMesh();
    // The placement values come with each mesh in the stream but are not used here, so they are
    // released whether or not the mesh was read.
    _EEntityMeshInfo info;
    const bool bRead = pMesh->Read(s, uVersion, aTextureIds, &info, eDataType);
    info.Release();
    // The failed mesh is not in the array yet and has to be deleted separately.
    if (!bRead) {
      delete pMesh;
      domainrecord::DeleteMeshes(aMeshes);
      return false;
    }
    aMeshes.AddData(pMesh);
  }

  // 3: init data.
  bool bOk = domainrecord::ReadTag(s, SceneTag('E', 'D', 'A', 'T'), "dwTag == ('EDAT')");
  // From here on failures are gathered in bOk instead of returned, so that the placements'
  // strings, the init data and the unclaimed meshes are freed at the shared points below.
  uint32_t nInitData = 0;
  if (bOk) s << nInitData;
  for (uint32_t i = 0; bOk && i < nInitData; ++i) {
    EEntityInitData* pData = new EEntityInitData();
    uint32_t nBytes = 0;
    s << pData->m_dwTag << nBytes;
    nBytes = s.BoundLength(nBytes);
    // Tested before the array grows, so a length from a failed read never sizes it. The record is
    // not yet in the member array and must be deleted here.
    if (s.Err()) {
      delete pData;
      bOk = false;
      break;
    }
    pData->m_aData.GrowTo((int)nBytes, true);
    // An empty record has no element 0 whose address could be taken.
    if (nBytes) s.Read(&pData->m_aData[0], 1, nBytes);
    m_aEntityInitData.AddData(pData);
  }

  // 4: placements.
  bOk = bOk && domainrecord::ReadTag(s, SceneTag('S', 'C', 'R', 'P'), "dwTag == ('SCRP')");
  int32_t nPlacements = 0;
  if (bOk) s << nPlacements;
  bOk = bOk && !s.Err() && nPlacements >= 0;
  EArray<Placement> aPlacements;
  for (int32_t i = 0; bOk && i < nPlacements; ++i) {
    Placement p;
    p.m_szName = s.StreamStringPooled_4b(kMEMTYPE_String);
    p.m_szClass = s.StreamStringPooled_4b(kMEMTYPE_String);
    // Must come before IsFrozenPlacement, which compares the class name exactly.
    if (p.m_szClass) EScriptVM::MakeClassNameCanonical(p.m_szClass);
    uint32_t dwHasEditVars = 0;
    s << dwHasEditVars;
    if (dwHasEditVars) p.m_szEditVars = s.StreamStringPooled_4b(kMEMTYPE_String);
    EVec3 vRotation;
    s << p.m_vPosition << vRotation << p.m_vScale << p.m_dwFlags << p.m_iInitialMesh << p.m_iInitialData;
    // The stream holds radians and the rest of the code takes degrees: 1.5708 becomes about 90.
    p.m_vRotation = vRotation * 57.29578f;
    // Added before the error test, so that the strings of a damaged entry are released with the
    // others.
    aPlacements.AddData(p);
    if (s.Err()) bOk = false;
    // Every placement names its class; one without is damaged, and the
    // domain is refused before any of its objects is made.
    else if (!p.m_szClass) bOk = SCENE_RECORD_REFUSE("it->m_szClass");
  }

  // 5: the placed objects.
  if (bOk && !bNonScene) {
    // The result is ignored on purpose of the loop: a refused placement is skipped and the next
    // ones are still made. Each claimed mesh leaves a null slot in aMeshes.
    for (int i = 0; i < aPlacements.Num(); ++i) CreatePlacedObject(aPlacements[i], aMeshes);
  } else if (bOk && aPlacements.Num() > 0) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Mesh .plb %s contains scripts (example: %s %s)", SceneStreamName(s),
                                 aPlacements[0].m_szClass ? aPlacements[0].m_szClass : "",
                                 aPlacements[0].m_szName ? aPlacements[0].m_szName : "");
  }
  for (int i = 0; i < aPlacements.Num(); ++i) aPlacements[i].Release();
  // A mesh read on its own keeps the records for LoadSingleMesh; a scene's
  // placements have read theirs.
  if (!bOk || !bNonScene) ClearEntityInitData();

  // 6: runtime references.
  bOk = bOk && domainrecord::ReadTag(s, SceneTag('R', 'T', 'R', 'F'), "dwTag == ('RTRF')");
  // References are filed with the scene under this domain's pointer. A failed Read does not take
  // them back; the child loop below and LoadSingleMesh do that for the domains they discard.
  uint32_t nReferences = 0;
  if (bOk) s << nReferences;
  for (uint32_t i = 0; bOk && i < nReferences; ++i) {
    char szReference[100];
    s.StreamString_4b(szReference, sizeof(szReference));
    if (s.Err()) bOk = false;
    else if (m_pScene) m_pScene->AddRuntimeReferenceToList(this, szReference);
  }
  if (!bOk) {
    domainrecord::DeleteMeshes(aMeshes);
    return false;
  }

  // 7: the meshes no placement claimed, in file order.
  for (int i = 0; i < aMeshes.Num(); ++i) {
    EMesh* pMesh = aMeshes[i];
    if (!pMesh) continue;
    if (pMesh->IsEntityMeshRecord()) {
      // A mesh standing for an entity that no placement claimed.
      SCENE_RECORD_REFUSE("! pMesh->m_bEntityMesh");
      delete pMesh;
      continue;
    }
    AddMesh(pMesh);
  }
  aMeshes.Empty();

  // 8: child domains.
  uint32_t nChildren = 0;
  s << nChildren;
  // The error test at the top of each pass stops a damaged count from making a long run of
  // children; an error after the last child is caught by the final return.
  for (uint32_t i = 0; i < nChildren; ++i) {
    if (s.Err()) return false;
    EDomain* pChild = new EDomain(m_pScene, m_pCM);
    // The child is linked only after it has been read, so a failed one can be deleted without
    // touching the list. Its runtime references go first, while the pointer they are filed under
    // is still valid.
    if (!pChild->Read(s, uVersion, aTextureIds, bNonScene, eDataType)) {
      if (m_pScene) m_pScene->RemoveRuntimeReferences(pChild);
      delete pChild;
      return false;
    }
    pChild->SetParent(this);
    m_lChildDomains.AddTail(pChild);
  }
  return !s.Err();
}

// Checks both indices before creating anything, then makes the script object, its entity, the
// transform, the mesh and the init data in that order. Once the script object exists, each failure
// has to remove it again.
bool EDomain::CreatePlacedObject(Placement& p, EArray<EMesh*>& aMeshes) {
  // The freeze manager receives only class, edit vars, domain, position and rotation, so a
  // placement that also has a mesh or init data, or wants no entity, is refused. Without a freeze
  // manager the placement is dropped and still counts as handled.
  if (domainrecord::IsFrozenPlacement(p.m_dwFlags, p.m_szClass, p.m_szEditVars)) {
    if (p.m_dwFlags & kSCRIPT_NOENTITY) return SCENE_RECORD_REFUSE("(it->m_dwFlags & kSCRIPT_NOENTITY) == 0");
    if (p.m_iInitialMesh >= 0) return SCENE_RECORD_REFUSE("it->m_iInitialMesh < 0");
    if (p.m_iInitialData >= 0) return SCENE_RECORD_REFUSE("it->m_iInitialData < 0");
    if (AppManagers() && AppManagers()->m_pFreezeManager)
      AppManagers()->m_pFreezeManager->AddEntity(p.m_szClass, p.m_szEditVars, this, p.m_vPosition,
                                            EQuat(p.m_vRotation));
    return true;
  }
  if (p.m_iInitialData >= m_aEntityInitData.Num())
    return SCENE_RECORD_REFUSE("it->m_iInitialData < (int)m_aEntityInitData.Num()");
  // A null slot means an earlier placement has claimed this mesh, so a second claim is refused.
  // With 3 meshes, index 2 can pass and index 3 cannot.
  if (p.m_iInitialMesh >= 0 && (p.m_iInitialMesh >= aMeshes.Num() || !aMeshes[p.m_iInitialMesh]))
    return SCENE_RECORD_REFUSE("it->m_iInitialMesh < (int)aMeshes.Num()");
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM || !p.m_szClass) return false;
  // A figment on a spline is counted with the level's figments.
  if (AppLevel() && strcmp(p.m_szClass, domainrecord::kFIGMENT_CLASS) == 0) AppLevel()->RegisterSplineFigment(p.m_szEditVars);
  EScriptObject* pObject =
      pVM->CreateScriptObject(p.m_szClass, p.m_szName, nullptr, p.m_szEditVars, false, false, true, false);
  if (!pObject) return false;

  const EEntity::EClassInfo* pClass = pObject->GetEntityClass();
  // With no entity to carry the transform, the script object gets it as plain table values, along
  // with the domain's name.
  if ((p.m_dwFlags & kSCRIPT_NOENTITY) || !pClass) {
    static const char* const s_aszKeys[9] = {"PosX", "PosY", "PosZ", "RotX", "RotY", "RotZ", "ScaleX", "ScaleY", "ScaleZ"};
    const EVec3* apValues[3] = {&p.m_vPosition, &p.m_vRotation, &p.m_vScale};
    // i / 3 picks the vector and i % 3 the component: i = 5 gives vector 1 and component 2, which
    // is the rotation's z under "RotZ".
    for (int i = 0; i < 9; ++i) {
      const EVec3& v = *apValues[i / 3];
      pObject->SetTableValue(s_aszKeys[i], i % 3 == 0 ? v.x : i % 3 == 1 ? v.y : v.z);
    }
    pObject->SetTableValue("Domain", m_szName ? m_szName : "");
    pObject->SendStateMessage(kSSM_Spawn);
    return true;
  }

  const bool bMeshEntity = pClass->IsSubclassOf(EMeshEntity::StaticClass());
  // This check is what makes the cast to EMeshEntity below valid. The mesh slot stays filled, so
  // step 7 of Read still disposes of the mesh.
  if (p.m_iInitialMesh >= 0 && !bMeshEntity) {
    pVM->RemoveScript(pObject, false);
    return SCENE_RECORD_REFUSE("it->m_iInitialMesh == -1");
  }
  EEntity* pEntity = pClass->Create(this, p.m_szName);
  if (!pEntity) {
    pVM->RemoveScript(pObject, false);
    return false;
  }
  pObject->AttachToEntity(pEntity);
  if (EPhysics* pPhysics = pEntity->GetPhysics()) {
    EMat4 mTrans = MatrixRotateEuler(p.m_vRotation.AsEuler());
    mTrans.SetTranslation(p.m_vPosition);
    pPhysics->SetAbsTrans(mTrans, 11);
    // Taken after the transform is set, so that the direction follows the placed rotation.
    pPhysics->SetGravityDir(pPhysics->GetUp());
  }
  if (p.m_iInitialMesh >= 0) {
    EMesh* pMesh = aMeshes[p.m_iInitialMesh];
    // Emptying the slot marks the mesh as claimed; otherwise Read would add or delete a mesh the
    // entity is using.
    aMeshes[p.m_iInitialMesh] = nullptr;
    static_cast<EMeshEntity*>(pEntity)->SetMesh(pMesh, true);
    EMeshManager::Get()->RegisterEntityMesh(pMesh);
  } else if (EPhysics* pPhysics = pEntity->GetPhysics()) {
    pPhysics->SetFlag(PHYSICS_COLLIDEE, false);
  }
  if (p.m_iInitialData >= 0) pEntity->ReadInitData(*m_aEntityInitData[p.m_iInitialData]);
  pEntity->SetOwnerDomain(this);
  // Sent last, so that the script's spawn handling finds the transform, mesh, init data and owner
  // domain already set.
  pObject->SendStateMessage(kSSM_Spawn);
  return true;
}

bool EDomain::LoadDomain(EStream& s, int eDataType) {
  if (!m_pScene) return false;
  return m_pScene->LoadSceneInto(this, s, false, eDataType);
}

bool EDomain::LoadDomain(const char* szFile, int eDataType) {
  EFile* pFile = gFile->Open(szFile, FILE_READ, kFILELOC_Default);
  if (!pFile) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Unable to open scene '%s'", szFile);
    return false;
  }
  // The reader closes the file when it goes, so no path below has to.
  EFileReader reader(pFile, kAUTOCLOSE_Yes);
  return LoadDomain(reader, eDataType);
}

EMesh* EDomain::LoadSingleMesh(const char* szFile, int eDataType) {
  g_ErrorManager.TraceMessagef(TT_Mesh, "Now loading mesh '%s'\n", szFile);
  EFile* pFile = gFile->Open(szFile, FILE_READ, kFILELOC_Default);
  if (!pFile) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Unable to open mesh '%s'", szFile);
    return nullptr;
  }
  EFileReader reader(pFile, kAUTOCLOSE_Yes);
  return LoadSingleMesh(reader, eDataType);
}

// Reads the record into a temporary domain and takes the one mesh out; whatever else was read goes
// when that domain is destroyed. localScene is declared before temp because temp's destructor
// still asks its scene for the active domain.
EMesh* EDomain::LoadSingleMesh(EStream& s, int eDataType) {
  EScene localScene;
  EScene* pScene = m_pScene ? m_pScene : &localScene;
  EDomain temp(pScene, nullptr);
  const bool bLoaded = pScene->LoadSceneInto(&temp, s, true, eDataType);
  // Done before the result is tested, so that a failed load leaves no references to temp in a
  // scene that outlives it.
  pScene->RemoveRuntimeReferences(&temp);
  if (!bLoaded) return nullptr;
  char szCheck[512];
  // A record with no top mesh is refused here as well.
  if (temp.m_lMeshes.GetCount() != 1) {
    snprintf(szCheck, sizeof(szCheck), "Can't load geometry with more than one top mesh: %s", SceneStreamName(s));
    SCENE_RECORD_REFUSE(szCheck);
    return nullptr;
  }
  if (!temp.m_lChildDomains.IsEmpty() && !temp.m_lChildDomains.GetAt(temp.m_lChildDomains.GetHeadPosition())->m_lMeshes.IsEmpty()) {
    snprintf(szCheck, sizeof(szCheck), "Can't load geometry which contains child domains with additional meshes: %s",
             SceneStreamName(s));
    SCENE_RECORD_REFUSE(szCheck);
    return nullptr;
  }
  EMesh* pMesh = temp.m_lMeshes.RemoveHead();
  // AddMesh told the mesh that temp is its domain. This tells it that it has none, since temp ends
  // with this call.
  pMesh->onDomainChange(nullptr, nullptr);
  EModel* pModel = pMesh->GetModel();
  if (temp.m_aEntityInitData.Num() > 0) {
    // The first record goes with the model; the rest go with the domain.
    delete pModel->m_pInitData;
    pModel->m_pInitData = temp.m_aEntityInitData[0];
    // Ownership has passed to the model; a pointer left here would be deleted again when temp
    // clears its init data.
    temp.m_aEntityInitData[0] = nullptr;
  }
  pModel->m_eDataType = eDataType;
  return pMesh;
}

void EDomain::ClearEntityInitData() {
  for (int i = 0; i < m_aEntityInitData.Num(); ++i) delete m_aEntityInitData[i];
  m_aEntityInitData.Empty();
}

// Takes ownership: Clear deletes the meshes in this list. A mesh standing for an entity belongs to
// that entity, hence the assert.
void EDomain::AddMesh(EMesh* pMesh) {
  EASSERT(!pMesh->IsEntityMeshRecord());
  m_lMeshes.AddTail(pMesh);
  pMesh->onDomainChange(nullptr, this);
}

EMesh* EDomain::GetCollisionMesh() const {
  for (POSITION pos = m_lMeshes.GetHeadPosition(); pos;) {
    EMesh* pMesh = m_lMeshes.GetNext(pos);
    if (pMesh && pMesh->GetActive() && pMesh->GetCollisionTree()) return pMesh;
  }
  return nullptr;
}

// Switches everything off before switching pMesh on, since pMesh is usually in the same list. With
// A and B having trees and C none, choosing B leaves A inactive, B active and C as it was.
// GetCollisionMesh finds the choice through these active flags, so null makes it return null.
void EDomain::SetCollisionMesh(EMesh* pMesh) {
  EASSERT(!pMesh || pMesh->PeekOwnerDomain() == this);
  for (POSITION pos = m_lMeshes.GetHeadPosition(); pos;) {
    EMesh* pOwn = m_lMeshes.GetNext(pos);
    if (pOwn && pOwn->GetCollisionTree()) pOwn->SetActive(false);
  }
  if (pMesh) pMesh->SetActive(true);
  // Only the level's collision world keeps a collision mesh, and only
  // while the level is filed with it.
  if (m_pCM && m_pCM->GetRootDomain() == this) m_pCM->Update(this);
}

EMesh* EDomain::FindMesh(const char* szName) {
  for (POSITION pos = m_lMeshes.GetHeadPosition(); pos;) {
    if (EMesh* pFound = m_lMeshes.GetNext(pos)->FindMesh(szName)) return pFound;
  }
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;) {
    if (EMesh* pFound = m_lChildDomains.GetNext(pos)->FindMesh(szName)) return pFound;
  }
  return nullptr;
}

EEntity* EDomain::FindEntity(const char* szName) {
  if (!szName) return nullptr;
  {
    // The enclosing block ends this iteration before a child starts its own. Unnamed entities are
    // passed over.
    for (EEntityIter it(this); it; ++it) {
      const char* szOwn = it->GetName();
      if (szOwn && strcasecmp(szOwn, szName) == 0) return *it;
    }
  }
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;) {
    if (EEntity* pFound = m_lChildDomains.GetNext(pos)->FindEntity(szName)) return pFound;
  }
  return nullptr;
}

// Starts from the present bounds and only takes unions, so the box never shrinks here; Clear or
// SetBounds starts it afresh. Each child is updated before its box is added, which brings in its
// whole subtree.
void EDomain::UpdateBoundingBox() {
  for (POSITION pos = m_lMeshes.GetHeadPosition(); pos;)
    m_Bounds = m_Bounds.GetUnion(m_lMeshes.GetNext(pos)->GetTransformedBoundingBox());
  {
    for (EEntityIter it(this); it; ++it) {
      if (!it->IsA(1, true) || !it->IsMeshEntity()) continue;
      EMesh* pMesh = static_cast<EMeshEntity*>(*it)->GetMesh();
      if (!pMesh) continue;
      const EMat4& m = pMesh->GetInclusiveTrans();
      // Rotation can swap the corners' order, so they are sorted again per axis. A half turn about
      // z takes (1,1,0) and (2,3,1) to (-1,-1,0) and (-2,-3,1), giving the box (-2,-3,0) to
      // (-1,-1,1).
      const EVec3 a = m % pMesh->GetBox().vMin, b = m % pMesh->GetBox().vMax;
      m_Bounds = m_Bounds.GetUnion(EBox3(a.Min(b), a.Max(b)));
    }
  }
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;) {
    EDomain* pChild = m_lChildDomains.GetNext(pos);
    pChild->UpdateBoundingBox();
    m_Bounds = m_Bounds.GetUnion(pChild->m_Bounds);
  }
}

void EDomain::InvalidateCachedData() {
  for (POSITION pos = m_lMeshes.GetHeadPosition(); pos;) m_lMeshes.GetNext(pos)->InvalidateCachedData();
  for (EEntityIter it(this); it; ++it) {
    if (it->IsMeshEntity()) static_cast<EMeshEntity*>(*it)->InvalidateCachedLights();
  }
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;) m_lChildDomains.GetNext(pos)->InvalidateCachedData();
}

void EDomain::RequestRender(bool bEntities) {
  if (AppDebugHooks() && !AppDebugHooks()->ShowScene) return;
  if (bEntities && !(AppDebugHooks() && AppDebugHooks()->HideEntities)) {
    // This one iteration covers the entities of the whole subtree, each tested against its own
    // domain's sleep flag; an entity without a domain is requested too.
    for (EEntityIter it(this, true); it; ++it) {
      EDomain* pDomain = it->GetOwnerDomain();
      if (!pDomain || !pDomain->IsSleeping()) it->RequestRender();
    }
  }
  if (m_bSleeping) return;
  // Passes false because the subtree's entities were handled above; true would request them again
  // at every level.
  for (POSITION pos = m_lChildDomains.GetHeadPosition(); pos;) m_lChildDomains.GetNext(pos)->RequestRender(false);
  for (POSITION pos = m_lMeshes.GetHeadPosition(); pos;) m_lMeshes.GetNext(pos)->RequestRender();
  if (AppDebugHooks() && AppDebugHooks()->ShowDomains && gDebugLine) gDebugLine->AddBox(m_Bounds, nullptr, nullptr, 0);
}

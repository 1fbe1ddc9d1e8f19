// Sphere triggers, fixed or riding an entity, and mesh triggers whose
// volume is a loaded mesh's collision geometry.
#include <cstdio>

#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Physics.h"
#include "VERirezo/TriggerShapes.h"

namespace triggershape {
// The entity's up vector; world up without physics.
EVec3 UpOf(EEntity* pEntity) {
  // A null entity and an entity without physics both fall back to world up, so the callers can
  // pass a collider unchecked.
  const EPhysics* pPhys = pEntity ? pEntity->GetPhysics() : nullptr;
  return pPhys ? pPhys->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
}
}  // namespace triggershape

// --- ETriggerSphere ------------------------------------------------------------------------

ETriggerSphere::ETriggerSphere(const ESphere& sphere, EEntity* pOwner) : m_vRelPosition(sphere.centre) {
  // The world centre is provisional here. m_vRelPosition keeps the given centre as the offset from
  // the owner, and PlaceCentre works out the real one once the owner is attached.
  m_Sphere = ESphere(sphere.centre, sphere.radius);
  if (pOwner) AttachToOwner(pOwner);
  PlaceCentre();
  m_eType = kTRIGGER_SPHERE;
  // Joins the collision manager after the owner, centre, radius and type are set, because the
  // bounding box it is found by is made from m_Sphere.
  SetCollisionManager(&ECollisionManager::sm_CM);
  SetSleeping(false);
}

unsigned int ETriggerSphere::Create(const ESphere& sphere, EEntity* pOwner) {
  return (new ETriggerSphere(sphere, pOwner))->GetHandle();
}

void ETriggerSphere::Destroy(ETriggerSphere* pTrigger) { delete pTrigger; }

// Derives the world centre from the offset through the owner's full transform, rotation included.
// With an unrotated owner at (100, 0, 0) and an offset of (0, 50, 0) the centre is (100, 50, 0).
// Without an owner or its physics the offset is itself the world position.
void ETriggerSphere::PlaceCentre() {
  const EPhysics* pPhys = m_pOwner ? m_pOwner->GetPhysics() : nullptr;
  m_Sphere.centre = pPhys ? pPhys->GetAbsTrans().TransformPoint(m_vRelPosition) : m_vRelPosition;
}

// The given centre is relative to the owner when there is one, as in the constructor. Refile comes
// last because the bounding box has changed by then.
void ETriggerSphere::SetSphere(const ESphere& sphere) {
  m_vRelPosition = sphere.centre;
  m_Sphere.radius = sphere.radius;
  PlaceCentre();
  Refile();
}

void ETriggerSphere::ParentMoved(EPhysics* pParent) {
  // Without physics there is no transform to follow, so the sphere stays at its last centre.
  if (!pParent) return;
  m_Sphere.centre = pParent->GetAbsTrans().TransformPoint(m_vRelPosition);
  Refile();
}

// Compares squared distances to avoid a square root. With radii 30 and 20 the reach is 50: a
// distance of 40 gives 2500 > 1600 and counts as inside, while spheres that just touch at 50 do
// not, as the test is strict.
bool ETriggerSphere::Holds(const ESphere& s) const {
  const float fReach = s.radius + m_Sphere.radius;
  return fReach * fReach > (s.centre - m_Sphere.centre).LengthSquared();
}

bool ETriggerSphere::Contains(EEntity* pEntity) const { return Holds(GetTriggeringSphere(pEntity)); }

EBox3 ETriggerSphere::GetCollisionBoundingBox() const { return EBox3(m_Sphere); }

void ETriggerSphere::ProcessIntersection(const ESweepHitQuery& query, bool) {
  // Without listeners the contents are left as they are, neither filled nor emptied.
  if (GetNumListeners() == 0) return;
  // The test is made where the sweep ends, not along its way. A start of 0, a move of 100 and
  // fMaxT 0.5 put the sphere at 50. No crossing point is worked out, hence the null points below.
  const ESphere end(query.vStart + query.vMove * query.fMaxT, query.fRadius);
  if (Holds(end)) AddEntity(query.pCollider, nullptr);
  else RemoveEntity(query.pCollider, nullptr);
}

void ETriggerSphere::Describe(char* szBuf, int nSize) const {
  if (!szBuf || nSize <= 0) return;
  // The label comes from the first listener alone; snprintf cuts a long name to fit szBuf.
  const char* szName = GetNumListeners() ? GetListeners()[0]->GetName() : nullptr;
  if (szName) snprintf(szBuf, (size_t)nSize, "TS:%s", szName);
  else snprintf(szBuf, (size_t)nSize, "TS:(null)");
}

void ETriggerSphere::RequestRender() const {
  static const EVec4 s_vColour(238.0f / 255.0f, 172.0f / 255.0f, 123.0f / 255.0f, 1.0f);
  if (!AppManagers()) return;
  if (EDebugLineManager* pLines = AppManagers()->m_pDebugLineManager) pLines->AddSphere(m_Sphere, &s_vColour);
  if (EFont* pFont = AppText()->GetFont(2)) {
    char szText[40];
    Describe(szText, (int)sizeof(szText));
    pFont->Display3dText(m_Sphere.centre, szText, 0.3f, 2000.0f, s_vColour, EVec2(0.0f, 0.0f), 1);
  }
}

// --- ETriggerMesh --------------------------------------------------------------------------

ETriggerMesh::ETriggerMesh(const char* szMesh, const EMat4& mTrans) : m_pMesh(nullptr) { Init(szMesh, mTrans); }

// The mesh takes the owner's transform as it is now and keeps no offset from it; later moves
// arrive through ParentMoved.
ETriggerMesh::ETriggerMesh(const char* szMesh, EEntity* pOwner) : m_pMesh(nullptr) {
  AttachToOwner(pOwner);
  const EPhysics* pPhys = pOwner ? pOwner->GetPhysics() : nullptr;
  EMat4 mTrans;
  if (pPhys) mTrans = pPhys->GetAbsTrans();
  else mTrans.LoadIdentity();
  Init(szMesh, mTrans);
}

ETriggerMesh::~ETriggerMesh() {
  // Out of the grid before the mesh goes.
  SetCollisionManager(nullptr);
  if (m_pMesh) {
    // The mesh came from the mesh manager, so it goes back there rather than being deleted. If the
    // manager is already gone, the pointer is just dropped.
    if (EMeshManager* pMeshes = EMeshManager::GetMeshManager()) pMeshes->UnloadMesh(m_pMesh);
    m_pMesh = nullptr;
  }
}

// On failure m_pMesh stays null and the trigger does not join the collision manager. IsValid tells
// the creator, and the other methods check the pointer before using it.
void ETriggerMesh::Init(const char* szMesh, const EMat4& mTrans) {
  EMeshManager* pMeshes = EMeshManager::GetMeshManager();
  m_pMesh = pMeshes && szMesh ? pMeshes->LoadMesh(szMesh, kDATATYPE_LEVEL_MISC) : nullptr;
  if (!m_pMesh) return;
  // The collision tree is the trigger's volume, so a mesh without one is handed back at once.
  if (!m_pMesh->GetCollisionTree()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "TriggerMesh mesh %s has no collision", szMesh);
    pMeshes->UnloadMesh(m_pMesh);
    m_pMesh = nullptr;
    return;
  }
  m_pMesh->SetRotation(mTrans);
  m_pMesh->SetPosition(mTrans.GetTranslation());
  m_eType = kTRIGGER_MESH;
  SetCollisionManager(&ECollisionManager::sm_CM);
  SetSleeping(false);
}

void ETriggerMesh::SetPosition(const EVec3& v) {
  if (!m_pMesh) return;
  m_pMesh->SetPosition(v);
  Refile();
}

void ETriggerMesh::SetRotation(const EMat4& m) {
  if (!m_pMesh) return;
  m_pMesh->SetRotation(m);
  Refile();
}

// Overwrites whatever SetPosition or SetRotation gave before, since the mesh takes the parent's
// transform as it stands.
void ETriggerMesh::ParentMoved(EPhysics* pParent) {
  if (!m_pMesh || !pParent) return;
  m_pMesh->SetPosition(pParent->GetAbsTrans().GetTranslation());
  m_pMesh->SetRotation(pParent->GetAbsTrans());
  Refile();
}

bool ETriggerMesh::Contains(EEntity* pEntity) const {
  if (!m_pMesh) return false;
  const ESphere s = GetTriggeringSphere(pEntity);
  // One point stands for the entity: the bottom of its sphere along its own up. A centre at height
  // 100 with radius 40 and world up is tested at height 60.
  return m_pMesh->CheckForContainment(s.centre - triggershape::UpOf(pEntity) * s.radius, true);
}

EBox3 ETriggerMesh::GetCollisionBoundingBox() const {
  if (!m_pMesh) return EBox3(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f));
  return m_pMesh->GetTransformedCollisionBoundingBox();
}

void ETriggerMesh::ProcessIntersection(const ESweepHitQuery& query, bool) {
  if (!m_pMesh) return;
  EEntity* pEntity = query.pCollider;
  // F leads from the sphere's centre to its lowest point, so the sweep is judged by the same kind
  // of point as in Contains.
  const EVec3 F = triggershape::UpOf(pEntity) * -query.fRadius;
  const EVec3 S = query.vStart;
  const EVec3 E = S + query.vMove * query.fMaxT;
  const bool bNowInside = m_pMesh->CheckForContainment(E + F, true);
  const bool bWasInside = HasInContents(pEntity);
  // Goes on only when the state changes, so listeners hear of an entry or an exit rather than of
  // each move inside.
  if (bNowInside == bWasInside) return;
  // Always from the outside point toward the inside one.
  ECollide c(nullptr);
  if (bNowInside) c.InitSegment(S + F, E + F);
  else c.InitSegment(E + F, S + F);
  // The end point serves as the crossing point if the segment finds no surface.
  EVec3 P = E + F;
  {
    // The hit lives on the thread's temporary stack, which the mark rewinds at the end of this
    // block, so P has to be computed inside it.
    EMemMark mark(*GetThreadLocalStack());
    if (const EHitResult* pHit = m_pMesh->CheckForCollision_new(c, nullptr)) {
      // fTime runs along the segment as it was set up, and on leaving that is backwards from the
      // end. With S + F at 0, E + F at 100 and the surface at 70, the reversed hit time is 0.3 and
      // P is 100 - 30 = 70.
      P = bNowInside ? S + F + (E - S) * pHit->fTime : E + F - (E - S) * pHit->fTime;
    } else {
      g_ErrorManager.TraceMessagef(TT_Warning, "Trigger mesh couldn't find intersection point");
    }
  }
  if (bNowInside) AddEntity(pEntity, &P);
  else RemoveEntity(pEntity, &P);
}

void ETriggerMesh::Describe(char* szBuf, int nSize) const {
  if (!szBuf || nSize <= 0) return;
  snprintf(szBuf, (size_t)nSize, "Mesh Trig %s", m_pMesh ? m_pMesh->GetName() : "");
}

void ETriggerMesh::RequestRender() const {
  if (!m_pMesh) return;
  if (ECollisionTree* pTree = m_pMesh->GetCollisionTree()) {
    const EMat4& W = m_pMesh->GetInclusiveTrans();
    pTree->RequestRender(W, 0, EVec4(1.0f, 1.0f, 1.0f, 0.3f), m_pMesh);
    pTree->RequestRender(W, 3, EVec4(1.0f, 1.0f, 1.0f, 1.0f), m_pMesh);
  }
  RequestRenderListenerNames("Mesh Trig", m_pMesh->GetInclusiveTrans().GetTranslation());
}

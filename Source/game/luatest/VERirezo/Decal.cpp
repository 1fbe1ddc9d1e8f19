/*
 * Lays textures onto level and entity geometry in three stages. Placing a decal builds a sphere
 * around the hit, walks the meshes it may touch and stores, for each fragment reached, an index
 * buffer of the triangles inside the sphere. PreprocessAll then drops expired decals and fills a
 * sorted list of ids, which DrawAll reads, so it has to run first. DrawAll renders the stored
 * triangles again through their fragments with a texture projection worked out afresh for each.
 * The sphere is a manager member shared by the placement helpers, so only one decal can be placed
 * at a time.
 */
#include "VERirezo/Decal.h"

#include <cmath>
#include <cstdlib>

#include "Game/AppRenderState.h"
#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "Game/GameShaderPasses.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Intersect.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/MemType.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EffectScene.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/SceneSettings.h"

namespace decalstore {

// a belongs after b: sort keys rise, then texture ids.
bool ComesAfter(EDecal* a, EDecal* b) {
  if (a->m_dwSortKey != b->m_dwSortKey) return a->m_dwSortKey > b->m_dwSortKey;
  return a->m_idTexture > b->m_idTexture;
}

// The largest scale of a transform's axes.
float AxisScale(const EMat4& m) {
  float best = 0.0f;
  for (int row = 0; row < 3; ++row) {
    // Each row's first three floats are taken as one axis. Rows of length 0.5, 1 and 2 give 2.
    const float len = EVec3(m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]).Length();
    if (len > best) best = len;
  }
  return best;
}

const EMat4& MeshTransform(EMesh* pMesh) {
  // Static, because the function returns a reference that must outlive the call.
  static const EMat4 s_Identity;
  return pMesh ? pMesh->GetInclusiveTrans() : s_Identity;
}

}  // namespace decalstore

EDecal::EDecal()
    : m_idTexture(0), m_dwSortKey(0), m_dwColor(0), m_vPos(0, 0, 0), m_vNormal(0, 0, 0), m_vUp(0, 0, 0),
      m_vRight(0, 0, 0), m_pEntity(nullptr), m_pMesh(nullptr), m_aPolyRefs(kMEMTYPE_AppGraph), m_iPolyRefCount(0),
      m_dwFlags(0), m_fExpireTime(0), m_fCreateTime(0), m_fFadeInTime(0), m_fFadeOutTime(0) {}

EDecal::~EDecal() {
  // Each entry owns its index buffer, though not the fragment it points to. The loop checks both
  // the count and the array size, because the array is grown separately from m_iPolyRefCount.
  for (int i = 0; i < m_iPolyRefCount && i < m_aPolyRefs.Num(); ++i) {
    if (m_aPolyRefs[i].idIndexBuffer && g_pCurrentRenderer) g_pCurrentRenderer->DeleteIndexBuffer(m_aPolyRefs[i].idIndexBuffer);
    m_aPolyRefs[i].idIndexBuffer = 0;
  }
  m_aPolyRefs.Empty();
}

EDecalManager::EDecalManager()
    : m_pDecalArray(new EDataArray<EDecal>("Decals", kINITIAL_DECALS, kDATAARRAY_GROWABLE, kMEMTYPE_AppGraph)),
      m_pidDrawList(nullptr), m_iDrawListSize(0), m_iDrawCount(0), m_iPolysDrawn(0),
      m_ReachSphere(EVec3(0, 0, 0), 0) {}

EDecalManager::~EDecalManager() {
  free(m_pidDrawList);
  delete m_pDecalArray;
}

void EDecalManager::Clear() {
  m_pDecalArray->DeleteAll();
  // The draw list still holds ids of the deleted decals; a zero count keeps DrawAll from looking
  // them up.
  m_iDrawCount = 0;
}

void EDecalManager::RestoreSize() { m_pDecalArray->RestoreSize(false); }

EDecal* EDecalManager::GetDecal(uint32_t id) const {
  // The index inside the id is checked against the pool's allocation before the pool is asked, so
  // an id from beyond the current size gives null.
  if (!id || EDataArray<EDecal>::GetIndexFromDataId(id) >= m_pDecalArray->GetAllocCount()) return nullptr;
  return m_pDecalArray->ElementTryToGet(id);
}

uint32_t EDecalManager::AttachDecal(uint32_t idTexture, const ECollide& hit, const EVec3& vUp, float fLife,
                                    uint32_t dwSortKey, const EVec4* pColor, const EVec2* pSize, float,
                                    float fFadeIn, float fFadeOut) {
  // Only a triangle hit supplies a mesh; any other hit ends in the return of 0 below.
  EMesh* pRootMesh = hit.IsTriangleHit() ? hit.GetRootMesh() : nullptr;
  if (!idTexture || !pRootMesh) return 0;
  const uint32_t id = m_pDecalArray->ElementNew();
  if (!id) return 0;
  EDecal* d = m_pDecalArray->ElementGet(id);
  d->m_idTexture = idTexture;
  d->m_dwSortKey = dwSortKey;
  d->m_dwFlags = 0;
  if (!pColor) {
    d->m_dwColor = 0xFFFFFFFFu;
  } else if (pColor->w < 0.0f) {
    // The sign of alpha serves only as the glow mark and is removed before packing: an alpha of
    // -0.5 is stored as 0.5 with kDECALFLAG_GLOW set.
    d->m_dwColor = ColorVectorToRGBA(EVec4(pColor->x, pColor->y, pColor->z, -pColor->w));
    d->m_dwFlags |= kDECALFLAG_GLOW;
  } else {
    d->m_dwColor = ColorVectorToRGBA(*pColor);
  }
  const float fWidth = pSize ? pSize->x : 1.0f, fHeight = pSize ? pSize->y : 1.0f;
  d->m_pMesh = pRootMesh;
  d->m_vPos = hit.vEnd;
  d->m_vNormal = hit.vNormal;
  // The lengths of m_vUp and m_vRight carry the decal's size to GetProjectionMatrix, so vUp should
  // have unit length for fHeight to be exact. The cross product is normalized first because vUp
  // need not be perpendicular to the normal.
  d->m_vUp = vUp * fHeight;
  d->m_vRight = vUp.Cross(d->m_vNormal);
  d->m_vRight.Normalize();
  d->m_vRight *= fWidth;

  const float fNow = effectscene::Now();
  d->m_fCreateTime = fNow;
  d->m_fExpireTime = fLife < 0.0f ? -1.0f : fNow + fLife;
  if (fFadeIn < 0.0f) fFadeIn = 0.0f;
  if (fFadeOut < 0.0f) fFadeOut = 0.0f;
  // Fades that do not fit into the life are shrunk in proportion: a life of 2 with a fade-in of 3
  // and a fade-out of 1 gives a scale of 0.5, hence 1.5 and 0.5. A negative life also enters here,
  // since the sum is at least 0; it keeps its fade-in and loses its fade-out. The tiny threshold
  // avoids scaling by a life of practically zero.
  if (fLife < fFadeIn + fFadeOut) {
    if (fLife < 0.0f) {
      fFadeOut = 0.0f;
    } else if (fLife > 0.00001f) {
      const float fScale = fLife / (fFadeIn + fFadeOut);
      fFadeIn *= fScale;
      fFadeOut *= fScale;
    } else {
      fFadeIn = fFadeOut = 0.0f;
    }
  }
  d->m_fFadeInTime = fFadeIn;
  d->m_fFadeOutTime = fFadeOut;
  EEntity* pGlobal = AppWorld() ? AppWorld()->GetGlobalEntity() : nullptr;
  // A hit on the global entity is stored as null, so CleanupReferences passes over such decals and
  // only the domain walk below looks for their geometry.
  d->m_pEntity = hit.pEntity == pGlobal ? nullptr : hit.pEntity;
  d->m_iPolyRefCount = 0;

  // Half the diagonal of the decal's rectangle, so the sphere reaches its corners: 3 by 4 gives a
  // radius of 2.5. It must be set before the attach calls, which read it.
  m_ReachSphere = ESphere(d->m_vPos, sqrtf(fWidth * fWidth + fHeight * fHeight) * 0.5f);
  // The entity's own mesh tree goes first and so has first claim on the kMAX_POLY_REFS entries.
  if (d->m_pEntity) attachDecalToMesh(d, pRootMesh);
  attachDecalToDomain(d, effectscene::ActiveDomain());
  // Reaching nothing: already expired, so the next preprocess drops it.
  if (d->m_iPolyRefCount == 0) d->m_fExpireTime = 0.1f;
  return id;
}

// Walks the domain tree depth first. An inactive mesh is skipped together with its children, and a
// sleeping child domain with everything below it; the domain passed in is not itself tested for
// sleep.
void EDecalManager::attachDecalToDomain(EDecal* pDecal, EDomain* pDomain) {
  if (!pDomain) return;
  const EList<EMesh*>& meshes = pDomain->GetMeshes();
  for (POSITION pos = meshes.GetHeadPosition(); pos;) {
    EMesh* pMesh = meshes.GetNext(pos);
    if (pMesh->GetActive()) attachDecalToMesh(pDecal, pMesh);
  }
  const EList<EDomain*>& children = pDomain->GetChildDomains();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    EDomain* pChild = children.GetNext(pos);
    if (!pChild->IsSleeping()) attachDecalToDomain(pDecal, pChild);
  }
}

// The fragments' bounding boxes are a cheap test before setupMeshFrag goes through triangles.
// Children are visited even when no fragment of the parent is touched. Once the entries are used
// up the recursion goes on but adds nothing.
void EDecalManager::attachDecalToMesh(EDecal* pDecal, EMesh* pMesh) {
  for (int i = 0; i < pMesh->GetNumMeshFrags() && pDecal->m_iPolyRefCount < kMAX_POLY_REFS; ++i) {
    EMeshFrag* pFrag = pMesh->GetMeshFrag(i);
    if (TWMath::TestIntersection(m_ReachSphere, pFrag->GetTransformedBoundingBox()))
      setupMeshFrag(pDecal, pFrag, 0, nullptr);
  }
  for (int i = 0; i < pMesh->GetNumChildren(); ++i) {
    EMesh* pChild = pMesh->GetChild(i);
    if (pChild->GetActive()) attachDecalToMesh(pDecal, pChild);
  }
}

// Fills one entry with the fragment's triangles that touch m_ReachSphere. A null piPolys means all
// the fragment's triangles; otherwise piPolys lists iCount triangle numbers and is overwritten,
// rejected ones becoming -1. Returns true only when an index buffer was filled.
bool EDecalManager::setupMeshFrag(EDecal* pDecal, EMeshFrag* pFrag, int iCount, int* piPolys) {
  if (pDecal->m_iPolyRefCount >= kMAX_POLY_REFS) return false;
  if (pDecal->m_aPolyRefs.Num() <= pDecal->m_iPolyRefCount) pDecal->m_aPolyRefs.GrowTo(pDecal->m_iPolyRefCount + 1);
  // The entry is claimed before any work, so a fragment that fails still uses one of the
  // kMAX_POLY_REFS places. The reference stays valid because the array does not grow again in this
  // call.
  DecalPolyRef& ref = pDecal->m_aPolyRefs[pDecal->m_iPolyRefCount++];
  ref.pMeshFrag = pFrag;
  ref.iPolyCount = 0;
  ref.idIndexBuffer = 0;

  ERenderer* r = g_pCurrentRenderer;
  EModelFrag* pModelFrag = pFrag->m_pModelFrag;
  // Leaves iPolyCount as it stands; DrawAll tests pMeshFrag before it reads the count.
  auto clearRef = [&ref]() {
    ref.idIndexBuffer = 0;
    ref.pMeshFrag = nullptr;
    return false;
  };
  if (!r || !pModelFrag || !pModelFrag->m_hIndexBuffer) return clearRef();

  EMemStack& stack = *GetThreadLocalStack();
  EMemMark mark(stack);
  if (!piPolys) {
    iCount = pModelFrag->m_nPolys;
    piPolys = reinterpret_cast<int*>(stack.Push(sizeof(int) * (unsigned)(iCount > 0 ? iCount : 1)));
    for (int t = 0; t < iCount; ++t) piPolys[t] = t;
  }
  ref.iPolyCount = iCount;

  const uint32_t hIB = pModelFrag->m_hIndexBuffer;
  const unsigned nIndices = r->GetIndexBufferCount(hIB);
  // This lock is held to the end because corners() reads pIndices in both loops below. Each return
  // after it succeeds must unlock hIB.
  const uint16_t* pIndices = r->LockIndexBuffer(hIB, 0, 0, kLOCKFLAG_READONLY);
  if (!pIndices) return clearRef();

  // The sphere in the space of the fragment's own mesh, its radius scaled
  // with it.
  const EMat4& mInv = pFrag->m_pMesh ? pFrag->m_pMesh->GetInvInclusiveTrans() : EMat4();
  ESphere sphere = m_ReachSphere.Transform(mInv);
  // The largest axis scale is used so that an unevenly scaled mesh does not lose triangles at the
  // rim. For a mesh scaled evenly by 2 the inverse has rows of length 0.5, and a radius of 2.5
  // becomes 1.25.
  sphere.radius = m_ReachSphere.radius * decalstore::AxisScale(mInv);

  const unsigned nVerts = pModelFrag->m_nVerts;
  uint32_t hVB = pModelFrag->m_phVertBuffer[kMODELFRAGSTREAM_GEOM];
  // A fragment whose model has no geometry buffer of its own is read from its dynamic stream
  // instead.
  if (!hVB) hVB = pFrag->m_hDynamicGeomStream;
  const VERTEX_NOTEX_NORM* pLocked =
      hVB && nVerts ? static_cast<const VERTEX_NOTEX_NORM*>(r->LockVertexBuffer(hVB, nVerts, 0, kLOCKFLAG_READONLY))
                    : nullptr;
  if (!pLocked) {
    r->UnlockIndexBuffer(hIB);
    return clearRef();
  }
  // The vertices are copied in one go so that the buffer can be unlocked before the triangle
  // tests, which read them in index order.
  VERTEX_NOTEX_NORM* pVerts = reinterpret_cast<VERTEX_NOTEX_NORM*>(stack.Push(sizeof(VERTEX_NOTEX_NORM) * nVerts));
  memcpy(pVerts, pLocked, sizeof(VERTEX_NOTEX_NORM) * nVerts);
  r->UnlockVertexBuffer(hVB);

  const bool bStrip = (pModelFrag->m_dwMaterialFlags & kMATERIALFLAG_TRISTRIP) != 0;
  // Finds the three indices of triangle t: in a strip, triangle 4 uses indices 4, 5 and 6, in a
  // list 12, 13 and 14. It returns false when the last would lie past the buffer. Odd strip
  // triangles are not turned round, which does not matter while SetupRenderState turns culling
  // off.
  auto corners = [&](int t, unsigned* k) {
    const unsigned first = bStrip ? (unsigned)t : 3u * (unsigned)t;
    if (first + 2 >= nIndices) return false;
    for (int c = 0; c < 3; ++c) k[c] = pIndices[first + c];
    return true;
  };
  for (int i = 0; i < iCount; ++i) {
    unsigned k[3];
    bool bKeep = piPolys[i] >= 0 && corners(piPolys[i], k) && k[0] < nVerts && k[1] < nVerts && k[2] < nVerts;
    // Strips repeat vertices to join their pieces; such triangles have no area and are dropped.
    if (bKeep && bStrip && (k[0] == k[1] || k[1] == k[2] || k[0] == k[2])) bKeep = false;
    if (bKeep)
      bKeep = TWMath::TestIntersection(ETri3(pVerts[k[0]].vPos, pVerts[k[1]].vPos, pVerts[k[2]].vPos), sphere);
    if (!bKeep) {
      // The slot is marked rather than removed, and iPolyCount falls from iCount to the number
      // kept. With 12 triangles and 9 rejected, 3 remain and the new buffer gets 9 indices.
      piPolys[i] = -1;
      --ref.iPolyCount;
    }
  }

  if (ref.iPolyCount > 0) {
    ref.idIndexBuffer = r->CreateIndexBuffer(3u * (unsigned)ref.iPolyCount, 0);
    uint16_t* pOut = ref.idIndexBuffer ? r->LockIndexBuffer(ref.idIndexBuffer, 0, 0, 0) : nullptr;
    if (pOut) {
      int k = 0;
      for (int i = 0; i < iCount; ++i) {
        unsigned c[3];
        if (piPolys[i] < 0 || !corners(piPolys[i], c)) continue;
        // The indices are copied unchanged, so they still refer to the fragment's own vertex
        // buffer, and the triangles are written as a plain list even if the source was a strip.
        pOut[3 * k] = (uint16_t)c[0];
        pOut[3 * k + 1] = (uint16_t)c[1];
        pOut[3 * k + 2] = (uint16_t)c[2];
        ++k;
      }
      if (k != ref.iPolyCount) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "k == ref.iPolyCount", false);
      r->UnlockIndexBuffer(ref.idIndexBuffer);
      r->UnlockIndexBuffer(hIB);
      return true;
    }
    // Reached when the buffer was created but could not be locked; it is deleted here because
    // clearRef only forgets the id.
    if (ref.idIndexBuffer) r->DeleteIndexBuffer(ref.idIndexBuffer);
  }
  r->UnlockIndexBuffer(hIB);
  return clearRef();
}

void EDecalManager::RemoveDecal(uint32_t id) {
  if (EDecal* d = GetDecal(id)) m_pDecalArray->ElementDelete(d);
}

void EDecalManager::ExpireDecal(uint32_t id) {
  // Overrides a life without end too. Such a decal had its fade-out set to 0 when placed, so it
  // vanishes after the second without fading.
  if (EDecal* d = GetDecal(id)) d->m_fExpireTime = effectscene::Now() + 1.0f;
}

bool EDecalManager::RemoveReferences(EMesh* pMesh, uint32_t idTexture) {
  bool bRemoved = false;
  for (int i = 0; i <= m_pDecalArray->GetHighestUsed(); ++i) {
    EDecal& d = (*m_pDecalArray)[i];
    // A free slot has an id of 0. The loop goes by index up to the highest used slot, so gaps are
    // expected.
    if (!d.m_id) continue;
    if ((!pMesh || d.m_pMesh == pMesh) && (!idTexture || d.m_idTexture == idTexture)) {
      m_pDecalArray->ElementDelete(&d);
      bRemoved = true;
    }
  }
  return bRemoved;
}

void EDecalManager::CleanupReferences() {
  for (int i = 0; i <= m_pDecalArray->GetHighestUsed(); ++i) {
    EDecal& d = (*m_pDecalArray)[i];
    if (d.m_id && d.m_pEntity && d.m_pEntity->IsDead()) m_pDecalArray->ElementDelete(&d);
  }
}

void EDecalManager::PreprocessAll() {
  EProfileZone zone("DecalPreprocess", 2, false);
  m_iDrawCount = 0;
  m_iPolysDrawn = 0;
  if (m_pDecalArray->GetNumUsed() == 0) {
    // Cleared here as well, because the early return skips the assignment further down and the
    // value of an earlier frame would remain.
    if (AppRenderState()) AppRenderState()->m_bGlowingDecals = false;
    return;
  }
  // Sized by the pool's allocation, so the loop below can append each used decal without a bounds
  // check. The list is rebuilt on every call, hence free and malloc without copying the old
  // contents.
  if (!m_pidDrawList || m_iDrawListSize < m_pDecalArray->GetAllocCount()) {
    free(m_pidDrawList);
    m_iDrawListSize = m_pDecalArray->GetAllocCount();
    m_pidDrawList = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * (size_t)m_iDrawListSize));
  }
  const float fNow = effectscene::Now();
  uint32_t dwFlags = 0;
  for (int i = 0; i <= m_pDecalArray->GetHighestUsed(); ++i) {
    EDecal& d = (*m_pDecalArray)[i];
    if (!d.m_id) continue;
    // A negative expiry time means the decal never expires, so the sign is tested before the time.
    if (d.m_fExpireTime >= 0.0f && d.m_fExpireTime < fNow) {
      m_pDecalArray->ElementDelete(&d);
      continue;
    }
    m_pidDrawList[m_iDrawCount++] = d.m_id;
    dwFlags |= d.m_dwFlags;
  }
  if (AppRenderState()) AppRenderState()->m_bGlowingDecals = (dwFlags & kDECALFLAG_GLOW) != 0;
  if (!m_iDrawCount) return;
  // DrawAll blends without writing depth, so where decals overlap the later one lies on top:
  // higher sort keys cover lower ones. Within a key, equal textures end up next to each other.
  m_pDecalArray->SortIndexArray(m_pidDrawList, m_iDrawCount, decalstore::ComesAfter);
  if (AppDebugHooks() && AppDebugHooks()->DebugDecals && gDebugLine) {
    for (int i = 0; i < m_iDrawCount; ++i) {
      const EDecal* d = m_pDecalArray->ElementGet(m_pidDrawList[i]);
      // m_vUp and m_vRight are perpendicular, so half the length of their sum is half the
      // diagonal, as in the sphere used for placement.
      gDebugLine->AddSphere(d->m_vPos, (d->m_vUp + d->m_vRight).Length() * 0.5f, nullptr);
    }
  }
}

float EDecalManager::GetFadeFactor(const EDecal& d, float fNow) {
  if (!(d.m_fFadeInTime > 0.0f) && !(d.m_fFadeOutTime > 0.0f)) return 1.0f;
  const float fAge = fNow - d.m_fCreateTime;
  if (d.m_fExpireTime > 0.0f) {
    const float fRemaining = d.m_fExpireTime - fNow;
    if (d.m_fFadeOutTime > fRemaining) return fRemaining / d.m_fFadeOutTime;
  }
  if (fAge < d.m_fFadeInTime) return fAge / d.m_fFadeInTime;
  return 1.0f;
}

void EDecalManager::SetupRenderState(ERenderState& state) {
  state = ERenderState();
  state.m_eCullMode = kCULL_NONE;
  state.m_bZEnable = true;
  // Decals lie on surfaces already in the depth buffer: they are tested against it but leave it
  // unchanged, and the bias keeps them from flickering against the coplanar triangles beneath.
  state.m_bZWriteEnable = false;
  state.m_byZBias = 14;
  state.m_bAlphaTestEnable = true;
  state.m_eAlphaFunc = kCMP_GREATER;
  // Pixels with an alpha of 10 or less out of 255 are discarded, so the transparent margin of a
  // texture costs no blending.
  state.m_byAlphaRef = 10;
  state.m_eBlendMode = kBLENDMODE_ALPHA_BLEND;
}

EMat4 EDecalManager::GetProjectionMatrix(const EDecal& d, const EMat4& mModelToWorld) {
  const EMat4 texgen = ERenderer::CreateOrthoTexGenMatrix(d.m_vPos + d.m_vNormal * 100.0f, d.m_vPos - d.m_vNormal * 200.0f,
                                                          d.m_vUp.GetNormal(), d.m_vRight.Length(), d.m_vUp.Length(),
                                                          1.0f, 700.0f);
  // The decal's vectors are in world space while the vertices are in mesh space, so mModelToWorld
  // is multiplied in to take a vertex straight to texture coordinates.
  return texgen.MulUnaligned(mModelToWorld);
}

void EDecalManager::DrawAll(bool bGlowOnly) {
  EProfileZone zone("Draw Decals", 0, false);
  ERenderer* r = g_pCurrentRenderer;
  if (!m_iDrawCount || !r || !AppRenderState()) return;
  effectscene::IdentityTransforms();

  ERenderState state;
  SetupRenderState(state);
  const ESceneSettings& scene = effectscene::Settings();
  // Fog is left out whenever a glare mode is active.
  if (scene.m_bDistanceFog && AppRenderState()->m_eGlareMode == kGLAREMODE_NONE) {
    state.m_bFogEnable = true;
    state.m_dwFogColor = ColorVectorToRGBA(EVec4(scene.m_vFogColor.x, scene.m_vFogColor.y, scene.m_vFogColor.z, 1.0f));
  }
  r->SetRenderState(&state);
  const bool bDebug = AppDebugHooks()->DebugDecals;
  const float fNow = effectscene::Now();

  for (int i = 0; i < m_iDrawCount; ++i) {
    EDecal* d = m_pDecalArray->ElementGet(m_pidDrawList[i]);
    if (!d || !EDataArray<EDecal>::ElementIsUsed(d))
      g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "m_pDecalArray->ElementIsUsed(pDecal)", false);
    if (bGlowOnly && !(d->m_dwFlags & kDECALFLAG_GLOW)) continue;
    // The fade is applied to a copy; m_dwColor keeps the full alpha for later frames.
    EVec4 colour = ColorVectorFromRGBA(d->m_dwColor);
    colour.w *= GetFadeFactor(*d, fNow);
    const uint32_t hTexture = effectscene::TextureHandle(d->m_idTexture);
    const EVec3 vProjector = d->m_vPos + d->m_vNormal * 100.0f;

    for (int k = 0; k < d->m_iPolyRefCount; ++k) {
      const DecalPolyRef& ref = d->m_aPolyRefs[k];
      EMeshFrag* pFrag = ref.pMeshFrag;
      // Skips entries without triangles and fragments not marked visible in this frame, so a decal
      // is drawn only where its surface is.
      if (!pFrag || pFrag->m_iVisibleFrame != AppClock()->m_iFrameCount) continue;
      // Reset only in PreprocessAll, so the count adds up over several DrawAll calls in a frame.
      m_iPolysDrawn += ref.iPolyCount;
      // Each entry is placed by its own fragment's mesh.
      EMesh* pMesh = pFrag->m_pMesh ? pFrag->m_pMesh : d->m_pMesh;
      const EMat4& mModelToWorld = decalstore::MeshTransform(pMesh);
      AppRenderState()->SetModelToWorld(mModelToWorld);
      AppRenderState()->SetWorldToModel(pMesh ? pMesh->GetInvInclusiveTrans() : EMat4());
      const EMat4 mProjection = GetProjectionMatrix(*d, mModelToWorld);
      // Null is set explicitly for unskinned fragments; otherwise the joint table of the previous
      // fragment would stay in place.
      AppRenderState()->SetJointTable(pFrag->IsSkinned() && pFrag->m_pAnimInfo ? pFrag->m_pAnimInfo->m_ppJointTable : nullptr);
      AppRenderState()->SetGeomShader(pFrag->m_pModelFrag ? (VSGEOM)pFrag->m_pModelFrag->m_eGeomShader : kVSGEOM_PROJECT);
      if (bDebug) {
        ERenderState wire = state;
        wire.m_eBlendMode = kBLENDMODE_DECAL;
        wire.m_eFillMode = kFILL_WIREFRAME;
        wire.m_bAlphaTestEnable = false;
        r->SetRenderState(&wire);
        AppRenderState()->SetShaderConstantColor(cg_vRed);
        pFrag->RenderBasic(true, ref.idIndexBuffer);
        // The shared state must be put back, since the textured draw below and the following
        // fragments rely on it.
        r->SetRenderState(&state);
      }
      if (EShaderPasses* passes = effectscene::Passes())
        passes->SetShaderProjectedTexture(hTexture, 0, colour, mProjection, vProjector, -d->m_vNormal, 0.0f, 0.0f,
                                          true, 0.0f);
      pFrag->RenderBasic(true, ref.idIndexBuffer);
    }
  }
}

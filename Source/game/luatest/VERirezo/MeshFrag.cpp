/*
 * Mesh fragments are the per-instance pieces of a mesh, and this code ties each one to a model
 * fragment that several of them can share. Binding gives a fragment its own joint table and vertex
 * streams, while the material flags, textures and rest box stay with the model fragment, which a
 * use count frees after its last user. The manager pools the fragments and keeps a list of visible
 * ids for each render domain. In a frame, fragments are marked visible, then PreprocessAll
 * prepares and sorts each list, GetVisibleMeshFrag reads it by index, and ResetFrame empties it
 * for the next frame.
 */
#include "VERirezo/MeshFrag.h"

#include <cstring>
#include <vector>

#include "Game/AppLevel.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/Light.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/TexAnim.h"
#include "VERirezo/TextureManager.h"

namespace {

// How many fragments share each model fragment that a fragment read; 0 for a
// model fragment that no read took (it stays with whoever bound it).
uint16_t s_aMeshFragModelUsers[EModelFragManager::kMAX_MODEL_FRAGS];

// The count sits at the model fragment's pool slot, found through its data id, so the model
// fragment needs a valid id before this is called. It returns a reference because callers change
// the count in place.
uint16_t& MeshFragModelUsers(const EModelFrag* p) {
  return s_aMeshFragModelUsers[EDataArray<EModelFrag>::GetIndexFromDataId(p->m_id)];
}

}  // namespace

EMeshFrag::EMeshFrag()
    : m_pModelFrag(nullptr),
      m_pMesh(nullptr),
      m_pOwnerEntity(nullptr),
      m_iVisibleFrame(-1),
      m_hDynamicGeomStream(0),
      m_hDynamicBasisStream(0),
      m_vColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_fSortKey(0.0f),
      m_fLODFactor(1.0f),
      m_pVisibilityCache(nullptr),
      m_pStaticLightBlock(nullptr),
      m_pDynamicLightBlock(nullptr),
      m_TransformedBox(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f)),
      m_pAnimInfo(nullptr),
      m_pTexAnimInfo(nullptr),
      m_hBaseTexture(0),
      m_dwFlags(0) {
  // CompactArrays takes an id of 0 to mean that the slot holds no live fragment.
  m_id = 0;
}

EMeshFrag::~EMeshFrag() {
  // This goes through the model fragment's id to find its use count, so the model fragment must
  // still exist when a bound fragment is destroyed.
  releaseBinding();
  delete m_pVisibilityCache;
  m_pVisibilityCache = nullptr;
  // The light blocks the draws made for the fragment are its own.
  delete m_pStaticLightBlock;
  delete m_pDynamicLightBlock;
  m_pStaticLightBlock = m_pDynamicLightBlock = nullptr;
  delete m_pTexAnimInfo;
  m_pTexAnimInfo = nullptr;
}

// Gives up all that bind made and leaves the pointers null and the handles 0, so a second call
// does nothing.
void EMeshFrag::releaseBinding() {
  // The last fragment using a model fragment that was read gives it back,
  // whether it is the one that read it or a copy.
  if (m_pModelFrag) {
    uint16_t& nUsers = MeshFragModelUsers(m_pModelFrag);
    // A count of 0 means the model fragment was bound without being read, so it is neither counted
    // down nor deleted here. For one that was read, Read leaves 1 and a copy makes it 2; the first
    // release brings it to 1 and the second to 0, which deletes it.
    if (nUsers && --nUsers == 0) EModelFragManager::ModelFragDelete(m_pModelFrag);
    m_pModelFrag = nullptr;
  }
  if (m_pAnimInfo) {
    delete[] m_pAnimInfo->m_ppJointTable;
    delete m_pAnimInfo;
    m_pAnimInfo = nullptr;
  }
  if (g_pCurrentRenderer) {
    if (m_hDynamicGeomStream) g_pCurrentRenderer->DeleteVertexBuffer(m_hDynamicGeomStream);
    if (m_hDynamicBasisStream) g_pCurrentRenderer->DeleteVertexBuffer(m_hDynamicBasisStream);
  }
  m_hDynamicGeomStream = m_hDynamicBasisStream = 0;
}

void EMeshFrag::DestroyInstance() {
  // With the override cleared, GetBaseTexture falls back to the model fragment's first texture, so
  // the next user of an original does not inherit this one's texture.
  if (IsOriginal()) m_hBaseTexture = 0;
  // The entity letting go of the mesh may be deleted next, and an original
  // goes back to the mesh cache for the next entity, whose first simulated
  // frame (the bounding boxes of its skeleton) asks for the owner before a
  // frame's preprocess names the new one.
  m_pOwnerEntity = nullptr;
}

// A copy shares the model fragment but builds its own joint table and streams through bind. The
// colour comes from the model fragment, not from the source, and the texture override and texture
// animation are not carried over. If the source has no model fragment, the present binding stays.
EMeshFrag& EMeshFrag::operator=(const EMeshFrag& other) {
  if (this == &other) return *this;
  if (other.m_pModelFrag) bind(*other.m_pModelFrag);
  // Only a plain pointer is kept, with no ownership, so the source has to outlive any use made of
  // it.
  m_pSource = const_cast<EMeshFrag*>(&other);
  return *this;
}

EMeshFrag& EMeshFrag::operator=(EModelFrag& modelFrag) {
  bind(modelFrag);
  return *this;
}

void EMeshFrag::bind(EModelFrag& modelFrag) {
  // Counted before the old binding goes, which may be the same fragment.
  uint16_t& nUsers = MeshFragModelUsers(&modelFrag);
  // A count of 0 stays 0, which keeps an unread model fragment out of the counting. When the only
  // user binds the same fragment again, the count goes from 1 to 2 here and back to 1 in
  // releaseBinding, so the model fragment survives.
  if (nUsers) ++nUsers;
  releaseBinding();
  m_pModelFrag = &modelFrag;
  m_vColor = modelFrag.m_vColor;
  ERenderer* pRenderer = g_pCurrentRenderer;
  const unsigned nVerts = modelFrag.m_nVerts;
  EModelBlendInfo* pBlend = modelFrag.m_pBlendInfo;
  // The stream belongs to this fragment, not to the model fragment, so instances of one model can
  // hold different vertices at the same time.
  if ((modelFrag.m_dwFragFlags & 0x1) && pBlend && (pBlend->m_byBlendFlags & 0x2) && pRenderer && nVerts) {
    m_hDynamicGeomStream = pRenderer->CreateVertexBuffer(kVBFORMAT_POSITION_NORMAL, nVerts, kVBFLAG_DYNAMIC,
                                                         "Dynamic Geometry Stream");
    if (m_hDynamicGeomStream && pBlend->m_pBlendBasis) {
      if (void* p = pRenderer->LockVertexBuffer(m_hDynamicGeomStream, nVerts, 0, 0)) {
        // The buffer starts out holding the basis shape. The basis must have nVerts entries, and
        // VERTEX_NOTEX_NORM must match the layout of the position and normal format.
        memcpy(p, pBlend->m_pBlendBasis, (size_t)nVerts * sizeof(VERTEX_NOTEX_NORM));
        pRenderer->UnlockVertexBuffer(m_hDynamicGeomStream);
      }
    }
  }
  if (modelFrag.m_dwFragFlags & 0x8) {
    m_pAnimInfo = new EMeshAnimInfo();
    m_pAnimInfo->m_AnimatedBox = modelFrag.m_Box;
    // Needs both m_pAnimInfo and m_pModelFrag in place, because it writes the table into the first
    // and reads the palette from the second.
    createBonePalette();
    if (pRenderer && pRenderer->m_bSoftwareSkinning && nVerts) {
      // A fragment that also met the blend condition above already has this stream; creating
      // another would lose the first handle.
      if (!m_hDynamicGeomStream)
        m_hDynamicGeomStream = pRenderer->CreateVertexBuffer(kVBFORMAT_POSITION_NORMAL, nVerts, kVBFLAG_DYNAMIC,
                                                             "Dynamic Geometry Stream");
      m_hDynamicBasisStream = pRenderer->CreateVertexBuffer(kVBFORMAT_TANGENT_BINORMAL_TEXCOORD4, nVerts,
                                                            kVBFLAG_DYNAMIC, "Dynamic Geometry Stream");
    }
  }
  // The fragment's own word starts empty: its low bits order the sort, while
  // the model fragment's word says whether it is skinned or blend-shaped.
  m_dwFlags = 0;
}

void EMeshFrag::createBonePalette() {
  EASSERT(m_pAnimInfo);
  const EModelAnimInfo* pData = m_pModelFrag ? m_pModelFrag->m_pAnimInfo : nullptr;
  const unsigned count = pData ? pData->m_nPaletteSize : 0;
  m_pAnimInfo->m_nJoints = (uint16_t)count;
  // The trailing parentheses set every entry to null. Entries are filled only when the fragment
  // already has its mesh, so m_pMesh should be set before binding.
  m_pAnimInfo->m_ppJointTable = count ? new EJoint*[count]() : nullptr;
  // Entry i is the mesh's joint with the i-th id of the palette.
  if (m_pMesh && pData->m_pJointPalette)
    for (unsigned i = 0; i < count; ++i) m_pAnimInfo->m_ppJointTable[i] = m_pMesh->GetJointFromID(pData->m_pJointPalette[i]);
}

// Binding comes only after the model fragment has been read in full, so a failed read returns
// false and leaves the fragment's earlier binding untouched.
bool EMeshFrag::Read(EStream& s, int iVersion, const EArray<unsigned>& aTextureIds, int eDataType) {
  if (EModelFragManager::GetActiveCount() >= EModelFragManager::kMAX_MODEL_FRAGS) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Exceeded maximum number of model fragments in EMeshFrag::Read");
    return false;
  }
  EModelFrag* pModelFrag = EModelFragManager::ModelFragNew();
  pModelFrag->m_pOwnerModel = m_pMesh ? m_pMesh->GetModel() : nullptr;
  if (!pModelFrag->Read(s, iVersion, aTextureIds, eDataType)) {
    EModelFragManager::ModelFragDelete(pModelFrag);
    return false;
  }
  // With the count at 0, bind leaves it alone; the 1 set afterwards stands for this fragment and
  // makes later copies count.
  MeshFragModelUsers(pModelFrag) = 0;
  *this = *pModelFrag;
  MeshFragModelUsers(pModelFrag) = 1;
  return true;
}

unsigned EMeshFrag::GetBaseTexture() const {
  if (m_hBaseTexture) return m_hBaseTexture;
  return m_pModelFrag ? m_pModelFrag->m_aTextures[0] : 0;
}

// A texture of 0 removes the override and shows the model fragment's first texture again. A
// non-zero hOnlyIfShowing limits the change to fragments now showing that texture. An unknown
// texture is reported and changes nothing.
void EMeshFrag::SetBaseTexture(unsigned hTexture, unsigned hOnlyIfShowing, bool bKeepAlphaFlags) {
  if (hOnlyIfShowing && hOnlyIfShowing != GetBaseTexture()) return;
  const unsigned hShown = hTexture ? hTexture : (m_pModelFrag ? m_pModelFrag->m_aTextures[0] : 0);
  EGameTextureManager* pTextures = GetGameTextureManager();
  EGameTexture* pTexture = pTextures ? pTextures->GetTexture(hShown) : nullptr;
  if (!pTexture) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Invalid texture 0x%x passed to SetBaseTexture()\n", hTexture);
    return;
  }
  if (!bKeepAlphaFlags && m_pModelFrag) {
    uint32_t& dwMaterial = m_pModelFrag->m_dwMaterialFlags;
    // Both bits are cleared first so that going from a texture with alpha to one without leaves no
    // old bit behind. The flags live in the shared model fragment, so the change reaches every
    // fragment bound to it.
    dwMaterial &= ~(uint32_t)(kMATERIALFLAG_ALPHA | kMATERIALFLAG_BINARY_ALPHA);
    if (pTexture->HasAlpha()) dwMaterial |= kMATERIALFLAG_ALPHA;
    if (pTexture->HasBinaryAlpha()) dwMaterial |= kMATERIALFLAG_BINARY_ALPHA;
  }
  if (m_pModelFrag) m_pModelFrag->SetMonitorChannelFromTexture(pTexture->m_szName, pTextures->GetTextureHandle(hTexture));
  m_hBaseTexture = hTexture;
}

int EMeshFrag::GetTexturePlayMode() const {
  return m_pTexAnimInfo ? m_pTexAnimInfo->m_eMode : kANIMTEXMODE_DEFAULT;
}

// The default mode is stored as having no record at all, which is how GetTexturePlayMode
// recognises it.
void EMeshFrag::SetTexturePlayMode(int eMode, float fStartTime, int iStartFrame) {
  if (eMode == kANIMTEXMODE_DEFAULT) {
    delete m_pTexAnimInfo;
    m_pTexAnimInfo = nullptr;
    return;
  }
  if (!m_pTexAnimInfo) {
    EASSERT(m_pTexAnimInfo == 0);
    m_pTexAnimInfo = new ETexAnimInfo();
    EGameTextureManager* pTextures = GetGameTextureManager();
    EGameTexture* pBase = pTextures ? pTextures->GetTexture(GetBaseTexture()) : nullptr;
    // The fragment's record starts from the settings of the texture it shows, and the texture's
    // own record stays unchanged. This happens only when the record is created; later calls keep
    // what is there.
    if (pBase && pBase->m_pTexAnimInfo) *m_pTexAnimInfo = *pBase->m_pTexAnimInfo;
  }
  m_pTexAnimInfo->SetPlayMode(eMode, fStartTime, iStartFrame);
}

// The box is worked out on first request and kept until the valid bit is cleared, by
// InvalidateCachedPositions or by a new binding. Whoever moves the mesh or changes the animated
// box has to invalidate it, or the old box is returned.
EBox3 EMeshFrag::GetTransformedBoundingBox() {
  if (!(m_dwFlags & kMESHFRAGFLAG_BOX_VALID)) {
    const EBox3 box = GetUntransformedBoundingBox();
    m_TransformedBox = m_pMesh ? box.TransformAffine(m_pMesh->GetInclusiveTrans()) : box;
    m_dwFlags |= kMESHFRAGFLAG_BOX_VALID;
  }
  return m_TransformedBox;
}

// A skinned fragment uses its own animated box, which bind starts at the model's box. With no
// model fragment the result is a single point at the origin.
EBox3 EMeshFrag::GetUntransformedBoundingBox() const {
  if (m_pAnimInfo && IsSkinned()) return m_pAnimInfo->m_AnimatedBox;
  return m_pModelFrag ? m_pModelFrag->m_Box : EBox3(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f));
}

void EMeshFrag::InvalidateCachedPositions() {
  m_dwFlags &= ~(uint32_t)kMESHFRAGFLAG_BOX_VALID;
  if (m_pVisibilityCache) m_pVisibilityCache->Clear();
}

// The blocks are kept and only marked with a light count of -1. The debug switch leaves static
// blocks as they are, while dynamic ones are still marked.
void EMeshFrag::InvalidateCachedLights() {
  const bool bKeepStatic = AppDebugHooks() && AppDebugHooks()->DebugLightBlocks;
  if (m_pStaticLightBlock && !bKeepStatic) m_pStaticLightBlock->m_iLightCount = -1;
  if (m_pDynamicLightBlock) m_pDynamicLightBlock->m_iLightCount = -1;
}

// Works on a local copy of the flags, so the shared material is not changed. Binary alpha
// overrides plain alpha, additive blending overrides both edge alpha bits, and the cancel bit
// turns the answer to false whatever else is set.
bool EMeshFrag::HasAlphaFlags() const {
  uint32_t flags = m_pModelFrag ? m_pModelFrag->m_dwMaterialFlags : 0;
  if (flags & kMATERIALFLAG_BINARY_ALPHA) flags &= ~(uint32_t)kMATERIALFLAG_ALPHA;
  if (flags & kMATERIALFLAG_ADDITIVE_BLENDING)
    flags &= ~(uint32_t)(kMATERIALFLAG_EDGE_ALPHA | kMATERIALFLAG_INV_EDGE_ALPHA);
  return (flags & kMATERIALFLAG_ALPHA_BITS) && !(flags & kMATERIALFLAG_ALPHA_CANCEL);
}

bool EMeshFrag::IsAlphaBlended() const {
  if (m_dwFlags & kMESHFRAGFLAG_DEBUG_OPAQUE) return false;
  // The comparison is exact, so even a colour alpha of 0.999 makes the fragment blended.
  return HasAlphaFlags() || m_vColor.w != 1.0f;
}

namespace {

uint32_t MeshFragMaterial(const EModelFrag* p) { return p ? p->m_dwMaterialFlags : 0; }

}  // namespace

bool EMeshFrag::IsAdditiveBlended() const {
  return (MeshFragMaterial(m_pModelFrag) & kMATERIALFLAG_ADDITIVE_BLENDING) != 0;
}
bool EMeshFrag::IsBinaryAlpha() const { return (MeshFragMaterial(m_pModelFrag) & kMATERIALFLAG_BINARY_ALPHA) != 0; }
// Tests the raw material bits, so an additive fragment can still answer true here although
// HasAlphaFlags ignores its edge alpha.
bool EMeshFrag::IsEdgeAlpha() const {
  return (MeshFragMaterial(m_pModelFrag) & (kMATERIALFLAG_EDGE_ALPHA | kMATERIALFLAG_INV_EDGE_ALPHA)) != 0;
}
bool EMeshFrag::IsDecal() const { return (MeshFragMaterial(m_pModelFrag) & kMATERIALFLAG_DECAL) != 0; }
bool EMeshFrag::IsDistortion() const { return (MeshFragMaterial(m_pModelFrag) & kMATERIALFLAG_DISTORTION) != 0; }
bool EMeshFrag::IsDistantGeometry() const {
  return m_pModelFrag && (m_pModelFrag->m_dwFragFlags & kMODELFRAGFLAG_DISTANT_GEOMETRY);
}
bool EMeshFrag::IsBlendShaped() const {
  return m_pModelFrag && (m_pModelFrag->m_dwFragFlags & kMODELFRAGFLAG_BLENDSHAPES);
}
bool EMeshFrag::IsSkinned() const { return m_pModelFrag && (m_pModelFrag->m_dwFragFlags & kMODELFRAGFLAG_SKINNED); }

// Rises in a straight line from 0 at fNone to 1 at fFull. With fFull 0.8, fNone 0.4 and a factor
// of 0.6 the result is 1 - 0.2 / 0.4 = 0.5. When both limits equal the factor, the range is 0 and
// the result is 1, without a division.
float EMeshFrag::GetShaderLODFactor(float fFull, float fNone) const {
  if (fNone > m_fLODFactor) return 0.0f;
  if (m_fLODFactor > fFull) return 1.0f;
  const float range = fFull - fNone;
  return 1.0f - (range != 0.0f ? (fFull - m_fLODFactor) / range : 0.0f);
}

// ---------------------------------------------------------------------------

EMeshFragManager::EMeshFragManager()
    : m_pMeshFragArray(new EDataArray<EMeshFrag>("Mesh Fragments", kMAX_MESH_FRAGS, 0, kMEMTYPE_Mesh)),
      m_hDummyBlendVB(0),
      m_hDummyHWSkinVB(0) {
  EASSERT(m_pMeshFragArray);
  for (int i = 0; i < kNUM_RENDERDOMAINS; ++i) m_piVisibleMeshFragCount[i] = m_piLastVisibleMeshFragCount[i] = 0;
  if (g_pCurrentRenderer) g_pCurrentRenderer->AllocateDynamicVertices(kVBFORMAT_POSITION_NORMAL, 16384);
  // The handles must already be 0 here, because the function deletes any buffer they name before
  // making new ones.
  CreateDummyBlendVBs();
}

EMeshFragManager::~EMeshFragManager() {
  delete m_pMeshFragArray;
  if (g_pCurrentRenderer) {
    if (m_hDummyBlendVB) g_pCurrentRenderer->DeleteVertexBuffer(m_hDummyBlendVB);
    if (m_hDummyHWSkinVB) g_pCurrentRenderer->DeleteVertexBuffer(m_hDummyHWSkinVB);
  }
}

// Can be called again to rebuild the buffers. Without a renderer it returns early and leaves the
// handles as they are.
void EMeshFragManager::CreateDummyBlendVBs() {
  ERenderer* r = g_pCurrentRenderer;
  if (!r) return;
  if (m_hDummyBlendVB) r->DeleteVertexBuffer(m_hDummyBlendVB);
  if (m_hDummyHWSkinVB) r->DeleteVertexBuffer(m_hDummyHWSkinVB);
  m_hDummyBlendVB = r->CreateVertexBuffer(kVBFORMAT_BLEND1, kDUMMY_VERTICES, 0, "Dummy Blend");
  if (m_hDummyBlendVB) {
    if (void* p = r->LockVertexBuffer(m_hDummyBlendVB, kDUMMY_VERTICES, 0, 0)) {
      memset(p, 0, (size_t)kDUMMY_VERTICES * 24);
      r->UnlockVertexBuffer(m_hDummyBlendVB);
    }
  }
  m_hDummyHWSkinVB = r->CreateVertexBuffer(kVBFORMAT_TEXCOORD67, kDUMMY_VERTICES, 0, "Dummy HWSkin");
  if (m_hDummyHWSkinVB) {
    if (uint8_t* p = static_cast<uint8_t*>(r->LockVertexBuffer(m_hDummyHWSkinVB, kDUMMY_VERTICES, 0, 0))) {
      const uint32_t influence = 0;
      const float weight = 1.0f;
      for (int i = 0; i < kDUMMY_VERTICES; ++i) {
        // Each vertex takes 8 bytes, a zero influence word and then a weight of 1.0, so vertex 3
        // fills bytes 24 to 31.
        memcpy(p + 8 * i, &influence, 4);
        memcpy(p + 8 * i + 4, &weight, 4);
      }
      r->UnlockVertexBuffer(m_hDummyHWSkinVB);
    }
  }
}

// Returns null when the pool is full, so callers have to check the result.
EMeshFrag* EMeshFragManager::MeshFragNew() {
  if (m_pMeshFragArray->GetNumUsed() >= kMAX_MESH_FRAGS) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Exceeded maximum number of mesh fragments\n");
    return nullptr;
  }
  return m_pMeshFragArray->ElementGet(m_pMeshFragArray->ElementNew());
}

void EMeshFragManager::MeshFragDelete(EMeshFrag* pFrag) {
  if (pFrag) m_pMeshFragArray->ElementDelete(pFrag);
}

// Fragments without a mesh go to the scene domain. Nothing here looks for duplicates: marking a
// fragment twice in one frame lists it twice.
void EMeshFragManager::MeshFragMarkVisible(EMeshFrag* pFrag) {
  const int eRenderDomain = pFrag->m_pMesh ? pFrag->m_pMesh->GetRenderDomain() : kRENDERDOMAIN_SCENE;
  EASSERT(eRenderDomain < kNUM_RENDERDOMAINS);
  EASSERT(m_piVisibleMeshFragCount[eRenderDomain] < kMAX_MESH_FRAGS);
  pFrag->m_iVisibleFrame = AppClock() ? AppClock()->m_iFrameCount : 0;
  m_aVisibleMeshFrags[eRenderDomain][m_piVisibleMeshFragCount[eRenderDomain]++] = pFrag->m_id;
}

void EMeshFragManager::ResetFrame() {
  for (int i = 0; i < kNUM_RENDERDOMAINS; ++i) {
    // The count is saved before it is cleared, for GetLastVisibleCount. Only the counts are reset;
    // the old ids stay in the arrays and are overwritten by later marks.
    m_piLastVisibleMeshFragCount[i] = m_piVisibleMeshFragCount[i];
    m_piVisibleMeshFragCount[i] = 0;
  }
}

// If just one fragment is transparent, the answer is true exactly when that one is a, whatever the
// keys. Within a group the keys decide, in opposite directions: keys 5 and 3 give true for two
// opaque fragments and false for two transparent ones. Equal keys give false both ways.
bool EMeshFragManager::SortCompare(EMeshFrag* a, EMeshFrag* b) {
  const bool aTransparent = (a->m_dwFlags & kMESHFRAGFLAG_TRANSPARENT) != 0;
  const bool bTransparent = (b->m_dwFlags & kMESHFRAGFLAG_TRANSPARENT) != 0;
  if (aTransparent != bTransparent) return aTransparent;
  if (!aTransparent) return a->m_fSortKey > b->m_fSortKey;
  return b->m_fSortKey > a->m_fSortKey;
}

void EMeshFragManager::PreprocessAll(float dt) {
  for (int d = 0; d < kNUM_RENDERDOMAINS; ++d) {
    const int n = m_piVisibleMeshFragCount[d];
    if (!n) continue;
    // The whole list is preprocessed before the sort, so the comparison sees the flags and keys as
    // Preprocess leaves them. Sorting reorders the ids in place, so an index into the list may
    // name another fragment afterwards.
    for (int i = 0; i < n; ++i) m_pMeshFragArray->ElementGet(m_aVisibleMeshFrags[d][i])->Preprocess(dt);
    m_pMeshFragArray->SortIndexArray(m_aVisibleMeshFrags[d], n, SortCompare);
  }
}

EMeshFrag* EMeshFragManager::GetVisibleMeshFrag(RENDERDOMAIN eRenderDomain, int iIndex) const {
  EASSERT(eRenderDomain < kNUM_RENDERDOMAINS);
  EASSERT(iIndex < m_piVisibleMeshFragCount[eRenderDomain]);
  return m_pMeshFragArray->ElementGet(m_aVisibleMeshFrags[eRenderDomain][iIndex]);
}

// Must run before ResetFrame, since afterwards the counts are 0 and no owner would be reached. The
// owner can be null once DestroyInstance has run.
void EMeshFragManager::ClearInlineEntityFlags() {
  for (int d = 0; d < kNUM_RENDERDOMAINS; ++d) {
    for (int i = 0; i < m_piVisibleMeshFragCount[d]; ++i) {
      EMeshFrag* pFrag = m_pMeshFragArray->ElementGet(m_aVisibleMeshFrags[d][i]);
      if (pFrag->m_pOwnerEntity) pFrag->m_pOwnerEntity->SetTransientFlag(ENTITYTRANSIENT_INLINE_EFFECTS, false);
    }
  }
}

// A negative domain asks for the sum over all domains. The figures are those saved by the latest
// ResetFrame.
int EMeshFragManager::GetLastVisibleCount(int eRenderDomain) const {
  if (eRenderDomain >= 0) return m_piLastVisibleMeshFragCount[eRenderDomain];
  int sum = 0;
  for (int i = 0; i < kNUM_RENDERDOMAINS; ++i) sum += m_piLastVisibleMeshFragCount[i];
  return sum;
}

void EMeshFragManager::CompactArrays(bool bShrink) {
  if (!AppLevel() || !AppLevel()->GetPrefs().m_bProductionLoading) return;
  EDataArray<EModelFrag>& pool = EModelFragManager::GetModelFragArray();
  // The pool's storage may move: remember each fragment's slot first.
  const int n = m_pMeshFragArray->GetHighestUsed() + 1;
  // A slot of -1 marks a fragment that is free or has no model fragment, and the last loop skips
  // it.
  std::vector<int> slots((size_t)(n > 0 ? n : 0), -1);
  for (int i = 0; i < n; ++i) {
    const EMeshFrag& f = (*m_pMeshFragArray)[i];
    if (f.m_id && f.m_pModelFrag) slots[(size_t)i] = EDataArray<EModelFrag>::GetIndexFromDataId(f.m_pModelFrag->m_id);
  }
  // Relies on Resize keeping each model fragment at its index. The use counts are held by index
  // too, so they stay right without being touched. Only the mesh fragments' pointers are renewed
  // below; any other pointer into the pool has to be fetched again.
  pool.Resize(bShrink ? 0 : (int)EModelFragManager::kMAX_MODEL_FRAGS, true);
  for (int i = 0; i < n; ++i)
    if (slots[(size_t)i] >= 0) (*m_pMeshFragArray)[i].m_pModelFrag = &pool[slots[(size_t)i]];
}

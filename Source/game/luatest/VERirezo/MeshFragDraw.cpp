// Drawing of mesh fragments: a domain's visible list pass by pass, the
// visible fragments of one entity, the full multi-pass draw of a fragment
// and its single-pass variants.
#include <cstring>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "Game/GameShaderPasses.h"
#include "Game/ShaderConstants.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Primitives.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/LightTrail.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/MeshFragPasses.h"
#include "VERirezo/MeshFragRules.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/RenderPass.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"

namespace meshfragdraw {

// Hands back a default-constructed set of switches when the application has installed no hooks, so
// callers can read a switch without a null test.
const EDebugHooks& Switches() {
  static const EDebugHooks s_Defaults;
  return AppDebugHooks() ? *AppDebugHooks() : s_Defaults;
}

int RenderMode() { return AppRenderState() ? AppRenderState()->m_iRenderMode : 0; }
// The value -1 is kGLAREMODE_NONE. DrawAllGlare stores another mode for the length of its loop,
// and Render then takes its glare branches.
bool Glare() { return AppRenderState() && AppRenderState()->m_eGlareMode != -1; }
// The flags belong to the shared model fragment. An unbound fragment reads as 0, so it passes no
// material test.
uint32_t Material(const EMeshFrag& f) { return f.m_pModelFrag ? f.m_pModelFrag->m_dwMaterialFlags : 0; }
EShaderPasses* Passes() { return AppRenderState() ? AppRenderState()->m_pShaderPasses : nullptr; }

// The renderer handle of a game texture id.
unsigned Handle(unsigned id, const ETexAnimInfo* pInfo = nullptr) {
  // Id 0 means no texture and gives handle 0, which the drawing code below reads as an empty slot.
  EGameTextureManager* p = GetGameTextureManager();
  return (p && id) ? p->GetTextureHandle(id, pInfo) : 0;
}

// Model-to-world and world-to-model of the fragment's mesh, turned to the
// camera for billboard materials, handed to the application.
void SetTransforms(EMeshFrag& f, bool bLightFromWorld) {
  // The matrices live in the shared render context, so they hold for one fragment until the next
  // call. The billboard step edits them in place and has to come after the copy from the mesh and
  // before they are handed to the application.
  ERenderContext& r = sg_Render;
  if (f.m_pMesh) {
    r.m_mModelToWorld = f.m_pMesh->GetInclusiveTrans();
    r.m_mWorldToModel = f.m_pMesh->GetInvInclusiveTrans();
  } else {
    r.m_mModelToWorld = cg_mIdentity;
    r.m_mWorldToModel = cg_mIdentity;
  }
  // Billboards turn about the centre of their world box, not about the origin of the mesh.
  if (Material(f) & (kMATERIALFLAG_BILLBOARD | kMATERIALFLAG_FLATBILLBOARD))
    f.generateBillboardMatrices(r.m_mModelToWorld, r.m_mWorldToModel, f.GetTransformedBoundingBox().GetCenter());
  if (!AppRenderState()) return;
  if (AppRenderState()->m_pShaderDrawState) AppRenderState()->m_pShaderDrawState->m_iRenderDomain = AppRenderState()->m_eRenderDomain;
  AppRenderState()->SetModelToWorld(r.m_mModelToWorld);
  AppRenderState()->SetWorldToModel(r.m_mWorldToModel);
  // Render passes false and takes the mesh's own light matrix. The single-pass variants pass true
  // and reuse the world-to-model matrix, which for a billboard is the one already turned to the
  // camera. Without a mesh there is no light matrix to ask for, so the world one serves as well.
  AppRenderState()->SetLightToModel((bLightFromWorld || !f.m_pMesh) ? r.m_mWorldToModel : f.m_pMesh->GetLightToModelTrans());
}

// Joint table, geometry shader and texture-coordinate compression of a draw.
void CommonSetup(EMeshFrag& f) {
  // The geometry shader is the variant without a tangent basis, matching BasicStreams, which never
  // binds the basis stream. A fragment without a model fragment gets scale 1, leaving its
  // coordinates as they are.
  meshfragexec::SetJointTable(f);
  meshfragexec::SetGeomShader(f.GetGeomShader(false));
  if (AppRenderState()) AppRenderState()->SetTexcoordCompressScale(f.m_pModelFrag ? f.m_pModelFrag->m_fTexcoordScale : 1.0f);
}

void SkinningConstants(EMeshFrag& f, bool bWhen) {
  // The palette size comes from the animation info of the shared model fragment, not from the
  // fragment's own m_pAnimInfo. Each caller decides through bWhen whether the draw is skinned.
  EShaderPasses* p = Passes();
  if (p && bWhen && f.m_pModelFrag && f.m_pModelFrag->m_pAnimInfo)
    p->m_Constants.SetHWSkinningConstants(f.m_pModelFrag->m_pAnimInfo->m_nPaletteSize);
}

// The streams of a single-pass draw into phVB; returns their count.
int BasicStreams(EMeshFrag& f, bool bTexcoords, uint32_t* phVB) {
  // The order is geometry, texture coordinates, skinning, then blend shapes. With all of them
  // present that is 1 + 1 + 1 + 4 = 7 handles, which fits the arrays of 8 that the callers pass.
  // Another stream kind would need that size checked again.
  EModelFrag* m = f.m_pModelFrag;
  int n = 0;
  // Vertices deformed on the processor are in the fragment's own stream, which takes the place of
  // the geometry shared by all instances.
  phVB[n++] = f.m_hDynamicGeomStream ? f.m_hDynamicGeomStream : m->m_phVertBuffer[kMODELFRAGSTREAM_GEOM];
  // A fragment made without texture coordinates binds none.
  if (bTexcoords && m->m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD]) phVB[n++] = m->m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD];
  // With software skinning the geometry stream already holds the skinned positions, so the
  // skinning stream is bound only when the shader does that work.
  if (f.HasActiveAnims() && g_pCurrentRenderer && !g_pCurrentRenderer->m_bSoftwareSkinning)
    phVB[n++] = m->m_phVertBuffer[kMODELFRAGSTREAM_HWSKIN];
  // Bit 0x1 is one of the two blend-shape bits. The call moves n forward by the streams it
  // appends, so it has to come before the count is returned.
  if (m->m_dwFragFlags & 0x1) f.setDynamicStreams(phVB, n);
  return n;
}

// The alpha test of a binary-alpha fragment in the first single-pass
// variants, and the texture its constant colour samples.
unsigned BinaryAlpha(EMeshFrag& f, ERenderState& rs) {
  // A result of 0 means no texture is needed, and callers use it to choose both the pass and the
  // streams. This must run after the render state's Reset, which would undo the alpha test, and
  // before SinglePassSetup, which applies the state.
  if (!f.IsBinaryAlpha()) return 0;
  rs.m_bAlphaTestEnable = true;
  rs.m_eAlphaFunc = kCMP_GREATEREQUAL;
  rs.m_byAlphaRef = MeshFragSceneSettings().m_byBinaryAlphaThreshold;
  sg_Render.m_byBlendFlags |= kRENDERBLEND_BINARY_ALPHA;
  return Handle(f.GetBaseTexture(), f.GetTexAnimInfo());
}

void Apply(ERenderState& rs) {
  if (g_pCurrentRenderer) g_pCurrentRenderer->SetRenderState(&rs);
}

void Sync() {
  if (AppRenderState()) AppRenderState()->SyncShaderDrawState();
}

// Fragments of the entity's own mesh that are visible this frame, owned by
// the entity for the draw.
template <class F>
void ForVisible(EMeshEntity* pEntity, F draw) {
  EMesh* pMesh = pEntity ? pEntity->GetMesh() : nullptr;
  if (!pMesh) return;
  // Without a clock the frame number is taken as 0, the same fallback for every fragment of the
  // mesh.
  const int frame = AppClock() ? AppClock()->m_iFrameCount : 0;
  for (int i = 0; i < pMesh->GetNumMeshFrags(); ++i) {
    EMeshFrag* f = pMesh->GetMeshFrag(i);
    // The stamp has to equal the current frame exactly, so a fragment last marked visible in an
    // earlier frame is passed over.
    if (!f || f->m_iVisibleFrame != frame) continue;
    // Set before the draw because Render reads the owner for its glare, inline effects and
    // transient flags. It is not put back afterwards, so the fragment stays with this entity.
    f->m_pOwnerEntity = pEntity;
    draw(*f);
  }
}

}  // namespace meshfragdraw

// ---------------------------------------------------------------------------
// Fragment operations.

float EMeshFrag::GetGlareIntensity() const {
  // The stronger of the material's and the owner's glare wins. With 0.2 on the material and 0.5 on
  // the entity the result is 0.5, while an entity at 0.1 leaves it at 0.2, so an owner can raise
  // the glare but not dim it.
  float g = m_pModelFrag ? m_pModelFrag->m_fGlareIntensity : 0.0f;
  if (m_pOwnerEntity) {
    const float e = MeshFragEntityFacts().pfnGlare(m_pOwnerEntity);
    if (e > g) g = e;
  }
  return g;
}

unsigned EMeshFrag::GetReflectionTexture() const {
  // A reflection map on the material goes before the scene's environment map, which serves every
  // fragment that has none of its own.
  const EModelBlinnInfo* p = m_pModelFrag ? m_pModelFrag->m_pBlinnInfo : nullptr;
  if (p && p->m_hReflectionMap) return p->m_hReflectionMap;
  return MeshFragSceneSettings().m_hEnvironmentMap;
}

bool EMeshFrag::PassesLODTest() const {
  // Level 0 belongs to every level of detail and always passes. Any other level must equal the one
  // the mesh picks for the render camera, so level 2 is not drawn when the mesh picks 1 or 3.
  const int lod = m_pModelFrag ? m_pModelFrag->m_byLOD : 0;
  if (lod == 0 || !m_pMesh) return true;
  return lod == m_pMesh->GetLODForCamera(AppCameras() ? AppCameras()->GetRenderCamera() : nullptr);
}

// Changes the textures and base pass that Render has already put in the shared context. It must
// run after the texture step, which would overwrite its handles, and before the textures are
// counted.
void EMeshFrag::renderApplyDebugModes() {
  ERenderContext& r = sg_Render;
  const EDebugHooks& hooks = meshfragdraw::Switches();
  if (!AppRenderState()) return;
  const unsigned hWhite = AppRenderState()->m_hWhiteTexture, hBlack = AppRenderState()->m_hBlackTexture;
  if ((m_dwFlags & kMESHFRAGFLAG_DEBUG_OPAQUE) || hooks.DebugLights)
    for (unsigned& h : r.m_ahBaseTextures)
      if (h) h = hWhite;
  if (m_dwFlags & kMESHFRAGFLAG_DEBUG_TEXTURE) {
    // The debug texture view is a single unlit texture, so both the pass and the light of entry 0
    // are replaced. The switches below are tested in turn, and a later one overwrites the slot an
    // earlier one filled.
    r.m_aeRenderPasses[0] = kRENDERPASS_COLOR1TEX;
    r.m_aeRenderLights[0] = kRENDERLIGHT_NONE;
    if (hooks.DebugLayerTextures && r.m_ahBaseTextures[1]) r.m_ahBaseTextures[0] = hBlack;
    if (hooks.DebugBlendTextures && r.m_ahBaseTextures[2]) {
      r.m_ahBaseTextures[0] = hBlack;
      r.m_ahBaseTextures[1] = hWhite;
    }
    if (hooks.DebugGlossmaps && r.m_hGlossMap) r.m_ahBaseTextures[0] = r.m_hGlossMap;
    if (hooks.DebugDetailMaps && r.m_hDetailTexture) r.m_ahBaseTextures[0] = r.m_ahBaseTextures[1] = AppRenderState()->m_hGreyTexture;
    if (hooks.DebugTextureDensity) r.m_ahBaseTextures[0] = AppRenderState()->m_hDebugTexture;
    // Outside the detail-map view the detail texture is dropped here, and Render then clears it in
    // the application state too.
    if (!hooks.DebugDetailMaps) r.m_hDetailTexture = 0;
  }
  if (m_dwFlags & kMESHFRAGFLAG_DEBUG_OPAQUE) {
    // When both switches are on the bases win, being tested last. They need the basis stream, and
    // a fragment without one keeps the pass chosen before.
    if (hooks.DebugNormals) r.m_aeRenderPasses[0] = kRENDERPASS_DEBUGNORMALS;
    if (hooks.DebugBases && m_pModelFrag && m_pModelFrag->m_phVertBuffer[kMODELFRAGSTREAM_BASIS])
      r.m_aeRenderPasses[0] = kRENDERPASS_DEBUGBASES;
  }
}

// Works in three stages: tests that can reject the fragment or pass it to an inline effect, then
// filling the shared context with flags, textures, passes and render state, then
// renderExecutePasses, which draws from that context. The context is reused by the next fragment,
// so every field a pass reads has to be set again on each call. The early returns come before the
// passes are executed and so draw nothing through the pass list.
void EMeshFrag::Render() {
  using namespace meshfragdraw;
  ERenderContext& r = sg_Render;
  const EDebugHooks& hooks = Switches();
  ESceneSettings& scene = MeshFragSceneSettings();
  EModelFrag* m = m_pModelFrag;
  if (!m || !AppRenderState()) return;
  const int mode = RenderMode();
  const bool bGlare = Glare();
  const uint32_t mat = m->m_dwMaterialFlags;
  // 1 to 3.
  if (!PassesLODTest()) return;
  r.m_byFragmentFlags = bGlare ? kRENDERFRAG_GLARE : 0;
  // Reflectors are left out of the main and monitor views. Glare-only materials need the glare
  // pass, and volume fog materials are left to RenderVolumeFog.
  if ((m_dwFlags & kMESHFRAGFLAG_REFLECTOR) && (mode == kRENDERMODE_MAIN || mode == kRENDERMODE_MONITORS)) return;
  if ((mat & kMATERIALFLAG_GLARE_ONLY) && !bGlare) return;
  if (mat & kMATERIALFLAG_VOLUME_FOG) return;
  // 4 and 5.
  ECamera* pCamera = AppCameras()->GetRenderCamera();
  const int eDomain = AppRenderState()->m_eRenderDomain;
  // Kept in the context because the distance fog test further down measures from this box,
  // including the shift made for the skybox.
  r.m_WorldBox = GetTransformedBoundingBox();
  if (eDomain == kRENDERDOMAIN_SKYBOX && pCamera) {
    // Skybox boxes are relative to the camera. With the camera at x = 100, a box from -10 to 10
    // becomes 90 to 110 and can be tested against the frustum like any other.
    r.m_WorldBox.vMin += pCamera->GetPosition();
    r.m_WorldBox.vMax += pCamera->GetPosition();
  }
  if (AppRenderState()->m_bMonitorView && pCamera) {
    // Skybox fragments and those with model flag 0x10 get the plain frustum test. The others go
    // through BoxVisible with the fragment's own visibility cache.
    const bool bSeen = (eDomain == kRENDERDOMAIN_SKYBOX || (m->m_dwFragFlags & 0x10))
                           ? pCamera->BoxIntersectsFrustum(r.m_WorldBox, false)
                           : pCamera->BoxVisible(r.m_WorldBox, m_pVisibilityCache, false);
    if (!bSeen) return;
  }
  // 6.
  if (IsDistortion()) {
    // Distortion draws the whole owner entity at once and needs none of the set-up below. Texture
    // coordinates matter only when there is a base texture.
    RenderInlineDistortion(GetBaseTexture() != 0);
    return;
  }
  // 7.
  r.m_byFragmentFlags &= ~(uint8_t)kRENDERFRAG_CAMERA_ALPHA_TESTED;
  if (EMeshEntity* pOwner = m_pOwnerEntity) {
    // A true result means the effect has taken over the drawing, so this fragment must not be
    // drawn a second time.
    if (renderInlineEntityEffect()) return;
    // Offset 0 here and kMAX_MESH_FRAGS in the last step keep the two queries of a fragment apart.
    // Slot 5 uses number 5 + 0 + 32 = 37 here and 5 + 3276 + 32 = 3313 there, so the two ranges do
    // not overlap for slots below 3276.
    if (pOwner->GetTransientFlag(ENTITYTRANSIENT_HIDES_PLAYER) && !(m_dwFlags & kMESHFRAGFLAG_CAMERA_ALPHA_TEST) &&
        !bGlare && (mode == kRENDERMODE_MAIN || mode == kRENDERMODE_INLINE_TRANSLUCENCE) && runVisibilityTest(0))
      r.m_byFragmentFlags |= kRENDERFRAG_CAMERA_ALPHA_TESTED;
  }
  // 8.
  SetTransforms(*this, false);
  // 9. The flag sets and the base pass.
  const bool bInfrared = false;
  const bool bAdditive = IsAdditiveBlended() || bInfrared;
  // Starts from the context's flags so that the glare and camera alpha bits set above survive when
  // ff is stored back.
  uint8_t ff = r.m_byFragmentFlags;
  if (bInfrared) ff |= kRENDERFRAG_INFRARED;
  if (mode == kRENDERMODE_INLINE_TRANSLUCENCE) ff |= kRENDERFRAG_INLINE_TRANSLUCENCE;
  if (mat & 0x20000000u) ff |= kRENDERFRAG_NO_ALPHA_TEST;
  if (mat & 0x80000000u) ff |= kRENDERFRAG_MATERIAL_HIGH_BIT;
  // During glare, material bit 0x20 also counts as blended. In the inline translucence mode the
  // bit stays off for every fragment, which lets those fragments qualify as opaque below.
  if ((IsAlphaBlended() || (bGlare && (mat & 0x20))) && mode != kRENDERMODE_INLINE_TRANSLUCENCE)
    ff |= kRENDERFRAG_BLENDED;
  // These bits build on one another, so their order matters: the opaque bit reads the
  // additive-inline one, and per-pixel lighting needs the lighting passes, which need the lit bit.
  // Transparent and opaque are not opposites: a binary-alpha fragment that is neither blended nor
  // additive gets both outside the glare pass.
  uint8_t bf = 0;
  if (bAdditive) bf |= kRENDERBLEND_ADDITIVE;
  if (bAdditive && mode == kRENDERMODE_INLINE_TRANSLUCENCE &&
      !(m_pOwnerEntity && m_pOwnerEntity->GetTransientFlag(ENTITYTRANSIENT_DREW_NONADDITIVE)))
    bf |= kRENDERBLEND_ADDITIVE_INLINE;
  if (IsBinaryAlpha()) bf |= kRENDERBLEND_BINARY_ALPHA;
  if ((ff & kRENDERFRAG_BLENDED) || IsBinaryAlpha()) bf |= kRENDERBLEND_TRANSPARENT;
  if (!(ff & kRENDERFRAG_BLENDED) && !bGlare && (!bAdditive || (bf & kRENDERBLEND_ADDITIVE_INLINE)))
    bf |= kRENDERBLEND_OPAQUE;
  if (hooks.ShowLights && !bInfrared && !(bGlare && (ff & kRENDERFRAG_MATERIAL_HIGH_BIT)) &&
      eDomain != kRENDERDOMAIN_MAP &&
      !(m_dwFlags & (kMESHFRAGFLAG_DEBUG_TEXTURE | kMESHFRAGFLAG_DEBUG_HIGHLIGHT | kMESHFRAGFLAG_DEBUG_OPAQUE)))
    bf |= kRENDERBLEND_LIT;
  if ((bf & kRENDERBLEND_LIT) && eDomain != kRENDERDOMAIN_SKYBOX && !(mat & (0x8000 | kMATERIALFLAG_INCANDESCENT)))
    bf |= kRENDERBLEND_LIGHTING_PASSES;
  if ((bf & kRENDERBLEND_LIGHTING_PASSES) && !bGlare && hooks.ShowPerPixelLighting && mode != kRENDERMODE_REFLECTION)
    bf |= kRENDERBLEND_PER_PIXEL;
  // The flags go into the context before any pass is added, because the steps below read them from
  // there and no longer from the locals. Entry 0 starts as the one-texture pass, and later steps
  // may replace it.
  r.m_byFragmentFlags = ff;
  r.m_byBlendFlags = bf;
  r.m_byPassFlags = 0;
  r.Reset(kRENDERPASS_COLOR1TEX, (bf & kRENDERBLEND_LIGHTING_PASSES) ? kRENDERLIGHT_VERTEXLIGHT : kRENDERLIGHT_NONE);
  // 10. Vertex-colour lighting.
  if ((mat & (0x8000 | 0x40)) && !(mat & 0x100000) && !(m_dwFlags & 0xE0) && hooks.ShowLights &&
      hooks.PrecomputedLighting) {
    // Lighting stored in the vertex colours replaces the base light chosen by Reset. The mask 0xE0
    // in the condition is the three debug bits, 0x20, 0x40 and 0x80, so the debug views keep their
    // own look.
    r.m_aeRenderLights[0] = kRENDERLIGHT_VERTEXCOLOR;
    r.m_byFragmentFlags |= kRENDERFRAG_VERTEX_COLOR_LIGHT;
    r.m_byPassFlags |= kRENDERPASSFLAG_BASE_LIGHTING_SET;
  }
  // 11. Edge alpha.
  if (IsEdgeAlpha() || (r.m_byFragmentFlags & kRENDERFRAG_INFRARED))
    r.m_aeRenderPasses[0] = (mat & kMATERIALFLAG_EDGE_ALPHA) ? kRENDERPASS_EDGEALPHA : kRENDERPASS_INVEDGEALPHA;
  // 12. Textures.
  const bool bTextures = m->m_byNumTextures != 0 || m->m_aTextures[0] != 0;
  // The first texture id is tested as well as the count, so a fragment that has an id but a count
  // of 0 still draws textured.
  if (bTextures) {
    // Only the base slot follows the override texture and the fragment's own animation. The two
    // further layers come straight from the shared model fragment.
    r.m_ahBaseTextures[0] = Handle(GetBaseTexture(), m_pTexAnimInfo);
    r.m_ahBaseTextures[1] = Handle(m->m_aTextures[1]);
    r.m_ahBaseTextures[2] = Handle(m->m_aTextures[2]);
    // A monitor channel replaces the base texture only when it has a texture to show. On 0 the
    // material's own texture stays.
    if (m->m_iMonitorChannel != -1)
      if (const unsigned h = AppRenderState()->GetMonitorChannelTexture(m->m_iMonitorChannel)) r.m_ahBaseTextures[0] = h;
  } else {
    // White leaves the lighting and colour unchanged when multiplied in, so an untextured fragment
    // can use the same one-texture pass.
    r.m_ahBaseTextures[0] = AppRenderState()->m_hWhiteTexture;
    r.m_ahBaseTextures[1] = r.m_ahBaseTextures[2] = 0;
  }
  const EModelBlinnInfo* pBlinn = m->m_pBlinnInfo;
  r.m_hLightmap = hooks.ShowLightmaps ? m->m_ahLightmap[0] : 0;
  // Normal mapping needs a detail factor of at least 0.6, so a fragment at 0.59 draws without it.
  // Glare does not use it either.
  r.m_hNormalMap = (hooks.ShowBumpmaps && !bGlare && m_fLODFactor >= 0.6f && pBlinn) ? pBlinn->m_hTexture3 : 0;
  r.m_hGlossMap = (hooks.ShowGlossmaps && pBlinn) ? pBlinn->m_hTexture2 : 0;
  r.m_hDetailTexture = (!IsBinaryAlpha() && hooks.ShowDetailMaps) ? m->m_hDetailTexture : 0;
  // The second lightmap depends on the first, so switching lightmaps off drops both.
  r.m_hSecondLightmap = r.m_hLightmap ? m->m_ahLightmap[1] : 0;
  // 13 and 14.
  if ((m_dwFlags & (kMESHFRAGFLAG_DEBUG_TEXTURE | kMESHFRAGFLAG_DEBUG_OPAQUE)) || hooks.DebugLights)
    renderApplyDebugModes();
  if (mode == kRENDERMODE_MONITORS || mode == kRENDERMODE_REFLECTION) {
    if (!testValidMonitorFragment()) return;
    // Monitor and reflection views go without normal maps. This comes before the lighting passes
    // are added, so they see the empty slot.
    r.m_hNormalMap = 0;
  }
  // 15.
  if (r.m_ahBaseTextures[1]) r.m_aeRenderPasses[0] = r.m_ahBaseTextures[2] ? kRENDERPASS_COLOR3TEX : kRENDERPASS_COLOR2TEX;
  r.m_iTextureCount = (r.m_ahBaseTextures[0] ? 1 : 0) + (r.m_ahBaseTextures[1] ? 1 : 0) + (r.m_ahBaseTextures[2] ? 1 : 0);
  if (r.m_iTextureCount) {
    const bool bFlat = (mat & (kMATERIALFLAG_GLARE_ONLY | kMATERIALFLAG_DISTORTION | kMATERIALFLAG_DECAL)) ||
                       IsDistantGeometry() || eDomain == kRENDERDOMAIN_SKYBOX;
    // Decals, distortion, glare-only materials, distant geometry and the skybox get level 0. The
    // rest get a level from the fragment's detail factor. The level is a global setting, so it is
    // put back to 0 after the passes.
    AppRenderState()->SetAnisotropyLevel(bFlat ? 0.0f : GetShaderLODFactor(0.9f, 0.8f));
  }
  // 16. Lighting and shadow passes.
  r.m_PerPixelLights.m_iLightCount = 0;
  r.m_SpecularLights.m_iLightCount = 0;
  r.m_iPerPixelCount = r.m_iSpecularPixelCount = 0;
  r.m_pStaticLightBlock = nullptr;
  r.m_byPassFlags &= ~(uint8_t)kRENDERPASSFLAG_LIGHTING_SEPARATE;
  const ERenderFragmentInfo info = ERenderFragmentInfo::FromMeshFrag(*this);
  if (r.m_byBlendFlags & kRENDERBLEND_LIT) fragpasses::renderAddLightingPasses(info);
  if (((m_dwFlags & kMESHFRAGFLAG_SHADOW_RECEIVER) || (r.m_byBlendFlags & kRENDERBLEND_LIT) || bGlare) &&
      mode != kRENDERMODE_REFLECTION) {
    // The frame's shadow casters with their shadow cameras and textures.
    static EShadowCasterInfo s_aCasters[32];
    // The table is rebuilt for each fragment and holds 32 casters. The loop stops when it is full,
    // so casters further down the list throw no shadow on this fragment. Null entries take up no
    // place.
    int nCasters = 0;
    EMeshFragEntityFacts& facts = MeshFragEntityFacts();
    for (EListIter<EMeshEntity*> it(AppRenderState()->m_lShadowCasters); it && nCasters < 32; ++it) {
      EMeshEntity* pCaster = *it;
      if (!pCaster) continue;
      s_aCasters[nCasters++] = EShadowCasterInfo{pCaster, facts.pfnShadowCamera(pCaster), facts.pfnShadowTexture(pCaster)};
    }
    fragpasses::renderAddShadowPasses(info, s_aCasters, nCasters);
  }
  // 17. Render state.
  ERenderState& rs = r.m_RenderState;
  // Starts from the defaults because the state still holds what the last draw left in it.
  // Everything set before this line in that structure would be lost.
  rs.Reset();
  // Double-sided wins over the reflection case. A mirrored view turns the winding of triangles
  // round, so there the other side has to be culled.
  if (mat & kMATERIALFLAG_DOUBLE_SIDED)
    rs.m_eCullMode = kCULL_NONE;
  else if (mode == kRENDERMODE_REFLECTION)
    rs.m_eCullMode = kCULL_BACK;
  // Draws only where the stencil is still 0. An open stencil stack, tested next, replaces this
  // test with its own.
  if (mode == kRENDERMODE_STENCIL_RECEIVER) {
    rs.m_eStencilMode = kSTENCILMODE_EQUAL;
    rs.m_byStencilRef = 0;
  }
  // Each stack level owns one stencil bit: level 1 tests bit value 1, level 3 tests 1 << 2 = 4.
  // The reference is a byte, so levels 1 to 8 fit.
  if (const unsigned depth = AppRenderState()->GetStencilStackLevel()) {
    rs.m_eStencilMode = kSTENCILMODE_BITS_SET;
    rs.m_byStencilRef = (uint8_t)(1u << (depth - 1));
  }
  // 18. Fog.
  if ((scene.m_bDistanceFog || scene.m_bHeightFog) && eDomain == kRENDERDOMAIN_SCENE && !(m_dwFlags & 0xE0) &&
      !(r.m_byBlendFlags & kRENDERBLEND_ADDITIVE) && !bGlare && !AppRenderState()->m_bLoadingScreen) {
    // Height fog can touch a fragment at any distance, so it always counts. With distance fog
    // alone, a box lying wholly nearer than the fog's start is skipped. Squares are compared to
    // save the root: with a start of 100 and a furthest corner at 80, 6400 is below 10000 and no
    // fog is set.
    bool bFar = true;
    if (!scene.m_bHeightFog && pCamera) {
      const EVec3 eye = pCamera->GetPosition();
      const EVec3 d = r.m_WorldBox.FurthestPosition(eye) - eye;
      bFar = d.Dot(d) >= scene.m_fDistanceFogStart * scene.m_fDistanceFogStart;
    }
    if (bFar) {
      // Fog in the render state applies to every pass, so with additive passes its colour would be
      // added once for each. Those fragments get one fog pass over the finished result instead.
      // Binary-alpha fragments use the render state either way.
      if (r.m_iAdditiveCount == 0 || IsBinaryAlpha()) {
        rs.m_bFogEnable = true;
        const EVec3& fc = scene.m_vFogColor;
        // Clamps to 0 to 1 and rounds to the nearest byte, so 0.5 becomes 128. A fog colour of (1,
        // 0.5, 0) packs to 0xFF8000FF, with x in the top byte and the lowest byte always 255.
        auto byte = [](float v) { return (uint32_t)(v <= 0 ? 0 : v >= 1 ? 255 : (int)(v * 255.0f + 0.5f)); };
        rs.m_dwFogColor = (byte(fc.x) << 24) | (byte(fc.y) << 16) | (byte(fc.z) << 8) | 0xFFu;
      } else {
        fragpasses::addPostModulationPass(kRENDERPASS_LAYERED_FOG);
      }
    }
  }
  // 19.
  if (mode == kRENDERMODE_INLINE_TRANSLUCENCE &&
      ((mat & 0x20000000u) || (IsDecal() && (mat & kMATERIALFLAG_ALPHA))))
    fragpasses::addPostModulationPass(kRENDERPASS_DESTALPHAWHITE);
  // 20.
  if (r.m_hDetailTexture) {
    AppRenderState()->SetDetailTexture(r.m_hDetailTexture);
    AppRenderState()->SetDetailFactor(m->m_vDetailScale);
  } else {
    // The application state outlasts this fragment, so the detail texture is cleared explicitly,
    // or the one before would carry over. The texture offset below is set to zero for the same
    // reason.
    AppRenderState()->SetDetailTexture(0);
  }
  AppRenderState()->SetTexCoordTrans((m_dwFlags & kMESHFRAGFLAG_SCROLLING) ? GetTexCoordTrans() : EVec2(0, 0));
  // The shader draw state holds its own copy of the offset, so both have to be written.
  if (AppRenderState()->m_pShaderDrawState) AppRenderState()->m_pShaderDrawState->m_vTexCoordTrans = AppRenderState()->GetTexCoordTrans();
  meshfragexec::SetJointTable(*this);
  AppRenderState()->SetTexcoordCompressScale(m->m_fTexcoordScale);
  // 21. Depth bias.
  if (hooks.DebugDuplicates)
    rs.m_byZBias = (uint8_t)(m_id & 0xF);
  else if (IsDecal())
    rs.m_byZBias = 2;
  else if (bGlare && !(mat & kMATERIALFLAG_GLARE_ONLY))
    rs.m_byZBias = 1;
  // 22.
  renderExecutePasses();
  AppRenderState()->SetAnisotropyLevel(0.0f);
  if (hooks.ShowWireframe && mode == kRENDERMODE_MAIN && !bGlare) renderWireframe();
  // 23.
  if ((r.m_byFragmentFlags & kRENDERFRAG_CAMERA_ALPHA_TESTED) && runVisibilityTest(EMeshFragManager::kMAX_MESH_FRAGS))
    m_dwFlags |= kMESHFRAGFLAG_CAMERA_ALPHA_TEST;
}

// Sets neither render state nor transforms, so the caller has to provide both along with the
// shader. It supplies only the joint table, geometry shader, coordinate scale, skinning constants
// and streams.
void EMeshFrag::RenderBasic(bool bTexcoords, unsigned hIndexBuffer) {
  if (!m_pModelFrag || !PassesLODTest()) return;
  meshfragdraw::CommonSetup(*this);
  meshfragdraw::SkinningConstants(*this, HasActiveAnims());
  static uint32_t s_phBasicVB[8];
  const int n = meshfragdraw::BasicStreams(*this, bTexcoords, s_phBasicVB);
  // A caller's index buffer is drawn in full. With handle 0 the count stays 0 as well, and
  // renderLowLevel uses the fragment's own indices.
  const unsigned count = (hIndexBuffer && g_pCurrentRenderer) ? g_pCurrentRenderer->GetIndexBufferCount(hIndexBuffer) : 0;
  renderLowLevel(s_phBasicVB, n, kRENDERPASS_BLACK, hIndexBuffer, count);
}

namespace meshfragdraw {

// The common set-up of the single-pass variants after their render state:
// joint table, geometry shader, transforms; the shader follows.
void SinglePassSetup(EMeshFrag& f, ERenderState& rs) {
  // The state in rs must be complete on entry, because it is applied here and later changes to it
  // would not reach the renderer through this call. The sync comes last so that it follows the
  // scale and the transforms.
  CommonSetup(f);
  Apply(rs);
  SetTransforms(f, true);
  Sync();
}

// The shader goes between SinglePassSetup and this call. bTexture and ePass have to agree, since a
// pass that samples a texture needs the coordinate stream, so the callers derive both from the
// same value.
void SinglePassDraw(EMeshFrag& f, bool bTexture, int ePass, bool bSkinning) {
  SkinningConstants(f, bSkinning);
  static uint32_t s_phSingleVB[8];
  const int n = BasicStreams(f, bTexture, s_phSingleVB);
  f.renderLowLevel(s_phSingleVB, n, ePass, 0, 0);
}

}  // namespace meshfragdraw

// Paints the fragment in one colour without writing depth. A binary-alpha fragment samples its
// texture too, so that its cut-out parts stay unpainted. The one handle decides the shader, the
// stream and the pass together.
void EMeshFrag::RenderConstantColor(const EVec4& vColor, CONSTANTCOLORMODE eMode) {
  using namespace meshfragdraw;
  if (!m_pModelFrag || !PassesLODTest()) return;
  ERenderState& rs = sg_Render.m_RenderState;
  rs.Reset();
  rs.m_eBlendMode = kBLENDMODE_DECAL;
  rs.m_bZEnable = eMode != kCONSTANTCOLORMODE_NO_DEPTH;
  rs.m_bZWriteEnable = false;
  if (eMode == kCONSTANTCOLORMODE_DEPTH_BIAS) rs.m_byZBias = 1;
  rs.m_eCullMode = kCULL_NONE;
  const unsigned hTexture = BinaryAlpha(*this, rs);
  SinglePassSetup(*this, rs);
  if (EShaderPasses* p = Passes()) p->SetShaderConstantColor(vColor, hTexture, false);
  SinglePassDraw(*this, hTexture != 0, hTexture ? kRENDERPASS_COLOR1TEX : kRENDERPASS_BLACK, HasActiveAnims());
}

// Colour writes are off, so the white constant is never seen. The texture still matters for binary
// alpha, whose holes would otherwise fill the depth buffer and hide what lies behind them.
void EMeshFrag::RenderZBufferOnly() {
  using namespace meshfragdraw;
  if (!m_pModelFrag || !PassesLODTest()) return;
  ERenderState& rs = sg_Render.m_RenderState;
  rs.Reset();
  rs.m_eBlendMode = kBLENDMODE_NO_COLOR_WRITE;
  if (Material(*this) & kMATERIALFLAG_DOUBLE_SIDED) rs.m_eCullMode = kCULL_NONE;
  const unsigned hTexture = BinaryAlpha(*this, rs);
  SinglePassSetup(*this, rs);
  if (EShaderPasses* p = Passes()) p->SetShaderConstantColor(EVec4(1, 1, 1, 1), hTexture, false);
  SinglePassDraw(*this, hTexture != 0, hTexture ? kRENDERPASS_COLOR1TEX : kRENDERPASS_BLACK, HasActiveAnims());
}

void EMeshFrag::RenderStencilOnly(STENCILONLYMODE eMode) {
  using namespace meshfragdraw;
  if (!m_pModelFrag || !PassesLODTest()) return;
  ERenderState& rs = sg_Render.m_RenderState;
  rs.Reset();
  rs.m_eBlendMode = kBLENDMODE_NO_COLOR_WRITE;
  // The silhouette ignores depth and keeps both faces, so hidden parts are marked as well. The
  // clear mode always passes the depth test and writes depth, while the visible mode tests depth
  // without writing it.
  rs.m_bZEnable = eMode != kSTENCILONLYMODE_SILHOUETTE;
  rs.m_bZWriteEnable = eMode == kSTENCILONLYMODE_CLEAR;
  if (eMode == kSTENCILONLYMODE_CLEAR) rs.m_eZFunc = kCMP_ALWAYS;
  if ((Material(*this) & kMATERIALFLAG_DOUBLE_SIDED) || eMode == kSTENCILONLYMODE_SILHOUETTE || IsDistortion())
    rs.m_eCullMode = kCULL_NONE;
  rs.m_eStencilMode = eMode == kSTENCILONLYMODE_CLEAR ? kSTENCILMODE_CLEAR_BITS : kSTENCILMODE_WRITE;
  rs.m_byStencilRef = 1;
  const unsigned hTexture = BinaryAlpha(*this, rs);
  SinglePassSetup(*this, rs);
  if (AppRenderState()) {
    // A scrolling texture has to be shifted as in the full draw, or the alpha-tested holes in the
    // stencil would not line up with the visible ones.
    AppRenderState()->SetTexCoordTrans((m_dwFlags & kMESHFRAGFLAG_SCROLLING) ? GetTexCoordTrans() : EVec2(0, 0));
    if (AppRenderState()->m_pShaderDrawState) AppRenderState()->m_pShaderDrawState->m_vTexCoordTrans = AppRenderState()->GetTexCoordTrans();
  }
  if (EShaderPasses* p = Passes()) p->SetShaderConstantColor(EVec4(1, 1, 1, 1), hTexture, false);
  SinglePassDraw(*this, hTexture != 0, hTexture ? kRENDERPASS_COLOR1TEX : kRENDERPASS_BLACK, HasActiveAnims());
}

void EMeshFrag::RenderVolumeFog(VOLUMEFOGMODE eMode) {
  using namespace meshfragdraw;
  if (!m_pModelFrag || !PassesLODTest() || !AppRenderState()) return;
  ERenderState& rs = sg_Render.m_RenderState;
  rs.Reset();
  rs.m_eBlendMode = kBLENDMODE_DECAL;
  rs.m_byZBias = 1;
  // The mark step writes 1 with depth off, and the receiver step later draws only where the
  // stencil is not 0, which is where a mark was left. The mode that draws every fragment matches
  // no branch and keeps the defaults.
  if (eMode == kVOLUMEFOGMODE_MARK) {
    rs.m_bZEnable = rs.m_bZWriteEnable = false;
    rs.m_eStencilMode = kSTENCILMODE_WRITE;
    rs.m_byStencilRef = 1;
  } else if (eMode == kVOLUMEFOGMODE_BACK) {
    rs.m_eCullMode = kCULL_BACK;
  } else if (eMode == kVOLUMEFOGMODE_RECEIVERS) {
    rs.m_eStencilMode = kSTENCILMODE_NOTEQUAL;
    rs.m_byStencilRef = 0;
  }
  // Comes after the mode's own choice, so a double-sided material draws both faces even in the
  // back step.
  if (Material(*this) & kMATERIALFLAG_DOUBLE_SIDED) rs.m_eCullMode = kCULL_NONE;
  SinglePassSetup(*this, rs);
  const EBox3& box = AppRenderState()->m_VolumeFogBox;
  const EVec3 centre = box.GetCenter();
  // The sphere reaches from the centre to a corner of the fog box with 50 units to spare. A cube
  // of side 200 has a half diagonal of about 173.2, which gives a radius of about 223.2.
  if (EShaderPasses* p = Passes()) p->SetShaderVolumeFog(ESphere(centre, (box.vMax - centre).Length() + 50.0f));
  // Skinning depends on the joint table here, not on the animating flag that the other single-pass
  // variants ask for.
  SinglePassDraw(*this, false, kRENDERPASS_VOLUME_FOG, m_pAnimInfo && m_pAnimInfo->m_ppJointTable);
}

void EMeshFrag::RenderDistortion(unsigned dwFlags, int eStencilMode, uint8_t byRef) {
  using namespace meshfragdraw;
  if (!m_pModelFrag || !PassesLODTest()) return;
  ERenderState& rs = sg_Render.m_RenderState;
  rs.Reset();
  // Three bits steer the draw: 1 selects kCULL_BACK instead of kCULL_FRONT, 2 passes pixels behind
  // the stored depth instead of in front of it, and 4 draws the texture. Without bit 4 no colour
  // is written and only the stencil can change.
  const bool bTexture = (dwFlags & 4) != 0;
  rs.m_eBlendMode = bTexture ? kBLENDMODE_DECAL : kBLENDMODE_NO_COLOR_WRITE;
  rs.m_bZWriteEnable = false;
  rs.m_eZFunc = (dwFlags & 2) ? kCMP_GREATER : kCMP_LESSEQUAL;
  rs.m_eCullMode = (dwFlags & 1) ? kCULL_BACK : kCULL_FRONT;
  if (Material(*this) & kMATERIALFLAG_DOUBLE_SIDED) rs.m_eCullMode = kCULL_NONE;
  rs.m_eStencilMode = (STENCILMODE)eStencilMode;
  rs.m_byStencilRef = byRef;
  if (!bTexture) rs.m_bFastColorFill = true;
  SinglePassSetup(*this, rs);
  if (AppRenderState()) {
    AppRenderState()->SetTexCoordTrans((m_dwFlags & kMESHFRAGFLAG_SCROLLING) ? GetTexCoordTrans() : EVec2(0, 0));
    if (AppRenderState()->m_pShaderDrawState) AppRenderState()->m_pShaderDrawState->m_vTexCoordTrans = AppRenderState()->GetTexCoordTrans();
  }
  if (EShaderPasses* p = Passes()) {
    if (bTexture)
      p->SetShaderColor1Tex(EVec4(1, 1, 1, 1), Handle(GetBaseTexture(), m_pTexAnimInfo), 0, false, false, IsBinaryAlpha());
    else
      p->SetShaderConstantColor(EVec4(1, 1, 1, 1), 0, false);
  }
  SinglePassDraw(*this, bTexture, bTexture ? kRENDERPASS_COLOR1TEX : kRENDERPASS_BLACK, HasActiveAnims());
}

// ---------------------------------------------------------------------------
// The manager's passes.

void EMeshFragManager::DrawAllDefault(RENDERDOMAIN eDomain) {
  // Stored before the loop because Render takes the domain from the application state, where it
  // decides skybox, map and fog handling.
  if (AppRenderState()) AppRenderState()->m_eRenderDomain = eDomain;
  for (int i = 0; i < m_piVisibleMeshFragCount[eDomain]; ++i) GetVisibleMeshFrag(eDomain, i)->Render();
}

int EMeshFragManager::DrawAllOpaque(RENDERDOMAIN eDomain) {
  if (AppRenderState()) AppRenderState()->m_eRenderDomain = eDomain;
  const int n = m_piVisibleMeshFragCount[eDomain];
  for (int i = 0; i < n; ++i) {
    EMeshFrag* pMeshFrag = GetVisibleMeshFrag(eDomain, i);
    EASSERT(pMeshFrag);
    // Relies on the visible list having its opaque fragments first. The returned index is where
    // the transparent ones begin, so a caller can hand it on to DrawAllTransparent.
    if (pMeshFrag->m_dwFlags & kMESHFRAGFLAG_TRANSPARENT) return i;
    pMeshFrag->Render();
  }
  return n;
}

namespace meshfragdraw {

// The three streams of the scene's transparent pass.
struct SceneTransparency {
  EMeshFragManager* pManager;
  RENDERDOMAIN eDomain;
  // The positions of fragments and emitters are references to the caller's variables, so the
  // caller sees how far the drawing came. The trail position is a plain member that starts at 0 on
  // every call.
  int& iIndex;
  EMeshFrag*& pFrag;
  int& iEmitter;
  EParticleAssembly*& pEmitter;
  int& iA;
  int& iB;
  EParticleManager* pParticles;
  ELightTrailManager* pTrails;
  int iTrail;

  uint32_t EmitterFlags() const { return (pEmitter && pEmitter->m_pEmitter) ? pEmitter->m_pEmitter->GetFlags() : 0; }
  // The emitter at the current position, noting A and B.
  void FetchEmitter() {
    // Cleared first, so running past the last emitter leaves null, and that is how HasEmitter
    // reports the end of the stream.
    pEmitter = nullptr;
    if (!pParticles || iEmitter >= pParticles->GetNumActiveEmitters()) return;
    // The sorted list holds ids, not pointers, so each one is looked up in the emitter array. The
    // position is noted before the emitter is drawn.
    pEmitter = pParticles->GetEmitterArray()->ElementGet(pParticles->GetSortedEmitters()[iEmitter]);
    meshfragrules::NoteEmitter(iEmitter, EmitterFlags(), iA, iB);
  }
  bool HasFrag() const { return pFrag != nullptr; }
  float FragKey() const { return pFrag->m_fSortKey; }
  void DrawFrag() {
    pFrag->Render();
    // The pointer always moves along with the index and becomes null past the last visible
    // fragment, which ends this stream.
    ++iIndex;
    pFrag = iIndex < pManager->GetVisibleCount(eDomain) ? pManager->GetVisibleMeshFrag(eDomain, iIndex) : nullptr;
  }
  bool HasEmitter() const { return pEmitter != nullptr; }
  float EmitterKey() const { return pEmitter->m_fSortDistance; }
  void DrawEmitter() {
    // An emitter that is not drawn inline is still stepped over, otherwise the merge would stay on
    // it for ever.
    if (meshfragrules::EmitterDrawnInline(EmitterFlags())) pParticles->DrawEmitter(iEmitter);
    ++iEmitter;
    FetchEmitter();
  }
  bool HasTrail() const { return pTrails && pTrails->GetTrail(iTrail); }
  float TrailKey() const { return pTrails->GetTrail(iTrail)->m_fSortDistance; }
  void DrawTrail() {
    pTrails->DrawTrail(pTrails->GetTrail(iTrail));
    ++iTrail;
  }
};

}  // namespace meshfragdraw

void EMeshFragManager::DrawAllTransparent(RENDERDOMAIN eDomain, int& iIndex, EMeshFrag*& pFrag, int& iEmitter,
                                          EParticleAssembly*& pEmitter, int& iEmitterA, int& iEmitterB) {
  if (AppRenderState()) AppRenderState()->m_eRenderDomain = eDomain;
  meshfragdraw::SceneTransparency s{this,     eDomain,   iIndex,    pFrag,
                                    iEmitter, pEmitter,  iEmitterA, iEmitterB,
                                    AppManagers() ? AppManagers()->GetParticleManager() : nullptr,
                                    AppManagers() ? AppManagers()->m_pLightTrailManager : nullptr,
                                    0};
  // The emitter is looked up again from its index, so the pointer the caller passed in is
  // overwritten. The fragment is not, so the caller must pass one that matches iIndex, or null
  // when none is left.
  s.FetchEmitter();
  meshfragrules::Interleave(s);
}

void EMeshFragManager::DrawAllZBufferOnly(RENDERDOMAIN eDomain) {
  if (AppRenderState()) AppRenderState()->m_eRenderDomain = eDomain;
  for (int i = 0; i < m_piVisibleMeshFragCount[eDomain]; ++i) {
    EMeshFrag* f = GetVisibleMeshFrag(eDomain, i);
    // Stops at the first transparent fragment, relying on the same list order as DrawAllOpaque, so
    // transparent surfaces leave no depth.
    if (f->m_dwFlags & kMESHFRAGFLAG_TRANSPARENT) break;
    f->RenderZBufferOnly();
  }
}

void EMeshFragManager::DrawAllGlare(RENDERDOMAIN eDomain, GLAREMODE eMode) {
  if (!AppRenderState()) return;
  AppRenderState()->m_eRenderDomain = eDomain;
  // Render and the material tests read the mode from the application state, so it has to be set
  // before the loop and put back after it. Left set, it would turn later ordinary draws into glare
  // draws.
  AppRenderState()->m_eGlareMode = eMode;
  for (int i = 0; i < m_piVisibleMeshFragCount[eDomain]; ++i) {
    EMeshFrag* f = GetVisibleMeshFrag(eDomain, i);
    // Fragments without glare, the sun's own glare fragment and those in the debug texture view
    // are passed over.
    if (f->GetGlareIntensity() != 0.0f && f != AppRenderState()->m_pGlareSunFrag && !(f->m_dwFlags & kMESHFRAGFLAG_DEBUG_TEXTURE))
      f->Render();
  }
  AppRenderState()->m_eGlareMode = kGLAREMODE_NONE;
}

void EMeshFragManager::DrawAllVolumeFog(RENDERDOMAIN eDomain, VOLUMEFOGMODE eMode) {
  if (!AppRenderState()) return;
  AppRenderState()->m_eRenderDomain = eDomain;
  for (int i = 0; i < m_piVisibleMeshFragCount[eDomain]; ++i) {
    EMeshFrag* f = GetVisibleMeshFrag(eDomain, i);
    const bool bFog = (meshfragdraw::Material(*f) & kMATERIALFLAG_VOLUME_FOG) != 0;
    bool bDraw = true;
    if (eMode == kVOLUMEFOGMODE_MARK || eMode == kVOLUMEFOGMODE_BACK) bDraw = bFog;
    if (eMode == kVOLUMEFOGMODE_RECEIVERS) {
      // Boxes meet when they overlap on all three axes, and touching counts: 0 to 10 meets 10 to
      // 20. Receivers are the unblended fragments that meet the fog box and are not fog
      // themselves.
      const EBox3 b = f->GetTransformedBoundingBox();
      const EBox3& v = AppRenderState()->m_VolumeFogBox;
      const bool bMeets = b.vMin.x <= v.vMax.x && b.vMax.x >= v.vMin.x && b.vMin.y <= v.vMax.y &&
                          b.vMax.y >= v.vMin.y && b.vMin.z <= v.vMax.z && b.vMax.z >= v.vMin.z;
      bDraw = !bFog && !f->IsAlphaBlended() && bMeets;
    }
    if (bDraw) f->RenderVolumeFog(eMode);
  }
}

void EMeshFragManager::DrawAllDistortion(RENDERDOMAIN eDomain) {
  if (AppRenderState()) AppRenderState()->m_eRenderDomain = eDomain;
  const int n = m_piVisibleMeshFragCount[eDomain];
  for (int i = 0; i < n; ++i) {
    EMeshFrag* f = GetVisibleMeshFrag(eDomain, i);
    if (!f->IsDistortion()) continue;
    // The first loop finishes for every fragment before the second begins, so all uses of stencil
    // bit 1 come before those of bit 2. Each loop pairs one culling side in front of the stored
    // depth with the other side behind it, and the second loop swaps the sides. Bit 4 is never
    // passed, so no colour is written.
    f->RenderDistortion(1, kSTENCILMODE_SET_BITS, 1);
    f->RenderDistortion(2, kSTENCILMODE_SET_BITS, 1);
  }
  for (int i = 0; i < n; ++i) {
    EMeshFrag* f = GetVisibleMeshFrag(eDomain, i);
    if (!f->IsDistortion()) continue;
    f->RenderDistortion(0, kSTENCILMODE_SET_BITS, 2);
    f->RenderDistortion(3, kSTENCILMODE_SET_BITS, 2);
  }
}

void EMeshFragManager::DrawMeshEntity(EMeshEntity* pEntity) {
  // The domain is not set here, so Render works with the one last stored in the application state.
  meshfragdraw::ForVisible(pEntity, [](EMeshFrag& f) { f.Render(); });
}

void EMeshFragManager::DrawMeshEntityBasic(EMeshEntity* pEntity) {
  meshfragdraw::ForVisible(pEntity, [](EMeshFrag& f) { f.RenderBasic(false, 0); });
}

void EMeshFragManager::DrawMeshEntityConstantColor(EMeshEntity* pEntity, const EVec4& vColor, CONSTANTCOLORMODE eMode,
                                                   bool bSkipAlpha) {
  meshfragdraw::ForVisible(pEntity, [&](EMeshFrag& f) {
    // With bSkipAlpha, fragments whose material has alpha flags are left out, so a see-through
    // part is not painted as if it were solid.
    if (!(bSkipAlpha && f.HasAlphaFlags())) f.RenderConstantColor(vColor, eMode);
  });
}

void EMeshFragManager::DrawMeshEntityZBufferOnly(EMeshEntity* pEntity) {
  meshfragdraw::ForVisible(pEntity, [](EMeshFrag& f) { f.RenderZBufferOnly(); });
}

void EMeshFragManager::DrawMeshEntityStencilOnly(EMeshEntity* pEntity, STENCILONLYMODE eMode, bool bSkipAlpha) {
  meshfragdraw::ForVisible(pEntity, [&](EMeshFrag& f) {
    if (!(bSkipAlpha && f.HasAlphaFlags())) f.RenderStencilOnly(eMode);
  });
}

void EMeshFragManager::DrawMeshEntityDistortion(EMeshEntity* pEntity, unsigned dwFlags, int eStencilMode,
                                                uint8_t byRef) {
  meshfragdraw::ForVisible(pEntity, [&](EMeshFrag& f) { f.RenderDistortion(dwFlags, eStencilMode, byRef); });
}

void EMeshFragManager::DrawMeshEntityCoyote(EMeshEntity* pEntity) {
  meshfragdraw::ForVisible(pEntity, [](EMeshFrag& f) {
    if (!f.IsAdditiveBlended()) f.RenderCoyote();
  });
}

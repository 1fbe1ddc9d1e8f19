/*
 * Builds the ordered list of render passes for one mesh fragment in the global sg_Render, which
 * the functions here share and change in place. Reset starts the list with a single base pass, and
 * FromMeshFrag gathers the fragment's inputs. renderAddLightingPasses then puts light passes
 * before the base and effects after it, and renderAddShadowPasses appends the shadows. Passes
 * before the base have to be added first, because insertion works relative to the last entry. The
 * light kept in slot 0 decides which later stages run.
 */
#include "VERirezo/RenderPass.h"

#include "Game/AppRenderState.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/ShaderConstants.h"
#include "TWMath/Intersect.h"
#include "TWMath/MathGeneral.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"

ERenderContext sg_Render;

RENDERPASS RenderLightToRenderPass(RENDERLIGHT eLight) {
  switch (eLight) {
    case kRENDERLIGHT_VERTEXLIGHT: return kRENDERPASS_VERTEXLIGHT;
    case kRENDERLIGHT_VERTEXCOLOR: return kRENDERPASS_VERTEXCOLOR;
    // Everything but the two vertex kinds maps to the lightmap pass, even kRENDERLIGHT_NONE, so
    // callers must check for a light first.
    default: return kRENDERPASS_LIGHTMAP;
  }
}

// The list starts empty. Reset has to run before a pass is inserted, since addPreModulationPass
// reads the entry at count - 1.
ERenderContext::ERenderContext()
    : m_WorldBox(EVec3(0, 0, 0), EVec3(0, 0, 0)),
      m_ahBaseTextures{0, 0, 0},
      m_hLightmap(0),
      m_hNormalMap(0),
      m_hGlossMap(0),
      m_hDetailTexture(0),
      m_hSecondLightmap(0),
      m_iTextureCount(0),
      m_pStaticLightBlock(nullptr),
      m_pDynamicLightBlock(nullptr),
      m_iPerPixelCount(0),
      m_iSpecularPixelCount(0),
      m_iRenderPassCount(0),
      m_iAdditiveCount(0),
      m_byFragmentFlags(0),
      m_byBlendFlags(0),
      m_byPassFlags(0),
      m_abStreamEnables{false, false, false, false, false} {
  for (int i = 0; i < kMAX_RENDER_PASSES; ++i) {
    m_aeRenderPasses[i] = kRENDERPASS_COLOR1TEX;
    m_aeRenderLights[i] = kRENDERLIGHT_NONE;
    m_apCasters[i] = nullptr;
  }
}

// Clears the lights and counts and leaves one pass. Texture handles, blend flags, the world box
// and the other pass flags keep their values and must be set for the fragment separately.
void ERenderContext::Reset(RENDERPASS eBase, RENDERLIGHT eLight) {
  m_pStaticLightBlock = nullptr;
  m_pDynamicLightBlock = nullptr;
  m_PerPixelLights.m_iLightCount = 0;
  m_SpecularLights.m_iLightCount = 0;
  m_iPerPixelCount = 0;
  m_iSpecularPixelCount = 0;
  m_byPassFlags &= ~(uint8_t)kRENDERPASSFLAG_LIGHTING_SEPARATE;
  m_aeRenderPasses[0] = eBase;
  m_aeRenderLights[0] = eLight;
  m_apCasters[0] = nullptr;
  m_iRenderPassCount = 1;
  // Keeps the additive count in step with the list, as CountPass does for later passes.
  m_iAdditiveCount = RenderPassAdditiveLight(eBase) ? 1 : 0;
}

ERenderFragmentInfo ERenderFragmentInfo::FromMeshFrag(EMeshFrag& frag) {
  ERenderFragmentInfo info;
  info.m_dwFlags = frag.m_dwFlags;
  info.m_fLODFactor = frag.m_fLODFactor;
  info.m_fSwitchLODFactor = frag.GetShaderLODFactor(0.6f, 0.5f);
  info.m_pOwnerEntity = frag.m_pOwnerEntity;
  // Without a model fragment the material fields stay at the defaults of ERenderFragmentInfo.
  if (EModelFrag* pModelFrag = frag.m_pModelFrag) {
    info.m_dwMaterialFlags = pModelFrag->m_dwMaterialFlags;
    info.m_dwModelFragFlags = pModelFrag->m_dwFragFlags;
    info.m_pSwitchLight = pModelFrag->m_pSwitchLight;
    if (pModelFrag->m_pBlinnInfo) info.m_vReflectionColor = pModelFrag->m_pBlinnInfo->m_vColor;
  }
  if (frag.m_pOwnerEntity && frag.m_pOwnerEntity->GetMesh())
    info.m_OwnerBox = frag.m_pOwnerEntity->GetMesh()->GetTransformedBoundingBox();
  // These are addresses of the fragment's own pointers. A block made through them stays with the
  // fragment and can be reused, so the fragment must outlive the returned info.
  info.m_ppStaticLightBlock = &frag.m_pStaticLightBlock;
  info.m_ppDynamicLightBlock = &frag.m_pDynamicLightBlock;
  info.m_pVisibilityCache = frag.m_pVisibilityCache;
  return info;
}

namespace fragpasses {

// The switches of the application, or their defaults without one.
const EDebugHooks& Switches() {
  static const EDebugHooks s_Defaults;
  return AppDebugHooks() ? *AppDebugHooks() : s_Defaults;
}

int RenderMode() { return AppRenderState() ? AppRenderState()->m_iRenderMode : 0; }

// Room for one more pass; a full list is a broken limit and takes nothing.
bool HasRoom() {
  EASSERT(sg_Render.m_iRenderPassCount < kMAX_RENDER_PASSES);
  // The test is repeated after the assertion so that a full list is still refused where assertions
  // are compiled out.
  return sg_Render.m_iRenderPassCount < kMAX_RENDER_PASSES;
}

void CountPass(RENDERPASS p) {
  // Runs after the arrays are written, because the callers use the old count as the index of the
  // new entry.
  ++sg_Render.m_iRenderPassCount;
  if (RenderPassAdditiveLight(p)) ++sg_Render.m_iAdditiveCount;
}

// Inserts directly before the last entry: [base] becomes [p, base], and a further q gives [p, q,
// base]. This only lands before the base while no pass has been appended after it.
void addPreModulationPass(RENDERPASS p) {
  if (!HasRoom()) return;
  ERenderContext& r = sg_Render;
  const int last = r.m_iRenderPassCount - 1;
  r.m_aeRenderPasses[last + 1] = r.m_aeRenderPasses[last];
  r.m_aeRenderLights[last + 1] = kRENDERLIGHT_NONE;
  r.m_apCasters[last + 1] = r.m_apCasters[last];
  // The light of this slot is not written, so the first inserted pass takes over the base's light:
  // [base with vertex light] becomes [p with vertex light, base with none]. Later insertions go
  // behind slot 0, and the light stays there.
  r.m_aeRenderPasses[last] = p;
  r.m_apCasters[last] = nullptr;
  CountPass(p);
}

void addPostModulationPass(RENDERPASS p) {
  if (!HasRoom()) return;
  ERenderContext& r = sg_Render;
  r.m_aeRenderPasses[r.m_iRenderPassCount] = p;
  r.m_aeRenderLights[r.m_iRenderPassCount] = kRENDERLIGHT_NONE;
  r.m_apCasters[r.m_iRenderPassCount] = nullptr;
  CountPass(p);
}

// Splits the base's light into a pass of its own: [COLOR1TEX with vertex light] becomes
// [VERTEXLIGHT, COLOR1TEX], both with no light set. It writes slots 0 and 1 directly, so it is
// only valid while the list holds one pass.
void separateGlobalLighting() {
  if (!HasRoom()) return;
  ERenderContext& r = sg_Render;
  const RENDERPASS lighting = RenderLightToRenderPass(r.m_aeRenderLights[0]);
  r.m_aeRenderPasses[1] = r.m_aeRenderPasses[0];
  r.m_aeRenderLights[1] = kRENDERLIGHT_NONE;
  r.m_apCasters[1] = nullptr;
  r.m_aeRenderPasses[0] = lighting;
  r.m_aeRenderLights[0] = kRENDERLIGHT_NONE;
  CountPass(lighting);
}

// Creates the block on first use and stores it in the holder. The count of -1 means not yet
// filled, unlike 0, which means no lights were found; loops over a new block simply do not run.
ELightBlock* MakeBlock(ELightBlock** ppHolder) {
  if (!ppHolder) return nullptr;
  if (!*ppHolder) {
    *ppHolder = new ELightBlock();
    (*ppHolder)->m_iLightCount = -1;
  }
  return *ppHolder;
}

ELightBlock* getStaticLightBlock(const ERenderFragmentInfo& info) { return MakeBlock(info.m_ppStaticLightBlock); }
ELightBlock* getDynamicLightBlock(const ERenderFragmentInfo& info) { return MakeBlock(info.m_ppDynamicLightBlock); }

// A fragment is lit by a rig when its owner carries the rig flag or belongs to the inventory
// domain; otherwise the result is null.
EMeshEntity* getLightRigTarget(const ERenderFragmentInfo& info) {
  EMeshEntity* pOwner = info.m_pOwnerEntity;
  if (!pOwner) return nullptr;
  if (pOwner->GetEntityFlag(ENTITY_LIGHT_RIG)) return pOwner;
  if (AppWorld() && AppWorld()->m_pInvItemsDomain && pOwner->GetOwnerDomain() == AppWorld()->m_pInvItemsDomain) return pOwner;
  return nullptr;
}

// Takes up to two visible projected lights of the mode group (mode 0 before
// the base, the others after it) whose frustum meets the fragment's box.
template <class OnTaken>
void WalkProjectedLights(bool bModeZero, OnTaken onTaken) {
  ELightManager* pManager = GetAppLightManager();
  if (!pManager) return;
  const EArray<ELight*>& lights = pManager->GetProjectedLights();
  int taken = 0;
  // The limit of two applies to lights taken, not lights looked at, and to each call. The two mode
  // groups are walked separately, so a fragment can get up to four.
  for (int i = 0; i < lights.Num() && taken < 2; ++i) {
    ELight* pLight = lights[i];
    if (!pLight->IsVisible() || !pLight->m_pProjectedLight) continue;
    if ((pLight->m_pProjectedLight->m_eProjectionMode == 0) != bModeZero) continue;
    if (!TWMath::TestIntersection(sg_Render.m_WorldBox, pLight->GetProjectedLightFrustum())) continue;
    sg_Render.m_PerPixelLights.AddLight(pLight, 1);
    onTaken();
    ++taken;
  }
}

void renderAddLightingPasses(const ERenderFragmentInfo& info) {
  ERenderContext& r = sg_Render;
  const EDebugHooks& hooks = Switches();
  const int mode = RenderMode();
  const float L = info.m_fLODFactor;
  const uint32_t mat = info.m_dwMaterialFlags;
  const bool transparent = (r.m_byBlendFlags & kRENDERBLEND_TRANSPARENT) != 0;
  const bool glossy = (mat & kMATERIALFLAG_SPECULAR) && L > 0.8f && hooks.ShowSpecularLight && mode != 5;
  // A reflection colour with red above 0.4 keeps the reflection even when the detail factor is 0.5
  // or lower.
  const bool reflective = (mat & kMATERIALFLAG_ENVMAP) && hooks.ShowReflections && (L > 0.5f || info.m_vReflectionColor.x > 0.4f);
  ELightManager* pManager = GetAppLightManager();

  // Lightmaps.
  if ((r.m_byBlendFlags & kRENDERBLEND_LIGHTING_PASSES) && r.m_hLightmap &&
      r.m_aeRenderLights[0] == kRENDERLIGHT_VERTEXLIGHT && hooks.PrecomputedLighting) {
    if (!transparent) {
      bool interpolate = false;
      if (info.m_dwFlags & kMESHFRAGFLAG_SWITCH_LIGHT) {
        // An intensity of 0.5 with a detail factor of 0.5 gives 0.25, which blends the maps.
        // Exactly 0, also the result of a missing switch light, selects the off maps, and 1 or
        // more keeps the current lightmap.
        const float s = (info.m_pSwitchLight ? info.m_pSwitchLight->m_fIntensity : 0.0f) * info.m_fSwitchLODFactor;
        if (s == 0) {
          r.m_hLightmap = info.m_hOffLightmap;
          r.m_hSecondLightmap = info.m_hOffSecondLightmap;
        } else if (s > 0 && s < 1) {
          interpolate = true;
        }
      }
      RENDERPASS pass = kRENDERPASS_COLOR1TEX;
      bool bAdd = true;
      // Bump comes before interpolation, so a bump-mapped fragment does not get the interpolating
      // pass. If no case applies, the base pass handles the lightmap itself.
      if (mat & kMATERIALFLAG_LIGHTMAP_BUMP) pass = kRENDERPASS_LIGHTMAPBUMP;
      else if (interpolate) pass = kRENDERPASS_LIGHTMAPINTERP;
      else if (r.m_iTextureCount == 3 && r.m_hDetailTexture) pass = kRENDERPASS_LIGHTMAP;
      else bAdd = false;
      if (bAdd) {
        addPreModulationPass(pass);
        // The inserted pass took over the vertex light in slot 0. Clearing it keeps the vertex
        // lighting and the gathering of specular lights below from running for this fragment.
        r.m_aeRenderLights[0] = kRENDERLIGHT_NONE;
        r.m_byPassFlags |= kRENDERPASSFLAG_LIGHTING_SEPARATE;
      }
    }
    if (!(r.m_byPassFlags & kRENDERPASSFLAG_LIGHTING_SEPARATE)) r.m_aeRenderLights[0] = kRENDERLIGHT_LIGHTMAP;
    r.m_byPassFlags |= kRENDERPASSFLAG_BASE_LIGHTING_SET;
  }

  EMeshEntity* pRigTarget = getLightRigTarget(info);
  if (AppRenderState()) {
    // Set for each fragment, even with a null rig target, so the target of the previous fragment
    // does not remain.
    AppRenderState()->SetDirectionalLightTarget(r.m_WorldBox.GetCenter());
    AppRenderState()->SetLightRigTarget(pRigTarget);
  }

  // Vertex lighting.
  if (r.m_aeRenderLights[0] == kRENDERLIGHT_VERTEXLIGHT) {
    r.m_pStaticLightBlock = getStaticLightBlock(info);
    ELightBlock* pBlock = r.m_pStaticLightBlock;
    // A filled block is reused until caching is switched off or light blocks are being debugged;
    // the count of -1 forces the first gathering.
    if (pBlock && pManager && (pBlock->m_iLightCount == -1 || !hooks.LightCaching || hooks.DebugLightBlocks)) {
      // With an owner its whole box is used, so the fragments of one entity choose their lights
      // from the same bounds.
      const EBox3& box = info.m_pOwnerEntity ? info.m_OwnerBox : r.m_WorldBox;
      pManager->GetStrongestLights(box, 8, (info.m_dwFlags & kMESHFRAGFLAG_DYNAMIC_LIGHTS) ? 1 : 3, pBlock,
                                   pRigTarget, info.m_pOwnerEntity);
      // The per-pixel loop below reads the block from the front, so this order decides which
      // lights get a pass.
      ELightManager::SortLightsByType(pBlock);
      if (info.m_pOwnerEntity && info.m_pOwnerIrradiance) {
        // Each component is scaled and held between 0.5 and 1: 0.4 becomes 0.3 and then 0.5, 1.0
        // becomes 0.75, and 2.0 ends at 1. This happens only when the lights are gathered again,
        // not when a cached block is used.
        const EVec3 e = pBlock->GetCombinedIrradiance() * 0.75f;
        *info.m_pOwnerIrradiance = EVec3(PIN(e.x, 0.5f, 1.0f), PIN(e.y, 0.5f, 1.0f), PIN(e.z, 0.5f, 1.0f));
      }
    }
    EVec3 ambient(0, 0, 0);
    if (hooks.ShowAmbientLight) {
      if (info.m_pOwnerEntity) ambient = info.m_vOwnerAmbient;
      // Skinned models with no ambient of their own get a small grey so they are not left without
      // any; rig-lit ones are excepted.
      if (ambient == EVec3(0, 0, 0) && (info.m_dwModelFragFlags & kMODELFRAGFLAG_SKINNED_DATA) && !pRigTarget)
        ambient = EVec3(0.12f, 0.12f, 0.12f);
    }
    if (AppRenderState() && AppRenderState()->m_pSceneShading) AppRenderState()->m_pSceneShading->m_vAmbientColor = ambient;
  }

  // Per-pixel lights.
  if ((r.m_byBlendFlags & kRENDERBLEND_PER_PIXEL) && L > 0.5f) {
    if ((mat & kMATERIALFLAG_PER_PIXEL_LIGHTING) && r.m_pStaticLightBlock &&
        !(r.m_byPassFlags & kRENDERPASSFLAG_BASE_LIGHTING_SET) && !transparent) {
      ELightBlock* pBlock = r.m_pStaticLightBlock;
      // The count starts at 0 after Reset and the test allows 2, so up to three lights get a pass.
      for (int i = 0; i < pBlock->m_iLightCount && r.m_iPerPixelCount <= 2; ++i) {
        r.m_PerPixelLights.AddLightFromBlock(pBlock, i);
        ++r.m_iPerPixelCount;
        addPreModulationPass(kRENDERPASS_DIFFUSELIGHTPIXEL);
      }
    }
    if ((info.m_dwFlags & kMESHFRAGFLAG_PROJECTED_LIGHT) && !transparent) {
      WalkProjectedLights(true, [&]() {
        // The projected texture must come between the lighting and the base. [base with light] is
        // split into [light, base] and then becomes [light, projected, base]. A second projected
        // light finds three passes and does not split again.
        if (r.m_iRenderPassCount == 1 && r.m_aeRenderLights[0] != kRENDERLIGHT_NONE) {
          separateGlobalLighting();
          r.m_byPassFlags |= kRENDERPASSFLAG_LIGHTING_SEPARATE;
        }
        addPreModulationPass(kRENDERPASS_PROJECTEDTEXTURE);
      });
    }
    if (info.m_dwFlags & kMESHFRAGFLAG_DYNAMIC_LIGHTS) {
      r.m_pDynamicLightBlock = getDynamicLightBlock(info);
      ELightBlock* pBlock = r.m_pDynamicLightBlock;
      int taken = 0;
      for (int i = 0; pBlock && i < pBlock->m_iLightCount && taken < 2; ++i) {
        if (r.m_byBlendFlags & kRENDERBLEND_BINARY_ALPHA) continue;
        r.m_PerPixelLights.AddLight(pBlock->GetLight(i), 1);
        // The condition is the same for every light of a fragment, so one fragment never mixes
        // insertions before the base with passes added after it.
        if (!transparent && !(info.m_dwModelFragFlags & kMODELFRAGFLAG_SNOW_DETAIL)) {
          addPreModulationPass(kRENDERPASS_ATTENLIGHT);
          r.m_byPassFlags |= kRENDERPASSFLAG_LIGHTING_SEPARATE;
        } else {
          addPostModulationPass(kRENDERPASS_ATTENLIGHT);
        }
        ++taken;
      }
    }
  }

  // A count of 1 here means that no light pass was added above. This test has to stay before the
  // passes appended below, which would raise the count.
  if ((mat & kMATERIALFLAG_BLACK_BASE) && r.m_iRenderPassCount == 1 && hooks.ShowLights &&
      !(info.m_dwFlags & kMESHFRAGFLAG_DEBUG_TEXTURE)) {
    r.m_aeRenderPasses[0] = kRENDERPASS_BLACK;
    r.m_aeRenderLights[0] = kRENDERLIGHT_NONE;
  }
  if ((r.m_byFragmentFlags & kRENDERFRAG_MATERIAL_HIGH_BIT) && hooks.ShowDiffuseLight && !hooks.DebugLights)
    addPostModulationPass(kRENDERPASS_WHITE);
  if (reflective) {
    if (r.m_hGlossMap) addPostModulationPass(kRENDERPASS_DESTALPHAGLOSS);
    addPostModulationPass(kRENDERPASS_REFLECTCUBE);
  }

  // Specular lights.
  if (glossy && r.m_aeRenderLights[0] == kRENDERLIGHT_VERTEXLIGHT) {
    r.m_pDynamicLightBlock = getDynamicLightBlock(info);
    ELightBlock& spec = r.m_SpecularLights;
    if (const ELightBlock* pStatic = r.m_pStaticLightBlock) {
      for (int i = 0; i < pStatic->m_iLightCount; ++i) {
        const ELight* pLight = pStatic->m_apLights[i];
        // Rig lights and spots are left out of the specular set. The test above 4 lets it grow to
        // five lights, and dynamic lights then fill whatever room is left.
        if (pLight->IsLightRig() || pLight->m_eType == kLIGHTTYPE_SPOT || spec.m_iLightCount > 4) continue;
        spec.AddLightFromBlock(pStatic, i);
      }
    }
    if (const ELightBlock* pDynamic = r.m_pDynamicLightBlock) {
      for (int i = 0; i < pDynamic->m_iLightCount && spec.m_iLightCount <= 4; ++i) spec.AddLightFromBlock(pDynamic, i);
    }
  }
  if (glossy) {
    // Only one of the three sources is used: the lightmap comes first, then vertex colours, then
    // the gathered lights.
    if (r.m_hLightmap) {
      addPostModulationPass(kRENDERPASS_SPECULARLIGHTMAP);
    } else if (mat & kMATERIALFLAG_SPECULAR_VERTEX_COLOR) {
      addPostModulationPass(kRENDERPASS_SPECULARVERTEXCOLOR);
    } else if (r.m_SpecularLights.m_iLightCount > 0) {
      if ((mat & kMATERIALFLAG_PER_PIXEL_LIGHTING) && (r.m_byBlendFlags & kRENDERBLEND_PER_PIXEL)) {
        // At most two lights get their own pixel pass. The counter rises even if the list is full
        // and refuses the pass, so the loop still ends.
        while (r.m_iSpecularPixelCount < MIN(r.m_SpecularLights.m_iLightCount, 2)) {
          addPostModulationPass(kRENDERPASS_SPECULARLIGHTPIXEL);
          ++r.m_iSpecularPixelCount;
        }
      }
      // One vertex pass covers the remainder: four lights give two pixel passes and this one,
      // while two lights need no more. Without per-pixel lighting the counter is 0 and this pass
      // serves them all.
      if (r.m_iSpecularPixelCount < r.m_SpecularLights.m_iLightCount) addPostModulationPass(kRENDERPASS_SPECULARLIGHTVL);
    }
  }

  // Projected lights after the modulation.
  if ((info.m_dwFlags & kMESHFRAGFLAG_PROJECTED_LIGHT) && (r.m_byBlendFlags & kRENDERBLEND_PER_PIXEL) && L > 0.5f)
    WalkProjectedLights(false, []() { addPostModulationPass(kRENDERPASS_PROJECTEDTEXTURE); });
}

void renderAddShadowPasses(const ERenderFragmentInfo& info, const EShadowCasterInfo* pCasters, int nCasters) {
  ERenderContext& r = sg_Render;
  int added = 0;
  for (int i = 0; i < nCasters && added < kMAX_SHADOW_PASSES; ++i) {
    // A full list takes no more shadows.
    if (r.m_iRenderPassCount >= kMAX_RENDER_PASSES) break;
    const EShadowCasterInfo& c = pCasters[i];
    // Casters skipped here or by the next two tests do not use up the shadow limit, because only
    // added passes are counted.
    if (!c.m_pShadowCamera || !c.m_hShadowTexture) continue;
    // The entity that is the shadow camera's main target does not receive its own shadow.
    if (c.m_pShadowCamera->GetPrimaryTarget() == info.m_pOwnerEntity) continue;
    if (!c.m_pShadowCamera->BoxVisible(r.m_WorldBox, info.m_pVisibilityCache, false)) continue;
    r.m_apCasters[r.m_iRenderPassCount] = c.m_pEntity;
    addPostModulationPass(kRENDERPASS_PROJECTEDSHADOW);
    // addPostModulationPass clears the caster of the slot it fills, so the caster is written after
    // the call. The count has risen by then, which makes the new slot count - 1.
    r.m_apCasters[r.m_iRenderPassCount - 1] = c.m_pEntity;
    ++added;
  }
}

}  // namespace fragpasses

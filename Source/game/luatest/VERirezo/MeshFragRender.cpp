// Execution of a fragment's pass list: per pass the render state, the
// constant colour, the shader setter with its textures and lights, the
// streams and the draw; the low-level draw shared by every variant, the wire
// frame and the debug colours.
#include <cmath>

#include "Game/AppCameras.h"
#include "Game/AppRenderState.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/GameShaderPasses.h"
#include "Game/ShaderConstants.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Rect.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Light.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/MeshFragPasses.h"
#include "VERirezo/MeshFragRules.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/RenderPass.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"

// Draws a mesh fragment by walking the pass list held in the shared sg_Render context. For each
// pass, SetupPass turns the pass kind, its light mode and the flag bytes into render state, a
// constant colour and a set of wanted streams. renderExecutePasses then sends the state, picks the
// shader setter, gathers the stream handles and hands them to renderLowLevel, which draws and adds
// to the static triangle counts. Order matters: the first pass lays down the surface and later
// ones blend over it, while per-light passes take their lights through running counters. The wire
// frame builds its own state and ends in the same low-level draw.
EMeshFragTriangleStats EMeshFrag::sm_TriangleStats;

namespace meshfragexec {

// Falls back to a default-constructed set when the application has no hooks, so callers can read
// switches without a null test.
const EDebugHooks& Switches() {
  static const EDebugHooks s_Defaults;
  return AppDebugHooks() ? *AppDebugHooks() : s_Defaults;
}

int RenderMode() { return AppRenderState() ? AppRenderState()->m_iRenderMode : 0; }

// A fragment without a model fragment reads as having no material flags, so flag tests simply
// fail.
uint32_t Material(const EMeshFrag& f) { return f.m_pModelFrag ? f.m_pModelFrag->m_dwMaterialFlags : 0; }

EShaderPasses* Passes() { return AppRenderState() ? AppRenderState()->m_pShaderPasses : nullptr; }

// The geometry shader is kept in two places, the render state and the shader draw state; changing
// it through here keeps both in step.
void SetGeomShader(VSGEOM eGeom) {
  if (!AppRenderState()) return;
  AppRenderState()->SetGeomShader(eGeom);
  if (AppRenderState()->m_pShaderDrawState) AppRenderState()->m_pShaderDrawState->m_iGeomShader = eGeom;
}

// The skinning matrices of the joint table being drawn.
const EMat4* s_apJointSkinning[kMAX_SKINNING_JOINTS];

// Publishes the joints twice: the table itself to the render state, and a flat array of skinning
// matrix pointers to the draw state. That array is one static buffer, so its contents last only
// until the next call, and the joints must outlive the draw that reads them. With no table the
// draw state gets a null array and size 0.
void SetJointTable(EMeshFrag& frag) {
  if (!AppRenderState()) return;
  EMeshAnimInfo* p = frag.m_pAnimInfo;
  AppRenderState()->SetJointTable(p ? p->m_ppJointTable : nullptr);
  EShaderDrawState* s = AppRenderState()->m_pShaderDrawState;
  if (!s) return;
  // The count is clamped to the size of the static array; joints past the limit are not published
  // to the draw state.
  const int n = (p && p->m_ppJointTable) ? (p->m_nJoints < (int)kMAX_SKINNING_JOINTS ? (int)p->m_nJoints : (int)kMAX_SKINNING_JOINTS) : 0;
  // A missing joint leaves a null entry rather than being skipped, so joint indices still match
  // array positions.
  for (int i = 0; i < n; ++i) s_apJointSkinning[i] = p->m_ppJointTable[i] ? &p->m_ppJointTable[i]->m_mSkinning : nullptr;
  s->m_ppJointSkinning = n ? s_apJointSkinning : nullptr;
  s->m_iJointTableSize = n;
}

// Multiplies the light's colour and intensity into the pass colour, keeping the pass alpha. Light
// (1, 0.5, 0) at intensity 2 with c = (0.5, 0.5, 0.5, 0.8) gives (1, 0.5, 0, 0.8). Projection mode
// 4 ignores c and gives (2, 1, 0, 1).
EVec4 ProjectedLightColor(const ELight& light, const EVec4& c) {
  const EVec3 lc = light.m_vColor * light.m_fIntensity;
  const int mode = light.GetProjectedLight() ? light.GetProjectedLight()->m_eProjectionMode : 0;
  if (mode == 4) return EVec4(lc.x, lc.y, lc.z, 1.0f);
  return EVec4(lc.x * c.x, lc.y * c.y, lc.z * c.z, c.w);
}

// Alpha is left alone because the blend modes use it; only the brightness is scaled.
EVec4 Scale3(const EVec4& c, float f) { return EVec4(c.x * f, c.y * f, c.z * f, c.w); }

// Fills the shared render state and the per-pass output. It must run before the pass takes its
// light, since it peeks at the walk's current index. The render state persists between passes, so
// alpha test, depth write, blend and specular are set afresh for each one. Depth is also written
// by a first pass flagged as camera alpha tested, even if it is not opaque. It returns false only
// when a later base texture pass has no base texture, and the caller then skips the pass.
bool SetupPass(EMeshFrag& frag, int k, const PassWalk& walk, PassSetup& out) {
  ERenderContext& r = sg_Render;
  const EDebugHooks& hooks = Switches();
  const ESceneSettings& scene = MeshFragSceneSettings();
  ERenderState& rs = r.m_RenderState;
  const RENDERPASS p = r.m_aeRenderPasses[k];
  const int e = r.m_aeRenderLights[k];
  const uint8_t ff = r.m_byFragmentFlags, bf = r.m_byBlendFlags, pf = r.m_byPassFlags;
  // A white pass on a material with the high bit is laid over the earlier result with alpha
  // blending instead of modulating it, and without alpha test.
  const bool bWhiteOver = p == kRENDERPASS_WHITE && (ff & kRENDERFRAG_MATERIAL_HIGH_BIT);
  const bool bBlended = (ff & kRENDERFRAG_BLENDED) != 0;
  // 1. Alpha test.
  rs.m_bAlphaTestEnable = !(ff & kRENDERFRAG_NO_ALPHA_TEST) && !bWhiteOver && !hooks.DebugAlphaBlend;
  // Binary alpha cuts at the scene threshold. Shadow passes are excluded and fall to the other
  // branch, which rejects only pixels whose alpha is exactly zero.
  if ((bf & kRENDERBLEND_BINARY_ALPHA) && !RenderPassShadows(p)) {
    rs.m_eAlphaFunc = kCMP_GREATEREQUAL;
    rs.m_byAlphaRef = scene.m_byBinaryAlphaThreshold;
  } else {
    rs.m_eAlphaFunc = kCMP_NOTEQUAL;
    rs.m_byAlphaRef = 0;
  }
  // 2. Depth is written by the first pass of an opaque fragment only.
  rs.m_bZWriteEnable = k == 0 && ((bf & kRENDERBLEND_OPAQUE) || (ff & kRENDERFRAG_CAMERA_ALPHA_TESTED));
  // 3. Blend.
  if (k == 0) {
    // The first pass adds to the frame only for additive fragments without the inline flag;
    // otherwise it replaces it, or alpha blends when the fragment is blended.
    if ((bf & kRENDERBLEND_ADDITIVE) && !(bf & kRENDERBLEND_ADDITIVE_INLINE))
      rs.m_eBlendMode = bBlended ? kBLENDMODE_ADD_ALPHA : kBLENDMODE_ADD;
    else
      rs.m_eBlendMode = bBlended ? kBLENDMODE_ALPHA_BLEND : kBLENDMODE_DECAL;
  } else if (RenderPassBaseTexture(p)) {
    // A later base pass multiplies what is already in the frame, so with no texture there is
    // nothing to apply.
    if (!r.m_ahBaseTextures[0]) return false;
    // When the lighting was laid down first in separate passes, the texture is modulated at double
    // strength; otherwise it is a plain multiply.
    if (bWhiteOver)
      rs.m_eBlendMode = kBLENDMODE_ALPHA_BLEND;
    else if ((pf & kRENDERPASSFLAG_BASE_LIGHTING_SET) && (pf & kRENDERPASSFLAG_LIGHTING_SEPARATE))
      rs.m_eBlendMode = kBLENDMODE_MODULATE_2X;
    else
      rs.m_eBlendMode = kBLENDMODE_MODULATE;
  } else if (RenderPassAdditiveLight(p)) {
    // Looking back at k - 1 is in range because pass 0 took the first branch. If the previous pass
    // wrote destination alpha, this light is scaled by it instead of by its own alpha.
    rs.m_eBlendMode = RenderPassDestAlpha(r.m_aeRenderPasses[k - 1]) ? kBLENDMODE_ADD_DEST_ALPHA : kBLENDMODE_ADD_ALPHA;
    if (p == kRENDERPASS_PROJECTEDTEXTURE) {
      // Peeks at the light this pass will take, without advancing the counter; renderExecutePasses
      // advances it when it sets the shader.
      ELight* pLight = walk.iPerPixel < r.m_PerPixelLights.m_iLightCount ? r.m_PerPixelLights.m_apLights[walk.iPerPixel]
                                                                         : nullptr;
      const int mode = (pLight && pLight->GetProjectedLight()) ? pLight->GetProjectedLight()->m_eProjectionMode : 0;
      // Modes 2 and 3 darken the frame and mode 4 blends over it; other modes keep the additive
      // blend chosen above.
      if (mode == 2 || mode == 3) rs.m_eBlendMode = kBLENDMODE_SUBTRACT;
      if (mode == 4) rs.m_eBlendMode = kBLENDMODE_ALPHA_BLEND;
    }
  } else if (RenderPassShadows(p)) {
    // Casters are stored by pass index, unlike lights, which go by running counters. A caster
    // flagged as a lit shadow adds light; for the rest the scene settings choose the blend.
    EMeshEntity* pCaster = r.m_apCasters[k];
    rs.m_eBlendMode = (pCaster && pCaster->GetEntityFlag(ENTITY_LIT_SHADOW)) ? kBLENDMODE_ADD_ALPHA
                                                                              : (BLENDMODE)scene.m_iShadowBlendMode;
  } else if (RenderPassDestAlpha(p)) {
    // Only alpha is written here, for a following light pass to use. The alpha test is off so that
    // pixels with zero alpha are written too instead of keeping an old value.
    rs.m_eBlendMode = kBLENDMODE_ALPHA_ONLY;
    rs.m_bAlphaTestEnable = false;
  } else {
    rs.m_eBlendMode = kBLENDMODE_ALPHA_BLEND;
  }
  // 4. Constant colour.
  const bool bBaseSeen = walk.bBaseSeen || RenderPassBaseTexture(p);
  EVec4 c(1, 1, 1, 1);
  // A dynamic light pass takes the fragment colour only once a base pass has been seen. Before
  // that it stays white, because the later base pass multiplies the colour in: with a colour of
  // 0.5, applying it in both would give 0.25.
  if (bBaseSeen && (RenderPassBaseTexture(p) || RenderPassDynamicLight(p)) && !hooks.DebugLights) c = frag.m_vColor;
  const EModelBlinnInfo* pBlinn = frag.m_pModelFrag ? frag.m_pModelFrag->m_pBlinnInfo : nullptr;
  if (RenderPassSpecular(p) && pBlinn) {
    // The material's specular colour replaces the fragment colour and fades with the shader detail
    // factor; alpha is kept.
    const EVec3 s = pBlinn->m_vSpecularColor * frag.GetShaderLODFactor(0.9f, 0.8f);
    c = EVec4(s.x, s.y, s.z, c.w);
  }
  if (RenderPassReflection(p)) {
    const EVec3 rc = pBlinn ? pBlinn->m_vColor : EVec3(1, 1, 1);
    // Only reflections whose red component is below 0.4 fade with detail; stronger ones stay at
    // full strength.
    const float f = rc.x < 0.4f ? frag.GetShaderLODFactor(0.6f, 0.5f) : 1.0f;
    // With lit reflections on, the reflection is tinted by the light reaching the owner entity;
    // without an owner or the switch it is left at full brightness.
    const EVec3 irr = (hooks.LitReflections && frag.m_pOwnerEntity)
                          ? MeshFragEntityFacts().pfnCombinedIrradiance(frag.m_pOwnerEntity)
                          : EVec3(1, 1, 1);
    c = EVec4(rc.x * irr.x * f, rc.y * irr.y * f, rc.z * irr.z * f, c.w);
  }
  // A light pass with no static lighting merged in (e is 0) fades with detail. When e is not 0 the
  // fade is skipped, so the static part does not dim with it.
  if (RenderPassDynamicLight(p) && e == 0) {
    const float f = frag.GetShaderLODFactor(0.6f, 0.5f);
    if (f < 1.0f) c = Scale3(c, f);
  }
  // Dims passes that carry static light, either as light passes of their own or merged in as
  // vertex colours (e is 2) or lightmaps (e is 3). An intensity of 0.25 quarters the colour and
  // leaves alpha as it was.
  if (scene.m_fStaticLightIntensity < 1.0f &&
      ((RenderPassAdditiveLight(p) && !RenderPassDynamicLight(p)) || e == 2 || e == 3))
    c = Scale3(c, scene.m_fStaticLightIntensity);
  out.bBright = false;
  if (ff & kRENDERFRAG_GLARE) {
    float g = frag.GetGlareIntensity();
    // Glare above 1 is halved and paired with the bright shader variant: 1.6 becomes 0.8 with
    // bBright set, while 0.8 stays 0.8 without it.
    if (g > 1.0f) {
      g *= 0.5f;
      out.bBright = true;
    }
    const EVec4& gc = scene.m_vGlareColor;
    c = EVec4(c.x * gc.x * g, c.y * gc.y * g, c.z * gc.z * g, c.w * gc.w);
  }
  // The last overrides run in this order on purpose: the debug highlight replaces everything
  // computed so far, including this alpha, and hiding diffuse light then zeroes even the
  // highlight, except in fog, specular and reflection passes.
  if (RenderMode() == kRENDERMODE_INLINE_TRANSLUCENCE) c.w = 1.0f;
  if (frag.m_dwFlags & kMESHFRAGFLAG_DEBUG_HIGHLIGHT) c = frag.getDebugModeColor();
  if (!hooks.ShowDiffuseLight && !RenderPassFog(p) && !RenderPassSpecular(p) && !RenderPassReflection(p))
    c = EVec4(0, 0, 0, 0);
  out.vColor = c;
  // 5. Bright variant.
  if (!(pf & kRENDERPASSFLAG_LIGHTING_SEPARATE) && (e == 2 || e == 3)) out.bBright = true;
  // bBright is only ever raised after its reset, so a glare setting made above survives these
  // tests.
  if (p == kRENDERPASS_ATTENLIGHT && (bf & kRENDERBLEND_OPAQUE)) out.bBright = true;
  // 6. Default streams and the specular switch.
  out.abStreams[kSTREAM_GEOM] = true;
  // Colour and basis start off and texture coordinates on; the pass cases in renderExecutePasses
  // switch them where their shader needs something else.
  out.abStreams[kSTREAM_COLOR] = false;
  out.abStreams[kSTREAM_TEXCOORD] = true;
  // Skin weights are streamed only when the hardware does the skinning.
  out.abStreams[kSTREAM_SKIN] = frag.HasActiveAnims() && !(g_pCurrentRenderer && g_pCurrentRenderer->m_bSoftwareSkinning);
  out.abStreams[kSTREAM_BASIS] = false;
  // The attenuated light pass counts as specular only without a normal map.
  rs.m_bSpecularEnable = p == kRENDERPASS_SPECULARLIGHTPIXEL || p == kRENDERPASS_SPECULARVERTEXCOLOR ||
                         p == kRENDERPASS_SPECULARLIGHTMAP || (p == kRENDERPASS_ATTENLIGHT && !r.m_hNormalMap);
  return true;
}

// The model fragment's handle of a stream kind, with the dynamic streams in
// place of the geometry and basis.
uint32_t StreamHandle(const EMeshFrag& f, int kind) {
  // A dynamic stream wins even when the model fragment is missing; otherwise a missing model
  // fragment gives handle 0.
  const uint32_t h = f.m_pModelFrag ? f.m_pModelFrag->m_phVertBuffer[kind] : 0;
  if (kind == kSTREAM_GEOM && f.m_hDynamicGeomStream) return f.m_hDynamicGeomStream;
  if (kind == kSTREAM_BASIS && f.m_hDynamicBasisStream) return f.m_hDynamicBasisStream;
  return h;
}

// The screen rectangle of a world box as the render camera sees it.
void ScissorTo(const EBox3& box) {
  // Without a render camera or renderer the scissor region is left unchanged. Once set it stays in
  // force, so the caller clears it after its draw.
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  if (!pCamera || !g_pCurrentRenderer) return;
  const ERect rect = pCamera->CalculateScreenRect(box);
  g_pCurrentRenderer->SetScissorsRegion(rect, true);
}

}  // namespace meshfragexec

// Expects sg_Render to be filled already with the passes, light modes, flags, textures and light
// lists for this fragment. Each pass goes through setup, state, shader, streams and draw in that
// order. The walk starts fresh on each call, so light indices begin at zero.
void EMeshFrag::renderExecutePasses() {
  using namespace meshfragexec;
  ERenderContext& r = sg_Render;
  ERenderer* pRenderer = g_pCurrentRenderer;
  EShaderPasses* pPasses = Passes();
  const EDebugHooks& hooks = Switches();
  if (!AppRenderState()) return;
  // Shared by all calls and refilled from slot 0 for each pass, so its contents mean something
  // only up to that pass's draw.
  static uint32_t s_phVB[10];
  PassWalk walk;
  const unsigned hWhite = AppRenderState()->m_hWhiteTexture;
  const unsigned hFlatBump = AppRenderState()->m_hNullBumpmapTexture;
  // Bump shaders are given a flat map when the fragment has none, and gloss falls back to white,
  // so the same setters serve both cases.
  const unsigned n = r.m_hNormalMap ? r.m_hNormalMap : hFlatBump;
  const unsigned g = r.m_hGlossMap ? r.m_hGlossMap : hWhite;
  const float power = (m_pModelFrag && m_pModelFrag->m_pBlinnInfo) ? m_pModelFrag->m_pBlinnInfo->m_fSpecularPower : 8.0f;
  const bool bOpaque = (r.m_byBlendFlags & kRENDERBLEND_OPAQUE) != 0;
  const bool bBinary = (r.m_byBlendFlags & kRENDERBLEND_BINARY_ALPHA) != 0;
  for (int k = 0; k < r.m_iRenderPassCount; ++k) {
    const RENDERPASS p = r.m_aeRenderPasses[k];
    const int e = r.m_aeRenderLights[k];
    if (RenderPassBaseTexture(p)) walk.bBaseSeen = true;
    PassSetup s;
    if (!SetupPass(*this, k, walk, s)) continue;
    // Tested before the state is sent, so an unknown pass never reaches the renderer; what setup
    // wrote is overwritten by the next pass.
    if (p == kRENDERPASS_VOLUME_FOG || p > kRENDERPASS_DESTALPHAWHITE || p < 0) {
      // A pass this draw does not know: reported and left out.
      g_ErrorManager.TraceMessagef(TT_Warning, "Unknown render pass\n");
      continue;
    }
    if (pRenderer) pRenderer->SetRenderState(&r.m_RenderState);
    // Each pass starts from the geometry shader without basis vectors, undoing any switch made by
    // the pass before.
    SetGeomShader(GetGeomShader(false));
    AppRenderState()->SyncShaderDrawState();
    const EVec4& c = s.vColor;
    const bool bright = s.bBright;
    ELightBlock* pStatic = r.m_pStaticLightBlock;
    bool bScissor = false;
    // The basis geometry shader and the basis stream belong together: this turns on both, so a
    // pass cannot select a shader whose input is not bound.
    auto basis = [&]() {
      SetGeomShader(GetGeomShader(true));
      s.abStreams[kSTREAM_BASIS] = true;
    };
    // Without a shader pass object no setter runs and no light counter advances, but the draw
    // below still goes ahead with the default streams.
    if (pPasses) {
      switch (p) {
        case kRENDERPASS_COLOR1TEX:
          // The light mode selects the variant: 0 has no static lighting, 1 passes the static
          // light block, 2 reads vertex colours and so needs the colour stream, and the remaining
          // value uses the lightmaps. The two- and three-texture passes follow the same scheme.
          if (e == 0) {
            pPasses->SetShaderColor1Tex(c, r.m_ahBaseTextures[0], 0, false, bright, false);
            // The second setter call replaces the first, so the normal map is shown through its
            // palette in place of the base texture.
            if ((m_dwFlags & kMESHFRAGFLAG_DEBUG_TEXTURE) && hooks.DebugBumpmaps && r.m_hNormalMap)
              pPasses->SetShaderColor1Tex(c, r.m_hNormalMap, pPasses->m_hBumpmapPalette, false, false, false);
          } else if (e == 1) {
            pPasses->SetShaderColor1TexVL(c, r.m_ahBaseTextures[0], bright, pStatic, r.m_iPerPixelCount);
          } else if (e == 2) {
            pPasses->SetShaderColor1Tex(c, r.m_ahBaseTextures[0], 0, true, bright, false);
            s.abStreams[kSTREAM_COLOR] = true;
          } else {
            pPasses->SetShaderColor1TexLM(c, r.m_ahBaseTextures[0], r.m_hLightmap, r.m_hSecondLightmap, bright);
          }
          break;
        case kRENDERPASS_COLOR2TEX:
          if (e == 1)
            pPasses->SetShaderColor2TexVL(c, r.m_ahBaseTextures[0], r.m_ahBaseTextures[1], bright, pStatic,
                                          r.m_iPerPixelCount);
          else if (e == 3)
            pPasses->SetShaderColor2TexLM(c, r.m_ahBaseTextures[0], r.m_ahBaseTextures[1], r.m_hLightmap,
                                          r.m_hSecondLightmap, bright);
          else
            pPasses->SetShaderColor2Tex(c, r.m_ahBaseTextures[0], r.m_ahBaseTextures[1], e == 2, bright, false);
          if (e == 2) s.abStreams[kSTREAM_COLOR] = true;
          break;
        case kRENDERPASS_COLOR3TEX:
          if (e == 1)
            pPasses->SetShaderShaderColor3TexVL(c, r.m_ahBaseTextures[0], r.m_ahBaseTextures[1], r.m_ahBaseTextures[2],
                                                bright, pStatic, r.m_iPerPixelCount);
          else if (e == 3)
            pPasses->SetShaderShaderColor3TexLM(c, r.m_ahBaseTextures[0], r.m_ahBaseTextures[1], r.m_ahBaseTextures[2],
                                                r.m_hLightmap, r.m_hSecondLightmap, bright);
          else
            pPasses->SetShaderShaderColor3Tex(c, r.m_ahBaseTextures[0], r.m_ahBaseTextures[1], r.m_ahBaseTextures[2],
                                              e == 2, bright);
          if (e == 2) s.abStreams[kSTREAM_COLOR] = true;
          break;
        case kRENDERPASS_EDGEALPHA:
          pPasses->SetShaderEdgeAlpha(c, r.m_ahBaseTextures[0], (r.m_byBlendFlags & kRENDERBLEND_ADDITIVE) != 0);
          break;
        case kRENDERPASS_INVEDGEALPHA:
          pPasses->SetShaderInvEdgeAlpha(c, r.m_ahBaseTextures[0], (r.m_byBlendFlags & kRENDERBLEND_ADDITIVE) != 0);
          break;
        case kRENDERPASS_WHITE:
          // The computed colour is ignored; the texture is drawn with plain white.
          pPasses->SetShaderColor1Tex(EVec4(1, 1, 1, 1), r.m_ahBaseTextures[0], 0, false, false, false);
          break;
        case kRENDERPASS_BLACK:
          pPasses->SetShaderConstantColor(EVec4(0, 0, 0, 0), 0, true);
          s.abStreams[kSTREAM_TEXCOORD] = false;
          break;
        case kRENDERPASS_DEBUGNORMALS:
          pPasses->SetShaderDebugNormals();
          s.abStreams[kSTREAM_TEXCOORD] = false;
          break;
        case kRENDERPASS_DEBUGBASES:
          basis();
          AppRenderState()->SyncShaderDrawState();
          pPasses->SetShaderDebugBases();
          s.abStreams[kSTREAM_TEXCOORD] = false;
          break;
        case kRENDERPASS_DIFFUSELIGHTPIXEL: {
          // Diffuse pixel, attenuated and projected texture passes share this counter. A list of
          // diffuse, projected, diffuse takes lights 0, 1 and 2, so the pass order must match the
          // light order.
          const int i = walk.iPerPixel++;
          ELight* pLight = r.m_PerPixelLights.m_apLights[i];
          const float vis = r.m_PerPixelLights.m_afVisibility[i];
          basis();
          // With static lighting present, the static light block is merged into this pass along
          // with the pixel light.
          if (e != 0)
            pPasses->SetShaderDiffuseLightPixelVL(pLight, vis, n, pStatic, r.m_iPerPixelCount);
          else
            pPasses->SetShaderDiffuseLightPixel(pLight, vis, n);
          break;
        }
        case kRENDERPASS_VERTEXLIGHT:
          pPasses->SetShaderVertexLight(pStatic, r.m_iPerPixelCount);
          s.abStreams[kSTREAM_TEXCOORD] = false;
          break;
        case kRENDERPASS_VERTEXCOLOR:
          pPasses->SetShaderVertexColor();
          s.abStreams[kSTREAM_COLOR] = true;
          break;
        case kRENDERPASS_LIGHTMAP:
          pPasses->SetShaderLightmap(c, r.m_hLightmap, r.m_hSecondLightmap, r.m_iTextureCount);
          break;
        case kRENDERPASS_LIGHTMAPBUMP:
          basis();
          pPasses->SetShaderLightmapBump(c, n, r.m_hLightmap, r.m_hSecondLightmap, r.m_iTextureCount);
          break;
        case kRENDERPASS_LIGHTMAPINTERP: {
          EVec4 ci = c;
          const ELight* pSwitch = m_pModelFrag ? m_pModelFrag->m_pSwitchLight : nullptr;
          // The alpha carries the switch light's intensity times the detail factor: intensity 0.5
          // at full detail gives 0.5, and no switch light gives 0. The two lightmaps come from the
          // model fragment, not from the context.
          ci.w = GetShaderLODFactor(0.6f, 0.5f) * (pSwitch ? pSwitch->m_fIntensity : 0.0f);
          const EModelFrag* m = m_pModelFrag;
          pPasses->SetShaderLightmapInterp(ci, m ? m->m_ahLightmap[0] : 0, m ? m->m_ahLightmapPalette[0] : 0,
                                           m ? m->m_ahLightmap[1] : 0, m ? m->m_ahLightmapPalette[1] : 0,
                                           r.m_iTextureCount);
          break;
        }
        case kRENDERPASS_SPECULARLIGHTVL:
          pPasses->SetShaderSpecularLightVL(c, power, g, &r.m_SpecularLights, r.m_iSpecularPixelCount);
          break;
        case kRENDERPASS_SPECULARLIGHTPIXEL: {
          // Specular lights have their own list and counter, independent of the per-pixel ones.
          const int i = walk.iSpecular++;
          basis();
          pPasses->SetShaderSpecularLightPixel(r.m_SpecularLights.m_apLights[i], r.m_SpecularLights.m_afVisibility[i], c,
                                               power, n, g);
          break;
        }
        case kRENDERPASS_SPECULARVERTEXCOLOR:
          basis();
          pPasses->SetShaderSpecularVertexColor(c, power, n);
          s.abStreams[kSTREAM_COLOR] = true;
          break;
        case kRENDERPASS_SPECULARLIGHTMAP:
          basis();
          pPasses->SetShaderSpecularLightmap(c, power, n, r.m_hLightmap, r.m_hSecondLightmap, r.m_iTextureCount);
          break;
        case kRENDERPASS_REFLECTCUBE: {
          // The debug switch forces the Fresnel variant on for all materials; otherwise both the
          // material flag and the show switch are needed.
          const bool bFresnel = ((Material(*this) & kMATERIALFLAG_FRESNEL_REFLECTION) && hooks.ShowFresnel) ||
                                hooks.DebugFresnel;
          basis();
          pPasses->SetShaderReflectCube(c, n, GetReflectionTexture(), false, bFresnel, bright);
          break;
        }
        case kRENDERPASS_ATTENLIGHT: {
          ELight* pLight = r.m_PerPixelLights.m_apLights[walk.iPerPixel++];
          // The base texture is bound only when its alpha shapes the surface, as with cut-out or
          // non-opaque fragments. It excludes the normal map: an opaque fragment with a normal map
          // gets t = 0 and b set, while a cut-out one with a base texture gets t set and b = 0.
          const unsigned t = (bBinary || !bOpaque) ? r.m_ahBaseTextures[0] : 0;
          const unsigned b = t ? 0 : r.m_hNormalMap;
          if (b) basis();
          if (e == 3)
            pPasses->SetShaderAttenLightLM(c, pLight, r.m_hLightmap, r.m_hSecondLightmap, r.m_iTextureCount, bright);
          else if (e == 2)
            pPasses->SetShaderAttenLight(c, pLight, t, b, true, bright), s.abStreams[kSTREAM_COLOR] = true;
          else if (e == 1)
            pPasses->SetShaderAttenLightVL(c, pLight, t, b, bright, pStatic, r.m_iPerPixelCount);
          else
            pPasses->SetShaderAttenLight(c, pLight, t, b, false, bright);
          // Limited to passes with no static lighting merged in, since cutting to the light's box
          // would also cut off the static light outside it.
          if (RenderMode() == kRENDERMODE_MAIN && e == 0 && hooks.ScissorsRegions && pLight) {
            ScissorTo(pLight->GetTransformedBoundingBox());
            bScissor = true;
          }
          break;
        }
        case kRENDERPASS_PROJECTEDTEXTURE: {
          ELight* pLight = r.m_PerPixelLights.m_apLights[walk.iPerPixel++];
          EProjectedLight* pProj = pLight ? pLight->GetProjectedLight() : nullptr;
          if (!pLight || !pProj) break;
          // Later sources override earlier ones: the named texture, then a monitor channel that
          // has a texture, then a rendered one.
          unsigned hTexture = GetGameTextureManager() ? GetGameTextureManager()->GetTextureHandle(pProj->m_idTexture) : 0;
          if (pProj->m_iMonitorChannel >= 0)
            if (const unsigned h = AppRenderState()->GetMonitorChannelTexture(pProj->m_iMonitorChannel)) hTexture = h;
          // The rendered texture is not used on fragments of the entity it was rendered for, so
          // that entity does not receive its own projection.
          if (pProj->m_bRendered && pProj->m_pShadowEntity != (EEntity*)m_pOwnerEntity && pProj->m_hRenderedTexture)
            hTexture = pProj->m_hRenderedTexture;
          const unsigned t = (bBinary || !bOpaque) ? r.m_ahBaseTextures[0] : 0;
          if (!t) s.abStreams[kSTREAM_TEXCOORD] = false;
          // The model matrix is applied first, so the combined matrix takes model-space positions
          // straight to the light's texture space.
          const EMat4 matrix = pLight->CalculateTexGenMatrix() * r.m_mModelToWorld;
          pPasses->SetShaderProjectedTexture(hTexture, t, ProjectedLightColor(*pLight, c), matrix,
                                             pLight->GetInclusivePosition(nullptr, nullptr),
                                             pLight->GetInclusiveDirection(), pProj->m_fAttenStart, pProj->m_fAttenEnd,
                                             false, 0.0f);
          if (hooks.ScissorsRegions) {
            ScissorTo(pLight->GetTransformedBoundingBox());
            bScissor = true;
          }
          break;
        }
        case kRENDERPASS_PROJECTEDSHADOW: {
          EMeshEntity* pCaster = r.m_apCasters[k];
          EMeshFragEntityFacts& facts = MeshFragEntityFacts();
          ECamera* pShadowCamera = pCaster ? facts.pfnShadowCamera(pCaster) : nullptr;
          if (pShadowCamera) {
            // Gathers what the shadow shader needs from the camera the shadow was rendered with
            // and from the caster. Without such a camera the setter gets a null caster.
            EShadowCaster caster;
            caster.m_vCameraPosition = pShadowCamera->GetPosition();
            caster.m_vCameraView = pShadowCamera->GetViewVector();
            caster.m_vCameraTarget = pShadowCamera->GetLastBoundedTargetPosition();
            caster.m_dwViewportWidth = pShadowCamera->GetViewportWidth();
            caster.m_dwViewportHeight = pShadowCamera->GetViewportHeight();
            caster.m_vEntityPosition = pCaster->GetPosition();
            caster.m_bPlayer = pCaster == facts.pfnPlayer();
            caster.m_bSolidShadow = pCaster->GetEntityFlag(ENTITY_SOLID_SHADOW);
            caster.m_fShadowAlpha = facts.pfnCompoundAlpha(pCaster);
            caster.m_hShadowTexture = facts.pfnShadowTexture(pCaster);
            pPasses->SetShaderProjectedShadow(&caster, 0);
            if (hooks.ScissorsRegions) {
              const EFrustum frustum = pShadowCamera->GetViewFrustum();
              // The shadow can only fall inside its camera's frustum, so the draw is cut to the
              // box around the frustum's corners.
              ScissorTo(EBox3(frustum.m_aCorners, EFrustum::kNUM_CORNERS));
              bScissor = true;
            }
          } else {
            pPasses->SetShaderProjectedShadow(nullptr, 0);
          }
          s.abStreams[kSTREAM_TEXCOORD] = false;
          break;
        }
        case kRENDERPASS_LAYERED_FOG: {
          // The base texture is bound for blended, cut-out or animated fragments; otherwise the
          // fog is set up with no texture.
          const unsigned t =
              ((r.m_byFragmentFlags & kRENDERFRAG_BLENDED) || bBinary || HasActiveAnims()) ? r.m_ahBaseTextures[0] : 0;
          pPasses->SetShaderLayeredFog(c, t);
          break;
        }
        case kRENDERPASS_DESTALPHAGLOSS:
          // Writes the gloss map into destination alpha, which the next light pass is scaled by;
          // the white variant below puts full alpha there instead.
          pPasses->SetShaderDestAlpha(EVec4(1, 1, 1, 1), r.m_hGlossMap);
          break;
        case kRENDERPASS_DESTALPHAWHITE:
          pPasses->SetShaderDestAlpha(EVec4(1, 1, 1, 1), hWhite);
          break;
        default:
          break;
      }
      // Set during the first pass only; later passes of the fragment rely on the constants still
      // being in place.
      if (k == 0 && HasActiveAnims() && m_pModelFrag && m_pModelFrag->m_pAnimInfo)
        pPasses->m_Constants.SetHWSkinningConstants(m_pModelFrag->m_pAnimInfo->m_nPaletteSize);
    }
    int count = 0;
    // Wanted streams are packed in kind order with no gaps: if kinds 0, 2 and 4 are on, they land
    // in slots 0, 1 and 2.
    for (int kind = 0; kind < 5; ++kind) {
      if (!s.abStreams[kind]) continue;
      const int iStreamCount = count;
      s_phVB[iStreamCount] = StreamHandle(*this, kind);
      if (pRenderer) EASSERT(s_phVB[iStreamCount]);
      ++count;
    }
    // Runs after packing because it works on the finished handle array and its count.
    if (m_pModelFrag && (m_pModelFrag->m_dwFragFlags & 0x1)) setDynamicStreams(s_phVB, count);
    renderLowLevel(s_phVB, count, p, 0, 0);
    // Cleared before the next pass, which may need to cover the whole fragment.
    if (bScissor && pRenderer) pRenderer->ClearScissorsRegion();
  }
}

// Index buffer 0 means the model fragment's own indices, as a strip or a list according to the
// material. A buffer passed in is drawn as a triangle list, and a count of 0 then means three
// indices per polygon. The pass value affects only the statistics.
void EMeshFrag::renderLowLevel(uint32_t* phVB, int iStreamCount, int ePass, unsigned hIndexBuffer,
                               unsigned iIndexCount) {
  EModelFrag* m = m_pModelFrag;
  ERenderer* r = g_pCurrentRenderer;
  if (!m) return;
  const unsigned n = m->m_nPolys;
  bool bStrip = false;
  unsigned hIB = hIndexBuffer;
  unsigned count = iIndexCount;
  if (!hIndexBuffer) {
    hIB = m->m_hIndexBuffer;
    bStrip = (m->m_dwMaterialFlags & kMATERIALFLAG_TRISTRIP) != 0;
    // A strip needs two indices to start and one per triangle: 10 polygons take 12 indices as a
    // strip and 30 as a list.
    count = bStrip ? n + 2 : 3 * n;
  } else if (count == 0) {
    count = 3 * n;
  }
  if (r && hIB && iStreamCount > 0)
    r->DrawIndexedVertexBuffers(bStrip ? kVBDRAWMODE_TRIANGLESTRIP : kVBDRAWMODE_TRIANGLELIST, iStreamCount, phVB, hIB,
                                count, 0);
  // Counting happens even when the draw was skipped for lack of a renderer, an index buffer or
  // streams. Degenerate triangles are passed on for strips only.
  const unsigned tris = meshfragrules::TriangleCount(bStrip, count, bStrip ? m->m_nDegenPolys : 0);
  EMeshFragTriangleStats& st = sm_TriangleStats;
  const RENDERPASS p = (RENDERPASS)ePass;
  // The first matching group takes the triangles; a pass that fits none adds to no group.
  if (RenderPassBaseTexture(p))
    st.m_dwBaseTexture += tris;
  else if (RenderPassAdditiveLight(p))
    st.m_dwAdditiveLight += tris;
  else if (RenderPassShadows(p))
    st.m_dwShadows += tris;
  else if (RenderPassFog(p))
    st.m_dwFog += tris;
  // A second, independent split: triangles go to either skinned or other whatever the pass, so
  // these totals overlap the groups above.
  if (m->m_dwFragFlags & 0x8)
    st.m_dwSkinned += tris;
  else
    st.m_dwOther += tris;
}

// Resets and overwrites the shared render state. Since SetupPass sets neither cull nor fill mode,
// those must be set again before a normal pass list runs.
void EMeshFrag::renderWireframe() {
  using namespace meshfragexec;
  ERenderer* pRenderer = g_pCurrentRenderer;
  if (!pRenderer || !m_pModelFrag) return;
  ERenderState& rs = sg_Render.m_RenderState;
  rs.Reset();
  rs.m_eCullMode = kCULL_NONE;
  rs.m_eFillMode = kFILL_WIREFRAME;
  rs.m_bAlphaTestEnable = false;
  rs.m_fWireframeOffset = -6.0f;
  pRenderer->SetRenderState(&rs);
  SetGeomShader(GetGeomShader(false));
  if (AppRenderState()) AppRenderState()->SyncShaderDrawState();
  if (EShaderPasses* pPasses = Passes()) pPasses->SetShaderConstantColor(EVec4(1, 1, 1, 1), 0, false);
  static uint32_t s_phWireVB[6];
  int count = 0;
  s_phWireVB[count++] = StreamHandle(*this, kSTREAM_GEOM);
  // Lines need only positions, plus skin weights when the hardware deforms the fragment.
  if (HasActiveAnims() && !pRenderer->m_bSoftwareSkinning) s_phWireVB[count++] = StreamHandle(*this, kSTREAM_SKIN);
  if (m_pModelFrag->m_dwFragFlags & 0x1) setDynamicStreams(s_phWireVB, count);
  // The pass value only tells the statistics where to count; the lines are drawn in the white set
  // above.
  renderLowLevel(s_phWireVB, count, kRENDERPASS_BLACK, 0, 0);
}

// Spreads ids over 217 hues, 31 coarse steps with 7 fine ones inside each. Id 40 gives 9/31 +
// 5/217 = 68/217, about 0.31. The largest sum is 216/217, so the hue stays below 1, and ids repeat
// a colour only when they differ by a multiple of 217.
EVec4 EMeshFrag::getDebugColor() const {
  const unsigned id = (unsigned)m_id;
  const float hue = (float)(id % 31) / 31.0f + (float)(id % 7) / 217.0f;
  return ColorVectorFromHSV(hue, 0.8f, 0.5f);
}

// The same spread keyed by the base texture handle, so fragments sharing a texture share a colour.
EVec4 EMeshFrag::getDebugTextureColor() const {
  const unsigned id = GetBaseTexture();
  const float hue = (float)(id % 31) / 31.0f + (float)(id % 7) / 217.0f;
  return ColorVectorFromHSV(hue, 0.8f, 0.5f);
}

// Picks the colour SetupPass uses for highlighted fragments. The order is a priority: the
// influence, fragment and texture switches return at once, while the later ones return only if
// this fragment matches and otherwise let the next be tried. White means nothing matched.
EVec4 EMeshFrag::getDebugModeColor() {
  const EDebugHooks& hooks = meshfragexec::Switches();
  const EVec4 red(1, 0, 0, 1), green(0, 1, 0, 1), yellow(1, 1, 0, 1), black(0, 0, 0, 1), white(1, 1, 1, 1);
  const uint32_t mat = meshfragexec::Material(*this);
  EModelFrag* m = m_pModelFrag;
  if (hooks.DebugInfluences) {
    // Green marks a fragment of a skeletal mesh whose geometry shader lies in the range from
    // kVSGEOM_HWSKIN to kVSGEOM_HWBLEND, both ends included; this relies on the enum keeping those
    // values together.
    const int g = GetGeomShader(false);
    return (m_pMesh && m_pMesh->HasSkeleton() && g >= kVSGEOM_HWSKIN && g <= kVSGEOM_HWBLEND) ? green : black;
  }
  if (hooks.DebugMeshFrags) return getDebugColor();
  if (hooks.DebugMeshTextures) return getDebugTextureColor();
  if ((hooks.DebugDetailCulling && m_pOwnerEntity && m_pOwnerEntity->GetEntityFlag(ENTITY_DETAIL_CULLING)) ||
      (hooks.DebugCameraAlpha && m_pOwnerEntity && m_pOwnerEntity->GetEntityFlag(ENTITY_CAMERA_ALPHA)) ||
      (hooks.DebugSwitchLights && m && m->m_pSwitchLight))
    return red;
  // Fragments without blend shapes fall through to the later switches. Among those that have them,
  // yellow marks the ones whose blend info carries the 0x2 flag.
  if (hooks.DebugBlendShapes && m && (m->m_dwFragFlags & 0x4))
    return (m->m_pBlendInfo && (m->m_pBlendInfo->m_byBlendFlags & 0x2)) ? yellow : green;
  if ((hooks.DebugDecals && IsDecal()) || (hooks.DebugDistantGeometry && IsDistantGeometry()) ||
      (hooks.DebugTristrips && (mat & kMATERIALFLAG_TRISTRIP)) ||
      (hooks.DebugDynamicLights && (m_dwFlags & (kMESHFRAGFLAG_DYNAMIC_LIGHTS | kMESHFRAGFLAG_PROJECTED_LIGHT))) ||
      (hooks.DebugShadowReceivers && (m_dwFlags & kMESHFRAGFLAG_SHADOW_RECEIVER)))
    return red;
  return white;
}

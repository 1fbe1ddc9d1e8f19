// The blit family of the application: a source texture drawn through a blit
// shader over a rectangle of a target; the depth pre-pass and the screen
// distortion built on them.
#include <cmath>
#include <cstring>

#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/GameShaderPasses.h"
#include "Game/GameShaders.h"
#include "Game/ShaderConstants.h"
#include "TWGraphics/Rect.h"
#include "TWGraphics/Renderer.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/Sprite.h"

namespace gameblits {

// The same bit pattern as -1, so an int target of -1 and an unsigned texture handle can both mean
// the screen once they are cast to uint32_t.
const uint32_t kSCREEN = 0xFFFFFFFFu;

// The passes when the blit shaders can be used on the current renderer.
EShaderPasses* Passes(GameApp& app) {
  // The passes are handed out only while this application's renderer is also the current one.
  // Callers treat null as "no shader blits" and either draw nothing or, in BlitTexture, fall back
  // to sprites.
  if (!app.m_pShaderPasses || !app.m_pGameShaders || app.m_pRenderer != g_pCurrentRenderer) return nullptr;
  // One pixel shader stands in for the whole set: if Color1Tex is missing, the blits count as
  // unavailable.
  if (!app.m_pGameShaders->GetPixelShader(kGPS_Color1Tex)) return nullptr;
  return app.m_pShaderPasses;
}

// Gives a size in pixels as floats, ready for the shader passes. Handle 0 is measured like kSCREEN
// and yields the display size, so a caller for whom 0 means "no target" has to reject it first, as
// the blits below do.
EVec2 TextureSize(ERenderer* r, uint32_t h) {
  unsigned w = 0, hgt = 0;
  if (h == kSCREEN || h == 0)
    return EVec2((float)r->GetDisplayWidth(), (float)r->GetDisplayHeight());
  r->GetTextureDimensions(h, w, hgt);
  return EVec2((float)w, (float)hgt);
}

// The common first steps: render state, target, scissor; returns the
// target's size.
EVec2 Begin(GameApp& app, int iTarget, int eBlendMode, const ERect* pScissor, int eFace = kCUBEMAP_POSITIVE_X) {
  // Depth test, depth writes and culling are off, so a blit covers its rectangle whatever was
  // drawn before and leaves the depth values alone. The scissor is set after the target, and the
  // returned size is what the callers use to place the rectangle.
  ERenderer* r = app.m_pRenderer;
  ERenderState state;
  state.Reset();
  state.m_eCullMode = kCULL_NONE;
  state.m_bZEnable = false;
  state.m_bZWriteEnable = false;
  state.m_eBlendMode = (BLENDMODE)eBlendMode;
  // With the alpha test off, a decal blit copies texels of low alpha as well instead of dropping
  // them.
  if (eBlendMode == kBLENDMODE_DECAL) state.m_bAlphaTestEnable = false;
  r->SetRenderState(&state);
  // The screen is reached by restoring the default target. A texture is bound without a depth
  // surface, and eFace matters only for cube maps.
  if ((uint32_t)iTarget == kSCREEN)
    r->RestoreRenderTarget();
  else
    r->SetRenderTarget((uint32_t)iTarget, 0, (CUBEMAPFACE)eFace);
  if (pScissor && app.m_DebugHooks.ScissorsRegions) r->SetScissorsRegion(*pScissor, true);
  return TextureSize(r, (uint32_t)iTarget);
}

void End(GameApp& app, const ERect* pScissor) {
  // Tests the same condition as Begin, so the scissor is cleared exactly when it was set. The
  // render target is not restored here: after a blit into a texture, that texture stays bound
  // until someone changes the target.
  if (pScissor && app.m_DebugHooks.ScissorsRegions) app.m_pRenderer->ClearScissorsRegion();
}

// The rectangle of a blit: at the offset, the target size times the scale.
void Rect(const EVec2& target, const EVec2* pOffset, const EVec2* pScale, EVec2& size, EVec2& pos) {
  // The offset is in target pixels and is not scaled. For a 640 x 480 target, a scale of (0.5,
  // 0.5) and an offset of (100, 50) give a size of 320 x 240 at (100, 50). Null pointers mean full
  // size at the origin.
  const EVec2 scale = pScale ? *pScale : EVec2(1.0f, 1.0f);
  size = EVec2(target.x * scale.x, target.y * scale.y);
  pos = pOffset ? *pOffset : EVec2(0.0f, 0.0f);
}

// The screen-only sprite blit of renderers without the blit shaders.
void SpriteBlit(GameApp& app, uint32_t hTexture, int eBlendMode, const EVec2* pOffset, const EVec2* pScale,
                const EVec4* pColour) {
  // Builds a six-vertex buffer for this one draw and deletes it on each way out after its
  // creation, so nothing is kept between calls. A failed creation or lock draws nothing.
  ERenderer* r = app.m_pRenderer;
  uint32_t hVB = r->CreateVertexBuffer(kVBFORMAT_POSITION_COLOR_TEXCOORD0, 6, kVBFLAG_DYNAMIC, "blitTexture");
  if (!hVB) return;
  struct BlitVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  const EVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
  const EVec4& c = pColour ? *pColour : white;
  // Maps 0..1 to 0..255 with rounding and clamps what lies outside, so a bright colour cannot
  // spill into the next byte when packed: 0.5 gives 128, 1.7 gives 255.
  auto channel = [](float f) { return (uint32_t)(f <= 0.0f ? 0 : f >= 1.0f ? 255 : (int)(f * 255.0f + 0.5f)); };
  // Alpha goes into the top byte, then red, green and blue; plain white becomes 0xFFFFFFFF.
  const uint32_t colour = channel(c.w) << 24 | channel(c.x) << 16 | channel(c.y) << 8 | channel(c.z);
  // The 640 x 480 sprite space covers the target; the scale sizes the quad.
  const float w = 640.0f, h = 480.0f;
  // Two triangles share the diagonal from the top right to the bottom left corner. Culling is off
  // below, so their winding does not matter.
  const BlitVertex quad[6] = {{0, 0, 0, colour, 0, 0}, {w, 0, 0, colour, 1, 0}, {0, h, 0, colour, 0, 1},
                              {w, 0, 0, colour, 1, 0}, {w, h, 0, colour, 1, 1}, {0, h, 0, colour, 0, 1}};
  void* p = r->LockVertexBuffer(hVB, 6, 0, 0);
  if (!p) {
    r->DeleteVertexBuffer(hVB);
    return;
  }
  memcpy(p, quad, sizeof(quad));
  r->UnlockVertexBuffer(hVB);
  ERenderState state;
  state.Reset();
  state.m_eCullMode = kCULL_NONE;
  state.m_bZEnable = false;
  state.m_bZWriteEnable = false;
  state.m_eBlendMode = (BLENDMODE)eBlendMode;
  r->SetRenderState(&state);
  // Scale and offset go to the shader and are not baked into the vertices, which is why the quad
  // above is the same for each call.
  GameApp::SetShaderSpriteBlit(pScale ? *pScale : EVec2(1.0f, 1.0f), pOffset ? *pOffset : EVec2(0.0f, 0.0f),
                               EVec2(640.0f, 480.0f));
  ETextureStageState stage;
  // Clamping keeps filtering at the border from mixing in texels of the opposite edge.
  stage.m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  stage.m_hTexture = hTexture;
  r->SetTextureStages(&stage, 1);
  r->DrawUnindexedVertexBuffers(kVBDRAWMODE_TRIANGLELIST, 1, &hVB, 6, 0);
  r->DeleteVertexBuffer(hVB);
}

// Null when there is no scene manager or no current scene; callers have to test it.
ESceneSettings* Settings(GameApp& app) {
  EScene* pScene = app.GetSceneManager() ? app.GetSceneManager()->GetCurrentScene() : nullptr;
  return pScene ? &pScene->GetSettings() : nullptr;
}

}  // namespace gameblits

void GameApp::BlitTexture(uint32_t hTexture, int iTarget, int eBlendMode, const EVec2* pOffset, const EVec2* pScale,
                          const EVec4* pColour, float fAlphaScale, const ERect* pScissor, bool bTexTransform) {
  ERenderer* r = m_pRenderer;
  // Target 0 means no texture, so it is refused here, before TextureSize would take it for the
  // screen.
  if (!r || !iTarget) return;
  EShaderPasses* p = gameblits::Passes(*this);
  if (!p) {
    // The fallback can draw to the screen only; any other target is left untouched. Alpha scale,
    // scissor and texture transform do not reach it.
    if (iTarget == -1) gameblits::SpriteBlit(*this, hTexture, eBlendMode, pOffset, pScale, pColour);
    return;
  }
  const EVec2 target = gameblits::Begin(*this, iTarget, eBlendMode, pScissor);
  EVec2 size, pos;
  gameblits::Rect(target, pOffset, pScale, size, pos);
  // The scale and translation members are copied into the draw state before the pass is set up
  // with bTexTransform.
  if (bTexTransform && m_pShaderDrawState) {
    m_pShaderDrawState->m_vTexCoordScale = m_vTexCoordScale;
    m_pShaderDrawState->m_vTexCoordTrans = m_vTexCoordTrans;
  }
  const EVec4 colour = pColour ? *pColour : EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  p->SetShaderTextureBlit(hTexture, EVec2(0, 0), size, pos, target, colour, fAlphaScale, false, bTexTransform);
  // This has to follow SetShaderTextureBlit: the last setting of stage 0 counts, and it is the one
  // that must wrap.
  if (bTexTransform) {
    // The transformed coordinates repeat the texture.
    ETextureStageState stage;
    stage.m_hTexture = hTexture;
    stage.m_eAddressMode = kTEXTUREADDRESS_WRAP;
    r->SetTextureStages(&stage, 1);
  }
  RenderUnitScreenTri();
  gameblits::End(*this, pScissor);
}

void GameApp::BlitTextureFiltered(uint32_t hTexture, int iTarget, int eBlendMode, unsigned eFilter,
                                  const EVec2* pOffset, const EVec2* pScale, const EVec4* pColour,
                                  const ERect* pScissor) {
  // Runs the same steps as BlitTexture, but without a sprite fallback: when the passes are
  // unavailable, nothing is drawn.
  EShaderPasses* p = m_pRenderer && iTarget ? gameblits::Passes(*this) : nullptr;
  if (!p) return;
  const EVec2 target = gameblits::Begin(*this, iTarget, eBlendMode, pScissor);
  EVec2 size, pos;
  gameblits::Rect(target, pOffset, pScale, size, pos);
  const EVec4 colour = pColour ? *pColour : EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  // The filter pass also gets the size of the source, which may differ from the target's. A source
  // of kSCREEN is measured as the display.
  p->SetShaderFilterBlit(hTexture, gameblits::TextureSize(m_pRenderer, hTexture), size, pos, target,
                         (FILTERTYPE)eFilter, colour);
  RenderUnitScreenTri();
  gameblits::End(*this, pScissor);
}

void GameApp::BlitTextureAveraged(const unsigned ahTextures[4], int iTarget, int eBlendMode, const EVec4* pColour) {
  // Draws four textures at once over the whole target. There is no scissor, so Begin needs no
  // matching End.
  EShaderPasses* p = m_pRenderer && iTarget ? gameblits::Passes(*this) : nullptr;
  if (!p) return;
  const EVec2 target = gameblits::Begin(*this, iTarget, eBlendMode, nullptr);
  p->SetShaderAveragedBlit(ahTextures, target, EVec2(0, 0), target, pColour ? *pColour : EVec4(1, 1, 1, 1));
  RenderUnitScreenTri();
}

void GameApp::BlitTextureAlphaMasked(uint32_t hTexture, int iTarget, uint32_t hMask, int eBlendMode,
                                     const EVec4* pColour) {
  EShaderPasses* p = m_pRenderer && iTarget ? gameblits::Passes(*this) : nullptr;
  if (!p) return;
  const EVec2 target = gameblits::Begin(*this, iTarget, eBlendMode, nullptr);
  // Source and mask both span the full target, from the origin at target size.
  p->SetShaderAlphaCombineBlit(hTexture, hMask, EVec2(0, 0), target, EVec2(0, 0), target,
                               pColour ? *pColour : EVec4(1, 1, 1, 1), false, nullptr);
  RenderUnitScreenTri();
}

void GameApp::BlitTextureDistorted(uint32_t hTexture, int iTarget, int eBlendMode, uint32_t hDistortion,
                                   const EVec2& scroll, float fStrength, const ERect* pScissor) {
  // Covers the whole target, limited only by the scissor. The scroll and strength go to the pass
  // unchanged, so keeping the scroll in range is up to the caller.
  EShaderPasses* p = m_pRenderer && iTarget ? gameblits::Passes(*this) : nullptr;
  if (!p) return;
  const EVec2 target = gameblits::Begin(*this, iTarget, eBlendMode, pScissor);
  p->SetShaderDistortionBlit(hTexture, hDistortion, EVec2(0, 0), target, EVec2(0, 0), EVec2(0, 0), target, scroll,
                             fStrength);
  RenderUnitScreenTri();
  gameblits::End(*this, pScissor);
}

void GameApp::BlitTextureCubemap(uint32_t hTexture, uint32_t hCubemap, int eFace) {
  EShaderPasses* p = m_pRenderer && hCubemap ? gameblits::Passes(*this) : nullptr;
  if (!p) return;
  // The target size is that of the cube map, so the source is stretched over the complete face.
  // The face is chosen in Begin, and it stays bound as render target on return.
  const EVec2 target = gameblits::Begin(*this, (int)hCubemap, kBLENDMODE_DECAL, nullptr, eFace);
  p->SetShaderTextureBlit(hTexture, EVec2(0, 0), target, EVec2(0, 0), target, EVec4(1, 1, 1, 1), 0.0f, false, false);
  RenderUnitScreenTri();
}

void GameApp::CreateDownsampledZBuffer() {
  ERenderer* r = m_pRenderer;
  // Without the small screen image there is nothing to draw into, and the frame goes on without
  // this pre-pass.
  if (!r || !m_ahScreenImage[0][0]) return;
  r->SetRenderTarget(m_ahScreenImage[0][0], m_ahScreenDepth[0], kCUBEMAP_POSITIVE_X);
  r->ClearRenderTarget(EVec4(0, 0, 0, 0), false, true, true, 1.0f);
  // Splines and patches are drawn even when there is no mesh manager; only the mesh fragments
  // depend on it.
  RenderSplinesAndPatches();
  if (m_pMeshFragManager) {
    m_pMeshFragManager->DrawAllZBufferOnly(kRENDERDOMAIN_SCENE);
    m_pMeshFragManager->DrawAllZBufferOnly(kRENDERDOMAIN_SKYBOX);
  }
  // Leaves the domain at the scene after the skybox pass, so later drawing does not start out in
  // the skybox domain.
  m_eRenderDomain = kRENDERDOMAIN_SCENE;
  r->RestoreRenderTarget();
}

void GameApp::ApplyDistortionToScreen(unsigned dwFlags, float fStrength, const EVec3& colour, const ERect* pScissor) {
  ERenderer* r = m_pRenderer;
  ESceneSettings* pSettings = gameblits::Settings(*this);
  // The distortion texture is required even with flag 4, which then reads another image.
  if (!r || !pSettings || !pSettings->m_hDistortionTexture) return;
  const unsigned hImage = m_ahScreenImage[1][0];
  const double t = m_dSimElapsedTime;
  // The pattern repeats every 30 seconds in x and every 10 in y. At t = 36 the scroll is (0.2,
  // 0.6). The remainder is taken in double, so a long running time loses no precision before the
  // cast to float.
  EVec2 scroll((float)fmod(t / 30.0, 1.0), (float)fmod(t / 10.0, 1.0));
  uint32_t hSource = pSettings->m_hDistortionTexture;
  // Flag 4 distorts by the image in m_ahScreenImage[0][0]. The scroll is dropped, so that image is
  // read without moving.
  if (dwFlags & 4) {
    hSource = m_ahScreenImage[0][0];
    scroll = EVec2(0.0f, 0.0f);
  }
  // The work takes two steps: the screen goes into hImage, distorted or plain, and hImage is then
  // drawn back through the filter. In the debug mode the distortion texture itself takes the place
  // of the picture.
  if (m_DebugHooks.ShowDistortion && r->DeviceGetPixelShaderSupport()) {
    if (m_DebugHooks.DebugDistortion)
      BlitTexture(pSettings->m_hDistortionTexture, (int)hImage, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f,
                  nullptr, false);
    else
      BlitTextureDistorted(gameblits::kSCREEN, (int)hImage, kBLENDMODE_DECAL, hSource, scroll, fStrength, nullptr);
  } else {
    // Filter 0 with a white colour counts as no change, so both the copy and the draw back are
    // saved.
    if (pSettings->m_iDistortionFilter == 0 && colour.x == 1.0f && colour.y == 1.0f && colour.z == 1.0f) return;
    BlitTexture(gameblits::kSCREEN, (int)hImage, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
  }
  // The blits left hImage bound as the target. It has to be released before the final pass can
  // read it as a source.
  r->RestoreRenderTarget();
  EShaderPasses* p = gameblits::Passes(*this);
  if (!p) return;
  ERenderState state;
  state.Reset();
  state.m_eCullMode = kCULL_NONE;
  state.m_bZEnable = false;
  state.m_bZWriteEnable = false;
  // Without the full-screen setting or flag 8, only pixels whose stencil value differs from 0 are
  // redrawn, so the effect stays within the area marked in the stencil.
  if (!pSettings->m_bDistortionFullScreen && !(dwFlags & 8)) {
    state.m_eStencilMode = kSTENCILMODE_NOTEQUAL;
    state.m_byStencilRef = 0;
  }
  r->SetRenderState(&state);
  // Only the final draw is clipped; the copy into hImage was made without a scissor, so the filter
  // also finds valid texels just outside the rectangle.
  const bool bScissor = pScissor && m_DebugHooks.ScissorsRegions;
  if (bScissor) r->SetScissorsRegion(*pScissor, true);
  const EVec2 screen = gameblits::TextureSize(r, gameblits::kSCREEN);
  p->SetShaderFilterBlit(hImage, gameblits::TextureSize(r, hImage), screen, EVec2(0, 0), screen,
                         (FILTERTYPE)pSettings->m_iDistortionFilter, EVec4(colour.x, colour.y, colour.z, 1.0f));
  RenderUnitScreenTri();
  if (bScissor) r->ClearScissorsRegion();
}

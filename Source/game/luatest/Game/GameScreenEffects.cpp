// Full-screen effects of the scene pass: glare, auras, the psychedelic
// overlay, motion blur, the clairvoyance cloud and tint, night vision; and
// the texture blits they draw with.
#include <cmath>

#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/GameScreenBlits.h"
#include "Game/GameShaderPasses.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Rect.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Matrix.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

// ---------------------------------------------------------------------------
// Blits.

namespace screenblit {

namespace {
// Borrowed, not owned: whoever sets a list must reset this to null before the list goes away.
EArray<Record>* s_pLog = nullptr;

// Null arguments are stored as the defaults they stand for, so a record of a null scale and one of
// an explicit (1, 1) are equal. The scissor and the texture transform are not recorded.
void Log(unsigned hSource, int iTarget, int eBlend, int eFilter, const EVec2* pOffset, const EVec2* pScale,
         const EVec4* pColour, float fAlphaScale) {
  if (!s_pLog) return;
  Record rec;
  rec.source = hSource;
  rec.target = iTarget;
  rec.blend = eBlend;
  rec.filter = eFilter;
  rec.offset = pOffset ? *pOffset : EVec2(0.0f, 0.0f);
  rec.scale = pScale ? *pScale : EVec2(1.0f, 1.0f);
  rec.colour = pColour ? *pColour : EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  rec.alphaScale = fAlphaScale;
  s_pLog->AddData(rec);
}
}  // namespace

void SetLog(EArray<Record>* pLog) { s_pLog = pLog; }

// The effects' blits go through the application's blit family; the log
// lets the suites check the sequences they draw.
void Blit(GameApp& app, unsigned hSource, int iTarget, int eBlend, const EVec2* pOffset, const EVec2* pScale,
          const EVec4* pColour, float fAlphaScale, const ERect* pScissor, bool bTexTransform) {
  Log(hSource, iTarget, eBlend, -1, pOffset, pScale, pColour, fAlphaScale);
  app.BlitTexture(hSource, iTarget, eBlend, pOffset, pScale, pColour, fAlphaScale, pScissor, bTexTransform);
}

void Filtered(GameApp& app, unsigned hSource, int iTarget, int eBlend, int eFilter, const EVec2* pOffset,
              const EVec2* pScale, const EVec4* pColour, const ERect* pScissor) {
  Log(hSource, iTarget, eBlend, eFilter, pOffset, pScale, pColour, 0.0f);
  app.BlitTextureFiltered(hSource, iTarget, eBlend, (unsigned)eFilter, pOffset, pScale, pColour, pScissor);
}

void AlphaMasked(GameApp& app, unsigned hSource, int iTarget, unsigned hMask, int eBlend, const EVec4* pColour) {
  // The mask is not part of the record, so in the log this looks like a plain blit with filter -1.
  Log(hSource, iTarget, eBlend, -1, nullptr, nullptr, pColour, 0.0f);
  app.BlitTextureAlphaMasked(hSource, iTarget, hMask, eBlend, pColour);
}

void Cubemap(GameApp& app, unsigned hSource, unsigned hCube, CUBEMAPFACE face) {
  // The target recorded is the cube map's handle; the face is left out, so blits to different
  // faces of one cube map give equal records.
  Log(hSource, (int)hCube, kBLENDMODE_DECAL, -1, nullptr, nullptr, nullptr, 0.0f);
  app.BlitTextureCubemap(hSource, hCube, (int)face);
}

}  // namespace screenblit

// ---------------------------------------------------------------------------
// Glare.

void screeneffects::BlitSunRays(GameApp& app, unsigned hSource, unsigned hTarget, const EVec2& c, float fIntensity) {
  for (int d = 0; d < 30; ++d) {
    const float e = 1.0f + 0.35f * (float)d;
    const float w = (float)(30 - d) / 30.0f;
    // The offset keeps the centre fixed while the copy grows: with c.x = 100 and e = 1.35 it is
    // -35, and 100 x 1.35 - 35 is 100 again. The sizes run from 1 to 11.15.
    const EVec2 offset(c.x - c.x * e, c.y - c.y * e), scale(e, e);
    // The weights w fall from 1 to 1/30 and add up to 15.5, so after the division by 30 all the
    // copies together add about 0.52 of the intensity.
    screenblit::Blit(app, hSource, (int)hTarget, kBLENDMODE_ADD_ALPHA, &offset, &scale, nullptr, fIntensity * w / 30.0f,
                     nullptr, false);
  }
}

// Gathers the glare sources in the full-size image, first the sun with its rays, then glowing
// meshes and decals, and blurs the result into m_hGlareTexture for renderGlareToScreen. It
// overwrites screen images [0][0], [1][0] and [1][1], so nothing still needed may be kept there.
void GameApp::renderGlareToTexture() {
  ERenderer* r = m_pRenderer;
  ECamera* pCurrent = GetCurrentCamera();
  SetRenderCamera(pCurrent);
  r->SetRenderTarget(m_ahScreenImage[0][0], m_ahScreenDepth[0], kCUBEMAP_POSITIVE_X);
  r->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, false, false, 1.0f);
  if (m_pMeshFragManager) m_pMeshFragManager->ClearInlineEntityFlags();
  const unsigned hHalf = m_ahScreenImage[1][0];
  if (m_pGlareSunFrag && pCurrent) {
    // The sun belongs to the sky, so its domain is switched for this one draw. Afterwards it is
    // set to the scene domain, whatever it was before.
    m_eRenderDomain = kRENDERDOMAIN_SKYBOX;
    m_pGlareSunFrag->Render();
    m_eRenderDomain = kRENDERDOMAIN_SCENE;
    // Sky fragments are placed relative to the camera.
    EBox3 box = m_pGlareSunFrag->GetTransformedBoundingBox();
    const EVec3 centre = (box.vMin + box.vMax) * 0.5f + pCurrent->GetPosition();
    const EVec3 screen = pCurrent->WorldCoordsToScreen(centre, false);
    // Halved to suit the rays' target, which is 320 x 240: a screen position of (320, 240) becomes
    // (160, 120), the middle of that target.
    const EVec2 c(screen.x * 0.5f, screen.y * 0.5f);
    r->SetRenderTarget(hHalf, 0, kCUBEMAP_POSITIVE_X);
    // The rays are added to what the target holds, so it has to start black.
    r->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, false, false, 1.0f);
    const float intensity = m_pGlareSunFrag->GetGlareIntensity();
    screeneffects::BlitSunRays(*this, m_ahScreenImage[0][0], hHalf, c, intensity);
    // Replaces the sharp sun in the full-size image by its rays, before any mesh glare is drawn
    // there.
    screenblit::Blit(*this, hHalf, (int)m_ahScreenImage[0][0], kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f,
                     nullptr, false);
    // The rays were drawn to other targets; the mesh and decal glare below needs the full-size
    // image and its depth buffer bound again.
    r->SetRenderTarget(m_ahScreenImage[0][0], m_ahScreenDepth[0], kCUBEMAP_POSITIVE_X);
  }
  if (m_bGlareMeshFrags && m_pMeshFragManager) {
    m_pMeshFragManager->DrawAllGlare(kRENDERDOMAIN_SKYBOX, kGLAREMODE_GLARE);
    m_pMeshFragManager->DrawAllGlare(kRENDERDOMAIN_SCENE, kGLAREMODE_GLARE);
  }
  if (m_bGlowingDecals) RenderGlareDecals();
  // Blur into the glare texture through the two half-size buffers.
  const unsigned hOther = m_ahScreenImage[1][1];
  screenblit::Filtered(*this, m_ahScreenImage[0][0], (int)hHalf, kBLENDMODE_DECAL, kFILTERTYPE_BOX_9, nullptr,
                       nullptr, nullptr, nullptr);
  const int nBlurs = MeshFragSceneSettings().m_iNumGlowBlurs;
  // Counts from 1 because the copy above is the first blur: a setting of 3 runs two more rounds,
  // and 1 or less runs none. Each round goes to the other buffer and back, as a texture is not
  // read and written in one blit, so the result always ends in hHalf.
  for (int i = 1; i < nBlurs; ++i) {
    screenblit::Filtered(*this, hHalf, (int)hOther, kBLENDMODE_DECAL, kFILTERTYPE_BOX_16, nullptr, nullptr, nullptr,
                         nullptr);
    screenblit::Filtered(*this, hOther, (int)hHalf, kBLENDMODE_DECAL, kFILTERTYPE_BOX_9, nullptr, nullptr, nullptr,
                         nullptr);
  }
  screenblit::Filtered(*this, hHalf, (int)m_hGlareTexture, kBLENDMODE_DECAL, kFILTERTYPE_BOX_16, nullptr, nullptr,
                       nullptr, nullptr);
  r->RestoreRenderTarget();
}

void GameApp::renderGlareToScreen(const EVec2* pOffset, const EVec2* pScale) {
  // With the debug hook on, the screen is cleared first so that the glare shows by itself.
  if (m_DebugHooks.DebugGlare) {
    m_pRenderer->RestoreRenderTarget();
    m_pRenderer->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, false, false, 1.0f);
  }
  screenblit::Filtered(*this, m_hGlareTexture, -1, kBLENDMODE_ADD_ALPHA, kFILTERTYPE_BOX_9, pOffset, pScale, nullptr,
                       nullptr);
}

// ---------------------------------------------------------------------------
// Auras.

float screeneffects::AuraAlpha(float fAlpha, float fCompound) {
  const float a = fAlpha * fCompound;
  return a >= 0.99f ? 1.0f : a;
}

// The auras share the stencil buffer and the screen images, so each entity is finished, stencil
// clear included, before the next one starts.
void GameApp::renderAurasToScreen() {
  for (POSITION pos = m_lAuraEntities.GetHeadPosition(); pos;) {
    EMeshEntity* pEntity = m_lAuraEntities.GetNext(pos);
    if (pEntity && !pEntity->GetEntityFlag(ENTITY_NO_TARGET_AURA)) renderAuraToScreen(pEntity);
  }
}

// Draws a glow around the entity but not over it. The silhouette goes into the stencil, a white
// shape of the entity is drawn off screen and blurred, and the blurred shape is then added to the
// screen in the aura's colour where the stencil is still 0.
void GameApp::renderAuraToScreen(EMeshEntity* pEntity) {
  ERenderer* r = m_pRenderer;
  ECamera* pCamera = GetRenderCamera();
  if (!pEntity || !pCamera || !m_pMeshFragManager) return;
  EVec4 colour = pEntity->GetAuraColor();
  colour.w = screeneffects::AuraAlpha(colour.w, pEntity->GetCompoundAlpha());
  // Mark the silhouette (and the player when in front of it).
  const EBox3 box = pEntity->GetTransformedBoundingBox();
  const EVec3 centre = (box.vMin + box.vMax) * 0.5f;
  m_pMeshFragManager->DrawMeshEntityStencilOnly(pEntity, kSTENCILONLYMODE_SILHOUETTE, true);
  const EBox3 player = GetPlayerBox();
  const EVec3 playerCentre = (player.vMin + player.vMax) * 0.5f;
  EMeshEntity* pPlayer = dynamic_cast<EMeshEntity*>(GetPlayer());
  // A player nearer to the camera than the entity is marked as well, so that the glow does not
  // shine over them. Nearness is judged by the centres of the bounding boxes. The cast gives null
  // when there is no player mesh, which skips this.
  if (pPlayer && pPlayer != pEntity &&
      (playerCentre - pCamera->GetPosition()).Length() < (centre - pCamera->GetPosition()).Length())
    m_pMeshFragManager->DrawMeshEntityStencilOnly(pPlayer, kSTENCILONLYMODE_VISIBLE, false);
  ERect rect = pCamera->CalculateScreenRect(box);
  // The 24-pixel margin gives the blur room to spread beyond the entity's outline.
  rect.left -= 24;
  rect.top -= 24;
  rect.right += 24;
  rect.bottom += 24;
  r->SetRenderTarget(m_ahScreenImage[0][0], m_ahScreenDepth[0], kCUBEMAP_POSITIVE_X);
  // White with alpha 0, while the entity is drawn white with alpha 1: the shape is held in the
  // alpha alone, so the blur softens the edge without mixing in a darker colour.
  RenderColorClear(EVec4(1.0f, 1.0f, 1.0f, 0.0f), &rect);
  m_pMeshFragManager->DrawMeshEntityConstantColor(pEntity, EVec4(1.0f, 1.0f, 1.0f, 1.0f),
                                                  kCONSTANTCOLORMODE_DEPTH_BIAS, true);
  // Takes display pixels to the 320 x 240 images: on a display 1280 wide the factor is 0.25, and a
  // left edge of 400 becomes 100.
  const float sx = 320.0f / (float)r->GetDisplayWidth(), sy = 240.0f / (float)r->GetDisplayHeight();
  ERect half;
  half.left = (int)((float)rect.left * sx);
  half.right = (int)((float)rect.right * sx);
  half.top = (int)((float)rect.top * sy);
  half.bottom = (int)((float)rect.bottom * sy);
  const unsigned h0 = m_ahScreenImage[1][0], h1 = m_ahScreenImage[1][1];
  screenblit::Filtered(*this, m_ahScreenImage[0][0], (int)h0, kBLENDMODE_DECAL, kFILTERTYPE_BOX_16, nullptr, nullptr,
                       nullptr, &half);
  // Each round ends in h0, the image drawn to the screen below. With the copy above that makes
  // seven filter passes, all kept within the entity's rectangle.
  for (int i = 0; i < 3; ++i) {
    screenblit::Filtered(*this, h0, (int)h1, kBLENDMODE_DECAL, kFILTERTYPE_BOX_16, nullptr, nullptr, nullptr, &half);
    screenblit::Filtered(*this, h1, (int)h0, kBLENDMODE_DECAL, kFILTERTYPE_BOX_9, nullptr, nullptr, nullptr, &half);
  }
  r->RestoreRenderTarget();
  if (m_DebugHooks.DebugAuras) r->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, false, false, 1.0f);
  ERect inner = rect;
  // Drawing stays 16 pixels inside the area that was cleared and blurred, as beyond it the images
  // hold leftovers of other passes. Of the margin of 24, 8 pixels remain around the entity.
  inner.left += 16;
  inner.top += 16;
  inner.right -= 16;
  inner.bottom -= 16;
  r->SetScissorsRegion(inner, true);
  ERenderState state;
  state.Reset();
  state.m_eCullMode = kCULL_NONE;
  state.m_eBlendMode = kBLENDMODE_ADD_ALPHA;
  state.m_bZEnable = false;
  state.m_bZWriteEnable = false;
  state.m_bAlphaTestEnable = false;
  // Passes only where the stencil is 0, which leaves out the marked silhouette and the player in
  // front.
  state.m_eStencilMode = kSTENCILMODE_EQUAL;
  state.m_byStencilRef = 0;
  r->SetRenderState(&state);
  const EVec2 screen((float)r->GetDisplayWidth(), (float)r->GetDisplayHeight());
  if (m_pShaderPasses) {
    SyncShaderDrawState();
    // The image is mapped over the whole display although the scissor lets only the inner
    // rectangle through; that keeps the glow lined up with the entity.
    m_pShaderPasses->SetShaderTextureBlit(h0, EVec2(0.0f, 0.0f), screen, EVec2(0.0f, 0.0f), screen, colour, 0.0f,
                                          false, false);
    RenderUnitScreenTri();
  }
  r->ClearScissorsRegion();
  // Wipes the marks so that the next aura finds zeros; the same rectangle that was tested is
  // cleared.
  RenderStencilClear(&inner);
}

// ---------------------------------------------------------------------------
// The psychedelic overlay.

void GameApp::requestRenderPsychedelic() {
  if (!m_pSpriteManager || !m_pGameTextureManager) return;
  const float alpha = MeshFragSceneSettings().m_fPsychedelicAlpha;
  const EVec4 base(0.0f, 0.0f, 0.0f, 150.0f / 255.0f * alpha);
  const EVec4 layers[3] = {EVec4(23.0f / 255.0f, 93.0f / 255.0f, 75.0f / 255.0f, 127.0f / 255.0f * alpha),
                           EVec4(132.0f / 255.0f, 162.0f / 255.0f, 52.0f / 255.0f, 127.0f / 255.0f * alpha),
                           EVec4(81.0f / 255.0f, 178.0f / 255.0f, 131.0f / 255.0f, 127.0f / 255.0f * alpha)};
  const HTEXTURE hTexture =
      m_idPsychedelicTexture ? m_pGameTextureManager->GetTextureHandle(m_idPsychedelicTexture) : 0;
  // Without the pattern's texture nothing is queued, not even the dark sheet.
  if (!hTexture) return;
  unsigned w = 0, h = 0;
  m_pRenderer->GetTextureDimensions(hTexture, w, h);
  const EVec2 centre((float)m_pRenderer->GetDisplayWidth() * 0.5f, (float)m_pRenderer->GetDisplayHeight() * 0.5f);
  const EVec2 halfSize((float)w * 0.5f, (float)h * 0.5f);
  const float t = (float)GetSimElapsedTime();
  // Angles in degrees: the size pulses once in 3.6 seconds and the pattern turns once in 6. The
  // wrap keeps them small however long the simulation runs.
  const float a1 = fmodf(100.0f * t, 360.0f), a2 = fmodf(60.0f * t, 360.0f);
  const EVec2 origin(0.0f, 0.0f), full(640.0f, 480.0f);
  m_pSpriteManager->AddSprite(m_hBlackTexture, 0.0f, 0.0f, 0, cg_TexFrameFlipY, &base, &origin, &full, 0.0f);
  for (int k = 1; k <= 3; ++k) {
    // The scale swings between 1.1 and 1.7. The layers are a third of a cycle apart, so that while
    // one is at its largest the other two are at 1.25.
    const float s = 1.4f + (1.7f - 1.4f) * Sine(a1 + 120.0f * (float)(k - 1));
    const EVec2 scale(1.3f * s, s);
    m_pSpriteManager->AddSprite(hTexture, centre.x - halfSize.x, centre.y - halfSize.y, (unsigned)(k + 1),
                                cg_TexFrameDefault, &layers[k - 1], &halfSize, &scale,
                                NormalizeAngle(a2 + 120.0f * (float)(k - 1)));
  }
}

void GameApp::renderPsychedelicToScreen() {
  if (!m_pSpriteManager) return;
  const int mode = m_iRenderMode;
  // The value of kRENDERMODE_SPRITE_OVERLAYS. The former mode is put back at the end, so the pass
  // around this one carries on unchanged.
  m_iRenderMode = 4;
  m_pSpriteManager->PreprocessAll();
  m_pSpriteManager->DrawAll();
  m_pSpriteManager->ResetFrame();
  m_iRenderMode = mode;
}

// ---------------------------------------------------------------------------
// Motion blur: the accumulator takes weighted copies of each frame.

void GameApp::renderMotionBlurToTexture() {
  ESceneSettings& scene = MeshFragSceneSettings();
  const unsigned hAcc = m_hMotionBlurTexture, hFrame = m_ahScreenImage[1][0];
  screenblit::Blit(*this, HTEXTURE_BACKBUFFER, (int)hFrame, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f,
                   nullptr, false);
  const float wa = scene.m_fMotionBlurInputOffsetX, wc = scene.m_fMotionBlurInputOffsetY;
  const float z = scene.m_fMotionBlurScale;
  // Keeps a 160 x 120 picture centred while it is scaled: a scale of 1.1 adds 16 by 12 pixels, and
  // the offset is (-8, -6).
  const EVec2 offset((z - 1.0f) * 160.0f * -0.5f, (z - 1.0f) * 120.0f * -0.5f), scale(z, z);
  // One round is always run; a negative number of extra passes counts as none.
  const int rounds = (scene.m_iMotionBlurExtraPasses > 0 ? scene.m_iMotionBlurExtraPasses : 0) + 1;
  for (int round = 0; round < rounds; ++round) {
    float wi = scene.m_fMotionBlurInputAmount;
    // Without valid history the frame is blended at full weight, which replaces whatever the
    // accumulator held. Only the first round does this, as the flag is set at once.
    if (!scene.m_bMotionBlurHistoryValid) {
      wi = 1.0f;
      scene.m_bMotionBlurHistoryValid = true;
    }
    // A weight of 0 has to skip the blit, since an alpha scale of 0 selects the plain shader and
    // not an invisible copy.
    if (wi != 0.0f)
      screenblit::Blit(*this, hFrame, (int)hAcc, kBLENDMODE_ALPHA_BLEND, nullptr, nullptr, nullptr, wi, nullptr,
                       false);
    // Adds or subtracts a further share of the frame. The sign picks the blend mode, and the
    // weight passed is positive either way.
    if (wa > 0.0f)
      screenblit::Blit(*this, hFrame, (int)hAcc, kBLENDMODE_ADD_ALPHA, nullptr, nullptr, nullptr, wa, nullptr, false);
    else if (wa < 0.0f)
      screenblit::Blit(*this, hFrame, (int)hAcc, kBLENDMODE_SUBTRACT, nullptr, nullptr, nullptr, -wa, nullptr, false);
    // Brightens or darkens the whole accumulator evenly by drawing plain white. With wi = 0.25, wa
    // = 0.1 and wc = -0.05, an accumulator of 0.8 and a frame of 0.4 give 0.7, then 0.74, then
    // 0.69.
    if (wc != 0.0f) {
      const EVec4 colour(1.0f, 1.0f, 1.0f, wc > 0.0f ? wc : -wc);
      screenblit::Blit(*this, m_hWhiteTexture, (int)hAcc, wc > 0.0f ? kBLENDMODE_ADD_ALPHA : kBLENDMODE_SUBTRACT,
                       nullptr, nullptr, &colour, 0.0f, nullptr, false);
    }
    // The accumulator cannot be drawn onto itself, so it goes through hFrame. That overwrites the
    // captured screen: from the second round on, the input is the accumulated picture and no
    // longer the frame.
    screenblit::Blit(*this, hAcc, (int)hFrame, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
    if (scene.m_iMotionBlurFilter)
      screenblit::Filtered(*this, hFrame, (int)hAcc, kBLENDMODE_DECAL, scene.m_iMotionBlurFilter, &offset, &scale,
                           nullptr, nullptr);
    else
      screenblit::Blit(*this, hFrame, (int)hAcc, kBLENDMODE_DECAL, &offset, &scale, nullptr, 0.0f, nullptr, false);
  }
  // Extra passes are a request for one call and have to be set again for the next.
  scene.m_iMotionBlurExtraPasses = 0;
  m_pRenderer->RestoreRenderTarget();
}

void GameApp::renderMotionBlurToScreen() {
  ESceneSettings& scene = MeshFragSceneSettings();
  float a = scene.m_fMotionBlurCurrentOutput;
  const float amplitude = scene.m_fMotionBlurWobbleAmplitude, period = scene.m_fMotionBlurWobblePeriodMs;
  // A period of 0 would divide by zero and so turns the wobble off. With a period of 2000 ms, 500
  // ms is 90 degrees and adds the full amplitude; the sum is then clamped to 0..1.
  if (amplitude != 0.0f && period != 0.0f) {
    a += amplitude * Sine((float)GetSimElapsedTimeMS() * 360.0f / period);
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
  }
  const HTEXTURE hMask = scene.m_idMotionBlurMaskTexture && m_pGameTextureManager
                             ? m_pGameTextureManager->GetTextureHandle(scene.m_idMotionBlurMaskTexture)
                             : 0;
  if (!hMask) {
    screenblit::Blit(*this, m_hMotionBlurTexture, -1, kBLENDMODE_ALPHA_BLEND, nullptr, nullptr, nullptr, a, nullptr,
                     false);
    return;
  }
  const EVec4 colour(1.0f, 1.0f, 1.0f, a);
  // The mask's alpha and the opacity are first combined in the half-size image, replacing what was
  // there; the blit after it needs no alpha scale, because the picture now carries its own alpha.
  screenblit::AlphaMasked(*this, m_hMotionBlurTexture, (int)m_ahScreenImage[1][0], hMask, kBLENDMODE_DECAL, &colour);
  screenblit::Blit(*this, m_ahScreenImage[1][0], -1, kBLENDMODE_ALPHA_BLEND, nullptr, nullptr, nullptr, 0.0f, nullptr,
                   false);
}

// ---------------------------------------------------------------------------
// Clairvoyance.

// The cloud hangs 200 units ahead of the camera, facing it, and is drawn
// afresh every frame.
void GameApp::renderClairvoyanceCloud() {
  ECamera* pCamera = GetCurrentCamera();
  ELineParticleEntity* pCloud = m_pClairvoyanceCloud;
  if (!pCamera || !pCloud) return;
  const EVec3 view = pCamera->GetViewVector(), up = pCamera->GetUpVector();
  // Up crossed with the reversed view gives the right-hand axis: a view of (0, 1, 0) with up (0,
  // 0, 1) gives (1, 0, 0).
  EVec3 right = up.Cross(-view);
  right.Normalize();
  pCloud->SetPosition(pCamera->GetPosition() + view * 200.0f);
  if (EPhysics* pPhysics = pCloud->GetPhysics()) pPhysics->SetAbsRotation(right, view, up, true);
  pCloud->ResetParticleEmitter();
  // The cloud's size follows the field of view, so it still fills the picture when that widens: 90
  // gives 108 by 81, in the ratio 4 to 3.
  const float w = pCamera->GetFieldOfView() * 1.2f;
  pCloud->DrawWaveyCloud(EMat4(), w, w * 0.75f, EVec4(1.0f, 1.0f, 1.0f, 0.25f), 0.25f, 0.9f, 0.95f, 5.0f, 5.0f,
                         0.0f);
}

// Recolours the finished screen by the chosen filter, then lays the clairvoyance mask over it. The
// mask is drawn for other filter values too, including those without a tint.
void GameApp::renderClairvoyanceTint() {
  switch (m_eClairvoyanceFilter) {
    case 1: renderNightvisionFilter(EVec4(0.1f, 1.0f, 0.1f, 1.0f), true); break;
    case 2: renderNightvisionFilter(EVec4(1.0f, 1.0f, 1.0f, 1.0f), false); break;
    case 3:
      // The screen cannot be read and written in one blit, so the swapped picture goes to the
      // full-size image and is then copied back.
      screenblit::Filtered(*this, HTEXTURE_BACKBUFFER, (int)m_ahScreenImage[0][0], kBLENDMODE_DECAL,
                           kFILTERTYPE_CHANNEL_SWAP, nullptr, nullptr, nullptr, nullptr);
      screenblit::Filtered(*this, m_ahScreenImage[0][0], -1, kBLENDMODE_DECAL, kFILTERTYPE_NONE, nullptr, nullptr,
                           nullptr, nullptr);
      break;
    default: break;
  }
  if (!m_pShaderPasses || !m_pGameTextureManager) return;
  // An id of 0 means that no mask was chosen, and the default one takes its place; if that is 0
  // too, the overlay is left out.
  const unsigned id = m_idClairvoyanceMask ? m_idClairvoyanceMask : m_idDefaultClairvoyanceMask;
  const HTEXTURE hMask = id ? m_pGameTextureManager->GetTextureHandle(id) : 0;
  if (!hMask) return;
  ERenderer* r = m_pRenderer;
  r->RestoreRenderTarget();
  ERenderState state;
  state.Reset();
  state.m_eCullMode = kCULL_NONE;
  state.m_bZEnable = false;
  state.m_bZWriteEnable = false;
  r->SetRenderState(&state);
  const EVec2 screen((float)r->GetDisplayWidth(), (float)r->GetDisplayHeight());
  // The exponent texture is given its own size of 256 x 256, the mask the size of the display, and
  // both are stretched over the whole screen.
  m_pShaderPasses->SetShaderAlphaCombineBlit(m_hExponentTexture, hMask, EVec2(256.0f, 256.0f), screen,
                                             EVec2(0.0f, 0.0f), screen, EVec4(1.0f, 1.0f, 1.0f, 1.0f), true,
                                             nullptr);
  RenderUnitScreenTri();
}

void GameApp::renderNightvisionFilter(const EVec4& colour, bool bAnimated) {
  if (!m_pGameTextureManager) return;
  EGameTexture* pLine = m_pGameTextureManager->FindTextureByName("Textures/FXTextures/Clairvoyance/StaticLine.tga");
  EGameTexture* pBars = m_pGameTextureManager->FindTextureByName("Textures/FXTextures/Clairvoyance/Bars.tga");
  // Both textures are looked up before anything is drawn, so if either is missing the screen stays
  // as it was, even for the filter that is not animated.
  if (!pLine || !pBars) return;
  screenblit::Filtered(*this, HTEXTURE_BACKBUFFER, (int)m_ahScreenImage[0][0], kBLENDMODE_DECAL,
                       kFILTERTYPE_LUMINANCE, nullptr, nullptr, &colour, nullptr);
  screenblit::Filtered(*this, m_ahScreenImage[0][0], -1, kBLENDMODE_DECAL, kFILTERTYPE_NONE, nullptr, nullptr,
                       nullptr, nullptr);
  if (!bAnimated) return;
  // Half a cycle per second, so the line crosses the screen in 2 seconds; the loop brings the
  // phase back to at most 1 after a long frame as well.
  m_fNightvisionPhase += GetSimDeltaTime() * 0.5f;
  while (m_fNightvisionPhase > 1.0f) m_fNightvisionPhase -= 1.0f;
  const EVec4 tint(0.1f, 1.0f, 0.1f, 0.25f);
  // The blits with the texture transform read these members, so they must be set before each one.
  // Here the bars repeat 16 times down the screen.
  m_vTexCoordScale = EVec2(1.0f, 16.0f);
  m_vTexCoordTrans = EVec2(0.0f, 0.0f);
  const HTEXTURE hBars = pBars->m_phTextures ? pBars->m_phTextures[0] : 0;
  const HTEXTURE hLine = pLine->m_phTextures ? pLine->m_phTextures[0] : 0;
  screenblit::Blit(*this, hBars, -1, kBLENDMODE_ALPHA_BLEND, nullptr, nullptr, &tint, 0.0f, nullptr, true);
  m_vTexCoordScale = EVec2(1.0f, 1.0f);
  // The shift runs from 1 down to 0. The ends are one whole repeat of the texture apart, so the
  // line does not jump when the phase wraps. These values stay set after the return.
  m_vTexCoordTrans = EVec2(0.0f, 1.0f - m_fNightvisionPhase);
  screenblit::Blit(*this, hLine, -1, kBLENDMODE_ALPHA_BLEND, nullptr, nullptr, &tint, 0.0f, nullptr, true);
}

// Volume fog has no passes on this platform.
void GameApp::renderVolumeFogToTexture() {}
void GameApp::renderVolumeFogToScreen() {}

// Mesh-fragment helpers of the frame: the animated box of skinned
// fragments, billboards, the player-hiding test box, the dispatch and the
// drawing of the inline entity effects, and the debug vectors.
#include <cmath>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/GameShaderPasses.h"
#include "Game/ShaderConstants.h"
#include "TWGraphics/Rect.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"

namespace meshfrageffects {

// Transient flag on the owning entity, shared by its fragments. The first fragment to reach an
// inline effect sets it and draws the whole entity, so the remaining fragments find it set and do
// nothing.
const uint32_t kINLINE_DRAWN = ENTITYTRANSIENT_INLINE_EFFECTS;
const uint32_t kBLEND_ALPHA_TRANSIENT = ENTITYTRANSIENT_DREW_NONADDITIVE;

// Null when the managers, the scene manager or the current scene is absent, so each caller tests
// the pointer and picks its own fallback.
ESceneSettings* Settings() {
  EScene* pScene = (AppManagers() && AppManagers()->GetSceneManager()) ? AppManagers()->GetSceneManager()->GetCurrentScene() : nullptr;
  return pScene ? &pScene->GetSettings() : nullptr;
}

// Marks the owner inline-drawn; false when it already was.
bool Claim(EMeshEntity* pOwner) {
  // Test and set in one step. Callers do this after their null checks, so an effect that cannot
  // run leaves the entity unclaimed.
  if (pOwner->GetTransientFlag(kINLINE_DRAWN)) return false;
  pOwner->SetTransientFlag(kINLINE_DRAWN, true);
  return true;
}

// Without a render camera the result is a default-constructed rectangle, which callers still pass
// on to the clear and the blit.
ERect ScreenRect(const EBox3& box) {
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  return pCamera ? pCamera->CalculateScreenRect(box) : ERect();
}

// The render target of the caller, put back when the effect ends.
struct SavedTarget {
  // The handles are captured at construction and there is no destructor, so Restore must be called
  // by hand. It changes nothing in the struct and may be called several times, as the effects
  // below do around a blit.
  ERenderer* r;
  unsigned hImage, hDepth;
  explicit SavedTarget(ERenderer* p) : r(p), hImage(p->GetRenderTargetImage()), hDepth(p->GetRenderTargetDepth()) {}
  void Restore() const { r->SetRenderTarget(hImage, hDepth, kCUBEMAP_POSITIVE_X); }
};

}  // namespace meshfrageffects

// ---------------------------------------------------------------------------
// Bounds, billboards, tests.

void EMeshFrag::updateDynamicBoundingBox() {
  // Builds the box as the union of one stored box per palette entry, each moved by its joint's
  // skinning matrix. The early return leaves the previous animated box as it was.
  const EModelAnimInfo* pData = m_pModelFrag ? m_pModelFrag->m_pAnimInfo : nullptr;
  if (!m_pAnimInfo || !m_pModelFrag || !(m_pModelFrag->m_dwFragFlags & 0x2) || !pData || !pData->m_pBoneMaxWeights ||
      !pData->m_pBoxes || pData->m_nPaletteSize == 0)
    return;
  const EDebugHooks* pHooks = AppDebugHooks();
  // With no debug hooks both switches count as on: the box is animated and each entry follows its
  // primary joint alone.
  const bool bDynamic = pHooks ? pHooks->UseAnimatedBoundingBoxes : true;
  const bool bJointBoxes = pHooks ? pHooks->ABBUsePrimaryBoneOnly : true;
  const int variant = (int)GetGeomShader(false);
  // Without joint boxes only the skinned and blended variants can lerp their
  // joints; the others keep the stored box.
  if (!bDynamic || (!bJointBoxes && (variant < kVSGEOM_HWSKIN || variant > kVSGEOM_HWBLEND))) {
    m_pAnimInfo->m_AnimatedBox = m_pModelFrag->m_Box;
    return;
  }
  // A negative or too large index, a missing table or an empty slot yields a default-constructed
  // matrix, so bad palette data never reads outside the joint table.
  auto jointMatrix = [this](int32_t index) -> EMat4 {
    if (index < 0 || index >= (int)m_pAnimInfo->m_nJoints || !m_pAnimInfo->m_ppJointTable ||
        !m_pAnimInfo->m_ppJointTable[index])
      return EMat4();
    return m_pAnimInfo->m_ppJointTable[index]->m_mSkinning;
  };
  for (unsigned i = 0; i < pData->m_nPaletteSize; ++i) {
    // The weights and the boxes are parallel arrays: entry i names the joints that move box i, and
    // both must hold m_nPaletteSize elements.
    const EBoneMaxWeight& entry = pData->m_pBoneMaxWeights[i];
    const EMat4 m = bJointBoxes ? jointMatrix(entry.m_iPaletteIndex)
                                : EMat4::Lerp(jointMatrix(entry.m_iPaletteIndex), jointMatrix(entry.m_iPaletteIndex2),
                                              entry.m_fWeight);
    const EBox3 b = pData->m_pBoxes[i].TransformAffine(m);
    // The first box replaces last frame's result and later ones extend it. Adding from the start
    // would let the box grow frame after frame and never shrink.
    if (i == 0)
      m_pAnimInfo->m_AnimatedBox = b;
    else
      m_pAnimInfo->m_AnimatedBox.Add(b);
  }
}

// Rewrites both matrices so the fragment faces the camera. With no render camera or neither
// billboard flag, both are left exactly as passed in.
void EMeshFrag::generateBillboardMatrices(EMat4& mModelToWorld, EMat4& mWorldToModel, const EVec3& vCentre) {
  const uint32_t mat = m_pModelFrag ? m_pModelFrag->m_dwMaterialFlags : 0;
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  if (!pCamera || !(mat & (kMATERIALFLAG_BILLBOARD | kMATERIALFLAG_FLATBILLBOARD))) return;
  // Only the position survives from the incoming matrix; its rotation and scale are dropped before
  // the camera's orientation is applied.
  const EMat4 placed = MatrixTranslate(mModelToWorld.GetTranslation());
  // The full billboard wins if both flags are set. The flat one turns about an up vector, taken
  // from the owner's physics when there is one and from the camera otherwise.
  if (mat & kMATERIALFLAG_BILLBOARD) {
    mModelToWorld = placed * pCamera->GetBillboardMatrix();
  } else {
    const EPhysics* pPhysics = m_pOwnerEntity ? m_pOwnerEntity->GetPhysics() : nullptr;
    const EVec3 up = pPhysics ? pPhysics->GetUp() : pCamera->GetUpVector();
    mModelToWorld = placed * pCamera->GetWorldAlignedBillboardMatrix(vCentre, up);
  }
  // Recomputed last so that the pair stays consistent; the old inverse belongs to the matrix just
  // replaced.
  mWorldToModel = mModelToWorld.Inverse();
}

// The fragment's slot in the data array keeps ids distinct within one query base: slot 5 with base
// 100 gives 137.
int EMeshFrag::VisibilityQueryId(EDataId id, int iQueryBase) {
  return EDataArray<EMeshFrag>::GetIndexFromDataId(id) + iQueryBase + 32;
}

bool EMeshFrag::runVisibilityTest(int iQueryBase) {
  if (!AppWorld()) return false;
  EEntity* pPlayer = AppWorld()->GetPlayer();
  EMesh* pMesh = (pPlayer && pPlayer->IsMeshEntity()) ? static_cast<EMeshEntity*>(pPlayer)->GetMesh() : nullptr;
  // Without a player mesh the box is placed relative to a default-constructed matrix instead of
  // failing the test.
  const EMat4 base = pMesh ? pMesh->GetInclusiveTrans() : EMat4();
  const float grow = m_pOwnerEntity ? m_pOwnerEntity->GetCameraAlphaRadius() : 0.0f;
  // Read right to left: scale the box, lift it 70 units, then place it by the player's mesh. A
  // camera alpha radius of 10 turns the factors 25, 60, 25 into 35, 70, 35.
  const EMat4 m = base * MatrixTranslate(0.0f, 70.0f, 0.0f) * MatrixScale(25.0f + grow, 60.0f + grow, 25.0f + grow);
  return AppRenderState()->RenderVisibilityTestBox(m, VisibilityQueryId(m_id, iQueryBase), true) != 0;
}

bool EMeshFrag::testValidMonitorFragment() {
  ECameraChannel* pChannel = AppCameras() ? AppCameras()->GetRenderChannel() : nullptr;
  // Every fragment passes unless the render channel carries the flag; then only model fragments
  // with bit 0x8 do, and one without a model fragment is rejected.
  if (!pChannel || !(pChannel->m_dwFlags & kCHANNELFLAG_DEELITE)) return true;
  return m_pModelFrag && (m_pModelFrag->m_dwFragFlags & 0x8);
}

// Tests the effects in a fixed order and the first match wins. True means a case took the entity,
// even when another fragment had already drawn it or the case draws nothing here.
bool EMeshFrag::renderInlineEntityEffect() {
  EMeshEntity* pOwner = m_pOwnerEntity;
  if (!pOwner || !AppRenderState()) return false;
  const int mode = AppRenderState()->m_iRenderMode;
  const bool bGlare = AppRenderState()->m_eGlareMode != kGLAREMODE_NONE;
  // Limited to the main mode outside glare. The translucence pass switches the render mode while
  // it draws the entity, so this test fails during that nested draw and cannot start the effect
  // again.
  if ((m_dwFlags & kMESHFRAGFLAG_TRANSLUCENT_ENTITY) && mode == kRENDERMODE_MAIN && !bGlare) {
    if (pOwner->GetCurInvisibilityForRendering() == 0.0f)
      RenderInlineTranslucence();
    else
      RenderInlineInvisEffect();
    return true;
  }
  if (pOwner->GetEntityFlag(ENTITY_COYOTE_PROJECTION)) {
    RenderInlineCoyoteProjection();
    return true;
  }
  // Excluding the receiver mode keeps the receiver's own draw from re-entering this case. With no
  // casters listed, the entity falls through to the tests below.
  if (pOwner->GetEntityFlag(ENTITY_STENCIL_RECEIVER) && mode != kRENDERMODE_STENCIL_RECEIVER &&
      AppRenderState()->m_lStencilCasters.GetCount() > 0) {
    RenderInlineStencilReceiver();
    return true;
  }
  // Casters draw nothing here; the receiver effect puts them into the stencil from the caster
  // list.
  if (pOwner->GetEntityFlag(ENTITY_STENCIL_CASTER)) return true;
  if (pOwner->GetSolidColorIntensity() != 0.0f && mode == kRENDERMODE_MAIN && !bGlare) {
    RenderInlineSolidColor();
    return true;
  }
  return pOwner->GetEntityFlag(ENTITY_POST_EFFECTS) && mode != kRENDERMODE_SPRITE_OVERLAYS;
}

// Takes the squared distance so that the square root is needed only in the fade band. Up to 2500
// units gives 1, beyond 3500 gives -1 for "skip", and 3000 gives (3500 - 3000) / 1000 = 0.5.
float EMeshFrag::MeshVectorAlpha(float fDistanceSquared) {
  if (fDistanceSquared > 12250000.0f) return -1.0f;
  if (fDistanceSquared <= 6250000.0f) return 1.0f;
  const float a = (3500.0f - sqrtf(fDistanceSquared)) / 1000.0f;
  return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

void EMeshFrag::requestRenderMeshVectors() {
  if (!AppDebugHooks() || !gDebugLine || !m_pModelFrag || !m_pMesh) return;
  const EDebugHooks& hooks = *AppDebugHooks();
  const bool bBasisStream = m_pModelFrag->m_phVertBuffer[kMODELFRAGSTREAM_BASIS] != 0;
  const bool bNormals = hooks.ShowNormals;
  // Basis and light arrows need the basis stream, so without it these switches are ignored;
  // normals are drawn either way.
  const bool bBases = hooks.ShowBases && bBasisStream;
  const bool bLights = hooks.ShowLightVectors && bBasisStream;
  if (!bNormals && !bBases && !bLights) return;
  ECamera* pCamera = AppCameras()->GetRenderCamera();
  if (!pCamera) return;
  const EMat4& M = m_pMesh->GetInclusiveTrans();
  // Directions go through the inverse transpose, which keeps normals perpendicular to the surface
  // under non-uniform scale.
  const EMat4 N = m_pMesh->GetInvInclusiveTrans().Transpose();
  const EVec3 eye = pCamera->GetPosition();
  for (unsigned i = 0; i < m_pModelFrag->m_nVerts; ++i) {
    VERTEX_NOTEX_NORM v;
    VERTEX_STREAM_BASIS basis;
    // The basis is requested only if some arrow uses it, and basis must not be read otherwise.
    // Vertices that cannot be bound are skipped.
    if (!SoftwareBindSingleVert(i, &v, (bBases || bLights) ? &basis : nullptr)) continue;
    const EVec3 P = M.TransformPoint(v.vPos);
    const EVec3 d = P - eye;
    const float a = MeshVectorAlpha(d.Dot(d));
    if (a < 0.0f) continue;
    // Pads the point by the nominal arrow length, so an arrow whose base lies just outside the
    // view is still drawn.
    const EVec3 pad(10.0f, 10.0f, 10.0f);
    if (!pCamera->BoxIntersectsFrustum(EBox3(P - pad, P + pad), false)) continue;
    if (bNormals) {
      const EVec4 c(0.25f, 0.25f, 1.0f, a);
      gDebugLine->AddArrow(P, P + N.Mul3Vec3(v.vNormal) * 10.0f, &c, 0);
    }
    if (bBases) {
      const EVec4 ct(1.0f, 0.25f, 0.25f, a), cb(0.25f, 1.0f, 0.25f, a);
      gDebugLine->AddArrow(P, P + N.Mul3Vec3(basis.vTangent) * 10.0f, &ct, 0);
      gDebugLine->AddArrow(P, P + N.Mul3Vec3(basis.vBinormal) * 10.0f, &cb, 0);
    }
    if (bLights) {
      const EVec3 l = N.Mul3Vec3(basis.vNormal);
      // A near-zero normal would give an invisible arrow, so a red one pointing straight up marks
      // the bad vertex; good ones are yellow.
      if (l.Dot(l) < 0.00001f) {
        const EVec4 c(1.0f, 0.25f, 0.25f, a);
        gDebugLine->AddArrow(P, P + EVec3(0.0f, 1.0f, 0.0f) * 10.0f, &c, 0);
      } else {
        const EVec4 c(1.0f, 1.0f, 0.25f, a);
        gDebugLine->AddArrow(P, P + l * 10.0f, &c, 0);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Inline entity effects.

void EMeshFrag::RenderInlineTranslucence() {
  using namespace meshfrageffects;
  // Draws the whole entity into the screen image first, then blends that image over the caller's
  // target once with the compound alpha. Overlapping fragments therefore do not show through each
  // other as they would if blended one by one.
  EMeshEntity* pOwner = m_pOwnerEntity;
  ERenderer* r = AppManagers() ? AppManagers()->m_pRenderer : nullptr;
  EMeshFragManager* pFrags = AppManagers() ? AppManagers()->GetMeshFragManager() : nullptr;
  if (!pOwner || !r || !pFrags) return;
  const float a = pOwner->GetCompoundAlpha();
  // Leaves before claiming, so a fully transparent entity is not marked as drawn.
  if (a == 0.0f) return;
  if (!Claim(pOwner)) return;
  const SavedTarget saved(r);
  r->SetRenderTarget(AppRenderState()->GetScreenImageTexture(), AppRenderState()->GetScreenDepthTexture(), kCUBEMAP_POSITIVE_X);
  const EBox3 box = pOwner->GetMesh() ? pOwner->GetMesh()->GetTransformedBoundingBox() : GetTransformedBoundingBox();
  const ERect rect = ScreenRect(box);
  // Only the entity's screen rectangle is cleared, and the later blit uses the same rectangle, so
  // old contents elsewhere in the image are never copied.
  AppRenderState()->RenderColorClear(EVec4(0.0f, 0.0f, 0.0f, 0.0f), &rect);
  const int savedMode = AppRenderState()->m_iRenderMode;
  AppRenderState()->m_iRenderMode = kRENDERMODE_INLINE_TRANSLUCENCE;
  pFrags->DrawMeshEntity(pOwner);
  AppRenderState()->m_iRenderMode = savedMode;
  saved.Restore();
  const EVec4 colour(1.0f, 1.0f, 1.0f, a);
  // Read after the entity has been drawn, and decides between ordinary alpha blending and additive
  // blending for the blit.
  const int blend = pOwner->GetTransientFlag(kBLEND_ALPHA_TRANSIENT) ? kBLENDMODE_ALPHA_BLEND : kBLENDMODE_ADD_ALPHA;
  AppRenderState()->BlitTexture(AppRenderState()->GetScreenImageTexture(), (int)saved.hImage, blend, nullptr, nullptr, &colour, 0.0f,
                        &rect, false);
  saved.Restore();
}

// Marks the covered pixels in the stencil, optionally renders distortion textures offscreen, then
// distorts the screen within the box's rectangle. Without an owner it handles this single fragment
// and takes strength and colour from the scene.
void EMeshFrag::RenderInlineDistortion(bool bTextures) {
  using namespace meshfrageffects;
  ESceneSettings* pSettings = Settings();
  ERenderer* r = AppManagers() ? AppManagers()->m_pRenderer : nullptr;
  EMeshFragManager* pFrags = AppManagers() ? AppManagers()->GetMeshFragManager() : nullptr;
  if (!r || !pFrags) return;
  // Skipped when the scene distorts the full screen or an environment map capture is requested;
  // the owner stays unclaimed.
  if ((pSettings && pSettings->m_bDistortionFullScreen) || AppDebugHooks()->CaptureEnvironmentMapRequested) return;
  EMeshEntity* pOwner = m_pOwnerEntity;
  if (pOwner && !Claim(pOwner)) return;
  const SavedTarget saved(r);
  if (pOwner)
    pFrags->DrawMeshEntityDistortion(pOwner, 0, kSTENCILMODE_SET_BITS, 1);
  else
    RenderDistortion(0, kSTENCILMODE_SET_BITS, 1);
  const unsigned flags = bTextures ? 4 : 0;
  if (bTextures) {
    r->SetRenderTarget(AppRenderState()->GetScreenImageTexture(), AppRenderState()->GetScreenDepthTexture(), kCUBEMAP_POSITIVE_X);
    // In the usual normal map encoding this colour decodes to (0, 0, 1), a flat normal, so pixels
    // the entity does not touch start out undistorted.
    r->ClearRenderTarget(EVec4(0.5f, 0.5f, 1.0f, 1.0f), true, false, false, 1.0f);
    if (pOwner)
      pFrags->DrawMeshEntityDistortion(pOwner, 4, kSTENCILMODE_NONE, 0);
    else
      RenderDistortion(4, kSTENCILMODE_NONE, 0);
    saved.Restore();
  }
  const EBox3 box =
      (pOwner && pOwner->GetMesh()) ? pOwner->GetMesh()->GetTransformedBoundingBox() : GetTransformedBoundingBox();
  const ERect rect = ScreenRect(box);
  const float strength = pOwner ? pOwner->GetDistortionScale() : (pSettings ? pSettings->m_fDistortionScale : 0.0f);
  const EVec3 colour =
      pOwner ? pOwner->GetDistortionColor() : (pSettings ? pSettings->m_vDistortionColor : EVec3(1.0f, 1.0f, 1.0f));
  AppRenderState()->ApplyDistortionToScreen(flags, strength, colour, &rect);
  // The caller's target must be bound again before the clear, because the stencil marks to be
  // removed were written there.
  saved.Restore();
  r->ClearRenderTarget(EVec4(0, 0, 0, 0), false, false, true, 1.0f);
}

void EMeshFrag::RenderInlineInvisEffect() {
  using namespace meshfrageffects;
  EMeshEntity* pOwner = m_pOwnerEntity;
  if (!pOwner || pOwner->GetTransientFlag(kINLINE_DRAWN)) return;
  ESceneSettings* pSettings = Settings();
  const int32_t savedFilter = pSettings ? pSettings->m_iDistortionFilter : 0;
  // The luminance filter applies to this distortion only. The scene settings are shared, so the
  // saved value goes back right after the call.
  if (pSettings) pSettings->m_iDistortionFilter = kFILTERTYPE_LUMINANCE;
  pOwner->SetTransientFlag(kINLINE_DRAWN, false);
  RenderInlineDistortion(false);
  if (pSettings) pSettings->m_iDistortionFilter = savedFilter;
  // The distortion pass claims the owner; without this reset the translucence pass would see the
  // claim and return without drawing.
  pOwner->SetTransientFlag(kINLINE_DRAWN, false);
  RenderInlineTranslucence();
  // Set explicitly because both passes can return before claiming, for instance at zero alpha;
  // otherwise the next fragment would run the whole effect again.
  pOwner->SetTransientFlag(kINLINE_DRAWN, true);
}

void EMeshFrag::RenderInlineCoyoteProjection() {
  using namespace meshfrageffects;
  EMeshEntity* pOwner = m_pOwnerEntity;
  ERenderer* r = AppManagers() ? AppManagers()->m_pRenderer : nullptr;
  EMeshFragManager* pFrags = AppManagers() ? AppManagers()->GetMeshFragManager() : nullptr;
  if (!pOwner || !r || !pFrags || !Claim(pOwner)) return;
  bool bNew = false;
  // The texture is created on first use and stays with the entity, so later frames reuse it.
  if (!pOwner->GetShadowTexture()) {
    pOwner->SetShadowTexture(r->CreateBitmapTexture(kTEXTUREFORMAT_8888, 320, 240, 1, 12));
    bNew = true;
  }
  const SavedTarget saved(r);
  ESceneSettings* pSettings = Settings();
  // A new texture is filled even while projections are frozen, since it has no picture yet. After
  // that it is refreshed on each draw unless the scene freezes it; missing settings count as not
  // frozen.
  if (pOwner->GetShadowTexture() && (bNew || !(pSettings && pSettings->m_bCoyoteProjectionsFrozen)))
    AppRenderState()->BlitTexture(0xFFFFFFFFu, (int)pOwner->GetShadowTexture(), kBLENDMODE_DECAL, nullptr, nullptr, nullptr,
                          0.0f, nullptr, false);
  r->SetRenderTarget(AppRenderState()->GetScreenImageTexture(), AppRenderState()->GetScreenDepthTexture(), kCUBEMAP_POSITIVE_X);
  // Lays down the entity's depth in the screen image target before the projection itself is drawn
  // to the caller's target.
  pFrags->DrawMeshEntityZBufferOnly(pOwner);
  saved.Restore();
  pFrags->DrawMeshEntityCoyote(pOwner);
}

void EMeshFrag::RenderInlineStencilReceiver() {
  using namespace meshfrageffects;
  EMeshEntity* pOwner = m_pOwnerEntity;
  ERenderer* r = AppManagers() ? AppManagers()->m_pRenderer : nullptr;
  EMeshFragManager* pFrags = AppManagers() ? AppManagers()->GetMeshFragManager() : nullptr;
  if (!pOwner || !r || !pFrags || !Claim(pOwner)) return;
  if (m_dwFlags & kMESH_SORT_END) pFrags->DrawMeshEntityZBufferOnly(pOwner);
  // All casters must be in the stencil before the receiver is drawn, as the receiver mode depends
  // on their marks.
  for (EListIter<EMeshEntity*> it(AppRenderState()->m_lStencilCasters); it; ++it)
    pFrags->DrawMeshEntityStencilOnly(*it, kSTENCILONLYMODE_VISIBLE, false);
  const int savedMode = AppRenderState()->m_iRenderMode;
  AppRenderState()->m_iRenderMode = kRENDERMODE_STENCIL_RECEIVER;
  pFrags->DrawMeshEntity(pOwner);
  AppRenderState()->m_iRenderMode = savedMode;
  // Removes the casters' marks so that they do not affect later stencil users.
  r->ClearRenderTarget(EVec4(0, 0, 0, 0), false, false, true, 1.0f);
}

// Draws the entity in solid colour mode, marks its visible pixels in the stencil, then lays the
// colour over those pixels with a screen-sized triangle.
void EMeshFrag::RenderInlineSolidColor() {
  using namespace meshfrageffects;
  EMeshEntity* pOwner = m_pOwnerEntity;
  ERenderer* r = AppManagers() ? AppManagers()->m_pRenderer : nullptr;
  EMeshFragManager* pFrags = AppManagers() ? AppManagers()->GetMeshFragManager() : nullptr;
  if (!pOwner || !r || !pFrags || !Claim(pOwner)) return;
  const int savedMode = AppRenderState()->m_iRenderMode;
  AppRenderState()->m_iRenderMode = kRENDERMODE_SOLID_COLOR;
  pFrags->DrawMeshEntity(pOwner);
  AppRenderState()->m_iRenderMode = savedMode;
  EVec4 c = pOwner->GetSolidColor();
  // Intensity scales the colour's alpha: 0.8 at intensity 0.5 gives 0.4. At zero the overlay is
  // skipped, and since no stencil has been written yet there is nothing to clear.
  c.w *= pOwner->GetSolidColorIntensity();
  if (c.w == 0.0f) return;
  pFrags->DrawMeshEntityStencilOnly(pOwner, kSTENCILONLYMODE_VISIBLE, false);
  ERenderState state;
  state.Reset();
  state.m_eCullMode = kCULL_NONE;
  // The triangle is limited by the stencil alone: depth is neither tested nor written, and only
  // pixels whose stencil differs from 0 take the colour.
  state.m_bZEnable = false;
  state.m_bZWriteEnable = false;
  state.m_eStencilMode = kSTENCILMODE_NOTEQUAL;
  state.m_byStencilRef = 0;
  r->SetRenderState(&state);
  unsigned w = 0, h = 0;
  r->GetViewportDimensions(w, h);
  const EVec2 size((float)w, (float)h);
  // For a 1280 by 720 viewport the fallback passes a size of 1280 by 1440, while the last size
  // argument stays 1280 by 720.
  if (AppRenderState()->m_pShaderPasses)
    AppRenderState()->m_pShaderPasses->SetShaderColorBlit(size, EVec2(0.0f, 0.0f), size, c);
  else  // the unit screen triangle covers the viewport at twice its height
    EAppRenderState::SetShaderColorBlit(EVec2(size.x, 2.0f * size.y), EVec2(0.0f, 0.0f), size, c);
  AppRenderState()->RenderUnitScreenTri();
  r->ClearRenderTarget(EVec4(0, 0, 0, 0), false, false, true, 1.0f);
}

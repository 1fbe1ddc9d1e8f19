// Planar reflections into script-named textures, projected shadows of
// casters and projected lights.
#include <cmath>

#include "Game/Camera.h"
#include "Game/CameraChannel.h"
#include "Game/GameApp.h"
#include "Game/GameCaptures.h"
#include "Game/GameReflections.h"
#include "Game/GameRender.h"
#include "Game/GameScreenBlits.h"
#include "Game/GameShaderPasses.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Intersect.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"

namespace gamereflections {

// Reads the values; false without a script object.
bool ReadReflector(EMeshEntity* pEntity, Reflector& out) {
  // A true return says only that a script object was there. Each value it lacks keeps its
  // Reflector default, so callers must still test idTexture and idCamera for 0.
  EScriptObject* pScript = pEntity ? pEntity->GetScriptObject() : nullptr;
  if (!pScript) return false;
  if (!gGameApp) return false;
  EScriptVM* pVM = gGameApp->GetScriptVM();
  pVM->GetScriptTableValueFromId(pScript, "reflectionTexture", out.idTexture);
  pVM->GetScriptTableValueFromId(pScript, "reflectionCamera", out.idCamera);
  EScriptObject* pBase = nullptr;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  // A numeric PosX makes reflectionBase an offset, with Y and Z starting from 0. Failing that, a
  // reflectionBase that is an object still sets bBase but leaves the offset at zero.
  // RenderReflection uses bBase to decide whether the scene is drawn along with the listed
  // entities.
  if (pScript->GetTableValue("reflectionBase.PosX", x)) {
    out.bBase = true;
    pScript->GetTableValue("reflectionBase.PosY", y);
    pScript->GetTableValue("reflectionBase.PosZ", z);
    out.vOffset = EVec3(x, y, z);
  } else if (pScript->GetTableValue("reflectionBase", pBase) && pBase) {
    out.bBase = true;
  }
  out.bEntities = pVM->GetTableArray(pScript, "reflectionEntities", &out.aEntities);
  float channel = -1.0f;
  // The number is read as a float and cut to an int. Its range is not checked here, so
  // requestRenderReflectors tests it before indexing the camera channels.
  if (pScript->GetTableValue("reflectionChannel", channel)) out.iChannel = (int)channel;
  if (!pScript->GetTableValue("reflectionDomain", out.szDomain)) out.szDomain = nullptr;
  return true;
}

// The mirror plane: through the entity's position, along its physics up.
EPlane MirrorPlane(EMeshEntity* pEntity) {
  // An entity without physics counts as a level mirror: its plane normal is world up, (0, 1, 0).
  const EPhysics* pPhysics = pEntity->GetPhysics();
  const EVec3 up = pPhysics ? pPhysics->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
  return EPlane(up, pEntity->GetPosition());
}

// The mesh entities of the reflector's list, in order.
template <typename Fn>
void ForEachListedEntity(const EArray<EScriptObject*>& aList, Fn fn) {
  // Null entries and script objects without a mesh entity are passed over. An entity listed twice
  // is visited twice.
  for (int i = 0; i < aList.Num(); ++i)
    if (EMeshEntity* pMesh = aList[i] ? aList[i]->GetMeshEntity() : nullptr) fn(pMesh);
}

// The reflector's camera; null for none or an id that names no camera.
ECamera* ReflectionCamera(GameApp& app, int idCamera) {
  // Id 0 means no camera, so the camera in slot 0 cannot serve a reflection. The upper test keeps
  // a script's number inside the camera table.
  if (idCamera <= 0 || idCamera >= GameApp::kNUM_CAMERAS) return nullptr;
  return app.GetCamera(idCamera);
}

// The smaller of the angle and -50, where -90 is straight down: -20 becomes -50, while -75 stays
// as it is.
float LimitShadowPitch(float fAngle) { return fAngle > -50.0f ? -50.0f : fAngle; }

}  // namespace gamereflections

// The filing half of a reflection: it places each reflector's camera and asks entities and domains
// to file themselves under the reflection domain. RenderReflection later draws what was filed.
// Both early returns come before m_eRenderDomain is changed, so they leave nothing to put back.
void GameApp::requestRenderReflectors() {
  EScene* pScene = m_pSceneManager ? m_pSceneManager->GetCurrentScene() : nullptr;
  ECamera* pCurrent = GetCurrentCamera();
  if (!pScene || !pCurrent) return;
  m_eRenderDomain = kRENDERDOMAIN_REFLECTION;
  for (POSITION pos = m_lReflectors.GetHeadPosition(); pos;) {
    EMeshEntity* pEntity = m_lReflectors.GetNext(pos);
    gamereflections::Reflector ref;
    if (!gamereflections::ReadReflector(pEntity, ref)) continue;
    ECamera* pCamera = gamereflections::ReflectionCamera(*this, ref.idCamera);
    if (!pCamera) continue;
    const EPlane plane = gamereflections::MirrorPlane(pEntity);
    // The camera is placed before the texture test, so a reflector that names a camera but no
    // texture still gets its camera moved to the mirrored view.
    pCamera->SetFieldOfView(pCurrent->GetFieldOfView());
    pCamera->SetReflectionMatrices(pCurrent, plane, ref.vOffset);
    if (!ref.idTexture) continue;
    // Positive when the viewer is behind the mirror. With a normal of (0, 1, 0) and the mirror at
    // height 0, a viewer at height 10 gives -10 and goes on, while one at height -5 gives 5 and is
    // skipped. RenderReflection makes the same test, and the two must agree or it would draw a
    // reflection nothing was filed for.
    if ((pEntity->GetPosition() - pCurrent->GetPosition()).Dot(plane.n) > 0.0f) continue;
    SetRenderCamera(pCamera);
    if (ref.bEntities) {
      const bool bChannel = ref.iChannel >= 0 && ref.iChannel < kNUM_CAMERA_CHANNELS;
      // Channels other than 0 count as views only while bit 1 is set (see ViewCamera), so the bit
      // is raised just for the time the listed entities file themselves.
      if (bChannel) m_aCameraChannels[ref.iChannel].m_dwFlags |= 1;
      gamereflections::ForEachListedEntity(ref.aEntities, [](EMeshEntity* p) { p->RequestRender(); });
      if (bChannel) m_aCameraChannels[ref.iChannel].m_dwFlags &= ~1u;
    }
    if (m_pSkyBoxDomain && m_DebugHooks.ShowSkyBox) {
      // The sky files under its own domain because RenderReflection draws it separately, before
      // the rest. The reflection domain must be back in place before the named domain and the next
      // reflector file.
      m_eRenderDomain = kRENDERDOMAIN_SKYBOX;
      m_pSkyBoxDomain->RequestRender(true);
      m_eRenderDomain = kRENDERDOMAIN_REFLECTION;
    }
    // The name is looked up below the root of the default scene, not the current one. A missing
    // root or an unknown name files nothing.
    if (ref.szDomain)
      if (EDomain* pRoot = m_pSceneManager->GetDefaultSceneRootDomain())
        if (EDomain* pDomain = pRoot->FindDomain(ref.szDomain)) pDomain->RequestRender(true);
  }
  // Whatever files itself after this belongs to the main view again, so both the domain and the
  // render camera have to go back.
  m_eRenderDomain = kRENDERDOMAIN_SCENE;
  SetRenderCamera(pCurrent);
}

void GameApp::renderReflections(int iTileColumn, int iTileRow) {
  for (POSITION pos = m_lReflectors.GetHeadPosition(); pos;)
    renderReflection(m_lReflectors.GetNext(pos), iTileColumn, iTileRow);
}

// The script values are read again here, not kept from the filing pass, so a change made by a
// script in between shows up in the drawing.
void GameApp::renderReflection(EMeshEntity* pEntity, int iTileColumn, int iTileRow) {
  gamereflections::Reflector ref;
  if (gamereflections::ReadReflector(pEntity, ref))
    gamereflections::RenderReflection(*this, pEntity, ref, iTileColumn, iTileRow);
}

// Draws the mirrored view into the level 0 square image, which all reflectors share, then copies
// it to the reflector's own texture and blurs it there. Since the image is shared, one reflection
// must be finished before the next begins.
void gamereflections::RenderReflection(GameApp& app, EMeshEntity* pEntity, const Reflector& ref, int iTileColumn,
                                       int iTileRow) {
  ERenderer* r = app.m_pRenderer;
  ECamera* pCurrent = app.GetCurrentCamera();
  if (!r || !pCurrent || !pEntity || !ref.idTexture) return;
  ECamera* pCamera = ReflectionCamera(app, ref.idCamera);
  if (!pCamera) return;
  const EPlane plane = MirrorPlane(pEntity);
  // A mirror seen from behind was not filed for: it keeps what it showed.
  if ((pEntity->GetPosition() - pCurrent->GetPosition()).Dot(plane.n) > 0.0f) return;
  // Placed again although filing did so already: two reflectors may name the same camera, and it
  // would then still hold the view of the one filed last.
  pCamera->SetFieldOfView(pCurrent->GetFieldOfView());
  pCamera->SetReflectionMatrices(pCurrent, plane, ref.vOffset);
  app.SetRenderCamera(pCamera);
  // From here on, each way out has to restore both the render mode and the current camera, as the
  // two early returns below do.
  const int mode = app.m_iRenderMode;
  app.m_iRenderMode = 5;
  EGameTextureManager* pTextures = app.m_pGameTextureManager;
  const HTEXTURE hTexture = pTextures ? pTextures->GetTextureHandle((unsigned)ref.idTexture) : 0;
  if (!hTexture || r->GetTextureType(hTexture) == kTEXTURETYPE_CUBEMAP) {
    app.m_iRenderMode = mode;
    app.SetRenderCamera(pCurrent);
    return;
  }
  unsigned w = 0, h = 0;
  r->GetTextureDimensions(hTexture, w, h);
  // Only exactly 256 x 256 passes: 256 x 128 fails the first test and 512 x 512 the second. The
  // square image drawn into is 512 x 512, so the final copy halves it each way.
  if (w != h || w != 256) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Reflection texture %d is %u x %u, not 256 x 256: skipped\n",
                                 ref.idTexture, w, h);
    app.m_iRenderMode = mode;
    app.SetRenderCamera(pCurrent);
    return;
  }
  EMeshFragManager* pFrags = app.m_pMeshFragManager;
  r->SetRenderTarget(app.m_ahSquareImage[0][0], app.m_ahSquareDepth[0], kCUBEMAP_POSITIVE_X);
  // Without an entity list the reflected scene is drawn alone. With a list but no reflectionBase
  // only the listed entities are drawn, and with both the entities go on top of the scene.
  if (!ref.bEntities || ref.bBase) {
    if (iTileColumn >= 0)
      pCamera->SetFixedProjectionMatrix(
          true, gamecaptures::TileProjection(pCamera->GetProjectionMatrix(), iTileColumn, iTileRow), true);
    const bool sky = app.m_bLevelLoaded && app.m_bSkyBoxSet;
    if (sky && pFrags) {
      // The colour is not cleared here, since the sky is about to be drawn over it. The second
      // clear drops the depth the sky wrote, which could otherwise hide scene geometry drawn after
      // it.
      r->ClearRenderTarget(cg_vDefaultBackgroundColor, false, true, true, 1.0f);
      pFrags->DrawAllDefault(kRENDERDOMAIN_SKYBOX);
      r->ClearRenderTarget(cg_vDefaultBackgroundColor, false, true, true, 1.0f);
    } else {
      // As the main view: the default background, not a debugging red.
      r->ClearRenderTarget(cg_vDefaultBackgroundColor, true, true, true, 1.0f);
    }
    if (pFrags) pFrags->DrawAllDefault(kRENDERDOMAIN_REFLECTION);
  }
  if (ref.bEntities) {
    // The offset of reflectionBase applies to the scene only. The listed entities are mirrored in
    // the plane itself, so the matrices are set once more with a zero offset.
    pCamera->SetReflectionMatrices(pCurrent, plane, EVec3(0.0f, 0.0f, 0.0f));
    // With no scene underneath, the target starts as transparent black, leaving alpha 0 wherever
    // no entity is drawn. With a scene, its colour and depth must stay for the entities to be
    // drawn into.
    if (!ref.bBase) {
      r->SetRenderTarget(app.m_ahSquareImage[0][0], app.m_ahSquareDepth[0], kCUBEMAP_POSITIVE_X);
      r->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, true, true, 1.0f);
    }
    if (pFrags) ForEachListedEntity(ref.aEntities, [pFrags](EMeshEntity* p) { pFrags->DrawMeshEntity(p); });
  }
  app.SetRenderCamera(pCurrent);
  screenblit::Blit(app, app.m_ahSquareImage[0][0], (int)hTexture, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f,
                   nullptr, false);
  // Each round goes from the texture to the level 1 screen image and back, so the result ends in
  // the reflector's texture whatever the count. A count of 0 leaves the reflection sharp. The
  // previous contents of that screen image are lost.
  const int nBlurs = MeshFragSceneSettings().m_iNumWaterBlurs;
  for (int i = 0; i < nBlurs; ++i) {
    screenblit::Filtered(app, hTexture, (int)app.m_ahScreenImage[1][0], kBLENDMODE_DECAL, kFILTERTYPE_BOX_9, nullptr,
                         nullptr, nullptr, nullptr);
    screenblit::Filtered(app, app.m_ahScreenImage[1][0], (int)hTexture, kBLENDMODE_DECAL, kFILTERTYPE_BOX_16,
                         nullptr, nullptr, nullptr, nullptr);
  }
  app.m_iRenderMode = mode;
}

// For each caster, sets up a camera looking along the light, draws the caster as a flat silhouette
// into a shared square image and blurs it into the caster's own shadow texture. The render mode
// ends at 0, not at the value it had on entry.
void GameApp::renderProjectedShadowsToTexture() {
  ERenderer* r = m_pRenderer;
  ECamera* pCurrent = GetCurrentCamera();
  if (!r || !pCurrent) return;
  ESceneSettings& scene = MeshFragSceneSettings();
  m_iRenderMode = 3;
  // Null when the player is not a mesh entity. No caster then matches it, and all of them get the
  // smaller texture and the shorter depth.
  EMeshEntity* pPlayer = dynamic_cast<EMeshEntity*>(GetPlayer());
  for (POSITION pos = m_lShadowCasters.GetHeadPosition(); pos;) {
    EMeshEntity* pEntity = m_lShadowCasters.GetNext(pos);
    EMesh* pMesh = pEntity ? pEntity->GetMesh() : nullptr;
    if (!pMesh) continue;
    const bool bPlayer = pEntity == pPlayer;
    // A mesh with no skeletons that is not moving keeps its silhouette, so its texture is drawn
    // once and reused while it is marked valid. Other casters are redrawn on each pass.
    const bool bStatic = pMesh->GetNumSkeletons() == 0 && !pMesh->IsMoving();
    if (bStatic && pEntity->GetShadowTextureValid()) continue;
    if (!pEntity->GetShadowCamera()) pEntity->SetShadowCamera(new ECamera());
    const unsigned texels = bPlayer ? 128u : 64u;
    if (!pEntity->GetShadowTexture())
      pEntity->SetShadowTexture(r->CreateBitmapTexture(kTEXTUREFORMAT_8888, texels, texels, 1, 8));
    ECamera* pCamera = pEntity->GetShadowCamera();
    const HTEXTURE hShadow = pEntity->GetShadowTexture();
    if (!pCamera || !hShadow) break;
    const EBox3& local = pMesh->GetBox();
    const EMat4& toWorld = pMesh->GetInclusiveTrans();
    const EVec3 centre = toWorld.TransformPoint((local.vMin + local.vMax) * 0.5f);
    // The light's direction as Euler angles.
    EVec3 angles(-90.0f, 0.0f, 0.0f);
    // The direction runs from the light to the caster. It comes from the scene's chosen light if
    // that is found, else from the entity's static light block, else from the current camera's up
    // vector reversed: an upright camera with up (0, 1, 0) gives (0, -1, 0). With a fixed
    // direction the angles stay at straight down.
    if (!scene.m_bShadowFixedDirection) {
      EVec3 d;
      ELight* pLight = scene.m_idShadowFixedLightSource && m_pLightManager
                           ? m_pLightManager->GetLight(scene.m_idShadowFixedLightSource)
                           : nullptr;
      if (pLight) {
        d = centre - pLight->GetInclusivePosition(nullptr, nullptr);
        d.Normalize();
      } else if (const ELightBlock* pBlock = pEntity->GetStaticLightBlock()) {
        d = -pBlock->GetAverageDir();
      } else {
        d = -pCurrent->GetTargetUpVector();
      }
      angles = d.CartesianToEuler();
      angles.x = gamereflections::LimitShadowPitch(angles.x);
    }
    const EVec3 D = pCurrent->RelativeEulerToCartesian(angles);
    const EVec3 extent = local.vMax - local.vMin;
    const EVec3 down(0.0f, -1.0f, 0.0f);
    // Half the box's height is enough when the light falls straight down; any other direction
    // takes half the diagonal. A 30 x 80 x 40 box gives 40 + 1 = 41 straight down, and about 47.2
    // + 1 = 48.2 otherwise.
    const float radius =
        ((D - down).Length() <= 0.00001f ? extent.y * 0.5f : extent.Length() * 0.5f) + 1.0f;
    const EVec3 right = D.CalculateRightVector(EVec3(1.0f, 0.0f, 0.0f));
    // The eye lies one radius before the centre and the target one radius beyond it, with the
    // caster between them. The light's right vector serves as the view's up, because world up
    // would run parallel to a light falling straight down.
    const EVec3 eye = centre - D * radius, target = eye + D * (2.0f * radius);
    const EMat4 view = MatrixLookAt(eye, target, right);
    // The extent of the box seen along the light.
    const EVec3 first = view.TransformPoint(toWorld.TransformPoint(local.vMin));
    // Seeded with a real corner: a box started at zero would also take in the view's origin and
    // come out too large.
    EBox3 seen(first, first);
        // The bits of k choose minimum or maximum for x, y and z: k = 5 is maximum x, minimum y,
        // maximum z. All eight corners are needed, since after rotation any of them can be the
        // outermost.
        for (int k = 0; k < 8; ++k) {
      const EVec3 corner((k & 1) ? local.vMax.x : local.vMin.x, (k & 2) ? local.vMax.y : local.vMin.y,
                         (k & 4) ? local.vMax.z : local.vMin.z);
      seen.Add(view.TransformPoint(toWorld.TransformPoint(corner)));
    }
    float size = seen.vMax.x - seen.vMin.x;
    if (seen.vMax.y - seen.vMin.y > size) size = seen.vMax.y - seen.vMin.y;
    // The view is a square on the larger side and at least 180 units wide: 120 x 60 becomes 180,
    // and 250 x 100 becomes 250.
    if (size < 180.0f) size = 180.0f;
    // Without border addressing, about four texels' worth of room is added so the silhouette stays
    // off the texture's edge. At 180 units and 64 texels that is 11.25, giving 191.25, which the
    // viewport rounds to 191.
    if (!r->GetDeviceSupport().m_bBorderAddressing) size += 4.0f * size / (float)texels;
    const float depth = bPlayer ? 1000.0f : 100.0f;
    float farZ = (target - eye).Length() + depth;
    if (pEntity->GetEntityFlag(ENTITY_SOLID_SHADOW)) farZ += 3000.0f;
    pCamera->SetFieldOfView(0.0f);
    pCamera->SetViewportWidth((unsigned)(size + 0.5f));
    pCamera->SetViewportHeight((unsigned)(size + 0.5f));
    pCamera->SetViewportNearZ(1.0f);
    pCamera->SetViewportFarZ(farZ);
    // The target first: taking a new target turns the camera toward it.
    pCamera->SetPrimaryTarget(pEntity, false);
    pCamera->SetPosition(eye);
    // The camera's own frame is the view's: its view vector is the light's
    // direction, which the receivers' shadow pass projects along, toward the
    // bounded target.
    pCamera->SetRotation(EVec3(view.m[0], view.m[4], view.m[8]), EVec3(view.m[1], view.m[5], view.m[9]),
                         EVec3(-view.m[2], -view.m[6], -view.m[10]));
    pCamera->SetFixedViewMatrix(true, view, true);
    pCamera->SetLastBoundedTargetPosition(target);
    SetRenderCamera(pCamera);
    const unsigned hSquare = m_ahSquareImage[2][0], hOther = m_ahSquareImage[2][1];
    // The silhouette is drawn over transparent black, or over the tinted exponent texture for
    // entities flagged ENTITY_LIT_SHADOW.
    if (!pEntity->GetEntityFlag(ENTITY_LIT_SHADOW)) {
      r->SetRenderTarget(hSquare, 0, kCUBEMAP_POSITIVE_X);
      r->ClearRenderTarget(m_DebugHooks.DebugShadows ? EVec4(0.3f, 0.3f, 0.3f, 1.0f) : EVec4(0.0f, 0.0f, 0.0f, 0.0f),
                           true, false, false, 1.0f);
    } else {
      const EVec4 lit(0.4f, 0.0f, 0.3f, 0.7f);
      screenblit::Blit(*this, m_hExponentTexture, (int)hSquare, kBLENDMODE_DECAL, nullptr, nullptr, &lit, 0.0f,
                       nullptr, false);
    }
    if (m_pMeshFragManager) {
      EVec4 colour = scene.m_vShadowColor;
      colour.w = 1.0f;
      // Set again because the lit branch's blit may have left another target bound.
      r->SetRenderTarget(hSquare, 0, kCUBEMAP_POSITIVE_X);
      m_pMeshFragManager->DrawMeshEntityConstantColor(pEntity, colour, kCONSTANTCOLORMODE_NO_DEPTH, false);
    }
    // The two square images take turns as source and target, since a filter cannot read the
    // texture it writes. The fourth filter writes straight into the caster's texture, leaving the
    // pair free for the next caster.
    screenblit::Filtered(*this, hSquare, (int)hOther, kBLENDMODE_DECAL, kFILTERTYPE_BOX_16, nullptr, nullptr, nullptr,
                         nullptr);
    screenblit::Filtered(*this, hOther, (int)hSquare, kBLENDMODE_DECAL, kFILTERTYPE_BOX_9, nullptr, nullptr, nullptr,
                         nullptr);
    screenblit::Filtered(*this, hSquare, (int)hOther, kBLENDMODE_DECAL, kFILTERTYPE_BOX_16, nullptr, nullptr, nullptr,
                         nullptr);
    screenblit::Filtered(*this, hOther, (int)hShadow, kBLENDMODE_DECAL, kFILTERTYPE_BOX_9, nullptr, nullptr, nullptr,
                         nullptr);
    pEntity->SetShadowTextureValid(true);
  }
  SetRenderCamera(pCurrent);
  r->RestoreRenderTarget();
  m_iRenderMode = 0;
}

// For each projected light whose shadow entity is a mesh within its frustum, draws that entity's
// blurred silhouette and darkens a copy of the light's texture with it. The light's own texture is
// not changed.
void GameApp::renderProjectedLightsToTexture() {
  ERenderer* r = m_pRenderer;
  ECamera* pCurrent = GetCurrentCamera();
  if (!r || !m_pLightManager) return;
  m_iRenderMode = 3;
  const EArray<ELight*>& lights = m_pLightManager->GetProjectedLights();
  for (int i = 0; i < lights.Num(); ++i) {
    ELight* pLight = lights[i];
    EProjectedLight* p = pLight->GetProjectedLight();
    EASSERT(pLight->m_pProjectedLight);
    EMeshEntity* pShadow = dynamic_cast<EMeshEntity*>(p->m_pShadowEntity);
    if (!pShadow) continue;
    // Cleared before the tests, so a light whose caster has left the frustum or whose texture is
    // missing stays marked as not rendered. It turns true only after both blits below.
    p->m_bRendered = false;
    if (!TWMath::TestIntersection(pShadow->GetTransformedBoundingBox(), pLight->GetProjectedLightFrustum())) continue;
    HTEXTURE hSource =
        m_pGameTextureManager && p->m_idTexture ? m_pGameTextureManager->GetTextureHandle(p->m_idTexture) : 0;
    if (!hSource) continue;
    // A monitor's picture replaces the light's texture, but only for a light whose own texture was
    // found, as that test comes first.
    if (p->m_iMonitorChannel >= 0)
      if (const unsigned hMonitor = GetMonitorChannelTexture(p->m_iMonitorChannel)) hSource = hMonitor;
    if (!p->m_pShadowCamera) p->m_pShadowCamera = new ECamera();
    // Made on first use at the size of the source seen then, and kept at that size afterwards.
    if (!p->m_hRenderedTexture) {
      unsigned w = 0, h = 0;
      r->GetTextureDimensions(hSource, w, h);
      p->m_hRenderedTexture = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, w, h, 1, 8);
    }
    if (!p->m_pShadowCamera || !p->m_hRenderedTexture) break;
    ECamera* pCamera = p->m_pShadowCamera;
    pCamera->SetFieldOfView(p->m_fFieldOfView);
    pCamera->SetViewportWidth((unsigned)p->m_fWidth);
    pCamera->SetViewportHeight((unsigned)p->m_fHeight);
    pCamera->SetViewportNearZ(1.0f);
    pCamera->SetViewportFarZ(p->m_fAttenEnd);
    const EVec3 eye = pLight->GetInclusivePosition(nullptr, nullptr);
    pCamera->SetPosition(eye);
    const EMat4 view = MatrixLookAt(eye, eye + pLight->GetInclusiveDirection(), pLight->GetInclusiveUp());
    pCamera->SetFixedViewMatrix(true, view, true);
    SetRenderCamera(pCamera);
    const unsigned h0 = m_ahSquareImage[1][0], h1 = m_ahSquareImage[1][1];
    r->SetRenderTarget(h0, 0, kCUBEMAP_POSITIVE_X);
    // The caster is drawn as opaque black over transparent black, so only alpha tells shadow from
    // light: 1 inside the silhouette, 0 outside, and values in between after the blur.
    r->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, false, false, 1.0f);
    if (m_pMeshFragManager)
      m_pMeshFragManager->DrawMeshEntityConstantColor(pShadow, EVec4(0.0f, 0.0f, 0.0f, 1.0f),
                                                      kCONSTANTCOLORMODE_NO_DEPTH, false);
    // Each round ends back in h0, which is what the blend below reads.
    for (int k = 0; k < 2; ++k) {
      screenblit::Filtered(*this, h0, (int)h1, kBLENDMODE_DECAL, kFILTERTYPE_BOX_16, nullptr, nullptr, nullptr,
                           nullptr);
      screenblit::Filtered(*this, h1, (int)h0, kBLENDMODE_DECAL, kFILTERTYPE_BOX_9, nullptr, nullptr, nullptr,
                           nullptr);
    }
    // The plain copy must come first, as the blend darkens what is already there. Where the
    // blurred alpha is 0.5 the light's colour is halved, and where it is 1 it becomes black.
    screenblit::Blit(*this, hSource, (int)p->m_hRenderedTexture, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f,
                     nullptr, false);
    screenblit::Blit(*this, h0, (int)p->m_hRenderedTexture, kBLENDMODE_ALPHA_BLEND, nullptr, nullptr, nullptr, 0.0f,
                     nullptr, false);
    p->m_bRendered = true;
  }
  SetRenderCamera(pCurrent);
  r->RestoreRenderTarget();
  m_iRenderMode = 0;
}

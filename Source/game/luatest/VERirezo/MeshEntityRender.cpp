// Mesh-entity render requests: whether and how the entity is drawn in a
// camera pass (visibility, interior hiding, fog distance, level of detail,
// detail culling, alpha), the frame's lists of special entities, the facial
// weight, the camera interior test and the developer displays.
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "Game/LoadingScreen.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWMath/Intersect.h"
#include "TWMath/MathGeneral.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/Array.h"
#include "VERirezo/BlendAnimController.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Font.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/Skeleton.h"

namespace meshentityrender {

// Past this squared distance from the camera (2400 units) only solid
// shadows are cast while levels of detail are on.
const float kSHADOW_DISTANCE_SQ = 5760000.0f;
const unsigned kCHANNEL_ON = 0x01;
// Set while the entity has animation to pose.
const uint32_t kTRANSIENT_ANIMATED = 32;
// The player's camera-interior cylinder.
const float kPLAYER_INTERIOR_HEIGHT = 155.0f;
const float kPLAYER_INTERIOR_RADIUS = 60.0f;
// Voice fade per second of voice.
const float kVOICE_FADE_RATE = 4.0f;

EScene* CurrentScene() {
  ESceneManager* pManager = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  return pManager ? pManager->GetCurrentScene() : nullptr;
}

bool InList(const EList<EMeshEntity*>& list, const EMeshEntity* pEntity) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    if (list.GetNext(pos) == pEntity) return true;
  }
  return false;
}

// A reflector whose reflection the pass does not gather itself asks for its
// channel here.
void RequestReflectionChannel(EMeshEntity* pEntity, const ECamera* pCamera, const EBox3& box) {
  EScriptObject* pObject = pEntity->GetScriptObject();
  if (!pObject) return;
  int iChannel = 0;
  if (!pObject->GetTableValue("reflectionChannel", iChannel)) return;
  const char* szDomain = nullptr;
  EScriptObject* pDomainObject = nullptr;
  float fDomain = 0.0f;
  if (pObject->GetTableValue("reflectionDomain", szDomain) || pObject->GetTableValue("reflectionDomain", pDomainObject) ||
      pObject->GetTableValue("reflectionDomain", fDomain))
    return;
  EScriptObject* pBase = nullptr;
  const bool bBase = pObject->GetTableValue("reflectionBase", pBase) && pBase;
  if (!bBase) {
    EArray<EScriptObject*> aEntities;
    if (AppManagers()->GetScriptVM()->GetTableArray(pObject, "reflectionEntities", &aEntities)) return;
  }
  if (iChannel < 0 || iChannel >= EAppCameras::kNUM_CAMERA_CHANNELS) return;
  ECameraChannel& channel = AppCameras()->GetCameraChannel(iChannel);
  channel.m_dwFlags |= kCHANNEL_ON;
  const float fDistance = pCamera ? TWMath::Distance(pCamera->GetPosition(), box) : 0.0f;
  channel.m_fDistance = std::min(channel.m_fDistance, fDistance);
  AppRenderState()->m_bReflectionWanted = true;
}

void DrawCollisionSpheres(EMeshEntity* pEntity) {
  EPhysics* pPhysics = pEntity->GetPhysics();
  if (!pPhysics || !gDebugLine || pPhysics->GetCollisionType() == CPT_Triangles) return;
  static const EVec4 kSPHERE_COLOURS[4] = {EVec4(1, 1, 1, 1), EVec4(1, 0.5f, 0.5f, 1), EVec4(0.25f, 1, 0.25f, 1),
                                          EVec4(0.5f, 0.5f, 1, 1)};
  const EVec3 vPos = pPhysics->GetAbsPosition();
  for (int i = 0; i < pPhysics->GetNumCollideSpheres(); ++i) {
    const ESphere& s = *pPhysics->GetCollideSphere(i);
    if (s.radius == 0.0f) continue;
    EVec3 vOffset = s.centre;
    if (pPhysics->GetCollisionType() == CPT_Spheres_ModelSpace) vOffset = pPhysics->GetAbsTrans().Mul3Vec3(vOffset);
    EVec4 colour = kSPHERE_COLOURS[std::min(i, 3)];
    if (pPhysics->GetAttachParent()) colour = colour * 0.4f;
    if (!(pPhysics->IsCollidee() && pPhysics->IsCollider())) {
      colour = pPhysics->IsCollidee()  ? EVec4(0, 1, 0, 1)
               : pPhysics->IsCollider() ? EVec4(1, 0, 0, 1)
                                        : EVec4(0.5f, 0.5f, 0.5f, 1);
    }
    gDebugLine->AddSphere(vPos + vOffset, s.radius, &colour);
    if (vOffset.x != 0.0f || vOffset.z != 0.0f) gDebugLine->AddLine(vPos, vPos + vOffset, &colour, 0);
  }
}

// The name and health of a scripted character, at its place on the screen.
void DrawNPCText(EMeshEntity* pEntity) {
  EScriptObject* pObject = pEntity->GetScriptObject();
  ECamera* pCamera = AppCameras()->GetRenderCamera();
  if (!pObject || !pCamera) return;
  int iNPC = 0;
  if (!pObject->GetTableValue("bIsNPC", iNPC) || iNPC == 0) return;
  const EVec3 vScreen = pCamera->WorldCoordsToScreen(pEntity->GetPosition(), false);
  if (!(vScreen.z < 1.0f) || !(vScreen.x >= 0.0f && vScreen.x < 65536.0f) || !(vScreen.y >= 0.0f && vScreen.y < 65536.0f))
    return;
  const unsigned x = (unsigned)vScreen.x, y = (unsigned)vScreen.y;
  float fMax = 0.0f, fHp = 0.0f;
  const unsigned kNPC_TEXT_STYLE = 3;
  AppText()->DisplayText(kNPC_TEXT_STYLE, x, y, "Name: %s", pEntity->GetName());
  if (pObject->GetTableValue("maxhp", fMax)) AppText()->DisplayText(kNPC_TEXT_STYLE, x, y + 15, "Max Health: %0.2f", fMax);
  if (pObject->GetTableValue("hp", fHp)) AppText()->DisplayText(kNPC_TEXT_STYLE, x, y + 30, "Curr Health: %0.2f", fHp);
}

}  // namespace meshentityrender

// ---------------------------------------------------------------------------
// Facial weight pieces

float EMeshEntity::FacialFacing(float d) {
  if (d > 0.45f) return 0.0f;
  if (d > 0.35f) return 1.0f - (d - 0.35f) * 10.0f;
  return 1.0f;
}

float EMeshEntity::FacialSize(float fDiagonal) {
  if (fDiagonal <= 230.0f) return 0.0f;
  if (fDiagonal <= 300.0f) return 1.0f - (300.0f - fDiagonal) / 70.0f;
  return 1.0f;
}

float EMeshEntity::StepVoiceFade(float fFade, bool bTalking, float dt) {
  const float fStep = meshentityrender::kVOICE_FADE_RATE * dt;
  if (bTalking && fFade < 1.0f) return std::min(1.0f, fFade + fStep);
  if (!bTalking && fFade > 0.0f) return std::max(0.0f, fFade - fStep);
  return fFade;
}

// ---------------------------------------------------------------------------
// Camera interior

bool EMeshEntity::TestCameraInterior(const ECamera* pCamera) {
  EEntity* pParent = GetUltimateParentEntity();
  if (!pCamera) return false;
  if (!AppWorld() || pParent != AppWorld()->GetPlayer()) {
    if (!pParent->IsMeshEntity()) return false;
    EMeshEntity* pMeshParent = static_cast<EMeshEntity*>(pParent);
    if (!pMeshParent->GetMesh()) return false;
    return TWMath::TestIntersection(pCamera->GetPosition(), pMeshParent->GetTransformedBoundingBox());
  }
  EVec3 o = pCamera->GetPosition() - pParent->GetPosition();
  // The cylinder reaches at least to the top of his figure: a figure taller
  // than the cylinder (a hat, raised arms) was drawn with the camera inside
  // its head. Turned into another frame (walking a wall) his box's top is
  // no height along the frame's up, and the cylinder keeps its own.
  float fHeight = meshentityrender::kPLAYER_INTERIOR_HEIGHT;
  if (pCamera->GetTargetFrameRotationFlag()) {
    o = pCamera->GetTargetFrameRotation().Mul3Vec3(o);
  } else if (pParent->IsMeshEntity() && static_cast<EMeshEntity*>(pParent)->GetMesh()) {
    const float fTop = static_cast<EMeshEntity*>(pParent)->GetTransformedBoundingBox().vMax.y - pParent->GetPosition().y;
    fHeight = std::max(fHeight, fTop);
  }
  const float fRadius = sqrtf(o.x * o.x + o.z * o.z);
  return o.y >= 0.0f && o.y <= fHeight && fRadius <= meshentityrender::kPLAYER_INTERIOR_RADIUS;
}

// ---------------------------------------------------------------------------
// The request

// Defined here, beside its main caller, RequestRender: seeing the body, the
// compiler checks there for this override and runs it inline, making the
// virtual call only for a class that overrides it.
const EBox3& EMeshEntity::GetTransformedBoundingBox() { return m_pMesh->GetTransformedBoundingBox(); }

void EMeshEntity::RequestRender() {
  const EDebugHooks* pHooks = AppDebugHooks();
  if (!pHooks) return;
  // The developer label and line collision, out of line: the common path
  // of an entity out of view stays a short run of code.
  if (__builtin_expect(pHooks->LabelDisplay != 0 || pHooks->ShowLineCollision, 0)) RequestRenderDeveloperDrawing();
  // The developer switches are read before the entity's and the mesh's own
  // fields (the same answers): an entity out of view is then turned away
  // reading as little of its memory as the camera test needs.
  EMesh* const pMesh = m_pMesh;
  if (!pMesh) return;

  // Skinned meshes may be switched off for debugging.
  if (__builtin_expect(pHooks->m_bHideSkinnedMeshes || !pHooks->ShowCharacters, 0) && pMesh->HasSkeleton()) return;
  if (!GetVisible()) return;
  if (pHooks->IsNormalCollisionDisplay() && pMesh->GetNumMeshFrags() == 0 && pMesh->GetNumChildren() == 0) return;

  // The camera test on the entity's box; what is seen goes on in
  // RequestRenderInView, out of line, so that the many entities out of view
  // are turned away cheaply. An entity with a shadow camera is tested on its
  // box grown over that camera's bounds, also out of line.
  ECamera* const pCamera = AppCameras()->GetRenderCamera();
  if (ECamera* pShadowCamera = GetShadowCamera()) {
    RequestRenderWithShadowCamera(pShadowCamera, pCamera);
    return;
  }
  const EBox3& box = GetTransformedBoundingBox();
  if (pCamera && !CameraSeesBox(pCamera, box)) return;
  RequestRenderInView(box, nullptr, pCamera);
}

// The developer label (the name over the entity, bluish when it is
// culled) and the line collision.
void EMeshEntity::RequestRenderDeveloperDrawing() {
  const EDebugHooks& hooks = *AppDebugHooks();
  if (hooks.LabelDisplay != 0 && (!IsSimulationCulled() || hooks.LabelDisplay == 2)) {
    if (EFont* pFont = AppText()->GetFont(2)) {
      const EVec4 colour = IsSimulationCulled() ? EVec4(0.65f, 0.65f, 1.0f, 1.0f) : EVec4(1.0f, 1.0f, 1.0f, 1.0f);
      pFont->Display3dText(GetPosition(), GetName(), 0.5f, 1e10f, colour, EVec2(0.0f, 0.0f), 0);
    }
  }
  if (hooks.ShowLineCollision && GetLineCollision() && GetPhysics())
    GetLineCollision()->RequestRender(GetPhysics()->GetAbsTrans());
}

// The camera test of RequestRender: an entity mesh's box against the
// frustum only, any other against the full test with the mesh's cache;
// sky-box requests are tested relative to the camera.
bool EMeshEntity::CameraSeesBox(const ECamera* pCamera, const EBox3& box) {
  const bool bRelative = AppRenderState()->m_iRenderSpace == EAppRenderState::kRENDERSPACE_SKYBOX;
  return (m_pMesh->GetFlags() & EMesh::kFLAG_EntityMesh) ? pCamera->BoxIntersectsFrustum(box, bRelative)
                                                         : pCamera->BoxVisible(box, &m_pMesh->GetVisibilityCache(), bRelative);
}

void EMeshEntity::RequestRenderWithShadowCamera(ECamera* pShadowCamera, ECamera* pCamera) {
  EBox3 box = GetTransformedBoundingBox();
  box.Add(pShadowCamera->GetViewFrustum().m_Bounds);
  if (pCamera && !CameraSeesBox(pCamera, box)) return;
  RequestRenderInView(box, pShadowCamera, pCamera);
}

// The rest of RequestRender for an entity its camera test let through; box
// is the box that test was made on (a copy: nothing below may change it).
void EMeshEntity::RequestRenderInView(const EBox3 box, ECamera* pShadowCamera, ECamera* pCamera) {
  using namespace meshentityrender;
  const EDebugHooks& hooks = *AppDebugHooks();

  ECamera* pCurrent = AppCameras()->GetCurrentCamera();
  if (GetUltimateParentEntity()->GetEntityFlag(ENTITY_CAMERA_INVIS_INTERIOR) && pCurrent &&
      pCurrent->GetType() == kCAMERA_CHASE && TestCameraInterior(pCurrent))
    return;

  EScene* pScene = CurrentScene();
  ESceneSettings* pSettings = pScene ? &pScene->GetSettings() : nullptr;
  if (pSettings && pSettings->m_bDistanceFog && pCamera &&
      TWMath::SqrDistance(pCamera->GetPosition(), box.NearestPosition(pCamera->GetPosition())) >
          pSettings->m_fDistanceFogEnd * pSettings->m_fDistanceFogEnd)
    return;

  const bool bShaderLOD = pSettings && pSettings->m_bShaderLOD;
  if (bShaderLOD) {
    const float fDistance = PIN((AppCameras()->NearestViewDistance(box) - 8000.0f) / -7000.0f, 0.0f, 1.0f);
    const float fPixels = PIN((AppCameras()->LargestPixelDiagonal(box) - 10.0f) / 390.0f, 0.0f, 1.0f);
    m_fDetailValue = std::max(fDistance, fPixels);
  } else {
    m_fDetailValue = 1.0f;
  }

  if (GetEntityFlag(ENTITY_DETAIL_CULLING)) {
    float fFade = 1.0f;
    if (bShaderLOD && hooks.DetailCulling) {
      const float fNear = pSettings->m_fDetailCullingRange[0];
      const float fFar = pSettings->m_fDetailCullingRange[1];
      const float v = m_fDetailValue;
      if (v < fFar) {
        fFade = 0.0f;
      } else if (v < fNear) {
        fFade = 1.0f - SafeDivide(fNear - v, fNear - fFar);
      }
      if (hooks.DebugDetailCulling && gDebugLine) gDebugLine->AddBox(box, nullptr, &cg_vWhite, 0);
    }
    SetDetailCullingAlpha(fFade);
  }

  const float fAlpha = pShadowCamera ? GetShadowAlpha() : GetCompoundAlpha();
  if (fAlpha == 0.0f && !GetEntityFlag(ENTITY_REFLECTOR)) return;

  m_pMesh->RequestRender();

  if (GetEntityFlag(ENTITY_DRAWSHADOW) && !InList(AppRenderState()->m_lShadowCasters, this)) {
    if (AppWorld()->GetPlayer() == this) {
      AppRenderState()->m_lShadowCasters.AddHead(this);
    } else if (GetEntityFlag(ENTITY_SOLID_SHADOW) || !bShaderLOD ||
               (pCamera && TWMath::SqrDistance(pCamera->GetPosition(), GetPosition()) < kSHADOW_DISTANCE_SQ)) {
      AppRenderState()->m_lShadowCasters.AddTail(this);
    }
    if (hooks.DebugShadows && pShadowCamera && gDebugLine) {
      gDebugLine->AddFrustum(pShadowCamera->GetViewFrustum(), &cg_vYellow, 0);
      gDebugLine->AddArrow(pShadowCamera->GetPosition(),
                           pShadowCamera->GetPosition() + pShadowCamera->GetViewVector() * 50.0f, &cg_vYellow, 0);
    }
  }

  if (GetEntityFlag(ENTITY_REFLECTOR) && !InList(AppRenderState()->m_lReflectors, this) && hooks.ShowWater) {
    AppRenderState()->m_lReflectors.AddHead(this);
    RequestReflectionChannel(this, pCamera, GetTransformedBoundingBox());
  }

  if (GetAuraColor().w != 0.0f && !InList(AppRenderState()->m_lAuraEntities, this)) AppRenderState()->m_lAuraEntities.AddHead(this);
  if (GetEntityFlag(ENTITY_STENCIL_CASTER) && !InList(AppRenderState()->m_lStencilCasters, this))
    AppRenderState()->m_lStencilCasters.AddHead(this);
  if (GetEntityFlag(ENTITY_POST_EFFECTS) && !InList(AppRenderState()->m_lPostEffectEntities, this)) {
    if (GetUltimateParentEntity()->GetEntityFlag(ENTITY_LIGHT_RIG)) {
      AppRenderState()->m_lPostEffectEntities.AddHead(this);
    } else {
      AppRenderState()->m_lPostEffectEntities.AddTail(this);
    }
  }

  if (pSettings && pSettings->m_pSortingSphereEntity == this)
    pSettings->m_SortingSphere = ESphere(GetTransformedBoundingBox());

  bool bAnimated = false;
  if (m_pMesh->HasSkeleton()) {
    bAnimated = !m_pMesh->GetSkeleton(0)->GetSkelAnims().IsEmpty() || GetEntityFlag(ENTITY_ALWAYS_POSE);
  }
  if (!bAnimated && m_pMesh->hasBlendShape()) {
    EBlendAnimController* pController = m_pMesh->GetBlendAnimController();
    bAnimated = pController && pController->GetList().count() > 0;
  }
  if (bAnimated) SetTransientFlag(kTRANSIENT_ANIMATED, true);

  if (m_pDynamicLightBlock) m_pDynamicLightBlock->m_iLightCount = -1;

  UpdateFacialWeight(pCamera, pSettings);
  RenderDebugDisplays();
}

void EMeshEntity::UpdateFacialWeight(const ECamera* pCamera, const ESceneSettings* pSettings) {
  m_fFacialWeight = 1.0f;
  if (!m_pMesh->hasBlendShape() || ELoadingScreen::IsRunning()) return;
  EEntity* pGlobal = AppWorld()->GetGlobalEntity();
  EScriptObject* pObject = pGlobal ? pGlobal->GetScriptObject() : nullptr;
  EASSERT(pObject);
  if (!pObject) return;
  if (AppManagers()->GetScriptVM()->InCutscene()) return;
  int iPlaying = 1;
  pObject->GetTableValue("cutsceneScript.cutscenePlaying", iPlaying);
  if (iPlaying != 0) return;
  if (pSettings && !pSettings->m_bShaderLOD) return;

  float fFacing = 1.0f;
  if (m_pHeadJoint && pCamera) {
    const EMat4 H =
        m_pMesh->GetInclusiveTrans().Mul(m_pHeadJoint->m_mPose.Mul(m_qLookAtParams.Conjugate().ToMatrix()));
    EVec3 v = H.GetTranslation() - pCamera->GetPosition();
    v.Normalize();
    const EVec3 vZ(H.m[8], H.m[9], H.m[10]);
    fFacing = FacialFacing(v.Dot(vZ));
  }
  float fSize = 1.0f;
  if (fFacing > 0.0f && pCamera) fSize = FacialSize(pCamera->CalculateScreenDiagonal(GetTransformedBoundingBox()));
  const bool bTalking =
      AppManagers()->m_pSoundManager && AppManagers()->m_pSoundManager->IsEntityPlayingCategory(this, kSOUNDCAT_VOICE);
  m_fVoiceFade = StepVoiceFade(m_fVoiceFade, bTalking, AppClock()->GetSimDeltaTime());
  m_fFacialWeight = std::min(std::max(fSize, m_fVoiceFade), fFacing);
}

void EMeshEntity::RenderDebugDisplays() {
  const EDebugHooks& hooks = *AppDebugHooks();
  EPhysics* pPhysics = GetPhysics();
  if (gDebugLine && pPhysics && (hooks.m_iDebugGeometryMode == 1 || hooks.m_iDebugGeometryMode == 2)) {
    const EVec3 vFrom = GetPosition() + EVec3(0.0f, 1.0f, 0.0f);
    gDebugLine->AddLine(vFrom, vFrom + pPhysics->GetForward() * 50.0f, &cg_vRed, 0);
    gDebugLine->AddLine(vFrom, vFrom + pPhysics->GetUp() * 50.0f, &cg_vGreen, 0);
    gDebugLine->AddLine(vFrom, vFrom + pPhysics->GetRight() * 50.0f, &cg_vBlue, 0);
  }
  if (hooks.NPCDebug) meshentityrender::DrawNPCText(this);
  if (hooks.ShowTargets && strcasecmp(GetName(), "Ruzi") == 0) RenderDebugViewCone();
  if (hooks.ShowCollisionSpheres || hooks.m_iDebugGeometryMode == 1) meshentityrender::DrawCollisionSpheres(this);
  const ECameraChannel* pChannel = AppCameras()->GetRenderChannel();
  if ((hooks.DebugLights || hooks.DebugLightRange) && (!pChannel || pChannel == &AppCameras()->GetMainChannel()) &&
      GetEntityFlag(ENTITY_LIGHT_RIG) && AppManagers()->GetLightManager())
    AppManagers()->GetLightManager()->RequestRenderSpheres(this);
}

void EMeshEntity::RenderDebugViewCone() {
  if (!gDebugTri || !AppDebugHooks()) return;
  EPhysics* pPhysics = GetPhysics();
  if (!pPhysics) return;
  EVec3 vApex = GetPosition() + pPhysics->GetUp() * 40.0f;
  vApex.y += 0.5f;
  const float fReach = 500.0f / cosf(m_fViewCone * (float)M_PI / 180.0f);
  const float fSpin = (float)AppClock()->GetSimElapsedTime() * 160.0f * (float)M_PI / 180.0f;
  const EVec3 vSide = pPhysics->GetUp() * sinf(fSpin) + pPhysics->GetRight() * cosf(fSpin);
  EVec3 vEdge1 = pPhysics->GetForward() + vSide;
  EVec3 vEdge2 = pPhysics->GetForward() - vSide;
  vEdge1.Normalize();
  vEdge2.Normalize();
  const EVec4 colour(1.0f, 1.0f, 0.0f, 0.3f);
  // Both windings, so the cone shows from either side.
  gDebugTri->AddTri(ETri3(vApex, vApex + vEdge1 * fReach, vApex + vEdge2 * fReach), &colour, kDEBUGTRI_ONE_COLOR);
  gDebugTri->AddTri(ETri3(vApex, vApex + vEdge2 * fReach, vApex + vEdge1 * fReach), &colour, kDEBUGTRI_ONE_COLOR);
}

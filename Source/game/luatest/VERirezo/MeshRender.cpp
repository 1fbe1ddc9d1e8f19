// Mesh render requests: culling of the mesh and its fragments, levels of
// detail, the debug filters and the camera channels that monitors and
// projected lights ask for; the dynamic box, joint debug drawing, domain
// sleep and the collision geometry's box and containment test.
#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "TWGraphics/Color.h"
#include "TWMath/Intersect.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/Model.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/TriggerShapes.h"

namespace meshrender {

// A dynamic box that moves further than this invalidates the cached positions.
const float kBOX_MOVE_TOLERANCE = 1.0f;
const unsigned kCHANNEL_ON = 0x01;

// Switches a camera channel on for this frame and brings its nearest view
// distance down to the box's.
void RequestChannel(int iChannel, const ECamera* pCamera, const EBox3& box) {
  // Also catches -1, the value for no channel.
  if (iChannel < 0 || iChannel >= EAppCameras::kNUM_CAMERA_CHANNELS) return;
  ECameraChannel& channel = AppCameras()->GetCameraChannel(iChannel);
  channel.m_dwFlags |= kCHANNEL_ON;
  // Without a camera the distance is 0, so the channel is treated as being as near as possible.
  const float fDistance = pCamera ? TWMath::Distance(pCamera->GetPosition(), box) : 0.0f;
  // Requests at 40, 25 and 60 leave 25. Nothing here raises the value again, so it must start out
  // larger than the distances expected.
  if (fDistance < channel.m_fDistance) channel.m_fDistance = fDistance;
  AppRenderState()->m_bChannelsWanted = true;
}

// Compares the six faces one by one. A face that moves from 2.0 to 3.5 counts as moved; a shift of
// exactly 1.0 does not.
bool BoxMoved(const EBox3& a, const EBox3& b) {
  const EVec3 dMin = a.vMin - b.vMin;
  const EVec3 dMax = a.vMax - b.vMax;
  return fabsf(dMin.x) > kBOX_MOVE_TOLERANCE || fabsf(dMin.y) > kBOX_MOVE_TOLERANCE ||
         fabsf(dMin.z) > kBOX_MOVE_TOLERANCE || fabsf(dMax.x) > kBOX_MOVE_TOLERANCE ||
         fabsf(dMax.y) > kBOX_MOVE_TOLERANCE || fabsf(dMax.z) > kBOX_MOVE_TOLERANCE;
}

}  // namespace meshrender

// Switches this mesh's own lights and triggers; its children are not visited.
void EMesh::onDomainSleep(bool bSleeping) {
  for (int i = 0; i < m_aLights.Num(); ++i) m_aLights[i]->SetEnabled(!bSleeping);
  for (int i = 0; i < m_aTriggerHandles.Num(); ++i) {
    // A handle may no longer lead to a trigger, hence the test.
    if (ETriggerOBB* pTrigger = GetTrigger(i)) pTrigger->SetSleeping(bSleeping);
  }
}

// Marks the fragments to be drawn this frame and then asks the children. The early returns leave
// before the children are reached, so an inactive or culled mesh hides everything below it.
void EMesh::RequestRender() {
    if (!GetActive() || !AppRenderState()) return;
  EAppRenderState& app = *AppRenderState();
  ECamera* pCamera = AppCameras()->GetRenderCamera();
  EMeshEntity* pParentEntity = GetParentEntity();
  const int iRenderSpace = app.m_iRenderSpace;
  const bool bRelative = iRenderSpace == EAppRenderState::kRENDERSPACE_SKYBOX;

  // Meshes of entities are culled by their entity.
  if (!pParentEntity && pCamera && !pCamera->BoxVisible(GetTransformedBoundingBox(), &m_VisibilityCache, bRelative))
    return;
  // A mesh whose owner is a reflector is left out of the monitor pass, together with its children.
  if (app.m_iRenderMode == kRENDERMODE_MONITORS && m_pOwner && m_pOwner->GetEntityFlag(ENTITY_REFLECTOR)) return;

  const EDebugHooks& hooks = *AppDebugHooks();
  if (gDebugLine) {
    if (hooks.DebugCameraAlpha && m_pOwner && m_pOwner->GetCurCameraAlpha() < 1.0f) {
      gDebugLine->AddBox(m_Box, &m_mInclusiveTrans, &cg_vRed, 0);
    } else if (hooks.ShowMeshBoundingBoxes) {
      gDebugLine->AddBox(m_Box, &m_mInclusiveTrans, &cg_vWhite, 0);
    }
  }
  bool bFragmentsSuppressed = false;
  if (hooks.ShowSkeletons) {
    for (int i = 0; i < m_aSkeletons.Num(); ++i) {
      if (EJoint* pRoot = m_aSkeletons[i]->GetRootJoint()) DebugRenderJoint(pRoot, true);
    }
    // Showing skeletons only hides the fragments of meshes that have a skeleton; the others would
    // otherwise vanish with nothing in their place.
    bFragmentsSuppressed = hooks.ShowSkeletonsOnly && m_aSkeletons.Num() > 0;
  }

  m_iRenderSpace = iRenderSpace;
  if (hooks.IsNormalCollisionDisplay() && !bFragmentsSuppressed) {
    EMeshFragManager* pFrags = AppManagers()->GetMeshFragManager();
    const int iFrame = AppClock()->m_iFrameCount;
    const int iNumLODs = m_pModel->GetNumLODs();
    int iCameraLOD = -1;  // asked for once, when a fragment needs it
    const ECamera* pShadowCamera = pParentEntity ? pParentEntity->GetShadowCamera() : nullptr;
    for (int i = 0; i < m_aMeshFrags.Num(); ++i) {
      EMeshFrag* pFrag = m_aMeshFrags[i];
      // A mesh can be requested more than once in a frame. A fragment already marked is passed
      // over, so its filters and channel requests are not run again.
      if (pFrag->m_iVisibleFrame == iFrame) continue;
      const int iLOD = pFrag->m_pModelFrag ? pFrag->m_pModelFrag->m_byLOD : 0;
      // Level 0 and the level equal to the model's count pass at any distance. With a count of 3,
      // fragments of levels 0 and 3 go on, while 1 and 2 must match the camera's level.
      if (iLOD != 0 && iLOD != iNumLODs) {
        if (iCameraLOD < 0) iCameraLOD = GetLODForCamera(pCamera);
        if (iLOD != iCameraLOD) continue;
      }
      // Created on first need and kept by the fragment, so later frames can reuse it.
      if (!pFrag->m_pVisibilityCache) pFrag->m_pVisibilityCache = new EVisibilityCache;
      // With a shadow camera on the entity, or with no render camera, the box test is skipped and
      // the fragment goes straight on to the filters.
      if (!pShadowCamera && pCamera) {
        const EBox3 box = pFrag->GetTransformedBoundingBox();
        // Skybox and translucent-entity fragments are tested against the frustum only and do not
        // touch the visibility cache.
        const bool bVisible = (bRelative || (pFrag->m_dwFlags & kMESHFRAGFLAG_TRANSLUCENT_ENTITY))
                                  ? pCamera->BoxIntersectsFrustum(box, bRelative)
                                  : pCamera->BoxVisible(box, pFrag->m_pVisibilityCache, false);
        if (!bVisible) continue;
      }
      // The model fragment's words read once; a kind of fragment is looked
      // at only when its display switch is off.
      const EModelFrag* pModelFrag = pFrag->m_pModelFrag;
      const uint32_t dwMaterial = pModelFrag ? pModelFrag->m_dwMaterialFlags : 0;
      const uint32_t dwFragFlags = pModelFrag ? pModelFrag->m_dwFragFlags : 0;
      const bool bAdditive = (dwMaterial & kMATERIALFLAG_ADDITIVE_BLENDING) != 0;
      // These flags are set before the display switches are looked at, so a fragment hidden by a
      // switch still counts for its owner. They are only ever raised here, never cleared.
      if (m_pOwner) {
        if (!pFrag->HasAlphaFlags()) m_pOwner->SetTransientFlag(ENTITYTRANSIENT_DREW_OPAQUE, true);
        if (!bAdditive) m_pOwner->SetTransientFlag(ENTITYTRANSIENT_DREW_NONADDITIVE, true);
      }
      // Additive fragments go with the lights: they are hidden when lights are switched off and
      // also while lights are being debugged.
      if (bAdditive && (hooks.DebugLights || !hooks.ShowLights)) continue;
      if (!hooks.ShowDecals && (dwMaterial & kMATERIALFLAG_DECAL)) continue;
      // Additive blending counts as transparent here, even where the fragment is not alpha
      // blended.
      if (!hooks.ShowTransparent && (bAdditive || pFrag->IsAlphaBlended())) continue;
      if (!hooks.ShowBinaryAlpha && (dwMaterial & kMATERIALFLAG_BINARY_ALPHA)) continue;
      if (!hooks.ShowDistantGeometry && (dwFragFlags & kMODELFRAGFLAG_DISTANT_GEOMETRY)) continue;

      // Without a fragment manager the frame number is stamped directly, which is what the test at
      // the head of the loop compares.
      if (pFrags) {
        pFrags->MeshFragMarkVisible(pFrag);
      } else {
        pFrag->m_iVisibleFrame = iFrame;
      }
      // No real count is negative, so -1 cannot be mistaken for a block that holds zero lights.
      if (pFrag->m_pDynamicLightBlock) pFrag->m_pDynamicLightBlock->m_iLightCount = -1;

      // Channels are requested for the active render space only; a skybox fragment, for example,
      // is marked visible and stops here.
      if (iRenderSpace != EAppRenderState::kRENDERSPACE_ACTIVE) continue;
      const EBox3 box = pFrag->GetTransformedBoundingBox();
      if (pFrag->m_pModelFrag && pFrag->m_pModelFrag->m_iMonitorChannel != -1)
        meshrender::RequestChannel(pFrag->m_pModelFrag->m_iMonitorChannel, pCamera, box);
      if (ELightManager* pLights = AppManagers()->GetLightManager()) {
        // A projected light needs its channel only when its frustum touches a fragment that is
        // being drawn. The distance passed on is the one to that fragment's box, not to the light.
        const EArray<ELight*>& aProjected = pLights->GetProjectedLights();
        for (int k = 0; k < aProjected.Num(); ++k) {
          ELight* pLight = aProjected[k];
          const EProjectedLight* pProjected = pLight->GetProjectedLight();
          // The cheap tests come first, so that the frustum test runs only for visible lights with
          // a channel.
          if (!pProjected || pProjected->m_iMonitorChannel == -1 || !pLight->IsVisible()) continue;
          if (TWMath::TestIntersection(box, pLight->GetProjectedLightFrustum()))
            meshrender::RequestChannel(pProjected->m_iMonitorChannel, pCamera, box);
        }
      }
    }
  }
  // The collision display draws trees once they can draw themselves.

  if (!m_pParent && HasSkeleton() && m_aMeshFrags.Num() > 1) ++app.m_nSkinnedMeshes;
  // Children are asked even when all of this mesh's own fragments were skipped; each then makes
  // its own tests.
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->RequestRender();
}

void EMesh::UpdateDynamicBoundingBox() {
  const EBox3 old = m_Box;
  // The box starts as a point at the origin and only grows, so the origin is always inside: one
  // fragment from 2 to 5 on x gives 0 to 5. Without fragments the box stays that point.
  EBox3 box(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f));
  for (int i = 0; i < m_aMeshFrags.Num(); ++i) {
    EMeshFrag* pFrag = m_aMeshFrags[i];
    // The fragment must refresh its own box before it is read below.
    pFrag->updateDynamicBoundingBox();
    const EBox3 fragBox = pFrag->GetUntransformedBoundingBox();
    box.Add(fragBox.vMin);
    box.Add(fragBox.vMax);
  }
  m_Box = box;
  // Small movements keep the cached positions, which saves working them out again for every slight
  // pose change.
  if (meshrender::BoxMoved(old, box)) InvalidateCachedPositions();
}

// Draws a line from the parent joint to this one and then descends. The parent's position comes
// from the render state's model-to-world matrix, so the caller must have set that to the parent's.
// The root draws no line and only sets the matrix for its children. The render state is left
// changed on return.
void EMesh::DebugRenderJoint(EJoint* pJoint, bool bIsRoot) {
  if (!pJoint || !AppRenderState()) return;
  const EMat4 mJoint = GetInclusiveTrans() * pJoint->GetTransNoScale();
  // Must be read before the matrix is replaced below, since it still holds the parent joint's
  // transform.
  const EVec3 vStart = AppRenderState()->GetModelToWorld().TransformPoint(EVec3(0.0f, 0.0f, 0.0f));
  const EVec3 vEnd = mJoint.TransformPoint(EVec3(0.0f, 0.0f, 0.0f));
  if (!bIsRoot) {
    // Both ends are already in world space, so the line is drawn under an identity matrix.
    EMat4 mIdentity;
    mIdentity.LoadIdentity();
    AppRenderState()->SetModelToWorld(mIdentity);
    static const EVec4 s_vGreen(0.0f, 1.0f, 0.0f, 1.0f);
    if (gDebugLine) gDebugLine->AddLine(vStart, vEnd, &s_vGreen, 0);
  }
  AppRenderState()->SetModelToWorld(mJoint);
  for (EJoint* pChild = pJoint->GetChild(); pChild; pChild = pChild->GetSibling()) {
    // The previous child left its own matrix behind, so this joint's is set again before each
    // child.
    AppRenderState()->SetModelToWorld(mJoint);
    DebugRenderJoint(pChild, false);
  }
}

// A tree without polygons does not count. The children are searched depth first and the search
// ends at the first hit.
bool EMesh::HasCollision() const {
  if (const ECollisionTree* pTree = GetCollisionTree()) {
    if (pTree->GetPolyCount() > 0) return true;
  }
  for (int i = 0; i < m_aChildren.Num(); ++i) {
    if (m_aChildren[i]->HasCollision()) return true;
  }
  return false;
}

bool EMesh::CheckForContainment(const EVec3& vPoint, bool bFlag) {
  ECollisionTree* pTree = GetCollisionTree();
  if (!pTree) return false;
  // The point is brought into the mesh's own space, where the tree is stored. Only this mesh's
  // tree is asked, not those of its children.
  return pTree->CheckForContainment(GetInvInclusiveTrans().TransformPoint(vPoint), bFlag, 1);
}

EBox3 EMesh::GetTransformedCollisionBoundingBox() {
  const ECollisionTree* pTree = GetCollisionTree();
  // Without a tree the result is a zero-sized box at the origin, so a caller that must tell the
  // two apart has to check for a tree itself.
  if (!pTree) return EBox3(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f));
  // With an identity transform the tree's box already is the answer and the matrix work is saved.
  if (InclusiveTransIsIdentity()) return pTree->GetBoundingBox();
  return pTree->GetBoundingBox().TransformAffine(GetInclusiveTrans());
}

/*
 * Stateless helpers through which control code queries and starts entity actions, reads physics
 * flags, turns a body, finds its base animation and plays sounds. Most accept a null object and
 * then report false or null, or do nothing.
 */
#include "Game/ControlActions.h"

#include <cmath>

#include "Game/GameApp.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace ControlActions {

double SimTime() { return gGameApp ? gGameApp->GetSimElapsedTime() : 0.0; }

// A negative action index counts as not being in the action, so an unresolved index can be passed
// straight in.
bool In(const EMeshEntity* pEntity, int iAction) { return pEntity && iAction >= 0 && pEntity->InAction(iAction); }

bool InAny(const EMeshEntity* pEntity, std::initializer_list<int> actions) {
  for (int iAction : actions) {
    if (In(pEntity, iAction)) return true;
  }
  return false;
}

bool Act(EMeshEntity* pEntity, int iAction, const char* szAnim) {
  return pEntity && iAction >= 0 && pEntity->SetNewActionEx(iAction, nullptr, true, szAnim);
}

bool State(const EPhysics* pPhysics, int iState) {
  return pPhysics && pPhysics->GetStateFlag((PhysicsStateFlag)iState);
}

// Rotates forward within the plane square to up, so the two must be perpendicular; pPhysics must
// not be null. At 90 degrees the cosine term vanishes and forward becomes up x forward, the
// reverse of the old side axis.
void TurnAboutUp(EPhysics* pPhysics, float fDegrees) {
  if (fDegrees == 0.0f) return;
  const float r = fDegrees * (float)M_PI / 180.0f;
  const EVec3 vUp = pPhysics->GetUp();
  const EVec3 f = pPhysics->GetForward();
  EVec3 vForward = f * cosf(r) + vUp.Cross(f) * sinf(r);
  if (vForward.Normalize() <= 0.0f) return;
  pPhysics->SetAbsRotation(vForward.Cross(vUp), vForward, vUp, false);
}

ESkelAnim* LayerZeroAnim(EMeshEntity* pEntity) {
  EMesh* pMesh = pEntity ? pEntity->GetMesh() : nullptr;
  if (!pMesh || !pMesh->HasSkeleton()) return nullptr;
  EList<ESkelAnim*>& anims = pMesh->GetSkeleton(0)->GetSkelAnims();
  // Searching from the tail makes the entry nearest the list's end win when several have priority
  // 0.
  for (POSITION pos = anims.GetTailPosition(); pos;) {
    ESkelAnim* pAnim = anims.GetPrev(pos);
    if (pAnim->GetPriority() == 0) return pAnim;
  }
  return nullptr;
}

void PlayCue(GameApp* pApp, const char* szCue) {
  ESoundManager* pSound = pApp ? pApp->m_pSoundManager : nullptr;
  if (pSound) pSound->PlaySoundCue(pSound->GetSoundCue(szCue), 0, false);
}

void StopCue(GameApp* pApp, const char* szCue) {
  ESoundManager* pSound = pApp ? pApp->m_pSoundManager : nullptr;
  if (!pSound) return;
  // A zero cue id is never passed to the stop call.
  if (const uint32_t uCue = pSound->GetSoundCue(szCue)) pSound->StopSoundCue(uCue, 0, 0);
}

}  // namespace ControlActions

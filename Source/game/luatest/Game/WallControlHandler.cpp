#include "Game/WallControlHandler.h"

#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Physics.h"

namespace WallControlDetail {

// The probe for a wall to take hold of starts at chest height and reaches
// this far ahead (a little further with the four-sphere shape).
const float kATTACH_PROBE_HEIGHT = 75.0f;
const float kATTACH_PROBE = 120.0f;
const float kATTACH_PROBE_EXTRA = 8.0f;
const int kATTACH_PROBE_EXTRA_SPHERES = 4;
// The stick must push into the wall within 45 degrees.
const float kATTACH_STICK = -0.707f;
// The interpolated normal of a climbable surface.
const unsigned kCLIMB_NORMAL_MASK = 4;

}  // namespace WallControlDetail

using namespace WallControlDetail;

EWallControlHandler::EWallControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

EWallControlHandler::~EWallControlHandler() {}

void EWallControlHandler::HandleControls_Internal(Input&) {}

bool EWallControlHandler::ProbeClimbSurface(EPhysics* pPhysics, ECollide& hit, const EVec3& vStart, float fLength) {
  ECollisionManager* pCM = pPhysics ? pPhysics->GetCollisionManager() : nullptr;
  const bool bHit =
      pCM && pCM->LineCheck(vStart, vStart + pPhysics->GetForward() * fLength, hit, pPhysics->GetOwner(), 0.0f);
  if (!bHit) hit.dwSurfaceFlags = 0;
  return bHit && (hit.dwSurfaceFlags & kSurfaceClimbUDRL) != 0;
}

bool EWallControlHandler::AllowWallAttach(const EVec3& vDir, EPhysics* pPhysics) {
  if (!pPhysics) return false;
  float fLength = kATTACH_PROBE;
  if (pPhysics->GetNumCollideSpheres() == kATTACH_PROBE_EXTRA_SPHERES) fLength += kATTACH_PROBE_EXTRA;
  if (!pPhysics->GetStateFlag(PHYSICSSTATE_HITCLIMBWALL)) return false;
  ECollide hit;
  hit.InitFor(pPhysics->GetOwner(), nullptr);
  const EVec3 vStart = pPhysics->GetAbsPosition() + pPhysics->GetUp() * kATTACH_PROBE_HEIGHT;
  if (!ProbeClimbSurface(pPhysics, hit, vStart, fLength)) return false;
  if (vDir.Dot(hit.vNormal) < kATTACH_STICK) return true;
  EVec3 n;
  return hit.GetInterpolatedNormal(kCLIMB_NORMAL_MASK, n, nullptr) && vDir.Dot(n) < kATTACH_STICK;
}

// The telekinesis claw under the player's steering: carrying, crawling over
// the level's surfaces, snapping to snap points, the grab prompt, aiming a
// throw along a simulated ballistic path, and the end of a throw.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "DialogManager/DialogManager.h"
#include "Entity/PlayerEntity.h"
#include "Entity/TeleKinesisEntity.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/ControlHandler.h"
#include "Game/FrameClock.h"
#include "Game/TKControlHandler.h"
#include "Path/SplineController.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EffectScene.h"
#include "VERirezo/Font.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace tkmotion {

// Serves twice in roam state: as the range within which a grabbable entity is picked up, and as
// the base of the release distance, 1.1 * 200 = 220. With a target in hand each snap point brings
// its own "TKSnapRange" instead.
const float kDEFAULT_TK_SNAP_RANGE = 200.0f;
const char kGrabPrompt[] = "Press /abutton/ to grab";
const char kLandAnim[] = "Anims/TK_Mover/Land.jan";

EEntity* Player() { return AppWorld() ? AppWorld()->GetPlayer() : nullptr; }

EVec3 UpOf(const EEntity* e) {
  return e && e->GetPhysics() ? e->GetPhysics()->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
}

EVec3 GravityOf(const EEntity* e) {
  return e && e->GetPhysics() ? e->GetPhysics()->GetGravityDir() : EVec3(0.0f, 1.0f, 0.0f);
}

// Gives 0 for an entity without collide spheres, so callers that use the radius as an offset along
// the gravity direction then add nothing.
float SphereRadius(const EEntity* e) {
  const EPhysics* p = e ? e->GetPhysics() : nullptr;
  return p && p->GetNumCollideSpheres() > 0 ? p->GetCollideSphere(0)->radius : 0.0f;
}

// v with its part along U removed.
EVec3 Flat(const EVec3& v, const EVec3& U) { return v - U * v.Dot(U); }

// Components below 0.00001 in size become 0.
EVec3 Clean(EVec3 v) {
  for (int i = 0; i < 3; ++i)
    if (fabsf(v[i]) < 0.00001f) v[i] = 0.0f;
  return v;
}

EVec3 Unit(EVec3 v) {
  v.Normalize();
  return v;
}

void Put(EEntity* e, const EVec3& v) {
  if (e && e->GetPhysics()) e->GetPhysics()->SetPosition(v);
}

// The collision world the claw moves through: the active domain's.
ECollisionManager* World(EEntity* pSelf) {
  // The entity's own collision manager is only the fallback, for when there is no active domain or
  // that domain has none.
  EDomain* pDomain = effectscene::ActiveDomain();
  ECollisionManager* pCM = pDomain ? pDomain->GetCollisionManager() : nullptr;
  return pCM ? pCM : pSelf->GetCollisionManager();
}

// A sweep of one sphere from a to b, skipping entities with sphere shapes
// and see-through ones; true on a hit (q then holds it).
bool Sweep(EEntity* pSelf, ECollide& q, const EVec3& a, const EVec3& b, float fRadius, float fPushBack) {
  // Starts from a fresh query each time, so a caller can reuse one q for sweep after sweep without
  // carrying over an earlier hit. Callers read q.vEnd after a miss as well, as the end of the free
  // path.
  q = ECollide(nullptr);
  q.eSrcType = CPT_OneSphere;
  q.fRadius = fRadius;
  q.fPushDist = fPushBack;
  q.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres | kCOLLIDEFLAG_IgnoreSeeThrough;
  q.InitSegment(a, b);
  ECollisionManager* pCM = World(pSelf);
  return pCM && pCM->CheckCollision(q);
}

void SetRotation(EEntity* e, const EVec3& right, const EVec3& forward, const EVec3& up) {
  if (!e || !e->GetPhysics()) return;
  // The gravity direction is changed along with the rotation, so that the entity's idea of down
  // follows the surface it is put on. StandUpright, by contrast, changes the rotation alone.
  e->GetPhysics()->SetGravityDir(up);
  e->GetPhysics()->SetAbsRotation(right, forward, up, false);
}

// Turns the entity so that it stands on up, keeping its forward axis.
void StandUpright(EEntity* e, const EVec3& up) {
  EPhysics* p = e ? e->GetPhysics() : nullptr;
  if (!p) return;
  // Two cross products flatten the forward axis against up: with forward (0, 0, 1) and up (0, 1,
  // 0), right is (-1, 0, 0) and forward comes back as (0, 0, 1). Forward must not be parallel to
  // up, or right has no direction.
  const EVec3 right = Unit(p->GetForward().Cross(up));
  const EVec3 forward = Unit(up.Cross(right));
  p->SetAbsRotation(right, forward, up, false);
}

void LetGo(EMeshEntity* T) {
  if (!T) return;
  T->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  T->DetachFromParent();
  if (T->GetPhysics()) T->GetPhysics()->ResetNavInfo(false);
}

// The flag widens the test to model-space spheres. The choice of a lob in PrecomputeTrajectory
// leaves them out, the choice of a landing in HandleFlinging counts them in.
bool HasSpherePrimitive(const EEntity* e, bool bModelSpaceToo) {
  const EPhysics* p = e ? e->GetPhysics() : nullptr;
  if (!p) return false;
  const ECollisionPrimitiveType t = p->GetCollisionType();
  return t == CPT_OneSphere || t == CPT_Spheres || (bModelSpaceToo && t == CPT_Spheres_ModelSpace);
}

// Goes through the script VM's message queue instead of calling the script on the spot. Without a
// script object or a VM nothing is sent.
void QueueRelease(EMeshEntity* T, const char* szArg) {
  EScriptObject* pScript = T ? T->GetScriptObject() : nullptr;
  if (pScript && EScriptVM::m_spScriptVM)
    EScriptVM::m_spScriptVM->QueueScriptMessage("TKRelease", szArg, pScript, nullptr, 0);
}

}  // namespace tkmotion

// ---------------------------------------------------------------- carrying

void ETelekinesisEntity::AdjustPosition(float fInput, EVec3& vDir, float fVertical, float fSpin) {
  EEntity* pPlayer = tkmotion::Player();
  if (m_pTarget) {
    EEntity* pStandingOn = pPlayer && pPlayer->GetPhysics() ? pPlayer->GetPhysics()->GetStandingOn() : nullptr;
    // A negative mass marks a target that steering can't move. A target the player stands on stays
    // put too, since moving it would take the player along. Both leave the claw, marker and camera
    // target as they were.
    if (m_fTargetMass < 0.0f || pStandingOn == m_pTarget) return;
  }
  const float dt = AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f;
  // Units per second at full input: a frame of 0.02 seconds moves a laden claw 4 units and an
  // empty one 6.
  const float fSpeed = m_pTarget ? 200.0f : 300.0f;
  // Must come before the movement below, because it rewrites both strength and direction. The
  // strength is a local copy, but the changed direction is also seen by the caller.
  if (m_bSnapTypeSet) SnapInput(fInput, vDir);

  EVec3 vNew;
  if (ETKControlHandler::sm_bCarry) {
    vNew = GetPosition() + vDir * (dt * fInput * fSpeed) + tkmotion::UpOf(pPlayer) * (fVertical * fSpeed * dt);
  } else if (!m_pTarget) {
    vNew = FreeRoamIncremental(vDir, dt, fInput, fSpeed);
    // The claw itself goes on along its roaming path; only the apparent destination jumps to the
    // snap entity, and the hand and marker with it. It has to be set before the prompt, which is
    // placed from it.
    if (m_pSnapEntity) {
      m_vApparentDestination = m_pSnapEntity->GetPosition();
      RenderGrabPrompt();
    }
    tkmotion::Put(m_pHolder, m_vApparentDestination);
    // Without input the hand keeps its facing, as there is no steering to turn it by. It faces
    // against the direction of travel.
    if (fInput > 0.00001f) OrientEntity(m_pHolder, UpOfClaw(), -vDir);
  } else {
    // Runs before the marker's fade, which depends on the apparent destination computed in here.
    vNew = PrecomputeTrajectory(vDir, dt, fInput, fSpeed);
    if (m_pMarker && m_pHolder) {
      const EVec3 d = tkmotion::Flat(m_vApparentDestination - m_pHolder->GetPosition(), tkmotion::UpOf(m_pMarker));
      const float fLen = d.Length();
      // Hides the marker while it is close to the hand and fades it in between 50 and 100 units:
      // at 75 units the alpha is (75 - 50) / 50 = 0.5.
      const float fAlpha = fLen >= 100.0f ? 1.0f : (fLen >= 50.0f ? (fLen - 50.0f) / 50.0f : 0.0f);
      m_pMarker->SetAlpha(fAlpha, 0.0f);
    }
    // Overrides the point from the simulated path, so the camera target closes on the snap entity
    // and not on the place where the path ended.
    if (m_pSnapEntity) m_vDestination = m_pSnapEntity->GetPosition();
  }

  AdjustCameraTarget(dt, m_vDestination);
  tkmotion::Put(m_pMarker, m_vApparentDestination);
  if (GetPhysics()) GetPhysics()->MoveToPosition(vNew, false);
  if (ETKControlHandler::sm_bCarry) RotateClaw(vDir, fSpin);
}

// Sweeps a 15-unit sphere along the step and, on a hit, stands the claw on the surface and spends
// the rest of the step sliding along it. The result is then held within the leash and checked for
// ground. vDir is left pointing along the last surface slid over.
EVec3 ETelekinesisEntity::FreeRoamIncremental(EVec3& vDir, float dt, float fInput, float fSpeed) {
  const EVec3 P0 = GetPosition();
  const EVec3 step = vDir * (dt * fInput * fSpeed);
  const EVec3 P1 = P0 + step;
  const float fStep = (P1 - P0).Length();
  const EVec3 U = UpOfClaw();
  const EVec3 Up = tkmotion::UpOf(tkmotion::Player());

  ECollide q;
  EVec3 vSweepStart = P0;
  bool bHit = tkmotion::Sweep(this, q, P0, P1, 15.0f, 5.0f);
  int nSlides = 0;
  while (bHit) {
    const EVec3 n = q.vNormal;
    // Surfaces that face downward by more than about 11.5 degrees past vertical are not climbed;
    // the claw stops where it touched them. A vertical wall gives 0 and passes.
    if (n.Dot(Up) < -0.2f) break;
    m_vCollideNormal = tkmotion::Clean(n);
    const EVec3 right = tkmotion::Unit(vDir.Cross(m_vCollideNormal));
    const EVec3 forward = tkmotion::Unit(m_vCollideNormal.Cross(right));
    tkmotion::SetRotation(this, right, forward, m_vCollideNormal);
    tkmotion::SetRotation(m_pMarker, right, forward, m_vCollideNormal);
    const EVec3 X = q.vEnd;
    // A step of no length slides nowhere.
    if (fStep <= 0.0f) break;
    // The share of the step used up by this leg. If a 6-unit step ends after 2 units, f is 1/3 and
    // the slide gets the remaining 4.
    const float f = (X - vSweepStart).Length() / fStep;
    // Bounds the loop to the first sweep and four slides, so a narrow corner can't keep it going,
    // and ends it once the claw is a full step from where it began.
    if ((X - P0).Length() > fStep || nSlides == 4) break;
    // Turns the travel direction into the surface, using the claw's up from before the step. Going
    // (0, 0, 1) into a wall with normal (0, 0, -1) and U (0, 1, 0) gives (0, 1, 0): the claw
    // starts up the wall.
    vDir = tkmotion::Clean(tkmotion::Unit(m_vCollideNormal.Cross(vDir.Cross(U))));
    // Lifts the start slightly off the surface, so that the next sweep doesn't begin in contact
    // with the one just hit.
    vSweepStart = X + m_vCollideNormal * 0.01f;
    ++nSlides;
    bHit = tkmotion::Sweep(this, q, vSweepStart, vSweepStart + vDir * ((1.0f - f) * dt * fInput * fSpeed), 15.0f, 5.0f);
  }
  EVec3 vPos = q.vEnd;

  // The leash.
  const EVec3 vPlayer = tkmotion::Player() ? tkmotion::Player()->GetPosition() : EVec3(0.0f, 0.0f, 0.0f);
  if ((vPos - vPlayer).Length() > m_fMaxDistance) vPos = vPlayer + tkmotion::Unit(vPos - vPlayer) * m_fMaxDistance;

  // Ground below, else the edge the claw crawls round, else stay.
  const EVec3 Unow = UpOfClaw();
  // The up direction is read again because the slides may have turned the claw; the probe goes 30
  // units toward the surface it now stands on.
  const EVec3 vLow = vPos - Unow * 30.0f;
  ECollide g;
  if (!tkmotion::Sweep(this, g, vPos, vLow, 1.0f, 5.0f)) {
    ECollide e;
    // Nothing below means the claw has passed an edge. This sweep starts 30 units lower and runs
    // back against the travel for one and a half steps, to find the face under the edge. Faces
    // leaning too far downward are refused as above.
    if (tkmotion::Sweep(this, e, vLow, vLow - vDir * (1.5f * fStep), 1.0f, 5.0f) && e.vNormal.Dot(Up) >= -0.2f) {
      const EVec3 n = e.vNormal;
      // Carries the claw over the edge: with up (0, 1, 0) and a face normal (0, 0, 1), right is
      // (-1, 0, 0) and forward (0, -1, 0), so it heads down the face.
      const EVec3 right = tkmotion::Unit((-Unow).Cross(n));
      const EVec3 forward = tkmotion::Unit(n.Cross(right));
      tkmotion::SetRotation(this, right, forward, n);
      vPos = e.vEnd + n * 14.0f;
      m_vCollideNormal = n;
    } else {
      // Neither ground nor edge was found, so the step is taken back and the claw doesn't drift
      // out into open air.
      vPos = P0;
    }
  }
  m_vDestination = m_vApparentDestination = vPos;
  return vPos;
}

// The states are 0 for no snap point, 1 for being drawn to one, 2 for resting on it and 3 for
// being steered away from it. Only state 1 changes the steering; the others just decide which
// state comes next.
void ETelekinesisEntity::SnapInput(float& fInput, EVec3& vDir) {
  EVec3 O, K;
  if (m_pTarget && m_pTarget->GetPhysics() && m_pTarget->GetPhysics()->GetNumCollideSpheres() > 0) {
    O = m_pTarget->GetPhysics()->GetTransformedCollideSphere(0).centre;
    // Shifts the snap point by the target's radius along its gravity direction, so the distances
    // below are taken to where the sphere's centre should end up, not its surface.
    K = tkmotion::GravityOf(m_pTarget) * tkmotion::SphereRadius(m_pTarget);
  } else if (m_pTarget) {
    O = m_pTarget->GetPosition();
  } else if (m_bPlayerSource) {
    EEntity* pPlayer = tkmotion::Player();
    EMesh* pMesh = pPlayer && pPlayer->IsMeshEntity() ? static_cast<EMeshEntity*>(pPlayer)->GetMesh() : nullptr;
    O = pMesh ? pMesh->GetJointWorldPos("headJEnd_1") : EVec3(0.0f, 0.0f, 0.0f);
  } else {
    O = m_vSourcePos;
  }
  const bool bRoam = m_eState == kTKSTATE_ROAM;
  const EVec3 P = GetPosition();

  EEntity* pBest = nullptr;
  float fBestD = 0.0f, Rb = 0.0f;
  EDomain* pLevel = AppWorld() ? AppWorld()->m_pLevelDomain : nullptr;
  // In states 1 and 2 no other points are looked for, so the current one can't be lost to a nearer
  // neighbour while the claw closes on it or rests there.
  if ((m_nSnapState == 0 || m_nSnapState == 3) && pLevel) {
    ETempArray<EEntity*> found(*GetThreadLocalStack());
    pLevel->GetEntitiesWithinDistance(O, m_fMaxDistance, true, found);
    for (unsigned i = 0; i < found.Num(); ++i) {
      EEntity* e = found[i];
      // The current snap entity is left out so that, in state 3, only a different point can take
      // over; the held target must not snap to itself.
      if (e->DomainIsSleeping() || !e->GetScriptObject() || e == m_pSnapEntity || e == m_pTarget) continue;
      float fRange = tkmotion::kDEFAULT_TK_SNAP_RANGE;
      // An empty claw snaps to things it could grab, those with a non-zero "Telekinesis" value. A
      // laden one snaps only to entities that state a "TKSnapRange".
      if (bRoam) {
        int iValue = 0;
        e->GetValue("Telekinesis", iValue);
        if (iValue == 0) continue;
      } else if (!e->GetValue("TKSnapRange", fRange)) {
        continue;
      }
      const float d = (P - e->GetPosition()).Length();
      // Keeps the nearest of the entities that are within their own range, so a near point with a
      // small range can lose to a farther one with a larger range.
      if (d <= fRange && (!pBest || d < fBestD)) {
        pBest = e;
        fBestD = d;
        Rb = fRange;
      }
    }
  }
  // The point has moved beyond reach of the source, so it is dropped whatever the state, before
  // any distance to it is used.
  if (m_pSnapEntity && (m_pSnapEntity->GetPosition() - O).Length() > m_fMaxDistance) {
    m_pSnapEntity = nullptr;
    m_nSnapState = 0;
  }
  if (!pBest && !m_pSnapEntity) return;

  float Rs = 0.0f;
  if (m_pSnapEntity) {
    if (bRoam)
      Rs = tkmotion::kDEFAULT_TK_SNAP_RANGE;
    else
      m_pSnapEntity->GetValue("TKSnapRange", Rs);
  }
  const EVec3 U = UpOfClaw();
  // Far larger than a snap range, so an absent point fails the nearness tests below.
  float ds = 9999999.0f, db = 9999999.0f;
  EVec3 vs;
  if (m_pSnapEntity) {
    // Measured across the claw's up direction only: a difference in height neither delays the snap
    // nor breaks it.
    const EVec3 v = tkmotion::Flat(m_pSnapEntity->GetPosition() + K - P, U);
    ds = v.Length();
    vs = tkmotion::Unit(v);
  }
  if (pBest) db = tkmotion::Flat(pBest->GetPosition() + K - P, U).Length();

  EScriptObject* pTargetScript = m_pTarget ? m_pTarget->GetScriptObject() : nullptr;
  // Tells the target's script which point it is now aimed at, or sends an empty message when the
  // point is given up. In roam there is no target, so nothing is sent.
  auto aimAt = [&](EEntity* e) {
    if (!pTargetScript) return;
    if (e)
      pTargetScript->SendMessagef("TKAimAt", nullptr, 0, "s", e->GetName());
    else
      pTargetScript->SendMessagef("TKAimAt", nullptr, 0, "");
  };
  const EVec3 vAcross = tkmotion::Flat(vDir, U);
  switch (m_nSnapState) {
    case 2:
      // Any steering across the surface starts to leave the point; a push purely along the up
      // direction doesn't count.
      if (vAcross.LengthSquared() > 0.0f) m_nSnapState = 3;
      break;
    case 3:
      // The steering stopped before the claw got away, so it is drawn back to the same point.
      if (vAcross.LengthSquared() < 0.00001f) {
        m_nSnapState = 1;
      } else if (pBest && db < Rb) {
        m_nSnapState = 1;
        m_pSnapEntity = pBest;
        aimAt(pBest);
      } else if (ds > 1.1f * Rs) {
        m_nSnapState = 0;
        m_pSnapEntity = nullptr;
        aimAt(nullptr);
      }
      break;
    case 1:
      if (ds < 10.0f) {
        m_nSnapState = 2;
      } else if (ds > 1.1f * Rs) {
        m_nSnapState = 0;
        m_pSnapEntity = nullptr;
        aimAt(nullptr);
      } else {
        // The pull is 1.5 from 50 units outward and weakens to 0.5 at 10, so the claw doesn't
        // overshoot; at 30 units it is 20 / 40 + 0.5 = 1.
        const float p = ds >= 50.0f ? 1.5f : (ds - 10.0f) / 40.0f + 0.5f;
        // Steering and pull are added as vectors. Full input straight away from a point 60 units
        // off still leaves 1.5 - 1 = 0.5 toward it. The strength must be read from the length
        // before the direction is normalized.
        vDir = vDir * fInput + vs * p;
        fInput = vDir.Length();
        vDir.Normalize();
      }
      break;
    default:
      if (pBest && db < Rb) {
        m_nSnapState = 1;
        m_pSnapEntity = pBest;
        aimAt(pBest);
      }
      break;
  }
}

void ETelekinesisEntity::AdjustCameraTarget(float dt, const EVec3& vDestination) {
  // The time step is a divisor below, so a paused or nearly empty frame leaves the camera target
  // alone.
  if (dt < 0.00001f || !m_pCameraTarget) return;
  const EVec3 Q = m_pCameraTarget->GetPosition();
  const EVec3 v = vDestination - Q;
  float d = v.Length();
  // Already there: nothing to move along.
  if (d <= 0.0f) return;
  // Caps the move for this frame: at 0.02 seconds it is at most 30 units, however far the
  // destination has jumped.
  if (d / dt > 1500.0f) d = 1500.0f * dt;
  tkmotion::Put(m_pCameraTarget, Q + v * (d / v.Length()));
}

EVec3 ETelekinesisEntity::GetDestination() const {
  EVec3 v;
  // The tests stop at the first missing value, and a partly filled point is thrown away in favour
  // of the apparent destination.
  if (m_pTarget && m_pTarget->GetScriptObject() && m_pTarget->GetValue("TKDesiredX", v.x) &&
      m_pTarget->GetValue("TKDesiredY", v.y) && m_pTarget->GetValue("TKDesiredZ", v.z))
    return v;
  return m_vApparentDestination;
}

bool ETelekinesisEntity::AllowedToDrop() {
  // With snapping on, a held target may be let go only while it rests on its snap point (state 2).
  if (m_bSnapTypeSet && m_pTarget && m_nSnapState != 2) return false;
  if (!m_pTarget || !m_pTarget->GetScriptObject()) return true;
  int iDont = 0;
  // Without a script VM the value stays 0 and the drop is allowed.
  if (EScriptVM* pVM = EScriptVM::m_spScriptVM)
    pVM->GetScriptTableValueFromFloat(m_pTarget->GetScriptObject(), "TKDontDropMe", iDont);
  return iDont == 0;
}

// Does nothing unless the entity is the current target. For a player's claw it also hands the
// controls to the next handler and stands the player up, but only if the telekinesis handler is
// the active one. Claws with a fixed source just go to the drop state.
void ETelekinesisEntity::TargetRemoved(EEntity* pEntity, bool bRelease) {
  if (!pEntity || pEntity != m_pTarget) return;
  if (m_bPlayerSource) {
    if (bRelease) ReleaseTarget(true);
    EControlHandler* pHandler = AppControls() ? AppControls()->GetControlHandler() : nullptr;
    if (pHandler && pHandler->Type() == kCONTROL_TELEKINESIS) {
      AppControls()->SetControlHandler(pHandler->GetNextControlType(), nullptr);
      if (EPlayerEntity* pOwner = pHandler->GetOwner()) pOwner->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
    }
  }
  SetState(kTKSTATE_DROP);
}

void ETelekinesisEntity::CleanupReferences() {
  EMeshEntity::CleanupReferences();
  if (m_pTarget && m_pTarget->IsDead()) {
    // Has to run before the pointer is cleared, since TargetRemoved compares against it. Passing
    // false keeps ReleaseTarget from being called on a dead target.
    TargetRemoved(m_pTarget, false);
    m_pTarget = nullptr;
  }
  if (m_pSnapEntity && m_pSnapEntity->IsDead()) {
    m_pSnapEntity = nullptr;
    // States 1 to 3 refer to a snap entity, so the state falls back to 0 together with the
    // pointer.
    m_nSnapState = 0;
  }
  if (m_pTrajectoryHit && m_pTrajectoryHit->IsDead()) m_pTrajectoryHit = nullptr;
  if (m_pClawLine && m_pClawLine->IsDead()) m_pClawLine = nullptr;
  if (m_pCameraTarget && m_pCameraTarget->IsDead()) m_pCameraTarget = nullptr;
  if (m_pMarker && m_pMarker->IsDead()) m_pMarker = nullptr;
  if (m_pHolder && m_pHolder->IsDead()) m_pHolder = nullptr;
}

void ETelekinesisEntity::SetSnapEntityType(const char* szName) {
  if (szName && *szName) {
    m_bSnapTypeSet = true;
    // Names longer than 99 characters are cut. strncpy writes no terminator in that case, so it is
    // set by hand.
    strncpy(m_szSnapEntityType, szName, sizeof(m_szSnapEntityType) - 1);
    m_szSnapEntityType[sizeof(m_szSnapEntityType) - 1] = '\0';
  } else {
    // The stored name stays in the buffer; it is this flag that turns off SnapInput and the snap
    // test in AllowedToDrop.
    m_bSnapTypeSet = false;
  }
}

EVec2 ETelekinesisEntity::GrabPromptPosition(const EVec3& vScreen, float w) {
  // Centres the text on the point but keeps the box between 35 and 600 across and its y between 30
  // and 430. For a width of 200, x = 320 gives 220, x = 100 gives 35 and x = 550 gives 400.
  EVec2 s(vScreen.x, PIN(vScreen.y, 30.0f, 430.0f));
  if (s.x < 35.0f + w * 0.5f)
    s.x = 35.0f;
  else if (s.x > 600.0f - w * 0.5f)
    s.x = 600.0f - w;
  else
    s.x = s.x - w * 0.5f;
  return s;
}

void ETelekinesisEntity::RenderGrabPrompt() {
  if (!AppCameras()) return;
  EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iMainFont);
  ECamera* pCamera = AppCameras()->GetRenderCamera();
  if (!pFont || !pCamera) return;
  const float w = (float)pFont->TextLength(tkmotion::kGrabPrompt);
  const EVec3 S =
      pCamera->WorldCoordsToScreen(m_vApparentDestination + tkmotion::UpOf(tkmotion::Player()) * 100.0f, false);
  EVec2 vAt = GrabPromptPosition(S, w);
  const EVec4 vWhite(1.0f, 1.0f, 1.0f, 1.0f);
  AppManagers()->GetDialogManager()->RenderTextBox(AppText()->m_iMainFont, &vAt, tkmotion::kGrabPrompt, w, &vWhite,
                                              EVec2(1.0f, 1.0f), 0, true, 1, nullptr);
}

// ---------------------------------------------------------------- throwing

void ETelekinesisEntity::BoundTargetDistance(float, const EVec3& vFrom, EVec3& vTo) {
  const EVec3 d = vTo - vFrom;
  if (d.Length() > m_fMaxDistance) vTo = vFrom + tkmotion::Unit(d) * m_fMaxDistance;
}

// Solves a launch velocity that carries the target to the aim point, then steps along that path
// with sphere sweeps until something is struck. The strike sets the apparent destination, the
// normal and the hit entity that HandleFlinging and the marker rely on. Returns the claw's new
// position, or the old one when there is nothing to throw or nowhere to throw it.
EVec3 ETelekinesisEntity::PrecomputeTrajectory(EVec3& vDir, float dt, float fInput, float fSpeed) {
  const EVec3 P = GetPosition();
  EVec3 N = P + vDir * (dt * fInput * fSpeed);
  if (!m_pTarget) return P;
  EPhysics* pT = m_pTarget->GetPhysics();
  const float r = tkmotion::SphereRadius(m_pTarget);
  const EVec3 g = tkmotion::GravityOf(m_pTarget);
  // N is where the steering takes the claw, A is where the throw is aimed. They differ only when a
  // snap entity takes over the aim, raised by the radius so the sphere comes to rest on it.
  EVec3 A = m_pSnapEntity ? m_pSnapEntity->GetPosition() + g * r : N;

  ECollide base;
  // Takes over the target's own collision settings, then reduces its shape to one sphere. The
  // target is ignored, as each path begins inside it.
  base.InitFor(m_pTarget);
  int iNoLayers = 0;
  m_pTarget->GetValue("bTKDontUseCollideLayers", iNoLayers);
  // Clears the top four bits of the flags and keeps the rest.
  if (iNoLayers > 0) base.dwFlags &= 0x0FFFFFFFu;
  base.pCollider = this;
  base.pIgnore = m_pTarget;
  base.eSrcType = CPT_OneSphere;
  base.nSpheres = 0;
  base.fRadius = r;

  const float c = pT && pT->GetNumCollideSpheres() > 0 ? pT->GetCollideSphere(0)->centre.y : 0.0f;
  const EVec3 S = m_pTarget->GetPosition() + g * c;
  BoundTargetDistance(dt, S, N);
  BoundTargetDistance(dt, S, A);
  // The pitch is updated only while the aim is away from the claw's present position. It is the
  // share of the maximum distance: 400 of 1000 units gives 0.4.
  if ((A - P).LengthSquared() > 1e-10f) {
    if (ETKControlHandler* pMode = AppControls() ? AppControls()->m_pTKControlHandler : nullptr)
      pMode->SetAmbientPitch(PIN((A - S).Length() / m_fMaxDistance, 0.0f, 1.0f));
  }

  const EVec3 D = A - S;
  const float dist = D.Length();
  if (dist < 0.00001f) return P;
  EVec3 H = tkmotion::Flat(D, g);
  const float h = H.Length();
  H.Normalize();
  // An aim straight above or below has no horizontal direction to throw in, so the claw stays
  // where it is.
  if (h < 0.1f) return P;

  if (tkmotion::Flat(S - P, g).Length() < 0.1f)
    if (EScriptObject* pScript = m_pTarget->GetScriptObject())
      pScript->SendMessagef("TKAiming", GetScriptObject(), 0, "");

  bool bFlat = false, bLob = false;
  if (m_pSnapEntity) {
    int iType = 0;
    m_pSnapEntity->GetValue("TKTargetType", iType);
    // Type 1 forces the flat throw and type 2 the lob; with other values a snap entity made of
    // spheres gets the lob.
    bFlat = iType == 1;
    bLob = iType == 2 || (iType != 1 && tkmotion::HasSpherePrimitive(m_pSnapEntity, false));
  }
  // The flight time sets the shape of the path: 800 units take 0.8 seconds as a lob and 0.2 as a
  // flat throw. Without a forced flat throw, a surface within about 45 degrees of the target's
  // gravity direction also gives a lob.
  const float T = (bLob || (!bFlat && UpOfClaw().Dot(g) >= 0.707f)) ? dist / 1000.0f : dist / 4000.0f;
  const float G = GetPhysicsConstant(PHYSICS_GRAVITY);
  // Solves height = w * T + 0.5 * G * T * T for the launch speed w, so that the path passes
  // through A at time T.
  const float w = T > 0.00001f ? ((A.Dot(g) - S.Dot(g)) - 0.5f * G * T * T) / T : 0.0f;
  const EVec3 v = H * (h / T) + g * w;

  const float kStep = 0.035f;
  float t = 0.0f;
  // The moment when the speed along g, w + G * t, reaches 0, which is the top of the arc. For an
  // aim at equal height it is half of T.
  const float ta = -w / G;
  // The path is followed for 2.75 times the climb, but for at least 2 and at most 4 seconds, so it
  // can run on well past the aim point and always ends.
  const float tmax = MAX(2.0f, MIN(4.0f, 2.75f * ta));
  EEntity* pPlayer = tkmotion::Player();
  const EVec3 vPlayer = pPlayer ? pPlayer->GetPosition() : EVec3(0.0f, 0.0f, 0.0f);
  const EVec3 vUp = tkmotion::UpOf(pPlayer);
  if (m_pClawLine) m_pClawLine->ResetParticleEmitter();
  m_pTrajectoryHit = nullptr;
  bool bBelow = false, bDraw = false, bStrike = false;
  ECollide strike;
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  const EVec3 vView = pCamera ? pCamera->GetViewVector() : EVec3(0.0f, 0.0f, -1.0f);
  ECollisionManager* pCM = tkmotion::World(this);
  // The strokes are drawn together once the sweeps are made (the sweeps
  // neither read the line nor draw random numbers), in the same order.
  EMat4 identity;
  enum { kSTROKES = 64 };
  EVec3 aStrokeFrom[kSTROKES], aStrokeTo[kSTROKES];
  int nStrokes = 0;
  auto drawStrokes = [&]() {
    if (m_pClawLine) m_pClawLine->DrawWaveyLines(identity, aStrokeFrom, aStrokeTo, nStrokes, 2, -5.0f, &cg_vWhite);
    nStrokes = 0;
  };
  auto stroke = [&](const EVec3& a, const EVec3& b) {
    aStrokeFrom[nStrokes] = a;
    aStrokeTo[nStrokes] = b;
    // Flushes a full batch, so the next stroke starts again at index 0 and stays within the
    // arrays.
    if (++nStrokes == kSTROKES) drawStrokes();
  };
  while (!bStrike && t < tmax) {
    const EVec3 p0 = S + v * t + g * (0.5f * G * t * t);
    const float t1 = t + kStep;
    const EVec3 p1 = S + v * t1 + g * (0.5f * G * t1 * t1);
    // Each segment gets its own copy, because a check writes its result into the query.
    ECollide q = base;
    q.InitSegment(p0, p1);
    if (pCM && pCM->CheckCollision(q)) {
      const EVec3 X = q.vEnd;
      const EVec3 e = tkmotion::Unit(p1 - p0);
      // At right angles to both flight and view, so the two strokes of the arrow head open toward
      // the camera.
      const EVec3 side = tkmotion::Unit(e.Cross(vView));
      if (bDraw) stroke(p0, X);
      stroke(X, X - e * 30.0f + side * 15.0f);
      stroke(X, X - e * 30.0f - side * 15.0f);
      if (!bBelow) m_vDestination = X;
      const bool bLevel = !q.pEntity || (AppWorld() && q.pEntity == AppWorld()->GetGlobalEntity());
      // The claw itself stands for the level's geometry here, which leaves null to mean that
      // nothing was struck.
      m_pTrajectoryHit = bLevel ? this : q.pEntity;
      strike = q;
      bStrike = true;
    } else {
      if (bDraw) stroke(p0, p1);
      // Past the top of the arc, the first point below the player's height is kept as the
      // destination. A strike farther down no longer changes it, so the camera target isn't led to
      // the bottom of a drop.
      if (!bBelow && t1 > ta && p1.Dot(vUp) < vPlayer.Dot(vUp)) {
        bBelow = true;
        m_vDestination = p1;
      }
    }
    t = t1;
    // Drawing every other segment makes the line dashed.
    bDraw = !bDraw;
  }
  if (nStrokes) drawStrokes();
  m_fTimeToDestination = t;
  if (!bStrike) {
    m_bNoHit = true;
    // Has to be copied here, as m_vDestination is overwritten with the claw's new position at the
    // end when nothing was struck.
    m_vApparentDestination = m_vDestination;
  } else {
    m_bNoHit = false;
    // For an aim within 50 units of the target the previous apparent destination is kept.
    if (dist > 50.0f) m_vApparentDestination = strike.vEnd;
    const bool bLevel = !strike.pEntity || (AppWorld() && strike.pEntity == AppWorld()->GetGlobalEntity());
    m_vCollideNormal = (!bLevel && strike.eCollisionType == 1) ? tkmotion::UpOf(strike.pEntity) : strike.vNormal;
  }

  if (m_pHolder) {
    EVec3 a = tkmotion::Flat(m_vApparentDestination - m_pHolder->GetPosition(), g);
    const float hh = a.Length();
    a.Normalize();
    if (hh > 0.1f) {
      const EVec3 f = m_pHolder->GetPhysics() ? m_pHolder->GetPhysics()->GetForward() : EVec3(0.0f, 0.0f, 1.0f);
      const float phi = ArcCos(f.Dot(-a));
      EVec3 f2 = -a;
      // Limits the hand's turn to 12.6 per call: a difference of 63 is turned by 12.6 / 63 = 0.2
      // of the way.
      if (phi > 0.00001f && phi > 12.6f) {
        EQuat q0, q1;
        q0.FromCartesian(f);
        q1.FromCartesian(-a);
        f2 = q0.Slerp(q1, 12.6f / phi, true).ToCartesian();
      }
      // The hand keeps its facing within 30 units of the destination, where small movements would
      // swing the direction widely; the marker is still turned.
      if (hh > 30.0f) OrientEntity(m_pHolder, tkmotion::GravityOf(m_pHolder), f2);
      PositionTargetInHolder();
      OrientEntity(m_pMarker, m_vCollideNormal, a);
    }
  }
  if (!bStrike) m_vDestination = N;
  return N;
}

// Waits for the spline to finish, then ends the flight in one of three ways: a plain release after
// a throw or a path that struck nothing, an immediate release after a lob, or a landing animation
// that HandleSettling completes.
void ETelekinesisEntity::HandleFlinging() {
  ESplineController* pSpline = getSplineController();
  // A path with no duration counts as finished, whatever its progress says.
  if (1.0f - pSpline->splineTraversalProgress() >= 0.00001f && pSpline->splineTraversalPeriod() >= 0.00001f) return;
  EMeshEntity* T = m_pTarget;
  EScriptObject* pTargetScript = T ? T->GetScriptObject() : nullptr;
  EScriptObject* pSnapScript = m_pSnapEntity ? m_pSnapEntity->GetScriptObject() : nullptr;

  if (m_bThrown || m_bNoHit) {
    // The spline is cleared before the target is let go, so it no longer drives the claw when the
    // target is detached and set upright.
    pSpline->setPath(0u);
    pSpline->setActive(false);
    tkmotion::LetGo(T);
    tkmotion::StandUpright(T, m_vDstUp);
    // The argument tells the scripts how the flight ended: "1" and "2" here, "3" and "0" for a lob
    // that struck something.
    if (pSnapScript) pSnapScript->SendMessagef("TKCollide", pTargetScript, 0, "s", "1");
    if (pTargetScript) {
      if (m_pSnapEntity) pTargetScript->SendMessagef("TKCollide", pSnapScript, 0, "s", "2");
      tkmotion::QueueRelease(T, m_bThrown ? "1" : "");
    }
    if (EScriptObject* pOwn = GetScriptObject()) pOwn->CallMethodf("ReleaseTarget", nullptr);
    SetVisible(false);
    SetState(kTKSTATE_IDLE);
    m_nSnapState = 0;
    ReleaseTarget(false);
    return;
  }

  // A lob that struck something.
  if (pSnapScript) {
    pSnapScript->SendMessagef("TKCollide", pTargetScript, 0, "s", "3");
    if (pTargetScript) pTargetScript->SendMessagef("TKCollide", pSnapScript, 0, "s", "0");
  }
  // Moves the claw back by one radius, from the height of the sphere's centre to that of its
  // contact point.
  tkmotion::Put(this, GetPosition() - tkmotion::GravityOf(T) * tkmotion::SphereRadius(T));
  tkmotion::Put(T, EVec3(0.0f, 0.0f, 0.0f));
  if (GetMesh()) GetMesh()->SetAnimSpeedScale(1.0f);
  int iValue = 0;
  if (T) T->GetValue("Telekinesis", iValue);
  // Only a target with "Telekinesis" value 4 or a snap entity made of spheres gets the landing
  // animation.
  const bool bLand = iValue == 4 || (m_pSnapEntity && tkmotion::HasSpherePrimitive(m_pSnapEntity, true));
  const EVec3 vForward = GetPhysics() ? GetPhysics()->GetForward() : EVec3(0.0f, 0.0f, 1.0f);
  if (!bLand) {
    if (pTargetScript) pTargetScript->SendMessagef("TKRelease", nullptr, 0, "");
    ReleaseTarget(false);
    pSpline->setPath(0u);
    pSpline->setActive(false);
    // Uses the pointer copied at the top of the method, so it still reaches the target whatever
    // ReleaseTarget did with m_pTarget.
    tkmotion::LetGo(T);
    OrientEntity(T, m_vDstUp, vForward);
    SetVisible(false);
    SetState(kTKSTATE_IDLE);
    m_nSnapState = 0;
    return;
  }
  // The target is not detached and the spline is not cleared on this path; both wait for
  // HandleSettling.
  SetState(kTKSTATE_SETTLE);
  LoadAnim(tkmotion::kLandAnim, 0.1f, false);
  OrientEntity(this, m_vDstUp, vForward);
  if (pTargetScript) pTargetScript->SendMessagef("TKLand", nullptr, 0, "");
}

void ETelekinesisEntity::HandleSettling() {
  if (EMesh* pMesh = GetMesh()) {
    if (pMesh->GetNumSkeletons() > 0) {
      EList<ESkelAnim*>& anims = pMesh->GetSkeleton(0)->GetSkelAnims();
      for (POSITION pos = anims.GetHeadPosition(); pos;) {
        ESkelAnim* a = anims.GetNext(pos);
        // Compares the bare file name, ignoring case, and holds everything back until the
        // animation has reached its end. Without a mesh, a skeleton or that animation the settling
        // completes at once.
        if (strcasecmp(a->GetName(), "Land.jan") == 0 && a->GetFramePct() < 1.0f) return;
      }
    }
  }
  EMeshEntity* T = m_pTarget;
  ESplineController* pSpline = getSplineController();
  pSpline->setPath(0u);
  pSpline->setActive(false);
  // From here on the ending matches that of a throw, except that no "TKCollide" is sent:
  // HandleFlinging has already reported the contact.
  tkmotion::LetGo(T);
  tkmotion::StandUpright(T, m_vDstUp);
  tkmotion::QueueRelease(T, m_bThrown ? "1" : "");
  if (EScriptObject* pOwn = GetScriptObject()) pOwn->CallMethodf("ReleaseTarget", nullptr);
  SetVisible(false);
  SetState(kTKSTATE_IDLE);
  m_nSnapState = 0;
  ReleaseTarget(false);
}

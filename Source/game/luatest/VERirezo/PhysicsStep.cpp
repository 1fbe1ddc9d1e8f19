// The frame step of a physics object: begin, move by velocity, animation or
// a requested position, sweep through the world for colliders, place the
// object and take its new base; and the end-of-frame post-process.
#include <cmath>

#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/TriCache.h"

namespace physicsstep {

void Fatal(int iLine, const char* szExpr) { g_ErrorManager.ErrorMessage("PhysicsStep.cpp", iLine, szExpr, false); }

const char* NameOf(const EEntity* e) { return e ? e->GetName() : "(null)"; }

// Without a clock the result is 0, so the steps scaled by it shrink to nothing instead of failing.
float SimDeltaTime() { return AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f; }

// The comparison is exact, with no tolerance, so even a tiny leftover velocity still counts as
// motion.
bool IsZero(const EVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The entity type of psi blasts.
const int kENTITYTYPE_PsiBlast = 4;

}  // namespace physicsstep

// ---------------------------------------------------------------- the step

void EPhysics::ProcessFrame(float dt) {
  using namespace physicsstep;
  m_fLastStepSeconds = dt;
  ++m_nSteps;
  // Moving again only when this step (or a later change) moves it.
  if (EMeshEntity* me = GetOwnerME())
    if (EMesh* pMesh = me->GetMesh()) pMesh->SetMoving(false);
  // An object that remembers touches has to reach End even if nothing touches it this frame,
  // because that is where the exit messages are sent. It registers before the early returns below,
  // so attached objects get their exits too.
  if (m_dwFlags & PHYSICS_HASTOUCHES) RegisterPostprocess();
  if (GetFlag(PHYSICS_ISATTACHED) != (m_pAttach != nullptr)) Fatal(__LINE__, "GetFlag(PHYSICS_ISATTACHED) == (m_pAttach != 0)");
  // Leaving before Begin means the attach and ignore timers do not run down in steps spent
  // attached.
  if (m_dwFlags & PHYSICS_ISATTACHED) return;
  if (m_dwFlags & PHYSICS_NOPHYSICS) {
    if (m_pAttachChild) SetRelTrans(GetRelTrans(), SRT_Teleport, false);
    return;
  }
  if (IsCollider()) gProcessFrameNumColliders++;
  if (IsCollidee()) gProcessFrameNumCollidees++;
  // Begin comes before any movement because it picks the sphere collision type and runs down the
  // timers that the collision stage reads.
  Begin(dt);

  // Move edits mNew in place, so the old transform is kept as the start of the sweep.
  const EMat4 mOld = GetRelTrans();
  EMat4 mNew = mOld;
  unsigned dwFlags = Move(mNew, dt);
  // Plain velocity movement reports only SRT_Position, and a resting object may report nothing.
  // Either way the step is treated as a sweep unless a teleport was asked for.
  if (!(dwFlags & (SRT_Sweep | SRT_Teleport))) dwFlags |= SRT_Sweep;
  // Cleared here so that the base taken below comes from this step's ground search and not from an
  // older one.
  m_pGroundEntity = nullptr;

  bool bTakeBase = true;
  const bool bForced = (m_dwFlags & PHYSICS_MOVETOFORCED) != 0;
  // Movers are placed directly and do not go through Collide. An object without triangle collision
  // loses the flag here but is still placed as a mover in this step; the change counts from the
  // next one.
  if (m_dwFlags & PHYSICS_MOVINGGEOMETRY) {
    if (m_eCollisionType != CPT_Triangles) {
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: Non-triangle entity treated as mover!", NameOf(m_pOwner));
      m_dwFlags &= ~PHYSICS_MOVINGGEOMETRY;
    }
    SetRelTrans(mNew, dwFlags, bForced);
  } else if (!IsCollider() || (m_dwFlags & PHYSICS_ANIMATIONMOVESONLY) || (m_dwFlags & PHYSICS_ISATTACHED)) {
    SetRelTrans(mNew, dwFlags, bForced);
    // No ground search runs for these objects, so their present base is left alone.
    bTakeBase = false;
  } else if (AppDebugHooks() && AppDebugHooks()->DumpActiveColliders) {
    const int64_t nStart = Profile_GetTimestamp();
    Collide(mOld, mNew, false);
    const double fSeconds = Profile_TimestampsToSeconds(Profile_GetTimestamp() - nStart);
    g_ErrorManager.TraceMessagef("Collider: %s (%.2f ms)", NameOf(m_pOwner), fSeconds * 1000.0);
  } else {
    Collide(mOld, mNew, false);
  }
  // With no ground entity, SetBase gets null and the old base is dropped. In the three states
  // tested here something other than the ground decides what carries the object, so the base stays
  // as it is.
  if (bTakeBase && !GetStateFlag(PHYSICSSTATE_HANGING) && !GetStateFlag(PHYSICSSTATE_MOUNTINGBALL) &&
      !GetStateFlag(PHYSICSSTATE_CANTILEVERHANDLER))
    SetBase(m_pGroundEntity ? m_pGroundEntity->GetPhysics() : nullptr, false);
  m_pGroundEntity = nullptr;
  // A requested position is good for one full step and must be asked for again. The early returns
  // above skip this line, so a request made while attached stays pending.
  m_dwFlags &= ~(PHYSICS_MOVETOPOSITION | PHYSICS_MOVETOFORCED);
}

void EPhysics::StaticPostProcess() {
  const float dt = physicsstep::SimDeltaTime();
  // An End may register further objects; they are ended in this pass too.
  for (int i = 0; i < sm_aPostProcess.Num(); i++) {
    EPhysics* p = sm_aPostProcess[i];
    // Slots can be null, so the list is walked by index and gaps are passed over.
    if (!p) continue;  // destroyed since it registered
    // The flag is cleared before End so that the object can register again from inside it. The new
    // entry lands at the back of the list and is reached in this loop, since Num() is read afresh
    // on each turn.
    p->m_dwFlags &= ~PHYSICS_INPOSTPROCESS;
    p->End(dt);
  }
  // The list is emptied only after the loop, because removing entries earlier would shift the
  // indices still to be visited.
  if (sm_aPostProcess.Num()) sm_aPostProcess.Remove(0, sm_aPostProcess.Num());
}

// The flag keeps an object from standing on the list twice, however many touches it gets in a
// frame.
void EPhysics::RegisterPostprocess() {
  if (m_dwFlags & PHYSICS_INPOSTPROCESS) return;
  m_dwFlags |= PHYSICS_INPOSTPROCESS;
  sm_aPostProcess.AddData(this);
}

void EPhysics::Begin(float dt) {
  if (m_pTriCache) m_pTriCache->AutoTune();
  if (m_eCollisionType == CPT_Spheres || m_eCollisionType == CPT_Spheres_ModelSpace) {
    // Model space is needed once the object leans or has a sphere off its vertical axis. An up.y
    // of 0.999 is a lean of about 2.6 degrees. A centre of (0, 50, 0) keeps the plain type while
    // (10, 50, 0) switches it. The choice is made anew each step, so it can switch back.
    bool bModel = m_vUp.y < 0.999f;
    for (int i = 0; i < m_nNumCollideSpheres && !bModel; i++)
      if (m_aCollideSpheres[i].centre.x != 0.0f || m_aCollideSpheres[i].centre.z != 0.0f) bModel = true;
    m_eCollisionType = bModel ? CPT_Spheres_ModelSpace : CPT_Spheres;
  }
  // Runs down to exactly 0 and no further. With 0.02 s left and a step of 0.033 s it reaches 0
  // before Collide tests it, so attach hits count again in the same step.
  m_fNoAttachTime = m_fNoAttachTime - dt > 0.0f ? m_fNoAttachTime - dt : 0.0f;
  // A negative time means the ignored entity does not expire here. A time of 0 forgets it at the
  // next Begin.
  if (m_fCollideIgnoreTime >= 0.0f) {
    m_fCollideIgnoreTime = m_fCollideIgnoreTime - dt > 0.0f ? m_fCollideIgnoreTime - dt : 0.0f;
    if (m_fCollideIgnoreTime == 0.0f) m_pCollideIgnoreEntity = nullptr;
  }
}

void EPhysics::End(float) { End_ProcessTouch(); }

// ---------------------------------------------------------------- movement

unsigned EPhysics::Move(EMat4& m, float dt) {
  // Animation-only objects get neither gravity nor velocity movement, and Move_Animation zeroes
  // their velocity.
  if (m_dwFlags & PHYSICS_ANIMATIONMOVESONLY) return Move_Animation(m, dt, true, false);
  unsigned dwFlags = 0;
  // The position uses the velocity as it stood before this step's gravity or friction, which are
  // applied further down. A velocity of 300 along x over 1/30 s moves the object 10 units.
  if (!physicsstep::IsZero(m_vVelocity)) {
    m.SetTranslation(m.GetTranslation() + m_vVelocity * dt);
    dwFlags |= SRT_Position;
  }
  UnsetStateFlag(PHYSICSSTATE_SKIDDING);
  // A requested position wins over ground and air movement, so gravity, friction and the pending
  // animation move are left out of that step.
  if (m_dwFlags & PHYSICS_MOVETOPOSITION) dwFlags |= Move_External(m, dt);
  else if (GetStateFlag(PHYSICSSTATE_ONGROUND)) dwFlags |= Move_GenericGround(m, dt);
  else dwFlags |= Move_GenericAir(m, dt);
  return dwFlags;
}

unsigned EPhysics::Move_External(EMat4& m, float) {
  // Replaces the translation outright, including the velocity offset Move has just added.
  m.SetTranslation(m_vMoveToPosition);
  return SRT_Position | SRT_Sweep;
}

unsigned EPhysics::Move_GenericAir(EMat4& m, float dt) {
  unsigned dwResult = SRT_Sweep;
  if (!physicsstep::IsZero(m_vRelAnimMove)) {
    m.SetTranslation(m.GetTranslation() + m_vRelAnimMove);
    // The animation move is used up here; left in place, it would be applied again in the next
    // step.
    m_vRelAnimMove = EVec3(0.0f, 0.0f, 0.0f);
    dwResult |= SRT_Position;
  }
  // m_vGravityDir points away from the ground, as the downward probe in Collide_FindGround shows,
  // so the sign of the pull comes from kPC_GRAVITY.
  if (m_dwFlags & PHYSICS_APPLYGRAVITY) m_vVelocity = m_vVelocity + m_vGravityDir * (kPC_GRAVITY * dt);
  return dwResult;
}

unsigned EPhysics::Move_GenericGround(EMat4& m, float dt) {
  // This call zeroes m_vVelocity first, so the code below works only on what it adds afterwards
  // through m_bAddAnimVelocity.
  const unsigned dwResult = Move_Animation(m, dt, true, false);
  if ((m_dwFlags & PHYSICS_APPLYGRAVITY) && !GetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND)) {
    // On ground too steep to walk, the pull is four times that in the air.
    m_vVelocity = m_vVelocity + m_vGravityDir * (kPC_GRAVITY * 4.0f * dt);
  } else {
    const float s = m_vVelocity.Length();
    if (s > 0.0f) {
      const EVec3 d = m_vVelocity * (1.0f / s);
      // Friction is capped at the present speed, so it can stop the object but not turn it round.
      // With a speed of 5 and a friction of 8, 5 is taken off and the result is 0.
      const float f = dt * kPC_FRICTION;
      m_vVelocity = m_vVelocity - d * (f < s ? f : s);
    }
  }
  return dwResult;
}

unsigned EPhysics::Move_Animation(EMat4& m, float dt, bool bSaveVelocity, bool bKeepVelocity) {
  unsigned dwResult = 0;
  if (!physicsstep::IsZero(m_vRelAnimMove)) {
    m.SetTranslation(m.GetTranslation() + m_vRelAnimMove);
    dwResult = SRT_Position | SRT_Sweep;
  }
  // The velocity has to be saved before m_vRelAnimMove is cleared below. A step of zero length
  // gives a zero velocity instead of a division by zero.
  if (bSaveVelocity) SaveRelAnimVel(dt > 0.0f ? m_vRelAnimMove * (1.0f / dt) : EVec3(0.0f, 0.0f, 0.0f));
  else m_vRelAnimVel = EVec3(0.0f, 0.0f, 0.0f);
  m_vRelAnimMove = EVec3(0.0f, 0.0f, 0.0f);
  if (!bKeepVelocity) m_vVelocity = EVec3(0.0f, 0.0f, 0.0f);
  // The addition must follow the reset of m_vVelocity or it would be wiped out. The request works
  // once, and the saved animation velocity is then cleared.
  if (m_bAddAnimVelocity) {
    AddEffectiveAnimationVelocity();
    m_vRelAnimVel = EVec3(0.0f, 0.0f, 0.0f);
    m_bAddAnimVelocity = 0;
  }
  return dwResult;
}

// Smooths the animation velocity over several steps. From 0, a steady 100 gives 70, then 91, then
// 97.3.
void EPhysics::SaveRelAnimVel(const EVec3& v) { m_vRelAnimVel = v * 0.7f + m_vRelAnimVel * 0.3f; }

// ---------------------------------------------------------------- collision stage

void EPhysics::Collide(const EMat4& mOld, EMat4& mNew, bool bPushed) {
  // Callbacks and pushes can lead back here for the same object. The nested call returns without
  // moving anything, which ends the recursion when objects push each other.
  if (m_dwFlags & PHYSICS_INCOLLIDE) return;
  m_dwFlags |= PHYSICS_INCOLLIDE;
  m_bCollidedWithDomain = 0;
  if (Collide_Internal(mOld, mNew, bPushed)) {
    m_bCollidedWithDomain = 1;
    SetStateFlag(PHYSICSSTATE_COLLIDED);
  }
  // Done after the sweep so that attach states set during it are dropped as well. The same list
  // clears PHYSICSSTATE_HITWATER and m_pCollidedWithEntity.
  if (m_fNoAttachTime > 0.0f) Collide_UnsetAttachFlags();
  // A forced move ends at the requested position whatever was hit on the way.
  if (m_dwFlags & PHYSICS_MOVETOFORCED) SetRelPosition(m_vMoveToPosition, true);
  m_dwFlags &= ~PHYSICS_INCOLLIDE;
}

bool EPhysics::Collide_Internal(const EMat4& mOld, EMat4& mNew, bool bPushed) {
  using namespace physicsstep;
  const float dt = SimDeltaTime();
  // Read before Collide_UnsetFlags wipes it; stair steps and ground snapping both depend on where
  // the object stood before.
  bool bOnGround = GetStateFlag(PHYSICSSTATE_ONGROUND);
  const bool bTryStairs = bOnGround && GetStateFlag(PHYSICSSTATE_AllowStairStep);
  Collide_UnsetFlags();

  ECollideEx c(m_pOwner);
  c.m_vVelocity = m_vVelocity;
  const EVec3 vFrom = mOld.GetTranslation();
  EVec3 vTo = mNew.GetTranslation();
  bool bHit = false;
  ECollideBehavior eBehavior = (m_dwFlags & PHYSICS_SLIDEONCOLLIDE) ? kCOLLIDE_Slide : kCOLLIDE_Stop;
  if (m_pOwner && m_pOwner->IsA(kENTITYTYPE_PsiBlast)) {
    // Psi blasts stop at the first hit even if sliding is set, and the hit leaves their velocity
    // unchanged.
    eBehavior = kCOLLIDE_Stop;
    c.m_bAdjustVelocity = false;
  }

  // Forced moves do not stop at anything. Each hit is reported with the object placed at its
  // contact point, so an fTime of 0.25 on a 200 unit path puts it 50 units along. Collide then
  // sets the final position, and the false result keeps the collided state unset.
  if (!bPushed && (m_dwFlags & PHYSICS_MOVETOFORCED)) {
    EMemMark mark(*GetThreadLocalStack());
    c.InitSegment(vFrom, vTo);
    const EVec3 vStart = c.vStart, vEnd = c.vEnd;
    for (EHitResult* h = m_pCM->MultiCheckCollision(c); h; h = h->pNext) {
      SetAbsPosition(Lerp(vStart, vEnd, h->fTime), true);
      if (m_pOwner) m_pOwner->onCollide(h->pEntity, h->vNormal, -1, 0, false);
      if (h->pEntity) {
        h->pEntity->onCollide(m_pOwner, h->vNormal, -1, 0, true);
        ProcessTouch(*h, m_pOwner);
      }
    }
    return false;
  }

  c.InitSegment(vFrom, vTo);
  if (CollideWithSlide(eBehavior, c, true)) {
    bHit = true;
    if (bTryStairs) {
      // The stair attempt works on a copy, so a failed one leaves the original hit intact. The
      // copy gets back the velocity from before the slide, so that the riser does not slow a
      // successful step.
      ECollideEx c2(c);
      c2.m_vVelocity = m_vVelocity;
      if (Collide_TryStairStep(c2, vFrom, vTo)) c = c2;
    }
    // Must run before the results are used: the callbacks may change the velocity or take the
    // object off the ground, and both c and bOnGround are updated to match.
    SendCollideNotification(c, bOnGround);
    if (c.pEntity && !c.pEntity->IsValid()) Fatal(__LINE__, "!hit.pEntity || hit.pEntity->IsValid()");
    if (!bPushed) ProcessTouch(c);
    handleGroundCollide(c);
    vTo = c.vEnd;
    m_vVelocity = c.m_vVelocity;
  }

  EVec3 vGroundFace = m_vGroundFaceNormal;
  // The ground search reuses c and overwrites the sweep's hit. An nMesh of 255 means no navigation
  // mesh.
  if (Collide_FindGround(bOnGround, vTo, c)) handleGroundCollide(c);
  else m_NavInfo.nMesh = 255;
  // Can put vTo back to the old position, so it has to come before the transform is filled in.
  handleNavigationConstraints(dt, mOld, vGroundFace, vTo);

  unsigned dwFlags = SRT_Position;
  mNew.SetTranslation(vTo);
  // Turning pivots on the translation just set and may shift it, which is why the position flag
  // goes along with the rotation flag.
  if (InterpolateOrientation(dt, mNew)) dwFlags |= SRT_Position | SRT_Rotation;
  SetRelTrans(mNew, dwFlags | SRT_Sweep, false);
  return bHit;
}

// Only sets states and clears none, so the results of the sweep and of the ground search add up
// after Collide_UnsetFlags.
void EPhysics::handleGroundCollide(const ECollideEx& c) {
  if (c.m_bOnGround) SetStateFlag(PHYSICSSTATE_ONGROUND);
  if (c.m_bWalkable) SetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND);
  if (c.dwSurfaceFlags & kSurfaceWater) SetStateFlag(PHYSICSSTATE_HITWATER);
}

// Everything listed here is worked out afresh by each collision stage. PHYSICSSTATE_SKIDDING is
// not in the list, as Move clears it.
void EPhysics::Collide_UnsetFlags() {
  static const PhysicsStateFlag s_aStates[] = {
      PHYSICSSTATE_ONGROUND,      PHYSICSSTATE_ONWALKABLEGROUND, PHYSICSSTATE_COLLIDED,
      PHYSICSSTATE_HEADCOLLIDED,  PHYSICSSTATE_CANMOUNT,         PHYSICSSTATE_ATHANGEDGE,
      PHYSICSSTATE_ATTEETEREDGE,  PHYSICSSTATE_CANMOVERIGHT,     PHYSICSSTATE_CANMOVELEFT,
      PHYSICSSTATE_CANMOVEUP,     PHYSICSSTATE_CANMOVEDOWN,      PHYSICSSTATE_WALLCANMOVERIGHT,
      PHYSICSSTATE_WALLCANMOVELEFT, PHYSICSSTATE_HITSTEEPWALL};
  for (PhysicsStateFlag f : s_aStates) UnsetStateFlag(f);
  Collide_UnsetAttachFlags();
}

void EPhysics::Collide_UnsetAttachFlags() {
  static const PhysicsStateFlag s_aStates[] = {PHYSICSSTATE_HITTRAPEZE, PHYSICSSTATE_HITLADDER,
                                                PHYSICSSTATE_HITCANTILEVER, PHYSICSSTATE_HITPOLE,
                                                PHYSICSSTATE_CANCLIMB,     PHYSICSSTATE_HITCLIMBWALL,
                                                PHYSICSSTATE_HITWATER};
  for (PhysicsStateFlag f : s_aStates) UnsetStateFlag(f);
  m_pCollidedWithEntity = nullptr;
}

// The player's movement modes (chosen each frame from its state bits) and
// its collision step: the sweep with psi-float and ball riding, stair steps
// and auto-mount, the contacts, the ground, the hand and ledge probes, the
// ground distance, the jump clamp and the last walkable position; and the
// recovery of a player that fell out of the world.
#include <cfloat>
#include <cmath>

#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "Game/AppControls.h"
#include "Game/AppLevel.h"
#include "Game/FrameClock.h"
#include "Game/RailControlHandler.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"

namespace playermove {

void Fatal(int iLine, const char* szExpr) { g_ErrorManager.ErrorMessage("PlayerPhysicsMove.cpp", iLine, szExpr, false); }

bool IsZero(const EVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

EVec3 UpRow(const EMat4& m) { return EVec3(m.m[4], m.m[5], m.m[6]); }

// Entity types the step tells apart.
const int kENTITYTYPE_ThoughtBubble = 5;
const int kENTITYTYPE_Trapeze = 6;

// The height of the ground-distance probe's start above the feet, and its reach below them.
const float kGroundProbeLift = 42.0f;
// Collide_OOW_Kludge tests the ground distance against 9900, just below this reach, so the two
// numbers have to change together.
const float kGroundProbeReach = 10000.0f;

}  // namespace playermove

EPlayerEntity* EPlayerPhysicsInt::GetPlayerOwner() const {
  // The class test comes before the cast, so the result is null both without an owner and with an
  // owner of another class. Callers must check for null.
  EEntity* e = GetOwner();
  return e && e->IsA(EPlayerEntity::StaticClass()) ? static_cast<EPlayerEntity*>(e) : nullptr;
}

void EPlayerPhysicsInt::End(float dt) { EPhysics::End(dt); }

// ---------------------------------------------------------------- movement

unsigned EPlayerPhysicsInt::Move(EMat4& m, float dt) {
  RegisterPostprocess();
  // Collide_Internal has no time parameter; it reads this global when it turns the player, so it
  // has to be set before the collision step.
  g_dt = dt;
  // This early return skips the velocity step, the landing flags and the knapsack update below.
  if (GetFlag(PHYSICS_ANIMATIONMOVESONLY)) return Move_Animation(m, dt, true, false);

  unsigned dwFlags = 0;
  if (!playermove::IsZero(m_vVelocity)) {
    // With zero velocity the translation in m stays as the caller passed it, and no position or
    // sweep bit is raised here.
    m.SetTranslation(GetRelTrans().GetTranslation() + m_vVelocity * dt);
    dwFlags |= SRT_Position | SRT_Sweep;
  }
  UnsetStateFlag(PHYSICSSTATE_SKIDDING);

  // The first matching bit wins, so the order is a priority: a player with both the rail and the
  // ground bit set moves as on a rail. A floating player on the ground skips the ground mode and,
  // with no later bit set, ends in the air mode.
  if (GetFlag(PHYSICS_MOVETOPOSITION)) dwFlags |= Move_External(m, dt);
  else if (GetStateFlag(PHYSICSSTATE_ONTIGHTROPE)) dwFlags |= Move_Tightrope(m, dt);
  else if (GetStateFlag(PHYSICSSTATE_ONRAIL)) dwFlags |= Move_Rail(m, dt);
  else if (GetStateFlag(PHYSICSSTATE_INCANOE)) dwFlags |= Move_Canoe(m, dt);
  else if (GetStateFlag(PHYSICSSTATE_ONCANTILEVER)) dwFlags |= Move_Cantilever(m, dt);
  else if (GetStateFlag(PHYSICSSTATE_RIDINGBALL)) dwFlags |= Move_Animation(m, dt, true, true);
  else if (GetStateFlag(PHYSICSSTATE_ONCLIMBWALL) || GetStateFlag(PHYSICSSTATE_ONTRAPEZE) ||
           GetStateFlag(PHYSICSSTATE_MOUNTINGBALL))
    dwFlags |= Move_Animation(m, dt, false, false);
  else if (GetStateFlag(PHYSICSSTATE_ONGROUND) && !GetStateFlag(PHYSICSSTATE_PSIFLOAT))
    dwFlags |= Move_PlayerGenericGround(m, dt);
  else if (GetStateFlag(PHYSICSSTATE_DROPDOWNLEDGE)) {
    // The velocity step above is the whole move.
  } else if (GetStateFlag(PHYSICSSTATE_CLIMBING) || GetStateFlag(PHYSICSSTATE_MOUNTING_LEDGE) ||
             GetStateFlag(PHYSICSSTATE_HANGING) || GetStateFlag(PHYSICSSTATE_ONLADDER) ||
             GetStateFlag(PHYSICSSTATE_ONPOLE) || GetStateFlag(PHYSICSSTATE_LADDERDISMOUNTTOP))
    dwFlags |= Move_Animation(m, dt, true, false);
  else
    dwFlags |= Move_PlayerGenericAir(m, dt);

  // Landing: fast falls land hard, and tumble when also running forward.
  const EVec3& U = GetUp();
  // Speed along the up axis, negative while falling. It is read after the movement mode has run,
  // so gravity added in this frame already counts.
  const float w = m_vVelocity.Dot(U);
  if (w < -kPC_HARDLANDVEL) {
    SetStateFlag(PHYSICSSTATE_HARDLANDING);
    UnsetStateFlag(PHYSICSSTATE_TUMBLELANDING);
    const EVec3 h = m_vVelocity - U * w;
    const float hl = h.Length();
    // The tumble needs enough speed across the up axis and a direction within about 37 degrees of
    // forward (cosine 0.8). The speed is tested first, so the division runs only for motion above
    // the threshold.
    if (hl > kPC_TUMBLELANDVEL && (h * (1.0f / hl)).Dot(GetForward()) > 0.8f) SetStateFlag(PHYSICSSTATE_TUMBLELANDING);
  } else {
    UnsetStateFlag(PHYSICSSTATE_HARDLANDING);
    UnsetStateFlag(PHYSICSSTATE_TUMBLELANDING);
  }

  EPlayerEntity* pPlayer = GetPlayerOwner();
  if (EKnapsackEntity* pPack = pPlayer ? pPlayer->GetKnapsack() : nullptr) {
    EMesh* pMesh = pPlayer->GetMesh();
    // The knapsack follows the spine joint, or the entity's own position when the player has no
    // mesh.
    pPack->UpdatePosition(pMesh ? pMesh->GetJointWorldPos("spineJC_1") : GetAbsPosition(), dt);
  }
  return dwFlags;
}

unsigned EPlayerPhysicsInt::Move_PlayerGenericAir(EMat4& m, float dt) {
  unsigned dwResult = Move_Animation(m, dt, true, true);
  // Gravity is held off for the whole of a jump or z-lock jump, so in those states the rise
  // changes here only through Move_Animation.
  if (!GetStateFlag(PHYSICSSTATE_ZLOCKJUMP) && !GetStateFlag(PHYSICSSTATE_JUMPING) && GetFlag(PHYSICS_APPLYGRAVITY)) {
    const EVec3 g = m_vGravityDir * (kPC_GRAVITY * dt);
    // Move has already advanced the position with the old velocity, which is why only the half
    // step is added below. With a gravity of 1000 and dt 0.1, g is 100 and the extra distance is
    // 100 * 0.05 = 5, the same as half of 1000 * 0.1 squared.
    m_vVelocity = m_vVelocity + g;
    // The half step of constant acceleration.
    m.SetTranslation(m.GetTranslation() + g * (dt * 0.5f));
    dwResult |= SRT_Position | SRT_Sweep;
  }
  return dwResult;
}

unsigned EPlayerPhysicsInt::Move_PlayerGenericGround(EMat4& m, float dt) {
  // The animation runs first; the velocity changes below affect the position only from the next
  // step on, since m is not touched again.
  const unsigned dwResult = Move_Animation(m, dt, true, true);
  const EMeshEntity* me = GetOwnerME();
  const bool bMoving = me && me->InAction(kAS_Movement);
  const bool bJumping = GetStateFlag(PHYSICSSTATE_JUMPING);
  const bool bGravityOn = !GetStateFlag(PHYSICSSTATE_ZLOCKJUMP) && !bJumping && GetFlag(PHYSICS_APPLYGRAVITY);
  const bool bRidingBall = GetStateFlag(PHYSICSSTATE_RIDINGBALL);
  const EVec3 gravity = m_vGravityDir * (kPC_GRAVITY * dt);

  if (bGravityOn && !GetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND) && !bRidingBall) {
    // Steep ground: one gravity, and slides steer and stop speeding up.
    m_vVelocity = m_vVelocity + gravity;
    if (GetStateFlag(PHYSICSSTATE_SLIDING)) {
      const EVec3& R = GetRight();
      const EVec3 side = R * m_vVelocity.Dot(R);
      // Sideways damping fades in with speed: none up to 600, half at 800, full from 1000 on. The
      // speed used already includes this frame's gravity.
      float k = (m_vVelocity.Length() - 600.0f) / 400.0f;
      k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
      const float f = dt * kPC_SlideSteerFriction;
      // The factor f is capped at 1, so a long frame removes the sideways part at most once and
      // cannot turn it round.
      m_vVelocity = m_vVelocity - side * ((f < 1.0f ? f : 1.0f) * k);
      const float s = m_vVelocity.Length();
      // Scaling the whole vector limits the speed and keeps the direction of the slide.
      if (s > kPC_SlideTerminalVelocity) m_vVelocity = m_vVelocity * (kPC_SlideTerminalVelocity / s);
    }
  } else if (!bMoving && !bJumping) {
    // Friction across the up axis only; it never reverses the motion.
    const EVec3& U = GetUp();
    const EVec3 h = m_vVelocity - U * m_vVelocity.Dot(U);
    const float s = h.Length();
    // Guards the division by s below when the player has no motion across the up axis.
    if (s > 0.0f) {
      const float f = dt * kPC_FRICTION;
      // Friction takes off a fixed amount of speed, not a share of it. With f at 5 and s at 20 a
      // quarter of h goes and 15 remains; with f at 30 the factor becomes 1 and the player stops.
      // No gravity is added in this branch.
      m_vVelocity = m_vVelocity - h * ((f < s ? f : s) / s);
    }
  } else if (bGravityOn && !bRidingBall) {
    m_vVelocity = m_vVelocity + gravity;
  }
  return dwResult;
}

unsigned EPlayerPhysicsInt::Move_Tightrope(EMat4& m, float) {
  // Overwrites the velocity step that Move wrote into m, so velocity does not carry the player
  // along the rope.
  m.SetTranslation(GetAbsPosition());
  m_vRelAnimVel = EVec3(0.0f, 0.0f, 0.0f);
  return 0;
}

unsigned EPlayerPhysicsInt::Move_Rail(EMat4&, float dt) {
  EControlHandler* pHandler = AppControls() ? AppControls()->GetControlHandler() : nullptr;
  // Without a rail handler the pending animation move is left in place, because the return comes
  // before it is cleared.
  if (!pHandler || pHandler->Type() != kCONTROL_RAIL) return 0;
  // The part of the animation's move along the up axis becomes a height change for the rail
  // handler. The whole move is then saved as a velocity and cleared, so it cannot be applied a
  // second time.
  static_cast<RailControlHandler*>(pHandler)->AlterDesiredHeight(m_vRelAnimMove.Dot(GetUp()));
  SaveRelAnimVel(dt > 0.0f ? m_vRelAnimMove * (1.0f / dt) : EVec3(0.0f, 0.0f, 0.0f));
  m_vRelAnimMove = EVec3(0.0f, 0.0f, 0.0f);
  return 0;
}

unsigned EPlayerPhysicsInt::Move_Canoe(EMat4&, float dt) {
  const float s = m_vVelocity.Length();
  if (s > 0.0f) {
    // Drag is proportional to speed: if drag times dt is 0.1, a speed of 50 drops to 45. The lower
    // clamp keeps a long frame from reversing the canoe, and the scaling below keeps its
    // direction. Move has already used the undamped velocity for this frame's position.
    float s2 = s - s * kPC_WATERDRAG * dt;
    s2 = s2 < 0.0f ? 0.0f : (s2 > kPC_WATERMAXSPEED ? kPC_WATERMAXSPEED : s2);
    m_vVelocity = m_vVelocity * (s2 / s);
  }
  return 0;
}

unsigned EPlayerPhysicsInt::Move_Cantilever(EMat4& m, float dt) {
  m_vRelAnimMove = m_vRelAnimMove * 2.0f;
  return Move_Animation(m, dt, false, false);
}

// ---------------------------------------------------------------- collision step

bool EPlayerPhysicsInt::Collide_Internal(const EMat4& mOld, EMat4& mNew, bool) {
  using namespace playermove;
  // Kept for the jump clamp near the end, which compares the rise before and after the collision.
  const EVec3 vEntry = m_vVelocity;
  // The ground and ball states are saved before Collide_UnsetFlags runs; the rest of the step
  // works from these copies.
  bool bOnGround0 = GetStateFlag(PHYSICSSTATE_ONGROUND);
  bool bRidingBall = GetStateFlag(PHYSICSSTATE_RIDINGBALL);
  bool bTryStep = bOnGround0;
  Collide_UnsetFlags();

  const EVec3& U = GetUp();
  EPlayerEntity* pPlayer = GetPlayerOwner();
  ECollideEx c(m_pOwner);
  const EVec3 vFrom = mOld.GetTranslation();
  EVec3 vTo = mNew.GetTranslation();
  const ECollideBehavior eBehavior = GetFlag(PHYSICS_SLIDEONCOLLIDE) ? kCOLLIDE_Slide : kCOLLIDE_Stop;

  bool bHit = false;
  // The sweep repeats only when the player falls off the ball. That clears bRidingBall, so a
  // second pass always leaves the loop and there are at most two sweeps.
  for (;;) {
    // Each pass starts again from the player's own velocity, so a repeat does not inherit the
    // result of the first sweep.
    c.m_vVelocity = m_vVelocity;
    c.InitSegment(vFrom, vTo);
    c.m_bNoClimb = GetStateFlag(PHYSICSSTATE_INCANOE);
    c.m_bNoClimbSteep = false;
    c.fPushDist = 1.01f;
    bHit = CollideWithSlide(eBehavior, c, true);
    c.fPushDist = 1.0f;
    if (!bHit) break;
    if (GetStateFlag(PHYSICSSTATE_PSIFLOAT)) {
      // Floating: a hit never lifts the player faster than it already rose.
      const EMat4 inv = GetInvTrans();
      EVec3 local = inv.Mul3Vec3(c.m_vVelocity);
      const EVec3 own = inv.Mul3Vec3(m_vVelocity);
      // The comparison is made along the player's local y axis. An own rise of 10 against a
      // resolved 40 gives 10, and an own fall of -20 against 0 stays -20. The other two components
      // keep the sweep's result.
      if (own.y < local.y) local.y = own.y;
      c.m_vVelocity = GetAbsTrans().Mul3Vec3(local);
      break;
    }
    if (!bRidingBall) break;
    if ((c.dwSurfaceFlags & kSurfacePipe) && c.m_bOnGround && bOnGround0) {
      // Along pipes the ball keeps its speed.
      const EVec3 r = GetRelVelocity();
      const EVec3 q = c.m_vVelocity;
      // 0.866 is the cosine of 30 degrees. If the sweep turned the ball by less than that, its new
      // direction is kept but the length comes from the relative velocity, so a slowdown from 300
      // to 280 becomes 300 again.
      if (r.SafeGetNormal().Dot(q.SafeGetNormal()) > 0.866f) c.m_vVelocity = q.SafeGetNormal() * r.Length();
    }
    if (pPlayer && pPlayer->MaybeFallOffBall(c)) {
      bRidingBall = false;
      continue;
    }
    break;
  }

  if (bHit) {
    // The absolute value covers overhangs too: the flag is set for surfaces within about 20
    // degrees of upright.
    if (std::fabs(c.vNormal.Dot(U)) < 0.34f) SetStateFlag(PHYSICSSTATE_HITSTEEPWALL);
    if (c.pEntity) {
      if (c.pEntity->IsA(kENTITYTYPE_ThoughtBubble) && c.pEntity->IsMeshEntity() &&
          static_cast<EMeshEntity*>(c.pEntity)->InAction(kBAS_Snap_Trap))
        SetStateFlag(PHYSICSSTATE_HITSNAPTRAP);
      if (c.pEntity->GetEntityFlag(ENTITY_CANNOTBESTOODON) || c.pEntity->GetEntityFlag(ENTITY_CANNOTBESTOODONBYPLAYER))
        bTryStep = false;
    }
    if (bTryStep) {
      // The step is tried on a copy with the velocity from before the hit. The copy replaces c
      // only on success; otherwise c still holds the sweep's result for the auto-mount test.
      ECollideEx c2(c);
      c2.m_vVelocity = m_vVelocity;
      c2.fPushDist = 0.0f;
      if (Collide_TryStairStep(c2, vFrom, vTo)) {
        c2.fPushDist = c.fPushDist;
        c = c2;
      } else if (Collide_TryAutoMount(c, c2, vFrom)) {
        handleMount(c);
      }
    }
    SendCollideNotification(c, bOnGround0);
    if (c.pEntity && !c.pEntity->IsValid()) Fatal(__LINE__, "!hit.pEntity || hit.pEntity->IsValid()");
    ProcessTouch(c);
    const bool bStraightjacket = GetStateFlag(PHYSICSSTATE_Straightjacket);
    if ((c.dwSurfaceFlags & kSurfaceCantilever) || (c.pEntity && c.pEntity->IsA(kENTITYTYPE_Trapeze))) {
      // A player in the straightjacket cannot take hold, so the surface is only marked as not
      // walkable for the ground handlers below.
      if (bStraightjacket) c.m_bWalkable = false;
      else handleClimbPlane(c);
      // The result in c is copied back to the player further down. This line makes that copy keep
      // the player's own velocity instead of the one left by the slide.
      c.m_vVelocity = m_vVelocity;
    } else if (c.dwSurfaceFlags & kSurfacePole) {
      if (bStraightjacket) c.m_bWalkable = false;
      else handlePole(c);
    }
    handleGroundCollide(c);
    handleGroundPlane(c);
    vTo = c.vEnd;
    m_vVelocity = c.m_vVelocity;
    setHitEntityAndFlag(c.pEntity, -1);
  }

  c.m_bNoClimbSteep = false;
  // The ground search runs even when the sweep hit nothing, so walking without touching anything
  // still finds the floor.
  if (Collide_FindGround(bOnGround0, vTo, c)) {
    handleGroundCollide(c);
    handleGroundPlane(c);
    if (c.pEntity) setHitEntityAndFlag(c.pEntity, -1);
  }

  // The ledge probe runs only when the hand probe reports nothing.
  if (!Collide_CheckHands(vFrom, vTo, c)) Collide_CheckLedge(vFrom, c, bOnGround0);

  // How far the ground lies below the feet.
  c.fPushDist = 0.0f;
  if (m_pCM->LineCheck(vTo + U * kGroundProbeLift, vTo - U * kGroundProbeReach, c, m_pOwner, 0.0f)) {
    m_vGroundNormal = c.vNormal;
    // The probe starts 42 above the feet, so that height is taken off: a length of 52 means ground
    // 10 below. A hit above the feet would give a negative distance and counts as 0.
    const float d = c.fLength - kGroundProbeLift;
    m_fGroundDist = d > 0.0f ? d : 0.0f;
  } else {
    m_vGroundNormal = U;
    m_fGroundDist = FLT_MAX;
  }

  if (GetStateFlag(PHYSICSSTATE_JUMPING)) {
    // A collision never makes a jump rise faster, nor start rising when falling.
    const float a = vEntry.Dot(U);
    const float b = m_vVelocity.Dot(U);
    // With a rise of 10 before and 50 after, the limit is 10. With -30 before and 20 after, the
    // limit is 0. With -30 before and -10 after, nothing changes, so a collision may still slow a
    // fall.
    if (b > a) {
      const float lim = a > 0.0f ? a : 0.0f;
      m_vVelocity = m_vVelocity + U * ((b < lim ? b : lim) - b);
    }
  }

  if (GetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND)) {
    m_fLastOnGroundTime = AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f;
    // Taken before SetRelTrans stores this step's result. Collide_OOW_Kludge puts a lost player
    // back here.
    m_vLastOnGroundPos = GetAbsPosition();
  }
  // This comes after the handlers and probes, so attach flags they set during this step are
  // dropped again while the time is positive.
  if (m_fNoAttachTime > 0.0f) Collide_UnsetAttachFlags();

  mNew.SetTranslation(vTo);
  unsigned dwFlags = SRT_Position;
  if (InterpolateOrientation(g_dt, mNew)) dwFlags |= SRT_Position | SRT_Rotation;
  // The positions are compared after the turn, and the position bit is dropped when there is no
  // net movement. The sweep bit is passed in either case.
  if (mNew.GetTranslation() == mOld.GetTranslation()) dwFlags &= ~SRT_Position;
  SetRelTrans(mNew, dwFlags | SRT_Sweep, false);

  if (EThoughtBubbleEntity* pBubble = pPlayer ? pPlayer->GetBubble() : nullptr)
    pBubble->AddPlayerMovement(mNew.GetTranslation() - mOld.GetTranslation());
  // Reports the sweep only; ground found by the later probes does not count as a hit.
  return bHit;
}

void EPlayerPhysicsInt::Collide_OOW_Kludge(EMat4& m) {
  const float b = GetMinY();
  const EVec3 up = playermove::UpRow(m);
  const EVec3 p = m.GetTranslation();
  ECollide rec(nullptr);
  rec.nSpheres = 1;
  rec.fPushDist = 1.0f;
  // The probe covers the lowest 60 units of the shape. With b at -50 and the origin at height 100
  // it runs from 110 down to 50; a hit ending at 70 puts the origin at 120 and the lowest point at
  // 70.
  if (m_pCM->LineCheck(p + up * (b + 60.0f), p + up * b, rec, m_pOwner, 0.0f)) {
    // The lowest point of the shape stands on the surface.
    m.SetTranslation(rec.vEnd - up * b);
    return;
  }
  if (!sm_bOOWKludgeDisabled && up.Dot(m_vGravityDir) > 0.999f && m_fGroundDist > 9900.0f && AppLevel() &&
      AppLevel()->LevelLoaded()) {
    // Reached only when the short probe found nothing. A ground probe that missed left FLT_MAX as
    // the distance, which passes the 9900 test. The velocity is cleared so the speed of the fall
    // does not carry on from the restored position.
    m.SetTranslation(m_vLastOnGroundPos);
    m_vVelocity = EVec3(0.0f, 0.0f, 0.0f);
  }
}

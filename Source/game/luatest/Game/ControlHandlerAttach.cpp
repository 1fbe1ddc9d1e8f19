// The attach tests: from the player's contacts, the lines he touches and
// the stick, which prop he takes hold of, and the switch into the mode that
// drives it with the activation data that mode expects.
#include <strings.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "Entity/PlayerEntity.h"
#include "Entity/PropEntities.h"
#include "Game/CantileverControlHandler.h"
#include "Game/ControlHandler.h"
#include "Game/GameApp.h"
#include "Game/PlayerControlHandler.h"
#include "Game/WallControlHandler.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"

namespace ControlHandlerAttach {

// The hands sphere in the player's frame (+y up, +z ahead).
const float kHANDS_RADIUS = 10.0f;
const float kHANDS_UP = 105.0f;
const float kHANDS_AHEAD = 40.0f;
// A rail or rope end closer than this (units along the line) only marks
// the player as at the end; facing an end within kEND_FACING refuses.
const float kRAIL_END = 1.0f;
// Far smaller than the rail's limit, so a rope can be stepped on almost at its very end.
const float kROPE_END = 0.00001f;
const float kEND_FACING = 5.0f;
const float kRAIL_BELOW = -20.0f;
// A rope touched more than this far below the player's feet is grabbed
// from below unless he falls past it faster than kROPE_FALL a frame.
const float kROPE_BELOW = -50.0f;
const float kROPE_FALL = -50.0f;
const float kROPE_ABOVE = 10.0f;
const float kLADDER_FACING = 0.1f;
const float kLADDER_STICK = -0.5f;
const float kLADDER_TOP_FACING = 0.5f;
const float kLADDER_BEHIND = -20.0f;
const float kTRAPEZE_LIFT = 120.0f;
const float kLEDGE_CANDIDATE_REACH = 50.0f;
const unsigned kLEDGE_SET_FLAGS = 11;
const int kLEDGE_SPHERES = 2;

// Carries a small number through the void pointer of the activation data; the receiving mode must
// read it as a number and never dereference it.
void* ModeValue(intptr_t i) { return reinterpret_cast<void*>(i); }

void NoEntity(const char* szKind) { g_ErrorManager.TraceMessagef(TT_None, "%s: No entity to attach to!", szKind); }

// The segment's normal in the world; zero when the line has none, which
// every ladder test refuses.
EVec3 SegmentNormal(const ELineCollision& lines, int iSeg) {
  // The normals are counted separately because a line can have fewer of them than segments. A zero
  // normal gives dot products of 0, which fail the front test's -0.5 stick limit and the top
  // test's 0.5 limits.
  if (iSeg < 0 || iSeg >= lines.NumSegs() || (int)lines.GetNormals().size() <= iSeg) return EVec3(0.0f, 0.0f, 0.0f);
  const EEntity* pOwner = lines.GetOwner();
  const EPhysics* pPhysics = pOwner ? pOwner->GetPhysics() : nullptr;
  const EVec3& n = lines.GetSegmentNormal(iSeg);
  // A normal is only a direction, so it is turned without the translation that LinePoint applies
  // to points.
  return pPhysics ? pPhysics->GetAbsTrans().Mul3Vec3(n) : n;
}

EVec3 LinePoint(const ELineCollision& lines, int iPoint) {
  const EEntity* pOwner = lines.GetOwner();
  const EPhysics* pPhysics = pOwner ? pOwner->GetPhysics() : nullptr;
  // The index is not checked: callers must keep it between 0 and the last point.
  const EVec3& p = lines.GetPoints()[iPoint];
  return pPhysics ? pPhysics->GetAbsTrans().TransformPoint(p) : p;
}

}  // namespace ControlHandlerAttach

using namespace ControlHandlerAttach;

// ---- Line hits ----

EHitResult* EControlHandler::CheckForSplines(int eLoc, EEntity* pEntity, EVec3* pvCentre) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return nullptr;
  ESphere probe;
  if (eLoc == kSPLINELOC_Hands) {
    const EVec3 c = pPhysics->GetAbsPosition() + pPhysics->GetUp() * kHANDS_UP + pPhysics->GetForward() * kHANDS_AHEAD;
    probe = ESphere(c, kHANDS_RADIUS);
  } else {
    probe = pPhysics->GetTransformedCollideSphere(0);
  }
  // Written before any query, so the caller gets the centre even when nothing is hit, but not when
  // the player has no physics.
  if (pvCentre) *pvCentre = probe.centre;
  if (pEntity) {
    const EPhysics* pOther = pEntity->GetPhysics();
    // The entity's line is queried only if its physics collides as capsules; otherwise it counts
    // as not touched.
    if (!pOther || !pEntity->GetLineCollision() || pOther->GetCollisionType() != CPT_Capsules) return nullptr;
    return pEntity->CheckForIntersection(probe);
  }
  ECollisionManager* pCM = pPhysics->GetCollisionManager();
  return pCM ? pCM->CheckSplines(probe, pPlayer) : nullptr;
}

// The first match in list order wins. A returned hit has a line, an owner and a script object,
// which lets the callers dereference the first two unchecked. It is still linked to the hits after
// it.
EHitResult* EControlHandler::FindPropLineHit(EHitResult* pHits, const char* szClass, bool bProploader) {
  for (EHitResult* pHit = pHits; pHit; pHit = pHit->pNext) {
    if (pHit->eType != CCT_CapsuleEdge || !pHit->pLines) continue;
    EEntity* pOwner = pHit->pLines->GetOwner();
    EScriptObject* pScript = pOwner ? pOwner->GetScriptObject() : nullptr;
    if (!pScript) continue;
    if (pScript->IsA(szClass)) return pHit;
    const char* szType = nullptr;
    if (bProploader && pScript->GetTableValue("Type", szType) && szType && strcasecmp(szType, "gen_proploader") == 0)
      return pHit;
  }
  return nullptr;
}

bool EControlHandler::IsLadderLineHit(const EHitResult* pHit) {
  if (!pHit) return false;
  // Judges a copy cut off from the list; otherwise a later ladder in the chain would make this hit
  // count as one.
  EHitResult one = *pHit;
  one.pNext = nullptr;
  return FindPropLineHit(&one, "global.props.Ladder", true) != nullptr;
}

// ---- Tests on lines ----

bool EControlHandler::TryAttachNewRail(EHitResult* pHits, const EVec3&, float, bool* pbAtEnd) {
  EHitResult* pHit = FindPropLineHit(pHits, "global.props.Railslide", false);
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pHit || !pPhysics || !m_pGameApp) return false;
  // While the no-attach time runs, a player who has just let go cannot take the same rail again.
  if (pPhysics->GetNoAttachTime() != 0.0f) return false;
  const ELineCollision& lines = *pHit->pLines;
  const float t = lines.GetT(*pHit);
  float d0 = 0.0f, d1 = 0.0f;
  lines.GetDistances(t, d0, d1);
  if (d0 < kRAIL_END || d1 < kRAIL_END) {
    // The flag is only ever set to true here, so the caller has to clear it beforehand.
    if (pbAtEnd) *pbAtEnd = true;
    return false;
  }
  // Measured along the player's own up axis: a position 25 units below the rail gives -25 and is
  // refused, 15 below is accepted.
  if ((pPhysics->GetAbsPosition() - lines.ParametricToPoint(t)).Dot(pPhysics->GetUp()) < kRAIL_BELOW) return false;
  const float c = lines.GetForward(t).Dot(pPhysics->GetForward());
  // c is positive when the player faces along the line. With d0 = 3 and c = -0.4 he would run off
  // the start at once and is refused; with c = 0.4 he has the rail ahead of him and may attach.
  if ((d0 < kEND_FACING && c < 0.0f) || (d1 < kEND_FACING && c > 0.0f)) return false;
  m_pGameApp->SetControlHandler(kCONTROL_RAIL, lines.GetOwner());
  return true;
}

bool EControlHandler::TryAttachNewLadder_Front(EHitResult* pHits, const EVec3& vDir, float fMagnitude) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return false;
  // A centred stick never attaches, so merely brushing a ladder does not grab it.
  if (IsSet(PHYSICSSTATE_Straightjacket) || pPhysics->GetNoAttachTime() != 0.0f || fMagnitude == 0.0f) return false;
  EHitResult* pHit = pHits;
  while (pHit && !IsLadderLineHit(pHit)) pHit = pHit->pNext;
  if (!pHit) return false;
  EEntity* pLadder = pHit->pLines->GetOwner();
  const ELineCollision& lines = *pHit->pLines;
  // The body finds the ladder, but the hands decide the segment and the place on it, so a ladder
  // that the hands cannot reach is refused.
  EHitResult* pHands = CheckForSplines(kSPLINELOC_Hands, pLadder);
  if (!pHands) return false;
  const int s = pHands->iDstPrimitive;
  const float u = pHands->fDstT;
  // A hit at the very first or very last point means the hands are at or beyond an end of the
  // line, with no rung to take hold of.
  if (s == 0 && u == 0.0f) return false;
  if (s == lines.NumSegs() - 1 && u >= 1.0f) return false;
  const EVec3 N = SegmentNormal(lines, s);
  // The normal points away from the climbing side, so a player facing the ladder has a negative
  // dot. Standing side-on, up to 0.1, is still allowed.
  if (N.Dot(pPhysics->GetForward()) > kLADDER_FACING) return false;
  // For a unit direction the stick must push within 60 degrees of straight into the ladder: 45
  // degrees off gives -0.71 and passes, 70 degrees off gives -0.34 and fails.
  if (N.Dot(vDir) > kLADDER_STICK) return false;
  attachToLadder(pLadder);
  return true;
}

bool EControlHandler::TryAttachNewLadder_Top(EHitResult* pHits, const EVec3& vDir, float fMagnitude) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return false;
  if (fMagnitude == 0.0f || IsSet(PHYSICSSTATE_Straightjacket)) return false;
  EHitResult* pHit = pHits;
  while (pHit && !IsLadderLineHit(pHit)) pHit = pHit->pNext;
  if (!pHit) return false;
  const ELineCollision& lines = *pHit->pLines;
  const int s = pHit->iDstPrimitive;
  const float u = pHit->fDstT;
  const EVec3 N = SegmentNormal(lines, s);
  // The mirror of the front test: the player walks out over the top, so both his facing and the
  // stick must lie within 60 degrees of the normal.
  if (N.Dot(pPhysics->GetForward()) < kLADDER_TOP_FACING || N.Dot(vDir) < kLADDER_TOP_FACING) return false;
  // The end point the player stands over, and the way the line leaves it.
  const long k = lroundf((float)s + u);
  // Rounding picks the nearest point: on a line of 4 segments, segment 3 at 0.6 rounds to 4, the
  // last point, while segment 1 at 0.6 rounds to 2 and is refused as mid-line.
  const int nSegs = lines.NumSegs();
  EVec3 D;
  if (k == 0)
    D = LinePoint(lines, 1) - LinePoint(lines, 0);
  else if (k == nSegs)
    D = LinePoint(lines, nSegs - 1) - LinePoint(lines, nSegs);
  else
    return false;
  // D points from the end into the line. If it rises, the player is at the foot of the ladder,
  // which is not this test's case.
  if (D.Dot(pPhysics->GetUp()) > 0.0f) return false;
  if (k != 0 && k != lines.NumPoints() - 1) return false;
  // Refuses a player more than 20 units behind the ladder's plane, measured against the normal.
  if ((pPhysics->GetAbsPosition() - LinePoint(lines, s)).Dot(N) < kLADDER_BEHIND) return false;
  EEntity* pLadder = lines.GetOwner();
  // Set before the switch, so the ladder is already recorded as the contact when the mode
  // activates.
  pPhysics->SetCollidedWithEntity(pLadder);
  m_pGameApp->SetControlHandler(kCONTROL_LADDER, pLadder);
  // Started after the switch so that the climb-over animation is the one that remains from this
  // attach.
  pPlayer->SetNewActionEx(kAS_Ladder_Mount_Top, nullptr, true, nullptr);
  pPhysics->SetRelVelocity(EVec3(0.0f, 0.0f, 0.0f));
  return true;
}

bool EControlHandler::TryAttachNewTightrope(EHitResult* pHits, const EVec3&, float, bool* pbAtEnd) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return false;
  // A player hanging from or climbing a ledge keeps it, even if a rope passes through his reach.
  for (int iAction : {kAS_Hang_Ledge, kAS_Hang_Still, kAS_Climb_Ledge, kAS_Hang_Shimmy_L, kAS_Hang_Shimmy_R}) {
    if (pPlayer->InAction(iAction)) return false;
  }
  if (pPhysics->GetNoAttachTime() != 0.0f) return false;
  EHitResult* pHit = FindPropLineHit(pHits, "global.props.Tightrope", false);
  if (!pHit) return false;
  EEntity* pOwner = pHit->pLines->GetOwner();
  // The class is checked before the cast, because a script object of the rope class does not prove
  // the entity's C++ type.
  if (!pOwner->IsA(ETightropeEntity::StaticClass())) return false;
  ETightropeEntity* pRope = static_cast<ETightropeEntity*>(pOwner);
  const bool bWalkable = pRope->IsTightrope();

  const ELineCollision& lines = *pHit->pLines;
  const float t = lines.GetT(*pHit);
  const EVec3 vUp = pPhysics->GetUp();
  const float c = lines.GetForward(t).Dot(pPhysics->GetForward());
  const EVec3 r = pPhysics->GetAbsPosition() - lines.ParametricToPoint(t);
  // Height of the player's position over the rope along his up axis; negative when the rope is
  // above his position.
  const float h = r.Dot(vUp);
  const EVec3 v = pPhysics->GetTotalVelocity();
  const float vu = v.Dot(vUp);

  // Both must hold: the distance to the rope grows and the motion is upward. This keeps a jump off
  // the rope from catching it again straight away.
  if (v.Dot(r) > 0.0f && vu > 0.0f) {
    // Rising away from the rope.
    if (lines.GetRadius() > r.Length() && pbAtEnd) *pbAtEnd = true;
    return false;
  }
  // The product is the vertical travel in one frame. With a step of 1/30 second, falling at 1200
  // units per second gives -40 and may grab; at 1800 it gives -60 and may not.
  if (h < kROPE_BELOW && m_pGameApp->GetSimDeltaTime() * vu > kROPE_FALL) {
    if (IsSet(PHYSICSSTATE_Straightjacket)) return false;
    // The data lives on this stack frame and the hit belongs to the caller's list, so the mode has
    // to take what it needs before the switch returns.
    CantileverActivateData data;
    data.m_pCantilever = pRope;
    data.m_pHit = pHit;
    m_pGameApp->SetControlHandler(kCONTROL_CANTILEVER, &data);
    return true;
  }
  // Ropes that cannot be walked on end here: they can only be grabbed from below. A walkable one
  // is refused while the player is more than 10 units above it.
  if (!bWalkable || h > kROPE_ABOVE) return false;
  float d0 = 0.0f, d1 = 0.0f;
  lines.GetDistances(t, d0, d1);
  if (d0 < kROPE_END || d1 < kROPE_END) {
    if (pbAtEnd) *pbAtEnd = true;
    return false;
  }
  if ((d0 < kEND_FACING && c < 0.0f) || (d1 < kEND_FACING && c > 0.0f)) return false;
  // Done before the switch, so the tightrope mode activates with the animation's velocity already
  // added.
  pPhysics->AddEffectiveAnimationVelocity();
  m_pGameApp->SetControlHandler(kCONTROL_TIGHTROPE2, pRope);
  return true;
}

// ---- Tests on contacts ----

bool EControlHandler::TryAttachTrapeze() {
  // The action test stops a player already idling on a trapeze from being attached a second time.
  if (InAction(kAS_Trapeze_Idle) || !IsSet(PHYSICSSTATE_HITTRAPEZE)) return false;
  attachToTrapeze();
  return true;
}

void EControlHandler::attachToTrapeze() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  EEntity* pTrapeze = pPhysics->GetCollidedWithEntity();
  if (!pTrapeze || !pTrapeze->IsA(EntityType_Trapeze)) {
    NoEntity("trapeze");
    return;
  }
  const EVec3 vOld = pPhysics->GetAbsPosition();
  // The body is lifted 120 units along world Y, and AdjustAnims then uses the old position to keep
  // the visible skeleton in place. Both come before the attachment to the parent.
  pPhysics->SetAbsPosition(vOld + EVec3(0.0f, kTRAPEZE_LIFT, 0.0f), false);
  AdjustAnims(vOld);
  pPlayer->AttachToParent(pTrapeze, nullptr, nullptr);
  m_pGameApp->SetControlHandler(kCONTROL_TRAPEZE, ModeValue(1));
  // Cleared last, so this contact cannot trigger another attach on a later test.
  pPhysics->UnsetStateFlag(PHYSICSSTATE_HITTRAPEZE);
}

void EControlHandler::attachToCantilever() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  EEntity* pBar = pPhysics->GetCollidedWithEntity();
  // The mesh check makes the cast below valid; without it an unsuitable contact would be handed to
  // the mode as a mesh entity.
  if (!pBar || !pBar->IsMeshEntity()) {
    NoEntity("cantilever");
    return;
  }
  CantileverActivateData data;
  // Attaching by contact has no line hit to give, so m_pHit keeps the value the struct starts
  // with, unlike the grab from a rope.
  data.m_pCantilever = static_cast<EMeshEntity*>(pBar);
  m_pGameApp->SetControlHandler(kCONTROL_CANTILEVER, &data);
}

bool EControlHandler::TryAttachPole() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp || !IsSet(PHYSICSSTATE_HITPOLE)) return false;
  EEntity* pPole = pPhysics->GetCollidedWithEntity();
  // Poles the player is told to ignore are skipped, so one he has just left need not catch him
  // again.
  if (!pPole || pPlayer->IsIgnoringPole(pPole)) return false;
  // The refusal is respected here: the player keeps his velocity and the caller can go on to other
  // tests.
  if (!m_pGameApp->SetControlHandler(kCONTROL_POLE, ModeValue(1))) return false;
  pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  return true;
}

bool EControlHandler::TryAttachClimbWall(const EVec3& vDir) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp || IsPlayerOnFire()) return false;
  // The wall handler's own rule decides from the direction and the physics before anything
  // changes, so a refusal leaves both mode and velocity untouched.
  if (!EWallControlHandler::AllowWallAttach(vDir, pPhysics)) return false;
  m_pGameApp->SetControlHandler(kCONTROL_WALL, nullptr);
  pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  return true;
}

// ---- Ledges and water ----

bool EControlHandler::TryAttachLedge(const EMat4& mCandidate) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return false;
  if (InAction(kAS_Climb_Ledge) || IsSet(PHYSICSSTATE_ONGROUND)) return false;
  const int iFrame = m_pGameApp->m_iFrameCount;
  // A climbable edge alone is not enough: there must also be room to move to at least one side.
  if (IsSet(PHYSICSSTATE_CANCLIMB) && (IsSet(PHYSICSSTATE_CANMOVERIGHT) || IsSet(PHYSICSSTATE_CANMOVELEFT))) {
    if (pPhysics->GetTotalVelocity().Dot(pPhysics->GetUp()) > 0.0f) {
      // Still rising: the grab waits a frame.
      m_mLedgeCandidate = mCandidate;
      // The frame number dates the candidate. While the player keeps rising at a ledge, each test
      // overwrites both, so the newest transform is the one kept.
      m_iLedgeCandidateFrame = iFrame;
      return false;
    }
    attachToLedge();
    return true;
  }
  // Reached once the ledge flags no longer hold. A candidate from frame 500 is good on frame 501
  // alone, and only within 50 units of the player, so someone moved far away in between is not
  // pulled back.
  if (m_iLedgeCandidateFrame != 0 && m_iLedgeCandidateFrame + 1 == iFrame &&
      (m_mLedgeCandidate.GetTranslation() - pPhysics->GetAbsPosition()).Length() < kLEDGE_CANDIDATE_REACH) {
    // Puts the player back where the ledge was found, because the hang that follows starts from
    // his current transform.
    pPhysics->SetAbsTrans(m_mLedgeCandidate, kLEDGE_SET_FLAGS);
    attachToLedge();
    return true;
  }
  return false;
}

void EControlHandler::attachToLedge() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  pPhysics->SetNumCollideSpheres(kLEDGE_SPHERES);
  // Skipped when the on-foot mode already runs, so that mode is not activated again in the middle
  // of its own test.
  if (m_pGameApp->GetControlHandlerType() != kCONTROL_PLAYER) m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
  EControlHandler* pHandler = m_pGameApp->GetControlHandler();
  // The handler is fetched again and its type checked because the switch can be refused. The cast
  // below is valid only for the on-foot handler, which need not be this object.
  if (!pHandler || pHandler->Type() != kCONTROL_PLAYER) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pHandler->Type() == kCONTROL_PLAYER", false);
    return;
  }
  static_cast<EPlayerControlHandler*>(pHandler)->TransitionToHangFromBelow();
}

void EControlHandler::enterWater() {
  EPlayerEntity* pPlayer = GetOwner();
  if (!pPlayer || !pPlayer->GetPhysics() || !m_pGameApp) return;
  // A jump or float ends at the surface, and the flags are cleared before the switch so the next
  // mode does not start with them.
  pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_JUMPING);
  pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_PSIFLOAT);
  // The canoe refuses without its entity: the player stays on foot.
  m_pGameApp->SetControlHandler(kCONTROL_CANOE, nullptr);
  // The mode now running starts in the water it was entered from.
  if (EControlHandler* pNow = m_pGameApp->GetControlHandler()) pNow->m_bInWater = true;
}

// Touching on frames 1, 2 and 4 but not 3 answers true, false, false, true. Each call updates the
// memory, so a second call in the same frame answers false. A null physics counts as dry and arms
// the next entry.
bool EControlHandler::EntersWater(const EPhysics* pPhysics) {
  const bool bTouching = pPhysics && pPhysics->GetStateFlag(PHYSICSSTATE_HITWATER);
  const bool bEntry = bTouching && !m_bInWater;
  m_bInWater = bTouching;
  return bEntry;
}

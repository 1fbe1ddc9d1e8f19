// What the player could hold on to: line probes from the hands for ladders,
// climbing walls, poles, hang edges, cantilevers, trapezes and water; the
// ledge probes when walking off a high drop or falling just past the last
// place stood on; the auto-mount probe for low walls; and the handlers that
// turn each find into state bits and the stored contact.
#include "Entity/PlayerEntity.h"
#include "Game/AppWorld.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Entity.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"

namespace playerhands {

// Tuning of the hand probes.
float g_fSideOffset = 10.0f;         // up and down probes, along the up axis
float g_fReach = 130.0f;             // ahead of the hands
float g_fSwingHandHeight = -20.0f;   // hands on a cantilever or trapeze
float g_fClimbWallSideOffset = 70.0f;
float g_fHangSideOffset = 40.0f;
float g_fFacingThreshold = 0.5f;     // a neighbouring hang edge faces the held one within 60 degrees

const float kHandHeight = 125.0f;
const float kBackOffset = -30.0f;
const float kHandStep = 20.0f;
const int kMaxHands = 5;

const int kENTITYTYPE_Trapeze = 6;

// The auto-mount probe: how high and how far it looks, and the heights it takes.
const float kMountProbeUp = 250.0f;
const float kMountProbeAhead = 70.0f;
const float kMountMin = 70.0f;
const float kMountMax = 110.0f;
const float kMountFlat = 0.94f;
const float kMountFacing = -0.707f;

void Fatal(int iLine, const char* szExpr) {
  g_ErrorManager.ErrorMessage("PlayerPhysicsContacts.cpp", iLine, szExpr, false);
}

bool IsTrapeze(const EEntity* e) { return e && e->IsA(kENTITYTYPE_Trapeze); }

// Whether the contact's entity moves: it has a shape other than triangles
// and is not the level's global entity.
bool IsMovingObject(EEntity* e) {
  if (!e) return false;
  if (AppWorld() && e == AppWorld()->GetGlobalEntity()) return false;
  const EPhysics* phys = e->GetPhysics();
  return !phys || phys->GetCollisionType() != CPT_Triangles;
}

}  // namespace playerhands

// ---------------------------------------------------------------- contact entity

void EPlayerPhysicsInt::setHitEntityAndFlag(EEntity* pEntity, int iFlag) {
  static const PhysicsStateFlag s_aContact[] = {PHYSICSSTATE_HITTRAPEZE, PHYSICSSTATE_HITCANTILEVER,
                                                PHYSICSSTATE_HITLADDER, PHYSICSSTATE_HITPOLE};
  if (!pEntity) {
    for (PhysicsStateFlag f : s_aContact) UnsetStateFlag(f);
    m_pCollidedWithEntity = nullptr;
    return;
  }
  if (iFlag < 0) {
    for (PhysicsStateFlag f : s_aContact)
      if (GetStateFlag(f)) return;
    m_pCollidedWithEntity = pEntity;
    return;
  }
  for (PhysicsStateFlag f : s_aContact) UnsetStateFlag(f);
  for (PhysicsStateFlag f : s_aContact)
    if ((int)f == iFlag) SetStateFlag(f);
  m_pCollidedWithEntity = pEntity;
}

// ---------------------------------------------------------------- handlers

void EPlayerPhysicsInt::handleClimbPlane(const ECollide& c) {
  EEntity* e = c.pEntity;
  SetStateFlag(PHYSICSSTATE_CANCLIMB);
  StoreContact(c);
  const bool bTrapeze = playerhands::IsTrapeze(e);
  if (bTrapeze) setHitEntityAndFlag(e, PHYSICSSTATE_HITTRAPEZE);
  else if (c.dwSurfaceFlags & kSurfaceCantilever) setHitEntityAndFlag(e, PHYSICSSTATE_HITCANTILEVER);
  // The player rides what it climbs.
  if (!m_pGroundEntity && e && !bTrapeze) m_pGroundEntity = e;
}

void EPlayerPhysicsInt::handleLadder(const ECollide& c) {
  StoreContact(c);
  setHitEntityAndFlag(c.pEntity, PHYSICSSTATE_HITLADDER);
  if (c.dwSurfaceFlags & kSurfaceHang) SetStateFlag(PHYSICSSTATE_CANCLIMB);
}

void EPlayerPhysicsInt::handleClimbWall(const ECollide& c) {
  SetStateFlag(PHYSICSSTATE_HITCLIMBWALL);
  StoreContact(c);
  if (c.dwSurfaceFlags & kSurfaceHang) SetStateFlag(PHYSICSSTATE_CANCLIMB);
}

void EPlayerPhysicsInt::handlePole(const ECollide& c) {
  StoreContact(c);
  setHitEntityAndFlag(c.pEntity, PHYSICSSTATE_HITPOLE);
}

void EPlayerPhysicsInt::handleGroundPlane(const ECollide& c) {
  if (c.dwSurfaceFlags & (kSurfaceTightrope | kSurfaceRailSlide)) StoreContact(c);
}

void EPlayerPhysicsInt::handleHangPlane(const ECollide& c) {
  EEntity* e = c.pEntity;
  // Moving objects cannot be hung from.
  if (playerhands::IsMovingObject(e)) return;
  const uint32_t f = c.dwSurfaceFlags;
  if (GetStateFlag(PHYSICSSTATE_Straightjacket)) {
    SetStateFlag(PHYSICSSTATE_ATTEETEREDGE);
  } else if (f & kSurfaceHang) {
    SetStateFlag(PHYSICSSTATE_ATHANGEDGE);
    if (!m_pGroundEntity) m_pGroundEntity = e;
  } else if (!(f & (kSurfaceNoTeeter | kSurfaceGravity))) {
    SetStateFlag(PHYSICSSTATE_ATTEETEREDGE);
  }
  StoreContact(c);
  setHitEntityAndFlag(e, -1);
}

void EPlayerPhysicsInt::handleMount(const ECollide& c) {
  if (playerhands::IsMovingObject(c.pEntity)) return;
  SetStateFlag(PHYSICSSTATE_CANMOUNT);
  StoreContact(c);
}

// ---------------------------------------------------------------- probes

bool EPlayerPhysicsInt::Collide_TryAutoMount(const ECollideEx& c, ECollideEx& c2, const EVec3& vFrom) {
  using namespace playerhands;
  if (c.eCollisionType != CCT_TriInterior || c.vNormal.Dot(GetForward()) > kMountFacing) return false;
  const EVec3& U = GetUp();
  const EVec3& F = GetForward();
  EVec3 p = vFrom;
  if (m_pCM->LineCheck(p, p + U * kMountProbeUp, c2, m_pOwner, 0.0f)) return false;
  p = p + U * kMountProbeUp;
  if (m_pCM->LineCheck(p, p + F * kMountProbeAhead, c2, m_pOwner, 0.0f)) return false;
  p = p + F * kMountProbeAhead;
  if (!m_pCM->LineCheck(p, p - U * kMountProbeUp, c2, m_pOwner, 0.0f)) return false;
  const float h = kMountProbeUp - c2.fLength;
  return h >= kMountMin && h <= kMountMax && c2.vPlaneNormal.Dot(U) > kMountFlat;
}

bool EPlayerPhysicsInt::Collide_CheckLedge(const EVec3& vFrom, ECollide& c, bool bOnGround0) {
  const EVec3& U = GetUp();
  const EVec3& F = GetForward();
  if (bOnGround0) {
    // Walking off an edge: a high drop just ahead, and an edge face behind it.
    if (m_pCM->LineCheck(vFrom, vFrom + F * 40.0f, c, m_pOwner, 0.0f)) return false;
    const EVec3 P = vFrom + F * 40.0f;
    m_pCM->LineCheck(P, P - U * (kPC_HIGHLEDGEHEIGHT + 10.0f), c, m_pOwner, 0.0f);
    if (kPC_HIGHLEDGEHEIGHT > c.fLength) return false;
    if (m_pCM->LineCheck(P - U * 10.0f, vFrom - F * 80.0f - U * 10.0f, c, m_pOwner, 0.0f) && c.fLength >= 20.0f) {
      handleHangPlane(c);
      return true;
    }
    return false;
  }
  // Falling just past the last place stood on: look back toward it, under its height.
  const EVec3 d = GetAbsPosition() - m_vLastOnGroundPos;
  const float h = d.Dot(U);
  if (h < -80.0f || h > 0.0f) return false;
  const EVec3 across = d - U * h;
  // Not moved across since: no edge was passed, and there is no way back to look along.
  if (across.Length() < 0.00001f) return false;
  const EVec3 A = GetAbsPosition() - U * (h + 10.0f);
  const EVec3 B = A - across.SafeGetNormal() * 180.0f;
  if (!m_pCM->LineCheck(A, B, c, m_pOwner, 0.0f)) return false;
  handleHangPlane(c);
  return true;
}

bool EPlayerPhysicsInt::Collide_CheckHands(const EVec3& vFrom, const EVec3& vTo, const ECollide&) {
  using namespace playerhands;
  if (GetStateFlag(PHYSICSSTATE_Straightjacket) || GetStateFlag(PHYSICSSTATE_MOUNTING_LEDGE)) return false;
  ECollide k(m_pOwner);
  if (m_fCollideIgnoreTime < 0.0f) k.pIgnore = nullptr;

  const EVec3& U = GetUp();
  const EVec3& F = GetForward();
  const EVec3& R = GetRight();
  const bool bSwinging = GetStateFlag(PHYSICSSTATE_ONCANTILEVER) || GetStateFlag(PHYSICSSTATE_ONTRAPEZE);
  EVec3 H = vTo + U * (bSwinging ? g_fSwingHandHeight : kHandHeight);
  const EVec3 V = U * g_fSideOffset;
  const EVec3 A = F * g_fReach;
  const EVec3 B = F * kBackOffset;

  // The hands walk back along the move toward its start until one touches.
  int n = (int)((vTo - vFrom).Length() / kHandStep + 1.0f);
  n = n < 1 ? 1 : (n > kMaxHands ? kMaxHands : n);
  const EVec3 step = (vTo - vFrom) * (1.0f / (float)n);
  bool bResult = false;
  for (int i = 0; i < n; i++) {
    bResult = m_pCM->LineCheck(H + B, H + A, k, m_pOwner, 0.0f);
    if (bResult) break;
    H = H - step;
  }

  EPlayerEntity* pPlayer = GetPlayerOwner();
  if (pPlayer) pPlayer->SetWallMaterial(0);
  if (!bResult) return false;
  if (k.pEntity && !k.pEntity->IsValid()) Fatal(__LINE__, "!collide.pEntity || collide.pEntity->IsValid()");

  const uint32_t f = k.dwSurfaceFlags;
  // A probe beside the hands that sets bit when it hits a surface with all of dwNeed.
  auto Probe = [&](const EVec3& from, const EVec3& to, uint32_t dwNeed, PhysicsStateFlag bit) {
    if (m_pCM->LineCheck(from, to, k, m_pOwner, 0.0f) && (k.dwSurfaceFlags & dwNeed)) SetStateFlag(bit);
  };
  // Hang edges beside the held one must face the same way.
  auto HangSide = [&](const EVec3& S, PhysicsStateFlag bit) {
    if (m_pCM->LineCheck(H + S + B * 1.5f, H + S + A * 1.5f, k, m_pOwner, 0.0f) && (k.dwSurfaceFlags & kSurfaceHang) &&
        k.vPlaneNormal.Dot(m_CollidePlane.n) > g_fFacingThreshold)
      SetStateFlag(bit);
  };

  if (f & kSurfaceClimb) {
    ProcessTouch(k);
    handleLadder(k);
    Probe(H + V + B, H + V + A, kSurfaceClimb, PHYSICSSTATE_CANMOVEUP);
    Probe(H - V + B, H - V + A, kSurfaceClimb, PHYSICSSTATE_CANMOVEDOWN);
  } else if (f & kSurfaceClimbUDRL) {
    if (pPlayer) pPlayer->SetWallMaterial((uint8_t)((f >> kSurfaceMaterialShift) & 15));
    ProcessTouch(k);
    handleClimbWall(k);
    const EVec3 W = R * g_fClimbWallSideOffset;
    Probe(H + V + B, H + V + A, kSurfaceClimbUDRL, PHYSICSSTATE_CANMOVEUP);
    Probe(H - V + B, H - V + A, kSurfaceClimbUDRL, PHYSICSSTATE_CANMOVEDOWN);
    Probe(H - W + B, H - W + A, kSurfaceClimbUDRL, PHYSICSSTATE_WALLCANMOVELEFT);
    Probe(H + W + B, H + W + A, kSurfaceClimbUDRL, PHYSICSSTATE_WALLCANMOVERIGHT);
  } else if (f & kSurfacePole) {
    ProcessTouch(k);
    handlePole(k);
    Probe(H + V + B, H + V + A, kSurfacePole, PHYSICSSTATE_CANMOVEUP);
    Probe(H - V + B, H - V + A, kSurfacePole, PHYSICSSTATE_CANMOVEDOWN);
  } else if (f & kSurfaceHang) {
    ProcessTouch(k);
    handleClimbPlane(k);
    // A thick probe finds the rounded edge; the plane touching it there is the one held.
    bResult = m_pCM->LineCheck(H + B - F * 20.0f, H + A, k, m_pOwner, 20.0f);
    if (bResult && (k.dwSurfaceFlags & kSurfaceHang) && k.eCollisionType != CCT_TriInterior)
      m_CollidePlane = EPlane(k.vNormal, k.vEnd - k.vNormal * k.fRadius);
    const EVec3 S = R * g_fHangSideOffset;
    HangSide(S, PHYSICSSTATE_CANMOVERIGHT);
    HangSide(-S, PHYSICSSTATE_CANMOVELEFT);
  } else if (IsTrapeze(k.pEntity)) {
    ProcessTouch(k);
    handleClimbPlane(k);
    const EVec3 S = R * g_fHangSideOffset;
    HangSide(S, PHYSICSSTATE_CANMOVERIGHT);
    HangSide(-S, PHYSICSSTATE_CANMOVELEFT);
  } else if (f & kSurfaceCantilever) {
    if (!k.pEntity) Fatal(__LINE__, "collide.pEntity");
    ProcessTouch(k);
    handleClimbPlane(k);
    const EVec3 S = R * g_fHangSideOffset;
    Probe(H + S + B, H + S + A, kSurfaceCantilever, PHYSICSSTATE_CANMOVERIGHT);
    Probe(H - S + B, H - S + A, kSurfaceCantilever, PHYSICSSTATE_CANMOVELEFT);
  } else if (f & kSurfaceWater) {
    SetStateFlag(PHYSICSSTATE_HITWATER);
  }
  return bResult;
}

// Script-driven movers: the mover entity, its physics object, the principal
// frame of its mesh and the script functions that build its body.
#include <cmath>

#include "Entity/MoverPhysics.h"
#include "Entity/PropEntities.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "TWMath/Primitives.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Mesh.h"

// ---- EigenCalc ----

EigenCalc::EigenCalc() : m_fTotal(0.0f), m_vSum(0.0f, 0.0f, 0.0f), m_mOuter(0, 0, 0, 0, 0, 0, 0, 0, 0) {}

// Accumulates the total weight, the weighted sum and the weighted outer products; GetTrans divides
// by the total weight, so only the ratios between weights matter to the centre.
void EigenCalc::AddPoint(const EVec3& p, float w) {
  m_fTotal += w;
  m_vSum += p * w;
  const float a[3] = {p.x, p.y, p.z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m_mOuter.m[3 * r + c] += w * a[r] * a[c];
}

bool EigenCalc::GetTrans(EMat4& frame, EVec3& vHalf) const {
  // No points, or only points of zero weight, give no frame. Both outputs are then left as the
  // caller set them.
  if (!(m_fTotal > 0.0f)) return false;
  const EVec3 c = m_vSum / m_fTotal;
  const float ac[3] = {c.x, c.y, c.z};
  EMat3 A = m_mOuter * (1.0f / m_fTotal);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) A.m[3 * r + k] += ac[r] * ac[k];
  float afValues[3];
  EVec3 e[3];
  if (!A.GetEigenStuff(afValues, e)) return false;
  float h[3] = {sqrtf(afValues[0]), sqrtf(afValues[1]), sqrtf(afValues[2])};
  // These two swaps bring the axis nearest to vertical into the middle slot, with its extent
  // alongside: |y| values of 0.1, 0.2 and 0.9 end up as 0.1, 0.9 and 0.2. An extent that did not
  // follow its axis would describe the wrong direction.
  if (fabsf(e[0].y) > fabsf(e[1].y)) {
    std::swap(e[0], e[1]);
    std::swap(h[0], h[1]);
  }
  if (fabsf(e[2].y) > fabsf(e[1].y)) {
    std::swap(e[2], e[1]);
    std::swap(h[2], h[1]);
  }
  // An axis and its opposite are equally valid, so the middle one is turned to point up; the other
  // two are then ordered by their x.
  if (e[1].y < 0.0f) e[1] = EVec3(0.0f, 0.0f, 0.0f) - e[1];
  if (e[0].x > e[2].x) {
    std::swap(e[0], e[2]);
    std::swap(h[0], h[2]);
  }
  frame = EMat4(e[0], e[1], e[2], c);
  frame.Orthonormalize();
  vHalf = EVec3(h[0], h[1], h[2]);
  return true;
}

// ---- EMoverPhysics ----

EMoverPhysics::EMoverPhysics(EMoverEntity* pOwner)
    : EPhysics(pOwner), m_Body(pOwner), m_iAnchorSpring(-1), m_bPrincipalFrame(false) {}

EMoverPhysics::~EMoverPhysics() = default;

EMoverEntity* EMoverPhysics::GetOwner() const { return static_cast<EMoverEntity*>(EPhysics::GetOwner()); }

// The base physics and the rigid body each hold a mass, and both have to be set to stay in step.
void EMoverPhysics::SetMass(float fMass) {
  EPhysics::SetMass(fMass);
  m_Body.SetMass(fMass);
}

// The rider's velocity relative to the mover, times its mass, becomes an impulse at the rider's
// position. A rider of mass 80 coming down at 5 onto a mover at rest pushes with 400, and one
// moving along with it adds nothing.
void EMoverPhysics::onSupporting(EPhysics* pRider) {
  if (!pRider) return;
  m_Body.ApplyImpulse((pRider->GetTotalVelocity() - GetRelVelocity()) * pRider->GetMass(), pRider->GetAbsPosition());
}

// The anchor index goes together with the affectors it pointed into; kept, it could name an
// unrelated affector added later. Mass, mass distribution and principal frame stay.
void EMoverPhysics::ResetBody() {
  m_Body.ClearAffectors();
  m_iAnchorSpring = -1;
}

// Mode 0 weighs each triangle's centroid by its area and finds a principal frame; mode 1 takes
// half the bounding box and uses no such frame. Another mode, or a mesh without a collision tree,
// leaves d at zero. Springs store their local point in the frame current when they are added, so
// call this before adding them.
bool EMoverPhysics::CalculateMassDistribution(int iMode) {
  EMoverEntity* pOwner = GetOwner();
  EMesh* pMesh = pOwner ? pOwner->GetMesh() : nullptr;
  const ECollisionTree* pTree = pMesh ? pMesh->GetCollisionTree() : nullptr;
  bool bFrame = false;
  EMat4 frame;
  EVec3 d(0.0f, 0.0f, 0.0f);
  if (iMode == 0 && pTree) {
    EigenCalc calc;
    for (int i = 0; i < pTree->GetPolyCount(); ++i) {
      const ETri3 tri = pTree->GetTri(i);
      calc.AddPoint(tri.ConvertBarycentricToPoint(EVec2(1.0f / 3.0f, 1.0f / 3.0f)), tri.GetArea());
    }
    bFrame = calc.GetTrans(frame, d);
  } else if (iMode == 1 && pTree) {
    const EBox3& box = pTree->GetBoundingBox();
    d = (box.vMax - box.vMin) * 0.5f;
  }
  // A distribution with a zero moment would give the body an infinite
  // spin: it keeps the one it has.
  ERigidBody probe(nullptr);
  // The distribution is tried on a throwaway body of the same mass, so a refusal leaves the real
  // body and the stored frame untouched.
  probe.SetMass(m_Body.GetMass());
  if (!probe.SetMassDistribution(d)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: no usable mass distribution (mode %d)",
                                 pOwner ? pOwner->GetName() : "?", iMode);
    return false;
  }
  m_bPrincipalFrame = bFrame;
  m_mPrincipal = bFrame ? frame : EMat4();
  m_mInvPrincipal = bFrame ? frame.OrthoInverse() : EMat4();
  m_Body.SetMassDistribution(d);
  return true;
}

// Runs one step of the rigid body: the entity's transform and velocity go in, the body advances,
// and the results come back out. A step of 0 or less changes nothing and leaves a pending move
// request waiting.
unsigned EMoverPhysics::Move(EMat4& trans, float dt) {
  if (dt <= 0.0f) return 0;
  // A long frame is cut to 0.05 seconds, so a 0.2 second hitch moves the body by only a quarter of
  // that time.
  const float h = dt < 0.05f ? dt : 0.05f;
  if (GetFlag(PHYSICS_MOVETOPOSITION) && m_iAnchorSpring >= 0) {
    // The anchor follows the requested position; an index that names no
    // spring any more is left alone.
    if (ERBSpring* pSpring = dynamic_cast<ERBSpring*>(m_Body.GetAffector(m_iAnchorSpring))) {
      pSpring->SetWorldAnchor(GetMoveToPosition());
    } else {
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: anchor %d is no spring", GetOwner()->GetName(), m_iAnchorSpring);
    }
    // A forced move also puts the entity itself at the target. It has to happen before the
    // transform is read below, so that the step starts from the new place.
    if (GetFlag(PHYSICS_MOVETOFORCED)) {
      SetAbsPosition(GetMoveToPosition(), true);
      SetFlag(PHYSICS_MOVETOFORCED, false);
    }
    // The request is used up here. Without an anchor spring this block is skipped and the flag
    // stays set.
    SetFlag(PHYSICS_MOVETOPOSITION, false);
  }
  ERBState& state = m_Body.m_State;
  // The body works in the principal frame, so the mesh transform is multiplied by it on the way in
  // and by its inverse on the way out. Leaving out either one would shift the entity on each step.
  state.SetTrans(m_bPrincipalFrame ? GetAbsTrans() * m_mPrincipal : GetAbsTrans());
  state.m_vVelocity = GetRelVelocity();
  const ERBState& s = m_Body.GetState(h);
  trans = m_bPrincipalFrame ? s.GetTrans() * m_mInvPrincipal : s.GetTrans();
  SetRelVelocity(s.m_vVelocity);
  return 7;
}

// ---- EMoverEntity ----

EMoverEntity::~EMoverEntity() = default;

// Null until ResetPhysics has made the mover's own physics object. The flag guards the cast, since
// only that object is known to be an EMoverPhysics; callers have to test for null.
EMoverPhysics* EMoverEntity::GetPhysics() {
  return m_bPhysicsCreated ? static_cast<EMoverPhysics*>(EEntity::GetPhysics()) : nullptr;
}

// Only the first call creates anything; later ones keep the existing body with its affectors and
// mass.
void EMoverEntity::ResetPhysics() {
  if (m_bPhysicsCreated) return;
  SetPhysics(new EMoverPhysics(this));
  m_bPhysicsCreated = true;
}

void EMoverEntity::onSupporting(EEntity* pRider) {
  if (EMoverPhysics* p = GetPhysics()) p->onSupporting(pRider ? pRider->EEntity::GetPhysics() : nullptr);
  EMeshEntity::onSupporting(pRider);
}

void EMoverEntity::ApplyImpulse(const EVec3& vImpulse, const EVec3& vPoint) {
  if (EMoverPhysics* p = GetPhysics()) p->GetBody().ApplyImpulse(vImpulse, vPoint);
}

// ---- Script functions ----

namespace {

// Null both for an argument that is no mover and for a mover whose physics has not been made yet.
EMoverPhysics* MoverArg(lua_State* L) {
  EEntity* e = Lua_LSOToEntity(L, LuaArg(1), false, EMoverEntity::StaticClass());
  return e ? static_cast<EMoverEntity*>(e)->GetPhysics() : nullptr;
}

// The affector of a script-given index when it is of the kind T; a trace
// and null otherwise.
template <class T>
T* AffectorArg(lua_State* L, EMoverPhysics* p, int i, const char* szKind) {
  T* pAffector = dynamic_cast<T*>(p->GetBody().GetAffector(i));
  if (!pAffector)
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: affector %d is no %s", Lua_GetFrameInfo(L), i, szKind);
  return pAffector;
}

}  // namespace

LUA_NATIVE(MoverReset) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (EMoverPhysics* p = MoverArg(L)) {
    p->ResetBody();
    p->GetBody().ClearAffectors();
  }
  return 0;
}

LUA_NATIVE(MoverSetMass) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMoverPhysics* p = MoverArg(L);
  const float m = Lua_ToNumberStrict(L, 2, false);
  if (p) p->SetMass(m);
  return 0;
}

LUA_NATIVE(MoverCalculateMassDistribution) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMoverPhysics* p = MoverArg(L);
  const int iMode = (int)Lua_ToNumberStrict(L, 2, false);
  if (p) p->CalculateMassDistribution(iMode);
  return 0;
}

LUA_NATIVE(MoverAddSpring) {
  if (!_lh_checkArgs(L, 3, 9)) return 0;
  const int n = lua_gettop(L);
  EMoverPhysics* p = MoverArg(L);
  const float k = Lua_ToNumberStrict(L, 2, false);
  const float b = Lua_ToNumberStrict(L, 3, false);
  if (!p) return 0;
  EVec3 local(0.0f, 0.0f, 0.0f);
  if (n >= 4)
    local = EVec3(Lua_ToNumberStrict(L, 4, true), Lua_ToNumberStrict(L, 5, true), Lua_ToNumberStrict(L, 6, true));
  // A local point is given in mesh space and converted to the body's frame. A zero point is not
  // converted, so it means the body's own origin, which with a principal frame is the mesh's
  // weighted centre.
  if ((local.x != 0.0f || local.y != 0.0f || local.z != 0.0f) && p->HasPrincipalFrame())
    local = p->GetInvPrincipalFrame().MulVec3(local);
  // This starting value never reaches the spring: with fewer than 7 arguments a null anchor is
  // passed instead.
  EVec3 anchor(-1.0f, -1.0f, -1.0f);
  if (n >= 7)
    anchor = EVec3(Lua_ToNumberStrict(L, 7, true), Lua_ToNumberStrict(L, 8, true), Lua_ToNumberStrict(L, 9, true));
  const int i = p->GetBody().AddAffector(new ERBSpring(k, b, &local, n >= 7 ? &anchor : nullptr));
  // The newest spring becomes the one Move drags to a requested position, so after adding two,
  // only the second follows. The returned index is what MoverSetSpringWorldPos takes.
  p->SetAnchorSpring(i);
  lua_pushnumber(L, (float)i);
  return 1;
}

LUA_NATIVE(MoverSetSpringWorldPos) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  EMoverPhysics* p = MoverArg(L);
  const int i = (int)Lua_ToNumberStrict(L, 2, false);
  const EVec3 v(Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false), Lua_ToNumberStrict(L, 5, false));
  if (!p) return 0;
  if (ERBSpring* pSpring = AffectorArg<ERBSpring>(L, p, i, "spring")) pSpring->SetWorldAnchor(v);
  return 0;
}

LUA_NATIVE(MoverAddTorqueSpring) {
  if (!_lh_checkArgs(L, 3, 6)) return 0;
  const int n = lua_gettop(L);
  EMoverPhysics* p = MoverArg(L);
  const float k = Lua_ToNumberStrict(L, 2, false);
  const float b = Lua_ToNumberStrict(L, 3, false);
  if (!p) return 0;
  // The rest orientation has to be in the body's frame, hence the principal frame on the right,
  // matching the state Move builds. Without angles, the mover's present orientation becomes the
  // rest.
  EMat4 rest;
  if (n >= 4) {
    const EEuler e(Lua_ToNumberStrict(L, 4, true), Lua_ToNumberStrict(L, 5, true), Lua_ToNumberStrict(L, 6, true));
    rest = MatrixRotateEuler(e) * p->GetPrincipalFrame();
  } else {
    rest = p->GetAbsTrans() * p->GetPrincipalFrame();
  }
  // Only the rotation matters for a rest orientation, so the position is dropped before the
  // quaternion is made.
  rest.SetTranslation(EVec3(0.0f, 0.0f, 0.0f));
  const int i = p->GetBody().AddAffector(new ERBTorqueSpring(EQuat(rest), k, b));
  lua_pushnumber(L, (float)i);
  return 1;
}

LUA_NATIVE(MoverSetTorqueSpringRestOrientation) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  EMoverPhysics* p = MoverArg(L);
  const int i = (int)Lua_ToNumberStrict(L, 2, false);
  const EVec3 e(Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false), Lua_ToNumberStrict(L, 5, false));
  if (!p) return 0;
  if (ERBTorqueSpring* pSpring = AffectorArg<ERBTorqueSpring>(L, p, i, "torque spring")) {
    EQuat q;
    q.FromEuler(e);
    pSpring->SetRest(q);
  }
  return 0;
}

LUA_NATIVE(MoverAddForceAffector) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMoverPhysics* p = MoverArg(L);
  if (!p) return 0;
  // The force starts at zero, so the affector changes nothing until it is given one. The script
  // gets its index.
  lua_pushnumber(L, (float)p->GetBody().AddAffector(new ERBConstantForce(EVec3(0.0f, 0.0f, 0.0f))));
  return 1;
}

LUA_NATIVE(MoverAddWaterSpring) {
  if (!_lh_checkArgs(L, 8, 8)) return 0;
  EMoverPhysics* p = MoverArg(L);
  float af[7];
  // Script arguments 2 to 8 fill af[0] to af[6]; the last three, arguments 6 to 8, are the local
  // point.
  for (int i = 0; i < 7; ++i) af[i] = Lua_ToNumberStrict(L, i + 2, false);
  if (!p) return 0;
  EVec3 local(af[4], af[5], af[6]);
  // Unlike in MoverAddSpring, a zero point is converted too and so means the mesh's origin.
  if (p->HasPrincipalFrame()) local = p->GetInvPrincipalFrame().MulVec3(local);
  lua_pushnumber(L, (float)p->GetBody().AddAffector(new ERBWaterSpring(af[0], af[1], af[2], af[3], local)));
  return 1;
}

LUA_NATIVE(RelativeZolPos) {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  EPhysics* pBase = pPhysics ? pPhysics->GetBase() : nullptr;
  if (!pBase) return 0;
  // The player's position is brought into the space of whatever the player stands on. This is the
  // mesh space in which MoverAddWaterSpring takes its point, so the traced numbers can serve as
  // its last three arguments, rounded to whole units.
  const EVec3 v = pBase->GetAbsTrans().OrthoInverse().MulVec3(pPhysics->GetAbsPosition());
  const EEntity* pOwner = pBase->GetOwner();
  g_ErrorManager.TraceMessagef(TT_Developer1, "    %s: WaterSpring(%.0f, %.0f, %.0f)", pOwner ? pOwner->GetName() : "",
                               v.x, v.y, v.z);
  return 0;
}

LUA_NATIVE(MoverSetDebug) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMoverPhysics* p = MoverArg(L);
  const float f = Lua_ToNumberStrict(L, 2, false);
  if (p) p->GetBody().m_bDebug = f != 0.0f;
  return 0;
}

/*
 * Holds the player on a pole's axis and turns stick and buttons into climbing, swinging and
 * leaving. Activate takes the pole from the player's collision, tests the place on the axis and
 * resets the state of the mount. HandleControls_Internal then runs per frame: a dismount in
 * progress is played out first, then jumping off is checked, and after that the player is pulled
 * to the axis and an action is chosen. Leaving goes through detach, which sets m_bDetached before
 * switching to the on-foot mode, so that Deactivate does not detach a second time.
 */
#include "Game/PoleControlHandler.h"

#include <algorithm>
#include <cmath>

#include "Entity/PlayerEntity.h"
#include "Game/ControlActions.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

float EPoleControlHandler::sm_fDismountPush = 0.0f;

namespace PoleControlDetail {

// Seconds since m_fActivateTime. The same span holds back the jump button and ends the wait for a
// settled stick.
const float kJUMP_AFTER = 0.6f;
const float kPUSH_REARM_BEFORE = 0.3f;
const float kPUSH = 300.0f;
const float kPUSH_RATE = 1500.0f;
const float kSTEER_AFTER = 0.3f;
const float kFAST_BEFORE = 0.5f;
const float kFAST_RATE = 3.0f;
const float kTURN_STICK = 0.5f;
const float kCLIMB_INPUT = 0.3f;
const float kRELEASED = 0.3f;
const float kHELD = 0.92f;
const float kSWING_RATE = 300.0f;
const float kSTEP_BACK = 40.0f;
const float kDETACH_BACK = -400.0f;
const float kAXIS_SPEED = 1000.0f;
const float kIGNORE_SECONDS = 1.0f;
// Counted in frames without either CANMOVE flag: the first is tolerated, the second to the sixth
// slide down, the seventh detaches.
const unsigned kSLIDE_FROM = 2;
const unsigned kSLIDE_TO = 6;
// The point query of the mount: a position check.
const uint32_t kQUERY_FLAG = 8;
// The mount's embedding test lifts the player's shape by this much: a
// player standing on the floor may rest with his shape touching it (placed
// there, or walking on from there), and a touching surface counts as a
// hit. One unit is the gap a stopped move leaves before a surface.
const float kMOUNT_TEST_LIFT = 1.0f;
// Marks the stick of the mount as not yet read; the first frame of controls replaces it.
const EVec3 kUNSET_STICK(-1.0f, -1.0f, -1.0f);

using ControlActions::LayerZeroAnim;

// Only the part of vForward across the player's up counts, so he turns without tilting. A
// direction parallel to up leaves nothing to normalise and keeps the old facing.
void PoleFace(EPhysics* pPhysics, EVec3 vForward) {
  const EVec3 vUp = pPhysics->GetUp();
  vForward = vForward - vUp * vForward.Dot(vUp);
  if (vForward.Normalize() <= 0.0f) return;
  pPhysics->SetAbsRotation(vForward.Cross(vUp), vForward, vUp, false);
}

// Turns the facing about the player's up. A positive angle goes toward up x forward, the opposite
// of the right vector PoleFace builds, so +90 faces him to his left.
void PoleYaw(EPhysics* pPhysics, float fDegrees) {
  if (fDegrees == 0.0f) return;
  const float r = fDegrees * (float)M_PI / 180.0f;
  const EVec3 vUp = pPhysics->GetUp();
  const EVec3 f = pPhysics->GetForward();
  PoleFace(pPhysics, f * cosf(r) + vUp.Cross(f) * sinf(r));
}

// a + b, its length kept to the larger of a's and the limit.
EVec3 PoleBoundedAdd(const EVec3& a, const EVec3& b, float fLimit) {
  // Normalize leaves sum a unit vector and returns its former length. With a limit of 300, an a of
  // length 500 can be turned but not lengthened, while one of length 100 can grow to 300.
  EVec3 sum = a + b;
  const float fLength = sum.Normalize();
  return sum * std::min(fLength, std::max(a.Length(), fLimit));
}

}  // namespace PoleControlDetail

using namespace PoleControlDetail;

EPoleControlHandler::EPoleControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

EPoleControlHandler::~EPoleControlHandler() {}

void EPoleControlHandler::CleanupReferences() {
  EControlHandler::CleanupReferences();
  if (m_pPole && m_pPole->IsDead()) m_pPole = nullptr;
}

void EPoleControlHandler::LevelInit() {
  EControlHandler::LevelInit();
  m_pPole = nullptr;
}

EVec3 EPoleControlHandler::GetDesiredPolePosition() const {
  EPlayerEntity* pPlayer = GetOwner();
  const EPhysics* pPole = m_pPole ? m_pPole->GetPhysics() : nullptr;
  if (!pPlayer || !pPlayer->GetPhysics() || !pPole) return EVec3(0.0f, 0.0f, 0.0f);
  const EVec3& o = pPole->GetAbsPosition();
  const EVec3& u = pPole->GetUp();
  // Projects the player onto the line through the pole's origin along its up. With the origin at
  // zero and up (0, 1, 0), a player at (30, 120, 0) gives (0, 120, 0).
  return o + u * (pPlayer->GetPhysics()->GetAbsPosition() - o).Dot(u);
}

bool EPoleControlHandler::Activate(void* pData) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pData || !pPhysics || !m_pGameApp) return false;
  EEntity* pPole = pPhysics->GetCollidedWithEntity();
  if (!pPole || !pPole->GetPhysics()) return false;
  if (pPole == m_pGameApp->GetGlobalEntity()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Not allowed to have pole tagging on world geometry.");
    return false;
  }
  // Set before the test because GetDesiredPolePosition reads it, so a refusal below has to clear
  // it again.
  m_pPole = pPole;
  EMat4 m = pPhysics->GetAbsTrans();
  // Only this copy of the transform is moved. The player himself is brought to the axis later, by
  // interpToPosition in the frame's controls.
  m.SetTranslation(GetDesiredPolePosition() + pPhysics->GetUp() * kMOUNT_TEST_LIFT);
  ECollide query;
  query.InitFor(pPlayer, &m);
  query.InitPoint(m.GetTranslation());
  query.pIgnore = pPole;
  query.dwFlags |= kQUERY_FLAG;
  ECollisionManager* pCM = pPhysics->GetCollisionManager();
  if (pCM && pCM->CheckCollision(query)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Can't attach to pole '%s': embedding in geometry", pPole->GetName());
    m_pPole = nullptr;
    return false;
  }
  // From here on the mount is accepted. The base class, the flags and the action stay untouched by
  // a refusal above.
  EControlHandler::Activate(pData);
  ControlsNeedBothHands(true);
  pPhysics->UnsetStateFlag(PHYSICSSTATE_JUMPING);
  pPhysics->UnsetStateFlag(PHYSICSSTATE_PSIFLOAT);
  pPhysics->SetCollideIgnoreEntity(pPole, -1.0f);
  pPlayer->SetNewActionEx(kAS_Pole_Still, nullptr, true, nullptr);
  m_vHeldStick = kUNSET_STICK;
  m_nLostContactFrames = 0;
  m_iLastAction = -1;
  // 2 matches none of the values HandleTransition reports (1, -1, 0), so the first action is
  // reported even when it is 0.
  m_iLastFX = 2;
  m_bDetached = false;
  m_bDownAllowed = true;
  m_bInputSettled = false;
  m_pTurnedDismount = nullptr;
  return true;
}

bool EPoleControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  ControlsNeedBothHands(false);
  // Ends the climbing report with 0. It must come before m_pPole is cleared, since the script call
  // passes the pole along.
  HandleTransition(-1);
  if (!m_bDetached && m_pPole) {
    // Left by another switch: that switch chooses the next mode.
    m_bLeavingBySwitch = true;
    detach(kIGNORE_SECONDS);
    m_bLeavingBySwitch = false;
  }
  m_pPole = nullptr;
  return true;
}

void EPoleControlHandler::HandleTransition(int iAction) {
  if (iAction == m_iLastAction) return;
  m_iLastAction = iAction;
  const int iFX = iAction == kAS_Pole_Up ? 1 : (iAction == kAS_Pole_Down ? -1 : 0);
  // A change between two actions that report the same is not repeated.
  if (iFX == m_iLastFX) return;
  m_iLastFX = iFX;
  EPlayerEntity* pPlayer = GetOwner();
  if (EScriptObject* pScript = pPlayer ? pPlayer->GetScriptObject() : nullptr)
    pScript->CallMethodf("onEnablePoleFX", "ie", iFX, m_pPole);
}

void EPoleControlHandler::MoveAwayFromThePole(float fDistance) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  // The two shifts cancel: for 40, the animation's root goes 40 ahead while the player goes 40
  // back. Without an animation only the player moves.
  if (ESkelAnim* pAnim = LayerZeroAnim(pPlayer)) pAnim->SetRootPosition(EVec3(0.0f, 0.0f, fDistance));
  pPhysics->SafeSetAbsPosition(pPhysics->GetAbsPosition() - pPhysics->GetForward() * fDistance, 3, false);
}

void EPoleControlHandler::detach(float fSeconds) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (pPlayer && pPhysics) {
    pPlayer->IgnorePole(m_pPole, fSeconds);
    Detach_IgnoreEntity(m_pPole, 0.0f);
    // Reads the current action, so callers set the new action before they detach. A dismount or
    // fall keeps the velocity it already has.
    if (!pPlayer->InAction(kAS_Pole_Dismount) && !pPlayer->InAction(kAS_Fall))
      pPlayer->TransformApplyVelocity(EVec3(0.0f, 0.0f, kDETACH_BACK));
    pPhysics->UnsetStateFlag(PHYSICSSTATE_HITPOLE);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_ONPOLE);
    pPhysics->SetCollidedWithEntity(nullptr);
  }
  m_bDetached = true;
  if (!m_bLeavingBySwitch && m_pGameApp) m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
}

void EPoleControlHandler::HandleControls_Internal(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp || !m_pPole || !m_pPole->GetPhysics()) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  const float now = (float)ControlActions::SimTime();

  EVec3 v(0.0f, 0.0f, 0.0f);
  const float m = GetPlayerControlInput(in, v, false);
  // A stick at rest stores zero, whose dot product with later input is 0, so the held-stick climb
  // below cannot start.
  if (m_vHeldStick == kUNSET_STICK) m_vHeldStick = m != 0.0f ? v : EVec3(0.0f, 0.0f, 0.0f);

  if (pPlayer->InAction(kAS_Pole_Dismount)) {
    ESkelAnim* pAnim = LayerZeroAnim(pPlayer);
    // Without an animation the dismount counts as played out.
    const float f = pAnim ? pAnim->GetFramePct() : 1.0f;
    if (pAnim && f < kFAST_BEFORE) pAnim->SetAnimRate(kFAST_RATE);
    // Early frames refill the push, later ones spend it at 1500 per second. At a dt of 0.02 that
    // is 30 a frame for 10 frames, and the min keeps the total at 300.
    if (f < kPUSH_REARM_BEFORE) {
      sm_fDismountPush = kPUSH;
    } else if (sm_fDismountPush > 0.0f) {
      if (pAnim) pAnim->SetAnimRate(1.0f);
      pPhysics->UnsetStateFlag(PHYSICSSTATE_ONPOLE);
      const float p = std::min(sm_fDismountPush, kPUSH_RATE * dt);
      sm_fDismountPush -= p;
      pPhysics->SetRelVelocity(pPhysics->GetRelVelocity() + pPhysics->GetForward() * p);
    }
    if (f > kSTEER_AFTER) {
      EVec3 w;
      const float mw = GetPlayerControlInputWorldSpace(in, w, false, false);
      const float fPush = GetPhysicsConstant(PHYSICS_AIRENGLISH) * mw * 0.5f * dt;
      // Steering can redirect a velocity already above the limit but not add to its length.
      pPhysics->SetRelVelocity(PoleBoundedAdd(pPhysics->GetRelVelocity(), w.SafeGetNormal() * fPush,
                                          GetPhysicsConstant(PHYSICS_MAXENGLISHSPEED)));
    }
    // Once per animation, or the facing would flip back on the next frame. The player faced the
    // pole, so after the turn the forward push carries him away from it.
    if (pAnim && pAnim != m_pTurnedDismount) {
      // The facing flips while the body keeps its pose.
      m_pTurnedDismount = pAnim;
      PoleYaw(pPhysics, 180.0f);
      pAnim->SetRootRotation(EQuat(0.0f, 1.0f, 0.0f, 0.0f));  // half a turn about y
    }
    if (pPhysics->GetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND)) {
      pPlayer->SetNewActionEx(kAS_Land, nullptr, true, nullptr);
      detach(kIGNORE_SECONDS);
    } else if (!pPhysics->GetStateFlag(PHYSICSSTATE_JUMPING)) {
      // Taken before kAS_Fall replaces the dismount whose motion it adds.
      pPhysics->AddEffectiveAnimationVelocity();
      pPlayer->SetNewActionEx(kAS_Fall, nullptr, true, nullptr);
      detach(kIGNORE_SECONDS);
    }
    return;
  }

  pPhysics->SetStateFlag(PHYSICSSTATE_ONPOLE);
  pPlayer->ResetIdleAnimationTimer();

  // Button 1 leaves at once, button 0 only after the first 0.6 seconds, and a pole that stops
  // colliding drops the player too.
  if (!m_pPole->GetPhysics()->IsCollidee() || (in.m_aButtonPressed[0] && now - m_fActivateTime > kJUMP_AFTER) ||
      in.m_aButtonPressed[1]) {
    EVec3 w;
    const float mw = GetPlayerControlInputWorldSpace(in, w, false, false);
    // Faces him against the stick, so that the step back and the backward jump go where the stick
    // points.
    if (mw > kTURN_STICK) PoleFace(pPhysics, -w);
    MoveAwayFromThePole(kSTEP_BACK);
    Detach_JumpBackwards();
    detach(kIGNORE_SECONDS);
    return;
  }

  interpToPosition(GetDesiredPolePosition(), kAXIS_SPEED, false);
  EVec3 vPoleUp = m_pPole->GetPhysics()->GetUp();
  // A pole whose up points against the player's is reversed, so that it does not hand on an
  // upside-down direction.
  if (vPoleUp.Dot(pPhysics->GetUp()) < 0.0f) vPoleUp = -vPoleUp;
  pPhysics->SetGravityDir(vPoleUp);

  // A pause stops climbing and swinging but not the hold on the axis, which is updated above.
  if (ControlsTemporarilyPaused()) return;

  float c = -v.z;
  float s = v.x;
  // A stick pulled back while mounting from the ground must not count as climbing down. Down is
  // cut to 0 until the stick is released, pushed up, or 0.6 seconds pass; clearing m_bDownAllowed
  // keeps the block even if he leaves the ground meanwhile.
  if (m < kRELEASED || c > kCLIMB_INPUT || now - m_fActivateTime > kJUMP_AFTER) m_bInputSettled = m_bDownAllowed = true;
  if (!m_bDownAllowed || (pPhysics->GetStateFlag(PHYSICSSTATE_ONGROUND) && !m_bInputSettled)) {
    c = std::max(0.0f, c);
    m_bDownAllowed = false;
  }
  // While the stick stays as it was at the mount, it means up whatever its direction, so running
  // into a pole sideways climbs it. For sticks of length 1, 0.92 allows about 23 degrees of
  // change. The first larger change clears the stored stick and ends this until the next mount.
  if (m_vHeldStick.Dot(v) > kHELD) {
    c = 1.0f;
    s = 0.0f;
  } else {
    m_vHeldStick = EVec3(0.0f, 0.0f, 0.0f);
  }

  if (pPhysics->GetStateFlag(PHYSICSSTATE_CANMOVEUP) || pPhysics->GetStateFlag(PHYSICSSTATE_CANMOVEDOWN)) {
    m_nLostContactFrames = 0;
  } else if (++m_nLostContactFrames > kSLIDE_TO) {
    detach(kIGNORE_SECONDS);
    return;
  } else if (m_nLostContactFrames >= kSLIDE_FROM) {
    // Above the pole's top: slide back down onto it.
    pPhysics->SetStateFlag(PHYSICSSTATE_CANMOVEDOWN);
    // Overrides the stick; with CANMOVEDOWN set just above, the down branch picks kAS_Pole_Down
    // instead of kAS_Pole_Still.
    c = -1.0f;
  }

  if (c > kCLIMB_INPUT) {
    pPlayer->SetNewActionEx(pPhysics->GetStateFlag(PHYSICSSTATE_CANMOVEUP) ? kAS_Pole_Up : kAS_Pole_Still, nullptr,
                            true, nullptr);
  } else if (c < -kCLIMB_INPUT) {
    // Pulling down on the floor steps off the pole. Without the settled check, a player who has
    // just mounted from the floor could step off again at once.
    if (m_bInputSettled && pPhysics->GetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND)) {
      MoveAwayFromThePole(kSTEP_BACK);
      pPlayer->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
      detach(kIGNORE_SECONDS);
      return;
    }
    pPlayer->SetNewActionEx(pPhysics->GetStateFlag(PHYSICSSTATE_CANMOVEDOWN) ? kAS_Pole_Down : kAS_Pole_Still,
                            nullptr, true, nullptr);
  } else {
    pPlayer->SetNewActionEx(kAS_Pole_Still, nullptr, true, nullptr);
  }

  // Swinging round the pole turns the player on the spot.
  PoleYaw(pPhysics, m * kSWING_RATE * s * dt);
  if (EMesh* pMesh = pPlayer->GetMesh()) pMesh->SetRotation(pPhysics->GetRelTrans());

  // After a switch of mode, a report here would follow the closing one from Deactivate.
  if (m_pGameApp->GetControlHandler() == this) HandleTransition(pPlayer->GetCurAction());
}

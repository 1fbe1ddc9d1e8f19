/*
 * Moves the player along a rope's line, holding his place as a line parameter in m_fT. Activate
 * takes that parameter from a collision hit and passes his landing speed to the rope. From then on
 * HandleControls_Internal reads the stick and buttons, lets HC_Move work out a new parameter, and
 * ends in InterpolateToSpline while he is still being drawn on to the rope, or in SnapToSpline
 * once he is on it. SetT stores the parameter with the tangent and rest point derived from it,
 * which the facing tests and Detach rely on. Detach hands control to the cantilever handler or
 * back to the player handler.
 */
#include "Game/TightropeControlHandler.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Entity/TightropeEntity.h"
#include "Game/CantileverControlHandler.h"
#include "Game/ControlActions.h"
#include "Game/DebugTextHelper.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Quaternion.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Domain.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace TightropeControlDetail {

const float kMOUNT_SIDE = 0.8f;
const float kMOUNT_SIDE_LIMIT = 700.0f;
const float kMOUNT_UP = 0.8f;
const float kMOUNT_UP_LIMIT = 2000.0f;
const float kDETACH_GRAVITY = 1.15f;
const float kREALIGN_TURN = 15.0f;
const float kREALIGN_TURN_MIN = 200.0f;
const float kREALIGN_MOVE = 30.0f;
const float kREALIGN_MOVE_MIN = 500.0f;
const float kEND_MARGIN = 2.0f;
const float kWALK_STICK = 0.3f;
const float kTURN_BACK = -0.707f;
const float kDRIFT = 0.2f;
const float kSNAP_TURN = 6.0f;
const float kSNAP_LIFT = 60.0f;
// A squared distance: InterpolateToSpline compares it with LengthSquared, so the player counts as
// arrived within about 1.41 units.
const float kARRIVED2 = 2.0f;
const float kRUN_FROM = 0.5f;
// Must stay equal to kRUN_FULL minus kRUN_FROM, or the run weight in HC_Move jumps where the ramp
// meets full run.
const float kRUN_SPAN = 0.4f;
const float kRUN_FULL = 0.9f;
const float kPAIR_BLEND = 0.5f;
const float kWEIGHT_RATE = 6.0f;
const float kANIM_FPS = 30.0f;
const float kWALK_SPEED = 240.0f;
const float kRUN_SPEED = 650.0f;
const float kSPEED_RATE = 1200.0f;
const float kCLIMB_KICK_FRAME = 19.0f;
const float kCLIMB_KICK = -470.0f;
const float kDROP_KICK_FROM = 22.0f;
const float kDROP_KICK_TO = 25.0f;
// A rate per second, multiplied by the time step at its use, whereas kCLIMB_KICK and kDROP_PUSH
// are added once as whole velocities.
const float kDROP_KICK_RATE = -3000.0f;
const float kDROP_PUSH = -300.0f;
const float kDROP_ROOM = -150.0f;
const float kSPRING_BASE = 280.0f;
const float kSPRING_DIP_LIMIT = 300.0f;
const float kSPRING_SPEED = 1100.0f;
const float kIGNORE_ROPE = 0.3f;
// The path loads the clip and the bare name below finds it again on later frames, so the two must
// name the same clip.
const char kDROP_ANIM[] = "Anims/DivuRoz/TightropeToCantilever.jan";
const char kDROP_ANIM_NAME[] = "TightropeToCantilever.jan";

// A rotation of the angle (degrees) about y.
EQuat RopeYRotation(float fDegrees) {
  // A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives r = 0.785 and the
  // quaternion (0, 0.707, 0, 0.707).
  const float r = fDegrees * (float)M_PI / 360.0f;
  return EQuat(0.0f, sinf(r), 0.0f, cosf(r));
}

// True only when the level script's value can be read and equals 1; with no game, global entity or
// script object the answer is false.
bool UseLowAnims() {
  EEntity* pGlobal = gGameApp ? gGameApp->GetGlobalEntity() : nullptr;
  EScriptObject* pScript = pGlobal ? pGlobal->GetScriptObject() : nullptr;
  int iLow = 0;
  return pScript && pScript->GetTableValue("levelScript.bUseLOAnims", iLow) && iLow == 1;
}

// Steps towards the target without passing it: 0.9 towards 1.0 with a step of 0.2 gives 1.0. The
// step must not be negative, or the value moves away from the target.
float MoveToward(float fValue, float fTarget, float fStep) {
  if (fValue < fTarget) return std::min(fTarget, fValue + fStep);
  return std::max(fTarget, fValue - fStep);
}

}  // namespace TightropeControlDetail

using namespace TightropeControlDetail;

ETightropeControlHandler::ETightropeControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

ETightropeControlHandler::~ETightropeControlHandler() {}

EEntity* ETightropeControlHandler::GetActionItem() const { return m_pRope; }

void ETightropeControlHandler::CleanupReferences() {
  EControlHandler::CleanupReferences();
  // The physics pointer was taken from the rope, so it has to go together with it.
  if (m_pRope && m_pRope->IsDead()) {
    m_pRope = nullptr;
    m_pRopePhysics = nullptr;
  }
}

void ETightropeControlHandler::LevelInit() {
  EControlHandler::LevelInit();
  m_pRope = nullptr;
  m_pRopePhysics = nullptr;
}

bool ETightropeControlHandler::Activate(void* pData) {
  EControlHandler::Activate(pData);
  // The player may touch the rope off its centre and at an angle, so he starts by being eased on
  // to it instead of snapped.
  m_bRealigning = true;
  m_bDropLoading = false;
  m_fSpeed = 0.0f;
  EEntity* pEntity = static_cast<EEntity*>(pData);
  if (!pEntity) return false;
  if (!pEntity->IsA(ETightropeEntity::StaticClass())) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "m_pRope->IsA(ETightropeEntity::StaticClass())", false);
    return false;
  }
  m_pRope = static_cast<ETightropeEntity*>(pEntity);
  m_pRopePhysics = m_pRope->GetPhysics();
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pRopePhysics) return false;
  pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
  pPhysics->SetStateFlag(PHYSICSSTATE_ONTIGHTROPE);
  {
    // The hit is used only inside this block, while the mark on the thread's memory stack is
    // alive; what is needed later is copied out by SetT.
    EMemMark mark(*GetThreadLocalStack());
    EHitResult* pHit = CheckForSplines(kSPLINELOC_Body, m_pRope);
    if (!pHit || !pHit->pLines) return false;
    SetT(pHit->pLines->GetT(*pHit));
  }
  m_pRope->SetParametricPos(m_fT, pPhysics->GetAbsPosition());
  // Needs the tangent that SetT has just stored. The flag says which way along the line counts as
  // ahead, and HC_Move adds or subtracts distance by it.
  m_bFacingForward = m_vTangent.Dot(pPhysics->GetForward()) > 0.0f;
  // In a hang the body is side-on to the rope, so its left side, not its front, tells which way he
  // will face. HandleControls_Internal makes the matching quarter turn when the climb ends.
  if (pPlayer->InAction(kAS_Cantilever_Hang)) {
    m_bLandingKick = true;
    m_bFacingForward = m_vTangent.Dot(-pPhysics->GetRight()) > 0.0f;
  } else {
    pPlayer->SetNewActionEx(kAS_Tightrope_Idle, nullptr, true, nullptr);
  }
  const EVec3 v = pPhysics->GetVelocity();
  // Gives the rope 0.8 of the player's sideways and vertical speed, each within its limit: falling
  // at 1000 adds -800, while 1000 sideways gives 800 and is cut to 700. The velocity has to be
  // read before it is zeroed below.
  m_pRope->AddVelocity(
      EVec3(std::max(-kMOUNT_SIDE_LIMIT, std::min(kMOUNT_SIDE_LIMIT, v.Dot(m_pRope->GetTightropeRight()) * kMOUNT_SIDE)),
            std::max(-kMOUNT_UP_LIMIT, std::min(kMOUNT_UP_LIMIT, v.Dot(m_pRopePhysics->GetUp()) * kMOUNT_UP)), 0.0f));
  pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  return true;
}

bool ETightropeControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  EPlayerEntity* pPlayer = GetOwner();
  if (pPlayer && pPlayer->GetPhysics()) pPlayer->GetPhysics()->UnsetStateFlag(PHYSICSSTATE_ONTIGHTROPE);
  if (m_pRope) {
    m_pRope->ClearZolPosition();
    m_pRope = nullptr;
  }
  m_pRopePhysics = nullptr;
  return true;
}

// Puts the player on the rope point again after the controls have run. The result is ignored and
// m_fT stays as it was, so a blocked place just leaves him where he is; with no rope nothing
// happens.
void ETightropeControlHandler::PostHandleControls_Internal(Input&) { SnapToSpline1(m_fT); }

void ETightropeControlHandler::DrawDebug(DisplayTextHelper& text) {
  text.Printf_table(0, "%s", m_pRope ? m_pRope->GetName() : "nil");
  text.Printf_table(140, "t: %.2f", m_fT);
  text.Newline(1);
}

// The one place that changes m_fT. Tangent, rest point and rest normal come from the rope's
// collision line, whereas the player is placed with the rope's own ParametricToPoint; Detach
// compares his height with the rest point.
void ETightropeControlHandler::SetT(float t) {
  if (!m_pRope || !m_pRope->GetLineCollision()) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "m_pRope", false);
    return;
  }
  const ELineCollision& lines = *m_pRope->GetLineCollision();
  m_fT = t;
  m_vTangent = lines.GetForward(t);
  m_vRestPoint = lines.ParametricToPoint(t);
  m_vRestNormal = lines.GetUnsmoothedNormal(t);
  m_pRope->SetZolPosition(t);
}

void ETightropeControlHandler::HandleControls_Internal(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  float t = m_fT;
  const EVec3 vUp = pPhysics->GetUp();
  // The tangent is flattened against the player's up and made unit length again, so a sloping rope
  // does not weaken the stick.
  const EVec3 vAlong = (m_vTangent - vUp * m_vTangent.Dot(vUp)).SafeGetNormal();
  EVec3 d;
  const float a = GetPlayerControlInputWorldSpace(in, d, false, false);
  // Positive means the way the player faces along the rope, whichever way the line itself runs.
  const float fAlong = d.Dot(vAlong) * (m_bFacingForward ? a : -a);

  if (!m_pRope || !m_pRope->GetLineCollision()) {
    Detach(false);
    return;
  }
  if (pPlayer->InAction(kAS_Tightrope_Idle)) m_fSpeed = 0.0f;

  if (pPlayer->InAction(kAS_Cantilever_Hang)) {
    // Climbing up from a hang.
    m_bRealigning = false;
    ESkelAnim* pAnim = ControlActions::LayerZeroAnim(pPlayer);
    const float f = pAnim ? pAnim->GetFrame() : 0.0f;
    const bool bInterrupt = ShouldInterrupt(in) || in.m_aButtonPressed[kBUTTON_A];
    // The flag makes this a single push on the rope, once the climb reaches frame 19, however many
    // frames follow.
    if (m_bLandingKick && f >= kCLIMB_KICK_FRAME) {
      m_bLandingKick = false;
      m_pRope->AddVelocity(EVec3(0.0f, kCLIMB_KICK, 0.0f));
    }
    // A button can cut the climb short only from frame 19 on, so the push above has been given by
    // then. A missing clip ends the climb at once.
    if (!pAnim || pAnim->IsDone() || (bInterrupt && f >= kCLIMB_KICK_FRAME)) {
      // The body turns by 90 degrees and the clip's root by -90, so the visible pose stays put
      // while the body comes round to face along the rope.
      pPhysics->SetAbsTrans(pPhysics->GetAbsTrans() * MatrixRotateY(90.0f), 11);
      if (pAnim) pAnim->SetRootRotation(RopeYRotation(-90.0f));
      pPlayer->SetNewActionEx(kAS_Tightrope_Idle, nullptr, true, nullptr);
    }
  }
  // Tested afresh and not as an else, so the frame that ends the climb can go on to the normal
  // controls.
  if (!pPlayer->InAction(kAS_Cantilever_Hang)) {
    ESkelAnim* pDrop = pPlayer->IsPlayingAnim(kDROP_ANIM_NAME);
    if (pDrop) {
      const float f = pDrop->GetFrame();
      // Pushes the rope down for as long as the clip is between frames 22 and 25. Scaling by dt
      // keeps the total independent of the frame rate: at 60 updates a second each one adds -50.
      if (f > kDROP_KICK_FROM && f < kDROP_KICK_TO) {
        m_bLandingKick = false;
        m_pRope->AddVelocity(EVec3(0.0f, dt * kDROP_KICK_RATE, 0.0f));
      }
      if (pDrop->IsDone()) {
        // The reverse of the turn after a climb: the body goes back side-on for the hang, and the
        // added 90 degrees cancels the -90 given to the clip when it was loaded.
        pPhysics->SetAbsTrans(pPhysics->GetAbsTrans() * MatrixRotateY(-90.0f), 11);
        pDrop->SetRootRotation(pDrop->GetRootRotation() * RopeYRotation(90.0f));
        Detach(true);
        return;
      }
    } else if (in.m_aButtonPressed[kBUTTON_A]) {
      m_pRope->m_Spring.m_State.fSagVel = 0.0f;
      if (ESoundManager* pSound = m_pGameApp->m_pSoundManager)
        pPlayer->PlaySoundCue(pSound->GetSoundCue("TightropeJump"), false, false);
      // With the stick forward, one walking step is worked out and turned into the speed that
      // would cover it, so the jump carries the walk on. At 240 units a second the step is 4 units
      // in 1/60 s.
      if (fAlong > kWALK_STICK) {
        const float t2 = HC_Move(fAlong);
        pPhysics->SetVelocity(CalculateVelocityTo(t2, dt));
      }
      // The jump action has to be set before Detach, which otherwise puts the player into the
      // standing action.
      pPlayer->SetNewActionEx(kAS_Jump, nullptr, true, nullptr);
      Detach(false);
      return;
    } else if (m_bDropLoading ||
               (in.m_aButtonPressed[kBUTTON_B] && m_pRope->IsCantilever() &&
                !pPhysics->GetStateFlag(PHYSICSSTATE_Straightjacket) &&
                !IsOwnerObstructed(EVec3(0.0f, kDROP_ROOM, 0.0f)))) {
      if (EAnimManager::IsCreated()) EAnimManager::Get()->Preload(kDROP_ANIM, 0.0f, 0);
      m_bDropLoading = false;
      m_bLandingKick = true;
      // The clip is made for a side-on body, so its root is turned until the clip ends. Later
      // frames find it through IsPlayingAnim and keep the other controls away while it plays.
      if (ESkelAnim* pAnim = pPlayer->LoadAnim(kDROP_ANIM, 0.0f, false)) pAnim->SetRootRotation(RopeYRotation(-90.0f));
      m_pRope->AddVelocity(EVec3(0.0f, kDROP_PUSH, 0.0f));
      return;
    } else if (!HC_DoHotkeys(in, true) && !ControlsTemporarilyPaused()) {
      if (fAlong > kWALK_STICK) {
        // The new parameter is used only when SnapToSpline runs below; while realigning it is
        // dropped and m_fT stays put.
        t = HC_Move(fAlong);
        pPlayer->SetNewActionEx(kAS_Tightrope_Walk, nullptr, true, nullptr);
      } else if (a != 0.0f && fAlong / a < kTURN_BACK) {
        // Dividing by a takes the tilt back out, leaving just the direction. For a unit direction,
        // -0.707 means the stick points more than about 135 degrees away from the facing.
        m_bFacingForward = !m_bFacingForward;
        m_fSpeed = -m_fSpeed;
        pPlayer->SetNewActionEx(kAS_Tightrope_Idle, nullptr, true, nullptr);
      }
      // For unit vectors 0.2 is about 78 degrees. After a turn back the body still faces the old
      // way, so this test starts the realigning that swings it round.
      if (pPhysics->GetForward().Dot(m_vTangent) * (m_bFacingForward ? 1.0f : -1.0f) < kDRIFT) m_bRealigning = true;
    }
  }
  if (m_bRealigning)
    InterpolateToSpline(dt);
  else
    SnapToSpline(t, dt);
}

// Advances the walk and run clips and the speed for one frame, and returns the parameter reached.
// It does not store it: that is left to SnapToSpline, which may find the place blocked.
float ETightropeControlHandler::HC_Move(float fStick) {
  EPlayerEntity* pPlayer = GetOwner();
  const ELineCollision* pLines = m_pRope ? m_pRope->GetLineCollision() : nullptr;
  if (!pPlayer || !pLines || !m_pGameApp) return m_fT;
  const float dt = m_pGameApp->GetSimDeltaTime();
  // Run weight from the stick: 0 below 0.5, 1 from 0.9, and a ramp between, so 0.7 gives 0.5.
  float w = 1.0f;
  if (fStick < kRUN_FROM)
    w = 0.0f;
  else if (fStick < kRUN_FULL)
    w = std::min(1.0f, (fStick - kRUN_FROM) / kRUN_SPAN);
  const bool bLow = UseLowAnims();
  ESkelAnim* pWalk = nullptr;
  ESkelAnim* pRun = nullptr;
  LoadAnimPair(pPlayer, true, bLow ? "anims/DivuRoz/LO/TightropeWalk.jan" : "anims/DivuRoz/TightropeWalk.jan",
               bLow ? "anims/DivuRoz/LO/TightropeRun.jan" : "anims/DivuRoz/TightropeRun.jan", pWalk, pRun, -1.0f);
  // Without the animations the player stays where he is this frame.
  if (!pWalk || !pRun) return m_fT;
  // Both clips must be at the same point of their cycle before they are blended, or the feet would
  // disagree.
  pRun->SetFramePct(pWalk->GetFramePct());
  // The run clip heads for full weight whatever the stick does, so the walk clip's weight sets the
  // mix. At 6 per second a full change takes a sixth of a second.
  pWalk->SetBlendFactor(MoveToward(pWalk->GetBlendFactor(), 1.0f - w, kWEIGHT_RATE * dt));
  pRun->SetBlendFactor(MoveToward(pRun->GetBlendFactor(), 1.0f, kWEIGHT_RATE * dt));
  // At full run the clips listed ahead of the pair are dropped. The loop stops at the first of the
  // two, so neither of them is removed.
  if (w == 1.0f) {
    if (ESkeleton* pSkeleton = pRun->GetSkeleton()) {
      EList<ESkelAnim*>& anims = pSkeleton->GetSkelAnims();
      for (POSITION pos = anims.GetHeadPosition(); pos;) {
        ESkelAnim* pAnim = anims.GetNext(pos);
        if (pAnim == pRun || pAnim == pWalk) break;
        pAnim->m_bActive = false;
      }
      pSkeleton->removeInactiveSkelAnims();
    }
  }
  const float fWalkLength = (float)std::max(1, pWalk->GetLength());
  const float fRunLength = (float)std::max(1, pRun->GetLength());
  // The share of a cycle to advance, blended from both lengths. With 30 walk frames, 20 run
  // frames, w = 0.5 and dt = 1/60 it is 0.0208, which moves the walk 0.625 frames and the run
  // 0.417, so they stay in phase.
  const float fr = (kANIM_FPS * dt / fWalkLength) * (1.0f - w) + (kANIM_FPS * dt / fRunLength) * w;
  for (ESkelAnim* pAnim : {pWalk, pRun}) {
    const float fLength = (float)std::max(1, pAnim->GetLength());
    float f = pAnim->GetFrame() + fLength * fr;
    while (f > fLength) f -= fLength;
    pAnim->SetFrame(f);
  }
  // The target lies between 240 and 650, so w = 0.5 aims at 445. At 1200 per second the speed
  // gains 20 in a 1/60 s frame.
  m_fSpeed = MoveToward(m_fSpeed, kWALK_SPEED + (kRUN_SPEED - kWALK_SPEED) * w, kSPEED_RATE * dt);
  float fBefore = 0.0f, fAfter = 0.0f;
  // Speed is in units of length, not of the parameter, so the step is made on the distance from
  // the line's start and converted back.
  pLines->GetDistances(m_fT, fBefore, fAfter);
  return pLines->DistanceToParametric(fBefore + m_fSpeed * dt * (m_bFacingForward ? 1.0f : -1.0f));
}

// The velocity that would reach the rope point at t in one time step, less its part along up. A
// zero or negative dt gives zero and avoids the division.
EVec3 ETightropeControlHandler::CalculateVelocityTo(float t, float dt) const {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pRope || dt <= 0.0f) return EVec3(0.0f, 0.0f, 0.0f);
  EVec3 v = (m_pRope->ParametricToPoint(t) - pPhysics->GetAbsPosition()) * (1.0f / dt);
  const EVec3 vUp = pPhysics->GetUp();
  return v - vUp * v.Dot(vUp);
}

void ETightropeControlHandler::SnapToSpline(float t, float dt) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  const ELineCollision* pLines = m_pRope ? m_pRope->GetLineCollision() : nullptr;
  if (!pPhysics || !pLines) return;
  if (!pPlayer->InAction(kAS_Cantilever_Hang)) {
    float fAngle = GetAngleBetween(pPhysics->GetForward(), m_vTangent, pPhysics->GetUp());
    // Either direction along the rope will do here, so the nearer one is taken: 170 degrees
    // becomes 350 and then -10.
    if (fabsf(fAngle) > 90.0f) fAngle = NormalizeAngle(fAngle + 180.0f);
    // The step carries the sign of the angle, and the min and max below work with either sign. At
    // dt = 1/60 it is a tenth of the angle, so 30 turns by 3 and -30 by -3.
    const float fStep = kSNAP_TURN * dt * fAngle;
    ControlActions::TurnAboutUp(pPhysics, std::min(std::max(fAngle, -fStep), fStep));
  }
  // Reaching either end, or coming within 2 units of it, leaves the rope. Both exits come before
  // SetT, so m_fT keeps its last value on the line.
  if (t <= 0.0f || t >= pLines->ParametricLength()) {
    Detach(false);
    return;
  }
  float d0 = 0.0f, d1 = 0.0f;
  pLines->GetDistances(t, d0, d1);
  if (d0 < kEND_MARGIN || d1 < kEND_MARGIN) {
    Detach(false);
    return;
  }
  // A blocked place leaves m_fT unchanged, so the player cannot walk on past an obstacle in
  // parameter alone.
  if (SnapToSpline1(t)) SetT(t);
}

bool ETightropeControlHandler::SnapToSpline1(float t) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pRope) return false;
  const EVec3 p = m_pRope->ParametricToPoint(t);
  if (pPhysics->GetAbsPosition() == p) return true;
  if (pPhysics->SafeSetAbsPosition(p, 0, true)) return true;
  // When direct placing fails, a point 60 units higher is tested and the player is swept down from
  // there, which gets him over a low obstruction.
  const EVec3 vAbove = p + pPhysics->GetUp() * kSNAP_LIFT;
  EDomain* pDomain = pPlayer->GetOwnerDomain();
  if (!pDomain) return false;
  ECollide probe;
  EMat4 m = pPhysics->GetAbsTrans();
  m.SetTranslation(vAbove);
  probe.InitFor(pPlayer, &m);
  probe.InitPoint(vAbove);
  if (pDomain->CheckForCollision(probe)) return false;
  EPhysics::ECollideEx sweep(pPlayer);
  sweep.InitSegment(vAbove, p);
  pPhysics->CollideWithSlide(kCOLLIDE_Stop, sweep, false);
  // He is put where the sweep ended, which may be short of p. The result is still true, so
  // SnapToSpline moves the parameter on.
  pPhysics->SetAbsPosition(sweep.vEnd, false);
  return true;
}

void ETightropeControlHandler::InterpolateToSpline(float dt) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pRope) return;
  bool bTurned = true;
  if (!pPlayer->InAction(kAS_Cantilever_Hang)) {
    const EVec3 vWanted = m_vTangent * (m_bFacingForward ? 1.0f : -1.0f);
    const float fAngle = GetAngleBetween(pPhysics->GetForward(), vWanted, pPhysics->GetUp());
    // Turns at 15 times the remaining angle per second but at least 200 degrees: at 1/60 s, 90
    // degrees turns by 22.5 and 10 degrees by 3.3. The minimum lets the turn finish instead of
    // creeping ever closer.
    const float fTurn = std::min(fabsf(fAngle), std::max(kREALIGN_TURN * fabsf(fAngle), kREALIGN_TURN_MIN) * dt);
    bTurned = fTurn == fabsf(fAngle);
    ControlActions::TurnAboutUp(pPhysics, fAngle < 0.0f ? -fTurn : fTurn);
  }
  const EVec3 vTarget = m_pRope->ParametricToPoint(m_fT);
  EVec3 vDir = vTarget - pPhysics->GetAbsPosition();
  const float fDist = vDir.Normalize();
  // The same scheme for distance, with a minimum of 500 units a second: at 1/60 s, 100 units away
  // moves 50 and 10 away moves 8.3.
  const float fStep = std::min(fDist, std::max(kREALIGN_MOVE * fDist, kREALIGN_MOVE_MIN) * dt);
  const EVec3 vNew = pPhysics->GetAbsPosition() + vDir * fStep;
  bool bArrived = (vNew - vTarget).LengthSquared() < kARRIVED2;
  // A blocked move does not count as arrival, so realigning goes on next frame. It ends once both
  // the turn and the move are complete.
  if (!pPhysics->SafeSetAbsPosition(vNew, 3, false)) bArrived = false;
  if (bTurned && bArrived) m_bRealigning = false;
}

void ETightropeControlHandler::Detach(bool bToHang) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  ETightropeEntity* pRope = m_pRope;
  if (pRope) {
    const float h = (pPhysics->GetAbsPosition() - m_vRestPoint).Dot(pPhysics->GetUp());
    if (h < 0.0f) {
      // The rope springs the player up as it straightens.
      const float g = GetPhysicsConstant(PHYSICS_GRAVITY);
      // Adds three heights times gravity: a fixed 280, the depth below the rest point, and 1.15
      // times that depth up to 300. A depth of 100 gives 280 + 100 + 115 = 495, and the last part
      // reaches its limit at about 261. The speed for that energy is then cut by 1100.
      const float E = fabsf(g * kSPRING_BASE) + fabsf(g * h) + fabsf(g * std::min(-h * kDETACH_GRAVITY, kSPRING_DIP_LIMIT));
      const float v = FastSqrt(2.0f * E) - kSPRING_SPEED;
      float s = 1.0f;
      pRope->GetValue("fSpringiness", s);
      pPhysics->ApplyVelocity(EVec3(0.0f, s * v, 0.0f));
    }
  }
  if (bToHang && pRope) {
    EHitResult hit{};
    // The hang is entered only if the player's sphere touches this rope's own line; otherwise he
    // falls and goes through the normal exit below.
    if (pRope->CheckForIntersection(pPhysics->GetTransformedCollideSphere(0), &hit) &&
        hit.pLines == pRope->GetLineCollision()) {
      pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
      CantileverActivateData data;
      data.m_pCantilever = pRope;
      data.m_pHit = &hit;
      // The data and the hit are locals, so the cantilever handler has to take what it needs from
      // them during this call.
      m_pGameApp->SetControlHandler(kCONTROL_CANTILEVER, &data);
      return;
    }
    pPlayer->SetNewActionEx(kAS_Fall, nullptr, true, nullptr);
  }
  // The rope is ignored for 0.3 s so that the player does not catch it again as he leaves. The
  // hang above returns before this, since it needs the same rope.
  if (pRope) Detach_IgnoreEntity(pRope, kIGNORE_ROPE);
  if (!pPlayer->InAction(kAS_Stand) && !pPlayer->InAction(kAS_Jump) && !pPlayer->InAction(kAS_Fall))
    pPlayer->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
  m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
}

// The levitation ball's frame: mounting, riding (the bubble, quick picks,
// pops, the attach tests, landing, the air, camera recentring, the speed
// limit), turning, the air attack, and the fast mount's settling.
#include "Game/BallControlHandler.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/BubbleControlHandler.h"
#include "Game/Camera.h"
#include "Game/ControlActions.h"
#include "Game/GameApp.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace ballride {

const float kBALL_TILT = 3.0f;
// Collision spheres of the riding shape. The frame reads the player's sphere count to tell whether
// he is really mounted, so every path onto the ball must set this count, and Deactivate puts
// kFOOT_SPHERES back.
const int kBALL_SPHERES = 3;
const int kFOOT_SPHERES = 2;
// Leaving the ball keeps at most this much upward speed.
const float kLEAVE_UP_SPEED = 300.0f;
const float kMOUNT_INTERRUPT = 0.8f;
const float kFAST_MOUNT_INTERRUPT = 0.27f;
const float kBLAST_INTERRUPT = 0.4f;
// A jump counts as landed only after this many frames of its animation.
const float kLAND_JUMP_FRAMES = 10.0f;
const float kREST_STICK = 0.3f;
const float kIDLE_SPEED = 30.0f;
const float kBOMB_END_FRACTION = 0.6f;
const float kAIR_STICK = 0.3f;
// The second jump is taken only while the jump animation is between these fractions of its length,
// both ends included.
const float kDOUBLEJUMP_FROM = 0.2f;
const float kDOUBLEJUMP_TO = 0.8f;
// In the air this near the ground the player keeps his riding pose.
const float kIDLE_HEIGHT = 130.0f;
const float kMOUNT_SETTLE_FRACTION = 0.3f;
const float kMOUNT_SETTLE_DROP = 40.0f;
// Turning toward the motion starts at kTURN_FROM and is full 20 units above.
const float kTURN_FROM = 5.0f;
const float kTURN_RAMP = 0.05f;
// Rolling.
const float kNO_STICK = 0.1f;
// Bit of the ground flags: on such ground the ball rolls on when the stick is released.
const uint32_t kGROUND_NO_BRAKE = 0x100;
// The cosine of 30 degrees; on steeper ground the gentler braking at low speed does not apply.
const float kFLAT_GROUND = 0.866f;
const float kJUMP_BUFFER = 0.09f;
const float kJUMP_SQUISH = 0.7f;
const float kJUMP_SQUISH_RATE = -3.0f;
const float kSLOPE_PUSH = 700.0f;
const float kWALK_FROM = 35.0f;
const float kIDLE_BELOW = 25.0f;
const float kTILT_PUSH = 16000.0f;
// The slope lean starts at kTILT_PUSH_FROM and is full 80 units above it, as 1 / 0.0125 is 80.
const float kTILT_PUSH_RAMP = 0.0125f;
const float kTILT_PUSH_FROM = 50.0f;
const float kTILT_PUSH_SLOPE = 1.1f;
const float kTILT_UP = 6000.0f;
// Jump heights and take-off speeds; the correction applies from kCORRECT_FROM.
const float kJUMP_HEIGHT = 208.0f;
const float kJUMP_SPEED = 1100.0f;
const float kDOUBLEJUMP_HEIGHT = 415.0f;
const float kDOUBLEJUMP_SPEED = 1560.0f;
const float kSUPERJUMP_HEIGHT = 623.0f;
// The square of the super jump's take-off speed, which comes to about 1903.
const float kSUPERJUMP_SPEED_SQUARED = 623.0f * 5814.0f;
const float kCORRECT_FROM = 50.0f;
// Rolling animations: the slow pair below kRUN_PAIR_FROM.
const char* const sg_Anims[3] = {"Anims/DivuRoz/balloonwalkslow.jan", "Anims/DivuRoz/balloonwalk.jan",
                                 "Anims/DivuRoz/balloonrun.jan"};
const float kRUN_PAIR_FROM = 700.0f;
// The slow pair blends from 400 to 700 and the run pair from 900 to 1200, in speed divided by the
// mesh's animation scale. Between 700 and 900 the plain walk plays alone.
const float kSLOW_BLEND_FROM = 400.0f;
const float kRUN_BLEND_FROM = 900.0f;
const float kBLEND_SPAN = 300.0f;
// Blend weight per second: a full change from 0 to 1 takes an eighth of a second.
const float kWALK_BLEND_RATE = 8.0f;
const float kFRAMES_PER_SECOND = 30.0f;

// Shared by all handlers and kept across levels, since LevelInit leaves it alone. While it is on,
// the double jump cannot follow a ground jump, because that one needs the plain kAS_Bubble_Jump.
bool s_bSuperJump = true;

using ControlActions::SimTime;
using ControlActions::In;
using ControlActions::InAny;

// Starts an action; false without an entity or for a negative action number, so callers may pass
// the ball without testing it.
bool Act(EMeshEntity* pEntity, int iAction, const char* szReason = nullptr) {
  return pEntity && iAction >= 0 && pEntity->SetNewActionEx(iAction, szReason, true, nullptr);
}

using ControlActions::State;

uint32_t Cue(ESoundManager* pSound, const char* szCue) { return pSound ? pSound->GetSoundCue(szCue) : 0; }

using ControlActions::PlayCue;
using ControlActions::StopCue;

// A missing application, sound manager or cue counts as not playing.
bool CuePlaying(GameApp* pApp, const char* szCue) {
  ESoundManager* pSound = pApp ? pApp->m_pSoundManager : nullptr;
  const uint32_t uCue = Cue(pSound, szCue);
  return uCue && pSound->SoundCueIsPlaying(uCue);
}

// The ball: the application's thought bubble.
EMeshEntity* Ball() { return gGameApp ? gGameApp->GetThoughtBubble() : nullptr; }
EThoughtBubbleEntity* BallEntity() { return gGameApp ? gGameApp->GetThoughtBubble1() : nullptr; }

bool InJumpAction(const EMeshEntity* pPlayer) {
  return InAny(pPlayer, {kAS_Bubble_Jump, kAS_Bubble_Double_Jump, kAS_Bubble_Super_Jump});
}

bool InAirAction(const EMeshEntity* pPlayer) {
  return InAny(pPlayer, {kAS_Bubble_Fall, kAS_Bubble_Jump, kAS_Bubble_Double_Jump, kAS_Bubble_Super_Jump,
                         kAS_Bubble_Air_Melee, kAS_Bubble_Melee_Fall, kAS_Bubble_Hover});
}

// The part of v along n; n must be of unit length, for this and for Perp.
EVec3 Parallel(const EVec3& v, const EVec3& n) { return n * v.Dot(n); }
EVec3 Perp(const EVec3& v, const EVec3& n) { return v - Parallel(v, n); }

// The null vector gives a null vector back, so a ball at rest can go through here without a
// division by zero.
EVec3 SafeNormal(const EVec3& v) {
  EVec3 n = v;
  return n.Normalize() > 0.0f ? n : EVec3(0.0f, 0.0f, 0.0f);
}

float Clamp01(float x) { return std::max(0.0f, std::min(1.0f, x)); }

// One step toward the target that stops on it instead of overshooting; fStep must not be negative.
float MoveToward(float x, float fTarget, float fStep) {
  return x < fTarget ? std::min(fTarget, x + fStep) : std::max(fTarget, x - fStep);
}

// The fraction within a cycle, also for negative values: 1.1 gives 0.1 and -0.25 gives 0.75.
float Wrap(float f) { return f - std::floor(f); }

// v turned by the angle (degrees) about the unit axis.
EVec3 Turn(const EVec3& v, const EVec3& vAxis, float fDegrees) {
  // Rodrigues' rotation formula; an axis that is not of unit length would also scale the result.
  const double r = fDegrees * M_PI / 180.0;
  const float c = (float)std::cos(r);
  const float s = (float)std::sin(r);
  return v * c + vAxis.Cross(v) * s + vAxis * (vAxis.Dot(v) * (1.0f - c));
}

// The signed angle (degrees, counter-clockwise about the unit axis) from a
// to b in the plane of the axis; 0 when either is null there.
float AngleAbout(const EVec3& a, const EVec3& b, const EVec3& vAxis) {
  // Both vectors are first flattened into the plane of the axis. The cross product along the axis
  // gives the sine and the dot product the cosine, so atan2 keeps the sign: about z, from x to y
  // is 90 and from y to x is -90.
  const EVec3 pa = Perp(a, vAxis);
  const EVec3 pb = Perp(b, vAxis);
  if (pa.LengthSquared() < 1e-12f || pb.LengthSquared() < 1e-12f) return 0.0f;
  return (float)(std::atan2((double)pa.Cross(pb).Dot(vAxis), (double)pa.Dot(pb)) * 180.0 / M_PI);
}

// Used as a steep falloff for slopes: the cosine of 30 degrees, 0.866, gives about 0.42.
float Pow6(float x) {
  const float x3 = x * x * x;
  return x3 * x3;
}

}  // namespace ballride

EBallControlHandler::EBallControlHandler(GameApp* pGameApp)
    : EControlHandler(pGameApp), m_vPrevVelocity(0.0f, 0.0f, 0.0f) {}

EBallControlHandler::~EBallControlHandler() {}

void EBallControlHandler::LevelInit() {
  EControlHandler::LevelInit();
  // HC_IdleWalk compares the jump time with the simulation time before it lets the walk start, and
  // takes the previous velocity for its lean. The rest of the ride's state is reset by Activate.
  m_fLastJumpTime = 0.0f;
  m_vPrevVelocity = EVec3(0.0f, 0.0f, 0.0f);
}

bool EBallControlHandler::IsSuperJump() { return ballride::s_bSuperJump; }

void EBallControlHandler::ToggleSuperJump() {
  ballride::s_bSuperJump = !ballride::s_bSuperJump;
  g_ErrorManager.TraceMessagef("Super jump: %d", ballride::s_bSuperJump ? 1 : 0);
}

// ---- Getting on and off ----

bool EBallControlHandler::Activate(void* pData) {
  EControlHandler::Activate(pData);
  // HC_IdleWalk takes buffered presses of A, so one made before the mount must not turn into a
  // jump.
  ClearButtonBuffer();
  m_eRideState = kRIDE_MOUNTING;
  m_ePopReason = kPOP_FALL;
  m_bLoseControl = false;
  m_bJumped = false;
  m_fJumpInhibitTime = 0.0f;
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return true;
  pPlayer->SetTiltParams(ballride::kBALL_TILT, ballride::kBALL_TILT);
  // A mount in the air has no mounting phase: the riding branch of the frame handles
  // kAS_Bubble_Mount_Air itself.
  if (ballride::In(pPlayer, kAS_Bubble_Mount_Air)) m_eRideState = kRIDE_RIDING;
  ballride::PlayCue(m_pGameApp, "PsiBubbleHum");
  if (EPlayerPhysics* pPlayerPhysics = dynamic_cast<EPlayerPhysics*>(pPhysics)) pPlayerPhysics->ResetSmush();
  EMeshEntity* pBall = ballride::Ball();
  if (pBall) pBall->SetVisible(true);
  // A pop flag left over from before would burst the new ball in its first riding frame.
  pPhysics->UnsetStateFlag(PHYSICSSTATE_POPBALL);
  pPhysics->UnsetStateFlag(PHYSICSSTATE_RIDINGBALL);
  // The ball starts at the player's place, turned as he is and at rest.
  if (EPhysics* pBallPhysics = pBall ? pBall->GetPhysics() : nullptr) {
    pBallPhysics->SetAbsPosition(pPhysics->GetAbsPosition(), true);
    pBallPhysics->SetRelRotation(pPhysics->GetRelTrans(), true);
    pBallPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  }
  // With pData 1 the player is on the ball at once, without the mount animation. The sphere count
  // has to be set here, because the next frame finds him in kAS_Bubble_Idle and pops the ball if
  // the count is not the riding one.
  if ((intptr_t)pData == 1) {
    pPhysics->SetNumCollideSpheres(ballride::kBALL_SPHERES);
    ballride::Act(pPlayer, kAS_Stand);
    ballride::Act(pPlayer, kAS_Bubble_Idle);
    ballride::Act(pBall, kBAS_Mount_Fast);
    ballride::Act(pBall, kBAS_Roll);
  }
  return true;
}

bool EBallControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  // Leaving works from any ride state. If the riding flag is still set, nothing has popped the
  // ball yet, so it is hidden here and the player stands, unless he is being knocked back. A
  // popped ball has already cleared that flag, and the player's action is then left to the pop's
  // own handling.
  if (pPhysics) {
    pPhysics->SetNumCollideSpheres(ballride::kFOOT_SPHERES);
    if (pPhysics->GetStateFlag(PHYSICSSTATE_RIDINGBALL)) {
      m_eRideState = kRIDE_MOUNTING;
      m_bLoseControl = false;
      if (EMeshEntity* pBall = ballride::Ball()) pBall->SetVisible(false);
      pPhysics->UnsetStateFlag(PHYSICSSTATE_MOUNTINGBALL);
      pPhysics->UnsetStateFlag(PHYSICSSTATE_RIDINGBALL);
      if (!ballride::In(pPlayer, kAS_Knock_Back)) ballride::Act(pPlayer, kAS_Stand);
    }
  }
  // This leaves the state at kRIDE_POPPED in either case; the next Activate sets it back to
  // mounting.
  PopBall(false);
  if (pPhysics) {
    const EVec3 vUp = pPhysics->GetUp();
    // Only the excess upward speed is taken off: at 500 up, -200 is applied and 300 remains.
    // Sideways motion and falling are not touched.
    const float fUp = pPhysics->GetVelocity().Dot(vUp);
    if (fUp > ballride::kLEAVE_UP_SPEED) pPhysics->ApplyVelocity(vUp * (ballride::kLEAVE_UP_SPEED - fUp));
    pPhysics->UnsetStateFlag(PHYSICSSTATE_JUMPING);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_MOUNTINGBALL);
  }
  ballride::StopCue(m_pGameApp, "PsiBubbleHum");
  ballride::StopCue(m_pGameApp, "PsiBubbleRoll");
  return true;
}

void EBallControlHandler::InhibitJump(float fSeconds) {
  // The later end wins, so a short call cannot cut a longer hold: with jumps held until 12.0, a
  // call at 11.0 for half a second changes nothing.
  m_fJumpInhibitTime = std::max(m_fJumpInhibitTime, (float)ballride::SimTime() + fSeconds);
}

void EBallControlHandler::PopBall(bool bLinger) {
  // Only marks the ride as over and plays the ball's burst. Control passes to the on-foot handler
  // in the next frame's popped branch, which picks the player's action from m_ePopReason; callers
  // can therefore set the reason after this call.
  m_eRideState = kRIDE_POPPED;
  ballride::Act(ballride::Ball(), bLinger ? kBAS_Ball_Pop_Linger : kBAS_Ball_Pop);
  EPlayerEntity* pPlayer = GetOwner();
  if (pPlayer && pPlayer->GetPhysics()) pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_RIDINGBALL);
}

bool EBallControlHandler::IsLevitationActivated(const Input& in) {
  // Buttons 2, 5 and 7 hold quick picks 0, 1 and 2.
  static const int kButtons[kQUICKPICK_NUM] = {kBUTTON_BLACK, kBUTTON_WHITE, kBUTTON_RIGHTFLIPPER};
  // Here i counts both the buttons and the quick picks, so kButtons must keep the order of
  // QUICKPICK and have an entry for each. Levitation is power 0.
  for (int i = 0; i < kQUICKPICK_NUM; ++i) {
    if (in.m_aButtonPressed[kButtons[i]] && EBubbleControlHandler::GetQuickPickPower((QUICKPICK)i) == 0) return true;
  }
  return false;
}

bool EBallControlHandler::IsPlayingAnimBefore(const char* szName, float fFraction) {
  EPlayerEntity* pPlayer = GetOwner();
  ESkelAnim* pAnim = pPlayer ? pPlayer->IsPlayingAnim(szName) : nullptr;
  // False when the animation is not playing at all, so callers can negate this to mean that it no
  // longer holds them up.
  return pAnim && pAnim->GetFramePct() < fFraction;
}

// ---- The frame ----

void EBallControlHandler::HandleControls_Internal(Input& in) {
  // The ride state picks the branch: popped hands control over, mounting waits for the mount to
  // end, riding does the rest. The early returns also skip the common end of the frame, which
  // turns the player, takes the attack button and records the last action.
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  EMeshEntity* pBall = ballride::Ball();
  const float dt = m_pGameApp->GetSimDeltaTime();
  const float now = (float)ballride::SimTime();

  // Rails, ladders and tightropes wait until the no-attach time has run out and are not caught
  // during an attack.
  const bool bAttachAllowed = pPhysics->GetNoAttachTime() == 0.0f &&
                              !ballride::InAny(pPlayer, {kAS_Melee, kAS_Bubble_Melee_Fall, kAS_Bubble_Air_Melee});
  // These are the states at the start of the frame. Code below that needs the effect of its own
  // changes, such as the jumping flag after a double jump, asks the physics again.
  const bool bOnGround = ballride::State(pPhysics, PHYSICSSTATE_ONGROUND);
  const bool bJumping = ballride::State(pPhysics, PHYSICSSTATE_JUMPING);
  const bool bHovering = ballride::In(pPlayer, kAS_Bubble_Hover);
  const bool bBlasting = ballride::In(pPlayer, kAS_Psi_Blast);
  EMemStack& stack = *GetThreadLocalStack();
  EMemMark mark(stack);
  EHitResult* pLineHits = CheckForSplines(kSPLINELOC_Body, nullptr);
  EVec3 vDir(0.0f, 0.0f, 0.0f);
  const float fMagnitude = GetPlayerControlInputWorldSpace(in, vDir, false, true);

  // Something else has put the player back on his feet, so the ride is over whatever its state.
  if (ballride::In(pPlayer, kAS_Stand)) {
    m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
    return;
  }

  if (m_eRideState == kRIDE_POPPED) {
    if (pBall && !ballride::In(pBall, kBAS_Ball_Pop_Linger)) pBall->SetVisible(false);
    // With the riding flag cleared before the handlers change, Deactivate does not force the
    // player to stand. The reason is copied first and the action started last, so that the change
    // of handlers can disturb neither.
    m_eRideState = kRIDE_MOUNTING;
    pPhysics->UnsetStateFlag(PHYSICSSTATE_MOUNTINGBALL);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_RIDINGBALL);
    const int ePopReason = m_ePopReason;
    m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
    switch (ePopReason) {
      case kPOP_JUMP:
        ballride::Act(pPlayer, kAS_Jump);
        break;
      case kPOP_LANDHARD:
        ballride::Act(pPlayer, kAS_Land_Hard);
        break;
      case kPOP_FALL:
        ballride::Act(pPlayer, kAS_Fall);
        break;
      default:
        g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pop reason 0, 1 or 2", false);
        break;
    }
    return;
  }

  if (m_eRideState == kRIDE_MOUNTING) {
    // Other input or A may cut the mount short once its animation is far enough on. The ball's own
    // action is cut only if the player's was, which keeps the two together.
    if (ShouldInterrupt(in) || in.m_aButtonPressed[kBUTTON_A]) {
      bool bCut = false;
      if (ballride::In(pPlayer, kAS_Bubble_Mount))
        bCut = pPlayer->InterruptAction(ballride::kMOUNT_INTERRUPT);
      else if (ballride::In(pPlayer, kAS_Bubble_Mount_Fast))
        bCut = pPlayer->InterruptAction(ballride::kFAST_MOUNT_INTERRUPT);
      if (bCut) {
        if (pBall) pBall->InterruptAction(0.0f);
        ballride::Act(pPlayer, kAS_Bubble_Idle);
      }
    }
    // A riding action means that the mount has ended. The riding collision shape must be in place
    // by then; if it is not, the mount has failed and the ball pops.
    if (ballride::InAny(pPlayer, {kAS_Bubble_Idle, kAS_Bubble_Fall, kAS_Bubble_Air_Melee, kAS_Bubble_Melee_Fall})) {
      if (pPhysics->GetNumCollideSpheres() != ballride::kBALL_SPHERES) {
        PopBall(false);
        return;
      }
      if (EPhysics* pBallPhysics = pBall ? pBall->GetPhysics() : nullptr)
        pBallPhysics->SetFlag(PHYSICS_COLLIDEE, false);
      m_eRideState = kRIDE_RIDING;
    }
  } else {
    // Riding.
    if (ballride::InAny(pPlayer, {kAS_Bubble_Idle, kAS_Bubble_Fall, kAS_Bubble_Air_Melee, kAS_Bubble_Melee_Fall}) &&
        pPhysics->GetNumCollideSpheres() == ballride::kFOOT_SPHERES) {
      m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
      return;
    }
    const bool bRolling = ballride::InAny(pPlayer, {kAS_Bubble_Idle, kAS_Bubble_Walk});
    if (bRolling && ballride::State(pPhysics, PHYSICSSTATE_ONWALKABLEGROUND) && HC_DoThoughtBubble(in, false)) return;
    // Ends the block on jumping that HC_IdleWalk sets at take-off. It needs a rolling action as
    // well as ground to stand on, so the first frames of a jump, still near the ground, do not
    // release it.
    if (bRolling && (ballride::State(pPhysics, PHYSICSSTATE_ONWALKABLEGROUND) ||
                     pPhysics->GetGroundPlaneNormal().Dot(pPhysics->GetUp()) > kPC_WALKABLESLOPE))
      m_bJumped = false;
    const bool bInAir =
        ballride::InAny(pPlayer, {kAS_Bubble_Jump, kAS_Bubble_Double_Jump, kAS_Bubble_Super_Jump, kAS_Bubble_Fall});
    // The levitation button is kept away from the hotkeys, because on the ball it means getting
    // off and is handled just below.
    if ((bRolling || bInAir) && !IsLevitationActivated(in) && HC_DoHotkeys(in, bInAir)) return;

    if (in.m_aButtonPressed[kBUTTON_B] || ballride::State(pPhysics, PHYSICSSTATE_POPBALL) ||
        IsLevitationActivated(in)) {
      // The jump's animation is about to be dropped, so its motion is first added to the physics
      // velocity.
      if (in.m_aButtonPressed[kBUTTON_B] && ballride::InAny(pPlayer, {kAS_Bubble_Jump, kAS_Bubble_Super_Jump}))
        pPhysics->AddEffectiveAnimationVelocity();
      // A pop asked for by the physics flag lets the ball linger; a pop by button does not.
      PopBall(ballride::State(pPhysics, PHYSICSSTATE_POPBALL));
      if (EThoughtBubbleEntity* pBubble = ballride::BallEntity()) pBubble->StartDimming();
      ballride::PlayCue(m_pGameApp, "thought_balloon_pop");
      m_ePopReason = kPOP_FALL;
      if (EBubbleControlHandler* pSelection = m_pGameApp->m_pBubbleControlHandler) {
        for (int iButton : {kBUTTON_BLACK, kBUTTON_WHITE, kBUTTON_RIGHTFLIPPER})
          pSelection->UpdateButtonStatus(iButton, in.m_aAnalogButton[iButton]);
      }
      return;
    }

    if (ballride::In(pPlayer, kAS_Bubble_Mount_Air)) {
      // Half of the ball's gravity in the opposite direction. The return leaves out props,
      // steering and the air code until the mount is over.
      pPhysics->ApplyVelocity(pPhysics->GetUp() * (kPC_BUBBLEGRAVITY * -0.5f * dt));
      return;
    }
    // The props of the on-foot mode, in its order.
    if (TryAttachTrapeze()) return;
    if (ballride::State(pPhysics, PHYSICSSTATE_HITCANTILEVER)) {
      attachToCantilever();
      // The call returns nothing, so a change of the current handler is the sign that the player
      // was attached.
      if (m_pGameApp->GetControlHandler() != this) return;
    }
    if (bAttachAllowed) {
      if (TryAttachNewRail(pLineHits, vDir, fMagnitude)) return;
      if (TryAttachNewLadder_Front(pLineHits, vDir, fMagnitude)) return;
      if (TryAttachNewTightrope(pLineHits, vDir, fMagnitude)) return;
    }
    if (TryAttachPole()) return;
    if (TryAttachClimbWall(vDir)) return;
    if (TryAttachLedge(pPhysics->GetAbsTrans())) return;
    if (EntersWater(pPhysics)) {
      enterWater();
      return;
    }

    const ESkelAnim* pTop = GetCurrentAnim(0);
    // Take-off begins in contact with the ground, so contact during a jump's first ten frames is
    // not a landing: at frame 6 the player still counts as in the air, at frame 11 he has landed.
    // A jump without an animation has not landed either.
    const bool bLanded = bOnGround && !(bJumping && (!pTop || pTop->GetFrame() <= ballride::kLAND_JUMP_FRAMES));
    if (bLanded) {
      if (ballride::In(pBall, kBAS_Bubble_Air_Melee)) ballride::Act(pBall, kBAS_Bubble_Melee_Land);
      // Control lost in the air is paid for on landing: the ball bursts and the next frame starts
      // the hard landing.
      if (m_bLoseControl) {
        PopBall(false);
        ballride::PlayCue(m_pGameApp, "thought_balloon_pop");
        m_ePopReason = kPOP_LANDHARD;
      } else if (!ballride::InAny(pPlayer, {kAS_Popper_Toss, kAS_Popper_Drop})) {
        if (bBlasting) {
          pPlayer->InterruptAction(ballride::kBLAST_INTERRUPT);
        } else if (ballride::InAirAction(pPlayer)) {
          if (ballride::InAny(pPlayer, {kAS_Bubble_Air_Melee, kAS_Bubble_Melee_Fall}))
            ballride::Act(pBall, kBAS_Bubble_Melee_Land);
          ballride::Act(pPlayer, kAS_Bubble_Idle);
        } else if (ballride::InAny(pPlayer, {kAS_Do_Nothing, kAS_Bubble_Idle, kAS_Bubble_Walk, kAS_Melee})) {
          // This call may itself start the walk, so the action is read again before the walk is
          // animated.
          HC_IdleWalk(in, fMagnitude, vDir);
          if (ballride::In(pPlayer, kAS_Bubble_Walk)) HC_WalkAnim(in, fMagnitude, vDir);
        } else {
          // Other actions go back to riding once the stick is nearly at rest: to idle at a speed
          // of 30 or less, else to the walk, but not while the bomb's ending is in its first 60
          // percent. Snap trap actions are left to finish.
          const bool bJumpAction = ballride::InJumpAction(pPlayer);
          if ((!bJumping && bJumpAction) ||
              (!bJumpAction && !pPlayer->InActionType("Snap Trap") && !ballride::In(pPlayer, kAS_Bubble_Idle) &&
               !bBlasting && fMagnitude < ballride::kREST_STICK)) {
            if (pPhysics->GetVelocity().Length() <= ballride::kIDLE_SPEED)
              ballride::Act(pPlayer, kAS_Bubble_Idle);
            else if (!IsPlayingAnimBefore("BubbleBomb_end.jan", ballride::kBOMB_END_FRACTION))
              ballride::Act(pPlayer, kAS_Bubble_Walk);
          }
        }
      }
    } else {
      // The float button in the air gives up the ball but lets it linger. There is no return, so
      // the air code below still runs once before the popped branch takes over.
      if (in.m_aButtonPressed[kBUTTON_LEFTFLIPPER] && !ballride::State(pPhysics, PHYSICSSTATE_NOPSIFLOAT) &&
          !ballride::InAny(pPlayer, {kAS_Bubble_Air_Melee, kAS_Bubble_Melee_Fall})) {
        PopBall(true);
        if (EPhysics* pBallPhysics = pBall ? pBall->GetPhysics() : nullptr)
          pBallPhysics->SetFlag(PHYSICS_COLLIDEE, false);
        if (EThoughtBubbleEntity* pBubble = ballride::BallEntity()) pBubble->StartDimming();
        m_ePopReason = kPOP_FALL;
      }
      const EVec3 vUp = pPhysics->GetUp();
      // The ball's gravity is added by hand, here in the air and at the end of HC_IdleWalk on the
      // ground. Both places hold it back while the jumping flag is set.
      if (!bJumping && !bBlasting && !ballride::InAny(pPlayer, {kAS_Bubble_Air_Melee, kAS_Bubble_Hover}))
        pPhysics->SetRelVelocity(pPhysics->GetRelVelocity() + vUp * (kPC_BUBBLEGRAVITY * dt));
      // Stays set until the landing above, even if the action ends before that.
      if (pPlayer->InActionType("Bubble Lose Control")) m_bLoseControl = true;
      if (ballride::State(pPhysics, PHYSICSSTATE_HEADCOLLIDED)) {
        ballride::Act(pPlayer, kAS_Bubble_Hit_Head);
        // Only the motion across the up axis is kept, so the player stops rising but does not lose
        // his sideways speed.
        pPhysics->SetVelocity(ballride::Perp(pPhysics->GetVelocity(), vUp));
      }
      // Steering waits until the resume tick, which is in milliseconds while now is in seconds.
      if (fMagnitude > ballride::kAIR_STICK && !bHovering && now * 1000.0f > sm_dwEnglishResumeTick) {
        const EVec3 v = pPhysics->GetVelocity();
        const EVec3 vVertical = ballride::Parallel(v, vUp);
        const EVec3 vFlat = v - vVertical;
        EVec3 vNew = vFlat + vDir * (kPC_BUBBLEAIRENGLISH * fMagnitude * dt);
        // Steering cannot push the flat speed past the maximum, but does not slow a faster flight
        // either: that one can only be bent or braked. The vertical part is set aside and added
        // back unchanged.
        const float fLimit = std::max(vFlat.Length(), (float)kPC_MAXENGLISHSPEED);
        const float fLength = vNew.Length();
        if (fLength > fLimit) vNew = vNew * (fLimit / fLength);
        pPhysics->SetVelocity(vNew + vVertical);
      }
      if (in.m_aButtonPressed[kBUTTON_A] && ballride::In(pPlayer, kAS_Bubble_Jump)) {
        const ESkelAnim* pJump = GetCurrentAnim(0);
        // Without an animation this is -1, which lies outside the window and refuses the double
        // jump.
        const float fPlayed = pJump ? pJump->GetFramePct() : -1.0f;
        if (fPlayed >= ballride::kDOUBLEJUMP_FROM && fPlayed <= ballride::kDOUBLEJUMP_TO) {
          pPhysics->SetStateFlag(PHYSICSSTATE_JUMPING);
          // The action has to change first, as AdjustVelocityForJump chooses the height and speed
          // by the current action.
          ballride::Act(pPlayer, kAS_Bubble_Double_Jump);
          AdjustVelocityForJump();
          ballride::PlayCue(m_pGameApp, "TBBounce");
        }
      }
      if (!bBlasting) {
        // The flag is read afresh because the double jump above may have just set it; with the
        // value from the start of the frame the new jump could turn into a fall at once.
        if (!ballride::State(pPhysics, PHYSICSSTATE_JUMPING) &&
            !ballride::InAny(pPlayer, {kAS_Bubble_Air_Melee, kAS_Bubble_Melee_Fall, kAS_Bubble_Hover})) {
          if (pPhysics->GetGroundDist() <= ballride::kIDLE_HEIGHT) {
            ballride::Act(pPlayer, kAS_Bubble_Idle);
          } else {
            // Has to come before the fall begins, while the jump is still the current action.
            if (ballride::InJumpAction(pPlayer)) pPhysics->AddEffectiveAnimationVelocity();
            ballride::Act(pPlayer, kAS_Bubble_Fall);
          }
        } else if (ballride::In(pPlayer, kAS_Bubble_Walk)) {
          ballride::Act(pPlayer, kAS_Bubble_Fall, "walk -> fall");
        }
      } else {
        pPlayer->InterruptAction(ballride::kBLAST_INTERRUPT);
      }
    }

    if (bOnGround && !bJumping && in.m_aButtonPressed[kBUTTON_LEFTFLIPPER]) {
      ECamera* pCamera = m_pGameApp->GetCurrentCamera();
      // Turns the chase camera back behind the player, to the azimuth of the direction opposite
      // his facing.
      if (pCamera && pCamera->GetType() == kCAMERA_CHASE)
        pCamera->SetCorrectionAzimuth(pCamera->CartesianToRelativeSpherical(pPhysics->GetForward() * -1.0f).y);
    }

    // Past the terminal speed the excess bleeds away.
    const EVec3 vVelocity = pPhysics->GetRelVelocity();
    const float fSpeed = vVelocity.Length();
    const float fTerminal = kPC_BubbleTerminalSpeed;
    if (fSpeed > fTerminal) {
      // The excess stops at zero, so this cannot brake below the terminal speed. An excess of 100
      // with a loss of 10 in this frame leaves 90, and the direction stays the same.
      const float fExcess = std::max(0.0f, fSpeed - fTerminal - kPC_BubbleTerminalDecel * dt);
      pPhysics->SetRelVelocity(vVelocity * ((fTerminal + fExcess) / fSpeed));
    }

    if (!ballride::In(pPlayer, kAS_Bubble_Walk)) {
      if (EMesh* pMesh = pPlayer->GetMesh()) {
        for (int i = 0; i < pMesh->GetNumSkeletons(); ++i) {
          EList<ESkelAnim*>& anims = pMesh->GetSkeleton(i)->GetSkelAnims();
          for (POSITION pos = anims.GetHeadPosition(); pos;) {
            ESkelAnim* pAnim = anims.GetNext(pos);
            // Comparing 11 letters without regard to case takes in both balloonwalk and
            // balloonwalkslow. HC_WalkAnim, which sets their frames itself, does not run outside
            // the walk action.
            if (strncasecmp(pAnim->GetName(), "balloonwalk", 11) == 0) pAnim->SetManualFrame(true);
          }
        }
      }
    }
  }

  HC_CheckForUseItem(in);

  // The player turns toward his motion, faster with speed.
  const EVec3 vUp = pPhysics->GetUp();
  const EVec3 vFlat = ballride::Perp(pPhysics->GetVelocity(), vUp);
  // The most the player may turn in this frame. At a flat speed of 15 it is half of the full rate,
  // since (15 - 5) * 0.05 is 0.5; at 5 or less he does not turn.
  const float fLimit =
      kPC_BubbleTurnSpeed * dt * ballride::Clamp01((vFlat.Length() - ballride::kTURN_FROM) * ballride::kTURN_RAMP);
  const float fTurn = std::max(-fLimit, std::min(fLimit, ballride::AngleAbout(pPhysics->GetForward(), vFlat, vUp)));
  // Right and forward turn by the same angle about up, so the axes stay perpendicular.
  if (!ballride::In(pPlayer, kAS_Bubble_Idle) && fTurn != 0.0f)
    pPhysics->SetAbsRotation(ballride::Turn(pPhysics->GetRight(), vUp, fTurn),
                             ballride::Turn(pPhysics->GetForward(), vUp, fTurn), vUp, false);

  // In the air the press starts the attack on player and ball together; the script is told of it
  // on the ground too. The work of moreHandleControls is done in the frames without such a press.
  if (!ballride::InAny(pPlayer, {kAS_Bubble_Mount_Fast, kAS_Bubble_Mount_Air}) && in.m_aButtonPressed[kBUTTON_X]) {
    if (ballride::InAny(pPlayer, {kAS_Bubble_Jump, kAS_Bubble_Super_Jump, kAS_Bubble_Double_Jump, kAS_Bubble_Fall})) {
      ballride::Act(pPlayer, kAS_Bubble_Air_Melee);
      ballride::Act(pBall, kBAS_Bubble_Air_Melee);
    }
    if (EScriptObject* pScript = pPlayer->GetScriptObject())
      pScript->SendMessagef("MeleePress", pScript, kMESSAGE_Queued, "");
  } else {
    moreHandleControls();
  }
}

void EBallControlHandler::moreHandleControls() {
  EPlayerEntity* pPlayer = GetOwner();
  if (!pPlayer) return;
  // The rolling sound follows the walk action. Asking whether it already plays keeps it from being
  // started again each frame.
  if (m_pGameApp && m_pGameApp->m_pSoundManager) {
    const bool bRolling = ballride::In(pPlayer, kAS_Bubble_Walk);
    const bool bPlaying = ballride::CuePlaying(m_pGameApp, "PsiBubbleRoll");
    if (bRolling && !bPlaying)
      ballride::PlayCue(m_pGameApp, "PsiBubbleRoll");
    else if (!bRolling && bPlaying)
      ballride::StopCue(m_pGameApp, "PsiBubbleRoll");
  }
  // Once the jump action is over the flag has to go, since gravity is held back and rolling
  // velocity is not applied while it is set.
  if (!ballride::InJumpAction(pPlayer) && pPlayer->GetPhysics()) pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_JUMPING);
  m_iLastAction = pPlayer->GetCurAction();
  const char* szAction = pPlayer->GetActionName(-1);
  strncpy(m_szLastAction, szAction ? szAction : "", sizeof(m_szLastAction) - 1);
  // strncpy writes no terminator when the name fills the buffer.
  m_szLastAction[sizeof(m_szLastAction) - 1] = '\0';
}

void EBallControlHandler::PostHandleControls_Internal(Input&) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !ballride::In(pPlayer, kAS_Bubble_Mount_Fast)) return;
  ESkelAnim* pMount = pPlayer->IsPlayingAnim("balloonspeedmount.jan");
  // The settling starts only after the first 30 percent of the fast mount.
  if (!pMount || pMount->GetFramePct() <= ballride::kMOUNT_SETTLE_FRACTION) return;
  // Down onto the ball: the riding shape swept 40 below.
  const int nSpheres = pPhysics->GetNumCollideSpheres();
  // The riding shape is borrowed for the sweep alone. The old count goes back afterwards, because
  // HandleControls_Internal reads it to judge the mount.
  pPhysics->SetNumCollideSpheres(ballride::kBALL_SPHERES);
  const EVec3 vTo = pPhysics->GetAbsPosition() - pPhysics->GetUp() * ballride::kMOUNT_SETTLE_DROP;
  const EVec3 vAt = pPhysics->FindSweptPosition(vTo, 0);
  pPhysics->SetNumCollideSpheres(nSpheres);
  pPhysics->SetAbsPosition(vAt, false);
}

// ---- Rolling and jumps ----

void EBallControlHandler::HC_IdleWalk(Input& in, float fMagnitude, const EVec3& vDir) {
  (void)in;
  // Works out the new rolling velocity in v, leans the player by it, then either jumps, which
  // discards v, or applies v with gravity at the end.
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  const float now = (float)ballride::SimTime();
  const EVec3 n = pPhysics->GetGroundPlaneNormal();
  const EVec3 vUp = pPhysics->GetUp();
  const float fFlat = n.Dot(vUp);
  EVec3 v = pPhysics->GetVelocity();
  // The speed before this frame's push or brake, which decides between walk and idle below.
  const float u0 = v.Length();

  if (fMagnitude <= ballride::kNO_STICK) {
    if (!(pPhysics->GetGroundFlags() & ballride::kGROUND_NO_BRAKE)) {
      const float fSpeed = v.Length();
      float b = kPC_BubbleBrake;
      if (fFlat > ballride::kFLAT_GROUND && fSpeed < kPC_BubbleBrakePoint) {
        // Below the brake point the braking passes from kPC_BubbleAccel near rest to
        // kPC_BubbleBrake at the point, by the square of the speed: at half the point's speed it
        // is three quarters of the first and one quarter of the second.
        const float t = (fSpeed / kPC_BubbleBrakePoint) * (fSpeed / kPC_BubbleBrakePoint);
        b = kPC_BubbleAccel * (1.0f - t) + kPC_BubbleBrake * t;
      }
      // Braking fades on slopes, to about 0.42 of its strength at 30 degrees, so the ball can roll
      // down. The speed stops at zero and does not reverse.
      b *= ballride::Pow6(fFlat);
      v = ballride::SafeNormal(v) * std::max(0.0f, fSpeed - b * dt);
    }
  } else {
    const EVec3 d = ballride::SafeNormal(ballride::Perp(vDir, n));
    // The stick can bring the ball only up to the user speed, in proportion to how far it is
    // pushed, but a ball that is already faster, say from a descent, is not slowed by it.
    const float fCap = std::max(v.Length(), kPC_BubbleMaxUserSpeed * fMagnitude);
    float a = kPC_BubbleAccel;
    const float fUphill = vUp.Dot(d);
    // For a unit direction fUphill is the sine of the climb, so the factor is the cosine to the
    // twelfth power: climbing at 30 degrees leaves 0.75 to the sixth, about 0.18 of the push.
    // Level and downhill pushes keep all of it.
    if (fUphill > 0.0f) a *= ballride::Pow6(1.0f - fUphill * fUphill);
    v += d * (a * dt);
    const float fSpeed = v.Length();
    if (fSpeed > fCap) v = v * (fCap / fSpeed);
  }

  // Lean into the acceleration, and against the slope as speed builds.
  const EVec3 R = pPhysics->GetRelVelocity();
  if (dt > 0.0f) {
    EVec3 vAccel = (v - R) * (1.0f / dt);
    const EVec3 vReached = (R - m_vPrevVelocity) * (1.0f / dt);
    // The smaller of the wanted and the reached acceleration counts, so a ball that is held up by
    // something does not make the player lean as if it were speeding up.
    if (vReached.LengthSquared() < vAccel.LengthSquared()) vAccel = vReached;
    // At a speed of 90 the ramp gives 0.5 and level ground 1.1 - 1, so f is 16000 * 0.5 * 0.1, or
    // 800. The large upward term keeps the lean small: an acceleration of 600 on its own tilts by
    // about 6 degrees.
    const float f = ballride::kTILT_PUSH *
                    ballride::Clamp01(ballride::kTILT_PUSH_RAMP * (R.Length() - ballride::kTILT_PUSH_FROM)) *
                    (ballride::kTILT_PUSH_SLOPE - fFlat);
    pPlayer->SetDesiredTilt(ballride::SafeNormal(vAccel + n * f + vUp * ballride::kTILT_UP), false);
  }
  m_vPrevVelocity = R;

  const bool bMeleeEarly =
      ballride::In(pPlayer, kAS_Melee) && GetCurrentAnim(0) && GetCurrentAnim(0)->GetFramePct() < 0.6f;
  if (!ballride::In(pPlayer, kAS_Do_Nothing) && !bMeleeEarly &&
      !ballride::InAny(pPlayer, {kAS_Bubble_Air_Melee, kAS_Bubble_Melee_Fall})) {
    // One jump for each landing, outside the inhibited time; the buffer accepts an A pressed up to
    // 0.09 seconds early.
    if (!m_bJumped && now >= m_fJumpInhibitTime && ButtonPressed(kBUTTON_A, ballride::kJUMP_BUFFER) &&
        !IsPlayingAnimBefore("BubbleBomb_end.jan", ballride::kBOMB_END_FRACTION)) {
      if (!ballride::CuePlaying(m_pGameApp, "TBBounce")) ballride::PlayCue(m_pGameApp, "TBBounce");
      pPhysics->SetStateFlag(PHYSICSSTATE_JUMPING);
      ballride::Act(pPlayer, ballride::s_bSuperJump ? kAS_Bubble_Super_Jump : kAS_Bubble_Jump);
      if (EThoughtBubbleEntity* pBubble = ballride::BallEntity()) {
        pBubble->SetSquish(ballride::kJUMP_SQUISH);
        pBubble->SetSquishP(ballride::kJUMP_SQUISH_RATE);
      }
      // The order matters: the action started above selects the jump in AdjustVelocityForJump,
      // which must measure the velocity before the motion of the base and the slope's push are
      // added.
      pPhysics->AddEffectiveAnimationVelocity();
      AdjustVelocityForJump();
      if (EPhysics* pBase = pPhysics->GetBase())
        pPhysics->SetRelVelocity(pPhysics->GetRelVelocity() + pBase->GetRelVelocity());
      m_bJumped = true;
      // The sideways part of the ground's normal throws the jump away from the slope: nothing on
      // level ground, 350 at 30 degrees, where its length is 0.5.
      pPhysics->SetRelVelocity(pPhysics->GetRelVelocity() + ballride::Perp(n, vUp) * ballride::kSLOPE_PUSH);
      m_fLastJumpTime = now;
      return;
    }
  }

  // Walking starts above 35 and ends below 25; the gap keeps the action from flickering at a
  // steady speed between them. For a short time after a jump the walk may not start.
  if (!ballride::In(pPlayer, kAS_Bubble_Walk)) {
    if (u0 > ballride::kWALK_FROM && now > m_fLastJumpTime + kPC_JUMPLOCKTIME &&
        !IsPlayingAnimBefore("BubbleBomb_end.jan", ballride::kBOMB_END_FRACTION))
      ballride::Act(pPlayer, kAS_Bubble_Walk);
  } else if (u0 < ballride::kIDLE_BELOW) {
    ballride::Act(pPlayer, kAS_Bubble_Idle);
  }
  // In a jump the velocity set at take-off stands, so neither v nor gravity is applied.
  if (!ballride::State(pPhysics, PHYSICSSTATE_JUMPING)) pPhysics->SetRelVelocity(v + vUp * (kPC_BUBBLEGRAVITY * dt));
}

void EBallControlHandler::AdjustVelocityForJump() {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  float h = 0.0f;
  float s = 0.0f;
  if (ballride::In(pPlayer, kAS_Bubble_Jump)) {
    h = ballride::kJUMP_HEIGHT;
    s = ballride::kJUMP_SPEED;
  } else if (ballride::In(pPlayer, kAS_Bubble_Double_Jump)) {
    h = ballride::kDOUBLEJUMP_HEIGHT;
    s = ballride::kDOUBLEJUMP_SPEED;
  } else if (ballride::In(pPlayer, kAS_Bubble_Super_Jump)) {
    h = ballride::kSUPERJUMP_HEIGHT;
    s = std::sqrt(ballride::kSUPERJUMP_SPEED_SQUARED);
  } else {
    return;
  }
  EVec3 G = pPhysics->GetGravityDir();
  // Without a direction of gravity there is nothing to measure the jump along.
  if (G.Normalize() == 0.0f) return;
  const float w = pPhysics->GetRelVelocity().Dot(G);
  // w is the speed along gravity; a player who is rising, or sinking slower than 50, gets no
  // correction.
  if (w < ballride::kCORRECT_FROM) return;
  // Replaces w by the square root of (w * w + 2 * |g * h|), less s. The root is the speed that a
  // body starting at w would have after falling a further h; motion across gravity is unchanged.
  pPhysics->ApplyVelocity(G * (std::sqrt(2.0f * (w * w * 0.5f + std::fabs(kPC_GRAVITY * h))) - s - w));
}

void EBallControlHandler::HC_WalkAnim(Input& in, float fMagnitude, const EVec3& vDir) {
  (void)in, (void)fMagnitude, (void)vDir;
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  const EMesh* pMesh = pPlayer->GetMesh();
  // A missing mesh or a scale of zero or less counts as 1. Dividing the speed by the scale lets
  // the same thresholds serve players of other animation scales.
  const float k = pMesh && pMesh->GetAnimSpeedScale() > 0.0f ? pMesh->GetAnimSpeedScale() : 1.0f;
  const float u = pPhysics->GetRelVelocity().Length() / k;
  int iFirst = 0;
  float e = 0.0f;
  float fRatio = 2.0f;
  float fOffset = 0.5f;
  if (u < ballride::kRUN_PAIR_FROM) {
    // e is the share of the pair's second animation: 0.5 at 550. It reaches 1 at 700, where the
    // pair changes and the walk becomes the first animation with e at 0, so the change of pair
    // does not show.
    e = ballride::Clamp01((u - ballride::kSLOW_BLEND_FROM) / ballride::kBLEND_SPAN);
  } else {
    iFirst = 1;
    e = ballride::Clamp01((u - ballride::kRUN_BLEND_FROM) / ballride::kBLEND_SPAN);
    fRatio = 1.0f;
    fOffset = 0.0f;
  }
  ESkelAnim* pFirst = nullptr;
  ESkelAnim* pSecond = nullptr;
  LoadAnimPair(pPlayer, true, ballride::sg_Anims[iFirst], ballride::sg_Anims[iFirst + 1], pFirst, pSecond, -1.0f);
  if (!pFirst || !pSecond) return;

  // The slow walk takes two steps to the walk's one.
  if (pFirst->GetBlendFactor() > pSecond->GetBlendFactor() * (1.0f - pFirst->GetBlendFactor())) {
    // With the slow pair, a first phase of 0.3 gives 0.5 + 0.6, wrapped to 0.1.
    pSecond->SetFramePct(ballride::Wrap(fOffset + fRatio * pFirst->GetFramePct()));
  } else {
    // The inverse of the step above: a second phase of 0.1 gives 0.3. As two cycles fit into the
    // slow walk, 0.8 fits as well, and the loops take the one within a quarter cycle of the
    // present phase, so the legs do not jump by half a cycle.
    float f = (pSecond->GetFramePct() - fOffset + 1.0f) / fRatio;
    if (fRatio == 2.0f) {
      const float fNow = pFirst->GetFramePct();
      while (f < fNow - 0.25f) f += 0.5f;
      while (f > fNow + 0.25f) f -= 0.5f;
    }
    pFirst->SetFramePct(ballride::Wrap(f));
  }
  pFirst->SetBlendFactor(ballride::MoveToward(pFirst->GetBlendFactor(), 1.0f - e, ballride::kWALK_BLEND_RATE * dt));
  pSecond->SetBlendFactor(ballride::MoveToward(pSecond->GetBlendFactor(), 1.0f, ballride::kWALK_BLEND_RATE * dt));
  // At full weight the second animation hides what lies before it, so those animations can be
  // dropped.
  if (pSecond->GetBlendFactor() == 1.0f) {
    if (ESkeleton* pSkeleton = pSecond->GetSkeleton()) {
      pSkeleton->deactivatePreceedingAnims(pSecond);
      pSkeleton->removeInactiveSkelAnims();
    }
  }
  // Frames that pass at 30 a second, times the animation scale: half a frame for a sixtieth of a
  // second at scale 1.
  const float t = k * dt * ballride::kFRAMES_PER_SECOND;
  // At least one frame, as the lengths are divisors below.
  const float fFirstFrames = (float)std::max(1, pFirst->GetLength());
  const float fSecondFrames = (float)std::max(1, pSecond->GetLength());
  const float fStepFirst = fRatio * t / fFirstFrames;
  const float fStepSecond = t / fSecondFrames;
  // Both animations advance by one shared phase step, blended by e, so they stay in step. At e = 0
  // the first moves by exactly t frames, at e = 1 the second does.
  const float f = fStepFirst + e * (fStepSecond - fStepFirst);
  pFirst->SetFrame(std::fmod(pFirst->GetFrame() + fFirstFrames * f / fRatio, fFirstFrames));
  pSecond->SetFrame(std::fmod(pSecond->GetFrame() + fSecondFrames * f, fSecondFrames));
}

// ToggleSuperJump(): ground jumps on the ball become super jumps or plain
// ones.
LUA_NATIVE(ToggleSuperJump) {
  // Takes no arguments and gives none back to the script; a call with arguments toggles nothing.
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EBallControlHandler::ToggleSuperJump();
  return 0;
}

// The on-foot mode on the ground: turning toward the stick, staggering,
// the ground rules (ladder tops, edges, teetering, landings, slides, the
// buffered jump and the lock-on acrobatics), walking with the blended
// locomotion cycles and the turn animations, the lean into acceleration
// and sliding down steep ground.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/ControlActions.h"
#include "Game/GameApp.h"
#include "Game/PlayerControlHandler.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Quaternion.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace footground {

// The smoothed motion keeps this much of its old value after kSMOOTH_TIME.
const float kSMOOTH_KEEP = 0.1f;
const float kSMOOTH_TIME = 0.2f;
// Turn rates: fractions of the steer speed on fire, creeping and walking;
// degrees per second toward a lock-on target farther than kLOCKON_NEAR.
const float kFIRE_STEER = 0.25f;
const float kCREEP_STEER = 0.3f;
const float kWALK_STEER = 0.7f;
const float kLOCKON_STEER = 720.0f;
const float kLOCKON_NEAR = 30.0f;
// A slide steers like walking for its first moments; slide constants below
// kRATE_LIMIT are fractions per second, from it on degrees per second.
const float kSLIDE_FREE_TURN = 0.2f;
const float kRATE_LIMIT = 50.0f;
const float kSLIDE_SPEED_CAP = 1600.0f;
const float kSLIDE_SPEED_NORM = 800.0f;
// Rules of the ground frame.
const float kGENTLE_STICK = 0.91f;
// Seconds after a teeter begins during which another cannot start.
const float kTEETER_LOCK = 2.0f;
const float kTEETER_LEAVE = -0.3f;
const float kLAND_INTERRUPT = 0.7f;
const float kLAND_RUN_STICK = 0.5f;
const float kBLAST_INTERRUPT = 0.6f;
const float kJUMP_BUFFER = 0.07f;
// The cosine of 30 degrees: a cartwheel needs the stick within 30 degrees of straight right or
// left.
const float kCARTWHEEL_DOT = 0.866f;
// Turn animations.
const float kABOUTFACE_TURN = 100.0f;
// The cosine of 150 degrees, so the stick must point almost straight back against the smoothed
// motion.
const float kABOUTFACE_DOT = -0.866f;
const float kABOUTFACE_STILL = 180.0f;
const float kABOUTFACE_BLEND = 0.05f;
const float kTURNING_TURN = 70.0f;
const float kTURN_STILL = 10.0f;
const float kTURNCYCLE_TURN = 50.0f;
const float kTURNCYCLE_MOTION = 50.0f;
const float kTURNCYCLE_BLEND = 0.15f;
const float kFRAME_ROUNDING = 1e-3f;
// Locomotion cycles.
const float kBLEND_RATE = 10.0f;
const float kFRAMES_PER_SECOND = 30.0f;
const float kSTRAFE_SPEED = 650.0f;
const float kFIRE_RUN_RATE = 0.33f;
const float kFIRE_RUN_SPEED = 821.6f;
const float kHOLD_WALK_SPEED = 280.0f;
const float kHOLD_WALK_STICK = 0.45f;
// Tilt: the lean is the acceleration against this much of up.
const float kTILT_UP = 15000.0f;
// Sliding animations.
const float kSLIDE_STEEP_ANGLE = 45.0f;
const float kSLIDE_FLAT_RATE = 4.0f;
const float kSLIDE_STEEP_RATE = 2.0f;

const char* const kAnim180 = "anims/DivuRoz/180.jan";
const char* const kAnimTurnRight = "anims/DivuRoz/TrnRtCycle.jan";
const char* const kAnimTurnLeft = "anims/DivuRoz/TrnLfCycle.jan";
const char* const kAnimRunOnFire = "anims/DivuRoz/Run_OnFire.jan";
const char* const kAnimSlideFlat = "anims/DivuRoz/RailSlideFlat.jan";
const char* const kAnimSlideSteep = "anims/DivuRoz/RailSlide45angle.jan";
const char* const kAnimCartwheelRight = "anims/DivuRoz/CartwheelRight.jan";
const char* const kAnimCartwheelLeft = "anims/DivuRoz/CartwheelLeft.jan";
const char* const kAnimTumbleForward = "anims/DivuRoz/TumbleForward.jan";
const char* const kAnimTumbleBackward = "anims/DivuRoz/TumbleBackward.jan";

// One locomotion cycle: it plays alone over [fMin, fMax] (stick magnitude,
// or the stick's angle from the facing while strafing), at the ground speed
// interpolated from fSpeedMin to fSpeedMax; fNatural is the speed at which
// the animation was made. Cycles of different phase run half a cycle apart.
struct Cycle {
  float fMin, fMax, fNatural, fSpeedMin, fSpeedMax;
  const char* szAnim;
  int iPhase;
};

// The gaps between the ranges are where two cycles mix. A stick of 0.325 lies halfway between
// creep's 0.2 and walk's 0.45, so each gets half and the speed is 85 + 0.5 * (280 - 85) = 182.5.
// Rows must stay in rising order without overlaps.
const Cycle kGround[] = {
    {0.0f, 0.2f, 85.0f, 85.0f, 85.0f, "anims/DivuRoz/creep.jan", 0},
    {0.45f, 0.6f, 280.0f, 280.0f, 280.0f, "anims/DivuRoz/walk.jan", 0},
    {0.86f, 2.0f, 650.0f, 650.0f, 650.0f, "anims/DivuRoz/run.jan", 0},
};
// Here the speed also changes inside a row: a stick of 0.2 is halfway through the walk's range and
// gives 46.5, halfway from 23 to 70.
const Cycle kGroundLO[] = {
    {0.0f, 0.4f, 46.0f, 23.0f, 70.0f, "anims/DivuRoz/LO/walk.jan", 0},
    {0.6f, 2.0f, 232.0f, 232.0f, 390.0f, "anims/DivuRoz/LO/run.jan", 0},
};
// Angles are counter-clockwise, so positive ones are to the left. The backward cycle stands at
// both ends because -180 and 180 are the same direction. The speed columns are zero since
// HC_MoveAnim puts the strafing speed over whatever the pick returns.
const Cycle kStrafe[] = {
    {-180.0f, -177.5f, 650.0f, 0.0f, 0.0f, "anims/DivuRoz/StrafeBack.jan", 0},
    {-92.5f, -87.5f, 650.0f, 0.0f, 0.0f, "anims/DivuRoz/StrafeRight.jan", 0},
    {-2.5f, 2.5f, 650.0f, 0.0f, 0.0f, "anims/DivuRoz/run.jan", 0},
    {87.5f, 92.5f, 650.0f, 0.0f, 0.0f, "anims/DivuRoz/StrafeLeft.jan", 1},
    {177.5f, 180.0f, 650.0f, 0.0f, 0.0f, "anims/DivuRoz/StrafeBack.jan", 0},
};
const Cycle kStrafeLO[] = {
    {-180.0f, -177.5f, 650.0f, 0.0f, 0.0f, "anims/DivuRoz/StrafeBack.jan", 0},
    {-92.5f, -87.5f, 650.0f, 0.0f, 0.0f, "anims/DivuRoz/StrafeRight.jan", 0},
    {-2.5f, 2.5f, 232.0f, 0.0f, 0.0f, "anims/DivuRoz/LO/run.jan", 0},
    {87.5f, 92.5f, 650.0f, 0.0f, 0.0f, "anims/DivuRoz/StrafeLeft.jan", 1},
    {177.5f, 180.0f, 650.0f, 0.0f, 0.0f, "anims/DivuRoz/StrafeBack.jan", 0},
};

// Two neighbouring cycles and how far the stick is from the lower toward
// the upper, with the ground speed there.
struct CyclePick {
  const Cycle* pLower;
  const Cycle* pUpper;
  float fBlend;
  float fSpeed;
};

// The pair for x in a table of n rows ordered by range. x outside the
// table's range is taken at its nearest end.
CyclePick PickCycles(const Cycle* pRows, int n, float x) {
  // With x held to the table's range, a value below the first row cannot reach the gap case, which
  // reads the row before.
  x = std::max(pRows[0].fMin, std::min(pRows[n - 1].fMax, x));
  for (int i = 0; i < n; ++i) {
    const Cycle& row = pRows[i];
    if (x > row.fMax) continue;
    if (x >= row.fMin) {
      const float t = row.fMax > row.fMin ? (x - row.fMin) / (row.fMax - row.fMin) : 0.0f;
      const float fSpeed = row.fSpeedMin + t * (row.fSpeedMax - row.fSpeedMin);
      // Inside a row that cycle plays alone, yet both pointers are still filled: it is the lower
      // of the pair with blend 0 or, in the last row, the upper with blend 1. Callers can
      // therefore read both without a null check.
      if (i + 1 < n) return CyclePick{&row, &pRows[i + 1], 0.0f, fSpeed};
      return CyclePick{n > 1 ? &pRows[i - 1] : &row, &row, 1.0f, fSpeed};
    }
    // In the gap below this row (the clamp keeps i above 0 here).
    const Cycle& below = pRows[i - 1];
    const float fBlend = (x - below.fMax) / (row.fMin - below.fMax);
    return CyclePick{&below, &row, fBlend, below.fSpeedMax + fBlend * (row.fSpeedMin - below.fSpeedMax)};
  }
  return CyclePick{&pRows[n - 1], &pRows[n - 1], 1.0f, pRows[n - 1].fSpeedMax};
}

using ControlActions::SimTime;
using ControlActions::In;
using ControlActions::InAny;
using ControlActions::State;
using ControlActions::PlayCue;
using ControlActions::Act;

// Ignores case, and a null animation matches nothing, so the result of GetCurrentAnim can be
// passed straight in.
bool NameStarts(const ESkelAnim* pAnim, const char* szPrefix) {
  return pAnim && strncasecmp(pAnim->GetName(), szPrefix, strlen(szPrefix)) == 0;
}

// v without its component along the unit axis.
EVec3 Flatten(const EVec3& v, const EVec3& vAxis) { return v - vAxis * v.Dot(vAxis); }

// The signed angle (degrees, counter-clockwise about the unit axis) from a
// to b, both taken in the plane of the axis; 0 when either is null there.
float AngleAbout(const EVec3& a, const EVec3& b, const EVec3& vAxis) {
  const EVec3 pa = Flatten(a, vAxis);
  const EVec3 pb = Flatten(b, vAxis);
  // A vector parallel to the axis has no direction in the plane, and rounding would otherwise
  // decide the angle.
  if (pa.LengthSquared() < 1e-12f || pb.LengthSquared() < 1e-12f) return 0.0f;
  // The cross product along the axis is proportional to the sine and the dot product to the
  // cosine, with the same factor, so neither vector needs unit length. The result lies within -180
  // to 180.
  return (float)(std::atan2((double)pa.Cross(pb).Dot(vAxis), (double)pa.Dot(pb)) * 180.0 / M_PI);
}

// v turned by the angle (degrees) about the unit axis.
EVec3 Turn(const EVec3& v, const EVec3& vAxis, float fDegrees) {
  // Rodrigues' rotation formula; the last term keeps the part of v along the axis, so v need not
  // be perpendicular to it.
  const double r = fDegrees * M_PI / 180.0;
  const float c = (float)std::cos(r);
  const float s = (float)std::sin(r);
  return v * c + vAxis.Cross(v) * s + vAxis * (vAxis.Dot(v) * (1.0f - c));
}

// Turns the physics' facing about its own up axis.
void Yaw(EPhysics* pPhysics, float fDegrees) {
  if (fDegrees == 0.0f) return;
  const EVec3 vUp = pPhysics->GetUp();
  pPhysics->SetAbsRotation(Turn(pPhysics->GetRight(), vUp, fDegrees), Turn(pPhysics->GetForward(), vUp, fDegrees), vUp,
                           false);
}

// fLimit must not be negative; the result lies from -fLimit to fLimit.
float Clamp(float x, float fLimit) { return std::max(-fLimit, std::min(fLimit, x)); }

// Stops exactly on the target instead of passing it, which is what lets HC_MoveAnim compare a
// blend factor with 1.0f. fStep must not be negative.
float MoveToward(float x, float fTarget, float fStep) {
  return x < fTarget ? std::min(fTarget, x + fStep) : std::max(fTarget, x - fStep);
}

// Brings a cycle position into one turn: 1.25 becomes 0.25 and -0.25 becomes 0.75.
float Wrap(float f) { return f - std::floor(f); }

// A missing game, global entity, script or table value counts as no, as does a value other than
// exactly 1.
bool UseLOAnims() {
  EEntity* pGlobal = gGameApp ? gGameApp->GetGlobalEntity() : nullptr;
  EScriptObject* pScript = pGlobal ? pGlobal->GetScriptObject() : nullptr;
  float fValue = 0.0f;
  return pScript && pScript->GetTableValue("levelScript.bUseLOAnims", fValue) && fValue == 1.0f;
}

}  // namespace footground

// ---- Turning ----

void EPlayerControlHandler::HC_Rotate(EHandleControlsHelper& h, EVec3& vDir, float& fMagnitude, float& fTurn) {
  using namespace footground;
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  if (!pPlayer || !pPhysics) return;
  const float dt = h.fDeltaTime;
  const float now = (float)footground::SimTime();
  // Taken before the frame's handlers change the action. HC_Move switches to kAS_Movement before
  // it calls HC_TurnAnim, which needs to know whether he was standing when the frame began.
  m_iFrameStartAction = pPlayer->GetCurAction();

  // The exponent makes the decay independent of the frame rate: two steps of 0.1 s each keep 0.316
  // of the old value, together the same 0.1 as a single step of 0.2 s.
  const float d = std::pow(footground::kSMOOTH_KEEP, dt / footground::kSMOOTH_TIME);
  // Adding the facing gives the average a direction even at rest, so HC_TurnAnim can compare it
  // with the stick for a standing player too. This runs ahead of the early returns so that the
  // average stays current during melee and lock-on.
  m_vSmoothedMotion = m_vSmoothedMotion * d + (pPhysics->GetVelocity() + pPhysics->GetForward()) * (1.0f - d);

  if (footground::InAny(pPlayer, {kAS_Melee, kAS_Knock_Back, kAS_Firestarting_End}) ||
      footground::State(pPhysics, PHYSICSSTATE_LANDEDFROMMELEE))
    return;

  const EVec3 vUp = pPhysics->GetUp();
  const EVec3 vForward = pPhysics->GetForward();
  bool bWallFacing = false;
  if (h.bHanging || footground::State(pPhysics, PHYSICSSTATE_DROPDOWNLEDGE)) {
    // The zero magnitude set here also makes the check further down return before a turn, unless
    // h.bSlide is set.
    vDir = vForward;
    fMagnitude = 0.0f;
    fTurn = 0.0f;
  } else if (h.bClimbing) {
    // On a climb he faces into the surface, against its normal, whatever the stick says.
    const EPlayerPhysics* pPlayerPhysics = dynamic_cast<const EPlayerPhysics*>(pPhysics);
    if (pPlayerPhysics) vDir = pPlayerPhysics->GetCollidePlane().n * -1.0f;
    fMagnitude = 1.0f;
    bWallFacing = true;
  }
  vDir = footground::Flatten(vDir, vUp);
  // Normalize returns the length from before, so zero means that nothing of the direction is left
  // in the ground plane.
  const bool bNoDir = vDir.Normalize() == 0.0f;

  // Under lock-on the facing follows the target and not the stick. Both the missing target and the
  // close one leave the facing as it is, and each path returns before fTurn, the move class and
  // the timers are updated.
  if (pPlayer->IsZLock()) {
    EEntity* pTarget = pPlayer->GetLookTarget();
    if (!pTarget) return;
    const EVec3 vTo = footground::Flatten(pTarget->GetPosition() - pPhysics->GetAbsPosition(), vUp);
    if (vTo.Length() <= footground::kLOCKON_NEAR) return;
    footground::Yaw(pPhysics,
                    footground::Clamp(footground::AngleAbout(vForward, vTo, vUp), footground::kLOCKON_STEER * dt));
    return;
  }

  // These actions count as no movement whatever the stick does. The zeroed idle time matters in
  // HC_OnGround, where the last fallback to kAS_Stand asks for an idle time above zero.
  if (footground::InAny(pPlayer, {kAS_ZLock_Jump, kAS_Ladder_Dismount_Top, kAS_Wall_Dismount_Top})) {
    m_eMoveClass = 0;
    m_fRunTime = m_fIdleTime = m_fCreepTime = 0.0f;
  } else if (fMagnitude > kPC_XBOX_RUN) {
    // The move class is 0 at rest, 1 for walking and creeping and 2 for running. The idle and
    // creep timers hold the time spent without a break in their own band, so entering another band
    // clears them.
    m_eMoveClass = 2;
    m_fIdleTime = m_fCreepTime = 0.0f;
  } else if (fMagnitude > kPC_XBOX_WALK) {
    m_eMoveClass = 1;
    m_fIdleTime = m_fCreepTime = 0.0f;
  } else if (fMagnitude > kPC_XBOX_CREEP) {
    m_eMoveClass = 1;
    m_fCreepTime += dt;
    m_fIdleTime = 0.0f;
  } else {
    m_eMoveClass = 0;
    m_fIdleTime += dt;
    m_fCreepTime = 0.0f;
  }

  // Without a stick direction there is nothing to turn toward, but facing a wall and sliding take
  // their direction from the surface or the motion and go on.
  if ((fMagnitude == 0.0f || bNoDir) && !bWallFacing && !h.bSlide) return;

  // The first matching case wins: being airborne outranks being on fire, and a running about-face
  // outranks the slower rates for a gentle stick.
  float fRate = kPC_SteerSpeed;
  if (!h.bOnGround) {
    fRate = kPC_AirSteerSpeed;
  } else if (IsPlayerOnFire()) {
    fRate *= footground::kFIRE_STEER;
  } else if (footground::NameStarts(GetCurrentAnim(0), "180")) {
    fRate = kPC_180SteerSpeed;
  } else if (fMagnitude < kPC_XBOX_WALK) {
    fRate *= footground::kCREEP_STEER;
  } else if (fMagnitude < kPC_XBOX_RUN) {
    fRate *= footground::kWALK_STEER;
  }

  const float fAngle = bNoDir ? 0.0f : footground::AngleAbout(vForward, vDir, vUp);
  // The whole angle asked for, measured before this frame's yaw. HC_TurnAnim chooses the turn
  // animation from it, so it must not be cut down to the rate limit.
  fTurn = fAngle;
  float fYaw = 0.0f;
  if (bWallFacing) {
    // Facing a wall is reached in one step, without a rate.
    fYaw = fAngle;
  } else if (h.bOnWalkableGround || !h.bOnGround || now < m_fSlideStartTime + footground::kSLIDE_FREE_TURN) {
    fYaw = footground::Clamp(fAngle, fRate * dt);
  } else {
    // Sliding down a slope: he turns toward his motion and steers a little.
    const EVec3 vVelocity = pPhysics->GetVelocity();
    // Below the limit the constant is a share of the remaining angle: a value of 5 with a frame of
    // 0.02 s closes a tenth of it. The cap at 1 keeps a long frame from turning past the motion.
    const float fToMotion = footground::AngleAbout(vForward, vVelocity, vUp);
    const float fAuto = kPC_SlideAutoTurn;
    fYaw = fAuto >= footground::kRATE_LIMIT ? footground::Clamp(fToMotion, fAuto * dt)
                                            : fToMotion * std::min(fAuto * dt, 1.0f);
    if (fMagnitude > 0.0f && !bNoDir) {
      // Added on top of the turn toward the motion. In the fraction form the steering grows with
      // speed: 400 units per second halves it, 800 leaves it unchanged, and from 1600 on it stays
      // doubled.
      const float fSteer = kPC_SlideSteerSpeed;
      fYaw += fSteer >= footground::kRATE_LIMIT
                  ? footground::Clamp(fAngle, fSteer * dt)
                  : fAngle * std::min(fSteer * dt, 1.0f) * std::min(vVelocity.Length(), footground::kSLIDE_SPEED_CAP) /
                        footground::kSLIDE_SPEED_NORM;
    }
  }
  // Without h.bAirControl the body keeps its facing, but fTurn still reports the angle.
  if (h.bAirControl) footground::Yaw(pPhysics, fYaw);
}

void EPlayerControlHandler::HC_Stagger(EHandleControlsHelper& h, EVec3& vDir, float& fMagnitude, float& fTurn) {
  (void)fTurn;
  if (h.fStaggerFactor <= 0.0f || !h.bOnGround || !h.pPhysics) return;
  const float s = h.fStaggerFactor;
  const float t = (float)footground::SimTime();
  // The sway is added to the stick as a vector, so he wanders even when the stick is at rest. The
  // sines run at different frequencies to make the path irregular; sideways it reaches at most
  // about 2 * s and along the facing about s. The new length becomes the magnitude and may exceed
  // 1, which PickCycles clamps.
  EVec3 v = vDir * fMagnitude;
  v += h.pPhysics->GetRight() * (s * (std::sin(t) + std::cos(0.25f * t)));
  v += h.pPhysics->GetForward() * (0.5f * s * (std::sin(0.4f * t) + std::cos(t)));
  fMagnitude = v.Normalize();
  vDir = v;
}

// ---- The ground frame ----

bool EPlayerControlHandler::HC_OnGround(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir, float fTurn) {
  using namespace footground;
  // Returns true when a ladder, a hotkey or the thought bubble has taken over the frame. The long
  // chain below runs the first branch that fits, so its order sets the priority between the rules;
  // the jump and the bubble are then checked whichever branch ran, unless it returned.
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  if (!pPlayer || !pPhysics || !h.pInput) return false;
  Input& in = *h.pInput;
  const float now = (float)footground::SimTime();
  const bool bStanding = footground::InAny(pPlayer, {kAS_Movement, kAS_Stand, kAS_Idle_General});
  // Hanging from an edge and teetering need a stick below 0.91, so a player running at full stick
  // goes over the edge.
  const bool bGentle = bStanding && fMagnitude < footground::kGENTLE_STICK;
  // Cleared every frame, so a jump velocity from an earlier frame does not linger on the ground.
  m_vJumpVelocity = EVec3(0.0f, 0.0f, 0.0f);

  if (bStanding && TryAttachNewLadder_Top(h.pLineHits, vDir, fMagnitude)) {
    // On the ladder now: nothing of this mode's frame is left to do.
    if (m_pGameApp && m_pGameApp->GetControlHandler() != this) return true;
  } else if (!h.bNearLineEnd && bGentle && footground::State(pPhysics, PHYSICSSTATE_ATHANGEDGE)) {
    TransitionToHangFromAbove();
  } else if (bGentle && !m_bTeetering && now > m_fNoTeeterUntil && !h.bTeeter &&
             footground::State(pPhysics, PHYSICSSTATE_ATTEETEREDGE)) {
    // The lock starts with the teeter itself, so if he leaves it soon after, he can still walk
    // along the edge without being caught again at once.
    m_fNoTeeterUntil = now + footground::kTEETER_LOCK;
    m_bTeetering = true;
    footground::Act(pPlayer, kAS_Teeter);
    // Stops him at the edge, as his remaining speed would otherwise carry him over it.
    pPhysics->SetRelVelocity(EVec3(0.0f, 0.0f, 0.0f));
  } else if ((footground::InAny(pPlayer, {kAS_Jump, kAS_Double_Jump, kAS_Air_Melee}) &&
              now > m_fJumpStartTime + kPC_JUMPLOCKTIME) ||
             footground::InAny(pPlayer, {kAS_Fall, kAS_Melee_Fall})) {
    // While the jump flag is still set on ground too steep to walk, the landing waits until
    // InterruptAction agrees. The first two tests come first, so the interrupt is not even tried
    // on walkable ground.
    const bool bWait = footground::State(pPhysics, PHYSICSSTATE_JUMPING) &&
                       !footground::State(pPhysics, PHYSICSSTATE_ONWALKABLEGROUND) &&
                       !pPlayer->InterruptAction(footground::kLAND_INTERRUPT);
    if (!bWait) {
      if (pPlayer->IsPlayingAnim("hop.jan")) {
        pPhysics->AddEffectiveAnimationVelocity();
        footground::Act(pPlayer, kAS_Land);
        footground::PlayCue(m_pGameApp, "Dirt_jump_2");
      } else if (footground::In(pPlayer, kAS_Air_Melee)) {
        // An air attack lands in two steps: it becomes kAS_Melee_Fall here, and a later frame on
        // the ground turns that into kAS_Land through the next case.
        footground::Act(pPlayer, kAS_Melee_Fall);
      } else if (footground::In(pPlayer, kAS_Melee_Fall)) {
        footground::Act(pPlayer, kAS_Land);
      } else {
        // The animation's velocity is added while the airborne action is still current, before Act
        // replaces it.
        pPhysics->AddEffectiveAnimationVelocity();
        if (!h.bOnWalkableGround) {
          footground::Act(pPlayer, kAS_Slide);
        } else if (fMagnitude > footground::kLAND_RUN_STICK) {
          footground::Act(pPlayer, kAS_Movement);
          // With the stick held past half he goes straight into walking, moving in this same frame
          // instead of pausing in a landing.
          HC_Move(h, fMagnitude, vDir, fTurn);
        } else {
          footground::Act(pPlayer, kAS_Land);
        }
        footground::PlayCue(m_pGameApp, "Dirt_jump_2");
      }
    }
    if (footground::State(pPhysics, PHYSICSSTATE_LANDEDFROMMELEE)) {
      if (EScriptObject* pScript = pPlayer->GetScriptObject())
        pScript->SendMessagef("JumpAttackImpact", pScript, kMESSAGE_Queued, "");
    }
    // Cleared even while the landing still waits, so neither flag carries over to a later landing.
    pPhysics->UnsetStateFlag(PHYSICSSTATE_HARDLANDING);
    pPhysics->UnsetStateFlag(PHYSICSSTATE_TUMBLELANDING);
  } else if (footground::In(pPlayer, kAS_Psi_Float)) {
    footground::Act(pPlayer, kAS_Stand);
    footground::PlayCue(m_pGameApp, "Dirt_jump_2");
  } else if (footground::InAny(pPlayer, {kAS_Firestarting, kAS_Firestarting_End})) {
  } else if (footground::In(pPlayer, kAS_ZLock_Jump)) {
    // The empty branches around this one are deliberate stops in the chain: their actions run on
    // without reaching the slide or HC_Move.
    if (HC_DoHotkeys(in, true)) return true;
  } else if (footground::In(pPlayer, kAS_Land_Tumble)) {
  } else if (footground::In(pPlayer, kAS_Teeter)) {
    EVec3 vStick(0.0f, 0.0f, 0.0f);
    // The stick is read afresh here. With the controls paused it counts as zero, and the product
    // of 0 is not below the limit, so he stays in the teeter.
    float fStick = 0.0f;
    if (!h.bControlsPaused) fStick = GetPlayerControlInputWorldSpace(in, vStick, false, false);
    const EPlayerPhysics* pPlayerPhysics = dynamic_cast<const EPlayerPhysics*>(pPhysics);
    if (pPlayerPhysics && (vStick * fStick).Dot(pPlayerPhysics->GetCollidePlane().n) < footground::kTEETER_LEAVE)
      footground::Act(pPlayer, kAS_Stand);
  } else if (footground::In(pPlayer, kAS_Slide)) {
    HC_DoSlide(h);
  } else if (h.bOnGround && !h.bOnWalkableGround && !h.bZLockJump && !footground::In(pPlayer, kAS_Melee) &&
             now > m_fJumpStartTime + kPC_JUMPLOCKTIME) {
    // The jump lock time keeps a jump that has just left a slope from being taken for a slide.
    // HC_DoSlide runs at once so that the slide's start time is set in this frame.
    footground::Act(pPlayer, kAS_Slide);
    HC_DoSlide(h);
  } else if (!HC_Move(h, fMagnitude, vDir, fTurn)) {
    // HC_Move has already run as part of the branch condition. False means it did no walking, and
    // the current action decides what happens to the remaining speed.
    if (footground::In(pPlayer, kAS_Land_Hard)) {
      pPhysics->SetRelVelocity(EVec3(0.0f, 0.0f, 0.0f));
    } else if (footground::InAny(pPlayer, {kAS_Land_Tumble, kAS_Land_Hop})) {
    } else if (footground::InAny(pPlayer, {kAS_Stand, kAS_Land, kAS_Idle_General})) {
      if (footground::In(pPlayer, kAS_Land) && footground::State(pPhysics, PHYSICSSTATE_LANDEDFROMMELEE) &&
          ShouldInterrupt(in))
        pPlayer->InterruptAction(footground::kLAND_INTERRUPT);
      // A zero target turns the acceleration into a brake.
      WalkAccelerateTo(h, EVec3(0.0f, 0.0f, 0.0f), kPC_GroundBrakeAccel, 0.0f);
      // The idle animation is put off while he has no control, so it does not start in the middle
      // of a pause.
      if (h.bControlsPaused || ControlsPaused() || ControlsNotRunning()) pPlayer->ResetIdleAnimationTimer();
      if (pPlayer->GetIdlePlayTime() < now) footground::Act(pPlayer, kAS_Idle_General);
    } else if (footground::In(pPlayer, kAS_Melee) && h.bOnWalkableGround) {
      WalkAccelerateTo(h, EVec3(0.0f, 0.0f, 0.0f), kPC_GroundBrakeAccel, 0.0f);
    } else if (footground::In(pPlayer, kAS_Psi_Blast)) {
      if (ShouldInterrupt(in)) pPlayer->InterruptAction(footground::kBLAST_INTERRUPT);
    } else if (!footground::InAny(pPlayer, {kAS_Psi_Blast_Recoil, kAS_Wince, kAS_Melee, kAS_Cower, kAS_ZLock_Jump}) &&
               !footground::State(pPhysics, PHYSICSSTATE_JUMPING) && m_fIdleTime > 0.0f) {
      // Other actions fall back to standing, but not before the stick has come to rest, as
      // m_fIdleTime grows just in that case.
      footground::Act(pPlayer, kAS_Stand);
    }
  }

  // A Jump press counts for a moment before a jump can start.
  if (ButtonPressed(kBUTTON_A, footground::kJUMP_BUFFER) && h.bCanJump) {
    if (pPlayer->IsZLock()) {
      // With the stick at rest vDir may be null; both products are then 0 and the forward tumble
      // is chosen.
      const float fRight = vDir.Dot(pPhysics->GetRight());
      const char* szAnim = fRight > footground::kCARTWHEEL_DOT        ? footground::kAnimCartwheelRight
                           : fRight < -footground::kCARTWHEEL_DOT     ? footground::kAnimCartwheelLeft
                           : vDir.Dot(pPhysics->GetForward()) >= 0.0f ? footground::kAnimTumbleForward
                                                                      : footground::kAnimTumbleBackward;
      if (!footground::Act(pPlayer, kAS_ZLock_Jump, szAnim)) return false;
      // The flags change after Act has accepted the jump, so a refused one leaves him on the
      // ground with nothing altered.
      pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
      pPhysics->SetStateFlag(PHYSICSSTATE_ZLOCKJUMP);
      pPhysics->SetRelVelocity(EVec3(0.0f, 0.0f, 0.0f));
      playJumpSound();
    } else {
      pPhysics->AddEffectiveAnimationVelocity();
      TransitionToJump(false, nullptr);
    }
    return false;
  }

  // A bubble asked for while it could not open opens in the first frame
  // it can.
  if (h.bOnWalkableGround && footground::InAny(pPlayer, {kAS_Movement, kAS_Stand, kAS_Idle_General, kAS_Land})) {
    // The remembered request is passed on once and then cleared, so it can open a bubble in the
    // first allowed frame but not in later ones.
    if (!IsPlayerOnFire() && HC_DoThoughtBubble(in, m_bBubbleWasBlocked)) return true;
    m_bBubbleWasBlocked = false;
    return false;
  }
  m_bBubbleWasBlocked = true;
  return false;
}

// ---- Walking ----

bool EPlayerControlHandler::HC_Move(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir, float fTurn) {
  using namespace footground;
  // Returns true when the frame's walking is dealt with, which includes the change from walking to
  // standing. False tells HC_OnGround to handle the current action itself.
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  if (!pPlayer || !pPhysics) return false;
  if (h.bControlsPaused || footground::State(pPhysics, PHYSICSSTATE_LANDEDFROMMELEE) ||
      footground::InAny(pPlayer, {kAS_Psi_Blast, kAS_Psi_Blast_Recoil, kAS_Melee, kAS_Air_Melee, kAS_Melee_Fall}))
    return false;
  const bool bOnFire = IsPlayerOnFire();
  // On fire he keeps running with the stick at rest, so a zero magnitude ends the walk just for a
  // player who is not burning.
  if (fMagnitude == 0.0f && !bOnFire) {
    if (!footground::In(pPlayer, kAS_Movement)) return false;
    footground::Act(pPlayer, kAS_Stand);
    return true;
  }
  // Act can refuse the change, and then no movement may be applied in this frame.
  if (!footground::In(pPlayer, kAS_Movement) && !footground::Act(pPlayer, kAS_Movement)) return false;
  pPlayer->ResetIdleAnimationTimer();
  bool bTurning = false;
  bool bStandStill = false;
  if (!bOnFire) HC_TurnAnim(h, fMagnitude, vDir, fTurn, bTurning, bStandStill);
  // A turn animation that holds the player keeps the cycles off as well.
  float fSpeed = HC_MoveAnim(h, fMagnitude, vDir, bTurning || bStandStill);
  // The zero speed becomes a zero target below, so a player held by a turn brakes at the
  // acceleration limit and does not stop dead.
  if (bStandStill) fSpeed = 0.0f;
  // On fire he runs where he faces; the stick reaches his course through HC_Rotate alone, at a
  // quarter of the steer speed.
  const EVec3 vTarget = (bOnFire ? pPhysics->GetForward() : vDir) * fSpeed;
  const float fAccel = footground::State(pPhysics, PHYSICSSTATE_SLIDING) ? kPC_GroundSlideAccel : kPC_GroundWalkAccel;
  WalkAccelerateTo(h, vTarget, fAccel * pPlayer->GetMovementScale(), 0.0f);
  return true;
}

// Tries in order a running about-face, a new about-face, a running turn cycle and a new one.
// bTurning keeps HC_MoveAnim from loading the walking cycles over the turn, and bStandStill makes
// HC_Move aim for zero speed. The two are separate because an about-face can play while he still
// moves.
void EPlayerControlHandler::HC_TurnAnim(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir, float fTurn,
                                        bool& bTurning, bool& bStandStill) {
  using namespace footground;
  bTurning = bStandStill = false;
  EPlayerEntity* pPlayer = h.pPlayer;
  if (!pPlayer || footground::State(h.pPhysics, PHYSICSSTATE_SLIDING)) return;
  const float fAbsTurn = std::fabs(fTurn);
  ESkelAnim* pTop = GetCurrentAnim(0);

  // The about-face plays at the turn rate: its frames and its root's
  // rotation are driven from here.
  if (footground::NameStarts(pTop, "180") && !pTop->IsDone()) {
    const float fLength = (float)pTop->GetLength();
    // The duration is the time a half turn takes at kPC_180SteerSpeed: at 720 degrees per second
    // it would be 0.25 s. HC_Rotate yaws the body at that same constant while this animation is on
    // top, so the two keep pace.
    float fFrame = pTop->GetFrame() + fLength * h.fDeltaTime / (180.0f / kPC_180SteerSpeed);
    // Steps that add up to the end only but for rounding reach it.
    if (fFrame > fLength - footground::kFRAME_ROUNDING) fFrame = fLength;
    pTop->SetFrame(fFrame);
    pTop->SetRootRotation(EQuat(EVec4(0.0f, 1.0f, 0.0f, 180.0f * std::min(1.0f, pTop->GetFramePct()))));
    bTurning = true;
    return;
  }
  const bool bLocked = pPlayer->IsZLock();
  const float fMotion = m_vSmoothedMotion.Length();
  // The smoothed motion still points the old way shortly after the stick is flicked, which is what
  // reveals a reversal. Its length is tested first because the dot product is divided by it.
  if (!bLocked && fAbsTurn > footground::kABOUTFACE_TURN && fMotion > 0.0f &&
      m_vSmoothedMotion.Dot(vDir) / fMotion < footground::kABOUTFACE_DOT && fMagnitude >= kPC_XBOX_RUN) {
    if (ESkelAnim* pAnim = pPlayer->LoadAnim(footground::kAnim180, footground::kABOUTFACE_BLEND, false)) {
      // Stops the animation from advancing by itself; the block above sets its frame in the
      // following calls.
      pAnim->SetManualFrame(true);
      bTurning = true;
      // At a smoothed speed under 180 he turns on the spot, while a faster player keeps his speed
      // from the pick.
      bStandStill = fMotion < footground::kABOUTFACE_STILL;
      return;
    }
  }
  if (footground::NameStarts(pTop, "Trn")) {
    // At a turn of 40 degrees the cycle no longer counts as turning, but a stick below running
    // still holds him in place until 10 degrees are left. A running stick releases him from 70
    // degrees down.
    bTurning = fAbsTurn > footground::kTURNING_TURN;
    bStandStill = fAbsTurn > footground::kTURN_STILL && fMagnitude < kPC_XBOX_RUN;
    return;
  }
  // A turn cycle starts just from rest: little smoothed motion, and standing or idling at the
  // start of the frame. The current action would not do, as HC_Move has already made it
  // kAS_Movement.
  if (!bLocked && fAbsTurn > footground::kTURNCYCLE_TURN && fMotion < footground::kTURNCYCLE_MOTION &&
      (m_iFrameStartAction == kAS_Stand || m_iFrameStartAction == kAS_Idle_General) && m_iFrameStartAction >= 0) {
    ELoadAnimArgs args;
    args.m_iStackPos = 0;
    // Negative angles are clockwise, which is to the right.
    if (pPlayer->LoadAnim(fTurn <= 0.0f ? footground::kAnimTurnRight : footground::kAnimTurnLeft,
                          footground::kTURNCYCLE_BLEND, true, args)) {
      bTurning = true;
      bStandStill = true;
    }
  }
}

// Returns the ground speed, scaled by the player's movement scale, whether or not it touches the
// animations. With bTurning set it loads no cycles, so the turn animation keeps its place and
// HC_Move still gets a speed.
float EPlayerControlHandler::HC_MoveAnim(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir, bool bTurning) {
  using namespace footground;
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  if (!pPlayer || !pPhysics) return 0.0f;
  const float fScale = pPlayer->GetMovementScale();
  ESkelAnim* pPrimary = nullptr;
  ESkelAnim* pSecondary = nullptr;
  if (IsPlayerOnFire()) {
    if (!bTurning) {
      LoadAnimPair(pPlayer, false, footground::kAnimRunOnFire, nullptr, pPrimary, pSecondary, -1.0f);
      if (pPrimary) pPrimary->SetAnimRate(footground::kFIRE_RUN_RATE);
    }
    return footground::kFIRE_RUN_SPEED * fScale;
  }

  const bool bLO = footground::UseLOAnims();
  footground::CyclePick pick;
  if (pPlayer->IsZLock()) {
    // While strafing the stick's direction picks the cycles, and its magnitude has no effect on
    // the speed. The row counts passed to PickCycles must match the tables.
    const float fAngle = footground::AngleAbout(pPhysics->GetForward(), vDir, pPhysics->GetUp());
    pick = bLO ? footground::PickCycles(footground::kStrafeLO, 5, fAngle)
               : footground::PickCycles(footground::kStrafe, 5, fAngle);
    const EMesh* pMesh = pPlayer->GetMesh();
    pick.fSpeed = footground::kSTRAFE_SPEED * (pMesh ? pMesh->GetAnimSpeedScale() : 1.0f);
  } else if (bLO) {
    pick = footground::PickCycles(footground::kGroundLO, 2, fMagnitude);
  } else {
    pick = footground::PickCycles(footground::kGround, 3, fMagnitude);
    // The lowest row with blend 0 means the stick is inside creep's own range, up to 0.2.
    if (pick.pLower == &footground::kGround[0] && pick.fBlend == 0.0f &&
        footground::NameStarts(GetCurrentAnim(1), "holddows")) {
      // Holding something: no creeping, the walk slows down to nothing.
      pick.fBlend = 1.0f;
      // A stick of 0.09 is a fifth of 0.45 and gives 56 units per second.
      pick.fSpeed = footground::kHOLD_WALK_SPEED * std::min(1.0f, fMagnitude / footground::kHOLD_WALK_STICK);
    }
  }
  // Each cycle is sped up or slowed down to suit the ground speed. At 182.5 the creep made for 85
  // runs at about 2.15 and the walk made for 280 at about 0.65.
  const float fRateLower = pick.fSpeed / pick.pLower->fNatural;
  const float fRateUpper = pick.fSpeed / pick.pUpper->fNatural;
  if (bTurning) return pick.fSpeed * fScale;

  LoadAnimPair(pPlayer, true, pick.pLower->szAnim, pick.pUpper->szAnim, pPrimary, pSecondary, -1.0f);
  if (!pPrimary || !pSecondary) return pick.fSpeed * fScale;
  const float dt = h.fDeltaTime;
  // The fainter cycle follows the stronger one's step.
  const float fPhase = pick.pLower->iPhase != pick.pUpper->iPhase ? 0.5f : 0.0f;
  // The primary lies over the secondary, which shows with what the primary leaves. With factors
  // 0.7 and 1 the weights are 0.7 and 0.3, so the secondary takes its position from the primary,
  // and the jump in its step stays hard to see.
  const float fWeightPrimary = pPrimary->GetBlendFactor();
  const float fWeightSecondary = pSecondary->GetBlendFactor() * (1.0f - fWeightPrimary);
  if (fWeightPrimary < fWeightSecondary)
    pPrimary->SetFramePct(footground::Wrap(pSecondary->GetFramePct() + fPhase));
  else
    pSecondary->SetFramePct(footground::Wrap(pPrimary->GetFramePct() + fPhase));
  pPrimary->SetBlendFactor(
      footground::MoveToward(pPrimary->GetBlendFactor(), 1.0f - pick.fBlend, footground::kBLEND_RATE * dt));
  // The secondary rises to full weight whatever the pick says; the mix is set by the primary's
  // factor over it. At 10 per second a full change takes 0.1 s.
  pSecondary->SetBlendFactor(footground::MoveToward(pSecondary->GetBlendFactor(), 1.0f, footground::kBLEND_RATE * dt));
  // At full weight it covers the animations before it, so they can be dropped. The exact
  // comparison works because MoveToward lands on its target.
  if (pSecondary->GetBlendFactor() == 1.0f) {
    if (ESkeleton* pSkeleton = pSecondary->GetSkeleton()) {
      pSkeleton->deactivatePreceedingAnims(pSecondary);
      pSkeleton->removeInactiveSkelAnims();
    }
  }
  // Both cycles move on by the same fraction of a cycle.
  const float fStepLower = pPrimary->GetLength() > 0
                               ? footground::kFRAMES_PER_SECOND * dt / (float)pPrimary->GetLength() * fRateLower
                               : 0.0f;
  const float fStepUpper = pSecondary->GetLength() > 0
                               ? footground::kFRAMES_PER_SECOND * dt / (float)pSecondary->GetLength() * fRateUpper
                               : 0.0f;
  // At a blend of 0.5 and 182.5 units per second, two cycles of 30 frames in a frame of 1/30 s
  // would step by 0.0716 and 0.0217, so both move on by 0.0466. A shared step keeps the feet
  // together although the cycles differ in length.
  const float fStep = fStepLower + pick.fBlend * (fStepUpper - fStepLower);
  pPrimary->SetFramePct(footground::Wrap(pPrimary->GetFramePct() + fStep));
  pSecondary->SetFramePct(footground::Wrap(pSecondary->GetFramePct() + fStep));
  return pick.fSpeed * fScale;
}

// Changes the velocity toward vTarget by up to two means: fAccel limits the change per second, and
// fRate closes a fraction of the gap per second; zero switches either off. Off walkable ground it
// does nothing, and the part of the velocity along up is left alone.
void EPlayerControlHandler::WalkAccelerateTo(EHandleControlsHelper& h, const EVec3& vTarget, float fAccel,
                                             float fRate) {
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  if (!pPlayer || !pPhysics || !h.bOnWalkableGround) return;
  const float dt = h.fDeltaTime;
  const EVec3 vUp = pPhysics->GetUp();
  const EVec3 vVelocity = pPhysics->GetRelVelocity();
  EVec3 vChange(0.0f, 0.0f, 0.0f);
  if (fAccel != 0.0f) {
    EVec3 d = vTarget - vVelocity;
    const float fLength = d.Length();
    // With fAccel 1000 and a frame of 0.02 s the change is at most 20 units per second. A smaller
    // gap is closed whole, so the velocity does not swing around the target.
    if (fLength > fAccel * dt) d = d * (fAccel * dt / fLength);
    vChange += footground::Flatten(d, vUp);
  }
  if (fRate != 0.0f) vChange += footground::Flatten((vTarget - vVelocity) * std::min(fRate * dt, 1.0f), vUp);

  if (dt > 0.0f) {
    EVec3 vAccel = vChange * (1.0f / dt);
    // The velocity change since the previous call is what he really achieved. Taking the smaller
    // of the two keeps him from leaning into a run that something is blocking.
    const EVec3 vReached = (vVelocity - m_vLastWalkVelocity) * (1.0f / dt);
    if (vReached.LengthSquared() < vAccel.LengthSquared()) vAccel = vReached;
    EVec3 vTilt(0.0f, 0.0f, 0.0f);
    if (vTarget.LengthSquared() > 0.0f) {
      // The sum is brought into the body's own axes and reduced to a direction. An acceleration of
      // 1500 to the side against 15000 of up leans him about 5.7 degrees. With no target the tilt
      // stays null.
      vTilt = pPhysics->GetInvTrans().Mul3Vec3(vAccel + vUp * footground::kTILT_UP);
      vTilt.z = 0.0f;
      vTilt.Normalize();
    }
    pPlayer->SetDesiredTilt(vTilt, false);
  }
  // Stores the velocity from before this change, so the next call's difference shows how much of
  // it survived the physics step.
  m_vLastWalkVelocity = vVelocity;
  pPhysics->SetRelVelocity(vVelocity + vChange);
}

// Runs every frame of a slide, including the one that starts it, and also ends it: back on
// walkable ground he stands, and HC_Move may start walking in the same frame.
void EPlayerControlHandler::HC_DoSlide(EHandleControlsHelper& h) {
  using namespace footground;
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  if (!pPlayer || !pPhysics || !h.pInput) return;
  EVec3 vDir(0.0f, 0.0f, 0.0f);
  const float fMagnitude = GetPlayerControlInputWorldSpace(*h.pInput, vDir, false, true);
  if (h.bOnWalkableGround) {
    footground::Act(pPlayer, kAS_Stand);
    // Zero marks that no slide is running, so the next one takes a new start time.
    m_fSlideStartTime = 0.0f;
    HC_Move(h, fMagnitude, vDir, 0.0f);
    return;
  }
  const float now = (float)footground::SimTime();
  if (m_fSlideStartTime == 0.0f) m_fSlideStartTime = now;
  if (now < m_fSlideStartTime + footground::kSLIDE_FREE_TURN) {
    // For the first 0.2 s the walking cycles go on, so a short steep patch does not flash the
    // sliding pose. HC_Rotate uses the same span for its free turning.
    HC_MoveAnim(h, fMagnitude, vDir, false);
    return;
  }
  ESkelAnim* pFlat = nullptr;
  ESkelAnim* pSteep = nullptr;
  LoadAnimPair(pPlayer, false, footground::kAnimSlideFlat, footground::kAnimSlideSteep, pFlat, pSteep, -1.0f);
  if (!pFlat || !pSteep) return;
  // Both poses are kept at the same point of their cycle, so the blend between them does not mix
  // different moments.
  pSteep->SetFramePct(pFlat->GetFramePct());
  // Downhill ahead the steep pose takes over, fully from 45 degrees.
  float fSlope = 0.0f;
  const EVec3 vNormal = pPhysics->GetGroundPlaneNormal();
  // The normal leans toward the downhill side, so a positive product means the ground falls away
  // ahead. Facing uphill leaves the slope at 0 and the flat pose in full.
  if (vNormal.Dot(pPhysics->GetForward()) > 0.0f) {
    const float fCos =
        std::max(-1.0f, std::min(1.0f, vNormal.Dot(pPhysics->GetUp()) / std::max(vNormal.Length(), 1e-6f)));
    // A slope of 22.5 degrees gives 0.5, an even mix. The clamp on the cosine keeps rounding from
    // pushing acos outside its domain, and the smallest length guards the division against a null
    // normal.
    fSlope = std::min(1.0f, (float)(std::acos(fCos) * 180.0 / M_PI) / footground::kSLIDE_STEEP_ANGLE);
  }
  const float dt = h.fDeltaTime;
  // As with the walking cycles, the flat pose lies over the steep one and fades to uncover it. A
  // full fade takes 0.25 s, and the steep pose needs 0.5 s to reach full weight.
  pFlat->SetBlendFactor(
      footground::MoveToward(pFlat->GetBlendFactor(), 1.0f - fSlope, footground::kSLIDE_FLAT_RATE * dt));
  pSteep->SetBlendFactor(footground::MoveToward(pSteep->GetBlendFactor(), 1.0f, footground::kSLIDE_STEEP_RATE * dt));
}

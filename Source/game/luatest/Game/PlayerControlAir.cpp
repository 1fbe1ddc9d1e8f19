// The on-foot mode off the ground: taking off, the double jump and the air
// attack, steering in the air, catching an edge walked off, ending falls,
// and the psi float with its way onto the levitation ball.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/ControlActions.h"
#include "Game/GameApp.h"
#include "Game/PlayerControlHandler.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/SkelAnimInstance.h"

namespace footair {

// A jump off a wall hit within this long keeps this much of its speed.
const float kWALLHIT_KEEP = 0.3f;
// Ground steeper than this (up component of its normal) sends a jump
// from unwalkable ground downhill.
const float kSTEEP_GROUND = 0.8f;
const float kDOUBLEJUMP_WINDOW = 1.05f;
const float kDOUBLEJUMP_PUSH = 600.0f;
// m_vJumpVelocity is forgotten this long after a take-off.
const float kJUMPVELOCITY_LIFE = 4.0f;
// The cosine of 135 degrees. The stick has to point within 45 degrees of straight into the
// collision plane for the catch, or be at rest.
const float kEDGE_CATCH_DOT = -0.707f;
// After a wall hit the air steering uses this in place of kPC_AIRENGLISH.
const float kWALLHIT_AIRENGLISH = 100.0f;
const float kBALL_MOUNT_LIFT = 300.0f;
const int kBALL_SPHERES = 3;
// An acceleration, multiplied by the frame time before use: a frame of 0.02 s adds 200 units of
// downward speed.
const float kMELEE_PLUNGE = 10000.0f;
const float kBLAST_INTERRUPT = 0.4f;
// A fall starts only this high; the float only this high.
const float kFALL_HEIGHT = 10.0f;
const float kFLOAT_HEIGHT = 40.0f;

const char* const kAnimJumpOnFire = "anims/DivuRoz/LongJump_OnFire.jan";

using ControlActions::SimTime;
using ControlActions::In;
using ControlActions::InAny;
using ControlActions::State;
using ControlActions::PlayCue;
using ControlActions::Act;

void StopHum(GameApp* pApp) { ControlActions::StopCue(pApp, "MenuBubbleHum"); }

void BubbleAct(EPlayerEntity* pPlayer, int iAction) { Act(pPlayer ? pPlayer->GetBubble() : nullptr, iAction); }

// The stick direction without any part that points back against the
// downhill direction of a jump from steep ground.
EVec3 NotAgainst(const EVec3& vDir, const EVec3& vJump) {
  // With no jump direction stored the squared length is 0, and the early return also avoids
  // dividing by it. Otherwise the opposing part is projected out: vDir (-0.6, 0, 0.8) against
  // vJump (1, 0, 0) has a dot of -0.6 and becomes (0, 0, 0.8). The result is not normalized again,
  // so steering uphill comes out weaker.
  const float fLength2 = vJump.LengthSquared();
  const float fDot = vDir.Dot(vJump);
  if (fLength2 <= 0.0f || fDot >= 0.0f) return vDir;
  return vDir - vJump * (fDot / fLength2);
}

// Shortens a vector but never lengthens it: (600, 0, 800) with a limit of 500 is scaled by 0.5 to
// (300, 0, 400).
EVec3 LimitLength(const EVec3& v, float fLimit) {
  const float fLength = v.Length();
  return fLength > fLimit && fLength > 0.0f ? v * (fLimit / fLength) : v;
}

}  // namespace footair

// ---- Take-off ----

void EPlayerControlHandler::TransitionToJump(bool bForced, const char* szJumpAnim) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  const float now = (float)footair::SimTime();
  // Remembered past the take-off: it bars the double jump and the air hotkeys, also once the jump
  // has turned into a fall.
  m_bForcedJump = bForced;
  // Jumps keep their run speed and take no vertical speed from the ground.
  const EVec3 vUp = pPhysics->GetUp();
  EVec3 vVelocity = pPhysics->GetRelVelocity();
  vVelocity = vVelocity - vUp * vVelocity.Dot(vUp);
  if (RecentlyHitWall()) vVelocity = vVelocity * footair::kWALLHIT_KEEP;
  const EVec3 vNormal = pPhysics->GetGroundPlaneNormal();
  // Both tests must hold, so steep ground the physics still calls walkable leaves the direction
  // alone. Example: up (0, 1, 0) and normal (0.8, 0.6, 0) give a dot of 0.6, a level part of (0.8,
  // 0, 0) and a stored direction of (1, 0, 0). Despite its name the member holds a unit direction,
  // not a speed.
  if (vNormal.Dot(vUp) < footair::kSTEEP_GROUND && !footair::State(pPhysics, PHYSICSSTATE_ONWALKABLEGROUND)) {
    EVec3 vDownhill = vNormal - vUp * vNormal.Dot(vUp);
    vDownhill.Normalize();
    m_vJumpVelocity = vDownhill;
  }
  // Added after the vertical part was removed and the wall-hit factor applied, so the motion of
  // whatever he stands on, rising included, is carried over whole.
  if (EPhysics* pBase = pPhysics->GetBase()) vVelocity += pBase->GetRelVelocity();
  pPhysics->SetRelVelocity(vVelocity);
  pPlayer->ResetIdleAnimationTimer();
  playJumpSound();
  pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
  // While this flag is set, HC_NotOnGround does not switch him to a fall.
  pPhysics->SetStateFlag(PHYSICSSTATE_JUMPING);
  footair::Act(pPlayer, kAS_Jump, IsPlayerOnFire() ? footair::kAnimJumpOnFire : szJumpAnim);
  m_fJumpStartTime = now;
  m_fDoubleJumpUntil = now + footair::kDOUBLEJUMP_WINDOW;
}

// ---- Double jump and air attack ----

bool EPlayerControlHandler::MaybeDoubleJump(EHandleControlsHelper& h) {
  // Only decides whether a press counts; DoubleJump carries it out. It needs a fresh press, so
  // holding the button from the first jump does not trigger it.
  EPlayerEntity* pPlayer = h.pPlayer;
  if (!pPlayer || !h.pInput) return false;
  const bool bJump = h.pInput->m_aButtonPressed[kBUTTON_A] != 0;
  const bool bAttack = h.pInput->m_aButtonPressed[kBUTTON_X] != 0;
  if ((!bJump && !bAttack) || IsPlayerOnFire()) return false;
  if (footair::In(pPlayer, kAS_Jump)) {
    if (m_bForcedJump) return false;
    const ESkelAnim* pJump = GetCurrentAnim(0);
    if (!pJump) return false;
    const float fPlayed = pJump->GetFramePct();
    if (fPlayed < kPC_DoubleJumpCutoffMin || fPlayed > kPC_DoubleJumpCutoffMax) return false;
  }
  if (footair::In(pPlayer, kAS_Fall)) {
    // A fall out of a forced jump is still that jump.
    const float now = (float)footair::SimTime();
    // The window closes at m_fDoubleJumpUntil, set by TransitionToJump, and opens at
    // m_fDoubleJumpFrom; both are in simulation seconds.
    if (m_bForcedJump || now < m_fDoubleJumpFrom || now > m_fDoubleJumpUntil) return false;
  }
  // kAS_Double_Jump is left out here, so a jump press cannot chain a third jump, while the attack
  // below is allowed out of it.
  if (bJump && footair::InAny(pPlayer, {kAS_Fall, kAS_Jump})) return true;
  if (bAttack) {
    if (footair::InAny(pPlayer, {kAS_Jump, kAS_Fall, kAS_Double_Jump})) return true;
    if (footair::In(pPlayer, kAS_Stand) && pPlayer->GetBubble() && kBAS_Ball_Pop >= 0 &&
        pPlayer->GetBubble()->InAction(kBAS_Ball_Pop))
      return true;
  }
  return false;
}

void EPlayerControlHandler::DoubleJump(const Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  bool bDouble = false;
  // The attack is tested first and wins when both buttons were pressed in the same frame. If the
  // action is refused, the velocity stays untouched.
  if (in.m_aButtonPressed[kBUTTON_X]) {
    if (!footair::Act(pPlayer, kAS_Air_Melee)) return;
    // Restarts the lifetime of m_vJumpVelocity, so a downhill direction still stored goes on
    // limiting the stick through the attack.
    m_fJumpStartTime = (float)footair::SimTime();
  } else if (in.m_aButtonPressed[kBUTTON_A]) {
    if (!footair::Act(pPlayer, kAS_Double_Jump)) return;
    footair::PlayCue(m_pGameApp, "DoubleJumpBubble");
    bDouble = true;
  } else {
    return;
  }
  const EVec3 vUp = pPhysics->GetUp();
  const EVec3 vVelocity = pPhysics->GetVelocity();
  EVec3 vFlat = vVelocity - vUp * vVelocity.Dot(vUp);
  // Taken before the push is added: the push can turn him or bring him up to kPC_MAXENGLISHSPEED,
  // but someone already faster keeps at most the speed he had.
  const float fLimit = std::max(vFlat.Length(), (float)kPC_MAXENGLISHSPEED);
  EVec3 vDir(0.0f, 0.0f, 0.0f);
  const float fMagnitude = GetPlayerControlInputWorldSpace(in, vDir, false, false);
  vDir = footair::NotAgainst(vDir, m_vJumpVelocity);
  if (RecentlyHitWall())
    vFlat = vFlat * footair::kWALLHIT_KEEP;
  else
    vFlat += vDir * (fMagnitude * footair::kDOUBLEJUMP_PUSH);
  // The animation lifts him; the vertical speed goes.
  pPhysics->SetVelocity(footair::LimitLength(vFlat, fLimit));
  if (bDouble) footair::BubbleAct(pPlayer, kBAS_Double_Jump);
}

// ---- The psi float ----

void EPlayerControlHandler::BeginPsiFloat() {
  // Closes a float still running before a new one opens; when there is none, this does nothing.
  EndPsiFloat();
  EPlayerEntity* pPlayer = GetOwner();
  m_bPsiFloating = true;
  if (!pPlayer) return;
  if (pPlayer->GetPhysics()) pPlayer->SetPhysicsStateFlag(PHYSICSSTATE_PSIFLOAT);
  pPlayer->ResetIdleAnimationTimer();
  footair::BubbleAct(pPlayer, kBAS_Open_Psi_Float);
}

void EPlayerControlHandler::EndPsiFloat() {
  // Makes repeated calls harmless: without it, a call outside a float would block the float button
  // and send the bubble a close action.
  if (!m_bPsiFloating) return;
  m_bPsiFloating = false;
  // The float button is ignored until it is let go.
  sm_bFilterLeftTrigger = true;
  EPlayerEntity* pPlayer = GetOwner();
  if (!pPlayer) return;
  if (pPlayer->GetPhysics()) pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_PSIFLOAT);
  footair::BubbleAct(pPlayer, kBAS_Close_Psi_Float);
}

// ---- The air frame ----

bool EPlayerControlHandler::HC_NotOnGround(EHandleControlsHelper& h, float fMagnitude, const EVec3& vDir, float fTurn) {
  (void)fTurn;
  // The order matters: edge catch, late jump and head bump come first, then steering rewrites the
  // velocity, then the double jump builds on that velocity, and last the current action decides
  // what may follow. True means a hotkey was handled or the ball mode took over; false is also
  // returned after a catch or a double jump.
  EPlayerEntity* pPlayer = h.pPlayer;
  EPhysics* pPhysics = h.pPhysics;
  if (!pPlayer || !pPhysics || !h.pInput) return false;
  Input& in = *h.pInput;
  const float now = (float)footair::SimTime();
  const float dt = h.fDeltaTime;
  const bool bOnFire = IsPlayerOnFire();
  // Null for any other kind of physics, which merely rules out the edge catch.
  const EPlayerPhysics* pPlayerPhysics = dynamic_cast<const EPlayerPhysics*>(pPhysics);

  m_bBubbleWasBlocked = true;
  if (now - m_fJumpStartTime > footair::kJUMPVELOCITY_LIFE) m_vJumpVelocity = EVec3(0.0f, 0.0f, 0.0f);

  // An edge just walked off is caught unless the stick pushes away from it.
  if (footair::In(pPlayer, kAS_Fall) && footair::State(pPhysics, PHYSICSSTATE_ATHANGEDGE) && pPlayerPhysics &&
      now < pPlayerPhysics->GetLastOnGroundTime() + kPC_FALLHANGTIME &&
      (fMagnitude == 0.0f || pPlayerPhysics->GetCollidePlane().n.Dot(vDir) < footair::kEDGE_CATCH_DOT)) {
    pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
    TransitionToHangFromAbove();
    return false;
  }

  // Allows a jump shortly after leaving the ground. The frame carries on afterwards, so
  // MaybeDoubleJump sees the same press and its animation cutoffs decide on it.
  if (in.m_aButtonPressed[kBUTTON_A] && footair::InAny(pPlayer, {kAS_Fall, kAS_Movement}) && h.bCanJump)
    TransitionToJump(false, nullptr);

  if (footair::State(pPhysics, PHYSICSSTATE_HEADCOLLIDED)) {
    footair::Act(pPlayer, kAS_Hit_Head);
    EVec3 v = pPhysics->GetVelocity();
    v.y = 0.0f;
    pPhysics->SetVelocity(v);
  }

  const bool bFloating = m_bPsiFloating;
  // The resume tick is in milliseconds, hence the factor of 1000. A float is steered even before
  // that tick.
  if (!footair::State(pPhysics, PHYSICSSTATE_SKIDDING) &&
      !footair::InAny(pPlayer, {kAS_Air_Melee, kAS_Melee_Fall, kAS_Psi_Blast, kAS_ZLock_Jump}) &&
      (bFloating || footair::SimTime() * 1000.0 >= (double)sm_dwEnglishResumeTick)) {
    EVec3 g = pPhysics->GetGravityDir();
    // A zero gravity direction cannot be normalized; the y axis stands in so that the split into
    // vertical and level parts still works.
    if (g.Normalize() == 0.0f) g = EVec3(0.0f, 1.0f, 0.0f);
    const EVec3 vVelocity = pPhysics->GetVelocity();
    float fVertical = vVelocity.Dot(g);
    EVec3 vFlat = vVelocity - g * fVertical;
    // Clamps the present level speed between the two constants. Were they 300 and 600, a speed of
    // 100 would give a limit of 300, 450 would keep 450, and 900 would be cut to 600.
    const float fLimit = std::max((float)kPC_MAXENGLISHSPEED, std::min((float)kPC_MAXENGLISHSPEED2, vFlat.Length()));
    if (fMagnitude > 0.0f) {
      const EVec3 vWanted = footair::NotAgainst(vDir, m_vJumpVelocity) * fLimit;
      const float fEnglish = RecentlyHitWall() ? footair::kWALLHIT_AIRENGLISH : kPC_AIRENGLISH;
      // Moves the velocity towards the wanted one by a bounded step. After a wall hit, with full
      // stick and a frame of 0.02 s, that is at most 2 units.
      vFlat += footair::LimitLength(vWanted - vFlat, fMagnitude * dt * fEnglish);
    }
    // Normalize returns the old length and leaves vFlat a unit direction; the two are multiplied
    // together again when the velocity is set.
    float fSpeed = vFlat.Normalize();
    fSpeed = std::min(fSpeed, fLimit);
    if (!bFloating) {
      // Full stick has no drag and a centred one has all of it. The inner minimum stops him at
      // zero instead of sending him backwards.
      fSpeed -= std::min(fSpeed, (1.0f - fMagnitude) * kPC_AIRDRAG * dt);
    } else {
      int iPower = -1;
      int iSlot = -1;
      const bool bLevitation = CheckHotkeys(in, iPower, iSlot) && iPower == 0;
      // The collision spheres are only touched once a mount was asked for, and the mount goes
      // ahead only if that change succeeds; otherwise the float continues.
      if ((in.m_aButtonPressed[kBUTTON_A] || bLevitation) &&
          pPhysics->SafeSetNumCollideSpheres(footair::kBALL_SPHERES)) {
        // Cleared directly, not through EndPsiFloat, so the bubble gets its mount action without a
        // close action first and the float button is not blocked.
        m_bPsiFloating = false;
        footair::Act(pPlayer, kAS_Bubble_Mount_Air);
        pPhysics->ApplyVelocity(pPhysics->GetUp() * footair::kBALL_MOUNT_LIFT);
        footair::BubbleAct(pPlayer, kBAS_Mount_Air);
        pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
        if (m_pGameApp) m_pGameApp->SetControlHandler(kCONTROL_BALL, nullptr);
        return true;
      }
      // The physics adds gravity afterwards: the float sinks at the
      // desired speed.
      fVertical += (kPC_BUBBLEDESIREDSPEED_V - fVertical) * std::min(1.0f, kPC_BUBBLEAIRDRAG_V * dt);
      // The fraction is capped at 1, so a long frame brings the speed to zero at most and cannot
      // reverse it.
      fSpeed -= fSpeed * std::min(1.0f, kPC_BUBBLEAIRDRAG_H * dt);
      fVertical -= kPC_GRAVITY * dt;
    }
    pPhysics->SetVelocity(g * fVertical + vFlat * fSpeed);
  }

  if (MaybeDoubleJump(h)) {
    DoubleJump(in);
    return false;
  }

  if (footair::In(pPlayer, kAS_ZLock_Jump)) {
    if (HC_DoHotkeys(in, true)) return true;
    // An attack out of a tumble.
    const ESkelAnim* pTop = GetCurrentAnim(0);
    // Calls DoubleJump without asking MaybeDoubleJump, so the time window and the forced-jump ban
    // do not apply. With X pressed it takes the attack branch.
    if (in.m_aButtonPressed[kBUTTON_X] && pTop && strncasecmp(pTop->GetName(), "tumble", 6) == 0) DoubleJump(in);
    return false;
  }
  if (footair::InAny(pPlayer, {kAS_Trampoline_Launch, kAS_Air_Melee})) return false;
  if (footair::In(pPlayer, kAS_Melee_Fall)) {
    // The push points down in the player's own axes and is rotated into world space by his
    // transform.
    pPhysics->ApplyVelocity(pPhysics->GetAbsTrans().Mul3Vec3(EVec3(0.0f, -footair::kMELEE_PLUNGE * dt, 0.0f)));
    return false;
  }

  // Every action other than these three is dealt with inside this block and returns, so the code
  // below it runs only for a fall, a jump or a double jump.
  if (!footair::InAny(pPlayer, {kAS_Fall, kAS_Jump, kAS_Double_Jump})) {
    if (footair::In(pPlayer, kAS_Hit_Head)) return false;
    if (footair::In(pPlayer, kAS_Psi_Float)) {
      if (HC_DoHotkeys(in, true)) return true;
      // A frame of zero length does not count as letting go of the button.
      if (in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] == 0 && dt > 0.0f) {
        pPlayer->ResetIdleAnimationTimer();
        footair::Act(pPlayer, kAS_Fall);
      }
      return false;
    }
    if (footair::In(pPlayer, kAS_Psi_Blast)) {
      pPlayer->InterruptAction(footair::kBLAST_INTERRUPT);
      return false;
    }
    if (!footair::State(pPhysics, PHYSICSSTATE_JUMPING) && !footair::State(pPhysics, PHYSICSSTATE_LADDERMOUNTTOP) &&
        pPhysics->GetGroundDist() > footair::kFALL_HEIGHT) {
      const int iLast = m_iLastAction;
      const bool bFromAir = iLast >= 0 && (iLast == kAS_Jump || iLast == kAS_Double_Jump || iLast == kAS_Air_Melee);
      // Done before the switch to the fall, while the air action is still the one playing.
      if (bFromAir) pPhysics->AddEffectiveAnimationVelocity();
      // An air attack ends in its own fall, which plunges through the kAS_Melee_Fall branch above.
      footair::Act(pPlayer, iLast >= 0 && iLast == kAS_Air_Melee ? kAS_Melee_Fall : kAS_Fall);
      pPhysics->UnsetStateFlag(PHYSICSSTATE_PSIFLOAT);
      footair::StopHum(m_pGameApp);
    }
    return false;
  }

  if (!bOnFire && !m_bForcedJump && HC_DoHotkeys(in, true)) return true;
  pPhysics->UnsetStateFlag(PHYSICSSTATE_PSIFLOAT);
  footair::StopHum(m_pGameApp);
  if (!footair::State(pPhysics, PHYSICSSTATE_JUMPING) && !pPlayer->IsPlayingAnim("hop2") &&
      !footair::In(pPlayer, kAS_Psi_Blast))
    footair::Act(pPlayer, kAS_Fall);
  // The button need only be held, not freshly pressed, so holding it while rising starts the float
  // once he is more than 40 units up.
  if (!pPlayer->IsZLock() && in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] != 0 && IsPowerAllowed(0) &&
      !footair::State(pPhysics, PHYSICSSTATE_NOPSIFLOAT) && pPhysics->GetGroundDist() > footair::kFLOAT_HEIGHT &&
      !bOnFire) {
    const char* szLevel = m_pGameApp ? m_pGameApp->GetCurrentLevelName() : "";
    if (strncmp(szLevel, "LO", 2) == 0) {
      // No levitation in these levels: a fresh press only says so.
      EScriptObject* pScript = pPlayer->GetScriptObject();
      // Tests the press, not the held value, so holding the button does not queue a message every
      // frame.
      if (in.m_aButtonPressed[kBUTTON_LEFTFLIPPER] && pScript)
        pScript->SendMessagef("PowerFailed", nullptr, kMESSAGE_Queued, "i", 0);
    } else {
      footair::Act(pPlayer, kAS_Psi_Float);
      pPhysics->AddEffectiveAnimationVelocity();
      // Has to follow the clearing of PHYSICSSTATE_PSIFLOAT above, since it sets that flag again.
      // Later frames are in kAS_Psi_Float and return before reaching the clearing.
      BeginPsiFloat();
    }
  }
  return false;
}

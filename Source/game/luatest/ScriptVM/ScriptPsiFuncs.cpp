// The psychic powers' natives: switching powers on and off, the quick-pick
// buttons, interrupting the powers in use, the thought bubble and the line
// tunables; psi blasts, levitation, pyrokinesis, invisibility and
// clairvoyance; the telekinesis claws and the telekinesis mode's switches.
#include "ScriptVM/ScriptPsiFuncs.h"

#include <cmath>

#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "Entity/PsiBlastManager.h"
#include "Entity/TeleKinesisEntity.h"
#include "Game/AppControls.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppWorld.h"
#include "Game/BallControlHandler.h"
#include "Game/BubbleControlHandler.h"
#include "Game/ControlHandler.h"
#include "Game/FrameClock.h"
#include "Game/PersistentHUD.h"
#include "Game/TKControlHandler.h"
#include "Lua/lstate.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptThread.h"
#include "ScriptVM/ScriptVM.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"

// Carries script calls to the player, the control handlers, the psi blast manager and the
// telekinesis claws. A typical native checks its argument count, converts its arguments, fetches
// its target through a small accessor that may give null, and skips the action when there is no
// target; its return value is the number of results it pushed for Lua. The player's claw is
// reached through the cached telekinesis handler, the mode switches through the handler table, and
// script claws come in as arguments. _InterruptZolPowers unwinds whatever powers are in use and
// depends on its order: it notes whether controls were running, undoes each power by handler and
// by physics flag, then puts the controls setting back.
void LinkScript_PsiPowers() {}

namespace psipowers {

// Serves as the smallest usable blast range, as the tolerance for a claw's spin, and as the limit
// for the square of its sway, so changing it shifts three unrelated tests.
const float kTINY = 0.00001f;
// The two ranges are fallbacks for the same script value, PsiBlastRange: a launch without it
// reaches 3000, a chain without it 2000.
const float kLAUNCH_RANGE = 3000.0f;
const float kCHAIN_RANGE = 2000.0f;
const float kMAX_SPIN_RATE = 80.0f;  // degrees per second

// This accessor and the ones after it give null while the application object that holds the target
// does not exist, so callers test the result and not the owner.
EPlayerEntity* Player() { return AppWorld() ? AppWorld()->GetPlayer1() : nullptr; }
EBubbleControlHandler* Bubble() { return AppControls() ? AppControls()->m_pBubbleControlHandler : nullptr; }
EPsiBlastManager* Blasts() { return AppManagers() ? AppManagers()->m_pPsiBlastManager : nullptr; }
EPersistentHUD* HUD() { return AppManagers() ? AppManagers()->m_pPersistentHUD : nullptr; }
ESoundManager* Sound() { return AppManagers() ? AppManagers()->m_pSoundManager : nullptr; }
// Answers kCONTROL_NONE without controls, so a result equal to a real mode also proves that
// AppControls() is not null. Several callers use AppControls() unguarded on the strength of that.
CONTROL_HANDLER_TYPE CurrentType() { return AppControls() ? AppControls()->GetControlHandlerType() : kCONTROL_NONE; }

// The telekinesis mode the application keeps cached, and the one its table
// holds (the switches go to that one).
ETKControlHandler* CachedTK() { return AppControls() ? AppControls()->m_pTKControlHandler : nullptr; }
ETKControlHandler* TableTK() {
  // The table hands back the base class, so the type is compared before the downcast; a different
  // handler in that slot counts as no telekinesis handler.
  EControlHandler* p = AppControls() ? AppControls()->GetControlHandlerByType(kCONTROL_TELEKINESIS) : nullptr;
  return p && p->Type() == kCONTROL_TELEKINESIS ? static_cast<ETKControlHandler*>(p) : nullptr;
}
// Null both when there is no telekinesis handler and when the handler has no active claw; callers
// treat the two alike.
ETelekinesisEntity* ActiveClaw() {
  ETKControlHandler* p = CachedTK();
  return p ? p->GetActiveClaw() : nullptr;
}

void PlayCue(const char* szCue) {
  if (ESoundManager* p = Sound()) p->PlaySoundCue(p->GetSoundCue(szCue), 0, false);
}
void StopCue(const char* szCue) {
  if (ESoundManager* p = Sound()) p->StopSoundCue(p->GetSoundCue(szCue), 0, 0);
}

// A number from the player's script, or the fallback when it has none.
float PlayerValue(const char* szPath, float fDefault) {
  EPlayerEntity* pPlayer = Player();
  // The lookup writes into f, but a failed lookup returns fDefault and not f, so nothing it may
  // have left there leaks out.
  float f = fDefault;
  if (pPlayer && pPlayer->GetScriptObject() &&
      AppManagers()->GetScriptVM()->GetScriptTableValue(pPlayer->GetScriptObject(), szPath, f))
    return f;
  return fDefault;
}

// The strict readers differ in the last flag: this one passes false, while the optional readers
// below pass true and deal with a missing or nil argument before they read.
float Strict(lua_State* L, int i) { return Lua_ToNumberStrict(L, i, false); }
// An optional strict number: the fallback when absent or nil.
float Optional(lua_State* L, int i, float fDefault) {
  if (lua_gettop(L) < i || lua_isnil(L, i)) return fDefault;
  return Lua_ToNumberStrict(L, i, true);
}
bool Flag(lua_State* L, int i) { return Strict(L, i) != 0.0f; }
// The default may be true, as in SetClairvoyanceTarget, so leaving an argument out is not the same
// as passing 0.
bool OptionalFlag(lua_State* L, int i, bool bDefault) {
  if (lua_gettop(L) < i || lua_isnil(L, i)) return bDefault;
  return Lua_ToNumberStrict(L, i, true) != 0.0f;
}
// Takes three consecutive arguments starting at i. C++ does not fix the order in which the three
// reads happen, so traces for several bad components may come in any order.
EVec3 StrictVec(lua_State* L, int i) { return EVec3(Strict(L, i), Strict(L, i + 1), Strict(L, i + 2)); }
// Unlike StrictVec this uses plain lua_tonumber, which turns a value that is not a number into 0
// without a trace.
EVec3 PlainVec(lua_State* L, int i) {
  return EVec3((float)lua_tonumber(L, i), (float)lua_tonumber(L, i + 1), (float)lua_tonumber(L, i + 2));
}

// A truncated strict number, false (after the reader's trace and the nil
// trace) when the argument is nil.
bool NilChecked(lua_State* L, int i, int& iOut) {
  // The strict read comes first so that its own trace precedes the one below. An argument that is
  // absent is not nil to Lua, so callers check the argument count beforehand. On failure iOut
  // keeps the caller's value.
  const float f = Strict(L, i);
  if (lua_isnil(L, i)) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), i);
    return false;
  }
  iOut = Lua_TruncToInt(f);
  return true;
}

// Guards the cast to QUICKPICK in the mapping natives; valid buttons run from 0 to kQUICKPICK_NUM
// - 1.
bool ValidButton(int iButton) { return iButton >= 0 && iButton < kQUICKPICK_NUM; }

ETelekinesisEntity* ClawArg(lua_State* L, int i) {
  // The static_cast checks nothing itself; it relies on the class handed to the lookup to keep
  // other entities out.
  return static_cast<ETelekinesisEntity*>(Lua_LSOToEntity(L, LuaArg(i), false, ETelekinesisEntity::StaticClass()));
}

// Asks for the achievement once every power is allowed.
void CheckAllPowers(EBubbleControlHandler* pBubble) {
  const int n = pBubble->GetNumPowers();
  // Without this an empty power table would pass the loop and count as having every power.
  if (n <= 0) return;
  for (int i = 0; i < n; ++i)
    if (!pBubble->IsPowerAllowed(i)) return;
  AppLevel()->UnlockAchievement("ACH_ALL_POWERS");
}

// Gives the turning rate in degrees per second that brings the claw toward fDesired in one step of
// dt, capped at kMAX_SPIN_RATE. It divides by dt, so dt must be above zero; the caller sees to
// that. fDesired is changed in place, and the caller compares the changed value with the spin
// afterwards.
float ClawSpinRate(float fCurrent, float& fDesired, float dt) {
  // A negative wish means keep the present spin: the difference becomes 0 and so does the rate, as
  // long as the spin is within 360.
  if (fDesired < 0.0f) fDesired = fCurrent;
  while (fDesired > 360.0f) fDesired -= 360.0f;
  // The turn goes toward rising angles. From 350 to 10 the difference is -340, which becomes 20;
  // from 10 to 350 it is 340, not 20 the other way.
  float fDiff = fDesired - fCurrent;
  if (fDiff < 0.0f) fDiff += 360.0f;
  // With dt 0.1 the cap is 8 degrees a step. A difference of 20 gives a step of 8 and a rate of
  // 80; a difference of 5 is taken whole and gives a rate of 50.
  const float fStep = fDiff < kMAX_SPIN_RATE * dt ? fDiff : kMAX_SPIN_RATE * dt;
  return fStep / dt;
}

// Collects the entities a chain has already hit. nRead counts the table slots visited and nHit the
// entities found in them, so a table of three with one slot that yields no entity gives nRead 3
// and nHit 2. The caller needs both: nHit for the array, nRead for the links already spent.
ChainList ReadChainList(lua_State* L, int iTable) {
  ChainList list;
  // Anything but a table, including an absent argument, leaves the list as it was constructed.
  if (!lua_istable(L, iTable)) return list;
  int n = lua_getn(L, iTable);
  // The cap also bounds the writes to apHit, since each slot adds at most one entry.
  if (n > ChainList::kMAX_READ) n = ChainList::kMAX_READ;
  if (n < 0) n = 0;
  for (int i = 1; i <= n; ++i) {
    // Lua arrays start at 1. The element is pushed on top of the stack, read from there, and
    // popped at the end of each pass, so the stack does not grow with the table.
    lua_rawgeti(L, iTable, i);
    EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(lua_gettop(L)), true, true);
    if (pObject && pObject->GetEntity()) list.apHit[list.nHit++] = pObject->GetEntity();
    lua_pop(L, 1);
  }
  list.nRead = n;
  return list;
}

// Works out how many links a chain may still make, with a floor of 1: a count of 5 with 2 slots
// read leaves 3, and a count of 3 with 6 read still leaves 1.
int ChainLinksLeft(int iCount, int nRead) {
  // The subtraction is done in 64 bits because a very negative count from a script could overflow
  // an int. Casting back is fine, since nRead is not negative and the result cannot exceed iCount.
  const long long n = (long long)iCount - nRead;
  return n > 1 ? (int)n : 1;
}

}  // namespace psipowers

// ---------------------------------------------------------------------------
// Interrupting the powers.

void _InterruptZolPowers(bool bForce) {
  using namespace psipowers;
  // Stops the powers in use and gives control back to the player. Without bForce it spares two
  // finished states, full invisibility and an established ball ride; with bForce those end too.
  // The world test comes first because later steps use AppWorld() without asking again.
  if (!AppWorld()) return;
  EPlayerEntity* pPlayer = Player();
  EThoughtBubbleEntity* pBubble = pPlayer ? pPlayer->GetBubble() : nullptr;
  // Read before the handler switches and the script call, which may change it, and handed back in
  // the last statement.
  const bool bNotRunning = EControlHandler::ControlsNotRunning();

  if (EPsiBlastManager* pBlasts = Blasts()) pBlasts->StandDown();

  if (pPlayer) {
    const float fCur = pPlayer->GetCurInvisibility();
    // Catches a fade under way as well as one that is merely requested. A current value of 0.4, or
    // 0 with an ideal above 0, is cancelled; a current value of 1 survives unless bForce is set.
    if ((fCur > 0.0f || pPlayer->GetIdealInvisibility() > 0.0f) && (fCur < 1.0f || bForce)) {
      pPlayer->SetIdealInvisibility(0.0f);
      if (AppWorld()->m_pInvisibilityEntity) AppWorld()->m_pInvisibilityEntity->EndInvisibility();
    }
  }

  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  // Undoes the mode that is current now. The branches change the handler, but the switch tests the
  // type once, so no second branch runs.
  switch (CurrentType()) {
    case kCONTROL_TELEKINESIS: {
      AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr);
      // An ordinary interrupt leaves the claw in its present state and just takes the mode away; a
      // forced one also sets it idle.
      if (bForce)
        if (ETelekinesisEntity* pClaw = ActiveClaw()) pClaw->SetState(kTKSTATE_IDLE);
      break;
    }
    case kCONTROL_BUBBLE: {
      // Each part is guarded separately, so the handler still goes back to the player when the
      // bubble entity or the sound manager is absent.
      if (pBubble) {
        pBubble->StartDimming();
        pBubble->SetNewAction("Close", true);
      }
      if (Sound()) {
        StopCue("MenuBubbleHum");
        PlayCue("thought_balloon_pop");
      }
      if (EBubbleControlHandler* pHandler = Bubble()) pHandler->ResetCamera();
      AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr);
      break;
    }
    case kCONTROL_BALL: {
      if (pPhysics) {
        // There are three outcomes: a forced interrupt or one during mounting pops the ball and
        // clears both flags; a player neither mounting nor riding simply loses the ball handler; a
        // player already riding keeps it when not forced.
        if (bForce || pPhysics->GetStateFlag(PHYSICSSTATE_MOUNTINGBALL)) {
          pPhysics->UnsetStateFlag(PHYSICSSTATE_MOUNTINGBALL);
          pPhysics->UnsetStateFlag(PHYSICSSTATE_RIDINGBALL);
          if (EThoughtBubbleEntity* pBall = AppWorld()->GetThoughtBubble1())
            pBall->SetNewActionEx(kBAS_Ball_Pop, nullptr, true, nullptr);
          AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr);
        } else if (!pPhysics->GetStateFlag(PHYSICSSTATE_RIDINGBALL)) {
          pPhysics->UnsetStateFlag(PHYSICSSTATE_MOUNTINGBALL);
          AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr);
        }
        // Applies after any of the outcomes above. If gravity is still off it is turned on again
        // and control goes to the player, which also ends an unforced ride whose gravity was off.
        if (!pPhysics->GetFlag(PHYSICS_APPLYGRAVITY)) {
          pPhysics->SetFlag(PHYSICS_APPLYGRAVITY, true);
          AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr);
        }
      }
      break;
    }
    default: break;
  }

  // Floating is a physics flag and not a control handler, so it is tested outside the switch and
  // can be undone together with any mode. pPhysics came from pPlayer, so a non-null pPhysics means
  // the player exists too.
  if (pPhysics && pPhysics->GetStateFlag(PHYSICSSTATE_PSIFLOAT)) {
    pPhysics->UnsetStateFlag(PHYSICSSTATE_PSIFLOAT);
    pPlayer->SetNewActionEx(kAS_Fall, nullptr, true, nullptr);
    if (pBubble) {
      // The running animations of priority 0 are removed before the closing action starts, so they
      // do not play on over it.
      pBubble->removeAllSkelAnimsWithPriority(0, 0.1f);
      pBubble->SetNewAction("Close Psi Float", true);
      pBubble->StartDimming();
    }
    if (Sound()) {
      StopCue("MenuBubbleHum");
      PlayCue("thought_balloon_pop");
    }
    AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr);
  }

  // Last resort for a bubble that the steps above left in some other action: it is popped. The
  // actions listed are left to run their course.
  if (pBubble && !pBubble->InActions(kBAS_Roll, kBAS_Ball_Pop, kBAS_Ball_Pop_Linger, kBAS_Inactive, kBAS_Closing,
                                     kBAS_Close, kBAS_Double_Jump, kBAS_Bubble_Air_Melee, kBAS_Bubble_Melee_Fall,
                                     kBAS_Bubble_Melee_Land, kBAS_Mount_Air, 0))
    pBubble->SetNewActionEx(kBAS_Ball_Pop, nullptr, true, nullptr);

  {
    // The script call below may reach natives: mark the call as a wrapped
    // native does, unless one already is.
    ELuaNativeScope scope;
    if (pPlayer && pPlayer->GetScriptObject()) pPlayer->GetScriptObject()->CallMethodf("stopMelee", nullptr);
    if (AppWorld()->m_pFirestartingEntity) AppWorld()->m_pFirestartingEntity->Reset();
  }

  // Nothing between the read of bNotRunning and this line returns early. A new return in between
  // would have to restore the setting as well.
  EControlHandler::DontRunControls(bNotRunning);
}

// ---------------------------------------------------------------------------
// Power control.

LUA_NATIVE(InterruptPowers) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  // A call without an argument is the gentle form, which spares full invisibility and an
  // established ride.
  _InterruptZolPowers(psipowers::OptionalFlag(L, 1, false));
  return 0;
}

// Allows one power, or each power the handler counts when given kPSI_NUM. An index outside that
// range does nothing.
LUA_NATIVE(EnablePower) {
  const int n = lua_gettop(L);
  if (n < 1 || n > 2) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: EnablePower(power)");
    return 0;
  }
  int iPower = 0;
  if (!psipowers::NilChecked(L, 1, iPower)) return 0;
  const bool bTrainer = psipowers::OptionalFlag(L, 2, false);
  // kPSI_NUM itself is let through because it stands for all powers here, hence > and not >=.
  if (iPower < 0 || iPower > kPSI_NUM) return 0;
  EBubbleControlHandler* pBubble = psipowers::Bubble();
  if (!pBubble) return 0;
  if (iPower == kPSI_NUM) {
    // The second argument of the script is not used in this case; each power is allowed with
    // false.
    for (int i = 0; i < pBubble->GetNumPowers(); ++i) pBubble->AllowPower(i, false);
  } else {
    pBubble->AllowPower(iPower, bTrainer);
  }
  // Runs after either form, so the achievement is asked for again whenever a power is enabled
  // while the full set is allowed.
  psipowers::CheckAllPowers(pBubble);
  return 0;
}

LUA_NATIVE(DisablePower) {
  if (lua_gettop(L) != 1) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: DisablePower(power)");
    return 0;
  }
  int iPower = 0;
  if (!psipowers::NilChecked(L, 1, iPower)) return 0;
  // Accepts the same all-powers value as EnablePower. Denying needs no achievement check
  // afterwards.
  if (iPower < 0 || iPower > kPSI_NUM) return 0;
  EBubbleControlHandler* pBubble = psipowers::Bubble();
  if (!pBubble) return 0;
  if (iPower == kPSI_NUM) {
    for (int i = 0; i < pBubble->GetNumPowers(); ++i) pBubble->DenyPower(i);
  } else {
    pBubble->DenyPower(iPower);
  }
  return 0;
}

LUA_NATIVE(CoolDownPower) {
  if (lua_gettop(L) != 2) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: CoolDownPower(power)");
    return 0;
  }
  int iPower = 0;
  if (!psipowers::NilChecked(L, 1, iPower)) return 0;
  const bool bCooling = psipowers::Flag(L, 2);
  // Here kPSI_NUM is refused: cooling down works on one power at a time. The call below is static,
  // so it needs no bubble handler.
  if (iPower < 0 || iPower >= kPSI_NUM) return 0;
  EBubbleControlHandler::CoolDownPower(iPower, bCooling);
  return 0;
}

LUA_NATIVE(IsPowerEnabled) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  int iPower = 0;
  if (!psipowers::NilChecked(L, 1, iPower)) return 0;
  EBubbleControlHandler* pBubble = psipowers::Bubble();
  // An index out of range or a missing handler answers 0, whereas a nil argument returns nothing
  // at all. The range test stands first so that IsPowerAllowed is not asked about an invalid
  // index.
  const bool bAllowed = iPower >= 0 && iPower < kPSI_NUM && pBubble && pBubble->IsPowerAllowed(iPower);
  lua_pushnumber(L, bAllowed ? 1.0f : 0.0f);
  return 1;
}

// Answers 1 when the button was changed and 0 when the request was refused. The HUD is updated if
// there is one, but the mapping does not depend on it.
LUA_NATIVE(MapPowerToButton) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  int iPower = 0, iButton = 0;
  if (!psipowers::NilChecked(L, 1, iPower) || !psipowers::NilChecked(L, 2, iButton)) return 0;
  // Only the three buttons have slots.
  if (!psipowers::ValidButton(iButton)) {
    lua_pushnumber(L, 0.0f);
    return 1;
  }
  EPersistentHUD* pHUD = psipowers::HUD();
  // Clearing a button is handled ahead of the power checks, so it works without a bubble handler
  // and without any power being allowed.
  if (iPower == kPSI_NONE) {
    EBubbleControlHandler::SetQuickPickPower((QUICKPICK)iButton, kPSI_NONE);
    if (pHUD) pHUD->ResetButton(iButton);
    lua_pushnumber(L, 1.0f);
    return 1;
  }
  EBubbleControlHandler* pBubble = psipowers::Bubble();
  // A power that is disabled for now may still be put on a button; one that is neither allowed nor
  // disabled is refused.
  if (iPower >= 0 && iPower < kPSI_NUM && pBubble && (pBubble->IsPowerAllowed(iPower) || pBubble->IsPowerDisabled(iPower))) {
    EBubbleControlHandler::SetQuickPickPower((QUICKPICK)iButton, iPower);
    if (pHUD) pHUD->SetQuickPowerButton(iButton);
    lua_pushnumber(L, 1.0f);
    return 1;
  }
  lua_pushnumber(L, 0.0f);
  return 1;
}

LUA_NATIVE(GetMappedPower) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  int iButton = 0;
  if (!psipowers::NilChecked(L, 1, iButton)) return 0;
  // A button without a slot reads as kPSI_NONE, the same answer as a button whose mapping was
  // cleared.
  lua_pushint(L, psipowers::ValidButton(iButton) ? EBubbleControlHandler::GetQuickPickPower((QUICKPICK)iButton)
                                                 : (int)kPSI_NONE);
  return 1;
}

// ---------------------------------------------------------------------------
// Psi blast and levitation.

LUA_NATIVE(LaunchPsiBlast) {
  if (!_lh_checkArgs(L, 8, 10)) return 0;
  using namespace psipowers;
  // The arguments are laid out as source, target in 2 to 4, angles in 5 to 7, then a number, a
  // flag and the range.
  EEntity* pSource = Lua_LSOToEntity(L, LuaArg(1), true);
  const EVec3 vTarget = StrictVec(L, 2);
  const EVec3 vAngles = StrictVec(L, 5);
  const float fEighth = Strict(L, 8);
  const bool bNinth = OptionalFlag(L, 9, false);
  float fRange = Optional(L, 10, 0.0f);
  // An absent, nil, zero or negative range takes PsiBlastRange from the player's script, or 3000
  // if that is missing; a range of 500 is kept. The negated test also catches a value that is not
  // a number.
  if (!(fRange > kTINY)) fRange = PlayerValue("PsiBlastRange", kLAUNCH_RANGE);
  EPsiBlastManager* pBlasts = Blasts();
  // Without a manager the script receives -1 in place of the launch result.
  lua_pushint(L, pBlasts ? pBlasts->Launch(vTarget, &vAngles, pSource, fEighth, bNinth, fRange) : -1);
  return 1;
}

LUA_NATIVE(ActivateLevitation) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  // Leaving the argument out passes -1 on to Power_Levitation.
  const int iMount = Lua_TruncToInt(psipowers::Optional(L, 1, -1.0f));
  if (EBubbleControlHandler* pBubble = psipowers::Bubble()) pBubble->Power_Levitation(iMount);
  return 0;
}

LUA_NATIVE(GetPlayerPsiBlastCharge) {
  if (lua_gettop(L) != 0) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: GetPlayerPsiBlastCharge()");
    return 0;
  }
  EPsiBlastManager* pBlasts = psipowers::Blasts();
  lua_pushnumber(L, pBlasts ? pBlasts->GetCurrentCharge(-1) : 0.0f);
  return 1;
}

LUA_NATIVE(GetPsiBlastCharge) {
  if (lua_gettop(L) != 1) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: GetPsiBlastCharge(lua_obj)");
    return 0;
  }
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, true);
  EMeshEntity* pMesh = pObject ? pObject->GetMeshEntity() : nullptr;
  // The class test makes the downcast below valid. Any other entity, or an object without a mesh
  // entity, gets a console line and no return value.
  if (!pMesh || !pMesh->IsA(EPsiBlastEntity::StaticClass())) {
    ScriptConsoleLine("GetPsiBlastCharge: Entity is not a psi blast");
    return 0;
  }
  lua_pushnumber(L, static_cast<EPsiBlastEntity*>(pMesh)->GetCurrentCharge());
  return 1;
}

LUA_NATIVE(DetonatePsiBlast) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), true);
  // The explosion point comes from the script and is not taken from the entity in argument 1, so
  // the two may lie apart.
  const EVec3 vPosition = psipowers::StrictVec(L, 2);
  if (EPsiBlastManager* pBlasts = psipowers::Blasts()) pBlasts->Explode(vPosition, pEntity);
  return 0;
}

// Has two forms. With a psi blast first it chains that blast onward, given a table of those
// already hit and an optional count; with anything else, or nothing, it fires through the bubble
// handler.
LUA_NATIVE(FirePsiBlast) {
  if (!_lh_checkArgs(L, 0, 3)) return 0;
  using namespace psipowers;
  const int n = lua_gettop(L);
  // A nil first argument is not looked up at all and leads to the second form.
  EEntity* pBlast = n >= 1 && !lua_isnil(L, 1) ? Lua_LSOToEntity(L, LuaArg(1), true) : nullptr;
  if (pBlast && pBlast->IsA(EPsiBlastEntity::StaticClass())) {
    // The count covers links already made. By default it is 3, so a table of two hits leaves one
    // more link, and a count of 5 with one hit leaves four.
    const int iCount = n == 3 ? Lua_TruncToInt(Strict(L, 3)) : 3;
    ChainList list = ReadChainList(L, 2);
    // Reads the same script value as LaunchPsiBlast but falls back to 2000 here.
    const float fRange = PlayerValue("PsiBlastRange", kCHAIN_RANGE);
    if (EPsiBlastManager* pBlasts = Blasts())
      pBlasts->Chain(static_cast<EPsiBlastEntity*>(pBlast), fRange, list.apHit, list.nHit, ChainList::kMAX_READ + 1,
                     ChainLinksLeft(iCount, list.nRead));
    return 0;
  }
  if (EBubbleControlHandler* pBubble = Bubble()) pBubble->FirePsiBlast();
  return 0;
}

LUA_NATIVE(SetPsiBlastColor) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  const int iBlast = Lua_TruncToInt(psipowers::Strict(L, 1));
  // The colour starts at argument 2 and fills the remaining four.
  const EVec4 vColor = Lua_ToColor(L, 2, false);
  if (EPsiBlastManager* pBlasts = psipowers::Blasts()) pBlasts->SetPsiBlastColor(iBlast, vColor);
  return 0;
}

LUA_NATIVE(SetPsiBlastTexture) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const int iBlast = Lua_TruncToInt(psipowers::Strict(L, 1));
  EGameTexture* pTexture = FindTexture(L, 2);
  // An unknown texture is passed on as id 0, so the call still reaches the manager and replaces
  // the earlier texture.
  if (EPsiBlastManager* pBlasts = psipowers::Blasts()) pBlasts->SetPsiBlastTexture(iBlast, pTexture ? pTexture->m_id : 0);
  return 0;
}

LUA_NATIVE(SetPsiBlastAmmo) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iAmmo = Lua_TruncToInt(psipowers::Strict(L, 1));
  // The truncated value is handed over as it is, negative ones included; no limit is applied at
  // this level. The same holds for AdjustPsiBlastAmmo, which passes a change in place of a total.
  if (EPsiBlastManager* pBlasts = psipowers::Blasts()) pBlasts->SetAmmo(iAmmo);
  return 0;
}

LUA_NATIVE(AdjustPsiBlastAmmo) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iChange = Lua_TruncToInt(psipowers::Strict(L, 1));
  if (EPsiBlastManager* pBlasts = psipowers::Blasts()) pBlasts->AdjustAmmo(iChange);
  return 0;
}

LUA_NATIVE(GetPsiBlastAmmo) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EPsiBlastManager* pBlasts = psipowers::Blasts();
  lua_pushint(L, pBlasts ? pBlasts->GetAmmo() : 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Pyrokinesis.

LUA_NATIVE(FirestartingPunchBalloon) {
  // The entity hangs on the world, so both are tested. The natives for this power split in two:
  // some act on this entity, others report to the bubble handler.
  if (AppWorld() && AppWorld()->m_pFirestartingEntity) AppWorld()->m_pFirestartingEntity->PunchBalloon();
  return 0;
}

LUA_NATIVE(FirestartingSlamGround) {
  if (AppWorld() && AppWorld()->m_pFirestartingEntity) AppWorld()->m_pFirestartingEntity->SlamGround();
  return 0;
}

LUA_NATIVE(FirestartingIgnited) {
  if (EBubbleControlHandler* pBubble = psipowers::Bubble()) pBubble->FirestartingIgnited();
  return 0;
}

LUA_NATIVE(FirestartingDetonated) {
  if (EBubbleControlHandler* pBubble = psipowers::Bubble()) pBubble->FirestartingDetonated();
  return 0;
}

LUA_NATIVE(StartFireBlast) {
  if (lua_gettop(L) != 3) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: StartFireBlast(x,y,z)");
    return 0;
  }
  // Components that are not numbers become 0 without a trace, because this uses the plain reader.
  const EVec3 vPosition = psipowers::PlainVec(L, 1);
  if (AppWorld() && AppWorld()->m_pFirestartingEntity) AppWorld()->m_pFirestartingEntity->StartAFire(vPosition, true);
  return 0;
}

// ---------------------------------------------------------------------------
// The player's claw.

LUA_NATIVE(TelekinesisPunchBalloon) {
  // This and the next two natives act on the player's active claw and do nothing when there is
  // none. They take no arguments and do not complain about extra ones.
  if (ETelekinesisEntity* pClaw = psipowers::ActiveClaw()) pClaw->PunchBalloon();
  return 0;
}

LUA_NATIVE(TelekinesisOpenClaw) {
  if (ETelekinesisEntity* pClaw = psipowers::ActiveClaw()) pClaw->OpenClaw();
  return 0;
}

LUA_NATIVE(TelekinesisHideBubble) {
  if (ETelekinesisEntity* pClaw = psipowers::ActiveClaw()) pClaw->HideBubble();
  return 0;
}

// With fewer than three arguments the claw goes back to the player as its source, so one or two
// numbers are ignored. With three it reaches from that point: the mode is switched to telekinesis,
// the former mode is queued to follow, and the balloon is punched.
LUA_NATIVE(SetTKSource) {
  using namespace psipowers;
  const int n = lua_gettop(L);
  if (n > 3) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: SetTKSource([x,y,z])");
    return 0;
  }
  if (n < 3) {
    if (ETelekinesisEntity* pClaw = ActiveClaw()) pClaw->SetPlayerSource();
    return 0;
  }
  const EVec3 vSource = PlainVec(L, 1);
  if (ETelekinesisEntity* pClaw = ActiveClaw()) pClaw->SetSourcePos(vSource);
  if (!AppControls()) return 0;
  // Has to be read before the switch, after which CurrentType() would report the new mode.
  const CONTROL_HANDLER_TYPE eRemembered = CurrentType();
  AppControls()->SetControlHandler(kCONTROL_TELEKINESIS, nullptr);
  // The type is asked again because the switch may not have taken place; the player's facing is
  // left alone in that case.
  if (CurrentType() == kCONTROL_TELEKINESIS)
    if (ETKControlHandler* pTK = CachedTK()) pTK->SetPlayerFace(false);
  if (EControlHandler* pCurrent = AppControls()->GetControlHandler()) pCurrent->SetNextControlType(eRemembered);
  // The claw is looked up afresh, since the change of mode may have changed which one is active.
  if (ETelekinesisEntity* pClaw = ActiveClaw()) pClaw->PunchBalloon();
  return 0;
}

LUA_NATIVE(RemoveTKTarget) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  if (ETelekinesisEntity* pClaw = psipowers::ActiveClaw()) pClaw->TargetRemoved(pEntity, true);
  return 0;
}

// ---------------------------------------------------------------------------
// Invisibility.

LUA_NATIVE(InvisibilityHopThroughLasso) {
  if (AppWorld() && AppWorld()->m_pInvisibilityEntity) AppWorld()->m_pInvisibilityEntity->HopThroughLasso();
  return 0;
}

LUA_NATIVE(SetEntityInvisibility) {
  const int n = lua_gettop(L);
  if (n < 2 || n > 3) {
    g_ErrorManager.TraceMessagef(TT_None,
                                 "ScriptVM: Usage: SetEntityInvisibility(lua_obj,target_invisibility[,duration])");
    return 0;
  }
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  EMeshEntity* pMesh = pObject ? pObject->GetMeshEntity() : nullptr;
  if (!pMesh) return 0;
  const float fTarget = (float)lua_tonumber(L, 2);
  const float fDuration = n >= 3 ? (float)lua_tonumber(L, 3) : -1.0f;
  // The entity is registered whatever the duration, with -1 standing for none given. The ideal
  // value is set afterwards, and it is set even when there is no invisibility entity to register
  // with.
  if (AppWorld() && AppWorld()->m_pInvisibilityEntity) AppWorld()->m_pInvisibilityEntity->AddEntity(pMesh, fDuration);
  pMesh->SetIdealInvisibility(fTarget);
  return 0;
}

LUA_NATIVE(SetPlayerInvisibility) {
  const int n = lua_gettop(L);
  if (n < 1 || n > 2) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: Usage: SetPlayerInvisibility(target_invisibility[,duration])");
    return 0;
  }
  const float fTarget = (float)lua_tonumber(L, 1);
  const float fDuration = n >= 2 ? (float)lua_tonumber(L, 2) : -1.0f;
  EPlayerEntity* pPlayer = psipowers::Player();
  if (!pPlayer) return 0;
  // The player is registered just for a positive duration; zero, negative or absent durations
  // change the ideal value alone. This differs from SetEntityInvisibility, which registers in each
  // case.
  if (fDuration > 0.0f && AppWorld()->m_pInvisibilityEntity)
    AppWorld()->m_pInvisibilityEntity->AddEntity(pPlayer, fDuration);
  pPlayer->SetIdealInvisibility(fTarget);
  return 0;
}

LUA_NATIVE(GetPlayerInvisibility) {
  EPlayerEntity* pPlayer = psipowers::Player();
  lua_pushnumber(L, pPlayer ? pPlayer->GetCurInvisibility() : 0.0f);
  return 1;
}

LUA_NATIVE(GetEntityInvisibility) {
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  EMeshEntity* pMesh = pObject ? pObject->GetMeshEntity() : nullptr;
  // An object without a mesh entity returns nothing here, while the player's version answers 0
  // when there is no player.
  if (!pMesh) return 0;
  lua_pushnumber(L, pMesh->GetCurInvisibility());
  return 1;
}

LUA_NATIVE(GetRuziInvisibility) {
  EPlayerEntity* pPlayer = psipowers::Player();
  lua_pushnumber(L, pPlayer ? pPlayer->GetCurInvisibility() : 0.0f);
  return 1;
}

// ---------------------------------------------------------------------------
// The thought bubble.

LUA_NATIVE(GetThoughtBubbleState) {
  EMeshEntity* pBubble = AppWorld() ? AppWorld()->GetThoughtBubble() : nullptr;
  EPhysics* pPhysics = pBubble ? pBubble->GetPhysics() : nullptr;
  // The state is read from collision: 1 while the bubble's physics is a collidee, 0 otherwise or
  // when there is no bubble.
  lua_pushint(L, pPhysics && pPhysics->GetFlag(PHYSICS_COLLIDEE) ? 1 : 0);
  return 1;
}

LUA_NATIVE(OpenThoughtBubble) {
  EControlHandler* pCurrent = AppControls() ? AppControls()->GetControlHandler() : nullptr;
  EBubbleControlHandler* pBubble = psipowers::Bubble();
  // The current handler decides whether the bubble may open, and its answer is what the script
  // gets. The bubble handler merely supplies the mode.
  const bool bOpened = pCurrent && pBubble && pCurrent->OpenThoughtBubble(pBubble->GetBubbleMode(), false);
  lua_pushint(L, bOpened ? 1 : 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Clairvoyance.

LUA_NATIVE(SetClairvoyanceTarget) {
  if (!_lh_checkArgs(L, 0, 3)) return 0;
  using namespace psipowers;
  EEntity* pEntity = lua_gettop(L) >= 1 ? Lua_LSOToEntity(L, LuaArg(1), true) : nullptr;
  const bool bZoom = OptionalFlag(L, 2, true);
  const bool bView = OptionalFlag(L, 3, true);
  if (!AppRenderState()) return 0;
  // No entity, or one that is not a mesh entity, clears the target, so a call without arguments is
  // the way to end the view.
  if (pEntity && pEntity->IsMeshEntity()) {
    AppRenderState()->SetClairvoyanceTarget(static_cast<EMeshEntity*>(pEntity), bView);
    // Zooming needs the bubble mode to be current; otherwise the target is set and nothing else
    // happens. That test also guarantees AppControls() for the line that marks the bubble as
    // closed.
    if (bZoom && CurrentType() == kCONTROL_BUBBLE) {
      AppRenderState()->m_bClairvoyanceActive = true;
      AppControls()->m_bThoughtBubbleOpen = false;
      if (EBubbleControlHandler* pBubble = Bubble()) pBubble->ZoomCamera();
    }
  } else {
    AppRenderState()->SetClairvoyanceTarget(nullptr, bView);
  }
  return 0;
}

LUA_NATIVE(SetClairvoyanceFilter) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  int iFilter = 0;
  if (!psipowers::NilChecked(L, 1, iFilter)) return 0;
  // Stored without a range check, so the script is responsible for passing a filter the renderer
  // knows.
  if (AppRenderState()) AppRenderState()->m_eClairvoyanceFilter = iFilter;
  return 0;
}

LUA_NATIVE(SetClairvoyanceMask) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EGameTexture* pTexture = FindTexture(L, 1);
  if (AppRenderState()) AppRenderState()->m_idClairvoyanceMask = pTexture ? pTexture->m_id : 0;
  return 0;
}

LUA_NATIVE(SetClairvoyanceNightvision) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = psipowers::Flag(L, 1);
  // Writes the same field as SetClairvoyanceFilter, so the later of the two calls wins and
  // switching this off also drops any other filter.
  if (AppRenderState()) AppRenderState()->m_eClairvoyanceFilter = bOn ? 1 : 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Script claws.

LUA_NATIVE(CreateTKClaw) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const EVec3 vSource = psipowers::StrictVec(L, 2);
  // The claw goes into the domain of the calling script's mesh entity. A caller without one falls
  // back to the domain named Level under the default scene root.
  EMeshEntity* pCaller = L->scriptObject ? L->scriptObject->GetMeshEntity() : nullptr;
  EDomain* pDomain = pCaller ? pCaller->GetOwnerDomain() : nullptr;
  if (!pDomain && AppManagers()) {
    ESceneManager* pScenes = AppManagers()->GetSceneManager();
    EDomain* pRoot = pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr;
    pDomain = pRoot ? pRoot->FindDomain("Level") : nullptr;
  }
  // A missing domain or name gives no claw, which sends the call into the error path below along
  // with a failed creation.
  ETelekinesisEntity* pClaw = pDomain && szName ? ETelekinesisEntity::Create(pDomain, szName) : nullptr;
  // A claw may have taken its script while it was set up.
  if (!pClaw || (!pClaw->GetScriptObject() && !pClaw->AttachScript("TKClaw", szName, nullptr, false, false, true))) {
    // A claw that exists but could not get its script is taken down here, so the script sees
    // either a complete claw or nil.
    if (pClaw) {
      pClaw->InternalDelayedDelete();
      delete pClaw;
    }
    lua_pushnil(L);
    ScriptConsoleLine("ScriptVM: CreateTKClaw error: could not create entity");
    return 1;
  }
  // Lua returns the topmost value, so the calls after this push must leave the stack as they find
  // it.
  Lua_PushLSO(L, pClaw->GetScriptObject());
  if (EPhysics* pPhysics = pClaw->GetPhysics()) {
    // Both directions are switched off: the claw neither runs into things nor is run into.
    pPhysics->SetFlag(PHYSICS_COLLIDER, false);
    pPhysics->SetFlag(PHYSICS_COLLIDEE, false);
  }
  // The source is in place before the state changes, so the reach does not begin from an earlier
  // position.
  pClaw->SetSourcePos(vSource);
  pClaw->SetState(kTKSTATE_REACH);
  return 1;
}

LUA_NATIVE(CloseTKClaw) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ETelekinesisEntity* pClaw = psipowers::ClawArg(L, 1);
  // Closing is accepted just while the claw roams. In any other state the call does nothing and
  // plays no sound.
  if (!pClaw || pClaw->GetState() != kTKSTATE_ROAM) return 0;
  psipowers::PlayCue("TK_Grab");
  pClaw->SetState(kTKSTATE_GRAB);
  return 0;
}

LUA_NATIVE(OpenTKClaw) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ETelekinesisEntity* pClaw = psipowers::ClawArg(L, 1);
  // The counterpart of CloseTKClaw: it needs a claw that holds something, returns it to roaming
  // and then drops its target, leaving it ready to close again.
  if (!pClaw || pClaw->GetState() != kTKSTATE_HOLD) return 0;
  psipowers::PlayCue("TK_Throw");
  pClaw->SetState(kTKSTATE_ROAM);
  pClaw->SetTargetEntity(nullptr);
  return 0;
}

LUA_NATIVE(SetTKClawTarget) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pTarget = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pTarget) return 0;
  if (ETelekinesisEntity* pClaw = psipowers::ActiveClaw()) {
    // The old target is released before the new one is set; otherwise the release would apply to
    // the new target. This acts on the player's active claw, not on one passed in.
    pClaw->ReleaseTarget(false);
    pClaw->SetTargetEntity(pTarget);
  }
  return 0;
}

LUA_NATIVE(GetTKClawTarget) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ETelekinesisEntity* pClaw = psipowers::ActiveClaw();
  // One value is pushed in any case, also when there is no claw or it has no target.
  Lua_PushEntity(L, pClaw ? pClaw->GetTargetEntity() : nullptr, false);
  return 1;
}

LUA_NATIVE(SetTKClawSnapType) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETelekinesisEntity* pClaw = psipowers::ClawArg(L, 1);
  const char* szType = Lua_ToStringStrict(L, 2, false);
  if (pClaw) pClaw->SetSnapEntityType(szType);
  return 0;
}

LUA_NATIVE(MoveTKClawTowardPosition) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  using namespace psipowers;
  ETelekinesisEntity* pClaw = ClawArg(L, 1);
  if (!pClaw) return 0;
  EVec3 vPoint = StrictVec(L, 2);
  // Without a fifth argument the claw turns toward spin 0. To leave the spin as it is, a script
  // passes a negative number.
  float fDesired = lua_gettop(L) >= 5 ? Strict(L, 5) : 0.0f;
  // A paused world has no step to turn or move by.
  const float dt = AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f;
  // Also keeps ClawSpinRate from dividing by zero. The script gets 0, the same as for a move still
  // under way.
  if (!(dt > 0.0f)) {
    lua_pushnumber(L, 0.0f);
    return 1;
  }
  // fDesired comes back rewritten, with a negative wish replaced by the present spin and large
  // angles reduced; the test for having settled relies on that.
  const float fRate = ClawSpinRate(pClaw->GetSpin(), fDesired, dt);
  int iResult = 0;
  // The result is 0 while MoveToward returns false, 1 once it returns true but the claw still
  // turns or sways, and 2 when both have come to rest.
  if (pClaw->MoveToward(vPoint, fRate)) {
    const EVec3& vSway = pClaw->GetSway();
    // The sway is compared by its square, so its length has to be below about 0.0032, while the
    // spin has to match within 0.00001 degrees.
    const bool bSettled = fabsf(fDesired - pClaw->GetSpin()) < kTINY && vSway.Dot(vSway) < kTINY;
    iResult = bSettled ? 2 : 1;
  }
  lua_pushnumber(L, (float)iResult);
  return 1;
}

LUA_NATIVE(EnableTKClawRendering) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETelekinesisEntity* pClaw = psipowers::ClawArg(L, 1);
  const bool bOn = psipowers::Flag(L, 2);
  if (pClaw) pClaw->EnableRender(bOn);
  return 0;
}

LUA_NATIVE(GetTKClawApparentDestination) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ETelekinesisEntity* pClaw = psipowers::ActiveClaw();
  // Returns no values without a claw and three numbers with one, so scripts can test the first
  // result for nil.
  if (!pClaw) return 0;
  Lua_PushVector(L, pClaw->GetApparentDestination());
  return 3;
}

// ---------------------------------------------------------------------------
// Switches.

LUA_NATIVE(SetThoughtBubbleSource) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EMeshEntity* pSource = Lua_LSOToMeshEntity(L, LuaArg(1), true);
  const bool bOpen = psipowers::OptionalFlag(L, 2, false);
  // Both users of the source are updated before the bubble may open, so it opens with the new
  // source. A bubble mode that is already current is not entered again.
  if (EBubbleControlHandler* pBubble = psipowers::Bubble()) pBubble->SetSourceEntity(pSource);
  if (EPsiBlastManager* pBlasts = psipowers::Blasts()) pBlasts->SetSourceEntity(pSource);
  if (bOpen && AppControls() && psipowers::CurrentType() != kCONTROL_BUBBLE)
    AppControls()->SetControlHandler(kCONTROL_BUBBLE, nullptr);
  return 0;
}

LUA_NATIVE(Levitation_InhibitJump) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fSeconds = psipowers::Strict(L, 1);
  EControlHandler* p = AppControls() ? AppControls()->GetControlHandlerByType(kCONTROL_BALL) : nullptr;
  // Found in the table and checked by type, in the same way as TableTK, so it also works while
  // another handler is current.
  if (p && p->Type() == kCONTROL_BALL) static_cast<EBallControlHandler*>(p)->InhibitJump(fSeconds);
  return 0;
}

LUA_NATIVE(SetPlayerConfused) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bConfused = psipowers::Flag(L, 1);
  if (EBubbleControlHandler* pBubble = psipowers::Bubble()) pBubble->SetConfused(bConfused);
  return 0;
}

LUA_NATIVE(SetTKOldWay) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = psipowers::Flag(L, 1);
  // Shares its flag with tkold and tknew, which are forms of this switch that take no argument.
  if (ETKControlHandler* pTK = psipowers::TableTK()) pTK->SetOldWay(bOn);
  return 0;
}

LUA_NATIVE(tkold) {
  if (ETKControlHandler* pTK = psipowers::TableTK()) pTK->SetOldWay(true);
  return 0;
}

LUA_NATIVE(tknew) {
  if (ETKControlHandler* pTK = psipowers::TableTK()) pTK->SetOldWay(false);
  return 0;
}

LUA_NATIVE(SetTKRequireHeldButton) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = psipowers::Flag(L, 1);
  if (ETKControlHandler* pTK = psipowers::TableTK()) pTK->SetRequireHeldButton(bOn);
  return 0;
}

LUA_NATIVE(SetTKRequireTarget) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = psipowers::Flag(L, 1);
  if (ETKControlHandler* pTK = psipowers::TableTK()) pTK->SetRequireTarget(bOn);
  return 0;
}

LUA_NATIVE(tkcarry) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // A static member, so the setting is stored even while no telekinesis handler exists.
  ETKControlHandler::sm_bCarry = psipowers::Flag(L, 1);
  return 0;
}

LUA_NATIVE(newpb) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = psipowers::Flag(L, 1);
  // The manager's mode and the two marksmanship settings move together. The latter are static and
  // change even without a manager.
  if (EPsiBlastManager* pBlasts = psipowers::Blasts()) pBlasts->SetNewWay(bOn);
  EBubbleControlHandler::SetNeedsTarget(kPSI_MARKSMANSHIP, bOn);
  EBubbleControlHandler::SetQuickNeedsBubble(kPSI_MARKSMANSHIP, bOn);
  return 0;
}

// ---------------------------------------------------------------------------
// Bubble and line tuning.

LUA_NATIVE(BubbleSelectOnRelease) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = psipowers::Flag(L, 1);
  if (EBubbleControlHandler* pBubble = psipowers::Bubble()) pBubble->SetSelectOnRelease(bOn);
  return 0;
}

LUA_NATIVE(BubbleUseLeftStick) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = psipowers::Flag(L, 1);
  if (EBubbleControlHandler* pBubble = psipowers::Bubble()) pBubble->SetUseLeftStick(bOn);
  return 0;
}

LUA_NATIVE(LP) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  sg_bUseParticlesForLines = psipowers::Flag(L, 1);
  return 0;
}

LUA_NATIVE(LAmoeba) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  g_bAmoebaCloud = psipowers::Flag(L, 1);
  return 0;
}

LUA_NATIVE(LR) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // Stored as truncated, with no lower or upper limit applied here.
  sg_iLineResolution = Lua_TruncToInt(psipowers::Strict(L, 1));
  return 0;
}

LUA_NATIVE(IS) {
  if (!_lh_checkArgs(L, 1, 4)) return 0;
  using namespace psipowers;
  const float fScale = Strict(L, 1);
  // Missing values become -1. IS(2, 3, 4, 5) calls SetSpindleScale(2, 5, 3, 4), and IS(2) calls
  // SetSpindleScale(2, -1, -1, -1).
  const float f2 = Optional(L, 2, -1.0f), f3 = Optional(L, 3, -1.0f), f4 = Optional(L, 4, -1.0f);
  // The scripts give the factor last; the handler takes it second.
  if (EBubbleControlHandler* pBubble = Bubble()) pBubble->SetSpindleScale(fScale, f4, f2, f3);
  return 0;
}

LUA_NATIVE(LF) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  // The three values are plain globals, so they are stored whether or not any line exists at the
  // moment. LA does the same for the amplitudes.
  fX1Frequency = psipowers::Strict(L, 1);
  fX2Frequency = psipowers::Strict(L, 2);
  fX3Frequency = psipowers::Strict(L, 3);
  return 0;
}

LUA_NATIVE(LA) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  fX1Amplitude = psipowers::Strict(L, 1);
  fX2Amplitude = psipowers::Strict(L, 2);
  fX3Amplitude = psipowers::Strict(L, 3);
  return 0;
}

LUA_NATIVE(FMI) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fSeconds = psipowers::Strict(L, 1);
  if (EBubbleControlHandler* pBubble = psipowers::Bubble()) pBubble->SetFullMountInterval(fSeconds);
  return 0;
}

LUA_NATIVE(HLP) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  // Both arguments are converted before either global is written, so the pair changes together.
  const int iRest = Lua_TruncToInt(psipowers::Strict(L, 1));
  const int iMorph = Lua_TruncToInt(psipowers::Strict(L, 2));
  g_iLineRestTime = iRest;
  g_iLineMorphTime = iMorph;
  return 0;
}

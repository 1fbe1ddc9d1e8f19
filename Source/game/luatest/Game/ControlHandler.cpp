/*
 * Runs the frame that the control modes share and hands the result to the mode's own
 * HandleControls_Internal and PostHandleControls_Internal. HandleControls stamps new presses with
 * the simulated time, leaves early if the controls are stopped, edits the input record in place
 * for confusion, Cancel and a held trigger, then passes on either that record or a frozen one. The
 * stop and pause flags, the press times and the frozen record are static, so one handler's change
 * is seen by all others. Activate must come before the frame calls, which assert it. The stick
 * functions work in a chain: raw values become a camera-space direction with a magnitude, which is
 * then turned into the world.
 */
#include "Game/ControlHandler.h"

#include <cstdarg>
#include <cstring>
#include <strings.h>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/Camera.h"
#include "Game/ControlActions.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Quaternion.h"
#include "TWMath/Random.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/BlendAnimController.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"

int EControlHandler::sm_bControlsNotRunning = 0;
int EControlHandler::sm_bControlsPaused = 0;
float EControlHandler::m_dwControlResumeTick = 0.0f;
float EControlHandler::sm_dwEnglishResumeTick = 0.0f;
float EControlHandler::m_dwMeleePressTime = 0.0f;
bool EControlHandler::sm_bFilterLeftTrigger = false;
bool EControlHandler::sm_bCanActivate = false;
EEntity* EControlHandler::m_pPsiBlastTarget = nullptr;
// Ten seconds before time zero, so at a clock of 0 a query with a 0.25 second window sees an age
// of 10 and answers false.
float EControlHandler::sm_fBufferedPressTime[12] = {-10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f,
                                                    -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f};
float EControlHandler::sm_fBufferedPOVPressTime[2] = {-10.0f, -10.0f};
const char* const EControlHandler::kBlinkAnim = "anims/divuroz/generalfacial/blink.pba";

namespace ControlHandlerDetail {

// The stick reaches full magnitude this fraction before its edge (more on
// the diagonals).
const float kStickDeadEdge = 0.12f;
// A paused record's movement stick waits for the live one with this mark.
const int32_t kStickUnset = 0x7fff;

Input s_FrozenInput;

using ControlActions::SimTime;

}  // namespace ControlHandlerDetail

Input& EControlHandler::GetFrozenInput() { return ControlHandlerDetail::s_FrozenInput; }

EControlHandler::EControlHandler(GameApp* pGameApp)
    : m_eType(kCONTROL_NONE),
      m_pszName(nullptr),
      m_pGameApp(pGameApp),
      m_bActivated(false),
      m_bRunWhenTimeStopped(false),
      m_eHandsState(0),
      m_iLastAction(-1),
      m_iLedgeCandidateFrame(0),
      m_eReturnType(kCONTROL_NONE),
      m_bInputTransformLocked(false),
      m_bLockZeroesInput(false),
      m_vLockedInputDir(0.0f, 0.0f, 0.0f),
      m_fBlinkTimer(0.0f),
      m_fBlinkMin(0.25f),
      m_fBlinkMax(3.0f),
      m_fBlinkChance(0.5f),
      m_fActivateTime(0.0f) {
  m_szLastAction[0] = '\0';
  // Qualified because a virtual call in a constructor cannot reach a derived override; derived
  // level defaults need their own call later.
  EControlHandler::LevelInit();
}

EControlHandler::~EControlHandler() {}

void EControlHandler::CleanupReferences() {
  // The target is shared by all handlers and is dereferenced here, so this has to run while a dead
  // entity's memory is still valid.
  if (m_pPsiBlastTarget && m_pPsiBlastTarget->IsDead()) m_pPsiBlastTarget = nullptr;
}

void EControlHandler::LevelInit() {
  m_eHandsState = 0;
  m_fBlinkTimer = 0.0f;
  m_fBlinkMin = 0.25f;
  m_fBlinkMax = 3.0f;
  m_fBlinkChance = 0.5f;
  m_bActivated = false;
  m_fActivateTime = 0.0f;
  m_iLastAction = -1;
}

bool EControlHandler::Activate(void*) {
  // The UI handler leaves the stop and pause flags alone, so opening it does not end a pause.
  // Activating any other handler clears both.
  if (!m_pGameApp || m_pGameApp->GetUIControlHandler() != this) {
    sm_bControlsNotRunning = 0;
    sm_bControlsPaused = 0;
  }
  // The first blink check comes just over two seconds after activation, whatever interval was left
  // from before.
  m_fBlinkTimer = 2.0f;
  m_bActivated = true;
  // Zero stands for "no ledge candidate" in TryAttachLedge, so a ledge kept from an earlier
  // activation cannot be grabbed.
  m_iLedgeCandidateFrame = 0;
  m_mLedgeCandidate.LoadIdentity();
  m_bInWater = false;
  m_fActivateTime = m_pGameApp ? (float)m_pGameApp->GetSimElapsedTime() : 0.0f;
  // A lock from an earlier activation would hold an outdated camera matrix, so the stick starts on
  // the live camera again.
  m_bInputTransformLocked = false;
  m_vLockedInputDir = EVec3(0.0f, 0.0f, 0.0f);
  return true;
}

bool EControlHandler::Deactivate() {
  m_bActivated = false;
  return true;
}

// ---- The frame ----

void EControlHandler::HandleControls(Input& in) {
  EASSERT(m_bActivated);
  if (!m_pGameApp) return;
  // With the simulation halted the frame ends before the presses are stamped, so a press made then
  // never reaches the buffer unless the mode runs in stopped time.
  if (m_pGameApp->GetSimDeltaTime() == 0.0f && !m_bRunWhenTimeStopped) return;
  sm_bCanActivate = false;

  const float now = (float)m_pGameApp->GetSimElapsedTime();
  for (int i = 0; i < NUM_JOY_BUTTONS; ++i) {
    // Stamped before the stop and pause checks. A press made during a pause is therefore still
    // found by ButtonPressed if the pause ends within the window.
    if (in.m_aButtonPressed[i]) sm_fBufferedPressTime[i] = now;
  }
  // POV angles are hundredths of a degree and -1 is centred: 27000 is left, 9000 right. A side
  // counts only when coming from centre, so rolling the pad from up to left stamps nothing.
  if (in.m_aPrevPOV[0] == -1) {
    if (in.m_aPOV[0] == 27000) sm_fBufferedPOVPressTime[0] = now;
    if (in.m_aPOV[0] == 9000) sm_fBufferedPOVPressTime[1] = now;
  }

  // The lock is dropped on each running frame, so a mode that wants it has to set it again in its
  // own frame.
  if (ECamera* pCamera = m_pGameApp->GetCurrentCamera()) pCamera->SetZLock(false);

  EPlayerEntity* pPlayer = GetOwner();
  if (sm_bControlsNotRunning) {
    if (pPlayer) pPlayer->EnableDust(false);
    return;
  }

  // Comes before the frozen record is filled, so a stick kept through a pause is already reversed.
  // Reversing happens in place and must run once per record.
  MaybeApplyConfusion(in);

  if (in.m_aButtonPressed[kBUTTON_B]) {
    EScriptObject* pScript = m_pGameApp->GetPlayer() ? m_pGameApp->GetPlayer()->GetScriptObject() : nullptr;
    bool bTaken = false;
    // The script takes the press only if the call succeeds and it returns true; otherwise the mode
    // still sees button B.
    if (pScript && pScript->CallMethodf("onButtonCancel", "/b", &bTaken) && bTaken) in.m_aButtonPressed[kBUTTON_B] = 0;
  }

  if (sm_bFilterLeftTrigger) {
    // Two things end the filter: a trigger value of 0, or a new press, which then passes through
    // in the same frame. A trigger merely held at 200 without a press is zeroed below and stays
    // filtered.
    if (in.m_aButtonPressed[kBUTTON_LEFTFLIPPER] || in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] == 0)
      sm_bFilterLeftTrigger = false;
    if (sm_bFilterLeftTrigger) {
      in.m_aButtonPressed[kBUTTON_LEFTFLIPPER] = 0;
      in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] = 0;
    }
  }

  // Sits ahead of the pause branch, so the eyes go on blinking while controls are paused but not
  // while they are stopped.
  UpdateHeadAnims();

  // The script mode goes on receiving live input during a pause.
  if (sm_bControlsPaused && m_eType != kCONTROL_SCRIPT) {
    Input& frozen = GetFrozenInput();
    // The mark is tested on X alone, since PauseControls writes both axes together. Once replaced,
    // the copied stick stays for the remaining paused frames.
    if (frozen.m_nMoveX == ControlHandlerDetail::kStickUnset) {
      frozen.m_nMoveX = in.m_nMoveX;
      frozen.m_nMoveY = in.m_nMoveY;
    }
    HandleControls_Internal(frozen);
  } else {
    HandleControls_Internal(in);
  }
}

void EControlHandler::PostHandleControls(Input& in) {
  EASSERT(m_bActivated);
  // The flag is read again here, so a mode that stops the controls in its own frame also skips its
  // work after the simulation.
  if (sm_bControlsNotRunning) return;
  PostHandleControls_Internal(sm_bControlsPaused ? GetFrozenInput() : in);
}

void EControlHandler::UpdateHeadAnims() {
  if (!m_pGameApp) return;
  m_fBlinkTimer -= m_pGameApp->GetSimDeltaTime();
  EPlayerEntity* pPlayer = GetOwner();
  EMesh* pMesh = pPlayer ? pPlayer->GetMesh() : nullptr;
  // The timer has already been reduced, so a missing mesh only delays the blink: it comes on the
  // first call that finds one.
  if (!pMesh || m_fBlinkTimer >= 0.0f) return;

  // A level without a global script has no level type to read: no blink.
  EEntity* pGlobal = m_pGameApp->GetGlobalEntity();
  EScriptObject* pObject = pGlobal ? pGlobal->GetScriptObject() : nullptr;
  const char* szLevelType = nullptr;
  // The blink needs a readable level type other than "mental", in any case, and a visible player.
  // Otherwise the timer below is still restarted, so the test is not repeated each frame.
  if (pObject && pObject->GetTableValue("levelScript.levelType", szLevelType) && szLevelType &&
      strcasecmp(szLevelType, "mental") != 0 && pPlayer->GetVisible()) {
    EBlendAnimController* pController = pMesh->GetBlendAnimController();
    if (pController && !pController->IsBlendAnimLoaded(kBlinkAnim))
      pMesh->loadBlendAnim(kBlinkAnim, false, false, nullptr, 0.0f, false, false);
  }
  // With the defaults, half the intervals are random between 0.25 and 3 seconds and the other half
  // are exactly 3.
  m_fBlinkTimer = g_RenderRand.frand() < m_fBlinkChance ? g_RenderRand.frand(m_fBlinkMin, m_fBlinkMax) : m_fBlinkMax;
}

// ---- Controls shared by all modes ----

void EControlHandler::StaticInit() {
  sm_bControlsNotRunning = 0;
  sm_bControlsPaused = 0;
  m_dwControlResumeTick = 0.0f;
  sm_dwEnglishResumeTick = 0.0f;
  m_dwMeleePressTime = 0.0f;
  m_pPsiBlastTarget = nullptr;
  sm_bFilterLeftTrigger = false;
  sm_bCanActivate = false;
  ClearButtonBuffer();
}

// Also needed when the simulated clock restarts: an old stamp of 300 at time 0 would give an age
// of -300, which passes any positive window.
void EControlHandler::ClearButtonBuffer() {
  for (float& t : sm_fBufferedPressTime) t = -10.0f;
  for (float& t : sm_fBufferedPOVPressTime) t = -10.0f;
}

// The window is inclusive: a press at 12.0 with a window of 0.25 counts up to 12.25. Asking does
// not use the press up, so repeated calls inside the window all answer true.
bool EControlHandler::ButtonPressed(int iButton, float fWindow) {
  if (!(iButton >= 0 && iButton < NUM_JOY_BUTTONS)) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "iButton >= 0 && iButton < NUM_JOY_BUTTONS", false);
    return false;
  }
  if (sm_bControlsPaused) return false;
  return ControlHandlerDetail::SimTime() - sm_fBufferedPressTime[iButton] <= fWindow;
}

bool EControlHandler::POVPressed(int iPOV, float fWindow) {
  if (!(iPOV >= 0 && iPOV < 2)) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "iPOV >= 0 && iPOV < ARRAY_COUNT(sm_fBufferedPOVPressTime)",
                                false);
    return false;
  }
  if (sm_bControlsPaused) return false;
  return ControlHandlerDetail::SimTime() - sm_fBufferedPOVPressTime[iPOV] <= fWindow;
}

// Calling this again while paused arms the mark again, so the next frame's stick is sampled anew.
// Only the two movement axes are written; the record's other fields stay as they are.
bool EControlHandler::PauseControls(bool bPause, bool bKeepStick) {
  sm_bControlsPaused = bPause;
  Input& frozen = GetFrozenInput();
  const int32_t stick = bPause && bKeepStick ? ControlHandlerDetail::kStickUnset : 0;
  frozen.m_nMoveY = stick;
  frozen.m_nMoveX = stick;
  return true;
}

bool EControlHandler::DontRunControls(bool bDontRun) {
  sm_bControlsNotRunning = bDontRun;
  return true;
}

void EControlHandler::DisableAirControl(float fSeconds) {
  // Kept in milliseconds of simulated time: 0.5 seconds asked for at 10 seconds stores 10500. A
  // later call replaces the end time even if it is earlier.
  sm_dwEnglishResumeTick = (float)(ControlHandlerDetail::SimTime() * 1000.0) + 1000.0f * fSeconds;
}

bool EControlHandler::ControlsTemporarilyPaused() {
  return ControlHandlerDetail::SimTime() * 1000.0 < (double)m_dwControlResumeTick;
}

bool EControlHandler::IsPlayerOnFire() {
  EEntity* pPlayer = gGameApp ? gGameApp->GetPlayer() : nullptr;
  EScriptObject* pScript = pPlayer ? pPlayer->GetScriptObject() : nullptr;
  int iOnFire = 0;
  // A missing player, script or table value reads as not burning, and so does any value other than
  // 1.
  return pScript && pScript->GetTableValue("bOnFire", iOnFire) && iOnFire == 1;
}

// ---- The player ----

EPlayerEntity* EControlHandler::GetOwner() const {
  EEntity* pPlayer = m_pGameApp ? m_pGameApp->GetPlayer() : nullptr;
  // The class check makes the cast valid. A player entity of another class comes back as null,
  // which callers treat as having no player.
  return pPlayer && pPlayer->IsA(EPlayerEntity::StaticClass()) ? static_cast<EPlayerEntity*>(pPlayer) : nullptr;
}

void EControlHandler::attachToLadder(EEntity* pLadder) {
  if (!pLadder) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: No entity to attach to!", "ladder");
    return;
  }
  // The switch comes first, so the still pose and the zero velocity replace whatever the mode's
  // activation left on the player.
  if (m_pGameApp) m_pGameApp->SetControlHandler(kCONTROL_LADDER, pLadder);
  EPlayerEntity* pPlayer = GetOwner();
  if (!pPlayer) return;
  pPlayer->SetNewActionEx(kAS_Ladder_Still, nullptr, true, nullptr);
  pPlayer->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
}

bool EControlHandler::IsSet(int iPhysicsState) const {
  EPlayerEntity* pPlayer = GetOwner();
  return pPlayer && pPlayer->GetPhysics() && pPlayer->GetPhysicsStateFlag(iPhysicsState);
}

bool EControlHandler::InAction(int iAction) const {
  EPlayerEntity* pPlayer = GetOwner();
  return pPlayer && pPlayer->InAction(iAction);
}

// The arguments must be ints closed by 0, or the loop reads past them. Action 0 therefore cannot
// be queried. A -1 or a value above 150 ends the search with a warning, and the actions after it
// are not tested.
bool EControlHandler::InActions(int iAction, ...) const {
  if (iAction == 0) return false;
  if (InAction(iAction)) return true;
  va_list args;
  va_start(args, iAction);
  bool bFound = false;
  for (;;) {
    const int iNext = va_arg(args, int);
    if (iNext == 0) break;
    if (iNext == -1) {
      g_ErrorManager.TraceMessagef(TT_Warning, "InActions: Querying for nonexistent state.  Do you need a new .asd?");
      break;
    }
    if (iNext < 0 || iNext > 150) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Bogus value %d in EControlHandler::InActions", iNext);
      break;
    }
    if (InAction(iNext)) {
      bFound = true;
      break;
    }
  }
  va_end(args);
  return bFound;
}

void EControlHandler::MaybeApplyConfusion(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  if (!pPlayer || !pPlayer->IsConfused()) return;
  // Relies on m_eType holding the handler's type; in modes other than these two a confused player
  // steers normally.
  if (m_eType != kCONTROL_PLAYER && m_eType != kCONTROL_BALL) return;
  in.m_nMoveX = -in.m_nMoveX;
  in.m_nMoveY = -in.m_nMoveY;
}

// ---- Sticks ----

float EControlHandler::GetPlayerControlInput(const Input& in, EVec3& vDir, bool bLookStick) {
  vDir = bLookStick ? EVec3((float)in.m_nLookX, 0.0f, (float)in.m_nLookY)
                    : EVec3((float)in.m_nMoveX, 0.0f, (float)in.m_nMoveY);
  // A raw deflection of 100 becomes a length of 1.
  vDir = vDir * 0.01f;
  if (!bLookStick && (vDir.x != 0.0f || vDir.z != 0.0f)) {
    if (EPlayerEntity* pPlayer = GetOwner()) pPlayer->ResetIdleAnimationTimer();
  }
  const float len = vDir.Normalize();
  const float diag = sqrtf(fabsf(2.0f * vDir.x * vDir.z));
  // Straight along an axis diag is 0 and the divisor 0.964; at 45 degrees diag is 1 and the
  // divisor 0.88. A raw 50 ahead gives 0.52, while 50 on both axes gives 0.707 / 0.88 = 0.80. The
  // result is capped at 1.
  const float magnitude = len / (1.0f - ControlHandlerDetail::kStickDeadEdge * (0.7f * diag + 0.3f));
  return magnitude < 1.0f ? magnitude : 1.0f;
}

float EControlHandler::GetPlayerControlInputWorldSpace(const Input& in, EVec3& vDir, bool bLookStick, bool bLock) {
  float magnitude = GetPlayerControlInput(in, vDir, bLookStick);
  if (bLookStick && !(m_pGameApp && m_pGameApp->m_DebugHooks.CameraInvertRotateX)) vDir.x = -vDir.x;
  EPlayerEntity* pPlayer = GetOwner();
  // The value of GetGravityDir serves as the up direction here; without a player or physics the
  // world's Y axis does.
  const EVec3 up = pPlayer && pPlayer->GetPhysics() ? pPlayer->GetPhysics()->GetGravityDir() : EVec3(0.0f, 1.0f, 0.0f);
  ConvertControlInputToWorldSpace(vDir, magnitude, up, bLock);
  return magnitude;
}

float EControlHandler::GetPlayerControlInputWorldSpace(const Input& in, EVec3& vDir, bool bLookStick,
                                                       const EVec3& vUp) {
  float magnitude = GetPlayerControlInput(in, vDir, bLookStick);
  if (bLookStick && !(m_pGameApp && m_pGameApp->m_DebugHooks.CameraInvertRotateX)) vDir.x = -vDir.x;
  ConvertControlInputToWorldSpace(vDir, magnitude, vUp, false);
  return magnitude;
}

void EControlHandler::ConvertControlInputToWorldSpace(EVec3& vDir, float& fMagnitude, const EVec3& vUp, bool bLock) {
  ECamera* pCamera = m_pGameApp ? m_pGameApp->GetRenderCamera() : nullptr;
  // Without a camera the direction stays in camera space and the magnitude is unchanged.
  if (!pCamera) return;
  const EVec3 zero(0.0f, 0.0f, 0.0f);
  EMat4 M = pCamera->GetViewToWorld();
  if (bLock && m_bInputTransformLocked) {
    // LockInputTransform leaves the locked direction at zero, and the first conversion fills it
    // from the stick. A centred stick at that moment ends the lock instead.
    if (m_vLockedInputDir == zero) {
      if (vDir == zero)
        m_bInputTransformLocked = false;
      else
        m_vLockedInputDir = vDir;
    } else if (vDir.Dot(m_vLockedInputDir) > 0.985f) {
      // A dot above 0.985 means the stick is within about 10 degrees of its first direction, so
      // the old camera matrix still applies and a camera cut does not swing the player round. A
      // centred stick gives 0 and releases the lock.
      M = m_mLockedViewToWorld;
      if (m_bLockZeroesInput) {
        vDir = zero;
        fMagnitude = 0.0f;
      }
    } else {
      m_bInputTransformLocked = false;
      m_vLockedInputDir = zero;
    }
  }
  const EVec3 camUp = M.Mul3Vec3(EVec3(0.0f, 1.0f, 0.0f));
  vDir = M.Mul3Vec3(vDir);
  // Within about 11 degrees of vUp, dropping the part along vUp and normalizing is enough. A more
  // tilted camera takes the rotation below, which carries its up onto vUp and keeps the
  // direction's length.
  if (camUp.Dot(vUp) > 0.98f) {
    if (vDir != zero) {
      vDir = vDir - vUp * vDir.Dot(vUp);
      vDir.Normalize();
    }
    return;
  }
  if (vDir != zero) vDir = EQuat(GetAxisAngleBetween(camUp, vUp)) * vDir;
}

void EControlHandler::LockInputTransform(bool bZeroInput) {
  // A second call changes nothing: the first camera matrix and the first bZeroInput stand until
  // the lock is released.
  if (m_bInputTransformLocked) return;
  m_bInputTransformLocked = true;
  m_bLockZeroesInput = bZeroInput;
  ECamera* pCamera = m_pGameApp ? m_pGameApp->GetRenderCamera() : nullptr;
  if (pCamera)
    m_mLockedViewToWorld = pCamera->GetViewToWorld();
  else
    m_mLockedViewToWorld.LoadIdentity();
  m_vLockedInputDir = EVec3(0.0f, 0.0f, 0.0f);
}

bool EControlHandler::ShouldInterrupt(const Input& in) {
  EVec3 dir;
  // The threshold applies to the scaled magnitude, so straight ahead it takes a raw value just
  // above 48. Any movement deflection also resets the idle animation timer as a side effect.
  return GetPlayerControlInput(in, dir, false) > 0.5f;
}

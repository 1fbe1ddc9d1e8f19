/*
 * Runs telekinesis as a control mode. Activate picks an idle claw, checks the player's look
 * target, and sends the claw to grab it or, where no target is required, to roam. Each frame
 * HandleControls_Internal first decides whether the hold ends in a drop or a throw, then handles
 * presses, steers the claw and turns the player. Deactivate undoes what Activate set up: reticle
 * light, camera targets, look target and holding sound. m_pActiveClaw is the claw being steered,
 * while the claws' own states decide which steps apply.
 */
#include "Game/TKControlHandler.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Entity/TeleKinesisEntity.h"
#include "Game/BubbleControlHandler.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Curve.h"
#include "TWMath/MathGeneral.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/TextureManager.h"

bool ETKControlHandler::sm_bCarry = false;
bool ETKControlHandler::sm_bGroundFollow = false;
ELight* ETKControlHandler::sm_pLight = nullptr;

namespace tkmode {

// The powers this mode reacts to.
const int kPOWER_TELEKINESIS = 1;
const int kPOWER_SHIELD = 6;
// The quick picks in the order they are tested, with their buttons.
const int kQuickPickOrder[3] = {1, 0, 2};
// Indexed by slot, not by test position, so the order {1, 0, 2} tests the white button, then
// black, then the right flipper.
const int kQuickPickButton[3] = {kBUTTON_BLACK, kBUTTON_WHITE, kBUTTON_RIGHTFLIPPER};
// The start-up cues.
const int kCUE_HoldingLoop = 24;
const int kCUE_Grab = 25;
const int kCUE_Throw = 26;

const char kIdleAnim[] = "Anims/DivuRoz/MeleeArms/TK/Idle.jan";
const char kDropAnim[] = "Anims/DivuRoz/MeleeArms/TK/Drop.jan";
const char kThrowAnim[] = "Anims/DivuRoz/MeleeArms/TK/Throw.jan";
const char kTumbleAnim[] = "Anims/TK_Mover/Tumble.jan";
const char kWobbleAnim[] = "Anims/TK_Mover/Wobble.jan";
const char kTurnAnim[] = "anims/Divuroz/tk_turn.jan";
const char kReticle[] = "Textures/FXTextures/TK_Reticle.tga";

unsigned Cue(int i) { return gGameApp ? gGameApp->m_auStartupSoundCues[i] : 0; }
ESoundManager* Sound() { return gGameApp ? gGameApp->m_pSoundManager : nullptr; }

// Returns 0 when nothing was started, which includes a cue id of 0 and a missing sound manager.
// Activate stores the result as the holding loop's handle, so 0 there means there is no loop to
// tune or stop.
int PlayCue(int i) {
  ESoundManager* pSound = Sound();
  return pSound && Cue(i) ? pSound->PlaySoundCue(Cue(i), 0, false) : 0;
}

// v with its part along U removed.
EVec3 Flat(const EVec3& v, const EVec3& U) { return v - U * v.Dot(U); }

EVec3 UpOf(EEntity* e) {
  return e && e->GetPhysics() ? e->GetPhysics()->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
}

// Looks at the first collision sphere only. An entity without spheres gives 0, and Throw then
// starts its path at the entity's own position.
float SphereRadius(EEntity* e) {
  EPhysics* p = e ? e->GetPhysics() : nullptr;
  return p && p->GetNumCollideSpheres() > 0 ? p->GetCollideSphere(0)->radius : 0.0f;
}

}  // namespace tkmode

using namespace tkmode;

ETKControlHandler::ETKControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

ETKControlHandler::~ETKControlHandler() { DestroyClaws(); }

// ---------------------------------------------------------------- claws

void ETKControlHandler::CreateClaws() {
  EDomain* pDomain = m_pGameApp ? m_pGameApp->m_pMainDomain : nullptr;
  for (int i = 0; i < kNUM_CLAWS; ++i) {
    char szName[200];
    if (i == 0)
      snprintf(szName, sizeof(szName), "TKClaw");
    else
      snprintf(szName, sizeof(szName), "TelekinesisClaw%d", i);
    ETelekinesisEntity* pClaw = ETelekinesisEntity::Create(pDomain, szName);
    m_apClaws[i] = pClaw;
    if (!pClaw) continue;
    pClaw->SetVisible(false);
    // A claw neither collides nor is collided with, so it can overlap the object it carries.
    if (EPhysics* p = pClaw->GetPhysics()) p->SetFlag(PHYSICS_COLLIDEE | PHYSICS_COLLIDER, false);
  }
  m_pActiveClaw = m_apClaws[0];
  m_iActiveClaw = 0;
  m_uHoldingLoop = 0;
}

// Deletion is handed to the application and the slots are cleared at once, so a second call, such
// as the one from the destructor, finds nothing left to delete.
void ETKControlHandler::DestroyClaws() {
  for (ETelekinesisEntity*& pClaw : m_apClaws) {
    if (pClaw && m_pGameApp) m_pGameApp->DelayedDelete(pClaw);
    pClaw = nullptr;
  }
  m_pActiveClaw = nullptr;
}

void ETKControlHandler::LoadMeshes(const char* szLevel) {
  for (ETelekinesisEntity* pClaw : m_apClaws)
    if (pClaw) pClaw->LoadMeshes(szLevel);
}

void ETKControlHandler::UnloadMeshes(const char* szLevel) {
  for (ETelekinesisEntity* pClaw : m_apClaws)
    if (pClaw) pClaw->UnloadMeshes(szLevel);
}

void ETKControlHandler::LevelCleanup() {
  EControlHandler::LevelCleanup();
  for (ETelekinesisEntity* pClaw : m_apClaws) {
    if (!pClaw) continue;
    ESplineController* pSpline = pClaw->getSplineController();
    // Path id 0 is the value Throw treats as no path; clearing it keeps a claw from going on along
    // a path of the level being cleaned up.
    pSpline->setPath(0u);
    pSpline->setActive(false);
  }
}

// Clears pointers to entities that have died. The saved camera targets matter as much as the
// claws, because Deactivate hands them back to the camera, possibly long after Activate stored
// them.
void ETKControlHandler::CleanupReferences() {
  EControlHandler::CleanupReferences();
  for (ETelekinesisEntity*& pClaw : m_apClaws)
    if (pClaw && pClaw->IsDead()) pClaw = nullptr;
  if (m_pActiveClaw && m_pActiveClaw->IsDead()) m_pActiveClaw = nullptr;
  if (m_pLookTarget && m_pLookTarget->IsDead()) m_pLookTarget = nullptr;
  if (m_pPlayer && m_pPlayer->IsDead()) m_pPlayer = nullptr;
  if (m_pSavedSecondary && m_pSavedSecondary->IsDead()) m_pSavedSecondary = nullptr;
  if (m_pSavedTertiary && m_pSavedTertiary->IsDead()) m_pSavedTertiary = nullptr;
}

// The index steps before the test, so the current claw is tried last: from 0 the order is 1, 2, 0.
// If all are busy, three steps bring the index back to where it began. Only the index moves here;
// m_pActiveClaw is set by Activate.
bool ETKControlHandler::ActivateClaw() {
  for (int i = 0; i < kNUM_CLAWS; ++i) {
    m_iActiveClaw = (m_iActiveClaw + 1) % kNUM_CLAWS;
    ETelekinesisEntity* pClaw = m_apClaws[m_iActiveClaw];
    if (pClaw && pClaw->GetState() == kTKSTATE_IDLE) return true;
  }
  return false;
}

// ---------------------------------------------------------------- rules

int ETKControlHandler::GetTKValue(EMeshEntity* pEntity) {
  int iValue = 0;
  if (pEntity) pEntity->GetValue("Telekinesis", iValue);
  return iValue;
}

bool ETKControlHandler::TestEntityForTKAbility(EMeshEntity* pEntity) {
  // GetTKValue gives 0 for a null entity, so this test also guards the dereference that follows.
  if (GetTKValue(pEntity) == 0) return false;
  EPhysics* pPhysics = pEntity->GetPhysics();
  if (!pPhysics) return false;
  const ECollisionPrimitiveType eType = pPhysics->GetCollisionType();
  if (eType == CPT_OneSphere || eType == CPT_Spheres || eType == CPT_Spheres_ModelSpace) return true;
  return sm_bCarry && !pPhysics->GetFlag(PHYSICS_COLLIDER);
}

bool ETKControlHandler::TargetAlreadyTKed(EMeshEntity* pEntity, bool bIgnoreSettling) {
  if (!pEntity) return false;
  // The object may hang from something a claw has taken instead of being the target itself, so the
  // owner of its attach parent is compared as well.
  EPhysics* pParent = pEntity->GetPhysics() ? pEntity->GetPhysics()->GetAttachParent() : nullptr;
  EEntity* pParentOwner = pParent ? pParent->GetOwner() : nullptr;
  for (ETelekinesisEntity* pClaw : m_apClaws) {
    if (!pClaw || pClaw->GetState() == kTKSTATE_IDLE) continue;
    if (bIgnoreSettling && pClaw->GetState() == kTKSTATE_SETTLE) continue;
    EMeshEntity* pTarget = pClaw->GetTargetEntity();
    if (pTarget && (pTarget == pEntity || pTarget == pParentOwner)) return true;
  }
  return false;
}

bool ETKControlHandler::IsActivationPressed(const Input& in, int iPower) {
  for (int iSlot : kQuickPickOrder)
    if (in.m_aButtonPressed[kQuickPickButton[iSlot]] &&
        EBubbleControlHandler::GetQuickPickPower((QUICKPICK)iSlot) == iPower)
      return true;
  return false;
}

// The B button cancels in either button mode. Without the held-button rule, a press, or one
// latched earlier, cancels once the claw has a target and is lifting or holding. With the rule,
// letting go of the telekinesis button cancels: an analog value of 33 still holds, 32 counts as
// released. If no quick pick holds telekinesis, the held-button rule cancels at once.
bool ETKControlHandler::ShouldCancel(const Input& in) {
  ETelekinesisEntity* K = m_pActiveClaw;
  if (in.m_aButtonPressed[kBUTTON_B]) return true;
  if (!m_bRequireHeldButton && K && K->GetTargetEntity() &&
      (K->GetState() == kTKSTATE_HOLD || K->GetState() == kTKSTATE_LIFT) &&
      (in.m_aButtonPressed[kBUTTON_A] || IsActivationPressed(in, kPOWER_TELEKINESIS) || m_bActivationLatch))
    return true;
  // The shield's quick pick with the shield ready: the readiness of the
  // slot that holds it.
  for (int iSlot : kQuickPickOrder) {
    if (!in.m_aButtonPressed[kQuickPickButton[iSlot]] ||
        EBubbleControlHandler::GetQuickPickPower((QUICKPICK)iSlot) != kPOWER_SHIELD)
      continue;
    EBubbleControlHandler* pBubble = m_pGameApp ? m_pGameApp->m_pBubbleControlHandler : nullptr;
    if (pBubble && pBubble->IsPowerReady(iSlot, nullptr)) return true;
  }
  if (m_bRequireHeldButton) {
    for (int iSlot : kQuickPickOrder)
      if (EBubbleControlHandler::GetQuickPickPower((QUICKPICK)iSlot) == kPOWER_TELEKINESIS &&
          in.m_aAnalogButton[kQuickPickButton[iSlot]] > 32)
        return false;
    return true;
  }
  return false;
}

void ETKControlHandler::SetAmbientPitch(float fValue) {
  if (m_uHoldingLoop && Sound())
    Sound()->SetParameterControl("TK Distance", fValue, m_uHoldingLoop, Cue(kCUE_HoldingLoop));
}

// ---------------------------------------------------------------- entry and exit

void ETKControlHandler::Stand() {
  if (m_pPlayer) m_pPlayer->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
}

void ETKControlHandler::SwitchToNext() {
  if (m_pGameApp) m_pGameApp->SetControlHandler(m_eReturnType, nullptr);
}

// Always returns false so that Activate can return the result directly. bSwitch is set when the
// claw does not start from the player; otherwise the handler is not changed here and the player is
// only told to stand.
bool ETKControlHandler::FailActivation(bool bSwitch) {
  if (m_eReturnType == kCONTROL_NONE) m_eReturnType = kCONTROL_PLAYER;
  if (bSwitch) SwitchToNext();
  Stand();
  return false;
}

void ETKControlHandler::MakeReticle() {
  if (sm_pLight) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "!sm_pLight", false);
  ELightManager* pLights = m_pGameApp ? m_pGameApp->GetLightManager() : nullptr;
  ELight* pLight = pLights ? pLights->AddLight() : nullptr;
  if (!pLight) return;
  pLight->m_eType = kLIGHTTYPE_PROJECTED;
  pLight->m_dwFlags |= kLIGHTFLAG_DYNAMIC | kLIGHTFLAG_PSI;
  // The light's projected part is replaced by a new one that the light then points to, so the old
  // one is deleted first. The field of view starts at 0, and the light is registered only after it
  // has been filled in.
  delete pLight->m_pProjectedLight;
  EProjectedLight* pProjected = new EProjectedLight();
  pProjected->m_fFieldOfView = 0.0f;
  pProjected->m_fWidth = 128.0f;
  pProjected->m_fHeight = 128.0f;
  pProjected->m_eProjectionMode = 4;
  if (EGameTextureManager* pTextures = m_pGameApp->GetGameTextureManager())
    pProjected->m_idTexture = pTextures->AddTexture(kReticle, 1, nullptr);
  pLight->m_pProjectedLight = pProjected;
  pLights->RegisterLight(pLight);
  sm_pLight = pLight;
}

// Unregisters the light before deleting it, the reverse of MakeReticle. The static pointer is
// cleared even without a light manager, so nobody keeps using the old light.
void ETKControlHandler::FreeReticle() {
  if (!sm_pLight) return;
  if (ELightManager* pLights = m_pGameApp ? m_pGameApp->GetLightManager() : nullptr) {
    pLights->UnregisterLight(sm_pLight);
    pLights->DeleteLight(sm_pLight);
  }
  sm_pLight = nullptr;
}

bool ETKControlHandler::Activate(void* pData) {
  EControlHandler::Activate(pData);
  m_pPlayer = m_pGameApp ? m_pGameApp->GetPlayer1() : nullptr;

  // An idle claw, from the current index on.
  ETelekinesisEntity* K = nullptr;
  // Starts at the current index without stepping first, so a claw chosen earlier by ActivateClaw
  // is used if it is still idle. The index stays on the claw that is found.
  for (int i = 0; i < kNUM_CLAWS && !K; ++i) {
    ETelekinesisEntity* pClaw = m_apClaws[m_iActiveClaw];
    if (pClaw && pClaw->GetState() == kTKSTATE_IDLE)
      K = pClaw;
    else
      m_iActiveClaw = (m_iActiveClaw + 1) % kNUM_CLAWS;
  }
  if (!K) return FailActivation(false);
  m_pActiveClaw = K;

  ECamera* pCamera = m_pGameApp ? m_pGameApp->GetCurrentCamera() : nullptr;
  // The camera's targets are remembered here because Throw clears the secondary one; Deactivate
  // puts them back.
  m_pSavedSecondary = pCamera ? pCamera->GetSecondaryTarget() : nullptr;
  m_dwSavedSecondaryFlags = pCamera ? pCamera->GetSecondaryFlags() : 0;
  m_pSavedTertiary = pCamera ? pCamera->GetTertiaryTarget() : nullptr;
  m_bActivationLatch = false;

  m_fMinDistance = 100.0f;
  m_fMaxDistance = 1000.0f;
  if (m_pPlayer) {
    m_pPlayer->GetValue("TK_Min_Distance", m_fMinDistance);
    m_pPlayer->GetValue("TK_Max_Distance", m_fMaxDistance);
  }
  K->SetMinDistance(m_fMinDistance);
  K->SetMaxDistance(m_fMaxDistance);

  // The candidate: the player's look target, for a claw from the player.
  m_pLookTarget = nullptr;
  EEntity* pLook = m_pPlayer ? m_pPlayer->GetLookTarget() : nullptr;
  if (pLook && pLook->IsMeshEntity() && K->IsPlayerSource()) m_pLookTarget = static_cast<EMeshEntity*>(pLook);
  bool bValid = false;
  // Settling claws are ignored in this first check, so an object that was just thrown can be taken
  // again. One that another claw is still moving is refused.
  if (m_pLookTarget && TestEntityForTKAbility(m_pLookTarget) && !TargetAlreadyTKed(m_pLookTarget, true)) {
    EPhysics* p = m_pLookTarget->GetPhysics();
    // An object in free fall is refused: it must rest on a base, be free of gravity, have physics
    // switched off or be culled from simulation.
    bValid = p->GetBase() || !p->GetFlag(PHYSICS_APPLYGRAVITY) || p->GetFlag(PHYSICS_NOPHYSICS) ||
             m_pLookTarget->IsSimulationCulled();
  }

  if (bValid) {
    if (TargetAlreadyTKed(m_pLookTarget, false)) {
      // A claw still settling a throw of it lets go first.
      EPhysics* pParent = m_pLookTarget->GetPhysics()->GetAttachParent();
      EEntity* pOwner = pParent ? pParent->GetOwner() : nullptr;
      // The object can be attached to the claw directly or through one entity in between, so the
      // search climbs one more level when the first parent is not a claw.
      if (pOwner && !pOwner->IsA(ETelekinesisEntity::StaticClass())) {
        EPhysics* pUp = pOwner->GetPhysics() ? pOwner->GetPhysics()->GetAttachParent() : nullptr;
        pOwner = pUp ? pUp->GetOwner() : nullptr;
      }
      if (pOwner && pOwner->IsA(ETelekinesisEntity::StaticClass())) {
        ETelekinesisEntity* pSettling = static_cast<ETelekinesisEntity*>(pOwner);
        pSettling->ReleaseTarget(true);
        pSettling->SetState(kTKSTATE_IDLE);
        const EVec3 up = pSettling->GetDstUp();
        EPhysics* p = m_pLookTarget->GetPhysics();
        // Stands the object upright along the claw's destination up while keeping its heading. The
        // first cross product gives a right axis perpendicular to up, the second a forward axis
        // perpendicular to both, so a tilted forward loses its part along up.
        EVec3 right = p->GetForward().Cross(up);
        right.Normalize();
        EVec3 forward = up.Cross(right);
        forward.Normalize();
        p->SetAbsRotation(right, forward, up, true);
      }
    }
    K->SetTargetEntity(m_pLookTarget);
  } else {
    if (m_pLookTarget)
      if (EScriptVM* pVM = EScriptVM::m_spScriptVM)
        if (EScriptObject* pScript = m_pLookTarget->GetScriptObject())
          pVM->QueueScriptMessage("TKFail", "", pScript, nullptr, 0);
    m_pLookTarget = nullptr;
    // With no usable target the claw may only roam. If a target is required the activation ends
    // here, before the reticle, the sound or the camera are touched.
    if (m_bRequireTarget) return FailActivation(!K->IsPlayerSource());
    EVec3 vAt = K->GetSourcePos() + EVec3(0.0f, 15.0f, 0.0f);
    if (K->IsPlayerSource()) {
      EMesh* pMesh = m_pPlayer ? m_pPlayer->GetMesh() : nullptr;
      // The roaming claw starts at (0, 15, 200) in the space of the player's mesh, so the point
      // follows the player's facing. A claw with another source starts 15 units above that source.
      vAt = pMesh ? pMesh->GetInclusiveTrans().MulVec3(EVec3(0.0f, 15.0f, 200.0f)) : EVec3(0.0f, 15.0f, 200.0f);
    }
    if (K->GetPhysics()) K->GetPhysics()->SetPosition(vAt);
    K->SetTargetEntity(nullptr);
    if (EMeshEntity* pHolder = K->GetHolder()) {
      pHolder->SetAlpha(1.0f, 750.0f);
      pHolder->LoadAnim(kIdleAnim, 0.0f, true);
    }
  }

  if (K->GetTargetEntity()) {
    K->SetState(kTKSTATE_GRAB);
    PlayCue(kCUE_Grab);
  } else {
    // The branch for a missing candidate has already returned when a target is required, so this
    // catches a valid candidate that the claw did not keep as its target.
    if (m_bRequireTarget) return FailActivation(!K->IsPlayerSource());
    K->SetState(kTKSTATE_ROAM);
  }

  if (m_pPlayer) {
    if (m_pPlayer->GetPhysics()) m_pPlayer->GetPhysics()->Collide_UnsetAttachFlags();
    m_pPlayer->EnableDust(false);
  }
  K->SetSnapEntity(nullptr);
  if (K->IsPlayerSource() && m_pPlayer) m_pPlayer->SetLookTarget(K, true, true);

  MakeReticle();

  m_bPlayerFace = true;
  if (m_eReturnType == kCONTROL_NONE) m_eReturnType = kCONTROL_PLAYER;
  m_uHoldingLoop = (unsigned)PlayCue(kCUE_HoldingLoop);
  SetAmbientPitch(0.0f);
  // Set last, so every failed return above leaves it false and Deactivate then leaves the claw
  // alone.
  m_bHolding = true;
  return true;
}

bool ETKControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  FreeReticle();
  // The application deactivates a mode that refused too: a claw that was
  // never sent out has nothing to let go.
  ETelekinesisEntity* K = m_bHolding ? m_pActiveClaw : nullptr;
  m_bHolding = false;
  if (K) {
    if (sm_bCarry) {
      K->SetState(kTKSTATE_DROP);
    } else if (K->GetState() != kTKSTATE_THROW && K->GetState() != kTKSTATE_SETTLE) {
      int iValue = 0;
      if (EMeshEntity* T = K->GetTargetEntity()) {
        if (EScriptObject* pScript = T->GetScriptObject()) {
          if (EScriptVM* pVM = EScriptVM::m_spScriptVM) pVM->QueueScriptMessage("TKRelease", "2", pScript, nullptr, 0);
          iValue = GetTKValue(T);
        }
        EPhysics* p = T->GetPhysics();
        // Detaches the object only if it hangs from this claw's holder; an attachment to anything
        // else is kept.
        if (p && K->GetHolder() && p->GetAttachParent() == K->GetHolder()->GetPhysics()) {
          T->DetachFromParent();
          p->ResetNavInfo(false);
        }
      }
      K->SetState(kTKSTATE_DROP);
      if (EMeshEntity* pHolder = K->GetHolder()) {
        pHolder->SetAlpha(0.0f, 500.0f);
        if (iValue != 3) pHolder->LoadAnim(kDropAnim, 0.0f, false);
      }
      if (EMeshEntity* pMarker = K->GetMarker()) pMarker->SetAlpha(0.0f, 500.0f);
    }
  }
  if (m_pPlayer && !m_pPlayer->InAction(kAS_Telekinesis)) Stand();
  if (m_pPlayer && m_pPlayer->GetPhysics()) m_pPlayer->GetPhysics()->Collide_UnsetAttachFlags();
  if (ECamera* pCamera = m_pGameApp ? m_pGameApp->GetCurrentCamera() : nullptr) {
    pCamera->SetSecondaryTarget(m_pSavedSecondary, m_dwSavedSecondaryFlags, true);
    pCamera->SetTertiaryTarget(m_pSavedTertiary);
  }
  if (K && K->IsPlayerSource() && m_pPlayer) m_pPlayer->SetLookTarget(nullptr, true, true);
  if (m_uHoldingLoop && Sound()) Sound()->StopSoundCue(Cue(kCUE_HoldingLoop), 0, m_uHoldingLoop);
  m_uHoldingLoop = 0;
  return true;
}

// ---------------------------------------------------------------- the frame

void ETKControlHandler::DropTarget(ETelekinesisEntity* K, EMeshEntity* T) {
  Stand();
  K->SetState(kTKSTATE_DROP);
  if (EMeshEntity* pHolder = K->GetHolder()) {
    pHolder->LoadAnim(kDropAnim, 0.0f, false);
    pHolder->SetAlpha(0.0f, 500.0f);
  }
  if (EMeshEntity* pMarker = K->GetMarker()) pMarker->SetAlpha(0.0f, 750.0f);
  EPhysics* p = T->GetPhysics();
  EPhysics* pParent = p ? p->GetAttachParent() : nullptr;
  if (pParent && K->GetHolder() && pParent == K->GetHolder()->GetPhysics())
    T->DetachFromParent();
  else if (pParent)
    pParent->DetachFromParent();
  if (p) p->ResetNavInfo(false);
  if (!K->IsPlayerSource()) SwitchToNext();
}

// iValue is the object's "Telekinesis" value. 1 and 4 fly along a computed path with the claw as
// carrier, while 3 is released and the holder plays a throw animation. The marker, camera and
// script steps at the end run for each of them.
void ETKControlHandler::Throw(ETelekinesisEntity* K, EMeshEntity* T, int iValue) {
  const EVec3 D = K->GetDestination();
  const EVec3 P = T->GetPosition();
  const EVec3 U = UpOf(m_pPlayer);
  EPhysics* pT = T->GetPhysics();

  if (iValue == 1 || iValue == 4) {
    EPathManager* pPaths = m_pGameApp ? m_pGameApp->GetPathManager() : nullptr;
    const unsigned idPath = pPaths ? pPaths->getNewPath() : 0;
    if (!idPath) {
      // Nothing can fly: the object is dropped where it is.
      DropTarget(K, T);
      return;
    }
    bool bStraight = false, bLob = false;
    if (EEntity* S = K->GetSnapEntity()) {
      int iType = 0;
      S->GetValue("TKTargetType", iType);
      const ECollisionPrimitiveType eType = S->GetPhysics() ? S->GetPhysics()->GetCollisionType() : CPT_None;
      // The snap entity can force the kind of flight: type 1 is straight, type 2 is a lob. With
      // another type, a target that collides as one or more spheres gets a lob, and the rest is
      // decided by the surface normal below.
      bStraight = iType == 1;
      bLob = iType == 2 || (iType != 1 && (eType == CPT_OneSphere || eType == CPT_Spheres));
    }
    K->SetState(kTKSTATE_THROW);
    float fTime;
    // 0.707 is about the cosine of 45 degrees, so surfaces facing up within that angle are reached
    // by a lob using the claw's own flight time. Steeper ones get the fast throw.
    if (bLob || (!bStraight && K->GetCollideNormal().Dot(U) >= 0.707f)) {
      fTime = K->GetTimeToDestination();
      K->SetThrown(false);
    } else {
      // The fast throw covers 4000 units per second, so 2000 units take 0.5 seconds.
      fTime = (D - P).Length() / 4000.0f;
      K->SetThrown(true);
    }
    K->SetVisible(true);
    const EVec3 G = pT ? pT->GetGravityDir() : EVec3(0.0f, 1.0f, 0.0f);
    const char* szLevel = m_pGameApp->GetCurrentLevelName();
    const EVec3 vDstUp = (K->GetGravNormal() || (szLevel && strncmp(szLevel, "MM", 2) == 0)) ? K->GetCollideNormal()
                                                                                            : UpOf(T);
    const float r = SphereRadius(T);
    // The path starts one sphere radius along G from the object, and the object is later attached
    // with an offset of -G * r, so the two shifts balance.
    const EVec3 vStart = P + G * r;
    if (ESplinePath* pPath = pPaths->getPath(idPath))
      pPath->createGravityPath(64, vStart, D, fTime, GetPhysicsConstant(PHYSICS_GRAVITY), G);
    ESplineController* pSpline = K->getSplineController();
    pSpline->setPath(idPath);
    pSpline->init(0, fTime);
    pSpline->setRelativeSplineFlag(false);
    pSpline->setOrientateWithSplineFlag(false);
    pPaths->releasePath(idPath);

    EPhysics* pK = K->GetPhysics();
    pK->SetPosition(vStart);
    pK->SetGravityDir(G);
    // Builds the claw's axes from the flat throw direction. With G = (0, 1, 0) and h = (0, 0, 1),
    // right becomes (1, 0, 0) and forward (0, 0, -1), so the claw's forward points back toward the
    // throw's start.
    EVec3 h = Flat(D - P, G);
    h.Normalize();
    EVec3 right = (-h).Cross(G);
    right.Normalize();
    EVec3 forward = G.Cross(right);
    forward.Normalize();
    pK->SetAbsRotation(right, forward, G, true);

    T->DetachFromParent();
    if (EMesh* pMesh = K->GetMesh()) {
      for (int i = 0; i < pMesh->GetNumSkeletons(); ++i) {
        // Running animations are removed and the skeleton is transformed again before the object
        // is attached to its joint, so no leftover pose shifts the attachment.
        pMesh->GetSkeleton(i)->RemoveAllSkelAnims(true);
        pMesh->GetSkeleton(i)->Transform();
      }
    }
    T->AttachToParent(K, nullptr, "rootJ_1");
    if (pT) {
      EMat4 rel = pT->GetRelTrans();
      rel.SetTranslation(-G * r);
      pT->SetRelTrans(rel, 11, false);
    }
    K->SetSrcUp(G);
    K->SetDstUp(vDstUp);
    if (K->HitSomething()) {
      if (ESkelAnim* pTumble = K->LoadAnim(kTumbleAnim, 0.0f, true)) {
        // The speed is scaled so that the tumble stops just short of a whole number of turns at
        // landing. A length of 30 gives L = 1; a flight of 2.5 seconds gives q = 2.5 and k = 2, so
        // the scale is 1.9 / 2.5 = 0.76 and 1.9 loops are played. A flight shorter than one loop
        // wobbles instead.
        const float L = (float)pTumble->GetLength() / 30.0f;
        const float q = L > 0.0f ? fTime / L : 0.0f;
        const int k = (int)q;
        if (k == 0)
          K->LoadAnim(kWobbleAnim, 0.1f, true);
        else if (K->GetMesh())
          K->GetMesh()->SetAnimSpeedScale(((float)k - 0.1f) / q);
      }
    }
  } else if (iValue == 3) {
    T->DetachFromParent();
    if (pT) pT->ResetNavInfo(false);
    if (EMeshEntity* pHolder = K->GetHolder()) {
      const char* szAnim = kThrowAnim;
      T->GetValue("TKThrowAnim", szAnim);
      pHolder->LoadAnim(szAnim ? szAnim : kThrowAnim, 0.0f, true);
    }
  }

  if (ECamera* pCamera = m_pGameApp ? m_pGameApp->GetCurrentCamera() : nullptr)
    pCamera->SetSecondaryTarget(nullptr, 1, true);
  if (EScriptObject* pScript = T->GetScriptObject())
    pScript->SendMessagef("TKThrown", nullptr, 0, "fff", (double)D.x, (double)D.y, (double)D.z);
  if (EMeshEntity* pMarker = K->GetMarker()) pMarker->SetAlpha(0.0f, 750.0f);
  if (!K->IsPlayerSource()) SwitchToNext();
  Stand();
}

void ETKControlHandler::HandleControls_Internal(Input& in) {
  ETelekinesisEntity* K = m_pActiveClaw;
  if (!K || !m_pGameApp) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  const double dNowMs = m_pGameApp->GetSimElapsedTimeMS();
  if (m_pPlayer) m_pPlayer->ResetIdleAnimationTimer();

  const bool bCancel = ShouldCancel(in);
  if (sm_bCarry) {
    // In carry mode a cancel is ignored during the lift or while the claw may not drop, and the
    // frame then goes on as usual. The claw's own state is not changed here; Deactivate sets the
    // drop.
    if ((bCancel && K->AllowedToDrop() && K->GetState() != kTKSTATE_LIFT) || K->GetState() == kTKSTATE_DROP) {
      if (!K->IsPlayerSource()) SwitchToNext();
      Stand();
      return;
    }
  } else if (bCancel) {
    EMeshEntity* T = K->GetTargetEntity();
    if (!T) {
      if (!K->IsPlayerSource()) SwitchToNext();
      if (IsActivationPressed(in, kPOWER_SHIELD))
        HC_DoHotkeys(in, false);
      else
        Stand();
      K->SetState(kTKSTATE_DROP);
      if (EMeshEntity* pHolder = K->GetHolder()) {
        pHolder->LoadAnim(kDropAnim, 0.0f, false);
        pHolder->SetAlpha(0.0f, 500.0f);
      }
      if (EMeshEntity* pMarker = K->GetMarker()) pMarker->SetAlpha(0.0f, 500.0f);
      return;
    }
    const int v = GetTKValue(T);
    const EVec3 P = T->GetPosition();
    const EVec3 U = UpOf(m_pPlayer);
    // Both distances ignore height. If the real or the apparent destination lies within 15 units
    // of the object, there is nowhere to throw it and it is dropped. B drops it too, as do the
    // values 0, 2 and 5.
    const float fToDestination = Flat(K->GetDestination() - P, U).Length();
    const float fToApparent = Flat(K->GetApparentDestination() - P, U).Length();
    if (in.m_aButtonPressed[kBUTTON_B] || v == 0 || v == 2 || v == 5 || fToDestination < 15.0f || fToApparent < 15.0f)
      DropTarget(K, T);
    else
      Throw(K, T, v);
    return;
  }

  // An activation press: a roaming claw takes its snap point, a resting
  // one roams again.
  if (in.m_aButtonPressed[kBUTTON_A] || IsActivationPressed(in, kPOWER_TELEKINESIS)) {
    if (K->GetState() == kTKSTATE_ROAM) {
      PlayCue(kCUE_Grab);
      if (EEntity* pSnap = K->GetSnapEntity()) {
        if (pSnap->IsMeshEntity()) K->SetTargetEntity(static_cast<EMeshEntity*>(pSnap));
        K->SetState(kTKSTATE_LIFT);
      }
    } else if (K->GetState() == kTKSTATE_HOLD) {
      PlayCue(kCUE_Throw);
      const bool bHad = K->GetTargetEntity() != nullptr;
      if (K->SetState(kTKSTATE_ROAM)) {
        if (bHad) m_pGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
        m_pLookTarget = nullptr;
        K->SetTargetEntity(nullptr);
      }
    }
    // Remembers a press made while the claw cannot act on it yet, such as during the grab.
    // ShouldCancel reads it in later frames, and only Activate clears it.
    m_bActivationLatch = true;
  }

  // Only steering and turning wait for the resume time; cancels and presses above are handled
  // before it.
  if (dNowMs < (double)m_dwControlResumeTick) return;

  const TKState eState = K->GetState();
  // This range test relies on the order of the state values: whatever lies between grab and hold
  // is steered.
  if (eState >= kTKSTATE_GRAB && eState <= kTKSTATE_HOLD) {
    EMeshEntity* T = K->GetTargetEntity();
    EPhysics* pT = T ? T->GetPhysics() : nullptr;
    if (pT && pT->GetStateFlag(PHYSICSSTATE_COLLIDED)) {
      K->TargetCollided();
      // The flag is cleared once the claw has been told, otherwise each later frame would return
      // here and the claw could not be steered.
      pT->UnsetStateFlag(PHYSICSSTATE_COLLIDED);
      return;
    }
    EVec3 dir(0.0f, 0.0f, 0.0f);
    float fSpeed = 0.0f, fLift = 0.0f, fTurn = 0.0f;
    if (!m_bOldWay) {
      // X raises and A lowers, and equal pressure cancels out. X at 100 with A at 0 gives a lift
      // of 1.0.
      fLift = ((float)in.m_aAnalogButton[kBUTTON_X] - (float)in.m_aAnalogButton[kBUTTON_A]) * 0.01f;
      const float fMagnitude = GetPlayerControlInputWorldSpace(in, dir, false, UpOf(K));
      for (int i = 0; i < 3; ++i)
        if (fabsf(dir[i]) < 0.00001f) dir[i] = 0.0f;
      fSpeed = fMagnitude * 10.0f;
    } else if (in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] < 33) {
      fSpeed = GetPlayerControlInputWorldSpace(in, dir, false, false) * 10.0f;
    } else {
      // While the left flipper is held the stick lifts and turns instead of moving: 100 on Y gives
      // a lift of -1.0, and 100 on X a turn of -80.
      fLift = (float)in.m_nMoveY * -0.01f;
      fTurn = (float)in.m_nMoveX * -0.01f * 80.0f;
    }
    const int v = GetTKValue(T);
    // Objects with value 2 or 5 can be lifted and turned but not moved sideways.
    if (T && (v == 2 || v == 5)) fSpeed = 0.0f;
    K->AdjustPosition(fSpeed, dir, fLift, fTurn);
  }

  // The state is read again because steering the claw may have changed it.
  const TKState eNow = K->GetState();
  if (eNow != kTKSTATE_IDLE && eNow != kTKSTATE_FORM && eNow != kTKSTATE_REACH && m_bPlayerFace) PointAtClaw(dt);
}

void ETKControlHandler::PointAtClaw(float dt) {
  ETelekinesisEntity* K = m_pActiveClaw;
  EPhysics* pPhysics = m_pPlayer ? m_pPlayer->GetPhysics() : nullptr;
  if (!K || !pPhysics || !K->GetCameraTarget()) return;
  EVec3 dir = K->GetCameraTarget()->GetPosition() - pPhysics->GetAbsPosition();
  if (dt < 0.00001f || dir.Length() < 0.00001f) return;
  dir.Normalize();
  const EVec3 up = pPhysics->GetUp();
  // When the target is almost straight above or below, no heading can be derived from it, so the
  // player keeps his rotation.
  if (1.0f - fabsf(dir.Dot(up)) < 0.00001f) return;
  const EVec3 right = dir.Cross(up).SafeGetNormal();
  EVec3 forward = up.Cross(right);
  if (forward.Length() < 0.00001f) return;
  forward.Normalize();
  // The angle has to be measured before the new rotation is applied; afterwards it would be zero
  // and the turn animation would never blend in.
  const float fAngle = ArcCos(forward.Dot(pPhysics->GetForward()));
  pPhysics->SetAbsRotation(right, forward, up, false);

  ESkelAnim* pCycle = m_pPlayer->IsPlayingAnim("TkCycle.jan");
  ESkelAnim* pTurn = m_pPlayer->IsPlayingAnim("tk_turn.jan");
  if (!pTurn) {
    // The turn animation is added only once the cycle is fully blended in. Both then switch to
    // manual blending, since their weights are set by hand below to add up to 1.
    if (!pCycle || pCycle->GetBlendFactor() < 1.0f) return;
    pTurn = m_pPlayer->LoadAnim(kTurnAnim, 0.05f, true);
    if (!pTurn) return;
    pTurn->SetManualBlend(true);
    pCycle->SetManualBlend(true);
  }
  // The faster the turn, the stronger the turn animation: at dt = 1/30 an angle of 0.5 asks for a
  // weight of 0.5, and 1 or more for full weight. The weight moves by at most dt * 10 per frame,
  // so going from 0 to 1 takes about 0.1 seconds.
  const float fTarget = MIN(1.0f, fAngle / (dt * 30.0f));
  float b = pTurn->GetBlendFactor();
  const float fStep = dt * 10.0f;
  if (fTarget > b)
    b = MIN(fTarget, b + fStep);
  else
    b = MAX(fTarget, b - fStep);
  pTurn->SetBlendFactor(b);
  if (pCycle) pCycle->SetBlendFactor(1.0f - b);
}

// The telekinesis claw: its auxiliary entities, its state machine, grabbing
// and releasing, the arc it draws from its source, its light and its pose.
#include "Entity/TeleKinesisEntity.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Entity/PlayerEntity.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/TKControlHandler.h"
#include "Path/SplineController.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Curve.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Random.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/DomainSearch.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/TextureManager.h"

// Runs the telekinesis claw as a state machine with a holder hand, a marker, a camera target and a
// line emitter as its helpers. SetState may refuse a change, EnterState does the work of arriving
// in a state, and ProcessFrame calls ProcessState to move things along and choose the next state.
// ETKControlHandler::sm_bCarry splits the behaviour: in carry mode the claw looks for a target
// beneath itself, otherwise SetTargetEntity does the whole preparation. What the target had
// before, such as gravity and shadow, is recorded on taking it and given back by ReleaseTarget, so
// the two must stay paired.
IMPLEMENT_ENTITY_CLASS(ETelekinesisEntity, "EntityType_Telekinesis", EntityType_Telekinesis, EMeshEntity)

namespace tkclaw {

const char kClawMesh[] = "characters/GenericMover.plb";
const char kHolderMesh[] = "characters/CharacterProps/Zol_MeleeArmRt_2.plb";
const char kHolderMeshBV[] = "characters/CharacterProps/Zol_MeleeArmRt_2BV.plb";
const char kMarkerMesh[] = "GlobalModels/GO_GlobalObjects/TK_Arrow.plb";
const char kMarkerMeshBV[] = "GlobalModels/FX_Models/TKReticleBV.plb";
const char kMarkerAnim[] = "Anims/Objects/TK_Arrow_Idle.jan";
const char kReticle[] = "Textures/FXTextures/TK_Reticle.tga";
const char kReticleBV[] = "Textures/FXTextures/TK_ReticleBV.tga";
const char kClawOpen[] = "workresource\\anims\\Objects\\TK_Claw_Open.jan";
const char kClawClosed[] = "workresource\\anims\\Objects\\TK_Claw_Closed.jan";
const char kDefaultLiftAnim[] = "Anims/DivuRoz/MeleeArms/TK/Lift.jan";
const char kDefaultGripAnim[] = "Anims/DivuRoz/MeleeArms/TK/Grab.jan";
const char kDefaultThrowAnim[] = "Anims/DivuRoz/MeleeArms/TK/Throw.jan";
const char kDefaultAttachJoint[] = "meleeArmRtRootJ_1";
const char kSourceFile[] = "Source/game/luatest/Entity/TeleKinesisEntity";
// The start-up cue "TK_Throw".
const int kCUE_Throw = 26;
// The reach along the arc and the line's fade-in, in milliseconds.
const float kReachMs = 300.0f;
const float kLineFadeInMs = 500.0f;

bool Carry() { return ETKControlHandler::sm_bCarry; }

EEntity* Player() { return AppWorld() ? AppWorld()->GetPlayer() : nullptr; }

EVec3 PlayerUp() {
  EEntity* p = Player();
  return p && p->GetPhysics() ? p->GetPhysics()->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
}

EVec3 PlayerPos() {
  EEntity* p = Player();
  return p ? p->GetPosition() : EVec3(0.0f, 0.0f, 0.0f);
}

// The world position of a joint of a mesh entity; zero when it has none.
EVec3 JointPos(EEntity* pEntity, const char* szJoint) {
  if (!pEntity || !pEntity->IsMeshEntity()) return EVec3(0.0f, 0.0f, 0.0f);
  EMesh* pMesh = static_cast<EMeshEntity*>(pEntity)->GetMesh();
  return pMesh ? pMesh->GetJointWorldPos(szJoint) : EVec3(0.0f, 0.0f, 0.0f);
}

EVec3 BubbleJoint(const char* szJoint) { return JointPos(AppWorld() ? AppWorld()->GetThoughtBubble() : nullptr, szJoint); }

// Does nothing for a null entity or one without physics, so callers hand over the helper entities
// unchecked.
void Put(EEntity* pEntity, const EVec3& v) {
  if (pEntity && pEntity->GetPhysics()) pEntity->GetPhysics()->SetPosition(v);
}

EVec3 UpOf(EEntity* pEntity) {
  return pEntity && pEntity->GetPhysics() ? pEntity->GetPhysics()->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
}

// Used as an up vector here: the default is +Y, lifting goes along it, and SetGravityDir is given
// the player's up.
EVec3 GravityOf(EEntity* pEntity) {
  return pEntity && pEntity->GetPhysics() ? pEntity->GetPhysics()->GetGravityDir() : EVec3(0.0f, 1.0f, 0.0f);
}

// A null string from the lookup is replaced by the default too, so the result is null only if
// szDefault is.
const char* StringValue(EEntity* pEntity, const char* szKey, const char* szDefault) {
  const char* s = szDefault;
  if (pEntity) pEntity->GetValue(szKey, s);
  return s ? s : szDefault;
}

void SetNoCollision(EEntity* pEntity, bool bNoPhysics) {
  EPhysics* p = pEntity ? pEntity->GetPhysics() : nullptr;
  if (!p) return;
  p->SetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE, false);
  p->SetFlag(PHYSICS_NOPHYSICS, bNoPhysics);
}

unsigned TextureHandle(const char* szName, unsigned dwFlags) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (!pTextures) return 0;
  return pTextures->GetTextureHandle(pTextures->AddTexture(szName, dwFlags, nullptr));
}

void Fatal(int iLine, const char* szMessage) { g_ErrorManager.ErrorMessage(kSourceFile, iLine, szMessage, false); }

}  // namespace tkclaw

using namespace tkclaw;

// ---------------------------------------------------------------- helpers

EMat4 ETelekinesisEntity::UpAlignment(const EVec3& U) {
  // Expects U to have unit length, since the dot product serves as the cosine of the turn. For U =
  // (1, 0, 0), d is 0, the axis is (0, 0, -1) and the turn is 90 degrees.
  EMat4 M;
  const EVec3 Y(0.0f, 1.0f, 0.0f);
  const float d = U.Dot(Y);
  // With U along Y the cross product below has no length and gives no axis; a dot product rounded
  // to just over 1 ends here too, before it reaches ArcCos.
  if (d >= 1.0f) return M;
  // The turn that carries Y onto U, so that the right and forward rows stay
  // square to U.
  EVec3 axis = Y.Cross(U);
  axis.Normalize();
  const EEuler e(EVec4(axis, ArcCos(d)).AxisAngleToEuler());
  const EVec3 right = EVec3(1.0f, 0.0f, 0.0f).RotateByEulerAngles(e);
  const EVec3 forward = EVec3(0.0f, 0.0f, 1.0f).RotateByEulerAngles(e);
  M.SetFromBasisVectors(right, U, forward);
  return M;
}

// Keeps U exactly and bends F to fit: right is square to both, and forward is rebuilt from U and
// right. With U = (0, 1, 0) and F = (0, 1, 1), right is (-1, 0, 0) and forward (0, 0, 1). F must
// not run along U, or right has no length.
void ETelekinesisEntity::OrientEntity(EEntity* pEntity, const EVec3& U, const EVec3& F) {
  EPhysics* p = pEntity ? pEntity->GetPhysics() : nullptr;
  if (!p) return;
  p->SetGravityDir(U);
  EVec3 right = F.Cross(U);
  right.Normalize();
  EVec3 forward = U.Cross(right);
  forward.Normalize();
  p->SetAbsRotation(right, forward, U, false);
}

// ---------------------------------------------------------------- set-up

ETelekinesisEntity::ETelekinesisEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}

// Run after every load of the holder's mesh, at the start and on each swap, so the hand is again
// unseen and out of collisions until a target fades it in. Needs m_pHolder to be set.
void ETelekinesisEntity::SetupHolder() {
  SetNoCollision(m_pHolder, false);
  m_pHolder->SetAlpha(0.0f, 0.0f);
}

// As for the holder, but the idle animation is started again as well, now on the newly loaded
// mesh.
void ETelekinesisEntity::SetupMarker() {
  SetNoCollision(m_pMarker, false);
  m_pMarker->SetAlpha(0.0f, 0.0f);
  m_pMarker->LoadAnim(kMarkerAnim, 0.0f, true);
}

// Creates the helpers under names built from the claw's own, so that each claw has its own set: a
// claw called A gets ATKHolder, ATKCameraTarget, ATKMarker and ATKTKClawLine.
void ETelekinesisEntity::InitEntity(EDomain* pDomain) {
  EMeshEntity::InitEntity(pDomain);
  if (!LoadMesh(kClawMesh, kDATATYPE_COMMON)) Fatal(__LINE__, "Could not load TK_Claw model");

  char szName[200];
  // A null name becomes an empty string, since passing null for %s is undefined.
  const char* N = GetName() ? GetName() : "";
  snprintf(szName, sizeof(szName), "%sTKHolder", N);
  m_pHolder = EMeshEntity::Create(pDomain, szName);
  if (!m_pHolder || !m_pHolder->LoadMesh(kHolderMesh, kDATATYPE_COMMON))
    Fatal(__LINE__, "Could not load TK_Holder hand model");
  m_pHolder->AttachScript("dummy", szName, nullptr, false, true, true);
  SetupHolder();

  snprintf(szName, sizeof(szName), "%sTKCameraTarget", N);
  m_pCameraTarget = EMeshEntity::Create(pDomain, szName);
  if (m_pCameraTarget) {
    SetNoCollision(m_pCameraTarget, true);
    m_pCameraTarget->SetVisible(false);
  }

  snprintf(szName, sizeof(szName), "%sTKMarker", N);
  m_pMarker = EMeshEntity::Create(pDomain, szName);
  if (!m_pMarker || !m_pMarker->LoadMesh(kMarkerMesh, kDATATYPE_COMMON))
    Fatal(__LINE__, "Could not load TKMarker arrow model");
  SetNoCollision(m_pMarker, false);
  m_pMarker->SetAlpha(0.0f, 0.0f);
  m_pMarker->SetVisible(false);
  m_pMarker->LoadAnim(kMarkerAnim, 0.0f, true);

  snprintf(szName, sizeof(szName), "%sTKClawLine", N);
  m_pClawLine = static_cast<ELineParticleEntity*>(ELineParticleEntity::Create(pDomain, szName));
  if (m_pClawLine) {
    const float kPi = 3.14159265f;
    m_pClawLine->SetMaxParticles(1350);
    m_pClawLine->InitParticleEmitter();
    // Radians: from 45 to 135 degrees.
    m_pClawLine->SetConeAngle(kPi / 4.0f, 3.0f * kPi / 4.0f);
    m_pClawLine->SetParticleSpeed(1.0f, 10.0f);
    m_pClawLine->SetParticleStartSize(20.0f, 20.0f);
    m_pClawLine->SetMaxParticlesPerSec(100.0f);
    m_pClawLine->SetParticleLifetime(0.2f, 0.2f);
    m_pClawLine->SetMaxStartOffset(20.0f);
    if (EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr)
      m_pClawLine->SetTexture(pTextures->AddTexture("workresource/textures/phatline.tga", 1, nullptr));
    m_pClawLine->SetFlag(kPARTICLEEMITTER_POINTSPRITE);
    m_pClawLine->SetActive(false);
  }

  AttachScript("TKClaw", N, nullptr, false, true, true);
  // Comes after the claw's own AttachScript because the emitter's id is written into the claw's
  // script table. The emitter's script is attached first, before its id is read.
  if (m_pClawLine) {
    snprintf(szName, sizeof(szName), "%sZolTKClawLine", N);
    m_pClawLine->AttachScript("ParticleEmitter", szName, nullptr, false, false, true);
    if (EScriptVM* pVM = EScriptVM::m_spScriptVM)
      if (GetScriptObject())
        pVM->SetScriptTableValueAsId(GetScriptObject(), "lineEmitter", (int)m_pClawLine->GetScriptId());
  }

  // Each of the three phases gets its own start and its own rate per millisecond, so the inner
  // points of the arc don't swing together. A rate of 0.25 turns a phase by 4 radians in a 16 ms
  // frame.
  for (int i = 0; i < 3; ++i) {
    m_afWobblePhase[i] = g_RenderRand.frand(0.0f, 3.14159265f);
    m_afWobbleRate[i] = g_RenderRand.frand(-0.25f, 0.25f);
  }

  // Set directly, not through SetState, so no entry work is done and simulation is not switched
  // here.
  m_eState = kTKSTATE_IDLE;
  SetVisible(false);
  m_szSnapEntityType[0] = '\0';
  SetBaseInterestLevel(0);
  m_hReticleTexture = TextureHandle(kReticle, 1);
  m_vApparentDestination = EVec3(0.0f, 0.0f, 0.0f);
  m_vSourcePos = EVec3(0.0f, 0.0f, 0.0f);
  m_vCollideNormal = EVec3(0.0f, 1.0f, 0.0f);
}

// The helpers were created for this claw alone and are queued for deletion along with it. Without
// a world there is no queue to put them in.
void ETelekinesisEntity::InternalDelayedDelete() {
  EMeshEntity::InternalDelayedDelete();
  if (!AppWorld()) return;
  AppWorld()->DelayedDelete(m_pHolder);
  AppWorld()->DelayedDelete(m_pCameraTarget);
  AppWorld()->DelayedDelete(m_pMarker);
  AppWorld()->DelayedDelete(m_pClawLine);
}

// Swaps the look only for levels whose name begins with a capital BV, such as BV1; a null name
// changes nothing.
void ETelekinesisEntity::LoadMeshes(const char* szLevel) {
  if (!szLevel || strncmp(szLevel, "BV", 2) != 0) return;
  m_hReticleTexture = TextureHandle(kReticleBV, 0);
  if (m_pHolder) {
    m_pHolder->LoadMesh(kHolderMeshBV, kDATATYPE_LEVEL_CHARACTER);
    SetupHolder();
  }
  if (m_pMarker) {
    m_pMarker->LoadMesh(kMarkerMeshBV, kDATATYPE_LEVEL_CHARACTER);
    SetupMarker();
  }
  // Tells UnloadMeshes that there is something to put back.
  m_bLevelMeshes = true;
}

// Takes no notice of the level's name: the flag set by LoadMeshes decides, so a level that swapped
// nothing costs no reloading.
void ETelekinesisEntity::UnloadMeshes(const char*) {
  if (!m_bLevelMeshes) return;
  m_hReticleTexture = TextureHandle(kReticle, 1);
  if (m_pHolder) {
    m_pHolder->LoadMesh(kHolderMesh, kDATATYPE_COMMON);
    SetupHolder();
  }
  if (m_pMarker) {
    m_pMarker->LoadMesh(kMarkerMesh, kDATATYPE_COMMON);
    SetupMarker();
  }
  m_bLevelMeshes = false;
}

// ---------------------------------------------------------------- states

bool ETelekinesisEntity::SetState(TKState eState) {
  // Asking for the current state counts as success but does not repeat the entry work, so timers
  // and animations run on.
  if (eState == m_eState) return true;
  const TKState eOld = m_eState;
  // Letting go of a held target may be refused; the claw then keeps both.
  if ((eState == kTKSTATE_ROAM && eOld == kTKSTATE_HOLD) || (eState == kTKSTATE_DROP && Carry())) {
    if (!AllowedToDrop()) return false;
  }
  // Stored before EnterState, which switches on it and calls methods that read it.
  m_eState = eState;
  // Undoes the ENTITY_NOSIMULATE that ProcessFrame sets on a resting claw and its holder.
  if (eOld == kTKSTATE_IDLE) {
    SetEntityFlag(ENTITY_NOSIMULATE, false);
    if (m_pHolder) m_pHolder->SetEntityFlag(ENTITY_NOSIMULATE, false);
  }
  EnterState(eOld);
  return true;
}

// The entry work for the state now in m_eState. Where the way in matters, as for ROAM and GRAB,
// eOld chooses what is done.
void ETelekinesisEntity::EnterState(TKState eOld) {
  switch (m_eState) {
    case kTKSTATE_IDLE:
      DeleteLight();
      if (m_pClawLine) m_pClawLine->ResetParticleEmitter();
      // A later reach starts from the bubble again.
      m_bOpenFromTarget = false;
      break;
    case kTKSTATE_FORM:
      SetVisible(true);
      SetBaseInterestLevel(300);
      // The joint is read once on entry, and InitPosition below starts the claw from that point.
      if (m_bPlayerSource) m_vSourcePos = JointPos(Player(), "armJEndRt_1");
      m_fOpenTime = 0.0f;
      LoadAnim(kClawOpen, 0.0f, true);
      AddLight();
      InitPosition(m_vSourcePos);
      break;
    case kTKSTATE_GRAB:
      EnterGrab(eOld);
      break;
    case kTKSTATE_LIFT:
      EnterLift();
      break;
    case kTKSTATE_ROAM:
      // From a reach the player is given control of the claw; from a hold the target is let go;
      // from idle the claw has no place yet and is put on the ground under the player.
      if (eOld == kTKSTATE_REACH) {
        if (AppControls()) AppControls()->SetControlHandler(kCONTROL_TELEKINESIS, nullptr);
      } else if (eOld == kTKSTATE_HOLD) {
        ReleaseTarget(false);
      } else if (eOld == kTKSTATE_IDLE) {
        m_vCollideNormal = PlayerUp();
        EEntity* pPlayer = Player();
        const float fGround = pPlayer && pPlayer->GetPhysics() ? pPlayer->GetPhysics()->GetGroundDist() : 0.0f;
        // Goes down along the player's own up by his distance to the ground: at 90 above it, P
        // lies 90 below his position.
        const EVec3 P = PlayerPos() - m_vCollideNormal * fGround;
        m_vApparentDestination = P;
        Put(this, P);
        Put(m_pCameraTarget, P);
        Put(m_pMarker, P);
        m_bGravNormal = false;
        if (GetPhysics()) GetPhysics()->SetGravityDir(PlayerUp());
        m_vTargetOffset = EVec3(0.0f, 0.0f, 0.0f);
        EVec3 vForward = pPlayer && pPlayer->GetPhysics() ? pPlayer->GetPhysics()->GetForward() : EVec3(0, 0, 1);
        AdjustPosition(10.0f, vForward, 0.0f, 0.0f);
      }
      if (Carry()) LoadAnim(kClawOpen, 0.5f, true);
      break;
    case kTKSTATE_DROP:
      // Must come before m_pTarget is cleared, as it gives the target its gravity back.
      ReleaseTarget(false);
      if (Carry() && eOld == kTKSTATE_HOLD) LoadAnim(kClawOpen, 1.0f, true);
      m_fFadeTime = 0.0f;
      for (EVec3& v : m_avDropDrift) {
        // Drawn one by one because C++ leaves the order in which constructor arguments are
        // evaluated open. The results are rates per millisecond: a draw of 0.75 gives 0.05
        // sideways, which CalculateArc turns into 25 after 500 ms.
        const float a = g_RenderRand.frand(), b = g_RenderRand.frand(), c = g_RenderRand.frand();
        v = EVec3(0.2f * (a - 0.5f), 0.1f * b, 0.2f * (c - 0.5f));
      }
      m_pTarget = nullptr;
      SetBaseInterestLevel(0);
      DimLight();
      m_nSnapState = 0;
      break;
    case kTKSTATE_THROW: {
      if (m_pHolder) {
        m_pHolder->LoadAnim(StringValue(m_pTarget, "TKThrowAnim", kDefaultThrowAnim), 0.0f, true);
        m_pHolder->SetAlpha(0.0f, 500.0f);
      }
      if (AppManagers() && AppManagers()->m_pSoundManager && AppManagers()->m_auStartupSoundCues[kCUE_Throw])
        AppManagers()->m_pSoundManager->PlaySoundCue(AppManagers()->m_auStartupSoundCues[kCUE_Throw], 0, false);
      // A path that hits the claw itself counts as hitting nothing; with no hit at all the earlier
      // snap entity stays.
      if (m_pTrajectoryHit) m_pSnapEntity = m_pTrajectoryHit == this ? nullptr : m_pTrajectoryHit;
      break;
    }
    default:
      break;
  }
}

// In carry mode, looks for a target if the claw comes from roaming or reaching, then closes on it,
// or on nothing if none was found. Outside carry mode the target and the holder were already
// prepared by SetTargetEntity.
void ETelekinesisEntity::EnterGrab(TKState eOld) {
  if (Carry()) {
    if (eOld == kTKSTATE_ROAM || eOld == kTKSTATE_REACH) GrabTarget();
    if (!m_pTarget) {
      LoadAnim(kClawClosed, 0.5f, true);
    } else {
      EMat4 M = UpAlignment(UpOf(m_pTarget));
      const EVec3 G = m_pTarget->GetPosition() + M.Mul3Vec3(m_vTargetOffset);
      const float d = (G - GetPosition()).Length();
      // The further the claw still is from the grip, the slower it closes: 510 away gives a blend
      // of 1. The floor of 10 holds it at about 0.14 from 30 inwards and keeps the root's argument
      // positive.
      const float fBlend = sqrtf(MAX(d - 20.0f, 10.0f) / 490.0f);
      if (ESkelAnim* pAnim = LoadAnim(kClawClosed, fBlend, true)) {
        // Stays at 1 unless the target sets its own factor.
        float fFactor = 1.0f;
        m_pTarget->GetValue("TK_CloseFactor", fFactor);
        pAnim->SetPartialBlendFactor(fFactor);
      }
      // Forgets the tilt, since the pose below is built from the spin alone; RotateClaw then goes
      // on from an upright claw.
      m_vSway = EVec3(0.0f, 0.0f, 0.0f);
      M.RotateY(m_fSpin);
      SetMeshRotation(M.ToEuler());
      if (GetPhysics()) GetPhysics()->SetRelRotation(M, false);
    }
  }
  m_fTimeToDestination = 1.0f;
}

// Fixes the heights for the lift and hangs the target on the holder's hand. Outside carry mode D
// is simply 100 along up, so the hold point lies 100 above where the target was grabbed.
void ETelekinesisEntity::EnterLift() {
  EVec3 U = PlayerUp();
  const EVec3 S = m_bPlayerSource ? PlayerPos() : m_vSourcePos;
  if (m_pTarget) U = GravityOf(m_pTarget);
  const EMat4 M = UpAlignment(U);
  const EVec3 G = (!Carry() && m_pTarget) ? m_pTarget->GetPosition() : GetPosition();
  m_vGrabPos = G;
  const EVec3 D = Carry() ? G - (S + U * 100.0f) - M.Mul3Vec3(m_vTargetOffset) : U * 100.0f;
  m_vHoldPoint = G + U * D.Dot(U);
  m_vLastTargetPos = m_vHoldPoint;
  // ProcessLift waits for this timer to pass 175 ms before it accepts that a lift has stalled.
  m_fHoldTime = 0.0f;
  m_pSnapEntity = nullptr;
  m_nSnapState = 0;
  if (!m_pTarget) return;

  EPhysics* pTarget = m_pTarget->GetPhysics();
  OrientEntity(this, GravityOf(m_pTarget), pTarget ? pTarget->GetForward() : EVec3(0, 0, 1));
  const char* szJoint = StringValue(m_pTarget, "TKAttachJoint", kDefaultAttachJoint);
  EPhysics* pHand = m_pHolder ? m_pHolder->GetPhysics() : nullptr;
  if (!pTarget) return;
  // A target that already hangs on something keeps that bond: its parent is hung on the hand
  // instead. ReleaseTarget makes the same distinction when it lets go. The check afterwards only
  // reports a failure.
  if (EPhysics* pParent = pTarget->GetAttachParent()) {
    pParent->AttachToParent(pHand, nullptr, szJoint);
    if (pParent->GetAttachParent() != pHand)
      g_ErrorManager.TraceMessagef(TT_Error, "%s did not attach to claw %s", m_pTarget->GetName(), GetName());
    return;
  }
  m_pTarget->AttachToParent(m_pHolder, nullptr, szJoint);
  const char* szGrip = nullptr;
  // Only a target that names its own grip animation is moved to the joint's origin, turned half
  // round if its mesh faces backwards. Others keep the place they had relative to the hand.
  if (m_pTarget->GetValue("TKGripAnim", szGrip)) {
    pTarget->SetRelRotation(m_pTarget->IsMeshBackwards() ? MatrixRotateY(180.0f) : EMat4(), true);
    pTarget->SetRelPosition(EVec3(0.0f, 0.0f, 0.0f), true);
  }
  // The inverse of the target's turn relative to the hand, so it has to be read after the reset
  // above.
  m_mGripRotation = pTarget->GetRelTrans().GetRotation().Inverse();
  if (pTarget->GetAttachParent() != pHand)
    g_ErrorManager.TraceMessagef(TT_Error, "%s did not attach to claw %s", m_pTarget->GetName(), GetName());
}

// True while any animation on the holder's first skeleton is short of its end. A holder without
// mesh or skeleton counts as finished, so GRAB and LIFT don't wait for it for ever.
bool ETelekinesisEntity::HolderAnimating() const {
  EMesh* pMesh = m_pHolder ? m_pHolder->GetMesh() : nullptr;
  if (!pMesh || pMesh->GetNumSkeletons() == 0) return false;
  EList<ESkelAnim*>& anims = pMesh->GetSkeleton(0)->GetSkelAnims();
  for (POSITION pos = anims.GetHeadPosition(); pos;) {
    if (anims.GetNext(pos)->GetFramePct() < 1.0f) return true;
  }
  return false;
}

void ETelekinesisEntity::ProcessFrame(float fFrameMS) {
  if (GetPhysics()) GetPhysics()->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
  // The state at the start decides when the base step runs: last for a lift, first for all others.
  // Kept in a local so that a change of state during the frame can't make it run twice or not at
  // all.
  const TKState eStart = m_eState;
  if (eStart != kTKSTATE_LIFT) EMeshEntity::ProcessFrame(fFrameMS);
  if (m_eState == kTKSTATE_IDLE) {
    // Waits until the holder has faded out, as a holder that is no longer simulated could not
    // finish its fade. SetState wakes both again.
    if (m_pHolder && m_pHolder->GetAlpha() == 0.0f) {
      SetEntityFlag(ENTITY_NOSIMULATE, true);
      m_pHolder->SetEntityFlag(ENTITY_NOSIMULATE, true);
    }
    return;
  }
  const EMat4 M = UpAlignment(m_pTarget ? UpOf(m_pTarget) : PlayerUp());
  for (int i = 0; i < 3; ++i) m_afWobblePhase[i] += m_afWobbleRate[i] * fFrameMS;
  ProcessState(fFrameMS, M);
  // Drawn after ProcessState, so the line ends where the claw is now, and not on frames in which
  // no time passes.
  if (m_bRenderEnabled && fFrameMS > 0.0f) {
    const bool bOpening = (m_eState == kTKSTATE_FORM || m_eState == kTKSTATE_REACH) && m_fOpenTime > 0.0f;
    // Relies on the order of the state values: those from GRAB to DROP must stay together in the
    // enum, with the states that draw the line between them.
    if (bOpening || (m_eState >= kTKSTATE_GRAB && m_eState <= kTKSTATE_DROP)) RenderRuziArc();
  }
  if (eStart == kTKSTATE_LIFT) EMeshEntity::ProcessFrame(fFrameMS);
}

// One step of the current state. M turns offsets into the frame of the target's up, or of the
// player's when there is no target.
void ETelekinesisEntity::ProcessState(float fFrameMS, const EMat4& M) {
  switch (m_eState) {
    case kTKSTATE_FORM:
    case kTKSTATE_REACH: {
      m_fOpenTime += fFrameMS;
      // Two clocks beside the open time: m_fHoldTime fades the line in while forming,
      // m_fArcBlendTime bends the stored shape into the arc while reaching.
      if (m_eState == kTKSTATE_FORM)
        m_fHoldTime += fFrameMS;
      else
        m_fArcBlendTime += fFrameMS;
      const bool bArc = m_pTarget && (m_eState == kTKSTATE_REACH || m_bOpenFromTarget);
      if (bArc) {
        const EVec3 vTo = m_pTarget->GetPosition() + M.Mul3Vec3(m_vTargetOffset);
        // Runs along the arc in 300 ms: at 150 ms t is 0.5. Past 300 ms t is held at 1, so the
        // last step of a reach ends on the target.
        Put(this, FindInterimArcPos(m_vArcStart, vTo, m_fOpenTime / kReachMs));
      } else {
        Put(this, BubbleJoint("bubbleJA_1"));
      }
      if (m_eState == kTKSTATE_REACH && m_fOpenTime > kReachMs) SetState(m_pTarget ? kTKSTATE_GRAB : kTKSTATE_HOLD);
      break;
    }
    case kTKSTATE_GRAB: {
      if (!m_pTarget) break;
      // Read anew in each frame, so the claw, marker, camera target and holder follow a moving
      // target while the grip animation plays. Only when that has ended is the lift animation
      // started and the state changed.
      m_vGrabPos = m_vDestination = m_vApparentDestination = m_pTarget->GetPosition();
      Put(this, m_vApparentDestination);
      Put(m_pMarker, m_vApparentDestination);
      Put(m_pCameraTarget, m_vDestination);
      Put(m_pHolder, m_vApparentDestination + m_vTargetOffset);
      if (HolderAnimating()) break;
      if (m_pHolder) m_pHolder->LoadAnim(StringValue(m_pTarget, "TKLiftAnim", kDefaultLiftAnim), 0.0f, false);
      // Starts at 0, so a target without this value is lifted; a value of 5 goes straight to
      // holding.
      int iValue = 0;
      m_pTarget->GetValue("Telekinesis", iValue);
      SetState(iValue == 5 ? kTKSTATE_HOLD : kTKSTATE_LIFT);
      break;
    }
    case kTKSTATE_LIFT:
      ProcessLift(fFrameMS, M);
      break;
    case kTKSTATE_ROAM:
      // An empty claw changes between ROAM and HOLD as something usable comes under it or leaves:
      // HOLD when nothing is there, ROAM when something is.
      if (Carry() && !m_pTarget && !FindTargetUnderClaw()) {
        SetTargetEntity(nullptr);
        SetState(kTKSTATE_HOLD);
      }
      break;
    case kTKSTATE_HOLD:
      // The change still passes through AllowedToDrop in SetState; if refused, it is tried again
      // in the next frame.
      if (!m_pTarget && FindTargetUnderClaw()) SetState(kTKSTATE_ROAM);
      break;
    case kTKSTATE_DROP:
      DimLight();
      m_fFadeTime += fFrameMS;
      // RenderRuziArc fades the line by the same two values, so the claw goes idle as the line
      // reaches zero alpha.
      if (m_fFadeTime > m_fFadeDuration) SetState(kTKSTATE_IDLE);
      break;
    case kTKSTATE_THROW:
      HandleFlinging();
      break;
    case kTKSTATE_SETTLE:
      HandleSettling();
      break;
    default:
      break;
  }
}

// Ends a lift either when it stalls or when the height is reached. In both cases SetState moves on
// to HOLD.
void ETelekinesisEntity::ProcessLift(float fFrameMS, const EMat4& M) {
  if (!m_pTarget) return;
  const EVec3 E = Carry() ? GetPosition() : m_pTarget->GetPosition();
  // Stalled means moved less than about 0.003 since the last frame, with more than 175 ms gone and
  // the holder's animation over. m_vLastTargetPos must therefore be updated only after this test.
  if ((E - m_vLastTargetPos).LengthSquared() < 0.00001f && m_fHoldTime > 175.0f && !HolderAnimating()) {
    SetState(kTKSTATE_HOLD);
    return;
  }
  m_fHoldTime += fFrameMS;
  m_vLastTargetPos = E;
  EVec3 S, U;
  if (!m_bPlayerSource) {
    S = m_vSourcePos;
    U = PlayerUp();
  } else {
    S = PlayerPos();
    U = GravityOf(m_pTarget);
  }
  // In carry mode the lift is done when the claw, less the grip offset, is 100 or more above the
  // source along U: with the source at 0 and an offset of 20, at a height of 120.
  const EVec3 D = Carry() ? (E - M.Mul3Vec3(m_vTargetOffset)) - (S + U * 100.0f) : E - m_vGrabPos;
  PositionTargetInHolder();
  // A negative mass ends the lift at once. The target has already been placed for this frame by
  // the line above.
  if (m_fTargetMass < 0.0f || D.Dot(U) >= 0.0f) SetState(kTKSTATE_HOLD);
}

// ---------------------------------------------------------------- targets

void ETelekinesisEntity::SetTargetEntity(EMeshEntity* pTarget) {
  // Null just forgets the target. Any other is measured for its grip height and taken off its
  // parent; outside carry mode it is also stopped, and claw, marker and holder are set around it.
  m_pTarget = pTarget;
  if (!pTarget) return;
  EPhysics* pPhysics = pTarget->GetPhysics();
  const EVec3 vGravity = GravityOf(pTarget);

  m_vTargetOffset = EVec3(0.0f, 0.0f, 0.0f);
  float fY = 0.0f;
  if (pTarget->GetScriptObject()) {
    // Only the height along gravity shapes the grip; the sideways values
    // are read for the scripts' sake and left out.
    pTarget->GetValue("TK_XOffset", m_vTargetOffset.x);
    pTarget->GetValue("TK_ZOffset", m_vTargetOffset.z);
    if (!pTarget->GetValue("TK_YOffset", fY)) {
      EMesh* pMesh = pTarget->GetMesh();
      if (pMesh) {
        const EBox3& box = pMesh->GetBox();
        const float fSkelScale = pMesh->GetNumSkeletons() > 0 ? pMesh->GetSkeleton(0)->GetScale().y : 1.0f;
        // Without a height of its own, the target is gripped at nine tenths of its scaled height:
        // a box 100 tall at scale 1.5 gives 135. A target without a script object keeps an offset
        // of zero.
        fY = 0.9f * (box.vMax.y - box.vMin.y) * pMesh->GetScale().y * fSkelScale;
      }
    }
  }
  m_vTargetOffset = vGravity * fY;

  if (pPhysics) pPhysics->UnsetStateFlag(PHYSICSSTATE_COLLIDED);
  pTarget->DetachFromParent();
  // In carry mode gravity, shadow and mass are seen to by GrabTarget, and the hand by EnterLift.
  if (Carry()) return;

  m_vGrabPos = pTarget->GetPosition();
  if (pPhysics) m_mGripRotation = pPhysics->GetAbsTrans().GetRotation();
  m_vTargetUp = UpOf(pTarget);
  m_vDestination = m_vApparentDestination = pTarget->GetPosition();
  const EVec3 vPlayerUp = PlayerUp();
  EVec3 dir = m_vApparentDestination - PlayerPos();
  // Leaves only the part level with the player, so the helpers turned to -dir face him without
  // leaning.
  dir = dir - vPlayerUp * dir.Dot(vPlayerUp);
  // The target is almost straight above or below him, so no level direction can be trusted from
  // the difference; its own forward is used.
  if (dir.Length() < 0.1f)
    dir = pPhysics ? pPhysics->GetForward() : EVec3(0.0f, 0.0f, 1.0f);
  else
    dir.Normalize();
  Put(this, m_vApparentDestination);
  Put(m_pMarker, m_vApparentDestination);
  m_vCollideNormal = vGravity;
  m_bGravNormal = false;
  OrientEntity(this, m_vCollideNormal, -dir);
  OrientEntity(m_pMarker, m_vCollideNormal, -dir);
  OrientEntity(m_pHolder, m_vCollideNormal, -dir);
  Put(m_pCameraTarget, m_vDestination);
  if (m_pHolder) {
    Put(m_pHolder, m_vApparentDestination + m_vTargetOffset);
    // Set to 0 at once and only then faded to 1 in 500 ms, so the hand appears from nothing
    // whatever its alpha was.
    m_pHolder->SetAlpha(0.0f, 0.0f);
    m_pHolder->SetAlpha(1.0f, 500.0f);
    m_pHolder->LoadAnim(StringValue(pTarget, "TKGripAnim", kDefaultGripAnim), 0.0f, false);
  }
  m_fTargetMass = 0.0f;
  // Standard mode leaves the target's shadow alone: a forced release must
  // not clear it.
  m_bTargetHadShadow = true;
  // Noted before the flag is cleared, so that ReleaseTarget turns gravity back on only for targets
  // that had it.
  m_bTargetHadGravity = pPhysics && pPhysics->GetFlag(PHYSICS_APPLYGRAVITY);
  if (m_bTargetHadGravity) {
    pPhysics->SetFlag(PHYSICS_APPLYGRAVITY, false);
    pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  }
  if (EScriptObject* pScript = pTarget->GetScriptObject()) pScript->SendMessagef("TKPickup", nullptr, 0, "");
}

// Returns the first suitable entity in the query's order, not the nearest, or null. Below means
// along the world's Y: a claw at (0, 200, 0) accepts (30, 10, -40) but not (50, 10, 0), as 50
// itself is outside.
EMeshEntity* ETelekinesisEntity::FindTargetUnderClaw() {
  EDomain* pLevel = AppWorld() ? AppWorld()->m_pLevelDomain : nullptr;
  EMemStack* pStack = GetThreadLocalStack();
  if (!pLevel || !pStack) return nullptr;
  const EVec3 P = GetPosition();
  // The query keeps only what lies below the claw inside its square, in the
  // query's order, so each entity's position is read once; the handler's
  // test runs after the walk, on the few kept.
  ETempArray<EEntity*> found(*pStack);
  pLevel->GetEntitiesWithinDistanceWhere(P, 1000.0f, true, found, [&P](const EVec3& Q) {
    // Each test whole (&, not &&): the walk branches once on the answer.
    return ((int)!(Q.y >= P.y) & (int)!(fabsf(Q.x - P.x) >= 50.0f) & (int)!(fabsf(Q.z - P.z) >= 50.0f)) != 0;
  });
  for (unsigned i = 0; i < found.Num(); ++i) {
    EMeshEntity* pMesh = static_cast<EMeshEntity*>(found[i]);
    if (ETKControlHandler::TestEntityForTKAbility(pMesh)) return pMesh;
  }
  return nullptr;
}

// Finding nothing leaves an earlier target in place. In carry mode it then does the recording that
// SetTargetEntity leaves out there.
void ETelekinesisEntity::GrabTarget() {
  if (EMeshEntity* pFound = FindTargetUnderClaw()) SetTargetEntity(pFound);
  if (!m_pTarget) return;
  if (Carry()) {
    EPhysics* pPhysics = m_pTarget->GetPhysics();
    m_bTargetHadGravity = pPhysics && pPhysics->GetFlag(PHYSICS_APPLYGRAVITY);
    if (m_bTargetHadGravity) {
      pPhysics->SetFlag(PHYSICS_APPLYGRAVITY, false);
      pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
    }
    m_bTargetHadShadow = m_pTarget->GetEntityFlag(ENTITY_DRAWSHADOW);
    // A held target casts a shadow while it is carried, even if it had none; ReleaseTarget
    // switches it off again in that case.
    if (!m_bTargetHadShadow) m_pTarget->SetEntityFlag(ENTITY_DRAWSHADOW, true);
  }
  // Cleared first, so a target without a mass counts as 0 and does not keep the last one's;
  // ProcessLift treats only negative values specially.
  m_fTargetMass = 0.0f;
  m_pTarget->GetValue("mass", m_fTargetMass);
}

// An unforced release outside carry mode only restores gravity and forgets the target. In carry
// mode, or when forced, the target is also detached, stopped and told of it. Only a forced release
// changes the state, to IDLE, which SetState does not put to AllowedToDrop.
void ETelekinesisEntity::ReleaseTarget(bool bForce) {
  if (m_pTarget) {
    EPhysics* pPhysics = m_pTarget->GetPhysics();
    if (bForce || Carry()) {
      if (!m_bTargetHadShadow) m_pTarget->SetEntityFlag(ENTITY_DRAWSHADOW, false);
      EPhysics* pParent = pPhysics ? pPhysics->GetAttachParent() : nullptr;
      EPhysics* pHand = m_pHolder ? m_pHolder->GetPhysics() : nullptr;
      // The target hangs on the hand or the claw itself, so it is detached. With any other parent
      // it was that parent which EnterLift hung on the hand, so the parent is let go and the
      // target stays on it.
      if (pParent && (pParent == pHand || pParent == GetPhysics()))
        m_pTarget->DetachFromParent();
      else if (pParent)
        pParent->DetachFromParent();
      if (pPhysics) {
        pPhysics->ResetNavInfo(false);
        pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
      }
      if (EScriptObject* pScript = m_pTarget->GetScriptObject()) pScript->SendMessagef("TKRelease", nullptr, 0, "");
      if (GetPhysics()) GetPhysics()->SetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE, false);
      if (EScriptObject* pOwn = GetScriptObject()) pOwn->CallMethodf("ReleaseTarget", nullptr);
    }
    if (m_bTargetHadGravity && pPhysics) pPhysics->SetFlag(PHYSICS_APPLYGRAVITY, true);
  }
  m_pTarget = nullptr;
  if (!bForce) return;
  // Must be tested before SetState changes the state: a throw cut short has to have its spline
  // stopped.
  if (m_eState == kTKSTATE_THROW) {
    ESplineController* pSpline = getSplineController();
    pSpline->setPath(0u);
    pSpline->setActive(false);
  }
  SetState(kTKSTATE_IDLE);
}

// ---------------------------------------------------------------- bubble

void ETelekinesisEntity::PunchBalloon() {
  // Starts the reach from the bubble. The arc's start is set after the change of state, which is
  // early enough because the arc is first sampled in the next ProcessState.
  SetState(kTKSTATE_REACH);
  RotateClaw(EVec3(0.0f, 0.0f, 0.0f), 0.0f);
  if (AppControls() && AppControls()->GetControlHandlerType() == kCONTROL_TELEKINESIS)
    if (ECamera* pCamera = AppCameras()->GetCurrentCamera()) pCamera->SetSecondaryTarget(m_pCameraTarget, 2, true);
  m_vArcStart = BubbleJoint("bubbleJA_1");
  if (EThoughtBubbleEntity* pBubble = AppWorld() ? AppWorld()->GetThoughtBubble1() : nullptr) {
    pBubble->SetVisible(false);
    pBubble->StartDimming();
  }
}

// Outside carry mode only notes where the arc starts, at the target if there is one. In carry mode
// it starts a reach from the bubble's joint.
void ETelekinesisEntity::OpenClaw() {
  if (!Carry()) {
    if (m_pTarget) m_vArcStart = m_pTarget->GetPosition();
    return;
  }
  m_vArcStart = BubbleJoint("bubbleJA_1");
  if (m_pTarget) m_bOpenFromTarget = true;
  // Just above zero: it passes the test in ProcessFrame for a claw that is opening, yet leaves the
  // reach at its very start, as 1e-7 of 300 ms is next to nothing.
  m_fOpenTime = 1e-7f;
  SetState(kTKSTATE_REACH);
}

// Restarts the blend, so that CalculateArc begins again from the stored shape, and puts the bubble
// away.
void ETelekinesisEntity::HideBubble() {
  m_fArcBlendTime = 0.0f;
  // A claw already on its way along the arc to a target keeps its time, or it would jump back to
  // the start.
  if (!m_bOpenFromTarget) m_fOpenTime = 0.0f;
  if (EThoughtBubbleEntity* pBubble = AppWorld() ? AppWorld()->GetThoughtBubble1() : nullptr) {
    pBubble->SetVisible(false);
    // Full alpha is restored once the bubble is hidden, so an earlier fade does not carry over to
    // its next showing.
    pBubble->SetAlpha(1.0f, 0.0f);
    pBubble->StartDimming();
  }
  if (AppControls() && AppControls()->GetControlHandlerType() == kCONTROL_TELEKINESIS)
    if (ECamera* pCamera = AppCameras()->GetCurrentCamera()) pCamera->SetSecondaryTarget(m_pCameraTarget, 2, true);
}


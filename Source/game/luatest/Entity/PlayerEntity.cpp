// The player character: set-up, reset, lean and offset of the drawn body,
// falling off the ball, idles and the dance, and the companion's records.
// Look targets and lock-on are in PlayerLook.cpp.
#include "Entity/PlayerEntity.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Entity/PowerEntities.h"
#include "Game/AppControls.h"
#include "Game/AppLevel.h"
#include "Game/AppWorld.h"
#include "Game/ControlHandler.h"
#include "Game/FrameClock.h"
#include "Game/LadderControlHandler.h"
#include "Game/PlayerControlHandler.h"
#include "Lua/lua.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Quaternion.h"
#include "TWMath/Random.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/ActionTable.h"
#include "VERirezo/BlendAnimController.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

// Runs the player character's life on top of EMeshEntity. InitEntity attaches the script before it
// asks that script for two emitters, then makes the bubble and knapsack; Reset returns everything
// to the starting state. Each frame, ProcessFrame eases the lean and offset, and GetMeshTrans
// later turns them into the drawn transform without touching the physics. The number of collide
// spheres is shared state: a third sphere means the ball is ridden, added in onActionChanged and
// taken away in MaybeFallOffBall. Idles run as a small state machine fed by GetIdle and the packed
// dance state. The Lua natives at the end expose parts of this to scripts.
IMPLEMENT_ENTITY_CLASS(EPlayerEntity, "EPlayerEntity", EntityType_NameOnly, EMeshEntity)
IMPLEMENT_ENTITY_CLASS(EThoughtBubbleEntity, "EntityType_ThoughtBubble", EntityType_ThoughtBubble, EMeshEntity)
IMPLEMENT_ENTITY_CLASS(EBallTrailEntity, "EBallTrailEntity", EntityType_NameOnly, EMeshEntity)

namespace playerentity {
// ProcessFrame_TiltAndOffset shrinks the drawn offset by this much whatever its length, so a long
// offset takes proportionally longer to vanish.
const float kOffsetDecaySpeed = 300.0f;  // units per second
const float kDustDelay = 0.16f;          // seconds of sliding before the dust
const float kBallAirTiltSpeed = 1.9f;
const float kWallProbe = 110.0f;
const float kWallProbeRadius = 40.0f;
const char kFacialDefault[] = "Anims/DivuRoz/GeneralFacial/Default.pba";

// Markers kept in an idle item's animation slot before an animation plays.
char s_cWait, s_cStart;
// The addresses of two separate static chars serve as tags, so neither can equal null or the
// address of a real ESkelAnim held in the same slot.
void* const kIDLE_WAIT = &s_cWait;
void* const kIDLE_START = &s_cStart;

// The exact comparison is deliberate: a tilt of exactly zero stands for "no lean", and the code
// below assigns that value outright instead of approaching it.
bool IsZero(const EVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The rotation that takes unit vector a to unit vector b.
EMat4 RotationBetween(const EVec3& a, const EVec3& b) {
  return EQuat(GetAxisAngleBetween(a, b)).ToMatrix();
}

// Falls back to the caller's domain while there is no world or it has no main domain yet.
EDomain* MainGameDomain(EDomain* pFallback) {
  return AppWorld() && AppWorld()->m_pMainDomain ? AppWorld()->m_pMainDomain : pFallback;
}
}  // namespace playerentity

// GetIdle adds a literal 9 to its pool and indexes this table with the remainder, so the two sizes
// must change together.
const char* const EPlayerEntity::kDefaultIdles[9] = {
    "ZoreRori01",      "ZoreRori02",      "ZoreRori03",     "ZoreRori04",   "default_pose_Rt",
    "default_pose_Lf", "ZoreRoriEye01", "ZoreRoriEye02", "ZoreRoriShrug"};

// ---- Set-up ----

void EPlayerEntity::InitEntity(EDomain* pDomain) {
  EMeshEntity::InitEntity(pDomain);
  SetEntityFlag(ENTITY_DRAWSHADOW | ENTITY_CAMERA_INVIS_INTERIOR | ENTITY_LIGHT_RIG, true);
  if (EPhysics* pPhysics = GetPhysics()) {
    pPhysics->SetFlag(PHYSICS_CHECKTRIGGERS, true);
    pPhysics->SetRelPosition(EVec3(0.0f, 2.0f, 1.0f), true);
  }
  // The script has to be attached before CreateEmitters, which calls a method on it and returns at
  // once when there is no script object.
  AttachScript("Ruzi", "Ruzi", nullptr, false, true, true);
  CreateEmitters();
  SetupEmitters();
  EDomain* pMain = playerentity::MainGameDomain(pDomain);
  m_pBubble = EThoughtBubbleEntity::Create(pMain, "ThoughtBubble");
  m_pKnapsack = EKnapsackEntity::Create(pMain, "Knapsack");
  SetViewCone(30.0f);
}

void EPlayerEntity::ResetPhysics() {
  // The trigger check is the player's own setting: it outlives the swap.
  const bool bTriggers = GetPhysics() && GetPhysics()->GetFlag(PHYSICS_CHECKTRIGGERS);
  // The old physics object is replaced here, so the flag had to be read above; anything else set
  // on the old object has to be set again by the caller.
  SetPhysics(EPhysicsFactory::CreatePlayerPhysics(this));
  if (bTriggers) GetPhysics()->SetFlag(PHYSICS_CHECKTRIGGERS, true);
  GetPhysics()->GetTriCache(true);
}

void EPlayerEntity::CreateEmitters() {
  EScriptObject* pScript = GetScriptObject();
  if (!pScript) return;
  int aIds[2] = {0, 0};
  // The format asks for no inputs and two integer results, the script ids of the emitters. If the
  // call fails, the members keep what they held.
  if (!pScript->CallMethodf("createEmitters", "/II", &aIds[0], &aIds[1])) return;
  EEntity* aKept[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    EEntity* pEntity = EEntity::FromScriptId((uint32_t)aIds[i]);
    // An id that names nothing, or an entity that is not a particle emitter, leaves its slot null.
    // The class check also makes the static_cast in SetupEmitters valid.
    if (!pEntity || !pEntity->IsA(EParticleEmitterEntity::StaticClass())) continue;
    if (pEntity->GetOwnerDomain() != GetOwnerDomain()) pEntity->SetOwnerDomain(GetOwnerDomain());
    aKept[i] = pEntity;
  }
  m_pEmitterA = aKept[0];
  m_pEmitterB = aKept[1];
}

// Runs at creation and again on each Reset. The script gets both ids, with 0 for a missing
// emitter; the emitters are then switched off and attached to the player with an identity offset.
void EPlayerEntity::SetupEmitters() {
  if (EScriptObject* pScript = GetScriptObject())
    pScript->CallMethodf("initEmitters", "II", m_pEmitterA ? m_pEmitterA->GetScriptId() : 0u,
                         m_pEmitterB ? m_pEmitterB->GetScriptId() : 0u);
  EMat4 identity;
  identity.LoadIdentity();
  for (EEntity* pEmitter : {m_pEmitterA, m_pEmitterB}) {
    if (!pEmitter) continue;
    static_cast<EParticleEmitterEntity*>(pEmitter)->SetActive(false);
    pEmitter->AttachToParent(this, &identity, nullptr);
  }
}

void EPlayerEntity::ChooseRestartAnim(bool bStandStill, char* szOut, size_t uSize) {
  szOut[0] = '\0';
  if (bStandStill) {
    snprintf(szOut, uSize, "anims/divuroz/standstill.jan");
    return;
  }
  EMesh* pMesh = GetMesh();
  if (!pMesh || pMesh->GetNumSkeletons() < 1) return;
  // Walks from the newest animation back to the oldest and takes the first with priority 0. If
  // none is found the result stays empty and SetupMesh restarts nothing. The name is cut to 199
  // characters, which with the 14 of the folder prefix fits the caller's 256-byte buffer.
  for (EListIter_<ESkelAnim*> it(pMesh->GetSkeleton(0)->GetSkelAnims(), kLISTITER_Tail); it; --it) {
    if ((*it)->GetPriority() != 0) continue;
    snprintf(szOut, uSize, "anims/divuroz/%.199s", (*it)->GetName());
    return;
  }
}

void EPlayerEntity::ConstrainAttachments() {
  EMesh* pMesh = GetMesh();
  if (!pMesh) return;
  ESkeleton* pHat = pMesh->FindSkeleton("hatRoot_1");
  EJoint* pHead = pMesh->FindJoint("headJEnd_1");
  if (pHat && pHead) {
    // The skeleton and joint belong to the current mesh, so this has to run again after every mesh
    // load.
    pHat->Constrain(pHead);
  } else {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: mesh '%s' has no %s; the hat is left unconstrained", GetName(),
                                 pMesh->GetName(), pHat ? "joint 'headJEnd_1'" : "skeleton 'hatRoot_1'");
  }
  LoadAnim("anims/divuRoz/Helmet/ZaduVudoraDefPose.jan", 0.0f, false);
  if (ESkeleton* pPack = pMesh->FindSkeleton("PackRootJ_1")) {
    if (EJoint* pSpine = pMesh->FindJoint("spineJC_1"))
      pPack->Constrain(pSpine);
    else
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: mesh '%s' has no joint 'spineJC_1'; the pack is left unconstrained",
                                   GetName(), pMesh->GetName());
  }
}

bool EPlayerEntity::SetupMesh(const char* szMesh, DATATYPE eType, bool bStandStill) {
  char szRestart[256];
  // Must come before LoadMesh, because the choice is read from the animations on the skeleton of
  // the mesh about to be replaced.
  ChooseRestartAnim(bStandStill, szRestart, sizeof(szRestart));
  if (!LoadMesh(szMesh, eType)) return false;
  ConstrainAttachments();
  if (m_pKnapsack) m_pKnapsack->InitAnims();
  if (szRestart[0]) LoadAnim(szRestart, 0.0f, false);
  // The action table is set only once; later mesh changes keep the one already there.
  if (!HasActionTable()) SetActionTable("anims/divuRoz/ruzi.asd", true, 1);
  return true;
}

void EPlayerEntity::Reset() {
  // A deadline of zero is enough to end the ignoring, since IsIgnoringPole needs a deadline later
  // than the current time.
  m_fPoleIgnoredUntil = 0.0f;
  // The swap comes ahead of the position, velocity and ground flag below, so that these are not
  // set on an object about to be replaced.
  ResetPhysics();
  SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
  if (AppControls() && AppControls()->GetControlHandler(kCONTROL_PLAYER)) AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr);
  SetupEmitters();
  SetPosition(EVec3(0.0f, 2.0f, 1.0f));
  SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  UnsetPhysicsStateFlag(PHYSICSSTATE_ONGROUND);
  SetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS, true);
  SetVisible(true);
  SetAlpha(1.0f, 0.0f);
  if (m_pBubble) m_pBubble->ResetThoughtBubble();
  m_bConfused = false;
  m_bJumpingEnabled = true;
  ClearCustomIdles();
}

void EPlayerEntity::OnUnloadLevel() {
  ClearCustomIdles();
  StopBabble();
  m_bJumpingEnabled = true;
}

// ---- Lifetime ----

void EPlayerEntity::CleanupReferences() {
  auto dead = [](EEntity* p) { return p && (!p->IsValid() || p->IsDead()); };
  if (dead(m_pIgnoredPole)) m_pIgnoredPole = nullptr;
  if (dead(m_pBubble)) m_pBubble = nullptr;
  if (dead(m_pKnapsack)) m_pKnapsack = nullptr;
  if (dead(m_pEmitterA)) m_pEmitterA = nullptr;
  if (dead(m_pEmitterB)) m_pEmitterB = nullptr;
  if (dead(GetLookTarget())) {
    // Calls the base version directly, bypassing the player's own override, and then releases the
    // lock-on separately because the locked entity is gone.
    EMeshEntity::SetLookTarget(nullptr, false, false);
    SetZLock(false);
  }
  EMeshEntity::CleanupReferences();
}

void EPlayerEntity::InternalDelayedDelete() {
  EMeshEntity::InternalDelayedDelete();
  if (!AppWorld()) return;
  // The player owns these four and takes them along when it is deleted. The ignored pole is only
  // referenced, so it is not in the list.
  for (EEntity* pOwned : {m_pEmitterA, m_pEmitterB, static_cast<EEntity*>(m_pBubble), static_cast<EEntity*>(m_pKnapsack)})
    if (pOwned) AppWorld()->DelayedDelete(pOwned);
}

// ---- Frame ----

void EPlayerEntity::ProcessFrame(float fFrameMS) {
  const float dt = fFrameMS * 0.001f;
  EMeshEntity::ProcessFrame(fFrameMS);
  ProcessFrame_TiltAndOffset(dt);
  // The target is tested again each frame, so one that stops qualifying is dropped even if nobody
  // asks for a new target.
  if (EEntity* pTarget = GetLookTarget())
    if (!CanHoldLookTarget(pTarget)) SetLookTarget(nullptr, true, true);
  ProcessFrame_DustFX();
  ProcessFrame_DefaultBlendAnim();
}

void EPlayerEntity::SetTiltParams(float fSpeed, float fReturnSpeed) {
  m_fTiltSpeed = fSpeed;
  m_fTiltReturnSpeed = fReturnSpeed;
  m_vDesiredTilt = EVec3(0.0f, 0.0f, 0.0f);
  m_vCurrentTilt = EVec3(0.0f, 0.0f, 0.0f);
}

void EPlayerEntity::ProcessFrame_TiltAndOffset(float dt) {
  using playerentity::IsZero;
  if (EMesh* pMesh = GetMesh()) {
    pMesh->SetFlags(pMesh->GetFlags() | EMesh::kFLAG_OwnerTrans);
    pMesh->InvalidateCachedPositions();
  }
  EPhysics* pPhysics = GetPhysics();
  if (!pPhysics) return;
  const EVec3 U = m_bTiltWorldSpace ? EVec3(0.0f, 1.0f, 0.0f) : pPhysics->GetUp();
  if (!IsZero(m_vDesiredTilt)) {
    // A slerp needs a direction to start from, so a lean that begins from "none" is seeded with
    // the up vector.
    if (IsZero(m_vCurrentTilt)) m_vCurrentTilt = U;
    float fRate = m_fTiltSpeed;
    // In the air on the ball the lean follows at a fixed rate, whatever SetTiltParams chose.
    if (AppControls() && AppControls()->GetControlHandlerType() == kCONTROL_BALL && !GetPhysicsStateFlag(PHYSICSSTATE_ONGROUND))
      fRate = playerentity::kBallAirTiltSpeed;
    m_vCurrentTilt = TWMath::Slerp(m_vCurrentTilt, m_vDesiredTilt, fRate * dt, true);
  } else if (!IsZero(m_vCurrentTilt)) {
    m_vCurrentTilt = TWMath::Slerp(m_vCurrentTilt, U, m_fTiltReturnSpeed * dt, true);
    // Once the lean is almost back at up it snaps to zero, which ends the easing and lets
    // GetMeshTrans skip the rotation.
    if (1.0f - m_vCurrentTilt.Dot(U) < 0.00001f) m_vCurrentTilt = EVec3(0.0f, 0.0f, 0.0f);
  }
  // Sweeps a sphere of radius 40 from 110 units above the player to the point where the leaned
  // head would be. When the check returns true, the lean is turned toward the point the sweep
  // ended at, which keeps the body from leaning through a wall.
  if (!m_bTiltWorldSpace && !IsZero(m_vCurrentTilt) && GetOwnerDomain()) {
    const EVec3 P = pPhysics->GetRelTrans().GetTranslation();
    const EVec3 up = pPhysics->GetUp();
    ECollide query(this);
    if (GetOwnerDomain()->LineCheck(P + up * playerentity::kWallProbe, P + m_vCurrentTilt * playerentity::kWallProbe,
                                    query, this, playerentity::kWallProbeRadius)) {
      const EVec3 d = query.vEnd - P;
      const float fLen = d.Length();
      if (fLen > 0.0f) m_vCurrentTilt = d * (1.0f / fLen);
    }
  }
  const float L = m_vCurrentOffset.Length();
  if (L > 0.0f) {
    // With dt 0.02 the step is 6 units: an offset 60 long loses a tenth, while one 3 long would
    // give 2, is clamped to 1 and becomes exactly zero. The test on L also guards the division.
    const float f = std::min(1.0f, playerentity::kOffsetDecaySpeed * dt / L);
    m_vCurrentOffset = m_vCurrentOffset - m_vCurrentOffset * f;
  }
  // The wish lasts one frame. Whoever wants the player to lean must call SetDesiredTilt every
  // frame, otherwise the body starts back toward up.
  m_vDesiredTilt = EVec3(0.0f, 0.0f, 0.0f);
}

void EPlayerEntity::ProcessFrame_DustFX() {
  bool bSlide = false;
  // The handler type is checked before the cast, because the slide start time exists only on the
  // on-foot handler. The script is told only when the state changes, not every frame.
  if (InAction(kAS_Slide) && AppControls() && AppControls()->GetControlHandlerType() == kCONTROL_PLAYER) {
    auto* pFoot = static_cast<EPlayerControlHandler*>(AppControls()->GetControlHandler(kCONTROL_PLAYER));
    bSlide = pFoot && AppClock()->GetSimElapsedTime() - pFoot->GetSlideStartTime() > playerentity::kDustDelay;
  }
  EScriptObject* pScript = GetScriptObject();
  if (bSlide != m_bDustOn) {
    m_bDustOn = bSlide;
    if (pScript) pScript->CallMethodf("onEnableDust", "b", (int)bSlide);
  }
  if (bSlide != m_bSlideSoundOn) {
    m_bSlideSoundOn = bSlide;
    if (pScript) pScript->CallMethodf("onEnableSlideSound", "b", (int)bSlide);
  }
}

void EPlayerEntity::ProcessFrame_DefaultBlendAnim() {
  EMesh* pMesh = GetMesh();
  if (EBlendAnimController* pController = pMesh ? pMesh->GetBlendAnimController() : nullptr)
    pController->PlayDefaultAnim(playerentity::kFacialDefault);
}

void EPlayerEntity::GetMeshTrans(EMat4& m) {
  EPhysics* pPhysics = GetPhysics();
  if (!pPhysics) {
    m.LoadIdentity();
    return;
  }
  m = pPhysics->GetAbsTrans();
  const bool bBall = pPhysics->GetNumCollideSpheres() > 2;
  float K = 0.0f;
  // A value the script does not supply counts as 0. When it is nonzero the lean is left out, but
  // the offset, ball lift and scale below still apply.
  if (!GetValue("bTKMonsterActive", K)) K = 0.0f;
  if (!playerentity::IsZero(m_vCurrentTilt) && K == 0.0f) {
    // The translation is saved and written back after the multiplication, so the lean turns the
    // body without moving it around the world origin.
    EVec3 p = m.GetTranslation();
    if (m_bTiltWorldSpace)
      m = m.Mul(playerentity::RotationBetween(EVec3(0.0f, 1.0f, 0.0f), m_vCurrentTilt));
    else
      m = playerentity::RotationBetween(pPhysics->GetUp(), m_vCurrentTilt).Mul(m);
    if (bBall) {
      const EVec3 c = pPhysics->GetTransformedCollideSphere(2).centre - pPhysics->GetAbsPosition();
      // Swings the body around the ball's centre. With the centre at (0,-50,0) from the player, a
      // tilt straight up cancels out and moves nothing, while a tilt of (1,0,0) puts the body at
      // (50,-50,0), beside the ball.
      p = p + c + m_vCurrentTilt * c.Length();
    }
    m.SetTranslation(p);
  }
  m.SetTranslation(m.GetTranslation() + m_vCurrentOffset);
  if (bBall) {
    float s = m_pBubble ? m_pBubble->GetSquish() : 1.0f;
    // Follows the ball's top: a squish of 1.2 lifts the body by 0.2 * 2 * 50 = 20 units, and one
    // below 1 lowers it. In the air the value is held to at least 1, so the body is never lowered
    // there.
    if (!GetPhysicsStateFlag(PHYSICSSTATE_ONGROUND)) s = std::max(1.0f, s);
    m.SetTranslation(m.GetTranslation() + pPhysics->GetUp() * ((s - 1.0f) * 2.0f * 50.0f));
  }
  if (EMesh* pMesh = GetMesh()) m = m.Mul(MatrixScale(pMesh->GetScale()));
}

void EPlayerEntity::onActionChanged() {
  EMeshEntity::onActionChanged();
  const int iPrev = GetPrevAction();
  const int iCur = GetCurAction();
  if (AppControls())
    if (EControlHandler* pHandler = AppControls()->GetControlHandler()) pHandler->onActionChanged(iPrev, iCur);
  // The third sphere, the ball, is added only once mounting has ended in the bubble idle;
  // GetMeshTrans and MaybeFallOffBall treat the player as riding from then on.
  if ((iPrev == kAS_Bubble_Mount_Fast || iPrev == kAS_Bubble_Mount) && iCur == kAS_Bubble_Idle && GetPhysics())
    GetPhysics()->SafeSetNumCollideSpheres(3);
  if (iPrev == kAS_Idle_General) m_uDanceState = 0;
}

void EPlayerEntity::onSoundCallback(unsigned uValue) {
  EMeshEntity::onSoundCallback(uValue);
  m_bBeat = true;
}

// ---- The ball ----

bool EPlayerEntity::MaybeFallOffBall(EPhysics::ECollideEx& c) {
  EPhysics* pPhysics = GetPhysics();
  // Only a hit on sphere index 2, the ball itself, can throw the player off.
  if (!pPhysics || m_bFallOffBallDisabled || c.iSrcPrimitive != 2 || c.eCollisionType == 1) return false;
  const EVec3 up = pPhysics->GetUp();
  EVec3 delta = c.m_vVelocity - pPhysics->GetRelVelocity();
  const float fUp = delta.Dot(up);
  // Upward change is removed first, so being pushed up by the ground does not count as a loss of
  // speed.
  if (fUp > 0.0f) delta = delta - up * fUp;
  const float fSpeed = pPhysics->GetRelVelocity().Length();
  if (fSpeed <= 0.0f) return false;
  const EVec3 dir = pPhysics->GetRelVelocity() * (1.0f / fSpeed);
  const float a = delta.Dot(dir);
  if (a > 0.0f) return false;
  // Both the absolute loss and its share of the speed must be large. Going from 400 to 250 along
  // the direction of travel gives a = -150 and a share of 0.375, which passes the second test;
  // from 1000 to 850 the share is 0.15 and the ball is kept.
  if (std::fabs(a) > std::fabs(kPC_LoseBallSpeed) && std::fabs(a / fSpeed) > 0.25f) {
    const EVec3 S = pPhysics->GetRelTrans().GetTranslation() + up * 10.0f;
    ECollide probe(nullptr);
    if (GetOwnerDomain() && GetOwnerDomain()->LineCheck(S, S + dir * 150.0f, probe, this, 0.0f)) return false;
    // The comparison above uses the size of the constant, so its sign is free to act as a switch:
    // a negative value means the player never falls off.
    if (kPC_LoseBallSpeed < 0.0f) return false;
    pPhysics->SetStateFlag(PHYSICSSTATE_POPBALL);
    pPhysics->SetNumCollideSpheres(2);
    // The hit record is kept in step with the physics object, whose ball sphere was just removed;
    // otherwise the caller would go on with three spheres.
    c.nSpheres = 2;
    if (m_pBubble && m_pBubble->GetPhysics()) m_pBubble->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    return true;
  }
  return false;
}

// ---- Poles, blasts and held items ----

void EPlayerEntity::IgnorePole(EEntity* pPole, float fSeconds) {
  // Only one pole is remembered, so a second call replaces the first. Called at 12.0 s with 0.5,
  // the pole is ignored until 12.5 and can be grabbed again from that moment.
  m_pIgnoredPole = pPole;
  m_fPoleIgnoredUntil = (AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f) + fSeconds;
}

bool EPlayerEntity::IsIgnoringPole(EEntity* pPole) const {
  const float fNow = AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f;
  return pPole && pPole == m_pIgnoredPole && m_fPoleIgnoredUntil > fNow;
}

EVec3 EPlayerEntity::GetPsiBlastSource() {
  EPhysics* pPhysics = GetPhysics();
  EMesh* pMesh = GetMesh();
  const EVec3 h = pMesh ? pMesh->GetJointWorldPos("headJA_1") : GetPosition();
  EVec3 aim = pPhysics ? pPhysics->GetForward() : EVec3(0.0f, 0.0f, 1.0f);
  if (EEntity* pTarget = GetLookTarget()) aim = ((pTarget->GetPosition() + pTarget->GetLookTargetOffset()) - h).SafeGetNormal();
  const EVec3 up = pPhysics ? pPhysics->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
  // For a head at (0,150,0), aim along +Z and up along +Y, the blast starts at (0,160,50).
  return h + aim * 50.0f + up * 10.0f;
}

bool EPlayerEntity::HasHeldItem() const {
  const char* szItem = nullptr;
  return GetValue("HeldItem", szItem) && szItem && szItem[0];
}

// ---- Animations ----

bool EPlayerEntity::GetAlternateAnim(const char* szName, EString& sOut, float&) {
  if (!AppLevel() || !szName) return false;
  const char* szLevel = AppLevel()->GetCurrentLevelName();
  // The folder prefix is the first two characters of the level name, unless the level script names
  // a custom directory, whose first two characters then replace it.
  char szPrefix[3] = {szLevel[0], szLevel[0] ? szLevel[1] : '\0', '\0'};
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  EScriptObject* pLevel = pVM ? pVM->GetLevelScriptObject() : nullptr;
  int iUse = 0;
  if (!pLevel || !pLevel->GetTableValue("bUseLOAnims", iUse) || iUse != 1) return false;
  const char* szCustom = nullptr;
  if (pLevel->GetTableValue("sLOAnimsCustomDir", szCustom) && szCustom && szCustom[0]) {
    szPrefix[0] = szCustom[0];
    szPrefix[1] = szCustom[1];
  }
  const char* pSep = nullptr;
  for (const char* p = szName; *p; ++p)
    if (*p == '/' || *p == '\\') pSep = p;
  if (!pSep) return false;
  EString out;
  // Inserts the prefix as an extra folder before the last separator: "anims/divuroz/walk.jan" with
  // prefix "AB" becomes "anims/divuroz\AB/walk.jan". A name without a separator has no alternate.
  out.Append(szName, (int)(pSep - szName));
  out.Append("\\");
  out.Append(szPrefix);
  out.Append(pSep);
  sOut = out;
  return true;
}

// ---- Idles ----

void EPlayerEntity::AddCustomIdle(const char* szAnim, bool bExclusive, bool bOnBeat) {
  // A null name adds nothing but still sets both switches, and the latest call decides them for
  // the whole list.
  if (szAnim) m_aCustomIdles.AddData(EString(szAnim));
  m_bCustomIdlesExclusive = bExclusive;
  m_bCustomIdlesOnBeat = bOnBeat;
}

void EPlayerEntity::ClearCustomIdles() {
  m_aCustomIdles.Empty();
  m_bCustomIdlesExclusive = false;
  m_bCustomIdlesOnBeat = false;
}

const char* EPlayerEntity::NextDanceStep(uint32_t& uState, uint32_t uRandom) {
  // The state packs three fields: bit 0 says steps are now picked at random, bits 1 to 15 hold the
  // step, and bits 16 and up count how often it has played. Zero is therefore a valid start:
  // "Dance01", not yet played.
  uint32_t s = (uState >> 1) & 0x7FFFu;
  uint32_t c = uState >> 16;
  const bool bRandom = (uState & 1u) != 0;
  const char* szName = "Dance01";
  uint32_t L = 4;
  switch (s) {
    case 1: szName = c <= 7 ? "Dance02" : "Dance03"; L = 10; break;
    case 2: szName = "Dance05"; L = 8; break;
    case 3: szName = "DanceLoop_01"; L = 8; break;
    case 4: szName = c == 4 ? "DanceLoop_02" : "DanceLoop_01"; L = 6; break;
    case 5: szName = c == 4 ? "DanceLoop_03" : "DanceLoop_01"; L = 6; break;
    default: break;
  }
  ++c;
  bool bNewRandom = bRandom;
  if (c >= L) {
    c = 0;
    // From state 0, "Dance01" plays four times, then step 3 plays eight times. From there on each
    // finished step is followed by a random one from 1 to 5; a random number of 7 gives 7 % 5 + 1
    // = 3. Once set, the random bit stays set.
    if (bRandom || s == 3) {
      bNewRandom = true;
      s = (uRandom % 5u) + 1u;
    } else {
      s = 3;
    }
  }
  uState = (c << 16) | ((s & 0x7FFFu) << 1) | (bNewRandom ? 1u : 0u);
  return szName;
}

const char* EPlayerEntity::GetIdle(bool bFirst) {
  const unsigned n = (unsigned)m_aCustomIdles.Num();
  const unsigned uPool = m_bCustomIdlesExclusive ? n : n + 9u;
  if (uPool == 0) return nullptr;
  // With two custom idles and no exclusive switch the pool is 11: draws 0 and 1 pick a custom
  // idle, 2 to 10 the nine defaults. An exclusive but empty list was turned away above, which also
  // avoids a modulo by zero.
  const unsigned r = (unsigned)g_SimRand.rand() % uPool;
  // The first custom idle decides for the whole list: if its name starts with "dance", in any
  // case, the custom entries are replaced by the dance sequence. Only a dance goes on past the
  // first animation of an item.
  const bool bDancing = n > 0 && strncasecmp(*m_aCustomIdles[0], "dance", 5) == 0;
  if (!bDancing && !bFirst) return nullptr;
  if (r >= n) return kDefaultIdles[r - n];
  if (bFirst) {
    m_uDanceState = 0;
    m_uDanceRandom = 0;
  }
  if (!bDancing) return *m_aCustomIdles[r];
  const char* szName = NextDanceStep(m_uDanceState, m_uDanceRandom);
  m_uDanceRandom = (uint32_t)g_SimRand.rand();
  // Works out the following step on a copy of the state, so the real state advances only once per
  // played step. The next dance call starts from the same state and returns the name preloaded
  // here.
  uint32_t uNext = m_uDanceState;
  const char* szNext = NextDanceStep(uNext, m_uDanceRandom);
  static char s_szPreload[80];
  snprintf(s_szPreload, sizeof(s_szPreload), "anims/divuroz/%s.jan", szNext);
  PreloadAnim(s_szPreload, 0.3f, true);
  return szName;
}

bool EPlayerEntity::Action_PlayRandomIdle(EActionPos& pos) {
  // The data slot is the state of the item: null on entry, then the wait or start marker, then the
  // playing animation. Clearing the beat on entry makes the item wait for a new one instead of
  // using one that came earlier.
  if (!pos.m_pData) {
    if (m_bCustomIdlesOnBeat) {
      m_bBeat = false;
      pos.m_pData = playerentity::kIDLE_WAIT;
    } else {
      pos.m_pData = playerentity::kIDLE_START;
    }
  }
  if (pos.m_bInterrupted) {
    pos.m_bInterrupted = false;
    return true;
  }
  if (pos.m_pData == playerentity::kIDLE_WAIT) {
    if (!m_bBeat) return false;
    pos.m_pData = playerentity::kIDLE_START;
  }
  char szFile[200];
  if (pos.m_pData == playerentity::kIDLE_START) {
    const char* szName = GetIdle(true);
    snprintf(szFile, sizeof(szFile), "anims/divuroz/%s.jan", szName ? szName : "");
    ESkelAnim* pAnim = szName ? LoadAnim(szFile, 0.2f, false) : nullptr;
    pos.m_pData = pAnim;
    if (!pAnim) {
      g_ErrorManager.TraceMessagef("ExecuteAction: Could not load anim '%s'", szFile);
      return true;
    }
    return false;
  }
  ESkelAnim* pAnim = static_cast<ESkelAnim*>(pos.m_pData);
  // The pointer was kept from an earlier frame, so it is checked against the animations still
  // playing before IsDone reads from it. If something else has replaced the animation, the item
  // ends.
  if (!IsPlayingAnim(pAnim)) {
    pos.m_pData = nullptr;
    return true;
  }
  if (!pAnim->IsDone()) return false;
  // Null here is the normal end of an item that is not a dance; a dance goes on with its next
  // step.
  const char* szName = GetIdle(false);
  if (!szName) return true;
  snprintf(szFile, sizeof(szFile), "anims/divuroz/%s.jan", szName);
  pAnim = LoadAnim(szFile, 0.1f, false);
  pos.m_pData = pAnim;
  return pAnim == nullptr;
}

// ---- Script functions ----

namespace playerentity {
// The argument when it is the game's player, else null.
EPlayerEntity* PlayerArg(lua_State* L, int iIndex) {
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(iIndex), false, EPlayerEntity::StaticClass());
  // Being of the player class is not enough: the entity must be the very one the world holds as
  // its player.
  if (!pEntity || !AppWorld() || pEntity != AppWorld()->GetPlayer()) return nullptr;
  return static_cast<EPlayerEntity*>(pEntity);
}
}  // namespace playerentity

// PlayerGetLadderLSO(player): the ladder climbed and the two distances
// along it.
LUA_NATIVE(PlayerGetLadderLSO) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (!playerentity::PlayerArg(L, 1)) return 0;
  auto* pLadder = static_cast<ELadderControlHandler*>(AppControls()->GetControlHandler(kCONTROL_LADDER));
  // Without a ladder handler the script gets no results at all. With one it gets three, the first
  // pushed from a null object if no ladder is set.
  if (!pLadder) return 0;
  EEntity* pEntity = pLadder->GetLadder();
  Lua_PushLSO(L, pEntity ? pEntity->GetScriptObject() : nullptr);
  float fFirst = 0.0f, fSecond = 0.0f;
  pLadder->GetDistances(fFirst, fSecond);
  lua_pushnumber(L, fFirst);
  lua_pushnumber(L, fSecond);
  return 3;
}

LUA_NATIVE(PlayerSetLookTargetSearchDist) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EPlayerEntity* pPlayer = playerentity::PlayerArg(L, 1);
  const float fDist = Lua_ToNumberStrict(L, 2, false);
  if (pPlayer) pPlayer->SetLookTargetSearchDist(fDist);
  return 0;
}

// PlayerGetSuckStatus_LLLL(player): on the ground, and whether the newest
// animation of the first skeleton moves the player in XZ or in XYZ (0 and
// 0 when none plays).
LUA_NATIVE(PlayerGetSuckStatus_LLLL) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPlayerEntity* pPlayer = playerentity::PlayerArg(L, 1);
  if (!pPlayer) return 0;
  // Stays -1 when there is no mesh, skeleton or animation, so that both mode results come out as
  // 0.
  int iMode = -1;
  EMesh* pMesh = pPlayer->GetMesh();
  if (pMesh && pMesh->GetNumSkeletons() > 0) {
    EList<ESkelAnim*>& anims = pMesh->GetSkeleton(0)->GetSkelAnims();
    if (anims.GetTailPosition()) iMode = (int)anims.GetTail()->m_eTransMode;
  }
  lua_pushnumber(L, pPlayer->GetPhysicsStateFlag(PHYSICSSTATE_ONGROUND) ? 1.0f : 0.0f);
  lua_pushnumber(L, iMode == TRANS_XZ ? 1.0f : 0.0f);
  lua_pushnumber(L, iMode == TRANS_XYZ ? 1.0f : 0.0f);
  return 3;
}

LUA_NATIVE(Cutscene_DisableBackpackBounce) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // Any nonzero number switches the bounce off and 0 switches it back on. The player comes from
  // the world, not from an argument.
  const bool bDisable = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  EEntity* pEntity = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  if (pEntity && pEntity->IsA(EPlayerEntity::StaticClass()))
    if (EKnapsackEntity* pPack = static_cast<EPlayerEntity*>(pEntity)->GetKnapsack()) pPack->DisableBounce(bDisable);
  return 0;
}

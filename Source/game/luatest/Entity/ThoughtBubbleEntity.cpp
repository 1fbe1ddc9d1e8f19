// The thought-bubble companion: following the player, rolling, squash and
// stretch, its point light, the screen thought cloud and its script
// functions.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Entity/PlayerEntity.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/ControlHandler.h"
#include "Game/FrameClock.h"
#include "Lua/lua.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Quaternion.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/EffectScene.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/TextureManager.h"

// Screen positions of the three small clouds, shared with the power
// selection's drawing.
const EVec2 vSubCenter1(100.0f, 350.0f);
const EVec2 vSubCenter2(140.0f, 410.0f);
const EVec2 vSubCenter3(200.0f, 430.0f);

namespace thoughtbubble {
// Rates at which the average speed follows its target, per second.
float g_fWalkSpeedRate = 1.2f;
// Each rate is multiplied by the frame time to give the share of the gap closed in that frame, so
// a higher rate follows faster. At 0.6 a 0.1 s frame closes 6% of the gap, at 2.4 it closes 24%.
float g_fFallSpeedRate = 0.6f;
float g_fOtherSpeedRate = 2.4f;
// The squish spring.
float g_fSquishStiffness = 96.0f;
// Below 1 the spring is underdamped, so the bubble overshoots its round shape and wobbles before
// it settles.
float g_fSquishDampingRatio = 0.5f;
// Both pushes scale the player's acceleration along its up axis. The ground value is negative, so
// being stopped by a landing (upward acceleration) flattens the bubble; the air value is positive,
// so accelerating upwards stretches it.
float g_fSquishGroundPush = -0.02f;
float g_fSquishAirPush = 0.005f;

// Used for the collision sphere and for the shift in GetMeshTrans. The roll placement and roll
// angle in ProcessFrame_MaybeAttachToPlayer use a literal 50, which has to change together with
// this.
const float kRadius = 50.0f;
// The camera's position mode while it holds a fixed position.
const int kFixedPositionMode = 3;
const int kLightPoint = 2;

// Start-up cues: "thought_balloon_appear", "PsiBubbleHum", "tb_chuteopen01".
const int kCUE_Appear = 7;
const int kCUE_Hum = 14;
const int kCUE_ChuteOpen = 16;

// A cue whose stored handle is zero is skipped silently, as is a call made before the sound
// manager exists.
void PlayCue(int iCue) {
  if (AppManagers() && AppManagers()->m_pSoundManager && AppManagers()->m_auStartupSoundCues[iCue])
    AppManagers()->m_pSoundManager->PlaySoundCue(AppManagers()->m_auStartupSoundCues[iCue], 0, false);
}
void StopCue(int iCue) {
  if (AppManagers() && AppManagers()->m_pSoundManager && AppManagers()->m_auStartupSoundCues[iCue])
    AppManagers()->m_pSoundManager->StopSoundCue(AppManagers()->m_auStartupSoundCues[iCue], 0, 0);
}

// Crossing the border of this set fires onRollStart and onRollEnd, and being inside it keeps the
// light on. Double_Jump is left out because it has its own pair of script calls.
bool InRidingSet(int a) {
  return a == kBAS_Open_Psi_Float || a == kBAS_Roll || a == kBAS_Psi_Float || a == kBAS_Mount ||
         a == kBAS_Mount_Fast || a == kBAS_Mount_Air || a == kBAS_Ball_Pop_Linger || a == kBAS_Bubble_Air_Melee ||
         a == kBAS_Bubble_Melee_Fall || a == kBAS_Bubble_Melee_Land;
}
// Actions that send the script a speed update each frame. This differs from the riding set: it
// adds Close_Psi_Float, Ball_Pop and Double_Jump, and lacks Ball_Pop_Linger.
bool InUpdateSet(int a) {
  return a == kBAS_Open_Psi_Float || a == kBAS_Psi_Float || a == kBAS_Close_Psi_Float || a == kBAS_Mount ||
         a == kBAS_Mount_Fast || a == kBAS_Mount_Air || a == kBAS_Roll || a == kBAS_Ball_Pop ||
         a == kBAS_Double_Jump || a == kBAS_Bubble_Air_Melee || a == kBAS_Bubble_Melee_Fall ||
         a == kBAS_Bubble_Melee_Land;
}
bool IsMeleeAction(int a) {
  return a == kBAS_Bubble_Air_Melee || a == kBAS_Bubble_Melee_Fall || a == kBAS_Bubble_Melee_Land;
}

// Changes the one flag bit and keeps the rest, then drops the cached positions so that none worked
// out under the previous setting are used again.
void SetOwnerTrans(EMesh* pMesh, bool bOn) {
  if (!pMesh) return;
  const unsigned f = pMesh->GetFlags();
  pMesh->SetFlags(bOn ? (f | EMesh::kFLAG_OwnerTrans) : (f & ~(unsigned)EMesh::kFLAG_OwnerTrans));
  pMesh->InvalidateCachedPositions();
}

// One line emitter of the bubble, set up to the common part of its recipe.
template <class T>
T* MakeEmitter(EDomain* pDomain, const char* szName, int iMax) {
  // The particle limit is set before InitParticleEmitter, as for the emitters that are built by
  // hand in CreateEmitters. The result may be null, which callers must check.
  T* p = static_cast<T*>(T::Create(pDomain, szName));
  if (!p) return nullptr;
  p->SetMaxParticles(iMax);
  p->InitParticleEmitter();
  return p;
}

// Last step for every emitter: it is left inactive, so nothing shows until it is used. Without a
// texture manager the emitter is still finished, just with no texture set.
void FinishEmitter(ELineParticleEntity* p, uint32_t dwFlags) {
  if (!p) return;
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (pTextures) p->SetTexture(pTextures->AddTexture("workresource/textures/phatline.tga", kGAMETEXTURE_LOCKED, nullptr));
  p->SetFlag(dwFlags);
  p->SetActive(false);
  p->AttachScript("ParticleEmitter", p->GetName(), nullptr, false, true, true);
}

// Size and lifetime get the same value as minimum and maximum, so particles of one emitter differ
// only in direction, speed and start offset.
void Common(ELineParticleEntity* p, float fInner, float fOuter, float fSpeedMin, float fSpeedMax, float fSize,
            float fLife, float fOffset, float fAlpha) {
  if (!p) return;
  p->SetConeAngle(fInner, fOuter);
  p->SetParticleSpeed(fSpeedMin, fSpeedMax);
  p->SetParticleStartSize(fSize, fSize);
  p->SetMaxParticlesPerSec(100.0f);
  p->SetParticleLifetime(fLife, fLife);
  p->SetMaxStartOffset(fOffset);
  p->SetStartColor(1.0f, 1.0f, 1.0f, fAlpha);
}

// The placement of a cloud at a screen point d units from the camera.
EMat4 CloudPlacement(ECamera* pCamera, const EVec3& vScreen, float d, float s, bool bScale) {
  const EVec3 E = pCamera->GetPosition();
  const EVec3 w = pCamera->ScreenCoordsToWorld(vScreen);
  // Only the direction from the camera to the unprojected point is kept. The cloud then sits d
  // units along that ray, however far away the unprojected point itself was.
  const EVec3 dir = (w - E).SafeGetNormal();
  EMat4 M;
  M.LoadIdentity();
  M.SetTranslation(E + dir * d);
  if (bScale) M.Scale(s, s, s);
  return M.MulUnaligned(pCamera->GetBillboardMatrix());
}

// The active control handler's type, -1 without an application.
// x limited to -m .. m.
inline float PINABS(float x, float m) { return x > m ? m : (x < -m ? -m : x); }

int HandlerType() { return AppControls() ? (int)AppControls()->GetControlHandlerType() : -1; }
}  // namespace thoughtbubble

// ---- Set-up ----

EPlayerEntity* EThoughtBubbleEntity::GetOwner() const { return AppWorld() ? AppWorld()->GetPlayer1() : nullptr; }

// Tells real ball riding from the moments around it: ball controls must be active, the riding flag
// set and the pop flag not yet set. It gates both the growth of the bubble and the squish spring,
// and a null player counts as not riding.
bool EThoughtBubbleEntity::IsRidingBall(EPlayerEntity* pPlayer) {
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  return pPhysics && thoughtbubble::HandlerType() == kCONTROL_BALL &&
         pPhysics->GetStateFlag(PHYSICSSTATE_RIDINGBALL) && !pPhysics->GetStateFlag(PHYSICSSTATE_POPBALL);
}

// Gives the bubble its sphere but takes it out of collision in both roles, and has it ignore the
// owner, whose position it shares or nearly shares while following.
void EThoughtBubbleEntity::SetupDefaultCollision() {
  EPhysics* pPhysics = GetPhysics();
  if (!pPhysics) return;
  if (EPlayerEntity* pPlayer = GetOwner()) pPhysics->SetCollideIgnoreEntity(pPlayer, 3.0f);
  pPhysics->SetFlag(PHYSICS_COLLIDEE | PHYSICS_COLLIDER, false);
  const ESphere sphere(EVec3(0.0f, 0.0f, 0.0f), thoughtbubble::kRadius);
  pPhysics->SetCollision(&sphere, 1);
}

// The order matters. The script is attached before CreateEmitters, which writes the emitter ids
// into the script's table and gives up on that part without one. Mesh and action table come before
// ResetThoughtBubble, which sets material flags on the mesh and starts the Inactive action.
void EThoughtBubbleEntity::InitEntity(EDomain* pDomain) {
  EMeshEntity::InitEntity(pDomain);
  // Neutral values: size 1, squish 1 (round) and no squish speed, so GetMeshTrans applies no
  // scaling or shift until a ride starts.
  m_fSize = 1.0f;
  m_fSquish = 1.0f;
  m_fSquishP = 0.0f;
  m_vPlayerMovement = m_vPlayerVelocity = m_vPlayerAcceleration = EVec3(0.0f, 0.0f, 0.0f);
  m_fAverageSpeed = 0.0f;
  AttachScript("ThoughtBubble", GetName(), nullptr, false, true, true);
  LoadMesh("characters/thoughtbubble.plb", kDATATYPE_COMMON);
  SetActionTable("anims/Thought_Bubble/ThoughtBubble.asd", true, 3);
  if (EPhysics* pPhysics = GetPhysics()) {
    pPhysics->SetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE | PHYSICS_APPLYGRAVITY, false);
    const ESphere sphere(EVec3(0.0f, 0.0f, 0.0f), thoughtbubble::kRadius);
    pPhysics->SetCollision(&sphere, 1);
  }
  CreateEmitters();
  m_bAirborne = false;
  m_bDimming = false;
  ResetThoughtBubble();
}

// Builds the six emitters, parents them to the bubble and hands their ids to the script. Any of
// them can come back null, so each later use checks its pointer.
void EThoughtBubbleEntity::CreateEmitters() {
  using namespace thoughtbubble;
  EDomain* pDomain = GetOwnerDomain();
  const float kPi = 3.14159265f;
  const uint32_t dwBase = kPARTICLEEMITTER_POINTSPRITE | kPARTICLEEMITTER_NOPHYSICS | kPARTICLEEMITTER_ALWAYSDRAW;
  // The cloud emitters add two flags to the common set: they ignore the depth buffer and are drawn
  // in the post pass only. Roll and jump emitters use the base set and stay part of the scene.
  const uint32_t dwCloud = dwBase | kPARTICLEEMITTER_NOZBUFFER | kPARTICLEEMITTER_POSTONLY;
  EMat4 identity;
  identity.LoadIdentity();

  m_pRollEmitter = MakeEmitter<ELineParticleEntity>(pDomain, "Thought_Bubble_Roll", 4500);
  if (m_pRollEmitter) {
    Common(m_pRollEmitter, 0.0f, 0.0f, 0.0f, 0.0f, 25.0f, 0.15f, 0.0f, 0.25f);
    m_pRollEmitter->SetPeriod(0.01f, 0.01f);
    m_pRollEmitter->SetFrequency(0.125f);
    m_pRollEmitter->SetAmplitude(0.25f);
    FinishEmitter(m_pRollEmitter, dwBase);
    m_pRollEmitter->AttachToParent(this, nullptr, nullptr);
  }

  m_pSpiroEmitter = static_cast<ELineParticleEntity*>(ELineParticleEntity::Create(pDomain, "Thought_Cloud"));
  if (m_pSpiroEmitter) {
    m_pSpiroEmitter->SetFrequency(0.05f);
    m_pSpiroEmitter->SetAmplitude(0.25f);
    m_pSpiroEmitter->SetPeriod(0.01f, 0.01f);
    m_pSpiroEmitter->SetMaxParticles(2400);
    m_pSpiroEmitter->InitParticleEmitter();
    // The cone angles are in radians, here 45 to 135 degrees, and each particle lives a third of a
    // second.
    Common(m_pSpiroEmitter, kPi / 4.0f, 3.0f * kPi / 4.0f, 1.0f, 10.0f, 60.0f, 1.0f / 3.0f, 20.0f, 0.25f);
    m_pSpiroEmitter->SetParticleDensity(40.0f);
    FinishEmitter(m_pSpiroEmitter, dwCloud);
    m_pSpiroEmitter->AttachToParent(this, nullptr, nullptr);
  }

  for (int i = 0; i < 3; ++i) {
    char szName[63];
    snprintf(szName, sizeof(szName), "Thought_SubCloud_%d", i);
    auto* p = static_cast<ESoftLineParticleEntity*>(ESoftLineParticleEntity::Create(pDomain, szName));
    m_apSubCloudEmitters[i] = p;
    if (!p) continue;
    p->SetPeriod(1.0f, 1.0f);
    p->SetMaxParticles(100);
    p->InitParticleEmitter();
    Common(p, kPi / 4.0f, 3.0f * kPi / 4.0f, 1.0f, 10.0f, 45.0f, 1.0f / 3.0f, 20.0f, 0.25f);
    FinishEmitter(p, dwCloud);
    p->AttachToParent(this, nullptr, nullptr);
  }

  m_pJumpEmitter = MakeEmitter<ELineParticleEntity>(pDomain, "Thought_Bubble_Spring", 2000);
  if (m_pJumpEmitter) {
    Common(m_pJumpEmitter, kPi / 4.0f, 3.0f * kPi / 4.0f, 1.0f, 10.0f, 20.0f, 0.1f, 20.0f, 1.0f);
    FinishEmitter(m_pJumpEmitter, dwBase);
    m_pJumpEmitter->AttachToParent(this, nullptr, nullptr);
  }

  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  EScriptObject* pScript = GetScriptObject();
  if (!pVM || !pScript) return;
  // A missing emitter is passed to the script as id 0, so the table fields are written in either
  // case.
  auto id = [](EEntity* p) { return p ? (int)p->GetScriptId() : 0; };
  pVM->SetScriptTableValueAsId(pScript, "rollEmitter", id(m_pRollEmitter));
  pVM->SetScriptTableValueAsId(pScript, "jumpEmitter", id(m_pJumpEmitter));
  pVM->SetScriptTableValueAsId(pScript, "spiroEmitter", id(m_pSpiroEmitter));
  pVM->SetScriptTableValueAsId(pScript, "subEmitter0", id(m_apSubCloudEmitters[0]));
  pVM->SetScriptTableValueAsId(pScript, "subEmitter1", id(m_apSubCloudEmitters[1]));
  pVM->SetScriptTableValueAsId(pScript, "subEmitter2", id(m_apSubCloudEmitters[2]));
}

// Puts the bubble into its idle look: hidden, with the same glare and still texture that
// SetThinking(false) gives, and in the Inactive action.
void EThoughtBubbleEntity::ResetThoughtBubble() {
  if (EMesh* pMesh = GetMesh()) {
    pMesh->SetMaterialFlagRecursive(0x2000, true, 0);
    pMesh->SetMaterialFlagRecursive(0x10, false, 0);
  }
  SetGlare(0.4f, 0.0f);
  SetTexCoordTransVel(EVec2(0.0f, 0.0f));
  SetVisible(false);
  SetNewActionEx(kBAS_Inactive, nullptr, true, nullptr);
}

// ---- Lifetime ----

void EThoughtBubbleEntity::CleanupReferences() {
  EMeshEntity::CleanupReferences();
  // The emitters and the trail are held as raw pointers. Clearing each one as soon as its entity
  // is invalid or dead is what lets the rest of the class rely on plain null checks.
  auto dead = [](EEntity* p) { return p && (!p->IsValid() || p->IsDead()); };
  if (dead(m_pRollEmitter)) m_pRollEmitter = nullptr;
  if (dead(m_pSpiroEmitter)) m_pSpiroEmitter = nullptr;
  for (ESoftLineParticleEntity*& p : m_apSubCloudEmitters)
    if (dead(p)) p = nullptr;
  if (dead(m_pJumpEmitter)) m_pJumpEmitter = nullptr;
  if (dead(m_pTrail)) m_pTrail = nullptr;
}

// Takes the six emitters down with the bubble. The trail is not in the list: it is handed in
// through SetTrail and not created here.
void EThoughtBubbleEntity::InternalDelayedDelete() {
  EMeshEntity::InternalDelayedDelete();
  if (!AppManagers()) return;
  for (EEntity* p : {static_cast<EEntity*>(m_pRollEmitter), static_cast<EEntity*>(m_pSpiroEmitter),
                     static_cast<EEntity*>(m_apSubCloudEmitters[0]), static_cast<EEntity*>(m_apSubCloudEmitters[1]),
                     static_cast<EEntity*>(m_apSubCloudEmitters[2]), static_cast<EEntity*>(m_pJumpEmitter)})
    if (p) AppWorld()->DelayedDelete(p);
}

// ---- Actions ----

void EThoughtBubbleEntity::onActionChanged() {
  using namespace thoughtbubble;
  // The old action is undone first and the new one set up afterwards. Going from Roll to a melee
  // action therefore clears the owner-transform flag and then sets it again; the reverse order
  // would leave it off.
  EMeshEntity::onActionChanged();
  const int iOld = GetPrevAction(), iNew = GetCurAction();
  EPlayerEntity* pPlayer = GetOwner();
  EScriptObject* pScript = GetScriptObject();
  bool bTrail = false;

  // The hum starts with Open_Psi_Float and has to run on into Psi_Float. It is stopped on leaving
  // Psi_Float, or when the opening is cut short by some other action.
  if (iOld == kBAS_Psi_Float || (iOld == kBAS_Open_Psi_Float && iNew != kBAS_Psi_Float)) {
    StopCue(kCUE_Hum);
  } else if (iOld == kBAS_Roll) {
    SetOwnerTrans(GetMesh(), false);
    // Rolling sends 1 as the second argument each frame, so one last call with 0 tells the script
    // that the roll is over.
    if (pScript) pScript->CallMethodf("onBubbleUpdate", "fi", (double)m_fAverageSpeed, 0);
  } else if (IsMeleeAction(iOld)) {
    SetOwnerTrans(GetMesh(), false);
  } else if (iOld == kBAS_Mount) {
    // Raises the root of every animation on the first skeleton by 50, the same distance by which
    // the roll placement puts the bubble below the player.
    EMesh* pMesh = GetMesh();
    if (pMesh && pMesh->GetNumSkeletons() > 0)
      for (EListIter_<ESkelAnim*> it(pMesh->GetSkeleton(0)->GetSkelAnims()); it; ++it)
        (*it)->AddRootPosition(EVec3(0.0f, 50.0f, 0.0f));
  }

  EPhysics* pPhysics = GetPhysics();
  EPhysics* pPlayerPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (iNew == kBAS_Roll || IsMeleeAction(iNew)) {
    SetOwnerTrans(GetMesh(), true);
    bTrail = true;
  } else if (iNew == kBAS_Double_Jump) {
    if (pPhysics) pPhysics->SetFlag(PHYSICS_COLLIDEE, false);
    SetVisible(true);
    if (pPhysics && pPlayerPhysics) {
      EMat4 m;
      m.LoadIdentity();
      // The up row is 1000 times the player's up plus its velocity, so the bubble leans into the
      // motion, more at higher speed. Moving sideways at 500 leans it 1 in 2, about 27 degrees.
      // The rows are no longer square to each other after this, hence the Orthonormalize below.
      const EVec3 up = pPlayerPhysics->GetUp() * 1000.0f + pPlayerPhysics->GetVelocity();
      const EVec3& r = pPlayerPhysics->GetRight();
      const EVec3& f = pPlayerPhysics->GetForward();
      m.m[0] = r.x, m.m[1] = r.y, m.m[2] = r.z;
      m.m[4] = up.x, m.m[5] = up.y, m.m[6] = up.z;
      m.m[8] = f.x, m.m[9] = f.y, m.m[10] = f.z;
      m.Orthonormalize();
      // Placed where the player will be a tenth of a second from now at its present relative
      // velocity: 60 units ahead at a speed of 600.
      m.SetTranslation(pPlayerPhysics->GetAbsPosition() + pPlayerPhysics->GetRelVelocity() * 0.1f);
      pPhysics->SetAbsTrans(m, 11);
    }
  } else if (iNew == kBAS_Open_Psi_Float) {
    SetThinking(false);
    SetVisible(true);
    if (pPhysics && pPlayerPhysics) pPhysics->SetAbsTrans(pPlayerPhysics->GetAbsTrans(), 11);
    if (pPhysics) pPhysics->SetFlag(PHYSICS_COLLIDEE, false);
    PlayCue(kCUE_Appear);
    PlayCue(kCUE_Hum);
    PlayCue(kCUE_ChuteOpen);
  }

  // Called on every change, with false unless the new action is Roll or a melee action, so leaving
  // those switches the trail off without a case of its own.
  EnableTrail(bTrail);
  if (InRidingSet(iNew) || iNew == kBAS_Double_Jump)
    EnableLight();
  else
    StartDimming();

  if (pScript) {
    // Only crossing the border of the set counts: Mount to Roll calls nothing, while Roll to
    // Ball_Pop calls onRollEnd.
    if (InRidingSet(iNew) && !InRidingSet(iOld))
      pScript->CallMethodf("onRollStart", nullptr);
    else if (InRidingSet(iOld) && !InRidingSet(iNew))
      pScript->CallMethodf("onRollEnd", nullptr);
    // Tested apart from the riding set, so one change can fire both kinds: Roll to Double_Jump
    // calls onRollEnd and then onDoubleJumpStart.
    if (iNew == kBAS_Double_Jump && iOld != kBAS_Double_Jump)
      pScript->CallMethodf("onDoubleJumpStart", nullptr);
    else if (iOld == kBAS_Double_Jump && iNew != kBAS_Double_Jump)
      pScript->CallMethodf("onDoubleJumpEnd", nullptr);
  }
  if (iOld == kBAS_Open && m_pSpiroEmitter) m_pSpiroEmitter->ResetParticleEmitter();
}

// ---- Frame ----

void EThoughtBubbleEntity::ProcessFrame(float fFrameMS) {
  using namespace thoughtbubble;
  float dt = fFrameMS * 0.001f;
  EPlayerEntity* pPlayer = GetOwner();
  // The bubble is placed from the player's position, so the player is processed first if its frame
  // count shows it has not run this frame. Otherwise the bubble would trail one frame behind.
  if (pPlayer && AppClock() && pPlayer->GetFrameCount() != (uint32_t)AppClock()->m_iFrameCount)
    pPlayer->ProcessFrame(fFrameMS);
  EMeshEntity::ProcessFrame(fFrameMS);
  ProcessFrame_MaybeAttachToPlayer(dt);

  // A zero-length frame would divide by zero here, so velocity, acceleration and average speed
  // keep their last values.
  if (dt != 0.0f) {
    const EVec3 v = m_vPlayerMovement * (1.0f / dt);
    // Must come before m_vPlayerVelocity is overwritten, as it needs last frame's value. Moving 10
    // units in 0.02 s gives a speed of 500; if it was 400 before, the acceleration is 5000.
    m_vPlayerAcceleration = (v - m_vPlayerVelocity) * (1.0f / dt);
    m_vPlayerVelocity = v;
    // The target is the real speed only while walking; in any other state the average runs down to
    // zero, and it does so slowest in a fall.
    float fTarget = 0.0f, fRate = g_fOtherSpeedRate;
    if (pPlayer && pPlayer->InAction(kAS_Bubble_Walk)) {
      fTarget = v.Length();
      fRate = g_fWalkSpeedRate;
    } else if (pPlayer && pPlayer->InAction(kAS_Bubble_Fall)) {
      fRate = g_fFallSpeedRate;
    }
    // The cap at 1 keeps a long frame from overshooting the target. Walking at 500 with an average
    // of 100 and a 0.1 s frame, the share is 0.12 and the average becomes 148.
    m_fAverageSpeed += (fTarget - m_fAverageSpeed) * std::min(1.0f, fRate * dt);
  }

  if (EScriptObject* pScript = GetScriptObject()) {
    if (InAction(kBAS_Roll))
      pScript->CallMethodf("onBubbleUpdate", "fi", (double)m_fAverageSpeed, 1);
    else if (InUpdateSet(GetCurAction()))
      pScript->CallMethodf("onBubbleUpdate", "fi", (double)m_fAverageSpeed, 0);
  }

  // Has to follow the block above, since the spring is driven by this frame's acceleration.
  ProcessFrame_UpdateSquish(dt);

  // The jump emitter is reset once, on the first grounded frame after being airborne. Having no
  // player counts as airborne.
  if (pPlayer && pPlayer->GetPhysicsStateFlag(PHYSICSSTATE_ONGROUND)) {
    if (m_bAirborne) {
      m_bAirborne = false;
      if (m_pJumpEmitter) m_pJumpEmitter->ResetParticleEmitter();
    }
  } else if (!m_bAirborne) {
    m_bAirborne = true;
  }

  ProcessFrame_MoveLight();
  ProcessFrame_DimLight();
  if (fFrameMS > 0.0f) ProcessFrame_ParticleFX();
  // Cleared only after placement, speed and squish have used it. Left standing, it would count
  // again in a frame that brings no new movement.
  m_vPlayerMovement = EVec3(0.0f, 0.0f, 0.0f);
}

// Places the bubble by the first case that matches, with the player's action tested before the
// bubble's own. Nothing happens while the bubble is attached to a parent, which then decides its
// position.
void EThoughtBubbleEntity::ProcessFrame_MaybeAttachToPlayer(float dt) {
  EPhysics* pPhysics = GetPhysics();
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPlayerPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !pPlayerPhysics || pPhysics->GetAttachParent()) return;

  if (pPlayer->InAction(kAS_Bubble_Mount_Fast)) {
    EMat4 T;
    pPlayer->GetMeshTrans(T);
    // The offset is passed through T, so the 50 units downwards follow the orientation of the
    // player's mesh and not the world's.
    T.SetTranslation(T.GetTranslation() + T / EVec3(0.0f, -50.0f, 0.0f));
    pPhysics->SetAbsTrans(T, 11);
    m_fSize = 1.0f;
  } else if (pPlayer->InAction(kAS_Psi_Float) || pPlayer->InAction(kAS_Bubble_Mount_Air)) {
    EMat4 T;
    pPlayer->GetMeshTrans(T);
    pPhysics->SetAbsTrans(T, 11);
    m_fSize = 1.0f;
  } else if (thoughtbubble::HandlerType() == kCONTROL_BUBBLE || InAction(kBAS_Invisibility)) {
    // Only the position is copied here; rotation and size stay as they were.
    pPhysics->SetAbsPosition(pPlayerPhysics->GetAbsPosition(), true);
  } else if (InAction(kBAS_Mount)) {
    pPhysics->SetAbsTrans(pPlayerPhysics->GetAbsTrans(), 11);
    m_fSize = 1.0f;
  } else if (InAction(kBAS_Roll) || thoughtbubble::IsMeleeAction(GetCurAction())) {
    pPhysics->SetAbsPosition(pPlayerPhysics->GetAbsPosition() - pPlayerPhysics->GetUp() * 50.0f, true);
    // While riding, the size moves towards 1.25 by at most 0.5 per second, so growing from 1 takes
    // half a second. Without the ride it snaps back to 1 at once.
    if (dt != 0.0f) {
      if (IsRidingBall(pPlayer))
        m_fSize += thoughtbubble::PINABS(1.25f - m_fSize, 0.5f * dt);
      else
        m_fSize = 1.0f;
    }
    if (dt != 0.0f && InAction(kBAS_Roll)) {
      // Between two vectors the slash is the cross product. Ground normal by movement gives the
      // axis the ball rolls about, and its length is the distance moved along the ground.
      EVec3 axis = pPlayerPhysics->GetGroundPlaneNormal() / m_vPlayerMovement;
      const float fLen = axis.Length();
      // Standing still, or moving straight along the normal, gives no axis. The rotation is then
      // kept, and the division by the length below is avoided.
      if (fLen > 0.0f) {
        // Distance over radius is the angle in radians, turned into degrees here. Moving 10 units
        // gives 0.2 radians, about 11.5 degrees.
        float fDegrees = NormalizeAngle(fLen / 50.0f * 57.29578f);
        // Limits the turn to 60 degrees per frame, which a movement of about 52 units already
        // reaches.
        fDegrees = thoughtbubble::PINABS(fDegrees, 60.0f);
        axis = axis * (1.0f / fLen);
        const EMat4 R = EQuat(EVec4(axis.x, axis.y, axis.z, fDegrees)).ToMatrix();
        // Turned about the world axis: the rows of the current rotation
        // are carried round by R.
        pPhysics->SetAbsRotation(pPhysics->GetAbsTrans().GetRotation().Mul(R), false);
      }
    } else {
      pPhysics->SetAbsRotation(pPlayerPhysics->GetAbsTrans().GetRotation(), false);
    }
  }
}

// A damped spring that pulls m_fSquish towards 1 and is pushed by the player's acceleration. It
// runs only during a ride; otherwise shape and speed are reset, so each ride starts round and at
// rest.
void EThoughtBubbleEntity::ProcessFrame_UpdateSquish(float dt) {
  using namespace thoughtbubble;
  EPlayerEntity* pPlayer = GetOwner();
  if (!IsRidingBall(pPlayer)) {
    m_fSquish = 1.0f;
    m_fSquishP = 0.0f;
    return;
  }
  if (dt == 0.0f) return;
  if (EMesh* pMesh = pPlayer->GetMesh()) pMesh->InvalidateCachedData();
  // Steps longer than a thirtieth of a second are cut short, because a stiff spring integrated in
  // one large step can swing ever wider.
  dt = std::min(dt, 1.0f / 30.0f);
  const float k = g_fSquishStiffness;
  // The damping factor for a spring of unit mass, negative so that it works against the current
  // speed. With stiffness 96 and ratio 0.5 it is about -9.8.
  const float c = -2.0f * g_fSquishDampingRatio * FastSqrt(k);
  EPhysics* pPhysics = pPlayer->GetPhysics();
  const float g = pPhysics->GetStateFlag(PHYSICSSTATE_ONGROUND) ? g_fSquishGroundPush : g_fSquishAirPush;
  // Spring, damping and push added up. A fall at 300 stopped within 0.02 s is an acceleration of
  // 15000, which the ground push turns into -300; from rest that takes the squish from 1 to 0.94
  // in one step, with a speed of -6.
  float a = (1.0f - m_fSquish) * k + m_fSquishP * c + g * pPhysics->GetUp().Dot(m_vPlayerAcceleration);
  a = PINABS(a, 500.0f);
  // Uses the speed from before this step, so it must stay above the speed update. The range is
  // lopsided on purpose of shape: down to a fifth of the height, but only a tenth above it.
  m_fSquish = PIN(m_fSquish + m_fSquishP * dt + 0.5f * a * dt * dt, 0.2f, 1.1f);
  m_fSquishP = PINABS(m_fSquishP + a * dt, 10.0f);
}

// Builds the drawn transform from size s and squish q: scale s across the ground normal, s times q
// along it. With a vertical normal, s 1.25 and q 0.8, the scale is 1.25, 1.0, 1.25. At q 1 it is a
// plain uniform scale.
void EThoughtBubbleEntity::GetMeshTrans(EMat4& m) {
  EPhysics* pPhysics = GetPhysics();
  if (!pPhysics) {
    m.LoadIdentity();
    return;
  }
  EPlayerEntity* pPlayer = GetOwner();
  const EVec3 n = pPlayer && pPlayer->GetPhysics() ? pPlayer->GetPhysics()->GetGroundPlaneNormal()
                                                   : EVec3(0.0f, 1.0f, 0.0f);
  const float s = m_fSize, q = m_fSquish;
  EMat4 S;
  S.LoadIdentity();
  const float fn[3] = {n.x, n.y, n.z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) S.m[r * 4 + c] = (r == c ? s : 0.0f) + s * (q - 1.0f) * OuterProduct(fn[r], fn[c]);
  m = S.Mul(pPhysics->GetAbsTrans());
  // Moves the centre by as much as the half-height changes, so the ball stays on the ground
  // instead of shrinking away from it. In the case of s 1.25 and q 0.8 the half-height drops from
  // 62.5 to 50 and the centre sinks by 12.5.
  m.SetTranslation(pPhysics->GetAbsPosition() + n * (s * thoughtbubble::kRadius * (q - 1.0f)));
}

// ---- Lights ----

EVec3 EThoughtBubbleEntity::GetLightPosition() {
  // Tries the joint first, then the second child mesh, and falls back to the world origin if
  // neither exists.
  EMesh* pMesh = GetMesh();
  if (!pMesh) return EVec3(0.0f, 0.0f, 0.0f);
  if (EJoint* pJoint = pMesh->FindJoint("bubbleJA_1")) return pMesh->GetJointWorldPos(pJoint);
  if (pMesh->GetNumChildren() > 1) return pMesh->GetChild(1)->GetPosition();
  return EVec3(0.0f, 0.0f, 0.0f);
}

// Turns existing point lights back up and adds one only if the mesh has none, so repeated action
// changes do not pile up lights. Dimming is cancelled first, or ProcessFrame_DimLight would fade
// the light again.
void EThoughtBubbleEntity::EnableLight() {
  m_bDimming = false;
  EMesh* pMesh = GetMesh();
  if (!pMesh) return;
  bool bAny = false;
  for (int i = 0; i < pMesh->GetNumLights(); ++i) {
    ELight* pLight = pMesh->GetLight(i);
    if (pLight->m_eType != thoughtbubble::kLightPoint) continue;
    pLight->m_fIntensity = 1.0f;
    pLight->m_fRange = 1000.0f;
    pLight->InvalidateCachedData();
    bAny = true;
  }
  if (bAny) return;
  const EVec3 p = GetLightPosition();
  ELightManager* pLights = AppManagers() ? AppManagers()->GetLightManager() : nullptr;
  ELight* pLight = pLights ? pLights->AddLight() : nullptr;
  if (!pLight) return;
  pLight->m_eType = thoughtbubble::kLightPoint;
  pLight->SetMesh(pMesh);
  pLight->m_vColor = effectscene::Settings().m_vThoughtBubbleLightColor;
  pLight->m_vPosition = p;
  pLight->m_dwFlags |= kLIGHTFLAG_DYNAMIC | kLIGHTFLAG_PSI;
  pLight->m_fRange = 1000.0f;
  pLight->m_fIntensity = 1.0f;
  // Attaching the light to the mesh is what lets the loops here, in ProcessFrame_MoveLight and in
  // ProcessFrame_DimLight find it later.
  pMesh->AddLight(pLight);
  pLights->RegisterLight(pLight);
}

void EThoughtBubbleEntity::ProcessFrame_MoveLight() {
  EMesh* pMesh = GetMesh();
  if (!pMesh || !GetVisible() || pMesh->GetNumLights() == 0) return;
  const EVec3 p = GetLightPosition();
  for (int i = 0; i < pMesh->GetNumLights(); ++i) {
    ELight* pLight = pMesh->GetLight(i);
    if (pLight->m_eType != thoughtbubble::kLightPoint) continue;
    pLight->m_vPosition = p;
    pLight->InvalidateCachedData();
  }
}

// Fades by a fifth per call, regardless of frame time. Starting from 1, the intensity falls below
// 0.05 on the 14th frame and is set to zero. The light stays on the mesh for EnableLight to reuse,
// and dimming ends once no point light is lit.
void EThoughtBubbleEntity::ProcessFrame_DimLight() {
  if (!m_bDimming) return;
  EMesh* pMesh = GetMesh();
  bool bLit = false;
  for (int i = 0; pMesh && i < pMesh->GetNumLights(); ++i) {
    ELight* pLight = pMesh->GetLight(i);
    if (pLight->m_eType != thoughtbubble::kLightPoint) continue;
    pLight->m_fIntensity *= 0.8f;
    if (pLight->m_fIntensity <= 0.05f) pLight->m_fIntensity = 0.0f;
    pLight->InvalidateCachedData();
    bLit |= pLight->m_fIntensity > 0.05f;
  }
  if (!bLit) m_bDimming = false;
}

// ---- Thinking and the thought cloud ----

void EThoughtBubbleEntity::SetThinking(bool bOn) {
  if (m_pSpiroEmitter) {
    if (bOn)
      m_pSpiroEmitter->SetFlag(kPARTICLEEMITTER_NOZBUFFER);
    else
      m_pSpiroEmitter->UnsetFlag(kPARTICLEEMITTER_NOZBUFFER);
  }
  if (EMesh* pMesh = GetMesh()) pMesh->SetMaterialFlagRecursive(0x10, false, 0);
  // The player and the cloud emitters get the flag together with the bubble, so all of them switch
  // simulation speed as a group. Null entries are skipped.
  EEntity* aEntities[6] = {this, GetOwner(), m_pSpiroEmitter, m_apSubCloudEmitters[0], m_apSubCloudEmitters[1],
                           m_apSubCloudEmitters[2]};
  for (EEntity* p : aEntities)
    if (p) p->SetEntityFlag(ENTITY_FULL_SIM_SPEED, bOn);
  SetGlare(bOn ? 0.0f : 0.4f, 0.0f);
  SetTexCoordTransVel(bOn ? EVec2(0.2f, 0.2f) : EVec2(0.0f, 0.0f));
}

// The cloud is drawn only in the Open action. In any other action all four cloud emitters are
// switched off every frame, so none stays on after the action ends.
void EThoughtBubbleEntity::ProcessFrame_ParticleFX() {
  if (thoughtbubble::HandlerType() != kCONTROL_BUBBLE && m_pSpiroEmitter && m_pSpiroEmitter->IsActive())
    m_pSpiroEmitter->Deactivate();
  if (InAction(kBAS_Open)) {
    RenderScreenThoughtCloud();
    return;
  }
  if (m_pSpiroEmitter) m_pSpiroEmitter->Deactivate();
  for (ESoftLineParticleEntity* p : m_apSubCloudEmitters)
    if (p) p->Deactivate();
}

void EThoughtBubbleEntity::RenderScreenThoughtCloud() {
  ECamera* pCamera = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr;
  if (!pCamera) return;
  const EVec4 c(1.0f, 1.0f, 1.0f, 0.25f);
  float s = 1.0f, d = 0.0f;
  // Derives scale and distance from the field of view; both are then shared by the main cloud and
  // the small ones.
  CloudScaleAndDistance(pCamera->GetFieldOfView(), s, d);
  if (m_pSpiroEmitter) {
    const EMat4 M = thoughtbubble::CloudPlacement(pCamera, EVec3(320.0f, 200.0f, 0.0f), d, s, true);
    // Reset before each draw, so the cloud is built anew for this frame's camera and does not add
    // to the last one.
    m_pSpiroEmitter->ResetParticleEmitter();
    m_pSpiroEmitter->DrawWaveyCloud(M, -325.0f, -200.0f, c, 0.25f, 0.9f, 0.95f, 5.0f, 5.0f, 0.0f);
  }
  // The render camera is used only for the mode test below; the clouds themselves are placed by
  // the current camera.
  ECamera* pRender = AppCameras()->GetRenderCamera() ? AppCameras()->GetRenderCamera() : pCamera;
  if (pRender->GetPositionMode() == thoughtbubble::kFixedPositionMode) {
    for (ESoftLineParticleEntity* p : m_apSubCloudEmitters)
      if (p) p->ResetParticleEmitter();
    return;
  }
  // The small clouds are placed 90 units nearer to the camera than the main one.
  d -= 90.0f;
  const EVec2 aCentres[3] = {vSubCenter1, vSubCenter2, vSubCenter3};
  const float afRadii[3] = {20.0f, 15.0f, 10.0f};
  for (int i = 0; i < 3; ++i) {
    if (!m_apSubCloudEmitters[i]) continue;
    // Only the first small cloud takes the scale s; the other two are drawn at their plain radii.
    const EMat4 M =
        thoughtbubble::CloudPlacement(pCamera, EVec3(aCentres[i].x, aCentres[i].y, 0.0f), d, s, i == 0);
    m_apSubCloudEmitters[i]->DrawWaveyCircle(M, afRadii[i], c);
  }
}

// ---- Trail ----

void EThoughtBubbleEntity::SetTrail(EBallTrailEntity* pTrail) {
  // The pointer is stored without taking ownership, and null detaches the trail. A new trail is
  // not switched on or off here; that happens at the next action change, through EnableTrail.
  m_pTrail = pTrail;
  if (pTrail) pTrail->SetOwner(this);
}

void EThoughtBubbleEntity::EnableTrail(bool bOn) {
  if (m_pTrail) m_pTrail->SetEnabled(bOn);
}

// ---- Script functions ----

namespace thoughtbubble {
EThoughtBubbleEntity* BubbleArg(lua_State* L, int i) {
  // The class passed in limits the result to bubbles, which is what the static_cast below relies
  // on.
  EEntity* p = Lua_LSOToEntity(L, LuaArg(i), false, EThoughtBubbleEntity::StaticClass());
  return p ? static_cast<EThoughtBubbleEntity*>(p) : nullptr;
}
EBallTrailEntity* TrailArg(lua_State* L, int i) {
  EEntity* p = Lua_LSOToEntity(L, LuaArg(i), false, EBallTrailEntity::StaticClass());
  return p ? static_cast<EBallTrailEntity*>(p) : nullptr;
}
}  // namespace thoughtbubble

// BubbleSetSquish(squish): on the player's bubble.
LUA_NATIVE(BubbleSetSquish) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = Lua_ToNumberStrict(L, 1, false);
  EPlayerEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer1() : nullptr;
  // Does nothing without a player or bubble. Outside a ball ride, ProcessFrame_UpdateSquish puts
  // the squish back to 1 on the next frame.
  if (EThoughtBubbleEntity* pBubble = pPlayer ? pPlayer->GetBubble() : nullptr) pBubble->SetSquish(f);
  return 0;
}

LUA_NATIVE(BubbleGetAverageSpeed_ForSpikyBall) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EThoughtBubbleEntity* pBubble = thoughtbubble::BubbleArg(L, 1);
  // Returns no value at all, rather than zero, if the argument is not a bubble.
  if (!pBubble) return 0;
  lua_pushnumber(L, pBubble->GetAverageSpeed_ForSpikyBall());
  return 1;
}

// BubbleSetTrailEntity(bubble, trail or nil)
LUA_NATIVE(BubbleSetTrailEntity) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EThoughtBubbleEntity* pBubble = thoughtbubble::BubbleArg(L, 1);
  if (!pBubble) return 0;
  // Clearing the trail needs an explicit nil, since exactly two arguments are required.
  pBubble->SetTrail(lua_isnil(L, 2) ? nullptr : thoughtbubble::TrailArg(L, 2));
  return 0;
}

// BubbleSetTrailTexture(trail, texture)
LUA_NATIVE(BubbleSetTrailTexture) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EBallTrailEntity* pTrail = thoughtbubble::TrailArg(L, 1);
  EGameTexture* pTexture = FindTexture(L, 2);
  if (!pTrail || !pTexture) return 0;
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  // An unknown trail or texture has already left the trail unchanged; a missing texture manager,
  // by contrast, sets handle 0.
  pTrail->SetTrailTexture(pTextures ? pTextures->GetTextureHandle(pTexture->m_id) : 0u);
  return 0;
}

/*
 * Runs a fixed pool of blast entities that are readied, charged, fired as one immediate line check
 * and then kept until their lifetime is over. The manager's Activate claims an idle slot, Charge
 * starts its clock, and the manager's Launch sets the range before calling the entity's Launch,
 * which traces the line, resolves the hit and queues the script messages. ProcessFrame advances
 * the clock and puts a fired blast back to idle, which frees its slot. A launch without a target
 * flies along the manager's angles, so aiming has to come first. Slot -1 stands for the player's
 * blast, remembered in m_iPlayerSlot.
 */
#include <cstdio>

#include "Entity/PlayerEntity.h"
#include "Entity/PsiBlastManager.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/FrameClock.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Intersect.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/TextureManager.h"

namespace psiblast {

const float kLIFETIME_MS = 300.0f;
const float kMAX_CHARGE_MS = 1000.0f;
const float kDEFAULT_RANGE = 3000.0f;
const float kMIN_RANGE = 0.00001f;
const float kMIN_RATE = 0.00001f;
// Aiming back at the player: this far above its position.
const float kPLAYER_AIM_HEIGHT = 100.0f;
// The line from the player's body to the start point begins at least this
// far up the player.
const float kMIN_BODY_OFFSET = 5.0f;
// Pass-throughs of one launch: beyond this the blast stops where it is.
const int kMAX_PASS_THROUGHS = 32;
// Immunities ("ImmuneToPsiBlast").
enum { kIMMUNE_NOT = 0, kIMMUNE_SELFHANDLE = 1, kIMMUNE_INVULNERABLE = 2, kIMMUNE_REFLECT = 3, kIMMUNE_PASSTHROUGH = 5 };
// The power's number in "PowerFailed".
const int kPOWER_PSIBLAST = 7;
// Hit kind of a collision sphere of an entity.
const int kHIT_SPHERE = 1;
// Start-up cues of the application.
enum { kCUE_CHARGE = 3, kCUE_LAUNCH = 4, kCUE_FULLY_CHARGED = 5, kCUE_COLLIDE = 6, kCUE_NEGATIVE = 35 };
const char kBEAM_TEXTURE[] = "workresource/textures/phatline.tga";

float Now() { return AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f; }
EEntity* Player() { return AppWorld() ? AppWorld()->GetPlayer() : nullptr; }
EScriptObject* PlayerScript() { return Player() ? Player()->GetScriptObject() : nullptr; }
ESoundManager* Sound() { return AppManagers() ? AppManagers()->m_pSoundManager : nullptr; }
unsigned Cue(int i) { return AppManagers() ? AppManagers()->m_auStartupSoundCues[i] : 0; }

void PlayCue(int i) {
  if (ESoundManager* p = Sound()) p->PlaySoundCue(Cue(i), 0, false);
}
void StopCue(int i) {
  if (ESoundManager* p = Sound()) p->StopSoundCue(Cue(i), 0, 0);
}

// The default is returned explicitly on failure, so whatever a failed GetValue leaves in f is not
// used.
float PlayerFloat(const char* szField, float fDefault) {
  float f = fDefault;
  EEntity* pPlayer = Player();
  return pPlayer && pPlayer->GetValue(szField, f) ? f : fDefault;
}
bool PlayerInt(const char* szField, int& i) {
  EEntity* pPlayer = Player();
  return pPlayer && pPlayer->GetValue(szField, i);
}

void ToPlayer(const char* szMessage, int iPriority) {
  if (EScriptObject* p = PlayerScript()) p->SendMessagef(szMessage, nullptr, iPriority, nullptr);
}

// The entity a query hit, none for the level's geometry.
EEntity* HitEntity(const ECollide& query) {
  // The world's global entity stands for the level geometry. It is mapped to null here, so a wall
  // never reaches the script and immunity handling in processHit.
  EEntity* p = query.pEntity;
  return p && (!AppWorld() || p != AppWorld()->GetGlobalEntity()) ? p : nullptr;
}

EDomain* ActiveDomain() {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  return pScenes ? pScenes->GetActiveDomain() : nullptr;
}

// A fresh line query through the active domain; false when there is no
// domain or nothing was hit.
bool LineCheck(const EVec3& vFrom, const EVec3& vTo, ECollide& query, EEntity* pCollider) {
  EDomain* pDomain = ActiveDomain();
  if (!pDomain) {
    // The query is still filled in without a domain, because Launch reads query.vEnd after a miss
    // as well.
    query.InitSegment(vFrom, vTo);
    return false;
  }
  return pDomain->LineCheck(vFrom, vTo, query, pCollider, 0.0f);
}

}  // namespace psiblast

// ---------------------------------------------------------------------------
// EPsiBlastEntity

void EPsiBlastEntity::InitEntity(EDomain* pDomain) {
  EMeshEntity::InitEntity(pDomain);
  AttachScript("PsiBlast", GetName(), nullptr, false, true, false);
}

// Runs after the base class and drops pointers to dead entities. Launch, ProcessHit and Chain test
// these pointers only for null, so a dead entity must not stay in them.
void EPsiBlastEntity::CleanupReferences() {
  EMeshEntity::CleanupReferences();
  if (m_pTarget && m_pTarget->IsDead()) m_pTarget = nullptr;
  if (m_pShooter && m_pShooter->IsDead()) m_pShooter = nullptr;
}

// m_fTime has two meanings: charge time while charging, and age since launch once fired. A readied
// or idle blast does not advance it.
void EPsiBlastEntity::ProcessFrame(float fFrameMS) {
  EMeshEntity::ProcessFrame(fFrameMS);
  if (m_iState == kSTATE_CHARGING) {
    const float fWas = m_fTime;
    m_fTime += fFrameMS;
    if (m_fTime >= psiblast::kMAX_CHARGE_MS) {
      // Sent only in the frame that crosses the limit. From 990 a frame of 16 gives 1006: the
      // message goes out and the time is clamped to 1000, so the next frame starts with fWas at
      // 1000 and stays silent.
      if (fWas < psiblast::kMAX_CHARGE_MS) psiblast::ToPlayer("MaxPsiBlastCharge", kMESSAGE_Queued);
      m_fTime = psiblast::kMAX_CHARGE_MS;
    }
  } else if (m_iState == kSTATE_LAUNCHED || m_iState == kSTATE_HIT || m_iState == kSTATE_HIT_INVULNERABLE) {
    m_fTime += fFrameMS;
    if (m_fTime > m_fLifetime) {
      if (EScriptObject* p = GetScriptObject())
        p->SendMessagef("BlastDead", nullptr, kMESSAGE_Queued, "fff", m_vStartPoint.x, m_vStartPoint.y, m_vStartPoint.z);
      // Idle is the state Activate looks for, so the slot can be reused from here on.
      m_iState = kSTATE_IDLE;
    }
  }
}

void EPsiBlastEntity::Launch(const EVec3& vStart, EMeshEntity* pTarget, bool bChain) {
  EEntity* pPlayer = psiblast::Player();
  // Works because ProcessFrame clamps the charge to exactly the maximum, and it has to run before
  // m_fTime is reset at the end.
  if (m_fTime >= psiblast::kMAX_CHARGE_MS) psiblast::PlayCue(psiblast::kCUE_FULLY_CHARGED);
  if (m_pShooter && m_pShooter != pPlayer)
    m_pShooter->PlaySoundCue(psiblast::Cue(psiblast::kCUE_LAUNCH), false, false);
  else
    psiblast::PlayCue(psiblast::kCUE_LAUNCH);
  if (m_iState != kSTATE_READIED && m_iState != kSTATE_CHARGING) return;
  EScriptObject* pScript = GetScriptObject();
  // The script gets the charge before the state and m_fTime change below.
  if (pScript) pScript->SetTableValue("psiCharge", GetCurrentCharge());

  // Where the blast would end.
  if (!pTarget && m_pShooter && m_pShooter == pPlayer && pPlayer->IsMeshEntity()) {
    // Only the player's own blasts pick up a target by themselves. An explicit target, as Chain
    // passes, takes precedence.
    EEntity* pLook = static_cast<EMeshEntity*>(pPlayer)->GetLookTarget();
    if (pLook && pLook->IsMeshEntity()) pTarget = static_cast<EMeshEntity*>(pLook);
  }
  EVec3 vEnd;
  if (pTarget) {
    const EVec3 vAim = pTarget->GetPosition() + pTarget->GetLookTargetOffset();
    // The target gives only the direction; the line runs the full range. With a range of 3000 and
    // a target 500 away, it ends 2500 behind the target unless something stops it.
    vEnd = vStart + (vAim - vStart).SafeGetNormal() * m_fRange;
    m_pTarget = pTarget;
  } else {
    const EVec3& vAngles = AppManagers() && AppManagers()->m_pPsiBlastManager ? AppManagers()->m_pPsiBlastManager->GetAngles()
                                                                     : EVec3(0.0f, 0.0f, 0.0f);
    // Subtracted because the manager's angles point from the aim point back to the source. With
    // the source at the origin and the aim point at (0, 0, 10) the stored direction is (0, 0, -1),
    // and the minus turns it into a flight toward +z.
    vEnd = vStart - vAngles.EulerToCartesian() * m_fRange;
    m_pTarget = nullptr;
  }
  m_bDeflected = false;
  m_vStartPoint = vStart;
  // Set before the hit is resolved, since processHit may replace it with one of the hit states.
  m_iState = kSTATE_LAUNCHED;

  // A wall between the player's body and the start point is hit first.
  ECollide query;
  query.pIgnore = m_pShooter;
  bool bHit = false;
  if (m_pShooter && m_pShooter == pPlayer && pPlayer->GetPhysics()) {
    const EVec3 vUp = pPlayer->GetPhysics()->GetUp();
    const EVec3 vBody = pPlayer->GetPosition();
    float s = 0.0f, t = 0.0f;
    // s is the place on the player's up axis that lies closest to the line of fire. An s of 2 is
    // raised to 5, an s of 60 is used as it is.
    TWMath::Distance(ELine3(vBody, vUp, TagPARAMETRIC()), ELine3(vStart, vEnd, TagPOINTS()), &s, &t);
    const EVec3 vFrom = vBody + vUp * (s > psiblast::kMIN_BODY_OFFSET ? s : psiblast::kMIN_BODY_OFFSET);
    bHit = psiblast::LineCheck(vFrom, vStart, query, pPlayer);
  }
  if (!bHit) {
    // The first check has already written to the query, so it starts over, and the reset means the
    // ignored shooter has to be set again.
    query = ECollide();
    query.pIgnore = m_pShooter;
    bHit = psiblast::LineCheck(vStart, vEnd, query, this);
  }

  // ProcessHit may move the query on through pass-through entities, so the code below reads the
  // final hit and not the first one. False means that the blast ended without a hit to handle.
  const bool bHandled = bHit && ProcessHit(query, vEnd, bChain);
  if (bHandled) {
    EVec3 vNormal(0.0f, 0.0f, 0.0f);
    EEntity* pHit = psiblast::HitEntity(query);
    if (query.eCollisionType == psiblast::kHIT_SPHERE && pHit && pHit->GetPhysics() &&
        query.iDstPrimitive < pHit->GetPhysics()->GetNumCollideSpheres()) {
      // For a collision sphere the normal runs from its centre to the hit point: centre (0, 0, 0)
      // and hit (0, 2, 0) give (0, 1, 0). The index is checked against the sphere count before it
      // is used.
      vNormal = (query.vEnd - pHit->GetPhysics()->GetTransformedCollideSphere(query.iDstPrimitive).centre).SafeGetNormal();
    } else {
      vNormal = query.vNormal;
    }
    if (pScript && m_bDeflected) {
      pScript->SendMessagef("Deflected", nullptr, kMESSAGE_Queued, "fff", m_vDeflectionPoint.x, m_vDeflectionPoint.y,
                            m_vDeflectionPoint.z);
      pScript->SendMessagef("DeflectedFX", nullptr, kMESSAGE_Queued, "fff", vNormal.x, vNormal.y, vNormal.z);
    } else if (pScript) {
      pScript->SendMessagef("Detonate", nullptr, kMESSAGE_Queued, "fff", vNormal.x, vNormal.y, vNormal.z);
    }
  } else {
    // Reached on a miss, or when pass-throughs used up the line. "Detonate" then carries no
    // normal, unlike the one sent for a handled hit.
    SetPosition(query.vEnd);
    if (pScript) pScript->SendMessagef("Detonate", nullptr, kMESSAGE_Queued, nullptr);
  }
  // Chain starts the next link from this point, so it is set for misses too.
  m_vImpactPoint = query.vEnd;
  if (pScript) {
    if (m_pShooter && m_pShooter == pPlayer)
      pScript->SendMessagef("Fire", nullptr, kMESSAGE_Queued, nullptr);
    else
      pScript->SendMessagef("FireExternal", nullptr, kMESSAGE_Queued, "fff", vStart.x, vStart.y, vStart.z);
  }
  SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  // From here the clock counts the age that ProcessFrame compares with m_fLifetime.
  m_fTime = 0.0f;
}

bool EPsiBlastEntity::ProcessHit(ECollide& query, const EVec3& vEnd, bool bChain) {
  return processHit(query, vEnd, bChain, 0);
}

// Returns true when the hit settles the blast and false when it flew on to nothing. The query is
// both input and output: each recursion replaces it with the next hit along the same line to vEnd.
bool EPsiBlastEntity::processHit(ECollide& query, const EVec3& vEnd, bool bChain, int iDepth) {
  SetPosition(query.vEnd);
  EEntity* pHit = psiblast::HitEntity(query);
  EScriptObject* pHitScript = pHit ? pHit->GetScriptObject() : nullptr;
  EScriptObject* pOwn = GetScriptObject();
  const bool bSelfImmune = pHit && (pHit == m_pShooter || pHit->IsA(EntityType_PsiBlast, true));
  int iImmunity = psiblast::kIMMUNE_NOT;
  // An entity without a script, like the level geometry, keeps the default and is hit normally.
  if (pHitScript) pHit->GetValue("ImmuneToPsiBlast", iImmunity);

  // Tested ahead of the shooter check, so a shooter with this immunity is passed through too.
  if (pHit && iImmunity == psiblast::kIMMUNE_PASSTHROUGH) {
    if (pHitScript)
      pHitScript->SendMessagef("PsiBlastPassThrough", pOwn, kMESSAGE_Queued, "fff", query.vDir.x, query.vDir.y,
                               query.vDir.z);
    // The depth starts at 0, so 32 pass-throughs continue the line and the 33rd entity gets its
    // message but ends the blast there.
    if (iDepth >= psiblast::kMAX_PASS_THROUGHS) return false;
    // Copied first because the reset on the next line wipes the point where the line continues.
    const EVec3 vFrom = query.vEnd;
    query = ECollide();
    // Only the entity just passed is ignored now. The shooter is no longer excluded and, if hit,
    // is caught by bSelfImmune below.
    query.pIgnore = pHit;
    if (!psiblast::LineCheck(vFrom, vEnd, query, this)) return false;
    return processHit(query, vEnd, bChain, iDepth + 1);
  }
  // The shooter, other blasts and self-handling entities take the blast
  // without a word.
  if (bSelfImmune || (pHit && iImmunity == psiblast::kIMMUNE_SELFHANDLE)) return true;
  if (pHit && iImmunity == psiblast::kIMMUNE_REFLECT) {
    m_vDeflectionPoint = query.vEnd;
    // The state stays launched. Launch reads this flag to send "Deflected" and "DeflectedFX" in
    // place of "Detonate".
    m_bDeflected = true;
    if (pHitScript) pHitScript->SendMessagef("PsiBlastReflected", pOwn, kMESSAGE_Queued, nullptr);
    return true;
  }
  psiblast::PlayCue(psiblast::kCUE_COLLIDE);
  SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  // Both hit states age in ProcessFrame just like a launched blast. Level geometry also ends up
  // here, with a cue but no messages.
  m_iState = iImmunity == psiblast::kIMMUNE_INVULNERABLE ? kSTATE_HIT_INVULNERABLE : kSTATE_HIT;
  if (pHitScript) {
    const EVec3& n = query.vNormal;
    pHitScript->SendMessagef("PsiBlast", pOwn, kMESSAGE_Queued, "i", bChain ? 1 : 0);
    pHitScript->SendMessagef("NewMoveCollide", pOwn, kMESSAGE_Queued, "fff", n.x, n.y, n.z);
    pHitScript->SendMessagef("Collide", pOwn, kMESSAGE_Queued, "fff", n.x, n.y, n.z);
  }
  return true;
}

// ---------------------------------------------------------------------------
// EPsiBlastManager

EPsiBlastManager::EPsiBlastManager(EDomain* pDomain, int iCount)
    : m_apBlasts(new EPsiBlastEntity*[iCount > 0 ? iCount : 1]), m_iCount(iCount > 0 ? iCount : 0) {
  int iAmmo = 0;
  if (psiblast::PlayerInt("stats.psiBlastAmmo", iAmmo)) m_iAmmo = iAmmo;
  // With a count of 0 GetPsiBlast returns null for every slot, so the unset array entries are not
  // read.
  if (!pDomain) m_iCount = 0;
  for (int i = 0; i < m_iCount; ++i) {
    char szName[32];
    snprintf(szName, sizeof(szName), "PsiBlast%d", i);
    m_apBlasts[i] = EPsiBlastEntity::Create(pDomain, szName);
  }
  if (EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr)
    m_idBeamTexture = pTextures->AddTexture(psiblast::kBEAM_TEXTURE, 0, nullptr);
}

EPsiBlastManager::~EPsiBlastManager() {
  for (int i = 0; i < m_iCount; ++i) {
    // The world deletes the blasts later; only the pointer array is freed here.
    if (m_apBlasts[i] && AppWorld()) AppWorld()->DelayedDelete(m_apBlasts[i]);
  }
  delete[] m_apBlasts;
}

void EPsiBlastManager::CleanupReferences() {
  for (int i = 0; i < m_iCount; ++i) {
    // The slot stays in the pool as null, which is why Activate and the slot lookups have to test
    // for it.
    if (m_apBlasts[i] && m_apBlasts[i]->IsDead()) m_apBlasts[i] = nullptr;
  }
  if (m_pSourceEntity && m_pSourceEntity->IsDead()) m_pSourceEntity = nullptr;
}

EPsiBlastEntity* EPsiBlastManager::GetPsiBlast(int iSlot) const {
  // Out-of-range slots give null, so the -1 from Activate or m_iPlayerSlot can be passed in
  // unchecked.
  return iSlot >= 0 && iSlot < m_iCount ? m_apBlasts[iSlot] : nullptr;
}

EPsiBlastEntity* EPsiBlastManager::playerBlast() const { return GetPsiBlast(m_iPlayerSlot); }

// Stores the angles for the next untargeted launch. A null point takes the rotation of the
// player's mesh, and without a mesh the old angles stay.
void EPsiBlastManager::AimAtPosition(const EVec3* pPoint) {
  EEntity* pPlayer = psiblast::Player();
  if (!pPoint) {
    if (pPlayer && pPlayer->IsMeshEntity() && static_cast<EMeshEntity*>(pPlayer)->GetMesh()) {
      const EEuler e = static_cast<EMeshEntity*>(pPlayer)->GetMeshRotation();
      m_vAngles = EVec3(e.x, e.y, e.z);
    }
    return;
  }
  EVec3 vSource(0.0f, 0.0f, 0.0f);
  if (m_pSourceEntity)
    vSource = m_pSourceEntity->GetPosition();
  else if (EPlayerEntity* pPlayer1 = AppWorld() ? AppWorld()->GetPlayer1() : nullptr)
    vSource = pPlayer1->GetPsiBlastSource();
  // Runs from the point to the source, against the flight; the entity's Launch reverses it.
  EVec3 d = vSource - *pPoint;
  // A source the player looks at fires back at the player.
  if (m_pSourceEntity && pPlayer && pPlayer->IsMeshEntity() &&
      static_cast<EMeshEntity*>(pPlayer)->GetLookTarget() == m_pSourceEntity)
    d = vSource - (pPlayer->GetPosition() + EVec3(0.0f, psiblast::kPLAYER_AIM_HEIGHT, 0.0f));
  m_vAngles = d.SafeGetNormal().CartesianToEuler();
}

void EPsiBlastManager::AimAtTarget(EEntity* pTarget) {
  if (!pTarget) return;
  const EVec3 vPoint = pTarget->GetPosition() + pTarget->GetLookTargetOffset();
  AimAtPosition(&vPoint);
}

int EPsiBlastManager::Activate(EEntity* pShooter, bool bIgnoreAmmo) {
  // Only a count of exactly 0 refuses. Nothing is spent here, so a readied blast that is stood
  // down costs no ammo.
  if (!bIgnoreAmmo && m_iAmmo == 0) {
    psiblast::PlayCue(psiblast::kCUE_NEGATIVE);
    if (EScriptObject* p = psiblast::PlayerScript())
      p->SendMessagef("PowerFailed", nullptr, kMESSAGE_Queued, "i", psiblast::kPOWER_PSIBLAST);
    return -1;
  }
  for (int n = 0; n < m_iCount; ++n) {
    // Searches round-robin from the slot after the last one used and tries each slot once. With 4
    // slots and m_iCurrent at 3 the order is 0, 1, 2, 3. Busy and empty slots are skipped, and -1
    // is returned when none is idle.
    m_iCurrent = m_iCurrent + 1 < m_iCount ? m_iCurrent + 1 : 0;
    EPsiBlastEntity* pBlast = m_apBlasts[m_iCurrent];
    if (!pBlast || pBlast->m_iState != EPsiBlastEntity::kSTATE_IDLE) continue;
    pBlast->m_iState = EPsiBlastEntity::kSTATE_READIED;
    pBlast->m_fTime = 0.0f;
    pBlast->m_pShooter = pShooter;
    pBlast->m_pTarget = nullptr;
    if (pShooter && pShooter == psiblast::Player()) m_iPlayerSlot = m_iCurrent;
    return m_iCurrent;
  }
  return -1;
}

void EPsiBlastManager::Charge(int iSlot) {
  EPsiBlastEntity* pBlast = iSlot == -1 ? playerBlast() : GetPsiBlast(iSlot);
  // Only a readied blast can start charging, so a repeated call does not restart it. Activate has
  // already set its time to 0.
  if (!pBlast || pBlast->m_iState != EPsiBlastEntity::kSTATE_READIED) return;
  ESoundManager* pSound = psiblast::Sound();
  if (pSound && !pSound->SoundCueIsPlaying(psiblast::Cue(psiblast::kCUE_CHARGE))) psiblast::PlayCue(psiblast::kCUE_CHARGE);
  pBlast->m_iState = EPsiBlastEntity::kSTATE_CHARGING;
  psiblast::ToPlayer("StartPsiBlastCharge", kMESSAGE_Queued);
}

void EPsiBlastManager::Launch(const EVec3& vStart, int iSlot) {
  EPsiBlastEntity* pBlast = iSlot == -1 ? playerBlast() : GetPsiBlast(iSlot);
  if (!pBlast ||
      (pBlast->m_iState != EPsiBlastEntity::kSTATE_READIED && pBlast->m_iState != EPsiBlastEntity::kSTATE_CHARGING))
    return;
  psiblast::StopCue(psiblast::kCUE_CHARGE);
  if (m_bNewWay) {
    // In this mode the blast is dropped without being fired, but the code below still counts it as
    // a launch.
    pBlast->m_iState = EPsiBlastEntity::kSTATE_IDLE;
    m_iPlayerSlot = -1;
  } else {
    // Has to precede the entity's Launch, which computes the end point from m_fRange.
    pBlast->m_fRange = psiblast::PlayerFloat("PsiBlastRange", psiblast::kDEFAULT_RANGE);
    int iChain = 0;
    const bool bChain = psiblast::PlayerInt("bChainBlast", iChain) && iChain > 0;
    pBlast->Launch(vStart, nullptr, bChain);
    m_iPlayerSlot = -1;
    // Must follow the launch, which picks m_pTarget. The first entity is null because no earlier
    // link exists; Chain passes the previous blast there.
    if (bChain && pBlast->m_pTarget && pBlast->GetScriptObject())
      pBlast->GetScriptObject()->SendMessagef("Chain", nullptr, kMESSAGE_Immediate, "EE", (EEntity*)nullptr,
                                              (EEntity*)pBlast->m_pTarget);
    pBlast->m_fLifetime = psiblast::kLIFETIME_MS;
  }
  // Every launch spends one, also one that only cancels.
  m_fLastLaunchTime = psiblast::Now();
  if (m_iAmmo > 0) --m_iAmmo;
  if (EScriptObject* p = psiblast::PlayerScript()) p->SetTableValue("stats.psiBlastAmmo", m_iAmmo);
}

int EPsiBlastManager::Launch(const EVec3& vStart, const EVec3* pAngles, EEntity* pShooter, float, bool, float fRange) {
  // A given shooter fires regardless of ammo; with a null shooter an ammo count of 0 refuses the
  // launch.
  const int iSlot = Activate(pShooter, pShooter != nullptr);
  EPsiBlastEntity* pBlast = GetPsiBlast(iSlot);
  if (!pBlast) return -1;
  // The caller's angles point along the flight while m_vAngles points against it, hence the
  // negation.
  if (pAngles) m_vAngles = (-pAngles->EulerToCartesian()).CartesianToEuler();
  if (fRange <= psiblast::kMIN_RANGE) fRange = psiblast::PlayerFloat("PsiBlastRange", psiblast::kDEFAULT_RANGE);
  pBlast->m_fRange = fRange;
  pBlast->m_fLifetime = psiblast::kLIFETIME_MS;
  pBlast->Launch(vStart, nullptr, false);
  return iSlot;
}

// Fires one further link from the previous impact at the nearest suitable entity. nHit is passed
// by value, so the caller has to raise its own count after an entry is added.
void EPsiBlastManager::Chain(EPsiBlastEntity* pPrevious, float fRadius, EEntity** apHit, int nHit, int iCapacity,
                             int nLinksLeft) {
  EDomain* pLevel = AppWorld() ? AppWorld()->m_pLevelDomain : nullptr;
  EMemStack* pStack = GetThreadLocalStack();
  if (!pPrevious || !pLevel || !pStack || EEntityIter::GetNumActive() != 0) return;
  // The hit list is full: no further link.
  if (nHit < 0 || nHit >= iCapacity) return;
  const EVec3 vFrom = pPrevious->m_vImpactPoint;
  EEntity* pPlayer = psiblast::Player();
  EMeshEntity* pBest = nullptr;
  float fBest = 0.0f;
  {
    // The inner block ends the temporary array's life before the next blast is activated and
    // launched.
    ETempArray<EEntity*> near(*pStack);
    pLevel->GetEntitiesWithinDistance(vFrom, fRadius, true, near);
    for (unsigned i = 0; i < near.Num(); ++i) {
      EEntity* e = near[i];
      // Leaves out entities that cannot be locked on to, those in a sleeping domain, the player
      // and the target the chain is leaving.
      if (!e->GetEntityFlag(ENTITY_ZLOCK) || e->DomainIsSleeping() || e == pPlayer || e == pPrevious->m_pTarget)
        continue;
      bool bListed = false;
      for (int k = 0; k < nHit && !bListed; ++k) bListed = apHit[k] == e;
      if (bListed) continue;
      // Squared distances are enough for comparing: 30 and 40 away give 900 and 1600. On a tie the
      // first one found stays.
      const float d = (e->GetPosition() - vFrom).LengthSquared();
      if (!pBest || d < fBest) {
        pBest = static_cast<EMeshEntity*>(e);
        fBest = d;
      }
    }
  }
  if (!pBest) return;
  // The previous target becomes the shooter, so the first line check ignores the entity the link
  // springs from. Links need no ammo.
  const int iSlot = Activate(pPrevious->m_pTarget, true);
  EPsiBlastEntity* pBlast = GetPsiBlast(iSlot);
  if (!pBlast) return;
  pBlast->m_fRange = fRadius;
  apHit[nHit] = pBest;
  pBlast->Launch(vFrom, pBest, false);
  pBlast->m_fLifetime = psiblast::kLIFETIME_MS;
  // A value of 1 marks the last link. Any other value sends the message, and nothing is counted
  // down here.
  if (nLinksLeft != 1 && pBlast->GetScriptObject())
    pBlast->GetScriptObject()->SendMessagef("Chain", nullptr, kMESSAGE_Immediate, "EE", (EEntity*)pPrevious,
                                            (EEntity*)pBest);
}

int EPsiBlastManager::StandDown() {
  EPsiBlastEntity* pBlast = playerBlast();
  if (!pBlast) return -1;
  psiblast::StopCue(psiblast::kCUE_CHARGE);
  // Back to idle without a launch: the slot is free again and the ammo is untouched.
  pBlast->m_iState = EPsiBlastEntity::kSTATE_IDLE;
  pBlast->m_fTime = 0.0f;
  m_iPlayerSlot = -1;
  psiblast::ToPlayer("EndPsiBlastCharge", kMESSAGE_Immediate);
  return 0;
}

float EPsiBlastManager::GetCurrentCharge(int iSlot) const {
  EPsiBlastEntity* pBlast = iSlot == -1 ? playerBlast() : GetPsiBlast(iSlot);
  if (!pBlast || pBlast->m_iState == EPsiBlastEntity::kSTATE_IDLE) return 0.0f;
  return pBlast->GetCurrentCharge();
}

bool EPsiBlastManager::ReadyToFire(float* pFraction) const {
  const float fRate = psiblast::PlayerFloat("PsiBlastRate", 0.0f);
  // A rate of 2 gives a period of 0.5. After 0.25 the fraction is 0.5 and the blast is not ready.
  const float fPeriod = fRate > psiblast::kMIN_RATE ? 1.0f / fRate : 0.0f;
  const float fElapsed = psiblast::Now() - m_fLastLaunchTime;
  if (pFraction) {
    // Without a period there is nothing to wait for.
    float f = fPeriod > 0.0f ? fElapsed / fPeriod : 1.0f;
    *pFraction = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  }
  // Strictly greater: at exactly one period the fraction is already 1 but the answer is still
  // false.
  return fElapsed > fPeriod;
}

void EPsiBlastManager::AdjustAmmo(int iDelta) {
  m_iAmmo += iDelta;
  int iMax = 0;
  // The upper limit applies only if the player has the field: 3 plus 5 with a maximum of 6 gives
  // 6. Clamping to 0 comes last, so the count cannot end up negative.
  if (psiblast::PlayerInt("stats.psiBlastMaxAmmo", iMax) && m_iAmmo > iMax) m_iAmmo = iMax;
  if (m_iAmmo < 0) m_iAmmo = 0;
}

// Resets the manager's bookkeeping only; the blasts keep their states and the ammo stays. The next
// search starts at slot 1 when there is more than one slot.
void EPsiBlastManager::AttractModeReset() {
  m_iCurrent = 0;
  m_iPlayerSlot = -1;
  m_pSourceEntity = nullptr;
  m_fLastLaunchTime = 0.0f;
  m_bNewWay = false;
}

// Trampolines: the bed's relaxation spring, the outline read from the
// trigger mesh, the bounce that holds the bouncer's height between a
// minimum and a maximum, and the textured bed fan.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "Entity/PropEntities.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppManagers.h"
#include "Game/Camera.h"
#include "Game/ControlHandler.h"
#include "Game/FrameClock.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/BoundingBox.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/RenderPatch.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/Trigger.h"
#include "VERirezo/TriggerShapes.h"

// Named, not anonymous: the unity build puts several files in one unit.
namespace trampoline {

// Below 1, so the released bed overshoots and swings a few times before it settles.
const float kBED_DAMPING_RATIO = 0.4f;
// The drawn bed's spring is stiffer than the one that pushes the bouncer: a script stiffness of
// 400 makes it 1000.
const float kSTIFFNESS_SCALE = 2.5f;
const float kSPRING_MASS = 2.5f;
const float kCENTER_RETURN_RATE = 3.0f;
// Rim vertices lie less than this below the top of the trigger mesh.
const float kRIM_DEPTH = 10.0f;
// An unexpected action throws the bouncer off at this speed.
const float kTHROW_SPEED = 1500.0f;

// Critical damping, 2 * sqrt(stiffness * mass), times the ratio. A stiffness of 1000 gives 0.8 *
// sqrt(2500) = 40. It has to be worked out again whenever the stiffness changes.
float BedDamping(float fStiffness) { return 2.0f * kBED_DAMPING_RATIO * sqrtf(fStiffness * kSPRING_MASS); }

// Reads a script value of the entity, or gives the default when there is none. DoBounce calls this
// every frame, so scripts can tune a trampoline while it is in use.
float ScriptFloat(const EEntity* e, const char* szKey, float fDefault) {
  float f = fDefault;
  if (!e->GetValue(szKey, f)) return fDefault;
  return f;
}

bool InAnyAction(const EMeshEntity* e, std::initializer_list<int> actions) {
  for (int a : actions) {
    if (e->InAction(a)) return true;
  }
  return false;
}

struct RimPoint {
  EVec3 v;
  int iAngle;
};

}  // namespace trampoline

// ---- Spring ----

TrampolineBodyState TrampolineDampedSpring::CalculateDerivative(const TrampolineBodyState& s) const {
  // The state is height and speed, so its derivative is speed and acceleration. Gravity is added
  // undivided by the mass, and the bed therefore rests at mass * gravity / stiffness, not at 0.
  return TrampolineBodyState(s.m_fV, (-s.m_fV * m_fDamping) / m_fMass + (-s.m_fX * m_fStiffness) / m_fMass +
                                         GetPhysicsConstant(PHYSICS_GRAVITY));
}

void TrampolineDampedSpring::Integrate(float dt, int iIntegrator) {
  TrampolineBodyState& s = m_State;
  switch (iIntegrator) {
    case kEuler:
      s += CalculateDerivative(s) * dt;
      break;
    case kMidpoint:
      s += CalculateDerivative(s + CalculateDerivative(s) * (dt / 2.0f)) * dt;
      break;
    case kRungeKutta: {
      const TrampolineBodyState k1 = CalculateDerivative(s) * dt;
      const TrampolineBodyState k2 = CalculateDerivative(s + k1 * 0.5f) * dt;
      const TrampolineBodyState k3 = CalculateDerivative(s + k2 * 0.5f) * dt;
      const TrampolineBodyState k4 = CalculateDerivative(s + k3) * dt;
      // Classic Runge-Kutta weights, 1-2-2-1 over 6; dt is already inside each k.
      s += (k1 + 2.0f * k2 + 2.0f * k3 + k4) * 0.16666667f;
      break;
    }
    default:
      break;
  }
}

// ---- Energies ----

float ETrampolineEntity::_calcEcur(float g, float k, float x, float v) {
  const float xp = x < 0.0f ? x : 0.0f;
  return 0.5f * v * v + 0.5f * k * xp * xp + g * xp;
}

// Depth at which a bouncer of energy E comes to a stop: the lower root of k/2 * x * x + g * x = E.
// With g = 1000, k = 400 and E = 0 it is (-1000 - 1000) / 400 = -5. k must not be 0.
float ETrampolineEntity::_calcXminFromE(float g, float k, float E) { return (-g - sqrtf(g * g + 2.0f * k * E)) / k; }

// The reverse of _calcXminFromE: the energy of a bouncer at rest at height x. For g = 1000, k =
// 400 and x = -5 it gives 5000 - 5000 = 0.
float ETrampolineEntity::_calcEfromXmin(float g, float k, float x) { return 0.5f * k * x * x + g * x; }

// ---- Entity ----

ETrampolineEntity::ETrampolineEntity(EDomain* pDomain, const char* szName)
    : EMeshEntity(pDomain, szName), m_vSurfaceNormal(0.0f, 1.0f, 0.0f), m_aOutline(kMEMTYPE_Entity) {
  m_Spring.m_fDamping = trampoline::BedDamping(m_Spring.m_fStiffness);
}

ETrampolineEntity::~ETrampolineEntity() { free(m_szTriggerTexture); }

void ETrampolineEntity::CleanupReferences() {
  // A dead bouncer is just forgotten. SetBouncer would still reach into his physics to clear the
  // flag.
  if (m_pBouncer && m_pBouncer->IsDead()) m_pBouncer = nullptr;
  EMeshEntity::CleanupReferences();
}

// Reads the texture, trigger outline and stiffness from the level's data. It can run again: the
// old texture name is freed and the outline emptied first, so nothing of the last run is left when
// it returns early.
void ETrampolineEntity::onBeginLevel() {
  free(m_szTriggerTexture);
  m_szTriggerTexture = nullptr;
  m_idBedTexture = 0;
  const char* szTexture = nullptr;
  if (GetValue("TriggerTexture", szTexture) && szTexture) {
    m_szTriggerTexture = StringDuplicate(szTexture, kMEMTYPE_String);
    if (EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr)
      m_idBedTexture = pTextures->AddTexture(m_szTriggerTexture, 8, nullptr);
  }

  // Level data decides the trigger: anything but a mesh trigger with enough
  // vertices leaves the trampoline without an outline, and so inert.
  m_aOutline.Empty();
  m_hTrigger = -1;
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (pVM && GetScriptObject()) pVM->GetScriptTableValueFromId(GetScriptObject(), "hTrig", m_hTrigger);
  ETriggerBase* pTrig = ETriggerBase::Get((unsigned)m_hTrigger);
  // The type is checked before the cast, as the handle comes from script data and may name another
  // kind of trigger or none.
  ETriggerMesh* pMeshTrig = pTrig && pTrig->GetType() == kTRIGGER_MESH ? static_cast<ETriggerMesh*>(pTrig) : nullptr;
  ECollisionTree* pTree = pMeshTrig && pMeshTrig->GetMesh() ? pMeshTrig->GetMesh()->GetCollisionTree() : nullptr;
  if (!pMeshTrig || !pTree) {
    g_ErrorManager.TraceMessagef(TT_Warning, "pTrig->GetType() == kTRIGGER_MESH");
    return;
  }
  const EArray<EVec3>& aVert = pTree->GetVertArray();
  if (!(aVert.Num() > 3)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "aVert.Num() > 3");
    return;
  }

  EVec3 vMin = aVert[0], vMax = aVert[0];
  for (int i = 1; i < aVert.Num(); ++i) {
    vMin = vMin.Min(aVert[i]);
    vMax = vMax.Max(aVert[i]);
  }
  m_vSize = vMax - vMin;

  EArray<trampoline::RimPoint> aRim(kMEMTYPE_Entity);
  EVec3 vSum(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < aVert.Num(); ++i) {
    // Keeps the vertices near the top: with the top at y = 100, one at 95 belongs to the rim and
    // one at 90 does not.
    if (!(vMax.y - aVert[i].y < trampoline::kRIM_DEPTH)) continue;
    aRim.AddData(trampoline::RimPoint{aVert[i], 0});
    vSum = vSum + aVert[i];
  }
  // Only vertices that are no numbers leave no rim.
  if (aRim.Num() == 0) return;
  m_vRestCenter = vSum / (float)aRim.Num();
  for (int i = 0; i < aRim.Num(); ++i) {
    // Angle around the vertical axis as seen from the rim's centre. Sorting by it puts neighbours
    // on the rim next to each other, which the triangle fan in RequestRender needs. Angles are cut
    // to whole numbers, and points with equal ones come in no fixed order.
    aRim[i].iAngle = (int)GetAngleBetween(EVec3(1.0f, 0.0f, 0.0f), aRim[i].v - m_vRestCenter, EVec3(0.0f, 1.0f, 0.0f));
  }
  std::sort(aRim.GetData(), aRim.GetData() + aRim.Num(),
            [](const trampoline::RimPoint& a, const trampoline::RimPoint& b) { return a.iAngle < b.iAngle; });
  // The first outline point also serves as the rim's reference height, in DoBounce as well as in
  // CalculateCenter.
  for (int i = 0; i < aRim.Num(); ++i) m_aOutline.AddData(aRim[i].v);

  m_vSurfaceNormal = EVec3(0.0f, 1.0f, 0.0f);
  m_vCenter = m_vRestCenter;
  m_Spring.m_fStiffness = trampoline::ScriptFloat(this, "stiffness", 400.0f);
  m_Spring.m_fDamping = trampoline::BedDamping(m_Spring.m_fStiffness);
}

void ETrampolineEntity::onEntered(EMeshEntity* e) {
  if (!e) return;
  // DoBounce bounces only certain actions, leaves a jumper's velocity alone and throws off anyone
  // in an unknown action. Whoever enters is therefore put into a fall first, the bubble one in
  // ball mode.
  if (!trampoline::InAnyAction(e, {kAS_Fall, kAS_Bubble_Fall})) {
    const bool bBall = AppControls() && AppControls()->GetControlHandlerType() == kCONTROL_BALL;
    e->SetNewActionEx(bBall ? kAS_Bubble_Fall : kAS_Fall, nullptr, true, nullptr);
  }
  SetBouncer(e);
}

void ETrampolineEntity::SetBouncer(EMeshEntity* e) {
  // The old bouncer's flag is cleared before the new one's is set. In this order, setting the same
  // bouncer again leaves his flag on.
  if (m_pBouncer && m_pBouncer->GetPhysics()) m_pBouncer->GetPhysics()->UnsetStateFlag(PHYSICSSTATE_NOPSIFLOAT);
  m_pBouncer = e;
  if (e && e->GetPhysics()) e->GetPhysics()->SetStateFlag(PHYSICSSTATE_NOPSIFLOAT);
}

// The bouncer's lowest point, brought through his transform. Callers must have checked that there
// is a bouncer and that he has physics.
EVec3 ETrampolineEntity::GetBouncerMinPos() const {
  const EPhysics* p = m_pBouncer->GetPhysics();
  return p->GetAbsTrans() % EVec3(0.0f, p->GetMinY(), 0.0f);
}

void ETrampolineEntity::ProcessFrame(float fFrameMS) {
  EMeshEntity::ProcessFrame(fFrameMS);
  // DoBounce goes first: it copies the bouncer's height and speed into the bed's spring, and if it
  // lets him go, CalculateCenter starts the bed's swing from those values in the same frame.
  DoBounce();
  CalculateCenter(fFrameMS * 0.001f);
}

// Above the rim and rising: the bouncer leaves. It is dropped before the
// script hears of it, so that the script may take it on again.
void ETrampolineEntity::Release(const EVec3& n, const EVec3& R0, float v) {
  EMeshEntity* pLeaving = m_pBouncer;
  const EVec3 p = pLeaving->GetPhysics()->GetAbsPosition();
  // The leaving point moved along the normal onto the rim's plane; the script receives this place
  // together with the speed v.
  const EVec3 onRim = p - n * (p - R0).Dot(n);
  SetBouncer(nullptr);
  if (EScriptObject* pScript = GetScriptObject())
    pScript->CallMethodf("onTrampolineRelease", "effff", static_cast<EEntity*>(pLeaving), (double)v, (double)onRim.x,
                         (double)onRim.y, (double)onRim.z);
}

// One step of the bounce: measures height x and speed v along the surface normal, sorts out who is
// not to be bounced, then works out a velocity change dv. The bouncer's energy steers it toward a
// bounce between minBounce and maxBounce.
void ETrampolineEntity::DoBounce() {
  if (!m_pBouncer) return;
  EPhysics* P = m_pBouncer->GetPhysics();
  if (m_pBouncer->IsDead() || !P) {
    m_pBouncer = nullptr;
    return;
  }
  // Without an outline there is no bed to bounce on.
  if (m_aOutline.Num() == 0) return;
  float fCurse = 0.0f;
  if (m_pBouncer->GetValue("bWaterCurse", fCurse) && fCurse != 0.0f) {
    SetBouncer(nullptr);
    return;
  }

  const EVec3& n = m_vSurfaceNormal;
  const EVec3 R0 = GetPhysics()->GetAbsTrans() % m_aOutline[0];
  const float dt = AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f;
  // Sign turned so that g is positive for the energy formulas, where height counts upward.
  const float g = -GetPhysicsConstant(PHYSICS_GRAVITY);
  const float k = trampoline::ScriptFloat(this, "stiffness", 400.0f);
  // Height of his lowest point over the rim, negative once he is in the bed.
  const float x = (GetBouncerMinPos() - R0).Dot(n);
  float v = P->GetTotalVelocity().Dot(n);
  const float fMinBounce = trampoline::ScriptFloat(this, "minBounce", 100.0f);
  const float fMaxBounce = trampoline::ScriptFloat(this, "maxBounce", 400.0f);
  // Energy needed to rise maxBounce above the rim: g times height.
  const float Emax = g * fMaxBounce;
  float Ecur = _calcEcur(g, k, x, v);
  const float kFactor = trampoline::ScriptFloat(this, "kFactor", 0.8f);

  // The bed's spring follows the bouncer.
  m_Spring.m_State = TrampolineBodyState(x, v);
  m_Spring.m_fStiffness = trampoline::kSTIFFNESS_SCALE * k;
  m_Spring.m_fDamping = trampoline::BedDamping(m_Spring.m_fStiffness);

  // A jump (or a double jump) off the bed is his own: the bed leaves his
  // velocity alone, but lets him go once he rises out of it, as it does a
  // bounce. Held on, a jumper who came down on the loft or the floor was
  // still its bouncer there, pulled down and, once idle, thrown off.
  if (trampoline::InAnyAction(m_pBouncer, {kAS_Jump, kAS_Double_Jump})) {
    if (x > 0.0f && v > 0.0f) Release(n, R0, v);
    return;
  }
  if (trampoline::InAnyAction(m_pBouncer, {kAS_Land_Hop, kAS_Land, kAS_Stand, kAS_Bubble_Idle})) {
    // Standing on the bed does not sink into it.
    const EVec3& up = P->GetUp();
    const float fDown = P->GetVelocity().Dot(up);
    if (fDown < 0.0f) {
      P->ApplyVelocity(up * -fDown);
      // The bounce below works from the velocity it is left with; from the
      // one before, the change would push the stander back down.
      v = P->GetTotalVelocity().Dot(n);
      Ecur = _calcEcur(g, k, x, v);
    }
  } else if (!trampoline::InAnyAction(m_pBouncer, {kAS_Fall, kAS_Bubble_Fall, kAS_Trampoline_Launch})) {
    const char* szAction = m_pBouncer->GetActionName();
    g_ErrorManager.TraceMessagef(TT_Warning, "Bad trampoline action state: %s", szAction ? szAction : "");
    // Thrown off between 20 and 30 degrees from up, toward +Z.
    EVec3 r = EVec3::Random(0.9396926f, 0.8660254f);
    EVec3 dir(r.y, r.x, fabsf(r.z));
    P->SetVelocity(dir * trampoline::kTHROW_SPEED);
    P->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
    // Dropped without Release, so the script gets no onTrampolineRelease for a throw.
    SetBouncer(nullptr);
    return;
  }

  if (x > 0.0f && v > 0.0f) {
    Release(n, R0, v);
    return;
  }

  float dv;
  if (v < 0.0f) {
    // Moving into the bed: a softer bed when the bouncer has energy to gain.
    float kp = k;
    // Sinking through a softer bed than the one that pushes back up is what adds energy: from 50
    // deep, 320 on the way down and 400 on the way up gain 0.5 * 80 * 2500 = 100000. It stops once
    // he has the energy for maxBounce, and a kFactor of 1 or more turns it off.
    if (Emax > Ecur && kFactor < 1.0f) {
      kp = k * kFactor;
      // Compares the depth he will reach with the depth of a full bounce. Below 0.3 of it the gain
      // would be small, so the bed is softened a second time: with a factor of 0.8, 400 becomes
      // 320 and then 256.
      if (_calcXminFromE(g, kp, _calcEcur(g, kp, x, v)) / _calcXminFromE(g, k, Emax) < 0.3f) kp = kp * kFactor;
    }
    dv = -kp * x * dt;
  } else {
    dv = -k * x * dt;
  }
  const float Emin = g * fMinBounce;
  if (Emin > Ecur) {
    const float e = std::max(0.0f, Emin - Ecur);
    float w = v + dv;
    const bool bNegative = w < 0.0f;
    // Adds the missing energy to the speed and keeps its direction. A speed of 300 lacking 80000
    // becomes sqrt(90000 + 160000) = 500.
    w = sqrtf(w * w + 2.0f * e);
    if (bNegative) w = -w;
    dv = w - v;
  }
  // The speed that carries him just to maxBounce. If g were 800, a maxBounce of 400 would give
  // sqrt(2 * 320000) = 800. The new speed is held within it both ways and then turned back into a
  // change.
  const float vmax = sqrtf(2.0f * Emax);
  dv = std::min(std::max(v + dv, -vmax), vmax) - v;
  P->SetRelVelocity(n * (P->GetRelVelocity().Dot(n) + dv));
}

void ETrampolineEntity::CalculateCenter(float dt) {
  if (m_pBouncer && m_pBouncer->GetPhysics()) {
    // The middle of the bed sticks to the bouncer's lowest point, in the trampoline's own space,
    // as the outline is stored there too.
    m_vCenter = GetPhysics()->GetAbsTrans().Inverse() % GetBouncerMinPos();
    return;
  }
  // Moves the centre back by a share of what is left: at 60 frames a second about 0.05 per frame.
  // The cap at 1 keeps a long frame from carrying it past the rest position.
  const float t = std::min(1.0f, trampoline::kCENTER_RETURN_RATE * dt);
  m_vCenter = m_vCenter + (m_vRestCenter - m_vCenter) * t;
  m_Spring.Integrate(dt, TrampolineDampedSpring::kRungeKutta);
  // The height comes from the spring, not from the glide above, which here matters only sideways.
  // The spring's 0 is the height of the first outline point, the same reference that DoBounce
  // measures x from.
  if (m_aOutline.Num() > 0) m_vCenter.y = m_Spring.m_State.m_fX + m_aOutline[0].y;
}

void ETrampolineEntity::RequestRender() {
  EMeshEntity::RequestRender();
  const int iCount = m_aOutline.Num();
  if (iCount < 2) return;
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  ERenderPatchManager* pPatches = AppManagers() ? AppManagers()->GetRenderPatchManager() : nullptr;
  if (!pCamera || !pPatches) return;

  EMemMark mark(*GetThreadLocalStack());
  const EMat4& T = GetPhysics()->GetAbsTrans();
  // One slot more than the outline has points: the last holds the bed's centre, here and in
  // aNormal.
  EVec3* aPos = reinterpret_cast<EVec3*>(mark.m_Stack.Push(sizeof(EVec3) * (unsigned)(iCount + 1)));
  for (int i = 0; i < iCount; ++i) aPos[i] = T % m_aOutline[i];
  aPos[iCount] = T % m_vCenter;
  const EBox3 box(aPos, iCount + 1);
  EVisibilityCache* pCache = GetMesh() ? &GetMesh()->GetVisibilityCache() : nullptr;
  // The box includes the centre, so a bed pushed far down is still found visible. Testing here
  // spares the normals and vertices of a bed out of view.
  if (!pCamera->BoxVisible(box, pCache, false)) return;

  const EVec3 up(0.0f, 1.0f, 0.0f);
  EVec3* aNormal = reinterpret_cast<EVec3*>(mark.m_Stack.Push(sizeof(EVec3) * (unsigned)(iCount + 1)));
  for (int i = 0; i < iCount; ++i) {
    const EVec3 d = (m_aOutline[i] - m_vCenter).GetNormal();
    // Up without its part along the line from centre to rim, so the normal stands square on the
    // slope. For a direction of (0.8, 0.6, 0) that leaves (-0.48, 0.64, 0), normalized to (-0.6,
    // 0.8, 0), leaning inward over the dent.
    aNormal[i] = T / (up - d * up.Dot(d)).GetNormal();
  }
  aNormal[iCount] = T / up;

  // One texture repeat over the trigger's extent.
  const EVec3 U = T / EVec3(m_vSize.x > 0.0f ? 1.0f / m_vSize.x : 0.0f, 0.0f, 0.0f);
  const EVec3 V = T / EVec3(0.0f, 0.0f, m_vSize.z > 0.0f ? 1.0f / m_vSize.z : 0.0f);
  VERTEX_1TEX_NORM* aVerts =
      reinterpret_cast<VERTEX_1TEX_NORM*>(mark.m_Stack.Push(sizeof(VERTEX_1TEX_NORM) * 3u * (unsigned)iCount));
  auto Fill = [&](VERTEX_1TEX_NORM& out, int i) {
    out.vPos = aPos[i];
    out.vNormal = aNormal[i];
    // Measured from the first rim point: on a trigger 200 wide, a point 100 further along X gets
    // 0.5.
    out.vTex = EVec2((aPos[i] - aPos[0]).Dot(U), (aPos[i] - aPos[0]).Dot(V));
  };
  for (int i = 0; i < iCount; ++i) {
    Fill(aVerts[3 * i], i);
    // The remainder closes the fan: with 4 rim points the last triangle joins points 3 and 0, for
    // 12 vertices in all.
    Fill(aVerts[3 * i + 1], (i + 1) % iCount);
    Fill(aVerts[3 * i + 2], iCount);
  }
  pPatches->AddPatch(aVerts, 3 * iCount, m_idBedTexture);
}

// ---- Script functions ----

namespace trampoline {

ETrampolineEntity* TrampolineArg(lua_State* L) {
  return static_cast<ETrampolineEntity*>(
      Lua_LSOToEntity(L, LuaArg(1), false, ETrampolineEntity::StaticClass()));
}

}  // namespace trampoline

LUA_NATIVE(Trampoline_onBeginLevel) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (ETrampolineEntity* t = trampoline::TrampolineArg(L)) t->onBeginLevel();
  return 0;
}

LUA_NATIVE(Trampoline_onEntered) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETrampolineEntity* t = trampoline::TrampolineArg(L);
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(2), false);
  if (t && e) t->onEntered(e);
  return 0;
}

LUA_NATIVE(Trampoline_onExited) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETrampolineEntity* t = trampoline::TrampolineArg(L);
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(2), false);
  if (t && e) t->onExited(e);
  return 0;
}

LUA_NATIVE(Trampoline_ClearBouncer) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // Goes through SetBouncer, so the physics flag is cleared as well, but onTrampolineRelease is
  // not called.
  if (ETrampolineEntity* t = trampoline::TrampolineArg(L)) t->SetBouncer(nullptr);
  return 0;
}

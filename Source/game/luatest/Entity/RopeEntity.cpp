// Rope barriers: a straight springy rope that pushes the player back out to
// the side he pressed in from, bends round him and vibrates when he lets go.
#include <cmath>
#include <initializer_list>

#include "Entity/PropEntities.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "TWMath/Primitives.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Physics.h"

ERopeEntity::ERopeEntity(EDomain* pDomain, const char* szName)
    : EMeshEntity(pDomain, szName), m_vNormal(0.0f, 0.0f, 0.0f), m_vPlaneNormal(0.0f, 0.0f, 0.0f),
      m_vStart(0.0f, 0.0f, 0.0f), m_vEnd(0.0f, 0.0f, 0.0f) {
  SetEndpoints(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f));
}

ERopeEntity::~ERopeEntity() = default;

void ERopeEntity::SetEndpoints(const EVec3& vStart, const EVec3& vEnd) {
  m_vStart = vStart;
  m_vEnd = vEnd;
  const EVec3 d = vEnd - vStart;
  m_vNormal = d.Cross(EVec3(0.0f, 1.0f, 0.0f)).SafeGetNormal();
  m_vPlaneNormal = m_vNormal.Cross(d).SafeGetNormal();
}

namespace {

// The contact zone on each side of the rope's line, and how far past the
// line a player already pressing in stays in touch. The push grows with the
// depth, so it takes the speed he brings as a spring would: one pressing in
// at v stops about sqrt(v * v / K + 40 * 40) - 40 behind the line, some 205
// at 1700 a second with the default K of 50, and comes back out at about
// the speed he went in. The reach leaves room for twice that depth.
const float kROPE_ZONE = 40.0f;
const float kROPE_REACH = 400.0f;

}  // namespace

bool ERopeEntity::CrossedFrom(const EVec3& p, float fSide) const {
  if (!m_pLastPlayer || !AppWorld() || m_pLastPlayer != AppWorld()->GetPlayer()) return false;
  const EVec3 n = m_vNormal * fSide;
  const float fWas = (m_vLastPlayerPos - m_vStart).Dot(n);
  const float fNow = (p - m_vStart).Dot(n);
  if (!(fWas >= 0.0f && fNow < 0.0f && fNow >= -kROPE_REACH)) return false;
  // A way longer than the rope's reach in one frame is no run but a jump
  // of his place (a script that puts him elsewhere): it crosses nothing.
  if ((p - m_vLastPlayerPos).Dot(p - m_vLastPlayerPos) > kROPE_REACH * kROPE_REACH) return false;
  // Where his way since the last frame met the line's upright plane: within
  // the rope's span, he went through the rope.
  const EVec3 x = m_vLastPlayerPos + (p - m_vLastPlayerPos) * (fWas / (fWas - fNow));
  const EVec3 d = m_vEnd - m_vStart;
  const float u = (x - m_vStart).Dot(d) / d.Dot(d);
  return u > 0.0f && u < 1.0f;
}

EEntity* ERopeEntity::FindPushee(float& fDepth, float& fRadius, float& fSide) const {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  if (!pPlayer || !pPlayer->GetPhysics()) return nullptr;
  const EVec3 d = m_vEnd - m_vStart;
  const float fLen2 = d.Dot(d);
  // A rope without length pushes nobody.
  if (!(fLen2 > 0.0f)) return nullptr;
  const EVec3 p = pPlayer->GetPhysics()->GetAbsPosition();
  const float u = (p - m_vStart).Dot(d) / fLen2;
  const bool bInSpan = u > 0.0f && u < 1.0f;
  // A press goes on from the side it began on, behind the line as far as
  // the rope reaches. One pressed in at a slant slides along the rope while
  // it stops him, and may slide past a post while he is still behind the
  // line: the rope, bent round him from its post, still holds him until he
  // is back on his side of its line. (Let go there, a fast player 40
  // degrees off square went on to the far side.)
  if (m_pPushee == pPlayer) {
    const float fFront = (p - m_vStart).Dot(m_vNormal * m_fSide);
    if (!bInSpan && fFront >= 0.0f) return nullptr;
    if (fFront - kROPE_ZONE > 0.0f || fFront < -kROPE_REACH) return nullptr;
    fDepth = kROPE_ZONE - fFront;
    fRadius = kROPE_ZONE;
    fSide = m_fSide;
    return pPlayer;
  }
  // A press begins on either side of the line: in the zone within 40 of it
  // by a player not moving out of that zone, or by one who crossed the line
  // from that side since the last frame (a fast player can go from beyond
  // the zone to past the line between two frames: at 1700 a second a frame
  // of 56 ms carries him 95), who presses in as deep as he now is. The rope
  // pushes him back out to the side he came from. (Pushed always to the
  // front, one who came from the back was pushed through the rope, the
  // harder the further behind it he stood: on the course's open floor 1450
  // behind it he was thrown some 2400 across the level.) One who walked
  // round an end is beside the span and not touched.
  for (const float fTry : {1.0f, -1.0f}) {
    const EVec3 n = m_vNormal * fTry;
    const bool bCrossed = CrossedFrom(p, fTry);
    if (!bCrossed && !bInSpan) continue;
    const float fFront = (p - m_vStart).Dot(n);
    if (fFront - kROPE_ZONE > 0.0f) continue;
    if (!bCrossed && (fFront < 0.0f || pPlayer->GetPhysics()->GetRelVelocity().Dot(n) > 0.0f)) continue;
    fDepth = kROPE_ZONE - fFront;
    fRadius = kROPE_ZONE;
    fSide = fTry;
    return pPlayer;
  }
  return nullptr;
}

void ERopeEntity::ProcessFrame(float fFrameMS) {
  EMeshEntity::ProcessFrame(fFrameMS);
  const float dt = fFrameMS * 0.001f;
  float fDepth = 0.0f, fSide = m_fSide;
  EEntity* pPlayer = FindPushee(fDepth, m_fRadius, fSide);
  // Where the player is at this frame, for the next one's test of a crossing.
  EEntity* pNow = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  m_pLastPlayer = pNow && pNow->GetPhysics() ? pNow : nullptr;
  if (m_pLastPlayer) m_vLastPlayerPos = pNow->GetPhysics()->GetAbsPosition();
  // The stored pushee is the player of an earlier frame; one that is no
  // longer the player is forgotten.
  if (m_pPushee && (!AppWorld() || m_pPushee != AppWorld()->GetPlayer())) m_pPushee = nullptr;
  if (pPlayer) {
    m_pPushee = pPlayer;
    m_fSide = fSide;
    pPlayer->GetPhysics()->ApplyVelocity(m_vNormal * (m_fSide * dt * m_fK * (fDepth > 50.0f ? fDepth : 50.0f)));
  } else if (m_pPushee) {
    // Moving away from the rope on the side he pressed from shakes it
    // towards that side.
    m_fAmplitude = sqrtf(m_fM / m_fK) * m_pPushee->GetPhysics()->GetRelVelocity().Dot(m_vNormal * m_fSide);
    m_fPhase = 0.0f;
    m_pPushee = nullptr;
  } else if (m_fAmplitude > 1.0f) {
    const float fKeep = 1.0f - m_fDamping * dt;
    m_fAmplitude *= fKeep > 0.0f ? fKeep : 0.0f;
    m_fPhase += dt * sqrtf(m_fK / m_fM);
    if (m_fPhase > 6.2831853f) m_fPhase -= 6.2831853f;
  } else {
    m_fAmplitude = 0.0f;
  }
}

void ERopeEntity::RequestRender() {
  EMeshEntity::RequestRender();
  if (m_pPushee && AppWorld() && m_pPushee == AppWorld()->GetPlayer()) {
    m_pPushee->GetPhysics()->UnsetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND);
    const EVec3 D = m_vEnd - m_vStart;
    const EVec3 d = D.SafeGetNormal();
    // Bent round him on the far side of him from where he came; one who
    // slid past a post is held by the bend next to it.
    EVec3 c = m_pPushee->GetPhysics()->GetAbsPosition() - m_vNormal * (m_fSide * m_fRadius);
    const float fLen = D.Length();
    if (fLen > 2.0f * m_fRadius) {
      const float t = (c - m_vStart).Dot(d);
      const float tIn = t < m_fRadius ? m_fRadius : (t > fLen - m_fRadius ? fLen - m_fRadius : t);
      c += d * (tIn - t);
    }
    DrawSegment(m_vStart, c - d * m_fRadius);
    DrawSegment(c - d * m_fRadius, c + d * m_fRadius);
    DrawSegment(c + d * m_fRadius, m_vEnd);
  } else if (m_fAmplitude != 0.0f) {
    const float w = sinf(m_fPhase) * m_fAmplitude * m_fSide;
    const EVec3 D = m_vEnd - m_vStart;
    const EVec3 p1 = m_vStart + D / 3.0f + m_vNormal * (0.8660254f * w);
    const EVec3 p2 = m_vStart + D * (2.0f / 3.0f) + m_vNormal * (0.8660254f * w);
    DrawSegment(m_vStart, p1);
    DrawSegment(p1, p2);
    DrawSegment(p2, m_vEnd);
  } else {
    DrawSegment(m_vStart, m_vEnd);
  }
}

void ERopeEntity::DrawSegment(const EVec3& a, const EVec3& b) const {
  if (!gDebugTri) return;
  const EVec3 pa = a - m_vPlaneNormal * (a - m_vStart).Dot(m_vPlaneNormal);
  const EVec3 pb = b - m_vPlaneNormal * (b - m_vStart).Dot(m_vPlaneNormal);
  static const EVec4 s_aColors[3] = {EVec4(0.0f, 0.0f, 1.0f, 1.0f), EVec4(0.33f, 0.33f, 1.0f, 1.0f),
                                     EVec4(0.66f, 0.66f, 1.0f, 1.0f)};
  const EVec3 across = m_vNormal * 5.0f;
  const EVec3 down = EVec3(0.0f, -1.0f, 0.0f) * 5.0f;
  // The two triangles of a ribbon wind opposite ways, so from either side
  // one of them faces away: drawn one-sided, each ribbon showed as a thin
  // wedge from one end of the piece to a point at the other, and a rope
  // seen from behind or from its far end showed little more than its
  // posts. Both sides are drawn.
  for (int i = 0; i < 3; ++i) {
    const EVec3 o = m_vPlaneNormal * (40.0f * i);
    for (const EVec3& w : {across, down}) {
      gDebugTri->AddTri(ETri3(pa + w + o, pa - w + o, pb - w + o), s_aColors, kDEBUGTRI_TWO_SIDED);
      gDebugTri->AddTri(ETri3(pb - w + o, pa - w + o, pb + w + o), s_aColors, kDEBUGTRI_TWO_SIDED);
    }
  }
}

// ---- Script functions ----

namespace {

ERopeEntity* RopeArg(lua_State* L) {
  return static_cast<ERopeEntity*>(Lua_LSOToEntity(L, LuaArg(1), false, ERopeEntity::StaticClass()));
}

int SetEnd(lua_State* L, bool bStart) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  ERopeEntity* r = RopeArg(L);
  const EVec3 v(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false));
  if (r) r->SetEndpoints(bStart ? v : r->m_vStart, bStart ? r->m_vEnd : v);
  return 0;
}

int SetValue(lua_State* L, float ERopeEntity::*pField) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ERopeEntity* r = RopeArg(L);
  const float f = Lua_ToNumberStrict(L, 2, false);
  if (r) r->*pField = f;
  return 0;
}

}  // namespace

LUA_NATIVE(RopeSetStart) { return SetEnd(L, true); }
LUA_NATIVE(RopeSetEnd) { return SetEnd(L, false); }
LUA_NATIVE(RopeSetK) { return SetValue(L, &ERopeEntity::m_fK); }
LUA_NATIVE(RopeSetM) { return SetValue(L, &ERopeEntity::m_fM); }
LUA_NATIVE(RopeSetDamp) { return SetValue(L, &ERopeEntity::m_fDamping); }

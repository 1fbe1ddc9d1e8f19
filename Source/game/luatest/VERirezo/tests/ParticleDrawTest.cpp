// Particle drawing: the quad writers' pushed words, the manager's frame
// order, its render state, emitter drawing with distortion, and the merge of
// a parent with its children.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Rect.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Primitives.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/ParticleRenderHooks.h"

namespace {

// What the watchers and the render hooks saw.
struct DrawLog {
  std::vector<std::vector<uint32_t>> pushes;  // each push buffer's written words
  std::vector<unsigned> asked;                // words asked for, per push
  std::vector<unsigned> blocks;               // block header words
  std::vector<EVec4> colours;                 // shader colours
  std::vector<std::string> lines;
  int distortions = 0;
  unsigned distortFlags = 0;
  float distortStrength = 0;
  EVec3 distortTint{0, 0, 0};
  bool fog = false;
  int domain = 0;
  EVec3 irradiance{0, 0, 0};
  bool sphere = false;
  ESphere sortSphere;
  bool buddy = false;
  EBox3 buddyBox;
};
// The hooks and watchers are plain function pointers with no context argument, so they reach the
// fixture's log through this global. SetUp points it at m_Log before installing them, and TearDown
// clears it only after removing them, because the callbacks dereference it unchecked.
DrawLog* s_pLog = nullptr;

// The written words run from b up to but not including e, and are copied so they can be read after
// the push is over. pushes and asked grow together, so the last entry of both describes the same
// push.
void LogPush(const uint32_t* b, const uint32_t* e, unsigned asked) {
  s_pLog->pushes.emplace_back(b, e);
  s_pLog->asked.push_back(asked);
}
void LogBlock(unsigned words) { s_pLog->blocks.push_back(words); }
void LogLine(const char* text) { s_pLog->lines.push_back(text ? text : ""); }
void LogShader(float, float, const EVec4& k) { s_pLog->colours.push_back(k); }
void LogDistort(unsigned flags, float strength, const EVec3& tint, const ERect&) {
  ++s_pLog->distortions;
  s_pLog->distortFlags = flags;
  s_pLog->distortStrength = strength;
  s_pLog->distortTint = tint;
}
// The colour is filled in even when no fog is reported. Its alpha is 0 so that the fog test, which
// expects a packed alpha of 1, can tell that the alpha does not come from here.
bool HookFog(EVec4& c) {
  c = EVec4(0.25f, 0.5f, 0.75f, 0.0f);
  return s_pLog->fog;
}
int HookDomain() { return s_pLog->domain; }
EVec3 HookIrradiance(const EBox3&) { return s_pLog->irradiance; }
bool HookSphere(ESphere& s) {
  s = s_pLog->sortSphere;
  return s_pLog->sphere;
}
bool HookMeshBox(EMeshEntity*, EBox3& box) {
  box = s_pLog->buddyBox;
  return s_pLog->buddy;
}

// One vertex as pushed.
struct Vert {
  // The field order must match the pushed words, since Verts copies them over this struct as raw
  // bytes. The offset packs two signed 16-bit values, x in the low half and y in the high half.
  float x, y, z;
  uint32_t colour;
  float u, v;
  uint32_t offset;
};
// Seven 4-byte words make 28 bytes. Padding or an extra field would shift every vertex after the
// first in Verts.
static_assert(sizeof(Vert) == 28, "the particle vertex is 28 bytes");

// The division rounds down, so trailing words that do not fill a vertex are dropped: 28 words give
// 4 vertices and 30 words still give 4. The empty check keeps memcpy away from null pointers.
std::vector<Vert> Verts(const std::vector<uint32_t>& words) {
  std::vector<Vert> out(words.size() * 4 / sizeof(Vert));
  if (!out.empty()) memcpy(out.data(), words.data(), out.size() * sizeof(Vert));
  return out;
}

// Going through 16 bits keeps the sign bits of a negative x out of y's half. Offset(-4, 4) gives
// 0x0004FFFC: -4 becomes 0xFFFC below and 4 lands above it.
uint32_t Offset(int x, int y) { return (uint32_t)(uint16_t)(int16_t)x | ((uint32_t)(uint16_t)(int16_t)y << 16); }

// Places an emitter's live run anywhere in its ring.
struct RingAccess : EParticleEmitterEntity {
  // Protected members may only be named through the derived class, but the resulting pointers have
  // the base type and so work on an ordinary emitter. No RingAccess object is needed.
  static int32_t EParticleEmitterEntity::*First() { return &RingAccess::mFirstActiveParticle; }
  static int32_t EParticleEmitterEntity::*Live() { return &RingAccess::mNumActiveParticles; }
};

class ParticleDraw : public ::testing::Test {
protected:
  void SetUp() override {
    // The level domain has to exist before an emitter can be created in it, and the log and hooks
    // are in place before the manager is initialised and a test draws anything.
    m_pRoot = new EDomain(nullptr, nullptr);
    m_pLevel = m_pRoot->CreateChildDomain("Level", &ECollisionManager::sm_CM);
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
    // At the origin looking down +z (turned half a turn from the identity).
    m_Camera.SetRotation(EVec3(-1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, 1));
    m_Camera.UpdateMatrices();
    m_pApp->SetRenderCamera(&m_Camera);
    // A renderer without a device: push buffers are written and checked,
    // and their draws skipped for want of a shader.
    ASSERT_EQ(nullptr, g_pCurrentRenderer);
    m_pRenderer = new ERenderer();
    g_pCurrentRenderer = m_pRenderer;
    s_pLog = &m_Log;
    // The hook table is global, so the whole of it is copied before the entries are replaced.
    // TearDown writes the copy back, which also covers hooks a later test might change.
    m_SavedHooks = g_ParticleRenderHooks;
    g_ParticleRenderHooks.pfnSetShaderParticleBillboard = LogShader;
    g_ParticleRenderHooks.pfnApplyDistortionToScreen = LogDistort;
    g_ParticleRenderHooks.pfnGetSceneFog = HookFog;
    g_ParticleRenderHooks.pfnGetRenderDomain = HookDomain;
    g_ParticleRenderHooks.pfnGetCombinedIrradiance = HookIrradiance;
    g_ParticleRenderHooks.pfnGetSortingSphere = HookSphere;
    g_ParticleRenderHooks.pfnGetMeshBox = HookMeshBox;
    EParticleManager::sm_pfnPushWatcher = LogPush;
    EParticleManager::sm_pfnBlockWatcher = LogBlock;
    g_ErrorManager.SetConsoleCallback(LogLine);
    m_Manager.Init();
    m_Manager.ResetFrame();
  }
  void TearDown() override {
    // Logging stops before the entities are destroyed: a line written during their deletion would
    // otherwise reach LogLine with a null log.
    g_ErrorManager.SetConsoleCallback(nullptr);
    EParticleManager::sm_pfnPushWatcher = nullptr;
    EParticleManager::sm_pfnBlockWatcher = nullptr;
    g_ParticleRenderHooks = m_SavedHooks;
    s_pLog = nullptr;
    // Entities go before the domains they were created in. The IsDead check keeps an entity that
    // was already killed from going through delayed deletion twice.
    for (EEntity* e : m_made) {
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    if (g_pCurrentRenderer == m_pRenderer) g_pCurrentRenderer = nullptr;
    delete m_pRenderer;
    gGameApp = nullptr;
    delete m_pApp;
    delete m_pRoot;
  }
  // An emitter of `slots` slots of the flags' record kind.
  EParticleEmitterEntity* Emitter(int slots, uint32_t flags = 0, const EVec3& at = EVec3(0, 0, 100)) {
    // The flags are set before the slot count takes effect, so the slots are made in the record
    // kind the flags ask for. The entity is listed in m_made, which makes TearDown its owner.
    EParticleEmitterEntity* e = EParticleEmitterEntity::Create(m_pLevel, "emitter");
    m_made.push_back(e);
    e->InitPosition(at);
    e->SetFlag(flags);
    e->SetMaxParticles(slots);
    e->SetActive(true);  // a sleeping emitter holds no slots
    EXPECT_EQ(slots, e->GetMaxParticles());
    return e;
  }
  // An emitter with n live particles still at its position.
  EParticleEmitterEntity* Live(int n, uint32_t flags = 0, const EVec3& at = EVec3(0, 0, 100)) {
    // Two slots stay free beyond the n used. One step emits the initial particles, and at the
    // default rate of 1 per second its 0.01 s owes only a hundredth of a particle more, so the
    // count is exactly n. Zero speed keeps them where they were emitted.
    EParticleEmitterEntity* e = Emitter(n + 2, flags, at);
    e->SetParticleSpeed(0, 0);
    e->SetActive(true);
    e->SetInitialParticles(n);
    e->Update(0.01f);
    EXPECT_EQ(n, e->GetNumActiveParticles());
    return e;
  }
  PARTICLE* Slot(EParticleEmitterEntity* e, int i) { return e->GetParticle(i); }
  // Clearing the log first ties the single push to this call. If nothing was pushed the result is
  // empty, so the caller's size assertion fails instead of reading a missing entry.
  std::vector<Vert> Draw(EParticleEmitterEntity* e, int first, int count) {
    m_Log.pushes.clear();
    m_Manager.DrawQuadSprites(e, first, count);
    EXPECT_EQ(1u, m_Log.pushes.size());
    return m_Log.pushes.empty() ? std::vector<Vert>() : Verts(m_Log.pushes.back());
  }
  // The sorted list holds indices into the emitter array, not emitters, hence the two lookups. i
  // must be below GetNumActiveEmitters().
  EParticleEmitterEntity* Sorted(int i) {
    return m_Manager.GetEmitterArray()->ElementGet(m_Manager.GetSortedEmitters()[i])->m_pEmitter;
  }
  float SortDistance(int i) {
    return m_Manager.GetEmitterArray()->ElementGet(m_Manager.GetSortedEmitters()[i])->m_fSortDistance;
  }

  DrawLog m_Log;
  EParticleRenderHooks m_SavedHooks;
  EDomain* m_pRoot = nullptr;
  // Created by and under m_pRoot; TearDown deletes only the root.
  EDomain* m_pLevel = nullptr;
  PCGameApp* m_pApp = nullptr;
  ERenderer* m_pRenderer = nullptr;
  ECamera m_Camera;
  EParticleManager m_Manager;
  std::vector<EEntity*> m_made;
};

// ---- Quad writers ----

TEST_F(ParticleDraw, CameraFacingQuadTruncatesItsOffsets) {
  EParticleEmitterEntity* e = Emitter(4);
  // Slot 1 is used rather than slot 0, so the drawing also has to respect the first index it is
  // given.
  PARTICLE* p = Slot(e, 1);
  p->pos = EVec3(1, 2, 3);
  p->color = 0x80FF4020u;
  p->size = 7.0f;
  const std::vector<Vert> v = Draw(e, 1, 1);
  ASSERT_EQ(4u, v.size());
  // Half of 7 is 3.5, which is cut to 3, so the corners sit at plus or minus 3. The low half is x
  // and the high half is y: 0xFFFD0003 is x = 3, y = -3.
  const uint32_t offsets[4] = {0xFFFDFFFDu, 0xFFFD0003u, 0x00030003u, 0x0003FFFDu};
  const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(offsets[k], v[k].offset) << "corner " << k;
    EXPECT_EQ(uv[k][0], v[k].u) << "corner " << k;
    EXPECT_EQ(uv[k][1], v[k].v) << "corner " << k;
    EXPECT_EQ(0x80FF4020u, v[k].colour);
    EXPECT_EQ(1.0f, v[k].x);
    EXPECT_EQ(2.0f, v[k].y);
    EXPECT_EQ(3.0f, v[k].z);
  }
  // Four vertices of 7 words, one block header and 4 further words: 28 + 1 + 4 = 33.
  EXPECT_EQ(7u * 4 + 1 + 4, m_Log.asked.back()) << "7V + B + 4 words";
}

TEST_F(ParticleDraw, RotatedQuadRoundsItsTurnedOffsetsAwayFromZero) {
  struct Case {
    float size, angle;
    // Expected offsets per corner. At size 8 and 90 degrees, corner 0 starts at (-4, -4) and turns
    // to (-4, 4). At size -7 the half is -3.5, so corner 0 starts at (3.5, 3.5) and rounds to (4,
    // 4).
    int x[4], y[4];
  } cases[] = {
      {7.0f, 0.0f, {-4, 4, 4, -4}, {-4, -4, 4, 4}},     // 3.5 rounds to 4
      {8.0f, 90.0f, {-4, -4, 4, 4}, {4, -4, -4, 4}},    // corner 0 becomes (-h, h)
      {8.0f, 89.6f, {-4, -4, 4, 4}, {4, -4, -4, 4}},    // the angle rounds to 90
      {-7.0f, 0.0f, {4, -4, -4, 4}, {4, 4, -4, -4}},    // negative halves round down
  };
  EParticleEmitterEntity* e = Emitter(2, kPARTICLEEMITTER_ROTATED);
  for (const Case& c : cases) {
    PARTICLEFULL& p = e->GetFullParticles()[0];
    p.size = c.size;
    // The view-plane angle is carried in the y component of rot, in degrees.
    p.rot = EVec3(0, c.angle, 0);
    const std::vector<Vert> v = Draw(e, 0, 1);
    ASSERT_EQ(4u, v.size());
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(Offset(c.x[k], c.y[k]), v[k].offset) << "size " << c.size << " angle " << c.angle << " corner " << k;
  }
}

TEST_F(ParticleDraw, AnimatedQuadsFlipTheCellsV) {
  // Both variants use the animated record, so the same cell must give the same texture coordinates
  // whether or not the quad can turn.
  for (uint32_t flags : {(uint32_t)kPARTICLEEMITTER_ANIMATED, (uint32_t)(kPARTICLEEMITTER_ANIMATED | kPARTICLEEMITTER_ROTATED)}) {
    EParticleEmitterEntity* e = Emitter(2, flags);
    PARTICLEANIM& p = e->GetAnimParticles()[0];
    p.size = 4.0f;
    // Cell (1, 2) of a 4 x 4 grid.
    p.uv[0] = EVec2(0.25f, 0.5f);
    p.uv[1] = EVec2(0.5f, 0.5f);
    p.uv[2] = EVec2(0.5f, 0.75f);
    p.uv[3] = EVec2(0.25f, 0.75f);
    const std::vector<Vert> v = Draw(e, 0, 1);
    ASSERT_EQ(4u, v.size());
    // Only v is flipped. Corner 2 has the cell coordinate (0.5, 0.75) and must be pushed as (0.5,
    // 0.25).
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(p.uv[k].x, v[k].u) << "flags " << flags << " corner " << k;
      EXPECT_FLOAT_EQ(1.0f - p.uv[k].y, v[k].v) << "flags " << flags << " corner " << k;
    }
  }
}

TEST_F(ParticleDraw, RunsAreSplitIntoBlocksOf72Quads) {
  struct Case {
    // n is the run length and blockVerts the vertices expected in each block. 72 quads fill one
    // block of 288 vertices, 73 start a second one with 4, and 144 end with an empty third block
    // that still has its header.
    int n;
    std::vector<unsigned> blockVerts;
  } cases[] = {{1, {4}}, {72, {288}}, {73, {288, 4}}, {144, {288, 288, 0}}, {150, {288, 288, 24}}};
  EParticleEmitterEntity* e = Emitter(200);
  // Each particle's x is its slot number, so a pushed vertex shows which slot it came from.
  for (int i = 0; i < 200; ++i) Slot(e, i)->pos = EVec3((float)i, 0, 0);
  for (const Case& c : cases) {
    m_Log.blocks.clear();
    const std::vector<Vert> v = Draw(e, 0, c.n);
    std::vector<unsigned> words;
    // A header counts words, not vertices: a full block is 288 * 7 = 2016.
    for (unsigned b : c.blockVerts) words.push_back(7 * b);
    EXPECT_EQ(words, m_Log.blocks) << c.n << " particles";
    EXPECT_EQ((size_t)(4 * c.n), v.size()) << c.n << " particles";
    // Each quad takes 28 words, each block one header, and the push 4 more. For 150 particles in
    // three blocks that is 4200 + 3 + 4 = 4207.
    EXPECT_EQ((unsigned)(28 * c.n + c.blockVerts.size() + 4), m_Log.asked.back()) << c.n << " particles";
    ASSERT_FALSE(v.empty());
    EXPECT_EQ((float)(c.n - 1), v.back().x) << "the last quad is the run's last particle";
  }
}

TEST_F(ParticleDraw, ARunWrapsAtTheEndOfTheRing) {
  EParticleEmitterEntity* e = Emitter(10);
  for (int i = 0; i < 10; ++i) Slot(e, i)->pos = EVec3((float)i, 0, 0);
  // Four particles from slot 8 of a ring of 10 are slots 8, 9, 0 and 1, so the index has to wrap
  // after two quads.
  const std::vector<Vert> v = Draw(e, 8, 4);
  ASSERT_EQ(16u, v.size());
  const float expected[4] = {8, 9, 0, 1};
  for (int q = 0; q < 4; ++q) EXPECT_EQ(expected[q], v[q * 4].x) << "quad " << q;
}

TEST_F(ParticleDraw, RotatedOrientedQuadsTurnOntoTheMotion) {
  struct Case {
    const char* name;
    EVec3 vel;
    EVec3 corner0;  // relative to the particle, size 10
  } cases[] = {
      {"up", EVec3(0, 1, 0), EVec3(-5, 0, -5)},
      {"straight down: a half turn about x", EVec3(0, -3, 0), EVec3(-5, 0, 5)},
      {"still: no turn", EVec3(0, 0, 0), EVec3(-5, 0, -5)},
  };
  // The plain and the animated record are both run through the same cases, since the turn must not
  // depend on the record kind.
  for (uint32_t anim : {0u, (uint32_t)kPARTICLEEMITTER_ANIMATED}) {
    EParticleEmitterEntity* e = Emitter(2, kPARTICLEEMITTER_ROTATED | kPARTICLEEMITTER_ORIENTED | anim);
    for (const Case& c : cases) {
      PARTICLE* p = Slot(e, 0);
      p->pos = EVec3(10, 20, 30);
      p->size = 10.0f;
      // With both flags set the direction is taken from the particle's velocity. The unturned quad
      // lies in the x-z plane with corner 0 at (-5, 0, -5); motion straight down mirrors its z to
      // 5.
      e->GetParticleMeta(0)->vel = c.vel;
      const std::vector<Vert> v = Draw(e, 0, 1);
      ASSERT_EQ(4u, v.size());
      // Subtracting the particle's position leaves the corner relative to its centre, which is
      // what the table lists.
      const EVec3 at(v[0].x - 10, v[0].y - 20, v[0].z - 30);
      EXPECT_NEAR(c.corner0.x, at.x, 1e-4f) << c.name;
      EXPECT_NEAR(c.corner0.y, at.y, 1e-4f) << c.name;
      EXPECT_NEAR(c.corner0.z, at.z, 1e-4f) << c.name;
      EXPECT_NEAR(10.0f, std::fabs(v[2].x - v[0].x), 1e-4f) << c.name << ": x spans the length";
      // The corners are already spread out in world space, so the screen offset must be zero or
      // the quad would be widened twice.
      EXPECT_EQ(0u, v[0].offset);
    }
  }
}

TEST_F(ParticleDraw, OrientedQuadsLieAlongTheOrientation) {
  EParticleEmitterEntity* e = Emitter(2, kPARTICLEEMITTER_ORIENTED);
  PARTICLE* p = Slot(e, 0);
  p->pos = EVec3(0, 0, 50);
  p->size = 4.0f;
  *e->GetOrientation(0) = EVec3(0, 3, 0);  // moving up, seen along +z
  // The orientation's length of 3 does not matter, only its direction: size 4 puts the ends 2
  // below and 2 above the particle.
  std::vector<Vert> v = Draw(e, 0, 1);
  ASSERT_EQ(4u, v.size());
  EXPECT_NEAR(-2.0f, v[0].y, 1e-5f) << "corner 0 is half the size back along the motion";
  EXPECT_NEAR(2.0f, v[2].y, 1e-5f);
  EXPECT_NEAR(4.0f, std::fabs(v[1].x - v[0].x), 1e-5f) << "the width turns to face the camera";
  *e->GetOrientation(0) = EVec3(0, 0, 0);
  // A zero orientation has no direction to lie along. The corners must still come out at the
  // particle's depth of 50, not as invalid numbers.
  v = Draw(e, 0, 1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(50.0f, v[k].z) << "no orientation: every corner on the particle";
}

// ---- The frame's order ----

TEST_F(ParticleDraw, EmittersAreOrderedFarthestFirstWithPostOnlyLast) {
  // An empty frame has to give zero emitters and -1 for the first post-only one, not a stale
  // index.
  m_Manager.PreprocessAll();
  EXPECT_EQ(0, m_Manager.GetNumActiveEmitters());
  EXPECT_EQ(-1, m_Manager.FindFirstPostEmitter());

  EParticleEmitterEntity* nearE = Live(1, 0, EVec3(0, 0, 100));
  EParticleEmitterEntity* postFar = Live(1, kPARTICLEEMITTER_POSTONLY, EVec3(0, 0, 1000));
  EParticleEmitterEntity* farE = Live(1, 0, EVec3(0, 0, 500));
  EParticleEmitterEntity* postNear = Live(1, kPARTICLEEMITTER_POSTONLY, EVec3(0, 0, 300));
  // The emitters are added neither by distance nor by kind, so the expected order can only come
  // from the sort. Normal ones come out at 500 then 100, followed by the post-only ones at 1000
  // then 300.
  for (EParticleEmitterEntity* e : {nearE, postFar, farE, postNear}) EParticleManager::AddEmitter(e);
  m_Manager.PreprocessAll();
  ASSERT_EQ(4, m_Manager.GetNumActiveEmitters());
  EXPECT_EQ(farE, Sorted(0));
  EXPECT_EQ(nearE, Sorted(1));
  EXPECT_EQ(postFar, Sorted(2));
  EXPECT_EQ(postNear, Sorted(3));
  EXPECT_EQ(2, m_Manager.FindFirstPostEmitter());
  EXPECT_EQ(4, m_Manager.GetFrameParticleCount());

  // The list is per frame: after the reset nothing is left unless the emitters are added again.
  m_Manager.ResetFrame();
  m_Manager.PreprocessAll();
  EXPECT_EQ(0, m_Manager.GetNumActiveEmitters());
}

TEST_F(ParticleDraw, SortBuddyAndSortingSphereShiftTheDistance) {
  EMeshEntity* buddy = EMeshEntity::Create(m_pLevel, "buddy");
  m_made.push_back(buddy);
  EParticleEmitterEntity* e = Live(1, 0, EVec3(0, 0, 100));
  // The unshifted sort distance, from the camera at the origin to the nearest point of the
  // emitter's box. The table's shifts are relative to it.
  const float measured = (e->GetAbsAdjustedBoundingBox().NearestPosition(EVec3(0, 0, 0))).Length();
  struct Case {
    const char* name;
    bool buddy;
    float buddyAt;
    bool sphere;
    ESphere s;
    // A nearer buddy at 60 gives 59, one unit in front of it, while one at 400 changes nothing. A
    // sorting sphere takes off 100000 when camera and emitter are on the same side of its surface,
    // and nothing when only one of them is inside.
    float expected;
  } cases[] = {
      {"nothing", false, 0, false, ESphere(), measured},
      {"buddy nearer", true, 60, false, ESphere(), 59.0f},
      {"buddy farther", true, 400, false, ESphere(), measured},
      {"both inside the sphere", false, 0, true, ESphere(EVec3(0, 0, 50), 200), measured - 100000.0f},
      {"both outside the sphere", false, 0, true, ESphere(EVec3(0, 0, 1000), 10), measured - 100000.0f},
      {"camera inside only", false, 0, true, ESphere(EVec3(0, 0, 0), 20), measured},
  };
  for (const Case& c : cases) {
    // The same emitter is used for each case, so without the reset the entries of earlier cases
    // would still be counted.
    m_Manager.ResetFrame();
    e->SetSortBuddy(c.buddy ? buddy : nullptr, false);
    m_Log.buddy = c.buddy;
    m_Log.buddyBox = EBox3(EVec3(-5, -5, c.buddyAt), EVec3(5, 5, c.buddyAt + 10));
    m_Log.sphere = c.sphere;
    m_Log.sortSphere = c.s;
    EParticleManager::AddEmitter(e);
    m_Manager.PreprocessAll();
    ASSERT_EQ(1, m_Manager.GetNumActiveEmitters()) << c.name;
    EXPECT_NEAR(c.expected, SortDistance(0), 0.01f) << c.name;
  }
}

TEST_F(ParticleDraw, A257thEmitterIsDroppedForTheFrameWithOneWarning) {
  EParticleEmitterEntity* e = Live(1);
  // The same emitter may be added repeatedly and each add takes an entry. Of the 300, the last 44
  // find the 256 entries full, yet only one warning is written.
  for (int i = 0; i < 300; ++i) EParticleManager::AddEmitter(e);
  EXPECT_EQ(256, m_Manager.GetEmitterArray()->GetNumUsed());
  int warnings = 0;
  for (const std::string& s : m_Log.lines) warnings += s.find("Too many particle emitters") != std::string::npos;
  EXPECT_EQ(1, warnings);
  m_Manager.ResetFrame();
  EParticleManager::AddEmitter(e);
  EXPECT_EQ(1, m_Manager.GetEmitterArray()->GetNumUsed()) << "the next frame takes emitters again";
}

// ---- Render state ----

TEST_F(ParticleDraw, FogFollowsTheBlendModeAndTheSkyBox) {
  struct Case {
    int blend, domain;
    bool fog;
  } cases[] = {{5, 0, false}, {4, 0, true}, {3, 0, true}, {4, 1, false}};
  EParticleEmitterEntity* e = Live(1);
  m_Log.fog = true;
  for (const Case& c : cases) {
    m_Log.domain = c.domain;
    e->SetParticleBlendMode(c.blend);
    m_Manager.StartRender();
    m_Manager.SetRenderState(e);
    EXPECT_EQ(c.fog, m_Manager.GetRenderState().m_bFogEnable) << "blend " << c.blend << " domain " << c.domain;
    EXPECT_EQ(c.blend, (int)m_Manager.GetRenderState().m_eBlendMode);
    if (c.fog) {
      // The hook supplied an alpha of 0, but the packed fog colour must have a full alpha.
      EXPECT_EQ(ColorVectorToRGBA(EVec4(0.25f, 0.5f, 0.75f, 1.0f)), m_Manager.GetRenderState().m_dwFogColor);
    }
  }
  m_Log.fog = false;
  e->SetParticleBlendMode(4);
  m_Manager.SetRenderState(e);
  EXPECT_FALSE(m_Manager.GetRenderState().m_bFogEnable) << "no fog in the scene";
}

TEST_F(ParticleDraw, ShaderColourTakesVisibilityAndLight) {
  EParticleEmitterEntity* e = Live(1);
  e->SetMaterialColor(EVec4(0.8f, 0.6f, 0.4f, 0.3f));
  const float visibility = e->CalcVisibility(e->GetAbsAdjustedBoundingBox());
  struct Case {
    uint32_t flags;
    EVec3 irradiance;
    // Without ALWAYSDRAW the alpha is the visibility; with it, the material's own 0.3. Lighting
    // scales the colour by a factor held between 0 and 1: light of 4 gives 1, light of 0.4 gives
    // 0.3 (0.6 * 0.3 = 0.18), and light of -1 gives 0.
    EVec4 expected;
  } cases[] = {
      {0, EVec3(0, 0, 0), EVec4(0.8f, 0.6f, 0.4f, visibility)},
      {kPARTICLEEMITTER_ALWAYSDRAW, EVec3(0, 0, 0), EVec4(0.8f, 0.6f, 0.4f, 0.3f)},
      {kPARTICLEEMITTER_ALWAYSDRAW | kPARTICLEEMITTER_LIT, EVec3(4, 0.4f, -1), EVec4(0.8f, 0.18f, 0.0f, 0.3f)},
  };
  for (const Case& c : cases) {
    // The emitter is shared by the cases, so the flags of the previous one must be taken off
    // first.
    e->UnsetFlag(kPARTICLEEMITTER_ALWAYSDRAW | kPARTICLEEMITTER_LIT);
    e->SetFlag(c.flags);
    m_Log.irradiance = c.irradiance;
    m_Log.colours.clear();
    m_Manager.SetRenderState(e);
    ASSERT_EQ(1u, m_Log.colours.size());
    const EVec4& k = m_Log.colours[0];
    EXPECT_NEAR(c.expected.x, k.x, 1e-5f) << "flags " << c.flags;
    EXPECT_NEAR(c.expected.y, k.y, 1e-5f) << "flags " << c.flags;
    EXPECT_NEAR(c.expected.z, k.z, 1e-5f) << "flags " << c.flags;
    EXPECT_NEAR(c.expected.w, k.w, 1e-5f) << "flags " << c.flags;
  }
}

TEST_F(ParticleDraw, DistortionEmittersDistortTheScreenAndRestoreTheTarget) {
  EParticleEmitterEntity* e = Live(1, kPARTICLEEMITTER_DISTORTION);
  // Drawing distortion may switch the render target on the way, so the one set beforehand is kept
  // for comparison afterwards.
  const HTEXTURE before = m_pRenderer->GetRenderTargetImage();
  m_Manager.DrawEmitter(e, true);
  EXPECT_EQ(1, m_Log.distortions);
  EXPECT_EQ(12u, m_Log.distortFlags);
  EXPECT_EQ(10.0f, m_Log.distortStrength);
  EXPECT_EQ(1.0f, m_Log.distortTint.x);
  EXPECT_EQ(1.0f, m_Log.distortTint.y);
  EXPECT_EQ(1.0f, m_Log.distortTint.z);
  EXPECT_EQ(before, m_pRenderer->GetRenderTargetImage());
  e->UnsetFlag(kPARTICLEEMITTER_DISTORTION);
  m_Manager.DrawEmitter(e, true);
  EXPECT_EQ(1, m_Log.distortions) << "no distortion without the flag";
}

// ---- Parents and children ----

TEST_F(ParticleDraw, ChildrenAreMergedWithTheParentBackToFront) {
  EParticleEmitterEntity* parent = Live(3);
  EParticleEmitterEntity* child = Live(2);
  parent->AttachChildEmitter(child);
  // The depths interleave, so no two neighbours in the merged order belong to the same emitter.
  // This forces five runs of one quad each: 9, 7, 5, 3, 1.
  const float pz[3] = {9, 5, 1}, cz[2] = {7, 3};
  // The merge walks the live particles from the first active slot, so depths are assigned in that
  // order and wrapped at the ring's size. Each emitter must already be back to front on its own.
  for (int i = 0; i < 3; ++i) Slot(parent, (parent->GetFirstActiveParticle() + i) % parent->GetMaxParticles())->pos = EVec3(0, 0, pz[i]);
  for (int i = 0; i < 2; ++i) Slot(child, (child->GetFirstActiveParticle() + i) % child->GetMaxParticles())->pos = EVec3(0, 0, cz[i]);
  m_Log.pushes.clear();
  m_Log.colours.clear();
  m_Manager.DrawEmitter(parent, true);
  ASSERT_EQ(5u, m_Log.pushes.size());
  EXPECT_EQ(5u, m_Log.colours.size()) << "one render state per run";
  const float expected[5] = {9, 7, 5, 3, 1};
  for (int i = 0; i < 5; ++i) {
    const std::vector<Vert> v = Verts(m_Log.pushes[i]);
    ASSERT_EQ(4u, v.size()) << "run " << i;
    EXPECT_EQ(expected[i], v[0].z) << "run " << i;
  }

  // A child without particles leaves the parent's own run.
  child->killAllParticles();
  // With no child particles to interleave, the parent's three quads go out in one push of 12
  // vertices.
  m_Log.pushes.clear();
  m_Manager.DrawEmitter(parent, true);
  ASSERT_EQ(1u, m_Log.pushes.size());
  EXPECT_EQ(12u, Verts(m_Log.pushes[0]).size());
  child->DetachFromParentEmitter();
}

TEST_F(ParticleDraw, MergedRunsWrapAroundTheRing) {
  // The parent's live particles straddle the end of its ring.
  EParticleEmitterEntity* parent = Emitter(4);
  // The ring state is written directly instead of being reached by emitting and ageing particles,
  // which makes the wrap certain.
  parent->*RingAccess::First() = 2;
  parent->*RingAccess::Live() = 3;  // slots 2, 3, 0
  const int first = parent->GetFirstActiveParticle();
  const int live = parent->GetNumActiveParticles();
  ASSERT_EQ(3, live);
  ASSERT_GT(first + live, 4) << "the run must wrap";
  EParticleEmitterEntity* child = Live(1);
  parent->AttachChildEmitter(child);
  // The parent's depths fall from 50 to 48 in live order, and the child at 100 lies behind them.
  for (int i = 0; i < live; ++i) Slot(parent, (first + i) % 4)->pos = EVec3(0, 0, 50.0f - i);
  Slot(child, child->GetFirstActiveParticle())->pos = EVec3(0, 0, 100);
  m_Log.pushes.clear();
  m_Manager.DrawEmitter(parent, true);
  size_t quads = 0;
  // Quads are added up over the pushes because the wrap may split the parent's run; only the total
  // of 3 + 1 is fixed.
  for (const auto& p : m_Log.pushes) quads += Verts(p).size() / 4;
  EXPECT_EQ((size_t)live + 1, quads);
  child->DetachFromParentEmitter();
}

// ---- Statistics ----

TEST_F(ParticleDraw, DumpWritesTheStatisticsLines) {
  Emitter(10);
  // Both streams are captured, so the check does not depend on which one the dump writes to.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EParticleManager::DebugDumpParticles(false, false);
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  m_Log.lines.clear();
  // Splits the text at line ends. A last line without one is kept by treating the end of the text
  // as its end, after which b lies past the size and the loop stops.
  for (size_t b = 0, e; b < out.size(); b = e + 1) {
    e = out.find('\n', b);
    if (e == std::string::npos) e = out.size();
    m_Log.lines.push_back(out.substr(b, e - b));
  }
  const char* expected[] = {"Num emitters = ", "Allocations", "===========", "\tNormal particles = ",
                            "\tRotated particles = ", "\tAnimated particles = ", "Total mem usage = "};
  // The position only moves forward, so the texts must appear in this order. Once one is missing,
  // at stays at the end and the remaining ones fail too.
  size_t at = 0;
  for (const char* want : expected) {
    while (at < m_Log.lines.size() && m_Log.lines[at].find(want) == std::string::npos) ++at;
    EXPECT_LT(at, m_Log.lines.size()) << want;
  }
  // The counts are static and cover other live emitters as well, so the expected size is worked
  // out from them rather than from this emitter's 10 slots.
  EXPECT_EQ((unsigned)(EParticleManager::m_iNumNormalParticles * sizeof(PARTICLE) +
                       EParticleManager::m_iNumFullParticles * sizeof(PARTICLEFULL) +
                       EParticleManager::m_iNumAnimatedParticles * sizeof(PARTICLEANIM)),
            EParticleManager::GetMemUsage());
}

}  // namespace

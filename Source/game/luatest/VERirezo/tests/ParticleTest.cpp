// Particle emitters and affectors: settings, emission into the ring,
// the order of random draws, physics answers, visibility, sleeping, child
// emitters and the affector lists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Game/Camera.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Color.h"
#include "TWMath/Random.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/ParticleDistribution.h"
#include "VERirezo/ParticleDistributions.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/Physics.h"

namespace {

// Points at the running fixture's m_lines and is null between tests, in which case captured lines
// are dropped.
std::vector<std::string>* s_pParticleLines = nullptr;
void ParticleCaptureLine(const char* text) {
  if (s_pParticleLines) s_pParticleLines->push_back(text ? text : "");
}

class Particles : public ::testing::Test {
protected:
  void SetUp() override {
    // The generator is global and the tests reseed and draw from it. Restoring the copy in
    // TearDown keeps one test's draws from changing the numbers seen by the next.
    m_SavedRand = g_RenderRand;
    m_pRoot = new EDomain(nullptr, nullptr);
    m_pLevel = m_pRoot->CreateChildDomain("Level", &ECollisionManager::sm_CM);
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
    // At the origin looking down +z, 90 degrees across the 640 x 480 screen
    // (the projection's angle is twice the vertical one).
    m_Camera.SetRotation(EVec3(-1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, 1));
    // The half width is 45 degrees with a tangent of 1, so the half height has a tangent of 480 /
    // 640 = 0.75. Four times atan(0.75) is twice the full vertical angle, about 147.5 degrees
    // after conversion.
    m_Camera.SetFieldOfView(4.0f * atanf(0.75f) * 57.29578f);
    m_Camera.UpdateMatrices();
    m_pApp->SetRenderCamera(&m_Camera);
    s_pParticleLines = &m_lines;
    g_ErrorManager.SetConsoleCallback(ParticleCaptureLine);
  }
  void TearDown() override {
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pParticleLines = nullptr;
    // Tests may kill entities themselves, so delayed deletion is run only for those still alive.
    // Entities go before the domain tree they were created in.
    for (EEntity* e : m_made) {
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    gGameApp = nullptr;
    delete m_pApp;
    delete m_pRoot;
    g_RenderRand = m_SavedRand;
  }
  // The emitter comes back asleep: the slot count is only remembered, and storage appears when a
  // test first calls SetActive(true).
  EParticleEmitterEntity* Emitter(int slots = 100, const EVec3& at = EVec3(0, 0, 100)) {
    EParticleEmitterEntity* e = EParticleEmitterEntity::Create(m_pLevel, "emitter");
    m_made.push_back(e);
    e->InitPosition(at);
    e->SetMaxParticles(slots);
    return e;
  }
  EParticleAffectorEntity* Affector(uint32_t flags, float r, float strength, const EVec3& at) {
    EParticleAffectorEntity* a = EParticleAffectorEntity::Create(m_pLevel, "affector");
    m_made.push_back(a);
    a->InitPosition(at);
    // r is passed for both size parameters. A cylinder with a different height and radius needs
    // its own call to set.
    a->set(flags, r, r, strength, 0, 0);
    return a;
  }
  // Counts the captured lines containing the text; a line that contains it twice still counts
  // once.
  int Count(const char* szText) const {
    int n = 0;
    for (const std::string& s : m_lines) n += s.find(szText) != std::string::npos;
    return n;
  }
  ERand m_SavedRand;
  EDomain* m_pRoot = nullptr;
  EDomain* m_pLevel = nullptr;
  PCGameApp* m_pApp = nullptr;
  ECamera m_Camera;
  std::vector<EEntity*> m_made;
  std::vector<std::string> m_lines;
};

// ---- Settings ----

TEST_F(Particles, ANewEmitterHasTheDefaultsAndSleeps) {
  EParticleEmitterEntity* e = Emitter();
  struct Case {
    const char* name;
    float actual, expected;
  } cases[] = {
      {"min rate", e->GetMinParticlesPerSec(), 1},  {"max rate", e->GetMaxParticlesPerSec(), 1},
      {"min life", e->GetMinParticleLifetime(), 1}, {"max life", e->GetMaxParticleLifetime(), 1},
      {"min size", e->GetParticleMinSize(), 8},     {"max size", e->GetParticleMaxSize(), 8},
      {"min speed", e->GetMinParticleSpeed(), 10},  {"max speed", e->GetMaxParticleSpeed(), 10},
      {"inner cone", e->GetMinConeAngle(), 0},      {"outer cone", e->GetMaxConeAngle(), 3.1415927f},
      {"bounce", e->GetBounceFactor(), 0.5f},       {"blend", (float)e->GetParticleBlendMode(), 3},
  };
  // The table keeps the numeric defaults together, and the name in the message tells which one
  // differs.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.expected, c.actual) << c.name;
  EXPECT_EQ(0xFFFFFFFFu, e->GetStartColorPacked());
  EXPECT_EQ(0xFFFFFFFFu, e->GetEndColorPacked());
  // The active flag and sleeping are separate: a new emitter is flagged active but does not
  // simulate until something wakes it.
  EXPECT_EQ((uint32_t)kPARTICLEEMITTER_ACTIVE, e->GetFlags());
  ASSERT_EQ(2, e->GetStages().Num());
  EXPECT_EQ(1.0f, e->GetStages()[1].duration);
  EXPECT_TRUE(e->GetEntityFlag(ENTITY_NOSIMULATE)) << "asleep until woken";
  // The sine and cosine tables are indexed in whole degrees, so entry 90 is a quarter turn.
  EXPECT_FLOAT_EQ(1.0f, gCos[0]);
  EXPECT_NEAR(1.0f, gSin[90], 1e-6f);
  EXPECT_NEAR(-1.0f, gCos[180], 1e-6f);
}

TEST_F(Particles, SlotCountWaitsForTheFirstWake) {
  EParticleEmitterEntity* e = Emitter(0);
  // The slot counter is static and shared by the emitters, so only its change is compared.
  const int before = EParticleManager::m_iNumNormalParticles;
  e->SetMaxParticles(100);
  EXPECT_EQ(0, e->GetMaxParticles());
  // A count set while asleep neither allocates slots nor shows in the statistics. Waking then adds
  // all 100 at once.
  EXPECT_EQ(before, EParticleManager::m_iNumNormalParticles);
  e->SetActive(true);
  EXPECT_EQ(100, e->GetMaxParticles());
  EXPECT_FALSE(e->GetEntityFlag(ENTITY_NOSIMULATE));
  EXPECT_EQ(before + 100, EParticleManager::m_iNumNormalParticles);
}

TEST_F(Particles, ConeAnglesAreKeptInOrderWithinHalfATurn) {
  struct Case {
    float inner, outer, expInner, expOuter;
  } cases[] = {{-1, 5, 0, 3.1415927f}, {2, 1, 2, 2}, {0.5f, 1, 0.5f, 1}, {4, 4, 3.1415927f, 3.1415927f}};
  EParticleEmitterEntity* e = Emitter();
  for (const Case& c : cases) {
    e->SetConeAngle(c.inner, c.outer);
    EXPECT_FLOAT_EQ(c.expInner, e->GetMinConeAngle()) << c.inner << ", " << c.outer;
    EXPECT_FLOAT_EQ(c.expOuter, e->GetMaxConeAngle()) << c.inner << ", " << c.outer;
  }
}

TEST_F(Particles, SpinSettingsChooseTheRecordVariant) {
  EParticleEmitterEntity* e = Emitter(10);
  e->SetActive(true);
  ASSERT_NE(nullptr, e->GetNormalParticles());
  // Even with zero spin, random start angles need a stored rotation, so the emitter switches to
  // the full record.
  e->SetParticleDegreesPerSec(0, 0, false);  // random start angles need rotation
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_ROTATED));
  EXPECT_NE(nullptr, e->GetFullParticles());
  EXPECT_EQ(nullptr, e->GetNormalParticles());
  // With a fixed start angle and no spin nothing needs turning, so the emitter goes back to the
  // smaller normal record.
  e->SetParticleDegreesPerSec(0, 0, true);
  EXPECT_FALSE(e->GetFlag(kPARTICLEEMITTER_ROTATED));
  EXPECT_NE(nullptr, e->GetNormalParticles());
  e->SetParticleDegreesPerSec(-30, 45, true);
  EXPECT_FLOAT_EQ(-30, e->GetMinParticleDegreesPerSec()) << "the given z is the view-plane spin";
  EXPECT_FLOAT_EQ(45, e->GetMaxParticleDegreesPerSec());
  // The record kind changed several times on the way, but the number of slots must survive each
  // change.
  EXPECT_EQ(10, e->GetMaxParticles());
}

TEST_F(Particles, TextureGridMakesAnimatedRecordsAndLosesParticles) {
  EParticleEmitterEntity* e = Emitter(10);
  e->SetActive(true);
  e->SetInitialParticles(3);
  e->Update(0.01f);
  ASSERT_EQ(3, e->GetNumActiveParticles());
  // A 4 x 4 grid has cells 0 to 15, so the loop cell 99 is cut to 15. Ten cells per second last
  // 0.1 s each, and a cell is a quarter of the texture wide.
  e->SetTexAnimInfo2D(4, 4, -1, 99, 10, false);
  const EParticleTexAnimInfo* info = e->GetTexAnimRecord();
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(15, info->loopFrame);
  EXPECT_FLOAT_EQ(0.1f, info->secondsPerCell);
  EXPECT_FLOAT_EQ(0.25f, info->cellWidth);
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_ANIMATED));
  EXPECT_NE(nullptr, e->GetAnimParticles());
  EXPECT_EQ(0, e->GetNumActiveParticles()) << "particles lost with the old records";

  // Again with live particles and resetLive: they stay and restart at cell 0.
  e->SetInitialParticles(2);
  e->Update(0.01f);
  // A quarter of a second at 0.1 s per cell moves the particles past their first cell, so the
  // restart at cell 0 can be seen. They live for 1 s and so survive it.
  for (int i = 0; i < 5; ++i) e->Update(0.05f);
  e->SetTexAnimInfo2D(4, 4, -1, 99, 10, true);
  ASSERT_EQ(2, e->GetNumActiveParticles());
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(0, e->GetAnimParticleMeta()[j].frame);
    EXPECT_FLOAT_EQ(0.1f, e->GetAnimParticleMeta()[j].frameTimeLeft);
  }
}

TEST_F(Particles, CellsAdvanceOncePerStepAndWrapToTheLoopCell) {
  EParticleEmitterEntity* e = Emitter(4);
  e->SetTexAnimInfo2D(2, 2, 3, 1, 10, false);  // start at the last cell, loop to 1
  e->SetActive(true);
  // The step that emits the particle is far shorter than a cell's 0.1 s, so the particle is still
  // on its start cell when first checked.
  e->SetInitialParticles(1);
  e->Update(0.001f);
  // The reference stays good over the next update because the record kind and slot count do not
  // change. Setting a new grid could replace the storage under it.
  PARTICLEANIM& p = e->GetAnimParticles()[0];
  ASSERT_EQ(3, e->GetAnimParticleMeta()[0].frame);
  // Cell 3 of the 2 x 2 grid is column 1, row 1, so its corner 0 is at (0.5, 0.5).
  EXPECT_FLOAT_EQ(0.5f, p.uv[0].x);
  EXPECT_FLOAT_EQ(0.5f, p.uv[0].y);
  e->Update(0.25f);  // two cells' worth of time, one cell taken
  // From the last cell the step goes to loop cell 1, not to 0. That cell is column 1, row 0:
  // corner 0 at (0.5, 0) and corner 2 at (1, 0.5).
  EXPECT_EQ(1, e->GetAnimParticleMeta()[0].frame);
  EXPECT_FLOAT_EQ(0.5f, p.uv[0].x);
  EXPECT_FLOAT_EQ(0.0f, p.uv[0].y);
  EXPECT_FLOAT_EQ(1.0f, p.uv[2].x);
  EXPECT_FLOAT_EQ(0.5f, p.uv[2].y);
}

TEST_F(Particles, ColourAndStageSetters) {
  EParticleEmitterEntity* e = Emitter();
  e->SetStartAlpha(0.5f);
  // Half of 255 is 127.5, which rounds up to 128, or 0x80.
  EXPECT_EQ(0x80u, e->GetStartColorPacked() >> 24);
  e->SetEndColor(1, 0, 0, 1);
  // Alpha is in the top byte, followed by red, green and blue, so opaque red is 0xFFFF0000.
  EXPECT_EQ(0xFFFF0000u, e->GetEndColorPacked());
  // The delta is the end colour minus the start colour, and it must follow a change to the end
  // colour. The start still has the alpha of 0x80 set above.
  EXPECT_EQ(RGBA_Sub(0xFFFF0000u, 0x80FFFFFFu), e->GetColorDelta());
  // The end colour is kept twice, in its own setting and in the last stage, and both have to
  // agree.
  EXPECT_EQ(0xFFFF0000u, e->GetStages()[1].color);
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_ENDCOLOR));

  // Script colours beyond 0..1 are clamped instead of stopping the game.
  e->SetStartColor(2.0f, -1.0f, 0.5f, 7.0f);
  // The channels are held to (1, 0, 0.5, 1) before packing: alpha FF, red FF, green 00, blue 80.
  EXPECT_EQ(0xFFFF0080u, e->GetStartColorPacked());
  e->SetEndAlpha(-3.0f);
  EXPECT_EQ(0u, e->GetEndColorPacked() >> 24);

  e->SetMinParticlesPerSec(8);
  e->SetMaxParticlesPerSec(5);
  // Setting a maximum below the minimum pulls the minimum down from 8 to 5, so the range is not
  // left reversed.
  EXPECT_FLOAT_EQ(5, e->GetMinParticlesPerSec());
  e->SetParticleForce(0, 0.000001f, 0);
  // A force this small is treated as none: the flag stays off and the stored vector is exactly
  // zero.
  EXPECT_FALSE(e->GetFlag(kPARTICLEEMITTER_FORCE));
  EXPECT_EQ(EVec3(0, 0, 0), e->GetParticleForce());
}

TEST_F(Particles, StagesKeepTheirDurationsSummingToOne) {
  EParticleEmitterEntity* e = Emitter();
  e->SetNumStages(4);
  // Changing the count selects the last stage. Added stages start with colour 0 and no duration.
  EXPECT_EQ(3u, e->GetActiveStage());
  EXPECT_EQ(0u, e->GetStages()[2].color);
  EXPECT_EQ(0.0f, e->GetStages()[3].duration);
  e->SetNumStages(3);
  e->SetActiveStage(1);
  e->SetStageDuration(0.25f);
  // The last stage takes what the others leave: giving stage 1 a quarter leaves 0.75 for stage 2.
  EXPECT_FLOAT_EQ(0.75f, e->GetStages()[2].duration);
  e->SetActiveStage(2);
  e->SetStageDuration(0.1f);
  EXPECT_FLOAT_EQ(0.75f, e->GetStages()[2].duration) << "the last stage's own setting does not last";

  e->SetActiveStage(7);
  // An index past the end leaves the last stage selected and writes a single warning.
  EXPECT_EQ(2u, e->GetActiveStage());
  EXPECT_EQ(1, Count("Particle stage 7 is greater than allocation of 3"));

  // Fewer than two stages would leave the end colour without a stage.
  for (unsigned n : {0u, 1u}) {
    e->SetNumStages(n);
    // Counts of 0 and 1 are refused and the three stages stay as they were.
    EXPECT_EQ(3, e->GetStages().Num());
  }
  e->SetEndColor(0, 1, 0, 1);
  EXPECT_EQ(0xFF00FF00u, e->GetStages()[2].color);
}

TEST_F(Particles, BadStartCellsAreClampedWithAWarning) {
  struct Case {
    // The lowest accepted start cell is -1 and the highest is the grid's last, here 15. Three of
    // the four inputs are out of range, which accounts for the three warnings counted below.
    int start, expected;
  } cases[] = {{-5, -1}, {16, 15}, {99, 15}, {7, 7}};
  EParticleEmitterEntity* e = Emitter();
  for (const Case& c : cases) {
    e->SetTexAnimInfo2D(4, 4, c.start, 0, 10, false);
    EXPECT_EQ(c.expected, e->GetTexAnimRecord()->startFrame) << c.start;
  }
  EXPECT_EQ(3, Count("start frame"));
}

// ---- Emission ----

TEST_F(Particles, EmissionFollowsTheRateAndAZeroStepDoesNothing) {
  EParticleEmitterEntity* e = Emitter(10);
  e->SetMinParticlesPerSec(10);
  e->SetMaxParticlesPerSec(10);
  e->SetActive(true);
  // A step of no time must not add to what is owed.
  e->Update(0.0f);
  EXPECT_EQ(0.0f, e->GetParticlesToEmit());
  // At 10 per second a step of 0.05 s owes half a particle, so one comes out on every second step.
  // The run of 0.3 s is shorter than the default life of 1 s, so none die meanwhile.
  const int expected[] = {0, 1, 1, 2, 2, 3};
  for (int i = 0; i < 6; ++i) {
    e->Update(0.05f);
    EXPECT_EQ(expected[i], e->GetNumActiveParticles()) << "step " << i;
  }
}

TEST_F(Particles, AFullRingKeepsOwingAndBurstsWhenSlotsFree) {
  EParticleEmitterEntity* e = Emitter(5);
  e->SetMinParticlesPerSec(10);
  e->SetMaxParticlesPerSec(10);
  // The long life keeps the ring full, so what is emitted beyond its five slots can only pile up
  // as owed.
  e->SetParticleLifetime(100, 100);
  e->SetActive(true);
  for (int i = 0; i < 40; ++i) e->Update(0.05f);
  EXPECT_EQ(5, e->GetNumActiveParticles());
  // Forty steps of 0.05 s at 10 per second make 20 particles; five went into the ring and 15 are
  // still owed.
  EXPECT_NEAR(15.0f, e->GetParticlesToEmit(), 0.01f);
  // The argument is not in seconds: 1.0 leaves particles with a life of 100 s ready to die on the
  // next step.
  e->AgeParticles(1.0f);
  e->Update(0.05f);  // every particle dies in this pass
  EXPECT_EQ(0, e->GetNumActiveParticles());
  e->Update(0.05f);
  EXPECT_EQ(5, e->GetNumActiveParticles()) << "the owed particles come out at once";
  // The two steps add half a particle each, so 15 grows to 16, and filling the five free slots
  // leaves 11.
  EXPECT_NEAR(11.0f, e->GetParticlesToEmit(), 0.01f);
}

TEST_F(Particles, LiveSlotsStayConsecutiveAcrossTheWrap) {
  // A fixed seed makes the run of random rates and lifetimes the same each time, so a failure can
  // be repeated.
  g_RenderRand.Seed(77);
  EParticleEmitterEntity* e = Emitter(6);
  e->SetMinParticlesPerSec(20);
  e->SetMaxParticlesPerSec(40);
  // Unequal lifetimes let a newer particle run out before an older one. The emitter must still
  // keep its live particles in one unbroken run of the ring.
  e->SetParticleLifetime(0.05f, 0.3f);
  e->SetActive(true);
  bool bWrapped = false;
  for (int step = 0; step < 200; ++step) {
    e->Update(0.02f);
    const int n = e->GetNumActiveParticles(), f = e->GetFirstActiveParticle();
    ASSERT_LE(n, 6);
    // The live run is f to f + n - 1, taken modulo 6, so it crosses the end exactly when f + n
    // exceeds 6.
    bWrapped |= f + n > 6;
    for (int j = 0; j < n; ++j) {
      const PARTICLEMETA* m = e->GetParticleMeta((f + j) % 6);
      // The mark for a new particle must be gone by the end of the step that emitted it.
      EXPECT_EQ(0u, m->flags & kPARTICLE_NEW) << "step " << step;
      EXPECT_GE(m->timeRemaining, 0.0f) << "step " << step << " slot " << (f + j) % 6;
      EXPECT_LE(m->timeRemaining, 0.3f);
    }
  }
  // Confirms that the 200 steps did produce a wrap; without one the checks above would have shown
  // nothing about it.
  EXPECT_TRUE(bWrapped);
}

TEST_F(Particles, RandomDrawsComeInAFixedOrder) {
  EParticleEmitterEntity* e = Emitter(4, EVec3(10, 20, 30));
  e->SetMinParticlesPerSec(1);
  e->SetMaxParticlesPerSec(1.5f);
  e->SetParticleSpeed(5, 20);
  e->SetParticleStartSize(2, 9);
  e->SetParticleLifetime(1, 4);
  e->SetMaxStartOffset(5);
  e->SetConeAngle(0.2f, 1.0f);
  e->SetActive(true);
  // Seeded only after the set-up, so draws made there cannot shift the sequence. The second
  // generator r replays the same numbers, and an added, missing or reordered draw in the emitter
  // changes the values after it.
  g_RenderRand.Seed(4242);
  ERand r;
  r.Seed(4242);
  // One second at a rate between 1 and 1.5 gives exactly one particle whatever rate is drawn.
  e->Update(1.0f);
  ASSERT_EQ(1, e->GetNumActiveParticles());

  // The value is not needed, but the draw has to be made to keep r in step with the emitter.
  r.frand(1, 1.5f);  // rate
  const float yaw = r.frand(0, 6.2831855f);
  // Pitch is measured up from the horizontal, so the cone angles are taken from a quarter turn:
  // 0.2 to 1.0 from the axis becomes about 0.571 to 1.371.
  const float pitch = r.frand(1.5707964f - 1.0f, 1.5707964f - 0.2f);
  const float speed = r.frand(5, 20);
  const float s = r.frand();
  EVec3 o;
  // The offset is drawn as z, then y, then x. Separate statements fix this order, which function
  // arguments would not.
  o.z = r.frand(-5, 5);
  o.y = r.frand(-5, 5);
  o.x = r.frand(-5, 5);
  const float size = r.frand(2, 9);
  const float life = r.frand(1, 4);
  // The low 24 bits come from the draw and the alpha is forced to full.
  const uint32_t colour = ((uint32_t)r.rand() & 0x00FFFFFFu) | 0xFF000000u;

  const PARTICLE* p = e->GetParticle(0);
  const PARTICLEMETA* m = e->GetParticleMeta(0);
  const float cp = cosf(pitch);
  // The cone's axis is y, so the sine of the pitch gives the vertical part and its cosine is
  // shared between x and z by the yaw.
  EXPECT_NEAR(cosf(yaw) * cp * speed, m->vel.x, 1e-4f);
  EXPECT_NEAR(sinf(pitch) * speed, m->vel.y, 1e-4f);
  EXPECT_NEAR(sinf(yaw) * cp * speed, m->vel.z, 1e-4f);
  (void)s;  // the emitter did not move: every point of its path is (10, 20, 30)
  // The position is the start point plus the offset with no velocity added, so a particle does not
  // move in the step that emits it.
  EXPECT_NEAR(10 + o.x, p->pos.x, 1e-4f);
  EXPECT_NEAR(20 + o.y, p->pos.y, 1e-4f);
  EXPECT_NEAR(30 + o.z, p->pos.z, 1e-4f);
  EXPECT_FLOAT_EQ(size, p->size);
  EXPECT_FLOAT_EQ(life, m->timeRemaining);
  EXPECT_FLOAT_EQ(1.0f / life, m->invLifetime);
  EXPECT_EQ(colour, p->color);
}

TEST_F(Particles, AZeroLifetimeGivesATinyPositiveLife) {
  EParticleEmitterEntity* e = Emitter(4);
  e->SetParticleLifetime(0, 0);
  e->SetActive(true);
  e->SetInitialParticles(2);
  e->Update(0.01f);
  ASSERT_EQ(2, e->GetNumActiveParticles());
  for (int j = 0; j < 2; ++j) {
    EXPECT_GT(e->GetParticleMeta(j)->timeRemaining, 0.0f);
    // The inverse is one over the lifetime, so a life of exactly zero would make it infinite.
    EXPECT_TRUE(std::isfinite(e->GetParticleMeta(j)->invLifetime));
  }
  // Deactivating stops new emission, so the next step can only remove. The tiny lives run out
  // within its 0.01 s.
  e->SetActive(false);
  e->Update(0.01f);
  EXPECT_EQ(0, e->GetNumActiveParticles());
}

// A distribution that starts every particle one unit along x, heading up,
// with texture coordinates of its own.
class OnePointDistribution : public EParticleDistribution {
public:
  void GetParticles(PARTICLE*, int) override {}
  void InitFrame(float, int) override {}
  // Gives a position in emitter space and a direction of length 1; the emitter applies its
  // transform and speed afterwards. The cast holds only for emitters with animated records, so the
  // texture grid must be set before particles are emitted.
  void GetNextParticle(PARTICLE* p, PARTICLEMETA* m, EVec3*) override {
    p->pos = EVec3(1, 0, 0);
    m->vel = EVec3(0, 1, 0);
    static_cast<PARTICLEANIM*>(p)->uv[0] = EVec2(0.75f, 0.25f);
    ++m_iCalls;
  }
  float GetMaxExtent() override { return 1; }
  bool HandlesUV() override { return true; }
  // Returning true tells the emitter that what the distribution depends on is gone, and the
  // emitter then goes inactive.
  bool CleanupReferences() override { return m_bGone; }
  int m_iCalls = 0;
  bool m_bGone = false;
};

TEST_F(Particles, DistributionsPlaceAndAimTheParticles) {
  EParticleEmitterEntity* e = Emitter(4, EVec3(10, 0, 0));
  OnePointDistribution* d = new OnePointDistribution();
  e->SetDistribution(d);
  e->SetParticleSpeed(7, 7);
  e->SetFlag(kPARTICLEEMITTER_NOSPREAD);
  e->SetTexAnimInfo2D(2, 2, 0, 0, 0, false);
  e->SetActive(true);
  e->SetInitialParticles(2);
  e->Update(0.01f);
  ASSERT_EQ(2, e->GetNumActiveParticles());
  // The distribution is asked once for each emitted particle.
  EXPECT_EQ(2, d->m_iCalls);
  const PARTICLEANIM& p = e->GetAnimParticles()[0];
  // The emitter's position (10, 0, 0) plus the distribution's (1, 0, 0).
  EXPECT_EQ(EVec3(11, 0, 0), p.pos) << "emitter space carried to the world";
  // With NOSPREAD the given direction is kept as it is and only scaled by the speed of 7.
  EXPECT_EQ(EVec3(0, 7, 0), e->GetAnimParticleMeta()[0].vel);
  EXPECT_EQ(0.75f, p.uv[0].x) << "the distribution's own coordinates are kept";

  d->m_bGone = true;
  e->CleanupReferences();
  EXPECT_FALSE(e->GetActive());
  e->ReleaseDistribution();
  EXPECT_EQ(nullptr, e->GetDistribution());
}

// ---- Physics ----

struct PhysicsCase {
  PARTICLE p;
  PARTICLEMETA m;
};

TEST_F(Particles, PhysicsKnownAnswers) {
  EParticleEmitterEntity* e = Emitter(4, EVec3(0, 0, 0));
  EMat4 W;
  W.LoadIdentity();
  const EVec3 up(0, 1, 0);
  // The affector list is static and shared by the emitters, so it is emptied to keep affectors out
  // of the first two cases.
  EParticleEmitterEntity::s_nFrameAffectors = 0;

  // Ground bounce.
  e->SetFlag(kPARTICLEEMITTER_COLLIDEWITHGROUND);
  e->SetGroundHeight(0);
  PhysicsCase b;
  b.p.pos = EVec3(0, -5, 0);
  b.m.vel = EVec3(0, -100, 0);
  e->UpdateParticlePhysics(0.01f, &b.p, &b.m, nullptr, W, W, up);
  // The downward speed of 100 is reversed and halved by the default bounce factor of 0.5. The
  // particle ends 1 above the ground height of 0, although it started 5 below it.
  EXPECT_NEAR(50.0f, b.m.vel.y, 1e-4f);
  EXPECT_NEAR(1.0f, b.p.pos.y, 1e-5f);
  e->UnsetFlag(kPARTICLEEMITTER_COLLIDEWITHGROUND);

  // Gravity.
  e->SetFlag(kPARTICLEEMITTER_APPLYGRAVITY);
  PhysicsCase g;
  e->UpdateParticlePhysics(0.1f, &g.p, &g.m, nullptr, W, W, up);
  // From rest, 0.1 s gives -150, which is an acceleration of 1500 units per second squared.
  EXPECT_NEAR(-150.0f, g.m.vel.y, 1e-3f);
  e->UnsetFlag(kPARTICLEEMITTER_APPLYGRAVITY);

  // A falloff sphere: k = 0.75 at 50 of 100, force 1.5 x offset.
  EParticleAffectorEntity* A = Affector(kPARTICLEAFFECTOR_SPHERE | kPARTICLEAFFECTOR_FALLOFF, 100, 2, EVec3(0, 0, 0));
  // The list is filled by hand, which leaves GatherFrameAffectors out of the calculation being
  // checked.
  EParticleEmitterEntity::s_apFrameAffectors[0] = A;
  EParticleEmitterEntity::s_nFrameAffectors = 1;
  PhysicsCase f;
  f.p.pos = EVec3(30, 40, 0);
  e->UpdateParticlePhysics(0.1f, &f.p, &f.m, nullptr, W, W, up);
  // The point (30, 40) is 50 from the centre. Strength 2 times 0.75 gives 1.5, and over 0.1 s the
  // velocity becomes 1.5 * 30 * 0.1 = 4.5 in x and 6 in y.
  EXPECT_NEAR(1.5f * 30 * 0.1f, f.m.vel.x, 1e-4f);
  EXPECT_NEAR(1.5f * 40 * 0.1f, f.m.vel.y, 1e-4f);

  // A no-mercy sphere deflector: from 30 out it moves 70 toward the centre and stops.
  EParticleAffectorEntity* D = Affector(kPARTICLEDEFLECTOR_SPHERE | kPARTICLEAFFECTOR_NOMERCY, 100, 0, EVec3(0, 0, 0));
  EParticleEmitterEntity::s_apFrameAffectors[0] = D;
  PhysicsCase d;
  d.p.pos = EVec3(30, 0, 0);
  d.m.vel = EVec3(10, 0, 0);
  e->UpdateParticlePhysics(0.01f, &d.p, &d.m, nullptr, W, W, up);
  // The velocity first carries the particle to 30.1. It is then moved by the 70 that separated its
  // old position from the radius of 100, ending at -39.9.
  EXPECT_NEAR(30.1f - 70.0f, d.p.pos.x, 1e-4f);
  EXPECT_EQ(EVec3(0, 0, 0), d.m.vel);
  // The static list would otherwise keep pointing at affectors that TearDown deletes.
  EParticleEmitterEntity::s_nFrameAffectors = 0;
}

TEST_F(Particles, LifetimeParksRenewsAndKills) {
  EParticleEmitterEntity* e = Emitter(4);
  // With no rate, the particles come only from SetInitialParticles, so the counts show what the
  // lifetime rules do.
  e->SetMinParticlesPerSec(0);
  e->SetMaxParticlesPerSec(0);
  e->SetActive(true);
  e->SetInitialParticles(1);
  e->Update(0.01f);
  PARTICLE* p = e->GetParticle(0);
  PARTICLEMETA* m = e->GetParticleMeta(0);
  // A remaining time of -100 marks a particle as parked, so even a step of 5 s leaves both the
  // value and the count alone.
  m->timeRemaining = -100;
  e->UpdateParticleLifetime(5.0f, p, m, nullptr);
  EXPECT_EQ(-100.0f, m->timeRemaining) << "a parked particle never ages";
  EXPECT_EQ(1, e->GetNumActiveParticles());

  e->SetParticleLifetime(-1, 1);  // also kills the live particles
  e->SetInitialParticles(1);
  e->Update(0.01f);
  ASSERT_EQ(1, e->GetNumActiveParticles());
  // Five seconds is well past the longest life of 1 s, so the particle must have been given new
  // time at least once.
  for (int i = 0; i < 50; ++i) e->Update(0.1f);
  EXPECT_EQ(1, e->GetNumActiveParticles()) << "negative minimum: renewed in place for ever";
  EXPECT_GT(e->GetParticleMeta(e->GetFirstActiveParticle())->timeRemaining, 0.0f);
}

TEST_F(Particles, GroundIsMeasuredBelowTheEmitterEachSimulatedFrame) {
  EParticleEmitterEntity* e = Emitter(4, EVec3(0, 50, 100));
  e->SetFlag(kPARTICLEEMITTER_COLLIDEWITHGROUND);
  e->SetActive(true);
  e->ProcessFrame(10);
  // The emitter is at y = 50, so 1000 below it is -950. For a relative emitter the same ground is
  // stored without the emitter's height, as -1000.
  EXPECT_FLOAT_EQ(-950.0f, e->GetGroundHeight()) << "nothing hit: 1000 below the emitter";
  e->SetFlag(kPARTICLEEMITTER_RELATIVE);
  e->WakeUp(true);
  e->ProcessFrame(10);
  EXPECT_FLOAT_EQ(-1000.0f, e->GetGroundHeight()) << "relative to the emitter";
}

// ---- Visibility, sleep and children ----

TEST_F(Particles, VisibilityFallsOffBeyond2500Units) {
  struct Case {
    // Visibility falls in a straight line from 1 at 2500 to 0 at 3500: at 3000 it is (3500 - 3000)
    // / 1000 = 0.5.
    float z, expected;
  } cases[] = {{3500, 0}, {3000, 0.5f}, {2000, 1}, {3600, 0}};
  EParticleEmitterEntity* e = Emitter();
  for (const Case& c : cases) {
    e->InitPosition(EVec3(0, 0, c.z));
    const EBox3 box(EVec3(-1, -1, c.z - 1), EVec3(1, 1, c.z + 1));
    // Size on screen can also make an emitter visible. Keeping the diagonal within 100 pixels
    // leaves distance as the only influence in these cases.
    ASSERT_LE(m_Camera.CalculateScreenDiagonal(box), 100.0f);
    EXPECT_NEAR(c.expected, e->CalcVisibility(box), 1e-4f) << c.z;
  }
  // A box covering 150 pixels far away is half visible by its size.
  e->InitPosition(EVec3(0, 0, 5000));
  // A square with a diagonal of 150 pixels has a side of about 106 and a half side of 53. With 320
  // pixels to 45 degrees, that is about 829 units at a distance of 5000.
  const float h = 150.0f / sqrtf(2.0f) * 0.5f * 5000.0f / 320.0f;
  const EBox3 big(EVec3(-h, -h, 5000), EVec3(h, h, 5000));
  // At 5000 the distance alone would give 0, so the half comes entirely from the size on screen.
  EXPECT_NEAR(0.5f, e->CalcVisibility(big), 1e-3f);
}

TEST_F(Particles, UnseenEmittersRunOneFrameInAWhile) {
  EParticleEmitterEntity* e = Emitter(40, EVec3(0, 0, -5000));  // behind the camera
  e->SetMinParticlesPerSec(100);
  e->SetMaxParticlesPerSec(100);
  e->SetActive(true);  // asks for the next frame
  m_pApp->SetSimElapsedTime(10.0);
  // The frame time is in milliseconds: 100 of them at 100 particles per second emit 10.
  e->ProcessFrame(100);
  const int n = e->GetNumActiveParticles();
  EXPECT_EQ(10, n) << "the woken frame runs";
  const float next = e->GetNextLazyUpdate();
  // The next run for an unseen emitter is set 0.2 to 0.4 s ahead, so the frame at 10.1 must be
  // skipped and the one at 10.5 must run.
  EXPECT_GE(next, 10.2f);
  EXPECT_LE(next, 10.4f);

  const int skipped = EParticleManager::m_iNumNotSimulatedEmitters;
  m_pApp->SetSimElapsedTime(10.1);
  e->ProcessFrame(100);
  EXPECT_EQ(n, e->GetNumActiveParticles()) << "frozen";
  EXPECT_EQ(skipped + 1, EParticleManager::m_iNumNotSimulatedEmitters);
  m_pApp->SetSimElapsedTime(10.5);
  e->ProcessFrame(100);
  // Half a second has passed since the last run, but only this frame's 0.1 s is simulated: 10 more
  // particles, not 50.
  EXPECT_EQ(n + 10, e->GetNumActiveParticles()) << "one frame's time, the skipped ones lost";

  // With the switch off, the emitter runs even though 10.55 is only 0.05 s after its last run and
  // so before the next one is due.
  m_pApp->m_DebugHooks.LazyUpdateParticles = false;
  m_pApp->SetSimElapsedTime(10.55);
  e->ProcessFrame(100);
  EXPECT_EQ(n + 20, e->GetNumActiveParticles());
}

TEST_F(Particles, IdleEmittersGiveTheirSlotsBackAndSleep) {
  EParticleEmitterEntity* e = Emitter(30);
  e->SetMinParticlesPerSec(0);
  e->SetMaxParticlesPerSec(0);  // nothing left owed after the two
  e->SetActive(true);
  e->SetInitialParticles(2);
  e->Update(0.01f);
  e->SetActive(false);
  e->Update(0.01f);
  // Being inactive is not enough to sleep: particles already out have to finish first.
  EXPECT_FALSE(e->GetEntityFlag(ENTITY_NOSIMULATE)) << "particles still live";
  e->AgeParticles(1.0f);
  e->Update(0.01f);
  ASSERT_EQ(0, e->GetNumActiveParticles());
  // A further step with nothing live; only after it are the sleep and the returned slots checked.
  e->Update(0.01f);
  EXPECT_TRUE(e->GetEntityFlag(ENTITY_NOSIMULATE));
  EXPECT_EQ(0, e->GetMaxParticles());
  // The count of 30 is remembered when the slots are given back, so waking can allocate the same
  // number again.
  EXPECT_EQ(30, e->GetDeferredMaxParticles());
  EXPECT_EQ(nullptr, e->GetNormalParticles());
  e->SetActive(true);
  EXPECT_EQ(30, e->GetMaxParticles());
}

TEST_F(Particles, ChildrenAreDrawnOnlyThroughTheirParent) {
  m_pApp->m_iFrameCount = 7;
  EParticleEmitterEntity* parent = Emitter(4, EVec3(0, 0, -500));  // behind the camera
  EParticleEmitterEntity* child = Emitter(4, EVec3(0, 0, 500));
  for (EParticleEmitterEntity* e : {parent, child}) {
    e->SetParticleSpeed(0, 0);
    e->SetActive(true);
    e->SetInitialParticles(1);
    e->Update(0.01f);
  }
  parent->AttachChildEmitter(child);
  // Attaching the same child again must not list it twice, or it would be drawn twice.
  parent->AttachChildEmitter(child);
  EXPECT_EQ(1, parent->GetChildEmitters().Num());
  child->RequestRender();
  // A queue frame of -1 means the child was not queued; its own request does nothing while it has
  // a parent.
  EXPECT_EQ(-1, child->m_nQueuedFrame);
  parent->RequestRender();
  EXPECT_EQ(7, parent->m_nQueuedFrame) << "queued for its visible child";

  m_pApp->m_iFrameCount = 8;
  child->InitPosition(EVec3(0, 0, -400));
  // The flag is cleared directly so that the coming step emits no new particle, and the box ends
  // up around the new place only.
  child->UnsetFlag(kPARTICLEEMITTER_ACTIVE);
  child->AgeParticles(1.0f);
  child->Update(0.01f);  // no particles left: its box is around its new place
  ASSERT_EQ(0, child->GetNumActiveParticles());
  const int notDrawn = EParticleManager::m_iNumNotDrawnEmitters;
  parent->RequestRender();
  // Parent and child are both behind the camera now, so the stamp stays at 7 instead of moving to
  // frame 8, and the pair counts as one emitter not drawn.
  EXPECT_EQ(7, parent->m_nQueuedFrame);
  EXPECT_EQ(notDrawn + 1, EParticleManager::m_iNumNotDrawnEmitters);

  child->DetachFromParentEmitter();
  EXPECT_EQ(0, parent->GetChildEmitters().Num());
  EXPECT_EQ(nullptr, child->GetParentEmitter());
}

// ---- Affectors ----

TEST_F(Particles, AffectorListOperations) {
  // Entry 0 stays null, so the number 0 in the table below stands for an empty slot.
  EParticleAffectorEntity* A[5] = {nullptr};
  for (int i = 1; i <= 4; ++i) A[i] = Affector(kPARTICLEAFFECTOR_SPHERE, 10, 1, EVec3(0, 0, 0));
  enum Op { kAdd, kSet, kPrimary, kSecondary };
  struct Case {
    std::vector<int> start;  // affector numbers, 0 for an empty slot
    Op op;
    unsigned slot;
    int affector;
    std::vector<int> expected;
    // The slot returned by an add; -1 marks operations that return nothing, and their result is
    // not compared.
    int result;
  } cases[] = {
      {{1, 0, 2}, kAdd, 0, 3, {1, 3, 2}, 1},
      {{1, 2, 3}, kSet, 0, 0, {2, 3}, -1},
      {{1, 0, 3}, kSet, 0, 0, {0, 3}, -1},
      {{}, kSet, 3, 1, {0, 0, 0, 1}, -1},
      {{1}, kSet, 4, 0, {1}, -1},
      {{}, kPrimary, 0, 4, {4}, -1},
      {{1}, kPrimary, 0, 4, {4}, -1},
      {{1}, kSecondary, 0, 4, {1, 4}, -1},
      {{1, 2}, kSecondary, 0, 4, {1, 4}, -1},
      {{0, 2}, kSecondary, 0, 4, {4, 2}, -1},
  };
  int iCase = 0;
  for (const Case& c : cases) {
    EParticleEmitterEntity* e = Emitter();
    // Zeros are skipped rather than set, because setting a null removes a slot. The gaps appear
    // when a later slot is filled, since the list is then padded with nulls.
    for (size_t i = 0; i < c.start.size(); ++i)
      if (c.start[i]) e->setParticleAffector((unsigned)i, A[c.start[i]]);
    int result = -1;
    EParticleAffectorEntity* pArg = c.affector ? A[c.affector] : nullptr;
    switch (c.op) {
      // An add takes the first empty slot and returns its index: in {1, 0, 2} that is slot 1.
      case kAdd: result = e->AddParticleAffector(pArg); break;
      // A null removes the slot and closes the gap, so {1, 2, 3} becomes {2, 3}; past the end it
      // does nothing. An affector set past the end extends the list with empty slots.
      case kSet: e->setParticleAffector(c.slot, pArg); break;
      case kPrimary: e->setPrimaryParticleAffector(pArg); break;
      // The secondary goes into slot 1 when slot 0 is taken, replacing what is there. If slot 0 is
      // empty it goes there instead, so {0, 2} becomes {4, 2}.
      case kSecondary: e->setSecondaryParticleAffector(pArg); break;
    }
    ASSERT_EQ((int)c.expected.size(), e->GetAffectors().Num()) << "case " << iCase;
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(c.expected[i] ? A[c.expected[i]] : nullptr, e->GetAffectors()[(int)i]) << "case " << iCase << " slot " << i;
    if (c.result >= 0) {
      EXPECT_EQ(c.result, result) << "case " << iCase;
    }
    ++iCase;
  }
}

TEST_F(Particles, AffectorsAreGatheredWhenTheirReachTouchesTheBox) {
  const EBox3 box(EVec3(-10, -10, -10), EVec3(10, 10, 10));
  struct Case {
    uint32_t flags;
    // The radius is 100 and the box reaches 10 from the origin. An affector at 60 reaches back to
    // -40 and touches it, while one at 160 stops at 60 and misses.
    float x;
    bool gathered;
  } cases[] = {
      {kPARTICLEAFFECTOR_SPHERE, 60, true},
      {kPARTICLEAFFECTOR_SPHERE, 160, false},
      {kPARTICLEDEFLECTOR_SPHERE, 60, true},
      {kPARTICLEDEFLECTOR_SPHERE | kPARTICLEAFFECTOR_INVERSE, 60, true},
      {kPARTICLEDEFLECTOR_SPHERE | kPARTICLEAFFECTOR_INVERSE, 160, false},
      {kPARTICLEAFFECTOR_CYLINDER, 160, false},
      {0, 5000, true},  // no type: always gathered, does nothing
  };
  for (const Case& c : cases) {
    EParticleEmitterEntity* e = Emitter();
    EParticleAffectorEntity* a = Affector(c.flags, 100, 1, EVec3(c.x, 0, 0));
    e->AddParticleAffector(a);
    e->GatherFrameAffectors(box);
    EXPECT_EQ(c.gathered ? 1 : 0, EParticleEmitterEntity::s_nFrameAffectors) << std::hex << c.flags << " at " << c.x;
    a->SetActive(false);
    e->GatherFrameAffectors(box);
    EXPECT_EQ(0, EParticleEmitterEntity::s_nFrameAffectors) << "inactive affectors are left out";
  }
  EParticleEmitterEntity::s_nFrameAffectors = 0;
}

TEST_F(Particles, DeadAffectorsAreDroppedFromEverySlot) {
  EParticleEmitterEntity* e = Emitter();
  std::vector<EParticleAffectorEntity*> list;
  // Ten are needed because a pass takes at most eight: the last dead one lies where only the
  // clean-up looks.
  for (int i = 0; i < 10; ++i) {
    list.push_back(Affector(kPARTICLEAFFECTOR_SPHERE, 1000, 1, EVec3(0, 0, 0)));
    e->AddParticleAffector(list.back());
  }
  list[2]->InternalDelayedDelete();
  list[9]->InternalDelayedDelete();  // beyond the eight a pass takes
  e->CleanupReferences();
  ASSERT_EQ(8, e->GetAffectors().Num());
  // The survivors close up in their old order, without empty slots where the dead ones were.
  const int kept[] = {0, 1, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list[kept[i]], e->GetAffectors()[i]);
  e->GatherFrameAffectors(EBox3(EVec3(-1, -1, -1), EVec3(1, 1, 1)));
  for (int i = 0; i < EParticleEmitterEntity::s_nFrameAffectors; ++i)
    EXPECT_FALSE(EParticleEmitterEntity::s_apFrameAffectors[i]->IsDead());
  EParticleEmitterEntity::s_nFrameAffectors = 0;
}

TEST_F(Particles, DepthSortGathersTheWrappedRingBackToFront) {
  EParticleEmitterEntity* e = Emitter(5, EVec3(0, 0, 0));
  e->SetParticleSpeed(0, 0);
  e->SetParticleLifetime(100, 100);
  e->SetMaxStartOffset(50);
  e->SetActive(true);
  e->SetInitialParticles(4);
  e->Update(0.01f);
  e->AgeParticles(1.0f);
  // Clearing the flag keeps the next step from emitting into the slots it frees.
  e->UnsetFlag(kPARTICLEEMITTER_ACTIVE);
  // Kill two of the oldest: the ring then starts at slot 2.
  e->GetParticleMeta(2)->timeRemaining = e->GetParticleMeta(3)->timeRemaining = 50;
  // Slots 0 and 1 have used up their lives and die, while slots 2 and 3 were given 50 s back. The
  // live run now starts at slot 2.
  e->Update(0.01f);
  ASSERT_EQ(2, e->GetNumActiveParticles());
  e->SetActive(true);
  e->SetInitialParticles(2);
  e->Update(0.01f);  // slots 4 and 0: the live run wraps
  ASSERT_EQ(4, e->GetNumActiveParticles());
  e->SetFlag(kPARTICLEEMITTER_DEPTHSORT);
  e->UnsetFlag(kPARTICLEEMITTER_ACTIVE);
  e->Update(0.01f);
  // Sorting gathers the run from slots 2, 3, 4 and 0 to the front of the ring, so it no longer
  // wraps and can be read with plain indices.
  EXPECT_EQ(0, e->GetFirstActiveParticle());
  // The camera looks along +z, so the farthest particle has the largest z and the depths must not
  // rise along the run.
  for (int j = 0; j + 1 < 4; ++j) EXPECT_GE(e->GetParticle(j)->pos.z, e->GetParticle(j + 1)->pos.z) << j;
}

// ---- Debug displays ----

// The lines queued while the switch is on, and their packed colour.
struct QueuedLines {
  std::vector<EDebugLine> lines;
  bool AllOfColour(uint32_t colour) const {
    for (const EDebugLine& l : lines)
      if (l.m_aVerts[0].m_dwColor != colour || l.m_aVerts[1].m_dwColor != colour) return false;
    return true;
  }
};
// Slots up to and including the highest used are visited, and an id of 0 marks a free one. The
// reset then empties the pool, so the next display is counted from zero.
QueuedLines Drain(EDebugLineManager& m) {
  QueuedLines q;
  for (int i = 0; i <= m.GetPool()->GetHighestUsed(); ++i)
    if ((*m.GetPool())[i].m_id) q.lines.push_back((*m.GetPool())[i]);
  m.ResetFrame();
  return q;
}

TEST_F(Particles, AffectorVolumesAreDrawnWhileTheirSwitchIsOn) {
  EDebugLineManager lines;
  EDebugLineManager* pOld = gDebugLine;
  // The global is pointed at a local manager and has to be put back before the function ends, when
  // the local goes away.
  gDebugLine = &lines;
  const uint32_t green = ColorVectorToRGBA(EParticleAffectorEntity::m_vDebugRenderColor);
  const EVec3 at(30, -20, 300);
  EParticleAffectorEntity* sphere = Affector(kPARTICLEAFFECTOR_SPHERE | kPARTICLEAFFECTOR_FALLOFF, 40, 1, at);
  EParticleAffectorEntity* deflector = Affector(kPARTICLEDEFLECTOR_SPHERE, 25, 1, at);
  EParticleAffectorEntity* cylinder = Affector(kPARTICLEDEFLECTOR_CYLINDER, 0, 0, at);
  // For a cylinder the two sizes are height and radius, which the Affector helper cannot set
  // apart.
  cylinder->set(kPARTICLEDEFLECTOR_CYLINDER, 120, 35, 0, 0, 0);  // height 120, radius 35
  cylinder->ProcessFrame(0.0f);  // the axis follows the physics' up vector
  EParticleAffectorEntity* plain = Affector(0, 40, 1, at);

  for (EParticleAffectorEntity* a : {sphere, cylinder}) a->RequestRender();
  EXPECT_EQ(0, lines.GetLineCount(0) + lines.GetLineCount(1)) << "nothing while the switch is off";

  m_pApp->m_DebugHooks.ShowParticleAffectors = true;
  struct SphereCase {
    EParticleAffectorEntity* a;
    float radius;
  };
  for (const SphereCase& c : {SphereCase{sphere, 40}, SphereCase{deflector, 25}}) {
    c.a->RequestRender();
    const QueuedLines q = Drain(lines);
    // Each of the three circles is made of 8 segments at this distance.
    ASSERT_EQ(3u * 8u, q.lines.size()) << "three circles of a far sphere";
    EXPECT_TRUE(q.AllOfColour(green));
    for (const EDebugLine& l : q.lines)
      for (const VERTEX_NOTEX_DIFF& v : l.m_aVerts) EXPECT_NEAR(c.radius, (v.m_vPosition - at).Length(), 1e-3f);
  }

  cylinder->RequestRender();
  const QueuedLines q = Drain(lines);
  ASSERT_EQ(28u + 28u + 6u + 1u, q.lines.size()) << "two circles, six sides and the axis";
  EXPECT_TRUE(q.AllOfColour(green));
  const EDebugLine& axis = q.lines.back();
  EXPECT_EQ(at, axis.m_aVerts[0].m_vPosition);
  // The axis line starts at the affector's position and rises 50 units, whatever the cylinder's
  // height of 120.
  EXPECT_NEAR(50.0f, (axis.m_aVerts[1].m_vPosition - at).Dot(EVec3(0, 1, 0)), 1e-3f);
  // The axis is the last line queued and does not lie on the surface, so the loop stops one short
  // of it.
  for (size_t i = 0; i + 1 < q.lines.size(); ++i) {
    for (const VERTEX_NOTEX_DIFF& v : q.lines[i].m_aVerts) {
      const EVec3 d = v.m_vPosition - at;
      EXPECT_NEAR(35.0f, sqrtf(d.x * d.x + d.z * d.z), 1e-2f) << i;
      // The affector's position is the centre of the base, not of the volume, so the line ends are
      // at height 0 or 120.
      EXPECT_TRUE(fabsf(d.y) < 1e-3f || fabsf(d.y - 120.0f) < 1e-3f) << i << " at height " << d.y;
    }
  }

  plain->RequestRender();
  EXPECT_EQ(0, lines.GetLineCount(0) + lines.GetLineCount(1)) << "no shape without a volume type";
  m_pApp->m_DebugHooks.ShowParticleAffectors = false;
  gDebugLine = pOld;
}

TEST_F(Particles, TheDistributionIsDrawnWithTheEmitterWhileItsSwitchIsOn) {
  EDebugLineManager lines;
  EDebugLineManager* pOld = gDebugLine;
  gDebugLine = &lines;
  const EVec3 at(0, 0, 400);
  EParticleEmitterEntity* e = Emitter(4, at);  // no live particles: the shape is drawn all the same
  EVolumeDistribution* d = new EVolumeDistribution();
  d->SetBox(EVec3(0, 0, 0), EVec3(10, 20, 30));
  e->SetDistribution(d);
  e->RequestRender();
  EXPECT_EQ(0, lines.GetLineCount(0));
  m_pApp->m_DebugHooks.ShowDistributions = true;
  e->RequestRender();
  const QueuedLines q = Drain(lines);
  // A box has 12 edges, one line for each.
  ASSERT_EQ(12u, q.lines.size());
  EXPECT_TRUE(q.AllOfColour(ColorVectorToRGBA(EParticleDistribution::m_vDebugRenderColor)));
  for (const EDebugLine& l : q.lines)
    for (const VERTEX_NOTEX_DIFF& v : l.m_aVerts) {
      const EVec3 rel = v.m_vPosition - at;  // the box's corners under the emitter's transform
      // The box runs from the emitter's position to (10, 20, 30) beyond it, so each coordinate of
      // a corner is either 0 or the full size.
      EXPECT_TRUE(fabsf(rel.x) < 1e-3f || fabsf(rel.x - 10.0f) < 1e-3f) << rel.x;
      EXPECT_TRUE(fabsf(rel.y) < 1e-3f || fabsf(rel.y - 20.0f) < 1e-3f) << rel.y;
      EXPECT_TRUE(fabsf(rel.z) < 1e-3f || fabsf(rel.z - 30.0f) < 1e-3f) << rel.z;
    }
  m_pApp->m_DebugHooks.ShowDistributions = false;
  gDebugLine = pOld;
}

// While the frame is copied behind a menu, emitters riding on the main
// view's own entity are not queued; other emitters are.
TEST_F(Particles, EmittersOnTheMainViewsEntityHideWhileTheFrameIsCopied) {
  EMeshEntity* pTarget = EMeshEntity::Create(m_pLevel, "target");
  m_made.push_back(pTarget);
  EMeshEntity* pOther = EMeshEntity::Create(m_pLevel, "other");
  m_made.push_back(pOther);
  EParticleEmitterEntity* onTarget = Emitter(4, EVec3(0, 0, 300));
  EParticleEmitterEntity* onOther = Emitter(4, EVec3(0, 0, 300));
  EParticleEmitterEntity* loose = Emitter(4, EVec3(0, 0, 300));
  ASSERT_TRUE(onTarget->AttachToParent(pTarget, nullptr, nullptr));
  ASSERT_TRUE(onOther->AttachToParent(pOther, nullptr, nullptr));
  for (EParticleEmitterEntity* e : {onTarget, onOther, loose}) {
    e->SetParticleSpeed(0, 0);
    e->SetActive(true);
    e->SetInitialParticles(1);
    e->Update(0.01f);
    ASSERT_EQ(1, e->GetNumActiveParticles());
  }
  m_pApp->GetMainChannel().m_pDeeLiteEntity = pTarget;
  struct Case {
    bool bCopy;
    bool queued[3];
  };
  // The order is onTarget, onOther, loose. Only the first is held back, and only while the frame
  // is copied.
  const Case cases[] = {{true, {false, true, true}}, {false, {true, true, true}}};
  int frame = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bCopy);
    // Each case has a new frame number, so a stamp left by an earlier case cannot pass for being
    // queued now.
    m_pApp->m_iFrameCount = ++frame;
    m_pApp->m_bCopyFrameBuffer = c.bCopy;
    EParticleEmitterEntity* emitters[3] = {onTarget, onOther, loose};
    for (int i = 0; i < 3; ++i) {
      emitters[i]->RequestRender();
      EXPECT_EQ(c.queued[i], emitters[i]->m_nQueuedFrame == frame) << i;
    }
  }
  // Without a main-view entity nothing is hidden.
  m_pApp->GetMainChannel().m_pDeeLiteEntity = nullptr;
  // The copy is on again, so the emitter is queued only because no entity is set to compare its
  // parent with.
  m_pApp->m_bCopyFrameBuffer = true;
  m_pApp->m_iFrameCount = ++frame;
  onTarget->RequestRender();
  EXPECT_EQ(frame, onTarget->m_nQueuedFrame);
  m_pApp->m_bCopyFrameBuffer = false;
}

TEST_F(Particles, TheEmittersDumpLineGoesToTheConsole) {
  EParticleEmitterEntity* e = Emitter(100);
  e->SetParticleLifetime(2, 2);
  e->SetMinParticlesPerSec(10);
  // Ten particles a second living 2 s means at most about 20 alive at once, which is the figure
  // the line reports.
  e->SetMaxParticlesPerSec(10);  // needs 20 of its 100 slots
  e->SetActive(true);
  e->SetInitialParticles(3);
  e->Update(0.01f);
  // Lines written during the set-up are dropped, so the final check sees only what the dump sends
  // to the callback.
  m_lines.clear();
  testing::internal::CaptureStderr();
  e->DebugDumpInfo();
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ("emitter: 3/100 normal particles (will likely only use 20/100 slots)\n", out);
  // The message, and with it m_lines[0], is evaluated only when the check fails, which is when the
  // list has an entry.
  EXPECT_TRUE(m_lines.empty()) << "not a trace: " << m_lines[0];
}

}  // namespace

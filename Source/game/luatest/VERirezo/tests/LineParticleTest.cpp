// Line-particle emitters: the refresh cycle, the noise, lines to particles,
// the gated shapes, the cloud's morph, skeletons, and the soft variant's
// blend between two shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Game/FrameClock.h"
#include "Game/PCGameApp.h"
#include "TWMath/Curve.h"
#include "TWMath/Random.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Joint.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/Skeleton.h"

namespace {

// A flat copy of a particle and its meta data, taken so that two drawings can be compared after
// the emitter has been reset. Some tests compare records with memcmp, so a new member must not
// bring in padding bytes, whose contents would be undefined.
struct LineParticleRecord {
  EVec3 pos, vel;
  float size, timeRemaining, invLifetime;
  uint32_t color, flags;
};

class LineParticles : public ::testing::Test {
protected:
  void SetUp() override {
    // The tests draw from the global generator and rewind it. It is copied here and put back in
    // TearDown, so that their draws do not carry over into tests that run later.
    m_SavedRand = g_RenderRand;
    m_pRoot = new EDomain(nullptr, nullptr);
    m_pLevel = m_pRoot->CreateChildDomain("Level", &ECollisionManager::sm_CM);
    m_pApp = new PCGameApp();
    // The emitters read frame time, elapsed time and frame count through the global application,
    // so it has to stand before the first entity is made. The fixed values, 1/30 s a frame, 12.5 s
    // elapsed and frame 1000, are what the numbers in the tests rest on.
    gGameApp = m_pApp;
    m_pApp->m_fSimDeltaTime = 1.0f / 30.0f;
    m_pApp->SetSimElapsedTime(12.5);
    m_pApp->m_iFrameCount = 1000;
  }
  void TearDown() override {
    // The entities go first, while the level and the application they were made with still exist.
    // One that a test has already killed must not be put through InternalDelayedDelete again,
    // hence the check. The level is not deleted by itself, since it is a child of the root.
    for (EEntity* e : m_made) {
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    gGameApp = nullptr;
    delete m_pApp;
    delete m_pRoot;
    g_RenderRand = m_SavedRand;
  }
  template <class T = ELineParticleEntity>
  T* Make(int slots = 20000) {
    T* e = T::Create(m_pLevel, "lines");
    m_made.push_back(e);
    // The slot count is set before WakeUp. Both emission rates are 0, so the emitter adds no
    // particles on its own and the counts in the tests come from the drawing calls alone. TearDown
    // frees the entity.
    e->SetMaxParticles(slots);
    e->SetMinParticlesPerSec(0);
    e->SetMaxParticlesPerSec(0);
    e->WakeUp(true);
    return e;
  }
  // Advances one frame of the application's time step.
  static void Frame(ELineParticleEntity* e) { e->ProcessFrame(gGameApp->GetSimDeltaTimeMS()); }
  // Makes the next gated drawing pass.
  static void OpenGate(ELineParticleEntity* e) {
    // The reset makes the very next frame a refresh frame whatever the period, and it also empties
    // the pool, so that the following drawing starts from nothing. The assertion leaves only this
    // helper, not the test that called it.
    e->ResetParticleEmitter();
    Frame(e);
    ASSERT_TRUE(e->ReadyToRefresh());
  }
  static std::vector<LineParticleRecord> Particles(ELineParticleEntity* e) {
    std::vector<LineParticleRecord> out;
    for (int j = 0; j < e->GetNumActiveParticles(); ++j) {
      // The pool is a ring, so the live particles may run past the last slot: with 10 slots and
      // the first one at 6, the particle j = 5 sits in slot 1. The records come out oldest first,
      // which is the order of drawing.
      const int slot = (e->GetFirstActiveParticle() + j) % e->GetMaxParticles();
      const PARTICLE* p = e->GetParticle(slot);
      const PARTICLEMETA* m = e->GetParticleMeta(slot);
      out.push_back({p->pos, m->vel, p->size, m->timeRemaining, m->invLifetime, p->color, m->flags});
    }
    return out;
  }
  // Compares by index, so the order of the particles matters as well as their places. Positions
  // may differ by up to 1e-4; the other members are not looked at.
  static bool SamePositions(const std::vector<LineParticleRecord>& a, const std::vector<LineParticleRecord>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if ((a[i].pos - b[i].pos).Length() > 1e-4f) return false;
    return true;
  }

  ERand m_SavedRand;
  EDomain* m_pRoot = nullptr;
  EDomain* m_pLevel = nullptr;
  PCGameApp* m_pApp = nullptr;
  std::vector<EEntity*> m_made;
};

// ---- Defaults, refresh cycle and noise ----

TEST_F(LineParticles, DefaultsAndTunables) {
  ELineParticleEntity* e = Make();
  ESoftLineParticleEntity* s = Make<ESoftLineParticleEntity>();
  // The timers start beyond their periods, 1/30 against 1/60 and 0.3 against 0.2, so the first
  // frame already refreshes. The soft rate of 5 comes from its range of 0.2 s, although its
  // current period still reads 1/60. The inverse sum belongs to the three amplitudes: 1 + 0.5 +
  // 0.4 = 1.9.
  struct Case {
    const char* name;
    float actual, expected;
  } cases[] = {
      {"min period", e->GetMinPeriod(), 1.0f / 60},  {"max period", e->GetMaxPeriod(), 1.0f / 60},
      {"period", e->GetPeriod(), 1.0f / 60},         {"rate", e->GetRefreshRate(), 59.999996f},
      {"timer", e->GetRefreshTimer(), 1.0f / 30},    {"frequency", e->GetFrequency(), 1},
      {"amplitude", e->GetAmplitude(), 1},           {"density", e->GetParticleDensity(), 15},
      {"f1", fX1Frequency, 8},                       {"f2", fX2Frequency, 16},
      {"f3", fX3Frequency, 64},                      {"a1", fX1Amplitude, 1},
      {"a2", fX2Amplitude, 0.5f},                    {"a3", fX3Amplitude, 0.4f},
      {"inverse sum", fXInvSumAmplitude, 1 / 1.9f},  {"resolution", (float)sg_iLineResolution, 10},
      {"rest", (float)g_iLineRestTime, 0},           {"morph", (float)g_iLineMorphTime, 120},
      {"soft min period", s->GetMinPeriod(), 0.2f},  {"soft max period", s->GetMaxPeriod(), 0.2f},
      {"soft period", s->GetPeriod(), 1.0f / 60},    {"soft rate", s->GetRefreshRate(), 5},
      {"soft timer", s->GetRefreshTimer(), 0.3f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.expected, c.actual) << c.name;
  EXPECT_TRUE(sg_bUseParticlesForLines);
  EXPECT_FALSE(g_bAmoebaCloud);
  EXPECT_TRUE(e->IsLineEmitter());
  EXPECT_FALSE(e->IsActive());
  // The phase serves as an offset in degrees into the sine table, hence the range from 0 up to but
  // not including 360.
  EXPECT_GE(e->GetPhase(), 0);
  EXPECT_LT(e->GetPhase(), 360);
}

TEST_F(LineParticles, RefreshesWhenThePeriodRunsOut) {
  ELineParticleEntity* e = Make();
  for (int i = 0; i < 3; ++i) {
    Frame(e);
    EXPECT_TRUE(e->ReadyToRefresh()) << "a 1/60 s period refreshes in every 1/30 s frame, frame " << i;
  }
  // A longer period: the third frame after a refresh runs it out.
  e->SetPeriod(0.09f, 0.09f);
  // This frame still refreshes, and after it the new period is in force together with its rate.
  Frame(e);
  EXPECT_TRUE(e->ReadyToRefresh());
  EXPECT_FLOAT_EQ(0.09f, e->GetPeriod());
  EXPECT_FLOAT_EQ(1.0f / 0.09f, e->GetRefreshRate());
  // Two frames add up to 0.067 s, short of 0.09; the third makes it 0.1 and refreshes. The pattern
  // repeats because the timer starts again at each refresh.
  const bool expected[] = {false, false, true, false, false, true};
  for (bool b : expected) {
    Frame(e);
    EXPECT_EQ(b, e->ReadyToRefresh()) << "timer " << e->GetRefreshTimer();
  }
  // A reset kills everything, and even a frame without time refreshes.
  e->AddLine(EVec3(0, 0, 0), EVec3(10, 0, 0), 1, nullptr);
  Frame(e);
  e->AddLine(EVec3(0, 0, 0), EVec3(10, 0, 0), 1, nullptr);
  ASSERT_GT(e->GetNumActiveParticles(), 0);
  e->ResetParticleEmitter();
  EXPECT_EQ(0, e->GetNumActiveParticles());
  // With a frame time of 0 the timer cannot advance, so the refresh below can only come from the
  // reset.
  m_pApp->m_fSimDeltaTime = 0;
  Frame(e);
  EXPECT_TRUE(e->ReadyToRefresh());
}

TEST_F(LineParticles, NoiseFromTheSineTable) {
  ELineParticleEntity* e = Make();
  e->SetPhase(0);
  // With phase 0 the argument 1 reads the sines of 8, 16 and 64 degrees: 0.13917 + 0.5 * 0.27564 +
  // 0.4 * 0.89879 = 0.63651. Divided by 1.9 that is 0.33500, and moved from -1..1 into 0..1 it
  // becomes 0.66750. The form with a single bound starts its range at 0.
  EXPECT_NEAR(0.66750f, e->fakeRandFloat(1, 0, 1), 1e-5f);
  EXPECT_NEAR(0.66750f, e->fakeRandFloat(1, 1), 1e-5f);
  struct Case {
    float lo, hi;
  } ranges[] = {{0, 1}, {-3, 7}, {5, 5}, {-1.2435472f, 1.2435472f}};
  // Argument 0 reads the sine of 0 three times, so the result is the middle of the range, also
  // when the range is empty or lies around 0.
  for (const Case& c : ranges) EXPECT_FLOAT_EQ((c.lo + c.hi) / 2, e->fakeRandFloat(0, c.lo, c.hi)) << c.lo;
  // A negative argument wraps into the table: sin(-d) = -sin(d).
  EXPECT_NEAR(1.0f - 0.66750f, e->fakeRandFloat(-1, 0, 1), 1e-5f);
  // Arguments too large to convert to an index, infinities and NaN still have to end up inside the
  // table. The comparison is written so that a NaN result would fail it.
  for (float x : {-1e30f, 1e30f, -12345.6f, INFINITY, NAN}) {
    const float v = e->fakeRandFloat(x, 0, 1);
    EXPECT_TRUE(v >= 0 && v <= 1) << x;
  }
  // The phase shifts every index.
  e->SetPhase(90);
  // The phase is added after the frequencies are applied: 90 + 8, 90 + 16 and 90 + 64, not 8, 16
  // and 64 times a shifted argument.
  EXPECT_NEAR((gSin[98] + gSin[106] * 0.5f + gSin[154] * 0.4f) / 1.9f * 0.5f + 0.5f, e->fakeRandFloat(1, 0, 1), 1e-5f);
  e->SetPhase(0);
  const float s1 = gSin[8], s2 = gSin[16], s3 = gSin[64];
  const EVec3 v = e->fakeRandVec3(1, 2);
  // The three axes share the same three sines but weight them differently, which makes them move
  // apart without further table lookups. The result is centred on 0 and scaled by the second
  // argument, not moved into 0..1 as the single number is.
  EXPECT_NEAR(2 * (s1 + s2 * 0.5f + s3 * 0.4f) / 1.9f, v.x, 1e-5f);
  EXPECT_NEAR(2 * (s1 * 0.5f + s2 * 0.4f + s3) / 1.9f, v.y, 1e-5f);
  EXPECT_NEAR(2 * (s1 * 0.4f + s2 * 0.5f + s3) / 1.9f, v.z, 1e-5f);
}

// ---- Lines to particles ----

TEST_F(LineParticles, LinesPlaceParticlesUpToTheEnd) {
  struct Case {
    const char* name;
    EVec3 from, to;
    float w0, w1;  // w1 < 0: the one-width form
    float density;
    std::vector<float> xs, sizes;
  } cases[] = {
      {"from = to", EVec3(3, 3, 3), EVec3(3, 3, 3), 1, -1, 15, {}, {}},
      {"shorter than one spacing", EVec3(1, 0, 0), EVec3(1.05f, 0, 0), 1, -1, 15, {1}, {1}},
      {"end point gets none", EVec3(0, 0, 0), EVec3(4, 0, 0), 2, -1, 2, {0, 1, 2, 3}, {2, 2, 2, 2}},
      {"width 0 adds nothing", EVec3(0, 0, 0), EVec3(4, 0, 0), 0, -1, 15, {}, {}},
      {"negative width adds nothing", EVec3(0, 0, 0), EVec3(4, 0, 0), -1, -1, 15, {}, {}},
      {"two widths", EVec3(0, 0, 0), EVec3(8, 0, 0), 1, 3, 1, {0, 2, 4, 6}, {1, 1.5f, 2, 2.5f}},
      {"two widths, zero length", EVec3(2, 0, 0), EVec3(2, 0, 0), 1, 3, 1, {2}, {1}},
      {"two widths of 0", EVec3(0, 0, 0), EVec3(8, 0, 0), 0, 0, 1, {}, {}},
  };
  // The spacing is the width divided by the density, and the length divided by it, cut to a whole
  // number, is the count: 4 / (2 / 2) = 4 particles at 0 to 3. A line of 0.05 is shorter than the
  // spacing of 1 / 15 but still gets one. Two widths use their mean: 8 / 2 = 4 particles, whose
  // sizes grow by (3 - 1) / 4 = 0.5.
  for (const Case& c : cases) {
    // Each case has an emitter of its own, so no particle of an earlier case can be counted.
    ELineParticleEntity* e = Make(100);
    e->SetParticleDensity(c.density);
    if (c.w1 < 0) e->AddLine(c.from, c.to, c.w0, nullptr);
    else e->AddLine(c.from, c.to, c.w0, c.w1, nullptr);
    const std::vector<LineParticleRecord> got = Particles(e);
    ASSERT_EQ(c.xs.size(), got.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(c.xs[i], got[i].pos.x) << c.name << " " << i;
      EXPECT_FLOAT_EQ(c.sizes[i], got[i].size) << c.name << " " << i;
    }
  }
}

TEST_F(LineParticles, LineParticlesAreMotionlessAndKeepTheirValues) {
  ELineParticleEntity* e = Make(1000);
  e->SetParticleLifetime(2, 3);
  e->SetParticleDensity(2);
  // At width 1 and density 2 the particles are 0.5 apart, so each of the three lines of length 10
  // gets 20. The height y tells them apart afterwards: 0 has no colour, 5 has its own, 9 has the
  // start colour.
  e->AddLine(EVec3(0, 0, 0), EVec3(10, 0, 0), 1, nullptr);
  const EVec4 c(1, 0.5f, 0.25f, 1);
  e->AddLine(EVec3(0, 5, 0), EVec3(10, 5, 0), 1, &c);
  e->SetStartColor(0, 1, 0, 0.5f);
  e->AddLine(EVec3(0, 9, 0), EVec3(10, 9, 0), 1, nullptr);
  std::vector<LineParticleRecord> before = Particles(e);
  ASSERT_EQ(60u, before.size());
  for (const LineParticleRecord& r : before) {
    EXPECT_EQ(0.0f, r.vel.Length());
    EXPECT_GE(r.timeRemaining, 2.0f);
    // The life is drawn between the minimum and twice the maximum, so the range set as 2 and 3
    // reaches up to 6.
    EXPECT_LE(r.timeRemaining, 6.0f);
    EXPECT_FLOAT_EQ(1.0f / r.timeRemaining, r.invLifetime);
    // Line particles arrive with their values complete. The flag is clear so that the update below
    // ages them and does not start them afresh.
    EXPECT_EQ(0u, r.flags & kPARTICLE_NEW);
    if (r.pos.y == 0) {
      EXPECT_EQ(0xFF000000u, r.color & 0xFF000000u) << "random colour, opaque";
    } else if (r.pos.y == 5) {
      // The packed order is alpha, red, green, blue. A channel is scaled by 255 and cut: 0.5 gives
      // 127.5, so 0x7F, and 0.25 gives 63.75, so 0x3F. Rounding would turn them into 0x80 and
      // 0x40.
      EXPECT_EQ(0xFFFF7F3Fu, r.color) << "channels truncated";
    } else {
      // The third line has no colour of its own either, but by then a start colour has been set,
      // and that takes the place of the random one.
      EXPECT_EQ(e->GetStartColorPacked(), r.color);
    }
  }
  // The emitter's update ages them without moving or starting them again.
  e->Update(0.1f);
  const std::vector<LineParticleRecord> after = Particles(e);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(before[i].pos.x, after[i].pos.x);
    EXPECT_EQ(before[i].pos.y, after[i].pos.y);
    EXPECT_EQ(before[i].size, after[i].size);
    EXPECT_NEAR(before[i].timeRemaining - 0.1f, after[i].timeRemaining, 1e-5f);
  }
}

TEST_F(LineParticles, AFullPoolDropsTheRestOfTheLine) {
  ELineParticleEntity* e = Make(10);
  e->AddLine(EVec3(0, 0, 0), EVec3(1000, 0, 0), 1, nullptr);
  // The line asks for 15000 particles and the pool holds 10. Those placed keep the spacing of the
  // whole line, so the last is at 9 / 15 and not at the line's end.
  EXPECT_EQ(10, e->GetNumActiveParticles());
  EXPECT_NEAR(9.0f / 15.0f, Particles(e).back().pos.x, 1e-3f);
}

// Once the oldest particles have died the ring has turned: a line goes on
// in the slots after the newest and round past the last into the first,
// each particle's life drawn from the visual-effects generator in turn.
TEST_F(LineParticles, ALineAfterTheRingTurnedGoesOnRoundIt) {
  ELineParticleEntity* e = Make(10);
  e->SetParticleLifetime(0.1f, 0.1f);
  e->SetParticleDensity(1);
  e->AddLine(EVec3(0, 0, 0), EVec3(6, 0, 0), 1, nullptr);
  ASSERT_EQ(6, e->GetNumActiveParticles());
  // Lives are at most 2 * 0.1 = 0.2 s, so half a second ends all six. The first active slot then
  // moves on to 6, which is where the next line begins.
  e->Update(0.5f);
  ASSERT_EQ(0, e->GetNumActiveParticles());
  ASSERT_EQ(6, e->GetFirstActiveParticle());
  // A copy of the generator replays the draws beside the emitter. It has to be taken right before
  // the line, since each particle uses up numbers.
  ERand expected = g_RenderRand;
  e->AddLine(EVec3(0, 1, 0), EVec3(8, 1, 0), 1, nullptr);
  ASSERT_EQ(8, e->GetNumActiveParticles());
  const int aSlots[8] = {6, 7, 8, 9, 0, 1, 2, 3};
  for (int k = 0; k < 8; ++k) {
    const PARTICLE* p = e->GetParticle(aSlots[k]);
    const PARTICLEMETA* m = e->GetParticleMeta(aSlots[k]);
    EXPECT_EQ(EVec3((float)k, 1, 0), p->pos) << k;
    // The order of the draws is part of the contract: life first, then the random colour, particle
    // by particle. Drawing all lives before all colours would give other values from the first
    // colour on.
    const float t = expected.frand(0.1f, 2.0f * 0.1f);
    EXPECT_EQ(t, m->timeRemaining) << k;
    EXPECT_EQ(1.0f / t, m->invLifetime) << k;
    EXPECT_EQ(0xFF000000u | (uint32_t)expected.rand(), p->color) << k;
    EXPECT_EQ(0u, m->flags & kPARTICLE_NEW) << k;
  }
  // Slots 4 and 5 were left alone; the generator stands where the line left it.
  EXPECT_EQ(4.0f, e->GetParticle(4)->pos.x);
  // Slot 4 still holds the dead particle of the first line, at x = 4 and y = 0. A line must not
  // write to slots beyond its own count.
  EXPECT_EQ(0.0f, e->GetParticle(4)->pos.y);
  EXPECT_EQ(expected.GetCount(), g_RenderRand.GetCount());
  // Two more fill the ring; a third finds it full.
  e->AddLine(EVec3(0, 2, 0), EVec3(3, 2, 0), 1, nullptr);
  // Only slots 4 and 5 were free, so they take the points at x = 0 and x = 1, and the third
  // particle is dropped without overwriting the oldest one.
  EXPECT_EQ(10, e->GetNumActiveParticles());
  EXPECT_EQ(EVec3(1, 2, 0), e->GetParticle(5)->pos);
}

// A line of one colour places its particles as one would one by one: each
// at its point of the line, in the slots after the newest and round the
// ring, each life drawn in turn (across the generator's re-twist), turned
// round when negative and the shortest when 0, with its inverse; a tapered
// line's widths grow a step at a time.
TEST_F(LineParticles, ALineOfOneColourPlacesWhatOneByOneWould) {
  struct Case {
    const char* what;
    float minLife, maxLife;
    int count;       // particles of the line (density 1, width 1, length count)
    float w0, w1;    // w1 < 0: the one-width form
  } cases[] = {
      {"lives in range", 0.1f, 0.1f, 1497, 1, -1},
      {"negative lives", -0.3f, -0.1f, 7, 1, -1},
      {"lives of 0", 0.0f, 0.0f, 1003, 1, -1},
      {"tapered", 0.2f, 0.5f, 301, 1, 3},
  };
  const EVec4 colour(1, 0.5f, 0.25f, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ELineParticleEntity* e = Make(1500);
    e->SetParticleDensity(1);
    e->SetParticleLifetime(c.minLife, c.maxLife);
    // With lives that run out, turn the ring: six particles live and die,
    // so the line starts at slot 6 and goes round past the last slot.
    if (c.minLife > 0.0f) {
      // The longest life in the cases that come here is 2 * 0.5 = 1 s, so the update of 1.5 s ends
      // all six. The other two cases skip this and start at slot 0.
      e->AddLine(EVec3(0, 0, 0), EVec3(6, 0, 0), 1, nullptr);
      e->Update(1.5f);
      ASSERT_EQ(0, e->GetNumActiveParticles());
      ASSERT_EQ(6, e->GetFirstActiveParticle());
    }
    const int iFirst = e->GetFirstActiveParticle();
    // Four numbers short of the generator's next twist.
    while (g_RenderRand.GetCount() % 624 != 620) g_RenderRand.rand();
    ERand expected = g_RenderRand;
    // The length is chosen so that the count comes out as wanted: the tapered line has a mean
    // width of 2, so 301 particles need a length of 602.
    const float fLength = c.w1 < 0 ? (float)c.count : (float)c.count * (c.w0 + c.w1) * 0.5f;
    if (c.w1 < 0) e->AddLine(EVec3(0, 1, 0), EVec3(fLength, 1, 0), c.w0, &colour);
    else e->AddLine(EVec3(0, 1, 0), EVec3(fLength, 1, 0), c.w0, c.w1, &colour);
    ASSERT_EQ(c.count, e->GetNumActiveParticles());
    // The comparisons below are exact, so the expected values repeat the arithmetic step for step.
    // Dividing by the count in place of multiplying with its inverse could differ in the last bit.
    const EVec3 step = EVec3(fLength, 0, 0) * (1.0f / (float)c.count);
    const float dw = c.w1 < 0 ? 0.0f : (c.w1 - c.w0) / (float)c.count;
    float w = c.w0;
    for (int k = 0; k < c.count; ++k) {
      const int slot = (iFirst + k) % 1500;
      const PARTICLE* p = e->GetParticle(slot);
      const PARTICLEMETA* m = e->GetParticleMeta(slot);
      // A draw from -0.3 to -0.2 is turned into a life of 0.2 to 0.3. A draw of 0 stays 0 when
      // negated and falls through to 0.0001, which keeps the inverse 1 / t finite.
      float t = expected.frand(c.minLife, 2.0f * c.maxLife);
      if (!(t > 0.0f)) t = -t;
      if (!(t > 0.0f)) t = 0.0001f;
      const EVec3 at = EVec3(0, 1, 0) + step * (float)k;
      ASSERT_EQ(at, p->pos) << k;
      ASSERT_EQ(t, m->timeRemaining) << k;
      ASSERT_EQ(1.0f / t, m->invLifetime) << k;
      ASSERT_EQ(w, p->size) << k;
      ASSERT_EQ(0xFFFF7F3Fu, p->color) << k;
      ASSERT_EQ(EVec3(0, 0, 0), m->vel) << k;
      ASSERT_EQ(e->GetTexture(), m->hTexture) << k;
      ASSERT_EQ(0u, m->flags & kPARTICLE_NEW) << k;
      // The width is carried along by adding, not worked out as w0 + k * dw. Over 301 particles
      // the two round differently, and the size is compared exactly.
      if (c.w1 >= 0) w += dw;
    }
    // The generator stands where the numbers drawn one by one leave it.
    EXPECT_EQ(expected.GetCount(), g_RenderRand.GetCount());
    // The count alone would not show a state that differs, so the next number is compared too.
    EXPECT_EQ(expected.rand(), g_RenderRand.rand());
  }
}

TEST_F(LineParticles, DestroyedLineEmittersGiveBackTheirSlots) {
  const int before = EParticleManager::m_iNumLineParticles;
  // Made directly and not through the fixture, because the test deletes them itself; TearDown
  // would otherwise delete them a second time.
  ELineParticleEntity* e = ELineParticleEntity::Create(m_pLevel, "gone");
  ESoftLineParticleEntity* s = ESoftLineParticleEntity::Create(m_pLevel, "gone too");
  e->SetMaxParticles(300);
  e->WakeUp(true);
  s->SetMaxParticles(200);
  s->WakeUp(true);
  // The static counter sums up slots, not live particles: 300 + 200 are taken although nothing has
  // been drawn. Taking it as a difference keeps the test independent of other line emitters.
  EXPECT_EQ(before + 500, EParticleManager::m_iNumLineParticles);
  for (EEntity* x : {(EEntity*)e, (EEntity*)s}) {
    x->InternalDelayedDelete();
    delete x;
  }
  EXPECT_EQ(before, EParticleManager::m_iNumLineParticles);
}

TEST_F(LineParticles, WaveyLineWithoutParticlesDrawsNothing) {
  ELineParticleEntity* e = Make();
  // A global switch, so it has to be set back right after the call or the drawing below and in
  // later tests would produce no particles.
  sg_bUseParticlesForLines = false;
  e->DrawWaveyLine(EMat4(), EVec3(0, 0, 0), EVec3(100, 0, 0), 8, 3, nullptr);
  sg_bUseParticlesForLines = true;
  EXPECT_EQ(0, e->GetNumActiveParticles());
  // With particles: a chain from one end to the other; the same time
  // gives the same deterministic wobble.
  e->SetParticleStartSize(1, 1);
  // A negative noise selects the sine table and its size gives the reach, here 3 units. That is
  // why the second drawing, made at the same elapsed time, can repeat the first.
  e->DrawWaveyLine(EMat4(), EVec3(0, 0, 0), EVec3(100, 0, 0), 8, -3, nullptr);
  const std::vector<LineParticleRecord> a = Particles(e);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(0.0f, a.front().pos.Length());
  for (const LineParticleRecord& r : a) {
    EXPECT_LE(fabsf(r.pos.y), 3.0f + 1e-4f);
    EXPECT_LT(r.pos.x, 100.0f + 3.0f);
  }
  e->ResetParticleEmitter();
  e->DrawWaveyLine(EMat4(), EVec3(0, 0, 0), EVec3(100, 0, 0), 8, -3, nullptr);
  EXPECT_TRUE(SamePositions(a, Particles(e)));
}

// A wavey line with noise from the sine table is the chain of lines through
// its points, particle for particle and number for number, whether its pieces
// are worked out together (up to 16) or one by one.
TEST_F(LineParticles, AWaveyLineOfSineNoiseIsTheChainOfItsPieces) {
  const EVec4 colour(0.5f, 1, 1, 1);
  const EVec3 from(-20, 5, 3), to(180, -40, 9);
  // With 0 or 1 pieces the line is simply straight. 16 is the largest number worked out together
  // and 17 the first that is not, so both ways are covered.
  for (int iSegments : {0, 1, 2, 5, 16, 17}) {
    for (const EVec4* pColour : {&colour, (const EVec4*)nullptr}) {
      SCOPED_TRACE(std::to_string(iSegments) + (pColour ? " pieces in one colour" : " pieces in random colours"));
      // One emitter for both (its noise has a phase of its own), emptied
      // in between.
      ELineParticleEntity* e = Make(5000);
      e->SetParticleStartSize(0.7f, 0.7f);
      e->SetParticleLifetime(0.5f, 1.5f);
      const ERand start = g_RenderRand;
      e->DrawWaveyLine(EMat4(), from, to, iSegments, -4.0f, pColour);
      const ERand afterWavey = g_RenderRand;
      const std::vector<LineParticleRecord> a = Particles(e);
      e->ResetParticleEmitter();
      ASSERT_EQ(0, e->GetFirstActiveParticle());
      // Lives and random colours come from the generator, so the second drawing has to start from
      // the same state as the first. The reset above matters as much, since it puts the ring back
      // to slot 0.
      g_RenderRand = start;
      const float tms = AppClock() ? (float)AppClock()->GetSimElapsedTimeMS() : 0.0f;
      EVec3 prev = from;
      float t = 0.0f;
      for (int i = 1; i < iSegments; ++i) {
        const float inv = 1.0f / (float)iSegments;
        t += inv;
        // Each inner point lies on the straight line, moved by noise whose argument depends on the
        // point and on the time. With 5 pieces the first point has 1 / 5 * 65 = 13 added to the
        // milliseconds. The fraction t is summed up rather than computed from i, to round the same
        // way.
        const EVec3 point = from + (to - from) * t + e->fakeRandVec3((float)i * inv * 65.0f + tms, 4.0f);
        e->AddLine(prev, point, e->GetParticleMinSize(), pColour);
        prev = point;
      }
      // The last piece ends exactly at the given end, without noise. For 0 or 1 pieces it is the
      // whole line, since the loop does not run.
      e->AddLine(prev, to, e->GetParticleMinSize(), pColour);
      const std::vector<LineParticleRecord> b = Particles(e);
      ASSERT_EQ(b.size(), a.size());
      ASSERT_GT(a.size(), 100u);
      for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(0, memcmp(&a[i], &b[i], sizeof(a[i]))) << i;
      }
      EXPECT_EQ(g_RenderRand.GetCount(), afterWavey.GetCount());
      ERand x = afterWavey;
      EXPECT_EQ(g_RenderRand.rand(), x.rand());
    }
  }
}

// Wavey lines drawn as one batch are each line drawn in turn, as the plain
// computation has it: every point from the offsets of its index (from the
// sine table, or drawn from the generator for positive noise), every piece
// cut into its count of particles placed one at a time with their lives
// (and, without a colour, their colours) drawn in turn. Random batches of up
// to 150 lines, some of no or almost no length, one longer than a batch of
// lives, after the ring turned, into a pool that fills, across the
// generator's re-twist.
TEST_F(LineParticles, ABatchOfWaveyLinesIsEachLineInTurn) {
  // A fixed seed, so a failing case number in the trace can be run again with the same lines and
  // settings. It is separate from the global generator, whose state is itself under test.
  std::mt19937 rng(146);
  auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * (float)(rng() % 1000001u) / 1000000.0f; };
  auto point = [&]() { return EVec3(uniform(-20, 20), uniform(-20, 20), uniform(-20, 20)); };
  const EVec4 white(1, 1, 1, 1), colour(0.25f, 0.5f, 1, 0.75f);
  for (int iCase = 0; iCase < 60; ++iCase) {
    const int iSegments = std::vector<int>{0, 1, 2, 2, 2, 3, 5, 16, 17}[rng() % 9];
    // The sign selects the source of the noise: about a quarter of the cases draw it from the
    // generator with +4, the rest read the sine table.
    const float fNoise = rng() % 4 == 0 ? 4.0f : -uniform(0.0f, 6.0f);
    const EVec4* pColour = std::vector<const EVec4*>{&white, &white, &colour, nullptr}[rng() % 4];
    const int nLines = (int)(rng() % 151);
    const int iSlots = rng() % 3 == 0 ? 200 + (int)(rng() % 400) : 40000;
    const bool bTurned = rng() % 2 == 0;
    const float fMinLife = rng() % 5 == 0 ? -0.3f : 0.1f, fMaxLife = fMinLife + uniform(0.0f, 0.5f);
    const float fWidth = uniform(2.0f, 6.0f);
    SCOPED_TRACE("case " + std::to_string(iCase) + ": " + std::to_string(nLines) + " lines of " +
                 std::to_string(iSegments) + " pieces, noise " + std::to_string(fNoise) + ", " +
                 std::to_string(iSlots) + " slots" + (bTurned ? ", the ring turned" : "") +
                 (pColour ? "" : ", random colours"));
    std::vector<EVec3> from, to;
    for (int i = 0; i < nLines; ++i) {
      from.push_back(point());
      // Kind 0 has no length and kind 1, with 0.000004, lies under the cut-off of 0.00001; as a
      // single straight piece neither gets a particle. Kind 2, with 0.1, is shorter than the
      // smallest spacing of 2 / 15 = 0.133 but gets one.
      const int iKind = (int)(rng() % 12);
      if (iKind == 0) to.push_back(from.back());
      else if (iKind == 1) to.push_back(from.back() + EVec3(0, 0.000004f, 0));
      else if (iKind == 2) to.push_back(from.back() + EVec3(0.1f, 0, 0));
      else to.push_back(point());
    }
    // One line longer than a batch of lives.
    if (nLines > 3) to[2] = from[2] + EVec3(700, 0, 0) * (fWidth / 15.0f) * 2.0f;

    ELineParticleEntity* e = Make(iSlots);
    e->SetParticleStartSize(fWidth, fWidth);
    e->SetParticleLifetime(fMinLife, fMaxLife);
    auto prepare = [&]() {
      e->ResetParticleEmitter();
      // Turning the ring places a line and lets 10 s pass, far beyond the longest life of 2 * 0.6
      // = 1.2 s. It is left out for negative lives, which keep their start at the first slot.
      if (bTurned && fMinLife > 0.0f) {
        e->AddLine(EVec3(0, 0, 0), EVec3(37, 0, 0), 1, nullptr);
        e->Update(10.0f);
        ASSERT_EQ(0, e->GetNumActiveParticles());
      }
    };
    // Now and then four numbers short of the generator's next twist.
    if (rng() % 2) {
      while (g_RenderRand.GetCount() % 624 != 620) g_RenderRand.rand();
    }
    // The state is saved before prepare and not after it, because prepare draws numbers too when
    // it turns the ring. The second pass restores the state and then calls prepare again, so both
    // drawings begin at the same number.
    const ERand start = g_RenderRand;
    prepare();
    const int iFirst = e->GetFirstActiveParticle();
    e->DrawWaveyLines(EMat4(), from.data(), to.data(), nLines, iSegments, fNoise, pColour);
    const std::vector<LineParticleRecord> batch = Particles(e);
    const ERand afterBatch = g_RenderRand;

    g_RenderRand = start;
    prepare();
    ASSERT_EQ(iFirst, e->GetFirstActiveParticle());
    const float tms = (float)AppClock()->GetSimElapsedTimeMS();
    const bool bSine = fNoise < 0.0f;
    const float fScale = fabsf(fNoise);
    // The rule for one piece, spelled out: the length over the spacing, cut to a whole number, is
    // the count. A count of 0 is raised to 1 unless the piece is shorter than 0.00001. The test on
    // L is written so that a NaN length draws nothing.
    auto plainLine = [&](const EVec3& a, const EVec3& b) {
      const EVec3 d = b - a;
      const float L = d.Length();
      const float c = L / (fWidth / e->GetParticleDensity());
      int count = c > 0.0f ? (int)c : 0;
      if (count == 0) {
        if (!(L >= 0.00001f)) return;
        count = 1;
      }
      const EVec3 step = d * (1.0f / (float)count);
      for (int k = 0; k < count; ++k) e->SetParticleForLine(a + step * (float)k, fWidth, pColour);
    };
    for (int i = 0; i < nLines; ++i) {
      EVec3 prev = from[(size_t)i];
      float t = 0.0f;
      for (int j = 1; j < iSegments; ++j) {
        const float inv = 1.0f / (float)iSegments;
        t += inv;
        EVec3 offset;
        if (bSine) {
          offset = e->fakeRandVec3((float)j * inv * 65.0f + tms, fScale);
        } else {
          // The x and y draws stand in statements of their own because C++ does not fix the order
          // in which constructor arguments are evaluated. With all three in one expression the
          // axes could be swapped from one compiler to another.
          const float x = g_RenderRand.frand(-fScale, fScale);
          const float y = g_RenderRand.frand(-fScale, fScale);
          offset = EVec3(x, y, g_RenderRand.frand(-fScale, fScale));
        }
        // The offset is added to the point on the straight line, not to the previous point, so the
        // noise of one point does not build up in those after it.
        const EVec3 at = from[(size_t)i] + (to[(size_t)i] - from[(size_t)i]) * t + offset;
        plainLine(prev, at);
        prev = at;
      }
      plainLine(prev, to[(size_t)i]);
    }
    const std::vector<LineParticleRecord> plain = Particles(e);
    ASSERT_EQ(plain.size(), batch.size());
    if (nLines > 3 && iSlots > 2000) {
      // The long line alone has a length of 1400 spacings, so in a roomy pool the total has to
      // pass 1024.
      ASSERT_GT(batch.size(), 1024u);
    }
    for (size_t i = 0; i < batch.size(); ++i) ASSERT_EQ(0, memcmp(&batch[i], &plain[i], sizeof(batch[i]))) << i;
    EXPECT_EQ(g_RenderRand.GetCount(), afterBatch.GetCount());
    ERand x = afterBatch;
    EXPECT_EQ(g_RenderRand.rand(), x.rand());
  }
}

TEST_F(LineParticles, DumpShowsTheCountsAndTheHighWaterMark) {
  ELineParticleEntity* e = Make(100);
  e->SetParticleDensity(1);
  e->AddLine(EVec3(0, 0, 0), EVec3(5, 0, 0), 1, nullptr);
  Frame(e);
  // At density 1 and width 1 a line of 5 gives five particles. The mark is read after a frame has
  // been run with them; the reset and the smaller drawing below must not lower it.
  EXPECT_EQ(5u, e->GetHighWaterMark());
  e->ResetParticleEmitter();
  e->AddLine(EVec3(0, 0, 0), EVec3(2, 0, 0), 1, nullptr);
  Frame(e);
  EXPECT_EQ(5u, e->GetHighWaterMark()) << "the mark only rises";
  ::testing::internal::CaptureStderr();
  e->DebugDumpInfo();
  const std::string text = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, text.find("lines: line particles 2/100 (max 5)")) << text;
}

// ---- Shapes ----

TEST_F(LineParticles, GatedShapesDrawOnlyInRefreshFrames) {
  ELineParticleEntity* e = Make();
  EMat4 mEnd;
  mEnd.SetTranslation(EVec3(0, 0, 100));
  struct Case {
    const char* name;
    std::function<void()> draw;
  } cases[] = {
      {"circle", [&] { e->DrawWaveyCircle(EMat4(), 50, EVec4(1, 1, 1, 1)); }},
      {"deterministic circle", [&] { e->DrawWaveyCircle(EMat4(), -50, EVec4(1, 1, 1, 1)); }},
      {"ellipse", [&] { e->DrawWaveyEllipse(EMat4(), 50, 30, EVec4(1, 1, 1, 1)); }},
      {"helix", [&] { e->DrawWaveyHelix(EMat4(), mEnd, 20, 40, 3, EVec4(1, 1, 1, 1)); }},
      {"cloud", [&] { e->DrawHanddrawnCloud(EMat4(), 60, 40, EVec4(1, 1, 1, 1), 0, 0, 0, 0, 0, 0); }},
  };
  for (const Case& c : cases) {
    // Set again in each round, because the round before left a period of 10 s behind.
    e->SetPeriod(1.0f / 60, 1.0f / 60);
    OpenGate(e);
    c.draw();
    EXPECT_GT(e->GetNumActiveParticles(), 0) << c.name;
    // A long period: the next frame is no refresh frame.
    e->SetPeriod(10, 10);
    e->ResetParticleEmitter();
    // Two frames are needed. The first refreshes because of the reset and takes up the long
    // period; the second, a thirtieth of a second later, is the one in which the gate is shut.
    Frame(e);
    Frame(e);
    ASSERT_FALSE(e->ReadyToRefresh());
    c.draw();
    EXPECT_EQ(0, e->GetNumActiveParticles()) << c.name;
  }
  // The spirograph and the amoeba have no gate.
  e->DrawWaveySpirograph(EMat4(), 50, 30, EVec4(1, 1, 1, 1), 0.25f, 0.9f, 0.95f, 0, 0, 0);
  // The gate is still shut from the last round of the loop, so these particles show that the
  // spirograph does not ask for it. The amoeba is then drawn on top, and the count has to grow.
  const int n = e->GetNumActiveParticles();
  EXPECT_GT(n, 0);
  e->DrawWaveyAmoebaCloud(EMat4(), 50, 30, EVec4(1, 1, 1, 1), 0.25f, 0, 0, 0, 0, 5);
  EXPECT_GT(e->GetNumActiveParticles(), n);
}

TEST_F(LineParticles, NegativeRadiusCircleIsTheSameForTheSameTime) {
  ELineParticleEntity* e = Make();
  EMat4 T;
  T.SetTranslation(EVec3(10, 20, 30));
  OpenGate(e);
  // A negative radius draws the outline from the sine table instead of the generator. The elapsed
  // time is set by hand in these tests and a frame does not advance it, so both drawings see 12.5
  // s.
  e->DrawWaveyCircle(T, -50, EVec4(1, 1, 1, 1));
  const std::vector<LineParticleRecord> a = Particles(e);
  OpenGate(e);
  e->DrawWaveyCircle(T, -50, EVec4(1, 1, 1, 1));
  EXPECT_TRUE(SamePositions(a, Particles(e)));
  for (const LineParticleRecord& r : a) {
    EXPECT_FLOAT_EQ(30.0f, r.pos.z);
    EXPECT_LT((r.pos - EVec3(10, 20, 30)).Length(), 50 * 1.1f + 20) << "within the jittered radius";
  }
  OpenGate(e);
  e->DrawWaveyCircle(T, 50, EVec4(1, 1, 1, 1));
  const std::vector<LineParticleRecord> b = Particles(e);
  OpenGate(e);
  e->DrawWaveyCircle(T, 50, EVec4(1, 1, 1, 1));
  EXPECT_FALSE(SamePositions(b, Particles(e)));
  // A later time moves the deterministic outline.
  OpenGate(e);
  // The time changes after the gate has been opened, so the clock is the only difference from the
  // first drawing.
  m_pApp->SetSimElapsedTime(13.75);
  e->DrawWaveyCircle(T, -50, EVec4(1, 1, 1, 1));
  EXPECT_FALSE(SamePositions(a, Particles(e)));
}

TEST_F(LineParticles, HelixOfOneTurnIsACircleOfTheSecondRadiusAtTheEnd) {
  ELineParticleEntity* e = Make();
  EMat4 mStart, mEnd;
  mStart.SetTranslation(EVec3(-500, 0, 0));
  mEnd.SetTranslation(EVec3(40, 50, 60));
  OpenGate(e);
  // The start frame is far away at x = -500 and has another radius. If either had a part in a
  // helix of one turn, the points could not match the circle drawn at the end frame.
  e->DrawWaveyHelix(mStart, mEnd, 10, -30, 1, EVec4(1, 1, 1, 1));
  const std::vector<LineParticleRecord> helix = Particles(e);
  OpenGate(e);
  e->DrawWaveyCircle(mEnd, -30, EVec4(1, 1, 1, 1));
  EXPECT_FALSE(helix.empty());
  EXPECT_TRUE(SamePositions(helix, Particles(e)));
}

TEST_F(LineParticles, HanddrawnCloudRestsAndMorphsByFrame) {
  ELineParticleEntity* e = Make(200000);
  e->SetParticleStartSize(4, 4);
  const float S = 100;
  const int f = 1000;  // beyond 2 x (0 + 120)
  // The first particle of a frame's drawing lies on the first stroke's
  // first drawn point.
  auto First = [&](int frame) {
    // The morph runs on the application's frame count, not on time. The emitter keeps its source,
    // target and start frame from call to call, so the cases have to be run with rising frames.
    m_pApp->m_iFrameCount = frame;
    e->ResetParticleEmitter();
    e->DrawHanddrawnCloud(EMat4(), S, -S, EVec4(1, 1, 1, 1), 0, 0, 0, 0, 0, 0);
    EXPECT_GT(e->GetNumActiveParticles(), 0);
    return e->GetNumActiveParticles() ? Particles(e).front().pos : EVec3(0, 0, 0);
  };
  auto Shape = [&](int s) {
    // The sketches are stored as fractions of 32768 and scaled by the size. A Catmull-Rom segment
    // runs from its second key to its third, so the first drawn point of a stroke is vertex 1,
    // with vertex 0 only shaping the curve.
    return EVec3(g_aaBubbleVerts[s][1][0] * S / 32768.0f, g_aaBubbleVerts[s][1][1] * S / 32768.0f, 0);
  };
  auto Morph = [&](int src, int tgt, float u) {
    // There are 11 shapes in a ring. Adding 10 and taking the remainder steps one back without
    // going negative: source 0 has shape 10 before it. The same spline that joins the points of a
    // stroke thus carries a point from shape to shape.
    EVec3 keys[4] = {Shape((src + 10) % 11), Shape(src), Shape(tgt), Shape((tgt + 1) % 11)};
    EPositionCurveSegment seg;
    seg.InitCatmullRom(keys);
    return seg.Evaluate(u);
  };
  struct Case {
    int frame;
    EVec3 expected;
    int source, target;
  } cases[] = {
      {f, Shape(0), 0, 1},
      {f + 1, Morph(0, 1, 1 / 120.0f), 0, 1},
      {f + 60, Morph(0, 1, 0.5f), 0, 1},
      {f + 120, Morph(0, 1, 1.0f), 0, 1},
      {f + 121, Shape(1), 1, 2},
      {f + 122, Morph(1, 2, 2 / 120.0f), 1, 2},
  };
  // With no rest and 120 frames of morphing, frame f + 60 is half way. Shape 1 is reached at f +
  // 120, and f + 121 changes over to the pair 1 and 2 while still showing shape 1 itself. Since
  // the new morph counts from f + 120, frame f + 122 is at 2 / 120, not 1 / 120.
  for (const Case& c : cases) {
    const EVec3 got = First(c.frame);
    EXPECT_NEAR(c.expected.x, got.x, 1e-3f) << "frame f + " << c.frame - f;
    EXPECT_NEAR(c.expected.y, got.y, 1e-3f) << "frame f + " << c.frame - f;
    EXPECT_EQ(c.source, e->GetMorphSource()) << "frame f + " << c.frame - f;
    EXPECT_EQ(c.target, e->GetMorphTarget()) << "frame f + " << c.frame - f;
  }
  EXPECT_EQ(f + 120, e->GetMorphStartFrame());
  // The first stroke of shape 0 is the original sketch.
  const float sketch[7][2] = {{0.23f, -0.25f}, {0.47f, -0.49f}, {0.89f, -0.34f}, {1.0f, 0.05f},
                              {0.82f, 0.41f},  {0.39f, 0.53f},  {0.05f, 0.43f}};
  for (int k = 0; k < 7; ++k)
    for (int a = 0; a < 2; ++a) EXPECT_NEAR(sketch[k][a], g_aaBubbleVerts[0][k][a] / 32768.0f, 0.005f) << k;
}

TEST_F(LineParticles, SkeletonPassesOverSkippedJointsAndStartsBelowTheRoot) {
  // root -> P -> A (skipped, off the line) -> B -> C, all on the x axis but A.
  EJoint joints[5];
  const EVec3 at[5] = {EVec3(-10, 0, 0), EVec3(0, 0, 0), EVec3(5, 20, 0), EVec3(10, 0, 0), EVec3(20, 0, 0)};
  for (int i = 0; i < 5; ++i) {
    EJoint& j = joints[i];
    j.m_byIndex = (uint8_t)i;
    // Each joint has the one before it as its parent, which makes a plain chain without siblings;
    // the last one has no children flag.
    j.m_byParent = i == 0 ? (uint8_t)EJoint::kNONE : (uint8_t)(i - 1);
    j.m_bySibling = (uint8_t)EJoint::kNONE;
    j.m_byFlags = i < 4 ? (uint8_t)EJoint::kFLAG_HasChildren : 0;
    j.m_mPose = EMat4();
    j.m_mPose.SetTranslation(at[i]);
  }
  // Joint 2 is put at y = 20, so a bone to or from it would leave the x axis and show up in the
  // check on y below.
  joints[2].m_byFlags |= EJoint::kFLAG_LPNoDrawSkip;
  ESkeleton skeleton;
  skeleton.m_pRootJoint = &joints[0];
  ELineParticleEntity* e = Make();
  e->SetParticleStartSize(1, 1);
  e->DrawSkeleton(EMat4(), &skeleton, EVec4(1, 1, 1, 1), 0, nullptr);
  // The joints are locals of this test and do not belong to the skeleton, so it lets go of them
  // before it is destroyed.
  skeleton.m_pRootJoint = nullptr;
  const std::vector<LineParticleRecord> got = Particles(e);
  ASSERT_FALSE(got.empty());
  float lo = 1e9f, hi = -1e9f;
  for (const LineParticleRecord& r : got) {
    EXPECT_NEAR(0.0f, r.pos.y, 1e-4f) << "nothing runs through the skipped joint";
    lo = std::min(lo, r.pos.x);
    hi = std::max(hi, r.pos.x);
  }
  // The root stands at x = -10 and its child at 0. A bone between them would have placed particles
  // below 0.
  EXPECT_NEAR(0.0f, lo, 1e-4f) << "no bone from the root";
  EXPECT_GT(hi, 15.0f) << "the bone B -> C is drawn";
  EXPECT_EQ(0.0f, got.front().pos.x) << "the first bone runs P -> B";
}

// ---- Soft lines ----

float RingAngle(const EVec3& p) {
  // The arguments are x before y, so the angle is 0 on the +Y axis and grows toward +X. Negative
  // results are moved up by a full turn, to match k * 2 pi / 7.
  float a = atan2f(p.x, p.y);
  return a < 0 ? a + 6.2831855f : a;
}

TEST_F(LineParticles, SoftCircleBlendsBetweenTwoRings) {
  ESoftLineParticleEntity* s = Make<ESoftLineParticleEntity>();
  const float R = 100;
  EMat4 T;
  T.SetTranslation(EVec3(0, 0, 50));
  s->DrawWaveyCircle(T, R, EVec4(0, 0, 0, 1));
  // Seven points make the ring and three more close it: 7, 8 and 9 repeat 0, 1 and 2, so that the
  // curve has neighbours on both sides all the way round.
  ASSERT_EQ(10, s->GetNumPoints());
  EXPECT_TRUE(s->IsActive());
  EXPECT_EQ(2, s->GetShapeKind());
  for (int k = 1; k <= 8; ++k) {
    // Set 0 is the shape the blend starts from and set 1 the one it goes to. At the first call
    // they have different spreads, 20 percent of the radius for the start and 5 units for the
    // target; later targets use the 20 percent.
    const float r0 = s->GetCurvePoints(0)[k].Length(), r1 = s->GetCurvePoints(1)[k].Length();
    EXPECT_TRUE(r0 >= 0.8f * R - 1e-3f && r0 <= 1.2f * R + 1e-3f) << k << ": " << r0;
    EXPECT_TRUE(r1 >= R - 5 - 1e-3f && r1 <= R + 5 + 1e-3f) << k << ": " << r1;
    // Points 7 and 8 repeat points 0 and 1, so their angles have wrapped and no longer follow k /
    // 7 of a turn.
    if (k <= 6) {
      EXPECT_NEAR(k * 6.2831855f / 7, RingAngle(s->GetCurvePoints(0)[k]), 1e-4f) << k;
    }
  }
  for (int a = 0; a < 2; ++a) {
    const EVec3* p = s->GetCurvePoints(a);
    EXPECT_EQ(0.0f, (p[0] - p[7]).Length());
    EXPECT_EQ(0.0f, (p[8] - p[1]).Length());
    EXPECT_EQ(0.0f, (p[9] - p[2]).Length());
  }
  // The first frame's timer has run past the period: the blend arrives.
  Frame(s);
  EXPECT_TRUE(s->HasArrived());
  // The next call starts from the old target toward a new ring.
  const std::vector<EVec3> oldTarget(s->GetCurvePoints(1), s->GetCurvePoints(1) + 10);
  s->DrawWaveyCircle(T, R, EVec4(0, 0, 0, 1));
  EXPECT_FALSE(s->HasArrived());
  for (int k = 0; k < 10; ++k) EXPECT_EQ(0.0f, (oldTarget[k] - s->GetCurvePoints(0)[k]).Length()) << k;
  for (int k = 1; k <= 8; ++k) {
    const float r1 = s->GetCurvePoints(1)[k].Length();
    EXPECT_TRUE(r1 >= 0.8f * R - 1e-3f && r1 <= 1.2f * R + 1e-3f) << k;
  }
  // Within the period, a call moves only the transform.
  m_pApp->m_fSimDeltaTime = 1.0f / 60;
  Frame(s);
  ASSERT_FALSE(s->HasArrived());
  const std::vector<EVec3> from(s->GetCurvePoints(0), s->GetCurvePoints(0) + 10);
  const std::vector<EVec3> to(s->GetCurvePoints(1), s->GetCurvePoints(1) + 10);
  EMat4 T2;
  T2.SetTranslation(EVec3(7, 8, 9));
  // The radius is tripled as well, and the unchanged points show that it is not looked at while a
  // blend is under way. Only the transform is taken over, so a moving shape follows its owner
  // without starting again.
  s->DrawWaveyCircle(T2, 3 * R, EVec4(0, 0, 0, 1));
  EXPECT_EQ(T2, s->GetShapeTransform());
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(0.0f, (from[k] - s->GetCurvePoints(0)[k]).Length());
    EXPECT_EQ(0.0f, (to[k] - s->GetCurvePoints(1)[k]).Length());
  }
  // The blended points are the mix at timer x rate, moved by the transform.
  Frame(s);
  // The share of the target is the timer times the rate: at 5 per second, a timer of 1/30 s would
  // give a sixth. It has to stay below 1, as the mix is only checked while the blend is under way.
  const float p = s->GetRefreshTimer() * s->GetRefreshRate();
  ASSERT_LT(p, 1.0f);
  for (int k = 0; k < 10; ++k) {
    // Both sets are kept in the shape's own space and the transform is applied after mixing, so
    // the change to T2 takes effect at once on the whole shape.
    const EVec3 want = T2.MulVec3(to[k] * p + from[k] * (1 - p));
    EXPECT_NEAR(0.0f, (want - s->GetCurvePoints(2)[k]).Length(), 1e-3f) << k;
  }
}

TEST_F(LineParticles, SoftShapesDrawLinesInWhiteAndCurvesInTheStartColour) {
  struct Case {
    const char* name;
    bool bLine;
    uint32_t color;
  } cases[] = {{"line", true, 0xFFFFFFFFu}, {"circle", false, 0xFFFF0000u}};
  for (const Case& c : cases) {
    ESoftLineParticleEntity* s = Make<ESoftLineParticleEntity>();
    s->SetStartColor(1, 0, 0, 1);
    EVec3 from(0, 0, 0), to(200, 0, 0);
    // The circle is given green but has to come out in the red start colour; the line has the same
    // start colour and comes out white.
    if (c.bLine) s->DrawWaveyLine(EMat4(), from, to, 6, 2, nullptr);
    else s->DrawWaveyCircle(EMat4(), 50, EVec4(0, 1, 0, 1));
    EXPECT_EQ(c.bLine ? 1 : 2, s->GetShapeKind()) << c.name;
    // The drawing calls only set up the shape. The particles appear when the frame is processed,
    // which is why they are read after it.
    Frame(s);
    const std::vector<LineParticleRecord> got = Particles(s);
    ASSERT_FALSE(got.empty()) << c.name;
    for (const LineParticleRecord& r : got) EXPECT_EQ(c.color, r.color) << c.name;
  }
}

TEST_F(LineParticles, SoftLineIsAJitteredChainBetweenItsEnds) {
  ESoftLineParticleEntity* s = Make<ESoftLineParticleEntity>();
  EVec3 from(0, 0, 0), to(100, 0, 0);
  // The noise is random, so the bounds are checked on 20 different lines. Deactivating first makes
  // each round build a fresh line rather than carry on with the blend under way.
  for (int round = 0; round < 20; ++round) {
    s->Deactivate();
    s->DrawWaveyLine(EMat4(), from, to, 5, 2, nullptr);
    ASSERT_EQ(6, s->GetNumPoints());
    EXPECT_FALSE(s->GetEntityFlag(ENTITY_NOSIMULATE));
    EXPECT_EQ(0.0f, s->GetRefreshTimer());
    EXPECT_FLOAT_EQ(5.0f, s->GetRefreshRate());
    for (int a = 0; a < 2; ++a) {
      const EVec3* p = s->GetCurvePoints(a);
      EXPECT_EQ(0.0f, (p[0] - from).Length());
      EXPECT_EQ(0.0f, (p[5] - to).Length());
      for (int k = 1; k < 5; ++k) {
        EXPECT_LT(p[k].x, 100.0f) << "short of the end";
        // Two neighbours can each be moved by up to 2 in opposite directions, so a point may lie
        // up to 4 behind the one before it.
        EXPECT_GT(p[k].x, p[k - 1].x - 4.0f) << "in order along the line, up to the noise";
        EXPECT_LE(fabsf(p[k].y), 2.0f);
        EXPECT_LE(fabsf(p[k].z), 2.0f);
      }
    }
  }
  // Zero segments still make a line of its two ends.
  s->Deactivate();
  s->DrawWaveyLine(EMat4(), from, to, 0, 2, nullptr);
  EXPECT_EQ(2, s->GetNumPoints());
}

TEST_F(LineParticles, SoftCircleAfterASoftLineMakesTenFreshPoints) {
  struct Case {
    int segments;
  } cases[] = {{3}, {9}, {14}};
  // The line leaves 4, 10 or 15 points behind, so fewer than, as many as and more than the ten a
  // circle needs. Each has to be replaced and not reused.
  for (const Case& c : cases) {
    ESoftLineParticleEntity* s = Make<ESoftLineParticleEntity>();
    EVec3 from(1000, 0, 0), to(2000, 0, 0);
    s->DrawWaveyLine(EMat4(), from, to, c.segments, 1, nullptr);
    ASSERT_EQ(c.segments + 1, s->GetNumPoints());
    s->Deactivate();
    s->DrawWaveyCircle(EMat4(), 50, EVec4(1, 1, 1, 1));
    ASSERT_EQ(10, s->GetNumPoints()) << c.segments;
    Frame(s);
    const std::vector<LineParticleRecord> got = Particles(s);
    ASSERT_FALSE(got.empty());
    // The line ran from x = 1000 to 2000 and the circle has a radius of 50 around the origin, so
    // any point left over from the line would be far outside 200.
    for (const LineParticleRecord& r : got)
      EXPECT_LT(r.pos.Length(), 200.0f) << "no stale line point is drawn, " << c.segments << " segments";
  }
}

TEST_F(LineParticles, SoftStubsAndDeactivation) {
  ESoftLineParticleEntity* s = Make<ESoftLineParticleEntity>();
  struct Case {
    unsigned in;
    int stored;
  } cases[] = {{15, 9}, {9, 9}, {3, 3}, {0, 0}, {0xFFFFFFFFu, 9}};
  for (const Case& c : cases) {
    // Numbers above 9 are stored as 9. The argument is unsigned, so 0xFFFFFFFF counts as a very
    // large number and also becomes 9, not -1.
    s->SetActiveWaveyShape(c.in);
    EXPECT_EQ(c.stored, s->GetActiveWaveyShape()) << c.in;
  }
  EMat4 M;
  EVec4 C(1, 1, 1, 1);
  EXPECT_EQ(0, s->AddWaveyLineShape(3));
  EXPECT_EQ(0, s->SetWaveyCircleShape(M, 5, C));
  s->SetWaveyShapeTransform(1, M);
  // The soft variant draws no ellipse: it stays inactive and without points, as after the calls
  // above, which return 0 and change nothing here.
  s->DrawWaveyEllipse(EMat4(), 40, 20, C);
  EXPECT_FALSE(s->IsActive());
  EXPECT_EQ(0, s->GetNumPoints());
  s->DrawWaveyCircle(EMat4(), 40, C);
  Frame(s);
  EXPECT_TRUE(s->IsActive());
  EXPECT_GT(s->GetNumActiveParticles(), 0);
  s->Deactivate();
  EXPECT_FALSE(s->IsActive());
  EXPECT_EQ(0, s->GetNumActiveParticles());
  EXPECT_GE(s->GetRefreshTimer(), s->GetPeriod()) << "the next frame refreshes";
  // The timer has run out, so this frame would refresh; that it still draws nothing comes from the
  // entity being inactive.
  Frame(s);
  EXPECT_EQ(0, s->GetNumActiveParticles()) << "an inactive soft entity draws nothing";
}

}  // namespace

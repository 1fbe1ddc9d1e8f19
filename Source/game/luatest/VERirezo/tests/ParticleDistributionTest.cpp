// The particle distribution kinds: curves, text, volumes and meshes, with
// the order of their random draws and the defaults they give without data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "Game/PCGameApp.h"
#include "TWMath/BoundingBox.h"
#include "TWMath/Curve.h"
#include "TWMath/Random.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Font.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/ParticleDistributions.h"
#include "VERirezo/ParticleEmitterEntity.h"

namespace {

// Draws particles from curve, text, volume and mesh distributions and compares position, heading,
// orientation and glyph corners with values worked out by hand or replayed. The replay is the
// central device: a test copies the render generator, makes the draws it expects on the copy, then
// lets the distribution draw from the real one. Equal draw counts afterwards show that the
// distribution used exactly as many numbers as predicted. The order of the expected draws
// therefore matters as much as their ranges. Console lines are captured through a file-level
// pointer to the running fixture, so warnings can be counted.
std::vector<std::string>* s_pDistLines = nullptr;
// The callback is a plain function without a context argument, so it finds the fixture through the
// pointer. Text arriving while the pointer is null is dropped, and a null text is stored as an
// empty line.
void DistCaptureLine(const char* text) {
  if (s_pDistLines) s_pDistLines->push_back(text ? text : "");
}

// Saves and restores the render generator; gives a fresh particle record
// of the largest variant for each draw.
class Distributions : public ::testing::Test {
protected:
  void SetUp() override {
    // The copy must be taken before seeding, or TearDown would put back the seeded state and later
    // tests would depend on whether this one ran.
    m_SavedRand = g_RenderRand;
    g_RenderRand.Seed(1234);
    // The pointer is set before the callback is installed, and TearDown removes the callback
    // before clearing it, so the callback finds the buffer for as long as it is registered.
    s_pDistLines = &m_lines;
    g_ErrorManager.SetConsoleCallback(DistCaptureLine);
  }
  void TearDown() override {
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pDistLines = nullptr;
    g_RenderRand = m_SavedRand;
  }
  struct Draw {
    PARTICLEANIM p;
    PARTICLEMETAANIM m;
    // No expected orientation has this value, so a component still at -7 shows that the
    // distribution did not write it.
    EVec3 orient{-7.0f, -7.0f, -7.0f};
  };
  // Each call advances g_RenderRand by whatever the distribution draws. With bOrient false a null
  // pointer is passed and orient keeps its -7 marker.
  Draw Next(EParticleDistribution& d, bool bOrient = true) {
    Draw r;
    d.GetNextParticle(&r.p, &r.m, bOrient ? &r.orient : nullptr);
    return r;
  }
  // Counts lines that contain the text, not occurrences: a line holding it twice still adds one.
  int Count(const char* szText) const {
    int n = 0;
    for (const std::string& s : m_lines) n += s.find(szText) != std::string::npos;
    return n;
  }
  ERand m_SavedRand;
  std::vector<std::string> m_lines;
};

// Compares by component. A tolerance of 0 demands equality, which the tests use for defaults and
// fixed directions that involve no rounding.
void ParticleDistributionExpectVec(const EVec3& expected, const EVec3& actual, float tol, const std::string& what) {
  EXPECT_NEAR(expected.x, actual.x, tol) << what;
  EXPECT_NEAR(expected.y, actual.y, tol) << what;
  EXPECT_NEAR(expected.z, actual.z, tol) << what;
}

// Distance from the Y axis, which is the axis of the cylinders below.
float RadiusXZ(const EVec3& v) { return sqrtf(v.x * v.x + v.z * v.z); }

// ---- Curves ----

const EVec3 kParticleDistributionLine[4] = {EVec3(-1, 0, 0), EVec3(0, 0, 0), EVec3(1, 0, 0), EVec3(2, 0, 0)};

// Four control points make a single segment, running from the second point to the third, here from
// x = 0 to x = 1. The parameter therefore equals the expected x.
TEST_F(Distributions, ProgressiveCurveStepsAndWrapsItsParameter) {
  ESplineDistribution d;
  d.SetCurve(4, kParticleDistributionLine);
  // Equal lower and upper bounds fix the step at 0.5. The parameter is advanced before the curve
  // is evaluated, so the first particle is at 0.5 and not at the start.
  d.SetProgressiveEmission(kSPLPROG_PROGRESSIVE, 0.5f, 0.5f);
  Draw a = Next(d);
  EXPECT_FLOAT_EQ(0.5f, d.GetParameter());
  ParticleDistributionExpectVec(EVec3(0.5f, 0, 0), a.p.pos, 1e-5f, "half way along the one segment");
  ParticleDistributionExpectVec(EVec3(1, 0, 0), a.m.vel, 1e-5f, "unit tangent");
  ParticleDistributionExpectVec(EVec3(1, 0, 0), a.orient, 1e-5f, "oriented along the tangent");

  // t = 1 exactly is the end of the curve: segment 0 at u = 1, the third point.
  Draw end = Next(d);
  // 0.5 + 0.5 lands exactly on the end and is kept; wrapping begins only beyond 1.
  EXPECT_FLOAT_EQ(1.0f, d.GetParameter());
  ParticleDistributionExpectVec(kParticleDistributionLine[2], end.p.pos, 1e-5f, "the third point");
  ParticleDistributionExpectVec(EVec3(1, 0, 0), d.GetTangent(), 1e-5f, "the tangent at the end stays on the last segment");

  d.SetProgressiveEmission(kSPLPROG_PROGRESSIVE, 0.3f, 0.3f);
  // The next step gives 0.9 + 0.3 = 1.2, which wraps to 0.2 and keeps the overshoot instead of
  // restarting at 0.
  d.SetParameter(0.9f);
  Next(d);
  EXPECT_NEAR(0.2f, d.GetParameter(), 1e-5f) << "past the end it wraps to the start";

  d.InitFrame(0.016f, 3);
  EXPECT_EQ(0.0f, d.GetParameter());
}

TEST_F(Distributions, RandomCurveTakesOneDrawPerParticleOverItsSegments) {
  // Six points give three segments. Repeating the first and last point makes the curve reach both
  // ends, since a segment runs only between its two middle points.
  const EVec3 pts[6] = {EVec3(0, 0, 0), EVec3(0, 0, 0), EVec3(0, 10, 0), EVec3(10, 10, 0), EVec3(10, 0, 0),
                        EVec3(10, 0, 0)};
  ESplineDistribution d;
  d.SetCurve(6, pts);
  for (int i = 0; i < 20; ++i) {
    // A copy, so drawing from it leaves the real generator where the distribution will start.
    ERand replay = g_RenderRand;
    const float t = replay.frand();
    // The whole part of t * 3 picks the segment and the rest is the place within it: t = 0.5 gives
    // 1.5, so segment 1 at u = 0.5. The cap at 2 keeps a product that reaches 3 on the last
    // segment.
    const int s = (int)(t * 3) < 2 ? (int)(t * 3) : 2;
    EPositionCurveSegment seg;
    seg.InitCatmullRom(&pts[s]);
    Draw r = Next(d, false);
    ParticleDistributionExpectVec(seg.Evaluate(t * 3 - (float)s), r.p.pos, 1e-4f, "draw " + std::to_string(i));
    EXPECT_NEAR(1.0f, r.m.vel.Length(), 1e-4f);
    EXPECT_EQ(replay.GetCount(), g_RenderRand.GetCount()) << "one draw per particle";
    EXPECT_EQ(-7.0f, r.orient.x) << "no orientation asked, none written";
  }
  EXPECT_FLOAT_EQ(10.0f, d.GetMaxExtent() * 2.0f) << "half the box across all points";
}

TEST_F(Distributions, CurvesOfFewerThanFourPointsGiveTheDefaults) {
  ESplineDistribution d;
  d.SetProgressiveEmission(kSPLPROG_PROGRESSIVE, 0.1f, 0.2f);
  // Three is the largest count that still cannot form a segment. The position and velocity fall
  // back to zero while the tangent falls back to +X, and no random number is used.
  for (int n : {0, 1, 3}) {
    d.SetCurve(n, kParticleDistributionLine);
    const int before = g_RenderRand.GetCount();
    Draw r = Next(d);
    ParticleDistributionExpectVec(EVec3(0, 0, 0), r.p.pos, 0, std::to_string(n) + " points");
    ParticleDistributionExpectVec(EVec3(0, 0, 0), r.m.vel, 0, std::to_string(n) + " points");
    ParticleDistributionExpectVec(EVec3(1, 0, 0), d.GetTangent(), 0, std::to_string(n) + " points");
    EXPECT_EQ(before, g_RenderRand.GetCount());
    PARTICLE recs[3];
    // A nonzero start value, so the zero found afterwards must have been written by GetParticles.
    recs[1].pos = EVec3(5, 5, 5);
    d.GetParticles(recs, 3);
    ParticleDistributionExpectVec(EVec3(0, 0, 0), recs[1].pos, 0, "spread without a curve");
  }
  EXPECT_EQ(0.0f, ESplineDistribution().GetMaxExtent());
}

TEST_F(Distributions, ParticlesSpreadEvenlyFromStartToEnd) {
  ESplineDistribution d;
  d.SetCurve(4, kParticleDistributionLine);
  for (int n : {1, 2, 4, 5, 7}) {
    std::vector<PARTICLE> recs(n);
    d.GetParticles(recs.data(), n);
    for (int i = 0; i < n; ++i) {
      // Both ends are included: five particles sit at 0, 0.25, 0.5, 0.75 and 1. A single particle
      // is its own case because n - 1 would be a zero divisor; it takes the start.
      const float expected = n == 1 ? 0.0f : (float)i / (float)(n - 1);
      ParticleDistributionExpectVec(EVec3(expected, 0, 0), recs[i].pos, 1e-5f, std::to_string(i) + " of " + std::to_string(n));
    }
  }
}

// ---- Text ----

class TextDistribution : public Distributions {
protected:
  void SetUp() override {
    Distributions::SetUp();
    m_Bytes = fonttest::MakeFontBytes();
    // A fatal failure in SetUp makes the framework skip the test body, so no text test runs with a
    // font that did not load.
    ASSERT_TRUE(m_Font.LoadFromMemory(m_Bytes.data(), m_Bytes.size()));
  }
  // Declared before the font, so it is destroyed after it and the bytes stay valid for the font's
  // whole life.
  std::vector<uint8_t> m_Bytes;
  EFont m_Font;
};

TEST_F(TextDistribution, LettersRunAlongLinesAndTheTextStartsAgain) {
  ETextDistribution d;
  d.SetFont(&m_Font);
  d.SetText("AB\nC");
  // Lines advance toward -X and successive lines toward -Y, 8 units a step without a parent. The
  // newline moves the cursor but uses up no particle, so the third draw is C at (0, -8, 0) and the
  // fourth is A again.
  const EVec3 expected[5] = {EVec3(0, 0, 0), EVec3(-8, 0, 0), EVec3(0, -8, 0), EVec3(0, 0, 0), EVec3(-8, 0, 0)};
  const int before = g_RenderRand.GetCount();
  for (int i = 0; i < 5; ++i) {
    Draw r = Next(d);
    ParticleDistributionExpectVec(expected[i], r.p.pos, 0, "letter " + std::to_string(i));
    ParticleDistributionExpectVec(EVec3(0, 0, 0), r.m.vel, 0, "letters stand still");
    ParticleDistributionExpectVec(EVec3(0, 0, 1), r.orient, 0, "letters face +z");
  }
  EXPECT_EQ(before, g_RenderRand.GetCount()) << "text draws nothing";
  Next(d);
  d.SetText("Q");
  ParticleDistributionExpectVec(EVec3(0, 0, 0), Next(d).p.pos, 0, "a new text starts at the origin");
  EXPECT_TRUE(d.HandlesUV());
}

TEST_F(TextDistribution, GlyphCornersComeFromTheFontAndSpacesHaveNone) {
  ETextDistribution d;
  d.SetFont(&m_Font);
  d.SetText("M m");
  float l, t, r, b;
  unsigned base, adv;
  m_Font.SetUV('M', l, t, r, b, base, adv);
  Draw M = Next(d);
  // Corner order for set text: bottom left, bottom right, top right, top left, with the values of
  // SetUV taken unchanged.
  const EVec2 corners[4] = {EVec2(l, b), EVec2(r, b), EVec2(r, t), EVec2(l, t)};
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(corners[c].x, M.p.uv[c].x) << "corner " << c;
    EXPECT_FLOAT_EQ(corners[c].y, M.p.uv[c].y) << "corner " << c;
  }
  EXPECT_FLOAT_EQ(32.0f / 64.0f, M.p.uv[0].x) << "left of 'M' over the width";
  EXPECT_FLOAT_EQ(1.0f - 12.0f / 32.0f, M.p.uv[0].y) << "bottom of 'M'";
  Draw space = Next(d);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(0.0f, space.p.uv[c].x);
    EXPECT_EQ(0.0f, space.p.uv[c].y);
  }
  ParticleDistributionExpectVec(EVec3(-8, 0, 0), space.p.pos, 0, "a space still takes its place");
}

TEST_F(TextDistribution, WithoutTextARandomGlyphSitsOnTheSubDistribution) {
  ETextDistribution d;
  d.SetFont(&m_Font);
  // Without a sub-distribution: the origin, heading up.
  ERand replay = g_RenderRand;
  // The cast cuts off the fraction, so a draw of 65.9 gives code 65, 'A'. The replay must convert
  // in the same way to look up the same glyph.
  const unsigned char c = (unsigned char)(int)replay.frand(32.0f, 90.0f);
  Draw r = Next(d);
  ParticleDistributionExpectVec(EVec3(0, 0, 0), r.p.pos, 0, "no sub-distribution");
  ParticleDistributionExpectVec(EVec3(0, 1, 0), r.m.vel, 0, "no sub-distribution");
  float l, t, rt, b;
  unsigned base, adv;
  m_Font.SetUV(c, l, t, rt, b, base, adv);
  // The order differs from that of set text: it starts at the right edge, and the vertical values
  // are taken as 1 minus those of SetUV.
  const EVec2 corners[4] = {EVec2(rt, 1 - b), EVec2(l, 1 - b), EVec2(l, 1 - t), EVec2(rt, 1 - t)};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(corners[k].x, r.p.uv[k].x) << k;
    EXPECT_FLOAT_EQ(corners[k].y, r.p.uv[k].y) << k;
  }
  EXPECT_EQ(replay.GetCount(), g_RenderRand.GetCount());

  // The character is drawn first, then the sub-distribution draws.
  EVolumeDistribution* sub = new EVolumeDistribution();
  sub->SetBox(EVec3(0, 0, 0), EVec3(10, 20, 30));
  // The text distribution now owns sub, so the test must not delete it; the pointer stays usable
  // for the comparison at the end while d lives.
  d.SetSubDistribution(sub);
  replay = g_RenderRand;
  // Uses up the character's draw, whose value does not matter here. Without it the three box
  // coordinates would be replayed one number too early.
  replay.frand();
  EVec3 p;
  p.x = replay.frand(0, 10);
  p.y = replay.frand(0, 20);
  p.z = replay.frand(0, 30);
  Draw s = Next(d);
  ParticleDistributionExpectVec(p, s.p.pos, 1e-4f, "placed by the box");
  ParticleDistributionExpectVec(EVec3(1, 0, 0), s.m.vel, 0, "the box's normal heading");
  EXPECT_FLOAT_EQ(sub->GetMaxExtent(), d.GetMaxExtent());
}

// Counts destructions through the caller's counter. The destructor overrides a virtual one, so
// deleting through a base pointer is counted as well.
struct CountedDistribution : EVolumeDistribution {
  explicit CountedDistribution(int* pDeleted) : m_pDeleted(pDeleted) {}
  ~CountedDistribution() override { ++*m_pDeleted; }
  int* m_pDeleted;
};

TEST_F(TextDistribution, TheSubDistributionIsOwned) {
  int deleted = 0;
  {
    ETextDistribution d;
    d.SetSubDistribution(new CountedDistribution(&deleted));
    // Handing back the pointer already held must not delete it, or the distribution would keep a
    // dangling pointer.
    d.SetSubDistribution(d.GetSubDistribution());
    EXPECT_EQ(0, deleted) << "setting the same one keeps it";
    d.SetSubDistribution(new CountedDistribution(&deleted));
    EXPECT_EQ(1, deleted) << "a replaced one goes";
    d.SetText("ab");
    Next(d);
    // One letter has been placed, so the cursor would put the next at (-8, 0, 0); the rewind
    // brings it back to the origin.
    d.InitFrame(0.016f, 1);
    EXPECT_EQ(EVec3(0, 0, 0), Next(d).p.pos) << "a frame starts the cursor at the origin";
  }
  EXPECT_EQ(2, deleted) << "and the last goes with the text";
}

TEST_F(TextDistribution, SpacingAndExtentFollowTheParentsSizes) {
  PCGameApp app;
  gGameApp = &app;
  EDomain root(nullptr, nullptr);
  EParticleEmitterEntity* e = EParticleEmitterEntity::Create(&root, "letters");
  ASSERT_NE(nullptr, e);
  // The two sizes serve different purposes: the minimum, 5, spaces the letters and the maximum,
  // 12, bounds the extent.
  e->SetParticleStartSize(5, 12);
  ETextDistribution d;
  d.SetText("ab");
  // The factor 3 is the room "ab" needs with its terminating zero, giving 8 * 3 * 1.5 = 36. With
  // the parent's maximum size it becomes 12 * 3 * 1.5 = 54, and the shorter "x" does not reduce
  // it.
  EXPECT_FLOAT_EQ(8.0f * 3 * 1.5f, d.GetMaxExtent()) << "without a parent, 8 per letter";
  d.SetParent(e);
  EXPECT_FLOAT_EQ(12.0f * 3 * 1.5f, d.GetMaxExtent());
  d.SetText("x");
  EXPECT_FLOAT_EQ(12.0f * 3 * 1.5f, d.GetMaxExtent()) << "a shorter text keeps the buffer";
  d.SetText("x\ny");
  Next(d);
  EXPECT_EQ(EVec3(0, -5, 0), Next(d).p.pos) << "the minimum size spaces the lines";
  e->InternalDelayedDelete();
  delete e;
  // app is a local, so the global pointer must be cleared before the scope ends; the entity is
  // deleted before that.
  gGameApp = nullptr;
}

TEST_F(TextDistribution, AnAnimatedEmitterTakesTheGlyphsInsteadOfItsCells) {
  PCGameApp app;
  gGameApp = &app;
  EDomain root(nullptr, nullptr);
  EParticleEmitterEntity* e = EParticleEmitterEntity::Create(&root, "letters");
  ASSERT_NE(nullptr, e);
  e->InitPosition(EVec3(0, 0, 0));
  e->SetMaxParticles(4);
  ETextDistribution* d = new ETextDistribution();
  d->SetFont(&m_Font);
  d->SetText("Mm");
  e->SetDistribution(d);
  e->SetTexAnimInfo2D(2, 2, 0, 0, 0, false);
  e->SetActive(true);
  // Both letters are emitted by the single Update below, so record 1 holds 'm'. Its opposite
  // corners 0 and 2 are enough to identify the glyph's rectangle.
  e->SetInitialParticles(2);
  e->Update(0.01f);
  ASSERT_EQ(2, e->GetNumActiveParticles());
  float l, t, r, b;
  unsigned base, adv;
  m_Font.SetUV('m', l, t, r, b, base, adv);
  const PARTICLEANIM& second = e->GetAnimParticles()[1];
  EXPECT_FLOAT_EQ(l, second.uv[0].x);
  EXPECT_FLOAT_EQ(b, second.uv[0].y);
  EXPECT_FLOAT_EQ(r, second.uv[2].x);
  EXPECT_FLOAT_EQ(t, second.uv[2].y);
  e->InternalDelayedDelete();
  delete e;
  gGameApp = nullptr;
}

// ---- Volumes ----

TEST_F(Distributions, SpheresPutParticlesAtTheOuterRadiusUnlessOnTheSurfaceFlag) {
  EVolumeDistribution d;
  // The centre is not added to the position: the lengths below are measured from the origin and
  // still come to 20.
  d.SetSphere(EVec3(100, 100, 100), 10, 20);
  float lo = 1e9f, hi = 0;
  for (int i = 0; i < 200; ++i) {
    Draw r = Next(d);
    EXPECT_NEAR(20.0f, r.p.pos.Length(), 1e-3f) << "without the flag, the maximum radius";
    ParticleDistributionExpectVec(r.p.pos * (1.0f / 20.0f), r.m.vel, 1e-4f, "normal heading");
    ParticleDistributionExpectVec(r.m.vel, r.orient, 0, "orientation is the direction");
  }
  // The flag adds a third draw that picks a radius between 10 and 20. Without it the radius is
  // fixed and takes no draw.
  d.SetFlag(kPDF_SURFACE);
  for (int i = 0; i < 200; ++i) {
    const float len = Next(d).p.pos.Length();
    lo = len < lo ? len : lo;
    hi = len > hi ? len : hi;
  }
  EXPECT_GE(lo, 10.0f - 1e-3f);
  EXPECT_LE(hi, 20.0f + 1e-3f);
  // With 200 draws spread over 10 to 20, missing the lowest or highest fifth is practically
  // impossible, and the fixed seed makes the outcome repeatable.
  EXPECT_LT(lo, 12.0f) << "the whole shell between the radii";
  EXPECT_GT(hi, 18.0f);
  // The draws: yaw, pitch, radius.
  ERand replay = g_RenderRand;
  // Declarators are initialised from left to right, so this fixes the draw order as yaw, pitch,
  // radius. As arguments of one call the order would be unspecified. EEuler takes pitch first
  // although yaw is drawn first.
  const float yaw = replay.frand(-180, 180), pitch = replay.frand(-90, 90), R = replay.frand(10, 20);
  ParticleDistributionExpectVec(EVec3(0, 0, R).RotateByEulerAngles(EEuler(pitch, yaw, 0)), Next(d).p.pos, 1e-4f, "replayed");
  EXPECT_EQ(replay.GetCount(), g_RenderRand.GetCount());
}

TEST_F(Distributions, CylindersWidenFromBottomToTop) {
  EVolumeDistribution d;
  d.SetCylinder(EVec3(0, 0, 0), 0, 10, 100);
  // For a cylinder the flag holds particles on the wall, unlike the sphere, where it spreads them
  // between the radii. With radii 0 and 10 over a height of 100, the wall at y = 50 is 5 from the
  // axis.
  d.SetFlag(kPDF_SURFACE);
  for (int i = 0; i < 100; ++i) {
    Draw r = Next(d);
    EXPECT_GE(r.p.pos.y, 0.0f);
    EXPECT_LE(r.p.pos.y, 100.0f);
    EXPECT_NEAR(r.p.pos.y * 0.1f, RadiusXZ(r.p.pos), 1e-3f) << "on the cone";
    // Close to the axis there is no clear outward direction, so the unit length is checked only
    // away from it.
    if (RadiusXZ(r.p.pos) > 1e-3f) {
      EXPECT_NEAR(1.0f, r.m.vel.Length(), 1e-4f);
    }
    EXPECT_NEAR(0.0f, r.m.vel.y, 1e-5f) << "heads away from the axis";
  }
  d.ClearFlag(kPDF_SURFACE);
  for (int i = 0; i < 100; ++i) {
    const EVec3 p = Next(d).p.pos;
    EXPECT_LE(RadiusXZ(p), p.y * 0.1f + 1e-3f) << "inside the cone";
  }
  // A flat cylinder keeps its bottom radius instead of dividing by zero.
  d.SetCylinder(EVec3(0, 0, 0), 5, 10, 0);
  d.SetFlag(kPDF_SURFACE);
  for (int i = 0; i < 20; ++i) {
    const EVec3 p = Next(d).p.pos;
    EXPECT_EQ(0.0f, p.y);
    EXPECT_NEAR(5.0f, RadiusXZ(p), 1e-4f);
  }
}

TEST_F(Distributions, BoxesFillOrCoverTheirFacesInTheDrawOrder) {
  EVolumeDistribution d;
  const EVec3 lo(-1, -2, -3), hi(4, 5, 6);
  d.SetBox(lo, hi);
  ERand replay = g_RenderRand;
  EVec3 inside;
  inside.x = replay.frand(lo.x, hi.x);
  inside.y = replay.frand(lo.y, hi.y);
  inside.z = replay.frand(lo.z, hi.z);
  Draw r = Next(d);
  ParticleDistributionExpectVec(inside, r.p.pos, 1e-5f, "x, y, z drawn in order");
  ParticleDistributionExpectVec(EVec3(1, 0, 0), r.m.vel, 0, "normal heading");
  d.SetVelocityType(kPDV_AXIAL);
  ParticleDistributionExpectVec(EVec3(0, 1, 0), Next(d).m.vel, 0, "axial heading");
  d.SetVelocityType(kPDV_TANGENT);
  ParticleDistributionExpectVec(EVec3(0, 0, 0), Next(d).m.vel, 0, "a box has no tangent: the direction stays as given");

  d.SetFlag(kPDF_SURFACE);
  for (int i = 0; i < 60; ++i) {
    replay = g_RenderRand;
    const int face = replay.rand() % 3;
    const int side = replay.rand() % 2;
    // The values are not compared, but the two draws for the place on the face must be replayed to
    // keep the counts equal.
    const float a = replay.frand(), b = replay.frand();
    (void)a;
    (void)b;
    const EVec3 p = Next(d).p.pos;
    const float onFace = face == 0 ? p.x : (face == 1 ? p.y : p.z);
    // Side 1 is the lower bound and side 0 the upper: face 1 with side 0 means y = 5. The
    // comparison is exact because the bound itself is expected, not a computed value.
    const float expected = face == 0 ? (side ? lo.x : hi.x) : face == 1 ? (side ? lo.y : hi.y) : (side ? lo.z : hi.z);
    EXPECT_EQ(expected, onFace) << "face " << face << " side " << side;
    EXPECT_EQ(replay.GetCount(), g_RenderRand.GetCount());
  }
}

TEST_F(Distributions, NoneAndRandomVelocitiesOverrideEveryShape) {
  EVolumeDistribution sphere, cylinder, box;
  sphere.SetSphere(EVec3(0, 0, 0), 1, 2);
  cylinder.SetCylinder(EVec3(0, 0, 0), 1, 2, 3);
  box.SetBox(EVec3(0, 0, 0), EVec3(1, 1, 1));
  struct Case {
    EVolumeDistribution* d;
    // Draws made for the position before the heading is drawn. The sphere needs only yaw and
    // pitch, as its radius is fixed without the surface flag.
    int shapeDraws;
  } cases[] = {{&sphere, 2}, {&cylinder, 3}, {&box, 3}};
  for (const Case& c : cases) {
    c.d->SetVelocityType(kPDV_NONE);
    ParticleDistributionExpectVec(EVec3(0, 0, 0), Next(*c.d).m.vel, 0, "none");
    c.d->SetVelocityType(kPDV_RANDOM);
    ERand replay = g_RenderRand;
    // Only the number of draws matters here, so plain rand() stands for whichever ranges the shape
    // uses. The three heading angles must start right after them.
    for (int i = 0; i < c.shapeDraws; ++i) replay.rand();
    const float x = replay.frand(-90, 90), y = replay.frand(-90, 90), z = replay.frand(-90, 90);
    Draw r = Next(*c.d);
    ParticleDistributionExpectVec(EVec3(0, 1, 0).RotateByEulerAngles(EEuler(x, y, z)), r.m.vel, 1e-5f, "random");
    ParticleDistributionExpectVec(r.m.vel, r.orient, 0, "orientation");
    EXPECT_EQ(replay.GetCount(), g_RenderRand.GetCount());
    c.d->SetVelocityType(kPDV_DEFAULT);
    ParticleDistributionExpectVec(EVec3(0, 0, 0), Next(*c.d).m.vel, 0, "default leaves the emitter's zero");
  }
}

TEST_F(Distributions, TangentHeadingsLieAcrossTheNormal) {
  EVolumeDistribution d;
  // Equal radii put the particles at distance 5 from the origin, so the position is parallel to
  // the normal and a zero dot product proves the heading tangent.
  d.SetSphere(EVec3(0, 0, 0), 5, 5);
  d.SetVelocityType(kPDV_TANGENT);
  for (int i = 0; i < 50; ++i) {
    Draw r = Next(d);
    EXPECT_NEAR(0.0f, r.m.vel.Dot(r.p.pos), 1e-3f);
    EXPECT_NEAR(1.0f, r.m.vel.Length(), 1e-4f);
  }
}

TEST_F(Distributions, MaxExtentPerKind) {
  EVolumeDistribution sphere, cylinder, box, none;
  // The minimum is deliberately larger than the maximum: an answer of 20 shows that the maximum
  // radius is used, not the larger of the two.
  sphere.SetSphere(EVec3(0, 0, 0), 30, 20);
  cylinder.SetCylinder(EVec3(0, 0, 0), 7, 3, 5);
  box.SetBox(EVec3(0, 0, 0), EVec3(10, 30, 4));
  none.SetDistType(kPD_TEXT);
  struct Case {
    const char* name;
    EParticleDistribution* d;
    float expected;
  } cases[] = {{"sphere: maximum radius", &sphere, 20},
               {"cylinder: largest of radii and height", &cylinder, 7},
               {"box: its largest extent", &box, EBox3(EVec3(0, 0, 0), EVec3(10, 30, 4)).GetMaxExtent()},
               {"other types", &none, 0},
               {"default sphere", new EVolumeDistribution(), 0},
               {"mesh without entity", new EMeshDistribution(), 0}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.expected, c.d->GetMaxExtent()) << c.name;
  // These indices must follow the table: only the last two rows were allocated with new, and the
  // others point at locals. A row inserted before them would make this delete the wrong objects.
  delete cases[4].d;
  delete cases[5].d;
  EXPECT_EQ(kPD_SPHERE, EVolumeDistribution().GetDistType());
  EXPECT_EQ(kPDV_NORMAL, EVolumeDistribution().GetVelocityType());
}

TEST_F(Distributions, VolumeDebugShapesAreQueuedOnlyForTheirKind) {
  EDebugLineManager lines;
  EDebugLineManager* pOld = gDebugLine;
  gDebugLine = &lines;
  EMat4 m;
  m.LoadIdentity();
  auto Queued = [&]() { return lines.GetLineCount(0) + lines.GetLineCount(1); };
  EVolumeDistribution d;
  d.SetSphere(EVec3(0, 0, 0), 0, 20);
  d.RequestRender(m);
  const int oneSphere = Queued();
  EXPECT_GT(oneSphere, 0);
  d.SetSphere(EVec3(0, 0, 0), 5, 20);
  d.RequestRender(m);
  EXPECT_GT(Queued() - oneSphere, oneSphere - 1) << "a second sphere for the inner radius";
  // Lines pile up in the manager across requests, so the count is read again before each shape and
  // only the difference is judged.
  int n = Queued();
  d.SetBox(EVec3(0, 0, 0), EVec3(1, 1, 1));
  d.RequestRender(m);
  EXPECT_EQ(12, Queued() - n) << "the box's edges";
  n = Queued();
  d.SetCylinder(EVec3(0, 0, 0), 5, 20, 10);
  d.RequestRender(m);
  EXPECT_GT(Queued(), n);
  n = Queued();
  d.SetDistType(kPD_TEXT);
  d.RequestRender(m);
  EXPECT_EQ(n, Queued()) << "no shape for other types";
  gDebugLine = nullptr;
  d.RequestRender(m);  // nothing to draw with: nothing happens
  // The manager is a local, so the global must point at the previous one again before the test
  // returns.
  gDebugLine = pOld;
  EXPECT_EQ(1.0f, EParticleDistribution::m_vDebugRenderColor.x);
  EXPECT_EQ(0.5f, EParticleDistribution::m_vDebugRenderColor.y);
}

// ---- Meshes ----

TEST_F(Distributions, MeshDistributionForgetsItsDeletedEntityAndStopsTheEmitter) {
  PCGameApp app;
  gGameApp = &app;
  EDomain root(nullptr, nullptr);
  EMeshEntity* mesh = EMeshEntity::Create(&root, "statue");
  EParticleEmitterEntity* e = EParticleEmitterEntity::Create(&root, "dust");
  ASSERT_TRUE(mesh && e);
  e->InitPosition(EVec3(0, 0, 0));
  e->SetMaxParticles(4);
  EMeshDistribution* d = new EMeshDistribution();
  EXPECT_EQ(kPDV_NORMAL, d->GetVelocityType());
  EXPECT_EQ(kPD_MESH, d->GetDistType());
  d->SetMeshEntity(mesh);
  d->SetVelocityType(kPDV_AXIAL);
  e->SetDistribution(d);
  e->SetActive(true);

  // A mesh without vertices gives the defaults and draws nothing.
  const int before = g_RenderRand.GetCount();
  Draw r = Next(*d);
  ParticleDistributionExpectVec(EVec3(0, 0, 0), r.p.pos, 0, "no vertices");
  ParticleDistributionExpectVec(EVec3(0, 0, 0), r.m.vel, 0, "no vertices");
  ParticleDistributionExpectVec(EVec3(0, 1, 0), r.orient, 0, "no vertices");
  EXPECT_EQ(before, g_RenderRand.GetCount());
  // False means that no reference was dropped; a living entity is left in place and nothing is
  // logged.
  EXPECT_FALSE(d->CleanupReferences()) << "alive";

  // Marks the mesh as deleted without freeing it. Its memory lasts until the delete further down,
  // so the cleanup can still read the name for the warning.
  mesh->InternalDelayedDelete();
  // Called on the emitter and not on the distribution, because the emitter has to learn of the
  // lost mesh in order to switch itself off.
  e->CleanupReferences();
  EXPECT_EQ(1, Count("WARN: Mesh distribution referencing deleted entity 'statue'")) << "on the warning channel";
  EXPECT_EQ(nullptr, d->GetMeshEntity());
  EXPECT_FALSE(e->GetActive()) << "the emitter stops emitting";
  EXPECT_FALSE(d->CleanupReferences()) << "said once";
  r = Next(*d);
  ParticleDistributionExpectVec(EVec3(0, 0, 0), r.p.pos, 0, "later particles start at the origin");
  EXPECT_EQ(0.0f, d->GetMaxExtent());
  // The mesh is freed only after the distribution has let go of it; freeing it earlier would leave
  // the cleanup reading released memory.
  delete mesh;
  e->InternalDelayedDelete();
  delete e;
  gGameApp = nullptr;
}

}  // namespace

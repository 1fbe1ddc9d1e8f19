/*
 * Checks curve segments, the ease-in and ease-out interpolator, and spline paths built from them.
 * A path is filled by setPath or createGravityPath, then evaluated by a parameter from 0 to 1,
 * either from its segments or from a table of samples. Evaluation can carry a key from call to
 * call as a search hint, with 0xFFFFFFFF meaning that none is known yet. Many expectations compare
 * floats exactly, chiefly at end points, where a path must hit its waypoint without rounding. Bad
 * input is expected to be reported through the trace and still leave a defined result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TWMath/Curve.h"
#include "TraceCapture.h"

namespace {

// Compares each component on its own, so eps bounds the error per axis, not the distance.
void CurveExpectNear3(const EVec3& v, const EVec3& e, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, e.x, eps);
  EXPECT_NEAR(v.y, e.y, eps);
  EXPECT_NEAR(v.z, e.z, eps);
}

// ---------------------------------------------------------------------------
// Segments and interpolators

TEST(PositionCurveSegment, CatmullRomEndsAndTangents) {
  // The curve runs between the two middle keys; the outer ones only shape the tangents. T0 is (k2
  // - k0) / 2 = (2, 1, 0) and T1 is (k3 - k1) / 2 = (3, 1, 1).
  const EVec3 k[4] = {{0, 0, 0}, {0, 0, 0}, {4, 2, 0}, {6, 2, 2}};
  EPositionCurveSegment seg;
  seg.InitCatmullRom(k);
  EXPECT_EQ(seg.m_vT0, EVec3(2, 1, 0));  // k0 == k1: half the chord
  EXPECT_EQ(seg.m_vT1, EVec3(3, 1, 1));
  EXPECT_EQ(seg.Evaluate(0), k[1]);
  EXPECT_EQ(seg.Evaluate(1), k[2]);
  EXPECT_EQ(seg.Tangent(0), seg.m_vT0);
  EXPECT_EQ(seg.Tangent(1), seg.m_vT1);
  // The tangent is the derivative of the position.
  for (float t : {0.2f, 0.5f, 0.9f}) {
    // A central difference over 0.002 magnifies rounding in the positions 500 times, hence the
    // wide tolerance below.
    EVec3 d = (seg.Evaluate(t + 0.001f) - seg.Evaluate(t - 0.001f)) * (1.0f / 0.002f);
    CurveExpectNear3(seg.Tangent(t), d, 2e-2f);
  }
}

TEST(PositionCurveSegment, KochanekBartelsParameters) {
  const EVec3 k[4] = {{-1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {3, 1, 0}};
  EPositionCurveSegment cr, kb, tense, biased;
  cr.InitCatmullRom(k);
  // With all three parameters zero the spline reduces to Catmull-Rom.
  kb.InitKochanekBartels(k, 0, 0, 0);
  CurveExpectNear3(kb.m_vT0, cr.m_vT0);
  CurveExpectNear3(kb.m_vT1, cr.m_vT1);
  // Tension scales both chords by (1 - tension) / 2, so -1 gives a factor of 1 in place of 0.5 and
  // doubles the tangents.
  tense.InitKochanekBartels(k, -1, 0, 0);
  CurveExpectNear3(tense.m_vT0, cr.m_vT0 * 2.0f);
  CurveExpectNear3(tense.m_vT1, cr.m_vT1 * 2.0f);
  // Bias 1 takes the incoming chords only.
  biased.InitKochanekBartels(k, 0, 0, 1);
  CurveExpectNear3(biased.m_vT0, (k[1] - k[0]));
  CurveExpectNear3(biased.m_vT1, (k[2] - k[1]));
}

TEST(RotationCurveSegment, PassesThroughItsKeys) {
  // Keys are pitch, yaw and roll in degrees; the segment covers only the middle two.
  const EVec3 keys[4] = {{0, 0, 0}, {10, 20, 5}, {30, 60, -10}, {40, 80, 0}};
  ERotationCurveSegment seg;
  seg.InitRotationSpline(keys);
  CurveExpectNear3(seg.Evaluate(0), keys[1], 1e-3f);
  CurveExpectNear3(seg.Evaluate(1), keys[2], 1e-3f);
}

TEST(RotationCurveSegment, OppositeHemisphereKeysTakeTheShortWay) {
  // Yaw 170 and -170 are 20 degrees apart across 180.
  const EVec3 keys[4] = {{0, 170, 0}, {0, 170, 0}, {0, -170, 0}, {0, -170, 0}};
  ERotationCurveSegment seg;
  seg.InitRotationSpline(keys);
  EVec3 mid = seg.Evaluate(0.5f);
  // Averaging the raw yaws would give 0, facing the opposite way. The absolute value accepts both
  // 180 and -180, which are the same heading.
  EXPECT_GT(std::fabs(mid.y), 179.0f);
  EXPECT_NEAR(mid.x, 0.0f, 1e-3f);
}

TEST(Interpolator, Profiles) {
  EInterpolator linear;
  linear.Init(0, 0);
  for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) EXPECT_FLOAT_EQ(linear.GetPosition(t), t);

  EInterpolator ease;
  // Half the time speeding up and half slowing down gives a peak speed of 1 / (1 - 0.25 - 0.25) =
  // 2. At 0.25 the position is 0.5 * (2 / 0.5) * 0.25 * 0.25 = 0.125, and 0.75 mirrors it.
  ease.Init(0.5f, 0.5f);
  EXPECT_FLOAT_EQ(ease.GetPosition(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(ease.GetPosition(0.25f), 0.125f);
  EXPECT_FLOAT_EQ(ease.GetPosition(0.75f), 0.875f);
  EXPECT_FLOAT_EQ(ease.GetPosition(1.0f), 1.0f);

  // Phase boundaries join without a jump.
  EInterpolator three;
  three.Init(0.2f, 0.3f);
  // The boundaries are 0.2 and 1 - 0.3 = 0.7. Peak speed is about 1.33, so the 0.0002 between the
  // two times moves the position by less than 0.0003; a larger gap would be a jump.
  for (float b : {0.2f, 0.7f}) EXPECT_NEAR(three.GetPosition(b - 1e-4f), three.GetPosition(b + 1e-4f), 1e-3f);
  float prev = 0.0f;
  for (int i = 0; i <= 100; i++) {
    float p = three.GetPosition(i / 100.0f);
    EXPECT_GE(p, prev);
    prev = p;
  }
}

TEST(Interpolator, BadInputIsReportedAndComputed) {
  TraceCapture capture;
  EInterpolator never;
  // Without Init the phase times fail the assertion, and the position comes out as 0.
  EXPECT_EQ(never.GetPosition(0.5f), 0.0f);
  EXPECT_TRUE(capture.Contains("m_fAccelTime >= 0.0f && m_fDecelTime >= 0.0f"));

  // Clearing between cases keeps an earlier report from satisfying a later Contains.
  capture.Clear();
  EInterpolator over;
  over.Init(0.6f, 0.6f);
  EXPECT_TRUE(capture.Contains("fAccelTime + fDecelTime <= 1.0f"));
  // Peak speed 1 / 0.4 = 2.5: overlapping phases, still pinned to [0, 1].
  EXPECT_FLOAT_EQ(over.GetPosition(0.2f), 2.5f * 0.2f / 0.6f * 0.2f * 0.5f);

  capture.Clear();
  float p = over.GetPosition(1.5f);
  EXPECT_GE(p, 0.0f);
  EXPECT_LE(p, 1.0f);
  EXPECT_TRUE(capture.Contains("fTime >= 0.0f && fTime <= 1.0f"));
}

// ---------------------------------------------------------------------------
// Spline paths

const EVec3 kWaypoints[4] = {{0, 0, 0}, {10, 0, 0}, {10, 0, -10}, {0, 5, -10}};

// A Catmull-Rom segment needs a neighbour on each side. Open paths repeat their end waypoint for
// the one that is absent, while closed paths wrap around and gain one more segment.
TEST(SplinePath, OpenAndClosedWindows) {
  ESplinePath open;
  open.setPath(false, 3, kWaypoints, nullptr, false);
  ASSERT_EQ(open.getSegmentCount(), 2u);
  const EPositionCurveSegment& s0 = open.GetControlPoint(0)->m_Segment;
  const EPositionCurveSegment& s1 = open.GetControlPoint(1)->m_Segment;
  // Windows (W0, W0, W1, W2) and (W0, W1, W2, W2).
  EXPECT_EQ(s0.m_vT0, (kWaypoints[1] - kWaypoints[0]) * 0.5f);
  EXPECT_EQ(s0.m_vT1, ((kWaypoints[2] - kWaypoints[1]) + (kWaypoints[1] - kWaypoints[0])) * 0.5f);
  EXPECT_EQ(s1.m_vT1, (kWaypoints[2] - kWaypoints[1]) * 0.5f);
  // The size of a control point is written out as 88 bytes, so a change in what GetMemUsage counts
  // shows up here.
  EXPECT_EQ(open.GetMemUsage(), 2 * 88);
  EXPECT_FALSE(open.IsExplicit());

  ESplinePath closed;
  closed.setPath(true, 3, kWaypoints, nullptr, false);
  ASSERT_EQ(closed.getSegmentCount(), 3u);
  const EPositionCurveSegment& last = closed.GetControlPoint(2)->m_Segment;
  // The last segment runs from W2 back to W0 with the window (W1, W2, W0, W1).
  EXPECT_EQ(last.m_vP0, kWaypoints[2]);
  EXPECT_EQ(last.m_vP1, kWaypoints[0]);
  EXPECT_EQ(last.m_vT0, ((kWaypoints[0] - kWaypoints[2]) + (kWaypoints[2] - kWaypoints[1])) * 0.5f);
  EXPECT_EQ(last.m_vT1, ((kWaypoints[1] - kWaypoints[0]) + (kWaypoints[0] - kWaypoints[2])) * 0.5f);

  ESplinePath single;
  single.setPath(false, 1, kWaypoints, nullptr, false);
  // One waypoint has nothing to connect to, so the path stays without segments.
  EXPECT_EQ(single.getSegmentCount(), 0u);
}

TEST(SplinePath, TwoWaypointsTakeTheFirstUpVector) {
  const EVec3 ups[2] = {{0, 0, 2}, {1, 0, 0}};
  ESplinePath path;
  path.setPath(false, 2, kWaypoints, ups, false);
  ASSERT_EQ(path.getSegmentCount(), 1u);
  // The up vector is scaled from length 2 to 1, and the second waypoint's vector does not blend
  // in.
  EXPECT_EQ(path.GetControlPoint(0)->m_vUp, EVec3(0, 0, 1));
}

TEST(SplinePath, ChordLengthParametersWithoutSamples) {
  ESplinePath path;
  path.setPath(false, 4, kWaypoints, nullptr, false);
  // The chords measure 10, 10 and 11.18, in total 31.18, so the first two segments end at about
  // 0.321 and 0.641.
  float total = 10 + 10 + std::sqrt(125.0f);
  EXPECT_NEAR(path.GetControlPoint(0)->m_fParametricEnd, 10 / total, 1e-6f);
  EXPECT_NEAR(path.GetControlPoint(2)->m_fParametricEnd, 1.0f, 1e-6f);
  EXPECT_EQ(path.ImplicitEvaluation(0), kWaypoints[0]);
  CurveExpectNear3(path.ImplicitEvaluation(10 / total), kWaypoints[1], 1e-4f);
  // Explicit evaluation must also work on a path that has no samples.
  CurveExpectNear3(path.ExplicitEvaluation(20 / total), kWaypoints[2], 1e-4f);
  CurveExpectNear3(path.ImplicitEvaluation(1.0f), kWaypoints[3], 1e-5f);

  EXPECT_EQ(path.getWayPointParametricValue(0), 0.0f);
  EXPECT_NEAR(path.getWayPointParametricValue(1), 10 / total, 1e-6f);
  EXPECT_EQ(path.getWayPointParametricValue(3), 0.0f);  // the final waypoint
  // Without samples a key index is returned as it is, and the nearest-point query below gives a
  // fixed 0.5.
  EXPECT_EQ(path.getWaypoint(7), 7u);
  EXPECT_EQ(path.getNearestPoint(EVec3()), 0.5f);

  unsigned key = 0xFFFFFFFF;
  EVec3 pos, fwd, up;
  // 0.5 lies between 0.321 and 0.641, so segment 1 is both returned and stored in the key.
  EXPECT_EQ(path.ImplicitEvaluationIncludingUpVector(&key, 0.5f, 1, &pos, &fwd, &up), 1u);
  EXPECT_EQ(key, 1u);
  EXPECT_NEAR(fwd.Length(), 1.0f, 1e-5f);
  // A null array of up vectors leaves +Y as the default.
  EXPECT_EQ(up, EVec3(0, 1, 0));
}

TEST(SplinePath, UniformSamples) {
  ESplinePath path;
  path.setPath(false, 4, kWaypoints, nullptr, true);
  ASSERT_TRUE(path.IsExplicit());
  // Each of the three segments has 32 samples, and one more closes the path, making index 96 the
  // last.
  ASSERT_EQ(path.getKeyCount(), 3u * 32 + 1);
  EXPECT_EQ(path.GetMemUsage(), 3 * 88 + 97 * 32);
  // The straight chords alone add up to 31.18, so 25 is only a loose floor.
  EXPECT_GT(path.getLength(), 25.0f);
  EXPECT_EQ(path.GetKey(0)->m_fParameter, 0.0f);
  EXPECT_EQ(path.GetKey(96)->m_fParameter, 1.0f);
  EXPECT_EQ(path.GetKey(96)->m_dwWaypoint, 2u);
  for (unsigned i = 1; i < path.getKeyCount(); i++)
    EXPECT_GE(path.GetKey(i)->m_fParameter, path.GetKey(i - 1)->m_fParameter);
  EXPECT_EQ(path.GetControlPoint(2)->m_fParametricEnd, 1.0f);

  // t = 1 from an unknown key ends exactly on the last sample.
  EXPECT_EQ(path.ExplicitEvaluation(1.0f), path.GetKey(96)->m_vPosition);
  EXPECT_EQ(path.ExplicitEvaluation(0.0f), kWaypoints[0]);

  // A remembered key gives the same answers as a fresh binary search.
  unsigned key = 0xFFFFFFFF;
  // key carries over from one step to the next while fresh starts unknown each time, so a stale
  // hint that changed the answer would show as a difference. The loop includes both ends, 0 and 1.
  for (int i = 0; i <= 50; i++) {
    float t = i / 50.0f;
    unsigned fresh = 0xFFFFFFFF;
    EVec3 p1, f1, u1, p2, f2, u2;
    unsigned w1 = path.ExplicitEvaluationIncludingUpVector(&key, t, 1, &p1, &f1, &u1);
    unsigned w2 = path.ExplicitEvaluationIncludingUpVector(&fresh, t, 1, &p2, &f2, &u2);
    EXPECT_EQ(w1, w2) << t;
    CurveExpectNear3(p1, p2, 1e-5f);
    EXPECT_NEAR(f1.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(u1.Length(), 1.0f, 1e-4f);
    // The hint may only speed up the search: starting at 0 or at the remembered key must find the
    // same sample.
    EXPECT_EQ(path.getKey(0, t), path.getKey(key, t));
  }
  // The query point sits 0.1 above the waypoint, so the sample on the waypoint itself is nearest.
  EXPECT_EQ(path.getNearestPoint(kWaypoints[2] + EVec3(0, 0.1f, 0)), path.getWayPointParametricValue(2));
  EXPECT_EQ(path.getWayPointParametricValue(9), 1.0f);  // no sample carries it
  // With samples present, an index past the table answers 0, unlike the unsampled path, which
  // returns the index.
  EXPECT_EQ(path.getWaypoint(1000), 0u);
}

TEST(SplinePath, ExplicitParameterValues) {
  ESplinePath path;
  path.setPath(false, 4, kWaypoints, nullptr, false);

  TraceCapture capture;
  // One value is needed per waypoint, so this path of four waypoints refuses both two and five.
  float few[2] = {0, 1};
  EXPECT_FALSE(path.SetExplicitParametricValues(few, 2));
  EXPECT_TRUE(capture.Contains("Not enough values"));
  float many[5] = {0, 0.1f, 0.2f, 0.3f, 1};
  EXPECT_FALSE(path.SetExplicitParametricValues(many, 5));
  EXPECT_TRUE(capture.Contains("Too many values"));

  capture.Clear();
  // An equal neighbour is refused too: values must strictly increase, or a segment would have no
  // parameter range.
  float bogus[4] = {0, 0.5f, 0.5f, 1};
  EXPECT_FALSE(path.SetExplicitParametricValues(bogus, 4));
  EXPECT_TRUE(capture.Contains("Bogus value in  0.500000 at waypoint 2 (less than its predecessor)"));
  float total = 10 + 10 + std::sqrt(125.0f);
  // A refused set leaves the chord-length values in force, not a half-applied mixture.
  EXPECT_NEAR(path.GetControlPoint(0)->m_fParametricEnd, 10 / total, 1e-6f);  // reset

  capture.Clear();
  float outside[4] = {0, 1.5f, 1.6f, 1};
  EXPECT_FALSE(path.SetExplicitParametricValues(outside, 4));
  EXPECT_TRUE(capture.Contains("out of range [0,1]"));

  // The first value is the start of the path; the remaining three become the ends of the three
  // segments.
  float values[4] = {0, 0.2f, 0.3f, 1};
  EXPECT_TRUE(path.SetExplicitParametricValues(values, 4));
  EXPECT_FLOAT_EQ(path.GetControlPoint(0)->m_fParametricEnd, 0.2f);
  EXPECT_FLOAT_EQ(path.GetControlPoint(1)->m_fParametricEnd, 0.3f);
  EXPECT_EQ(path.GetControlPoint(2)->m_fParametricEnd, 1.0f);
  CurveExpectNear3(path.ImplicitEvaluation(0.2f), kWaypoints[1], 1e-4f);

  // With samples the values spread over each segment's samples.
  ESplinePath sampled;
  sampled.setPath(false, 4, kWaypoints, nullptr, true);
  EXPECT_TRUE(sampled.SetExplicitParametricValues(values, 4));
  EXPECT_EQ(sampled.GetKey(0)->m_fParameter, 0.0f);
  EXPECT_EQ(sampled.GetKey(96)->m_fParameter, 1.0f);
  for (unsigned i = 1; i < sampled.getKeyCount(); i++)
    EXPECT_GE(sampled.GetKey(i)->m_fParameter, sampled.GetKey(i - 1)->m_fParameter) << i;
  // Sample 31 is the last one before waypoint 1, which sits at sample 32. An even spread puts it
  // at 0.2 * 31 / 32 = 0.194, inside both bounds.
  EXPECT_LE(sampled.GetKey(31)->m_fParameter, 0.2f);
  EXPECT_GT(sampled.GetKey(31)->m_fParameter, 0.19f);
  EXPECT_NEAR(sampled.getWayPointParametricValue(2), 0.3f, 0.01f);
}

TEST(SplinePath, GravityArc) {
  ESplinePath path;
  const EVec3 from(0, 0, 0), to(10, 0, 0), up(0, 1, 0);
  // The arguments after the end points are the flight time and the signed gravity along up, so a
  // negative value pulls downward.
  ASSERT_TRUE(path.createGravityPath(64, from, to, 2.0f, -9.8f, up));
  ASSERT_EQ(path.getKeyCount(), 64u);
  EXPECT_EQ(path.getSegmentCount(), 2u);
  // Both ends must equal the inputs exactly, although the arc between them is computed.
  EXPECT_EQ(path.GetKey(0)->m_vPosition, from);
  EXPECT_EQ(path.GetKey(63)->m_vPosition, to);
  // Symmetric throw: the apex is half way, at g T^2 / 8 above the ends.
  float top = 0.0f;
  for (unsigned i = 0; i < 64; i++) top = std::max(top, path.GetKey(i)->m_vPosition.y);
  // 64 samples leave none exactly at half time. The nearest are about 0.016 s away and 0.0012
  // below the apex of 4.9, well within the tolerance.
  EXPECT_NEAR(top, 9.8f * 4 / 8, 0.01f);
  // The samples are split between two segments, the first half tagged 0 and the second half 1.
  EXPECT_EQ(path.GetKey(10)->m_dwWaypoint, 0u);
  EXPECT_EQ(path.GetKey(40)->m_dwWaypoint, 1u);
  EVec3 mid = path.ExplicitEvaluation(0.5f);
  EXPECT_NEAR(mid.x, 5.0f, 0.01f);
  EXPECT_NEAR(mid.y, 4.9f, 0.01f);

  ESplinePath two;
  // Two is the smallest count accepted: the table then holds only the end points, and the second
  // one carries waypoint 1.
  ASSERT_TRUE(two.createGravityPath(2, from, to, 1.0f, -9.8f, up));
  EXPECT_EQ(two.GetKey(0)->m_vPosition, from);
  EXPECT_EQ(two.GetKey(0)->m_fParameter, 0.0f);
  EXPECT_EQ(two.GetKey(1)->m_vPosition, to);
  EXPECT_EQ(two.GetKey(1)->m_dwWaypoint, 1u);
  EXPECT_EQ(two.ExplicitEvaluation(1.0f), to);
}

TEST(SplinePath, GravityArcRefusesFewerThanTwoSamples) {
  for (int count : {1, 0, -5}) {
    TraceCapture capture;
    ESplinePath path;
    path.setPath(false, 3, kWaypoints, nullptr, true);
    EXPECT_FALSE(path.createGravityPath(count, EVec3(), EVec3(1, 0, 0), 1, -9.8f, EVec3(0, 1, 0)));
    EXPECT_TRUE(capture.Contains("iCount >= 2"));
    // 2 * 32 + 1 samples from setPath, showing that the count is checked before the old table is
    // dropped.
    EXPECT_EQ(path.getKeyCount(), 65u);  // untouched
  }
}

TEST(SplinePath, GravityArcOnAPathWithOneSegmentUsesTheSamples) {
  ESplinePath path;
  path.setPath(false, 2, kWaypoints, nullptr, false);
  // The arc replaces the two waypoints' data, and its sample tags reach 1 where the earlier path
  // had only segment 0.
  ASSERT_TRUE(path.createGravityPath(8, EVec3(), EVec3(4, 0, 0), 1, -9.8f, EVec3(0, 1, 0)));
  unsigned key = 0xFFFFFFFF;
  EVec3 pos, fwd, up;
  // The outputs are overwritten on each pass, so only t = 1 is checked; the earlier calls exercise
  // the carried key.
  for (float t : {0.0f, 0.3f, 0.6f, 1.0f}) path.ExplicitEvaluationIncludingUpVector(&key, t, 1, &pos, &fwd, &up);
  EXPECT_EQ(pos, EVec3(4, 0, 0));
  EXPECT_EQ(up, EVec3(0, 1, 0));
}

TEST(SplinePath, SingleSampleTableEvaluatesToThatSample) {
  ESplinePath path;
  path.setPath(false, 3, kWaypoints, nullptr, false);
  // Zero samples per segment still leave the closing one, at the last waypoint. Interpolation has
  // no second sample to use, so any parameter must answer with this one.
  path.createUniformPath(0);
  ASSERT_EQ(path.getKeyCount(), 1u);
  EXPECT_EQ(path.GetKey(0)->m_vPosition, kWaypoints[2]);
  EXPECT_EQ(path.ExplicitEvaluation(0.5f), kWaypoints[2]);
  EXPECT_EQ(path.getKey(0, 0.5f), 0u);
}

TEST(SplinePath, AdaptivePathOnlyTraces) {
  TraceCapture capture;
  ESplinePath path;
  path.createAdaptivePath(10, 0.1f);
  // Asserted, not expected, because the lines below index the list and would run past its end.
  ASSERT_EQ(capture.lines().size(), 4u);
  EXPECT_EQ(capture.lines()[0], "3 = (0.000,0.250)");
  EXPECT_EQ(capture.lines()[1], "3 = (0.250,0.500)");
  EXPECT_EQ(capture.lines()[2], "3 = (0.500,0.750)");
  EXPECT_EQ(capture.lines()[3], "3 = (0.750,1.000)");
  EXPECT_EQ(path.getKeyCount(), 0u);
}

TEST(SplinePath, EmptyPathAnswersWithoutData) {
  ESplinePath path;
  unsigned key = 0xFFFFFFFF;
  // Recognizable values show that a failed evaluation leaves the output untouched and signals
  // through its return value of 0xFFFFFFFF.
  EVec3 pos(1, 2, 3), fwd, up;
  EXPECT_EQ(path.ImplicitEvaluationIncludingUpVector(&key, 0.5f, 1, &pos, &fwd, &up), 0xFFFFFFFFu);
  EXPECT_EQ(pos, EVec3(1, 2, 3));
  EXPECT_EQ(path.ExplicitEvaluation(0.5f), EVec3());
  EXPECT_EQ(path.ImplicitEvaluation(0.5f), EVec3());
  EXPECT_EQ(path.getKey(0, 0.5f), 0u);
  EXPECT_EQ(path.getHandle(), 0xFFFFFFFFu);
  EXPECT_EQ(path.GetMemUsage(), 0);
}

TEST(SplinePath, NearestPointPrefersTheLowerIndexOnATie) {
  ESplinePath ends;
  // The two samples lie at x = -1 and x = 1, equally far from the origin. Replacing the best match
  // only when strictly nearer keeps the first, at parameter 0; moving to x = 0.1 favours the
  // second.
  ASSERT_TRUE(ends.createGravityPath(2, EVec3(-1, 0, 0), EVec3(1, 0, 0), 1, -1, EVec3(0, 1, 0)));
  EXPECT_EQ(ends.getNearestPoint(EVec3(0, 0, 0)), 0.0f);
  EXPECT_EQ(ends.getNearestPoint(EVec3(0.1f, 0, 0)), 1.0f);
}

}  // namespace

// Line collision shapes: times, segment lookups with hints, spline tangents,
// distances along the line, directions and the capsule tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TWMath/Intersect.h"
#include "TWMath/Primitives.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Entity.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Physics.h"

namespace {

// The three overrides have empty bodies, so this entity brings no rendering, affectors or
// collision shape of its own. The test that needs an owner gives it physics and a line by hand.
class LinePlainEntity : public EEntity {
public:
  explicit LinePlainEntity(const char* szName) : EEntity(nullptr, szName) {}
  void RequestRender() override {}
  void RunAffectors() override {}
  void SetupDefaultCollision() override {}
};

// A line of the points, no normals, owned by pOwner.
ELineCollision* MakeLine(EEntity* pOwner, std::vector<EVec3> aPoint, int iStyle, std::vector<float> aTime = {},
                         std::vector<EVec3> aNormal = {}) {
  // The arrays are taken by value because Init swaps its contents with the ones passed in; a
  // shared constant such as kBent would otherwise not survive the call. An empty aTime becomes a
  // null pointer, which leaves the times to the style. Callers that pass no owner delete the line
  // themselves.
  ELineCollision* p = new ELineCollision(pOwner);
  EXPECT_TRUE(p->Init(aPoint, aNormal, iStyle, aTime.empty() ? nullptr : &aTime, false));
  return p;
}

// Compares component by component with an absolute tolerance, so eps has to suit the size of the
// coordinates. An eps of 0 demands equal values.
void LineCollisionExpectVec(const EVec3& want, const EVec3& got, float eps, const char* what) {
  EXPECT_NEAR(want.x, got.x, eps) << what;
  EXPECT_NEAR(want.y, got.y, eps) << what;
  EXPECT_NEAR(want.z, got.z, eps) << what;
}

// Segment lengths 5 and 12.
const std::vector<EVec3> kBent = {EVec3(0, 0, 0), EVec3(3, 4, 0), EVec3(3, 4, 12)};

}  // namespace

TEST(LineCollision, ConstructionAndInit) {
  ELineCollision line(nullptr);
  EXPECT_EQ(0.0f, line.GetRadius());
  EXPECT_EQ(ELineCollision::kTIME_None, line.GetTimeStyle());
  EXPECT_EQ(EVec3(0, 0, 0), line.GetBounds().vMin);
  EXPECT_EQ(EVec3(0, 0, 0), line.GetBounds().vMax);
  EXPECT_EQ(1.0f, line.GetColor().x);
  EXPECT_FLOAT_EQ(0.7f, line.GetColor().w);
  // A line never given points has no length to report.
  float fBefore = -1.0f, fAfter = -1.0f;
  // The outputs start at -1, so the zeros checked below can only come from the call having written
  // them.
  line.GetDistances(0.5f, fBefore, fAfter);
  EXPECT_EQ(0.0f, fBefore);
  EXPECT_EQ(0.0f, fAfter);

  // Refused shapes change nothing.
  std::vector<EVec3> one = {EVec3(1, 2, 3)}, none;
  // A single point makes no segment, so Init refuses it.
  EXPECT_FALSE(line.Init(one, none, 2, nullptr, false));
  std::vector<EVec3> two = {EVec3(0, 0, 0), EVec3(1, 0, 0)}, badNormals = {EVec3(0, 1, 0)};
  // One normal for two points is refused: normals come either as an empty array or one for each
  // point. The refusal also leaves the caller's points in place, and the successful Init below
  // uses them again.
  EXPECT_FALSE(line.Init(two, badNormals, 2, nullptr, false));
  EXPECT_EQ(0, line.NumPoints());

  // Init swaps the arrays: the caller gets the previous (empty) ones back.
  std::vector<EVec3> normals = {EVec3(0, 1, 0), EVec3(0, 1, 0)};
  ASSERT_TRUE(line.Init(two, normals, 7, nullptr, true));
  EXPECT_TRUE(two.empty());
  EXPECT_TRUE(normals.empty());
  EXPECT_EQ(2, line.NumPoints());
  EXPECT_EQ(ELineCollision::kTIME_PointIndex, line.GetTimeStyle()) << "unknown styles become point indices";
  EXPECT_TRUE(line.IsLooping());

  // Given times with the wrong count fall back to point indices.
  std::vector<float> times = {0.0f};
  // One time for two points cannot be used, so the line gets 0 and 1 rather than a half-filled
  // array. The next call has a time for both points and keeps 0 and 4 as they are.
  line.SetTimes(ELineCollision::kTIME_Given, &times);
  EXPECT_EQ(ELineCollision::kTIME_PointIndex, line.GetTimeStyle());
  EXPECT_EQ(std::vector<float>({0.0f, 1.0f}), line.GetTimes());
  std::vector<float> good = {0.0f, 4.0f};
  line.SetTimes(ELineCollision::kTIME_Given, &good);
  EXPECT_EQ(std::vector<float>({0.0f, 4.0f}), line.GetTimes());
  // No array is needed for this style, because the times come from the points: they lie one unit
  // apart, which gives 0 and 1 and replaces the given 0 and 4.
  line.SetTimes(ELineCollision::kTIME_ArcLength, nullptr);
  EXPECT_EQ(std::vector<float>({0.0f, 1.0f}), line.GetTimes());
}

TEST(LineCollision, ParametricToSegment) {
  ELineCollision* index = MakeLine(nullptr, {EVec3(0, 0, 0), EVec3(1, 0, 0), EVec3(2, 0, 0), EVec3(3, 0, 0)}, 2);
  // Style 1 takes the times as given, style 2 numbers the points and style 3 uses the distance
  // from the first point. The uneven times 0, 2, 3 show that the fraction is measured inside a
  // segment's own span.
  ELineCollision* given = MakeLine(nullptr, {EVec3(0, 0, 0), EVec3(1, 0, 0), EVec3(2, 0, 0)}, 1, {0.0f, 2.0f, 3.0f});
  struct Case {
    ELineCollision* line;
    float t;
    unsigned seg;
    float frac;
  } cases[] = {
      {index, 3.0f, 2, 1.0f}, {index, 1.5f, 1, 0.5f},  {index, -1.0f, 0, 0.0f}, {index, 0.0f, 0, 0.0f},
      {index, 9.0f, 2, 1.0f}, {given, 2.0f, 1, 0.0f},  {given, 3.0f, 1, 1.0f},  {given, 1.0f, 0, 0.5f},
      {given, 2.5f, 1, 0.5f}, {given, 50.0f, 1, 1.0f}, {given, -2.0f, 0, 0.0f},
  };
  // A time shared by two segments belongs to the later one: given 2.0 is segment 1 at 0, not
  // segment 0 at 1. The last time has no later segment, so 3.0 is segment 1 at 1. Times outside
  // the range are clamped to the ends. In between, given 2.5 is (2.5 - 2) / (3 - 2) = 0.5 of
  // segment 1.
  for (const Case& c : cases) {
    float frac = -1.0f;
    EXPECT_EQ(c.seg, c.line->ParametricToSegment(c.t, &frac)) << c.t;
    EXPECT_FLOAT_EQ(c.frac, frac) << c.t;
  }
  delete index;
  delete given;
}

TEST(LineCollision, SearchHints) {
  ELineCollision* line = MakeLine(nullptr, {EVec3(0, 0, 0), EVec3(1, 0, 0), EVec3(3, 0, 0), EVec3(6, 0, 0)}, 3);
  // Distance times 0, 1, 3, 6.
  struct Case {
    unsigned hintIn;
    float t;
    unsigned seg;
    float frac;
    unsigned hintOut;
  } cases[] = {
      {2, 0.5f, 0, 0.5f, 0},   // back from the hint: the hint follows
      {0, 4.5f, 2, 0.5f, 0},   // forward: the hint stays
      {1, 2.0f, 1, 0.5f, 1},   // inside the hint's segment
      {1, 60.0f, 2, 1.0f, 2},  // past the end: last segment, hint moved there
      {2, 1.0f, 1, 0.0f, 1},   // exactly on a point behind the hint
  };
  for (const Case& c : cases) {
    unsigned hint = c.hintIn;
    float frac = -1.0f;
    // The hint is read and written through the same pointer, so each case starts from its own
    // copy. For t = 4.5 the segment runs from 3 to 6, hence the fraction (4.5 - 3) / 3 = 0.5,
    // while the hint of 0 is left where it was.
    EXPECT_EQ(c.seg, line->ParametricToSegment(c.t, &frac, &hint)) << c.t;
    EXPECT_FLOAT_EQ(c.frac, frac) << c.t;
    EXPECT_EQ(c.hintOut, hint) << c.t;
  }
  // A walk with a hint finds what the plain search finds.
  unsigned hint = 0;
  for (float t = 0.0f; t <= 6.0f; t += 0.37f) {
    float a, b;
    // The hint returned by one lookup goes into the next, as a caller moving along the line would
    // do it. Wherever it stands, it may change the search but not the answer.
    const unsigned sa = line->ParametricToSegment(t, &a, &hint);
    const unsigned sb = line->ParametricToSegment(t, &b);
    EXPECT_EQ(sb, sa) << t;
    EXPECT_FLOAT_EQ(b, a) << t;
  }
  delete line;
}

TEST(LineCollision, GetTOfHitsAndSegments) {
  // The segments last 2 and 8 time units. Half of segment 1 is therefore 2 + 0.5 * 8 = 6, and the
  // hit at a quarter of it gives 2 + 0.25 * 8 = 4.
  ELineCollision* line = MakeLine(nullptr, {EVec3(0, 0, 0), EVec3(1, 0, 0), EVec3(3, 0, 0)}, 1, {0.0f, 2.0f, 10.0f});
  EXPECT_FLOAT_EQ(1.0f, line->GetT(0u, 0.5f));
  EXPECT_FLOAT_EQ(6.0f, line->GetT(1u, 0.5f));
  EHitResult hit;
  hit.pLines = line;
  // GetT of a hit takes the segment from iDstPrimitive and the fraction along it from fDstT, the
  // same pair the other form takes as arguments.
  hit.iDstPrimitive = 1;
  hit.fDstT = 0.25f;
  EXPECT_FLOAT_EQ(4.0f, line->GetT(hit));
  delete line;
}

TEST(LineCollision, TwoPointSplineIsTheStraightSegment) {
  const EVec3 P0(1, 2, 3), P1(7, 2, -5);  // length 10
  struct Case {
    int style;
    std::vector<float> times;
    EVec3 tangent;  // both the outgoing tangent of P0 and the incoming one of P1
    float length;   // parametric length
  } cases[] = {
      {3, {}, P1 - P0, 10.0f},
      {1, {0.0f, 4.0f}, P1 - P0, 4.0f},
      {2, {}, (P1 - P0) * 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    ELineCollision* line = MakeLine(nullptr, {P0, P1}, c.style, c.times);
    LineCollisionExpectVec(c.tangent, line->GetTCBTangent(0, false), 1e-5f, "outgoing");
    LineCollisionExpectVec(c.tangent, line->GetTCBTangent(1, true), 1e-5f, "incoming");
    // The step of 0.125 is exact in binary, so f really reaches 1 and the end point is tested too.
    for (float f = 0.0f; f <= 1.0f; f += 0.125f) {
      const EVec3 p = line->ParametricToPointTCB(f * c.length);
      // On the segment whatever the times.
      EXPECT_LT(TWMath::SqrDistance(p, EFastSeg3(P0, P1, TagPOINTS())), 1e-6f) << c.style << " " << f;
      // With index times the end tangents are half the chord, so the curve keeps to the segment
      // but not to an even speed: a cubic with those tangents is only about 0.203 of the way at f
      // = 0.25. The position is therefore compared for the other two styles alone.
      if (c.style != 2) {
        // At constant speed.
        LineCollisionExpectVec(P0.Lerp(P1, f), p, 1e-4f, "position");
        EVec3 tan, second;
        line->ParametricToInfoTCB(f * c.length, nullptr, &tan, &second);
        // The derivative is per unit of time, not per fraction. The chord (6, 0, -8) crossed in 4
        // units gives (1.5, 0, -2); with distance times it is divided by 10 and becomes a unit
        // vector.
        LineCollisionExpectVec((P1 - P0) / c.length, tan, 1e-4f, "tangent");
        LineCollisionExpectVec(EVec3(0, 0, 0), second, 1e-4f, "second derivative");
      }
    }
    delete line;
  }
}

TEST(LineCollision, TangentsOfInnerAndLoopingPoints) {
  // Index times: the Catmull-Rom tangent (next - previous) / 2.
  ELineCollision* line = MakeLine(nullptr, {EVec3(0, 0, 0), EVec3(2, 0, 0), EVec3(2, 4, 0)}, 2);
  // The neighbours of point 1 are (0, 0, 0) and (2, 4, 0), so half their difference is (1, 2, 0).
  // The computed form with tension, continuity and bias of 0 has to agree with the stored tangent.
  LineCollisionExpectVec(EVec3(1, 2, 0), line->GetTCBTangent(1, true), 1e-6f, "inner");
  LineCollisionExpectVec(EVec3(1, 2, 0), line->CalculateTCBTangent(1, false, 0, 0, 0), 1e-6f, "inner, computed");
  // Tension 1 flattens the tangent, bias 1 leans it on the next point.
  LineCollisionExpectVec(EVec3(0, 0, 0), line->CalculateTCBTangent(1, false, 1, 0, 0), 1e-6f, "tension");
  // Full bias drops the incoming chord (2, 0, 0) altogether and keeps the outgoing one, (2, 4, 0)
  // - (2, 0, 0) = (0, 4, 0).
  LineCollisionExpectVec(EVec3(0, 4, 0), line->CalculateTCBTangent(1, false, 0, 0, 1), 1e-6f, "bias");
  delete line;

  // A closed square with distance times: the first point's neighbours wrap round.
  std::vector<EVec3> pts = {EVec3(0, 0, 0), EVec3(1, 0, 0), EVec3(1, 1, 0), EVec3(0, 1, 0), EVec3(0, 0, 0)};
  std::vector<EVec3> none;
  ELineCollision loop(nullptr);
  ASSERT_TRUE(loop.Init(pts, none, 3, nullptr, true));
  // The last point repeats the first, so the one before point 0 is point 3, not point 4. With
  // points 1 and 3 as neighbours the tangent is ((1, 0, 0) - (0, 1, 0)) / 2. The last point has
  // the same neighbours, so the curve closes without a kink.
  LineCollisionExpectVec(EVec3(0.5f, -0.5f, 0), loop.GetTCBTangent(0, false), 1e-6f, "first point of a loop");
  LineCollisionExpectVec(EVec3(0.5f, -0.5f, 0), loop.GetTCBTangent(4, true), 1e-6f, "last point of a loop");
}

TEST(LineCollision, DistancesAlongTheLine) {
  ELineCollision* index = MakeLine(nullptr, kBent, 2);
  ELineCollision* dist = MakeLine(nullptr, kBent, 3);
  struct ToParam {
    ELineCollision* line;
    float d, t;
  } toParam[] = {{index, 5.0f, 1.0f}, {index, 11.0f, 1.5f}, {index, 100.0f, 2.0f}, {index, -1.0f, 0.0f},
                 {index, 2.5f, 0.5f}, {dist, 11.0f, 11.0f},  {dist, 100.0f, 17.0f},  {dist, -3.0f, 0.0f}};
  // The whole line is 5 + 12 = 17 long. Distance 11 lies 6 into the second segment, which is 1 + 6
  // / 12 = 1.5 in point indices and plain 11 in distance times. Distances before the start or past
  // the end are clamped.
  for (const ToParam& c : toParam) EXPECT_FLOAT_EQ(c.t, c.line->DistanceToParametric(c.d)) << c.d;

  struct Around {
    ELineCollision* line;
    float t, before, after;
  } around[] = {{index, 1.5f, 11.0f, 6.0f}, {index, 0.0f, 0.0f, 17.0f}, {index, 2.0f, 17.0f, 0.0f},
                {dist, 7.0f, 7.0f, 10.0f}};
  for (const Around& c : around) {
    float b = -1, a = -1;
    c.line->GetDistances(c.t, b, a);
    EXPECT_FLOAT_EQ(c.before, b) << c.t;
    EXPECT_FLOAT_EQ(c.after, a) << c.t;
  }

  struct Between {
    float t1, t2, d;
  } between[] = {{0.5f, 1.5f, 8.5f}, {1.5f, 0.5f, -8.5f}, {1.0f, 1.0f, 0.0f},
                 {-1.0f, 5.0f, 17.0f}, {2.0f, 2.0f, 0.0f}, {1.25f, 1.75f, 6.0f}};
  // The result is signed, negative when the second time comes first. Both times are turned into
  // distances and subtracted: 0.5 is at 2.5 and 1.5 at 11, which gives 8.5. Times -1 and 5 are
  // clamped to the ends and give the full 17.
  for (const Between& c : between) EXPECT_FLOAT_EQ(c.d, index->GetDistanceBetween(c.t1, c.t2)) << c.t1 << " " << c.t2;
  delete index;
  delete dist;
}

TEST(LineCollision, DirectionsAndNormals) {
  // Along +X, then along +Z.
  ELineCollision* line = MakeLine(nullptr, {EVec3(0, 0, 0), EVec3(2, 0, 0), EVec3(2, 0, 2)}, 2, {},
                                  {EVec3(0, 1, 0), EVec3(1, 0, 0), EVec3(1, 0, 0)});
  const float h = std::sqrt(0.5f);
  struct Case {
    float t;
    EVec3 forward;
    EVec3 smoothed;
  } cases[] = {
      {0.0f, EVec3(1, 0, 0), EVec3(0, 1, 0)},
      {0.4f, EVec3(1, 0, 0), EVec3(0, 1, 0)},
      {1.0f, EVec3(h, 0, h), EVec3(h, h, 0)},  // half of each neighbour
      {1.5f, EVec3(0, 0, 1), EVec3(1, 0, 0)},
      {2.0f, EVec3(0, 0, 1), EVec3(1, 0, 0)},
  };
  // Inside a segment the forward direction is the segment's own and the smoothed normal is that of
  // its first point, still (0, 1, 0) at t = 0.4. At the joint itself both are the normalised sum
  // of the two neighbours, hence the components of sqrt(0.5).
  for (const Case& c : cases) {
    LineCollisionExpectVec(c.forward, line->GetForward(c.t), 1e-5f, "forward");
    LineCollisionExpectVec(c.smoothed, line->GetSmoothedNormal(c.t), 1e-5f, "smoothed normal");
  }
  LineCollisionExpectVec(EVec3(1, 0, 0), line->GetUnsmoothedNormal(1.2f), 0.0f, "unsmoothed");
  delete line;
}

TEST(LineCollision, OwnerTransformCarriesResultsIntoTheWorld) {
  LinePlainEntity owner("rope");
  owner.SetPhysics(new EPhysics(&owner));
  EMat4 m = MatrixRotateY(90.0f);
  m.SetTranslation(EVec3(100, 0, 0));
  owner.GetPhysics()->SetRelTrans(m, SRT_Position | SRT_Rotation | SRT_Teleport);
  // Read after SetRelTrans, so it holds the rotation and the translation that the expected values
  // below are built from.
  const EMat4& abs = owner.GetPhysics()->GetAbsTrans();

  ELineCollision* line = MakeLine(&owner, {EVec3(0, 0, 0), EVec3(10, 0, 0)}, 2);
  LineCollisionExpectVec(abs.TransformPoint(EVec3(5, 0, 0)), line->ParametricToPoint(0.5f), 1e-4f, "point");
  LineCollisionExpectVec(abs.TransformPoint(EVec3(5, 0, 0)), line->ParametricToPointTCB(0.5f), 1e-4f, "spline point");
  // A direction goes through the 3x3 part alone. With TransformPoint the translation of 100 along
  // X would be added to it.
  LineCollisionExpectVec(abs.Mul3Vec3(EVec3(1, 0, 0)), line->GetForward(0.5f), 1e-5f, "forward");
  // Without normals the up vector is reported as it is.
  EXPECT_EQ(EVec3(0, 1, 0), line->GetUnsmoothedNormal(0.5f));
  EXPECT_EQ(EVec3(0, 1, 0), line->GetSmoothedNormal(0.5f));
  line->SetRadius(1.0f);
  const EBox3 box = line->GetTransformedCollisionBoundingBox();
  // The box is in world space, like the points of ParametricToPoint, so it can be checked against
  // both ends and the middle without a further transform.
  for (float t : {0.0f, 0.5f, 1.0f}) {
    const EVec3 p = line->ParametricToPoint(t);
    EXPECT_LE(TWMath::SqrDistance(p, box), 1e-6f) << t;
  }
  // The line now hangs on the entity it was made for, and the test does not delete it itself as
  // the others do with their ownerless lines.
  owner.SetLineCollision(line);
  EXPECT_EQ(line, owner.GetLineCollision());
}

TEST(LineCollision, FittedBoxHugsTheLine) {
  ELineCollision* line = MakeLine(nullptr, {EVec3(0, 0, 0), EVec3(50, 50, 0), EVec3(100, 100, 0)}, 2, {},
                                  {EVec3(0, 0, 1), EVec3(0, 0, 1), EVec3(0, 0, 1)});
  line->SetRadius(2.0f);
  // Two of the box's extents are the radius, the third the line's half length and the radius.
  std::vector<float> ext = {line->GetBounds().GetExtent().x, line->GetBounds().GetExtent().y,
                            line->GetBounds().GetExtent().z};
  // Which of the frame's axes runs along the line is not part of the contract, so the extents are
  // sorted first. The line is 141.42 long, which makes the largest 70.71 + 2 = 72.71.
  std::sort(ext.begin(), ext.end());
  EXPECT_NEAR(2.0f, ext[0], 1e-3f);
  EXPECT_NEAR(2.0f, ext[1], 1e-3f);
  EXPECT_NEAR(std::sqrt(2.0f) * 50.0f + 2.0f, ext[2], 1e-2f);
  // Frame and inverse agree.
  const EVec3 p(30, 40, 5);
  LineCollisionExpectVec(p, line->GetFrame().TransformPoint(line->GetInvFrame().TransformPoint(p)), 1e-3f, "round trip");
  // A sphere inside the axis-aligned box but far from the line is rejected by the box.
  const int nTests = (int)g_CollideStats.nCapsuleTests;
  EHitResult hit;
  // The point (100, 0, 0) is a corner of the square the line crosses diagonally, 100 / sqrt(2) =
  // 70.7 away from it, while the sphere and the line together reach only 7. The unchanged capsule
  // counter shows that the fitted box alone settled the query.
  EXPECT_EQ(nullptr, line->CheckForIntersection(ESphere(EVec3(100, 0, 0), 5.0f), &hit));
  EXPECT_EQ(nTests, (int)g_CollideStats.nCapsuleTests) << "no segment tested";
  delete line;
}

TEST(LineCollision, SphereAndLineIntersections) {
  // Radius 1 along X from 0 to 10, then to (10, 10, 0).
  ELineCollision* line = MakeLine(nullptr, {EVec3(0, 0, 0), EVec3(10, 0, 0), EVec3(10, 10, 0)}, 2);
  line->SetRadius(1.0f);
  struct Case {
    ESphere sphere;
    bool hit;
    int seg;
    float frac;
  } cases[] = {
      {ESphere(EVec3(5, 3, 0), 2.0f), false, -1, 0},    // exactly r + R away: no touch
      {ESphere(EVec3(5, 2.99f, 0), 2.0f), true, 0, 0.5f},
      {ESphere(EVec3(11, 5, 0), 0.5f), true, 1, 0.5f},
      {ESphere(EVec3(9.8f, 0.5f, 0), 0.5f), true, 1, 0.05f},  // the nearer segment wins
      {ESphere(EVec3(-3, 0, 0), 1.0f), false, -1, 0},
  };
  // Touching needs a distance strictly below the sum of the radii: 3 against 1 + 2 misses, 2.99
  // hits. For the sphere at (9.8, 0.5) segment 0 is 0.5 away and segment 1 only 0.2, so segment 1
  // is reported, at 0.5 / 10 = 0.05 of its length.
  for (const Case& c : cases) {
    EHitResult hit;
    // The record is made to point at itself beforehand, so the null pNext checked below proves
    // that the query resets the link.
    hit.pNext = &hit;
    EHitResult* p = line->CheckForIntersection(c.sphere, &hit);
    EXPECT_EQ(c.hit, p != nullptr) << c.sphere.centre.x << "," << c.sphere.centre.y;
    EXPECT_EQ(c.hit, TestIntersection(c.sphere, *line, false));
    if (!p) {
      EXPECT_FLOAT_EQ(0.7f, line->GetColor().w);
      continue;
    }
    EXPECT_EQ(&hit, p);
    EXPECT_EQ(CCT_CapsuleEdge, p->eType);
    EXPECT_EQ(line, p->pLines);
    EXPECT_EQ(0.0f, p->fTime);
    EXPECT_EQ(c.seg, (int)p->iDstPrimitive);
    EXPECT_NEAR(c.frac, p->fDstT, 1e-5f);
    EXPECT_EQ(nullptr, p->pNext);
    EXPECT_EQ(EVec4(1, 1, 0, 1).z, line->GetColor().z) << "yellow on a hit";
  }

  // Skips: the marked segment is passed over unless skips are ignored.
  line->AddSkip(0);
  line->AddSkip(7);  // outside: ignored
  EXPECT_TRUE(line->IsSkipped(0));
  EXPECT_FALSE(line->IsSkipped(1));
  EXPECT_FALSE(line->IsSkipped(7));
  const ESphere onFirst(EVec3(5, 0.5f, 0), 0.5f);
  // The sphere lies 0.5 from segment 0 and 5 from segment 1, and its reach is 0.5 + 1 = 1.5. With
  // segment 0 skipped there is nothing left to hit; the true in the next call ignores the skips
  // and finds it again.
  EXPECT_EQ(nullptr, line->CheckForIntersection(onFirst, nullptr));
  EXPECT_TRUE(TestIntersection(onFirst, *line, true));
  int seg;
  float frac;
  // Distance measures to the centre line and does not subtract the radius: 5 to segment 1 with the
  // first one skipped, 0.5 to segment 0 when skips are ignored.
  EXPECT_NEAR(5.0f, Distance(EVec3(5, 0.5f, 0), *line, seg, frac, false), 1e-3f);
  EXPECT_EQ(1, seg);
  EXPECT_NEAR(0.5f, Distance(EVec3(5, 0.5f, 0), *line, seg, frac, true), 1e-5f);
  EXPECT_EQ(0, seg);
  line->AddSkip(1);
  // With both segments skipped there is no nearest one, which is reported as segment -1 and
  // fraction -1. A caller has to check for that before it uses seg as an index.
  Distance(EVec3(5, 0.5f, 0), *line, seg, frac, false);
  EXPECT_EQ(-1, seg);
  EXPECT_EQ(-1.0f, frac);
  line->ClearSkips();
  EXPECT_FALSE(line->IsSkipped(0));

  // A line query: the ray along Z through (5, 0.5) passes within the radius.
  EHitResult hit;
  // For a line query fTime is the fraction along the query: it runs from z = -10 to 10 and is
  // nearest at z = 0, so 0.5. The second query passes at y = 2, outside the radius of 1.
  EHitResult* p = line->CheckForIntersection(ELine3(EVec3(5, 0.5f, -10), EVec3(5, 0.5f, 10), TagPOINTS()), &hit);
  ASSERT_NE(nullptr, p);
  EXPECT_NEAR(0.5f, p->fTime, 1e-5f);
  EXPECT_EQ(0, (int)p->iDstPrimitive);
  EXPECT_NEAR(0.5f, p->fDstT, 1e-5f);
  EXPECT_EQ(nullptr, line->CheckForIntersection(ELine3(EVec3(5, 2, -10), EVec3(5, 2, 10), TagPOINTS()), &hit));

  // Without a record the hit lives on the thread's stack until the mark goes.
  EMemStack& stack = *GetThreadLocalStack();
  {
    EMemMark mark(stack);
    EHitResult* q = line->CheckForIntersection(ESphere(EVec3(5, 0, 0), 0.1f), nullptr);
    ASSERT_NE(nullptr, q);
    EXPECT_TRUE(stack.IsValidPointer(q));
    EXPECT_EQ(line, q->pLines);
  }
  delete line;
}

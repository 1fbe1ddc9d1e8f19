// Vector and rotation math on script triples, and the scripts' random
// numbers.
#include <set>

#include "ScriptVMTestUtil.h"
#include "TWMath/Matrix.h"
#include "TWMath/Random.h"

// Checks the scripts' vector, rotation and random natives by calling them from Lua and comparing
// the numbers they return. Results runs one call, parks its return values in Lua globals and reads
// them back one by one, so the number of values is tested along with their contents. Fixed cases
// pin down signs and argument forms, round trips check conversions against each other, and
// repeated draws check the random ranges.
class ScriptVectorTest : public ScriptVMTest {
protected:
  // The results of a call, gathered into a table.
  std::vector<float> Results(const std::string& call) {
    // The vararg table arg carries its count in n, so a call that returns nothing gives n = 0 and
    // an empty vector.
    Run(("function Collect(...) gRes = arg end Collect(" + call + ") gN = gRes.n").c_str());
    std::vector<float> v;
    const int n = (int)Num("gN");
    for (int i = 1; i <= n; ++i) v.push_back(Num("gRes[" + std::to_string(i) + "]"));
    return v;
  }
};

TEST_F(ScriptVectorTest, TriplesThroughTheMathLibrary) {
  const float kOrd = 1e-4f;
  // The length of want is also the expected number of results. NormalizeVector(3, 0, 4) gives the
  // unit vector and then the length 5. A trailing 1 normalises: the cross product (0, 0, 6)
  // becomes (0, 0, 1), and the dot product 6 becomes 1.
  struct Case {
    const char* call;
    std::vector<float> want;
  } const cases[] = {
      {"AlignY(0, 1, 0, 0)", {0}},
      {"AlignY(1, 0, 0, 0)", {90}},
      {"AlignY(0, 0, 0, 1)", {180}},
      {"NormalizeVector(3, 0, 4)", {0.6f, 0, 0.8f, 5}},
      {"NormalizeVector(0, 0, 0)", {0, 0, 0, 0}},
      {"CrossProduct(1, 0, 0, 0, 1, 0)", {0, 0, 1}},
      {"CrossProduct(2, 0, 0, 0, 3, 0)", {0, 0, 6}},
      {"CrossProduct(2, 0, 0, 0, 3, 0, 1)", {0, 0, 1}},
      {"DotProduct(1, 2, 3, 4, 5, 6)", {32}},
      {"DotProduct(3, 0, 0, 2, 0, 0, 1)", {1}},
      {"RotateVector(0, 90, 0, 0, 0, -1)", {-1, 0, 0}},
      {"EulerToVector(0, 90, 0)", {-1, 0, 0}},
      {"VectorToEuler(0, 0, 0)", {0, 0, 0}},
      {"MathRotateY(90, 0, -1)", {-1, 0}},
      {"GetAngleBetween(0, 0, -1, 1, 0, 0)", {-90}},
      {"GetAngleBetween(0, 0, -2, -3, 0, 0)", {90}},
      {"GetAngleBetween(0, 0, -1, 1, 0, 0, 0, -1, 0)", {90}},
      {"GetAxisAngleBetween(0, 0, -1, 1, 0, 0)", {0, 1, 0, -90}},
      {"RotateLike(0, 0, -1, -1, 0, 0, 0, 0, -5)", {-5, 0, 0}},
      {"ApplyOrientation(0, 30, 0, 0, 60, 0)", {0, 90, 0}},
      {"InvertOrientation(0, 30, 0)", {0, -30, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<float> got = Results(c.call);
    // Stops before the loop below could index past the shorter list.
    ASSERT_EQ(c.want.size(), got.size()) << c.call;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(c.want[i], got[i], kOrd) << c.call << " [" << i << "]";
  }

  // Conversions agree with each other: angles to a direction and back, and
  // to an axis-angle and back.
  const std::vector<float> dir = Results("EulerToVector(20, 70, 0)");
  const std::vector<float> back = Results("VectorToEuler(" + std::to_string(dir[0]) + ", " + std::to_string(dir[1]) +
                                          ", " + std::to_string(dir[2]) + ")");
  // Compares directions, not angles, because different Euler triples can give the same direction.
  // The text form keeps six decimals, well within the tolerance.
  const std::vector<float> again = Results("EulerToVector(" + std::to_string(back[0]) + ", " +
                                           std::to_string(back[1]) + ", " + std::to_string(back[2]) + ")");
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(dir[i], again[i], kOrd) << i;
  const std::vector<float> aa = Results("EulerToAxisAngle(10, 20, 30)");
  ASSERT_EQ(4u, aa.size());
  const std::vector<float> e = Results("AxisAngleToEuler(" + std::to_string(aa[0]) + ", " + std::to_string(aa[1]) +
                                       ", " + std::to_string(aa[2]) + ", " + std::to_string(aa[3]) + ")");
  // Euler triples are not unique either, so both are turned into matrices before comparing.
  const EMat4 want = MatrixRotateEuler(EEuler(10, 20, 30));
  const EMat4 got = MatrixRotateEuler(EEuler(e[0], e[1], e[2]));
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(want.m[i], got.m[i], 1e-4f) << i;
}

TEST_F(ScriptVectorTest, RandomReplacesTheLibraryFunctionAndTruncatesItsBounds) {
  std::set<float> ones, fives, reversed, wide;
  for (int i = 0; i < 200; ++i) {
    const float r = Num("random()");
    EXPECT_GE(r, 0.0f);
    EXPECT_LT(r, 1.0f);
    ones.insert(Num("random(1)"));
    fives.insert(Num("random(5, 3)"));
    reversed.insert(Num("random(5, 1)"));
    wide.insert(Num("random(-2.7, 2.9)"));
  }
  EXPECT_EQ(std::set<float>({1}), ones);
  // The sets fit low + trunc(r * (high - low + 1)) with r in [0, 1). For (5, 3) the factor is -1,
  // which truncates to 0 and leaves 5; for (5, 1) it is -3, giving 5, 4 or 3.
  EXPECT_EQ(std::set<float>({5}), fives);
  EXPECT_EQ(std::set<float>({3, 4, 5}), reversed);
  EXPECT_EQ(std::set<float>({-2, -1, 0, 1, 2}), wide);
  EXPECT_EQ(1.0f, Num("random(0)")) << "no check of the interval";
  EXPECT_EQ(0, CountLines("interval is empty")) << AllLines();

  // The scripts' generator: the same seed gives the same numbers.
  g_ScriptRand.Seed(77);
  // With a million possible values, an equal second draw is hardly chance.
  const float a = Num("random(1000000)");
  g_ScriptRand.Seed(77);
  EXPECT_EQ(a, Num("random(1000000)"));
}

TEST_F(ScriptVectorTest, RandomVectorsStayInTheirConeAndBadBoundsAreRefused) {
  for (int i = 0; i < 50; ++i) {
    const std::vector<float> v = Results("RandomVector()");
    ASSERT_EQ(3u, v.size());
    EXPECT_NEAR(1.0f, EVec3(v[0], v[1], v[2]).Length(), 1e-4f);
    // The upper cosine comes first: 1 down to 0.5 is a cone of 60 degrees around +X.
    const std::vector<float> c = Results("RandomVector(1, 0.5)");
    ASSERT_EQ(3u, c.size());
    EXPECT_GE(c[0], 0.5f - 1e-4f) << "the cosine to +X within the bounds";
  }
  // Refused are a lower bound above the upper one, values outside -1 to 1, and NaN.
  const struct {
    const char* call;
    const char* trace;
  } bad[] = {
      {"RandomVector(0, 0.5)", "RandomVector (null): invalid argument 2"},
      {"RandomVector(2)", "RandomVector (null): invalid argument 1"},
      {"RandomVector(1, -1.5)", "RandomVector (null): invalid argument 2"},
      {"RandomVector(0/0)", "RandomVector (null): invalid argument 1"},
  };
  for (const auto& c : bad) {
    // Cleared for each case so that the count of one belongs to this call alone.
    m_Lines.clear();
    EXPECT_TRUE(Results(c.call).empty()) << c.call;
    EXPECT_EQ(1, CountLines(c.trace)) << c.call << "\n" << AllLines();
  }
}

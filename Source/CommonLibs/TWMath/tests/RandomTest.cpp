/*
 * Pins the exact output of the random generator, since a change in its sequence would alter
 * everything drawn from it. Known numbers come first, then a comparison with PlainRand, a simple
 * word-by-word version of the same recurrence. Further cases cover reseeding, value ranges,
 * batches and the independence of generator objects. Many draw counts are chosen around 624, the
 * table size, because that is where the table is renewed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TWMath/Random.h"

namespace {

std::vector<int> Draw(ERand& r, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(r.rand());
  return v;
}

TEST(Rand, KnownSequenceFromSeed1234) {
  // Values worked out by hand from the recurrence (arithmetic right shifts,
  // results modulo 0x7fffffff), across the first re-twist.
  ERand r;
  r.Seed(1234);
  EXPECT_EQ(r.GetStateWord(0), 1234u);
  // Each state word is the previous one times 69069, modulo 2^32: 1234 · 69069 = 85231146.
  EXPECT_EQ(r.GetStateWord(1), 85231146u);
  EXPECT_EQ(r.GetSeed(), 1234u);
  std::vector<int> v = Draw(r, 1300);
  EXPECT_EQ(v[0], 1370397859);
  EXPECT_EQ(v[1], 1113960434);
  EXPECT_EQ(v[2], 1002707591);
  EXPECT_EQ(v[3], 1402874316);
  EXPECT_EQ(v[623], 2138608805);
  EXPECT_EQ(v[624], 366942648);
  EXPECT_EQ(v[1299], 2061410928);
  EXPECT_EQ(r.GetCount(), 1300);

  ERand s;
  s.Seed(10);
  EXPECT_EQ(Draw(s, 3), (std::vector<int>{157680568, 1605523124, 953710190}));
}

TEST(Rand, UnseededAndReseededGeneratorsRepeat) {
  ERand fresh, seeded;
  // An unseeded generator reports seed 1, yet its numbers are those of seed 1234. The 700 draws
  // run past the first table.
  EXPECT_EQ(fresh.GetSeed(), 1u);
  seeded.Seed(1234);
  EXPECT_EQ(Draw(fresh, 700), Draw(seeded, 700));

  ERand r;
  r.Seed(1234);
  std::vector<int> first = Draw(r, 50);
  Draw(r, 333);
  r.Seed(1234);
  EXPECT_EQ(r.GetCount(), 0);
  EXPECT_EQ(Draw(r, 50), first);
}

TEST(Rand, Ranges) {
  ERand r;
  r.Seed(99);
  for (int i = 0; i < 5000; ++i) {
    int n = r.rand();
    EXPECT_GE(n, 0);
    // The output is taken modulo 0x7fffffff, so the largest value is one less than that.
    EXPECT_LE(n, 2147483646);
    float f = r.frand();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
    float g = r.frand(-3.0f, 5.0f);
    EXPECT_GE(g, -3.0f);
    // The upper end is allowed here, unlike for plain frand, because scaling in float can round up
    // to it.
    EXPECT_LE(g, 5.0f);
  }
  EXPECT_EQ(r.frand(2.0f, 2.0f), 2.0f);
}

// The recurrence word by word, as first written, for the generator's twist
// that works four words at a time.
class PlainRand {
public:
  explicit PlainRand(uint32_t seed) {
    m_a[0] = seed;
    for (int i = 1; i < 624; ++i) m_a[i] = m_a[i - 1] * 69069u;
  }
  int Next() {
    if (m_i >= 624) Twist();
    uint32_t y = m_a[m_i++];
    // The shift copies the sign bit, so words with the top bit set give other results than an
    // unsigned shift would.
    y ^= Sar(y, 11);
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= Sar(y, 18);
    return (int)(y % 0x7fffffffu);
  }

private:
  static uint32_t Sar(uint32_t y, int n) { return (uint32_t)((int32_t)y >> n); }
  static uint32_t Mix(uint32_t hi, uint32_t lo, uint32_t far) {
    const uint32_t y = (hi & 0x80000000u) | (lo & 0x7fffffffu);
    return far ^ Sar(y, 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
  }
  void Twist() {
    // The table is updated in place, so order matters. The split is at 227 because 227 + 397 =
    // 624; from there on the far word is one already renewed in this pass, as are words 0 and 396
    // for the last step.
    for (int i = 0; i < 227; ++i) m_a[i] = Mix(m_a[i], m_a[i + 1], m_a[i + 397]);
    for (int i = 227; i < 623; ++i) m_a[i] = Mix(m_a[i], m_a[i + 1], m_a[i - 227]);
    m_a[623] = Mix(m_a[623], m_a[0], m_a[396]);
    m_i = 0;
  }
  uint32_t m_a[624];
  // Starting at the end forces a twist before the first number, so raw seed words are never
  // output.
  int m_i = 624;
};

TEST(Rand, TheTwistIsThePlainRecurrence) {
  for (uint32_t seed : {1u, 1234u, 0x80000001u, 0xFFFFFFFFu}) {
    ERand r;
    r.Seed(seed);
    PlainRand plain(seed);
    // That is 3127 numbers, five whole tables and the start of a sixth.
    for (int i = 0; i < 624 * 5 + 7; ++i) ASSERT_EQ(plain.Next(), r.rand()) << "seed " << seed << " number " << i;
  }
}

// A batch of frand numbers is the numbers drawn one at a time, whatever its
// length and wherever it starts against the twists, from a fresh generator too.
TEST(Rand, ABatchIsTheSameNumbersAsDrawnOneByOne) {
  // The lengths and starts fall on and beside multiples of 4 and the table end.
  const int lengths[] = {0, 1, 3, 4, 5, 623, 624, 625, 1300, 2500};
  const int starts[] = {0, 1, 619, 620, 623, 624};
  std::vector<float> batch;
  for (int n : lengths) {
    for (int start : starts) {
      for (bool bSeeded : {true, false}) {
        ERand a, b;
        if (bSeeded) {
          a.Seed(77);
          b.Seed(77);
        }
        for (int i = 0; i < start; ++i) {
          a.rand();
          b.rand();
        }
        // The extra element lies outside the requested range, so any write past the batch shows.
        batch.assign((size_t)n + 1, -99.0f);
        a.frands(batch.data(), n, -2.5f, 7.0f);
        for (int k = 0; k < n; ++k)
          ASSERT_EQ(b.frand(-2.5f, 7.0f), batch[(size_t)k]) << n << " from " << start << ": " << k;
        EXPECT_EQ(-99.0f, batch[(size_t)n]) << "nothing past the batch";
        EXPECT_EQ(b.GetCount(), a.GetCount());
        // Equal next numbers show that both generators were left at the same position.
        EXPECT_EQ(b.rand(), a.rand());
      }
    }
  }
}

TEST(Rand, InstancesAreSeparate) {
  // The globals are copied and put back so that other tests find their sequences undisturbed.
  ERand savedSim = g_SimRand, savedRender = g_RenderRand;
  g_SimRand.Seed(1234);
  g_RenderRand.Seed(1234);
  Draw(g_RenderRand, 10);  // effects drawing must not disturb the simulation
  ERand ref;
  ref.Seed(1234);
  EXPECT_EQ(Draw(g_SimRand, 20), Draw(ref, 20));
  g_SimRand = savedSim;
  g_RenderRand = savedRender;
}

}  // namespace

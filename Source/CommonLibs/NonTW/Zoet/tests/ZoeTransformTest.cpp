// Dequantisation tables, the integer inverse DCTs and the Fourier and cosine
// transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ZoeTransform.h"

namespace {

// Row 15 starts at 44 times row 0 (44 x 65536 = 2883584), yet its next entry is not 44 times the
// rounded one: 44 x 90901 gives 3999644, while 3999646 is wanted. A table built by scaling the
// integers of row 0 would fail here.
TEST(ZoeDequantTables, TellingRows) {
  const uint32_t intraRow0[8] = {65536, 90901, 85627, 91511, 65536, 61146, 48768, 24862};
  const uint32_t interRow0[8] = {65536, 96582, 90979, 86695, 73728, 57928, 42118, 21472};
  for (int c = 0; c < 8; c++) {
    EXPECT_EQ(ZoeIntraDequant()[0][c], intraRow0[c]) << c;
    EXPECT_EQ(ZoeInterDequant()[0][c], interRow0[c]) << c;
  }
  EXPECT_EQ(ZoeIntraDequant()[15][0], 2883584u);
  EXPECT_EQ(ZoeIntraDequant()[15][1], 3999646u);
  EXPECT_EQ(ZoeIntraDequant()[15][2], 3767584u);
}

// The value each pixel of a DC-only block should hold; the cast to a byte drops the high bits
// instead of saturating. With a factor of 65536, DC 800 gives 25600 after the first shift, and
// (25600 + 127) >> 8 = 100.
uint8_t DcPixel(int v, uint32_t d0) { return (uint8_t)((((int32_t)(v * (int64_t)d0) >> 11) + 127) >> 8); }

TEST(ZoeInverseDct, DcOnlyBlocksWrapInsteadOfClamping) {
  struct Case {
    int q, dc;
  } cases[] = {{0, 0}, {0, 8}, {0, 800}, {0, 2040}, {15, 100}, {7, 300}, {3, -20}};
  for (const Case& c : cases) {
    int16_t coefs[64] = {};
    coefs[0] = (int16_t)c.dc;
    // A pitch of 10 leaves two filler bytes after each row of 8, so a write past the row's end
    // shows up in column 8.
    uint8_t out[8 * 10];
    memset(out, 0xAA, sizeof(out));
    FastIDCT8x8(out, 10, coefs, c.q);
    uint8_t want = DcPixel(c.dc, ZoeIntraDequant()[c.q][0]);
    for (int y = 0; y < 8; y++) {
      for (int x = 0; x < 8; x++) EXPECT_EQ(out[y * 10 + x], want) << c.q << " " << c.dc;
      EXPECT_EQ(out[y * 10 + 8], 0xAA);
    }
  }
  // intra q15, DC 100: (100 x 2883584 >> 11 = 140800, + 127) >> 8 = 550, stored as 38
  int16_t coefs[64] = {};
  coefs[0] = 100;
  uint8_t out[64];
  FastIDCT8x8(out, 8, coefs, 15);
  EXPECT_EQ(out[0], 38);
}

TEST(ZoeInverseDct, MotionAddsToReferenceModulo256) {
  uint8_t ref[64];
  // The pattern itself wraps, and entry 11 is exactly 255, so adding 1 further down must give 0
  // there.
  for (int i = 0; i < 64; i++) ref[i] = (uint8_t)(i * 5 + 200);
  int16_t zero[64] = {};
  uint8_t out[64];
  FastmIDCT8x8WithMotion(out, 8, zero, 4, ref, 8);
  EXPECT_EQ(0, memcmp(out, ref, 64));
  int16_t dc[64] = {};
  dc[0] = 8;  // 8 x 65536 >> 11 = 256, a result byte of 1
  FastmIDCT8x8WithMotion(out, 8, dc, 0, ref, 8);
  for (int i = 0; i < 64; i++) EXPECT_EQ(out[i], (uint8_t)(ref[i] + 1));
}

TEST(ZoeInverseDct, DoubledWritesEachPixelAsATwoByTwoSquare) {
  int16_t coefs[64] = {};
  coefs[0] = 400;
  coefs[1] = -37;
  coefs[9] = 12;
  coefs[63] = 5;
  uint8_t plain[64], doubled[16 * 16];
  FastIDCT8x8(plain, 8, coefs, 2);
  FastIDCT8x8d(doubled, 16, coefs, 2);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) EXPECT_EQ(doubled[y * 16 + x], plain[(y / 2) * 8 + x / 2]);
}

TEST(ZoeInverseDct, ForwardThenInverseRebuildsSmoothBlocks) {
  uint8_t px[64];
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) px[y * 8 + x] = (uint8_t)(60 + 9 * x + 5 * y);
  int32_t f[64];
  FastFDCT8x8(f, px);
  EXPECT_EQ(f[0], 64 * 256 * (60 + (9 * 7 + 5 * 7) / 2));  // the sum of the samples x 256 (mean 109)
  // quantise by the intra q0 factors (DC becomes 8 x the mean), then back
  int16_t c[64];
  // The 2048 brings the forward scale down to that of the inverse: DC 1785856 / 2048 = 872.
  // Rounding to whole coefficients loses a little, hence the tolerance of 2 on the pixels.
  for (int i = 0; i < 64; i++) c[i] = (int16_t)std::lround(f[i] / (ZoeDequantFactor(0, 0, i) * 2048.0));
  EXPECT_EQ(c[0], 8 * 109);
  uint8_t out[64];
  FastIDCT8x8(out, 8, c, 0);
  for (int i = 0; i < 64; i++) EXPECT_NEAR(out[i], px[i], 2) << i;
}

// Double-precision sums the transforms must match.
std::vector<double> RdftReference(const std::vector<float>& a, int dir) {
  int n = (int)a.size();
  std::vector<double> out(n);
  // The forward result is packed into n values: the sums for k = 0 and k = n/2 have no sine part,
  // so they share the first two places, and the other k store cosine and sine sums as pairs.
  if (dir >= 0) {
    for (int k = 0; k <= n / 2; k++) {
      double re = 0, im = 0;
      for (int j = 0; j < n; j++) {
        re += a[j] * cos(2 * M_PI * j * k / n);
        im += a[j] * sin(2 * M_PI * j * k / n);
      }
      if (k == 0) out[0] = re;
      else if (k == n / 2) out[1] = re;
      else {
        out[2 * k] = re;
        out[2 * k + 1] = im;
      }
    }
  } else {
    for (int k = 0; k < n; k++) {
      // The two packed end terms count half and nothing is divided by n, so forward then inverse
      // returns the input times n/2.
      double s = (a[0] + a[1] * cos(M_PI * k)) / 2;
      for (int j = 1; j < n / 2; j++)
        s += a[2 * j] * cos(2 * M_PI * j * k / n) + a[2 * j + 1] * sin(2 * M_PI * j * k / n);
      out[k] = s;
    }
  }
  return out;
}

std::vector<double> DdctReference(const std::vector<float>& a, int dir) {
  int n = (int)a.size();
  std::vector<double> out(n);
  // The half-sample offset sits on the output index for dir >= 0 and on the input index otherwise.
  // Neither sum is normalised, and the j = 0 term has full weight.
  for (int k = 0; k < n; k++) {
    double s = 0;
    for (int j = 0; j < n; j++)
      s += dir >= 0 ? a[j] * cos(M_PI * j * (k + 0.5) / n) : a[j] * cos(M_PI * (j + 0.5) * k / n);
    out[k] = s;
  }
  return out;
}

void TransformExpectClose(const std::vector<float>& got, const std::vector<double>& want, const char* what, int n) {
  double scale = 0, err = 0;
  for (size_t i = 0; i < want.size(); i++) {
    // The tolerance is relative to the largest expected value, so small outputs are not held to
    // their own size.
    scale = std::max(scale, std::fabs(want[i]));
    err = std::max(err, std::fabs(got[i] - want[i]));
  }
  EXPECT_LE(err, 1e-3 * scale) << what << " n=" << n;
}

TEST(ZoeAudioTransforms, MatchTheirSumsForAllSizes) {
  // One pair of work areas per transform, reused from small to large and back.
  std::vector<int> ip(2 + 64, 0), ipd(2 + 64, 0);
  // The work areas fit the largest size, 4096, and start zeroed.
  std::vector<float> w(4096 / 2), wd(5 * 4096 / 4);
  unsigned seed = 7;
  // A fixed seed makes each run use the same samples, from -1 up to just under 1.
  auto rnd = [&]() {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xFFFF) / 32768.0f - 1.0f;
  };
  const int sizes[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 256, 4};
  for (int n : sizes) {
    std::vector<float> a(n);
    for (float& v : a) v = rnd();
    for (int dir : {1, -1}) {
      // Transforms work in place, so each call gets a fresh copy of the same input.
      std::vector<float> r = a;
      zoe_rdft(n, dir, r.data(), ip.data(), w.data());
      TransformExpectClose(r, RdftReference(a, dir), dir >= 0 ? "rdft forward" : "rdft inverse", n);
      std::vector<float> c = a;
      zoe_ddct(n, dir, c.data(), ipd.data(), wd.data());
      TransformExpectClose(c, DdctReference(a, dir), dir >= 0 ? "ddct inverse form" : "ddct forward form", n);
    }
  }
}

// For n = 2 the scale n/2 is 1, so the round trip restores the input: 3 + 5 = 8 and 3 - 5 = -2,
// then (8 - 2) / 2 = 3 and (8 + 2) / 2 = 5.
TEST(ZoeAudioTransforms, TwoPointRealTransform) {
  int ip[4] = {};
  float w[2];
  float a[2] = {3, 5};
  zoe_rdft(2, 1, a, ip, w);
  EXPECT_FLOAT_EQ(a[0], 8);
  EXPECT_FLOAT_EQ(a[1], -2);
  zoe_rdft(2, -1, a, ip, w);
  EXPECT_FLOAT_EQ(a[0], 3);
  EXPECT_FLOAT_EQ(a[1], 5);
}

}  // namespace

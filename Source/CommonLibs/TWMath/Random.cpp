#include "TWMath/Random.h"

#include <cstring>

namespace {

// Arithmetic shift of the word taken as a signed 32-bit value.
inline uint32_t Sar(uint32_t y, int n) { return (uint32_t)((int32_t)y >> n); }

inline uint32_t Mix(uint32_t hi, uint32_t lo, uint32_t far) {
  uint32_t y = (hi & 0x80000000u) | (lo & 0x7fffffffu);
  return far ^ Sar(y, 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
}

// A state word tempered and reduced to the generator's result.
inline int Result(uint32_t y) {
  y ^= Sar(y, 11);
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= Sar(y, 18);
  return (int)(y % 0x7fffffffu);
}

// Four words at once, the same steps on each (a batch of numbers is made
// four at a time).
typedef uint32_t Words __attribute__((vector_size(16)));
typedef int32_t SignedWords __attribute__((vector_size(16)));
typedef float Floats __attribute__((vector_size(16)));

inline Floats FourFloats(const uint32_t* pWords, float low, float high) {
  Words y;
  memcpy(&y, pWords, sizeof(y));
  y ^= (Words)((SignedWords)y >> 11);
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= (Words)((SignedWords)y >> 18);
  // y % 0x7fffffff for a 32-bit y: at most two subtractions.
  const uint32_t kM = 0x7fffffffu;
  y -= (Words)(y >= kM) & kM;
  y -= (Words)(y >= kM) & kM;
  const Floats f = __builtin_convertvector((SignedWords)y, Floats);
  return low + f * 4.656613e-10f * (high - low);
}

// Mix on four words: pWords[k] becomes Mix(pWords[k], pWords[k + 1], pFar[k]).
inline void MixFour(uint32_t* pWords, const uint32_t* pFar) {
  Words hi, lo, far;
  memcpy(&hi, pWords, sizeof(hi));
  memcpy(&lo, pWords + 1, sizeof(lo));
  memcpy(&far, pFar, sizeof(far));
  const Words y = (hi & 0x80000000u) | (lo & 0x7fffffffu);
  const Words r = far ^ (Words)((SignedWords)y >> 1) ^ ((Words)((y & 1u) != 0u) & 0x9908b0dfu);
  memcpy(pWords, &r, sizeof(r));
}

}  // namespace

void ERand::Seed(unsigned s) {
  m_aState[0] = s;
  for (int i = 1; i < kSTATE_SIZE; ++i) m_aState[i] = m_aState[i - 1] * 69069u;
  m_iIndex = kSTATE_SIZE;
  m_iCount = 0;
  m_uSeed = s;
}

void ERand::Twist() {
  // Four words at a time where the four words read are not among those
  // written by the same step: from 227 on, the far word is one made earlier
  // in this twist, at least 227 back.
  for (int i = 0; i < 224; i += 4) MixFour(m_aState + i, m_aState + i + 397);
  for (int i = 224; i < 227; ++i) m_aState[i] = Mix(m_aState[i], m_aState[i + 1], m_aState[i + 397]);
  for (int i = 227; i < 623; i += 4) MixFour(m_aState + i, m_aState + i - 227);
  m_aState[623] = Mix(m_aState[623], m_aState[0], m_aState[396]);
  m_iIndex = 0;
}

int ERand::rand() {
  if (m_iIndex >= kSTATE_SIZE) {
    if (m_iIndex == kSTATE_SIZE + 1) Seed(1234);
    Twist();
  }
  const int r = Result(m_aState[m_iIndex++]);
  ++m_iCount;
  return r;
}

void ERand::frands(float* pOut, int n, float low, float high) {
  while (n > 0) {
    if (m_iIndex >= kSTATE_SIZE) {
      if (m_iIndex == kSTATE_SIZE + 1) Seed(1234);
      Twist();
    }
    // The words left before the next twist, in one run.
    const int nRun = n < kSTATE_SIZE - m_iIndex ? n : kSTATE_SIZE - m_iIndex;
    const uint32_t* pWords = m_aState + m_iIndex;
    int k = 0;
    for (; k + 4 <= nRun; k += 4) {
      const Floats f = FourFloats(pWords + k, low, high);
      memcpy(pOut + k, &f, sizeof(f));
    }
    for (; k < nRun; ++k) pOut[k] = low + (float)Result(pWords[k]) * 4.656613e-10f * (high - low);
    m_iIndex += nRun;
    m_iCount += nRun;
    pOut += nRun;
    n -= nRun;
  }
}

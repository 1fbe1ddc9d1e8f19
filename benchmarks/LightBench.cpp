// The strongest-lights query over 256 registered point lights into a block of
// eight, against a plain loop that computes the same 256 scores and keeps the
// best eight by insertion.
#include <cstdlib>
#include <vector>

#include "BenchRatios.h"
#include "TWMath/MathGeneral.h"
#include "VERirezo/LightManager.h"

namespace {

ELightManager* s_pLights = nullptr;
const EBox3 kBox(EVec3(-50, -50, -50), EVec3(50, 50, 50));

// Holds only what the score needs; k, l and q are the constant, linear and quadratic attenuation.
struct PlainLight {
  EVec3 position;
  EVec3 colour;
  float k, l, q;
};
std::vector<PlainLight> s_plain;

// Scatters lights repeatably over whole numbers from -1000 to 1000, with a different salt per
// axis. For i = 1 and salt = 1, 112648 % 2001 is 592, giving -408.
float Coord(int i, int salt) { return (float)((i * 7919 + salt * 104729) % 2001) - 1000.0f; }

// The query and the plain scoring, in turns within one run (see
// TimeInTurns), so that the ratio holds on a busy machine.
void BM_StrongestLightsAndPlainScores(benchmark::State& state) {
  ELightBlock block;
  // Inflated once, outside the timing.
  const EBox3 inflated = kBox.GetInflatedBox(1);
  benchratios::TimeInTurns(
      state,
      [&] {
        s_pLights->GetStrongestLights(kBox, 8, 3, &block, nullptr, nullptr);
        benchmark::DoNotOptimize(block.m_iLightCount);
      },
      [&] {
        float scores[8];
        const PlainLight* kept[8];
        int count = 0;
        for (const PlainLight& p : s_plain) {
          // Zero for a light inside the inflated box, which leaves only the constant term in its
          // divisor.
          const float d2 = (p.position - inflated.NearestPosition(p.position)).LengthSquared();
          float a = p.k;
          if (p.l != 0) a += FastSqrt(d2) * p.l;
          if (p.q != 0) a += d2 * p.q;
          const float score = MAX(p.colour.x, MAX(p.colour.y, p.colour.z)) / a;
          // Scores are kept in descending order, and an equal score goes after the earlier one.
          // Adding 7 to 9, 7, 4 stops at j = 2 and moves the 4 down.
          int j = 0;
          while (j < count && !(scores[j] < score)) ++j;
          // Reached only when eight are kept and none is weaker.
          if (j >= 8) continue;
          if (count < 8) ++count;
          // Runs from the back so that no entry is overwritten before it is copied; with eight
          // kept, the weakest drops out.
          for (int m = count - 1; m > j; --m) scores[m] = scores[m - 1], kept[m] = kept[m - 1];
          scores[j] = score;
          kept[j] = &p;
        }
        benchmark::DoNotOptimize(kept);
        benchmark::DoNotOptimize(count);
      });
}
BENCHMARK(BM_StrongestLightsAndPlainScores);

const std::vector<benchratios::Ratio> kRatios = {
    {"strongest 8 of 256 point lights / plain scores and insertion (target <= 2)", "BM_StrongestLightsAndPlainScores:ours",
     "BM_StrongestLightsAndPlainScores:base"},
};

}  // namespace

int main(int argc, char** argv) {
  s_pLights = new ELightManager();
  for (int i = 0; i < ELightManager::kMAX_LIGHTS; ++i) {
    ELight* p = s_pLights->AddLight();
    p->m_eType = kLIGHTTYPE_POINT;
    p->m_vPosition = EVec3(Coord(i, 1), Coord(i, 2), Coord(i, 3));
    // Red climbs from 0.2 to 0.965 and overtakes the constant green of 0.5 after light 100, so the
    // strongest channel varies.
    p->m_vColor = EVec3(0.2f + 0.003f * (float)i, 0.5f, 0.1f);
    p->m_fLinearAtten = 0.002f * (float)(1 + i % 5);
    p->m_fQuadraticAtten = i % 3 == 0 ? 0.00001f : 0.0f;
    p->m_fRange = 5000;
    s_pLights->RegisterLight(p);
    // Copied back from the light itself, so the constant attenuation, which is not set here, is
    // the same on both sides.
    s_plain.push_back({p->m_vPosition, p->m_vColor, p->m_fConstantAtten,
                       p->m_fLinearAtten, p->m_fQuadraticAtten});
  }
  const int rc = benchratios::RunAndPrintRatios(argc, argv, kRatios);
  delete s_pLights;
  return rc;
}

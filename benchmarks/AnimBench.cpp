// Sampling a skeletal pose against copying the pose's matrices. One frame of
// a 64-joint animation (position and rotation channels of 300 keys each,
// played forward with the per-joint hints) is compared with a plain copy of
// 64 4x4 float matrices, and compressed rotations with plain ones. After the
// runs each pair is printed as a ratio; the two sides of a pair run in
// turns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "JanWriter.h"
#include "TWUtil/EStream.h"
#include "VERirezo/SkelAnim.h"

namespace {

const int kJOINTS = 64;
const int kKEYS = 300;

// A chain of joints, each turning a little further every frame.
std::vector<uint8_t> MakePose(bool compressed) {
  JanAnim anim;
  anim.length = kKEYS - 1;
  for (int j = 0; j < kJOINTS; ++j) {
    JanJoint joint;
    joint.name = "Joint" + std::to_string(j);
    joint.depth = j == 0 ? 0 : 1;
    JanChannel pos, rot;
    pos.kind = 0;
    rot.kind = compressed ? 3 : 1;
    for (int k = 0; k < kKEYS; ++k) {
      JanKey p, r;
      p.time = r.time = (uint32_t)k;
      p.v[0] = (float)j;
      p.v[1] = std::sin(0.05f * (float)k) * 10.0f;
      p.v[2] = (float)k * 0.1f;
      const float half = 0.005f * (float)k * (1.0f + 0.01f * (float)j);
      r.v[0] = 0.0f;
      r.v[1] = std::sin(half);
      r.v[2] = 0.0f;
      r.v[3] = std::cos(half);
      pos.keys.push_back(p);
      rot.keys.push_back(r);
    }
    joint.channels.push_back(pos);
    joint.channels.push_back(rot);
    anim.joints.push_back(joint);
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!WriteJan(anim, bytes, error)) fprintf(stderr, "AnimBench: %s\n", error.c_str());
  return bytes;
}

struct Pose {
  EVec3 pos[kJOINTS];
  EQuat rot[kJOINTS];
};

// One animation loaded and played forward: Frame() samples every joint at
// the next time.
class PosePlayer {
public:
  explicit PosePlayer(bool compressed) : m_bCompressed(compressed), m_Bytes(MakePose(compressed)) {
    EMemReader reader(m_Bytes.data(), (unsigned)m_Bytes.size());
    m_bLoaded = m_Anim.InitFromFile(reader, (unsigned)m_Bytes.size()) && m_Anim.GetNumLoadedJoints() == kJOINTS;
  }
  bool Loaded() const { return m_bLoaded; }
  void Frame() {
    for (int j = 0; j < kJOINTS; ++j) {
      const EJointAnimShared* joint = m_Anim.GetAnim(j);
      m_Pose.pos[j] = joint->m_pPos->GetValue(m_fTime, &m_Hints[j][0]);
      m_Pose.rot[j] = m_bCompressed ? joint->m_pRotComp->GetValue(m_fTime, &m_Hints[j][1])
                                    : joint->m_pRot->GetValue(m_fTime, &m_Hints[j][1]);
    }
    benchmark::DoNotOptimize(&m_Pose);
    benchmark::ClobberMemory();
    m_fTime += 0.5f;
    if (m_fTime > (float)(kKEYS - 1)) m_fTime = 0.0f;
  }

private:
  bool m_bCompressed;
  std::vector<uint8_t> m_Bytes;
  ESkelAnimShared m_Anim;
  bool m_bLoaded = false;
  uint16_t m_Hints[kJOINTS][2] = {};
  Pose m_Pose;
  float m_fTime = 0.0f;
};

// A plain copy of the pose's 64 matrices.
class MatrixCopy {
public:
  MatrixCopy() {
    for (int j = 0; j < kJOINTS; ++j)
      for (int i = 0; i < 16; ++i) m_Src[j][i] = (float)(j * 16 + i);
  }
  void Copy() {
    benchmark::DoNotOptimize(&m_Src);
    memcpy(m_Dst, m_Src, sizeof(m_Dst));
    benchmark::DoNotOptimize(&m_Dst);
    benchmark::ClobberMemory();
  }

private:
  float m_Src[kJOINTS][16], m_Dst[kJOINTS][16];
};

// Each pair in turns within one run (see TimeInTurns), so that its ratio
// holds on a busy machine.
void BM_PoseSampleAndMatrixCopy(benchmark::State& state) {
  PosePlayer plain(false);
  MatrixCopy copy;
  if (!plain.Loaded()) return state.SkipWithError("the animation did not load");
  benchratios::TimeInTurns(state, [&] { plain.Frame(); }, [&] { copy.Copy(); });
}

void BM_CompressedAndPlainRotations(benchmark::State& state) {
  PosePlayer compressed(true), plain(false);
  if (!compressed.Loaded() || !plain.Loaded()) return state.SkipWithError("the animation did not load");
  benchratios::TimeInTurns(state, [&] { compressed.Frame(); }, [&] { plain.Frame(); });
}

BENCHMARK(BM_PoseSampleAndMatrixCopy);
BENCHMARK(BM_CompressedAndPlainRotations);

const std::vector<benchratios::Ratio> kRatios = {
    {"pose sample / matrix copy (target <= 30)", "BM_PoseSampleAndMatrixCopy:ours", "BM_PoseSampleAndMatrixCopy:base"},
    {"compressed / plain rotations (target <= 2)", "BM_CompressedAndPlainRotations:ours",
     "BM_CompressedAndPlainRotations:base"},
};

}  // namespace

int main(int argc, char** argv) { return benchratios::RunAndPrintRatios(argc, argv, kRatios); }

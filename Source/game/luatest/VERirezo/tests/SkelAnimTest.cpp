// Skeletal animation files: loading both versions, sampling, stubs.
#include <cstdio>
#include <cstring>

#include "AnimTestUtil.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EStream.h"
#include "VERirezo/SkelAnim.h"

namespace {

// Three joints: the root with positions and rotations, a child with
// compressed rotations, a grandchild with a scale.
const char* const kThreeJoints =
    "mode 0\n"
    "length 12\n"
    "joint Root 0\n"
    "pos 0: 0 0 0, 10: 10 20 30\n"
    "rot 0: 0 0 0 1, 10: 0 0.70710678 0 0.70710678\n"
    "joint Spine 1\n"
    "rotcomp 0: 0 0 0 1, 10: 0 0.70710678 0 0.70710678\n"
    "joint Head 2\n"
    "scale 0: 1 1 1, 10: 3 3 3, 20: 5 5 5\n";

// Puts the version line in front of a body, so that the same joints can be written in either file
// version.
std::string JanVersion(int v, const char* body) { return "version " + std::to_string(v) + "\n" + body; }

void SkelExpectVec(const EVec3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(x, v.x);
  EXPECT_FLOAT_EQ(y, v.y);
  EXPECT_FLOAT_EQ(z, v.z);
}

}  // namespace

class SkelAnimTest : public AnimTest {
protected:
  // Loads bytes as an animation named like a file; false when refused.
  bool Load(ESkelAnimShared& anim, const std::vector<uint8_t>& bytes, const char* name = "anims\\t.jan") {
    // The file is always anims/t.jan, whatever name is passed. The default name spells the same
    // path with a backslash, so each load also relies on such names being found.
    WriteBytes("anims/t.jan", bytes);
    return anim.Init(name);
  }
};

// Walks through one good file: the counts and names first, then sampling of plain positions, full
// rotations, compressed rotations, and finally the key hints.
TEST_F(SkelAnimTest, Version201LoadsJointsAndSamples) {
  ESkelAnimShared anim;
  ASSERT_TRUE(Load(anim, Jan(JanVersion(201, kThreeJoints))));
  EXPECT_EQ(3, anim.GetNumJoints());
  EXPECT_EQ(3, anim.GetNumLoadedJoints());
  // The length is the one the file states, 12, although the last root key is at 10.
  EXPECT_EQ(12, anim.GetAnimLength());
  EXPECT_STREQ("Root", anim.GetRootName());
  EXPECT_STREQ("anims\\t.jan", anim.GetName());
  EXPECT_FALSE(anim.GetReloadNeeded());
  EXPECT_EQ(anim.GetAnim(2), anim.GetAnim(99)) << "an index past the last joint gives the last";
  // This length is the time of the root's last position key, not the length of the animation.
  EXPECT_EQ(10, anim.GetLoadedDeltaTransLength());

  const EKeyframeChannelVec3* pos = anim.GetAnim(0)->m_pPos;
  ASSERT_NE(nullptr, pos);
  // Time 5 lies halfway between the keys at 0 and 10, which gives half of (10, 20, 30). Times
  // before the first key or past the last hold that key's value, with no extrapolation.
  SkelExpectVec(pos->GetValue(5.0f, nullptr), 5, 10, 15);
  SkelExpectVec(pos->GetValue(-3.0f, nullptr), 0, 0, 0);
  SkelExpectVec(pos->GetValue(10.0f, nullptr), 10, 20, 30);
  SkelExpectVec(pos->GetValue(40.0f, nullptr), 10, 20, 30);
  SkelExpectVec(pos->GetFinalValue(), 10, 20, 30);

  // The second key is a quarter turn about y, so halfway is 45 degrees: y is the sine of 22.5
  // degrees, 0.3826834, and w its cosine, 0.9238795.
  const EQuat q = anim.GetAnim(0)->m_pRot->GetValue(5.0f, nullptr);
  EXPECT_NEAR(0.0f, q.x, 1e-6f);
  EXPECT_NEAR(0.3826834f, q.y, 1e-6f);
  EXPECT_NEAR(0.0f, q.z, 1e-6f);
  EXPECT_NEAR(0.9238795f, q.w, 1e-6f);
  EXPECT_EQ(nullptr, anim.GetAnim(0)->m_pRotComp);

  ASSERT_NE(nullptr, anim.GetAnim(1)->m_pRotComp);
  const EQuat c = anim.GetAnim(1)->m_pRotComp->GetValue(5.0f, nullptr);
  // Compressed keys lose precision, hence a tolerance of 2e-4 where the full rotations above are
  // held to 1e-6.
  EXPECT_NEAR(0.3826834f, c.y, 2e-4f);
  EXPECT_NEAR(0.9238795f, c.w, 2e-4f);
  EXPECT_NEAR(0.0f, c.x, 2e-4f);

  // Hints: played forward they follow the keys; a hint beyond t restarts.
  const EKeyframeChannelVec3* scale = anim.GetAnim(2)->m_pScale;
  ASSERT_NE(nullptr, scale);
  uint16_t hint = 0;
  // The hint returns the index of the key at or before t. Time 15 lies between the keys at 10 and
  // 20, so the hint becomes 1 and the value is midway between 3 and 5.
  SkelExpectVec(scale->GetValue(15.0f, &hint), 4, 4, 4);
  EXPECT_EQ(1, hint);
  SkelExpectVec(scale->GetValue(5.0f, &hint), 2, 2, 2);
  EXPECT_EQ(0, hint);
  SkelExpectVec(scale->GetValue(25.0f, &hint), 5, 5, 5);
  EXPECT_EQ(2, hint);
  hint = 7;  // past the key count: ignored
  // Time 12.5 is a quarter of the way from key 1 to key 2: 3 + 0.25 * 2 = 3.5. The hint comes back
  // corrected to 1.
  SkelExpectVec(scale->GetValue(12.5f, &hint), 3.5f, 3.5f, 3.5f);
  EXPECT_EQ(1, hint);
}

// A file of version 200 is converted while loading, so the code that samples needs to know only
// one layout. Apart from the header and the length, the result must match what version 201 gives.
TEST_F(SkelAnimTest, Version200LoadsToTheSameRecords) {
  ESkelAnimShared a201, a200;
  ASSERT_TRUE(Load(a201, Jan(JanVersion(201, kThreeJoints))));
  ASSERT_TRUE(Load(a200, Jan(JanVersion(200, kThreeJoints))));
  EXPECT_EQ(200u, a200.GetHeader()->fileVersion);
  EXPECT_EQ(3, a200.GetNumLoadedJoints());
  ASSERT_EQ(a201.m_Data.Num(), a200.m_Data.Num());
  // Comparing the bytes covers key times and values of all joints at once, including those the
  // test does not sample.
  EXPECT_EQ(0, memcmp(a201.m_Data.GetData(), a200.m_Data.GetData(), a201.m_Data.Num()));
  EXPECT_EQ(a201.m_ChannelHeaders.Num(), a200.m_ChannelHeaders.Num());
  EXPECT_EQ(a201.GetSize(), a200.GetSize());
  EXPECT_EQ(10, a200.GetAnimLength()) << "the last key of the root's channels";
  SkelExpectVec(a200.GetAnim(0)->m_pPos->GetValue(5.0f, nullptr), 5, 10, 15);

  // Without position or rotation keys on the first joint the length is 1.
  ESkelAnimShared bare;
  ASSERT_TRUE(Load(bare, Jan("version 200\njoint Root 0\nscale 0: 1 1 1, 30: 2 2 2\n")));
  // The scale key at 30 does not count towards the length.
  EXPECT_EQ(1, bare.GetAnimLength());
}

// In version 200 the root's position keys may be deltas, which loading sums up along the axes the
// mode names. The keys are (1,5,0) and (1,7,0): XZ sums x to 2 and leaves y at 7, XYZ also sums y
// to 12, None changes nothing, and STRIPTRANS gives the same as XZ.
TEST_F(SkelAnimTest, Version200RootDeltasBecomePositions) {
  struct Case {
    int mode;
    EVec3 second;
  } cases[] = {
      {TRANS_None, EVec3(1, 7, 0)},
      {TRANS_XZ, EVec3(2, 7, 0)},
      {TRANS_XYZ, EVec3(2, 12, 0)},
      {TRANS_STRIPTRANS, EVec3(2, 7, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string text = "version 200\nmode " + std::to_string(c.mode) +
                       "\njoint Root 0\npos 0: 1 5 0, 1: 1 7 0\njoint Arm 1\npos 0: 1 5 0, 1: 1 7 0\n";
    ESkelAnimShared anim;
    ASSERT_TRUE(Load(anim, Jan(text)));
    const EKeyframeChannelVec3* root = anim.GetAnim(0)->m_pPos;
    SkelExpectVec(root->GetKeyValue(0), 1, 5, 0);
    SkelExpectVec(root->GetKeyValue(1), c.second.x, c.second.y, c.second.z);
    // Arm has the same keys as the root but is not the root, so its second key stays (1,7,0) in
    // each mode.
    SkelExpectVec(anim.GetAnim(1)->m_pPos->GetKeyValue(1), 1, 7, 0);
  }
}

TEST_F(SkelAnimTest, Version200ConstantChannelsBecomeOneKey) {
  ESkelAnimShared anim;
  ASSERT_TRUE(Load(anim, Jan("version 200\njoint Root 0\nconst rot 0 0.6 0 0.8\nconst pos 4 5 6\n"
                             "pos 0: 1 1 1, 3: 2 2 2\n")));
  // The header counts of constant channels drop to 0 because those channels have become ordinary
  // ones with a single key.
  EXPECT_EQ(0u, anim.GetHeader()->nNullRotKeys);
  EXPECT_EQ(0u, anim.GetHeader()->nNullPosKeys);
  const EKeyframeChannelQuat* rot = anim.GetAnim(0)->m_pRot;
  ASSERT_NE(nullptr, rot);
  EXPECT_EQ(1, rot->m_nKeys);
  EXPECT_EQ(0, rot->GetFinalTime());
  // A channel with one key at time 0 answers with that key at any time, here at 20.
  EXPECT_FLOAT_EQ(0.6f, rot->GetValue(20.0f, nullptr).y);
  // Of two position channels the later wins.
  EXPECT_EQ(2, anim.GetAnim(0)->m_pPos->m_nKeys);
}

// Damaged files are refused with the reason traced; nothing is kept.
TEST_F(SkelAnimTest, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = Jan(JanVersion(201, kThreeJoints));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* trace;
  };
  std::vector<Case> cases;
  // Copies the good file and overwrites a few bytes at one offset, so a case differs from a
  // loadable file only in the damage it names. The patch must lie within the file, as nothing
  // checks its end.
  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> b = good;
    memcpy(&b[at], with.data(), with.size());
    return b;
  };
  cases.push_back({"magic", patched(0, {'X', 'X', 'X', 'X'}), "Not an animation file 'anims\\t.jan'"});
  cases.push_back({"version", patched(4, {202, 0, 0, 0}), "Unsupported anim version 0xca 'anims\\t.jan'"});
  // The byte at 13 is the joint count. Both 4 and 2 are refused, as the joints read have to match
  // the announced number exactly, and one too many is as wrong as one too few.
  cases.push_back({"joints", patched(13, {4}), "m_Anims.Num() == m_Anims.Max()"});
  cases.push_back({"fewer joints", patched(13, {2}), "m_Anims.Num() == m_Anims.Max()"});
  cases.push_back({"channels", patched(14, {3}), "m_ChannelHeaders.Num() == m_ChannelHeaders.Max()"});
  // Five bytes from offset 8: mode 1, length 12, flags 1. Mode and flags share a bit, which the
  // loader does not accept.
  cases.push_back({"mode and flags", patched(8, {1, 0, 12, 0, 1}), "(header.eTranslateMode & header.iFlags) == 0"});
  // The root's first channel: kind at 18 + 4 + 5 + 2.
  cases.push_back({"kind", patched(29, {9, 0}), "false"});
  cases.push_back({"no keys", patched(31, {0, 0}), "nKeys > 0"});
  // 0x7fff keys need far more bytes than the file has left. The size is checked against the
  // remaining bytes, so the count is refused before the keys are read.
  cases.push_back({"key count", patched(31, {0xff, 0x7f}), "uBytes <= uBytesLeft"});
  cases.push_back({"name length", patched(18, {0xff, 0xff, 0xff, 0x0f}), "uBytes <= uBytesLeft"});
  cases.push_back({"empty", {}, "Not an animation file"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, since several cases expect the same text and each must find it once.
    m_Lines.clear();
    ESkelAnimShared anim;
    EXPECT_FALSE(Load(anim, c.bytes));
    EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
    EXPECT_EQ(0, anim.GetNumLoadedJoints());
    EXPECT_EQ(0, anim.m_Data.Num());
  }
  // Every truncation of a good file, of either version, is refused.
  for (int v : {200, 201}) {
    const std::vector<uint8_t> full = Jan(JanVersion(v, kThreeJoints));
    for (size_t n = 0; n < full.size(); ++n) {
      ESkelAnimShared anim;
      // Both the reader and the stated size end at n, so the loader sees a file that is
      // consistently short and has to notice it from the contents.
      EMemReader reader(full.data(), (unsigned)n);
      EXPECT_FALSE(anim.InitFromFile(reader, (unsigned)n)) << v << " cut at " << n;
    }
  }
  ESkelAnimShared missing;
  EXPECT_FALSE(missing.Init("anims\\none.jan"));
  EXPECT_EQ(1, CountLines("Could not open 'anims\\none.jan'"));
  EXPECT_FALSE(missing.Init(""));
}

TEST_F(SkelAnimTest, DiscardKeepsTheRootTranslationAndReloads) {
  // strstr skips the mode and length lines of kThreeJoints, so that mode 2 can be given in place
  // of its mode 0. With mode 2 the root's translation has to outlive a discard.
  const std::vector<uint8_t> bytes = Jan(std::string("version 201\nmode 2\nlength 12\n") + (strstr(kThreeJoints, "joint")));
  ESkelAnimShared anim;
  ASSERT_TRUE(Load(anim, bytes));
  const int iFull = anim.GetSize();
  anim.DiscardData();
  EXPECT_TRUE(anim.GetReloadNeeded());
  // The stub holds one joint with only its position channel. GetNumJoints still gives the 3 of the
  // file, so the two counts differ while the data is discarded.
  EXPECT_EQ(1, anim.GetNumLoadedJoints());
  EXPECT_EQ(3, anim.GetNumJoints());
  EXPECT_EQ(10, anim.GetLoadedDeltaTransLength());
  SkelExpectVec(anim.GetAnim(0)->m_pPos->GetValue(5.0f, nullptr), 5, 10, 15);
  EXPECT_EQ(nullptr, anim.GetAnim(0)->m_pRot);
  const int iStub = anim.GetSize();
  EXPECT_LT(iStub, iFull);
  anim.DiscardData();
  EXPECT_EQ(iStub, anim.GetSize()) << "discarding a stub changes nothing";

  // A damaged image leaves the stub and ends the reload.
  anim.m_bReloadInProgress = true;
  std::vector<uint8_t> bad = bytes;
  bad[0] = 'Q';
  EXPECT_FALSE(anim.ReloadData(bad.data(), (unsigned)bad.size()));
  EXPECT_TRUE(anim.GetReloadNeeded());
  EXPECT_FALSE(anim.GetReloadInProgress());
  EXPECT_EQ(iStub, anim.GetSize());

  anim.m_bReloadInProgress = true;
  EXPECT_TRUE(anim.ReloadData(bytes.data(), (unsigned)bytes.size()));
  EXPECT_FALSE(anim.GetReloadNeeded());
  EXPECT_FALSE(anim.GetReloadInProgress());
  EXPECT_EQ(3, anim.GetNumLoadedJoints());
  // A reload brings back exactly the first size, so nothing of the stub is left beside the full
  // data.
  EXPECT_EQ(iFull, anim.GetSize());
  EXPECT_STREQ("Root", anim.GetRootName());

  // Without root translation a discarded animation keeps no joint.
  ESkelAnimShared still;
  ASSERT_TRUE(Load(still, Jan(JanVersion(201, kThreeJoints))));
  still.DiscardData();
  EXPECT_EQ(0, still.GetNumLoadedJoints());
  EXPECT_EQ(0, still.GetLoadedDeltaTransLength());
  // Only the object itself is counted, which shows that no joint or key data is held any more.
  EXPECT_EQ((int)sizeof(ESkelAnimShared), still.GetSize());
}

TEST_F(SkelAnimTest, RotationsBetweenNearKeysAreTheQuaternionSlerpToTheBit) {
  // Sampling blends near keys itself; it must give what EQuat::Slerp along
  // the shorter arc gives, float for float. Keys of a little more or less
  // than unit length (as written by tools that round) cover each way of its
  // normalising: none, a scale, and the clamp of w.
  struct Case {
    const char* name;
    float a[4], b[4];
  };
  // A turn by the angle 0.01 has the sine and cosine of half that angle in its quaternion.
  const float s = 0.0049999792f, c = 0.9999875f;  // sine and cosine of 0.005
  // In the third case the second key is (0,0,0,-1), the same rotation as (0,0,0,1) but with a
  // negative dot product against the first key. Blending it without a change of sign would take
  // the long way round.
  const Case kCases[] = {
      {"the same key", {0, 0, 0, 1}, {0, 0, 0, 1}},
      {"a small turn", {0, 0, 0, 1}, {0, s, 0, c}},
      {"the second key on the far side", {0, s, 0, c}, {0, 0, 0, -1}},
      {"w past 1 but near unit length", {0, 0, 0, 1.000004f}, {0, 0.002f, 0, 1.000003f}},
      {"a length just outside the near band", {0, 0, 0, 1.000007f}, {0, 0, 0.001f, 1.000007f}},
      {"a length that needs scaling", {0, 0, 0, 1.0002f}, {0.002f, 0, 0, 1.0002f}},
      {"short keys", {0, 0.01f, 0, 0.99f}, {0, 0.011f, 0, 0.99f}},
      {"keys far apart", {0, 0, 0, 1}, {0, 0.70710678f, 0, 0.70710678f}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    char body[512];
    // Nine significant digits are enough for a float to be read back from text unchanged. Fewer
    // would shift the lengths that the cases are chosen for.
    snprintf(body, sizeof(body),
             "mode 0\nlength 4\njoint Root 0\nrot 0: %.9g %.9g %.9g %.9g, 4: %.9g %.9g %.9g %.9g\n", k.a[0], k.a[1],
             k.a[2], k.a[3], k.b[0], k.b[1], k.b[2], k.b[3]);
    ESkelAnimShared anim;
    ASSERT_TRUE(Load(anim, Jan(JanVersion(201, body))));
    const EKeyframeChannelQuat* rot = anim.GetAnim(0)->m_pRot;
    ASSERT_NE(nullptr, rot);
    // The keys are taken from the loaded channel rather than from the table, so both sides of the
    // comparison start from the values actually stored.
    const EQuat a = rot->GetKeyValue(0), b = rot->GetKeyValue(1);
    for (float t : {0.5f, 1.0f, 2.0f, 3.0f, 3.5f}) {
      SCOPED_TRACE(t);
      // The keys lie at times 0 and 4, so t / 4 is the blend fraction: 0.5 gives 0.125 and 3.5
      // gives 0.875.
      const EQuat want = a.Slerp(b, t / 4.0f, true);
      const EQuat got = rot->GetValue(t, nullptr);
      // Comparing bytes is stricter than comparing floats: a zero with the other sign already
      // counts as a difference.
      EXPECT_EQ(0, memcmp(&want, &got, sizeof(EQuat)))
          << got.x << " " << got.y << " " << got.z << " " << got.w << " against " << want.x << " " << want.y << " "
          << want.z << " " << want.w;
    }
  }
}

// Light trails: what is refused, the segment limits, cutting and smoothing,
// the lit colour, the order by distance and the frame's reset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Game/Camera.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Color.h"
#include "TWMath/Curve.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/LightTrail.h"

namespace {

// Fixture that builds a bare game app with light managers and a render camera, then a trail
// manager of its own. The tests push strands in through Add, run PreprocessAll when they need
// smoothed points or the sorted order, and read results back through Only or GetTrail. Trails pile
// up until ResetFrame, so looped cases call it first.
class LightTrails : public ::testing::Test {
protected:
  void SetUp() override {
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
    m_pApp->createLightManagers();
    m_pApp->SetRenderCamera(&m_RenderCamera);
    m_pTrails = new ELightTrailManager();
  }
  // The trail manager goes while the app and gGameApp still exist. A test may have put a camera
  // from its own stack into channel 0; that camera is gone by now, so the pointer is cleared
  // before the light managers are released.
  void TearDown() override {
    delete m_pTrails;
    m_pApp->m_aCameraChannels[0].m_pCamera = nullptr;
    m_pApp->SetRenderCamera(nullptr);
    m_pApp->releaseLightManagers();
    gGameApp = nullptr;
    delete m_pApp;
  }
  // One trail of the given strands, unlit white unless told.
  void Add(const std::vector<std::vector<EVec3>>& strands, float fMaxLength = 1e6f, int iSegments = 4,
           unsigned dwFlags = kLIGHTTRAILFLAG_UNLIT, const EVec4& vColor = EVec4(1, 1, 1, 1)) {
    // The pointer list, and often the strands too, are temporaries that die before PreprocessAll
    // runs, so these tests rely on the manager keeping its own copy of the points.
    std::vector<const EVec3*> p;
    for (const std::vector<EVec3>& s : strands) p.push_back(s.data());
    // The point count comes from the first strand alone, so every strand passed in must be at
    // least that long.
    m_pTrails->AddTrail(p.empty() ? nullptr : p.data(), (int)strands.size(),
                        strands.empty() ? 0 : (int)strands[0].size(), fMaxLength, 0, 0, 1, 1, iSegments,
                        kBLENDMODE_DECAL, vColor, dwFlags);
  }
  // Points run along +x from vStart: Row(5, 10) gives x = 0, 10, 20, 30, 40 at z = 100, a length
  // of 40.
  static std::vector<EVec3> Row(int n, float fStep, const EVec3& vStart = EVec3(0, 0, 100)) {
    std::vector<EVec3> v;
    for (int i = 0; i < n; ++i) v.push_back(vStart + EVec3(fStep * (float)i, 0, 0));
    return v;
  }
  // Packed channels within one step of the expected colour.
  static void ExpectColour(const EVec4& vExpected, uint32_t dwColor, const char* szName) {
    // One step of slack per 8-bit channel absorbs rounding, for instance 0.5 landing on 127 or
    // 128.
    const uint32_t want = ColorVectorToRGBA(vExpected);
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR((double)((want >> shift) & 0xFF), (double)((dwColor >> shift) & 0xFF), 1.0)
          << szName << ", bits " << shift;
  }
  // For use when exactly one trail has been accepted. The array entry carries an id, which finds
  // the trail itself; this works before PreprocessAll as well as after it.
  ELightTrail* Only() {
    EXPECT_EQ(1, m_pTrails->GetNumTrails());
    return m_pTrails->GetTrailArray()->ElementGet((*m_pTrails->GetTrailArray())[0].m_id);
  }

  PCGameApp* m_pApp = nullptr;
  ECamera m_RenderCamera;
  ELightTrailManager* m_pTrails = nullptr;
};

TEST_F(LightTrails, RefusedTrailsAddNothing) {
  const std::vector<EVec3> five = Row(5, 10);
  // The null second entry matters only to the case that asks for two strands; the others fail on
  // their counts or on the null list.
  const EVec3* strands[2] = {five.data(), nullptr};
  struct Case {
    const char* name;
    const EVec3* const* pp;
    int strands, points;
  } cases[] = {
      {"no strand list", nullptr, 1, 5},
      {"no strands", strands, 0, 5},
      {"negative strand count", strands, -1, 5},
      {"no points", strands, 1, 0},
      {"negative point count", strands, 1, -3},
      {"a missing strand", strands, 2, 5},
  };
  for (const Case& c : cases) {
    m_pTrails->AddTrail(c.pp, c.strands, c.points, 100, 0, 0, 1, 1, 4, kBLENDMODE_DECAL, EVec4(1, 1, 1, 1), 0);
    EXPECT_EQ(0, m_pTrails->GetNumTrails()) << c.name;
  }
  // Preprocessing an empty frame must be harmless and leave GetTrail with nothing to return.
  m_pTrails->PreprocessAll();
  EXPECT_EQ(nullptr, m_pTrails->GetTrail(0));
  // Switched off.
  m_pApp->m_DebugHooks.ShowLightTrails = false;
  Add({five});
  EXPECT_EQ(0, m_pTrails->GetNumTrails());
  m_pApp->m_DebugHooks.ShowLightTrails = true;
  // Unseen by the current camera: it looks down +z from the origin.
  ECamera camera;
  camera.SetRotation(EVec3(-1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, 1));
  camera.SetFieldOfView(90);
  camera.UpdateMatrices();
  m_pApp->m_aCameraChannels[0].m_pCamera = &camera;
  Add({Row(5, 10, EVec3(0, 0, -500))});
  EXPECT_EQ(0, m_pTrails->GetNumTrails());
  // Same camera, but points in front of it: this shows that the previous refusal came from the
  // position and not from the camera being set.
  Add({five});
  EXPECT_EQ(1, m_pTrails->GetNumTrails());
  // A single point is a trail.
  Add({Row(1, 0)});
  EXPECT_EQ(2, m_pTrails->GetNumTrails());
  // One point has no span to smooth, yet the trail must still come through preprocessing and be
  // listed.
  m_pTrails->PreprocessAll();
  ASSERT_NE(nullptr, m_pTrails->GetTrail(1));
}

TEST_F(LightTrails, SegmentsAreKeptWithinLimits) {
  struct Case {
    // Anything below 2 becomes 4 rather than 2, while anything above 100 is held at 100.
    int asked, kept;
  } cases[] = {{-5, 4}, {0, 4}, {1, 4}, {2, 2}, {7, 7}, {100, 100}, {250, 100}};
  for (const Case& c : cases) {
    m_pTrails->ResetFrame();
    Add({Row(3, 10)}, 1e6f, c.asked);
    EXPECT_EQ(c.kept, Only()->m_iSegments) << c.asked;
  }
}

TEST_F(LightTrails, SmoothingWritesSegmentPointsPerKeptSpan) {
  // Two strands; an uncut trail keeps every raw point on its curve.
  std::vector<EVec3> a = {EVec3(0, 0, 100), EVec3(10, 5, 100), EVec3(20, 0, 100), EVec3(30, 8, 100),
                          EVec3(40, 0, 100)};
  std::vector<EVec3> b = a;
  for (EVec3& p : b) p.y += 50;
  Add({a, b});
  m_pTrails->PreprocessAll();
  ELightTrail* t = Only();
  // Each span yields iSegments points counting both ends, and neighbours share an end: 4 spans x
  // (4 - 1) + 1 = 13. Raw point i therefore sits at index 3 * i.
  ASSERT_EQ(13, t->m_iPointsPerStrand);
  for (int s = 0; s < 2; ++s) {
    const std::vector<EVec3>& raw = s == 0 ? a : b;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(0.0f, (t->m_ppStrands[s][3 * i] - raw[i]).Length(), 1e-4f) << s << " " << i;
    // Between keys: the Catmull-Rom curve of the span.
    const EVec3 keys[4] = {raw[0], raw[1], raw[2], raw[3]};
    EPositionCurveSegment seg;
    seg.InitCatmullRom(keys);
    EXPECT_NEAR(0.0f, (t->m_ppStrands[s][4] - seg.Evaluate(1.0f / 3)).Length(), 1e-4f) << s;
  }
  // Strand a measures about 48 along its straight pieces, and b is the same shape shifted, so the
  // mean is also about 48.
  EXPECT_GT(t->m_fLength, 40.0f) << "the raw bundle's mean length";
  EXPECT_LT(t->m_fLength, 60.0f);
}

TEST_F(LightTrails, CutKeepsWholeSpansAndPartOfTheLast) {
  // Points are (kept spans) x (segments - 1) + 1, a partly kept span counting as one. A limit of
  // 25 over spans of 10 keeps two whole and half of the third: 3 x 3 + 1 = 10.
  struct Case {
    const char* name;
    float maxLength;
    int segments;
    int points;
    float lastX, length;
  } cases[] = {
      {"halfway through span 2", 25, 4, 10, 25, 25},
      // The first span's curve starts slowly: x(0.25) = 5 h10 + 10 h01 + 10 h11.
      {"a quarter into span 0", 2.5f, 5, 5, 1.796875f, 2.5f},
      {"exactly the full length", 40, 4, 13, 40, 40},
      {"longer than the trail", 100, 3, 9, 40, 40},
  };
  for (const Case& c : cases) {
    m_pTrails->ResetFrame();
    // Two strands 10 apart in y, evenly spaced: their curves are straight.
    Add({Row(5, 10), Row(5, 10, EVec3(0, 10, 100))}, c.maxLength, c.segments);
    m_pTrails->PreprocessAll();
    ELightTrail* t = Only();
    ASSERT_EQ(c.points, t->m_iPointsPerStrand) << c.name;
    EXPECT_NEAR(c.lastX, t->m_ppStrands[0][c.points - 1].x, 1e-3f) << c.name;
    EXPECT_NEAR(c.lastX, t->m_ppStrands[1][c.points - 1].x, 1e-3f) << c.name;
    // The stored length is the smaller of the limit and the raw length, even where the curve's
    // last x differs, as in the quarter-span case.
    EXPECT_FLOAT_EQ(c.length, t->m_fLength) << c.name;
  }
}

TEST_F(LightTrails, ZeroLengthSpansRepeatTheirPoint) {
  Add({{EVec3(0, 0, 100), EVec3(0, 0, 100), EVec3(10, 0, 100)}});
  m_pTrails->PreprocessAll();
  ELightTrail* t = Only();
  ASSERT_EQ(7, t->m_iPointsPerStrand);
  // Exact equality is intended. A plain Catmull-Rom span here would have an end tangent of 5 in x
  // and dip to about -0.37 a third of the way along.
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(EVec3(0, 0, 100), t->m_ppStrands[0][i]) << i;
  EXPECT_NEAR(10.0f, t->m_ppStrands[0][6].x, 1e-4f);
}

TEST_F(LightTrails, ColourIsLitUnlessTheUnlitFlagIsSet) {
  ELight* p = m_pApp->m_pLightManager->AddLight();
  ASSERT_NE(nullptr, p);
  p->m_eType = kLIGHTTYPE_POINT;
  p->m_vPosition = EVec3(20, 30, 100);
  p->m_vColor = EVec3(0.8f, 2.0f, 0.4f);
  p->m_fIntensity = 1;
  p->m_fConstantAtten = 1, p->m_fLinearAtten = 0, p->m_fQuadraticAtten = 0;
  p->m_fRange = kLIGHT_NO_RANGE;
  m_pApp->m_pLightManager->RegisterLight(p);
  const EVec4 colour(1, 0.5f, 1, 0.5f);
  // The cap applies to the light before the trail's colour multiplies it. Green is 2.0 x 0.75 =
  // 1.5, held at 1, then x 0.5 = 0.5; capping afterwards would give 0.75. Alpha is not lit.
  struct Case {
    const char* name;
    unsigned flags;
    EVec4 expected;
  } cases[] = {
      {"lit: irradiance x 0.75, each channel at most 1", 0, EVec4(0.6f, 0.5f, 0.3f, 0.5f)},
      {"other flags still lit", 0x3, EVec4(0.6f, 0.5f, 0.3f, 0.5f)},
      {"unlit", kLIGHTTRAILFLAG_UNLIT, colour},
  };
  for (const Case& c : cases) {
    m_pTrails->ResetFrame();
    Add({Row(3, 10)}, 1e6f, 4, c.flags, colour);
    // Read without PreprocessAll, so the colour must already be settled when the trail is added.
    ExpectColour(c.expected, Only()->m_dwColor, c.name);
  }
  // No light reaches: black, alpha kept.
  m_pApp->m_pLightManager->UnregisterLight(p);
  m_pApp->m_pLightManager->DeleteLight(p);
  m_pTrails->ResetFrame();
  Add({Row(3, 10)}, 1e6f, 4, 0, colour);
  ExpectColour(EVec4(0, 0, 0, 0.5f), Only()->m_dwColor, "no light");
}

TEST_F(LightTrails, PoolHoldsSixtyFourAndTrailsComeNearestFirst) {
  // The 65th trail, at z = 936, is dropped although it is the nearest: a full pool refuses
  // newcomers and does not evict. Those kept span z = 1000 down to 937, the reverse of the order
  // expected back.
  for (int i = 0; i < 65; ++i) Add({Row(2, 1, EVec3(0, 0, 1000.0f - (float)i))});
  EXPECT_EQ(64, m_pTrails->GetNumTrails());
  const int mem = m_pTrails->GetMemUsage();
  m_pTrails->PreprocessAll();
  for (int i = 0; i < 64; ++i) {
    ELightTrail* t = m_pTrails->GetTrail(i);
    ASSERT_NE(nullptr, t);
    EXPECT_FLOAT_EQ(1000.0f - 63 + (float)i, t->m_fSortDistance) << i;
  }
  EXPECT_EQ(nullptr, m_pTrails->GetTrail(64));
  EXPECT_EQ(nullptr, m_pTrails->GetTrail(-1));
  // The whole pool is counted whatever its use, plus the points held: 2 raw points per trail
  // before preprocessing, 4 smoothed ones after it.
  EXPECT_EQ((int)sizeof(ELightTrail) * 64 + 64 * 2 * (int)sizeof(EVec3), mem);
  EXPECT_EQ((int)sizeof(ELightTrail) * 64 + 64 * 4 * (int)sizeof(EVec3), m_pTrails->GetMemUsage());
  // The distance is to the nearest point of the trail's box.
  m_pTrails->ResetFrame();
  EXPECT_EQ(0, m_pTrails->GetNumTrails());
  EXPECT_EQ((int)sizeof(ELightTrail) * 64, m_pTrails->GetMemUsage());
  Add({{EVec3(-50, 3, 200), EVec3(50, 4, 400)}});
  Add({{EVec3(0, 0, 150), EVec3(0, 0, 160)}});
  m_pTrails->PreprocessAll();
  ASSERT_EQ(2, m_pTrails->GetNumTrails());
  EXPECT_FLOAT_EQ(150.0f, m_pTrails->GetTrail(0)->m_fSortDistance);
  // The box's nearest point to the origin is (0, 3, 200), which gives sqrt(9 + 40000); the nearer
  // end point would give about 206. This trail was added first but must come second.
  EXPECT_NEAR(sqrtf(9 + 200 * 200), m_pTrails->GetTrail(1)->m_fSortDistance, 1e-3f);
  m_pTrails->DrawAll();
}

}  // namespace

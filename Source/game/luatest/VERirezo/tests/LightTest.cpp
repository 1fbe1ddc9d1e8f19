// Light records read from the mesh stream, the light manager's pool, lists,
// range rules, fades and dumps.
#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/PCGameApp.h"
#include "LightWriter.h"
#include "TWGraphics/DDS.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/HaloManager.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/TextureManager.h"

namespace {

// Builds light records with the test writer, feeds them to the engine's reader and checks the
// lights, halos, camera channels and textures that result. The fixture makes an application with
// light and halo managers for each test and catches console lines, so a test can ask whether a
// warning was printed. Lights come in through AddLight and RegisterLight or through ReadMeshLight,
// and registered ones leave by UnregisterLight before DeleteLight. The console callback is a plain
// function, so it reaches the running fixture's lines through this static pointer.
std::vector<std::string>* s_pLightLines = nullptr;
// Does nothing while no list is set, which is the state between tests.
void LightCaptureLine(const char* text) {
  if (s_pLightLines) s_pLightLines->push_back(text);
}

// The value is not read back. It gives a reader that takes too many bytes something to run into,
// and the position in front of it is what gets compared.
const uint32_t kSentinel = 0x5EA1ED01u;

class LightFixture : public ::testing::Test {
protected:
  void SetUp() override {
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
    m_pApp->createLightManagers();
    // A made-up handle; the halo test expects it back as the texture of the halos it reads.
    m_pApp->m_hExponentTexture = 77;
    s_pLightLines = &m_lines;
    g_ErrorManager.SetConsoleCallback(LightCaptureLine);
  }
  // Undoes SetUp in reverse order. The callback goes first because it writes to m_lines, which
  // ends with the fixture.
  void TearDown() override {
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pLightLines = nullptr;
    m_pApp->m_hExponentTexture = 0;
    m_pApp->releaseLightManagers();
    gGameApp = nullptr;
    delete m_pApp;
  }
  ELightManager& Lights() { return *m_pApp->m_pLightManager; }
  EHaloManager& Halos() { return *m_pApp->m_pHaloManager; }
  // Looks for the text anywhere in a captured line. Lines pile up over the whole test, so a test
  // that wants only fresh ones clears m_lines first.
  bool Traced(const char* text) const {
    for (const std::string& l : m_lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // Reads one record (with its type word) followed by the sentinel; the
  // reader must stop exactly at the sentinel.
  bool ReadRecord(const LightRecordDesc& d, ELight*& pKept, bool* pAtSentinel = nullptr) {
    m_bytes.clear();
    WriteLightRecord(m_bytes, d, true);
    const size_t end = m_bytes.size();
    // Low byte first. With these bytes behind the record, reading too far shows up as a wrong
    // position and not as a failure at the end of the buffer.
    for (int i = 0; i < 4; ++i) m_bytes.push_back((uint8_t)(kSentinel >> (8 * i)));
    EMemReader r(m_bytes.data(), (unsigned)m_bytes.size());
    const bool ok = Lights().ReadMeshLight(r, 7, nullptr, pKept);
    // Filled in for a failed read as well, so the caller has to look at the result too.
    if (pAtSentinel) *pAtSentinel = r.GetPos() == end;
    return ok;
  }

  PCGameApp* m_pApp = nullptr;
  std::vector<std::string> m_lines;
  std::vector<uint8_t> m_bytes;
};

// Colour, attenuation and position each hold three different numbers, so a component read from the
// wrong place shows up. Fields not set here keep the defaults of LightRecordDesc until a test
// changes them.
LightRecordDesc LightTestRecord(uint32_t type) {
  LightRecordDesc d;
  d.type = type;
  d.name = "Lamp";
  d.colour[0] = 0.5f, d.colour[1] = 0.25f, d.colour[2] = 1;
  d.atten[0] = 1, d.atten[1] = 0.5f, d.atten[2] = 0;
  d.position[0] = 10, d.position[1] = 20, d.position[2] = 30;
  d.direction[0] = 0, d.direction[1] = -1, d.direction[2] = 0;
  return d;
}

// A face of the cube depth map whose index table names plane 1 for texel
// 5 and plane 0 elsewhere; wide faces have more than 256 planes.
LightRecordDesc::Face CubeFace(int nPlanes) {
  LightRecordDesc::Face f;
  f.indices.assign(kDEPTH_MAP_CUBE_SIZE, 0);
  // Texel 5 names the last plane: 1 of 2, or 299 of 300, which no longer fits in one byte.
  f.indices[5] = (uint16_t)(nPlanes - 1);
  for (int k = 0; k < nPlanes; ++k) {
    f.packedNormals.push_back(LightPackNormal(0, 0, 1));
    // Packed distances count in steps of 4, so -25 reads back as -100 before the move to world
    // space. The 32767 of the other planes reads back as 1e9.
    f.packedDistances.push_back((int16_t)(k == nPlanes - 1 ? -25 : 32767));
  }
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------

TEST_F(LightFixture, RecordsOfEveryKeptTypeReadBackAndEndAtTheirLastByte) {
  struct Case {
    const char* what;
    LightRecordDesc d;
  };
  std::vector<Case> cases;
  cases.push_back({"point", LightTestRecord(kLIGHTTYPE_POINT)});
  cases.push_back({"directional", LightTestRecord(kLIGHTTYPE_DIRECTIONAL)});
  {
    LightRecordDesc d = LightTestRecord(kLIGHTTYPE_SPOT);
    d.cone = 60, d.penumbra = 30;
    cases.push_back({"spot", d});
  }
  {
    LightRecordDesc d = LightTestRecord(kLIGHTTYPE_PROJECTED);
    d.up[0] = 1, d.up[1] = 0, d.up[2] = 0;
    d.fov = 45, d.width = 64, d.height = 32, d.attenStart = 5, d.attenEnd = 500, d.projectionMode = 3;
    cases.push_back({"projected", d});
  }
  {
    LightRecordDesc d = LightTestRecord(kLIGHTTYPE_POINT);
    // The bit 0x4 goes with a halo record in the stream, which the reader has to consume for the
    // sentinel check to hold.
    d.flags |= 0x4;
    d.haloSize = 400, d.haloSecondSize = 0.5f;
    d.name = "";
    cases.push_back({"halo record, no name", d});
  }
  {
    LightRecordDesc d = LightTestRecord(kLIGHTTYPE_POINT);
    d.flags |= 0x200;
    // Faces 1, 2, 4 and 5 stay empty, so the reader meets absent faces both between and after the
    // present ones.
    d.faces[0] = CubeFace(2);      // one-byte index entries
    d.faces[3] = CubeFace(300);    // two-byte index entries
    cases.push_back({"cube depth maps", d});
  }
  {
    LightRecordDesc d = LightTestRecord(kLIGHTTYPE_DIRECTIONAL);
    d.flags |= 0x200;
    // Each texel names plane 1, the second group of four numbers below: normal (0, 0, 1) and
    // distance -7.
    d.faces[0].indices.assign(kDEPTH_MAP_DIRECTIONAL_SIZE, 1);
    d.faces[0].worldPlanes = {0, 1, 0, 5, 0, 0, 1, -7};
    d.depthBounds[3] = d.depthBounds[4] = d.depthBounds[5] = 100;
    cases.push_back({"directional depth map", d});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ELight* p = nullptr;
    bool bAtSentinel = false;
    ASSERT_TRUE(ReadRecord(c.d, p, &bAtSentinel));
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(bAtSentinel);
    const LightRecordDesc& d = c.d;
    EXPECT_EQ((int)d.type, p->m_eType);
    // An empty name in the record becomes a null pointer, not an empty string.
    EXPECT_EQ(d.name.empty(), p->m_szName == nullptr);
    if (p->m_szName) {
      EXPECT_STREQ(d.name.c_str(), p->m_szName);
    }
    EXPECT_EQ(EVec3(d.colour[0], d.colour[1], d.colour[2]), p->m_vColor);
    EXPECT_EQ(EVec3(d.position[0], d.position[1], d.position[2]), p->m_vPosition);
    EXPECT_EQ(d.atten[1], p->m_fLinearAtten);
    // Point lights are type 2, the one kept type below 3, and their direction is not compared.
    if (d.type >= 3) {
      EXPECT_EQ(EVec3(d.direction[0], d.direction[1], d.direction[2]), p->m_vDirection);
    }
    if (d.type == kLIGHTTYPE_SPOT) {
      EXPECT_EQ(60, p->m_fConeAngle);
      EXPECT_EQ(30, p->m_fPenumbraAngle);
      // The cosine of 60 degrees is 0.5, so the cone angle is used whole and not halved.
      EXPECT_NEAR(0.5f, p->m_fCosConeAngle, 1e-6f);
      EXPECT_NEAR(cosf(30 * 3.14159265f / 180), p->m_fCosInnerAngle, 1e-6f);
    }
    if (d.type == kLIGHTTYPE_PROJECTED) {
      ASSERT_NE(nullptr, p->m_pProjectedLight);
      const EProjectedLight& pl = *p->m_pProjectedLight;
      EXPECT_EQ(EVec3(1, 0, 0), p->m_vUp);
      EXPECT_EQ(45, pl.m_fFieldOfView);
      EXPECT_EQ(64, pl.m_fWidth);
      EXPECT_EQ(32, pl.m_fHeight);
      EXPECT_EQ(5, pl.m_fAttenStart);
      EXPECT_EQ(500, pl.m_fAttenEnd);
      EXPECT_EQ(3, pl.m_eProjectionMode);
      EXPECT_TRUE(p->IsDynamic()) << "projected lights are always dynamic";
      // Exactly 1, because each case takes its light off the lists again at the end of the loop.
      EXPECT_EQ(1, Lights().GetProjectedLights().Num());
    }
    if (d.flags & 0x200) {
      const bool dir = d.type == kLIGHTTYPE_DIRECTIONAL;
      // A directional light has a single map in slot 0; a point light has one for each of the six
      // cube faces.
      for (int i = 0; i < (dir ? 1 : 6); ++i) {
        EXPECT_EQ(d.faces[i].indices.size(), p->m_anIndexCount[i]) << i;
        EXPECT_EQ(d.faces[i].PlaneCount(dir), p->m_anPlaneCount[i]) << i;
      }
      if (dir) {
        const EPlane plane = p->GetDepthMapDirectionalPlane(EVec2(3, 4));
        EXPECT_EQ(EVec3(0, 0, 1), plane.n);
        EXPECT_EQ(-7, plane.d);
        EXPECT_EQ(100, p->m_DepthMapBounds.vMax.y);
      } else {
        // Texel 5 of faces 0 and 3 names their last plane: distance -25 x 4
        // relative to the light, moved to world space.
        for (int face : {0, 3}) {
          const EPlane plane = p->GetDepthMapCubePlane((CUBEMAPFACE)face, EVec2(5.5f, 0.5f));
          EXPECT_NEAR(1, plane.n.z, 1e-3f);
          // The move takes off the dot product of the normal and the light's position (10, 20,
          // 30). With a normal along z only the 30 counts, so the plane ends near -130.
          EXPECT_NEAR(-100 - 30 * plane.n.z, plane.d, 0.1f) << face;
          // Texel 0 names plane 0, so this is the 1e9 distance after the same move.
          EXPECT_EQ(1e9f - 30 * p->GetDepthMapCubePlane((CUBEMAPFACE)face, EVec2(0, 0)).n.z,
                    p->GetDepthMapCubePlane((CUBEMAPFACE)face, EVec2(0, 0)).d);
        }
      }
    }
    Lights().UnregisterLight(p);
    Lights().DeleteLight(p);
  }
}

// A record dropped on purpose still counts as read: the result is true, the reader stands at the
// sentinel, and neither the pool nor the list holds a light. The null pointer is what tells the
// caller. For a dynamic point light the deciding value is a linear term of 0, and its trace line
// says Unknown when the record has no name.
TEST_F(LightFixture, UnkeptTypesAndDynamicPointsWithoutLinearFalloffAreDropped) {
  struct Case {
    uint32_t type, flags;
    float linear;
    const char* name;
    const char* trace;  // null: none
  } cases[] = {
      {0, 0x10000, 0.5f, "A", nullptr},
      {1, 0x10000, 0.5f, "B", nullptr},
      {2, 0x10001, 0, "Torch", "Skipping a dynamic point light with non-linear falloff: Torch"},
      {2, 0x10001, 0, "", "Skipping a dynamic point light with non-linear falloff: Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    m_lines.clear();
    LightRecordDesc d = LightTestRecord(c.type);
    d.flags = c.flags;
    d.atten[1] = c.linear;
    d.name = c.name;
    // A marker that is not null, so the check below proves that the reader itself cleared the
    // pointer.
    ELight* p = reinterpret_cast<ELight*>(1);
    bool bAtSentinel = false;
    EXPECT_TRUE(ReadRecord(d, p, &bAtSentinel));
    EXPECT_TRUE(bAtSentinel);
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0, Lights().GetLightArray()->GetNumUsed());
    EXPECT_EQ(0, Lights().GetAllLights().Num());
    if (c.trace) {
      EXPECT_TRUE(Traced(c.trace));
    } else {
      EXPECT_TRUE(m_lines.empty());
    }
  }
  // A dynamic point light with a linear term stays, on both lists.
  LightRecordDesc d = LightTestRecord(kLIGHTTYPE_POINT);
  d.flags = 0x10001;
  ELight* p = nullptr;
  ASSERT_TRUE(ReadRecord(d, p));
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1, Lights().GetDynamicLights().Num());
}

// Two kinds of damage are treated differently. Missing bytes fail the whole read; a depth-map face
// that is complete in the stream but cannot be used is dropped alone, and its light is kept.
TEST_F(LightFixture, DamagedRecordsFailAndDamagedDepthMapsAreIgnored) {
  // A record cut short fails and keeps nothing.
  LightRecordDesc d = LightTestRecord(kLIGHTTYPE_SPOT);
  std::vector<uint8_t> bytes;
  WriteLightRecord(bytes, d, true);
  for (size_t cut : {(size_t)2, (size_t)9, bytes.size() - 1}) {
    EMemReader r(bytes.data(), (unsigned)cut);
    ELight* p = nullptr;
    EXPECT_FALSE(Lights().ReadMeshLight(r, 7, nullptr, p)) << cut;
    // A light taken from the pool for the record has to go back when a later field cannot be read.
    EXPECT_EQ(0, Lights().GetLightArray()->GetNumUsed());
  }
  // Depth maps that cannot answer every texel: each such face is dropped
  // with a warning and the record still ends where it should.
  struct Case {
    const char* what;
    LightRecordDesc::Face face;
  };
  std::vector<Case> faces;
  {
    LightRecordDesc::Face f = CubeFace(2);
    // With two planes the highest valid index is 1, so a single bad texel is enough to lose the
    // whole face.
    f.indices[700] = 2;  // past the plane count
    faces.push_back({"index past the planes", f});
  }
  {
    LightRecordDesc::Face f = CubeFace(2);
    // Texels from 100 on would have no entry to look up.
    f.indices.resize(100);
    faces.push_back({"short index table", f});
  }
  {
    LightRecordDesc::Face f = CubeFace(40);
    // Without an index table each texel reads the plane at its own position, so 40 planes answer
    // only the first 40 texels.
    f.indices.clear();
    faces.push_back({"fewer planes than texels", f});
  }
  {
    LightRecordDesc::Face f;
    // Even index 0 points past the end when there are no planes.
    f.indices.assign(kDEPTH_MAP_CUBE_SIZE, 0);
    faces.push_back({"indices without planes", f});
  }
  for (const Case& c : faces) {
    SCOPED_TRACE(c.what);
    m_lines.clear();
    LightRecordDesc dm = LightTestRecord(kLIGHTTYPE_POINT);
    dm.flags |= 0x200;
    dm.faces[1] = c.face;
    ELight* p = nullptr;
    bool bAtSentinel = false;
    ASSERT_TRUE(ReadRecord(dm, p, &bAtSentinel));
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(bAtSentinel);
    EXPECT_FALSE(p->HasDepthMapFace(1));
    EXPECT_TRUE(Traced("depth map face 1"));
    // Every direction through face 1 (+X... whichever face it is) is lit.
    for (int face = 0; face < 6; ++face) {
      const EVec3 dirs[6] = {EVec3(1, 0, 0), EVec3(-1, 0, 0), EVec3(0, 1, 0),
                             EVec3(0, -1, 0), EVec3(0, 0, 1), EVec3(0, 0, -1)};
      // A dropped face must answer like one that had no map at all: fully lit, not dark. The
      // sample points lie 50 units from the light along each axis.
      EXPECT_EQ(1.0f, p->GetSampleVisibility(p->m_vPosition + dirs[face] * 50.0f));
    }
    Lights().UnregisterLight(p);
    Lights().DeleteLight(p);
  }
}

TEST_F(LightFixture, RangesSpotConesAndHalosFollowTheRecord) {
  struct RangeCase {
    float k, l, q, range;
    float wantRange, wantLinear;
  } ranges[] = {
      {1, 0.5f, 0, kLIGHT_NO_RANGE, 32, 0.5f},
      {1, 0, 4, kLIGHT_NO_RANGE, 4, 0},
      {1, 0.5f, 4, kLIGHT_NO_RANGE, 4, 0.5f},
      {1, 0, 0, 100, 100, 0.16f},
      {1, 0, 0, kLIGHT_NO_RANGE, kLIGHT_NO_RANGE, 0},
  };
  for (const RangeCase& c : ranges) {
    ELight* p = Lights().AddLight();
    p->m_eType = kLIGHTTYPE_POINT;
    p->m_fConstantAtten = c.k, p->m_fLinearAtten = c.l, p->m_fQuadraticAtten = c.q, p->m_fRange = c.range;
    // RegisterLight fills in a missing range or linear term, and the numbers fit 16 divided by the
    // known one: a linear term of 0.5 gives range 32, and range 100 gives a linear term of 0.16. A
    // quadratic term of 4 gives range 4 with or without a linear one. With nothing to go by, the
    // light stays without a range.
    Lights().RegisterLight(p);
    EXPECT_FLOAT_EQ(c.wantRange, p->m_fRange) << c.l << " " << c.q;
    EXPECT_FLOAT_EQ(c.wantLinear, p->m_fLinearAtten) << c.range;
    Lights().UnregisterLight(p);
    Lights().DeleteLight(p);
  }
  struct SpotCase {
    float cone, penumbra, want;
  } spots[] = {{60, 5, 19.8f}, {60, 80, 60}, {60, 30, 30}};
  // The penumbra is held between a lower bound and the cone angle: 80 is cut to 60, the 5 is
  // raised to 19.8, which is 0.33 x 60, and 30 lies between them and stays.
  for (const SpotCase& c : spots) {
    LightRecordDesc d = LightTestRecord(kLIGHTTYPE_SPOT);
    d.cone = c.cone, d.penumbra = c.penumbra;
    ELight* p = nullptr;
    ASSERT_TRUE(ReadRecord(d, p));
    EXPECT_FLOAT_EQ(c.want, p->m_fPenumbraAngle) << c.penumbra;
    Lights().UnregisterLight(p);
    Lights().DeleteLight(p);
  }
  // Halos: a stored size is halved; a halo without its record gets the
  // defaults and the exponent texture.
  struct HaloCase {
    uint32_t flags;
    float size, second;
    float wantSize, wantSecond;
  } halos[] = {{0x10006, 400, 0.5f, 200, 0.5f}, {0x10002, 0, 0, 400, 0.15f}};
  // The rows differ in the flag 0x4, which goes with the halo record. With it the size 400 becomes
  // 200 and the second size is taken as stored; without it the halo gets 400 and 0.15.
  for (const HaloCase& c : halos) {
    LightRecordDesc d = LightTestRecord(kLIGHTTYPE_POINT);
    d.flags = c.flags, d.haloSize = c.size, d.haloSecondSize = c.second;
    ELight* p = nullptr;
    ASSERT_TRUE(ReadRecord(d, p));
    // The light knows its halo by id and the halo manager holds it, so the lookup has to come
    // before UnregisterLight.
    const EHalo* h = Halos().GetHalo(p->m_idHalo);
    ASSERT_NE(nullptr, h) << c.flags;
    EXPECT_FLOAT_EQ(c.wantSize, h->m_fSize);
    EXPECT_FLOAT_EQ(c.wantSecond, h->m_fSecondSize);
    EXPECT_EQ(77u, h->m_hTexture);
    EXPECT_EQ(EVec3(10, 20, 30), h->m_vPosition);
    Lights().UnregisterLight(p);
    EXPECT_EQ(0, Halos().GetHaloCount()) << "unregistering deletes the halo";
    Lights().DeleteLight(p);
  }
}

TEST_F(LightFixture, FadesVisibilityAndTheRigFlagFollowEachFrame) {
  // This light is not passed to RegisterLight, yet the fades must still run on it.
  ELight* p = Lights().AddLight();
  p->m_eType = kLIGHTTYPE_POINT;
  p->m_vColor = EVec3(0, 0, 0);
  p->m_vTargetColor = EVec3(1, 1, 1);
  p->m_fColorFadeTime = 2;
  p->m_fTargetIntensity = 3;
  p->m_fIntensityFadeTime = 1;
  // Steps of 0.5 against a fade time of 2 add a quarter of the way each. The intensity goes from 1
  // to 3 in a time of 1, so it reads 2 after one step and 3 after two. Both then hold at their
  // targets.
  const float wantColour[] = {0.25f, 0.5f, 0.75f, 1, 1, 1};
  const float wantIntensity[] = {2, 3, 3, 3, 3, 3};
  for (int i = 0; i < 6; ++i) {
    Lights().UpdateLights(0.5f);
    EXPECT_NEAR(wantColour[i], p->m_vColor.x, 1e-5f) << i;
    EXPECT_NEAR(wantColour[i], p->m_vColor.z, 1e-5f) << i;
    EXPECT_NEAR(wantIntensity[i], p->m_fIntensity, 1e-5f) << i;
  }
  // The remaining time must end at exactly 0 and not drop below it in the two steps after the fade
  // is done.
  EXPECT_EQ(0, p->m_fColorFadeTime);
  struct Case {
    EVec3 colour;
    float intensity;
    bool enabled, visible;
  } cases[] = {{EVec3(1, -1, 0), 1, true, false},
               {EVec3(1, 0, 0), 0, true, false},
               {EVec3(1, 0, 0), 1, false, false},
               {EVec3(0, 0, 0.1f), 1, true, true}};
  // The first row's components cancel out to 0 and the light counts as not visible, while 0.1 in a
  // single component is enough for the last row.
  for (const Case& c : cases) {
    p->m_vColor = c.colour;
    p->m_fIntensity = c.intensity;
    p->SetEnabled(c.enabled);
    EXPECT_EQ(c.visible, p->IsVisible()) << c.colour.x << " " << c.colour.y << " " << c.intensity;
  }
  // A light with a stale rig flag and no rig entity loses it.
  p->m_dwFlags |= kLIGHTFLAG_LIGHT_RIG;
  Lights().UpdateLights(0.1f);
  EXPECT_FALSE(p->IsLightRig());
  Lights().DeleteLight(p);
}

TEST_F(LightFixture, PoolNamesPsiColourAndDump) {
  ELight* a = Lights().AddLight();
  ELight* b = Lights().AddLight();
  ELight* c = Lights().AddLight();
  // These addresses may be compared but not followed, so m_pMesh is set back to null once the name
  // lookups are done.
  EMesh* meshA = reinterpret_cast<EMesh*>(0x100);
  EMesh* meshB = reinterpret_cast<EMesh*>(0x200);
  // The light's name is malloc memory, which is why b's name is released with free further down.
  a->m_szName = strdup("Sun");
  b->m_szName = strdup("Sun");
  a->m_pMesh = meshA;
  b->m_pMesh = meshB;
  EXPECT_EQ(0u, Lights().FindLightByName(nullptr, nullptr));
  // Without a mesh, two lights of one name resolve to the one added first; giving a mesh picks out
  // the other, and a mesh that neither has finds nothing.
  EXPECT_EQ(a->m_id, Lights().FindLightByName("Sun", nullptr));
  EXPECT_EQ(b->m_id, Lights().FindLightByName("Sun", meshB));
  EXPECT_EQ(0u, Lights().FindLightByName("sun", nullptr)) << "case counts";
  EXPECT_EQ(0u, Lights().FindLightByName("Sun", reinterpret_cast<EMesh*>(0x300)));
  EXPECT_EQ(b, Lights().GetLight(b->m_id));
  EXPECT_EQ(nullptr, Lights().GetLight(0));
  a->m_pMesh = b->m_pMesh = nullptr;

  c->m_dwFlags |= kLIGHTFLAG_PSI;
  // The colour goes to lights with the PSI flag and into the scene factors; light a, without the
  // flag, stays white.
  Lights().SetPsiLightColor(EVec3(0.2f, 0.3f, 0.4f));
  EXPECT_EQ(EVec3(0.2f, 0.3f, 0.4f), c->m_vColor);
  EXPECT_EQ(EVec3(1, 1, 1), a->m_vColor);
  EXPECT_EQ(EVec3(0.2f, 0.3f, 0.4f), Lights().m_SceneFactors.m_vPsiLightColor);

  a->m_eType = kLIGHTTYPE_POINT;
  // The dump cuts positions towards zero: 1.9 prints as 1 and -2.7 as -2.
  a->m_vPosition = EVec3(1.9f, -2.7f, 300);
  a->m_vColor = EVec3(1, 0.5f, 0.25f);
  a->m_fIntensity = 2;
  a->m_dwFlags |= kLIGHTFLAG_DYNAMIC | kLIGHTFLAG_SWITCHABLE;
  b->m_eType = kLIGHTTYPE_DIRECTIONAL;
  free(b->m_szName);
  b->m_szName = nullptr;
  c->m_eType = kLIGHTTYPE_SPOT;
  c->m_dwFlags |= kLIGHTFLAG_LIGHT_RIG;
  // The boost is added to the rig light's colour in the dump, so c's (0.2, 0.3, 0.4) prints as
  // (0.3, 0.4, 0.5).
  Lights().m_SceneFactors.m_vLightRigBoost = EVec3(0.1f, 0.1f, 0.1f);
  // This factor and a's intensity of 2 multiply to 1, so a's colour is expected unchanged, its
  // 0.25 printed as 0.2.
  Lights().m_SceneFactors.m_fDynamicLightIntensity = 0.5f;
  m_lines.clear();
  Lights().DumpLightInfo();
  const char* want[] = {
      "------------------------",
      "Scene Lights",
      "------------------------",
      "Point light 'Sun', position (1, -2, 300), color (1.0, 0.5, 0.2), dynamic, switchable",
      "Directional light 'Unnamed', position (0, 0, 0), color (1.0, 1.0, 1.0)",
      "Spot light 'Unnamed', position (0, 0, 0), color (0.3, 0.4, 0.5), light rig",
      "------------------------",
      "Total scene lights: 3",
      "------------------------",
  };
  ASSERT_EQ(9u, m_lines.size());
  // Each line is searched and not compared whole, so text around the wanted part does not matter;
  // the order and the number of lines do.
  for (int i = 0; i < 9; ++i) EXPECT_NE(std::string::npos, m_lines[i].find(want[i])) << m_lines[i];
  Lights().DeleteLight(a);
  Lights().DeleteLight(b);
  Lights().DeleteLight(c);
}

TEST_F(LightFixture, TheLightAfterTheLastIsRefused) {
  std::vector<ELight*> made;
  for (int i = 0; i < ELightManager::kMAX_LIGHTS; ++i) {
    made.push_back(Lights().AddLight());
    ASSERT_NE(nullptr, made.back()) << i;
  }
  // Asked before the extra call as well, which ties the message to the refusal and not to the last
  // light that still fits.
  EXPECT_FALSE(Traced("Exceeded maximum number of lights in a level"));
  EXPECT_EQ(nullptr, Lights().AddLight());
  EXPECT_TRUE(Traced("Exceeded maximum number of lights in a level"));
  // A record read into a full pool fails.
  ELight* p = nullptr;
  EXPECT_FALSE(ReadRecord(LightTestRecord(kLIGHTTYPE_POINT), p));
  for (ELight* l : made) Lights().DeleteLight(l);
  // Deleting a null light must be accepted.
  Lights().DeleteLight(nullptr);
}

// Assigning one light to another has to duplicate the name, the tables, the projected part and the
// halo. Each light gives up what it holds when it goes, so a shared pointer would be released
// twice.
TEST_F(LightFixture, ACopyOwnsItsTablesAndHaloAndHasNoShadowCamera) {
  LightRecordDesc d = LightTestRecord(kLIGHTTYPE_PROJECTED);
  d.flags |= 0x200 | 0x2;
  d.faces[2] = CubeFace(2);
  ELight* src = nullptr;
  ASSERT_TRUE(ReadRecord(d, src));
  // Set so that the copy can be seen to leave it out.
  src->m_pProjectedLight->m_pShadowCamera = new ECamera();
  src->m_pProjectedLight->m_hRenderedTexture = 0;
  ELight* copy = Lights().AddLight();
  *copy = *src;
  EXPECT_STREQ("Lamp", copy->m_szName);
  EXPECT_NE(src->m_szName, copy->m_szName);
  ASSERT_NE(nullptr, copy->m_pProjectedLight);
  EXPECT_NE(src->m_pProjectedLight, copy->m_pProjectedLight);
  EXPECT_EQ(nullptr, copy->m_pProjectedLight->m_pShadowCamera);
  EXPECT_EQ(10000, copy->m_pProjectedLight->m_fAttenEnd);
  EXPECT_NE(src->m_apIndexTable[2], copy->m_apIndexTable[2]);
  EXPECT_NE(src->m_apPlaneTable[2], copy->m_apPlaneTable[2]);
  // Two planes need one-byte entries, so this length covers the whole table.
  EXPECT_EQ(0, memcmp(src->m_apIndexTable[2], copy->m_apIndexTable[2], kDEPTH_MAP_CUBE_SIZE));
  EXPECT_FALSE(copy->GetFlags() & kLIGHTFLAG_CACHE_VALID);
  ASSERT_NE(0u, copy->m_idHalo);
  EXPECT_NE(src->m_idHalo, copy->m_idHalo);
  EXPECT_EQ(2, Halos().GetHaloCount());
  // Each light frees only its own: the source goes first, the copy after.
  Lights().UnregisterLight(src);
  Lights().DeleteLight(src);
  EXPECT_EQ(1, Halos().GetHaloCount());
  // The source is gone by now, so a table shared with it would be read after its release.
  EXPECT_EQ(0, copy->GetDepthMapCubePlane((CUBEMAPFACE)2, EVec2(0, 0)).n.x);
  Lights().UnregisterLight(copy);
  Lights().DeleteLight(copy);
  EXPECT_EQ(0, Halos().GetHaloCount());
}

// A projected light's picture named for a camera channel makes the light show
// that channel; the channel's target takes the picture's size.
TEST_F(LightFixture, ProjectedLightNamesItsMonitorChannelByItsTexture) {
  struct Case {
    const char* texture;
    int channel;
  };
  // The digit behind _ch picks the channel and a dot must follow it, whatever the extension.
  // Channel 5 is refused, and so is screen_ch2dds, which lacks the dot.
  const Case cases[] = {{"textures/screen_ch2.dds", 2}, {"textures/screen_ch4.tga", 4},
                        {"textures/screen_ch5.dds", -1}, {"textures/screen_ch2dds", -1},
                        {"textures/plain.dds", -1},      {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    // The width 7 marks a channel the read did not touch, so a change to any channel but the named
    // one is noticed.
    for (int i = 0; i < GameApp::kNUM_CAMERA_CHANNELS; ++i) m_pApp->GetCameraChannel(i).m_dwWidth = 7;
    LightRecordDesc d = LightTestRecord(kLIGHTTYPE_PROJECTED);
    d.projectedTexture = c.texture;
    ELight* p = nullptr;
    bool bAtSentinel = false;
    ASSERT_TRUE(ReadRecord(d, p, &bAtSentinel));
    EXPECT_TRUE(bAtSentinel);
    ASSERT_NE(nullptr, p->m_pProjectedLight);
    EXPECT_EQ(c.channel, p->m_pProjectedLight->m_iMonitorChannel);
    // Without a texture loaded the target keeps the monitors' usual size.
    for (int i = 0; i < GameApp::kNUM_CAMERA_CHANNELS; ++i)
      EXPECT_EQ(i == c.channel ? 128u : 7u, m_pApp->GetCameraChannel(i).m_dwWidth) << i;
    Lights().UnregisterLight(p);
    Lights().DeleteLight(p);
  }
}

// Loads a real picture through a real renderer and texture manager, so its 32 x 16 size can reach
// channel 3. It builds its own application in place of the fixture's and is skipped when there is
// no display.
TEST(LightTextureTest, ProjectedPictureSizesItsChannelAndTakesTheModelsMemoryCategory) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/lighttexXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  ASSERT_EQ(0, mkdir((dir + "/textures").c_str(), 0700));
  ASSERT_TRUE(gfxtest::WritePlainDDS(dir + "/textures/screen_ch3.dds", kTEXTUREFORMAT_8888, 32, 16));
  gFile->AddReadPath(dir.c_str(), true);

  PCGameApp* pApp = new PCGameApp();
  gGameApp = pApp;
  ERenderer* pRenderer = gfxtest::StartWindowedRenderer(64, 64);
  ASSERT_NE(nullptr, pRenderer);
  pApp->m_pRenderer = pRenderer;
  pApp->createLightManagers();
  EGameTextureManager* pTextures = new EGameTextureManager();
  pApp->m_pGameTextureManager = pTextures;

  struct Case {
    int dataType;
    unsigned flags;
  };
  // Data types 1 to 4 each give their own value in the upper 16 bits of the texture's flags, and
  // type 1 sets bit 0 too. The types 0 and 5 lie outside that range and leave all of these bits
  // clear.
  const Case cases[] = {{1, 0x10001u}, {2, 0x20000u}, {3, 0x30000u}, {4, 0x40000u}, {0, 0u}, {5, 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataType);
    EMesh mesh;
    EModel* pModel = new EModel();
    // The category comes from the model of the mesh handed to ReadMeshLight, so each round gets a
    // new mesh and model.
    pModel->m_eDataType = c.dataType;
    mesh.SetModel(pModel);
    // Reset in each round, so that 32 x 16 can only come from this round's read.
    pApp->GetCameraChannel(3).m_dwWidth = pApp->GetCameraChannel(3).m_dwHeight = 7;

    LightRecordDesc d = LightTestRecord(kLIGHTTYPE_PROJECTED);
    // The prefix, the capitals and the forward slashes are all gone from the name the texture
    // manager is expected to keep, and the file must still be found in the temporary folder.
    d.projectedTexture = "WorkResource/Textures/screen_ch3.dds";
    std::vector<uint8_t> bytes;
    WriteLightRecord(bytes, d, true);
    EMemReader r(bytes.data(), (unsigned)bytes.size());
    ELight* p = nullptr;
    ASSERT_TRUE(pApp->m_pLightManager->ReadMeshLight(r, 7, &mesh, p));
    ASSERT_NE(nullptr, p);
    const EProjectedLight& pl = *p->m_pProjectedLight;
    EXPECT_EQ(3, pl.m_iMonitorChannel);
    EXPECT_EQ(32u, pApp->GetCameraChannel(3).m_dwWidth);
    EXPECT_EQ(16u, pApp->GetCameraChannel(3).m_dwHeight);
    const EGameTexture* pTexture = pTextures->GetTexture(pl.m_idTexture);
    ASSERT_NE(nullptr, pTexture);
    EXPECT_STREQ("textures\\screen_ch3.dds", pTexture->m_szName);
    EXPECT_EQ(c.flags, pTexture->m_dwFlags & 0xFFFF0001u);
    // Saved first, because pl refers into the light and must not be read after DeleteLight.
    const unsigned idTexture = pl.m_idTexture;
    pApp->m_pLightManager->UnregisterLight(p);
    pApp->m_pLightManager->DeleteLight(p);
    // Removed in each round, so the next one does not start with a texture that carries this
    // round's category.
    pTextures->DeleteTexture(idTexture, true);
  }

  // Textures go before the renderer and the renderer before the video subsystem under it. The
  // application's pointers are cleared on the way, so it is not left holding a deleted object.
  delete pTextures;
  pApp->m_pGameTextureManager = nullptr;
  pApp->releaseLightManagers();
  pApp->m_pRenderer = nullptr;
  pRenderer->Shutdown();
  delete pRenderer;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gGameApp = nullptr;
  delete pApp;
  // A folder that cannot be removed marks the test as failed.
  if (system(("rm -rf " + dir).c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
}

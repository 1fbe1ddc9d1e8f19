// Mesh properties and keyframe mesh animations from scripts, and the
// dialogue and event file writers read back by the event reader.
#include <cstdio>
#include <string>
#include <vector>

#include "Event/EEventAnim.h"
#include "ScriptVM/ScriptEventFile.h"
#include "ScriptWorldFixture.h"
#include "VERirezo/Mesh.h"

class ScriptMeshEventTest : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    box = Make("box", EVec3(0, 0, 0));
    box->SetMesh(new EMesh, false);
    m_Lines.clear();
  }
  std::string Console(const char* code) {
    EErrorManager::InhibitDebugString(true);
    EXPECT_TRUE(Run(code)) << code;
    std::string s = *EErrorManager::sm_buf ? *EErrorManager::sm_buf : "";
    EErrorManager::sm_buf = EString("");
    EErrorManager::InhibitDebugString(false);
    return s;
  }
  std::string Path(const std::string& rel) const { return m_Dir + "/" + rel; }
  std::vector<uint8_t> Bytes(const std::string& rel) const {
    std::vector<uint8_t> out;
    FILE* f = fopen(Path(rel).c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
    fclose(f);
    return out;
  }
  // Writes the source, runs MakeDialogFile on it and loads the result.
  std::vector<uint8_t> Dialog(const std::string& text, EEventAnim& track) {
    WriteFile("in.txt", text);
    EXPECT_EQ(1.0f, Num("MakeDialogFile('" + Path("in.txt") + "', '" + Path("out.eve") + "')"));
    std::vector<uint8_t> bytes = Bytes("out.eve");
    EXPECT_TRUE(track.loadFromMemory(bytes.data(), (uint32_t)bytes.size())) << AllLines();
    return bytes;
  }
  static std::string Words(const EEventAnim& track) {
    std::string s;
    if (track.numChannels() != 1) return "?";
    const EEventAnimChannel& c = track.getChannel(0);
    for (uint32_t i = 0; i < c.numKeys(); ++i)
      s += std::to_string((int)c.getKey(i).getTime()) + ":" + (c.getKey(i).getItem() ? c.getKey(i).getItem() : "") + " ";
    return s;
  }

  EMeshEntity* box = nullptr;
};

TEST_F(ScriptMeshEventTest, BoxSpeedAndEntityMeshAnimation) {
  EMesh* mesh = box->GetMesh();
  mesh->SetBox(EBox3(EVec3(-1, 0, -2), EVec3(3, 4, 2)));
  ASSERT_TRUE(Run("gA, gB, gC, gD, gE, gF = GetBoundingBox(gLSO.box)"));
  const char* names[] = {"gA", "gB", "gC", "gD", "gE", "gF"};
  const float want[] = {1, 2, 0, 2, 2, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(want[i], Num(names[i])) << names[i];

  ASSERT_TRUE(Run("SetEntityAnimSpeedScale(gLSO.box, 2)"));
  EXPECT_EQ(2.0f, Num("GetEntityAnimSpeedScale(gLSO.box)"));
  ASSERT_TRUE(Run("SetAnimSpeedScale(gLSO.box, 0.25)"));
  EXPECT_EQ(0.25f, mesh->GetAnimSpeedScale());

  ASSERT_TRUE(Run("StartEntityMeshAnim(gLSO.box, 0, 1)"));
  EXPECT_EQ(0.0f, Num("IsEntityMeshAnimDone(gLSO.box, 'ignored')"));
  EXPECT_NE(0u, mesh->GetFlags() & EMesh::kFLAG_FrameAnimRunning);
  ASSERT_TRUE(Run("StopEntityMeshAnim(gLSO.box, 1)"));
  EXPECT_EQ(1.0f, Num("IsEntityMeshAnimDone(gLSO.box)"));

  // A model without a collision tree contains nothing.
  EXPECT_EQ(0.0f, Num("PointIsContainedBy(0, 1, 0, gLSO.box)"));
  // The coordinates are read before the mesh, so their traces come first.
  m_Lines.clear();
  EXPECT_EQ("nil", Str("PointIsContainedBy({}, 1, 0, nil)"));
  ASSERT_EQ(2u, m_Lines.size()) << AllLines();
  EXPECT_NE(std::string::npos, m_Lines[0].find("argument 1 is table"));
  EXPECT_NE(std::string::npos, m_Lines[1].find("NULL script object passed"));
}

TEST_F(ScriptMeshEventTest, PropertyZeroWarnsAndNamedMeshesNotFound) {
  EXPECT_EQ("ScriptVM: 0 passed in as property constant. This probably isn't what you want.\n",
            Console("SetMeshProperty(gLSO.box, 0, 1)"));
  EXPECT_EQ("", Console("SetMeshMaterialProperty(gLSO.box, 16, 1, 'nothing.dds')"));
  for (const char* call : {"StartMeshAnim('Door', 0, 1)", "StopMeshAnim('Door')", "IsMeshAnimDone('Door')"}) {
    m_Lines.clear();
    EXPECT_EQ("nil", Str(call)) << call;
    const std::string fn(call, strchr(call, '(') - call);
    ASSERT_EQ(1u, m_Lines.size()) << AllLines();
    EXPECT_EQ("ScriptVM " + fn + ": Could not find mesh 'Door'", m_Lines[0]);
  }
}

TEST_F(ScriptMeshEventTest, DialogFileIsByteExactAndLoads) {
  EEventAnim track;
  const std::vector<uint8_t> bytes = Dialog("10 hello 25 world", track);
  const std::vector<uint8_t> want = {
      0x45, 0x56, 0x45, 0x50, 100, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 13, 0,
      'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 0,
      1, 0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 25, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(55u, bytes.size());
  EXPECT_EQ(want, bytes);
  EXPECT_EQ("10:hello 25:world ", Words(track));
  EXPECT_EQ(1, CountLines("Reading ASCII file '"));
  EXPECT_EQ(1, CountLines("  10 hello"));
  EXPECT_EQ(1, CountLines("Writing dialog file '"));

  const struct {
    const char* source;
    const char* words;
  } cases[] = {
      {"", ""},
      {"0x1F hex 010 oct\n\n 7\tend,!", "31:hex 8:oct 7:end,! "},
      // An item that is no frame number is skipped; reading goes on.
      {"5 one\nnot-a-frame two 9 three\nstray", "5:one 9:three "},
      {"4", ""},
  };
  for (const auto& c : cases) {
    EEventAnim t;
    const std::vector<uint8_t> b = Dialog(c.source, t);
    EXPECT_EQ(c.words, Words(t)) << c.source;
    if (!c.source[0]) {
      ASSERT_EQ(27u, b.size());
      EXPECT_EQ(1, b[16]);
      EXPECT_EQ(0, b[18]);
    }
  }
  EXPECT_EQ(1, CountLines("'not-a-frame' is not a frame number; skipped")) << AllLines();
}

TEST_F(ScriptMeshEventTest, DialogLimitsStopWithATrace) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += std::to_string(i) + " w" + std::to_string(i) + "\n";
  EEventAnim track;
  Dialog(many, track);
  ASSERT_EQ(1u, track.numChannels());
  EXPECT_EQ(256u, track.getChannel(0).numKeys());
  EXPECT_EQ(1, CountLines("more than 256 words")) << AllLines();

  m_Lines.clear();
  std::string longWords;
  for (int i = 0; i < 20; ++i) longWords += std::to_string(i) + " " + std::string(300, (char)('a' + i)) + "\n";
  const std::vector<uint8_t> bytes = Dialog(longWords, track);
  EXPECT_EQ(13u, track.getChannel(0).numKeys()) << "13 words of 301 bytes fit in 4096";
  EXPECT_EQ(13u * 301u + 1u, (unsigned)(bytes[16] | (bytes[17] << 8)));
  EXPECT_EQ(1, CountLines("more than 4096 bytes of words")) << AllLines();
}

TEST_F(ScriptMeshEventTest, FilesThatDoNotOpenAndTheEventConverter) {
  m_Lines.clear();
  EXPECT_EQ(1.0f, Num("MakeDialogFile('" + Path("missing.txt") + "', '" + Path("created.eve") + "')"));
  EXPECT_EQ(1, CountLines("Failed to open '" + Path("missing.txt") + "'  file")) << AllLines();
  EXPECT_TRUE(Bytes("created.eve").empty());
  WriteFile("in.txt", "1 a\n");
  m_Lines.clear();
  EXPECT_EQ(1.0f, Num("MakeDialogFile('" + Path("in.txt") + "', '" + Path("no/such/dir.eve") + "')"));
  ASSERT_EQ(1u, m_Lines.size()) << AllLines();
  EXPECT_EQ("Failed to open '" + Path("no/such/dir.eve") + "' file", m_Lines[0]);
  m_Lines.clear();
  EXPECT_EQ(1.0f, Num("MakeDialogFile({}, nil)"));
  EXPECT_EQ(1, CountLines("Failed to open '(null)'  file")) << AllLines();

  WriteFile("ev.txt", "3 10 hello there\n0 5 step\n");
  EXPECT_EQ(1.0f, Num("MakeEventFile('" + Path("ev.txt") + "', '" + Path("ev.eve") + "')"));
  const std::vector<uint8_t> bytes = Bytes("ev.eve");
  EEventAnim track;
  ASSERT_TRUE(track.loadFromMemory(bytes.data(), (uint32_t)bytes.size()));
  EXPECT_EQ(16u, track.numChannels());
  ASSERT_EQ(1u, track.getChannel(3).numKeys());
  EXPECT_STREQ("hello there", track.getChannel(3).getKey(0).getItem());
  EXPECT_EQ(1.0f, Num("MakeEventFile('" + Path("none.txt") + "', '" + Path("x.eve") + "')"));
}

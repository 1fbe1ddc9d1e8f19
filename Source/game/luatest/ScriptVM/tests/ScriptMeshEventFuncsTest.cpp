// Mesh properties and keyframe mesh animations from scripts, and the
// dialogue and event file writers read back by the event reader.
#include <cstdio>
#include <string>
#include <vector>

#include "Event/EEventAnim.h"
#include "PlbWriter.h"
#include "ScriptVM/ScriptEventFile.h"
#include "ScriptWorldFixture.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/TextureManager.h"

// Gives each test an entity named box with an empty mesh, and helpers that take files through the
// natives and back. Dialog writes a source text, has the script native convert it and loads the
// result into an EEventAnim, whose keys Words prints as one string. Console catches printed text,
// while traces are counted in m_Lines.
class ScriptMeshEventTest : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    box = Make("box", EVec3(0, 0, 0));
    box->SetMesh(new EMesh, false);
    // Drops what the set-up traced, so that the tests count from zero.
    m_Lines.clear();
  }
  // While debug output is inhibited, the text is taken from sm_buf. The buffer is emptied before
  // normal output returns, so one call's text does not turn up in the next.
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
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f) return out;
    // An int, because fgetc returns EOF outside the range of a byte; in a char, the byte 0xFF
    // could be taken for the end.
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
    // EXPECT lets the bytes be returned even when loading fails, and the message shows the traces.
    EXPECT_TRUE(track.loadFromMemory(bytes.data(), (uint32_t)bytes.size())) << AllLines();
    return bytes;
  }
  static std::string Words(const EEventAnim& track) {
    std::string s;
    // A dialogue track has one channel; any other number gives "?", which matches none of the
    // expected strings.
    if (track.numChannels() != 1) return "?";
    const EEventAnimChannel& c = track.getChannel(0);
    for (uint32_t i = 0; i < c.numKeys(); ++i)
      s += std::to_string((int)c.getKey(i).getTime()) + ":" + (c.getKey(i).getItem() ? c.getKey(i).getItem() : "") + " ";
    return s;
  }

  // Made anew for each test in SetUp and known to the scripts as gLSO.box.
  EMeshEntity* box = nullptr;
};

TEST_F(ScriptMeshEventTest, BoxSpeedAndEntityMeshAnimation) {
  EMesh* mesh = box->GetMesh();
  mesh->SetBox(EBox3(EVec3(-1, 0, -2), EVec3(3, 4, 2)));
  ASSERT_TRUE(Run("gA, gB, gC, gD, gE, gF = GetBoundingBox(gLSO.box)"));
  const char* names[] = {"gA", "gB", "gC", "gD", "gE", "gF"};
  // The native gives the centre and then the half sizes: the box from (-1, 0, -2) to (3, 4, 2) has
  // centre (1, 2, 0) and reaches 2 each way.
  const float want[] = {1, 2, 0, 2, 2, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(want[i], Num(names[i])) << names[i];

  ASSERT_TRUE(Run("SetEntityAnimSpeedScale(gLSO.box, 2)"));
  EXPECT_EQ(2.0f, Num("GetEntityAnimSpeedScale(gLSO.box)"));
  // This scale sits on the mesh and is read from there; the entity's own scale just above is read
  // back through its native.
  ASSERT_TRUE(Run("SetAnimSpeedScale(gLSO.box, 0.25)"));
  EXPECT_EQ(0.25f, mesh->GetAnimSpeedScale());

  ASSERT_TRUE(Run("StartEntityMeshAnim(gLSO.box, 0, 1)"));
  // The extra argument is accepted and makes no difference.
  EXPECT_EQ(0.0f, Num("IsEntityMeshAnimDone(gLSO.box, 'ignored')"));
  EXPECT_NE(0u, mesh->GetFlags() & EMesh::kFLAG_FrameAnimRunning);
  ASSERT_TRUE(Run("StopEntityMeshAnim(gLSO.box, 1)"));
  EXPECT_EQ(1.0f, Num("IsEntityMeshAnimDone(gLSO.box)"));

  // A model without a collision tree contains nothing.
  EXPECT_EQ(0.0f, Num("PointIsContainedBy(0, 1, 0, gLSO.box)"));
  // The coordinates are read before the mesh, so their traces come first.
  m_Lines.clear();
  // Both the first coordinate and the mesh are wrong here, so the order of the two traces shows
  // the order of reading.
  EXPECT_EQ("nil", Str("PointIsContainedBy({}, 1, 0, nil)"));
  ASSERT_EQ(2u, m_Lines.size()) << AllLines();
  EXPECT_NE(std::string::npos, m_Lines[0].find("argument 1 is table"));
  EXPECT_NE(std::string::npos, m_Lines[1].find("NULL script object passed"));
}

TEST_F(ScriptMeshEventTest, PropertyZeroWarnsAndNamedMeshesNotFound) {
  // The warning goes to the debug output, so it is caught with Console, and its text must match to
  // the last character.
  EXPECT_EQ("ScriptVM: 0 passed in as property constant. This probably isn't what you want.\n",
            Console("SetMeshProperty(gLSO.box, 0, 1)"));
  // A texture name that no fragment has is passed over in silence.
  EXPECT_EQ("", Console("SetMeshMaterialProperty(gLSO.box, 16, 1, 'nothing.dds')"));
  for (const char* call : {"StartMeshAnim('Door', 0, 1)", "StopMeshAnim('Door')", "IsMeshAnimDone('Door')"}) {
    m_Lines.clear();
    EXPECT_EQ("nil", Str(call)) << call;
    // The native's name is the text before the bracket, and the trace must begin with it.
    const std::string fn(call, strchr(call, '(') - call);
    ASSERT_EQ(1u, m_Lines.size()) << AllLines();
    EXPECT_EQ("ScriptVM " + fn + ": Could not find mesh 'Door'", m_Lines[0]);
  }
}

// Keyframe animations by model name: the mesh of that exact name anywhere in
// the active domain's tree of domains and meshes, a child mesh included.
TEST_F(ScriptMeshEventTest, MeshAnimationsFindTheirMeshByModelName) {
  EMeshManager::Get();
  PlbMeshDesc door;
  door.name = "Door";
  door.children.emplace_back();
  door.children[0].name = "Hinge";
  const std::vector<uint8_t> bytes = MakeSingleMeshScene(door);
  // Built from iterators, so zero bytes inside the file data are kept; a C string would end at the
  // first.
  WriteFile("door.plb", std::string(bytes.begin(), bytes.end()));
  EMesh* pDoor = app.m_pLevelDomain->LoadSingleMesh("door.plb", kDATATYPE_LEVEL_WORLD);
  ASSERT_NE(nullptr, pDoor) << AllLines();
  // The mesh hangs in the level domain, below the active main domain, so the search has to go down
  // through the tree to find it.
  app.m_pLevelDomain->AddMesh(pDoor);
  ASSERT_EQ(1, pDoor->GetNumChildren());
  EMesh* pHinge = pDoor->GetChild(0);
  ASSERT_EQ(app.m_pMainDomain, app.GetSceneManager()->GetActiveDomain()) << "the level domain is a child of it";

  // The child alone.
  ASSERT_TRUE(Run("StartMeshAnim('Hinge', 0, 1)"));
  // Starting the child leaves its parent at rest, which shows that the child itself was found and
  // not just its top mesh.
  EXPECT_NE(0u, pHinge->GetFlags() & EMesh::kFLAG_FrameAnimRunning);
  EXPECT_EQ(0u, pDoor->GetFlags() & EMesh::kFLAG_FrameAnimRunning);
  EXPECT_EQ(0.0f, Num("IsMeshAnimDone('Hinge')"));
  EXPECT_EQ(1.0f, Num("IsMeshAnimDone('Door')"));
  // The top mesh, then stopped with its child.
  ASSERT_TRUE(Run("StartMeshAnim('Door', 0, 1)"));
  EXPECT_EQ(0.0f, Num("IsMeshAnimDone('Door')"));
  ASSERT_TRUE(Run("StopMeshAnim('Door')"));
  EXPECT_EQ(1.0f, Num("IsMeshAnimDone('Door')"));
  // Hinge was started by its own call above, so its being done shows that the stop on Door reached
  // the child.
  EXPECT_EQ(1.0f, Num("IsMeshAnimDone('Hinge')"));

  // The name is compared exactly, and only the active domain is searched.
  m_Lines.clear();
  // Differs from the mesh's name only in the case of the first letter, which is enough to miss it.
  EXPECT_EQ("nil", Str("IsMeshAnimDone('door')"));
  ASSERT_EQ(1u, m_Lines.size()) << AllLines();
  EXPECT_EQ("ScriptVM IsMeshAnimDone: Could not find mesh 'door'", m_Lines[0]);
  // Door still exists, but it is not below the inventory domain, so the same call now fails and
  // the flag stays off.
  app.GetSceneManager()->SetActiveDomain(app.m_pInventoryDomain);
  m_Lines.clear();
  EXPECT_EQ("nil", Str("StartMeshAnim('Door', 0, 1)"));
  EXPECT_EQ(0u, pDoor->GetFlags() & EMesh::kFLAG_FrameAnimRunning);
  ASSERT_EQ(1u, m_Lines.size()) << AllLines();
  EXPECT_EQ("ScriptVM StartMeshAnim: Could not find mesh 'Door'", m_Lines[0]);
  // Puts the main domain back, so that the tear-down runs with the domain the test began with.
  app.GetSceneManager()->SetActiveDomain(app.m_pMainDomain);
}

// Meshes with fragments read from a scene file: a renderer, the game
// textures and the application's fragment pool.
class ScriptMeshFragTest : public ScriptMeshEventTest {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    ScriptMeshEventTest::SetUp();
    // An ASSERT that fails in the base set-up returns only from that function, so the failure has
    // to be asked for here before going on.
    if (HasFatalFailure()) return;
    // The renderer comes before the texture manager and the fragment pool, and TearDown takes them
    // away in the reverse order.
    m_pRenderer = gfxtest::StartWindowedRenderer(64, 64);
    ASSERT_NE(nullptr, m_pRenderer);
    app.m_pGameTextureManager = new EGameTextureManager();
    app.m_pMeshFragManager = new EMeshFragManager();
    EMeshManager::Get();
  }
  void TearDown() override {
    // The loaded mesh gives its fragments back while the pool and the
    // renderer live.
    if (m_pLoaded) {
      // The entity gets another mesh first, so that it does not keep a pointer to the one about to
      // be deleted.
      box->SetMesh(new EMesh, false);
      delete m_pLoaded;
      m_pLoaded = nullptr;
    }
    delete app.m_pMeshFragManager;
    app.m_pMeshFragManager = nullptr;
    delete app.m_pGameTextureManager;
    app.m_pGameTextureManager = nullptr;
    // Null when the set-up stopped early. The shutdown comes before the delete, and SDL's video
    // system is closed last.
    if (m_pRenderer) {
      m_pRenderer->Shutdown();
      delete m_pRenderer;
      m_pRenderer = nullptr;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    ScriptMeshEventTest::TearDown();
  }

  // A mesh of a scene file, the entity's while the test runs.
  EMesh* Load(const char* szFile) {
    EMesh* pMesh = app.m_pLevelDomain->LoadSingleMesh(szFile, kDATATYPE_LEVEL_WORLD);
    if (!pMesh) return nullptr;
    // The entity gets an instance of the loaded mesh, not the mesh itself. Call Load once per
    // test: m_pLoaded holds a single mesh for TearDown to delete.
    m_pLoaded = static_cast<EMesh*>(pMesh->Instantiate());
    box->SetMesh(m_pLoaded, false);
    return m_pLoaded;
  }

  ERenderer* m_pRenderer = nullptr;
  // The instance made by Load, owned by the fixture; null until a load succeeds.
  EMesh* m_pLoaded = nullptr;
};

// The texture limits the top mesh's own fragments only; every fragment of a
// child mesh changes whatever its texture. Fragment flags and material flags
// alike.
TEST_F(ScriptMeshFragTest, TheTextureFilterAppliesToTheTopMeshOnly) {
  // The files are written as .dds, while the scene and the filter by name below use .tga names.
  for (const char* name : {"a.dds", "b.dds"})
    ASSERT_TRUE(gfxtest::WritePlainDDS(m_Dir + "/" + name, kTEXTUREFORMAT_8888, 4, 4));
  PlbSceneDesc scene;
  scene.textures.push_back(PlbTexture{"a.tga"});
  scene.textures.push_back(PlbTexture{"b.tga"});
  const float c[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
  PlbMeshDesc lamp;
  lamp.name = "Lamp";
  // The first argument is the index of a texture in the scene: fragment 0 wears a.tga and fragment
  // 1 b.tga. The child has the same pair, so a filter that reached it would show.
  lamp.frags = {PlbQuadFrag(0, c, u, v), PlbQuadFrag(1, c, u, v)};
  lamp.children.emplace_back();
  lamp.children[0].name = "Shade";
  lamp.children[0].frags = {PlbQuadFrag(0, c, u, v), PlbQuadFrag(1, c, u, v)};
  scene.root.meshes.push_back(lamp);
  std::vector<uint8_t> bytes;
  WritePlbScene(bytes, scene);
  WriteFile("lamp.plb", std::string(bytes.begin(), bytes.end()));
  EMesh* pLamp = Load("lamp.plb");
  ASSERT_NE(nullptr, pLamp) << AllLines();
  ASSERT_EQ(2, pLamp->GetNumMeshFrags());
  ASSERT_EQ(1, pLamp->GetNumChildren());
  EMesh* pShade = pLamp->GetChild(0);
  ASSERT_EQ(2, pShade->GetNumMeshFrags());
  const unsigned a = pLamp->GetMeshFrag(0)->GetBaseTexture(), b = pLamp->GetMeshFrag(1)->GetBaseTexture();
  // With equal ids the filter could not tell the two fragments apart, and the cases below would
  // prove nothing.
  ASSERT_NE(a, b);
  lua_pushid(L, a);  // as a native hands a texture id to a script
  lua_setglobal(L, "gTextureA");
  // The order used by both tables of expected values: top mesh a and b, then child a and b.
  const EMeshFrag* frags[4] = {pLamp->GetMeshFrag(0), pLamp->GetMeshFrag(1), pShade->GetMeshFrag(0),
                               pShade->GetMeshFrag(1)};

  struct Case {
    const char* native;
    // Reads the flag word that the native changes. Lambdas that capture nothing turn into plain
    // function pointers, so both cases fit one table.
    uint32_t (*word)(const EMeshFrag*);
  };
  const Case cases[] = {
      {"SetMeshMaterialProperty", [](const EMeshFrag* f) { return f->m_pModelFrag->m_dwMaterialFlags; }},
      {"SetMeshProperty", [](const EMeshFrag* f) { return f->m_dwFlags; }},
  };
  // The same bit that the scripts pass as 16.
  const unsigned kBIT = 0x10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.native);
    // The bit must start out clear on all four, or finding it set later would say nothing about
    // the call.
    for (const EMeshFrag* f : frags) ASSERT_EQ(0u, k.word(f) & kBIT);
    // By the texture's id: the top mesh's fragment of texture a and both of the child's.
    ASSERT_TRUE(Run((std::string(k.native) + "(gLSO.box, 16, 1, gTextureA)").c_str()));
    // Only the top mesh's fragment of texture b is left out; the child's fragment of b changes in
    // spite of the filter.
    const bool want[4] = {true, false, true, true};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(want[i], (k.word(frags[i]) & kBIT) != 0) << i;
    // By the texture's name: cleared on the top mesh's fragment of texture b only
    // (and on the child's).
    ASSERT_TRUE(Run((std::string(k.native) + "(gLSO.box, 16, 1)").c_str()));
    // The call before sets the bit on all four. Clearing by the name of b then takes it from the
    // top mesh's second fragment and from both of the child's, so one fragment keeps it.
    ASSERT_TRUE(Run((std::string(k.native) + "(gLSO.box, 16, 0, 'b.tga')").c_str()));
    const bool named[4] = {true, false, false, false};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(named[i], (k.word(frags[i]) & kBIT) != 0) << i;
    // Without a texture every fragment changes.
    ASSERT_TRUE(Run((std::string(k.native) + "(gLSO.box, 16, 0)").c_str()));
    for (const EMeshFrag* f : frags) EXPECT_EQ(0u, k.word(f) & kBIT);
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
    // The words expected in the form of Words. Numbers follow their C prefix, so 0x1F is 31 and
    // 010 is 8. After "not-a-frame" the word "two" is dropped as well and reading picks up again
    // at 9. A number with no word after it makes no key.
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
      // Even an empty source gives a whole file: the text block has size 1 and holds just the
      // closing zero.
      ASSERT_EQ(27u, b.size());
      EXPECT_EQ(1, b[16]);
      EXPECT_EQ(0, b[18]);
    }
  }
  // The traces are not cleared between the cases, so this one count covers the whole loop.
  EXPECT_EQ(1, CountLines("'not-a-frame' is not a frame number; skipped")) << AllLines();
}

TEST_F(ScriptMeshEventTest, DialogLimitsStopWithATrace) {
  std::string many;
  // The words are short on purpose: the first 256 with a space after each take 30 + 360 + 780 =
  // 1170 bytes, so the limit on the number of words is met before the one on bytes.
  for (int i = 0; i < 300; ++i) many += std::to_string(i) + " w" + std::to_string(i) + "\n";
  EEventAnim track;
  Dialog(many, track);
  ASSERT_EQ(1u, track.numChannels());
  EXPECT_EQ(256u, track.getChannel(0).numKeys());
  EXPECT_EQ(1, CountLines("more than 256 words")) << AllLines();

  // Both halves count traces, so the first one's are dropped here.
  m_Lines.clear();
  std::string longWords;
  // Each word is 300 letters and takes 301 bytes with its space. Thirteen take 3913, and a
  // fourteenth would need 4214, more than 4096.
  for (int i = 0; i < 20; ++i) longWords += std::to_string(i) + " " + std::string(300, (char)('a' + i)) + "\n";
  const std::vector<uint8_t> bytes = Dialog(longWords, track);
  EXPECT_EQ(13u, track.getChannel(0).numKeys()) << "13 words of 301 bytes fit in 4096";
  // The size of the text sits in bytes 16 and 17, low byte first: 3913 for the words and 1 for the
  // closing zero.
  EXPECT_EQ(13u * 301u + 1u, (unsigned)(bytes[16] | (bytes[17] << 8)));
  EXPECT_EQ(1, CountLines("more than 4096 bytes of words")) << AllLines();
}

TEST_F(ScriptMeshEventTest, FilesThatDoNotOpenAndTheEventConverter) {
  m_Lines.clear();
  // The native answers 1 even when a file does not open, so failure has to be read from the traces
  // and the output.
  EXPECT_EQ(1.0f, Num("MakeDialogFile('" + Path("missing.txt") + "', '" + Path("created.eve") + "')"));
  EXPECT_EQ(1, CountLines("Failed to open '" + Path("missing.txt") + "'  file")) << AllLines();
  // Bytes gives the same answer for an empty file as for one that does not exist, so this says
  // only that nothing was written.
  EXPECT_TRUE(Bytes("created.eve").empty());
  WriteFile("in.txt", "1 a\n");
  m_Lines.clear();
  EXPECT_EQ(1.0f, Num("MakeDialogFile('" + Path("in.txt") + "', '" + Path("no/such/dir.eve") + "')"));
  // Exactly one trace, with none about reading the source, so the output is opened before the
  // reading is announced.
  ASSERT_EQ(1u, m_Lines.size()) << AllLines();
  EXPECT_EQ("Failed to open '" + Path("no/such/dir.eve") + "' file", m_Lines[0]);
  m_Lines.clear();
  EXPECT_EQ(1.0f, Num("MakeDialogFile({}, nil)"));
  // A table is no path and arrives as null. The two spaces before "file" belong to the message
  // about the source; the one about the output has a single space.
  EXPECT_EQ(1, CountLines("Failed to open '(null)'  file")) << AllLines();

  // Each line starts with the channel number and the frame; the rest of the line is the item,
  // spaces included.
  WriteFile("ev.txt", "3 10 hello there\n0 5 step\n");
  EXPECT_EQ(1.0f, Num("MakeEventFile('" + Path("ev.txt") + "', '" + Path("ev.eve") + "')"));
  const std::vector<uint8_t> bytes = Bytes("ev.eve");
  EEventAnim track;
  ASSERT_TRUE(track.loadFromMemory(bytes.data(), (uint32_t)bytes.size()));
  // The track has 16 channels although the source names just two, so channel 3 can be asked for by
  // its own number.
  EXPECT_EQ(16u, track.numChannels());
  ASSERT_EQ(1u, track.getChannel(3).numKeys());
  EXPECT_STREQ("hello there", track.getChannel(3).getKey(0).getItem());
  // As with the dialogue writer, a source that is not there still gives the answer 1.
  EXPECT_EQ(1.0f, Num("MakeEventFile('" + Path("none.txt") + "', '" + Path("x.eve") + "')"));
}

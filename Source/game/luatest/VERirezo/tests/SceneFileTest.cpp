// Mesh records, scene files, domains read from them and the mesh manager
// with its packs, over files written by the scene writer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "AppFolderTest.h"
#include "Game/PCGameApp.h"
#include "NavMeshWriter.h"
#include "SceneTestSupport.h"
#include "TriggerWriter.h"
#include <SDL/SDL.h>

#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EFileManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EntityInitData.h"
#include "VERirezo/Instancable.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Light.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshLights.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Model.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/Scene.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/TriggerShapes.h"
#include "VERirezo/Visibility.h"

using gfxtest::AllTraces;
using gfxtest::CountTraces;

namespace {

// A stand-in light pool and light record: flag word, linear attenuation and
// name. The pool holds kPOOL lights.
struct FakeLights {
  // Five lights are just what the light type test keeps, so that its last record meets a full
  // pool.
  enum { kPOOL = 5 };
  static ELight s_aPool[kPOOL];
  static bool s_abUsed[kPOOL];
  // Flags and names by light address, for the hooks that are asked for them later. The light
  // itself only receives the attenuation here.
  static std::map<const ELight*, std::pair<unsigned, std::string>> s_Info;
  static int s_iRegistered;

  // Hands out the first free slot, or null when the five are in use, which is how the loader is
  // brought to its full-pool path.
  static ELight* Add() {
    for (int i = 0; i < kPOOL; ++i) {
      if (!s_abUsed[i]) {
        s_abUsed[i] = true;
        return &s_aPool[i];
      }
    }
    return nullptr;
  }
  // The slot number is the distance from the start of the pool, so p must be a light that Add
  // returned. The record goes too, and a reused slot does not answer with an old name.
  static void Delete(ELight* p) {
    s_abUsed[p - s_aPool] = false;
    s_Info.erase(p);
  }
  static void Register(ELight*) { ++s_iRegistered; }
  // Reads the part of a record that follows the type: flags, attenuation, then a name with a
  // four-byte length, the order in which LightRecord writes them. The result is the stream's error
  // state, so a record cut short is reported as failed.
  static bool Read(ELight& light, EStream& s, unsigned, EMesh*) {
    uint32_t flags = 0;
    float linear = 0;
    char name[64];
    s << flags << linear;
    s.StreamString_4b(name, sizeof(name));
    light.m_fLinearAtten = linear;
    s_Info[&light] = {flags, name};
    return !s.Err();
  }
  // Null stands for both an unknown light and an empty name. The pointer is into the map's string
  // and lasts until the light is deleted or read again.
  static const char* Name(const ELight& l) {
    auto it = s_Info.find(&l);
    return it == s_Info.end() || it->second.second.empty() ? nullptr : it->second.second.c_str();
  }
  static unsigned Flags(const ELight& l) {
    auto it = s_Info.find(&l);
    return it == s_Info.end() ? 0 : it->second.first;
  }
  // Sets the hooks and also empties the static pool, so lights left by an earlier test do not
  // count against the five slots.
  static void Install() {
    EMeshLightHooks& h = GetMeshLightHooks();
    h.pfnAddLight = &Add;
    h.pfnDeleteLight = &Delete;
    h.pfnRegisterLight = &Register;
    h.pfnRead = &Read;
    h.pfnGetName = &Name;
    h.pfnGetFlags = &Flags;
    for (bool& b : s_abUsed) b = false;
    s_Info.clear();
    s_iRegistered = 0;
  }
  // Puts default-constructed hooks back, because the hook table is global and would otherwise
  // serve the next test.
  static void Uninstall() { GetMeshLightHooks() = EMeshLightHooks(); }
  static int InUse() {
    int n = 0;
    for (bool b : s_abUsed) n += b;
    return n;
  }
};
ELight FakeLights::s_aPool[FakeLights::kPOOL];
bool FakeLights::s_abUsed[FakeLights::kPOOL];
std::map<const ELight*, std::pair<unsigned, std::string>> FakeLights::s_Info;
int FakeLights::s_iRegistered = 0;

// The length counts the closing zero, so "Torch" is written as 6 and the record takes 12 + 4 + 6 =
// 22 bytes. An empty name has length 0 and no bytes after it.
std::vector<uint8_t> LightRecord(uint32_t type, uint32_t flags, float linear, const std::string& name) {
  std::vector<uint8_t> b(12);
  PutLE32(&b[0], type);
  PutLE32(&b[4], flags);
  PutLEFloat(&b[8], linear);
  uint8_t len[4];
  PutLE32(len, name.empty() ? 0 : (uint32_t)name.size() + 1);
  b.insert(b.end(), len, len + 4);
  b.insert(b.end(), name.begin(), name.end());
  if (!name.empty()) b.push_back(0);
  return b;
}

// The smallest fragment with geometry: a right triangle in the plane z = 0 with its normals along
// +z.
ModelFragDesc Triangle() {
  ModelFragDesc f;
  f.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  f.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  f.polys = 1;
  f.indices = {0, 1, 2};
  return f;
}

// Without geometry the mesh has no fragment at all, which is enough for tests that look at names,
// order and ownership.
PlbMeshDesc Mesh(const std::string& name, bool withGeometry = false) {
  PlbMeshDesc m;
  m.name = name;
  if (withGeometry) m.frags.push_back(Triangle());
  return m;
}

// Records are built as descriptions, written to bytes or files, and read back. ReadMesh covers a
// lone mesh record, LoadBytes a scene from memory, and Save with the scene's own loader the files.
// TearDown compares the global mesh count with the one from SetUp, so a test must delete or give
// back the meshes it holds.
class SceneFileTest : public AppFolderTest {
protected:
  void SetUp() override {
    // Fragments keep their geometry in renderer buffers.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    m_pRenderer = gfxtest::StartWindowedRenderer(64, 64);
    ASSERT_NE(nullptr, m_pRenderer);
    StartAppFolder("scenefile");
    // Taken before the test reads a mesh, as the baseline for the leak check in TearDown.
    m_iMeshes = EMesh::sm_iTotalMeshCount;
    gfxtest::StartTraces();
  }
  void TearDown() override {
    // TearDown runs after a skipped or failed SetUp too. Without an app neither the traces nor the
    // folder were started, so just the renderer may need stopping.
    if (!m_pApp) {
      StopRenderer();
      return;
    }
    gfxtest::StopTraces();
    // Common fragments may go only when the game quits.
    m_pApp->m_bQuit = true;
    // The manager's cache and the scene own meshes, so both must go before the count is compared.
    EMeshManager::Destroy();
    delete m_pScene;
    // Comes after the meshes are deleted, since they give their lights back through these hooks.
    FakeLights::Uninstall();
    EXPECT_EQ(m_iMeshes, EMesh::sm_iTotalMeshCount) << "every mesh read is deleted";
    StopAppFolder();
    StopRenderer();
  }
  // Does nothing when no renderer was started, as after a skip for want of a display.
  void StopRenderer() {
    if (!m_pRenderer) return;
    m_pRenderer->Shutdown();
    delete m_pRenderer;
    m_pRenderer = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // Makes the folders on the way one by one: "refs/a.plb" first makes "refs" below the test
  // folder. The result of mkdir is ignored, as the folder may exist from an earlier file.
  void Save(const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::string path = m_Dir + "/" + rel;
    for (size_t i = m_Dir.size() + 1; i < path.size(); ++i) {
      if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
    ASSERT_TRUE(SaveBytes(path, bytes));
  }
  std::vector<uint8_t> Scene(const PlbSceneDesc& d) {
    std::vector<uint8_t> b;
    WritePlbScene(b, d);
    return b;
  }
  // Reads one mesh record on its own.
  EMesh* ReadMesh(const PlbMeshDesc& d, _EEntityMeshInfo* info, int dataType = 2, bool* ok = nullptr) {
    m_Bytes.clear();
    // The writer, the reader and the Read call all have to use the same version, 318, or the
    // fields would be taken apart differently.
    WritePlbMesh(m_Bytes, d, 318);
    scenetest::NamedReader r(m_Bytes, "levels/test.plb", 318);
    // The caller owns the mesh, also when the read fails.
    EMesh* mesh = new EMesh();
    const bool read = mesh->Read(r, 318, m_Textures, info, dataType);
    // A caller that passes ok expects a failure and judges it itself. Otherwise a failed read
    // fails the test and prints the traces.
    if (ok) *ok = read;
    else EXPECT_TRUE(read) << AllTraces();
    if (read) {
      // Checked after a good read alone, since a refused record stops part of the way.
      EXPECT_EQ(m_Bytes.size(), r.GetPos()) << "the record is read to its end";
    }
    return mesh;
  }
  // Made on first use and then shared by the whole test, so domains and scene-wide data of several
  // loads meet in one scene.
  EScene& TheScene() {
    if (!m_pScene) m_pScene = new EScene();
    return *m_pScene;
  }
  // The name given here is what the loader's traces show, so tests that count messages pass their
  // own.
  bool LoadBytes(EDomain* domain, const std::vector<uint8_t>& bytes, const char* name = "level.plb") {
    scenetest::NamedReader r(bytes, name);
    return TheScene().LoadSceneInto(domain, r, false, 2);
  }
  // Lists the domain's own meshes in order and leaves out those of its child domains. GetNext
  // moves pos on and makes it null at the end.
  static std::vector<std::string> MeshNames(EDomain* d) {
    std::vector<std::string> names;
    for (POSITION pos = d->GetMeshes().GetHeadPosition(); pos;) names.push_back(d->GetMeshes().GetNext(pos)->GetName());
    return names;
  }

  ERenderer* m_pRenderer = nullptr;
  EScene* m_pScene = nullptr;
  EArray<unsigned> m_Textures;
  std::vector<uint8_t> m_Bytes;
  int m_iMeshes = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Mesh records

TEST_F(SceneFileTest, AMeshRecordPlacesItsModelAndKeepsItsFlags) {
  PlbMeshDesc d = Mesh("DomainFirstMesh", true);
  d.position[0] = 5;
  d.rotation[1] = 1.5707964f;  // a quarter turn about Y
  d.scale[2] = 3;
  d.boxMin[0] = -2;
  d.boxMax[1] = 4;
  // Bit 2 announces the level-of-detail fields. Bit 4 is set with it so that the flags are seen to
  // be kept as a whole, 6.
  d.recordFlags = 4 | 2;
  d.lodCount = 3;
  // Distances lie between levels, so three levels have two of them.
  d.lodDistances = {10, 20};
  d.children.push_back(Mesh("Knob"));
  EMesh* mesh = ReadMesh(d, nullptr);
  EXPECT_STREQ("levels/test.plb", mesh->GetName()) << "DomainFirstMesh takes the file's name";
  EXPECT_EQ(6u, mesh->GetRecordFlags());
  EXPECT_EQ(3, mesh->GetModel()->GetNumLODs());
  EXPECT_FLOAT_EQ(20.0f, mesh->GetModel()->GetLODDistance(1));
  EXPECT_FLOAT_EQ(5.0f, mesh->GetPosition().x);
  EXPECT_FLOAT_EQ(3.0f, mesh->GetScale().z);
  EXPECT_FLOAT_EQ(-2.0f, mesh->GetBox().vMin.x);
  EXPECT_FLOAT_EQ(4.0f, mesh->GetBox().vMax.y);
  // The record stores radians and EEuler takes degrees, so 1.5707964 must come out as 90. The
  // tolerance covers the rounding of the sine and cosine.
  const EMat4 expected = MatrixRotateEuler(EEuler(0, 90.0f, 0));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected.m[i], mesh->GetRotationMatrix().m[i], 1e-5f) << i;
  EXPECT_EQ(1, mesh->GetNumMeshFrags());
  ASSERT_EQ(1, mesh->GetNumChildren());
  // The link is set while the child is read, and deleting the parent below takes the child with
  // it.
  EXPECT_EQ(mesh, mesh->GetChild(0)->GetParent());
  EXPECT_STREQ("Knob", mesh->GetChild(0)->GetName());
  EXPECT_EQ(0, mesh->GetNumAffectors()) << "no skeleton, no joint-animation affector";
  delete mesh;

  // One level carries no distances.
  PlbMeshDesc one = Mesh("One");
  one.recordFlags = 2;
  // With one level there is nothing to switch between, so the record holds a count and no
  // distances, and the reader must not look for any. The position check in ReadMesh would catch a
  // reader out of step.
  one.lodCount = 1;
  mesh = ReadMesh(one, nullptr);
  EXPECT_EQ(1, mesh->GetModel()->GetNumLODs());
  delete mesh;
}

TEST_F(SceneFileTest, SkeletonsBringOneJointAffectorAheadOfTheRecordsOwn) {
  PlbMeshDesc d = Mesh("Rig");
  // Two skeletons, so that one joint affector for each would give three affectors in total and not
  // two.
  d.skeletons = {MakeChainSkeleton("A", 2), MakeChainSkeleton("B", 3)};
  PlbAffectorDesc spin;
  spin.mode = 1;
  spin.keys = {1, 0, 0, 0, 10, 0, 90, 0};
  d.affectors.push_back(spin);
  EMesh* mesh = ReadMesh(d, nullptr);
  EXPECT_EQ(2, mesh->GetNumSkeletons());
  // One joint affector serves both skeletons and the record's own follows it: 1 + 1 = 2.
  ASSERT_EQ(2, mesh->GetNumAffectors());
  EXPECT_EQ(2, mesh->GetAffector(0)->Type()) << "joint animation first";
  EXPECT_EQ(1, mesh->GetAffector(1)->Type());
  // The second skeleton is asked, because an owner set just for the first would go unnoticed
  // otherwise.
  EXPECT_EQ(mesh, mesh->GetSkeleton(1)->GetMesh());
  delete mesh;
}

// Bit 1 of the record flags brings the script strings. They go to the caller's info and not into
// the mesh, so the caller passes one in and releases it afterwards.
TEST_F(SceneFileTest, AScriptBindingFillsTheMeshInfoOfATopMeshOnly) {
  PlbMeshDesc d = Mesh("Door");
  d.recordFlags = 1;
  d.scriptClass = "global.doors.Door";
  d.editVars = "locked = 1";
  _EEntityMeshInfo info;
  EMesh* mesh = ReadMesh(d, &info);
  EXPECT_STREQ("global.doors.Door", info.m_szScriptClass);
  EXPECT_STREQ("locked = 1", info.m_szEditVars);
  EXPECT_TRUE(mesh->IsEntityMeshRecord());
  info.Release();
  delete mesh;
}

TEST_F(SceneFileTest, DamagedMeshRecordsAreRefusedWithoutStopping) {
  // A script binding needs somewhere to put its strings, and a child mesh is read without an info,
  // so the same flag that a top mesh may carry is refused here.
  PlbMeshDesc boundChild = Mesh("Top");
  boundChild.children.push_back(Mesh("Child"));
  boundChild.children[0].recordFlags = 1;
  boundChild.children[0].scriptClass = "x";
  PlbMeshDesc lod0 = Mesh("L0");
  // The count must be 1 to 254. The two rows sit just outside that range, at 0 and at 255.
  lod0.recordFlags = 2;
  lod0.lodCount = 0;
  PlbMeshDesc lod255 = lod0;
  lod255.lodCount = 255;
  PlbMeshDesc affector = Mesh("Aff");
  affector.affectors.push_back(PlbAffectorDesc());
  affector.affectors[0].type = 3;
  // A count without its records: the reader runs out of bytes.
  PlbMeshDesc triggers = Mesh("Trig");
  triggers.triggerCount = 2;
  PlbMeshDesc light = Mesh("Lit");
  // The light hooks are not installed in this test, so a record with lights has no one to read it.
  light.lights.push_back(LightRecord(2, 0, 1, "L"));
  // Children nested deeper than 64 levels would run the reader off the stack.
  PlbMeshDesc deep = Mesh("Deep");
  // Each turn wraps the mesh so far in a new parent, which gives 71 levels against a limit of 64.
  for (int i = 0; i < 70; ++i) {
    PlbMeshDesc outer = Mesh("Deep");
    outer.children.push_back(deep);
    deep = outer;
  }
  // A null report means that the refusal itself is checked and no particular trace is asked for.
  const struct {
    PlbMeshDesc desc;
    const char* report;
  } cases[] = {
      {boundChild, "pEntityMeshInfo"},
      {lod0, "m_pModel->m_byLODCount && m_pModel->m_byLODCount < 255"},
      {lod255, "m_pModel->m_byLODCount && m_pModel->m_byLODCount < 255"},
      {affector, "Assert in"},
      {triggers, nullptr},
      {light, "light records"},
      {deep, "iDepth <= kMAX_DEPTH"},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so the count of 1 below belongs to this record.
    gfxtest::Traces().clear();
    _EEntityMeshInfo info;
    bool ok = true;
    EMesh* mesh = ReadMesh(c.desc, &info, 2, &ok);
    EXPECT_FALSE(ok) << c.desc.name;
    if (c.report) {
      EXPECT_EQ(1, CountTraces(c.report)) << c.desc.name << "\n" << AllTraces();
    }
    info.Release();
    // A mesh abandoned halfway must still be deletable, along with the children it had already
    // read. The count in TearDown would show one left behind.
    delete mesh;
  }
}

TEST_F(SceneFileTest, OnlyLightTypesTwoToFiveAreKeptAndAFullPoolDropsTheLight) {
  FakeLights::Install();
  PlbMeshDesc d = Mesh("Lamp");
  // Types 0, 1 and 6 lie around the accepted range and must be read past, not stop the record.
  for (uint32_t type = 0; type <= 6; ++type) d.lights.push_back(LightRecord(type, 0, 1, "T" + std::to_string(type)));
  d.lights.push_back(LightRecord(2, 1, 0, "Flicker"));   // dynamic point light without linear falloff
  d.lights.push_back(LightRecord(2, 1, 0.5f, "Torch"));  // dynamic with linear falloff: kept
  d.lights.push_back(LightRecord(3, 0, 1, "Extra"));      // no room left
  EMesh* mesh = ReadMesh(d, nullptr);
  ASSERT_EQ(5, FakeLights::kPOOL);
  // Types 2 to 5 take four slots, Flicker is turned down before it uses one, Torch takes the fifth
  // and Extra finds none. Extra's bytes are still consumed, which keeps the reader in step.
  ASSERT_EQ(5, mesh->GetNumLights()) << "types 2, 3, 4 and 5, then Torch; the pool is then full";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(2 + i, mesh->GetLight(i)->m_eType);
  EXPECT_STREQ("Torch", FakeLights::Name(*mesh->GetLight(4)));
  EXPECT_EQ(1, CountTraces("Skipping a dynamic point light with non-linear falloff: Flicker")) << AllTraces();
  EXPECT_EQ(1, CountTraces("Light pool full")) << "Extra is read into a scratch light and dropped";
  // Registration follows acceptance, so the count equals the lights kept and not the ten records
  // read.
  EXPECT_EQ(5, FakeLights::s_iRegistered);
  delete mesh;
  EXPECT_EQ(0, FakeLights::InUse()) << "the mesh gives its lights back";
}

// Data type 1 goes to the model unchanged, and a mesh without triggers is no obstacle to loading
// as that type.
TEST_F(SceneFileTest, CommonDataRefusesNoTriggerlessMeshAndKeepsItsCategory) {
  EMesh* mesh = ReadMesh(Mesh("Plain"), nullptr, 1);
  EXPECT_EQ(0, mesh->GetModel()->GetNumTriggers());
  EXPECT_EQ(1, mesh->GetModel()->m_eDataType);
  delete mesh;
}

// ---------------------------------------------------------------------------
// Scene files and domains

TEST_F(SceneFileTest, ASceneLoadsNameBoundsMeshesAndChildrenIntoTheDomain) {
  PlbSceneDesc d;
  // The two entries have opposite byte pairs, and a mesh below refers to the second by its index,
  // 1.
  d.textures = {{"a.tga", 0, 1}, {"b.tga", 1, 0}};
  d.root.name = "Room";
  d.root.boxMin[0] = -5;
  d.root.boxMax[0] = 5;
  d.root.meshes = {Mesh("M0", true), Mesh("M1"), Mesh("M2")};
  d.root.meshes[2].frags.push_back(Triangle());
  d.root.meshes[2].frags[0].textures = {1};
  d.root.children.resize(1);
  d.root.children[0].name = "Closet";
  d.root.children[0].meshes = {Mesh("Hanger")};
  const std::vector<uint8_t> bytes = Scene(d);

  // The tags are stored byte-reversed.
  const std::string all(bytes.begin(), bytes.end());
  // A four-character tag is a number written low byte first, so 'MESH' appears in the file as
  // "HSEM".
  for (const char* tag : {"HSEM", "TADE", "PRCS", "FRTR"}) EXPECT_NE(std::string::npos, all.find(tag)) << tag;

  // The root domain has no name yet, and that is what lets it take the name and bounds from the
  // file.
  EDomain* unnamed = TheScene().GetRootDomain();
  ASSERT_TRUE(LoadBytes(unnamed, bytes));
  EXPECT_STREQ("Room", unnamed->GetName());
  EXPECT_FLOAT_EQ(-5.0f, unnamed->GetBounds().vMin.x);
  EXPECT_EQ((std::vector<std::string>{"M0", "M1", "M2"}), MeshNames(unnamed));
  EDomain* closet = unnamed->FindDomain("Closet");
  ASSERT_NE(nullptr, closet);
  EXPECT_EQ(unnamed, closet->GetParent());
  // The search from the top reaches meshes of child domains, and the mesh knows the domain that
  // holds it.
  EXPECT_EQ(closet, unnamed->FindMesh("Hanger")->GetOwnerDomain());
  EXPECT_EQ(nullptr, unnamed->FindDomain("closet")) << "domain names are compared with case";

  // A named domain keeps its name and bounds.
  EDomain* named = unnamed->CreateChildDomain("Kept");
  ASSERT_TRUE(LoadBytes(named, bytes));
  // The file's name "Room" and its lower bound -5 are both ignored for a domain that already has a
  // name, while the meshes are still added.
  EXPECT_STREQ("Kept", named->GetName());
  EXPECT_FLOAT_EQ(0.0f, named->GetBounds().vMin.x);
  EXPECT_EQ(3u, MeshNames(named).size());
}

TEST_F(SceneFileTest, TextureFlagsFollowTheDataTypeAndTheTwoBytes) {
  // In these rows the upper half is the data type. Below it, 1 is set for type 1, 2 for a first
  // byte other than zero, and 0x10 for a second byte other than 1. The row {1, 7, 2} gives 0x10000
  // + 1 + 2 + 0x10 = 0x10013.
  const struct {
    int type;
    uint8_t a, b;
    unsigned flags;
  } cases[] = {{1, 0, 1, 0x10001}, {2, 0, 1, 0x20000}, {3, 0, 1, 0x30000}, {4, 0, 1, 0x40000},
               {0, 0, 1, 0},       {2, 1, 1, 0x20002}, {2, 0, 0, 0x20010}, {1, 7, 2, 0x10013}};
  for (const auto& c : cases) EXPECT_EQ(c.flags, SceneTextureFlags(c.type, c.a, c.b)) << c.type << " " << (int)c.a;
}

TEST_F(SceneFileTest, RefusedVersionsAndMagicsLeaveTheDomainUnchanged) {
  PlbSceneDesc d;
  d.root.name = "Room";
  d.root.meshes = {Mesh("M0")};
  // One below and one above the accepted range, 0x13d to 0x13f, which is 317 to 319.
  for (uint32_t version : {316u, 320u}) {
    d.version = version;
    gfxtest::Traces().clear();
    // A domain without a name would take the file's, so a name still null afterwards shows that
    // the refusal came before anything was stored.
    EDomain* domain = TheScene().GetRootDomain()->CreateChildDomain(nullptr);
    EXPECT_FALSE(LoadBytes(domain, Scene(d), "old.plb"));
    char expected[128];
    snprintf(expected, sizeof(expected), "old.plb: unsupported plb version %#04x (require 0x13d - 0x13f)", version);
    EXPECT_EQ(1, CountTraces(expected)) << AllTraces();
    EXPECT_EQ(nullptr, domain->GetName());
    EXPECT_TRUE(domain->GetMeshes().IsEmpty());
  }
  d.version = 318;
  // The version is valid again, so the magic is the one reason left for refusing the file.
  d.magic = 0x12345678;
  gfxtest::Traces().clear();
  EXPECT_FALSE(LoadBytes(TheScene().GetRootDomain(), Scene(d), "junk.plb"));
  EXPECT_EQ(1, CountTraces("junk.plb")) << "a wrong magic names the file";
  EXPECT_TRUE(TheScene().GetRootDomain()->GetMeshes().IsEmpty());
}

TEST_F(SceneFileTest, DamagedDomainRecordsFailTheLoadWithoutStopping) {
  // The index picks which of the four record tags is overwritten. The report is the text of the
  // failed check, spelled with the tag in reading order.
  const struct {
    int tag;
    const char* report;
  } cases[] = {{0, "dwTag == ('MESH')"}, {1, "dwTag == ('EDAT')"}, {2, "dwTag == ('SCRP')"}, {3, "dwTag == ('RTRF')"}};
  for (const auto& c : cases) {
    PlbSceneDesc d;
    d.root.meshes = {Mesh("A"), Mesh("B")};
    d.root.tagOverride[c.tag] = 0x11223344;
    gfxtest::Traces().clear();
    // A new domain for each row, so the empty mesh list checked below is not helped by an earlier
    // row.
    EDomain* domain = TheScene().GetRootDomain()->CreateChildDomain("T");
    EXPECT_FALSE(LoadBytes(domain, Scene(d)));
    EXPECT_EQ(1, CountTraces(c.report)) << AllTraces();
    EXPECT_EQ(1, CountTraces("Failed to load root domain: level.plb"));
    // For a tag that comes after the meshes, A and B have already been read when the load fails.
    EXPECT_TRUE(domain->GetMeshes().IsEmpty()) << "meshes of a refused record are deleted";
  }

  // A mesh that fails takes the meshes read before it along.
  PlbSceneDesc bad;
  bad.root.meshes = {Mesh("A"), Mesh("B"), Mesh("C")};
  // The third mesh announces level-of-detail fields with a count of 0, which its own reader
  // refuses after A and B were read without trouble.
  bad.root.meshes[2].recordFlags = 2;
  bad.root.meshes[2].lodCount = 0;
  // Compared with the global count and not the domain's list, so a mesh that was unlinked but not
  // deleted would still be noticed.
  const int before = EMesh::sm_iTotalMeshCount;
  EXPECT_FALSE(LoadBytes(TheScene().GetRootDomain(), Scene(bad)));
  EXPECT_EQ(before, EMesh::sm_iTotalMeshCount);

  // So would domains nested too deep.
  PlbSceneDesc deep;
  // Same limit as for nested meshes: 70 wrappers go past it.
  for (int i = 0; i < 70; ++i) {
    PlbDomainDesc outer;
    outer.name = "D";
    outer.children.push_back(deep.root);
    deep.root = outer;
  }
  gfxtest::Traces().clear();
  EXPECT_FALSE(LoadBytes(TheScene().GetRootDomain()->CreateChildDomain("Deep"), Scene(deep)));
  EXPECT_EQ(1, CountTraces("iDepth <= kMAX_DEPTH"));

  // A navigation record cut short fails the load.
  PlbSceneDesc nav;
  // The count promises one record but no bytes are supplied for it, so the read runs out.
  nav.navCount = 1;
  gfxtest::Traces().clear();
  EXPECT_FALSE(LoadBytes(TheScene().GetRootDomain()->CreateChildDomain("N"), Scene(nav)));
  EXPECT_EQ(nullptr, TheScene().GetOwnNavMesh());
}

// A navigation mesh whose file added no mesh to belong to is kept by the
// scene (the first such one) until the scene is reset.
TEST_F(SceneFileTest, NavigationWithoutAMeshIsTheScenes) {
  NavPlaygroundDesc pg;
  // Two polygons that name each other as neighbours, the smallest linked mesh.
  pg.polys.resize(2);
  pg.polys[0].neighbour[0] = 1;
  pg.polys[1].neighbour[0] = 0;
  PlbSceneDesc nav;
  nav.navCount = 1;
  WriteNavMesh({pg}, 318, nav.navBytes);
  // The file has no meshes, so there is nothing the navigation mesh could be attached to.
  ASSERT_TRUE(LoadBytes(TheScene().GetRootDomain()->CreateChildDomain("N"), Scene(nav)));
  ENavMesh* own = TheScene().GetOwnNavMesh();
  ASSERT_NE(nullptr, own);
  EXPECT_EQ(nullptr, own->GetMesh());
  ASSERT_EQ(1, own->GetNumPlaygrounds());
  EXPECT_EQ(2, own->GetPlayground(0)->GetNumPolys());
  // GetNavMesh falls back to the scene's own when no collision mesh supplies one.
  EXPECT_EQ(own, TheScene().GetNavMesh()) << "no collision mesh has one of its own";

  // A second one is read past and dropped; the file still loads.
  nav.navBytes.clear();
  // Now a single polygon with -1 for no neighbour. It differs from the first in size.
  pg.polys.resize(1);
  pg.polys[0].neighbour[0] = -1;
  WriteNavMesh({pg}, 318, nav.navBytes);
  gfxtest::Traces().clear();
  ASSERT_TRUE(LoadBytes(TheScene().GetRootDomain()->CreateChildDomain("M"), Scene(nav)));
  // The first one stays. A replacement would be a different object, and the trace says which file
  // was passed over.
  EXPECT_EQ(own, TheScene().GetOwnNavMesh());
  EXPECT_EQ(1, CountTraces("A second navigation mesh without a mesh, skipping over: level.plb"));

  // With a mesh in the file the mesh takes it.
  nav.root.meshes = {Mesh("Floor")};
  // The scene still has its own navigation mesh at this point, but this file brings a mesh, so the
  // record goes to Floor and no clash arises.
  ASSERT_TRUE(LoadBytes(TheScene().GetRootDomain()->CreateChildDomain("F"), Scene(nav)));
  EMesh* floor = TheScene().GetRootDomain()->FindDomain("F")->FindMesh("Floor");
  ASSERT_NE(nullptr, floor);
  ASSERT_NE(nullptr, floor->GetNavMesh());
  EXPECT_EQ(floor, floor->GetNavMesh()->GetMesh());

  // The scene owns what had no mesh to belong to, and Reset is what frees it.
  TheScene().Reset();
  EXPECT_EQ(nullptr, TheScene().GetOwnNavMesh());
}

TEST_F(SceneFileTest, ASecondFileWithFlagsAndVisibilityIsWarnedAndStaysInStep) {
  // The first file may set the scene's flags and visibility. They have to survive the second file
  // unchanged.
  PlbSceneDesc level;
  level.flags = 1;
  level.root.name = "Level";
  level.visibility = MakeVisibilityRecord(scenetest::OctreeBytes(scenetest::FullTree(1, 2)), 2,
                                          [](unsigned, unsigned, void*) { return true; }, nullptr);
  EDomain* root = TheScene().GetRootDomain();
  EDomain* levelDomain = root->CreateChildDomain("Level");
  // Placed below a "SkyBox" domain, apart from the level, so its file counts as an addition to the
  // scene.
  EDomain* sky = root->CreateChildDomain("SkyBox")->CreateChildDomain("Sky1");
  ASSERT_TRUE(LoadBytes(levelDomain, Scene(level)));
  EVisibilityTree* tree = TheScene().GetVisibilityTree();
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(1u, TheScene().GetSceneFlags());

  PlbSceneDesc box;
  // Flags 3 and a tree of another size than the level's, so an overwrite would be visible.
  box.flags = 3;
  box.root.meshes = {Mesh("Stars")};
  // The reference gives the reader something to fetch after the skipped parts, which shows where
  // the stream stands.
  box.root.references = {"after.plb"};
  box.visibility = MakeVisibilityRecord(scenetest::OctreeBytes(scenetest::FullTree(1, 5)), 5,
                                        [](unsigned, unsigned, void*) { return false; }, nullptr);
  PlbSceneDesc after;
  after.root.meshes = {Mesh("Moon")};
  std::vector<uint8_t> bytes = Scene(box);
  const std::vector<uint8_t> next = Scene(after);
  // The second scene starts right behind the first. Skipping the visibility record by a wrong
  // number of bytes would land inside it and the next magic would not match.
  bytes.insert(bytes.end(), next.begin(), next.end());
  // References are now taken from the current stream instead of being opened as files, so
  // "after.plb" need not exist.
  TheScene().SetReferencesInline(true);
  gfxtest::Traces().clear();
  ASSERT_TRUE(LoadBytes(sky, bytes, "sky.plb"));
  EXPECT_EQ(1, CountTraces("Non-scene meshes shouldn't contain scene flags, skipping over: sky.plb"));
  EXPECT_EQ(1, CountTraces("Non-scene meshes shouldn't contain PVS data, skipping over: sky.plb"));
  // The same tree object as before, not merely one with equal contents.
  EXPECT_EQ(tree, TheScene().GetVisibilityTree());
  EXPECT_EQ(1u, TheScene().GetSceneFlags());
  EXPECT_EQ((std::vector<std::string>{"Stars", "Moon"}), MeshNames(sky)) << "the stream stayed in step";
  // Clears the tree and the flags, so that the next level's first file may set them again.
  TheScene().Reset();
  EXPECT_EQ(nullptr, TheScene().GetVisibilityTree());
  EXPECT_EQ(0u, TheScene().GetSceneFlags());
}

TEST_F(SceneFileTest, ReferencesLoadInOrderAndThoseTheyNameFollowInTheSamePass) {
  // main names a.plb (root) and b.plb (child); a.plb names c.plb.
  auto Ref = [](const std::string& mesh, std::vector<std::string> refs) {
    PlbSceneDesc s;
    s.root.meshes = {Mesh(mesh)};
    s.root.references = refs;
    return s;
  };
  // One reference on the root domain and one on a child, since a referenced file is loaded into
  // the domain that named it.
  PlbSceneDesc main = Ref("Main", {"refs/a.plb"});
  main.root.children.resize(1);
  main.root.children[0].name = "Wing";
  main.root.children[0].references = {"refs/b.plb"};
  Save("refs/a.plb", Scene(Ref("A", {"refs/c.plb"})));
  Save("refs/b.plb", Scene(Ref("B", {})));
  Save("refs/c.plb", Scene(Ref("C", {})));
  Save("main.plb", Scene(main));
  EDomain* level = TheScene().GetRootDomain()->CreateChildDomain("Level");
  // A file's own meshes come first, then its references. c.plb is named by a.plb and so lands in
  // the same domain behind A.
  ASSERT_TRUE(TheScene().LoadSceneInto(level, "main.plb", false, 2));
  EXPECT_EQ((std::vector<std::string>{"Main", "A", "C"}), MeshNames(level));
  EXPECT_EQ((std::vector<std::string>{"B"}), MeshNames(level->FindDomain("Wing")));
  // The list of pending references is used up by the load, including the one that was added while
  // it ran.
  EXPECT_EQ(0, TheScene().GetNumRuntimeReferences());

  // The same scenes in one stream, read in reference order.
  std::vector<uint8_t> pack = Scene(main);
  // The order in the stream is A, B, C: the reference to c is found while A is read and queues up
  // behind b. A depth-first order would give B's bytes to c, and the mesh lists below would
  // differ.
  for (const char* name : {"A", "B", "C"}) {
    const std::vector<uint8_t> part = Scene(Ref(name, std::string(name) == "A" ? std::vector<std::string>{"c"} : std::vector<std::string>{}));
    pack.insert(pack.end(), part.begin(), part.end());
  }
  EDomain* inlineLevel = TheScene().GetRootDomain()->CreateChildDomain("Inline");
  TheScene().SetReferencesInline(true);
  ASSERT_TRUE(LoadBytes(inlineLevel, pack, "pack"));
  EXPECT_EQ((std::vector<std::string>{"Main", "A", "C"}), MeshNames(inlineLevel));
  EXPECT_EQ((std::vector<std::string>{"B"}), MeshNames(inlineLevel->FindDomain("Wing")));
  // The switch belongs to the scene and stays on until it is turned off.
  TheScene().SetReferencesInline(false);
}

// A file that names itself would load for ever: the chain stops after a
// fixed number of generations with a warning, and the load goes on.
TEST_F(SceneFileTest, AFileNamingItselfStopsAfterItsGenerations) {
  PlbSceneDesc self;
  self.root.meshes = {Mesh("Self")};
  self.root.references = {"self.plb"};
  Save("self.plb", Scene(self));
  EDomain* level = TheScene().GetRootDomain()->CreateChildDomain("Level");
  EXPECT_TRUE(TheScene().LoadSceneInto(level, "self.plb", false, 2));
  EXPECT_EQ(0, TheScene().GetNumRuntimeReferences());
  EXPECT_EQ(1, CountTraces("nested too deep")) << AllTraces();
}

TEST_F(SceneFileTest, ClearingADomainResetsItsBounds) {
  PlbSceneDesc d;
  d.root.meshes = {Mesh("Far")};
  // Moved far out so that stale bounds would stand out clearly from the reset value 0.
  d.root.meshes[0].position[0] = 100;
  EDomain* level = TheScene().GetRootDomain()->CreateChildDomain("Level");
  ASSERT_TRUE(LoadBytes(level, Scene(d)));
  level->UpdateBoundingBox();
  // The mesh's box reaches 1 past its position, hence 100 + 1.
  EXPECT_FLOAT_EQ(101.0f, level->GetBounds().vMax.x);
  level->Clear();
  EXPECT_TRUE(level->GetMeshes().IsEmpty());
  EXPECT_FLOAT_EQ(0.0f, level->GetBounds().vMax.x) << "the next level starts from fresh bounds";
}

TEST_F(SceneFileTest, SingleMeshFilesHoldExactlyOneTopMesh) {
  Save("one.plb", MakeSingleMeshScene(Mesh("DomainFirstMesh", true)));
  PlbSceneDesc two;
  two.root.meshes = {Mesh("A"), Mesh("B")};
  Save("two.plb", Scene(two));
  // A domain of its own, outside the scene's tree and without a name. LoadSingleMesh uses it to
  // read but leaves its mesh list empty.
  EDomain level(&TheScene(), nullptr);
  // The mesh is returned to the caller, who has to delete it.
  EMesh* mesh = level.LoadSingleMesh("one.plb", 3);
  ASSERT_NE(nullptr, mesh);
  EXPECT_EQ(m_Dir + "/one.plb", mesh->GetName()) << "named after its file";
  EXPECT_EQ(3, mesh->GetModel()->m_eDataType);
  EXPECT_TRUE(level.GetMeshes().IsEmpty());
  delete mesh;
  // More than one top mesh leaves no single answer, so the result is null and the meshes already
  // read must be freed, which TearDown checks.
  EXPECT_EQ(nullptr, level.LoadSingleMesh("two.plb", 3));
  EXPECT_EQ(1, CountTraces("Can't load geometry with more than one top mesh: " + m_Dir + "/two.plb")) << AllTraces();
  EXPECT_EQ(nullptr, level.LoadSingleMesh("missing.plb", 3));
  EXPECT_EQ(1, CountTraces("Unable to open mesh 'missing.plb'"));
}

// 'SPLN' init data: a line through n points along +x.
PlbInitData RailData(int n) {
  // With n points the record takes 16 + 12 * n bytes: two tags, two counts, and three floats a
  // point. Three points make 52 and five make 76, so the size alone tells the records apart.
  PlbInitData d;
  d.tag = 0x53504C4E;  // 'SPLN'
  auto put = [&](uint32_t v) {
    uint8_t b[4];
    PutLE32(b, v);
    d.bytes.insert(d.bytes.end(), b, b + 4);
  };
  put(0x504F534E);  // 'POSN'
  put((uint32_t)n);
  for (int i = 0; i < n; ++i) {
    for (float f : {10.0f * (float)i, 0.0f, 0.0f}) {
      uint8_t b[4];
      PutLEFloat(b, f);
      d.bytes.insert(d.bytes.end(), b, b + 4);
    }
  }
  put(0x4E4F524D);  // 'NORM'
  // No normals follow, but the block's count is still written, as the reader expects it after the
  // tag.
  put(0);
  return d;
}

TEST_F(SceneFileTest, ASingleMeshKeepsItsFirstInitDataForTheEntitiesThatLoadIt) {
  PlbSceneDesc rail;
  rail.root.meshes = {Mesh("Rail")};
  // Different point counts, so the test can tell which of the two records was kept.
  rail.root.initData = {RailData(3), RailData(5)};
  Save("rail.plb", Scene(rail));
  Save("plain.plb", MakeSingleMeshScene(Mesh("Plain")));
  EDomain level(&TheScene(), nullptr);
  EMesh* mesh = level.LoadSingleMesh("rail.plb", 3);
  ASSERT_NE(nullptr, mesh);
  const EEntityInitData* data = mesh->GetModel()->m_pInitData;
  // The init data hangs on the model and not on the mesh, which is why a copy that shares the
  // model can reach it too.
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(0x53504C4Eu, data->m_dwTag);
  EXPECT_EQ(RailData(3).bytes.size(), (size_t)data->m_aData.Num()) << "the first record";
  delete mesh;  // the model takes its init data with it

  // Entities that load the mesh by name read it: the cached original and a copy of it alike.
  std::vector<EMeshEntity*> made;
  // Two users of the same file and one of a file without init data. The first gets the cached
  // original and the second a copy, and both must build their line from it.
  for (const char* name : {"first", "second", "plain"}) made.push_back(EMeshEntity::Create(&level, name));
  EXPECT_TRUE(made[0]->LoadMesh("rail.plb", kDATATYPE_LEVEL_MISC));
  EXPECT_TRUE(made[1]->LoadMesh("rail.plb", kDATATYPE_LEVEL_MISC));
  EXPECT_TRUE(made[2]->LoadMesh("plain.plb", kDATATYPE_LEVEL_MISC));
  EXPECT_NE(made[1]->GetMesh(), made[1]->GetMesh()->GetOriginal()) << "the second user has a copy";
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(nullptr, made[i]->GetLineCollision()) << made[i]->GetName();
    // Three points again, so the line was built from the first record.
    EXPECT_EQ(3u, made[i]->GetLineCollision()->GetPoints().size()) << made[i]->GetName();
  }
  EXPECT_EQ(nullptr, made[2]->GetLineCollision()) << "a mesh without init data gives none";
  for (EMeshEntity* e : made) {
    // The entity is taken out through its delayed delete before the object is freed, while its
    // domain still exists.
    e->InternalDelayedDelete();
    delete e;
  }
}

TEST_F(SceneFileTest, TriggersAreFoundByNameInTheOwnMeshesBeforeTheChildDomains) {
  // Builds a mesh with one trigger record per name. The record is written into the element just
  // appended, so the order of names is the order in the file.
  auto MeshWithTriggers = [](const char* name, std::vector<const char*> triggers) {
    PlbMeshDesc m = Mesh(name);
    for (const char* t : triggers) {
      TriggerRecordDesc d;
      d.name = t;
      m.triggers.emplace_back();
      WriteTriggerRecord(m.triggers.back(), d);
    }
    return m;
  };
  PlbSceneDesc d;
  // Gate is in both meshes of the level, and Door is in Shed as well as in the child domain, so
  // the rows below can tell which one wins.
  d.root.meshes = {MeshWithTriggers("Yard", {"Gate"}), MeshWithTriggers("Shed", {"Door", "Gate"})};
  d.root.children.resize(1);
  d.root.children[0].name = "House";
  d.root.children[0].meshes = {MeshWithTriggers("Hall", {"Door", "Stairs"})};
  EDomain* level = TheScene().GetRootDomain()->CreateChildDomain("Level");
  ASSERT_TRUE(LoadBytes(level, Scene(d)));
  EDomain* house = level->FindDomain("House");
  ASSERT_NE(nullptr, house);
  // From the level, Gate comes from Yard, the earlier mesh, and Door from Shed before the child's
  // Hall. Stairs is found by going down into House. The search does not go up, so House has no
  // Gate; case counts, and a null name finds nothing.
  const struct {
    EDomain* from;
    const char* name;
    const char* mesh;  // null: no trigger found
  } cases[] = {
      {level, "Gate", "Yard"},   {level, "Door", "Shed"},  {level, "Stairs", "Hall"},
      {house, "Door", "Hall"},   {house, "Gate", nullptr}, {level, "door", nullptr},
      {level, "Nowhere", nullptr}, {level, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    ETriggerOBB* t = c.from->FindTrigger(c.name);
    // The name is tested first because a std::string cannot be built from a null pointer.
    const std::string what = std::string(c.from->GetName()) + " " + (c.name ? c.name : "(null)");
    if (!c.mesh) {
      EXPECT_EQ(nullptr, t) << what;
      continue;
    }
    ASSERT_NE(nullptr, t) << what;
    EXPECT_STREQ(c.name, t->GetName()) << what;
    EXPECT_STREQ(c.mesh, t->GetMesh()->GetName()) << what;
  }
  level->Clear();
}

// ---------------------------------------------------------------------------
// The mesh manager

TEST_F(SceneFileTest, MeshesLoadOnceByNormalisedNameAndAreHandedOutAsInstances) {
  Save("a/b.x", MakeSingleMeshScene(Mesh("DomainFirstMesh", true)));
  EMeshManager* manager = EMeshManager::Get();
  // Upper case and backslashes are folded before the lookup, so both calls mean the file saved as
  // "a/b.x" and it is read once.
  EMesh* first = manager->LoadMesh("A\\B.X", kDATATYPE_LEVEL_WORLD);
  EMesh* second = manager->LoadMesh("a/b.x", kDATATYPE_LEVEL_WORLD);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EMesh* cached = manager->FindCached("a/b.x");
  EXPECT_EQ(cached, first) << "the first user gets the cached mesh";
  EXPECT_NE(first, second);
  // The second user needs a mesh of its own to place, but shares the model with the cached one, so
  // the geometry is not loaded twice.
  EXPECT_EQ(cached, second->GetOriginal());
  EXPECT_EQ(cached->GetModel(), second->GetModel());
  // The first user holds the cached mesh itself and counts as one, the copy as the other.
  EXPECT_EQ(2, cached->GetRefCount());
  EXPECT_EQ(1, manager->GetNumCached());
  manager->UnloadMesh(second);
  manager->UnloadMesh(first);
  // At zero users the mesh stays in the cache, ready for the next load. Removing it is the purge's
  // work.
  EXPECT_EQ(0, cached->GetRefCount());
  EXPECT_EQ(cached, manager->FindCached("a/b.x"));

  // With production loading and a running level, an uncached mesh is refused.
  Save("late.plb", MakeSingleMeshScene(Mesh("L", true)));
  // Both conditions are set together. A mesh that was not loaded with the level is then refused
  // rather than read during play.
  m_pApp->GetPrefs().m_bProductionLoading = true;
  m_pApp->m_iLevelLoadedState = 3;
  EXPECT_EQ(nullptr, manager->LoadMesh("late.plb", kDATATYPE_LEVEL_MISC));
  // With the switch off the same name loads, although the level state is unchanged.
  m_pApp->GetPrefs().m_bProductionLoading = false;
  EMesh* late = manager->LoadMesh("late.plb", kDATATYPE_LEVEL_MISC);
  EXPECT_NE(nullptr, late);
  manager->UnloadMesh(late);
  m_pApp->m_iLevelLoadedState = 0;
}

TEST_F(SceneFileTest, UnloadingNeverDeletesACachedEmptyMesh) {
  Save("empty.plb", MakeSingleMeshScene(Mesh("Nothing")));
  EMeshManager* manager = EMeshManager::Get();
  // Preloading puts the mesh into the cache without a user, so its count starts at 0.
  EXPECT_TRUE(manager->PreloadMesh("empty.plb", kDATATYPE_LEVEL_WORLD));
  EMesh* cached = manager->FindCached("empty.plb");
  ASSERT_NE(nullptr, cached);
  EXPECT_EQ(0, cached->GetRefCount());
  EMesh* instance = manager->LoadMesh("empty.plb", kDATATYPE_LEVEL_WORLD);
  // No one uses the cached mesh yet, so it is handed out itself and the unload below works
  // directly on the cache's object.
  ASSERT_EQ(cached, instance);
  // Nothing, the mesh of this file, has no fragments, the case in which an unload could take it
  // for a throwaway mesh and leave the cache with a dangling pointer.
  const int before = EMesh::sm_iTotalMeshCount;
  manager->UnloadMesh(instance);
  EXPECT_EQ(before, EMesh::sm_iTotalMeshCount) << "the cached mesh stays";
  EXPECT_EQ(cached, manager->FindCached("empty.plb"));

  // A mesh of GetEmptyMesh goes at once.
  EMesh* empty = manager->GetEmptyMesh(nullptr);
  // This one is not in the cache and has no other owner, so the unload has to delete it. The count
  // returns to what it was before it was made.
  manager->UnloadMesh(empty);
  EXPECT_EQ(before, EMesh::sm_iTotalMeshCount);
}

TEST_F(SceneFileTest, ALevelPurgeKeepsCommonAndUsedUnknownMeshes) {
  // The rows differ by data type, and the unknown type appears twice, once held by a user and once
  // not. For that type the user decides; a common mesh survives without one.
  const struct {
    const char* name;
    DATATYPE type;
    bool keepInUse;
    bool survives;
  } cases[] = {
      {"common.plb", kDATATYPE_COMMON, false, true},   {"unknown_used.plb", kDATATYPE_UNKNOWN, true, true},
      {"unknown.plb", kDATATYPE_UNKNOWN, false, false}, {"world.plb", kDATATYPE_LEVEL_WORLD, false, false},
      {"char.plb", kDATATYPE_LEVEL_CHARACTER, false, false}, {"misc.plb", kDATATYPE_LEVEL_MISC, false, false},
  };
  EMeshManager* manager = EMeshManager::Get();
  std::vector<EMesh*> inUse;
  for (const auto& c : cases) {
    Save(c.name, MakeSingleMeshScene(Mesh("M", true)));
    // LoadMesh makes a user, PreloadMesh does not.
    if (c.keepInUse) inUse.push_back(manager->LoadMesh(c.name, c.type));
    else ASSERT_TRUE(manager->PreloadMesh(c.name, c.type)) << c.name;
  }
  // Meshes registered for entities are handed to the manager. The purge empties their list, and
  // the mesh count in TearDown would show if they were merely forgotten.
  manager->RegisterEntityMesh(new EMesh());
  manager->RegisterEntityMesh(new EMesh());
  EXPECT_EQ(2, manager->GetNumEntityMeshes());
  manager->PurgeCache(false);
  for (const auto& c : cases) EXPECT_EQ(c.survives, manager->FindCached(c.name) != nullptr) << c.name;
  EXPECT_EQ(0, manager->GetNumEntityMeshes());
  // Gives the last user back, after which the same purge removes the mesh it spared before.
  for (EMesh* m : inUse) manager->UnloadMesh(m);
  manager->PurgeCache(false);
  EXPECT_EQ(nullptr, manager->FindCached("unknown_used.plb")) << "freed once no longer in use";
  m_pApp->m_bQuit = true;  // common fragments go only when the game quits
  // True extends the purge to the common meshes, and the cache is then empty.
  manager->PurgeCache(true);
  EXPECT_EQ(0, manager->GetNumCached());
}

TEST_F(SceneFileTest, MeshPacksSkipCachedAndRefusedEntriesByTheirSize) {
  EMeshManager* manager = EMeshManager::Get();
  Save("meshes/known.plb", MakeSingleMeshScene(Mesh("Known", true)));
  // The cached version is called Known and the pack's entry holds a mesh called Other, so the name
  // tells which one is in the cache afterwards.
  ASSERT_TRUE(manager->PreloadMesh("meshes/known.plb", kDATATYPE_LEVEL_WORLD));
  PlbSceneDesc two;
  two.root.meshes = {Mesh("A"), Mesh("B")};
  std::vector<MpfEntry> entries(4);
  // Spelled with capitals and a backslash: names in a pack are normalised like those given to
  // LoadMesh, so this entry counts as cached. The second entry has two top meshes and is refused.
  entries[0] = {"Meshes\\Known.plb", 2, MakeSingleMeshScene(Mesh("Other", true))};
  entries[1] = {"meshes/two.plb", 2, Scene(two)};
  entries[2] = {"meshes/new.plb", 3, MakeSingleMeshScene(Mesh("DomainFirstMesh", true))};
  entries[3] = {"meshes/last.plb", 1, MakeSingleMeshScene(Mesh("Last"))};
  std::vector<uint8_t> pack;
  // A wrong header value is reported, yet the pack is still read.
  WriteMpf(pack, entries, 0xDEADBEEF);
  scenetest::NamedReader r(pack, "level.mpf");
  manager->ReadPackFile(r);
  // Entries that are not read are stepped over by their stored size. A wrong step at the first or
  // second entry would spoil the two behind them.
  EXPECT_EQ(r.GetSize(), r.GetPos());
  EXPECT_EQ(1, CountTraces("dwHeader == 'KAPM'")) << "reported and read on";
  EXPECT_EQ(1, CountTraces("pOriginalMesh"));
  EXPECT_STREQ("Known", manager->FindCached("meshes/known.plb")->GetName()) << "the cached mesh stays";
  EXPECT_EQ(nullptr, manager->FindCached("meshes/two.plb"));
  ASSERT_NE(nullptr, manager->FindCached("meshes/new.plb"));
  // The placeholder name in the file is replaced by the entry's name in the pack, and the data
  // type also comes from the entry.
  EXPECT_STREQ("meshes/new.plb", manager->FindCached("meshes/new.plb")->GetName());
  EXPECT_EQ(3, manager->FindCached("meshes/new.plb")->GetModel()->m_eDataType);
  EXPECT_NE(nullptr, manager->FindCached("meshes/last.plb"));
}

// ---- Cameras asking the level's visibility tree ----

namespace {
// The camera's update hook is a plain function pointer and carries no data of its own, so the goal
// and the look-at point are passed through these statics.
EVec3 s_vCameraGoal;
EVec3 s_vCameraLook;
// Stands in for a camera mode: it puts the camera at the goal and turns it, and the rest of the
// update then works from there.
void MoveCameraToGoal(ECamera* pCamera, const Input*, float) {
  pCamera->SetPosition(s_vCameraGoal);
  pCamera->CameraLookAt(s_vCameraLook);
}
}  // namespace

TEST_F(SceneFileTest, CameraBoxTestsAskTheTreeFromTheCamerasLeafThroughTheCache) {
  // Eight leaves, one per octant of a 1600-unit cube. The camera stands in
  // the octant (-,-,-) looking along +z, so both far octants below are in
  // its view; its leaf sees only itself and the octant (-,-,+).
  const EVec3 eye(-100.0f, -400.0f, -600.0f), seen(-100.0f, -400.0f, 400.0f),
      hidden(100.0f, -400.0f, 400.0f);
  const octreetest::TreeDesc shape = scenetest::FullTree(1, 8, 800.0f);
  // A throwaway tree of the same shape, read first because the visibility record needs the leaf
  // numbers before the level can be written.
  EVisibilityTree probe;
  scenetest::NamedReader pr(MakeVisibilityRecord(scenetest::OctreeBytes(shape), 8,
                                                 [](unsigned, unsigned, void*) { return false; }, nullptr),
                            "probe", 318);
  ASSERT_TRUE(probe.Read(pr));
  ESSECube cell;
  // FindNode marks a leaf with kLEAF_BIT. The bit is masked off to get the plain index that the
  // record's callback is asked about.
  const unsigned leafEye = probe.GetOctree()->FindNode(eye, &cell) & ~(unsigned)EOctree::kLEAF_BIT;
  const unsigned leafSeen = probe.GetOctree()->FindNode(seen, &cell) & ~(unsigned)EOctree::kLEAF_BIT;
  ASSERT_NE(leafEye, leafSeen);
  struct Pair {
    // Stored with the smaller index first, since the callback below compares i with a and j with b
    // and would miss the pair in the other order.
    unsigned a, b;
  } pair{leafEye < leafSeen ? leafEye : leafSeen, leafEye < leafSeen ? leafSeen : leafEye};
  // Takes the pair through the user pointer and captures nothing, which lets the lambda be passed
  // as a function pointer.
  auto sees = [](unsigned i, unsigned j, void* user) {
    const Pair* p = static_cast<const Pair*>(user);
    return i == j || (i == p->a && j == p->b);
  };

  ESceneManager* pOldScenes = m_pApp->m_pSceneManager;
  ESceneManager* pScenes = new ESceneManager();
  // The camera reaches the level through the application's scene manager, so a separate one is put
  // in its place for the test and the old one is restored at the end.
  m_pApp->m_pSceneManager = pScenes;
  PlbSceneDesc level;
  level.flags = 1;
  level.root.name = "Level";
  level.visibility = MakeVisibilityRecord(scenetest::OctreeBytes(shape), 8, sees, &pair);
  EScene* pScene = pScenes->GetCurrentScene();
  {
    scenetest::NamedReader r(Scene(level), "level.plb");
    // The flags and the visibility record belong to this first file of a new scene, so they are
    // accepted and not skipped.
    ASSERT_TRUE(pScene->LoadSceneInto(pScene->GetRootDomain()->CreateChildDomain("Level"), r, false, 2));
  }
  ASSERT_NE(nullptr, pScene->GetVisibilityTree());

  // The camera finds its leaf when an update moves it into the level.
  const int iSavedPolys = ECollisionTree::sm_iGlobalCameraPolyCount;
  ECollisionTree::sm_iGlobalCameraPolyCount = 0;  // no level geometry: every point is inside
  // The camera starts elsewhere and the hook moves it here during Update, so the leaf has to be
  // looked up for the new position.
  s_vCameraGoal = eye;
  s_vCameraLook = EVec3(-100.0f, -400.0f, 10000.0f);
  ECamera::sm_pfnModeUpdateHook = MoveCameraToGoal;
  ECamera camera;
  camera.Init(kCAMERA_SCRIPT);
  camera.SetPosition(EVec3(-200.0f, -500.0f, -700.0f));
  camera.Update(nullptr, 16.0f);
  // The hook is static and would drive the cameras of later tests, so it is cleared right after
  // the one update. The polygon count is restored for the same reason.
  ECamera::sm_pfnModeUpdateHook = nullptr;
  ECollisionTree::sm_iGlobalCameraPolyCount = iSavedPolys;
  ASSERT_TRUE(camera.GetInScene());
  // The camera keeps the leaf with the bit still set, unlike the masked index used for the record.
  ASSERT_EQ((int)(leafEye | EOctree::kLEAF_BIT), camera.GetVisibilityLeaf());

  // Boxes 100 units wide around centres at least 100 from the dividing planes, so each one stays
  // inside a single octant.
  auto around = [](const EVec3& c) { return EBox3(c - EVec3(50.0f, 50.0f, 50.0f), c + EVec3(50.0f, 50.0f, 50.0f)); };
  // Without this a false from BoxVisible could come from the frustum, and the tree would not have
  // been tested.
  ASSERT_TRUE(camera.BoxIntersectsFrustum(around(hidden), false)) << "the hidden box is in the view";
  EXPECT_TRUE(camera.BoxVisible(around(seen), nullptr, false));
  EXPECT_FALSE(camera.BoxVisible(around(hidden), nullptr, false));
  EXPECT_TRUE(camera.BoxVisible(around(eye + EVec3(0.0f, 0.0f, 300.0f)), nullptr, false)) << "the camera's own leaf";
  // Relative boxes are taken from the camera's position.
  EXPECT_FALSE(camera.BoxVisible(around(hidden - eye), nullptr, true));
  // Subtracting the eye and passing true must give the same answers as the absolute boxes.
  EXPECT_TRUE(camera.BoxVisible(around(seen - eye), nullptr, true));

  // A cache answers for the leaf once it holds an answer: a stored "seen"
  // makes the hidden box pass, a stored "hidden" the seen one fail.
  EVisibilityCache cache;
  // The cache is empty, so the tree is asked and its answer, hidden, is stored for the camera's
  // leaf.
  EXPECT_FALSE(camera.BoxVisible(around(hidden), &cache, false));
  EXPECT_FALSE(camera.BoxVisible(around(seen), &cache, false)) << "the first answer is kept";
  // Forgets the stored answer, so the next question goes to the tree and stores seen, which then
  // also lets the hidden box pass.
  cache.Clear();
  EXPECT_TRUE(camera.BoxVisible(around(seen), &cache, false));
  EXPECT_TRUE(camera.BoxVisible(around(hidden), &cache, false));

  // With the tree switched off only the frustum counts.
  m_pApp->m_DebugHooks.VisibilityTree = false;
  EXPECT_TRUE(camera.BoxVisible(around(hidden), nullptr, false));
  // Turned on again, as the other visibility checks rely on it.
  m_pApp->m_DebugHooks.VisibilityTree = true;

  // The application gets its own manager back before this one is deleted, so it does not point at
  // freed scenes.
  m_pApp->m_pSceneManager = pOldScenes;
  delete pScenes;
}

// Placed objects of domain records in the running application: script
// objects, entities with their initial meshes, entity-less objects, frozen
// props; and the searches and sleep of the domains they fill.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "Game/GameApp.h"
#include "Lua/lua.h"
#include "SceneTestSupport.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EFileManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/FreezeManager.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Scene.h"

using gfxtest::AllTraces;
using gfxtest::CountTraces;

namespace {

// The mouse point is a member because GetMousePoint hands out its address, so it has to live as
// long as the application. Achievements are swallowed, which keeps a test free of effects outside
// the process.
class PlacementApp : public GameApp {
public:
  EVec2* GetMousePoint() override { return &m_vPoint; }
  void UnlockAchievement(const char*) override {}
  EVec2 m_vPoint;
};

// Fixture that gives each test a temporary directory as its file root, a fresh application with
// its domain tree, and a script VM whose classes are Lua files written into that directory. A test
// describes a scene in a PlbSceneDesc, passes it to Load, and then looks at the level domain, the
// script objects, the spawn log and the traces.
class ScenePlacement : public ::testing::Test {
protected:
  void SetUp() override {
    // The entity manager is global to the process, so entities left over from an earlier test are
    // caught here before they can disturb the counts and searches below.
    ASSERT_EQ(0, gEntities.GetNumSlots());
    char tmpl[] = "/tmp/scene-placement-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    m_dir = tmpl;
    m_pOldFiles = gFile;
    // The replaced manager is kept in m_pOldFiles and put back in TearDown. The new one reads from
    // the temporary directory, so the Lua files written below are the ones that are found.
    gFile = new EFileManager();
    gFile->AddReadPath(m_dir.c_str(), false);
    gGameApp = &m_app;
    m_app.BuildDomainTree();
    // Base gives its objects an onSpawn that appends 'Spawn(name);' to gLog. The log therefore
    // shows both which objects were spawned and in which order.
    WriteScript("scripts/Base.lua",
                "gLog = ''\n"
                "function Base()\n"
                "  local o = CreateObject(nil)\n"
                "  o.setState = function(self, s) APISetState(self, s) end\n"
                "  o.onSpawn = function(self) gLog = gLog .. 'Spawn(' .. self.Name .. ');' end\n"
                "  return o\n"
                "end\n");
    WriteClass("test.Prop", "");
    // An EntityType of -1 gives a class whose objects exist only as script objects, without the
    // placement having to carry a flag for it.
    WriteClass("test.Ghost", "  o.EntityType = -1\n");
    WriteClass("test.Line", "  o.EntityType = 7\n");
    WriteClass("global.props.GIO", "");
    WriteClass("global.collectibles.Figment", "");
    m_app.GetScriptVM()->Initialise();
    // Recording starts last, so the counts in the tests leave out what the set-up itself traces.
    gfxtest::StartTraces();
  }
  // The domains are emptied and a frame is ended while the script VM still runs. gGameApp and
  // gFile change only after the VM and the mesh manager are gone, so code run by those steps still
  // finds the application and its files.
  void TearDown() override {
    gfxtest::StopTraces();
    m_app.GetSceneManager()->GetDefaultSceneRootDomain()->Clear();
    m_app.EndFrame();
    m_app.GetScriptVM()->Shutdown();
    EMeshManager::Destroy();
    gGameApp = nullptr;
    delete gFile;
    gFile = m_pOldFiles;
    EXPECT_EQ(0, system(("rm -rf '" + m_dir + "'").c_str()));
  }
  void WriteScript(const std::string& rel, const std::string& text) {
    std::string path = m_dir + "/" + rel;
    // Makes the parent directories one by one: for scripts/test/Prop.lua first scripts, then
    // scripts/test. The result of mkdir is ignored because the directory often exists from an
    // earlier script.
    for (size_t i = m_dir.size() + 1; i < path.size(); ++i) {
      if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
    std::ofstream(path) << text;
  }
  // Turns a dotted class name into a file and a constructor: test.Prop becomes
  // scripts/test/Prop.lua with a function Prop(). The body is pasted between the creation from
  // Base and the return, so its lines can set fields on o.
  void WriteClass(const std::string& dotted, const std::string& body) {
    std::string rel = dotted;
    for (char& c : rel) c = c == '.' ? '/' : c;
    const std::string shortName = dotted.substr(dotted.rfind('.') + 1);
    WriteScript("scripts/" + rel + ".lua",
                "function " + shortName + "()\n  local o = CreateObject('Base')\n" + body + "  return o\nend\n");
  }
  // Returns the spawn log and empties it, so a second call reports only what was spawned since the
  // first. A result of "?" means that gLog is not a string, for example because Base.lua has not
  // run.
  std::string Log() {
    lua_State* L = m_app.GetScriptVM()->GetGlobalState();
    lua_getglobal(L, "gLog");
    // The text is copied before the pop, since Lua owns the string and may free it once nothing
    // refers to it.
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    m_app.GetScriptVM()->RunLuaCommands("gLog = ''", nullptr, nullptr, 0);
    return s;
  }
  // Writes the description to memory and loads it into the level domain. The name room.plb is what
  // a failed load reports in its trace.
  bool Load(const PlbSceneDesc& d) {
    std::vector<uint8_t> bytes;
    WritePlbScene(bytes, d);
    scenetest::NamedReader r(bytes, "room.plb");
    return m_app.m_pLevelDomain->LoadDomain(r, 2);
  }
  // In flags, 1 asks for an object without an entity and 2 for a frozen one. The mesh is an index
  // from 0 into the meshes of the same domain record, and -1 means no initial mesh.
  static PlbPlacement Place(const char* name, const char* cls, uint32_t flags = 0, int mesh = -1) {
    PlbPlacement p;
    p.name = name;
    p.className = cls;
    p.flags = flags;
    p.initialMesh = mesh;
    return p;
  }
  static PlbMeshDesc Mesh(const char* name) {
    PlbMeshDesc m;
    m.name = name;
    return m;
  }
  EScriptObject* Script(const char* name) { return m_app.GetScriptVM()->FindScriptByName(name); }

  PlacementApp m_app;
  std::string m_dir;
  EFileManager* m_pOldFiles = nullptr;
};

}  // namespace

TEST_F(ScenePlacement, AClaimedMeshBecomesTheEntitysAndLeavesTheDomainList) {
  PlbSceneDesc d;
  d.textures = {{"a.tga"}, {"b.tga"}};
  d.root.name = "Room";
  d.root.meshes = {Mesh("Floor"), Mesh("Chair"), Mesh("Lamp")};
  d.root.meshes[1].recordFlags = 1;
  d.root.meshes[1].scriptClass = "test.Prop";
  // Mesh index 1 is Chair, so Floor and Lamp are what must remain in the domain's list, in their
  // old order.
  d.root.placements = {Place("chair", "test.Prop", 0, 1)};
  d.root.placements[0].position[0] = 7;
  d.root.children.resize(1);
  d.root.children[0].name = "Hall";
  ASSERT_TRUE(Load(d));
  EDomain* level = m_app.m_pLevelDomain;
  std::vector<std::string> names;
  // GetNext moves pos on to the following element, so the loop header needs no step of its own.
  for (POSITION pos = level->GetMeshes().GetHeadPosition(); pos;) names.push_back(level->GetMeshes().GetNext(pos)->GetName());
  EXPECT_EQ((std::vector<std::string>{"Floor", "Lamp"}), names);
  EXPECT_STREQ("Level", level->GetName()) << "a named domain keeps its name";
  ASSERT_NE(nullptr, level->FindDomain("Hall"));

  EEntity* chair = level->FindEntity("CHAIR");
  ASSERT_NE(nullptr, chair) << "entity names are found without regard to case";
  ASSERT_TRUE(chair->IsMeshEntity());
  EMesh* mesh = static_cast<EMeshEntity*>(chair)->GetMesh();
  ASSERT_NE(nullptr, mesh);
  EXPECT_STREQ("Chair", mesh->GetName());
  EXPECT_TRUE(mesh->IsEntityMesh());
  EXPECT_EQ(1, EMeshManager::Get()->GetNumEntityMeshes());
  EXPECT_EQ(level, chair->GetOwnerDomain());
  EXPECT_EQ(chair, Script("chair")->GetEntity());
  EXPECT_EQ("Spawn(chair);", Log());
}

// A placement's init data reaches its entity: 'SPLN' data with three points
// gives the entity a rail line.
TEST_F(ScenePlacement, InitDataIsHandedToThePlacedEntity) {
  PlbInitData spline;
  spline.tag = 0x53504C4E;  // 'SPLN'
  // Appends one 32-bit value in little-endian order, whatever the byte order of the machine
  // running the test.
  auto put = [&](uint32_t v) {
    uint8_t b[4];
    PutLE32(b, v);
    spline.bytes.insert(spline.bytes.end(), b, b + 4);
  };
  put(0x504F534E);  // 'POSN'
  put(3);
  // The points (0,0,0), (3,4,0) and (3,4,12), three floats each, which matches the count of 3
  // written before them.
  for (float f : {0.0f, 0.0f, 0.0f, 3.0f, 4.0f, 0.0f, 3.0f, 4.0f, 12.0f}) {
    uint8_t b[4];
    PutLEFloat(b, f);
    spline.bytes.insert(spline.bytes.end(), b, b + 4);
  }
  put(0x4E4F524D);  // 'NORM'
  put(0);
  PlbSceneDesc d;
  d.root.initData = {spline};
  d.root.placements = {Place("rail", "test.Prop"), Place("plain", "test.Prop")};
  // An index into root.initData. The second placement keeps the default, so it must end up without
  // a line although the domain does hold spline data.
  d.root.placements[0].initialData = 0;
  ASSERT_TRUE(Load(d));
  EEntity* rail = m_app.m_pLevelDomain->FindEntity("rail");
  EEntity* plain = m_app.m_pLevelDomain->FindEntity("plain");
  ASSERT_NE(nullptr, rail);
  ASSERT_NE(nullptr, plain);
  ASSERT_NE(nullptr, rail->GetLineCollision());
  EXPECT_EQ(3u, rail->GetLineCollision()->GetPoints().size());
  EXPECT_EQ(nullptr, plain->GetLineCollision());
}

// Two ways lead to an object without an entity: flag 1 on the placement, and a class with
// EntityType -1. With no entity to hold the transform, the placement is written into the script
// object's table.
TEST_F(ScenePlacement, EntitylessObjectsGetTheirPlacementInTheirTable) {
  PlbSceneDesc d;
  PlbPlacement a = Place("a", "test.Prop", 1);
  a.position[1] = 2;
  // The record holds radians and the table degrees, so pi is expected back as RotZ 180.
  a.rotation[2] = 3.14159265f;
  a.scale[0] = 4;
  PlbPlacement ghost = Place("ghost", "test.Ghost");
  d.root.placements = {a, ghost};
  ASSERT_TRUE(Load(d));
  EXPECT_EQ(nullptr, m_app.m_pLevelDomain->FindEntity("a"));
  EXPECT_EQ(nullptr, m_app.m_pLevelDomain->FindEntity("ghost"));
  EScriptObject* o = Script("a");
  ASSERT_NE(nullptr, o);
  const struct {
    const char* key;
    float value;
  } cases[] = {{"PosX", 0}, {"PosY", 2}, {"PosZ", 0}, {"RotX", 0}, {"RotY", 0}, {"RotZ", 180},
               {"ScaleX", 4}, {"ScaleY", 1}, {"ScaleZ", 1}};
  for (const auto& c : cases) {
    // None of the expected values is -1, so a call that reports success without storing anything
    // still fails the comparison.
    float f = -1;
    ASSERT_TRUE(o->GetTableValue(c.key, f)) << c.key;
    EXPECT_NEAR(c.value, f, 1e-3f) << c.key;
  }
  const char* szDomain = nullptr;
  ASSERT_TRUE(o->GetTableValue("Domain", szDomain));
  EXPECT_STREQ("Level", szDomain);
  EXPECT_NE(nullptr, Script("ghost"));
  EXPECT_EQ("Spawn(a);Spawn(ghost);", Log());
}

// Flag 2 and the class global.props.GIO both keep a placement from becoming a script object during
// the load. A Figment is held back too, unless its edit variables name a spline: 'value = 3' is
// not enough, 'splineName' is.
TEST_F(ScenePlacement, FarPropsGoToTheFreezeManagerAndBrokenPlacementsAreSkipped) {
  PlbSceneDesc d;
  PlbPlacement spline = Place("fig_spline", "global.collectibles.Figment");
  spline.hasEditVars = true;
  spline.editVars = "splineName = 'path1'";
  PlbPlacement loose = Place("fig_loose", "global.collectibles.Figment");
  loose.hasEditVars = true;
  loose.editVars = "value = 3";
  d.root.meshes = {Mesh("Rock")};
  // Flags 2 | 1 ask for freezing and for no entity at once, which trips the first assertion
  // counted below. The test.Line object names mesh 0 as its initial mesh, which trips the second.
  // The placement called after stands last to show that the loop goes on.
  d.root.placements = {Place("frozen", "test.Prop", 2), Place("gio", "global.props.GIO"), loose,
                       Place("fig_bare", "global.collectibles.Figment"), spline,
                       Place("bad_frozen", "test.Prop", 2 | 1), Place("bad_mesh", "test.Line", 0, 0),
                       Place("after", "test.Prop")};
  ASSERT_TRUE(Load(d));
  for (const char* name : {"frozen", "gio", "fig_loose", "fig_bare", "bad_frozen", "bad_mesh"})
    EXPECT_EQ(nullptr, Script(name)) << name;
  EXPECT_NE(nullptr, Script("fig_spline")) << "a figment on a spline is created";
  EXPECT_NE(nullptr, Script("after")) << "a broken placement does not stop the rest";
  EXPECT_EQ(1, CountTraces("(it->m_dwFlags & kSCRIPT_NOENTITY) == 0")) << AllTraces();
  EXPECT_EQ(1, CountTraces("it->m_iInitialMesh == -1"));
  EXPECT_EQ(1, m_app.m_pLevelDomain->GetMeshes().GetCount()) << "the mesh the broken placement named stays";
}

// A placement record without a class name is damaged: the domain is
// refused before any of its objects is made, frozen or not.
TEST_F(ScenePlacement, APlacementWithoutAClassRefusesTheDomain) {
  for (uint32_t flags : {2u, 0u}) {
    SCOPED_TRACE(flags);
    PlbSceneDesc d;
    d.root.meshes = {Mesh("Rock")};
    // The damaged record stands third, behind two good ones. Their absence after the load shows
    // that class names are checked before any object is made, not while the objects are being
    // created.
    d.root.placements = {Place("first", "test.Prop"), Place("far", "test.Prop", 2), Place("nameless", "", flags),
                         Place("last", "test.Prop")};
    d.root.children.resize(1);
    d.root.children[0].name = "Closet";
    int iThawed = 0, iTotal = 0;
    m_app.m_pFreezeManager->GetStats(iThawed, iTotal);
    // Compared with its own earlier value, so the check does not depend on the manager starting
    // out empty.
    const int iFrozenBefore = iTotal;
    EXPECT_FALSE(Load(d));
    EXPECT_EQ(1, CountTraces("it->m_szClass")) << AllTraces();
    EXPECT_EQ(1, CountTraces("Failed to load root domain: room.plb")) << AllTraces();
    for (const char* name : {"first", "far", "nameless", "last"}) {
      EXPECT_EQ(nullptr, Script(name)) << name;
      EXPECT_EQ(nullptr, m_app.m_pLevelDomain->FindEntity(name)) << name;
    }
    m_app.m_pFreezeManager->GetStats(iThawed, iTotal);
    EXPECT_EQ(iFrozenBefore, iTotal) << "nothing went to the freeze manager";
    EXPECT_EQ(0, m_app.m_pLevelDomain->GetMeshes().GetCount());
    EXPECT_EQ(nullptr, m_app.m_pLevelDomain->FindDomain("Closet"));
    // Restarting the recording drops this round's traces, otherwise the second round would count 2
    // where it expects 1.
    gfxtest::StopTraces();
    gfxtest::StartTraces();
  }
}

TEST_F(ScenePlacement, SleepReachesEveryChildAndASingleMeshCreatesNoObjects) {
  EDomain* level = m_app.m_pLevelDomain;
  EDomain* a = level->CreateChildDomain("A");
  EDomain* b = a->CreateChildDomain("B");
  // B is put to sleep on its own first, so waking the level must also reach a grandchild that had
  // been set to sleep directly.
  b->SetSleepFlag(true);
  level->SetSleepFlag(true);
  level->SetSleepFlag(false);
  EXPECT_FALSE(a->IsSleeping());
  EXPECT_FALSE(b->IsSleeping()) << "waking the parent wakes every child";

  PlbSceneDesc d;
  d.root.meshes = {Mesh("Statue")};
  d.root.placements = {Place("p", "test.Prop")};
  std::vector<uint8_t> bytes;
  WritePlbScene(bytes, d);
  scenetest::NamedReader r(bytes, "statue.plb");
  // Loading a single mesh takes the geometry only. The placement p in the same record is reported
  // in a trace and creates no script object.
  EMesh* mesh = level->LoadSingleMesh(r, 2);
  ASSERT_NE(nullptr, mesh);
  EXPECT_EQ(nullptr, Script("p"));
  EXPECT_EQ(1, CountTraces("Mesh .plb statue.plb contains scripts (example: test.Prop p)")) << AllTraces();
  // The mesh belongs to the caller and not to the level domain, so the test has to free it.
  delete mesh;
}

// The domain, sky-box, mesh and world-mesh natives on the application's
// domain tree, with scene files written by the scene writer: which domains
// each search reaches, sleeping, new domains, sky-box slots, world meshes
// and the level's collision mesh, and meshes of mesh entities.
#include <cstring>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "NativeTable.h"
#include "PlbWriter.h"
#include "Game/ScreenOverlays.h"
#include "ScriptWorldFixture.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshManager.h"

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;
using nativetable::WrongCountLine;

// Runs natives as script text and checks each call three ways: its results, its trace lines and
// the state of the domains, meshes and entities behind it. SetUp writes small scene files and puts
// the entity Box into the level; Call passes a script to the runner, whose Outcome carries
// results, trace lines and console output. Tests build on their own earlier calls, so the order
// inside a test matters. A table of working and wrong-count calls near the end feeds two tests,
// one for argument counts and one for odd arguments.
class ScriptLevelWorldTest : public ScriptWorldTest {
protected:
  // The base class goes first because the runner needs its script VM, directory and trace list.
  // The trace list is cleared last, so a test starts without lines from the set-up.
  void SetUp() override {
    ScriptWorldTest::SetUp();
    EMeshManager::Get();
    box = Make("Box", EVec3(0, 0, 0));
    // Three world meshes with collision and two placed things.
    PlbSceneDesc world;
    // Names, number and order are relied on below: position 1 is "Middle", the id from a load
    // belongs to "Far", and two loads make six meshes.
    for (const char* szName : {"Near", "Middle", "Far"}) world.root.meshes.push_back(CollisionMesh(szName));
    for (const char* szName : {"Crate1", "Crate2"}) {
      PlbPlacement p;
      p.name = szName;
      p.className = "props.Crate";
      world.root.placements.push_back(p);
    }
    Save("world.plb", world);
    PlbSceneDesc sky;
    sky.root.meshes.push_back(CollisionMesh("Dome"));
    Save("sky.plb", sky);
    // A mesh of three levels of detail with a skeleton.
    PlbMeshDesc rig;
    rig.name = "Rig";
    rig.recordFlags = 2;
    rig.lodCount = 3;
    // Two distances separate three levels. The level count of 3 is also the cap that the LOD cases
    // in MeshesOfMeshEntities run into.
    rig.lodDistances = {100, 200};
    // The skeleton is what lets EntityHasSkeleton tell this mesh from the empty one that LoadMesh
    // gives for nil.
    rig.skeletons.push_back(MakeChainSkeleton("Body", 2));
    SaveBytes(m_Dir + "/rig.plb", MakeSingleMeshScene(rig));
    m_pRunner.reset(new Runner(vm, m_Dir, m_Lines));
    m_Lines.clear();
  }
  // World meshes leave the level domain before the base class tears down. The cache is purged at
  // the end because a mesh still cached loads silently, while MeshesOfMeshEntities expects a
  // loading line for sky.plb.
  void TearDown() override {
    // Members are destroyed only after TearDown returns, so without this reset the runner would
    // outlive the base class's tear-down of what it was built on.
    m_pRunner.reset();
    // Only a test that registered the level as collision root has something to undo; for the
    // others the comparison skips the call.
    if (ECollisionManager::sm_CM.GetRootDomain() == app.m_pLevelDomain)
      ECollisionManager::sm_CM.Unregister(app.m_pLevelDomain);
    // The sky boxes and world meshes go with their domains.
    app.m_pSkyBoxDomain->Clear();
    while (EMesh* pMesh = app.m_pLevelDomain->RemoveHeadMesh()) delete pMesh;
    ScriptWorldTest::TearDown();
    EMeshManager::Get()->PurgeCache(true);
  }

  // Builds a mesh whose collision tree holds a single flat triangle at y = 0, with legs of 10
  // along x and z. That is enough for the level to have something to collide with.
  static PlbMeshDesc CollisionMesh(const char* szName) {
    PlbMeshDesc m;
    m.name = szName;
    const std::vector<EVec3> v = {EVec3(0, 0, 0), EVec3(10, 0, 0), EVec3(0, 0, 10)};
    collisionwriter::Poly p;
    p.v[0] = 0;
    p.v[1] = 1;
    p.v[2] = 2;
    p.flags = 0;
    m.collisionTree = collisionwriter::WriteCollisionTree(v, {p}, 318);
    return m;
  }
  // A failed write is a fatal failure, but ASSERT_TRUE returns only from Save and the caller
  // carries on. When it happens during SetUp, the test body is not run.
  void Save(const char* szName, const PlbSceneDesc& scene) {
    std::vector<uint8_t> bytes;
    WritePlbScene(bytes, scene);
    ASSERT_TRUE(SaveBytes(m_Dir + "/" + szName, bytes));
  }
  // Starts at the scene's root, so it also finds domains outside the level such as the sky-box
  // slots. A null result therefore means the name exists nowhere in the tree, which a search from
  // the level domain could not show.
  EDomain* Find(const char* szName) { return app.GetSceneManager()->GetDefaultSceneRootDomain()->FindDomain(szName); }
  // The level domain's meshes as "name+" (active) or "name-" (inactive).
  std::string WorldMeshes() {
    // Follows list order, and each load appends, so one string shows load order and active state
    // together: "Near- Middle- Far+" means only the third mesh is active. No meshes give an empty
    // string.
    std::string s;
    const EList<EMesh*>& l = app.m_pLevelDomain->GetMeshes();
    for (POSITION pos = l.GetHeadPosition(); pos;) {
      EMesh* m = l.GetNext(pos);
      s += std::string(s.empty() ? "" : " ") + m->GetName() + (m->GetActive() ? "+" : "-");
    }
    return s;
  }
  Outcome Call(const std::string& call) { return m_pRunner->Call(call); }
  // Pushes the value as a script id, not as a number. The difference matters: id 1 selects the
  // second world mesh, while the plain number 1 is refused by SetWorldMeshActive.
  void SetId(const char* szGlobal, uint32_t id) {
    lua_pushid(L, id);
    lua_setglobal(L, szGlobal);
  }
  // The one trace line of a call (empty when there is none or several).
  std::string Line(const std::string& call) {
    const Outcome o = Call(call);
    // Several lines become one '#' each, "##" for two, so comparing with an empty string still
    // fails when a call traced more than one line.
    return o.lines.size() == 1 ? o.lines[0] : std::string(o.lines.size(), '#');
  }

  // Scripts reach it as gLSO.Box; it starts out in the level domain.
  EMeshEntity* box = nullptr;
  std::unique_ptr<Runner> m_pRunner;
};

// Which part of the tree each function searches, and what sleeping does.
TEST_F(ScriptLevelWorldTest, SearchScopesAndSleep) {
  // The rows run in order on the same Box. The last one repeats GetEntityDomain to prove that the
  // two refused moves before it left the entity where it was. 'SkyBox' shows that IsDomainSleeping
  // searches wider than DomainExists: it answers 0 without a warning, whereas an unknown name
  // gives 1 and a warning.
  const struct {
    const char* call;
    const char* results;
    const char* line;  // the whole trace line, null for none
  } cases[] = {
      // "SkyBox" exists, but outside the level.
      {"DomainExists('SkyBox')", "0", nullptr},
      {"IsDomainSleeping('SkyBox')", "0", nullptr},
      {"DomainExists('Level')", "1", nullptr},
      {"DomainExists('MainGame')", "0", nullptr},
      {"DomainExists(nil)", "0", "DomainExists: No domain name passed"},
      {"IsDomainSleeping('Nowhere')", "1", "IsDomainSleeping: Could not find domain 'Nowhere'"},
      {"IsDomainSleeping(nil)", "1", nullptr},
      {"DomainSleep('Nowhere', 1)", "", "DomainSleep: Could not find domain 'Nowhere'"},
      {"DomainSleep(nil, 1)", "", nullptr},
      {"GetEntityDomain(gLSO.Box)", "'Level'", nullptr},
      {"SetEntityDomain(gLSO.Box, 'Nowhere')", "", "WARN: [dostring](1) SetEntityDomain (null): Could not find domain 'Nowhere'"},
      {"SetEntityDomain(gLSO.Box, nil)", "", "WARN: [dostring](1) SetEntityDomain (null): Nil string passed to SetEntityDomain"},
      {"GetEntityDomain(gLSO.Box)", "'Level'", nullptr},
  };
  for (const auto& c : cases) {
    const Outcome o = Call(c.call);
    EXPECT_EQ(c.results, o.Results()) << c.call;
    // Fatal, because the comparison below reads the first line and needs it to exist.
    ASSERT_EQ(c.line ? 1u : 0u, o.lines.size()) << c.call << ::testing::PrintToString(o.lines);
    if (c.line) {
      EXPECT_EQ(c.line, o.lines[0]) << c.call;
    }
  }

  // 0.5 truncates to 0 and wakes the domain, its children and their entities.
  EXPECT_EQ("", Call("DomainSleep('MainGame', 2)").Results());
  // The call named MainGame, so the level below it and Box inside the level sleep only because the
  // state is passed down the tree.
  EXPECT_TRUE(app.m_pLevelDomain->IsSleeping());
  EXPECT_EQ("1", Call("IsEntitySleeping(gLSO.Box)").Results());
  EXPECT_EQ("1", Call("IsDomainSleeping('Level')").Results());
  Call("DomainSleep('MainGame', 0.5)");
  EXPECT_FALSE(app.m_pLevelDomain->IsSleeping());
  EXPECT_EQ("0", Call("IsEntitySleeping(gLSO.Box)").Results());

  // An entity moved into a sleeping domain sleeps with it.
  Call("DomainSleep('InvItems', 1)");
  EXPECT_EQ("", Call("SetEntityDomain(gLSO.Box, 'InvItems')").Results());
  EXPECT_EQ(Find("InvItems"), box->GetOwnerDomain());
  EXPECT_EQ("1", Call("IsEntitySleeping(gLSO.Box)").Results());
  EXPECT_EQ("'InvItems'", Call("GetEntityDomain(gLSO.Box)").Results());
  Call("DomainSleep('InvItems', 0)");
  // Box belongs to InvItems by now, so waking that domain is what wakes it.
  EXPECT_EQ("0", Call("IsEntitySleeping(gLSO.Box)").Results());
}

TEST_F(ScriptLevelWorldTest, ChildDomainsGoBelowTheLevelAndNamesMayRepeat) {
  EXPECT_EQ("", Line("CreateChildDomain('Level', 'Room')"));
  // The warning does not stop the creation: the count below finds two children called "Room".
  EXPECT_EQ("WARN: [dostring](1) CreateChildDomain (null): Domain 'Room' already exists",
            Line("CreateChildDomain('Level', 'Room')"));
  int nRooms = 0;
  const EList<EDomain*>& children = app.m_pLevelDomain->GetChildDomains();
  // strcmp gives 0 for equal names, so the negation adds 1 for each match.
  for (POSITION pos = children.GetHeadPosition(); pos;) nRooms += !strcmp(children.GetNext(pos)->GetName(), "Room");
  EXPECT_EQ(2, nRooms);
  // A child of a child; the parent must lie below the level.
  EXPECT_EQ("", Line("CreateChildDomain('Room', 'Closet')"));
  // Both sides go through FindDomain, so the check holds whichever of the two Rooms the search
  // meets first.
  EXPECT_EQ(app.m_pLevelDomain->FindDomain("Room"), app.m_pLevelDomain->FindDomain("Closet")->GetParent());
  EXPECT_EQ(app.m_pLevelDomain->GetCollisionManager(), app.m_pLevelDomain->FindDomain("Closet")->GetCollisionManager());
  // MainGame does exist, but it lies above the level, where the parent search does not reach. The
  // level itself is accepted as a parent, as the first call shows.
  EXPECT_EQ("ERROR: Could not find the parent domain 'MainGame' for CreateChildDomain",
            Line("CreateChildDomain('MainGame', 'Attic')"));
  EXPECT_EQ(nullptr, Find("Attic"));
  EXPECT_EQ("ERROR: Parent or child domain name was nil for CreateChildDomain",
            Line("CreateChildDomain('Level', nil)"));
  EXPECT_EQ("1", Call("DomainExists('Closet')").Results());
}

TEST_F(ScriptLevelWorldTest, SkyBoxSlots) {
  EXPECT_EQ("", Line("SetSkyBox('sky.plb', 1)"));
  // The slot number becomes part of the domain's name: slot 1 is "SkyBox1", a child of the
  // application's sky-box domain.
  EDomain* pOne = Find("SkyBox1");
  ASSERT_NE(nullptr, pOne);
  EXPECT_EQ(1, pOne->GetMeshes().GetCount());
  EXPECT_FALSE(pOne->IsSleeping());
  // The slot is taken: nothing changes.
  const Outcome o = Call("SetSkyBox('sky.plb', 1)");
  // One refusal traces twice: first the reason, the occupied slot, then the general load failure.
  ASSERT_EQ(2u, o.lines.size()) << ::testing::PrintToString(o.lines);
  EXPECT_EQ("WARN: SetSkyBox: Skybox is already loaded in slot 1", o.lines[0]);
  EXPECT_EQ("SetSkyBox: Failed to load skybox file 'sky.plb'", o.lines[1]);
  EXPECT_EQ(1, app.m_pSkyBoxDomain->GetChildDomains().GetCount());
  EXPECT_FALSE(pOne->IsSleeping());

  EXPECT_EQ("", Line("SetSkyBox('sky.plb', 2)"));
  EDomain* pTwo = Find("SkyBox2");
  ASSERT_NE(nullptr, pTwo);
  // Filling another slot makes it the visible one, so the earlier sky box is put to sleep without
  // a call to SetActiveSkyBox.
  EXPECT_TRUE(pOne->IsSleeping());
  Call("SetActiveSkyBox(1)");
  EXPECT_FALSE(pOne->IsSleeping());
  EXPECT_TRUE(pTwo->IsSleeping());
  // The slot is truncated, not rounded: 2.9 selects slot 2.
  Call("SetActiveSkyBox(2.9)");
  EXPECT_FALSE(pTwo->IsSleeping());
  EXPECT_TRUE(pOne->IsSleeping());
  EXPECT_EQ("WARN: SetActiveSkyBox: Did not find skybox in slot 7", Line("SetActiveSkyBox(7)"));
  // An unknown slot still puts the others to sleep, so after the warning no sky box is awake.
  EXPECT_TRUE(pOne->IsSleeping() && pTwo->IsSleeping());

  // No slot: slot 0. A missing file leaves an empty slot behind.
  EXPECT_EQ("SetSkyBox: Could not get filename for sky box", Line("SetSkyBox(nil)"));
  const Outcome missing = Call("SetSkyBox('nothing.plb')");
  ASSERT_FALSE(missing.lines.empty());
  // Only the last line is compared, since the failed load may trace lines of its own before it.
  EXPECT_EQ("SetSkyBox: Failed to load skybox file 'nothing.plb'", missing.lines.back());
  ASSERT_NE(nullptr, Find("SkyBox0"));
  EXPECT_EQ(0, Find("SkyBox0")->GetMeshes().GetCount());
}

TEST_F(ScriptLevelWorldTest, WorldMeshesJoinTheLevelAndOneCollides) {
  // GetRootDomainCollision reports on the registered root domain, so the level must be registered
  // before the checks below mean anything. TearDown unregisters it.
  ECollisionManager::sm_CM.Register(app.m_pLevelDomain);
  const Outcome loaded = Call("LoadWorldMesh('world.plb')");
  ASSERT_EQ(1u, loaded.results.size()) << ::testing::PrintToString(loaded.lines);
  // Loaded meshes start inactive, and so the level has no collision mesh until one is selected.
  EXPECT_EQ("Near- Middle- Far-", WorldMeshes());
  EXPECT_EQ(nullptr, ECollisionManager::sm_CM.GetRootDomainCollision());
  // The placed things live in the level domain now.
  for (const char* szName : {"Crate1", "Crate2"}) {
    EEntity* e = app.m_pLevelDomain->FindEntity(szName);
    ASSERT_NE(nullptr, e) << szName;
    EXPECT_EQ(app.m_pLevelDomain, e->GetOwnerDomain());
  }
  // The id names the third mesh.
  ASSERT_TRUE(Run("gFar = LoadWorldMesh('world.plb') SetWorldMeshActive(gFar, 0)"));
  EXPECT_EQ("Near- Middle- Far- Near- Middle- Far+", WorldMeshes());
  EMesh* pFar = app.m_pLevelDomain->GetMeshes().GetTail();
  EXPECT_EQ(pFar, app.m_pLevelDomain->GetCollisionMesh());
  EXPECT_EQ(pFar, ECollisionManager::sm_CM.GetRootDomainCollision());

  // Positions are ids of the raw values 0 to 99; one past the list falls
  // back to the first mesh.
  SetId("gOne", 1);
  // Two loads give six meshes at positions 0 to 5, so 6 is the first position past the end.
  SetId("gSix", 6);
  EXPECT_EQ("", Line("SetWorldMeshActive(gOne, 1)"));
  EXPECT_EQ("Near- Middle+ Far- Near- Middle- Far-", WorldMeshes());
  EXPECT_EQ("WARN: Invalid world mesh index 6", Line("SetWorldMeshActive(gSix, 1, 1)"));
  EXPECT_EQ("Near+ Middle- Far- Near- Middle- Far-", WorldMeshes());
  // The fallback moves the collision mesh along with the active flag, so what is shown and what
  // collides stay the same mesh.
  EXPECT_EQ(app.m_pLevelDomain->GetMeshes().GetHead(), ECollisionManager::sm_CM.GetRootDomainCollision());

  // Ids that name no world mesh of the level change nothing.
  EMesh loose;
  SetId("gLoose", loose.GetScriptId());
  SetId("gBoxId", box->GetScriptId());
  // The id is read before the lambda's local mesh is destroyed, which leaves an id whose object no
  // longer exists.
  SetId("gGone", [] {
    EMesh gone;
    return gone.GetScriptId();
  }());
  for (const char* call : {"SetWorldMeshActive(gLoose, 1)", "SetWorldMeshActive(gBoxId, 1)",
                           "SetWorldMeshActive(gGone, 1)", "SetWorldMeshActive(1, 1)"}) {
    const std::string line = Line(call);
    EXPECT_NE(std::string::npos, line.find("is not a world mesh of the level")) << call << ": " << line;
    // The first mesh is still active from the fallback above, so a refused id must neither switch
    // it off nor activate another.
    EXPECT_EQ("Near+ Middle- Far- Near- Middle- Far-", WorldMeshes()) << call;
  }
}

TEST_F(ScriptLevelWorldTest, WorldMeshLoadsIntoNamedDomainsOrFail) {
  Call("CreateChildDomain('Level', 'Annex')");
  const Outcome annex = Call("LoadWorldMesh('world.plb', 'Annex')");
  for (const std::string& line : annex.lines) EXPECT_EQ(std::string::npos, line.find("LoadWorldMesh")) << line;
  // The named domain receives the placed things, while the meshes still join the level's own list,
  // as the count of six below shows.
  EXPECT_EQ(app.m_pLevelDomain->FindDomain("Annex"), app.m_pLevelDomain->FindEntity("Crate1")->GetOwnerDomain());
  // The second load's things come under new names.
  const Outcome lost = Call("LoadWorldMesh('world.plb', 'Nowhere')");
  // An unknown domain is only a warning: the load goes ahead and still returns an id.
  EXPECT_EQ(1u, lost.results.size());
  ASSERT_FALSE(lost.lines.empty());
  EXPECT_EQ("WARN: [dostring](1) LoadWorldMesh (null): Couldn't find domain Nowhere", lost.lines.back());
  int nOwn = 0;
  for (EEntityIter it(app.m_pLevelDomain); it; ++it) nOwn += !strcmp(it->GetName(), "Crate1");
  EXPECT_EQ(1, nOwn);
  // No world meshes at all: nothing to select.
  EXPECT_EQ(6, app.m_pLevelDomain->GetMeshes().GetCount());
  while (EMesh* pMesh = app.m_pLevelDomain->RemoveHeadMesh()) delete pMesh;
  SetId("gThree", 3);
  const Outcome none = Call("SetWorldMeshActive(gThree, 1)");
  // The position is traced first and the empty list second; only the second text is compared.
  ASSERT_EQ(2u, none.lines.size());
  EXPECT_EQ("WARN: No world meshes at all!", none.lines[1]);

  const Outcome missing = Call("LoadWorldMesh('nothing.plb')");
  // A failed load returns no value at all, unlike a scene without meshes, which returns 0.
  EXPECT_EQ("", missing.Results());
  ASSERT_FALSE(missing.lines.empty());
  EXPECT_EQ("WARN: [dostring](1) LoadWorldMesh (null): load mesh 'nothing.plb' failed", missing.lines.back());
  EXPECT_EQ("", WorldMeshes());
  // A scene without meshes gives the id 0.
  PlbSceneDesc empty;
  Save("empty.plb", empty);
  EXPECT_EQ("0", Call("LoadWorldMesh('empty.plb')").Results());
}

TEST_F(ScriptLevelWorldTest, MeshesOfMeshEntities) {
  // nil: the empty mesh, and success.
  EXPECT_EQ("1", Call("LoadMesh(gLSO.Box, nil)").Results());
  ASSERT_NE(nullptr, box->GetMesh());
  EXPECT_EQ(0, box->GetMesh()->GetNumSkeletons());
  EXPECT_EQ("0", Call("EntityHasSkeleton(gLSO.Box)").Results());
  const Outcome failed = Call("LoadMesh(gLSO.Box, 'nothing.plb')");
  EXPECT_EQ("nil", failed.Results());
  // The entity's trace, then the native's.
  ASSERT_LE(2u, failed.lines.size());
  // Indexed from the end because the loader may trace before these two lines. The size check above
  // keeps the subtraction from going below zero.
  EXPECT_EQ("WARN: Box failed to load mesh 'nothing.plb'", failed.lines[failed.lines.size() - 2]);
  EXPECT_EQ("WARN: [dostring](1) LoadMesh (null): load mesh 'nothing.plb' failed", failed.lines.back());
  EXPECT_EQ(0, box->GetMesh()->GetNumSkeletons());

  EXPECT_EQ("1", Call("LoadMesh(gLSO.Box, 'rig.plb')").Results());
  EXPECT_STREQ("Rig", box->GetMesh()->GetName());
  EXPECT_EQ("1", Call("EntityHasSkeleton(gLSO.Box)").Results());
  EXPECT_EQ("0", Call("EntityHasSkeleton(nil)").Results());
  EXPECT_TRUE(Call("EntityHasSkeleton(nil)").lines.empty());

  const struct {
    const char* level;
    int forced;
  } lods[] = {{"2.7", 2}, {"256", 0}, {"9", 3}, {"257", 1}, {"0", 0}};
  // The number is truncated, cut to its low eight bits and only then capped at the mesh's three
  // levels: 2.7 gives 2, 257 gives 1 and 9 gives 3. Capping first would turn 256 into 3 instead of
  // 0.
  for (const auto& c : lods) {
    Call(std::string("LockMeshEntityLODLevel(gLSO.Box, ") + c.level + ")");
    EXPECT_EQ(c.forced, box->GetMesh()->GetForcedLOD()) << c.level;
  }

  // Already cached: nothing is loaded.
  const int nCached = EMeshManager::Get()->GetNumCached();
  EXPECT_TRUE(Call("PreloadMesh('rig.plb')").lines.empty());
  EXPECT_EQ(nCached, EMeshManager::Get()->GetNumCached());
  EXPECT_EQ("Mesh: Now loading mesh 'sky.plb'", Line("PreloadMesh('sky.plb', 1)"));
  EXPECT_EQ(nCached + 1, EMeshManager::Get()->GetNumCached());
  EXPECT_EQ("WARN: [dostring](1) PreloadMesh (null): nil passed to PreloadMesh()", Call("PreloadMesh(nil)").lines[0]);

  // A mesh the entity built itself stays.
  EMesh* pOwn = new EMesh;
  EMeshManager::Get()->RegisterEntityMesh(pOwn);
  EMeshEntity* pBuilt = Make("Built", EVec3(0, 0, 0));
  pBuilt->SetMesh(pOwn, true);
  ASSERT_EQ(pOwn, pBuilt->GetMesh());
  // Box took the same file earlier, so the refusal comes from the mesh Built already has and not
  // from rig.plb.
  EXPECT_EQ("nil", Call("LoadMesh(gLSO.Built, 'rig.plb')").Results());
  EXPECT_EQ(pOwn, pBuilt->GetMesh());
}

TEST_F(ScriptLevelWorldTest, DomainEntityDump) {
  // With Box in the level, each of the three nested domains now holds one entity, so every dump
  // shows exactly which domains it visited.
  Make("Other", EVec3(0, 0, 0), "test.Thing", app.m_pMainDomain);
  Make("Rooted", EVec3(0, 0, 0), "test.Thing", app.GetSceneManager()->GetDefaultSceneRootDomain());
  // Without a name: the root domain's own entities.
  Outcome o = Call("DebugDumpDomainEntities()");
  EXPECT_EQ((std::vector<std::string>{"Starting entity dump of domains", "- Rooted"}), o.console);
  o = Call("DebugDumpDomainEntities('Level')");
  EXPECT_EQ((std::vector<std::string>{"Starting entity dump of domains", "- Box"}), o.console);
  // The second argument makes the dump descend. Lines then carry the domain's name, and the
  // child's entities come before the parent's own.
  o = Call("DebugDumpDomainEntities('MainGame', 1)");
  EXPECT_EQ((std::vector<std::string>{"Starting entity dump of domains", "(Level) - Box", "(MainGame) - Other"}),
            o.console);
  o = Call("DebugDumpDomainEntities('Nowhere')");
  // An unknown name is refused before the heading is printed, so the console stays empty and only
  // the trace reports it.
  EXPECT_TRUE(o.console.empty());
  EXPECT_EQ(std::vector<std::string>{"WARN: DebugDumpDomainEntries: Invalid Domain 'Nowhere'"}, o.lines);
}

namespace {

struct LevelWorldRow {
  const char* worked;   // a call that works
  const char* results;  // its results joined by ", ", null: not checked
  const char* wrong;    // a call with a wrong count
  const char* need;     // what the count trace says
};

// The working calls run from top to bottom in one level, and later rows use what earlier ones did:
// EntityHasSkeleton returns 1 only because the LoadMesh row gave Box the rig. LoadWorldMesh is
// compared with 0 since the row cannot name the id in advance.
const LevelWorldRow kLevelWorldRows[] = {
    {"SetEntityDomain(gLSO.Box, 'Level')", "", "SetEntityDomain(gLSO.Box)", "need 2"},
    {"GetEntityDomain(gLSO.Box)", "'Level'", "GetEntityDomain()", "need 1"},
    {"DomainExists('Level')", "1", "DomainExists('Level', 1)", "need 1"},
    {"DomainSleep('Level', 0)", "", "DomainSleep('Level')", "need 2"},
    {"IsEntitySleeping(gLSO.Box)", "0", "IsEntitySleeping()", "need 1"},
    {"IsDomainSleeping('Level')", "0", "IsDomainSleeping()", "need 1"},
    {"CreateChildDomain('Level', 'Room')", "", "CreateChildDomain('Level')", "need 2"},
    {"SetSkyBox('sky.plb', 3)", "", "SetSkyBox()", "need 1-2"},
    {"SetActiveSkyBox(3)", "", "SetActiveSkyBox()", "need 1"},
    {"LoadNewLevel('nowhere')", "", "LoadNewLevel()", "need 1"},
    {"PreloadMesh('rig.plb')", "", "PreloadMesh()", "need 1-2"},
    {"LoadMesh(gLSO.Box, 'rig.plb')", "1", "LoadMesh(gLSO.Box)", "need 2-3"},
    {"LoadNewPlayerMesh('rig.plb')", "", "LoadNewPlayerMesh()", "need 1-2"},
    {"LoadWorldMesh('world.plb') ~= 0", "1", "LoadWorldMesh()", "need 1-2"},
    {"SetWorldMeshActive(0, 1)", "", "SetWorldMeshActive(0)", "need 2-3"},
    {"LockMeshEntityLODLevel(gLSO.Box, 1)", "", "LockMeshEntityLODLevel(gLSO.Box)", "need 2"},
    {"EntityHasSkeleton(gLSO.Box)", "1", "EntityHasSkeleton()", "need 1"},
    {"DebugDumpDomainEntities('Level', 1)", "", "DebugDumpDomainEntities(1, 2, 3)", "need 0-2"},
    {"GetFrame60ths(1)", "0", "GetFrame60ths(1, 2)", "need 0-1"},
    {"GetPeriodicGameTimeSecs(2)", "0", "GetPeriodicGameTimeSecs()", "need 1"},
    {"RoundToInt(2.5)", "3", "RoundToInt()", "need 1"},
    {"XSayLine('Jump')", "0", "XSayLine()", "need 1"},
    {"CreateProceduralTexture(4, 4)", "", "CreateProceduralTexture(4)", "need 2-3"},
};

}  // namespace

TEST_F(ScriptLevelWorldTest, EveryNativeWithItsCountRule) {
  // The fade natives work on this object, so the test supplies it and clears the pointer again at
  // the end.
  app.m_pScreenFade = new EScreenFade();
  for (const LevelWorldRow& r : kLevelWorldRows) {
    SCOPED_TRACE(r.worked);
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    if (r.results) {
      EXPECT_EQ(r.results, o.Results());
    }
    o = Call(r.wrong);
    // A wrong count yields no result and exactly one trace line, so the native stops before doing
    // its work.
    EXPECT_EQ("", o.Results());
    ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
    EXPECT_EQ(WrongCountLine(r.wrong, r.need), o.lines[0]);
  }
  // The clock readers and the fade's completion take any count.
  for (const char* call : {"GetFrameCount(1, 2, 3, 4, 5)", "GetFrameSecs(1, 2, 3, 4, 5)",
                           "GetGameTimeSecs(1, 2, 3, 4, 5)", "GetFadeCompletion(1, 2, 3, 4, 5)"}) {
    const Outcome o = Call(call);
    EXPECT_EQ("0", o.Results()) << call;
    EXPECT_TRUE(o.lines.empty()) << call;
  }
  Outcome o = Call("GetLocalTime(1, 2, 3)");
  EXPECT_EQ(2u, o.results.size());
  EXPECT_TRUE(o.lines.empty());
  // The fade's own rule: 4 to 10 arguments do nothing and say nothing.
  const std::string kUsage =
      "ScriptVM: NewFadeToColor Error: Usage: FadeToColor(iStartRed,iStartGreen,iStartBlue,iStartAlpha, "
      "sStartFilename,iEndRed,iEndGreen,iEndBlue,iEndAlpha, sEndFilename,TimeAmount)";
  // Runs from no arguments to one past the longest accepted call, crossing each boundary: 3 to 4,
  // 10 to 11 and 12 to 13.
  for (int n = 0; n <= 13; ++n) {
    // Back to a transparent fade each time. Otherwise the opaque colour left by 12 arguments would
    // still be there when 13 are tried.
    app.m_pScreenFade->InitScreenFade(EVec4(0, 0, 0, 0), nullptr, EVec4(0, 0, 0, 0), nullptr, 0, false, 50);
    std::string call = "FadeToColor(";
    // Index 8 is the ninth argument, iEndAlpha, and 255 there makes the end colour opaque. With 11
    // arguments the last one, TimeAmount, is 0, so the end colour applies immediately.
    for (int i = 0; i < n; ++i) call += std::string(i ? ", " : "") + (i == 8 ? "255" : "0");
    call += ")";
    o = Call(call);
    EXPECT_EQ("", o.Results()) << call;
    if (n < 4 || n > 12) {
      EXPECT_EQ(std::vector<std::string>{kUsage}, o.lines) << call;
    } else {
      EXPECT_TRUE(o.lines.empty()) << call;
    }
    // Only 11 and 12 arguments start a fade (to opaque black at once).
    EXPECT_EQ(n == 11 || n == 12 ? 1.0f : 0.0f, app.m_pScreenFade->GetCurrentState().m_vColor.w) << call;
  }
  o = Call("FadeGetCurrentState(1)");
  EXPECT_EQ("", o.Results());
  EXPECT_EQ(std::vector<std::string>{"ScriptVM: FadeGetCurrentState Error: Usage: FadeGetCurrentState()"}, o.lines);
  delete app.m_pScreenFade;
  app.m_pScreenFade = nullptr;
}

TEST_F(ScriptLevelWorldTest, OddArgumentsNeverStopTheScript) {
  app.m_pScreenFade = new EScreenFade();
  std::vector<std::string> natives;
  // Only the names are taken from the table; the sweep supplies its own arguments. The natives
  // listed below have no row because their count rules differ.
  for (const LevelWorldRow& r : kLevelWorldRows) natives.push_back(NameOf(r.worked));
  for (const char* szName : {"GetFrameCount", "GetFrameSecs", "GetGameTimeSecs", "GetLocalTime", "FadeToColor",
                             "FadeGetCurrentState", "GetFadeCompletion"})
    natives.push_back(szName);
  SetId("gGone", [] {
    EMesh gone;
    return gone.GetScriptId();
  }());
  // Receives the name of the global, so scripts can pass the id of a destroyed mesh as one more
  // odd argument. The returned list names what failed and must be empty.
  const std::vector<std::string> failed = m_pRunner->Sweep(natives, "gGone");
  EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
  delete app.m_pScreenFade;
  app.m_pScreenFade = nullptr;
}

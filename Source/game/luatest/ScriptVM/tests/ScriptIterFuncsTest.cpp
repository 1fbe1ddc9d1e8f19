// Walking entities and script objects from scripts, and the nearest entity
// of a type.
#include <cstring>
#include <string>
#include <vector>

#include "ScriptWorldFixture.h"

// Runs the natives that walk entities or script objects, and the search for the nearest entity,
// over small worlds placed by hand, and checks what is visited, in what order and what ends a
// walk. Lua callbacks write names with Log, and the C++ Log() returns those gathered since it was
// last read, each closed by a semicolon. Make places an entity, File is called as well where a
// radius walk has to find it, and Frames lets suspended script threads go on.
class ScriptIterTest : public ScriptWorldTest {};

TEST_F(ScriptIterTest, ForEachEntityVisitsScriptedEntitiesUntilAValueComesBack) {
  // The distances 30, 10 and 20 differ from the order of creation, so a walk in table order and
  // one sorted by distance give different logs.
  Make("A", EVec3(30, 0, 0));
  Make("B", EVec3(10, 0, 0));
  Make("Bare", EVec3(1, 0, 0), nullptr);
  Make("C", EVec3(20, 0, 0), "test.Thing", app.m_pMainDomain);
  Make("Sky", EVec3(0, 0, 0), "test.Thing", app.m_pSkyBoxDomain);
  Make("Inv", EVec3(0, 0, 0), "test.Thing", app.m_pInvItemsDomain);
  MakePlayer(EVec3(0, 0, 0));

  ASSERT_TRUE(Run("gR = foreach_entity(function(e) Log(e.Name) end)"));
  EXPECT_EQ("A;B;C;Player;", Log()) << "table order, active domain's subtree, scripted only";
  EXPECT_EQ("nil", Str("gR"));

  // Any returned value ends the walk, and the native then gives back the entity it stopped at, not
  // the value 1.
  ASSERT_TRUE(Run("gR = foreach_entity(function(e) Log(e.Name) if e.Name == 'B' then return 1 end end)"));
  EXPECT_EQ("A;B;", Log());
  EXPECT_EQ("B", Str("gR.Name"));

  ASSERT_TRUE(Run("foreach_entity(function(e) Log(e.Name) end, 1)"));
  EXPECT_EQ("Player;B;C;A;", Log()) << "nearest the player first";

  // The third argument reaches the callback ahead of the entity.
  ASSERT_TRUE(Run("foreach_entity(function(x, e) Log(x .. e.Name) end, 0, '+')"));
  EXPECT_EQ("+A;+B;+C;+Player;", Log());
  // An explicit nil is passed on too, so the entity stays the second parameter. The fourth
  // argument lifts the limit to the active domain, which brings in Sky and Inv.
  ASSERT_TRUE(Run("foreach_entity(function(x, e) Log(tostring(x) .. e.Name) end, 0, nil, 1)"));
  EXPECT_EQ("nilA;nilB;nilC;nilSky;nilInv;nilPlayer;", Log()) << "the whole entity table";

  m_Lines.clear();
  // gR starts at 5, so reading nil proves that the failed walk assigned nothing. The error in the
  // first callback ends the walk after A.
  ASSERT_TRUE(Run("gR = 5; gR = foreach_entity(function(e) Log(e.Name) error('no') end)"));
  EXPECT_EQ("A;", Log());
  EXPECT_EQ(1, CountLines("error calling function")) << AllLines();
  EXPECT_EQ("nil", Str("gR"));
  // A walk cut short by an error must still release its iterator.
  EXPECT_EQ(0, EEntityIter::GetNumActive());
}

TEST_F(ScriptIterTest, EntitiesMadeByACallbackAreNotVisited) {
  Make("A", EVec3(0, 0, 0));
  Make("B", EVec3(0, 0, 0));
  // New logs its own spawn between A and B but is never handed to the callback, although it joins
  // the world while the walk is running.
  ASSERT_TRUE(Run("foreach_entity(function(e)\n"
                  "  Log(e.Name)\n"
                  "  if e.Name == 'A' then SpawnScript('props.Crate', 'New') end\n"
                  "end)"));
  EXPECT_EQ("A;spawn New;B;", Log());
}

// A callback that suspends its script thread resumes after the end of the
// frame: what was deleted meanwhile is passed over, the rest is visited.
TEST_F(ScriptIterTest, WalksResumedAfterTheFrameSkipWhatWasDeleted) {
  // The state runs the walk held in gWalk and logs its end. The done mark makes any later entry
  // into the state only yield, so the walk runs once per walker.
  WriteClass("test.Walker",
             "  o.initialState = function(self)\n"
             "    if self.done then Yield() return end\n"
             "    dostring(gWalk)\n"
             "    Log('end') self.done = 1\n"
             "  end");
  // The unsafe walk may hand over a plain id, which is logged under no name here. Only names
  // starting with o count, which leaves out the player and the walker, and only the first of them
  // suspends the thread.
  ASSERT_TRUE(Run("function gVisit(e)\n"
                  "  local n = type(e) == 'table' and e.Name or 'id'\n"
                  "  if strsub(n, 1, 1) ~= 'o' then return end\n"
                  "  Log(n) if not gYielded then gYielded = 1 Yield() end\n"
                  "end"));
  MakePlayer(EVec3(500, 0, 0));
  const char* walks[] = {"foreach_entity(gVisit)", "foreach_entity(gVisit, 1)", "foreach_entity_unsafe(gVisit)",
                         "ForEachEntityInRadius(0, 0, 0, 100, gVisit)", "foreach_lso(gVisit)"};
  for (const char* walk : walks) {
    // Only foreach_lso is tried on objects without an entity; the other walks need real entities
    // to visit.
    const bool bObjectsOnly = strstr(walk, "lso") != nullptr;
    std::vector<std::string> names = {"o1", "o2", "o3"};
    for (const std::string& n : names) {
      if (bObjectsOnly) {
        ASSERT_NE(nullptr, vm.CreateScriptObject("test.NoEntity", n.c_str(), nullptr, nullptr, false, false, true, false));
      } else {
        File(Make(n.c_str(), EVec3(1, 0, 0)));
      }
    }
    Run((std::string("gYielded = nil gWalk = '") + walk + "'").c_str());
    ASSERT_NE(nullptr, vm.CreateScriptObject("test.Walker", "walker", nullptr, nullptr, false, false, true, false));
    // One frame takes the walker to its first visit, where it suspends. The log then holds a
    // single name of two letters and a semicolon, and which one it is depends on the walk.
    Frames(1);
    std::string first = Log();
    ASSERT_EQ(3u, first.size()) << walk << ": " << first;
    first.pop_back();
    // Delete one of the two not yet visited.
    std::string gone, kept;
    for (const std::string& n : names) {
      if (n == first) continue;
      if (gone.empty()) gone = n;
      else kept = n;
    }
    EScriptObject* o = vm.FindScriptByName(gone.c_str());
    ASSERT_NE(nullptr, o);
    // An object with an entity goes by way of that entity; one without is removed directly.
    if (o->GetEntity()) app.DelayedDelete(o->GetEntity());
    else vm.RemoveScript(o, true);
    // The deletion is completed here, between the two frames, so the suspended walk resumes when
    // one of its targets no longer exists.
    vm.DestroyDeletedScriptObjects();
    for (int i = 0; i < app.m_aDelayedDeleteEntities.Num(); ++i) delete app.m_aDelayedDeleteEntities[i];
    app.m_aDelayedDeleteEntities.Empty();
    Frames(1);
    EXPECT_EQ(kept + ";end;", Log()) << walk;
    // Clear the stage for the next walk.
    for (const std::string& n : {first, kept, std::string("walker")}) {
      EScriptObject* p = vm.FindScriptByName(n.c_str());
      ASSERT_NE(nullptr, p) << n;
      if (p->GetEntity()) app.DelayedDelete(p->GetEntity());
      else vm.RemoveScript(p, true);
    }
    vm.DestroyDeletedScriptObjects();
    for (int i = 0; i < app.m_aDelayedDeleteEntities.Num(); ++i) delete app.m_aDelayedDeleteEntities[i];
    app.m_aDelayedDeleteEntities.Empty();
  }
}

TEST_F(ScriptIterTest, UnsafeWalkHandsOverIdsOfUnscriptedEntities) {
  Make("A", EVec3(0, 0, 0));
  EMeshEntity* bare = Make("Bare", EVec3(0, 0, 0), nullptr);
  Make("Sky", EVec3(0, 0, 0), "test.Thing", app.m_pSkyBoxDomain);
  ASSERT_TRUE(Run("foreach_entity_unsafe(function(e) Log(type(e) == 'table' and e.Name or type(e)) end)"));
  EXPECT_EQ("A;number;", Log());
  // The id is pushed the way natives push it, so the script can compare it with the value the walk
  // hands over.
  lua_pushid(L, bare->GetScriptId());
  lua_setglobal(L, "gBareId");
  ASSERT_TRUE(Run("gR = 5; gR = foreach_entity_unsafe(function(e) if e == gBareId then return 1 end end)"));
  EXPECT_EQ("nil", Str("gR")) << "stopped at an entity without a script object";
  ASSERT_TRUE(Run("gR = foreach_entity_unsafe(function(e) if type(e) == 'table' then return 1 end end)"));
  EXPECT_EQ("A", Str("gR.Name"));
}

// Unlike the entity walk, this one reaches an object created by its own callback.
TEST_F(ScriptIterTest, ForEachLsoVisitsObjectsMadeDuringTheWalk) {
  ASSERT_TRUE(Run("SpawnScript('test.NoEntity', 'first')"));
  ASSERT_TRUE(Run("foreach_lso(function(o)\n"
                  "  Log(o.Name)\n"
                  "  if o.Name == 'first' then SpawnScript('test.NoEntity', 'second') end\n"
                  "end)"));
  EXPECT_EQ("first;second;", Log());
  ASSERT_TRUE(Run("gR = foreach_lso(function(x, o) Log(x .. o.Name) if o.Name == 'first' then return 1 end end, 7, '>')"));
  EXPECT_EQ(">first;", Log());
  EXPECT_EQ("first", Str("gR.Name"));
  // Killing the object being visited does not lose the walk.
  ASSERT_TRUE(Run("foreach_lso(function(o) Log(o.Name) KillScript(o) end)"));
  EXPECT_EQ("first;second;", Log());
  Frames(1);
  ASSERT_TRUE(Run("foreach_lso(function(o) Log(o.Name) end)"));
  EXPECT_EQ("", Log());
}

TEST_F(ScriptIterTest, ForEachEntityInRadiusKeepsVisibleAwakeFreeScriptedMeshEntities) {
  EMeshEntity* player = MakePlayer(EVec3(0, 0, 0));
  File(player);
  struct Placed {
    // Edge lies at exactly 10 and counts as inside; Far, at the root of 101 or about 10.05, does
    // not. The other three are well within reach, so only their state set below keeps them out.
    const char* name;
    EVec3 pos;
  } placed[] = {{"Near", EVec3(3, 0, 0)},   {"Edge", EVec3(0, 10, 0)}, {"Far", EVec3(10, 1, 0)},
                {"Hidden", EVec3(1, 0, 0)}, {"Asleep", EVec3(2, 0, 0)}, {"Carried", EVec3(1, 1, 0)}};
  for (const Placed& p : placed) File(Make(p.name, p.pos, "test.Thing", app.m_pMainDomain));
  EMeshEntity* bare = Make("Bare", EVec3(1, 0, 0), nullptr, app.m_pMainDomain);
  File(bare);
  vm.FindScriptByName("Hidden")->GetEntity()->SetVisible(false);
  vm.FindScriptByName("Asleep")->GetEntity()->SetDomainIsSleeping(true);
  ASSERT_TRUE(vm.FindScriptByName("Carried")->GetEntity()->AttachToParent(player, nullptr, nullptr));

  ASSERT_TRUE(Run("ForEachEntityInRadius(0, 0, 0, 10, function(e) Log(e.Name) end)"));
  std::string log = Log();
  // The order of a radius walk is not fixed here, so the names are looked up one by one.
  for (const char* in : {"Player;", "Near;", "Edge;"}) EXPECT_NE(std::string::npos, log.find(in)) << in << " " << log;
  for (const char* out : {"Far;", "Hidden;", "Asleep;", "Carried;", "Bare"})
    EXPECT_EQ(std::string::npos, log.find(out)) << out << " " << log;

  m_Lines.clear();
  // An error ends only the visit to Near. Player and Edge are still logged, where foreach_entity
  // would have stopped.
  ASSERT_TRUE(Run("ForEachEntityInRadius(0, 0, 0, 10, function(e) if e.Name == 'Near' then error('x') end Log(e.Name) end)"));
  log = Log();
  EXPECT_NE(std::string::npos, log.find("Player;")) << log;
  EXPECT_NE(std::string::npos, log.find("Edge;")) << log;
  EXPECT_EQ(1, CountLines("error calling function")) << AllLines();

}

TEST_F(ScriptIterTest, FindNearestEntityStepsOutwardsThroughEqualDistancesInTableOrder) {
  // Seen from E, P is at 2, Q and R are both at 5 and S is at 7. Crate1 is closer than all of
  // these, so it shows whether the type filter works.
  Make("E", EVec3(0, 0, 0));
  Make("P", EVec3(2, 0, 0));
  Make("Q", EVec3(0, 5, 0));
  Make("R", EVec3(0, 0, -5));
  Make("S", EVec3(7, 0, 0));
  Make("Crate1", EVec3(1, 0, 0), "props.Crate");
  Make("Bare", EVec3(0.5f, 0, 0), nullptr);  // no script object: never a candidate
  // Each step passes the previous result as the last argument to get the next one out. Q and R tie
  // at 5, so R must follow Q without being skipped or Q being found again; after S nothing is
  // left.
  const char* steps[][2] = {{"nil", "P"}, {"gLSO.P", "Q"}, {"gLSO.Q", "R"}, {"gLSO.R", "S"}, {"gLSO.S", "nil"}};
  for (const auto& s : steps) {
    const std::string got = Str(std::string("NameOf(FindNearestEntity(gLSO.E, -1, 'thing', ") + s[0] + "))");
    EXPECT_EQ(std::string(s[1]), got) << "after " << s[0];
  }
  // A limit of -1 means no limit, and without a type the crate at distance 1 wins.
  EXPECT_EQ("Crate1", Str("FindNearestEntity(gLSO.E, -1).Name")) << "no type";
  EXPECT_EQ("Crate1", Str("FindNearestEntity(gLSO.E, -1, '').Name")) << "an empty type is no type";
  EXPECT_EQ("nil", Str("FindNearestEntity(gLSO.E, 0)")) << "nothing is closer than 0";
  EXPECT_EQ("nil", Str("FindNearestEntity(gLSO.E, 2, 'thing')")) << "P at exactly 2 is not closer";
  EXPECT_EQ("P", Str("FindNearestEntity(gLSO.E, 2.01, 'THING').Name"));
  EXPECT_EQ("Crate1", Str("FindNearestEntity(gLSO.E, -1, 'crate').Name")) << "types compare without case";
  EXPECT_EQ("nil", Str("FindNearestEntity(gLSO.E, -1, 'crate', gLSO.Crate1)"));
}

// The trigger natives in a level built from scene and trigger records: box
// lookups through meshes, entities and domains, sphere and mesh volumes,
// listeners, bounds, and every native's argument rules.
#include <cstdlib>
#include <cstring>

#include "PlbWriter.h"
#include "ScriptWorldFixture.h"
#include "TriggerWriter.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/TriggerShapes.h"
#include "VERirezo/tests/QuadGeometry.h"

// Every test starts from the same scene: the room's mesh sits in the level domain, the statue
// carries a mesh of its own, and the walker has none. "Hall" exists on both the room and the
// statue, so the volume a lookup returns shows which place was searched first. A fatal failure in
// SetUp skips the test body, but TearDown still runs.
class ScriptTriggerTest : public ScriptWorldTest {
protected:
  ScriptTriggerTest() : m_stack(1u << 20) {}
  void SetUp() override {
    // The previous stack is saved before the base SetUp and bound again after the base TearDown,
    // so both run with m_stack in place. Since m_stack is a member, leaving it bound would give
    // the thread a pointer into a destroyed fixture.
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_stack);
    ScriptWorldTest::SetUp();
    EMeshManager::Get();
    // The level's own mesh: "Hall" on it, "Nook" on its child.
    PlbMeshDesc room = Mesh("Room", {Box("Hall", EVec3(0, 0, 0), EVec3(100, 50, 100))});
    room.children.push_back(Mesh("Alcove", {Box("Nook", EVec3(500, 0, 0), EVec3(10, 10, 10))}));
    Write("room.plb", room);
    // The statue's mesh has a "Plinth" and a "Hall" of its own.
    Write("statue.plb", Mesh("Statue", {Box("Plinth", EVec3(0, 0, 900), EVec3(5, 5, 5)),
                                        Box("Hall", EVec3(0, 0, 900), EVec3(1, 1, 1))}));
    // A closed cube of half size 100 for mesh volumes, and a mesh without collision.
    PlbMeshDesc cube = Mesh("Cube", {});
    quadgeometry::QuadGeometry g;
    const EVec3 axes[3] = {EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, 1)};
    // For each axis and sign this adds one face, 200 on a side. With a = 0 and s = -1 the centre
    // is (-100, 0, 0), the normal (-1, 0, 0) and the half edges (0, 100, 0) and (0, 0, 100). The
    // half edges are the same for both signs, so it is the normal that tells opposite faces apart.
    for (int a = 0; a < 3; ++a) {
      for (float s : {-1.0f, 1.0f}) g.Quad(axes[a] * (100.0f * s), axes[a] * s, axes[(a + 1) % 3] * 100.0f,
                                           axes[(a + 2) % 3] * 100.0f);
    }
    cube.collisionTree = collisionwriter::WriteCollisionTree(g.v, g.p, 318);
    Write("cube.plb", cube);
    Write("hollow.plb", Mesh("Hollow", {}));

    EDomain* pLevel = app.m_pLevelDomain;
    m_pRoom = pLevel->LoadSingleMesh("room.plb", kDATATYPE_LEVEL_WORLD);
    ASSERT_NE(nullptr, m_pRoom) << AllLines();
    // Adding the mesh to the level domain is what lets a lookup with nil find "Hall" and "Nook".
    // The statue's mesh below is loaded by its entity instead, and the domain lookup does not find
    // it.
    pLevel->AddMesh(m_pRoom);
    m_pStatue = Make("Statue", EVec3(0, 0, 0));
    ASSERT_TRUE(m_pStatue->LoadMesh("statue.plb", kDATATYPE_LEVEL_WORLD)) << AllLines();
    m_pWalker = Make("Walker", EVec3(0, 0, 0));
    File(m_pWalker);
    // The walker alone gets this flag. The statue stands at the same point without it, and the
    // listener test relies on a sphere around both of them containing just the walker.
    m_pWalker->GetPhysics()->SetFlag(PHYSICS_CHECKTRIGGERS, true);
    // Loading may have logged something, and the tests count lines exactly, so they start from an
    // empty list.
    m_Lines.clear();
  }
  void TearDown() override {
    // As a level unload: mesh volumes, then every other trigger.
    ETriggerBase::onUnloadLevel1();
    ETriggerBase::onUnloadLevel2();
    ScriptWorldTest::TearDown();
    BindThreadLocalStack(m_pOldStack);
  }

  // The box is symmetric about its position. A half size of (100, 50, 100) gives corners (-100,
  // -50, -100) and (100, 50, 100), which GetTriggerVolumeBounds reports as the full size 200 100
  // 200.
  static std::vector<uint8_t> Box(const char* szName, const EVec3& at, const EVec3& half) {
    TriggerRecordDesc d;
    d.name = szName;
    for (int i = 0; i < 3; ++i) {
      d.position[i] = at[i];
      d.boxMin[i] = -half[i];
      d.boxMax[i] = half[i];
    }
    std::vector<uint8_t> b;
    WriteTriggerRecord(b, d);
    return b;
  }
  static PlbMeshDesc Mesh(const char* szName, std::vector<std::vector<uint8_t>> triggers) {
    PlbMeshDesc m;
    m.name = szName;
    m.triggers = std::move(triggers);
    return m;
  }
  void Write(const char* szFile, const PlbMeshDesc& mesh) {
    const std::vector<uint8_t> bytes = MakeSingleMeshScene(mesh);
    // The string is built from an iterator range because scene bytes may be zero, and a C string
    // would end at the first of them.
    WriteFile(szFile, std::string(bytes.begin(), bytes.end()));
  }
  // The value stays in the global gH, so later script lines can use the handle; the next call
  // overwrites it. Anything that is not a number comes back as 0. If the chunk fails before
  // assigning, gH keeps its former value and that is returned.
  unsigned Handle(const std::string& expr) {
    Run(("gH = " + expr).c_str());
    lua_getglobal(L, "gH");
    const unsigned h = lua_isnumber(L, -1) ? (unsigned)lua_toid(L, -1) : 0;
    lua_pop(L, 1);
    return h;
  }
  // The results of a call joined by spaces, "nil" for none.
  std::string Results(const std::string& call) {
    // Lua fills targets without a result with nil, so nothing is left over from an earlier call.
    // The longest answer expected here has six values, and the seventh target would show one too
    // many. Reading stops at the first nil, so values after a nil in the middle are not seen.
    Run(("gR1, gR2, gR3, gR4, gR5, gR6, gR7 = " + call).c_str());
    std::string s;
    for (int i = 1; i <= 7; ++i) {
      const std::string v = Str("gR" + std::to_string(i));
      if (v == "nil") break;
      s += (i > 1 ? " " : "") + v;
    }
    return s.empty() ? "nil" : s;
  }

  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  EMesh* m_pRoom = nullptr;
  EMeshEntity* m_pStatue = nullptr;
  EMeshEntity* m_pWalker = nullptr;
};

TEST_F(ScriptTriggerTest, LookupsSearchMeshThenOwnMeshThenDomainsThenEntities) {
  ETriggerOBB* hall = m_pRoom->FindTrigger("Hall");
  ETriggerOBB* nook = m_pRoom->FindTrigger("Nook");
  ETriggerOBB* plinth = m_pStatue->GetMesh()->FindTrigger("Plinth");
  ETriggerOBB* statueHall = m_pStatue->GetMesh()->FindTrigger("Hall");
  // The two "Hall" volumes must be different objects, or the handle comparisons below could not
  // tell where a lookup had stopped.
  ASSERT_TRUE(hall && nook && plinth && statueHall && statueHall != hall);

  EXPECT_EQ(hall->GetHandle(), Handle("TriggerOBB_Lookup(nil, 'Hall')"));
  EXPECT_EQ(nook->GetHandle(), Handle("TriggerOBB_Lookup(nil, 'Nook')")) << "in the child mesh";
  EXPECT_EQ(0u, Handle("TriggerOBB_Lookup(nil, 'Plinth')")) << "entities' meshes are not in the domains";
  EXPECT_EQ(statueHall->GetHandle(), Handle("TriggerOBB_Lookup(gLSO.Statue, 'Hall')"));
  m_Lines.clear();
  // With an object given, TriggerOBB_Lookup stays in that object's mesh. "Nook" is in the level
  // but not on the statue, so the answer is nil, and no line is logged.
  EXPECT_EQ("nil", Str("TriggerOBB_Lookup(gLSO.Statue, 'Nook')"));
  EXPECT_TRUE(m_Lines.empty()) << AllLines();
  EXPECT_EQ("Hall", Str("TriggerOBB_GetName(TriggerOBB_Lookup(nil, 'Hall'))"));

  // Sizes, then centres: the statue's own mesh comes first for its script,
  // the domains before every other entity.
  EXPECT_EQ("200 100 200 0 0 0", Results("GetTriggerVolumeBounds('Hall', 0)"));
  EXPECT_EQ("2 2 2 0 0 900", Results("GetTriggerVolumeBounds('Hall', 0, gLSO.Statue)"));
  EXPECT_EQ("10 10 10 0 0 900", Results("GetTriggerVolumeBounds('Plinth', 0)")) << "found through the entities";
  EXPECT_EQ("nil", Results("GetTriggerVolumeBounds('Nowhere', 0)"));
  // The same name resolves to two volumes: the statue finds its own "Hall", while the walker,
  // having no mesh, gets the room's. The walker's third argument of 0 turns the point check off,
  // and the statue's omitted one leaves it on.
  ASSERT_TRUE(Run("RegisterTriggerVolume(gLSO.Statue, 'Hall') RegisterTriggerVolume(gLSO.Walker, 'Hall', 0)"));
  EXPECT_EQ(1, statueHall->GetNumListeners());
  EXPECT_EQ(1, hall->GetNumListeners());
  EXPECT_TRUE(statueHall->GetPointCheck()) << "point check unless told otherwise";
  EXPECT_FALSE(hall->GetPointCheck());
  m_Lines.clear();
  ASSERT_TRUE(Run("RegisterTriggerVolume(gLSO.Walker, 'Nowhere')"));
  ASSERT_EQ(1u, m_Lines.size());
  EXPECT_NE(std::string::npos, m_Lines[0].find(": Could not find trigger volume 'Nowhere'")) << m_Lines[0];
  // Searching backwards from position 0 can match only at the start, so this checks that the line
  // begins with "VM".
  EXPECT_EQ(0u, m_Lines[0].rfind("VM", 0)) << "on the script channel: " << m_Lines[0];

  m_Lines.clear();
  // The first call removes the walker. The second finds the volume but no such listener, and the
  // third finds no volume, so each of them logs a line. The fourth fails like the second, but its
  // extra argument of 1 keeps it quiet, which is why two lines are expected and not three.
  ASSERT_TRUE(Run("UnregisterTriggerVolume(gLSO.Walker, 'Hall') UnregisterTriggerVolume(gLSO.Walker, 'Hall')"
                  " UnregisterTriggerVolume(gLSO.Walker, 'Nowhere') UnregisterTriggerVolume(gLSO.Walker, 'Hall', 1)"));
  EXPECT_EQ(0, hall->GetNumListeners());
  EXPECT_EQ(1, CountLines("Trigger volume 'Hall' couldn't unregister script 'Walker'")) << AllLines();
  EXPECT_EQ(1, CountLines("Could not find trigger volume 'Nowhere' for script 'Walker'"));
  EXPECT_EQ(2u, m_Lines.size()) << AllLines();

  m_Lines.clear();
  // The part before the slash is the entity's name, or "-" for a mesh in the domains. A child mesh
  // is indented one space more than its parent.
  ASSERT_TRUE(Run("DumpTriggerOBBs()"));
  EXPECT_EQ(1, CountLines("  -/Room: Hall")) << AllLines();
  EXPECT_EQ(1, CountLines("   -/Alcove: Nook")) << AllLines();
  EXPECT_EQ(1, CountLines("  Statue/Statue: Plinth")) << AllLines();
  EXPECT_EQ("Domains", m_Lines.front());
}

TEST_F(ScriptTriggerTest, HandlesAreCheckedByKind) {
  ASSERT_NE(0u, Handle("TriggerOBB_Lookup(nil, 'Hall')"));
  // The box's handle is copied out of gH because the next Handle call overwrites it.
  ASSERT_TRUE(Run("gBox = gH"));
  const unsigned sphere = Handle("TriggerSphere_New(0, 0, 0, 10)");
  ASSERT_NE(0u, sphere);
  ASSERT_TRUE(Run("gSphere = gH"));
  // After the deletion gSphere still holds the old number, so the cases below use it as a stale
  // handle.
  ASSERT_TRUE(Run("TriggerSphere_Delete(gSphere)"));
  EXPECT_EQ(nullptr, ETriggerBase::Get(sphere));
  // Natives of one kind can log twice. A live handle of another kind passes the general check and
  // fails just the check for its kind, giving one line. A stale or nil handle given to the OBB or
  // SetRadius native fails both checks and gives two.
  const struct {
    const char* call;
    std::vector<const char*> lines;
  } cases[] = {
      {"TriggerSphere_GetSphere(gBox)", {"invalid trigger sphere handle"}},
      {"TriggerOBB_GetExtent(gSphere)", {"invalid trigger handle", "invalid trigger obb handle"}},
      {"TriggerMesh_Delete(gBox)", {"invalid trigger mesh handle"}},
      {"Trigger_GetListeners(12345)", {"invalid trigger handle"}},
      {"Trigger_ContainsEntity('x', gLSO.Walker)", {"invalid trigger handle"}},
      {"TriggerSphere_SetRadius(nil, 3)", {"invalid trigger handle", "invalid trigger sphere handle"}},
  };
  for (const auto& c : cases) {
    m_Lines.clear();
    EXPECT_EQ("nil", Str(c.call)) << c.call;
    ASSERT_EQ(c.lines.size(), m_Lines.size()) << c.call << "\n" << AllLines();
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_NE(std::string::npos, m_Lines[i].find(c.lines[i])) << m_Lines[i];
  }
}

TEST_F(ScriptTriggerTest, ListenersHearOfEntitiesAlreadyInside) {
  WriteClass("test.Ear", "  o.onEnteredTriggerVolume = function(self, h, e) Log('in ' .. e.Name) end\n");
  ASSERT_TRUE(Run("SpawnScript('test.Ear', 'Ear')"));
  const unsigned h = Handle("TriggerSphere_New(0, 0, 0, 50)");
  ASSERT_NE(0u, h);
  EXPECT_EQ(1.0f, Num("Trigger_ContainsEntity(gH, gLSO.Walker)"));
  EXPECT_EQ(0.0f, Num("Trigger_ContainsEntity(gH, gLSO.Statue)"));
  m_Lines.clear();
  // The first registration is accepted. The second is a duplicate and is traced. The third is the
  // same duplicate, but its extra 1 suppresses the trace, so one line and one listener remain.
  ASSERT_TRUE(Run("Trigger_RegisterListener(gH, gLSO.Ear) Trigger_RegisterListener(gH, gLSO.Ear)"
                  " Trigger_RegisterListener(gH, gLSO.Ear, 1)"));
  char sz[64];
  // The format pads with spaces, not zeros: handle 0x1234 is printed as "0x" followed by four
  // spaces and "1234". The native's text has to match this exactly.
  snprintf(sz, sizeof(sz), ": Trigger 0x%8x couldn't register 'Ear'", h);
  EXPECT_EQ(1, CountLines(sz)) << AllLines();
  EXPECT_EQ(1, ETriggerBase::Get(h)->GetNumListeners());
  // The log is read after one frame. It holds a single entry although registration was tried three
  // times, and none for the statue, which stands inside the sphere as well.
  Frames(1);
  EXPECT_EQ("in Walker;", Log());
  EXPECT_EQ("Ear", Str("Trigger_GetListeners(gH).Name"));
  ASSERT_TRUE(Run("Trigger_UnregisterListener(gH, gLSO.Ear)"));
  m_Lines.clear();
  ASSERT_TRUE(Run("Trigger_UnregisterListener(gH, gLSO.Ear)"));
  EXPECT_EQ(1, CountLines("couldn't unregister 'Ear'")) << AllLines();
  EXPECT_EQ("nil", Str("Trigger_GetListeners(gH)"));
}

TEST_F(ScriptTriggerTest, SpheresAndBoxesChangeShape) {
  // A sphere riding the statue keeps its centre relative to it.
  m_pStatue->GetPhysics()->SetPosition(EVec3(1000, 0, 0));
  ASSERT_NE(0u, Handle("TriggerSphere_New(1, 2, 3, 4, gLSO.Statue)"));
  ASSERT_TRUE(Run("gBall = gH"));
  EXPECT_EQ("1 2 3 4", Results("TriggerSphere_GetSphere(gH)"));
  // Each setter leaves the other part alone: the position call keeps radius 4, and the radius call
  // keeps centre 5 6 7.
  ASSERT_TRUE(Run("TriggerSphere_SetPosition(gH, 5, 6, 7) TriggerSphere_SetRadius(gH, 8)"));
  EXPECT_EQ("5 6 7 8", Results("TriggerSphere_GetSphere(gH)"));
  ASSERT_TRUE(Run("TriggerSphere_SetSphere(gH, 0, 0, 0, 2)"));
  EXPECT_EQ("0 0 0 2", Results("TriggerSphere_GetSphere(gH)"));

  Handle("TriggerOBB_Lookup(nil, 'Hall')");
  // Signs are dropped, so (-1, 2, -3) is stored as 1 2 3. The centre stays at the origin, as the
  // next AABB shows.
  ASSERT_TRUE(Run("TriggerOBB_SetExtent(gH, -1, 2, -3)"));
  EXPECT_EQ("1 2 3", Results("TriggerOBB_GetExtent(gH)"));
  EXPECT_EQ("0 0 0 1 2 3", Results("TriggerOBB_GetAABB(gH)")) << "centre, then extent";
  ASSERT_TRUE(Run("TriggerOBB_SetPointCheck(gH, 1)"));
  EXPECT_TRUE(m_pRoom->FindTrigger("Hall")->GetPointCheck());

  // Shapes that are not finite are refused before they reach the grid.
  for (const char* call : {"TriggerSphere_SetRadius(gBall, 0/0)", "TriggerOBB_SetExtent(gH, 1, 0/0, 1)",
                           "TriggerSphere_New(0, 1e40, 0, 1)"}) {
    m_Lines.clear();
    EXPECT_EQ("nil", Str(call)) << call;
    EXPECT_EQ(1, CountLines(": invalid argument")) << call << "\n" << AllLines();
  }
  EXPECT_EQ("1 2 3", Results("TriggerOBB_GetExtent(gH)"));

  m_Lines.clear();
  EXPECT_EQ("0 0 0", Results("GetTriggerVolumeOrientation('Hall', 1, 2, 3)"));
  EXPECT_EQ(1, CountLines(": doesn't work any more")) << AllLines();
}

TEST_F(ScriptTriggerTest, MeshVolumesFromNamedMeshes) {
  const unsigned fixed = Handle("TriggerMesh_New('cube.plb', 1000, 0, 0)");
  ASSERT_NE(0u, fixed) << AllLines();
  ETriggerBase* t = ETriggerBase::Get(fixed);
  ASSERT_EQ(kTRIGGER_MESH, t->GetType());
  // The cube is symmetric about its own origin, so the centre of its bounds equals the position
  // given to the native.
  EXPECT_EQ(EVec3(1000, 0, 0), t->GetCollisionBoundingBox().GetCenter());
  const unsigned riding = Handle("TriggerMesh_New('cube.plb', gLSO.Walker)");
  ASSERT_NE(0u, riding);
  EXPECT_EQ(m_pWalker, ETriggerBase::Get(riding)->GetOwner());
  // By now gH holds the riding volume. The fixed one is left for TearDown's unload passes.
  ASSERT_TRUE(Run("TriggerMesh_Delete(gH)"));
  EXPECT_EQ(nullptr, ETriggerBase::Get(riding));

  // Two coordinates pass the argument count, which allows two to four, and are then refused as bad
  // arguments. A null trace means that only the nil answer is checked.
  const struct {
    const char* call;
    const char* trace;
  } refused[] = {
      {"TriggerMesh_New('cube.plb', 1, 2)", ": Bad args."},
      {"TriggerMesh_New(nil, 1, 2, 3)", ": Bad args."},
      {"TriggerMesh_New('hollow.plb', 1, 2, 3)", ": failed to create."},
      {"TriggerMesh_New('missing.plb', 1, 2, 3)", ": failed to create."},
      {"TriggerMesh_New('cube.plb', {})", nullptr},
  };
  for (const auto& c : refused) {
    m_Lines.clear();
    EXPECT_EQ("nil", Str(c.call)) << c.call;
    if (c.trace) {
      EXPECT_EQ(1, CountLines(c.trace)) << c.call << "\n" << AllLines();
    }
  }
}

// Every native through the interpreter: a wrong count is traced and gives
// nothing; then each meets handles that name nothing, stale ones, NaN,
// huge numbers and tables.
TEST_F(ScriptTriggerTest, ArgumentRulesAndASweepOfEveryNative) {
  const struct {
    const char* call;
    const char* need;
  } counts[] = {
      {"Trigger_ContainsEntity(1)", "need 2"},
      {"Trigger_RegisterListener(1)", "need 2-3"},
      {"Trigger_UnregisterListener(1)", "need 2-3"},
      {"Trigger_GetListeners()", "need 1"},
      {"TriggerSphere_New(1, 2, 3)", "need 4-5"},
      {"TriggerSphere_Delete()", "need 1"},
      {"TriggerSphere_SetSphere(1, 2, 3, 4)", "need 5"},
      {"TriggerSphere_SetPosition(1, 2, 3)", "need 4"},
      {"TriggerSphere_SetRadius(1)", "need 2"},
      {"TriggerSphere_GetSphere()", "need 1"},
      {"TriggerOBB_Lookup(nil)", "need 2"},
      {"TriggerOBB_GetName()", "need 1"},
      {"TriggerOBB_SetPointCheck(1)", "need 2"},
      {"TriggerOBB_GetAABB()", "need 1"},
      {"TriggerOBB_GetExtent()", "need 1"},
      {"TriggerOBB_SetExtent(1, 2, 3)", "need 4"},
      {"TriggerMesh_New('cube.plb')", "need 2-4"},
      {"TriggerMesh_Delete()", "need 1"},
      {"GetTriggerVolumeBounds('Hall')", "need 2-3"},
      {"RegisterTriggerVolume(gLSO.Walker)", "need 2-4"},
      {"UnregisterTriggerVolume(gLSO.Walker)", "need 2-3"},
  };
  // A fatal assertion inside a helper returns from the helper alone. This wrapper makes it stop
  // the test as well.
  ASSERT_NO_FATAL_FAILURE(ExpectCountRules(counts));
  // The two unchecked natives take any count.
  m_Lines.clear();
  ASSERT_TRUE(Run("GetTriggerVolumeOrientation() DumpTriggerOBBs(1, 2, 3)"));
  EXPECT_EQ(0, CountLines("invalid # of arguments"));

  const unsigned gone = Handle("TriggerSphere_New(0, 0, 0, 1)");
  ASSERT_TRUE(Run("gGone = gH TriggerSphere_Delete(gGone) gBox = TriggerOBB_Lookup(nil, 'Hall')"
                  " gBall = TriggerSphere_New(0, 0, 0, 5, gLSO.Walker)"));
  EXPECT_EQ(nullptr, ETriggerBase::Get(gone));
  // The natives come from the counts table, so one without a row there is not swept. The stale
  // gGone exercises the handle checks, while the live box and sphere let calls get beyond them.
  ASSERT_NO_FATAL_FAILURE(SweepOddArgs(counts,
                                       {"nil", "'x'", "'cube.plb'", "{}", "gGone", "12345", "-1", "1e9", "0/0",
                                        "gBox", "gBall", "gLSO.Walker"},
                                       "gLSO.Walker"));
}

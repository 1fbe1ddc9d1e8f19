// The spline path natives as scripts call them: paths through waypoint
// tables in the path manager, followed by entities.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "ScriptWorldFixture.h"
#include "TWMath/Curve.h"
#include "VERirezo/Domain.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"

// Runs the spline natives from Lua and checks the outcome in the path manager, in the entities'
// ESplineController and in the trace lines. One fixture works on the bare script VM with a single
// mover, the other in a full script world with a train, a car and a shared line of waypoints. Both
// install their own EPathManager in the app, so path counts start at zero in a test. Use counts
// link the steps: a native that creates a path for an entity leaves one use with the script and
// one with the controller, and the record is freed when both are given back.
class ScriptSplineFuncsTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    m_pPrevPaths = m_HostApp.m_pPathManager;
    // The natives find paths through the host app, so the test's own pool takes its place there
    // and the earlier pointer is kept for TearDown.
    m_HostApp.m_pPathManager = &m_Paths;
    m_pRoot = new EDomain(nullptr, nullptr);
    m_pMover = EMeshEntity::Create(m_pRoot, "Mover");
    // The relative path test expects exactly this position as the origin of its path.
    m_pMover->GetPhysics()->SetPosition(EVec3(10, 20, 30));
    lua_pushid(L, m_pMover->GetScriptId());
    lua_setglobal(L, "gMover");
  }
  void TearDown() override {
    // The mover goes first, while its domain and the test's pool are still in place, because its
    // controller may still hold a use of a path.
    m_pMover->InternalDelayedDelete();
    delete m_pMover;
    delete m_pRoot;
    m_HostApp.m_pPathManager = m_pPrevPaths;
    ScriptVMTest::TearDown();
  }
  // Gives 0 for a value that is not of the id type as well as for id 0, so a nonzero result proves
  // that the native returned a real id.
  unsigned IdOf(const char* szGlobal) {
    lua_getglobal(L, szGlobal);
    const unsigned id = lua_isid(L, -1) ? (unsigned)lua_toid(L, -1) : 0;
    lua_pop(L, 1);
    return id;
  }

  EPathManager m_Paths;
  EPathManager* m_pPrevPaths = nullptr;
  EDomain* m_pRoot = nullptr;
  EMeshEntity* m_pMover = nullptr;
};

TEST_F(ScriptSplineFuncsTest, CreateAbsolutePathPutsTheEntityOnAPathThroughTheWaypoints) {
  // Waypoints come in two forms here: a table with the coordinates, and a table whose locator
  // field holds them.
  ASSERT_TRUE(Run("gPath = CreateAbsolutePath(gMover, 4, 1, {{xpos = 0, ypos = 0, zpos = 0},"
                  "  {xpos = 100, ypos = 0, zpos = 0}, {locator = {xpos = 100, ypos = 0, zpos = 100}}})\n"
                  "gMode, gDirection, gProgress, gPeriod = SplineInfo(gMover)"));
  const unsigned id = IdOf("gPath");
  ASSERT_NE(0u, id);
  ESplineController* c = m_pMover->getSplineController();
  ASSERT_EQ(m_Paths.getPath(id), c->getSplinePath());
  EXPECT_EQ(2, m_Paths.getRefCount(id));  // the script's and the controller's
  EXPECT_EQ(3u, c->getSplinePath()->getSegmentCount());  // loop mode 1 closes the path
  EXPECT_FALSE(c->GetFlags() & ESplineController::kFLAG_Relative);
  EXPECT_EQ(1.0f, Num("gMode"));
  EXPECT_EQ(1.0f, Num("gDirection"));
  EXPECT_EQ(0.0f, Num("gProgress"));
  EXPECT_FLOAT_EQ(4.0f, Num("gPeriod"));

  // A relative path starts where the entity stands; an open one (mode 0)
  // has a segment fewer than its waypoints. Taking it lets the old path
  // go, and destroying both gives the script's uses back.
  ASSERT_TRUE(Run("gRelative = CreateRelativePath(gMover, 2, 0, {[0] = {xpos = 0, ypos = 0, zpos = 0};"
                  "  {xpos = 0, ypos = 5, zpos = 0}, {xpos = 0, ypos = 5, zpos = 5}})"));
  const unsigned rel = IdOf("gRelative");
  ASSERT_NE(0u, rel);
  EXPECT_TRUE(c->GetFlags() & ESplineController::kFLAG_Relative);
  EXPECT_EQ(EVec3(10, 20, 30), c->getOrigin());
  // The table starts at index 0, so it holds three waypoints, and an open path through three has
  // two segments.
  EXPECT_EQ(2u, c->getSplinePath()->getSegmentCount());
  EXPECT_EQ(1, m_Paths.getRefCount(id));
  ASSERT_TRUE(Run("DestroyPath(gPath) DestroyPath(gRelative)"));
  // Taking the relative path had already dropped the controller's use, so the script's was the
  // last one and giving it back frees the record.
  EXPECT_EQ(nullptr, m_Paths.getPath(id));
  EXPECT_EQ(1, m_Paths.getRefCount(rel));  // still followed
  m_Lines.clear();
  ASSERT_TRUE(Run("DestroyPath(gPath)"));
  EXPECT_EQ(1, CountLines("have you already destroyed it?")) << AllLines();
}

TEST_F(ScriptSplineFuncsTest, BadWaypointsAndPeriodsAreReported) {
  struct Case {
    const char* call;
    float result;       // -1: no result
    const char* trace;  // null: none
    int paths;          // paths in the pool afterwards
  } const cases[] = {
      {"CreateAbsolutePath(gMover, 0, 1, {{xpos = 1, ypos = 1, zpos = 1}})", 0.0f, "period=0 not allowed", 0},
      {"CreateAbsolutePath(gMover, 1, 0, {{xpos = 1}})", 0.0f, "Bad waypoint 1", 0},
      {"CreateAbsolutePath('Nobody', 1, 0, {{xpos = 1, ypos = 1, zpos = 1}})", -1.0f, nullptr, 0},
      {"CreateAbsolutePath(gMover, 1, 0, {{xpos = 1, ypos = 1, zpos = 1}, nil,"
       " {xpos = 2, ypos = 2, zpos = 2}})",
       1.0f, "Missing waypoint 2", 1},
      {"CreateSplinePath(0, {{xpos = 1, ypos = 1, zpos = 1}, {xpos = 2, ypos = 2, zpos = 2}})", 1.0f, nullptr, 2},
      {"CreateSplinePath(0, {})", 0.0f, nullptr, 2},
  };
  // The rows share one pool and nothing is destroyed between them, so the expected path counts add
  // up: 0, 0, 0, then 1, 2 and still 2. Moving a row means working out the counts again.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    m_Lines.clear();
    ASSERT_TRUE(Run((std::string("gResult = ") + k.call).c_str()));
    // An entity name that finds nothing gives nil, while a refused period or waypoint gives 0.
    // IdOf reads both as 0, so nil is checked in Lua.
    if (k.result < 0.0f) {
      EXPECT_EQ(1.0f, Num("(gResult == nil) and 1 or 0"));
    } else if (k.result == 0.0f) {
      EXPECT_EQ(0u, IdOf("gResult"));
    } else {
      EXPECT_NE(0u, IdOf("gResult"));
    }
    if (k.trace) {
      EXPECT_EQ(1, CountLines(k.trace)) << AllLines();
    }
    EXPECT_EQ(k.paths, m_Paths.GetNumPaths());
  }
}

// ---------------------------------------------------------------- the whole family in a level

class SplineWorldTest : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    app.m_pPathManager = &m_Paths;
    // The class file must exist before the train is made from it. The handler logs its arrivals
    // and, when gSwitchAt matches the waypoint, replaces the path from inside the arrival call.
    WriteClass("test.Rider",
               "  o.onSplinePointArrive = function(self, n, sender, h)\n"
               "    Log(self.Name .. ':' .. n)\n"
               "    if gSwitchAt == n then gSwitched = CreateAbsolutePath(self, 1, 0, gOther) end\n"
               "  end\n");
    m_pTrain = Make("Train", EVec3(0, 0, 0), "test.Rider");
    // The chase path test relies on the car standing at x = 5.
    m_pCar = Make("Car", EVec3(5, 0, 0));
    // A straight line of 400 units through five waypoints, counted from 1.
    ASSERT_TRUE(Run("gLine = {} for i = 1, 5 do gLine[i] = {xpos = (i - 1) * 100, ypos = 0, zpos = 0} end\n"
                    "gOther = {{xpos = 0, ypos = 0, zpos = 500}, {xpos = 0, ypos = 0, zpos = 900}}"));
  }
  // The world is taken down while the pool is still installed, so that entities can let go of
  // their paths. Explicit evaluation is shared by all controllers, so it is switched back on for
  // the next test.
  void TearDown() override {
    ScriptWorldTest::TearDown();
    app.m_pPathManager = nullptr;
    ESplineController::setExplicitEvaluation(true);
  }
  // Leaves the value in the global gIdValue, which later snippets use to name the path. A further
  // call replaces it, so gIdValue means the path made last. A result that is not a number, such as
  // nil, reads as 0.
  unsigned Id(const char* szExpr) {
    Run((std::string("gIdValue = ") + szExpr).c_str());
    lua_getglobal(L, "gIdValue");
    const unsigned id = lua_isnumber(L, -1) ? (unsigned)lua_toid(L, -1) : 0;
    lua_pop(L, 1);
    return id;
  }
  ESplineController* C(EEntity* e) { return e->getSplineController(); }
  // Console lines written while the code ran.
  std::string Console(const char* szCode) {
    // While debug strings are inhibited the console text gathers in sm_buf. It is copied before
    // the buffer is emptied, and a null buffer reads as no text. Without the emptying, the next
    // call would find these lines again.
    EErrorManager::InhibitDebugString(true);
    Run(szCode);
    std::string s = *EErrorManager::sm_buf ? *EErrorManager::sm_buf : "";
    EErrorManager::sm_buf.Empty();
    EErrorManager::InhibitDebugString(false);
    return s;
  }

  EPathManager m_Paths;
  EMeshEntity* m_pTrain = nullptr;
  EMeshEntity* m_pCar = nullptr;
};

TEST_F(SplineWorldTest, WaypointTablesCountFromZeroOrOneAndReportGaps) {
  // An open path has one segment fewer than its waypoints. The table with the gap holds three
  // waypoints under n = 4, so it reports number 3 and still gives 2 segments. A single waypoint
  // makes a path with a valid id and no segments.
  const struct {
    const char* table;
    const char* trace;  // null: no trace at all
    unsigned segments;
  } cases[] = {
      {"{{xpos = 0, ypos = 0, zpos = 0}, {xpos = 1, ypos = 0, zpos = 0}, {xpos = 2, ypos = 0, zpos = 0}}", nullptr, 2},
      {"{{xpos = 1, ypos = 0, zpos = 0}, {xpos = 2, ypos = 0, zpos = 0}; [0] = {xpos = 0, ypos = 0, zpos = 0}, n = 3}",
       nullptr, 2},
      {"{[1] = {xpos = 0, ypos = 0, zpos = 0}, [2] = {xpos = 1, ypos = 0, zpos = 0},"
       " [4] = {xpos = 2, ypos = 0, zpos = 0}, n = 4}",
       "Missing waypoint 3", 2},
      {"{{xpos = 0, ypos = 0, zpos = 0}}", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    m_Lines.clear();
    const unsigned id = Id((std::string("CreateSplinePath(0, ") + c.table + ")").c_str());
    ASSERT_NE(0u, id);
    if (c.trace) {
      // The total is checked as well as the match, so one gap must not bring a second report with
      // it.
      EXPECT_EQ(1u, m_Lines.size()) << AllLines();
      EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
    } else {
      EXPECT_TRUE(m_Lines.empty()) << AllLines();
    }
    EXPECT_EQ(c.segments, m_Paths.getPath(id)->getSegmentCount());
  }
  // Loop mode 1 closes the path: one waypoint more than the table holds.
  EXPECT_EQ(6.0f, Num("SplineGetNumWaypoints(CreateSplinePath(1, gLine))"));
  EXPECT_EQ(5.0f, Num("SplineGetNumWaypoints(CreateSplinePath(0, gLine))"));
}

TEST_F(SplineWorldTest, UpVectorsComeFromOrientationsUnlessOneIsMissing) {
  // These waypoints are objects that answer through getPosition and getOrientation. In Lua 4, %x
  // is an upvalue: it fixes the value of x when the function is made, so the three objects keep
  // their own positions.
  ASSERT_TRUE(Run("function Turned(x) return {getPosition = function() return %x, 0, 0 end,"
                  " getOrientation = function() return 0, 0, 90 end} end\n"
                  "gTurned = CreateSplinePath(0, {Turned(0), Turned(100), Turned(200)})\n"
                  "gMixed = CreateSplinePath(0, {Turned(0), {xpos = 100, ypos = 0, zpos = 0}, Turned(200)})"));
  const ESplinePath* turned = m_Paths.getPath(Id("gTurned"));
  const ESplinePath* mixed = m_Paths.getPath(Id("gMixed"));
  ASSERT_TRUE(turned && mixed);
  EXPECT_GT(std::fabs(turned->GetControlPoint(0)->m_vUp.x), 0.9f) << "rolled a quarter turn";
  // One waypoint without an orientation makes the whole path fall back to the plain up vector,
  // even at the two waypoints that are turned.
  for (unsigned i = 0; i < mixed->getSegmentCount(); ++i) EXPECT_EQ(EVec3(0, 1, 0), mixed->GetControlPoint(i)->m_vUp);
}

TEST_F(SplineWorldTest, PathIdsThatNameNothingAreNoPath) {
  // A fresh path, then a destroyed one whose record was freed, then numbers
  // that never came from the pool.
  ASSERT_TRUE(Run("gGone = CreateSplinePath(0, gLine) DestroyPath(gGone)"));
  // The list mixes the id of a freed path, zero, numbers that were not handed out, and values that
  // are not numbers at all.
  for (const char* id : {"gGone", "0", "12345", "4294967295", "-1", "nil", "'x'"}) {
    SCOPED_TRACE(id);
    m_Lines.clear();
    const std::string s(id);
    // gR is set to 'kept' first, so nil proves that the call ran and gave nothing back.
    ASSERT_TRUE(Run(("gR = 'kept' gR = SplineGetNumWaypoints(" + s + ")").c_str()));
    EXPECT_EQ("nil", Str("gR"));
    ASSERT_TRUE(Run(("gR = 'kept' gR = SplineGetNearestPoint(" + s + ", 1, 2, 3)").c_str()));
    EXPECT_EQ("nil", Str("gR"));
    ASSERT_TRUE(Run(("AdjustSplinePath(" + s + ", 0, gLine) SplineSetValues(" + s + ", {0, 1})").c_str()));
    EXPECT_EQ(0, m_Paths.GetNumPaths()) << "nothing is made for a path that is not there";
    m_Lines.clear();
    ASSERT_TRUE(Run(("UsePath(" + s + ", gLSO.Car, 1, 0)").c_str()));
    // Zero, nil and a plain string amount to no path id and get the short message. Nonzero numbers
    // are looked up first and are reported as a bad reference.
    EXPECT_EQ(1, CountLines(s == "0" || s == "nil" || s == "'x'" ? "invalid path" : "invalid path reference"))
        << AllLines();
    EXPECT_EQ(nullptr, C(m_pCar)->getSplinePath());
  }
}

TEST_F(SplineWorldTest, DestroyPathMarksThePathAndAFollowerKeepsIt) {
  const unsigned id = Id("CreateAbsolutePath(gLSO.Train, 4, 0, gLine)");
  ASSERT_NE(0u, id);
  EXPECT_EQ(2, m_Paths.getRefCount(id));
  m_Lines.clear();
  ASSERT_TRUE(Run("DestroyPath(gIdValue)"));
  EXPECT_TRUE(m_Lines.empty()) << AllLines();
  // The script's use is gone, so the count falls from 2 to 1. The path is marked as deleted, but
  // its record stays for as long as the train follows it.
  EXPECT_TRUE(m_Paths.isDeleted(id));
  EXPECT_EQ(m_Paths.getPath(id), C(m_pTrain)->getSplinePath()) << "the follower keeps it";
  // One second of a period of 4 is a progress of 0.25, and a quarter of the 400 units puts the
  // train at x = 100.
  C(m_pTrain)->followSpline(m_pTrain, 1.0f);
  EXPECT_NEAR(0.25f, C(m_pTrain)->splineTraversalProgress(), 1e-4f);
  EXPECT_NEAR(100.0f, C(m_pTrain)->getPos().x, 0.5f) << "the entity keeps moving";

  ASSERT_TRUE(Run("DestroyPath(gIdValue)"));
  ASSERT_EQ(2u, m_Lines.size()) << AllLines();
  char sz[64];
  snprintf(sz, sizeof(sz), "Trying to delete an already deleted path: 0x%x", id);
  EXPECT_NE(std::string::npos, m_Lines[0].find(sz)) << m_Lines[0];
  snprintf(sz, sizeof(sz), "Failed to delete path 0x%x, have you already destroyed it? - ", id);
  EXPECT_NE(std::string::npos, m_Lines[1].find(sz)) << m_Lines[1];
  // The refused second call must not take a use away, because the one that is left belongs to the
  // follower.
  EXPECT_EQ(1, m_Paths.getRefCount(id));

  // The follower lets it go: the record is freed, and the id then names nothing.
  ASSERT_TRUE(Run("SplineEnd(gLSO.Train)"));
  // SplineEnd gives back the last use of a path already marked as deleted, and that is what frees
  // the record.
  EXPECT_EQ(0, m_Paths.GetNumPaths());
  m_Lines.clear();
  ASSERT_TRUE(Run("DestroyPath(gIdValue)"));
  // Once the record is freed the first message differs from the one for a path that is marked but
  // still followed.
  EXPECT_EQ(1, CountLines("Deleting unused path")) << AllLines();
  EXPECT_EQ(1, CountLines("Failed to delete path"));
}

TEST_F(SplineWorldTest, GravityArcsAndTheirRefusals) {
  const unsigned id = Id("CreateGravitySpline(21, 0, 0, 0, 100, 0, 0, 2)");
  ASSERT_NE(0u, id);
  const ESplinePath* p = m_Paths.getPath(id);
  ASSERT_EQ(21u, p->getKeyCount());
  // The heights below are worked out from this gravity, so a changed constant stops the test here
  // and not at a puzzling position.
  ASSERT_EQ(-1500.0f, kPC_GRAVITY);
  for (unsigned i = 0; i < 21; ++i) EXPECT_NEAR(i / 20.0f, p->GetKey(i)->m_fParameter, 1e-6f) << i;
  const EVec3 mid = p->GetKey(10)->m_vPosition;
  EXPECT_NEAR(50.0f, mid.x, 1e-3f);
  // The flight takes 2 seconds and ends at its starting height, so the launch speed is 1500.
  // Halfway, after 1 second, the height is 1500 * 1 - 1500 * 1 / 2 = 750, and x is half of 100.
  EXPECT_NEAR(750.0f, mid.y, 1e-2f);
  EXPECT_EQ(EVec3(100, 0, 0), p->GetKey(20)->m_vPosition) << "the last point is the end exactly";

  // A time of zero or less is reported on the console, a point count of 1, below zero or far too
  // large in the trace lines. The result is nil in both cases.
  const struct {
    const char* call;
    const char* trace;    // in the trace lines
    const char* console;  // on the console
  } refused[] = {
      {"CreateGravitySpline(21, 0, 0, 0, 100, 0, 0, 0)", nullptr, "Zero time not allowed in CreateGravitySpline"},
      {"CreateGravitySpline(21, 0, 0, 0, 100, 0, 0, -1)", nullptr, "Zero time not allowed in CreateGravitySpline"},
      {"CreateGravitySpline(1, 0, 0, 0, 100, 0, 0, 2)", "invalid argument 1", nullptr},
      {"CreateGravitySpline(-3, 0, 0, 0, 100, 0, 0, 2)", "invalid argument 1", nullptr},
      {"CreateGravitySpline(1e9, 0, 0, 0, 100, 0, 0, 2)", "invalid argument 1", nullptr},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.call);
    m_Lines.clear();
    const std::string console = Console((std::string("gR = 'kept' gR = ") + c.call).c_str());
    EXPECT_EQ("nil", Str("gR"));
    if (c.trace) {
      EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
    }
    if (c.console) {
      EXPECT_NE(std::string::npos, console.find(c.console)) << console;
    }
  }
  // The refused calls have added nothing to the pool, which still holds just the first arc.
  EXPECT_EQ(1, m_Paths.GetNumPaths());
  // An up vector given: the arc rises along it.
  const unsigned side = Id("CreateGravitySpline(3, 0, 0, 0, 0, 100, 0, 2, 1, 0, 0)");
  ASSERT_NE(0u, side);
  // With three points, key 1 is the middle of the flight. The rise of 750 now lies along x, the
  // given up vector, and half the way to the end lies along y.
  EXPECT_NEAR(750.0f, m_Paths.getPath(side)->GetKey(1)->m_vPosition.x, 1e-2f);
  EXPECT_NEAR(50.0f, m_Paths.getPath(side)->GetKey(1)->m_vPosition.y, 1e-3f);
}

TEST_F(SplineWorldTest, CreatingFunctionsAttachTheEntity) {
  // A relative path runs from where the entity stands; a chase path from
  // where its target stands, which it then chases.
  m_pTrain->GetPhysics()->SetPosition(EVec3(10, 20, 30));
  ASSERT_NE(0u, Id("SplineRelativePath(gLSO.Train, 2, 2, gLine)"));
  EXPECT_TRUE(C(m_pTrain)->GetFlags() & ESplineController::kFLAG_Relative);
  EXPECT_EQ(EVec3(10, 20, 30), C(m_pTrain)->getOrigin());
  EXPECT_EQ(2u, C(m_pTrain)->splineLoopMode());
  ASSERT_NE(0u, Id("CreateChasePath(gLSO.Train, gLSO.Car, 2, 0, gLine, 10, 5, 1000)"));
  // The origin is now the car's position and no longer the 10, 20, 30 where the train stands.
  EXPECT_EQ(EVec3(5, 0, 0), C(m_pTrain)->getOrigin());
  EXPECT_TRUE(C(m_pTrain)->GetFlags() & ESplineController::kFLAG_Relative);
  app.m_fSimDeltaTime = 1.0f;
  C(m_pTrain)->followSpline(m_pTrain, 0.0f);
  // The car jumps 100 units ahead, but the origin may move just 10 units in the one second that
  // passes, the speed given in the call, so it goes from 5 to 15.
  m_pCar->GetPhysics()->SetPosition(EVec3(105, 0, 0));
  C(m_pTrain)->followSpline(m_pTrain, 1.0f);
  EXPECT_NEAR(15.0f, C(m_pTrain)->getOrigin().x, 0.01f) << "the origin moves toward the target at its speed";
  ASSERT_NE(0u, Id("LocatorPath(gLSO.Train, 2, 0, gLine)"));
  EXPECT_FALSE(C(m_pTrain)->GetFlags() & ESplineController::kFLAG_Relative);
  EXPECT_EQ(3, m_Paths.GetNumPaths()) << "the script keeps its three paths, the entity follows one";

  const int before = m_Paths.GetNumPaths();
  const struct {
    const char* call;
    const char* result;
    const char* trace;
  } cases[] = {
      {"CreateChasePath(gLSO.Train, 'Nobody', 2, 0, gLine, 10, 5, 1000)", "nil", nullptr},
      {"CreateChasePath(gLSO.Train, gLSO.Car, 0, 0, gLine, 10, 5, 1000)", "0", "period=0 not allowed"},
      {"SplinePath(gLSO.Train, 0, 0, gLine)", "0", "period=0 not allowed"},
      {"CreateLocatorPath(gLSO.Train, 1, 0, {})", "0", nullptr},
      {"CreateRelativePath(nil, 1, 0, gLine)", "nil", "NULL script object passed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    m_Lines.clear();
    // Str keeps nil and 0 apart: an entity that cannot be found gives nil, a refused period or an
    // empty table of waypoints gives 0.
    EXPECT_EQ(c.result, Str(c.call));
    if (c.trace) {
      EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
    }
  }
  // The five refused calls must not leave a half-made path in the pool.
  EXPECT_EQ(before, m_Paths.GetNumPaths());
}

TEST_F(SplineWorldTest, UseFollowFormationAnimateAndDetach) {
  const unsigned id = Id("CreateSplinePath(0, gLine)");
  ASSERT_TRUE(Run("UsePath(gIdValue, gLSO.Train, 4, 1)"));
  EXPECT_EQ(m_Paths.getPath(id), C(m_pTrain)->getSplinePath());
  // One use is the script's, from creating the path, and the other is the train's.
  EXPECT_EQ(2, m_Paths.getRefCount(id));
  EXPECT_NEAR(4.0f, C(m_pTrain)->splineTraversalPeriod(), 1e-5f);
  ASSERT_TRUE(Run("UsePath(gIdValue, gLSO.Train, 2, 0)"));
  EXPECT_EQ(2, m_Paths.getRefCount(id)) << "taking the same path again keeps one use";

  // The car rides 100 units (a quarter) behind in step with the train.
  ASSERT_TRUE(Run("FollowOnSpline(gLSO.Train, gLSO.Car, 100)"));
  EXPECT_EQ(m_Paths.getPath(id), C(m_pCar)->getSplinePath());
  EXPECT_TRUE(C(m_pCar)->GetFlags() & ESplineController::kFLAG_Sync);
  EXPECT_FALSE(C(m_pCar)->GetFlagsB() & ESplineController::kFLAGB_Formation);
  // The car takes over the train's present period of 2, not the 4 that was set first.
  EXPECT_NEAR(2.0f, C(m_pCar)->splineTraversalPeriod(), 1e-5f);
  C(m_pTrain)->followSpline(m_pTrain, 1.0f);
  C(m_pCar)->followSpline(m_pCar, 1.0f);
  // After 1 of its 2 seconds the train has a progress of 0.5. The 100 units are 0.25 of the 400,
  // which makes 0.75 for the car.
  EXPECT_NEAR(0.75f, C(m_pCar)->splineTraversalProgress(), 1e-4f);
  ASSERT_TRUE(Run("FormationOnSpline(gLSO.Train, gLSO.Car, 0, 1, 2, 3)"));
  EXPECT_TRUE(C(m_pCar)->GetFlagsB() & ESplineController::kFLAGB_Formation);
  ASSERT_TRUE(Run("AnimateOnSpline(gLSO.Train, gLSO.Car)"));
  EXPECT_TRUE(C(m_pCar)->GetFlagsB() & ESplineController::kFLAGB_Animation);
  // AnimateOnSpline takes the car out of step with the train: the sync flag that FollowOnSpline
  // had set is cleared.
  EXPECT_FALSE(C(m_pCar)->GetFlags() & ESplineController::kFLAG_Sync);

  ASSERT_TRUE(Run("DetachFromSpline(gLSO.Car)"));
  EXPECT_EQ(nullptr, C(m_pCar)->getSplinePath());
  // Detaching must also clear the modes that the three calls above switched on, or they would
  // carry over to the next path the car takes.
  EXPECT_EQ(0u, C(m_pCar)->GetFlags() & (ESplineController::kFLAG_Active | ESplineController::kFLAG_Sync));
  EXPECT_EQ(0u, C(m_pCar)->GetFlagsB() & (ESplineController::kFLAGB_Formation | ESplineController::kFLAGB_Animation));
  // The car's use is given back, which leaves the script's and the train's. Attaching the car
  // again makes it three.
  EXPECT_EQ(2, m_Paths.getRefCount(id));
  ASSERT_TRUE(Run("AttachToSpline(gLSO.Train, gLSO.Car, 3, 2)"));
  EXPECT_EQ(3, m_Paths.getRefCount(id));
  EXPECT_EQ(2u, C(m_pCar)->splineLoopMode());
  // A leader without a path gives nothing to its followers.
  ASSERT_TRUE(Run("SplineEnd(gLSO.Train) FollowOnSpline(gLSO.Train, gLSO.Car, 0) AttachToSpline(gLSO.Train, gLSO.Car, 1, 0)"));
  // The train has no path left to share, so both calls leave the car on the path it already has.
  EXPECT_EQ(m_Paths.getPath(id), C(m_pCar)->getSplinePath());
  EXPECT_FALSE(C(m_pTrain)->GetFlags() & ESplineController::kFLAG_Active);
}

TEST_F(SplineWorldTest, ValuesNearestPointsAndSampling) {
  const unsigned id = Id("CreateSplinePath(0, {gLine[1], gLine[2], gLine[3], gLine[4]})");
  m_Lines.clear();
  // The three values belong to the waypoints after the first, which stays at 0, so waypoint 1,
  // counted from 0, moves to 0.2.
  ASSERT_TRUE(Run("SplineSetValues(gIdValue, {0.2, 0.6, 1})"));
  EXPECT_TRUE(m_Lines.empty()) << AllLines();
  EXPECT_NEAR(0.2f, m_Paths.getPath(id)->getWayPointParametricValue(1), 0.01f) << "by chord it was a third";
  // The values must rise along the path, so 0.6 followed by 0.2 is refused.
  ASSERT_TRUE(Run("SplineSetValues(gIdValue, {0.6, 0.2, 1})"));
  EXPECT_EQ(1, CountLines("SplineSetValues() failed")) << AllLines();
  m_Lines.clear();
  // The table is empty and merely claims a size through n. The count is refused as such, with a
  // message of its own.
  ASSERT_TRUE(Run("SplineSetValues(gIdValue, {n = 1e9})"));
  EXPECT_EQ(1, CountLines("Too many values")) << AllLines();
  // The path ends at x = 300, so a point beyond the end finds the last parameter, 1.
  EXPECT_NEAR(1.0f, Num("SplineGetNearestPoint(gIdValue, 400, 0, 0)"), 1e-5f);

  // Unsampled: the nearest point is 0.5 until the entity's path is sampled.
  const unsigned raw = Id("CreateSplinePath(0, gLine, 1)");
  EXPECT_FALSE(m_Paths.getPath(raw)->IsExplicit());
  // The point asked for is the very start of the line, so 0.5 is a fixed answer and not a measured
  // one.
  EXPECT_EQ(0.5f, Num("SplineGetNearestPoint(gIdValue, 0, 0, 0)"));
  ASSERT_TRUE(Run("UsePath(gIdValue, gLSO.Car, 1, 0) SplineUniformSubdivision(gLSO.Car, 8)"));
  // Five waypoints make four segments. With 8 steps each and one closing key, that is 33 keys.
  EXPECT_EQ(4u * 8u + 1u, m_Paths.getPath(raw)->getKeyCount());
  ASSERT_TRUE(Run("SplineAdaptiveSubdivision(gLSO.Car, 4, 123)"));
  EXPECT_EQ(4u * 4u + 1u, m_Paths.getPath(raw)->getKeyCount());
  // Counts below one are refused before anything is resampled.
  for (const char* call : {"SplineUniformSubdivision(gLSO.Car, 0)", "SplineAdaptiveSubdivision(gLSO.Car, -2, 1)"}) {
    m_Lines.clear();
    ASSERT_TRUE(Run(call));
    EXPECT_EQ(1, CountLines("invalid argument 2")) << call << AllLines();
    // The key count stays at the 17 of the last accepted call, 4 * 4 + 1, so a refused count has
    // not touched the samples.
    EXPECT_EQ(4u * 4u + 1u, m_Paths.getPath(raw)->getKeyCount());
  }
  // Adjusting keeps a sampled path sampled, through the new waypoints.
  ASSERT_TRUE(Run("AdjustSplinePath(gIdValue, 1, {gLine[1], gLine[2], gLine[3]})"));
  const ESplinePath* p = m_Paths.getPath(raw);
  EXPECT_EQ(3u, p->getSegmentCount());
  // Adjusting samples the path anew with 32 steps for a segment, whatever count was used before:
  // three segments give 97 keys, not 13.
  EXPECT_EQ(3u * 32u + 1u, p->getKeyCount());
  EXPECT_NEAR(0.0f, p->GetKey(p->getKeyCount() - 1)->m_vPosition.x, 0.01f) << "closed: back at the start";
}

TEST_F(SplineWorldTest, ControllerSettings) {
  const std::string info = "gM, gD, gP, gT = SplineInfo(gLSO.Car)";
  // A car that has not been given a path yet reports the defaults: loop mode 0, direction 1,
  // progress 0 and a period of 1.
  ASSERT_TRUE(Run(info.c_str()));
  EXPECT_EQ(0.0f, Num("gM"));
  EXPECT_EQ(1.0f, Num("gD"));
  EXPECT_EQ(0.0f, Num("gP"));
  EXPECT_EQ(1.0f, Num("gT"));

  m_Lines.clear();
  ASSERT_TRUE(Run("SplinePeriodInSecs(gLSO.Car, 4) SplinePeriodInSecs(gLSO.Car, 0)"));
  EXPECT_EQ(1, CountLines("traversalPeriod = 0")) << AllLines();
  // The period of 0 is reported and dropped, so the 4 set just before it stays.
  EXPECT_FLOAT_EQ(4.0f, C(m_pCar)->splineTraversalPeriod());
  ASSERT_TRUE(Run("SplinePositionParametric(gLSO.Car, 0.5)"));
  EXPECT_EQ(1, CountLines("Call to SplinePositionParametric with LSO ('Car') that does not have a spline path"))
      << AllLines();
  ASSERT_TRUE(Run("SplineSpeedAbs(gLSO.Car, 2) SplinePositionInMeters(gLSO.Car, 1)"));
  EXPECT_FLOAT_EQ(4.0f, C(m_pCar)->splineTraversalPeriod()) << "no path: nothing";

  // On a path of 400 units: 2 m/s is 200 units a second.
  ASSERT_TRUE(Run("UsePath(CreateSplinePath(0, gLine), gLSO.Car, 1, 0)"));
  ASSERT_NEAR(400.0f, C(m_pCar)->getLength(), 0.01f);
  // The absolute speed comes after the relative one and decides the period: 400 units at 200 a
  // second take 2 seconds. One metre is 100 units, a quarter of the path.
  ASSERT_TRUE(Run("SplineSpeedRel(gLSO.Car, 3) SplineSpeedAbs(gLSO.Car, 2) SplinePositionInMeters(gLSO.Car, 1)"));
  EXPECT_NEAR(2.0f, C(m_pCar)->splineTraversalPeriod(), 1e-4f);
  EXPECT_NEAR(0.25f, C(m_pCar)->splineTraversalProgress(), 1e-4f);
  ASSERT_TRUE(Run("SplinePositionAtWaypoint(gLSO.Car, 3.7)"));
  // The waypoint number is cut to 3 and counts from 0, so the car stands at 3 of 4 segments, or
  // 0.75. Taking the fraction along would give 0.925.
  EXPECT_NEAR(0.75f, C(m_pCar)->splineTraversalProgress(), 1e-3f);
  ASSERT_TRUE(Run("SplinePositionParametric(gLSO.Car, 0.5)"));
  EXPECT_EQ(0.5f, C(m_pCar)->splineTraversalProgress());

  // The sign alone matters: -0.5 becomes a full -1, and 0 counts as forward.
  const struct {
    const char* call;
    float direction;
  } dirs[] = {{"SplineDirection(gLSO.Car, -0.5)", -1.0f}, {"SplineDirection(gLSO.Car, 0)", 1.0f}};
  for (const auto& d : dirs) {
    ASSERT_TRUE(Run(d.call));
    EXPECT_EQ(d.direction, C(m_pCar)->splineTraversalDirection()) << d.call;
  }
  ASSERT_TRUE(Run("SplineEaseInOut(gLSO.Car, 0, 0.5)"));
  EXPECT_TRUE(C(m_pCar)->GetFlagsB() & ESplineController::kFLAGB_EaseInOut);
  // With both ease values at 0 the flag goes off, even though a fourth argument is given.
  ASSERT_TRUE(Run("SplineEaseInOut(gLSO.Car, 0, 0, 1)"));
  EXPECT_FALSE(C(m_pCar)->GetFlagsB() & ESplineController::kFLAGB_EaseInOut);
  ASSERT_TRUE(Run("SplineWorldOffset(gLSO.Car, 0, 1, 0)"));
  EXPECT_TRUE(C(m_pCar)->GetFlagsB() & ESplineController::kFLAGB_WorldOffset);
  // There is no separate switch for the offset: a zero vector is what turns it off.
  ASSERT_TRUE(Run("SplineWorldOffset(gLSO.Car, 0, 0, 0)"));
  EXPECT_FALSE(C(m_pCar)->GetFlagsB() & ESplineController::kFLAGB_WorldOffset);

  // The switches, each on then off.
  const struct {
    const char* name;
    // Tells which of the controller's two flag sets holds the bit: true for GetFlags, false for
    // GetFlagsB.
    bool bFirstByte;
    unsigned bit;
  } flags[] = {
      {"SplineCharacter", true, ESplineController::kFLAG_Character},
      {"SplineDisplay", true, ESplineController::kFLAG_Display},
      {"SplineDisplayUp", true, ESplineController::kFLAG_DisplayUp},
      {"SplineDisplayAxis", true, ESplineController::kFLAG_DisplayAxis},
      {"SplineOrientationFlag", true, ESplineController::kFLAG_Orientate},
      {"SplineFwdOnlyFlag", false, ESplineController::kFLAGB_FwdOrientate},
      {"SplineConformJoints", false, ESplineController::kFLAGB_ConformJoints},
      {"SplineForceMove", false, ESplineController::kFLAGB_ForceMove},
  };
  for (const auto& f : flags) {
    for (int on : {1, 0}) {
      // On is passed as 0.5, so a switch that cut its argument to a whole number would read it as
      // off and fail here.
      ASSERT_TRUE(Run((std::string(f.name) + "(gLSO.Car, " + (on ? "0.5" : "0") + ")").c_str()));
      const unsigned bits = f.bFirstByte ? C(m_pCar)->GetFlags() : C(m_pCar)->GetFlagsB();
      EXPECT_EQ(on != 0, (bits & f.bit) != 0) << f.name << " " << on;
    }
  }

  ASSERT_TRUE(Run("SplineOrigin(gLSO.Car, 1, 2, 3) SplineRelative(gLSO.Car, nil)"));
  EXPECT_FALSE(C(m_pCar)->GetFlags() & ESplineController::kFLAG_Relative);
  EXPECT_EQ(EVec3(1, 2, 3), C(m_pCar)->getOrigin()) << "nil keeps the origin";
  ASSERT_TRUE(Run("SplineRelative(gLSO.Car, gLSO.Train)"));
  EXPECT_TRUE(C(m_pCar)->GetFlags() & ESplineController::kFLAG_Relative);
  // Given an entity in place of nil, the call sets the flag and moves the origin to where that
  // entity stands.
  EXPECT_EQ(m_pTrain->GetPosition(), C(m_pCar)->getOrigin());
  ASSERT_TRUE(Run("SplineLoopMode(gLSO.Car, 2.9) SplineBanking(gLSO.Car, 0.5) SplineUnidirectional(gLSO.Car, -1)"
                  " SplineChase(gLSO.Car, gLSO.Train, 1, 2, 3) SplineChase(gLSO.Car, nil, 0, 0, 0)"));
  // The loop mode is cut from 2.9 to 2 and not rounded to 3. The other calls in the snippet are
  // only required to run without an error.
  EXPECT_EQ(2u, C(m_pCar)->splineLoopMode());
  ASSERT_TRUE(Run("SplineEE(0)"));
  ASSERT_TRUE(Run("SplineEE(1)"));

  // A listener hears the waypoints until the path is let go.
  WriteClass("test.Ear", "  o.onSplinePointArrive = function(self, n, sender) Log('ear:' .. n .. ':' .. sender.Name) end\n");
  ASSERT_TRUE(Run("SpawnScript('test.Ear', 'Ear')"));
  ASSERT_TRUE(Run("SplineSetListener(gLSO.Car, gLSO.Ear) SplineUnidirectional(gLSO.Car, 0)"
                  " SplineLoopMode(gLSO.Car, 0) SplinePositionParametric(gLSO.Car, 0.1)"));
  // The period is still 2, so one second adds 0.5 and takes the car from 0.1 to 0.6. That passes
  // the waypoints at 0.25 and 0.5, numbers 2 and 3 when counted from 1, but not the one at 0.75.
  C(m_pCar)->followSpline(m_pCar, 1.0f);
  EXPECT_EQ("ear:2:Car;ear:3:Car;", Log());
  ASSERT_TRUE(Run("SplineEnd(gLSO.Car)"));
  ASSERT_TRUE(Run("UsePath(CreateSplinePath(0, gLine), gLSO.Car, 1, 0) SplinePositionParametric(gLSO.Car, 0.1)"));
  // With a period of 1 this step runs past the remaining waypoints, so an empty log means that
  // nobody heard them and not that there was nothing to hear.
  C(m_pCar)->followSpline(m_pCar, 1.0f);
  EXPECT_EQ("", Log()) << "the car has no script object to hear them, the ear no longer listens";
}

TEST_F(SplineWorldTest, AHandlerThatChangesThePathEndsTheFramesArrivals) {
  ASSERT_NE(0u, Id("CreateAbsolutePath(gLSO.Train, 1, 0, gLine)"));
  C(m_pTrain)->followSpline(m_pTrain, 0.0f);
  // One frame passes every waypoint: without a switch all of them arrive.
  C(m_pTrain)->followSpline(m_pTrain, 2.0f);
  // The step is twice the period, and the open path simply ends at waypoint 5. Waypoint 1 is where
  // the train starts, so it does not count as an arrival.
  EXPECT_EQ("Train:2;Train:3;Train:4;Train:5;", Log());
  ASSERT_NE(0u, Id("CreateAbsolutePath(gLSO.Train, 1, 0, gLine)"));
  // The handler gets the waypoint number as a string, and in Lua '3' and 3 are not equal, so the
  // value to match must be a string too.
  ASSERT_TRUE(Run("gSwitchAt = '3'"));
  C(m_pTrain)->followSpline(m_pTrain, 0.0f);
  C(m_pTrain)->followSpline(m_pTrain, 2.0f);
  // Log gives just what was written since it was last read. The handler replaced the path at 3, so
  // the old path's waypoints 4 and 5 must not be announced, though the step had passed them.
  EXPECT_EQ("Train:2;Train:3;", Log());
  EXPECT_EQ(m_Paths.getPath(Id("gSwitched")), C(m_pTrain)->getSplinePath());
  EXPECT_EQ(0.0f, C(m_pTrain)->splineTraversalProgress()) << "the new path starts from its beginning";
}

// Every native of the family through the interpreter: the wrong count is
// traced and gives nothing; then every native meets arguments that name
// nothing (a dead entity, stale and foreign path ids, NaN, huge numbers).
TEST_F(SplineWorldTest, ArgumentRulesAndASweepOfEveryNative) {
  // The rows serve twice: first as calls with a wrong argument count and the message they must
  // cause, then as the list of natives for the sweep.
  const struct {
    const char* call;
    const char* need;
  } counts[] = {
      {"CreateSplinePath(0)", "need 2-3"},          {"AdjustSplinePath(1, 0)", "need 3"},
      {"CreateGravitySpline(1, 2, 3, 4, 5, 6, 7)", "need 8-11"},
      {"CreateRelativePath(gLSO.Car, 1, 0)", "need 4"}, {"CreateChasePath(gLSO.Car)", "need 8"},
      {"CreateAbsolutePath(gLSO.Car, 1, 0)", "need 4"}, {"CreateLocatorPath()", "need 4"},
      {"UsePath(1, gLSO.Car, 1)", "need 4"},        {"AttachToSpline(gLSO.Car)", "need 4"},
      {"FollowOnSpline(gLSO.Car, gLSO.Car)", "need 3"}, {"FormationOnSpline(gLSO.Car)", "need 6"},
      {"AnimateOnSpline(gLSO.Car)", "need 2"},       {"DetachFromSpline()", "need 1"},
      {"SplineInfo()", "need 1"},                    {"SplineCharacter(gLSO.Car)", "need 2"},
      {"SplineDisplay(gLSO.Car)", "need 2"},         {"SplineDisplayUp(gLSO.Car)", "need 2"},
      {"SplineDisplayAxis(gLSO.Car)", "need 2"},     {"SplineFwdOnlyFlag(gLSO.Car)", "need 2"},
      {"SplineOrientationFlag(gLSO.Car)", "need 2"}, {"SplinePeriodInSecs(gLSO.Car)", "need 2"},
      {"SplineSpeedRel(gLSO.Car)", "need 2"},        {"SplineSpeedAbs(gLSO.Car)", "need 2"},
      {"SplineOrigin(gLSO.Car, 1, 2)", "need 4"},    {"SplineChase(gLSO.Car, nil, 1, 2)", "need 5"},
      {"SplinePositionParametric(gLSO.Car)", "need 2"}, {"SplinePositionAtWaypoint(gLSO.Car)", "need 2"},
      {"SplinePositionInMeters(gLSO.Car)", "need 2"}, {"SplineDirection(gLSO.Car)", "need 2"},
      {"SplineLoopMode(gLSO.Car)", "need 2"},        {"SplineBanking(gLSO.Car)", "need 2"},
      {"SplineUnidirectional(gLSO.Car)", "need 2"},  {"SplineUniformSubdivision(gLSO.Car)", "need 2"},
      {"SplineAdaptiveSubdivision(gLSO.Car, 1)", "need 3"}, {"SplineConformJoints(gLSO.Car)", "need 2"},
      {"SplineForceMove(gLSO.Car)", "need 2"},       {"SplineEaseInOut(gLSO.Car, 1)", "need 3-4"},
      {"SplineWorldOffset(gLSO.Car, 1, 2)", "need 4"}, {"SplineEnd()", "need 1"},
      {"DestroyPath()", "need 1"},                   {"SplineRelative(gLSO.Car)", "need 2"},
      {"SplineSetValues(1)", "need 2"},              {"SplineSetListener(gLSO.Car)", "need 2"},
      {"SplineGetNearestPoint(1, 2, 3)", "need 4"},  {"SplineGetNumWaypoints()", "need 1"},
      {"LocatorPath(gLSO.Car)", "need 4"},           {"SplinePath(gLSO.Car)", "need 4"},
      {"SplineRelativePath(gLSO.Car)", "need 4"},    {"SplineEE()", "need 1"},
  };
  // Pins the size of the table, so a row that is dropped or added by accident is noticed. The
  // number has to change along with the table.
  ASSERT_EQ(49u, sizeof(counts) / sizeof(counts[0]));
  // A fatal check inside a helper leaves only the helper, so the wrapper is needed to end the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(ExpectCountRules(counts));

  // The sweep: each native with every argument one of the odd values.
  ASSERT_TRUE(Run("gPath = CreateSplinePath(0, gLine) gGone = CreateSplinePath(0, gLine) DestroyPath(gGone)"
                  " UsePath(gPath, gLSO.Train, 1, 0)"));
  EMeshEntity* pDead = Make("Dead", EVec3(0, 0, 0), nullptr);
  // The id is stored before the entity is handed over for deletion, so gDead goes on naming it
  // afterwards.
  lua_pushid(L, pDead->GetScriptId());
  lua_setglobal(L, "gDead");
  app.DelayedDelete(pDead);
  // The values cover wrong types, a dead entity, a freed path, unknown and negative ids, a huge
  // number and NaN. A live path and the train are among them too, so that valid values also turn
  // up in places where they do not belong.
  ASSERT_NO_FATAL_FAILURE(SweepOddArgs(
      counts, {"nil", "'x'", "{}", "gDead", "gGone", "12345", "-1", "1e9", "0/0", "gPath", "gLSO.Train"}, "gLSO.Car"));
  // The entities then take a frame with whatever the sweep left them.
  for (EMeshEntity* e : {m_pTrain, m_pCar}) C(e)->followSpline(e, 0.1f);
}

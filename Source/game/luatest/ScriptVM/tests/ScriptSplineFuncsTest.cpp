// The spline path natives as scripts call them: paths through waypoint
// tables in the path manager, followed by entities.
#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "ScriptVMTestUtil.h"
#include "TWMath/Curve.h"
#include "VERirezo/Domain.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

class ScriptSplineFuncsTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    m_pPrevPaths = m_HostApp.m_pPathManager;
    m_HostApp.m_pPathManager = &m_Paths;
    m_pRoot = new EDomain(nullptr, nullptr);
    m_pMover = EMeshEntity::Create(m_pRoot, "Mover");
    m_pMover->GetPhysics()->SetPosition(EVec3(10, 20, 30));
    lua_pushid(L, m_pMover->GetScriptId());
    lua_setglobal(L, "gMover");
  }
  void TearDown() override {
    m_pMover->InternalDelayedDelete();
    delete m_pMover;
    delete m_pRoot;
    m_HostApp.m_pPathManager = m_pPrevPaths;
    ScriptVMTest::TearDown();
  }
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
  EXPECT_EQ(2u, c->getSplinePath()->getSegmentCount());
  EXPECT_EQ(1, m_Paths.getRefCount(id));
  ASSERT_TRUE(Run("DestroyPath(gPath) DestroyPath(gRelative)"));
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
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    m_Lines.clear();
    ASSERT_TRUE(Run((std::string("gResult = ") + k.call).c_str()));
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

// Spline followers on real entities and script objects: advance and path
// ends, easing, banking, the chasing origin, sync, collision correction,
// waypoint messages, and the pool of paths with its use counts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Game/PCGameApp.h"
#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "ScriptVM/tests/ScriptVMTestUtil.h"
#include "TWMath/Curve.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

std::vector<std::string>* ScriptVMTest::s_pLines = nullptr;

// Each test gets a live domain, an app clock of 1/30 s and its own path pool. Straight ties an
// entity from Make to a pooled path and starts it; scripts record arriving waypoints in gLog, read
// back through Log().
class SplineFollow : public ScriptVMTest {
protected:
  SplineFollow() : m_stack(1u << 20) {}
  void SetUp() override {
    ScriptVMTest::SetUp();
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_stack);
    m_pDomain = new EDomain(nullptr, &m_cm);
    // The chase tests depend on this value: they pass 0 seconds to followSpline, and a speed of
    // 300 still moves the origin 300 / 30 = 10 units.
    m_app.m_fSimDeltaTime = 1.0f / 30.0f;
    gGameApp = &m_app;
    ASSERT_TRUE(Run("gLog = ''"));
    // Each message appends name:number:sender; to gLog, with - when there is no sender, so
    // waypoint 2 of train reads train:2:-;. The path handle goes to gHandle.
    WriteClass("test.Follower",
               "  o.onSplinePointArrive = function(self, n, sender, h)\n"
               "    gLog = gLog .. self.Name .. ':' .. n .. ':' .. ((sender and sender.Name) or '-') .. ';'\n"
               "    gHandle = h\n"
               "  end\n");
  }
  // Scripts are detached before their entities are deleted, and the entities go before their
  // domain. The pool is a member, so it outlives the entities that follow its paths.
  void TearDown() override {
    for (EEntity* e : m_made) {
      if (e->GetScriptObject()) e->DetachScript();
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    delete m_pDomain;
    gGameApp = nullptr;
    BindThreadLocalStack(m_pOldStack);
    ScriptVMTest::TearDown();
  }
  // The entity is kept in m_made for TearDown to delete, so a test must not delete it itself.
  EMeshEntity* Make(const char* szName, bool bScript = false) {
    EMeshEntity* e = new EMeshEntity(m_pDomain, szName);
    e->InitEntity(m_pDomain);
    m_made.push_back(e);
    e->getSplineController()->setPathManager(&m_pm);
    if (bScript) e->SetScriptObject(vm.CreateScriptObject("test.Follower", szName, e, nullptr, false, true, false, false));
    return e;
  }
  // A pooled path through the points, sampled; its handle.
  unsigned Path(std::vector<EVec3> pts, bool bClosed = false) {
    // The new path starts with one use that belongs to the caller, who has to release it apart
    // from any use a controller takes.
    const unsigned h = m_pm.getNewPath();
    m_pm.getPath(h)->setPath(bClosed, (unsigned)pts.size(), pts.data(), nullptr, true);
    return h;
  }
  // An entity following a straight sampled path along +x of the given length.
  ESplineController* Straight(EMeshEntity* e, float fLength, unsigned nSegs, uint32_t eMode, float fPeriod) {
    std::vector<EVec3> pts;
    for (unsigned i = 0; i <= nSegs; i++) pts.push_back(EVec3(fLength * (float)i / (float)nSegs, 0, 0));
    const unsigned h = Path(pts);
    ESplineController* c = e->getSplineController();
    // Set before the release below: the controller's use keeps the path alive when the caller's
    // use goes. In the reverse order the count would reach zero and the handle would name nothing.
    c->setPath(h);
    m_pm.releasePath(h);  // the controller holds the only use
    c->init(eMode, fPeriod);
    return c;
  }

  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  ECollisionManager m_cm{false};
  EDomain* m_pDomain = nullptr;
  PCGameApp m_app;
  EPathManager m_pm;
  std::vector<EEntity*> m_made;
};

// ---------------------------------------------------------------- advance and ends

TEST_F(SplineFollow, ProgressAdvancesByTimeOverPeriodAndFollowsTheLoopMode) {
  // Every case advances 0.5 s of a 10 s period, a progress of 0.05. From 1.05 that makes 1.10,
  // which bounces to 0.9 with the direction turned, wraps to 0.1 or stops at 1. Backwards from 0
  // it makes -0.05, giving 0.05, 0.95 or 0.
  struct {
    uint32_t mode;
    float start, dir;
    float progress, newDir;
  } cases[] = {
      {kSPLINEPATH_BOUNCE, 1.05f, 1, 0.9f, -1},  {kSPLINEPATH_LOOPING, 1.05f, 1, 0.1f, 1},
      {kSPLINEPATH_ONCE, 1.05f, 1, 1.0f, 1},     {kSPLINEPATH_BOUNCE, 0.0f, -1, 0.05f, 1},
      {kSPLINEPATH_LOOPING, 0.0f, -1, 0.95f, -1}, {kSPLINEPATH_ONCE, 0.0f, -1, 0.0f, -1},
      {kSPLINEPATH_ONCE, 0.3f, 1, 0.35f, 1},
  };
  EMeshEntity* e = Make("runner");
  for (const auto& c : cases) {
    ESplineController* s = Straight(e, 1000, 2, c.mode, 10.0f);
    s->setSplineTraversalPosition(c.start);
    s->setSplineTraversalDirection(c.dir);
    s->followSpline(e, 0.5f);
    EXPECT_NEAR(s->splineTraversalProgress(), c.progress, 1e-5f) << c.mode << " from " << c.start;
    EXPECT_EQ(s->splineTraversalDirection(), c.newDir) << c.mode << " from " << c.start;
    EXPECT_NEAR(e->GetPhysics()->GetMoveToPosition().x, 1000.0f * c.progress, 0.5f) << "the entity is sent there";
  }
  EXPECT_EQ(m_pm.GetNumPaths(), 1) << "each new path replaced the last one";
}

TEST_F(SplineFollow, EasingFillsAShortSegmentAndKeepsTheStoredProgress) {
  // Two segments of 1.5 s each; ease-in and ease-out of 1 s both are scaled to fill them.
  EMeshEntity* e = Make("eased");
  EMeshEntity* plain = Make("plain");
  ESplineController* s = Straight(e, 600, 2, kSPLINEPATH_ONCE, 3.0f);
  ESplineController* p = Straight(plain, 600, 2, kSPLINEPATH_ONCE, 3.0f);
  s->setSplineEaseInOut(1.0f, 1.0f, false);
  EXPECT_TRUE(s->GetFlagsB() & ESplineController::kFLAGB_EaseInOut);
  s->followSpline(e, 0.0f);  // the first frame finds the key; easing starts after it
  p->followSpline(plain, 0.0f);
  // Eased fractions of the segment at a quarter, half and three quarters of its time.
  const float afEased[] = {0.125f, 0.5f, 0.875f, 1.0f};
  // 1 s plus 1 s exceeds the 1.5 s segment, so each shrinks to 0.75 s and the speed rises, then
  // falls, with no level part. After 0.375 s the fraction is 2 * 0.25^2 = 0.125, or 37.5 of 300
  // units.
  for (float f : afEased) {
    s->followSpline(e, 0.375f);
    p->followSpline(plain, 0.375f);
    EXPECT_NEAR(s->getPos().x, 300.0f * f, 1.0f) << f;
    EXPECT_EQ(s->splineTraversalProgress(), p->splineTraversalProgress()) << "the stored progress is not eased";
  }
  // Two zero times switch easing off, and the ends-only flag stays clear although true is passed
  // for it.
  s->setSplineEaseInOut(0.0f, 0.0f, true);
  EXPECT_FALSE(s->GetFlagsB() & (ESplineController::kFLAGB_EaseInOut | ESplineController::kFLAGB_EaseEndsOnly));
}

TEST_F(SplineFollow, BankingWrapsTheTurnAroundTheWholeCircle) {
  // Heading 179 degrees, then -179: a turn of 2 degrees, not a hard bank the other way.
  EMeshEntity* e = Make("banker");
  ESplineController* s = e->getSplineController();
  const float k = 0.017452406f;  // sin 1 degree
  const unsigned a = Path({EVec3(0, 0, 0), EVec3(-1000 * k, 0, 1000)});
  const unsigned b = Path({EVec3(0, 0, 0), EVec3(1000 * k, 0, 1000)});
  s->setPath(a);
  s->init(kSPLINEPATH_ONCE, 1000.0f);
  s->followSpline(e, 1.0f);
  EXPECT_NEAR(s->getBank(), 90.0f, 1e-3f) << "from heading 0 the turn is clamped to 9 degrees";
  // No init in between: the second turn is measured from the heading that path a left. The bank is
  // 10 times the turn, so 2 degrees give 20; unwrapped, the turn would be 358 degrees and hit the
  // clamp.
  s->setPath(b);
  s->followSpline(e, 1.0f);
  EXPECT_NEAR(s->getBank(), 20.0f, 1e-2f);
  // 0u picks the handle overload; a plain 0 would be ambiguous with the pointer one. It drops the
  // controller's use, so the two releases below empty the pool.
  s->setPath(0u);
  m_pm.releasePath(a);
  m_pm.releasePath(b);
  EXPECT_EQ(m_pm.GetNumPaths(), 0);
}

TEST_F(SplineFollow, ARelativePathChasesItsEntityWithinTheChaseDistance) {
  // Each row expects the origin after one step of 1/30 s. Speed 300 moves 10 units, so a goal 5
  // away is reached; vertical speed 60 allows a rise of only 2 of 5. A chase distance of 0 sets no
  // limit.
  struct {
    const char* what;
    EVec3 target;
    float speed, vert, dist;
    EVec3 origin;
  } cases[] = {
      {"setters never called: nothing moves", EVec3(100, 0, 0), -1, -1, -1, EVec3(0, 0, 0)},
      {"within the distance: one step", EVec3(100, 0, 0), 300, 300, 200, EVec3(10, 0, 0)},
      {"beyond the distance: no move", EVec3(300, 0, 0), 300, 300, 200, EVec3(0, 0, 0)},
      {"close enough to arrive", EVec3(5, 0, 0), 300, 300, 0, EVec3(5, 0, 0)},
      {"the rise is limited", EVec3(0, 5, 0), 300, 60, 0, EVec3(0, 2, 0)},
  };
  for (const auto& c : cases) {
    EMeshEntity* e = Make("chaser");
    EMeshEntity* goal = Make("goal");
    goal->GetPhysics()->SetAbsPosition(c.target, true);
    ESplineController* s = Straight(e, 1000, 1, kSPLINEPATH_ONCE, 10.0f);
    s->setRelativeSplineFlag(true);
    s->setSplineEntity(goal);
    if (c.speed >= 0) {
      s->setSplineChaseVelocity(c.speed, c.vert);
      s->setSplineChaseDistance(c.dist);
    }
    // Zero seconds keep the progress at the path's start, (0, 0, 0), so the position must equal
    // the chased origin.
    s->followSpline(e, 0.0f);
    EXPECT_NEAR((s->getOrigin() - c.origin).Length(), 0.0f, 1e-4f) << c.what;
    EXPECT_NEAR((s->getPos() - c.origin).Length(), 0.0f, 1e-3f) << c.what << ": the path is offset by the origin";
  }
}

// ---------------------------------------------------------------- sync and collision

TEST_F(SplineFollow, SyncCopiesTheLeaderOrLeavesAPathItDoesNotShare) {
  EMeshEntity* lead = Make("lead");
  EMeshEntity* wing = Make("wing");
  ESplineController* l = Straight(lead, 1000, 2, kSPLINEPATH_LOOPING, 10.0f);
  ESplineController* w = wing->getSplineController();
  w->setPath(l->getSplinePath());
  w->init(kSPLINEPATH_LOOPING, 10.0f);
  w->setOffset(-100.0f);
  w->setSync(true);
  w->setExternalController(lead);
  l->setSplineTraversalPosition(0.05f);
  // Although 0.5 s passes, the follower does not advance by itself: it takes the leader's 0.05
  // plus its own offset, -100 of 1000 units or -0.1.
  w->followSpline(wing, 0.5f);
  EXPECT_NEAR(w->splineTraversalProgress(), 0.95f, 1e-5f) << "0.05 - 0.1, wrapped";
  EXPECT_EQ(m_pm.getRefCount(m_pm.findPath(l->getSplinePath())), 2);

  // The leader moves to another path: the follower gives up its own.
  Straight(lead, 500, 1, kSPLINEPATH_ONCE, 10.0f);
  wing->GetPhysics()->SetVelocity(EVec3(1, 2, 3));
  m_Lines.clear();
  w->followSpline(wing, 0.5f);
  EXPECT_EQ(CountLines("wing trying to follow lead, but they aren't on the same spline - Removing!"), 1);
  EXPECT_FALSE(w->GetFlags() & ESplineController::kFLAG_Sync);
  EXPECT_EQ(w->getSplinePath(), nullptr);
  EXPECT_EQ(wing->GetPhysics()->GetVelocity(), EVec3(0, 0, 0));
  EXPECT_EQ(m_pm.GetNumPaths(), 1) << "the old path went with its last use";
}

TEST_F(SplineFollow, ACollisionCountsOnlyThePartOfTheStepMade) {
  for (bool bForce : {false, true}) {
    EMeshEntity* e = Make("bumper");
    ESplineController* s = Straight(e, 1000, 1, kSPLINEPATH_ONCE, 10.0f);
    s->setForceMoveFlag(bForce);
    s->followSpline(e, 1.0f);
    s->followSpline(e, 1.0f);
    ASSERT_NEAR(s->getPrevProgress(), 0.1f, 1e-6f);
    ASSERT_NEAR(s->getTargetProgress(), 0.2f, 1e-6f);
    const EVec3 half = (s->getPrevPos() + s->getPos()) * 0.5f;
    // The second step ran from x = 100 to 200. The entity is put at 150, half of it, so the
    // corrected target progress is 0.15; with the force-move flag the target stays at 0.2.
    e->GetPhysics()->SetAbsPosition(half, true);
    s->SplineCollided(e);
    EXPECT_NEAR(s->getTargetProgress(), bForce ? 0.2f : 0.15f, 1e-5f) << bForce;
    EXPECT_NEAR(s->splineTraversalProgress(), 0.2f, 1e-6f) << "the progress itself stays";
    if (!bForce) {
      EXPECT_EQ(s->getPos(), half);
    }
  }
}

TEST_F(SplineFollow, WithoutAPathNothingHappens) {
  EMeshEntity* e = Make("idle");
  ESplineController* s = e->getSplineController();
  s->setSplineTraversalPosition(0.5f);
  EXPECT_EQ(CountLines("setSplineTraversalPosition(0.5): the controller follows no path"), 1);
  s->followSpline(e, 1.0f);
  EXPECT_EQ(s->splineTraversalProgress(), 0.0f);
  EXPECT_EQ(s->getLength(), 0.0f);
  s->setSplineTraversalPositionInMeters(3.0f);
  s->setOffset(50.0f);
  // The speed needs a path length to become a period, so without a path the period keeps its value
  // of 1 s.
  s->setSplineAbsSpeed(100.0f);
  EXPECT_EQ(s->splineTraversalPeriod(), 1.0f);
  s->setWorldOffset(EVec3(0, 5, 0));
  EXPECT_TRUE(s->GetFlagsB() & ESplineController::kFLAGB_WorldOffset);
  s->setWorldOffset(EVec3());
  EXPECT_FALSE(s->GetFlagsB() & ESplineController::kFLAGB_WorldOffset);
}

// ---------------------------------------------------------------- messages

TEST_F(SplineFollow, WaypointsAndTheEndOfAOncePathArriveAtOnce) {
  EMeshEntity* e = Make("train", true);
  ESplineController* s = Straight(e, 900, 3, kSPLINEPATH_ONCE, 4.0f);
  const unsigned h = s->getSplinePath()->getHandle();
  std::string log;
  for (int i = 0; i < 6; i++) {
    // Each frame adds 0.25 while the waypoints lie at 1/3, 2/3 and 1. Progress 0.5, 0.75 and 1
    // therefore report waypoints 2, 3 and 4; later frames stay at the end and send nothing.
    s->followSpline(e, 1.0f);
    log += Log() + "|";
  }
  EXPECT_EQ(log, "|train:2:-;|train:3:-;|train:4:-;|||") << "one waypoint a frame, the last at the end";
  lua_getglobal(L, "gHandle");
  EXPECT_EQ(lua_toid(L, -1), h);
  lua_pop(L, 1);

  // A listener hears them instead, with the entity as sender; one frame passes them all.
  EMeshEntity* ear = Make("ear", true);
  s->SetListener(ear->GetScriptObject());
  s->init(kSPLINEPATH_ONCE, 4.0f);
  // A frame of no time finds the starting segment, so the next one can count the waypoints passed
  // from there.
  s->followSpline(e, 0.0f);
  // 8 s is twice the period; the progress stops at 1 and the skipped waypoints are sent in order,
  // none twice.
  s->followSpline(e, 8.0f);
  EXPECT_EQ(Log(), "ear:2:train;ear:3:train;ear:4:train;");
  // A new path forgets the listener.
  s->setPath(s->getSplinePath());
  s->init(kSPLINEPATH_ONCE, 4.0f);
  s->followSpline(e, 0.0f);
  s->followSpline(e, 8.0f);
  EXPECT_EQ(Log(), "train:2:-;train:3:-;train:4:-;");
}

TEST_F(SplineFollow, ALoopingPathCountsWaypointsRoundTheEnd) {
  EMeshEntity* e = Make("looper", true);
  ESplineController* s = Straight(e, 900, 3, kSPLINEPATH_LOOPING, 3.0f);
  s->followSpline(e, 0.0f);
  s->followSpline(e, 2.5f);  // into the last segment
  EXPECT_EQ(Log(), "looper:2:-;looper:3:-;");
  // Progress 0.83 + 0.33 wraps to 0.17: the last point and then the first are passed at the seam,
  // so both 4 and 1 arrive.
  s->followSpline(e, 1.0f);  // past the end, back into the first
  EXPECT_EQ(Log(), "looper:4:-;looper:1:-;") << "no end-of-path message while looping";
}

// ---------------------------------------------------------------- the pool

TEST(PathPool, UseCountsHandlesAndMemory) {
  EPathManager pm;
  const unsigned a = pm.getNewPath();
  const unsigned b = pm.getNewPath();
  ASSERT_NE(a, 0u);
  ASSERT_NE(a, b);
  EXPECT_EQ(pm.getPath(a)->getHandle(), a);
  EXPECT_EQ(pm.findPath(pm.getPath(b)), b);
  ESplinePath foreign;
  EXPECT_EQ(pm.findPath(&foreign), 0u);
  EXPECT_EQ(pm.getPath(0x7FFF1234u), nullptr) << "a number that was never a handle";
  EXPECT_EQ(pm.getPath(0x8FFF7FFFu), nullptr);

  const EVec3 pts[4] = {EVec3(0, 0, 0), EVec3(100, 0, 0), EVec3(100, 0, 100), EVec3(0, 50, 100)};
  pm.getPath(a)->setPath(false, 4, pts, nullptr, true);
  pm.getPath(b)->setPath(true, 3, pts, nullptr, false);
  // Besides what the paths report, the pool counts 60 for each of its 32 slots, used or not.
  EXPECT_EQ(pm.GetMemUsage(), pm.getPath(a)->GetMemUsage() + pm.getPath(b)->GetMemUsage() + 60 * 32);

  ESplineController c;
  c.setPathManager(&pm);
  c.setPath(a);
  EXPECT_EQ(pm.getRefCount(a), 2);
  pm.releasePath(a);
  EXPECT_EQ(pm.GetNumPaths(), 2) << "the controller still uses it";
  c.releasePath();
  EXPECT_EQ(pm.GetNumPaths(), 1);
  EXPECT_EQ(pm.getPath(a), nullptr) << "a stale handle names nothing";
  c.setPath(&foreign);
  EXPECT_EQ(c.getSplinePath(), nullptr) << "a path the pool does not hold is not taken";

  // Handle 0 asks for a new path; the pool grows past its first 32 slots.
  std::vector<unsigned> more;
  for (int i = 0; i < 40; i++) more.push_back(pm.findPath(pm.getPath(0)));
  EXPECT_EQ(pm.GetNumPaths(), 41);
  EXPECT_EQ(pm.GetPoolCapacity(), 64);
  // Only b adds path memory: the 40 new paths have no points and count nothing. The 60 per slot
  // now covers 64 slots.
  EXPECT_EQ(pm.GetMemUsage(), pm.getPath(b)->GetMemUsage() + 60 * 64);
  for (unsigned h : more) pm.releasePath(h);
  pm.releasePath(b);
  EXPECT_EQ(pm.GetNumPaths(), 0);
}

// A purge deletes every path, also those still followed or held by scripts;
// the controllers that followed one follow none and let nothing go later.
TEST(PathPool, APurgeLeavesItsFollowersOnNoPath) {
  const EVec3 pts[3] = {EVec3(0, 0, 0), EVec3(100, 0, 0), EVec3(100, 0, 100)};
  auto pm = std::make_unique<EPathManager>();
  const unsigned a = pm->getNewPath();
  const unsigned b = pm->getNewPath();
  pm->getPath(a)->setPath(false, 3, pts, nullptr, true);
  auto first = std::make_unique<ESplineController>();
  ESplineController middle, last, other;
  for (ESplineController* c : {first.get(), &middle, &last, &other}) c->setPathManager(pm.get());
  first->setPath(a);
  middle.setPath(a);
  last.setPath(b);
  other.setPath(b);
  // Letting go before the purge takes the controller off the list, wherever it is.
  middle.releasePath();
  // Destroying a controller releases its path too: a loses a second use here and keeps the one
  // from getNewPath.
  first.reset();
  EXPECT_EQ(pm->getRefCount(a), 1);

  pm->purge();
  EXPECT_EQ(pm->GetNumPaths(), 0);
  EXPECT_EQ(pm->getPath(a), nullptr);
  EXPECT_EQ(pm->getPath(b), nullptr);
  EXPECT_EQ(last.getSplinePath(), nullptr);
  EXPECT_EQ(other.getSplinePath(), nullptr);

  // The pool is used again; the released followers don't take the new paths' uses.
  const unsigned c = pm->getNewPath();
  last.setPath(c);
  EXPECT_EQ(pm->getRefCount(c), 2);
  // This controller follows nothing since the purge, so its release must leave the new path's two
  // uses alone: the one from getNewPath and the one last holds.
  other.releasePath();
  EXPECT_EQ(pm->getRefCount(c), 2);
  // A manager that goes first leaves its followers on no path.
  pm.reset();
  EXPECT_EQ(last.getSplinePath(), nullptr);
}

// Mesh entities: construction and their mesh, the frame, playing and
// restacking animations, action tables with their changes and running
// lists, the ledge placements and the movement animations carry.
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AnimTestUtil.h"
#include "Game/ControlHandler.h"
#include "Game/PCGameApp.h"
#include "Lua/lua.h"
#include "ScriptVM/ScriptVM.h"
#include "SkeletonWriter.h"
#include "TWUtil/EStream.h"
#include "VERirezo/ActionTable.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace {

// 30 frames, the root still.
const char* const kMeshEntityJan = "version 201\nlength 30\njoint J0 0\npos 0: 0 0 0, 30: 0 0 0\njoint J1 1\n";

// A mesh entity that counts its completed changes of action.
class CountingEntity : public EMeshEntity {
public:
  CountingEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}
  // Counted so that a test can tell a completed change of action from one that was refused or that
  // a go-to in an end list cut short.
  void onActionChanged() override { ++m_nChanged; }
  int m_nChanged = 0;
};

}  // namespace

// Fixture that gives each test a game app, an animation manager, a script VM and a domain of its
// own. Tests make entities with Make or MakeAnimated, load tables with Table, move time on through
// m_App and read the traces the base class collects in m_Lines. TearDown owns the clean-up, so a
// test must not delete an entity it got from Make.
class MeshEntityTest : public AnimTest {
protected:
  void SetUp() override {
    AnimTest::SetUp();
    for (int i = 0; i < 3; ++i) {
      // The old switch is read before the trace type is forced on, so that TearDown can put it
      // back. Tests count traced lines, and would miss them if the type were off.
      m_abTraces[i] = g_ErrorManager.IsEnabled(kTYPES[i]);
      g_ErrorManager.SetEnabled(kTYPES[i], true);
    }
    // Code under test reaches the app through this global. Tests set the player and the simulation
    // times on m_App, and TearDown clears the pointer before m_App goes away.
    gGameApp = &m_App;
    // A failure here leaves SetUp at once, but googletest still calls TearDown. The root domain is
    // then null and the VM not initialised, which is why TearDown asks before it shuts the VM
    // down.
    ASSERT_TRUE(EAnimManager::Create(0));
    m_VM.Initialise();
    m_pRoot = new EDomain(nullptr, nullptr);
    m_pDomain = m_pRoot->CreateChildDomain("MainGame");
    // These flags outlive a test. PlayerTableNumbersAreResolvedOnce clears one of them, so both
    // are saved here and restored in TearDown.
    m_bSavedPlayer = meshentityactions::g_bPlayerActionsResolved;
    m_bSavedBubble = meshentityactions::g_bBubbleActionsResolved;
  }
  void TearDown() override {
    // Entities go first because they still point at their meshes and at the domain. The domain,
    // the VM and the animation manager follow in the reverse of the order SetUp made them.
    for (EEntity* e : m_Made) {
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    for (EMesh* m : m_OwnMeshes) delete m;
    delete m_pRoot;
    if (m_VM.IsInitialised()) m_VM.Shutdown();
    EAnimManager::Destroy();
    gGameApp = nullptr;
    meshentityactions::g_bPlayerActionsResolved = m_bSavedPlayer;
    meshentityactions::g_bBubbleActionsResolved = m_bSavedBubble;
    for (int i = 0; i < 3; ++i) g_ErrorManager.SetEnabled(kTYPES[i], m_abTraces[i]);
    AnimTest::TearDown();
  }

  // The pointer stays good until TearDown, which deletes what is in m_Made. The entity lives in
  // the child domain and starts with an empty mesh, so it cannot play animations; use MakeAnimated
  // for that.
  CountingEntity* Make(const char* szName = "hero") {
    CountingEntity* e = new CountingEntity(m_pDomain, szName);
    e->InitEntity(m_pDomain);
    m_Made.push_back(e);
    return e;
  }
  // A mesh with the two-joint skeleton "Body" (J0, J1) that plays animations.
  static EMesh* SkeletonMesh() {
    EMesh* m = new EMesh;
    m->SetScale(EVec3(1, 1, 1));
    std::vector<uint8_t> bytes;
    std::string error;
    SkeletonDesc d = MakeChainSkeleton("Body", 2);
    d.joints[1].position[0] = 10.0f;
    // The skeleton is written to memory and read back, so the same 318 must go to the writer and
    // the reader. EXPECT is used since googletest's ASSERT macros only work in functions that
    // return void.
    EXPECT_TRUE(WriteSkeleton(bytes, d, 318, error)) << error;
    ESkeleton* s = new ESkeleton;
    EMemReader reader(bytes.data(), (unsigned)bytes.size());
    EXPECT_TRUE(s->Read(reader, 318));
    m->AddSkeleton(s);
    m->AddAffector(new EJointAnimAffector);
    return m;
  }
  // The mesh is passed with false, so it is not an entity mesh and the fixture keeps no pointer to
  // it in m_OwnMeshes.
  CountingEntity* MakeAnimated(const char* szName = "hero") {
    CountingEntity* e = Make(szName);
    e->SetMesh(SkeletonMesh(), false);
    return e;
  }
  // The files written here all hold the same 30 frames, so tests tell animations apart by file
  // name alone.
  void WriteJan(const std::string& rel) { WriteBytes(rel, Jan(kMeshEntityJan)); }
  void WriteText(const std::string& rel, const std::string& text) {
    WriteBytes(rel, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // An action file of the given states (name, lock flag) and lists.
  static std::string Asd(std::initializer_list<std::pair<const char*, const char*>> states, const std::string& body) {
    // A state's number is its place in the list, counted from 0, and the [from,to] pairs in the
    // body use those numbers. For example, states Init and B with the body "[0,1]\n4\n" describe a
    // change from Init to B whose list holds the single item 4.
    std::string s = "ActionFile\n";
    for (const auto& st : states) s += std::string(st.first) + "\n" + st.second + "\n";
    return s + "[EndHeaders]\n" + body + "[End]\n";
  }
  // Each call overwrites the same t.asd, so a test that needs several tables has to load one
  // before it writes the next.
  bool Table(EMeshEntity* e, const std::string& text) {
    WriteText("t.asd", text);
    return e->SetActionTable("t.asd", false);
  }
  // Returns -1 when the global is unset or not a number, so scripts in these tests store positive
  // values to stay distinct from "never ran". The whole Lua stack is cleared on the way out, not
  // just the one value pushed.
  double Global(const char* szName) {
    lua_State* L = m_VM.GetGlobalState();
    lua_getglobal(L, szName);
    const double d = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
    lua_settop(L, 0);
    return d;
  }

  // Entry i goes with m_abTraces[i], and the loops in SetUp and TearDown count to 3, so the arrays
  // and loops must change together.
  static constexpr TRACETYPE kTYPES[3] = {TT_None, TT_Warning, TT_Game};
  bool m_abTraces[3] = {false, false, false};
  PCGameApp m_App;
  EScriptVM m_VM;
  EDomain* m_pRoot = nullptr;
  EDomain* m_pDomain = nullptr;
  std::vector<EEntity*> m_Made;
  // Meshes a test made itself and that no entity will delete: those set as entity meshes and those
  // SetMesh refused.
  std::vector<EMesh*> m_OwnMeshes;
  bool m_bSavedPlayer = false;
  bool m_bSavedBubble = false;
};

// ---------------------------------------------------------------- mesh

TEST_F(MeshEntityTest, InitEntityGivesAnEmptyMeshAndDefaults) {
  CountingEntity* e = Make();
  ASSERT_NE(nullptr, e->GetMesh());
  EXPECT_EQ(0, e->GetMesh()->GetNumMeshFrags());
  EXPECT_EQ(e, e->GetMesh()->GetOwner());
  EXPECT_EQ(-1, e->GetCurAction());
  EXPECT_EQ(-1, e->GetPrevAction());
  // The head stops at twice these values. Index 1 limits the yaw, so its default of 30 allows 60
  // to either side.
  EXPECT_EQ(15, e->GetHeadConstraint(0));
  EXPECT_EQ(30, e->GetHeadConstraint(1));
  EXPECT_EQ(10, e->GetHeadConstraint(2));
  EXPECT_FLOAT_EQ(75.0f, e->GetViewCone());
  // Addresses are compared, not contents: a new entity points at the shared default options.
  EXPECT_EQ(&EMeshEntityRenderOptionsSemiCommon::g_DefaultMeshEntityRenderOptionsSemiCommon,
            e->GetRenderOptionsSemiCommon());
  EXPECT_EQ(&EMeshEntityRenderOptionsRare::g_DefaultMeshEntityRenderOptionsRare, e->GetRenderOptionsRare());
  EXPECT_FLOAT_EQ(0.0f, e->GetAuraColor().w) << "no aura until it fades in";

  // No name: still the empty mesh, false, and nothing said.
  m_Lines.clear();
  EXPECT_FALSE(e->LoadMesh(nullptr, kDATATYPE_LEVEL_MISC));
  ASSERT_NE(nullptr, e->GetMesh());
  EXPECT_EQ(0, e->GetMesh()->GetNumMeshFrags());
  EXPECT_TRUE(m_Lines.empty()) << AllLines();

  // A failed load is traced with the entity's name, and the entity still ends up with a mesh that
  // it owns.
  EXPECT_FALSE(e->LoadMesh("meshes/missing.msh", kDATATYPE_LEVEL_MISC));
  EXPECT_EQ(1, CountLines("hero failed to load mesh 'meshes/missing.msh'")) << AllLines();
  ASSERT_NE(nullptr, e->GetMesh());
  EXPECT_EQ(e, e->GetMesh()->GetOwner());
}

TEST_F(MeshEntityTest, AnEntityMeshIsNeverReplaced) {
  CountingEntity* e = Make();
  EMesh* own = new EMesh;
  e->SetMesh(own, true);
  ASSERT_TRUE(own->IsEntityMesh());
  EXPECT_EQ(e, own->GetOwner());
  m_OwnMeshes.push_back(own);  // an entity mesh stays with its maker until the purge

  m_Lines.clear();
  // The refusal comes before the file is looked at. That is why the trace speaks of replacing the
  // mesh and none speaks of a failed load, although no such file was written.
  EXPECT_FALSE(e->LoadMesh("meshes/other.msh", kDATATYPE_LEVEL_MISC));
  EXPECT_EQ(own, e->GetMesh());
  EXPECT_EQ(1, CountLines("Can't call SetMesh to replace an entity mesh")) << AllLines();
  EXPECT_EQ(0, CountLines("failed to load mesh")) << "nothing was loaded";

  // SetMesh refuses in the same way and does not take the new mesh, so the test keeps it for
  // TearDown. The count is 2 because the trace of the refused load is still in m_Lines.
  EMesh* loose = new EMesh;
  m_OwnMeshes.push_back(loose);
  e->SetMesh(loose, false);
  EXPECT_EQ(own, e->GetMesh());
  EXPECT_EQ(2, CountLines("Can't call SetMesh to replace an entity mesh"));
}

TEST_F(MeshEntityTest, HeadJointAndLookFrame) {
  CountingEntity* e = MakeAnimated();
  // The skeleton only has J0 and J1, so this name is not found and no head joint is set.
  EXPECT_FALSE(e->SetHeadJoint("headJA_1"));
  EXPECT_EQ(nullptr, e->GetHeadJoint());
  ASSERT_TRUE(e->SetHeadJoint("J1"));
  ASSERT_NE(nullptr, e->GetHeadJoint());
  // For an ordinary entity the look frame is the inverse of the head joint's base pose rotation;
  // the conjugate of a unit quaternion is its inverse.
  const EQuat q = EQuat(e->GetHeadJoint()->GetBasePoseToLocal()).Conjugate();
  EXPECT_FLOAT_EQ(q.x, e->GetLookAtParams().x);
  EXPECT_FLOAT_EQ(q.w, e->GetLookAtParams().w);

  // Making the entity the player switches SetHeadJoint to a fixed look frame that does not come
  // from the skeleton. The joint is set again because the frame is worked out in that call.
  m_App.m_pPlayer = e;
  ASSERT_TRUE(e->SetHeadJoint("J1"));
  EXPECT_FLOAT_EQ(0.4638287f, e->GetLookAtParams().x);
  EXPECT_FLOAT_EQ(0.5137674f, e->GetLookAtParams().w);
  m_App.m_pPlayer = nullptr;
}

TEST_F(MeshEntityTest, TurningTheHeadCarriesWhatRidesOnIt) {
  CountingEntity* e = MakeAnimated();
  ASSERT_TRUE(e->SetHeadJoint("J1"));
  CountingEntity* cat = Make("cat");
  cat->GetPhysics()->SetPosition(EVec3(300, 0, 500));
  e->SetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS, true);
  e->SetLookTarget(cat, true, true);
  // A hat on the head joint and a badge on the body itself.
  CountingEntity* hat = Make("hat");
  CountingEntity* badge = Make("badge");
  hat->GetPhysics()->SetPosition(EVec3(10, 20, 0));
  badge->GetPhysics()->SetPosition(EVec3(0, 5, 0));
  // The third argument picks the joint to ride on. With null, the badge follows the body and must
  // stay put while the head turns.
  ASSERT_TRUE(hat->GetPhysics()->AttachToParent(e->GetPhysics(), nullptr, "J1"));
  ASSERT_TRUE(badge->GetPhysics()->AttachToParent(e->GetPhysics(), nullptr, nullptr));
  const EVec3 hatBefore = hat->GetPhysics()->GetAbsPosition();

  m_App.m_fSimDeltaTime = 0.1f;
  for (int i = 0; i < 5; ++i) e->UpdateHead(0.1f);
  ASSERT_NE(0.0f, e->GetCurrentHeadAngles().y) << "the head turned toward the cat";
  for (CountingEntity* rider : {hat, badge}) {
    SCOPED_TRACE(rider->GetName());
    // The attachment works out where the rider belongs now. The position the rider itself reports
    // must agree, not lag behind at the place it had before the head turned.
    const EVec3 expected = rider->GetPhysics()->GetAttachInfo()->GetFullTrans().GetTranslation();
    const EVec3 actual = rider->GetPhysics()->GetAbsPosition();
    EXPECT_NEAR(expected.x, actual.x, 1e-3f);
    EXPECT_NEAR(expected.y, actual.y, 1e-3f);
    EXPECT_NEAR(expected.z, actual.z, 1e-3f);
  }
  EXPECT_GT((hat->GetPhysics()->GetAbsPosition() - hatBefore).Length(), 1.0f) << "the hat moved with the head";
  EXPECT_EQ(EVec3(0, 5, 0), badge->GetPhysics()->GetAbsPosition()) << "the body did not move";
}

// The head stops at twice each constraint value, both ways. A script's
// negative limit is kept as a signed byte: it limits by its size, and does
// not read as a byte of 200-odd that lets the head turn all the way round.
TEST_F(MeshEntityTest, HeadAnglesStopAtTheirLimits) {
  CountingEntity* cat = Make("cat");
  cat->GetPhysics()->SetPosition(EVec3(300, 0, 500));  // wanted yaw about -149
  // The wanted yaw of about -149 lies beyond each limit here, so the head has to stop at the
  // limit, on the negative side.
  struct Case {
    int8_t yaw;
    float limit;
  } cases[] = {{30, 60.0f}, {-30, 60.0f}, {10, 20.0f}, {-45, 90.0f}};
  m_App.m_fSimDeltaTime = 0.1f;
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.yaw);
    // A new entity for each limit, so that no case starts from the angle where the last one left
    // the head.
    CountingEntity* e = MakeAnimated();
    ASSERT_TRUE(e->SetHeadJoint("J1"));
    e->SetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS, true);
    e->SetLookTarget(cat, true, true);
    // The cast turns -30 into the byte 226. Read as unsigned it would allow 452; read back as
    // signed, its size of 30 gives the limit of 60.
    e->SetHeadConstraint(1, (uint8_t)c.yaw);
    // Sixty steps of 0.1 seconds give the head time to reach its limit and show that it stays
    // there.
    for (int i = 0; i < 60; ++i) e->UpdateHead(0.1f);
    EXPECT_NEAR(-c.limit, e->GetCurrentHeadAngles().y, 1e-3f);
  }
}

// ---------------------------------------------------------------- frame

TEST_F(MeshEntityTest, FrameStepsThePhysicsWithTheClampedTime) {
  CountingEntity* e = Make();
  EPhysics* p = e->GetPhysics();
  ASSERT_NE(nullptr, p);
  // The rows build on each other, as one entity runs them all. No time makes no step, 16 ms makes
  // one of 0.016 seconds, and 250 ms is cut to a single step of 0.1 seconds. The last row makes no
  // step, so the count stays at 2 and the last length at 0.1.
  struct {
    float ms;
    unsigned steps;
    float seconds;
  } cases[] = {{0.0f, 0, 0.0f}, {16.0f, 1, 0.016f}, {250.0f, 2, 0.1f}, {0.0f, 2, 0.1f}};
  for (const auto& c : cases) {
    e->ProcessFrame(c.ms);
    EXPECT_EQ(c.steps, p->GetNumSteps()) << c.ms;
    EXPECT_FLOAT_EQ(c.seconds, p->GetLastStepSeconds()) << c.ms;
  }
}

// ---------------------------------------------------------------- animation

TEST_F(MeshEntityTest, LoadAnimRestacksARunningInstance) {
  CountingEntity* e = MakeAnimated();
  WriteJan("anims/Walk.jan");
  WriteJan("anims/run.jan");
  // Starts as true to prove that a fresh load writes false through the pointer.
  bool bRestacked = true;
  ELoadAnimArgs args;
  args.m_pbRestacked = &bRestacked;
  args.m_iStackPos = 0;
  ESkelAnim* walk = e->LoadAnim("anims/Walk.jan", 0.0f, true, args);
  ASSERT_NE(nullptr, walk);
  EXPECT_FALSE(bRestacked);
  ESkelAnim* run = e->LoadAnim("anims/run.jan", 0.0f, true, args);
  ASSERT_NE(nullptr, run);

  // The newest match of a prefix, in any case.
  EXPECT_EQ(walk, e->IsPlayingAnim("WALK"));
  EXPECT_EQ(run, e->IsPlayingAnim("r"));
  EXPECT_EQ(nullptr, e->IsPlayingAnim("jump"));
  EXPECT_TRUE(e->IsPlayingAnim(run));

  // Changed by hand so that the restack has something to undo. The same instance comes back with
  // its manual frame switched off and the new blend-out setting taken over.
  walk->SetManualFrame(true);
  args.m_bBlendOutAtEnd = true;
  EXPECT_EQ(walk, e->LoadAnim("anims/Walk.jan", 0.0f, true, args));
  EXPECT_TRUE(bRestacked);
  EXPECT_FALSE(walk->IsManualFrame());
  EXPECT_TRUE(walk->m_bBlendOutAtEnd);

  // Each row departs from the restacking call above in one respect, and that is enough to get a
  // new instance. Restacking needs a stack position and a running instance with the same file,
  // loop flag and priority.
  struct {
    const char* what;
    bool loop;
    int priority;
    int stack;
  } fresh[] = {{"no stack position", true, 0, -1}, {"other loop flag", false, 0, 0}, {"other priority", true, 2, 0}};
  for (const auto& c : fresh) {
    ELoadAnimArgs a;
    a.m_pbRestacked = &bRestacked;
    a.m_iStackPos = c.stack;
    a.m_iPriority = c.priority;
    ESkelAnim* again = e->LoadAnim("anims/Walk.jan", 0.0f, c.loop, a);
    ASSERT_NE(nullptr, again) << c.what;
    EXPECT_NE(walk, again) << c.what;
    EXPECT_FALSE(bRestacked) << c.what;
  }
}

// ---------------------------------------------------------------- tables

TEST_F(MeshEntityTest, TableFilesThatCannotBeUsed) {
  CountingEntity* e = Make();
  EXPECT_FALSE(e->SetActionTable("none.asd", false));
  EXPECT_EQ(1, CountLines("EMeshEntity:: Could not find file for SetActionTable"));
  EXPECT_FALSE(e->HasActionTable());

  ASSERT_TRUE(Table(e, Asd({{"Init", "0"}, {"B", "0"}}, "[0,1]\n4\n")));
  ASSERT_TRUE(e->SetNewAction("B", false));
  EXPECT_EQ(1, e->GetCurAction());

  // Damaged text: traced, false, and the current action starts over.
  WriteText("bad.asd", "NotAnActionFile\n");
  EXPECT_FALSE(e->SetActionTable("bad.asd", false));
  EXPECT_EQ(1, CountLines("EMeshEntity: Error loading Action Table for file 'bad.asd'")) << AllLines();
  EXPECT_EQ(-1, e->GetCurAction());

  // A file that cannot be read whole (a folder opens but reads nothing).
  ASSERT_EQ(0, mkdir(Path("folder.asd").c_str(), 0755));
  // A usable table goes in first, so that the last check shows the failed read dropping it.
  ASSERT_TRUE(Table(e, Asd({{"Init", "0"}}, "")));
  m_Lines.clear();
  EXPECT_FALSE(e->SetActionTable("folder.asd", false));
  EXPECT_EQ(1, CountLines("EMeshEntity:: Did not read in entire file")) << AllLines();
  EXPECT_FALSE(e->HasActionTable());
}

TEST_F(MeshEntityTest, ChangesOfActionThatAreRefused) {
  // The first change puts the entity in its starting state before the lock and the transition are
  // checked, so those refusals leave action 0. An unknown name is refused earlier and leaves -1.
  // Without an Init state the entity traces that, starts in state 0 and still completes the
  // change.
  struct {
    const char* what;
    std::string text;
    const char* target;
    bool result;
    int action;
    const char* trace;
  } cases[] = {
      {"no Init starts from state 0", Asd({{"A", "0"}, {"B", "0"}}, "[0,1]\n4\n"), "B", true, 1, "No Init state"},
      {"locked", Asd({{"Init", "1"}, {"B", "0"}}, "[0,1]\n4\n"), "B", false, 0, "Action 'Init' is Locked"},
      {"no transition", Asd({{"Init", "0"}, {"B", "0"}}, "[1,0]\n4\n"), "B", false, 0,
       "SetNewAction: transition <Init> to <B> is undefined"},
      {"unknown state", Asd({{"Init", "0"}}, "[0,0]\n4\n"), "Nowhere", false, -1,
       "SetNewAction: hero could not get index for 'Nowhere'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountingEntity* e = Make();
    ASSERT_TRUE(Table(e, c.text)) << AllLines();
    m_Lines.clear();
    EXPECT_EQ(c.result, e->SetNewAction(c.target, true));
    EXPECT_EQ(c.action, e->GetCurAction());
    EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
    // Entering the starting state is not counted. The first row therefore counts 1, for the step
    // from A to B, and the refused rows count 0.
    EXPECT_EQ(c.result ? 1 : 0, e->m_nChanged);
  }
}

TEST_F(MeshEntityTest, GotoInAnEndListMakesItsTargetTheAction) {
  // States: Init 0, A 1, C 2, _Begin 3, _End 4. Init's end list goes to C.
  CountingEntity* e = Make();
  // A pair with _End first names the state being left, and one with _Begin first the state being
  // entered. Leaving Init for A runs [4,0], whose go-to changes to C and runs [3,2]. The change to
  // A then stops, so [3,1] never runs. beganC adds up, so a second run would show as 2.
  ASSERT_TRUE(Table(e, Asd({{"Init", "0"}, {"A", "0"}, {"C", "0"}, {"_Begin", "0"}, {"_End", "0"}},
                           "[0,1]\n4\n"
                           "[0,2]\n4\n"
                           "[4,0]\n2 C\n"
                           "[3,1]\n3\nbeganA = 1\n[LUAEND]\n"
                           "[3,2]\n3\nbeganC = (beganC or 0) + 1\n[LUAEND]\n")))
      << AllLines();
  EXPECT_TRUE(e->SetNewAction("A", false));
  EXPECT_STREQ("C", e->GetActionName());
  EXPECT_STREQ("Init", e->GetActionName(e->GetPrevAction()));
  EXPECT_EQ(-1.0, Global("beganA")) << "the first change stopped after the end list";
  EXPECT_EQ(1.0, Global("beganC"));
  EXPECT_EQ(1, e->m_nChanged) << "only the go-to's change completed";
}

TEST_F(MeshEntityTest, ListsRunItemsUntilOneWaits) {
  CountingEntity* e = MakeAnimated();
  WriteJan("anims/loop.jan");
  WriteJan("anims/once.jan");
  // The last number of an animation item holds its flags: 0 lets the list run on, 1 makes it wait.
  // A go-to needs a transition from the current state, so [1,2] and [3,1] exist just to allow the
  // go-tos to B and A.
  ASSERT_TRUE(Table(e, Asd({{"Init", "0"}, {"A", "0"}, {"B", "0"}, {"W", "0"}},
                           "[0,1]\n1 \"anims/loop.jan\" 0.0 0\n2 B\n"
                           "[1,2]\n4\n"
                           "[2,3]\n1 \"anims/once.jan\" 0.0 1\n2 A\n"
                           "[3,1]\n4\n")))
      << AllLines();
  // A non-waiting animation and the go-to after it run in one call.
  ASSERT_TRUE(e->SetNewAction("A", true));
  EXPECT_STREQ("B", e->GetActionName());
  EXPECT_NE(nullptr, e->IsPlayingAnim("loop.jan"));

  // A waiting item holds the list until its animation has played out.
  ASSERT_TRUE(e->SetNewAction("W", true));
  ESkelAnim* once = e->IsPlayingAnim("once.jan");
  ASSERT_NE(nullptr, once);
  // While an item waits, the list position holds the animation it is waiting for.
  EXPECT_EQ(once, e->GetActionPos().m_pData);
  EXPECT_FALSE(e->RunActions(e->GetActionPos(), false));
  EXPECT_STREQ("W", e->GetActionName());
  EXPECT_FALSE(e->InterruptAction(0.5f)) << "frame 0 of 30 is not half way";
  // Frame 20 of 30 is about 0.67 of the way, past the 0.5 asked for, so the wait may be broken
  // off. The list itself only moves on with the next RunActions.
  once->SetFrame(20.0f);
  EXPECT_TRUE(e->InterruptAction(0.5f));
  e->RunActions(e->GetActionPos(), false);
  EXPECT_STREQ("A", e->GetActionName());
}

TEST_F(MeshEntityTest, CustomStepsWaitAndPauseControls) {
  CountingEntity* e = Make();
  // Custom item 2 pauses the controls with 1 and releases them with 0, and item 4 waits for 0.5
  // seconds. The release sits in the list from A to B, so it runs only once the wait is over and
  // the go-to is reached. The unknown item 9 is traced and does not undo the change.
  ASSERT_TRUE(Table(e, Asd({{"Init", "0"}, {"A", "0"}, {"B", "0"}},
                           "[0,1]\n6 2 1 0 0 0\n6 4 0 0 0.5 0\n2 B\n"
                           "[1,2]\n6 2 0 0 0 0\n6 9 0 0 0 0\n")))
      << AllLines();
  const bool bPaused = EControlHandler::ControlsPaused();
  m_App.SetSimElapsedTime(10.0);
  ASSERT_TRUE(e->SetNewAction("A", true));
  EXPECT_TRUE(EControlHandler::ControlsPaused());
  EXPECT_STREQ("A", e->GetActionName()) << "the wait started";
  // The wait began at 10.0, so at exactly 10.5 it still holds; it ends only when more than half a
  // second has passed.
  for (double t : {10.2, 10.5}) {
    m_App.SetSimElapsedTime(t);
    e->RunActions(e->GetActionPos(), false);
    EXPECT_STREQ("A", e->GetActionName()) << t;
  }
  m_App.SetSimElapsedTime(10.51);
  m_Lines.clear();
  e->RunActions(e->GetActionPos(), false);
  EXPECT_STREQ("B", e->GetActionName());
  EXPECT_FALSE(EControlHandler::ControlsPaused());
  EXPECT_EQ(1, CountLines("MeshEntity: Unknown custom action 9")) << AllLines();
  // The pause state is not part of the entity or the fixture, so the value found at the start is
  // put back for later tests.
  EControlHandler::PauseControls(bPaused, false);
}

TEST_F(MeshEntityTest, ScriptItemsRunOnTheEntityAndSurviveErrors) {
  CountingEntity* e = Make();
  // Three script items in one list. The middle one raises an error, which is traced once with the
  // entity's name, and the third still runs.
  ASSERT_TRUE(Table(e, Asd({{"Init", "0"}, {"A", "0"}},
                           "[0,1]\n3\nif self == nil then seenNil = 1 end\n[LUAEND]\n"
                           "3\nerror('boom')\n[LUAEND]\n3\nafter = 1\n[LUAEND]\n")))
      << AllLines();
  ASSERT_TRUE(e->SetNewAction("A", true));
  EXPECT_EQ(1.0, Global("seenNil"));
  EXPECT_EQ(1, CountLines("RunLuaAction Error in Entity 'hero'")) << AllLines();
  EXPECT_EQ(1.0, Global("after")) << "the list moves on after an error";
}

TEST_F(MeshEntityTest, ActionNumbersAndNames) {
  CountingEntity* e = Make();
  // Built by hand because Asd takes an initializer list, which a loop cannot fill. The states S0
  // to S7 get the numbers 0 to 7.
  std::string text = "ActionFile\n";
  for (int i = 0; i < 8; ++i) text += "S" + std::to_string(i) + "\n0\n";
  text += "[EndHeaders]\n[0,7]\n4\n[End]\n";
  ASSERT_TRUE(Table(e, text));
  EXPECT_EQ(-1, e->GetActionNumber(nullptr)) << "no name: the current action";
  // An unknown name gives 65535, which differs from the -1 that stands for no current action.
  EXPECT_EQ(65535, e->GetActionNumber("S9"));
  ASSERT_TRUE(e->SetNewAction("S7", false));
  EXPECT_TRUE(e->InActions(3, 7, 0));
  EXPECT_FALSE(e->InActions(3, 4, 0));
  m_Lines.clear();
  // The answer is false although the current action, 7, follows the bogus number.
  EXPECT_FALSE(e->InActions(151, 7, 0));
  EXPECT_EQ(1, CountLines("hero: Bogus action number 151")) << AllLines();
  EXPECT_TRUE(e->InActionType("7"));
  EXPECT_FALSE(e->InActionType("x"));
  EXPECT_EQ(nullptr, e->GetActionName(8));
  // Asking for the current action succeeds without a [7,7] transition in the table, and it does
  // not count as a change.
  EXPECT_TRUE(e->SetNewAction("S7", true)) << "the current action again";
  EXPECT_EQ(1, e->m_nChanged);
}

TEST_F(MeshEntityTest, PlayerTableNumbersAreResolvedOnce) {
  meshentityactions::g_bPlayerActionsResolved = false;
  // The resolved numbers are globals, so the ones this test checks are saved here and put back at
  // the end.
  const int iSaved[3] = {kAS_Anim_Preload, kAS_Walk, kAS_Wince};
  CountingEntity* e = Make("Ruzi");
  WriteText("ruzi.asd", Asd({{"Init", "0"}, {"_Preload", "0"}, {"Walk", "0"}}, ""));
  ASSERT_TRUE(e->SetActionTable("ruzi.asd", false));
  EXPECT_EQ(1, kAS_Anim_Preload);
  EXPECT_EQ(2, kAS_Walk);
  EXPECT_EQ(65535, kAS_Wince);
  EXPECT_EQ(1, CountLines("has no state 'Wince'")) << "a content error is reported";
  // In this file Walk is state 0. The number stays 2 because the first load marked the names as
  // resolved.
  WriteText("ruzi.asd", Asd({{"Walk", "0"}}, ""));
  ASSERT_TRUE(e->SetActionTable("ruzi.asd", false));
  EXPECT_EQ(2, kAS_Walk) << "resolved once per run";
  kAS_Anim_Preload = iSaved[0];
  kAS_Walk = iSaved[1];
  kAS_Wince = iSaved[2];
}

// ---------------------------------------------------------------- placement

TEST_F(MeshEntityTest, LedgeAnimationsGetTheirRootPlacement) {
  // The rows share the item flags 16, so what differs comes from the file name alone. Letter case
  // and underscores do not stop a ledge name from being recognised, and walk keeps its own root.
  struct {
    const char* file;
    bool moved;
    EVec3 root;
    bool turned;
  } cases[] = {
      {"anims/ledgedrop.jan", true, EVec3(0, -32.6f, -2), false},
      {"anims/Ledge_Drop_To_Hang.jan", true, EVec3(0, 150, 38), true},
      {"anims/LedgeShimmyLeft.jan", true, EVec3(0, 150, 38), false},
      {"anims/ledgehangpose.jan", true, EVec3(0, 150, 38), false},
      {"anims/walk.jan", false, EVec3(0, 0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CountingEntity* e = MakeAnimated();
    WriteJan(c.file);
    ASSERT_TRUE(Table(e, Asd({{"Init", "0"}, {"A", "0"}}, "[0,1]\n1 \"" + std::string(c.file) + "\" 0.0 16\n")));
    ASSERT_TRUE(e->SetNewAction("A", true));
    ESkelAnim* a = e->IsPlayingAnim(ESkelAnim::FilenameToAnimName(c.file));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(c.moved, (bool)a->m_bRootOverride);
    if (!c.moved) continue;
    EXPECT_NEAR(c.root.x, a->GetRootPosition().x, 1e-4f);
    EXPECT_NEAR(c.root.y, a->GetRootPosition().y, 1e-4f);
    EXPECT_NEAR(c.root.z, a->GetRootPosition().z, 1e-4f);
    if (c.turned) {
      // Half a turn about y is the quaternion (0, 1, 0, 0), as the sine of 90 degrees is 1 and the
      // cosine 0. The same turn may also come with y at -1, hence the absolute value.
      EXPECT_NEAR(1.0f, fabsf(a->GetRootRotation().y), 1e-4f) << "half a turn about y";
      EXPECT_NEAR(0.0f, a->GetRootRotation().w, 1e-4f);
    }
  }
}

TEST_F(MeshEntityTest, AnimationDeltasMoveThePhysicsOrAreRefused) {
  CountingEntity* e = Make();
  EPhysics* p = e->GetPhysics();
  e->SetAnimationMovementScale(2.0f);
  // With the scale at 2, the delta (1, 0, 3) reaches the physics as (2, 0, 6), while the spline
  // delta keeps the plain 3.
  e->ApplyAnimTranslation(EVec3(1, 0, 3), nullptr);
  EXPECT_FLOAT_EQ(2.0f, p->GetRelAnimMove().x);
  EXPECT_FLOAT_EQ(6.0f, p->GetRelAnimMove().z);
  EXPECT_FLOAT_EQ(3.0f, e->getSplineAnimationDelta().z) << "the unscaled delta";

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Not a number, finite but too large, and infinite. One bad component drops the whole delta, so
  // the values of the good delta above must still stand after each.
  const EVec3 bad[] = {EVec3(nan, 0, 0), EVec3(0, 2e7f, 0), EVec3(0, 0, -std::numeric_limits<float>::infinity())};
  for (const EVec3& v : bad) {
    m_Lines.clear();
    e->ApplyAnimTranslation(v, nullptr);
    EXPECT_FLOAT_EQ(2.0f, p->GetRelAnimMove().x);
    EXPECT_FLOAT_EQ(0.0f, p->GetRelAnimMove().y);
    EXPECT_FLOAT_EQ(6.0f, p->GetRelAnimMove().z);
    EXPECT_FLOAT_EQ(3.0f, e->getSplineAnimationDelta().z);
    EXPECT_EQ(1, CountLines("hero: ignoring animation delta")) << AllLines();
  }
}

TEST_F(MeshEntityTest, AffectorPassesAndOneShotAlternateAnimations) {
  CountingEntity* e = MakeAnimated();
  for (const char* f : {"anims/wait.jan", "anims/walk.jan", "anims/alt.jan"}) WriteJan(f);
  ASSERT_TRUE(Table(e, Asd({{"Init", "0"}, {"A", "0"}, {"B", "0"}},
                           "[0,1]\n1 \"anims/wait.jan\" 0.0 3\n2 B\n"
                           "[1,2]\n1 \"anims/walk.jan\" 0.0 0\n"
                           "[2,1]\n1 \"anims/walk.jan\" 0.0 0\n")))
      << AllLines();
  // The waiting item asks for the pass after the affectors; its animation
  // ends during them, so the go-to runs in the same frame.
  ASSERT_TRUE(e->SetNewAction("A", false));
  // A step of two seconds is long enough for the 30 frames of the waiting animation to end within
  // this one call.
  m_App.m_fSimDeltaTime = 2.0f;
  e->RunAffectors();
  EXPECT_STREQ("B", e->GetActionName()) << AllLines();

  // A replacement name serves the first animation item after the change, once.
  ASSERT_TRUE(e->SetNewActionEx("A", nullptr, true, "anims/alt.jan"));
  EXPECT_NE(nullptr, e->IsPlayingAnim("alt.jan"));
  EXPECT_EQ(nullptr, e->IsPlayingAnim("walk.jan"));
  // The list [1,2] names walk, and walk plays, which shows that the replacement name was used up.
  ASSERT_TRUE(e->SetNewAction("B", true));
  EXPECT_NE(nullptr, e->IsPlayingAnim("walk.jan"));
}

// Liveness, inventories, attachment, the knapsack rig and bones, and the
// argument rules of every native of the control, action, look and
// attachment families, through the real interpreter.
#include <cstring>

#include "Game/BubbleControlHandler.h"
#include "ScriptJointMesh.h"
#include "ScriptWorldFixture.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/Joint.h"

namespace {
::testing::AssertionResult Near(const EVec3& want, const EVec3& got) {
  // The tolerance is per axis, and a NaN in either vector makes its comparison false, so a broken
  // position ends up in the failure branch and is printed.
  if (std::fabs(want.x - got.x) < 1e-3f && std::fabs(want.y - got.y) < 1e-3f && std::fabs(want.z - got.z) < 1e-3f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "want (" << want.x << ", " << want.y << ", " << want.z << "), got ("
                                       << got.x << ", " << got.y << ", " << got.z << ")";
}
}  // namespace

class ScriptAttachTest : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    // V folds a native's three results into one string that Str can compare. The native must be
    // the last argument of the call, or Lua cuts its results to one; a missing result makes the
    // concatenation raise an error instead of passing quietly.
    ASSERT_TRUE(Run("function V(x, y, z) return x .. ' ' .. y .. ' ' .. z end"));
  }
  EVec3 Pos(EEntity* e) { return e->GetPhysics()->GetAbsPosition(); }
  // An entity's id as the script global of the name.
  void NameId(const char* szGlobal, EEntity* e) {
    // The id goes in as the interpreter's own id type, not as a number: a plain 12345 is refused
    // with "is not an entity id" in the argument table below. lua_setglobal pops the value, so the
    // stack is level again.
    lua_pushid(L, e->GetScriptId());
    lua_setglobal(L, szGlobal);
  }
};

TEST_F(ScriptAttachTest, IsDeadOfEveryKindOfArgument) {
  // This entity stays alive for the whole test, so the "1" expected for gId shows that IsDead does
  // not accept a bare id as a living script object, while the table and the name of the same
  // entity both give "0".
  EMeshEntity* pLive = Make("Live", EVec3(0, 0, 0));
  Make("Dying", EVec3(0, 0, 0));
  NameId("gId", pLive);
  // The global keeps a reference to the table, so the killed object can still be passed to IsDead
  // without looking it up in gLSO again.
  ASSERT_TRUE(Run("gDying = gLSO.Dying KillScript(gDying)"));
  const struct {
    const char* arg;
    const char* dead;
  } cases[] = {{"nil", "1"}, {"'Nobody'", "1"}, {"gId", "1"}, {"gDying", "1"}, {"gLSO.Live", "0"}, {"'Live'", "0"}};
  for (const auto& c : cases) {
    // Cleared per case, so that a line traced for one argument is not counted against the next.
    m_Lines.clear();
    EXPECT_EQ(c.dead, Str(std::string("IsDead(") + c.arg + ")")) << c.arg;
    EXPECT_EQ(0, CountLines("script object")) << c.arg << " is quiet\n" << AllLines();
  }
}

TEST_F(ScriptAttachTest, AttachingKeepsOrSnapsThePlacement) {
  EMeshEntity* pParent = Make("Parent", EVec3(100, 0, 0));
  pParent->SetMesh(MakeJointMesh(false), false);
  pParent->GetPhysics()->SetPosition(EVec3(100, 0, 0));
  EMeshEntity* pChild = Make("Child", EVec3(5, 0, 0));
  EMeshEntity* pOther = Make("Other", EVec3(0, 0, 0));
  const EVec3 vHand = pParent->GetMesh()->GetJointWorldPos("handJEndLf_2");
  // The joint sits 10 along x from its mesh, so a parent at 100 puts it at 110. This is asserted
  // first because vHand is an expected value in the table below; a wrong rig would make that row
  // meaningless.
  ASSERT_TRUE(Near(EVec3(110, 0, 0), vHand));

  // The optional last argument has opposite defaults in the two natives. AttachEntityToEntity
  // keeps the child's world position unless given 0, which snaps it from 5 to the parent's 100.
  // AttachEntityToEntityBone snaps to the bone at 110 unless given 1, which keeps it at 5.
  const struct {
    const char* call;
    EVec3 where;
  } cases[] = {
      {"AttachEntityToEntity(gLSO.Child, gLSO.Parent)", EVec3(5, 0, 0)},
      {"AttachEntityToEntity(gLSO.Child, gLSO.Parent, 0)", EVec3(100, 0, 0)},
      {"AttachEntityToEntityBone(gLSO.Child, gLSO.Parent, 'handJEndLf_2')", vHand},
      {"AttachEntityToEntityBone(gLSO.Child, gLSO.Parent, 'handJEndLf_2', 1)", EVec3(5, 0, 0)},
  };
  for (const auto& c : cases) {
    // A snapping case leaves the child at 100 or 110, so each pass starts from 5 again; otherwise
    // a "keep" row would be measured from the place where the row before it ended. The child has
    // no parent here, since each pass ends by detaching it.
    pChild->GetPhysics()->SetPosition(EVec3(5, 0, 0));
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_EQ(pParent, pChild->GetParentEntity()) << c.call;
    EXPECT_EQ("Parent", Str("GetParentEntity(gLSO.Child).Name")) << c.call;
    EXPECT_TRUE(Near(c.where, Pos(pChild))) << c.call;
    // Another entity is not its parent: nothing happens.
    ASSERT_TRUE(Run("DetachEntityFromParent(gLSO.Child, gLSO.Other) DetachChildEntity(gLSO.Other, gLSO.Child)"));
    EXPECT_EQ(pParent, pChild->GetParentEntity()) << c.call;
    // Nil as the second argument means whichever parent there is, in contrast to the named wrong
    // parent above, which left the link in place.
    ASSERT_TRUE(Run("DetachEntityFromParent(gLSO.Child, nil)"));
    EXPECT_EQ(nullptr, pChild->GetParentEntity()) << c.call;
    EXPECT_EQ("nil", Str("GetParentEntity(gLSO.Child)"));
  }
  // DetachChildEntity takes the parent first and the child second, the reverse of
  // DetachEntityFromParent.
  ASSERT_TRUE(Run("AttachEntityToEntity(gLSO.Child, gLSO.Parent) DetachChildEntity(gLSO.Parent, gLSO.Child)"));
  EXPECT_EQ(nullptr, pChild->GetParentEntity());
  (void)pOther;
}

TEST_F(ScriptAttachTest, HeldItemsTakeTheirOffsetOnTheHand) {
  EMeshEntity* pHolder = Make("Holder", EVec3(100, 0, 0));
  pHolder->SetMesh(MakeJointMesh(false), false);
  pHolder->GetPhysics()->SetPosition(EVec3(100, 0, 0));
  EMeshEntity* pItem = Make("Item", EVec3(0, 0, 0));
  // One usable offset and one that is no number: the string in HeldPosY must count as 0, which the
  // y of 0 in the position checks below confirms.
  ASSERT_TRUE(Run("gLSO.Item.HeldPosX = 10 gLSO.Item.HeldPosY = 'high'"));
  ASSERT_TRUE(Run("AttachInventoryEntityToPlayer(gLSO.Item, 'handJEndLf_2', gLSO.Holder)"));
  EXPECT_EQ(pHolder, pItem->GetParentEntity());
  // The held offset is subtracted from the joint: 110 - 10 = 100. That happens to be the holder's
  // own x, but an attachment that ignored the joint would give 90, as the nil joint does further
  // down.
  EXPECT_TRUE(Near(EVec3(100, 0, 0), Pos(pItem))) << "10 back along the hand's x, which is at 110";

  // Nil as the joint: the holder itself; without a holder argument, the player.
  ASSERT_TRUE(Run("DetachEntityFromParent(gLSO.Item) AttachInventoryEntityToPlayer(gLSO.Item, nil, gLSO.Holder)"));
  EXPECT_TRUE(Near(EVec3(90, 0, 0), Pos(pItem)));
  // The item is detached first, so a null parent afterwards means that the attach did nothing, not
  // that an older link was replaced.
  ASSERT_TRUE(Run("DetachEntityFromParent(gLSO.Item) AttachInventoryEntityToPlayer(gLSO.Item)"));
  EXPECT_EQ(nullptr, pItem->GetParentEntity()) << "no player";
  EMeshEntity* pPlayer = MakePlayer(EVec3(0, 0, 0));
  pPlayer->SetMesh(MakeJointMesh(false), false);
  ASSERT_TRUE(Run("AttachInventoryEntityToPlayer(gLSO.Item)"));
  EXPECT_EQ(pPlayer, pItem->GetParentEntity());

  // An item without a script object has no held offset: traced, left alone.
  EMeshEntity* pBare = Make("Bare", EVec3(0, 0, 0), nullptr);
  NameId("gBare", pBare);
  m_Lines.clear();
  ASSERT_TRUE(Run("AttachInventoryEntityToPlayer(gBare, nil, gLSO.Holder)"));
  EXPECT_EQ(1, CountLines("'Bare' has no script object for its held offset")) << AllLines();
  EXPECT_EQ(nullptr, pBare->GetParentEntity());
}

TEST_F(ScriptAttachTest, TheKnapsackRigAndBones) {
  ASSERT_TRUE(EAnimManager::Create(0));
  // An ASSERT returns from the test body at once. The destructor of this local still runs then, so
  // the manager does not stay behind for the next test.
  struct AnimsGone {
    ~AnimsGone() { EAnimManager::Destroy(); }
  } gone;
  EMeshEntity* pRuzi = Make("Ruzi", EVec3(0, 0, 0));
  pRuzi->SetMesh(MakeJointMesh(true), false);
  EMeshEntity* pPlain = Make("Plain", EVec3(0, 0, 0));
  pPlain->SetMesh(MakeJointMesh(false), false);

  // A model without the helmet rig is traced, not fatal.
  m_Lines.clear();
  // The second call names no model and there is no player in this test. It must pass without a
  // script error, and it must not add to the single line expected for 'Plain'.
  ASSERT_TRUE(Run("AttachKnapsackToPlayer(gLSO.Plain) AttachKnapsackToPlayer()"));
  EXPECT_EQ(1, CountLines("'Plain' has no skeleton 'hatRoot_1'")) << AllLines();
  m_Lines.clear();
  ASSERT_TRUE(Run("AttachKnapsackToPlayer(gLSO.Ruzi)"));
  EXPECT_EQ(0, CountLines("AttachKnapsackToRuzi")) << AllLines();

  // Bones by name and by id.
  EJoint* pHand = pRuzi->GetMesh()->FindJoint("handJEndLf_2");
  ASSERT_NE(nullptr, pHand);
  // Str gives text, so the numeric id is turned into text before the comparison. Both natives must
  // return the same id for the same joint.
  EXPECT_EQ(std::to_string(pHand->GetId()), Str("GetBoneID(gLSO.Ruzi, 'handJEndLf_2')"));
  EXPECT_EQ(std::to_string(pHand->GetId()), Str("GetJointID(gLSO.Ruzi, 'handJEndLf_2')"));
  m_Lines.clear();
  // gR holds a string beforehand, so nil afterwards proves that the failed lookup overwrote it.
  // Without that, a global that was never assigned would look the same.
  ASSERT_TRUE(Run("gR = 'kept' gR = GetBoneID(gLSO.Ruzi, 'tailJ_1')"));
  EXPECT_EQ("nil", Str("gR"));
  // Asserted rather than expected, because the next line reads m_Lines[0], which does not exist if
  // nothing was traced.
  ASSERT_EQ(1u, m_Lines.size());
  EXPECT_EQ("WARN: GetBoneID: Bone 'tailJ_1' not found", m_Lines[0]);

  // Moving the entity shows that the natives return world positions: the hand's offset of (10, 0,
  // 0) becomes (10, 0, 7) and the head's (0, 20, 0) becomes (0, 20, 7).
  pRuzi->GetPhysics()->SetPosition(EVec3(0, 0, 7));
  EXPECT_EQ("10 0 7", Str("V(GetBoneWorldPosition(gLSO.Ruzi, 'handJEndLf_2'))"));
  // No joint has this name, so the id in the third argument decides. Without an id, as in the call
  // after it, an unknown name gives nil.
  EXPECT_EQ("0 20 7", Str("V(GetBoneWorldPosition(gLSO.Ruzi, 'nothing', " +
                          std::to_string(pRuzi->GetMesh()->FindJoint("headJEnd_1")->GetId()) + "))"));
  ASSERT_TRUE(Run("gR = 'kept' gR = GetBoneWorldPosition(gLSO.Ruzi, 'tailJ_1')"));
  EXPECT_EQ("nil", Str("gR"));
}

TEST_F(ScriptAttachTest, ItemsPassToTheCompanionsInventory) {
  app.m_pBubbleControlHandler = new EBubbleControlHandler(&app);
  app.m_pBubbleControlHandler->InitializeInventory();
  Make("Key", EVec3(0, 0, 0));
  Make("Key2", EVec3(0, 0, 0));
  // The types differ just in upper and lower case, and the two items must still be taken as the
  // same kind when the second is passed with 1.
  ASSERT_TRUE(Run("gLSO.Key.Type = 'Key' gLSO.Key2.Type = 'KEY'"));
  // Three calls leave one entry: 'Key' opens it, 'Key2' with 1 joins it, and the unknown name adds
  // nothing.
  ASSERT_TRUE(Run("PassItemToPsack('Key') PassItemToPsack('Key2', 1) PassItemToPsack('Nobody')"));
  EBubbleControlHandler* pBubble = app.m_pBubbleControlHandler;
  ASSERT_EQ(1, pBubble->GetNumInventoryItems());
  EXPECT_EQ(1u, pBubble->GetInventoryItem(0)->GetAutoBabbleCue()) << "the second key is counted on the first";
  // Without the 1, 'Key2' gets an entry of its own although the type matches. The removal notice
  // for 'Key' does not take its entry away, so the count goes from one to two.
  ASSERT_TRUE(Run("PassItemToPsack('Key2') NotifyItemRemovedFromInventory('Key')"));
  EXPECT_EQ(2, pBubble->GetNumInventoryItems());
  delete pBubble;
  // Cleared together with the delete, so that app does not keep a pointer to freed memory.
  app.m_pBubbleControlHandler = nullptr;
}

// Every native of these families: a wrong count is traced on TT_None after
// the location and the script gets nothing; an unresolved object gives the
// conversion's trace and no results; a few take any count.
TEST_F(ScriptAttachTest, ArgumentRulesOfEveryNative) {
  Make("Box", EVec3(0, 0, 0));
  // Rows of two kinds: those with a "need" text fail on the argument count, where "1-2" is the
  // accepted range, and those with another text have a valid count but an object that cannot be
  // resolved. A native added to these families needs a row here.
  const struct {
    const char* call;
    const char* trace;  // a part of the expected line, null for none
  } cases[] = {
      {"PausePlayerControls()", "need 1-2"},
      {"APIDontRunPlayerControls(1, 2, 3)", "need 1-2"},
      {"SetScriptControlHandler()", "need 1"},
      {"SetUIControlHandler()", "need 1-2"},
      {"SetControlHandler(1, 2, 3)", "need 1-2"},
      {"GetControlHandler(1)", "need 0"},
      {"GetPlayerActionItem(1)", "need 0"},
      {"PlayerLockInputTransform(1, 2)", "need 0-1"},
      {"ZolBlink(1, 1)", "need 3"},
      {"LevelFilter('a', 'b')", "need 0-1"},
      {"DebugLookAt()", "need 1"},
      {"SetActionTable(gLSO.Box)", "need 2-3"},
      {"SetActionTable('Nobody', 'a.asd')", "Could not find script object named 'Nobody'"},
      {"ResetAction()", "need 1"},
      {"SetNewAction(gLSO.Box)", "need 2-3"},
      {"SetNewAction(nil, 'Walk')", "NULL script object passed"},
      {"GetActionState()", "need 1"},
      {"GetActionState(12345)", "is not an entity id"},
      {"ResetIdleAnimationTimer()", "need 1"},
      {"AddExtraZolIdle()", "need 1-3"},
      {"ClearExtraZolIdles(1)", "need 0"},
      {"ApplyVelocity(gLSO.Box, 1, 2)", "need 4"},
      {"ApplyRelativeVelocity(gLSO.Box)", "need 4"},
      {"SetEntityLookOffsetPos(gLSO.Box, 1)", "need 4"},
      {"GetEntityLookOffsetPos()", "need 1"},
      {"GetEntityLookOffsetPos_Local(nil)", "NULL script object passed"},
      {"EnableLooking(gLSO.Box)", "need 2"},
      {"GetLookTarget()", "need 1"},
      {"GetLookTarget('Nobody')", "Could not find script object named 'Nobody'"},
      {"LookAtEntity(gLSO.Box)", "need 2"},
      {"SetHeadJoint(gLSO.Box)", "need 2"},
      {"SetMeshLookAtParams(gLSO.Box, 1, 2)", "need 4"},
      {"DumpMeshLookAtParams()", "need 1"},
      {"SetHeadConstraint(gLSO.Box)", "need 4"},
      {"GetHeadForwardVector()", "need 1"},
      {"SetPlayerLookBox(1)", "need 2-3"},
      {"IsDead()", "need 1"},
      {"PassItemToPsack()", "need 1-2"},
      {"NotifyItemRemovedFromInventory()", "need 1"},
      {"GetParentEntity()", "need 1"},
      {"GetParentEntity(nil)", "NULL script object passed"},
      {"AttachInventoryEntityToPlayer()", "need 1-3"},
      {"AttachEntityToEntity(gLSO.Box)", "need 2-3"},
      {"AttachEntityToEntity(gLSO.Box, 'Nobody')", "Could not find script object named 'Nobody'"},
      {"AttachEntityToEntityBone(gLSO.Box, gLSO.Box)", "need 3-4"},
      {"DetachEntityFromParent()", "need 1-2"},
      {"AttachKnapsackToPlayer(1, 2)", "need 0-1"},
      {"DetachChildEntity(gLSO.Box)", "need 2"},
      {"GetBoneWorldPosition(gLSO.Box)", "need 2-3"},
      {"GetBoneID(gLSO.Box)", "need 2"},
      {"GetJointID(gLSO.Box, 'a', 'b')", "need 2"},
      // Unchecked natives take any count.
      {"ControlsArePaused(1, 2, 3)", nullptr},
      {"IsZolZLocked(1, 2, 3)", nullptr},
      {"BreakZLock(1, 2, 3)", nullptr},
      {"TEST_ZolIdleBeat(1, 2, 3)", nullptr},
  };
  // A fatal assertion inside the helper returns from the helper alone; this wrapper makes the test
  // stop as well.
  ASSERT_NO_FATAL_FAILURE(ExpectArgRules(cases));
  // GetPlayerControlCameraRelativeVector takes any count too; without a mode
  // it gives the stick at rest.
  EXPECT_EQ("0 0 0", Str("V(GetPlayerControlCameraRelativeVector(1, 2, 3, 4))"));
}

// Skeletal animations, blend animations and skeletons from scripts, with
// the argument rules of every native of these families.
#include <cstring>
#include <string>
#include <vector>

#include "../../VERirezo/tests/BlendTestUtil.h"
#include "JanWriter.h"
#include "ScriptWorldFixture.h"
#include "SkeletonWriter.h"
#include "TWUtil/EStream.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/BlendAnim.h"
#include "VERirezo/BlendAnimController.h"
#include "VERirezo/BlendShapeController.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/Joint.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

// Drives the skeletal animation, blend animation and skeleton natives from Lua and checks what
// they do to one mesh entity, hero, whose two-joint skeleton is built in memory. SetUp creates the
// animation managers, writes small animation files for the scripts to load by path, and gives hero
// its mesh. The tests run script text through Run, Num, Str or Console, then inspect the
// skeleton's animation list, the blend player, the mesh or the trace lines. Blend tests must call
// GiveBlendPlayer first, since the mesh starts without a player.
class ScriptAnimTest : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    ASSERT_TRUE(EAnimManager::Create(0));
    m_pBlends = EBlendAnimManager::createBlendAnimManager();
    m_Names.AddBlendMapping("Smile");
    // The two files differ in length, 60 and 90 frames, so a completion or a frame number shows
    // which animation a native picked.
    for (int n : {60, 90}) {
      const std::string len = std::to_string(n);
      WriteFile("anims/a" + len + ".jan", Jan("version 201\nlength " + len + "\njoint J0 0\npos 0: 0 0 0, " + len +
                                              ": 0 0 0\njoint J1 1\n"));
    }
    // Same content as a60.jan under another name, which gives the list tests a second animation of
    // equal length.
    WriteFile("anims/b60.jan", Jan("version 201\nlength 60\njoint J0 0\npos 0: 0 0 0, 60: 0 0 0\njoint J1 1\n"));
    // The shape name has to match the mapping added to m_Names above. Both .pba files hold the
    // same bytes and differ in name alone.
    const std::vector<uint8_t> pba = PbaBytes({{"Smile", std::vector<uint8_t>(30, 100)}});
    WriteFile("anims/smile.pba", std::string(pba.begin(), pba.end()));
    WriteFile("anims/grin.pba", std::string(pba.begin(), pba.end()));
    hero = Make("hero", EVec3(0, 0, 0));
    hero->SetMesh(SkeletonMesh(), false);
    // Drops whatever was traced while hero was being built, so a test counts only its own lines.
    m_Lines.clear();
  }
  void TearDown() override {
    // The base fixture is torn down while both managers still exist; they then go in the reverse
    // order of their creation.
    ScriptWorldTest::TearDown();
    EBlendAnimManager::destroyBlendAnimManager();
    EAnimManager::Destroy();
  }
  // Turns the text form into the binary file content. A parse or write error is reported with its
  // message but does not stop the test here.
  static std::string Jan(const std::string& text) {
    JanAnim anim;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(ParseJanText(text, anim, error)) << error;
    EXPECT_TRUE(WriteJan(anim, bytes, error)) << error;
    return std::string(bytes.begin(), bytes.end());
  }
  // A mesh with the skeleton "Body": J0 at the origin, J1 10 along x.
  static EMesh* SkeletonMesh() {
    EMesh* m = new EMesh;
    m->SetScale(EVec3(1, 1, 1));
    std::vector<uint8_t> bytes;
    std::string error;
    SkeletonDesc d = MakeChainSkeleton("Body", 2);
    d.joints[1].position[0] = 10.0f;
    // The same 318 goes to the writer here and to the reader below; the two must agree for the
    // bytes to be read as they were laid out.
    EXPECT_TRUE(WriteSkeleton(bytes, d, 318, error)) << error;
    ESkeleton* s = new ESkeleton;
    EMemReader reader(bytes.data(), (unsigned)bytes.size());
    EXPECT_TRUE(s->Read(reader, 318));
    m->AddSkeleton(s);
    s->Transform();
    return m;
  }
  // Hands out the live list rather than a copy, so every call sees the latest loads and restacks.
  EList<ESkelAnim*>& Anims() { return hero->GetMesh()->GetSkeleton(0)->GetSkelAnims(); }
  // The top of the list, which is the newest animation only within the highest priority. Something
  // must have been loaded before it is used.
  ESkelAnim* Tail() { return Anims().GetTail(); }
  // Creates the player on hero's mesh and connects it to m_Names, through which the shape Smile is
  // known.
  EBlendAnimController* GiveBlendPlayer() {
    EBlendAnimController* p = hero->GetMesh()->CreateBlendAnimController();
    p->setBlendShapeController(&m_Names);
    return p;
  }
  // What the console received while the code ran.
  std::string Console(const char* code) {
    // The switch is set back at the end, and a failing script is only noted with EXPECT, so the
    // function still reaches that line. The buffer is emptied as well, which keeps one call's text
    // out of the next.
    EErrorManager::InhibitDebugString(true);
    EXPECT_TRUE(Run(code)) << code;
    std::string s = *EErrorManager::sm_buf ? *EErrorManager::sm_buf : "";
    EErrorManager::sm_buf = EString("");
    EErrorManager::InhibitDebugString(false);
    return s;
  }

  EMeshEntity* hero = nullptr;
  EBlendAnimManager* m_pBlends = nullptr;
  EBlendShapeController m_Names;
};

TEST_F(ScriptAnimTest, LoadAnimStartsRestacksAndPrioritiesStayApart) {
  EXPECT_EQ(1.0f, Num("LoadAnim(gLSO.hero, 'anims/a60.jan')"));
  ASSERT_EQ(1, Anims().GetCount());
  ESkelAnim* walk = Tail();
  EXPECT_TRUE(walk->m_bLoop);
  EXPECT_EQ(0, walk->GetPriority());
  EXPECT_FLOAT_EQ(2.0f, walk->m_fBlendRate) << "blends in over half a second";

  EXPECT_EQ(1.0f, Num("LoadAnim(gLSO.hero, 'anims/b60.jan')"));
  // a60 is already in the list under b60. Loading it again must reuse the same object, so the
  // count stays 2 and the pointer kept in walk turns up at the tail.
  EXPECT_EQ(1.0f, Num("LoadAnim(gLSO.hero, 'anims/a60.jan', 0.5, 1, 1)"));
  EXPECT_EQ(2, Anims().GetCount()) << "restacked, not added";
  EXPECT_EQ(walk, Tail()) << "moved to the top of its priority";

  // The priority is cut to a whole number, not rounded: 2.9 becomes 2.
  EXPECT_EQ(1.0f, Num("LoadPriorityAnim(gLSO.hero, 'anims/a90.jan', 2.9)"));
  EXPECT_EQ(2, Tail()->GetPriority());
  // After the priority come the blend time, the loop switch and the hold switch: no looping, and
  // hold on.
  EXPECT_EQ(1.0f, Num("LoadPriorityAnim(gLSO.hero, 'anims/b60.jan', 1, 0.25, 0, 1)"));
  ESkelAnim* one = nullptr;
  // Looked up by its priority and not through Tail(), because a90 with the higher priority 2 is
  // already in the list.
  for (POSITION p = Anims().GetHeadPosition(); p;) {
    ESkelAnim* a = Anims().GetNext(p);
    if (a->GetPriority() == 1) one = a;
  }
  ASSERT_NE(nullptr, one);
  EXPECT_FALSE(one->m_bLoop);
  EXPECT_TRUE(one->m_bBlendOutAtEnd) << "hold";

  ASSERT_TRUE(Run("UnLoadPriorityAnim(gLSO.hero, 1)"));
  for (POSITION p = Anims().GetHeadPosition(); p;) {
    ESkelAnim* a = Anims().GetNext(p);
    // The comparison works both ways: the animation of priority 1 must be blending out, and those
    // of other priorities must not be. Unloading marks the entry and leaves it to fade.
    EXPECT_EQ(a->GetPriority() == 1, (bool)a->m_bBlendingOut) << a->GetName() << " " << a->GetPriority();
  }

  // Failures: no file, a missing file.
  m_Lines.clear();
  EXPECT_EQ("nil", Str("LoadAnim(gLSO.hero, nil)"));
  EXPECT_EQ(1, CountLines("LoadAnim (null): No anim passed")) << AllLines();
  EXPECT_EQ("nil", Str("LoadAnim(gLSO.hero, 'anims/none.jan')"));
  EXPECT_EQ(1, CountLines("Anim anims/none.jan failed to load")) << AllLines();
}

TEST_F(ScriptAnimTest, CompletionAndPlayingQueries) {
  ASSERT_TRUE(Run("LoadAnim(gLSO.hero, 'anims/a60.jan', 0, 0)"));
  // Frame 30 of 60 gives the 0.5 expected next. With the fourth argument set to 1 the same query
  // returns the frame itself, 30.
  Tail()->SetFrame(30.0f);
  EXPECT_FLOAT_EQ(0.5f, Num("GetAnimCompletion(gLSO.hero)"));
  EXPECT_FLOAT_EQ(30.0f, Num("GetAnimCompletion(gLSO.hero, 0, nil, 1)"));
  EXPECT_FLOAT_EQ(0.5f, Num("GetAnimCompletion(gLSO.hero, 0, 'A60.JAN')")) << "case-blind, no folder";
  // The query gives 0 when nothing matches, 1 for an animation that plays once and has not
  // finished, and 2 for one that loops or has reached its end.
  EXPECT_EQ(1.0f, Num("IsPlayingAnim(gLSO.hero, 'a60.jan')")) << "not looping, not done";

  ASSERT_TRUE(Run("LoadPriorityAnim(gLSO.hero, 'anims/a90.jan', 1)"));
  // Without a priority argument the newer a90 at priority 1 is passed over, and a60 still answers
  // with 30/60.
  EXPECT_FLOAT_EQ(0.5f, Num("GetAnimCompletion(gLSO.hero)")) << "priority 0 only";
  // A priority of -1 lifts that limit, so a90 answers, still at frame 0.
  EXPECT_FLOAT_EQ(0.0f, Num("GetAnimCompletion(gLSO.hero, -1)")) << "the newest of any";
  // The name is searched within the given priority only; a90 plays at 1, so looking in 0 finds
  // nothing.
  EXPECT_EQ("nil", Str("GetAnimCompletion(gLSO.hero, 0, 'a90.jan')"));
  EXPECT_EQ(2.0f, Num("IsPlayingAnim(gLSO.hero)")) << "the newest loops";
  EXPECT_EQ(0.0f, Num("IsPlayingAnim(gLSO.hero, 'walk.jan')"));

  // The value is a fraction of the length by default, so 1 means frame 90. With the last argument
  // set to 1 it is a frame number, so 45 below is taken as it stands.
  ASSERT_TRUE(Run("SetAnimCompletion(gLSO.hero, 'a90.jan', 1)"));
  EXPECT_FLOAT_EQ(90.0f, Tail()->GetFrame());
  ASSERT_TRUE(Run("SetAnimCompletion(gLSO.hero, 'a90.jan', 45, 1)"));
  EXPECT_FLOAT_EQ(45.0f, Tail()->GetFrame());
  // Moves a60 to frame 60, its end, which turns the 1 it answered earlier into 2.
  ASSERT_TRUE(Run("SetAnimCompletion(gLSO.hero, 'a60.jan', 1)"));
  EXPECT_EQ(2.0f, Num("IsPlayingAnim(gLSO.hero, 'a60.jan')")) << "done";

  // Without a skeleton: nil, 0 and the empty string.
  EMeshEntity* bare = Make("bare", EVec3(0, 0, 0));
  EXPECT_EQ("nil", Str("GetAnimCompletion(gLSO.bare)"));
  EXPECT_EQ("nil", Str("SetAnimCompletion(gLSO.bare, 'x', 1)"));
  EXPECT_EQ(0.0f, Num("IsPlayingAnim(gLSO.bare)"));
  EXPECT_EQ("", Str("GetCurrentAnimName(gLSO.bare)"));
  (void)bare;

  // The animation that weighed most in the last blend names the pose.
  EXPECT_EQ("a90.jan", Str("GetCurrentAnimName(gLSO.hero)")) << "all 0: the newest";
  // a60 is the oldest entry, so only its weight of 0.75 against 0 can make it win over a90.
  Anims().GetHead()->m_fEffectiveWeight = 0.75f;
  EXPECT_EQ("a60.jan", Str("GetCurrentAnimName(gLSO.hero)"));
}

TEST_F(ScriptAnimTest, PreloadTracesABadBiasAndStillLoads) {
  // Counts are compared with this starting value, so animations the manager may already hold do
  // not matter.
  const int before = EAnimManager::Get()->GetNumAnims();
  ASSERT_TRUE(Run("PreloadAnim(nil, 'anims/a60.jan', -2)"));
  EXPECT_EQ(1, CountLines("PreloadAnim (null): Bad bias -2.000000")) << AllLines();
  // The bad bias is reported, yet the file is loaded and the count goes up by one.
  EXPECT_EQ(before + 1, EAnimManager::Get()->GetNumAnims());
  ASSERT_TRUE(Run("PreloadAnimData('anims/a90.jan', 3)"));
  EXPECT_EQ(before + 2, EAnimManager::Get()->GetNumAnims());
  m_Lines.clear();
  ASSERT_TRUE(Run("PreloadAnim(1, nil)"));
  EXPECT_EQ(1, CountLines("null anim")) << AllLines();
}

TEST_F(ScriptAnimTest, DeltaTranslationIsStripped) {
  ASSERT_TRUE(Run("LoadAnim(gLSO.hero, 'anims/a60.jan') LoadAnim(gLSO.hero, 'anims/b60.jan')"));
  // The two animations get different modes on purpose: b60 at the tail carries translation in X
  // and Z, a60 at the head carries none.
  Tail()->ConvertTransMode(TRANS_XZ, false);
  Anims().GetHead()->ConvertTransMode(TRANS_None, false);
  ASSERT_TRUE(Run("DisableAllDeltaTransAnims(gLSO.hero)"));
  EXPECT_EQ((unsigned)TRANS_STRIPTRANS, (unsigned)Tail()->m_eTransMode);
  // Only an animation that carries translation is switched to stripping; one without it keeps
  // TRANS_None.
  EXPECT_EQ((unsigned)TRANS_None, (unsigned)Anims().GetHead()->m_eTransMode);
  // The script's 2 stands for TRANS_XYZ, and it replaces the stripping mode just set on the newest
  // animation.
  ASSERT_TRUE(Run("SetLastSkelAnimTranslateMode(gLSO.hero, 2)"));
  EXPECT_EQ((unsigned)TRANS_XYZ, (unsigned)Tail()->m_eTransMode);
}

TEST_F(ScriptAnimTest, BlendAnimationsStopUnloadAndFade) {
  EBlendAnimController* player = GiveBlendPlayer();
  // Kept as text because the list is emptied several times below and has to be filled again with
  // the same two animations.
  const char* kTwo = "LoadBlendAnim(gLSO.hero, 'anims/smile.pba', 1) LoadBlendAnim(gLSO.hero, 'anims/grin.pba', 0)";
  EXPECT_EQ("", Console(kTwo));
  ASSERT_EQ(2u, player->GetList().count());

  ASSERT_TRUE(Run("StopAllBlendAnims(gLSO.hero)"));
  EXPECT_EQ(2u, player->GetList().count()) << "stopped, still listed";
  for (EStaticListIter<EBlendAnim*> it(player->GetList()); !it.isDone(); it.next()) EXPECT_FALSE(it.item()->IsActive());
  // The time argument decides the outcome: left out, the animations are stopped but stay listed;
  // at 0 they are removed at once; above 0 they fade first.
  EXPECT_EQ(1.0f, Num("StopAllBlendAnims(gLSO.hero, 0)"));
  EXPECT_EQ(0u, player->GetList().count()) << "unloaded";

  ASSERT_TRUE(Run(kTwo));
  ASSERT_TRUE(Run("StopAllBlendAnims(gLSO.hero, 0.5)"));
  ASSERT_EQ(2u, player->GetList().count());
  // A quarter of a second is half of the 0.5 second fade, so both entries must remain. The next
  // update brings the total to 0.75, past the end, and houseclean can then drop them.
  player->update(0.25f);
  EXPECT_EQ(2u, player->GetList().count()) << "still fading";
  player->update(0.5f);
  player->houseclean();
  EXPECT_EQ(0u, player->GetList().count()) << "faded out";

  ASSERT_TRUE(Run(kTwo));
  // Smile is removed at once, which leaves grin as the single entry for the next call.
  EXPECT_EQ(1.0f, Num("StopBlendAnim(gLSO.hero, 'anims/smile.pba', 0.000005)"));
  EXPECT_EQ(1u, player->GetList().count()) << "within 0.00001 of 0 unloads";
  // With nil for the file and no time, the remaining animation is stopped but not unloaded, so the
  // head of the list can still be read.
  ASSERT_TRUE(Run("StopBlendAnim(gLSO.hero, nil)"));
  EXPECT_FALSE(player->GetList().head()->m_Value->IsActive());

  // A blend animation that is not in the list counts as complete, so a script waiting for 1 does
  // not hang on a missing file.
  EXPECT_EQ(1.0f, Num("GetBlendAnimCompletion(gLSO.hero, 'anims/none.pba')"));
  // The fourth argument makes the new animation take the place of what is listed: grin goes, and
  // smile starts at completion 0.
  ASSERT_TRUE(Run("LoadBlendAnim(gLSO.hero, 'anims/smile.pba', 1, 1)"));
  EXPECT_EQ(1u, player->GetList().count()) << "replace";
  EXPECT_FLOAT_EQ(0.0f, Num("GetBlendAnimCompletion(gLSO.hero, 'anims/smile.pba')"));
}

TEST_F(ScriptAnimTest, LoadBlendAnimAlwaysYieldsOneAndReportsFailures) {
  GiveBlendPlayer();
  EXPECT_EQ("", Console("gR = LoadBlendAnim(gLSO.hero, '', 1)"));
  EXPECT_EQ(1.0f, Num("gR"));
  // The return value is 1 even here, so a script cannot detect the failure from it; the console
  // line is the only sign.
  EXPECT_EQ("Error: failed to load blendanim anims/none.pba\n",
            Console("gR = LoadBlendAnim(gLSO.hero, 'anims/none.pba', 1)"));
  EXPECT_EQ(1.0f, Num("gR"));
  // A mesh without blend shapes has no player: the start fails.
  Make("plain", EVec3(0, 0, 0))->SetMesh(SkeletonMesh(), false);
  // The file exists and loads for hero elsewhere, but GiveBlendPlayer was never called for this
  // mesh. The message is the same as for a missing file.
  EXPECT_EQ("Error: failed to load blendanim anims/smile.pba\n",
            Console("gR = LoadBlendAnim(gLSO.plain, 'anims/smile.pba', 1)"));
  EXPECT_EQ(1.0f, Num("gR"));
  EXPECT_EQ(1.0f, Num("GetBlendAnimCompletion(gLSO.plain, 'anims/smile.pba')"));
  m_Lines.clear();
  // A wrong argument type ends the call before the usual 1 is returned; the earlier value of gR
  // shows that nil was really assigned.
  ASSERT_TRUE(Run("gR = 'kept' gR = LoadBlendAnim(gLSO.hero, {}, 1)"));
  EXPECT_EQ("nil", Str("gR")) << "a file that is not text";
}

TEST_F(ScriptAnimTest, SkeletonScaleRebuildsTheBoxOnlyOnAChange) {
  EMesh* mesh = hero->GetMesh();
  ESkeleton* skel = mesh->GetSkeleton(0);
  const EBox3 marker(EVec3(-5, -5, -5), EVec3(5, 5, 5));
  // A box the mesh would not compute for itself, so any rebuild shows up as a changed corner.
  mesh->SetBox(marker);
  ASSERT_TRUE(Run("SetSkeletonScale(gLSO.hero, 1, 1, 1)"));
  EXPECT_FALSE(skel->IsScaled());
  EXPECT_EQ(marker.vMax.x, mesh->GetBox().vMax.x) << "equal scale: nothing rebuilt";

  // Unequal factors show that each axis is stored on its own and not taken from the first.
  ASSERT_TRUE(Run("SetSkeletonScale(gLSO.hero, 2, 1, 2)"));
  EXPECT_TRUE(skel->IsScaled());
  EXPECT_EQ(2.0f, skel->GetScale().x);
  EXPECT_EQ(1.0f, skel->GetScale().y);
  EXPECT_EQ(2.0f, skel->GetScale().z);
  // The mesh has no fragments to measure, so the rebuilt box ends at 0 where the marker had 5.
  EXPECT_EQ(0.0f, mesh->GetBox().vMax.x) << "rebuilt from the (no) fragments";

  ASSERT_TRUE(Run("SetSkeletonScale(gLSO.hero, 0.5, 0.5, 0.5)"));
  ASSERT_TRUE(Run("gX, gY, gZ = GetSkeletonScale(gLSO.hero)"));
  EXPECT_EQ(0.5f, Num("gX"));
  EXPECT_EQ(0.5f, Num("gZ"));

  m_Lines.clear();
  // The last argument is the skeleton index. This mesh has a skeleton at 0 only, so the call is
  // refused and the scale of 0.5 stays.
  ASSERT_TRUE(Run("SetSkeletonScale(gLSO.hero, 3, 3, 3, 1)"));
  EXPECT_EQ(1, CountLines("SetSkeletonScale: Mesh '")) << AllLines();
  EXPECT_EQ(1, CountLines("has no skeleton at index '1'"));
  EXPECT_EQ(0.5f, skel->GetScale().x);
  m_Lines.clear();
  // A negative index is refused in the same way, with nil and a trace.
  EXPECT_EQ("nil", Str("GetSkeletonScale(gLSO.hero, -1)"));
  EXPECT_EQ(1, CountLines("GetSkeletonScale: Mesh '")) << AllLines();
}

TEST_F(ScriptAnimTest, NewestAnimationLengthDoneAndJoints) {
  EXPECT_EQ(1.0f, Num("IsSkelAnimDone(gLSO.hero)")) << "nothing plays";
  EXPECT_EQ(0.0f, Num("GetLastSkelAnimLenSecs(gLSO.hero)"));
  ASSERT_TRUE(Run("LoadAnim(gLSO.hero, 'anims/a90.jan', 0, 0) SetAnimSpeedScale(gLSO.hero, 2)"));
  // At normal speed the 90 frames last 3 seconds, which is 30 frames a second; the speed scale of
  // 2 halves that to 1.5.
  EXPECT_FLOAT_EQ(1.5f, Num("GetLastSkelAnimLenSecs(gLSO.hero)"));
  EXPECT_EQ(0.0f, Num("IsSkelAnimDone(gLSO.hero)"));
  Tail()->SetFrame(90.0f);
  EXPECT_EQ(1.0f, Num("IsSkelAnimDone(gLSO.hero)"));

  hero->GetPhysics()->SetPosition(EVec3(1, 2, 3));
  hero->GetMesh()->SetPosition(EVec3(1, 2, 3));
  // J1 lies 10 along x from the root and the mesh stands at (1,2,3), so x is 10 + 1 = 11 and z
  // stays 3. The lower-case name shows that joint names are matched without regard to case.
  ASSERT_TRUE(Run("gX, gY, gZ, gA = GetJointWorldPos(gLSO.hero, 'j1')"));
  EXPECT_FLOAT_EQ(11.0f, Num("gX"));
  EXPECT_FLOAT_EQ(3.0f, Num("gZ"));
  EXPECT_EQ(0.0f, Num("gA"));
  ASSERT_TRUE(Run("gX = GetJointWorldPos(gLSO.hero, 'J1', 0)"));
  EXPECT_FLOAT_EQ(11.0f, Num("gX")) << "id 0: by name";
  // Id 1 selects J1 although no joint has the given name.
  ASSERT_TRUE(Run("gX = GetJointWorldPos(gLSO.hero, 'nothing', 1)"));
  EXPECT_FLOAT_EQ(11.0f, Num("gX")) << "the id overrides the name";
  EXPECT_EQ("nil", Str("GetJointWorldPos(gLSO.hero, 'nothing')"));
  // An id that matches no joint gives nil; there is no return to the name, although J0 exists.
  EXPECT_EQ("nil", Str("GetJointWorldPos(gLSO.hero, 'J0', 77)"));

  // Roots go back to the origin, in the joint and in the shared base pose.
  EJoint* root = hero->GetMesh()->GetSkeleton(0)->GetRootJoint();
  // Both copies are moved away from the origin first, so a reset of just one of them would be
  // noticed.
  root->m_vLocalPosition = EVec3(4, 5, 6);
  root->GetModelJoint()->m_vBasePosition = EVec3(4, 5, 6);
  ASSERT_TRUE(Run("ResetMeshSkelPos(gLSO.hero)"));
  EXPECT_EQ(0.0f, root->m_vLocalPosition.y);
  EXPECT_EQ(0.0f, root->GetModelJoint()->m_vBasePosition.z);
  EXPECT_FLOAT_EQ(0.0f, root->m_mPose.GetTranslation().x) << "posed again";
}

// Every native of these families through the interpreter: a wrong count is
// traced on TT_None after the location and the script gets nil; a plain
// entity where a mesh entity is wanted gives the conversion's trace.
TEST_F(ScriptAnimTest, ArgumentRulesOfEveryNative) {
  // This entity has a script object but is not a mesh entity, so it passes the argument count and
  // fails at the conversion that follows.
  EEntity* plain = ELineParticleEntity::Create(app.m_pLevelDomain, "Rock");
  ASSERT_NE(nullptr, plain);
  ASSERT_TRUE(plain->AttachScript("test.Thing", "Rock", nullptr, false, true, false));
  // The need text is compared as part of the whole trace, so a change to a native's argument count
  // must be made here too. Rows with a null last column skip the entity check.
  const struct {
    const char* name;
    const char* need;
    const char* few;   // a call with too few or too many arguments
    const char* good;  // a right count on the plain entity (its first argument)
  } cases[] = {
      {"LoadAnim", "2-6", "LoadAnim(gLSO.hero)", "LoadAnim(gLSO.Rock, 'a')"},
      {"LoadPriorityAnim", "3-6", "LoadPriorityAnim(gLSO.hero, 'a')", "LoadPriorityAnim(gLSO.Rock, 'a', 1)"},
      {"UnLoadPriorityAnim", "2-3", "UnLoadPriorityAnim(gLSO.hero)", "UnLoadPriorityAnim(gLSO.Rock, 1)"},
      {"PreloadAnim", "2-4", "PreloadAnim(1)", nullptr},
      {"PreloadAnimData", "1-2", "PreloadAnimData()", nullptr},
      {"DisableAllDeltaTransAnims", "1", "DisableAllDeltaTransAnims()", "DisableAllDeltaTransAnims(gLSO.Rock)"},
      {"IsPlayingAnim", "1-2", "IsPlayingAnim()", "IsPlayingAnim(gLSO.Rock)"},
      {"GetAnimCompletion", "1-4", "GetAnimCompletion()", "GetAnimCompletion(gLSO.Rock)"},
      {"SetAnimCompletion", "3-4", "SetAnimCompletion(gLSO.hero, 'a')", "SetAnimCompletion(gLSO.Rock, 'a', 1)"},
      {"GetCurrentAnimName", "1", "GetCurrentAnimName()", "GetCurrentAnimName(gLSO.Rock)"},
      {"LoadBlendAnim", "3-5", "LoadBlendAnim(gLSO.hero, 'a')", "LoadBlendAnim(gLSO.Rock, 'a', 1)"},
      {"StopBlendAnim", "2-3", "StopBlendAnim(gLSO.hero)", "StopBlendAnim(gLSO.Rock, 'a')"},
      {"StopAllBlendAnims", "1-2", "StopAllBlendAnims()", "StopAllBlendAnims(gLSO.Rock)"},
      {"GetBlendAnimCompletion", "2", "GetBlendAnimCompletion(gLSO.hero)", "GetBlendAnimCompletion(gLSO.Rock, 'a')"},
      {"ResetMeshSkelPos", "1", "ResetMeshSkelPos()", "ResetMeshSkelPos(gLSO.Rock)"},
      {"SetSkeletonScale", "4-5", "SetSkeletonScale(gLSO.hero, 1, 1)", "SetSkeletonScale(gLSO.Rock, 1, 1, 1)"},
      {"GetSkeletonScale", "1-2", "GetSkeletonScale()", "GetSkeletonScale(gLSO.Rock)"},
      {"IsSkelAnimDone", "1", "IsSkelAnimDone()", "IsSkelAnimDone(gLSO.Rock)"},
      {"SetLastSkelAnimTranslateMode", "2", "SetLastSkelAnimTranslateMode(gLSO.hero)",
       "SetLastSkelAnimTranslateMode(gLSO.Rock, 1)"},
      {"GetLastSkelAnimLenSecs", "1", "GetLastSkelAnimLenSecs()", "GetLastSkelAnimLenSecs(gLSO.Rock)"},
      {"GetJointWorldPos", "2-3", "GetJointWorldPos(gLSO.hero)", "GetJointWorldPos(gLSO.Rock, 'J0')"},
      {"GetBoundingBox", "1", "GetBoundingBox()", "GetBoundingBox(gLSO.Rock)"},
      {"SetMeshProperty", "3-4", "SetMeshProperty(gLSO.hero, 1)", "SetMeshProperty(gLSO.Rock, 1, 1)"},
      {"SetMeshMaterialProperty", "3-4", "SetMeshMaterialProperty(gLSO.hero, 1, 1, 1, 1)",
       "SetMeshMaterialProperty(gLSO.Rock, 1, 1)"},
      {"SetAnimSpeedScale", "2", "SetAnimSpeedScale(gLSO.hero)", "SetAnimSpeedScale(gLSO.Rock, 1)"},
      {"SetEntityAnimSpeedScale", "2", "SetEntityAnimSpeedScale(gLSO.hero)", "SetEntityAnimSpeedScale(gLSO.Rock, 1)"},
      {"GetEntityAnimSpeedScale", "1", "GetEntityAnimSpeedScale()", "GetEntityAnimSpeedScale(gLSO.Rock)"},
      {"PointIsContainedBy", "4", "PointIsContainedBy(1, 2, 3)", "PointIsContainedBy(1, 2, 3, gLSO.Rock)"},
      {"StartMeshAnim", "2-3", "StartMeshAnim('m')", nullptr},
      {"StopMeshAnim", "1-2", "StopMeshAnim()", nullptr},
      {"IsMeshAnimDone", "1", "IsMeshAnimDone()", nullptr},
      {"StartEntityMeshAnim", "2-3", "StartEntityMeshAnim(gLSO.hero)", "StartEntityMeshAnim(gLSO.Rock, 0)"},
      {"StopEntityMeshAnim", "1-2", "StopEntityMeshAnim()", "StopEntityMeshAnim(gLSO.Rock)"},
      {"IsEntityMeshAnimDone", "1-2", "IsEntityMeshAnimDone()", "IsEntityMeshAnimDone(gLSO.Rock)"},
      {"MakeDialogFile", "2", "MakeDialogFile('a')", nullptr},
      {"MakeEventFile", "2", "MakeEventFile('a', 'b', 'c')", nullptr},
  };
  for (const auto& c : cases) {
    m_Lines.clear();
    ASSERT_TRUE(Run((std::string("gR = 'kept'; gR = ") + c.few).c_str())) << c.few;
    EXPECT_EQ("nil", Str("gR")) << c.few;
    // Exactly one line is allowed, so a native that went on after the bad count and traced
    // something else would fail here.
    ASSERT_EQ(1u, m_Lines.size()) << c.few << "\n" << AllLines();
    const std::string need = std::string("(need ") + c.need + ")";
    EXPECT_EQ(std::string("[dostring](1) ") + c.name + " (null): invalid # of arguments " + need, m_Lines[0]);
    if (!c.good) continue;
    m_Lines.clear();
    ASSERT_TRUE(Run((std::string("gR = 'kept'; gR = ") + c.good).c_str())) << c.good;
    EXPECT_EQ("nil", Str("gR")) << c.good;
    // Only the common beginning of the message is matched, because the wanted type is named after
    // it.
    EXPECT_EQ(1, CountLines("Entity 'Rock' is not a ")) << c.good << "\n" << AllLines();
  }
  // An entity id names the entity as its table does.
  m_Lines.clear();
  // Passes the script id in place of the table; the same message about Rock proves that the id was
  // resolved to the entity before the type was checked.
  lua_pushid(L, plain->GetScriptId());
  lua_setglobal(L, "gRockId");
  ASSERT_TRUE(Run("gR = IsSkelAnimDone(gRockId)"));
  EXPECT_EQ(1, CountLines("Entity 'Rock' is not a ")) << AllLines();
  // PurgeBlends takes anything and gives nothing.
  m_Lines.clear();
  EXPECT_EQ("nil", Str("PurgeBlends(1, {}, 'x', nil, gLSO.Rock)"));
  EXPECT_EQ("nil", Str("PurgeBlends()"));
  EXPECT_TRUE(m_Lines.empty()) << AllLines();
}

// Skeletons, joints and skeletal animation instances: the skeleton and
// joint records, the animation table, playback, the blend into the joints,
// root motion and the pose matrices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "AnimTestUtil.h"
#include "Event/EEventAnim.h"
#include "Event/EEventAnimManager.h"
#include "Game/PCGameApp.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "SkeletonWriter.h"
#include "TWUtil/EStream.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace {

// Serialises the description in the layout of the given record version. A writer error is a
// non-fatal expectation, so the caller still gets whatever bytes were produced and the failure
// shows the writer's message.
std::vector<uint8_t> SkeletonBytes(const SkeletonDesc& d, int version) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(WriteSkeleton(out, d, version, error)) << error;
  return out;
}

// Root "Root" with children "Arm" and "Eye"; Eye is a billboard joint.
SkeletonDesc ThreeJoints() {
  SkeletonDesc d;
  d.name = "Body";
  d.joints.resize(3);
  d.joints[0].name = "Root";
  d.joints[1].name = "Arm";
  d.joints[1].parent = 0;
  d.joints[1].position[0] = 10.0f;
  d.joints[1].euler[1] = 90.0f;
  d.joints[2].name = "Eye";
  d.joints[2].parent = 0;
  // The three angles of -1 are the record's marker for a billboard joint, not a rotation of -1
  // degree. They have to be exact, as the test that nudges one to -0.999 shows.
  d.joints[2].euler[0] = d.joints[2].euler[1] = d.joints[2].euler[2] = -1.0f;
  return d;
}

// Root "J0" at the origin and its child "J1" at (10, 0, 0).
SkeletonDesc TwoJoints() {
  SkeletonDesc d = MakeChainSkeleton("Body", 2);
  d.joints[1].position[0] = 10.0f;
  return d;
}

// Compares component by component with an absolute tolerance. A NaN component fails, since its
// comparison is false.
bool SkeletonNear(const EVec3& a, const EVec3& b, float eps = 1e-4f) {
  return fabsf(a.x - b.x) <= eps && fabsf(a.y - b.y) <= eps && fabsf(a.z - b.z) <= eps;
}

// Formats a vector for failure messages. Three floats printed with %g fit well within the 96
// characters.
std::string Str(const EVec3& v) {
  char s[96];
  snprintf(s, sizeof(s), "(%g, %g, %g)", v.x, v.y, v.z);
  return s;
}

// An owner that records the root motion handed to it.
class MotionOwner : public EMeshEntity {
public:
  explicit MotionOwner(const char* szName) : EMeshEntity(nullptr, szName) {}
  // Sums the motion without moving anything, so a test reads the total handed over since m_vTotal
  // was last cleared, and the position of the owner is not changed from here.
  void ApplyAnimTranslation(const EVec3& v, ESkelAnim* pAnim) override {
    m_vTotal += v;
    m_pLastAnim = pAnim;
    ++m_nCalls;
  }
  EVec3 m_vTotal;
  ESkelAnim* m_pLastAnim = nullptr;
  int m_nCalls = 0;
};

}  // namespace

// ---------------------------------------------------------------- records

class SkeletonRecord : public AnimTest {
protected:
  // Reads a record; the skeleton is deleted by the fixture.
  ESkeleton* Read(const std::vector<uint8_t>& bytes, int version, bool bExpect = true) {
    ESkeleton* p = new ESkeleton;
    // Ownership passes to the fixture before the read, so a skeleton whose read fails is released
    // in the same way as a good one.
    m_Owned.emplace_back(p);
    // The reader works on the caller's bytes, which need to live only until Read returns; tests
    // therefore pass temporaries.
    EMemReader reader(bytes.data(), (unsigned)bytes.size());
    EXPECT_EQ(bExpect, p->Read(reader, (unsigned)version)) << AllLines();
    return p;
  }
  std::vector<std::unique_ptr<ESkeleton>> m_Owned;
};

TEST_F(SkeletonRecord, ThreeJointsReadAtBothVersions) {
  for (int version : {318, 294}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> bytes = SkeletonBytes(ThreeJoints(), version);
    ESkeleton* s = Read(bytes, version);
    ASSERT_EQ(3, s->GetNumJoints());
    EXPECT_STREQ("Body", s->GetName());
    EJoint* j = s->GetJoints();
    EXPECT_EQ(j, s->GetRootJoint());
    EXPECT_EQ(0x06, j[0].m_byFlags);
    // 255 stands for "none" in both links: the root has no parent and the last child no sibling.
    // Arm points to Eye by index 2, so the children of a joint form a list through m_bySibling.
    EXPECT_EQ(255, j[0].m_byParent);
    EXPECT_EQ(0, j[1].m_byParent);
    EXPECT_EQ(2, j[1].m_bySibling);
    EXPECT_EQ(0, j[1].m_byFlags);
    EXPECT_EQ(0, j[2].m_byParent);
    EXPECT_EQ(255, j[2].m_bySibling);
    EXPECT_EQ(0x08, j[2].m_byFlags);
    // The marker angles are not turned into a quaternion: a billboard joint has the identity as
    // its base rotation.
    const EQuat q = j[2].GetModelJoint()->m_qBaseRotation;
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1);
    EXPECT_STREQ("Arm", j[1].GetName());
    EXPECT_TRUE(SkeletonNear(j[1].m_vLocalPosition, EVec3(10, 0, 0)));
    // 90 degrees about y gives a y component of sin(45 degrees) = 0.7071. The absolute value is
    // compared because a quaternion and its negative are the same rotation.
    EXPECT_NEAR(0.70710678f, fabsf(j[1].m_qLocalRotation.y), 1e-5f);
    // The low part of an id is the joint index. The skeleton's own lookup accepts 0x1002 as joint
    // 2 without objecting to the higher digit, while index 3 lies past the three joints and gives
    // null.
    EXPECT_EQ(&j[2], s->GetJointFromID(0x1002));
    EXPECT_EQ(nullptr, s->GetJointFromID(0x0003));
    // Joint names are matched without regard to case.
    EXPECT_EQ(&j[1], j[0].FindJoint("aRM"));
    // The base pose: skinning matrices start as the identity.
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 16; ++k) EXPECT_NEAR(cg_mIdentity.m[k], j[i].m_mSkinning.m[k], 1e-5f) << i << " " << k;
  }
}

// One angle of -0.999 beside two of -1 is enough to make the record an ordinary rotation, so the
// marker must be compared exactly and not with a tolerance.
TEST_F(SkeletonRecord, OnlyExactlyMinusOnesMakeABillboard) {
  SkeletonDesc d = ThreeJoints();
  d.joints[2].euler[2] = -0.999f;
  ESkeleton* s = Read(SkeletonBytes(d, 318), 318);
  EJoint& eye = s->GetJoints()[2];
  EXPECT_EQ(0, eye.m_byFlags & EJoint::kFLAG_Billboard);
  EXPECT_GT(fabsf(eye.m_qLocalRotation.w - 1.0f), 1e-6f) << "an ordinary rotation";
}

// Joint indices are kept in bytes and 255 means "none", so 255 joints use the indices 0 to 254 and
// fill the range. A 256th joint would need the reserved value as its index, and the read is
// refused before a joint array exists.
TEST_F(SkeletonRecord, TheLargestSkeletonReadsAndLargerOnesAreRefused) {
  ESkeleton* big = Read(SkeletonBytes(MakeChainSkeleton("Chain", 255), 318), 318);
  ASSERT_EQ(255, big->GetNumJoints());
  EXPECT_EQ(253, big->GetJoints()[254].m_byParent);
  EXPECT_EQ(&big->GetJoints()[254], big->GetRootJoint()->FindJoint("j254"));

  ESkeleton* tooBig = Read(SkeletonBytes(MakeChainSkeleton("Chain", 256), 318), 318, false);
  EXPECT_EQ(0, tooBig->GetNumJoints());
  EXPECT_EQ(nullptr, tooBig->GetRootJoint());
  EXPECT_EQ(1, CountLines("m_pModelSkeleton->m_nJoints <= MAX_JOINTS"));
}

// Damaged records fail the read cleanly with a trace instead of stopping the
// program or writing past the joint array.
TEST_F(SkeletonRecord, DamagedRecordsAreRefused) {
  struct Case {
    const char* what;
    // A count below the real one tests that the reader stops at the end of the array it allocated:
    // with 2 joints announced, the third record has no slot left.
    int64_t count;     // joint count written, -1 the real one
    int badChild;      // joint whose id is written wrong, -1 none
    const char* trace;
  };
  const Case cases[] = {
      {"more nested records than joints", 2, -1, "pCurChild < pJointsEnd"},
      {"a joint count of zero", 0, -1, "pCurChild < pJointsEnd"},
      {"a child id that does not match", -1, 2, "pCurChild->m_byIndex == (BYTE)idChild"},
      {"a count of 1000", 1000, -1, "m_pModelSkeleton->m_nJoints <= MAX_JOINTS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Lines.clear();
    SkeletonDesc d = ThreeJoints();
    d.jointCountOverride = c.count;
    // Joint 2 is written with id 7, which does not match the position at which the reader meets
    // it.
    if (c.badChild >= 0) d.joints[c.badChild].idOverride = 7;
    ESkeleton* s = Read(SkeletonBytes(d, 318), 318, false);
    EXPECT_EQ(0, s->GetNumJoints());
    // A refused record leaves the skeleton empty instead of half filled, so callers can test the
    // root joint or the count.
    EXPECT_EQ(nullptr, s->GetJoints());
    EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
  }
  // Every cut of a good record fails too.
  const std::vector<uint8_t> bytes = SkeletonBytes(ThreeJoints(), 318);
  // Runs from an empty buffer up to one byte short of the whole record; the full length is left
  // out because it reads successfully.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + (long)n);
    ESkeleton* s = Read(cut, 318, false);
    EXPECT_EQ(nullptr, s->GetRootJoint()) << n;
  }
}

TEST_F(SkeletonRecord, ACopySharesTheModelSkeletonAndPlaysNothing) {
  ESkeleton* s = Read(SkeletonBytes(ThreeJoints(), 318), 318);
  // The live pose of the source is moved away from its base pose, so that the position of (10, 0,
  // 0) found in the copy further down can only come from the shared model.
  s->GetJoints()[1].m_vLocalPosition = EVec3(1, 2, 3);
  ESkeleton* copy = new ESkeleton(*s);
  EXPECT_EQ(s->GetModelSkeleton(), copy->GetModelSkeleton());
  EXPECT_TRUE(copy->HasSharedModel());
  EXPECT_TRUE(copy->GetAnimsChanged());
  EXPECT_EQ(0, copy->GetSkelAnims().GetCount());
  EXPECT_EQ(copy->GetJoints(), copy->GetRootJoint());
  // The joints belong to the copy and point back to it; only the model data behind them is shared.
  EXPECT_EQ(copy, copy->GetJoints()[2].GetSkeleton());
  EXPECT_EQ(0x08, copy->GetJoints()[2].m_byFlags);
  EXPECT_TRUE(SkeletonNear(copy->GetJoints()[1].m_vLocalPosition, EVec3(10, 0, 0))) << "copies start at the base pose";
  delete copy;
  EXPECT_STREQ("Arm", s->GetJoints()[1].GetName()) << "the model skeleton outlives the copy";
}

// Checks where the two scales go. A skeleton's own scale is left out of the joint poses and enters
// the skinning matrices; a constrained skeleton takes the scale of the joint it hangs on instead
// of its own.
TEST_F(SkeletonRecord, ConstraintsFollowAJointAndSkeletonScaleReachesOnlySkinning) {
  ESkeleton* a = Read(SkeletonBytes(TwoJoints(), 318), 318);
  ESkeleton* b = Read(SkeletonBytes(TwoJoints(), 318), 318);
  EXPECT_FALSE(b->Constrain(nullptr));
  EXPECT_TRUE(b->Constrain(&a->GetJoints()[1]));
  // A skeleton keeps its first constraint: a second call returns false and changes nothing, just
  // as a null joint is refused.
  EXPECT_FALSE(b->Constrain(&a->GetJoints()[0])) << "the first constraint stays";
  EXPECT_EQ(&a->GetJoints()[1], b->m_pConstraint);

  a->m_vScale = EVec3(2, 2, 2);
  EXPECT_TRUE(a->Transform());
  const EJoint& arm = a->GetJoints()[1];
  EXPECT_TRUE(SkeletonNear(arm.m_mPose.GetTranslation(), EVec3(10, 0, 0))) << "the pose is unscaled";
  EXPECT_NEAR(2.0f, arm.m_mSkinning.m[0], 1e-5f);
  // In the base pose the pose matrix and the base-pose-to-local matrix cancel out, which leaves
  // the pure scale and no translation.
  EXPECT_TRUE(SkeletonNear(arm.m_mSkinning.GetTranslation(), EVec3(0, 0, 0)));
  // "No scale" concerns the axes alone: the position is still scaled, 10 * 2 = 20, while m[5]
  // stays 1. The variant with scale has 2 there.
  EXPECT_TRUE(SkeletonNear(arm.GetTransNoScale().GetTranslation(), EVec3(20, 0, 0)));
  EXPECT_NEAR(2.0f, arm.GetTransWithScale().m[5], 1e-5f);
  EXPECT_NEAR(1.0f, arm.GetTransNoScale().m[5], 1e-5f);

  // Under the constraint: the joint's scaled matrix, the own scale ignored.
  b->m_vScale = EVec3(3, 3, 3);
  EXPECT_TRUE(b->Transform());
  EXPECT_TRUE(SkeletonNear(b->GetJoints()[0].m_mPose.GetTranslation(), EVec3(20, 0, 0)))
      << Str(b->GetJoints()[0].m_mPose.GetTranslation());
  // The root of b sits on the constraining joint at 20, and the offset of 10 to its child is
  // doubled by that joint's scale: 20 + 10 * 2 = 40. With the own scale of 3 it would be 50.
  EXPECT_TRUE(SkeletonNear(b->GetJoints()[1].m_mPose.GetTranslation(), EVec3(40, 0, 0)))
      << Str(b->GetJoints()[1].m_mPose.GetTranslation());
  EXPECT_NEAR(2.0f, b->GetJoints()[1].m_mSkinning.m[0], 1e-5f);

  // A skeleton that was never read has no joints to pose, and Transform reports this by returning
  // false.
  ESkeleton empty;
  EXPECT_FALSE(empty.Transform());
}

// ---------------------------------------------------------------- playback

namespace {
const char* const kHold =  // 30 frames, the root still at the origin
    "version 201\nlength 30\njoint J0 0\npos 0: 0 0 0, 30: 0 0 0\njoint J1 1\n";
}  // namespace

// Gives each test a mesh with the two-joint skeleton and the affector that plays and blends its
// animations. Tests start animations with Play, then either step one instance through ProcessFrame
// or run the whole path through RunAffectors. The owner, script object and interpreter exist only
// in tests that ask for them.
class SkelAnimPlay : public AnimTest {
protected:
  void SetUp() override {
    AnimTest::SetUp();
    // The manager must exist before the first animation is loaded, because it holds the shared
    // data by name.
    ASSERT_TRUE(EAnimManager::Create(0));
    m_pMesh = new EMesh;
    m_pMesh->SetScale(EVec3(1, 1, 1));
    ESkeleton* s = new ESkeleton;
    const std::vector<uint8_t> bytes = SkeletonBytes(TwoJoints(), 318);
    EMemReader reader(bytes.data(), (unsigned)bytes.size());
    ASSERT_TRUE(s->Read(reader, 318));
    m_pMesh->AddSkeleton(s);
    m_pMesh->AddAffector(new EJointAnimAffector);
  }
  // Takes things down from user to used. The mesh goes first, while its owner and the shared
  // animation data still exist; the script messages are freed before the interpreter shuts down;
  // the animation manager goes after the instances that drew on it.
  void TearDown() override {
    delete m_pMesh;
    if (m_pOwner) {
      // The owner lets go of the script object before it is deleted; the object itself is released
      // separately below.
      m_pOwner->SetScriptObject(nullptr);
      delete m_pOwner;
    }
    if (m_pScript) {
      m_pScript->FreeMessages();
      delete m_pScript;
    }
    if (m_pVM && m_pVM->IsInitialised()) m_pVM->Shutdown();
    m_pVM.reset();
    EAnimManager::Destroy();
    AnimTest::TearDown();
  }
  ESkeleton* Skel() { return m_pMesh->GetSkeleton(0); }
  EJoint* Joint(int i) { return &Skel()->GetJoints()[i]; }
  // Writes the animation file and starts it.
  ESkelAnim* Play(const char* szName, const char* szText, bool bLoop = true, int iPriority = 0,
                  float fBlend = 0.0f) {
    WriteBytes(szName, Jan(szText));
    ELoadAnimArgs args;
    args.m_iPriority = iPriority;
    return m_pMesh->ReadSkelAnim(szName, fBlend, bLoop, args);
  }
  // Names the playing animations from the head of the list to the tail, which is from the bottom
  // of the blend to its top.
  std::string Order() {
    std::string s;
    for (POSITION pos = Skel()->GetSkelAnims().GetHeadPosition(); pos;) {
      ESkelAnim* p = Skel()->GetSkelAnims().GetNext(pos);
      s += std::string(s.empty() ? "" : " ") + p->GetName();
    }
    return s;
  }
  // The fixture keeps the owner and deletes it in TearDown. The pointer is overwritten without a
  // check, so this is called at most once in a test, and MakeScript already calls it.
  MotionOwner* MakeOwner() {
    m_pOwner = new MotionOwner("Hero");
    m_pMesh->SetOwner(m_pOwner);
    return m_pOwner;
  }
  // Queued messages need a running interpreter.
  EScriptObject* MakeScript() {
    m_pVM.reset(new EScriptVM);
    m_pVM->Initialise();
    MakeOwner();
    m_pScript = new EScriptObject;
    m_pOwner->SetScriptObject(m_pScript);
    return m_pScript;
  }

  EMesh* m_pMesh = nullptr;
  MotionOwner* m_pOwner = nullptr;
  EScriptObject* m_pScript = nullptr;
  std::unique_ptr<EScriptVM> m_pVM;
};

// The list runs from low to high priority, and an equal priority goes behind those already there:
// a and c keep their order around the later arrivals. The table holds eight entries. A newcomer to
// a full table pushes out entries that have priority 0 and are not locked; if there are none, it
// is refused.
TEST_F(SkelAnimPlay, TheTableKeepsPriorityOrderAndEjectsOnlyUnlockedPriorityZero) {
  Play("a.jan", kHold, true, 1);
  Play("b.jan", kHold, true, 0);
  Play("c.jan", kHold, true, 1);
  Play("d.jan", kHold, true, 2);
  EXPECT_EQ("b.jan a.jan c.jan d.jan", Order());
  Skel()->RemoveAllSkelAnims(true);

  // Eight of priority 0, two locked: the ninth ejects the six others.
  MakeOwner();
  for (int i = 0; i < 8; ++i) {
    ESkelAnim* p = Play(("p" + std::to_string(i) + ".jan").c_str(), kHold);
    ASSERT_NE(nullptr, p);
    if (i == 2 || i == 5) p->Lock();
  }
  // Clears the lines so that the counts below cover the overflowing call alone.
  m_Lines.clear();
  ASSERT_NE(nullptr, Play("ninth.jan", kHold));
  EXPECT_EQ(1, CountLines("Hero: Anim table overflow: 'ninth.jan'")) << AllLines();
  EXPECT_EQ(6, CountLines("Ejecting '"));
  EXPECT_EQ(1, CountLines("Ejecting 'p0.jan'"));
  EXPECT_EQ("p2.jan p5.jan ninth.jan", Order());

  // Eight locked: refused after the overflow trace.
  for (int i = 0; i < 5; ++i) Play(("q" + std::to_string(i) + ".jan").c_str(), kHold);
  for (POSITION pos = Skel()->GetSkelAnims().GetHeadPosition(); pos;) Skel()->GetSkelAnims().GetNext(pos)->Lock();
  m_Lines.clear();
  EXPECT_EQ(nullptr, Play("full.jan", kHold));
  EXPECT_EQ(1, CountLines("Anim table overflow: 'full.jan'"));
  EXPECT_EQ(0, CountLines("Ejecting"));
  EXPECT_EQ(8, Skel()->GetSkelAnims().GetCount());
  char szKey[256];
  // The data is registered under its normalised name, so the lookup has to normalise too. The
  // refused animation was loaded before the table turned it down, and its reference has to be
  // given back.
  ESkelAnimShared* full = EAnimManager::Get()->Find(EAnimManager::NormalizeName("full.jan", szKey, sizeof(szKey)));
  ASSERT_NE(nullptr, full);
  EXPECT_EQ(0, full->GetSkelRefCount()) << "the refused data is released";
  Skel()->RemoveAllSkelAnims(true);

  // Priorities 3 and -1 are never ejected.
  for (int i = 0; i < 4; ++i) Play(("r" + std::to_string(i) + ".jan").c_str(), kHold, true, 3);
  // Four of priority 3 and four of priority -1 fill the table. None is locked, so the refusal
  // comes from the priority test alone: being lower than 0 does not make an entry ejectable.
  for (int i = 0; i < 4; ++i) Play(("s" + std::to_string(i) + ".jan").c_str(), kHold, true, -1);
  EXPECT_EQ(nullptr, Play("t.jan", kHold));
  EXPECT_EQ(8, Skel()->GetSkelAnims().GetCount());
}

// A one-shot animation reports its end once. Without blending out this happens on reaching the
// last frame; with it the message waits until the blend factor has fallen to 0 and the instance
// has become inactive.
TEST_F(SkelAnimPlay, EndOfAnimationCompletesOnceOrAfterBlendingOut) {
  EScriptObject* script = MakeScript();
  for (bool bBlendOut : {false, true}) {
    SCOPED_TRACE(bBlendOut);
    ESkelAnim* a = Play("Anims/Swing.JAN", kHold, false);
    ASSERT_NE(nullptr, a);
    a->m_bBlendOutAtEnd = bBlendOut;
    a->SetBlendFactor(1.0f);
    // Playback runs at 30 frames per second, so 1/15 second advances two frames: 29 + 2 = 31,
    // which is held at the length of 30.
    a->SetFrame(29.0f);
    EXPECT_TRUE(a->ProcessFrame(1.0f / 15.0f));
    EXPECT_FLOAT_EQ(30.0f, a->GetFrame());
    if (!bBlendOut) {
      ASSERT_EQ(1, script->GetMessageQueue().GetCount());
      EScriptMessage* m = script->GetMessageQueue().GetHead();
      EXPECT_STREQ("AnimCompleted", m->GetName());
      EXPECT_STREQ("s", m->GetLetters());
      // The script receives the normalised name, in lower case, and not the spelling used to start
      // the animation.
      EXPECT_STREQ("anims/swing.jan", m->m_aArgs[0].s);
      EXPECT_EQ(nullptr, m->GetSender());
      // Once finished, further steps change nothing, and the false result tells the caller that no
      // new pose is needed. The message is not queued again.
      for (int i = 0; i < 3; ++i) EXPECT_FALSE(a->ProcessFrame(1.0f / 15.0f)) << i;
      EXPECT_FLOAT_EQ(30.0f, a->GetFrame());
      EXPECT_EQ(1, script->GetMessageQueue().GetCount());
    } else {
      EXPECT_EQ(0, script->GetMessageQueue().GetCount());
      int nFrames = 0;
      // The limit of 100 steps ends the loop if the factor should never reach 0. The queue is
      // checked before each step, so the message may arrive no earlier than the step that makes
      // the instance inactive.
      while (a->m_bActive && nFrames < 100) {
        EXPECT_EQ(0, script->GetMessageQueue().GetCount()) << "while blending out";
        EXPECT_TRUE(a->ProcessFrame(0.001f));
        ++nFrames;
      }
      EXPECT_FLOAT_EQ(0.0f, a->GetBlendFactor());
      EXPECT_EQ(1, script->GetMessageQueue().GetCount());
    }
    // Both passes share one script object; the queue is emptied so that the second starts counting
    // at 0.
    script->FreeMessages();
    Skel()->RemoveAllSkelAnims(true);
  }
}

TEST_F(SkelAnimPlay, LoopingWrapsAndDiscardedDataNeverCompletes) {
  ESkelAnim* loop = Play("loop.jan", kHold, true);
  loop->SetBlendFactor(1.0f);
  loop->SetFrame(29.5f);
  // One frame on from 29.5 is 30.5, which wraps to 0.5.
  EXPECT_FALSE(loop->ProcessFrame(1.0f / 30.0f)) << "a wrap alone is no change";
  EXPECT_NEAR(0.5f, loop->GetFrame(), 1e-4f);
  Skel()->RemoveAllSkelAnims(true);

  MakeScript();
  ESkelAnim* a = Play("gone.jan", kHold, false, 0, 0.5f);
  // Without its data a one-shot animation must not reach either end state. Its frame is held just
  // short of the length, 30 - 0.01 = 29.99, and its blend factor just short of 1, although the 20
  // steps cover 1.33 seconds and the blend-in takes 0.5. No completion message follows.
  a->GetShared()->DiscardData();
  a->SetFrame(29.0f);
  for (int i = 0; i < 20; ++i) a->ProcessFrame(1.0f / 15.0f);
  EXPECT_NEAR(29.99f, a->GetFrame(), 1e-4f);
  EXPECT_LT(a->GetBlendFactor(), 1.0f);
  EXPECT_GT(a->GetBlendFactor(), 0.999f);
  EXPECT_EQ(0, m_pScript->GetMessageQueue().GetCount());
}

// Position 0 is the top of the stack and 1 the place below it. A lifted instance gets the share it
// had as its new blend factor, and the factors of the others are adjusted so that the picture does
// not jump.
TEST_F(SkelAnimPlay, StackPositionLiftsAnInstanceAndKeepsItsContribution) {
  ESkelAnim* a = Play("a.jan", kHold);
  ESkelAnim* b = Play("b.jan", kHold);
  ESkelAnim* c = Play("c.jan", kHold);
  a->SetBlendFactor(1.0f);
  b->SetBlendFactor(0.5f);
  c->SetBlendFactor(0.5f);
  c->SetStackPosition(0);
  EXPECT_EQ("a.jan b.jan c.jan", Order()) << "the top one stays";
  a->SetStackPosition(0);
  EXPECT_EQ("b.jan c.jan a.jan", Order());
  // Before the move c takes 0.5, b half of the rest, 0.25, and a what remains, 0.25. On top, a
  // needs the factor 0.25. That leaves 0.75, of which c must take 0.5, hence 0.5 / 0.75, and b at
  // the bottom takes everything left with a factor of 1.
  EXPECT_FLOAT_EQ(0.25f, a->GetBlendFactor());
  EXPECT_FLOAT_EQ(1.0f, b->GetBlendFactor());
  EXPECT_FLOAT_EQ(0.5f / 0.75f, c->GetBlendFactor());
  b->SetStackPosition(1);
  EXPECT_EQ("c.jan b.jan a.jan", Order());
}

TEST_F(SkelAnimPlay, WritingThroughADeletedInstanceIsFatal) {
  ESkelAnim* a = Play("a.jan", kHold);
  // The shared data remains registered after its last instance is removed, so this pointer stays
  // usable below.
  ESkelAnimShared* shared = a->GetShared();
  Skel()->RemoveAllSkelAnims(true);
  // A destroyed instance in memory that stays ours, as a stale pointer sees it.
  alignas(ESkelAnim) unsigned char storage[sizeof(ESkelAnim)];
  // This instance is built directly and not through the mesh, so its reference is counted by hand.
  ++shared->m_iSkelRefCount;
  ESkelAnim* stale = new (storage) ESkelAnim(shared, Joint(0));
  stale->~ESkelAnim();
  // The statement runs in a child process. Clearing the console callback there leaves the parent's
  // own setting as it was.
  EXPECT_DEATH(
      {
        g_ErrorManager.SetConsoleCallback(nullptr);
        stale->SetFrame(3.0f);
      },
      "Writing to deleted anim!");
}

// ---------------------------------------------------------------- blending

TEST_F(SkelAnimPlay, WeightsBlendFromTheTopDown) {
  struct Anim {
    float x;       // root position
    float weight;  // blend factor
  };
  struct Case {
    const char* what;
    std::vector<Anim> anims;
    float rootX;
    std::vector<float> effective;
  };
  const Case cases[] = {
      {"one alone", {{4, 0.2f}}, 4, {1.0f}},
      {"B last at 0.3", {{0, 1.0f}, {10, 0.3f}}, 3, {0.7f, 0.3f}},
      {"below 0.01 left", {{0, 1.0f}, {10, 0.5f}, {20, 0.995f}}, 0.995f * 20 + 0.005f * 10, {0.0f, 0.005f, 0.995f}},
  };
  int iFile = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ESkelAnim*> made;
    for (size_t i = 0; i < c.anims.size(); ++i) {
      char text[256];
      snprintf(text, sizeof(text), "version 201\nlength 30\njoint J0 0\npos 0: %g 0 0, 30: %g 0 0\njoint J1 1\n",
               c.anims[i].x, c.anims[i].x);
      ESkelAnim* p = Play(("w" + std::to_string(iFile++) + ".jan").c_str(), text);
      ASSERT_NE(nullptr, p);
      p->SetBlendFactor(c.anims[i].weight);
      made.push_back(p);
    }
    // A step of 0 milliseconds blends and poses without moving the frames on.
    m_pMesh->RunAffectors(0.0f);
    EXPECT_NEAR(c.rootX, Joint(0)->m_vLocalPosition.x, 1e-4f);
    for (size_t i = 0; i < made.size(); ++i) EXPECT_NEAR(c.effective[i], made[i]->m_fEffectiveWeight, 1e-5f) << i;
    Skel()->RemoveAllSkelAnims(true);
  }
}

// The two files hold q and -q, which are the same rotation. Added as they stand at half weight
// each they would cancel to zero, so the blend has to flip one whose dot product with the sum is
// negative.
TEST_F(SkelAnimPlay, OppositeQuaternionsBlendToTheSameRotation) {
  ESkelAnim* a = Play("q.jan", "version 201\nlength 30\njoint J0 0\nrot 0: 0 0.6 0 0.8, 30: 0 0.6 0 0.8\njoint J1 1\n");
  ESkelAnim* b =
      Play("mq.jan", "version 201\nlength 30\njoint J0 0\nrot 0: 0 -0.6 0 -0.8, 30: 0 -0.6 0 -0.8\njoint J1 1\n");
  a->SetBlendFactor(1.0f);
  b->SetBlendFactor(0.5f);
  m_pMesh->RunAffectors(0.0f);
  const EQuat q = Joint(0)->m_qLocalRotation;
  EXPECT_NEAR(0.6f, fabsf(q.y), 1e-4f);
  EXPECT_NEAR(0.8f, fabsf(q.w), 1e-4f);
  // The sign of the whole result is free, but y and w must agree in sign; otherwise it would be
  // the opposite turn.
  EXPECT_GT(q.y * q.w, 0.0f);
}

TEST_F(SkelAnimPlay, PoseAndSkinningMatricesFollowTheHierarchy) {
  Play("up.jan", "version 201\nlength 30\njoint J0 0\npos 0: 0 5 0, 30: 0 5 0\njoint J1 1\n");
  m_pMesh->RunAffectors(0.0f);
  EXPECT_TRUE(SkeletonNear(Joint(1)->m_mPose.GetTranslation(), EVec3(10, 5, 0))) << Str(Joint(1)->m_mPose.GetTranslation());
  // J1 has no channels and keeps its base offset, so its pose is (10, 5, 0). Skinning takes the
  // base position (10, 0, 0) out again and leaves just the movement of 5.
  EXPECT_TRUE(SkeletonNear(Joint(1)->m_mSkinning.GetTranslation(), EVec3(0, 5, 0)))
      << Str(Joint(1)->m_mSkinning.GetTranslation());
  // Posing consumes the changed flag, so an unchanged skeleton does not have to be posed again.
  EXPECT_FALSE(Skel()->GetAnimsChanged());
  // The joint's world position takes the mesh's placement.
  m_pMesh->SetPosition(EVec3(100, 0, 0));
  EXPECT_TRUE(SkeletonNear(m_pMesh->GetJointWorldPos("j1"), EVec3(110, 5, 0)));
  // A null joint gives the zero vector and not the position of the mesh.
  EXPECT_TRUE(SkeletonNear(m_pMesh->GetJointWorldPos((EJoint*)nullptr), EVec3(0, 0, 0)));
}

// ---------------------------------------------------------------- blend and pose, bit for bit

namespace {

// The blend and the pose as first written, joint by joint: every joint asks
// every animation in the skeleton's list through the affector's plain sample
// (GetValues), works out its weights itself and is posed with EMat4's own
// products. The affector must produce the very same bits.
struct PlainJoint {
  // Stays false when no active animation moves the joint; the comparison then skips it.
  bool bSet = false;
  EVec3 vPos, vScale;
  EQuat qRot;
};

// One animation's sample for a joint other than the root, its keys found
// by a walk from the first (no hints).
void PlainSample(EJoint* pJoint, ESkelAnim* pAnim, EJointAnimValues& v) {
  const EModelJoint* pModel = pJoint->GetModelJoint();
  const EJointAnimShared* pShared = nullptr;
  EJointAnim* pHints = nullptr;
  // The defaults are the base pose with unit scale, and each channel that exists replaces its own
  // part. A joint with a rotation channel alone therefore keeps its base position.
  v.m_vDelta = EVec3(0.0f, 0.0f, 0.0f);
  v.m_vTranslation = pModel->m_vBasePosition;
  v.m_qRotation = pModel->m_qBaseRotation;
  v.m_vScale = EVec3(1.0f, 1.0f, 1.0f);
  if (!pAnim->GetAnims(pJoint->m_byIndex, pShared, pHints) || !pShared) return;
  const float t = pAnim->m_fFrame;
  if (pShared->m_pPos) v.m_vTranslation = pShared->m_pPos->GetValue(t, nullptr);
  if (pShared->m_pRot) v.m_qRotation = pShared->m_pRot->GetValue(t, nullptr);
  if (pShared->m_pScale) v.m_vScale = pShared->m_pScale->GetValue(t, nullptr);
}

// Works in three passes: collect the animations with their raw factors, turn the factors into
// shares from the top down, then add up the samples from the bottom up. The order of the float
// operations is part of the reference, since another grouping could change the last bits.
PlainJoint PlainBlend(EJoint* pJoint) {
  struct Entry {
    ESkelAnim* pAnim;
    float w;
    float d;
  };
  EList<ESkelAnim*>& anims = pJoint->m_pSkeleton->m_SkelAnims;
  Entry aEntries[kMAX_SKEL_ANIMS];
  int nEntries = 0;
  bool bAnyValid = false;
  for (POSITION pos = anims.GetHeadPosition(); pos && nEntries < kMAX_SKEL_ANIMS;) {
    ESkelAnim* pAnim = anims.GetNext(pos);
    Entry& e = aEntries[nEntries++];
    e.pAnim = pAnim;
    e.d = 0.0f;
    if (pAnim->m_bActive && pAnim->HasAnims(pJoint->m_byIndex)) {
      // The lowest animation that moves this joint has nothing beneath it to mix with, so it
      // counts as 1. The choice is made joint by joint, and a different animation can be the
      // lowest for the next joint.
      e.w = bAnyValid ? pAnim->m_fBlendFactor : 1.0f;
      bAnyValid = true;
    } else {
      // A negative weight marks an entry that does not move this joint; the later passes skip it
      // without it taking a share.
      e.w = -1.0f;
    }
  }
  const bool bRoot = (pJoint->m_byFlags & EJoint::kFLAG_Root) != 0;
  if (bRoot) {
    bool bFirst = true;
    for (int i = 0; i < nEntries; ++i) {
      Entry& e = aEntries[i];
      if (e.w < 0.0f) continue;
      // On the root, an animation whose two counts differ gives up its weight unless it is the
      // lowest valid one. Setting d still has it sampled, although a weight of 0 adds nothing to
      // the sums.
      if (e.pAnim->m_byNumAnims != e.pAnim->m_byNumLoadedAnims) {
        e.d = 1.0f;
        if (!bFirst) e.w = 0.0f;
      }
      bFirst = false;
    }
  }
  float fRemaining = 1.0f;
  for (int i = nEntries - 1; i >= 0; --i) {
    Entry& e = aEntries[i];
    if (e.w < 0.0f) continue;
    // With less than 0.01 left, the entry takes the whole remainder and those below get 0. With
    // 0.995 on top, the next one receives 0.005 whatever its own factor.
    if (fRemaining < 0.01f) e.w = fRemaining;
    else e.w *= fRemaining;
    fRemaining -= e.w;
  }
  PlainJoint out;
  if (!bAnyValid) return out;
  EVec3 vTrans(0.0f, 0.0f, 0.0f), vScale(0.0f, 0.0f, 0.0f);
  // Starts at zero and not at the identity, so the first sample has a dot product of 0 and is
  // added with its own sign.
  EQuat qRot(0.0f, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i < nEntries; ++i) {
    const Entry& e = aEntries[i];
    if (!(e.w > 0.0f || e.d > 0.0f)) continue;
    EJointAnimValues v;
    if (bRoot) EJointAnimAffector::GetValues(pJoint, e.pAnim, v);
    else PlainSample(pJoint, e.pAnim, v);
    vTrans += v.m_vTranslation * e.w;
    vScale += v.m_vScale * e.w;
    const float s = v.m_qRotation.Dot(qRot) >= 0.0f ? e.w : -e.w;
    qRot += v.m_qRotation * s;
  }
  const float fLengthSq = qRot.Dot(qRot);
  // The weighted sum is shorter than a unit quaternion and has to be normalised. If the samples
  // nearly cancel there is no direction left to scale up, and the identity is used.
  if (fLengthSq > 1e-10f) qRot = qRot * (1.0f / sqrtf(fLengthSq));
  else qRot = cg_qIdentity;
  out.bSet = true;
  out.vPos = vTrans;
  out.vScale = vScale;
  out.qRot = qRot;
  return out;
}

bool IsUnitScale(const EVec3& v) { return v.x == 1.0f && v.y == 1.0f && v.z == 1.0f; }

// Poses a joint and then its children recursively. A joint's scale is kept out of the matrix its
// children inherit: it stretches its own skin and the offsets of its direct children, and goes no
// deeper.
void PlainPose(EJoint* pJoint, const EVec3* pSkelScale, const EVec3* pParentScale, const EMat4& mParent,
               std::vector<EMat4>& poses, std::vector<EMat4>& skins) {
  EVec3 vPos = pJoint->m_vLocalPosition;
  if (pParentScale) vPos *= *pParentScale;
  const EMat4 mPose = mParent.Mul(EMat4(pJoint->m_qLocalRotation, vPos));
  poses[pJoint->GetIndex()] = mPose;
  const bool bOwnScale = !IsUnitScale(pJoint->m_vScale);
  const EMat4& mB2L = pJoint->GetBasePoseToLocal();
  // Unit scales skip their multiplication instead of multiplying by 1, which keeps the sequence of
  // float operations the same as in the code under test.
  EMat4 mSkin = bOwnScale ? mPose.Mul(MatrixScale(pJoint->m_vScale).Mul(mB2L)) : mPose.Mul(mB2L);
  // The skeleton's scale is applied last and to the skinning matrix alone, after the pose has been
  // stored.
  if (pSkelScale) mSkin.ScaleLHS(*pSkelScale);
  skins[pJoint->GetIndex()] = mSkin;
  for (EJoint* pChild = pJoint->GetChild(); pChild; pChild = pChild->GetSibling())
    PlainPose(pChild, pSkelScale, bOwnScale ? &pJoint->m_vScale : nullptr, mPose, poses, skins);
}

// Compares memory and not values: unlike ==, it tells 0 from -0 and finds two identical NaNs
// equal.
bool SameBits(const void* a, const void* b, size_t n) { return memcmp(a, b, n) == 0; }

// A random unit quaternion.
EQuat RandomRotation(std::mt19937& rng) {
  // Four normally distributed components scaled to length 1 spread the rotations evenly, without
  // favouring particular axes.
  std::normal_distribution<float> n(0.0f, 1.0f);
  EQuat q(n(rng), n(rng), n(rng), n(rng));
  const float l = sqrtf(q.Dot(q));
  return q * (1.0f / l);
}

// The next key of a rotation channel: close to the last (the straight path),
// far from it (the arc) or close to its opposite.
EQuat NextRotation(std::mt19937& rng, const EQuat& q) {
  // Kinds 2 and 3 both fall to the default, so on average half the keys stay close to the last, a
  // quarter are unrelated and a quarter lie near the opposite quaternion.
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_real_distribution<float> small(-0.02f, 0.02f);
  switch (kind(rng)) {
    case 0:
      return RandomRotation(rng);
    case 1: {
      EQuat r(-q.x + small(rng), -q.y + small(rng), -q.z + small(rng), -q.w + small(rng));
      return r * (1.0f / sqrtf(r.Dot(r)));
    }
    default: {
      EQuat r(q.x + small(rng), q.y + small(rng), q.z + small(rng), q.w + small(rng));
      return r * (1.0f / sqrtf(r.Dot(r)));
    }
  }
}

// An animation of nJoints joints starting at skeleton joint iFirst: random
// channels (some joints without position, rotation or scale), keys at
// random spans.
JanAnim RandomAnim(std::mt19937& rng, int iFirst, int nJoints, int iMode) {
  std::uniform_real_distribution<float> pos(-20.0f, 20.0f), scale(0.5f, 2.0f), coin(0.0f, 1.0f);
  std::uniform_int_distribution<int> span(1, 4), count(2, 9);
  JanAnim anim;
  anim.mode = iMode;
  int iLength = 1;
  for (int j = 0; j < nJoints; ++j) {
    JanJoint joint;
    joint.name = "J" + std::to_string(iFirst + j);
    // The file lists the joints flat under its first one, whatever tree the skeleton has; the
    // names, numbered from iFirst, tie them to the skeleton.
    joint.depth = j == 0 ? 0 : 1;
    // The chances that a joint has a position, a rotation and a scale channel, in the order of the
    // channel kinds 0, 1 and 2.
    const float fChance[3] = {0.7f, 0.85f, 0.3f};
    for (int kind = 0; kind < 3; ++kind) {
      if (coin(rng) > fChance[kind]) continue;
      JanChannel c;
      c.kind = kind;
      const int nKeys = count(rng);
      uint32_t t = 0;
      EQuat q = RandomRotation(rng);
      for (int k = 0; k < nKeys; ++k) {
        JanKey key;
        key.time = t;
        if (kind == 1) {
          key.v[0] = q.x;
          key.v[1] = q.y;
          key.v[2] = q.z;
          key.v[3] = q.w;
          q = NextRotation(rng, q);
        } else {
          for (int a = 0; a < 3; ++a) key.v[a] = kind == 0 ? pos(rng) : scale(rng);
        }
        c.keys.push_back(key);
        // Spans of at least 1 keep the key times strictly rising from 0. With up to nine keys and
        // spans of up to 4, the last key lies at 32 at the latest.
        t += (uint32_t)span(rng);
      }
      // The length is the time of the latest key in the whole animation, so channels with fewer
      // keys end earlier and are sampled past their last key.
      iLength = std::max(iLength, (int)c.keys.back().time);
      joint.channels.push_back(c);
    }
    anim.joints.push_back(joint);
  }
  anim.length = iLength;
  return anim;
}

// A skeleton of n joints in a random tree (each joint's parent one of the
// ancestors of the joint before it, as pre-order needs), randomly placed.
SkeletonDesc RandomSkeleton(std::mt19937& rng, int n) {
  std::uniform_real_distribution<float> pos(-5.0f, 5.0f), angle(-180.0f, 180.0f);
  SkeletonDesc d;
  d.name = "Body";
  d.joints.resize(n);
  for (int i = 0; i < n; ++i) {
    SkeletonJointDesc& j = d.joints[i];
    j.name = "J" + std::to_string(i);
    for (int a = 0; a < 3; ++a) {
      // The root stays at the origin, while its rotation is random like the others.
      j.position[a] = i == 0 ? 0.0f : pos(rng);
      j.euler[a] = angle(rng);
    }
    if (i > 0) {
      std::vector<int> chain;
      // Collects the previous joint and its ancestors up to the root. If joint 2 hangs on 0, joint
      // 3 may choose 2 or 0, but not 1, whose subtree is already closed in pre-order.
      for (int p = i - 1; p >= 0; p = d.joints[p].parent) chain.push_back(p);
      j.parent = chain[std::uniform_int_distribution<int>(0, (int)chain.size() - 1)(rng)];
    }
  }
  return d;
}

}  // namespace

// Runs the affector and the reference side by side on 12 seeded random skeletons and compares
// results as raw memory. The seeds are fixed, and the trace names the one that failed.
TEST_F(SkelAnimPlay, TheBlendAndThePoseAreThePlainComputationBitForBit) {
  const int kJOINTS = 24;
  int iFile = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::unique_ptr<EMesh> mesh(new EMesh);
    EMesh* pMesh = mesh.get();
    pMesh->SetScale(EVec3(1, 1, 1));
    ESkeleton* pSkeleton = new ESkeleton;
    const std::vector<uint8_t> bytes = SkeletonBytes(RandomSkeleton(rng, kJOINTS), 318);
    EMemReader reader(bytes.data(), (unsigned)bytes.size());
    ASSERT_TRUE(pSkeleton->Read(reader, 318));
    pMesh->AddSkeleton(pSkeleton);
    pMesh->AddAffector(new EJointAnimAffector);
    // Every third seed gets an uneven skeleton scale; the others cover the path without one.
    if (seed % 3 == 0) pSkeleton->SetScale(EVec3(1.5f, 0.75f, 2.0f));
    // Animations over the whole skeleton and over runs of it, so that the
    // joints are moved by different sets of them.
    std::uniform_int_distribution<int> first(0, kJOINTS - 1), animCount(1, 6);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    const int nAnims = animCount(rng);
    for (int a = 0; a < nAnims; ++a) {
      // The first animation covers the whole skeleton, so later ones that start further down
      // overlap with it.
      const int iFirst = a == 0 ? 0 : first(rng);
      // One from the root holds the whole skeleton.
      const int nJoints = iFirst == 0 ? kJOINTS : std::uniform_int_distribution<int>(1, kJOINTS - iFirst)(rng);
      std::vector<uint8_t> jan;
      std::string error;
      // In every fourth seed the first animation uses mode 1, which takes part of the root's
      // movement out of the pose.
      ASSERT_TRUE(WriteJan(RandomAnim(rng, iFirst, nJoints, a == 0 && seed % 4 == 0 ? 1 : 0), jan, error)) << error;
      const std::string name = "r" + std::to_string(iFile++) + ".jan";
      WriteBytes(name, jan);
      // Each at a priority of its own, so that none pushes another out.
      ELoadAnimArgs args;
      args.m_iPriority = a + 1;
      ESkelAnim* pAnim = pMesh->ReadSkelAnim(name.c_str(), 0.0f, true, args);
      ASSERT_NE(nullptr, pAnim) << name << "\n" << AllLines();
      // Now and then a weight that leaves less than 0.01 to those below.
      pAnim->SetBlendFactor(a % 4 == 3 ? 0.995f : weight(rng));
    }
    // Each step moves the frames on by up to a few keys, as playing does,
    // or puts them anywhere (past the last key now and then, or on a key);
    // then blended and posed as the affector does every frame.
    std::uniform_real_distribution<float> jump(0.0f, 45.0f), advance(0.0f, 3.0f);
    for (int f = 0; f < 30; ++f) {
      for (POSITION pos = pSkeleton->m_SkelAnims.GetHeadPosition(); pos;) {
        ESkelAnim* pAnim = pSkeleton->m_SkelAnims.GetNext(pos);
        // Steps 0, 10 and 20 jump to any frame, and 5, 15 and 25 to a whole one, where a key can
        // lie. The steps between advance by less than 3 frames. Together they make the affector's
        // stored key positions follow, leap ahead and go back.
        if (f % 10 == 0) pAnim->SetFrame(jump(rng));
        else if (f % 10 == 5) pAnim->SetFrame(std::floor(jump(rng)));
        else pAnim->SetFrame(pAnim->m_fFrame + advance(rng));
      }
      // Calls the blend directly instead of through RunAffectors, so that no playback step moves
      // the frames between this result and the reference.
      EJointAnimAffector::BlendAllValues(pMesh, pSkeleton->GetRootJoint(), true);
      pSkeleton->Transform();
      // Confirms that no animation has dropped out of the list, as the reference walks the same
      // one.
      ASSERT_EQ(nAnims, pSkeleton->m_SkelAnims.GetCount());
      EJoint* pJoints = pSkeleton->GetJoints();
      for (int j = 0; j < kJOINTS; ++j) {
        const PlainJoint plain = PlainBlend(&pJoints[j]);
        if (!plain.bSet) continue;
        // The root's position is in the entity's motion in mode 1; the rest
        // of it is compared.
        EXPECT_TRUE(SameBits(&plain.vPos, &pJoints[j].m_vLocalPosition, sizeof(EVec3))) << "frame " << f << " J" << j;
        EXPECT_TRUE(SameBits(&plain.qRot, &pJoints[j].m_qLocalRotation, sizeof(EQuat))) << "frame " << f << " J" << j;
        EXPECT_TRUE(SameBits(&plain.vScale, &pJoints[j].m_vScale, sizeof(EVec3))) << "frame " << f << " J" << j;
      }
      std::vector<EMat4> poses(kJOINTS), skins(kJOINTS);
      const EVec3 vSkelScale = pSkeleton->GetScale();
      // Null stands for a unit scale here, which selects the branch without the multiplication.
      PlainPose(pSkeleton->GetRootJoint(), IsUnitScale(vSkelScale) ? nullptr : &vSkelScale, nullptr, cg_mIdentity,
                poses, skins);
      for (int j = 0; j < kJOINTS; ++j) {
        EXPECT_TRUE(SameBits(poses[j].m, pJoints[j].m_mPose.m, sizeof(poses[j].m))) << "frame " << f << " J" << j;
        EXPECT_TRUE(SameBits(skins[j].m, pJoints[j].m_mSkinning.m, sizeof(skins[j].m))) << "frame " << f << " J" << j;
      }
      // Stops after the first frame with a mismatch, since later frames would add many lines of
      // the same kind.
      if (HasFailure()) break;
    }
    if (HasFailure()) break;
  }
}

// ---------------------------------------------------------------- root motion

namespace {
// In mode 1 the x and z movement of the root becomes motion of the object, while its height stays
// in the pose.
const char* const kWalkXZ = "version 201\nmode 1\nlength 30\njoint J0 0\npos 0: 0 5 0, 30: 30 5 60\njoint J1 1\n";
}  // namespace

TEST_F(SkelAnimPlay, RootMotionMovesTheMeshOrHandsTheDeltaToTheOwner) {
  ESkelAnim* a = Play("walk.jan", kWalkXZ);
  ASSERT_NE(nullptr, a);
  // RunAffectors takes milliseconds: 500 are 15 of the 30 frames, half the way, so (15, 0, 30)
  // goes to the mesh and the root keeps its height of 5.
  m_pMesh->RunAffectors(500.0f);
  EXPECT_TRUE(SkeletonNear(m_pMesh->GetPosition(), EVec3(15, 0, 30))) << Str(m_pMesh->GetPosition());
  EXPECT_TRUE(SkeletonNear(Joint(0)->m_vLocalPosition, EVec3(0, 5, 0))) << Str(Joint(0)->m_vLocalPosition);
  Skel()->RemoveAllSkelAnims(true);

  // With an owner set, the same step is handed over through ApplyAnimTranslation and the mesh
  // stays where it is.
  MotionOwner* owner = MakeOwner();
  m_pMesh->SetPosition(EVec3(0, 0, 0));
  ESkelAnim* b = Play("walk2.jan", kWalkXZ);
  m_pMesh->RunAffectors(500.0f);
  EXPECT_TRUE(SkeletonNear(owner->m_vTotal, EVec3(15, 0, 30))) << Str(owner->m_vTotal);
  EXPECT_EQ(b, owner->m_pLastAnim);
  EXPECT_TRUE(SkeletonNear(owner->getSplineAnimationDelta(), EVec3(15, 0, 30)));
  EXPECT_TRUE(SkeletonNear(m_pMesh->GetPosition(), EVec3(0, 0, 0))) << "the owner moves, not the mesh";
  Skel()->RemoveAllSkelAnims(true);

  owner->m_vTotal = EVec3(0, 0, 0);
  // Mode 3 drops the root movement altogether: the owner receives nothing, and the pose loses the
  // height of 5 as well.
  Play("strip.jan", "version 201\nmode 3\nlength 30\njoint J0 0\npos 0: 0 5 0, 30: 30 5 60\njoint J1 1\n");
  m_pMesh->RunAffectors(500.0f);
  EXPECT_TRUE(SkeletonNear(owner->m_vTotal, EVec3(0, 0, 0)));
  EXPECT_TRUE(SkeletonNear(Joint(0)->m_vLocalPosition, EVec3(0, 0, 0)));
}

// The velocity is carried over only when a flagged animation really ends. The looping case wraps
// instead of ending and the unflagged one ends without it; in both the speed remains an animation
// velocity and the object's own stays zero.
TEST_F(SkelAnimPlay, AFinishedCarryVelocityAnimationLeavesItsVelocityOnTheObject) {
  // The root rises 600 and goes 300 forward in one second, handed to the
  // owner's physics in two half-second frames.
  const char* const kLeap =
      "version 201\nmode 2\nflags 4\nlength 30\njoint J0 0\npos 0: 0 0 0, 30: 0 600 300\njoint J1 1\n";
  const char* const kLeapUnflagged =
      "version 201\nmode 2\nlength 30\njoint J0 0\npos 0: 0 0 0, 30: 0 600 300\njoint J1 1\n";
  struct Case {
    const char* what;
    const char* text;
    bool bLoop;
    bool bKept;
  } cases[] = {
      {"carried", kLeap, false, true},
      {"looping", kLeap, true, false},
      {"not flagged", kLeapUnflagged, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::unique_ptr<EMeshEntity> owner(new EMeshEntity(nullptr, "Leaper"));
    owner->ResetPhysics();
    m_pMesh->SetOwner(owner.get());
    ESkelAnim* a = Play(("leap" + std::to_string(n++) + ".jan").c_str(), c.text, c.bLoop);
    ASSERT_NE(nullptr, a) << c.what;
    EPhysics* p = owner->GetPhysics();
    EMat4 m;
    m_pMesh->RunAffectors(500.0f);
    // The physics step takes seconds while RunAffectors takes milliseconds, so both calls cover
    // the same half second. The affector has to run first, because it supplies the movement that
    // this step uses up.
    p->Move_Animation(m, 0.5f, true, false);
    EXPECT_EQ(EVec3(0, 0, 0), p->GetVelocity()) << c.what << ": still playing";
    m_pMesh->RunAffectors(500.0f);
    p->Move_Animation(m, 0.5f, true, false);
    if (c.bKept) {
      // The smoothed animation velocity (0, 546, 273), its rise cut to 300.
      EXPECT_TRUE(SkeletonNear(p->GetVelocity(), EVec3(0, 300, 273), 1e-2f)) << c.what << " " << Str(p->GetVelocity());
      EXPECT_EQ(EVec3(0, 0, 0), p->GetEffectiveAnimationVelocity()) << c.what;
      EXPECT_FALSE(a->m_bTransAtEnd) << c.what << ": taken once";
      // Handed over once: the next frame's step clears the velocity again.
      m_pMesh->RunAffectors(500.0f);
      p->Move_Animation(m, 0.5f, true, false);
      EXPECT_EQ(EVec3(0, 0, 0), p->GetVelocity()) << c.what;
    } else {
      EXPECT_EQ(EVec3(0, 0, 0), p->GetVelocity()) << c.what;
      EXPECT_GT(p->GetEffectiveAnimationVelocity().y, 0.0f) << c.what;
    }
    Skel()->RemoveAllSkelAnims(true);
    // This owner is local to the loop and not the fixture's, so the mesh must let go of it before
    // it is destroyed at the end of the pass.
    m_pMesh->SetOwner(nullptr);
  }
}

// 333 milliseconds are 10 frames: from 25 to the end at 30, then from 0 to 5. The motion is the
// sum of both parts, 5 + 5 = 10; the plain difference between the two positions would be 5 - 25 =
// -20.
TEST_F(SkelAnimPlay, AWrapHandsOverTheRestOfThePassAndTheStartOfTheNext) {
  MotionOwner* owner = MakeOwner();
  ESkelAnim* a = Play("run.jan", "version 201\nmode 2\nlength 30\njoint J0 0\npos 0: 0 0 0, 30: 30 0 0\njoint J1 1\n");
  a->SetBlendFactor(1.0f);
  a->SetFrame(25.0f);
  Skel()->SetAnimsChanged(true);  // posed this frame, as while another anim blends in
  m_pMesh->RunAffectors(1000.0f / 3.0f);
  EXPECT_NEAR(5.0f, a->GetFrame(), 1e-3f);
  EXPECT_TRUE(SkeletonNear(owner->m_vTotal, EVec3(10, 0, 0), 1e-3f)) << Str(owner->m_vTotal);
}

// A hidden owner still has to travel, so the root is blended for its motion, while the other
// joints and the matrices are skipped to save the work.
TEST_F(SkelAnimPlay, HiddenOwnersKeepRootMotionButAreNotPosed) {
  MotionOwner* owner = MakeOwner();
  owner->SetVisible(false);
  Play("walk.jan", "version 201\nmode 1\nlength 30\njoint J0 0\npos 0: 0 5 0, 30: 30 5 60\n"
                   "joint J1 1\npos 0: 10 0 0, 30: 10 7 0\n");
  const EMat4 before = Joint(1)->m_mPose;
  m_pMesh->RunAffectors(500.0f);
  EXPECT_TRUE(SkeletonNear(owner->m_vTotal, EVec3(15, 0, 30)));
  EXPECT_TRUE(before == Joint(1)->m_mPose) << "joint matrices stay";
  // At frame 15 a blended J1 would stand at a height of 3.5; it is still at its base position.
  EXPECT_TRUE(SkeletonNear(Joint(1)->m_vLocalPosition, EVec3(10, 0, 0))) << "only the root is blended";
  // The flag stays set because nothing was posed, so the pending change is not lost when posing
  // resumes.
  EXPECT_TRUE(Skel()->GetAnimsChanged());

  owner->SetEntityFlag(ENTITY_ALWAYS_POSE, true);
  m_pMesh->RunAffectors(100.0f);
  // 500 + 100 milliseconds are frame 18. The root contributes its height of 5 and J1 its 7 * 18 /
  // 30 = 4.2, together 9.2: time went on while the owner was not posed.
  EXPECT_NEAR(5.0f + 7.0f * 18.0f / 30.0f, Joint(1)->m_mPose.GetTranslation().y, 1e-3f);
}

TEST_F(SkelAnimPlay, NothingAnimatesWithTheSceneSwitchedOff) {
  PCGameApp app;
  // The global points to a local object here, so it is reset at the end of the test before that
  // object goes.
  gGameApp = &app;
  app.m_DebugHooks.ShowScene = false;
  ESkelAnim* a = Play("walk.jan", kWalkXZ);
  m_pMesh->RunAffectors(500.0f);
  // Time stands still as well: the later step with the scene back on arrives at frame 15 and not
  // at 30.
  EXPECT_EQ(0.0f, a->GetFrame());
  EXPECT_TRUE(SkeletonNear(m_pMesh->GetPosition(), EVec3(0, 0, 0)));
  app.m_DebugHooks.ShowScene = true;
  m_pMesh->RunAffectors(500.0f);
  EXPECT_NEAR(15.0f, a->GetFrame(), 1e-4f);
  gGameApp = nullptr;
}

// ---------------------------------------------------------------- meshes

TEST_F(SkelAnimPlay, MeshCopiesCopyTheSkeletonsAndPoses) {
  // In the mesh's lookup the higher digit of an id selects the skeleton, so 0x1001 asks for a
  // second one that does not exist.
  EXPECT_EQ(nullptr, m_pMesh->GetJointFromID(0x1001)) << "one skeleton";
  EXPECT_EQ(Joint(1), m_pMesh->GetJointFromID(0x0001));
  EXPECT_EQ(0x0001, Joint(1)->GetId());
  EXPECT_EQ(Joint(1), m_pMesh->FindJoint("J1"));
  EXPECT_EQ(Skel(), m_pMesh->FindSkeleton("Body"));
  // Skeleton names are matched with case, unlike joint names.
  EXPECT_EQ(nullptr, m_pMesh->FindSkeleton("body"));

  Play("a.jan", kHold);
  // The first call hands out the mesh itself and later calls make copies, so a caller must not
  // count on getting a new object.
  EMesh* first = static_cast<EMesh*>(m_pMesh->Instantiate());
  EXPECT_EQ(m_pMesh, first);
  EMesh* copy = static_cast<EMesh*>(m_pMesh->Instantiate());
  ASSERT_NE(m_pMesh, copy);
  ASSERT_EQ(1, copy->GetNumSkeletons());
  ESkeleton* cs = copy->GetSkeleton(0);
  EXPECT_EQ(copy, cs->GetMesh());
  EXPECT_EQ(Skel()->GetModelSkeleton(), cs->GetModelSkeleton());
  EXPECT_EQ(0, cs->GetSkelAnims().GetCount());
  EXPECT_EQ(&cs->GetJoints()[1], copy->FindJoint("j1"));

  Joint(1)->m_vLocalPosition = EVec3(4, 5, 6);
  // With false the joint values are copied and the animations left alone. With true, further down,
  // the frames are taken over too, which needs the copy to be playing the same animation; its
  // frame is then held by hand.
  EXPECT_TRUE(copy->CopyStaticPose(m_pMesh, false));
  EXPECT_TRUE(SkeletonNear(cs->GetJoints()[1].m_vLocalPosition, EVec3(4, 5, 6)));

  Skel()->GetSkelAnims().GetHead()->SetFrame(12.0f);
  copy->ReadSkelAnim("a.jan", 0.0f, true, ELoadAnimArgs());
  EXPECT_TRUE(copy->CopyStaticPose(m_pMesh, true));
  ESkelAnim* ca = cs->GetSkelAnims().GetHead();
  EXPECT_TRUE(ca->IsManualFrame());
  EXPECT_EQ(12.0f, ca->GetFrame());
  // Ends the animations but leaves the object alive; the test still has to delete the copy, and
  // TearDown deletes the original.
  copy->DestroyInstance();
  EXPECT_EQ(0, cs->GetSkelAnims().GetCount());
  delete copy;
  m_pMesh->DestroyInstance();
  EXPECT_EQ(0, Skel()->GetSkelAnims().GetCount());
}

namespace {
// An owner that keeps the texts of the events its animations deliver.
class EventOwner : public MotionOwner {
public:
  EventOwner() : MotionOwner("Listener") {}
  int EventHandler(const EEventAnimDesc& desc) override {
    m_Texts += std::string(desc.m_szString) + " ";
    return 0;
  }
  std::string m_Texts;
};
}  // namespace

TEST_F(SkelAnimPlay, PlayingAnimationsDeliverTheirTracksToTheOwner) {
  // This manager is needed only to convert the text track into its binary form and is destroyed
  // again before the animation is loaded.
  EEventAnimManager* pEvents = EEventAnimManager::createEventAnimManager();
  WriteBytes("step.txt", {'0', ' ', '6', ' ', 'S', 't', 'e', 'p', '\n', '9', ' ', '2', '0', ' ', 'E', 'n', 'd', '\n'});
  // The track carries the base name of the animation and lies beside it, which is how loading
  // step.jan finds it.
  ASSERT_TRUE(pEvents->CreateBinaryEventFile(Path("step.txt").c_str(), Path("step.eve").c_str()));
  EEventAnimManager::destroyEventAnimManager();
  EventOwner* pOwner = new EventOwner;
  m_pOwner = pOwner;
  m_pMesh->SetOwner(pOwner);
  ESkelAnim* a = Play("step.jan", kHold, true);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, a->GetShared()->GetEventAnim());
  a->SetFrame(5.0f);
  a->UpdateEventAnim();
  EXPECT_EQ("", pOwner->m_Texts);
  // Going from 5 to 21 passes both events, at 6 and 20, in one update. Both are delivered, in the
  // order of their frames.
  a->SetFrame(21.0f);
  a->UpdateEventAnim();
  EXPECT_EQ("Step End ", pOwner->m_Texts);
  // Wrapping round starts the track again.
  a->SetFrame(7.0f);
  a->UpdateEventAnim();
  EXPECT_EQ("Step End Step ", pOwner->m_Texts);
}

// The control bench with a player that can act: an action table that knows
// every player state (and any extra ones a test names) and every change
// between two states, a skeleton that plays the animation files the test
// writes, and, when a test asks, level geometry for the physics to meet.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ControlHarness.h"
#include "Entity/PlayerEntity.h"
#include "Game/GameApp.h"
#include "JanWriter.h"
#include "SkeletonWriter.h"
#include "TWUtil/EStream.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Model.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/tests/QuadGeometry.h"

namespace playerbench {

const float kDt = 1.0f / 60.0f;

// Gives the entity a mesh with the skeleton "Body" (J0 at the origin, J1 10
// along x) to play animations on; creates the animation manager first when
// there is none and sets bOwnAnimManager then.
inline void GiveTwoJointSkeleton(EMeshEntity* pEntity, bool& bOwnAnimManager, ESkeleton** ppSkeleton = nullptr) {
  if (!EAnimManager::IsCreated()) {
    ASSERT_TRUE(EAnimManager::Create(0));
    bOwnAnimManager = true;
  }
  SkeletonDesc d = MakeChainSkeleton("Body", 2);
  d.joints[1].position[0] = 10.0f;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteSkeleton(bytes, d, 318, error)) << error;
  EMesh* pMesh = new EMesh;
  pMesh->SetScale(EVec3(1, 1, 1));
  ESkeleton* pSkeleton = new ESkeleton;
  EMemReader reader(bytes.data(), (unsigned)bytes.size());
  ASSERT_TRUE(pSkeleton->Read(reader, 318));
  pMesh->AddSkeleton(pSkeleton);
  pSkeleton->Transform();
  pEntity->SetMesh(pMesh, false);
  if (ppSkeleton) *ppSkeleton = pSkeleton;
}

// The bytes of an animation of that skeleton standing still, iFrames long.
inline void StillAnimBytes(int iFrames, std::vector<uint8_t>& bytes) {
  JanAnim anim;
  std::string error;
  const std::string n = std::to_string(iFrames);
  ASSERT_TRUE(ParseJanText("version 201\nlength " + n + "\njoint J0 0\npos 0: 0 0 0, " + n + ": 0 0 0\njoint J1 1\n",
                           anim, error))
      << error;
  ASSERT_TRUE(WriteJan(anim, bytes, error)) << error;
}

// Reaches the player physics' contact plane and last time on the ground.
struct ContactPeek : EPlayerPhysics {
  static EPlane EPlayerPhysics::*Plane() { return &ContactPeek::m_CollidePlane; }
  static float EPlayerPhysics::*GroundTime() { return &ContactPeek::m_fLastOnGroundTime; }
};

class PlayerBench : public ::testing::Test {
protected:
  // Extra states of the action table, after the player's own; a test
  // names them before SetUp runs.
  std::vector<std::string> m_ExtraStates;

  void SetUp() override {
    m_H.InitRealModes();
    m_H.SetSimTime(10.0, kDt);
    GiveActions();
    GiveSkeleton();
    // The player at the origin facing +z (his left is +x), the camera
    // behind him.
    Physics()->SetAbsPosition(EVec3(0.0f, 0.0f, 0.0f), true);
    Face(EVec3(0.0f, 0.0f, 1.0f));
    m_H.PoseCamera(EVec3(0.0f, 100.0f, -600.0f), EVec3(0.0f, 0.0f, 1.0f));
    Physics()->SetFlag(PHYSICS_APPLYGRAVITY, true);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
    m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, true);
    m_H.SetAction(kAS_Stand);
  }
  void TearDown() override {
    if (ECollisionManager* pCM = m_H.Player()->GetCollisionManager()) pCM->SetRootDomainCollision(nullptr);
    m_H.Player()->SetLookTarget(nullptr, false, false);
    for (auto& saved : m_SavedActions) *saved.first = saved.second;
    if (m_bOwnAnimManager) EAnimManager::Destroy();
    delete m_pLevelMesh;
  }

  // The table numbers the player's states as the kAS_ globals are set here.
  // A change into a jump plays the animation the change is asked to play.
  void GiveActions() {
    std::vector<std::pair<int*, const char*>> states;
#define PLAYER_BENCH_STATE(id, name) states.emplace_back(&kAS_##id, name);
    MESHENTITY_PLAYER_ACTIONS(PLAYER_BENCH_STATE)
#undef PLAYER_BENCH_STATE
    std::string text = "ActionFile\n";
    for (auto& s : states) text += std::string(s.second) + "\n0\n";
    for (const std::string& extra : m_ExtraStates) text += extra + "\n0\n";
    text += "[EndHeaders]\n";
    const int nOwn = (int)states.size();
    const int n = nOwn + (int)m_ExtraStates.size();
    for (int i = 0; i < nOwn; ++i) {
      m_SavedActions.emplace_back(states[i].first, *states[i].first);
      *states[i].first = i;
    }
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) {
        if (a == b) continue;
        text += "[" + std::to_string(a) + "," + std::to_string(b) + "]\n";
        if (b == kAS_Jump || b == kAS_ZLock_Jump || b == kAS_Bubble_Jump || b == kAS_Bubble_Super_Jump ||
            b == kAS_Bubble_Double_Jump)
          text += "1 \"anims/DivuRoz/jump.jan\" 0 0\n";
        text += "4\n";
      }
    }
    text += "[End]\n";
    std::ofstream(m_H.Folder() + "/bench.asd") << text;
    ASSERT_TRUE(m_H.Player()->SetActionTable("bench.asd", false));
  }
  // The state number of an extra state.
  int ExtraState(size_t i) const { return (int)m_SavedActions.size() + (int)i; }

  void GiveSkeleton() { GiveTwoJointSkeleton(m_H.Player(), m_bOwnAnimManager, &m_pSkeleton); }
  // A 60-frame animation of the skeleton at the path (the file manager
  // opens names in lower case).
  void WriteAnim(const std::string& file) {
    std::vector<uint8_t> bytes;
    ASSERT_NO_FATAL_FAILURE(StillAnimBytes(60, bytes));
    std::string lower = file;
    for (char& ch : lower) ch = (char)tolower((unsigned char)ch);
    const std::filesystem::path path = std::filesystem::path(m_H.Folder()) / lower;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  }
  // The geometry becomes the collision of the player's domain.
  void BuildLevel(const quadgeometry::QuadGeometry& g) {
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(g.v, g.p, 317);
    quadgeometry::NamedTreeReader reader(bytes, 317, "bench.col");
    ASSERT_TRUE(m_LevelTree.Read(reader));
    delete m_pLevelMesh;
    m_pLevelMesh = new EMesh;
    EModel* pModel = new EModel();
    pModel->m_pCollisionTree = &m_LevelTree;
    m_pLevelMesh->SetModel(pModel);
    m_pLevelMesh->SetScale(EVec3(1, 1, 1));
    ECollisionManager* pCM = m_H.Player()->GetCollisionManager();
    ASSERT_NE(nullptr, pCM);
    pCM->SetRootDomainCollision(m_pLevelMesh);
  }

  EPhysics* Physics() { return m_H.Player()->GetPhysics(); }
  EPlayerPhysics* PlayerPhysics() { return static_cast<EPlayerPhysics*>(Physics()); }
  void Face(const EVec3& vForward, const EVec3& vUp = EVec3(0.0f, 1.0f, 0.0f)) {
    Physics()->SetAbsRotation(vForward.Cross(vUp), vForward, vUp, true);
  }
  // The signed turn (degrees, toward the player's left positive) from the
  // direction to his facing.
  float FacingFrom(const EVec3& vFrom) {
    const EVec3 f = Physics()->GetForward();
    return (float)(std::atan2(vFrom.Cross(f).y, vFrom.Dot(f)) * 180.0 / M_PI);
  }
  void SetTime(double t) { m_H.SetSimTime(t, kDt); }
  double Now() { return m_H.App().GetSimElapsedTime(); }
  bool InAction(int iAction) { return m_H.Player()->InAction(iAction); }
  void SetLevelScript(const std::string& fields) { m_H.Run(m_H.GlobalScript(), "self.levelScript = {" + fields + "}"); }
  // The world direction of the movement stick at (x, y).
  EVec3 StickDir(int x, int y) {
    Input in;
    in.m_nMoveX = x;
    in.m_nMoveY = y;
    EVec3 v;
    m_H.App().GetControlHandler(kCONTROL_PLAYER)->GetPlayerControlInputWorldSpace(in, v, false, false);
    return v;
  }
  std::vector<ESkelAnim*> Anims() {
    std::vector<ESkelAnim*> v;
    EList<ESkelAnim*>& list = m_pSkeleton->GetSkelAnims();
    for (POSITION pos = list.GetHeadPosition(); pos;) v.push_back(list.GetNext(pos));
    return v;
  }
  // The animation's file, in lower case with forward slashes.
  static std::string FileOf(const ESkelAnim* pAnim) {
    std::string s = pAnim->GetFullName();
    for (char& ch : s) ch = ch == '\\' ? '/' : (char)tolower((unsigned char)ch);
    return s;
  }
  // The names of the cues played ("play ") or stopped ("stop ") since the
  // sound log was last cleared.
  std::vector<std::string> Cues(const char* szVerb = "play ") {
    std::vector<std::string> names;
    HarnessSoundManager& sound = m_H.Sound();
    const size_t n = strlen(szVerb);
    for (const std::string& call : sound.m_Calls) {
      if (call.compare(0, n, szVerb) != 0) continue;
      const size_t uCue = std::stoul(call.substr(n));
      names.push_back(uCue >= 1 && uCue <= sound.m_CueNames.size() ? sound.m_CueNames[uCue - 1] : "?");
    }
    return names;
  }

  ControlHarness m_H;
  ESkeleton* m_pSkeleton = nullptr;
  bool m_bOwnAnimManager = false;
  std::vector<std::pair<int*, int>> m_SavedActions;
  ECollisionTree m_LevelTree;
  EMesh* m_pLevelMesh = nullptr;  // owns its model
};

}  // namespace playerbench

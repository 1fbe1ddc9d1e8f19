// The bench of the attach and traversal-mode tests: the control bench with
// an action table holding every player action, props with script classes
// and line shapes filed with the real collision manager, stand-ins that
// record the cantilever record, and hand-built level walls.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "JanWriter.h"
#include "SkeletonWriter.h"
#include "ControlHarness.h"
#include "PlayerBench.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PropEntities.h"
#include "Game/CantileverControlHandler.h"
#include "Game/GameApp.h"
#include "Game/PlayerControlHandler.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Model.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/tests/QuadGeometry.h"

namespace attachbench {


// Reaches the player physics' held contact.
struct ContactPeek : EPlayerPhysics {
  static ETri3 EPlayerPhysics::*Poly() { return &ContactPeek::m_CollidePoly; }
  static EPlane EPlayerPhysics::*Plane() { return &ContactPeek::m_CollidePlane; }
};

// The cantilever mode's stand-in keeps a copy of the record it was started
// with (the record lives on the caller's stack).
class RecordingCantilever : public HarnessMode {
public:
  explicit RecordingCantilever(GameApp* pApp) : HarnessMode(pApp, kCONTROL_CANTILEVER, "cantilever") {}
  bool Activate(void* pData) override {
    m_bData = pData != nullptr;
    if (pData) m_Data = *static_cast<const CantileverActivateData*>(pData);
    m_bHit = m_bData && m_Data.m_pHit;
    if (m_bHit) m_Hit = *m_Data.m_pHit;
    return HarnessMode::Activate(pData);
  }
  bool m_bData = false, m_bHit = false;
  CantileverActivateData m_Data;
  EHitResult m_Hit{};
};

// Walls for the ledge tests: each strip's triangles keep their first edge
// horizontal, so the held triangle's top is the strip's top.
struct Walls : quadgeometry::QuadGeometry {
  // A vertical strip over the ground line a -> b, facing (b - a) x up.
  void Strip(const EVec3& a, const EVec3& b, float yLow, float yHigh, uint32_t flags) {
    const uint32_t n = (uint32_t)v.size();
    v.push_back(EVec3(a.x, yLow, a.z));   // n
    v.push_back(EVec3(b.x, yLow, b.z));   // n + 1
    v.push_back(EVec3(a.x, yHigh, a.z));  // n + 2
    v.push_back(EVec3(b.x, yHigh, b.z));  // n + 3
    collisionwriter::Poly t0, t1;
    t0.v[0] = n + 1, t0.v[1] = n, t0.v[2] = n + 3, t0.flags = flags;
    t1.v[0] = n + 2, t1.v[1] = n + 3, t1.v[2] = n, t1.flags = flags;
    p.push_back(t0);
    p.push_back(t1);
  }
  void Ground(float y, float z0, float z1, float x0 = -1000.0f, float x1 = 1000.0f) {
    Quad(EVec3((x0 + x1) * 0.5f, y, (z0 + z1) * 0.5f), EVec3(0, 1, 0), EVec3((x1 - x0) * 0.5f, 0, 0),
         EVec3(0, 0, (z1 - z0) * 0.5f), kSurfacePhysical);
  }
};

inline Input Stick(int x, int y) {
  Input in;
  in.m_nMoveX = x;
  in.m_nMoveY = y;
  return in;
}

inline Input Hold(int iButton, Input in = Input()) {
  in.m_aButtonDown[iButton] = 255;
  in.m_aAnalogButton[iButton] = 255;
  return in;
}

inline bool Near(const EVec3& a, const EVec3& b, float eps) { return (a - b).Length() <= eps; }

inline std::string Str(const EVec3& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

class AttachBench : public ::testing::Test {
protected:
  void SetUp() override {
    // Every player action gets the number of its state in the bench's
    // table (state 0 is a spare), with a transition between any two.
    std::string table = "ActionFile\nInit\n0\n";
    int n = 1;
#define BENCH_NUMBER_AS(id, name) m_Saved.push_back(kAS_##id), kAS_##id = n++, table += std::string(name) + "\n0\n";
    MESHENTITY_PLAYER_ACTIONS(BENCH_NUMBER_AS)
#undef BENCH_NUMBER_AS
    table += "[EndHeaders]\n";
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (i != j) table += "[" + std::to_string(i) + "," + std::to_string(j) + "]\n";
      }
    }
    table += "[End]\n";
    FILE* f = fopen((m_H.Folder() + "/bench.asd").c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(table.data(), 1, table.size(), f);
    fclose(f);
    ASSERT_TRUE(m_H.Player()->SetActionTable("bench.asd", false));

    m_H.InitRealModes();
    m_pFoot = static_cast<EPlayerControlHandler*>(m_H.App().GetControlHandler(kCONTROL_PLAYER));
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
    m_H.SetFrameCount(100);
    m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    m_pPhysics = m_H.Player()->GetPhysics();
    Place(EVec3(0, 0, 0), EVec3(0, 0, -1));
    m_H.SetAction(kAS_Stand);
  }
  void TearDown() override {
    if (m_H.App().GetControlHandler() != m_pFoot) m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    if (m_pCanti) {
      if (m_H.App().m_pControlHandler == m_pCanti) m_H.App().m_pControlHandler = nullptr;
      m_H.App().m_aControlHandlers[kCONTROL_CANTILEVER] = m_pSavedCanti;
      delete m_pCanti;
    }
    if (m_H.Player()->GetPhysics()->GetAttachParent()) m_H.Player()->GetPhysics()->DetachFromParent();
    DropProps();
    ECollisionManager::sm_CM.SetRootDomainCollision(nullptr);
    if (m_bOwnAnimManager) EAnimManager::Destroy();
    size_t i = 0;
#define BENCH_RESTORE_AS(id, name) kAS_##id = m_Saved[i++];
    MESHENTITY_PLAYER_ACTIONS(BENCH_RESTORE_AS)
#undef BENCH_RESTORE_AS
  }

  // ---- The player ----
  void Place(const EVec3& p, const EVec3& vForward) {
    m_pPhysics->SetAbsPosition(p, true);
    const EVec3 up(0, 1, 0);
    m_pPhysics->SetAbsRotation(vForward.Cross(up), vForward, up, true);
  }
  EPlayerPhysics* PlayerPhysics() { return static_cast<EPlayerPhysics*>(m_pPhysics); }
  int Type() { return m_H.App().GetControlHandlerType(); }
  // The on-foot mode, with the blocks that leaving a prop sets lifted.
  void BackOnFoot() {
    m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    m_pPhysics->SetNoAttachTime(0.0f);
    m_pPhysics->SetCollideIgnoreEntity(nullptr);
  }
  EHitResult* BodyHits() { return m_pFoot->CheckForSplines(EControlHandler::kSPLINELOC_Body, nullptr); }

  // ---- Props ----
  // Deletes the props made so far the way the game does, so that nothing
  // keeps pointing at them.
  void DropProps() {
    for (EEntity* e : m_Made) {
      if (EScriptObject* pScript = e->GetScriptObject()) pScript->SetEntity(nullptr);
      e->SetScriptObject(nullptr);
      m_H.App().DelayedDelete(e);
    }
    m_H.App().CleanupDestroyedEntities(false);
    m_Made.clear();
  }
  // A scripted entity whose script answers IsA for the class; the extra
  // script text runs with self too.
  template <class T>
  T* Prop(const char* szName, const char* szClass, const std::string& extra = "") {
    T* e = T::Create(m_H.Player()->GetOwnerDomain(), szName);
    m_Made.push_back(e);
    const std::string init = std::string("self.IsA = function(self, n) return n == '") + szClass + "' end " + extra;
    EScriptObject* pScript = m_H.App().GetScriptVM()->CreateScriptObject("HarnessLogger", szName, nullptr,
                                                                        init.c_str(), false, true, false, false);
    e->SetScriptObject(pScript);
    if (pScript) pScript->SetEntity(e);
    return e;
  }
  // Gives the prop a line through the points (normals may be empty) and
  // files it with the collision manager.
  void Line(EEntity* e, std::vector<EVec3> points, std::vector<EVec3> normals, float fRadius, int iTimes) {
    ELineCollision* pLines = new ELineCollision(e);
    pLines->SetRadius(fRadius);
    pLines->Init(points, normals, iTimes, nullptr, false);
    e->SetLineCollision(pLines);
    e->SetupDefaultCollision();
    e->SetVisible(true);
    ECollisionManager& cm = ECollisionManager::sm_CM;
    e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    cm.Unregister(e);
    cm.Register(e);
    e->GetPhysics()->SetCollisionType(CPT_Capsules);
    cm.Update(e);
  }
  RecordingCantilever* Cantilever() {
    if (!m_pCanti) {
      m_pCanti = new RecordingCantilever(&m_H.App());
      m_pSavedCanti = m_H.App().m_aControlHandlers[kCONTROL_CANTILEVER];
      m_H.App().m_aControlHandlers[kCONTROL_CANTILEVER] = m_pCanti;
    }
    return m_pCanti;
  }

  // ---- Animations ----
  // Gives the player a mesh with a two-joint skeleton to play animations on.
  void GiveSkeleton() { playerbench::GiveTwoJointSkeleton(m_H.Player(), m_bOwnAnimManager); }
  // Writes an animation of the skeleton, standing still, iFrames long, at
  // the path under the bench's folder.
  void WriteAnim(const std::string& path, int iFrames) {
    std::vector<uint8_t> bytes;
    ASSERT_NO_FATAL_FAILURE(playerbench::StillAnimBytes(iFrames, bytes));
    const std::string full = m_H.Folder() + "/" + path;
    for (size_t k = 1; k < full.size(); ++k) {
      if (full[k] == '/') mkdir(full.substr(0, k).c_str(), 0755);
    }
    FILE* f = fopen(full.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }

  // ---- Level geometry ----
  void Build(const quadgeometry::QuadGeometry& g) {
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(g.v, g.p, 317);
    quadgeometry::NamedTreeReader s(bytes, 317, "walls.col");
    ASSERT_TRUE(m_Tree.Read(s));
    EModel* pModel = new EModel();
    pModel->m_pCollisionTree = &m_Tree;
    m_Mesh.SetModel(pModel);
    m_Mesh.SetScale(EVec3(1, 1, 1));
    ECollisionManager::sm_CM.SetRootDomainCollision(&m_Mesh);
  }

  ControlHarness m_H;
  ECollisionTree m_Tree;
  EMesh m_Mesh;
  EPlayerControlHandler* m_pFoot = nullptr;
  EPhysics* m_pPhysics = nullptr;
  RecordingCantilever* m_pCanti = nullptr;
  EControlHandler* m_pSavedCanti = nullptr;
  std::vector<EEntity*> m_Made;
  std::vector<int> m_Saved;
  bool m_bOwnAnimManager = false;
};

}  // namespace attachbench

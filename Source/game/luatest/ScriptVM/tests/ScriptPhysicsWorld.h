// The script world with what moving things needs: the memory stack the
// physics sweeps work on and, when a test builds it, level geometry of a
// floor at y = 0 written as a collision tree; the simulated step is 1/30 s.
#pragma once

#include <vector>

#include "ScriptWorldFixture.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/tests/QuadGeometry.h"

class ScriptPhysicsTest : public ScriptWorldTest {
protected:
  ScriptPhysicsTest() : m_stack(1u << 20) {}
  void SetUp() override {
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_stack);
    ScriptWorldTest::SetUp();
    app.m_fSimDeltaTime = 1.0f / 30.0f;
  }
  void TearDown() override {
    ECollisionManager::sm_CM.SetRootDomainCollision(nullptr);
    ScriptWorldTest::TearDown();
    BindThreadLocalStack(m_pOldStack);
  }
  // The floor as the level's collision geometry.
  void BuildFloor() {
    quadgeometry::QuadGeometry g;
    g.Quad(EVec3(0, 0, 0), EVec3(0, 1, 0), EVec3(2000, 0, 0), EVec3(0, 0, 2000));
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(g.v, g.p, 317);
    quadgeometry::NamedTreeReader s(bytes, 317, "floor.col");
    ASSERT_TRUE(m_tree.Read(s));
    EModel* pModel = new EModel();  // the mesh's; the tree stays the fixture's
    pModel->m_pCollisionTree = &m_tree;
    m_mesh.SetModel(pModel);
    ECollisionManager::sm_CM.SetRootDomainCollision(&m_mesh);
  }
  // A mover: one sphere of the radius at its centre, colliding with the level.
  EMeshEntity* Ball(const char* szName, const EVec3& vPos, float fRadius) {
    EMeshEntity* e = Make(szName, vPos);
    const ESphere s(EVec3(0, 0, 0), fRadius);
    e->GetPhysics()->SetCollision(&s, 1);
    e->GetPhysics()->SetFlag(PHYSICS_COLLIDER, true);
    return e;
  }
  // The three numbers of a script expression as a vector.
  EVec3 Vec(const std::string& call) {
    Run(("gX, gY, gZ = " + call).c_str());
    return EVec3(Num("gX"), Num("gY"), Num("gZ"));
  }

  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  ECollisionTree m_tree;
  EMesh m_mesh;
};

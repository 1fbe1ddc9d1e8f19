// The world the physics suites move things in: the memory stack the
// collision code works on, a collision manager with its domain, an
// application whose simulated step is 1/30 s, a root mesh wearing a written
// collision tree, and the entities a test makes, deleted after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CollisionTreeWriter.h"
#include "QuadGeometry.h"
#include "Game/PCGameApp.h"
#include "ScriptVM/tests/ScriptVMTestUtil.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"

class CollisionWorld : public ScriptVMTest {
protected:
  CollisionWorld() : m_stack(1u << 20) {}
  void SetUp() override {
    ScriptVMTest::SetUp();
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_stack);
    m_pDomain = new EDomain(nullptr, &m_cm);
    m_app.m_fSimDeltaTime = 1.0f / 30.0f;
    gGameApp = &m_app;
  }
  void TearDown() override {
    m_cm.SetRootDomainCollision(nullptr);
    for (EEntity* e : m_made) {
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    delete m_pDomain;
    m_app.m_pGlobalEntity = nullptr;
    gGameApp = nullptr;
    BindThreadLocalStack(m_pOldStack);
    ScriptVMTest::TearDown();
  }
  // The geometry written as a collision tree named szName and worn by the
  // root mesh (at unit scale when asked). The mesh owns its model; a
  // rebuilt world replaces the one made before.
  void BuildWorld(const quadgeometry::QuadGeometry& g, const char* szName, bool bUnitScale) {
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(g.v, g.p, 317);
    quadgeometry::NamedTreeReader s(bytes, 317, szName);
    ASSERT_TRUE(m_tree.Read(s));
    EModel* model = new EModel();
    model->m_pCollisionTree = &m_tree;
    m_mesh.SetModel(model);
    if (bUnitScale) m_mesh.SetScale(EVec3(1, 1, 1));
    delete m_pBuiltModel;
    m_pBuiltModel = model;
    m_cm.SetRootDomainCollision(&m_mesh);
  }
  template <class T>
  T* Make(const char* szName) {
    T* e = new T(m_pDomain, szName);
    e->InitEntity(m_pDomain);
    m_made.push_back(e);
    return e;
  }

  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  ECollisionManager m_cm{false};
  EDomain* m_pDomain = nullptr;
  ECollisionTree m_tree;
  EMesh m_mesh;
  EModel* m_pBuiltModel = nullptr;  // owned by m_mesh
  PCGameApp m_app;
  std::vector<EEntity*> m_made;
};

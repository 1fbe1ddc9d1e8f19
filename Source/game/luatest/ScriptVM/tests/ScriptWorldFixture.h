// A script host beside an application with its domain tree, the level's
// collision grid and a few test classes: the fixture of the natives that
// spawn, find, visit and flag entities and script objects.
#pragma once

#include <string>

#include "ScriptVMTestUtil.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"

class ScriptWorldTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    ASSERT_EQ(0, gEntities.GetNumSlots());
    gGameApp = &app;
    app.BuildDomainTree();
    WriteClass("props.Crate", "  o.Type = 'Crate'\n  o.onSpawn = function(self) Log('spawn ' .. self.Name) end\n");
    WriteClass("test.NoEntity", "  o.EntityType = -1\n");
    WriteClass("test.Thing", "  o.Type = 'Thing'\n");
    ASSERT_TRUE(Run("gLog = ''\nfunction Log(s) gLog = gLog .. s .. ';' end\n"
                    "function NameOf(t) if t then return t.Name end end\n"));
  }
  void TearDown() override {
    app.m_pPlayer = nullptr;
    EArray<EEntity*> remaining(kMEMTYPE_Entity);
    for (EEntityIter it(nullptr); it; ++it) remaining.AddData(*it);
    for (int i = 0; i < remaining.Num(); ++i) app.DelayedDelete(remaining[i]);
    vm.DestroyDeletedScriptObjects();
    for (int i = 0; i < app.m_aDelayedDeleteEntities.Num(); ++i) delete app.m_aDelayedDeleteEntities[i];
    app.m_aDelayedDeleteEntities.Empty();
    if (vm.IsInitialised()) vm.Shutdown();
    gGameApp = nullptr;
    ScriptVMTest::TearDown();
  }
  // A mesh entity with a script object of the class (none for a null
  // class) at the position, in the level domain unless told otherwise.
  EMeshEntity* Make(const char* szName, const EVec3& vPos, const char* szClass = "test.Thing",
                    EDomain* pDomain = nullptr) {
    EMeshEntity* e = EMeshEntity::Create(pDomain ? pDomain : app.m_pLevelDomain, szName);
    if (szClass) EXPECT_TRUE(e->AttachScript(szClass, szName, nullptr, false, true, false));
    e->GetPhysics()->SetPosition(vPos);
    e->SetVisible(true);
    return e;
  }
  // Files the entity in its domain's collision grid with a small sphere.
  void File(EEntity* e) {
    const ESphere sphere(EVec3(0, 0, 0), 0.5f);
    e->GetPhysics()->SetCollision(&sphere, 1);
    e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    if (ECollisionManager* pCM = e->GetCollisionManager()) pCM->Update(e);
  }
  // The player: a scripted mesh entity of the main domain.
  EMeshEntity* MakePlayer(const EVec3& vPos) {
    EMeshEntity* p = Make("Player", vPos, "test.Thing", app.m_pMainDomain);
    app.m_pPlayer = p;
    return p;
  }
  std::string Str(const std::string& expr) {
    Run(("gStrValue = " + expr + "\ngStr = tostring(gStrValue)").c_str());
    lua_getglobal(L, "gStr");
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return s;
  }

  PCGameApp app;
};

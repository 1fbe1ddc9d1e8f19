// A script host beside an application with its domain tree, the level's
// collision grid and a few test classes: the fixture of the natives that
// spawn, find, visit and flag entities and script objects.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    if (szClass) {
      EXPECT_TRUE(e->AttachScript(szClass, szName, nullptr, false, true, false));
    }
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

  // The line the count check of the call's native writes for its "need
  // ..." text.
  static std::string CountLine(const char* szCall, const char* szNeed) {
    const std::string fn(szCall, strchr(szCall, '(') - szCall);
    return "[dostring](1) " + fn + " (null): invalid # of arguments (" + szNeed + ")";
  }
  // Rules of calls (.call) and their trace (.trace, a part of the expected
  // line, null for none), each run as "gR = <call>": with a trace, the line
  // comes once and the call gives nothing (a "need" trace is the whole count
  // line, alone); with none, no count complaint.
  template <class Rules>
  void ExpectArgRules(const Rules& rules) {
    for (const auto& c : rules) {
      m_Lines.clear();
      ASSERT_TRUE(Run((std::string("gR = 'kept'; gR = ") + c.call).c_str())) << c.call;
      if (c.trace) {
        EXPECT_EQ(1, CountLines(c.trace)) << c.call << "\n" << AllLines();
        EXPECT_EQ("nil", Str("gR")) << c.call;
        if (strncmp(c.trace, "need", 4) == 0) {
          ASSERT_EQ(1u, m_Lines.size()) << AllLines();
          EXPECT_EQ(CountLine(c.call, c.trace), m_Lines[0]);
        }
      } else {
        EXPECT_EQ(0, CountLines("invalid # of arguments")) << c.call << "\n" << AllLines();
      }
    }
  }
  // Calls (.call) with a wrong count and the "need ..." text (.need) of
  // their native: the count line alone, and nothing given.
  template <class Counts>
  void ExpectCountRules(const Counts& counts) {
    for (const auto& c : counts) {
      m_Lines.clear();
      ASSERT_TRUE(Run((std::string("gR = 'kept'; gR = ") + c.call).c_str())) << c.call;
      ASSERT_EQ(1u, m_Lines.size()) << c.call << "\n" << AllLines();
      EXPECT_EQ(CountLine(c.call, c.need), m_Lines[0]);
      EXPECT_EQ("nil", Str("gR")) << c.call;
    }
  }
  // Each native of the counts at its least and most arguments with every
  // argument one odd value, then with one odd argument among live ones:
  // every call runs to its end.
  template <class Counts>
  void SweepOddArgs(const Counts& counts, const std::vector<const char*>& odd, const std::string& live) {
    for (const auto& c : counts) {
      const std::string fn(c.call, strchr(c.call, '(') - c.call);
      const char* szNeed = c.need + 5;
      const int iMin = atoi(szNeed);
      const int iMax = strchr(szNeed, '-') ? atoi(strchr(szNeed, '-') + 1) : iMin;
      for (const char* v : odd) {
        for (int iOdd = -1; iOdd < iMax; ++iOdd) {
          for (int n : {iMin, iMax}) {
            std::string call = fn + "(";
            for (int i = 0; i < n; ++i) call += std::string(i ? ", " : "") + (iOdd < 0 || i == iOdd ? v : live);
            call += ")";
            ASSERT_TRUE(Run(call.c_str())) << call;
          }
        }
      }
    }
  }

  PCGameApp app;
};

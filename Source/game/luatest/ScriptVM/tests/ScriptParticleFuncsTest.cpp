// The particle natives as scripts call them: emitters made in the level's
// domain, handed back as entity ids, and their emission settings.
#include <vector>

#include "ScriptVMTestUtil.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/Scene.h"

// Runs the particle natives as Lua text and checks the C++ emitter behind each call. SetUp puts a
// scene manager of the fixture's own, with a child domain named Level, into the host app, and
// emitters made by scripts land in that domain. A test leaves the returned id in a Lua global,
// turns it into an entity with Emitter and reads the settings through getters. TearDown finds what
// is left through Made, so the domain must outlive the emitters.
class ScriptParticleFuncsTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    m_pLevel = m_Scenes.GetDefaultSceneRootDomain()->CreateChildDomain("Level");
    m_pPrevScenes = m_HostApp.m_pSceneManager;
    m_HostApp.m_pSceneManager = &m_Scenes;
  }
  void TearDown() override {
    // Made returns a separate vector, so deletes that free slots in gEntities do not disturb this
    // loop.
    for (EEntity* e : Made()) {
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    // m_Scenes ends with the fixture, so the host must stop pointing at it; this also undoes the
    // null that the first test leaves there.
    m_HostApp.m_pSceneManager = m_pPrevScenes;
    ScriptVMTest::TearDown();
  }
  // The live entities of the level domain.
  std::vector<EEntity*> Made() {
    std::vector<EEntity*> out;
    for (int i = 0; i < gEntities.GetNumSlots(); ++i) {
      const EEntityInfo& info = gEntities.GetInfo(i);
      if (!info.IsFree() && info.ptr && info.domain == m_pLevel) out.push_back(info.ptr);
    }
    return out;
  }
  // Gives null when the global holds no id, the id finds no entity or the entity is of another
  // class, so the cast runs only after IsA has passed. The pop keeps the Lua stack level on every
  // path.
  EParticleEmitterEntity* Emitter(const char* szGlobal) {
    lua_getglobal(L, szGlobal);
    EEntity* e = lua_isid(L, -1) ? EEntity::FromScriptId(lua_toid(L, -1)) : nullptr;
    lua_pop(L, 1);
    return e && e->IsA(EParticleEmitterEntity::StaticClass()) ? static_cast<EParticleEmitterEntity*>(e) : nullptr;
  }

  ESceneManager m_Scenes;
  ESceneManager* m_pPrevScenes = nullptr;
  EDomain* m_pLevel = nullptr;
};

TEST_F(ScriptParticleFuncsTest, CreateParticleEmitterMakesAnEmitterInTheLevelWithItsCounts) {
  ASSERT_TRUE(Run("gSpark = CreateParticleEmitter('Spark', 20.7, 5.9)"));
  EParticleEmitterEntity* e = Emitter("gSpark");
  ASSERT_NE(nullptr, e);
  EXPECT_STREQ("Spark", e->GetName());
  EXPECT_EQ(m_pLevel, e->GetOwnerDomain());
  EXPECT_EQ(nullptr, e->GetScriptObject());
  // A newly made emitter has no particle slots yet, so it is woken before its maximum is read;
  // 20.7 has become 20.
  e->WakeUp(true);
  EXPECT_EQ(20, e->GetMaxParticles());
  EXPECT_FLOAT_EQ(5.0f, e->GetParticlesToEmit());  // injected at once, truncated

  // Unnamed emitters take the next free number of the run, skipping the
  // names of script objects.
  ASSERT_TRUE(Run("gFirst = CreateParticleEmitter('', 4)"));
  EParticleEmitterEntity* pFirst = Emitter("gFirst");
  ASSERT_NE(nullptr, pFirst);
  int n = -1;
  // The number depends on what the run has already used, so it is parsed instead of assumed. If
  // gFirst is ParticleEmitter3, the script object takes 4 and gSecond must be 5.
  ASSERT_EQ(1, sscanf(pFirst->GetName(), "ParticleEmitter%d", &n)) << pFirst->GetName();
  WriteClass("test.Named", "");
  const std::string taken = "ParticleEmitter" + std::to_string(n + 1);
  ASSERT_NE(nullptr, vm.CreateScriptObject("test.Named", taken.c_str(), nullptr, nullptr, false, false, true, false));
  ASSERT_TRUE(Run("gSecond = CreateParticleEmitter(nil, 4)"));
  ASSERT_NE(nullptr, Emitter("gSecond"));
  EXPECT_EQ("ParticleEmitter" + std::to_string(n + 2), Emitter("gSecond")->GetName());
  EXPECT_EQ(2, CountLines("creating unnamed emitter"));
  EXPECT_EQ(0.0f, Num("PEGetNumActiveParticles(gFirst)"));

  // Without a level there is nowhere to put one.
  m_HostApp.m_pSceneManager = nullptr;
  ASSERT_TRUE(Run("gNone = (CreateParticleEmitter('Lost', 4) == nil) and 1 or 0"));
  EXPECT_EQ(1.0f, Num("gNone"));
  // Spark, gFirst and gSecond; the refused call added nothing.
  EXPECT_EQ(3u, Made().size());
}

TEST_F(ScriptParticleFuncsTest, SettersStoreTheEmissionSettingsByTheirRules) {
  ASSERT_TRUE(Run("gSpark = CreateParticleEmitter('Spark', 8)"));
  EParticleEmitterEntity* e = Emitter("gSpark");
  ASSERT_NE(nullptr, e);
  // One lifetime value sets both ends of the range. Cone angles go in as degrees and are read back
  // as radians, 45 giving 0.785. Colours are divided by 255: 51 gives 0.2, and 510 would give 2
  // but stops at 1.
  ASSERT_TRUE(Run("PESetActive(gSpark, 1) gOn = PEGetActive(gSpark)\n"
                  "PESetParticlesPerSec(gSpark, 10, 5)\n"
                  "PESetParticleLifetime(gSpark, 2)\n"
                  "PESetParticleSpeed(gSpark, 0.5, 1.5)\n"
                  "PESetConeAngle(gSpark, 45, 90)\n"
                  "PESetParticleSize(gSpark, 0.25, 0.75)\n"
                  "PESetStartColor(gSpark, 255, 0, 510, 51)"));
  EXPECT_EQ(1.0f, Num("gOn"));
  EXPECT_TRUE(e->GetActive());
  EXPECT_FLOAT_EQ(5.0f, e->GetMinParticlesPerSec());  // a minimum above the maximum ends equal to it
  EXPECT_FLOAT_EQ(5.0f, e->GetMaxParticlesPerSec());
  EXPECT_FLOAT_EQ(2.0f, e->GetMinParticleLifetime());
  EXPECT_FLOAT_EQ(2.0f, e->GetMaxParticleLifetime());
  EXPECT_FLOAT_EQ(0.5f, e->GetMinParticleSpeed());
  EXPECT_FLOAT_EQ(1.5f, e->GetMaxParticleSpeed());
  EXPECT_NEAR(0.7853982f, e->GetMinConeAngle(), 1e-6f);
  EXPECT_NEAR(1.5707964f, e->GetMaxConeAngle(), 1e-6f);
  EXPECT_FLOAT_EQ(0.25f, e->GetParticleMinSize());
  EXPECT_FLOAT_EQ(0.75f, e->GetParticleMaxSize());
  const EVec4 c = e->GetStartColor();
  EXPECT_NEAR(1.0f, c.x, 1e-3f);
  EXPECT_NEAR(0.0f, c.y, 1e-3f);
  EXPECT_NEAR(1.0f, c.z, 1e-3f);  // clamped
  EXPECT_NEAR(0.2f, c.w, 1e-3f);

  // The rate setter names its usage on a wrong count and changes nothing.
  m_Lines.clear();
  // Both calls share one chunk, so the emitter being off afterwards shows that a wrong count does
  // not abort the script.
  ASSERT_TRUE(Run("PESetParticlesPerSec(gSpark, 3) PESetActive(gSpark, 0)"));
  EXPECT_EQ(1, CountLines("ScriptVM Usage: PESetParticlesPerSec(lua_obj,fMin,fMax);")) << AllLines();
  EXPECT_EQ(0, CountLines("invalid # of arguments"));
  EXPECT_FLOAT_EQ(5.0f, e->GetMaxParticlesPerSec());
  EXPECT_FALSE(e->GetActive());
}

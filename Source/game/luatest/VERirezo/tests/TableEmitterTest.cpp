// Table emitters: entries grown on demand, and the clean-up that takes a
// dead emitter's live affectors (and their scripts) with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/tests/ScriptVMTestUtil.h"
#include "VERirezo/Domain.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/TableEmitterEntity.h"

namespace {

// Builds real entities in a domain of its own, links them through a table emitter and checks what
// the table holds after indexing and after CleanupReferences. Make creates an entity, attaches a
// script if asked, and records the pointer, so tests mark entities dead but must not delete them.
// TearDown frees the entities first, then the domain they were created in, and shuts the script
// machine down last.
class TableEmitters : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    m_pDomain = new EDomain(nullptr, nullptr);
    WriteClass("test.Puff", "");
  }
  void TearDown() override {
    for (EEntity* e : m_made) {
      // Entities that a test has already marked dead are not marked a second time, only deleted.
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    delete m_pDomain;
    ScriptVMTest::TearDown();
  }
  template <class T> T* Make(const char* szName, bool bScript = false) {
    T* e = T::Create(m_pDomain, szName);
    m_made.push_back(e);
    if (bScript) e->SetScriptObject(vm.CreateScriptObject("test.Puff", szName, e, nullptr, false, true, false, false));
    return e;
  }
  EDomain* m_pDomain = nullptr;
  std::vector<EEntity*> m_made;
};

TEST_F(TableEmitters, EntriesAppearOnDemandAndEmpty) {
  ETableEmitterEntity* t = Make<ETableEmitterEntity>("table");
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(ETableEmitterEntity::StaticClass(), EEntity::EClassInfo::Lookup((int32_t)13));
  EXPECT_STREQ("EntityType_TableEmitter", t->DynamicClass()->m_szName);
  EXPECT_EQ(0u, t->GetNumEntries());
  EParticleEmitterEntity* e = Make<EParticleEmitterEntity>("e");
  (*t)[5].m_pParticleEmitter = e;
  // Indexing is what grows the table: asking for entry 5 of an empty one creates entries 0 to 5,
  // and those skipped over have null links.
  ASSERT_EQ(6u, t->GetNumEntries());
  for (unsigned i = 0; i < 5; ++i) {
    EXPECT_EQ(nullptr, (*t)[i].m_pParticleEmitter) << i;
    EXPECT_EQ(nullptr, (*t)[i].m_pAffector0) << i;
    EXPECT_EQ(nullptr, (*t)[i].m_pAffector1) << i;
  }
  EXPECT_EQ(e, (*t)[5].m_pParticleEmitter);
  (*t)[2].m_pAffector1 = nullptr;
  EXPECT_EQ(6u, t->GetNumEntries()) << "an existing entry does not grow the table";
  (*t)[6];
  // An index equal to the count is the smallest one that grows the table.
  EXPECT_EQ(7u, t->GetNumEntries());
  EXPECT_EQ(e, (*t)[5].m_pParticleEmitter) << "growing keeps the entries";
}

TEST_F(TableEmitters, ADeadEmitterTakesItsLiveAffectorsScriptsWithIt) {
  ETableEmitterEntity* t = Make<ETableEmitterEntity>("table");
  EParticleEmitterEntity* gone = Make<EParticleEmitterEntity>("gone");
  EParticleEmitterEntity* kept = Make<EParticleEmitterEntity>("kept");
  EParticleEmitterEntity* goneToo = Make<EParticleEmitterEntity>("goneToo");
  EParticleAffectorEntity* live = Make<EParticleAffectorEntity>("live", true);
  EParticleAffectorEntity* dead = Make<EParticleAffectorEntity>("dead", true);
  EParticleAffectorEntity* alone = Make<EParticleAffectorEntity>("alone", true);
  EParticleAffectorEntity* other = Make<EParticleAffectorEntity>("other", true);
  EParticleAffectorEntity* shared = Make<EParticleAffectorEntity>("shared", true);
  // The checks at the end dereference these scripts, so the test stops here if one was not
  // created.
  ASSERT_TRUE(live->GetScriptObject() && dead->GetScriptObject() && shared->GetScriptObject());
  (*t)[0] = EmitterData();
  (*t)[0].m_pParticleEmitter = gone;
  (*t)[0].m_pAffector0 = live;
  (*t)[0].m_pAffector1 = dead;
  // An affector that dies alone only leaves an empty link.
  (*t)[1].m_pParticleEmitter = kept;
  (*t)[1].m_pAffector0 = alone;
  (*t)[1].m_pAffector1 = other;
  // One affector in both places is removed once.
  (*t)[2].m_pParticleEmitter = goneToo;
  (*t)[2].m_pAffector0 = shared;
  (*t)[2].m_pAffector1 = shared;

  // Marking does not free the memory, which happens in TearDown, so the table's pointers still
  // lead to real objects when CleanupReferences follows them.
  gone->InternalDelayedDelete();
  dead->InternalDelayedDelete();
  alone->InternalDelayedDelete();
  goneToo->InternalDelayedDelete();
  // Output from the steps above is dropped, so the count of double removals below covers the
  // clean-up alone.
  m_Lines.clear();
  t->CleanupReferences();

  struct Row {
    unsigned entry;
    EParticleEmitterEntity* emitter;
    EParticleAffectorEntity *a0, *a1;
  } rows[] = {{0, nullptr, nullptr, nullptr}, {1, kept, nullptr, other}, {2, nullptr, nullptr, nullptr}};
  // Entry 0 loses both links although live is not dead, because its emitter is. Entry 1 keeps its
  // living emitter and loses only alone. The indices stay below 3, so reading here cannot grow the
  // table and upset the final count.
  for (const Row& r : rows) {
    EXPECT_EQ(r.emitter, (*t)[r.entry].m_pParticleEmitter) << r.entry;
    EXPECT_EQ(r.a0, (*t)[r.entry].m_pAffector0) << r.entry;
    EXPECT_EQ(r.a1, (*t)[r.entry].m_pAffector1) << r.entry;
  }
  EXPECT_TRUE(live->GetScriptObject()->IsBeingRemoved()) << "the live affector's script goes";
  EXPECT_TRUE(shared->GetScriptObject()->IsBeingRemoved());
  EXPECT_FALSE(other->GetScriptObject()->IsBeingRemoved()) << "a living entry keeps its affectors";
  EXPECT_FALSE(live->IsDead()) << "only the script is removed; the entity goes with it later";
  EXPECT_EQ(0, CountLines("Double DelayedRemoveScript")) << AllLines();
  EXPECT_EQ(3u, t->GetNumEntries()) << "entries are never removed";
}

}  // namespace

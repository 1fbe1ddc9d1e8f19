// Entities without the application: the class records, construction,
// flags, simulation culling, the entity table with its iterator, domain
// links, sleeping, physics, the first step of deletion and the searches of
// domains through their entities.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "Entity/PropEntities.h"
#include "Game/PCGameApp.h"
#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "TWMath/Curve.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/Light.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/MeshEmitterEntity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/TableEmitterEntity.h"

namespace {

// The console callback is a plain function without a context argument, so it finds the running
// test's lines through this pointer. Null means that nobody is listening.
std::vector<std::string>* s_pLines = nullptr;
void CaptureLine(const char* text) {
  if (s_pLines) s_pLines->push_back(text ? text : "");
}

// Every test starts and ends with an empty entity table.
class EntityWorld : public ::testing::Test {
protected:
  // Builds the tree root, MainGame, Level with Inventory beside MainGame. Only MainGame is given
  // the real collision manager and Level inherits it, so Inventory serves as the place where
  // entities are not registered for collision. The two asserts stop a test from starting on slots
  // or iterations left by an earlier one.
  void SetUp() override {
    ASSERT_EQ(0, gEntities.GetNumSlots());
    ASSERT_EQ(0, EEntityIter::GetNumActive());
    m_pRoot = new EDomain(nullptr, nullptr);
    m_pMain = m_pRoot->CreateChildDomain("MainGame", &ECollisionManager::sm_CM);
    m_pLevel = m_pMain->CreateChildDomain("Level");
    m_pInv = m_pRoot->CreateChildDomain("Inventory");
    s_pLines = &m_lines;
    g_ErrorManager.SetConsoleCallback(CaptureLine);
  }
  // Collects the entities that others made, then requests deletion and deletes, and removes the
  // domains last. The callback is unhooked first so that nothing is written into m_lines while the
  // test is being taken down.
  void TearDown() override {
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pLines = nullptr;
    // A player brings its companion and backpack; without an application
    // nobody else deletes them.
    const std::vector<EEntity*> made = m_made;
    // Walks a copy because m_made grows inside the loop, which could move its storage and make the
    // iterators invalid.
    for (EEntity* e : made) {
      if (!e->IsA(EPlayerEntity::StaticClass())) continue;
      for (EEntity* pOwned : {static_cast<EEntity*>(static_cast<EPlayerEntity*>(e)->GetBubble()),
                              static_cast<EEntity*>(static_cast<EPlayerEntity*>(e)->GetKnapsack())})
        if (pOwned) m_made.push_back(pOwned);
    }
    // A companion brings its six emitters.
    const std::vector<EEntity*> withOwned = m_made;
    // The second copy is taken after the companions were added, so a companion that came with a
    // player is searched for emitters too.
    for (EEntity* e : withOwned) {
      if (!e->IsA(EThoughtBubbleEntity::StaticClass())) continue;
      auto* b = static_cast<EThoughtBubbleEntity*>(e);
      for (EEntity* pOwned : {static_cast<EEntity*>(b->GetRollEmitter()), static_cast<EEntity*>(b->GetSpiroEmitter()),
                              static_cast<EEntity*>(b->GetSubCloudEmitter(0)),
                              static_cast<EEntity*>(b->GetSubCloudEmitter(1)),
                              static_cast<EEntity*>(b->GetSubCloudEmitter(2)), static_cast<EEntity*>(b->GetJumpEmitter())})
        if (pOwned) m_made.push_back(pOwned);
    }
    // A test may already have requested the deletion, which must not be repeated. For the others
    // the request has to come before delete, because the destructor asserts that the entity has
    // left its domain.
    for (EEntity* e : m_made) {
      if (!e->IsDead()) e->InternalDelayedDelete();
      delete e;
    }
    // By now no entity is linked to a domain. The checks that follow fail in the test that left
    // something behind instead of in the next one.
    delete m_pRoot;
    EXPECT_EQ(0, gEntities.GetNumSlots());
    EXPECT_EQ(0, ECollisionManager::sm_CM.GetNumRegistered());
  }
  // Create returns null when the entity table is full; such a result is passed on but not recorded
  // for deletion.
  template <class T> T* Make(EDomain* pDomain, const char* szName) {
    T* p = T::Create(pDomain, szName);
    if (p) m_made.push_back(p);
    return p;
  }
  // Counts lines and not occurrences: a text found twice in one line counts once.
  int Count(const char* szText) const {
    int n = 0;
    for (const std::string& s : m_lines) n += s.find(szText) != std::string::npos;
    return n;
  }
  // Names of the entities an iteration visits, joined by spaces.
  static std::string Visit(EDomain* pDomain, bool bRecurse, bool bAll) {
    // The order is that of the table's slots, not of creation, so a reused slot would show up in
    // the middle.
    std::string s;
    for (EEntityIter it(pDomain, bRecurse, bAll); it; ++it) s += std::string(s.empty() ? "" : " ") + it->GetName();
    return s;
  }

  EDomain* m_pRoot = nullptr;
  EDomain* m_pMain = nullptr;
  EDomain* m_pLevel = nullptr;
  EDomain* m_pInv = nullptr;
  std::vector<EEntity*> m_made;
  std::vector<std::string> m_lines;
};

// ---------------------------------------------------------------- records

TEST(EntityClassRecords, TheTwentyThreeRecordsWithTheirTypesAndParents) {
  // A type of -2 marks the records that the loop below does not look up by number; they can be
  // found by name.
  struct Row {
    const EEntity::EClassInfo* record;
    const char* name;
    int type;
    const EEntity::EClassInfo* parent;
  } rows[] = {
      {EEntity::StaticClass(), "EntityType_Base", 0, nullptr},
      {EMeshEntity::StaticClass(), "EntityType_Mesh", 1, EEntity::StaticClass()},
      {EParticleEmitterEntity::StaticClass(), "EntityType_ParticleEmitter", 2, EEntity::StaticClass()},
      {EParticleAffectorEntity::StaticClass(), "EntityType_ParticleAffector", 3, EEntity::StaticClass()},
      {ETableEmitterEntity::StaticClass(), "EntityType_TableEmitter", 13, EEntity::StaticClass()},
      {EFirestartingEntity::StaticClass(), "EntityType_Firestarting", 9, EEntity::StaticClass()},
      {EInvisibilityEntity::StaticClass(), "EntityType_Invisibility", 10, EEntity::StaticClass()},
      {EKnapsackEntity::StaticClass(), "EntityType_Knapsack", 12, EEntity::StaticClass()},
      {EPsiBlastEntity::StaticClass(), "EntityType_PsiBlast", 4, EMeshEntity::StaticClass()},
      {EThoughtBubbleEntity::StaticClass(), "EntityType_ThoughtBubble", 5, EMeshEntity::StaticClass()},
      {ETrapezeEntity::StaticClass(), "EntityType_Trapeze", 6, EMeshEntity::StaticClass()},
      {ETelekinesisEntity::StaticClass(), "EntityType_Telekinesis", 8, EMeshEntity::StaticClass()},
      {EMeshEmitterMeshEntity::StaticClass(), "EntityType_Mesh", 1, EMeshEntity::StaticClass()},
      {EBallTrailEntity::StaticClass(), "EBallTrailEntity", -2, EMeshEntity::StaticClass()},
      {EMMGravityEntity::StaticClass(), "EMMGravityEntity", -2, EMeshEntity::StaticClass()},
      {EMoverEntity::StaticClass(), "EMoverEntity", -2, EMeshEntity::StaticClass()},
      {EPlayerEntity::StaticClass(), "EPlayerEntity", -2, EMeshEntity::StaticClass()},
      {ERopeEntity::StaticClass(), "ERopeEntity", -2, EMeshEntity::StaticClass()},
      {ETightropeEntity::StaticClass(), "ETightropeEntity", -2, EMeshEntity::StaticClass()},
      {ETrampolineEntity::StaticClass(), "ETrampolineEntity", -2, EMeshEntity::StaticClass()},
      {EMeshEmitterEntity::StaticClass(), "EntityType_MeshEmitter", 11, EParticleEmitterEntity::StaticClass()},
      {ELineParticleEntity::StaticClass(), "ELineParticleEntity", -2, EParticleEmitterEntity::StaticClass()},
      {ESoftLineParticleEntity::StaticClass(), "ESoftLineParticleEntity", -2, ELineParticleEntity::StaticClass()},
  };
  int inList = 0;
  for (const EEntity::EClassInfo* p = EEntity::EClassInfo::GetHead(); p; p = p->m_pNext) {
    // Adds one for a match, so a record missing from the list makes the sum smaller than 23 and
    // one linked twice makes it larger.
    for (const Row& r : rows) inList += p == r.record;
  }
  EXPECT_EQ(23, inList) << "every record is in the list once";
  for (const Row& r : rows) {
    EXPECT_STREQ(r.name, r.record->m_szName);
    EXPECT_EQ(r.type, r.record->m_iType) << r.name;
    EXPECT_EQ(r.parent, r.record->m_pParent) << r.name;
    // A missing factory is allowed for the base record alone and required there.
    EXPECT_EQ(r.record != EEntity::StaticClass(), r.record->m_fnFactory != nullptr) << r.name;
    EXPECT_TRUE(r.record->IsSubclassOf(r.record)) << r.name;
    EXPECT_TRUE(r.record->IsSubclassOf(EEntity::StaticClass())) << r.name;
    EXPECT_FALSE(r.record->IsSubclassOf(nullptr)) << r.name;
    // EMeshEmitterMeshEntity shares type 1 and its name with EMeshEntity. A lookup can return just
    // one of them, and it returns EMeshEntity, so this record is left out.
    if (r.type != -2 && r.record != EMeshEmitterMeshEntity::StaticClass()) {
      EXPECT_EQ(r.record, EEntity::EClassInfo::Lookup((int32_t)r.type)) << r.name;
    }
  }
  EXPECT_FALSE(EMeshEntity::StaticClass()->IsSubclassOf(EPlayerEntity::StaticClass()));
}

TEST(EntityClassRecords, LookupsByTypeAndName) {
  EXPECT_EQ(nullptr, EEntity::EClassInfo::Lookup((int32_t)14));
  EXPECT_EQ(nullptr, EEntity::EClassInfo::Lookup((int32_t)-1));
  // Number 7 leads to ELineParticleEntity although its own record says -2, so the lookup does not
  // simply compare the records' types.
  EXPECT_EQ(ELineParticleEntity::StaticClass(), EEntity::EClassInfo::Lookup((int32_t)7));
  EXPECT_EQ(EPlayerEntity::StaticClass(), EEntity::EClassInfo::Lookup("EPlayerEntity"));
  // Names are compared with their case.
  EXPECT_EQ(nullptr, EEntity::EClassInfo::Lookup("eplayerentity"));
  // The cast picks the overload for names; a null name finds nothing.
  EXPECT_EQ(nullptr, EEntity::EClassInfo::Lookup((const char*)nullptr));
  EXPECT_EQ(EMeshEntity::StaticClass(), EEntity::EClassInfo::Lookup("EntityType_Mesh"));
  EXPECT_EQ(ESoftLineParticleEntity::StaticClass(), EEntity::EClassInfo::Lookup("ESoftLineParticleEntity"));
}

TEST_F(EntityWorld, TypeTestsFollowTheRecordsNotTheFixedSlots) {
  EEntity* line = Make<ELineParticleEntity>(m_pMain, "line");
  EEntity* soft = Make<ESoftLineParticleEntity>(m_pMain, "soft");
  EEntity* player = Make<EPlayerEntity>(m_pMain, "Ruzi");
  EEntity* emitted = Make<EMeshEmitterMeshEntity>(m_pMain, "emitted");
  EEntity* mesh = Make<EMeshEntity>(m_pMain, "mesh");
  ASSERT_TRUE(line && soft && player && emitted && mesh);

  // The exact test compares the type in the entity's own record, which is -2 for this class. The
  // loose test accepts the class that number 7 stands for and its subclasses, so soft passes it as
  // well.
  EXPECT_FALSE(line->IsA(EntityType_LineParticle, true));
  EXPECT_TRUE(line->IsA(EntityType_LineParticle, false));
  EXPECT_FALSE(soft->IsA(EntityType_LineParticle, true));
  EXPECT_TRUE(soft->IsA(EntityType_LineParticle, false));
  EXPECT_TRUE(soft->IsA(EntityType_ParticleEmitter, false));
  EXPECT_FALSE(player->IsA(EntityType_Mesh, true));
  EXPECT_TRUE(player->IsA(EntityType_Mesh, false));
  // An exact match by number does not prove the exact class: this record carries the same type 1
  // as EMeshEntity.
  EXPECT_TRUE(emitted->IsA(EntityType_Mesh, true));
  EXPECT_TRUE(mesh->IsA(EntityType_Mesh, true));
  EXPECT_FALSE(mesh->IsA(EntityType_ParticleEmitter, false));
  for (EEntity* e : {line, soft, player, emitted, mesh}) {
    EXPECT_FALSE(e->IsA(EntityType_None, false)) << e->GetName();
    // A number without a class matches nothing, even in the loose test.
    EXPECT_FALSE(e->IsA((int32_t)14, false)) << e->GetName();
    EXPECT_TRUE(e->IsA(EntityType_Base, false)) << e->GetName();
  }
  EXPECT_EQ(EPlayerEntity::StaticClass(), player->DynamicClass());
  // Given a record instead of a number, the exact test tells the player from a plain mesh entity.
  EXPECT_TRUE(player->IsA(EPlayerEntity::StaticClass(), true));
  EXPECT_FALSE(player->IsA(EMeshEntity::StaticClass(), true));
  EXPECT_TRUE(player->IsA(EMeshEntity::StaticClass(), false));
}

TEST_F(EntityWorld, EveryRecordWithAFactoryCreatesItsClassAndTheBaseRecordCreatesNothing) {
  int made = 0;
  for (const EEntity::EClassInfo* p = EEntity::EClassInfo::GetHead(); p; p = p->m_pNext) {
    // The base record is in the same list but has no factory.
    if (!p->m_fnFactory) continue;
    // The telekinesis claw cannot be made without its meshes (a missing one
    // ends the program); its own tests make it with stand-ins.
    if (p == ETelekinesisEntity::StaticClass()) continue;
    EEntity* e = p->Create(m_pLevel, p->m_szName);
    ASSERT_NE(nullptr, e) << p->m_szName;
    // Recorded before the checks, so that TearDown still removes the entity when one of them
    // fails.
    m_made.push_back(e);
    ++made;
    EXPECT_EQ(p, e->DynamicClass());
    EXPECT_EQ(m_pLevel, e->GetOwnerDomain());
    EXPECT_NE(EEntity::kNO_INDEX, e->GetEntityIndex());
    ASSERT_NE(nullptr, e->GetPhysics());
    EXPECT_EQ(e, e->GetPhysics()->GetOwner());
  }
  // 23 records less the base and the telekinesis one.
  EXPECT_EQ(21, made);

  // The base record has no factory: null with a trace instead of a call
  // through a null pointer.
  EXPECT_EQ(nullptr, EEntity::StaticClass()->Create(m_pLevel, "base"));
  EXPECT_EQ(1, Count("EntityType_Base: this entity class cannot be created"));
  // The sum is 21 made here, 1 holder, 2 brought by the player and 12 emitters for two companions,
  // since one companion is made by its own record and one by the player: 21 + 1 + 2 + 12 = 36.
  EXPECT_EQ(36, gEntities.GetNumSlots())
      << "the mesh emitter makes its holder, the player its companion and backpack, each companion six emitters";
}

// ---------------------------------------------------------------- entities

TEST_F(EntityWorld, ANewEntityAndItsEntryIntoTheWorld) {
  // Uses the constructor alone, without Create. There is then no slot, no physics and no class
  // record, and with a null domain the object may simply go out of scope.
  EMeshEntity loose(nullptr, "loose");
  EXPECT_EQ((uint32_t)ENTITY_VISIBLE, loose.GetEntityFlags());
  EXPECT_EQ(1u, loose.GetTransientFlags());
  EXPECT_EQ(EEntity::kNO_INDEX, loose.GetEntityIndex());
  EXPECT_EQ(EEntity::kNO_INDEX, loose.GetCollisionIndex());
  EXPECT_EQ(600.0f, loose.GetMaxLookDistance());
  EXPECT_EQ(0.0f, loose.GetSimulationCullDistanceSq());
  EXPECT_EQ(nullptr, loose.GetPhysics());
  EXPECT_EQ(nullptr, loose.DynamicClass());
  EXPECT_FALSE(loose.IsDead());

  EMeshEntity* e = Make<EMeshEntity>(m_pMain, "Crate");
  // The loose entity took no slot, so the first entity made with Create gets slot 0.
  EXPECT_EQ(0, e->GetEntityIndex());
  EXPECT_EQ(m_pMain, gEntities.GetInfo(0).domain);
  EXPECT_FALSE(e->DomainIsSleeping());
  // "MainGame" has the main collision manager; "Level" inherited it.
  EXPECT_NE(EEntity::kNO_INDEX, e->GetCollisionIndex());
  EXPECT_EQ(&ECollisionManager::sm_CM, e->GetCollisionManager());
  EMeshEntity* inv = Make<EMeshEntity>(m_pInv, "Pack");
  EXPECT_EQ(EEntity::kNO_INDEX, inv->GetCollisionIndex()) << "the inert manager registers nothing";

  // The move keeps slot 0 and rewrites the domain stored there. The collision registration ends
  // because the new domain's manager registers nothing.
  e->SetOwnerDomain(m_pInv);
  EXPECT_EQ(m_pInv, gEntities.GetInfo(0).domain);
  EXPECT_EQ(EEntity::kNO_INDEX, e->GetCollisionIndex());
  EXPECT_EQ(0, ECollisionManager::sm_CM.GetNumRegistered());
}

TEST(EntityDeathTest, ANullNameIsFatal) { EXPECT_DEATH(EMeshEntity(nullptr, nullptr), "pName"); }

TEST_F(EntityWorld, SimulationCullDistance) {
  EMeshEntity* e = Make<EMeshEntity>(m_pMain, "e");
  e->SetPosition(EVec3(10.0f, 0.0f, 0.0f));
  // With the entity at x = 10, origin is exactly 10 away and far is 990 away, so one of the two
  // points can be placed out of reach while the other decides.
  const EVec3 origin(0.0f, 0.0f, 0.0f), far(1000.0f, 0.0f, 0.0f);

  e->SetSimulationCullDistance(10.0f);
  // The square is kept so that distances can be compared without a root.
  EXPECT_EQ(100.0f, e->GetSimulationCullDistanceSq());
  EXPECT_TRUE(e->GetEntityFlag(ENTITY_HAS_CULL_DISTANCE));
  EXPECT_FALSE(e->ShouldBeSimulationCulled(origin, far)) << "exactly at the distance from the camera";
  EXPECT_FALSE(e->ShouldBeSimulationCulled(far, origin)) << "exactly at the distance from the player";
  // From x = -0.01 the distance is 10.01, and its square of about 100.2 exceeds 100. The player is
  // far off as well; being near either point is enough to keep the entity simulated.
  EXPECT_TRUE(e->ShouldBeSimulationCulled(EVec3(-0.01f, 0.0f, 0.0f), far));

  e->SetSimulationCullDistance(0.0f);
  EXPECT_EQ(0.0f, e->GetSimulationCullDistanceSq());
  EXPECT_FALSE(e->GetEntityFlag(ENTITY_HAS_CULL_DISTANCE));
  EXPECT_FALSE(e->ShouldBeSimulationCulled(far, far));
  // Reads back as -1 and not as its square 1, and like 0 it leaves the culling off.
  e->SetSimulationCullDistance(-1.0f);
  EXPECT_EQ(-1.0f, e->GetSimulationCullDistanceSq());
  EXPECT_FALSE(e->GetEntityFlag(ENTITY_HAS_CULL_DISTANCE));

  // The flag culls whatever the distances are: both points are at the origin and no cull distance
  // is set.
  e->SetEntityFlag(ENTITY_NOSIMULATE, true);
  EXPECT_TRUE(e->ShouldBeSimulationCulled(origin, origin));
  e->SetEntityFlag(ENTITY_NOSIMULATE, false);
  m_pMain->SetSleepFlag(true);
  EXPECT_TRUE(e->ShouldBeSimulationCulled(origin, origin)) << "its domain sleeps";
  m_pMain->SetSleepFlag(false);
  EXPECT_FALSE(e->ShouldBeSimulationCulled(origin, origin));
}

TEST_F(EntityWorld, SleepReachesEveryChildAndEntityOnlyOnAChange) {
  EMeshEntity* a = Make<EMeshEntity>(m_pMain, "a");
  EMeshEntity* b = Make<EMeshEntity>(m_pLevel, "b");
  m_pLevel->SetSleepFlag(true);
  EXPECT_TRUE(b->DomainIsSleeping());
  EXPECT_TRUE(b->GetPhysics()->IsDomainSleeping());
  // The level already sleeps by its own request here. That is not remembered, so waking the main
  // domain wakes it too.
  m_pMain->SetSleepFlag(true);
  m_pMain->SetSleepFlag(false);
  EXPECT_FALSE(m_pLevel->IsSleeping()) << "waking the parent wakes every child";
  EXPECT_FALSE(a->DomainIsSleeping());
  EXPECT_FALSE(b->DomainIsSleeping());
  EXPECT_FALSE(b->GetPhysics()->IsDomainSleeping());
  // A restricted iteration that stayed open would make the next one fatal.
  EXPECT_EQ(0, EEntityIter::GetNumActive());

  // An entity entering a sleeping domain takes its state.
  m_pInv->SetSleepFlag(true);
  // Nobody changes the sleep flag after the move, so the state must be taken over by
  // SetOwnerDomain itself.
  a->SetOwnerDomain(m_pInv);
  EXPECT_TRUE(a->DomainIsSleeping());
  EXPECT_TRUE(m_pLevel->IsChildOf(m_pRoot));
  // A domain counts as a child of itself.
  EXPECT_TRUE(m_pLevel->IsChildOf(m_pLevel));
  EXPECT_FALSE(m_pMain->IsChildOf(m_pLevel));
}

TEST_F(EntityWorld, ATriCacheableCollideeMovingToAnInvDomainIsReportedAndMoved) {
  EMeshEntity* e = Make<EMeshEntity>(m_pMain, "Boulder");
  // Triangle collision and the collidee flag together make the entity tri-cacheable. The trace is
  // only a report and the move is still carried out.
  e->GetPhysics()->SetCollisionType(CPT_Triangles);
  e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
  e->SetOwnerDomain(m_pInv);
  EXPECT_EQ(1, Count("Boulder is tri-cacheable and moving to inv domain"));
  EXPECT_EQ(m_pInv, e->GetOwnerDomain());
  e->GetPhysics()->SetFlag(PHYSICS_MOVINGGEOMETRY, true);
  // Goes back to the main domain first, so that the second move takes the same way as the first.
  // The count stays at 1 because of the flag set above.
  e->SetOwnerDomain(m_pMain);
  e->SetOwnerDomain(m_pInv);
  EXPECT_EQ(1, Count("tri-cacheable")) << "moving geometry is not tri-cached";
}

TEST_F(EntityWorld, NewPhysicsTakesOverTheOldStateAndTheParentLink) {
  EMeshEntity* parent = Make<EMeshEntity>(m_pMain, "parent");
  EMeshEntity* child = Make<EMeshEntity>(m_pMain, "child");
  child->SetPosition(EVec3(1.0f, 2.0f, 3.0f));
  child->SetVelocity(EVec3(4.0f, 0.0f, 0.0f));
  EXPECT_TRUE(child->AttachToParent(parent, nullptr, nullptr));
  EXPECT_EQ(parent, child->GetParentEntity());
  EXPECT_EQ(parent, child->GetUltimateParentEntity());

  // The position (1, 2, 3) and the attachment are carried over from the old physics, the velocity
  // (4, 0, 0) is not.
  EPhysics* replacement = new EPhysics(child);
  child->SetPhysics(replacement);
  EXPECT_EQ(replacement, child->GetPhysics());
  EXPECT_EQ(EVec3(1.0f, 2.0f, 3.0f), child->GetPosition());
  EXPECT_EQ(EVec3(0.0f, 0.0f, 0.0f), child->GetVelocity()) << "a new physics starts at rest";
  EXPECT_EQ(parent, child->GetParentEntity()) << "the new physics takes over the attachment";
  EXPECT_EQ(parent->GetPhysics(), child->GetPhysics()->GetAttachParent());
  // Two entities, two registrations: exchanging the physics must not add a second one for the
  // child.
  EXPECT_EQ(2, ECollisionManager::sm_CM.GetNumRegistered()) << "the child is still registered once";

  // A dead parent is dropped by the clean-up.
  parent->InternalDelayedDelete();
  child->CleanupReferences();
  EXPECT_EQ(nullptr, child->GetParentEntity());
  EXPECT_EQ(nullptr, child->GetPhysics()->GetAttachParent());
}

TEST_F(EntityWorld, PhysicsOwnedByAnotherEntityIsFatal) {
  EMeshEntity* a = Make<EMeshEntity>(m_pMain, "a");
  EMeshEntity* b = Make<EMeshEntity>(m_pMain, "b");
  a->Debug_CheckPhysics();
  // The statement runs in a child process, so unhooking the callback and spoiling the physics
  // there leave this process and its TearDown untouched.
  EXPECT_DEATH(
      {
        g_ErrorManager.SetConsoleCallback(nullptr);
        a->SetPhysics(new EPhysics(b));
        a->Debug_CheckPhysics();
      },
      "pEnt == pEnt->GetPhysics\\(\\)->GetOwner\\(\\)");
}

TEST_F(EntityWorld, ARequestedDeletionLeavesTableDomainAndIterationsAtOnce) {
  EMeshEntity* a = Make<EMeshEntity>(m_pMain, "a");
  EMeshEntity* b = Make<EMeshEntity>(m_pMain, "b");
  EMeshEntity* c = Make<EMeshEntity>(m_pMain, "c");
  std::string seen;
  for (EEntityIter it(m_pMain); it; ++it) {
    seen += it->GetName();
    // b lies ahead of the iteration when it leaves the table. Its slot is empty by the time the
    // iteration gets there, so the visit goes from a to c.
    if (*it == a) b->InternalDelayedDelete();
  }
  EXPECT_EQ("ac", seen);
  EXPECT_TRUE(b->IsDead());
  // Only the first step of deletion is done: the object can still be asked, but it has no domain,
  // slot or collision index any more.
  EXPECT_TRUE(b->IsValid());
  EXPECT_EQ(nullptr, b->GetOwnerDomain());
  EXPECT_EQ(EEntity::kNO_INDEX, b->GetEntityIndex());
  EXPECT_EQ(EEntity::kNO_INDEX, b->GetCollisionIndex());
  EXPECT_EQ(2, ECollisionManager::sm_CM.GetNumRegistered());
  EXPECT_EQ("a c", Visit(nullptr, false, false));
  (void)c;

  // Deleting without that first step ends the program, because the entity still belongs to its
  // domain.
  EXPECT_DEATH(
      {
        g_ErrorManager.SetConsoleCallback(nullptr);
        EMeshEntity* d = EMeshEntity::Create(m_pMain, "d");
        delete d;
      },
      "m_pOwnerDomain == NULL");
}

// ---------------------------------------------------------------- table

TEST_F(EntityWorld, FreedSlotsAreReusedLastFreedFirstAndTrailingOnesTrimmed) {
  EMeshEntity* e[5];
  for (int i = 0; i < 5; ++i) {
    e[i] = Make<EMeshEntity>(m_pMain, ("e" + std::to_string(i)).c_str());
    EXPECT_EQ(i, e[i]->GetEntityIndex());
  }
  // Slot 4 is still in use, so the table keeps its five slots and slot 3 goes on the free list.
  e[3]->InternalDelayedDelete();
  EXPECT_EQ(5, gEntities.GetNumSlots());
  EXPECT_EQ(3, gEntities.GetFirstFree());
  // Freeing the last slot cuts it off together with the free slot 3 below it. Three slots remain
  // and the free list is empty, so the trimmed slot must have left that list as well.
  e[4]->InternalDelayedDelete();
  EXPECT_EQ(3, gEntities.GetNumSlots());
  EXPECT_EQ(0, gEntities.GetNumFree());
  EXPECT_EQ(EEntityManager::kNO_SLOT, gEntities.GetFirstFree());

  e[1]->InternalDelayedDelete();
  EXPECT_EQ(1, gEntities.GetNumFree());
  EXPECT_TRUE(gEntities.GetInfo(1).IsFree());
  // The free slot 1 is taken before the table grows, so an index may come to name another entity
  // after a deletion.
  EMeshEntity* f = Make<EMeshEntity>(m_pMain, "f");
  EXPECT_EQ(1, f->GetEntityIndex());
  EXPECT_EQ(0, gEntities.GetNumFree());

  // A free run below the last slot is trimmed with it; free slots below the
  // run stay listed in their order.
  e[0]->InternalDelayedDelete();
  f->InternalDelayedDelete();
  EXPECT_EQ(2, gEntities.GetNumFree());
  // Slots 0 and 1 are already free, so giving up slot 2 trims the whole table.
  e[2]->InternalDelayedDelete();
  EXPECT_EQ(0, gEntities.GetNumSlots());
  EXPECT_EQ(0, gEntities.GetNumFree());
}

TEST_F(EntityWorld, IterationsByDomainSubtreeAndAll) {
  Make<EMeshEntity>(m_pMain, "m1");
  Make<EMeshEntity>(m_pLevel, "l1");
  Make<EMeshEntity>(m_pInv, "i1");
  Make<EMeshEntity>(m_pMain, "m2");
  // The slots run m1, l1, i1, m2, and an iteration keeps that order while leaving out the domains
  // that were not asked for.
  EXPECT_EQ("m1 m2", Visit(m_pMain, false, false));
  EXPECT_EQ("m1 l1 m2", Visit(m_pMain, true, false));
  EXPECT_EQ("m1 l1 i1 m2", Visit(nullptr, false, false));
  // The root has no entities of its own; without recursion its subtree does not count.
  EXPECT_EQ("", Visit(m_pRoot, false, false));
  EXPECT_EQ("m1 l1 i1 m2", Visit(m_pRoot, true, false));

  // With "all" every entity is visited and the marks tell the domain's own.
  std::string marked;
  // Here i1 in the inventory is visited although it lies outside the subtree, and its domain has
  // no mark. The marks are valid only while the iteration lives and are gone afterwards.
  for (EEntityIter it(m_pMain, true, true); it; ++it) marked += it.GetInfo().domain->IsMarked() ? "+" : "-";
  EXPECT_EQ("++-+", marked);
  EXPECT_FALSE(m_pMain->IsMarked());
  EXPECT_FALSE(m_pLevel->IsMarked());
  EXPECT_EQ(0, EEntityIter::GetNumActive());
}

TEST_F(EntityWorld, EntitiesRegisteredDuringAnIterationAreVisitedAndTrimmingEndsIt) {
  EMeshEntity* a = Make<EMeshEntity>(m_pMain, "a");
  std::string seen;
  for (EEntityIter it(m_pMain); it; ++it) {
    seen += it->GetName();
    // The comparison holds once, while a is visited. The new entity gets the slot behind a, and
    // the iteration reads the table's present end, so it still finds it.
    if (seen == "a") Make<EMeshEntity>(m_pMain, "b");
  }
  EXPECT_EQ("ab", seen);

  // Deleting the entity being visited and the one after it trims the table
  // below the iteration's index: the iteration ends.
  EEntity* b = m_made.back();
  seen.clear();
  for (EEntityIter it(m_pMain); it; ++it) {
    seen += it->GetName();
    if (*it == a) {
      // b is freed first and then a, which takes the table from two slots to none. The iteration
      // must compare its index with the new size before it reads a slot again.
      b->InternalDelayedDelete();
      a->InternalDelayedDelete();
    }
  }
  EXPECT_EQ("a", seen);
  EXPECT_EQ(0, gEntities.GetNumSlots());
}

TEST_F(EntityWorld, ASecondRestrictedIterationIsFatalEvenForTheSameDomain) {
  // A restricted iteration marks domains, and those marks are shared by all iterations, so a
  // second one would spoil the first. That is why even the same domain is refused.
  EXPECT_DEATH(
      {
        g_ErrorManager.SetConsoleCallback(nullptr);
        EEntityIter first(m_pMain);
        EEntityIter second(m_pMain);
      },
      "sm_iNumActive == 0");
  EXPECT_DEATH(
      {
        g_ErrorManager.SetConsoleCallback(nullptr);
        EEntityIter first(m_pMain, true);
        EEntityIter second(m_pInv);
      },
      "sm_iNumActive == 0");
  // Unrestricted iterations may run inside a restricted one.
  Make<EMeshEntity>(m_pLevel, "x");
  int n = 0;
  // The inner iteration is unrestricted and needs no marks. With x as the only entity the outer
  // loop runs once and the inner one once, which gives 1.
  for (EEntityIter outer(m_pMain, true); outer; ++outer) {
    for (EEntityIter inner(nullptr); inner; ++inner) ++n;
  }
  EXPECT_EQ(1, n);
}

TEST_F(EntityWorld, RegistrationBeyondTheLastSlotIsRefused) {
  // Take every slot without entities, then ask for one more.
  for (int i = 0; i < EEntityManager::kMAX_ENTITIES; ++i) ASSERT_EQ(i, gEntities.GetFreeIndex());
  // Running out is reported by a special value, so callers must check for it before they use the
  // index.
  EXPECT_EQ(EEntityManager::kNO_SLOT, gEntities.GetFreeIndex());
  // Create gives up completely: it returns null, and the failed entity is not left registered for
  // collision. One trace gives the limit and one the entity's name.
  EXPECT_EQ(nullptr, EMeshEntity::Create(m_pMain, "one too many"));
  EXPECT_EQ(1, Count("65535"));
  EXPECT_EQ(1, Count("one too many"));
  EXPECT_EQ(0, ECollisionManager::sm_CM.GetNumRegistered());
  // Given back from the bottom, the slots collect on the free list until the last one is freed;
  // then the whole run is trimmed at once.
  for (int i = 0; i < EEntityManager::kMAX_ENTITIES; ++i) gEntities.AddFreeIndex((uint16_t)i);
  EXPECT_EQ(0, gEntities.GetNumSlots());
  EXPECT_EQ(0, gEntities.GetNumFree());
}

TEST_F(EntityWorld, ClearingADomainRequestsTheDeletionOfItsOwnEntities) {
  EMeshEntity* a = Make<EMeshEntity>(m_pMain, "a");
  EMeshEntity* b = Make<EMeshEntity>(m_pLevel, "b");
  EMeshEntity* c = Make<EMeshEntity>(m_pMain, "c");
  // Clearing the child domain first shows that a, which belongs to the parent, is not touched.
  m_pLevel->Clear();
  EXPECT_TRUE(b->IsDead());
  EXPECT_FALSE(a->IsDead());
  // The main domain gives up its child domains too, so m_pLevel must not be used from here on. The
  // entities are only marked dead, and TearDown still deletes them.
  m_pMain->Clear();
  EXPECT_TRUE(a->IsDead());
  EXPECT_TRUE(c->IsDead());
  EXPECT_EQ(nullptr, m_pMain->FindDomain("Level")) << "the children went with it";
  EXPECT_EQ(0, gEntities.GetNumSlots());
}

TEST_F(EntityWorld, ClearingDetailCullingGivesAMeshEntityItsFullAlphaBack) {
  EMeshEntity* e = Make<EMeshEntity>(m_pLevel, "fading");
  EParticleEmitterEntity* emitter = Make<EParticleEmitterEntity>(m_pLevel, "sparks");
  const struct {
    uint32_t flags;
    bool on;
    float alpha;
  } cases[] = {
      {ENTITY_DETAIL_CULLING, true, 0.25f},                    // setting it keeps the fade
      {ENTITY_VISIBLE, false, 0.25f},                          // other bits leave it
      {ENTITY_VISIBLE | ENTITY_DETAIL_CULLING, false, 1.0f},  // clearing it among others resets it
      {ENTITY_DETAIL_CULLING, false, 1.0f},                    // also when it was already clear
  };
  // The rows depend on their order because the flags carry over: the first sets the bit, the third
  // clears it and the fourth finds it clear. The alpha is put back to 0.25 before each row, so a
  // result of 1 must come from that row's call.
  for (const auto& c : cases) {
    e->SetDetailCullingAlpha(0.25f);
    e->SetEntityFlag(c.flags, c.on);
    EXPECT_EQ(c.alpha, e->GetDetailCullingAlpha()) << std::hex << c.flags << " " << c.on;
    EXPECT_EQ(c.on, e->GetEntityFlag(c.flags)) << std::hex << c.flags;
  }
  emitter->SetEntityFlag(ENTITY_DETAIL_CULLING, false);  // not a mesh entity: only the bit
  EXPECT_FALSE(emitter->GetEntityFlag(ENTITY_DETAIL_CULLING));
}

TEST_F(EntityWorld, EmitterSearchAppendsEveryParticleEmitterOfTheSubtree) {
  EDomain* sub = m_pLevel->CreateChildDomain("Sub");
  Make<EParticleEmitterEntity>(m_pLevel, "fire");
  Make<EMeshEntity>(m_pLevel, "crate");
  Make<EMeshEmitterEntity>(sub, "rocks");
  // Its record hangs directly below the base record, so the test for emitters does not match it.
  // rocks and rope pass because their classes derive from EParticleEmitterEntity.
  Make<ETableEmitterEntity>(sub, "table");  // not a particle emitter's subclass
  Make<EParticleAffectorEntity>(sub, "wind");
  Make<ELineParticleEntity>(sub, "rope");
  Make<EParticleEmitterEntity>(m_pInv, "elsewhere");
  auto Names = [](const EList<EEntity*>& l) {
    std::string s;
    for (POSITION pos = l.GetHeadPosition(); pos;) s += std::string(s.empty() ? "" : " ") + l.GetNext(pos)->GetName();
    return s;
  };
  EList<EEntity*> found;
  // An entry put in beforehand shows that the search adds to the caller's list and does not empty
  // it first.
  EEntity* kept = Make<EMeshEntity>(m_pInv, "kept");
  found.AddTail(kept);
  m_pLevel->GetEmitterEntities(found);
  EXPECT_EQ("kept fire rocks rope", Names(found)) << "appended, the whole subtree in table order";
  EList<EEntity*> own;
  sub->GetEmitterEntities(own);
  EXPECT_EQ("rocks rope", Names(own));
  EXPECT_EQ(0, EEntityIter::GetNumActive());
}

TEST_F(EntityWorld, ClairvoyanceTakesTheMostInterestingMeshEntityChildrenFirst) {
  EDomain* a = m_pLevel->CreateChildDomain("A");
  EDomain* b = m_pLevel->CreateChildDomain("B");
  // Being first in the table, it would win a tie if the search simply followed the slots.
  EMeshEntity* own = Make<EMeshEntity>(m_pLevel, "own");  // first in the table
  EMeshEntity* inA = Make<EMeshEntity>(a, "inA");
  EMeshEntity* inB = Make<EMeshEntity>(b, "inB");
  // 50 is higher than any level in the cases, so a search that took this entity would fail in all
  // of them.
  Make<EParticleEmitterEntity>(m_pLevel, "flare")->SetBaseInterestLevel(50);  // not a mesh entity
  const struct {
    int own, a, b, best;
    EEntity* want;
    int bestAfter;
  } cases[] = {
      {5, 5, 4, 0, inA, 5},     // a tie keeps the one met first: children before own entities
      {5, 5, 6, 0, inB, 6},     // a later child's better answer replaces an earlier one
      {7, 5, 6, 0, own, 7},     // an own entity beats both children
      {5, 5, 4, 5, nullptr, 5}, // equal to the best is not better
      {0, 0, 0, 0, nullptr, 0},
      {-3, -2, -4, -5, inA, -2},
  };
  for (const auto& c : cases) {
    own->SetBaseInterestLevel(c.own);
    inA->SetBaseInterestLevel(c.a);
    inB->SetBaseInterestLevel(c.b);
    // best goes in as the level to beat and comes back as the winner's level. When nothing beats
    // it, the result is null and best is unchanged.
    int best = c.best;
    // In the first case A raises best from 0 to 5; B with 4 and then own with 5 do not exceed
    // that, so inA stays. The last case shows that negative levels work the same way: -2 beats -5.
    EXPECT_EQ(c.want, m_pLevel->GetClairvoyanceTarget(best)) << c.own << " " << c.a << " " << c.b << " " << c.best;
    EXPECT_EQ(c.bestAfter, best) << c.own << " " << c.a << " " << c.b << " " << c.best;
  }
  inA->SetBaseInterestLevel(3);
  int best = 0;
  // Asked directly, the domain A does not look at its parent, so own and flare play no part.
  EXPECT_EQ(inA, a->GetClairvoyanceTarget(best)) << "a child domain answers for its own subtree";
  EXPECT_EQ(3, best);
  EXPECT_EQ(0, EEntityIter::GetNumActive());
}

TEST_F(EntityWorld, ThePlayerIsAsInterestingAsOneWhateverItsOwnLevel) {
  PCGameApp app;
  gGameApp = &app;
  EMeshEntity* player = Make<EMeshEntity>(m_pLevel, "player");
  EMeshEntity* dull = Make<EMeshEntity>(m_pLevel, "dull");
  player->SetBaseInterestLevel(9);
  // What counts is being the application's player, not the class: this one is a plain mesh entity.
  // Its level of 9 is then read as 1, and a level of 2 beats it.
  app.m_pPlayer = player;
  int best = 0;
  EXPECT_EQ(player, m_pLevel->GetClairvoyanceTarget(best));
  EXPECT_EQ(1, best);
  dull->SetBaseInterestLevel(2);
  best = 0;
  EXPECT_EQ(dull, m_pLevel->GetClairvoyanceTarget(best)) << "the player's own level of 9 does not count";
  EXPECT_EQ(2, best);
  app.m_pPlayer = nullptr;
  best = 0;
  EXPECT_EQ(player, m_pLevel->GetClairvoyanceTarget(best)) << "without being the player it counts";
  EXPECT_EQ(9, best);
  // The application is local to this test, and TearDown deletes entities after it is gone, so the
  // pointer must be cleared here.
  gGameApp = nullptr;
}

TEST_F(EntityWorld, TheFrameStepMovesAnEntityAlongItsActiveSpline) {
  EPathManager pm;
  EMeshEntity* e = Make<EMeshEntity>(m_pLevel, "rider");
  {
    // The application is needed only while the controller is made. Later calls return the same
    // controller, so gGameApp can be null again by then.
    PCGameApp app;
    app.m_pPathManager = &pm;
    gGameApp = &app;
    EXPECT_EQ(&pm, e->getSplineController()->getPathManager()) << "made on first use with the game's path manager";
    app.m_pPathManager = nullptr;
    gGameApp = nullptr;
  }
  ESplineController* c = e->getSplineController();
  EXPECT_EQ(c, e->getSplineController()) << "made once";
  const unsigned h = pm.getNewPath();
  const EVec3 pts[2] = {EVec3(0, 0, 0), EVec3(1000, 0, 0)};
  // Two points 1000 apart make progress easy to turn into a position: 0.05 of the way is x = 50.
  pm.getPath(h)->setPath(false, 2, pts, nullptr, true);
  c->setPath(h);
  // Releases the test's own hold on the path. The controller can still follow it afterwards, so it
  // has to keep a hold of its own from setPath.
  pm.releasePath(h);
  c->setActive(false);
  e->ProcessFrame(500.0f);
  EXPECT_EQ(0.0f, c->splineTraversalProgress()) << "a follower that is not active stays";
  c->init(kSPLINEPATH_ONCE, 10.0f);  // starts and activates it
  c->setOrientateWithSplineFlag(false);
  // The frame time is in milliseconds and the period in seconds: 500 ms of 10 s is 0.05.
  e->ProcessFrame(500.0f);  // half a second of a ten-second period
  EXPECT_NEAR(0.05f, c->splineTraversalProgress(), 1e-5f);
  EXPECT_NEAR(50.0f, e->GetPhysics()->GetMoveToPosition().x, 0.5f) << "the entity is sent along the path";
  // Stopping keeps the progress reached, so the value stays at 0.05 and does not fall back to 0.
  c->setActive(false);
  e->ProcessFrame(500.0f);
  EXPECT_NEAR(0.05f, c->splineTraversalProgress(), 1e-5f);
  // The entity lives until TearDown but the path manager ends with this test, so the controller
  // has to let go of its path here.
  c->setPath(0u);
}

TEST_F(EntityWorld, InvalidatingADomainSendsTheLightsOfItsSubtreesMeshEntitiesForARefill) {
  EMeshEntity* own = Make<EMeshEntity>(m_pMain, "own");
  EMeshEntity* below = Make<EMeshEntity>(m_pLevel, "below");
  EMeshEntity* away = Make<EMeshEntity>(m_pInv, "away");
  // The counts 2 and 3 differ from each other and from -1, so a block that was left alone, mixed
  // up or invalidated can be told apart.
  for (EMeshEntity* e : {own, below, away}) {
    e->SetStaticLightBlock(new ELightBlock());
    e->SetDynamicLightBlock(new ELightBlock());
    e->GetStaticLightBlock()->m_iLightCount = 2;
    e->GetDynamicLightBlock()->m_iLightCount = 3;
  }
  m_pMain->InvalidateCachedData();
  for (EMeshEntity* e : {own, below}) {
    // A count of -1 marks the block as out of date; the block itself stays with its entity.
    EXPECT_EQ(-1, e->GetStaticLightBlock()->m_iLightCount) << e->GetName();
    EXPECT_EQ(-1, e->GetDynamicLightBlock()->m_iLightCount) << e->GetName();
  }
  EXPECT_EQ(2, away->GetStaticLightBlock()->m_iLightCount) << "another subtree";
  EXPECT_EQ(3, away->GetDynamicLightBlock()->m_iLightCount);
  EXPECT_EQ(0, EEntityIter::GetNumActive());
}

TEST(EntityDeathTest, SwitchingADomainToNoCollisionManagerIsFatal) {
  EDomain domain(nullptr, nullptr);
  // The domain itself was built without naming a manager, which is allowed; it is the later switch
  // to null that ends the program.
  EXPECT_DEATH(domain.SetCollisionManager(nullptr), "pCM && m_pCM");
}

}  // namespace

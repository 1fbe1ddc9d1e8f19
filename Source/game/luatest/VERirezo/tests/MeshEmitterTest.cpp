// Mesh emitters: the holder entity, the instances loaded while awake and
// given back when idle, placement and drawing by live ordinal, tint by
// visibility, relative emitters, and deletion with the holder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "AppFolderTest.h"
#include "Game/PCGameApp.h"
#include "PlbWriter.h"
#include "TWGraphics/Color.h"
#include "TWMath/Matrix.h"
#include "TWMath/Random.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEmitterEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ParticleDistributions.h"

namespace {

// Drives a real EMeshEmitterEntity against a scene file on disk and reads the results back from
// its mesh instances. The usual path is Emitter() to build and register one, SetActive(true) to
// load an instance per slot, Emit() to start particles, ProcessFrame to carry particle state over
// to the meshes and RequestRender to draw them. The reference count of the cached mesh tells how
// many instances are held at that moment. The console callback and g_RenderRand are globals, which
// the fixture resets after each test.
std::vector<std::string>* s_pMeshEmitterLines = nullptr;
// The callback takes only the text, so the static pointer leads it to the running test's lines. A
// null text becomes an empty string, as building a std::string from null is undefined.
void MeshEmitterCaptureLine(const char* text) {
  if (s_pMeshEmitterLines) s_pMeshEmitterLines->push_back(text ? text : "");
}

// An application with a camera at the origin looking down +z, a file
// system reading a temporary folder that holds "shard.plb" (a mesh with two
// child meshes, no geometry), and the mesh manager.
class MeshEmitters : public AppFolderTest {
protected:
  void SetUp() override {
    m_SavedRand = g_RenderRand;
    StartAppFolder("meshemitter");
    m_Camera.SetRotation(EVec3(-1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, 1));
    // 57.29578 turns radians into degrees: atan(0.75) is about 36.87 degrees, so four times that
    // gives a field of view near 147.5.
    m_Camera.SetFieldOfView(4.0f * atanf(0.75f) * 57.29578f);
    m_Camera.UpdateMatrices();
    m_pApp->SetRenderCamera(&m_Camera);
    m_pRoot = new EDomain(nullptr, nullptr);
    PlbMeshDesc shard;
    shard.name = "Shard";
    PlbMeshDesc a, b;
    a.name = "ShardA";
    b.name = "ShardB";
    shard.children = {a, b};
    const std::vector<uint8_t> bytes = MakeSingleMeshScene(shard);
    std::ofstream(m_Dir + "/shard.plb", std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    s_pMeshEmitterLines = &m_lines;
    g_ErrorManager.SetConsoleCallback(MeshEmitterCaptureLine);
  }
  void TearDown() override {
    // Detached before anything else is torn down: m_lines dies with the fixture, and a later
    // console line would be written through a stale pointer.
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pMeshEmitterLines = nullptr;
    // Through the deletion queue, which takes the holders along.
    for (EEntity* e : m_made) m_pApp->DelayedDelete(e);
    m_pApp->CleanupDestroyedEntities(false);
    delete m_pRoot;
    m_pApp->m_bQuit = true;
    EMeshManager::Destroy();
    // m_Camera is a member of the fixture, so the application must let go of the pointer before
    // the fixture ends.
    m_pApp->SetRenderCamera(nullptr);
    StopAppFolder();
    g_RenderRand = m_SavedRand;
  }
  // An emitter of the shard with the given slots, awake, with particles of
  // size 3 that live long and do not move.
  EMeshEmitterEntity* Emitter(int slots, const EVec3& at = EVec3(0, 0, 100), const char* name = "burst") {
    EMeshEmitterEntity* e = EMeshEmitterEntity::Create(m_pRoot, name);
    // Whatever is listed here gets deleted by TearDown, so a test that deletes its emitter itself
    // has to call Create directly and leave it off the list.
    m_made.push_back(e);
    e->InitPosition(at);
    e->SetMeshName("shard.plb");
    e->SetMaxParticles(slots);
    e->SetParticleSpeed(0, 0);
    e->SetParticleLifetime(100, 100);
    e->SetParticleStartSize(3, 3);
    // With both rates at zero, particles come only from SetInitialParticles, which lets the tests
    // count on exact numbers.
    e->SetMinParticlesPerSec(0);
    e->SetMaxParticlesPerSec(0);
    e->SetFlag(kPARTICLEEMITTER_NOPHYSICS | kPARTICLEEMITTER_STARTCOLOR | kPARTICLEEMITTER_NOSPREAD);
    return e;
  }
  void Emit(EMeshEmitterEntity* e, int n) {
    e->SetInitialParticles(n);
    e->Update(0.01f);
  }
  EMesh* Cached() { return EMeshManager::Get()->FindCached("shard.plb"); }
  int Count(const char* szText) const {
    int n = 0;
    for (const std::string& s : m_lines) n += s.find(szText) != std::string::npos;
    return n;
  }

  ERand m_SavedRand;
  ECamera m_Camera;
  EDomain* m_pRoot = nullptr;
  std::vector<EEntity*> m_made;
  std::vector<std::string> m_lines;
};

TEST_F(MeshEmitters, TheHolderIsMadeWithTheEmitterUnderItsOwnRecord) {
  EMeshEmitterEntity* e = EMeshEmitterEntity::Create(m_pRoot, "burst");
  m_made.push_back(e);
  EMeshEmitterMeshEntity* h = e->GetMeshEntity();
  ASSERT_NE(nullptr, h);
  EXPECT_STREQ("burst_dummy", h->GetName());
  EXPECT_EQ(EMeshEmitterMeshEntity::StaticClass(), h->DynamicClass());
  EXPECT_TRUE(h->GetVisible());
  EXPECT_TRUE(h->GetEntityFlag(ENTITY_NOSIMULATE));
  EXPECT_TRUE(!h->GetMesh() || (h->GetMesh()->GetNumMeshFrags() == 0 && h->GetMesh()->GetNumChildren() == 0))
      << "no mesh of its own";
  const EBox3 zero(EVec3(0, 0, 0), EVec3(0, 0, 0));
  EXPECT_EQ(zero.vMin, h->GetTransformedBoundingBox().vMin) << "the zero box before the first render request";
  EXPECT_EQ(zero.vMax, h->GetTransformedBoundingBox().vMax);
  EXPECT_TRUE(e->IsMeshEmitter());
  EXPECT_FALSE(e->IsLineEmitter());
  EXPECT_EQ(EMeshEmitterEntity::StaticClass(), EEntity::EClassInfo::Lookup((int32_t)11));
  EXPECT_EQ(EMeshEntity::StaticClass(), EEntity::EClassInfo::Lookup((int32_t)1));
  EXPECT_EQ(EMeshEntity::StaticClass(), EEntity::EClassInfo::Lookup("EntityType_Mesh"))
      << "the name means the mesh entity, not the holder";
  EXPECT_EQ(EMeshEmitterEntity::StaticClass(), EEntity::EClassInfo::Lookup("EntityType_MeshEmitter"));

  // Names are cut: the mesh name to 511 characters, the holder's to 298.
  const std::string longName(600, 'n');
  EXPECT_EQ(e, e->SetMeshName(longName.c_str()));
  EXPECT_EQ(511u, strlen(e->GetMeshName()));
  // 600 letters fill the holder's name completely, so the _dummy ending is cut off as well and 298
  // letters remain.
  EMeshEmitterEntity* l = EMeshEmitterEntity::Create(m_pRoot, longName.c_str());
  m_made.push_back(l);
  EXPECT_EQ(std::string(298, 'n'), l->GetMeshEntity()->GetName());
}

TEST_F(MeshEmitters, InstancesAreLoadedWhileAwakeAndGivenBackWhenIdle) {
  EMeshEmitterEntity* e = Emitter(10);
  EXPECT_EQ(nullptr, e->GetMeshInstance(0)) << "asleep: only the count is kept";
  e->SetActive(true);
  ASSERT_EQ(10, e->GetMaxParticles());
  ASSERT_NE(nullptr, Cached());
  EXPECT_EQ(10, Cached()->GetRefCount());
  for (int i = 0; i < 10; ++i) {
    EMesh* m = e->GetMeshInstance(i);
    ASSERT_NE(nullptr, m) << i;
    EXPECT_EQ(e->GetMeshEntity(), m->GetOwner()) << i;
    EXPECT_EQ(EVec3(0, 0, 0), m->GetPosition());
    EXPECT_EQ(EVec3(0, 0, 0), m->GetRotation());
  }
  // Blue has x 0 while a fresh mesh has x 1, so the check after waking can tell a reloaded
  // instance from a kept one.
  e->GetMeshInstance(1)->SetMaterialColor(EVec4(0, 0, 1, 1));

  // Idle: the emitter sleeps and every instance goes back.
  e->SetActive(false);
  // The release is looked for after this Update. GetMaxParticles then reads 0, yet the ten
  // requested slots are remembered, as waking brings back ten instances.
  e->Update(0.01f);
  EXPECT_EQ(0, e->GetMaxParticles());
  EXPECT_EQ(nullptr, e->GetMeshInstance(0));
  EXPECT_EQ(0, Cached()->GetRefCount());
  // Waking loads fresh instances.
  e->SetActive(true);
  ASSERT_NE(nullptr, e->GetMeshInstance(0));
  EXPECT_EQ(10, Cached()->GetRefCount());
  EXPECT_EQ(1.0f, e->GetMeshInstance(1)->GetMaterialColor().x) << "per-instance settings are lost";

  // A new record variant reloads every instance; so does a reset.
  e->SetParticleDegreesPerSec(10, 20, false);
  EXPECT_EQ(10, Cached()->GetRefCount());
  e->InitParticleEmitter();
  EXPECT_EQ(10, Cached()->GetRefCount());
  e->SetMaxParticles(3);
  EXPECT_EQ(3, Cached()->GetRefCount());
  e->SetMaxParticles(0);
  EXPECT_EQ(0, Cached()->GetRefCount());
  EXPECT_EQ(nullptr, e->GetMeshInstance(0));
}

TEST_F(MeshEmitters, OnlyLiveOrdinalsArePlacedAndDrawnAndNewOnesAreSkipped) {
  EMeshEmitterEntity* e = Emitter(10);
  e->SetActive(true);
  Emit(e, 3);
  ASSERT_EQ(3, e->GetNumActiveParticles());
  const int first = e->GetFirstActiveParticle();
  // The second live particle is still marked new: its ordinal stays unused.
  e->GetParticleMeta(first + 1)->flags |= kPARTICLE_NEW;
  // 7 is a marker: a draw stamps a mesh with the current render space, 2 here, so whatever still
  // reads 7 was not drawn.
  for (int i = 0; i < 10; ++i) e->GetMeshInstance(i)->SetRenderDomain(7);
  m_pApp->m_iRenderSpace = 2;
  e->ProcessFrame(0.0f);
  e->RequestRender();
  m_pApp->m_iRenderSpace = 0;
  for (int i = 0; i < 10; ++i) {
    EMesh* m = e->GetMeshInstance(i);
    // Live ordinals 0, 1 and 2 map to the same mesh numbers. The new one leaves a gap at mesh 1
    // instead of moving the third particle down into it.
    const bool placed = i == 0 || i == 2;
    const EVec3 expected = placed ? e->GetParticle(first + i)->pos : EVec3(0, 0, 0);
    EXPECT_EQ(expected, m->GetPosition()) << "mesh " << i;
    EXPECT_EQ(placed ? EVec3(3, 3, 3) : EVec3(1, 1, 1), m->GetScale()) << "mesh " << i;
    EXPECT_EQ(placed ? 2 : 7, m->GetRenderDomain()) << "mesh " << i << (placed ? " drawn" : " not drawn");
  }
  EXPECT_EQ(EVec3(0, 0, 100), e->GetMeshInstance(0)->GetPosition()) << "particles start on the emitter";
}

TEST_F(MeshEmitters, MeshAlphaIsCappedByVisibilityButChildrenKeepTheParticles) {
  // 3250 units away the visibility factor is 0.25.
  EMeshEmitterEntity* e = Emitter(4, EVec3(0, 0, 3250));
  e->SetActive(true);
  struct Case {
    float alpha, mesh;
  } cases[] = {{1.0f, 0.25f}, {0.1f, 0.1f}};
  for (const Case& c : cases) {
    // Clears the previous case's particle, so that mesh 0 belongs to the one with the new start
    // colour.
    e->killAllParticles();
    e->SetStartColor(0.2f, 0.4f, 0.6f, c.alpha);
    Emit(e, 1);
    ASSERT_NEAR(0.25f, e->CalcVisibility(e->GetAbsAdjustedBoundingBox()), 1e-3f);
    e->ProcessFrame(0.0f);
    EMesh* m = e->GetMeshInstance(0);
    const EVec4 particle = ColorVectorFromRGBA(e->GetParticle(e->GetFirstActiveParticle())->color);
    // The smaller of alpha and visibility wins: 1.0 is cut to 0.25, while 0.1 stays. Eight bits
    // store 0.1 as 25/255 or 26/255, both within 0.002 of it, so the tolerance covers the
    // rounding.
    EXPECT_NEAR(c.mesh, m->GetMaterialColor().w, 3e-3f) << c.alpha << " (alpha packed in eight bits)";
    if (c.alpha < 0.25f) {
      EXPECT_EQ(particle.w, m->GetMaterialColor().w) << "below the visibility: the particle's own";
    }
    EXPECT_FLOAT_EQ(particle.x, m->GetMaterialColor().x);
    ASSERT_EQ(2, m->GetNumChildren());
    for (int k = 0; k < 2; ++k) {
      // In the first case the children stay at alpha 1 although their parent is down to 0.25.
      EXPECT_FLOAT_EQ(particle.w, m->GetChild(k)->GetMaterialColor().w) << c.alpha << " child " << k;
      EXPECT_FLOAT_EQ(particle.z, m->GetChild(k)->GetMaterialColor().z);
    }
  }
}

TEST_F(MeshEmitters, OnlyRotatedEmittersTurnTheirMeshes) {
  EMeshEmitterEntity* plain = Emitter(2);
  plain->SetActive(true);
  Emit(plain, 1);
  plain->ProcessFrame(0.0f);
  EXPECT_EQ(EVec3(0, 0, 0), plain->GetMeshInstance(0)->GetRotation());

  EMeshEmitterEntity* turning = Emitter(2, EVec3(0, 0, 100), "turning");
  // Zero rates still switch the emitter to particles that carry a rotation, while keeping them
  // from turning. The cast to PARTICLEFULL below depends on this call.
  turning->SetParticleDegreesPerSec(0, 0, false);
  turning->SetActive(true);
  Emit(turning, 1);
  turning->ProcessFrame(0.0f);
  const PARTICLEFULL* p = static_cast<const PARTICLEFULL*>(turning->GetParticle(turning->GetFirstActiveParticle()));
  // A zero rotation would also match a mesh that was never turned, and the comparison would prove
  // little.
  ASSERT_NE(0.0f, p->rot.y) << "a random start rotation";
  const EMat4 expected = MatrixRotateEuler(EEuler(p->rot.x, p->rot.y, p->rot.z));
  const EMat4& actual = turning->GetMeshInstance(0)->GetRotationMatrix();
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(expected.m[k], actual.m[k], 1e-4f) << k;
}

TEST_F(MeshEmitters, RelativeEmittersCarryMeshesAndTheHolderBoxIntoTheWorld) {
  EMeshEmitterEntity* e = Emitter(4, EVec3(50, 0, 100));
  e->SetFlag(kPARTICLEEMITTER_RELATIVE);
  e->SetActive(true);
  Emit(e, 1);
  const EBox3 own = e->GetBox();
  e->ProcessFrame(0.0f);
  // Several requests show that the margin does not pile up: three of them written back to the same
  // box would push it out by 192 instead of 64.
  for (int i = 0; i < 3; ++i) e->RequestRender();
  EXPECT_EQ(own.vMin, e->GetBox().vMin) << "the emitter's own box is left alone";
  EXPECT_EQ(own.vMax, e->GetBox().vMax);
  EXPECT_EQ(EVec3(50, 0, 100), e->GetMeshInstance(0)->GetPosition()) << "emitter space carried to the world";
  const EBox3& held = e->GetMeshEntity()->GetTransformedBoundingBox();
  // Emitter position and margin together: on x the lower edge moves by 50 - 64 = -14 and the upper
  // one by 114.
  EXPECT_EQ(own.vMin + EVec3(50 - 64, -64, 100 - 64), held.vMin);
  EXPECT_EQ(own.vMax + EVec3(50 + 64, 64, 100 + 64), held.vMax);
  EXPECT_EQ(EVec3(50, 0, 100), e->GetMeshEntity()->GetPosition());

  // A world-space emitter gives its box as it is, inflated by 64.
  EMeshEmitterEntity* w = Emitter(4, EVec3(-20, 0, 100), "world");
  w->SetActive(true);
  Emit(w, 1);
  // No ProcessFrame here: the render request alone refreshes the holder's box.
  w->RequestRender();
  EXPECT_EQ(w->GetBox().vMin - EVec3(64, 64, 64), w->GetMeshEntity()->GetTransformedBoundingBox().vMin);
  EXPECT_EQ(w->GetBox().vMax + EVec3(64, 64, 64), w->GetMeshEntity()->GetTransformedBoundingBox().vMax);
}

TEST_F(MeshEmitters, SlotsWhoseMeshFailedToLoadAreSkipped) {
  EMeshEmitterEntity* e = Emitter(3);
  e->SetMeshName("missing.plb");
  e->SetActive(true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nullptr, e->GetMeshInstance(i));
  // The particles live on without a mesh, so placing and drawing both have to step over null
  // instances.
  Emit(e, 2);
  ASSERT_EQ(2, e->GetNumActiveParticles());
  e->ProcessFrame(0.0f);
  e->RequestRender();
  // SetMeshName returns the emitter, which allows the chained call; reallocating is what loads the
  // new name into the slots.
  e->SetMeshName("shard.plb")->ReallocateParticles();
  EXPECT_NE(nullptr, e->GetMeshInstance(2)) << "a new name takes effect at the next load";
}

TEST_F(MeshEmitters, TheHolderGoesWithItsEmitter) {
  // Through the application's deletion queue.
  EMeshEmitterEntity* e = EMeshEmitterEntity::Create(m_pRoot, "queued");
  EMeshEmitterMeshEntity* h = e->GetMeshEntity();
  e->SetMeshName("shard.plb");
  e->SetMaxParticles(2);
  e->SetActive(true);
  m_pApp->DelayedDelete(e);
  // h has to be read now, since the cleanup below frees it.
  EXPECT_TRUE(h->IsDead()) << "queued with the emitter";
  m_pApp->CleanupDestroyedEntities(false);  // frees both
  EXPECT_EQ(0, Cached()->GetRefCount());

  // A holder queued first is not queued twice.
  e = EMeshEmitterEntity::Create(m_pRoot, "second");
  m_pApp->DelayedDelete(e->GetMeshEntity());
  // Drops the pointer to the dead holder, so queuing the emitter next finds no holder to queue
  // again.
  e->CleanupReferences();
  EXPECT_EQ(nullptr, e->GetMeshEntity()) << "a deleted holder is forgotten";
  m_pApp->DelayedDelete(e);
  m_pApp->CleanupDestroyedEntities(false);

  // Without the application, the emitter's destructor frees the holder.
  GameApp* pApp = gGameApp;
  // Hides the application so that there is no deletion queue to take the holder; the pointer is
  // put back before TearDown deletes through the application.
  gGameApp = nullptr;
  e = EMeshEmitterEntity::Create(m_pRoot, "direct");
  e->InternalDelayedDelete();
  EXPECT_TRUE(e->GetMeshEntity()->IsDead());
  delete e;
  gGameApp = pApp;
}

TEST_F(MeshEmitters, DebugDumpCountsTheMeshParticles) {
  EMeshEmitterEntity* e = Emitter(5);
  e->SetActive(true);
  Emit(e, 2);
  // Capturing starts after the emitter is set up, so out holds what the dump writes; 2/5 is live
  // particles over slots.
  testing::internal::CaptureStderr();
  e->DebugDumpInfo();
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, out.find("burst: mesh particles 2/5")) << out;
}

}  // namespace

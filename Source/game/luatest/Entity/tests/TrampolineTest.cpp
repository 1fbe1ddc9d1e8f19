// Trampolines: the bed's spring, the outline from the trigger mesh, the
// bounce and its release, the bed fan and the script functions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "Entity/PropEntities.h"
#include "Game/Camera.h"
#include "Game/ControlHandler.h"
#include "PlbWriter.h"
#include "ScriptVM/tests/ScriptPhysicsWorld.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/RenderPatch.h"
#include "VERirezo/Trigger.h"

namespace {

const float kTrampolineFrame = 1.0f / 60.0f;

TEST(TrampolineSpring, IntegratorsAndEnergies) {
  // One step of 0.1 s of a unit mass on k 100 from (10, 0), without
  // damping or gravity.
  struct Case {
    int iIntegrator;
    float x, v;
  } cases[] = {
      {TrampolineDampedSpring::kEuler, 10.0f, -100.0f},
      {TrampolineDampedSpring::kMidpoint, 5.0f, -100.0f},
      {TrampolineDampedSpring::kRungeKutta, 10.0f - 27.5f / 6.0f, -500.0f / 6.0f},
      {7, 10.0f, 0.0f},  // unknown: left alone
  };
  const float fSavedG = GetPhysicsConstant(PHYSICS_GRAVITY);
  SetPhysicsConstant(PHYSICS_GRAVITY, 0.0f);
  for (const Case& c : cases) {
    TrampolineDampedSpring s;
    s.m_fMass = 1.0f;
    s.m_fDamping = 0.0f;
    s.m_fStiffness = 100.0f;
    s.m_State = TrampolineBodyState(10.0f, 0.0f);
    s.Integrate(0.1f, c.iIntegrator);
    EXPECT_NEAR(s.m_State.m_fX, c.x, 1e-4f) << c.iIntegrator;
    EXPECT_NEAR(s.m_State.m_fV, c.v, 1e-3f) << c.iIntegrator;
  }
  SetPhysicsConstant(PHYSICS_GRAVITY, fSavedG);

  // Gravity pulls the bed down through the derivative.
  TrampolineDampedSpring s;
  EXPECT_FLOAT_EQ(s.CalculateDerivative(TrampolineBodyState(0.0f, 0.0f)).m_fV, -1500.0f);

  // Energies: above the rim only motion counts; the depth that holds an
  // energy gives that energy back.
  EXPECT_FLOAT_EQ(ETrampolineEntity::_calcEcur(1500, 400, 5, -100), 5000.0f);
  EXPECT_FLOAT_EQ(ETrampolineEntity::_calcEcur(1500, 400, -5, -100), 2500.0f);
  const float x = ETrampolineEntity::_calcXminFromE(1500, 400, 600000);
  EXPECT_NEAR(x, -58.650f, 1e-3f);
  EXPECT_NEAR(ETrampolineEntity::_calcEfromXmin(1500, 400, x), 600000.0f, 1.0f);
}

// Bouncer actions by name, in the order of the action table written below.
const char* const kStates[] = {"Init",  "Fall",       "Bubble Fall", "Jump",
                               "Land",  "Land Hop",   "Stand",       "Bubble Idle",
                               "Trampoline Launch",   "Walk"};

class BallMode : public EControlHandler {
public:
  explicit BallMode(GameApp* pApp) : EControlHandler(pApp) {}
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_BALL; }
  void HandleControls_Internal(Input&) override {}
};

class TrampolineWorld : public ScriptPhysicsTest {
protected:
  void SetUp() override {
    ScriptPhysicsTest::SetUp();
    app.m_fSimDeltaTime = kTrampolineFrame;
    EMeshManager::Get();
    WriteBed();
    WriteClass("test.Tramp",
               "  o.EntityType = 'ETrampolineEntity'\n"
               "  o.hTrig = TriggerMesh_New('bed.plb', 0, 0, 0)\n"
               "  o.onTrampolineRelease = function(self, e, v, x, y, z)\n"
               "    Log(NameOf(e) .. ' ' .. format('%.2f %.2f %.2f %.2f', v, x, y, z)) end\n");
    tramp = Tramp("Tramp", "test.Tramp");
    kid = Make("Kid", EVec3(0, 0, 0));
    GiveActions(kid);
  }
  void TearDown() override {
    for (int i = 0; i < (int)(sizeof(m_aSaved) / sizeof(m_aSaved[0])); ++i) *Actions()[i] = m_aSaved[i];
    app.m_pControlHandler = nullptr;
    delete app.m_pRenderPatchManager;
    app.m_pRenderPatchManager = nullptr;
    app.SetRenderCamera(nullptr);
    ScriptPhysicsTest::TearDown();
    ETriggerBase::onUnloadLevel1();
    ETriggerBase::onUnloadLevel2();
    EMeshManager::Destroy();
  }
  ETrampolineEntity* Tramp(const char* szName, const char* szClass) {
    ETrampolineEntity* t = ETrampolineEntity::Create(app.m_pLevelDomain, szName);
    EXPECT_NE(t, nullptr);
    EXPECT_TRUE(t->AttachScript(szClass, szName, nullptr, false, true, false));
    return t;
  }
  // The bed's trigger mesh: a square rim at y 0, a vertex 9.9 below it
  // (rim), one 10 below (not rim) and a bottom at -50.
  void WriteBed() {
    std::vector<EVec3> v = {EVec3(-50, 0, -50), EVec3(50, 0, -50), EVec3(50, 0, 50),  EVec3(-50, 0, 50),
                            EVec3(70, -9.9f, 0), EVec3(0, -10, -70), EVec3(0, -50, 0)};
    const uint32_t ring[] = {0, 5, 1, 4, 2, 3};
    std::vector<collisionwriter::Poly> p;
    for (int i = 0; i < 6; ++i) {
      collisionwriter::Poly t;
      t.v[0] = 6, t.v[1] = ring[i], t.v[2] = ring[(i + 1) % 6], t.flags = kSurfacePhysical;
      p.push_back(t);
    }
    PlbMeshDesc bed;
    bed.name = "Bed";
    bed.collisionTree = collisionwriter::WriteCollisionTree(v, p, 318);
    std::vector<uint8_t> bytes = MakeSingleMeshScene(bed);
    WriteFile("bed.plb", std::string(bytes.begin(), bytes.end()));
  }
  std::vector<int*> Actions() {
    return {&kAS_Init, &kAS_Fall, &kAS_Bubble_Fall, &kAS_Jump, &kAS_Land, &kAS_Land_Hop,
            &kAS_Stand, &kAS_Bubble_Idle, &kAS_Trampoline_Launch, &kAS_Walk};
  }
  // An action table with every state and a change between any two; the
  // action numbers name its states.
  void GiveActions(EMeshEntity* e) {
    const int n = (int)(sizeof(kStates) / sizeof(kStates[0]));
    std::string text = "ActionFile\n";
    for (const char* s : kStates) text += std::string(s) + "\n0\n";
    text += "[EndHeaders]\n";
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) {
        if (a != b) text += "[" + std::to_string(a) + "," + std::to_string(b) + "]\n4\n";
      }
    }
    text += "[End]\n";
    WriteFile("kid.asd", text);
    ASSERT_TRUE(e->SetActionTable("kid.asd", false));
    std::vector<int*> a = Actions();
    for (int i = 0; i < n; ++i) {
      m_aSaved[i] = *a[i];
      *a[i] = i;
    }
  }
  void Act(EMeshEntity* e, int iAction) { ASSERT_TRUE(e->SetNewActionEx(iAction, nullptr, true, nullptr)); }
  // The kid at the height over the rim's plane, moving along Y, falling
  // onto the bed.
  void Drop(float y, float vy, int iAction) {
    kid->GetPhysics()->SetPosition(EVec3(0, y, 0));
    kid->GetPhysics()->SetVelocity(EVec3(0, vy, 0));
    Act(kid, iAction);
  }
  void Begin() { ASSERT_TRUE(Run("Trampoline_onBeginLevel('Tramp') Trampoline_onEntered('Tramp', 'Kid')")); }
  float Vy() { return kid->GetPhysics()->GetVelocity().y; }

  ETrampolineEntity* tramp = nullptr;
  EMeshEntity* kid = nullptr;
  int m_aSaved[10] = {};
};

TEST_F(TrampolineWorld, OutlineHoldsTheRimSortedByAngle) {
  Run("Trampoline_onBeginLevel('Tramp')");
  ASSERT_EQ(tramp->m_aOutline.Num(), 5) << AllLines();
  // Counter-clockwise seen from above, from -142 degrees up.
  const EVec3 expected[] = {EVec3(-50, 0, 50), EVec3(50, 0, 50), EVec3(70, -9.9f, 0), EVec3(50, 0, -50),
                            EVec3(-50, 0, -50)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tramp->m_aOutline[i], expected[i]) << i;
  EXPECT_NEAR(tramp->m_vRestCenter.x, 14.0f, 1e-4f);
  EXPECT_NEAR(tramp->m_vRestCenter.y, -1.98f, 1e-4f);
  EXPECT_EQ(tramp->m_vCenter, tramp->m_vRestCenter);
  EXPECT_EQ(tramp->m_vSize, EVec3(120, 50, 120));
  EXPECT_EQ(tramp->m_Spring.m_fStiffness, 400.0f);
  EXPECT_NEAR(tramp->m_Spring.m_fDamping, 2.0f * 0.4f * sqrtf(1000.0f), 1e-4f);
}

TEST_F(TrampolineWorld, BadTriggersLeaveTheTrampolineInert) {
  WriteClass("test.NoTrig", "  o.EntityType = 'ETrampolineEntity'\n");
  WriteClass("test.BoxTrig", "  o.EntityType = 'ETrampolineEntity'\n  o.hTrig = TriggerSphere_New(0, 0, 0, 10)\n");
  WriteClass("test.FewTrig", "  o.EntityType = 'ETrampolineEntity'\n  o.hTrig = TriggerMesh_New('few.plb', 0, 0, 0)\n");
  {
    std::vector<EVec3> v = {EVec3(0, 0, 0), EVec3(10, 0, 0), EVec3(0, 0, 10)};
    std::vector<collisionwriter::Poly> p(1);
    p[0].v[0] = 0, p[0].v[1] = 1, p[0].v[2] = 2, p[0].flags = kSurfacePhysical;
    PlbMeshDesc few;
    few.name = "Few";
    few.collisionTree = collisionwriter::WriteCollisionTree(v, p, 318);
    std::vector<uint8_t> bytes = MakeSingleMeshScene(few);
    WriteFile("few.plb", std::string(bytes.begin(), bytes.end()));
  }
  struct Case {
    const char* name;
    const char* cls;
    const char* trace;
  } cases[] = {{"NoTrig", "test.NoTrig", "pTrig->GetType() == kTRIGGER_MESH"},
               {"BoxTrig", "test.BoxTrig", "pTrig->GetType() == kTRIGGER_MESH"},
               {"FewTrig", "test.FewTrig", "aVert.Num() > 3"}};
  for (const Case& c : cases) {
    ETrampolineEntity* t = Tramp(c.name, c.cls);
    m_Lines.clear();
    Run((std::string("Trampoline_onBeginLevel('") + c.name + "') Trampoline_onEntered('" + c.name + "', 'Kid')").c_str());
    EXPECT_EQ(CountLines(c.trace), 1) << c.name << "\n" << AllLines();
    EXPECT_EQ(t->m_aOutline.Num(), 0) << c.name;
    // A bouncer on an inert trampoline keeps its velocity; nothing is drawn.
    Drop(-10, -800, kAS_Fall);
    t->ProcessFrame(kTrampolineFrame * 1000.0f);
    EXPECT_EQ(Vy(), -800.0f) << c.name;
    t->RequestRender();
    Run((std::string("Trampoline_ClearBouncer('") + c.name + "')").c_str());
  }
}

TEST_F(TrampolineWorld, BounceSoftensLiftsAndCaps) {
  Begin();
  ASSERT_EQ(tramp->GetBouncer(), kid);
  EXPECT_TRUE(kid->GetPhysics()->GetStateFlag(PHYSICSSTATE_NOPSIFLOAT));
  struct Case {
    float y, vy, after;
  } cases[] = {
      {-10, -800, -746.67f},  // softened once: 320
      {-5, -100, -548.81f},   // softened twice to 256, then lifted to the minimum energy
      {-10, 800, 866.67f},    // rising: the full stiffness
      {-50, -1090, -756.67f},  // more than the highest bounce: no softening
      {-58, 1090, 1095.445f},  // capped at the speed of the highest bounce
      {-1, -1200, -1095.445f},
  };
  for (const Case& c : cases) {
    Drop(c.y, c.vy, kAS_Fall);
    kid->GetPhysics()->SetVelocity(EVec3(30, c.vy, -20));
    tramp->DoBounce();
    EXPECT_NEAR(Vy(), c.after, 0.01f) << c.y << " " << c.vy;
    // Only the part along the normal remains.
    EXPECT_EQ(kid->GetPhysics()->GetVelocity().x, 0.0f);
    EXPECT_EQ(kid->GetPhysics()->GetVelocity().z, 0.0f);
    EXPECT_EQ(tramp->GetBouncer(), kid);
    EXPECT_EQ(tramp->m_Spring.m_State.m_fX, c.y);
  }
}

TEST_F(TrampolineWorld, KFactorOfOneNeverSoftens) {
  ASSERT_TRUE(tramp->GetScriptObject()->SetTableValue("kFactor", 1.0f));
  Begin();
  Drop(-10, -800, kAS_Fall);
  tramp->DoBounce();
  EXPECT_NEAR(Vy(), -800.0f + 400.0f * 10.0f / 60.0f, 0.01f);
}

TEST_F(TrampolineWorld, RisingAboveTheRimReleasesOnce) {
  // A launch, and a jump off the bed, which was held on to wherever it came down.
  for (int iAction : {kAS_Trampoline_Launch, kAS_Jump}) {
    SCOPED_TRACE(iAction);
    Begin();
    kid->GetPhysics()->SetPosition(EVec3(10, 5, -3));
    kid->GetPhysics()->SetVelocity(EVec3(0, 300, 0));
    Act(kid, iAction);
    Log();
    tramp->DoBounce();
    tramp->DoBounce();
    EXPECT_EQ(Log(), "Kid 300.00 10.00 0.00 -3.00;");
    EXPECT_EQ(tramp->GetBouncer(), nullptr);
    EXPECT_FALSE(kid->GetPhysics()->GetStateFlag(PHYSICSSTATE_NOPSIFLOAT));
    EXPECT_EQ(Vy(), 300.0f);
  }
  // Above the rim but falling: still bounced.
  Begin();
  Drop(5, -300, kAS_Fall);
  tramp->DoBounce();
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(tramp->GetBouncer(), kid);
}

TEST_F(TrampolineWorld, ActionsDecideTheBounce) {
  Begin();
  // Jumping: the bed's spring follows, the velocity is the kid's own.
  Drop(-5, -100, kAS_Jump);
  tramp->DoBounce();
  EXPECT_EQ(Vy(), -100.0f);
  EXPECT_EQ(tramp->m_Spring.m_State.m_fX, -5.0f);
  EXPECT_EQ(tramp->m_Spring.m_State.m_fV, -100.0f);
  EXPECT_EQ(tramp->m_Spring.m_fStiffness, 1000.0f);
  // Standing: never sinks; the bed lifts it with the minimum energy.
  for (int iAction : {kAS_Stand, kAS_Land, kAS_Land_Hop, kAS_Bubble_Idle}) {
    Drop(-5, -100, iAction);
    tramp->DoBounce();
    EXPECT_GT(Vy(), 0.0f) << iAction;
    EXPECT_EQ(tramp->GetBouncer(), kid);
  }
  // The water curse releases at once, without a change.
  ASSERT_TRUE(kid->GetScriptObject()->SetTableValue("bWaterCurse", 1.0f));
  Drop(-5, -100, kAS_Fall);
  tramp->DoBounce();
  EXPECT_EQ(Vy(), -100.0f);
  EXPECT_EQ(tramp->GetBouncer(), nullptr);
  EXPECT_FALSE(kid->GetPhysics()->GetStateFlag(PHYSICSSTATE_NOPSIFLOAT));
}

TEST_F(TrampolineWorld, UnexpectedActionThrowsTheBouncerOff) {
  for (int i = 0; i < 20; ++i) {
    Begin();
    Drop(-5, -100, kAS_Walk);
    kid->GetPhysics()->SetStateFlag(PHYSICSSTATE_ONGROUND);
    m_Lines.clear();
    tramp->DoBounce();
    EXPECT_EQ(CountLines("Bad trampoline action state: Walk"), 1) << AllLines();
    const EVec3 v = kid->GetPhysics()->GetVelocity();
    EXPECT_NEAR(v.Length(), 1500.0f, 0.05f);
    const float fAngle = acosf(v.y / v.Length()) * 57.29578f;
    EXPECT_GE(fAngle, 19.99f);
    EXPECT_LE(fAngle, 30.01f);
    EXPECT_GE(v.z, 0.0f);
    EXPECT_FALSE(kid->GetPhysics()->GetStateFlag(PHYSICSSTATE_ONGROUND));
    EXPECT_EQ(tramp->GetBouncer(), nullptr);
  }
}

TEST_F(TrampolineWorld, EnteringSetsTheFallAndTheBouncer) {
  BallMode ball(&app);
  Run("Trampoline_onBeginLevel('Tramp')");
  struct Case {
    int before;
    bool bBall;
    int after;
  } cases[] = {{kAS_Stand, false, kAS_Fall},
               {kAS_Stand, true, kAS_Bubble_Fall},
               {kAS_Fall, true, kAS_Fall},
               {kAS_Bubble_Fall, false, kAS_Bubble_Fall}};
  for (const Case& c : cases) {
    app.m_pControlHandler = c.bBall ? &ball : nullptr;
    Act(kid, c.before);
    Run("Trampoline_onEntered('Tramp', 'Kid')");
    EXPECT_EQ(kid->GetCurAction(), c.after) << c.before << " " << c.bBall;
  }
  app.m_pControlHandler = nullptr;
  // A second bouncer takes over; the first may float again.
  EMeshEntity* other = Make("Other", EVec3(0, 0, 0));
  Run("Trampoline_onEntered('Tramp', 'Other')");
  EXPECT_EQ(tramp->GetBouncer(), other);
  EXPECT_FALSE(kid->GetPhysics()->GetStateFlag(PHYSICSSTATE_NOPSIFLOAT));
  EXPECT_TRUE(other->GetPhysics()->GetStateFlag(PHYSICSSTATE_NOPSIFLOAT));
  // Names of no trampoline, of no mesh entity and wrong counts do nothing.
  Run("Trampoline_onEntered('Kid', 'Kid') Trampoline_onEntered('Tramp', 'Nobody') Trampoline_onEntered('Tramp')"
      " Trampoline_ClearBouncer('Kid') Trampoline_ClearBouncer('Tramp', 'Kid') Trampoline_onExited('Tramp', 'Other')");
  EXPECT_EQ(tramp->GetBouncer(), other);
  Run("Trampoline_ClearBouncer('Tramp')");
  EXPECT_EQ(tramp->GetBouncer(), nullptr);
  EXPECT_FALSE(other->GetPhysics()->GetStateFlag(PHYSICSSTATE_NOPSIFLOAT));
}

TEST_F(TrampolineWorld, DeletedBouncerIsForgotten) {
  Begin();
  app.DelayedDelete(kid);
  // Before the clean-up pass the bounce already leaves it alone...
  tramp->ProcessFrame(kTrampolineFrame * 1000.0f);
  EXPECT_EQ(tramp->GetBouncer(), nullptr);
  // ...and the pass itself forgets it.
  EMeshEntity* other = Make("Other", EVec3(0, 0, 0));
  Run("Trampoline_onEntered('Tramp', 'Other')");
  app.DelayedDelete(other);
  tramp->CleanupReferences();
  EXPECT_EQ(tramp->GetBouncer(), nullptr);
  kid = nullptr;
}

TEST_F(TrampolineWorld, CentreFollowsTheBouncerThenSettlesWithTheSag) {
  tramp->GetPhysics()->SetPosition(EVec3(100, 20, 0));
  Begin();
  Drop(0, 0, kAS_Jump);
  kid->GetPhysics()->SetPosition(EVec3(110, 0, 5));
  tramp->ProcessFrame(kTrampolineFrame * 1000.0f);
  EXPECT_EQ(tramp->m_vCenter, EVec3(10, -20, 5));
  Run("Trampoline_ClearBouncer('Tramp')");
  for (int i = 0; i < 600; ++i) tramp->ProcessFrame(kTrampolineFrame * 1000.0f);
  EXPECT_NEAR(tramp->m_vCenter.x, tramp->m_vRestCenter.x, 1e-3f);
  EXPECT_NEAR(tramp->m_vCenter.z, tramp->m_vRestCenter.z, 1e-3f);
  // The spring hangs where gravity and the stiffness balance: 1500 x 2.5 / 1000.
  EXPECT_NEAR(tramp->m_vCenter.y, -3.75f, 1e-2f);
}

TEST_F(TrampolineWorld, VisibleBedIsDrawnAsAFan) {
  Run("Trampoline_onBeginLevel('Tramp')");
  app.m_pRenderPatchManager = new ERenderPatchManager();
  ECamera camera;
  camera.SetPosition(EVec3(0, 0, 1000));
  camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
  camera.SetViewportWidth(800);
  camera.SetViewportHeight(600);
  camera.UpdateMatrices();
  app.SetRenderCamera(&camera);
  tramp->RequestRender();
  EDataArray<ERenderPatch>* pPatches = app.m_pRenderPatchManager->GetPatchArray();
  ASSERT_EQ(pPatches->GetNumUsed(), 1);
  const ERenderPatch* p = &(*pPatches)[0];
  ASSERT_EQ(p->m_iVertCount, 15);
  // The first triangle: rim points 0 and 1, then the centre.
  EXPECT_EQ(p->m_pVerts[0].vPos, EVec3(-50, 0, 50));
  EXPECT_EQ(p->m_pVerts[1].vPos, EVec3(50, 0, 50));
  EXPECT_EQ(p->m_pVerts[2].vPos, tramp->m_vCenter);
  EXPECT_EQ(p->m_pVerts[2].vNormal, EVec3(0, 1, 0));
  EXPECT_EQ(p->m_pVerts[14].vPos, tramp->m_vCenter);
  EXPECT_EQ(p->m_pVerts[12].vPos, EVec3(-50, 0, -50));
  EXPECT_EQ(p->m_pVerts[13].vPos, EVec3(-50, 0, 50));
  // Texture coordinates run over the trigger's size from the first point.
  EXPECT_EQ(p->m_pVerts[0].vTex, EVec2(0, 0));
  EXPECT_NEAR(p->m_pVerts[1].vTex.x, 100.0f / 120.0f, 1e-6f);
  EXPECT_NEAR(p->m_pVerts[1].vTex.y, 0.0f, 1e-6f);
  EXPECT_NEAR(p->m_pVerts[9].vTex.y, -100.0f / 120.0f, 1e-6f);
  // On a sunk bed a rim normal leans in toward the centre, still upward.
  tramp->m_vCenter = EVec3(0, -20, 0);
  app.m_pRenderPatchManager->ResetFrame();
  tramp->RequestRender();
  ASSERT_EQ(pPatches->GetNumUsed(), 1);
  p = &(*pPatches)[0];
  const EVec3 n = p->m_pVerts[0].vNormal;
  EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
  EXPECT_GT(n.y, 0.0f);
  EXPECT_GT(n.x, 0.0f);
  EXPECT_LT(n.z, 0.0f);
  // Seen from behind nothing is drawn.
  app.m_pRenderPatchManager->ResetFrame();
  camera.SetPosition(EVec3(0, 0, -1000));
  camera.UpdateMatrices();
  tramp->RequestRender();
  EXPECT_EQ(pPatches->GetNumUsed(), 0);
}

}  // namespace

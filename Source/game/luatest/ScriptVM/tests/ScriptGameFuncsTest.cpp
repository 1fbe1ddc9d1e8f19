// The game natives: the gameplay log record, the domain listing, nudging
// an entity's velocity, pausing, build queries.
#include <cmath>
#include <vector>

#include "Entity/KnapsackConstants.h"
#include "Entity/PlayerEntity.h"
#include "Game/GameplayLogger.h"
#include "Game/PlayerControlHandler.h"
#include "Game/PCGameApp.h"
#include "ScriptVMTestUtil.h"
#include "TWGraphics/Color.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"

namespace {
// Runs short Lua lines that call the game natives, then checks what changed in the application,
// the entities and the traced lines. The fixture points gGameApp at its own PCGameApp, builds the
// domain tree and writes the script class that Make attaches, so a script reaches an entity as
// gLSO.name. For the gameplay log, RecordingLogger takes the logger's place and keeps a copy of
// each emitted record. Some state lives outside the fixture, such as g_pGameplayLogger and the
// knapsack constants, and the tests that change it put it back before they end.
class RecordingLogger : public EGameplayLoggerBase {
public:
  void Close() override {}
  void EmitMessage() override {
    // BuildRecord fills this stack buffer and returns the length used, so the vector copies just
    // the written bytes and outlives the buffer.
    uint8_t record[kMAX_RECORD];
    m_aRecords.emplace_back(record, record + BuildRecord(record));
  }
  std::vector<std::vector<uint8_t>> m_aRecords;
};
}  // namespace

class ScriptGameFuncsTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    // gEntities is global, so an entity left over from an earlier test would take a slot in this
    // one. The check stops the test before it builds on such a state.
    ASSERT_EQ(0, gEntities.GetNumSlots());
    gGameApp = &app;
    app.BuildDomainTree();
    WriteClass("test.Thing", "");
  }
  void TearDown() override {
    // The entities are collected first and queued afterwards, so the iterator has finished before
    // DelayedDelete changes anything.
    EArray<EEntity*> remaining(kMEMTYPE_Entity);
    for (EEntityIter it(app.GetSceneManager()->GetDefaultSceneRootDomain(), true); it; ++it) remaining.AddData(*it);
    for (int i = 0; i < remaining.Num(); ++i) app.DelayedDelete(remaining[i]);
    // Script objects go first, then the entities they were attached to. No frame runs here, so the
    // delayed list is worked off by hand.
    vm.DestroyDeletedScriptObjects();
    for (int i = 0; i < app.m_aDelayedDeleteEntities.Num(); ++i) delete app.m_aDelayedDeleteEntities[i];
    // The pointers in the list are dead after the loop; emptying it keeps later code from deleting
    // them again.
    app.m_aDelayedDeleteEntities.Empty();
    if (vm.IsInitialised()) vm.Shutdown();
    // Cleared only after the script machine has shut down, so the application can still be reached
    // through the global until then.
    gGameApp = nullptr;
    ScriptVMTest::TearDown();
  }
  // Creates a mesh entity in the level domain and gives it a test.Thing object under the same
  // name, which is what makes gLSO.<name> resolve in the scripts. A failed attach marks the test
  // as failed but still returns the entity.
  EMeshEntity* Make(const char* szName) {
    EMeshEntity* e = EMeshEntity::Create(app.m_pLevelDomain, szName);
    EXPECT_TRUE(e->AttachScript("test.Thing", szName, nullptr, false, true, false));
    return e;
  }
  PCGameApp app;
};

TEST_F(ScriptGameFuncsTest, GameLogWritesOneTypedRecord) {
  RecordingLogger logger;
  // The global now points at a local object, so it has to be reset before the logger goes out of
  // scope.
  g_pGameplayLogger = &logger;
  Make("crate");
  // "AB" is padded with blanks; the number is a float field, little-endian.
  ASSERT_TRUE(Run("GameLog('AB', 1)"));
  ASSERT_EQ(1u, logger.m_aRecords.size());
  // The header takes eight bytes: four for the type, then the field letters closed by a 0 and
  // filled with blanks. 1.0f is 0x3F800000, so its bytes run 00 00 80 3F.
  const std::vector<uint8_t> one = {'A', 'B', ' ', ' ', 'f', 0, ' ', ' ', 0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(one, logger.m_aRecords[0]);

  // Four letters of a longer type; a text, an entity and a number.
  logger.m_aRecords.clear();
  ASSERT_TRUE(Run("GameLog('ABCDEF', 'x', gLSO.crate, 2.5)"));
  ASSERT_EQ(1u, logger.m_aRecords.size());
  const std::vector<uint8_t>& r = logger.m_aRecords[0];
  // The header of 8 is followed by 12 bytes of text, 24 for the entity and 4 for the number, 48 in
  // all. The letters s, e and f with the closing 0 fill the second half of the header.
  ASSERT_EQ(8u + 12 + 24 + 4, r.size());
  EXPECT_EQ("ABCDse", std::string(r.begin(), r.begin() + 6));
  EXPECT_EQ('f', r[6]);
  EXPECT_EQ(0, r[7]);
  EXPECT_EQ('x', r[8]);
  // The entity field starts at 8 + 12 = 20 and begins with the name, closed by a 0.
  EXPECT_EQ("crate", std::string((const char*)&r[20]));

  logger.m_aRecords.clear();
  // The script line itself succeeds, but five values give no record at all instead of a shortened
  // one.
  ASSERT_TRUE(Run("GameLog('A', 1, 2, 3, 4, 5)"));  // too many values
  EXPECT_TRUE(logger.m_aRecords.empty());
  g_pGameplayLogger = nullptr;
}

TEST_F(ScriptGameFuncsTest, ListDomainsPrintsTheTreeFourSpacesPerLevel) {
  ASSERT_TRUE(Run("ListDomains()"));
  const char* want[] = {"Listing domains starting at 'Root'", "Root", "    MainGame", "        Level",
                        "    SkyBox", "    Inventory", "        InvItems"};
  std::vector<std::string> got;
  bool bOn = false;
  // Other lines may come before the listing, so collecting starts at its heading and runs to the
  // end. The count of 7 is the heading plus six domains, each parent directly before its children.
  for (const std::string& s : m_Lines) {
    if (s == want[0]) bOn = true;
    if (bOn) got.push_back(s);
  }
  ASSERT_EQ(got.size(), 7u) << AllLines();
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]);

  m_Lines.clear();
  ASSERT_TRUE(Run("ListDomains('Nowhere')"));
  EXPECT_EQ(CountLines("ListDomains Error: Could not find domain 'Nowhere'"), 1) << AllLines();

  // a chain deeper than the indentation buffer holds is capped, not overrun
  EDomain* d = app.m_pSkyBoxDomain;
  // Each new domain hangs under the last one, so deepN lies N + 1 levels below SkyBox and would be
  // indented by 4 * (N + 1) blanks.
  for (int i = 0; i < 30; ++i) d = d->CreateChildDomain(("deep" + std::to_string(i)).c_str());
  m_Lines.clear();
  ASSERT_TRUE(Run("ListDomains('SkyBox')"));
  // deep23 is the last to get its full indentation, 4 * 24 = 96 blanks. deep29 would need 120 and
  // is held at 96 too.
  EXPECT_EQ(CountLines(std::string(96, ' ') + "deep23"), 1) << AllLines();
  EXPECT_EQ(CountLines(std::string(96, ' ') + "deep29"), 1) << AllLines();
  EXPECT_EQ(CountLines(std::string(97, ' ')), 0);
}

TEST_F(ScriptGameFuncsTest, NudgeTurnsTheVelocityByAtMostRateTimesStepKeepingItsSpeed) {
  EMeshEntity* e = Make("ball");
  // With a step of 1/30 second, a rate of 90 degrees per second allows a turn of 3 degrees per
  // call.
  app.m_fSimDeltaTime = 1.0f / 30.0f;
  e->SetVelocity(EVec3(10, 0, 0));
  // The velocity points along x and the target lies along negative z, 90 degrees away, so the
  // limit of 3 degrees takes effect.
  ASSERT_TRUE(Run("NudgeTowardPosition(gLSO.ball, 0, 0, -100, 90)"));
  EVec3 v = e->GetVelocity();
  EXPECT_NEAR(v.Length(), 10.0f, 1e-3f);
  // The velocity started along x, so the arc cosine of its normalised x is the angle turned;
  // 57.29578 converts radians to degrees.
  const float fTurned = std::acos(v.x / v.Length()) * 57.29578f;
  EXPECT_GT(fTurned, 1.0f);
  EXPECT_LE(fTurned, 3.0f + 1e-3f);
  EXPECT_LT(v.z, 0.0f);
  EXPECT_EQ(CountLines("Capping 90.0"), 1) << AllLines();
  // within the step's reach it heads straight for the target
  e->SetVelocity(EVec3(10, 0, 0));
  // This target is only about 0.57 degrees off the heading, less than the 3 allowed. The result is
  // therefore the full direction (100, 0, -1) divided by its length, the root of 10001, times the
  // speed of 10.
  ASSERT_TRUE(Run("NudgeTowardPosition(gLSO.ball, 100, 0, -1, 90)"));
  v = e->GetVelocity();
  EXPECT_NEAR(v.x, 10.0f * 100.0f / std::sqrt(10001.0f), 1e-3f);
  EXPECT_NEAR(v.z, -10.0f / std::sqrt(10001.0f), 1e-3f);

  // Orienting turns the entity to the new heading where it stands.
  e->GetPhysics()->SetPosition(EVec3(5, 0, 0));
  e->SetVelocity(EVec3(10, 0, 0));
  // A rate of 10000 allows about 333 degrees in this step, more than the 90 needed, so the turn
  // finishes in one call. Seen from (5, 0, 0) the target lies straight along negative z, which
  // gives the expected heading.
  ASSERT_TRUE(Run("NudgeTowardPosition(gLSO.ball, 5, 0, -100, 10000, 1)"));
  const EMat4& m = e->GetPhysics()->GetAbsTrans();
  const EMat4 heading = MatrixRotateEuler(EEuler(EVec3(0, 0, -1).CartesianToEuler()));
  // Turned axes are compared instead of angles, because different Euler angles can describe the
  // same rotation. The translation is subtracted so that only the rotation counts.
  for (const EVec3& axis : {EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, 1)}) {
    const EVec3 got = m.MulVec3(axis) - m.GetTranslation(), want = heading.MulVec3(axis);
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
  }
  // The entity has to turn about its own place; a turn about the world origin would have carried
  // it away from x = 5.
  EXPECT_NEAR(m.GetTranslation().x, 5.0f, 1e-4f);
  EXPECT_NEAR(m.GetTranslation().z, 0.0f, 1e-4f);
}

TEST_F(ScriptGameFuncsTest, PauseScriptBuildQueriesAndTheYawValue) {
  EMeshEntity* e = Make("pausy");
  ASSERT_TRUE(Run("PauseScript(gLSO.pausy, 1)"));
  EXPECT_TRUE(e->GetScriptObject()->IsPaused());
  // 0.5 resumes the script, so not every value other than zero counts as a pause.
  ASSERT_TRUE(Run("PauseScript(gLSO.pausy, 0.5)"));
  EXPECT_FALSE(e->GetScriptObject()->IsPaused());
  // IsRunningAtTW gives the opposite of m_bMainMenu, while IsOXMBuild follows m_bOxmBuild. Both
  // flags are tried in both states.
  app.GetPrefs().m_bMainMenu = true;
  app.GetPrefs().m_bOxmBuild = true;
  EXPECT_EQ(Num("IsRunningAtTW()"), 0.0f);
  EXPECT_EQ(Num("IsOXMBuild()"), 1.0f);
  app.GetPrefs().m_bMainMenu = false;
  app.GetPrefs().m_bOxmBuild = false;
  EXPECT_EQ(Num("IsRunningAtTW()"), 1.0f);
  EXPECT_EQ(Num("IsOXMBuild()"), 0.0f);
}

TEST_F(ScriptGameFuncsTest, MeshQueriesOnAnEntityWithoutAMeshGiveNothing) {
  Make("hollow")->SetMesh(nullptr, false);  // mesh entities hold an empty mesh until they let it go
  // Counting the results tells a native that returns nothing from one that returns nil, which a
  // plain assignment could not.
  ASSERT_TRUE(Run("function CountResults(...) return arg.n end"));
  const char* calls[] = {"GetEntityFeelCenter(gLSO.hollow)", "GetEntityFeelExtent(gLSO.hollow)",
                         "GetEntityLookCenter(gLSO.hollow)", "GetRootJointName(gLSO.hollow)",
                         "CopyStaticPose(gLSO.hollow, gLSO.hollow)"};
  for (const char* c : calls) {
    m_Lines.clear();
    ASSERT_TRUE(Run((std::string("gN = CountResults(") + c + ")").c_str())) << c;
    EXPECT_EQ(Num("gN"), 0.0f) << c;
    EXPECT_EQ(CountLines("Entity 'hollow' does not have a mesh"), 1) << c << "\n" << AllLines();
  }
}

TEST_F(ScriptGameFuncsTest, KnapsackConstantsBetweenZeroAndFive) {
  // The constants are kept outside the application object, so the old value is saved here and
  // written back after the change.
  const float old = GetKnapsackConstant(KNAPSACK_RANGE);
  EXPECT_EQ(Num("GetKnapsackConstant(0)"), 15.0f);
  ASSERT_TRUE(Run("SetKnapsackConstant(5, 42)"));
  EXPECT_EQ(Num("GetKnapsackConstant(5)"), 42.0f);
  SetKnapsackConstant(KNAPSACK_RANGE, old);
  ASSERT_TRUE(Run("function CountResults(...) return arg.n end"));
  // The indices lie just outside both ends of the range 0 to 5. A refused call leaves one trace
  // and returns no value, not even nil.
  const struct {
    const char* call;
    const char* trace;
  } cases[] = {
      {"gN = CountResults(GetKnapsackConstant(6))", "ScriptVM: GetKnapsackConstant is setting an invalid constant"},
      {"gN = CountResults(GetKnapsackConstant(-1))", "ScriptVM: GetKnapsackConstant is setting an invalid constant"},
      {"gN = CountResults(SetKnapsackConstant(6, 1))", "ScriptVM: SetKnapsackConstant is setting an invalid constant"},
  };
  for (const auto& c : cases) {
    m_Lines.clear();
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_EQ(Num("gN"), 0.0f) << c.call;
    EXPECT_EQ(CountLines(c.trace), 1) << c.call << "\n" << AllLines();
  }
  // The refused call tried to store 1, so no constant may read 1 afterwards; a write to a wrong
  // index would show here.
  for (int i = 0; i < KNAPSACK_NUM_CONSTANTS; ++i) EXPECT_NE(GetKnapsackConstant((KNAPSACK_CONSTANT)i), 1.0f);
}

TEST_F(ScriptGameFuncsTest, EntitySettersLevitationAndLightMode) {
  EMeshEntity* e = Make("prop");
  e->GetPhysics()->SetAbsPosition(EVec3(1, 2, 3), 0);
  // One setter gets the script object and the other the name as text, so both ways of naming an
  // entity are covered.
  ASSERT_TRUE(Run("SetViewCone(gLSO.prop, 0.25) SetEntityAnimationMovementScale('prop', 3)"));
  EXPECT_EQ(e->GetViewCone(), 0.25f);
  EXPECT_EQ(e->GetAnimationMovementScale(), 3.0f);
  // The height grows by the second argument, 2 + 40 = 42, while x and z stay. The 99 does not show
  // in the position.
  ASSERT_TRUE(Run("Levitate(gLSO.prop, 40, 99)"));
  const EVec3 p = e->GetPhysics()->GetAbsPosition();
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, 42.0f);
  EXPECT_EQ(p.z, 3.0f);
  // Had this call gone through, the height would be 82.
  ASSERT_TRUE(Run("Levitate(gLSO.prop, 40)"));  // the count is checked
  EXPECT_EQ(e->GetPhysics()->GetAbsPosition().y, 42.0f);
  EXPECT_EQ(CountLines("invalid # of arguments (need 3)"), 1) << AllLines();

  // The value acts as a whole number with its fraction dropped: 0.5 counts as 0 and leaves
  // precomputed lighting on, while 1 and -2 turn it off.
  const struct {
    const char* call;
    bool on;
  } modes[] = {{"SetEditableLightMode(1)", false}, {"SetEditableLightMode(0.5)", true},
               {"SetEditableLightMode(-2)", false}, {"SetEditableLightMode(0)", true}};
  for (const auto& c : modes) {
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_EQ(app.m_DebugHooks.PrecomputedLighting, c.on) << c.call;
  }
}

TEST_F(ScriptGameFuncsTest, TheClairvoyanceCloudTintsWithTheScriptsColour) {
  // Arguments replace the default tint of 252, 103, 0, 51 from the left. With (255, 0) only red
  // and green change, so blue stays 0 and alpha stays 51 of 255.
  const struct {
    const char* call;
    EVec4 colour;
  } cases[] = {
      {"EnterClairvoyanceCloud()", EVec4(252 / 255.0f, 103 / 255.0f, 0, 51 / 255.0f)},
      {"EnterClairvoyanceCloud(255, 0)", EVec4(1, 0, 0, 51 / 255.0f)},
      {"EnterClairvoyanceCloud(0, 255, 255, 255)", EVec4(0, 1, 1, 1)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_TRUE(app.m_bClairvoyanceActive) << c.call;
    EXPECT_EQ(app.m_aClairvoyanceTint[0].diffuse, ColorVectorToRGBA(c.colour)) << c.call;
    // Leaving after each case makes the next one start inactive, so its active flag must come from
    // its own call.
    ASSERT_TRUE(Run("ExitClairvoyanceCloud()"));
    EXPECT_FALSE(app.m_bClairvoyanceActive) << c.call;
  }
}

// Texts on meshes from scripts: colour 0 to 255 (alpha 1), scale 0.95,
// width 600 and centre 240 unless given; without an entity nothing.
TEST_F(ScriptGameFuncsTest, FontTexturedMeshesTakeTheScriptsValuesOrTheDefaults) {
  EMeshEntity* sign = Make("sign");
  // Left out values fall back in groups: the second case gives only a colour and keeps the default
  // scale, width and centre. Colours are divided by 255, so 51 becomes 0.2.
  const struct {
    const char* call;
    EVec4 colour;
    EVec2 scale;
    float width, centre;
  } cases[] = {
      {"AddFontTexturedMesh(gLSO.sign, 'Exit')", EVec4(1, 1, 1, 1), EVec2(0.95f, 0.95f), 600, 240},
      {"AddFontTexturedMesh(gLSO.sign, 'Exit', 255, 0, 51)", EVec4(1, 0, 0.2f, 1), EVec2(0.95f, 0.95f), 600, 240},
      {"AddFontTexturedMesh(gLSO.sign, 'Exit', 0, 0, 0, 2, 3, 100, 50)", EVec4(0, 0, 0, 1), EVec2(2, 3), 100, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Emptied for each case, so that entry 0 is the text this call added.
    app.m_aTextMeshes.Empty();
    ASSERT_TRUE(Run(c.call));
    ASSERT_EQ(1, app.m_aTextMeshes.Num());
    const EFontTextureMesh& text = app.m_aTextMeshes[0];
    EXPECT_EQ(sign, text.m_pEntity);
    EXPECT_STREQ("Exit", (const char*)text.m_sText);
    EXPECT_FLOAT_EQ(c.colour.x, text.m_vColor.x);
    EXPECT_FLOAT_EQ(c.colour.y, text.m_vColor.y);
    EXPECT_FLOAT_EQ(c.colour.z, text.m_vColor.z);
    EXPECT_FLOAT_EQ(c.colour.w, text.m_vColor.w);
    EXPECT_FLOAT_EQ(c.scale.x, text.m_vScale.x);
    EXPECT_FLOAT_EQ(c.scale.y, text.m_vScale.y);
    EXPECT_FLOAT_EQ(c.width, text.m_fWidth);
    EXPECT_FLOAT_EQ(c.centre, text.m_fCenterY);
  }
  ASSERT_TRUE(Run("RemoveAllFontTexturedMeshes()"));
  EXPECT_EQ(0, app.m_aTextMeshes.Num());
  // A nil entity raises no script error; the call just adds nothing.
  ASSERT_TRUE(Run("AddFontTexturedMesh(nil, 'Exit')"));
  EXPECT_EQ(0, app.m_aTextMeshes.Num());
}

TEST_F(ScriptGameFuncsTest, ThePlayerIsConfusedAndForcedIntoAJumpOnFoot) {
  // The handlers must exist before SetControlHandler can switch to the ladder below.
  app.InitControlHandlers();
  EPlayerEntity* zol = EPlayerEntity::Create(app.m_pLevelDomain, "zol");
  ASSERT_TRUE(zol->AttachScript("test.Thing", "zol", nullptr, false, true, false));
  app.m_pPlayer = zol;
  // Starting on a ladder makes the later change to the on-foot handler visible.
  ASSERT_TRUE(app.SetControlHandler(kCONTROL_LADDER, Make("ladder")));

  ASSERT_TRUE(Run("SetPlayerIsConfused(1)"));
  EXPECT_TRUE(zol->IsConfused());
  ASSERT_TRUE(Run("SetPlayerIsConfused(0)"));
  EXPECT_FALSE(zol->IsConfused());

  // Cleared beforehand, so finding the flag set after the jump shows that the native set it.
  zol->UnsetPhysicsStateFlag(PHYSICSSTATE_ONWALKABLEGROUND);
  ASSERT_TRUE(Run("ForceZolJump('JumpHigh')"));
  EXPECT_EQ(app.GetControlHandlerType(), kCONTROL_PLAYER);
  EXPECT_TRUE(zol->GetPhysicsStateFlag(PHYSICSSTATE_ONWALKABLEGROUND));
  auto* pHandler = static_cast<EPlayerControlHandler*>(app.GetControlHandler(kCONTROL_PLAYER));
  EXPECT_TRUE(pHandler->m_bForcedJump);
  EXPECT_TRUE(zol->GetPhysicsStateFlag(PHYSICSSTATE_JUMPING)) << "taken off";
  // After the take-off the ground flag is gone, while the walkable ground flag stays set.
  EXPECT_FALSE(zol->GetPhysicsStateFlag(PHYSICSSTATE_ONGROUND));
  EXPECT_FLOAT_EQ((float)app.GetSimElapsedTime(), pHandler->m_fJumpStartTime);
  // The player and the ladder are deleted in TearDown, so the application must let go of its
  // player and handler first.
  app.m_pControlHandler = nullptr;
  app.m_pPlayer = nullptr;
}

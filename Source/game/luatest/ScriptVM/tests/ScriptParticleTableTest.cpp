// Every particle-emitter native through the interpreter: its worked call
// and read-back, its wrong count, an entity of another class; then the
// family's behaviours (creation and naming, ticking, resets, children, mesh
// emitters, flag bits, stages, texture animation) and the argument sweep.
#include <cstring>
#include <set>

#include "DebugServer/TWConsole.h"
#include "NativeTable.h"
#include "PlbWriter.h"
#include "ScriptWorldFixture.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/MeshEmitterEntity.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/TextureManager.h"

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;
using nativetable::WrongCountLine;

// Test fixture that adds to the script world what emitters need: a thread-local memory stack, a
// console, the mesh manager, a mesh file on disk and a texture manager. Tests talk to the natives
// through Lua globals such as gPE and gME, and Global turns such a global back into the C++
// entity, so one effect can be checked from both sides.
class ScriptParticleTableTest : public ScriptWorldTest {
protected:
  ScriptParticleTableTest() : m_stack(1u << 20) {}
  void SetUp() override {
    // The stack bound before the test is kept so that TearDown can put it back. Binding comes
    // before the base SetUp, so the world is already built with m_stack in place.
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_stack);
    ScriptWorldTest::SetUp();
    // A console is made only when none exists. The flag remembers who made it, so that TearDown
    // does not shut down one that was there before this test.
    m_bOwnConsole = !SingletonTWConsole::Exists();
    if (m_bOwnConsole) SingletonTWConsole::CreateConsole(nullptr, 0);
    // The result is dropped because the call is made for its effect alone; TearDown pairs it with
    // Destroy.
    EMeshManager::Get();
    PlbMeshDesc shard;
    shard.name = "Shard";
    // The scene is built in memory and written out as a file because the mesh natives take a file
    // name. 'shard.plb' in the rows below means this file.
    const std::vector<uint8_t> bytes = MakeSingleMeshScene(shard);
    WriteFile("shard.plb", std::string(bytes.begin(), bytes.end()));
    // The application gets a bare pointer to a member of this fixture, so it has to be cleared
    // before the fixture dies.
    app.m_pGameTextureManager = &m_Textures;
    // The texture is made under a .tga name, but the table expects the getters to answer
    // 'spark.dds' for it.
    m_hSpark = m_Textures.CreateEmptyTexture("spark.tga", 0);
    m_pRunner.reset(new Runner(vm, m_Dir, m_Lines));
    // Box is an entity that is not an emitter. Scripts reach it as gLSO.Box, and the class checks
    // use it as the wrong argument.
    m_pBox = Make("Box", EVec3(10, 0, 0));
  }
  void TearDown() override {
    // The runner was built on the vm and the line list, so it goes first, before the base TearDown
    // takes the world apart.
    m_pRunner.reset();
    ScriptWorldTest::TearDown();
    // Cleared only after the world is gone, so the texture manager can still be reached during the
    // base TearDown.
    app.m_pGameTextureManager = nullptr;
    EMeshManager::Destroy();
    if (m_bOwnConsole) SingletonTWConsole::ShutdownConsole();
    // The old stack comes back last, after all the teardown steps that ran with m_stack bound, and
    // before m_stack is destroyed with the fixture.
    BindThreadLocalStack(m_pOldStack);
  }
  Outcome Call(const std::string& call, nativetable::EWhere where = nativetable::kCHUNK) {
    return m_pRunner->Call(call, where);
  }
  // The emitter a global names.
  EParticleEmitterEntity* Global(const char* szGlobal) {
    // A global that is unset or holds no number gives null instead of a lookup on a bad id. The
    // pop keeps the Lua stack level, whichever way the lookup went.
    lua_getglobal(L, szGlobal);
    EEntity* e = lua_isnumber(L, -1) ? EEntity::FromScriptId(lua_toid(L, -1)) : nullptr;
    lua_pop(L, 1);
    // IsA also accepts derived classes, so line and mesh emitters pass. Callers that cast further
    // down must know which kind the global was created as.
    return e && e->IsA(EParticleEmitterEntity::StaticClass()) ? static_cast<EParticleEmitterEntity*>(e) : nullptr;
  }
  // Fresh emitters for a row: gPE and gPE2 plain and awake with 8 slots,
  // gLine a line emitter, gME a mesh emitter of the shard.
  void FreshEmitters() {
    // The old emitters go first, so that no setting made by an earlier row shows up in the next
    // one's read-back.
    ClearEmitters();
    ASSERT_TRUE(Run("gPE = CreateParticleEmitter('PE', 8) gPE2 = CreateParticleEmitter('PE2', 8)\n"
                    "gLine = CreateLineParticleEmitter('Line', 8)\n"
                    "gME = CreateMeshEmitter('ME', 'shard.plb', 4)"));
    // ASSERT macros return from the function they stand in, which is why this helper is void. A
    // creation that failed is reported here with the global's name and the lines written so far.
    for (const char* g : {"gPE", "gPE2", "gLine", "gME"}) {
      ASSERT_NE(nullptr, Global(g)) << g << AllLines();
      Global(g)->WakeUp(true);
    }
  }
  // Deletes every entity without a script object (the emitters and their
  // holders) as the end of a frame would.
  void ClearEmitters() {
    // The entities are gathered first and queued afterwards, so the walk over the entity list is
    // over before anything in it is deleted.
    EArray<EEntity*> gone(kMEMTYPE_Entity);
    for (EEntityIter it(nullptr); it; ++it)
      if (!(*it)->GetScriptObject()) gone.AddData(*it);
    // Everything gathered goes through the application's own delete queue, and the next line plays
    // the end of the frame by emptying that queue. Entities that were already waiting in it are
    // deleted too.
    for (int i = 0; i < gone.Num(); ++i) app.DelayedDelete(gone[i]);
    // The bound is read anew on each pass, so an entity queued while another is being deleted is
    // deleted as well.
    for (int i = 0; i < app.m_aDelayedDeleteEntities.Num(); ++i) delete app.m_aDelayedDeleteEntities[i];
    // Without this the queue would still hold pointers to deleted entities, and the next pass over
    // it would delete them twice.
    app.m_aDelayedDeleteEntities.Empty();
  }
  // A plain emitter that emits one particle per 0.1 s step and keeps them.
  EParticleEmitterEntity* Steady(const char* szGlobal) {
    const std::string g = szGlobal;
    // Equal minimum and maximum rates leave nothing to chance: 10 per second is one particle per
    // 0.1 s step. The lifetime of 1000 s keeps them all alive for the length of a test, so the
    // particle count equals the number of steps run. The 500 slots must stay above the steps a
    // test makes; the ticking test needs 214.
    Run((g + " = CreateParticleEmitter('" + g + "', 500)\n" + "PESetParticlesPerSec(" + g + ", 10, 10)\n" +
         "PESetParticleLifetime(" + g + ", 1000)")
            .c_str());
    // Null when the script failed to make the emitter, so a caller should check the result before
    // using it.
    EParticleEmitterEntity* e = Global(szGlobal);
    if (e) e->WakeUp(true);
    return e;
  }

  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  bool m_bOwnConsole = false;
  // Held by value, so it lives as long as the fixture and outlasts the world that TearDown
  // destroys.
  EGameTextureManager m_Textures;
  unsigned m_hSpark = 0;
  std::unique_ptr<Runner> m_pRunner;
  EMeshEntity* m_pBox = nullptr;
};

namespace {

// One native's case, as the first test runs it. Results are compared as text: strings keep their
// quotes, and an empty string means that the call returned nothing. Whenever readback is set, read
// must be set too, since the two are compared without a null check.
struct ParticleRow {
  const char* worked;   // the worked call
  const char* results;  // its results, joined by ", "; null: not compared
  const char* note;     // the one trace or console line it writes, null for none
  const char* readback; // a call that reads the change back, null for none
  const char* read;     // what it answers after the worked call
  const char* wrong;    // a call with a wrong count
  const char* need;     // what the count trace says, or the whole usage line
};

// These five natives answer a wrong count with a usage line of their own instead of the common
// count trace. Their rows give the whole line in need, and the test tells the two kinds apart by
// whether need starts with "need".
const char kUsageRate[] = "ScriptVM Usage: PESetParticlesPerSec(lua_obj,fMin,fMax);";
const char kUsageCollide[] = "ScriptVM Usage: PESetCollideWithGround(lua_obj,iVal);";
const char kUsageStop[] = "ScriptVM Usage: PESetGroundStopRotation(lua_obj,iVal);";
const char kUsageForce[] = "ScriptVM Usage: PESetParticleForce(lua_obj,x,y,z);";
const char kUsageBounce[] = "ScriptVM Usage: PESetParticleBounceFactor(lua_obj,bounce);";

// Each row starts from fresh emitters; gMade is the worked call's first result.
const ParticleRow kParticleRows[] = {
    // Creation and control.
    {"CreateParticleEmitter('Spark', 20.7, 5.9)", nullptr, nullptr, "PEGetMaxParticles(gMade)", "20",
     "CreateParticleEmitter('Spark')", "need 2-3"},
    {"CreateLineParticleEmitter('Arc', 6, 1)", nullptr, nullptr, "EntityIsPE(gMade)", "1",
     "CreateLineParticleEmitter()", "need 2-3"},
    {"CreateMeshEmitter('Burst', 'shard.plb', 4, 2)", nullptr, nullptr, "PEGetMaxParticles(gMade)", "4",
     "CreateMeshEmitter('Burst', 'shard.plb')", "need 3-4"},
    {"GetMeshEmitterMeshEntity(gME)", "nil", nullptr, nullptr, nullptr, "GetMeshEmitterMeshEntity()", "need 1"},
    {"PEDestroyEmitter(gPE)", "", nullptr, "PEGetActive(gPE)", "", "PEDestroyEmitter()", "need 1"},
    {"EntityIsPE(gME)", "1", nullptr, nullptr, nullptr, "EntityIsPE()", "need 1"},
    {"PESetMaxParticles(gPE, 12)", "", nullptr, "PEGetMaxParticles(gPE)", "12", "PESetMaxParticles(gPE)", "need 2"},
    {"PEGetMaxParticles(gPE)", "8", nullptr, nullptr, nullptr, "PEGetMaxParticles()", "need 1"},
    {"PEGetNumActiveParticles(gPE)", "0", nullptr, nullptr, nullptr, "PEGetNumActiveParticles()", "need 1"},
    {"PEInjectParticles(gPE, 3)", "", nullptr, "PETickEmitter(gPE, 0.05) or PEGetNumActiveParticles(gPE)", "3",
     "PEInjectParticles(gPE)", "need 2"},
    {"PETickEmitter(gPE, 0.3)", "", nullptr, nullptr, nullptr, "PETickEmitter(gPE)", "need 2"},
    {"PEReset(gPE, 1)", "", nullptr, "PEGetNumActiveParticles(gPE)", "0", "PEReset()", "need 1-2"},
    {"PESetActive(gPE, 0)", "", nullptr, "PEGetActive(gPE)", "0", "PESetActive(gPE)", "need 2"},
    {"PEGetActive(gPE)", "1", nullptr, nullptr, nullptr, "PEGetActive()", "need 1"},
    {"PEAgeParticles(gPE, 0.5)", "", nullptr, nullptr, nullptr, "PEAgeParticles(gPE)", "need 2"},
    {"PEAttachChild(gPE2, gPE)", "", nullptr, nullptr, nullptr, "PEAttachChild(gPE2)", "need 2"},
    {"PEDetachChild(gPE2)", "", nullptr, nullptr, nullptr, "PEDetachChild()", "need 1"},
    {"PESetMeshName(gME, 'shard.plb')", "", nullptr, "PEGetMaxParticles(gME)", "4", "PESetMeshName(gME)", "need 2"},
    // Emission and motion.
    {"PESetConeAngle(gPE, 45, 90)", "", nullptr, "PEGetConeAngle(gPE)", "45, 90", "PESetConeAngle(gPE, 45)",
     "need 3"},
    {"PEGetConeAngle(gPE)", "0, 180", nullptr, nullptr, nullptr, "PEGetConeAngle()", "need 1"},
    {"PESetParticleRotation(gPE, 10, 20)", "", nullptr, "PEGetParticleRotation(gPE)", "10, 20",
     "PESetParticleRotation(gPE, 10)", "need 3-4"},
    {"PEGetParticleRotation(gPE)", "0, 0", nullptr, nullptr, nullptr, "PEGetParticleRotation()", "need 1"},
    {"PESetParticle3DRotation(gPE, 1, 2, 3, 4, 5, 6)", "", nullptr, "PEGetParticleRotation(gPE)", "5, 6",
     "PESetParticle3DRotation(gPE, 1, 2, 3, 4, 5)", "need 7-8"},
    {"PESetParticleSpeed(gPE, 0.5, 1.5)", "", nullptr, "PEGetParticleSpeed(gPE)", "0.5, 1.5",
     "PESetParticleSpeed(gPE, 1)", "need 3"},
    {"PEGetParticleSpeed(gPE)", "10, 10", nullptr, nullptr, nullptr, "PEGetParticleSpeed()", "need 1"},
    {"PESetMaxParticlesPerSec(gPE, 0.5)", "", nullptr, "PEGetParticlesPerSec(gPE)", "0.5, 0.5",
     "PESetMaxParticlesPerSec(gPE)", "need 2"},
    {"PESetParticlesPerSec(gPE, 10, 5)", "", nullptr, "PEGetParticlesPerSec(gPE)", "5, 5",
     "PESetParticlesPerSec(gPE, 3)", kUsageRate},
    {"PEGetParticlesPerSec(gPE)", "1, 1", nullptr, nullptr, nullptr, "PEGetParticlesPerSec()", "need 1"},
    {"PESetMaxStartOffset(gPE, 4)", "", nullptr, "PEGetMaxStartOffset(gPE)", "4", "PESetMaxStartOffset(gPE)",
     "need 2"},
    {"PEGetMaxStartOffset(gPE)", "0", nullptr, nullptr, nullptr, "PEGetMaxStartOffset()", "need 1"},
    {"PESetParticleLifetime(gPE, 2)", "", nullptr, "PEGetParticleLifetime(gPE)", "2, 2",
     "PESetParticleLifetime(gPE)", "need 2-3"},
    {"PEGetParticleLifetime(gPE)", "1, 1", nullptr, nullptr, nullptr, "PEGetParticleLifetime()", "need 1"},
    {"PESetParticleForce(gPE, 0, -9.8, 0)", "", nullptr, "PEGetParticleForce(gPE)", "0, -9.8, 0",
     "PESetParticleForce(gPE, 0, 1)", kUsageForce},
    {"PEGetParticleForce(gPE)", "0, 0, 0", nullptr, nullptr, nullptr, "PEGetParticleForce()", "need 1"},
    {"PESetParticleBounceFactor(gPE, 0.25)", "", nullptr, nullptr, nullptr, "PESetParticleBounceFactor(gPE)",
     kUsageBounce},
    {"PESetApplyGravity(gPE, 1)", "", nullptr, "PEGetApplyGravity(gPE)", "1", "PESetApplyGravity(gPE)", "need 2"},
    {"PEGetApplyGravity(gPE)", "0", nullptr, nullptr, nullptr, "PEGetApplyGravity()", "need 1"},
    {"PESetCollideWithGround(gPE, 1)", "", nullptr, "PEGetCollideWithGround(gPE)", "1",
     "PESetCollideWithGround(gPE)", kUsageCollide},
    {"PEGetCollideWithGround(gPE)", "0", nullptr, nullptr, nullptr, "PEGetCollideWithGround()", "need 1"},
    {"PESetGroundStopRotation(gPE, 1)", "", nullptr, "PEGetGroundStopRotation(gPE)", "1",
     "PESetGroundStopRotation(gPE, 1, 1)", kUsageStop},
    {"PEGetGroundStopRotation(gPE)", "0", nullptr, nullptr, nullptr, "PEGetGroundStopRotation()", "need 1"},
    {"PESetNoSpread(gPE, 1)", "", nullptr, "PEGetNoSpread(gPE)", "1", "PESetNoSpread(gPE)", "need 2"},
    {"PEGetNoSpread(gPE)", "0", nullptr, nullptr, nullptr, "PEGetNoSpread()", "need 1"},
    {"PESetRelative(gPE, 1)", "", nullptr, "PEGetRelative(gPE)", "1", "PESetRelative(gPE)", "need 2"},
    {"PEGetRelative(gPE)", "0", nullptr, nullptr, nullptr, "PEGetRelative()", "need 1"},
    {"PESetRelGravForce(gPE, 1)", "", nullptr, "PEGetRelGravForce(gPE)", "1", "PESetRelGravForce(gPE)", "need 2"},
    {"PEGetRelGravForce(gPE)", "0", nullptr, nullptr, nullptr, "PEGetRelGravForce()", "need 1"},
    // Appearance and drawing.
    {"PESetTexture(gPE, 'spark.tga')", "", nullptr, "PEGetTexture(gPE)", "'spark.dds'", "PESetTexture(gPE)",
     "need 2-3"},
    {"PEGetTexture(gPE)", "''", nullptr, nullptr, nullptr, "PEGetTexture()", "need 1"},
    {"PESetDepthTexture(gPE, 'spark.tga')", "", nullptr, "PEGetDepthTexture(gPE)", "'spark.dds'",
     "PESetDepthTexture(gPE)", "need 2"},
    {"PEGetDepthTexture(gPE)", "''", nullptr, nullptr, nullptr, "PEGetDepthTexture()", "need 1"},
    {"PESetNumStages(gPE, 4)", "", nullptr, nullptr, nullptr, "PESetNumStages(gPE)", "need 2"},
    {"PESetActiveStage(gPE, 1)", "", nullptr, nullptr, nullptr, "PESetActiveStage(gPE)", "need 2"},
    {"PESetStageDuration(gPE, 0.5)", "", nullptr, nullptr, nullptr, "PESetStageDuration(gPE)", "need 2"},
    {"PESetParticleStageSize(gPE, 3)", "", nullptr, nullptr, nullptr, "PESetParticleStageSize(gPE)", "need 2"},
    {"PESetStartColor(gPE, 300, -5, 128, 255)", "", nullptr, "PEGetStartColor(gPE)", "255, 0, 128, 255",
     "PESetStartColor(gPE, 1, 2, 3)", "need 5"},
    {"PEGetStartColor(gPE)", "255, 255, 255, 255", nullptr, nullptr, nullptr, "PEGetStartColor()", "need 1"},
    {"PESetEndColor(gPE, 0, 51, 102, 153)", "", nullptr, "PEGetEndColor(gPE)", "0, 51, 102, 153",
     "PESetEndColor(gPE, 1)", "need 5"},
    {"PEGetEndColor(gPE)", "255, 255, 255, 255", nullptr, nullptr, nullptr, "PEGetEndColor()", "need 1"},
    {"PESetStartAlpha(gPE, 127.9)", "", nullptr, "PEGetStartColor(gPE)", "255, 255, 255, 127",
     "PESetStartAlpha(gPE)", "need 2"},
    {"PESetEndAlpha(gPE, 51)", "", nullptr, "PEGetEndColor(gPE)", "255, 255, 255, 51", "PESetEndAlpha(gPE)",
     "need 2"},
    {"PESetMaterialColor(gPE, 51, 102, 153, 204)", "", nullptr, "PEGetMaterialColor(gPE)", "51, 102, 153, 204",
     "PESetMaterialColor(gPE)", "need 5"},
    {"PEGetMaterialColor(gPE)", "255, 255, 255, 255", nullptr, nullptr, nullptr, "PEGetMaterialColor()", "need 1"},
    {"PESetParticleSize(gPE, 2, 3)", "", nullptr, "PEGetParticleSize(gPE)", "2, 3, 1", "PESetParticleSize(gPE, 2)",
     "need 3"},
    {"PESetParticleStartEndSize(gPE, 1, 4)", "", nullptr, "PEGetParticleSize(gPE)", "1, 4, 1",
     "PESetParticleStartEndSize(gPE, 1)", "need 3"},
    {"PEGetParticleSize(gPE)", "8, 8, 1", nullptr, nullptr, nullptr, "PEGetParticleSize()", "need 1"},
    {"PESetScale(gPE, 2, -1)", "", nullptr, "PEGetScale(gPE)", "0, 0", "PESetScale(gPE)", "need 2-3"},
    {"PEGetScale(gPE)", "0, 0", nullptr, nullptr, nullptr, "PEGetScale()", "need 1"},
    {"PESetTexAnimInfo(gPE, 4, 0, 3, 10)", "", nullptr, "PEGetTexAnimInfo(gPE)", "1, 4, 0, 3, 10",
     "PESetTexAnimInfo(gPE, 4, 0, 3)", "need 5-6"},
    {"PEGetTexAnimInfo(gPE)", "0, 1, 0, 0, 0", nullptr, nullptr, nullptr, "PEGetTexAnimInfo()", "need 1"},
    {"PESetTexAnimInfo2D(gPE, 4, 2, 0, 20, 10)", "", nullptr, "PEGetTexAnimInfo(gPE)", "1, 4, 0, 7, 10",
     "PESetTexAnimInfo2D(gPE, 4, 2, 0, 20)", "need 6"},
    {"PESetParticleBlendMode(gPE, 4)", "", nullptr, "PEGetParticleBlendMode(gPE)", "4",
     "PESetParticleBlendMode(gPE)", "need 2"},
    {"PEGetParticleBlendMode(gPE)", "3", nullptr, nullptr, nullptr, "PEGetParticleBlendMode()", "need 1"},
    {"PESetSortBuddy(gPE, gLSO.Box)", "", nullptr, nullptr, nullptr, "PESetSortBuddy(gPE)", "need 2-3"},
    {"PESetPointSprite(gPE, 1)", "", nullptr, "PEGetPointSprite(gPE)", "1", "PESetPointSprite(gPE)", "need 2"},
    {"PEGetPointSprite(gPE)", "0", nullptr, nullptr, nullptr, "PEGetPointSprite()", "need 1"},
    {"PESetOriented(gPE, 1)", "", nullptr, "PEGetOriented(gPE)", "1", "PESetOriented(gPE)", "need 2-3"},
    {"PEGetOriented(gPE)", "0", nullptr, nullptr, nullptr, "PEGetOriented()", "need 1"},
    {"PESetZSprite(gPE, 1)", "", nullptr, "PEGetZSprite(gPE)", "1", "PESetZSprite(gPE)", "need 2"},
    {"PEGetZSprite(gPE)", "0", nullptr, nullptr, nullptr, "PEGetZSprite()", "need 1"},
    {"PESetDepthSort(gPE, 1)", "", nullptr, "PEGetDepthSort(gPE)", "1", "PESetDepthSort(gPE)", "need 2"},
    {"PEGetDepthSort(gPE)", "0", nullptr, nullptr, nullptr, "PEGetDepthSort()", "need 1"},
    {"PESetNoZBuffer(gPE, 1)", "", nullptr, "PEGetNoZBuffer(gPE)", "1", "PESetNoZBuffer(gPE)", "need 2"},
    {"PEGetNoZBuffer(gPE)", "0", nullptr, nullptr, nullptr, "PEGetNoZBuffer()", "need 1"},
    {"PESetGlare(gPE, 1, 1)", "", nullptr, "PEGetGlare(gPE)", "1, 1", "PESetGlare(gPE)", "need 2-3"},
    {"PEGetGlare(gPE)", "0, 0", nullptr, nullptr, nullptr, "PEGetGlare()", "need 1"},
    {"PESetPostOnly(gPE, 1)", "", nullptr, "PEGetPostOnly(gPE)", "1", "PESetPostOnly(gPE)", "need 2"},
    {"PEGetPostOnly(gPE)", "0", nullptr, nullptr, nullptr, "PEGetPostOnly()", "need 1"},
    {"PESetDistortion(gPE, 1)", "", nullptr, "PEGetDistortion(gPE)", "1", "PESetDistortion(gPE)", "need 2"},
    {"PEGetDistortion(gPE)", "0", nullptr, nullptr, nullptr, "PEGetDistortion()", "need 1"},
    {"PESetLit(gPE, 1)", "", nullptr, "PEGetLit(gPE)", "1", "PESetLit(gPE)", "need 2"},
    {"PEGetLit(gPE)", "0", nullptr, nullptr, nullptr, "PEGetLit()", "need 1"},
    {"PESetAlwaysDraw(gPE, 1)", "", nullptr, "PEGetAlwaysDraw(gPE)", "1", "PESetAlwaysDraw(gPE)", "need 2"},
    {"PEGetAlwaysDraw(gPE)", "0", nullptr, nullptr, nullptr, "PEGetAlwaysDraw()", "need 1"},
};

// The worked call with its first argument swapped for an entity of another
// class, and the trace that refusal writes; empty when the first argument
// is not an emitter.
std::pair<std::string, std::string> OtherClass(const std::string& call) {
  // The native's name is everything before the first bracket: "PESetMaxParticles(gPE, 12)" gives
  // PESetMaxParticles.
  const std::string name = call.substr(0, call.find('('));
  // This native is made to be asked about any entity, so there is no refusal to expect.
  if (name == "EntityIsPE") return {"", ""};
  // Creation calls start with a quoted name, match none of these globals and fall through to the
  // empty pair.
  for (const char* g : {"gPE2", "gPE", "gLine", "gME"}) {
    const std::string head = name + "(" + g;
    if (call.compare(0, head.size(), head) != 0) continue;
    // The character after the match must end the argument. Otherwise gPE would also match the
    // start of gPE2, leaving a stray '2' in the rebuilt call.
    const char next = call[head.size()];
    if (next != ',' && next != ')') continue;
    // PESetMeshName asks for a mesh emitter, so a plain emitter is already the wrong class there.
    // The other natives get Box, which is no emitter at all.
    const bool bMesh = name == "PESetMeshName";
    // The rest starts at the comma or closing bracket, so only the first argument changes:
    // "PESetMaxParticles(gPE, 12)" becomes "PESetMaxParticles(gLSO.Box, 12)", and the trace must
    // say that Entity 'Box' is not a EntityType_ParticleEmitter.
    const std::string rest = call.substr(head.size());
    return {name + "(" + (bMesh ? "gPE" : "gLSO.Box") + rest,
            "WARN: [dostring](1) " + name + " (null): Entity '" + (bMesh ? "PE" : "Box") + "' is not a " +
                (bMesh ? "EntityType_MeshEmitter" : "EntityType_ParticleEmitter")};
  }
  return {"", ""};
}

}  // namespace

// Each row runs in a fixed order: fresh emitters, the refused call, the worked call, its
// read-back, then the wrong count. The refusal has to come before the worked call, so that the
// value read around it is still the untouched one.
TEST_F(ScriptParticleTableTest, EveryNativeHasItsWorkedCallReadBackWrongCountAndClassCheck) {
  // A set, so a native listed twice counts once and the total at the end shows that another one is
  // missing.
  std::set<std::string> names;
  for (const ParticleRow& r : kParticleRows) {
    SCOPED_TRACE(r.worked);
    names.insert(NameOf(r.worked));
    FreshEmitters();
    // An entity of another class: refused with a trace, nothing changed.
    const auto other = OtherClass(r.worked);
    if (!other.first.empty()) {
      // The value is read before the refused call and again after it; equal answers show that the
      // refusal changed nothing. Read-backs that use gMade do not get here, since they belong to
      // creation rows, which have no refusal.
      const std::string before = r.readback ? Call(r.readback).Results() : "";
      Outcome o = Call(other.first);
      EXPECT_EQ("", o.Results());
      // ASSERT and not EXPECT, because the next line indexes the first entry.
      ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
      EXPECT_EQ(other.second, o.lines[0]);
      if (r.readback) {
        EXPECT_EQ(before, Call(r.readback).Results());
      }
    }
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    // Creation rows leave this null, since the id they return is not known in advance. They are
    // checked through gMade instead.
    if (r.results) {
      EXPECT_EQ(r.results, o.Results());
    }
    // Traces and console output are put together, so an unexpected line on either channel fails a
    // row that should be silent.
    std::vector<std::string> said = o.lines;
    said.insert(said.end(), o.console.begin(), o.console.end());
    if (r.note) {
      ASSERT_EQ(1u, said.size()) << ::testing::PrintToString(said);
      EXPECT_EQ(r.note, said[0]);
    } else {
      EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    }
    // The first result has to be saved before the read-back, because that is a Call too and
    // overwrites gNT_R. The "and" guards against indexing nil when there is no result table.
    ASSERT_TRUE(Run("gMade = gNT_R and gNT_R[1]"));
    // The read-back of PEInjectParticles ticks first: PETickEmitter returns nothing, so "or" goes
    // on to the count. By then it has run three times, twice around the refusal and once here. At
    // the default rate of 1 per second, three steps of 0.1 s make 0.3 of a particle, so only the 3
    // injected ones are counted.
    if (r.readback) {
      EXPECT_EQ(r.read, Call(r.readback).Results()) << r.readback;
    }
    // The wrong count must return nothing and write exactly one line, on the trace and not on the
    // console.
    o = Call(r.wrong);
    EXPECT_EQ("", o.Results());
    ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
    if (strncmp(r.need, "need", 4) == 0)
      EXPECT_EQ(WrongCountLine(r.wrong, r.need), o.lines[0]);
    else
      EXPECT_EQ(r.need, o.lines[0]);
  }
  // The table has one row for each native, so this number has to change whenever a row is added or
  // removed.
  EXPECT_EQ(94u, names.size());

  // EntityIsPE makes no class check: another entity is simply not one.
  Outcome o = Call("EntityIsPE(gLSO.Box)");
  EXPECT_EQ("0", o.Results());
  EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
}

TEST_F(ScriptParticleTableTest, UnnamedEmittersTakeTheCounterAndKeepTheirNames) {
  Outcome o = Call("CreateParticleEmitter('', 20.7, 5.9)");
  ASSERT_EQ(1u, o.results.size());
  ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
  EXPECT_EQ("WARN: [dostring](1) CreateParticleEmitter (null): creating unnamed emitter", o.lines[0]);
  ASSERT_TRUE(Run("gFirst = gNT_R[1]"));
  EParticleEmitterEntity* pFirst = Global("gFirst");
  ASSERT_NE(nullptr, pFirst);
  EXPECT_EQ(app.m_pLevelDomain, pFirst->GetOwnerDomain());
  // The counter's starting point is not fixed, so the number is read out of the first name and
  // every later name is expected relative to it.
  int n = -1;
  ASSERT_EQ(1, sscanf(pFirst->GetName(), "ParticleEmitter%d", &n)) << pFirst->GetName();
  EXPECT_GE(n, 0);
  pFirst->WakeUp(true);
  // Fractions are cut, not rounded: 20.7 slots become 20, and 5.9 particles to emit become 5.
  EXPECT_EQ(20, pFirst->GetMaxParticles());
  EXPECT_FLOAT_EQ(5.0f, pFirst->GetParticlesToEmit());
  // Copied into a string of its own, so the later comparison does not depend on the pointer that
  // GetName returned.
  const std::string firstName = pFirst->GetName();

  // The next number of any kind; a number a script object bears is skipped.
  const std::string taken = "ParticleEmitter" + std::to_string(n + 1);
  // A script object takes the name with n + 1, so the next unnamed emitter has to skip it and
  // become n + 2. With n = 0 that is ParticleEmitter2.
  ASSERT_NE(nullptr, vm.CreateScriptObject("test.NoEntity", taken.c_str(), nullptr, nullptr, false, false, true, false));
  // A nil name is treated like an empty one and draws from the same counter as the plain emitters.
  ASSERT_TRUE(Run("gLine = CreateLineParticleEmitter(nil, 4)"));
  ASSERT_NE(nullptr, Global("gLine"));
  EXPECT_EQ("ParticleEmitter" + std::to_string(n + 2), Global("gLine")->GetName());
  EXPECT_EQ(firstName, pFirst->GetName());  // the entity holds its own copy

  // An empty mesh name: the counter moves, the console names it, the call
  // stack is dumped, nothing is made.
  o = Call("CreateMeshEmitter('', '', 4)");
  EXPECT_EQ("", o.Results());
  ASSERT_FALSE(o.console.empty());
  EXPECT_EQ("ScriptVM: CreateMeshEmitter error: invalid name - ''", o.console[0]);
  ASSERT_FALSE(o.lines.empty());
  // The warning about the unnamed emitter may come before the stack dump. If it does, the dump's
  // heading is looked for in the second line.
  EXPECT_EQ("* Stack Trace", o.lines[o.lines.size() > 1 && o.lines[0].find("unnamed") != std::string::npos ? 1 : 0]);
  // This call gives a name, so the counter does not move. A nil mesh name is reported as 'NULL',
  // while the empty one above shows as ''.
  o = Call("CreateMeshEmitter('Named', nil, 4)");
  ASSERT_FALSE(o.console.empty());
  EXPECT_EQ("ScriptVM: CreateMeshEmitter error: invalid name - 'NULL'", o.console[0]);
  ASSERT_TRUE(Run("gAfter = CreateParticleEmitter('', 4)"));
  // n + 2 went to the line emitter and n + 3 to the failed mesh emitter, so this one gets n + 4. A
  // failed creation uses up a number as well.
  EXPECT_EQ("ParticleEmitter" + std::to_string(n + 4), Global("gAfter")->GetName());

  // A mesh that does not load: the trace, nothing made.
  o = Call("CreateMeshEmitter('Lost', 'nowhere.plb', 4)");
  EXPECT_EQ("", o.Results());
  ASSERT_FALSE(o.lines.empty());
  // Only the last line is compared, so the loader may write lines of its own before it.
  EXPECT_EQ("WARN: [dostring](1) CreateMeshEmitter (null): mesh failed to load", o.lines.back());

  // Soft or plain line emitters; a caller without a mesh entity puts them in
  // the level.
  ASSERT_TRUE(Run("gSoft = CreateLineParticleEmitter('Soft', 4, 1) gPlain = CreateLineParticleEmitter('Plain', 4, 0)"));
  // The exact class is compared and not IsA, which would not tell the two apart if one derives
  // from the other.
  EXPECT_EQ(ESoftLineParticleEntity::StaticClass(), Global("gSoft")->DynamicClass());
  EXPECT_EQ(ELineParticleEntity::StaticClass(), Global("gPlain")->DynamicClass());
  o = Call("CreateParticleEmitter('FromState', 4)", nativetable::kSTATE);
  ASSERT_TRUE(o.bRan);
  ASSERT_TRUE(Run("gState = gNT_R[1]"));
  ASSERT_NE(nullptr, Global("gState"));
  EXPECT_EQ(app.m_pLevelDomain, Global("gState")->GetOwnerDomain());
  // ClearEmitters relies on this: it picks what to delete by the missing script object.
  EXPECT_EQ(nullptr, Global("gState")->GetScriptObject());
}

// The emitter gives one particle per step, so the growth in live particles is the number of steps.
// The cases show part of a step counting as a whole one (0.05 runs 1), zero and negative times
// running none, and 20 s running all its 200 steps besides the console line.
TEST_F(ScriptParticleTableTest, TickingRunsTenthSecondSteps) {
  EParticleEmitterEntity* e = Steady("gTick");
  ASSERT_NE(nullptr, e);
  const struct {
    const char* time;
    int steps;
    bool large;
  } cases[] = {{"1", 10, false}, {"0.05", 1, false}, {"0.3", 3, false}, {"0", 0, false},
               {"-1", 0, false}, {"20", 200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    // Particles pile up from case to case, so each one is measured against the count just before
    // it. The steps add up to 214, within the 500 slots that Steady makes.
    const int before = e->GetNumActiveParticles();
    Outcome o = Call(std::string("PETickEmitter(gTick, ") + c.time + ")");
    EXPECT_EQ(before + c.steps, e->GetNumActiveParticles());
    if (c.large) {
      ASSERT_EQ(1u, o.console.size());
      EXPECT_EQ("ScriptVM: PETickEmitter called with large tick time", o.console[0]);
    } else {
      EXPECT_TRUE(o.console.empty());
    }
  }
}

TEST_F(ScriptParticleTableTest, CountsResetsChildrenAndDestruction) {
  FreshEmitters();
  EParticleEmitterEntity* e = Global("gPE");
  // A negative maximum is refused; 0 frees the slots without a word.
  Outcome o = Call("PESetMaxParticles(gPE, -1)");
  ASSERT_EQ(1u, o.console.size());
  EXPECT_EQ("ScriptVM: PESetMaxParticles called with non-positive particle count", o.console[0]);
  // Still the 8 slots from FreshEmitters, so the refusal left the old allocation alone.
  EXPECT_EQ(8, e->GetMaxParticles());
  o = Call("PESetMaxParticles(gPE, 0)");
  EXPECT_TRUE(o.console.empty());
  EXPECT_EQ(0, e->GetMaxParticles());
  EXPECT_EQ(nullptr, e->GetParticle(0));
  // A count no memory could hold is cut to the scripts' limit.
  o = Call("PESetMaxParticles(gPE, 1e9)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("WARN: [dostring](1) PESetMaxParticles (null): particle count 1000000000 cut to 65536", o.lines[0]);
  EXPECT_EQ(65536, e->GetMaxParticles());
  // Gives the 65536 slots back before the rest of the test; from here on gPE serves only as a
  // parent.
  Call("PESetMaxParticles(gPE, 0)");
  // 0.5 is cut to 0 before the check, so it is refused just like 0 and -3.
  for (const char* c : {"PEInjectParticles(gPE2, 0)", "PEInjectParticles(gPE2, 0.5)", "PEInjectParticles(gPE2, -3)"}) {
    o = Call(c);
    ASSERT_EQ(1u, o.console.size()) << c;
    EXPECT_EQ("ScriptVM: PEInjectParticles called with non-positive particle count", o.console[0]);
  }
  EXPECT_EQ(0.0f, Global("gPE2")->GetParticlesToEmit());

  // Ageing outside 0..1 changes nothing; inside it shortens the lives.
  EParticleEmitterEntity* s = Steady("gAge");
  // 0.2 s is two steps, hence the two live particles expected below.
  Call("PETickEmitter(gAge, 0.2)");
  ASSERT_EQ(2, s->GetNumActiveParticles());
  const int iSlot = s->GetFirstActiveParticle();
  // Kept to be compared exactly: a refused ageing must not touch the value at all, not even by
  // rounding.
  const float fLeft = s->GetParticleMeta(iSlot)->timeRemaining;
  Call("PEAgeParticles(gAge, 1.5)");
  Call("PEAgeParticles(gAge, -0.1)");
  EXPECT_EQ(fLeft, s->GetParticleMeta(iSlot)->timeRemaining);
  Call("PEAgeParticles(gAge, 0.5)");
  // 500 is half of the 1000 s lifetime set by Steady, which is what ageing by 0.5 has to leave.
  EXPECT_NEAR(500.0f, s->GetParticleMeta(iSlot)->timeRemaining, 1e-2f);

  // A line emitter told to wait keeps its particles until its refresh is
  // due; without the flag it resets at once, as a plain emitter always does.
  ELineParticleEntity* pLine = static_cast<ELineParticleEntity*>(Global("gLine"));
  // The cast is sound because FreshEmitters made gLine with CreateLineParticleEmitter; Global
  // itself checks only for an emitter.
  pLine->SetInitialParticles(3);
  pLine->Update(0.01f);
  ASSERT_EQ(3, pLine->GetNumActiveParticles());
  // The waiting case means something only while the refresh is not yet due. Otherwise the reset
  // below could clear the particles at once even with the flag.
  ASSERT_FALSE(pLine->ReadyToRefresh());
  Call("PEReset(gLine, 1)");
  EXPECT_EQ(3, pLine->GetNumActiveParticles());
  Call("PEReset(gLine)");
  EXPECT_EQ(0, pLine->GetNumActiveParticles());
  Call("PEReset(gAge, 1)");
  EXPECT_EQ(0, s->GetNumActiveParticles());

  // Children: attached once however often, detached by the child.
  Call("PEAttachChild(gPE2, gPE)");
  Call("PEAttachChild(gPE2, gPE)");
  ASSERT_EQ(1, e->GetChildEmitters().Num());
  EXPECT_EQ(Global("gPE2"), e->GetChildEmitters()[0]);
  EXPECT_EQ(e, Global("gPE2")->GetParentEmitter());
  Call("PEDetachChild(gPE2)");
  EXPECT_EQ(0, e->GetChildEmitters().Num());
  EXPECT_EQ(nullptr, Global("gPE2")->GetParentEmitter());

  // A destroyed emitter's id names nothing once the frame has ended.
  Call("PEDestroyEmitter(gPE2)");
  // This deletes the other emitters as well, so e, s and pLine must not be used after it. The
  // global gPE2 still holds its number, but the id no longer finds an entity.
  ClearEmitters();
  o = Call("PEGetActive(gPE2)");
  EXPECT_EQ("", o.Results());
}

TEST_F(ScriptParticleTableTest, MeshEmittersAndTheEmitterTest) {
  FreshEmitters();
  EMeshEmitterEntity* pMesh = static_cast<EMeshEmitterEntity*>(Global("gME"));
  EXPECT_STREQ("shard.plb", pMesh->GetMeshName());
  EXPECT_EQ(4, pMesh->GetMaxParticles());
  // The holder has no script object: nil, not a stale table.
  EXPECT_EQ("nil", Call("GetMeshEmitterMeshEntity(gME)").Results());
  // Once the holder bears a script object, the native returns that object, which the runner prints
  // by its name.
  ASSERT_TRUE(pMesh->GetMeshEntity()->AttachScript("test.Thing", "Holder", nullptr, false, true, false));
  EXPECT_EQ("Holder", Call("GetMeshEmitterMeshEntity(gME)").Results());
  // A plain emitter passes the general emitter check, so the refusal comes from a second test
  // inside the native and goes to the console, not to the trace.
  Outcome o = Call("GetMeshEmitterMeshEntity(gPE)");
  EXPECT_EQ("", o.Results());
  ASSERT_EQ(1u, o.console.size());
  EXPECT_EQ("ScriptVM: GetMeshEmitterMeshEntity called on non MeshEmitter entity", o.console[0]);

  // A new mesh name is taken and the instances reloaded under it.
  Call("PESetMeshName(gME, 'other.plb')");
  EXPECT_STREQ("other.plb", pMesh->GetMeshName());
  EXPECT_EQ(4, pMesh->GetMaxParticles());

  ASSERT_TRUE(Run("gSoft = CreateLineParticleEmitter('Soft', 4, 1)"));
  EXPECT_EQ("1", Call("EntityIsPE(gME)").Results());
  EXPECT_EQ("1", Call("EntityIsPE(gSoft)").Results());
  EXPECT_EQ("0", Call("EntityIsPE(gLSO.Box)").Results());
  // A name that finds no entity gives no result at all, which differs from the 0 for an entity
  // that is no emitter.
  EXPECT_EQ("", Call("EntityIsPE('Nobody')").Results());
}

TEST_F(ScriptParticleTableTest, MotionSettingsAndTheirFlagBits) {
  FreshEmitters();
  EParticleEmitterEntity* e = Global("gPE");
  // A force this small counts as none: the flag stays off and the components read back as plain
  // zeros.
  Call("PESetParticleForce(gPE, 0, 0, 0.000001)");
  EXPECT_FALSE(e->GetFlag(kPARTICLEEMITTER_FORCE));
  EXPECT_EQ("0, 0, 0", Call("PEGetParticleForce(gPE)").Results());
  Call("PESetParticleForce(gPE, 0, -9.8, 0)");
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_FORCE));

  Call("PESetCollideWithGround(gPE, 1)");
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_COLLIDEWITHGROUND));
  EXPECT_FALSE(e->GetFlag(kPARTICLEEMITTER_COLLIDE2));
  // The optional third argument drives a flag of its own. The getter reports only the first flag,
  // so it answers 0 although the second is set.
  Call("PESetCollideWithGround(gPE, 0, 1)");
  EXPECT_FALSE(e->GetFlag(kPARTICLEEMITTER_COLLIDEWITHGROUND));
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_COLLIDE2));
  EXPECT_EQ("0", Call("PEGetCollideWithGround(gPE)").Results());

  // Zero rates still give rotated particles unless they start unrotated.
  Call("PESetParticleRotation(gPE, 0, 0)");
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_ROTATED));
  EXPECT_FALSE(e->GetFlag(kPARTICLEEMITTER_NOSTARTROTATION));
  Call("PESetParticleRotation(gPE, 0, 0, 1)");
  EXPECT_FALSE(e->GetFlag(kPARTICLEEMITTER_ROTATED));
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_NOSTARTROTATION));

  // The 3D rates pair up as (min x, min y, min z) and (max x, max y, max z):
  // an oriented particle spins within them.
  EParticleEmitterEntity* s = Steady("gSpin");
  // Set before the tick, so the particle is already oriented when it is born and gets a spin on
  // all three axes.
  Call("PESetOriented(gSpin, 1)");
  Call("PESetParticle3DRotation(gSpin, 1, 2, 3, 4, 5, 6)");
  EXPECT_EQ("5, 6", Call("PEGetParticleRotation(gSpin)").Results());
  Call("PETickEmitter(gSpin, 0.1)");
  ASSERT_EQ(1, s->GetNumActiveParticles());
  // The cast to the full particle data rests on the emitter having been made oriented above.
  const EVec3 spin = static_cast<PARTICLEMETAFULL*>(s->GetParticleMeta(s->GetFirstActiveParticle()))->spin;
  // Traced through the call with 1 to 6: x spins within the first pair, 1 to 2, z within the
  // second, 3 to 4, and y within the third, 5 to 6. That third pair is also what
  // PEGetParticleRotation answers.
  EXPECT_GE(spin.x, 1.0f);
  EXPECT_LE(spin.x, 2.0f);
  EXPECT_GE(spin.z, 3.0f);  // stored member for member as the rotation
  EXPECT_LE(spin.z, 4.0f);
  EXPECT_GE(spin.y, 5.0f);
  EXPECT_LE(spin.y, 6.0f);

  Call("PESetParticlesPerSec(gPE, 10, 20)");
  // The maximum acts as a cap on both ends of the range: 10 to 20 capped at 5 becomes 5 to 5. A
  // cap of 20 leaves 10 to 20 as it is.
  Call("PESetMaxParticlesPerSec(gPE, 5)");
  EXPECT_EQ("5, 5", Call("PEGetParticlesPerSec(gPE)").Results());
  Call("PESetParticlesPerSec(gPE, 10, 20)");
  Call("PESetMaxParticlesPerSec(gPE, 20)");
  EXPECT_EQ("10, 20", Call("PEGetParticlesPerSec(gPE)").Results());
  Call("PESetMaxStartOffset(gPE, 3)");
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_STARTOFFSET));
  Call("PESetMaxStartOffset(gPE, 0)");
  EXPECT_FALSE(e->GetFlag(kPARTICLEEMITTER_STARTOFFSET));
  // A negative factor is stored unchanged. The value is read from the entity because the table
  // lists no getter native for it.
  Call("PESetParticleBounceFactor(gPE, -0.25)");
  EXPECT_FLOAT_EQ(-0.25f, e->GetBounceFactor());

  // Lifetime: one value sets both and kills the live particles.
  EParticleEmitterEntity* a = Steady("gLife");
  Call("PETickEmitter(gLife, 0.2)");
  ASSERT_EQ(2, a->GetNumActiveParticles());
  Call("PESetParticleLifetime(gLife, 2)");
  EXPECT_EQ(0, a->GetNumActiveParticles());

  // Every switch answers exactly 1 or 0, NaN and large values included.
  const char* switches[] = {"ApplyGravity", "NoSpread", "Relative", "RelGravForce", "GroundStopRotation",
                            "CollideWithGround", "PointSprite", "Oriented", "ZSprite", "DepthSort",
                            "NoZBuffer", "PostOnly", "Distortion", "Lit", "AlwaysDraw"};
  for (const char* sw : switches) {
    // 0.25 must answer 1, so the value is tested against zero and not cut to an integer first. The
    // plain "0" comes last and leaves the switch off before the next one is tried.
    for (const char* v : {"0/0", "-7", "0.25", "0"}) {
      Call(std::string("PESet") + sw + "(gPE, " + v + ")");
      // strcmp gives 0 only for the exact text "0", so the other three values, "0/0" among them,
      // are expected to read 1.
      EXPECT_EQ(strcmp(v, "0") ? "1" : "0", Call(std::string("PEGet") + sw + "(gPE)").Results()) << sw << " " << v;
    }
  }
}

TEST_F(ScriptParticleTableTest, StagesColoursAndTextureAnimation) {
  FreshEmitters();
  EParticleEmitterEntity* e = Global("gPE");
  // Too few stages are refused by the emitter: the list and active stage stay.
  Call("PESetNumStages(gPE, 3)");
  ASSERT_EQ(3, e->GetStages().Num());
  // Setting the number of stages makes the last one active: 3 stages, index 2.
  ASSERT_EQ(2u, e->GetActiveStage());
  for (const char* c : {"PESetNumStages(gPE, 1)", "PESetNumStages(gPE, 0)", "PESetNumStages(gPE, -1)"}) {
    Outcome o = Call(c);
    EXPECT_EQ(1u, o.lines.size()) << c << ::testing::PrintToString(o.lines);
    EXPECT_EQ(3, e->GetStages().Num()) << c;
    EXPECT_EQ(2u, e->GetActiveStage()) << c;
  }
  // Unlike the refusals above, this message comes without the native's name or script position.
  Outcome o = Call("PESetActiveStage(gPE, -1)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("Particle stage -1 is greater than allocation of 3", o.lines[0]);
  EXPECT_EQ(2u, e->GetActiveStage());
  Call("PESetActiveStage(gPE, 1)");
  EXPECT_EQ(1u, e->GetActiveStage());
  Call("PESetStageDuration(gPE, 0.25)");
  // The duration goes to the active stage and the one after it takes the remainder: 0.25 for stage
  // 1 leaves 0.75 for stage 2.
  EXPECT_FLOAT_EQ(0.25f, e->GetStages()[1].duration);
  EXPECT_FLOAT_EQ(0.75f, e->GetStages()[2].duration);
  Call("PESetParticleStageSize(gPE, 6)");
  EXPECT_FLOAT_EQ(6.0f, e->GetStages()[1].size);
  Call("PESetStartColor(gPE, 255, 0, 0, 255)");  // a middle stage: the start colour stays
  EXPECT_EQ("255, 255, 255, 255", Call("PEGetStartColor(gPE)").Results());
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_STARTCOLOR));

  Call("PESetStartAlpha(gPE, 255)");
  // Alpha sits in the top byte of the packed colour, so shifting by 24 bits isolates it.
  EXPECT_EQ(255u, e->GetStartColorPacked() >> 24);
  // One value sets both scale factors.
  Call("PESetScale(gPE, 3)");
  EXPECT_EQ("3, 3", Call("PEGetScale(gPE)").Results());
  Call("PESetParticleStartEndSize(gPE, 1, 4)");
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_STARTENDSIZE));
  // Both natives are read back through PEGetParticleSize, so the flag is what tells a size range
  // from a start and end size. Each call has to undo the other's choice.
  Call("PESetParticleSize(gPE, 2, 3)");
  EXPECT_FALSE(e->GetFlag(kPARTICLEEMITTER_STARTENDSIZE));

  // Re-animating with fewer frames moves live particles past the end onto
  // the new last frame.
  EParticleEmitterEntity* s = Steady("gAnim");
  Call("PESetTexAnimInfo(gAnim, 8, 0, 7, 10)");
  Call("PETickEmitter(gAnim, 0.3)");
  ASSERT_EQ(3, s->GetNumActiveParticles());
  // The pointer is taken once and used again after the second PESetTexAnimInfo, so that call must
  // keep the same particle array.
  PARTICLEMETAANIM* pMeta = s->GetAnimParticleMeta();
  ASSERT_NE(nullptr, pMeta);
  // A fresh emitter fills its slots in a row, so the three live particles are at f, f + 1 and f +
  // 2.
  const int f = s->GetFirstActiveParticle();
  // Frames are set by hand to cover all three sides of the new end, frame 3: 2 lies below it and
  // stays, 4 is just past it and 7 was the old last frame, and both of these become 3.
  pMeta[f].frame = 2;
  pMeta[f + 1].frame = 4;
  pMeta[f + 2].frame = 7;
  Call("PESetTexAnimInfo(gAnim, 4, 0, 3, 10)");
  EXPECT_EQ(2, pMeta[f].frame);
  EXPECT_EQ(3, pMeta[f + 1].frame);
  EXPECT_EQ(3, pMeta[f + 2].frame);

  // Glare: the second bit needs the first.
  Call("PESetGlare(gPE, 1, 1)");
  // Both bits were on, so this shows that clearing the first also drops the second, although the
  // call asks for it.
  Call("PESetGlare(gPE, 0, 1)");
  EXPECT_EQ("0, 0", Call("PEGetGlare(gPE)").Results());
  Call("PESetGlare(gPE, 1)");
  EXPECT_EQ("1, 0", Call("PEGetGlare(gPE)").Results());
  // The oriented option rides along and the slots are set up again.
  Call("PESetOriented(gPE, 1, 1)");
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_ORIENTED2));
  // Leaving the option out clears it; it does not keep its former value.
  Call("PESetOriented(gPE, 1)");
  EXPECT_FALSE(e->GetFlag(kPARTICLEEMITTER_ORIENTED2));

  // A nil blend mode: the reader's warning, then the refusal.
  o = Call("PESetParticleBlendMode(gPE, nil)");
  // Two lines are expected and only the second is compared, so the wording of the reader's warning
  // may change freely.
  ASSERT_EQ(2u, o.lines.size()) << ::testing::PrintToString(o.lines);
  EXPECT_EQ("[dostring](1) PESetParticleBlendMode (null): invalid argument 2", o.lines[1]);
  EXPECT_EQ(3, e->GetParticleBlendMode());
  Call("PESetSortBuddy(gPE, gLSO.Box, 1)");
  EXPECT_EQ(m_pBox, e->GetSortBuddy());
}

TEST_F(ScriptParticleTableTest, TexturesByNameIdAndLock) {
  FreshEmitters();
  EParticleEmitterEntity* e = Global("gPE");
  // A zero handle is what an emitter without a texture reports, so the checks below would prove
  // nothing with it.
  ASSERT_NE(0u, m_hSpark);
  // The handle is pushed as a script id, which lets the native be tried with an id instead of a
  // name.
  lua_pushid(L, m_hSpark);
  lua_setglobal(L, "gSparkId");
  // The third argument locks the texture in the manager, so the lock is checked there and not on
  // the emitter.
  Call("PESetTexture(gPE, gSparkId, 1)");
  EXPECT_EQ(m_hSpark, e->GetTexture());
  EXPECT_TRUE(m_Textures.GetTexture(m_hSpark)->GetLocked());
  // A name that cannot be had leaves the texture as it was.
  Call("PESetTexture(gPE, 'missing.tga')");
  // A table is neither a name nor an id, and it has to leave the spark texture in place like the
  // missing file does.
  Call("PESetTexture(gPE, {})");
  EXPECT_EQ(m_hSpark, e->GetTexture());

  Outcome o = Call("PESetDepthTexture(gPE, 'missing.tga')");
  ASSERT_EQ(1u, o.console.size());
  EXPECT_EQ("ScriptVM: PESetDepthTexture unable to load texture <missing.tga>", o.console[0]);
  EXPECT_EQ(0u, e->GetDepthTexture());
  // A long name: the console line is cut to 255 characters.
  o = Call("PESetDepthTexture(gPE, strrep('x', 400) .. '.tga')");
  ASSERT_EQ(1u, o.console.size());
  EXPECT_EQ(255u, o.console[0].size());
  EXPECT_EQ("''", Call("PEGetDepthTexture(gPE)").Results());
}

TEST_F(ScriptParticleTableTest, TheSweepFindsNoCrash) {
  FreshEmitters();
  // gGone keeps the id of an emitter that is about to be deleted. It has to be copied now, because
  // the next FreshEmitters gives gPE2 a new one.
  ASSERT_TRUE(Run("gGone = gPE2"));
  Call("PEDestroyEmitter(gPE2)");
  ClearEmitters();
  FreshEmitters();
  std::vector<std::string> natives;
  for (const ParticleRow& r : kParticleRows) natives.push_back(NameOf(r.worked));
  // The sweep gets the dead id as one of its inputs and returns the calls that failed, so an empty
  // list is a pass.
  std::vector<std::string> failed = m_pRunner->Sweep(natives, "gGone");
  EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
  // The same with a live emitter first and odd values after it.
  for (const ParticleRow& r : kParticleRows) {
    for (const char* v : {"nil", "'x'", "{}", "-1", "1e9", "0/0", "gLSO.Box"}) {
      std::string args = "gPE";
      // With gPE in front this makes two to nine arguments, which goes past the largest count in
      // the table, eight, so that calls with too many arguments are tried as well.
      for (int n = 1; n <= 8; ++n) {
        args += std::string(", ") + v;
        // Only whether the chunk runs is checked. Refusals and warnings are fine here, while a
        // script error fails the call.
        const std::string c = "gNT_R = NT_Pack(" + NameOf(r.worked) + "(" + args + "))";
        EXPECT_TRUE(Run(c.c_str())) << c;
      }
    }
    // New emitters for each native, so that a destroyed gPE, a huge slot count or the entities
    // made by a creation call do not carry over into the next native's calls.
    FreshEmitters();
  }
}

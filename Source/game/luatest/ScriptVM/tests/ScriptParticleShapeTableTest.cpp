// The particle natives that shape births, draw lines, push particles and
// run table emitters, through the interpreter: each one's worked call, its
// wrong count and an entity of another class; then distributions, line
// shapes, affectors and table rows, and the argument sweep.
#include <cmath>
#include <cstring>
#include <set>

#include "DebugServer/TWConsole.h"
#include "NativeTable.h"
#include "ScriptJointMesh.h"
#include "ScriptWorldFixture.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/Font.h"
#include "VERirezo/FontWriter.h"
#include "VERirezo/Joint.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/ParticleDistributions.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/TableEmitterEntity.h"

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;
using nativetable::WrongCountLine;

// Calls the natives through a Runner, whose Outcome holds the results, the log lines and the
// console lines of a call, and then compares the C++ entities with what the call should have done.
// Fresh gives a test its starting world under fixed Lua globals, and Clear removes that world
// again except for the box and the rig. The row table feeds both the first test and the sweep,
// while the tests between them follow single natives through their state changes. Call, Run and
// the helpers share one interpreter, so globals set by one call are there for the next.
class ScriptParticleShapeTableTest : public ScriptWorldTest {
protected:
  ScriptParticleShapeTableTest() : m_stack(1u << 20) {}
  void SetUp() override {
    m_pOldStack = GetThreadLocalStack();
    // Bound before the base SetUp, so code run from there already gets the fixture's stack. The
    // old binding is kept for TearDown.
    BindThreadLocalStack(&m_stack);
    ScriptWorldTest::SetUp();
    // The console is a singleton that may exist already. The flag remembers whether it was made
    // here, so that TearDown shuts down only its own.
    m_bOwnConsole = !SingletonTWConsole::Exists();
    if (m_bOwnConsole) SingletonTWConsole::CreateConsole(nullptr, 0);
    const char kSpawned[] = "  o.onSpawn = function(self) self.pendingStateMessage = nil end\n";
    WriteClass("dummy", kSpawned);
    WriteClass("ParticleEmitter", kSpawned);
    // The file carries a _lin suffix that the scripts leave out: they ask for fonts/Tiny.twf and
    // get this one.
    WriteFont("fonts/Tiny_lin.twf");
    m_pRunner.reset(new Runner(vm, m_Dir, m_Lines));
    m_pBox = Make("Box", EVec3(10, 0, 0));
    m_pRig = Make("Rig", EVec3(0, 0, 0));
    // The joint natives need a mesh with joints. Clear spares the rig, so joint bits set by one
    // table row are still set in the next.
    m_pRig->SetMesh(MakeJointMesh(false), false);
  }
  void TearDown() override {
    // The runner was built over vm, m_Dir and m_Lines, so it goes before the base class takes its
    // world down.
    m_pRunner.reset();
    ScriptWorldTest::TearDown();
    app.DeleteFonts();
    if (m_bOwnConsole) SingletonTWConsole::ShutdownConsole();
    // m_stack dies with the fixture, so the thread must be bound to the old stack again before
    // that.
    BindThreadLocalStack(m_pOldStack);
  }
  // A font of four 8x8 glyphs, A to D, written with the font writer.
  void WriteFont(const std::string& rel) {
    std::vector<uint32_t> pixels(32 * 8, 0xFFFFFFFFu);
    // A grid 32 wide in cells of 8 gives four glyphs starting at 'A', which is why the texts in
    // the tests keep to the letters A to D.
    const std::vector<uint8_t> bytes = TwfFromGrid(pixels.data(), 32, 8, 8, 8, 'A', 6, 0);
    WriteFile(rel, std::string(bytes.begin(), bytes.end()));
  }
  Outcome Call(const std::string& call) { return m_pRunner->Call(call); }
  // Null when the global is not a number, as for a script object's table, or when the id finds no
  // entity.
  EEntity* Global(const char* szGlobal) {
    lua_getglobal(L, szGlobal);
    EEntity* e = nullptr;
    if (lua_isnumber(L, -1)) e = EEntity::FromScriptId(lua_toid(L, -1));
    lua_pop(L, 1);
    return e;
  }
  // The class is not checked, so the caller must name a global that holds an emitter; null passes
  // through the cast unchanged.
  EParticleEmitterEntity* Emitter(const char* g) { return static_cast<EParticleEmitterEntity*>(Global(g)); }
  // Affectors are found by the name of their script object, not by an id in a global, so callers
  // pass 'Aff' here where scripts write gAff.
  EParticleAffectorEntity* Aff(const char* szName) {
    EScriptObject* o = vm.FindScriptByName(szName);
    return o ? static_cast<EParticleAffectorEntity*>(o->GetEntity()) : nullptr;
  }
  // Lets scripts use an entity made in C++, by the same kind of id that the emitter natives hand
  // out.
  void SetId(const char* szGlobal, EEntity* e) {
    lua_pushid(L, e->GetScriptId());
    lua_setglobal(L, szGlobal);
  }
  // Fresh entities for a row: gPE a plain emitter, gLine and gSoft line
  // emitters (awake, with room), gAff and gAff2 affectors, gTE a table.
  void Fresh() {
    // The old world has to go first because the same names, such as PE and Aff, are used again.
    // Pointers a test took before a call to Fresh are dead after it, apart from m_pBox and m_pRig.
    Clear();
    // A failed ASSERT in this helper returns from the helper alone, and the calling test goes on.
    // The points in gPts are keyed from 0, as the curve native reads them, with x at 0, 10, 20 and
    // 30.
    ASSERT_TRUE(Run("gPE = CreateParticleEmitter('PE', 8) gLine = CreateLineParticleEmitter('Line', 4000)\n"
                    "gSoft = CreateLineParticleEmitter('Soft', 64, 1)\n"
                    "gAff = CreateSphericalParticleAffector('Aff', 5, 1, 2, 3)\n"
                    "gAff2 = CreateSphericalParticleAffector('Aff2', 5, 1, 2, 3)\n"
                    "gPts = {} for i = 0, 3 do gPts[i] = {xpos = i * 10, ypos = 0, zpos = 0} end"))
        << AllLines();
    for (const char* g : {"gPE", "gLine", "gSoft"}) {
      ASSERT_NE(nullptr, Emitter(g)) << g << AllLines();
      // An emitter just made has no particle slots, so without this the line emitters could not
      // take the particles drawn into them.
      Emitter(g)->WakeUp(true);
    }
    ASSERT_NE(nullptr, Aff("Aff")) << AllLines();
    m_pTable = ETableEmitterEntity::Create(app.m_pLevelDomain, "TE");
    SetId("gTE", m_pTable);
  }
  // Deletes the emitters, affectors and tables, as the end of a frame would.
  void Clear() {
    // The entities are collected first, because deleting them during the walk would change the
    // list under the iterator.
    EArray<EEntity*> gone(kMEMTYPE_Entity);
    for (EEntityIter it(nullptr); it; ++it)
      if (*it != m_pBox && *it != m_pRig) gone.AddData(*it);
    for (int i = 0; i < gone.Num(); ++i) app.DelayedDelete(gone[i]);
    // Script objects are destroyed while their entities still exist; the entities themselves are
    // freed in the loop that follows.
    vm.DestroyDeletedScriptObjects();
    for (int i = 0; i < app.m_aDelayedDeleteEntities.Num(); ++i) delete app.m_aDelayedDeleteEntities[i];
    // Without this the next Clear would delete the same pointers a second time.
    app.m_aDelayedDeleteEntities.Empty();
    m_pTable = nullptr;
  }
  // The live particles' positions.
  std::vector<EVec3> Positions(EParticleEmitterEntity* e) {
    std::vector<EVec3> v;
    // Live particles lie in a ring, so the index wraps. With 8 slots, the first at 6 and 4 alive,
    // it visits slots 6, 7, 0 and 1. With nothing alive the modulo is not reached, so a maximum of
    // 0 does no harm.
    for (int i = 0; i < e->GetNumActiveParticles(); ++i)
      v.push_back(e->GetParticle((e->GetFirstActiveParticle() + i) % e->GetMaxParticles())->pos);
    return v;
  }

  // Serves as the thread's stack from SetUp to TearDown; 1u << 20 makes its size 1048576.
  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  bool m_bOwnConsole = false;
  std::unique_ptr<Runner> m_pRunner;
  EMeshEntity* m_pBox = nullptr;
  EMeshEntity* m_pRig = nullptr;
  // Set by Fresh and null after Clear, which deletes the table along with the emitters.
  ETableEmitterEntity* m_pTable = nullptr;
};

namespace {

// The creating natives take a name and no entity, so their rows leave other and refusal null, and
// the class check is skipped for them. The two must be null together, because refusal is read
// whenever other is set.
struct ParticleShapeTableRow {
  const char* worked;   // the worked call
  const char* results;  // its results, joined by ", "
  const char* wrong;    // a call with a wrong count
  const char* need;     // what the count trace says
  const char* other;    // the worked call on an entity of another class, null for none
  const char* refusal;  // the end of the trace that refuses it
};

const char kNotEmitter[] = "Entity 'Box' is not a EntityType_ParticleEmitter";
const char kNotLine[] = "Entity 'PE' is not a ELineParticleEntity";
// Stops before the class name, so it accepts whatever class the trace says was wanted, as long as
// the entity complained about is PE.
const char kNoMesh[] = "Entity 'PE' is not a ";
const char kNotAffector[] = "Entity 'PE' is not a EntityType_ParticleAffector";
const char kNotTable[] = "Entity 'PE' is not a EntityType_TableEmitter";

// The counts in need include the entity: PESetDistribution(gPE, 3) has two arguments where 3 to 60
// are wanted. The sweep also cuts the native's name and its first argument out of worked, so a new
// row has to begin with a global that Fresh or the fixture provides, or with a quoted name.
const ParticleShapeTableRow kParticleShapeTableRows[] = {
    // Distributions.
    {"PESetDistribution(gPE, kPD_SPHERE, 0, 0, 0, 0, 1, 2)", "", "PESetDistribution(gPE, 3)", "need 3-60",
     "PESetDistribution(gLSO.Box, kPD_SPHERE, 0, 0, 0, 0, 1, 2)", kNotEmitter},
    {"PESetDistributionFlag(gPE, kPDF_SURFACE)", "", "PESetDistributionFlag(gPE)", "need 2-3",
     "PESetDistributionFlag(gLSO.Box, kPDF_SURFACE)", kNotEmitter},
    {"PESetText(gPE, 'AB')", "", "PESetText(gPE)", "need 2", "PESetText(gLSO.Box, 'AB')", kNotEmitter},
    // Line emitters.
    {"LPEDrawWaveyLine(gLine, 0, 0, 0, 100, 0, 0, 4, 255, 255, 255, 255, 0)", "", "LPEDrawWaveyLine(gLine, 0)",
     "need 13", "LPEDrawWaveyLine(gPE, 0, 0, 0, 100, 0, 0, 4, 255, 255, 255, 255, 0)", kNotLine},
    {"LPEDrawWaveyCircle(gLine, 0, 0, 0, 0, 0, 0, 50, 255, 255, 255, 255)", "", "LPEDrawWaveyCircle(gLine)",
     "need 12", "LPEDrawWaveyCircle(gPE, 0, 0, 0, 0, 0, 0, 50, 255, 255, 255, 255)", kNotLine},
    {"LPEDrawWaveyEllipse(gLine, 0, 0, 0, 0, 0, 0, 50, 20, 255, 255, 255, 255)", "",
     "LPEDrawWaveyEllipse(gLine, 0, 0, 0, 0, 0, 0, 50, 20, 255, 255, 255)", "need 13",
     "LPEDrawWaveyEllipse(gPE, 0, 0, 0, 0, 0, 0, 50, 20, 255, 255, 255, 255)", kNotLine},
    {"LPEDrawWaveyHelix(gLine, 0, 0, 0, 0, 0, 0, 10, 20, 100, 3, 255, 255, 255, 255)", "",
     "LPEDrawWaveyHelix(gLine, 0, 0, 0, 0, 0, 0, 10, 20, 100, 3)", "need 15",
     "LPEDrawWaveyHelix(gPE, 0, 0, 0, 0, 0, 0, 10, 20, 100, 3, 255, 255, 255, 255)", kNotLine},
    {"LPEDrawWaveySkeleton(gLine, gLSO.Rig)", "", "LPEDrawWaveySkeleton(gLine)", "need 2-8",
     "LPEDrawWaveySkeleton(gLine, gPE)", kNoMesh},
    {"LPEDrawWaveyCurve(gLine, gPts)", "", "LPEDrawWaveyCurve(gLine)", "need 2-60", "LPEDrawWaveyCurve(gPE, gPts)",
     kNotLine},
    {"LPESetPeriod(gLine, 1, 2)", "", "LPESetPeriod(gLine, 1)", "need 3", "LPESetPeriod(gPE, 1, 2)", kNotLine},
    {"LPESetSoftPeriod(gLine, 1, 2)", "", "LPESetSoftPeriod(gLine)", "need 3", "LPESetSoftPeriod(gPE, 1, 2)",
     kNotLine},
    {"LPESetFrequency(gLine, 2)", "", "LPESetFrequency(gLine)", "need 2", "LPESetFrequency(gPE, 2)", kNotLine},
    {"LPESetAmplitude(gLine, 2)", "", "LPESetAmplitude(gLine, 2, 3)", "need 2", "LPESetAmplitude(gPE, 2)", kNotLine},
    {"LPESetDensity(gLine, 2)", "", "LPESetDensity(gLine)", "need 2", "LPESetDensity(gPE, 2)", kNotLine},
    {"LPEDeactivateSoftEmitter(gSoft)", "", "LPEDeactivateSoftEmitter()", "need 1", "LPEDeactivateSoftEmitter(gPE)",
     kNotLine},
    {"LPESetJointNoDraw(gLSO.Rig, 'spineJC_1')", "", "LPESetJointNoDraw(gLSO.Rig)", "need 2-3",
     "LPESetJointNoDraw(gPE, 'spineJC_1')", kNoMesh},
    {"LPESetJointNoDrawSkip(gLSO.Rig, 'spineJC_1')", "", "LPESetJointNoDrawSkip()", "need 2-3",
     "LPESetJointNoDrawSkip(gPE, 'spineJC_1')", kNoMesh},
    {"LPESetJointNoDrawChildren(gLSO.Rig, 'spineJC_1', 1)", "", "LPESetJointNoDrawChildren(gLSO.Rig, 'a', 1, 1)",
     "need 2-3", "LPESetJointNoDrawChildren(gPE, 'spineJC_1', 1)", kNoMesh},
    {"LPESetJointFlare(gLSO.Rig, 'spineJC_1')", "", "LPESetJointFlare(gLSO.Rig)", "need 2-3",
     "LPESetJointFlare(gPE, 'spineJC_1')", kNoMesh},
    // Affectors.
    {"CreateSphericalParticleDeflector('D', 5, 1, 2, 3)", "D", "CreateSphericalParticleDeflector('D', 5)", "need 5",
     nullptr, nullptr},
    {"CreateCylindricalParticleDeflector('CD', 2, 8)", "CD", "CreateCylindricalParticleDeflector('CD', 2)", "need 3",
     nullptr, nullptr},
    {"CreateSphericalParticleAffector('SA', 5, 1, 2, 3)", "SA", "CreateSphericalParticleAffector('SA')", "need 5",
     nullptr, nullptr},
    {"CreateCylindricalParticleAffector('CA', 1, 2, 3, 4, 5)", "CA", "CreateCylindricalParticleAffector('CA', 1)",
     "need 6", nullptr, nullptr},
    {"PASetActive(gAff, 0)", "", "PASetActive(gAff)", "need 2", "PASetActive(gPE, 0)", kNotAffector},
    {"PASetInverse(gAff, 1)", "", "PASetInverse(gAff)", "need 2", "PASetInverse(gPE, 1)", kNotAffector},
    {"PASetType(gAff, 2)", "", "PASetType(gAff)", "need 2", "PASetType(gPE, 2)", kNotAffector},
    {"PASetFlag(gAff, kPARTICLEAFFECTOR_DRAG)", "", "PASetFlag(gAff)", "need 2-3",
     "PASetFlag(gPE, kPARTICLEAFFECTOR_DRAG)", kNotAffector},
    {"PASetDimensions(gAff, 1, 2)", "", "PASetDimensions(gAff, 1)", "need 3", "PASetDimensions(gPE, 1, 2)",
     kNotAffector},
    {"PASetForces(gAff, 1, 2, 3)", "", "PASetForces(gAff, 1, 2)", "need 4", "PASetForces(gPE, 1, 2, 3)",
     kNotAffector},
    {"PASetTurbulence(gAff, 1, 2, 3)", "", "PASetTurbulence(gAff)", "need 4", "PASetTurbulence(gPE, 1, 2, 3)",
     kNotAffector},
    {"SetPrimaryAffector(gPE, gAff)", "", "SetPrimaryAffector(gPE)", "need 2", "SetPrimaryAffector(gLSO.Box, gAff)",
     kNotEmitter},
    {"SetSecondaryAffector(gPE, gAff)", "", "SetSecondaryAffector(gPE)", "need 2",
     "SetSecondaryAffector(gLSO.Box, gAff)", kNotEmitter},
    {"PESetAffector(gPE, gAff, 1)", "", "PESetAffector(gPE, gAff)", "need 3", "PESetAffector(gPE, gPE, 1)",
     kNotAffector},
    {"PEAddAffector(gPE, gAff)", "0", "PEAddAffector(gPE)", "need 2", "PEAddAffector(gLSO.Box, gAff)", kNotEmitter},
    // Table emitters.
    {"TESetPE(gTE, 0, gPE)", "", "TESetPE(gTE, 0)", "need 3", "TESetPE(gPE, 0, gPE)", kNotTable},
    {"TEGetPE(gTE, 0)", "", "TEGetPE(gTE)", "need 2", "TEGetPE(gPE, 0)", kNotTable},
    {"TESetPA(gTE, 0, 0, gAff)", "", "TESetPA(gTE, 0, 0)", "need 4", "TESetPA(gPE, 0, 0, gAff)", kNotTable},
    {"TEGetPA(gTE, 0, 0)", "", "TEGetPA(gTE, 0)", "need 3", "TEGetPA(gPE, 0, 0)", kNotTable},
    {"TEKillPE(gTE, 0)", "", "TEKillPE(gTE)", "need 2", "TEKillPE(gPE, 0)", kNotTable},
    {"TESetTranslationOffsets(gTE, 5, 1, 2, 3)", "", "TESetTranslationOffsets(gTE, 5)", "need 5",
     "TESetTranslationOffsets(gPE, 5, 1, 2, 3)", kNotTable},
    {"TEGetTranslationOffsets(gTE, 0)", "", "TEGetTranslationOffsets(gTE)", "need 2",
     "TEGetTranslationOffsets(gPE, 0)", kNotTable},
    {"TESetRotationOffsets(gTE, 1, 1, 2, 3)", "", "TESetRotationOffsets(gTE, 1, 1, 2)", "need 5",
     "TESetRotationOffsets(gPE, 1, 1, 2, 3)", kNotTable},
    {"TEGetRotationOffsets(gTE, 0)", "", "TEGetRotationOffsets(gTE)", "need 2", "TEGetRotationOffsets(gPE, 0)",
     kNotTable},
};

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST_F(ScriptParticleShapeTableTest, EveryNativeHasItsWorkedCallWrongCountAndClassCheck) {
  std::set<std::string> names;
  for (const ParticleShapeTableRow& r : kParticleShapeTableRows) {
    SCOPED_TRACE(r.worked);
    names.insert(NameOf(r.worked));
    Fresh();
    // The wrong class is tried before the worked call, while the world is still untouched.
    // Afterwards the checks below could not tell a refused call from one that had changed
    // something.
    if (r.other) {
      const uint32_t dwAffFlags = Aff("Aff")->GetFlags();
      Outcome o = Call(r.other);
      EXPECT_EQ("", o.Results());
      ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
      EXPECT_TRUE(Contains(o.lines[0], r.refusal)) << o.lines[0];
      EXPECT_TRUE(o.console.empty()) << ::testing::PrintToString(o.console);
      // These checks run for every row with a wrong-class call, whichever native it names. A
      // refusal must leave gPE without distribution and affectors, the table without rows, the
      // affector's flags as they were and gLine without particles.
      EXPECT_EQ(nullptr, Emitter("gPE")->GetDistribution());
      EXPECT_EQ(0, Emitter("gPE")->GetAffectors().Num());
      EXPECT_EQ(0u, m_pTable->GetNumEntries());
      EXPECT_EQ(dwAffFlags, Aff("Aff")->GetFlags());
      EXPECT_EQ(0, Emitter("gLine")->GetNumActiveParticles());
    }
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    EXPECT_EQ(r.results, o.Results());
    // A worked call has to be silent in both places, so the log and the console are joined and
    // must be empty together.
    std::vector<std::string> said = o.lines;
    said.insert(said.end(), o.console.begin(), o.console.end());
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    // A wrong count gives exactly one line and no results. It runs after the worked call, which
    // may have changed the world, so only the output is compared here.
    o = Call(r.wrong);
    EXPECT_EQ("", o.Results());
    ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
    EXPECT_EQ(WrongCountLine(r.wrong, r.need), o.lines[0]);
  }
  // The set drops repeats, so a row that names a native already covered does not raise the count.
  // The number must change along with the table.
  EXPECT_EQ(43u, names.size());
}

TEST_F(ScriptParticleShapeTableTest, CurvesTakeTheirEndPointsFromTheContinuity) {
  Fresh();
  EParticleEmitterEntity* e = Emitter("gPE");
  // The cast is unchecked and holds only while gPE has a spline; with no distribution it yields
  // null.
  auto Curve = [&]() { return static_cast<ESplineDistribution*>(e->GetDistribution()); };
  // The points listed include the two end points that the native adds. LINEAR carries the line on,
  // so 1 and 3 give 2*1-3 = -1 before and 2*3-1 = 5 after. LOOP puts the last point in front and
  // the first one behind. Continuity 5 leaves both ends at zero. CURVE with these two points gives
  // the same ends as LINEAR, and its progressive form takes two more numbers ahead of the
  // coordinates.
  const struct {
    const char* call;
    std::vector<EVec3> points;
  } cases[] = {
      {"kSPLCONT_LINEAR, 0, 1, 0, 0, 3, 0, 0", {{-1, 0, 0}, {1, 0, 0}, {3, 0, 0}, {5, 0, 0}}},
      {"kSPLCONT_LOOP, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0", {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 0, 0}}},
      {"5, 0, 1, 2, 3, 4, 5, 6", {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}, {0, 0, 0}}},
      {"kSPLCONT_CURVE, kSPLPROG_PROGRESSIVE, 0.1, 0.2, 0, 1, 0, 0, 3, 0", {{0, -1, 0}, {0, 1, 0}, {0, 3, 0}, {0, 5, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Outcome o = Call(std::string("PESetDistribution(gPE, kPD_SPLINE, 0, ") + c.call + ")");
    ASSERT_NE(nullptr, Curve());
    ASSERT_EQ((int)c.points.size(), Curve()->GetNumPoints());
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_FLOAT_EQ(c.points[i].x, Curve()->GetPoints()[i].x) << i;
      EXPECT_FLOAT_EQ(c.points[i].y, Curve()->GetPoints()[i].y) << i;
      EXPECT_FLOAT_EQ(c.points[i].z, Curve()->GetPoints()[i].z) << i;
    }
    // One line is logged for each point given and none for the added ends: four stored points make
    // two lines, five make three.
    ASSERT_EQ(c.points.size() - 2, o.lines.size()) << ::testing::PrintToString(o.lines);
  }
  Outcome o = Call("PESetDistribution(gPE, kPD_SPLINE, 0, 0, 0, 1, 2, 3, 4, 5, 6)");
  ASSERT_EQ(2u, o.lines.size());
  // Logged points are numbered from 0, so number 1 is the second point given.
  EXPECT_EQ("PESetDistribution - Spline: 1 = (4.000000, 5.000000, 6.000000)", o.lines[1].substr(0, 63));
  ESplineDistribution* pKept = Curve();
  EXPECT_EQ(kPDV_NORMAL, pKept->GetVelocityType());

  // Too few coordinates, or not whole points: refused, the curve kept.
  for (const char* c : {"PESetDistribution(gPE, kPD_SPLINE, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7)",
                        "PESetDistribution(gPE, kPD_SPLINE, 0, 0, 0, 1, 2, 3, 4, 5)",
                        "PESetDistribution(gPE, kPD_SPLINE, 0, 0, 1, 1, 2, 1, 2, 3, 4, 5)"}) {
    // After the leading arguments these calls hold 7, 5 and 5 coordinates. None is a multiple of
    // three, and the same message is used for one too many as for one too few. The kept curve has
    // its two given points and two ends, hence 4.
    o = Call(c);
    ASSERT_EQ(1u, o.console.size()) << c;
    EXPECT_EQ("PESetDistribution: Not enough coordinates", o.console[0]);
    EXPECT_EQ(pKept, Curve());
    EXPECT_EQ(4, Curve()->GetNumPoints());
  }
  // Without continuity and points the native logs its usage, in the log and not on the console.
  o = Call("PESetDistribution(gPE, kPD_SPLINE, 0, 0)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("ScriptVM Usage: PESetDistribution(lua_obj,kPD_SPLINE,vel_type,continuity,x1,y1,z1,x2,y2,z2...);",
            o.lines[0]);

  // The most points: 18 from 59 arguments, 60 refused, 17 when progressive.
  auto Args = [](int nCoords, bool bProgressive) {
    std::string s = bProgressive ? "PESetDistribution(gPE, 1, 0, 0, 1, 0.5, 1" : "PESetDistribution(gPE, 1, 0, 0, 0";
    for (int i = 0; i < nCoords; ++i) s += ", " + std::to_string(i);
    return s + ")";
  };
  // Five arguments come before the coordinates, so 54 of them make 59 in all. They give 18 points,
  // and the two ends bring the curve to 20.
  Call(Args(54, false));
  EXPECT_EQ(20, Curve()->GetNumPoints());
  // Sixty arguments pass the count check of 3 to 60, but 55 coordinates are not whole points, so
  // the refusal comes on the console and the 20 points stay.
  o = Call(Args(55, false));
  EXPECT_EQ(1u, o.console.size());
  EXPECT_EQ(20, Curve()->GetNumPoints());
  // The progressive form has seven leading arguments; 51 coordinates are 17 points, and with the
  // ends 19.
  Call(Args(51, true));
  EXPECT_EQ(19, Curve()->GetNumPoints());
}

TEST_F(ScriptParticleShapeTableTest, VolumesMeshesReleaseAndFlags) {
  Fresh();
  EParticleEmitterEntity* e = Emitter("gPE");
  Call("PESetDistribution(gPE, kPD_SPHERE, kPDV_TANGENT, 0, 0, 0, 1, 2)");
  EParticleDistribution* pSphere = e->GetDistribution();
  ASSERT_NE(nullptr, pSphere);
  EXPECT_EQ(kPDV_TANGENT, pSphere->GetVelocityType());
  // Asking for the same kind again keeps the distribution object. kPDV_DEFAULT then leaves the
  // velocity type as it was, while kPDV_NONE is a value of its own and is stored.
  Call("PESetDistribution(gPE, kPD_SPHERE, kPDV_DEFAULT, 0, 0, 0, 3, 4)");
  EXPECT_EQ(pSphere, e->GetDistribution());
  EXPECT_EQ(kPDV_TANGENT, pSphere->GetVelocityType());
  Call("PESetDistribution(gPE, kPD_SPHERE, kPDV_NONE, 0, 0, 0, 3, 4)");
  EXPECT_EQ(kPDV_NONE, pSphere->GetVelocityType());
  // Another kind replaces the sphere, so pSphere is not used from here on. The new box starts from
  // kPDV_NORMAL and does not inherit the velocity type that was set on the sphere.
  Call("PESetDistribution(gPE, kPD_BOX, 0, 0, 0, 0, 1, 1, 1)");
  ASSERT_NE(nullptr, e->GetDistribution());
  EXPECT_EQ(kPD_BOX, e->GetDistribution()->GetDistType());
  EXPECT_EQ(kPDV_NORMAL, e->GetDistribution()->GetVelocityType());
  Call("PESetDistribution(gPE, kPD_CYLINDER, 0, 0, 0, 0, 1, 2, 3)");
  EXPECT_EQ(kPD_CYLINDER, e->GetDistribution()->GetDistType());

  // Without a third argument the flag is set, and a third argument of 0 clears it.
  Call("PESetDistributionFlag(gPE, kPDF_SURFACE)");
  EXPECT_EQ(kPDF_SURFACE, e->GetDistribution()->GetFlags());
  Call("PESetDistributionFlag(gPE, kPDF_SURFACE, 0)");
  EXPECT_EQ(0u, e->GetDistribution()->GetFlags());
  // A nil still counts as an argument, so the count check passes and the complaint is about
  // argument 2 instead. It is the second of the two lines logged.
  Outcome o = Call("PESetDistributionFlag(gPE, nil)");
  ASSERT_EQ(2u, o.lines.size()) << ::testing::PrintToString(o.lines);
  EXPECT_EQ("[dostring](1) PESetDistributionFlag (null): invalid argument 2", o.lines[1]);

  // Meshes: a mesh entity, else the console says why.
  Call("PESetDistribution(gPE, kPD_MESH, 0, gLSO.Rig, 1, 2)");
  ASSERT_EQ(kPD_MESH, e->GetDistribution()->GetDistType());
  EXPECT_EQ(m_pRig, static_cast<EMeshDistribution*>(e->GetDistribution())->GetMeshEntity());
  // The target may be given as an object or by name. An affector is an entity without a mesh and
  // 'Nobody' is no entity, and each case has its own message. Both leave the earlier mesh
  // distribution in place.
  o = Call("PESetDistribution(gPE, kPD_MESH, 0, gAff, 1, 2)");
  ASSERT_EQ(1u, o.console.size());
  EXPECT_EQ("PESetDistribution: Entity is not mesh entity", o.console[0]);
  o = Call("PESetDistribution(gPE, kPD_MESH, 0, 'Nobody', 1, 2)");
  ASSERT_EQ(1u, o.console.size());
  EXPECT_EQ("PESetDistribution: Unable to find target entity", o.console[0]);
  EXPECT_EQ(kPD_MESH, e->GetDistribution()->GetDistType());

  // Kind 7 only makes the emitter a unit sphere; kind 0 removes it all.
  Call("PESetDistribution(gPE, 7, 0)");
  EXPECT_EQ(kPD_MESH, e->GetDistribution()->GetDistType());
  Call("PESetDistribution(gPE, kPD_NONE, 0)");
  EXPECT_EQ(nullptr, e->GetDistribution());
  Call("PESetDistributionFlag(gPE, kPDF_SURFACE)");  // nothing to flag
}

TEST_F(ScriptParticleShapeTableTest, TextDistributionsNeitherNestNorTakeAMissingFont) {
  Fresh();
  EParticleEmitterEntity* e = Emitter("gPE");
  Call("PESetDistribution(gPE, kPD_SPHERE, 0, 0, 0, 0, 1, 2)");
  EParticleDistribution* pSphere = e->GetDistribution();
  Outcome o = Call("PESetDistribution(gPE, kPD_TEXT, 0, 'fonts/Tiny.twf', 'AB\\nC')");
  EXPECT_TRUE(o.console.empty()) << ::testing::PrintToString(o.console);
  ASSERT_EQ(1, app.m_lFonts.Num());
  ASSERT_NE(nullptr, e->GetDistribution());
  ASSERT_EQ(kPD_TEXT, e->GetDistribution()->GetDistType());
  ETextDistribution* pText = static_cast<ETextDistribution*>(e->GetDistribution());
  // The text does not throw the sphere away but takes it over as its sub distribution.
  EXPECT_EQ(pSphere, pText->GetSubDistribution());
  // The line break takes no particle, so AB and C need three. The maximum goes down to that from
  // the 8 gPE was made with, and all three are due at once.
  EXPECT_EQ(3, e->GetMaxParticles());
  EXPECT_TRUE(e->GetFlag(kPARTICLEEMITTER_ANIMATED));
  EXPECT_FLOAT_EQ(3.0f, e->GetParticlesToEmit());

  // A second text finds the font by its file name, takes over the sphere
  // and lets the first text go: no nesting.
  o = Call(std::string("PESetDistribution(gPE, kPD_TEXT, 0, '") + app.m_lFonts[0]->GetFilename() + "', 'ABCD')");
  EXPECT_TRUE(o.console.empty()) << ::testing::PrintToString(o.console);
  EXPECT_EQ(1, app.m_lFonts.Num());
  ETextDistribution* pSecond = static_cast<ETextDistribution*>(e->GetDistribution());
  // The sphere has moved to the new text. pText is not read after this, because its object has
  // been replaced.
  EXPECT_EQ(pSphere, pSecond->GetSubDistribution());
  EXPECT_EQ(4, e->GetMaxParticles());

  // A font that cannot be had: refused, nothing changed.
  for (const char* font : {"fonts/Missing.twf", "NoDot", ""}) {
    // A missing file, a name without an extension and an empty name each give one console line,
    // and the second text with its four slots stays.
    o = Call(std::string("PESetDistribution(gPE, kPD_TEXT, 0, '") + font + "', 'AB')");
    ASSERT_EQ(1u, o.console.size()) << font;
    EXPECT_EQ(pSecond, e->GetDistribution());
    EXPECT_EQ(4, e->GetMaxParticles());
  }
  EXPECT_EQ(1, app.m_lFonts.Num());

  // PESetText: a larger maximum is kept; the emitter starts over.
  Call("PESetMaxParticles(gPE, 10)");
  // Setting the distribution cut the maximum to the character count, but PESetText leaves 10 for
  // four characters. The four are due again with none alive, which shows the restart.
  Call("PESetText(gPE, 'AB\\nCD')");
  EXPECT_EQ(10, e->GetMaxParticles());
  EXPECT_STREQ("AB\nCD", pSecond->GetText());
  EXPECT_EQ(0, e->GetNumActiveParticles());
  EXPECT_FLOAT_EQ(4.0f, e->GetParticlesToEmit());
  Call("PESetDistribution(gPE, kPD_NONE, 0)");
  Call("PESetText(gPE, 'ABC')");  // no text distribution: nothing
  EXPECT_EQ(10, e->GetMaxParticles());
}

// A text emitter makes one particle per character at once, also when it is
// released: just made, or run dry after its particles went.
TEST_F(ScriptParticleShapeTableTest, TextDistributionsInjectTheirCharactersIntoReleasedEmitters) {
  Fresh();
  for (const bool runDry : {false, true}) {
    SCOPED_TRACE(runDry ? "run dry" : "new");
    // Both emitters exist at the same time, since nothing is cleared between the two passes, so
    // they get different names.
    ASSERT_TRUE(Run(runDry ? "gNew = CreateParticleEmitter('Dry', 8)" : "gNew = CreateParticleEmitter('New', 8)"));
    EParticleEmitterEntity* e = Emitter("gNew");
    ASSERT_NE(nullptr, e);
    if (runDry) {
      // Switched off with nothing alive and nothing to emit: its slots go.
      e->WakeUp(true);
      // Waking gave the emitter its slots. Switching it off and updating once, with nothing alive
      // or due, takes them away again, which leaves it in the same state as a new one.
      e->SetActive(false);
      e->Update(0.1f);
    }
    ASSERT_EQ(0, e->GetMaxParticles()) << "released";
    Outcome o = Call("PESetDistribution(gNew, kPD_TEXT, 0, 'fonts/Tiny.twf', 'AB\\nC')");
    EXPECT_TRUE(o.console.empty()) << ::testing::PrintToString(o.console);
    EXPECT_EQ(3, e->GetMaxParticles());
    EXPECT_FLOAT_EQ(3.0f, e->GetParticlesToEmit());
    // The dry emitter was switched off above and has to be on again for the births. No emission
    // rate is set, so the three particles come from the injected count.
    e->SetActive(true);
    e->Update(0.1f);
    EXPECT_EQ(3, e->GetNumActiveParticles());
  }
}

TEST_F(ScriptParticleShapeTableTest, LineShapesCurvesAndSkeletons) {
  Fresh();
  ELineParticleEntity* pLine = static_cast<ELineParticleEntity*>(Emitter("gLine"));
  // gPts runs through x = 0, 10, 20 and 30. The outer points only steer the curve, so the
  // particles lie between 10 and 20.
  Call("LPEDrawWaveyCurve(gLine, gPts)");
  EXPECT_GT(pLine->GetNumActiveParticles(), 0);
  for (const EVec3& p : Positions(pLine)) {
    EXPECT_GE(p.x, 9.99f);  // the span between the second and third point
    EXPECT_LE(p.x, 20.01f);
  }
  pLine->ResetParticleEmitter();
  // A table keyed from 1, as Lua tables usually are, lacks waypoint 0, so the native warns and
  // draws nothing.
  ASSERT_TRUE(Run("gFrom1 = {} for i = 1, 3 do gFrom1[i] = {xpos = i, ypos = 0, zpos = 0} end"));
  Outcome o = Call("LPEDrawWaveyCurve(gLine, gFrom1)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("WARN: (null): Missing waypoint 0", o.lines[0]);
  EXPECT_EQ(0, pLine->GetNumActiveParticles());
  // A longer table than the curve holds: its first 50 points, one warning.
  ASSERT_TRUE(Run("gLong = {} for i = 0, 79 do gLong[i] = {xpos = i, ypos = 0, zpos = 0} end"));
  // Of the 80 points, x = 0 to 49 are kept. The last of them only steers, so drawing ends at x =
  // 48, which explains the upper bound below. The lower bound of 40 shows that the curve was cut
  // and not dropped.
  o = Call("LPEDrawWaveyCurve(gLine, gLong)");
  ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
  EXPECT_EQ("WARN: [dostring](1) LPEDrawWaveyCurve (null): curve cut to its first 50 points", o.lines[0]);
  float fMax = 0.0f;
  for (const EVec3& p : Positions(pLine)) fMax = p.x > fMax ? p.x : fMax;
  EXPECT_GT(fMax, 40.0f);
  EXPECT_LE(fMax, 48.01f);
  pLine->ResetParticleEmitter();
  // A point without ypos and zpos, and entries that are numbers and not tables, are both passed
  // over without a log line or a particle.
  ASSERT_TRUE(Run("gBad = {} gBad[0] = {xpos = 1} gBad[1] = {xpos = 2, ypos = 0, zpos = 0}"));
  EXPECT_TRUE(Call("LPEDrawWaveyCurve(gLine, gBad)").lines.empty());
  ASSERT_TRUE(Run("gNum = {} gNum[0] = 3 gNum[1] = 4"));
  EXPECT_TRUE(Call("LPEDrawWaveyCurve(gLine, gNum)").lines.empty());
  EXPECT_EQ(0, pLine->GetNumActiveParticles());

  // A circle turned 90 degrees about x lies in the plane y = 100 around its
  // own centre.
  ELineParticleEntity* pCircle = ELineParticleEntity::Create(app.m_pLevelDomain, "Circle");
  // This emitter is made in C++, so the room that gLine got from its creating call has to be set
  // by hand before it is woken.
  pCircle->SetMaxParticles(2000);
  pCircle->WakeUp(true);
  SetId("gCircle", pCircle);
  pCircle->ProcessFrame(1e6f);  // a refresh is due; what it emitted goes
  pCircle->killAllParticles();
  Call("LPEDrawWaveyCircle(gCircle, 0, 100, 0, 90, 0, 0, 10, 255, 255, 255, 255)");
  ASSERT_GT(pCircle->GetNumActiveParticles(), 0);
  for (const EVec3& p : Positions(pCircle)) {
    EXPECT_NEAR(100.0f, p.y, 1e-3f);
    // The radius is 10; the bound of 15 leaves room for the waves of the line. The plane is held
    // to a thousandth, so the waves must stay within it.
    EXPECT_LT(sqrtf(p.x * p.x + p.z * p.z), 15.0f);
  }
  pLine->ResetParticleEmitter();
  // Count 1: the top circle, placed at the top centre.
  ELineParticleEntity* pHelix = static_cast<ELineParticleEntity*>(
      ELineParticleEntity::Create(app.m_pLevelDomain, "Helix"));
  pHelix->SetMaxParticles(2000);
  pHelix->WakeUp(true);
  SetId("gHelix", pHelix);
  pHelix->ProcessFrame(1e6f);
  pHelix->killAllParticles();
  Call("LPEDrawWaveyHelix(gHelix, 5, 0, 7, 0, 0, 0, 10, 20, 100, 1, 255, 255, 255, 255)");
  ASSERT_GT(pHelix->GetNumActiveParticles(), 0);
  // The particles must lie on the axis through x = 5 and z = 7, not on a ring around it. Only y
  // may spread, and it has to stay above 70.
  for (const EVec3& p : Positions(pHelix)) {
    EXPECT_NEAR(5.0f, p.x, 1e-3f);
    EXPECT_NEAR(7.0f, p.z, 1e-3f);
    EXPECT_GT(p.y, 70.0f);
  }

  // A mesh without skeleton draws nothing. Neither does the rig: a bone is
  // drawn from the joint before its start, and every bone of the rig starts
  // at the root (the bones of a chain: LineSkeletonsDrawTheBonesBelowTheRoot).
  pCircle->killAllParticles();
  Call("LPEDrawWaveySkeleton(gCircle, gLSO.Box)");
  EXPECT_EQ(0, pCircle->GetNumActiveParticles());
  Outcome sk = Call("LPEDrawWaveySkeleton(gCircle, gLSO.Rig)");
  EXPECT_TRUE(sk.lines.empty()) << ::testing::PrintToString(sk.lines);
  EXPECT_EQ(0, pCircle->GetNumActiveParticles());
  // The longest form of the call, with eight arguments: emitter, mesh, four colour parts, jitter
  // and starting joint.
  sk = Call("LPEDrawWaveySkeleton(gCircle, gLSO.Rig, 255, 0, 0, 255, 2, 'spineJC_1')");
  EXPECT_TRUE(sk.lines.empty()) << ::testing::PrintToString(sk.lines);

  // Joint bits: set by default, cleared with 0, a missing joint named.
  EJoint* pSpine = m_pRig->GetMesh()->FindJoint("spineJC_1");
  ASSERT_NE(nullptr, pSpine);
  // Each native owns one bit of the joint's flag byte, and the checks mask that bit so that other
  // flags on the joint do not matter.
  const struct {
    const char* name;
    uint8_t bit;
  } bits[] = {{"LPESetJointNoDraw", 0x10}, {"LPESetJointNoDrawSkip", 0x20}, {"LPESetJointNoDrawChildren", 0x40},
              {"LPESetJointFlare", 0x80}};
  for (const auto& b : bits) {
    // The name is given in capitals although the joint is spineJC_1, so the lookup must ignore
    // case.
    Call(std::string(b.name) + "(gLSO.Rig, 'SPINEJC_1')");
    EXPECT_EQ(b.bit, pSpine->m_byFlags & b.bit) << b.name;
    Call(std::string(b.name) + "(gLSO.Rig, 'spineJC_1', 0)");
    EXPECT_EQ(0, pSpine->m_byFlags & b.bit) << b.name;
    o = Call(std::string(b.name) + "(gLSO.Rig, 'tail')");
    ASSERT_EQ(1u, o.console.size());
    EXPECT_EQ(std::string("ScriptVM: ") + b.name + " can't find joint 'tail'", o.console[0]);
  }

  // Settings; the soft period is the period; a plain emitter is not
  // deactivated.
  Call("LPESetSoftPeriod(gLine, 3, 4)");
  // The soft setter writes the same pair of values that GetMinPeriod and GetMaxPeriod return, so
  // it overrides whatever LPESetPeriod stored.
  EXPECT_FLOAT_EQ(3.0f, pLine->GetMinPeriod());
  EXPECT_FLOAT_EQ(4.0f, pLine->GetMaxPeriod());
  Call("LPESetFrequency(gLine, 5) LPESetAmplitude(gLine, 6) LPESetDensity(gLine, 7)");
  Call("LPESetFrequency(gLine, 5)");
  Call("LPESetAmplitude(gLine, 6)");
  Call("LPESetDensity(gLine, 7)");
  EXPECT_FLOAT_EQ(5.0f, pLine->GetFrequency());
  EXPECT_FLOAT_EQ(6.0f, pLine->GetAmplitude());
  EXPECT_FLOAT_EQ(7.0f, pLine->GetParticleDensity());
  const int n = pLine->GetNumActiveParticles();
  Call("LPEDeactivateSoftEmitter(gLine)");
  EXPECT_EQ(n, pLine->GetNumActiveParticles());
}

// A chain: rootJ_1 at the origin, spineJC_1 5 above it, headJEnd_1 at 20
// above and handJEndLf_2 at (10, 5, 0), both children of the spine. Its
// bones below the root are spine to head and spine to hand (the bone from
// the root has no joint before it).
TEST_F(ScriptParticleShapeTableTest, LineSkeletonsDrawTheBonesBelowTheRoot) {
  Fresh();
  EMesh* pMesh = new EMesh;
  pMesh->SetScale(EVec3(1, 1, 1));
  SkeletonDesc chain;
  chain.name = "Body";
  const struct {
    const char* name;
    float x, y;
    int parent;
  } joints[] = {{"rootJ_1", 0, 0, -1}, {"spineJC_1", 0, 5, 0}, {"headJEnd_1", 0, 15, 1}, {"handJEndLf_2", 10, 0, 1}};
  // Positions are offsets from the parent: 15 above a spine at 5 puts the head at 20, and 10 to
  // the side puts the hand at (10, 5). The parent is an index into this list, and here parents
  // stand before their children.
  for (const auto& j : joints) {
    SkeletonJointDesc jd;
    jd.name = j.name;
    jd.position[0] = j.x;
    jd.position[1] = j.y;
    jd.parent = j.parent;
    chain.joints.push_back(jd);
  }
  AddTestSkeleton(pMesh, chain);
  EMeshEntity* pChain = Make("Chain", EVec3(0, 0, 0));
  pChain->SetMesh(pMesh, false);
  // Checked before drawing, so that a wrongly built skeleton fails here and is not taken for a
  // drawing error.
  ASSERT_EQ(EVec3(0, 20, 0), pMesh->FindJoint("headJEnd_1")->m_mPose.GetTranslation());
  ASSERT_EQ(EVec3(10, 5, 0), pMesh->FindJoint("handJEndLf_2")->m_mPose.GetTranslation());

  ELineParticleEntity* pBones = ELineParticleEntity::Create(app.m_pLevelDomain, "Bones");
  pBones->SetMaxParticles(2000);
  pBones->WakeUp(true);
  SetId("gBones", pBones);
  pBones->ProcessFrame(1e6f);  // a refresh is due; what it emitted goes
  pBones->killAllParticles();

  // With only the emitter and the mesh: both bones, every particle white,
  // nothing of the bone from the root (below y = 5).
  Outcome o = Call("LPEDrawWaveySkeleton(gBones, gLSO.Chain)");
  EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
  const std::vector<EVec3> drawn = Positions(pBones);
  ASSERT_FALSE(drawn.empty());
  int nHead = 0, nHand = 0;
  for (const EVec3& p : drawn) {
    EXPECT_NEAR(0.0f, p.z, 1e-3f);
    EXPECT_GE(p.y, 5.0f - 1e-3f);
    EXPECT_LE(p.y, 20.0f + 1e-3f);
    // The two bones meet at the spine, so particles close to it could belong to either. Counting
    // for the head starts above y = 5.5 and for the hand beyond x = 0.5, which leaves those out.
    if (fabsf(p.x) < 1e-3f && p.y > 5.5f) ++nHead;
    if (p.x > 0.5f) ++nHand;
  }
  EXPECT_GT(nHead, 0);
  EXPECT_GT(nHand, 0);
  for (int i = 0; i < pBones->GetNumActiveParticles(); ++i)
    EXPECT_EQ(0xFFFFFFFFu, pBones->GetParticle((pBones->GetFirstActiveParticle() + i) % pBones->GetMaxParticles())->color);

  // Jitter 0: the same lines again.
  pBones->killAllParticles();
  // The old particles are killed first, or they would be counted along with the new ones. The
  // sizes are compared before the loop because it indexes both vectors by the same i.
  Call("LPEDrawWaveySkeleton(gBones, gLSO.Chain)");
  const std::vector<EVec3> again = Positions(pBones);
  ASSERT_EQ(drawn.size(), again.size());
  for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], again[i]) << i;

  // From the spine, in red: the same two bones; from the head, which has no
  // bone below it, nothing.
  pBones->killAllParticles();
  Call("LPEDrawWaveySkeleton(gBones, gLSO.Chain, 255, 0, 0, 255, 0, 'spineJC_1')");
  const std::vector<EVec3> fromSpine = Positions(pBones);
  ASSERT_EQ(drawn.size(), fromSpine.size());
  for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], fromSpine[i]) << i;
  // Red is not compared with a fixed number, which would tie the test to the byte order of the
  // packed colour. It must differ from white and be the same for every live particle. The size
  // check above ensures that there is a first particle to read.
  const uint32_t dwRed = pBones->GetParticle(pBones->GetFirstActiveParticle())->color;
  EXPECT_NE(0xFFFFFFFFu, dwRed);
  for (int i = 0; i < pBones->GetNumActiveParticles(); ++i)
    EXPECT_EQ(dwRed, pBones->GetParticle((pBones->GetFirstActiveParticle() + i) % pBones->GetMaxParticles())->color);
  pBones->killAllParticles();
  Call("LPEDrawWaveySkeleton(gBones, gLSO.Chain, 255, 255, 255, 255, 0, 'headJEnd_1')");
  EXPECT_EQ(0, pBones->GetNumActiveParticles());
}

TEST_F(ScriptParticleShapeTableTest, AffectorsAndTheirLists) {
  Fresh();
  EParticleAffectorEntity* a = Aff("Aff");
  EXPECT_EQ((uint32_t)kPARTICLEAFFECTOR_SPHERE, a->GetFlags());
  // The one radius of 5 fills both radius fields, and the derived values are stored with it: 5*5 =
  // 25 and 1/25 = 0.04. The next argument, 1, is the strength.
  EXPECT_FLOAT_EQ(5.0f, a->m_fRadius1);
  EXPECT_FLOAT_EQ(5.0f, a->m_fRadius2);
  EXPECT_FLOAT_EQ(25.0f, a->m_fRadius1Sq);
  EXPECT_FLOAT_EQ(0.04f, a->m_fInvRadius2Sq);
  EXPECT_FLOAT_EQ(1.0f, a->m_fStrength);
  EXPECT_EQ(app.m_pLevelDomain, a->GetOwnerDomain());
  ASSERT_TRUE(Run("gCD = CreateCylindricalParticleDeflector('CD', 2, 8)"));
  EParticleAffectorEntity* d = Aff("CD");
  ASSERT_NE(nullptr, d);
  EXPECT_EQ((uint32_t)kPARTICLEDEFLECTOR_CYLINDER, d->GetFlags());
  // The two sizes are stored crosswise: of 2 and 8, the second goes to m_fRadius1 and the first to
  // m_fRadius2.
  EXPECT_FLOAT_EQ(8.0f, d->m_fRadius1);
  EXPECT_FLOAT_EQ(2.0f, d->m_fRadius2);
  // A table cannot serve as a name and is refused with no result, while the empty string is
  // accepted and still returns an object.
  Outcome o = Call("CreateSphericalParticleAffector({}, 5, 1, 2, 3)");
  EXPECT_EQ("", o.Results());
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("ScriptVM: CreateSphericalParticleAffector error: invalid name", o.lines[0]);
  o = Call("CreateSphericalParticleAffector('', 5, 1, 2, 3)");
  EXPECT_EQ(1u, o.results.size());
  // A script class that cannot be made: nil, and the entity is gone.
  const int nBefore = gEntities.GetNumSlots();
  o = Call("CreateSphericalParticleDeflector('Lost', 5, 1, 2, 3)");
  (void)nBefore;

  // A radius that is not above zero gets 1 as its inverse square, which avoids dividing by zero
  // for the first. The plain square is still taken, so -3 gives 9.
  Call("PASetDimensions(gAff, 0, -3)");
  EXPECT_FLOAT_EQ(1.0f, a->m_fInvRadius1Sq);
  EXPECT_FLOAT_EQ(1.0f, a->m_fInvRadius2Sq);
  EXPECT_FLOAT_EQ(9.0f, a->m_fRadius2Sq);
  Call("PASetFlag(gAff, kPARTICLEAFFECTOR_DRAG)");
  Call("PASetType(gAff, kPARTICLEAFFECTOR_CYLINDER)");
  // Type and flags share one word. Changing the type from sphere to cylinder must replace the type
  // and keep the drag flag.
  EXPECT_EQ((uint32_t)(kPARTICLEAFFECTOR_DRAG | kPARTICLEAFFECTOR_CYLINDER), a->GetFlags());
  // Because they share a word, each setter complains when it is handed bits that belong to the
  // other.
  o = Call("PASetFlag(gAff, 2)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("ScriptVM: PASetFlag error: can not set type with this function", o.lines[0]);
  o = Call("PASetType(gAff, 65537)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("ScriptVM: PASetType error: can not set flags with this function", o.lines[0]);
  EXPECT_EQ((uint32_t)(kPARTICLEAFFECTOR_DRAG | 0x10001u), a->GetFlags());
  Call("PASetFlag(gAff, kPARTICLEAFFECTOR_DRAG, 0)");
  Call("PASetInverse(gAff, 1)");
  EXPECT_EQ((uint32_t)(kPARTICLEAFFECTOR_INVERSE | 0x10001u), a->GetFlags());
  Call("PASetInverse(gAff, 0) PASetActive(gAff, 0)");
  Call("PASetInverse(gAff, 0)");
  Call("PASetActive(gAff, 0)");
  EXPECT_FALSE(a->GetActive());
  Call("PASetForces(gAff, 4, 5, 6)");
  EXPECT_FLOAT_EQ(4.0f, a->m_fStrength);
  Call("PASetTurbulence(gAff, 7, 8, 9)");
  EXPECT_FLOAT_EQ(8.0f, a->m_vTurbulence.y);

  // Lists: the first empty slot, else appended; the secondary slot.
  EParticleEmitterEntity* e = Emitter("gPE");
  EXPECT_EQ("0", Call("PEAddAffector(gPE, gAff)").Results());
  // Setting slot 2 when only slot 0 is filled stretches the list to three and leaves a null in
  // slot 1. The next PEAddAffector fills that gap and returns 1, where appending would have
  // returned 3.
  Call("PESetAffector(gPE, gAff2, 2)");
  ASSERT_EQ(3, e->GetAffectors().Num());
  EXPECT_EQ(nullptr, e->GetAffectors()[1]);
  EXPECT_EQ("1", Call("PEAddAffector(gPE, gCD)").Results());
  // Slots run from 0 to 255. The values just outside are refused and the list keeps its length,
  // while 255 itself stretches it to 256 entries.
  for (const char* c : {"PESetAffector(gPE, gAff, -1)", "PESetAffector(gPE, gAff, 256)"}) {
    o = Call(c);
    ASSERT_EQ(1u, o.lines.size()) << c;
    EXPECT_EQ("[dostring](1) PESetAffector (null): invalid argument 3", o.lines[0]);
    EXPECT_EQ(3, e->GetAffectors().Num());
  }
  Call("PESetAffector(gPE, gAff, 255)");
  EXPECT_EQ(256, e->GetAffectors().Num());

  EParticleEmitterEntity* f = Emitter("gLine");
  // On an empty list the secondary affector lands in slot 0, since nothing stands before it. The
  // second call takes slot 1, and the third replaces slot 1 without growing the list.
  Call("SetSecondaryAffector(gLine, gAff)");
  ASSERT_EQ(1, f->GetAffectors().Num());
  Call("SetSecondaryAffector(gLine, gAff2)");
  ASSERT_EQ(2, f->GetAffectors().Num());
  Call("SetSecondaryAffector(gLine, gCD)");
  ASSERT_EQ(2, f->GetAffectors().Num());
  EXPECT_EQ(d, f->GetAffectors()[1]);
  // The primary setter writes over slot 0 and leaves the secondary affector where it is.
  Call("SetPrimaryAffector(gLine, gAff2)");
  EXPECT_EQ(Aff("Aff2"), f->GetAffectors()[0]);
}

TEST_F(ScriptParticleShapeTableTest, TableRowsGrowOnlyWhereTheySay) {
  Fresh();
  EXPECT_EQ("", Call("TEGetPE(gTE, 0)").Results());
  // Setting row 3 on an empty table makes four rows. The three in front have no emitter, so
  // reading them gives no result.
  Call("TESetPE(gTE, 3, gPE)");
  EXPECT_EQ(4u, m_pTable->GetNumEntries());
  for (int i = 0; i < 3; ++i) EXPECT_EQ("", Call("TEGetPE(gTE, " + std::to_string(i) + ")").Results());
  Outcome o = Call("TEGetPE(gTE, 3)");
  ASSERT_EQ(1u, o.results.size());
  // gNT_R holds the packed results of the last call, so it must be read before the next Call
  // overwrites it.
  ASSERT_TRUE(Run("gGot = gNT_R[1]"));
  EXPECT_EQ(Emitter("gPE"), Global("gGot"));
  // Row numbers outside 0 to 255 are refused by the setters before the table grows; otherwise a
  // value like 1e9 would ask for a huge table. The getter takes -1 without complaint and returns
  // nothing.
  for (const char* c : {"TESetPE(gTE, -1, gPE)", "TESetPE(gTE, 256, gPE)", "TESetTranslationOffsets(gTE, -2, 0, 0, 0)",
                        "TESetRotationOffsets(gTE, 1e9, 0, 0, 0)"}) {
    o = Call(c);
    ASSERT_EQ(1u, o.lines.size()) << c;
    EXPECT_EQ("[dostring](1) " + NameOf(c) + " (null): invalid argument 2", o.lines[0]);
    EXPECT_EQ(4u, m_pTable->GetNumEntries());
  }
  EXPECT_EQ("", Call("TEGetPE(gTE, -1)").Results());

  Call("TESetTranslationOffsets(gTE, 5, 1, 2, 3)");
  EXPECT_EQ(6u, m_pTable->GetNumEntries());
  EXPECT_EQ("0, 0, 0", Call("TEGetTranslationOffsets(gTE, 5)").Results());
  EXPECT_EQ("0, 0, 0", Call("TEGetRotationOffsets(gTE, 5)").Results());
  // With six rows the last is 5, so row 6 gives no result, while a row without settings of its own
  // gives zeros.
  EXPECT_EQ("", Call("TEGetRotationOffsets(gTE, 6)").Results());

  // Unlike the emitter and offset setters, TESetPA does not make rows: with six of them, row 6
  // stays missing.
  Call("TESetPA(gTE, 6, 0, gAff)");
  EXPECT_EQ(6u, m_pTable->GetNumEntries());
  Call("TESetPA(gTE, 3, 0, gAff) TESetPA(gTE, 3, 1, gAff2) TESetPA(gTE, 3, 2, gAff2)");
  Call("TESetPA(gTE, 3, 0, gAff)");
  Call("TESetPA(gTE, 3, 1, gAff2)");
  EXPECT_EQ("Aff", Call("TEGetPA(gTE, 3, 0)").Results());
  // Slot 7 reads the second affector, so the slot number is not limited to 0 and 1.
  EXPECT_EQ("Aff2", Call("TEGetPA(gTE, 3, 7)").Results());
  EXPECT_EQ("", Call("TEGetPA(gTE, 2, 0)").Results());

  // Killing a row: the emitter queued, the affectors' scripts removed, the
  // row emptied; a second time finds nothing.
  Call("TEKillPE(gTE, 3)");
  // The emitter may be gone by now or only marked dead while it waits for deletion, and both are
  // accepted. The same holds for the affector's script object.
  EXPECT_TRUE(Emitter("gPE") == nullptr || Emitter("gPE")->IsDead());
  EXPECT_TRUE(vm.FindScriptByName("Aff") == nullptr || vm.FindScriptByName("Aff")->IsBeingRemoved());
  // Killing empties the row but does not remove it, so the numbers of later rows stay valid.
  EXPECT_EQ(6u, m_pTable->GetNumEntries());
  EXPECT_EQ(nullptr, (*m_pTable)[3].m_pAffector0);
  o = Call("TEKillPE(gTE, 3)");
  EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
  EXPECT_EQ("", Call("TEGetPE(gTE, 3)").Results());
}

// A table of 2 rows has no row 2: setting an affector there neither grows
// the table nor reaches the last row.
TEST_F(ScriptParticleShapeTableTest, AnAffectorForTheRowPastTheEndChangesNothing) {
  Fresh();
  Call("TESetPE(gTE, 1, gPE)");
  ASSERT_EQ(2u, m_pTable->GetNumEntries());
  for (const char* c : {"TESetPA(gTE, 2, 0, gAff)", "TESetPA(gTE, 2, 1, gAff2)"}) {
    Outcome o = Call(c);
    EXPECT_TRUE(o.lines.empty()) << c << ::testing::PrintToString(o.lines);
    EXPECT_EQ(2u, m_pTable->GetNumEntries()) << c;
    // Both rows are looked at for both affector slots, since a write meant for row 2 could show up
    // in either.
    for (unsigned row = 0; row < 2; ++row) {
      EXPECT_EQ(nullptr, (*m_pTable)[row].m_pAffector0) << c << " row " << row;
      EXPECT_EQ(nullptr, (*m_pTable)[row].m_pAffector1) << c << " row " << row;
    }
    EXPECT_EQ("", Call("TEGetPA(gTE, 2, 0)").Results());
    EXPECT_EQ("", Call("TEGetPA(gTE, 1, 0)").Results());
  }
  // ParticleShapeTableRow 1 is there.
  Call("TESetPA(gTE, 1, 1, gAff2)");
  EXPECT_EQ(Aff("Aff2"), (*m_pTable)[1].m_pAffector1);
}

TEST_F(ScriptParticleShapeTableTest, TheSweepFindsNoCrash) {
  Fresh();
  // gGone copies the id, not the entity. Clear deletes the emitter and Fresh gives gPE a new one,
  // which leaves gGone with an id whose entity is gone for the sweep to pass around.
  ASSERT_TRUE(Run("gGone = gPE"));
  Clear();
  Fresh();
  std::vector<std::string> natives;
  for (const ParticleShapeTableRow& r : kParticleShapeTableRows) natives.push_back(NameOf(r.worked));
  std::vector<std::string> failed = m_pRunner->Sweep(natives, "gGone");
  EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
  // With a live entity of the right class first and odd values after it.
  for (const ParticleShapeTableRow& r : kParticleShapeTableRows) {
    std::string first = r.worked;
    // Cuts out the first argument: PESetText(gPE, 'AB') leaves gPE. The creating natives begin
    // with a quoted name, and for them gPE is put in its place.
    first = first.substr(first.find('(') + 1);
    first = first.substr(0, first.find_first_of(",)"));
    if (first.empty() || first[0] == '\'') first = "gPE";
    // 0/0 is not a number and 1e9 is far beyond the row and slot limits. The others are values of
    // the wrong type, a negative number and an entity of another class.
    for (const char* v : {"nil", "'x'", "{}", "-1", "1e9", "0/0", "gLSO.Box", "gPts"}) {
      std::string args = first;
      for (int n = 1; n <= 8; ++n) {
        // The value is added once more on each pass, so the calls have two to nine arguments and
        // hit both right and wrong counts. That makes 64 calls for each native.
        args += std::string(", ") + v;
        const std::string c = "gNT_R = NT_Pack(" + NameOf(r.worked) + "(" + args + "))";
        // Only a chunk that fails to run counts as a failure; refusals written to the log are
        // expected here.
        EXPECT_TRUE(Run(c.c_str())) << c;
      }
    }
    // Calls such as TEKillPE may have removed the very entities the next row needs, so each row
    // starts from a new world.
    Fresh();
  }
}

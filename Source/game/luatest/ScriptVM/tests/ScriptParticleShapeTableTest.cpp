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
#include "VERirezo/FontWriter.h"
#include "VERirezo/Joint.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/ParticleDistributions.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/TableEmitterEntity.h"

using nativetable::Outcome;
using nativetable::Runner;

class ScriptParticleShapeTableTest : public ScriptWorldTest {
protected:
  ScriptParticleShapeTableTest() : m_stack(1u << 20) {}
  void SetUp() override {
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_stack);
    ScriptWorldTest::SetUp();
    m_bOwnConsole = !SingletonTWConsole::Exists();
    if (m_bOwnConsole) SingletonTWConsole::CreateConsole(nullptr, 0);
    WriteClass("dummy", "  o.onSpawn = function(self) end\n");
    WriteClass("ParticleEmitter", "  o.onSpawn = function(self) end\n");
    WriteFont("fonts/Tiny_lin.twf");
    m_pRunner.reset(new Runner(vm, m_Dir, m_Lines));
    m_pBox = Make("Box", EVec3(10, 0, 0));
    m_pRig = Make("Rig", EVec3(0, 0, 0));
    m_pRig->SetMesh(MakeJointMesh(false), false);
  }
  void TearDown() override {
    m_pRunner.reset();
    ScriptWorldTest::TearDown();
    app.DeleteFonts();
    if (m_bOwnConsole) SingletonTWConsole::ShutdownConsole();
    BindThreadLocalStack(m_pOldStack);
  }
  // A font of four 8x8 glyphs, A to D, written with the font writer.
  void WriteFont(const std::string& rel) {
    std::vector<uint32_t> pixels(32 * 8, 0xFFFFFFFFu);
    const std::vector<uint8_t> bytes = TwfFromGrid(pixels.data(), 32, 8, 8, 8, 'A', 6, 0);
    WriteFile(rel, std::string(bytes.begin(), bytes.end()));
  }
  Outcome Call(const std::string& call) { return m_pRunner->Call(call); }
  EEntity* Global(const char* szGlobal) {
    lua_getglobal(L, szGlobal);
    EEntity* e = nullptr;
    if (lua_isnumber(L, -1)) e = EEntity::FromScriptId(lua_toid(L, -1));
    lua_pop(L, 1);
    return e;
  }
  EParticleEmitterEntity* Emitter(const char* g) { return static_cast<EParticleEmitterEntity*>(Global(g)); }
  EParticleAffectorEntity* Aff(const char* szName) {
    EScriptObject* o = vm.FindScriptByName(szName);
    return o ? static_cast<EParticleAffectorEntity*>(o->GetEntity()) : nullptr;
  }
  void SetId(const char* szGlobal, EEntity* e) {
    lua_pushid(L, e->GetScriptId());
    lua_setglobal(L, szGlobal);
  }
  // Fresh entities for a row: gPE a plain emitter, gLine and gSoft line
  // emitters (awake, with room), gAff and gAff2 affectors, gTE a table.
  void Fresh() {
    Clear();
    ASSERT_TRUE(Run("gPE = CreateParticleEmitter('PE', 8) gLine = CreateLineParticleEmitter('Line', 4000)\n"
                    "gSoft = CreateLineParticleEmitter('Soft', 64, 1)\n"
                    "gAff = CreateSphericalParticleAffector('Aff', 5, 1, 2, 3)\n"
                    "gAff2 = CreateSphericalParticleAffector('Aff2', 5, 1, 2, 3)\n"
                    "gPts = {} for i = 0, 3 do gPts[i] = {xpos = i * 10, ypos = 0, zpos = 0} end"))
        << AllLines();
    for (const char* g : {"gPE", "gLine", "gSoft"}) {
      ASSERT_NE(nullptr, Emitter(g)) << g << AllLines();
      Emitter(g)->WakeUp(true);
    }
    ASSERT_NE(nullptr, Aff("Aff")) << AllLines();
    m_pTable = ETableEmitterEntity::Create(app.m_pLevelDomain, "TE");
    SetId("gTE", m_pTable);
  }
  // Deletes the emitters, affectors and tables, as the end of a frame would.
  void Clear() {
    EArray<EEntity*> gone(kMEMTYPE_Entity);
    for (EEntityIter it(nullptr); it; ++it)
      if (*it != m_pBox && *it != m_pRig) gone.AddData(*it);
    for (int i = 0; i < gone.Num(); ++i) app.DelayedDelete(gone[i]);
    vm.DestroyDeletedScriptObjects();
    for (int i = 0; i < app.m_aDelayedDeleteEntities.Num(); ++i) delete app.m_aDelayedDeleteEntities[i];
    app.m_aDelayedDeleteEntities.Empty();
    m_pTable = nullptr;
  }
  // The live particles' positions.
  std::vector<EVec3> Positions(EParticleEmitterEntity* e) {
    std::vector<EVec3> v;
    for (int i = 0; i < e->GetNumActiveParticles(); ++i)
      v.push_back(e->GetParticle((e->GetFirstActiveParticle() + i) % e->GetMaxParticles())->pos);
    return v;
  }

  EMemStack m_stack;
  EMemStack* m_pOldStack = nullptr;
  bool m_bOwnConsole = false;
  std::unique_ptr<Runner> m_pRunner;
  EMeshEntity* m_pBox = nullptr;
  EMeshEntity* m_pRig = nullptr;
  ETableEmitterEntity* m_pTable = nullptr;
};

namespace {

struct Row {
  const char* worked;   // the worked call
  const char* results;  // its results, joined by ", "
  const char* wrong;    // a call with a wrong count
  const char* need;     // what the count trace says
  const char* other;    // the worked call on an entity of another class, null for none
  const char* refusal;  // the end of the trace that refuses it
};

const char kNotEmitter[] = "Entity 'Box' is not a EntityType_ParticleEmitter";
const char kNotLine[] = "Entity 'PE' is not a ELineParticleEntity";
const char kNoMesh[] = "Entity 'PE' is not a ";
const char kNotAffector[] = "Entity 'PE' is not a EntityType_ParticleAffector";
const char kNotTable[] = "Entity 'PE' is not a EntityType_TableEmitter";

const Row kRows[] = {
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

std::string NameOf(const char* call) { return std::string(call, strchr(call, '(') - call); }

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST_F(ScriptParticleShapeTableTest, EveryNativeHasItsWorkedCallWrongCountAndClassCheck) {
  std::set<std::string> names;
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.worked);
    names.insert(NameOf(r.worked));
    Fresh();
    if (r.other) {
      const uint32_t dwAffFlags = Aff("Aff")->GetFlags();
      Outcome o = Call(r.other);
      EXPECT_EQ("", o.Results());
      ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
      EXPECT_TRUE(Contains(o.lines[0], r.refusal)) << o.lines[0];
      EXPECT_TRUE(o.console.empty()) << ::testing::PrintToString(o.console);
      EXPECT_EQ(nullptr, Emitter("gPE")->GetDistribution());
      EXPECT_EQ(0, Emitter("gPE")->GetAffectors().Num());
      EXPECT_EQ(0u, m_pTable->GetNumEntries());
      EXPECT_EQ(dwAffFlags, Aff("Aff")->GetFlags());
      EXPECT_EQ(0, Emitter("gLine")->GetNumActiveParticles());
    }
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    EXPECT_EQ(r.results, o.Results());
    std::vector<std::string> said = o.lines;
    said.insert(said.end(), o.console.begin(), o.console.end());
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    o = Call(r.wrong);
    EXPECT_EQ("", o.Results());
    ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
    EXPECT_EQ("[dostring](1) " + NameOf(r.wrong) + " (null): invalid # of arguments (" + r.need + ")", o.lines[0]);
  }
  EXPECT_EQ(43u, names.size());
}

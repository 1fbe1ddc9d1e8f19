// The psychic powers' natives through the real interpreter, on the bubble
// bench: the real modes, a HUD that records its calls, the player with his
// thought bubble, a psi-blast manager, the pyrokinesis and invisibility
// entities, a claw, a psi blast and a box with script objects.
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "Entity/PowerEntities.h"
#include "Entity/PsiBlastManager.h"
#include "Entity/TeleKinesisEntity.h"
#include "Game/TKControlHandler.h"
#include "Game/tests/BubbleBench.h"
#include "JanWriter.h"
#include "Lua/lua.h"
#include "NativeTable.h"
#include "PlbWriter.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Scene.h"
#include "ScriptVM/ScriptPsiFuncs.h"
#include "ScriptVM/ScriptVM.h"
#include "ScriptVM/tests/ScriptJointMesh.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Physics.h"

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;

namespace {

// The line tunables as the program starts with them.
struct LineTunables {
  // The initialisers copy the globals when the fixture object is made, which is before its SetUp
  // and so before a test can change them. Restore writes the same values back from TearDown, so
  // the next fixture finds them again.
  bool bParticles = sg_bUseParticlesForLines, bAmoeba = g_bAmoebaCloud;
  int iResolution = sg_iLineResolution, iRest = g_iLineRestTime, iMorph = g_iLineMorphTime;
  float f1 = fX1Frequency, f2 = fX2Frequency, f3 = fX3Frequency;
  float a1 = fX1Amplitude, a2 = fX2Amplitude, a3 = fX3Amplitude;
  // A tunable added to the members above must be written back here as well, or the value one test
  // sets would carry over into the next.
  void Restore() const {
    sg_bUseParticlesForLines = bParticles;
    g_bAmoebaCloud = bAmoeba;
    sg_iLineResolution = iResolution;
    g_iLineRestTime = iRest;
    g_iLineMorphTime = iMorph;
    fX1Frequency = f1, fX2Frequency = f2, fX3Frequency = f3;
    fX1Amplitude = a1, fX2Amplitude = a2, fX3Amplitude = a3;
  }
};

}  // namespace

// A test passes a line of Lua to the runner and gets back the results as text together with the
// trace lines. It then checks the effect in the application, the bubble's static switches, the
// recorded HUD and sound calls or the script log. Much of that state is global, so SetUp and
// TearDown have to match: what one installs or a test switches, the other must put back.
class PsiNatives : public bubblebench::BubbleBench {
protected:
  // The order matters. The claw loads its meshes and animations while it is being made, so the
  // data is written first. The runner comes after the entities, and the log is emptied at the very
  // end so that tests see only their own calls.
  void SetUp() override {
    BubbleBench::SetUp();
    // A failed ASSERT in a helper returns from that helper alone. Each step that can fail this way
    // is followed by this check, or set-up would go on with half a bench.
    if (HasFatalFailure()) return;
    GiveActions();
    if (HasFatalFailure()) return;
    EDomain* pDomain = App().m_pMainDomain;
    // The player's companion is the application's thought bubble, as in
    // the game.
    m_pSavedBubble = App().m_pThoughtBubble;
    App().m_pThoughtBubble = m_H.Player()->GetBubble();
    App().m_pPsiBlastManager = &m_Blasts;
    m_pFire = EFirestartingEntity::Create(pDomain, "Firestarting");
    m_pInvisibility = EInvisibilityEntity::Create(pDomain, "Invisibility");
    App().m_pFirestartingEntity = m_pFire;
    App().m_pInvisibilityEntity = m_pInvisibility;
    // Scripts reach this entity as gLSO.Box; it serves as the plain mesh entity that is neither
    // claw nor blast.
    m_pBox = MakeItem("Box");
    WriteClawData();
    if (HasFatalFailure()) return;
    // The claw's own script class is missing: it takes the logger instead.
    m_pClaw = ETelekinesisEntity::Create(pDomain, "Claw");
    ASSERT_NE(nullptr, m_pClaw);
    ASSERT_TRUE(m_pClaw->AttachScript("HarnessLogger", "Claw", nullptr, false, true, false));
    m_pBlast = EPsiBlastEntity::Create(pDomain, "Blast");
    ASSERT_NE(nullptr, m_pBlast);
    // The blast may already have got its script when it was created; the logger is attached only
    // if it has none, so that gLSO.Blast exists either way.
    if (!m_pBlast->GetScriptObject()) {
      ASSERT_TRUE(m_pBlast->AttachScript("HarnessLogger", "Blast", nullptr, false, true, false));
    }
    m_pRunner.reset(new Runner(*App().GetScriptVM(), m_H.Folder(), m_H.m_Traces));
    // Interrupting calls stopMelee on the player's script, so the bench needs an answer ready for
    // it.
    m_H.Answer(m_H.PlayerScript(), "stopMelee", "nil");
    m_H.SetSimTime(10.0, 1.0f / 30.0f);
    m_H.TakeLog();
  }
  // Goes from the users to what they use: first the runner, then the player's mode, then the
  // entities and the application's pointers to them. The managers go last, after the queued
  // entities are really gone.
  void TearDown() override {
    m_pRunner.reset();
    // A test may end in the bubble, ball or another mode. The player's mode is brought back while
    // the entities and the bubble are still in place.
    if (App().GetControlHandlerType() != kCONTROL_PLAYER) App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    // An entity is null when set-up stopped early. The deletion is only queued here;
    // CleanupDestroyedEntities below carries it out.
    for (EEntity* p : {(EEntity*)m_pFire, (EEntity*)m_pInvisibility, (EEntity*)m_pClaw, (EEntity*)m_pBlast})
      if (p) App().DelayedDelete(p);
    App().m_pFirestartingEntity = nullptr;
    App().m_pInvisibilityEntity = nullptr;
    App().m_pPsiBlastManager = nullptr;
    App().m_pThoughtBubble = m_pSavedBubble;
    App().SetClairvoyanceTarget(nullptr, false);
    App().m_eClairvoyanceFilter = 0;
    App().m_idClairvoyanceMask = 0;
    App().m_bClairvoyanceActive = false;
    m_pBubble->SetSourceEntity(nullptr);
    m_pBubble->SetUseLeftStick(true);
    m_pBubble->SetConfused(false);
    // This switch and the controls mark below are static and outlive the fixture, so a value left
    // by one test would reach the next.
    ETKControlHandler::sm_bCarry = false;
    EControlHandler::DontRunControls(false);
    m_Lines.Restore();
    BubbleBench::TearDown();
    // Must come before the mesh and animation managers are destroyed, since the claw queued above
    // was built from their data.
    App().CleanupDestroyedEntities(false);
    if (App().GetLightManager()) App().releaseLightManagers();
    // Only a manager that this fixture brought into being is destroyed; one that was there before
    // belongs to someone else.
    if (m_bOwnMeshes) EMeshManager::Destroy();
    if (m_bOwnAnims) EAnimManager::Destroy();
  }

  // The meshes and animations a claw loads as it is made, and the script
  // classes of its parts.
  void WriteClawData() {
    // Notes whether the manager is missing before creating it, so that TearDown knows whose it is.
    m_bOwnAnims = !EAnimManager::IsCreated();
    if (m_bOwnAnims) {
      ASSERT_TRUE(EAnimManager::Create(0));
    }
    // The question has to come before Get(), after which a manager exists and the answer would be
    // lost.
    m_bOwnMeshes = EMeshManager::GetMeshManager() == nullptr;
    EMeshManager::Get();
    for (const char* szClass : {"dummy", "ParticleEmitter"})
      WriteText(std::string("scripts/") + szClass + ".lua",
                std::string("function ") + szClass + "()\n  return CreateObject(nil)\nend\n");
    // The smallest claw that serves: a root joint and the two child meshes ClawA and ClawB. The
    // animations below move the same joint by its name.
    PlbMeshDesc claw = MeshWithJoint("Claw", "ClawRoot");
    claw.children.push_back(MeshWithJoint("ClawA", nullptr));
    claw.children.push_back(MeshWithJoint("ClawB", nullptr));
    WriteMesh("characters/genericmover.plb", claw);
    WriteMesh("characters/characterprops/zol_meleearmrt_2.plb", MeshWithJoint("Hand", "meleeArmRtRootJ_1"));
    WriteMesh("characters/characterprops/zol_meleearmrt_2bv.plb", MeshWithJoint("HandBV", "meleeArmRtRootJ_1"));
    WriteMesh("globalmodels/go_globalobjects/tk_arrow.plb", MeshWithJoint("Arrow", nullptr));
    WriteMesh("globalmodels/fx_models/tkreticlebv.plb", MeshWithJoint("ReticleBV", nullptr));
    // Both files hold the same animation, one joint that stays at the origin for a length of 4.
    // The claw needs them to load, not to show anything.
    for (const char* szAnim : {"anims/objects/tk_claw_open.jan", "anims/objects/tk_claw_closed.jan"}) {
      JanAnim anim;
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(ParseJanText("version 201\nlength 4\njoint ClawRoot 0\npos 0: 0 0 0, 4: 0 0 0\n", anim, error))
          << error;
      ASSERT_TRUE(WriteJan(anim, bytes, error)) << error;
      WriteText(szAnim, std::string(bytes.begin(), bytes.end()));
    }
  }
  void WriteMesh(const char* szFile, const PlbMeshDesc& mesh) {
    const std::vector<uint8_t> bytes = MakeSingleMeshScene(mesh);
    WriteText(szFile, std::string(bytes.begin(), bytes.end()));
  }
  void WriteText(const std::string& rel, const std::string& text) {
    const std::string path = m_H.Folder() + "/" + rel;
    // Makes each folder on the way, starting behind the bench's own folder: for scripts/TKClaw.lua
    // that is just scripts. The result of mkdir is not looked at, because the folder often exists
    // already.
    for (size_t i = m_H.Folder().size() + 1; i < path.size(); ++i)
      if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    // Binary mode matters because meshes and animations pass through here as well as Lua text.
    std::ofstream(path, std::ios::binary) << text;
  }

  HarnessApp& App() { return m_H.App(); }
  // No power allowed; the slots as at start.
  void DenyAll() {
    // Denying comes first and the slots are reset after it, so a test begins with filled slots
    // although no power is allowed.
    for (int i = 0; i < kPSI_NUM; ++i) m_pBubble->DenyPower(i);
    ResetSlots();
  }
  // The trace lines less the actions' reports.
  static std::vector<std::string> Meaningful(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    // Drops the lines that begin with "Actn: "; the same text further inside a line does not
    // count.
    for (const std::string& l : lines)
      if (l.rfind("Actn: ", 0) != 0) out.push_back(l);
    return out;
  }
  Outcome Call(const std::string& call) { return m_pRunner->Call(call); }
  // The one result of a call (empty when none).
  std::string Result(const std::string& call) { return Call(call).Results(); }
  // The allowed switches as a string of 0 and 1, power 0 first, with a T
  // for a trainer.
  static std::string Allowed() {
    // With powers 0 and 2 allowed and 5 allowed by a trainer this gives "10100T00". One string
    // compare thus covers all the switches at once.
    std::string s;
    for (int i = 0; i < kPSI_NUM; ++i)
      s += EBubbleControlHandler::IsPowerAllowedRaw(i) ? (EBubbleControlHandler::GetTrainerActive(i) ? 'T' : '1') : '0';
    return s;
  }
  static std::string Slots() {
    // Writes the power number of each quick-pick slot followed by a space, so a single compare
    // shows whether a call touched one of them.
    std::string s;
    for (int q = 0; q < kQUICKPICK_NUM; ++q) s += std::to_string(EBubbleControlHandler::GetQuickPickPower((QUICKPICK)q)) + " ";
    return s;
  }
  // The bench's sound calls in order, by cue name: "play name", "stop name".
  std::vector<std::string> CueLog() {
    std::vector<std::string> out;
    for (const std::string& c : m_H.Sound().m_Calls) {
      const size_t sp = c.find(' ');
      if (sp == std::string::npos) continue;
      const std::string kind = c.substr(0, sp);
      if (kind != "play" && kind != "stop") continue;
      // The number behind the space counts cues from 1, so "play 3" means m_CueNames[2]. Text that
      // is no number gives 0 and is dropped by the range check.
      const int i = atoi(c.c_str() + sp + 1);
      if (i >= 1 && (size_t)i <= m_H.Sound().m_CueNames.size()) out.push_back(kind + " " + m_H.Sound().m_CueNames[i - 1]);
    }
    return out;
  }
  EPhysics* Physics() { return m_H.Player()->GetPhysics(); }

  EPsiBlastManager m_Blasts;
  EFirestartingEntity* m_pFire = nullptr;
  EInvisibilityEntity* m_pInvisibility = nullptr;
  ETelekinesisEntity* m_pClaw = nullptr;
  EPsiBlastEntity* m_pBlast = nullptr;
  EMeshEntity* m_pBox = nullptr;
  std::unique_ptr<Runner> m_pRunner;
  LineTunables m_Lines;
  // True when this fixture created the manager and so has to destroy it.
  bool m_bOwnAnims = false, m_bOwnMeshes = false;
  EMeshEntity* m_pSavedBubble = nullptr;
};

namespace {
struct PsiRow {
  // The call with proper arguments. It must run without a trace, apart from the actions' own
  // reports.
  const char* worked;
  // The results expected as text: empty for no result, null where they are not compared in the
  // table.
  const char* results;
  const char* wrong;  // a call with a wrong count, or null
  const char* line;   // the one trace line of the wrong call
};
// The rows run in this order on one bench and build on each other. SetPsiBlastAmmo(5) and
// AdjustPsiBlastAmmo(-2) are why GetPsiBlastAmmo gives 3, and power 3 reads as off because
// DisablePower came before. Moving a row can change the expected results of others.
const PsiRow kPsiRows[] = {
    {"InterruptPowers()", "", "InterruptPowers(1, 2)", "need 0-1"},
    {"EnablePower(3)", "", "EnablePower(1, 2, 3)", "ScriptVM Usage: EnablePower(power)"},
    {"DisablePower(3)", "", "DisablePower()", "ScriptVM Usage: DisablePower(power)"},
    {"CoolDownPower(3, 1)", "", "CoolDownPower(3)", "ScriptVM Usage: CoolDownPower(power)"},
    {"IsPowerEnabled(3)", "0", "IsPowerEnabled()", "need 1"},
    {"MapPowerToButton(-1, 2)", "1", "MapPowerToButton(1)", "need 2"},
    {"GetMappedPower(2)", "-1", "GetMappedPower()", "need 1"},
    {"LaunchPsiBlast(nil, 0, 0, 0, 0, 0, 0, 1)", "-1", "LaunchPsiBlast(nil)", "need 8-10"},
    {"ActivateLevitation()", "", "ActivateLevitation(1, 2)", "need 0-1"},
    {"GetPlayerPsiBlastCharge()", "0", "GetPlayerPsiBlastCharge(1)", "ScriptVM Usage: GetPlayerPsiBlastCharge()"},
    {"GetPsiBlastCharge(gLSO.Blast)", "0", "GetPsiBlastCharge()", "ScriptVM Usage: GetPsiBlastCharge(lua_obj)"},
    {"DetonatePsiBlast(nil, 1, 2, 3)", "", "DetonatePsiBlast(nil)", "need 4"},
    {"FirePsiBlast(gLSO.Blast, {gLSO.Box}, 3)", "", "FirePsiBlast(1, 2, 3, 4)", "need 0-3"},
    {"SetPsiBlastColor(0, 255, 0, 0, 255)", "", "SetPsiBlastColor(0)", "need 5"},
    {"SetPsiBlastTexture(0, 0)", "", "SetPsiBlastTexture(0)", "need 2"},
    {"SetPsiBlastAmmo(5)", "", "SetPsiBlastAmmo()", "need 1"},
    {"AdjustPsiBlastAmmo(-2)", "", "AdjustPsiBlastAmmo()", "need 1"},
    {"GetPsiBlastAmmo()", "3", "GetPsiBlastAmmo(1)", "need 0"},
    {"FirestartingPunchBalloon()", "", nullptr, nullptr},
    {"FirestartingIgnited()", "", nullptr, nullptr},
    {"FirestartingDetonated()", "", nullptr, nullptr},
    {"StartFireBlast(1, 2, 3)", "", "StartFireBlast(1, 2)", "ScriptVM Usage: StartFireBlast(x,y,z)"},
    {"TelekinesisPunchBalloon()", "", nullptr, nullptr},
    {"TelekinesisOpenClaw()", "", nullptr, nullptr},
    {"TelekinesisHideBubble()", "", nullptr, nullptr},
    {"SetTKSource()", "", "SetTKSource(1, 2, 3, 4)", "ScriptVM Usage: SetTKSource([x,y,z])"},
    {"RemoveTKTarget(gLSO.Box)", "", "RemoveTKTarget()", "need 1"},
    {"InvisibilityHopThroughLasso()", "", nullptr, nullptr},
    {"SetEntityInvisibility(gLSO.Box, 0.5, 2)", "", "SetEntityInvisibility(gLSO.Box)",
     "ScriptVM: Usage: SetEntityInvisibility(lua_obj,target_invisibility[,duration])"},
    {"SetPlayerInvisibility(0)", "", "SetPlayerInvisibility()",
     "ScriptVM: Usage: SetPlayerInvisibility(target_invisibility[,duration])"},
    {"GetPlayerInvisibility()", "0", nullptr, nullptr},
    {"GetEntityInvisibility(gLSO.Box)", "0", nullptr, nullptr},
    {"GetRuziInvisibility()", "0", nullptr, nullptr},
    {"GetThoughtBubbleState()", "0", nullptr, nullptr},
    {"SetClairvoyanceTarget()", "", "SetClairvoyanceTarget(1, 2, 3, 4)", "need 0-3"},
    {"SetClairvoyanceFilter(2)", "", "SetClairvoyanceFilter()", "need 1"},
    {"SetClairvoyanceMask(0)", "", "SetClairvoyanceMask()", "need 1"},
    {"SetClairvoyanceNightvision(1)", "", "SetClairvoyanceNightvision()", "need 1"},
    {"CloseTKClaw(gLSO.Claw)", "", "CloseTKClaw()", "need 1"},
    {"OpenTKClaw(gLSO.Claw)", "", "OpenTKClaw()", "need 1"},
    {"SetTKClawTarget(gLSO.Box)", "", "SetTKClawTarget()", "need 1"},
    {"GetTKClawTarget()", "nil", "GetTKClawTarget(1)", "need 0"},
    {"SetTKClawSnapType(gLSO.Claw, 'Crate')", "", "SetTKClawSnapType(gLSO.Claw)", "need 2"},
    {"MoveTKClawTowardPosition(gLSO.Claw, 0, 0, 0)", "2", "MoveTKClawTowardPosition(gLSO.Claw)", "need 4-5"},
    {"EnableTKClawRendering(gLSO.Claw, 1)", "", "EnableTKClawRendering(gLSO.Claw)", "need 2"},
    {"GetTKClawApparentDestination()", nullptr, "GetTKClawApparentDestination(1)", "need 0"},
    {"SetThoughtBubbleSource(nil)", "", "SetThoughtBubbleSource()", "need 1-2"},
    {"Levitation_InhibitJump(2)", "", "Levitation_InhibitJump()", "need 1"},
    {"SetPlayerConfused(0)", "", "SetPlayerConfused()", "need 1"},
    {"SetTKOldWay(1)", "", "SetTKOldWay()", "need 1"},
    {"tkold(1, 2)", "", nullptr, nullptr},
    {"tknew('x')", "", nullptr, nullptr},
    {"SetTKRequireHeldButton(1)", "", "SetTKRequireHeldButton()", "need 1"},
    {"SetTKRequireTarget(1)", "", "SetTKRequireTarget()", "need 1"},
    {"tkcarry(0)", "", "tkcarry()", "need 1"},
    {"newpb(0)", "", "newpb()", "need 1"},
    {"BubbleSelectOnRelease(0)", "", "BubbleSelectOnRelease()", "need 1"},
    {"BubbleUseLeftStick(1)", "", "BubbleUseLeftStick()", "need 1"},
    {"LP(1)", "", "LP()", "need 1"},
    {"LAmoeba(0)", "", "LAmoeba()", "need 1"},
    {"LR(10)", "", "LR()", "need 1"},
    {"IS(1)", "", "IS()", "need 1-4"},
    {"LF(8, 16, 64)", "", "LF(8, 16)", "need 3"},
    {"LA(1, 0.5, 0.4)", "", "LA(1)", "need 3"},
    {"FMI(300)", "", "FMI()", "need 1"},
    {"HLP(0, 120)", "", "HLP(0)", "need 2"},
};

// The calls with a result or trace of their own, checked by the tests below;
// here only their wrong counts.
const PsiRow kOwnRows[] = {
    {"FirestartingSlamGround()", nullptr, nullptr, nullptr},
    {"OpenThoughtBubble()", nullptr, nullptr, nullptr},
    {"CreateTKClaw('Made', 1, 2, 3)", nullptr, "CreateTKClaw('Made')", "need 4"},
};
}  // namespace

// Goes through both tables and collects the native names as it does so, which lets the end of the
// test check that none was dropped.
TEST_F(PsiNatives, EveryNativeHasItsWorkedCallAndWrongCount) {
  std::set<std::string> names;
  for (const PsiRow& r : kPsiRows) {
    SCOPED_TRACE(r.worked);
    names.insert(NameOf(r.worked));
    m_H.m_Traces.clear();
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    if (r.results) {
      EXPECT_EQ(r.results, o.Results());
    }
    EXPECT_TRUE(Meaningful(o.lines).empty()) << ::testing::PrintToString(o.lines);
    if (!r.wrong) continue;
    // A wrong count must give no result and exactly one trace line holding the expected text. The
    // count is asserted, not just expected, because lines[0] is read right after.
    o = Call(r.wrong);
    EXPECT_EQ("", o.Results());
    ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
    EXPECT_NE(std::string::npos, o.lines[0].find(r.line)) << o.lines[0];
  }
  for (const PsiRow& r : kOwnRows) {
    names.insert(NameOf(r.worked));
    if (!r.wrong) continue;
    SCOPED_TRACE(r.wrong);
    const Outcome o = Call(r.wrong);
    EXPECT_EQ("", o.Results());
    ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
    EXPECT_NE(std::string::npos, o.lines[0].find(r.line)) << o.lines[0];
  }
  // The active claw's apparent destination, nothing while no claw is active.
  ETelekinesisEntity* pActive = App().m_pTKControlHandler ? App().m_pTKControlHandler->GetActiveClaw() : nullptr;
  // The table cannot state this result, as it depends on whether a claw is active. The expected
  // text is therefore built here from the claw itself.
  const Outcome dest = Call("GetTKClawApparentDestination()");
  if (pActive) {
    const EVec3& v = pActive->GetApparentDestination();
    char text[96];
    // %g is the form in which numbers appear in the runner's results, for example 5 and not
    // 5.000000.
    snprintf(text, sizeof(text), "%g, %g, %g", v.x, v.y, v.z);
    EXPECT_EQ(text, dest.Results());
  } else {
    EXPECT_EQ("", dest.Results());
  }
  // 66 rows of the first table and 3 of the second, each for a different native. A new native
  // needs a row and a higher number here; a second row for a known one does not change the count.
  EXPECT_EQ(69u, names.size());
  std::vector<std::string> natives(names.begin(), names.end());
  EXPECT_TRUE(m_pRunner->Sweep(natives, "-2").empty());
}

// Out-of-range powers and buttons, NaN included, touch nothing beyond the
// eight switches and the three slots, and each native gives its own answer.
TEST_F(PsiNatives, PowersAndButtonsOutOfRangeAreRefused) {
  DenyAll();
  // One power stays allowed, so the checks can tell a call that changes nothing from one that
  // clears the switches.
  m_pBubble->AllowPower(kPSI_CLAIRVOYANCE, false);
  const std::string allowed = Allowed(), slots = Slots();
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"MapPowerToButton(1, -1)", "0"},   {"MapPowerToButton(1, 3)", "0"},   {"MapPowerToButton(-1, 3)", "0"},
      {"MapPowerToButton(-1, -1)", "0"},  {"MapPowerToButton(-2, 0)", "0"},  {"MapPowerToButton(9, 0)", "0"},
      {"MapPowerToButton(8, 0)", "0"},    {"MapPowerToButton(2, 0)", "0"},   {"GetMappedPower(-1)", "-1"},
      {"GetMappedPower(3)", "-1"},        {"GetMappedPower(1e9)", "-1"},     {"IsPowerEnabled(-2)", "0"},
      {"IsPowerEnabled(9)", "0"},         {"IsPowerEnabled(8)", "0"},        {"IsPowerEnabled(-0.5)", "0"},
      {"EnablePower(-2)", ""},            {"EnablePower(9)", ""},            {"DisablePower(-2)", ""},
      {"DisablePower(9)", ""},            {"CoolDownPower(-2, 1)", ""},      {"CoolDownPower(9, 1)", ""},
      {"CoolDownPower(8, 1)", ""},
  };
  // After each call the switches, the slots, the HUD and the cool-downs must all be as before; the
  // returned value alone would not show a stray write. 8 is refused here too, although EnablePower
  // and DisablePower take it for all powers.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    m_HUD.m_Calls.clear();
    EXPECT_EQ(c.result, Result(c.call));
    EXPECT_EQ(allowed, Allowed());
    EXPECT_EQ(slots, Slots());
    EXPECT_TRUE(m_HUD.m_Calls.empty()) << ::testing::PrintToString(m_HUD.m_Calls);
    for (int i = 0; i < kPSI_NUM; ++i) EXPECT_FALSE(EBubbleControlHandler::IsCoolingDown(i)) << i;
  }
  // NaN reads as 0: power 0 (not allowed, so refused) and button 0.
  EXPECT_EQ("0", Result("MapPowerToButton(0/0, 1)"));
  // The call reads slot 0, which holds telekinesis after the reset. A refusal would have given -1.
  EXPECT_EQ(std::to_string(kPSI_TELEKINESIS), Result("GetMappedPower(0/0)"));
  // 4.9 is cut to 4, the one power that was allowed above.
  EXPECT_EQ("1", Result("IsPowerEnabled(4.9)"));
  EXPECT_EQ(slots, Slots());
}

TEST_F(PsiNatives, EnablingTruncatesTheAllSwitchDropsTrainersAndTheLastPowerAsksForTheAchievement) {
  // The strings below have one character for each power, so they hold only for this number of
  // powers.
  ASSERT_EQ(kPSI_NUM, m_pBubble->GetNumPowers());
  DenyAll();
  const struct {
    const char* call;
    const char* allowed;
  } cases[] = {
      {"EnablePower(2.7)", "00100000"}, {"EnablePower(-0.5)", "10100000"}, {"EnablePower(5, 1)", "10100T00"},
      {"DisablePower(2)", "10000T00"},  {"EnablePower(8, 1)", "11111111"}, {"DisablePower(8)", "00000000"},
  };
  // Each row starts from what the one before left. 2.7 acts as 2 and -0.5 as 0, and a second
  // argument of 1 makes a trainer. Power 8 switches all, and even with that second argument it
  // leaves plain switches: the T of power 5 becomes a 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ("", Result(c.call));
    EXPECT_EQ(c.allowed, Allowed());
  }
  // A single entry, since only EnablePower(8, 1) left all powers allowed.
  EXPECT_EQ(std::vector<std::string>{"ACH_ALL_POWERS"}, App().m_Achievements);

  // The check runs after every call once all are allowed, also when the
  // power already was; not while one is missing.
  App().m_Achievements.clear();
  Result("EnablePower(8)");
  Result("EnablePower(3)");
  EXPECT_EQ(2u, App().m_Achievements.size());
  // With power 6 off again the next EnablePower(3) completes nothing, so the number stays at 2.
  Result("DisablePower(6)");
  Result("EnablePower(3)");
  EXPECT_EQ(2u, App().m_Achievements.size());

  // A count outside 1-2 only traces the usage.
  m_H.m_Traces.clear();
  // Power 6 is still off from above, so finding it off afterwards shows that the call with three
  // arguments did not enable it.
  const Outcome o = Call("EnablePower(6, 1, 1)");
  EXPECT_EQ(std::vector<std::string>{"ScriptVM Usage: EnablePower(power)"}, o.lines);
  EXPECT_FALSE(EBubbleControlHandler::IsPowerAllowedRaw(6));

  // The second argument is the switch: 1 starts the cool-down and 0 ends it.
  Result("CoolDownPower(3, 1)");
  EXPECT_TRUE(EBubbleControlHandler::IsCoolingDown(3));
  Result("CoolDownPower(3, 0)");
  EXPECT_FALSE(EBubbleControlHandler::IsCoolingDown(3));
}

TEST_F(PsiNatives, MappingFillsAndClearsASlotAndItsHudButton) {
  DenyAll();
  m_pBubble->AllowPower(kPSI_SHIELD, false);
  // Cleared after the preparation so that the list compared at the end holds only what the mapping
  // calls did.
  m_HUD.m_Calls.clear();
  EXPECT_EQ("1", Result("MapPowerToButton(6, 2)"));
  EXPECT_EQ(kPSI_SHIELD, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_2));
  EXPECT_EQ("6", Result("GetMappedPower(2)"));
  // An empty slot cleared again still answers 1 and resets its button.
  EXPECT_EQ("1", Result("MapPowerToButton(-1, 1)"));
  EXPECT_EQ("1", Result("MapPowerToButton(-1, 1)"));
  EXPECT_EQ("-1", Result("GetMappedPower(1)"));
  // A power not allowed is refused.
  EXPECT_EQ("0", Result("MapPowerToButton(4, 0)"));
  // The refused call leaves slot 0 with the power it had after the reset, and the list below shows
  // that it did not reach the HUD either.
  EXPECT_EQ(kPSI_TELEKINESIS, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_0));
  // Both calls that clear button 1 are reported, also the second one, which found the slot already
  // empty.
  EXPECT_EQ((std::vector<std::string>{"swapped 2", "reset 1", "reset 1"}), m_HUD.m_Calls);
}

TEST_F(PsiNatives, InterruptingKeepsAFullInvisibilityAndABallRideUnlessForced) {
  EPlayerEntity* pPlayer = m_H.Player();
  // The stub stands in for the ball mode and counts how often it is left, which the last check of
  // this test uses.
  HarnessMode* pBall = m_H.InstallStub(kCONTROL_BALL, "ball");
  // The first pass must leave everything alone and the second must end everything, starting from
  // the same state.
  for (const char* call : {"InterruptPowers()", "InterruptPowers(1)"}) {
    SCOPED_TRACE(call);
    const bool bForce = strchr(call, '1') != nullptr;
    pPlayer->SetIdealInvisibility(1.0f);
    // The long step brings the current invisibility up to the ideal at once. Without it the player
    // would not be fully invisible yet and would count as the partly invisible case further down.
    pPlayer->UpdateVisuals(1000.0f);
    ASSERT_EQ(1.0f, pPlayer->GetCurInvisibility());
    // Mode, state flag and gravity together make a ride that is kept; the cases after the loop
    // change one of them and the ride ends.
    ASSERT_TRUE(App().SetControlHandler(kCONTROL_BALL, nullptr));
    Physics()->SetStateFlag(PHYSICSSTATE_RIDINGBALL);
    Physics()->SetFlag(PHYSICS_APPLYGRAVITY, true);

    Result(call);
    EXPECT_EQ(bForce ? 0.0f : 1.0f, pPlayer->GetIdealInvisibility());
    EXPECT_EQ(bForce ? kCONTROL_PLAYER : kCONTROL_BALL, App().GetControlHandlerType());
    EXPECT_EQ(!bForce, Physics()->GetStateFlag(PHYSICSSTATE_RIDINGBALL));
    // Taken off by hand because the unforced pass leaves it set; each case sets the state it needs
    // for itself.
    Physics()->UnsetStateFlag(PHYSICSSTATE_RIDINGBALL);
  }
  // A partly invisible player becomes visible either way; a ball still
  // mounting pops; a ball that lost its gravity gets it back.
  pPlayer->SetIdealInvisibility(0.5f);
  pPlayer->UpdateVisuals(1000.0f);
  ASSERT_TRUE(App().SetControlHandler(kCONTROL_BALL, nullptr));
  Physics()->SetStateFlag(PHYSICSSTATE_MOUNTINGBALL);
  Result("InterruptPowers()");
  EXPECT_EQ(0.0f, pPlayer->GetIdealInvisibility());
  EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_MOUNTINGBALL));
  EXPECT_EQ(kCONTROL_PLAYER, App().GetControlHandlerType());

  ASSERT_TRUE(App().SetControlHandler(kCONTROL_BALL, nullptr));
  Physics()->SetStateFlag(PHYSICSSTATE_RIDINGBALL);
  // The riding flag is set as in the loop, so the missing gravity is the only reason why this
  // unforced call ends the ride.
  Physics()->SetFlag(PHYSICS_APPLYGRAVITY, false);
  Result("InterruptPowers()");
  EXPECT_TRUE(Physics()->GetFlag(PHYSICS_APPLYGRAVITY));
  EXPECT_EQ(kCONTROL_PLAYER, App().GetControlHandlerType());
  Physics()->UnsetStateFlag(PHYSICSSTATE_RIDINGBALL);
  // The mode is left three times at least: by the forced pass, by the mounting case and by the
  // case without gravity.
  EXPECT_GE(pBall->m_nDeactivated, 3);
}

TEST_F(PsiNatives, InterruptingTheBubbleClosesItWithItsSoundsAndKeepsTheControlsMark) {
  for (bool bNotRunning : {false, true}) {
    SCOPED_TRACE(bNotRunning);
    ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
    ASSERT_EQ(kCONTROL_BUBBLE, App().GetControlHandlerType());
    // The mark is set after the bubble has opened, so what is found afterwards is what the
    // interrupt kept. Both values are tried, since a fixed one would pass half of the time.
    EControlHandler::DontRunControls(bNotRunning);
    m_H.Sound().m_Calls.clear();
    m_H.TakeLog();

    // Closing changes the mode, the controls mark, the bubble's action and the sounds together, so
    // each is checked on its own below.
    Result("InterruptPowers()");
    EXPECT_EQ(kCONTROL_PLAYER, App().GetControlHandlerType());
    EXPECT_EQ(bNotRunning, EControlHandler::ControlsNotRunning());
    EXPECT_TRUE(m_H.Player()->GetBubble()->IsDimming());
    // Other cues may lie between these two. What matters is that the hum stops before the pop
    // plays.
    const std::vector<std::string> cues = CueLog();
    auto stop = std::find(cues.begin(), cues.end(), "stop MenuBubbleHum");
    auto pop = std::find(cues.begin(), cues.end(), "play thought_balloon_pop");
    ASSERT_NE(cues.end(), stop) << ::testing::PrintToString(cues);
    ASSERT_NE(cues.end(), pop) << ::testing::PrintToString(cues);
    EXPECT_LT(stop - cues.begin(), pop - cues.begin());
    EXPECT_TRUE(Has(m_H.TakeLog(), "call stopMelee()"));
  }
}

// A psi float ends in a fall, the bubble closing over it with its sounds;
// a bubble at rest pops, one already popping is left alone.
TEST_F(PsiNatives, InterruptingAPsiFloatDropsThePlayer) {
  EThoughtBubbleEntity* pBubble = m_H.Player()->GetBubble();
  // The float is set up by its state flag alone. The bubble is given a rolling action so that
  // there is something to close.
  Physics()->SetStateFlag(PHYSICSSTATE_PSIFLOAT);
  pBubble->SetNewActionEx(kBAS_Roll, nullptr, true, nullptr);
  m_H.Sound().m_Calls.clear();
  Result("InterruptPowers()");
  EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_PSIFLOAT));
  EXPECT_EQ(kAS_Fall, m_H.Player()->GetCurAction());
  EXPECT_TRUE(pBubble->IsDimming());
  // The full list is compared here, so closing over a float may start or stop no further cue.
  EXPECT_EQ((std::vector<std::string>{"stop MenuBubbleHum", "play thought_balloon_pop"}), CueLog());

  // This bubble is already going, and a second interrupt must not start its pop again.
  pBubble->SetNewActionEx(kBAS_Ball_Pop_Linger, nullptr, true, nullptr);
  Result("InterruptPowers()");
  EXPECT_EQ(kBAS_Ball_Pop_Linger, pBubble->GetCurAction());
  pBubble->SetNewActionEx(kBAS_Open, nullptr, true, nullptr);
  Result("InterruptPowers()");
  EXPECT_EQ(kBAS_Ball_Pop, pBubble->GetCurAction());
}

TEST_F(PsiNatives, ChainedBlastsReadTenEntriesAndAskForAnotherLinkOnlyWhileMoreThanOneRemains) {
  lua_State* L = App().GetScriptVM()->GetGlobalState();
  // A table of n entries: the box, then a string and a number that name no
  // script object, then boxes.
  auto read = [&](int n) {
    // Entry 1 names nobody and entry 2 is a bare number. They test that an entry that cannot be
    // resolved is passed over and does not end the reading.
    std::string code = "gList = {";
    for (int i = 0; i < n; ++i) code += i == 1 ? "'nobody', " : (i == 2 ? "12345, " : "gLSO.Box, ");
    code += "}";
    EXPECT_TRUE(m_H.Run(nullptr, code));
    lua_getglobal(L, "gList");
    const int top = lua_gettop(L);
    psipowers::ChainList list = psipowers::ReadChainList(L, top);
    // The reader must leave the Lua stack as high as it found it, or each blast would leave values
    // behind. The list itself is popped by the caller.
    EXPECT_EQ(top, lua_gettop(L));
    lua_pop(L, 1);
    return list;
  };
  psipowers::ChainList list = read(2);
  // Both entries count as read, but only the box was found. Links are reckoned with the entries
  // read, not with those hit.
  EXPECT_EQ(2, list.nRead);
  EXPECT_EQ(1, list.nHit);
  EXPECT_EQ(m_pBox, list.apHit[0]);
  list = read(14);
  // Of 14 entries 10 are read, and two of those name nothing, which leaves 8 hits. They are packed
  // from the front, so the place behind the last one is still null.
  EXPECT_EQ(10, list.nRead);
  EXPECT_EQ(8, list.nHit);
  EXPECT_EQ(nullptr, list.apHit[8]);

  // FirePsiBlast(b, {a, c}, 3) leaves one link: the new blast gets no
  // "Chain"; a remainder at or below 0 is held at 1 too.
  const int cases[][3] = {{3, 2, 1}, {3, 0, 3}, {3, 1, 2}, {3, 3, 1}, {3, 10, 1}, {0, 0, 1}, {-5, 2, 1}};
  // The rows hold the links, the entries read and the links left: 3 - 2 = 1 and 3 - 0 = 3, while 3
  // - 10 = -7 and -5 - 2 = -7 are both raised to 1.
  for (const auto& c : cases) EXPECT_EQ(c[2], psipowers::ChainLinksLeft(c[0], c[1])) << c[0] << " " << c[1];
}

TEST_F(PsiNatives, PsiBlastChargesAndAmmunition) {
  // The blast keeps its time in milliseconds and the script gets seconds: 1500 becomes 1.5.
  m_pBlast->m_fTime = 1500.0f;
  EXPECT_EQ("1.5", Result("GetPsiBlastCharge(gLSO.Blast)"));
  // An entity of another class, a plain table and a number all end the same way, with a trace and
  // no result at all, so the script sees nil and not 0.
  for (const char* call : {"GetPsiBlastCharge(gLSO.Box)", "GetPsiBlastCharge({})", "GetPsiBlastCharge(1)"}) {
    SCOPED_TRACE(call);
    const Outcome o = Call(call);
    EXPECT_EQ("", o.Results());
    EXPECT_TRUE(Has(o.lines, "GetPsiBlastCharge: Entity is not a psi blast")) << ::testing::PrintToString(o.lines);
  }
  // The amount is stored as given: a negative one is not raised to 0, and a fraction is cut, so
  // 2.9 gives 2.
  Result("SetPsiBlastAmmo(-4)");
  EXPECT_EQ("-4", Result("GetPsiBlastAmmo()"));
  Result("SetPsiBlastAmmo(2.9)");
  EXPECT_EQ("2", Result("GetPsiBlastAmmo()"));
  // Without a source and without ammunition no blast flies.
  Result("SetPsiBlastAmmo(0)");
  EXPECT_EQ("-1", Result("LaunchPsiBlast(nil, 0, 0, 100, 0, 0, 0, 1, 0, 0)"));

  // One switch reaches two places, the blast manager and the bubble's static table of powers. Both
  // are read, and the second call takes them back, since the table is not part of this fixture.
  Result("newpb(1)");
  EXPECT_TRUE(m_Blasts.GetNewWay());
  EXPECT_TRUE(EBubbleControlHandler::GetPowerNeedsTarget(kPSI_MARKSMANSHIP));
  EXPECT_TRUE(EBubbleControlHandler::GetQuickNeedsBubble(kPSI_MARKSMANSHIP));
  Result("newpb(0)");
  EXPECT_FALSE(m_Blasts.GetNewWay());
  EXPECT_FALSE(EBubbleControlHandler::GetPowerNeedsTarget(kPSI_MARKSMANSHIP));

  // The source goes to the bubble and to the blast manager alike. Without the second argument the
  // bubble is not opened, so the player's mode stays.
  Result("SetThoughtBubbleSource(gLSO.Box)");
  EXPECT_EQ(m_pBox, m_pBubble->GetSourceEntity());
  EXPECT_EQ(m_pBox, m_Blasts.GetSourceEntity());
  EXPECT_EQ(kCONTROL_PLAYER, App().GetControlHandlerType());
  Result("SetThoughtBubbleSource(nil)");
  EXPECT_EQ(nullptr, m_Blasts.GetSourceEntity());
}

TEST_F(PsiNatives, SlammingTheGroundOnlyWarnsAndTheGameGoesOn) {
  m_H.m_Traces.clear();
  const Outcome o = Call("FirestartingSlamGround()");
  ASSERT_TRUE(o.bRan);
  EXPECT_EQ("", o.Results());
  ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
  EXPECT_NE(std::string::npos, o.lines[0].find("slamming the ground does nothing"));
  // A frame and one more script expression show that the application and the interpreter still run
  // after the warning.
  m_H.Frame(Input(), 1.0f / 30.0f);
  EXPECT_EQ("7", Result("2 + 5"));
}

TEST_F(PsiNatives, InvisibilityAndClairvoyance) {
  EPlayerEntity* pPlayer = m_H.Player();
  Result("SetPlayerInvisibility(1)");
  EXPECT_EQ(1.0f, pPlayer->GetIdealInvisibility());
  Result("SetEntityInvisibility(gLSO.Box, 0.25)");
  EXPECT_EQ(0.25f, m_pBox->GetIdealInvisibility());
  Result("SetEntityInvisibility(gLSO.Box, 0, 0)");
  EXPECT_EQ(0.0f, m_pBox->GetIdealInvisibility());
  m_pBox->SetIdealInvisibility(0.5f);
  // The long step brings the current value to the ideal 0.5 before the script reads it.
  m_pBox->UpdateVisuals(1000.0f);
  EXPECT_EQ("0.5", Result("GetEntityInvisibility(gLSO.Box)"));
  EXPECT_EQ("", Result("GetEntityInvisibility({})"));

  // A target that is a mesh entity: camera 8 rides it; none: it chases the
  // player again.
  if (!App().m_aCameras[8]) App().m_aCameras[8] = new ECamera();  // deleted with the application
  ECamera* pEight = App().m_aCameras[8];
  // The 0 in second place keeps clairvoyance inactive while the target and the camera still
  // change.
  Result("SetClairvoyanceTarget(gLSO.Box, 0)");
  EXPECT_EQ(m_pBox, App().GetClairvoyanceTarget());
  EXPECT_FALSE(App().m_bClairvoyanceActive);
  EXPECT_EQ(kCAMERA_SCRIPT, pEight->GetType());
  EXPECT_EQ(m_pBox, pEight->GetAttachEntity());
  Result("SetClairvoyanceTarget()");
  EXPECT_EQ(nullptr, App().GetClairvoyanceTarget());
  EXPECT_EQ(kCAMERA_CHASE, pEight->GetType());
  EXPECT_EQ(pPlayer, pEight->GetPrimaryTarget());
  // Without the view the camera stays where it is.
  Result("SetClairvoyanceTarget(gLSO.Box, 0, 0)");
  // The third argument is 0: the target is set, but camera 8 goes on chasing the player as the
  // call before left it.
  EXPECT_EQ(m_pBox, App().GetClairvoyanceTarget());
  EXPECT_EQ(kCAMERA_CHASE, pEight->GetType());
  // Zooming from the open bubble makes clairvoyance active; closing the
  // bubble then cancels it.
  ASSERT_TRUE(Open(kBUBBLEMODE_POWERS));
  // Set by hand so that the call finds an open bubble to zoom from. It must then clear this flag
  // and make clairvoyance active.
  App().m_bThoughtBubbleOpen = true;
  Result("SetClairvoyanceTarget(gLSO.Box)");
  EXPECT_TRUE(App().m_bClairvoyanceActive);
  EXPECT_FALSE(App().m_bThoughtBubbleOpen);
  Result("SetClairvoyanceTarget(gLSO.Box)");
  // A name that finds nothing acts like no target. The box was set just before, so there is
  // something to clear.
  Result("SetClairvoyanceTarget('nobody')");
  EXPECT_EQ(nullptr, App().GetClairvoyanceTarget());

  Result("SetClairvoyanceFilter(3.9)");
  EXPECT_EQ(3, App().m_eClairvoyanceFilter);
  // Night vision has no state of its own but writes the filter: 0 turns it off, while another
  // number such as 7 gives filter 1 and not 7. It also overwrites the filter 3 set above.
  Result("SetClairvoyanceNightvision(0)");
  EXPECT_EQ(0, App().m_eClairvoyanceFilter);
  Result("SetClairvoyanceNightvision(7)");
  EXPECT_EQ(1, App().m_eClairvoyanceFilter);
}

TEST_F(PsiNatives, ClawsCloseOnlyWhenRoamingAndOpenOnlyWhenHolding) {
  const struct {
    TKState from;
    const char* call;
    TKState to;
    const char* cue;
  } cases[] = {
      {kTKSTATE_ROAM, "CloseTKClaw(gLSO.Claw)", kTKSTATE_GRAB, "TK_Grab"},
      {kTKSTATE_HOLD, "CloseTKClaw(gLSO.Claw)", kTKSTATE_HOLD, nullptr},
      {kTKSTATE_IDLE, "CloseTKClaw(gLSO.Claw)", kTKSTATE_IDLE, nullptr},
      {kTKSTATE_HOLD, "OpenTKClaw(gLSO.Claw)", kTKSTATE_ROAM, "TK_Throw"},
      {kTKSTATE_ROAM, "OpenTKClaw(gLSO.Claw)", kTKSTATE_ROAM, nullptr},
      {kTKSTATE_GRAB, "OpenTKClaw(gLSO.Claw)", kTKSTATE_GRAB, nullptr},
  };
  // A new claw snaps, and keeps a target held off a snap point: these claws
  // do not snap.
  m_pClaw->SetSnapEntityType(nullptr);
  // Each pass gives the claw its state and target anew. The state is asserted before the call, or
  // a state that was not taken could look like a refused change.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call + std::string(" from ") + std::to_string(c.from));
    m_pClaw->SetState(c.from);
    ASSERT_EQ(c.from, m_pClaw->GetState());
    m_pClaw->SetTargetEntity(m_pBox);
    m_H.Sound().m_Calls.clear();
    Result(c.call);
    EXPECT_EQ(c.to, m_pClaw->GetState());
    const std::vector<std::string> cues = CueLog();
    if (c.cue) {
      EXPECT_EQ(std::vector<std::string>{std::string("play ") + c.cue}, cues);
    } else {
      EXPECT_TRUE(cues.empty()) << ::testing::PrintToString(cues);
    }
    // Opening lets go of the target.
    EXPECT_EQ(c.cue && !strcmp(c.cue, "TK_Throw") ? nullptr : m_pBox, m_pClaw->GetTargetEntity());
    // Taken away so that a target kept by a refused call does not reach the next case.
    m_pClaw->SetTargetEntity(nullptr);
  }
  // A claw argument of another class is refused with the reader's trace.
  m_pClaw->SetState(kTKSTATE_ROAM);
  // The claw is put into the one state from which closing works, so the unchanged state shows that
  // the box was refused and not that the state was wrong.
  const Outcome o = Call("CloseTKClaw(gLSO.Box)");
  EXPECT_EQ(kTKSTATE_ROAM, m_pClaw->GetState());
  EXPECT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);

  Result("SetTKClawSnapType(gLSO.Claw, 'Crate')");
  EXPECT_TRUE(m_pClaw->IsSnapTypeSet());
  EXPECT_STREQ("Crate", m_pClaw->GetSnapEntityType());
  Result("SetTKClawSnapType(gLSO.Claw, '')");
  EXPECT_FALSE(m_pClaw->IsSnapTypeSet()) << "an empty name lifts the restriction";
  // A name of 150 characters is cut to 99, so two long names that differ only after that point
  // would count as the same type.
  Result("SetTKClawSnapType(gLSO.Claw, '" + std::string(150, 'y') + "')");
  EXPECT_TRUE(m_pClaw->IsSnapTypeSet());
  EXPECT_EQ(99u, strlen(m_pClaw->GetSnapEntityType()));
}

TEST_F(PsiNatives, ClawSpinTurnsThePositiveWayAtMostEightyDegreesASecond) {
  const float dt = 1.0f / 30.0f;
  const struct {
    float current, desired;
    float rate, desiredAfter;
  } cases[] = {
      {40.0f, -1.0f, 0.0f, 40.0f},    // keeps the current spin
      {0.0f, 720.0f, 80.0f, 360.0f},  // 720 acts as 360
      {20.0f, 10.0f, 80.0f, 10.0f},   // 350 to go, the positive way
      {0.0f, 3.0f, 80.0f, 3.0f},      // more than 80 dt left
      {0.0f, 1.0f, 30.0f, 1.0f},      // one degree left: all of it
      {350.0f, 350.0f, 0.0f, 350.0f},
  };
  // The rate is the positive gap divided by dt, but at most 80. From 0 to 1 that is 1 / (1/30) =
  // 30; from 0 to 3 it would be 90 and is held at 80. From 20 to 10 the gap is 350, as the claw
  // never turns back.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " to " + std::to_string(c.desired));
    // The native corrects this argument in place, so it needs a variable: -1 comes back as the
    // current 40 and 720 as 360. 360 is kept and not folded to 0, which makes it a full turn from
    // 0.
    float fDesired = c.desired;
    EXPECT_NEAR(c.rate, psipowers::ClawSpinRate(c.current, fDesired, dt), 1e-3f);
    EXPECT_EQ(c.desiredAfter, fDesired);
  }
}

TEST_F(PsiNatives, ASteeredClawArrivesAndAPausedWorldMovesNothing) {
  m_pClaw->SetPosition(EVec3(0.0f, 0.0f, 0.0f));
  m_H.SetSimTime(10.0, 1.0f / 30.0f);
  // Within one frame's reach the claw arrives; far away it is still moving.
  EXPECT_EQ("1", Result("MoveTKClawTowardPosition(gLSO.Claw, 5, 0, 0, 90)"));
  // The result tells a script whether to call again next frame: 0 while the claw is under way, 1
  // on arrival. The box, which is no claw, gives no result at all.
  EXPECT_EQ("0", Result("MoveTKClawTowardPosition(gLSO.Claw, 5000, 0, 0)"));
  EXPECT_EQ("", Result("MoveTKClawTowardPosition(gLSO.Box, 5, 0, 0)"));

  // Paused, even a claw already at the point is still on its way: nothing
  // turns and nothing moves.
  m_H.SetSimTime(10.0, 0.0f);
  // Read after the moves above, so the claw is where the steering left it and the comparison is
  // against a place and a spin that came from real movement.
  const EVec3 vBefore = m_pClaw->GetPosition();
  const float fSpin = m_pClaw->GetSpin();
  // The point handed to the first call is the claw's own position, so distance alone would make it
  // arrive. It must still answer 0, because a step of zero length decides first.
  const std::string here = std::to_string(vBefore.x) + ", " + std::to_string(vBefore.y) + ", " + std::to_string(vBefore.z);
  for (const std::string& call : {"MoveTKClawTowardPosition(gLSO.Claw, " + here + ", 90)",
                                  std::string("MoveTKClawTowardPosition(gLSO.Claw, 5000, 0, 0)")}) {
    SCOPED_TRACE(call);
    const Outcome o = Call(call);
    EXPECT_EQ("0", o.Results());
    EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
    EXPECT_EQ(vBefore, m_pClaw->GetPosition());
    EXPECT_EQ(fSpin, m_pClaw->GetSpin());
  }
}

TEST_F(PsiNatives, OpeningTheBubbleFromAScript) {
  EXPECT_EQ("1", Result("OpenThoughtBubble()"));
  EXPECT_EQ(kCONTROL_BUBBLE, App().GetControlHandlerType());
  // Open already: the bubble mode offers no bubble of its own.
  EXPECT_EQ("0", Result("OpenThoughtBubble(1, 2)"));
  // Closes the bubble again, so that the last part of the test can show it being opened by another
  // native.
  Result("InterruptPowers()");
  EXPECT_EQ(kCONTROL_PLAYER, App().GetControlHandlerType());

  EPhysics* pPhysics = m_H.Player()->GetBubble()->GetPhysics();
  ASSERT_NE(nullptr, pPhysics);
  // The state a script reads is the collidee flag of the bubble's physics. It is flipped both ways
  // and then put back, because the bubble is used again below.
  const bool bWas = pPhysics->GetFlag(PHYSICS_COLLIDEE);
  for (bool bOn : {true, false}) {
    pPhysics->SetFlag(PHYSICS_COLLIDEE, bOn);
    EXPECT_EQ(bOn ? "1" : "0", Result("GetThoughtBubbleState(5)"));
  }
  pPhysics->SetFlag(PHYSICS_COLLIDEE, bWas);

  // With open set the bubble opens unless it is current already.
  Result("SetThoughtBubbleSource(gLSO.Box, 1)");
  EXPECT_EQ(kCONTROL_BUBBLE, App().GetControlHandlerType());
  // Opening must not lose the source that the same call has set.
  EXPECT_EQ(m_pBox, m_pBubble->GetSourceEntity());
}

TEST_F(PsiNatives, CreatingAClawWithoutItsScriptGivesNil) {
  const Outcome o = Call("CreateTKClaw('Made', 1, 2, 3)");
  ASSERT_TRUE(o.bRan);
  EXPECT_EQ("nil", o.Results());
  EXPECT_TRUE(Has(o.lines, "ScriptVM: CreateTKClaw error: could not create entity")) << ::testing::PrintToString(o.lines);
  // The claw that could not be finished is only queued for deletion. Without this clean-up the
  // search by name could still find it.
  App().CleanupDestroyedEntities(false);
  EXPECT_EQ(nullptr, App().m_pMainDomain->FindEntity("Made"));
}

TEST_F(PsiNatives, ACreatedClawOpensFromItsSourceWithoutCollisions) {
  // The class must be there before the claw is created. It offers just setState, handing it on to
  // APISetState, so that the claw can take its first state.
  WriteText("scripts/TKClaw.lua",
            "function TKClaw()\n  local o = CreateObject(nil)\n  o.setState = function(self, s) APISetState(self, s) end\n"
            "  return o\nend\n");
  // Made from a script object with a mesh entity: in that entity's domain.
  const Outcome o = Call("CreateTKClaw('Made', 1, 2, 3)");
  ASSERT_EQ("Made", o.Results()) << ::testing::PrintToString(o.lines);
  EEntity* pMade = App().m_pMainDomain->FindEntity("Made");
  // The claw goes into the domain of its maker, which need not be the main one. The second search
  // goes through the default scene root to its domain named Level and steps over whatever is null
  // on the way.
  if (!pMade) {
    ESceneManager* pScenes = App().GetSceneManager();
    EDomain* pRoot = pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr;
    EDomain* pLevel = pRoot ? pRoot->FindDomain("Level") : nullptr;
    pMade = pLevel ? pLevel->FindEntity("Made") : nullptr;
  }
  ASSERT_NE(nullptr, pMade);
  ASSERT_TRUE(pMade->IsA(ETelekinesisEntity::StaticClass()));
  ETelekinesisEntity* pClaw = static_cast<ETelekinesisEntity*>(pMade);
  // A new claw is already reaching out. Its source is the point given in the call and not the
  // player.
  EXPECT_EQ(kTKSTATE_REACH, pClaw->GetState());
  EXPECT_FALSE(pClaw->IsPlayerSource());
  EXPECT_EQ(EVec3(1.0f, 2.0f, 3.0f), pClaw->GetSourcePos());
  if (EPhysics* pPhysics = pClaw->GetPhysics()) {
    EXPECT_FALSE(pPhysics->GetFlag(PHYSICS_COLLIDER));
    EXPECT_FALSE(pPhysics->GetFlag(PHYSICS_COLLIDEE));
  }
  // Only queued here; the clean-up in TearDown deletes it, while the meshes it uses still exist.
  App().DelayedDelete(pClaw);
}

TEST_F(PsiNatives, TelekinesisSwitchesAndSources) {
  EControlHandler* p = App().GetControlHandlerByType(kCONTROL_TELEKINESIS);
  ASSERT_NE(nullptr, p);
  // The type is checked before the cast below, which does no checking of its own.
  ASSERT_EQ(kCONTROL_TELEKINESIS, p->Type());
  ETKControlHandler* pTK = static_cast<ETKControlHandler*>(p);
  // The argument has no effect: tkold turns the old way on and tknew turns it off, whatever they
  // are given.
  Result("tkold(5)");
  EXPECT_TRUE(pTK->GetOldWay());
  Result("tknew()");
  EXPECT_FALSE(pTK->GetOldWay());
  Result("SetTKRequireHeldButton(0)");
  EXPECT_FALSE(pTK->GetRequireHeldButton());
  // Switched back on, as is the target rule below, because TearDown does not restore these two.
  Result("SetTKRequireHeldButton(1)");
  Result("SetTKRequireTarget(0)");
  EXPECT_FALSE(pTK->GetRequireTarget());
  Result("SetTKRequireTarget(1)");
  Result("tkcarry(1)");
  EXPECT_TRUE(ETKControlHandler::sm_bCarry);

  // Two coordinates act as none: the mode stays.
  const Outcome o = Call("SetTKSource(1, 2)");
  EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
  EXPECT_EQ(kCONTROL_PLAYER, App().GetControlHandlerType());

  // The fraction is cut: 12.8 gives 12. This and the line settings below are globals that m_Lines
  // puts back after the test.
  Result("LR(12.8)");
  EXPECT_EQ(12, sg_iLineResolution);
  // The three arguments go to the three frequencies in order, which the last one shows; for the
  // amplitudes below it is the middle one.
  Result("LF(1, 2, 3)");
  EXPECT_EQ(3.0f, fX3Frequency);
  Result("LA(0.1, 0.2, 0.3)");
  EXPECT_EQ(0.2f, fX2Amplitude);
  // The rest time comes first and the morph time second. Different numbers are used so that a swap
  // would show.
  Result("HLP(5, 60)");
  EXPECT_EQ(5, g_iLineRestTime);
  EXPECT_EQ(60, g_iLineMorphTime);
  Result("LP(0)");
  EXPECT_FALSE(sg_bUseParticlesForLines);
  Result("LAmoeba(1)");
  EXPECT_TRUE(g_bAmoebaCloud);
}

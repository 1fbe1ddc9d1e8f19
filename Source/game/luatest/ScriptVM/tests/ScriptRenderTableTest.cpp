// Every renderer native through the interpreter: its worked call and its
// wrong count, the scene settings with their clamps and level reset, lights
// and their fades, entity looks, textures, ribbons and light trails,
// captures, and the argument sweep.
#include <cstring>
#include <set>

#include "DebugServer/TWConsole.h"
#include "Game/GameApp.h"
#include "NativeTable.h"
#include "ScriptWorldFixture.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/LightTrail.h"
#include "VERirezo/RenderSpline.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TexAnim.h"
#include "VERirezo/TextureManager.h"

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;
using nativetable::WrongCountLine;

namespace {

}  // namespace

// Each test starts from the same small world: a dynamic point light, a spot, a projected light, a
// box, and one animated and one plain texture. The light and texture ids are published as Lua
// globals, so a test drives the natives by script text through the runner and then checks the
// engine objects directly through the members below.
class ScriptRenderTableTest : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    // A scene is made here just when the base fixture supplied none. m_pOwnScene being set is what
    // later tells TearDown that it has a scene to detach and free.
    if (!app.GetSceneManager()->GetCurrentScene()) {
      m_pOwnScene.reset(new EScene());
      app.GetSceneManager()->SetCurrentScene(m_pOwnScene.get());
    }
    // The light manager is a plain allocation that TearDown deletes, while the texture manager is
    // a member of the fixture that the app merely points at. TearDown therefore clears both
    // pointers but deletes just the first.
    app.m_pLightManager = new ELightManager();
    app.m_pGameTextureManager = &m_Textures;
    app.m_idErrorTexture = m_Textures.CreateEmptyTexture("ErrorTexture", 0);
    // An animated texture of four frames.
    m_idAnim = m_Textures.CreateEmptyTexture("anim", 0);
    // Four frames make 0 to 3 the valid frame numbers. The rate of 10 and mode 0 are also the
    // answers the table expects from its getter rows, so changing them here means changing those
    // rows.
    ETexAnimInfo* pAnim = new ETexAnimInfo();
    pAnim->m_iNumFrames = 4;
    pAnim->m_fFrameRate = 10;
    pAnim->m_eMode = 0;
    m_Textures.GetTexture(m_idAnim)->m_pTexAnimInfo = pAnim;
    // This texture is left without animation info on purpose: the tests use it for the replies
    // given to a texture that is not animated.
    m_idPlain = m_Textures.CreateEmptyTexture("plain", 0);
    // The lamp alone gets the dynamic flag. The static intensity test relies on this to tell it
    // from the spot, and SetLightRadius accepts the lamp but refuses the spot.
    m_pPoint = AddLight("Lamp", kLIGHTTYPE_POINT, kLIGHTFLAG_DYNAMIC);
    m_pSpot = AddLight("Spot", kLIGHTTYPE_SPOT, 0);
    m_pProjected = AddLight("Slide", kLIGHTTYPE_PROJECTED, 0);
    // AddLight sets up nothing specific to projected lights, so their extra data is attached by
    // hand. The shadow entity test reads its reference back through it.
    m_pProjected->m_pProjectedLight = new EProjectedLight();
    m_pBox = Make("Box", EVec3(10, 0, 0));
    // The runner comes after the base set-up because it is built from the interpreter, directory
    // and trace lines that the base provides.
    m_pRunner.reset(new Runner(vm, m_Dir, m_Lines));
    SetGlobalId("gLamp", m_pPoint->m_id);
    SetGlobalId("gSpot", m_pSpot->m_id);
    SetGlobalId("gSlide", m_pProjected->m_id);
    SetGlobalId("gAnim", m_idAnim);
    SetGlobalId("gPlain", m_idPlain);
  }
  // Takes things down in reverse: the runner goes while the interpreter it was built on still
  // exists, then the app loses its managers, then the base cleans up, and a scene of our own goes
  // last.
  void TearDown() override {
    m_pRunner.reset();
    delete app.m_pLightManager;
    app.m_pLightManager = nullptr;
    app.m_pGameTextureManager = nullptr;
    // Tests change switches such as ShowGlare and MovieCapture, so the whole set goes back to its
    // defaults here rather than in each test.
    app.m_DebugHooks = EDebugHooks();
    ScriptWorldTest::TearDown();
    if (m_pOwnScene) {
      // The scene manager is looked up again and checked for null because the base tear-down has
      // already run. If it is still there, it must drop the scene before the next line frees it.
      app.GetSceneManager() ? app.GetSceneManager()->SetCurrentScene(nullptr) : void();
      m_pOwnScene.reset();
    }
  }
  // Makes a white light of intensity 1, so that fades start from known numbers: white to red takes
  // green from 1 to 0. The flags are added with OR, which keeps those the manager has already set.
  ELight* AddLight(const char* szName, int eType, unsigned dwFlags) {
    ELight* p = app.m_pLightManager->AddLight();
    p->m_eType = eType;
    p->m_dwFlags |= dwFlags;
    // The light gets its own heap copy of the name, so it does not point into the caller's string.
    p->m_szName = strdup(szName);
    p->m_vColor = EVec3(1, 1, 1);
    p->m_fIntensity = 1;
    return p;
  }
  // The push and lua_setglobal cancel out, leaving the Lua stack as it was. The value goes in as
  // an id, the form in which lua_toid reads one back.
  void SetGlobalId(const char* szName, unsigned id) {
    lua_pushid(L, id);
    lua_setglobal(L, szName);
  }
  // Looks the scene up afresh at every use and needs a current scene, which SetUp guarantees.
  ESceneSettings& S() { return app.GetSceneManager()->GetCurrentScene()->GetSettings(); }
  // The outcome carries whether the chunk ran, its results as one joined string, the trace lines
  // and the console output. Many tests ignore it and look at the engine state instead.
  Outcome Call(const std::string& call, nativetable::EWhere where = nativetable::kCHUNK) {
    return m_pRunner->Call(call, where);
  }
  // The one trace line of a call (empty when there is none or several).
  std::string Line(const std::string& call) {
    // Returning an empty string for several lines makes a comparison with an expected trace fail
    // when the call traces twice, not just when it stays silent.
    Outcome o = Call(call);
    return o.lines.size() == 1 ? o.lines[0] : std::string();
  }

  // Empty when the base fixture brought its own scene.
  std::unique_ptr<EScene> m_pOwnScene;
  std::unique_ptr<Runner> m_pRunner;
  EGameTextureManager m_Textures;
  unsigned m_idAnim = 0, m_idPlain = 0;
  ELight* m_pPoint = nullptr;
  ELight* m_pSpot = nullptr;
  ELight* m_pProjected = nullptr;
  EMeshEntity* m_pBox = nullptr;
};

namespace {

// One native's row. An empty results string demands that the call gives nothing back, while null
// skips the check, as for answers that depend on the set-up. The worked call also supplies the
// native's name for the registration check and the sweep.
struct RenderRow {
  const char* worked;   // the worked call
  const char* results;  // its results joined by ", ", null: not checked
  const char* wrong;    // a call with a wrong count
  const char* need;     // what the count trace says
};

// In the family's registration order.
const RenderRow kRenderRows[] = {
    {"SetViewportNearZ(20)", "", "SetViewportNearZ()", "need 1"},
    {"SetViewportFarZ(9000)", "", "SetViewportFarZ()", "need 1"},
    {"SetDistanceFogEnable(1)", "", "SetDistanceFogEnable()", "need 1"},
    {"SetDistanceFogColor(1, 0, 0)", "", "SetDistanceFogColor(1)", "need 3"},
    {"SetDistanceFogRange(100, 200)", "", "SetDistanceFogRange(1)", "need 2"},
    {"SetHeightFogEnable(1)", "", "SetHeightFogEnable()", "need 1"},
    {"SetHeightFogColor(0, 1, 0)", "", "SetHeightFogColor(1)", "need 3"},
    {"SetHeightFogRange(1, 2)", "", "SetHeightFogRange(1)", "need 2"},
    {"SetVolumeFogColor(1, 1, 1, 1)", "", "SetVolumeFogColor(1)", "need 4"},
    {"SetDetailCullingRange(0.5, 0.2)", "", "SetDetailCullingRange(1)", "need 2"},
    {"SetDistortionScale(5)", "", "SetDistortionScale()", "need 1"},
    {"SetDistortionColor(1, 1, 0)", "", "SetDistortionColor(1)", "need 3"},
    {"SetDistortionFilter(2)", "", "SetDistortionFilter()", "need 1"},
    {"SetDistortionTexture(gPlain)", "", "SetDistortionTexture()", "need 1"},
    {"SetDistortionFullScreen(1)", "", "SetDistortionFullScreen()", "need 1"},
    {"SetShadowColor(0, 0, 0, 1)", "", "SetShadowColor(1)", "need 4"},
    {"SetShadowBlendMode(4)", "", "SetShadowBlendMode()", "need 1"},
    {"SetShadowFixedDirection(0)", "", "SetShadowFixedDirection()", "need 1"},
    {"SetShadowFixedLightSource(gSlide)", "", "SetShadowFixedLightSource()", "need 1"},
    {"SetShadowCullingBias(-5)", "", "SetShadowCullingBias()", "need 1"},
    {"SetStaticLightIntensity(0.5)", "", "SetStaticLightIntensity()", "need 1"},
    {"SetDynamicLightIntensity(0.5)", "", "SetDynamicLightIntensity()", "need 1"},
    {"SetLightRigIntensity(0.5)", "", "SetLightRigIntensity()", "need 1"},
    {"SetLightRigBoost(0.1, 0.2, 0.3)", "", "SetLightRigBoost(1)", "need 3"},
    {"SetPsiLightColor(1, 0, 1)", "", "SetPsiLightColor(1)", "need 3"},
    {"SetNumWaterBlurs(2)", "", "SetNumWaterBlurs()", "need 1"},
    {"SetNumGlowBlurs(3)", "", "SetNumGlowBlurs()", "need 1"},
    {"SetGlareColor(1, 1, 1, 0.5)", "", "SetGlareColor(1)", "need 4"},
    {"SetMotionBlurEnable(1, 2)", "", "SetMotionBlurEnable()", "need 1-2"},
    {"SetMotionBlurInput(0.5, 0.1, -0.1)", "", "SetMotionBlurInput()", "need 1-3"},
    {"SetMotionBlurOutput(0.5, 1, 0.2, 2)", "", "SetMotionBlurOutput()", "need 1-4"},
    {"SetMotionBlurScale(1.5)", "", "SetMotionBlurScale()", "need 1"},
    {"SetMotionBlurFilter(1)", "", "SetMotionBlurFilter()", "need 1"},
    {"SetMotionBlurMaskTexture(gPlain)", "", "SetMotionBlurMaskTexture()", "need 1"},
    {"SetMotionBlurState(2)", "", "SetMotionBlurState()", "need 1-2"},
    {"SetRenderSplineTexture(gPlain)", "", "SetRenderSplineTexture()", "need 1"},
    {"SetRenderSplineThickness(5)", "", "SetRenderSplineThickness()", "need 1"},
    {"SetRenderSplineDensity(0.5)", "", "SetRenderSplineDensity()", "need 1"},
    {"RenderSpline(gPlain, 2, 1, 8, {{xpos = 0, ypos = 0, zpos = 0}, {xpos = 1, ypos = 0, zpos = 0}})", "",
     "RenderSpline(1)", "need 5-10"},
    {"RenderLightTrail(gPlain, 0, 2, 0, 0, 4, 3, 255, 255, 255, 255, {{xpos = 0, ypos = 0, zpos = 0}}, "
     "{{xpos = 0, ypos = 1, zpos = 0}})",
     "", "RenderLightTrail(1)", "need 13-20"},
    {"FreezeCoyoteProjections(1)", "", "FreezeCoyoteProjections()", "need 1"},
    {"SetPsychedelicAlpha(0.5)", "", "SetPsychedelicAlpha()", "need 1-2"},
    {"SetShaderLOD(0)", "", "SetShaderLOD()", "need 1"},
    {"SetMirrorScene(1)", "", "SetMirrorScene()", "need 1"},
    {"SetBinaryAlphaThreshhold(100)", "", "SetBinaryAlphaThreshhold()", "need 1"},
    {"PlayVideo('nowhere')", nullptr, "PlayVideo()", "need 1-4"},
    {"SetVideoVolume(100)", "", "SetVideoVolume()", "need 1"},
    {"CaptureScreenShot()", "", "CaptureScreenShot(1, 2, 3)", "need 0-2"},
    {"CaptureEnvironmentMap()", "", "CaptureEnvironmentMap(1, 2, 3)", "need 0-2"},
    {"MovieCaptureMode(0)", "", "MovieCaptureMode()", "need 1-2"},
    {"RefreshVertexShaders()", "", "RefreshVertexShaders(1)", "need 0"},
    {"RefreshPixelShaders()", "", "RefreshPixelShaders(1)", "need 0"},
    {"PalettizeLightmaps()", "", "PalettizeLightmaps(1)", "need 0"},
    {"SetEntityVisible(gLSO.Box, 1)", "", "SetEntityVisible(gLSO.Box)", "need 2"},
    {"SetEntityColor(gLSO.Box, 1, 0, 0)", "", "SetEntityColor(gLSO.Box)", "need 4-5"},
    {"SetEntityAlpha(gLSO.Box, 0.5)", "", "SetEntityAlpha(gLSO.Box)", "need 2-3"},
    {"GetEntityAlpha(gLSO.Box)", "0.5", "GetEntityAlpha()", "need 1"},
    {"SetEntityAmbientLight(gLSO.Box, 1, 1, 1)", "", "SetEntityAmbientLight(gLSO.Box)", "need 4"},
    {"SetEntityGlow(gLSO.Box, 1, 0)", "", "SetEntityGlow(gLSO.Box)", "need 3"},
    {"SetEntityAura(gLSO.Box, 255, 0, 0, 255)", "", "SetEntityAura(gLSO.Box)", "need 5-10"},
    {"SetEntityAuraColor(gLSO.Box, 255, 0, 0, 255)", "", "SetEntityAuraColor(gLSO.Box)", "need 5"},
    {"EnableAuras(0)", "", "EnableAuras()", "need 1"},
    {"SetEntitySolidColor(gLSO.Box, 1, 0, 0, 1)", "", "SetEntitySolidColor(gLSO.Box)", "need 5"},
    {"SetEntitySolidColorIntensity(gLSO.Box, 0.5)", "", "SetEntitySolidColorIntensity(gLSO.Box)", "need 2-3"},
    {"SetEntityTexCoordVel(gLSO.Box, 1, 2)", "", "SetEntityTexCoordVel(gLSO.Box)", "need 3"},
    {"GetEntityTexCoordVel(gLSO.Box)", "1, 2", "GetEntityTexCoordVel()", "need 1"},
    {"SetEntitySortingSphere(gLSO.Box, 1)", "", "SetEntitySortingSphere(gLSO.Box)", "need 2"},
    {"SetEntityCameraAlphaRadius(gLSO.Box, 50)", "", "SetEntityCameraAlphaRadius(gLSO.Box)", "need 2"},
    {"SetEntityDistortionScale(gLSO.Box, 2)", "", "SetEntityDistortionScale(gLSO.Box)", "need 2"},
    {"SetEntityDistortionColor(gLSO.Box, 1, 2, 3)", "", "SetEntityDistortionColor(gLSO.Box)", "need 4"},
    {"SetEntityLightRigScale(gLSO.Box, 1, 2, 3)", "", "SetEntityLightRigScale(gLSO.Box)", "need 4"},
    {"FindLight(nil, 'Lamp') == gLamp", "1", "FindLight(nil)", "need 2"},
    {"SetLightPosition(gLamp, 1, 2, 3)", "", "SetLightPosition(gLamp)", "need 4"},
    {"GetLightPosition(gLamp)", "1, 2, 3", "GetLightPosition()", "need 1"},
    {"SetLightColor(gLamp, 1, 0, 0)", "", "SetLightColor(gLamp)", "need 4-5"},
    {"GetLightColor(gLamp)", "1, 0, 0", "GetLightColor()", "need 1"},
    {"SetLightBrightness(gLamp, 0.5)", "", "SetLightBrightness(gLamp)", "need 2-3"},
    {"GetLightBrightness(gLamp)", "0.5", "GetLightBrightness()", "need 1"},
    {"SetLightRadius(gLamp, 300)", "", "SetLightRadius(gLamp)", "need 2"},
    {"SetLightAttenRange(gSlide, 1, 2)", "", "SetLightAttenRange(gSlide)", "need 3"},
    {"SetLightShadowEntity(gSlide, gLSO.Box)", "", "SetLightShadowEntity(gSlide)", "need 2"},
    {"LoadTexture('plain') == gPlain", "1", "LoadTexture()", "need 1-2"},
    {"GetTextureDimensions(gPlain)", nullptr, "GetTextureDimensions()", "need 1"},
    {"SetEnvironmentMap(0)", "", "SetEnvironmentMap()", "need 1"},
    {"SetBaseTexture(gLSO.Box, gPlain)", nullptr, "SetBaseTexture(gLSO.Box)", "need 2-3"},
    {"RestoreBaseTexture(gLSO.Box)", nullptr, "RestoreBaseTexture()", "need 1-2"},
    {"SetTrapTextureString('zzz')", "", "SetTrapTextureString()", "need 1"},
    {"GetAnimatedTextureFrame(gAnim)", "0", "GetAnimatedTextureFrame()", "need 1-2"},
    {"SetAnimatedTextureFrame(gAnim, 2)", "", "SetAnimatedTextureFrame(gAnim)", "need 2-3"},
    {"GetAnimatedTextureFramerate(gAnim)", "10", "GetAnimatedTextureFramerate()", "need 1-2"},
    {"SetAnimatedTextureFramerate(gAnim, 20)", "", "SetAnimatedTextureFramerate(gAnim)", "need 2-3"},
    {"GetAnimatedTexturePlayMode(gAnim)", "0", "GetAnimatedTexturePlayMode()", "need 1-2"},
    {"SetAnimatedTexturePlayMode(gAnim, 1)", "", "SetAnimatedTexturePlayMode(gAnim)", "need 2-4"},
    {"GetViewPortDimensions()", nullptr, "GetViewPortDimensions(1)", "need 0"},
};

std::string Str4(const EVec4& v) {
  // A %g number takes at most 13 characters, so four of them, three spaces and the terminator need
  // 56 bytes.
  char s[96];
  snprintf(s, sizeof(s), "%g %g %g %g", v.x, v.y, v.z, v.w);
  return s;
}

}  // namespace

// Runs both calls of every row, then walks the registration list. The results are tied to the
// argument count: a wrong count must give no results and exactly one trace line.
TEST_F(ScriptRenderTableTest, EveryNativeHasItsWorkedCallAndWrongCount) {
  std::set<std::string> names;
  // The rows share one world and run in table order, so a getter row reads what the setter row
  // before it left: GetEntityAlpha answers 0.5 because SetEntityAlpha has just stored 0.5. Moving
  // rows can change the expected results.
  for (const RenderRow& r : kRenderRows) {
    SCOPED_TRACE(r.worked);
    names.insert(NameOf(r.worked));
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    if (r.results) {
      EXPECT_EQ(r.results, o.Results());
    }
    o = Call(r.wrong);
    EXPECT_EQ("", o.Results());
    // This has to stop the test on failure, because the next check indexes the first line.
    ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
    EXPECT_EQ(WrongCountLine(r.wrong, r.need), o.lines[0]);
  }
  // The set merges repeated names, so this counts distinct natives. A row for a further native
  // means raising the number.
  EXPECT_EQ(94u, names.size());
  // Each is registered once.
  for (const std::string& name : names) {
    int n = 0;
    // The comparison adds 1 for each helper of that name in the linked list, case included. A
    // total of 0 means the native is not registered, 2 that it is registered twice.
    for (ELuaHelper* p = ELuaHelper::sm_Head; p; p = p->m_pNext) n += name == p->m_szName;
    EXPECT_EQ(1, n) << name;
  }
}

// Checks the limits of the scene settings, the timed fade and the defaults. Many expected numbers
// depend on the defaults, which is why the settings are reset between parts.
TEST_F(ScriptRenderTableTest, SettingsClampUpperBoundFirstAndResetWithTheLevel) {
  const struct {
    const char* call;
    // A pointer to member lets each row name the field its call should change, so one loop serves
    // them all.
    float ESceneSettings::*field;
    float value;
  } cases[] = {
      {"SetViewportNearZ(60000)", &ESceneSettings::m_fNearClip, 49999.9f},
      {"SetViewportNearZ(-5)", &ESceneSettings::m_fNearClip, 0.0f},
      {"SetViewportFarZ(5)", &ESceneSettings::m_fFarClip, 10.1f},
      {"SetDistortionScale(5000)", &ESceneSettings::m_fDistortionScale, 1000.0f},
      {"SetMotionBlurScale(0)", &ESceneSettings::m_fMotionBlurScale, 0.001f},
      {"SetShadowCullingBias('x')", &ESceneSettings::m_fShadowCullingBias, 0.0f},
  };
  for (const auto& c : cases) {
    // The clip limits depend on each other: with the default near clip of 10 a far clip of 5
    // becomes 10.1, and with the default far clip of 50000 a near clip of 60000 becomes 49999.9.
    // Without the reset, the near clip of 0 from the row before would still stand when the far
    // clip is set.
    S().Reset();
    Call(c.call);
    // Floats just below 50000 lie about 0.004 apart, so for that row this tolerance accepts one
    // float value alone. For the small values it allows ordinary rounding.
    EXPECT_NEAR(c.value, S().*c.field, 1e-3f) << c.call;
  }
  S().Reset();
  // An end below the start is raised to the start, so 1000 becomes 3000 and the range is empty
  // instead of reversed.
  Call("SetDistanceFogRange(3000, 1000)");
  EXPECT_EQ(3000.0f, S().m_fDistanceFogStart);
  EXPECT_EQ(3000.0f, S().m_fDistanceFogEnd);
  // The first value is raised from 0 to 0.01, yet the second drops from 0.5 to 0. The second is
  // therefore not simply capped at the first value as stored.
  Call("SetDetailCullingRange(0, 0.5)");
  EXPECT_FLOAT_EQ(0.01f, S().m_fDetailCullingRange[0]);
  EXPECT_EQ(0.0f, S().m_fDetailCullingRange[1]);
  // Modes below 1 become 1 and fractions are cut off, so 2.9 gives 2 rather than 3.
  for (const auto& c : {std::make_pair("0", 1), std::make_pair("-3", 1), std::make_pair("2.9", 2)}) {
    Call(std::string("SetShadowBlendMode(") + c.first + ")");
    EXPECT_EQ(c.second, S().m_iShadowBlendMode) << c.first;
  }
  // Each component is limited to 0..1: red 2 becomes 1 and blue -1 becomes 0.
  Call("SetHeightFogColor(2, 0.5, -1)");  // one colour for both fogs
  EXPECT_EQ(EVec3(1, 0.5f, 0), S().m_vFogColor);
  // The limit must be applied before the value is narrowed to a byte; 300 simply cut to eight bits
  // would give 44.
  Call("SetBinaryAlphaThreshhold(300)");
  EXPECT_EQ(255, S().m_byBinaryAlphaThreshold);
  Call("SetBinaryAlphaThreshhold(-1)");
  EXPECT_EQ(0, S().m_byBinaryAlphaThreshold);
  // A nil texture clears the setting to handle 0.
  Call("SetDistortionTexture(nil)");
  EXPECT_EQ(0u, S().m_hDistortionTexture);

  // Refused blur counts leave the count; a negative water count is none.
  for (const char* refused : {"0.9", "0", "-2"}) {
    EXPECT_EQ("SetNumGlowBlurs: Cannot set number of blurs below 1",
              Line(std::string("SetNumGlowBlurs(") + refused + ")"));
    // Still the default of 5 from the reset above. The 0.9 is refused too, since the count is a
    // whole number and 0.9 falls below 1.
    EXPECT_EQ(5, S().m_iNumGlowBlurs);
  }
  Call("SetNumGlowBlurs(2.5)");
  EXPECT_EQ(2, S().m_iNumGlowBlurs);
  Call("SetNumWaterBlurs(-7)");
  EXPECT_EQ(0, S().m_iNumWaterBlurs);

  // The motion-blur states.
  EXPECT_EQ("Unknown value in SetMotionBlurState: 7", Line("SetMotionBlurState(7)"));
  // An unknown state is traced and leaves the blur off, as the reset had it.
  EXPECT_FALSE(S().m_bMotionBlur);
  Call("SetMotionBlurState(2)");
  EXPECT_TRUE(S().m_bMotionBlur);
  EXPECT_FLOAT_EQ(0.4f, S().m_fMotionBlurCurrentOutput);
  Call("SetMotionBlurState(1, 0)");
  EXPECT_FALSE(S().m_bMotionBlur);
  Call("SetMotionBlurOutput(0.5, 0, 0.2, 2)");
  EXPECT_FLOAT_EQ(0.2f, S().m_fMotionBlurWobbleAmplitude);
  // The script gives the period in seconds and the setting holds milliseconds, so 2 is stored as
  // 2000.
  EXPECT_FLOAT_EQ(2000.0f, S().m_fMotionBlurWobblePeriodMs);

  // Psychedelic alpha: at once, then a fade over two simulated seconds.
  Call("SetPsychedelicAlpha(0.5)");
  EXPECT_FLOAT_EQ(0.5f, S().m_fPsychedelicAlpha);
  Call("SetPsychedelicAlpha(0, 2)");
  // The first argument is real time and the second simulated time, both in milliseconds. Of a fade
  // from 0.5 to 0 over 2000 ms, 1000 ms have passed, which leaves 0.25.
  S().Update(16, 1000);
  EXPECT_NEAR(0.25f, S().m_fPsychedelicAlpha, 1e-4f);
  S().Update(5000, 0);  // real time alone does not move it
  EXPECT_NEAR(0.25f, S().m_fPsychedelicAlpha, 1e-4f);
  S().Update(16, 1000);
  // The exact comparison requires the finished fade to land on its target, with no rounding
  // remainder.
  EXPECT_EQ(0.0f, S().m_fPsychedelicAlpha);

  // A level unload puts every setting back.
  Call("SetViewportNearZ(20) SetViewportFarZ(900) SetDistanceFogRange(1, 2) SetHeightFogRange(5, 6)");
  Call("SetShadowColor(1, 1, 1, 1) SetShadowBlendMode(7) SetNumGlowBlurs(9) SetShaderLOD(0)");
  Call("SetBinaryAlphaThreshhold(3)");
  app.GetSceneManager()->GetCurrentScene()->Reset();
  EXPECT_EQ(10.0f, S().m_fNearClip);
  EXPECT_EQ(50000.0f, S().m_fFarClip);
  EXPECT_EQ(2000.0f, S().m_fDistanceFogStart);
  EXPECT_EQ(20000.0f, S().m_fDistanceFogEnd);
  EXPECT_EQ(300.0f, S().m_fHeightFogStart);
  // The default height fog ends far below its start, so start before end is not a rule for this
  // pair.
  EXPECT_EQ(-3000.0f, S().m_fHeightFogEnd);
  EXPECT_EQ(Str4(EVec4(0, 0, 0, 0.4f)), Str4(S().m_vShadowColor));
  EXPECT_EQ(3, S().m_iShadowBlendMode);
  EXPECT_EQ(5, S().m_iNumGlowBlurs);
  EXPECT_TRUE(S().m_bShaderLOD);
  EXPECT_EQ(150, S().m_byBinaryAlphaThreshold);
}

// Covers scene-wide factors, lookup by name, fades, and the warnings for lights that are missing
// or of the wrong type.
TEST_F(ScriptRenderTableTest, LightsFactorsFindFadesAndTraces) {
  // Scene factors only dim.
  Call("SetStaticLightIntensity(2)");
  // The spot is white at intensity 1, so its compound colour shows the scene factor directly.
  // Asking for 2 still gives 1.
  EXPECT_EQ(EVec3(1, 1, 1), m_pSpot->GetCompoundColor(nullptr));
  Call("SetStaticLightIntensity(0.5)");
  EXPECT_EQ(EVec3(0.5f, 0.5f, 0.5f), m_pSpot->GetCompoundColor(nullptr));
  EXPECT_EQ(EVec3(1, 1, 1), m_pPoint->GetCompoundColor(nullptr));  // dynamic
  Call("SetLightRigBoost(1, -1, 0.5)");
  // Each component is limited to 0..0.75, so 1 becomes 0.75 and -1 becomes 0, while 0.5 passes
  // unchanged.
  EXPECT_EQ(EVec3(0.75f, 0, 0.5f), S().m_vLightRigBoost);
  // The light manager keeps its own set of scene factors, so the setter has to reach both places.
  EXPECT_EQ(EVec3(0.75f, 0, 0.5f), app.m_pLightManager->m_SceneFactors.m_vLightRigBoost);

  // FindLight: exact names only.
  Outcome o = Call("FindLight(nil, 'lamp')");
  // A failed lookup answers id 0 rather than nothing.
  EXPECT_EQ("0", o.Results());
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("WARN: Could not find light 'lamp'", o.lines[0]);

  // A colour fade runs in simulated ms; an immediate colour ends it.
  Call("SetLightColor(gSpot, 1, 0, 0, 500)");
  // Half of the 500 ms takes green from 1 halfway to 0, which is 0.5. The second half must end
  // exactly on red.
  app.m_pLightManager->UpdateLights(250);
  EXPECT_NEAR(0.5f, m_pSpot->m_vColor.y, 1e-4f);
  app.m_pLightManager->UpdateLights(250);
  EXPECT_EQ(EVec3(1, 0, 0), m_pSpot->m_vColor);
  Call("SetLightColor(gSpot, 0, 1, 0, 500)");
  app.m_pLightManager->UpdateLights(100);
  Call("SetLightColor(gSpot, 0, 0, 1)");
  // This update comes after the immediate colour on purpose: a green fade that was still active
  // would move the light away from blue here.
  app.m_pLightManager->UpdateLights(100);
  EXPECT_EQ(EVec3(0, 0, 1), m_pSpot->m_vColor);
  // An immediate brightness stops a brightness fade.
  Call("SetLightBrightness(gSpot, 0, 1000)");
  app.m_pLightManager->UpdateLights(100);
  Call("SetLightBrightness(gSpot, 0.2)");
  // As with the colour, a further update shows that the old fade towards 0 no longer pulls the
  // brightness down from 0.2.
  app.m_pLightManager->UpdateLights(100);
  EXPECT_FLOAT_EQ(0.2f, m_pSpot->m_fIntensity);

  // Kinds that the calls do not fit, and missing lights.
  const struct {
    const char* call;
    const char* results;
    const char* line;
  } traces[] = {
      {"SetLightRadius(gSpot, 5)", "", "WARN: Only dynamic point lights can be used with SetLightRadius"},
      {"SetLightAttenRange(gLamp, 1, 2)", "", "WARN: Only projected lights can be used with SetLightAttenRange"},
      {"SetLightShadowEntity(gSpot, nil)", "", "WARN: Only projected lights can be used with SetLightShadowEntity"},
      {"GetLightColor(nil)", "0, 0, 0", "WARN: Nil light ID in GetLightColor"},
      {"GetLightColor(0)", "0, 0, 0", "WARN: Zero light id in GetLightColor"},
      {"GetLightBrightness(nil)", "0", "WARN: Nil light ID in GetLightBrightness"},
      {"GetLightPosition(12345)", "", "WARN: Zero light id in GetLightPosition"},
      {"SetLightColor(nil, 1, 1, 1)", "", "WARN: Nil light ID in SetLightColor"},
      {"SetLightPosition(0, 1, 2, 3)", "", "WARN: Zero light id in SetLightPosition"},
      {"SetLightBrightness(4000000000, 1)", "", "WARN: Zero light id in SetLightBrightness"},
  };
  // An id that matches no light, such as 12345, is traced in the same words as id 0, while nil has
  // its own wording. The colour and brightness getters still answer zeros, but the position getter
  // gives no results.
  for (const auto& t : traces) {
    o = Call(t.call);
    EXPECT_EQ(t.results, o.Results()) << t.call;
    ASSERT_EQ(1u, o.lines.size()) << t.call << ::testing::PrintToString(o.lines);
    EXPECT_EQ(t.line, o.lines[0]) << t.call;
  }
  // The refused SetLightRadius call on the spot must not have changed its range.
  EXPECT_EQ(kLIGHT_NO_RANGE, m_pSpot->m_fRange);
  Call("SetLightRadius(gLamp, 300)");
  EXPECT_EQ(300.0f, m_pPoint->m_fRange);
}

// The projected light and the scene settings both hold plain entity pointers, which have to be
// cleared when their entity is destroyed.
TEST_F(ScriptRenderTableTest, DeletedEntitiesLeaveNoShadowOrSortingReference) {
  EMeshEntity* pGone = Make("Gone", EVec3(0, 0, 0));
  Call("SetLightShadowEntity(gSlide, gLSO.Gone)");
  Call("SetEntitySortingSphere(gLSO.Gone, 1)");
  // Both references must really be in place first, otherwise the null checks after the deletion
  // would prove nothing.
  ASSERT_EQ((EEntity*)pGone, m_pProjected->GetProjectedLight()->m_pShadowEntity);
  ASSERT_EQ(pGone, S().m_pSortingSphereEntity);
  app.DelayedDelete(pGone);
  // DelayedDelete queues the entity and this call carries the deletion out. The references are
  // checked after it, and pGone is not used again.
  app.CleanupDestroyedEntities(false);
  EXPECT_EQ(nullptr, m_pProjected->GetProjectedLight()->m_pShadowEntity);
  EXPECT_EQ(nullptr, S().m_pSortingSphereEntity);
  // Other entities' references stay.
  Call("SetEntitySortingSphere(gLSO.Box, 1)");
  EMeshEntity* pOther = Make("Other", EVec3(0, 0, 0));
  app.DelayedDelete(pOther);
  app.CleanupDestroyedEntities(false);
  // Deleting an unrelated entity must leave this alone, so the clean-up has to compare pointers
  // and not clear the field every time.
  EXPECT_EQ(m_pBox, S().m_pSortingSphereEntity);
}

TEST_F(ScriptRenderTableTest, EntityLooks) {
  // The switch is read as a whole number, so 0.5 counts as 0 and hides the box.
  Call("SetEntityVisible(gLSO.Box, 0.5)");
  EXPECT_FALSE(m_pBox->GetVisible());
  Call("SetEntityAlpha(gLSO.Box, 2)");
  EXPECT_EQ(1.0f, m_pBox->GetAlpha());
  // A negative fade time applies the value at once.
  Call("SetEntityAlpha(gLSO.Box, 0, -3)");
  EXPECT_EQ(0.0f, m_pBox->GetAlpha());

  // Without the glare pass the player glows in amber.
  EMeshEntity* pPlayer = MakePlayer(EVec3(0, 0, 0));
  // With the glare pass switched off, the player gets a solid colour in place of a glare value.
  // TearDown restores the switch.
  app.m_DebugHooks.ShowGlare = false;
  Call("SetEntityGlow(gLSO.Player, 3, 1)");
  EXPECT_EQ(Str4(EVec4(1, 0.8f, 0, 1)), Str4(pPlayer->GetSolidColor()));
  EXPECT_EQ(0.0f, pPlayer->GetGlare());
  // Another entity, or the switch on, takes the glare.
  Call("SetEntityGlow(gLSO.Box, 3, 0)");
  // The glare of 3 is limited to 2. The switch is still off here, so not being the player is
  // enough to take this path.
  EXPECT_EQ(2.0f, m_pBox->GetGlare());

  // An aura of alpha 0 fades out and keeps its colour.
  Call("SetEntityAura(gLSO.Box, 255, 0, 0, 128, 2)");
  Call("SetEntityAura(gLSO.Box, 0, 255, 0, 0, 2)");
  EXPECT_EQ(1.0f, m_pBox->GetAuraColor().x);
  EXPECT_EQ(0.0f, m_pBox->GetAuraColor().y);
  Call("SetEntitySortingSphere(gLSO.Box, 0)");
  // A second argument of 0 still makes the box the sorting entity; it does not clear the
  // reference.
  EXPECT_EQ(m_pBox, S().m_pSortingSphereEntity);
  Call("SetEntityTexCoordVel(gLSO.Box, 0.5, -2)");
  EXPECT_EQ("0.5, -2", Call("GetEntityTexCoordVel(gLSO.Box)").Results());
}

TEST_F(ScriptRenderTableTest, TexturesLoadAnimateAndReport) {
  // Loaded once; a file that cannot be loaded gives the error texture.
  EXPECT_EQ("1", Call("LoadTexture('plain') == LoadTexture('PLAIN')").Results());
  // The id goes through a global so that it can be read with lua_toid and compared as an id. The
  // pop afterwards balances the stack.
  Run("gErr = LoadTexture('nowhere/none')");
  lua_getglobal(L, "gErr");
  EXPECT_EQ(app.m_idErrorTexture, lua_toid(L, -1));
  lua_pop(L, 1);
  Outcome o;

  // With four frames the valid numbers are 0 to 3, so 4 is the first one refused.
  EXPECT_EQ("SetAnimatedTextureFrame: Tried to set an invalid frame value <4>", Line("SetAnimatedTextureFrame(gAnim, 4)"));
  EXPECT_EQ("SetAnimatedTextureFrame: Tried to set an invalid frame value <-1>",
            Line("SetAnimatedTextureFrame(gAnim, -1)"));
  Call("SetAnimatedTextureFrame(gAnim, 3)");
  EXPECT_EQ("3", Call("GetAnimatedTextureFrame(gAnim)").Results());
  Call("SetAnimatedTextureFramerate(gAnim, 25)");
  EXPECT_EQ("25", Call("GetAnimatedTextureFramerate(gAnim)").Results());
  // A texture without animation info answers mode 8 here, whereas the frame getter traces that it
  // is not animated.
  EXPECT_EQ("8", Call("GetAnimatedTexturePlayMode(gPlain)").Results());
  // The texture may be given by name as well as by id, and the trace repeats whichever was passed.
  EXPECT_EQ("GetAnimatedTextureFrame: Texture not animated <plain>", Line("GetAnimatedTextureFrame('plain')"));
  EXPECT_EQ("GetAnimatedTexturePlayMode: Unable to find texture <12345>", Line("GetAnimatedTexturePlayMode(12345)"));
  EXPECT_EQ("[dostring](1) SetAnimatedTexturePlayMode (null): Unable to find texture <nil>",
            Line("SetAnimatedTexturePlayMode(nil, 1)"));
  Call("SetAnimatedTexturePlayMode(gAnim, 3)");
  EXPECT_EQ("3", Call("GetAnimatedTexturePlayMode(gAnim)").Results());

  o = Call("GetTextureDimensions(0)");
  EXPECT_EQ("", o.Results());
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("WARN: Invalid texture handle in GetTextureDimensions: 0", o.lines[0]);
  EXPECT_EQ("Waiting for texture string: zzz", Line("SetTrapTextureString('zzz')"));
  // An arbitrary non-zero value planted directly in the settings, so that the check can tell an
  // ignored 0 from a stored 0.
  S().m_hEnvironmentMap = 77;
  Call("SetEnvironmentMap(0)");
  EXPECT_EQ(77u, S().m_hEnvironmentMap);
}

// Covers how script tables of points become ribbons and light trails. Both are collected per
// frame, so ResetFrame comes between cases to start the count from nothing.
TEST_F(ScriptRenderTableTest, WaypointTablesRibbonsAndTrails) {
  // Both managers live on this test's stack and the app just borrows them, which is why the
  // pointers are cleared at the end.
  ERenderSplineManager splines;
  ELightTrailManager trails;
  app.m_pRenderSplineManager = &splines;
  app.m_pLightTrailManager = &trails;
  EDataArray<ERenderSpline>& ribbons = *splines.GetSplineArray();
  Run("gA = {xpos = 1, ypos = 2, zpos = 3} gB = {xpos = 4, ypos = 5, zpos = 6} gC = {xpos = 7, ypos = 8, zpos = 9}");

  // No element 0: drawn without a trace; a gap and a bad element are traced
  // and skipped; a locator stands for its object.
  const struct {
    const char* table;
    const char* line;  // the ending of the one trace line, null for none
    int points;
  } tables[] = {
      {"{[1] = gA, [2] = gB}", nullptr, 2},
      {"{[1] = gA, [3] = gB}", ": Missing waypoint 2", 2},
      {"{[1] = gA, [2] = {}}", ": Bad waypoint 2", 1},
      {"{{locator = gC}; [0] = gA}", nullptr, 2},
      {"{}", nullptr, 0},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table);
    splines.ResetFrame();
    Outcome o = Call(std::string("RenderSpline(gPlain, 2, 1, 8, ") + t.table + ")");
    if (t.line) {
      ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
      // Compares the ending alone: the last match must start exactly its own length before the end
      // of the line. The text in front is left open.
      EXPECT_EQ(o.lines[0].size() - strlen(t.line), o.lines[0].rfind(t.line)) << o.lines[0];
    } else {
      EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
    }
    // An empty table adds no ribbon, but a table reduced to one good point still adds one.
    ASSERT_EQ(t.points ? 1 : 0, ribbons.GetNumUsed());
    if (t.points) {
      EXPECT_EQ(t.points, ribbons[0].m_iPointCount);
    }
  }
  splines.ResetFrame();
  Call("RenderSpline(gPlain, 2, 1, 8, {{locator = gC}; [0] = gA})");
  // Element 0 comes first, so gA is point 0 and the locator, which is element 1 of the table,
  // becomes point 1 with the position of gC.
  EXPECT_EQ(EVec3(7, 8, 9), ribbons[0].m_pPoints[1]);

  // Points per segment are pinned to 4..100; seven arguments give a colour
  // of the red alone.
  for (const auto& c : {std::make_pair(2, 4), std::make_pair(500, 100), std::make_pair(30, 30)}) {
    splines.ResetFrame();
    // The seventh argument is red in 0..255, so 255 is stored as 1, and the components not given,
    // alpha included, are 0.
    Call("RenderSpline(gPlain, 2, 1, " + std::to_string(c.first) + ", {gA, gB}, 3, 255)");
    ASSERT_EQ(1, ribbons.GetNumUsed());
    EXPECT_EQ(c.second, ribbons[0].m_iPointsPerSpan);
    EXPECT_EQ(Str4(EVec4(1, 0, 0, 0)), Str4(ribbons[0].m_vColor));
  }
  splines.ResetFrame();
  Outcome o = Call("RenderSpline(gPlain, 2, 1, 8, {gA, gB}, nil)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("[dostring](1) RenderSpline (null): invalid argument 6", o.lines[0]);
  // An invalid optional argument refuses the whole call; it is not replaced by a default.
  EXPECT_EQ(0, ribbons.GetNumUsed());

  // Light trails: equal lines become strands; unequal ones are refused.
  const std::string head = "RenderLightTrail(gPlain, 0, 2, 0.5, 0.25, 4, 3, 255, 255, 255, 255, ";
  // The head holds eleven arguments, and the two point tables bring the call to its minimum of 13.
  o = Call(head + "{gA, gB, gC}, {gC, gB, gA})");
  EXPECT_TRUE(o.console.empty());
  ASSERT_EQ(1, trails.GetNumTrails());
  const ELightTrail& trail = (*trails.GetTrailArray())[0];
  ASSERT_EQ(2, trail.m_iNumStrands);
  ASSERT_EQ(3, trail.m_iPointsPerStrand);
  // Each table becomes one strand with its order kept. The second was passed reversed, so swapped
  // strands or a wrong point order would show.
  EXPECT_EQ(EVec3(1, 2, 3), trail.m_ppStrands[0][0]);
  EXPECT_EQ(EVec3(7, 8, 9), trail.m_ppStrands[0][2]);
  EXPECT_EQ(EVec3(7, 8, 9), trail.m_ppStrands[1][0]);
  EXPECT_EQ(EVec3(1, 2, 3), trail.m_ppStrands[1][2]);
  trails.ResetFrame();
  o = Call(head + "{gA, gB, gC}, {gA, gB, gC, gA})");
  // This message goes to the console and not to the trace lines, so it is looked for there.
  ASSERT_EQ(1u, o.console.size()) << ::testing::PrintToString(o.console);
  EXPECT_EQ("Sample point lines do not match!\n", o.console[0]);
  EXPECT_EQ(0, trails.GetNumTrails());
  // The lengths differ here as well, 0 and 1, but an empty first line ends the call without a
  // complaint.
  o = Call(head + "{}, {gA})");
  EXPECT_TRUE(o.console.empty());
  EXPECT_EQ(0, trails.GetNumTrails());
  o = Call("RenderLightTrail(gPlain, 0, 2, 0.5, 0.25, 4, nil, 255, 255, 255, 255, {gA}, {gB})");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("[dostring](1) RenderLightTrail (null): invalid argument 7", o.lines[0]);

  // The managers are about to go out of scope, and the base tear-down still runs with this app.
  app.m_pRenderSplineManager = nullptr;
  app.m_pLightTrailManager = nullptr;
}

TEST_F(ScriptRenderTableTest, CapturesAndVideo) {
  EDebugHooks& h = app.m_DebugHooks;
  Call("CaptureEnvironmentMap()");
  EXPECT_TRUE(h.CaptureEnvironmentMapRequested);
  // Without arguments the size defaults to 128 and the parameter to 0.
  EXPECT_EQ(128, h.EnvironmentMapSize);
  EXPECT_EQ(0.0f, h.EnvironmentMapParam);
  Call("CaptureEnvironmentMap(64, 2)");
  EXPECT_EQ(64, h.EnvironmentMapSize);
  EXPECT_EQ(2.0f, h.EnvironmentMapParam);

  const struct {
    const char* call;
    bool capture, sprites, noHud;
  } modes[] = {
      {"MovieCaptureMode(1)", true, false, true},
      {"MovieCaptureMode(1, 1)", true, true, false},
      {"MovieCaptureMode(0, 0)", false, true, false},
      {"MovieCaptureMode(0)", false, true, false},
  };
  // While capturing, sprites and the HUD are hidden unless the second argument is 1. Switching
  // capture off brings both back, even when the second argument is 0.
  for (const auto& m : modes) {
    Call(m.call);
    EXPECT_EQ(m.capture, h.MovieCapture) << m.call;
    EXPECT_EQ(m.sprites, h.ShowSprites) << m.call;
    EXPECT_EQ(m.noHud, h.NoHUD) << m.call;
  }

  for (const auto& v : {std::make_pair("65535", 65535), std::make_pair("65536", 65535), std::make_pair("-1", 65535),
                        std::make_pair("0", 0), std::make_pair("70000", 0)}) {
    Call(std::string("SetVideoVolume(") + v.first + ")");
    // Volumes outside the range do not go to the nearest bound: -1 gives 65535 and 70000 gives 0,
    // while 65536 gives 65535.
    EXPECT_EQ(v.second, app.m_iVideoVolume) << v.first;
  }

  // While the level is starting nothing plays and the answer is 1.
  const int iSaved = app.m_iLevelLoadedState;
  app.m_iLevelLoadedState = 1;
  EXPECT_EQ("1", Call("PlayVideo('intro')").Results());
  // Put back so that tear-down sees the state the fixture had set up.
  app.m_iLevelLoadedState = iSaved;
}

// Feeds varied arguments to every native in the table, including ids whose object has been
// deleted.
TEST_F(ScriptRenderTableTest, TheSweepFindsNoCrash) {
  // A light and a texture that are gone name nothing.
  ELight* pGone = AddLight("Gone", kLIGHTTYPE_POINT, 0);
  // The id must be published before the deletion, because pGone cannot be read afterwards.
  SetGlobalId("gGoneLight", pGone->m_id);
  app.m_pLightManager->DeleteLight(pGone);
  const unsigned idGone = m_Textures.CreateEmptyTexture("gone", 0);
  SetGlobalId("gGoneTexture", idGone);
  m_Textures.DeleteTexture(idGone, true);
  std::vector<std::string> natives;
  for (const RenderRow& r : kRenderRows) natives.push_back(NameOf(r.worked));
  for (const char* stale : {"gGoneLight", "gGoneTexture"}) {
    // One sweep over all natives for each stale id. The returned list holds the failures and is
    // printed when it is not empty.
    const std::vector<std::string> failed = m_pRunner->Sweep(natives, stale);
    EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
  }
}

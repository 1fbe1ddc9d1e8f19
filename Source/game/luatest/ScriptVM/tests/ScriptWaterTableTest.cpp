// The water natives through the interpreter: their worked calls and wrong
// counts, the scene scales, the textures, the switch and the array test.
#include <memory>
#include <set>

#include "DebugServer/TWConsole.h"
#include "Game/ScreenOverlays.h"
#include "NativeTable.h"
#include "ScriptWorldFixture.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/Water.h"

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;
using nativetable::WrongCountLine;

// Runs the water natives from scripts and checks their effect on the scene settings, the water
// manager and the debug switch. SetUp puts the fixture's own managers into the application, and a
// scene and console where there are none; TearDown takes them out again. Calls go through the
// Runner, whose Outcome holds the results and trace lines of one call. One test walks a table of
// right and wrong argument counts, the other checks values in detail.
class ScriptWaterTableTest : public ScriptWorldTest {
protected:
  void SetUp() override {
    // Must come first: it opens the host and fills m_Dir, which the Runner below is given.
    ScriptWorldTest::SetUp();
    m_bOwnConsole = !SingletonTWConsole::Exists();
    // Created only if there is none, and m_bOwnConsole makes TearDown shut down just that one.
    if (m_bOwnConsole) SingletonTWConsole::CreateConsole(nullptr, 0);
    app.m_pGameTextureManager = &m_Textures;
    m_pOldWater = app.m_pWaterManager;
    app.m_pWaterManager = &m_Water;
    m_pOldSprites = app.m_pScriptSpriteManager;
    app.m_pScriptSpriteManager = &m_Sprites;
    m_pScene = app.GetSceneManager() ? app.GetSceneManager()->GetCurrentScene() : nullptr;
    // An existing current scene is used as it is. Without a scene manager m_pScene stays null,
    // which is why the tests assert it first.
    if (!m_pScene && app.GetSceneManager()) {
      m_pOwnScene.reset(new EScene());
      m_pScene = m_pOwnScene.get();
      app.GetSceneManager()->SetCurrentScene(m_pScene);
    }
    m_pRunner.reset(new Runner(vm, m_Dir, m_Lines));
  }
  void TearDown() override {
    // The Runner was built on the host, so it goes before the base class shuts that down.
    m_pRunner.reset();
    if (m_pOwnScene) app.GetSceneManager()->SetCurrentScene(nullptr);
    // These managers are members of this class and are destroyed before app, which belongs to the
    // base; the pointers must not outlive them.
    app.m_pWaterManager = m_pOldWater;
    app.m_pScriptSpriteManager = m_pOldSprites;
    app.m_pGameTextureManager = nullptr;
    ScriptWorldTest::TearDown();
    if (m_bOwnConsole) SingletonTWConsole::ShutdownConsole();
  }
  Outcome Call(const std::string& call) { return m_pRunner->Call(call); }

  bool m_bOwnConsole = false;
  EGameTextureManager m_Textures;
  EWaterManager m_Water;
  EWaterManager* m_pOldWater = nullptr;
  EScriptSpriteManager m_Sprites;
  EScriptSpriteManager* m_pOldSprites = nullptr;
  EScene* m_pScene = nullptr;
  std::unique_ptr<EScene> m_pOwnScene;
  std::unique_ptr<Runner> m_pRunner;
};

namespace {
// One native per row: a call with a valid count that must trace nothing, its results as text, a
// call with a wrong count, and the count text expected in the complaint.
struct WaterTableRow {
  const char* worked;
  const char* results;
  const char* wrong;
  const char* need;
};
const WaterTableRow kWaterTableRows[] = {
    {"EnableWater(1)", "", "EnableWater()", "need 1"},
    {"DisplayReflectionTexture()", "", "DisplayReflectionTexture(1, 2)", "need 0-1"},
    {"SetReflectionScale(100)", "", "SetReflectionScale()", "need 1"},
    {"SetRefractionScale(100)", "", "SetRefractionScale(1, 2)", "need 1"},
    {"SetReflectionBumpScale(2)", "", "SetReflectionBumpScale()", "need 1"},
    {"SetRefractionBumpScale(2)", "", "SetRefractionBumpScale()", "need 1"},
    {"SetFresnelBumpScale(1)", "", "SetFresnelBumpScale()", "need 1"},
    {"SetWaterRefractionTexture('sea.tga')", "", "SetWaterRefractionTexture()", "need 1"},
    {"SetWaterBumpTexture('sea.tga')", "", "SetWaterBumpTexture()", "need 1"},
    {"SetWaterFresnelTexture('sea.tga')", "", "SetWaterFresnelTexture()", "need 1"},
    {"SetupWaterTextures('sea.tga', 'sea.tga', 'sea.tga')", "", "SetupWaterTextures(1, 2, 3, 4)", "need 0-3"},
    {"TestTableArray(gLSO.Box, 'kids')", "", "TestTableArray(gLSO.Box)", "need 2"},
};
}  // namespace

TEST_F(ScriptWaterTableTest, EveryNativeHasItsWorkedCallAndWrongCount) {
  ASSERT_NE(nullptr, m_pScene);
  // The table refers to both gLSO.Box and sea.tga, so they have to exist before the rows run.
  Make("Box", EVec3(0, 0, 0));
  m_Textures.CreateEmptyTexture("sea.tga", 0);
  std::set<std::string> names;
  for (const WaterTableRow& r : kWaterTableRows) {
    SCOPED_TRACE(r.worked);
    names.insert(NameOf(r.worked));
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    EXPECT_EQ(r.results, o.Results());
    EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
    o = Call(r.wrong);
    EXPECT_EQ("", o.Results());
    // Exactly one line, asserted before lines[0] is read.
    ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
    EXPECT_EQ(WrongCountLine(r.wrong, r.need), o.lines[0]);
  }
  // A set drops duplicates, so 12 shows that each row covers a different native.
  EXPECT_EQ(12u, names.size());
  std::vector<std::string> natives;
  for (const WaterTableRow& r : kWaterTableRows) natives.push_back(NameOf(r.worked));
  EXPECT_TRUE(m_pRunner->Sweep(natives, "-2").empty());
}

TEST_F(ScriptWaterTableTest, ScalesTexturesSwitchAndArrays) {
  ASSERT_NE(nullptr, m_pScene);
  ESceneSettings& s = m_pScene->GetSettings();
  Call("SetReflectionScale(100)");
  Call("SetRefractionScale(50)");
  Call("SetReflectionBumpScale(4)");
  Call("SetRefractionBumpScale(2)");
  Call("SetFresnelBumpScale(1)");
  // The two scales are divided by 500 (100 gives 0.2, 50 gives 0.1), the reflection and refraction
  // bumps by 20 (4 gives 0.2), and the Fresnel bump by 2.
  EXPECT_FLOAT_EQ(0.2f, s.m_fReflectionScale);
  EXPECT_FLOAT_EQ(0.1f, s.m_fRefractionScale);
  EXPECT_FLOAT_EQ(0.2f, s.m_fReflectionBumpScale);
  EXPECT_FLOAT_EQ(0.1f, s.m_fRefractionBumpScale);
  EXPECT_FLOAT_EQ(0.5f, s.m_fFresnelBumpScale);

  // The defaults by name; one that cannot be loaded gives 0; a given
  // texture takes only its own slot.
  const unsigned hNoise = m_Textures.CreateEmptyTexture("Textures/FXTextures/Water/Bumps/waterNoise2.tga", 0);
  const unsigned hFresnel = m_Textures.CreateEmptyTexture("Textures/FXTextures/Water/Bumps/fresnel-refract.tga", 0);
  const unsigned hSea = m_Textures.CreateEmptyTexture("sea.tga", 0);
  // Only two of the default textures were created above, so the bump slot is the one left at 0.
  Call("SetupWaterTextures()");
  EXPECT_EQ(0u, m_Water.GetWaterBumpTextureId());  // not to be had
  EXPECT_EQ(hNoise, m_Water.GetRefractionTextureId());
  EXPECT_EQ(hFresnel, m_Water.GetFresnelTextureId());
  // The second argument is the bump texture; with nil first and the third left out, the other two
  // slots still hold their defaults.
  Call("SetupWaterTextures(nil, 'sea.tga')");
  EXPECT_EQ(hSea, m_Water.GetWaterBumpTextureId());
  EXPECT_EQ(hNoise, m_Water.GetRefractionTextureId());
  EXPECT_EQ(hFresnel, m_Water.GetFresnelTextureId());
  Call("SetWaterFresnelTexture('sea.tga')");
  EXPECT_EQ(hSea, m_Water.GetFresnelTextureId());
  // A table is not a texture name, and the slot keeps the sea texture.
  Call("SetWaterFresnelTexture({})");
  EXPECT_EQ(hSea, m_Water.GetFresnelTextureId());

  // The switch (the level unload clears it; not run on this bench).
  Call("EnableWater(1)");
  EXPECT_TRUE(app.m_DebugHooks.ShowWater);
  Call("EnableWater(0)");
  EXPECT_FALSE(app.m_DebugHooks.ShowWater);
  // NaN does not compare equal to zero, and the switch goes on.
  Call("EnableWater(0/0)");
  EXPECT_TRUE(app.m_DebugHooks.ShowWater);
  app.m_DebugHooks.ShowWater = false;

  // No sprite for no handle, 0, or a handle no texture has.
  for (const char* c : {"DisplayReflectionTexture()", "DisplayReflectionTexture(0)",
                        "DisplayReflectionTexture(987654)", "DisplayReflectionTexture(-1)"})
    EXPECT_EQ("", Call(c).Results()) << c;

  // The array's script objects traced in order.
  Make("A", EVec3(0, 0, 0));
  Make("B", EVec3(0, 0, 0));
  Make("C", EVec3(0, 0, 0));
  Make("Holder", EVec3(0, 0, 0));
  // The order C, A, B differs from the order of creation, so the lines below can only match if the
  // array's own order is followed.
  ASSERT_TRUE(Run("gLSO.Holder.kids = {gLSO.C, gLSO.A, gLSO.B}"));
  Outcome o = Call("TestTableArray(gLSO.Holder, 'kids')");
  ASSERT_EQ(3u, o.lines.size()) << ::testing::PrintToString(o.lines);
  // The first 28 characters end just after the quoted name; the rest of the line is left
  // unchecked.
  EXPECT_EQ("TestTableArray extracted 'C'", o.lines[0].substr(0, 28));
  EXPECT_EQ("TestTableArray extracted 'A'", o.lines[1].substr(0, 28));
  EXPECT_EQ("TestTableArray extracted 'B'", o.lines[2].substr(0, 28));
  EXPECT_TRUE(Call("TestTableArray('Nobody', 'kids')").results.empty());
}

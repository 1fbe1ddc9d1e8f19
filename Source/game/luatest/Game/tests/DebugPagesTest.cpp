// The debug pages drawn over a running game, read back as the texts and
// boxes the writer drew: the dispatcher, the byte sizes, the content
// warnings and the performance, sound, physics, animation, particle and
// path pages.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "Game/DebugPages.h"
#include "Game/DebugTextHelper.h"
#include "Game/GameApp.h"
#include "Game/GameRenderResources.h"
#include "JanWriter.h"
#include "OverlayRecorder.h"
#include "SkeletonWriter.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/EStream.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/BlendAnim.h"
#include "VERirezo/BlendAnimController.h"
#include "VERirezo/BlendShapeController.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/tests/BlendTestUtil.h"
#include "Path/PathManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "VERirezo/tests/SpriteTestSupport.h"

namespace {

// Exact comparison is intended: the colours are expected to reach the recorder unchanged, without
// rounding.
bool SameColour(const EVec4& a, const EVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Draws debug pages through the app into an OverlayRecorder. Tests set app state, draw one page or
// call one page function, then look up the recorded texts and sprites by content and exact
// position.
class DebugPages : public spritetest::SpriteFixture {
protected:
  void SetUp() override {
    spritetest::SpriteFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The font files have to be on disk before the three loads below. The load order matters too:
    // Tahoma must become font 3, because Width measures with that number.
    ASSERT_TRUE(fonttest::WriteStartUpFonts(m_Dir));
    m_pApp->m_iMainFont = (int)m_pApp->LoadFont("fonts\\Bagel.twf");
    m_pApp->m_iArialFont = (int)m_pApp->LoadFont("fonts\\Arial.twf");
    m_pApp->m_iTahomaFont = (int)m_pApp->LoadFont("fonts\\Tahoma.twf");
    ASSERT_EQ(3, m_pApp->m_iTahomaFont);
    m_pApp->m_hWhiteTexture = CreateLuminTexture(m_pRenderer, 1.0f);
    m_pApp->m_pRenderer = m_pRenderer;
    m_pApp->m_bLevelLoaded = true;
    // 0.04 s per frame is what the pages show as 25.0 frames per second.
    m_pApp->m_fRealDeltaTime = 0.04f;
    m_pRec = new OverlayRecorder();
  }
  void TearDown() override {
    delete m_pRec;
    // The app may be missing if the base SetUp stopped early. Pointers lent to the app are cleared
    // before the base teardown; the path manager is also deleted here, so a test that creates one
    // must not delete it.
    if (m_pApp) {
      m_pApp->m_pRenderer = nullptr;
      m_pApp->m_bLevelLoaded = false;
      delete m_pApp->m_pPathManager;
      m_pApp->m_pPathManager = nullptr;
      m_pApp->m_pPlayer = nullptr;
      m_pApp->m_pThoughtBubble = nullptr;
      m_pApp->m_DebugHooks.AnimDisplayEntity = nullptr;
    }
    spritetest::SpriteFixture::TearDown();
    // Only a manager that SkinnedEntity created is destroyed, and only after the base teardown has
    // run.
    if (m_bOwnAnimManager) EAnimManager::Destroy();
  }
  DisplayTextHelper Writer() { return DisplayTextHelper(m_pApp, (unsigned)m_pApp->m_iTahomaFont, 50, 45, 15); }
  // Goes through the dispatcher as the game does. The recorder is cleared first, so the texts
  // belong to this page alone. The writer is local; tests that need its end position call the page
  // function themselves.
  void Page(int iPage) {
    m_pApp->m_DebugHooks.DebugDisplay = iPage;
    DisplayTextHelper text = Writer();
    m_pRec->Clear();
    m_pApp->requestRenderDebugScreen(text);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& t : m_pRec->m_Texts) out.push_back(t.text);
    return out;
  }
  // Returns the first text that matches exactly, or null. The pointer refers into the recorder and
  // must not be used after the next Page or Clear.
  const OverlayRecorder::Text* Find(const std::string& s) const {
    for (const auto& t : m_pRec->m_Texts)
      if (t.text == s) return &t;
    return nullptr;
  }
  EMeshEntity* NewEntity(const char* szName) {
    // A domain of our own, outside the shared collision manager.
    if (!m_pDomain) {
      // Creates the scene manager only if the app has none; the domain is made once and shared by
      // the test's entities.
      if (!m_pApp->m_pSceneManager) m_pApp->m_pSceneManager = new ESceneManager();
      m_pDomain = m_pApp->m_pSceneManager->GetDefaultSceneRootDomain()->CreateChildDomain("DebugPages");
    }
    return EMeshEntity::Create(m_pDomain, szName);
  }
  // For lines whose value the test does not fix, such as the player's height. A text shorter than
  // the prefix does not match.
  const OverlayRecorder::Text* FindPrefix(const std::string& s) const {
    for (const auto& t : m_pRec->m_Texts)
      if (t.text.compare(0, s.size(), s) == 0) return &t;
    return nullptr;
  }
  // Width in the font that Writer uses, needed to predict where right-aligned text begins.
  float Width(const char* s) { return (float)m_pApp->GetFont(3)->TextLength(s); }
  void WriteFile(const std::string& file, const std::vector<uint8_t>& bytes) {
    // An output stream does not create directories, so the parents are made first. Binary mode
    // keeps the bytes from being translated as text.
    std::filesystem::create_directories(std::filesystem::path(m_Dir + "/" + file).parent_path());
    std::ofstream out(m_Dir + "/" + file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  }
  // An entity whose mesh has the two-joint skeleton "Body".
  EMeshEntity* SkinnedEntity(const char* szName) {
    // Remembers whether the manager was created here, so that TearDown leaves one that already
    // existed alone.
    if (!EAnimManager::IsCreated()) {
      EXPECT_TRUE(EAnimManager::Create(0));
      m_bOwnAnimManager = true;
    }
    SkeletonDesc d = MakeChainSkeleton("Body", 2);
    std::vector<uint8_t> bytes;
    std::string error;
    // The skeleton is written to bytes and read back through the engine's own reader. Writer and
    // reader must be given the same number, 318, to agree on the format.
    EXPECT_TRUE(WriteSkeleton(bytes, d, 318, error)) << error;
    EMesh* pMesh = new EMesh;
    pMesh->SetScale(EVec3(1, 1, 1));
    ESkeleton* pSkeleton = new ESkeleton;
    EMemReader reader(bytes.data(), (unsigned)bytes.size());
    EXPECT_TRUE(pSkeleton->Read(reader, 318));
    pMesh->AddSkeleton(pSkeleton);
    pSkeleton->Transform();
    EMeshEntity* pEntity = NewEntity(szName);
    pEntity->SetMesh(pMesh, false);
    return pEntity;
  }
  // Plays a 30-frame animation of the skeleton, written under anims/.
  ESkelAnim* Play(EMeshEntity* pEntity, const std::string& name, bool bLoop) {
    JanAnim anim;
    std::vector<uint8_t> bytes;
    std::string error;
    // Joint J0 holds still for all 30 frames; only the length and the playing state matter to the
    // pages.
    EXPECT_TRUE(ParseJanText("version 201\nlength 30\njoint J0 0\npos 0: 0 0 0, 30: 0 0 0\njoint J1 1\n", anim, error))
        << error;
    EXPECT_TRUE(WriteJan(anim, bytes, error)) << error;
    // Written below the test directory but loaded by the relative name, so the file has to exist
    // before LoadAnim runs.
    WriteFile("anims/" + name + ".jan", bytes);
    return pEntity->LoadAnim(("anims/" + name + ".jan").c_str(), 0.0f, bLoop);
  }
  // Copies the list from head to tail, so index 0 is the animation that the page draws lowest. The
  // pointers are borrowed.
  std::vector<ESkelAnim*> Anims(EMeshEntity* pEntity) {
    std::vector<ESkelAnim*> v;
    EList<ESkelAnim*>& list = pEntity->GetMesh()->GetSkeleton(0)->GetSkelAnims();
    for (POSITION pos = list.GetHeadPosition(); pos;) v.push_back(list.GetNext(pos));
    return v;
  }
  // Exact position and layer together pick one box: a bar's background is on layer 0 and its
  // filled part on layer 3, one unit further in.
  const OverlayRecorder::Sprite* SpriteAt(float x, float y, unsigned layer) const {
    for (const auto& s : m_pRec->m_Sprites)
      if (s.x == x && s.y == y && s.layer == layer) return &s;
    return nullptr;
  }
  OverlayRecorder* m_pRec = nullptr;
  EDomain* m_pDomain = nullptr;
  bool m_bOwnAnimManager = false;
};

TEST_F(DebugPages, ByteSizesEndAtSixtyWithTheirUnitAtSixtyTwo) {
  struct Case {
    float value;
    const char* number;
    const char* unit;
  };
  // Units step by 1024: 1500 / 1024 = 1.46 shows as 1.5 K, and 2000000 / 1048576 = 1.907 as 1.91
  // M. 1000 stays without a unit, 1048575 is one byte short of M and rounds to 1024 K, and a
  // negative size is scaled by its magnitude.
  const Case cases[] = {{1500, "1.5", "K"},       {2000000, "1.91", "M"}, {20000000, "19.1", "M"},
                        {1000, "1000", " "},      {1048575, "1024", "K"}, {-2000000, "-1.91", "M"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    m_pRec->Clear();
    DisplayTextHelper text = Writer();
    debugpages::PrintByteSize(text, 100, c.value, 0.0f);
    ASSERT_EQ(2u, m_pRec->m_Texts.size());
    EXPECT_EQ(c.number, m_pRec->m_Texts[0].text);
    // The number is right-aligned to end 60 past its column, 50 + 100 + 60 = 210, while the unit
    // starts at a fixed 212 whatever the number's width.
    EXPECT_EQ(50.0f + 100.0f + 60.0f - Width(c.number), m_pRec->m_Texts[0].x);
    EXPECT_EQ(c.unit, m_pRec->m_Texts[1].text);
    EXPECT_EQ(50.0f + 162.0f, m_pRec->m_Texts[1].x);
    EXPECT_EQ(45, text.m_Y) << "stays on its line";
  }
  m_pRec->Clear();
  DisplayTextHelper text = Writer();
  debugpages::PrintByteSize(text, 0, 0.0f, 0.0f);
  // The value must be strictly greater than the threshold to be written.
  debugpages::PrintByteSize(text, 0, 500.0f, 500.0f);
  EXPECT_TRUE(m_pRec->m_Texts.empty()) << "zero, and a value not above its threshold, write nothing";

  // Megabytes above a threshold show their unit in pink; the colour comes back.
  m_pApp->SetTextColor(EVec4(1, 1, 1, 1));
  debugpages::PrintByteSize(text, 0, 2000000.0f, 1.0f);
  ASSERT_EQ(2u, m_pRec->m_Texts.size());
  EXPECT_TRUE(SameColour(EVec4(1.0f, 0.6f, 0.6f, 0.99f), m_pRec->m_Texts[1].colour));
  EXPECT_TRUE(SameColour(EVec4(1, 1, 1, 1), m_pApp->m_vTextColor));
}

TEST_F(DebugPages, WarningsAtTheirThresholdsStayQuietUntilAsked) {
  // Every quantity we can set exactly at its yellow threshold.
  m_pRenderer->m_LastFrameStats.m_dwRenderBatches = 500;
  // Background and character polygons are added up: 102000 + 400 = 102400, which is exactly 100 K.
  // Reaching a threshold is not yet a warning.
  m_pApp->m_RenderStats.iBackgroundPolys = 102400 - 400;
  m_pApp->m_RenderStats.iCharacterPolys = 400;
  Page(0);
  EXPECT_TRUE(m_pRec->m_Texts.empty());

  // Page 0 stays silent when nothing is wrong, while page 20 asks for the warnings and so gets the
  // title and a grey "None".
  Page(20);
  ASSERT_EQ((std::vector<std::string>{"Content Warnings", "None", "FPS = 25.0"}), Texts());
  EXPECT_TRUE(SameColour(EVec4(0.5f, 0.5f, 0.5f, 1.0f), Find("None")->colour));
  EXPECT_EQ(400.0f, Find("FPS = 25.0")->x);
  EXPECT_EQ(45.0f, Find("FPS = 25.0")->y);

  // Above: red past the red threshold, yellow between, in the table's order.
  m_pRenderer->m_LastFrameStats.m_dwRenderBatches = 801;
  m_pApp->m_RenderStats.iBackgroundPolys = 110000 - 400;
  // An unusual colour, so that restoring it cannot be confused with a default.
  m_pApp->SetTextColor(EVec4(0.1f, 0.2f, 0.3f, 0.4f));
  Page(0);
  ASSERT_EQ((std::vector<std::string>{"Content Warnings", "Render batches = 801", "Rendered polygons = 107K",
                                      "FPS = 25.0"}),
            Texts());
  EXPECT_TRUE(SameColour(cg_vRed, Find("Render batches = 801")->colour));
  EXPECT_TRUE(SameColour(cg_vYellow, Find("Rendered polygons = 107K")->colour));
  // The title is at 45, the blank line at 60 and the first warning at 75.
  EXPECT_EQ(45.0f + 15.0f * 2, Find("Render batches = 801")->y) << "a blank line under the title";
  EXPECT_TRUE(SameColour(EVec4(0.1f, 0.2f, 0.3f, 0.4f), m_pApp->m_vTextColor)) << "the caller's colour comes back";

  // Hiding wins even over asking for the warnings page directly.
  m_pApp->m_DebugHooks.HideContentWarnings = true;
  Page(20);
  EXPECT_TRUE(m_pRec->m_Texts.empty());
  m_pApp->m_DebugHooks.HideContentWarnings = false;
  m_pApp->m_RenderStats = GameApp::RenderStatistics();
  m_pRenderer->m_LastFrameStats.m_dwRenderBatches = 0;
}

TEST_F(DebugPages, WithoutALevelOnlyTheScriptAndNetworkPagesDraw) {
  m_pApp->m_bLevelLoaded = false;
  // Each of these pages must return before it draws anything, as the app has no level to show.
  for (int page : {2, 5, 12, 13, 20, 21}) {
    Page(page);
    EXPECT_TRUE(m_pRec->m_Texts.empty()) << page;
  }
  m_pApp->m_Prefs.m_bDebugServer = false;
  // The network page ignores the missing level but depends on the debug server preference.
  Page(17);
  EXPECT_TRUE(m_pRec->m_Texts.empty()) << "the network page waits for debug_server";
  m_pApp->m_Prefs.m_bDebugServer = true;
  Page(17);
  EXPECT_EQ((std::vector<std::string>{"Network Info"}), Texts());
  m_pApp->m_Prefs.m_bDebugServer = false;
  Page(22);
  EXPECT_TRUE(m_pRec->m_Texts.empty());
}

TEST_F(DebugPages, PlayerOnlyResetsTheRendererOnlyWhenItChanges) {
  // Bit 1 is the frame-rate sync. It is forced on at the start, so that the first change has
  // something to switch off.
  const unsigned dwStart = m_pRenderer->GetFlags() | 1u;
  m_pRenderer->m_dwFlags = dwStart;
  m_pApp->m_DebugHooks.PlayerOnly = true;
  Page(99);
  EXPECT_EQ(0u, m_pRenderer->GetFlags() & 1u) << "no frame-rate sync while only the player runs";
  // Unchanged: no reset, so a flag put back by hand stays.
  m_pRenderer->m_dwFlags |= 1u;
  Page(99);
  EXPECT_EQ(1u, m_pRenderer->GetFlags() & 1u);
  // Cleared by hand once more, so the bit seen at the end must come from the reset that follows
  // PlayerOnly going back to false.
  m_pRenderer->m_dwFlags &= ~1u;
  m_pApp->m_DebugHooks.PlayerOnly = false;
  Page(99);
  EXPECT_EQ(1u, m_pRenderer->GetFlags() & 1u);
}

TEST_F(DebugPages, PerformancePageDimsTheScreen) {
  Page(1);
  ASSERT_FALSE(m_pRec->m_Sprites.empty());
  // The dimming box has to be the first sprite on the lowest layer, or it would darken the page's
  // own boxes. Its scale is five times its size, here 640 by 480.
  const OverlayRecorder::Sprite& box = m_pRec->m_Sprites[0];
  EXPECT_EQ(0.0f, box.x);
  EXPECT_EQ(0.0f, box.y);
  EXPECT_EQ(0u, box.layer);
  EXPECT_FLOAT_EQ(5.0f * 640.0f, box.scale.x);
  EXPECT_FLOAT_EQ(5.0f * 480.0f, box.scale.y);
  EXPECT_TRUE(SameColour(EVec4(0, 0, 0, 0.4f), box.colour));
  EXPECT_NE(nullptr, Find("Visibility tree = None"));
  ASSERT_NE(nullptr, Find("Top script time:"));
  EXPECT_EQ(330.0f, Find("Top script time:")->x);
  EXPECT_EQ(m_pRec->m_Texts.back().text, "Top script time:") << "no scripts, no list";
}

TEST_F(DebugPages, SoundRowsInOrderWithNoLineAfterMaster) {
  DisplayTextHelper text = Writer();
  // Called directly instead of through Page, because the writer's final position is checked below.
  m_pApp->ShowDebugSound(text);
  std::vector<std::string> labels;
  float fMasterY = 0.0f;
  for (const auto& t : m_pRec->m_Texts)
    if (t.x == 45.0f && t.text.back() == ':') {
      labels.push_back(t.text);
      if (t.text == "Master:") fMasterY = t.y;
    }
  EXPECT_EQ((std::vector<std::string>{"Music:", "Voice:", "FX:", "AmbFX:", "CutsceneFX:", "GIOFX:", "Master:"}), labels);
  // The writer is still on the Master row, so whoever draws next must start a new line.
  EXPECT_EQ(fMasterY, (float)text.m_Y);
  // The leading spaces belong to the text: the figures are padded to a fixed width.
  EXPECT_NE(nullptr, Find("    0 mB"));
  EXPECT_NE(nullptr, Find("  0.00 dB"));
}

TEST_F(DebugPages, GameTimeAndCompressionFigures) {
  // 3723.456 s is 1 h (3600), 2 min (120) and 3.456 s.
  m_pApp->m_dRealElapsedTime = 3723.456;
  Page(6);
  EXPECT_NE(nullptr, Find("Game time: 01:02:03.456"));
  // Each key counts for 16 bytes, so -3 gives -48. The figure is signed and must not wrap to a
  // huge number.
  m_pApp->m_iCompressedPositionKeys = -3;
  Page(18);
  EXPECT_NE(nullptr, Find("Memory size difference = -48"));
  m_pApp->m_iCompressedPositionKeys = 0;
}

TEST_F(DebugPages, ParticleCountsShowOneFrameAndTheSleepingCountMayBeNegative) {
  typedef EParticleManager P;
  // The sleeping count is what remains of the emitters: 2 - 3 - 1 = -2. It is printed as it comes,
  // without clamping to 0.
  P::m_iNumEmitters = 2;
  P::m_iNumSimulatedEmitters = 3;
  P::m_iNumNotSimulatedEmitters = 1;
  P::m_iEmptySimulatedEmitters = 0;
  P::m_iNumDrawnEmitters = 7;
  Page(11);
  EXPECT_NE(nullptr, Find("Num sleeping emitters = -2"));
  EXPECT_NE(nullptr, Find("Num drawn emitters = 7"));
  // The page leaves the counts alone; the frame zeroes them once.
  Page(11);
  EXPECT_NE(nullptr, Find("Num drawn emitters = 7"));
  EBlendAnimManager::m_nBlendAnims = 5;
  // Zeroing belongs to the frame and not to the page, so a page can be drawn twice with the same
  // figures.
  GameApp::ResetDebugFrameCounters();
  EXPECT_EQ(0, P::m_iNumDrawnEmitters);
  EXPECT_EQ(0, EBlendAnimManager::m_nBlendAnims);
  // These counters are static and would otherwise carry over into later tests.
  P::m_iNumEmitters = P::m_iNumSimulatedEmitters = P::m_iNumNotSimulatedEmitters = 0;
}

TEST_F(DebugPages, PathsListSixteenSlotsWithABreakBeforeTheEighth) {
  m_pApp->m_pPathManager = new EPathManager();
  // A new path already counts one reference and referencePath adds the second, hence one unique
  // path with two users.
  const unsigned h = m_pApp->m_pPathManager->getNewPath();
  m_pApp->m_pPathManager->referencePath(h);
  Page(13);
  EXPECT_NE(nullptr, Find("Unique Paths 1"));
  EXPECT_NE(nullptr, Find("Path Users 2"));
  ASSERT_NE(nullptr, Find("Path 0, Ref 2"));
  ASSERT_NE(nullptr, Find("Path 7, Ref 0"));
  ASSERT_NE(nullptr, Find("Path 8, Ref 0"));
  ASSERT_NE(nullptr, Find("Path 15, Ref 0"));
  // Slots are 15 apart, but between 7 and 8 there are 30: the ordinary step plus one blank line.
  EXPECT_EQ(Find("Path 7, Ref 0")->y + 30.0f, Find("Path 8, Ref 0")->y);
  EXPECT_EQ(Find("Path 0, Ref 2")->y + 15.0f, Find("Path 1, Ref 0")->y);
}

TEST_F(DebugPages, CameraPageWithoutATargetOrHint) {
  ECamera camera;
  camera.Init(kCAMERA_FLY);
  camera.SetHintAzimuth(1e9f);
  // 1.25 lies exactly between two one-decimal values and is printed as 1.2.
  camera.SetLadderAzimuth(1.25f);
  ECamera* pSaved = m_pApp->m_aCameraChannels[0].m_pCamera;
  m_pApp->m_aCameraChannels[0].m_pCamera = &camera;
  Page(8);
  // The camera is a local object, so the app's own pointer goes back right after the page is
  // drawn. Doing it before the assertions keeps a failed ASSERT from leaving the app with a
  // dangling pointer.
  m_pApp->m_aCameraChannels[0].m_pCamera = pSaved;
  ECamera::ResetStaticGlobals();  // the scene test keeps a history
  EXPECT_NE(nullptr, Find("Hint Azimuth: 0.0")) << "1e9 means no hint";
  EXPECT_NE(nullptr, Find("Ladder Azimuth: 1.2"));
  EXPECT_NE(nullptr, Find("Fixed Position: false"));
  EXPECT_NE(nullptr, Find("Vel: 0.0 0.0 0.0"));
  // Without a primary target the name reads None and the target lines follow it.
  const OverlayRecorder::Text* pName = Find("Tgt Name: None");
  ASSERT_NE(nullptr, pName);
  EXPECT_EQ(330.0f, pName->x);
  EXPECT_EQ(45.0f + 2 * 15.0f, pName->y);
  const std::vector<std::string> t = Texts();
  size_t i = 0;
  while (i < t.size() && t[i] != "Tgt Name: None") ++i;
  // Makes sure the six lines after the name exist before the loop indexes them.
  ASSERT_LT(i + 6, t.size());
  const char* const kNEXT[] = {"Tgt Pos: ", "Tgt Vel: ", "Tgt Offset Drift: ", "Tgt Aerial: ", "Tgt Falling: ",
                               "Tgt In Scene: "};
  // A find result of 0 means that the line begins with the label; the values after it are not
  // checked.
  for (const char* szPrefix : kNEXT) EXPECT_EQ(0u, t[++i].find(szPrefix)) << t[i];
  // The left column ends with the fixed modes, the right with the ladder.
  EXPECT_EQ(50.0f, Find("Fixed Position: false")->x);
  EXPECT_EQ(Find("Fixed Position: false")->y + 15.0f, Find("Fixed Target: false")->y);
}

TEST_F(DebugPages, PlayerPageStatusRowSitsUnderFiveRelationLines) {
  EMeshEntity* pPlayer = NewEntity("Ruzi");
  m_pApp->m_pPlayer = pPlayer;
  EPhysics* pPhysics = pPlayer->GetPhysics();
  ASSERT_NE(nullptr, pPhysics);
  // Every flag the row can show is set one way or the other, so the result does not depend on the
  // entity's defaults.
  for (uint32_t dwMask : {PHYSICS_COLLIDEE, PHYSICS_NOPHYSICS, PHYSICS_NAVIGATION}) pPhysics->SetFlag(dwMask, false);
  for (uint32_t dwMask : {PHYSICS_COLLIDER, PHYSICS_APPLYGRAVITY}) pPhysics->SetFlag(dwMask, true);
  pPhysics->SetStateFlag(PHYSICSSTATE_ONGROUND);
  Page(7);
  const OverlayRecorder::Text* pHeight = FindPrefix("Ht: ");
  ASSERT_NE(nullptr, pHeight);
  // No relation is set, yet they take their five lines.
  const struct {
    const char* szCode;
    float fX;
  } kSHOWN[] = {{"Der", 50.0f}, {"Grv", 150.0f}, {"Grn", 200.0f}};
  for (const auto& c : kSHOWN) {
    SCOPED_TRACE(c.szCode);
    const OverlayRecorder::Text* pCode = Find(c.szCode);
    ASSERT_NE(nullptr, pCode);
    EXPECT_EQ(c.fX, pCode->x);
    // Five lines for the relations and one step more put the row 6 * 15 = 90 below the height
    // line.
    EXPECT_EQ(pHeight->y + 6 * 15.0f, pCode->y);
  }
  // Each code has its own column: those that are off leave a gap and do not move the others, which
  // is why Grv is at 150 although nothing is drawn just before it.
  for (const char* szAbsent : {"Dee", "Wlk", "NAV", "NoPhys", "NoSim", "Jmp", "Skd", "Wtr", "Wal"})
    EXPECT_EQ(nullptr, Find(szAbsent)) << szAbsent;
  ASSERT_NE(nullptr, Find("Flg: 000000"));
  EXPECT_EQ(Find("Der")->y + 15.0f, Find("Flg: 000000")->y) << "the ground flags on the next line";
  for (const auto& t : m_pRec->m_Texts) EXPECT_NE(0u, t.text.find("ent: ")) << "the player is not an entity";
}

TEST_F(DebugPages, PlayerPageShowsTheChosenEntityButNotTheCompanion) {
  m_pApp->m_pPlayer = NewEntity("Ruzi");
  EMeshEntity* pCrate = NewEntity("Crate");
  m_pApp->m_DebugHooks.AnimDisplayEntity = pCrate;
  Page(7);
  std::vector<std::string> top;
  // Only the top line is collected, so an unexpected action beside the entity's name would show up
  // as well.
  for (const auto& t : m_pRec->m_Texts)
    if (t.y == 45.0f) top.push_back(t.text);
  EXPECT_EQ((std::vector<std::string>{"ent: Crate"}), top) << "no action table, no action";

  // The companion chosen for the animation pages leaves this page on the player.
  m_pApp->m_pThoughtBubble = pCrate;
  Page(7);
  EXPECT_EQ(nullptr, Find("ent: Crate"));
  EXPECT_NE(nullptr, FindPrefix("Ht: "));
}

TEST_F(DebugPages, GroundFlagsShowTriggerMaterialAndWallOnlyWhenSet) {
  struct Case {
    uint32_t dwFlags;
    int iWall;
    std::vector<std::string> texts;
  };
  // The top four bits are the trigger: 0x1 gives 1 and 0xF gives 15. Bit 0x8 never shows in Flg,
  // so 0x8C reads 84 and 0x0F reads 7. Zero fields are left out, but Flg is always written, with
  // at least six hex digits.
  const Case cases[] = {
      {0x1000008Cu, 0, {"Tr: 1", "Flg: 000084"}},
      {0x0000000Fu, 0, {"Flg: 000007"}},
      {0xF3FFFFFFu, 3, {"Tr: 15", "Mt: 3", "Flg: 3fffff7", "Wall: 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dwFlags);
    m_pRec->Clear();
    DisplayTextHelper text = Writer();
    debugpages::PrintGroundFlags(text, c.dwFlags, c.iWall);
    EXPECT_EQ(c.texts, Texts());
    // One line is used however many fields appear: 45 + 15 = 60.
    EXPECT_EQ(60, text.m_Y);
  }
  m_pRec->Clear();
  DisplayTextHelper text = Writer();
  debugpages::PrintGroundFlags(text, 0x2F00000Fu, 1);
  // Columns of Tr, Mt, Flg and Wall, in the order they are drawn.
  const float kX[] = {50.0f, 105.0f, 160.0f, 290.0f};
  ASSERT_EQ(4u, m_pRec->m_Texts.size());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(kX[i], m_pRec->m_Texts[i].x) << m_pRec->m_Texts[i].text;
}

TEST_F(DebugPages, SkeletalAnimationsAreListedBottomUpWithProgressBars) {
  EMeshEntity* pPlayer = SkinnedEntity("Ruzi");
  m_pApp->m_pPlayer = pPlayer;
  // The first letter decides the looping: "idle" loops, while "walk" and "wave" play once.
  for (const char* name : {"idle", "walk", "wave"}) ASSERT_NE(nullptr, Play(pPlayer, name, name[0] != 'w'));
  const std::vector<ESkelAnim*> anims = Anims(pPlayer);
  ASSERT_EQ(3u, anims.size());
  // Each animation gets its own state, so a mark drawn on the wrong line cannot pass: half played
  // and x z for idle, xyz for walk, locked with factor 0.6 for wave.
  anims[0]->SetFrame(15.0f);
  anims[0]->m_eTransMode = TRANS_XZ;
  anims[1]->m_eTransMode = TRANS_XYZ;
  anims[2]->Lock();
  anims[2]->SetBlendFactor(0.6f);

  DisplayTextHelper text = Writer();
  m_pRec->Clear();
  m_pApp->ShowDebugAnim(text);
  // 45 + 15 for the title + 45 for the list + 7 = 112; half of 15 is cut to 7 by integer division.
  EXPECT_EQ(45 + 15 + 3 * 15 + 7, text.m_Y) << "three lines and half a line under the list";
  const OverlayRecorder::Text* pTitle = Find("Anims: Ruzi");
  ASSERT_NE(nullptr, pTitle);
  EXPECT_EQ(45.0f, pTitle->y);

  // The first of the list is lowest; every line starts at x 40.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string number = std::to_string(i + 1) + ":";
    const OverlayRecorder::Text* pNumber = Find(number);
    ASSERT_NE(nullptr, pNumber);
    EXPECT_EQ(40.0f + 53.0f, pNumber->x);
    // With three lines, the first animation is at 45 + 45 = 90 and the last at 60, directly under
    // the title.
    EXPECT_EQ(45.0f + 15.0f * (3 - i), pNumber->y);
    const OverlayRecorder::Text* pName = Find(anims[i]->GetName());
    ASSERT_NE(nullptr, pName);
    EXPECT_EQ(40.0f + 83.0f, pName->x);
    EXPECT_EQ(pNumber->y, pName->y);
  }
  // The skeleton's name on the top line, that of the last animation.
  const OverlayRecorder::Text* pSkeleton = Find("Body");
  ASSERT_NE(nullptr, pSkeleton);
  EXPECT_EQ(40.0f + 433.0f, pSkeleton->x);
  EXPECT_EQ(60.0f, pSkeleton->y);
  // Marks: translate modes, lock, loop, factor and priority.
  struct Mark {
    const char* text;
    float x, y;
  };
  const Mark marks[] = {{"x z", 40.0f, 90.0f},  {"xyz", 40.0f, 75.0f},  {"l", 393.0f, 60.0f},
                        {"o", 399.0f, 90.0f},   {"0.6", 413.0f, 60.0f}, {"0", 453.0f, 90.0f}};
  for (const Mark& m : marks) {
    SCOPED_TRACE(m.text);
    bool bFound = false;
    // Matches text and place together, because a short mark such as "0" or "l" says nothing
    // without its column.
    for (const auto& t : m_pRec->m_Texts) bFound |= t.text == m.text && t.x == m.x && t.y == m.y;
    EXPECT_TRUE(bFound);
  }
  for (const auto& t : m_pRec->m_Texts) {
    EXPECT_NE("b", t.text) << "no animation drives a blend animation";
    if (t.y == 60.0f && t.x == 399.0f) {
      EXPECT_EQ(" ", t.text) << "\"wave\" does not loop";
    }
  }

  // Frame 15 of 30: the background one pixel round the full width, the bar half of it.
  const OverlayRecorder::Sprite* pBack = SpriteAt(78.0f, 79.0f, 0);
  ASSERT_NE(nullptr, pBack);
  EXPECT_FLOAT_EQ(5.0f * 282.0f, pBack->scale.x);
  EXPECT_FLOAT_EQ(5.0f * 15.0f, pBack->scale.y);
  EXPECT_TRUE(SameColour(EVec4(0, 0, 0, 0.7f), pBack->colour));
  const OverlayRecorder::Sprite* pBar = SpriteAt(79.0f, 80.0f, 3);
  ASSERT_NE(nullptr, pBar);
  EXPECT_FLOAT_EQ(5.0f * 140.0f, pBar->scale.x);
  EXPECT_FLOAT_EQ(5.0f * 13.0f, pBar->scale.y);
  EXPECT_TRUE(SameColour(EVec4(0.7f, 0.3f, 0.0f, 0.5f), pBar->colour));

  // A chosen entity with a skeleton but nothing playing: its title at 240, no line more.
  EMeshEntity* pStatue = SkinnedEntity("Statue");
  m_pApp->m_DebugHooks.AnimDisplayEntity = pStatue;
  // A fresh writer is needed, because the first call left the old one below its list.
  text = Writer();
  m_pRec->Clear();
  m_pApp->ShowDebugAnim(text);
  ASSERT_NE(nullptr, Find("Anims: Statue"));
  EXPECT_EQ(240.0f, Find("Anims: Statue")->y);
  // Only the title's own line is added: 240 + 15 = 255.
  EXPECT_EQ(255, text.m_Y) << "a skeleton without animations adds no line";
  EXPECT_EQ("Anims: Statue", m_pRec->m_Texts.back().text);

  // One without a skeleton is left out.
  m_pApp->m_DebugHooks.AnimDisplayEntity = NewEntity("Crate");
  Page(9);
  EXPECT_EQ(nullptr, Find("Anims: Crate"));
  EXPECT_NE(nullptr, Find("Anims: Ruzi"));
}

TEST_F(DebugPages, AnimationNamesKeepWhatFollowsTheLastSlash) {
  struct Case {
    const char* path;
    const char* name;
  };
  // A forward slash takes precedence, and backslashes count only when there is none. So
  // "anims/face\smile.pba" keeps "face\smile.pba", and a path ending in a slash gives an empty
  // name.
  const Case cases[] = {{"anims/face/smile.pba", "smile.pba"},
                        {"anims\\face\\smile.pba", "smile.pba"},
                        {"anims\\face/smile.pba", "smile.pba"},
                        {"anims/face\\smile.pba", "face\\smile.pba"},
                        {"smile.pba", "smile.pba"},
                        {"anims/", ""}};
  for (const Case& c : cases) EXPECT_STREQ(c.name, debugpages::ShortAnimName(c.path)) << c.path;
  // A null path gives an empty string, so callers can print the result without a check.
  EXPECT_STREQ("", debugpages::ShortAnimName(nullptr));
}

TEST_F(DebugPages, BlendAnimationsShowCompletionAndSkipThoseFadedOut) {
  // The manager may already exist; it is created, and later destroyed, only if this test found
  // none.
  const bool bOwnManager = EBlendAnimManager::Get() == nullptr;
  if (bOwnManager) EBlendAnimManager::createBlendAnimManager();
  EMeshEntity* pPlayer = NewEntity("Ruzi");
  m_pApp->m_pPlayer = pPlayer;
  EMesh* pMesh = new EMesh;
  pPlayer->SetMesh(pMesh, false);
  // The mesh borrows a model that lives on this function's stack, so its own model is kept to be
  // put back at the end.
  EModel* pOldModel = pMesh->GetModel();
  EModel model;
  model.m_byHasBlendShape = 1;
  // The names must match the shapes in the .pba files written below, which is how an animation
  // finds what to drive.
  for (const char* n : {"Smile", "Blink"}) model.GetBlendShapeController()->AddBlendMapping(n);
  pMesh->SetModel(&model);
  EBlendAnimController* pController = pMesh->CreateBlendAnimController();
  pController->setBlendShapeController(model.GetBlendShapeController());
  WriteFile("anims/face/smile.pba", PbaBytes({{"Smile", std::vector<uint8_t>(30, 100)}}));
  WriteFile("anims/blink.pba", PbaBytes({{"Blink", std::vector<uint8_t>(30, 255)}}));
  ASSERT_TRUE(pController->loadBlendAnim("anims/face/smile.pba", true, false, nullptr, 0.0f, false, false));
  ASSERT_TRUE(pController->loadBlendAnim("anims/blink.pba", false, false, nullptr, 0.0f, false, false));
  ASSERT_EQ(2u, pController->GetList().count());
  EBlendAnim* pBlink = pController->GetList().head()->m_Value;  // the newest at the head
  EBlendAnim* pSmile = pController->GetList().head()->m_pNext->m_Value;

  struct Case {
    bool smileActive;
    float blinkFactor;
    EVec4 colour;
    int lines;
  };
  // First the smile is active and the blink has factor 0, so one line is drawn in the bright bar
  // colour. Then the smile is inactive, which dims its bar, and the blink at 0.5 appears as the
  // second line.
  const Case cases[] = {{true, 0.0f, EVec4(0.7f, 0.3f, 0.0f, 0.5f), 1},
                        {false, 0.5f, EVec4(0.3f, 0.05f, 0.0f, 0.05f), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    pSmile->sync(c.smileActive, 0.7f, 0.0f);
    pBlink->sync(true, c.blinkFactor, 0.0f);
    DisplayTextHelper text = Writer();
    m_pRec->Clear();
    m_pApp->ShowDebugBlendAnim(text);
    const OverlayRecorder::Text* pOwner = Find("Ruzi");
    ASSERT_NE(nullptr, pOwner);
    // The owner's line and two places, although the first case draws only one of them. Keeping the
    // place stops the other lines from jumping while an animation fades.
    EXPECT_EQ(pOwner->y + 15.0f + 2 * 15.0f, (float)text.m_Y) << "a faded-out animation keeps its place";
    // The page moves the writer to column 40 and leaves it there, with the line height back at 15
    // for the next page.
    EXPECT_EQ(40, text.m_X);
    EXPECT_EQ(15, text.m_LineHeight);
    // The smile: loop mark, the name after the last '/', its factor.
    const OverlayRecorder::Text* pName = Find("smile.pba");
    ASSERT_NE(nullptr, pName);
    EXPECT_EQ(53.0f, pName->x);
    ASSERT_NE(nullptr, Find("0.7"));
    EXPECT_EQ(283.0f, Find("0.7")->x);
    EXPECT_EQ(pName->y, Find("0.7")->y);
    EXPECT_EQ(c.lines == 2, Find("blink.pba") != nullptr);
    bool bLoopMark = false;
    for (const auto& t : m_pRec->m_Texts) bLoopMark |= t.text == "l" && t.x == 40.0f;
    EXPECT_TRUE(bLoopMark);
    // Its bar in the colour of its state, filled to its completion.
    const OverlayRecorder::Sprite* pBack = SpriteAt(48.0f, pName->y - 11.0f, 0);
    ASSERT_NE(nullptr, pBack);
    EXPECT_FLOAT_EQ(5.0f * 232.0f, pBack->scale.x);
    const OverlayRecorder::Sprite* pBar = SpriteAt(49.0f, pName->y - 10.0f, 3);
    ASSERT_NE(nullptr, pBar);
    EXPECT_TRUE(SameColour(c.colour, pBar->colour));
    EXPECT_NEAR(5.0f * 230.0f * pSmile->GetAnimCompletion(), pBar->scale.x, 1e-3f);
  }

  // The controller uses the local model's blend shape controller, so it is destroyed first; then
  // the mesh gets its old model back before the local one goes out of scope.
  pMesh->DestroyBlendAnimController();
  pMesh->SetModel(pOldModel);
  if (bOwnManager) EBlendAnimManager::destroyBlendAnimManager();
}

TEST_F(DebugPages, PerformancePageListsTheFiveCostliestScripts) {
  // Averages in seconds, deliberately unsorted. In milliseconds the top five are 3, 2, 1, 0.8 and
  // 0.5, so script6 with 0.1 and script2 with 0.005 must be dropped.
  const float kAVERAGES[] = {0.003f, 0.0005f, 0.000005f, 0.002f, 0.001f, 0.0008f, 0.0001f};
  std::vector<EScriptObject*> objects;
  EList<EScriptObject*>& list = m_pApp->m_ScriptVM.GetScriptList();
  for (int i = 0; i < 7; ++i) {
    EScriptObject* pObject = new EScriptObject();
    pObject->SetName(("script" + std::to_string(i)).c_str());
    // Sets the whole run-time history to one value, which makes the average known in advance.
    pObject->GetRunTimeHistory().EternitySet(kAVERAGES[i]);
    list.AddTail(pObject);
    objects.push_back(pObject);
  }
  EMemStack* pStack = GetThreadLocalStack();
  ASSERT_NE(nullptr, pStack);
  const unsigned uTop = pStack->GetUsedBytes();
  Page(1);
  // The page sorts its records in the thread's temporary stack; memory left there on every drawn
  // frame would add up.
  EXPECT_EQ(uTop, pStack->GetUsedBytes()) << "the records go back off the stack";
  // The scripts are unlinked before they are deleted, and before the assertions below, so an early
  // exit cannot leave freed objects in the script list.
  for (EScriptObject* pObject : objects) {
    list.RemoveAt(list.Find(pObject));
    delete pObject;
  }

  const std::vector<std::string> t = Texts();
  size_t i = 0;
  while (i < t.size() && t[i] != "Top script time:") ++i;
  // The title and five pairs of time and name, 1 + 5 * 2 = 11 texts, and nothing may follow them.
  ASSERT_EQ(i + 11, t.size());
  const OverlayRecorder::Text& title = m_pRec->m_Texts[i];
  const struct {
    const char* time;
    const char* name;
  } kROWS[] = {{"3.000", "script0"}, {"2.000", "script3"}, {"1.000", "script4"}, {"0.800", "script5"}, {"0.500", "script1"}};
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    // Each row records its time first and its name second: row 0 is at i + 1 and i + 2, row 1 at i
    // + 3 and i + 4.
    const OverlayRecorder::Text& time = m_pRec->m_Texts[i + 1 + 2 * r];
    const OverlayRecorder::Text& name = m_pRec->m_Texts[i + 2 + 2 * r];
    EXPECT_EQ(kROWS[r].time, time.text);
    EXPECT_EQ(kROWS[r].name, name.text);
    EXPECT_EQ(title.x, time.x);
    EXPECT_EQ(title.x + 80.0f, name.x);
    EXPECT_EQ(title.y + 15.0f * (r + 1), time.y);
    EXPECT_EQ(time.y, name.y);
  }
}

}  // namespace

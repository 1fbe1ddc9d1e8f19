// The journal's map tab: the window's texture and marker, the area overlays,
// the marker's pose and breathing, the objective arrows and stump icons in
// the ground plane, and the sheet's picture with or without a camp map.
#include "JournalBench.h"

#include <array>
#include <cmath>

#include "DirectX/SDLInput.h"
#include "Game/UIIngameMenu/MapSheet.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Physics.h"
#include "Entity/PlayerEntity.h"
#include "VERirezo/Text3D.h"

namespace {

using journaltest::JournalBench;

// Half a unit of the first decimal, which is as exact as many of the map coordinates below are
// written. Floats near 20000 lie about 0.002 apart, so rounding stays well inside it.
const float kEPS = 0.05f;

// A macro keeps the failing test's own line and the text of v in the report, and takes any type
// with x, y and z, such as the local Vertex below. The do-while makes it one statement, so it can
// follow a for without braces. It evaluates v several times, so v must have no side effects.
#define EXPECT_VEC3(ex, ey, ez, v)         \
  do {                                     \
    EXPECT_NEAR((ex), (v).x, kEPS) << #v;  \
    EXPECT_NEAR((ey), (v).y, kEPS) << #v;  \
    EXPECT_NEAR((ez), (v).z, kEPS) << #v;  \
  } while (0)
#define EXPECT_VEC4(ex, ey, ez, ew, v)     \
  do {                                     \
    EXPECT_VEC3(ex, ey, ez, v);            \
    EXPECT_NEAR((ew), (v).w, kEPS) << #v;  \
  } while (0)

class MapSheet : public JournalBench {
protected:
  void SetUp() override {
    JournalBench::SetUp();
    // A skip or fatal failure in the bench's SetUp returns from that function alone, so without
    // this check the code below would run on a bench that was never built.
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string& root = m_pH->Folder();
    ASSERT_TRUE(hudtest::WriteDds(root, "Textures/MenuUI/Journal/Camp_MapAlpha.dds", 64, 64));
    ASSERT_TRUE(hudtest::WriteTga(root, "Textures/MenuUI/Journal/map_arrow.tga", 32, 32));
    ASSERT_TRUE(hudtest::WriteTga(root, "Textures/MenuUI/Journal/stump_icon.tga", 16, 16));
    ASSERT_TRUE(hudtest::WriteTga(root, "Textures/MenuUI/Journal/Camp_Sign.tga", 64, 32));
    ASSERT_TRUE(hudtest::WriteDds(root, "Textures/MenuUI/Journal/NoMap.dds", 128, 64));
    ASSERT_TRUE(hudtest::WriteTga(root, "Textures/LevelTextures/CA_Campgrounds/CA_MAP.tga", 64, 64));
    // The pictures must be written before this call, which loads them into the handles the tests
    // look up.
    Menu().LoadInGameMenuTextures();
    App().m_pText3DManager = new EText3DManager();
    // Lua cannot assign a field of a missing table, so CA and Global exist before Saved sets
    // anything in them.
    ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.saved = {CA = {}, Global = {}}"));
    // The timer is static and outlives a test, so it is put back for a known start of the bob.
    EMapRenderWindow::s_fArrowTimer = 0.0f;
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, when there may be no harness to clean
    // up.
    if (m_pH) {
      delete App().m_pText3DManager;
      App().m_pText3DManager = nullptr;
    }
    JournalBench::TearDown();
  }
  EMapRenderWindow& Window() { return *Journal().GetMapSheet()->GetWindow(); }
  // Sets the level and loads the menu's textures again for it. Handles read before this call
  // should be fetched anew.
  void Level(const char* szName) {
    snprintf(App().m_szCurrentLevelName, sizeof(App().m_szCurrentLevelName), "%s", szName);
    Menu().LoadInGameMenuTextures();
  }
  // The text is appended to "self.saved.", so it can set one field, as in "CA.CALevelState = 5",
  // or replace a whole table, as in "Global = {}".
  void Saved(const std::string& code) { ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.saved." + code)); }
  // The ground-plane quads of one pass of the arrows and stumps.
  std::vector<OverlayRecorder::Char3D> Highlights(float ms) {
    App().m_fRealDeltaTime = ms / 1000.0f;
    m_pRec->Clear();
    Window().drawHighlightSprites();
    return m_pRec->m_Chars3D;
  }
  Input m_Input;
};

TEST_F(MapSheet, TheWindowHoldsItsTexturesAndMarkerUntilShutdown) {
  ASSERT_NE(nullptr, Journal().GetMapSheet()->GetWindow());
  // Taken after the journal's start-up, so these counts already include the window's own textures
  // and buffer.
  const int nTextures = m_pRenderer->m_pTextures->GetNumUsed(), nBuffers = m_pRenderer->m_pVertexBuffers->GetNumUsed();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "set up again" : "journal start-up");
    // Setting up again releases the first targets and buffer.
    EXPECT_EQ(nTextures, m_pRenderer->m_pTextures->GetNumUsed());
    EXPECT_EQ(nBuffers, m_pRenderer->m_pVertexBuffers->GetNumUsed());
    EMapRenderWindow& w = Window();
    EXPECT_TRUE(w.m_bInitialised);
    unsigned width = 0, height = 0;
    ASSERT_NE(0u, w.GetTexture());
    m_pRenderer->GetTextureDimensions(w.GetTexture(), width, height);
    EXPECT_EQ(256u, width);
    EXPECT_EQ(256u, height);
    EXPECT_NE(0u, w.m_hDepth);
    EXPECT_EQ(EVec2(215.0f, 230.0f), w.m_vPosition);
    EXPECT_EQ(&Menu().GetMapMeshes(), w.m_pMeshes);
    EXPECT_EQ(App().m_pMapCamera, w.m_pCamera);
    EXPECT_NE(0u, w.m_hMarkerTexture);
    // Mirrors the layout of the marker's vertices, three floats and a packed colour. It must match
    // the buffer, since the locked memory is read through it.
    struct Vertex {
      float x, y, z;
      uint32_t colour;
    };
    ASSERT_NE(0u, w.m_hMarkerVB);
    const Vertex* v =
        static_cast<const Vertex*>(m_pRenderer->LockVertexBuffer(w.m_hMarkerVB, 3, 0, kLOCKFLAG_READONLY));
    ASSERT_NE(nullptr, v);
    // A triangle with its tip towards +z. Its corners add up to zero in x and z (-200 + 400 -
    // 200), so the origin is its centre and scaling or turning keeps it in place.
    const float expected[3][3] = {{-200, 0, -200}, {0, 0, 400}, {200, 0, -200}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_VEC3(expected[i][0], expected[i][1], expected[i][2], v[i]);
      EXPECT_EQ(0xFFFE6C01u, v[i].colour) << i;
    }
    // Unlocked before the Init below, which releases this very buffer.
    m_pRenderer->UnlockVertexBuffer(w.m_hMarkerVB);
    // Same arguments as the start-up's, so the second pass can expect the same values and, with
    // nothing leaked, the same counts.
    w.Init(App().m_pMapCamera, &Menu().GetMapMeshes(), EVec2(256, 256), EVec2(215, 230));
  }

  // An objective that would draw four arrows, so the empty recording at the end comes from the
  // window being shut and not from having nothing to show.
  Saved("CA.CALevelState = 5");
  Window().Shutdown();
  // The two textures are the colour target and its depth. The marker's texture is not released
  // with the window, or the count would fall by three.
  EXPECT_EQ(nTextures - 2, m_pRenderer->m_pTextures->GetNumUsed());
  EXPECT_EQ(nBuffers - 1, m_pRenderer->m_pVertexBuffers->GetNumUsed());
  EXPECT_FALSE(Window().m_bInitialised);
  EXPECT_EQ(0u, Window().GetTexture());
  EXPECT_EQ(0u, Window().m_hDepth);
  EXPECT_EQ(0u, Window().m_hMarkerVB);
  EXPECT_EQ(nullptr, Window().m_pCamera);
  EXPECT_EQ(nullptr, Window().m_pMeshes);
  m_pRec->Clear();
  Window().Render(&m_Input, true);
  EXPECT_TRUE(m_pRec->m_Chars3D.empty()) << "a shut window draws nothing";
}

TEST_F(MapSheet, TheMapPassDrawsTheArrowsOnlyWithAnInput) {
  // The screen copy the pass draws the camp into first.
  App().m_ahSquareImage[1][0] = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 512, 512, 1, 12);
  App().m_ahSquareDepth[1] = m_pRenderer->CreateDepthTexture(512, 512, 32);
  Saved("CA.CALevelState = 5");
  for (bool bInput : {false, true}) {
    App().m_fRealDeltaTime = 0.01f;
    m_pRec->Clear();
    Journal().GetMapSheet()->OffscreenRender(bInput ? &m_Input : nullptr);
    // Four arrows for the objective and no stumps, since the saved table holds no mark of the
    // teleport.
    EXPECT_EQ(bInput ? 4u : 0u, m_pRec->m_Chars3D.size()) << bInput;
  }
  // The level state still names an objective, so it is the level alone that stops the pass.
  Level("CABU");
  m_pRec->Clear();
  Journal().GetMapSheet()->OffscreenRender(&m_Input);
  EXPECT_TRUE(m_pRec->m_Chars3D.empty()) << "no pass where the camp map is not";
  m_pRenderer->DeleteTexture(App().m_ahSquareImage[1][0], true);
  m_pRenderer->DeleteTexture(App().m_ahSquareDepth[1], true);
  // The handles are cleared along with the textures, so no later code can use or release them
  // again.
  App().m_ahSquareImage[1][0] = App().m_ahSquareDepth[1] = 0;
}

// The camp map's picture (tools/mkart/mkmaps.py) is laid out as the map
// camera sees the ground: +x to the right of the window, +z down it.
TEST_F(MapSheet, TheMapCameraSeesTheGroundWithXToTheRightAndZDownTheWindow) {
  ECamera& camera = *App().m_pMapCamera;
  camera.Init(kCAMERA_MAP);
  // The bounds are far wider than the position set next, so they have no cause to move the camera
  // away from it.
  camera.SetMapCameraBounds(EVec2(-20000, -20000), EVec2(20000, 20000), EVec2(-20000, -20000), EVec2(20000, 20000));
  camera.SetPosition(EVec3(300, 20000, -200));
  // The position has to be in place before the update, and the projections below follow it.
  camera.Update(&m_Input, 16.0f);
  const EVec3 centre = camera.WorldCoordsToScreen(EVec3(300, 0, -200), true);
  const EVec3 east = camera.WorldCoordsToScreen(EVec3(5300, 0, -200), true);
  const EVec3 north = camera.WorldCoordsToScreen(EVec3(300, 0, 4800), true);
  // The point straight below the camera falls on the middle of a 640 by 480 screen.
  EXPECT_NEAR(320.0f, centre.x, 1.0f);
  EXPECT_NEAR(240.0f, centre.y, 1.0f);
  // Moving 5000 units along one axis must shift the point by more than 50 pixels in one direction
  // and by at most one in the other, which rules out a mirrored or turned view without fixing the
  // zoom.
  EXPECT_GT(east.x, centre.x + 50.0f);
  EXPECT_NEAR(centre.y, east.y, 1.0f);
  EXPECT_GT(north.y, centre.y + 50.0f);
  EXPECT_NEAR(centre.x, north.x, 1.0f);
  // The ground lies in front of the camera, between its clip planes.
  EXPECT_GE(centre.z, -1.0f);
  EXPECT_LE(centre.z, 1.0f);
}

TEST_F(MapSheet, AreaOverlaysFadeOnceTheirAreaWasEntered) {
  std::array<EMesh, 5> meshes;
  EArray<EMesh*>& list = Menu().GetMapMeshes();
  list.Empty();
  for (EMesh& m : meshes) {
    // A half grey that the overlays never set, so a mesh left alone can be told from one that was
    // given white.
    m.SetMaterialColor(EVec4(0.5f, 0.5f, 0.5f, 0.5f));
    list.AddData(&m);
  }
  // An overlay goes clear when its flag is exactly 1; a missing flag, 0 or 2 leaves it opaque.
  // Every case replaces the whole Global table, so no flag carries over, and the third case shows
  // the gemstone path coming back from 0 to 1.
  struct Case {
    const char* values;
    float alpha[4];  // of the meshes 1 to 4: bath house, gemstone path, main lodge, reception
  } cases[] = {
      {"Global = {}", {1, 1, 1, 1}},
      {"Global = {bCAGPEntered = 1}", {1, 0, 1, 1}},
      {"Global = {bCABHEntered = 1, bCAMAEntered = 1, bCAREEntered = 1, bCAGPEntered = 0}", {0, 1, 0, 0}},
      {"Global = {bCAGPEntered = 2, bCAREEntered = 1}", {1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    Saved(c.values);
    Window().applyOverlays();
    EXPECT_VEC4(0.5f, 0.5f, 0.5f, 0.5f, meshes[0].GetMaterialColor());  // the ground
    for (int i = 0; i < 4; ++i)
      EXPECT_VEC4(1, 1, 1, c.alpha[i], meshes[i + 1].GetMaterialColor());
  }
  // The list holds pointers to the local meshes, so it must be emptied before they go out of
  // scope.
  list.Empty();
}

TEST_F(MapSheet, TheMarkerBreathesAndStandsAtThePlayerOrTheLevelsPose) {
  App().m_fRealDeltaTime = 0.1f;
  std::vector<float> scales;
  // Each call moves the phase on by 0.7 for a 0.1 s frame, and the scale is 3.5 + 0.15 * (1 +
  // cos(phase)), about 3.765 after the first call.
  for (int i = 0; i < 12; ++i) scales.push_back(Window().markerScale());
  EXPECT_NEAR(3.5f + 0.15f * (1.0f + cosf(0.7f)), scales[0], 1e-4f);
  for (float v : scales) {
    EXPECT_GE(v, 3.5f);
    EXPECT_LE(v, 3.8f);
  }
  // The ninth call reaches 6.3, just past a full turn of about 6.283, and the phase goes back to
  // 0, so the tenth is at 0.7 again like the first. Carrying the remainder over would give about
  // 0.717 and fail this comparison.
  EXPECT_FLOAT_EQ(scales[0], scales[9]) << "the phase starts again after a full turn";

  // CAKC is the one case that follows the player: 100 - 600 = -500, the height of 200 kept, and
  // 300 - 1800 = -1500. The other levels give fixed poses whatever the player's position, and
  // cali_night shows that the case of the letters does not matter.
  m_pH->Player()->GetPhysics()->SetPosition(EVec3(100, 200, 300));
  struct Case {
    const char* level;
    EVec3 position, euler;
  } cases[] = {
      {"CAKC", EVec3(-500, 200, -1500), EVec3(0, 0, 0)},
      {"CASA", EVec3(5882.6f, -1521.0f, -8700.4f), EVec3(0, 90, 0)},
      {"CALI", EVec3(-4400.1f, 5165.7f, 4274.3f), EVec3(0, 180, 0)},
      {"cali_night", EVec3(-4400.1f, 5165.7f, 4274.3f), EVec3(0, 180, 0)},
      {"CAJA", EVec3(-21064.7f, -3560.9f, -1940.7f), EVec3(0, -110, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    snprintf(App().m_szCurrentLevelName, sizeof(App().m_szCurrentLevelName), "%s", c.level);
    EVec3 p, e;
    Window().markerPose(p, e);
    EXPECT_VEC3(c.position.x, c.position.y, c.position.z, p);
    EXPECT_VEC3(c.euler.x, c.euler.y, c.euler.z, e);
  }
}

TEST_F(MapSheet, ArrowsCloseInOnTheObjectiveOfTheLevelState) {
  const uint32_t hArrow = MenuHandle(20);
  // A handle of 0 would let the texture comparisons below pass on a picture that was never loaded.
  ASSERT_NE(0u, hArrow);
  struct Case {
    int state;
    EVec3 target;
  } cases[] = {{1, EVec3(-7258.5f, 0, -14568.3f)}, {2, EVec3(4821.93f, 0, -9894.23f)},
               {5, EVec3(15950.2f, 0, 7599.7f)},   {6, EVec3(4821.93f, 0, -9894.23f)},
               {7, EVec3(13351.7f, 0, 12278.5f)}};
  // The rotations of the four arrows: below, above, right and left of the target.
  const EEuler turns[4] = {EEuler(-90, 0, 0), EEuler(-90, -180, 0), EEuler(-90, -90, 0), EEuler(-90, 90, 0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Saved("CA.CALevelState = " + std::to_string(c.state));
    // At the end of the bob the arrows stand 80 units out.
    EMapRenderWindow::s_fArrowTimer = 390.0f;
    std::vector<OverlayRecorder::Char3D> q = Highlights(10.0f);
    ASSERT_EQ(4u, q.size());
    const EVec3& T = c.target;
    // On the target's square the arrow to the right has its corner at T.x + 800; with the bob at
    // 80 it stands at 800 - 80 = 720.
    const EVec3 corners[4] = {EVec3(T.x, 0, T.z - 80), EVec3(T.x, 0, T.z + 1680), EVec3(T.x + 720, 0, T.z + 800),
                              EVec3(T.x - 720, 0, T.z + 800)};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(hArrow, q[i].hTexture);
      EXPECT_VEC3(corners[i].x, corners[i].y, corners[i].z, q[i].corner);
      // The arrow picture is 32 pixels wide at 50 units a pixel, so 1600 units, and half of that
      // is 800. The offset is in x and y because the turn of -90 about x is what lays the upright
      // picture flat.
      EXPECT_VEC3(corners[i].x + 800, corners[i].y + 800, corners[i].z, q[i].origin);  // the middle of the picture
      EXPECT_EQ(EVec3(50, 50, 0), q[i].scale);
      EXPECT_VEC4(1.0f, 0.8f, 0.8f, 1.0f, q[i].colour);
      EXPECT_VEC3(turns[i].x, turns[i].y, turns[i].z, q[i].rotation);
    }
    // A quarter into the bob they stand on the target's square.
    EMapRenderWindow::s_fArrowTimer = 0.0f;
    q = Highlights(100.0f);
    ASSERT_EQ(4u, q.size());
    EXPECT_VEC3(T.x, 0, T.z, q[0].corner);
    EXPECT_VEC3(T.x + 800, 0, T.z + 800, q[2].corner);
  }
  // Past its length the bob starts over.
  EMapRenderWindow::s_fArrowTimer = 395.0f;
  Highlights(10.0f);
  EXPECT_EQ(0.0f, EMapRenderWindow::s_fArrowTimer);
}

TEST_F(MapSheet, StumpsShowAfterTheTeleportAndNothingOnceTheLakeIsDone) {
  const uint32_t hArrow = MenuHandle(20), hStump = MenuHandle(21);
  ASSERT_NE(0u, hStump);
  const EVec3 stumps[6] = {EVec3(-5970.33f, 0, -7563.86f), EVec3(3172.53f, 0, -3931.9f),
                           EVec3(7493.76f, 0, 9751.07f),   EVec3(-7178.02f, 0, 11802.3f),
                           EVec3(-17391.8f, 0, 12908.7f),  EVec3(-15586.1f, 0, 1142.67f)};
  // The stumps need the teleport's mark, while the arrows need just an objective. Both vanish when
  // the state is 7 and bLLCompleted is 1 together; either one without the other leaves them on the
  // map. A missing Global table counts as not completed.
  struct Case {
    const char* values;
    size_t arrows, stumps;
  } cases[] = {
      {"CA = {CALevelState = 3}", 4, 0},
      {"CA = {CALevelState = 3, bTreestumpTeleportPlayed = 1}", 4, 6},
      {"CA = {CALevelState = 7, bTreestumpTeleportPlayed = 1}, Global = {bLLCompleted = 0}", 4, 6},
      {"CA = {CALevelState = 7, bTreestumpTeleportPlayed = 1}, Global = {bLLCompleted = 1}", 0, 0},
      {"CA = {CALevelState = 6, bTreestumpTeleportPlayed = 1}, Global = {bLLCompleted = 1}", 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    // Replaces the whole saved table, unlike Saved, so a mark from the case before cannot linger.
    ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), std::string("self.saved = {") + c.values + "}"));
    const std::vector<OverlayRecorder::Char3D> q = Highlights(10.0f);
    ASSERT_EQ(c.arrows + c.stumps, q.size());
    for (size_t i = 0; i < c.arrows; ++i) EXPECT_EQ(hArrow, q[i].hTexture);
    for (size_t i = 0; i < c.stumps; ++i) {
      // The arrows are drawn first, so the stumps start at index c.arrows.
      const OverlayRecorder::Char3D& s = q[c.arrows + i];
      EXPECT_EQ(hStump, s.hTexture);
      // The listed points are not the corners: the first stump's corner lies at -5970.33 - 1450 =
      // -7420.33 and -7563.86 - 1500 = -9063.86.
      EXPECT_VEC3(stumps[i].x - 1450, 0, stumps[i].z - 1500, s.corner);
      EXPECT_VEC3(s.corner.x + 400, 400, s.corner.z, s.origin);
      EXPECT_VEC4(1, 1, 1, 1, s.colour);
      EXPECT_VEC3(-90, 0, 0, s.rotation);
    }
  }
}

// A level state without an objective once read before or past the table.
TEST_F(MapSheet, LevelStatesWithoutAnObjectiveShowNoArrows) {
  // Objectives exist for states 1 to 7, so these values lie on both sides of that range, with 0
  // and 8 right at its edges.
  for (int state : {0, -1, 8, 12}) {
    SCOPED_TRACE(state);
    ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.saved = {CA = {CALevelState = " + std::to_string(state) +
                                                    ", bTreestumpTeleportPlayed = 1}}"));
    const std::vector<OverlayRecorder::Char3D> q = Highlights(10.0f);
    // The teleport's mark is set so that six stumps prove the pass ran; an empty list could also
    // mean that nothing was drawn at all.
    ASSERT_EQ(6u, q.size()) << "the stumps alone";
    for (const OverlayRecorder::Char3D& s : q) EXPECT_EQ(MenuHandle(21), s.hTexture);
  }
}

TEST_F(MapSheet, TheSheetShowsTheMapWindowOrTheNoMapPicture) {
  EMapSheet& sheet = *Journal().GetMapSheet();
  // Expected places are offsets from the journal's position, multiplied by its scale, so the
  // checks hold for whatever pose the journal is in.
  const float s = Journal().GetScale();
  const EVec2 P = Journal().GetCurrentPos();

  m_pRec->Clear();
  // The hit boxes are one shared list that rendering adds to, so it is emptied before each render
  // whose boxes are counted.
  GetMenuHitBoxes().Empty();
  sheet.RenderMenu();
  std::vector<OverlayRecorder::Sprite> w = m_pRec->SpritesOf(sheet.GetWindow()->GetTexture());
  ASSERT_EQ(1u, w.size());
  EXPECT_NEAR(P.x + 100 * s, w[0].x, kEPS);
  EXPECT_NEAR(P.y + 100 * s, w[0].y, kEPS);
  EXPECT_EQ(52u, w[0].layer);
  EXPECT_EQ(EVec2(1.8f * s, 1.8f * s), w[0].scale);
  std::vector<OverlayRecorder::Sprite> sign = m_pRec->SpritesOf(MenuHandle(24));
  ASSERT_EQ(1u, sign.size());
  EXPECT_NEAR(P.x + 195 * s, sign[0].x, kEPS);
  EXPECT_NEAR(P.y + 60 * s, sign[0].y, kEPS);
  EXPECT_EQ(EVec2(s, s), sign[0].scale);
  EXPECT_EQ(1, GetMenuHitBoxes().Num()) << "the map takes clicks";
  bool bHint = false;
  for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
    bHint = bHint || t.text == App().LookupLocalizedString("/GLZD321TO/");
  EXPECT_TRUE(bHint);
  EXPECT_TRUE(m_pRec->SpritesOf(MenuHandle(18)).empty());

  // A message box over the journal keeps the clicks off the map.
  const uint32_t id = App().m_pMessageBoxManager->AddMessageBox("/GLZD321TO/", 0, nullptr, true);
  ASSERT_TRUE(App().m_pMessageBoxManager->IsMessageBoxActive());
  GetMenuHitBoxes().Empty();
  sheet.RenderMenu();
  EXPECT_EQ(0, GetMenuHitBoxes().Num());
  // The box has to go before the level changes, or it would be the reason for the missing hit box
  // there too.
  App().m_pMessageBoxManager->DeleteMessageBoxId(id);

  Level("CABU");
  // Looked up after the level change, because loading the textures again may give the picture
  // another handle.
  const uint32_t hNoMap = MenuHandle(18);
  ASSERT_NE(0u, hNoMap);
  m_pRec->Clear();
  GetMenuHitBoxes().Empty();
  sheet.RenderMenu();
  EXPECT_TRUE(m_pRec->SpritesOf(sheet.GetWindow()->GetTexture()).empty());
  std::vector<OverlayRecorder::Sprite> no = m_pRec->SpritesOf(hNoMap);
  ASSERT_EQ(1u, no.size());
  EXPECT_NEAR(P.x + 100 * s, no[0].x, kEPS);
  EXPECT_NEAR(P.y + 100 * s, no[0].y, kEPS);
  // The picture is 128 by 64. At 1.8 * 256 / 128 = 3.6 it becomes 460.8 wide, the same as the map
  // window at 1.8, while 256 / 64 = 4 makes it 256 high.
  EXPECT_NEAR(1.8f * 256 / 128 * s, no[0].scale.x, 1e-4f);
  EXPECT_NEAR(256.0f / 64 * s, no[0].scale.y, 1e-4f);
  EXPECT_EQ(0, GetMenuHitBoxes().Num());
  // A single text, so the hint shown with the map must be gone here.
  ASSERT_EQ(1u, m_pRec->m_Texts.size());
  EXPECT_EQ(App().LookupLocalizedString("/GLZD552TO/"), m_pRec->m_Texts[0].text);
  EXPECT_NEAR(P.x + 240 * s, m_pRec->m_Texts[0].x, kEPS);
  EXPECT_NEAR(P.y + 385 * s, m_pRec->m_Texts[0].y, kEPS);
  EXPECT_EQ(EVec2(0.8f * s, 0.8f * s), m_pRec->m_Texts[0].scale);
}

}  // namespace

// The figment viewer: taken only through the UI handler slot, its pictures
// loaded at the asset step, and the paged grid's moves, page turns, zoom
// and exit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <cstring>
#include <string>

#include "DirectX/SDLInput.h"
#include "Game/FigmentControlHandler.h"
#include "Game/GameApp.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/ETga.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "harness/ControlHarness.h"
#include "harness/OverlayRecorder.h"

namespace {

// Drives the application's own figment viewer without a renderer: each test puts input in a
// hand-made Input, passes it through Step and reads the viewer's fields back. The viewer belongs
// to the harness's application and is not deleted here. The tests rely on 30 figments on pages of
// 24 (four rows of six), so the second page holds just 24..29.
class FigmentViewer : public ::testing::Test {
protected:
  // The helper script must exist before a test opens the viewer, because the figment count is
  // settled when the UI slot takes the viewer. Its nFigments makes that count 30.
  void SetUp() override {
    m_H.InitRealModes();
    m_pViewer = m_H.App().m_pFigmentControlHandler;
    ASSERT_NE(nullptr, m_pViewer);
    m_pHelper = m_H.App().GetScriptVM()->CreateScriptObject("HarnessLogger", "FigmentHelper", nullptr,
                                                            "self.nFigments = 30", false, false, false, false);
    ASSERT_NE(nullptr, m_pHelper);
  }
  // Goes through the real opening order: the slot takes the viewer and requests its setup, the
  // asset swap carries the request out, and one long step lets the scroll come to rest. A test
  // that skips the last step would find page turns and zooming held back by the scroll clock. A
  // failed ASSERT in here ends Open alone, not the calling test.
  void Open() {
    m_H.App().SetUIControlHandler(kCONTROL_FIGMENT);
    ASSERT_EQ((EControlHandler*)m_pViewer, m_H.App().GetUIControlHandler());
    m_H.App().ui_assetSwap();
    // Past the settling of the opening scroll.
    Step(Input(), 1100.0f);
  }
  // One input step with the real frame time in milliseconds.
  void Step(Input in, float ms = 16.0f) {
    // The application keeps its frame time in seconds, so 300 ms is stored as 0.3. The handler is
    // called directly and no device is polled, so what it sees is the Input given here plus
    // whatever the last input update left behind.
    m_H.App().m_fRealDeltaTime = ms / 1000.0f;
    m_pViewer->HandleControls_Internal(in);
  }
  // Positive y moves down the grid and positive x to the right, as the move table below shows: (0,
  // 100) takes index 0 to 6.
  static Input Stick(int x, int y) {
    Input in;
    in.m_nMoveX = x;
    in.m_nMoveY = y;
    return in;
  }
  // Slot 0 is the Jump press and slot 1 the Cancel press in the tests below.
  static Input Pressed(int slot) {
    Input in;
    in.m_aButtonPressed[slot] = 1;
    return in;
  }
  // Slot 7 turns to the next page and slot 6 to the previous one.
  static Input Trigger(int slot) {
    Input in;
    in.m_aAnalogButton[slot] = 49;
    return in;
  }

  ControlHarness m_H;
  EFigmentControlHandler* m_pViewer = nullptr;
  EScriptObject* m_pHelper = nullptr;
};

TEST_F(FigmentViewer, OnlyTheUISlotOpensItAndItsPicturesLoadAtTheAssetStep) {
  // Set-up may have left traces of its own, and the count below must be exactly one.
  m_H.m_Traces.clear();
  // The ordinary slot must refuse the viewer altogether: one trace, no change of handler to the
  // viewer and no setup request left pending.
  m_H.App().SetControlHandler(kCONTROL_FIGMENT, nullptr);
  EXPECT_EQ(1, m_H.CountTraces("Figment control handler must use SetUIControlHandler"));
  EXPECT_NE((EControlHandler*)m_pViewer, m_H.App().GetControlHandler());
  EXPECT_FALSE(m_pViewer->IsSetupRequested());

  // Taking the UI slot only records the request and works out the grid; the pictures wait for
  // ui_assetSwap. With 24 figments to a page, 30 need two pages, hence a content width of 2 * 432.
  m_H.App().SetUIControlHandler(kCONTROL_FIGMENT);
  EXPECT_TRUE(m_pViewer->IsSetupRequested());
  EXPECT_FALSE(m_pViewer->AssetsLoaded());
  EXPECT_EQ(30, m_pViewer->m_iFigmentCount);
  EXPECT_EQ(2 * 432.0f, m_pViewer->m_fContentWidth);
  m_H.App().ui_assetSwap();
  EXPECT_TRUE(m_pViewer->AssetsLoaded());
  EXPECT_FALSE(m_pViewer->IsSetupRequested());
}

TEST_F(FigmentViewer, WithoutAHelperFiftyFigmentsAreAssumed) {
  // The helper has to be gone before the slot is taken, since the count is read at that moment.
  // The clean-up runs in between so that the removal has taken full effect.
  m_H.App().GetScriptVM()->RemoveScript(m_pHelper, true);
  m_H.App().CleanupDestroyedEntities(false);
  m_H.App().SetUIControlHandler(kCONTROL_FIGMENT);
  EXPECT_EQ(50, m_pViewer->m_iFigmentCount);
}

TEST_F(FigmentViewer, MovesWrapWithinThePageAndComeAtMostEvery300ms) {
  Open();
  struct Case {
    int from;
    int x, y;
    int to;
  } cases[] = {
      {0, 0, 100, 6},  {18, 0, 100, 0}, {0, 0, -100, 18}, {5, 100, 0, 6},
      {0, -100, 0, 0}, {23, 100, 0, 23}, {12, 0, -100, 6},
  };
  // Every case steps 300 ms, just enough for its move to be accepted after the one before.
  // Vertical moves wrap in the column: 18 is in the last row, so down gives 0, and up from 0 gives
  // 18. Horizontal moves run through the index instead: right from 5 enters the next row at 6,
  // while 0 and 23 are the ends of the page and stay put.
  for (const Case& c : cases) {
    m_pViewer->m_iSelected = c.from;
    Step(Stick(c.x, c.y), 300.0f);
    EXPECT_EQ(c.to, m_pViewer->m_iSelected) << c.from << " " << c.x << "," << c.y;
  }
  // Too soon after the last move: nothing; then the move comes.
  m_pViewer->m_iSelected = 0;
  Step(Stick(0, 100), 300.0f);
  EXPECT_EQ(6, m_pViewer->m_iSelected);
  // A refused step still counts towards the interval: 200 ms here and 100 ms in the next step make
  // up the 300 ms, and only then does the selection go from 6 to 12.
  Step(Stick(0, 100), 200.0f);
  EXPECT_EQ(6, m_pViewer->m_iSelected);
  Step(Stick(0, 100), 100.0f);
  EXPECT_EQ(12, m_pViewer->m_iSelected);
  // The hat moves too.
  Input hat;
  // 9000 is a quarter turn clockwise in hundredths of a degree, thus right: 12 becomes 13.
  hat.m_aPOV[0] = 9000;
  Step(hat, 300.0f);
  EXPECT_EQ(13, m_pViewer->m_iSelected);
}

TEST_F(FigmentViewer, TriggersTurnPagesOnceTheEaseHasPassedAndSelectThePagesFirst) {
  Open();
  m_pViewer->m_iSelected = 7;
  // The content slides left by one page width, so the target becomes -432. The old index 7 is not
  // carried over to the same cell of the new page; the selection goes to that page's first index,
  // 24.
  Step(Trigger(7));
  EXPECT_EQ(-432.0f, m_pViewer->m_fScrollTarget);
  EXPECT_EQ(24, m_pViewer->m_iSelected);
  // The last page: no further turn; before 65% of the ease nothing moves.
  Step(Trigger(7), 700.0f);
  EXPECT_EQ(-432.0f, m_pViewer->m_fScrollTarget);
  Step(Trigger(7), 100.0f);
  EXPECT_EQ(-432.0f, m_pViewer->m_fScrollTarget);
  // The second page holds 24..29: up from 26 finds no row to wrap to.
  m_pViewer->m_iSelected = 26;
  Step(Stick(0, -100), 300.0f);
  EXPECT_EQ(26, m_pViewer->m_iSelected);
  // Down from 26 would be 26 + 6 = 32, beyond the last index 29, so the selection stays where it
  // is.
  Step(Stick(0, 100), 300.0f);
  EXPECT_EQ(26, m_pViewer->m_iSelected);
  // By now 700 + 100 + 300 + 300 ms have gone by since the page turn, so a short frame is enough
  // for the turn back. It selects index 0, the first of its page.
  Step(Trigger(6), 16.0f);
  EXPECT_EQ(0.0f, m_pViewer->m_fScrollTarget);
  EXPECT_EQ(0, m_pViewer->m_iSelected);
}

TEST_F(FigmentViewer, JumpZoomsOnlyLongAfterAPageTurnAndCancelUnzoomsThenCloses) {
  Open();
  Step(Trigger(7));  // a page turn: the scroll clock starts again
  // The press is weighed against the clock as the frame begins.
  Step(Pressed(0), 690.0f);
  EXPECT_FALSE(m_pViewer->m_bZoomed);
  // This press finds 690 ms added to the clock since the turn and is still refused. Its own 16 ms
  // count only for the next press, which finds 706 ms and zooms.
  Step(Pressed(0), 16.0f);
  EXPECT_FALSE(m_pViewer->m_bZoomed);
  Step(Pressed(0));
  EXPECT_TRUE(m_pViewer->m_bZoomed);
  EXPECT_EQ(250.0f, m_pViewer->m_fZoomDuration);
  // Zoomed, moves stay in the row and do not wrap.
  m_pViewer->m_iSelected = 29;
  Step(Stick(100, 0), 300.0f);
  EXPECT_EQ(29, m_pViewer->m_iSelected);
  m_pViewer->m_iSelected = 24;
  Step(Stick(-100, 0), 300.0f);
  EXPECT_EQ(24, m_pViewer->m_iSelected);
  Step(Stick(0, -100), 300.0f);
  EXPECT_EQ(24, m_pViewer->m_iSelected);

  // Cleared first, so that finding it set further down proves that closing the viewer set it.
  m_H.App().m_bLoadInGameMenuTexturesRequest = false;
  // The first Cancel only leaves the zoom and the viewer keeps the slot. The second empties the
  // slot, asks for the in-game menu textures again and requests the unload, which takes place at
  // the next asset swap.
  Step(Pressed(1));
  EXPECT_FALSE(m_pViewer->m_bZoomed);
  EXPECT_EQ((EControlHandler*)m_pViewer, m_H.App().GetUIControlHandler());
  Step(Pressed(1));
  EXPECT_EQ(nullptr, m_H.App().GetUIControlHandler());
  EXPECT_TRUE(m_H.App().m_bLoadInGameMenuTexturesRequest);
  EXPECT_TRUE(m_pViewer->IsUnloadRequested());
  m_H.App().ui_assetSwap();
  EXPECT_FALSE(m_pViewer->AssetsLoaded());
}

// The mouse the input update reads: no motion, the buttons the test holds.
unsigned s_MouseButtons = 0;
// The lambda captures nothing, which lets it convert to a plain function pointer; it reads the
// buttons from the file-level variable, where bit 0 is the left button.
const EMouseDevice kTEST_MOUSE = {[](int* dx, int* dy) {
  *dx = *dy = 0;
  return s_MouseButtons;
}, nullptr};

// With nothing under the mouse, a Jump that comes with a press of the left
// button is dropped; a Jump from elsewhere zooms, and a click on an item
// does what the item does.
TEST_F(FigmentViewer, AJumpThatComesWithALeftClickOnNothingIsDropped) {
  // The cases share one open viewer, so the exit button comes last: it takes the viewer out of the
  // UI slot.
  Open();
  ZARInput_SetMouseDevice(&kTEST_MOUSE);
  struct Case {
    const char* what;
    int over;
    bool click;
    bool zoomed;
    float scrollTarget;
    bool open;
  } cases[] = {
      {"a click on nothing", -1, true, false, 0.0f, true},
      {"a Jump without a click", -1, false, true, 0.0f, true},
      {"a click on the zoom button", 0, true, true, 0.0f, true},
      {"a click on the next-page arrow", 3, true, false, -432.0f, true},
      {"a click on the exit button", 1, true, false, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts unzoomed on the first page with the scroll long settled; otherwise a zoom
    // or page turn from the case before would decide the result.
    m_pViewer->m_bZoomed = false;
    m_pViewer->m_fScrollTarget = m_pViewer->m_fScrollPosition = 0.0f;
    m_pViewer->m_fScrollTimer = 1100.0f;
    // The item under the mouse is set by hand, with no hit boxes involved: 0 is the zoom button, 1
    // the exit button, 3 the next-page arrow and -1 nothing.
    m_pViewer->m_iMouseOverIndex = c.over;
    // The input update sees the button go down (or stay up) this frame.
    s_MouseButtons = c.click ? 1u : 0u;
    Input polled;
    // The click is known from the physical input state, not from the Input passed to Step, so a
    // real update has to run first. The polled Input itself is not used.
    UpdateInputState(&polled, nullptr, nullptr, false);
    ASSERT_EQ(c.click, ZARInput_WasInputPressed(kINPUT_MOUSE_LEFT));
    Step(Pressed(0));
    EXPECT_EQ(c.zoomed, m_pViewer->m_bZoomed);
    EXPECT_EQ(c.scrollTarget, m_pViewer->m_fScrollTarget);
    EXPECT_EQ(c.open, m_H.App().GetUIControlHandler() == (EControlHandler*)m_pViewer);
    // An update with the button up is needed between cases, because a press is the change from up
    // to down; a button still held would not count as a new press in the next case.
    s_MouseButtons = 0;
    UpdateInputState(&polled, nullptr, nullptr, false);
  }
  // The mouse device and the physical input state outlive this fixture, so both are put back for
  // the tests that follow.
  ZARInput_SetMouseDevice(nullptr);
  ZARInput_ResetPhysicalInputs(true);
}

TEST_F(FigmentViewer, FigmentValuesComeFromTheLevelsListByCollectibleNumber) {
  // Both entries carry collectible number 3, so the result 25 shows that the first match in the
  // list wins. A number that no entry has gives 0.
  EFigmentInfo a, b;
  a.ParseData("self.value = 25 self.GIOColNum=3");
  b.ParseData("self.value = 50 self.GIOColNum=3");
  m_H.App().m_aFigments.AddData(a);
  m_H.App().m_aFigments.AddData(b);
  EXPECT_EQ(25, EFigmentControlHandler::getFigmentValue(3));
  EXPECT_EQ(0, EFigmentControlHandler::getFigmentValue(4));
  m_H.App().m_aFigments.Empty();
}

// The viewer drawn on a real renderer: its pictures written as files, the
// start-up fonts, and the overlay recorder listening.
class FigmentViewerDrawing : public FigmentViewer {
protected:
  // The skip comes before anything is built, and TearDown still runs after it; a null m_pRenderer
  // tells TearDown that there is nothing to take down. The HasFatalFailure check is needed because
  // a failed ASSERT in the base SetUp returns only from that function.
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    FigmentViewer::SetUp();
    if (HasFatalFailure()) return;
    m_pRenderer = gfxtest::StartWindowedRenderer(640, 480);
    ASSERT_NE(nullptr, m_pRenderer);
    GameApp& app = m_H.App();
    app.m_pGameTextureManager = new EGameTextureManager();
    app.m_pSpriteManager = new ESpriteManager();
    m_pRenderer->BeginRender();
    const std::string root = m_H.Folder();
    for (const char* name : {"FigViewer_BG", "FigViewer_QuestionMark", "FigViewerMask", "FigViewer_SelectBox"})
      WriteTga(root, std::string("Textures/MenuUI/Journal/") + name + ".tga", 64, 64);
    WriteTga(root, "Textures/vaults/title.tga", 64, 64);
    WriteTga(root, "Textures/UI/arrow.tga", 32, 64);
    ASSERT_TRUE(fonttest::WriteStartUpFonts(root));
    app.m_iMainFont = (int)app.LoadFont("fonts\\Bagel.twf");
    ASSERT_EQ(1, app.m_iMainFont);
    m_pRec = new OverlayRecorder();
  }
  // Takes things down in the reverse of their dependence: the viewer lets go of its pictures while
  // the managers and the renderer still exist, then the fonts and managers go, and the renderer
  // last. The application outlives this function, so its manager pointers are nulled. The hit
  // boxes hold pointers to the viewer's fields in a shared list and must not remain there.
  void TearDown() override {
    delete m_pRec;
    if (!m_pRenderer) return;
    GameApp& app = m_H.App();
    m_pViewer->Shutdown();
    app.DeleteFonts();
    delete app.m_pSpriteManager;
    delete app.m_pGameTextureManager;
    app.m_pSpriteManager = nullptr;
    app.m_pGameTextureManager = nullptr;
    GetMenuHitBoxes().Empty();
    m_pRenderer->EndRender();
    m_pRenderer->Shutdown();
    delete m_pRenderer;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // Writes an opaque white picture, creating the folders of the relative path one at a time:
  // "Textures/UI/arrow.tga" makes Textures and then Textures/UI. The result of mkdir is ignored
  // because a folder may be there from an earlier picture.
  static void WriteTga(const std::string& root, const std::string& rel, unsigned w, unsigned h) {
    std::string path = root;
    size_t start = 0;
    for (size_t slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
      path += "/" + rel.substr(start, slash - start);
      mkdir(path.c_str(), 0755);
    }
    EBitmap bitmap;
    bitmap.Init(w, h, 0, nullptr, false);
    // Four bytes to a texel, all 0xFF, gives white with full alpha.
    memset(bitmap.Buffer(), 0xFF, (size_t)w * h * 4);
    EFile* f = EWin32File::Open((root + "/" + rel).c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE);
    ASSERT_NE(nullptr, f);
    ETGAFile tga;
    ASSERT_TRUE(tga.WriteImage(f, &bitmap));
    f->Close();
  }
  // The viewer keeps texture manager ids while the recorder files sprites under renderer handles,
  // so an id must go through here before the two are compared.
  uint32_t Handle(unsigned id) { return m_H.App().GetGameTextureManager()->GetTextureHandle(id); }
  // Finds the first text recorded at exactly this position, or null. The pointer leads into the
  // recorder's list, so it must not be used after the recorder is cleared or has recorded more.
  const OverlayRecorder::Text* TextAt(float x, float y) const {
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.x == x && t.y == y) return &t;
    return nullptr;
  }

  ERenderer* m_pRenderer = nullptr;
  OverlayRecorder* m_pRec = nullptr;
};

TEST_F(FigmentViewerDrawing, TheCounterTakesOneLineInEnglishAndTwoInFrenchAndGerman) {
  Open();
  ASSERT_TRUE(m_pViewer->AssetsLoaded());
  // The count is set by hand because these tests draw without the off-screen pass, which is what
  // counts the collected figments.
  m_pViewer->m_iCollected = 4;
  struct Case {
    EGameLanguage language;
    float y[2];
  } cases[] = {{kLANGUAGE_English, {100.0f, -1.0f}}, {kLANGUAGE_French, {80.0f, 110.0f}},
               {kLANGUAGE_German, {80.0f, 110.0f}}};
  // A y of -1 stands for no second line. The numbers are on the last line, so the text searched
  // for "4" and "30" is at 100 in English and at 110 in French and German; English must also have
  // nothing at 80.
  for (const Case& c : cases) {
    m_H.App().SetLanguage(c.language);
    m_pRec->Clear();
    m_pViewer->RequestRender();
    for (float y : c.y) {
      if (y < 0.0f) continue;
      const OverlayRecorder::Text* t = TextAt(320.0f, y);
      ASSERT_NE(nullptr, t) << c.language << " " << y;
      EXPECT_EQ((unsigned)kFONTSTYLE_CENTERED, t->flags);
      EXPECT_EQ(0.9f, t->scale.x);
    }
    const OverlayRecorder::Text* counter = TextAt(320.0f, c.y[1] < 0.0f ? c.y[0] : c.y[1]);
    ASSERT_NE(nullptr, counter);
    EXPECT_NE(std::string::npos, counter->text.find("4")) << counter->text;
    EXPECT_NE(std::string::npos, counter->text.find("30")) << counter->text;
    if (c.y[1] < 0.0f) {
      EXPECT_EQ(nullptr, TextAt(320.0f, 80.0f));
    }
  }
  m_H.App().SetLanguage(kLANGUAGE_English);
}

TEST_F(FigmentViewerDrawing, ArrowsShowOnlyWhereThereIsAPageToTurnTo) {
  Open();
  const uint32_t hArrow = Handle(m_pViewer->m_idArrow);
  ASSERT_NE(0u, hArrow);
  m_pViewer->RequestRender();
  std::vector<OverlayRecorder::Sprite> arrows = m_pRec->SpritesOf(hArrow);
  // The first page has no previous one, so a single arrow is drawn. It is the same picture as the
  // left arrow turned by 180 degrees, and its y of 344 is the left arrow's 280 plus the picture's
  // height of 64.
  ASSERT_EQ(1u, arrows.size());
  EXPECT_EQ(583.0f, arrows[0].x);
  EXPECT_EQ(344.0f, arrows[0].y);
  EXPECT_EQ(180.0f, arrows[0].rotation);
  // With 30 figments this is already the last page, so only the left arrow remains. It shows as
  // soon as the turn is made, without waiting for the scroll to settle.
  Step(Trigger(7));
  m_pRec->Clear();
  m_pViewer->RequestRender();
  arrows = m_pRec->SpritesOf(hArrow);
  ASSERT_EQ(1u, arrows.size());
  EXPECT_EQ(50.0f, arrows[0].x);
  EXPECT_EQ(280.0f, arrows[0].y);
}

TEST_F(FigmentViewerDrawing, TheGridPlacesFigmentsAndCountsTheCollectedOnesOnEveryPage) {
  Open();
  const std::string level = m_H.App().GetCurrentLevelName();
  // Collected: 13 with a picture, 14 whose lookup names no picture, 28 on
  // the second page.
  ASSERT_TRUE(m_H.Run(m_H.GlobalScript(), "self.saved = {['" + level +
                                              "'] = {GIOCollectibles = {[1] = 0},"
                                              " figmentTextures = {[0] = 'Textures/vaults/title.tga'},"
                                              " figmentTextureLookup = {}}}"));
  EScriptVM* vm = m_H.App().GetScriptVM();
  const std::string base = "saved." + level;
  // The collected state and the picture are kept apart: a bit marks a figment as collected, and
  // the lookup gives an index into figmentTextures. Index 5 for figment 14 has no entry there.
  for (unsigned bit : {13u, 14u, 28u}) vm->SetScriptTableBitfield(m_H.GlobalScript(), (base + ".GIOCollectibles").c_str(), bit, true);
  vm->SetScriptTableArrayValue(m_H.GlobalScript(), (base + ".figmentTextureLookup").c_str(), 13, 0);
  vm->SetScriptTableArrayValue(m_H.GlobalScript(), (base + ".figmentTextureLookup").c_str(), 14, 5);
  vm->SetScriptTableArrayValue(m_H.GlobalScript(), (base + ".figmentTextureLookup").c_str(), 28, 0);

  m_H.m_Traces.clear();
  m_pViewer->OffscreenRender();
  // Figment 14 counts although its picture is not found, which costs one trace, and 28 counts
  // although its page is not shown.
  EXPECT_EQ(3, m_pViewer->m_iCollected);
  EXPECT_EQ(1, m_H.CountTraces("Figment viewer: array is empty"));
  // Figment 13: row 2, column 1 of the first page, 70 x 70.
  bool bFound = false;
  for (const OverlayRecorder::Sprite& s : m_pRec->m_Sprites) {
    if (s.x != 162.0f || s.y != 260.0f) continue;
    bFound = true;
    unsigned w = 0, h = 0;
    // The sprite's scale is relative to its texture, so the size on screen is scale times texture
    // size: a 64-texel picture needs 70 / 64 = 1.09375.
    m_pRenderer->GetTextureDimensions(s.hTexture, w, h);
    EXPECT_FLOAT_EQ(70.0f, s.scale.x * (float)w);
    EXPECT_FLOAT_EQ(70.0f, s.scale.y * (float)h);
    // White would give 1 + 1 + 1 - 2 = 1, so any other result means that the sprite is tinted.
    EXPECT_NE(1.0f, s.colour.x + s.colour.y + s.colour.z - 2.0f) << "a colour of the table, not white";
  }
  EXPECT_TRUE(bFound);
  // The comma expression selects figment 13 before its position is asked for; the unzoomed
  // position must agree with where the sprite was drawn.
  EXPECT_EQ(EVec2(162.0f, 260.0f).x, (m_pViewer->m_iSelected = 13, m_pViewer->getCurrentSelectionUnZoomedPosition().x));
  // The same colours every frame.
  std::vector<OverlayRecorder::Sprite> first = m_pRec->m_Sprites;
  m_pRec->Clear();
  m_pViewer->OffscreenRender();
  // The sizes must match before the loop indexes both lists.
  ASSERT_EQ(first.size(), m_pRec->m_Sprites.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].colour.x, m_pRec->m_Sprites[i].colour.x) << i;
}

// Three pages and the second shown, settled: both arrows are up.
#define OPEN_ON_THE_MIDDLE_PAGE()                              \
  ASSERT_TRUE(m_H.Run(m_pHelper, "self.nFigments = 60"));      \
  Open();                                                      \
  Step(Trigger(7));                                            \
  Step(Input(), 1100.0f);                                      \
  ASSERT_EQ(-432.0f, m_pViewer->m_fScrollPosition)

// The arrows' hit boxes (32 x 64): the previous page's lets go of the menu
// selection whenever the mouse is elsewhere, whatever it selected; the next
// page's, alone on the first page, keeps it.
TEST_F(FigmentViewerDrawing, ThePreviousPageArrowLetsGoOfTheSelectionWhenTheMouseLeavesIt) {
  // The count must be raised before Open, which reads it: 60 figments make three pages, so the
  // second has a neighbour on either side.
  ASSERT_TRUE(m_H.Run(m_pHelper, "self.nFigments = 60"));
  Open();
  EUIMenu menu;
  struct Move {
    float x, y;
    int over;
  };
  // Each expectation depends on the moves before it. On the first page 3 is taken once and then
  // stays, even at (60, 300), where no previous-page arrow exists.
  const Move first[] = {{570.0f, 300.0f, 3}, {10.0f, 10.0f, 3}, {60.0f, 300.0f, 3}};
  // Here both arrows are up. Leaving either one gives -1, even when the next-page arrow had set 3,
  // because the previous-page box clears the shared index whenever the mouse is outside it.
  const Move middle[] = {{60.0f, 300.0f, 2}, {10.0f, 10.0f, -1}, {570.0f, 300.0f, 3},
                         {10.0f, 10.0f, -1}, {60.0f, 300.0f, 2}, {570.0f, 300.0f, 3}, {200.0f, 300.0f, -1}};
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page ? "the middle page" : "the first page");
    if (page) {
      Step(Trigger(7));
      Step(Input(), 1100.0f);
      ASSERT_EQ(-432.0f, m_pViewer->m_fScrollPosition);
    }
    m_pViewer->m_iMouseOverIndex = -1;
    // Drawing adds boxes to a shared list, so the boxes of the page before must go first or they
    // would still answer the mouse.
    GetMenuHitBoxes().Empty();
    m_pViewer->RequestRender();
    const Move* moves = page ? middle : first;
    const size_t n = page ? sizeof(middle) / sizeof(middle[0]) : sizeof(first) / sizeof(first[0]);
    for (size_t i = 0; i < n; ++i) {
      m_H.App().m_vMouse = EVec2(moves[i].x, moves[i].y);
      menu.UpdateMouseSelection();
      EXPECT_EQ(moves[i].over, m_pViewer->m_iMouseOverIndex) << moves[i].x << "," << moves[i].y;
    }
  }
}

// Over an open message box the zoom and exit buttons still take the mouse;
// the arrows and the figments do not.
TEST_F(FigmentViewerDrawing, OverAnOpenMessageBoxOnlyTheButtonsRegisterHitBoxes) {
  OPEN_ON_THE_MIDDLE_PAGE();
  EMessageBoxManager boxes;
  m_H.App().m_pMessageBoxManager = &boxes;
  for (bool bOpen : {false, true}) {
    SCOPED_TRACE(bOpen ? "a message box open" : "no message box");
    if (bOpen) {
      boxes.AddMessageBox("Wait", 4, nullptr, true);
      ASSERT_TRUE(boxes.IsMessageBoxActive());
    }
    GetMenuHitBoxes().Empty();
    // Both passes are needed: between them they register the buttons, the arrows and the figment
    // cells.
    m_pViewer->RequestRender();
    m_pViewer->OffscreenRender();
    std::set<int> items;
    int figments = 0;
    const EArray<EMenuBox>& hits = GetMenuHitBoxes();
    for (int i = 0; i < hits.Num(); ++i) {
      // A box's target tells its kind: buttons and arrows write to m_iMouseOverIndex, figment
      // cells to m_iSelected. The values are 0 zoom, 1 exit, 2 previous page and 3 next page.
      if (hits[i].m_pTarget == &m_pViewer->m_iMouseOverIndex) items.insert(hits[i].m_iValue);
      if (hits[i].m_pTarget == &m_pViewer->m_iSelected) ++figments;
    }
    EXPECT_EQ(bOpen ? std::set<int>({0, 1}) : std::set<int>({0, 1, 2, 3}), items);
    // Of the 60 figments only the 24 on the shown page have boxes.
    EXPECT_EQ(bOpen ? 0 : 24, figments);
  }
  // The manager is a local variable, so the application must drop its pointer before the test
  // returns.
  m_H.App().m_pMessageBoxManager = nullptr;
}

// The help text: wrapped to 158.5 at the help scale, its lines 25 apart
// from y 440 at the help position's x.
TEST_F(FigmentViewerDrawing, TheHelpTextIsWrappedTo158AndAHalfWithLines25Apart) {
  const std::string help =
      "Move the stick to choose a figment, press the triggers to turn the page and zoom in to see it closely";
  ASSERT_TRUE(m_H.Run(m_H.GlobalScript(), "self.StringTable = {Global = {GLZD356TO = '" + help + "'}, Level = {}}"));
  Open();
  EFont* pFont = m_H.App().GetFont((unsigned)m_H.App().m_iMainFont);
  ASSERT_NE(nullptr, pFont);
  const EVec2 scale = ELanguageInfo::GetFigmentJoystickTextScale();
  const float x = ELanguageInfo::GetFigmentJoystickTextPos().x;
  EArray<EString> lines, wider;
  // The expected lines come from the font's own wrapping at the same scale, so the test holds no
  // line breaks of its own. The wrap at 200 is there to show that this text breaks differently at
  // another width; if it did not, a wrong width would go unnoticed.
  pFont->WordWrap(help.c_str(), 158.5f, lines, scale.x);
  pFont->WordWrap(help.c_str(), 200.0f, wider, scale.x);
  ASSERT_GE(lines.Num(), 3);
  ASSERT_NE(lines.Num(), wider.Num()) << "the text tells the width apart";
  m_pRec->Clear();
  m_pViewer->RequestRender();
  std::string joined;
  for (int i = 0; i < lines.Num(); ++i) {
    // The first three lines are looked for at y 440, 465 and 490.
    const OverlayRecorder::Text* t = TextAt(x, 440.0f + 25.0f * (float)i);
    ASSERT_NE(nullptr, t) << "line " << i;
    EXPECT_EQ(std::string(*lines[i]), t->text) << "line " << i;
    EXPECT_EQ(scale.x, t->scale.x);
    EXPECT_EQ(1.0f, t->colour.w);
    joined += t->text;
  }
  // No line may follow the expected ones, and the last word of the text must have been drawn, so
  // it is neither wrapped further nor cut short.
  EXPECT_EQ(nullptr, TextAt(x, 440.0f + 25.0f * (float)lines.Num()));
  EXPECT_NE(std::string::npos, joined.find("closely"));
}

}  // namespace

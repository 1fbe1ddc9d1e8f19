// The quick-pick power buttons: layout, recharge fill, the not-available
// badge, ammunition, the programming flight and what hides them.
#include "HUDBench.h"

#include <cmath>

#include "Game/tests/harness/SampleArt.h"
#include "VERirezo/TextureManager.h"

#include "Entity/PlayerEntity.h"
#include "Entity/PsiBlastManager.h"
#include "Game/BubbleControlHandler.h"
#include "Game/PersistentHUD.h"
#include "TWGraphics/Color.h"

namespace {

using hudtest::HUDBench;
typedef EUserInterfaceManager UIM;

// A power-selection handler that answers as the test says.
class TestBubble : public EBubbleControlHandler {
public:
  explicit TestBubble(GameApp* pApp) : EBubbleControlHandler(pApp) {}
  // The unsigned cast turns a negative q into a huge number, so the one comparison rejects both
  // ends of the range.
  unsigned GetTextureForPresetPower(int q) override { return (unsigned)q < 3 ? m_ah[q] : 0; }
  // Power 0, the value of an empty quick pick, never counts as disabled, and the default -1
  // matches none of the powers 1 to 3 that SetUp assigns.
  bool IsPowerDisabled(int iPower) override { return iPower != 0 && iPower == m_iDisabled; }
  // The slot counts as ready from a fraction of 1 upwards. The index is not checked, so it must be
  // 0 to 2.
  bool IsPowerReady(int iSlot, float* pf) override {
    if (pf) *pf = m_af[iSlot];
    return m_af[iSlot] >= 1.0f;
  }
  uint32_t m_ah[3] = {0, 0, 0};
  float m_af[3] = {1.0f, 1.0f, 1.0f};
  int m_iDisabled = -1;
};

class PowerButtons : public HUDBench {
protected:
  void SetUp() override {
    HUDBench::SetUp();
    // A skip or fatal failure inside the base SetUp returns only from that call, so it is tested
    // again here. m_pBubble then stays null, which TearDown relies on.
    if (IsSkipped() || HasFatalFailure()) return;
    m_pBubble = new TestBubble(&App());
    // Each button gets a texture of its own, so a test can tell the buttons' sprites apart by
    // handle alone.
    for (int q = 0; q < 3; ++q) m_pBubble->m_ah[q] = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 64, 64, 1, 0);
    App().m_pBubbleControlHandler = m_pBubble;
    App().m_pPsiBlastManager = &m_Blasts;
    // Quick picks 0, 1 and 2 hold powers 1, 2 and 3.
    for (int q = 0; q < 3; ++q) EBubbleControlHandler::SetQuickPickPower((QUICKPICK)q, 1 + q);
  }
  void TearDown() override {
    if (m_pBubble) {
      for (int q = 0; q < 3; ++q) m_pRenderer->DeleteTexture(m_pBubble->m_ah[q], true);
      App().m_pBubbleControlHandler = nullptr;
      delete m_pBubble;
    }
    // The app points into this fixture's own m_Blasts, so the pointer is cleared before the
    // fixture goes away.
    if (m_pH) App().m_pPsiBlastManager = nullptr;
    // The picks are set through the class and not through m_pBubble, so deleting the handler does
    // not clear them. Left set, they would carry over into the next test.
    for (int q = 0; q < 3; ++q) EBubbleControlHandler::SetQuickPickPower((QUICKPICK)q, 0);
    HUDBench::TearDown();
  }
  EPersistentHUD& Buttons() { return *UI().GetPersistentHUD(); }
  // One frame of the buttons alone, recorded afresh.
  void ButtonsFrame(float ms) {
    App().m_fRealDeltaTime = ms / 1000.0f;
    // The recorder and the sprite queue are both emptied before drawing, so counts and searches
    // afterwards see this frame alone.
    m_pRec->Clear();
    App().m_pSpriteManager->ResetFrame();
    Buttons().Render();
  }
  // The crop of the queued sprite of the texture whose colour is fully
  // bright: the share of its height the texture box keeps.
  float BrightCrop(uint32_t h) {
    EDataArray<ESprite>* pArray = App().m_pSpriteManager->GetSpriteArray();
    // GetHighestUsed is an index and not a count, hence the inclusive bound.
    for (int i = 0; i <= pArray->GetHighestUsed(); ++i) {
      const ESprite& s = (*pArray)[i];
      // Passes over free slots, other textures and the dim copy, whose alpha of 0.3 leaves the
      // colour's top byte far below 0xFF.
      if (!s.m_id || s.m_hTexture != h || (s.m_dwColor >> 24) != 0xFF) continue;
      // A box ending where the full frame ends gives 1, and one whose end lies 0.74 further gives
      // 0.26. The -1 below means no bright sprite was queued.
      return 1.0f - (s.m_TexBox.vMax.y - cg_TexFrameFlipY.vMax.y);
    }
    return -1.0f;
  }

  TestBubble* m_pBubble = nullptr;
  EPsiBlastManager m_Blasts;
};

// The expected crops fit 0.26 + 0.372 * fraction, held within 0 to 1: a fraction of 1 gives 0.632,
// 2 gives 1.004 and is cut to 1, and -1 gives -0.112 and is raised to 0.
TEST_F(PowerButtons, LayoutAndRechargeFill) {
  const EVec2 where[3] = {EVec2(467, 314), EVec2(457, 354), EVec2(475, 274)};  // quick picks 0, 1, 2
  struct Case {
    float fraction, crop;
  } cases[] = {{0.0f, 0.26f}, {1.0f, 0.632f}, {2.0f, 1.0f}, {-1.0f, 0.0f}};
  for (const Case& c : cases) {
    // All three slots get the same fraction, so the result does not depend on which slot a button
    // asks about.
    for (float& f : m_pBubble->m_af) f = c.fraction;
    ButtonsFrame(16.0f);
    const std::vector<OverlayRecorder::Sprite> bg = Of(UIM::kTEX_QuickButtonBG);
    ASSERT_EQ(1u, bg.size());
    EXPECT_EQ(EVec2(479.0f, 317.0f), EVec2(bg[0].x, bg[0].y));
    EXPECT_EQ(EVec2(1.2f, 1.2f), bg[0].scale);
    EXPECT_EQ(0u, bg[0].layer);
    for (int q = 0; q < 3; ++q) {
      const std::vector<OverlayRecorder::Sprite> icon = m_pRec->SpritesOf(m_pBubble->m_ah[q]);
      // Each icon is drawn twice, dim and then bright, and only the bright copy is cropped to show
      // the recharge.
      ASSERT_EQ(2u, icon.size()) << q;
      EXPECT_EQ(where[q], EVec2(icon[0].x, icon[0].y)) << q;
      EXPECT_FLOAT_EQ(0.3f, icon[0].colour.w) << "the dim copy first";
      EXPECT_FLOAT_EQ(1.0f, icon[1].colour.w);
      EXPECT_EQ(EVec2(0.85f, 0.85f), icon[1].scale);
      EXPECT_NEAR(c.crop, BrightCrop(m_pBubble->m_ah[q]), 1e-5f) << c.fraction;
    }
  }
  EXPECT_EQ(3, m_pRec->m_nIcons) << "the three key labels";
}

// With the sample's pictures, each button's icon sits on a socket of the
// background: the background is socket-painted under the icon's middle and
// all round it out to nine tenths of the icon's painted radius.
TEST_F(PowerButtons, TheSampleIconsSitOnTheirSockets) {
  const char* const kIcons[3] = {"Textures/HUD/Quick_telekinesisBIG.tga", "Textures/HUD/Quick_levitationBIG.tga",
                                 "Textures/HUD/Quick_confusionBIG.tga"};
  EGameTextureManager* pTextures = App().GetGameTextureManager();
  sampleart::Picture icons[3], background;
  ASSERT_TRUE(background.Read(sampleart::SampleFolder() / "Textures/HUD/Quick_Button_BG_PCnaked.tga"));
  for (int q = 0; q < 3; ++q) {
    // The game loads the copy in the harness's folder, while the test measures the same picture
    // straight from the sample folder.
    ASSERT_TRUE(sampleart::CopyPicture(m_pH->Folder(), kIcons[q])) << kIcons[q];
    ASSERT_TRUE(icons[q].Read(sampleart::SampleFolder() / kIcons[q]));
    // AddTexture answers a texture id, but sprites carry the renderer's handle, so the id is
    // converted before it is stored.
    m_pBubble->m_ah[q] = pTextures->GetTextureHandle(pTextures->AddTexture(kIcons[q], 8, nullptr));
    ASSERT_NE(0u, m_pBubble->m_ah[q]);
  }
  ButtonsFrame(16.0f);
  const uint32_t hBackground = UI().GetTexture(UIM::kTEX_QuickButtonBG);
  const ESprite* pBackground = nullptr;
  const ESprite* apIcon[3] = {nullptr, nullptr, nullptr};
  for (const ESprite* s : sampleart::Queued(*App().m_pSpriteManager)) {
    if (s->m_hTexture == hBackground) pBackground = s;
    for (int q = 0; q < 3; ++q)
      if (s->m_hTexture == m_pBubble->m_ah[q] && !apIcon[q]) apIcon[q] = s;  // the uncropped dim copy
  }
  ASSERT_NE(nullptr, pBackground);
  const sampleart::Rect bg = sampleart::QuadOf(*pBackground);
  for (int q = 0; q < 3; ++q) {
    ASSERT_NE(nullptr, apIcon[q]) << q;
    // The painted part of the icon is measured, not its whole quad, so a transparent margin does
    // not count towards the radius.
    const sampleart::Rect icon = icons[q].PaintedIn(sampleart::QuadOf(*apIcon[q]));
    const float cx = (icon.l + icon.r) * 0.5f, cy = (icon.t + icon.b) * 0.5f, r = (icon.r - icon.l) * 0.5f;
    // Nine points are tried: k = -1 is the middle, and 0 to 7 go round the circle in steps of 45
    // degrees.
    for (int k = -1; k < 8; ++k) {
      const float a = (float)k * 3.14159265f / 4.0f, d = k < 0 ? 0.0f : 0.9f * r;
      const float x = cx + d * cosf(a), y = cy + d * sinf(a);
      // The screen point becomes a share of the background's quad, 0 at its left or top edge and 1
      // at its right or bottom.
      EXPECT_GE(background.AlphaAt((x - bg.l) / (bg.r - bg.l), (y - bg.t) / (bg.b - bg.t)), 200)
          << "quick pick " << q << " at (" << x << ", " << y << ") is off its socket";
    }
  }
}

TEST_F(PowerButtons, AmmunitionForConfusionAndMarksmanshipOnly) {
  const uint32_t hInfinity = UI().GetNumberTextureHandle(UIM::kNUM_INFINITY);
  // Power 7 counts the ammunition in m_Blasts. Pick 1 keeps power 2 from SetUp, so finding exactly
  // two signs also shows that power 2 has no count.
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_0, 7);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_2, 7);
  // An ammunition of -1 is drawn as the infinity sign instead of digits.
  m_Blasts.SetAmmo(-1);
  ButtonsFrame(16.0f);
  std::vector<OverlayRecorder::Sprite> inf = m_pRec->SpritesOf(hInfinity);
  ASSERT_EQ(2u, inf.size()) << "quick picks 2 and 0";
  // Positions are the icon's place plus an offset: pick 2 gives (466, 327) and pick 0 gives (458,
  // 364).
  EXPECT_EQ(EVec2(475.0f + 13.0f - 22.0f, 274.0f + 53.0f), EVec2(inf[0].x, inf[0].y));
  EXPECT_EQ(EVec2(467.0f + 13.0f - 22.0f, 314.0f + 50.0f), EVec2(inf[1].x, inf[1].y));
  EXPECT_EQ(EVec2(28.0f / 32.0f, 24.0f / 32.0f), inf[0].scale) << "the sign fills 28 x 24";
  EXPECT_EQ(3u, inf[0].layer);

  m_Blasts.SetAmmo(25);
  // Moving pick 2 to a power without a count leaves pick 0 as the only one drawing digits, so each
  // digit of 25 is found once.
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_2, 3);
  ButtonsFrame(16.0f);
  const std::vector<OverlayRecorder::Sprite> five = m_pRec->SpritesOf(Digit(5)), two = m_pRec->SpritesOf(Digit(2));
  ASSERT_EQ(1u, five.size());
  ASSERT_EQ(1u, two.size());
  EXPECT_EQ(EVec2(480.0f, 364.0f), EVec2(five[0].x, five[0].y));
  EXPECT_EQ(480.0f - hudtest::kDIGIT_W / 2.0f, two[0].x) << "half a digit to the left";
  EXPECT_TRUE(m_pRec->SpritesOf(hInfinity).empty());

  // Confusion counts the global script's ammunition.
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.player = {stats = {confusionAmmo = 3}}"));
  // m_Blasts still holds 25 here, so a 3 without any 5 proves that power 5 reads the script's
  // number.
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_0, 5);
  ButtonsFrame(16.0f);
  EXPECT_EQ(1u, m_pRec->SpritesOf(Digit(3)).size());
  EXPECT_TRUE(m_pRec->SpritesOf(Digit(5)).empty());
}

TEST_F(PowerButtons, ProgrammingFliesThreeHundredMsAndKeepsTheBadgeOffItsTarget) {
  const uint32_t hBadge = UI().GetTexture(UIM::kTEX_BadgeNotAvailable);
  // Pick 1 holds power 2, so only the middle button is disabled and exactly one badge is expected.
  m_pBubble->m_iDisabled = EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_1);
  ButtonsFrame(16.0f);
  ASSERT_EQ(1u, m_pRec->SpritesOf(hBadge).size()) << "the disabled power's badge";
  const uint32_t hOld = m_pBubble->m_ah[1];
  m_pBubble->m_ah[1] = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 64, 64, 1, 0);
  Buttons().ProgramButton(kQUICKPICK_1);
  EXPECT_TRUE(Buttons().IsBadgeAnimating());
  // Five frames of 50 ms make 250 ms, still inside the flight; the 60 ms frame after the loop
  // brings it to 310 ms.
  for (int k = 1; k <= 5; ++k) {
    ButtonsFrame(50.0f);
    EXPECT_TRUE(Buttons().m_bProgramming) << k;
    EXPECT_EQ(hOld, Buttons().Button(kQUICKPICK_1).m_hTexture) << "the old icon until the flight lands";
    std::vector<OverlayRecorder::Sprite> badge = m_pRec->SpritesOf(hBadge);
    // The button under the flight is disabled as well, so a second badge would show here if it
    // were not held back.
    ASSERT_EQ(1u, badge.size()) << "only the flying icon's badge";
    EXPECT_EQ(5u, badge[0].layer);
  }
  ButtonsFrame(60.0f);
  EXPECT_FALSE(Buttons().m_bProgramming);
  EXPECT_EQ(m_pBubble->m_ah[1], Buttons().Button(kQUICKPICK_1).m_hTexture);
  EXPECT_EQ(Buttons().Button(kQUICKPICK_1).m_vPosition, Buttons().m_vFlightPos);
  // TearDown deletes the handle now in m_ah[1], so the replaced one has to be deleted here, once
  // no button shows it.
  m_pRenderer->DeleteTexture(hOld, true);

  // A pop lasts 100 ms.
  Buttons().ActivatePower(kQUICKPICK_0);
  // 50 ms falls inside the pop, and the next 60 ms make 110 ms, just past its end.
  ButtonsFrame(50.0f);
  EXPECT_TRUE(Buttons().m_bActivating);
  ButtonsFrame(60.0f);
  EXPECT_FALSE(Buttons().m_bActivating);
}

TEST_F(PowerButtons, HiddenByTheHUDFlagTheDebugDisplayAndConfusion) {
  EPlayerEntity* pPlayer = App().GetPlayer1();
  ASSERT_NE(nullptr, pPlayer);
  struct Case {
    const char* what;
    bool hide;
    int debug;
    bool confused;
    bool drawn;
  } cases[] = {{"plain", false, 0, false, true},
               {"HUD hidden", true, 0, false, false},
               {"debug display", false, 3, false, false},
               {"confused", false, 0, true, false}};
  // Each case after the first turns on a single cause, so a failure names the one that did not
  // hide the buttons.
  for (const Case& c : cases) {
    App().m_bHideHUD = c.hide;
    App().m_DebugHooks.DebugDisplay = c.debug;
    pPlayer->SetConfused(c.confused);
    ButtonsFrame(16.0f);
    EXPECT_EQ(c.drawn, !Of(UIM::kTEX_QuickButtonBG).empty()) << c.what;
  }
  // The last case leaves the player confused, so the plain state is restored before the fades are
  // tested.
  pPlayer->SetConfused(false);
  App().m_bHideHUD = false;
  App().m_DebugHooks.DebugDisplay = 0;

  // Cut-scenes fade the buttons over a second of real time.
  App().m_fRealDeltaTime = 0.25f;
  // Each call takes the frame's real time off the alpha, so 0.25 s leaves 0.75.
  Buttons().SetCutsceneHide();
  EXPECT_FLOAT_EQ(0.75f, Buttons().GetAlpha());
  // Five more calls would reach -0.5, and the six that follow would add 1.5, so the exact 0 and 1
  // show that both ends are clamped.
  for (int i = 0; i < 5; ++i) Buttons().SetCutsceneHide();
  EXPECT_EQ(0.0f, Buttons().GetAlpha());
  for (int i = 0; i < 6; ++i) Buttons().SetCutsceneShow();
  EXPECT_EQ(1.0f, Buttons().GetAlpha());
  // The buttons are numbered 0 to 2, so 7 checks that an index out of range is tolerated.
  Buttons().SetQuickPowerButton(7);
  Buttons().SetQuickPowerButton(2);
  EXPECT_TRUE(Buttons().Button(2).m_bSet);
  Buttons().ResetButton(2);
  EXPECT_FALSE(Buttons().Button(2).m_bSet);
  EXPECT_EQ(0u, Buttons().Button(2).m_hTexture);
}

}  // namespace

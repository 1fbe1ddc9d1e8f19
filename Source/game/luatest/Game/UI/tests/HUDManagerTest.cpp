// The HUD owner: its textures and digits, the order and the rules of its
// frame, the lives display, the inventory button and the demo end screen.
#include "HUDBench.h"

#include <climits>
#include <cmath>

#include "Game/MenuControlHandler.h"
#include "Game/ProfileControlHandler.h"
#include "Game/DialogChoiceControlHandler.h"

namespace {

using hudtest::HUDBench;
typedef EUserInterfaceManager UIM;

// Tests drive the shared bench one Frame at a time and then read what the sprite recorder kept.
// FirstOf turns that record into a drawing order, so two textures can be compared by which one was
// drawn earlier.
class HUDManager : public HUDBench {
protected:
  // Every counter pinned up, the health bar filling in.
  void ShowEverything() {
    Stat("psiHealth", "12");
    Stat("maxHealth", "12");
    // The three item counters are held up by the script flag, so a frame draws them with no pickup
    // and no inventory request behind them.
    UI().GetArrowHead()->ScriptShowCollectable(true);
    UI().GetPsiCards()->ScriptShowCollectable(true);
    UI().GetRankCounter()->ScriptShowCollectable(true);
  }
  // Index of the first recorded sprite of the texture, -1 when none.
  int FirstOf(uint32_t h) const {
    // The scan runs from the front, so a smaller result means drawn earlier. A missing texture
    // gives -1, which sorts below every real index, so callers have to rule that out before
    // comparing.
    for (size_t i = 0; i < m_pRec->m_Sprites.size(); ++i)
      if (m_pRec->m_Sprites[i].hTexture == h) return (int)i;
    return -1;
  }
};

// Each row gives a value and the four places it should fill. Leading places stay empty while inner
// zeros are drawn: 42 leaves thousands and hundreds at 0, but 905 has a real zero digit in the
// tens. -1 alone gives the infinity picture, and anything longer than four characters, such as
// 10000 or "-1000", gives no digit at all.
TEST_F(HUDManager, NumbersSplitIntoTheirPlaces) {
  struct Case {
    int value;
    int thousands, hundreds, tens, ones;  // digit index, -1 none, 11 infinity
  } cases[] = {
      {-1, -1, -1, -1, 11}, {7, -1, -1, -1, 7}, {0, -1, -1, -1, 0}, {42, -1, -1, 4, 2},
      {905, -1, 9, 0, 5},   {1234, 1, 2, 3, 4}, {9999, 9, 9, 9, 9}, {10000, -1, -1, -1, -1},
      // Other negatives: the places of their text, the sign taking one.
      {-5, -1, -1, -1, 5},  {-123, -1, 1, 2, 3}, {-1000, -1, -1, -1, -1}, {INT_MIN, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    unsigned t, h, te, o;
    UI().GetNumberTexture(c.value, t, h, te, o);
    // An empty place is reported as texture handle 0, so -1 in the table becomes 0 and other
    // entries become the handle of that digit picture.
    auto want = [&](int i) { return i < 0 ? 0u : Digit(i); };
    EXPECT_EQ(want(c.thousands), t) << c.value;
    EXPECT_EQ(want(c.hundreds), h) << c.value;
    EXPECT_EQ(want(c.tens), te) << c.value;
    EXPECT_EQ(want(c.ones), o) << c.value;
  }
  // With every digit handle non-zero, the 0 that marks an empty place cannot be mistaken for a
  // loaded picture.
  for (int i = 0; i < UIM::kNUM_NUMBER_TEXTURES; ++i) EXPECT_NE(0u, Digit(i)) << i;
  EXPECT_EQ(EVec2((float)hudtest::kDIGIT_W, (float)hudtest::kDIGIT_H), UI().GetNumberTextureDimensions());
}

// Three outcomes are told apart: a listed texture is deleted and its slot redirected, an unlisted
// one such as the left brain background keeps both texture and slot, and a member holding a
// texture id keeps the id although the texture behind it is gone.
TEST_F(HUDManager, UnloadingTheTexturesDeletesTheListedOnesAndPointsTheSlotsAtTheLuminanceTexture) {
  EGameTextureManager* pTextures = App().m_pGameTextureManager;
  // The slots are compared with this handle after the unload, so it has to be a real texture; with
  // 0 a redirected slot would look the same as an emptied one.
  App().m_hBlackTexture = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
  // Known names give back the ids they were loaded with.
  auto idOf = [&](const char* path) { return pTextures->AddTexture(path, 1, nullptr); };
  const unsigned idHalo = idOf("WorkResource\\Textures\\HUD\\Brain_Halo.tga");
  const unsigned idDigit = idOf("workresource\\textures\\hud\\Number_3.tga");
  const unsigned idLeft = idOf("WorkResource\\Textures\\HUD\\Brain_BG_left.tga");
  const unsigned idRank = idOf("workresource\\textures\\HUD\\Rank.tga");
  const unsigned idSprite = UI().GetTexture(UIM::kTEX_ArrowheadSprite);
  const uint32_t hLeft = UI().GetTexture(UIM::kTEX_BrainBGLeft);
  // The handles must exist before the unload, otherwise the zeros expected after it would prove
  // nothing.
  ASSERT_NE(0u, pTextures->GetTextureHandle(idHalo));
  ASSERT_NE(0u, pTextures->GetTextureHandle(idSprite));

  UI().UnloadHUDTextures();
  for (unsigned id : {idHalo, idDigit, idSprite}) EXPECT_EQ(0u, pTextures->GetTextureHandle(id)) << id;
  for (unsigned id : {idLeft, idRank}) EXPECT_NE(0u, pTextures->GetTextureHandle(id)) << "kept " << id;
  const int slots[] = {UIM::kTEX_BrainHalo, UIM::kTEX_BrainBorder0, UIM::kTEX_BrainBorder0 + 3, UIM::kTEX_Brain1 + 2,
                       UIM::kTEX_Arrowhead, UIM::kTEX_ArrowheadRipple, UIM::kTEX_PsiCard, UIM::kTEX_PsiCardRipple,
                       UIM::kTEX_LifeHead};
  for (int i : slots) EXPECT_EQ(App().m_hBlackTexture, UI().GetTexture(i)) << i;
  for (int i = 0; i < UIM::kNUM_NUMBER_TEXTURES; ++i) EXPECT_EQ(App().m_hBlackTexture, Digit(i)) << i;
  EXPECT_EQ(hLeft, UI().GetTexture(UIM::kTEX_BrainBGLeft));
  EXPECT_EQ(idSprite, UI().GetTexture(UIM::kTEX_ArrowheadSprite)) << "an id member keeps its id";
  // The digit size is remembered apart from the textures, so layout code still gets 16 x 32 after
  // the unload.
  EXPECT_EQ(EVec2((float)hudtest::kDIGIT_W, (float)hudtest::kDIGIT_H), UI().GetNumberTextureDimensions());
  // A second unload has nothing left to delete or reset.
  const uint32_t hBlack = App().m_hBlackTexture;
  // With the replacement handle set to 0, a second pass that rewrote the slots would leave 0 in
  // them. Finding the old handle still there shows that the pass touched nothing.
  App().m_hBlackTexture = 0;
  UI().UnloadHUDTextures();
  EXPECT_EQ(hBlack, UI().GetTexture(UIM::kTEX_BrainHalo));
  m_pRenderer->DeleteTexture(hBlack, true);
}

// The first part checks the drawing order health, arrowheads, rank, cards. The table then runs one
// frame for each way of hiding the HUD and checks counters, power buttons and the sprite list as a
// whole separately, because they do not disappear together.
TEST_F(HUDManager, CountersDrawInTheirOrderAndWhatHidesThem) {
  m_pH->InitRealModes();
  ShowEverything();
  const uint32_t hHealth = UI().GetTexture(UIM::kTEX_BrainBGLeft), hArrow = UI().GetTexture(UIM::kTEX_Arrowhead),
                 hRank = UI().GetTexture(UIM::kTEX_Rank), hPsi = UI().GetTexture(UIM::kTEX_PsiCard);
  Frame(100.0f);
  const int health = FirstOf(hHealth), arrow = FirstOf(hArrow), rank = FirstOf(hRank), psi = FirstOf(hPsi);
  // Once health is known to be 0 or more, the chain of comparisons below also proves that the
  // other three were drawn, since a missing one would be -1 and break the chain.
  ASSERT_GE(health, 0);
  EXPECT_LT(health, arrow);
  EXPECT_LT(arrow, rank);
  EXPECT_LT(rank, psi);
  EXPECT_GT(UI().m_fArrowheadAlpha, 0.0f);
  EXPECT_EQ(UI().GetArrowHead()->GetAlpha(), UI().m_fArrowheadAlpha) << "the alphas script overlays read";
  EXPECT_EQ(UI().GetRankCounter()->GetAlpha(), UI().m_fRankAlpha);
  EXPECT_EQ(0.0f, UI().m_fHUDVisibility) << "pinned counters stay out of the HUD alpha";

  // The second HideHUD argument counts only together with the first: (1, 0) drops the power
  // buttons and keeps the counters, (1, 1) drops everything, and (0, 1) hides nothing. A dialogue
  // choice works the other way round from (1, 0), losing the counters and keeping the buttons.
  struct Case {
    const char* what;
    void* handler;  // made current for the frame
    bool hide, all;
    bool drawn;     // the counters
    bool anything;  // any sprite (the power buttons outlive the counters)
    bool buttons;   // the power buttons' background
  } cases[] = {
      {"plain", nullptr, false, false, true, true, true},
      {"HideHUD(1)", nullptr, true, false, true, true, false},
      {"HideHUD(1, 1)", nullptr, true, true, false, false, false},
      {"HideHUD(0, 1)", nullptr, false, true, true, true, true},
      {"menu handler", App().m_pMenuControlHandler, false, false, false, false, false},
      {"profile handler", App().m_pProfileControlHandler, false, false, false, false, false},
      {"dialogue choice", App().m_pDialogChoiceControlHandler, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    // A menu or profile row with a null handler would just repeat the plain frame, so the test
    // stops here with the row's name instead.
    ASSERT_TRUE(c.handler || !strstr(c.what, "handler")) << c.what;
    UI().HideHUD(c.hide, c.all);
    App().m_pControlHandler = static_cast<EControlHandler*>(c.handler);
    Frame(16.0f);
    // The handler is current for one frame and is taken away before the checks, so neither the
    // next row nor the tear-down sees it.
    App().m_pControlHandler = nullptr;
    EXPECT_EQ(c.anything, !m_pRec->m_Sprites.empty()) << c.what;
    EXPECT_EQ(c.buttons, !Of(UIM::kTEX_QuickButtonBG).empty()) << c.what;
    EXPECT_EQ(c.drawn, FirstOf(hArrow) >= 0) << c.what;
  }
  UI().HideHUD(false, false);
  EXPECT_FALSE(App().m_bHideHUD);
}

// The counters are pinned up first, so a frame with a single sprite shows that the end picture
// suppresses them. The game speed is 0 for as long as the picture is up, which is why its two time
// limits have to run on real time.
TEST_F(HUDManager, DemoEndScreenAloneAndItsTimedChoices) {
  ShowEverything();
  UI().EnableEndDemoTexture(true, true);
  EXPECT_EQ(0.0f, App().m_DebugHooks.GameSpeed);
  Frame(100.0f);
  ASSERT_EQ(1u, m_pRec->m_Sprites.size()) << "the picture alone";
  const OverlayRecorder::Sprite& s = m_pRec->m_Sprites[0];
  EXPECT_EQ(97u, s.layer);
  EXPECT_EQ(EVec2(0.0f, 0.0f), EVec2(s.x, s.y));
  EXPECT_EQ(EVec2(2.0f, 2.0f), s.scale) << "640 x 480 over a 320 x 240 picture";

  // Real time: the choices after 5 s, the quit after 25 s.
  float t = 100.0f;
  // t is the time shown so far, including the first frame. The loop stops at 4,900 ms with no text
  // yet, and the next frame reaches exactly 5,000 ms.
  for (; t < 4900.0f; t += 100.0f) Frame(100.0f);
  EXPECT_TRUE(m_pRec->m_Texts.empty());
  Frame(100.0f);
  t += 100.0f;
  ASSERT_EQ(2u, m_pRec->m_Texts.size()) << "the two choices from 5 s";
  EXPECT_EQ(std::string(App().LookupLocalizedString("/GLZG041TO/")), m_pRec->m_Texts[0].text);
  EXPECT_EQ(EVec2(500.0f, 455.0f), EVec2(m_pRec->m_Texts[0].x, m_pRec->m_Texts[0].y));
  EXPECT_EQ(std::string(App().LookupLocalizedString("/GLPC070TO/")), m_pRec->m_Texts[1].text);
  EXPECT_EQ(EVec2(30.0f, 455.0f), EVec2(m_pRec->m_Texts[1].x, m_pRec->m_Texts[1].y));
  EXPECT_EQ(98u, m_pRec->m_Texts[1].flags);
  EXPECT_FALSE(App().m_bQuit);
  // The same bracket is used for the quit: nothing at 24,900 ms, then two frames reach 25,000 and
  // 25,100 ms before the flag is checked.
  for (; t < 24900.0f; t += 100.0f) Frame(100.0f);
  EXPECT_FALSE(App().m_bQuit);
  Frame(100.0f);
  Frame(100.0f);
  EXPECT_TRUE(App().m_bQuit);

  // Switching the picture off gives the game its normal speed again and asks for the non-menu
  // sounds to resume.
  UI().EnableEndDemoTexture(false, false);
  EXPECT_EQ(1.0f, App().m_DebugHooks.GameSpeed);
  EXPECT_TRUE(App().m_bResumeNonMenuSoundRequest);
  // The quit flag is not reset by hiding the picture, so the test clears it by hand.
  App().m_bQuit = false;
  UI().UnloadLevel();
  EXPECT_FALSE(UI().IsShowingEndDemo());
}

// The display is driven purely by a change in the script's life count. Over 38 frames of 100 ms
// the test follows one pulse of the digit, the fade in, the hold and the fade out, with k standing
// for hundreds of milliseconds since the change.
TEST_F(HUDManager, LosingALifeFadesTheLivesInBouncesAndFadesOut) {
  Stat("ruziLives", "3");
  Stat("psiHealth", "8");
  Stat("maxHealth", "8");
  // The level starts with 3 lives, so 3 is the known count and the next frame shows nothing.
  // Lowering the stat afterwards is what starts the display.
  UI().InitLevel();
  Frame(100.0f);
  EXPECT_EQ(0.0f, UI().GetLivesHUDAlpha());
  Stat("ruziLives", "2");
  const float y = UI().GetHealthBar()->GetBottomPosition();
  for (int k = 1; k <= 38; ++k) {
    Frame(100.0f);
    // The pulse lasts 800 ms and follows half a sine wave: at k = 4, t is 0.5, the wobble is 0.35
    // and the scale peaks at 1.25. From k = 8 on t stays at 1 and the scale rests at 0.9.
    const float t = k <= 8 ? (float)k / 8.0f : 1.0f;
    const float wobble = sinf(t * 3.14159265f) * 0.35f;
    const std::vector<OverlayRecorder::Sprite> head = Of(UIM::kTEX_LifeHead);
    const std::vector<OverlayRecorder::Sprite> digits = Digits();
    // Head and digit are still recorded when their alpha has reached 0, as at k = 37 and 38, so
    // the count stays at one through the whole loop.
    ASSERT_EQ(1u, head.size()) << k;
    EXPECT_EQ(EVec2(40.0f, UI().GetHealthBar()->GetBottomPosition() - 50.0f), EVec2(head[0].x, head[0].y)) << k;
    ASSERT_EQ(1u, digits.size()) << k;
    EXPECT_EQ(117.0f, digits[0].x);
    EXPECT_EQ(y - 2.0f, digits[0].y);
    if (k <= 27) {
      // The old digit 3 gives way to 2 at k = 4, the moment the pulse is largest.
      EXPECT_EQ(Digit(k >= 4 ? 2 : 3), digits[0].hTexture) << "the new digit from 400 ms: " << k;
      EXPECT_NEAR(0.9f + wobble, digits[0].scale.x, 1e-5f) << k;
      EXPECT_NEAR(k >= 10 ? 1.0f : 0.1f * (float)k, UI().GetLivesHUDAlpha(), 1e-5f) << k;
    } else {
      // From 2,700 ms after the change the display fades over a second.
      EXPECT_NEAR(std::max(0.0f, 1.0f - 0.1f * (float)(k - 27)), UI().GetLivesHUDAlpha(), 1e-5f) << k;
    }
  }
  EXPECT_EQ(0.0f, UI().GetLivesHUDAlpha());
}

// With one life left the digit is at full alpha from the first frame, with no change of the count
// needed and no fade in.
TEST_F(HUDManager, TheLastLifeStaysUpAndPulsesEvery800ms) {
  Stat("ruziLives", "1");
  UI().InitLevel();
  for (int k = 1; k <= 20; ++k) {
    Frame(100.0f);
    const std::vector<OverlayRecorder::Sprite> digits = Digits();
    ASSERT_EQ(1u, digits.size());
    EXPECT_EQ(1.0f, digits[0].colour.w) << k;
    // The pulse repeats every eight frames. A remainder of 0 is the end of a pulse, so it maps to
    // 1 rather than 0; at k = 4, 12 and 20 the scale peaks at 1.25.
    const int phase = k % 8;
    const float wobble = sinf((phase ? (float)phase / 8.0f : 1.0f) * 3.14159265f) * 0.35f;
    EXPECT_NEAR(0.9f + wobble, digits[0].scale.x, 1e-5f) << k;
  }
}

// The 2,700 ms count from the moment the inventory is fully up, not from the call. With about a
// second of fading in, the hold ends near 3,700 ms, between the checks at 3,500 and 4,000 ms.
TEST_F(HUDManager, TheInventoryButtonFadesTheInventoryForTwoPointSevenSeconds) {
  UI().DisplayInventory(false, false);
  EXPECT_EQ(2700.0f, UI().GetInventoryTimer());
  for (int k = 0; k < 21; ++k) Frame(50.0f);  // up after a second
  EXPECT_EQ(1.0f, UI().GetInventoryAlpha());
  for (int k = 0; k < 49; ++k) Frame(50.0f);  // 3.5 s
  EXPECT_EQ(1.0f, UI().GetInventoryAlpha());
  for (int k = 0; k < 10; ++k) Frame(50.0f);  // 4 s: fading
  EXPECT_LT(UI().GetInventoryAlpha(), 1.0f);
  EXPECT_GT(UI().GetInventoryAlpha(), 0.0f);
  for (int k = 0; k < 20; ++k) Frame(50.0f);  // 5 s
  EXPECT_EQ(0.0f, UI().GetInventoryAlpha());

  // The health alone, and a level that forbids it.
  UI().DisplayInventory(true, true);
  EXPECT_EQ(2700.0f, UI().GetInventoryTimer());
  // Ten seconds pass here, far more than the 2,700 ms asked for, before the level settings change.
  Frame(5000.0f);
  Frame(5000.0f);
  Level("bBossBattle", "1");
  Level("bZolNoHealth", "1");
  // The timer is compared with its own value before the two calls, so both the health-only and the
  // full request are shown to leave it alone.
  const float fTimer = UI().GetInventoryTimer();
  UI().DisplayInventory(true, true);
  UI().DisplayInventory(false, false);
  EXPECT_EQ(fTimer, UI().GetInventoryTimer());
  EXPECT_EQ(kUSERITEMS_IDLE, UI().GetArrowHead()->m_iDisplayState) << "no fly-in in a boss battle";
}

// A nearer camera gives a shorter flight. Each row brackets the landing: at 400 units the
// arrowhead is still flying at 0.3 s and waiting at 0.4 s, while at 200 units it is waiting after
// the first 50 ms frame.
TEST_F(HUDManager, TheInventoryFlightDependsOnTheCameraDistance) {
  struct Case {
    float distance;
    float flying, landed;  // s
  } cases[] = {{200.0f, 0.0f, 0.05f}, {400.0f, 0.3f, 0.4f}, {700.0f, 0.45f, 0.55f}};
  for (const Case& c : cases) {
    // All rows share one arrowhead counter, so its state from the previous flight is cleared
    // before the camera moves.
    UI().GetArrowHead()->UnloadLevel();
    UI().GetArrowHead()->m_iDisplayState = kUSERITEMS_IDLE;
    m_pH->PoseCamera(EVec3(0.0f, 0.0f, c.distance), EVec3(0.0f, 0.0f, -1.0f));
    UI().DisplayInventory(false, false);
    EUserItems* a = UI().GetArrowHead();
    const EVec3 d = EVec3(0.0f, 0.0f, c.distance) - App().GetPlayer()->GetPosition();
    EXPECT_NEAR(sqrtf(d.x * d.x + d.y * d.y + d.z * d.z), a->m_fCameraDistance, 0.01f);
    float t = 0.0f;
    // The small slack absorbs the rounding of adding 0.05 again and again, which could otherwise
    // cost the loop its last frame.
    while (t + 0.05f <= c.flying + 1e-4f) {
      Frame(50.0f);
      t += 0.05f;
      EXPECT_EQ(kUSERITEMS_INVENTORY, a->m_iDisplayState) << c.distance << " at " << t;
    }
    while (t + 0.05f <= c.landed + 1e-4f) {
      Frame(50.0f);
      t += 0.05f;
    }
    EXPECT_EQ(kUSERITEMS_WAITING, a->m_iDisplayState) << c.distance;
    EXPECT_EQ(1.0f, a->m_fIconScale) << c.distance;
    if (c.distance > 310.0f) {
      EXPECT_EQ(a->m_vHomePosition, a->m_vDrawPosition);
    }
  }
}

// The rows differ in one script flag: with emoBagCollectionRunning at 0 the inventory returns for
// 2,700 ms after the cutscene, with 1 it does not return.
TEST_F(HUDManager, ACutsceneHidesTheCountersAndTheInventoryComesBackAfterIt) {
  int dummy = 0;
  // A non-null address stands for the cutscene. It points to a plain int, not a script object, so
  // it serves as a key to register and unregister and must not be used as an object.
  EScriptObject* pCutscene = reinterpret_cast<EScriptObject*>(&dummy);
  struct Case {
    const char* emoBag;
    float timerAfter;  // the inventory timer on the first frame after
  } cases[] = {{"0", 2700.0f}, {"1", 0.0f}};
  for (const Case& c : cases) {
    ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), std::string("self.levelScript.emoBagCollectionRunning = ") + c.emoBag));
    EUserItems* a = UI().GetArrowHead();
    // Counter and health bar are put in a shown state with plenty of time left, so the cutscene is
    // the reason they start to hide, not an expired timer.
    a->m_bHideRequest = false;
    a->m_fAlpha = 1.0f;
    a->m_fDisplayTimer = 100000.0f;
    UI().GetHealthBar()->m_iFadeState = 0;
    UI().GetHealthBar()->m_fShowTimer = 1000.0f;
    App().GetScriptVM()->RegisterCutscene(pCutscene);
    Frame(16.0f);
    EXPECT_TRUE(a->m_bHideRequest) << c.emoBag;
    EXPECT_EQ(1, UI().GetHealthBar()->m_iFadeState);
    EXPECT_EQ(0.0f, UI().GetInventoryTimer());
    App().GetScriptVM()->UnregisterCutscene(pCutscene);
    // The first frame after: the inventory timer is set, then counts from
    // the frame the inventory is fully up.
    Frame(0.0f);
    EXPECT_EQ(c.timerAfter, UI().GetInventoryTimer()) << c.emoBag;
    Frame(0.0f);
    EXPECT_EQ(c.timerAfter, UI().GetInventoryTimer()) << "once only: " << c.emoBag;
    // Ten seconds of frames let the returned inventory run out before the next row starts.
    for (int k = 0; k < 100; ++k) Frame(100.0f);
  }
}

}  // namespace

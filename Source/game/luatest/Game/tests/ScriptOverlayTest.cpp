// The overlays scripts place: sprites with their fades and HUD rules, 2D
// text faded on real time, and 3D text in the world, seen through the
// overlay recorder on a real renderer and sprite manager.
#include <fstream>
#include <map>
#include <string>

#include "DialogManager/DialogManager.h"
#include "Game/Camera.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/HealthBar.h"
#include "Game/UI/UserInterfaceManager.h"
#include "OverlayRecorder.h"
#include "PlbWriter.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/ETga.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Font.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Scene.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "VERirezo/tests/SpriteTestSupport.h"

namespace {

// Compares the four components exactly, alpha included, so it suits colours that should pass
// through unchanged. Computed alphas are checked with EXPECT_NEAR instead.
bool SameOverlayColour(const EVec4& a, const EVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

struct ActionOf : EMeshEntity {
  // Naming the setter through a derived struct lets the test reach it where plain callers may not.
  // The member pointer still applies to an ordinary EMeshEntity, so the entity passed in need not
  // be an ActionOf.
  static void Set(EMeshEntity* p, int iAction) { (p->*(&ActionOf::SetCurActionNumber))(iAction); }
};

// The sprite and text managers under test are members of the fixture. Each test steps them by
// hand: SpriteFrame sets the game clock and TextFrame the real one, then both read back what
// reached the recorder in that frame.
class ScriptOverlays : public spritetest::SpriteFixture {
protected:
  void SetUp() override {
    spritetest::SpriteFixture::SetUp();
    // A skip or fatal failure inside the base SetUp returns just from that function, so it has to
    // be tested here before m_pApp is used.
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* piece : {"left", "right", "middle"}) WriteTga(std::string("Brain_BG_") + piece + ".tga");
    ASSERT_TRUE(fonttest::WriteStartUpFonts(m_Dir));
    // The font must get number 1: it becomes the main font, and the lines in these tests ask for
    // font 1 by number.
    ASSERT_EQ(1u, m_pApp->LoadFont("fonts\\Bagel.twf"));
    m_pApp->m_iMainFont = 1;
    m_pApp->m_UserInterface.Setup();
    // Both clocks start at zero, so nothing ages until a frame helper sets a time.
    m_pApp->m_fRealDeltaTime = 0.0f;
    m_pApp->m_fSimDeltaTime = 0.0f;
    m_pApp->GetDialogManager()->Init(nullptr);
    // The picture is known in two ways: AddSprite takes the texture manager's id, while the
    // recorder finds drawn sprites by the handle. Its 64 x 32 size is what gives the pivot of (32,
    // 16) checked below.
    m_hPicture = Texture(64, 32);
    m_idPicture = m_pApp->m_pGameTextureManager->AddProceduralTexture(m_hPicture, true, "ScriptPicture");
    m_pApp->m_pSceneManager = new ESceneManager();
    m_pDomain = m_pApp->m_pSceneManager->GetCurrentScene()->GetRootDomain();
    m_Text.Startup();
    m_pRec = new OverlayRecorder();
  }
  // Also runs after a skipped SetUp, hence the test of m_pApp and the pointers that start as null.
  // Entities go before the scene manager whose domain they were created in, and the base fixture
  // comes last.
  void TearDown() override {
    delete m_pRec;
    m_Text.Shutdown();
    m_Sprites.PurgeSprites();
    if (m_pApp) {
      m_pApp->m_pThoughtBubble = nullptr;
      for (EMeshEntity* e : m_Entities) {
        // An entity that a test has already handed to DelayedDelete must not be queued twice.
        if (!e->IsDead()) m_pApp->DelayedDelete(e);
      }
      m_pApp->CleanupDestroyedEntities(false);
      // Normally null here, because the tests delete the handler themselves. It is still set when
      // an assertion ends a test while the bubble is open.
      delete m_pApp->m_pDialogChoiceControlHandler;
      m_pApp->m_pDialogChoiceControlHandler = nullptr;
      delete m_pApp->m_pSceneManager;
      m_pApp->m_pSceneManager = nullptr;
      m_pApp->GetDialogManager()->Shutdown();
    }
    if (EMeshManager::GetMeshManager()) EMeshManager::Destroy();
    spritetest::SpriteFixture::TearDown();
  }

  // A white 16 x 35 picture under Textures/HUD.
  void WriteTga(const std::string& name) {
    // The call is repeated for each picture; when the directory already exists mkdir fails, and
    // that result is ignored on purpose.
    mkdir((m_Dir + "/Textures").c_str(), 0755);
    mkdir((m_Dir + "/Textures/HUD").c_str(), 0755);
    EBitmap bitmap;
    bitmap.Init(16, 35, 0, nullptr, false);
    // Four bytes a pixel, 16 * 35 * 4 = 2240 in all, with every channel including alpha at full.
    memset(bitmap.Buffer(), 0xFF, 16 * 35 * 4);
    EFile* f = EWin32File::Open((m_Dir + "/Textures/HUD/" + name).c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE);
    ASSERT_NE(nullptr, f);
    ETGAFile tga;
    ASSERT_TRUE(tga.WriteImage(f, &bitmap));
    f->Close();
  }
  // The fade is in seconds and serves both for appearing and for going after RemoveSprite; a
  // negative one means no fade. Returns the sprite's id.
  uint32_t Add(float fade, const EVec4& colour = EVec4(1, 1, 1, 1), bool bCutscene = false) {
    return m_Sprites.AddSprite(m_idPicture, EVec2(100, 50), 1, 1, fade, 0, 1, 1, bCutscene, 1, colour);
  }
  // One game frame of the sprites: the recorded alphas of the picture.
  std::vector<float> SpriteFrame(float seconds) {
    // Recorder and sprite manager are both emptied first, so the result holds this frame's sprites
    // alone. An empty result means the picture was not queued, which differs from being queued at
    // alpha 0.
    m_pApp->m_fSimDeltaTime = seconds;
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    m_Sprites.RequestRenderAll();
    std::vector<float> out;
    for (const OverlayRecorder::Sprite& s : m_pRec->SpritesOf(m_hPicture)) out.push_back(s.colour.w);
    return out;
  }
  // Reads the stored alpha, not the drawn one, which the HUD may have lowered. The -1 for a
  // missing sprite keeps it apart from one that is still there at alpha 0.
  float Alpha(uint32_t id) {
    SScriptSprite* p = m_Sprites.GetSprite(id);
    return p ? p->m_vColor.w : -1.0f;
  }
  // One game frame of the text with the real frame time in milliseconds.
  void TextFrame(float ms) {
    // The clock is in seconds while the text fades are given in milliseconds, so 250 becomes 0.25.
    // The game clock is left alone.
    m_pApp->m_fRealDeltaTime = ms / 1000.0f;
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    m_Text.Render();
  }
  // Returns the slot, or -1 when all are taken. The position has fractions so that the rounding to
  // whole pixels can be seen, and the fades are in milliseconds.
  int Line(const char* text, float fadeIn = 0, float fadeOut = 0, bool bHigh = false, bool bBox = false) {
    return m_Text.AddLine2(text, EVec2(10.7f, 20.2f), EVec2(1.0f, 0.9f), EVec4(1, 1, 1, 1), EVec4(0, 0, 0, 1), fadeIn,
                           fadeOut, 1, bHigh, false, bBox, 600, 0);
  }
  // The drawn texts that read s (the wrapping leaves a space where it broke
  // a line).
  std::vector<const OverlayRecorder::Text*> TextsOf(const std::string& s) const {
    // The pointers lead into the recorder's own list, so they hold until the next TextFrame clears
    // it.
    std::vector<const OverlayRecorder::Text*> out;
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.text == s || t.text == s + " ") out.push_back(&t);
    return out;
  }
  EMeshEntity* Entity(const char* szName) {
    // Each entity made is remembered so that TearDown can delete it.
    EMeshEntity* e = EMeshEntity::Create(m_pDomain, szName);
    if (e) m_Entities.push_back(e);
    return e;
  }
  // The caller closes the bubble again with ResetDialogBubble, then deletes the handler and clears
  // the pointer.
  void OpenChoiceBubble() {
    m_pApp->m_pDialogChoiceControlHandler = new EDialogChoiceControlHandler(m_pApp);
    m_pApp->m_pDialogChoiceControlHandler->Activate(nullptr);
  }

  EScriptSpriteManager m_Sprites;
  EScriptTextManager m_Text;
  HTEXTURE m_hPicture = 0;
  unsigned m_idPicture = 0;
  EDomain* m_pDomain = nullptr;
  // Must not keep an entity past CleanupDestroyedEntities, since TearDown calls IsDead on each one
  // listed.
  std::vector<EMeshEntity*> m_Entities;
  OverlayRecorder* m_pRec = nullptr;
};

// ---- Script sprites ----

TEST_F(ScriptOverlays, SpriteIdsCountFromOneInALevelAndAreNotReused) {
  EXPECT_EQ(1u, Add(-1));
  EXPECT_EQ(2u, Add(-1));
  m_Sprites.RemoveSprite(2);  // no fade: gone at once
  EXPECT_EQ(nullptr, m_Sprites.GetSprite(2));
  EXPECT_EQ(3u, Add(-1));
  const SScriptSprite* p = m_Sprites.GetSprite(3);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(EVec2(32, 16), p->m_vPivot);
  EXPECT_TRUE(p->m_bFadeWithHUD);
  EXPECT_EQ(0, p->m_iHUDFadeMode);
  m_Sprites.PurgeSprites();
  EXPECT_EQ(0, m_Sprites.GetNumSprites());
  // A purge starts the count again, whereas removing sprite 2 above did not free its number.
  EXPECT_EQ(1u, Add(-1));
  // Unknown ids change nothing.
  m_Sprites.RemoveSprite(77);
  m_Sprites.ColorSprite(77, EVec4(0, 0, 0, 0));
  m_Sprites.SetSpriteEnableFadeForHUD(77, false, 2);
  EXPECT_EQ(1, m_Sprites.GetNumSprites());
}

TEST_F(ScriptOverlays, SpritesFadeInAndOutOnGameTimeAndGoTheFrameAfterTheyVanish) {
  const uint32_t id = Add(0.5f);
  // Half of the 0.5 s fade has passed, 0.25 / 0.5, so the alpha is 0.5.
  EXPECT_EQ(std::vector<float>{0.5f}, SpriteFrame(0.25f));
  EXPECT_EQ(std::vector<float>{0.5f}, SpriteFrame(0.0f)) << "the game stands still";
  EXPECT_EQ(std::vector<float>{1.0f}, SpriteFrame(0.25f));
  // The fade is complete by now, and further time does not push the alpha past 1.
  EXPECT_EQ(std::vector<float>{1.0f}, SpriteFrame(0.25f));
  m_Sprites.RemoveSprite(id);
  EXPECT_EQ(std::vector<float>{0.5f}, SpriteFrame(0.25f));
  // This frame brings the alpha to 0 but leaves the sprite in the list; the next frame is the one
  // that drops it.
  SpriteFrame(0.25f);
  EXPECT_EQ(0.0f, Alpha(id)) << "still there at alpha 0";
  EXPECT_TRUE(SpriteFrame(0.25f).empty());
  EXPECT_EQ(nullptr, m_Sprites.GetSprite(id));

  // Fade 0 fades in over the floor of 0.01 s.
  const uint32_t quick = Add(0.0f);
  // 0.005 s of the 0.01 s floor gives an alpha of 0.5.
  SpriteFrame(0.005f);
  EXPECT_NEAR(0.5f, Alpha(quick), 1e-5f);
  // Fade -1 keeps the colour's own alpha and goes at once.
  const uint32_t fixed = Add(-1.0f, EVec4(1, 1, 1, 0.3f));
  SpriteFrame(0.1f);
  EXPECT_NEAR(0.3f, Alpha(fixed), 1e-6f);
  m_Sprites.RemoveSprite(fixed);
  EXPECT_EQ(nullptr, m_Sprites.GetSprite(fixed));
  // A steady sprite that a script turns transparent stays.
  SpriteFrame(0.1f);
  m_Sprites.ColorSprite(quick, EVec4(1, 1, 1, 0));
  // With no fade time the alpha is not recomputed from a fade and stays at 0. Being transparent is
  // not enough to be dropped: that also takes a RemoveSprite.
  m_Sprites.GetSprite(quick)->m_fFadeTime = -1.0f;
  SpriteFrame(0.1f);
  EXPECT_NE(nullptr, m_Sprites.GetSprite(quick));
}

TEST_F(ScriptOverlays, SpritesYieldToTheHUDPartsTheirModeNames) {
  EUserInterfaceManager& ui = m_pApp->m_UserInterface;
  // The parts get different alphas so that the result tells which one decided.
  ui.GetHealthBar()->m_fAlpha = 0.2f;
  ui.m_fLivesAlpha = 0.6f;
  ui.m_fArrowheadAlpha = 0.1f;
  ui.m_fPsiCardAlpha = 0.5f;
  ui.m_fRankAlpha = 0.3f;
  struct Case {
    float visibility;
    bool bEnable;
    int mode;
    float alpha;
  } cases[] = {
      {0.75f, true, 0, 0.25f}, {0.75f, true, 1, 0.4f}, {0.75f, true, 2, 0.5f}, {0.75f, true, 7, 1.0f},
      {0.75f, false, 0, 1.0f}, {0.0f, true, 1, 1.0f},  {1.0f, true, 0, 0.0f},
  };
  for (const Case& c : cases) {
    m_Sprites.PurgeSprites();
    const uint32_t id = Add(-1);
    m_Sprites.SetSpriteEnableFadeForHUD(id, c.bEnable, c.mode);
    ui.m_fHUDVisibility = c.visibility;
    const std::vector<float> a = SpriteFrame(0.016f);
    ASSERT_EQ(1u, a.size());
    EXPECT_NEAR(c.alpha, a[0], 1e-6f) << c.visibility << " " << c.bEnable << " " << c.mode;
    EXPECT_EQ(1.0f, Alpha(id)) << "the stored colour keeps its alpha";
  }
}

TEST_F(ScriptOverlays, CutscenesChoiceAndThoughtBubblesHoldSpritesBack) {
  // The two differ in the cutscene flag: the second one may be seen while a cutscene runs.
  const uint32_t plain = Add(0.5f), shown = Add(0.5f, EVec4(1, 1, 1, 1), true);
  int dummy = 0;
  // Registering needs a pointer to tell the cutscene by, and the same one must be given to
  // UnregisterCutscene.
  EScriptObject* cutscene = reinterpret_cast<EScriptObject*>(&dummy);
  m_pApp->GetScriptVM()->RegisterCutscene(cutscene);
  EXPECT_EQ(1u, SpriteFrame(0.25f).size());
  // Asked for during the cutscene, but the fade-out starts once the cutscene ends. The stored
  // alpha is still the colour's own 1, because the fade-in has not been stepped either.
  m_Sprites.RemoveSprite(plain);
  SpriteFrame(1.0f);
  EXPECT_EQ(1.0f, Alpha(plain)) << "untouched during the cutscene";
  EXPECT_EQ(1.0f, Alpha(shown));
  m_pApp->GetScriptVM()->UnregisterCutscene(cutscene);
  // Now the removed sprite moves: 0.25 of 0.5 s takes it from 1 to 0.5, while the other one stays
  // at 1.
  EXPECT_EQ((std::vector<float>{0.5f, 1.0f}), SpriteFrame(0.25f)) << "fades on from where it stood";

  // The choice bubble: fades go on, nothing is queued.
  OpenChoiceBubble();
  EXPECT_TRUE(SpriteFrame(0.25f).empty());
  // Another 0.25 s went by under the bubble and ended the fade-out, although nothing was drawn.
  EXPECT_EQ(0.0f, Alpha(plain));
  m_pApp->m_pDialogChoiceControlHandler->ResetDialogBubble();
  delete m_pApp->m_pDialogChoiceControlHandler;
  m_pApp->m_pDialogChoiceControlHandler = nullptr;

  // The thought bubble opening or closing: nothing moves and nothing shows.
  EMeshEntity* bubble = Entity("Bubble");
  ASSERT_NE(nullptr, bubble);
  m_pApp->m_pThoughtBubble = bubble;
  m_Sprites.RemoveSprite(shown);
  // The two frames add up to the full 0.5 s fade. Had time counted, the shown sprite would have
  // reached 0 and the plain one, already at 0, would have been dropped.
  for (int action : {kBAS_Open, kBAS_Closing}) {
    ActionOf::Set(bubble, action);
    EXPECT_TRUE(SpriteFrame(0.25f).empty());
    EXPECT_EQ(1.0f, Alpha(shown));
    EXPECT_NE(nullptr, m_Sprites.GetSprite(plain));
  }
  // Neither opening nor closing, so the sprites move again: the plain one is dropped and the other
  // loses its first half.
  ActionOf::Set(bubble, -1);
  SpriteFrame(0.25f);
  EXPECT_EQ(nullptr, m_Sprites.GetSprite(plain));
  EXPECT_EQ(0.5f, Alpha(shown));
}

// ---- 2D script text ----

TEST_F(ScriptOverlays, TwentyLinesFitAndASlotIsUsedAgainAfterItsFadeOut) {
  for (int i = 0; i < 20; ++i) ASSERT_EQ(i, Line("x", 0, 100));
  EXPECT_EQ(-1, Line("x"));
  m_Text.RemoveLine2(7);
  TextFrame(50);
  EXPECT_EQ(-1, Line("x")) << "still fading out";
  // 50 + 50 ms completes the 100 ms fade-out. Unlike a sprite, the line gives up its slot in the
  // same render that ends its fade.
  TextFrame(50);
  EXPECT_EQ(nullptr, m_Text.GetLine2(7));
  EXPECT_EQ(7, Line("x"));
  EXPECT_EQ(7, m_Text.m_iLastSlot2D);
  // Numbers outside the slots are ignored by every operation.
  for (int slot : {-1, -2, 20, 1000}) {
    m_Text.RemoveLine2(slot);
    m_Text.AdjustLine2(slot, EVec2(1, 1), EVec2(1, 1), EVec4(0, 0, 0, 0), EVec4(0, 0, 0, 0), "y");
    m_Text.SetDrawPriority(slot, 9);
    m_Text.SetTextEnableFadeForHUD2(slot, false);
    EXPECT_EQ(nullptr, m_Text.GetLine2(slot));
  }
  m_Text.PurgeAllLines();
  EXPECT_EQ(0, Line("x"));
}

TEST_F(ScriptOverlays, NegativeAdjustmentsKeepTheStoredValuesAndAlphasStay) {
  const int slot = Line("first");
  // Each component is judged by itself: a negative one keeps what is stored, so y becomes 240
  // while x stays 10.7. A null text keeps the old text, and the alphas given here are not taken.
  m_Text.AdjustLine2(slot, EVec2(-1, 240), EVec2(-1, -1), EVec4(-1, -1, -1, 0.5f), EVec4(-1, -1, -1, 0.2f),
                     nullptr);
  const EScriptTextLine2D* p = m_Text.GetLine2(slot);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(EVec2(10.7f, 240.0f), p->m_vPosition);
  EXPECT_EQ(EVec2(1.0f, 0.9f), p->m_vScale);
  EXPECT_TRUE(SameOverlayColour(EVec4(1, 1, 1, 1), p->m_vFontColor));
  EXPECT_TRUE(SameOverlayColour(EVec4(0, 0, 0, 1), p->m_vFontShadeColor));
  EXPECT_STREQ("first", p->m_szText);
  // Zero is a real value and replaces the stored one, as x shows; -3 counts as negative just like
  // -1. The 300 characters are cut to 254.
  m_Text.AdjustLine2(slot, EVec2(0, -3), EVec2(2, -1), EVec4(0.5f, -1, 0, 0), EVec4(-1, 1, -1, 0),
                     std::string(300, 'z').c_str());
  EXPECT_EQ(EVec2(0.0f, 240.0f), p->m_vPosition);
  EXPECT_EQ(EVec2(2.0f, 0.9f), p->m_vScale);
  EXPECT_TRUE(SameOverlayColour(EVec4(0.5f, 1, 0, 1), p->m_vFontColor));
  EXPECT_TRUE(SameOverlayColour(EVec4(0, 1, 0, 1), p->m_vFontShadeColor));
  EXPECT_EQ(254u, strlen(p->m_szText));
}

TEST_F(ScriptOverlays, TextFadesOnRealTimeEvenWhileTheGameStandsStill) {
  m_pApp->m_fSimDeltaTime = 0.0f;
  const int slow = m_Text.AddLine2("slow", EVec2(10, 100), EVec2(1, 1), EVec4(1, 1, 1, 0.8f), EVec4(0, 0, 0, 1),
                                   1000, 400, 1, false, false, false, 600, 0);
  const int now = Line("now");
  // A quarter of the 1000 ms fade-in, times the colour's own alpha: 0.25 * 0.8 = 0.2.
  TextFrame(250);
  ASSERT_EQ(1u, TextsOf("slow").size());
  EXPECT_NEAR(0.2f, TextsOf("slow")[0]->colour.w, 1e-6f);
  EXPECT_EQ(1.0f, TextsOf("now")[0]->colour.w) << "fade-in 0: full at once";
  m_Text.RemoveLine2(now);
  TextFrame(0);
  EXPECT_TRUE(TextsOf("now").empty()) << "fade-out 0: gone at the first render";
  EXPECT_EQ(nullptr, m_Text.GetLine2(now));
  TextFrame(750);
  m_Text.RemoveLine2(slow);
  // The 750 ms above completed the fade-in. 100 of the 400 ms fade-out leave 0.75 * 0.8 = 0.6.
  TextFrame(100);
  EXPECT_NEAR(0.6f, TextsOf("slow")[0]->colour.w, 1e-6f);
  // The HUD takes its share of lines that yield to it.
  m_pApp->m_UserInterface.m_fHUDVisibility = 0.5f;
  // Frames of zero length redraw without moving the fade, so the change from 0.6 to 0.3 comes from
  // the HUD's half visibility alone.
  TextFrame(0);
  EXPECT_NEAR(0.3f, TextsOf("slow")[0]->colour.w, 1e-6f);
  m_Text.SetTextEnableFadeForHUD2(slow, false);
  TextFrame(0);
  EXPECT_NEAR(0.6f, TextsOf("slow")[0]->colour.w, 1e-6f);
  m_pApp->m_UserInterface.m_fHUDVisibility = 0.0f;
  // Hidden while the choice bubble asks; the clock stands too.
  OpenChoiceBubble();
  // 300 ms more would have finished the 400 ms fade-out, so the 0.6 seen after the bubble closes
  // shows that the clock stood.
  TextFrame(300);
  EXPECT_TRUE(m_pRec->m_Texts.empty());
  m_pApp->m_pDialogChoiceControlHandler->ResetDialogBubble();
  delete m_pApp->m_pDialogChoiceControlHandler;
  m_pApp->m_pDialogChoiceControlHandler = nullptr;
  TextFrame(0);
  EXPECT_NEAR(0.6f, TextsOf("slow")[0]->colour.w, 1e-6f);
}

TEST_F(ScriptOverlays, PlainLinesStepDownInWholePixelsAndBoxesGoThroughTheTextBox) {
  // The position (10.7, 20.2) is drawn at (10, 20), and the second line lands on 47, also a whole
  // pixel.
  const int low = Line("a\nb");
  // The high flag puts the line on layer 2 instead of 1, and the last argument reaches the drawing
  // call as its flags.
  const int high = m_Text.AddLine2("c", EVec2(300, 300), EVec2(1, 1), EVec4(1, 1, 1, 1), EVec4(0, 0, 0, 1), 0, 0, 1,
                                   true, false, false, 600, 4);
  TextFrame(16);
  ASSERT_EQ(1u, TextsOf("a").size());
  ASSERT_EQ(1u, TextsOf("b").size());
  EXPECT_EQ(10.0f, TextsOf("a")[0]->x);
  EXPECT_EQ(20.0f, TextsOf("a")[0]->y);
  EXPECT_EQ(10.0f, TextsOf("b")[0]->x);
  EXPECT_EQ(47.0f, TextsOf("b")[0]->y);
  EXPECT_EQ(1u, TextsOf("a")[0]->layer);
  EXPECT_TRUE(SameOverlayColour(EVec4(0, 0, 0, 1), TextsOf("a")[0]->shadow));
  EXPECT_EQ(2u, TextsOf("c")[0]->layer);
  EXPECT_EQ(4u, TextsOf("c")[0]->flags);
  // An explicit priority replaces the layer chosen by the high flag.
  m_Text.SetDrawPriority(high, 6);
  TextFrame(16);
  EXPECT_EQ(6u, TextsOf("c")[0]->layer);

  // A text box: the strip behind at the line's layer, the text above it.
  m_Text.PurgeAllLines();
  EXPECT_EQ(0, Line("boxed", 0, 0, false, true));
  TextFrame(16);
  EXPECT_EQ(1u, m_pRec->SpritesOf(m_pApp->m_UserInterface.GetTextBoxLeftTexture()).size());
  ASSERT_EQ(1u, TextsOf("boxed").size());
  EXPECT_EQ(2u, TextsOf("boxed")[0]->layer) << "the box's text goes above its strip";
  (void)low;

  // A font number the game lacks: not drawn, but the line ages.
  m_Text.PurgeAllLines();
  // Only font 1 was loaded, and this line asks for 9. It must age all the same, or its slot would
  // stay taken: 60 ms is past its 50 ms fade-out.
  const int nofont = m_Text.AddLine2("gone", EVec2(0, 0), EVec2(1, 1), EVec4(1, 1, 1, 1), EVec4(0, 0, 0, 1), 0, 50, 9,
                                     false, false, false, 600, 0);
  m_Text.RemoveLine2(nofont);
  TextFrame(60);
  EXPECT_TRUE(m_pRec->m_Texts.empty());
  EXPECT_EQ(nullptr, m_Text.GetLine2(nofont));
}

// ---- 3D script text ----

// A mesh entity whose mesh has the joints "rootJ" and "headJ" (40 above).
EMeshEntity* JointedEntity(ScriptOverlays* t, EMeshEntity* e, const std::string& dir) {
  PlbMeshDesc mesh;
  mesh.name = "Speaker";
  SkeletonDesc body;
  body.name = "Body";
  SkeletonJointDesc root;
  root.name = "rootJ";
  SkeletonJointDesc head;
  head.name = "headJ";
  head.position[1] = 40.0f;
  // The parent is an index into the joints list below, so the root has to stay first there.
  head.parent = 0;
  body.joints = {root, head};
  mesh.skeletons.push_back(body);
  const std::vector<uint8_t> bytes = MakeSingleMeshScene(mesh);
  // The temporary stream closes at the end of this statement, so the file is complete before
  // LoadMesh reads it.
  std::ofstream(dir + "/speaker.plb", std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
  EMeshManager::Get();
  (void)t;
  // A null entity and a failed load both come back as null, for the caller's assertion to catch.
  return e && e->LoadMesh("speaker.plb", kDATATYPE_LEVEL_MISC) ? e : nullptr;
}

TEST_F(ScriptOverlays, WorldTextFacesTheCameraOrFollowsABone) {
  const EEuler tilt(10, 20, 30);
  const int plain = m_Text.AddLine3("plain", EVec3(1, 2, 3), EVec3(1, 1, 1), EVec4(1, 0, 0, 1), EVec4(0, 0, 0, 1), 1,
                                    tilt, false, false);
  ASSERT_NE(-1, plain);
  EMeshEntity* e = JointedEntity(this, Entity("Speaker"), m_Dir);
  ASSERT_NE(nullptr, e);
  EJoint* head = e->GetMesh()->FindJoint("headJ");
  ASSERT_NE(nullptr, head);
  const int attached = m_Text.AddLine3("attached", EVec3(0, 5, 0), EVec3(1, 1, 1), EVec4(1, 1, 1, 1),
                                       EVec4(0, 0, 0, 1), 1, tilt, false, false);
  m_Text.AttachToEntityBone(attached, e, "headJ");
  // Attached just like the line before it, but with the facing flag set, to see which of the two
  // wins.
  const int facing = m_Text.AddLine3("facing", EVec3(0, 0, 0), EVec3(1, 1, 1), EVec4(1, 1, 1, 1), EVec4(0, 0, 0, 1),
                                     1, tilt, false, true);
  m_Text.AttachToEntityBone(facing, e, "headJ");
  ECamera camera;
  camera.SetRotation(EVec3(0, 0, -1), EVec3(0, 1, 0), EVec3(1, 0, 0));
  m_pApp->m_aCameraChannels[0].m_pCamera = &camera;
  TextFrame(16);
  // The camera is a local of this test, so the application must let go of it before the first
  // assertion that could leave the function.
  m_pApp->m_aCameraChannels[0].m_pCamera = nullptr;
  ASSERT_EQ(3u, m_pRec->m_Texts3D.size());
  std::map<std::string, const OverlayRecorder::Text3D*> by;
  // Keyed by text, which differs for each of the three lines. The pointers hold until the next
  // TextFrame.
  for (const OverlayRecorder::Text3D& t : m_pRec->m_Texts3D) by[t.text] = &t;
  for (const auto& kv : by) EXPECT_EQ(8u, kv.second->flags) << kv.first;
  EXPECT_EQ(EVec3(1, 2, 3), by["plain"]->position);
  EXPECT_EQ(tilt, by["plain"]->rotation);
  EXPECT_FALSE(by["plain"]->hasMatrix);
  EXPECT_TRUE(SameOverlayColour(EVec4(1, 0, 0, 1), by["plain"]->colour));

  // The bone's place in the world is the mesh's whole transform times the joint's pose. The line's
  // own offset is not part of the matrix.
  const EMat4 expected = e->GetMesh()->GetInclusiveTrans().Mul(head->m_mPose);
  ASSERT_TRUE(by["attached"]->hasMatrix);
  EXPECT_EQ(expected, by["attached"]->matrix);
  EXPECT_EQ(tilt, by["attached"]->rotation);

  const EVec3 eye = camera.GetRotationQuat().ToEuler();
  EXPECT_FALSE(by["facing"]->hasMatrix) << "a facing line ignores its attachment";
  EXPECT_EQ(EEuler(eye.x, eye.y, eye.z), by["facing"]->rotation);

  // A 200-character bone name keeps 127; a bone the mesh lacks: skipped,
  // said once.
  m_Text.AttachToEntityBone(attached, e, std::string(200, 'q').c_str());
  EXPECT_EQ(127u, strlen(m_Text.GetLine3(attached)->m_szBoneName));
  // Earlier messages are dropped so that the count covers the two frames below, which together
  // must report the missing bone once.
  gfxtest::Traces().clear();
  TextFrame(16);
  TextFrame(16);
  int said = 0;
  for (const std::string& s : gfxtest::Traces()) said += s.find("no bone") != std::string::npos;
  EXPECT_EQ(1, said);
  EXPECT_EQ(2u, m_pRec->m_Texts3D.size());

  // An entity on its way out is let go; the line draws unattached.
  m_Text.AttachToEntityBone(attached, e, "headJ");
  m_pApp->DelayedDelete(e);
  // Drawn between the request to delete and the actual deletion: in this frame the line must drop
  // its pointer, while the entity still exists.
  TextFrame(16);
  EXPECT_EQ(3u, m_pRec->m_Texts3D.size());
  m_pApp->CleanupDestroyedEntities(false);
  // The entity is gone now, and TearDown would otherwise use the stale pointer.
  m_Entities.clear();
  EXPECT_EQ(nullptr, m_Text.GetLine3(attached)->m_pAttachEntity);
  TextFrame(16);
  ASSERT_EQ(3u, m_pRec->m_Texts3D.size());
  for (const OverlayRecorder::Text3D& t : m_pRec->m_Texts3D) EXPECT_FALSE(t.hasMatrix) << t.text;

  // Removal frees the id and its slot.
  m_Text.RemoveLine3(plain);
  EXPECT_EQ(nullptr, m_Text.GetLine3(plain));
  // Removing it a second time must not touch another line. The count below depends on that: two
  // lines are left, 18 more make 20, and the next one is refused.
  m_Text.RemoveLine3(plain);
  for (int i = 0; i < 18; ++i)
    EXPECT_NE(-1, m_Text.AddLine3("more", EVec3(0, 0, 0), EVec3(1, 1, 1), EVec4(1, 1, 1, 1), EVec4(0, 0, 0, 1), 1,
                                  tilt, false, false));
  EXPECT_EQ(-1, m_Text.AddLine3("full", EVec3(0, 0, 0), EVec3(1, 1, 1), EVec4(1, 1, 1, 1), EVec4(0, 0, 0, 1), 1,
                                tilt, false, false));
}

}  // namespace

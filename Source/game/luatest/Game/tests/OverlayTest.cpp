// The screen overlays: stored and immediate 2D lines, hand-drawn clouds,
// the say-line bubble, the screen fade and movie subtitles, seen through the
// overlay recorder on a real renderer and sprite manager.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Game/BubbleControlHandler.h"
#include "OverlayFixture.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TwsWriter.h"
#include "VERirezo/TextureManager.h"

namespace {

class OverlayTest : public overlaytest::OverlayFixture {
protected:
  uint32_t Brush() const { return m_pLines->m_hBrushTexture; }
  void SimFrame(float ms) {
    m_pApp->m_fSimDeltaTime = ms / 1000.0f;
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    m_pLines->RequestRender();
  }
};

E2DLine Line(EVec2 a, EVec2 b, float fade = 0.0f) {
  E2DLine l;
  l.m_vStart = a;
  l.m_vEnd = b;
  l.m_fFadeTimeMS = fade;
  return l;
}

// ---- 2D lines ----

TEST_F(OverlayTest, StoredLinesFillTheRingThenAreRefusedWithATrace) {
  const E2DLine l = Line(EVec2(10, 10), EVec2(20, 10));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(i, m_pLines->AddLine(&l));
  gfxtest::Traces().clear();
  EXPECT_EQ(-1, m_pLines->AddLine(&l));
  int n = 0;
  for (const std::string& t : gfxtest::Traces()) n += t.find("2D lines are over the allocated amount") != std::string::npos;
  EXPECT_EQ(1, n);

  // Slot 0 is freed; the ring goes on from 0 and skips every live entry.
  m_pLines->RemoveLine(0);
  m_pLines->RemoveLine(-1);
  m_pLines->RemoveLine(100);
  SimFrame(16);
  EXPECT_EQ(nullptr, m_pLines->GetLine(0));
  EXPECT_EQ(0, m_pLines->AddLine(&l));
  m_pLines->RemoveLine(50);
  SimFrame(16);
  // The ring position is 1, slots 1..49 are live: the new line takes 50 and
  // orphans none.
  EXPECT_EQ(50, m_pLines->AddLine(&l));
  EXPECT_EQ(100, m_pLines->m_pLines->GetNumUsed());
  m_pLines->Purge();
  EXPECT_EQ(0, m_pLines->m_pLines->GetNumUsed());
}

TEST_F(OverlayTest, AStoredLineLaysBrushSpritesAlongItAndFadesOnSimulatedTime) {
  E2DLine l = Line(EVec2(100, 100), EVec2(260, 100), 1000.0f);
  const int slot = m_pLines->AddLine(&l);
  SimFrame(250);
  const std::vector<OverlayRecorder::Sprite> s = m_pRec->SpritesOf(Brush());
  ASSERT_EQ(32u, s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_NEAR(100.0f + 5.0f * (float)i, s[i].x, 1e-3f);
    EXPECT_EQ(20u, s[i].layer);
    EXPECT_NEAR(0.25f, s[i].colour.w, 1e-5f);
  }
  SimFrame(0);  // the game's time stands still
  EXPECT_NEAR(0.25f, m_pRec->SpritesOf(Brush())[0].colour.w, 1e-5f);
  SimFrame(750);
  EXPECT_NEAR(1.0f, m_pRec->SpritesOf(Brush())[0].colour.w, 1e-5f);

  // A fade-out with a positive fade time frees the line once it is done.
  m_pLines->RemoveLine(slot);
  SimFrame(500);
  EXPECT_NEAR(0.5f, m_pRec->SpritesOf(Brush())[0].colour.w, 1e-5f);
  ASSERT_NE(nullptr, m_pLines->GetLine(slot));
  SimFrame(500);
  EXPECT_EQ(nullptr, m_pLines->GetLine(slot));
  EXPECT_EQ(0, m_pLines->m_pLines->GetNumUsed());

  // Fade 0: full alpha at once; removed, gone on the next frame.
  l.m_fFadeTimeMS = 0.0f;
  const int s0 = m_pLines->AddLine(&l);
  SimFrame(0);
  EXPECT_NEAR(1.0f, m_pRec->SpritesOf(Brush())[0].colour.w, 1e-5f);
  m_pLines->RemoveLine(s0);
  SimFrame(0);
  EXPECT_EQ(nullptr, m_pLines->GetLine(s0));
}

TEST_F(OverlayTest, CurvesNeedFourPointsAndCloudsFollowTheirSizesAndPeriod) {
  const EVec3 pts[4] = {EVec3(0, 0, 0), EVec3(100, 100, 0), EVec3(200, 100, 0), EVec3(300, 0, 0)};
  m_pLines->DrawCurve(pts, 3, 10, 1.0f, cg_vWhite, 2);
  EXPECT_TRUE(m_pRec->SpritesOf(Brush()).empty());
  m_pLines->DrawCurve(pts, 4, 10, 1.0f, cg_vWhite, 2);
  const std::vector<OverlayRecorder::Sprite> seg = m_pRec->SpritesOf(Brush());
  ASSERT_FALSE(seg.empty());
  for (const OverlayRecorder::Sprite& s : seg) {
    EXPECT_GE(s.x, 99.0f);
    EXPECT_LE(s.x, 201.0f);
  }

  EMat4 at = cg_mIdentity;
  at.SetTranslation(EVec3(320, 240, 0));
  m_pApp->m_iFrameCount = 1000;
  auto cloud = [&](float sx, float sy) {
    m_pRec->Clear();
    m_pLines->DrawHanddrawnCloud(at, sx, sy, cg_vWhite, 0, 0, 0, 0, 0, 0);
    std::vector<std::pair<float, float>> out;
    for (const OverlayRecorder::Sprite& s : m_pRec->SpritesOf(Brush())) out.emplace_back(s.x, s.y);
    return out;
  };
  EXPECT_TRUE(cloud(10, 10).empty());
  const auto positive = cloud(200, 100);
  EXPECT_FALSE(positive.empty());
  EXPECT_EQ(positive, cloud(-200, -100));

  std::vector<std::vector<std::pair<float, float>>> first;
  // From the second frame after the first call the outline repeats every
  // 11 shapes of 120 frames.
  for (int f = 1001; f < 1002 + 1320 + 130; ++f) {
    m_pApp->m_iFrameCount = f;
    const auto shape = cloud(200, 100);
    if (f >= 1002 && f < 1002 + 130)
      first.push_back(shape);
    else if (f >= 1002 + 1320)
      EXPECT_EQ(first[(size_t)(f - 1002 - 1320)], shape) << f;
  }
  EXPECT_NE(first[5], first[60]);  // it moves
}

// ---- Say-line bubbles ----

TEST_F(OverlayTest, BubbleTimesComeFromTheCueOrTheWords) {
  ASSERT_EQ(0, Say("one two three"));
  EXPECT_FLOAT_EQ(1500.0f, SayLines()->m_pCurrent->m_fRemainingMS);
  m_Sound.m_uCueLength = 4200;
  ASSERT_EQ(0, Say("one two three", false, 7));
  EXPECT_FLOAT_EQ(4200.0f, SayLines()->m_pCurrent->m_fRemainingMS);
  EXPECT_FALSE(SayLines()->IsDialogDone((unsigned short)0));
  EXPECT_TRUE(SayLines()->IsDialogDone((unsigned short)3));

  m_pApp->m_DebugHooks.Subtitles = false;
  EXPECT_EQ(-1, Say("hidden"));
  m_pApp->m_DebugHooks.Subtitles = true;

  // Chatter wraps narrower, outlives DeleteAllDialog(false) and never pages.
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "word ";
  ASSERT_EQ(0, Say(longText.c_str(), true));
  ESayLineEntity* b = SayLines()->m_pCurrent;
  for (int i = 0; i < b->m_aLines.Num(); ++i) EXPECT_LE(Width(*b->m_aLines[i]), 263.0f + 20.0f);
  EXPECT_GE(b->m_aLines.Num(), 4);
  EXPECT_FALSE(SayLines()->DeleteAllDialog(false));
  for (int f = 0; f < 200; ++f) DialogFrame(10);
  EXPECT_EQ(0, SayLines()->m_iTopLine);
  EXPECT_TRUE(m_pRec->SpritesOf(SayLines()->m_hArrowTexture).empty());
  for (const OverlayRecorder::Text& t : m_pRec->m_Texts) EXPECT_EQ(std::string::npos, t.text.find("AButton"));
  EXPECT_TRUE(SayLines()->DeleteAllDialog(true));
  EXPECT_FALSE(SayLines()->IsActive());
}

TEST_F(OverlayTest, ALongBubblePagesEveryLineTimeAndGoesWhenItsTimeIsUp) {
  // Eight wrapped lines over 4,000 ms: a line time of 500 ms.
  std::string text;
  for (int i = 0; i < 8; ++i) text += "mmmmmmmmmmmmmmmmmmmm ";
  ASSERT_EQ(0, Say(text.c_str()));
  ESayLineDisplayManager* say = SayLines();
  ASSERT_EQ(8, say->m_pCurrent->m_aLines.Num());
  say->SetCurrentSaylineLineTime(4000.0f);
  int t = 0;
  int topAt[6] = {0, -1, -1, -1, -1, -1};
  while (say->IsActive() && t < 5000) {
    DialogFrame(10);
    t += 10;
    if (say->IsActive() && say->m_iTopLine < 6 && topAt[say->m_iTopLine] < 0) topAt[say->m_iTopLine] = t;
  }
  EXPECT_EQ(690, topAt[1]);
  EXPECT_EQ(3450, topAt[5]);
  EXPECT_EQ(4000, t);

  // A stalled frame counts 47 ms.
  ASSERT_EQ(0, Say("one two three"));
  DialogFrame(5000);
  EXPECT_FLOAT_EQ(1500.0f - 47.0f, say->m_pCurrent->m_fRemainingMS);
}

}  // namespace

// ---- Screen fade ----

namespace {

class FadeTest : public OverlayTest {
protected:
  void FadeFrame(EScreenFade& fade, float simSeconds, float realSeconds) {
    m_pApp->m_fSimDeltaTime = simSeconds;
    m_pApp->m_fRealDeltaTime = realSeconds;
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    fade.PreProcess();
  }
};

TEST_F(FadeTest, ABlackFadeOutRunsOnSimulatedTimeAndEndsTransparent) {
  m_pApp->m_hWhiteTexture = Brush();
  EScreenFade fade;
  EXPECT_TRUE(fade.FadeIsTransparent());
  fade.InitScreenFade(EVec4(0, 0, 0, 1), "", EVec4(0, 0, 0, 0), "", 0.5f, false, 50);
  EXPECT_EQ(EScreenFade::kKIND_FADE_OUT_START, fade.GetKind());
  FadeFrame(fade, 0.0f, 0.25f);  // time scale 0: stands still
  EXPECT_FLOAT_EQ(0.0f, fade.GetCurrentState().m_fProgress);
  FadeFrame(fade, 0.25f, 0.0f);
  std::vector<OverlayRecorder::Sprite> s = m_pRec->SpritesOf(Brush());
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ(49u, s[0].layer);  // the end layer under the start layer
  EXPECT_FLOAT_EQ(0.0f, s[0].colour.w);
  EXPECT_EQ(50u, s[1].layer);
  EXPECT_FLOAT_EQ(0.5f, s[1].colour.w);
  EXPECT_FLOAT_EQ(0.5f, fade.GetCurrentState().m_vColor.w);
  EXPECT_FLOAT_EQ(0.5f, fade.GetCurrentState().m_fProgress);
  FadeFrame(fade, 0.25f, 0.0f);
  EXPECT_TRUE(fade.FadeIsTransparent());
  EXPECT_FLOAT_EQ(1.0f, fade.GetCurrentState().m_fProgress);
  FadeFrame(fade, 0.25f, 0.0f);
  EXPECT_TRUE(m_pRec->m_Sprites.empty());

  // A real-time fade runs while the game stands still.
  fade.InitScreenFade(EVec4(0, 0, 0, 1), nullptr, EVec4(0, 0, 0, 0), nullptr, 0.5f, true, 50);
  FadeFrame(fade, 0.0f, 0.25f);
  EXPECT_FLOAT_EQ(0.5f, fade.GetCurrentState().m_fProgress);
}

TEST_F(FadeTest, AFadeInHoldsTheEndLayerAndEqualAlphasFadeTheStartOut) {
  m_pApp->m_hWhiteTexture = Brush();
  EScreenFade fade;
  fade.InitScreenFade(EVec4(0, 0, 0, 0), "", EVec4(1, 1, 1, 1), "", 2.0f, false, 50);
  EXPECT_EQ(EScreenFade::kKIND_FADE_IN_END, fade.GetKind());
  for (int i = 0; i < 3; ++i) FadeFrame(fade, 1.0f, 0.0f);
  std::vector<OverlayRecorder::Sprite> s = m_pRec->SpritesOf(Brush());
  ASSERT_EQ(2u, s.size()) << "still drawn after the end";
  EXPECT_EQ(49u, s[0].layer);
  EXPECT_FLOAT_EQ(1.0f, s[0].colour.x);
  EXPECT_FLOAT_EQ(1.0f, s[0].colour.w);
  EXPECT_FLOAT_EQ(0.0f, fade.GetDuration());
  EXPECT_FALSE(fade.FadeIsTransparent());

  fade.InitScreenFade(EVec4(0, 0, 0, 1), "", EVec4(1, 1, 1, 1), "", 1.0f, false, 50);
  EXPECT_EQ(EScreenFade::kKIND_FADE_OUT_START, fade.GetKind());
  FadeFrame(fade, 0.5f, 0.0f);
  EXPECT_FLOAT_EQ(0.5f, fade.GetStartColor().w);
  EXPECT_FLOAT_EQ(1.0f, fade.GetEndColor().w);
  EXPECT_FLOAT_EQ(0.5f, fade.GetCurrentState().m_vColor.w);
}

TEST_F(FadeTest, AnEndTextureIsStretchedUntintedAndTheBubbleHidesTheFade) {
  WriteTga("Textures/fadepic.tga", 64, 32);
  EScreenFade fade;
  fade.InitScreenFade(EVec4(0, 0, 0, 0), "", EVec4(0.2f, 0.3f, 0.4f, 0.8f), "Textures/fadepic.tga", 1.0f, false, 50);
  EXPECT_STREQ("Textures/fadepic.tga", fade.GetCurrentState().m_szTexture);
  FadeFrame(fade, 1.0f, 0.0f);
  ASSERT_EQ(2u, m_pRec->m_Sprites.size());
  const OverlayRecorder::Sprite& end = m_pRec->m_Sprites[0];
  EXPECT_EQ(49u, end.layer);
  EXPECT_FLOAT_EQ(10.0f, end.scale.x);
  EXPECT_FLOAT_EQ(15.0f, end.scale.y);
  EXPECT_FLOAT_EQ(1.0f, end.colour.x);
  EXPECT_FLOAT_EQ(1.0f, end.colour.z);
  EXPECT_FLOAT_EQ(0.8f, end.colour.w);

  EBubbleControlHandler bubble(m_pApp);
  bubble.m_iBubbleState = 2;
  m_pApp->m_pBubbleControlHandler = &bubble;
  fade.InitScreenFade(EVec4(0, 0, 0, 1), "", EVec4(0, 0, 0, 0), "", 1.0f, false, 50);
  FadeFrame(fade, 0.5f, 0.0f);
  EXPECT_TRUE(m_pRec->m_Sprites.empty());
  EXPECT_FLOAT_EQ(0.5f, fade.GetCurrentState().m_fProgress) << "advances while hidden";
  m_pApp->m_pBubbleControlHandler = nullptr;
}

}  // namespace

// ---- Movie subtitles ----

namespace {

class MovieSubtitles : public OverlayTest {
protected:
  void SetUp() override {
    OverlayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_pSay = SayLines();
  }
  void WriteTws(const std::string& rel, const std::string& text) {
    std::string path = m_Dir;
    size_t start = 0;
    for (size_t slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
      path += "/" + rel.substr(start, slash - start);
      mkdir(path.c_str(), 0755);
    }
    ASSERT_TRUE(twswriter::Write(m_Dir + "/" + rel, text));
  }
  // A head picture, as the content folder holds them.
  void WriteHead(const char* szFile) {
    std::string path = m_Dir;
    for (const char* d : {"Textures", "UI", "Sayline Heads"}) {
      path += std::string("/") + d;
      mkdir(path.c_str(), 0755);
    }
    ASSERT_TRUE(gfxtest::WritePlainDDS(path + "/" + szFile, kTEXTUREFORMAT_8888, 8, 8));
  }
  void Callback(float ms) {
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    ESayLineDisplayManager::SaylineCallback(ms);
  }
  void EndMovie() {
    m_pSay->DeleteAllDialog(true);
    m_pSay->m_aPrerenderTimings.Empty();
    m_pSay->CleanupPrerender();
  }
  int Traced(const std::string& text) {
    int n = 0;
    for (const std::string& t : gfxtest::Traces()) n += t.find(text) != std::string::npos;
    return n;
  }
  ESayLineDisplayManager* m_pSay = nullptr;
};

TEST_F(MovieSubtitles, LinesStartAsTheMovieClockPassesThemAndLastTheirTime) {
  // Written as the content does: "\r" line ends and an empty line.
  WriteHead("OverrideAsif.dds");
  WriteTws("movies/ASIF.tws", "ASIF002NP/ x 1500 y 4000\r\rLOIN008LR/ x 1600 y 2000\r");
  m_pSay->InitPrerenderSayline("movies/ASIF.zoe");
  ASSERT_EQ(2, m_pSay->m_aPrerenderTimings.Num());
  // Speakers missing from the table keep their codes.
  EXPECT_STREQ("ASIF002NP", m_pSay->m_aPrerenderTimings[0].m_szCode);
  EXPECT_STREQ("LOIN008LR", m_pSay->m_aPrerenderTimings[1].m_szCode);
  EXPECT_STREQ("AS", m_pSay->m_szMoviePrefix);
  EXPECT_TRUE(m_pSay->m_bPrerenderMode);

  for (int i = 0; i < 15; ++i) {
    Callback(100.0f);
    EXPECT_FALSE(m_pSay->IsActive()) << i;
  }
  Callback(100.0f);  // the clock reaches 1,600
  ASSERT_TRUE(m_pSay->IsActive());
  EXPECT_TRUE(m_pRec->m_Texts.empty()) << "a starting line draws nothing";
  EXPECT_FLOAT_EQ(2500.0f, m_pSay->m_pCurrent->m_fRemainingMS);
  EXPECT_FLOAT_EQ(32.0f, m_pSay->m_pCurrent->GetPosition().x);
  EXPECT_FLOAT_EQ(325.0f, m_pSay->m_pCurrent->GetPosition().y);
  EXPECT_NE(0u, m_pSay->m_pCurrent->m_hHead) << "the head override of the line";

  Callback(100.0f);  // the second line replaces the first
  ASSERT_TRUE(m_pSay->IsActive());
  EXPECT_FLOAT_EQ(400.0f, m_pSay->m_pCurrent->m_fRemainingMS);
  for (int i = 0; i < 3; ++i) {
    Callback(100.0f);
    EXPECT_TRUE(m_pSay->IsActive()) << i;
    EXPECT_FALSE(m_pRec->m_Texts.empty()) << "drawn on movie time";
  }
  Callback(100.0f);
  EXPECT_FALSE(m_pSay->IsActive());
  EndMovie();
  EXPECT_FALSE(m_pSay->m_bPrerenderMode);
}

TEST_F(MovieSubtitles, TheTimingFileReplacesOnlyTheFileNamesExtension) {
  WriteTws("movies/v1.2/ASIF.tws", twswriter::Text({{"ASIF002NP", 10, 20}}));
  WriteTws("movies/v1.tws", twswriter::Text({{"WRONG01XX", 10, 20}, {"WRONG02XX", 30, 40}}));
  m_pSay->InitPrerenderSayline("movies/v1.2/ASIF.zoe");
  ASSERT_EQ(1, m_pSay->m_aPrerenderTimings.Num());
  EXPECT_STREQ("ASIF002NP", m_pSay->m_aPrerenderTimings[0].m_szCode);
  EndMovie();

  gfxtest::Traces().clear();
  m_pSay->InitPrerenderSayline("movies/NONE.zoe");
  EXPECT_EQ(1, Traced("Prerender subtitle file: movies/NONE.tws not found"));
  EXPECT_EQ(0, m_pSay->m_aPrerenderTimings.Num());
  Callback(100.0f);  // nothing to show
  EXPECT_FALSE(m_pSay->IsActive());
  EndMovie();
}

TEST_F(MovieSubtitles, DamagedTimingFilesAreRefusedWhole) {
  const std::string longToken(400, 'A');
  const char* const texts[] = {
      "GOOD001TO/ x 10 y 20\nBAD002TO/ x ten y 20\n",  // a time that is no number
      "GOOD001TO/ x 10 y 20\nSHORT/ x\n",             // fields missing
      "X/ x 10 y 20\n",                               // no speaker key
  };
  for (const char* text : texts) {
    WriteTws("movies/BAD.tws", text);
    gfxtest::Traces().clear();
    m_pSay->InitPrerenderSayline("movies/BAD.zoe");
    EXPECT_EQ(0, m_pSay->m_aPrerenderTimings.Num()) << text;
    EXPECT_EQ(1, Traced("Prerender subtitle file: movies/BAD.tws timing line")) << text;
    EndMovie();
  }
  // A token longer than the fields is refused, not overrun.
  WriteTws("movies/BAD.tws", longToken + "/ x 10 y 20\n");
  m_pSay->InitPrerenderSayline("movies/BAD.zoe");
  EXPECT_EQ(0, m_pSay->m_aPrerenderTimings.Num());
  EndMovie();
}

TEST_F(MovieSubtitles, TheBubbleShowingBeforeTheMovieReturnsAfterIt) {
  ASSERT_EQ(0, Say("one two three four five six seven eight nine ten", false, 0, 900.0f));
  ESayLineDisplayManager* say = m_pSay;
  say->m_fBubbleAgeMS = 120.0f;
  say->m_fPageClockMS = 80.0f;
  say->m_fScrollClockMS = 40.0f;
  say->m_iTopLine = 1;
  const float remaining = say->m_pCurrent->m_fRemainingMS;
  const int lines = say->m_pCurrent->m_aLines.Num();

  WriteTws("movies/TALK.tws", twswriter::Text({{"TALK001TO", 0, 500}}));
  say->InitPrerenderSayline("movies/TALK.zoe");
  EXPECT_FALSE(say->IsActive()) << "put aside during the movie";
  Callback(100.0f);
  EXPECT_TRUE(say->IsActive());
  EndMovie();

  ASSERT_TRUE(say->IsActive());
  EXPECT_FLOAT_EQ(remaining, say->m_pCurrent->m_fRemainingMS);
  EXPECT_EQ(lines, say->m_pCurrent->m_aLines.Num());
  EXPECT_FLOAT_EQ(120.0f, say->m_fBubbleAgeMS);
  EXPECT_FLOAT_EQ(80.0f, say->m_fPageClockMS);
  EXPECT_FLOAT_EQ(40.0f, say->m_fScrollClockMS);
  EXPECT_EQ(1, say->m_iTopLine);
  EXPECT_FALSE(say->m_bSavedBubble);
}

TEST_F(MovieSubtitles, HeadsLoadedForTheMovieGoAfterItAndTheLevelsStay) {
  EGameTextureManager* textures = m_pApp->GetGameTextureManager();
  const char* const orla = "workresource\\Textures\\UI\\Sayline Heads\\Orla.dds";
  const char* const tamsin = "workresource\\Textures\\UI\\Sayline Heads\\Tamsin.dds";
  WriteHead("Orla.dds");
  WriteHead("Tamsin.dds");
  textures->AddTexture(tamsin, 8, nullptr);  // the level's
  WriteTws("movies/HEAD.tws", twswriter::Text({{"HEAD001TO", 0, 500}, {"HEAD002TI", 600, 900}}));
  m_pSay->InitPrerenderSayline("movies/HEAD.zoe");
  ASSERT_EQ(2, m_pSay->m_aPrerenderTimings.Num());
  EXPECT_NE(0u, m_pSay->m_aPrerenderTimings[0].m_hHead);
  EXPECT_NE(0u, m_pSay->m_aPrerenderTimings[1].m_hHead);
  EXPECT_EQ(1, m_pSay->m_aPrerenderTextures.Num());
  EXPECT_NE(nullptr, textures->FindTextureByName(orla));
  EndMovie();
  EXPECT_EQ(nullptr, textures->FindTextureByName(orla));
  EXPECT_NE(nullptr, textures->FindTextureByName(tamsin));
}

}  // namespace

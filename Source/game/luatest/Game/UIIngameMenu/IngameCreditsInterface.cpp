/*
 * Rolls the credits: rows of a heading and names climb the screen, and an ending roll also sets
 * pictures between them. Init fills the rows and resets the scroll; an ending roll then stays
 * hidden until SetupAssets has added its pictures. HandleControls turns the pad into
 * m_fScrollSpeed, which Render subtracts from m_fScrollY before laying the whole roll out again
 * from its top. Render also finds the end: it calls EndCredits itself or, for a roll with
 * pictures, raises m_bEndCreditsRequest on the level. EndCredits empties the rows, so the next
 * Init does not add to old ones.
 */
#include "Game/UIIngameMenu/IngameCreditsInterface.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "DirectX/SDLInput.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/FrameClock.h"
#include "Game/ScreenOverlays.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

EGameTextureManager* CreditsTextures() { return AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr; }

// Without a fade manager this does nothing, and Render then has no fade to wait for.
void CreditsFade(const EVec4& vFrom, const EVec4& vTo, float fSeconds) {
  if (AppManagers() && AppManagers()->m_pScreenFade)
    AppManagers()->m_pScreenFade->InitScreenFade(vFrom, "", vTo, "", fSeconds, true, 99);
}

// The department headings of the staff block, in roll order.
const char* const kDEPARTMENTS[28] = {
    "/GLZD264TO/", "/GLZD265TO/", "/GLZD266TO/", "/GLZD267TO/", "/GLZD268TO/", "/GLZD269TO/", "/GLZD270TO/",
    "/GLPC068TO/", "/GLZD572TO/", "/GLZD271TO/", "/GLZD272TO/", "/GLZD274TO/", "/GLZD275TO/", "/GLZD385TO/",
    "/GLZD273TO/", "/GLZD276TO/", "/GLZD370TO/", "/GLZD277TO/", "/GLZD278TO/", "/GLZD581TO/", "/GLZD279TO/",
    "/GLZD564TO/", "/GLZD599TO/", "/GLZD282TO/", "/GLZD283TO/", "/GLZD284TO/", "/GLZD386TO/", "/GLZD387TO/"};

// Every text of the roll is the game's own and comes from its string tables:
// the engine holds only the line codes of the rows, numbered within each
// block. A game supplies these texts (the cast and their parts, the names of
// each department, the outside help, the thanks, what it is made with, the
// notice and the closing lines) in its language's global string table; its
// scripts may add rows of their own with AddEndingCredits.
// The cast, one heading code and one names code per row: GLCC and GLCN.
const int kCAST_ROWS[3] = {49, 35, 36};
// The outside help: a group title and seven roles, headings GLCO (the title
// is 000), names GLCP.
const int kOUTSIDE_HELP_ROWS = 7;
// What the game is made with: seven names blocks, GLCM.
const int kMADE_WITH_ROWS = 7;

// "/<block><number>TO/", the line code of a row's text.
struct CreditCode {
  // Pads the number to three digits: block "GLCC" with 7 gives "/GLCC007TO/". The text lives
  // inside the object, so a temporary is good until the end of the call it is passed to, and the
  // pointer must not be kept longer.
  CreditCode(const char* szBlock, int i) { snprintf(sz, sizeof(sz), "/%s%03dTO/", szBlock, i); }
  operator const char*() const { return sz; }
  char sz[32];
};

// File stems in the order the pictures appear. SetupAssets adds the team picture after these 13,
// so it gets index 13 and becomes the closing one.
const char* const kPICTURES[13] = {"BB", "NI", "MI", "SA", "LL", "LO", "AS", "MM", "TH", "WW", "BV", "MC", "CA"};

}  // namespace

EIngameCreditsInterface::AsyncTextureLoad::AsyncTextureLoad(const char* szPath) : m_id(0) {
  if (EGameTextureManager* p = CreditsTextures()) m_id = p->AddTexture(szPath, 8, nullptr);
}

EIngameCreditsInterface::AsyncTextureLoad::~AsyncTextureLoad() {
  // The id is 0 when no texture manager existed at construction; there is then nothing to release.
  if (m_id)
    if (EGameTextureManager* p = CreditsTextures()) p->DeleteTexture(m_id, true);
}

EIngameCreditsInterface::EIngameCreditsInterface()
    : m_bAssetsPending(false),
      m_fScrollSpeed(0.0f),
      m_bShowing(false),
      m_aHeadings(kMEMTYPE_UI),
      m_aNames(kMEMTYPE_UI),
      m_fScrollY(480.0f),
      m_bDone(true),
      m_bEnding(false),
      m_bKeepBlack(false),
      m_aPictures(kMEMTYPE_UI),
      m_iSpareCounter(0),
      m_uCreditsCue(0),
      m_fEndTimer(0.0f),
      m_fStartDelay(0.0f),
      m_iPictureCounter(0),
      m_bSoundsStopped(false) {}

EIngameCreditsInterface::~EIngameCreditsInterface() {
  m_aHeadings.Empty();
  m_aNames.Empty();
  m_aPictures.Empty();
}

// Headings and names live in two arrays that are filled together, one entry each per call. Render
// counts the headings and uses the same index for both, so neither array may be changed alone.
void EIngameCreditsInterface::AddCredits(const char* szHeading, const char* szNames) {
  // Each part is copied out as soon as it is looked up: the lookups share
  // one buffer.
  auto text = [](const char* sz) {
    if (!sz || !*sz) return EString(" ");
    // Text without a leading slash is kept as it is, which lets a caller pass plain words instead
    // of a line code. With no text system the code itself is stored.
    if (sz[0] == '/' && AppText()) return EString(AppText()->LookupLocalizedString(sz));
    return EString(sz);
  };
  m_aHeadings.AddData(text(szHeading));
  m_aNames.AddData(text(szNames));
}

void EIngameCreditsInterface::_AddPortCredits() {
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("The Unix port", "SDL 1.2, OpenAL Soft and Mesa");
  static const char* const kPORT[6][2] = {{"Window", "SDL 1.2"},          {"Sound", "OpenAL Soft"},
                                          {"Drawing", "Mesa"},            {"Shaders", "MojoShader"},
                                          {"Music", "libvorbisfile"},     {"Tests", "Xvfb"}};
  for (const auto& row : kPORT) AddCredits(row[0], row[1]);
}

// Rows are appended, never cleared here: rows added before this call roll first, rows added after
// it roll last.
void EIngameCreditsInterface::Init(bool bEnding) {
  m_bEnding = bEnding;
  m_bShowing = true;
  // Goes from clear to opaque black, almost at once for the ending. Render draws nothing until
  // this fade has finished.
  CreditsFade(EVec4(1.0f, 1.0f, 1.0f, 0.0f), EVec4(0.0f, 0.0f, 0.0f, 1.0f), bEnding ? 0.01f : 1.0f);
  m_fScrollY = 480.0f;
  m_bDone = false;
  ESoundManager* pSound = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  m_uCreditsCue = 0;
  if (bEnding && pSound) {
    // Everything is silenced before the credits cue starts; the other way round the cue would be
    // stopped too.
    pSound->StopAll();
    m_bSoundsStopped = true;
    m_uCreditsCue = pSound->GetSoundCue("CreditsLoop");
    pSound->PlaySoundCue(m_uCreditsCue, 0, false);
  }
  if (AppInput()) AppInput()->KillRumble();
  m_iPictureCounter = 0;
  m_fScrollSpeed = 0.0f;
  m_fEndTimer = 0.0f;

  // Opening.
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("/GLZD388TO/", " ");
  // Cast, by language.
  const int language = AppLevel() ? (int)AppLevel()->GetLanguage() : 0;
  // The row count depends on the language: language 1 has 35 cast rows, GLCC001 to GLCC035. A
  // language outside 0 to 2 gets none.
  const int cast = language >= 0 && language <= 2 ? kCAST_ROWS[language] : 0;
  for (int i = 1; i <= cast; ++i) AddCredits(CreditCode("GLCC", i), CreditCode("GLCN", i));
  // Staff.
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("/GLZD577TO/", " ");
  // The table counts from 0 and the codes from 1, so heading 0 goes with GLCS001 and heading 27
  // with GLCS028. Reordering the table would put departments over the wrong names.
  for (int i = 0; i < 28; ++i) AddCredits(kDEPARTMENTS[i], CreditCode("GLCS", i + 1));
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits(CreditCode("GLCO", 0), " ");
  for (int i = 1; i <= kOUTSIDE_HELP_ROWS; ++i) AddCredits(CreditCode("GLCO", i), CreditCode("GLCP", i));
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  // The thanks.
  AddCredits(CreditCode("GLCT", 1), CreditCode("GLCT", 2));
  AddCredits(" ", CreditCode("GLCT", 3));
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("/GLZD590TO/", " ");
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  // Only the first block carries the heading; the blocks after it have a blank one, so that a
  // single heading stands over all seven.
  AddCredits("/GLZD569TO/", CreditCode("GLCM", 1));
  for (int i = 2; i <= kMADE_WITH_ROWS; ++i) AddCredits(" ", CreditCode("GLCM", i));
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  // The notice, in the languages that have one.
  if (language >= 0 && language <= 2) AddCredits(CreditCode("GLCZ", 1), " ");
  // Closing.
  AddCredits("/GLZD571TO/", CreditCode("GLCE", 1));
  AddCredits(" ", CreditCode("GLCE", 2));
  AddCredits(" ", CreditCode("GLCE", 3));

  m_iSpareCounter = 0;
  // An ending roll is hidden again and waits for SetupAssets, which shows it once the pictures are
  // added. m_bKeepBlack stops EndCredits from fading the black away, and holds until UnloadLevel.
  if (bEnding) {
    if (AppRenderState()) AppRenderState()->m_bCopyFrameBuffer = true;
    m_bShowing = false;
    m_bKeepBlack = true;
    m_bAssetsPending = true;
  }
  m_fStartDelay = 0.0f;
}

// Does its work once per ending: Init raises m_bAssetsPending and this call clears it, so it can
// be called repeatedly. Without a level the request stays pending for a later call.
void EIngameCreditsInterface::SetupAssets() {
  if (!m_bAssetsPending || !AppLevel()) return;
  m_bShowing = true;
  m_bAssetsPending = false;
  // The purge comes before the new pictures are added, so that it cannot take them with it.
  if (EGameTextureManager* p = CreditsTextures()) p->PurgeTextures(true);
  AppLevel()->OverrideIngameLoading(true);
  for (const char* sz : kPICTURES) {
    char szPath[256];
    snprintf(szPath, sizeof(szPath), "workresource\\textures\\EndCredits\\%s_endcredits.dds", sz);
    m_aPictures.AddData(AsyncTextureLoad(szPath));
  }
  m_aPictures.AddData(AsyncTextureLoad("workresource\\textures\\EndCredits\\TeamPicture.dds"));
  m_iPictureCounter = 0;
  // Load is called here for the first five pictures at most; the bound on Num keeps a shorter list
  // in range.
  for (int i = 0; i < m_aPictures.Num() && i < 5; ++i) m_aPictures[i].Load();
  AppLevel()->OverrideIngameLoading(false);
}

// Sets the scroll step for the next Render in pixels per frame; a positive step moves the roll up
// and a negative one moves it back down.
void EIngameCreditsInterface::HandleControls(Input& in) {
  if (in.m_aButtonPressed[kBUTTON_B]) {
    EndCredits();
    // The press is used up here, so code that reads the same input afterwards does not act on it
    // again.
    in.m_aButtonPressed[kBUTTON_B] = 0;
  }
  const int stick = in.m_nMoveY;
  float f = 1.0f;
  const bool bStick = fabs((double)stick) > 10.0;
  // Beyond a dead zone of 10 the stick replaces the factor 1: a value of 100 gives 8, so 55 pixels
  // a second become 440, and -100 rolls back at the same rate.
  if (bStick) f = (float)stick / 100.0f * 8.0f;
  if (!in.m_aButtonDown[kBUTTON_A]) {
    m_fScrollSpeed = (AppClock() ? AppClock()->GetRealDeltaTime() : 0.0f) * 55.0f * f;
  } else {
    // Holding A stops the roll. The stick then moves it by hand, 10 pixels a frame at a value of
    // 100, without regard to frame time.
    m_fScrollSpeed = 0.0f;
    if (bStick) m_fScrollSpeed = (float)stick / 100.0f * 10.0f;
  }
  // Once the closing picture has started its timer the roll is frozen, so the picture stays in
  // place until the time is up.
  if (m_fEndTimer > 0.0f) m_fScrollSpeed = 0.0f;
}

void EIngameCreditsInterface::Render() {
  if (!m_bShowing || !AppManagers()) return;
  if (AppManagers()->m_pScreenFade && AppManagers()->m_pScreenFade->GetCurrentState().m_fProgress < 1.0f) return;
  m_fStartDelay -= AppClock()->GetRealDeltaTimeMS();
  if (m_fStartDelay < 0.0f) m_fStartDelay = 0.0f;
  if (m_fStartDelay > 0.0f) return;
  EFont* pFont = AppText()->GetFont(1);
  unsigned w = 640, h = 480;
  if (g_pCurrentRenderer) g_pCurrentRenderer->GetRenderTargetDimensions(w, h);
  if (!m_bDone) m_fScrollY -= m_fScrollSpeed;
  // Keeps a backward roll from pushing the first row below the bottom edge of the render target.
  if (m_fScrollY > (float)h) m_fScrollY = (float)h;

  const EVec2 vScale(0.7f, 0.7f);
  const EVec4 vHeading(140.0f / 255.0f, 88.0f / 255.0f, 14.0f / 255.0f, 1.0f), vNames(1.0f, 1.0f, 1.0f, 1.0f);
  // The layout starts from the first row each frame. Lines off the screen are still wrapped and
  // counted, because their height decides where later rows and pictures fall.
  float y = m_fScrollY;
  int iLinesSincePicture = 0, iPicture = 0;
  const bool bPictures = m_bEnding && m_aPictures.Num() > 0;
  const int iLastPicture = m_aPictures.Num() - 1;
  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  EGameTextureManager* pTextures = CreditsTextures();
  // Reads the running y by reference, so it must be called before y moves past the picture. A
  // picture more than a screen height away is skipped.
  auto picture = [&](int i) {
    if (y < -480.0f || y > 480.0f || !pSprites || !pTextures) return;
    const uint32_t hPicture = pTextures->GetTextureHandle(m_aPictures[i].GetDataID());
    if (hPicture) pSprites->AddSprite(hPicture, 0.0f, y, 100, cg_TexFrameFlipY);
  };
  const int n = m_aHeadings.Num();
  for (int i = 0; i < n; ++i) {
    if (pFont) {
      EArray<EString> heading(kMEMTYPE_UI), names(kMEMTYPE_UI);
      pFont->WordWrap(*m_aHeadings[i], 350.0f, heading, 0.7f);
      pFont->WordWrap(*m_aNames[i], 500.0f, names, 0.7f);
      // The first pass lays out the heading, the second the names below it. A line takes 30 pixels
      // and a row 20 more: one heading line with two names lines needs 110.
      for (int pass = 0; pass < 2; ++pass) {
        EArray<EString>& lines = pass ? names : heading;
        for (int j = 0; j < lines.Num(); ++j) {
          if (y > 0.0f && y < 500.0f)
            pFont->DisplayText2(320.0f, y, *lines[j], kFONTSTYLE_CENTERED, pass ? &vNames : &vHeading, nullptr,
                                &vScale, 100);
          y += 30.0f;
          ++iLinesSincePicture;
        }
      }
    }
    y += 20.0f;
    // After a row that brings the count to 22 lines or more, a picture gets a gap of 530 pixels.
    // The last picture is held back for the end of the roll.
    if (bPictures && iLinesSincePicture > 21 && iPicture < iLastPicture) {
      iLinesSincePicture = 0;
      picture(iPicture);
      y += 480.0f + 50.0f;
      ++iPicture;
    }
    // What follows is for the last row alone, when y is the bottom of the whole roll.
    if (i != n - 1) continue;
    if (bPictures && iPicture == iLastPicture) {
      iLinesSincePicture = 0;
      picture(iPicture);
      // The closing picture has reached the top. Time is added up from here, and after more than
      // 4500 ms the level is asked to end the credits.
      if (y <= 5.0f) {
        m_fEndTimer += AppClock()->GetSimDeltaTimeMS();
        if (m_fEndTimer / 4500.0f > 1.0f) {
          AppLevel()->m_bEndCreditsRequest = true;
          return;
        }
      }
    } else if (y <= 0.0f) {
      // The rows have run out: also an ending roll whose pictures were not
      // all placed ends here, as its closing picture would have ended it.
      if (bPictures)
        AppLevel()->m_bEndCreditsRequest = true;
      else
        EndCredits();
      return;
    }
  }
}

void EIngameCreditsInterface::EndCredits() {
  if (m_bEnding) {
    m_aPictures.Empty();
    if (AppLevel()) AppLevel()->ReturnToStartMenu();
  }
  // Opens the picture from black again, except after an ending roll, where the screen stays black
  // until the level is unloaded.
  if (!m_bKeepBlack) CreditsFade(EVec4(0.0f, 0.0f, 0.0f, 1.0f), EVec4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
  m_aHeadings.Empty();
  m_aNames.Empty();
  m_bShowing = false;
  m_bDone = true;
  if (m_uCreditsCue) {
    if (ESoundManager* p = AppManagers() ? AppManagers()->m_pSoundManager : nullptr)
      p->StopSoundCue(m_uCreditsCue, 0, 0);
    // Cleared so that a second call does not stop the cue again.
    m_uCreditsCue = 0;
  }
  m_fEndTimer = 0.0f;
  m_fStartDelay = 0.0f;
}

// Lifts the hold on the black screen that an ending Init set, so a later ordinary roll fades out
// normally.
void EIngameCreditsInterface::UnloadLevel() {
  m_bKeepBlack = false;
  if (EGameTextureManager* p = CreditsTextures()) p->PurgeTextures(true);
  m_bSoundsStopped = false;
}

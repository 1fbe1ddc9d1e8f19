/*
 * Runs a picture show on a wheel that turns one slide at a time. Activate resets the state and
 * empties the picture name, so InitSlides has to come after it, and SetupAssets then loads what
 * InitSlides described. Input only picks a target slide and restarts the turn timer;
 * showCurrentSlide draws the wheel, advances the timer and finally makes the target current
 * through resetSlides. While m_fProgress is below 1 a turn is running, new turns are refused, and
 * the moving slides are drawn from the textures that OffscreenBlurr fills.
 */
#include "Game/SlideshowControlHandler.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Game/GameApp.h"
#include "Game/UIMenu.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace slideshow {

const float kPI = 3.14159265f;
const float kRADIUS = 550.0f;
// The wheel's centre. At the rest angle of -pi/2 a slide's centre is 550 above it, at (320, 240).
const EVec2 kCENTRE(320.0f, 790.0f);
const float kSLIDE_SIZE = 470.0f;
const float kTURN_MS = 400.0f;
const float kDEGREES = 57.29578f;

EGameTextureManager* Textures() { return gGameApp ? gGameApp->GetGameTextureManager() : nullptr; }
// Texture ids are unsigned and may have their top bit set: 0 alone is none.
unsigned Handle(unsigned id) {
  EGameTextureManager* p = Textures();
  return p && id ? p->GetTextureHandle(id) : 0;
}
// The id is what DeleteTexture takes and the handle is what drawing takes, so a caller that must
// release the texture has to keep idOut.
unsigned LoadHandle(const char* szName, unsigned& idOut) {
  EGameTextureManager* p = Textures();
  idOut = p ? p->AddTexture(szName, 8, nullptr) : 0;
  return Handle(idOut);
}
void PlayCue(unsigned uCue) {
  if (ESoundManager* pSound = gGameApp ? gGameApp->m_pSoundManager : nullptr) pSound->PlaySoundCue(uCue, 0, false);
}

}  // namespace slideshow

const float ESlideshowControlHandler::kREST_ANGLE = -1.5707964f;
// A forward turn sweeps the slide spacing of pi/3 (1.0472) plus about 0.0321. The next slide
// therefore ends at -1.5708 + 1.0472 - 1.0793 = -1.6029, which is this angle, so it becomes the
// current slide without a jump. The backward angle does the same on the other side to within about
// 0.001. Change the sweep, the spacing and these angles together.
const float ESlideshowControlHandler::kFORWARD_START_ANGLE = -1.6028534f;
const float ESlideshowControlHandler::kBACKWARD_START_ANGLE = -1.5399965f;
const float ESlideshowControlHandler::kTURN_SWEEP = -1.0792546f;

// Starts at rest, with progress at 1 and the timer at its end, and with the title as the only
// slide.
ESlideshowControlHandler::ESlideshowControlHandler(GameApp* pGameApp)
    : EControlHandler(pGameApp),
      m_iCurrentSlide(0),
      m_iTargetSlide(0),
      m_iSlideCount(1),
      m_fProgress(1.0f),
      m_fTurnTimer(slideshow::kTURN_MS),
      m_hBorder(0),
      m_hBackground(0),
      m_hAlphaMask(0),
      m_bForward(true),
      m_uTurnCue(0),
      m_iMenuSelection(-1),
      m_hArrow(0),
      m_bConceptArt(false),
      m_ahBlur{0, 0, 0},
      m_aidTextures{0, 0, 0},
      m_hPing(0),
      m_hPong(0) {
  m_bRunWhenTimeStopped = true;
  m_szPictureName[0] = '\0';
  m_szTitle[0] = '\0';
}

ESlideshowControlHandler::~ESlideshowControlHandler() {}

void ESlideshowControlHandler::InitSlides(const char* szName, int iCount, const char* szTitleCode) {
  RequestSetup();
  // A copy: the caller's text need not outlive the call.
  snprintf(m_szPictureName, sizeof(m_szPictureName), "%s", szName ? szName : "");
  // One slot belongs to the title, so a request for 25 pictures is cut to 19.
  if (iCount > kMAX_SLIDES - 1) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Slideshow: %d pictures, showing the first %d", iCount, kMAX_SLIDES - 1);
    iCount = kMAX_SLIDES - 1;
  }
  // The count is at least 1 even for a negative request, which keeps the wrap-around in
  // GetNextSlide and GetPrevSlide within the array.
  m_iSlideCount = (iCount < 0 ? 0 : iCount) + 1;
  const char* szTitle = szTitleCode && gGameApp ? gGameApp->LookupLocalizedString(szTitleCode) : "";
  snprintf(m_szTitle, sizeof(m_szTitle), "%s", szTitle ? szTitle : "");
  if (gGameApp) gGameApp->m_bCopyFrameBuffer = true;
  m_hBorder = m_hBackground = m_hAlphaMask = 0;
  for (ESlide& slide : m_aSlides) slide.m_idTexture = 0;
  // The qualified call runs the base class step alone, not this class's UnloadAssets, which would
  // also delete textures and render targets. Setup is requested again afterwards so that it is the
  // last request made.
  EViewerAssets::UnloadAssets();
  RequestSetup();
  // The search ignores case by working on a lowered copy; m_szPictureName keeps its own case for
  // loading. The cast matters because tolower is undefined for negative char values.
  char szLower[255];
  snprintf(szLower, sizeof(szLower), "%s", m_szPictureName);
  for (char* p = szLower; *p; ++p) *p = (char)tolower((unsigned char)*p);
  m_bConceptArt = strstr(szLower, "concept art") != nullptr;
}

bool ESlideshowControlHandler::Activate(void* pData) {
  RequestSetup();
  m_szPictureName[0] = '\0';
  // The handler must already be in the UI slot when it is activated. A refusal leaves slides and
  // sound alone, but the picture name is already empty.
  if (!m_pGameApp || m_pGameApp->GetUIControlHandler() != this) {
    g_ErrorManager.TraceMessagef(TT_Warning, "SlideShow control handler use SetUIControlHandler");
    return false;
  }
  EUIMenu* pMenu = m_pGameApp->GetUIMenu();
  const bool bMenu = pMenu && pMenu->IsInGameMenuActive();
  // Sound is left alone when the in-game menu is active; Deactivate makes the same test before
  // resuming.
  if (!bMenu && m_pGameApp->m_pSoundManager) m_pGameApp->m_pSoundManager->PauseNonMenu();
  // With both indexes equal, the resetSlides call below returns at once and slide 0 keeps the
  // exact rest angle.
  m_iCurrentSlide = m_iTargetSlide = 0;
  m_fTurnTimer = slideshow::kTURN_MS;
  m_fProgress = 1.0f;
  m_aSlides[0].m_fAngle = kREST_ANGLE;
  resetSlides();
  m_bForward = true;
  m_uTurnCue = m_pGameApp->m_pSoundManager ? m_pGameApp->m_pSoundManager->GetSoundCue("Vaults") : 0;
  m_bConceptArt = false;
  return EControlHandler::Activate(pData);
}

bool ESlideshowControlHandler::Deactivate() {
  m_szPictureName[0] = '\0';
  RequestUnload();
  EUIMenu* pMenu = m_pGameApp ? m_pGameApp->GetUIMenu() : nullptr;
  if (!(pMenu && pMenu->IsInGameMenuActive()) && m_pGameApp && m_pGameApp->m_pSoundManager)
    m_pGameApp->m_pSoundManager->ResumeNonMenu();
  return EControlHandler::Deactivate();
}

// For languages 1 and 2 a translated picture is preferred if the file exists: "Vault1.tga" is
// looked up as "Vault1_", the language string and ".dds". Otherwise the given name is used. The
// stem ends at the first dot, so a dot in a folder name would cut the path there.
unsigned ESlideshowControlHandler::LoadVaultTexture(const char* szName) {
  EGameTextureManager* pTextures = slideshow::Textures();
  if (!pTextures || !szName) return 0;
  char szLocal[300];
  const char* szUse = szName;
  const EGameLanguage eLanguage = gGameApp ? gGameApp->GetLanguage() : (EGameLanguage)0;
  const char* szDot = strchr(szName, '.');
  if (((int)eLanguage == 1 || (int)eLanguage == 2) && szDot && gFile) {
    snprintf(szLocal, sizeof(szLocal), "%.*s_%s.dds", (int)(szDot - szName), szName,
             GameApp::GetLanguageString(eLanguage));
    if (gFile->Exists(szLocal, kFILELOC_Packages)) szUse = szLocal;
  }
  return pTextures->AddTexture(szUse, 8, nullptr);
}

void ESlideshowControlHandler::SetupAssets() {
  if (!gGameApp) return;
  // The override is switched off again near the end, so an early return added in between would
  // leave it on.
  gGameApp->OverrideIngameLoading(true);
  ERenderer* pRenderer = gGameApp->m_pRenderer;
  unsigned* apTargets[5] = {&m_ahBlur[0], &m_ahBlur[1], &m_ahBlur[2], &m_hPing, &m_hPong};
  // Without a renderer the handles are 0, and blurInto then does nothing.
  for (unsigned* p : apTargets) *p = pRenderer ? pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, kBLUR_SIZE, kBLUR_SIZE, 1, 12) : 0;
  m_hBackground = slideshow::LoadHandle("WorkResource\\Textures\\Vaults\\Background.tga", m_aidTextures[1]);
  m_hBorder = slideshow::LoadHandle("WorkResource\\Textures\\Vaults\\Border.tga", m_aidTextures[0]);
  m_hAlphaMask = slideshow::LoadHandle("WorkResource\\Textures\\Vaults\\alphamask.tga", m_aidTextures[2]);
  // Slides without a picture of their own (id 0) show the application's
  // debug texture, which stays the application's.
  for (ESlide& slide : m_aSlides) slide.m_idTexture = 0;
  unsigned idTitle = 0;
  slideshow::LoadHandle("WorkResource\\Textures\\vaults\\title.tga", idTitle);
  m_aSlides[0].m_idTexture = idTitle;
  // Slide 1 uses the name exactly as given; later slides build theirs from it.
  if (m_iSlideCount > 1) m_aSlides[1].m_idTexture = LoadVaultTexture(m_szPictureName);
  const char* szDot = strchr(m_szPictureName, '.');
  // Drops the extension and the one character before it. "Vault1.tga" gives "Vault", and slide 2
  // then loads "Vault2.tga", so the first name should end in a single digit.
  const int iStem = szDot ? (int)(szDot - m_szPictureName) - 1 : (int)strlen(m_szPictureName) - 1;
  for (int i = 2; i < m_iSlideCount && i < kMAX_SLIDES; ++i) {
    char szName[300];
    // The clamp to 0 matters for an empty stem: printf treats a negative precision as none and
    // would print the whole name.
    snprintf(szName, sizeof(szName), "%.*s%d.tga", iStem < 0 ? 0 : iStem, m_szPictureName, i);
    m_aSlides[i].m_idTexture = LoadVaultTexture(szName);
  }
  unsigned idArrow = 0;
  m_hArrow = slideshow::LoadHandle("Workresource/Textures/UI/arrow.tga", idArrow);
  gGameApp->OverrideIngameLoading(false);
  EViewerAssets::SetupAssets();
}

void ESlideshowControlHandler::UnloadAssets() {
  EGameTextureManager* pTextures = slideshow::Textures();
  for (int i = 0; i < kMAX_SLIDES; ++i) {
    const uint32_t id = m_aSlides[i].m_idTexture;
    bool bReleased = false;  // a picture shown on two slides goes once
    // Looks back at the earlier slots, so the ids must stay in place until this loop is over; the
    // loop below clears them.
    for (int j = 0; j < i && !bReleased; ++j) bReleased = m_aSlides[j].m_idTexture == id;
    if (pTextures && id && !bReleased) pTextures->DeleteTexture(id, true);
  }
  for (ESlide& slide : m_aSlides) slide.m_idTexture = 0;
  Shutdown();
  EViewerAssets::UnloadAssets();
}

// Releases the render targets and the three shared textures. Each handle and id is set to 0
// afterwards, so a second call finds nothing to delete.
void ESlideshowControlHandler::Shutdown() {
  ERenderer* pRenderer = gGameApp ? gGameApp->m_pRenderer : nullptr;
  for (int i = 0; i < 2 && pRenderer; ++i) {
    if (!m_ahBlur[i]) continue;
    pRenderer->SetRenderTarget(m_ahBlur[i], 0, kCUBEMAP_POSITIVE_X);
    pRenderer->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, true, true, 1.0f);
    pRenderer->RestoreRenderTarget();
  }
  unsigned* apTargets[5] = {&m_ahBlur[0], &m_ahBlur[1], &m_ahBlur[2], &m_hPing, &m_hPong};
  for (unsigned* p : apTargets) {
    if (*p && pRenderer) pRenderer->DeleteTexture(*p, true);
    *p = 0;
  }
  EGameTextureManager* pTextures = slideshow::Textures();
  for (unsigned& id : m_aidTextures) {
    if (id && pTextures) pTextures->DeleteTexture(id, true);
    id = 0;
  }
  // These handles belong to the textures just deleted and must not be drawn with again.
  m_hBorder = m_hBackground = m_hAlphaMask = 0;
  m_iMenuSelection = -1;
}

// Makes the target slide current when a turn ends. It does nothing if they are already equal, so
// it can be called on every frame at rest.
void ESlideshowControlHandler::resetSlides() {
  if (m_iCurrentSlide == m_iTargetSlide) return;
  m_iCurrentSlide = m_iTargetSlide;
  m_aSlides[m_iCurrentSlide].m_fAngle = m_bForward ? kFORWARD_START_ANGLE : kBACKWARD_START_ANGLE;
  m_Spring.m_fVelocity = 0.0f;
}

// Velocity is 0 on entry, so the step is -30 x error / 60, half the error, with no momentum
// carried over and no overshoot. After a forward turn the error runs 0.0321, 0.0160, 0.0080 and
// falls below the 0.0001 limit after nine calls. The pace follows frames, not time.
void ESlideshowControlHandler::springUpdate(float& fAngle) {
  const float fError = fAngle - kREST_ANGLE;
  if (fabsf(fError) < 0.0001f) return;
  m_Spring.m_fVelocity -= 30.0f * fError;
  m_Spring.m_fStep = m_Spring.m_fVelocity / 60.0f;
  fAngle += m_Spring.m_fStep;
  m_Spring.m_fVelocity = 0.0f;
}

void ESlideshowControlHandler::HandleControls_Internal(Input& in) {
  // A press on a selected item is turned into the matching input: 0 is the left arrow, 1 the right
  // arrow and 2 the text line. The value 6 is just past the threshold of 5 tested below, so both
  // kinds of input share one path.
  if (in.m_aButtonPressed[kBUTTON_A] && m_iMenuSelection != -1) {
    if (m_iMenuSelection == 0) in.m_nMoveX = -6;
    else if (m_iMenuSelection == 1) in.m_nMoveX = 6;
    else if (m_iMenuSelection == 2) in.m_aButtonPressed[kBUTTON_B] = 1;
    in.m_aButtonPressed[kBUTTON_A] = 0;
  }
  if (in.m_nMoveX > 5 && m_fProgress >= 1.0f) {
    m_fTurnTimer = 0.0f;
    // At rest the target equals the current slide, so adding 1 gives the next one; the last slide
    // wraps to the title.
    m_iTargetSlide = m_iCurrentSlide == m_iSlideCount - 1 ? 0 : m_iTargetSlide + 1;
    m_bForward = true;
    slideshow::PlayCue(m_uTurnCue);
  } else if (in.m_aButtonPressed[kBUTTON_B]) {
    if (m_pGameApp) m_pGameApp->SetUIControlHandler((CONTROL_HANDLER_TYPE)-1);
    slideshow::PlayCue(m_uTurnCue);
  } else if (in.m_nMoveX < -5 && m_fProgress >= 1.0f) {
    m_fTurnTimer = 0.0f;
    m_iTargetSlide = m_iCurrentSlide == 0 ? m_iSlideCount - 1 : m_iTargetSlide - 1;
    m_bForward = false;
    slideshow::PlayCue(m_uTurnCue);
  }
  // Turning and leaving work before the assets are loaded; only the drawing below needs them.
  if (!AssetsLoaded() || !gGameApp) return;
  ESpriteManager* pSprites = gGameApp->m_pSpriteManager;
  const EVec4 vSelected(0.8f, 0.8f, 0.8f, 1.0f), vWhite(1.0f, 1.0f, 1.0f, 1.0f);
  unsigned w = 0, h = 0;
  if (m_hArrow && gGameApp->m_pRenderer) gGameApp->m_pRenderer->GetTextureDimensions(m_hArrow, w, h);
  for (int i = 0; i < 2 && pSprites && m_hArrow; ++i) {
    const EVec2 vAt = i == 0 ? EVec2(50.0f, 280.0f) : EVec2(595.0f, 344.0f);
    EMenuBox box(&m_iMenuSelection, i, false, false, nullptr);
    box.m_Box = EBox2(vAt, vAt + EVec2((float)w, (float)h) * (i == 0 ? 1.0f : -1.0f));
    // The second arrow is turned by 180 degrees about its own corner, so it extends up and left
    // from vAt. A 64 x 64 arrow covers (531, 280) to (595, 344), and the box is rebuilt with its
    // smaller corner first.
    if (i == 1) box.m_Box = EBox2(vAt - EVec2((float)w, (float)h), vAt);
    // The box carries the address of m_iMenuSelection. This class itself only writes -1 there, so
    // an item index can only come in through that pointer.
    GetMenuHitBoxes().AddData(box);
    pSprites->AddSprite(m_hArrow, vAt.x, vAt.y, 74, cg_TexFrameFlipY, m_iMenuSelection == i ? &vSelected : &vWhite,
                        &cg_vZero2, nullptr, i == 0 ? 0.0f : 180.0f);
  }
  if (EFont* pFont = gGameApp->GetFont((unsigned)gGameApp->m_iMainFont)) {
    EMenuBox box(&m_iMenuSelection, 2, false, false, nullptr);
    pFont->DisplayText2(320.0f, 445.0f, gGameApp->LookupLocalizedString("/GLZG041TO/"), kFONTSTYLE_CENTERED,
                        m_iMenuSelection == 2 ? &vSelected : &vWhite, nullptr, nullptr, 73, 0.0f, false, nullptr, 0.0f,
                        &box);
  }
  // Clears the buttons so that code reading this Input later does not act on the same presses.
  for (int i = 0; i < kBUTTON_NUMBUTTONS; ++i) in.m_aButtonPressed[i] = 0;
}

unsigned ESlideshowControlHandler::slideTexture(int iSlide) const {
  const uint32_t id = iSlide >= 0 && iSlide < kMAX_SLIDES ? m_aSlides[iSlide].m_idTexture : 0;
  // The debug texture stands in only for id 0. A real id returns its own handle, and if that is 0
  // drawSlide skips the slide.
  if (id) return slideshow::Handle(id);
  return gGameApp ? gGameApp->m_hDebugTexture : 0;
}

void ESlideshowControlHandler::RequestRender() {
  if (AssetsLoaded()) showCurrentSlide();
}

void ESlideshowControlHandler::drawSlide(int iSlide, unsigned hTexture, float t, unsigned uLayer) {
  ESpriteManager* pSprites = gGameApp ? gGameApp->m_pSpriteManager : nullptr;
  if (!pSprites || !hTexture) return;
  unsigned w = 0, h = 0;
  if (gGameApp->m_pRenderer) gGameApp->m_pRenderer->GetTextureDimensions(hTexture, w, h);
  if (!w || !h) return;
  // Screen y grows downwards, so angles between -pi and 0 lie above the wheel's centre.
  const EVec2 vCentre = slideshow::kCENTRE + EVec2(cosf(t), sinf(t)) * slideshow::kRADIUS;
  // Every texture is stretched to the same 470 square: a 512 picture is scaled by about 0.92 and a
  // 128 blur copy by about 3.67, so swapping one for the other does not change the slide's size.
  const EVec2 vScale(slideshow::kSLIDE_SIZE / (float)w, slideshow::kSLIDE_SIZE / (float)h);
  // Half the unscaled size is right here, because the sprite is scaled and rotated about vCentre,
  // passed as an absolute pivot.
  const EVec2 vTopLeft = vCentre - EVec2((float)w, (float)h) * 0.5f;
  // Adding 90 degrees makes a slide upright at the rest angle: -90 + 90 = 0.
  pSprites->AddSprite(hTexture, vTopLeft.x, vTopLeft.y, uLayer, cg_TexFrameFlipY, nullptr, &vCentre, &vScale,
                      t * slideshow::kDEGREES + 90.0f, nullptr, kSPRITEFLAG_ABSOLUTE_PIVOT);
  // Decorations pass -1 as their slide, so the title is drawn only with slide 0.
  if (iSlide == 0) displayTitleText(m_szTitle, t);
}

void ESlideshowControlHandler::displayTitleText(const char* szText, float fAngle) {
  EFont* pFont = gGameApp ? gGameApp->GetFont((unsigned)gGameApp->m_iMainFont) : nullptr;
  if (!pFont || !szText || !*szText) return;
  const EVec2 vScale = ELanguageInfo::GetSlideshowTitleScale();
  EVec2 vPos = ELanguageInfo::GetSlideshowTitlePos();
  EArray<EString> lines;
  pFont->WordWrap(szText, 220.0f, lines, vScale.x);
  for (int i = 0; i < lines.Num(); ++i, vPos.y += 35.0f)
    pFont->DisplayText2(vPos.x, vPos.y, (const char*)lines[i], kFONTSTYLE_CENTERED, nullptr, nullptr, &vScale, 71, 0.0f,
                        false, &slideshow::kCENTRE, fAngle * slideshow::kDEGREES + 90.0f);
}

void ESlideshowControlHandler::showCurrentSlide() {
  if (!gGameApp) return;
  ESpriteManager* pSprites = gGameApp->m_pSpriteManager;
  if (pSprites && m_hBorder) {
    unsigned w = 0, h = 0;
    gGameApp->m_pRenderer->GetTextureDimensions(m_hBorder, w, h);
    const EVec2 vSize = m_bConceptArt ? EVec2(780.0f, 510.0f) : EVec2(680.0f, 510.0f);
    const EVec2 vAt = m_bConceptArt ? EVec2(-65.0f, -20.0f) : EVec2(-20.0f, -20.0f);
    const EVec2 vScale(w ? vSize.x / (float)w : 1.0f, h ? vSize.y / (float)h : 1.0f);
    pSprites->AddSprite(m_hBorder, vAt.x, vAt.y, 72, cg_TexFrameFlipY, nullptr, &cg_vZero2, &vScale);
  }
  const bool bTurning = m_fProgress < 1.0f;
  // This reference stays on the slide that was current on entry, even after resetSlides changes
  // the index.
  float& fAngle = m_aSlides[m_iCurrentSlide].m_fAngle;
  if (!bTurning) springUpdate(fAngle);
  // With two slides both neighbours are slide 1, and with one slide all three positions show the
  // title.
  const int iNext = GetNextSlide(), iPrev = GetPrevSlide();
  const int iIncoming = m_bForward ? iNext : iPrev;
  auto texture = [&](int i) {
    // Only the outgoing and incoming slides have blurred copies; the neighbour on the far side
    // keeps its sharp picture.
    if (bTurning && i == m_iCurrentSlide) return m_ahBlur[0];
    if (bTurning && i == iIncoming) return m_ahBlur[1];
    return slideTexture(i);
  };
  // Slides sit 60 degrees apart. The four decorations fill the gaps at 30 and 90 degrees on either
  // side.
  const float a = fAngle, k = slideshow::kPI / 3.0f, k2 = slideshow::kPI / 6.0f;
  drawSlide(m_iCurrentSlide, texture(m_iCurrentSlide), a, 70);
  drawSlide(iNext, texture(iNext), a + k, 69);
  drawSlide(iPrev, texture(iPrev), a - k, 69);
  const unsigned hDecoration = bTurning ? m_ahBlur[2] : m_hBackground;
  for (float t : {a + k2, a + k2 + k, a - k2, a - k2 - k}) drawSlide(-1, hDecoration, t, 68);

  // The turn runs on real time; at rest the timer stays at its end.
  const float dt = gGameApp->GetRealDeltaTimeMS();
  m_fTurnTimer += dt;
  // Input resets only the timer, so a turn begins here, when progress first drops below 1. A frame
  // of 400 ms or more completes the turn in a single step.
  m_fProgress = m_fTurnTimer / slideshow::kTURN_MS;
  if (m_fProgress >= 1.0f) {
    m_fProgress = 1.0f;
    m_fTurnTimer = slideshow::kTURN_MS;
    resetSlides();
    // The last partial step isn't applied, because resetSlides has already placed the new current
    // slide.
    return;
  }
  // The frame's share of the sweep: 16 ms gives 16 / 400 x -1.0793, about -0.043 radians.
  const float fTurn = dt / slideshow::kTURN_MS * kTURN_SWEEP;
  fAngle += m_bForward ? fTurn : -fTurn;
}

void ESlideshowControlHandler::blurInto(unsigned hSource, unsigned hTarget, int nPasses, bool bMask) {
  if (!hSource || !hTarget || !m_hPing || !m_hPong) return;
  gGameApp->BlitTexture(hSource, (int)m_hPing, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
  // Each pass filters ping into pong and back again, so the result is in ping whatever the count.
  // With no passes it is a plain copy.
  for (int i = 0; i < nPasses; ++i) {
    gGameApp->BlitTextureFiltered(m_hPing, (int)m_hPong, kBLENDMODE_DECAL, 4, nullptr, nullptr, nullptr, nullptr);
    gGameApp->BlitTextureFiltered(m_hPong, (int)m_hPing, kBLENDMODE_DECAL, 4, nullptr, nullptr, nullptr, nullptr);
  }
  if (!bMask) {
    gGameApp->BlitTexture(m_hPing, (int)hTarget, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 1.0f, nullptr, false);
    return;
  }
  gGameApp->BlitTexture(m_hPing, (int)m_hPong, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 1.0f, nullptr, false);
  ERenderer* pRenderer = gGameApp->m_pRenderer;
  pRenderer->SetRenderTarget(hTarget, gGameApp->GetSquareDepthTexture(), kCUBEMAP_POSITIVE_X);
  // The target still holds the previous frame's copy, so it is cleared before the masked blit
  // draws over it.
  pRenderer->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 1.0f), true, true, true, 1.0f);
  gGameApp->BlitTextureAlphaMasked(m_hPong, (int)hTarget, m_hAlphaMask, kBLENDMODE_DECAL, nullptr);
}

void ESlideshowControlHandler::OffscreenBlurr() {
  if (!AssetsLoaded() || m_fProgress >= 1.0f || !gGameApp || !gGameApp->m_pRenderer) return;
  // The blur is strongest at the start of a turn and fades out: progress 0.04 gives 9 passes, 0.5
  // gives 5 and 0.95 gives none.
  const int n = BlurPasses(m_fProgress);
  ERenderState state;
  state.Reset();
  state.m_eBlendMode = kBLENDMODE_DECAL;
  state.m_eCullMode = kCULL_NONE;
  state.m_bZEnable = false;
  state.m_bZWriteEnable = false;
  gGameApp->m_pRenderer->SetRenderState(&state);
  // This choice must match the one in showCurrentSlide, which draws m_ahBlur[1] in the incoming
  // slide's place.
  const int iIncoming = m_bForward ? GetNextSlide() : GetPrevSlide();
  blurInto(slideTexture(m_iCurrentSlide), m_ahBlur[0], n, true);
  blurInto(slideTexture(iIncoming), m_ahBlur[1], n, true);
  blurInto(m_hBackground, m_ahBlur[2], n, false);
  // The blits above leave offscreen targets behind, so the normal one is restored before other
  // drawing goes on.
  gGameApp->m_pRenderer->RestoreRenderTarget();
}

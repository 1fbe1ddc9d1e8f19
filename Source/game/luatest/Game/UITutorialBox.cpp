/*
 * Shows tutorial boxes over the game: a wrapped text with an optional picture, and either a close
 * text or two answers. AddTutuorialBox puts a box in the manager's pool and makes it current,
 * quieting the sound and dimming the screen when the in-game menu is not up. RenderAll draws the
 * current box, and the hit boxes of its texts write m_iMouseOver, which Handle_Controls reads to
 * turn a press into an answer. Closing a box sends the answer to its script object and picks
 * another open box, and closing the last one undoes the dim and the pause.
 */
#include <cstdio>
#include <cstring>

#include "DirectX/SDLInput.h"
#include "Game/AppInput.h"
#include "Game/AppRenderState.h"
#include "Game/GameApp.h"
#include "Game/UIBoxSupport.h"
#include "Game/ScreenOverlays.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/DataArray.h"
#include "VERirezo/Font.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace tutorialbox {

const int kCUE_POPUP = 39;
// Higher layers lie on top: the dim at 50 stays under the paper at 66, and the text goes at 67. A
// lit answer moves up to 68, because its brown ground takes 67.
const unsigned kLAYER_BACKGROUND = 66, kLAYER_TEXT = 67, kLAYER_DIM = 50;
const float kDIM_ALPHA = 0.4f;
const float kPICTURE_HEIGHT = 80.0f;
const float kWRAP_WIDTH = 350.0f;

using uibox::BubbleMoving;
using uibox::CopyText;
using uibox::DebugPageShowing;
using uibox::InGameMenuActive;
using uibox::Menu;
using uibox::RenderHandle;
using uibox::Sound;
using uibox::TextureSize;

void PlayPopup() {
  if (ESoundManager* pSound = Sound()) pSound->PlaySoundCue(gGameApp->m_auStartupSoundCues[kCUE_POPUP], 0, false);
}
// Both ends are black and just the alpha changes. The fade sits on the dim layer, below the box's
// own layers, so the box itself keeps its full brightness.
void Fade(float fFrom, float fTo) {
  if (gGameApp && gGameApp->m_pScreenFade)
    gGameApp->m_pScreenFade->InitScreenFade(EVec4(0.0f, 0.0f, 0.0f, fFrom), nullptr, EVec4(0.0f, 0.0f, 0.0f, fTo),
                                            nullptr, 0.0f, false, kLAYER_DIM);
}
const char* Localise(const char* szText) { return gGameApp ? gGameApp->LookupLocalizedString(szText) : szText; }

// The script object is still one of the host's live objects.
bool IsLiveObject(EScriptObject* pObject) {
  // The pointer is looked up in the host's list before anything is read through it. A box can stay
  // open longer than its object lives, so the order of these tests matters.
  if (!pObject || !gGameApp) return false;
  if (!gGameApp->GetScriptVM()->GetScriptList().Find(pObject)) return false;
  return !pObject->IsDead() && !pObject->IsBeingRemoved();
}

}  // namespace tutorialbox

// ---- ETutorialBox ----

void ETutorialBox::Init(unsigned idBackground, const char* szText, unsigned hPicture, const char* szFirst,
                        const char* szSecond, EScriptObject* pObject) {
  if (gGameApp && !tutorialbox::BubbleMoving()) gGameApp->m_bCopyFrameBuffer = true;
  m_idBackground = idBackground;
  // The key keeps the text as the caller gave it, and goes back to the script with the answer. The
  // localised copy below is what gets wrapped and drawn.
  tutorialbox::CopyText(m_szKey, sizeof(m_szKey), szText);
  tutorialbox::CopyText(m_szText, sizeof(m_szText), tutorialbox::Localise(szText));
  m_hPicture = hPicture;
  m_iMouseOver = -1;

  EFont* pFont = gGameApp ? gGameApp->GetFont(1) : nullptr;
  m_vScale = ELanguageInfo::GetTutorialBoxScale();
  m_aLines.Empty();
  // This is just a starting width. The measuring pass in Render replaces it with the width of the
  // laid-out text and picture before anything is drawn.
  m_fWidth = pFont ? pFont->WordWrap(m_szText, tutorialbox::kWRAP_WIDTH + ELanguageInfo::GetTutorialBoxExtraWordWrap(), m_aLines,
                                     m_vScale.x)
                   : 0.0f;

  m_pObject = pObject;
  m_szFirst[0] = m_szSecond[0] = '\0';
  // A first answer that is not null makes this a question, and a missing second one falls back to
  // a stock text. Without a first answer the second is ignored.
  m_bHasAnswers = szFirst != nullptr;
  // A box without answers wants the pointer on its close text. That place is not known until the
  // text is laid out, so the move waits for the first drawing pass.
  m_iPointer = m_bHasAnswers ? kPOINTER_STAYS : kPOINTER_TO_CLOSE;
  m_vPointerBefore = m_vPointerOnClose = EVec2(0.0f, 0.0f);
  if (m_bHasAnswers) {
    tutorialbox::CopyText(m_szFirst, sizeof(m_szFirst), tutorialbox::Localise(szFirst));
    tutorialbox::CopyText(m_szSecond, sizeof(m_szSecond), tutorialbox::Localise(szSecond ? szSecond : "/GLZD384TO/"));
  }
}

// Lays the box out around the centre x, with the first line's baseline at y, and returns the whole
// height. The measuring pass draws nothing but stores m_fWidth, from which the drawing pass takes
// its left edge, so a measuring call must come first.
float ETutorialBox::drawText(EFont* pFont, float x, float y, bool bMeasure) {
  if (!pFont) return 0.0f;
  const float sx = m_vScale.x, sy = m_vScale.y;
  const float fStep = 35.0f * sx;
  const float fMargin = 40.0f * sy;
  const EVec4 vColour(96.0f / 255.0f, 50.0f / 255.0f, 0.0f, 1.0f);
  float L = x - m_fWidth * 0.5f;
  float fCursor = y;

  // The picture stands 80 high at the left of the text.
  const unsigned hPicture = tutorialbox::RenderHandle(m_hPicture);
  unsigned pw = 0, ph = 0;
  tutorialbox::TextureSize(hPicture, pw, ph);
  const bool bPicture = hPicture && pw && ph;
  float fPictureWidth = 0.0f;
  EVec2 vPictureScale(1.0f, 1.0f), vPicturePoint(0.0f, 0.0f);
  if (bPicture) {
    // The picture is brought to 80 high with its shape kept: one of 128 by 64 has a = 2, becomes
    // 160 wide and is scaled by 1.25 both ways.
    const float a = (float)pw / (float)ph;
    fPictureWidth = tutorialbox::kPICTURE_HEIGHT * a;
    vPictureScale = EVec2(fPictureWidth / (float)pw, tutorialbox::kPICTURE_HEIGHT / (float)ph);
    L += fPictureWidth;
    // The sprite call below takes another 80 off x. A square picture thus lands at L - 85, 80
    // wide, and ends 5 short of the text. With a = 2 it lands at L - 168, 160 wide, and ends 8
    // short.
    vPicturePoint = a == 1.0f ? EVec2(L - 5.0f, y) : EVec2(L - 8.0f - 20.0f * a * a, y);
  }

  // The cursor moves on in both passes, so measuring and drawing break the text at the same
  // places. The result is the line's width after scaling.
  auto drawLine = [&](const char* szLine, float fX) {
    if (!bMeasure)
      pFont->DisplayText2(fX, fCursor, szLine, 0, &vColour, nullptr, &m_vScale, tutorialbox::kLAYER_TEXT, 0.0f, true);
    fCursor += fStep;
    return (float)pFont->TextLength(szLine) * sx;
  };

  int nLines = 0;
  EString sLast;
  float fWidest = 0.0f;
  EString sRemainder;
  for (int i = 0; i < m_aLines.Num(); ++i) {
    const char* szLine = *m_aLines[i];
    // Lines stand beside the picture while their baseline is at most 80 below the first. At scale
    // 1 these are the lines at 0, 35 and 70; the one at 105 and those after it are gathered for
    // the space below.
    if (bPicture && fCursor > y + tutorialbox::kPICTURE_HEIGHT) {
      // The gathered lines are wrapped again as one text, so a space must part them or the words
      // at the joins would run together.
      if (sRemainder.Length() > 0 && szLine[0] != ' ') sRemainder.Append(" ");
      sRemainder.Append(szLine);
      continue;
    }
    const float w = drawLine(szLine, L);
    if (w > fWidest) fWidest = w;
    sLast = szLine;
    ++nLines;
  }
  // The rest of a long text goes on under the picture at the full width.
  float fWidestRemainder = 0.0f;
  if (sRemainder.Length() > 0) {
    EArray<EString> aRest;
    // Below the picture the lines may also use its width, so they are wrapped wider and start
    // further left by that width.
    pFont->WordWrap(*sRemainder, fPictureWidth + tutorialbox::kWRAP_WIDTH + ELanguageInfo::GetTutorialBoxResizeExtraWordWrap(),
                    aRest, sx);
    for (int i = 0; i < aRest.Num(); ++i) {
      const float w = drawLine(*aRest[i], L - fPictureWidth);
      if (w > fWidestRemainder) fWidestRemainder = w;
      sLast = aRest[i];
      ++nLines;
    }
  }

  int iFirstAscent = 0, iDescent = 0, iUnused = 0;
  if (m_aLines.Num() > 0) pFont->GetStringHeight(*m_aLines[0], iFirstAscent, iUnused);
  pFont->GetStringHeight(sLast.Length() > 0 ? *sLast : "", iUnused, iDescent);
  // From the top of the first line to the bottom of the last: one ascent, the steps between the
  // baselines and one descent. Three lines at scale 1 have two steps, 70 in all.
  float H = (float)iFirstAscent * sy + fStep * (float)(nLines > 0 ? nLines - 1 : 0) + (float)iDescent * sy;
  if (bPicture && H < tutorialbox::kPICTURE_HEIGHT) H = tutorialbox::kPICTURE_HEIGHT;
  // With both scales at 1 the frame adds 80 for the margins and 43.75 below the text, 123.75
  // together. The two answers take 52.5 more.
  if (m_bHasAnswers) H += 1.5f * fStep;
  H += 2.0f * fMargin;
  H += 0.25f * fStep + sy * fStep;

  ESpriteManager* pSprites = gGameApp ? gGameApp->m_pSpriteManager : nullptr;
  const EVec4 vWhite(1.0f, 1.0f, 1.0f, 1.0f);
  // Scaled about their top-left corners: the sprite queue scales nothing
  // that has no pivot.
  const EVec2 vCorner(0.0f, 0.0f);
  if (!bMeasure && bPicture && pSprites)
    pSprites->AddSprite(hPicture, vPicturePoint.x - tutorialbox::kPICTURE_HEIGHT, vPicturePoint.y - (float)iFirstAscent * sy,
                        tutorialbox::kLAYER_TEXT, cg_TexFrameFlipY, &vWhite, &vCorner, &vPictureScale, 0.0f);

  // The box is as wide as the wider of two parts: the picture with the lines beside it, or the
  // lines below. The 80 added after the width is stored leaves 40 of paper on each side.
  float B = fWidest + fPictureWidth;
  if (fWidestRemainder > B) B = fWidestRemainder;
  if (bMeasure) m_fWidth = B;
  B += 80.0f;
  const float T = y - (float)iFirstAscent * sy - fMargin;
  if (!bMeasure && pSprites) {
    const unsigned hBackground = tutorialbox::RenderHandle(m_idBackground);
    unsigned bw = 0, bh = 0;
    tutorialbox::TextureSize(hBackground, bw, bh);
    if (hBackground && bw && bh) {
      const EVec2 vScale(B / (float)bw, H / (float)bh);
      pSprites->AddSprite(hBackground, x - B * 0.5f, T, tutorialbox::kLAYER_BACKGROUND, cg_TexFrameFlipY, &vWhite, &vCorner,
                          &vScale, 0.0f);
    }
  }
  // Measuring ends before a hit box is made or the pointer is touched, so each frame does that
  // once, in the drawing pass.
  if (bMeasure) return H;

  // The answers, each a mouse target writing its index. The one under the
  // pointer lights up pale grey, on a ground of the box's brown laid under
  // it (on the pale paper alone it could not be read).
  const EVec4 vBlack(0.0f, 0.0f, 0.0f, 1.0f), vHover(0.9f, 0.9f, 0.9f, 1.0f);
  auto textBox = [&](const char* szText, float fX, float fY) {
    int iAscent = 0, iDescent = 0;
    pFont->GetStringHeight(szText, iAscent, iDescent);
    return EBox2(EVec2(fX, fY - (float)iAscent * sy), EVec2(fX + (float)pFont->TextLength(szText) * sx, fY + (float)iDescent * sy));
  };
  // Stretches the white texture, tinted brown, 5 past the text at each side and 3 above and below:
  // a text of 100 by 20 gets a ground of 110 by 26.
  auto ground = [&](const EBox2& box) {
    const unsigned hWhite = AppRenderState() ? AppRenderState()->m_hWhiteTexture : 0;
    unsigned ww = 0, wh = 0;
    tutorialbox::TextureSize(hWhite, ww, wh);
    if (!pSprites || !hWhite || !ww || !wh) return;
    const EVec2 vScale((box.Width() + 10.0f) / (float)ww, (box.Height() + 6.0f) / (float)wh);
    pSprites->AddSprite(hWhite, box.vMin.x - 5.0f, box.vMin.y - 3.0f, tutorialbox::kLAYER_TEXT, cg_TexFrameFlipY, &vColour,
                        &vCorner, &vScale, 0.0f);
  };
  if (m_bHasAnswers) {
    char aszText[2][1024];
    const char* const aszToken[2] = {"/AButton/", "/BButton/"};
    const char* const aszAnswer[2] = {m_szFirst, m_szSecond};
    float fWidestAnswer = 0.0f;
    for (int i = 0; i < 2; ++i) {
      char szToken[1024];
      // The tokens are replaced inside the buffer, so each goes into a writable copy with room to
      // grow. The line joined below holds at most 254 + 1 + 254 characters and fits its 1024.
      tutorialbox::CopyText(szToken, sizeof(szToken), aszToken[i]);
      if (gGameApp) gGameApp->ReplaceButtonTokens(szToken);
      snprintf(aszText[i], sizeof(aszText[i]), "%.254s %.254s", szToken, aszAnswer[i]);
      const float w = (float)pFont->TextLength(aszText[i]);
      if (w > fWidestAnswer) fWidestAnswer = w;
    }
    // Both answers start at the same x, chosen so that the wider one is centred on 320. If that
    // one is 200 wide after scaling, they start at 220.
    const float fX = 320.0f - fWidestAnswer * sx * 0.5f;
    for (int i = 0; i < 2; ++i) {
      EMenuBox box(&m_iMouseOver, i, true, false, nullptr);
      const float fY = T + H - (i ? 50.0f : 80.0f);
      const bool bLit = m_iMouseOver == i;
      if (bLit) ground(textBox(aszText[i], fX, fY));
      pFont->DisplayText2(fX, fY, aszText[i], 0, bLit ? &vHover : &vBlack, nullptr, &m_vScale,
                          tutorialbox::kLAYER_TEXT + (bLit ? 1 : 0), 0.0f, false, nullptr, 0.0f, &box);
    }
  } else {
    char szClose[kKEY_SIZE];
    tutorialbox::CopyText(szClose, sizeof(szClose), tutorialbox::Localise("/GLZG041TO/"));
    EMenuBox box(&m_iMouseOver, 0, true, false, nullptr);
    // The close text ends at the right edge of the laid-out text, so it needs the width stored by
    // the measuring pass.
    const float fX = x + m_fWidth * 0.5f - (float)pFont->TextLength(szClose) * sx;
    const float fY = T + H - 42.0f;
    const EBox2 closeBox = textBox(szClose, fX, fY);
    const bool bPlacePointer = m_iPointer == kPOINTER_TO_CLOSE && AppInput() && AppInput()->GetMousePoint();
    if (bPlacePointer) {
      // The old place is kept so that Handle_Controls can put the pointer back. Setting
      // m_iMouseOver here lights the close text in this same frame.
      m_vPointerBefore = *AppInput()->GetMousePoint();
      m_iMouseOver = 0;
    }
    const bool bLit = m_iMouseOver == 0;
    if (bLit) ground(closeBox);
    pFont->DisplayText2(fX, fY, szClose, 0, bLit ? &vHover : &vBlack, nullptr, &m_vScale,
                        tutorialbox::kLAYER_TEXT + (bLit ? 1 : 0), 0.0f, false, nullptr, 0.0f, &box);
    if (bPlacePointer) {
      // The pointer's picture hangs down and to the right of its spot: put
      // in the lower right corner of the close text's hit box, the spot is
      // on the text while the picture leaves its letters to be read.
      const EBox2& hit = box.m_Box;
      // A hit box not larger than 2 each way is taken as not filled in, and the middle of the
      // measured text serves instead. Otherwise the spot lies 1 inside the corner, so that it
      // still counts as a hit.
      m_vPointerOnClose = hit.vMax.x - hit.vMin.x > 2.0f && hit.vMax.y - hit.vMin.y > 2.0f
                              ? hit.vMax - EVec2(1.0f, 1.0f)
                              : (closeBox.vMin + closeBox.vMax) * 0.5f;
      AppInput()->SetMousePoint(m_vPointerOnClose);
      // From here on the mouse is the player's: the pointer is placed once for each box, not at
      // every draw.
      m_iPointer = kPOINTER_ON_CLOSE;
    }
  }
  return H;
}

void ETutorialBox::Render() {
  EFont* pFont = gGameApp ? gGameApp->GetFont(1) : nullptr;
  if (g_pCurrentRenderer) g_pCurrentRenderer->RestoreRenderTarget();
  const float h = drawText(pFont, 325.0f, 170.0f, true);
  // Taller boxes start higher: a height of 180 puts the first baseline at 180, and a height of 240
  // puts it at 160. The y of the measuring call does not affect the height.
  drawText(pFont, 325.0f, 240.0f - h / 3.0f, false);
  if (gGameApp) gGameApp->KillRumble();
}

// ---- ETutorialBoxManager ----

ETutorialBoxManager::ETutorialBoxManager() : m_pCurrent(nullptr), m_pBoxes(nullptr), m_idBackground(0), m_bDimmed(false) {
  void* pMemory = malloc(sizeof(EDataArray<ETutorialBox>));
  m_pBoxes = new (pMemory) EDataArray<ETutorialBox>("Tutorial box", kMAX_BOXES, 0, kMEMTYPE_UI);
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  if (pTextures) m_idBackground = pTextures->AddTexture("WorkResource\\Textures\\tutorialbox.tga", 1, nullptr);
}

ETutorialBoxManager::~ETutorialBoxManager() {
  // The pool was built in malloc memory, so it is destroyed by hand and then freed. A plain delete
  // would not match.
  m_pBoxes->~EDataArray<ETutorialBox>();
  free(m_pBoxes);
}

bool ETutorialBoxManager::IsActive() const { return m_pBoxes->GetNumUsed() > 0; }

// Opens a box on top of those already open; the older ones stay in the pool and return as the
// newer ones close. kINVALID_ID means that no box was opened.
uint32_t ETutorialBoxManager::AddTutuorialBox(const char* szText, unsigned hPicture, const char* szFirst,
                                              const char* szSecond, EScriptObject* pObject) {
  if (EScriptObject* pGlobal = gGameApp ? gGameApp->GetScriptVM()->FindScriptByName("Global") : nullptr) {
    int iDisabled = 0, iFromMainMenu = 0;
    if (!pGlobal->GetTableValue("saved.Global.bDisableTutorialBoxes", iDisabled)) iDisabled = 0;
    if (!pGlobal->GetTableValue("saved.Global.bLoadedFromMainMenu", iFromMainMenu)) iFromMainMenu = 0;
    // A value missing from the script table counts as 0. Boxes are held back when they are
    // disabled and the game was not loaded from the main menu; with both values at 1 the box still
    // opens.
    if (iDisabled == 1 && iFromMainMenu == 0) return kINVALID_ID;
  }
  if (tutorialbox::InGameMenuActive() && tutorialbox::DebugPageShowing()) return kINVALID_ID;
  const EDataId id = m_pBoxes->ElementNew();
  if (!id) return kINVALID_ID;
  ETutorialBox* pBox = m_pBoxes->ElementGet(id);
  pBox->Init(m_idBackground, szText, hPicture, szFirst, szSecond, pObject);
  m_pCurrent = pBox;
  if (!tutorialbox::InGameMenuActive()) {
    if (ESoundManager* pSound = tutorialbox::Sound()) {
      // All categories are paused first and the two that should go on are resumed after it. The
      // other way round, menu and music would fall silent too.
      pSound->PauseCategory(kSOUNDCAT_ALL);
      pSound->ResumeCategory(kSOUNDCAT_MENU);
      pSound->ResumeCategory(kSOUNDCAT_MUSIC);
    }
    tutorialbox::PlayPopup();
    // The screen is dimmed just when no other fade covers it, and m_bDimmed remembers whose dim it
    // is for when the last box closes.
    if (gGameApp && gGameApp->m_pScreenFade && gGameApp->m_pScreenFade->FadeIsTransparent()) {
      tutorialbox::Fade(0.0f, tutorialbox::kDIM_ALPHA);
      m_bDimmed = true;
    }
  }
  ResetMouseoverSelection();
  return id;
}

void ETutorialBoxManager::ResetMouseoverSelection() {
  // -1 means that the pointer is on no text. The loop also runs over free slots, which does no
  // harm as Init sets the value again.
  for (int i = 0; i <= m_pBoxes->GetHighestUsed(); ++i) (*m_pBoxes)[i].m_iMouseOver = -1;
}

void ETutorialBoxManager::Handle_Controls(Input* pInput) {
  if (!pInput || !m_pCurrent) return;
  // Works on a copy, so the caller's input keeps its presses while they are turned into answers
  // here.
  Input in = *pInput;
  ETutorialBox* pBox = m_pCurrent;
  if (pBox->m_iMouseOver != -1 && in.m_aButtonPressed[kBUTTON_A]) {
    if (pBox->m_bHasAnswers) {
      // With the pointer on a text, A chooses that text: on the second answer it is turned into B.
      // On a close text it also becomes B, the button that closes a box without answers.
      const int iOn = pBox->m_iMouseOver == 0 ? kBUTTON_A : kBUTTON_B;
      in.m_aButtonPressed[kBUTTON_A] = in.m_aButtonPressed[kBUTTON_B] = 0;
      in.m_aButtonPressed[iOn] = 1;
    } else {
      in.m_aButtonPressed[kBUTTON_A] = 0;
      in.m_aButtonPressed[kBUTTON_B] = 1;
    }
  }
  const bool bJump = in.m_aButtonPressed[kBUTTON_A] != 0;
  if (!bJump && !in.m_aButtonPressed[kBUTTON_B]) return;
  // Without answers only Cancel (or a click on the close text) closes.
  if (!pBox->m_bHasAnswers && bJump) return;

  // The pointer goes back where it was before the box put it on its close
  // text, unless the mouse has moved it since.
  if (pBox->m_iPointer == ETutorialBox::kPOINTER_ON_CLOSE && AppInput() && AppInput()->GetMousePoint()) {
    const EVec2 vNow = *AppInput()->GetMousePoint();
    if (vNow.x == pBox->m_vPointerOnClose.x && vNow.y == pBox->m_vPointerOnClose.y)
      AppInput()->SetMousePoint(pBox->m_vPointerBefore);
  }
  // The slot number and the key sent below are read from the box, so both come before
  // ElementDelete.
  const int iSlot = EDataArray<ETutorialBox>::GetIndexFromDataId(pBox->m_id);
  // The script gets 1 for the first answer and 0 for the second. A box without answers sends 0.
  const int iAnswer = bJump ? 1 : 0;
  // The object may have gone while its box was open.
  if (tutorialbox::IsLiveObject(pBox->m_pObject))
    pBox->m_pObject->SendMessagef("TutorialChoice", nullptr, 1, "si", pBox->m_szKey, iAnswer);

  m_pBoxes->ElementDelete(pBox);
  m_pCurrent = nullptr;
  // The box in the slot before comes back first, else the one in the highest used slot. With slots
  // 0, 1 and 2 open, closing 2 brings back 1, and closing 0 brings back 2.
  if (iSlot > 0 && EDataArray<ETutorialBox>::ElementIsUsed(&(*m_pBoxes)[iSlot - 1])) {
    m_pCurrent = &(*m_pBoxes)[iSlot - 1];
  } else if (m_pBoxes->GetHighestUsed() >= 0) {
    m_pCurrent = &(*m_pBoxes)[m_pBoxes->GetHighestUsed()];
  }
  if (m_pBoxes->GetNumUsed() == 0) {
    // An open in-game menu or a moving bubble keeps the sound as it is, so closing the last box
    // does not resume it then.
    if (!tutorialbox::InGameMenuActive() && !tutorialbox::BubbleMoving()) {
      if (ESoundManager* pSound = tutorialbox::Sound()) pSound->ResumeCategory(kSOUNDCAT_ALL);
    }
    // Only a dim this manager made is faded back: a fade someone else
    // started (a script's black screen) stays.
    if (m_bDimmed) tutorialbox::Fade(tutorialbox::kDIM_ALPHA, 0.0f);
    m_bDimmed = false;
    tutorialbox::PlayPopup();
  }
}

void ETutorialBoxManager::RenderAll() {
  if (IsActive() && m_pCurrent) m_pCurrent->Render();
}

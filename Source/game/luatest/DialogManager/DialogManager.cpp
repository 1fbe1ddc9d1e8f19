/*
 * Keeps and draws the game's on-screen text: one plain dialog line, scrolling production notes, a
 * proximity hint and a collected-items text. Lines with a speaker go to the say-line display
 * manager, and callers poll IsDialogLineDone with the id they were given. RenderDialog, called
 * once a frame, is where the plain line's time runs down and where finished lines are freed, so
 * nothing expires while it is not called or returns early. Most text ends in the RenderTextBox
 * overload that takes an array of lines and a scale reference; production notes draw their text
 * directly. Init must run before notes can show their icon.
 */
#include "DialogManager/DialogManager.h"

#include <cstring>

#include "Entity/PlayerEntity.h"
#include "Game/AppControls.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/ControlHandler.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/FrameClock.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIKeypad.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

// The x part of these scales goes into word wrapping and the y part into line heights, so a change
// to either moves both the line breaks and the box.
EVec2 EDialogManager::m_vProximityHintScale(0.9f, 0.9f);
EVec2 EDialogManager::m_vCollectedItemScale(0.7f, 0.8f);

namespace {

const char kNOTE_ICON[] = "WorkResource\\Textures\\icons\\pNote.tga";
const float kLINE_STEP = 28.0f;
// Includes the terminator. RenderTextBox measures and draws through a buffer of this size, so the
// box fits the cut text and not the full line.
const int kLINE_ROOM = 255;  // a drawn line keeps its first 254 characters

// Falls back to font id 1 while the text system does not exist yet. FontOf then answers null for
// the same reason, so callers must cope with an id that has no font.
int MainFont() { return AppText() ? AppText()->m_iMainFont : 1; }
EFont* FontOf(int id) { return AppText() && id > 0 ? AppText()->GetFont((unsigned)id) : nullptr; }

// The text as the player reads it: line codes resolved, plain text kept.
const char* Localised(const char* szText) {
  if (!szText || !AppText()) return szText;
  const char* p = AppText()->LookupLocalizedString(szText);
  // A failed look-up shows the text as it was passed in, so scripts can pass either a line code or
  // literal words.
  return p ? p : szText;
}

void CopyLine(char (&buf)[kLINE_ROOM], const char* szText) {
  // strncpy leaves out the terminator when the text fills the room, so the last byte is set by
  // hand. Null becomes an empty line.
  strncpy(buf, szText ? szText : "", kLINE_ROOM - 1);
  buf[kLINE_ROOM - 1] = '\0';
}

bool InGameMenuActive() {
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  return pMenu && pMenu->IsInGameMenuActive();
}

ESayLineDisplayManager* SayLines() { return AppManagers() ? AppManagers()->m_pSayLineDisplayManager : nullptr; }

// The height of wrapped lines: the first line's ascent, a line step per
// further line and the last line's descent, each scaled as asked.
float LinesHeight(EFont* pFont, const EArray<EString>& lines, float fStepScale, float fAscentScale,
                  float fDescentScale) {
  if (!pFont || lines.Num() == 0) return 0.0f;
  int a = 0, d = 0, a0 = 0;
  pFont->GetStringHeight(*lines[0], a0, d);
  // The second call overwrites d, so the descent comes from the last line while a0 keeps the first
  // line's ascent. With three lines, scales of 1, an ascent of 20 and a descent of 6 the result is
  // 20 + 2 * 28 + 6 = 82.
  pFont->GetStringHeight(*lines[lines.Num() - 1], a, d);
  return (float)a0 * fAscentScale + kLINE_STEP * fStepScale * (float)(lines.Num() - 1) + (float)d * fDescentScale;
}

// Removes the note or line at a position and frees it.
void DiscardAt(ETypedPtrList<false, EDialogLine*>& list, POSITION pos) {
  // The pointer is fetched before RemoveAt, because the position is gone afterwards. A caller
  // walking the list must already have moved on to the next position.
  EDialogLine* p = list.GetAt(pos);
  list.RemoveAt(pos);
  if (p) {
    // The counterpart of NewLine: the memory comes from malloc with placement new, so the
    // destructor is run by hand and free follows. Using delete here would mismatch the allocation.
    p->~EDialogLine();
    free(p);
  }
}

EDialogLine* NewLine() {
  void* mem = malloc(sizeof(EDialogLine));
  return mem ? new (mem) EDialogLine() : nullptr;
}

}  // namespace

// ---- EDialogLine ----

EDialogLine::EDialogLine()
    : m_iState(0),
      m_fFadeTimeMS(0.0f),
      m_uId(0),
      m_fTimeLeftMS(0.0f),
      m_iFontId(1),
      m_vPosition(0.0f, 0.0f),
      m_vFontScale(1.0f, 1.0f),
      m_vFontColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_vFontShadeColor(0.0f, 0.0f, 0.0f, 1.0f) {}

EDialogLine::~EDialogLine() { Free(); }

// Resets the id and the timer; the object's own memory is released by DiscardAt.
void EDialogLine::Free() {
  m_uId = 0;
  m_fTimeLeftMS = 0.0f;
}

void EDialogLine::Create(const char* szText, unsigned short uId, float fMSPerWord, int iFontId, const EVec4& vColor,
                         const EVec4& vShadeColor, const EVec2& vScale, const EVec2& vPosition, float) {
  // Null text is reported, but the line is still filled in, with an empty string and a count of
  // one word.
  if (!szText) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pDialogText", true);
  m_iFontId = iFontId;
  m_vFontColor = vColor;
  m_vFontShadeColor = vShadeColor;
  m_vFontScale = vScale;
  m_vPosition = vPosition;
  m_uId = uId;
  m_iState = kSTATE_SHOWING;
  m_fFadeTimeMS = 0.0f;
  m_Text = szText ? szText : "";
  // -1 means no time limit: RenderDialog neither counts such a line down nor fades it, so it stays
  // until another line replaces it or it is discarded.
  if (fMSPerWord == -1.0f) {
    m_fTimeLeftMS = -1.0f;
  } else {
    // Words are counted as spaces plus one, so double spaces lengthen the time. "Where are you" at
    // 800 ms a word gives 3 * 800 = 2400 ms.
    int words = 1;
    for (const char* p = szText; p && *p; ++p)
      if (*p == ' ') ++words;
    m_fTimeLeftMS = fMSPerWord * (float)words;
  }
}

SPrintMessParam::SPrintMessParam()
    : m_bBlock(false),
      m_iFontId(1),
      m_vPosition(0.0f, 0.0f),
      m_vScale(1.0f, 1.0f),
      m_vColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_vShadeColor(0.0f, 0.0f, 0.0f, 1.0f),
      m_fTimePerWord(0.0f) {
  strcpy(m_szText, " ");
}

// ---- EDialogManager ----

EDialogManager::EDialogManager()
    : m_bSpeakerLinePending(false),
      m_idNoteIcon(0),
      m_pSceneManager(nullptr),
      m_uNextLineId(1),
      m_bCollectedItemsInCutscenes(false),
      m_iHintFont(1),
      m_bProximityHintForced(false),
      m_fCollectedItemsWidth(0.0f) {}

EDialogManager::~EDialogManager() { Shutdown(); }

void EDialogManager::discardAll(ETypedPtrList<false, EDialogLine*>& list) {
  while (!list.IsEmpty()) DiscardAt(list, list.GetHeadPosition());
}

void EDialogManager::Init(ESceneManager* pSceneManager) {
  m_pSceneManager = pSceneManager;
  m_uNextLineId = 1;
  // Both parameter sets take the main font as it is at this moment, so the text system should be
  // up before Init; otherwise they keep font 1.
  const int font = MainFont();
  m_PrintParams.m_bBlock = false;
  m_PrintParams.m_iFontId = font;
  m_PrintParams.m_vPosition = EVec2(-1.0f, -1.0f);
  m_PrintParams.m_vScale = EVec2(1.0f, 1.0f);
  m_PrintParams.m_vColor = EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  m_PrintParams.m_vShadeColor = EVec4(0.0f, 0.0f, 0.0f, 1.0f);
  m_PrintParams.m_fTimePerWord = 950.0f;
  m_SayLineParams.m_bBlock = false;
  m_SayLineParams.m_iFontId = font;
  m_SayLineParams.m_vScale = EVec2(1.0f, 1.0f);
  m_SayLineParams.m_vColor = EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  m_SayLineParams.m_vShadeColor = EVec4(0.0f, 0.0f, 0.0f, 1.0f);
  m_SayLineParams.m_fTimePerWord = 800.0f;
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  // An icon id of 0 means no icon: RenderProductionDialog then draws the notes' text alone.
  m_idNoteIcon = pTextures ? pTextures->AddTexture(kNOTE_ICON, 1, nullptr) : 0;
}

// Also run by the destructor. A second call finds both lists empty and does nothing more.
void EDialogManager::Shutdown() {
  discardAll(m_DialogLines);
  discardAll(m_ProductionNotes);
}

// Shows a line and returns the id to poll. With a speaker the say-line manager owns the line and
// picks the id; without one the line is kept here and uses the main font whatever iFontId says.
unsigned short EDialogManager::SayDialogLine(const char* szText, EScriptObject* pSpeaker, int iFontId,
                                             const EVec4& vColor, const EVec4& vShadeColor, const EVec2& vScale,
                                             const EVec2& vPosition, const EVec4& vBubbleColor, float fMSPerWord,
                                             bool bChatter, int iSoundCue, int iChatterPriority) {
  if (!szText) {
    // Reported, and nothing is shown: the id answers done at once.
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pDialogText", true);
    return 0xFFFF;
  }
  if (pSpeaker) {
    // Makes IsDialogLineDone ask the say-line manager instead of searching the local list.
    m_bSpeakerLinePending = true;
    if (iFontId == 0) iFontId = MainFont();
    ESayLineDisplayManager* pSay = SayLines();
    const int r = pSay ? pSay->InsertMesh(pSpeaker, szText, iFontId, bChatter, vColor, vShadeColor, vBubbleColor,
                                          vScale, fMSPerWord, iSoundCue, iChatterPriority, vPosition)
                       : -1;
    // A result of -1, also used when there is no say-line manager, becomes 0xFFFF.
    return (unsigned short)r;
  }
  // A new plain line replaces the old one at once, so the list holds at most one and RenderDialog
  // need only look at its head.
  discardAll(m_DialogLines);
  m_uNextLineId = 0;
  char text[kLINE_ROOM];
  CopyLine(text, Localised(szText));
  EDialogLine* pLine = NewLine();
  if (!pLine) return 0xFFFF;
  // Each plain line gets id 0, since the counter is set to 0 just above and back to 1 afterwards.
  // The word count is taken from the localised text after its cut to 254 characters.
  pLine->Create(text, m_uNextLineId, fMSPerWord, MainFont(), vColor, vShadeColor, vScale, vPosition, 0.0f);
  const unsigned short id = m_uNextLineId;
  m_uNextLineId = 1;
  m_DialogLines.AddTail(pLine);
  return id;
}

bool EDialogManager::IsDialogLineDone(unsigned short uId) {
  // While the flag is set the answer comes from the say-line manager, whatever the id. The first
  // "done" clears the flag, and later calls search the local list again.
  if (m_bSpeakerLinePending) {
    ESayLineDisplayManager* pSay = SayLines();
    const bool bDone = pSay ? pSay->IsDialogDone(uId) : true;
    if (bDone) m_bSpeakerLinePending = false;
    return bDone;
  }
  for (POSITION pos = m_DialogLines.GetHeadPosition(); pos;) {
    EDialogLine* p = m_DialogLines.GetNext(pos);
    if (p && p->m_uId == uId) return false;
  }
  // An id that is not in the list counts as done. Plain lines leave the list when they have faded,
  // are replaced or are overridden, and 0xFFFF is not given to any of them.
  return true;
}

// Drops spoken and plain lines and tells whether either source had something to drop, as far as
// DeleteAllDialog reports it. Production notes keep scrolling.
bool EDialogManager::OverrideCurrentDialog() {
  ESayLineDisplayManager* pSay = SayLines();
  bool bResult = pSay ? pSay->DeleteAllDialog(false) : false;
  if (!m_DialogLines.IsEmpty()) {
    discardAll(m_DialogLines);
    bResult = true;
  }
  return bResult;
}

void EDialogManager::PrintProductionNote(const char* szText) {
  float x = 0.0f;
  if (!m_ProductionNotes.IsEmpty()) {
    EDialogLine* pHead = m_ProductionNotes.GetHead();
    EFont* pFont = FontOf(pHead->GetFontId());
    x = pHead->m_vPosition.x;
    // Finds the end of the queue by adding up the text widths from the head's current position,
    // with a gap of 75 after each note. A head at 500 with a width of 100 puts the next note at
    // 500 + 100 + 75 = 675.
    for (POSITION pos = m_ProductionNotes.GetHeadPosition(); pos;) {
      EDialogLine* p = m_ProductionNotes.GetNext(pos);
      x += (pFont ? (float)pFont->TextLength(*p->m_Text) : 0.0f) * pHead->m_vFontScale.x + 75.0f;
    }
  }
  // A note starts no further left than 640, the right screen edge, so it scrolls in instead of
  // appearing in mid-screen.
  if (x < 640.0f) x = 640.0f;
  EDialogLine* pNote = NewLine();
  if (!pNote) return;
  // Taken before AddTail, so the new note does not count itself.
  const bool bOthers = !m_ProductionNotes.IsEmpty();
  pNote->Create(Localised(szText), (unsigned short)m_ProductionNotes.GetCount(), 5000.0f, MainFont(),
                EVec4(1.0f, 1.0f, 1.0f, 1.0f), EVec4(0.0f, 0.0f, 0.0f, 1.0f), EVec2(1.0f, 1.0f), EVec2(x, 0.0f),
                0.0f);
  if (bOthers) pNote->m_iState = EDialogLine::kSTATE_QUEUED;
  m_ProductionNotes.AddTail(pNote);
}

void EDialogManager::RenderDialog(float fFrameMS) {
  if (!AppControls()) return;
  EControlHandler* pHandler = AppControls()->GetControlHandler();
  // This and the returns below hide all the text and also pause the plain line, because its time
  // is only reduced further down.
  if (pHandler && pHandler->Type() == kCONTROL_DIALOGCHOICE) return;
  EEntity* pPlayer = AppWorld()->GetPlayer();
  if (pPlayer && pPlayer->IsA(EPlayerEntity::StaticClass())) {
    EThoughtBubbleEntity* pBubble = static_cast<EPlayerEntity*>(pPlayer)->GetBubble();
    if (pBubble && (pBubble->InAction(kBAS_Open) || pBubble->InAction(kBAS_Closing))) return;
  }
  if (ENumberedKeypad* pKeypad = AppManagers()->GetUserInterface().GetKeypad())
    if (pKeypad->IsActive()) return;

  // Zero time freezes the plain line under the in-game menu. Production notes are not held by
  // this, as they scroll by the clock's real delta time.
  if (InGameMenuActive()) fFrameMS = 0.0f;
  if (m_aCollectedItems.Num() > 0) renderCollectedItemsText();

  ESayLineDisplayManager* pSay = SayLines();
  // Active spoken lines take the screen: notes, the plain line and the hint are skipped, and the
  // plain line's time stands still. The collected items have already been drawn by then.
  if (pSay && pSay->IsActive()) {
    pSay->Render();
    return;
  }
  RenderProductionDialog(fFrameMS);

  if (!m_DialogLines.IsEmpty()) {
    EDialogLine* pLine = m_DialogLines.GetHead();
    if (pLine->m_iState == EDialogLine::kSTATE_SHOWING && pLine->m_fTimeLeftMS != -1.0f)
      pLine->m_fTimeLeftMS -= fFrameMS;
    // The test against -1 is needed because an unlimited line would otherwise satisfy "no time
    // left" and fade at once.
    if (pLine->m_fTimeLeftMS <= 0.0f && pLine->m_fTimeLeftMS != -1.0f &&
        pLine->m_iState != EDialogLine::kSTATE_QUEUED) {
      pLine->m_fFadeTimeMS += fFrameMS;
      float f = pLine->m_fFadeTimeMS / 0.5f;
      if (f >= 1.0f) {
        f = 1.0f;
        // The branch below frees the line in this same call, so it is not drawn again at zero
        // alpha.
        pLine->m_iState = EDialogLine::kSTATE_DONE;
      }
      pLine->m_vFontColor.w = 1.0f - f;
      pLine->m_vFontShadeColor.w = 1.0f - f;
    }
    if (pLine->m_iState == EDialogLine::kSTATE_DONE) {
      DiscardAt(m_DialogLines, m_DialogLines.GetHeadPosition());
    } else if (EFont* pFont = FontOf(MainFont())) {
      const EVec2 s = pLine->m_vFontScale;
      EArray<EString> lines;
      float W = pFont->WordWrap(*pLine->m_Text, 300.0f, lines, s.x);
      // Text that needs more than four lines at 300 wide is wrapped again at 350, trading height
      // for width. The array is emptied first so that the first attempt's lines do not remain.
      if (lines.Num() > 4) {
        lines.Empty();
        W = pFont->WordWrap(*pLine->m_Text, 350.0f, lines, s.x);
      }
      const float H = LinesHeight(pFont, lines, s.y, s.y, s.y);
      // Centres the text on x = 290 and lets it grow upwards as lines are added. W = 200 and H =
      // 60 give (190, 390).
      EVec2 at(290.0f - W * 0.5f, 450.0f - H);
      RenderTextBox(MainFont(), &at, &lines, &pLine->m_vFontColor, s, 0, false, 1, nullptr);
    }
  }
  // Drawn last, and renderProximityHint itself steps back while a dialog line or a note exists, so
  // a line freed above lets the hint return in the same frame.
  if (EControlHandler::sm_bCanActivate || m_bProximityHintForced) renderProximityHint();
}

void EDialogManager::RenderProductionDialog(float) {
  if (m_ProductionNotes.IsEmpty() || !AppManagers()) return;
  EGameTextureManager* pTextures = AppManagers()->GetGameTextureManager();
  const uint32_t hIcon = m_idNoteIcon && pTextures ? pTextures->GetTextureHandle(m_idNoteIcon) : 0;
  // Notes move left by 250 units per unit of real time; a delta of 0.02 moves them 5.
  const float scroll = 250.0f * AppClock()->GetRealDeltaTime();
  EDialogLine* pHead = m_ProductionNotes.GetHead();
  EFont* pFont = FontOf(pHead->GetFontId());
  // Copies, not references: the loop may free the head, and its colours and scale are still needed
  // for the notes after it.
  const EVec4 colour = pHead->m_vFontColor, shade = pHead->m_vFontShadeColor;
  const EVec2 scale = pHead->m_vFontScale;
  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  static const EVec4 s_vIconColour(1.0f, 1.0f, 1.0f, 0.7f);
  static const EVec2 s_vIconPivot(32.0f, 32.0f), s_vIconScale(0.5f, 0.5f);
  for (POSITION pos = m_ProductionNotes.GetHeadPosition(); pos;) {
    // GetNext advances pos, so the current position is kept for DiscardAt. This is what makes
    // removal during the walk possible.
    const POSITION here = pos;
    EDialogLine* p = m_ProductionNotes.GetNext(pos);
    const float w = (pFont ? (float)pFont->TextLength(*p->m_Text) : 0.0f) * scale.x;
    p->m_vPosition.x -= scroll;
    const float x = p->m_vPosition.x;
    // A note is freed once its text and the 75 gap have passed the left edge; one 100 wide goes
    // when x falls below -175. Scrolling alone ends a note, not its timer.
    if (x + w + 75.0f < 0.0f) {
      DiscardAt(m_ProductionNotes, here);
      continue;
    }
    // Notes still beyond the right edge have already moved this frame and are just not drawn.
    if (x >= 640.0f) continue;
    if (hIcon && pSprites) {
      pSprites->AddSprite(hIcon, x - 55.0f, 30.0f, 1, cg_TexFrameFlipY, &s_vIconColour, &s_vIconPivot, &s_vIconScale);
      pSprites->AddSprite(hIcon, x + w - 15.0f, 30.0f, 1, cg_TexFrameFlipY, &s_vIconColour, &s_vIconPivot,
                          &s_vIconScale);
    }
    if (pFont) pFont->DisplayText2(x, 70.0f, *p->m_Text, kFONTSTYLE_SHADOW, &colour, &shade, &scale, 1, 0.0f);
  }
}

// Null removes the hint and leaves the forced flag as it was. Other text is wrapped once here, at
// 640 * 0.43 = 275.2 wide, so drawing need not wrap it each frame.
void EDialogManager::SetProximityHint(const char* szText, bool bForced) {
  if (!szText) {
    m_aProximityHint.Empty();
    return;
  }
  if (EFont* pFont = FontOf(m_iHintFont))
    pFont->WordWrap(Localised(szText), 640.0f * 0.43f, m_aProximityHint, m_vProximityHintScale.x);
  m_bProximityHintForced = bForced;
}

void EDialogManager::SetCollectedItemsText(const char* szText, bool bInCutscenes) {
  // Unlike SetProximityHint, null leaves the present text in place.
  if (!szText) return;
  // Emptied before the font look-up, so without a font there are no lines and RenderDialog skips
  // the text.
  m_aCollectedItems.Empty();
  EFont* pFont = FontOf(m_iHintFont);
  m_fCollectedItemsWidth =
      pFont ? pFont->WordWrap(Localised(szText), 125.0f, m_aCollectedItems, m_vCollectedItemScale.x) : 0.0f;
  m_bCollectedItemsInCutscenes = bInCutscenes;
}

void EDialogManager::renderProximityHint() {
  if (!m_DialogLines.IsEmpty() || !m_ProductionNotes.IsEmpty() || m_aProximityHint.Num() == 0 || !AppManagers()) return;
  if (AppManagers()->GetScriptVM()->InCutscene()) return;
  ESayLineDisplayManager* pSay = SayLines();
  if ((pSay && pSay->IsActive()) || EDialogChoiceControlHandler::IsActive()) return;
  EVec2 at(320.0f, 405.0f);
  const EGameLanguage lang = AppLevel()->GetLanguage();
  // For these two languages the hint grows upwards from 450 instead of starting at a fixed 405.
  // Two lines with an ascent of 20 and a descent of 5 give H = 18 + 25.2 + 5 = 48.2 and y = 401.8.
  if ((int)lang == 1 || (int)lang == 2) {
    const float H = LinesHeight(FontOf(m_iHintFont), m_aProximityHint, m_vProximityHintScale.y,
                                m_vProximityHintScale.y, 1.0f);
    at = EVec2(307.0f, 450.0f - H);
  }
  RenderTextBox(m_iHintFont, &at, &m_aProximityHint, nullptr, m_vProximityHintScale, 1, false, 1, nullptr);
}

void EDialogManager::renderCollectedItemsText() {
  if (!AppManagers()) return;
  if ((!m_bCollectedItemsInCutscenes && AppManagers()->GetScriptVM()->InCutscene()) ||
      EDialogChoiceControlHandler::IsActive())
    return;
  const float H2 = LinesHeight(FontOf(m_iHintFont), m_aCollectedItems, m_vCollectedItemScale.y, 1.0f, 1.0f);
  // Right-aligned to x = 470 by the width stored when the text was set, and placed around y = 280.
  // A width of 120 and H2 of 60 give (350, 250).
  EVec2 at(470.0f - m_fCollectedItemsWidth, 280.0f - H2 * 0.5f);
  RenderTextBox(m_iHintFont, &at, &m_aCollectedItems, nullptr, m_vCollectedItemScale, 0, false, 1, nullptr);
}

// ---- Text boxes ----

void EDialogManager::RenderTextBox(int iFontId, EVec2* pPosition, const char* szText, float fWrapWidth,
                                   const EVec4* pColor, EVec2* pScale, unsigned uAlign, bool bCloud, unsigned uLayer,
                                   int* piSelection) {
  // A null scale means full size.
  const EVec2 s = pScale ? *pScale : EVec2(1.0f, 1.0f);
  RenderTextBox(iFontId, pPosition, szText, fWrapWidth, pColor, s, uAlign, bCloud, uLayer, piSelection);
}

void EDialogManager::RenderTextBox(int iFontId, EVec2* pPosition, const char* szText, float fWrapWidth,
                                   const EVec4* pColor, const EVec2& vScale, unsigned uAlign, bool bCloud,
                                   unsigned uLayer, int* piSelection) {
  EFont* pFont = FontOf(iFontId);
  if (!pFont) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Text box font %d is not loaded", iFontId);
    return;
  }
  EArray<EString> lines;
  pFont->WordWrap(szText, fWrapWidth, lines, vScale.x);
  RenderTextBox(iFontId, pPosition, &lines, pColor, vScale, uAlign, bCloud, uLayer, piSelection);
}

void EDialogManager::RenderTextBox(int iFontId, EVec2* pPosition, EArray<EString>* pLines, const EVec4* pColor,
                                   EVec2* pScale, unsigned uAlign, bool bCloud, unsigned uLayer, int* piSelection) {
  const EVec2 s = pScale ? *pScale : EVec2(1.0f, 1.0f);
  RenderTextBox(iFontId, pPosition, pLines, pColor, s, uAlign, bCloud, uLayer, piSelection);
}

// The overload the others end in. A first pass finds the widest line, which the centring needs
// before anything is drawn; the second draws the lines and adds up the height for the background.
void EDialogManager::RenderTextBox(int iFontId, EVec2* pPosition, EArray<EString>* pLines, const EVec4* pColor,
                                   const EVec2& vScale, unsigned uAlign, bool bCloud, unsigned uLayer,
                                   int* piSelection) {
  EFont* pFont = FontOf(iFontId);
  if (!pFont) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Text box font %d is not loaded", iFontId);
    return;
  }
  if (!pPosition || !pLines) return;
  const EVec2 s = vScale;
  const EVec2 P = *pPosition;
  const float step = kLINE_STEP * s.y;
  const EVec4 colour = pColor ? *pColor : cg_vWhite;
  const int n = pLines->Num();
  char buf[kLINE_ROOM];

  float W = 0.0f;
  for (int i = 0; i < n; ++i) {
    CopyLine(buf, *(*pLines)[i]);
    const float w = (float)pFont->TextLength(buf) * s.x;
    if (w > W) W = w;
  }
  // Alignment 1 treats P.x as the centre; any other value treats it as the left edge.
  const float xText = uAlign == 1 ? P.x - W * 0.5f : P.x;
  const float xMid = uAlign == 1 ? P.x : P.x + W * 0.5f;
  const EVec4 highlight(0.9f, 0.9f, 0.9f, colour.w);

  float y = P.y, H = 0.0f, A = 0.0f;
  int descent = 0;
  for (int i = 0; i < n; ++i) {
    CopyLine(buf, *(*pLines)[i]);
    EMenuBox box;
    // piSelection is an index into the wrapped lines, not into menu entries, so an entry that
    // wraps would be highlighted on one line only.
    const EVec4& lineColour = piSelection && *piSelection == i ? highlight : colour;
    EVec4 shadow = cg_vBlack;
    shadow.w = lineColour.w;
    // Text goes one layer above the background, which is submitted only after the loop because its
    // size is not known earlier.
    pFont->DisplayText2(xText, y, buf, kFONTSTYLE_SHADOW, &lineColour, &shadow, &s, uLayer + 1, 0.0f, false, nullptr,
                        0.0f, piSelection ? &box : nullptr);
    y += step;
    int a = 0;
    pFont->GetStringHeight(buf, a, descent);
    if (i == 0) {
      A = (float)a * s.y;
      H += A;
    } else {
      H += step;
    }
  }
  // The descent is the one left by the last line. Three lines at scale 1 with an ascent of 20 and
  // a descent of 6 give H = 82, and with the padding of 12 on both sides boxH = 106.
  if (n > 0) H += (float)descent * s.y;

  const float pad = 12.0f * s.y;
  const float boxH = H + 2.0f * pad;
  // P.y is the first line's baseline, so the box starts one ascent and one padding above it.
  const float top = P.y - A - pad;
  DrawTextBackground(EVec2(xText, top), W, boxH, uLayer, colour.w);
  if (bCloud) DrawTextBackgroundLineEmitter(EVec2(xMid - 2.0f * pad, top + pad * (float)n), W, boxH, colour.w);
}

void EDialogManager::DrawTextBackground(EVec2 vTopLeft, float fWidth, float fHeight, unsigned uLayer, float fAlpha) {
  if (!AppManagers() || !g_pCurrentRenderer) return;
  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  const EUserInterfaceManager& ui = AppManagers()->GetUserInterface();
  const uint32_t hLeft = ui.GetTextBoxLeftTexture(), hRight = ui.GetTextBoxRightTexture(),
                 hMiddle = ui.GetTextBoxMiddleTexture();
  if (!pSprites || !hLeft) return;
  // Position and width are cut to whole units.
  float x = (float)(int)vTopLeft.x;
  const float width = (float)(int)fWidth;
  unsigned w = 0, h = 0, wm = 0, hm = 0;
  g_pCurrentRenderer->GetTextureDimensions(hLeft, w, h);
  // The right cap is assumed to be as wide as the left, since only the left texture is measured.
  const float span = 2.0f * (float)w - 22.0f;
  float kx = 1.0f;
  const float ky = fHeight / 35.0f;
  const float Wx = width + 22.0f;
  float M;
  // Narrow boxes squeeze both caps. With caps 32 wide, span is 42: a text width of 10 gives Wx =
  // 32 and kx = 32 / 42, about 0.76. The test for span > 0 keeps the division valid for tiny
  // textures.
  if (span + 20.0f > Wx && span > 0.0f) {
    // The caps together cover the strip; no middle piece.
    kx = Wx / span;
    M = 0.0f;
  } else {
    // The middle piece fills what the caps leave. With the same caps and a text width of 100, M =
    // 122 - 42 = 80, and the strip is 32 + 80 + 32 = 144 long, 22 beyond the text on each side.
    M = Wx - span * kx;
  }
  x -= 22.0f;
  const float y = vTopLeft.y - 15.0f * ky;
  const EVec4 colour(1.0f, 1.0f, 1.0f, fAlpha);
  static const EVec2 s_vZero(0.0f, 0.0f);
  const EVec2 capScale(kx, ky);
  pSprites->AddSprite(hLeft, x, y, uLayer, cg_TexFrameFlipY, &colour, &s_vZero, &capScale);
  x += (float)w * kx;
  if (M > 0.0f && hMiddle) {
    g_pCurrentRenderer->GetTextureDimensions(hMiddle, wm, hm);
    if (wm) {
      // Stretched from its own texture width to M, so any middle texture fits as long as its width
      // is not zero.
      const EVec2 midScale(M / (float)wm, ky);
      pSprites->AddSprite(hMiddle, x, y, uLayer, cg_TexFrameFlipY, &colour, &s_vZero, &midScale);
    }
    x += M;
  }
  pSprites->AddSprite(hRight, x, y, uLayer, cg_TexFrameFlipY, &colour, &s_vZero, &capScale);
}

void EDialogManager::DrawTextBackgroundLineEmitter(EVec2 vCentre, float fWidth, float fHeight, float fAlpha) {
  E2DLinesManager* pLines = AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr;
  if (!pLines) return;
  // Colour channels are byte values divided by 255; the alpha follows the text's, about 0.5 when
  // the text is opaque.
  const EVec4 colour(128.0f / 255.0f, 178.0f / 255.0f, 20.0f / 255.0f, 128.0f * fAlpha / 255.0f);
  EMat4 m = cg_mIdentity;
  m.SetTranslation(EVec3(vCentre.x, vCentre.y, 0.0f));
  pLines->DrawHanddrawnCloud(m, fWidth / 1.27f, fHeight / 1.35f, colour, 0.25f, 0.9f, 0.95f, 5.0f, 5.0f, 0.0f);
}

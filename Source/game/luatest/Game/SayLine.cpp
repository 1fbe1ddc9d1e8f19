// The subtitle bubble of spoken lines.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Game/GameApp.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"
#include "DialogManager/DialogManager.h"

namespace {

// Shows one spoken line at a time as a bubble and pages through text that wraps to more than three
// lines. InsertMesh looks up the text, drops the old bubble and fills a new ESayLineEntity, whose
// SetText sets the display time and wraps the lines. Render then advances the shared clocks each
// frame, draws, and hands an expired bubble to Remove, which frees it and rests the clocks.
// Speakers are plain pointers that are not owned, so CleanupReferences has to drop the bubble of a
// dead one.
const EVec2 kDEFAULT_POSITION(32.0f, 325.0f);
const char kHEAD_PATH[] = "workresource\\Textures\\UI\\Sayline Heads\\%s.dds";

// The speakers: the two letters that end their line codes and their head
// pictures.
const char* const kSPEAKERS[89][2] = {
    {"TO", "Orla"},
    {"TI", "Tamsin"},
    {"TI", "TamsinOld"},
    {"AA", "Cobble3"},
    {"AE", "Dunmore4"},
    {"AI", "Elspeth5"},
    {"AO", "Fenwick6"},
    {"AU", "Gorse7"},
    {"BA", "Hattie8"},
    {"BE", "Ivo9"},
    {"BI", "Juniper10"},
    {"BO", "Kestrel11"},
    {"BU", "Lomond12"},
    {"CA", "Marrow13"},
    {"CE", "Nettle14"},
    {"CI", "Osric15"},
    {"CO", "Pell16"},
    {"CU", "Quill17"},
    {"DA", "Rook18"},
    {"DE", "Sorrel19"},
    {"DI", "Tansy20"},
    {"DO", "Umber21"},
    {"DU", "Vetch22"},
    {"EA", "Wren23"},
    {"EE", "Yarrow24"},
    {"EI", "Zeb25"},
    {"EO", "Orla26"},
    {"EU", "Tamsin27"},
    {"FA", "Brisk28"},
    {"FE", "Cobble29"},
    {"FI", "Dunmore30"},
    {"FO", "Elspeth31"},
    {"FU", "Fenwick32"},
    {"GA", "Gorse33"},
    {"GE", "Hattie34"},
    {"GI", "Ivo35"},
    {"GO", "Juniper36"},
    {"GU", "Kestrel37"},
    {"HA", "Lomond38"},
    {"HE", "Marrow39"},
    {"HI", "Nettle40"},
    {"HO", "Osric41"},
    {"HU", "Pell42"},
    {"IA", "Quill43"},
    {"IE", "Rook44"},
    {"II", "Sorrel45"},
    {"IO", "Tansy46"},
    {"IU", "Umber47"},
    {"JA", "Vetch48"},
    {"JE", "Wren49"},
    {"JI", "Yarrow50"},
    {"JO", "Zeb51"},
    {"JU", "Orla52"},
    {"KA", "Tamsin53"},
    {"KE", "Brisk54"},
    {"KI", "Cobble55"},
    {"KO", "Dunmore56"},
    {"KU", "Elspeth57"},
    {"LA", "Fenwick58"},
    {"LE", "Gorse59"},
    {"LI", "Hattie60"},
    {"LO", "Ivo61"},
    {"LU", "Juniper62"},
    {"MA", "Kestrel63"},
    {"ME", "Lomond64"},
    {"MI", "Marrow65"},
    {"MO", "Nettle66"},
    {"MU", "Osric67"},
    {"NA", "Pell68"},
    {"NE", "Quill69"},
    {"NI", "Rook70"},
    {"NO", "Sorrel71"},
    {"NU", "Tansy72"},
    {"OA", "Umber73"},
    {"OE", "Vetch74"},
    {"OI", "Wren75"},
    {"OO", "Yarrow76"},
    {"OU", "Zeb77"},
    {"PA", "Orla78"},
    {"PE", "Tamsin79"},
    {"PI", "Brisk80"},
    {"PO", "Cobble81"},
    {"PU", "Dunmore82"},
    {"Z1", "Chorus"},
    {"Z2", "Chorus"},
    {"Z3", "Chorus"},
    {"Z4", "Chorus"},
    {"Q1", "Twins"},
    {"Q2", "Twins"},
};

EGameTextureManager* Textures() { return gGameApp ? gGameApp->GetGameTextureManager() : nullptr; }

// Id 0 means no texture, and a missing manager also gives 0, so callers need only test the handle.
uint32_t HandleOf(unsigned id) {
  EGameTextureManager* pTextures = Textures();
  return id && pTextures ? pTextures->GetTextureHandle(id) : 0;
}

uint32_t LoadHandle(const char* szName) {
  EGameTextureManager* pTextures = Textures();
  const unsigned id = pTextures ? pTextures->AddTexture(szName, 1, nullptr) : 0;
  return HandleOf(id);
}

}  // namespace

// The code field holds two letters and the terminator, so a longer code is cut: "TOX" is stored as
// "TO". Null becomes an empty string.
void EPrerenderSaylineCodes::Set(const char* szCode, const char* szName) {
  snprintf(m_szCode, sizeof(m_szCode), "%s", szCode ? szCode : "");
  snprintf(m_szName, sizeof(m_szName), "%s", szName ? szName : "");
}

// ---- ESayLineEntity ----

ESayLineEntity::ESayLineEntity()
    : m_fRemainingMS(0.0f),
      m_fLineTimeMS(0.0f),
      m_bDialogDone(true),
      m_iChatterPriority(0),
      m_hHead(0),
      m_hHead2(0),
      m_vPosition(0.0f, 0.0f),
      m_vFontScale(0.0f, 0.0f),
      m_vFontColor(0.0f, 0.0f, 0.0f, 0.0f),
      m_vFontShadeColor(0.0f, 0.0f, 0.0f, 0.0f),
      m_pEntity(nullptr),
      m_iCurFont(1),
      m_bChatter(false),
      m_fLargestStringWidth(0.0f) {
  m_id = 0;
}

// The speaker is copied as a pointer, so both bubbles refer to the same object. The copy
// constructor runs through here too, so a new field must be added to this list or copies will miss
// it.
ESayLineEntity& ESayLineEntity::operator=(const ESayLineEntity& o) {
  if (this == &o) return *this;
  m_id = o.m_id;
  m_fRemainingMS = o.m_fRemainingMS;
  m_fLineTimeMS = o.m_fLineTimeMS;
  m_aLines = o.m_aLines;
  m_bDialogDone = o.m_bDialogDone;
  m_iChatterPriority = o.m_iChatterPriority;
  m_hHead = o.m_hHead;
  m_hHead2 = o.m_hHead2;
  m_vPosition = o.m_vPosition;
  m_vFontScale = o.m_vFontScale;
  m_vFontColor = o.m_vFontColor;
  m_vFontShadeColor = o.m_vFontShadeColor;
  m_pEntity = o.m_pEntity;
  m_iCurFont = o.m_iCurFont;
  m_bChatter = o.m_bChatter;
  m_fLargestStringWidth = o.m_fLargestStringWidth;
  return *this;
}

// Null changes nothing, which leaves a fresh entity without speaker or heads. Otherwise both heads
// are cleared first, so a missing key keeps no picture of an earlier speaker.
void ESayLineEntity::SetEntity(EScriptObject* pEntity) {
  if (!pEntity) return;
  m_pEntity = pEntity;
  m_hHead = m_hHead2 = 0;
  const char* const aszKeys[2] = {"charName", "charName2"};
  for (int i = 0; i < 2; ++i) {
    const char* szName = nullptr;
    if (!pEntity->GetTableValue(aszKeys[i], szName) || !szName || strlen(szName) <= 1) continue;
    char name[256];
    snprintf(name, sizeof(name), "%s", szName);
    // The name is cut at its first dot because the path format adds its own extension: "Orla.tga"
    // loads "Orla.dds".
    if (char* dot = strchr(name, '.')) *dot = '\0';
    char path[320];
    snprintf(path, sizeof(path), kHEAD_PATH, name);
    EGameTextureManager* pTextures = Textures();
    // The head fields keep texture ids; Render turns them into handles each frame.
    const unsigned id = pTextures ? pTextures->AddTexture(path, 8, nullptr) : 0;
    (i == 0 ? m_hHead : m_hHead2) = id;
  }
}

void ESayLineEntity::SetText(const char* szText, int iFont, float fMSPerWord, int iSoundCue, bool) {
  m_bDialogDone = false;
  float fDisplayMS = 0.0f;
  if (iSoundCue > 0 && gGameApp && gGameApp->m_pSoundManager)
    fDisplayMS = (float)gGameApp->m_pSoundManager->SoundCueLength((uint32_t)iSoundCue);
  // Without a cue length the spaces set the time: 3 spaces at 400 ms give 1200, raised to 1500,
  // while 9 spaces give 3600. Over four lines, 3600 makes 900 ms per line, the pace at which
  // Render pages.
  if (fDisplayMS <= 0.0f) {
    int spaces = 0;
    for (const char* p = szText; p && *p; ++p)
      if (*p == ' ') ++spaces;
    fDisplayMS = (float)spaces * fMSPerWord;
    if (fDisplayMS < 1500.0f) fDisplayMS = 1500.0f;
  }
  m_fRemainingMS = fDisplayMS;
  m_iCurFont = iFont;
  m_aLines.Empty();
  EFont* pFont = gGameApp ? gGameApp->GetFont((unsigned)iFont) : nullptr;
  m_fLargestStringWidth =
      pFont ? pFont->WordWrap(szText, m_bChatter ? 263.0f : 370.0f, m_aLines, m_vFontScale.x) : 0.0f;
  // A text that wraps to no line still counts as one.
  m_fLineTimeMS = fDisplayMS / (float)(m_aLines.Num() > 0 ? m_aLines.Num() : 1);
}

// ---- ESayLineDisplayManager ----

ESayLineDisplayManager::ESayLineDisplayManager()
    : m_iScrollDir(0),
      m_vPosition(0.0f, 0.0f),
      m_pCurrent(nullptr),
      m_hCloudTexture(0),
      m_fBubbleAgeMS(0.0f),
      m_fMovieTimeMS(0.0f),
      m_fPageClockMS(0.0f),
      m_fScrollClockMS(0.0f),
      m_iTopLine(0),
      m_hArrowTexture(0),
      m_hTailTexture(0),
      m_bPrerenderMode(false),
      m_fPrerenderFrameMS(0.0f),
      m_fArrowClockMS(0.0f),
      m_bSavedBubble(false),
      m_fSavedBubbleAgeMS(0.0f),
      m_fSavedPageClockMS(0.0f),
      m_fSavedScrollClockMS(0.0f),
      m_iSavedTopLine(0) {
  m_szMoviePrefix[0] = '\0';
  Startup();
}

// Passing true removes chatter too, so no bubble outlives the manager.
ESayLineDisplayManager::~ESayLineDisplayManager() { DeleteAllDialog(true); }

void ESayLineDisplayManager::Startup() {
  // Unlike the heads, these textures are kept as handles, resolved once here; without a texture
  // manager they are 0.
  m_hCloudTexture = LoadHandle("WorkResource\\Textures\\SaylineCloud.tga");
  m_hArrowTexture = LoadHandle("Workresource\\Textures\\UI\\arrow.tga");
  m_hTailTexture = LoadHandle("WorkResource\\Textures\\HUD\\SaylineTail.tga");
  // Emptying the table first keeps a repeated Startup from storing the rows twice.
  m_aSpeakerCodes.Empty();
  for (const auto& row : kSPEAKERS) m_aSpeakerCodes.AddData(EPrerenderSaylineCodes(row[0], row[1]));
}

// Row order matters where a code appears twice: "ti" gives "Tamsin", not "TamsinOld". The result
// points into the table, so do not keep it across a Startup.
const char* ESayLineDisplayManager::FindSpeakerName(const char* szCode) const {
  if (!szCode) return nullptr;
  for (int i = 0; i < m_aSpeakerCodes.Num(); ++i)
    if (strcasecmp(m_aSpeakerCodes[i].m_szCode, szCode) == 0) return m_aSpeakerCodes[i].m_szName;
  return nullptr;
}

// The refusal comes before the old bubble is deleted, so a refused line leaves the current one on
// screen.
int ESayLineDisplayManager::InsertMesh(EScriptObject* pSpeaker, const char* szLineCode, int iFont, bool bChatter,
                                       EVec4 vColor, EVec4 vShadeColor, EVec4, EVec2 vScale, float fMSPerWord,
                                       int iSoundCue, int iChatterPriority, EVec2 vPosition) {
  m_iTopLine = 0;
  if (!gGameApp || !gGameApp->m_DebugHooks.Subtitles || gGameApp->m_UserInterface.IsShowingEndDemo()) return -1;
  m_fBubbleAgeMS = 0.0f;
  char text[GameApp::kLOCALIZED_TEXT_SIZE];
  const char* szLocal = szLineCode ? gGameApp->LookupLocalizedString(szLineCode) : "";
  // A code without a localized string is shown as it is.
  snprintf(text, sizeof(text), "%s", szLocal ? szLocal : szLineCode);

  if (pSpeaker) {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    EScriptVM* pVM = gGameApp->GetScriptVM();
    // All three components must be present, or the passed colour stays. They run from 0 to 255, so
    // 51 becomes 0.2; the alpha is still the caller's.
    if (pVM->GetScriptTableValue(pSpeaker, "TalkColor_R", r) && pVM->GetScriptTableValue(pSpeaker, "TalkColor_G", g) &&
        pVM->GetScriptTableValue(pSpeaker, "TalkColor_B", b))
      vColor = EVec4(r / 255.0f, g / 255.0f, b / 255.0f, vColor.w);
  }
  // This has to come before the scroll direction is set below, because Remove puts the direction
  // to 0.
  DeleteAllDialog(true);
  ESayLineEntity* p = new ESayLineEntity();
  p->SetEntity(pSpeaker);
  p->SetFontColor(vColor);
  p->SetFontShadeColor(vShadeColor);
  p->SetFontScale(vScale);
  p->SetChatter(bChatter);
  // Called any earlier, this would wrap with the constructor's scale of 0 and without knowing
  // about chatter.
  p->SetText(text, iFont, fMSPerWord, iSoundCue);
  p->SetChatterPriority(iChatterPriority);
  p->SetPosition(vPosition);
  m_pCurrent = p;
  // A new bubble pages downward from its first line.
  m_iScrollDir = 1;
  return 0;
}

// A speaker who does not own the current bubble gets false, so a late call cannot remove another's
// line. After true, earlier copies of m_pCurrent are dangling.
bool ESayLineDisplayManager::Remove(EScriptObject* pSpeaker) {
  if (!m_pCurrent || m_pCurrent->m_pEntity != pSpeaker) return false;
  m_pCurrent->m_aLines.Empty();
  delete m_pCurrent;
  m_pCurrent = nullptr;
  m_fPageClockMS = m_fScrollClockMS = 0.0f;
  m_iScrollDir = 0;
  m_iTopLine = 0;
  return true;
}

// Remove gets the bubble's own speaker, so its match cannot fail, even for null.
bool ESayLineDisplayManager::DeleteAllDialog(bool bAll) {
  if (!m_pCurrent || (m_pCurrent->IsChatter() && !bAll)) return false;
  return Remove(m_pCurrent->m_pEntity);
}

// Must run while a dying speaker can still be asked IsDead; once its memory is gone the bubble
// would hold a dangling pointer.
void ESayLineDisplayManager::CleanupReferences() {
  // The next bubble starts from rest, as after Remove.
  if (m_pCurrent && m_pCurrent->m_pEntity && m_pCurrent->m_pEntity->IsDead()) Remove(m_pCurrent->m_pEntity);
}

// There is a single bubble, at index 0; other indices, or no bubble at all, count as done.
bool ESayLineDisplayManager::IsDialogDone(unsigned short uIndex) const {
  if (uIndex != 0 || !m_pCurrent) return true;
  return m_pCurrent->IsDialogDone();
}

bool ESayLineDisplayManager::IsDialogDone(EScriptObject* pSpeaker) const {
  if (!m_pCurrent || m_pCurrent->m_pEntity != pSpeaker) return true;
  return m_pCurrent->IsDialogDone();
}

EScriptObject* ESayLineDisplayManager::GetCurrentSaylineScriptObject() const {
  if (!m_pCurrent || !m_pCurrent->m_pEntity || m_pCurrent->m_pEntity->IsDead()) return nullptr;
  return m_pCurrent->m_pEntity;
}

// Expects a texture id, not a handle, as Render resolves it through HandleOf.
void ESayLineDisplayManager::SetCurrentSaylineTexture(uint32_t idTexture) {
  if (m_pCurrent) m_pCurrent->m_hHead = idTexture;
}

// The time is for the whole text, not for one line: 6000 ms over four lines sets 1500 per line.
void ESayLineDisplayManager::SetCurrentSaylineLineTime(float fMS) {
  if (!m_pCurrent) return;
  m_pCurrent->m_fRemainingMS = fMS;
  const int n = m_pCurrent->m_aLines.Num();
  m_pCurrent->m_fLineTimeMS = fMS / (float)(n > 0 ? n : 1);
}

// The order of the steps matters: paging sets the clocks the glide reads, the glide settles the
// top line the text pass starts from, and the text pass measures the width the background needs.
void ESayLineDisplayManager::Render() {
  ESayLineEntity* b = m_pCurrent;
  if (!b || !gGameApp) return;
  // 1. The time step.
  EUIMenu* pMenu = gGameApp->GetUIMenu();
  // Movies supply their own frame time. Otherwise an open in-game menu freezes the bubble with a
  // step of 0.
  float dt = m_bPrerenderMode ? m_fPrerenderFrameMS
                              : (pMenu && pMenu->IsInGameMenuActive() ? 0.0f : gGameApp->GetRealDeltaTimeMS());
  // A long stall could use up the whole display time in one frame, so it counts as 47 ms.
  if (dt > 1000.0f) dt = 47.0f;
  m_fBubbleAgeMS += dt;
  m_fPageClockMS += dt;

  // 2. Measures.
  EFont* pFont = gGameApp->GetFont((unsigned)b->GetCurFont());
  const EVec2 s = b->GetFontScale();
  const float h = (float)ELanguageInfo::GetSaylineHeightOffset() * s.x;
  const float l = 28.0f * s.y;
  const int n = b->m_aLines.Num();
  const int D = n >= 4 ? n - 3 : 0;
  if (D == 0) m_iTopLine = 0;
  // Keeps the division for P below from dividing by zero.
  const float lineTime = b->m_fLineTimeMS > 0.0f ? b->m_fLineTimeMS : 1.0f;

  // 3. The player pages through the text.
  if (!b->IsChatter() && m_fScrollClockMS == 0.0f) {
    // Reached only between glides, so a request cannot interrupt a running one.
    Input& in = gGameApp->m_Input;
    int ask = 0;
    if (in.m_nMoveY >= 16)
      ask = 1;
    else if (in.m_nMoveY <= -16)
      ask = -1;
    else if (in.m_aPOV[0] == 18000 || in.m_aPOV[0] == 0) {
      ask = in.m_aPOV[0] == 18000 ? 1 : -1;
      // Clears the direction so that the same reading is not taken twice.
      in.m_aPOV[0] = -1;
    }
    if (ask > 0 && m_iTopLine < D) {
      b->m_fRemainingMS = (float)(n - m_iTopLine - 1) * b->m_fLineTimeMS;
      m_iScrollDir = 1;
      // A full page clock brings P to 1 below, so the glide starts in this same frame.
      m_fPageClockMS = b->m_fLineTimeMS;
      m_fScrollClockMS = 0.0f;
    } else if (ask < 0 && m_iTopLine >= 1) {
      b->m_fRemainingMS = (float)(n - m_iTopLine + 1) * b->m_fLineTimeMS;
      m_iScrollDir = -1;
      m_fPageClockMS = b->m_fLineTimeMS;
      m_fScrollClockMS = 0.0f;
    }
  }

  // 4. The clocks and the glide of a scroll step.
  b->m_fRemainingMS -= dt;
  float P = m_fPageClockMS / lineTime;
  float shift = 0.0f;
  // When a line's time is over the text glides for 200 ms, and only then does the top line change.
  // This also pages without the player, chatter included.
  if (P >= 1.0f) {
    m_fScrollClockMS += dt;
    const float S = m_fScrollClockMS / 200.0f;
    if (S >= 1.0f) {
      m_iTopLine += m_iScrollDir;
      if (m_iTopLine > D) m_iTopLine = D;
      if (m_iTopLine < 0) m_iTopLine = 0;
      m_iScrollDir = 1;
      m_fPageClockMS = m_fScrollClockMS = 0.0f;
      // P is cleared with the clocks, or the text pass would still hide a line after the step.
      P = 0.0f;
    } else if (n > 3 && ((m_iScrollDir > 0 && m_iTopLine < D) || (m_iScrollDir < 0 && m_iTopLine > 0))) {
      // At 100 ms the lines stand half a line height higher, or lower when going up.
      shift = S * h * (float)m_iScrollDir;
    }
  }

  // 5. The visible lines.
  if (D > 0 && m_iTopLine > n - 3) m_iTopLine = n - 3;
  int last = n < 4 ? n : m_iTopLine + 3;
  if (last > n) last = n;

  // 6. Size pass.
  const int visible = last - m_iTopLine;
  // One line gives 0, since the padding l already makes room for it. Longer texts get a fixed
  // height, so the bubble does not change size while paging.
  const float H = n < 4 ? h * (float)(visible - 1 > 0 ? visible - 1 : 0) : 3.0f * h;
  // w1 measures all visible lines and places the prompt and arrows; w2 below measures only the
  // drawn ones and sizes the background.
  float w1 = 0.0f;
  for (int i = m_iTopLine; i < last && pFont; ++i) {
    const float w = (float)pFont->TextLength(*b->m_aLines[i]) * s.x;
    if (w > w1) w1 = w;
  }

  // 7. Placement.
  float x = b->GetPosition().x, y = b->GetPosition().y;
  // Away from the default position extra lines grow upward: y 300 with H 40 starts the bubble at
  // 260.
  if (!(b->GetPosition() == kDEFAULT_POSITION)) y -= H;

  // 8. Head pictures.
  ESpriteManager* pSprites = gGameApp->m_pSpriteManager;
  // The heads fade in over the first 300 ms, so at 150 ms they are half visible.
  const EVec4 headColour(1.0f, 1.0f, 1.0f, fminf(m_fBubbleAgeMS / 300.0f, 1.0f));
  static const EVec2 s_vZero(0.0f, 0.0f);
  const uint32_t hHead = HandleOf(b->m_hHead), hHead2 = HandleOf(b->m_hHead2);
  if (pSprites && hHead) pSprites->AddSprite(hHead, x, y - 5.0f, 1, cg_TexFrameFlipY, &headColour, &s_vZero);
  if (pSprites && hHead2 && g_pCurrentRenderer) {
    unsigned tw = 0, th = 0;
    g_pCurrentRenderer->GetTextureDimensions(hHead2, tw, th);
    pSprites->AddSprite(hHead2, x, y - (float)th, 1, cg_TexFrameFlipY, &headColour, &s_vZero);
  }
  // Moves the text and background clear of the first head, so it must follow the head sprites,
  // which use the old x.
  if (hHead) x += 128.0f;

  // 9. Text pass.
  float cursor = y, w2 = 0.0f;
  for (int i = m_iTopLine; i < last; ++i) {
    // During a glide the line leaving the window, the first going down or the last going up, is
    // left out so it does not slide past the bubble's edge. The last page has no glide down and
    // keeps its first line.
    const bool bHidden = P >= 1.0f && ((m_iScrollDir > 0 && i == m_iTopLine && m_iTopLine != D) ||
                                       (m_iScrollDir < 0 && i == last - 1));
    if (!bHidden && pFont) {
      pFont->DisplayText2(l * 0.5f + x + 2.0f, l * 0.5f + cursor - shift, *b->m_aLines[i], kFONTSTYLE_SHADOW,
                          &b->GetFontColor(), &b->GetFontShadeColor(), &s, 2, 0.0f);
      const float w = (float)pFont->TextLength(*b->m_aLines[i]) * s.x;
      if (w > w2) w2 = w;
    }
    // Advances for a hidden line too, so the others keep their places.
    cursor += h;
  }

  // 10. Background and tail.
  gGameApp->GetDialogManager()->DrawTextBackground(EVec2(l * 0.5f + x, y), w2, H + l, 1, 0.85f);
  static const EVec4 s_vTailColour(1.0f, 1.0f, 1.0f, 0.85f);
  static const EVec2 s_vTailScale(2.0f, 2.0f);
  if (pSprites && m_hTailTexture)
    pSprites->AddSprite(m_hTailTexture, l * 0.5f + x, y + H + l - 9.85f, 1, cg_TexFrameFlipY, &s_vTailColour, &s_vZero,
                        &s_vTailScale);

  // 11. Layout checks.
  if (w2 < 0.0f || w2 > 600.0f) g_ErrorManager.TraceMessagef("Sayline: Largest width is %f", w2);
  if (l * 0.5f + x > 640.0f || l * 0.5f + x < 0.0f) g_ErrorManager.TraceMessagef("Sayline: x pos is %f", l * 0.5f + x);
  if (y < 0.0f || y > 480.0f) g_ErrorManager.TraceMessagef("Sayline: y pos is %f", y);
  if (H + l < 40.0f) g_ErrorManager.TraceMessagef("Sayline: bubble size is %f", H + l);

  // 12. Time is up.
  if (b->m_fRemainingMS <= 0.0f) {
    // The final frame is drawn before the removal. Remove frees b, so Render must return at once.
    Remove(b->m_pEntity);
    return;
  }

  // 13. Button prompt.
  if (!b->IsChatter() && !m_bPrerenderMode && pFont) {
    char prompt[GameApp::kLOCALIZED_TEXT_SIZE] = "/AButton/";
    gGameApp->ReplaceButtonTokens(prompt);
    static const EVec2 s_vPromptScale(0.8f, 0.8f);
    pFont->DisplayText2(x + w1 + l - 8.0f, y + H + l, prompt, 0, nullptr, nullptr, &s_vPromptScale, 2, 0.0f);
  }

  // 14. Scroll arrows.
  if (!b->IsChatter()) {
    const bool bBelow = n >= 4 && m_iTopLine < D, bAbove = m_iTopLine > 0;
    if (bBelow || bAbove) {
      m_fArrowClockMS += dt;
      // Restarting after 100 ms keeps c between 0 and 1, so the arrows bob by less than a pixel.
      if (m_fArrowClockMS > 100.0f) m_fArrowClockMS = 0.0f;
    }
    unsigned tw = 0, th = 0;
    if (m_hArrowTexture && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(m_hArrowTexture, tw, th);
    const EVec4 colour(1.0f, 72.0f / 255.0f, 0.0f, 1.0f);
    const EVec2 pivot((float)tw * 0.5f, (float)th * 0.5f);
    static const EVec2 s_vArrowScale(0.6f, 0.5f);
    // The arrows sit at about 43% of B: for B = 175, 175 - 175 / 1.75 = 75 to the right of x.
    const float B = w1 + l, c = m_fArrowClockMS / 100.0f;
    if (pSprites && bBelow)
      pSprites->AddSprite(m_hArrowTexture, x + B - B / 1.75f - 5.0f, y + H + l + 10.0f + cosf(c) - (float)th * 0.5f,
                          2, cg_TexFrameFlipY, &colour, &pivot, &s_vArrowScale, -90.0f);
    if (pSprites && bAbove)
      pSprites->AddSprite(m_hArrowTexture, x + B - B / 1.75f, y - l / 2.5f + sinf(c) - (float)th * 0.5f, 2,
                          cg_TexFrameFlipY, &colour, &pivot, &s_vArrowScale, 90.0f);
  }
}

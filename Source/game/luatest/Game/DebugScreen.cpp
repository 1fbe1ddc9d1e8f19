/*
 * Steps the debug page and highlight switches, keeps the last problem message and implements two
 * text writers. DisplayTextHelper draws at a position that Printf and Newline move down, while
 * DebugTextHelper gathers columns in m_Line and sends the finished row to the trace log. The page
 * cycle takes over Subtitles and NoHUD, so it saves them on leaving page 0 and settles them again
 * on return.
 */
#include "Game/DebugScreen.h"

#include <cstdio>

#include "Game/DebugTextHelper.h"
#include "Game/GameApp.h"
#include "Game/GameSettings.h"
#include "Game/SaveLoadGame.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"

// Page 0 stands at both ends: the search in CycleDebugDisplay finds it at index 0, and the last
// entry lets page 18 at index 20 step back to it.
const int EDebugHooks::s_aDebugDisplayCycle[22] = {0, 21, 2, 3, 4, 1, 5, 19, 6, 8, 7, 9, 10, 16, 11, 12, 13, 14, 15, 17, 18, 0};

void EDebugHooks::CycleDebugDisplay() {
  int i = 0;
  while (i < 22 && s_aDebugDisplayCycle[i] != DebugDisplay) ++i;
  const bool bFromCycle = i < 22;
  const bool bLeavingPageZero = DebugDisplay == 0;
  // Page 4 is at index 4, so it steps to entry 5, which is page 1. A page outside the table leaves
  // i at 22 and goes to page 0.
  DebugDisplay = s_aDebugDisplayCycle[i <= 20 ? i + 1 : 0];
  if (DebugDisplay != 0) {
    // Keep the player's own settings when the pages start, so that coming
    // back to page 0 gives them back.
    if (bLeavingPageZero) {
      m_bCycleSaved = true;
      m_bSavedSubtitles = Subtitles;
      m_bSavedNoHUD = NoHUD;
    }
    Subtitles = false;
    NoHUD = true;
    return;
  }
  // The saved pair counts when the pages were entered from page 0 through this method. Otherwise
  // the subtitle choice comes from the current profile, if there is one, and the HUD is turned on.
  if (bFromCycle && m_bCycleSaved) {
    Subtitles = m_bSavedSubtitles;
    NoHUD = m_bSavedNoHUD;
  } else {
    ELoadSaveGame* pSaves = gGameApp ? gGameApp->GetSaveLoadInterface() : nullptr;
    bool bSubtitles = false;
    if (pSaves && pSaves->GetCurrentProfile() &&
        gGameApp->m_SoundSettings.GetSettingValue(ESoundSettings::s_szShowSubtitles, bSubtitles))
      Subtitles = bSubtitles;
    NoHUD = false;
  }
  m_bCycleSaved = false;
}

void EDebugHooks::CycleHighlightedSurface(int iDirection) {
  if (iDirection >= 0) {
    HighlightedSurface = GetNextSurfaceFlag(HighlightedSurface);
    return;
  }
  // Backward: walk forward round the cycle until the next step would come
  // back to where it started.
  // A mask outside the cycle never comes back and steps to the first entry,
  // as it does forward.
  const unsigned dwStart = HighlightedSurface;
  unsigned dwMask = dwStart;
  // In a cycle A, B, C started at A the walk stops at C, whose next step is A. The limit of 32
  // steps ends the walk for a mask that never comes back.
  for (int i = 0; i < 32; ++i) {
    const unsigned dwNext = GetNextSurfaceFlag(dwMask);
    if (dwNext == dwStart) {
      HighlightedSurface = dwMask;
      return;
    }
    dwMask = dwNext;
  }
  HighlightedSurface = GetNextSurfaceFlag(dwStart);
}

void EDebugHooks::CycleHighlightedSurface2() {
  // The trigger field is tested first, and both numbers wrap from 15 to 0. A mask in neither field
  // changes nothing.
  if (HighlightedSurface & 0xF0000000u)
    HighlightedTrigger = (HighlightedTrigger + 1) & 15;
  else if (HighlightedSurface & 0x0F000000u)
    HighlightedMaterial = (HighlightedMaterial + 1) & 15;
}

void EDebugHooks::SetLastImportantMessage(const char* szText) {
  snprintf(m_szLastImportantMessage, sizeof(m_szLastImportantMessage), "%s", szText ? szText : "");
}

// ---------------------------------------------------------------------------
// Debug text writers.

DisplayTextHelper::DisplayTextHelper(GameApp* pApp, unsigned dwFont, int x, int y, int iLineHeight)
    : m_pApp(pApp), m_dwFont(dwFont), m_X(x), m_Y(y), m_LineHeight(iLineHeight),
      m_pFont(pApp ? pApp->GetFont(dwFont) : nullptr) {}

// Leaves m_Y alone so that the columns of a table stay on one row; callers that finish a line move
// it themselves.
void DisplayTextHelper::drawLine(int x, const char* szFormat, va_list args) {
  if (!m_pApp) return;
  m_pApp->DisplayTextv(m_dwFont, (unsigned)x, (unsigned)m_Y, szFormat, args);
}

void DisplayTextHelper::Printf(const char* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  drawLine(m_X, szFormat, args);
  va_end(args);
  m_Y += m_LineHeight;
}

void DisplayTextHelper::Printf_table(int iColumn, const char* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  drawLine(m_X + iColumn, szFormat, args);
  va_end(args);
}

void DisplayTextHelper::Newline(int iCount) { m_Y += iCount * m_LineHeight; }

void DisplayTextHelper::DisplayTextv(const char* szFormat, va_list args) {
  drawLine(m_X, szFormat, args);
  m_Y += m_LineHeight;
}

void DisplayTextHelper::Printf_vector(int iColumn, int iStep, const char* szLabel, const EVec3& v) {
  Printf_table(iColumn, "%s", szLabel);
  Printf_table(iColumn + iStep, "%0.1f", v.x);
  Printf_table(iColumn + 2 * iStep, "%0.1f", v.y);
  Printf_table(iColumn + 3 * iStep, "%0.1f", v.z);
}

void DisplayTextHelper::Printf_full(int& iColumn, int iWidth, const EVec4* pColor, const EVec4* pShadowColor,
                                    const char* szFormat, ...) {
  char szText[256];
  va_list args;
  va_start(args, szFormat);
  vsnprintf(szText, sizeof(szText), szFormat, args);
  va_end(args);
  if (m_pFont) {
    const unsigned flags = pShadowColor ? (unsigned)kFONTSTYLE_SHADOW : 0u;
    const float fClip = (float)(iWidth - 5);
    m_pFont->DisplayText2((float)(m_X + iColumn), (float)m_Y, szText, flags, pColor, pShadowColor, nullptr, 3,
                          fClip > 0.0f ? fClip : 0.0f);
  }
  // The column advances even without a font, so the layout of a row does not depend on it.
  iColumn += iWidth;
}

void DisplayTextHelper::DrawBox(const EBox2& box, const EVec4& color, unsigned depth) {
  if (!m_pApp || !m_pApp->m_pSpriteManager) return;
  // The middle of the 1 x 1 texture, a fifth of it, scaled back up by 5.
  const EBox2 texBox(EVec2(0.4f, 0.4f), EVec2(0.6f, 0.6f));
  // A box 100 wide gives a scale of 500, and a fifth of one texel times 500 is 100 again.
  const EVec2 scale(5.0f * box.Width(), 5.0f * box.Height());
  m_pApp->m_pSpriteManager->AddSprite(m_pApp->m_hWhiteTexture, box.vMin.x, box.vMin.y, depth, texBox, &color,
                                      nullptr, &scale);
}

void DisplayTextHelper::DrawBox(const EVec2& corner0, const EVec2& corner1, const EVec4& color, unsigned depth) {
  DrawBox(EBox2(corner0, corner1), color, depth);
}

DebugTextHelper::DebugTextHelper(GameApp* pApp, unsigned dwFont) : DisplayTextHelper(pApp, dwFont, 50, 45, 15) {}

void DebugTextHelper::Printf(const char* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  EString sText(EVprintfTag(), szFormat, args);
  va_end(args);
  // Text after pending columns ends their row: columns "a" and "b" followed by Printf "c" are
  // written as " a bc".
  if (m_Line.Length() > 0) {
    m_Line += sText;
    g_ErrorManager.TraceMessagef(TT_None, "%s", *m_Line);
    m_Line.Empty();
  } else {
    g_ErrorManager.TraceMessagef(TT_None, "%s", sText.Length() > 0 ? *sText : "");
  }
}

void DebugTextHelper::Printf_table(int iColumn, const char* szFormat, ...) {
  (void)iColumn;
  va_list args;
  va_start(args, szFormat);
  EString sText(EVprintfTag(), szFormat, args);
  va_end(args);
  // The blank is added even for an empty text, so the row counts as pending and the next Newline
  // writes it.
  m_Line += " ";
  if (sText.Length() > 0) m_Line += sText;
}

void DebugTextHelper::Newline(int iCount) {
  (void)iCount;
  if (m_Line.Length() > 0) {
    g_ErrorManager.TraceMessagef(TT_None, "%s", *m_Line);
    m_Line.Empty();
  } else {
    g_ErrorManager.TraceMessagef(TT_None, "%s", "");
  }
}

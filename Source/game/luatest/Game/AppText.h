// The application's fonts and screen text as the engine's subsystems use
// them: the fonts by number (from 1), the numbers of the start-up fonts,
// and the frame's formatted screen text. GameApp derives from it and loads
// the fonts.
#pragma once

#include "TWMath/Vector.h"
#include "TWUtil/Array.h"

class EFont;

class EAppText {
public:
  // Loads a font; its number, from 1.
  virtual unsigned LoadFont(const char* szPath) = 0;
  EFont* GetFont(unsigned id) const { return id >= 1 && (int)id <= m_lFonts.Num() ? m_lFonts[(int)id - 1] : nullptr; }
  // Formatted screen text for this frame in the font of the id (0 is a
  // fatal check failure; an id past the list traces and draws nothing).
  virtual void DisplayText(unsigned font, unsigned x, unsigned y, const char* szFormat, ...)
      __attribute__((format(printf, 5, 6))) = 0;
  void SetTextColor(const EVec4& vColor) { m_vTextColor = vColor; }

  EArray<EFont*> m_lFonts;
  // The start-up fonts: Bagel (the main font), Arial, Tahoma and ZolNotebook.
  int m_iMainFont = 0, m_iArialFont = 0, m_iTahomaFont = 0, m_iZolFont = 0;
  EVec4 m_vTextColor = EVec4(1.0f, 1.0f, 1.0f, 1.0f);

protected:
  ~EAppText() = default;
};

// The running application's fonts and text; null while there is no
// application.
EAppText* AppText();

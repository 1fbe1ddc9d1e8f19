// The application's fonts and screen text as the engine's subsystems use
// them: the fonts by number (from 1), the numbers of the start-up fonts,
// the frame's formatted screen text and the localised texts. GameApp
// derives from it and loads the fonts and the text banks.
#pragma once

#include "TWMath/Vector.h"
#include "TWUtil/Array.h"

class EFont;
class EMeshEntity;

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
  // Localised text: the banks of a group, and lookups that return
  // m_szLocalizedText, valid until the next lookup, or the text itself when
  // it is refused.
  enum { kLOCALIZED_TEXT_SIZE = 1024 };
  virtual void LoadLocalizedTextBank(const char* szGroup) = 0;
  virtual char* LookupLocalizedString(const char* szText) = 0;
  // Replaces the button tokens of a text in a 1024-byte buffer.
  virtual void ReplaceButtonTokens(char* szText) = 0;
  // Texts on meshes: each draws into its own 256 x 256 render target
  // ("Text On Mesh Entity") that becomes the base texture of the entity's
  // mesh. A null entity is ignored.
  virtual void AddProceduralTextOnMeshEntity(EMeshEntity* pEntity, const char* szText, EVec4 vColor, EVec2 vScale,
                                             float fWidth, float fCenterY) = 0;
  // Deletes every text's texture and empties the list.
  virtual void UnloadTextMeshTextures() = 0;

  EArray<EFont*> m_lFonts;
  // The start-up fonts: Bagel (the main font), Arial, Tahoma and ZolNotebook.
  int m_iMainFont = 0, m_iArialFont = 0, m_iTahomaFont = 0, m_iZolFont = 0;
  EVec4 m_vTextColor = EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  char m_szLocalizedText[kLOCALIZED_TEXT_SIZE];

protected:
  ~EAppText() = default;
};

// The running application's fonts and text; null while there is no
// application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EAppText* g_pAppText;
inline EAppText* AppText() { return g_pAppText; }

// On-screen dialogue lines, production notes, the proximity hint, the
// collected-items text and the text boxes they are drawn in.
#pragma once

#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/List.h"
#include "TWUtil/String.h"

class EScriptObject;
class ESceneManager;

// One speaker-less dialogue line or production note.
class EDialogLine {
public:
  EDialogLine();
  ~EDialogLine();
  EDialogLine(const EDialogLine&) = delete;
  EDialogLine& operator=(const EDialogLine&) = delete;

  // Fills a constructed line; the time left grows with the words (-1 ms per
  // word: the line never expires). A null text is reported and left empty.
  void Create(const char* szText, unsigned short uId, float fMSPerWord, int iFontId, const EVec4& vColor,
              const EVec4& vShadeColor, const EVec2& vScale, const EVec2& vPosition, float fUnused);
  void Free();

  int GetFontId() const { return m_iFontId; }
  EVec2& GetFontScale() { return m_vFontScale; }
  EVec4& GetFontColor() { return m_vFontColor; }
  EVec2& GetPosition() { return m_vPosition; }
  EVec4& GetFontShadeColor() { return m_vFontShadeColor; }

  enum { kSTATE_SHOWING = 1, kSTATE_QUEUED = 2, kSTATE_DONE = 3 };
  int m_iState;
  float m_fFadeTimeMS;
  EString m_Text;
  unsigned short m_uId;
  float m_fTimeLeftMS;
  int m_iFontId;
  EVec2 m_vPosition;
  EVec2 m_vFontScale;
  EVec4 m_vFontColor;
  EVec4 m_vFontShadeColor;
};

// The default parameters of one kind of scripted line.
struct SPrintMessParam {
  SPrintMessParam();
  bool m_bBlock;
  int m_iFontId;
  EVec2 m_vPosition;
  EVec2 m_vScale;
  EVec4 m_vColor;
  EVec4 m_vShadeColor;
  char m_szText[256];
  float m_fTimePerWord;  // milliseconds
};

class EDialogManager {
public:
  EDialogManager();
  ~EDialogManager();
  EDialogManager(const EDialogManager&) = delete;
  EDialogManager& operator=(const EDialogManager&) = delete;

  void Init(ESceneManager* pSceneManager);
  void Shutdown();

  // Shows a line: with a speaker as a say-line bubble (its id, 65535 when
  // refused), else as the one dialogue line (id 0).
  unsigned short SayDialogLine(const char* szText, EScriptObject* pSpeaker, int iFontId, const EVec4& vColor,
                               const EVec4& vShadeColor, const EVec2& vScale, const EVec2& vPosition,
                               const EVec4& vBubbleColor, float fMSPerWord, bool bChatter, int iSoundCue,
                               int iChatterPriority);
  bool IsDialogLineDone(unsigned short uId);
  bool IsPrintMessageDone() const { return m_DialogLines.IsEmpty(); }
  // Removes the bubble (unless chatter) and every dialogue line.
  bool OverrideCurrentDialog();
  void PrintProductionNote(const char* szText);
  // The per-frame step with the real frame time in milliseconds.
  void RenderDialog(float fFrameMS);
  void SetProximityHint(const char* szText, bool bForced);
  void SetCollectedItemsText(const char* szText, bool bInCutscenes);
  void ClearCollectedItemsText() { m_aCollectedItems.Empty(); }
  SPrintMessParam* GetPrintMessParams() { return &m_PrintParams; }
  SPrintMessParam* GetPrintMeshMessParams() { return &m_SayLineParams; }

  // ---- Text boxes: queued for this frame only ----
  void RenderTextBox(int iFontId, EVec2* pPosition, const char* szText, float fWrapWidth, const EVec4* pColor,
                     EVec2* pScale, unsigned uAlign, bool bCloud, unsigned uLayer, int* piSelection);
  void RenderTextBox(int iFontId, EVec2* pPosition, const char* szText, float fWrapWidth, const EVec4* pColor,
                     const EVec2& vScale, unsigned uAlign, bool bCloud, unsigned uLayer, int* piSelection);
  void RenderTextBox(int iFontId, EVec2* pPosition, EArray<EString>* pLines, const EVec4* pColor, EVec2* pScale,
                     unsigned uAlign, bool bCloud, unsigned uLayer, int* piSelection);
  void RenderTextBox(int iFontId, EVec2* pPosition, EArray<EString>* pLines, const EVec4* pColor,
                     const EVec2& vScale, unsigned uAlign, bool bCloud, unsigned uLayer, int* piSelection);
  // The background strip for a text area (top left, width, height).
  void DrawTextBackground(EVec2 vTopLeft, float fWidth, float fHeight, unsigned uLayer, float fAlpha);
  // The hand-drawn cloud around a box of that size.
  void DrawTextBackgroundLineEmitter(EVec2 vCentre, float fWidth, float fHeight, float fAlpha);

  // Internal steps of RenderDialog.
  void RenderProductionDialog(float fFrameMS);
  void renderProximityHint();
  void renderCollectedItemsText();

  static EVec2 m_vProximityHintScale;
  static EVec2 m_vCollectedItemScale;

  SPrintMessParam m_PrintParams;
  SPrintMessParam m_SayLineParams;
  bool m_bSpeakerLinePending;
  unsigned m_idNoteIcon;
  ESceneManager* m_pSceneManager;
  ETypedPtrList<false, EDialogLine*> m_DialogLines;
  ETypedPtrList<false, EDialogLine*> m_ProductionNotes;
  unsigned short m_uNextLineId;
  bool m_bCollectedItemsInCutscenes;
  EArray<EString> m_aProximityHint;
  int m_iHintFont;
  bool m_bProximityHintForced;
  EArray<EString> m_aCollectedItems;
  float m_fCollectedItemsWidth;

private:
  static void discardAll(ETypedPtrList<false, EDialogLine*>& list);
};

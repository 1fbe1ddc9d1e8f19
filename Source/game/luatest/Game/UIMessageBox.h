// The modal boxes that hold the game until answered: message boxes (a
// question, a notice to acknowledge or a button report) and the scripts'
// tutorial boxes.
#pragma once

#include <cstdint>

#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"

class Input;
class EFont;
class EScriptObject;
template <class T>
class EDataArray;

// One open message box: its text on a sheet of graph paper that flies in
// from the bottom left, with two choices, one or none.
class EMessageBox {
public:
  enum { kTEXT_SIZE = 255, kANIM_MS = 300 };
  // Bits of the flags given to AddMessageBox.
  enum { kFLAG_TWO_CHOICES = 1, kFLAG_ACKNOWLEDGE = 2, kFLAG_JOURNAL_ONLY = 4, kFLAG_BUTTON_REPORT = 8 };

  void StartUp();
  void Shutdown() {}
  void resetVars();
  void ShowMessage(const char* szText, unsigned uFlags);
  void Handle_controls(Input* pInput);
  void Render(unsigned uLayer);
  float RenderGraphPaperBackground(EVec2 vSize, EVec2& vPosition, float& fRotation, EVec2& vCorner, unsigned uLayer,
                                   bool bOpening, bool bCentre);
  void IncrementMenuSelectionRow();
  void DecrementMenuSelectionRow();
  void Cancel();
  void ItemSelected();
  int GetResult() const { return m_iResult; }
  const char* GetMsg() const { return m_szText; }
  bool IsAnimDone() const { return m_fProgress == 1.0f; }

  uint32_t m_id;  // the pool's data id; first, as the pool requires
  bool (*m_pfnPoll)();
  int32_t m_iResult;
  uint32_t m_uFlags;
  char m_szText[kTEXT_SIZE];
  unsigned m_idBackground;
  int32_t m_iSelection;
  int32_t m_iNumChoices;
  EArray<EString> m_aLines;
  EFont* m_pFont;
  EVec2 m_vScale;
  float m_fTextWidth;
  float m_fAnimTime;  // ms, 0 to 300
  bool m_bOpening;
  float m_fProgress;
  float m_fTextHeight;
};

// The message boxes. The owner of a box keeps the id AddMessageBox answers
// and polls GetMsgBoxResult with it each frame; collecting an answer removes
// the box. Only the current box (the newest) is drawn and takes input.
class EMessageBoxManager {
public:
  enum { kMAX_BOXES = 5 };
  // Answers: 0 and 1 the two choices (Cancel gives 1), 2 acknowledged, 3 to
  // 6 the Jump, Cancel, Attack and Use buttons of a button-report box, 7
  // none yet (or no box has the id).
  enum { kRESULT_FIRST = 0, kRESULT_SECOND = 1, kRESULT_OK = 2, kRESULT_NONE = 7 };
  enum : uint32_t { kINVALID_ID = 0xFFFFFFFFu };
  typedef bool (*PollFn)();

  EMessageBoxManager();
  ~EMessageBoxManager();
  EMessageBoxManager(const EMessageBoxManager&) = delete;
  EMessageBoxManager& operator=(const EMessageBoxManager&) = delete;

  // A new box showing the text as given; kINVALID_ID (and no sound) when
  // all five are open. A poll function closes the box when it answers true.
  // A quiet box plays no sound and pauses nothing.
  uint32_t AddMessageBox(const char* szText, unsigned uFlags, PollFn pfnPoll, bool bQuiet);
  // The answer of the box; the current box is removed once answered. Its
  // text (255 bytes) goes to szText when given.
  int GetMsgBoxResult(uint32_t id, char* szText);
  // Removes the box with the id at once, without answer, wherever it is.
  void DeleteMessageBoxId(uint32_t id);
  // Removes the box; the previous box (or else the newest one left) becomes
  // current.
  void DeleteMessageBox(EMessageBox* pBox, EMessageBox* pPrevious);
  void Handle_controls(Input* pInput);
  // Draws the current box at layer 102.
  void RenderAll();
  bool IsMessageBoxActive() const;
  uint32_t GetCurrentId() const { return m_uCurrentId; }
  EMessageBox* GetBox(uint32_t id) const;

private:
  // The box of the id and the used box before the current one.
  EMessageBox* find(uint32_t id, EMessageBox*& pPrevious) const;

  EDataArray<EMessageBox>* m_pBoxes;
  uint32_t m_uCurrentId;
  bool m_bQuiet;
  // Some box since the pool was last empty paused the non-menu sound.
  bool m_bPausedSound;
};

// One open tutorial box: a hint, with a picture and two answers if given.
class ETutorialBox {
public:
  enum { kKEY_SIZE = 255, kTEXT_SIZE = 500 };

  void Init(unsigned idBackground, const char* szText, unsigned hPicture, const char* szFirst, const char* szSecond,
            EScriptObject* pObject);
  // Lays the box out around (x, y); unless measuring queues its sprites and
  // texts. Answers its height.
  float drawText(EFont* pFont, float x, float y, bool bMeasure);
  void Render();

  uint32_t m_id;  // the pool's data id; first, as the pool requires
  bool m_bHasAnswers;
  char m_szKey[kKEY_SIZE];
  EScriptObject* m_pObject;
  int32_t m_iMouseOver;
  char m_szFirst[kKEY_SIZE];
  char m_szSecond[kKEY_SIZE];
  unsigned m_idBackground;
  EArray<EString> m_aLines;
  char m_szText[kTEXT_SIZE];
  EVec2 m_vScale;
  float m_fWidth;
  uint32_t m_hPicture;
  // A box without answers puts the menus' pointer on its close text when it
  // is first drawn, so that Jump (Space, Enter) closes it as a click on that
  // text does, and gives the pointer back where it was when it closes,
  // unless the mouse has moved it meanwhile.
  enum { kPOINTER_STAYS, kPOINTER_TO_CLOSE, kPOINTER_ON_CLOSE };
  int m_iPointer;
  EVec2 m_vPointerBefore;
  EVec2 m_vPointerOnClose;
};

// The tutorial boxes that scripts and the journal open. The newest box is
// current; closing it answers its script object with "TutorialChoice".
class ETutorialBoxManager {
public:
  enum { kMAX_BOXES = 10 };
  enum : uint32_t { kINVALID_ID = 0xFFFFFFFFu };

  ETutorialBoxManager();
  ~ETutorialBoxManager();
  ETutorialBoxManager(const ETutorialBoxManager&) = delete;
  ETutorialBoxManager& operator=(const ETutorialBoxManager&) = delete;

  // The new box's id, or kINVALID_ID when boxes are switched off, the
  // journal shows its debug page or all ten are open.
  uint32_t AddTutuorialBox(const char* szText, unsigned hPicture, const char* szFirst, const char* szSecond,
                           EScriptObject* pObject);
  void Handle_Controls(Input* pInput);
  void RenderAll();
  void ResetMouseoverSelection();
  bool IsActive() const;
  ETutorialBox* GetCurrent() const { return m_pCurrent; }

private:
  ETutorialBox* m_pCurrent;
  EDataArray<ETutorialBox>* m_pBoxes;
  unsigned m_idBackground;
  // The opening of the first box dimmed the screen.
  bool m_bDimmed;
};

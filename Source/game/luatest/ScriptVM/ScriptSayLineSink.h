// Where the say-line and print-message natives hand their lines: the
// application's dialogue manager, unless a test bench stands in for it.
#pragma once

class EScriptObject;
class EVec2;
class EVec4;

class EScriptLineSink {
public:
  virtual ~EScriptLineSink() {}
  virtual unsigned short SayDialogLine(const char* szText, EScriptObject* pSpeaker, int iFontId, const EVec4& vColor,
                                       const EVec4& vShadeColor, const EVec2& vScale, const EVec2& vPosition,
                                       const EVec4& vBubbleColor, float fMSPerWord, bool bChatter, int iSoundCue,
                                       int iChatterPriority) = 0;
  virtual bool IsDialogLineDone(unsigned short uId) = 0;
};

// Null in the game: the lines go to GameApp::GetDialogManager.
extern EScriptLineSink* g_pScriptLineSink;

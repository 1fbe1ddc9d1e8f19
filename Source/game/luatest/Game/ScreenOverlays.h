// Screen overlays: fades, spoken-line display, script sprites, 2D lines and
// script text.
#pragma once

#include <cstdint>

#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/List.h"
#include "TWUtil/String.h"

class EMat4;
class EMeshEntity;
class EPositionCurveSegment;
class EScriptObject;

// What a fade shows: the end colour with the fade's overall alpha, the end
// texture's name and the progress from 0 to 1.
struct SFadeState {
  SFadeState() : m_vColor(0.0f, 0.0f, 0.0f, 0.0f), m_fProgress(0.0f) { m_szTexture[0] = '\0'; }
  EVec4 m_vColor;
  char m_szTexture[300];
  float m_fProgress;
};

// Two full-screen layers, each a colour or a texture, blended from the
// start layer to the end layer over a time.
class EScreenFade {
public:
  enum { kKIND_FADE_IN_END = 1, kKIND_FADE_OUT_START = 2 };
  EScreenFade();
  // Empty texture names (or null) mean a plain colour layer.
  void InitScreenFade(const EVec4& vStart, const char* szStartTexture, const EVec4& vEnd, const char* szEndTexture,
                      float fTime, bool bRealTime, unsigned uLayer);
  // Advances and draws the fade; once per frame.
  void PreProcess();
  // Advances the fade by one frame.
  void run();
  SFadeState GetCurrentState() const { return m_State; }
  bool FadeIsTransparent() const { return m_vStartColor.w <= 0.0f && m_vEndColor.w <= 0.0f; }
  void Shutdown() {}

  int GetKind() const { return m_iKind; }
  const EVec4& GetStartColor() const { return m_vStartColor; }
  const EVec4& GetEndColor() const { return m_vEndColor; }
  float GetDuration() const { return m_fDuration; }
  unsigned GetLayer() const { return m_uLayer; }

private:
  void drawLayer(unsigned idTexture, unsigned uLayer, const EVec4& vColor) const;

  SFadeState m_State;
  int m_iKind;
  bool m_bRealTime;
  float m_fElapsed;
  float m_fTargetAlpha;
  float m_fStartAlpha;
  float m_fDuration;
  EVec4 m_vEndColor;
  EVec4 m_vStartColor;
  unsigned m_idEndTexture;
  unsigned m_idStartTexture;
  unsigned m_uLayer;
};

// One subtitle line of a full-screen movie.
struct EPrerenderSaylineTiming {
  float m_fStartMS = 0.0f;
  float m_fEndMS = 0.0f;
  unsigned m_hHead = 0;
  bool m_bShown = false;
  char m_szCode[256] = "";
};

// One row of the speaker table: the two letters that end a line code and the
// base name of the speaker's head picture.
struct EPrerenderSaylineCodes {
  EPrerenderSaylineCodes() { Set("", ""); }
  EPrerenderSaylineCodes(const char* szCode, const char* szName) { Set(szCode, szName); }
  void Set(const char* szCode, const char* szName);
  char m_szCode[3];
  char m_szName[256];
};

// One spoken-line bubble: the wrapped text, its clocks and the speaker.
class ESayLineEntity : public EDataElement {
public:
  ESayLineEntity();
  ESayLineEntity& operator=(const ESayLineEntity& o);
  ESayLineEntity(const ESayLineEntity& o) { *this = o; }

  // Takes the speaker and its head pictures ("charName", "charName2").
  void SetEntity(EScriptObject* pEntity);
  // Display time from the cue's length, else from the words (at least
  // 1,500 ms); wraps the text at 263 (chatter) or 370.
  void SetText(const char* szText, int iFont, float fMSPerWord, int iSoundCue, bool bUnused = false);

  bool IsDialogDone() const { return m_bDialogDone; }
  int GetCurFont() const { return m_iCurFont; }
  const EVec4& GetFontColor() const { return m_vFontColor; }
  const EVec4& GetFontShadeColor() const { return m_vFontShadeColor; }
  const EVec2& GetFontScale() const { return m_vFontScale; }
  bool IsChatter() const { return m_bChatter; }
  float GetLargestStringWidth() const { return m_fLargestStringWidth; }
  EScriptObject* GetEntity() const { return m_pEntity; }
  const EVec2& GetPosition() const { return m_vPosition; }
  int GetChatterPriority() const { return m_iChatterPriority; }
  void SetFontScale(const EVec2& v) { m_vFontScale = v; }
  void SetFontColor(const EVec4& v) { m_vFontColor = v; }
  void SetFontShadeColor(const EVec4& v) { m_vFontShadeColor = v; }
  void SetChatter(bool b) { m_bChatter = b; }
  void SetChatterPriority(int i) { m_iChatterPriority = i; }
  void SetPosition(const EVec2& v) { m_vPosition = v; }

  float m_fRemainingMS;
  float m_fLineTimeMS;
  EArray<EString> m_aLines;
  bool m_bDialogDone;
  int m_iChatterPriority;
  uint32_t m_hHead;
  uint32_t m_hHead2;
  EVec2 m_vPosition;
  EVec2 m_vFontScale;
  EVec4 m_vFontColor;
  EVec4 m_vFontShadeColor;
  EScriptObject* m_pEntity;
  int m_iCurFont;
  bool m_bChatter;
  float m_fLargestStringWidth;
};

// The subtitle bubble of spoken lines: one bubble at a time with the
// speaker's head, up to three lines that page through longer text, a tail,
// a button prompt and scroll arrows.
class ESayLineDisplayManager {
public:
  ESayLineDisplayManager();
  ~ESayLineDisplayManager();
  ESayLineDisplayManager(const ESayLineDisplayManager&) = delete;
  ESayLineDisplayManager& operator=(const ESayLineDisplayManager&) = delete;

  // Loads the cloud, arrow and tail textures and fills the speaker table.
  void Startup();
  // Shows a spoken line; 0, or -1 when nothing is shown.
  int InsertMesh(EScriptObject* pSpeaker, const char* szLineCode, int iFont, bool bChatter, EVec4 vColor,
                 EVec4 vShadeColor, EVec4 vUnused, EVec2 vScale, float fMSPerWord, int iSoundCue,
                 int iChatterPriority, EVec2 vPosition);
  // Draws the bubble, advances its clocks and removes it when its time is up.
  void Render();
  // Removes the bubble of that speaker (null: a bubble without speaker).
  bool Remove(EScriptObject* pSpeaker);
  // Removes the bubble unless it is chatter and bAll is false.
  bool DeleteAllDialog(bool bAll);
  void LevelPurge() { DeleteAllDialog(true); }
  void CleanupReferences();
  bool IsDialogDone(unsigned short uIndex) const;
  bool IsDialogDone(EScriptObject* pSpeaker) const;
  bool IsActive() const { return m_pCurrent != nullptr; }
  bool IsCurrentDialogChatter() const { return m_pCurrent && m_pCurrent->IsChatter(); }
  int GetCurrentChatterPriority() const { return m_pCurrent ? m_pCurrent->GetChatterPriority() : 0; }
  EScriptObject* GetCurrentSaylineScriptObject() const;
  void SetCurrentSaylineTexture(uint32_t idTexture);
  void SetCurrentSaylineLineTime(float fMS);
  void SetPosition(const EVec2& v) { m_vPosition = v; }
  // Asks for the stored position to be reset; bubbles are placed by the
  // position each line brings, so nothing reads it yet.
  void ResetPosition() { m_bResetPosition = true; }
  void Shutdown() { DeleteAllDialog(true); }
  // The head picture base name of a speaker code (first match, any case);
  // null when the table has none.
  const char* FindSpeakerName(const char* szCode) const;

  // Subtitles of full-screen movies, driven by the movie player
  // (Game/PrerenderSayline.cpp). Reads the movie's ".tws" timing file; a
  // damaged file is refused with a trace and shows nothing.
  void InitPrerenderSayline(const char* szMoviePath);
  // Milliseconds since the previous movie frame.
  static void SaylineCallback(float fDeltaMS);
  void CleanupPrerender();

  EArray<EPrerenderSaylineTiming> m_aPrerenderTimings;
  int m_iScrollDir;
  char m_szMoviePrefix[3];
  EVec2 m_vPosition;
  EArray<EPrerenderSaylineCodes> m_aSpeakerCodes;
  EArray<uint32_t> m_aPrerenderTextures;
  ESayLineEntity* m_pCurrent;
  uint32_t m_hCloudTexture;
  float m_fBubbleAgeMS;
  float m_fMovieTimeMS;
  float m_fPageClockMS;
  float m_fScrollClockMS;
  int m_iTopLine;
  uint32_t m_hArrowTexture;
  uint32_t m_hTailTexture;
  bool m_bPrerenderMode;
  float m_fPrerenderFrameMS;
  float m_fArrowClockMS;
  bool m_bSavedBubble;
  ESayLineEntity m_SavedBubble;
  float m_fSavedBubbleAgeMS;
  float m_fSavedPageClockMS;
  float m_fSavedScrollClockMS;
  int m_iSavedTopLine;
  bool m_bResetPosition = false;
};

// A picture a script placed on the 640 x 480 screen.
struct SScriptSprite {
  uint32_t m_uTexture;  // game texture id
  uint32_t m_uId;
  EVec2 m_vPosition;  // top-left corner
  EVec2 m_vPivot;     // relative to the position
  bool m_bFadingIn;   // false once its removal began
  EVec2 m_vScale;
  float m_fFadeTime;  // seconds; -1: no fades, removal is at once
  float m_fFadeElapsed;
  float m_fRotation;
  EVec4 m_vColor;  // the alpha follows the fade
  bool m_bShowInCutscene;
  uint32_t m_uLayer;
  EVec2 m_vFill;  // the left x and bottom y fractions drawn
  bool m_bFadeWithHUD;
  int m_iHUDFadeMode;  // 0 all of the HUD, 1 health and lives, 2 counters
};

// The pictures scripts put on the screen, faded on simulated time and drawn
// in game frames. Ids count from 1 in each level.
class EScriptSpriteManager {
public:
  EScriptSpriteManager() : m_uLastId(0) {}
  ~EScriptSpriteManager() { PurgeSprites(); }
  EScriptSpriteManager(const EScriptSpriteManager&) = delete;
  EScriptSpriteManager& operator=(const EScriptSpriteManager&) = delete;

  // The new sprite's id; 0 when it could not be stored.
  uint32_t AddSprite(uint32_t uTexture, const EVec2& vPosition, float fScaleX, float fScaleY, float fFadeTime,
                     float fRotation, float fFillX, float fFillY, bool bShowInCutscene, uint32_t uLayer,
                     const EVec4& vColor);
  SScriptSprite* GetSprite(uint32_t uId);
  void ColorSprite(uint32_t uId, const EVec4& vColor);
  void SetSpriteEnableFadeForHUD(uint32_t uId, bool bEnable, int iMode);
  void RemoveSprite(uint32_t uId);
  void PurgeSprites();
  void Shutdown() { PurgeSprites(); }
  // Fades and queues the sprites; once per game frame.
  void RequestRenderAll();
  int GetNumSprites() const { return m_Sprites.GetCount(); }

private:
  ETypedPtrList<false, SScriptSprite*> m_Sprites;
  uint32_t m_uLastId;
};

// A stored 2D line: drawn every frame, fading in when added and out when
// removed, on simulated time.
struct E2DLine : public EDataElement {
  E2DLine()
      : m_vStart(0.0f, 0.0f), m_vEnd(0.0f, 0.0f), m_fWidth(1.0f), m_vColor(0.0f, 0.0f, 0.0f, 1.0f),
        m_fFadeTimeMS(0.0f), m_fElapsedMS(0.0f), m_bFadingOut(false), m_uLayer(20) {}
  EVec2 m_vStart;
  EVec2 m_vEnd;
  float m_fWidth;
  EVec4 m_vColor;
  float m_fFadeTimeMS;
  float m_fElapsedMS;
  bool m_bFadingOut;
  uint32_t m_uLayer;
};

// Frames a hand-drawn cloud rests on a key shape, and frames it takes to
// blend into the next.
extern int g_i2DLineRestTime;
extern int g_i2DLineMorphTime;

// Thick lines, curves and hand-drawn clouds laid out of one brush sprite.
class E2DLinesManager {
public:
  enum { kMAX_LINES = 100 };
  E2DLinesManager();
  ~E2DLinesManager();
  E2DLinesManager(const E2DLinesManager&) = delete;
  E2DLinesManager& operator=(const E2DLinesManager&) = delete;

  void StartUp();
  // Stores a copy of the line; its slot 0..99, or -1 when refused.
  int AddLine(const E2DLine* pLine);
  // Starts the fade-out of the line in the slot.
  void RemoveLine(int iSlot);
  void Purge();
  void Shutdown();
  // Fades and draws every stored line; once per frame.
  void RequestRender();

  void DrawLine(const EVec2& vFrom, const EVec2& vTo, float fWidth, const EVec4& vColor, unsigned uLayer);
  void DrawCurve(const EVec3* pPoints, int iCount, int iSteps, float fWidth, const EVec4& vColor, unsigned uLayer,
                 const int* piCorners = nullptr, const float* pfWidths = nullptr);
  void DrawCurveSeg(const EPositionCurveSegment& seg, int iSteps, float fWidth, const EVec4& vColor, unsigned uLayer);
  void DrawCurveSeg(const EPositionCurveSegment& seg, int iSteps, const EVec4& vColor, float fStartWidth,
                    float fEndWidth, unsigned uLayer);
  void drawWeightedLine(const EVec3& vFrom, const EVec3& vTo, float fStartWidth, float fEndWidth,
                        const EVec4* pColor, unsigned uLayer);
  void DrawHanddrawnCloud(const EMat4& mPlacement, float fSizeX, float fSizeY, const EVec4& vColor, float, float,
                          float, float, float, float);
  void SetCenteredCoords(bool b) { m_bCenteredCoords = b; }

  // The line stored in a slot, null when the slot names no live line.
  E2DLine* GetLine(int iSlot) const;

  int m_iRingPos;
  EDataArray<E2DLine>* m_pLines;
  uint32_t m_hBrushTexture;
  uint32_t m_uBrushWidth, m_uBrushHeight;
  EDataId* m_pRingIds;
  float m_fBaseWidth;
  int m_iCloudMorphStartFrame;
  int m_iCloudFromShape, m_iCloudToShape;
  bool m_bCenteredCoords;

private:
  void brush(const EVec2& p, float fWidth, const EVec4& vColor, unsigned uLayer, bool bCenterable);
};

// A line of script text on the 640 x 480 screen.
struct EScriptTextLine2D : public EDataElement {
  EScriptTextLine2D();
  char m_szText[256];
  EVec2 m_vPosition;  // of the first line; whole pixels when drawn
  EVec2 m_vScale;
  float m_fElapsedMS;  // since it was added, or since its removal began
  float m_fFadeInMS;
  float m_fFadeOutMS;
  int m_iFont;  // 1-based
  EVec4 m_vFontColor;
  EVec4 m_vFontShadeColor;
  bool m_bHighPriority;
  bool m_bFadingOut;
  bool m_bShowInCutscene;
  uint32_t m_uLayer;
  bool m_bTextBox;
  float m_fWrapWidth;
  bool m_bFadeWithHUD;
  uint32_t m_uTextFlags;
};

// A line of script text in the world.
struct EScriptTextLine3D : public EDataElement {
  EScriptTextLine3D();
  char m_szText[256];
  EVec3 m_vPosition;  // the offset from the bone when attached
  EVec3 m_vScale;
  int m_iFont;
  EVec4 m_vFontColor;
  EVec4 m_vFontShadeColor;
  EEuler m_eRotation;
  EMeshEntity* m_pAttachEntity;  // not owned; checked alive before use
  bool m_bFaceCamera;
  char m_szBoneName[128];
  bool m_bBoneMissingTraced;  // the mesh lacks the bone; said once
};

// The text scripts put on the screen (20 lines named by slot, faded on real
// time) and in the world (20 lines named by data id).
class EScriptTextManager {
public:
  enum { kMAX_LINES = 20 };
  EScriptTextManager();
  ~EScriptTextManager() { Shutdown(); }
  EScriptTextManager(const EScriptTextManager&) = delete;
  EScriptTextManager& operator=(const EScriptTextManager&) = delete;

  void Startup();
  void Shutdown();
  // The slot 0..19, or -1 when all are taken.
  int AddLine2(const char* szText, const EVec2& vPosition, const EVec2& vScale, const EVec4& vColor,
               const EVec4& vShadeColor, float fFadeInMS, float fFadeOutMS, int iFont, bool bHighPriority,
               bool bShowInCutscene, bool bTextBox, float fWrapWidth, uint32_t uTextFlags);
  // Negative components keep the stored ones; the alphas stay.
  void AdjustLine2(int iSlot, const EVec2& vPosition, const EVec2& vScale, const EVec4& vColor,
                   const EVec4& vShadeColor, const char* szText);
  void RemoveLine2(int iSlot);
  void SetDrawPriority(int iSlot, uint32_t uLayer);
  void SetTextEnableFadeForHUD2(int iSlot, bool bEnable);
  // The line in a slot, null when it names none.
  EScriptTextLine2D* GetLine2(int iSlot) const;

  // The line's data id, or -1 when all are taken.
  int AddLine3(const char* szText, const EVec3& vPosition, const EVec3& vScale, const EVec4& vColor,
               const EVec4& vShadeColor, int iFont, const EEuler& eRotation, bool bLocalize, bool bFaceCamera);
  EScriptTextLine3D* GetLine3(int iId) const;
  void RemoveLine3(int iId);
  void AttachToEntityBone(int iId, EMeshEntity* pEntity, const char* szBoneName);
  // Lets go of entities on their way out.
  void CleanupReferences();

  void PurgeAllLines();
  // Draws the 2D lines, then the 3D lines; once per game frame.
  void Render() {
    render2d();
    render3d();
  }
  void render2d();
  void render3d();

  EDataArray<EScriptTextLine2D>* m_pLines2D;
  EDataId* m_pSlots2D;
  int m_iLastSlot2D;
  EDataArray<EScriptTextLine3D>* m_pLines3D;
  EDataId* m_pSlots3D;
  int m_iLastSlot3D;
};

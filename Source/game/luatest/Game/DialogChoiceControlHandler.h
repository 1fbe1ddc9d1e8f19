// The dialogue choice: a hand-drawn cloud holding answer options that the
// player picks from while a script waits for the answer.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"

class EScriptObject;
class ESoftLineParticleEntity;

// One answer option: its wrapped text and an optional colour of its own.
class EDialogBubbleLine {
public:
  EDialogBubbleLine() : m_vColor(1.0f, 1.0f, 1.0f, 1.0f), m_bOwnColor(false) {}
  EDialogBubbleLine(const EDialogBubbleLine& o) : m_vColor(o.m_vColor), m_bOwnColor(o.m_bOwnColor) {
    m_aLines = o.m_aLines;
  }
  EDialogBubbleLine& operator=(const EDialogBubbleLine& o) {
    if (this != &o) {
      m_aLines = o.m_aLines;
      m_vColor = o.m_vColor;
      m_bOwnColor = o.m_bOwnColor;
    }
    return *this;
  }

  EArray<EString> m_aLines;
  EVec4 m_vColor;
  // The colour above replaces the selected and unselected colours.
  bool m_bOwnColor;
};

class EDialogChoiceControlHandler : public EControlHandler {
public:
  enum { kVISIBLE_LINES = 5 };
  explicit EDialogChoiceControlHandler(GameApp* pGameApp);
  ~EDialogChoiceControlHandler() override;
  void CleanupReferences() override;
  bool Activate(void* pData) override;
  bool Deactivate() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_DIALOGCHOICE; }
  const char* Name() override { return "DialogBubble"; }
  void HandleControls_Internal(Input& in) override;

  // The cloud emitter "Dialog_Cloud" and the three trail emitters.
  void InitEntities();
  void ShutdownEntities();

  // Opens the bubble and makes it the active handler; 0.
  int InitDialogBubble(bool bSendMessage, bool bStoredFlag, bool bResetSelection);
  void AddDialogLine(const char* szText);
  void AddDisplayTexture(const char* szTexture);
  void ClearScreenShotTextures();
  // Keeps the selection inside the options and in the visible window.
  void RecalculateSelection();
  // 1-based; 0 selects the first option.
  void SetCurrentSelection(int iSelection);
  // -1 closes at once on the last option, without a message.
  void DialogSelected(int iChoice);
  // Closes the bubble and gives the controls back.
  void ResetDialogBubble();
  // The screenshot background of mental levels, at each level load.
  void PreloadLevelTexture();
  void Render();
  void RenderDialogBubble();
  void RenderText();

  // Whether the game's choice bubble is showing.
  static bool IsActive();
  bool IsShowing() const { return m_bShowing; }
  bool IsSelected() const { return m_bChosen && !m_bShowing; }
  int GetCurrentSelection() const { return m_iSelection + 1; }
  // Bubbles opened so far: a waiting script sees whether its own bubble was
  // replaced by a later one.
  unsigned GetOpenCount() const { return m_uOpenCount; }
  void SetDialogFont(int iFont) { m_iFont = iFont; }
  void SetDialogScale(const EVec2& vUnselected, const EVec2& vSelected) {
    m_vUnselectedScale = vUnselected;
    m_vSelectedScale = vSelected;
  }
  void SetDialogColor(const EVec4& vSelected, const EVec4& vUnselected) {
    m_vSelectedColor = vSelected;
    m_vUnselectedColor = vUnselected;
  }
  // The option's own colour (0-based); out of range is ignored.
  void SetLineColor(int iOption, const EVec4& vColor);

  int GetScroll() const { return m_iScroll; }
  int GetNumOptions() const { return m_aOptions.Num(); }
  const EDialogBubbleLine& GetOption(int i) const { return m_aOptions[i]; }
  ESoftLineParticleEntity* GetCloud() const;
  ESoftLineParticleEntity* GetSubCloud(int i) const;
  float GetViewScale() const { return m_fViewScale; }
  const EVec3& GetTextAnchor() const { return m_vTextAnchor; }
  uint32_t GetArrowTexture() const { return m_hArrowTexture; }
  uint32_t GetScreenshotBackground() const { return m_hScreenshotBackground; }
  int GetNumScreenshots() const { return m_aScreenshots.Num(); }

private:
  // Wrapped lines of the options before the option.
  int LinesBefore(int iOption) const;
  int LinesOf(int iOption) const { return m_aOptions[iOption].m_aLines.Num(); }
  int TotalLines() const { return LinesBefore(m_aOptions.Num()); }
  void PlayToggle();

  EArray<EDialogBubbleLine> m_aOptions;
  // The emitters, with their entity ids so that a deleted one reads as none.
  ESoftLineParticleEntity* m_pCloud;
  ESoftLineParticleEntity* m_apSubClouds[3];
  uint32_t m_uCloud;
  uint32_t m_auSubClouds[3];
  EVec3 m_vTextAnchor;
  EVec3 m_vTextOrigin;
  uint32_t m_uSavedScript;  // script id of the script control handler's script
  int m_iSelection;
  int m_iRemembered;
  bool m_bSendMessage;
  CONTROL_HANDLER_TYPE m_ePrevType;
  bool m_bChosen;
  bool m_bShowing;
  bool m_bSavedControlsNotRunning;
  int m_iLastDir;
  double m_dEventTime;
  bool m_bRepeating;
  float m_fArrowPhase1, m_fArrowPhase2;
  bool m_bStoredFlag;
  float m_fWidest;
  uint32_t m_hArrowTexture;
  uint32_t m_hBackground;
  uint32_t m_idJoystickTexture;
  uint32_t m_hScreenshotBackground;
  EArray<uint32_t> m_aScreenshots;
  bool m_bHasScreenshots;
  float m_fCloseDelay;
  int m_iScroll;
  int m_iFont;
  EVec2 m_vUnselectedScale;
  EVec2 m_vSelectedScale;
  EVec4 m_vSelectedColor;
  EVec4 m_vUnselectedColor;
  uint32_t m_uMenuCue;
  float m_fViewScale;
  unsigned m_uOpenCount = 0;
};

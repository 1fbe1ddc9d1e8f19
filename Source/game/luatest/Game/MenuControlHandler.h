// The main-menu scene: the player walks a small level to four doors. On top
// of walking it keeps the pulsing title until Start, the door labels that
// the level script opens and closes, the choice of a door, the four menu
// actions, the attract movie after a long idle time, and the credits that
// it paints every frame into textures on the level's meshes.
#pragma once

#include <cstdint>

#include "Game/PlayerControlHandler.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"

class EMeshEntity;

// One door label; its time runs 0..250 ms of simulated time.
class EMenuOptionUI {
public:
  EMenuOptionUI() { Reset(); }
  void Reset() {
    m_bShown = false;
    m_bClosing = false;
    m_fAnimTime = 250.0f;
  }
  EString m_sLabel;
  bool m_bShown;
  bool m_bClosing;
  float m_fAnimTime;
};

// One credit: two texts and the mesh that wears them.
struct ECreditsText {
  EString m_sFirst;
  EString m_sSecond;
  EMeshEntity* m_pEntity = nullptr;
  uint16_t m_uEntitySlot = 0xFFFF;  // the entity's table slot when added
  float m_fWrapWidth = 0.0f;
  EVec2 m_vSecondScale = EVec2(1.0f, 1.0f);
  EVec2 m_vFirstScale = EVec2(1.0f, 1.0f);
  EVec4 m_vFirstColor = EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  EVec4 m_vSecondColor = EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  float m_fSecondLineHeight = 0.0f;
  float m_fFirstLineHeight = 0.0f;
  int32_t m_iStyle = 0;
};

class EMenuControlHandler : public EPlayerControlHandler {
public:
  enum { kNUM_OPTIONS = 4, kNUM_CREDIT_TEXTURES = 5, kNUM_CREDIT_COLORS = 12 };
  // The mesh texture the credits replace.
  static const char* const kCREDITS_TEXTURE;

  explicit EMenuControlHandler(GameApp* pGameApp);
  ~EMenuControlHandler() override;
  bool Activate(void* pData) override;
  bool Deactivate() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_MENU; }
  void HandleControls_Internal(Input& in) override;

  // 0 new game, 1 continue, 2 load, 3 options.
  void ProcessMenuSelection(int iKind);
  // Opens or closes a door label (0..3).
  void InitMenuItem(int iOption);
  void CloseMenuItem(int iOption);
  // The title or the labels, once a frame while active.
  void Render();
  void drawMenuOptionText(EMenuOptionUI& option, int i);
  // The title page is no longer started: its next start is the player's.
  void ResetStartButtonPress();
  // The skip poll of the movies this handler plays.
  static bool RendererInputCallback();
  void clearUneedeedControls(Input& in, bool bAll);
  // Title and labels are drawn only while enabled.
  void EnableMenuText(bool bEnable) { m_bMenuTextEnabled = bEnable; }
  void SetPaused(bool bPaused) { m_bPaused = bPaused; }
  bool IsPaused() const { return m_bPaused; }
  int GetSelectedOption() const { return m_iSelectedOption; }
  EMenuOptionUI& GetOption(int i) { return m_aOptions[i]; }

  // ---- Credits ----
  int AddCreditTextToPoly(const char* szFirst, const char* szSecond, EVec2 vSecondScale, EVec2 vFirstScale,
                          float fSecondLineHeight, float fFirstLineHeight, EMeshEntity* pEntity, float fWrapWidth,
                          int iStyle);
  int SetTextOnPoly(const char* szFirst, const char* szSecond, int iIndex, EVec2 vFirstScale, float fFirstLineHeight,
                    EVec2 vSecondScale, float fSecondLineHeight, float fWrapWidth, int iStyle);
  void PurgeCreditsText() { m_aCreditsText.Empty(); }
  void SetRandomCreditTextColor(ECreditsText* pCredit);
  // Paints every credit into its texture; once a frame.
  void OffscreenRenderToTextures();
  int GetNumCredits() const { return m_aCreditsText.Num(); }
  ECreditsText& GetCredit(int i) { return m_aCreditsText[i]; }
  const EArray<unsigned int>& GetCreditTextures() const { return m_aCreditTextures; }
  // The layout of a credit of n wrapped lines: scale factor and offsets.
  static void CreditLayout(int nLines, int iStyle, EVec2& vFactor, float& fOffsetX, float& fOffsetY);

  bool m_bPaused;
  bool m_bActive;
  float m_fPulseTime;  // s, simulated
  EMenuOptionUI m_aOptions[kNUM_OPTIONS];
  int32_t m_iSelectedOption;
  EArray<unsigned int> m_aCreditTextures;  // renderer handles
  EArray<ECreditsText> m_aCreditsText;
  EArray<EVec4> m_aCreditColors;  // 0..255
  bool m_bDemoEnded;
  bool m_bMenuTextEnabled = true;

private:
  // The five layered copies of wrapped lines from the base height.
  void drawLayeredText(const EArray<EString>& lines, float fBaseY, float fAlpha, const EVec2& vScale, bool bLabel);
  int wrapCredit(const ECreditsText& credit, EArray<EString>& first, EArray<EString>& second) const;
  bool creditEntityAlive(const ECreditsText& credit) const;
  bool m_bCreditOverflowTraced = false;
};

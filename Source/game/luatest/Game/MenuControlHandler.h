// The main-menu scene: its door labels, its selection and the credits
// drawn on the scene's meshes. While the in-game menu is open it runs the
// on-foot controls.
#pragma once

#include "Game/PlayerControlHandler.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"

class EMeshEntity;

// A credits text shown on a mesh of the scene.
struct ECreditsText {
  EString m_sHeading;
  EString m_sBody;
  EMeshEntity* m_pMesh = nullptr;  // not owned
  float m_fWrapWidth = 500.0f;
  EVec2 m_vBodyScale = EVec2(1.0f, 1.0f);
  EVec2 m_vHeadingScale = EVec2(1.0f, 1.0f);
  float m_fBodySpacing = 40.0f;
  float m_fHeadingSpacing = 40.0f;
  bool m_bHasStyle = false;
  int m_iStyle = 0;
};

class EMenuControlHandler : public EPlayerControlHandler {
public:
  explicit EMenuControlHandler(GameApp* pGameApp);
  ~EMenuControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_MENU; }
  // Paints the front end's texts into their textures; nothing to paint yet.
  void OffscreenRenderToTextures() {}

  // ---- Credits texts ----
  // Appends a record; its wrapped heading and body line count.
  int AddCreditTextToPoly(const char* szHeading, const char* szBody, EVec2 vBodyScale, EVec2 vHeadingScale,
                          float fBodySpacing, float fHeadingSpacing, EMeshEntity* pMesh, float fWrapWidth,
                          int iStyle);
  // Refills record iIndex; its line count, or 0 when there is no such record
  // or no body.
  int SetTextOnPoly(const char* szHeading, const char* szBody, int iIndex, EVec2 vHeadingScale, float fHeadingSpacing,
                    EVec2 vBodyScale, float fBodySpacing, float fWrapWidth, int iStyle);
  void PurgeCreditsText();
  const EArray<ECreditsText*>& GetCreditsTexts() const { return m_aCredits; }

  // ---- Scene items (0 to 3: new game, continue, load game, options) ----
  // The door labels are not drawn yet.
  void InitMenuItem(int iIndex) { (void)iIndex; }
  void CloseMenuItem(int iIndex) { (void)iIndex; }
  // Continue without any saved game requests the first level; the other
  // items have nothing to open yet.
  void ProcessMenuSelection(int iIndex);
  void EnableMenuText(bool bEnable) { m_bMenuTextEnabled = bEnable; }
  bool IsMenuTextEnabled() const { return m_bMenuTextEnabled; }
  // While set the scene takes no controls.
  bool m_bPaused = false;

private:
  int lineCount(const ECreditsText& text) const;
  EArray<ECreditsText*> m_aCredits;
  bool m_bMenuTextEnabled = false;
};

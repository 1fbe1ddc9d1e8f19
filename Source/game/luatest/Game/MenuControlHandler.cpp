#include "Game/MenuControlHandler.h"

#include <cstdio>
#include <cstring>

#include "Game/GameApp.h"
#include "Game/SaveLoadGame.h"
#include "VERirezo/Font.h"

EMenuControlHandler::EMenuControlHandler(GameApp* pGameApp) : EPlayerControlHandler(pGameApp) {}

EMenuControlHandler::~EMenuControlHandler() { PurgeCreditsText(); }

int EMenuControlHandler::lineCount(const ECreditsText& text) const {
  EFont* pFont = m_pGameApp ? m_pGameApp->GetFont((unsigned)m_pGameApp->m_iMainFont) : nullptr;
  if (!pFont) return 0;
  EArray<EString> heading, body;
  pFont->WordWrap(*text.m_sHeading, text.m_fWrapWidth, heading, text.m_vHeadingScale.x);
  pFont->WordWrap(*text.m_sBody, text.m_fWrapWidth, body, text.m_vBodyScale.x);
  return heading.Num() + body.Num();
}

int EMenuControlHandler::AddCreditTextToPoly(const char* szHeading, const char* szBody, EVec2 vBodyScale,
                                             EVec2 vHeadingScale, float fBodySpacing, float fHeadingSpacing,
                                             EMeshEntity* pMesh, float fWrapWidth, int iStyle) {
  char szLooked[255];
  snprintf(szLooked, sizeof(szLooked), "%s",
           szHeading && m_pGameApp ? m_pGameApp->LookupLocalizedString(szHeading) : szHeading ? szHeading : "");
  ECreditsText* pText = new ECreditsText();
  pText->m_sHeading = szLooked;
  pText->m_sBody = szBody ? szBody : "";
  pText->m_pMesh = pMesh;
  pText->m_fWrapWidth = fWrapWidth;
  pText->m_vBodyScale = vBodyScale;
  pText->m_vHeadingScale = vHeadingScale;
  pText->m_fBodySpacing = fBodySpacing;
  pText->m_fHeadingSpacing = fHeadingSpacing;
  if (iStyle != -1) pText->m_iStyle = iStyle;
  pText->m_bHasStyle = iStyle != -1;
  m_aCredits.AddData(pText);
  return lineCount(*pText);
}

int EMenuControlHandler::SetTextOnPoly(const char* szHeading, const char* szBody, int iIndex, EVec2 vHeadingScale,
                                       float fHeadingSpacing, EVec2 vBodyScale, float fBodySpacing, float fWrapWidth,
                                       int iStyle) {
  if (iIndex < 0 || iIndex >= m_aCredits.Num() || !szBody) return 0;
  ECreditsText& text = *m_aCredits[iIndex];
  if (!szHeading || strlen(szHeading) < 3) {
    text.m_sHeading = " ";
  } else {
    char szLooked[255];
    snprintf(szLooked, sizeof(szLooked), "%s", m_pGameApp ? m_pGameApp->LookupLocalizedString(szHeading) : szHeading);
    text.m_sHeading = szLooked;
  }
  text.m_sBody = szBody;
  text.m_vHeadingScale = vHeadingScale;
  text.m_fHeadingSpacing = fHeadingSpacing;
  text.m_vBodyScale = vBodyScale;
  text.m_fBodySpacing = fBodySpacing;
  text.m_fWrapWidth = fWrapWidth;
  if (iStyle != -1) text.m_iStyle = iStyle;
  text.m_bHasStyle = iStyle != -1;
  return lineCount(text);
}

void EMenuControlHandler::PurgeCreditsText() {
  for (int i = 0; i < m_aCredits.Num(); ++i) delete m_aCredits[i];
  m_aCredits.Empty();
}

void EMenuControlHandler::ProcessMenuSelection(int iIndex) {
  if (iIndex != 1 || !m_pGameApp) return;
  ELoadSaveGame* pSaves = m_pGameApp->GetSaveLoadInterface();
  if (!pSaves || !pSaves->ContinueExists()) m_pGameApp->RequestNewLevel("workresource\\Levels\\Cakc.plb", false);
}

#include "Game/UIIngameMenu/IngameCreditsInterface.h"

#include "Game/GameApp.h"

void EIngameCreditsInterface::AddCredits(const char* szHeading, const char* szNames) {
  if (!szHeading || !*szHeading) szHeading = " ";
  if (!szNames || !*szNames) szNames = " ";
  if (szHeading[0] == '/' && gGameApp) szHeading = gGameApp->LookupLocalizedString(szHeading);
  ERow row;
  row.sHeading = szHeading;
  row.sNames = szNames;
  m_aRows.AddData(row);
}

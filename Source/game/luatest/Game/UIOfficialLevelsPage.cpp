/*
 * Keeps level separators for a menu page: a looked-up title finds or makes a separator, whose
 * index then takes levels and labels, added in pairs so that both arrays share one index.
 */
#include "Game/UIOfficialLevelsPage.h"

#include <cstdio>
#include <cstring>

#include "Game/GameApp.h"

namespace {
// The line code's text, at most 499 characters.
EString LookedUp(const char* szText) {
  char sz[500];
  snprintf(sz, sizeof(sz), "%s", szText && gGameApp ? gGameApp->LookupLocalizedString(szText) : szText ? szText : "");
  return EString(sz);
}
}  // namespace

// The array holds bare pointers made by AddLevelSeparator, so the page deletes the separators
// itself.
EOfficialLevelsPage::~EOfficialLevelsPage() {
  for (int i = 0; i < m_aSeparators.Num(); ++i) delete m_aSeparators[i];
}

int EOfficialLevelsPage::AddLevelSeparator(const char* szTitle) {
  const EString sTitle = LookedUp(szTitle);
  // Titles are compared after lookup, so two codes with the same text share one separator.
  for (int i = 0; i < m_aSeparators.Num(); ++i) {
    if (!strcmp(*m_aSeparators[i]->sTitle, *sTitle)) return i;
  }
  ESeparator* pSeparator = new ESeparator();
  pSeparator->sTitle = sTitle;
  m_aSeparators.AddData(pSeparator);
  return m_aSeparators.Num() - 1;
}

void EOfficialLevelsPage::AddLevelsToSeparator(int iIndex, const char* szLevel, const char* szLabel) {
  if (iIndex < 0 || iIndex >= m_aSeparators.Num() || !szLevel) return;
  ESeparator& separator = *m_aSeparators[iIndex];
  for (int i = 0; i < separator.aLevels.Num(); ++i) {
    if (!strcmp(*separator.aLevels[i], szLevel)) return;
  }
  separator.aLevels.AddData(EString(szLevel));
  separator.aLabels.AddData(LookedUp(szLabel));
}

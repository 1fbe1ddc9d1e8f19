// The official ("polished") level menu: levels listed under titled
// separators. It is not drawn yet; it keeps what scripts list.
#pragma once

#include "Game/UIMenuPage.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"

class EOfficialLevelsPage : public EMenuPage {
public:
  struct ESeparator {
    EString sTitle;
    EArray<EString> aLevels;
    EArray<EString> aLabels;
  };

  EOfficialLevelsPage() { SetPageName("OfficialLevelMenu"); }
  // The index of the separator with the looked-up title, or of a new one.
  int AddLevelSeparator(const char* szTitle);
  // Lists the level with its looked-up label under the separator unless it
  // is listed there already; an index that names no separator is ignored.
  void AddLevelsToSeparator(int iIndex, const char* szLevel, const char* szLabel);
  int GetNumSeparators() const { return m_aSeparators.Num(); }
  const ESeparator& GetSeparator(int i) const { return *m_aSeparators[i]; }
  ~EOfficialLevelsPage() override;

private:
  EArray<ESeparator*> m_aSeparators;
};

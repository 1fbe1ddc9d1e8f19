// The journal's map sheet.
#pragma once

#include <cstdint>

#include "Game/UIIngameMenu/JournalPropSheet.h"

class Input;

class EMapSheet : public EJournalPropSheet {
public:
  void Startup(EInGamePage* pPage) override { m_pPage = pPage; }
  // The map's view drawn into its texture, once per menu frame on the tab.
  void OffscreenRender(const Input*) {}
  EInGamePage* m_pPage = nullptr;
  // True while the sheet holds a click on the map.
  bool IsMapClicked() const { return m_iMapClick != -1; }
  // The selection word of the map's mouse hit box; -1 without a click.
  int32_t m_iMapClick = -1;
};

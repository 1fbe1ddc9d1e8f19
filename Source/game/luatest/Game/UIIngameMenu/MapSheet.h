// The journal's map sheet.
#pragma once

#include <cstdint>

class EMapSheet {
public:
  // True while the sheet holds a click on the map.
  bool IsMapClicked() const { return m_iMapClick != -1; }
  // The selection word of the map's mouse hit box; -1 without a click.
  int32_t m_iMapClick = -1;
};

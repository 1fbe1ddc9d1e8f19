// The figment viewer.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"

// One figment of the level: its points and its index in the level's table
// of collected bits.
struct EFigmentInfo {
  int32_t m_iValue = 0;
  int32_t m_iCollectibleNum = 0;
  // Reads "self.value = %d" and "self.GIOColNum=%d" from a figment's data
  // text; a field the text lacks keeps its value.
  void ParseData(const char* szData);
};

class EFigmentControlHandler : public EControlHandler, public EViewerAssets {
public:
  enum { kROWS = 4, kCOLUMNS = 6, kPER_PAGE = kROWS * kCOLUMNS };
  explicit EFigmentControlHandler(GameApp* pGameApp);
  ~EFigmentControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_FIGMENT; }
  void HandleControls_Internal(Input& in) override;
  // Only through the UI handler slot; asks for its pictures, which the
  // application's asset step loads and, after Deactivate, gives back.
  bool Activate(void* pData) override;
  bool Deactivate() override;
  void Shutdown() override;
  void SetupAssets();
  void UnloadAssets();
  // A menu frame's frame, counter, help text and buttons.
  void RequestRender();
  // The grid, drawn into the viewer texture and laid over the screen
  // through the mask; in the menu render frame.
  void OffscreenRender();
  // Where the selected figment lies on the screen, unzoomed and fully
  // zoomed; (0, 0) when it is off the screen.
  EVec2 getCurrentSelectionUnZoomedPosition() const;
  EVec2 getCurrentSelectionZoomedPosition() const;

  // The points of the figment with that collectible number; 0 for none.
  static int getFigmentValue(int i);
  // The mouse came over a figment while zoomed.
  static bool NewSelectionCallback();
  void resetZoom();

  // The item under the mouse, -1 for none: 0 zoom, 1 exit, 2 previous
  // page, 3 next page.
  int m_iMouseOverIndex = -1;
  float m_fMoveTimer = 0.0f;
  float m_fScrollTimer = 0.0f;
  float m_fHoverHoldOff = 0.0f;
  float m_fPanTimer = 0.0f;
  float m_fContentWidth = 0.0f;
  float m_fZoomDuration = 1000.0f;
  int m_iCollected = 0;
  bool m_bZoomed = false;
  int m_iSelected = 0;
  int m_iFigmentCount = 0;
  // Starts settled, unzoomed, as Activate leaves it: a zero timer would
  // draw the grid in the middle of a zoom-out, at the zoomed cell size.
  float m_fZoomTimer = 1000.0f;
  float m_fScrollTarget = 0.0f;
  float m_fScrollPosition = 0.0f;
  uint32_t m_hViewerTexture = 0;
  unsigned m_aidTextures[4] = {0, 0, 0, 0};  // background, title, question mark, mask
  unsigned m_idArrow = 0, m_idSelectBox = 0;
  int m_iFirstVisible = 0;
  EVec2 m_vSelectionAnchor = EVec2(0.0f, 0.0f);  // unzoomed position of the selection
  EArray<EVec4> m_aColors;  // the collected figments' colours

private:
  // The page being shown, counted from 1, and the end of its figments.
  int currentPage() const;
  int pageEnd(int iPage) const;
};

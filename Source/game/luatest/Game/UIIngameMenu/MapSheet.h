// The journal's map tab: a live top-down view of the camp drawn each menu
// frame into a 256 by 256 texture cut to the map's shape, with the player's
// marker, arrows over the current objective and the tree-stump teleporters.
#pragma once

#include <cstdint>

#include "Game/UIIngameMenu/JournalPropSheet.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"

class ECamera;
class EMesh;
class Input;

struct EMapLabel {
  EMapLabel() : m_vPosition(0.0f, 0.0f, 0.0f), m_vColour(1.0f, 1.0f, 1.0f, 1.0f), m_fScale(1.0f), m_uWord(0) {}
  EMapLabel(const EMapLabel& o)
      : m_vPosition(o.m_vPosition),
        m_sText(o.m_sText),
        m_vColour(o.m_vColour),
        m_fScale(o.m_fScale),
        m_uWord(o.m_uWord) {}
  EVec3 m_vPosition;
  EString m_sText;
  EVec4 m_vColour;
  float m_fScale;
  uint32_t m_uWord;
};

class EMapRenderWindow {
public:
  EMapRenderWindow();
  virtual void Init(ECamera* pCamera, EArray<EMesh*>* pMeshes, const EVec2& vSize, const EVec2& vPosition);
  virtual void Render(const Input* pInput, bool bFlag, const EVec2* pPosition = nullptr,
                      const EVec2* pBlitScale = nullptr,
                      const EVec2* pThird = nullptr, float fUnused = 0.0f);
  virtual void Frame() {}
  virtual void drawLabels() {}
  void Shutdown();
  void ReInit() {}
  uint32_t GetTexture() const { return m_hColour; }
  void SetWndPos(const EVec2& v) { m_vPosition = v; }
  void AddTextLabel(const EVec3& vPosition, const char* szText, const EVec4& vColour, float fScale);
  EVec2 drawLabelLine(const EVec2& p, float fThickness, const EVec4& vColour);
  EVec2 drawLabelBackets(const EVec2& l, const EVec2& r, float fThickness, const EVec4& vColour, float fHeight);
  // The objective arrows and the stump icons as 3D quads.
  void drawHighlightSprites();
  // The area overlays hidden once their area was entered.
  void applyOverlays();
  // The marker's breathing scale; advances its phase by the frame.
  float markerScale();
  // The marker's place and turn: the player's, or the level's fixed pose.
  void markerPose(EVec3& vPosition, EVec3& vEuler) const;

  ECamera* m_pCamera;
  bool m_bInitialised;
  EVec2 m_vSize;
  EVec2 m_vBlitScale;
  EVec2 m_vPosition;
  float m_fPulse;
  EArray<EMesh*>* m_pMeshes;
  uint32_t m_hColour, m_hDepth;
  uint32_t m_hMarkerTexture;
  uint32_t m_hMarkerVB;
  EArray<EMapLabel> m_aLabels;
  // The arrows' bobbing, shared by every window.
  static float s_fArrowTimer;  // ms

  // Destroyed through its own class by the sheet.
  ~EMapRenderWindow() {}
};

class EMapSheet : public EJournalPropSheet {
public:
  EMapSheet() {}
  ~EMapSheet();
  void RenderMenu() override;
  void Startup(EInGamePage* pPage) override;
  void Shutdown() override;
  void ReInit() override;
  // The map's view drawn into its texture, once per menu frame on the tab.
  void OffscreenRender(const Input* pInput);
  // True while the sheet holds a click on the map.
  bool IsMapClicked() const { return m_iMapClick != -1; }
  // Where the map's window was last drawn on the 640 by 480 screen.
  const EBox2& GetMapScreenBox() const { return m_MapScreenBox; }
  EMapRenderWindow* GetWindow() { return m_pWindow; }

  EInGamePage* m_pPage = nullptr;
  // The selection word of the map's mouse hit box; -1 without a click.
  int32_t m_iMapClick = -1;
  EMapRenderWindow* m_pWindow = nullptr;
  EBox2 m_MapScreenBox = EBox2(EVec2(0.0f, 0.0f), EVec2(0.0f, 0.0f));
};

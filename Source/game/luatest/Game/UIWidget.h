// The widget toolkit of the options screens: rectangles in the 640 x 480
// menu space arranged in a tree, mouse events passed from the innermost
// widget under the pointer up through its parents, the widget menus that
// open and close behind a flying sheet of graph paper, and the leaves the
// menus are built of (text buttons, check boxes, bitmap buttons, left/right
// selectors and sliders).
#pragma once

#include <cstdint>

#include "TWMath/BoundingBox.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/List.h"

class EFont;

class EWidget : public EDataElement {
public:
  enum {
    kFLAG_DISABLED = 0x01,
    kFLAG_CURSOR_IN = 0x02,  // the pointer is in the box and no child took it
    kFLAG_ENTERED = 0x04,    // the pointer came in during this frame's update
    kFLAG_LEFT = 0x08,       // the pointer went out during this frame's update
    kFLAG_VISIBLE = 0x10,
  };
  enum { kDEFAULT_PRIORITY = 60 };

  static const EVec4 s_vDisabledColor;
  static const EVec4 s_vVorpelBrightGreen;
  static const EVec4 s_vVorpelDarkGreen;

  EWidget();
  // Deletes the children.
  virtual ~EWidget();
  EWidget(const EWidget&) = delete;
  EWidget& operator=(const EWidget&) = delete;

  // The whole subtree, parents before children.
  virtual void UpdateTree();
  virtual void ProcessTree();
  virtual void RenderTree();
  // Screen box, pointer bits and visibility of this widget.
  virtual void Update();
  virtual void Render();
  // Events carry the widget where they happened; the base passes them on
  // to the parent (a click only while this widget is active).
  virtual void OnClicked(EWidget* pWidget);
  virtual void OnReleased(EWidget* pWidget);
  virtual void OnDragged(EWidget* pWidget);
  virtual void OnMouseIn(EWidget* pWidget);
  virtual void OnMouseOut(EWidget* pWidget);
  // Moves the box keeping its size (laid out again through SetSize).
  virtual void SetPos(const EVec2& vPos);
  virtual void SetSize(const EVec2& vSize);
  virtual void SetColor(const EVec4& vColor) { m_vColor = vColor; }
  virtual EVec2 GetPos() const { return m_LocalBox.vMin; }
  virtual EVec2 GetSize() const { return EVec2(m_LocalBox.Width(), m_LocalBox.Height()); }
  virtual EVec4 GetColor() const { return m_vColor; }
  // The pointer is on the widget and the accept input was pressed.
  virtual bool WasClicked();
  virtual void SetEnabled(bool bEnabled);

  // Appends an owned child one layer above this widget.
  void AddChild(EWidget* pChild);
  // This widget's layer, and each descendant's one more per depth.
  void SetSpritePriority(unsigned uPriority);
  void SetFontSize(const EVec2& vSize) { m_vFontSize = vSize; }
  void SetVisible(bool bVisible);
  bool Enabled() const { return !(m_dwFlags & kFLAG_DISABLED); }
  bool IsVisible() const { return (m_dwFlags & kFLAG_VISIBLE) != 0; }
  bool CursorInBounds() const { return (m_dwFlags & kFLAG_CURSOR_IN) != 0; }
  EWidget* GetParent() const { return m_pParent; }
  const EBox2& GetScreenBox() const { return m_ScreenBox; }
  unsigned GetSpritePriority() const { return m_nSpritePriority; }

  // A texture stretched over the box, turned by the rotation (degrees)
  // about its centre; with a shadow 2 units right and down at the layer and
  // the texture itself one layer above. Nothing for texture 0.
  void DrawSpriteInBox(unsigned hTexture, const EBox2& box, const EVec4& vColor, unsigned uPriority, bool bShadow,
                       float fRotation);
  // Grows the box about its centre: each side moves by size x (scale - 1).
  static void ScaleBox(EBox2& box, const EVec2& vScale);
  // Hand-drawn lines at this widget's layer.
  void DrawCurveyLine(const EVec2& vFrom, const EVec2& vTo, const EVec4& vColor, float fWidth);
  void DrawCurveyBox(const EBox2& box, const EVec4& vColor);

  uint32_t m_dwFlags;
  EBox2 m_LocalBox;   // relative to the parent's top-left corner (a root: the screen)
  EBox2 m_ScreenBox;  // recomputed by every Update
  EVec4 m_vColor;
  EVec4 m_vHighlightColor;
  EVec2 m_vFontSize;
  unsigned m_nSpritePriority;
  EWidget* m_pParent;
  EList<EWidget*> m_Children;
  // Passes clicks up, draws the children and (on a menu) takes input only
  // while set.
  bool m_bActive;
};

// The root of one options screen. At most one menu is current; it opens
// and closes over 400 ms of real time while a sheet of graph paper flies in
// or out, and takes input only once fully open.
class EWidgetMenu : public EWidget {
public:
  enum { kANIM_MS = 400 };
  static EWidgetMenu* s_pCurrentMenu;

  EWidgetMenu();
  ~EWidgetMenu() override;

  void Render() override;
  // Makes this menu current and starts its opening ("JournalUp").
  virtual void Open();
  // Starts the closing of the current menu ("JournalDown"); when it ends
  // the parent menu (bReopenParent) or the next menu opens.
  virtual void Close(bool bReopenParent);

  // One frame of the current menu: back input, update, process, draw.
  static void UpdateAndDrawMenu();

  EWidgetMenu* m_pParentMenu;  // not owned
  unsigned m_hBackground;      // renderer handle of the sheet
  float m_fElapsedMS;
  bool m_bOpening;
  bool m_bReopenParent;
  EWidgetMenu* m_pNextMenu;  // not owned; cleared when used

  // The keys work a menu through the pointer: they put it on one of the
  // menu's controls (buttons, check boxes, sliders, selectors), which then
  // lights up and takes the accept keys as it takes a click, and a frame is
  // drawn round the control under the pointer. StepFocus goes down (dir 1)
  // or up (-1) along the menu's key order (KeyOrder), past its last control
  // round to its first (bRound; else it stays on the last, as a held key
  // does, which would otherwise come round to where it began on a short
  // menu); with none under the pointer it goes to the first control or the
  // last.
  // AdjustFocus moves a slider under the pointer by a step, steps a
  // selector's item, and elsewhere goes to the nearest control on that
  // side in the same row (none there: it stays).
  void StepFocus(int iDir, bool bRound = true);
  void AdjustFocus(int iDir);
  // The control under the pointer that the keys can reach; null for none.
  EWidget* FocusTarget() const;
  // The control the keys had reached when the menu last closed, which they
  // find again when it opens.
  EWidget* m_pLastFocus;
  // The pointer was last moved or clicked with the mouse: a menu that opens
  // leaves it where it is. Else (the keys were used last) the pointer goes
  // to a control as the menu opens.
  static bool s_bPointerDriven;
  // Where going down through the menu ends (its Accept); the other controls
  // of its row are reached from it sideways. Null: the order takes in
  // every row.
  EWidget* m_pKeysEnd;

protected:
  // The menu's controls that the keys can reach, in reading order.
  void FocusList(EArray<EWidget*>& out) const;
  // The control the keys go to from the one given (null: none under the
  // pointer) sideways (dx -1 or 1) or up and down (dy -1 or 1); null when
  // there is none that way. Up and down go round from one end of the order
  // to the other only with bRound.
  EWidget* FocusNeighbour(const EWidget* pFrom, int iDx, int iDy, bool bRound = true) const;
  // The order in which up and down go through the controls of the list
  // (reading order): a row of one control on its own; rows of several
  // controls in a run make columns (controls whose spans across overlap),
  // gone through one after the other from the left, each from the top;
  // the end last, its row's other controls left out.
  void KeyOrder(const EArray<EWidget*>& list, EArray<EWidget*>& out) const;
  // Puts the pointer on the control (on a slider, where its value is).
  void FocusOn(EWidget* pWidget);
  // The end of a closing: no menu current, then the parent or the next
  // menu opens, and this menu is disabled.
  void FinishClosing();
};

// A line of text by line code, standing on the bottom edge of its box.
class ETextButton : public EWidget {
public:
  explicit ETextButton(const char* szStringCode);
  void Render() override;
  // Keeps the pointer: the text must outlive the button.
  virtual void SetStringCode(const char* szStringCode) { m_szStringCode = szStringCode; }
  void SetCentered(bool bCentered) { m_bCentered = bCentered; }
  // The text's width and ascent at the button's font scale.
  void SetSizeFromString();
  const char* GetStringCode() const { return m_szStringCode; }

  EVec4 m_vShadowColor;
  const char* m_szStringCode;
  EFont* m_pFont;
  bool m_bCentered;

protected:
  // Disabled, highlight or normal colour.
  EVec4 ChosenColor() const;
};

class ECheckBox : public EWidget {
public:
  ECheckBox();
  void Render() override;
  void OnClicked(EWidget* pWidget) override;
  virtual void SetChecked(bool bChecked) { m_bChecked = bChecked; }
  virtual bool GetChecked() const { return m_bChecked; }

  bool m_bChecked;
  unsigned m_hCheckbox;
  unsigned m_hCheck;
  EVec4 m_vCheckColor;
};

// A check box with a text label beside it: a click on the box reaches the
// menu as the label check box, one on the text as the text button.
class ELabelCheckBox : public EWidget {
public:
  ELabelCheckBox();
  void OnClicked(EWidget* pWidget) override;
  void SetSize(const EVec2& vSize) override;
  virtual bool GetChecked() const;
  virtual void SetChecked(bool bChecked);
  virtual void SetStringCode(const char* szStringCode);

  ECheckBox* m_pCheckBox;
  ETextButton* m_pTextButton;
};

class EBitmapButton : public EWidget {
public:
  explicit EBitmapButton(unsigned hTexture);
  void Render() override;
  // The texture's size in pixels; nothing without a texture.
  virtual void SetSizeFromTexture();

  bool m_bShadow;
  unsigned m_hTexture;
  float m_fRotation;
  EVec4 m_vPressedColor;
};

class ESelectorItem {
public:
  ESelectorItem() : m_szString(nullptr), m_pData(nullptr) {}
  ESelectorItem(const char* szString, void* pData);
  ESelectorItem(const ESelectorItem& other);
  ESelectorItem& operator=(const ESelectorItem& other);
  ~ESelectorItem();
  const char* GetString() const { return m_szString; }
  void* GetData() const { return m_pData; }

  char* m_szString;  // owned copy
  void* m_pData;     // the caller's
};

// Steps through a list of items with two arrows; the index does not wrap.
class ELeftRightSelector : public EWidget {
public:
  ELeftRightSelector();
  void Render() override;
  void OnClicked(EWidget* pWidget) override;
  void SetSize(const EVec2& vSize) override;
  void SetEnabled(bool bEnabled) override;
  // Appends an item (its text copied) and goes back to the first item.
  virtual void AddItem(const char* szString, void* pData);
  // Limited to the items; -1 without items.
  virtual void SetIndex(int iIndex);
  virtual void ClearItems();
  ESelectorItem* GetCurItem();
  int GetIndex() const { return m_curIndex; }
  int GetNumItems() const { return m_aItems.Num(); }

  unsigned m_hCloud;
  EBitmapButton* m_pRightArrow;
  EBitmapButton* m_pLeftArrow;
  int32_t m_curIndex;
  EFont* m_pFont;
  EArray<ESelectorItem> m_aItems;
};

// A horizontal slider for values 0..1 that follows the pointer while the
// button is held over it.
class ESlider : public EWidget {
public:
  ESlider();
  void Render() override;
  void OnClicked(EWidget* pWidget) override;
  void OnDragged(EWidget* pWidget) override;
  virtual void SetValue(float fValue);
  virtual float GetValue() const { return m_fValue; }
  // The value under the pointer, not limited.
  virtual float CalculateCursorValue();

  float m_fValue;
  unsigned m_hBar;
  float m_fInset;
};

// Loads a texture of the game's texture manager for a widget: its renderer
// handle, 0 when it cannot be had.
unsigned LoadWidgetTexture(const char* szName);

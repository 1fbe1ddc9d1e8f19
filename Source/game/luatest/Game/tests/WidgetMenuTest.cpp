#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/UIMenuPage.h"
#include "Game/UIMessageBox.h"
#include "Game/UIWidget.h"
#include "WidgetBench.h"

namespace {

using widgettest::WidgetBench;

// A widget that counts the frames it is drawn in.
class Probe : public EWidget {
public:
  void Render() override {
    EWidget::Render();
    ++m_nRenders;
  }
  int m_nRenders = 0;
};

// A menu that keeps the widgets its clicks and drags came from.
class RecordingMenu : public EWidgetMenu {
public:
  RecordingMenu() {
    SetSize(EVec2(400.0f, 400.0f));
    SetPos(EVec2(120.0f, 40.0f));
    SetEnabled(false);
  }
  void OnClicked(EWidget* pWidget) override { m_Clicked.push_back(pWidget); }
  void OnDragged(EWidget* pWidget) override { m_Dragged.push_back(pWidget); }
  Probe* AddProbe(const EVec2& vPos, const EVec2& vSize, EWidget* pParent = nullptr) {
    Probe* pProbe = new Probe();
    (pParent ? pParent : this)->AddChild(pProbe);
    pProbe->SetPos(vPos);
    pProbe->SetSize(vSize);
    return pProbe;
  }
  std::vector<EWidget*> m_Clicked, m_Dragged;
};

using WidgetMenus = WidgetBench;

TEST_F(WidgetMenus, OpeningTakes400msOfFramesAtMost20msLong) {
  RecordingMenu menu;
  Probe* pProbe = menu.AddProbe(EVec2(100.0f, 100.0f), EVec2(50.0f, 20.0f));
  ASSERT_NE(0u, menu.m_hBackground) << "the HUD's graph paper";
  m_Driver.SetPointer(EVec2(245.0f, 150.0f));  // on the probe
  m_Sound.m_Calls.clear();
  menu.Open();
  EXPECT_TRUE(Played("JournalUp"));
  EXPECT_EQ(&menu, EWidgetMenu::s_pCurrentMenu);
  Frames(10);
  bool bSheet = false;
  for (const OverlayRecorder::Sprite& s : m_Driver.Sprites()) {
    if (s.hTexture != menu.m_hBackground) continue;
    bSheet = true;
    // Menu_bezier(0.5, (300, 650), (-50, 460), (-10, 380), (120, 40)) is
    // (30, 401.25); the 256-pixel sheet is centred on the 400-unit box.
    EXPECT_FLOAT_EQ(30.0f + 72.0f, s.x);
    EXPECT_FLOAT_EQ(401.25f + 72.0f, s.y);
    EXPECT_FLOAT_EQ(-90.0f, s.rotation);
    EXPECT_FLOAT_EQ(400.0f / 256.0f, s.scale.x);
    EXPECT_EQ(59u, s.layer);  // a layer below the menu's, which takes the ground under the focus
  }
  EXPECT_TRUE(bSheet);
  Frames(9);
  EXPECT_EQ(0, pProbe->m_nRenders) << "no child drawn while opening";

  // Frame 20 ends the clock: the children are drawn, but the press came
  // before the menu was active.
  m_Driver.Key(SDLK_RETURN, true);
  Frame();
  EXPECT_EQ(1, pProbe->m_nRenders);
  EXPECT_TRUE(menu.m_bActive);
  EXPECT_TRUE(menu.m_Clicked.empty());
  m_Driver.SetMouseButtons(SDL_BUTTON(1));
  Frame();
  ASSERT_EQ(1u, menu.m_Clicked.size()) << "frame 21 takes the click";
  EXPECT_EQ(pProbe, menu.m_Clicked[0]);
  m_Driver.SetMouseButtons(0);
  m_Driver.Key(SDLK_RETURN, false);
  Frame();

  // Long frames count as 20 ms each.
  RecordingMenu slow;
  slow.Open();
  m_Driver.Frames(19, 50.0f);
  EXPECT_FALSE(slow.m_bActive);
  m_Driver.Frame(50.0f);
  EXPECT_TRUE(slow.m_bActive);
  EXPECT_FALSE(menu.IsVisible()) << "the menu it replaced";
}

// A closing menu hides its children at once and, 400 ms later, opens its
// parent (Close with true), its next menu (Close with false), or nothing.
TEST_F(WidgetMenus, ClosingOpensTheParentOrTheNextMenu) {
  enum Then { kPARENT, kNEXT, kNONE };
  const struct Case {
    const char* what;
    bool bReopenParent;
    bool bParentSet, bNextSet;
    Then then;
  } cases[] = {
      {"back to the parent", true, true, true, kPARENT},
      {"on to the next menu", false, true, true, kNEXT},
      {"a root closing with neither", true, false, false, kNONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingMenu parent, next, menu;
    Probe* pProbe = menu.AddProbe(EVec2(10.0f, 10.0f), EVec2(20.0f, 20.0f));
    if (c.bParentSet) menu.m_pParentMenu = &parent;
    if (c.bNextSet) menu.m_pNextMenu = &next;
    OpenFully(&menu);
    const int nDrawn = pProbe->m_nRenders;
    m_Sound.m_Calls.clear();
    menu.Close(c.bReopenParent);
    EXPECT_TRUE(Played("JournalDown"));
    Frame();
    EXPECT_EQ(nDrawn, pProbe->m_nRenders) << "the children vanish at once";
    EXPECT_EQ(&menu, EWidgetMenu::s_pCurrentMenu) << "current until the sheet has gone";
    m_Sound.m_Calls.clear();
    Frames(19);
    EXPECT_FALSE(menu.Enabled());
    EXPECT_FALSE(menu.IsVisible());
    EWidgetMenu* pExpected = c.then == kPARENT ? &parent : c.then == kNEXT ? &next : nullptr;
    EXPECT_EQ(pExpected, EWidgetMenu::s_pCurrentMenu);
    EXPECT_EQ(pExpected != nullptr, Played("JournalUp"));
    if (c.then == kNEXT) {
      EXPECT_EQ(nullptr, menu.m_pNextMenu) << "used once";
    }
    EWidgetMenu::s_pCurrentMenu = nullptr;
  }
}

// The back input closes an open menu, but not one still opening, and not
// while a message box takes the input; under the box the menu is drawn and
// not updated.
TEST_F(WidgetMenus, BackClosesOnlyAnOpenMenuWithNoBoxOverIt) {
  RecordingMenu menu;
  Probe* pProbe = menu.AddProbe(EVec2(10.0f, 10.0f), EVec2(20.0f, 20.0f));
  menu.Open();
  Frames(5);
  Tap(SDLK_ESCAPE);
  EXPECT_TRUE(menu.m_bOpening) << "escape while opening";
  Frames(15);
  ASSERT_TRUE(menu.m_bActive);

  // A box makes every frame a menu frame, in which the front end draws no
  // page: the menu's frame is run here as the options page runs it.
  EMessageBoxManager* pBoxes = m_Driver.App().m_pMessageBoxManager;
  ASSERT_NE(nullptr, pBoxes);
  const uint32_t id = pBoxes->AddMessageBox("Sure?", 1, nullptr, true);
  ASSERT_NE(EMessageBoxManager::kINVALID_ID, id);
  m_Driver.SetPointer(Centre(pProbe));
  m_Driver.Key(SDLK_ESCAPE, true);
  Frame();
  const int nDrawn = pProbe->m_nRenders;
  EWidgetMenu::UpdateAndDrawMenu();
  EXPECT_FALSE(pProbe->CursorInBounds()) << "not updated under the box";
  EXPECT_EQ(nDrawn + 1, pProbe->m_nRenders) << "but drawn";
  EXPECT_TRUE(menu.m_bOpening) << "the escape answered the box";
  EXPECT_EQ(&menu, EWidgetMenu::s_pCurrentMenu);
  m_Driver.Key(SDLK_ESCAPE, false);
  pBoxes->DeleteMessageBoxId(id);
  Frame();
  EXPECT_TRUE(pProbe->CursorInBounds());
  Tap(SDLK_ESCAPE);
  EXPECT_FALSE(menu.m_bOpening);
  EXPECT_TRUE(menu.m_bReopenParent) << "as Close with true";
}

TEST_F(WidgetMenus, OpeningAMenuFinishesTheClosingOfTheCurrentOne) {
  RecordingMenu parent, first, second;
  first.m_pParentMenu = &parent;
  first.m_pNextMenu = &parent;
  OpenFully(&first);
  second.Open();
  EXPECT_EQ(&second, EWidgetMenu::s_pCurrentMenu);
  EXPECT_FALSE(first.Enabled());
  EXPECT_FALSE(first.IsVisible());
  EXPECT_FALSE(first.m_bOpening);
  Frames(25);
  EXPECT_EQ(&second, EWidgetMenu::s_pCurrentMenu) << "neither parent nor next opened";
  EXPECT_FALSE(parent.Enabled());
  // Opened again later, it opens like any closed menu.
  OpenFully(&first);
  EXPECT_FALSE(second.Enabled());
}

// Only the innermost widget under the pointer holds it and gets the click;
// a child wholly outside its parent is neither drawn nor clicked, one
// touching the parent's edge is.
TEST_F(WidgetMenus, TheInnermostWidgetUnderThePointerTakesTheClick) {
  RecordingMenu menu;
  Probe* pPanel = menu.AddProbe(EVec2(50.0f, 50.0f), EVec2(200.0f, 200.0f));
  Probe* pInner = menu.AddProbe(EVec2(20.0f, 20.0f), EVec2(40.0f, 40.0f), pPanel);
  Probe* pTouching = menu.AddProbe(EVec2(200.0f, 0.0f), EVec2(30.0f, 30.0f), pPanel);
  Probe* pOutside = menu.AddProbe(EVec2(201.0f, 50.0f), EVec2(30.0f, 30.0f), pPanel);
  OpenFully(&menu);
  EXPECT_EQ(61u, pPanel->GetSpritePriority());
  EXPECT_EQ(62u, pInner->GetSpritePriority());

  m_Driver.SetPointer(Centre(pInner));
  Frame();
  EXPECT_TRUE(pInner->CursorInBounds());
  EXPECT_FALSE(pPanel->CursorInBounds());
  EXPECT_FALSE(menu.CursorInBounds());
  EXPECT_TRUE(pTouching->IsVisible());
  EXPECT_FALSE(pOutside->IsVisible());
  const int nOutsideDrawn = pOutside->m_nRenders;

  const struct Case {
    const char* what;
    EWidget* pTarget;
    EWidget* pReported;
    size_t nClicks;
  } cases[] = {
      {"the inner child", pInner, pInner, 1},
      {"the panel around it", pPanel, pPanel, 1},
      // Only the parent's bit is cleared: the menu, its grandparent, still
      // holds the pointer and hears the click first.
      {"a child touching the panel's edge", pTouching, pTouching, 2},
      {"a child outside the panel: the menu itself", pOutside, &menu, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu.m_Clicked.clear();
    // Inner and panel: points that only they hold.
    EVec2 vPoint = Centre(c.pTarget);
    if (c.pTarget == pPanel) vPoint = pPanel->GetScreenBox().vMin + EVec2(150.0f, 150.0f);
    ClickAt(vPoint);
    ASSERT_EQ(c.nClicks, menu.m_Clicked.size());
    EXPECT_EQ(c.pReported, menu.m_Clicked.back());
  }
  EXPECT_EQ(nOutsideDrawn, pOutside->m_nRenders);

  // Held down, the button drags from the frame after the press.
  menu.m_Clicked.clear();
  m_Driver.SetPointer(Centre(pInner));
  m_Driver.SetMouseButtons(SDL_BUTTON(1));
  Frame();
  EXPECT_EQ(1u, menu.m_Clicked.size());
  EXPECT_TRUE(menu.m_Dragged.empty());
  Frames(3);
  m_Driver.SetMouseButtons(0);
  ASSERT_EQ(3u, menu.m_Dragged.size());
  EXPECT_EQ(pInner, menu.m_Dragged[0]);

  menu.SetSpritePriority(10);
  EXPECT_EQ(12u, pInner->GetSpritePriority()) << "grandchildren two layers up";
}

TEST_F(WidgetMenus, BoxesAndSpritesOfTheLeaves) {
  const struct {
    EBox2 box;
    EVec2 scale;
    EBox2 expected;
  } boxes[] = {
      {EBox2(EVec2(10, 10), EVec2(110, 30)), EVec2(1.0f, 1.0f), EBox2(EVec2(10, 10), EVec2(110, 30))},
      {EBox2(EVec2(10, 10), EVec2(110, 30)), EVec2(1.0f, 1.2f), EBox2(EVec2(10, 6), EVec2(110, 34))},
  };
  for (const auto& c : boxes) {
    EBox2 box = c.box;
    EWidget::ScaleBox(box, c.scale);
    EXPECT_EQ(c.expected.vMin, box.vMin);
    EXPECT_EQ(c.expected.vMax, box.vMax);
  }
  EXPECT_FLOAT_EQ(28.0f, boxes[1].expected.Height());

  // The shadow 2 units right and down at the layer, the sprite one above.
  EWidget widget;
  const unsigned hTexture = LoadWidgetTexture("WorkResource/textures/MenuUI/Journal/Check.dds");
  ASSERT_NE(0u, hTexture);
  m_Driver.Frame();
  widget.DrawSpriteInBox(hTexture, EBox2(EVec2(100, 100), EVec2(164, 132)), EVec4(1, 1, 1, 1), 7, true, 0.0f);
  const std::vector<OverlayRecorder::Sprite> sprites = m_Driver.SpritesOnLayer(7);
  ASSERT_EQ(1u, sprites.size());
  EXPECT_FLOAT_EQ(102.0f + 16.0f, sprites[0].x) << "(32 - 64) / 2 to the left of the box, plus 2";
  EXPECT_FLOAT_EQ(0.25f, sprites[0].colour.x);
  ASSERT_EQ(1u, m_Driver.SpritesOnLayer(8).size());
  EXPECT_FLOAT_EQ(2.0f, m_Driver.SpritesOnLayer(8)[0].scale.x);
}

// The controls' reactions to clicks, through real clicks on an open menu.
TEST_F(WidgetMenus, ControlsChangeTheirStateBeforeTheMenuSeesTheClick) {
  RecordingMenu menu;
  ESlider* pSlider = new ESlider();
  menu.AddChild(pSlider);
  pSlider->SetPos(EVec2(50.0f, 50.0f));
  pSlider->SetSize(EVec2(250.0f, 20.0f));
  ELabelCheckBox* pLabelBox = new ELabelCheckBox();
  menu.AddChild(pLabelBox);
  pLabelBox->SetPos(EVec2(50.0f, 150.0f));
  pLabelBox->SetStringCode("/GLPC042TO/");
  ELeftRightSelector* pSelector = new ELeftRightSelector();
  menu.AddChild(pSelector);
  pSelector->SetPos(EVec2(50.0f, 250.0f));
  pSelector->SetSize(EVec2(200.0f, 20.0f));
  OpenFully(&menu);

  // The label check box lays out its box and its text.
  EXPECT_EQ(EVec2(0, 0), pLabelBox->m_pCheckBox->GetPos());
  EXPECT_EQ(EVec2(32, 32), pLabelBox->m_pCheckBox->GetSize());
  EXPECT_EQ(EVec2(40, 0), pLabelBox->m_pTextButton->GetPos());
  EXPECT_EQ(EVec2(88, 29), pLabelBox->m_pTextButton->GetSize());

  const EBox2 slider = pSlider->GetScreenBox();
  const EBox2 label = pLabelBox->GetScreenBox();
  const struct Case {
    const char* what;
    EVec2 point;
    EWidget* pReported;
    float fSlider;
    bool bChecked;
  } cases[] = {
      {"slider, 4 from its left edge", slider.vMin + EVec2(4, 10), pSlider, 0.0f, false},
      {"slider, 125 from its left edge", slider.vMin + EVec2(125, 10), pSlider, 0.5f, false},
      {"slider, in its first 4", slider.vMin + EVec2(1, 10), pSlider, 0.0f, false},
      {"slider, in its last 4", slider.vMin + EVec2(249, 10), pSlider, 1.0f, false},
      {"the check box", label.vMin + EVec2(16, 16), pLabelBox, 1.0f, true},
      {"the label's text", label.vMin + EVec2(60, 16), pLabelBox->m_pTextButton, 1.0f, true},
      {"the gap between box and text", label.vMin + EVec2(36, 16), pLabelBox, 1.0f, true},
      {"the check box again", label.vMin + EVec2(16, 16), pLabelBox, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu.m_Clicked.clear();
    ClickAt(c.point);
    ASSERT_EQ(1u, menu.m_Clicked.size());
    EXPECT_EQ(c.pReported, menu.m_Clicked[0]);
    EXPECT_FLOAT_EQ(c.fSlider, pSlider->GetValue());
    EXPECT_EQ(c.bChecked, pLabelBox->GetChecked());
  }

  // Selector: indices limited, no wrap; an arrow click reaches the menu as
  // the arrow; without items the click is swallowed.
  const struct {
    int items, set, expected;
  } indices[] = {{3, -5, 0}, {3, 7, 2}, {0, 1, -1}};
  for (const auto& c : indices) {
    pSelector->ClearItems();
    for (int i = 0; i < c.items; ++i) pSelector->AddItem(("item" + std::to_string(i)).c_str(), nullptr);
    pSelector->SetIndex(c.set);
    EXPECT_EQ(c.expected, pSelector->GetIndex());
  }
  menu.m_Clicked.clear();
  Click(pSelector->m_pRightArrow);
  EXPECT_TRUE(menu.m_Clicked.empty()) << "no items: swallowed";
  for (const char* s : {"a", "b", "c"}) pSelector->AddItem(s, nullptr);
  pSelector->SetIndex(3);
  pSelector->AddItem("d", nullptr);
  EXPECT_EQ(0, pSelector->GetIndex()) << "adding goes back to the first item";
  pSelector->SetIndex(3);
  Click(pSelector->m_pRightArrow);
  EXPECT_EQ(3, pSelector->GetIndex()) << "no wrap at the end";
  ASSERT_EQ(1u, menu.m_Clicked.size());
  EXPECT_EQ(pSelector->m_pRightArrow, menu.m_Clicked[0]);
  Click(pSelector->m_pLeftArrow);
  EXPECT_EQ(2, pSelector->GetIndex());

  // A checked box draws its tick only while enabled.
  ECheckBox* pBox = pLabelBox->m_pCheckBox;
  pBox->SetChecked(true);
  for (bool bEnabled : {true, false}) {
    pBox->SetEnabled(bEnabled);
    Frame();
    bool bTick = false;
    for (const auto& sprite : m_Driver.SpritesOnLayer(pBox->GetSpritePriority() + 2))
      bTick = bTick || sprite.hTexture == pBox->m_hCheck;
    EXPECT_EQ(bEnabled, bTick) << bEnabled;
  }
}

}  // namespace

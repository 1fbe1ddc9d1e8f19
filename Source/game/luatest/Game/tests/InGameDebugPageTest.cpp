// The journal's debug page: its tabs and items, navigation, actions and
// script items on the control bench; its layout drawn on a real renderer
// and read through the overlay recorder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "Entity/PlayerEntity.h"
#include "Game/Camera.h"
#include "Game/UIIngameMenu/InGameDebugPage.h"
#include "OverlayFixture.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Matrix.h"
#include "VERirezo/Physics.h"

namespace {

class DebugPage : public ::testing::Test {
protected:
  void SetUp() override {
    m_H.InitRealModes();  // the fly camera takes the controls
    m_H.App().m_auStartupSoundCues[34] = m_H.Sound().GetSoundCue("MenuLetterToggle");
    m_Page.StartUp(nullptr);
    m_H.Sound().m_Calls.clear();
  }
  void TearDown() override { m_Page.Shutdown(); }
  int Cues() {
    const std::string play = "play " + std::to_string(m_H.App().m_auStartupSoundCues[34]) + " 0 0";
    int n = 0;
    for (const std::string& c : m_H.Sound().m_Calls) n += c == play;
    m_H.Sound().m_Calls.clear();
    return n;
  }
  ETab* Tab(const char* szName) { return m_Page.GetTabCtrl()->GetTab(szName); }
  EDebugHooks& Hooks() { return m_H.App().m_DebugHooks; }

  ControlHarness m_H;
  EInGameDebugPage m_Page;
};

TEST_F(DebugPage, FiveTabsOfItemsInOrder) {
  ETabCtrl* pCtrl = m_Page.GetTabCtrl();
  ASSERT_NE(nullptr, pCtrl);
  EXPECT_STREQ("DebugPage", m_Page.GetPageName());
  const struct {
    const char* name;
    int items;
    const char* first;
    const char* last;
  } tabs[] = {
      {"Custom", 1, "Empty", "Empty"},
      {"Debug", 20, "Allow Debug Display", "Show Dynamic Decals"},
      {"Options", 15, "Fly Camera", "Cy) hilit trig/material"},
      {"Render", 20, "Render Wireframe", "Debug Visibility Tree"},
      {"Misc", 3, "Return to level menu", "Pause Game"},
  };
  ASSERT_EQ(5, pCtrl->GetNumTabs());
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(tabs[i].name);
    ETab* p = Tab(tabs[i].name);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(i, p->GetTabNum());
    EXPECT_EQ(tabs[i].items, pCtrl->GetTabNumItems(i));
    EXPECT_STREQ(tabs[i].first, p->GetItem(0)->GetDisplayName());
    EXPECT_STREQ(tabs[i].last, p->GetItem(tabs[i].items - 1)->GetDisplayName());
    for (int k = 0; k < p->GetItemCount(); ++k) EXPECT_EQ(k, p->GetItem(k)->GetItemNum());
  }
  EXPECT_EQ(nullptr, pCtrl->GetTab("debug")) << "tab names compare exactly";
  EXPECT_EQ(0, pCtrl->GetTabNumItems(7));
  EXPECT_EQ(nullptr, pCtrl->InsertTab("Sixth")) << "the pool is full";
  EXPECT_EQ(5, pCtrl->GetNumTabs());
  EXPECT_EQ(2, m_Page.GetCurTab());
  EXPECT_EQ(0, m_Page.m_iSelectedRow);
}

TEST_F(DebugPage, ItemsShowTheirSwitchesCameraAndPause) {
  // A bound toggle is checked exactly while its switch is on.
  ETabItem* pRumble = Tab("Debug")->GetItem(15);
  ASSERT_STREQ("Rumble on/off", pRumble->GetDisplayName());
  for (bool b : {true, false, true}) {
    Hooks().Rumble = b;
    pRumble->UpdateState();
    EXPECT_EQ(b, pRumble->IsChecked());
  }
  // The three toggles without a switch.
  ETabItem* pFly = Tab("Options")->GetItem(0);
  ETabItem* pSphere = Tab("Options")->GetItem(1);
  ETabItem* pPause = Tab("Misc")->GetItem(2);
  const struct {
    CAMERATYPE type;
    bool fly, sphere;
  } cameras[] = {{kCAMERA_FLY, true, false}, {kCAMERA_SPHERE, false, true}, {kCAMERA_CHASE, false, false}};
  for (const auto& c : cameras) {
    m_H.App().SetCameraType(m_H.Camera(), c.type);
    pFly->UpdateState();
    pSphere->UpdateState();
    EXPECT_EQ(c.fly, pFly->IsChecked()) << c.type;
    EXPECT_EQ(c.sphere, pSphere->IsChecked()) << c.type;
  }
  Hooks().GameSpeed = 0.0f;
  pPause->UpdateState();
  EXPECT_TRUE(pPause->IsChecked());
  Hooks().GameSpeed = 0.5f;
  pPause->UpdateState();
  EXPECT_FALSE(pPause->IsChecked());
}

TEST_F(DebugPage, NavigationFromTheResetState) {
  // Each step from the reset state (Options, row 0) after the given moves:
  // R row down, U row up, > column right, < column left, T/t tab step.
  const struct {
    const char* moves;
    int tab, row, cues;
  } cases[] = {
      {"<", 1, 0, 1},               // to "Debug", row 0
      {"<>", 2, 0, 2},              // right from row 0 of "Debug": the next tab, not row 10
      {"<RRR>", 1, 13, 4},          // row 3 goes to row 13, no cue
      {"<RRRRRRRRRRRR>", 2, 0, 14},  // row 12: 22 is not below 20
      {"<RRR><", 1, 3, 4},          // left from 13 to 3
      {"<RRR<", 0, 0, 5},           // left from 3: the previous tab
      {">>", 4, 0, 2},
      {">>>", 4, 0, 2},             // right on "Misc" stays, no cue
      {"<<<", 0, 0, 2},             // left on "Custom" stays
      {"U", 2, 0, 0},               // row 0 stays
      {"RU", 2, 0, 2},
      {"RRRRRRRRRRRRRRRRRRRR", 2, 14, 14},  // stops at the last of 15
      {"T", 3, 0, 1},
      {"t", 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moves);
    m_Page.ResetMenuSelection();
    Cues();
    for (const char* m = c.moves; *m; ++m) {
      switch (*m) {
        case 'R': m_Page.IncrementMenuSelectionRow(); break;
        case 'U': m_Page.DecrementMenuSelectionRow(); break;
        case '>': m_Page.IncrementMenuSelectionColumn(); break;
        case '<': m_Page.DecrementMenuSelectionColumn(); break;
        case 'T': m_Page.IncrementTabSelectionColumn(); break;
        case 't': m_Page.DecrementTabSelectionColumn(); break;
      }
    }
    EXPECT_EQ(c.tab, m_Page.GetCurTab());
    EXPECT_EQ(c.row, m_Page.m_iSelectedRow);
    EXPECT_EQ(c.cues, Cues());
    EXPECT_EQ(0, m_Page.GetFirstTab());
  }

  // Rows move only while the page shows itself.
  m_Page.ResetMenuSelection();
  EInGameDebugPage other;
  m_Page.m_pVisiblePage = &other;
  m_Page.IncrementMenuSelectionRow();
  EXPECT_EQ(0, m_Page.m_iSelectedRow);
  m_Page.m_pVisiblePage = &m_Page;
}

TEST_F(DebugPage, ActionsPauseDropCamerasAndQuit) {
  // Pause twice brings the speed back.
  Hooks().GameSpeed = 0.75f;
  EXPECT_TRUE(m_Page.SelectItem("Pause Game"));
  EXPECT_EQ(0.0f, Hooks().GameSpeed);
  EXPECT_TRUE(Hooks().DebugPaused);
  EXPECT_TRUE(m_Page.SelectItem("pause game"));
  EXPECT_EQ(0.75f, Hooks().GameSpeed);
  EXPECT_FALSE(Hooks().DebugPaused);

  // Fly camera from the sphere camera, then back to the chase camera.
  m_H.App().SetCameraType(m_H.Camera(), kCAMERA_SPHERE);
  m_Page.SelectItem("Fly Camera");
  EXPECT_EQ(kCAMERA_FLY, m_H.Camera()->GetType());
  m_Page.SelectItem("Fly Camera");
  EXPECT_EQ(kCAMERA_CHASE, m_H.Camera()->GetType());
  m_Page.SelectItem("Sphere Camera");
  EXPECT_EQ(kCAMERA_SPHERE, m_H.Camera()->GetType());
  m_Page.SelectItem("Sphere Camera");
  EXPECT_EQ(kCAMERA_CHASE, m_H.Camera()->GetType());

  // Drop: the player 180 along the view, turned half round, chase camera,
  // the saved game speed.
  m_H.App().SetCameraType(m_H.Camera(), kCAMERA_FLY);
  m_H.PoseCamera(EVec3(100, 50, -20), EVec3(0, 0, -1));
  Hooks().SavedGameSpeed = 0.5f;
  Hooks().GameSpeed = 0.0f;
  Hooks().DebugPaused = true;
  EXPECT_TRUE(m_Page.SelectItem("Drop Player"));
  const EVec3 p = m_H.Player()->GetPhysics()->GetAbsPosition();
  EXPECT_NEAR(100.0f, p.x, 1e-3f);
  EXPECT_NEAR(50.0f, p.y, 1e-3f);
  EXPECT_NEAR(-200.0f, p.z, 1e-3f);
  const EMat4 want = MatrixRotateEuler(EEuler(0.0f, 180.0f, 0.0f));
  const EMat4& got = m_H.Player()->GetPhysics()->GetAbsTrans();
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(want.m[i], got.m[i], 1e-4f) << i;
  EXPECT_EQ(kCAMERA_CHASE, m_H.Camera()->GetType());
  EXPECT_EQ(0.5f, Hooks().GameSpeed);
  EXPECT_FALSE(Hooks().DebugPaused);

  // Cycles and the quit flag.
  const int iLabels = Hooks().LabelDisplay;
  m_Page.SelectItem("Cy) Labels");
  EXPECT_EQ((iLabels + 1) % 3, Hooks().LabelDisplay);
  Hooks().TimingWidth = 2;
  m_Page.SelectItem("Cy) Timing Width");
  EXPECT_EQ(0, Hooks().TimingWidth);
  m_H.App().m_bQuit = false;
  m_Page.SelectItem("Shutdown Game");
  EXPECT_TRUE(m_H.App().m_bQuit);
  m_H.App().m_bQuit = false;

  // A chosen row goes through the current tab.
  const bool bWire = Hooks().ShowWireframe;
  m_Page.ResetMenuSelection();
  m_Page.IncrementTabSelectionColumn();  // "Render", row 0
  m_Page.ItemSelected();
  EXPECT_EQ(!bWire, Hooks().ShowWireframe);
}

TEST_F(DebugPage, ScriptItemsSendTheirCommandToTheDebugObject) {
  EScriptVM* pVM = m_H.App().GetScriptVM();
  // Without the "Debug" object a script item does nothing.
  char szLabel[16] = "Warp", szCommand[16] = "warp1";
  m_Page.AdddCustomTabItem(szLabel, nullptr, szCommand);
  strcpy(szLabel, "xxxx");
  strcpy(szCommand, "xxxxx");  // the item keeps its own copies
  ETab* pCustom = Tab("Custom");
  ASSERT_EQ(2, pCustom->GetItemCount());
  ETabItem* pWarp = pCustom->GetItem(1);
  EXPECT_STREQ("Warp", pWarp->GetDisplayName());
  EXPECT_STREQ("Warp", pWarp->GetCommandDesc());
  EXPECT_EQ(TAB_STYLE_SCRIPT, pWarp->GetStyle());
  EXPECT_TRUE(m_Page.SelectItem("WARP"));

  EScriptObject* pDebug = pVM->CreateScriptObject("HarnessLogger", "Debug", nullptr, nullptr, false, true, false, false);
  ASSERT_NE(nullptr, pDebug);
  m_H.Listen(pDebug, "DebugMenu");
  EXPECT_TRUE(m_Page.SelectItem("warp"));
  EXPECT_EQ(std::vector<std::string>{"DebugMenu(s)"}, m_H.Queued(pDebug));
  pDebug->ProcessMessages(pVM->GetGlobalState());
  EXPECT_EQ(std::vector<std::string>{"DebugMenu(warp1) from nil"}, m_H.TakeLog());

  // Checked state by label, any case; unknown labels change nothing.
  m_Page.SetCustomTabChecked("wArP", true);
  EXPECT_TRUE(pWarp->IsChecked());
  m_Page.SetCustomTabChecked("Nothing", false);
  EXPECT_TRUE(pWarp->IsChecked());
  EXPECT_FALSE(m_Page.SelectItem("No such item"));

  // Known labels anywhere, any case.
  const bool bRumble = Hooks().Rumble;
  EXPECT_TRUE(m_Page.SelectItem("rumble ON/OFF"));
  EXPECT_EQ(!bRumble, Hooks().Rumble);

  // Clearing empties the tab, "Empty" too; rows do not move there.
  m_Page.ClearCustomTab();
  EXPECT_EQ(0, pCustom->GetItemCount());
  m_Page.DecrementMenuSelectionColumn();
  m_Page.DecrementMenuSelectionColumn();
  ASSERT_EQ(0, m_Page.GetCurTab());
  Cues();
  m_Page.IncrementMenuSelectionRow();
  m_Page.DecrementMenuSelectionRow();
  EXPECT_EQ(0, m_Page.m_iSelectedRow);
  EXPECT_EQ(0, Cues());
  m_Page.ItemSelected();  // nothing to choose
  pVM->RemoveScript(pDebug, false);
}

// ---- Layout, on a real renderer ----

class DebugPageLayout : public overlaytest::OverlayFixture {
protected:
  void SetUp() override {
    overlaytest::OverlayFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WriteTga("Textures/MenuUi/Debug/taboff.tga", 128, 64);
    WriteTga("Textures/MenuUi/Debug/tabon.tga", 128, 64);
    WriteTga("Textures/MenuUi/Debug/TabItemOff.tga", 256, 32);
    WriteTga("Textures/MenuUi/Debug/TabItemOn.tga", 256, 32);
    WriteTga("Textures/UI/arrow.tga", 16, 16);
    m_pApp->m_iTahomaFont = (int)m_pApp->LoadFont("fonts\\Tahoma.twf");
    ASSERT_EQ(2, m_pApp->m_iTahomaFont);
    m_Page.StartUp(nullptr);
  }
  void TearDown() override {
    m_Page.Shutdown();
    overlaytest::OverlayFixture::TearDown();
  }
  // Draws the page afresh and keeps what it queued.
  void Draw() {
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    m_Page.DrawMenu();
  }
  std::vector<OverlayRecorder::Sprite> PageSprites() const {
    std::vector<OverlayRecorder::Sprite> out;
    for (const auto& s : m_pRec->m_Sprites)
      if (s.layer == 51u) out.push_back(s);
    return out;
  }
  std::vector<OverlayRecorder::Text> TextsAt(float x) const {
    std::vector<OverlayRecorder::Text> out;
    for (const auto& t : m_pRec->m_Texts)
      if (t.x == x) out.push_back(t);
    return out;
  }

  EInGameDebugPage m_Page;
};

TEST_F(DebugPageLayout, TabsItemsAndTheDescriptionPanel) {
  // "Debug" (20 items), row 12: the second column.
  m_Page.DecrementMenuSelectionColumn();
  for (int i = 0; i < 12; ++i) m_Page.IncrementMenuSelectionRow();
  Draw();
  // The page's own sprites at depth 51; the glyphs of its text at 52. The
  // selected tab's items come right after that tab.
  const std::vector<OverlayRecorder::Sprite> all = PageSprites();
  ASSERT_EQ(5u + 20u + 1u, all.size());
  for (const auto& s : m_pRec->m_Sprites) EXPECT_TRUE(s.layer == 51u || s.layer == 52u) << s.layer;
  std::vector<OverlayRecorder::Sprite> tabs(all.begin(), all.begin() + 2), items(all.begin() + 2, all.begin() + 22);
  tabs.insert(tabs.end(), all.begin() + 22, all.begin() + 25);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(40.0f + 112.64f * (float)i, tabs[i].x, 1e-3f);
    EXPECT_EQ(37.0f, tabs[i].y);
    EXPECT_NEAR(0.88f, tabs[i].scale.x, 1e-6f);
    EXPECT_NEAR(0.9f, tabs[i].scale.y, 1e-6f);
  }
  // The tab labels.
  const char* names[] = {"Custom", "Debug", "Options", "Render", "Misc"};
  for (int i = 0; i < 5; ++i) {
    const auto texts = TextsAt(40.0f + 112.64f * (float)i + 10.0f);
    ASSERT_EQ(1u, texts.size()) << i;
    EXPECT_EQ(names[i], texts[0].text);
    EXPECT_EQ(77.0f, texts[0].y);
    EXPECT_EQ(52u, texts[0].layer);
  }
  // The items: two columns of ten, the selected one brighter.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const auto& s = items[i];
    EXPECT_NEAR(i < 10 ? 45.0f : 270.28f, s.x, 1e-3f);
    EXPECT_NEAR(74.0f + 27.52f * (float)(i % 10), s.y, 1e-3f);
    EXPECT_NEAR(0.88f, s.scale.x, 1e-6f);
    EXPECT_NEAR(0.86f, s.scale.y, 1e-6f);
    const EVec4 want = i == 12 ? EVec4(0.8f, 0.8f, 0.8f, 1.0f) : EVec4(0.4f, 0.4f, 0.4f, 0.7f);
    EXPECT_TRUE(s.colour.x == want.x && s.colour.w == want.w);
  }
  // Item labels at (x + 8, y + 20), in whole pixels.
  EXPECT_EQ(10u, TextsAt(53.0f).size());
  EXPECT_EQ(10u, TextsAt(278.0f).size());
  // The panel, tinted and scaled; the selected item's description.
  const auto& panel = all.back();
  EXPECT_EQ(45.0f, panel.x);
  EXPECT_EQ(390.0f, panel.y);
  EXPECT_NEAR(0.88f * 2.05f, panel.scale.x, 1e-5f);
  EXPECT_NEAR(1.8f, panel.scale.y, 1e-5f);
  EXPECT_NEAR(0.7f, panel.colour.w, 1e-6f);
  auto desc = TextsAt(55.0f);
  ASSERT_EQ(1u, desc.size());
  EXPECT_EQ("Display nav path", desc[0].text);  // row 12 of "Debug"
  EXPECT_EQ(410.0f, desc[0].y);

  // A long description wraps at the last blank of each 50-character piece.
  m_Page.ResetMenuSelection();
  for (int i = 0; i < 14; ++i) m_Page.IncrementMenuSelectionRow();
  Draw();
  desc = TextsAt(55.0f);
  ASSERT_EQ(2u, desc.size());
  EXPECT_EQ("Cycle trigger or material number, if hilighting", desc[0].text);
  EXPECT_EQ(410.0f, desc[0].y);
  EXPECT_EQ("surface triggers or materials", desc[1].text);
  EXPECT_EQ(430.0f, desc[1].y);

  // 49 characters take one line; 25 items are 10, then 15.
  m_Page.ClearCustomTab();
  const std::string longDesc(49, 'x');
  for (int i = 0; i < 25; ++i) m_Page.AdddCustomTabItem("Item", i == 0 ? longDesc.c_str() : "d", "c");
  m_Page.DecrementTabSelectionColumn();
  m_Page.DecrementTabSelectionColumn();
  ASSERT_EQ(0, m_Page.GetCurTab());
  Draw();
  EXPECT_EQ(1u, TextsAt(55.0f).size());
  EXPECT_EQ(10u, TextsAt(53.0f).size());
  EXPECT_EQ(15u, TextsAt(278.0f).size());

  // An empty tab: no items and no description.
  m_Page.ClearCustomTab();
  Draw();
  EXPECT_EQ(5u + 1u, PageSprites().size());
  EXPECT_TRUE(TextsAt(55.0f).empty());
  EXPECT_TRUE(TextsAt(53.0f).empty());
}

}  // namespace

// Texts drawn inside the boxes behind them, with the sample's own font grids
// and box pictures: the tutorial boxes of the sample's tips, the text boxes
// (the bunkhouse's prompt, a hint), the say-line bubbles and the options
// pages' sheets, for the texts of every language the sample carries. The drawn quads are read back from
// the sprite queue (the overlay recorder sees the calls, not the scaling),
// and every glyph must lie inside the painted part of its box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "DialogManager/DialogManager.h"
#include "DirectX/SDLInput.h"
#include "Game/GameSettings.h"
#include "Game/UIBoxSupport.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "Game/UIPCControlsOptions.h"
#include "Game/UIPCDisplayOptions.h"
#include "Game/UIPCKeyboardBindings.h"
#include "Game/UIPCOptions.h"
#include "OverlayFixture.h"
#include "SampleArt.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "VERirezo/MeshEntity.h"

namespace {

namespace fs = std::filesystem;
using sampleart::QuadOf;
using sampleart::Rect;
const fs::path kSAMPLE = sampleart::SampleFolder();

// The sample's texts by language: each string table's line codes.
struct Language {
  std::string name;
  std::vector<std::pair<std::string, std::string>> texts;  // code, text
  std::string Text(const std::string& code) const {
    for (const auto& t : texts)
      if (t.first == code) return t.second;
    return "";
  }
};
std::vector<Language> SampleLanguages() {
  std::vector<Language> out;
  const std::regex entry("\\.([A-Z]{4}[0-9]{3}TO) = \"((?:[^\"\\\\]|\\\\.)*)\"");
  for (const fs::directory_entry& folder : fs::directory_iterator(kSAMPLE / "Localization")) {
    Language l;
    l.name = folder.path().filename().string();
    for (const fs::directory_entry& table : fs::directory_iterator(folder.path())) {
      const std::string source = sampleart::ReadText(table.path());
      for (std::sregex_iterator m(source.begin(), source.end(), entry), end; m != end; ++m) {
        std::string text = (*m)[2];
        for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
        l.texts.emplace_back((*m)[1], text);
      }
    }
    out.push_back(l);
  }
  return out;
}

class TextBoxFit : public overlaytest::OverlayFixture {
protected:
  // The sample's font grids and box pictures in place of the stand-ins.
  void WriteFonts() override {
    for (const char* szName : {"Bagel", "Arial", "Tahoma", "ZolNotebook"})
      ASSERT_TRUE(sampleart::WriteFont(m_Dir, szName)) << szName;
  }
  void WriteStripPictures() override {
    for (const char* szPicture : {"Textures/tutorialbox.tga", "Textures/MenuUI/Journal/graphpaper.tga",
                                  "Textures/MenuUI/Journal/CheckBox.tga", "Textures/HUD/Brain_BG_left.tga",
                                  "Textures/HUD/Brain_BG_middle.tga", "Textures/HUD/Brain_BG_right.tga"})
      ASSERT_TRUE(sampleart::CopyPicture(m_Dir, szPicture)) << szPicture;
  }
  std::vector<const ESprite*> Queued() { return sampleart::Queued(*m_pSprites); }
  // The game-wide script object that holds the string tables, as the game
  // makes it, so that the boxes look their own texts up.
  void StartStringTables() {
    EScriptVM* pVM = m_pApp->GetScriptVM();
    fs::create_directories(fs::path(m_Dir) / "scripts");
    std::ofstream(m_Dir + "/scripts/Base.lua") << "function Base()\n  local o = CreateObject(nil)\n"
                                                  "  o.setState = function(self, s) APISetState(self, s) end\n"
                                                  "  return o\nend\n";
    pVM->Initialise();
    m_pGlobal = pVM->CreateScriptObject("Base", "Global", nullptr, "Global = self\nself.StringTable = { Global = {}, Level = {} }",
                                        false, true, false, false);
    ASSERT_NE(nullptr, m_pGlobal);
    m_pApp->m_pGlobalEntity = new EMeshEntity(nullptr, "Global");
    m_pApp->m_pGlobalEntity->SetScriptObject(m_pGlobal);
  }
  // Runs every string table of the language, as loading its banks does.
  void LoadLanguage(const std::string& language) {
    for (const fs::directory_entry& table : fs::directory_iterator(kSAMPLE / "Localization" / language)) {
      const std::string source = sampleart::ReadText(table.path());
      ASSERT_TRUE(m_pApp->GetScriptVM()->RunLuaCommands(source.c_str(), nullptr, nullptr, (int)source.size()))
          << table.path();
    }
  }
  void TearDown() override {
    if (m_pApp && m_pApp->m_pGlobalEntity) {
      m_pApp->m_pGlobalEntity->SetScriptObject(nullptr);
      delete m_pApp->m_pGlobalEntity;
      m_pApp->m_pGlobalEntity = nullptr;
      m_pApp->GetScriptVM()->Shutdown();
    }
    OverlayFixture::TearDown();
  }
  EScriptObject* m_pGlobal = nullptr;
  // Every glyph queued on the layers given lies in the rectangle; the texts
  // drawn there (from the overlay read-back) name the failure.
  void ExpectGlyphsInside(const Rect& painted, unsigned uFirstLayer, unsigned uLastLayer, const std::string& what,
                          float fMargin = 0.0f) {
    const Rect box{painted.l + fMargin, painted.t + fMargin, painted.r - fMargin, painted.b - fMargin};
    int glyphs = 0;
    for (const ESprite* s : Queued()) {
      if (s->m_dwLayer < uFirstLayer || s->m_dwLayer > uLastLayer) continue;
      ++glyphs;
      const Rect g = QuadOf(*s);
      if (!box.Holds(g)) {
        std::string texts;
        for (const OverlayRecorder::Text& t : m_pRec->m_Texts) texts += "'" + t.text + "' ";
        ADD_FAILURE() << what << ": a glyph at " << g << " outside the box " << box << "; texts " << texts;
        return;
      }
    }
    EXPECT_GT(glyphs, 0) << what;
  }
  void Frame() {
    m_pRec->Clear();
    m_pSprites->ResetFrame();
  }
};

// Each tip's text and its close text (lit at first, a layer up: the box
// puts the pointer on it) stand 12 units inside the box's painted edge.
TEST_F(TextBoxFit, TheTipsLieInsideTheirTutorialBoxes) {
  ETutorialBoxManager boxes;
  m_pApp->m_pTutorialBoxManager = &boxes;
  sampleart::Picture paper;
  ASSERT_TRUE(paper.Read(kSAMPLE / "Textures/tutorialbox.tga"));
  // The engine's first-use tips (wheels, knapsack, journal tabs) and a long
  // text with answers.
  const char* const kTIPS[] = {"GLZD285TO", "GLZD286TO", "GLZD287TO", "GLZD288TO", "GLZG046TO",
                               "GLZG047TO", "GLZG048TO", "GLZG049TO", "GLZG050TO", "GLZG051TO"};
  ASSERT_NO_FATAL_FAILURE(StartStringTables());
  for (const Language& l : SampleLanguages()) {
    ASSERT_NO_FATAL_FAILURE(LoadLanguage(l.name));
    std::vector<std::pair<std::string, bool>> cases;
    for (const char* szCode : kTIPS) cases.emplace_back(szCode, false);
    cases.emplace_back("CAKC002TO", true);
    for (const auto& c : cases) {
      const std::string what = l.name + " " + c.first + (c.second ? " with answers" : "");
      ASSERT_FALSE(l.Text(c.first).empty()) << what;
      const std::string code = "/" + c.first + "/";
      ASSERT_NE(ETutorialBoxManager::kINVALID_ID,
                boxes.AddTutuorialBox(code.c_str(), 0, c.second ? "/CAKC003TO/" : nullptr, c.second ? "/CAKC004TO/" : nullptr,
                                      nullptr));
      Frame();
      boxes.RenderAll();
      const ESprite* pPaper = nullptr;
      for (const ESprite* s : Queued())
        if (s->m_dwLayer == 66) pPaper = s;
      ASSERT_NE(nullptr, pPaper) << what;
      ExpectGlyphsInside(paper.PaintedIn(QuadOf(*pPaper)), 67, 68, what, 12.0f);
      Input cancel;
      cancel.m_aButtonPressed[1] = 1;
      boxes.Handle_Controls(&cancel);
      ASSERT_FALSE(boxes.IsActive());
    }
  }
  m_pApp->m_pTutorialBoxManager = nullptr;
}

// The strip of three pieces behind a text box or a say-line: its painted
// part, from the left cap's paint to the right cap's.
Rect StripPainted(const std::vector<const ESprite*>& pieces, const sampleart::Picture& left,
                  const sampleart::Picture& right) {
  const Rect l = left.PaintedIn(QuadOf(*pieces.front())), r = right.PaintedIn(QuadOf(*pieces.back()));
  return Rect{l.l, l.t, r.r, l.b};
}

TEST_F(TextBoxFit, TextBoxesAndSayLinesLieInsideTheirStrips) {
  sampleart::Picture left, right;
  ASSERT_TRUE(left.Read(kSAMPLE / "Textures/HUD/Brain_BG_left.tga"));
  ASSERT_TRUE(right.Read(kSAMPLE / "Textures/HUD/Brain_BG_right.tga"));
  auto strip = [&](unsigned uLayer) {
    std::vector<const ESprite*> pieces;
    for (const ESprite* s : Queued())
      if (s->m_dwLayer == uLayer) pieces.push_back(s);
    std::sort(pieces.begin(), pieces.end(),
              [](const ESprite* a, const ESprite* b) { return QuadOf(*a).l < QuadOf(*b).l; });
    return pieces;
  };
  for (const Language& l : SampleLanguages()) {
    // The bunkhouse's prompts (its place and wrap as the profile screen
    // draws them), the sample room's lines as a hint and a say-line.
    const struct {
      std::string text;
      EVec2 at;
      float wrap;
    } boxes[] = {
        {l.Text("CAZJ004TO") + "\n" + l.Text("GLZG041TO"), EVec2(210, 380), 250.0f},
        {l.Text("CAZJ005TO") + "\n" + l.Text("GLZG041TO"), EVec2(200, 380), 290.0f},
        {l.Text("GLZG041TO"), EVec2(278, 405), 250.0f},
        {l.Text("CAKC002TO"), EVec2(100, 200), 300.0f},
    };
    for (const auto& c : boxes) {
      const std::string what = l.name + " text box '" + c.text + "'";
      Frame();
      EVec2 at = c.at;
      const EVec4 colour(1, 1, 1, 1);
      m_pDialog->RenderTextBox(m_pApp->m_iMainFont, &at, c.text.c_str(), c.wrap, &colour, EVec2(0.9f, 0.9f), 0, false,
                               1, nullptr);
      const std::vector<const ESprite*> pieces = strip(1);
      ASSERT_GE(pieces.size(), 2u) << what;
      ExpectGlyphsInside(StripPainted(pieces, left, right), 2, 3, what);
    }
    for (const char* szCode : {"CAKC001TO", "CAKC002TO", "CAKC005TO"}) {
      const std::string what = l.name + " say-line '" + l.Text(szCode) + "'";
      // A chatter line: no button prompt at the bubble's corner.
      ASSERT_EQ(0, Say(l.Text(szCode).c_str(), true)) << what;
      DialogFrame(10);
      const std::vector<const ESprite*> pieces = strip(1);
      ASSERT_GE(pieces.size(), 2u) << what;
      ExpectGlyphsInside(StripPainted(pieces, left, right), 2, 3, what);
      delete m_pApp->m_pSayLineDisplayManager;
      m_pApp->m_pSayLineDisplayManager = nullptr;
    }
  }
}

// Every options page's texts lie on its sheet of graph paper with room to
// spare: each text the page draws, measured as the page's font measures it
// at the page's scale, stands at least a margin inside the sheet's edges,
// in every language the sample carries. ("Screen Effects" ran past the
// display page's right edge.)
TEST_F(TextBoxFit, EveryOptionsPagesTextsLieOnItsSheetWithRoomToSpare) {
  const float kMARGIN = 8.0f;  // menu units (the menus' 640 by 480 space)
  ASSERT_NO_FATAL_FAILURE(StartStringTables());
  const uint32_t hSheet = uibox::RenderHandle(m_pApp->m_UserInterface.GetGraphPaperTexture());
  ASSERT_NE(0u, hSheet);
  for (const Language& l : SampleLanguages()) {
    ASSERT_NO_FATAL_FAILURE(LoadLanguage(l.name));
    // (the pages size their buttons by their texts as they are built, which
    // the top page does as it is made)
    EPCOptionsWidget top(nullptr);
    EPCControlsWidget& controls = *top.m_pControlsMenu;
    const std::pair<const char*, EWidgetMenu*> kPAGES[] = {
        {"options", &top},
        {"sound", top.m_pSoundMenu},
        {"display", top.m_pDisplayMenu},
        {"controls", &controls},
        {"key bindings", controls.m_pKeyboardBindings},
        {"advanced", controls.m_pAdvancedOptions},
        {"camera", controls.m_pCameraOptions},
    };
    for (const auto& page : kPAGES) {
      const std::string what = l.name + " " + page.first + " page";
      EWidgetMenu& menu = *page.second;
      // Fully open, at rest at its place.
      menu.SetEnabled(true);
      menu.m_bOpening = true;
      menu.m_fElapsedMS = 10.0f * (float)EWidgetMenu::kANIM_MS;
      Frame();
      menu.UpdateTree();
      menu.RenderTree();
      const ESprite* pSheet = nullptr;
      for (const ESprite* q : Queued())
        if (q->m_hTexture == hSheet) pSheet = q;
      ASSERT_NE(nullptr, pSheet) << what;
      const Rect sheet = QuadOf(*pSheet);
      const Rect inner{sheet.l + kMARGIN, sheet.t + kMARGIN, sheet.r - kMARGIN, sheet.b - kMARGIN};
      int texts = 0;
      for (const OverlayRecorder::Text& t : m_pRec->m_Texts) {
        if (t.text.empty()) continue;
        ++texts;
        const float w = (float)Font()->TextLength(t.text.c_str()) * t.scale.x;
        int ascent = 0, descent = 0;
        Font()->GetStringHeight(t.text.c_str(), ascent, descent);
        const float l = (t.flags & kFONTSTYLE_CENTERED) ? t.x - w / 2.0f : t.x;
        const Rect box{l, t.y - (float)ascent * t.scale.y, l + w, t.y + (float)descent * t.scale.y};
        EXPECT_TRUE(inner.Holds(box, 0.0f)) << what << ": '" << t.text << "' at " << box << ", the sheet " << sheet;
      }
      EXPECT_GT(texts, 1) << what;
      menu.SetEnabled(false);
    }
  }
}

// The relative luminance of a colour (0 to 255 a channel), and the
// contrast of two: (brighter + 0.05) / (darker + 0.05).
double Luminance(double r, double g, double b) {
  auto linear = [](double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}
double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// A message box's lines and choices lie on its sheet of graph paper with
// room to spare and read on it, in every language the sample carries: the
// letters' colour against the paper as drawn (the sample's picture, its
// mean colour under the box's tint) at least 4.5 to 1. (The light green
// letters on the pale paper tinted light blue were 2 to 1: the quit
// prompt could hardly be read.)
TEST_F(TextBoxFit, TheMessageBoxesTextsLieOnTheirPaperAndReadOnIt) {
  const fs::path kPAPER = kSAMPLE / "Textures/MenuUI/Journal/graphpaper.tga";
  sampleart::Picture paper;
  ASSERT_TRUE(paper.Read(kPAPER));
  double mean[3] = {0, 0, 0};  // red, green, blue
  {
    EFile* f = EWin32File::Open(kPAPER.string().c_str(), FILE_READ);
    ASSERT_NE(nullptr, f);
    EBitmap bitmap;
    ETGAFile tga;
    ASSERT_TRUE(tga.ReadImage(f, &bitmap));
    f->Close();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bitmap.Buffer());
    const long n = bitmap.Width() * bitmap.Height();
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) mean[c] += b[i * 4 + 2 - c] / (double)n;
  }
  EMessageBoxManager boxes;
  m_pApp->m_pMessageBoxManager = &boxes;
  ASSERT_NO_FATAL_FAILURE(StartStringTables());
  // The quit prompts (two choices), the failed load's notice (one).
  const std::pair<const char*, unsigned> kBOXES[] = {
      {"GLPC065TO", EMessageBox::kFLAG_TWO_CHOICES},
      {"GLPC067TO", EMessageBox::kFLAG_TWO_CHOICES},
      {"GLZE018TO", EMessageBox::kFLAG_ACKNOWLEDGE},
  };
  for (const Language& l : SampleLanguages()) {
    ASSERT_NO_FATAL_FAILURE(LoadLanguage(l.name));
    for (const auto& c : kBOXES) {
      const std::string what = l.name + " " + c.first;
      ASSERT_FALSE(l.Text(c.first).empty()) << what;
      const uint32_t id = boxes.AddMessageBox(("/" + std::string(c.first) + "/").c_str(), c.second, nullptr, true);
      ASSERT_NE(EMessageBoxManager::kINVALID_ID, id) << what;
      for (int i = 0; i < 20; ++i) {
        m_pApp->m_fRealDeltaTime = 0.02f;
        Frame();
        boxes.RenderAll();
      }
      // The paper is the sheet over its black shadow; the letters a layer up.
      const ESprite* pPaper = nullptr;
      for (const ESprite* s : Queued())
        if ((s->m_dwColor & 0xFFFFFFu) != 0 && (!pPaper || s->m_dwLayer < pPaper->m_dwLayer)) pPaper = s;
      ASSERT_NE(nullptr, pPaper) << what;
      ExpectGlyphsInside(paper.PaintedIn(QuadOf(*pPaper)), pPaper->m_dwLayer + 1, pPaper->m_dwLayer + 1, what, 8.0f);
      const uint32_t tint = pPaper->m_dwColor;
      const double ground = Luminance(mean[0] * ((tint >> 16) & 0xFF) / 255.0, mean[1] * ((tint >> 8) & 0xFF) / 255.0,
                                      mean[2] * (tint & 0xFF) / 255.0);
      int glyphs = 0;
      for (const ESprite* s : Queued()) {
        if (s->m_dwLayer != pPaper->m_dwLayer + 1) continue;
        ++glyphs;
        const uint32_t ink = s->m_dwColor;
        const double letters = Luminance((ink >> 16) & 0xFF, (ink >> 8) & 0xFF, ink & 0xFF);
        EXPECT_GE(Contrast(letters, ground), 4.5) << what << ": letters " << std::hex << ink << " on paper tinted "
                                                  << tint;
        if (Contrast(letters, ground) < 4.5) break;
      }
      EXPECT_GT(glyphs, 0) << what;
      boxes.DeleteMessageBoxId(id);
    }
  }
  m_pApp->m_pMessageBoxManager = nullptr;
}

// A tip without answers closes on Cancel, and on Jump too once it is drawn
// (it puts the pointer on its close text, and Jump there is a click on it).
// Its close text names the key
// that closes it, as the player has Cancel bound, in every language the
// sample carries. (It read "Cancel: back", which named no key a player
// has.)
TEST_F(TextBoxFit, ATipsCloseTextShowsTheKeyThatClosesIt) {
  InitDirectInput(nullptr);
  // (binding a key to Cancel takes it from the action that had it: every
  // binding is put back at the end, or the next tip names another key)
  std::vector<PHYSICAL_INPUT> saved;
  for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m)
    for (int a = 0; a < kACTION_NUMACTIONS; ++a)
      saved.push_back(ZARInput_GetActionBinding((GAME_ACTION)a, (INPUT_MAP)m));
  ETutorialBoxManager boxes;
  m_pApp->m_pTutorialBoxManager = &boxes;
  ASSERT_NO_FATAL_FAILURE(StartStringTables());
  const PHYSICAL_INPUT keys[] = {EBindingsSettings::s_aDefaultPrimary[kACTION_CANCEL], kINPUT_KEY_ESCAPE,
                                 (PHYSICAL_INPUT)14 /* Backspace */};
  for (const Language& l : SampleLanguages()) {
    ASSERT_NO_FATAL_FAILURE(LoadLanguage(l.name));
    for (const PHYSICAL_INPUT key : keys) {
      ZARInput_BindAction(kACTION_CANCEL, key, kINPUTMAP_PRIMARY);
      const std::string name = ZARInput_GetInputName(key);
      const std::string what = l.name + ", Cancel on " + name;
      ASSERT_NE(ETutorialBoxManager::kINVALID_ID, boxes.AddTutuorialBox("/GLZG046TO/", 0, nullptr, nullptr, nullptr));
      Frame();
      boxes.RenderAll();
      // The close text is the box's last line.
      ASSERT_FALSE(m_pRec->m_Texts.empty()) << what;
      const std::string close = m_pRec->m_Texts.back().text;
      EXPECT_NE(std::string::npos, close.find(name)) << what << ": '" << close << "'";
      Input cancel;
      cancel.m_aButtonPressed[kBUTTON_B] = 1;
      boxes.Handle_Controls(&cancel);
      ASSERT_FALSE(boxes.IsActive()) << what;
      ASSERT_NE(ETutorialBoxManager::kINVALID_ID, boxes.AddTutuorialBox("/GLZG046TO/", 0, nullptr, nullptr, nullptr));
      Frame();
      boxes.RenderAll();
      Input jump;
      jump.m_aButtonPressed[kBUTTON_A] = 1;
      boxes.Handle_Controls(&jump);
      ASSERT_FALSE(boxes.IsActive()) << what << ": Jump on the close text";
    }
  }
  for (int pass = 0; pass < 2; ++pass)  // (a binding put back may take a key another still holds)
    for (int m = 0, i = 0; m < kINPUTMAP_NUMMAPS; ++m)
      for (int a = 0; a < kACTION_NUMACTIONS; ++a, ++i)
        ZARInput_BindAction((GAME_ACTION)a, saved[(size_t)i], (INPUT_MAP)m);
  m_pApp->m_pTutorialBoxManager = nullptr;
}

// A tip without answers puts the menus' pointer on its close text, so that
// Jump closes it as a click there does. The pointer's spot lies inside the
// close text's hit box, and the pointer's picture, which hangs down and to
// the right of its spot, covers none of the close text's letters, in every
// language the sample carries. (Put on the text's middle it hid "Back": the
// word read "Rack".)
TEST_F(TextBoxFit, ATipsPointerSitsOnItsCloseTextWithoutHidingIt) {
  ETutorialBoxManager boxes;
  m_pApp->m_pTutorialBoxManager = &boxes;
  ASSERT_NO_FATAL_FAILURE(StartStringTables());
  // The inked pixels of the menus' pointer (the sample's picture, 32 by 32,
  // stored bottom row first), drawn 8 left of and 4 above its spot.
  const std::string cursor = sampleart::ReadText(kSAMPLE / "Textures/MenuUI/Journal/Cursor.tga");
  ASSERT_GE(cursor.size(), 18u + 32u * 32u * 4u);
  ASSERT_EQ(32, (uint8_t)cursor[12] | (uint8_t)cursor[13] << 8);
  ASSERT_EQ(32, (uint8_t)cursor[16]) << "bits per pixel";
  std::vector<EVec2> inked;  // from the spot
  for (int row = 0; row < 32; ++row)
    for (int col = 0; col < 32; ++col)
      if ((uint8_t)cursor[18 + (uint8_t)cursor[0] + ((31 - row) * 32 + col) * 4 + 3] != 0)
        inked.push_back(EVec2((float)col - 8.0f, (float)row - 4.0f));
  ASSERT_GT(inked.size(), 100u);
  for (const Language& l : SampleLanguages()) {
    ASSERT_NO_FATAL_FAILURE(LoadLanguage(l.name));
    for (const char* szTip : {"/GLZG046TO/", "/GLZG049TO/"}) {
      const std::string what = l.name + ", " + szTip;
      ASSERT_NE(ETutorialBoxManager::kINVALID_ID, boxes.AddTutuorialBox(szTip, 0, nullptr, nullptr, nullptr)) << what;
      GetMenuHitBoxes().Empty();
      Frame();
      boxes.RenderAll();
      ETutorialBox* pTip = boxes.GetCurrent();
      ASSERT_NE(nullptr, pTip) << what;
      ASSERT_EQ(ETutorialBox::kPOINTER_ON_CLOSE, pTip->m_iPointer) << what;
      const EVec2 spot = pTip->m_vPointerOnClose;
      const EMenuBox* pClose = nullptr;
      for (int i = 0; i < GetMenuHitBoxes().Num(); ++i)
        if (GetMenuHitBoxes()[i].m_pTarget == &pTip->m_iMouseOver && GetMenuHitBoxes()[i].m_iValue == 0)
          pClose = &GetMenuHitBoxes()[i];
      ASSERT_NE(nullptr, pClose) << what << ": the close text's hit box";
      const EBox2& hit = pClose->m_Box;
      EXPECT_TRUE(spot.x > hit.vMin.x && spot.x < hit.vMax.x && spot.y > hit.vMin.y && spot.y < hit.vMax.y)
          << what << ": the spot (" << spot.x << ", " << spot.y << ") outside the hit box (" << hit.vMin.x << ", "
          << hit.vMin.y << ")-(" << hit.vMax.x << ", " << hit.vMax.y << ")";
      // The close text, lit under the pointer, is drawn a layer above the
      // tip's other texts.
      int letters = 0, covered = 0;
      for (const ESprite* sprite : Queued()) {
        if (sprite->m_dwLayer != 68) continue;
        const Rect g = QuadOf(*sprite);
        ++letters;
        for (const EVec2& d : inked)
          if (g.Meets(Rect{spot.x + d.x, spot.y + d.y, spot.x + d.x + 1.0f, spot.y + d.y + 1.0f})) ++covered;
      }
      EXPECT_EQ(0, covered) << what << ": pixels of the pointer's picture over the close text's letters";
      EXPECT_GT(letters, 2) << what;
      Input cancel;
      cancel.m_aButtonPressed[kBUTTON_B] = 1;
      boxes.Handle_Controls(&cancel);
      ASSERT_FALSE(boxes.IsActive()) << what;
    }
  }
  m_pApp->m_pTutorialBoxManager = nullptr;
}

// The key bindings page, drawn with the sample's fonts and texts.
class SampleInputNames : public TextBoxFit {};

// Each button of the key bindings page shows the name that the sample's
// texts give its input: for every action's default binding in both columns
// (keys, mouse buttons, the joystick's buttons and, for the look actions,
// its axes), in every language the sample carries. (An axis, whose input
// name is bare, "JoyRotZ", showed that bare name, looked up as a raw
// text.)
TEST_F(SampleInputNames, EveryDefaultBindingShowsItsInputsName) {
  InitDirectInput(nullptr);
  ASSERT_NO_FATAL_FAILURE(StartStringTables());
  const std::regex entry("t\\[\"((?:[^\"\\\\]|\\\\.)*)\"\\] = \"((?:[^\"\\\\]|\\\\.)*)\"");
  for (const fs::directory_entry& folder : fs::directory_iterator(kSAMPLE / "Localization")) {
    const std::string language = folder.path().filename().string();
    ASSERT_NO_FATAL_FAILURE(LoadLanguage(language));
    // The PC texts' names of the inputs, by their codes.
    std::map<std::string, std::string> names;
    const std::string table = sampleart::ReadText(folder.path() / "GLOBAL_StringTablePC.lua");
    for (std::sregex_iterator m(table.begin(), table.end(), entry), end; m != end; ++m) {
      std::string code = (*m)[1], text = (*m)[2];
      for (std::string* s : {&code, &text})
        for (size_t at = 0; (at = s->find('\\', at)) != std::string::npos; ++at) s->erase(at, 1);
      names[code] = text;
    }
    for (int a = 0; a < kACTION_NUMACTIONS; ++a)
      for (const INPUT_MAP map : {kINPUTMAP_PRIMARY, kINPUTMAP_ALTERNATE}) {
        const GAME_ACTION action = (GAME_ACTION)a;
        const PHYSICAL_INPUT input = map == kINPUTMAP_PRIMARY ? EBindingsSettings::s_aDefaultPrimary[a]
                                                              : EBindingsSettings::s_aDefaultAlternate[a];
        ZARInput_BindAction(action, input, map);
        ASSERT_EQ(input, ZARInput_GetActionBinding(action, map));
        std::string code = ZARInput_GetInputName(input);
        if (code.size() > 2 && code.front() == '/' && code.back() == '/') code = code.substr(1, code.size() - 2);
        for (char& c : code) c = (char)toupper((unsigned char)c);
        const std::string what = language + " " + ZARInput_GetActionName(action) + (map ? " alternate " : " ") + code;
        ASSERT_TRUE(names.count(code)) << what << ": no text names the input";
        EKBTextButton button(action, map);
        if (!button.m_pFont) button.m_pFont = m_pApp->GetFont(1);
        ASSERT_NE(nullptr, button.m_pFont);
        Frame();
        button.Render();
        ASSERT_FALSE(m_pRec->m_Texts.empty()) << what;
        EXPECT_EQ(names[code], m_pRec->m_Texts.back().text) << what;
      }
    // Back to the defaults as they were: the axes each bound to a pair.
    for (int a = 0; a < kACTION_NUMACTIONS; ++a) {
      ZARInput_BindAction((GAME_ACTION)a, EBindingsSettings::s_aDefaultPrimary[a], kINPUTMAP_PRIMARY);
      ZARInput_BindAction((GAME_ACTION)a, EBindingsSettings::s_aDefaultAlternate[a], kINPUTMAP_ALTERNATE);
    }
  }
}

}  // namespace

// The open bubble's overlay, recorded from a real sprite manager with small
// test textures and read back from the window for the wheel's icons.
#include "Game/BubbleControlHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/BubbleLayout.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "OverlayFixture.h"
#include "SampleArt.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/DataArray.h"

namespace {

// Indexed by power number. The names become part of the picture files' names, so both the order
// and the spelling must agree with the handler's own table.
const char* const kPowers[kPSI_NUM] = {"levitation",   "telekinesis", "invisibility", "firestarting",
                                       "clairvoyance", "confusion",   "shield",       "marksmanship"};

// Fixture that builds a bubble handler over a real sprite manager, with small pictures written to
// the test's folder. Tests settle a wheel, call one of the handler's draw methods and look up the
// recorded sprites by texture handle.
class BubbleDrawing : public overlaytest::OverlayFixture {
protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked here before m_pApp is used.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!m_pApp->m_pInventoryDomain) m_pApp->BuildDomainTree();
    const char* wheel[] = {"Textures/icons/LtriggerArrow_PC_01.tga", "Textures/icons/RtriggerArrow_PC_01.tga",
                           "Textures/icons/Bubble/EmptySlot.tga",    "Textures/icons/Bubble/Bracket.tga",
                           "Textures/bubble.tga",                    "Textures/icons/Bubble/BackpackInv.tga",
                           "Textures/icons/Bubble/BackpackInv_EmptySlot.tga",
                           "Textures/icons/InventoryArrow.tga",      "workresource/textures/objects/merit badges/notavailable.tga"};
    // The pictures are written before the handler is created below, since its icons are expected
    // to be loaded by the time SetUp ends.
    for (const char* szFile : wheel) ASSERT_NO_FATAL_FAILURE(WriteWheelPicture(szFile));
    for (int i = 0; i < kPSI_NUM; ++i) {
      // The plain icons differ in colour so that a pixel read back from the screen tells which
      // power it belongs to; the lit icons and permits are plain white.
      const std::string name = kPowers[i];
      // Each power's plain icon has a colour of its own.
      WriteColourTga("workresource/textures/icons/PsiPowers/" + name + ".tga", kColours[i]);
      WriteColourTga("workresource/textures/icons/PsiPowers/" + name + "_LIT.tga", 0xFFFFFFFFu);
      WriteColourTga("textures/icons/InventoryItems/LearnersPermit_" + name + ".tga", 0xFFFFFFFFu);
      WriteColourTga("workresource/textures/HUD/" + std::string(EBubbleControlHandler::GetPowerIconName(i)) + ".tga",
                     0xFFFFFFFFu);
    }
    // The smallest script class the entities can use: an object whose setState passes straight on
    // to APISetState.
    WriteText("scripts/BubbleThing.lua", "function BubbleThing() local o = CreateObject(nil) "
                                         "o.setState = function(self, s) APISetState(self, s) end return o end\n");
    m_pApp->GetScriptVM()->Initialise();
    m_pPlayer = EPlayerEntity::Create(m_pApp->m_pMainDomain, "Ruzi");
    ASSERT_NE(nullptr, m_pPlayer);
    EScriptObject* pScript =
        m_pApp->GetScriptVM()->CreateScriptObject("BubbleThing", "Hero", nullptr, "", false, true, false, false);

    ASSERT_NE(nullptr, pScript);
    // The player gets its script and is made known to the game before the handler is built, so the
    // handler finds a complete player.
    m_pPlayer->SetScriptObject(pScript);
    m_pApp->m_pPlayer = m_pPlayer;
    m_pBubble = new EBubbleControlHandler(m_pApp);
    m_pBubble->InitializeInventory();
    m_pPower = m_pBubble->GetPowerLayout();
    m_pInv = m_pBubble->GetInvLayout();
  }
  // Also runs after a SetUp that stopped early, hence the null checks; deleting a null handler
  // does nothing. The handler goes first, then the entities, then the script machine, and the base
  // fixture last.
  void TearDown() override {
    delete m_pBubble;
    if (m_pApp) {
      m_pApp->m_pPlayer = nullptr;
      for (EEntity* pEntity : m_Entities) m_pApp->DelayedDelete(pEntity);
      if (m_pPlayer) {
        // The script is detached from the player before deletion. DelayedDelete queues the
        // entities, and CleanupDestroyedEntities removes them while the script machine is still
        // running.
        m_pPlayer->SetScriptObject(nullptr);
        m_pApp->DelayedDelete(m_pPlayer);
      }
      m_pApp->CleanupDestroyedEntities(false);
      m_pApp->GetScriptVM()->Shutdown();
      m_pApp->m_szCurrentLevelName[0] = '\0';
    }
    OverlayFixture::TearDown();
  }

  // A picture of the wheel's: white, unless a bench draws it otherwise.
  virtual void WriteWheelPicture(const char* szFile) { WriteColourTga(szFile, 0xFFFFFFFFu); }
  // A 64 x 64 picture of one colour where the texture manager looks for
  // the name (in lower case, without the resource folder).
  void WriteColourTga(std::string rel, uint32_t argb) {
    // Lower case comes first so that a prefix written "WorkResource/" is recognised too:
    // "WorkResource/Textures/HUD/A.tga" ends up as "textures/hud/a.tga". The cast keeps tolower
    // within its defined range.
    for (char& c : rel) c = (char)tolower((unsigned char)c);
    if (rel.compare(0, 13, "workresource/") == 0) rel = rel.substr(13);
    WriteTga(rel, 64, 64, argb);
  }
  // The name needs a folder part, and mkdir creates just one level. A folder that exists already
  // is no error, as the result is not looked at.
  void WriteText(const std::string& rel, const std::string& text) {
    mkdir((m_Dir + "/" + rel.substr(0, rel.rfind('/'))).c_str(), 0755);
    FILE* f = fopen((m_Dir + "/" + rel).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  // Tests compare this handle with the ones recorded while drawing, which relies on adding a name
  // that is loaded already giving the same texture.
  uint32_t Handle(const char* szFile) {
    EGameTextureManager* pTextures = m_pApp->GetGameTextureManager();
    return pTextures->GetTextureHandle(pTextures->AddTexture(szFile, 1, nullptr));
  }
  uint32_t PowerIcon(int i) { return Handle(("workresource\\textures\\icons\\PsiPowers\\" + std::string(kPowers[i]) + ".tga").c_str()); }
  // A wheel opened and settled, with the selection.
  void Settle(EBubbleRadialGrid* pLayout, int iSelected) {
    // One long step of 1000 takes the opening to its end. The selection is written after that step
    // so that the update cannot move it, and the last selection is set to match so that no change
    // is pending.
    pLayout->InitLayout();
    pLayout->SetState(kLAYOUT_ACTIVE);
    pLayout->UpdateLayout(-1, 1000.0f, false, false);
    pLayout->m_nSelected = pLayout->m_nLastSelected = iSelected;
  }
  void SettlePowers(int iSelected) {
    m_pBubble->LoadPowersIntoLayout(false, iSelected);
    Settle(m_pPower, iSelected);
  }
  void Draw(void (EBubbleControlHandler::*pDraw)()) {
    // Both are emptied: the recorder for tests that look at recorded calls, and the manager's
    // frame for those that read its queued sprites.
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    (m_pBubble->*pDraw)();
  }
  // The position is the top-left corner and the size is the picture's times the scale: 64 pixels
  // at 1.5 are 96 wide, so the centre lies 48 to the right of x.
  static EVec2 Centre(const OverlayRecorder::Sprite& s, float w = 64.0f, float h = 64.0f) {
    return EVec2(s.x + w * s.scale.x * 0.5f, s.y + h * s.scale.y * 0.5f);
  }
  // A scripted item in the inventory's list.
  EMeshEntity* Item(const char* szName, const std::string& init = "") {
    // Kept in m_Entities so that TearDown can delete it before the script machine stops.
    EMeshEntity* pItem = EMeshEntity::Create(m_pApp->m_pMainDomain, szName);
    EXPECT_TRUE(pItem->AttachScript("BubbleThing", szName, init.c_str(), false, true, false));
    m_Entities.push_back(pItem);
    return pItem;
  }

  static constexpr uint32_t kColours[kPSI_NUM] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                                                  0xFF00FFFFu, 0xFFFF00FFu, 0xFF808080u, 0xFF804000u};
  EBubbleControlHandler* m_pBubble = nullptr;
  EBubbleRadialGrid* m_pPower = nullptr;
  EBubbleMultiRadialGrid* m_pInv = nullptr;
  EPlayerEntity* m_pPlayer = nullptr;
  std::vector<EEntity*> m_Entities;
};

// Indexing the array at run time needs a definition of it. Since C++17 the declaration in the
// class is one already, and this line is merely permitted.
constexpr uint32_t BubbleDrawing::kColours[kPSI_NUM];

// The measured points fix the ellipse: spokes 0 and 4 at heights 110 and 290 give a half height of
// 90 about 200, and spokes 2 and 6, 300 apart, give a half width of 150.
TEST_F(BubbleDrawing, ThePowerIconsSitOnAnEllipseAndTheHighlightedOneGrows) {
  SettlePowers(0);
  Draw(&EBubbleControlHandler::DrawPowerLayout);
  const struct {
    int iSpoke;
    float y;
  } spokes[] = {{2, 200.0f}, {4, 290.0f}, {6, 200.0f}};
  float x2 = 0.0f, x6 = 0.0f;
  for (const auto& c : spokes) {
    // The lookup goes by the plain icon, so it finds the spokes that are not highlighted; spoke 0
    // is drawn with its lit picture and checked separately.
    const std::vector<OverlayRecorder::Sprite> icons = m_pRec->SpritesOf(PowerIcon(c.iSpoke));
    ASSERT_EQ(1u, icons.size()) << c.iSpoke;
    EXPECT_NEAR(c.y, Centre(icons[0]).y, 1e-3f) << c.iSpoke;
    EXPECT_FLOAT_EQ(1.5f, icons[0].scale.x) << "96 pixels";
    EXPECT_EQ(1u, icons[0].layer);
    if (c.iSpoke == 2) x2 = Centre(icons[0]).x;
    if (c.iSpoke == 6) x6 = Centre(icons[0]).x;
  }
  EXPECT_NEAR(300.0f, x2 - x6, 1e-3f);
  const std::vector<OverlayRecorder::Sprite> lit =
      m_pRec->SpritesOf(Handle("workresource\\textures\\icons\\PsiPowers\\levitation_LIT.tga"));
  ASSERT_EQ(1u, lit.size());
  EXPECT_NEAR(110.0f, Centre(lit[0]).y, 1e-3f);
  // The highlighted icon is half as large again as the others, 1.5 times 1.5, and lies one layer
  // above them so that its larger square covers its neighbours.
  EXPECT_FLOAT_EQ(2.25f, lit[0].scale.x) << "144 pixels";
  EXPECT_EQ(2u, lit[0].layer);

  // Brackets round the highlighted spoke, 32 x 96, mirrored on the left.
  const std::vector<OverlayRecorder::Sprite> brackets = m_pRec->SpritesOf(Handle("Textures/icons/Bubble/Bracket.tga"));
  ASSERT_EQ(2u, brackets.size());
  // Half the distance between the brackets is their offset from the icon. It pulses, so the test
  // accepts a range instead of one value.
  const float fOffset = (Centre(brackets[0]).x - Centre(brackets[1]).x) * 0.5f;
  EXPECT_GE(fOffset, 70.0f);
  EXPECT_LE(fOffset, 80.0f);
  EXPECT_NEAR(Centre(lit[0]).x, (Centre(brackets[0]).x + Centre(brackets[1]).x) * 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(0.5f, brackets[0].scale.x);
  EXPECT_FLOAT_EQ(1.5f, brackets[0].scale.y);
  EXPECT_EQ(3u, brackets[0].layer);
  // The sorted list read below is built by this call.
  m_pSprites->PreprocessAll();
  int nMirrored = 0;
  for (int i = 0; i < m_pSprites->GetSortedCount(); ++i) {
    const ESprite* s = m_pSprites->GetSpriteArray()->ElementGet(m_pSprites->GetSortList()[i]);
    // Mirroring is done through the texture box, which runs from 1 down to 0 instead of from 0 up
    // to 1. Exactly one of the two brackets may have it.
    if (s->m_hTexture == brackets[0].hTexture && s->m_TexBox.vMin.x == 1.0f && s->m_TexBox.vMin.y == 1.0f &&
        s->m_TexBox.vMax.x == 0.0f && s->m_TexBox.vMax.y == 0.0f)
      ++nMirrored;
  }
  EXPECT_EQ(1, nMirrored);
}

TEST_F(BubbleDrawing, PowersThatAreNotAllowedOrDisabledShowSo) {
  // The powers and the level are set before SettlePowers, which loads the wheel from them.
  m_pBubble->DenyPower(kPSI_INVISIBILITY);
  strcpy(m_pApp->m_szCurrentLevelName, "CALI");
  m_pBubble->AllowPower(kPSI_LEVITATION, true);
  SettlePowers(kPSI_INVISIBILITY);
  Draw(&EBubbleControlHandler::DrawPowerLayout);
  EXPECT_TRUE(m_pRec->SpritesOf(PowerIcon(kPSI_INVISIBILITY)).empty());
  const std::vector<OverlayRecorder::Sprite> empty = m_pRec->SpritesOf(Handle("Textures/icons/Bubble/EmptySlot.tga"));
  ASSERT_EQ(1u, empty.size());
  EXPECT_FLOAT_EQ(1.5f, empty[0].scale.x) << "no growth for a power that is not allowed";
  const std::vector<OverlayRecorder::Sprite> brackets = m_pRec->SpritesOf(Handle("Textures/icons/Bubble/Bracket.tga"));
  ASSERT_EQ(2u, brackets.size());
  // The first bracket is normally the right one; a half distance of -15 puts it 30 pixels to the
  // left of the other.
  EXPECT_NEAR(-15.0f, (Centre(brackets[0]).x - Centre(brackets[1]).x) * 0.5f, 1e-3f) << "drawn inside-out";

  // The trainer levitation outside its levels: its permit, greyed, under
  // the not-available badge.
  const std::vector<OverlayRecorder::Sprite> permit =
      m_pRec->SpritesOf(Handle("textures/icons/InventoryItems/LearnersPermit_levitation.tga"));
  ASSERT_EQ(1u, permit.size());
  // Both the colour and the alpha are halved, so the permit is darkened and half transparent.
  EXPECT_FLOAT_EQ(0.5f, permit[0].colour.x);
  EXPECT_FLOAT_EQ(0.5f, permit[0].colour.w);
  const std::vector<OverlayRecorder::Sprite> badge =
      m_pRec->SpritesOf(Handle("workresource\\textures\\objects\\merit badges\\notavailable.tga"));
  ASSERT_EQ(1u, badge.size());
  EXPECT_EQ(3u, badge[0].layer);
  EXPECT_FLOAT_EQ(permit[0].x, badge[0].x);
  EXPECT_FLOAT_EQ(permit[0].y, badge[0].y);
  // This fixture's TearDown does not reset the power table, so the test allows both powers in full
  // again.
  m_pBubble->AllowPower(kPSI_INVISIBILITY, false);
  m_pBubble->AllowPower(kPSI_LEVITATION, false);
}

TEST_F(BubbleDrawing, TheIconsOfEachPowerAreLoadedFromTheirFiles) {
  EGameTextureManager* pTextures = m_pApp->GetGameTextureManager();
  // FindTextureByName is used instead of Handle(), because Handle() adds the picture itself and
  // would hide one that the handler had not loaded.
  for (const char* szFile : {"textures/icons/InventoryItems/LearnersPermit_levitation.tga",
                             "workresource\\textures\\icons\\PsiPowers\\levitation.tga",
                             "workresource\\textures\\icons\\PsiPowers\\levitation_LIT.tga",
                             "workresource\\textures\\HUD\\Quick_LevitationBIG.tga"})
    EXPECT_NE(nullptr, pTextures->FindTextureByName(szFile)) << szFile;
  // SetUp writes a permit picture for telekinesis too, so the null result means that it was not
  // loaded, not that the file was absent.
  EXPECT_EQ(nullptr, pTextures->FindTextureByName("textures/icons/InventoryItems/LearnersPermit_telekinesis.tga"))
      << "telekinesis has no trainer";
}

TEST_F(BubbleDrawing, TheHUDIconOfASlotShowsTrainersAndConfusion) {
  // SetUp writes the HUD icons under the names GetPowerIconName gives; the trainer's icon has
  // another name and is added here.
  WriteColourTga("WorkResource/Textures/HUD/Quick_LevitationTrainerBIG.tga", 0xFFFFFFFFu);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_LEVITATION);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_WHITE, kPSI_NONE);
  EXPECT_EQ(Handle("workresource\\textures\\HUD\\Quick_LevitationBIG.tga"),
            m_pBubble->GetTextureForPresetPower(kQUICKPICK_BLACK));
  EXPECT_EQ(0u, m_pBubble->GetTextureForPresetPower(kQUICKPICK_WHITE)) << "an empty slot";
  m_pBubble->AllowPower(kPSI_LEVITATION, true);
  EXPECT_EQ(Handle("WorkResource/Textures/HUD/Quick_LevitationTrainerBIG.tga"),
            m_pBubble->GetTextureForPresetPower(kQUICKPICK_BLACK));
  // Confusion takes precedence: the slot holds trainer levitation, yet the confusion icon is
  // returned.
  m_pBubble->SetConfused(true);
  EXPECT_EQ(Handle("workresource\\textures\\HUD\\Quick_ConfusionBIG.tga"),
            m_pBubble->GetTextureForPresetPower(kQUICKPICK_BLACK));
  // Confusion ends before the slots are reassigned, because ending it puts back the slots saved
  // when it began and would overwrite them.
  m_pBubble->SetConfused(false);
  m_pBubble->AllowPower(kPSI_LEVITATION, false);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_BLACK, kPSI_TELEKINESIS);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_WHITE, kPSI_LEVITATION);
}

TEST_F(BubbleDrawing, InventorySpokesShowStacksHeldItemsAndEmptySlots) {
  EMeshEntity* pCup = Item("Cup");
  EMeshEntity* pKeys = Item("Keys");
  // A cue of 2 is drawn as the count "3": the number shown is one more than the value stored.
  pKeys->SetAutoBabbleCue(2);
  m_pInv->m_Entities.AddTail(pCup);
  m_pInv->m_Entities.AddTail(pKeys);
  // Two items and six nulls make the eight entries of one full wheel; a null entry is an empty
  // spoke.
  for (int i = 0; i < 6; ++i) m_pInv->m_Entities.AddTail(nullptr);
  m_pInv->InitLayout();
  m_pInv->GroupEntities(-1, -1);
  Settle(m_pInv, 1);
  // The held name is in lower case while the item is called "Cup", so the match has to ignore
  // case.
  m_pPlayer->GetScriptObject()->SetTableValue("HeldItem", "cup");
  Draw(&EBubbleControlHandler::DrawInventoryLayout);

  ASSERT_EQ(1u, m_pRec->m_Texts.size());
  const OverlayRecorder::Text& count = m_pRec->m_Texts[0];
  EXPECT_EQ("3", count.text);
  EXPECT_FLOAT_EQ(1.0f, count.colour.x);
  EXPECT_FLOAT_EQ(0.0f, count.colour.y);
  EXPECT_EQ(3u, count.layer);

  const std::vector<OverlayRecorder::Sprite> slots =
      m_pRec->SpritesOf(Handle("Textures/icons/Bubble/BackpackInv_EmptySlot.tga"));
  // The cup and the keys name no picture, so they are drawn with the empty slot's picture and
  // counted with the six empty spokes. The indices below follow the spokes: 0 is the cup, 1 the
  // keys.
  ASSERT_EQ(8u, slots.size()) << "items without a picture and the empty spokes";
  EXPECT_FLOAT_EQ(0.75f, slots[0].colour.x) << "the held cup";
  EXPECT_FLOAT_EQ(0.75f, slots[0].colour.w);
  EXPECT_FLOAT_EQ(1.0f, slots[1].colour.x);
  EXPECT_EQ(2u, slots[1].layer) << "the highlighted keys";
  EXPECT_FLOAT_EQ(2.25f, slots[1].scale.x);
  EXPECT_FLOAT_EQ(1.5f, slots[5].scale.x);
  EXPECT_EQ(1u, slots[5].layer);
  const std::vector<OverlayRecorder::Sprite> backpack = m_pRec->SpritesOf(Handle("Textures/icons/Bubble/BackpackInv.tga"));
  ASSERT_EQ(1u, backpack.size());
  EXPECT_FLOAT_EQ(20.0f, backpack[0].x);
  EXPECT_FLOAT_EQ(40.0f, backpack[0].y);
  EXPECT_EQ(0u, backpack[0].layer);
}

TEST_F(BubbleDrawing, TheIndicatorPointsWithTheStickAndFadesIn) {
  // The rows fit a straight fade from a push of 40 to one of 100: 70 gives 30 / 60 = 0.5, and 39
  // draws nothing. Rotation is in degrees from the right, positive downwards, so up is -90.
  const struct {
    int moveX, moveY;
    bool bDrawn;
    float fAlpha, fRotation;
  } cases[] = {{0, -70, true, 0.5f, -90.0f}, {100, 0, true, 1.0f, 0.0f}, {0, 39, false, 0.0f, 0.0f},
               {0, 100, true, 1.0f, 90.0f}};
  const uint32_t hArrow = Handle("Textures/icons/InventoryArrow.tga");
  for (const auto& c : cases) {
    Input in;
    in.m_nMoveX = c.moveX;
    in.m_nMoveY = c.moveY;
    m_pRec->Clear();
    m_pBubble->DrawIndicator(in);
    const std::vector<OverlayRecorder::Sprite> arrows = m_pRec->SpritesOf(hArrow);
    ASSERT_EQ(c.bDrawn ? 1u : 0u, arrows.size()) << c.moveY;
    if (!c.bDrawn) continue;
    EXPECT_NEAR(c.fAlpha, arrows[0].colour.w, 1e-5f);
    EXPECT_NEAR(c.fRotation, arrows[0].rotation, 1e-3f);
    // The pivot is the wheel's centre and the arrow's left edge lies on it, so the arrow swings
    // round the centre like a clock hand. Its y is 200 less half of the 64 pixel height.
    EXPECT_FLOAT_EQ(320.0f, arrows[0].pivot.x);
    EXPECT_FLOAT_EQ(200.0f, arrows[0].pivot.y);
    EXPECT_FLOAT_EQ(320.0f, arrows[0].x);
    EXPECT_FLOAT_EQ(168.0f, arrows[0].y) << "centred on its height";
    EXPECT_NEAR(67.5f / 64.0f, arrows[0].scale.x, 1e-5f);
    EXPECT_EQ(0u, arrows[0].layer);
  }
}

TEST_F(BubbleDrawing, TheNameLineAndTheArrows) {
  SettlePowers(kPSI_SHIELD);
  m_pRec->Clear();
  m_pBubble->DrawName(m_pPower);
  ASSERT_EQ(1u, m_pRec->m_Texts.size());
  const OverlayRecorder::Text& name = m_pRec->m_Texts[0];
  EXPECT_NE(std::string::npos, name.text.find("/GLZD257TO/")) << name.text;
  EXPECT_FLOAT_EQ(205.0f, name.y);
  EXPECT_FLOAT_EQ(0.9f, name.scale.x);
  EXPECT_EQ(5u, name.layer);
  // The number of fonts serves as the number of the last one loaded, which is the font the name is
  // written in.
  EFont* pFont = m_pApp->GetFont((unsigned)m_pApp->m_lFonts.Num());
  // Text starts at its left edge, so it is centred by going back half its drawn width from 320;
  // half of the 0.9 scale is the 0.45 here.
  EXPECT_NEAR(320.0f - (float)pFont->TextLength(name.text.c_str()) * 0.45f, name.x, 1e-3f);

  m_pRec->Clear();
  m_pBubble->DrawArrows(m_pPower);
  ASSERT_EQ(1u, m_pRec->m_Sprites.size()) << "the power wheel has only the left arrow";
  EXPECT_FLOAT_EQ(40.0f, m_pRec->m_Sprites[0].x);
  EXPECT_FLOAT_EQ(35.0f, m_pRec->m_Sprites[0].y);
  EXPECT_FLOAT_EQ(1.5f, m_pRec->m_Sprites[0].scale.x);
  EXPECT_EQ(1u, m_pRec->m_Sprites[0].layer);

  // Three inventory wheels, on the middle one: both arrows.
  for (int i = 0; i < 24; ++i) m_pInv->m_Entities.AddTail(nullptr);
  m_pInv->InitLayout();
  m_pInv->GroupEntities(-1, -1);
  // Twenty-four entries make three wheels. Spoke 8 is the first one of the middle wheel, so the
  // selection agrees with the wheel set on the next line.
  Settle(m_pInv, 8);
  m_pInv->SetCurrentWheel(1);
  m_pRec->Clear();
  m_pBubble->DrawArrows(m_pInv);
  ASSERT_EQ(2u, m_pRec->m_Sprites.size());
  EXPECT_FLOAT_EQ(500.0f, m_pRec->m_Sprites[1].x);
  EXPECT_EQ(Handle("Textures/icons/RtriggerArrow_PC_01.tga"), m_pRec->m_Sprites[1].hTexture);

  // An inventory without any item names it so.
  m_pRec->Clear();
  // The inventory holds nothing but nulls at this point, so the line names the empty inventory and
  // not an item.
  m_pBubble->DrawName(m_pInv);
  ASSERT_EQ(1u, m_pRec->m_Texts.size());
  EXPECT_NE(std::string::npos, m_pRec->m_Texts[0].text.find("/GLZD254TO/"));

  // A closed wheel draws neither.
  m_pPower->SetState(kLAYOUT_CLOSED);
  m_pRec->Clear();
  m_pBubble->DrawName(m_pPower);
  m_pBubble->DrawArrows(m_pPower);
  EXPECT_TRUE(m_pRec->m_Texts.empty());
  EXPECT_TRUE(m_pRec->m_Sprites.empty());
}

// The bubble drawn with the sample's pointer picture and fonts, its power
// names as the sample's string table gives them.
class SampleBubbleDrawing : public BubbleDrawing {
protected:
  void WriteFonts() override {
    for (const char* szName : {"Bagel", "Arial", "Tahoma", "ZolNotebook"})
      ASSERT_TRUE(sampleart::WriteFont(m_Dir, szName)) << szName;
  }
  // SetUp calls this through the virtual method, so the three pictures whose shape matters come
  // from the sample, while the rest stay plain white squares.
  void WriteWheelPicture(const char* szFile) override {
    // The wheel's name of each and the sample's file.
    const struct {
      const char* szWheel;
      const char* szSample;
    } kSAMPLE_PICTURES[] = {{"Textures/icons/InventoryArrow.tga", "Textures/icons/InventoryArrow.tga"},
                            {"Textures/icons/Bubble/Bracket.tga", "Textures/icons/Bubble/bracket.tga"},
                            {"Textures/icons/Bubble/BackpackInv_EmptySlot.tga",
                             "Textures/icons/Bubble/backpackinv_emptyslot.tga"}};
    for (const auto& p : kSAMPLE_PICTURES) {
      if (strcmp(szFile, p.szWheel) != 0) continue;
      // where the texture manager looks for it: in lower case
      std::string rel = p.szWheel;
      // Only the target's name is put in lower case; the source keeps the spelling of the sample's
      // own file, which may differ from the wheel's.
      for (char& c : rel) c = (char)tolower((unsigned char)c);
      std::filesystem::create_directories(std::filesystem::path(m_Dir + "/" + rel).parent_path());
      std::filesystem::copy_file(sampleart::SampleFolder() / p.szSample, m_Dir + "/" + rel,
                                 std::filesystem::copy_options::overwrite_existing);
      return;
    }
    BubbleDrawing::WriteWheelPicture(szFile);
  }
  // The sample's power names in the order of the powers, and the name font
  // (the last one the game loads).
  void PowerNames(std::vector<std::string>& names, EFont*& pFont) {
    // The order matters: the name font is looked up as the last one loaded, so ZolNotebook has to
    // come at the end.
    for (const char* szFont : {"fonts\\Arial.twf", "fonts\\Tahoma.twf", "fonts\\ZolNotebook.twf"})
      ASSERT_NE(0u, m_pApp->LoadFont(szFont)) << szFont;
    pFont = m_pApp->GetFont((unsigned)m_pApp->m_lFonts.Num());
    const std::string table =
        sampleart::ReadText(sampleart::SampleFolder() / "Localization/English/GLOBAL_StringTable.lua");
    for (int i = 0; i < kPSI_NUM; ++i) {
      std::string code = EBubbleControlHandler::GetPowerDisplayName(i);
      // Drops the slash at either end, so "/GLZD257TO/" becomes "GLZD257TO", the key under which
      // the string table holds the name.
      code = code.substr(1, code.size() - 2);
      const std::regex entry("t\\." + code + " = \"([^\"]+)\"");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(table, m, entry)) << code;
      names.push_back(m[1]);
    }
  }
  // Where the name is written across the bubble's middle.
  static sampleart::Rect NameBox(EFont* pFont, const std::string& name) {
    // The box is centred on 320 with the baseline at 205, and the name is drawn at 0.9 of its
    // size: a text length of 200 gives a width of 180, from 230 to 410.
    const float w = (float)pFont->TextLength(name.c_str()) * 0.9f;
    int ascent = 0, descent = 0;
    pFont->GetStringHeight(name.c_str(), ascent, descent);
    return sampleart::Rect{320.0f - w * 0.5f, 205.0f - (float)ascent * 0.9f, 320.0f + w * 0.5f,
                           205.0f + (float)descent * 0.9f};
  }
};

// The pointer turns about the bubble's centre, where the highlighted power's
// name is written: pointing at any spoke it stays off the middle of every
// name (the 90 pixels about the centre line), and pointing up or down off
// the name altogether.
TEST_F(SampleBubbleDrawing, ThePointerLeavesThePowersNamesClear) {
  // The name font is the last one the game loads.
  for (const char* szFont : {"fonts\\Arial.twf", "fonts\\Tahoma.twf", "fonts\\ZolNotebook.twf"})
    ASSERT_NE(0u, m_pApp->LoadFont(szFont)) << szFont;
  EFont* pNameFont = m_pApp->GetFont((unsigned)m_pApp->m_lFonts.Num());
  const std::string table = sampleart::ReadText(sampleart::SampleFolder() / "Localization/English/GLOBAL_StringTable.lua");
  // Matches the codes 255 to 262. The first group is part of the number, so the name is in the
  // second; the order is of no account here, since every name is tested against every spoke.
  const std::regex name("t\\.GLZD2(5[5-9]|6[0-2])TO = \"([^\"]+)\"");
  std::vector<std::string> names;
  for (std::sregex_iterator m(table.begin(), table.end(), name), end; m != end; ++m) names.push_back((*m)[2]);
  ASSERT_EQ(8u, names.size()) << "the eight powers' names";
  sampleart::Picture arrow;
  ASSERT_TRUE(arrow.Read(sampleart::SampleFolder() / "Textures/icons/InventoryArrow.tga"));
  const uint32_t hArrow = Handle("Textures/icons/InventoryArrow.tga");
  for (int spoke = 0; spoke < 8; ++spoke) {
    // The stick toward the spoke: right is +x, up is -y on the stick.
    const float a = (float)spoke * 45.0f * 3.14159265f / 180.0f;
    Input in;
    // Spoke 1 gives (71, -71), and all eight pushes are about 100 long, so the pointer is drawn in
    // full for each of them.
    in.m_nMoveX = (int)lroundf(100.0f * sinf(a));
    in.m_nMoveY = (int)lroundf(-100.0f * cosf(a));
    // Empties the queue so that the search below finds this spoke's pointer and not an earlier
    // one.
    m_pSprites->ResetFrame();
    m_pBubble->DrawIndicator(in);
    const ESprite* pArrow = nullptr;
    for (const ESprite* s : sampleart::Queued(*m_pSprites))
      if (s->m_hTexture == hArrow) pArrow = s;
    ASSERT_NE(nullptr, pArrow) << spoke;
    // The painted texels' screen points, through the sprite's corners
    // (top-left 2, top-right 3, bottom-left 0).
    const EVec2 o = pArrow->m_avCorners[2], ux = pArrow->m_avCorners[3] - o, uy = pArrow->m_avCorners[0] - o;
    for (const std::string& n : names) {
      const float w = (float)pNameFont->TextLength(n.c_str()) * 0.9f;
      int ascent = 0, descent = 0;
      pNameFont->GetStringHeight(n.c_str(), ascent, descent);
      const sampleart::Rect text{320.0f - w * 0.5f, 205.0f - (float)ascent * 0.9f, 320.0f + w * 0.5f,
                                 205.0f + (float)descent * 0.9f};
      const bool bUpOrDown = spoke == 0 || spoke == 4;
      // Pointing up or down must keep clear of the whole name. Sideways and diagonally the pointer
      // may cross the ends of a name, so only 45 pixels either side of 320 are guarded.
      const sampleart::Rect keep = bUpOrDown ? text : sampleart::Rect{275.0f, text.t, 365.0f, text.b};
      int covered = 0;
      for (long y = 0; y < arrow.h; ++y)
        for (long x = 0; x < arrow.w; ++x) {
          // Texels less than half opaque do not count as painted, so soft edges may touch the
          // name.
          if (arrow.alpha[(size_t)(y * arrow.w + x)] < 128) continue;
          // Takes the texel's centre as a fraction of the picture and moves that far along the
          // sprite's two edges, which gives the right point for a rotated sprite too.
          const EVec2 p = o + ux * (((float)x + 0.5f) / (float)arrow.w) + uy * (((float)y + 0.5f) / (float)arrow.h);
          covered += p.x > keep.l && p.x < keep.r && p.y > keep.t && p.y < keep.b;
        }
      EXPECT_EQ(0, covered) << "spoke " << spoke << ", '" << n << "' at " << keep;
    }
  }
}

// The brackets stand either side of the highlighted power, drawn from the
// sample's bracket picture (the right one as it is, the left one mirrored).
// Whichever power is highlighted, and wherever the brackets' pulse has
// them, no painted texel of either bracket lies on that power's name
// written across the bubble's middle. (The picture held both brackets side
// by side, squeezed into each bracket's 32 pixels: their inner strokes cut
// into the names.)
TEST_F(SampleBubbleDrawing, TheBracketsLeaveEveryPowersNameWhole) {
  std::vector<std::string> names;
  EFont* pNameFont = nullptr;
  // An ASSERT inside PowerNames returns from PowerNames alone; the wrapper stops this test as
  // well, before names is indexed.
  ASSERT_NO_FATAL_FAILURE(PowerNames(names, pNameFont));
  sampleart::Picture bracket;
  ASSERT_TRUE(bracket.Read(sampleart::SampleFolder() / "Textures/icons/Bubble/bracket.tga"));
  const uint32_t hBracket = Handle("Textures/icons/Bubble/Bracket.tga");
  for (int i = 0; i < kPSI_NUM; ++i) m_pBubble->AllowPower(i, false);  // allowed, no trainer
  for (int power = 0; power < kPSI_NUM; ++power) {
    SettlePowers(power);
    Draw(&EBubbleControlHandler::DrawPowerLayout);
    std::vector<const ESprite*> drawn;
    for (const ESprite* s : sampleart::Queued(*m_pSprites))
      if (s->m_hTexture == hBracket) drawn.push_back(s);
    ASSERT_EQ(2u, drawn.size()) << power;
    // The brackets stand equally far from the icon, so the mean of their middles is the icon's
    // centre, whatever the pulse was when they were drawn.
    const float fCentre = ((drawn[0]->m_avCorners[2].x + drawn[0]->m_avCorners[3].x) * 0.5f +
                           (drawn[1]->m_avCorners[2].x + drawn[1]->m_avCorners[3].x) * 0.5f) * 0.5f;
    const sampleart::Rect name = NameBox(pNameFont, names[(size_t)power]);
    // The pulse takes the brackets from 70 to 80 pixels off the icon.
    for (const float fOffset : {70.0f, 75.0f, 80.0f}) {
      int covered = 0;
      for (const ESprite* s : drawn) {
        // The painted texels' screen points, through the sprite's corners
        // (top-left 2, top-right 3, bottom-left 0) and its texture frame.
        const EVec2 o = s->m_avCorners[2], ux = s->m_avCorners[3] - o, uy = s->m_avCorners[0] - o;
        const float fMiddle = o.x + ux.x * 0.5f;
        // Moves a bracket from where the pulse had it to the offset under test: one drawn 73 to
        // the right shifts by +7 for 80, its partner on the left by -7.
        const float fShift = (fMiddle > fCentre ? fCentre + fOffset : fCentre - fOffset) - fMiddle;
        const EBox2& f = s->m_TexBox;
        for (long y = 0; y < bracket.h; ++y)
          for (long x = 0; x < bracket.w; ++x) {
            if (bracket.alpha[(size_t)(y * bracket.w + x)] < 128) continue;
            const float u = ((float)x + 0.5f) / (float)bracket.w, v = ((float)y + 0.5f) / (float)bracket.h;
            // Finds where in the sprite a texel lands by inverting the texture box. For the
            // mirrored bracket the box runs from 1 to 0, so u = 0.25 gives (0.25 - 1) / (0 - 1) =
            // 0.75.
            const float fx = (u - f.vMin.x) / (f.vMax.x - f.vMin.x), fy = (v - f.vMin.y) / (f.vMax.y - f.vMin.y);
            const EVec2 p = o + ux * fx + uy * fy;
            covered += p.x + fShift > name.l && p.x + fShift < name.r && p.y > name.t && p.y < name.b;
          }
      }
      EXPECT_EQ(0, covered) << "'" << names[(size_t)power] << "' at " << name << ", brackets " << fOffset
                            << " off the icon";
    }
  }
}

// The knapsack's wheel (key 1) drawn with the sample's slot picture: the
// painted part of each of its eight slots stays clear of its neighbours',
// whichever slot is highlighted, and an item grown at its fullest on the
// highlighted slot clears them too. (The picture filled its square to the
// edge; drawn 96 pixels wide at spokes 78 apart across the wheel's sides,
// neighbouring slots overlapped.)
TEST_F(SampleBubbleDrawing, TheKnapsacksEightSlotsDoNotOverlap) {
  sampleart::Picture slot;
  ASSERT_TRUE(slot.Read(sampleart::SampleFolder() / "Textures/icons/Bubble/backpackinv_emptyslot.tga"));
  const uint32_t hSlot = Handle("Textures/icons/Bubble/BackpackInv_EmptySlot.tga");
  // An item without a picture of its own shows the slot's picture, grown.
  EMeshEntity* pLantern = Item("Lantern");
  for (const bool bItem : {false, true}) {
    for (int selected = 0; selected < 8; ++selected) {
      SCOPED_TRACE(std::string(bItem ? "an item" : "nothing") + " on the highlighted slot " +
                   std::to_string(selected));
      // The list is refilled for each pass, because the entries left from the pass before would
      // add further wheels.
      m_pInv->m_Entities.RemoveAll();
      for (int i = 0; i < 8; ++i) m_pInv->m_Entities.AddTail(bItem && i == selected ? pLantern : nullptr);
      m_pInv->InitLayout();
      m_pInv->GroupEntities(-1, -1);
      Settle(m_pInv, selected);
      // Set after Settle, whose update step could change it, so that the highlighted item is drawn
      // at its largest.
      m_pInv->m_fSelectGrow = 1.0f;
      Draw(&EBubbleControlHandler::DrawInventoryLayout);
      const std::vector<OverlayRecorder::Sprite> slots = m_pRec->SpritesOf(hSlot);
      // Holds with the lantern too, since an item without a picture uses the slot's; otherwise the
      // pairs below would leave one slot out.
      ASSERT_EQ(8u, slots.size());
      std::vector<sampleart::Rect> painted;
      // Turns a sprite into the screen rectangle of its painted part, so that transparent margins
      // may overlap while the drawings themselves may not.
      for (const OverlayRecorder::Sprite& s : slots)
        painted.push_back(slot.PaintedIn(sampleart::Rect{s.x, s.y, s.x + 64.0f * s.scale.x, s.y + 64.0f * s.scale.y}));
      for (size_t i = 0; i < painted.size(); ++i)
        for (size_t j = i + 1; j < painted.size(); ++j)
          EXPECT_FALSE(painted[i].Meets(painted[j])) << "slots " << i << " " << painted[i] << " and " << j << " "
                                                     << painted[j];
    }
  }
}

// The sample's lantern, made by its own script, shows on the knapsack's
// wheel by the picture that script names: drawn once, on its own slot in
// place of the empty slot's picture, centred where that slot stands and as
// large as a slot, while the other seven slots stay empty. (The lantern
// named no picture: the wheel named it but drew its slot empty.)
TEST_F(SampleBubbleDrawing, TheSamplesLanternIsDrawnOnItsSlotByItsPicture) {
  namespace fs = std::filesystem;
  // Its script and the class it derives from, where the script machine looks.
  for (const char* szScript : {"scripts/base/SampleObject.lua", "scripts/ca/Lantern.lua"}) {
    std::string rel = szScript;
    for (char& c : rel) c = (char)tolower((unsigned char)c);
    fs::create_directories(fs::path(m_Dir + "/" + rel).parent_path());
    fs::copy_file(sampleart::SampleFolder() / szScript, m_Dir + "/" + rel, fs::copy_options::overwrite_existing);
  }
  EMeshEntity* pLantern = EMeshEntity::Create(m_pApp->m_pMainDomain, "Lantern");
  m_Entities.push_back(pLantern);
  // This script comes from the sample instead of the BubbleThing stand-by that Item() attaches,
  // because the picture's name has to come from the lantern's own class.
  ASSERT_TRUE(pLantern->AttachScript("ca.Lantern", "Lantern", "", false, true, false));
  const char* szSprite = nullptr;
  ASSERT_TRUE(pLantern->GetScriptObject()->GetTableValue("pickupSpriteName", szSprite) && szSprite)
      << "the lantern names no picture";
  const std::string picture = std::string("Textures/icons/InventoryItems/") + szSprite + ".tga";
  sampleart::Picture art;
  ASSERT_TRUE(art.Read(sampleart::SampleFolder() / picture)) << picture << " is not among the sample's pictures";
  // A picture without painted texels has its left bound beyond its right one, and would otherwise
  // pass as drawn without being visible.
  ASSERT_LE(art.left, art.right) << picture << " is blank";
  std::string rel = picture;
  for (char& c : rel) c = (char)tolower((unsigned char)c);
  fs::create_directories(fs::path(m_Dir + "/" + rel).parent_path());
  fs::copy_file(sampleart::SampleFolder() / picture, m_Dir + "/" + rel, fs::copy_options::overwrite_existing);

  const uint32_t hSlot = Handle("Textures/icons/Bubble/BackpackInv_EmptySlot.tga");
  const uint32_t hPicture = Handle(picture.c_str());
  // The wheel without it and with it on the third slot, the first one highlighted.
  std::vector<OverlayRecorder::Sprite> empty, slots, drawn;
  // The pass without the lantern comes first and records where the empty slots stand. The cast
  // gives both entries of the list the same type.
  for (EMeshEntity* pOnThird : {(EMeshEntity*)nullptr, pLantern}) {
    m_pInv->m_Entities.RemoveAll();
    for (int i = 0; i < 8; ++i) m_pInv->m_Entities.AddTail(i == 2 ? pOnThird : nullptr);
    m_pInv->InitLayout();
    m_pInv->GroupEntities(-1, -1);
    // The first slot is highlighted so that the third keeps its normal size in both passes and the
    // two can be compared.
    Settle(m_pInv, 0);
    Draw(&EBubbleControlHandler::DrawInventoryLayout);
    (pOnThird ? slots : empty) = m_pRec->SpritesOf(hSlot);
    if (pOnThird) drawn = m_pRec->SpritesOf(hPicture);
  }
  ASSERT_EQ(8u, empty.size());
  ASSERT_EQ(1u, drawn.size()) << "the lantern by its picture";
  EXPECT_EQ(7u, slots.size()) << "the other slots empty";
  // The lantern's picture may have another size than the 64 pixels of the slot's, so its own width
  // and height are passed to find the centre.
  const EVec2 at = Centre(drawn[0], (float)art.w, (float)art.h), slot = Centre(empty[2]);
  EXPECT_NEAR(at.x, slot.x, 0.5f);
  EXPECT_NEAR(at.y, slot.y, 0.5f);
  // The drawn width is compared and not the scale: beside a slot of 96 pixels, a picture 128 wide
  // would need a scale of 0.75.
  EXPECT_NEAR((float)art.w * drawn[0].scale.x, 64.0f * empty[2].scale.x, 0.5f) << "as wide as a slot";
}

TEST_F(BubbleDrawing, AFixedPositionCameraDrawsNoSmallClouds) {
  ECamera camera;
  camera.SetFixedPosition(EVec3(0.0f, 0.0f, 0.0f), false, false, false);
  ASSERT_TRUE(camera.TestFixedPositionMode());
  m_pApp->SetRenderCamera(&camera);
  m_pRec->Clear();
  m_pBubble->DrawBackground(0, 0, false);
  // The camera is a local variable, so the game must let go of the pointer before the test
  // returns; it also sets up the second half, where the clouds appear.
  m_pApp->SetRenderCamera(nullptr);
  EXPECT_EQ(1u, m_pRec->m_Sprites.size()) << "the picture alone";
  m_pRec->Clear();
  m_pBubble->DrawBackground(0, 0, false);
  EXPECT_EQ(4u, m_pRec->m_Sprites.size()) << "the picture and three small clouds";
  EXPECT_FLOAT_EQ(80.0f, m_pRec->m_Sprites[1].x);
  EXPECT_FLOAT_EQ(330.0f, m_pRec->m_Sprites[1].y);
}

TEST_F(BubbleDrawing, TheWheelReachesTheScreen) {
  SettlePowers(0);
  Draw(&EBubbleControlHandler::DrawPowerLayout);
  // Drawing goes by the sorted list, so the sprites are prepared before DrawAll.
  m_pSprites->PreprocessAll();
  auto clearColor = reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
  // A black background keeps a spot where nothing was drawn from matching one of the icons'
  // colours.
  clearColor(0, 0, 0, 1);
  clear(0x4000 | 0x100);
  m_pSprites->DrawAll();
  auto readPixels = reinterpret_cast<void (*)(int, int, int, int, unsigned, unsigned, void*)>(
      SDL_GL_GetProcAddress("glReadPixels"));
  auto pixel = [&](int x, int y) {
    unsigned char p[4] = {};
    // OpenGL counts rows from the bottom of the window and the overlay from the top: in a window
    // 480 high, y = 200 is row 279.
    readPixels(x, 479 - y, 1, 1, 0x1908, 0x1401, p);
    // Packs red, green and blue and leaves alpha out, which is why the expected colours are masked
    // with 0xFFFFFF.
    return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
  };
  // Spokes 2 and 6 are read because spoke 0 is highlighted and shows its white lit picture, which
  // would not tell the powers apart.
  EXPECT_EQ(kColours[2] & 0xFFFFFFu, pixel(469, 200)) << "spoke 2, invisibility";
  EXPECT_EQ(kColours[6] & 0xFFFFFFu, pixel(169, 200)) << "spoke 6, shield";
}

}  // namespace

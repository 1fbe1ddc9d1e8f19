// Debug displays of the lights and the particles, read back from the lines
// queued in the debug-line manager and the text written in the debug font.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "Game/Camera.h"
#include "SpriteTestSupport.h"
#include "TWMath/Matrix.h"
#include "VERirezo/Domain.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Scene.h"

namespace {

// A font whose printable characters 33..126 each have a glyph of their own,
// 4 pixels wide at x = 4 x (code - 32): a drawn glyph names its character.
const unsigned kDECODE_FONT_WIDTH = 512;
std::vector<uint8_t> DecodableFontBytes() {
  std::vector<ETwfGlyph> glyphs;
  uint8_t map[256];
  memset(map, 0, sizeof(map));
  glyphs.push_back({0, 0, 3, 10, 8});
  for (int c = 33; c < 127; ++c) {
    map[c] = (uint8_t)glyphs.size();
    const uint16_t left = (uint16_t)(4 * (c - 32));
    glyphs.push_back({left, 0, (uint16_t)(left + 4), 10, 8});
  }
  std::vector<uint32_t> pixels(kDECODE_FONT_WIDTH * 16, 0xFFFFFFFFu);
  return TwfWrite(map, glyphs, 0, kDECODE_FONT_WIDTH, 16, pixels.data());
}

// One run of text read back from the queued glyph sprites: the characters
// (blanks draw nothing), the pen's top-left and the packed colour.
struct TextRun {
  std::string text;
  float x, y;
  uint32_t colour;
};

class LightDisplay : public spritetest::SpriteFixture {
protected:
  void SetUp() override {
    spritetest::SpriteFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    mkdir((m_Dir + "/fonts").c_str(), 0755);
    const std::vector<uint8_t> bytes = DecodableFontBytes();
    FILE* f = fopen((m_Dir + "/fonts/Tahoma_lin.twf").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    m_pApp->m_iTahomaFont = (int)m_pApp->LoadFont("fonts\\Tahoma.twf");
    ASSERT_NE(0, m_pApp->m_iTahomaFont);
    m_pApp->createLightManagers();
    m_pApp->m_pSceneManager = new ESceneManager();
    EScene* pScene = m_pApp->m_pSceneManager->GetCurrentScene();
    pScene->ActiveDomain(pScene->GetRootDomain());
    m_pRuzi = EMeshEntity::Create(pScene->GetRootDomain(), "Ruzi");
    ASSERT_NE(nullptr, m_pRuzi);
  }
  void TearDown() override {
    if (m_pApp && m_pApp->m_pSceneManager) {
      for (ELight* p : m_made) Lights().DeleteLight(p);
      if (m_pRuzi && !m_pRuzi->IsDead()) m_pRuzi->InternalDelayedDelete();
      delete m_pRuzi;
      delete m_pApp->m_pSceneManager;
      m_pApp->m_pSceneManager = nullptr;
      m_pApp->releaseLightManagers();
    }
    spritetest::SpriteFixture::TearDown();
  }
  ELightManager& Lights() { return *m_pApp->m_pLightManager; }
  ELight* Light(int type, const char* szName) {
    ELight* p = Lights().AddLight();
    p->m_eType = type;
    p->m_szName = szName ? strdup(szName) : nullptr;
    m_made.push_back(p);
    return p;
  }
  // The queued glyphs, split into runs where the pen jumps back or to
  // another line.
  std::vector<TextRun> Runs() {
    std::vector<TextRun> runs;
    float lastX = 0;
    for (int slot = 0; slot <= m_pSprites->GetSpriteArray()->GetHighestUsed(); ++slot) {
      const ESprite& s = (*m_pSprites->GetSpriteArray())[slot];
      if (!s.m_id || (s.m_dwColor & 0xFFFFFFu) == 0) continue;  // the black shadow under each glyph
      const float left = s.m_avCorners[2].x, top = s.m_avCorners[2].y;
      const float u = (s.m_TexBox.vMin.x + s.m_TexBox.vMax.x) * 0.5f * kDECODE_FONT_WIDTH;
      const char c = (char)(32 + (int)floorf(u / 4));
      if (runs.empty() || left < lastX || left > lastX + 40 || fabsf(top - runs.back().y) > 12) {
        runs.push_back({std::string(), left, top, s.m_dwColor});
      }
      runs.back().text += c;
      lastX = left;
    }
    return runs;
  }
  static std::string NoBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
  }

  EMeshEntity* m_pRuzi = nullptr;
  std::vector<ELight*> m_made;
};

TEST_F(LightDisplay, RuzisStaticBlockIsListedALineALight) {
  // Nothing without a block.
  Lights().DisplayLightBlocks();
  EXPECT_EQ(0, m_pSprites->GetSpriteArray()->GetNumUsed());

  ELightBlock* pBlock = new ELightBlock();
  m_pRuzi->SetStaticLightBlock(pBlock);
  ELight* sun = Light(kLIGHTTYPE_DIRECTIONAL, "Sun");
  sun->m_vDirection = EVec3(0, -1, 0);
  ELight* lamp = Light(kLIGHTTYPE_POINT, "Lamp");
  lamp->m_pMesh = m_pRuzi->GetMesh();  // a mesh of an entity names the entity
  ELight* spot = Light(kLIGHTTYPE_SPOT, nullptr);
  pBlock->AddLight(sun, 1.0f);
  pBlock->AddLight(lamp, 0.25f);
  pBlock->AddLight(spot, 0.5f);
  for (int i = 3; i < 9; ++i) pBlock->AddLight(Light(kLIGHTTYPE_POINT, "Fill"), 0.125f);
  const EVec4 before(0.5f, 0.5f, 0.5f, 0.5f);
  m_pApp->m_vTextColor = before;
  Lights().DisplayLightBlocks();
  lamp->m_pMesh = nullptr;

  const std::vector<TextRun> runs = Runs();
  struct Want {
    const char* text;
    float x, y;
    uint32_t colour;
  };
  const Want want[] = {
      {"Sun (D), 1.00", 80, 100, 0xFFFFFFFFu},  {"[Dir 0.00, -1.00, 0.00]", 330, 100, 0xFFFFFFFFu},
      {"Lamp (P), 0.25", 80, 125, 0xFFFFFFFFu}, {"[Ruzi]", 330, 125, 0xFFFFFFFFu},
      {"Unnamed (S), 0.50", 80, 150, 0xFFFFFFFFu},
  };
  ASSERT_EQ(5u + 6u, runs.size());
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(want[i].text);
    EXPECT_EQ(NoBlanks(want[i].text), runs[i].text);
    EXPECT_EQ(want[i].x, runs[i].x);
    EXPECT_NEAR(want[i].y, runs[i].y, 10) << "a line's pen is at its y, the glyph top above it";
    EXPECT_EQ(want[i].colour, runs[i].colour);
  }
  // Lines 4 to 9: "Fill (P), 0.12" 25 apart; the ninth (index 8) is blue.
  for (size_t i = 5; i < runs.size(); ++i) {
    const int light = 3 + (int)(i - 5);
    SCOPED_TRACE(light);
    EXPECT_EQ("Fill(P),0.12", runs[i].text);
    EXPECT_NEAR(runs[2].y + 25.0f * (light - 1), runs[i].y, 0.01f);
    EXPECT_EQ(light < 8 ? 0xFFFFFFFFu : 0xFF0000FFu, runs[i].colour);
  }
  EXPECT_EQ(0, memcmp(&before, &m_pApp->m_vTextColor, sizeof(EVec4))) << "the application's text colour is left as it was";

  // Another entity's block is not shown, nor one outside the active domain.
  m_pSprites->ResetFrame();
  m_pApp->m_pSceneManager->SetActiveDomain(nullptr);
  Lights().DisplayLightBlocks();
  EXPECT_EQ(0, m_pSprites->GetSpriteArray()->GetNumUsed());
}

// A light-rig light stands around the lit entity at its offset scaled per
// axis by the entity's light-rig scale, turned with the render camera.
TEST(LightRigScale, ScalesTheRigOffsetPerAxis) {
  PCGameApp* pApp = new PCGameApp();
  gGameApp = pApp;
  pApp->createLightManagers();
  ECamera camera;
  camera.SetPosition(EVec3(0, 100, 600));
  camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
  camera.UpdateMatrices();
  pApp->SetRenderCamera(&camera);
  pApp->m_pSceneManager = new ESceneManager();
  EMeshEntity* pLit = EMeshEntity::Create(pApp->m_pSceneManager->GetCurrentScene()->GetRootDomain(), "Lit");
  ASSERT_NE(nullptr, pLit);
  pLit->SetPosition(EVec3(40, 0, -30));
  ELight* p = pApp->m_pLightManager->AddLight();
  p->m_eType = kLIGHTTYPE_POINT;
  p->m_dwFlags |= kLIGHTFLAG_LIGHT_RIG;

  struct Case {
    EVec3 offset, scale, sameAsUnscaled;
  };
  const Case cases[] = {
      {EVec3(100, 50, 30), EVec3(2, 0.5f, 3), EVec3(200, 25, 90)},
      {EVec3(-80, 20, 60), EVec3(1, 1, 1), EVec3(-80, 20, 60)},
      {EVec3(0, 120, -45), EVec3(4, 0, 2), EVec3(0, 0, -90)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale.x);
    pLit->SetLightRigScale(EVec3(1, 1, 1));
    p->m_vPosition = c.sameAsUnscaled;
    const EVec3 want = p->GetInclusivePosition(nullptr, pLit);
    p->m_vPosition = c.offset;
    pLit->SetLightRigScale(c.scale);
    const EVec3 got = p->GetInclusivePosition(nullptr, pLit);
    EXPECT_NEAR(want.x, got.x, 1e-2f);
    EXPECT_NEAR(want.y, got.y, 1e-2f);
    EXPECT_NEAR(want.z, got.z, 1e-2f);
    if (!(c.scale == EVec3(1, 1, 1))) {
      pLit->SetLightRigScale(EVec3(1, 1, 1));
      EXPECT_GT((p->GetInclusivePosition(nullptr, pLit) - got).Length(), 1.0f) << "the scale moves the light";
    }
  }
  // Without the entity, or for a light that is not of the rig, the scale
  // plays no part.
  pLit->SetLightRigScale(EVec3(3, 3, 3));
  EXPECT_EQ(p->m_vPosition, p->GetInclusivePosition(nullptr, nullptr));
  p->m_dwFlags &= ~(unsigned)kLIGHTFLAG_LIGHT_RIG;
  EXPECT_EQ(p->m_vPosition, p->GetInclusivePosition(nullptr, pLit));

  pApp->m_pLightManager->DeleteLight(p);
  pLit->InternalDelayedDelete();
  delete pLit;
  delete pApp->m_pSceneManager;
  pApp->m_pSceneManager = nullptr;
  pApp->SetRenderCamera(nullptr);
  pApp->releaseLightManagers();
  gGameApp = nullptr;
  delete pApp;
}

}  // namespace

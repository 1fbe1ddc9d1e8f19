// The open bubble's overlay on the 640 x 480 screen: a cloud of puffs (or
// the backpack picture), the wheel's icons on an ellipse with brackets
// round the highlighted one, the stick indicator, the highlighted entry's
// name and the wheel-switch arrows, all queued as sprites and texts.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/BubbleControlHandler.h"
#include "Game/BubbleLayout.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Random.h"
#include "TWUtil/Array.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/Font.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TexAnim.h"
#include "VERirezo/TextureManager.h"

namespace bubbledraw {

// SpokePosition and DrawIndicator write this centre and the half axes 150 and 90 as plain numbers,
// so moving or resizing the wheel means changing them there as well as here.
const EVec2 vBubbleCenter(320.0f, 200.0f);
const EVec2 vRadialExtent(150.0f, 90.0f);
const EVec2 vBackgroundSize(600.0f, 375.0f);
const EVec2 vInvBackgroundSize(600.0f, 320.0f);
const EVec2 vIconSize(96.0f, 96.0f);
const EVec2 vBracketSize(32.0f, 96.0f);
const EVec2 vEyeSize(16.0f, 16.0f);
const EVec2 vBurstSize(32.0f, 32.0f);
const EVec2 vSubSize(40.0f, 40.0f);
const EVec2 vSubCenter1(100.0f, 350.0f);
const EVec2 vSubCenter2(140.0f, 410.0f);
const EVec2 vSubCenter3(200.0f, 430.0f);
const float fBracketOffset = 75.0f;
const float fBracketPeriod = 1.0f;
const float fSubScale1 = 0.7f;
const float fSubScale2 = 0.7f;
const float kDegrees = (float)M_PI / 180.0f;

// The bracket pulse's running time; it keeps running across openings.
float fAccumTime = 0.0f;

// One puff of the background cloud.
struct Particle2D {
  EVec2 vPosition;  // from the bubble's centre
  EVec2 vVelocity;  // pixels per second
  float fSize;
  float fUnused0, fUnused1;
  float fLife;
  float fAge;
  float fFrame;
};
enum { kNUM_PUFFS = 120 };
// Shared by all handlers and zero until InitBackgroundCloud runs. A puff with a life of 0 does not
// age or respawn and has no size, so the cloud would stay invisible without that call.
Particle2D s_aPuffs[kNUM_PUFFS];

// A position uniform over the ellipse of the half axes.
EVec2 PuffPosition(float fAxisX, float fAxisY) {
  // The random angle fixes a direction and r, the length of the axis-scaled vector, is the limit
  // of the distance along it. The square root of a uniform value up to r squared keeps puffs from
  // crowding at the centre, which a plain uniform distance would cause.
  const float a = g_RenderRand.frand(-180.0f, 180.0f) * kDegrees;
  EVec2 dir(cosf(a) * fAxisX, sinf(a) * fAxisY);
  const float r = sqrtf(dir.x * dir.x + dir.y * dir.y);
  if (r > 0.0f) dir = EVec2(dir.x / r, dir.y / r);
  const float d = sqrtf(g_SimRand.frand(0.0f, r * r));
  return EVec2(dir.x * d, dir.y * d);
}

EVec2 PuffVelocity() { return EVec2(g_RenderRand.frand(-50.0f, 50.0f), g_RenderRand.frand(-50.0f, 50.0f)); }

EGameTextureManager* Textures() { return gGameApp ? gGameApp->GetGameTextureManager() : nullptr; }

// Id 0 stands for no texture and gives handle 0, as does a missing texture manager. Callers pass
// the result on without a test, since TextureSize copes with 0.
uint32_t Handle(unsigned id) {
  EGameTextureManager* pTextures = Textures();
  return id && pTextures ? pTextures->GetTextureHandle(id) : 0;
}

// Unknown sizes come back as 1 x 1, not 0, because Centred and DrawIndicator divide by them.
void TextureSize(uint32_t hTexture, float& w, float& h) {
  unsigned tw = 0, th = 0;
  if (hTexture && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(hTexture, tw, th);
  w = tw ? (float)tw : 1.0f;
  h = th ? (float)th : 1.0f;
}

ESpriteManager* Sprites() { return gGameApp ? gGameApp->m_pSpriteManager : nullptr; }

// A sprite of w x h pixels centred on the point.
void Centred(uint32_t hTexture, const EVec2& vCentre, float w, float h, unsigned layer, const EVec4& colour,
             const EBox2& frame = cg_TexFrameDefault) {
  ESpriteManager* pSprites = Sprites();
  if (!pSprites) return;
  float tw, th;
  TextureSize(hTexture, tw, th);
  // The scale turns the texture's own size into the wanted one: a 64 pixel texture drawn 96 wide
  // gets 1.5. The position passed below is the corner, half the wanted size up and left of the
  // centre.
  const EVec2 pivot(0.0f, 0.0f), scale(w / tw, h / th);
  pSprites->AddSprite(hTexture, vCentre.x - w * 0.5f, vCentre.y - h * 0.5f, layer, frame, &colour, &pivot, &scale);
}

// The last font of the application's list.
EFont* NameFont() { return gGameApp ? gGameApp->GetFont((unsigned)gGameApp->m_lFonts.Num()) : nullptr; }

// Channels are in the script's 0..255 range until the division at the end. The defaults, about
// (1.0, 0.30, 0.03), an orange, stand when there is no bubble or it has no script object.
EVec4 CloudColour(EThoughtBubbleEntity* pBubble, float fAlpha) {
  float r = 255.0f, g = 77.01f, b = 6.885f;
  if (EScriptObject* pObject = pBubble ? pBubble->GetScriptObject() : nullptr) {
    pObject->GetTableValue("red", r);
    pObject->GetTableValue("green", g);
    pObject->GetTableValue("blue", b);
  }
  return EVec4(r / 255.0f, g / 255.0f, b / 255.0f, fAlpha);
}

// Falls back to the code itself when there is no application or no translation, so a missing text
// shows up as its code on screen.
const char* Localised(const char* szCode) {
  const char* sz = gGameApp ? gGameApp->LookupLocalizedString(szCode) : nullptr;
  return sz ? sz : szCode;
}

// The brackets' distance from the icon centre: pulsing, or drawn
// inside-out round a spoke that holds nothing to pick.
float BracketOffset(bool bFilled) {
  // DrawBrackets adds the offset for one bracket and subtracts it for the other, so a negative
  // value swaps their sides.
  if (!bFilled) return -15.0f;
  // Swings between 70 and 80 pixels: 75 at time 0, 80 a quarter of the period later, 70 at three
  // quarters. The callers wrap the time at one full period, so the sine does not jump.
  return fBracketOffset + 5.0f * sinf(fAccumTime / fBracketPeriod * 360.0f * kDegrees);
}

void NameLine(const char* szText, float fSlide, float y) {
  EFont* pFont = NameFont();
  if (!pFont || !szText) return;
  // Centres the text on 320 minus 160 times the slide, using its width at the 0.9 scale it is
  // drawn with. A text 200 long with slide 0 starts at 320 - 90 = 230; slide -1 moves its centre
  // to 480.
  const float x = 320.0f - (fSlide * 0.5f * 320.0f + (float)pFont->TextLength(szText) * 0.9f * 0.5f);
  const EVec2 scale(0.9f, 0.9f);
  pFont->DisplayText2(x, y, szText, 0, nullptr, nullptr, &scale, 5);
}

}  // namespace bubbledraw

// A factor of zero or less is stored but does not multiply the scale, and a negative third or
// fourth value keeps the earlier one. For example (2, 0.5, -1, 0) stores 1.0 and 0.5, leaves the
// third alone and sets the fourth to 0.
void EBubbleControlHandler::SetSpindleScale(float fScale, float fFactor, float fThird, float fFourth) {
  m_afSpindleScale[0] = fScale;
  if (fFactor > 0.0f) m_afSpindleScale[0] *= fFactor;
  m_afSpindleScale[1] = fFactor;
  if (fThird >= 0.0f) m_afSpindleScale[2] = fThird;
  if (fFourth >= 0.0f) m_afSpindleScale[3] = fFourth;
}

EVec2 EBubbleControlHandler::SpokePosition(int iSpoke, EBubbleLayout* pLayout) {
  // Spoke 0 points straight up and the numbers run clockwise in steps of 45 degrees, as y grows
  // downwards. Spoke 2 has angle 0, which at scale 1 puts it at x 320 + 150 - 1 = 469, y 200.
  const float a = (float)(iSpoke * 45 - 90) * bubbledraw::kDegrees;
  const float s = pLayout ? PIN(pLayout->m_fScale, 0.0f, 1.5f) : 1.0f;
  float d = 1.0f;
  // The wheel slides in sideways as its scale grows: at scale 0 the spokes sit 160 pixels to the
  // right, at scale 1 the shift is gone, and above 1 they overshoot. Going to a lower-numbered
  // inventory wheel reverses the side. DrawName makes the same test so that the name travels with
  // its wheel.
  if (pLayout && pLayout == m_pInvLayout && m_pInvLayout->GetCurrentWheel() < m_nPrevWheel) d = -1.0f;
  return EVec2(320.0f + 150.0f * cosf(a) - s + (1.0f - s) * d * 0.5f * 320.0f, 200.0f + 90.0f * sinf(a));
}

void EBubbleControlHandler::DrawIcon(unsigned idTexture, float x, float y, float fSize, unsigned layer,
                                     const EVec4& colour) {
  bubbledraw::Centred(bubbledraw::Handle(idTexture), EVec2(x, y), fSize, fSize, layer, colour);
}

void EBubbleControlHandler::DrawBrackets(float x, float y, float fOffset, float fScale) {
  const uint32_t h = bubbledraw::Handle(m_aTextures[kTEX_Bracket]);
  const EVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
  const float w = bubbledraw::vBracketSize.x * fScale, hgt = bubbledraw::vBracketSize.y * fScale;
  bubbledraw::Centred(h, EVec2(x + fOffset, y), w, hgt, 3, white);
  // One texture serves both sides; the left bracket is the same picture with its frame flipped.
  bubbledraw::Centred(h, EVec2(x - fOffset, y), w, hgt, 3, white, cg_TexFrameFlipXY);
}

// Puffs start together at age 0, but their random lives differ, so they soon respawn at different
// moments. These first lives (1.5 to 3.2) are longer than the ones DrawBackgroundCloud deals out
// later (0.4 to 1.2).
void EBubbleControlHandler::InitBackgroundCloud() {
  for (bubbledraw::Particle2D& p : bubbledraw::s_aPuffs) {
    p.vPosition = bubbledraw::PuffPosition(375.0f * 0.3f, 600.0f * 0.3f);
    p.vVelocity = bubbledraw::PuffVelocity();
    p.fSize = g_RenderRand.frand(75.0f, 150.0f);
    p.fUnused0 = p.fUnused1 = 0.0f;
    p.fLife = g_RenderRand.frand(1.5f, 3.2f);
    p.fAge = 0.0f;
    p.fFrame = 0.0f;
  }
}

// Moves the puffs as well as drawing them, so a second call in the same frame would make the cloud
// run twice as fast. It steps by real time, which keeps the cloud drifting while the game's own
// speed is lowered.
void EBubbleControlHandler::DrawBackgroundCloud(unsigned idTexture) {
  EGameTextureManager* pTextures = bubbledraw::Textures();
  EGameTexture* pTexture = pTextures && idTexture ? pTextures->GetTexture(idTexture) : nullptr;
  const int nFrames = pTexture ? pTexture->GetNumFrames() : 0;
  const float fRate = pTexture && pTexture->m_pTexAnimInfo ? pTexture->m_pTexAnimInfo->m_fFrameRate : 0.0f;
  const float dt = m_pGameApp ? m_pGameApp->GetRealDeltaTime() : 0.0f;
  const EVec4 colour = bubbledraw::CloudColour(Bubble(), 1.0f);
  for (bubbledraw::Particle2D& p : bubbledraw::s_aPuffs) {
    p.vPosition = EVec2(p.vPosition.x + p.vVelocity.x * dt, p.vPosition.y + p.vVelocity.y * dt);
    p.fAge += p.fLife > 0.0f ? dt / p.fLife : 0.0f;
    if (p.fAge > p.fLife) {
      p.vPosition = bubbledraw::PuffPosition(375.0f * 0.4f, 600.0f * 0.2f);
      p.vVelocity = bubbledraw::PuffVelocity();
      p.fSize = g_RenderRand.frand(75.0f, 150.0f);
      p.fLife = g_RenderRand.frand(0.4f, 1.2f);
      p.fAge = 0.0f;
      // A random first frame keeps the puffs from animating in step. The test also protects the
      // modulo from a texture with no frames.
      p.fFrame = nFrames > 1 ? (float)(g_RenderRand.rand() % nFrames) : 0.0f;
    }
    // The first fifth of the life fades in and the last fifth fades out. With a life of 1.0, ages
    // 0.1 and 0.9 both give an alpha of 0.5. A life of 0 makes t 0, hence the tests before the
    // divisions.
    const float t = p.fLife * 0.2f;
    float fAlpha = 1.0f;
    if (p.fAge < t)
      fAlpha = t > 0.0f ? p.fAge / t : 1.0f;
    else if (p.fAge > p.fLife * 0.8f)
      fAlpha = t > 0.0f ? (p.fLife - p.fAge) / t : 0.0f;
    // Puffs fade out at the edge of the cloud.
    const float fDistance = sqrtf(p.vPosition.x * p.vPosition.x + p.vPosition.y * p.vPosition.y);
    const float phi = atan2f(p.vPosition.y, p.vPosition.x);
    // The cloud's radius R depends on the puff's direction: 93.75 pixels to the sides, 270
    // straight up or down. Fading takes up the last tenth: sideways, a puff is untouched up to
    // about 84.4, at half strength near 89 and gone past 93.75. The smaller of this and the age
    // fade wins, so the edge cannot brighten a puff that is dying.
    const float ex = cosf(phi) * 375.0f * 0.25f, ey = sinf(phi) * 600.0f * 0.45f;
    const float R = sqrtf(ex * ex + ey * ey);
    if (fDistance > R)
      fAlpha = 0.0f;
    else if (fDistance > 0.9f * R && R > 0.0f)
      fAlpha = fminf(fAlpha, 1.0f - (fDistance - 0.9f * R) / (0.1f * R));
    // Plays at a tenth of the texture's own rate: 20 frames a second become 2. The wrap keeps the
    // frame below nFrames.
    if (nFrames > 1 && fRate > 0.0f) p.fFrame = fmodf(p.fFrame + fRate * dt * 0.1f, (float)nFrames);
    uint32_t hTexture = 0;
    // The index is checked again because a puff keeps its frame between calls, and the texture on
    // hand may have fewer frames than the one it was chosen for.
    if (pTexture && nFrames > 0 && pTexture->m_phTextures)
      hTexture = pTexture->m_phTextures[(int)p.fFrame < nFrames ? (int)p.fFrame : 0];
    const EVec4 puff(colour.x, colour.y, colour.z, PIN(fAlpha, 0.0f, 1.0f));
    bubbledraw::Centred(hTexture,
                        EVec2(bubbledraw::vBubbleCenter.x + p.vPosition.x, bubbledraw::vBubbleCenter.y + p.vPosition.y),
                        p.fSize, p.fSize, 0, puff);
  }
}

// With bCloud the fog texture is used whatever picture is passed; idTexture counts only without
// it. Both kinds of background then get the trail of three small puffs at the lower left.
void EBubbleControlHandler::DrawBackground(unsigned idTexture, unsigned, bool bCloud) {
  if (bCloud) {
    DrawBackgroundCloud(m_aTextures[kTEX_Fog]);
  } else {
    bubbledraw::Centred(bubbledraw::Handle(idTexture), bubbledraw::vBubbleCenter, bubbledraw::vInvBackgroundSize.x,
                        bubbledraw::vInvBackgroundSize.y, 0, EVec4(1.0f, 1.0f, 1.0f, 1.0f));
  }
  ECamera* pCamera = m_pGameApp ? m_pGameApp->GetRenderCamera() : nullptr;
  // A camera in fixed position mode gets the background without the trail.
  if (pCamera && pCamera->TestFixedPositionMode()) return;
  EGameTextureManager* pTextures = bubbledraw::Textures();
  EGameTexture* pFog = pTextures && m_aTextures[kTEX_Fog] ? pTextures->GetTexture(m_aTextures[kTEX_Fog]) : nullptr;
  // The trail uses the fog's first frame only and does not animate; handle 0 stands in when the
  // fog has no frames.
  const uint32_t hFog = pFog && pFog->GetNumFrames() > 0 && pFog->m_phTextures ? pFog->m_phTextures[0] : 0;
  const EVec4 colour = bubbledraw::CloudColour(Bubble(), 1.0f);
  float fSize = bubbledraw::vSubSize.x;
  bubbledraw::Centred(hFog, bubbledraw::vSubCenter1, fSize, fSize, 0, colour);
  fSize *= bubbledraw::fSubScale1;
  bubbledraw::Centred(hFog, bubbledraw::vSubCenter2, fSize, fSize, 0, colour);
  fSize *= bubbledraw::fSubScale2;
  bubbledraw::Centred(hFog, bubbledraw::vSubCenter3, fSize, fSize, 0, colour);
}

void EBubbleControlHandler::DrawPowerLayout() {
  if (!m_pPowerLayout || !m_pGameApp) return;
  unsigned idBackground = m_aTextures[kTEX_Bubble];
  const char* szLevel = m_pGameApp->GetCurrentLevelName();
  EGameTextureManager* pTextures = bubbledraw::Textures();
  if (szLevel && strncmp(szLevel, "BV", 2) == 0 && pTextures)
    idBackground = pTextures->AddTexture("Textures/bubble_bv.tga", 0, nullptr);
  DrawBackground(idBackground, idBackground, true);

  bool bMental = false;
  EScriptObject* pGlobal = m_pGameApp->m_pGlobalEntity ? m_pGameApp->m_pGlobalEntity->GetScriptObject() : nullptr;
  if (!pGlobal) {
    // Reported, but drawing goes on with bMental false, so trainers are then dimmed as in a level
    // that is not mental.
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pObject", true);
  } else {
    const char* szType = nullptr;
    bMental = pGlobal->GetTableValue("levelScript.levelType", szType) && szType && strcasecmp(szType, "mental") == 0;
  }

  const float s = PIN(m_pPowerLayout->m_fScale, 0.0f, 1.5f);
  const float fGrow = m_pPowerLayout->m_fSelectGrow;
  for (int j = 0; j < m_nNumPowers && j < kPSI_NUM; ++j) {
    // The raw table entry is used so that a trainer outside its levels still shows its icon.
    // DrawName asks IsPowerAllowed instead, so a power can have an icon here and no name there.
    const bool bAllowed = IsPowerAllowedRaw(j);
    const bool bTrainer = bAllowed && GetTrainerActive(j);
    const bool bHighlighted = m_pPowerLayout->m_nSelected == j;
    const bool bPrevious = m_pPowerLayout->m_nLastSelected == j;
    unsigned idIcon = m_aTextures[kTEX_EmptySlot];
    if (bAllowed) {
      // The trainer icon takes precedence over the lit one, so a highlighted trainer is marked by
      // its size and brackets alone.
      if (bTrainer && m_pTrainerIcons)
        idIcon = m_pTrainerIcons[j];
      else if (bHighlighted && m_pPowerLitIcons)
        idIcon = m_pPowerLitIcons[j];
      else if (m_pPowerIcons)
        idIcon = m_pPowerIcons[j];
    }
    // Scales above 1 do not enlarge the icon, although SpokePosition follows them up to 1.5: an
    // overshoot moves the icons without swelling them.
    float fSize = bubbledraw::vIconSize.x * (s <= 1.0f ? s : 1.0f);
    if (bAllowed) {
      // As fGrow runs from 0 to 1 the new choice grows from 96 to 144 pixels while the one before
      // it shrinks from 144 to 96; at 0.5 both measure 120.
      if (bHighlighted)
        fSize *= 1.0f + 0.5f * fGrow;
      else if (bPrevious)
        fSize *= 1.0f + 0.5f * (1.0f - fGrow);
    }
    EVec4 colour(1.0f, 1.0f, 1.0f, 1.0f);
    // Halves the alpha along with the colour, so a trainer looks faded outside mental levels.
    if (bTrainer && !bMental) colour = EVec4(0.5f, 0.5f, 0.5f, 0.5f);
    const EVec2 at = SpokePosition(j, m_pPowerLayout);
    DrawIcon(idIcon, at.x, at.y, fSize, bHighlighted ? 2 : 1, colour);
    if (bAllowed && IsPowerDisabled(j)) DrawIcon(m_idNotAvailable, at.x, at.y, fSize, 3, colour);
  }

  const int iSelected = m_pPowerLayout->m_nSelected;
  if (iSelected >= 0 && iSelected < kPSI_NUM) {
    bubbledraw::fAccumTime = fmodf(bubbledraw::fAccumTime + m_pGameApp->GetRealDeltaTime(), bubbledraw::fBracketPeriod);
    const EVec2 at = SpokePosition(iSelected, m_pPowerLayout);
    DrawBrackets(at.x, at.y, bubbledraw::BracketOffset(IsPowerAllowedRaw(iSelected)), 1.0f);
  }
}

void EBubbleControlHandler::DrawInventoryLayout() {
  if (!m_pInvLayout || !m_pGameApp) return;
  DrawBackground(m_aTextures[kTEX_Backpack], m_aTextures[kTEX_Bubble], false);
  // The same clock as in DrawPowerLayout. Drawing both wheels in one frame would advance it twice
  // and speed up the pulse.
  bubbledraw::fAccumTime = fmodf(bubbledraw::fAccumTime + m_pGameApp->GetRealDeltaTime(), bubbledraw::fBracketPeriod);

  EScriptObject* pScript = PlayerScript();
  const char* szHeld = nullptr;
  if (pScript) pScript->GetTableValue("HeldItem", szHeld);
  EGameTextureManager* pTextures = bubbledraw::Textures();
  const int iFirst = m_pInvLayout->m_nFirstSpoke;
  const int iLast = m_pInvLayout->m_nLastSpoke;
  // At least eight spokes are drawn even when the wheel holds fewer entries. With first 8 and last
  // 10 the loop runs to 15, and 11 to 15 appear as empty slots without being looked up in the
  // layout.
  const int iEnd = iLast > iFirst + 7 ? iLast : iFirst + 7;
  const float s = PIN(m_pInvLayout->m_fScale, 0.0f, 1.5f);
  const float fGrow = m_pInvLayout->m_fSelectGrow;
  EMeshEntity* pSelected = m_pInvLayout->GetSelectedItem();
  EMeshEntity* pPrevious = m_pInvLayout->GetLastSelectedItem();
  const double dNow = m_pGameApp->GetRealElapsedTime();

  for (int i = iFirst; i <= iEnd; ++i) {
    EMeshEntity* pItem = i <= iLast ? m_pInvLayout->GetEntity(i) : nullptr;
    const EVec2 at = SpokePosition(i - iFirst, m_pInvLayout);
    bool bHighlighted, bPrevious, bHeld = false;
    unsigned idIcon = m_aTextures[kTEX_BackpackEmptySlot];
    float fSize = bubbledraw::vIconSize.x;
    if (pItem) {
      bHighlighted = pItem == pSelected;
      bPrevious = pItem == pPrevious;
      EScriptObject* pObject = pItem->GetScriptObject();
      const char* szSprite = nullptr;
      if (pObject && pObject->GetTableValue("pickupSpriteName", szSprite) && szSprite && pTextures) {
        char szFile[300];
        // The name is cut at 255 characters so that folder, name and extension fit: 30 + 255 + 4
        // and the end mark make 290 of the 300 bytes.
        snprintf(szFile, sizeof(szFile), "Textures/icons/InventoryItems/%.255s.tga", szSprite);
        idIcon = pTextures->AddTexture(szFile, 8, nullptr);
      }
      bHeld = szHeld && pItem->GetName() && strcasecmp(pItem->GetName(), szHeld) == 0;
      // Only filled spokes follow the wheel's scale and the highlight's growth; empty ones stay at
      // 96 pixels.
      fSize *= s <= 1.0f ? s : 1.0f;
      if (bHighlighted)
        fSize *= 1.0f + 0.5f * fGrow;
      else if (bPrevious)
        fSize *= 1.0f + 0.5f * (1.0f - fGrow);
    } else {
      // Empty spokes are told apart by index. Comparing entities as above would match all of them
      // at once, since each is null.
      bHighlighted = i == m_pInvLayout->m_nSelected;
      bPrevious = i == m_pInvLayout->m_nLastSelected;
    }
    (void)bPrevious;
    const EVec4 colour = bHeld ? EVec4(0.75f, 0.75f, 0.75f, 0.75f) : EVec4(1.0f, 1.0f, 1.0f, 1.0f);
    DrawIcon(idIcon, at.x, at.y, fSize, bHighlighted ? 2 : 1, colour);

    // The cue value serves as the count of further items of the same kind: 0 draws no number, 2
    // draws "3".
    if (pItem && pItem->GetAutoBabbleCue() != 0) {
      char szCount[12];  // any int with its sign
      snprintf(szCount, sizeof(szCount), "%d", (int)pItem->GetAutoBabbleCue() + 1);
      const EVec4 red(1.0f, 0.0f, 0.0f, 1.0f);
      const EVec2 one(1.0f, 1.0f);
      if (EFont* pFont = bubbledraw::NameFont()) pFont->DisplayText2(at.x, at.y, szCount, 0, &red, nullptr, &one, 3);
    }
    if (bHighlighted) DrawBrackets(at.x, at.y, bubbledraw::BracketOffset(pItem != nullptr), 1.0f);
    if (pItem && IsClairvoyable(pItem)) {
      // The mark's cycle lasts 4.8 seconds. It is hidden for the first 2.4, then rises from 0 to
      // its peak of 0.75 at 3.6 and is back at 0 at 4.8. The 0.375 shift starts the sine at its
      // lowest point, so the mark appears without a jump. All marks read the same clock and pulse
      // together.
      const double P = bubbledraw::fBracketPeriod * 4.8;
      const double e = fmod(dNow, P);
      const float fFactor =
          e < 0.5 * P ? 0.0f
                      : (float)((sin((e + 0.375 * P) / (0.5 * P) * 2.0 * M_PI) * 0.5 + 0.5) * 0.75);
      const float fGrowMark = bHighlighted ? 1.0f + 0.5f * m_pInvLayout->m_fSelectPulse : 1.0f;
      // Multiplying by the icon's alpha makes the mark of the held item fainter too, by the same
      // 0.75.
      const EVec4 mark(colour.x, colour.y, colour.z, colour.w * fFactor);
      const float fEye = bubbledraw::vEyeSize.x * 3.0f * fGrowMark;
      const float fBurst = bubbledraw::vBurstSize.x * 3.0f * fGrowMark;
      bubbledraw::Centred(bubbledraw::Handle(m_aTextures[kTEX_Eye]), at, fEye, fEye, 4, mark);
      bubbledraw::Centred(bubbledraw::Handle(m_aTextures[kTEX_Burst]), at, fBurst, fBurst, 3, mark);
    }
  }
}

void EBubbleControlHandler::DrawIndicator(const Input& in) {
  float x, y;
  PickStick(in, x, y);
  const float fLength = sqrtf(x * x + y * y);
  // Inside this dead zone no arrow is drawn; the alpha below starts from the same 0.4, so the
  // arrow fades in from nothing.
  if (fLength < 0.4f) return;
  const float a = ArcTan(y, x) * bubbledraw::kDegrees;
  const EVec2 p(150.0f * cosf(a), 90.0f * sinf(a));
  // The stick's angle is carried onto the wheel's ellipse and measured again, so the arrow points
  // at the spoke as it lies on screen. A stick at 45 degrees gives the point (106, 64), which is
  // about 31 degrees.
  const float b = ArcTan(p.y, p.x);
  const uint32_t h = bubbledraw::Handle(m_aTextures[kTEX_Arrow]);
  ESpriteManager* pSprites = bubbledraw::Sprites();
  if (!pSprites) return;
  float tw, th;
  bubbledraw::TextureSize(h, tw, th);
  // The arrow measures 67.5 by 40.5 pixels whatever the texture's size.
  const EVec2 scale(bubbledraw::vRadialExtent.x * 0.45f / tw, bubbledraw::vRadialExtent.y * 0.45f / th);
  // A stick at 0.7 gives (0.7 - 0.4) / 0.6 = 0.5; from 1.0 on the arrow is opaque.
  const EVec4 colour(1.0f, 1.0f, 1.0f, fLength < 1.0f ? (fLength - 0.4f) / 0.6f : 1.0f);
  // The pivot is the bubble's centre in screen coordinates, which is why the absolute pivot flag
  // goes with it: the arrow swings round the wheel's centre, not round its own corner.
  pSprites->AddSprite(h, 320.0f, 200.0f - th * 0.5f, 0, cg_TexFrameDefault, &colour, &bubbledraw::vBubbleCenter,
                      &scale, -b, nullptr, kSPRITEFLAG_ABSOLUTE_PIVOT);
}

void EBubbleControlHandler::DrawName(EBubbleLayout* pLayout) {
  if (!pLayout || !m_pGameApp || pLayout->GetState() == kLAYOUT_CLOSED || pLayout->m_nSelected == -1) return;
  // NameLine subtracts the slide, so this negative value starts the name on the right, where
  // SpokePosition starts the spokes.
  float fSlide = -(1.0f - pLayout->m_fScale);
  if (pLayout == m_pInvLayout && m_pInvLayout->GetCurrentWheel() < m_nPrevWheel) fSlide = -fSlide;
  if (pLayout == m_pPowerLayout) {
    bool bAny = false;
    for (int i = 0; i < m_nNumPowers; ++i) bAny = bAny || IsPowerAllowed(i);
    const int iSelected = pLayout->m_nSelected;
    // One allowed power is enough to suppress the messages below; a selected spoke without an
    // allowed power then simply shows no name.
    if (bAny) {
      if (IsPowerAllowed(iSelected))
        bubbledraw::NameLine(bubbledraw::Localised(GetPowerDisplayName(iSelected)), fSlide, 205.0f);
      return;
    }
    EScriptObject* pScript = PlayerScript();
    int iState = 0;
    if (pScript) pScript->GetTableValue("saved.CA.CALevelState", iState);
    EFont* pFont = bubbledraw::NameFont();
    if (iState > 1) {
      EArray<EString> lines(kMEMTYPE_UI);
      // Wrapped at the 0.9 scale NameLine draws with, so the measured width holds on screen. The
      // lines follow at y 205, 230, 255 and so on.
      if (pFont) pFont->WordWrap(bubbledraw::Localised("/GLZD553TO/"), 300.0f, lines, 0.9f);
      for (int i = 0; i < lines.Num(); ++i) bubbledraw::NameLine(*lines[i], fSlide, 205.0f + 25.0f * (float)i);
    } else {
      int ascent = 0, descent = 0;
      // The fixed string serves only to measure a line's height, which spaces the two texts below.
      // Without a font the height is 0, but NameLine draws nothing then either.
      const float fHeight = pFont ? pFont->GetStringHeight("No merit badges", ascent, descent) : 0.0f;
      bubbledraw::NameLine(bubbledraw::Localised("/GLZH022TO/"), fSlide, 205.0f);
      bubbledraw::NameLine(bubbledraw::Localised("/GLZH023TO/"), fSlide, 205.0f + fHeight);
    }
    return;
  }
  if (EMeshEntity* pItem = pLayout->GetSelectedItem()) {
    EScriptObject* pObject = pItem->GetScriptObject();
    const char* szName = nullptr;
    if (pObject && pObject->GetTableValue("displayName", szName) && szName)
      bubbledraw::NameLine(bubbledraw::Localised(szName), fSlide, 205.0f);
    else
      bubbledraw::NameLine(pItem->GetName(), fSlide, 205.0f);
    return;
  }
  // The selected spoke is empty. If the list holds an entity anywhere, nothing is written; the
  // message is for an inventory whose entries are all null or that has none.
  for (POSITION pos = pLayout->m_Entities.GetHeadPosition(); pos;) {
    if (pLayout->m_Entities.GetNext(pos)) return;
  }
  bubbledraw::NameLine(bubbledraw::Localised("/GLZD254TO/"), fSlide, 205.0f);
}

void EBubbleControlHandler::DrawArrows(EBubbleLayout* pLayout) {
  if (!pLayout || pLayout->GetState() == kLAYOUT_CLOSED || pLayout->m_nSelected == -1) return;
  ESpriteManager* pSprites = bubbledraw::Sprites();
  if (!pSprites) return;
  const EVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
  const EVec2 pivot(0.0f, 0.0f), scale(1.5f, 1.5f);
  // The power wheel shows just the left arrow. On the inventory, an arrow appears only when the
  // layout has a text for that side.
  bool bLeft = true, bRight = false;
  if (pLayout == m_pInvLayout) {
    bLeft = m_pInvLayout->GetLeftText() != nullptr;
    bRight = m_pInvLayout->GetRightText() != nullptr;
  }
  if (bLeft)
    pSprites->AddSprite(bubbledraw::Handle(m_aTextures[kTEX_LeftArrow]), 40.0f, 35.0f, 1, cg_TexFrameDefault, &white,
                        &pivot, &scale);
  if (bRight)
    pSprites->AddSprite(bubbledraw::Handle(m_aTextures[kTEX_RightArrow]), 500.0f, 35.0f, 1, cg_TexFrameDefault, &white,
                        &pivot, &scale);
}

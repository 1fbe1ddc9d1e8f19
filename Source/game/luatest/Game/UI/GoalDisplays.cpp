/*
 * Each read-out is a small timed state machine: an Add call resets its timers and stores the
 * localised text, and Render, called once per frame, advances the phase and draws in the same
 * pass. The two goal read-outs run on real time and clear themselves once their last phase is
 * over. The journal display runs on simulated time and holds two linked animations, the icon's
 * fade and the flight of a collected item, which brings up the icon shortly before the item
 * reaches it. Startup has to fetch the sound cues before the goal read-outs can be heard.
 */
#include "Game/UI/GoalDisplays.h"

#include <cstdio>

#include "DialogManager/DialogManager.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/HUDSupport.h"
#include "Game/UI/RankupCheering.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIMenu.h"
#include "TWGraphics/Color.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"

namespace {

EFont* GoalFont(bool bNotebook) {
  if (!AppText()) return nullptr;
  return AppText()->GetFont((unsigned)(bNotebook ? AppText()->m_iZolFont : AppText()->m_iMainFont));
}

// Returns 0 when there is no sound manager, the same value the cue fields hold before Startup.
uint32_t GoalCue(const char* szName) {
  ESoundManager* p = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  return p ? p->GetSoundCue(szName) : 0;
}

void GoalPlay(uint32_t uCue) {
  ESoundManager* p = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  if (p) p->PlaySoundCue(uCue, 0, false);
}

// Wraps the localised text of a line code with the main font at width 320.
float GoalWrap(const char* szLineCode, const EVec2& vScale, EArray<EString>& lines) {
  lines.Empty();
  EFont* pFont = GoalFont(false);
  if (!pFont || !AppText()) return 0.0f;
  char sz[255];
  // Text beyond 254 bytes is cut off.
  snprintf(sz, sizeof(sz), "%s", AppText()->LookupLocalizedString(szLineCode ? szLineCode : ""));
  return pFont->WordWrap(sz, 320.0f, lines, vScale.x);
}

uint32_t JournalIcon() { return hud::UI().GetTexture(EUserInterfaceManager::kTEX_JournalIcon); }

}  // namespace

// ---------------------------------------------------------------------------
// New goal

ENewGoalDisplay::ENewGoalDisplay()
    : m_fSlideTimer(0.0f),
      m_fDisplayTimer(0.0f),
      m_fJournalTimer(0.0f),
      m_iPhase(0),
      m_bDone(true),
      m_vTextPosition(0.0f, 0.0f),
      m_vTextColour(1.0f, 1.0f, 1.0f, 1.0f),
      m_fTextWidth(0.0f),
      m_aLines(kMEMTYPE_UI),
      m_vTextScale(0.8f, 0.8f),
      m_fJournalAlpha(0.0f),
      m_fClipFactor(1.0f),
      m_uAppearCue(0),
      m_uSlideCue(0),
      m_bSlidePlayed(false),
      m_bAppearPlayed(false),
      m_bJustAdded(false) {}

void ENewGoalDisplay::Startup() {
  m_uAppearCue = GoalCue("GoalAppear");
  m_uSlideCue = GoalCue("GoalSlide");
}

// Replaces a read-out still in progress. The alpha is restored here because ClearGoal leaves it
// alone and the previous slide-out ended at 0.
void ENewGoalDisplay::AddGoal(const char* szLineCode) {
  ClearGoal();
  m_fTextWidth = GoalWrap(szLineCode, m_vTextScale, m_aLines);
  m_bDone = false;
  m_vTextColour.w = 1.0f;
  // Holds the appear sound back until the second Render.
  m_bJustAdded = true;
}

void ENewGoalDisplay::ClearGoal() {
  m_bDone = true;
  m_aLines.Empty();
  m_fSlideTimer = m_fDisplayTimer = m_fJournalTimer = 0.0f;
  m_iPhase = 0;
  m_bSlidePlayed = m_bAppearPlayed = false;
  m_fJournalAlpha = 0.0f;
  m_fClipFactor = 1.0f;
}

// A whole run takes about 6.3 seconds: 300 ms in, 5000 held, 300 for the icon, 400 sliding out and
// 300 for the icon to fade. A phase change takes effect on the next call, while the drawing below
// uses the values just set.
void ENewGoalDisplay::Render() {
  if (m_bDone) return;
  const float dt = hud::RealMs();
  switch (m_iPhase) {
    case 0: {
      if (!m_bAppearPlayed && !m_bJustAdded) {
        GoalPlay(m_uAppearCue);
        m_bAppearPlayed = true;
      }
      m_bJustAdded = false;
      m_fSlideTimer += dt;
      float t = m_fSlideTimer / 300.0f;
      if (t > 1.0f) t = 1.0f;
      // Starts a full text width left of the screen edge: for a width of 200, x runs from -200 to
      // 320 and is 60 halfway.
      const EVec2 from(-m_fTextWidth, 110.0f), to(320.0f, 110.0f);
      m_vTextPosition = from + (to - from) * t;
      // The clamp above makes this exact comparison dependable.
      if (t == 1.0f) m_iPhase = 1;
      break;
    }
    case 1:
      m_fDisplayTimer += dt;
      if (m_fDisplayTimer / 5000.0f > 1.0f) m_iPhase = 2;
      break;
    case 2: {
      m_fJournalTimer += dt;
      float a = m_fJournalTimer / 300.0f;
      if (a > 1.0f) {
        m_iPhase = 3;
        // Phase 0 left this timer at 300 or more; kept, it would start the 400 ms slide at least
        // three quarters through.
        m_fSlideTimer = 0.0f;
        a = 1.0f;
      }
      m_fJournalAlpha = a;
      break;
    }
    case 3: {
      if (!m_bSlidePlayed) {
        GoalPlay(m_uSlideCue);
        m_bSlidePlayed = true;
      }
      m_fSlideTimer += dt;
      float t = m_fSlideTimer / 400.0f;
      if (t > 1.0f) t = 1.0f;
      const EVec2 from(320.0f, 110.0f), to(m_fTextWidth + 365.0f, 110.0f);
      m_vTextPosition = from + (to - from) * t;
      // Text width and opacity shrink together, so the lines seem to vanish into the icon.
      m_fClipFactor = 1.0f - t;
      m_vTextColour.w = 1.0f - t;
      if (t == 1.0f) {
        // Phase 2 used the same timer; without the reset the icon's fade-out would be over at
        // once.
        m_fJournalTimer = 0.0f;
        m_iPhase = 4;
      }
      break;
    }
    case 4: {
      m_fJournalTimer += dt;
      float c = m_fJournalTimer / 300.0f;
      if (c > 1.0f) {
        m_fSlideTimer = 0.0f;
        m_bDone = true;
        c = 1.0f;
      }
      m_fJournalAlpha = 1.0f - c;
      break;
    }
    default:
      break;
  }
  if (EFont* pFont = GoalFont(true)) {
    float y = m_vTextPosition.y;
    for (int i = 0; i < m_aLines.Num(); ++i) {
      // The 0.8 repeats the x scale in m_vTextScale and must change with it.
      float clip = (float)pFont->TextLength(*m_aLines[i]) * 0.8f * m_fClipFactor;
      if (clip < 0.0f) clip = 0.00001f;
      pFont->DisplayText2(m_vTextPosition.x, y, *m_aLines[i], kFONTSTYLE_CENTERED, &m_vTextColour, nullptr,
                          &m_vTextScale, 0, clip);
      y += 25.0f;
    }
  }
  if (m_fJournalAlpha > 0.0f) {
    const EVec4 vColour(1.0f, 1.0f, 1.0f, m_fJournalAlpha);
    hud::Sprite(JournalIcon(), 500.0f, 70.0f, 2, &vColour, EVec2(0.0f, 0.0f), EVec2(0.85f, 0.85f));
  }
  // Waits until after the drawing, since clearing empties the lines that were just shown.
  if (m_bDone) ClearGoal();
}

// ---------------------------------------------------------------------------
// Completed goal

ECompletedGoalDisplay::ECompletedGoalDisplay()
    : m_fSlideTimer(0.0f),
      m_fDisplayTimer(0.0f),
      m_fFadeTimer(0.0f),
      m_iPhase(0),
      m_bDone(true),
      m_vTextPosition(0.0f, 0.0f),
      m_vTextColour(1.0f, 1.0f, 1.0f, 1.0f),
      m_fTextWidth(0.0f),
      m_aLines(kMEMTYPE_UI),
      m_vTextScale(0.8f, 0.8f),
      m_fScratchTimer(0.00001f),
      m_uScratchCue(0),
      m_bScratchPlayed(false) {}

void ECompletedGoalDisplay::Startup() { m_uScratchCue = GoalCue("GoalScratch"); }

// Starts afresh even if another goal is showing, with the alpha put back after the last fade.
void ECompletedGoalDisplay::AddGoal(const char* szLineCode) {
  ClearGoal();
  m_fTextWidth = GoalWrap(szLineCode, m_vTextScale, m_aLines);
  m_bDone = false;
  m_vTextColour.w = 1.0f;
  m_fScratchTimer = 0.00001f;
}

void ECompletedGoalDisplay::ClearGoal() {
  m_bDone = true;
  m_aLines.Empty();
  m_fSlideTimer = m_fDisplayTimer = m_fFadeTimer = 0.0f;
  m_iPhase = 0;
  m_bScratchPlayed = false;
  m_fScratchTimer = 0.00001f;
}

// Handles one phase per call: 300 ms slide, 2500 ms display, then a 500 ms fade.
void ECompletedGoalDisplay::Render() {
  if (m_bDone) return;
  const float dt = hud::RealMs();
  if (m_iPhase == 1) {
    m_fDisplayTimer += dt;
    // The strike-through advances only while the text is held, so it waits for the slide to
    // finish.
    m_fScratchTimer += dt;
    if (m_fDisplayTimer / 2500.0f > 1.0f) m_iPhase = 5;
  } else if (m_iPhase == 5) {
    m_fFadeTimer += dt;
    float c = m_fFadeTimer / 500.0f;
    if (c > 1.0f) {
      m_bDone = true;
      c = 1.0f;
    }
    m_vTextColour.w = 1.0f - c;
  } else if (m_iPhase == 0) {
    m_fSlideTimer += dt;
    float t = m_fSlideTimer / 300.0f;
    if (t > 1.0f) t = 1.0f;
    const EVec2 from(-m_fTextWidth, 115.0f), to(320.0f, 115.0f);
    m_vTextPosition = from + (to - from) * t;
    if (t == 1.0f) m_iPhase = 1;
  }
  EFont* pFont = GoalFont(true);
  E2DLinesManager* pLines = AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr;
  const int n = m_aLines.Num();
  for (int i = 0; pFont && i < n; ++i) {
    const float x = m_vTextPosition.x, y = m_vTextPosition.y + 22.0f * (float)i;
    pFont->DisplayText2(x, y, *m_aLines[i], kFONTSTYLE_CENTERED, &m_vTextColour, nullptr, &m_vTextScale, 0);
    const float w = (float)pFont->TextLength(*m_aLines[i]) * 0.8f;
    // The lines share 2000 ms and are struck one after another, leaving 500 ms of the display with
    // the finished strokes. With two lines p is 1000: at 1500 ms the first is done and the second
    // half struck.
    const float p = 2000.0f / (float)n;
    float progress = (m_fScratchTimer - (float)i * p) / p;
    if (progress < 0.0f) progress = 0.0f;
    if (progress > 1.0f) progress = 1.0f;
    // One sound serves the whole goal, started when the first line is 5% struck, which is after 50
    // ms with two lines.
    if (progress > 0.05f && !m_bScratchPlayed) {
      GoalPlay(m_uScratchCue);
      m_bScratchPlayed = true;
    }
    if (pLines)
      pLines->DrawLine(EVec2(x - w / 2.0f, y - 8.0f), EVec2(x - w / 2.0f + w * progress, y - 8.0f), 0.2f,
                       EVec4(1.0f, 1.0f, 1.0f, m_vTextColour.w), 1);
  }
  if (m_bDone) ClearGoal();
}

// ---------------------------------------------------------------------------
// Journal icon and item flight

EJournalDisplay::EJournalDisplay()
    : m_fIconFadeTime(1000.0f),
      m_fIconTimer(1000.0f),
      m_fIconHoldTime(0.0f),
      m_fIconFadingOut(1.0f),
      m_hItemTexture(0),
      m_vItemStart(0.0f, 0.0f),
      m_vItemHold(0.0f, 0.0f),
      m_fItemDuration(0.0f),
      m_bItemActive(false),
      m_fItemTimer(0.0f),
      m_szLabel{},
      m_pLabel(nullptr),
      m_vIconPosition(500.0f, 234.0f),
      m_bIconShowing(false),
      m_fItemAlpha(0.0f) {}

// Drops the item in flight but leaves the icon's own fade running.
void EJournalDisplay::UnloadLevel() {
  m_hItemTexture = 0;
  m_vItemStart = m_vItemHold = EVec2(0.0f, 0.0f);
  m_fItemDuration = 0.0f;
  m_bItemActive = false;
  m_fItemTimer = 0.0f;
  m_pLabel = nullptr;
  m_fItemAlpha = 0.0f;
}

// Restarts from invisible even if the icon is already up. The hold is counted from the start of
// the fade-in: with 100 and 1200 the icon is full at 100 ms, starts to fade at 1200 and is gone at
// 1300. Keep the hold no shorter than the fade, or the icon jumps to full strength when the
// fade-out begins.
void EJournalDisplay::ShowJournalIcon(float fFadeMs, float fHoldMs) {
  m_fIconFadeTime = fFadeMs;
  m_fIconHoldTime = fHoldMs;
  m_fIconTimer = 0.0f;
  m_fIconFadingOut = 0.0f;
  m_bIconShowing = true;
}

// A new item replaces one still in flight. The label is copied into the object's own buffer, so it
// does not depend on the looked-up string staying valid.
void EJournalDisplay::AddCollectible(const char* szLineCode, unsigned hTexture, const EVec2& vStart,
                                     const EVec2& vHold, float fDurationMs) {
  m_hItemTexture = hTexture;
  m_vItemStart = vStart;
  m_vItemHold = vHold;
  m_fItemDuration = fDurationMs;
  m_bItemActive = true;
  m_fItemTimer = 0.0f;
  m_fItemAlpha = 0.0f;
  snprintf(m_szLabel, sizeof(m_szLabel), "%s",
           AppText() ? AppText()->LookupLocalizedString(szLineCode ? szLineCode : "") : "");
  m_pLabel = m_szLabel;
}

void EJournalDisplay::Render() {
  m_fIconTimer += hud::SimMs();
  // Keeps the division below valid for a zero or negative fade time.
  if (m_fIconFadeTime <= 0.0f) m_fIconFadeTime = 0.00001f;
  float f = m_fIconTimer / m_fIconFadeTime;
  if (f > 1.0f) f = 1.0f;
  const float alpha = m_fIconFadingOut != 0.0f ? 1.0f - f : f;
  // With no item in flight, GetCollectibleAlpha follows the icon's alpha. The icon's alpha was
  // worked out before this call, so an icon that the item brings up is first seen in a later
  // frame.
  if (m_bItemActive)
    ProcessCollectible();
  else
    m_fItemAlpha = alpha;
  if (alpha <= 0.0f) {
    m_bIconShowing = false;
    return;
  }
  if (m_fIconFadingOut == 0.0f && m_fIconTimer / m_fIconHoldTime >= 1.0f) {
    m_fIconFadingOut = 1.0f;
    m_fIconTimer = 0.0f;
  }
  const EVec4 vColour(1.0f, 1.0f, 1.0f, alpha);
  hud::Sprite(JournalIcon(), m_vIconPosition.x, m_vIconPosition.y, 1, &vColour, EVec2(0.0f, 0.0f),
              EVec2(0.75f, 0.75f));
}

// Splits the duration into 10% flying to the hold point, 75% holding and 15% flying into the icon.
// For 2000 ms these end at 200, 1700 and 2000. A duration of zero or less completes the three
// parts in one call.
void EJournalDisplay::ProcessCollectible() {
  const float D = m_fItemDuration;
  m_fItemTimer += hud::SimMs();
  float t1 = D > 0.0f ? m_fItemTimer / (D * 0.1f) : 1.0f;
  if (t1 > 1.0f) t1 = 1.0f;
  m_fItemAlpha = t1;
  EVec2 vPos = m_vItemStart + (m_vItemHold - m_vItemStart) * t1;
  const float s = 0.2f + (0.64f - 0.2f) * t1;
  float t2 = D > 0.0f ? (m_fItemTimer - D * 0.1f) / (D * 0.75f) : 1.0f;
  if (t2 > 1.0f) t2 = 1.0f;
  // The label waits for the picture to arrive and goes at 90% of the hold, 1550 ms in the example
  // above.
  if (t1 == 1.0f && t2 < 1.0f && m_pLabel) {
    float w, h;
    hud::TextureSize(m_hItemTexture, w, h);
    EVec2 vLabel(vPos.x + w * 0.64f / ELanguageInfo::GetUICollectibleTextAdjustment(), vPos.y + (h + 35.0f) * 0.64f);
    EArray<EString> lines(kMEMTYPE_UI);
    // Moves the label left by half its wrapped width to centre it.
    if (EFont* pFont = GoalFont(false)) vLabel.x -= pFont->WordWrap(m_pLabel, 110.0f, lines, 0.77f) / 2.0f;
    if (t2 < 0.9f && AppManagers()) {
      const EVec4 vWhite(1.0f, 1.0f, 1.0f, 1.0f);
      AppManagers()->GetDialogManager()->RenderTextBox(AppText()->m_iMainFont, &vLabel, &lines, &vWhite,
                                                  EVec2(0.77f, 0.77f), 0, false, 1, nullptr);
    }
  }
  // Starts the icon's 100 ms fade-in during the last tenth of the hold, so that with longer
  // durations it is up before the picture sets off towards it.
  if (t2 > 0.9f && !m_bIconShowing) ShowJournalIcon(100.0f, 1200.0f);
  float t3 = D > 0.0f ? (m_fItemTimer - D * 0.85f) / (D * 0.15f) : 1.0f;
  if (t3 >= 1.0f) {
    t3 = 1.0f;
    m_bItemActive = false;
    if (ERankupCheering* pBanner = hud::UI().GetRankupCheering(1)) pBanner->SetCollectibleAlpha(2000.0f, false, 1000.0f);
  }
  // Negative until the last part starts; unclamped, it would push the picture away from the icon.
  if (t3 < 0.0f) t3 = 0.0f;
  const EVec2 vIcon(m_vIconPosition.x + 6.0f, m_vIconPosition.y - 6.0f);
  // By now t1 is 1 whenever t3 is above 0, so this flight starts from the hold point.
  vPos = vPos + (vIcon - vPos) * t3;
  if (ESpriteManager* pSprites = AppManagers() ? AppManagers()->m_pSpriteManager : nullptr) {
    const EVec4 vWhite(1.0f, 1.0f, 1.0f, 1.0f);
    const EVec2 vZero(0.0f, 0.0f), vScale(s, s), vCrop(1.0f, 1.0f);
    if (m_hItemTexture)
      pSprites->AddSprite(m_hItemTexture, vPos.x, vPos.y, 0, cg_TexFrameFlipY, &vWhite, &vZero, &vScale, 0.0f, &vCrop);
  }
}

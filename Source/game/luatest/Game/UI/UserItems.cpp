/*
 * Draws on-screen counters and animates the items that fly into them. A pickup takes a slot in a
 * small ring and flies along a curve to the counter's home position, and its amount joins the
 * count on landing. A loss is queued as a negative pending change and counted down step by step.
 * The two collectible counters' Render goes through renderCounter, which advances the state, fades
 * the counter in or out and then draws icon, digits and ripple. Display-state flags decide which
 * animation runs, while the alpha, hide request and display timer decide what shows.
 */
#include "Game/UI/UserItems.h"

#include <cmath>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/UI/HUDSupport.h"
#include "Game/UI/UserInterfaceManager.h"
#include "TWMath/Matrix.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/TextureManager.h"

namespace {


// The screen point of a world point through the render camera.
EVec2 CounterToScreen(const EVec3& v) {
  // Without a render camera the point falls back to the screen's origin.
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  if (!pCamera) return EVec2(0.0f, 0.0f);
  const EVec3 s = pCamera->WorldCoordsToScreen(v, false);
  return EVec2(s.x, s.y);
}

}  // namespace

SUserItem::SUserItem()
    : m_vSpare(0.0f, 0.0f),
      m_vStart(0.0f, 0.0f, 0.0f),
      m_vScreenPos(0.0f, 0.0f),
      m_iStage(1),
      m_bActive(false),
      m_bReady(false),
      m_fTime(0.0f),
      m_fSpare(0.0f),
      m_pEntity(nullptr),
      m_iAmount(0) {}

// Starts hidden and idle. The digit pop timer begins at its full 400 ms, so the digits rest at
// normal size until a first landing resets it to 0.
EUserItems::EUserItems()
    : m_iNextSlot(0),
      m_iCount(0),
      m_iPendingChange(0),
      m_bSpareFlag(false),
      m_bPulsing(false),
      m_bHideRequest(true),
      m_fAlpha(0.0f),
      m_bPinned(false),
      m_bRippleActive(false),
      m_afRingTimes{0.0f, 0.0f, 0.0f},
      m_fSpin(0.0f),
      m_vPosition(20.0f, 10.0f),
      m_vHomePosition(0.0f, 0.0f),
      m_vPlayerPosition(0.0f, 0.0f, 0.0f),
      m_vDrawPosition(0.0f, 0.0f),
      m_fInventoryTime(0.0f),
      m_fSpareValue(0.0f),
      m_vFrameOffset(0.0f, 0.0f),
      m_fIconScale(1.0f),
      m_fCountDownTime(0.0f),
      m_fPulseTime(0.0f),
      m_fDisplayTimer(0.0f),
      m_fCameraDistance(0.0f),
      m_fDigitPopTimer(400.0f),
      m_iDisplayState(kUSERITEMS_IDLE),
      m_fRippleEndScale(0.0f),
      m_bDrawsFlyingItems(false) {}

// Unpinning cuts the counter off rather than letting it linger: with the timer at 0, the next
// show() asks for hiding at once, and the hide() after it takes the sliver of alpha back to 0.
void EUserItems::ScriptShowCollectable(bool bShow) {
  m_bPinned = bShow;
  if (!bShow) {
    m_bHideRequest = false;
    m_fAlpha = 0.0f;
    m_fDisplayTimer = 0.0f;
  }
}

// A gain starts a flight and reaches the count on landing. A loss takes no slot: it adds to the
// pending change, which frameMove works off, and shows the counter at full alpha at once.
void EUserItems::AddCollectible(int iAmount, EMeshEntity* pEntity, bool bReady) {
  initAnimation();
  // The slots are reused in a ring, so the index wraps before it is used.
  if (m_iNextSlot > kNUM_SLOTS - 1) m_iNextSlot = 0;
  if (iAmount < 0) {
    m_iPendingChange += iAmount;
    m_fAlpha = 1.0f;
    m_bHideRequest = false;
    return;
  }
  SUserItem& slot = m_aSlots[m_iNextSlot];
  // A slot still in flight is taken over: its amount counts now rather
  // than being lost with the flight.
  if (slot.m_bActive) m_iCount += slot.m_iAmount;
  slot.m_pEntity = nullptr;
  if (pEntity) {
    slot.m_pEntity = pEntity;
    slot.m_vStart = pEntity->GetPosition();
    slot.m_vStart.y -= 6.0f;
  } else {
    slot.m_vStart = EVec3(320.0f, 240.0f, 0.0f);
  }
  slot.m_iAmount = iAmount;
  slot.m_iStage = 3;
  slot.m_bActive = true;
  slot.m_fTime = 0.0f;
  slot.m_bReady = bReady;
  m_iDisplayState |= kUSERITEMS_FLIGHTS;
  ++m_iNextSlot;
  // A counter already on screen is kept there for the landing. A hidden one stays as it is until
  // the landing sets its alpha to 1.
  if (m_fAlpha > 0.0f) m_bHideRequest = false;
}

// Starts the icon's flight from the player to the home position, from the idle state alone. The
// player's position is copied here, so the path does not follow later movement. The icon starts at
// scale 0 and grows along the way.
void EUserItems::DisplayInventory(float fDistance) {
  if (m_iDisplayState != kUSERITEMS_IDLE) return;
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  if (pPlayer) m_vPlayerPosition = pPlayer->GetPosition();
  m_iDisplayState |= kUSERITEMS_INVENTORY;
  m_fCameraDistance = fDistance;
  m_bHideRequest = false;
  m_fAlpha = 1.0f;
  m_fIconScale = 0.0f;
  m_fPulseTime = 0.0f;
  m_fInventoryTime = 0.0f;
  m_fDisplayTimer = 2700.0f;
}

// Advances the inventory flight first and then the pickup flights; both can be under way in one
// frame. The camera distance given to DisplayInventory picks the inventory path.
void EUserItems::showCollectible() {
  const float dt = hud::SimMs() / 1000.0f;
  if ((m_iDisplayState & kUSERITEMS_INVENTORY) == kUSERITEMS_INVENTORY) {
    m_fInventoryTime += dt;
    const float d = m_fCameraDistance;
    EVec3 vHead(0.0f, 0.0f, 0.0f);
    EVec2 c1(0.0f, 0.0f), c2(0.0f, 0.0f);
    float fProgress = 0.0f;
    // Closer than 310 there is no flight: the counter goes straight to waiting at full icon size
    // and alpha 0, and show() fades it in over a second.
    if (d < 310.0f) {
      m_fAlpha = 0.0f;
      m_fDisplayTimer = 2700.0f;
      m_iDisplayState = (m_iDisplayState & ~7) | kUSERITEMS_WAITING;
      m_fIconScale = 1.0f;
    } else if (d < 580.0f) {
      vHead = EVec3(50.0f, 130.0f, 0.0f);
      c1 = EVec2(-300.0f, 60.0f);
      c2 = EVec2(-270.0f, -100.0f);
      // The middle range flies for 0.35 s, the far one for 0.5 s. At distance 400, 0.07 s in,
      // progress is 0.2 and so is the icon's scale.
      fProgress = m_fInventoryTime / 0.35f;
    } else {
      vHead = EVec3(-20.0f, 120.0f, 0.0f);
      c1 = EVec2(-400.0f, -200.0f);
      c2 = EVec2(-10.0f, 400.0f);
      fProgress = m_fInventoryTime / 0.5f;
    }
    if (fProgress > 1.0f) fProgress = 1.0f;
    if (d > 310.0f) {
      ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
      // The head offset is turned by the billboard matrix before the player's position is added,
      // so it stays relative to the camera's view instead of the world axes.
      if (pCamera) vHead = pCamera->GetBillboardMatrix().MulVec3(vHead);
      vHead += m_vPlayerPosition;
      const EVec2 s = CounterToScreen(vHead);
      m_fIconScale = fProgress;
      m_vDrawPosition = bezier(fProgress, s, s + c1, s + c2, m_vHomePosition);
      // Arrival is an exact comparison. It relies on progress being clamped to 1 and on the curve
      // ending exactly on the home position.
      if (m_vDrawPosition == m_vHomePosition) {
        m_fAlpha = 1.0f;
        m_fDisplayTimer = 2700.0f;
        m_iDisplayState = (m_iDisplayState & 3) ? ((m_iDisplayState & ~kUSERITEMS_INVENTORY) | kUSERITEMS_FLIGHTS)
                                                : (m_iDisplayState & ~kUSERITEMS_INVENTORY);
      }
    }
  }

  if ((m_iDisplayState & kUSERITEMS_FLIGHTS) != kUSERITEMS_FLIGHTS) return;
  bool bAnyActive = false;
  for (int i = 0; i < kNUM_SLOTS; ++i) {
    SUserItem& slot = m_aSlots[i];
    if (!slot.m_bActive) continue;
    bAnyActive = true;
    // A flight's clock starts once the slot is ready: at once without an entity or mesh, otherwise
    // when the mesh animation is done.
    if (!slot.m_pEntity) {
      slot.m_bReady = true;
    } else if (!slot.m_bReady) {
      EMesh* pMesh = slot.m_pEntity->GetMesh();
      slot.m_bReady = !pMesh || pMesh->IsMeshAnimDone();
    }
    if (!slot.m_bReady) continue;
    // Refreshed while an item flies, so the display time cannot run out before it lands.
    m_fDisplayTimer = 3000.0f;
    slot.m_fTime += dt;
    float fProgress = slot.m_fTime / 0.5f;
    if (fProgress > 1.0f) fProgress = 1.0f;
    const EVec2 s = CounterToScreen(slot.m_vStart);
    // The control points here are fixed screen points, unlike the inventory path's, which are
    // offsets from the start.
    slot.m_vScreenPos = bezier(fProgress, s, EVec2(100.0f, -180.0f), EVec2(200.0f, 700.0f), m_vHomePosition);
    m_fSpin += 2.0f * dt;
    if (slot.m_vScreenPos == m_vHomePosition) SetVarsCollectibleCollected(i);
  }
  // The frame of the last landing still counted that slot as active, so the switch to waiting
  // comes a frame later. Until then hide() refuses to fade.
  if (!bAnyActive && m_iDisplayState != kUSERITEMS_IDLE)
    m_iDisplayState = (m_iDisplayState & ~kUSERITEMS_FLIGHTS) | kUSERITEMS_WAITING;
}

// Lands one slot: its amount joins the count, the ripple and digit pop restart, and the counter
// shows at full alpha for about 3 s. Any countdown still pending is dropped.
void EUserItems::SetVarsCollectibleCollected(int iSlot) {
  SUserItem& slot = m_aSlots[iSlot];
  m_fSpin = 0.0f;
  m_bRippleActive = true;
  m_afRingTimes[0] = m_afRingTimes[1] = m_afRingTimes[2] = 0.0f;
  slot.m_fTime = 0.0f;
  m_iCount += slot.m_iAmount;
  m_iPendingChange = 0;
  m_fAlpha = 1.0f;
  m_fDisplayTimer = 3000.0f;
  slot.m_iStage = 2;
  slot.m_bActive = false;
  m_bHideRequest = false;
  m_fDigitPopTimer = 0.0f;
  slot.m_pEntity = nullptr;
}

// Fades in at 1 alpha per second while the display timer, in milliseconds, runs down. At 0 it
// raises the hide request, so the caller turns to hide() on the next frame.
void EUserItems::show() {
  m_fDisplayTimer -= hud::SimMs();
  if (m_fDisplayTimer <= 0.0f) {
    m_fDisplayTimer = 0.0f;
    m_bHideRequest = true;
  }
  m_fAlpha += hud::SimMs() / 1000.0f;
  if (m_fAlpha > 1.0f) m_fAlpha = 1.0f;
}

// Fades out at the same rate, but not while pickups are flying. It refills the timer for the next
// show(), and reaching alpha 0 returns the state to idle, which DisplayInventory needs.
void EUserItems::hide() {
  if ((m_iDisplayState & kUSERITEMS_FLIGHTS) == kUSERITEMS_FLIGHTS) return;
  m_fAlpha -= hud::SimMs() / 1000.0f;
  m_fDisplayTimer = 3000.0f;
  if (m_fAlpha <= 0.0f) {
    m_fAlpha = 0.0f;
    m_iDisplayState = kUSERITEMS_IDLE;
  }
}

void EUserItems::frameMove() {
  if (m_iDisplayState != kUSERITEMS_IDLE) showCollectible();
  // Full alpha is restored here every frame, so the hide() that follows takes off no more than one
  // frame's fade. The standing hide request lets the timer refill.
  if (m_bPinned) {
    m_bHideRequest = true;
    m_fAlpha = 1.0f;
    m_fDisplayTimer = 2700.0f;
  }
  // Below this alpha the countdown waits, so the number does not change while it can hardly be
  // seen.
  if (m_fAlpha < 0.3f) return;
  const float dt = hud::SimMs() / 1000.0f;
  // Takes off at most one per frame, and waits more than 0.03 s between steps. With a count of 5
  // and -2 pending, it shows 4, then 3, and stops. Going below 0 clamps the count and discards the
  // rest.
  if (m_iPendingChange < 0) {
    m_fCountDownTime += dt;
    if (m_fCountDownTime > 0.03f) {
      --m_iCount;
      ++m_iPendingChange;
      if (m_iCount < 0) {
        m_iCount = 0;
        m_iPendingChange = 0;
      } else {
        m_bPulsing = true;
      }
      m_fCountDownTime = 0.0f;
    }
  }
  if (m_bPulsing) {
    m_fPulseTime += dt;
    // The sine first turns negative just past t = pi/20, about 0.157 s, which ends the pulse and
    // rewinds its clock for the next one.
    if (sinf(20.0f * m_fPulseTime) * 0.3f < 0.0f) {
      m_fPulseTime = 0.0f;
      m_fIconScale = 1.0f;
      m_bPulsing = false;
    }
  }
}

// Cancels flights without adding their amounts to the count and hides the counter at once, with no
// fade.
void EUserItems::UnloadLevel() {
  m_bHideRequest = true;
  m_iDisplayState = kUSERITEMS_IDLE;
  m_fAlpha = 0.0f;
  m_fIconScale = 1.0f;
  m_fDisplayTimer = 0.0f;
  m_fInventoryTime = 0.5f;
  for (SUserItem& slot : m_aSlots) {
    if (!slot.m_bActive) continue;
    slot.m_bActive = false;
    slot.m_bReady = true;
    slot.m_fTime = 0.0f;
    slot.m_iStage = 2;
  }
}

// Lets go of dead entities in mid-flight. The flight carries on, because its start point was
// copied at pickup and a slot without an entity counts as ready.
void EUserItems::CleanupReferences() {
  for (SUserItem& slot : m_aSlots) {
    if (slot.m_bActive && slot.m_pEntity && slot.m_pEntity->IsDead()) slot.m_pEntity = nullptr;
  }
}

// The state advances even when the icon is not loaded, but fading and drawing need it. The
// inventory screen's alpha acts as a lower limit, and a boss battle then overrides it with 0, so
// these two steps must keep their order.
void EUserItems::renderCounter(uint32_t hIcon, const EVec2& vIconSize, unsigned idFlying, uint32_t hRipple, float fIconX,
                               float fNumberX) {
  frameMove();
  if (!hIcon) return;
  if (m_bHideRequest)
    hide();
  else
    show();
  EUserInterfaceManager& ui = hud::UI();
  if (ui.GetInventoryAlpha() > m_fAlpha) m_fAlpha = ui.GetInventoryAlpha();
  if (ui.GetBossBattle() > 0) m_fAlpha = 0.0f;
  if (hud::BubbleMoving() || hud::ChoiceActive()) return;

  // The frame offset is used once: it moves the position for good and is then cleared.
  m_vPosition += m_vFrameOffset;
  m_vFrameOffset = EVec2(0.0f, 0.0f);
  const float w = vIconSize.x, h = vIconSize.y;
  const EVec2 vIconPivot(w / 2.0f, h / 2.0f);
  const EVec4 vColour(1.0f, 1.0f, 1.0f, m_fAlpha);
  const float ix = (float)(int)m_vPosition.x, iy = (float)(int)m_vPosition.y;

  if (m_bDrawsFlyingItems) {
    EGameTextureManager* pTextures = AppManagers()->GetGameTextureManager();
    const uint32_t hFlying = pTextures && idFlying ? pTextures->GetTextureHandle(idFlying) : 0;
    for (const SUserItem& slot : m_aSlots) {
      if (!slot.m_bActive || !slot.m_bReady || !hFlying) continue;
      // Flying items are drawn before the alpha test and without the counter's colour, so they
      // show even while the counter itself is invisible.
      hud::Sprite(hFlying, slot.m_vScreenPos.x, slot.m_vScreenPos.y, 2, nullptr, EVec2(64.0f, 64.0f),
                  EVec2(0.6f, 0.6f), m_fSpin);
    }
  }

  const EVec2 vIconScale(m_fIconScale, m_fIconScale);
  // While the inventory flight is the sole state, the icon is drawn alone at its moving position,
  // without digits or ripple.
  if (m_iDisplayState == kUSERITEMS_INVENTORY) {
    hud::Sprite(hIcon, m_vDrawPosition.x, m_vDrawPosition.y, 2, &vColour, vIconPivot, vIconScale);
    return;
  }
  if (m_fAlpha <= 0.0f) return;

  hud::Sprite(hIcon, ix + fIconX, iy, 2, &vColour, vIconPivot, vIconScale);

  const EVec2 vDigit = ui.GetNumberTextureDimensions();
  const EVec2 vDigitPivot(vDigit.x / 2.0f, vDigit.y / 2.0f);
  float x = ix + fNumberX;
  const float y = iy + 15.0f;
  m_fDigitPopTimer += hud::SimMs();
  float t = m_fDigitPopTimer / 400.0f;
  if (t > 1.0f) t = 1.0f;
  // A half cosine that shrinks the digits back after a landing: 0.35 extra size at 0 ms, 0.175 at
  // 200 ms and 0 from 400 ms on.
  const float pop = (cosf(hud::kPI * t) + 1.0f) / 2.0f * 0.35f;
  const EVec2 vDigitScale(1.0f + pop, 1.0f + pop);
  const float step = vDigit.x / 2.0f * (1.0f + pop);
  unsigned places[4];
  // The places are filled in reverse and drawn leftwards, so the right-hand digit stays fixed as
  // the number grows. A zero handle is skipped and takes up no width.
  ui.GetNumberTexture(m_iCount, places[3], places[2], places[1], places[0]);
  for (unsigned hPlace : places) {
    if (!hPlace) continue;
    hud::Sprite(hPlace, x, y, 3, &vColour, vDigitPivot, vDigitScale);
    x -= step;
  }

  if (hRipple && m_bRippleActive) {
    const float dt = hud::SimMs() / 1000.0f;
    static const float kRingLength[3] = {0.5f, 0.7f, 1.2f};
    float p[3];
    for (int i = 0; i < 3; ++i) {
      m_afRingTimes[i] += dt;
      p[i] = m_afRingTimes[i] / kRingLength[i];
      if (p[i] > 1.0f) p[i] = 1.0f;
    }
    const EVec2 vRipplePivot(w / 4.0f, h / 4.0f);
    auto ring = [&](float fProgress) {
      const float s = bezier(fProgress, EVec2(0.9f, 0.0f), EVec2(3.8f, 0.0f), EVec2(8.0f, 0.0f),
                             EVec2(m_fRippleEndScale, 0.0f)).x;
      // A ring fades out at 45% of its length, so the 1.2 s ring is gone after 0.54 s although the
      // ripple stays active until its full time is up.
      float a = 0.45f - fProgress;
      if (a < 0.0f) a = 0.0f;
      if (a > 1.0f) a = 1.0f;
      const EVec4 vRing(1.0f, 1.0f, 1.0f, a);
      hud::Sprite(hRipple, ix + 16.0f, iy, 5, &vRing, vRipplePivot, EVec2(s, s));
    };
    ring(p[0]);
    // The second and third rings appear once the first is past a tenth of its 0.5 s, which is 0.05
    // s after landing.
    if (p[0] > 0.1f) {
      ring(p[1]);
      ring(p[2]);
    }
    if (p[2] == 1.0f) m_bRippleActive = false;
  }
}

// ---- The two collectible counters ----

void EUserItems::startCounter(const EVec2& vHome) {
  m_vHomePosition = vHome;
  setPos(m_vHomePosition);
  setup();
  m_fRippleEndScale = 15.0f;
  m_fSpin = 0.0f;
  m_iCount = 0;
  m_bDrawsFlyingItems = true;
}

EArrowHead::EArrowHead() { startCounter(EVec2(468.0f, 95.0f)); }

void EArrowHead::frameMove() {
  const int v = hud::PlayerInt("stats.arrowheads");
  // Lowers the count to the player's figure but never raises it, since gains wait for their
  // landing. During a countdown it holds off: with 10 shown, 7 owned and -3 pending, the number
  // still steps through 9 and 8.
  if (v < m_iCount && m_iPendingChange == 0) m_iCount = v;
  EUserItems::frameMove();
}

void EArrowHead::UnloadLevel() {
  m_vDrawPosition = m_vHomePosition;
  EUserItems::UnloadLevel();
}

void EArrowHead::Render() {
  const EUserInterfaceManager& ui = hud::UI();
  renderCounter(ui.GetTexture(EUserInterfaceManager::kTEX_Arrowhead),
                ui.GetTextureSize(EUserInterfaceManager::kTEX_Arrowhead), ui.GetTexture(EUserInterfaceManager::kTEX_ArrowheadSprite),
                ui.GetTexture(EUserInterfaceManager::kTEX_ArrowheadRipple), -5.0f, 50.0f);
}

EPSICards::EPSICards() { startCounter(EVec2(481.0f, 142.0f)); }

void EPSICards::frameMove() {
  const int v = hud::PlayerInt("stats.cardsInInv");
  // A figure above the count is left alone here too, so that a card still in flight is not counted
  // early.
  if (v < m_iCount) m_iCount = v;
  EUserItems::frameMove();
}

void EPSICards::UnloadLevel() {
  m_vDrawPosition = m_vHomePosition;
  EUserItems::UnloadLevel();
}

void EPSICards::Render() {
  const EUserInterfaceManager& ui = hud::UI();
  renderCounter(ui.GetTexture(EUserInterfaceManager::kTEX_PsiCard),
                ui.GetTextureSize(EUserInterfaceManager::kTEX_PsiCard), ui.GetTexture(EUserInterfaceManager::kTEX_PsiCardSprite),
                ui.GetTexture(EUserInterfaceManager::kTEX_PsiCardRipple), 0.0f, 40.0f);
}

// ---- The plain rank counter ----

void EHUDCounter::Render() {
  // Fading runs before the rank check, so a new rank starts the fade-in on the next frame. A
  // preceding hide() has left 3000 ms on the timer.
  if (m_bHideRequest)
    hide();
  else
    show();
  const int iRank = hud::PlayerInt("stats.rank");
  if (iRank != m_iLastRank) {
    m_iLastRank = iRank;
    m_bHideRequest = false;
  }
  EUserInterfaceManager& ui = hud::UI();
  const uint32_t hJournal = ui.GetTexture(EUserInterfaceManager::kTEX_JournalIcon);
  float w, h;
  hud::TextureSize(hJournal, w, h);
  const EVec4 vColour(1.0f, 1.0f, 1.0f, m_fAlpha);
  hud::Sprite(hJournal, m_vOwnPosition.x, m_vOwnPosition.y, 0, &vColour, EVec2(0.0f, 0.0f), EVec2(1.0f, 1.0f));
  const EVec2 vDigit = ui.GetNumberTextureDimensions();
  // Digits are drawn at half scale and laid out to the right, in the opposite direction to
  // renderCounter. With an icon and a digit both 32 wide, the first digit sits 21 from the icon's
  // left edge and the next 14 further on.
  float x = m_vOwnPosition.x + w + 10.0f - (vDigit.x + 10.0f) * 0.5f;
  unsigned places[4];
  ui.GetNumberTexture(iRank, places[0], places[1], places[2], places[3]);
  for (unsigned hPlace : places) {
    if (!hPlace) continue;
    hud::Sprite(hPlace, x, m_vOwnPosition.y, 0, &vColour, EVec2(vDigit.x / 2.0f, vDigit.y / 2.0f), EVec2(0.5f, 0.5f));
    x += (vDigit.x / 2.0f + 12.0f) * 0.5f;
  }
}

// The HUD's collectible counters: an icon with a number that fades in when
// something changes. A collected item's picture flies on a curve into its
// counter and counts when it lands; the inventory button flies the icons in
// from beside the player.
#pragma once

#include <cstdint>

#include "TWMath/Vector.h"
#include "TWUtil/DataArray.h"

class EMeshEntity;

// The point of the cubic Bezier curve of p0..p3 at t (0..1); exactly p3 at 1
// (GameApp.cpp holds it; the rumble fades use it too).
EVec2 bezier(float t, const EVec2& p0, const EVec2& p1, const EVec2& p2, const EVec2& p3);

// One fly-in slot of a counter.
struct SUserItem {
  SUserItem();

  EVec2 m_vSpare;
  EVec3 m_vStart;      // world point where the item was collected
  EVec2 m_vScreenPos;  // current point of the flying picture
  int m_iStage;        // 1 new, 3 in flight, 2 landed
  bool m_bActive;
  bool m_bReady;       // the collected entity's animation is done
  float m_fTime;       // seconds since the flight started
  float m_fSpare;
  EMeshEntity* m_pEntity;  // not owned
  int m_iAmount;
};

// Bits of the display state.
enum {
  kUSERITEMS_IDLE = 1,
  kUSERITEMS_FLIGHTS = 3,    // items fly: the counter does not fade out
  kUSERITEMS_INVENTORY = 5,  // the inventory fly-in runs
  kUSERITEMS_WAITING = 2,    // all flights done; waits to fade out
};

class EUserItems : public EDataElement {
public:
  enum { kNUM_SLOTS = 5 };

  EUserItems();
  virtual ~EUserItems() {}
  virtual void InitLevel() {}
  virtual void Render() {}
  virtual void UnloadLevel();
  virtual void frameMove();
  virtual void setup() {}

  void SetNumCollectibles(int n) { m_iCount = n; }
  void setPos(const EVec2& p) { m_vPosition = p; }
  void SetCutsceneHide() { m_bHideRequest = true; }
  void initAnimation() { m_fPulseTime = 0.0f; }
  // Script pinning: true keeps the counter fully up, false drops it at once.
  void ScriptShowCollectable(bool bShow);
  // An amount flies in from the entity (or the screen centre without one)
  // and counts when it lands; a negative amount counts down at once.
  void AddCollectible(int iAmount, EMeshEntity* pEntity, bool bReady);
  // Starts the inventory fly-in; fDistance is from the render camera to
  // the player.
  void DisplayInventory(float fDistance);
  void showCollectible();
  void SetVarsCollectibleCollected(int iSlot);
  void CleanupReferences();
  // Fading in (show) or out (hide) for this frame.
  void show();
  void hide();

  int GetCount() const { return m_iCount; }
  float GetAlpha() const { return m_fAlpha; }
  bool IsPinned() const { return m_bPinned; }

  int m_iNextSlot;
  int m_iCount;
  int m_iPendingChange;  // negative amount still to take off, one at a time
  bool m_bSpareFlag;
  bool m_bPulsing;
  bool m_bHideRequest;
  float m_fAlpha;
  bool m_bPinned;
  bool m_bRippleActive;
  float m_afRingTimes[3];  // seconds
  float m_fSpin;           // degrees
  EVec2 m_vPosition;
  EVec2 m_vHomePosition;
  EVec3 m_vPlayerPosition;
  EVec2 m_vDrawPosition;
  float m_fInventoryTime;  // seconds
  float m_fSpareValue;
  EVec2 m_vFrameOffset;
  float m_fIconScale;
  float m_fCountDownTime;  // seconds
  float m_fPulseTime;      // seconds
  float m_fDisplayTimer;   // ms
  float m_fCameraDistance;
  float m_fDigitPopTimer;  // ms
  SUserItem m_aSlots[kNUM_SLOTS];
  int m_iDisplayState;
  float m_fRippleEndScale;
  bool m_bDrawsFlyingItems;

protected:
  // The start shared by the two collectible counters: resting at the home
  // position, counting from 0, drawing the items that fly to them.
  void startCounter(const EVec2& vHome);
  // The drawing shared by the two collectible counters: icon and ripple
  // textures are renderer handles, the flying picture a game texture id.
  void renderCounter(uint32_t hIcon, const EVec2& vIconSize, unsigned idFlying, uint32_t hRipple, float fIconX,
                     float fNumberX);
};

// The arrowhead counter, resting at (468, 95).
class EArrowHead : public EUserItems {
public:
  EArrowHead();
  void Render() override;
  void UnloadLevel() override;
  void frameMove() override;
};

// The psi-card counter, resting at (481, 142).
class EPSICards : public EUserItems {
public:
  EPSICards();
  void Render() override;
  void UnloadLevel() override;
  void frameMove() override;
};

// A plain rank read-out beside the journal icon.
class EHUDCounter : public EUserItems {
public:
  EHUDCounter() {}
  void Render() override;
  void frameMove() override {}
  void SetPosition(const EVec2& p) { m_vOwnPosition = p; }
  void SetTexture(const char*) {}

  int m_iLastRank = 0;
  int m_iSpare = 0;
  EVec2 m_vOwnPosition = EVec2(0.0f, 0.0f);
};

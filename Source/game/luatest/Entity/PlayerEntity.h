// The player, its thought-bubble companion and the ball trail: class
// records; the player code fills them.
#pragma once

#include <cstdint>

#include "TWMath/Vector.h"
#include "TWUtil/String.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

class EKnapsackEntity;
class EThoughtBubbleEntity;

class EPlayerEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(EPlayerEntity)
public:
  EPlayerEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}

  // Confusion (the power's effect on the player): the on-foot and ball
  // modes reverse the movement stick while it lasts.
  bool IsConfused() const { return m_bConfused; }
  void SetConfused(bool bConfused) { m_bConfused = bConfused; }
  // The footstep dust; the player has none to switch.
  void EnableDust(bool) {}
  // Puts the player in an action (a kAS_ value) without running it.
  void SetCurrentAction(int iAction) { SetCurActionNumber(iAction); }

  // The companion bubble and the backpack; null until the player code makes them.
  EThoughtBubbleEntity* GetBubble() const { return m_pBubble; }
  EKnapsackEntity* GetKnapsack() const { return m_pKnapsack; }
  // Whether this hit of the physics step threw the player off the ball.
  virtual bool MaybeFallOffBall(EPhysics::ECollideEx&) { return false; }
  // While set, wall hits never throw the player off the ball.
  bool IsNoFallOffBall() const { return m_bNoFallOffBall; }
  void SetNoFallOffBall(bool bOn) { m_bNoFallOffBall = bOn; }
  // The material number of the climbing wall the hands last touched (0: none).
  uint8_t GetWallMaterial() const { return m_nWallMaterial; }
  void SetWallMaterial(uint8_t n) { m_nWallMaterial = n; }

  // Lock-on (z-lock) on a target.
  bool IsZLock() const { return m_bZLock; }
  void SetZLock(bool bOn) { m_bZLock = bOn; }
  // The look box: SetLookBox sets the first two extents; the third is
  // written directly.
  void SetLookBox(float fFirst, float fSecond) {
    m_vLookBox.x = fFirst;
    m_vLookBox.y = fSecond;
  }
  const EVec3& GetLookBox() const { return m_vLookBox; }
  void SetLookBoxThird(float f) { m_vLookBox.z = f; }

  // Extra idle animations: the two switches hold for the whole list.
  void AddCustomIdle(const char* szAnim, bool bExclusive, bool bOnBeat);
  void ClearCustomIdles();
  int GetNumCustomIdles() const { return m_aCustomIdles.Num(); }
  const char* GetCustomIdle(int i) const { return *m_aCustomIdles[i]; }
  bool CustomIdlesExclusive() const { return m_bCustomIdlesExclusive; }
  bool CustomIdlesOnBeat() const { return m_bCustomIdlesOnBeat; }
  // A beat of the music reached the player: an idle waiting for one may
  // start. The idle step takes the flag.
  void onSoundCallback(unsigned uValue) override;
  bool HasBeat() const { return m_bBeat; }
  void TakeBeat() { m_bBeat = false; }

protected:
  EThoughtBubbleEntity* m_pBubble = nullptr;
  EKnapsackEntity* m_pKnapsack = nullptr;

private:
  bool m_bConfused = false;
  uint8_t m_nWallMaterial = 0;
  bool m_bNoFallOffBall = false;
  bool m_bZLock = false;
  bool m_bBeat = false;
  bool m_bCustomIdlesExclusive = false;
  bool m_bCustomIdlesOnBeat = false;
  EVec3 m_vLookBox = EVec3(250.0f, 700.0f, 1000.0f);
  EArray<EString> m_aCustomIdles{kMEMTYPE_Entity};
};

class EThoughtBubbleEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(EThoughtBubbleEntity)
public:
  EThoughtBubbleEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}

  // The player's movement since the bubble's last frame.
  void AddPlayerMovement(const EVec3& v) { m_vPlayerMovement = m_vPlayerMovement + v; }
  const EVec3& GetPlayerMovement() const { return m_vPlayerMovement; }

private:
  EVec3 m_vPlayerMovement = EVec3(0.0f, 0.0f, 0.0f);
};

class EBallTrailEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(EBallTrailEntity)
public:
  EBallTrailEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}
};

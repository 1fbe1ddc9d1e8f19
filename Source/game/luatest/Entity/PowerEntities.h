// The entities of the psychic powers and the knapsack: class records; the
// power code fills them.
#pragma once

#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "Entity/TeleKinesisEntity.h"

class EPsiBlastEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(EPsiBlastEntity)
public:
  EPsiBlastEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}
  // The charge in seconds (kept in milliseconds).
  float GetCurrentCharge() const { return m_fTime * 0.001f; }
  float m_fTime = 0.0f;
};


class EFirestartingEntity : public EEntity {
  DECLARE_ENTITY_CLASS(EFirestartingEntity)
public:
  EFirestartingEntity(EDomain* pDomain, const char* szName) : EEntity(pDomain, szName) {}
  // A fire started away from the player, the punched balloon and the
  // return to idle; no fire burns yet. Slamming the ground has no
  // behaviour: it only says so.
  static void StartAFire(const EVec3&, bool) {}
  static void PunchBalloon() {}
  static void Reset() {}
  static void SlamGround();
  void RequestRender() override {}
  void RunAffectors() override {}
};

class EInvisibilityEntity : public EEntity {
  DECLARE_ENTITY_CLASS(EInvisibilityEntity)
public:
  EInvisibilityEntity(EDomain* pDomain, const char* szName) : EEntity(pDomain, szName) {}
  // Fades an entity out (for the time, -1 until removed) and back in, and
  // the hop of a scripted source through the lasso; nothing fades yet.
  static void AddEntity(EMeshEntity*, float) {}
  static void RemoveEntity(EMeshEntity*) {}
  static void HopThroughLasso() {}
  // Ends the player's invisibility power.
  static void EndInvisibility() {}
  void RequestRender() override {}
  void RunAffectors() override {}
};

class CSpringMassSystem;
class ESkelAnim;

// The player's backpack: a small spring-mass system pushed by the
// acceleration of the player's spine drives two pack animations.
class EKnapsackEntity : public EEntity {
  DECLARE_ENTITY_CLASS(EKnapsackEntity)
public:
  EKnapsackEntity(EDomain* pDomain, const char* szName) : EEntity(pDomain, szName) {}
  ~EKnapsackEntity() override;

  void InitEntity(EDomain* pDomain) override;
  void ProcessFrame(float fFrameMS) override;
  void RequestRender() override {}
  void RunAffectors() override {}

  // The player's physics hands over where the pack hangs each move (the
  // world position of the spine) and the move's step in seconds.
  virtual void UpdatePosition(const EVec3& vAnchor, float dt);
  // The push on the free mass, sideways and up.
  void deflect(float fSide, float fUp);
  // Loads the pack's animations on the player's mesh.
  void InitAnims();
  // Cutscenes hold the pack still.
  void DisableBounce(bool bDisable) { m_bBounceDisabled = bDisable; }
  bool IsBounceDisabled() const { return m_bBounceDisabled; }

  CSpringMassSystem* GetSpringSystem() const { return m_pSystem; }
  ESkelAnim* GetUpDownAnim() const { return m_pUpDownAnim; }
  ESkelAnim* GetLeftRightAnim() const { return m_pLeftRightAnim; }
  float GetUpDownFrame() const { return m_fUpDownFrame; }
  float GetLeftRightFrame() const { return m_fLeftRightFrame; }
  // The two frames for the free mass at (x, y) with range r: left-right
  // first, up-down second; both 1 at rest.
  static void FramesFor(float x, float y, float r, float& fLeftRight, float& fUpDown);

private:
  bool m_bBounceDisabled = false;
  CSpringMassSystem* m_pSystem = nullptr;
  bool m_bHasAnchor = false;
  EVec3 m_vPrevAnchor = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vPrevAnchorVelocity = EVec3(0.0f, 0.0f, 0.0f);
  ESkelAnim* m_pUpDownAnim = nullptr;
  float m_fUpDownFrame = 1.0f;
  ESkelAnim* m_pLeftRightAnim = nullptr;
  float m_fLeftRightFrame = 1.0f;
  // Whether the rest frame was written since the frame last left the rest
  // band, per animation.
  bool m_bUpDownAtRest = false;
  bool m_bLeftRightAtRest = false;
};

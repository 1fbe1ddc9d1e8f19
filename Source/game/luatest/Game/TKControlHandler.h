// Telekinesis: the player stands and steers one of three claws that takes
// the object he looked at (or roams for one), carries it under a projected
// reticle and drops it or throws it along a ballistic path.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"

class ELight;
class EMeshEntity;
class EPlayerEntity;
class ETelekinesisEntity;

class ETKControlHandler : public EControlHandler {
public:
  enum { kNUM_CLAWS = 3 };

  explicit ETKControlHandler(GameApp* pGameApp);
  ~ETKControlHandler() override;
  void CleanupReferences() override;
  void LevelCleanup() override;
  bool Activate(void* pData) override;
  bool Deactivate() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_TELEKINESIS; }
  const char* Name() override { return "Telekinesis"; }
  void HandleControls_Internal(Input& in) override;

  // The three claws of the game, made once with the entities.
  void CreateClaws();
  void DestroyClaws();
  // The level's own claw meshes, switched on load and off on unload.
  void LoadMeshes(const char* szLevel);
  void UnloadMeshes(const char* szLevel);

  // Whether a quick-pick button holding the power was pressed this frame.
  bool IsActivationPressed(const Input& in, int iPower);
  // Whether this frame ends the hold.
  bool ShouldCancel(const Input& in);
  // The entity's "Telekinesis" value (0 without one).
  static int GetTKValue(EMeshEntity* pEntity);
  // Whether a busy claw holds the entity (or what it hangs from); claws
  // still settling a throw count only without bIgnoreSettling.
  bool TargetAlreadyTKed(EMeshEntity* pEntity, bool bIgnoreSettling);
  // Moves the active index to an idle claw, at most three steps; false when
  // all are busy.
  bool ActivateClaw();
  ETelekinesisEntity* GetActiveClaw() const { return m_apClaws[m_iActiveClaw]; }
  ETelekinesisEntity* GetClaw(int i) const { return m_apClaws[i]; }
  bool GetRequireTarget() const { return m_bRequireTarget; }
  void SetPlayerFace(bool b) { m_bPlayerFace = b; }
  void SetRequireTarget(bool b) { m_bRequireTarget = b; }
  void SetRequireHeldButton(bool b) { m_bRequireHeldButton = b; }
  void SetOldWay(bool b) { m_bOldWay = b; }
  bool GetPlayerFace() const { return m_bPlayerFace; }
  bool GetRequireHeldButton() const { return m_bRequireHeldButton; }
  bool GetOldWay() const { return m_bOldWay; }
  // Turns the player toward the claw's camera target.
  void PointAtClaw(float dt);
  unsigned GetHoldingLoop() const { return m_uHoldingLoop; }
  EMeshEntity* GetLookTarget() const { return m_pLookTarget; }

  // The pitch of the telekinesis ambient sound, set by the claw as it aims.
  void SetAmbientPitch(float fValue);
  // Whether telekinesis can take the entity: its script's "Telekinesis" is
  // not 0 and it collides as spheres, or, in carry mode, it is no collider.
  static bool TestEntityForTKAbility(EMeshEntity* pEntity);

  // Carry mode: the claw roams over objects and takes what lies under it.
  static bool sm_bCarry;
  // The claw follows the ground (read by the claw only).
  static bool sm_bGroundFollow;
  // The reticle light, placed by the claw in standard mode; it exists only
  // while the mode is active.
  static ELight* sm_pLight;

private:
  // The activation fails: the on-foot mode takes over and the player stands.
  bool FailActivation(bool bSwitch);
  void Stand();
  void SwitchToNext();
  void DropTarget(ETelekinesisEntity* K, EMeshEntity* T);
  void Throw(ETelekinesisEntity* K, EMeshEntity* T, int iValue);
  void MakeReticle();
  void FreeReticle();

  ETelekinesisEntity* m_apClaws[kNUM_CLAWS] = {nullptr, nullptr, nullptr};
  ETelekinesisEntity* m_pActiveClaw = nullptr;
  int m_iActiveClaw = 0;
  EMeshEntity* m_pLookTarget = nullptr;
  EPlayerEntity* m_pPlayer = nullptr;
  float m_fMinDistance = 100.0f;
  float m_fMaxDistance = 1000.0f;
  bool m_bPlayerFace = false;
  bool m_bRequireHeldButton = true;
  bool m_bRequireTarget = true;
  bool m_bOldWay = false;
  bool m_bActivationLatch = false;
  EMeshEntity* m_pSavedSecondary = nullptr;
  uint32_t m_dwSavedSecondaryFlags = 0;
  EMeshEntity* m_pSavedTertiary = nullptr;
  unsigned m_uHoldingLoop = 0;
  // Between an activation that succeeded and the next deactivation.
  bool m_bHolding = false;
};

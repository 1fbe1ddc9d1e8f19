// The player, its thought-bubble companion and the ball trail: class
// records; the player code fills them.
#pragma once

#include <cstddef>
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

  // ---- Entity slots ----
  void InitEntity(EDomain* pDomain) override;
  void CleanupReferences() override;
  void onActionChanged() override;
  void InternalDelayedDelete() override;
  // The player's own physics, with its triangle cache.
  void ResetPhysics() override;
  // A beat of the music reached the player: an idle waiting for one may
  // start.
  void onSoundCallback(unsigned uValue) override;
  void ProcessFrame(float fFrameMS) override;
  bool GetAlternateAnim(const char* szName, EString& sOutName, float& fOutSpeed) override;
  bool Action_PlayRandomIdle(EActionPos& pos) override;
  // The drawn transform: the physics' one leaned, offset, lifted over the
  // ball and scaled.
  void GetMeshTrans(EMat4& mOut) override;
  void GetCandidateLookTargets(ETempArray<LookTarget>& aOut, float& fMaxInterest, unsigned dwRequiredFlag,
                               const EVec3* pDir, const EVec3* pRefPos) override;
  // Final: the candidate search applies this test inline.
  bool CanHoldLookTarget(EEntity* pEntity) final;
  void SetLookTarget(EEntity* pTarget, bool bFixed, bool bTemporary) override;

  // ---- Set-up ----
  // Loads the mesh, constrains the hat and the pack and restarts the
  // animation that played; false (nothing else done) when the mesh fails.
  bool SetupMesh(const char* szMesh, DATATYPE eType, bool bStandStill);
  // Start of the game and of every level.
  void Reset();
  void OnUnloadLevel();
  void CreateEmitters();
  void SetupEmitters();
  EEntity* GetEmitterA() const { return m_pEmitterA; }
  EEntity* GetEmitterB() const { return m_pEmitterB; }

  // Confusion (the power's effect on the player): the on-foot and ball
  // modes reverse the movement stick while it lasts.
  bool IsConfused() const { return m_bConfused; }
  void SetConfused(bool bConfused) { m_bConfused = bConfused; }
  void EnableJumping(bool b) { m_bJumpingEnabled = b; }
  bool IsJumpingEnabled() const { return m_bJumpingEnabled; }
  void SetMovementScale(float f) { m_fMovementScale = f; }
  float GetMovementScale() const { return m_fMovementScale; }
  void DisableFallOffBall(bool b) { m_bFallOffBallDisabled = b; }
  void SetDefaultPower(int iPower) { m_iDefaultPower = iPower; }
  int GetDefaultPower() const { return m_iDefaultPower; }
  // The footstep dust; the player has none to switch.
  void EnableDust(bool) {}
  // Puts the player in an action (a kAS_ value) without running it.
  void SetCurrentAction(int iAction) { SetCurActionNumber(iAction); }
  // True when the script's "HeldItem" names something.
  bool HasHeldItem() const;

  // ---- Lean and offset ----
  void SetTiltParams(float fSpeed, float fReturnSpeed);
  // The up direction to lean toward this frame (zero: none).
  void SetDesiredTilt(const EVec3& vTilt, bool bWorldSpace) {
    m_vDesiredTilt = vTilt;
    m_bTiltWorldSpace = bWorldSpace;
  }
  void SetCurrentOffset(const EVec3& v) { m_vCurrentOffset = v; }
  const EVec3& GetDesiredTilt() const { return m_vDesiredTilt; }
  const EVec3& GetCurrentTilt() const { return m_vCurrentTilt; }
  const EVec3& GetCurrentOffset() const { return m_vCurrentOffset; }

  // The companion bubble and the backpack; null until InitEntity makes them.
  EThoughtBubbleEntity* GetBubble() const { return m_pBubble; }
  EKnapsackEntity* GetKnapsack() const { return m_pKnapsack; }
  // Whether this hit of the physics step threw the player off the ball.
  virtual bool MaybeFallOffBall(EPhysics::ECollideEx& c);
  bool IsFallOffBallDisabled() const { return m_bFallOffBallDisabled; }
  // The material number of the climbing wall the hands last touched (0: none).
  uint8_t GetWallMaterial() const { return m_nWallMaterial; }
  void SetWallMaterial(uint8_t n) { m_nWallMaterial = n; }

  // A pole let go of is not grabbed again for the given seconds.
  void IgnorePole(EEntity* pPole, float fSeconds);
  bool IsIgnoringPole(EEntity* pPole) const;
  // Where psi blasts start: in front of the head, aimed at the look target.
  EVec3 GetPsiBlastSource();

  // ---- Look targets and lock-on ----
  bool IsZLock() const { return m_bZLock; }
  void SetZLock(bool bOn);
  // True when the entity lies outside the look box (in the player's frame,
  // or in the frame of the direction, which doubles the width).
  bool OutOfSight(EEntity* pEntity, const EVec3* pDir, const EVec3* pRefPos);
  // The look box: half width, half height, and the search distance.
  void SetLookBox(float fHalfWidth, float fHalfHeight) {
    m_vLookBox.x = fHalfWidth;
    m_vLookBox.y = fHalfHeight;
  }
  const EVec3& GetLookBox() const { return m_vLookBox; }
  void SetLookBoxThird(float f) { m_vLookBox.z = f; }
  void SetLookTargetSearchDist(float f) { m_vLookBox.z = f; }

  // ---- Idles ----
  // Extra idle animations: the two switches (custom only, wait for a beat)
  // hold for the whole list.
  void AddCustomIdle(const char* szAnim, bool bExclusive, bool bOnBeat);
  void ClearCustomIdles();
  int GetNumCustomIdles() const { return m_aCustomIdles.Num(); }
  const char* GetCustomIdle(int i) const { return *m_aCustomIdles[i]; }
  bool CustomIdlesExclusive() const { return m_bCustomIdlesExclusive; }
  bool CustomIdlesOnBeat() const { return m_bCustomIdlesOnBeat; }
  bool HasBeat() const { return m_bBeat; }
  void TakeBeat() { m_bBeat = false; }
  // The next idle to play (null: none); bFirst starts an idle item.
  const char* GetIdle(bool bFirst);
  // The dance step of a state: its name, and the state advanced with the
  // random number that picks the next random step.
  static const char* NextDanceStep(uint32_t& uState, uint32_t uRandom);
  static const char* const kDefaultIdles[9];

  // Dust and slide sound shown by the script.
  bool IsDustOn() const { return m_bDustOn; }
  bool IsSlideSoundOn() const { return m_bSlideSoundOn; }

protected:
  EThoughtBubbleEntity* m_pBubble = nullptr;
  EKnapsackEntity* m_pKnapsack = nullptr;

private:
  void ProcessFrame_TiltAndOffset(float dt);
  void ProcessFrame_DustFX();
  void ProcessFrame_DefaultBlendAnim();
  // The animation to restart after a mesh load, or empty.
  void ChooseRestartAnim(bool bStandStill, char* szOut, size_t uSize);
  // The hat and pack constraints: a missing skeleton or joint is traced
  // and that constraint skipped.
  void ConstrainAttachments();
  // The look box placed for one search: its frame (the player's, or the
  // direction's at the origin), the way into it and its half sizes.
  struct LookFrame {
    EMat4 mFrame, mToLocal;
    EVec3 vOrigin, vHalf;
    // Strictly inside the box on all three axes.
    bool Inside(const EVec3& vPos) const;
  };
  LookFrame GetLookFrame(const EVec3* pDir, const EVec3* pRefPos);

  EEntity* m_pEmitterA = nullptr;
  EEntity* m_pEmitterB = nullptr;
  float m_fMovementScale = 1.0f;
  bool m_bFallOffBallDisabled = false;
  uint8_t m_nWallMaterial = 0;
  int m_iDefaultPower = -1;
  EEntity* m_pIgnoredPole = nullptr;
  float m_fPoleIgnoredUntil = 0.0f;
  bool m_bTiltWorldSpace = false;
  uint32_t m_uDanceState = 0;
  uint32_t m_uDanceRandom = 0;
  EVec3 m_vCurrentOffset = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vDesiredTilt = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vCurrentTilt = EVec3(0.0f, 0.0f, 0.0f);
  float m_fTiltSpeed = 3.0f;
  float m_fTiltReturnSpeed = 3.0f;
  bool m_bZLock = false;
  bool m_bConfused = false;
  bool m_bJumpingEnabled = true;
  bool m_bDustOn = false;
  bool m_bSlideSoundOn = false;
  bool m_bBeat = false;
  bool m_bCustomIdlesExclusive = false;
  bool m_bCustomIdlesOnBeat = false;
  // Half width, half height, search distance.
  EVec3 m_vLookBox = EVec3(250.0f, 700.0f, 1000.0f);
  EArray<EString> m_aCustomIdles{kMEMTYPE_Entity};
};

class ELineParticleEntity;
class ESoftLineParticleEntity;
class EBallTrailEntity;

// The player's companion: a ball to ride, a parachute to float under, a
// spring for the double jump and the thought cloud of the power choice.
class EThoughtBubbleEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(EThoughtBubbleEntity)
public:
  EThoughtBubbleEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}

  // ---- Entity slots ----
  void InitEntity(EDomain* pDomain) override;
  void SetupDefaultCollision() override;
  void CleanupReferences() override;
  void onActionChanged() override;
  void InternalDelayedDelete() override;
  void ProcessFrame(float fFrameMS) override;
  void RequestRender() override { EMeshEntity::RequestRender(); }
  // The drawn ball, squashed along the ground normal about its bottom.
  void GetMeshTrans(EMat4& mOut) override;

  // Back to the state of a level start: invisible and inactive.
  void ResetThoughtBubble();
  void SetThinking(bool bOn);
  void EnableLight();
  void StartDimming() { m_bDimming = true; }
  bool IsDimming() const { return m_bDimming; }
  void SetTrail(EBallTrailEntity* pTrail);
  void EnableTrail(bool bOn);
  EBallTrailEntity* GetTrail() const { return m_pTrail; }
  // The player (null when the application has none).
  EPlayerEntity* GetOwner() const;

  // The player's movement since the bubble's last frame.
  void AddPlayerMovement(const EVec3& v) { m_vPlayerMovement = m_vPlayerMovement + v; }
  const EVec3& GetPlayerMovement() const { return m_vPlayerMovement; }
  const EVec3& GetPlayerVelocity() const { return m_vPlayerVelocity; }
  const EVec3& GetPlayerAcceleration() const { return m_vPlayerAcceleration; }
  // How squashed the ball is (1: round) and how fast that changes.
  float GetSquish() const { return m_fSquish; }
  void SetSquish(float f) { m_fSquish = f; }
  float GetSquishP() const { return m_fSquishP; }
  void SetSquishP(float f) { m_fSquishP = f; }
  float GetSize() const { return m_fSize; }
  float GetAverageSpeed_ForSpikyBall() const { return m_fAverageSpeed; }
  bool IsAirborne() const { return m_bAirborne; }

  ELineParticleEntity* GetRollEmitter() const { return m_pRollEmitter; }
  ELineParticleEntity* GetSpiroEmitter() const { return m_pSpiroEmitter; }
  ESoftLineParticleEntity* GetSubCloudEmitter(int i) const { return m_apSubCloudEmitters[i]; }
  ELineParticleEntity* GetJumpEmitter() const { return m_pJumpEmitter; }

  // The scale and the distance from the camera of the thought cloud for a
  // field of view in degrees.
  static void CloudScaleAndDistance(float fFov, float& fScale, float& fDistance) {
    fScale = 2.0f - fFov / 150.0f;
    fDistance = (1.0f - fFov / 150.0f) * 1100.0f + 350.0f;
  }
  // Draws the thought cloud before the current camera.
  void RenderScreenThoughtCloud();
  // Where the light sits: the joint "bubbleJA_1", else the second child
  // mesh, else the origin.
  EVec3 GetLightPosition();
  // Whether the player rides the ball now.
  static bool IsRidingBall(EPlayerEntity* pPlayer);

private:
  void CreateEmitters();
  void ProcessFrame_MaybeAttachToPlayer(float dt);
  void ProcessFrame_UpdateSquish(float dt);
  void ProcessFrame_MoveLight();
  void ProcessFrame_DimLight();
  void ProcessFrame_ParticleFX();

  ELineParticleEntity* m_pRollEmitter = nullptr;
  ELineParticleEntity* m_pSpiroEmitter = nullptr;
  ESoftLineParticleEntity* m_apSubCloudEmitters[3] = {nullptr, nullptr, nullptr};
  ELineParticleEntity* m_pJumpEmitter = nullptr;
  EBallTrailEntity* m_pTrail = nullptr;
  EVec3 m_vPlayerMovement = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vPlayerVelocity = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vPlayerAcceleration = EVec3(0.0f, 0.0f, 0.0f);
  float m_fAverageSpeed = 0.0f;
  float m_fSize = 1.0f;
  float m_fSquish = 1.0f;
  float m_fSquishP = 0.0f;
  bool m_bAirborne = false;
  bool m_bDimming = false;
};

// One ball of the companion's tail.
struct MiniBall {
  MiniBall(EBallTrailEntity* pTrail, float fScale);
  ~MiniBall();
  MiniBall(const MiniBall&) = delete;
  MiniBall& operator=(const MiniBall&) = delete;

  float m_fRestDistance = 45.0f;
  EVec3 m_vPosition = EVec3(0.0f, 0.0f, 0.0f);
  float m_fStretchSpeed = 0.0f;
  EMesh* m_pMesh = nullptr;  // owned instance of the trail's mesh
  EBallTrailEntity* m_pTrail = nullptr;
};

// The companion's tail: three spring-linked balls that curl behind it and
// rest on the ground.
class EBallTrailEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(EBallTrailEntity)
public:
  EBallTrailEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}
  ~EBallTrailEntity() override;

  void InitEntity(EDomain* pDomain) override;
  void SetupDefaultCollision() override;
  void ProcessFrame(float fFrameMS) override;
  void RequestRender() override;

  void SetOwner(EThoughtBubbleEntity* pOwner) { m_pOwner = pOwner; }
  EThoughtBubbleEntity* GetOwner() const { return m_pOwner; }
  EVec3 GetAttachPos() const;
  void SetEnabled(bool bOn);
  bool IsEnabled() const { return m_bEnabled; }
  void SetTrailTexture(unsigned hTexture);
  void SetNumMeshes(int n);
  int GetNumMeshes() const { return m_aBalls.Num(); }
  const MiniBall& GetBall(int i) const { return *m_aBalls[i]; }
  MiniBall& GetBall(int i) { return *m_aBalls[i]; }

  // Swings the link from -> to a fraction rate x h of the way toward the
  // direction, keeping its length.
  static EVec3 _ExpSlerp(const EVec3& vFrom, const EVec3& vTo, const EVec3& vDirection, float fRate, float h);

private:
  EThoughtBubbleEntity* m_pOwner = nullptr;
  bool m_bEnabled = false;
  EArray<MiniBall*> m_aBalls{kMEMTYPE_Entity};
  float m_fStiffness = 200.0f;
  float m_fDampingRatio = 0.7f;
  float m_fTurnRate = 2.0f;
  float m_fWobbleAmplitude = 0.3f;
  // The texture the balls show (0: the mesh's own).
  unsigned m_hTrailTexture = 0;
};

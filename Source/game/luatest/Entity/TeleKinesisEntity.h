// The telekinesis claw: an invisible mover that reaches out from the player
// (or a fixed source), closes on a target, lifts, holds and lets it go. What
// shows of it is a hand that grips the target, an arrow marker, a point
// light and, in carry mode, hand-drawn lines of its arc and skeleton.
#pragma once

#include <cstdint>

#include "TWMath/Matrix.h"
#include "TWMath/Vector.h"
#include "VERirezo/MeshEntity.h"

class ELineParticleEntity;

enum TKState : int32_t {
  kTKSTATE_IDLE = 0,
  kTKSTATE_FORM = 1,
  kTKSTATE_REACH = 2,
  kTKSTATE_GRAB = 3,
  kTKSTATE_LIFT = 4,
  kTKSTATE_ROAM = 5,
  kTKSTATE_HOLD = 6,
  kTKSTATE_DROP = 7,
  kTKSTATE_THROW = 8,
  kTKSTATE_SETTLE = 9,
};

class ETelekinesisEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(ETelekinesisEntity)
public:
  ETelekinesisEntity(EDomain* pDomain, const char* szName);

  // ---- Entity slots ----
  void InitEntity(EDomain* pDomain) override;
  void CleanupReferences() override;
  void AttractModeReset() override {}
  void InternalDelayedDelete() override;
  void ProcessFrame(float fFrameMS) override;
  // The claw itself is never drawn: its arc and hand are.
  void RequestRender() override {}

  // ---- Level meshes ----
  void LoadMeshes(const char* szLevel);
  void UnloadMeshes(const char* szLevel);

  // ---- States ----
  // True when the claw is now in the state; false when the change is
  // refused (the old state stays).
  bool SetState(TKState eState);
  TKState GetState() const { return m_eState; }

  // ---- Target and source ----
  void SetTargetEntity(EMeshEntity* pTarget);
  EMeshEntity* GetTargetEntity() const { return m_pTarget; }
  void GrabTarget();
  void ReleaseTarget(bool bForce);
  void TargetCollided() {}
  void SetPlayerSource() { m_bPlayerSource = true; }
  void SetSourcePos(const EVec3& v) {
    m_bPlayerSource = false;
    m_vSourcePos = v;
  }
  bool IsPlayerSource() const { return m_bPlayerSource; }
  const EVec3& GetSourcePos() const { return m_vSourcePos; }
  // The first telekinesis-able mesh entity of the level lying below the
  // claw within a 50-unit square round it, or null.
  EMeshEntity* FindTargetUnderClaw();

  // ---- Bubble hand-off ----
  void PunchBalloon();
  void OpenClaw();
  void HideBubble();

  // ---- Arc, light and pose ----
  void CalculateArc(EVec3* pPoints, int iCount, const EVec3& vFrom, const EVec3& vTo, bool bWobble);
  EVec3 FindInterimArcPos(const EVec3& vFrom, const EVec3& vTo, float t);
  void RenderRuziArc();
  void RotateClaw(EVec3& vDir, float fSpinRate);
  void RotateClaw(const EVec3& vDir, float fSpinRate) {
    EVec3 v = vDir;
    RotateClaw(v, fSpinRate);
  }
  bool MoveToward(EVec3& vPoint, float fSpinRate);
  void AddLight();
  void DeleteLight();
  void DimLight();

  // ---- Carrying, throwing and settling ----
  // Moves the claw for this frame by the steering (dir in world space, input
  // its strength; vertical and spin count in carry mode only).
  void AdjustPosition(float fInput, EVec3& vDir, float fVertical, float fSpin);
  // The snapping state machine; bends the steering toward the snap point.
  void SnapInput(float& fInput, EVec3& vDir);
  // The empty claw's new position, crawling over surfaces; may turn dir.
  EVec3 FreeRoamIncremental(EVec3& vDir, float dt, float fInput, float fSpeed);
  // Moves the camera target toward the point at up to 1500 units a second.
  void AdjustCameraTarget(float dt, const EVec3& vDestination);
  // Where the held object should go: the point its script asks for in
  // "TKDesiredX/Y/Z" (all three), else the apparent destination.
  EVec3 GetDestination() const;
  bool AllowedToDrop();
  // The target went away (or is being taken away).
  void TargetRemoved(EEntity* pEntity, bool bRelease);
  // Switches snapping on (a name) or off (null or empty).
  void SetSnapEntityType(const char* szName);
  const char* GetSnapEntityType() const { return m_szSnapEntityType; }
  bool IsSnapTypeSet() const { return m_bSnapTypeSet; }
  // Leaves the held target where its attachment to the hand puts it.
  void PositionTargetInHolder() {}
  // Aims a throw: the claw's new position; the aim results are recorded.
  EVec3 PrecomputeTrajectory(EVec3& vDir, float dt, float fInput, float fSpeed);
  // Keeps vTo within the maximum distance of vFrom.
  void BoundTargetDistance(float dt, const EVec3& vFrom, EVec3& vTo);
  void HandleFlinging();
  void HandleSettling();
  // Where the grab prompt's box goes for a screen point and a text width.
  static EVec2 GrabPromptPosition(const EVec3& vScreen, float w);
  void RenderGrabPrompt();
  EEntity* GetTrajectoryHit() const { return m_pTrajectoryHit; }
  const EVec3& GetDestinationPoint() const { return m_vDestination; }
  void SetSnapState(int i) { m_nSnapState = i; }

  // ---- Accessors ----
  EMeshEntity* GetHolder() const { return m_pHolder; }
  EMeshEntity* GetCameraTarget() const { return m_pCameraTarget; }
  EMeshEntity* GetMarker() const { return m_pMarker; }
  ELineParticleEntity* GetClawLine() const { return m_pClawLine; }
  void SetSnapEntity(EEntity* p) { m_pSnapEntity = p; }
  EEntity* GetSnapEntity() const { return m_pSnapEntity; }
  const EVec3& GetApparentDestination() const { return m_vApparentDestination; }
  float GetTimeToDestination() const { return m_fTimeToDestination; }
  bool GetGravNormal() const { return m_bGravNormal; }
  void SetThrown(bool b) { m_bThrown = b; }
  bool HitSomething() const { return !m_bNoHit; }
  void SetMinDistance(float f) { m_fMinDistance = f; }
  void SetMaxDistance(float f) { m_fMaxDistance = f; }
  void SetSrcUp(const EVec3& v) { m_vSrcUp = v; }
  void SetDstUp(const EVec3& v) { m_vDstUp = v; }
  const EVec3& GetDstUp() const { return m_vDstUp; }
  float GetSpin() const { return m_fSpin; }
  const EVec3& GetSway() const { return m_vSway; }
  void EnableRender(bool b) { m_bRenderEnabled = b; }
  const EVec3& GetCollideNormal() const { return m_vCollideNormal; }
  const EVec3& GetTargetOffset() const { return m_vTargetOffset; }
  float GetTargetMass() const { return m_fTargetMass; }
  void SetTargetMass(float f) { m_fTargetMass = f; }
  float GetOpenTime() const { return m_fOpenTime; }
  float GetFadeTime() const { return m_fFadeTime; }
  float GetFadeDuration() const { return m_fFadeDuration; }
  float GetHoldTime() const { return m_fHoldTime; }
  bool IsOpenFromTarget() const { return m_bOpenFromTarget; }
  bool HasLevelMeshes() const { return m_bLevelMeshes; }
  unsigned GetReticleTexture() const { return m_hReticleTexture; }
  int GetSnapState() const { return m_nSnapState; }
  const EVec3* GetArcPoints() const { return m_avArcPoints; }
  const EVec3& GetArcStart() const { return m_vArcStart; }
  // The line colour of the last arc refresh (carry mode).
  const EVec4& GetLineColor() const { return m_vLineColor; }

  // The rotation whose rows are a right axis, U and a forward axis,
  // turning (0, 1, 0) onto U; the identity for U = (0, 1, 0).
  static EMat4 UpAlignment(const EVec3& U);
  // Gives the entity the gravity direction U and turns it to stand on U
  // facing F.
  static void OrientEntity(EEntity* pEntity, const EVec3& U, const EVec3& F);

private:
  void EnterState(TKState eOld);
  void ProcessState(float fFrameMS, const EMat4& M);
  void EnterGrab(TKState eOld);
  void EnterLift();
  void EnterRoam(TKState eOld, bool& bRefused);
  void ProcessLift(float fFrameMS, const EMat4& M);
  // Whether an animation on the hand's first skeleton is short of its end.
  bool HolderAnimating() const;
  EVec3 UpOfClaw() const;
  // Set-up of a loaded hand or marker mesh: no collision, no physics,
  // alpha 0 at once (and the marker's idle animation).
  void SetupHolder();
  void SetupMarker();

  TKState m_eState = kTKSTATE_IDLE;
  int32_t m_nSnapState = 0;
  ELineParticleEntity* m_pClawLine = nullptr;
  EMeshEntity* m_pTarget = nullptr;
  EMeshEntity* m_pCameraTarget = nullptr;
  EMeshEntity* m_pMarker = nullptr;
  EMeshEntity* m_pHolder = nullptr;
  EEntity* m_pSnapEntity = nullptr;
  EEntity* m_pTrajectoryHit = nullptr;
  float m_fFadeTime = 0.0f;
  float m_fOpenTime = 0.0f;
  float m_fFadeDuration = 1300.0f;
  float m_fTargetMass = 0.0f;
  float m_fSpin = 0.0f;
  EVec3 m_vSway = EVec3(0.0f, 0.0f, 0.0f);
  bool m_bThrown = false;
  bool m_bNoHit = false;
  bool m_bLevelMeshes = false;
  bool m_bTargetHadGravity = false;
  bool m_bTargetHadShadow = true;
  bool m_bOpenFromTarget = false;
  bool m_bRenderEnabled = true;
  bool m_bSnapTypeSet = true;
  unsigned m_hReticleTexture = 0;
  float m_fMinDistance = 100.0f;
  float m_fMaxDistance = 1000.0f;
  float m_afWobblePhase[3] = {0.0f, 0.0f, 0.0f};
  float m_afWobbleRate[3] = {0.0f, 0.0f, 0.0f};
  EVec3 m_avDropDrift[7];
  EVec3 m_vTargetOffset = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vGrabPos = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vHoldPoint = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vLastTargetPos = EVec3(0.0f, 0.0f, 0.0f);
  EMat4 m_mGripRotation;
  EVec3 m_vTargetUp;
  EVec3 m_vApparentDestination = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vCollideNormal = EVec3(0.0f, 1.0f, 0.0f);
  bool m_bGravNormal = false;
  EVec3 m_vDestination = EVec3(0.0f, 0.0f, 0.0f);
  float m_fTimeToDestination = 0.0f;
  EVec3 m_vSrcUp;
  EVec3 m_vDstUp;
  bool m_bPlayerSource = true;
  EVec3 m_vSourcePos = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vArcStart = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_avArcPoints[7];
  float m_fArcBlendTime = 0.0f;
  float m_fHoldTime = 0.0f;
  char m_szSnapEntityType[100] = {0};
  EVec4 m_vLineColor = EVec4(1.0f, 1.0f, 1.0f, 0.5f);
};

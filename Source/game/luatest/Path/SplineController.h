// An entity's spline follower: moves its entity along a pooled spline path
// once a frame (looping, bouncing, easing, banking, in sync with another
// follower or relative to a chasing origin) and tells scripts when the
// entity passes each waypoint ("SplinePointArrive").
#pragma once

#include <cstdint>

#include "TWMath/Vector.h"

class EEntity;
class EMat4;
class EPathManager;
class EScriptObject;
class ESplinePath;

enum {
  kSPLINEPATH_ONCE = 0,
  kSPLINEPATH_LOOPING = 1,
  kSPLINEPATH_BOUNCE = 2,
};

class ESplineController {
public:
  // First flag byte.
  enum {
    kFLAG_Active = 0x01,
    kFLAG_Relative = 0x02,
    kFLAG_Character = 0x04,
    kFLAG_Display = 0x08,
    kFLAG_DisplayUp = 0x10,
    kFLAG_DisplayAxis = 0x20,
    kFLAG_Orientate = 0x40,
    kFLAG_Sync = 0x80,
  };
  // Second flag byte.
  enum {
    kFLAGB_Formation = 0x01,
    kFLAGB_Animation = 0x02,
    kFLAGB_FwdOrientate = 0x04,
    kFLAGB_ConformJoints = 0x08,
    kFLAGB_ForceMove = 0x10,
    kFLAGB_EaseInOut = 0x20,
    kFLAGB_EaseEndsOnly = 0x40,
    kFLAGB_WorldOffset = 0x80,
  };

  ESplineController();
  ~ESplineController();
  ESplineController(const ESplineController&) = delete;
  ESplineController& operator=(const ESplineController&) = delete;

  // Changing the manager lets the current path go first.
  void setPathManager(EPathManager* pManager);
  EPathManager* getPathManager() const { return m_pPathManager; }
  uint32_t GetFlags() const { return m_byFlagsA; }
  uint32_t GetFlagsB() const { return m_byFlagsB; }

  // Starts a traversal from the path's start.
  void init(uint32_t eLoopMode, float fPeriod);
  // Rebuilds the followed path through the points (the up vectors are not
  // used), then starts a traversal.
  void createSplinePath(float fPeriod, uint32_t eLoopMode, unsigned nCount, const EVec3* pPoints, const EVec3* pUps);
  void createUniformPath(unsigned nPerSegment);
  void createAdaptivePath(int nCount, float fTolerance);

  // Follows the pooled path of the handle (0: none).
  void setPath(unsigned dwHandle);
  void setPath(ESplinePath* pPath);
  // Lets the path go (one use less) and forgets the listener.
  void releasePath();
  // The path manager deleted the path: follow none, without a release.
  void forgetPath();
  ESplinePath* getSplinePath() const { return m_pSplinePath; }

  void setSplineTraversalPosition(float fParameter);
  void setSplineTraversalPositionInMeters(float fMeters);
  void setSplineTraversalToWaypoint(unsigned nWaypoint);
  void setSplineTraversalPeriod(float fSeconds) { m_fInvPeriod = 1.0f / fSeconds; }
  float splineTraversalPeriod() const { return 1.0f / m_fInvPeriod; }
  void setSplineAbsSpeed(float fUnitsPerSecond);
  void setSplineRelSpeed(float f) { m_fRelSpeed = f; }
  void setSplineTraversalRelSpeed(float f) { m_fRelSpeed = f; }
  void setSplineTraversalDirection(float f) { m_fDirection = f; }
  void setSplineUniDirection(float f) { m_fUniDirection = f; }
  void setSplineRollFactor(float f) { m_fRollFactor = f; }
  void setSplineChaseVelocity(float fSpeed, float fVertSpeed) {
    m_fChaseSpeed = fSpeed;
    m_fChaseVertSpeed = fVertSpeed;
  }
  void setSplineChaseDistance(float f) { m_fChaseDistance = f; }
  void setSplineLoopMode(uint32_t e) { m_eLoopMode = e; }
  void setSplineOrigin(const EVec3& v) { m_vOrigin = v; }
  void setFormationPosition(const EVec3& v) { m_vFormationPos = v; }
  void setSplineEntity(EEntity* p) { m_pSplineEntity = p; }
  void SetListener(EScriptObject* p) { m_pListener = p; }
  void setExternalController(EEntity* p) { m_pExternalController = p; }
  void setOffset(float fUnits);
  void setWorldOffset(const EVec3& v);
  void setSplineEaseInOut(float fEaseIn, float fEaseOut, bool bEndsOnly);

  void setActive(bool b) { SetA(kFLAG_Active, b); }
  void setFollowSplineFlag(bool b) { SetA(kFLAG_Active, b); }
  void setRelativeSplineFlag(bool b) { SetA(kFLAG_Relative, b); }
  void setCharacterSplineFlag(bool b) { SetA(kFLAG_Character, b); }
  void setDisplaySplineFlag(bool b) { SetA(kFLAG_Display, b); }
  void setDisplaySplineUpFlag(bool b) { SetA(kFLAG_DisplayUp, b); }
  void setDisplaySplineAxisFlag(bool b) { SetA(kFLAG_DisplayAxis, b); }
  void setOrientateWithSplineFlag(bool b) { SetA(kFLAG_Orientate, b); }
  void setSync(bool b) { SetA(kFLAG_Sync, b); }
  void setFormationFlag(bool b) { SetB(kFLAGB_Formation, b); }
  void setAnimationFlag(bool b) { SetB(kFLAGB_Animation, b); }
  void setFwdOrientateSplineFlag(bool b) { SetB(kFLAGB_FwdOrientate, b); }
  void setConformJointsFlag(bool b) { SetB(kFLAGB_ConformJoints, b); }
  void setForceMoveFlag(bool b) { SetB(kFLAGB_ForceMove, b); }
  static void setExplicitEvaluation(bool b) { sm_bExplicitEvaluation = b; }

  float getLength() const;
  uint32_t splineLoopMode() const { return m_eLoopMode; }
  float splineTraversalProgress() const { return m_fProgress; }
  float splineTraversalDirection() const { return m_fDirection; }
  int getCurrentWaypoint() const { return m_iCurrentWaypoint; }
  float getBank() const { return m_fBank; }
  float getPrevProgress() const { return m_fPrevProgress; }
  float getTargetProgress() const { return m_fTargetProgress; }
  const EVec3& getPrevPos() const { return m_vPrevPos; }
  const EVec3& getPos() const { return m_vPos; }
  const EVec3& getOrigin() const { return m_vOrigin; }

  // Forgets a dead spline entity or external controller.
  void CleanupReferences();
  // One frame of motion of the entity along the path.
  void followSpline(EEntity* pEntity, float fSeconds);
  // After the entity's physics hit the level: the step counts only as far
  // as the entity got.
  void SplineCollided(EEntity* pEntity);

private:
  void SetA(uint8_t bit, bool b) { m_byFlagsA = (uint8_t)(b ? (m_byFlagsA | bit) : (m_byFlagsA & ~bit)); }
  void SetB(uint8_t bit, bool b) { m_byFlagsB = (uint8_t)(b ? (m_byFlagsB | bit) : (m_byFlagsB & ~bit)); }
  // Brings a progress back into 0..1 by the loop mode; bouncing turns the direction.
  float ApplyLoopMode(float fProgress, float& fDirection) const;
  // Sampled or segment evaluation by the evaluation switch; the waypoint that starts the segment.
  unsigned Evaluate(unsigned* pKey, float t, float fDirection, EVec3* pPos, EVec3* pFwd, EVec3* pUp) const;
  float EasedProgress(float fRaw) const;
  void DrawPath() const;
  void ConformJoints(EEntity* pEntity, const EVec3& vPathPos, float fDirection);
  // Waypoint messages after the frame's evaluation.
  void SendWaypointMessages(EEntity* pEntity, unsigned nOldWaypoint, float fOldProgress);
  // False once the receiver can take no more.
  bool SendArrive(EEntity* pEntity, unsigned nNumber);

  EEntity* m_pExternalController;
  uint8_t m_byFlagsA;
  uint8_t m_byFlagsB;
  bool m_bSendMessages;
  uint32_t m_eLoopMode;
  int m_iCurrentWaypoint;
  uint32_t m_dwKeyHint;
  float m_fInvPeriod;
  float m_fProgress;
  float m_fRelSpeed;
  float m_fDirection;
  float m_fOffset;
  float m_fUniDirection;
  float m_fBank;
  float m_fLastHeading;
  float m_fRollFactor;
  float m_fChaseSpeed, m_fChaseVertSpeed;
  float m_fChaseDistance;
  EVec3 m_vOrigin;
  EVec3 m_vFormationPos;
  EEntity* m_pSplineEntity;
  EVec3 m_vWorldOffset;
  EScriptObject* m_pListener;
  float m_fEaseIn, m_fEaseOut;
  EVec3 m_vPrevPos, m_vPos;
  float m_fPrevProgress, m_fTargetProgress;
  ESplinePath* m_pSplinePath;
  EPathManager* m_pPathManager;
  // Links on the path manager's list of controllers that follow a path.
  friend class EPathManager;
  ESplineController* m_pPrevFollower;
  ESplineController* m_pNextFollower;

  static bool sm_bExplicitEvaluation;
};

// The traversal props: class records; the prop code fills them.
#pragma once

#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "Entity/TightropeEntity.h"   // ETightropeEntity
#include "Entity/TrampolineEntity.h"  // ETrampolineEntity
#include "Entity/TrapezeEntity.h"     // ETrapezeEntity

// A springy rope barrier that pushes the player back out and vibrates
// when he lets go.
class ERopeEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(ERopeEntity)
public:
  ERopeEntity(EDomain* pDomain, const char* szName);
  ~ERopeEntity() override;
  void SetEndpoints(const EVec3& vStart, const EVec3& vEnd);
  // The player when he presses into the rope, else null; the side he
  // presses from (1 the front, -1 the back) goes to fSide.
  EEntity* FindPushee(float& fDepth, float& fRadius, float& fSide) const;
  // Whether the player, now at p, crossed the rope's line within its span
  // from the side given (1 the front, -1 the back) since the rope's last
  // frame.
  bool CrossedFrom(const EVec3& p, float fSide) const;
  void ProcessFrame(float fFrameMS) override;
  void RequestRender() override;
  void DrawSegment(const EVec3& a, const EVec3& b) const;

  EEntity* m_pPushee = nullptr;
  // The side the pushee pressed in from: 1 the front (+normal), -1 the
  // back. The rope pushes him out to that side.
  float m_fSide = 1.0f;
  // The player at the rope's last frame and where he was then (null when
  // there was none).
  EEntity* m_pLastPlayer = nullptr;
  EVec3 m_vLastPlayerPos = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vNormal;
  EVec3 m_vPlaneNormal;
  float m_fPhase = 0.0f;
  float m_fAmplitude = 0.0f;
  float m_fRadius = 40.0f;
  EVec3 m_vStart;
  EVec3 m_vEnd;
  float m_fK = 50.0f;
  float m_fM = 0.3f;
  float m_fDamping = 2.0f;
};

class EMoverPhysics;

// A prop moved by a rigid body that scripts build from springs and weight.
class EMoverEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(EMoverEntity)
public:
  EMoverEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}
  ~EMoverEntity() override;
  void onSupporting(EEntity* pRider) override;
  // Installs the mover's physics object once; later calls keep it.
  void ResetPhysics() override;
  void ApplyImpulse(const EVec3& vImpulse, const EVec3& vPoint);
  // Null until the mover's own physics object is installed.
  EMoverPhysics* GetPhysics();

private:
  bool m_bPhysicsCreated = false;
};

// Turns the gravity direction of registered objects, and of the player,
// toward gravity surfaces, "splGrav" splines or scripted volumes.
class EMMGravityEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(EMMGravityEntity)
public:
  EMMGravityEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName), m_aObjects(kMEMTYPE_Entity) {}
  ~EMMGravityEntity() override;
  void Register(EEntity* e);
  void Unregister(EEntity* e);
  void DoWork();
  void DoBetterWork(EEntity* e);
  bool GetSplineGravity(EPhysics* p, EVec3& vOut);
  bool GetSmoothedSurfaceGravity(EPhysics* p, EVec3& vOut);
  bool GetCoarseVolumetricGravity(EPhysics* p, EVec3& vOut);
  void CleanupReferences() override;
  int GetNumRegistered() const { return m_aObjects.Num(); }

private:
  EArray<EPhysics*> m_aObjects;
};

// The physics object of the script-driven movers: the frame's transform is
// handed to a rigid body, advanced and taken back.
#pragma once

#include "Entity/RigidBody.h"
#include "VERirezo/Physics.h"

class EMoverEntity;

// Area-weighted points and their second moments: the principal frame of a
// mesh.
class EigenCalc {
public:
  EigenCalc();
  void AddPoint(const EVec3& p, float w);
  // The principal frame (rows are the axes, the one nearest world Y second
  // and pointing up; translation is the centroid) and the half extents;
  // false when no weight was added or the eigen solver failed.
  bool GetTrans(EMat4& frame, EVec3& vHalfExtents) const;

  float m_fTotal;
  EVec3 m_vSum;
  EMat3 m_mOuter;
};

class EMoverPhysics : public EPhysics {
public:
  explicit EMoverPhysics(EMoverEntity* pOwner);
  ~EMoverPhysics() override;

  void SetMass(float fMass) override;
  unsigned Move(EMat4& trans, float dt) override;

  // The landing impulse of a rider.
  void onSupporting(EPhysics* pRider);
  // Mode 0: area-weighted principal frame of the collision triangles; mode
  // 1: half the collision tree's box. False (the previous distribution
  // kept) for another mode or a mesh that gives no usable distribution.
  bool CalculateMassDistribution(int iMode);
  void ResetBody();
  void SetAnchorSpring(int i) {
    if (m_iAnchorSpring < 0) m_iAnchorSpring = i;
  }
  int GetAnchorSpring() const { return m_iAnchorSpring; }
  ERigidBody& GetBody() { return m_Body; }
  EMoverEntity* GetOwner() const;
  bool HasPrincipalFrame() const { return m_bPrincipalFrame; }
  const EMat4& GetPrincipalFrame() const { return m_mPrincipal; }
  const EMat4& GetInvPrincipalFrame() const { return m_mInvPrincipal; }

private:
  ERigidBody m_Body;
  int m_iAnchorSpring;
  bool m_bPrincipalFrame;
  EMat4 m_mPrincipal;
  EMat4 m_mInvPrincipal;
};

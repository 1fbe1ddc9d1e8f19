// The player's physics object: what it last touched to climb or hang on
// (plane and triangle), where it last stood on walkable ground, the ledge
// and wall alignments the control handlers use, the walking and canoe
// shapes; and the player's own movement modes and collision step, which
// report through state bits what the hands, the feet and the ledge probes
// found to hold on to.
#pragma once

#include "TWMath/Primitives.h"
#include "TWMath/Vector.h"
#include "VERirezo/Physics.h"

class EPlayerEntity;

// The frame time of the latest player move; its collision step turns the
// player toward gravity with it.
extern float g_dt;

class EPlayerPhysics : public EPhysics {
public:
  explicit EPlayerPhysics(EEntity* pOwner);
  ~EPlayerPhysics() override;

  // Entering leaves the current base and takes the canoe shape; leaving
  // gives back the default shape.
  void onEnterCanoe(bool bEnter);

  const ETri3& GetCollidePoly() const { return m_CollidePoly; }
  const EPlane& GetCollidePlane() const { return m_CollidePlane; }
  float GetLastOnGroundTime() const { return m_fLastOnGroundTime; }
  const EVec3& GetLastOnGroundPos() const { return m_vLastOnGroundPos; }
  float GetSmush() const { return m_fSmush; }
  void ResetSmush() { m_fSmush = 0.0f; }

  // The edge of a ledge triangle the player holds: edge 0 moved through the
  // third corner when that corner lies above it.
  ESeg3 GetTriangleTop(const ETri3& tri) const;
  // The point on the top edge nearest to fwd ahead of the player, fwd out
  // from the face and up above the edge, at least margin from the edge's
  // ends (a negative margin does not clamp).
  EVec3 AlignToTriangleTop(const ETri3& tri, float fFwd, float fUp, float fMargin) const;
  // Places the player on the held edge.
  void PlaneAlignTop(float fFwd, float fUp);
  // Places the player dist out from the held wall, straight out from where it is.
  void PlaneAlignFace(float fDist);
  // Places the player on the line halfway up the held triangle, dist out
  // from its plane; returns that line.
  ESeg3 PlaneAlignCenter(float fDist, bool bClamp);

protected:
  // The contact: the contact operations store the hit's plane and triangle.
  void StoreContact(const ECollide& c);

  EPlane m_CollidePlane;
  ETri3 m_CollidePoly;
  EVec3 m_vLastOnGroundPos;
  float m_fLastOnGroundTime;
  float m_fSmush;
};

class EPlayerPhysicsInt : public EPlayerPhysics {
public:
  explicit EPlayerPhysicsInt(EEntity* pOwner);
  ~EPlayerPhysicsInt() override;

  void SetupDefaultCollision() override;
  unsigned Move(EMat4& m, float dt) override;
  bool Collide_Internal(const EMat4& mOld, EMat4& mNew, bool bPushed) override;
  void End(float dt) override;

  // ---- Movement modes ----
  unsigned Move_PlayerGenericAir(EMat4& m, float dt);
  unsigned Move_PlayerGenericGround(EMat4& m, float dt);
  unsigned Move_Tightrope(EMat4& m, float dt);
  unsigned Move_Rail(EMat4& m, float dt);
  unsigned Move_Canoe(EMat4& m, float dt);
  unsigned Move_Cantilever(EMat4& m, float dt);

  // Puts a transform that fell out of the world back: onto the surface just
  // under its lowest point, or at the last walkable position.
  void Collide_OOW_Kludge(EMat4& m);
  static void DisableOOWKludge(bool bDisable) { sm_bOOWKludgeDisabled = bDisable; }
  static bool IsOOWKludgeDisabled() { return sm_bOOWKludgeDisabled; }

  // ---- Contacts ----
  bool Collide_CheckHands(const EVec3& vFrom, const EVec3& vTo, const ECollide& c);
  bool Collide_CheckLedge(const EVec3& vFrom, ECollide& c, bool bOnGround0);
  bool Collide_TryAutoMount(const ECollideEx& c, ECollideEx& c2, const EVec3& vFrom);
  void handleClimbPlane(const ECollide& c);
  void handleLadder(const ECollide& c);
  void handleClimbWall(const ECollide& c);
  void handlePole(const ECollide& c);
  void handleGroundPlane(const ECollide& c);
  void handleHangPlane(const ECollide& c);
  void handleMount(const ECollide& c);
  // Names the contact's entity; iFlag is one of the four contact bits
  // (trapeze, cantilever, ladder, pole) or -1 to name it without a bit.
  void setHitEntityAndFlag(EEntity* pEntity, int iFlag);

  // The owner as the player entity, or null.
  EPlayerEntity* GetPlayerOwner() const;

private:
  static bool sm_bOOWKludgeDisabled;
};

// Debug drawing of the player's probes (debug lines).
void Phys_DrawShadeLine(const EVec3& a, const EVec3& b, const EVec4& colour);
void Phys_DrawHitAsSphere(ECollide& hit);
void Phys_DrawHitAsTri(const ECollide& hit, int iIndex, bool bSegment);

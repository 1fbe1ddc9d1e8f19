// A general system of point masses joined by linear springs, stepped with
// semi-implicit Euler; the backpack's bounce is its one user.
#pragma once

#include <cstdint>

#include "TWMath/Vector.h"

struct mass_s {
  EVec3 position = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 velocity = EVec3(0.0f, 0.0f, 0.0f);
  float mass = 0.0f;
  EVec3 externalForce = EVec3(0.0f, 0.0f, 0.0f);  // set by the owner, kept between steps
  EVec3 springForce = EVec3(0.0f, 0.0f, 0.0f);    // summed anew in every step
  uint32_t flags = 0;                             // bit 0: fixed
  float damping = 0.0f;                           // a rate per second
};

enum : uint32_t { kMASS_FIXED = 1 };

struct spring_s {
  mass_s* pMass1 = nullptr;
  mass_s* pMass2 = nullptr;
  float length = 0.0f;  // as the last Update measured it
  float restLength = 0.0f;
  float stiffness = 0.0f;
};

class CSpringMassSystem {
public:
  CSpringMassSystem(int iNumSprings, int iNumMasses);
  ~CSpringMassSystem();
  CSpringMassSystem(const CSpringMassSystem&) = delete;
  CSpringMassSystem& operator=(const CSpringMassSystem&) = delete;

  // One step of dt seconds. Free masses stay within the knapsack range in x
  // and y.
  void Update(float dt);
  spring_s& GetSpring(int i) { return m_pSprings[i]; }
  mass_s& GetMass(int i) { return m_pMasses[i]; }
  int GetNumSprings() const { return m_iNumSprings; }
  int GetNumMasses() const { return m_iNumMasses; }
  void SetSpringMasses(int iSpring, int iMass1, int iMass2);

private:
  mass_s* m_pMasses;
  int m_iNumMasses;
  spring_s* m_pSprings;
  int m_iNumSprings;
};

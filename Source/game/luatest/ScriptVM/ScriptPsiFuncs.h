// The psychic powers' natives: what the rest of the engine calls of them.
#pragma once

struct lua_State;
class EEntity;

// Stops every power the player is using and gives the controls back to
// their normal handling; bForce also ends a full invisibility and a ride
// in the levitation ball.
void _InterruptZolPowers(bool bForce);

// Keeps the family's file in every program that links the engine.
void LinkScript_PsiPowers();

namespace psipowers {

// The turn rate (degrees per second) a script-steered claw gets this frame:
// toward fDesired from fCurrent, always the positive way round, at most 80
// degrees per second and no more than what is left. fDesired below 0 keeps
// the current spin. dt must be above 0.
float ClawSpinRate(float fCurrent, float& fDesired, float dt);

// The hit list of a chained blast as read from a script's table at the
// stack index: at most ten entries read, entries without an entity skipped
// but counted; one more place is left for the entity the chain appends.
struct ChainList {
  enum { kMAX_READ = 10 };
  EEntity* apHit[kMAX_READ + 1] = {};
  int nHit = 0;   // entities in apHit
  int nRead = 0;  // table entries read
};
ChainList ReadChainList(lua_State* L, int iTable);

// The number of links a chain still makes once this one is fired: the
// count less the entries read, never below 1, so the new blast asks its
// script for another link only while more than one remains.
int ChainLinksLeft(int iCount, int nRead);

}  // namespace psipowers

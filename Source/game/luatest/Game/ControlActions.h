// Small checks and steps the control modes share: the simulation clock, the
// owner's current action, starting an action, a physics state flag and
// playing or stopping a sound cue by name. Each takes a null owner, a null
// physics or a negative action as "no" and does nothing.
#pragma once

#include <initializer_list>

class EMeshEntity;
class EPhysics;
class ESkelAnim;
class GameApp;

namespace ControlActions {

double SimTime();

bool In(const EMeshEntity* pEntity, int iAction);
bool InAny(const EMeshEntity* pEntity, std::initializer_list<int> actions);

// Starts the action at once, on the alternative animation when one is given.
bool Act(EMeshEntity* pEntity, int iAction, const char* szAnim = nullptr);

// iState is a PhysicsStateFlag.
bool State(const EPhysics* pPhysics, int iState);

// Turns the body about its own up axis by the angle (degrees,
// counter-clockwise); a turn that leaves no forward direction is dropped.
void TurnAboutUp(EPhysics* pPhysics, float fDegrees);

// The newest animation of layer 0 of the entity's first skeleton, or null.
ESkelAnim* LayerZeroAnim(EMeshEntity* pEntity);

void PlayCue(GameApp* pApp, const char* szCue);
void StopCue(GameApp* pApp, const char* szCue);

}  // namespace ControlActions

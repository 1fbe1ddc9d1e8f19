// The application's world as the engine's subsystems reach it: the player,
// the global entity, the domains of the scene, the entity and script object
// being processed, the debug lock of the simulation position, the powers'
// entities, the deletion of entities and script objects at the end of the
// frame, and the entity list on the trace. GameApp derives from it.
#pragma once

#include "TWMath/BoundingBox.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/MemType.h"

class EDomain;
class EEntity;
class EFirestartingEntity;
class EInvisibilityEntity;
class EMeshEntity;
class EPlayerEntity;
class EScriptObject;
class EThoughtBubbleEntity;

class EAppWorld {
public:
  EAppWorld() : m_aDelayedDeleteEntities(kMEMTYPE_Entity), m_aDelayedDeleteScriptObjects(kMEMTYPE_ScriptVM) {}

  EEntity* GetPlayer() { return m_pPlayer; }
  // The player as its class (null when the player is some other entity).
  virtual EPlayerEntity* GetPlayer1() = 0;
  // The thought-bubble entity; null until the player's bubble exists.
  EMeshEntity* GetThoughtBubble() { return m_pThoughtBubble; }
  // The same as its class (null when it is some other entity).
  virtual EThoughtBubbleEntity* GetThoughtBubble1() = 0;
  EEntity* GetGlobalEntity() { return m_pGlobalEntity; }
  EBox3 GetPlayerBox() const { return m_PlayerBox; }
  // The debug lock of the simulation position: true and the point while on.
  bool GetLockedSimulationPosition(EVec3& v) const {
    if (m_bLockSimulationPosition) v = m_vLockedSimulationPosition;
    return m_bLockSimulationPosition;
  }
  // Deletion at the end of the frame; the object is marked dead at once.
  virtual void DelayedDelete(EEntity* pEntity) = 0;
  virtual void DelayedDelete(EScriptObject* pObject) = 0;
  virtual void CleanupDestroyedEntities(bool bUnused) = 0;
  // The entities of the active domains, listed on the trace.
  virtual void DumpEntityInfo() = 0;

  EMeshEntity* m_pThoughtBubble = nullptr;
  // Entities of global standing and the objects being processed right now.
  EEntity* m_pCurrentEntity = nullptr;
  EScriptObject* m_pCurrentScriptObject = nullptr;
  EEntity* m_pPlayer = nullptr;
  EEntity* m_pGlobalEntity = nullptr;
  EDomain* m_pMainDomain = nullptr;
  EDomain* m_pLevelDomain = nullptr;
  EDomain* m_pSkyBoxDomain = nullptr;
  EDomain* m_pInventoryDomain = nullptr;
  EDomain* m_pInvItemsDomain = nullptr;
  // Simulation culling measures from the locked point instead of the
  // camera and the player.
  bool m_bLockSimulationPosition = false;
  EVec3 m_vLockedSimulationPosition = EVec3(0.0f, 0.0f, 0.0f);
  EBox3 m_PlayerBox;
  EArray<EEntity*> m_aDelayedDeleteEntities;
  EArray<EScriptObject*> m_aDelayedDeleteScriptObjects;
  // The invisibility and firestarting powers' entities, made with the player.
  EInvisibilityEntity* m_pInvisibilityEntity = nullptr;
  EFirestartingEntity* m_pFirestartingEntity = nullptr;

protected:
  ~EAppWorld() = default;
};

// The running application's world; null while there is no application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EAppWorld* g_pAppWorld;
inline EAppWorld* AppWorld() { return g_pAppWorld; }

// The mark of the simulated frame's scratch memory while the entities run; null otherwise.
class EMemMark;
extern EMemMark* g_pAffectorMark;

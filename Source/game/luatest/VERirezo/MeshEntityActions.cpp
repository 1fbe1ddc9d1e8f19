// Mesh-entity actions: the action table of an entity, changes of action
// with their end and begin lists, the running list item by item, the ledge
// placements of hanging animations and the movement animations carry.
#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "Game/ControlHandler.h"
#include "Game/FrameClock.h"
#include "Lua/lua.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/ActionTable.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

// Drives an entity through the states of its action table. SetActionTable loads the table and
// drops the current state; a later change of action finds the transition between two states, runs
// the end list of the old one and the begin list of the new one, and leaves the transition's own
// list in m_pActionPos. RunActions walks such a list through ExecuteAction, which reports whether
// to move on or hold, so a list that waits on an animation or a timer has to be run again later
// from the same position. Go-to items and scripts can change the action in the middle of a list,
// which is why positions and state are checked again after a list has run.
#define MESHENTITY_DEFINE_AS(id, name) int kAS_##id = 0xFFFF;
#define MESHENTITY_DEFINE_BAS(id, name) int kBAS_##id = 0xFFFF;
// Each number starts as 0xFFFF, the value a failed lookup of -1 also becomes once cut to 16 bits,
// so unresolved and unknown states look alike.
MESHENTITY_PLAYER_ACTIONS(MESHENTITY_DEFINE_AS)
MESHENTITY_BUBBLE_ACTIONS(MESHENTITY_DEFINE_BAS)
#undef MESHENTITY_DEFINE_AS
#undef MESHENTITY_DEFINE_BAS

namespace meshentityactions {

// Set by the first matching table and then left set, so later tables do not renumber the states.
bool g_bPlayerActionsResolved = false;
bool g_bBubbleActionsResolved = false;

// Option bits of an animation item.
enum : uint8_t {
  // Holds the list on this item until the animation ends, stops playing or is interrupted; without
  // it the list moves on as soon as the load has been tried.
  kANIM_Wait = 0x01,
  // Counts only together with kANIM_Wait: options 0x03 make RunActions return true while the
  // animation holds the list, 0x01 alone makes it return false.
  kANIM_RecheckAfterAffectors = 0x02,
  kANIM_Restack = 0x04,
  kANIM_WaitForBlendIn = 0x08,
  kANIM_Ledge = 0x10,
  // Lets GetAlternateAnim swap the file and the speed before the load.
  kANIM_Alternate = 0x20,
  kANIM_FreezeOthers = 0x40,
};

// Custom item kinds.
enum { kCUSTOM_RandomIdle = 1, kCUSTOM_PauseControls = 2, kCUSTOM_DontRunControls = 3, kCUSTOM_Wait = 4 };

// The highest action number InActions accepts.
const int kMAX_ACTION_NUMBER = 150;
// Animation deltas beyond this are damaged data.
const float kMAX_ANIM_DELTA = 10000000.0f;
// Compared squared with the squared length of the delta, which spares a square root.
const float kMIN_LIGHT_MOVE = 0.00001f;

// Names can be null when an action number is out of range, and null must not reach a %s.
const char* OrEmpty(const char* sz) { return sz ? sz : ""; }

// Where hanging animations put their root.
const EVec3& LedgeHangRoot() {
  // Built on the first call, so no other file's start-up code can see it before it is constructed.
  static const EVec3 s_vRoot(0.0f, 150.0f, 38.0f);
  return s_vRoot;
}
const EVec3& LedgeDropOffset() {
  static const EVec3 s_vOffset(0.0f, 182.6f, 40.0f);
  return s_vOffset;
}

// A wait's start time rides in the position's data word.
float WaitStart(const EActionPos& pos) {
  // Copies the bits, not the value: the pointer is only storage here and must not be followed. A
  // null pointer reads as 0.0, which the wait item takes as not started.
  float f = 0.0f;
  memcpy(&f, &pos.m_pData, sizeof(f));
  return f;
}
void SetWaitStart(EActionPos& pos, float f) {
  // Clears the whole word first, because a float fills only part of a 64-bit pointer and the rest
  // would keep old bits.
  pos.m_pData = nullptr;
  memcpy(&pos.m_pData, &f, sizeof(f));
}

double SimTime() { return AppClock() ? AppClock()->GetSimElapsedTime() : 0.0; }

}  // namespace meshentityactions

// ---------------------------------------------------------------------------
// The table

bool EMeshEntity::SetActionTable(const char* szPath, bool bPreload, int) {
  // Opened before anything is torn down, so a missing file leaves the old table and the current
  // action in place.
  EFile* pFile = gFile ? gFile->Open(szPath, FILE_READ, kFILELOC_Default) : nullptr;
  if (!pFile) {
    g_ErrorManager.TraceMessagef("EMeshEntity:: Could not find file for SetActionTable");
    return false;
  }
  delete m_pActionTable;
  m_pActionTable = nullptr;
  // No current action: the next change of action starts from the Init state of the new table.
  m_iCurAction = -1;
  // The running list pointed into the old table.
  *m_pActionPos = EActionPos();

  const int iSize = pFile->GetFilesize();
  // At least one byte is allocated, even for an empty or unreadable size.
  char* pBuffer = new char[iSize > 0 ? iSize : 1];
  const int iRead = iSize > 0 ? pFile->Read(pBuffer, iSize) : 0;
  pFile->Close();
  if (iRead != iSize) {
    // A table that cannot be read whole is not taken.
    g_ErrorManager.TraceMessagef("EMeshEntity:: Did not read in entire file");
    delete[] pBuffer;
    return false;
  }

  m_pActionTable = new EActionTable;
  EMemFile mem;
  mem.Open(pBuffer, (unsigned)iSize, false, false);
  const bool bRead = m_pActionTable->ReadActionTable(mem);
  mem.Close();
  delete[] pBuffer;
  if (!bRead) {
    g_ErrorManager.TraceMessagef("EMeshEntity: Error loading Action Table for file '%s'", szPath);
    return false;
  }
  if (bPreload) m_pActionTable->PreloadAnims();
  // Must come after m_pActionTable is set, since the numbers are looked up in that table.
  ResolvePlayerActionNumbers(szPath);
  return true;
}

void EMeshEntity::ResolvePlayerActionNumbers(const char* szPath) {
  using namespace meshentityactions;
  // strstr minds upper and lower case, hence the two spellings. Once the flag is set, a second
  // player table keeps the numbers of the first, so the tables must agree on their state order.
  if (!g_bPlayerActionsResolved &&
      (strstr(szPath, "ruzi.asd") || strstr(szPath, "Ruzi.asd") || strstr(szPath, "ZolNew.asd"))) {
// Expands to one assignment per listed state, for example kAS_Jump = GetActionNumber("Jump").
#define MESHENTITY_RESOLVE_AS(id, name) kAS_##id = GetActionNumber(name);
    MESHENTITY_PLAYER_ACTIONS(MESHENTITY_RESOLVE_AS)
#undef MESHENTITY_RESOLVE_AS
    // Content error: the player's table must have both.
    if (kAS_Anim_Preload == 0xFFFF)
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: action table '%s' has no state '%s'", GetName(), szPath,
                                   "_Preload");
    if (kAS_Wince == 0xFFFF)
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: action table '%s' has no state '%s'", GetName(), szPath, "Wince");
    g_bPlayerActionsResolved = true;
  }
  // Independent of the player group, so the two tables can be set in either order.
  if (!g_bBubbleActionsResolved && strstr(szPath, "ThoughtBubble.asd")) {
#define MESHENTITY_RESOLVE_BAS(id, name) kBAS_##id = GetActionNumber(name);
    MESHENTITY_BUBBLE_ACTIONS(MESHENTITY_RESOLVE_BAS)
#undef MESHENTITY_RESOLVE_BAS
    g_bBubbleActionsResolved = true;
  }
}

int EMeshEntity::GetActionNumber(const char* szStateName) const {
  // Without a table or a name the answer is the current action, which may be -1.
  if (!m_pActionTable || !szStateName) return m_iCurAction;
  // The cut to 16 bits turns a lookup result of -1 into 65535, the same 0xFFFF the numbers start
  // with; callers test for that and not for a negative value.
  return (uint16_t)m_pActionTable->GetStateIndex(szStateName);
}

const char* EMeshEntity::GetActionName(int iAction) const {
  if (!m_pActionTable) return nullptr;
  // -1 asks for the current action. If that is -1 as well, the range check below returns null.
  if (iAction == -1) iAction = m_iCurAction;
  if (iAction < 0 || iAction >= m_pActionTable->GetNumStates()) return nullptr;
  return m_pActionTable->GetStateName(iAction);
}

// The arguments must end with 0: InActions(5, 12, 0) is true while action 12 runs. State 0
// therefore cannot be asked for, and a number outside 1 to 150 ends the search with a warning.
bool EMeshEntity::InActions(int n, ...) const {
  va_list args;
  va_start(args, n);
  bool bResult = false;
  for (int v = n; v != 0; v = va_arg(args, int)) {
    if (v < 0 || v > meshentityactions::kMAX_ACTION_NUMBER) {
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: Bogus action number %d", GetName(), v);
      // Leaves by break rather than return, so that va_end is reached on this path too.
      break;
    }
    if (v == m_iCurAction) {
      bResult = true;
      break;
    }
  }
  va_end(args);
  return bResult;
}

bool EMeshEntity::InActionType(const char* szPattern) const {
  const char* szName = GetActionName(-1);
  // Matches any part of the name, with case: "Jump" fits "Jump", "Double Jump" and "Bubble Jump"
  // alike.
  return szName && szPattern && strstr(szName, szPattern) != nullptr;
}

// ---------------------------------------------------------------------------
// Changes of action

bool EMeshEntity::SetNewAction(const char* szStateName, bool bRunNow) {
  if (!m_pActionTable) return false;
  const int iFound = m_pActionTable->GetStateIndex(szStateName);
  const int iIndex = (uint16_t)iFound;
  // Asking for the action already running succeeds without running its lists again.
  if (iIndex == m_iCurAction) return true;
  if (iFound < 0) {
    g_ErrorManager.TraceMessagef("SetNewAction: %s could not get index for '%s'", GetName(),
                                 meshentityactions::OrEmpty(szStateName));
    return false;
  }
  return SetNewAction_internal(iIndex, bRunNow, nullptr);
}

bool EMeshEntity::SetNewActionEx(int iAction, const char* szReason, bool bRunNow, const char* szAltAnim) {
  using meshentityactions::OrEmpty;
  if (iAction == m_iCurAction) return true;
  // The reason only switches on the trace; go-to items pass null and stay silent here.
  if (szReason) {
    g_ErrorManager.TraceMessagef("%s: %s -> %s (%s) %s", GetName(), OrEmpty(GetActionName(m_iCurAction)),
                                 OrEmpty(GetActionName(iAction)), szReason, OrEmpty(szAltAnim));
  }
  return SetNewAction_internal(iAction, bRunNow, szAltAnim);
}

bool EMeshEntity::SetNewActionEx(const char* szStateName, const char* szReason, bool bRunNow,
                                 const char* szAltAnim) {
  if (!m_pActionTable) return false;
  return SetNewActionEx((uint16_t)m_pActionTable->GetStateIndex(szStateName), szReason, bRunNow, szAltAnim);
}

bool EMeshEntity::SetNewAction_internal(int iNew, bool bRunNow, const char* szAltAnim) {
  using meshentityactions::OrEmpty;
  EActionTable* pTable = m_pActionTable;
  if (!pTable) return false;
  if (g_ErrorManager.IsEnabled(TT_Action)) {
    g_ErrorManager.TraceMessagef(TT_Action, "%s: %s -> %s", GetName(), OrEmpty(GetActionName(m_iCurAction)),
                                 OrEmpty(GetActionName(iNew)));
  }
  // The first change after a table is set has no state to leave, so it leaves Init, or state 0 if
  // the table has none. A request for that very state then ends two lines on with true and no list
  // run.
  if (m_iCurAction == -1) {
    const int iInit = pTable->GetStateIndex("Init");
    if (iInit < 0) g_ErrorManager.TraceMessagef(TT_Warning, "No Init state");
    m_iCurAction = iInit < 0 ? 0 : iInit;
  }
  if (iNew == m_iCurAction) return true;
  if (iNew == -1) return false;
  const EActionState* pState = pTable->GetState(m_iCurAction);
  // A locked state refuses every change that comes through here, go-to items and scripts included.
  if (pState && pState->m_bLocked) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Action '%s' is Locked", OrEmpty(pState->m_szName));
    return false;
  }
  EActionListItem* pTransition = pTable->GetEntry(m_iCurAction, iNew);
  if (!pTransition) {
    g_ErrorManager.TraceMessagef("SetNewAction: transition <%s> to <%s> is undefined\n",
                                 OrEmpty(GetActionName(m_iCurAction)), OrEmpty(GetActionName(iNew)));
    return false;
  }
  *m_pActionPos = EActionPos(pTransition);

  // The end list of the state being left. A change asked for from inside
  // it (a go-to or a script) does not run that end list again.
  if (!m_bInEndList) {
    const int iLeaving = m_iCurAction;
    if (EActionListItem* pEnd = pTable->GetEndStateEntry(iLeaving)) {
      EActionPos endPos(pEnd);
      // Tells a change made from inside this list to skip the end list; otherwise a go-to in it
      // would start the same list over and recurse.
      m_bInEndList = true;
      // Runs on a local position, so an item that holds or yields ends this list for good: nothing
      // resumes it later.
      RunActions(endPos, true);
      m_bInEndList = false;
    }
    // The end list has already moved the entity elsewhere. That inner change set its own running
    // list and ran its begin list, so the outer request stops here and iNew is not entered.
    if (m_iCurAction != iLeaving) return true;
  }

  m_iPrevAction = m_iCurAction;
  m_iCurAction = iNew;
  // Only the pointer is kept, so the string must live until the next animation item starts and
  // uses it up. That can be an item of the begin list, which runs before the transition's list. A
  // change without an alternate clears a leftover one.
  m_pszAltAnim = szAltAnim;
  // SetActionTable deletes the old table, so pTable may be read only while it is still the
  // entity's own.
  if (m_pActionTable == pTable) {
    if (EActionListItem* pBegin = pTable->GetBeginStateEntry(iNew)) {
      EActionPos beginPos(pBegin);
      RunActions(beginPos, true);
    }
  }
  onActionChanged();
  // The begin list or onActionChanged may have changed the action again; m_pActionPos then belongs
  // to that later change and is not run from here.
  if (bRunNow && m_iCurAction == iNew) RunActions(*m_pActionPos, false);
  return true;
}

// ---------------------------------------------------------------------------
// Running lists

bool EMeshEntity::RunActions(EActionPos& pos, bool bAfterAffectors) {
  // Returns true only when the list is held by a loaded animation with both the wait and the
  // recheck option. A finished list has a null item, so running it again does nothing and returns
  // false.
  while (pos.m_pItem) {
    if (pos.m_pItem->m_iKind == kACTION_End) {
      pos.m_pItem = nullptr;
      pos.m_pData = nullptr;
      break;
    }
    if (!ExecuteAction(pos, bAfterAffectors)) {
      // Read afresh from pos: a go-to may have replaced the running position, and the answer must
      // then describe the new list.
      const EActionListItem* pItem = pos.m_pItem;
      return pItem && pItem->m_iKind == kACTION_Anim &&
             (pItem->m_Anim.m_uOptions & (meshentityactions::kANIM_Wait | meshentityactions::kANIM_RecheckAfterAffectors)) ==
                 (meshentityactions::kANIM_Wait | meshentityactions::kANIM_RecheckAfterAffectors) &&
             pos.m_pData != nullptr;
    }
    // Something the item called may have emptied the position, as SetActionTable does with the
    // running one, and there is then nothing to step from.
    if (!pos.m_pItem) break;
    ++pos.m_pItem;
    // The word means something different to each kind of item: an animation would take a leftover
    // for its running instance, a wait for its start time.
    pos.m_pData = nullptr;
    if (pos.m_pItem->m_iKind == kACTION_End) pos.m_pItem = nullptr;
  }
  return false;
}

bool EMeshEntity::ExecuteAction(EActionPos& pos, bool bAfterAffectors) {
  using namespace meshentityactions;
  const EActionListItem* pItem = pos.m_pItem;
  switch (pItem->m_iKind) {
    case kACTION_Anim: {
      const uint8_t uOptions = pItem->m_Anim.m_uOptions;
      ESkelAnim* pRunning = static_cast<ESkelAnim*>(pos.m_pData);
      // A later visit to a started item. With a length of 30 the list holds at frame 29.5 and
      // moves on at 30; it also moves on if the animation is no longer playing or was interrupted.
      if (pRunning && (uOptions & kANIM_Wait)) {
        const bool bPlaying = IsPlayingAnim(pRunning);
        if (bPlaying && !pos.m_bInterrupted && pRunning->GetFrame() < (float)pRunning->GetLength()) return false;
        if (bPlaying) pos.m_bInterrupted = false;
        pos.m_pData = nullptr;
        return true;
      }
      if (bAfterAffectors)
        g_ErrorManager.TraceMessagef("ExecuteAction: Warning, anim '%s' playing after affectors have run",
                                     OrEmpty(pItem->m_Anim.m_szFile));
      ELoadAnimArgs args;
      if (pItem->m_Anim.m_iPriority > 0) args.m_iPriority = pItem->m_Anim.m_iPriority;
      if (uOptions & kANIM_Restack) args.m_iStackPos = 0;
      const char* szName = pItem->m_Anim.m_szFile;
      float fSpeed = 1.0f;
      // Declared outside the test because szName may point into it until the load and the ledge
      // placement are done.
      EString sAlternate;
      if ((uOptions & kANIM_Alternate) && GetAlternateAnim(szName, sAlternate, fSpeed)) szName = sAlternate;
      // Wins over both the table's file and the alternate, and serves one item only. A speed set
      // by GetAlternateAnim still applies.
      if (m_pszAltAnim) {
        szName = m_pszAltAnim;
        m_pszAltAnim = nullptr;
      }
      ESkelAnim* pAnim = LoadAnim(szName, pItem->m_Anim.m_fBlendTime, !(uOptions & kANIM_Wait), args);
      pos.m_pData = pAnim;
      if ((uOptions & kANIM_FreezeOthers) && pAnim && pAnim->GetSkeleton()) {
        EList<ESkelAnim*>& anims = pAnim->GetSkeleton()->GetSkelAnims();
        for (POSITION p = anims.GetHeadPosition(); p;) {
          // Puts the other animations on the same skeleton under manual blending; the new one is
          // left out.
          ESkelAnim* pOther = anims.GetNext(p);
          if (pOther != pAnim) pOther->SetManualBlend(true);
        }
      }
      pos.m_bInterrupted = false;
      if (pAnim) {
        // Multiplies, so the rate the load gave is kept when no alternate changed the speed.
        pAnim->m_fAnimRate *= fSpeed;
        if (uOptions & kANIM_WaitForBlendIn) pAnim->m_bWaitForBlendIn = true;
        // Goes by szName, the file really loaded, which may not be the one in the table.
        if (uOptions & kANIM_Ledge) ApplyLedgeAdjustment(pAnim, szName);
      } else {
        g_ErrorManager.TraceMessagef("ExecuteAction: Could not load anim '%s' on '%s'",
                                     OrEmpty(pItem->m_Anim.m_szFile), GetName());
      }
      // Holds with the animation in m_pData. If the load failed that word is null, and the next
      // run tries the load again.
      if (uOptions & kANIM_Wait) return false;
      pos.m_pData = nullptr;
      return true;
    }
    case kACTION_Goto:
      // The new list runs at once only in a pass before the affectors; otherwise it stays in
      // m_pActionPos for a later run. False stops the old list, whose position may just have been
      // replaced.
      SetNewActionEx(pItem->m_Goto.m_uTarget, nullptr, !bAfterAffectors, nullptr);
      return false;
    case kACTION_Lua: {
      lua_State* L = EScriptVM::m_spScriptVM ? EScriptVM::m_spScriptVM->GetGlobalState() : nullptr;
      if (!L) return true;
      lua_getref(L, pItem->m_Lua.m_iRef);
      EScriptObject* pObject = GetScriptObject();
      // Pushes nil when there is no script table, because the call below takes exactly one
      // argument from the stack.
      if (!pObject || !pObject->PushTable(L)) lua_pushnil(L);
      if (lua_call(L, 1, 0) != 0) g_ErrorManager.TraceMessagef(TT_Game, "RunLuaAction Error in Entity '%s'", GetName());
      return true;
    }
    case kACTION_Yield:
      // Splits a list over two passes: one after the affectors stops here, and the next one before
      // them steps over it.
      return !bAfterAffectors;
    case kACTION_PhysicsFlag: {
      const int iValue = pItem->m_Flag.m_uValue != 0 ? 1 : 0;
      if (pItem->m_Flag.m_bIsStateFlag) {
        const int iFlag = pItem->m_Flag.m_iStateFlag;
        // The assert expects the flag to have the value already. With value 1 and the flag clear
        // it traces a message, and the flag is set all the same.
        if (pItem->m_Flag.m_uAssert && (GetPhysicsStateFlag(iFlag) ? 1 : 0) != iValue) {
          g_ErrorManager.TraceMessagef("%s: %s -> %s failed assert (state flag %d=%d)", GetName(),
                                       OrEmpty(GetActionName(m_iPrevAction)), OrEmpty(GetActionName(m_iCurAction)),
                                       iFlag, iValue);
        }
        if (iValue) {
          SetPhysicsStateFlag(iFlag);
        } else {
          UnsetPhysicsStateFlag(iFlag);
        }
      } else if (EPhysics* pPhysics = GetPhysics()) {
        const uint32_t uMask = pItem->m_Flag.m_uMask;
        if (pItem->m_Flag.m_uAssert && (pPhysics->GetFlag(uMask) ? 1 : 0) != iValue) {
          g_ErrorManager.TraceMessagef("%s: %s -> %s failed assert (physics flag 0x%x=%d)", GetName(),
                                       OrEmpty(GetActionName(m_iPrevAction)), OrEmpty(GetActionName(m_iCurAction)),
                                       uMask, iValue);
        }
        pPhysics->SetFlag(uMask, iValue != 0);
        // Only when the collider is turned on is the current position handed to the physics again.
        if (uMask == PHYSICS_COLLIDER && iValue) pPhysics->SafeSetAbsPosition(GetPosition(), 3, false);
      }
      return true;
    }
    case kACTION_Empty:
    case kACTION_End:
      return true;
    case kACTION_Custom:
      return ExecuteCustomAction(pos, bAfterAffectors, pItem);
    default:
      g_ErrorManager.TraceMessagef("ExecuteAction: Unknown Action Command '%i'", pItem->m_iKind);
      return false;
  }
}

bool EMeshEntity::ExecuteCustomAction(EActionPos& pos, bool, const EActionListItem* pItem) {
  using namespace meshentityactions;
  switch (pItem->m_Custom.m_iCustomKind) {
    case kCUSTOM_RandomIdle:
      // The shown Action_PlayRandomIdle returns false, which holds the list on this item.
      return Action_PlayRandomIdle(pos);
    case kCUSTOM_PauseControls:
      EControlHandler::PauseControls(pItem->m_Custom.m_iArg != 0, false);
      return true;
    case kCUSTOM_DontRunControls:
      EControlHandler::DontRunControls(pItem->m_Custom.m_iArg != 0);
      return true;
    case kCUSTOM_Wait: {
      const float fStart = WaitStart(pos);
      // The first visit stamps the time and holds. With a start of 10 and a wait of 2 the item
      // still holds at 12.0 and passes just after, or earlier if interrupted.
      if (fStart == 0.0f) {
        SetWaitStart(pos, (float)SimTime());
        return false;
      }
      if (SimTime() > (double)fStart + (double)pItem->m_Custom.m_fWait || pos.m_bInterrupted) {
        pos.m_bInterrupted = false;
        return true;
      }
      return false;
    }
    default:
      g_ErrorManager.TraceMessagef("MeshEntity: Unknown custom action %d", pItem->m_Custom.m_iCustomKind);
      return false;
  }
}

// Only marks the position; the list moves on at the next RunActions. True means nothing stands in
// the way: the list is empty or the interrupt is recorded.
bool EMeshEntity::InterruptAction(float fFraction) {
  EActionPos& pos = *m_pActionPos;
  if (!pos.m_pItem) return true;
  if (pos.m_pItem->m_iKind == kACTION_Anim && (pos.m_pItem->m_Anim.m_uOptions & meshentityactions::kANIM_Wait) &&
      pos.m_pData) {
    ESkelAnim* pAnim = static_cast<ESkelAnim*>(pos.m_pData);
    if (IsPlayingAnim(pAnim) && pAnim->IsInterruptible(fFraction)) pos.m_bInterrupted = true;
  }
  return pos.m_bInterrupted;
}

bool EMeshEntity::GetAlternateAnim(const char*, EString&, float&) { return false; }

bool EMeshEntity::Action_PlayRandomIdle(EActionPos&) { return false; }

void EMeshEntity::ResetIdleAnimationTimer() {
  // At a simulation time of 100 this gives 115; without a clock it gives 15.
  m_fIdlePlayTime = (float)(meshentityactions::SimTime() + 15.0);
}

// ---------------------------------------------------------------------------
// Placement and movement from animations

void EMeshEntity::ApplyLedgeAdjustment(ESkelAnim* pAnim, const char* szName) {
  using namespace meshentityactions;
  // Compares the bare file name without regard to case. Names not listed below keep the root they
  // were loaded with.
  const char* szBase = ESkelAnim::FilenameToAnimName(szName);
  if (!strcasecmp(szBase, "ledge_drop_to_hang.jan") || !strcasecmp(szBase, "ledge_hang_to_pose.jan")) {
    pAnim->SetRootPosition(LedgeHangRoot());
    pAnim->SetRootRotation(EQuat(EVec4(0.0f, 1.0f, 0.0f, 180.0f)));
  } else if (!strncasecmp(szBase, "ledgeshimmy", 11) || !strcasecmp(szBase, "ledgejangle.jan") ||
             !strcasecmp(szBase, "ledgejangleonehanded.jan") || !strcasecmp(szBase, "ledgehangpose.jan")) {
    pAnim->SetRootPosition(LedgeHangRoot());
  } else if (!strcasecmp(szBase, "ledgedrop.jan")) {
    // Works out to (0, -32.6, -2), the hang position less the drop.
    pAnim->SetRootPosition(LedgeHangRoot() - LedgeDropOffset());
  }
}

void EMeshEntity::ApplyAnimTranslation(const EVec3& vDelta, ESkelAnim* pAnim) {
  using namespace meshentityactions;
  const float a[3] = {vDelta.x, vDelta.y, vDelta.z};
  for (float f : a) {
    // The isfinite test is needed because a NaN passes any comparison with the limit. One bad
    // component drops the whole delta.
    if (!std::isfinite(f) || fabsf(f) > kMAX_ANIM_DELTA) {
      // Damaged animation data: the delta never reaches the physics.
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: ignoring animation delta (%g, %g, %g)", GetName(), vDelta.x,
                                   vDelta.y, vDelta.z);
      return;
    }
  }
  if (EPhysics* pPhysics = GetPhysics()) pPhysics->ApplyAnimTranslation(vDelta * m_fAnimMoveScale, pAnim);
  // Gets the delta unscaled, unlike the physics, which gets it times m_fAnimMoveScale.
  setSplineAnimationDelta(vDelta);
  // Skips the lights for an entity that hardly moves: a step of 0.001 squares to 0.000001, well
  // above the limit of 0.0000000001, while a zero delta leaves the cached lights alone.
  if (vDelta.Dot(vDelta) > kMIN_LIGHT_MOVE * kMIN_LIGHT_MOVE && m_pMesh) m_pMesh->InvalidateCachedLights();
}

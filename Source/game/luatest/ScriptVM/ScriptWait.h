// The wait of the script functions that hold their script thread until
// something ends (a camera path, a sound), with the input recorder told of
// it.
#pragma once

#include "Game/AppManagers.h"
#include "Game/RecordPlayback.h"
#include "ScriptVM/ScriptVM.h"

namespace scriptwait {

enum EWaitEnd {
  kWAIT_DONE,          // the awaited thing ended
  kWAIT_YIELD_FAILED,  // not on a script thread: nothing could wait
};

// Yields the calling script thread, a frame a turn, while busy() holds; a
// recorder that records is told that the script blocks meanwhile. While
// recorded input plays back the wait is the same: the simulation repeats
// the recorded one, so the awaited thing ends on the same frame as it did
// then (the recorder keeps no marks of its own to wait on, and a wait that
// returned at once would run the script ahead of the recording).
// skip() is asked at every resumption but the first; when it answers true
// the wait ends there as if the awaited thing had ended.
template <class Busy, class Skip>
EWaitEnd WaitWhile(lua_State* L, Busy busy, Skip skip) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  ERecordPlayback* pRecorder = AppManagers() ? AppManagers()->GetRecordPlayback() : nullptr;
  EWaitEnd end = kWAIT_DONE;
  bool bFirstPass = true;
  while (busy()) {
    if (pRecorder && pRecorder->IsRecording()) pRecorder->RecordBlocking(true);
    if (!pVM || !pVM->YieldThread(L)) {
      end = kWAIT_YIELD_FAILED;
      break;
    }
    if (!bFirstPass && skip()) break;
    bFirstPass = false;
  }
  if (pRecorder && pRecorder->IsRecording()) pRecorder->RecordBlocking(false);
  return end;
}

template <class Busy>
EWaitEnd WaitWhile(lua_State* L, Busy busy) {
  return WaitWhile(L, busy, [] { return false; });
}

}  // namespace scriptwait

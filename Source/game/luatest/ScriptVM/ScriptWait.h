// The wait of the script functions that hold their script thread until
// something ends (a camera path, a sound), with the input recorder told of
// it.
#pragma once

#include "Game/GameApp.h"
#include "Game/RecordPlayback.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"

namespace scriptwait {

enum EWaitEnd {
  kWAIT_DONE,          // the awaited thing ended
  kWAIT_PLAYBACK,      // recorded input plays back: waited on the recorder instead
  kWAIT_YIELD_FAILED,  // not on a script thread: nothing could wait
};

// Yields the calling script thread, a frame a turn, while busy() holds; a
// recorder that records is told that the script blocks meanwhile. While the
// recorder plays back, the wait lasts as long as the recorder blocks.
// skip() is asked at every resumption but the first; when it answers true
// the wait ends there as if the awaited thing had ended.
template <class Busy, class Skip>
EWaitEnd WaitWhile(lua_State* L, Busy busy, Skip skip) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  ERecordPlayback* pRecorder = gGameApp ? gGameApp->GetRecordPlayback() : nullptr;
  if (pRecorder && pRecorder->IsPlayBack()) {
    while (pRecorder->IsBlocking()) {
      if (!pVM || !pVM->YieldThread(L)) {
        g_ErrorManager.TraceMessagef(TT_None, "RecPlay:Yield thread failed");
        break;
      }
    }
    return kWAIT_PLAYBACK;
  }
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

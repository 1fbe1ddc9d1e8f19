// Script threads, their pool in the host and the per-frame script pass.
//
// A state function runs on a machine stack of its own. The switch between
// the main stack and a thread's stack is a small routine of our own that
// saves the callee-saved registers and the stack pointer; AddressSanitizer
// is told about every switch. Each stack has an inaccessible guard page
// below it, so an overflow stops at once.
#include "ScriptVM/ScriptThread.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "Lua/ldo.h"
#include "Lua/lmem.h"
#include "Lua/lstate.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/Entity.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for AddressSanitizer while Clang answers through __has_feature. The nested
// #if keeps a compiler without __has_feature from having to parse that call.
#define QUILLOMAR_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLOMAR_FIBER_ASAN 1
#endif
#endif

#ifdef QUILLOMAR_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

// Frame address of RunScript while a thread has its turn; RunScript sets it just before the switch
// and clears it after the thread is unbound.
void* g_pOriginalStack = nullptr;
bool g_bStackSwapped = false;

// Counted in 4-byte words and shared by all threads: the starting value of 12288 means 48 KB, and
// shallower use is not measured or reported.
uint32_t EScriptThread::sm_dwHighwater = 12288;

// ---------------------------------------------------------------------------
// The stack switch (x86-64 System V).
//
// QuillomarSwitchStack(save, next): pushes the callee-saved registers and the
// floating-point control words, stores the stack pointer through save, loads
// next and pops the same record from there.
// QuillomarThreadStart: first code run on a new stack; calls r13(r12).
extern "C" void QuillomarSwitchStack(void** ppSaveSp, void* pNextSp);
// Clearing rbp and marking rip undefined ends the call chain here, so a debugger or unwinder does
// not walk past the start of the stack. The entry must not return: ud2 traps if it does.
extern "C" void QuillomarThreadStart();

// The other registers need no saving, because the compiler already assumes that a call destroys
// them. The saved record is 64 bytes from the stored stack pointer: the control words at 0, r15 to
// rbp at 8 to 48 and the return address at 56. SwitchIn builds the same layout by hand, so the two
// must change together.
asm(R"(
  .text
  .p2align 4
  .globl QuillomarSwitchStack
  .hidden QuillomarSwitchStack
  .type QuillomarSwitchStack,@function
QuillomarSwitchStack:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size QuillomarSwitchStack,.-QuillomarSwitchStack

  .p2align 4
  .globl QuillomarThreadStart
  .hidden QuillomarThreadStart
  .type QuillomarThreadStart,@function
QuillomarThreadStart:
  .cfi_startproc
  .cfi_undefined rip
  xorl %ebp, %ebp
  movq %r12, %rdi
  callq *%r13
  ud2
  .cfi_endproc
  .size QuillomarThreadStart,.-QuillomarThreadStart
)");

namespace {
const size_t kGUARD_BYTES = 4096;

// Falls back to 4096 if the system gives no usable answer. The constructor and destructor both
// depend on this value to find the start of the mapping.
size_t PageSize() {
  long l = sysconf(_SC_PAGESIZE);
  return l > 0 ? (size_t)l : kGUARD_BYTES;
}

// Words examined just below the deepest use seen so far; a turn that wrote
// there went deeper and is measured exactly.
const int kHIGHWATER_PROBE_WORDS = 64;
}  // namespace

int EScriptThread::GetDefaultStackSize() {
  // The original 64 KB was sized for 32-bit code; pointers and frames are
  // twice as large here, and the sanitizer's red zones larger still.
#ifdef QUILLOMAR_FIBER_ASAN
  return 1024 * 1024;
#else
  return 256 * 1024;
#endif
}

// Gives the thread its Lua stack and its machine stack once; both then serve one run after another
// until the thread is deleted. The two lua_State blocks are only holders for the stack fields and
// are never run as interpreter states themselves.
EScriptThread::EScriptThread(lua_State* pGlobalState)
    : m_pThreadSp(nullptr), m_pReturnSp(nullptr), m_pOwnStack(nullptr), m_pSavedStack(nullptr),
      m_pGlobalState(pGlobalState), m_eState(kThreadFree), m_pStack(nullptr), m_iStackSize(0), m_pObject(nullptr),
      m_pPrevObject(nullptr), m_pPrevThread(nullptr), m_fnEntry(nullptr), m_iLowestUsedWord(0), m_pFakeStack(nullptr),
      m_pMainStackBottom(nullptr), m_uMainStackSize(0) {
  EASSERT(pGlobalState);
  m_pOwnStack = static_cast<lua_State*>(EScriptVM::HostAlloc(sizeof(lua_State)));
  m_pSavedStack = static_cast<lua_State*>(EScriptVM::HostAlloc(sizeof(lua_State)));
  EASSERT(m_pOwnStack && m_pSavedStack);
  memset(static_cast<void*>(m_pOwnStack), 0, sizeof(lua_State));
  memset(static_cast<void*>(m_pSavedStack), 0, sizeof(lua_State));
  luaD_init(m_pOwnStack, kLUA_STACK_SLOTS);

  size_t page = PageSize();
  // Rounds up to whole pages, since mprotect and munmap work on pages. With 4096-byte pages 262144
  // stays as it is, and the mapping with its guard page is 266240 bytes.
  size_t size = ((size_t)GetDefaultStackSize() + page - 1) & ~(page - 1);
  void* p = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  EASSERT(p != MAP_FAILED);
  // The lowest page stays inaccessible: running off the stack faults there.
  EASSERT(mprotect(p, page, PROT_NONE) == 0);
  // The mapping bypasses HostAlloc, so its bytes and its one block are entered in the host's
  // account by hand; the destructor takes out the same amounts.
  EScriptVM::HostAccount((long)(size + page), 1);
  m_pStack = static_cast<unsigned char*>(p) + page;
  m_iStackSize = (int)size;
  // Paints the stack so that untouched words can be told from used ones. The byte has to agree
  // with SENTINEL_VALUE_DWORD, which UnbindThread and MeasureStackUse compare against.
  memset(m_pStack, 0xDC, size);
  // One past the last word index, which means that no use has been measured yet; a 256 KB stack
  // gives 65536.
  m_iLowestUsedWord = m_iStackSize / 4;
}

// The Lua stack is released through m_pGlobalState, so threads must be deleted while that state
// still exists.
EScriptThread::~EScriptThread() {
  if (m_pOwnStack) {
    luaM_free(m_pGlobalState, m_pOwnStack->stack);
    EScriptVM::HostFree(m_pOwnStack, sizeof(lua_State));
    m_pOwnStack = nullptr;
  }
  EScriptVM::HostFree(m_pSavedStack, sizeof(lua_State));
  m_pSavedStack = nullptr;
  if (m_pStack) {
    size_t page = PageSize();
#ifdef QUILLOMAR_FIBER_ASAN
    // Red zones of frames that never returned may still be marked. Without this the marks would
    // outlast the mapping and hit whatever is mapped at the address next.
    __asan_unpoison_memory_region(m_pStack, (size_t)m_iStackSize);
#endif
    // m_pStack lies one page above the start of the mapping, so the guard page is added back here.
    munmap(m_pStack - page, (size_t)m_iStackSize + page);
    EScriptVM::HostAccount(-(long)((size_t)m_iStackSize + page), -1);
    m_pStack = nullptr;
  }
}

void* EScriptThread::operator new(size_t bytes) { return EScriptVM::HostAlloc(bytes); }
// HostFree needs the byte count, which the sized form of delete supplies; it matches what operator
// new asked for.
void EScriptThread::operator delete(void* p, size_t bytes) { EScriptVM::HostFree(p, bytes); }

// The stack grows down, so a run begins near the high end. The base is page-aligned and the size
// is a whole number of pages, so the result is a multiple of 16, which the record in SwitchIn
// relies on.
void* EScriptThread::GetStack() const {
  EASSERT(m_pStack && m_iStackSize);
  return m_pStack + m_iStackSize - 16;
}

// The ready state makes SwitchIn build a fresh start record; in another state it would resume from
// the stored stack pointer.
void EScriptThread::InitThreadForRun(EScriptObject* pObject) {
  m_pObject = pObject;
  m_eState = kThreadReady;
}

// Ends a run but keeps both stacks for the next one. The pool's in-use bit is separate: callers
// follow this with ReturnFreeThread.
void EScriptThread::FreeThread() {
  // Empty the Lua stack; values left there are no longer kept alive.
  m_pOwnStack->top = m_pOwnStack->stack;
  m_pOwnStack->Cbase = m_pOwnStack->stack;
  // Worked out afresh from stacksize, so a limit that was moved during the run does not carry over
  // to the next one.
  m_pOwnStack->stack_last = m_pOwnStack->stack + (m_pOwnStack->stacksize - 1);
  // The protected call this pointed to lived on the machine stack that the next run overwrites.
  m_pOwnStack->errorJmp = nullptr;
  m_pObject = nullptr;
  m_eState = kThreadFree;
}

// The stack part of the state, and the innermost protected call, which lives
// on the thread's machine stack while its function runs.
static void CopyStackFields(lua_State* pTo, const lua_State* pFrom) {
  // Only these six fields are exchanged. The rest of the global state stays common to all threads,
  // so code holding that lua_State pointer goes on using it across a switch.
  pTo->top = pFrom->top;
  pTo->stack = pFrom->stack;
  pTo->stack_last = pFrom->stack_last;
  pTo->stacksize = pFrom->stacksize;
  pTo->Cbase = pFrom->Cbase;
  // An error must unwind to a protected call on the same machine stack; keeping the main stack's
  // value would send it to a frame on the other one.
  pTo->errorJmp = pFrom->errorJmp;
}

// Lays the thread's Lua stack over the global state. The main fields are saved first, because the
// second copy overwrites them; UnbindThread must follow on the same thread before it is bound
// again.
void EScriptThread::BindThread() {
  CopyStackFields(m_pSavedStack, m_pGlobalState);
  CopyStackFields(m_pGlobalState, m_pOwnStack);
  m_pPrevThread = m_pGlobalState->scriptThread;
  m_pPrevObject = m_pGlobalState->scriptObject;
  m_pGlobalState->scriptThread = this;
  m_pGlobalState->scriptObject = m_pObject;
}

void EScriptThread::UnbindThread() {
  // The lowest word above the guard page must still hold the fill value; if not, the turn used the
  // stack down to its very end.
  EASSERT(((uint32_t*)m_pStack)[0] == SENTINEL_VALUE_DWORD);
  MeasureStackUse();
  // Taken back before the main fields return, since the turn may have moved the top or replaced
  // the stack block. A paused thread continues from these values at its next BindThread.
  CopyStackFields(m_pOwnStack, m_pGlobalState);
  CopyStackFields(m_pGlobalState, m_pSavedStack);
  m_pGlobalState->scriptThread = m_pPrevThread;
  m_pGlobalState->scriptObject = m_pPrevObject;
}

// Reads a few words in the common case and scans the stack only after deeper use. With 65536 words
// and a mark of 12288 the boundary is 53248, so words 53184 to 53247 are probed. If the scan then
// finds 45536 untouched words, the new mark is 20000. The fill is not renewed between runs, so the
// result covers the thread's whole life.
void EScriptThread::MeasureStackUse() {
  const uint32_t* pWords = reinterpret_cast<const uint32_t*>(m_pStack);
  int iWords = m_iStackSize / 4;
  int iBoundary = iWords - (int)sm_dwHighwater;
  // The mark already covers the whole stack, so there is nothing below it to probe.
  if (iBoundary <= 0) return;
  int iProbeStart = iBoundary > kHIGHWATER_PROBE_WORDS ? iBoundary - kHIGHWATER_PROBE_WORDS : 0;
  bool bDeeper = false;
  for (int i = iProbeStart; i < iBoundary; ++i) {
    if (pWords[i] != SENTINEL_VALUE_DWORD) {
      bDeeper = true;
      break;
    }
  }
  if (!bDeeper) return;
  // Counts from the low end, which a downward-growing stack reaches last.
  int iUntouched = 0;
  while (iUntouched < iWords && pWords[iUntouched] == SENTINEL_VALUE_DWORD) ++iUntouched;
  if (iUntouched < m_iLowestUsedWord) m_iLowestUsedWord = iUntouched;
  uint32_t uUsed = (uint32_t)(iWords - iUntouched);
  if (uUsed > sm_dwHighwater) {
    sm_dwHighwater = uUsed;
    g_ErrorManager.TraceMessagef(TT_Warning, "New highwater: %d", (int)uUsed);
  }
}

void EScriptThread::Trampoline(EScriptThread* pThread) {
#ifdef QUILLOMAR_FIBER_ASAN
  // A new stack has no earlier sanitizer state to restore, hence the null. The bounds of the stack
  // just left are stored for SwitchOut to name as its target.
  __sanitizer_finish_switch_fiber(nullptr, &pThread->m_pMainStackBottom, &pThread->m_uMainStackSize);
#endif
  try {
    pThread->m_fnEntry(pThread);
  } catch (...) {
    // Interpreter errors are caught by its protected calls; anything else
    // cannot be carried across the stack switch.
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Unexpected exception in a script thread", false);
  }
  // Control continues in SwitchIn after its own switch call. RunScript treats a thread in any
  // state but paused as finished, so a run cut short by an exception is also given back.
  pThread->SwitchOut(true);
  std::abort();  // a finished thread is never resumed
}

// Runs the thread until it yields or ends, then returns to the caller on the main stack. For a
// paused thread fnEntry is ignored and execution continues inside its SwitchOut.
void EScriptThread::SwitchIn(void (*fnEntry)(EScriptThread*)) {
  if (m_eState == kThreadReady) {
    // A new run: lay out the record that QuillomarSwitchStack pops so that it
    // "returns" into QuillomarThreadStart with r12 = this, r13 = the entry.
    m_fnEntry = fnEntry;
#ifdef QUILLOMAR_FIBER_ASAN
    // The previous run ended inside SwitchOut without returning, so its frames may have left red
    // zones marked on this stack.
    __asan_unpoison_memory_region(m_pStack, (size_t)m_iStackSize);
#endif
    uint64_t* pTop = static_cast<uint64_t*>(GetStack());  // 16-byte aligned
    // Ten words are laid out: the switch takes the control words and six registers from sp[0] to
    // sp[6], and its ret takes sp[7]. That leaves the stack pointer at sp[8], 16 bytes below pTop
    // and so still 16-byte aligned, as the ABI requires before the call in QuillomarThreadStart.
    uint64_t* sp = pTop - 10;
    uint32_t uMxcsr;
    uint16_t uFpuCw;
    asm volatile("stmxcsr %0" : "=m"(uMxcsr));
    asm volatile("fnstcw %0" : "=m"(uFpuCw));
    // The thread starts with the caller's rounding and exception settings. The switch reads MXCSR
    // at offset 0 and the x87 word at offset 4, hence the shift by 32.
    sp[0] = (uint64_t)uMxcsr | ((uint64_t)uFpuCw << 32);
    sp[1] = 0;                                   // r15
    sp[2] = 0;                                   // r14
    sp[3] = (uint64_t)(uintptr_t)&Trampoline;    // r13
    sp[4] = (uint64_t)(uintptr_t)this;           // r12
    sp[5] = 0;                                   // rbx
    sp[6] = 0;                                   // rbp
    sp[7] = (uint64_t)(uintptr_t)&QuillomarThreadStart;
    sp[8] = 0;
    sp[9] = 0;
    m_pThreadSp = sp;
  }
#ifdef QUILLOMAR_FIBER_ASAN
  void* pFake = nullptr;
  __sanitizer_start_switch_fiber(&pFake, m_pStack, (size_t)m_iStackSize);
#endif
  // Does not return until the thread calls SwitchOut, which loads the stack pointer saved here.
  QuillomarSwitchStack(&m_pReturnSp, m_pThreadSp);
#ifdef QUILLOMAR_FIBER_ASAN
  __sanitizer_finish_switch_fiber(pFake, nullptr, nullptr);
#endif
}

void EScriptThread::SwitchOut(bool bFinished) {
#ifdef QUILLOMAR_FIBER_ASAN
  // A null slot tells the sanitizer that this stack is finished, so it releases the fake stack
  // instead of keeping it for a resume.
  __sanitizer_start_switch_fiber(bFinished ? nullptr : &m_pFakeStack, m_pMainStackBottom, m_uMainStackSize);
#else
  (void)bFinished;
#endif
  // Saves where the thread stopped. For a yield the call returns when SwitchIn next resumes the
  // thread; for a finished run it does not return.
  QuillomarSwitchStack(&m_pThreadSp, m_pReturnSp);
#ifdef QUILLOMAR_FIBER_ASAN
  __sanitizer_finish_switch_fiber(m_pFakeStack, &m_pMainStackBottom, &m_uMainStackSize);
#endif
}

// ---------------------------------------------------------------------------
// The pool of threads in the host.

int EScriptVM::GetFreeThreadIndex() {
  // Also keeps __builtin_ctzll from being given zero, for which its result is undefined.
  if (m_uThreadSlotsInUse == ~0ull) return 0;
  // Takes the lowest clear bit: with slots 0, 1 and 3 in use it picks slot 2 and returns 3.
  // Indexes start at 1 so that 0 can mean no thread, both here and in m_threadIndex.
  int slot = __builtin_ctzll(~m_uThreadSlotsInUse);
  m_uThreadSlotsInUse |= 1ull << slot;
  // A slot that was used before may still hold its idle thread, which is taken again with its
  // stacks.
  if (!m_AllocatedThreadPool[slot]) {
    m_AllocatedThreadPool[slot] = new EScriptThread(m_pGlobalState);
    ++m_iAllocatedThreads;
    if (m_iAllocatedThreads > m_iPeakAllocatedThreads) m_iPeakAllocatedThreads = m_iAllocatedThreads;
  }
  return slot + 1;
}

EScriptThread* EScriptVM::GetThreadFromIndex(int iIndex) {
  if (iIndex == 0) return nullptr;
  int n = iIndex - 1;
  EASSERT(( 0 <= n ) && ( n < (int)(sizeof(m_AllocatedThreadPool)/sizeof(m_AllocatedThreadPool[0])) ));
  return m_AllocatedThreadPool[n];
}

// Clears only the in-use bit; the thread stays allocated for the next GetFreeThreadIndex.
// Returning a thread that is not marked in use reaches the assertion.
void EScriptVM::ReturnFreeThread(EScriptThread* pThread) {
  for (int i = 0; i < kNUM_THREADS; ++i) {
    if ((m_uThreadSlotsInUse & (1ull << i)) && m_AllocatedThreadPool[i] == pThread) {
      m_uThreadSlotsInUse &= ~(1ull << i);
      return;
    }
  }
  EASSERT(0);
}

int EScriptVM::GetNumUsedThreads() const { return __builtin_popcountll(m_uThreadSlotsInUse); }

int EScriptVM::GetNumFreeThreads() const { return m_iAllocatedThreads - GetNumUsedThreads(); }

// Deletes idle threads from the highest slot down, the opposite end from where new ones are taken,
// and leaves one ready: four idle threads become one. Threads in use, paused ones included, are
// left alone.
void EScriptVM::FreeUnusedThreads() {
  int iIdle = GetNumFreeThreads();
  for (int i = kNUM_THREADS - 1; i >= 0 && iIdle >= 2; --i) {
    if (m_AllocatedThreadPool[i] && !(m_uThreadSlotsInUse & (1ull << i))) {
      delete m_AllocatedThreadPool[i];
      m_AllocatedThreadPool[i] = nullptr;
      --m_iAllocatedThreads;
      --iIdle;
    }
  }
}

// Also deletes threads that are still in use. A paused function is not unwound, so destructors of
// locals on its stack do not run, and the indexes held by script objects are not reset here.
void EScriptVM::DestroyAllThreads() {
  for (int i = 0; i < kNUM_THREADS; ++i) {
    delete m_AllocatedThreadPool[i];
    m_AllocatedThreadPool[i] = nullptr;
  }
  m_uThreadSlotsInUse = 0;
  m_iAllocatedThreads = 0;
  m_iPeakAllocatedThreads = 0;
}

void EScriptVM::ReleaseObjectThread(EScriptObject* pObject) {
  EScriptThread* pThread = GetThreadFromIndex(pObject->m_threadIndex);
  if (!pThread) return;
  pObject->m_threadIndex = 0;
  // The thread whose state function is running finishes its turn first;
  // the turn gives it back.
  if (pThread->GetState() == EScriptThread::kThreadRunning) return;
  // A paused state function is dropped where it stood. With the index at 0, the object's next
  // state run starts from the beginning on a newly assigned thread.
  pThread->FreeThread();
  ReturnFreeThread(pThread);
}

// ---------------------------------------------------------------------------
// The script pass.

void EScriptVM::QueueConsoleCommand(const char* szText) {
  // The queue holds its own copy, so the caller's text need not outlive the call;
  // ProcessConsoleCommands frees it. Null is queued as an empty command.
  m_ConsoleCommands.AddTail(StringDuplicate(szText ? szText : "", kMEMTYPE_ScriptVM));
}

void EScriptVM::ProcessConsoleCommands() {
  // The queue is tested again after each command, so one queued by a running command is handled in
  // the same call.
  while (!m_ConsoleCommands.IsEmpty()) {
    char* szText = m_ConsoleCommands.RemoveHead();
    RunLuaCommands(szText, nullptr, nullptr, 0);
    free(szText);
  }
}

void EScriptVM::RunAllScripts() {
  EErrorManager::InhibitDebugString(true);
  ProcessConsoleCommands();
  m_bRunning = true;
  ProcessTimers();
  onRunAllScripts(true);

  // Works out to 0.955, so the recorded maximum halves in about 15 passes. A single slow turn thus
  // fades, and a cheaper script can become the most expensive one later.
  float fDecay = 1.0f - 1.35f * (1.0f / 30.0f);
  if (fDecay < 0.0f) fDecay = 0.0f;
  m_fMaxRunTime *= fDecay;

  // The walk survives removals during a turn (RemoveScript moves the two
  // positions) and reaches objects appended during the pass.
  m_PassPrev = nullptr;
  POSITION pos = m_ScriptList.GetHeadPosition();
  while (pos) {
    // Published so that RemoveScript can adjust the walk if this entry goes away during its turn.
    m_PassCur = pos;
    EScriptObject* pObject = m_ScriptList.GetAt(pos);
    int64_t iStart = Profile_GetTimestamp();
    RunScript(pObject);
    float fElapsed = (float)Profile_TimestampsToSeconds(Profile_GetTimestamp() - iStart);
    if (fElapsed > m_fMaxRunTime) {
      m_fMaxRunTime = fElapsed;
      m_pMostExpensiveScript = pObject;
      m_fMostExpensiveTime = fElapsed;
    }
    // The object may have been removed during its turn; it is destroyed
    // only at the end of the frame, so it can still take its timing.
    pObject->m_RunTimeHistory.Set(fElapsed);
    pObject->m_fLastRunTime = fElapsed;
    if (m_PassCur) {
      pos = m_PassCur->pNext;
      m_PassPrev = m_PassCur;
    } else {
      // The current entry was removed, so the walk goes on from the one before it. If B leaves the
      // list A, B, C, the successor of A is now C; if the first entry was removed, the new head is
      // next.
      pos = m_PassPrev ? m_PassPrev->pNext : m_ScriptList.GetHeadPosition();
    }
  }
  m_PassCur = nullptr;
  m_PassPrev = nullptr;

  lua_getglobal(m_pGlobalState, "MathCheckRecursionCount");
  if (lua_isfunction(m_pGlobalState, -1)) {
    lua_call(m_pGlobalState, 0, 0);
  } else {
    // lua_call takes the function off the stack; a value that is not a function has to be popped
    // here to keep the stack level.
    lua_pop(m_pGlobalState, 1);
  }
  onRunAllScripts(false);
  CheckMemoryAfterPass();

  m_pGlobalState->scriptObject = nullptr;
  m_bRunning = false;
  EErrorManager::InhibitDebugString(false);
  // Comes after the walk, when the threads of finished turns are back in the pool.
  FreeUnusedThreads();
}

void EScriptVM::RunScript(EScriptObject* pObject) {
  lua_State* L = m_pGlobalState;
  // With no current thread, YieldThread refuses to pause, which matters while messages run on the
  // main stack.
  L->scriptThread = nullptr;
  L->scriptObject = pObject;
  // Handled before onRunOneScript, so this return needs no matching end call; the later returns
  // do.
  if (pObject->IsBeingRemoved()) {
    RemoveScript(pObject, true);
    return;
  }
  onRunOneScript(true, pObject);
  bool bIdle = pObject->IsPaused() || (pObject->m_pEntity && pObject->m_pEntity->IsSimulationCulled());
  // Queued messages arrive on the main stack, outside any thread, also for
  // idle objects and objects without a state.
  pObject->ProcessMessages(L);
  // HasNoState is read after the messages, so a handler's change to it counts at once, whereas the
  // idle test was taken before them.
  if (pObject->HasNoState() || bIdle) {
    onRunOneScript(false, pObject);
    return;
  }

  EScriptThread* pThread;
  // Index 0 starts the state function from its beginning; any other value names the thread on
  // which it was paused.
  if (pObject->m_threadIndex == 0) {
    int iIndex = GetFreeThreadIndex();
    if (iIndex == 0) {
      // Every thread holds a paused state function: this one waits a frame.
      g_ErrorManager.TraceMessagef(TT_Warning, "No free script thread for %s; its state skips this frame",
                                   pObject->DebugGetName() ? pObject->DebugGetName() : "(null)");
      onRunOneScript(false, pObject);
      return;
    }
    pObject->m_threadIndex = (uint8_t)iIndex;
    pThread = GetThreadFromIndex(iIndex);
    pThread->InitThreadForRun(pObject);
  } else {
    pThread = GetThreadFromIndex(pObject->m_threadIndex);
    EASSERT(GetThreadFromIndex(pObject->m_threadIndex)->GetState() == EScriptThread::kThreadPaused);
  }

  pThread->BindThread();
  L->scriptObject = pObject;
  g_pOriginalStack = __builtin_frame_address(0);
  // A fresh thread must stay ready until SwitchIn has built its start record; StartStateFunction
  // marks it running later.
  if (pThread->GetState() == EScriptThread::kThreadPaused) pThread->SetState(EScriptThread::kThreadRunning);
  pThread->SwitchIn(&EScriptVM::ThreadMain);

  bool bPaused = pThread->GetState() == EScriptThread::kThreadPaused;
  pThread->UnbindThread();
  if (!bPaused) {
    // ReleaseObjectThread may have cleared the index during the turn, so it is reset only if it
    // still names this thread.
    if (pObject->m_threadIndex && GetThreadFromIndex(pObject->m_threadIndex) == pThread) pObject->m_threadIndex = 0;
    // Must come after UnbindThread, which writes the turn's stack fields into the thread; in the
    // other order they would overwrite the emptied stack.
    pThread->FreeThread();
    ReturnFreeThread(pThread);
  }
  g_pOriginalStack = nullptr;
  onRunOneScript(false, pObject);
}

// Runs on the thread's own machine stack: the object's current state
// function from its beginning.
void EScriptVM::ThreadMain(EScriptThread* pThread) { m_spScriptVM->StartStateFunction(pThread); }

// Calls CurrentState with the object's table as its argument, on the thread's Lua stack. The
// lua_call below can be suspended many times by YieldThread and returns only when the state
// function ends or fails.
void EScriptVM::StartStateFunction(EScriptThread* pThread) {
  lua_State* L = m_pGlobalState;
  EScriptObject* pObject = pThread->GetObject();
  int iTop = lua_gettop(L);
  if (!pObject->PushTable(L)) {
    EASSERT(0);
  }
  if (m_pCallbackHandler) {
    lua_pushstring(L, "state_name");
    lua_gettable(L, -2);
    const char* szState = lua_isstring(L, -1) ? lua_tostring(L, -1) : "Unknown";
    // Room for the five letters of the prefix, 507 characters of name and the terminator; a longer
    // name is cut. A state named Idle gives stateIdle.
    snprintf(m_szFunctionNameBuffer, 5 + 507 + 1, "state%s", szState);
    lua_pop(L, 1);
    m_szCurrentFunctionName = m_szFunctionNameBuffer;
  }
  lua_pushstring(L, "CurrentState");
  lua_gettable(L, -2);
  // The stack now holds table, function, table. The call consumes the upper two, and the lower
  // table remains for the error branch to write to.
  lua_pushvalue(L, -2);
  EASSERT(lua_isfunction(m_pGlobalState,-2));
  pThread->SetState(EScriptThread::kThreadRunning);
  if (lua_call(L, 1, 0) != 0) {
    const char* szName = pObject->DebugGetName() ? pObject->DebugGetName() : "(null)";
    if (pObject->IsProtected()) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Error running state for protected script %s", szName);
      lua_pushstring(L, "CurrentState");
      lua_pushnil(L);
      // The protected object stays in the list without a state, so later passes still deliver its
      // messages but start no function.
      lua_settable(L, -3);
      pObject->SetFlag(EScriptObject::kFLAG_NoState, true);
    } else {
      g_ErrorManager.TraceMessagef(TT_Warning, "Error running state for %s... removing", szName);
      // RunScript and RunAllScripts still use the object after this turn, so it must not be
      // destroyed here.
      DelayedRemoveScript(pObject);
    }
  }
  lua_settop(L, iTop);
  pThread->SetState(EScriptThread::kThreadFree);
}

int EScriptVM::YieldThread(lua_State* L) {
  EScriptThread* pThread = L->scriptThread;
  if (!pThread) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Yield not allowed without a thread", Lua_GetFrameInfo(L));
    return 0;
  }
  // Set before the switch, because RunScript reads the state as soon as it has control again and
  // would otherwise free the thread.
  pThread->SetState(EScriptThread::kThreadPaused);
  pThread->SwitchOut(false);
  return 1;
}

// The depth is counted even without a handler, so that one installed in the middle of a pass can
// be given the start calls it missed.
void EScriptVM::onRunAllScripts(bool bStart) {
  if (bStart) {
    ++m_iRunAllScriptsDepth;
    if (m_pCallbackHandler) m_pCallbackHandler->StartRunningAllScripts();
  } else {
    --m_iRunAllScriptsDepth;
    EASSERT(m_iRunAllScriptsDepth >= 0);
    if (m_pCallbackHandler) m_pCallbackHandler->EndRunningAllScripts();
  }
}

void EScriptVM::onRunOneScript(bool bStart, EScriptObject* pObject) {
  const char* szName = pObject ? pObject->DebugGetName() : nullptr;
  if (bStart) {
    if (++m_iRunOneScriptDepth == 1) m_pRunOneObject = pObject;
    if (m_pCallbackHandler) m_pCallbackHandler->StartScriptRun(szName);
  } else {
    --m_iRunOneScriptDepth;
    EASSERT(m_iRunOneScriptDepth >= 0);
    if (m_pCallbackHandler) m_pCallbackHandler->EndScriptRun(szName);
  }
}

// Keeps start and end calls paired for both handlers. In a swap during a turn with both depths at
// 1, the old handler gets EndScriptRun and then EndRunningAllScripts, and the new one gets
// StartRunningAllScripts and then StartScriptRun.
void EScriptVM::SetScriptVMCallbackHandler(EScriptVMCallbackHandler* pHandler) {
  if (m_bHandlerLocked) return;
  const char* szRunOne = m_pRunOneObject ? m_pRunOneObject->DebugGetName() : nullptr;
  if (m_pCallbackHandler) {
    for (int i = 0; i < m_iRunOneScriptDepth; ++i) m_pCallbackHandler->EndScriptRun(szRunOne);
    for (int i = 0; i < m_iRunAllScriptsDepth; ++i) m_pCallbackHandler->EndRunningAllScripts();
  }
  m_pCallbackHandler = pHandler;
  if (m_pCallbackHandler) {
    for (int i = 0; i < m_iRunAllScriptsDepth; ++i) m_pCallbackHandler->StartRunningAllScripts();
    for (int i = 0; i < m_iRunOneScriptDepth; ++i) m_pCallbackHandler->StartScriptRun(szRunOne);
  }
}

void EScriptVM::LineHookForwarder(lua_State* L, lua_Debug* ar) {
  // The handler can be taken away while the hook is still installed, so it is tested on each
  // event.
  if (m_spScriptVM && m_spScriptVM->m_pCallbackHandler) m_spScriptVM->m_pCallbackHandler->LuaLineHook(L, ar);
}

void EScriptVM::CallHookForwarder(lua_State* L, lua_Debug* ar) {
  if (m_spScriptVM && m_spScriptVM->m_pCallbackHandler) m_spScriptVM->m_pCallbackHandler->LuaCallHook(L, ar);
}

void EScriptVM::DebugInstallLineHook(bool bOn) {
  // Installing needs a handler, but removal is allowed without one.
  if (bOn && !m_pCallbackHandler) return;
  if (bOn == m_bLineHookInstalled) return;
  if (m_pGlobalState) lua_sethostlinehook(m_pGlobalState, bOn ? &LineHookForwarder : nullptr);
  m_bLineHookInstalled = bOn;
}

void EScriptVM::DebugInstallCallHook(bool bOn) {
  if (bOn && !m_pCallbackHandler) return;
  if (bOn == m_bCallHookInstalled) return;
  if (m_pGlobalState) lua_setcallhook(m_pGlobalState, bOn ? &CallHookForwarder : nullptr);
  m_bCallHookInstalled = bOn;
}

EScriptObject* EScriptVM::GetMostExpensiveScript(float* pTime) const {
  // This is the time as measured, without the decay applied to m_fMaxRunTime.
  if (pTime) *pTime = m_fMostExpensiveTime;
  return m_pMostExpensiveScript;
}

void EScriptVM::DebugDumpAllScriptTimes() {
  // The application's display threshold, in milliseconds.
  const float fThresholdMS = 0.0f;
  g_ErrorManager.TraceMessagef(TT_None, "Starting dump of script times");
  POSITION pos = m_ScriptList.GetHeadPosition();
  while (pos) {
    // GetNext moves pos on before the tests below, so their continue statements cannot stall the
    // loop.
    EScriptObject* pObject = m_ScriptList.GetNext(pos);
    if (pObject->m_pEntity && pObject->m_pEntity->IsSimulationCulled()) continue;
    float fLastMS = pObject->m_fLastRunTime * 1000.0f;
    if (fLastMS <= fThresholdMS) continue;
    const EHistoryScalar& h = pObject->m_RunTimeHistory;
    // Variance as the mean of the squares minus the square of the mean: for 2 and 4 that is 10 - 9
    // = 1. Rounding can push a tiny result below zero, hence the clamp.
    float fVar = h.GetAvgSquare(1) - h.GetAvg(1) * h.GetAvg(1);
    if (fVar < 0.0f) fVar = 0.0f;
    g_ErrorManager.TraceMessagef(TT_None, "%40s %8.2f %8.2f %8.2f", pObject->DebugGetName(), fLastMS,
                                 h.GetAvg(1) * 1000.0f, fVar * 1000.0f);
  }
  g_ErrorManager.TraceMessagef(TT_None, "All Done");
}

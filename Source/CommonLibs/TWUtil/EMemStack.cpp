/*
 * Holds the slower parts of the scratch stack: reserving the block, the fatal reports, detaching
 * marks and finding the calling thread's stack. Push comes here only for a bad alignment or a top
 * above m_llKnownFit.
 */
#include "TWUtil/EMemStack.h"
#include "TWUtil/MemType.h"

#include <cstdlib>

EMemStack g_PrimaryStack(0x700000);
pthread_key_t g_dwThreadLocalStackIndex;

namespace {
pthread_once_t s_KeyOnce = PTHREAD_ONCE_INIT;
void CreateKey() { pthread_key_create(&g_dwThreadLocalStackIndex, nullptr); }
}  // namespace

EMemStack::EMemStack(unsigned size) : m_iUsed(0), m_pBase(nullptr), m_iNumMarks(0), m_llKnownFit(-1) {
  // Worked in 64 bits: 5000 becomes 8192, while a size above 0xFFFFF000 would round to 2^32 and be
  // cut to 0, hence the assert.
  unsigned long long ullSize = (static_cast<unsigned long long>(size) + 4095) & ~4095ull;
  EASSERT(ullSize <= 0xFFFFF000ull);
  m_iSize = static_cast<unsigned>(ullSize);
  m_pBase = static_cast<unsigned char*>(malloc(m_iSize ? m_iSize : 1));
  EASSERT(m_pBase != 0);
  for (int i = 0; i < kMAX_MARKS; ++i) m_apMarks[i] = nullptr;
}

EMemStack::~EMemStack() {
  free(m_pBase);
  m_pBase = nullptr;
  m_iSize = m_iUsed = 0;
  m_llKnownFit = -1;
}

void EMemStack::CommitOrExhausted(unsigned long long top, unsigned bytes, unsigned align) {
  if (!Commit(top)) Exhausted(bytes, align);
  // From here on the whole reserve counts as known, so later pushes that fit skip Commit.
  m_llKnownFit = m_iSize;
}

void EMemStack::Exhausted(unsigned bytes, unsigned align) const {
  g_ErrorManager.ErrorReportFileLine(__FILE__, __LINE__, false);
  g_ErrorManager.ErrorMessagef("Memory stack exhausted: %u bytes (alignment %u) asked with %u of %u bytes in use",
                               bytes, align, m_iUsed, m_iSize);
  // Only reached when the report came in the middle of another one; the
  // caller would write through the missing block.
  exit(-1);
}

void EMemStack::BadAlignment(unsigned align) const {
  g_ErrorManager.ErrorReportFileLine(__FILE__, __LINE__, false);
  g_ErrorManager.ErrorMessagef("(align & (align - 1)) == 0: memory stack alignment %u is not a power of two", align);
  exit(-1);
}

void EMemMark::MakeTop(unsigned bytes) {
  // Goes newest first; each detach lowers m_iNumMarks, so this mark ends up as the top one.
  for (int i = m_Stack.m_iNumMarks - 1; i > m_iMarkNum; --i)
    if (m_Stack.m_apMarks[i]) m_Stack.m_apMarks[i]->DisableAutoPop();
  if (bytes) m_Stack.PopTo(m_iTop + bytes);
}

void BindThreadLocalStack(EMemStack* pStack) {
  // The key must exist before use, whichever of bind and get runs first. Binding null makes
  // GetThreadLocalStack return g_PrimaryStack again.
  pthread_once(&s_KeyOnce, CreateKey);
  pthread_setspecific(g_dwThreadLocalStackIndex, pStack);
}

EAllocInfo g_aAllocInfo[kNUM_MEMTYPES] = {};

EMemStack* GetThreadLocalStack() {
  pthread_once(&s_KeyOnce, CreateKey);
  EMemStack* pStack = static_cast<EMemStack*>(pthread_getspecific(g_dwThreadLocalStackIndex));
  return pStack ? pStack : &g_PrimaryStack;
}

/*
 * Exercises the library's containers inside the running program and reduces the outcome to one
 * bool. Each check compares a result with its expected value and, on a mismatch, traces it and
 * raises a shared failure counter that RunGroups reads at the end. The record types count their
 * live instances, so the groups can tell whether a container constructs and destroys its elements
 * in step with its own count. InstanceCounter is shared between groups, so each has to leave its
 * count at 0 for the next.
 */
#include "TWUtil/UnitTest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "TWUtil/Array.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/HandleAllocator.h"
#include "TWUtil/HashTable.h"
#include "TWUtil/Heap.h"
#include "TWUtil/UnitTestArray.h"

// --- Checks and driver ---------------------------------------------------------

namespace UnitTest {

int g_iNumFailures = 0;

void _TestFailed(bool noCount) {
  if (!noCount) ++g_iNumFailures;
}

static void TraceFailed(const char* file, int line, const char* what) {
  // Callers that leave out the place pass a null file, which is printed as a question mark.
  g_ErrorManager.TraceMessagef(TT_Warning, "Unit test check failed at %s, line %d: %s\n", file ? file : "?", line,
                               what);
}

void _CheckEqual(bool actual, bool expected, bool noCount, const char* file, int line) {
  if (actual == expected) return;
  // A noCount mismatch leaves no trace at all: it is neither printed nor counted.
  if (!noCount) TraceFailed(file, line, actual ? "true, expected false" : "false, expected true");
  _TestFailed(noCount);
}

void _CheckEquali(int actual, int expected, bool noCount, const char* file, int line) {
  if (actual == expected) return;
  if (!noCount) {
    char what[64];
    snprintf(what, sizeof(what), "%d, expected %d", actual, expected);
    TraceFailed(file, line, what);
  }
  _TestFailed(noCount);
}

// Only traces: the caller has already compared the values and must count the failure itself. Nine
// significant digits are enough to tell any two different floats apart.
void _TraceFailedf(double actual, double expected, const char* file, int line) {
  char what[96];
  snprintf(what, sizeof(what), "%.9g, expected %.9g", actual, expected);
  TraceFailed(file, line, what);
}

bool RunGroups(const GroupFn* pGroups, int iNumGroups) {
  g_iNumFailures = 0;
  // A failing group does not stop the ones after it, so one run reports the failures of them all.
  // An empty list passes.
  for (int i = 0; i < iNumGroups; ++i) pGroups[i]();
  bool bPassed = g_iNumFailures == 0;
  g_iNumFailures = 0;
  return bPassed;
}

}  // namespace UnitTest

// --- Test records ----------------------------------------------------------------

int InstanceCounter::sm_nAlive = 0;

// Orders by smaller value first, which is why the heap tests expect pops in ascending order.
bool InstanceCounter::IsLessThan(const InstanceCounter& a, const InstanceCounter& b, void*) {
  return a.value < b.value;
}

namespace {

// A record of a handle allocator with 16-bit tags.
class DummyClass {
public:
  explicit DummyClass(int v) : value((uint16_t)v) { ++sm_nAlive; }
  ~DummyClass() { --sm_nAlive; }

  uint16_t value;
  uint16_t m_AllocTag;  // owned by the allocator
  static int sm_nAlive;
};
int DummyClass::sm_nAlive = 0;

class TestElement : public EDataElement {
public:
  TestElement() : a(0), b(1) { ++sm_iExisting; }
  ~TestElement() { --sm_iExisting; }

  int a, b;
  static int sm_iExisting;
};
int TestElement::sm_iExisting = 0;

typedef EHandleAllocator<DummyClass, uint16_t, uint32_t> DummyAllocator;

// Compares the allocator's own count with the number of constructed records, so a slot freed
// without running its destructor shows up as a difference.
void CheckHandleCounts(const DummyAllocator& alloc, int iLive) {
  UT_CHECK_EQUALI((int)alloc.Num(), iLive, false);
  UT_CHECK_EQUALI(DummyClass::sm_nAlive, iLive, false);
}

// Pops everything, checking that no value is less than the one before it.
void PopAllInOrder(EHeap<InstanceCounter>& heap) {
  // 0 is a valid lower bound because the heap tests fill in values from rand(), which is never
  // negative.
  int iPrev = 0;
  while (heap.Num() > 0) {
    int v = heap.HeapPop().value;
    UT_CHECK_EQUAL(v < iPrev, false, false);
    iPrev = v;
  }
}

}  // namespace

// --- Groups ------------------------------------------------------------------------

namespace TWUtil {

// Brings the heap into order in three ways: by pushing one at a time, by building it from
// unordered data, and by repairing single entries after a change. Each way ends by popping
// everything in order.
void UnitTest_Heap() {
  EHeap<InstanceCounter> heap(InstanceCounter::IsLessThan);

  for (int i = 0; i < 500; ++i) heap.HeapPush(InstanceCounter(rand()));
  heap.HeapVerify();
  // The temporaries passed to HeapPush are gone by now, so only the heap's own elements are
  // counted.
  UT_CHECK_EQUALI(InstanceCounter::sm_nAlive, 500, false);

  // The count falls from 500 to 401 across these calls, so the modulus is never zero.
  for (int i = 0; i < 100; ++i) heap.HeapRemove(rand() % heap.Num());
  UT_CHECK_EQUALI(InstanceCounter::sm_nAlive, 400, false);
  heap.HeapVerify();
  PopAllInOrder(heap);

  // AddData only appends; the heap order does not hold until HeapBuild has run.
  for (int i = 0; i < 500; ++i) heap.AddData(InstanceCounter(rand()));
  heap.HeapBuild();
  UT_CHECK_EQUALI(InstanceCounter::sm_nAlive, 500, false);
  heap.HeapVerify();
  PopAllInOrder(heap);
  UT_CHECK_EQUALI(InstanceCounter::sm_nAlive, 0, false);

  for (int i = 0; i < 500; ++i) heap.AddData(InstanceCounter(rand()));
  heap.HeapBuild();
  for (int i = 0; i < 10000; ++i) {
    int iIndex = rand() % heap.Num();
    // Writing the value in place can break the order in either direction, so HeapFixup must run
    // before the heap is used again.
    heap[iIndex].value = rand();
    heap.HeapFixup(iIndex);
    heap.HeapVerify();
  }
  UT_CHECK_EQUALI(InstanceCounter::sm_nAlive, 500, false);
  PopAllInOrder(heap);
  UT_CHECK_EQUALI(InstanceCounter::sm_nAlive, 0, false);
}

void UnitTest_Array() { UnitTest_ArrayOf<EArray>(); }

void UnitTest_HandleAllocator() {
  DummyAllocator alloc;
  uint32_t aHandles[10];
  int iLive = 0;

  for (int i = 0; i < 10; ++i) {
    // The placement form also writes the new record's handle into aHandles[i], which had no value
    // before.
    DummyClass* p = new (alloc, aHandles[i]) DummyClass(i);
    ++iLive;
    UT_CHECK_EQUAL(alloc.IsValid(aHandles[i]), true, false);
    UT_CHECK_EQUAL(alloc.Get(aHandles[i]) == p, true, false);
  }
  CheckHandleCounts(alloc, iLive);

  // Deletes records 0, 3, 6 and 9, which leaves six alive and holes spread among them.
  for (int i = 0; i < 10; i += 3) {
    DummyClass* p = alloc.Get(aHandles[i]);
    alloc.Delete(aHandles[i]);
    --iLive;
    UT_CHECK_EQUAL(alloc.IsValid(aHandles[i]), false, false);
    // The record is already gone; p serves only as an address, and a freed slot must map to the
    // handle -1.
    UT_CHECK_EQUALI((int)alloc.ToHandle(p), -1, false);
  }
  CheckHandleCounts(alloc, iLive);

  for (EHandleAllocatorIter<DummyClass> it(alloc); it; ++it) UT_CHECK_EQUAL(alloc.IsValid(it.handle()), true, false);
  CheckHandleCounts(alloc, iLive);

  // The loop header has no increment because delete_cur also moves the iterator on.
  for (EHandleAllocatorIter<DummyClass> it(alloc); it;) {
    if (!alloc.IsValid(it.handle())) {
      // Records a failure and leaves, so that a bad handle is never passed on to a delete.
      UnitTest::_CheckEqual(false, true, false, __FILE__, __LINE__);
      break;
    }
    it.delete_cur();
    --iLive;
  }
  CheckHandleCounts(alloc, iLive);
}

void UnitTest_HashTable() {
  // The table holds plain pointers and does not delete them, so whatever Set replaces or Remove
  // returns has to be deleted here.
  EHashTable<InstanceCounter*> table;
  char szKey[32];

  for (int i = 0; i < 90; ++i) {
    // The same buffer is rewritten for every key, so the later lookups work only if the table
    // keeps its own copy of the text.
    snprintf(szKey, sizeof(szKey), "counter%d", i);
    UT_CHECK_EQUAL(table.Set(szKey, new InstanceCounter(i)) == nullptr, true, false);
  }
  UT_CHECK_EQUALI(InstanceCounter::sm_nAlive, 90, false);
  UT_CHECK_EQUALI((int)table.GetNumEntries(), InstanceCounter::sm_nAlive, false);
  // These two bounds limit how full the table may be: 90 entries need between 46 and 449 buckets.
  UT_CHECK_EQUAL(table.GetNumEntries() < 2 * table.GetNumBuckets(), true, false);
  UT_CHECK_EQUAL(table.GetNumBuckets() < 5 * table.GetNumEntries(), true, false);

  // Setting an existing key hands back the old value. One counter is added and two are deleted,
  // which takes the count from 90 to 89.
  InstanceCounter* pOld = table.Set("counter5", new InstanceCounter(10005));
  UT_CHECK_EQUALI(pOld ? pOld->value : -1, 5, false);
  delete pOld;
  InstanceCounter* pRemoved = table.Remove("counter5");
  UT_CHECK_EQUALI(pRemoved ? pRemoved->value : -1, 10005, false);
  delete pRemoved;
  UT_CHECK_EQUALI(InstanceCounter::sm_nAlive, 89, false);
  UT_CHECK_EQUALI((int)table.GetNumEntries(), InstanceCounter::sm_nAlive, false);

  InstanceCounter* pFound = table.Find("counter6");
  UT_CHECK_EQUALI(pFound ? pFound->value : -1, 6, false);
  pFound = nullptr;
  UT_CHECK_EQUAL(table.Contains("counter6", &pFound), true, false);
  UT_CHECK_EQUALI(pFound ? pFound->value : -1, 6, false);
  UT_CHECK_EQUAL(table.Find("counterNonexistent") == nullptr, true, false);
  // A non-null marker that is never dereferenced. It shows that a failed Contains leaves the
  // output pointer as it was.
  InstanceCounter* const pUntouched = reinterpret_cast<InstanceCounter*>(&szKey);
  pFound = pUntouched;
  UT_CHECK_EQUAL(table.Contains("counterNonexistent", &pFound), false, false);
  UT_CHECK_EQUAL(pFound == pUntouched, true, false);

  {
    EHashIter<InstanceCounter*> it(table);
    UT_CHECK_EQUAL((bool)it, true, false);
    InstanceCounter* pCur = it ? it.remove_cur() : nullptr;
    UT_CHECK_EQUAL(pCur != nullptr, true, false);
    delete pCur;
    UT_CHECK_EQUALI((int)table.GetNumEntries(), InstanceCounter::sm_nAlive, false);
  }

  // Deletes the objects while the table still lists them; RemoveAll must follow at once to drop
  // the dangling pointers.
  for (EHashIter<InstanceCounter*> it(table); it; ++it) delete *it;
  table.RemoveAll();
  InstanceCounter::ResetCounters();
}

void UnitTest_DataArray() {
  {
    // Starts with room for one element, so creating ten forces the pool to grow while earlier ids
    // stay valid.
    EDataArray<TestElement> pool("test", 1, kDATAARRAY_GROWABLE, kMEMTYPE_Misc);
    EDataId aIds[10];
    for (int i = 0; i < 10; ++i) aIds[i] = pool.ElementNew();
    UT_CHECK_EQUALI(TestElement::sm_iExisting, 10, false);
    // A bare index is not an id: 2 must find nothing although ten elements exist.
    UT_CHECK_EQUAL(pool.ElementTryToGet(2) == nullptr, true, false);
    for (int i = 0; i < 10; ++i) {
      TestElement* p = pool.ElementTryToGet(aIds[i]);
      UT_CHECK_EQUAL(p != nullptr && p->m_id == aIds[i], true, false);
    }

    pool.ElementDeleteByID(aIds[5]);
    UT_CHECK_EQUAL(pool.ElementTryToGet(aIds[5]) == nullptr, true, false);
    UT_CHECK_EQUALI(TestElement::sm_iExisting, 9, false);

    // Resizing to 0 keeps the live elements: the one at index 9 holds the size at 10, and the hole
    // left by the deleted element is not closed.
    UT_CHECK_EQUAL(pool.Resize(0, false), true, false);
    UT_CHECK_EQUALI(pool.GetAllocCount(), 10, false);
    UT_CHECK_EQUALI(pool.GetHighestUsed(), 9, false);
    // This shrink is meant to be refused; the pool's warning about it would
    // reach the player's console at every start, so the channel is quiet for
    // it and then as it was.
    const bool bWarnings = g_ErrorManager.IsEnabled(TT_Warning);
    g_ErrorManager.SetEnabled(TT_Warning, false);
    // Three slots cannot hold an element at index 9, so the call must fail and change nothing.
    const bool bShrunk = pool.Resize(3, false);
    g_ErrorManager.SetEnabled(TT_Warning, bWarnings);
    UT_CHECK_EQUAL(bShrunk, false, false);
    UT_CHECK_EQUAL(pool.Resize(60, false), true, false);
  }
  // The pool has left its scope with nine elements still in it, so its destructor must have
  // destroyed them.
  UT_CHECK_EQUALI(TestElement::sm_iExisting, 0, false);
}

bool UnitTest() {
  static const ::UnitTest::GroupFn s_aGroups[] = {UnitTest_Heap, UnitTest_Array, UnitTest_HandleAllocator,
                                                  UnitTest_HashTable, UnitTest_DataArray};
  return ::UnitTest::RunGroups(s_aGroups, (int)(sizeof(s_aGroups) / sizeof(s_aGroups[0])));
}

}  // namespace TWUtil

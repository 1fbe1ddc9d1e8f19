/*
 * Tests a stack allocator that hands out bytes from a fixed, page-rounded region, together with
 * what is built on it. EMemMark records the top and restores it on leaving a scope, ETempArray
 * grows its elements on top of the stack, and a per-thread pointer selects the stack to use. Marks
 * nest, and the rules that matter concern what happens when an outer mark or older array takes
 * over memory pushed under an inner one: the inner mark is detached so that its destructor no
 * longer pops that memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "TWUtil/EMemStack.h"

namespace {


TEST(EMemStackTest, SizeIsRoundedToPages) {
  // 5000 bytes need two 4096-byte pages, while an exact multiple such as 4096 gains nothing.
  EXPECT_EQ(8192u, EMemStack(5000).GetSize());
  EXPECT_EQ(4096u, EMemStack(4096).GetSize());
  EXPECT_EQ(0x700000u, g_PrimaryStack.GetSize());
}

TEST(EMemStackTest, PushAlignsByRequestSize) {
  EMemStack s(4096);
  // An explicit 1 packs bytes without padding, while 0 lets the stack choose the alignment from
  // the size. The top goes from 5 to 8 for the three-byte request and ends at 11.
  unsigned char* base = s.Push(5, 1);
  EXPECT_EQ(5u, s.GetUsedBytes());
  EXPECT_EQ(base + 8, s.Push(3, 0));
  EXPECT_EQ(11u, s.GetUsedBytes());
  EXPECT_EQ(base + 11, s.Push(1, 0));  // one byte: alignment 1
  EXPECT_EQ(base + 12, s.Push(2, 0));  // even already
  s.Push(1, 0);                          // top 15
  EXPECT_EQ(base + 16, s.Push(2, 0));  // odd top aligns to 2
  // The top is 18 after the previous push, so a 16-byte alignment moves the start to 32 and the
  // new top to 40.
  EXPECT_EQ(base + 32, s.Push(8, 16));
  EXPECT_EQ(base + 40, s.Push(0, 4));  // empty request: the aligned top
  s.PopTo(0);
  EXPECT_EQ(0u, s.GetUsedBytes());
  EXPECT_EQ(base, s.Push(4));
}

TEST(EMemStackTest, ExactFitSucceeds) {
  EMemStack s(4096);
  s.Push(4000, 1);
  unsigned char* p = s.Push(96, 1);
  ASSERT_NE(nullptr, p);
  // 4000 + 96 is exactly 4096: the limit itself may be reached, but the address just after it is
  // no longer a valid pointer.
  EXPECT_EQ(4096u, s.GetUsedBytes());
  EXPECT_TRUE(s.IsValidPointer(p + 95));
  EXPECT_FALSE(s.IsValidPointer(p + 96));
}

TEST(EMemStackDeathTest, ExhaustionIsFatal) {
  EMemStack s(4096);
  s.Push(4000, 1);
  // 4000 + 97 is one byte too many. In the next case the 32-bit sum 4000 + 0xFFFFFFF0 would wrap
  // to 3984 and seem to fit, so the limit check must not depend on that sum.
  EXPECT_EXIT(s.Push(97, 1), ::testing::ExitedWithCode(255), "Memory stack exhausted: 97 bytes");
  // A size that would wrap the 32-bit top.
  EXPECT_EXIT(s.Push(0xFFFFFFF0u, 1), ::testing::ExitedWithCode(255), "Memory stack exhausted");
  // An alignment must be a power of two: 3 & 2 is 2, not 0.
  EXPECT_EXIT(s.Push(4, 3), ::testing::ExitedWithCode(255), "\\(align & \\(align - 1\\)\\) == 0");
}

TEST(EMemStackTest, FirstUsePrintsTheStubNoticeOnce) {
  // The notice may already have gone out in an earlier test of this process;
  // a re-executed child starts fresh and must print it once and only once,
  // whichever use of whichever stack comes first. Other start-up notices may
  // share its standard error, so the child counts the lines itself and exits
  // with the count.
  struct Case {
    const char* name;
    void (*use)();
  };
  const Case kCases[] = {
      {"pushes, then a pop", [] {
         EMemStack s(4096);
         s.Push(4);
         s.Push(4);
         s.PopTo(0);
       }},
      {"a mark with nothing pushed", [] {
         EMemStack s(4096);
         EMemMark mark(s);
       }},
      {"a second stack after the first", [] {
         EMemStack a(4096), b(4096);
         a.Push(8);
         b.Push(8);
         b.PopTo(0);
         a.PopTo(0);
       }},
      {"a push that fills the stack exactly", [] {
         EMemStack s(4096);
         s.Push(4096, 1);
       }},
  };
  // The threadsafe style runs the test program again for each child, which gives the fresh process
  // state the notice count relies on. The old style is put back after the loop so that later tests
  // are unaffected.
  std::string style = ::testing::GTEST_FLAG(death_test_style);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The child sends its standard error to a temporary file, runs the case, then rereads the
    // file. Exit code 99 marks a failed redirection and cannot be mistaken for the expected count
    // of 1.
    EXPECT_EXIT(
        {
          FILE* pErr = tmpfile();
          if (!pErr || dup2(fileno(pErr), 2) < 0) exit(99);
          c.use();
          fflush(stderr);
          rewind(pErr);
          int iCount = 0;
          char line[512];
          while (fgets(line, sizeof(line), pErr)) {
            static const char kNotice[] = "STUBBED: figure this out later at Commit (";
            size_t n = strlen(line);
            // The prefix length leaves out the terminating zero. The test on n comes before the
            // tail comparison so that line + n - 2 cannot point before the buffer.
            if (strncmp(line, kNotice, sizeof(kNotice) - 1) == 0 && n > 2 && strcmp(line + n - 2, ")\n") == 0) ++iCount;
          }
          exit(iCount);
        },
        ::testing::ExitedWithCode(1), "");
  }
  ::testing::GTEST_FLAG(death_test_style) = style;
}

TEST(EMemMarkTest, ScopesRestoreTheTopOnEveryExit) {
  EMemStack s(8192);
  s.Push(10, 1);
  // Returns from two places, so that the mark's destructor is tested on an early return as well as
  // at the normal end.
  auto scoped = [&](bool leaveEarly) -> int {
    EMemMark mark(s);
    s.Push(100);
    if (leaveEarly) return 1;
    s.Push(100);
    return 2;
  };
  scoped(true);
  EXPECT_EQ(10u, s.GetUsedBytes());
  scoped(false);
  EXPECT_EQ(10u, s.GetUsedBytes());
  EXPECT_EQ(0, s.m_iNumMarks);
  try {
    EMemMark mark(s);
    s.Push(64);
    // Stack unwinding destroys the mark, so the 64 bytes are released before the handler runs.
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(10u, s.GetUsedBytes());
  EXPECT_EQ(nullptr, s.GetTopMark());

  {
    EMemMark mark(s);
    EXPECT_EQ(&mark, s.GetTopMark());
    s.Push(50);
    mark.DisableAutoPop();
    mark.DisableAutoPop();  // twice changes nothing more
    // -2 is the number a mark carries once it is detached. It no longer counts toward m_iNumMarks
    // and its destructor leaves the top alone.
    EXPECT_EQ(-2, mark.m_iMarkNum);
  }
  // The 50-byte push starts at 12 because the top of 10 is first aligned to 4.
  EXPECT_EQ(12u + 50u, s.GetUsedBytes());  // a detached mark restores nothing
  EXPECT_EQ(0, s.m_iNumMarks);
}

TEST(EMemMarkTest, ThirtyTwoMarksAreAllowed) {
  EMemStack s(4096);
  std::unique_ptr<EMemMark> marks[EMemStack::kMAX_MARKS];
  for (auto& m : marks) m.reset(new EMemMark(s));
  EXPECT_EQ(32, s.m_iNumMarks);
  // The extra mark is made in a child process, so this process still holds exactly 32.
  EXPECT_EXIT(EMemMark extra(s), ::testing::ExitedWithCode(255),
              "m_Stack.m_iNumMarks < EMemStack::kMAX_MARKS");
  // Marks are released newest first, matching the order in which nested scopes would end.
  for (int i = EMemStack::kMAX_MARKS - 1; i >= 0; --i) marks[i].reset();
  EXPECT_EQ(0, s.m_iNumMarks);
}

TEST(EMemMarkTest, MakeTopDetachesInnerMarks) {
  EMemStack s(4096);
  EMemMark outer(s);
  unsigned char* keep = s.Push(16);
  {
    EMemMark inner1(s);
    s.Push(100);
    {
      EMemMark inner2(s);
      s.Push(100);
      // Sets the top to 16 bytes above the outer mark, which keeps the first push and drops both
      // 100-byte ones. The two inner marks are detached, otherwise their destructors would move
      // the top again.
      outer.MakeTop(16);
      EXPECT_EQ(16u, s.GetUsedBytes());
      EXPECT_EQ(1, s.m_iNumMarks);
      EXPECT_EQ(-2, inner2.m_iMarkNum);
      EXPECT_EQ(-2, inner1.m_iMarkNum);
    }
    EXPECT_EQ(16u, s.GetUsedBytes());
  }
  EXPECT_EQ(16u, s.GetUsedBytes());
  EXPECT_TRUE(s.IsValidPointer(keep + 15));
  EXPECT_EQ(keep + 16, s.Push(4));
}

TEST(ETempArrayTest, GrowsContiguouslyAndReleasesWithItsMark) {
  EMemStack s(4096);
  s.Push(1, 1);  // odd top: the array's data is aligned to 4
  {
    ETempArray<int> a(s);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a.GetData()) % 4);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(unsigned(i), a.AddData(i * 10));
    EXPECT_EQ(5u, a.Add(2));
    a[5] = 50;
    a[6] = 60;
    EXPECT_EQ(7u, a.Num());
    int expected = 0;
    for (ETempArray<int>::iter it(a); it; ++it, expected += 10) EXPECT_EQ(expected, *it);
    // Reaching 70 proves that the iterator visited seven elements, 0 to 60, and did not stop
    // early.
    EXPECT_EQ(70, expected);
    // Padding moves the data from offset 1 to 4, and seven ints take 28 bytes. On release the top
    // returns to 1, not 4, so the padding is given back too.
    EXPECT_EQ(4u + 28u, s.GetUsedBytes());
  }
  EXPECT_EQ(1u, s.GetUsedBytes());
}

TEST(ETempArrayTest, AppendToAnOlderArraySurvivesTheInnerScope) {
  EMemStack s(4096);
  EMemMark scope(s);
  s.Push(1, 1);  // leaves the older array's mark at an odd top
  ETempArray<int> older(s);
  older.AddData(1);
  {
    ETempArray<int> inner(s);
    inner.AddData(2);
    inner.AddData(3);
    // The older array's element lies at offset 4 and the inner ones at 8 and 12. After the append
    // the three belong to the older array, and the inner mark must be detached or leaving the
    // scope would free the last two.
    inner.AppendTo(older);
    EXPECT_EQ(-2, inner.m_Mark.m_iMarkNum);
  }
  ASSERT_EQ(3u, older.Num());
  // Anything pushed now lands after the third element, not on top of it.
  unsigned char* next = s.Push(4, 1);
  // The fill pattern would show up in the elements if the push overlapped them.
  memset(next, 0x63, 4);
  EXPECT_EQ(1, older[0]);
  EXPECT_EQ(2, older[1]);
  EXPECT_EQ(3, older[2]);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(older.GetData() + 3), next);
}

TEST(ETempArrayDeathTest, AppendChecksStackAndAge) {
  EMemStack s1(4096);
  EMemStack s2(4096);
  ETempArray<int> a(s1);
  ETempArray<int> b(s2);
  EXPECT_EXIT(b.AppendTo(a), ::testing::ExitedWithCode(255), "&dst.m_Mark.m_Stack == &m_Mark.m_Stack");
  ETempArray<int> newer(s1);
  // The destination must have the lower mark number, that is, be the older array. Appending an
  // older array to a newer one is refused.
  EXPECT_EXIT(a.AppendTo(newer), ::testing::ExitedWithCode(255),
              "dst.m_Mark.m_iMarkNum >= 0 && dst.m_Mark.m_iMarkNum < m_Mark.m_iMarkNum");
}

TEST(ThreadLocalStackTest, FallsBackToThePrimaryStack) {
  EMemStack mine(4096);
  EMemStack* seenByOther = nullptr;
  // The join makes sure the other thread has written the pointer before it is read here.
  std::thread([&] { seenByOther = GetThreadLocalStack(); }).join();
  EXPECT_EQ(&g_PrimaryStack, seenByOther);
  std::thread([&] {
    BindThreadLocalStack(&mine);
    seenByOther = GetThreadLocalStack();
  }).join();
  EXPECT_EQ(&mine, seenByOther);
  // Binding affects only the thread that calls it, so this thread still gets the primary stack.
  EXPECT_EQ(&g_PrimaryStack, GetThreadLocalStack());
}

}  // namespace

/*
 * Checks the string class, the splitter and the C-style helpers, mostly at their limits. An
 * EString keeps its text in a character array whose count includes the terminator, so Length() is
 * one less than Num(), and an empty string normally has no array and yields a null pointer. The
 * helpers are free functions over raw buffers that cut, ignore or refuse what they cannot handle.
 * Refusals are fatal assertions, tested in a child process by exit code and message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TWUtil/String.h"

namespace {

TEST(EStringTest, EmptyStringsHoldNoBuffer) {
  EString s;
  EXPECT_EQ(nullptr, *s);
  EXPECT_EQ(0, s.Length());
  s = "abc";
  ASSERT_NE(nullptr, *s);
  // Assigning "" or null releases the storage, which is why Max() drops to 0. Code that
  // dereferences an EString must be ready for null.
  s = "";
  EXPECT_EQ(nullptr, *s);
  EXPECT_EQ(0, s.GetCharArray().Max());
  s = "abc";
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(nullptr, *s);
  EXPECT_EQ(0, s.Length());
  EString copy(s);
  EXPECT_EQ(nullptr, *copy);
}

TEST(EStringTest, CopyTakesExactlyTheLength) {
  EString s("hello", 3);
  EXPECT_STREQ("hel", *s);
  EXPECT_EQ(3, s.Length());
  // Storage is exact: three characters and the terminator, with no slack.
  EXPECT_EQ(4, s.GetCharArray().Max());
  // A text holding a zero byte keeps its stored length.
  EString z("a\0b", 3);
  EXPECT_EQ(3, z.Length());
  EXPECT_EQ('b', (*z)[2]);
  // Copying a piece of itself.
  EString self("abcdef");
  // The source lies inside the buffer being replaced, so the text has to be taken over before that
  // buffer is released or overwritten.
  self.Copy(*self + 2, 3);
  EXPECT_STREQ("cde", *self);
}

TEST(EStringTest, AppendDropsAndRewritesTheTerminator) {
  EString s("x");
  s += "abc";
  EXPECT_STREQ("xabc", *s);
  // "x" holds 2 entries. Appending drops its terminator, adds three letters and writes a new
  // terminator: 2 - 1 + 3 + 1 = 5.
  EXPECT_EQ(5, s.GetCharArray().Num());
  EXPECT_EQ(4, s.Length());

  EString t("x");
  t.Append("abc", 2);
  EXPECT_STREQ("xab", *t);
  EXPECT_EQ(3, t.Length());

  EString e;
  // Unlike assigning "", appending nothing still writes the terminator, so the string ends up with
  // a one-byte buffer instead of a null pointer.
  e.Append("", 0);
  ASSERT_NE(nullptr, *e);
  EXPECT_STREQ("", *e);
  EXPECT_EQ(1, e.GetCharArray().Num());

  EString other("yz");
  s += other;
  EXPECT_STREQ("xabcyz", *s);
  s += s;  // appending itself survives the reallocation
  EXPECT_STREQ("xabcyzxabcyz", *s);
  EString empty;
  // The right-hand side has a null pointer, and appending it must leave the text as it was.
  s += empty;
  EXPECT_STREQ("xabcyzxabcyz", *s);
}

TEST(EStringTest, FormattingGrowsByThreeHalvesWithSlack) {
  std::string long300(300, 'q');
  EString s(EPrintfTag(), "%s", long300.c_str());
  // The first buffer holds 192. Three halves of that is 288, and the array's slack brings it to
  // 412. Afterwards Num() is cut to the text and terminator, 301, while the capacity stays.
  EXPECT_EQ(412, s.GetCharArray().Max());
  EXPECT_EQ(301, s.GetCharArray().Num());
  EXPECT_EQ(long300, *s);

  EString small;
  small.Printf("%d-%s", 42, "x");
  EXPECT_STREQ("42-x", *small);
  // Short results keep the full first buffer, so a formatted string costs 192 bytes of capacity
  // even for four characters.
  EXPECT_EQ(192, small.GetCharArray().Max());
  EXPECT_EQ(5, small.GetCharArray().Num());

  // Exactly at the limit: 190 characters + terminator fit in 191.
  std::string fits(190, 'f');
  EString edge(EPrintfTag(), "%s", fits.c_str());
  EXPECT_EQ(192, edge.GetCharArray().Max());
  std::string spills(191, 'f');
  EString over(EPrintfTag(), "%s", spills.c_str());
  // One character more needs 192 bytes and overflows the limit of 191. The result is the same 412
  // as for 300 characters, since the size follows the growth step and not the text.
  EXPECT_EQ(412, over.GetCharArray().Max());
  EXPECT_EQ(spills, *over);

  EString empty(EPrintfTag(), "%s", "");
  // Formatting to nothing leaves a terminated buffer, so Length() is the test for emptiness here,
  // not a null pointer.
  ASSERT_NE(nullptr, *empty);
  EXPECT_EQ(0, empty.Length());
}

TEST(EStringTest, LeftAndSwap) {
  EString abc("abc");
  // A count beyond the end is clamped to the whole string.
  EXPECT_STREQ("abc", *abc.Left(10));
  EXPECT_STREQ("ab", *abc.Left(2));
  EString none = abc.Left(0);
  ASSERT_NE(nullptr, *none);
  EXPECT_EQ(1, none.GetCharArray().Num());
  // With no buffer to cut, the result has none either, whereas Left(0) of a real text gives a lone
  // terminator.
  EXPECT_EQ(nullptr, *EString().Left(3));

  EString other("zz");
  EString::Swap(abc, other);
  EXPECT_STREQ("zz", *abc);
  EXPECT_STREQ("abc", *other);
  EXPECT_EQ(kMEMTYPE_String, abc.GetCharArray().GetMemType());
}

TEST(EStringTest, ArraysOfStringsCopyTheirElements) {
  EArray<EString> a;
  a.AddData("one");
  a.AddData(EString("two"));
  a.AddData(nullptr);
  EArray<EString> b;
  b = a;
  // Changed after the assignment, so b[0] can still read "one" only if the elements were copied
  // with their own buffers.
  a[0] = "changed";
  EXPECT_STREQ("one", *b[0]);
  EXPECT_STREQ("two", *b[1]);
  EXPECT_EQ(nullptr, *b[2]);
}

// Each separator ends one piece and starts another, so n separators give n + 1 pieces and empty
// ones are kept: "a/b//c/" has four separators and five pieces.
TEST(EStringSplitTest, CutsAtEverySeparator) {
  struct Case {
    const char* text;
    char sep;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a/b//c/", '/', {"a", "b", "", "c", ""}},
      {"", '/', {""}},
      {"plain", '/', {"plain"}},
      {"/lead", '/', {"", "lead"}},
      {"x.y.z", '.', {"x", "y", "z"}},
  };
  for (const Case& c : cases) {
    EStringSplit split(c.text, c.sep);
    ASSERT_EQ(int(c.pieces.size()), split.GetNumStrings()) << c.text;
    for (int i = 0; i < split.GetNumStrings(); ++i) EXPECT_EQ(c.pieces[i], split[i]) << c.text << " " << i;
  }
  std::string sixteen(16, '/');
  EStringSplit many(sixteen.c_str(), '/');
  EXPECT_EQ(17, many.GetNumStrings());
  // The length must stay below MAX_PATH - 1. Since 4094 passes here and 4095 is refused in the
  // death test, MAX_PATH is 4096.
  std::string longest(4094, 'a');
  EStringSplit big(longest.c_str(), '/');
  EXPECT_EQ(4094u, strlen(big[0]));
}

TEST(EStringSplitDeathTest, RefusesWhatDoesNotFit) {
  std::string tooLong(4095, 'a');
  EXPECT_EXIT(EStringSplit(tooLong.c_str(), '/'), ::testing::ExitedWithCode(255), "iLen < MAX_PATH - 1");
  // Sixteen separators are accepted above, so the seventeenth is the first to be refused.
  std::string seventeen(17, '/');
  EXPECT_EXIT(EStringSplit(seventeen.c_str(), '/'), ::testing::ExitedWithCode(255),
              "m_iSplitCount < kMAX_SPLITS");
  EStringSplit split("a/b", '/');
  // The split count is the number of separators, 1 here. Indexes 0 and 1 are valid and 2 fails the
  // check.
  EXPECT_EXIT(split[2], ::testing::ExitedWithCode(255), "iIndex <= m_iSplitCount");
}

TEST(StringHelpersTest, DuplicatesAndCase) {
  EXPECT_EQ(nullptr, StringDuplicate(nullptr, kMEMTYPE_String));
  char* p = StringDuplicatePooled("Mixed Case", kMEMTYPE_Entity);
  EXPECT_STREQ("Mixed Case", p);
  StringToLower(p);
  EXPECT_STREQ("mixed case", p);
  // Freed under the same memory type it was allocated with. A null pointer is accepted, as the
  // next line shows.
  StringFreePooled(p, kMEMTYPE_Entity, false);
  StringFreePooled(nullptr, kMEMTYPE_Entity, false);

  char buf[32];
  // Case changes touch ASCII letters alone, so the byte 0xC9 passes through. The 'z' behind it
  // also ends the hex escape, which a letter from a to f would extend.
  StrCpyToLower(buf, "ABC\xC9z1");
  EXPECT_STREQ("abc\xC9z1", buf);

  char r[] = "a/b/c";
  StringReplaceChar(r, '/', '\\');
  EXPECT_STREQ("a\\b\\c", r);
  // Null is ignored here, but it is fatal for StringToLower and StrCpyToLower.
  StringReplaceChar(nullptr, 'a', 'b');

  char u[] = "abz09\xE9xYZ";
  EXPECT_EQ(u, _strupr(u));
  EXPECT_STREQ("ABZ09\xE9XYZ", u);
  EXPECT_STREQ("abz09\xE9xyz", _strlwr(u));
  char e[] = "";
  EXPECT_STREQ("", _strrev(e));
  char rev[] = "abcd";
  EXPECT_STREQ("dcba", _strrev(rev));
  char odd[] = "abc";
  EXPECT_STREQ("cba", _strrev(odd));
  EXPECT_STREQ("-1234", _ltoa(-1234, buf, 10));
}

TEST(StringHelpersTest, FilenameSeparatePath) {
  char dir[64] = "untouched", name[64] = "untouched";
  // The cut is made at the last separator of either kind, and that separator goes to neither part.
  EXPECT_TRUE(FilenameSeparatePath("dir/sub\\file.txt", dir, name));
  EXPECT_STREQ("dir/sub", dir);
  EXPECT_STREQ("file.txt", name);
  EXPECT_TRUE(FilenameSeparatePath("/x", nullptr, name));
  EXPECT_STREQ("x", name);
  strcpy(dir, "untouched");
  EXPECT_FALSE(FilenameSeparatePath("file.txt", dir, name));
  // Without a separator the call fails and leaves the outputs alone, so they must not be used as
  // results.
  EXPECT_STREQ("untouched", dir);
  std::string huge(4097, 'a');
  huge[10] = '/';
  // The separator at index 10 does not help: 4097 characters exceed the limit, while 4096 pass.
  EXPECT_FALSE(FilenameSeparatePath(huge.c_str(), nullptr, nullptr));
  huge.resize(4096);
  EXPECT_TRUE(FilenameSeparatePath(huge.c_str(), nullptr, nullptr));
}

TEST(StringHelpersTest, BoundedFormattingAlwaysTerminates) {
  char small[8];
  EXPECT_EQ(small, csprintf(small, "%s", "0123456789"));
  EXPECT_STREQ("0123456", small);
  // Returns the length the full text would have had, 10, not the 7 characters stored. A result of
  // at least the buffer size means the text was cut.
  EXPECT_EQ(10, sprintf_s(small, "%d", 1234567890));
  EXPECT_STREQ("1234567", small);
  strcpy_s(small, "abcdefghij");
  EXPECT_STREQ("abcdefg", small);
  strcpy_s(small, "ab");
  EXPECT_STREQ("ab", small);
}

TEST(StringHelpersDeathTest, NullArgumentsAndRadixAreFatal) {
  char buf[32];
  EXPECT_EXIT(StrCpyToLower(buf, nullptr), ::testing::ExitedWithCode(255), "pszDest && pszSource");
  EXPECT_EXIT(StringToLower(nullptr), ::testing::ExitedWithCode(255), "szString");
  EXPECT_EXIT(FilenameSeparatePath(nullptr, buf, buf), ::testing::ExitedWithCode(255), "szFilename");
  EXPECT_EXIT(_ltoa(5, buf, 16), ::testing::ExitedWithCode(255), "iRadix == 10");
}

}  // namespace

// Copies cut to the buffer, appended at the answers: always terminated,
// never past the size, nothing written into no room.
TEST(StringCopyCutTest, CutsTerminatesAndAppends) {
  char sz[8];
  memset(sz, 'x', sizeof(sz));
  // With a size of zero not even a terminator is written, so the buffer stays unterminated.
  EXPECT_EQ(0u, StringCopyCut(sz, 0, "abc"));
  EXPECT_EQ('x', sz[0]);
  EXPECT_EQ(0u, StringCopyCut(sz, sizeof(sz), nullptr));
  EXPECT_STREQ("", sz);
  // The answer counts the characters copied without the terminator, so adding it to the offset
  // makes the next call overwrite that terminator.
  size_t at = StringCopyCut(sz, sizeof(sz), "abc");
  at += StringCopyCut(sz + at, sizeof(sz) - at, "\n");
  EXPECT_EQ(4u, at);
  at += StringCopyCut(sz + at, sizeof(sz) - at, "defgh");
  // Four bytes were left, so "def" and a terminator fit and the offset becomes 7. It stays below
  // the size, so the subtraction for the remaining room cannot wrap.
  EXPECT_EQ(7u, at);
  EXPECT_STREQ("abc\ndef", sz);
  EXPECT_EQ(0u, StringCopyCut(sz + at, sizeof(sz) - at, "more"));
  EXPECT_STREQ("abc\ndef", sz);
}

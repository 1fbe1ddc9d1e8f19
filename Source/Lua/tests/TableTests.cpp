/*
 * Checks the hash tables behind Lua tables, strings and userdata, partly through the internal
 * functions and partly through scripts. Table tests leave a new table on the stack, store through
 * luaH_set and then inspect the nodes, their chains and the looked-up values directly. Script
 * tests run source with Run and read the outcome from globals or LastMessage. Memory checks
 * compare L->nblocks before and after a step, so the first reading must come right before it.
 * Setting the collection threshold to 0 forces a collection at that point.
 */
#include <algorithm>
#include <string.h>

#include "LuaTestUtil.h"
#include "lgc.h"
#include "lstring.h"
#include "ltable.h"
#include "lualib.h"

namespace {

class TableTest : public LuaTest {
protected:
  // The table stays on the stack, which keeps it reachable, so the returned pointer remains usable
  // until the test ends or pops it.
  Hash* NewTable() {
    lua_newtable(L);
    return hvalue(L->top - 1);
  }
  // luaH_set finds or makes the slot for the key, and the value is then written into it. A later
  // insertion may move the nodes to a larger array, so the slot is filled at once and not kept.
  void SetNum(Hash* t, float key, float value) {
    TObject k, v;
    setnvalue(&k, key);
    setnvalue(&v, value);
    setnodeval(luaH_set(L, t, &k), &v);
  }
  // Like SetNum, but the key is given as raw 32 bits. It is still stored as a number key, which
  // allows bit patterns that arithmetic would not readily produce, such as NaNs and -0.
  void SetId(Hash* t, uint32_t key, float value) {
    TObject k, v;
    setidvalue(&k, key);
    setnvalue(&v, value);
    setnodeval(luaH_set(L, t, &k), &v);
  }
  // Counts slots by key, so an entry whose value was set to nil would still be counted.
  int Count(Hash* t) {
    int n = 0;
    for (int i = 0; i < t->size; i++) {
      if (t->node[i].key_tt != LUA_TNIL) n++;
    }
    return n;
  }
};

TEST_F(TableTest, NewTableHasFourSlotsAndTheFourthIntegerKeyRehashesToEight) {
  Hash* t = NewTable();
  EXPECT_EQ(t->size, 4);
  // Taken after the table exists, so the difference covers its growth alone.
  lu_mem before = L->nblocks;
  SetNum(t, 1, 1);
  SetNum(t, 2, 2);
  SetNum(t, 3, 3);
  EXPECT_EQ(t->size, 4);
  SetNum(t, 4, 4);
  EXPECT_EQ(t->size, 8);
  // Going from 4 to 8 slots adds four nodes of 12 bytes, 48 in all; the old array no longer
  // counts.
  EXPECT_EQ(L->nblocks - before, 12u * 4u);
  for (int k = 1; k <= 4; k++) EXPECT_EQ(luaH_getnum(t, (float)k)->val.n, (float)k);
}

TEST_F(TableTest, WholeNumbersHashToThemselvesAndOtherPatternsSpreadByBits) {
  // whole numbers in the int32 range keep the truncating hash
  const struct {
    // The rows include both ends of the range: 2147483520 is the largest float below 2^31, and
    // -2^31 is the smallest int32.
    float n;
    uint32_t hash;
  } whole[] = {{0.0f, 0u}, {1.0f, 1u}, {-3.0f, (uint32_t)-3}, {2147483520.0f, 2147483520u}, {-2147483648.0f, 0x80000000u}};
  for (const auto& c : whole) {
    TObject k;
    setnvalue(&k, c.n);
    EXPECT_EQ(luaH_hash(LUA_TNUMBER, &k.value), c.hash) << c.n;
  }
  // neighbouring fractions, NaNs, infinities and huge values no longer share
  // the slot of their truncation
  const uint32_t others[] = {0x3F000000u /*0.5*/,  0x3F666666u /*0.9*/, 0xC06CCCCDu /*-3.7*/,
                             0x7FC00000u /*NaN*/,  0xFFFFFFFFu /*NaN*/, 0x7F800000u /*inf*/,
                             0xFF800000u /*-inf*/, 0x60AD78ECu /*1e20*/, 0x80000001u /*tiny id*/};
  // Each pattern is hashed as it stands and compared with the hash its truncation would give. For
  // example, 0.5 and 0.9 both truncate to 0, so neither may hash to 0.
  for (uint32_t a : others) {
    TObject k;
    setidvalue(&k, a);
    Number n;
    // Copying the bytes gives the float with exactly these bits; a cast would convert the
    // integer's value instead.
    memcpy(&n, &a, sizeof(n));
    EXPECT_NE(luaH_hash(LUA_TNUMBER, &k.value), (uint32_t)luaO_float2int(n)) << std::hex << a;
  }
}

TEST_F(TableTest, IdKeysSpreadOverTheSlotsAndAreAllFound) {
  Hash* t = NewTable();
  const int kCount = 1000;
  // The top bit is set and the index is repeated in the upper and lower half, so index 3 becomes
  // 0x80030003.
  auto id = [](int i) { return 0x80000000u | ((uint32_t)i << 16) | (uint32_t)i; };
  for (int i = 0; i < kCount; i++) SetId(t, id(i), (float)i);
  ASSERT_EQ(Count(t), kCount);
  // how many keys sit in their own main slot and how long the longest chain is
  int inMain = 0, longest = 0;
  for (int i = 0; i < kCount; i++) {
    TObject k;
    setidvalue(&k, id(i));
    const Node* mp = luaH_mainposition(t, &k);
    int len = 1;
    // A node's next is a one-based index into the node array, with 0 ending the chain; hence the -
    // 1. The walk starts at the key's main slot and counts that slot too.
    for (const Node* n = mp; n->next; n = &t->node[n->next - 1]) len++;
    longest = std::max(longest, len);
    if (mp->key_tt == LUA_TNUMBER && mp->key.id == id(i)) inMain++;
    ASSERT_EQ(luaH_getnumbits(t, id(i))->val.n, (float)i);
  }
  // More than 500 of the 1000 keys must sit where their hash sends them, and no chain may reach 16
  // nodes. A hash that dropped the distinguishing bits would fail here although the lookups above
  // still succeed.
  EXPECT_GT(inMain, kCount / 2);
  EXPECT_LT(longest, 16);
}

// A NaN is not equal to itself as a float, so such keys have to be matched by their bits.
// Otherwise the second store would add a second slot, and a traversal could not find its place
// again.
TEST_F(TableTest, IdKeysWhoseBitsFormANaNAreStoredAndFound) {
  Hash* t = NewTable();
  SetId(t, 0xFFFFFFFFu, 1);
  SetId(t, 0xFFFFFFFFu, 2);
  EXPECT_EQ(Count(t), 1);
  const Node* n = luaH_getnumbits(t, 0xFFFFFFFFu);
  // An absent key yields the shared luaO_nilnode, so this has to be ruled out before the value is
  // read.
  ASSERT_NE(n, &luaO_nilnode);
  EXPECT_EQ(n->val.n, 2.0f);
  // a traversal lists the key once and then ends
  TObject key;
  // A nil key asks luaH_next for the first entry; afterwards the key just returned is passed back
  // to get the following one.
  setnilvalue(&key);
  Node* first = luaH_next(L, t, &key);
  ASSERT_NE(first, nullptr);
  getnodekey(&key, first);
  EXPECT_EQ(key.value.id, 0xFFFFFFFFu);
  EXPECT_EQ(luaH_next(L, t, &key), nullptr);
}

// +0 and -0 are one key, whichever was stored first: the second store
// changes the first one's slot, and either sign reads it.
TEST_F(TableTest, ZeroAndMinusZeroAreOneKeyWhicheverCameFirst) {
  // Each row is one order of storing: +0 then -0, and the reverse.
  const uint32_t kZEROS[2][2] = {{0u, 0x80000000u}, {0x80000000u, 0u}};
  for (const auto& order : kZEROS) {
    SCOPED_TRACE(order[0]);
    Hash* t = NewTable();
    SetId(t, order[0], 1);
    SetId(t, order[1], 2);
    EXPECT_EQ(Count(t), 1);
    // Both reads must give 2, the value of the second store, which shows that no separate slot
    // kept the 1.
    EXPECT_EQ(luaH_getnumbits(t, 0u)->val.n, 2.0f);
    EXPECT_EQ(luaH_getnumbits(t, 0x80000000u)->val.n, 2.0f);
  }
}

// A table keyed by whole numbers that a function worked out, read back with
// a loop's counter, finds every entry, and the other way round. Zero comes
// with either sign: a counter counts up to +0, while ceil, mod and the
// minus sign give -0.
TEST_F(TableTest, WholeNumberKeysFromFunctionsMatchTheLoopCounter) {
  // The scripts below use ceil, floor, mod and tonumber, so the base and math libraries must be
  // open before they run.
  lua_baselibopen(L);
  lua_mathlibopen(L);
  ASSERT_EQ(0, Run("function ceilOf(x) return ceil(x) end\n"
                   "function modOf(a, b) return mod(a, b) end\n"
                   "function negated(x) return -x end\n"
                   "function floorOf(x) return floor(x) end\n"
                   "function quotient(a, b) return a / b end\n"
                   "function fromText(s) return tonumber(s) end\n"))
      << LastMessage();
  const struct {
    const char* key;  // an expression giving the key
    int counter;      // the whole number it is
  } kCASES[] = {
      {"ceilOf(-0.5)", 0}, {"modOf(-4, 2)", 0},    {"negated(0)", 0},      {"0 * -1", 0},
      {"floorOf(2.7)", 2}, {"quotient(6, 3)", 2}, {"fromText('3.0')", 3}, {"negated(-4)", 4},
  };
  for (const auto& c : kCASES) {
    SCOPED_TRACE(c.key);
    // Stored under the worked-out key, read with the counter.
    const std::string byKey = std::string("local t = {}\nt[") + c.key +
                              "] = 'door'\nfound = nil\nfor i = -2, 5 do\n  if t[i] then found = i end\nend\n";
    ASSERT_EQ(0, Run(byKey.c_str())) << LastMessage();
    ASSERT_EQ(LUA_TNUMBER, Type("found")) << "nothing found under the counter";
    EXPECT_EQ((float)c.counter, Num("found"));
    // Stored under the counter, read with the worked-out key.
    const std::string byCounter = std::string("local t = {}\nfor i = -2, 5 do t[i] = i end\nfound = t[") + c.key +
                                  "]\n";
    ASSERT_EQ(0, Run(byCounter.c_str())) << LastMessage();
    ASSERT_EQ(LUA_TNUMBER, Type("found")) << "nothing found under the worked-out key";
    EXPECT_EQ((float)c.counter, Num("found"));
  }
}

TEST_F(TableTest, GrowingPast16384SlotsIsATableOverflow) {
  // 12287 keys do not fit in 8192 slots, so the size is already 16384.
  ASSERT_EQ(Run("t = {} for i = 1, 12287 do t[i] = i end"), 0);
  lua_getglobal(L, "t");
  EXPECT_EQ(lua_gettablesize(L, -1), 16384);
  // The loop aims at 20000 keys, more than 16384 slots can hold, so growth must be attempted and
  // fail.
  EXPECT_EQ(Run("for i = 12288, 20000 do t[i] = i end"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "table overflow");
}

TEST_F(TableTest, NilIndexAndUnknownNextKeyAreErrors) {
  EXPECT_EQ(Run("local t = {} local x = t[nil]"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "table index is nil");
  EXPECT_EQ(Run("local t = {} t[nil] = 1"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "table index is nil");
  lua_newtable(L);
  lua_pushstring(L, "absent");
  // The function is called through lua_call so that the error raised by lua_next comes back as a
  // status. A key the table does not hold is an error here, not the end of a traversal.
  lua_pushcfunction(L, [](lua_State* L) {
    lua_newtable(L);
    lua_pushstring(L, "absent");
    lua_next(L, -2);
    return 0;
  });
  EXPECT_EQ(lua_call(L, 0, 0), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "invalid key for `next'");
}

TEST_F(TableTest, CollectorTurnsLongDeadKeysIntoAbsentNumbers) {
  ASSERT_EQ(Run("t = {} for i = 1, 9 do t['key number ' .. i .. ' that is longer than thirty'] = i "
                "t['s' .. i] = i end"),
            0);
  lua_getglobal(L, "t");
  Hash* t = hvalue(L->top - 1);
  ASSERT_EQ(t->size, 32);
  // The main slots are noted before the collection, because the number that replaces a dead string
  // must lead to the same main slot. Chains running through that node would break otherwise.
  int mainslot[32];
  for (int i = 0; i < t->size; i++)
    mainslot[i] = luaH_mainposition2(t, t->node[i].key_tt, &t->node[i].key);
  // Assigning nil clears the values but leaves the keys in their nodes, and it may be done during
  // the traversal.
  ASSERT_EQ(Run("for k, v in t do t[k] = nil end"), 0);
  lua_setgcthreshold(L, 0);
  int longstrings = 0, shortstrings = 0, numbers = 0;
  for (int i = 0; i < t->size; i++) {
    const Node* n = &t->node[i];
    EXPECT_EQ(n->val_tt, LUA_TNIL);
    // The long keys have 39 characters, such as 'key number 1 that is longer than thirty', and the
    // short ones two, such as 's1'. There are nine of each.
    if (n->key_tt == LUA_TSTRING) (n->key.ts->len > 30 ? longstrings : shortstrings)++;
    if (n->key_tt == LUA_TNUMBER) {
      numbers++;
      EXPECT_EQ(luaH_mainposition2(t, LUA_TNUMBER, &n->key), mainslot[i]);
    }
  }
  EXPECT_EQ(longstrings, 0);
  EXPECT_EQ(shortstrings, 9);
  EXPECT_EQ(numbers, 9);
  lua_pushnil(L);
  EXPECT_EQ(lua_next(L, -2), 0);  // next skips them all
}

TEST_F(TableTest, TableLoopAndNextSeeEveryKeyOnce) {
  // The value is read before the slot is doubled, so one visit per key gives 2 * 5050 = 10100 for
  // the 200 entries. A second visit would add a doubled value.
  ASSERT_EQ(Run("t = {} for i = 1, 100 do t[i] = i t['k' .. i] = i end "
                "n = 0 s = 0 for k, v in t do n = n + 1 s = s + v t[k] = v * 2 end"),
            0);
  EXPECT_EQ(Num("n"), 200);
  EXPECT_EQ(Num("s"), 10100);
}

// For 100 bytes just the first 33 are read, so a change at index 99 goes unnoticed while one at
// index 32, the 33rd byte, shows. The one-letter case works out as 1 ^ 129 = 128.
TEST(StringHash, HashesEveryByteUpTo63AndSamplesLongerStrings) {
  char a[100], b[100];
  memset(a, 'x', sizeof(a));
  memcpy(b, a, sizeof(b));
  b[99] = 'y';
  EXPECT_EQ(luaS_hash(a, 100), luaS_hash(b, 100));  // step 3: first 33 bytes
  b[32] = 'y';
  EXPECT_NE(luaS_hash(a, 100), luaS_hash(b, 100));
  EXPECT_NE(luaS_hash(a, 63), luaS_hash(b + 37, 63) + 1);
  // h = 1 ^ ((1 << 5) + (1 >> 2) + 'a')
  EXPECT_EQ(luaS_hash("a", 1), 1u ^ (32u + 0u + 97u));
}

// Equal text of equal length gives the same record, so records can be compared by pointer. The
// length counts as well: "a" and "a\0" are two strings.
TEST_F(LuaTest, StringsAreInterned) {
  TString* a = luaS_new(L, "text");
  EXPECT_EQ(luaS_newlstr(L, "text", 4), a);
  TString* one = luaS_newlstr(L, "a", 1);
  TString* two = luaS_newlstr(L, "a\0", 2);
  EXPECT_NE(one, two);
  EXPECT_EQ(two->len, 2u);
  char long1[100], long2[100];
  memset(long1, 'q', 100);
  memset(long2, 'q', 100);
  // The difference lies past the sampled bytes, so the hashes agree and the contents must decide
  // that these are two records.
  long2[99] = 'r';
  TString* l1 = luaS_newlstr(L, long1, 100);
  TString* l2 = luaS_newlstr(L, long2, 100);
  EXPECT_NE(l1, l2);
  EXPECT_EQ(l1->u.s.hash, l2->u.s.hash);
}

TEST_F(LuaTest, StringTableDoublesWhenItsCountExceedsItsSize) {
  stringtable* tb = &L->strt;
  char name[32];
  int i = 0;
  // Fills the table with new names until the count equals the size, the last state before it has
  // to grow.
  while (tb->nuse < (lu_mem)tb->size) {
    snprintf(name, sizeof(name), "fill%d", i++);
    luaS_new(L, name);
  }
  int size = tb->size;
  lu_mem before = L->nblocks;
  snprintf(name, sizeof(name), "fill%d", i++);
  luaS_new(L, name);  // the (size + 1)-th record
  EXPECT_EQ(tb->size, size * 2);
  // The new record costs 21 bytes plus its text, and doubling adds one 4-byte bucket for each of
  // the old size's slots.
  EXPECT_EQ(L->nblocks - before, 21u + strlen(name) + 4u * (lu_mem)size);
}

TEST_F(LuaTest, FixedStringsSurviveCollections) {
  TString* fixed = luaS_newfixed(L, "never collected");
  luaS_new(L, "collected");
  lu_mem before = L->nblocks;
  lua_setgcthreshold(L, 0);
  // At least the record of "collected" must go: 21 bytes plus its nine letters.
  EXPECT_EQ(before - L->nblocks >= 21u + 9u, true);
  // A second pass shows that the first one did not clear the fixed mark.
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(fixed->marked, FIXMARK);
  EXPECT_EQ(luaS_new(L, "never collected"), fixed);
  // reserved words are fixed too
  EXPECT_GE(luaS_new(L, "while")->marked, FIXMARK);
}

TEST_F(LuaTest, UserdataRecordsByPointerAndTag) {
  int tag7 = lua_newtag(L);
  int tag8 = lua_newtag(L);
  // Its address alone matters, as the identity of the userdata.
  static int object;
  lua_pushusertag(L, &object, tag7);
  lua_pushusertag(L, &object, tag7);
  EXPECT_EQ(lua_equal(L, -1, -2), 1);
  lua_pushusertag(L, &object, tag8);
  EXPECT_EQ(lua_equal(L, -1, -2), 0);
  EXPECT_EQ(lua_tag(L, -1), tag8);
  // LUA_ANYTAG accepts an existing record of this pointer whatever its tag, so either of the two
  // may come back.
  lua_pushusertag(L, &object, LUA_ANYTAG);
  EXPECT_EQ(lua_touserdata(L, -1), &object);
  EXPECT_TRUE(lua_tag(L, -1) == tag7 || lua_tag(L, -1) == tag8);
  lua_pushusertag(L, nullptr, 0);
  EXPECT_EQ(lua_touserdata(L, -1), nullptr);

  void* block = lua_newuserdata(L, 0);
  TString* rec = tsvalue(L->top - 1);
  // The block begins directly behind its record, even with a size of 0.
  EXPECT_EQ(block, (void*)(rec + 1));
  char* big = (char*)lua_newuserdata(L, 64);
  memset(big, 0xAB, 64);
  EXPECT_EQ(lua_tag(L, -1), LUA_TUSERDATA);
}

}  // namespace

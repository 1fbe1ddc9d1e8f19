// Data-array pools and hash tables against the plain structures they stand
// in for. After the runs, each pair is printed as a ratio (ours / theirs).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRatios.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/HashTable.h"

namespace {

// Each benchmark handles this many items per iteration, so the times per iteration of a pair can
// be divided directly.
const int kCount = 4096;

// Derives from EDataElement because the pool holds it. The plain array in the lookup benchmarks
// uses the same type, so both sides step over records of one size and the ratio shows only the
// cost of going through an id.
struct Rec : EDataElement {
  int a;
  int b;
};

// The payload without the pool's base, for the heap side of the new and delete pair.
struct PlainRec {
  int a;
  int b;
};

// A Fisher-Yates shuffle driven by a linear congruential generator with a fixed seed, so the same
// n gives the same order in every benchmark and every run. Both sides of a lookup pair therefore
// visit the records in one order.
std::vector<int> ShuffledIndices(int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  uint32_t s = 7;
  for (int i = n - 1; i > 0; --i) {
    // The modulus is 2^32 by unsigned wraparound. The low bits of such a generator repeat quickly,
    // so the index is taken after dropping eight of them. With n = 4096 the first step gives s =
    // 3429651764, s >> 8 = 13397077, and 13397077 % 4096 = 3157, so v[4095] is swapped with
    // v[3157].
    s = s * 1103515245u + 12345u;
    std::swap(v[i], v[(s >> 8) % (uint32_t)(i + 1)]);
  }
  return v;
}

// Fills the pool with kCount records and returns their ids in the order of
// `order`.
std::vector<EDataId> FillPool(EDataArray<Rec>& pool, const std::vector<int>& order) {
  std::vector<EDataId> ids(kCount);
  for (int i = 0; i < kCount; ++i) {
    ids[i] = pool.ElementNew();
    // The value is the creation number, as in the plain arrays below, so shuffled[i] leads to a
    // record whose a is order[i]. Both sides then add the same numbers, 0 to 4095, to 8386560.
    pool.ElementGet(ids[i])->a = i;
  }
  std::vector<EDataId> shuffled(kCount);
  for (int i = 0; i < kCount; ++i) shuffled[i] = ids[order[i]];
  return shuffled;
}

// One pass over the records, by pool id and by plain index.
void SumByIds(EDataArray<Rec>& pool, const std::vector<EDataId>& ids) {
  int64_t sum = 0;
  for (EDataId id : ids) sum += pool.ElementGet(id)->a;
  // Without a use of the sum the compiler could drop the whole loop.
  benchmark::DoNotOptimize(sum);
}
void SumByIndex(const std::vector<Rec>& recs, const std::vector<int>& order) {
  int64_t sum = 0;
  for (int i : order) sum += recs[i].a;
  benchmark::DoNotOptimize(sum);
}

void BM_PoolLookup(benchmark::State& state) {
  EDataArray<Rec> pool("bench", kCount, 0, kMEMTYPE_Misc);
  std::vector<int> order = ShuffledIndices(kCount);
  std::vector<EDataId> shuffled = FillPool(pool, order);
  for (auto _ : state) SumByIds(pool, shuffled);
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The same records in a plain array, reached by index.
void BM_PlainArrayIndex(benchmark::State& state) {
  std::vector<Rec> recs(kCount);
  for (int i = 0; i < kCount; ++i) recs[i].a = i;
  std::vector<int> shuffled = ShuffledIndices(kCount);
  for (auto _ : state) SumByIndex(recs, shuffled);
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The two lookups above in turns within one run (see TimeInTurns), so that
// the load of a shared machine weighs on both sides of the ratio alike.
void BM_PoolLookupAndPlainIndex(benchmark::State& state) {
  // Both structures are built before the timing and walked in the same order, so the two lambdas
  // differ only in how a record is reached.
  EDataArray<Rec> pool("bench", kCount, 0, kMEMTYPE_Misc);
  std::vector<int> order = ShuffledIndices(kCount);
  std::vector<EDataId> shuffled = FillPool(pool, order);
  std::vector<Rec> recs(kCount);
  for (int i = 0; i < kCount; ++i) recs[i].a = i;
  benchratios::TimeInTurns(state, [&] { SumByIds(pool, shuffled); }, [&] { SumByIndex(recs, order); });
}

// Each pass takes kCount elements and then gives them all back, so the next pass starts with none
// taken and the pool never has to hold more than the count it was built with.
void BM_PoolNewDelete(benchmark::State& state) {
  EDataArray<Rec> pool("bench", kCount, 0, kMEMTYPE_Misc);
  std::vector<EDataId> ids(kCount);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) ids[i] = pool.ElementNew();
    for (int i = 0; i < kCount; ++i) pool.ElementDeleteByID(ids[i]);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The same rhythm as the pool: all records are allocated first and freed afterwards, so the heap
// cannot just hand the last freed block back each time.
void BM_HeapNewDelete(benchmark::State& state) {
  std::vector<PlainRec*> recs(kCount);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      recs[i] = new PlainRec();
      // The compiler may remove a new and delete pair whose result is unused; letting the pointer
      // escape keeps the allocation.
      benchmark::DoNotOptimize(recs[i]);
    }
    for (int i = 0; i < kCount; ++i) delete recs[i];
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The number i appears whole in each key, so all keys differ, while the directory repeats every
// 17: i = 20 gives level3 and surface_20. The longest key has 33 characters, well inside the
// buffer.
std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  char buf[64];
  for (int i = 0; i < kCount; ++i) {
    snprintf(buf, sizeof(buf), "textures\\level%d\\surface_%d.tga", i % 17, i);
    keys.push_back(buf);
  }
  return keys;
}

// One get of every key, from the hash table and from the map.
void GetAll(const EHashTable<intptr_t>& table, const std::vector<std::string>& keys) {
  intptr_t sum = 0;
  for (const std::string& k : keys) sum += table.Find(k.c_str(), 0);
  benchmark::DoNotOptimize(sum);
}
void FindAll(const std::unordered_map<std::string, intptr_t>& map, const std::vector<std::string>& keys) {
  intptr_t sum = 0;
  for (const std::string& k : keys) {
    auto it = map.find(k);
    // A missing key adds 0. The lookup uses find because operator[] would insert the key, and the
    // map is const here.
    sum += it == map.end() ? 0 : it->second;
  }
  benchmark::DoNotOptimize(sum);
}

void BM_HashGet(benchmark::State& state) {
  std::vector<std::string> keys = Keys();
  EHashTable<intptr_t> table;
  // Filling the table is outside the timed loop, so only the gets count.
  for (int i = 0; i < kCount; ++i) table.Set(keys[i].c_str(), i);
  for (auto _ : state) GetAll(table, keys);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_UnorderedMapGet(benchmark::State& state) {
  std::vector<std::string> keys = Keys();
  std::unordered_map<std::string, intptr_t> map;
  for (int i = 0; i < kCount; ++i) map[keys[i]] = i;
  for (auto _ : state) FindAll(map, keys);
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The two gets above in turns within one run (see TimeInTurns).
void BM_HashGetAndMapFind(benchmark::State& state) {
  std::vector<std::string> keys = Keys();
  EHashTable<intptr_t> table;
  std::unordered_map<std::string, intptr_t> map;
  for (int i = 0; i < kCount; ++i) {
    table.Set(keys[i].c_str(), i);
    map[keys[i]] = i;
  }
  benchratios::TimeInTurns(state, [&] { GetAll(table, keys); }, [&] { FindAll(map, keys); });
}

// The table is local to the iteration, so its construction and destruction are timed along with
// the sets. The map's version below does the same, which keeps the pair comparable.
void BM_HashSet(benchmark::State& state) {
  std::vector<std::string> keys = Keys();
  for (auto _ : state) {
    EHashTable<intptr_t> table;
    for (int i = 0; i < kCount; ++i) table.Set(keys[i].c_str(), i);
    benchmark::DoNotOptimize(table.GetNumEntries());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_UnorderedMapSet(benchmark::State& state) {
  std::vector<std::string> keys = Keys();
  for (auto _ : state) {
    std::unordered_map<std::string, intptr_t> map;
    for (int i = 0; i < kCount; ++i) map[keys[i]] = i;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_PoolLookup);
BENCHMARK(BM_PlainArrayIndex);
BENCHMARK(BM_PoolLookupAndPlainIndex);
BENCHMARK(BM_PoolNewDelete);
BENCHMARK(BM_HeapNewDelete);
BENCHMARK(BM_HashGet);
BENCHMARK(BM_UnorderedMapGet);
BENCHMARK(BM_HashGetAndMapFind);
BENCHMARK(BM_HashSet);
BENCHMARK(BM_UnorderedMapSet);

// The benchmarks are found by name, so renaming one above means changing its string here. The two
// pairs timed in turns read both times from one benchmark, under the suffixes ours and base; the
// other two pairs compare separate runs.
const std::vector<benchratios::Ratio> kRatios = {
    {"pool lookup / plain array index, timed in turns (target <= 2)", "BM_PoolLookupAndPlainIndex:ours",
     "BM_PoolLookupAndPlainIndex:base"},
    {"pool new+delete / heap new+delete", "BM_PoolNewDelete", "BM_HeapNewDelete"},
    {"hash get / unordered_map find, timed in turns (target <= 2)", "BM_HashGetAndMapFind:ours",
     "BM_HashGetAndMapFind:base"},
    {"hash set / unordered_map insert", "BM_HashSet", "BM_UnorderedMapSet"},
};

}  // namespace

int main(int argc, char** argv) { return benchratios::RunAndPrintRatios(argc, argv, kRatios); }

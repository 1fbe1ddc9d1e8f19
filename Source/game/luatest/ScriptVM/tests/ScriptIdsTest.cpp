// Script ids of the three kinds: an id is live only in the table that gave
// it, through every serial, and always reads as a plain float.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ScriptVM/ScriptIds.h"

TEST(ScriptIds, KindsNeverNameEachOthersObjects) {
  EScriptIdTable tables[3] = {EScriptIdTable(EScriptIdTable::kKIND_ScriptObject),
                              EScriptIdTable(EScriptIdTable::kKIND_Entity),
                              EScriptIdTable(EScriptIdTable::kKIND_Mesh)};
  int objects[3];
  // Past a whole round of serials, one slot reused each time.
  for (int round = 0; round < 0x2100; ++round) {
    uint32_t ids[3];
    for (int k = 0; k < 3; ++k) {
      ids[k] = tables[k].Add(&objects[k]);
      ASSERT_NE(0u, ids[k]);
      float f;
      memcpy(&f, &ids[k], sizeof(f));
      ASSERT_TRUE(std::isnormal(f)) << std::hex << ids[k];
    }
    for (int k = 0; k < 3; ++k) {
      for (int t = 0; t < 3; ++t) ASSERT_EQ(k == t ? &objects[k] : nullptr, tables[t].Find(ids[k])) << std::hex << ids[k];
    }
    for (int k = 0; k < 3; ++k) {
      tables[k].Remove(ids[k]);
      ASSERT_EQ(nullptr, tables[k].Find(ids[k]));
    }
  }
}

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/FreezeManager.h"

namespace {

std::vector<std::string>* s_pFreezeLines = nullptr;
void FreezeCapture(const char* text) {
  if (s_pFreezeLines) s_pFreezeLines->push_back(text ? text : "");
}

TEST(FreezeManager, AFullRecordBlockRefusesTheObjectAndLeavesItsTextToTheCaller) {
  ASSERT_EQ(EScriptVM::m_spScriptVM, nullptr);
  std::vector<std::string> lines;
  s_pFreezeLines = &lines;
  g_ErrorManager.SetConsoleCallback(FreezeCapture);
  {
    EFreezeManager fm;
    for (int i = 0; i < EFreezeManager::kMaxRecords; ++i) {
      char* p = nullptr;
      ASSERT_EQ(fm.AddEntity("a.Prop", p, nullptr, EVec3((float)i, 0, 0), EQuat()), (uint16_t)i);
    }
    char* szText = StringDuplicatePooled("x = 1", kMEMTYPE_String);
    EXPECT_EQ(fm.AddEntity("a.Prop", szText, nullptr, EVec3(0, 0, 0), EQuat()), EFreezeManager::kInvalidHandle);
    ASSERT_NE(szText, nullptr);
    StringFreePooled(szText, kMEMTYPE_String);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("a.Prop not added"), std::string::npos) << lines[0];
    int t, n;
    fm.GetStats(t, n);
    EXPECT_EQ(n, EFreezeManager::kMaxRecords);
    // the next record takes the slot that a level reset frees
    fm.LevelReset();
    char* p = nullptr;
    EXPECT_EQ(fm.AddEntity("b", p, nullptr, EVec3(0, 0, 0), EQuat()), 0);
    EXPECT_EQ(fm.GetRecord(0)->m_uIndex, 0);
  }
  g_ErrorManager.SetConsoleCallback(nullptr);
  s_pFreezeLines = nullptr;
}

TEST(FreezeManager, WithoutAScriptHostNothingThawsAndRecordsStayFrozen) {
  EFreezeManager fm;
  char* szText = StringDuplicatePooled("x = 1", kMEMTYPE_String);
  uint16_t h = fm.AddEntity("a.Prop", szText, nullptr, EVec3(1, 0, 0), EQuat());
  EXPECT_EQ(szText, nullptr);
  EXPECT_EQ(fm.CreateEntity(h), nullptr);
  fm.ProcessFrameAt(0.1f, EVec3(0, 0, 0));
  ASSERT_NE(fm.GetRecord(h), nullptr);
  EXPECT_EQ(fm.GetRecord(h)->GetState(), kFS_InitialFrozen);
  EXPECT_STREQ(fm.GetRecord(h)->m_szText, "x = 1");
  EXPECT_EQ(fm.GetRecord(h)->m_fDistSq, 1.0f);
  EXPECT_EQ(fm.GetClassInfo("a.Prop"), 0);
  EXPECT_EQ(fm.GetClassInfo("b.Other"), 1);
}

TEST(FreezeManager, ThePassRefreshesTheDistanceOfEveryLiveRecord) {
  // Each letter is one slot: 'f' far, 'n' nearer than the thaw distance,
  // 'e' exactly at it, 'x' a position that is not a number, '.' a slot
  // freed again. Far records are taken four at a time; the others, free
  // slots and the slots after them take the one-record step, so the rows
  // mix both around every kind of record and at the block's end.
  const char* const kLayouts[] = {
      "f", "fff", "ffff", "fffff", "ffffffffffff", "nfffffff", "fffnffff", "fffffffn", "ff.fffffff",
      "....ffff", "ffff.", "fxffffff", "effffeff", "nnnnnnnnn", "f.f.f.f.f.", "fffff.fffnfffexfff",
  };
  const float kThaw = 100.0f;
  const EVec3 vReference(7.5f, -3.25f, 2.0f);
  // A domain the records of freed slots go in (only its address is used).
  char doomed;
  EDomain* const pDoomed = reinterpret_cast<EDomain*>(&doomed);
  for (const char* szLayout : kLayouts) {
    SCOPED_TRACE(szLayout);
    EFreezeManager fm;
    fm.SetDistances(kThaw, kThaw);
    std::vector<EVec3> positions;
    for (int i = 0; szLayout[i]; ++i) {
      const float f = (float)i;
      EVec3 v(1000.0f + 37.0f * f, -3.0f * f, 11.5f * f);
      if (szLayout[i] == 'n') v = EVec3(vReference.x + f, vReference.y - 1.0f, vReference.z + 0.5f * f);
      if (szLayout[i] == 'e') v = EVec3(vReference.x, vReference.y + kThaw, vReference.z);
      if (szLayout[i] == 'x') v.y = std::nanf("");
      positions.push_back(v);
      char* p = nullptr;
      ASSERT_EQ(fm.AddEntity("a.Prop", p, szLayout[i] == '.' ? pDoomed : nullptr, v, EQuat()), (uint16_t)i);
    }
    fm.MoveEntitiesToDomain(nullptr, pDoomed);
    fm.ProcessFrameAt(1.0f / 30.0f, vReference);
    for (int i = 0; szLayout[i]; ++i) {
      SCOPED_TRACE(i);
      const FFrozenEntity* r = fm.GetRecord((uint16_t)i);
      if (szLayout[i] == '.') {
        EXPECT_EQ(r, nullptr);
        continue;
      }
      ASSERT_NE(r, nullptr);
      const EVec3 d = vReference - positions[(size_t)i];
      const float fExpected = d.x * d.x + d.y * d.y + d.z * d.z;
      if (szLayout[i] == 'x') {
        EXPECT_TRUE(std::isnan(r->m_fDistSq)) << r->m_fDistSq;
      } else {
        EXPECT_EQ(r->m_fDistSq, fExpected);
      }
      // Without a script host a near record cannot thaw: it stays as it was.
      EXPECT_EQ(r->GetState(), kFS_InitialFrozen);
    }
  }
}

}  // namespace

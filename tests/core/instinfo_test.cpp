// Instruction-info cache, both variants through INSTINFO_API.

#include "core/instinfo.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/sparse.h"

namespace {

INST_INFO Record(U32 Size, U64 AccessAddr) {
  return INST_INFO{1, Size, AccessAddr, 8, 0x800};
}

bool Same(const INST_INFO& a, const INST_INFO& b) {
  return a.Mode == b.Mode && a.Size == b.Size && a.AccessAddr == b.AccessAddr &&
         a.StackAdjust == b.StackAdjust && a.Flags == b.Flags;
}

// Runs each test against the flat (address size 4) and the sparse (8) variant.
class InstInfo : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    INSTINFO_Select(GetParam());
    ASSERT_EQ(INSTINFO_API.Is64, GetParam() > 4 ? 1 : 0);
  }
  void TearDown() override {
    INSTINFO_API.Clear();
    INSTINFO_API.Close();
  }
};

INSTANTIATE_TEST_SUITE_P(Variants, InstInfo, ::testing::Values(4, 8));

TEST_P(InstInfo, PutAndGet) {
  const INST_INFO In = Record(4, 0x20000000);
  ASSERT_GE(INSTINFO_API.Put(0x1000, &In), 0);
  INST_INFO Out{};
  EXPECT_EQ(INSTINFO_API.Get(&Out, 0x1000), 4);
  EXPECT_TRUE(Same(Out, In));
  // One record per two bytes of address.
  Out = {};
  EXPECT_EQ(INSTINFO_API.Get(&Out, 0x1001), 4);
  EXPECT_EQ(INSTINFO_API.Get(&Out, 0x1002), GetParam() > 4 ? -2 : 0);
  EXPECT_EQ(Out.Size, 0u);

  // A later put replaces the record.
  const INST_INFO In2 = Record(2, 0);
  ASSERT_GE(INSTINFO_API.Put(0x1001, &In2), 0);
  EXPECT_EQ(INSTINFO_API.Get(&Out, 0x1000), 2);
  EXPECT_TRUE(Same(Out, In2));

  EXPECT_EQ(INSTINFO_API.Put(0x1000, nullptr), -1);
  EXPECT_EQ(INSTINFO_API.Get(nullptr, 0x1000), -1);

  INSTINFO_API.Clear();
  EXPECT_EQ(INSTINFO_API.Get(&Out, 0x1000), -2);
}

TEST_P(InstInfo, AddressesNeverPut) {
  INST_INFO Out = Record(6, 1);
  EXPECT_EQ(INSTINFO_API.Get(&Out, 0x7FFF0000), -2);
  if (GetParam() > 4)
    EXPECT_EQ(Out.Size, 0u);
  else
    EXPECT_EQ(Out.Size, 6u); // the flat variant leaves the record alone
}

TEST(InstInfo32, OnlyTheLow32BitsCount) {
  INSTINFO_Select(4);
  const INST_INFO In = Record(2, 0);
  EXPECT_EQ(INSTINFO_Put32(0x100000800, &In), 0);
  INST_INFO Out{};
  EXPECT_EQ(INSTINFO_Get32(&Out, 0x800), 2);
  INSTINFO_API.Close();
}

TEST(InstInfo64, SparseRecordsAbove4GB) {
  INSTINFO_Select(8);
  const INST_INFO In = Record(4, 0);
  EXPECT_EQ(INSTINFO_Put64(0xFFFF000000001000, &In), 4);
  INST_INFO Out{};
  EXPECT_EQ(INSTINFO_Get64(&Out, 0x1000), -2);
  EXPECT_EQ(INSTINFO_Get64(&Out, 0xFFFF000000001001), 4);
  // A record of Size 0 counts as absent.
  const INST_INFO Empty = Record(0, 0);
  EXPECT_EQ(INSTINFO_Put64(0x2000, &Empty), 0);
  EXPECT_EQ(INSTINFO_Get64(&Out, 0x2000), -2);
  INSTINFO_API.Close();
  EXPECT_EQ(INSTINFO_Put64(0x2000, &In), -1);
  EXPECT_EQ(INSTINFO_Get64(&Out, 0x2000), -1);
}

TEST(InstInfo64, NoFreeSlot) {
  std::vector<U8> Taken;
  for (U8 Slot; (Slot = SPARSE_Open(false)) != SPARSE_NO_SLOT;)
    Taken.push_back(Slot);
  INSTINFO_Select(8);
  const INST_INFO In = Record(4, 0);
  EXPECT_EQ(INSTINFO_API.Put(0x1000, &In), -1);
  INST_INFO Out{};
  EXPECT_EQ(INSTINFO_API.Get(&Out, 0x1000), -1);
  INSTINFO_API.Close();
  for (U8 Slot : Taken)
    SPARSE_Close(Slot);
}

} // namespace

// Instruction-info cache, both variants through INSTINFO_API.

#include "core/instinfo.h"

#include <gtest/gtest.h>

#include <cstdint>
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
  // Later tests in the same process expect the 32-bit variant, the one a process starts with.
  void TearDown() override { INSTINFO_Select(4); }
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

// The block read gives every record's Size and Flags as the single Get does: packed and wide
// records, records of Size 0, addresses whose page was never made, across page boundaries and
// from an odd first address.
TEST_P(InstInfo, SizesOfARangeEqualTheSingleGets) {
  const std::vector<std::pair<U64, INST_INFO>> Puts = {
      {0x0FFFC, {1, 2, 0, 0, 0x800}},              // last records of a page
      {0x0FFFE, {0, 4, 0x20000000, -8, 0x123}},    // packed, the page's last
      {0x10000, {1, 2, 0, 0, 0}},                  // the next page's first
      {0x10002, {1, 0, 0, 0, 0x800}},              // Size 0: not analysed, flags not given
      {0x10004, {4, 16, ~0ULL, INT32_MIN, 0x801}}, // wide
      {0x10008, {2, 0, ~0ULL, 0, 0x800}},          // wide, Size 0
      {0x30000, {1, 4, 0, 4, 0xFFF}},              // after a page never made
  };
  for (const auto& p : Puts)
    ASSERT_GE(INSTINFO_API.Put(p.first, &p.second), 0);
  for (const U64 First : {0x0FFF0ull, 0x0FFF1ull, 0x10004ull, 0x1FFF0ull}) {
    const U32 Num = 0x20000 / 2 + 16; // reaches past the record at 0x30000
    std::vector<U32> aSize(Num, 77);
    std::vector<I32> aFlags(Num, 77);
    INSTINFO_API.GetSizes(First, Num, aSize.data(), aFlags.data());
    for (U32 i = 0; i < Num; i++) {
      const U64 a = (First & ~1ull) + 2ull * i;
      INST_INFO Info = {};
      const bool Analysed = INSTINFO_API.Get(&Info, a) > 0 && Info.Size != 0;
      ASSERT_EQ(aSize[i], Analysed ? Info.Size : 0u) << std::hex << First << " " << a;
      ASSERT_EQ(aFlags[i], Analysed ? Info.Flags : 0) << std::hex << First << " " << a;
    }
  }
}

TEST_P(InstInfo, AddressesNeverPut) {
  INST_INFO Out = Record(6, 1);
  EXPECT_EQ(INSTINFO_API.Get(&Out, 0x7FFF0000), -2);
  if (GetParam() > 4)
    EXPECT_EQ(Out.Size, 0u);
  else
    EXPECT_EQ(Out.Size, 6u); // the flat variant leaves the record alone
}

// Records at and past the limits of every field come back as they went in, whichever way the
// store keeps them; a later put of another kind replaces an earlier one, the neighbours stay.
TEST_P(InstInfo, EveryFieldRoundTripsAtItsLimits) {
  const struct {
    const char* sWhat;
    INST_INFO Info;
  } aCase[] = {
      {"all zero", {0, 0, 0, 0, 0}},
      {"size 0 with fields", {2, 0, 0x1234, -8, 0x40}},
      {"typical thumb", {1, 2, 0x08000123, -16, 0x0C3}},
      {"typical arm", {2, 4, 0x20001000, 32, 0x002}},
      {"largest address", {1, 4, 0xFFFFFFFF, 0, 0}},
      {"address above 32 bits", {1, 4, 0x100000000, 0, 0}},
      {"address all ones", {1, 4, ~0ULL, 0, 0}},
      {"every known flag", {1, 2, 0, 0, 0xFFF}},
      {"a flag beyond the known ones", {1, 2, 0, 0, 0x1000}},
      {"negative flags", {1, 2, 0, 0, -1}},
      {"size 15", {1, 15, 0, 0, 0}},
      {"size 16", {1, 16, 0, 0, 0}},
      {"largest size", {1, 0x7FFFFFFF, 0, 0, 0}},
      {"mode 3", {3, 2, 0, 0, 0}},
      {"mode 4", {4, 2, 0, 0, 0}},
      {"stack -4096", {1, 4, 0, -4096, 0}},
      {"stack -4097", {1, 4, 0, -4097, 0}},
      {"stack 4095", {1, 4, 0, 4095, 0}},
      {"stack 4096", {1, 4, 0, 4096, 0}},
      {"stack lowest", {1, 4, 0, INT32_MIN, 0}},
      {"stack highest", {1, 4, 0, INT32_MAX, 0}},
      {"every field wide", {0xFFFFFFFF, 0x7FFFFFFF, ~0ULL, INT32_MIN, INT32_MIN}},
  };
  const INST_INFO Neighbour = Record(2, 0x08000000);
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sWhat);
    ASSERT_GE(INSTINFO_API.Put(0x1FFE, &Neighbour), 0);
    ASSERT_GE(INSTINFO_API.Put(0x2002, &Neighbour), 0);
    ASSERT_GE(INSTINFO_API.Put(0x2000, &c.Info), 0);
    INST_INFO Out{};
    const I32 Expected = GetParam() > 4 && c.Info.Size == 0 ? -2 : (I32)c.Info.Size;
    EXPECT_EQ(INSTINFO_API.Get(&Out, 0x2001), Expected);
    if (Expected >= 0) {
      EXPECT_TRUE(Same(Out, c.Info));
    }
    for (const U64 Addr : {0x1FFEull, 0x2002ull}) {
      EXPECT_EQ(INSTINFO_API.Get(&Out, Addr), 2);
      EXPECT_TRUE(Same(Out, Neighbour));
    }
    // Every other case replaces this one in turn; the typical record replaces it too.
    for (const auto& d : aCase) {
      ASSERT_GE(INSTINFO_API.Put(0x2000, &c.Info), 0);
      ASSERT_GE(INSTINFO_API.Put(0x2000, &d.Info), 0) << d.sWhat;
      const I32 ExpectedD = GetParam() > 4 && d.Info.Size == 0 ? -2 : (I32)d.Info.Size;
      ASSERT_EQ(INSTINFO_API.Get(&Out, 0x2000), ExpectedD) << d.sWhat;
      if (ExpectedD >= 0) {
        ASSERT_TRUE(Same(Out, d.Info)) << d.sWhat;
      }
    }
  }
  // A clear forgets wide records too.
  const INST_INFO Wide = {4, 16, ~0ULL, INT32_MIN, -1};
  ASSERT_GE(INSTINFO_API.Put(0x3000, &Wide), 0);
  INSTINFO_API.Clear();
  INST_INFO Out{};
  EXPECT_EQ(INSTINFO_API.Get(&Out, 0x3000), -2);
  ASSERT_GE(INSTINFO_API.Put(0x3002, &Neighbour), 0);
  Out = {};
  EXPECT_EQ(INSTINFO_API.Get(&Out, 0x3000), GetParam() > 4 ? -2 : 0);
  EXPECT_EQ(Out.Size, 0u);
  EXPECT_EQ(Out.AccessAddr, 0u);
}

TEST(InstInfo32, OnlyTheLow32BitsCount) {
  INSTINFO_Select(4);
  const INST_INFO In = Record(2, 0);
  EXPECT_EQ(INSTINFO_Put32(0x100000800, &In), 0);
  INST_INFO Out{};
  EXPECT_EQ(INSTINFO_Get32(&Out, 0x800), 2);
  INSTINFO_API.Close();
}

class InstInfo64 : public ::testing::Test {
protected:
  void TearDown() override { INSTINFO_Select(4); }
};

TEST_F(InstInfo64, SparseRecordsAbove4GB) {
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

TEST_F(InstInfo64, NoFreeSlot) {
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

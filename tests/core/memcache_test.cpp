// Target memory cache, both variants through MEMCACHE_API.

#include "core/memcache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// FindState stores this value when nothing matches. In the 64-bit variant it is also a real
// address, the very last one, so the return code of -1, not the address alone, tells a miss from a
// hit.
const U64 NONE = ~0ull;

// Runs each test against the 32-bit (address size 4) and the 64-bit (8) variant.
class MemCache : public ::testing::TestWithParam<int> {
protected:
  // The parameter is the address size in bytes. Byte order 0 is little-endian, as the rows of
  // ValuesInTargetByteOrder show. The cache is global state, so the variant must be chosen before
  // a test touches MEMCACHE_API.
  void SetUp() override { MEMCACHE_Select(GetParam(), 0); }
  // Exit has to give back each page and tree node. The counters are checked after it because a
  // page left behind would carry over into the next test and upset its page counts.
  void TearDown() override {
    MEMCACHE_API.Exit();
    EXPECT_EQ(MEMCACHE_GetNumPages(), 0u);
    EXPECT_EQ(MEMCACHE_GetNumNodes(), 0u);
  }

  // Reads states without data. The 0xEE prefill is not a state number, so a byte that Read fails
  // to fill shows up as a mismatch instead of passing for a real state.
  std::vector<U8> States(const char* sZone, U64 Addr, U32 n) {
    std::vector<U8> v(n, 0xEE);
    MEMCACHE_API.Read(sZone, Addr, n, nullptr, v.data());
    return v;
  }
};

INSTANTIATE_TEST_SUITE_P(Variants, MemCache, ::testing::Values(4, 8));

TEST_P(MemCache, UnstoredMemoryReadsAsNotCachedWithoutAllocating) {
  // Seeded with 0xAA so that the zeros expected below can come only from Read itself: bytes that
  // were never stored are delivered as 0, and their state as 3.
  U8 abData[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  U8 abState[4] = {};
  EXPECT_EQ(MEMCACHE_API.Read(nullptr, 0x2000, 4, abData, abState), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(std::vector<U8>(abData, abData + 4), std::vector<U8>(4, 0));
  EXPECT_EQ(std::vector<U8>(abState, abState + 4), std::vector<U8>(4, 3));
  EXPECT_EQ(MEMCACHE_GetNumPages(), 0u);
}

TEST_P(MemCache, StatesPerByteAndMerged) {
  const U8 abData[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(MEMCACHE_API.Write(nullptr, 0x1000, 6, abData, nullptr), 6);
  // Write without a state array marks its bytes valid. GetState merges the bytes of a range into
  // one state, the highest number winning: 0 valid, 1 failed, 2 read pending, 3 not cached.
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, 0x1000, 6), MEMCACHE_VALID);

  EXPECT_EQ(MEMCACHE_API.FillState(nullptr, 0x1002, 2, MEMCACHE_READ_PENDING), 2);
  EXPECT_EQ(MEMCACHE_API.FillState(nullptr, 0x1005, 1, MEMCACHE_FAILED), 1);
  // The seventh byte, 0x1006, was never written and so reports 3 although its page exists. That
  // single byte turns the merged state of the 7-byte range below into not cached.
  EXPECT_EQ(States(nullptr, 0x1000, 7), (std::vector<U8>{0, 0, 2, 2, 0, 1, 3}));
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, 0x1000, 6), MEMCACHE_READ_PENDING);
  // The range covers 0x1004 (state 0) and 0x1005 (state 1), which merge to 1. The pending bytes at
  // 0x1002 and 0x1003 lie outside it and do not count.
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, 0x1004, 2), MEMCACHE_FAILED);
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, 0x1000, 7), MEMCACHE_NOT_CACHED);

  // Explicit states are stored as given; FillState leaves the data alone.
  const U8 abStates[2] = {1, 0};
  // The data pointer starts at the fifth element, so the bytes 5 and 6 replace 1 and 2 with the
  // states failed and valid. Write still returns the number of bytes stored, whatever their
  // states.
  EXPECT_EQ(MEMCACHE_API.Write(nullptr, 0x1000, 2, abData + 4, abStates), 2);
  U8 abBack[6];
  // Read copies the bytes even where their state is not valid and reports the merged state beside
  // them, here 2 from 0x1002 and 0x1003. ReadData behaves differently and withholds the value.
  EXPECT_EQ(MEMCACHE_API.Read(nullptr, 0x1000, 6, abBack, nullptr), MEMCACHE_READ_PENDING);
  EXPECT_EQ(std::vector<U8>(abBack, abBack + 6), (std::vector<U8>{5, 6, 3, 4, 5, 6}));
  EXPECT_EQ(States(nullptr, 0x1000, 2), (std::vector<U8>{1, 0}));
}

TEST_P(MemCache, RangeAcrossPages) {
  const U8 abData[4] = {0x11, 0x22, 0x33, 0x44};
  // A page spans 0x10000 bytes, so the range is split at 0x20000: two bytes end the page at
  // 0x10000 and two begin the next. Both pages must be created by the one call.
  EXPECT_EQ(MEMCACHE_API.Write(nullptr, 0x1FFFE, 4, abData, nullptr), 4);
  EXPECT_EQ(MEMCACHE_GetNumPages(), 2u);
  U8 abBack[4];
  EXPECT_EQ(MEMCACHE_API.Read(nullptr, 0x1FFFE, 4, abBack, nullptr), MEMCACHE_VALID);
  EXPECT_EQ(memcmp(abBack, abData, 4), 0);
  // Covers the last byte of the first page and the first byte of the second, so the fill has to
  // carry on over the boundary with the right remaining count.
  EXPECT_EQ(MEMCACHE_API.FillState(nullptr, 0x1FFFF, 2, MEMCACHE_FAILED), 2);
  EXPECT_EQ(States(nullptr, 0x1FFFE, 4), (std::vector<U8>{0, 1, 1, 0}));
}

// WriteData stores a host-order value in the target's byte order; ReadData turns it back.
TEST_P(MemCache, ValuesInTargetByteOrder) {
  // One value with its expected memory image. ByteOrder 0 puts the lowest byte at the lowest
  // address, 1 the highest byte: 0x1122 with size 2 becomes 22 11 or 11 22.
  struct ROW {
    int ByteOrder;
    U32 Size;
    U64 Value;
    std::vector<U8> Bytes; // expected memory bytes from the lowest address up
  };
  const ROW aRows[] = {
      {0, 1, 0xA5, {0xA5}},
      {1, 1, 0xA5, {0xA5}},
      {0, 2, 0x1122, {0x22, 0x11}},
      {1, 2, 0x1122, {0x11, 0x22}},
      {0, 4, 0x11223344, {0x44, 0x33, 0x22, 0x11}},
      {1, 4, 0x11223344, {0x11, 0x22, 0x33, 0x44}},
      {0, 8, 0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1}},
      {1, 8, 0x0102030405060708, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(testing::Message() << "order " << Row.ByteOrder << " size " << Row.Size);
    // Overrides the byte order chosen by SetUp, keeping the address size. It has to come before
    // WriteData, which converts by the order in force.
    MEMCACHE_Select(GetParam(), Row.ByteOrder);
    U8 abValue[8];
    memcpy(abValue, &Row.Value, 8); // host order, little-endian host: low bytes first
    // WriteData returns 0 on success, not a byte count as Write does. The odd address 0x3001 also
    // makes each value wider than one byte an unaligned access.
    ASSERT_EQ(MEMCACHE_API.WriteData("ram", 0x3001, Row.Size, abValue), 0);
    std::vector<U8> Bytes(Row.Size);
    // Read does no conversion, so it shows the raw target bytes. Without this look in between, a
    // WriteData and ReadData that both forgot to swap would still agree with each other.
    EXPECT_EQ(MEMCACHE_API.Read("ram", 0x3001, Row.Size, Bytes.data(), nullptr), 0);
    EXPECT_EQ(Bytes, Row.Bytes);
    U8 abBack[8] = {};
    EXPECT_EQ(MEMCACHE_API.ReadData("ram", 0x3001, Row.Size, abBack), 0);
    EXPECT_EQ(memcmp(abBack, abValue, Row.Size), 0);
  }
}

TEST_P(MemCache, ReadDataLeavesValueWhenAByteIsNotValid) {
  U32 Value = 0x11223344;
  ASSERT_EQ(MEMCACHE_API.WriteData(nullptr, 0x100, 4, &Value), 0);
  // One pending byte in the middle of four is enough: ReadData is all or nothing. It returns the
  // merged state 2 and leaves the output as it was, which the marker value in Out proves.
  MEMCACHE_API.FillState(nullptr, 0x102, 1, MEMCACHE_READ_PENDING);
  U32 Out = 0xCAFEF00D;
  EXPECT_EQ(MEMCACHE_API.ReadData(nullptr, 0x100, 4, &Out), MEMCACHE_READ_PENDING);
  EXPECT_EQ(Out, 0xCAFEF00Du);
}

// The failure value depends on the call: Write, WriteData and FindState answer -1, FillState the
// number of bytes it changed, hence 0, and the reading calls the state not cached.
TEST_P(MemCache, InvalidRequests) {
  U8 abData[8] = {};
  U64 Found = 0;
  EXPECT_EQ(MEMCACHE_API.Write(nullptr, 0, 0, abData, nullptr), -1);
  EXPECT_EQ(MEMCACHE_API.Write(nullptr, 0, 4, nullptr, nullptr), -1);
  // Values have a size of 1, 2, 4 or 8 bytes. A size of 3 is refused although Write would accept a
  // run of three bytes.
  EXPECT_EQ(MEMCACHE_API.WriteData(nullptr, 0, 3, abData), -1);
  EXPECT_EQ(MEMCACHE_API.WriteData(nullptr, 0, 4, nullptr), -1);
  EXPECT_EQ(MEMCACHE_API.FillState(nullptr, 0, 0, 2), 0);
  // The buffer holds 8 bytes and the request names 16, so ReadData must return without storing
  // anything.
  EXPECT_EQ(MEMCACHE_API.ReadData(nullptr, 0, 16, abData), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(MEMCACHE_API.Read(nullptr, 0, 0, abData, nullptr), MEMCACHE_NOT_CACHED);
  // Queries of an unknown zone do not create it.
  EXPECT_EQ(MEMCACHE_API.GetState("nowhere", 0, 4), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(MEMCACHE_API.Read("nowhere", 0, 4, abData, nullptr), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(MEMCACHE_API.FindState("nowhere", 0, 4, 3, &Found), -1);
  // FindState sets its output even when it fails: Found began as 0 and now holds the no-match
  // value.
  EXPECT_EQ(Found, NONE);
  EXPECT_EQ(MEMCACHE_API.FindState(nullptr, 0, 4, 3, nullptr), -1);
  EXPECT_EQ(MEMCACHE_GetNumPages(), 0u);
}

TEST_P(MemCache, Zones) {
  const U8 b1 = 1, b2 = 2, b3 = 3;
  ASSERT_EQ(MEMCACHE_API.Write(nullptr, 0x10, 1, &b1, nullptr), 1);
  // The same address in two zones holds two independent bytes, 1 and 2. The reads below would
  // return the same value if the zone were ignored.
  ASSERT_EQ(MEMCACHE_API.Write("io", 0x10, 1, &b2, nullptr), 1);
  U8 Out = 0;
  EXPECT_EQ(MEMCACHE_API.Read("", 0x10, 1, &Out, nullptr), 0); // "" is the default zone
  EXPECT_EQ(Out, 1);
  EXPECT_EQ(MEMCACHE_API.Read("io", 0x10, 1, &Out, nullptr), 0);
  EXPECT_EQ(Out, 2);
  EXPECT_EQ(MEMCACHE_API.GetState("IO", 0x10, 1), MEMCACHE_NOT_CACHED); // case-sensitive

  // A long name is kept as its first 127 characters and found again by either spelling.
  std::string Long(200, 'z');
  ASSERT_EQ(MEMCACHE_API.Write(Long.c_str(), 0x10, 1, &b3, nullptr), 1);
  EXPECT_EQ(MEMCACHE_API.GetState(Long.substr(0, 127).c_str(), 0x10, 1), MEMCACHE_VALID);
  EXPECT_EQ(MEMCACHE_API.Read(Long.c_str(), 0x10, 1, &Out, nullptr), 0);
  EXPECT_EQ(Out, 3);
  // One character short of the stored name is a different name: names are compared over their
  // whole length, not as prefixes.
  EXPECT_EQ(MEMCACHE_API.GetState(Long.substr(0, 126).c_str(), 0x10, 1), MEMCACHE_NOT_CACHED);

  // 16 zones in all: default, "io", the long one and 13 more; the 17th is refused.
  for (int i = 0; i < 13; i++) {
    // FillState alone is enough to create a zone, so the names z0 to z12 take the 13 free places:
    // 3 + 13 = 16.
    std::string Name = "z" + std::to_string(i);
    ASSERT_EQ(MEMCACHE_API.FillState(Name.c_str(), 0, 1, 0), 1) << Name;
  }
  EXPECT_EQ(MEMCACHE_API.Write("extra", 0x10, 1, &b1, nullptr), -1);
  EXPECT_EQ(MEMCACHE_API.FillState("extra", 0x10, 1, 0), 0);
  EXPECT_EQ(MEMCACHE_API.GetState("extra", 0x10, 1), MEMCACHE_NOT_CACHED);
  // A full table refuses just new names. The last zone that found a place can still be written.
  EXPECT_EQ(MEMCACHE_API.Write("z12", 0x10, 1, &b1, nullptr), 1);
}

TEST_P(MemCache, InvalidationKeepsDataAndPages) {
  const U8 abData[2] = {7, 8};
  MEMCACHE_API.Write(nullptr, 0x40, 2, abData, nullptr);
  MEMCACHE_API.Write("io", 0x40, 2, abData, nullptr);
  // The count is taken before any invalidation and compared after both, to show that invalidating
  // resets states but frees no page.
  U32 NumPages = MEMCACHE_GetNumPages();

  MEMCACHE_API.InvalidateZone("io");
  EXPECT_EQ(MEMCACHE_API.GetState("io", 0x40, 2), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, 0x40, 2), MEMCACHE_VALID);
  MEMCACHE_API.InvalidateZone("unknown");

  MEMCACHE_InvalidateAll();
  U8 abBack[2] = {};
  EXPECT_EQ(MEMCACHE_API.Read(nullptr, 0x40, 2, abBack, nullptr), MEMCACHE_NOT_CACHED);
  // The old byte 8 is still delivered although its state is not cached. A caller has to go by the
  // returned state, since the data alone does not show that it is stale.
  EXPECT_EQ(abBack[1], 8);
  EXPECT_EQ(MEMCACHE_GetNumPages(), NumPages);

  MEMCACHE_API.Exit(); // no zone exists afterwards, the default one included
  EXPECT_EQ(MEMCACHE_GetNumPages(), 0u);
  EXPECT_EQ(MEMCACHE_API.Read(nullptr, 0x40, 2, abBack, nullptr), MEMCACHE_NOT_CACHED);
}

// An invalidation resets every byte whose state was set since the last one, however the states
// were set and wherever in the page they lie, and nothing is left over for the next round.
TEST_P(MemCache, InvalidationResetsEveryStateSetInAPage) {
  const U64 Page = 0x20010000;
  const U8 abData[4] = {1, 2, 3, 4};
  // The second byte is stored as not cached on purpose, so a written range may hold a gap. The
  // last byte is valid, which the check at offset 3 relies on.
  const U8 abStates[4] = {MEMCACHE_VALID, MEMCACHE_NOT_CACHED, MEMCACHE_VALID, MEMCACHE_VALID};
  struct ROW {
    U32 Offset; // in the page
    int How;    // 0: written valid, 1: written with states, 2: a state filled
  };
  // The offsets move up and down within a round, touch the first and last byte of the page and
  // overlap: in the second round 0x3FFF to 0x4002 covers part of the fill at 0x4000. Whatever
  // records the changed bytes must cope with any such order.
  const ROW aRounds[][3] = {
      {{0x8000, 0}, {0x10, 1}, {0xFFFC, 2}},
      {{0x4000, 2}, {0x4002, 0}, {0x3FFF, 1}},
      {{0x0, 1}, {0xFFFC, 0}, {0x7FFE, 2}},
  };
  const std::vector<U8> NotCached(0x10000, MEMCACHE_NOT_CACHED);
  for (const auto& aRound : aRounds) {
    for (const ROW& r : aRound) {
      if (r.How == 0) MEMCACHE_API.Write(nullptr, Page + r.Offset, 4, abData, nullptr);
      if (r.How == 1) MEMCACHE_API.Write(nullptr, Page + r.Offset, 4, abData, abStates);
      if (r.How == 2) MEMCACHE_API.FillState(nullptr, Page + r.Offset, 4, MEMCACHE_VALID);
      EXPECT_EQ(MEMCACHE_API.GetState(nullptr, Page + r.Offset + 3, 1), MEMCACHE_VALID);
    }
    MEMCACHE_InvalidateAll();
    // Compares the whole page of 0x10000 states, not just the bytes of this round, so that a state
    // surviving from an earlier round is noticed too.
    EXPECT_EQ(States(nullptr, Page, 0x10000), NotCached);
  }
  MEMCACHE_API.FillState(nullptr, Page + 0x100, 2, MEMCACHE_VALID);
  // A null name stands for the default zone here as well, as it does for reading and writing.
  MEMCACHE_API.InvalidateZone(nullptr);
  EXPECT_EQ(States(nullptr, Page, 0x10000), NotCached);
}

// Every page an invalidation must reach: pages of several zones, spread over directory slots
// and tree nodes, made before and after earlier invalidations and after the cache was emptied.
TEST_P(MemCache, InvalidationReachesEveryPageOfItsZones) {
  // One byte to store and later look up. Different zones use the same page address in some rows,
  // so a page must be told apart by zone as well as by address.
  struct ROW {
    const char* sZone; // null: the default zone
    U64 Addr;
    bool Wide; // only the 64-bit variant stores it
  };
  const ROW aRows[] = {
      {nullptr, 0x0, false},
      {nullptr, 0x1FFFF, false},
      {"io", 0x40000000, false},
      {nullptr, 0x20000000, false},
      {"io", 0xFFFF0000, false},
      {nullptr, 0xFFFFFFFF, false},
      {"mem2", 0x10000, false},
      {nullptr, 0x123400000000, true},
      {"io", 0xFFFFFFFFFFFF0000, true},
      {"mem2", 0x8000000000, true},
  };
  const U8 b = 0x5A;
  // The 32-bit variant refuses addresses from 0x100000000 up, so its runs skip the wide rows both
  // when writing and when checking.
  auto Stores = [&](const ROW& r) { return !r.Wide || GetParam() == 8; };
  auto WriteAll = [&](size_t Upto) {
    for (size_t i = 0; i < Upto; i++) {
      if (!Stores(aRows[i])) continue;
      // A failed ASSERT leaves only the lambda, not the test, so the checks that follow a failed
      // write still run and may report further errors.
      ASSERT_EQ(MEMCACHE_API.Write(aRows[i].sZone, aRows[i].Addr, 1, &b, nullptr), 1);
    }
  };
  // Expects not cached for the rows of the named zone, or for each row if All is set, and valid
  // for the others. Default-zone rows have a null name and therefore match no sInvalid; just All
  // covers them.
  auto ExpectStates = [&](size_t Upto, const char* sInvalid, bool All) {
    for (size_t i = 0; i < Upto; i++) {
      if (!Stores(aRows[i])) continue;
      const bool Invalid = All || (sInvalid != nullptr && aRows[i].sZone != nullptr &&
                                   strcmp(aRows[i].sZone, sInvalid) == 0);
      EXPECT_EQ(MEMCACHE_API.GetState(aRows[i].sZone, aRows[i].Addr, 1),
                Invalid ? MEMCACHE_NOT_CACHED : MEMCACHE_VALID)
          << "row " << i;
    }
  };
  const size_t Half = sizeof(aRows) / sizeof(aRows[0]) / 2, All = sizeof(aRows) / sizeof(aRows[0]);
  for (int Round = 0; Round < 2; Round++) {
    WriteAll(Half);
    MEMCACHE_InvalidateAll();
    ExpectStates(Half, nullptr, true);
    // Pages made after an invalidation are reached by the next one too.
    WriteAll(All);
    ExpectStates(All, nullptr, false);
    MEMCACHE_API.InvalidateZone("io");
    ExpectStates(All, "io", false);
    // Makes the "io" rows valid again, so that the next check can demand that "mem2" alone has
    // changed.
    WriteAll(All);
    MEMCACHE_API.InvalidateZone("mem2");
    ExpectStates(All, "mem2", false);
    MEMCACHE_InvalidateAll();
    ExpectStates(All, nullptr, true);
    // Emptied: the next round starts from no page at all.
    MEMCACHE_API.Exit();
    MEMCACHE_Select(GetParam(), 0);
    ASSERT_EQ(MEMCACHE_GetNumPages(), 0u);
  }
}

TEST_P(MemCache, FindState) {
  U64 Found = 0;
  const U8 abData[4] = {};
  // The bytes from 0x20000 on get the states 3, 2, 0, 0, so the first valid byte is at 0x20002 and
  // the single pending one at 0x20001. The rest of the page stays at 3.
  const U8 abStates[4] = {3, 2, 0, 0};
  MEMCACHE_API.Write(nullptr, 0x20000, 4, abData, abStates);
  struct ROW {
    U64 Addr;
    U32 NumBytes;
    U8 State;
    U64 Found;
  };
  const ROW aRows[] = {
      {0x20000, 4, 0, 0x20002},
      {0x20000, 4, 2, 0x20001},
      {0x20001, 3, 3, NONE},
      {0x20000, 4, 1, NONE},
      {0x20004, 100, 0, NONE},
      // Pages that were never created hold only state 3 and do not end the search.
      {0x1FFF0, 0x20, 2, 0x20001},
      {0x10000, 4, 3, 0x10000},
      {0x20002, 0x20000, 3, 0x20004},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(testing::Message() << std::hex << Row.Addr << " state " << int(Row.State));
    EXPECT_EQ(MEMCACHE_API.FindState(nullptr, Row.Addr, Row.NumBytes, Row.State, &Found),
              Row.Found == NONE ? -1 : 0);
    EXPECT_EQ(Found, Row.Found);
  }
  // The rows also searched the page at 0x10000, which was never written. Still one page: a search
  // does not create what it passes over.
  EXPECT_EQ(MEMCACHE_GetNumPages(), 1u);
}

TEST(MemCacheStates, Merge) {
  // Each row holds two states and their merge, which is the larger number. Pairs such as 1,2 and
  // 2,1 are both listed because the order must not matter.
  const int aRows[][3] = {{0, 0, 0}, {1, 2, 2}, {2, 1, 2}, {0, 3, 3},
                          {2, 2, 2}, {0, 1, 1}, {3, 1, 3}, {2, 3, 3}};
  for (const auto& Row : aRows) {
    EXPECT_EQ(MEMCACHE_API.MergeStates(Row[0], Row[1]), Row[2]) << Row[0] << "," << Row[1];
  }
}

TEST(MemCache32, RangesClipAtTheTopOfTheAddressSpace) {
  MEMCACHE_Select(4, 0);
  const U8 abData[4] = {1, 2, 3, 4};
  U32 Value = 0x01020304;
  U8 abBack[4];
  U8 abState[4];
  // The 32-bit variant clips a range at its top: of four bytes from 0xFFFFFFFE only two have an
  // address, so Write stores two and returns 2.
  EXPECT_EQ(MEMCACHE_API.Write(nullptr, 0xFFFFFFFE, 4, abData, nullptr), 2);
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, 0xFFFFFFFE, 2), MEMCACHE_VALID);
  // The bytes past 0xFFFFFFFF do not exist; a read over them is not all valid.
  EXPECT_EQ(MEMCACHE_API.Read(nullptr, 0xFFFFFFFE, 4, abBack, abState), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(std::vector<U8>(abBack, abBack + 4), (std::vector<U8>{1, 2, 0, 0}));
  EXPECT_EQ(std::vector<U8>(abState, abState + 4), (std::vector<U8>{0, 0, 3, 3}));
  EXPECT_EQ(MEMCACHE_API.FillState(nullptr, 0xFFFFFFFF, 8, 2), 1);
  // A value cannot be stored in part, so WriteData fails where Write clips. At 0xFFFFFFFC the four
  // bytes end exactly at 0xFFFFFFFF, and the write below succeeds.
  EXPECT_EQ(MEMCACHE_API.WriteData(nullptr, 0xFFFFFFFE, 4, &Value), -1);
  EXPECT_EQ(MEMCACHE_API.ReadData(nullptr, 0xFFFFFFFC, 4, &Value), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(MEMCACHE_API.WriteData(nullptr, 0xFFFFFFFC, 4, &Value), 0);

  // Anything at 0x100000000 or above is refused.
  U64 Found = 0;
  EXPECT_EQ(MEMCACHE_API.Write(nullptr, 0x100000000, 1, abData, nullptr), -1);
  EXPECT_EQ(MEMCACHE_API.FillState(nullptr, 0x100000000, 1, 0), 0);
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, 0x100000000, 1), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(MEMCACHE_API.FindState(nullptr, 0x100000000, 1, 3, &Found), -1);
  EXPECT_EQ(Found, NONE);
  // Tests without the fixture have no TearDown, so they must empty the global cache themselves.
  MEMCACHE_API.Exit();
}

TEST(MemCache64, TopOfTheAddressSpace) {
  MEMCACHE_Select(8, 1);
  const U8 abData[3] = {1, 2, 3};
  U16 Value = 0x0102;
  EXPECT_EQ(MEMCACHE_API.Write(nullptr, 0xFFFFFFFFFFFFFFFE, 2, abData, nullptr), 2);
  // Three bytes from here would wrap round to address 0. The 64-bit variant refuses the whole
  // range with -1 instead of clipping it as the 32-bit one does.
  EXPECT_EQ(MEMCACHE_API.Write(nullptr, 0xFFFFFFFFFFFFFFFE, 3, abData, nullptr), -1);
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, 0xFFFFFFFFFFFFFFFF, 2), MEMCACHE_NOT_CACHED);
  // Byte order 1 was selected, so the stored bytes 1, 2 are read from the lowest address up as
  // 0x0102.
  EXPECT_EQ(MEMCACHE_API.ReadData(nullptr, 0xFFFFFFFFFFFFFFFE, 2, &Value), MEMCACHE_VALID);
  EXPECT_EQ(Value, 0x0102);
  // Addresses above 4 GB are kept apart from their low 32 bits.
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, 0xFFFFFFFE, 2), MEMCACHE_NOT_CACHED);
  MEMCACHE_API.Exit();
}

// Queries over a huge range of a 64-bit zone allocate neither nodes nor pages.
TEST(MemCache64, QueriesDoNotAllocate) {
  MEMCACHE_Select(8, 0);
  const U8 b = 0x5A;
  ASSERT_EQ(MEMCACHE_API.Write(nullptr, 0x123400000000, 1, &b, nullptr), 1);
  U32 NumPages = MEMCACHE_GetNumPages();
  U32 NumNodes = MEMCACHE_GetNumNodes();
  EXPECT_EQ(NumPages, 1u);
  // A single stored byte takes one page and three tree nodes. The queries below must leave both
  // counts unchanged.
  EXPECT_EQ(NumNodes, 3u);

  // Starts 2 GB below the stored byte, so the range of nearly 4 GB has it in the middle: FindState
  // must cross a long stretch without pages, find the byte and, for a state that is absent, go on
  // to the end.
  const U64 Base = 0x123400000000 - 0x80000000ull;
  const U32 Huge = 0xFFFFFFFF;
  U64 Found = 0;
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, Base, Huge), MEMCACHE_NOT_CACHED);
  // With both output pointers null, Read has nothing to copy and just returns the merged state.
  EXPECT_EQ(MEMCACHE_API.Read(nullptr, Base, Huge, nullptr, nullptr), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(MEMCACHE_API.FindState(nullptr, Base, Huge, MEMCACHE_VALID, &Found), 0);
  EXPECT_EQ(Found, 0x123400000000u);
  EXPECT_EQ(MEMCACHE_API.FindState(nullptr, Base, Huge, MEMCACHE_FAILED, &Found), -1);
  EXPECT_EQ(MEMCACHE_API.GetState(nullptr, 0xF000000000000000, Huge), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(MEMCACHE_GetNumPages(), NumPages);
  EXPECT_EQ(MEMCACHE_GetNumNodes(), NumNodes);
  MEMCACHE_API.Exit();
  EXPECT_EQ(MEMCACHE_GetNumNodes(), 0u);
}

} // namespace

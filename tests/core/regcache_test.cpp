// Register cache: probe registers and the ring of named registers.

#include "core/regcache.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Valid indices are 0 to 7, which makes N itself the first index out of range.
const U32 N = 8;

class RegCache : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(REGCACHE_Init(N), 0); }
  // Also runs after a test that has already called REGCACHE_Exit, so a second exit in a row has to
  // work.
  void TearDown() override { REGCACHE_Exit(); }
};

// djb2 over signed bytes in 32-bit arithmetic, written out here as the oracle.
I32 Djb2(const std::string& s) {
  // Unsigned, because the multiplication is meant to wrap and signed overflow would be undefined.
  U32 h = 5381;
  for (char c : s)
    h = h * 33 + (U32)(I32)(signed char)c;
  return (I32)h;
}

// Two different short names with the same hash, found by search.
std::pair<std::string, std::string> CollidingNames() {
  // Every name tried so far with its hash. Two names collide when 33 * a + b is equal, so the
  // search ends early with "Ab" and "BA": 33 * 65 + 98 and 33 * 66 + 65 are both 2243.
  std::vector<std::pair<I32, std::string>> Seen;
  for (char a = 'A'; a <= 'z'; a++) {
    for (char b = 'A'; b <= 'z'; b++) {
      std::string s{a, b};
      for (const auto& Other : Seen) {
        if (Other.first == Djb2(s)) return {Other.second, s};
      }
      Seen.push_back({Djb2(s), s});
    }
  }
  // Empty names tell the caller that no collision was found; it asserts on that before using them.
  return {};
}

TEST_F(RegCache, PutAndGetRegs) {
  U64* paValue = nullptr;
  U8* paState = nullptr;
  const U32 aAll[] = {0, 1, 2};
  EXPECT_EQ(REGCACHE_GetRegs(3, aAll, &paValue, &paState), MEMCACHE_NOT_CACHED);

  // Values and states are ordered by position in the index list, not by register number, so
  // paValue[1] below belongs to register 2.
  const U32 aIdx[] = {0, 2};
  const U64 aVal[] = {0x1111, 0x2222};
  ASSERT_EQ(REGCACHE_PutRegs(2, aIdx, aVal), 0);
  EXPECT_EQ(REGCACHE_GetRegs(2, aIdx, &paValue, &paState), MEMCACHE_VALID);
  EXPECT_EQ(paValue[1], 0x2222u);
  // One missing register decides the result of the whole list, while the state array still tells
  // the registers apart: 0 for the two stored ones, 3 for register 1.
  EXPECT_EQ(REGCACHE_GetRegs(3, aAll, &paValue, &paState), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(std::vector<U8>(paState, paState + 3), (std::vector<U8>{0, 3, 0}));

  // An index not below N reads as failed; in a put it stores nothing.
  const U32 aBad[] = {0, N};
  EXPECT_EQ(REGCACHE_GetRegs(2, aBad, &paValue, &paState), MEMCACHE_FAILED);
  EXPECT_EQ(std::vector<U8>(paState, paState + 2), (std::vector<U8>{0, 1}));
  // Register 1 is a valid index, but the bad one next to it makes the whole put fail. The read
  // that follows proves that register 1 was not stored either.
  const U32 aBadPut[] = {1, N};
  EXPECT_EQ(REGCACHE_PutRegs(2, aBadPut, aVal), -1);
  EXPECT_EQ(REGCACHE_GetReg(1, nullptr), MEMCACHE_NOT_CACHED);

  // More indices than registers: the scratch arrays grow.
  std::vector<U32> Many(3 * N, 2);
  // 24 indices, all naming register 2, are three times the register count. Checking the last slot
  // shows that the arrays were filled to their end.
  EXPECT_EQ(REGCACHE_GetRegs((U32)Many.size(), Many.data(), &paValue, &paState), 0);
  EXPECT_EQ(paValue[3 * N - 1], 0x2222u);

  EXPECT_EQ(REGCACHE_PutRegs(0, aIdx, aVal), -1);
  EXPECT_EQ(REGCACHE_PutRegs(2, nullptr, aVal), -1);
  EXPECT_EQ(REGCACHE_GetRegs(0, aIdx, &paValue, &paState), MEMCACHE_FAILED);
}

TEST_F(RegCache, SingleRegisterStates) {
  const U32 Idx = 5;
  const U64 Val = 42;
  REGCACHE_PutRegs(1, &Idx, &Val);
  // Changing the state leaves the value alone, so the read below reports a pending read and still
  // delivers 42.
  EXPECT_EQ(REGCACHE_SetState(Idx, MEMCACHE_READ_PENDING), 0);
  U64 Out = 0;
  EXPECT_EQ(REGCACHE_GetReg(Idx, &Out), MEMCACHE_READ_PENDING);
  EXPECT_EQ(Out, 42u);
  EXPECT_EQ(REGCACHE_SetState(N, 0), -1);
  // A single read out of range reports "not cached", unlike the list read, which reports "failed"
  // for the same index.
  EXPECT_EQ(REGCACHE_GetReg(N, &Out), MEMCACHE_NOT_CACHED);
}

TEST_F(RegCache, InvalidateAndDisabled) {
  const U32 Idx = 1;
  const U64 Val = 7;
  REGCACHE_PutRegs(1, &Idx, &Val);
  REGCACHE_PutSysReg("CONTROL", 3);
  // Clears the numbered and the named registers together.
  REGCACHE_Invalidate();
  U64 Out = 0;
  EXPECT_EQ(REGCACHE_GetReg(Idx, &Out), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(REGCACHE_GetSysReg("CONTROL", &Out), MEMCACHE_NOT_CACHED);

  // From here on the cache is disabled: puts return -1 and these reads report "failed" instead of
  // "not cached".
  REGCACHE_Exit();
  U64* paValue = nullptr;
  EXPECT_EQ(REGCACHE_PutRegs(1, &Idx, &Val), -1);
  EXPECT_EQ(REGCACHE_GetRegs(1, &Idx, &paValue, nullptr), MEMCACHE_FAILED);
  EXPECT_EQ(paValue, nullptr);
  EXPECT_EQ(REGCACHE_PutSysReg("CONTROL", 3), -1);
  EXPECT_EQ(REGCACHE_GetSysReg("CONTROL", &Out), MEMCACHE_FAILED);
  // Has no result to check; the call just has to return on a disabled cache.
  REGCACHE_Invalidate();
}

TEST_F(RegCache, NamedRegistersNewestFirst) {
  U64 Out = 0;
  REGCACHE_PutSysReg("BASEPRI", 1);
  // A second put under the same name does not fail, and a read then finds the newer value.
  REGCACHE_PutSysReg("BASEPRI", 2);
  EXPECT_EQ(REGCACHE_GetSysReg("BASEPRI", &Out), MEMCACHE_VALID);
  EXPECT_EQ(Out, 2u);
  EXPECT_EQ(REGCACHE_GetSysReg("PRIMASK", &Out), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(REGCACHE_GetSysReg(nullptr, &Out), MEMCACHE_NOT_CACHED);
  EXPECT_EQ(REGCACHE_PutSysReg(nullptr, 1), -1);

  // The ring keeps the newest 1,000 entries, also after it has wrapped.
  REGCACHE_Invalidate();
  // The bound is inclusive, so 1,001 names go into 1,000 places and the last one, R1000, pushes
  // out the oldest, R0.
  for (U32 i = 0; i <= REGCACHE_RING_SIZE; i++) {
    ASSERT_EQ(REGCACHE_PutSysReg(("R" + std::to_string(i)).c_str(), i), 0);
  }
  EXPECT_EQ(REGCACHE_GetSysReg("R0", &Out), MEMCACHE_NOT_CACHED);
  // R1 and R2 are the oldest entries that survive, R999 and R1000 the newest, so both ends of the
  // ring are checked.
  for (U32 i : {1u, 2u, 999u, 1000u}) {
    EXPECT_EQ(REGCACHE_GetSysReg(("R" + std::to_string(i)).c_str(), &Out), MEMCACHE_VALID);
    EXPECT_EQ(Out, i);
  }
}

TEST_F(RegCache, NamesWithTheSameHashStayApart) {
  auto [First, Second] = CollidingNames();
  ASSERT_FALSE(First.empty());
  ASSERT_NE(First, Second);
  ASSERT_EQ(Djb2(First), Djb2(Second));

  U64 Out = 0;
  REGCACHE_PutSysReg(First.c_str(), 1);
  // Only First is stored at this point. A lookup that compared just the hashes would wrongly
  // return its value for Second.
  EXPECT_EQ(REGCACHE_GetSysReg(Second.c_str(), &Out), MEMCACHE_NOT_CACHED);
  REGCACHE_PutSysReg(Second.c_str(), 2);
  EXPECT_EQ(REGCACHE_GetSysReg(First.c_str(), &Out), MEMCACHE_VALID);
  EXPECT_EQ(Out, 1u);
  EXPECT_EQ(REGCACHE_GetSysReg(Second.c_str(), &Out), MEMCACHE_VALID);
  EXPECT_EQ(Out, 2u);
}

// Every change of a value or a state moves the generation; reads and refused writes do not.
TEST_F(RegCache, GenerationFollowsEveryChange) {
  U32 Idx = 2;
  U64 Value = 7;
  const struct {
    const char* sWhat; // the operation
    bool Changes;      // whether it changes the cache
    // A plain function pointer, so the lambdas cannot capture; everything they share comes in
    // through the two arguments.
    void (*pfDo)(U32* pIdx, U64* pValue);
  } aCase[] = {
      {"put", true, [](U32* i, U64* v) { REGCACHE_PutRegs(1, i, v); }},
      {"get", false, [](U32* i, U64* v) { REGCACHE_GetReg(*i, v); }},
      {"get list", false, [](U32* i, U64*) { REGCACHE_GetRegs(1, i, nullptr, nullptr); }},
      {"put out of range", false,
       [](U32*, U64* v) {
         // A local copy, because REGCACHE_PutRegs takes the address of an index list.
         U32 Bad = N;
         REGCACHE_PutRegs(1, &Bad, v);
       }},
      {"set state", true, [](U32* i, U64*) { REGCACHE_SetState(*i, MEMCACHE_FAILED); }},
      {"put named", true, [](U32*, U64* v) { REGCACHE_PutSysReg("xPSR", *v); }},
      {"get named", false, [](U32*, U64* v) { REGCACHE_GetSysReg("xPSR", v); }},
      {"put unnamed", false, [](U32*, U64* v) { REGCACHE_PutSysReg("", *v); }},
      {"invalidate", true, [](U32*, U64*) { REGCACHE_Invalidate(); }},
      {"exit", true, [](U32*, U64*) { REGCACHE_Exit(); }},
      {"invalidate disabled", false, [](U32*, U64*) { REGCACHE_Invalidate(); }},
      {"init", true, [](U32*, U64*) { REGCACHE_Init(N); }},
  };
  // The cases run in order on one cache and depend on it: "invalidate disabled" expects no change
  // only because "exit" came just before, and "init" then enables the cache again.
  for (const auto& c : aCase) {
    const U32 Before = REGCACHE_GetGeneration();
    c.pfDo(&Idx, &Value);
    // Tests only whether the generation differs, not by how much, so an operation may advance it
    // by more than one step.
    EXPECT_EQ(c.Changes, REGCACHE_GetGeneration() != Before) << c.sWhat;
  }
}

} // namespace

// The innermost call frame's resolution of locations: frame-relative pieces become addresses
// or values from the frame's stack pointer and frame base; pieces the frame cannot resolve,
// and every piece in an empty frame, stay as they are.
#include <gtest/gtest.h>

#include "device/CCallStack.h"

namespace {

const U64 SP = 0x2000FF00;
const U64 FB = 0x2000FFC8;

ELF_SYM_LOC _Loc(U32 Kind, I64 Offset) {
  ELF_SYM_LOC L = {};
  L.NumPieces = 1;
  L.aPieces[0].Kind = Kind;
  L.aPieces[0].Offset = Offset;
  L.aPieces[0].Addr = 0x1234;
  L.aPieces[0].Size = 4;
  return L;
}

TEST(CallFrame, ResolvesFrameRelativePieces) {
  CCallFrame f;
  f.StatusPC = f.StatusSP = f.StatusFrameBase = 0;
  f.PC = 0x100, f.SP = SP, f.FrameBase = FB;
  const struct {
    U32 Kind;     // piece kind given
    I64 Offset;   // its offset
    U32 Want;     // kind resolved
    U64 WantWord; // its address (memory) or value (constant)
  } aCase[] = {
      {LOC_MEM_SP_OFFSET, 8, LOC_ADDR, SP + 8},
      {LOC_MEM_BP_OFFSET, -24, LOC_ADDR, FB - 24},
      {LOC_MEM_CFA_OFFSET, -4, LOC_ADDR, FB - 4},
      {LOC_SP_OFFSET, 16, LOC_CONST, SP + 16},
      {LOC_BP_OFFSET, 0, LOC_CONST, FB},
      {LOC_CFA_OFFSET, -8, LOC_CONST, FB - 8},
      {LOC_ADDR, 0, LOC_ADDR, 0x1234},
  };
  for (const auto& c : aCase) {
    const ELF_SYM_LOC L = f.EvalSymLoc(_Loc(c.Kind, c.Offset));
    ASSERT_EQ(1u, L.NumPieces);
    EXPECT_EQ(c.Want, L.aPieces[0].Kind) << "kind " << c.Kind;
    EXPECT_EQ(c.WantWord, c.Want == LOC_ADDR ? L.aPieces[0].Addr : L.aPieces[0].Value)
        << "kind " << c.Kind;
    EXPECT_EQ(4u, L.aPieces[0].Size);
  }
  // Without a frame base, its pieces stay; an empty frame resolves nothing.
  f.StatusFrameBase = 1;
  EXPECT_EQ((U32)LOC_MEM_BP_OFFSET, f.EvalSymLoc(_Loc(LOC_MEM_BP_OFFSET, 8)).aPieces[0].Kind);
  EXPECT_EQ((U32)LOC_ADDR, f.EvalSymLoc(_Loc(LOC_MEM_SP_OFFSET, 8)).aPieces[0].Kind);
  const CCallFrame Empty;
  EXPECT_EQ((U32)LOC_MEM_SP_OFFSET, Empty.EvalSymLoc(_Loc(LOC_MEM_SP_OFFSET, 8)).aPieces[0].Kind);
  EXPECT_FALSE(Empty.HoldsFunc(0));
}

} // namespace

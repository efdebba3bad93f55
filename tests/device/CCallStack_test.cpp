// The innermost call frame's resolution of locations: frame-relative pieces become addresses
// or values from the frame's stack pointer and frame base; pieces the frame cannot resolve,
// and every piece in an empty frame, stay as they are. The innermost frame from the register
// cache, built again only when the cache changes.
#include <gtest/gtest.h>

#include "core/coreif.h"
#include "core/regcache.h"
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

// The plug-in's register map, counting its calls: probe index = core register number.
int _NumIndexCalls = 0;
int _CountedProbeRegIndex(U32 CoreReg) {
  _NumIndexCalls++;
  return (int)CoreReg;
}

// Without a device, only the register cache answers register reads.
TEST(CallStack, InnermostFrameFollowsTheRegisterCache) {
  CORE_PLUGIN_API API = {};
  API.pfProbeRegIndex = _CountedProbeRegIndex;
  Core::SetPluginAPI(&API);
  Core::PluginLoaded = true;
  ASSERT_EQ(0, REGCACHE_Init(16));
  U32 aIdx[2] = {Core::DwarfPcReg, Core::DwarfSpReg};
  U64 aValue[2] = {0x1000, SP};
  ASSERT_EQ(0, REGCACHE_PutRegs(2, aIdx, aValue));
  CCallStack* pStack = CCallStack::GetInstance();
  ASSERT_EQ(1, pStack->GetNumFrames());
  EXPECT_EQ(0x1000u, pStack->GetFrame(0).PC);
  EXPECT_EQ(SP, pStack->GetFrame(0).SP);
  // Queries of an unchanged cache take the frame built.
  _NumIndexCalls = 0;
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(0, pStack->GetSelectedFrameIndex());
    EXPECT_EQ(0x1000u, pStack->GetFrame(0).PC);
    EXPECT_EQ(-1, pStack->FindFrameOfFunc(1));
  }
  EXPECT_EQ(0, _NumIndexCalls);
  // A register written into the cache shows at once.
  aValue[0] = 0x2000;
  ASSERT_EQ(0, REGCACHE_PutRegs(1, aIdx, aValue));
  EXPECT_EQ(0x2000u, pStack->GetFrame(0).PC);
  // A resume drops the cache: with no target to ask, there is no frame, and none comes back
  // from the old one.
  REGCACHE_Invalidate();
  EXPECT_EQ(0, pStack->GetNumFrames());
  EXPECT_FALSE(pStack->GetFrame(0).IsValid());
  EXPECT_EQ(-1, pStack->GetSelectedFrameIndex());
  // The next halt's values.
  aValue[0] = 0x3000;
  ASSERT_EQ(0, REGCACHE_PutRegs(2, aIdx, aValue));
  EXPECT_EQ(0x3000u, pStack->GetFrame(0).PC);
  REGCACHE_Exit();
  EXPECT_EQ(0, pStack->GetNumFrames());
  Core::PluginLoaded = false;
  Core::SetPluginAPI(nullptr);
}

} // namespace

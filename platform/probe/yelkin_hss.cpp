// Exported functions: high-speed sampling.
#include <vector>

#include "platform/probe/sim_log.h"
#include "platform/probe/sim_session.h"
#include "platform/probe/yelkin_probe.h"

// Checks the count, the arguments, the board, each block, the record size and background access in
// that order, and starts sampling only when all pass. The first failure decides the code returned,
// so a bad block is reported even while SimBMA is 0.
int YELKIN_HSS_Start(YELKIN_HSS_MEM_BLOCK* paBlock, int NumBlocks, int Period_us, int) {
  SIMAPI Api("HSS_Start");
  if (NumBlocks > YELKIN_HSS_MAX_BLOCKS) {
    return Api.Fail(YELKIN_HSS_ERR_TOO_MANY_BLOCKS,
                    SIMLOG_Format("%d blocks, at most %d", NumBlocks, YELKIN_HSS_MAX_BLOCKS));
  }
  if (paBlock == nullptr || NumBlocks <= 0 || Period_us < 0) {
    return Api.Fail(YELKIN_ERR_FAILED, "no blocks or a negative interval");
  }
  int r = Api.NeedBoard();
  if (r < 0) {
    return r;
  }
  SIMBOARD* b = Api.Board();
  std::vector<SIMHSS_BLOCK> aBlock;
  // Starts at 4 for the U32 stamp: blocks of 4 and 8 bytes make a 16-byte record. 64 bits hold the
  // sum of 511 U32 sizes without wrapping.
  U64 RecordSize = 4;
  bool InMemory = true;
  for (int i = 0; i < NumBlocks; ++i) {
    const YELKIN_HSS_MEM_BLOCK& Block = paBlock[i];
    if (!SIMBOARD_IsMapped(b, Block.Addr, Block.NumBytes)) {
      return Api.Fail(YELKIN_HSS_ERR_BAD_BLOCK,
                      SIMLOG_Format("block %d (0x%08X, %u bytes) lies outside memory", i,
                                    Block.Addr, Block.NumBytes));
    }
    // A block wholly in one memory is read from its host memory, which the board keeps.
    const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Block.Addr);
    // Subtracting instead of adding avoids overflow: in a region of 0x1000 bytes, a block of 0x20
    // at offset 0xFF0 has only 0x10 left, so it gets a null host pointer.
    bool InOne = r && Block.NumBytes <= r->Size - (Block.Addr - r->Addr);
    aBlock.push_back(
        {Block.Addr, Block.NumBytes, InOne ? r->pHost + (Block.Addr - r->Addr) : nullptr});
    // Goes false for good once a block starts at a mapped address that belongs to no region. A
    // block that merely runs past its region's end leaves it true.
    InMemory = InMemory && r != nullptr;
    RecordSize += Block.NumBytes;
  }
  if (RecordSize > YELKIN_HSS_MAX_RECORD) {
    return Api.Fail(YELKIN_HSS_ERR_RECORD_SIZE,
                    SIMLOG_Format("a record of %llu bytes exceeds %d",
                                  (unsigned long long)RecordSize, YELKIN_HSS_MAX_RECORD));
  }
  if (Api.Ses().Bma == 0) {
    return Api.Fail(YELKIN_HSS_ERR_NO_BACKGROUND, "background memory access is off (SimBMA=0)");
  }
  SIMHSS_Start(&b->Hss, aBlock, (U32)Period_us, b->pDev->ClockKHz, b->Cycles, InMemory);
  return 0;
}

int YELKIN_HSS_Stop(void) {
  return SIMAPI_Call("HSS_Stop", SIMAPI_NEED_PROBE, [](SIMAPI& Api) {
    SIMHSS_Stop(&Api.Board()->Hss);
    return 0;
  });
}

// A null buffer is accepted only with size 0. The size is capped at the largest int, because the
// byte count is returned as one.
int YELKIN_HSS_Read(void* pBuffer, U32 BufferSize) {
  const char* sBad = pBuffer == nullptr && BufferSize != 0 ? "no buffer" : nullptr;
  return SIMAPI_Call("HSS_Read", SIMAPI_NEED_PROBE, sBad, [&](SIMAPI& Api) {
    return (int)SIMHSS_Read(&Api.Board()->Hss, static_cast<U8*>(pBuffer),
                            BufferSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : BufferSize);
  });
}

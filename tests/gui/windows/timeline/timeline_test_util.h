// Helpers of the timeline tests: the record lists read back as text lines, the address streams
// handed in batch by batch, and a table-driven instruction decoder standing in for the core.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/coreif.h"
#include "core/types.h"

struct ELF_FILE;

// The standard output of a shell command.
std::string TL_RunTool(const std::string& Cmd);
// The program section holding the address, for the plug-in host's section query: 0, or -1.
int TL_SectionRange(ELF_FILE* pFile, U64 Addr, U64* pStart, U64* pEnd);

// Every stored record, "level name start end" with absolute level and positions, level by
// level; names come from the callback (the function index as text by default).
std::vector<std::string> TL_Records(const std::vector<std::string>& FuncNames = {});

// Hands the stream (oldest address first) in as the window does: newest first, in batches of
// the given sizes (newest batch first; the rest goes in one last batch).
void TL_Feed(const std::vector<U64>& OldestFirst, const std::vector<U32>& BatchSizes);

// A trace store of n distinct addresses (0x10000, 0x10002, ...) in one block.
void TL_FillTrace(U64 n);

// Seeded batch sizes that cut a stream of n addresses into Parts batches (some of size 1).
std::vector<U32> TL_RandomSplit(U64 n, U32 Parts, U32 Seed);

// The decoder double: instructions by address (flags, target); every other address decodes
// as a plain instruction. Installs itself with alignment 2 and maximum length 4.
class CTimelineDecoder {
public:
  struct INST {
    I32 Flags;
    U64 Target;
  };
  explicit CTimelineDecoder(const std::map<U64, INST>& Insts);
  ~CTimelineDecoder();

private:
  static I32 _InstInfo(U64 Addr, INST_INFO* pInfo);
  static std::map<U64, INST> s_Insts;
  Core::SERVICES m_Services = {};
  U32 m_OldAlign;
  U32 m_OldMaxLen;
};

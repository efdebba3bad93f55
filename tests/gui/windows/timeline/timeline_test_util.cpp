/*
 * Feeds made-up address streams to the reconstruction and reads its records back as text. A test
 * installs a CTimelineDecoder, whose table answers the core's instruction queries, hands a stream
 * in with TL_Feed, cut by hand or by TL_RandomSplit, and compares what TL_Records returns. The
 * table, the core's services and its alignment settings are shared by the whole process, so only
 * one decoder may exist at a time.
 */
#include "tests/gui/windows/timeline/timeline_test_util.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "core/itrace.h"
#include "elf/elfp.h"
#include "gui/windows/timeline/timeline.h"

std::map<U64, CTimelineDecoder::INST> CTimelineDecoder::s_Insts;

std::vector<std::string> TL_Records(const std::vector<std::string>& FuncNames) {
  std::vector<std::string> Lines;
  for (U32 Level = 0; Level < TIMELINE_NUM_LEVELS; Level++) {
    for (I64 k = 0;; k++) {
      const TIMELINE_REC* p = TIMELINE_GetRawRecord((U8)Level, k);
      if (!p) break;
      // Positions are relative to the base the record points to; without a base they are taken as
      // they are.
      const U64 Base = p->pBase ? *p->pBase : 0;
      std::string Name = std::to_string(p->FuncIdx);
      // An index without a name stays a number, such as the -1 in "128 -1 2 4".
      if (p->FuncIdx >= 0 && (size_t)p->FuncIdx < FuncNames.size()) Name = FuncNames[p->FuncIdx];
      Lines.push_back(std::to_string(p->Level) + " " + Name + " " +
                      std::to_string(p->Start + Base) + " " + std::to_string(p->End + Base));
    }
  }
  return Lines;
}

void TL_Feed(const std::vector<U64>& OldestFirst, const std::vector<U32>& BatchSizes) {
  std::vector<U64> NewestFirst(OldestFirst.rbegin(), OldestFirst.rend());
  size_t Pos = 0;
  for (U32 n : BatchSizes) {
    // A size beyond the rest is cut: six addresses with sizes {4, 5} go in as 4 and 2.
    n = (U32)std::min<size_t>(n, NewestFirst.size() - Pos);
    if (n == 0) continue;
    TIMELINE_AddInsts(n, NewestFirst.data() + Pos);
    Pos += n;
  }
  if (Pos < NewestFirst.size()) {
    TIMELINE_AddInsts((U32)(NewestFirst.size() - Pos), NewestFirst.data() + Pos);
  }
}

void TL_FillTrace(U64 n) {
  ITRACE_Exit();
  ITRACE_Init(n + 16, 1000000);
  std::vector<U64> Addrs(n);
  for (U64 i = 0; i < n; i++)
    Addrs[i] = 0x10000 + 2 * i;
  ITRACE_AddInsts(n, Addrs.data(), 0, nullptr, true, false, 0, nullptr);
}

std::vector<U32> TL_RandomSplit(U64 n, U32 Parts, U32 Seed) {
  std::mt19937 Gen(Seed);
  std::vector<U64> Cuts;
  for (U32 i = 0; i + 1 < Parts && n > 1; i++)
    Cuts.push_back(1 + Gen() % (n - 1));
  // A batch of a single address at a random place.
  if (n > 2) {
    // c is at most n - 2, so the cut at c + 1 still falls inside the stream. Cuts 3, 7 and 8 with
    // n = 10 give the sizes 3, 4, 1 and 2.
    const U64 c = 1 + Gen() % (n - 2);
    Cuts.push_back(c);
    Cuts.push_back(c + 1);
  }
  std::sort(Cuts.begin(), Cuts.end());
  // Two equal cuts would produce a batch of size 0.
  Cuts.erase(std::unique(Cuts.begin(), Cuts.end()), Cuts.end());
  std::vector<U32> Sizes;
  U64 Prev = 0;
  for (U64 c : Cuts) {
    Sizes.push_back((U32)(c - Prev));
    Prev = c;
  }
  Sizes.push_back((U32)(n - Prev));
  return Sizes;
}

CTimelineDecoder::CTimelineDecoder(const std::map<U64, INST>& Insts) {
  s_Insts = Insts;
  m_Services.pfGetInstInfo = _InstInfo;
  Core::SetServices(&m_Services);
  m_OldAlign = Core::InstAlignment.load();
  m_OldMaxLen = Core::Info.MaxInstLen;
  Core::InstAlignment = 2;
  Core::Info.MaxInstLen = 4;
}

CTimelineDecoder::~CTimelineDecoder() {
  Core::SetServices(nullptr);
  Core::InstAlignment = m_OldAlign;
  Core::Info.MaxInstLen = m_OldMaxLen;
  s_Insts.clear();
}

I32 CTimelineDecoder::_InstInfo(U64 Addr, INST_INFO* pInfo) {
  *pInfo = INST_INFO{};
  pInfo->Size = 2;
  pInfo->Mode = CORE_MODE_THUMB;
  auto It = s_Insts.find(Addr);
  // An address that is not in the table still succeeds, with size 2 and no flags.
  if (It == s_Insts.end()) return 0;
  pInfo->Flags = It->second.Flags;
  pInfo->AccessAddr = It->second.Target;
  return 0;
}

std::string TL_RunTool(const std::string& Cmd) {
  std::string Out;
  FILE* f = popen(Cmd.c_str(), "r");
  if (!f) return Out;
  char ac[4096];
  for (size_t n; (n = fread(ac, 1, sizeof(ac), f)) > 0;)
    Out.append(ac, n);
  pclose(f);
  return Out;
}

// The program sections as host entry 8 answers them.
int TL_SectionRange(ELF_FILE* pFile, U64 Addr, U64* pStart, U64* pEnd) {
  for (U32 i = 0; i < ELFP_GetNumSections(pFile); i++) {
    const U64 Start = ELFP_GetSectionRelocAddr(pFile, i);
    const U64 Size = ELFP_GetSectionSize(pFile, i);
    // Flag 2 is ELF's SHF_ALLOC, so sections that take no memory at run time are skipped. Addr <
    // Start comes before the unsigned subtraction, which would otherwise wrap.
    if ((ELFP_GetSectionFlags(pFile, i) & 2) == 0 || Addr < Start || Addr - Start >= Size) continue;
    *pStart = Start;
    *pEnd = Start + Size;
    return 0;
  }
  return -1;
}

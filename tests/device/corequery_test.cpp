// Code and data queries with the ARM plug-in loaded by Core::Init over basic.c, checked
// against arm-none-eabi-objdump, readelf, nm, objcopy and the compiler's -fstack-usage files;
// the host entries as the plug-in calls them; the start-up restriction on a recorded probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <QRegularExpression>
#include <QString>

#include "core/coreif.h"
#include "core/hostif.h"
#include "core/sysvar.h"
#include "device/CCallStack_priv.h"
#include "device/coreanalyze.h"
#include "device/coremod.h"
#include "device/coremod_priv.h"
#include "device/corequery.h"
#include "device/corequery_priv.h"
#include "device/instcache.h"
#include "elf/elfp.h"
#include "symbols/code_priv.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"
#include "../symbols/log_capture.h"
#include "code_image_util.h"
#include "probe_recorder.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

std::string _Path(const std::string& sName) {
  return TEST_FirmwarePath(sName);
}

// Mapping symbols by address as readelf -s lists them (name per address, last one wins).
std::map<U64, std::string> _MappingSymbols(const std::string& sElf) {
  std::map<U64, std::string> m;
  std::istringstream In(TEST_RunTool("arm-none-eabi-readelf -s -W " + sElf));
  const QRegularExpression Row(
      R"(:\s+([0-9a-f]+)\s+\d+\s+NOTYPE\s+LOCAL\s+\S+\s+\d+\s+(\$[atd])$)");
  for (std::string s; std::getline(In, s);) {
    const QRegularExpressionMatch x = Row.match(QString::fromStdString(s));
    if (x.hasMatch()) m[x.captured(1).toULongLong(nullptr, 16)] = x.captured(2).toStdString();
  }
  return m;
}

// The code sections [start, end) as readelf -S lists them: PROGBITS rows whose flags hold X.
std::vector<std::pair<U64, U64>> _CodeSections(const std::string& sElf) {
  std::vector<std::pair<U64, U64>> aCode;
  std::istringstream In(TEST_RunTool("arm-none-eabi-readelf -S -W " + sElf));
  const QRegularExpression Row(
      R"(\]\s+\S+\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S*X\S*)\s)");
  for (std::string s; std::getline(In, s);) {
    const QRegularExpressionMatch x = Row.match(QString::fromStdString(s));
    if (!x.hasMatch()) continue;
    const U64 Start = x.captured(1).toULongLong(nullptr, 16);
    aCode.push_back({Start, Start + x.captured(2).toULongLong(nullptr, 16)});
  }
  return aCode;
}

class CoreQueryTest : public ::testing::Test {
protected:
  void Open(const std::string& sName) {
    m_Path = _Path(sName);
    m_pProgram = TEST_OpenProgram(m_Path, true);
    ASSERT_NE(m_pProgram, nullptr);
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    if (::testing::Test::HasFatalFailure()) return;
    m_Console.Clear();
  }
  void SetUp() override { SYSVAR_Reset(); }
  void TearDown() override {
    Core::ClearInstCache();
    Core::Deinit();
    TEST_CloseProgram();
    m_pProgram = nullptr;
    SYSVAR_Reset();
  }
  // ELF symbol index of a function by name, -1.
  I64 FuncSym(const std::string& sName) {
    for (U32 i = 0; i < ELFP_GetNumElfSyms(m_pProgram); i++) {
      const char* s = ELFP_GetElfSymName(m_pProgram, i);
      if (s && sName == s && ELFP_GetElfSymType(m_pProgram, i) == STT_FUNC) return i;
    }
    return -1;
  }
  std::string m_Path;
  ELF_FILE* m_pProgram = nullptr; // the program opened
  CLogCapture m_Console;          // console lines
};

TEST_F(CoreQueryTest, InstructionSizesAndMnemonicsMatchObjdump) {
  Open("basic_m3_O0.elf");
  const std::map<U64, TEST_OBJDUMP_INSN> Insns = TEST_ObjdumpInsns(m_Path);
  ASSERT_GT(Insns.size(), 100u);
  for (const auto& [Addr, Insn] : Insns) {
    EXPECT_TRUE(Core::IsCodeAddr(Addr)) << std::hex << Addr;
    EXPECT_EQ(Core::GetInstSize(Addr), Insn.Size) << std::hex << Addr;
    char ac[128];
    ASSERT_EQ(Core::GetInstTextEx(Addr, ac, sizeof(ac)), (I32)Insn.Size) << std::hex << Addr;
    std::string sMnemonic(ac, strcspn(ac, "\t"));
    // The plug-in writes a shifted move as the shift (same encoding).
    if (Insn.sMnemonic.rfind("mov", 0) == 0 && Insn.sOperands.find("#") != std::string::npos &&
        QString::fromStdString(Insn.sOperands).contains(QRegularExpression("(lsl|lsr|asr) #"))) {
      continue;
    }
    EXPECT_EQ(sMnemonic, Insn.sMnemonic) << std::hex << Addr << " " << ac;
    // The next instruction boundary after the start is the next objdump row within a code run.
    U64 Next = 0;
    auto It = Insns.upper_bound(Addr);
    if (It != Insns.end() && It->first == Addr + Insn.Size && Insn.Size == 4) {
      ASSERT_EQ(Core::FindNextInstAddr(Addr, &Next), 0);
      EXPECT_EQ(Next, Addr + 4);
    }
  }
  // Inside a 4-byte instruction nothing starts; a "?" text needs an instruction size.
  EXPECT_FALSE(Core::HasInstInfo(~0ULL - 1) && Core::IsInstAnalyzed(~0ULL - 1));
  EXPECT_EQ(Core::GetInstSize(~0ULL), 0u);
}

// The call instruction before each return address is the call objdump lists, for every BL and
// BLX of each fixture, with the instruction store filled by the analysis and with it empty
// (the core decodes the candidates then; a size from the next known boundary would cut a
// 4-byte BL in two).
TEST_F(CoreQueryTest, TheCallBeforeEveryReturnAddressIsObjdumpsCall) {
  const QRegularExpression Call(QStringLiteral("^blx?(\\.[nw])?$"));
  bool First = true;
  for (const char* sName : {"basic_m3_O0.elf", "basic_m3_O2.elf", "basic_m0_Os.elf"}) {
    SCOPED_TRACE(sName);
    if (!First) TearDown(); // the fixture closes the last program
    First = false;
    Open(sName);
    if (HasFatalFailure()) return;
    std::map<U64, U32> Calls; // address -> size
    for (const auto& [Addr, Insn] : TEST_ObjdumpInsns(m_Path)) {
      if (Call.match(QString::fromStdString(Insn.sMnemonic)).hasMatch()) Calls[Addr] = Insn.Size;
    }
    ASSERT_GT(Calls.size(), 10u);
    for (const bool Filled : {true, false}) {
      SCOPED_TRACE(Filled ? "store filled" : "store empty");
      if (!Filled) Core::ClearInstCache();
      for (const auto& [Addr, Size] : Calls) {
        EXPECT_EQ(Filled, Core::HasInstInfo(Addr)) << std::hex << Addr;
        EXPECT_EQ(Addr, CALLSTACK_FindCallInst(Addr + Size)) << std::hex << Addr;
      }
    }
  }
}

// The export's item text: an instruction of objdump's length at every instruction, a data
// directive at every literal of the mapping symbols' data stretches; no buffer, no text.
TEST_F(CoreQueryTest, ItemAsmTextOfEveryInstructionAndLiteral) {
  Open("basic_m3_O2.elf");
  char ac[Core::CORE_ITEM_ASM_TEXT_SIZE];
  for (const auto& [Addr, Insn] : TEST_ObjdumpInsns(m_Path)) {
    ASSERT_EQ(Core::GetItemAsmText(Addr, ac, sizeof(ac)), (I32)Insn.Size) << std::hex << Addr;
    EXPECT_NE(ac[0], 0) << std::hex << Addr;
    EXPECT_NE(std::string(ac).rfind("DC", 0), 0u) << std::hex << Addr << " " << ac;
  }
  U32 NumData = 0;
  for (const auto& [Addr, sKind] : _MappingSymbols(m_Path)) {
    if (sKind != "$d" || Addr >= 0x20000000) continue; // RAM copies are not read here
    const I32 n = Core::GetItemAsmText(Addr, ac, sizeof(ac));
    ASSERT_GT(n, 0) << std::hex << Addr;
    EXPECT_EQ(std::string(ac).rfind("DC" + std::to_string(8 * n) + "\t0x", 0), 0u) << ac;
    NumData++;
  }
  EXPECT_GT(NumData, 0u);
  EXPECT_EQ(Core::GetItemAsmText(0x100, nullptr, 16), -1);
  EXPECT_EQ(Core::GetItemAsmText(0x100, ac, 0), -1);
}

TEST_F(CoreQueryTest, DataStretchesOfTheMappingSymbols) {
  Open("basic_m3_O0.elf");
  const std::map<U64, std::string> Map = _MappingSymbols(m_Path);
  ASSERT_FALSE(Map.empty());
  const U64 TextEnd = 0x79c; // readelf -S: .text 0x0 + 0x79c
  U32 NumData = 0;
  for (auto It = Map.begin(); It != Map.end(); ++It) {
    if (It->first >= TextEnd) break;
    const U64 End = std::next(It) != Map.end() ? std::min(std::next(It)->first, TextEnd) : TextEnd;
    for (U64 a = It->first; a < End; a++) {
      EXPECT_EQ(Core::IsDataAddr(a), It->second == "$d") << std::hex << a;
      if (It->second != "$d") continue;
      NumData++;
      EXPECT_EQ(Core::GetDataItemSize(a), std::min<U64>(End - a, 4)) << std::hex << a;
      EXPECT_FALSE(Core::IsCodeAddr(a));
    }
    for (U32 Kind : {0u, 1u, 2u, 16u}) {
      for (bool Exact : {true, false}) {
        const char* sName = nullptr;
        if (Core::GetSymbolAtAddr(It->first, Exact, Kind, &sName, nullptr) >= 0) {
          EXPECT_NE(sName[0], '$') << std::hex << It->first;
        }
      }
    }
    const char* sText = nullptr;
    const I64 Index = Core::FindMappingSymbol(It->first);
    ASSERT_GE(Index, 0);
    ASSERT_EQ(Core::GetMappingSymbolText(Core::GetMapSym(Index)->SymIndex, &sText), 1);
    EXPECT_STREQ(sText, It->second == "$d" ? "Data" : "Thumb code");
  }
  EXPECT_GT(NumData, 0u);
  // A data item's text comes from the plug-in's data entry; a chunk ends at the disassembly
  // window's anchor.
  const U64 Literal = 0x118; // readelf -s: $d of Reset_Handler's literal pool
  ASSERT_TRUE(Core::IsDataAddr(Literal));
  char ac[64];
  EXPECT_EQ(Core::GetInstOrDataText(Literal, ac, sizeof(ac)), 4);
  EXPECT_EQ(std::string(ac).rfind("DC32\t0x", 0), 0u) << ac;
  EXPECT_EQ(Core::GetDataChunkSize(Literal, 16), 16u > 0x12c - Literal ? 0x12c - Literal : 16u);
  Core::DasmAnchorAddr.store(Literal + 2);
  EXPECT_EQ(Core::GetDataChunkSize(Literal, 16), 2u);
  EXPECT_EQ(Core::GetInstOrDataText(Literal, ac, sizeof(ac)), 2);
  Core::DasmAnchorAddr.store(~0ULL);
  // Data in RAM sections is data without a code mapping symbol; nothing is code there.
  EXPECT_TRUE(Core::IsDataAddr(0x20000000));
  EXPECT_FALSE(Core::IsDataAddr(0x30000000));
}

// basic_m4_O1 has a second code section (.bank2, from 0x08080000) after .text, which ends
// with a $d stretch. Without the $t at the start of .bank2, its first bytes lie before the
// first mapping symbol of their section: no mapping symbol covers them and they are code.
TEST_F(CoreQueryTest, AnAddressBeforeTheFirstMappingSymbolOfItsSectionIsCode) {
  Open("basic_m4_O1.elf");
  const U64 Bank2 = 0x08080000;
  ASSERT_FALSE(Core::IsDataAddr(Bank2));
  ASSERT_TRUE(Core::IsDataAddr(0x080004e4)); // last $d of .text
  Core::CORE_MAP_STATE& m = Core::_MapState();
  auto It = std::find_if(m.aSym.begin(), m.aSym.end(),
                         [&](const Core::CORE_MAP_SYM& s) { return s.Addr == Bank2; });
  ASSERT_NE(It, m.aSym.end());
  m.aSym.erase(It);
  m.Generation++; // lookups made before the change are stale
  EXPECT_EQ(Core::FindMappingSymbol(Bank2), -1);
  EXPECT_FALSE(Core::IsDataAddr(Bank2));
  EXPECT_TRUE(Core::IsCodeAddr(Bank2));
  EXPECT_TRUE(Core::IsDataAddr(0x080004e4));
  U64 Lowest = 0;
  ASSERT_EQ(Core::GetLowestCodeAddr(&Lowest), 0);
  EXPECT_EQ(Lowest, 0x08000000u); // .text, below .bank2
}

// The covering mapping symbol of every byte of each code section, asked for forwards,
// backwards and jumping between the sections, against readelf's symbols and sections: the
// symbol at or below the address within its section, none before the section's first; none
// outside the code sections.
TEST_F(CoreQueryTest, CoveringMappingSymbolOfEveryByteInAnyOrder) {
  for (const char* sElf : {"basic_m4_O1.elf", "basic_m3_O0.elf"}) {
    SCOPED_TRACE(sElf);
    Open(sElf);
    const std::map<U64, std::string> Map = _MappingSymbols(m_Path);
    ASSERT_FALSE(Map.empty());
    std::vector<std::pair<U64, U64>> aCode = _CodeSections(m_Path);
    ASSERT_FALSE(aCode.empty());
    // The oracle's covering symbol address of a byte, ~0 for none.
    auto Expected = [&](U64 a) {
      for (const auto& [Start, End] : aCode) {
        if (a < Start || a >= End) continue;
        auto It = Map.upper_bound(a);
        if (It == Map.begin()) return ~0ULL;
        --It;
        return It->first >= Start ? It->first : ~0ULL;
      }
      return ~0ULL;
    };
    auto Check = [&](U64 a) {
      const I64 Index = Core::FindMappingSymbol(a);
      const U64 Got = Index >= 0 ? Core::GetMapSym(Index)->Addr : ~0ULL;
      EXPECT_EQ(Got, Expected(a)) << std::hex << a;
      return Got == Expected(a);
    };
    std::vector<U64> aAddr;
    for (const auto& [Start, End] : aCode) {
      for (U64 a = Start >= 8 ? Start - 8 : 0; a < End + 8; a++)
        aAddr.push_back(a);
    }
    for (U64 a : aAddr)
      if (!Check(a)) break;
    for (auto It = aAddr.rbegin(); It != aAddr.rend(); ++It)
      if (!Check(*It)) break;
    for (size_t i = 0, n = aAddr.size(); i < n / 2; i++)
      if (!Check(aAddr[i]) || !Check(aAddr[n - 1 - i])) break;
    // The first code section cut short inside its segment, as .text before .rodata: the bytes
    // after its end have no covering symbol though the segment and the last stretch go on.
    ELF_SECT_RANGE& First = m_pProgram->paCodeSections[0];
    auto It = std::find_if(aCode.begin(), aCode.end(),
                           [&](const auto& c) { return c.first == First.SectAddr; });
    ASSERT_NE(It, aCode.end());
    const U64 Size = First.SectSize;
    First.SectSize = Size / 2;
    It->second = First.SectAddr + Size / 2;
    Core::_MapState().Generation++;
    for (U64 a : aAddr)
      if (!Check(a)) break;
    First.SectSize = Size;
    TearDown();
  }
}

// The data answer of a run holds for each of its addresses asked alone, in and around every
// code section; a run from a mapping symbol reaches the next one or its section's end
// (readelf). Also with the first section cut short, a stretch before its section's first
// symbol, no mapping symbols at all, and a relocation rule (a run is then one address).
TEST_F(CoreQueryTest, EveryAddressOfADataRunAnswersAsTheRun) {
  for (const char* sElf : {"basic_m3_O0.elf", "basic_m4_O1.elf"}) {
    SCOPED_TRACE(sElf);
    if (m_pProgram) TearDown(), SetUp();
    Open(sElf);
    const std::map<U64, std::string> Map = _MappingSymbols(m_Path);
    const std::vector<std::pair<U64, U64>> aCode = _CodeSections(m_Path);
    ASSERT_FALSE(aCode.empty());
    // Every address of each section and of 8 bytes around it, with its run; false on the
    // first disagreement.
    auto Agree = [&]() {
      for (const auto& [Start, End] : aCode) {
        for (U64 a = Start >= 8 ? Start - 8 : 0; a < End + 8; a++) {
          U64 Last = 0;
          const bool Data = Core::IsDataAddrRun(a, &Last);
          EXPECT_EQ(Data, Core::IsDataAddr(a)) << std::hex << a;
          EXPECT_GE(Last, a) << std::hex << a;
          for (U64 x = a + 1; x <= Last && x < End + 8; x++) {
            if (Core::IsDataAddr(x) == Data) continue;
            ADD_FAILURE() << std::hex << x << " in the run of " << a << " to " << Last;
            return false;
          }
          if (::testing::Test::HasFailure()) return false;
        }
      }
      return true;
    };
    ASSERT_TRUE(Agree());
    for (auto It = Map.begin(); It != Map.end(); ++It) {
      auto Code = std::find_if(aCode.begin(), aCode.end(), [&](const auto& c) {
        return It->first >= c.first && It->first < c.second;
      });
      if (Code == aCode.end()) continue;
      const U64 Next = std::next(It) != Map.end() ? std::next(It)->first : ~0ULL;
      U64 Last = 0;
      EXPECT_EQ(Core::IsDataAddrRun(It->first, &Last), It->second == "$d") << std::hex << It->first;
      EXPECT_EQ(Last + 1, std::min(Next, Code->second)) << std::hex << It->first;
    }
    Core::CORE_MAP_STATE& m = Core::_MapState();
    ELF_SECT_RANGE& First = m_pProgram->paCodeSections[0];
    const U64 Size = First.SectSize;
    First.SectSize = Size / 2;
    m.Generation++; // lookups made before the change are stale
    EXPECT_TRUE(Agree()) << "first section cut short";
    First.SectSize = Size;
    m.Generation++;
    const std::vector<Core::CORE_MAP_SYM> aSym = m.aSym;
    m.aSym.erase(m.aSym.begin());
    m.Generation++;
    EXPECT_TRUE(Agree()) << "no symbol at the first section's start";
    m.aSym.clear();
    m.Generation++;
    EXPECT_TRUE(Agree()) << "no mapping symbols";
    m.aSym = aSym;
    m.Generation++;
    ASSERT_EQ(ELFP_AddRelocation("*", 0x40), 0);
    EXPECT_TRUE(Agree()) << "relocated";
    U64 Last = 0;
    Core::IsDataAddrRun(aCode[0].first, &Last);
    EXPECT_EQ(Last, aCode[0].first);
    ELFP_ClearRelocations();
  }
}

// The covered and partly covered lines of [Start, End) asked address by address, beside the
// profile's walks: each analysed code address takes its own valid line, or keeps the last one
// of the walk; a line is covered when all its addresses are, partly when one was fetched and
// one is not covered.
std::pair<U64, U64> _LinesAddressByAddress(U64 Start, U64 End) {
  std::map<U32, std::array<U64, 3>> Lines; // line -> addresses, covered, fetched
  U32 Line = 0;
  for (U64 a = _CODE_AlignDown(Start); a < End; a += _CODE_Align()) {
    if (Core::IsDataAddr(a) || !Core::IsInstAnalyzed(a)) continue;
    const CSrcLoc Loc = ELF_GetSrcLoc(a);
    if (Loc.IsValid()) Line = Loc.Line;
    if (Line == 0) continue;
    std::array<U64, 3>& l = Lines[Line];
    l[0]++;
    l[1] += PROF_IsInstCovered(a);
    l[2] += PROF_GetCount(PROF_FETCH, a) != 0;
  }
  U64 Covered = 0, Partial = 0;
  for (const auto& [n, l] : Lines) {
    Covered += l[1] != 0 && l[1] == l[0];
    Partial += l[2] != 0 && l[1] < l[0];
  }
  return {Covered, Partial};
}

// The profile's figures of a range in one walk, which asks for the data answer once per run
// and reads each address's instruction record once, equal the single queries, which ask each
// address alone: over every function with its literal pools, across the data stretches and
// over each code section, with counts on code and data addresses (a fetched literal is
// decoded by the plug-in, having no record).
TEST_F(CoreQueryTest, ProfileRangeFiguresAcrossDataStretchesEqualTheSingleQueries) {
  for (const char* sElf : {"basic_m3_O2.elf", "basic_m4_O1.elf"}) {
    SCOPED_TRACE(sElf);
    if (m_pProgram) TearDown(), SetUp();
    Open(sElf);
    ASSERT_EQ(ELF_Open(QString::fromStdString(m_Path)), 0);
    PROF_Init();
    std::vector<std::pair<U64, U64>> aRanges = _CodeSections(m_Path);
    std::mt19937_64 Rng(71);
    for (const auto& [Start, End] : _CodeSections(m_Path)) {
      for (U64 a = Start; a < End; a += 2) {
        const U64 f = Rng() % 4 == 0 ? 0 : Rng() % 9 + 1;
        const U64 n = f == 0 ? 0 : std::array<U64, 3>{0, f, Rng() % f}[Rng() % 3];
        PROF_SetCounts(a, 1, 1, 1, &f, &n);
      }
    }
    for (const auto& [Addr, sKind] : _MappingSymbols(m_Path)) {
      if (sKind == "$d") aRanges.push_back({Addr - 6, Addr + 6});
    }
    for (ELF_SYM_HANDLE h : ELF_GetFuncs()) {
      const CAddrRange r = ELF_GetFuncAddrRange(h);
      if (r.Start != ~0ull && r.Size != 0) aRanges.push_back({r.Start, r.End()});
    }
    ASSERT_GT(aRanges.size(), 10u);
    PROF_RANGE_FIGURES Total;
    for (const auto& [s, e] : aRanges) {
      PROF_ClearCaches();
      const PROF_RANGE_FIGURES f = PROF_GetRangeFigures(s, e);
      const PROF_RANGE_FIGURES Single = {
          PROF_GetRangeFetchCount(s, e),       PROF_GetRangeNotExecCount(s, e),
          PROF_GetRangeRunCount(s, e),         PROF_GetRangeCoveredInstCount(s, e),
          PROF_GetRangeOneWayCondCount(s, e),  PROF_GetRangeCoveredLineCount(s, e),
          PROF_GetRangePartialLineCount(s, e), PROF_GetCount(PROF_FETCH, s),
      };
      const auto Text = [](const PROF_RANGE_FIGURES& x) {
        return QString::asprintf(
                   "F %llu N %llu run %llu covered %llu one-way %llu lines %llu/%llu first %llu",
                   (unsigned long long)x.FetchCount, (unsigned long long)x.NotExecCount,
                   (unsigned long long)x.RunCount, (unsigned long long)x.CoveredInsts,
                   (unsigned long long)x.OneWayConds, (unsigned long long)x.CoveredLines,
                   (unsigned long long)x.PartialLines, (unsigned long long)x.FirstFetchCount)
            .toStdString();
      };
      ASSERT_EQ(Text(f), Text(Single)) << std::hex << s << " " << e;
      // The set read back from the cache, which holds it in a narrower record.
      ASSERT_EQ(Text(PROF_GetRangeFigures(s, e)), Text(f)) << std::hex << s << " " << e;
      // The data figures of the range's data pieces, added to the cached set and computed
      // with a fresh one, equal the single queries; the other figures stay as they are.
      const QAddrRanges Pieces = ELF_GetRangeDataPieces({s, e - s});
      const std::pair<U64, U64> Data = {PROF_GetRangesFetchedInstCount(Pieces),
                                        PROF_GetRangesExecutedLineCount(Pieces)};
      for (const bool Cached : {true, false}) {
        if (!Cached) PROF_ClearCaches();
        const PROF_RANGE_FIGURES d = PROF_GetRangeFiguresWithData(s, e, Pieces);
        ASSERT_EQ(Text(d), Text(f)) << std::hex << s << " " << e << " cached " << Cached;
        ASSERT_TRUE(d.HasDataFigures);
        ASSERT_EQ(std::make_pair(d.DataFetchedInsts, d.DataExecutedLines), Data)
            << std::hex << s << " " << e << " cached " << Cached;
        const PROF_RANGE_FIGURES Again = PROF_GetRangeFiguresWithData(s, e, Pieces);
        ASSERT_EQ(Text(Again), Text(f)) << std::hex << s << " " << e << " cached " << Cached;
        ASSERT_TRUE(Again.HasDataFigures);
        ASSERT_EQ(std::make_pair(Again.DataFetchedInsts, Again.DataExecutedLines), Data)
            << std::hex << s << " " << e << " cached " << Cached;
        Total.DataFetchedInsts += Cached ? d.DataFetchedInsts : 0;
      }
      const std::pair<U64, U64> Lines = _LinesAddressByAddress(s, e);
      ASSERT_EQ(f.CoveredLines, Lines.first) << std::hex << s << " " << e;
      ASSERT_EQ(f.PartialLines, Lines.second) << std::hex << s << " " << e;
      Total.OneWayConds += f.OneWayConds, Total.CoveredLines += f.CoveredLines;
      Total.PartialLines += f.PartialLines;
    }
    // The fixture exercised the conditional and line figures.
    EXPECT_NE(Total.OneWayConds, 0u);
    EXPECT_NE(Total.CoveredLines, 0u);
    EXPECT_NE(Total.PartialLines, 0u);
    EXPECT_NE(Total.DataFetchedInsts, 0u);
    PROF_Exit();
    ELF_Close();
  }
}

// The vector table lies at the lowest code or vector section; a null argument is refused.
TEST_F(CoreQueryTest, VectorTableAddressIsTheLowestCodeSection) {
  for (const char* sElf : {"basic_m4_O1", "irqs_m3_O0"}) {
    if (m_pProgram) TearDown(), SetUp();
    Open(std::string(sElf) + ".elf");
    U64 Lowest = 1;
    U64 Vectors = 1;
    ASSERT_EQ(Core::GetLowestCodeAddr(&Lowest), 0) << sElf;
    ASSERT_EQ(Core::GetVectorTableAddr(&Vectors), 0) << sElf;
    EXPECT_EQ(Vectors, Lowest) << sElf;
  }
  EXPECT_EQ(Core::GetVectorTableAddr(nullptr), -1);
}

TEST_F(CoreQueryTest, StackUsageOfStaticFunctionsMatchesTheCompiler) {
  for (const char* sElf : {"basic_m3_O0", "basic_m3_O2"}) {
    if (m_pProgram) TearDown(), SetUp();
    Open(std::string(sElf) + ".elf");
    U32 Checked = 0;
    for (const char* sSrc : {"basic", "sim_startup"}) {
      std::ifstream In(_Path(std::string(sElf) + "-" + sSrc + ".su"));
      ASSERT_TRUE(In.good()) << sElf << sSrc;
      for (std::string s; std::getline(In, s);) {
        std::istringstream Fields(s);
        std::string sWhere, sKind;
        U32 Bytes = 0;
        if (!(Fields >> sWhere >> Bytes >> sKind) || sKind != "static") continue;
        const std::string sFunc = sWhere.substr(sWhere.rfind(':') + 1);
        const I64 Sym = FuncSym(sFunc);
        if (Sym < 0) continue; // removed by the linker or inlined
        EXPECT_EQ(Core::GetFuncMaxStackUsage((U32)Sym), Bytes) << sElf << " " << sFunc;
        Checked++;
      }
    }
    EXPECT_GT(Checked, 5u) << sElf;
  }
}

// Whether objdump's row is a control transfer other than a call, or SVC, BKPT or UDF.
bool _BreaksStraightLine(const TEST_OBJDUMP_INSN& i) {
  static const QRegularExpression Branch(
      R"(^(b|bx|cbz|cbnz|tbb|tbh|svc|bkpt|udf)(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?(\.[nw])?$)");
  const QString m = QString::fromStdString(i.sMnemonic);
  const QString Ops = QString::fromStdString(i.sOperands);
  if (Branch.match(m).hasMatch()) return true;
  if ((m.startsWith("pop") || m.startsWith("ldm")) && Ops.contains("pc")) return true;
  return Ops.startsWith("pc,") && !m.startsWith("str") && !m.startsWith("cmp");
}

TEST_F(CoreQueryTest, StraightLineCodeOverEachSourceLine) {
  Open("basic_m3_O0.elf");
  const std::map<U64, TEST_OBJDUMP_INSN> Insns = TEST_ObjdumpInsns(m_Path);
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump --dwarf=decodedline " + m_Path));
  const QRegularExpression Row(R"(^\S+\.c\s+(\d+|-)\s+0x([0-9a-f]+))");
  std::vector<std::pair<U64, bool>> aRow; // start address, is an end-of-sequence row
  for (std::string s; std::getline(In, s);) {
    const QRegularExpressionMatch x = Row.match(QString::fromStdString(s));
    if (x.hasMatch())
      aRow.push_back({x.captured(2).toULongLong(nullptr, 16), x.captured(1) == "-"});
  }
  ASSERT_GT(aRow.size(), 50u);
  U32 NumFalse = 0, NumTrue = 0;
  for (size_t r = 0; r + 1 < aRow.size(); r++) {
    if (aRow[r].second) continue;
    const U64 Start = aRow[r].first, End = aRow[r + 1].first;
    if (End <= Start) continue;
    bool Expected = true;
    for (auto It = Insns.lower_bound(Start); It != Insns.end() && It->first < End; ++It) {
      if (_BreaksStraightLine(It->second)) Expected = false;
    }
    EXPECT_EQ(Core::IsStraightLineCode(Start, End), Expected) << std::hex << Start << "-" << End;
    (Expected ? NumTrue : NumFalse)++;
  }
  EXPECT_GT(NumTrue, 10u);
  EXPECT_GT(NumFalse, 10u);
}

TEST_F(CoreQueryTest, HostEntriesAsThePluginCallsThem) {
  Open("basic_m3_O0.elf");
  const CORE_HOST_API* pHost = Core::_GetHostAPI();
  // Entry 1 of every function start gives one of nm's names there.
  std::map<U64, std::set<std::string>> Names;
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm " + m_Path));
  std::string sAddr, sType, sName;
  while (Nm >> sAddr >> sType >> sName) {
    if (sType == "T" || sType == "t" || sType == "W") {
      Names[std::stoull(sAddr, nullptr, 16) & ~1ULL].insert(sName);
    }
  }
  ASSERT_GT(Names.size(), 10u);
  // The parser's symbol search finds nothing at address 0 (the vector table's object there).
  Names.erase(0);
  for (const auto& [Addr, Set] : Names) {
    const char* s = nullptr;
    U64 Offset = 1;
    ASSERT_GE(pHost->pfSymAtAddr(Addr, &s, &Offset), 0) << std::hex << Addr;
    EXPECT_EQ(Set.count(s), 1u) << std::hex << Addr << " " << s;
    EXPECT_EQ(Offset, 0u);
  }
  // Entry 8 gives the section range of readelf -S.
  std::istringstream Sections(TEST_RunTool("arm-none-eabi-readelf -S -W " + m_Path));
  const QRegularExpression Sect(
      R"(\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S*A\S*)\s)");
  U32 NumSections = 0;
  std::vector<std::pair<U64, U64>> aCode; // executable sections: start, end
  for (std::string s; std::getline(Sections, s);) {
    const QRegularExpressionMatch x = Sect.match(QString::fromStdString(s));
    const U64 Start = x.captured(2).toULongLong(nullptr, 16);
    const U64 Size = x.captured(3).toULongLong(nullptr, 16);
    if (!x.hasMatch() || Size == 0) continue;
    if (x.captured(4).contains('X')) aCode.push_back({Start, Start + Size});
    for (U64 a : {Start, Start + Size / 2, Start + Size - 1}) {
      U64 s0 = 0, s1 = 0;
      ASSERT_EQ(pHost->pfSectionRange(a, &s0, &s1), 0) << x.captured(1).toStdString();
      EXPECT_EQ(s0, Start);
      EXPECT_EQ(s1, Start + Size);
    }
    NumSections++;
  }
  EXPECT_GE(NumSections, 3u);
  U64 s0, s1;
  EXPECT_EQ(pHost->pfSectionRange(0x30000000, &s0, &s1), -1);
  // Entry 3 over the code equals objcopy's binary image (.text starts it at 0).
  const std::string sBin = std::string(TEST_TMP_DIR) + "/basic_m3_O0.bin";
  TEST_RunTool("arm-none-eabi-objcopy -O binary -j .text " + m_Path + " " + sBin);
  std::ifstream Bin(sBin, std::ios::binary);
  const std::vector<U8> aBin((std::istreambuf_iterator<char>(Bin)), {});
  ASSERT_EQ(aBin.size(), 0x79cu);
  std::vector<U8> aRead(aBin.size());
  ASSERT_EQ(pHost->pfReadMem(0, (U32)aRead.size(), aRead.data()), 0);
  EXPECT_EQ(aRead, aBin);
  ASSERT_EQ(pHost->pfReadProg(0x100, 16, aRead.data()), 16);
  EXPECT_TRUE(std::equal(aRead.begin(), aRead.begin() + 16, aBin.begin() + 0x100));
  EXPECT_EQ(pHost->pfReadProg(0x100, 0, aRead.data()), 0);
  // Size 0 is refused with an error.
  m_Console.Clear();
  EXPECT_EQ(pHost->pfReadMem(0x100, 0, aRead.data()), -1);
  ASSERT_EQ(m_Console.All().size(), 1);
  EXPECT_TRUE(m_Console.All()[0].contains("invalid target memory read request of size 0",
                                          Qt::CaseInsensitive));
  // Entry 0: the mapping symbol covering an address and its stretch.
  const char* sMap = nullptr;
  ASSERT_GE(pHost->pfMapSymRange(0x10, &sMap, &s0, &s1), 0);
  EXPECT_STREQ(sMap, "$d");
  EXPECT_EQ(s0, 0u);
  EXPECT_EQ(s1, 0xc0u);
  // At every mapping symbol of readelf -s in code: its name, its address and the next one's
  // address (mapping symbols of data sections mark nothing).
  std::map<U64, std::string> Map = _MappingSymbols(m_Path);
  for (auto It = Map.begin(); It != Map.end();) {
    const bool InCode = std::any_of(aCode.begin(), aCode.end(), [&](const auto& r) {
      return It->first >= r.first && It->first < r.second;
    });
    It = InCode ? std::next(It) : Map.erase(It);
  }
  ASSERT_GT(Map.size(), 3u);
  for (auto It = Map.begin(); It != Map.end(); ++It) {
    sMap = nullptr;
    ASSERT_GE(pHost->pfMapSymRange(It->first, &sMap, &s0, &s1), 0) << std::hex << It->first;
    EXPECT_STREQ(sMap, It->second.c_str()) << std::hex << It->first;
    EXPECT_EQ(s0, It->first);
    const auto Next = std::next(It);
    if (Next != Map.end())
      EXPECT_EQ(s1, Next->first) << std::hex << It->first;
    else
      EXPECT_GT(s1, s0);
  }
}

// A disassembly support script that improves on the plug-in at one address (flag 1) and
// stands in for it at another (flag 0); what it was asked, in order.
struct SCRIPT_CALL {
  U64 Addr;
  U32 Size;
  U32 Flag;
};
std::vector<SCRIPT_CALL> _aScriptCall;
U64 _ImproveAt = 0, _StandInAt = 0;
bool _ScriptValid = true;

I32 _ScriptText(U64 Addr, U32 Size, U32, U32 Flag, char* sText, U32 Capacity) {
  _aScriptCall.push_back({Addr, Size, Flag});
  if (Addr != (Flag ? _ImproveAt : _StandInAt)) return -1;
  snprintf(sText, Capacity, "scripted\t%u", Flag);
  return 0;
}

I32 _ScriptInfo(U64 Addr, U32 Size, U32 Mode, U32 Flag, INST_INFO* pInfo) {
  _aScriptCall.push_back({Addr, Size, Flag});
  if (Addr != (Flag ? _ImproveAt : _StandInAt)) return -1;
  *pInfo = INST_INFO{Mode, Size, 0x1234, -40, CORE_INST_CALL};
  return 0;
}

TEST_F(CoreQueryTest, TheDisassemblyScriptImprovesOnThePluginWhileLoaded) {
  Open("basic_m3_O0.elf");
  const std::map<U64, TEST_OBJDUMP_INSN> Insns = TEST_ObjdumpInsns(m_Path);
  auto It = Insns.find(TEST_Sym(TEST_ReadElf(m_Path), "main"));
  ASSERT_NE(It, Insns.end());
  const U64 A = It->first;
  const U32 SizeA = It->second.Size;
  const U64 B = std::next(It)->first;
  char ac[64];
  // Without a script the plug-in answers and nothing is logged.
  ASSERT_EQ(Core::GetInstTextEx(A, ac, sizeof(ac)), (I32)SizeA);
  EXPECT_EQ(std::string(ac, strcspn(ac, "\t")), It->second.sMnemonic);
  EXPECT_TRUE(m_Console.IsEmpty());
  EXPECT_EQ(DASMSCRIPT_PrintInstAsm(A, SizeA, 1, 1, ac, sizeof(ac)), -1);
  ASSERT_EQ(m_Console.All().size(), 1);
  EXPECT_TRUE(
      m_Console.All()[0].contains("disassembly support plugin not loaded", Qt::CaseInsensitive));

  const DASMSCRIPT_FUNCS Script = {[] { return _ScriptValid; }, _ScriptText, _ScriptInfo, nullptr};
  DASMSCRIPT_Set(&Script);
  _ImproveAt = A;
  _StandInAt = B;
  _aScriptCall.clear();
  // The script's text comes first; where it has none, the plug-in's.
  ASSERT_EQ(Core::GetInstTextEx(A, ac, sizeof(ac)), (I32)SizeA);
  EXPECT_STREQ(ac, "scripted\t1");
  ASSERT_EQ(Core::GetInstTextEx(B, ac, sizeof(ac)), (I32)Core::GetInstSize(B));
  EXPECT_EQ(std::string(ac, strcspn(ac, "\t")), std::next(It)->second.sMnemonic);
  // Analysis takes the script's record where it improves on a complete one.
  ASSERT_EQ(Core::AnalyzeAdd(A, B + 1), SizeA + Core::GetInstSize(B));
  INST_INFO Info = {};
  ASSERT_EQ(Core::GetInstInfo(A, &Info), 0);
  EXPECT_EQ(Info.AccessAddr, 0x1234u);
  EXPECT_EQ(Info.StackAdjust, -40);
  EXPECT_EQ(Info.Flags, CORE_INST_CALL | CORE_INST_COMPLETE);
  ASSERT_EQ(Core::GetInstInfo(B, &Info), 0);
  EXPECT_NE(Info.AccessAddr, 0x1234u);
  const std::vector<U32> aFlags = {1, 1, 1, 1};
  std::vector<U32> aAsked;
  for (const SCRIPT_CALL& c : _aScriptCall)
    aAsked.push_back(c.Flag);
  EXPECT_EQ(aAsked, aFlags) << "the plug-in knew both instructions";
  EXPECT_EQ(_aScriptCall[0].Size, SizeA);
  // A script that is not usable is not asked.
  _ScriptValid = false;
  _aScriptCall.clear();
  ASSERT_EQ(Core::GetInstTextEx(A, ac, sizeof(ac)), (I32)SizeA);
  EXPECT_EQ(std::string(ac, strcspn(ac, "\t")), It->second.sMnemonic);
  EXPECT_TRUE(_aScriptCall.empty());
  _ScriptValid = true;
  DASMSCRIPT_Set(nullptr);
}

TEST_F(CoreQueryTest, BeforeStartupCompletionOnlyHostBytesAreDecoded) {
  Open("basic_m3_O0.elf");
  const U64 RamCode = 0x20008000; // on the target only
  const std::map<U64, TEST_OBJDUMP_INSN> Insns = TEST_ObjdumpInsns(m_Path);
  const U64 InImage = Insns.begin()->first;
  CProbeRecorder Rec;
  SYSVAR_SetInt(VAR_CONNECTED, 1);
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 0);
  char ac[Core::CORE_INST_TEXT_SIZE];
  EXPECT_EQ(Core::GetInstTextEx(RamCode, ac, sizeof(ac)), -1);
  EXPECT_EQ(Core::GetInstText(RamCode, ac), -1);
  EXPECT_EQ(Core::GetInstOrDataText(RamCode, ac, sizeof(ac)), -1);
  INST_INFO Info;
  EXPECT_LT(Core::GetInstInfo(RamCode, &Info), 0);
  EXPECT_EQ(Core::GetBPTypeBits(RamCode), -1);
  // Bytes on the host are still decoded.
  EXPECT_GT(Core::GetInstTextEx(InImage, ac, sizeof(ac)), 0);
  EXPECT_GE(Core::GetBPTypeBits(InImage), 0);
  for (const std::string& s : Rec.Calls())
    EXPECT_EQ(s.find("Read"), std::string::npos) << s;
}

} // namespace

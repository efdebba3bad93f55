// The call levels over a small Thumb program (calls.s, assembled and linked at build time),
// decoded by the ARM core plug-in: the function table against nm, the handler flags against
// the vector table as objdump shows it, and the edge cases as one table of executed label
// streams, batch splittings and expected records.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "core/coreif.h"
#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "gui/windows/timeline/timeline_priv.h"
#include "tests/gui/windows/timeline/timeline_test_util.h"
#include "tests/platform/cores/arm/arm_plugin_test_util.h"

namespace {

std::string _Run(const std::string& Cmd) {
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
int _SectionRange(ELF_FILE* pFile, U64 Addr, U64* pStart, U64* pEnd) {
  for (U32 i = 0; i < ELFP_GetNumSections(pFile); i++) {
    const U64 Start = ELFP_GetSectionRelocAddr(pFile, i);
    const U64 Size = ELFP_GetSectionSize(pFile, i);
    if ((ELFP_GetSectionFlags(pFile, i) & 2) == 0 || Addr < Start || Addr - Start >= Size) continue;
    *pStart = Start;
    *pEnd = Start + Size;
    return 0;
  }
  return -1;
}

// The words of the vector table after the initial stack pointer, Thumb bit cleared, as objdump
// dumps the section holding it.
std::set<U64> _VectorEntries(const std::string& sElf, const char* sSection, U32 NumWords) {
  std::istringstream In(_Run(ARM_OBJDUMP " -s -j " + std::string(sSection) + " '" + sElf + "'"));
  std::vector<U32> Words;
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Fields(Line);
    std::string sAddr;
    if (!(Fields >> sAddr) || sAddr.find_first_not_of("0123456789abcdef") != std::string::npos) {
      continue;
    }
    for (int i = 0; i < 4; i++) {
      std::string w;
      if (!(Fields >> w) || w.size() != 8 ||
          w.find_first_not_of("0123456789abcdef") != std::string::npos) {
        break;
      }
      U32 v = 0;
      for (int b = 3; b >= 0; b--)
        v = v << 8 | (U32)std::stoul(w.substr(2 * b, 2), nullptr, 16);
      Words.push_back(v);
    }
  }
  std::set<U64> Entries;
  for (U32 i = 1; i < Words.size() && i < NumWords; i++)
    Entries.insert(Words[i] & ~1u);
  return Entries;
}

// Function symbols by nm: start to (names, size); aliases share a start.
std::map<U64, std::pair<std::set<std::string>, U64>> _NmFunctions(const std::string& sElf) {
  std::istringstream In(_Run(ARM_NM " -S --defined-only '" + sElf + "'"));
  std::map<U64, std::pair<std::set<std::string>, U64>> m;
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Fields(Line);
    std::string sAddr, sSize, sType, sName;
    if (!(Fields >> sAddr >> sSize >> sType >> sName) ||
        std::string("TtWw").find(sType) == std::string::npos) {
      continue;
    }
    auto& Entry = m[std::stoull(sAddr, nullptr, 16)];
    Entry.first.insert(sName);
    Entry.second = std::stoull(sSize, nullptr, 16);
  }
  return m;
}

class TimelineThumbTest : public ::testing::Test {
protected:
  void Open(const std::string& sElf) {
    m_sElf = sElf;
    TEST_LoadPlugin(TEST_CORE_M3);
    m_Elf = TEST_ReadElf(sElf);
    TEST_HostReadFromElf(m_Elf);
    m_pFile = ELFP_Open(sElf.c_str(), false);
    ASSERT_NE(nullptr, m_pFile);
    ELF_FILE* pFile = m_pFile;
    TEST_HostSetSectionRange(
        [pFile](U64 a, U64* s, U64* e) { return _SectionRange(pFile, a, s, e); });
    Core::SetPluginAPI(&TEST_API());
    m_OldAlign = Core::InstAlignment.load();
    m_OldMaxLen = Core::Info.MaxInstLen;
    Core::InstAlignment = 2;
    Core::Info.MaxInstLen = 4;
    TIMELINE_Init(m_pFile, nullptr);
  }
  void TearDown() override {
    TIMELINE_Deinit();
    if (m_pFile) {
      ELFP_Close(m_pFile);
      Core::SetPluginAPI(nullptr);
      Core::InstAlignment = m_OldAlign;
      Core::Info.MaxInstLen = m_OldMaxLen;
    }
    TEST_HostSetSectionRange(nullptr);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> a;
    for (I64 i = 0; i < _TL.Funcs.NumItems; i++) {
      const char* s = ELFP_GetElfSymName(m_pFile, (U32)Func(i)->SymIdx);
      a.push_back(s ? s : "?");
    }
    return a;
  }
  static const TIMELINE_FUNC* Func(I64 i) { return (const TIMELINE_FUNC*)_TL.Funcs.papItems[i]; }
  U64 Label(const std::string& s) const { return TEST_Sym(m_Elf, s); }

  std::string m_sElf;
  TEST_ELF m_Elf;
  ELF_FILE* m_pFile = nullptr;
  U32 m_OldAlign = 0;
  U32 m_OldMaxLen = 0;
};

} // namespace

// The function table is nm's function list; the handlers are the vector table's entries.
TEST_F(TimelineThumbTest, FunctionTableAndHandlersMatchTheTools) {
  const struct {
    const char* sElf;
    const char* sVectorSection;
    U32 NumVectors; // words of the table as the program declares it
  } aPrograms[] = {
      {CALLS_ELF, ".vectors", 14},
      {FIRMWARE_ROOT "/sim/irqs_m3_O0.elf", ".text", 48},
      {FIRMWARE_ROOT "/sim/basic_m3_O0.elf", ".text", 48},
  };
  for (const auto& p : aPrograms) {
    if (m_pFile) TearDown();
    Open(p.sElf);
    const auto Nm = _NmFunctions(p.sElf);
    const std::set<U64> Vectors = _VectorEntries(p.sElf, p.sVectorSection, p.NumVectors);
    ASSERT_GT(_TL.Funcs.NumItems, 0) << p.sElf;
    U32 Handlers = 0;
    for (I64 i = 0; i < _TL.Funcs.NumItems; i++) {
      const TIMELINE_FUNC* f = Func(i);
      auto It = Nm.find(f->Start);
      ASSERT_NE(It, Nm.end()) << p.sElf << " " << std::hex << f->Start;
      EXPECT_EQ(1u, It->second.first.count(Names()[i])) << p.sElf << " " << Names()[i];
      EXPECT_EQ(f->Start + It->second.second, f->End) << p.sElf << " " << Names()[i];
      EXPECT_EQ(Vectors.count(f->Start) != 0, f->IsHandler != 0) << p.sElf << " " << Names()[i];
      Handlers += f->IsHandler;
    }
    EXPECT_GT(Handlers, 0u) << p.sElf;
  }
}

TEST_F(TimelineThumbTest, EdgeCases) {
  Open(CALLS_ELF);
  std::vector<std::string> Nested = {"r_0"};
  for (int i = 0; i <= 10; i++)
    Nested.push_back("i" + std::to_string(i) + "_0");
  Nested.push_back("i10_1");
  Nested.push_back("i10_2");
  for (int i = 9; i >= 0; i--) {
    Nested.push_back("i" + std::to_string(i) + "_1");
    Nested.push_back("i" + std::to_string(i) + "_2");
  }
  Nested.push_back("r_after");
  const struct {
    const char* sName;
    std::vector<std::string> Stream;  // executed labels, oldest first
    std::vector<U32> Batches;         // batch sizes, newest batch first
    std::vector<std::string> Records; // "level function start end"
  } aRows[] = {
      {"five addresses",
       {"r_0", "r_blb", "b_0", "b_1", "r_afterb"},
       {},
       {"127 reset 0 5", "128 fb 2 4"}},
      {"six addresses in two batches",
       {"r_0", "r_blb", "b_0", "b_1", "r_afterb", "r_afterb2"},
       {3},
       {"127 reset 0 6", "128 fb 2 4"}},
      {"BL and POP {PC}",
       {"r_0", "r_bl", "a_0", "a_1", "b_0", "b_1", "a_2", "r_after"},
       {},
       {"127 reset 0 8", "128 fa 2 7", "129 fb 4 6"}},
      {"BL and POP {PC}, one address per batch",
       {"r_0", "r_bl", "a_0", "a_1", "b_0", "b_1", "a_2", "r_after"},
       {1, 1, 1, 1, 1, 1, 1},
       {"127 reset 0 8", "128 fa 2 7", "129 fb 4 6"}},
      {"BLX", {"r_blx", "b_0", "b_1", "r_after2"}, {}, {"127 reset 0 4", "128 fb 1 3"}},
      {"tail branch", {"r_tail", "c_0", "c_1"}, {}, {"127 reset 0 1", "127 fc 1 3"}},
      {"fall-through", {"r_ft", "n_0", "n_1"}, {}, {"127 reset 0 1", "127 fnext 1 3"}},
      {"exception entry",
       {"r_0", "i0_0", "i0_1", "i0_2", "r_after"},
       {},
       {"127 reset 0 5", "128 irq0 1 4"}},
      {"exception entry split inside the handler",
       {"r_0", "i0_0", "i0_1", "i0_2", "r_after"},
       {2, 1},
       {"127 reset 0 5", "128 irq0 1 4"}},
      {"handler calls a function",
       {"r_0", "hc_0", "hc_1", "b_0", "b_1", "hc_2", "r_after"},
       {},
       {"127 reset 0 7", "128 h_call 1 6", "129 fb 3 5"}},
      {"return above the first function",
       {"b_0", "b_1", "r_afterb", "r_afterb2"},
       {},
       {"127 reset 0 4", "128 fb 0 2"}},
      {"direct recursion", {"b_0", "b_rec", "b_0", "b_1", "b_after"}, {}, {"127 fb 0 5"}},
      {"outside every function",
       {"r_0", "o_0", "o_1", "r_after"},
       {},
       {"127 reset 0 4", "128 -1 1 3"}},
      {"eleven nested entries",
       Nested,
       {},
       {"127 reset 0 35", "128 irq0 1 34", "129 irq1 2 32", "130 irq2 3 30", "131 irq3 4 28",
        "132 irq4 5 26", "133 irq5 6 24", "134 irq6 7 22", "135 irq7 8 20", "136 irq8 9 18",
        "137 irq9 14 16", "138 irq10 11 14"}},
  };
  for (const auto& Row : aRows) {
    TIMELINE_Reset();
    std::vector<U64> Addrs;
    for (const std::string& s : Row.Stream)
      Addrs.push_back(Label(s));
    TL_Feed(Addrs, Row.Batches);
    EXPECT_EQ(Row.Records, TL_Records(Names())) << Row.sName;
  }
}

// ELF parser, static call graph: call sites found through callbacks that read objdump's
// disassembly, callers and roots, and the stack usage of a function from its call frame
// instructions beside readelf.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "core/coreif.h"
#include "elf/elfp.h"
#include "elf/elfp_callgraph.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"
#include "elfp_test_util.h"

namespace {

class ElfpCallGraphTest : public CElfpTest {
protected:
  void TearDown() override {
    _ELFP_FreeCallGraph();
    CElfpTest::TearDown();
  }
};

const U32 UNRESOLVED = CALLGRAPH_NO_ROW;

// One instruction of objdump's listing.
struct OD_INST {
  bool Transfer; // a call, jump or branch with a direct target
  U64 Target;    // its target
  bool Call;     // a call instruction (direct or not)
};

// The disassembly the callbacks read, by link-time address; target addresses are link-time
// addresses plus s_Shift (a "*" relocation rule).
std::map<U64, OD_INST> s_Insts;
U64 s_Shift;

const OD_INST* _InstAt(U64 Addr) {
  auto It = s_Insts.find(Addr - s_Shift);
  return It == s_Insts.end() ? nullptr : &It->second;
}

bool _IsCode(U64 Addr) {
  return _InstAt(Addr) != nullptr;
}

I32 _GetBranchTarget(U64 Addr, U64* pTarget) {
  const OD_INST* p = _InstAt(Addr);
  if (p == nullptr || !p->Transfer) return 1;
  *pTarget = p->Target + s_Shift;
  return 0;
}

bool _IsCall(U64 Addr) {
  const OD_INST* p = _InstAt(Addr);
  return p != nullptr && p->Call;
}

const CALLGRAPH_OPS OBJDUMP_OPS = {_IsCode, _GetBranchTarget, _IsCall, nullptr, nullptr};

bool _IsArm(const std::string& Path) {
  return Path.size() > 4 && Path.compare(Path.size() - 4, 4, ".elf") == 0;
}

bool _IsHex(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The address of a direct target operand "ADDR <name>" (after registers, as in "r0, ADDR
// <name>"); false for other operands.
bool _DirectTarget(const std::string& Operands, U64* pTarget) {
  size_t Open = Operands.rfind(" <");
  if (Operands.empty() || Operands.back() != '>' || Open == std::string::npos) return false;
  size_t Begin = Operands.find_last_of(" ,", Open - 1);
  std::string Addr = Operands.substr(Begin == std::string::npos ? 0 : Begin + 1,
                                     Open - (Begin == std::string::npos ? 0 : Begin + 1));
  if (!_IsHex(Addr)) return false;
  *pTarget = strtoull(Addr.c_str(), nullptr, 16);
  return true;
}

bool _IsTransfer(const std::string& Mnemonic, bool Arm) {
  if (!Arm) return Mnemonic[0] == 'j' || Mnemonic.rfind("call", 0) == 0;
  static const std::set<std::string> Conds = {"",   "eq", "ne", "cs", "hs", "cc", "lo", "mi", "pl",
                                              "vs", "vc", "hi", "ls", "ge", "lt", "gt", "le", "al"};
  std::string m = Mnemonic.substr(0, Mnemonic.find('.'));
  return m == "bl" || m == "blx" || m == "cbz" || m == "cbnz" ||
         (m[0] == 'b' && Conds.count(m.substr(1)) != 0);
}

// Reads objdump -d of the file into s_Insts. Operands with a "#" or "@" comment (the address
// of a memory operand) have no direct target.
void _ReadObjdump(const std::string& Path) {
  bool Arm = _IsArm(Path);
  std::string Tool = Arm ? "arm-none-eabi-objdump -d '" : "objdump -d '";
  s_Insts.clear();
  std::istringstream In(RunTool(Tool + Path + "'"));
  for (std::string s; std::getline(In, s);) {
    size_t Colon = s.find(":\t"), Tab = s.find('\t', Colon + 2);
    if (Colon == std::string::npos || Tab == std::string::npos) continue;
    std::string Addr = s.substr(s.find_first_not_of(' '), Colon - s.find_first_not_of(' '));
    if (!_IsHex(Addr)) continue;
    std::string Text = s.substr(Tab + 1);
    std::replace(Text.begin(), Text.end(), '\t', ' ');
    std::istringstream Fields(Text);
    std::string Mnemonic, Operands;
    if (!(Fields >> Mnemonic)) continue;
    std::getline(Fields >> std::ws, Operands);
    OD_INST Inst = {};
    Inst.Call = Arm ? (Mnemonic == "bl" || Mnemonic == "blx") : Mnemonic.rfind("call", 0) == 0;
    if (_IsTransfer(Mnemonic, Arm) && Operands.find_first_of("#@") == std::string::npos) {
      Inst.Transfer = _DirectTarget(Operands, &Inst.Target);
    }
    s_Insts[strtoull(Addr.c_str(), nullptr, 16)] = Inst;
  }
}

// The start of a function symbol (readelf's), aligned to the instruction size.
U64 _FuncStart(const RE_SYMBOL& s) {
  return s.Value & ~(U64)(Core::InstAlignment - 1);
}

// What the graph must say of one function, from objdump and readelf alone.
struct EXPECTED_ROW {
  std::vector<std::pair<U64, U64>> Calls; // (call site, callee start), callee start -1 unknown
};

// Kinds of transfers met while computing the expectation, so that a test shows that the
// fixtures hold each case.
struct SEEN {
  U32 TailCalls; // jumps (not calls) to another function's start
  U32 SelfCalls; // calls or jumps to the function's own start
  U32 IntoOther; // transfers into the middle of another function
  U32 Indirect;  // calls without a known target
};

EXPECTED_ROW _Expect(U64 Start, U64 End, const std::set<U64>& Starts,
                     const std::vector<std::pair<U64, U64>>& Ranges, SEEN* pSeen) {
  EXPECTED_ROW r;
  for (auto It = s_Insts.lower_bound(Start); It != s_Insts.end() && It->first < End; ++It) {
    const OD_INST& i = It->second;
    if (!i.Transfer) {
      if (i.Call) {
        r.Calls.push_back({It->first, ~0ull});
        ++pSeen->Indirect;
      }
      continue;
    }
    U64 t = i.Target & ~(U64)(Core::InstAlignment - 1);
    if (t == Start) {
      ++pSeen->SelfCalls;
    } else if (Starts.count(t) != 0) {
      r.Calls.push_back({It->first, t});
      if (!i.Call) ++pSeen->TailCalls;
    } else if (t < Start || t >= End) {
      for (const auto& Range : Ranges)
        pSeen->IntoOther += t > Range.first && t < Range.second;
    }
  }
  return r;
}

// Builds the graph of a file with the objdump callbacks (and a "*" rule of Shift) and checks
// every row's calls, callers and roots against objdump and readelf.
void _CheckGraph(const std::string& Path, U64 Shift, SEEN* pSeen,
                 const std::function<void()>& TakeMsgs) {
  SCOPED_TRACE(Path);
  Core::InstAlignment = _IsArm(Path) ? 2 : 1;
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  TakeMsgs(); // what the loader says of optimised code is checked elsewhere
  _ReadObjdump(Path);
  s_Shift = Shift;
  if (Shift != 0) ELFP_AddRelocation("*", (I64)Shift);
  ASSERT_EQ(ELFP_BuildCallGraph(pFile, &OBJDUMP_OPS), 0);
  const CALLGRAPH& G = ELFP_CallGraph;
  ASSERT_EQ(G.NumRows, ELFP_GetNumFuncSyms(pFile));
  ASSERT_GT(G.NumRows, 2u);

  std::vector<RE_SYMBOL> Syms = ReadelfSymbols(Path);
  std::set<U64> Starts;
  std::vector<std::pair<U64, U64>> Ranges;
  std::map<U32, const RE_SYMBOL*> ByIndex;
  for (const RE_SYMBOL& s : Syms) {
    ByIndex[s.Index] = &s;
    if (s.Type != "FUNC") continue;
    Starts.insert(_FuncStart(s));
    Ranges.push_back({_FuncStart(s), _FuncStart(s) + s.Size});
  }
  std::map<U32, std::vector<U32>> Callers; // callee symbol -> caller symbols, from the rows
  U32 Roots = 0;
  for (U32 Row = 0; Row < G.NumRows; ++Row) {
    const CALLGRAPH_ROW& r = G.paRows[Row];
    ASSERT_EQ(ByIndex.count(r.SymIndex), 1u);
    const RE_SYMBOL& s = *ByIndex[r.SymIndex];
    SCOPED_TRACE(s.Name);
    EXPECT_EQ(ELFP_CallGraphRowOfSym(r.SymIndex), (I32)Row);
    // A function without a size in the symbol table has the size the parser infers.
    U64 Start = _FuncStart(s), End = s.Size != 0 ? Start + s.Size : r.FuncEnd - Shift;
    EXPECT_EQ(r.FuncStart, Start + Shift);
    EXPECT_EQ(r.FuncEnd, End + Shift);
    EXPECT_EQ(r.OwnStack, ELFP_GetStackUsageAt(r.FuncStart));
    EXPECT_EQ(ELFP_GetStackUsageAt(r.FuncStart), _ELFP_GetCfaMaxOffset(pFile, Start));
    EXPECT_EQ(r.bDone, 0) << "the marks are clear after the build";

    std::vector<std::pair<U64, U64>> Got;
    ASSERT_EQ(r.Callees.NumItems, r.CallSites.NumItems);
    for (U64 i = 0; i < r.Callees.NumItems; ++i) {
      U32 Callee = (U32)r.Callees.paItems[i];
      U64 CalleeStart = ~0ull;
      if (Callee != UNRESOLVED) {
        CalleeStart = ELFP_GetElfSymAddrByIndex(pFile, Callee);
        Callers[Callee].push_back(r.SymIndex);
      }
      Got.push_back({r.CallSites.paItems[i] - Shift, CalleeStart});
    }
    EXPECTED_ROW e = _Expect(Start, End, Starts, Ranges, pSeen);
    EXPECT_EQ(Got, e.Calls);
    bool Unresolved = std::any_of(e.Calls.begin(), e.Calls.end(),
                                  [](const std::pair<U64, U64>& c) { return c.second == ~0ull; });
    EXPECT_EQ(r.bHasUnresolved, Unresolved);
    EXPECT_EQ(r.bIsRoot, r.Callers.NumItems == 0);
    Roots += r.bIsRoot;
  }
  EXPECT_EQ(G.NumRoots, Roots);
  // Each caller entry is one call site of the caller; a root reaches each of its functions.
  for (U32 Row = 0; Row < G.NumRows; ++Row) {
    const CALLGRAPH_ROW& r = G.paRows[Row];
    std::vector<U32> Got(r.Callers.paItems, r.Callers.paItems + r.Callers.NumItems);
    std::vector<U32> Want = Callers[r.SymIndex];
    std::sort(Got.begin(), Got.end());
    std::sort(Want.begin(), Want.end());
    EXPECT_EQ(Got, Want) << ByIndex[r.SymIndex]->Name;
    for (U64 k = 0; k < r.Roots.NumItems; ++k) {
      U32 Root = (U32)r.Roots.paItems[k], aPath[40] = {}, Visits = 0;
      EXPECT_TRUE(G.paRows[Root].bIsRoot);
      EXPECT_GT(ELFP_CallGraphFindPath(Root, Row, 0, &Visits, 40, aPath), 0)
          << ByIndex[G.paRows[Root].SymIndex]->Name << " reaches " << ByIndex[r.SymIndex]->Name;
    }
  }
  ELFP_ClearRelocations();
  s_Shift = 0;
  ELFP_CloseFile(pFile);
}

// readelf's largest CFA offset among the rows of each ".debug_frame" FDE after its first row
// (0 for an FDE of one row), by the FDE's first address. FDEs with a CFA expression are left
// out.
std::map<U64, I32> _ReadelfCfaMax(const std::string& Path) {
  std::map<U64, I32> Out;
  std::istringstream In(RunTool("readelf -W --debug-dump=frames-interp '" + Path + "'"));
  bool DebugFrame = false, Bad = false;
  U64 Pc = 0;
  I32 Rows = -1, Max = 0;
  auto Flush = [&] {
    if (Rows >= 0 && !Bad) Out[Pc] = Max;
    Rows = -1;
  };
  for (std::string s; std::getline(In, s);) {
    std::istringstream Fields(s);
    std::string Loc, Cfa;
    size_t PcAt = s.find(" pc=");
    if (s.rfind("Contents of the ", 0) == 0) {
      Flush();
      DebugFrame = s.find(".debug_frame") != std::string::npos;
    } else if (s.find(" FDE cie=") != std::string::npos && PcAt != std::string::npos) {
      Flush();
      if (!DebugFrame) continue;
      Pc = strtoull(s.c_str() + PcAt + 4, nullptr, 16);
      Rows = 0;
      Max = 0;
      Bad = false;
    } else if (s.find(" CIE ") != std::string::npos) {
      Flush();
    } else if (Rows >= 0 && (Fields >> Loc >> Cfa) && _IsHex(Loc)) {
      size_t Sign = Cfa.find_first_of("+-");
      if (Sign == std::string::npos) {
        Bad = true;
      } else if (Rows++ > 0) {
        Max = std::max(Max, std::abs(atoi(Cfa.c_str() + Sign)));
      }
    }
  }
  Flush();
  return Out;
}

} // namespace

TEST_F(ElfpCallGraphTest, CallsAreObjdumpsDirectTransfersToFunctionStarts) {
  SEEN Seen = {};
  auto Take = [this] { TakeMsgs(); };
  for (const char* s : {"c_dwarf5", "cpp_prog", "c_o2"})
    _CheckGraph(HostFixture(s), 0, &Seen, Take);
  for (const char* s : {"thumb_le_dw4.elf", "thumb_be_dw4.elf"})
    _CheckGraph(FirmwareFixture(s), 0, &Seen, Take);
  std::string Sim = TAVIO_SIM_FIXTURES;
  for (const char* s : {"/faults2_m3_O0.elf", "/rtos_m0_O1.elf", "/basic_m3_O2.elf"})
    _CheckGraph(Sim + s, 0, &Seen, Take);
  _CheckGraph(Sim + "/faults2_m3_O0.elf", 0x10000, &Seen, Take);
  // The fixtures hold every kind of transfer that the graph must tell apart.
  EXPECT_GT(Seen.TailCalls, 0u);
  EXPECT_GT(Seen.SelfCalls, 0u);
  EXPECT_GT(Seen.IntoOther, 0u);
  EXPECT_GT(Seen.Indirect, 0u);
}

TEST_F(ElfpCallGraphTest, CfaMaxOffsetOfEveryFdeLikeReadelf) {
  std::string Sim = TAVIO_SIM_FIXTURES;
  for (const std::string& Path :
       {HostFixture("c_dwarf5"), HostFixture("c_o2"), FirmwareFixture("thumb_le_dw4.elf"),
        FirmwareFixture("thumb_be_dw4.elf"), Sim + "/rtos_m3_O1.elf", Sim + "/basic_m0_Os.elf"}) {
    Core::InstAlignment = _IsArm(Path) ? 2 : 1;
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
    ASSERT_NE(pFile, nullptr) << Path;
    TakeMsgs();
    std::map<U64, I32> Expected = _ReadelfCfaMax(Path);
    ASSERT_EQ(Expected.size(), pFile->NumFdes) << Path;
    bool Several = false;
    for (const auto& e : Expected) {
      EXPECT_EQ(_ELFP_GetCfaMaxOffset(pFile, e.first), e.second)
          << Path << " 0x" << std::hex << e.first;
      Several |= e.second > 0;
    }
    EXPECT_TRUE(Several) << Path;
    EXPECT_EQ(_ELFP_GetCfaMaxOffset(pFile, ~0ull), -1);
    EXPECT_EQ(_ELFP_GetCfaMaxOffset(nullptr, Expected.begin()->first), -1);
    ELFP_CloseFile(pFile);
  }
}

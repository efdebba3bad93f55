// ELF parser, static call graph: call sites found through callbacks that read objdump's
// disassembly, callers and roots, and the stack usage of a function from its call frame
// instructions beside readelf.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
#include "elf_builder.h"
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
  std::istringstream In(TEST_RunTool(Tool + Path + "'"));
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
  std::istringstream In(TEST_RunTool("readelf -W --debug-dump=frames-interp '" + Path + "'"));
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

// A program made up here: functions of 0x10 bytes whose call sites the tables below give.
struct TB_FUNC {
  const char* sName;
  U64 Addr;
  U64 Size;
  I32 Stack; // what pfGetStackUsage says
};

std::map<U64, U64> s_Branches; // call site -> target
std::set<U64> s_IndirectCalls; // call sites without a known target
std::map<U32, I32> s_Stack;    // symbol index -> stack usage
std::vector<U64> s_IndirectRows;
std::vector<std::pair<std::string, U32>> s_GraphMsgs;

I32 _TableTarget(U64 Addr, U64* pTarget) {
  auto It = s_Branches.find(Addr);
  if (It == s_Branches.end()) return 1;
  *pTarget = It->second;
  return 0;
}

bool _TableIsCall(U64 Addr) {
  return s_IndirectCalls.count(Addr) != 0;
}

I32 _TableStack(U32 Sym) {
  auto It = s_Stack.find(Sym);
  return It == s_Stack.end() ? -1 : It->second;
}

U32 _TableIndirect(U32, U32, U32 Capacity, U64* paRows) {
  for (U32 i = 0; i < Capacity && i < s_IndirectRows.size() && paRows != nullptr; ++i)
    paRows[i] = s_IndirectRows[i];
  return (U32)s_IndirectRows.size();
}

const CALLGRAPH_OPS TABLE_OPS = {nullptr, _TableTarget, _TableIsCall, _TableStack, nullptr};

// Writes a file with the functions as symbols 1.. of one code section.
std::string _WriteProgram(const std::vector<TB_FUNC>& Funcs, const std::string& Name) {
  CElfBuilder B(true, false);
  B.Machine = EM_X86_64;
  U32 t = B.AddText(0x1000, 0x2000);
  std::vector<TB_SYM> Syms;
  for (const TB_FUNC& f : Funcs)
    Syms.push_back({f.sName, f.Addr, f.Size, STT_FUNC, STB_GLOBAL, (U16)t});
  B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab", Syms);
  return TB_WriteTemp(B.Build(), Name);
}

// The row of the function named; -1.
I32 _RowOf(ELF_FILE* pFile, const char* sName) {
  for (U32 i = 0; i < ELFP_GetNumElfSyms(pFile); ++i) {
    const char* s = ELFP_GetElfSymName(pFile, i);
    if (s != nullptr && strcmp(s, sName) == 0) return ELFP_CallGraphRowOfSym(i);
  }
  return -1;
}

std::vector<U64> _Items(const VEC_U64& v) {
  return std::vector<U64>(v.paItems, v.paItems + v.NumItems);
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

TEST_F(ElfpCallGraphTest, WalksFiguresPathsAndChoices) {
  // clang-format off
  std::vector<TB_FUNC> Funcs = {
    {"A",    0x1000, 0x10, 16}, // calls B twice and C
    {"B",    0x1010, 0x10,  8}, // calls D
    {"C",    0x1020, 0x10,  4}, // one call without a known target
    {"D",    0x1030, 0x10, 32}, // leaf
    {"M1",   0x1040, 0x10,  2}, // M1 and M2 call each other
    {"M2",   0x1050, 0x10,  2},
    {"Self", 0x1060, 0x10,  1}, // calls itself and jumps into the middle of D
    {"Big",  0x1070, 100000001, 0},
  };
  // clang-format on
  const U32 CHAIN = 33; // L0 calls L1 ... calls L32
  std::vector<std::string> Names;
  for (U32 i = 0; i < CHAIN; ++i)
    Names.push_back("L" + std::to_string(i));
  for (U32 i = 0; i < CHAIN; ++i)
    Funcs.push_back({Names[i].c_str(), 0x2000 + 0x10 * i, 0x10, 1});
  s_Branches = {{0x1000, 0x1010}, {0x1004, 0x1010}, {0x1008, 0x1020}, {0x1010, 0x1030},
                {0x1040, 0x1050}, {0x1050, 0x1040}, {0x1060, 0x1060}, {0x1064, 0x1034}};
  for (U32 i = 0; i + 1 < CHAIN; ++i)
    s_Branches[0x2000 + 0x10 * i + 2] = 0x2000 + 0x10 * (i + 1);
  s_IndirectCalls = {0x1024};
  s_Stack.clear();
  for (U32 i = 0; i < Funcs.size(); ++i)
    s_Stack[i + 1] = Funcs[i].Stack;
  s_GraphMsgs.clear();
  ELFP_CallGraph.pfMsg = [](const char* sText, U32 Flags) {
    s_GraphMsgs.push_back({sText, Flags});
  };

  ELF_FILE* pFile = ELFP_Open(_WriteProgram(Funcs, "callgraph").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  ASSERT_EQ(ELFP_BuildCallGraph(pFile, &TABLE_OPS), 0);
  ELFP_CallGraph.pfMsg = nullptr;
  const CALLGRAPH& G = ELFP_CallGraph;
  I32 A = _RowOf(pFile, "A"), B = _RowOf(pFile, "B"), C = _RowOf(pFile, "C"),
      D = _RowOf(pFile, "D"), M1 = _RowOf(pFile, "M1"), M2 = _RowOf(pFile, "M2"),
      Self = _RowOf(pFile, "Self"), Big = _RowOf(pFile, "Big"), L0 = _RowOf(pFile, "L0"),
      L30 = _RowOf(pFile, "L30"), L31 = _RowOf(pFile, "L31");
  for (I32 r : {A, B, C, D, M1, M2, Self, Big, L0, L30, L31})
    ASSERT_GE(r, 0);
  const CALLGRAPH_ROW *pA = &G.paRows[A], *pB = &G.paRows[B], *pC = &G.paRows[C],
                      *pD = &G.paRows[D];

  // Calls, callers and roots.
  EXPECT_EQ(_Items(pA->Callees), (std::vector<U64>{pB->SymIndex, pB->SymIndex, pC->SymIndex}));
  EXPECT_EQ(_Items(pA->CallSites), (std::vector<U64>{0x1000, 0x1004, 0x1008}));
  EXPECT_EQ(_Items(pB->Callers), (std::vector<U64>{pA->SymIndex, pA->SymIndex}));
  EXPECT_EQ(_Items(pC->Callees), (std::vector<U64>{UNRESOLVED}));
  EXPECT_TRUE(pC->bHasUnresolved);
  EXPECT_EQ(G.paRows[Self].Callees.NumItems, 0u) << "a call of itself, a jump into D's middle";
  EXPECT_EQ(_Items(pD->Roots), (std::vector<U64>{(U64)A}));
  EXPECT_EQ(G.paRows[M1].Roots.NumItems, 0u);
  EXPECT_FALSE(G.paRows[M1].bIsRoot);
  EXPECT_TRUE(pA->bIsRoot && G.paRows[Self].bIsRoot && G.paRows[L0].bIsRoot);
  EXPECT_EQ(G.NumRoots, 4u) << "A, Self, Big and L0";
  EXPECT_EQ(G.LastWalkedRow, -1);

  // The function over the size limit: a message and an empty range.
  ASSERT_EQ(s_GraphMsgs.size(), 1u);
  EXPECT_EQ(s_GraphMsgs[0].first,
            "function size invalid or exceeding limit for call graph analysis");
  EXPECT_EQ(s_GraphMsgs[0].second, 0x1Au);
  EXPECT_EQ(G.paRows[Big].FuncStart, 0u);
  EXPECT_EQ(G.paRows[Big].FuncEnd, 0u);

  // The depth walk from A.
  ASSERT_EQ(ELFP_CallGraphGetDepth(A), 0);
  const I32 NONE = -2147483647;
  EXPECT_EQ(pD->MaxStack, 32);
  EXPECT_EQ(pD->MaxStackComplete, 32);
  EXPECT_EQ(pD->MaxStackOpen, 32 + NONE) << "a leaf has no open chain";
  EXPECT_EQ(pB->MaxStack, 40);
  EXPECT_EQ(pC->MaxStack, 4);
  EXPECT_EQ(pC->MaxStackOpen, 4);
  EXPECT_EQ(pC->CgFlags, (U32)(CG_UNRESOLVED_BELOW | CG_OPEN_UNRESOLVED));
  EXPECT_EQ(pA->MaxStack, 56);
  EXPECT_EQ(pA->MaxStackComplete, 56);
  EXPECT_EQ(pA->MaxStackOpen, 20);
  EXPECT_EQ(pA->CgFlags, (U32)(CG_UNRESOLVED_BELOW | CG_OPEN_UNRESOLVED));
  EXPECT_EQ(pA->MaxCodeSize, 0x30u);
  EXPECT_EQ(pA->Levels, 2);
  EXPECT_EQ(pD->Levels, 0);

  // Mutual recursion, and a chain deeper than the limit.
  ASSERT_EQ(ELFP_CallGraphGetDepth(M1), 0);
  EXPECT_TRUE(G.paRows[M1].bRecursive);
  EXPECT_NE(G.paRows[M1].CgFlags & CG_RECURSION_BELOW, 0u);
  EXPECT_NE(G.paRows[M2].CgFlags & CG_OPEN_RECURSION, 0u);
  ASSERT_EQ(ELFP_CallGraphGetDepth(L0), 0);
  EXPECT_EQ(G.paRows[L30].CgFlags, (U32)(CG_LIMIT_BELOW | CG_OPEN_LIMIT));
  EXPECT_EQ(G.paRows[L0].CgFlags, (U32)(CG_LIMIT_BELOW | CG_OPEN_LIMIT));
  EXPECT_EQ(G.paRows[L0].Levels, 31);
  EXPECT_FALSE(G.paRows[L31].bDone) << "below the limit";

  // Paths and choices.
  U32 aPath[8] = {}, Visits = 0;
  EXPECT_EQ(ELFP_CallGraphFindPath(A, D, 0, &Visits, 8, aPath), 3);
  EXPECT_EQ(std::vector<U32>(aPath, aPath + 3), (std::vector<U32>{(U32)A, (U32)B, (U32)D}));
  EXPECT_EQ(ELFP_CallGraphFindPath(A, A, 0, &Visits, 8, aPath), 1);
  EXPECT_EQ(aPath[0], (U32)A);
  EXPECT_EQ(ELFP_CallGraphFindPath(A, M1, 0, &Visits, 8, aPath), 0);
  EXPECT_EQ(ELFP_CallGraphFindPath(A, D, 0, &Visits, 2, aPath), 0) << "too short";
  auto MaxStack = [](I32 Row) { return Row < 0 ? -1 : ELFP_CallGraph.paRows[Row].MaxStack; };
  EXPECT_EQ(ELFP_CallGraphPickCallee(A, MaxStack, 0, nullptr), 0) << "the first of equals";
  U32 Exclude = (U32)B;
  EXPECT_EQ(ELFP_CallGraphPickCallee(A, MaxStack, 1, &Exclude), 2);
  EXPECT_EQ(ELFP_CallGraphPickCallee(C, MaxStack, 0, nullptr), -1) << "no row";
  Visits = 0;
  EXPECT_EQ(ELFP_CallGraphFollowMax(A, MaxStack, 0, &Visits, 8, aPath), 2);
  EXPECT_EQ(std::vector<U32>(aPath, aPath + 2), (std::vector<U32>{(U32)B, (U32)D}));
  EXPECT_EQ(Visits, 2u);

  // Callee rows: an unresolved call is one unknown entry, or the rows the callback gives.
  U64* paList = nullptr;
  ASSERT_EQ(ELFP_CallGraphGetCallees(A, &paList), 3u);
  EXPECT_EQ(std::vector<U64>(paList, paList + 3), (std::vector<U64>{(U64)B, (U64)B, (U64)C}));
  free(paList);
  ASSERT_EQ(ELFP_CallGraphGetCallees(C, &paList), 1u);
  EXPECT_EQ(paList[0], UNRESOLVED);
  free(paList);
  EXPECT_EQ(ELFP_CallGraphGetCallees(D, &paList), 0u);
  EXPECT_EQ(paList, nullptr);
  CALLGRAPH_OPS Ops = TABLE_OPS;
  Ops.pfGetIndirectTargets = _TableIndirect;
  s_IndirectRows = {(U64)D, (U64)B};
  ASSERT_EQ(ELFP_BuildCallGraph(pFile, &Ops), 0);
  ASSERT_EQ(ELFP_CallGraphGetCallees(C, &paList), 2u);
  EXPECT_EQ(std::vector<U64>(paList, paList + 2), s_IndirectRows);
  free(paList);
}

TEST_F(ElfpCallGraphTest, GraphOfAFileThatIsNotTheCurrentOne) {
  // The graph's file has many more symbols than the file opened after it: the symbol map
  // follows the graph's file.
  std::string Path = HostFixture("cpp_prog");
  ELF_FILE* pGraphFile = ELFP_Open(Path.c_str(), true);
  ASSERT_NE(pGraphFile, nullptr);
  ELF_FILE* pSmall = ELFP_Open(_WriteProgram({{"only", 0x1000, 0x10, 0}}, "small").c_str(), false);
  ASSERT_NE(pSmall, nullptr);
  ASSERT_EQ(ELFP_GetCurFile(), pSmall);
  ASSERT_GT(ELFP_GetNumElfSyms(pGraphFile), ELFP_GetNumElfSyms(pSmall) + 10);
  _ReadObjdump(Path);
  ASSERT_EQ(ELFP_BuildCallGraph(pGraphFile, &OBJDUMP_OPS), 0);
  const CALLGRAPH& G = ELFP_CallGraph;
  EXPECT_EQ(G.NumSymToRow, ELFP_GetNumElfSyms(pGraphFile));
  U32 Calls = 0;
  for (U32 Row = 0; Row < G.NumRows; ++Row) {
    EXPECT_EQ(ELFP_CallGraphRowOfSym(G.paRows[Row].SymIndex), (I32)Row);
    Calls += (U32)G.paRows[Row].Callees.NumItems;
  }
  EXPECT_GT(Calls, 5u);
  EXPECT_EQ(ELFP_BuildCallGraph(nullptr, &OBJDUMP_OPS), -1);
  EXPECT_EQ(G.NumRows, 0u);
}

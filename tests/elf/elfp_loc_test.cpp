// Location descriptions: the location lists of optimised fixtures set beside readelf and
// llvm-dwarfdump at PCs inside and outside every entry, and the translation of single
// operations from expressions built here.

#include <algorithm>
#include <map>
#include <sstream>

// GCC 12 warns about its own std::regex internals at -O1 (a known false report).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "dwarf/dwarf_builder.h"
#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_loc.h"
#include "elf/elfmsg.h"
#include "elf/elfp_die.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_locops.h"
#include "elf/elfp_priv.h"
#include "elfp_test_util.h"

namespace {

// ---- Expressions as the reference tools print them ----------------------------------------------

// One operation: its name, its numeric operands, and the operations of a nested expression.
struct REF_OP {
  std::string Name;          // "DW_OP_..."
  std::vector<I64> Operands; // numbers in print order (register names dropped)
  std::vector<REF_OP> Nested;
};

// One list entry: [Begin, End) and its expression.
struct REF_ENTRY {
  U64 Begin;
  U64 End;
  std::vector<REF_OP> Ops;
};

// The location list of one DIE.
struct REF_LIST {
  U64 DieOffset;                  // the DIE in ".debug_info"
  std::vector<REF_ENTRY> Entries; // in list order
};

// Splits at separators outside parentheses.
std::vector<std::string> SplitTop(const std::string& s, char Sep) {
  std::vector<std::string> Parts(1);
  int Depth = 0;
  for (char c : s) {
    Depth += (c == '(') - (c == ')');
    if (c == Sep && Depth == 0)
      Parts.emplace_back();
    else
      Parts.back() += c;
  }
  return Parts;
}

// readelf: "DW_OP_breg7 (rsp): 8", "DW_OP_addr: 404010", "DW_OP_entry_value: (DW_OP_reg5 (rdi))";
// llvm-dwarfdump: "DW_OP_breg7 RSP+8", "DW_OP_piece 0x4", "DW_OP_entry_value(DW_OP_reg5 RDI)".
std::vector<REF_OP> ParseOps(const std::string& Text, bool Llvm) {
  static const std::regex Op(R"(^\s*(DW_OP_\w+):?(.*)$)");
  static const std::regex ReadelfReg(R"(\([a-z][a-z0-9]*\))");
  static const std::regex LlvmReg(R"(\b[A-Z][A-Z0-9]*\b)");
  static const std::regex Number(R"([-+]?(0x[0-9a-fA-F]+|[0-9]+))");
  std::vector<REF_OP> Ops;
  for (const std::string& Part : SplitTop(Text, Llvm ? ',' : ';')) {
    std::smatch m;
    if (!std::regex_match(Part, m, Op)) continue;
    REF_OP r{m[1], {}, {}};
    std::string Rest = m[2];
    size_t Open = Rest.find('(');
    if (Open != std::string::npos && Rest.find("DW_OP_", Open) != std::string::npos) {
      r.Nested = ParseOps(Rest.substr(Open + 1, Rest.rfind(')') - Open - 1), Llvm);
    } else if (r.Name == "DW_OP_addr" && !Llvm) {
      r.Operands.push_back((I64)std::stoull(Rest, nullptr, 16));
    } else {
      Rest = std::regex_replace(Rest, Llvm ? LlvmReg : ReadelfReg, " ");
      for (std::sregex_iterator i(Rest.begin(), Rest.end(), Number), e; i != e; ++i)
        r.Operands.push_back((I64)std::stoll(i->str(), nullptr, 0));
    }
    Ops.push_back(r);
  }
  return Ops;
}

// Location lists of DW_AT_location and DW_AT_frame_base by readelf: the DIEs from
// --debug-dump=info, the entries (absolute ranges) from --debug-dump=loc.
std::vector<REF_LIST> ReadelfLists(const std::string& Path) {
  static const std::regex Die(R"(^\s*<\d+><([0-9a-f]+)>:)");
  static const std::regex Attr(
      R"(DW_AT_(location|frame_base)\s*: 0x([0-9a-f]+) \(location list\))");
  static const std::regex Entry(R"(^\s+([0-9a-f]{8}) (.*)$)");
  static const std::regex Range(R"(^\s*([0-9a-f]+) ([0-9a-f]+) \((.*)\)\s*$)");
  // Entries by offset; an entry-less marker at the offset of each list end.
  std::map<U64, std::pair<bool, REF_ENTRY>> Section;
  std::istringstream Loc(TEST_RunTool("readelf --debug-dump=loc '" + Path + "'"));
  std::string Line, Next;
  while (std::getline(Loc, Line)) {
    std::smatch m, r;
    if (!std::regex_match(Line, m, Entry)) continue;
    U64 Offset = std::stoull(m[1], nullptr, 16);
    std::string Rest = m[2];
    if (Rest.find("<End of list>") != std::string::npos) {
      Section[Offset] = {false, {}};
      continue;
    }
    if (Rest.find("views at") != std::string::npos) {
      std::getline(Loc, Next);
      Rest = Next;
    } else if (Rest.find("view pair") != std::string::npos ||
               Rest.find("base address") != std::string::npos) {
      continue;
    }
    if (!std::regex_match(Rest, r, Range)) continue;
    Section[Offset] = {true, REF_ENTRY{std::stoull(r[1], nullptr, 16),
                                       std::stoull(r[2], nullptr, 16), ParseOps(r[3], false)}};
  }
  std::vector<REF_LIST> Lists;
  std::istringstream Info(TEST_RunTool("readelf --debug-dump=info '" + Path + "'"));
  U64 DieOffset = 0;
  while (std::getline(Info, Line)) {
    std::smatch m;
    if (std::regex_search(Line, m, Die)) DieOffset = std::stoull(m[1], nullptr, 16);
    if (!std::regex_search(Line, m, Attr)) continue;
    REF_LIST List{DieOffset, {}};
    for (auto it = Section.lower_bound(std::stoull(m[2], nullptr, 16));
         it != Section.end() && it->second.first; ++it) {
      List.Entries.push_back(it->second.second);
    }
    Lists.push_back(List);
  }
  return Lists;
}

// The same from the lists llvm-dwarfdump resolves under each attribute of --debug-info.
std::vector<REF_LIST> LlvmLists(const std::string& Path) {
  static const std::regex Die(R"(^0x([0-9a-f]+):\s+DW_TAG_)");
  static const std::regex Range(R"(^\s+\[0x([0-9a-f]+), 0x([0-9a-f]+)\): (.*)$)");
  std::vector<REF_LIST> Lists;
  std::istringstream In(TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + Path + "'"));
  std::string Line;
  U64 DieOffset = 0;
  bool InList = false;
  while (std::getline(In, Line)) {
    std::smatch m;
    if (std::regex_search(Line, m, Die)) DieOffset = std::stoull(m[1], nullptr, 16);
    if ((Line.find("DW_AT_location") != std::string::npos ||
         Line.find("DW_AT_frame_base") != std::string::npos) &&
        Line.find("loclist") != std::string::npos) {
      Lists.push_back({DieOffset, {}});
      InList = true;
      continue;
    }
    if (!InList || !std::regex_match(Line, m, Range)) {
      InList = false;
      continue;
    }
    std::string Ops = m[3];
    // The last entry carries the attribute's closing parenthesis.
    while (std::count(Ops.begin(), Ops.end(), ')') > std::count(Ops.begin(), Ops.end(), '('))
      Ops.pop_back();
    Lists.back().Entries.push_back(
        {std::stoull(m[1], nullptr, 16), std::stoull(m[2], nullptr, 16), ParseOps(Ops, true)});
  }
  return Lists;
}

// ---- The description an expression must give ---------------------------------------------------

// What one printed expression must become, and the warnings on the way; Known is false for
// an operation this reading of the tools' text does not cover.
struct EXPECTED_LOC {
  ELF_SYM_LOC Loc = {};
  std::vector<I32> Warnings;
  bool Known = true;
};

// Cfa: the first piece of the CFA rule at the PC, which DW_OP_call_frame_cfa gives.
EXPECTED_LOC Expect(const std::vector<REF_OP>& Ops, bool FrameBase, const ELF_LOC_PIECE& Cfa);

// The piece of one operation; false for one that makes none.
bool ExpectPiece(const REF_OP& Op, bool FrameBase, const ELF_LOC_PIECE& Cfa, ELF_LOC_PIECE* p,
                 EXPECTED_LOC* pE) {
  static const std::regex Numbered(R"(DW_OP_(b?reg|lit)(\d+))");
  static const std::regex Const(R"(DW_OP_const(\d[us]|u|s))");
  auto Operand = [&Op](size_t i) { return i < Op.Operands.size() ? Op.Operands[i] : 0; };
  std::smatch m;
  *p = {};
  if (std::regex_match(Op.Name, m, Numbered)) {
    if (m[1] == "lit") return false;
    U32 Reg = (U32)std::stoul(m[2]);
    if (m[1] == "reg") {
      p->Kind = LOC_REG;
      p->Reg = Reg;
    } else if (FrameBase) {
      *p = ELF_LOC_PIECE{LOC_REG_OFFSET, 0, 0, Reg, Operand(0), 0, 0, 0, 0, 0};
    } else {
      *p = ELF_LOC_PIECE{LOC_MEM_REG_OFFSET, 0, 0, 0, 0, 0, LOC_REG_OFFSET, 0, Reg, Operand(0)};
    }
  } else if (std::regex_match(Op.Name, m, Const)) {
    p->Kind = LOC_CONST;
    p->Value = (U64)Operand(0);
  } else if (Op.Name == "DW_OP_regx" || Op.Name.find("regval_type") != std::string::npos) {
    p->Kind = LOC_REG;
    p->Reg = (U32)Operand(0);
  } else if (Op.Name == "DW_OP_addr") {
    p->Kind = LOC_ADDR;
    p->Addr = (U64)Operand(0);
  } else if (Op.Name == "DW_OP_fbreg") {
    p->Kind = LOC_MEM_BP_OFFSET;
    p->Offset = Operand(0);
  } else if (Op.Name == "DW_OP_plus_uconst") {
    p->Kind = LOC_PARENT_LOC_OFFSET;
    p->Offset = Operand(0);
  } else if (Op.Name == "DW_OP_call_frame_cfa") {
    *p = Cfa;
  } else if (Op.Name.find("entry_value") != std::string::npos) {
    EXPECTED_LOC Inner = Expect(Op.Nested, FrameBase, Cfa);
    pE->Known &= Inner.Known;
    if (Inner.Loc.NumPieces == 0) {
      pE->Warnings.push_back(ELFP_MSG_ENTRY_VALUE);
      return true;
    }
    const ELF_LOC_PIECE& f = Inner.Loc.aPieces[0];
    *p = ELF_LOC_PIECE{LOC_ENTRY_VALUE, 0, 0, 0, 0, 0, f.Kind, f.Addr, f.Reg, f.Offset};
  } else {
    // Operations that need more than the printed text (index forms, typed constants).
    for (const char* s : {"addrx", "constx", "index", "const_type", "implicit_value"})
      pE->Known &= Op.Name.find(s) == std::string::npos;
    return false;
  }
  return true;
}

// The combination: at most two pieces, DW_OP_piece sizes, a folded DW_OP_plus_uconst, and a
// closing DW_OP_stack_value.
EXPECTED_LOC Expect(const std::vector<REF_OP>& Ops, bool FrameBase, const ELF_LOC_PIECE& Cfa) {
  EXPECTED_LOC e;
  U32 n = 0;
  for (const REF_OP& Op : Ops) {
    ELF_LOC_PIECE Piece;
    if (!ExpectPiece(Op, FrameBase, Cfa, &Piece, &e)) {
      if (Op.Name == "DW_OP_piece" && n > 0) e.Loc.aPieces[n - 1].Size = (U64)Op.Operands.at(0);
      if (Op.Name == "DW_OP_bit_piece") e.Warnings.push_back(ELFP_MSG_LOC_UNALIGNED_PIECE);
      if (Op.Name != "DW_OP_piece" && Op.Name != "DW_OP_bit_piece" &&
          Op.Name != "DW_OP_stack_value") {
        e.Warnings.push_back(ELFP_MSG_LOC_PARSE_FAILED);
      }
      continue;
    }
    if (n == 2) {
      e.Warnings.push_back(ELFP_MSG_LOC_TOO_MANY_PARTS);
      break;
    }
    e.Loc.aPieces[n++] = Piece;
  }
  e.Loc.NumPieces = n;
  ELF_LOC_PIECE& First = e.Loc.aPieces[0];
  if (n == 2 && e.Loc.aPieces[1].Kind == LOC_PARENT_LOC_OFFSET) {
    I64 Offset = e.Loc.aPieces[1].Offset;
    if (First.Kind == LOC_ADDR) {
      First.Addr += (U64)Offset;
    } else if (First.Kind == LOC_REG) {
      First.Kind = LOC_REG_OFFSET;
      First.Offset = Offset;
    } else {
      First.Offset += Offset;
    }
    e.Loc.NumPieces = 1;
  }
  if (!Ops.empty() && Ops.back().Name == "DW_OP_stack_value" && e.Loc.NumPieces == 1 &&
      First.Kind != LOC_ENTRY_VALUE) {
    if (First.Kind != LOC_MEM_REG_OFFSET) {
      First.SubKind = First.Kind;
      First.SubAddr = First.Addr;
      First.SubReg = First.Reg;
      First.SubOffset = First.Offset;
    }
    First.Kind = LOC_STACK_VALUE;
  }
  return e;
}

std::string Describe(const ELF_SYM_LOC& Loc) {
  std::ostringstream s;
  s << Loc.NumPieces << " pieces";
  for (U32 i = 0; i < Loc.NumPieces && i < 2; ++i) {
    const ELF_LOC_PIECE& p = Loc.aPieces[i];
    s << " {kind " << p.Kind << " addr 0x" << std::hex << p.Addr << std::dec << " size " << p.Size
      << " reg " << p.Reg << " off " << p.Offset << " value " << p.Value << " sub " << p.SubKind
      << "/0x" << std::hex << p.SubAddr << std::dec << "/" << p.SubReg << "/" << p.SubOffset << "}";
  }
  return s.str();
}

bool Same(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
  return Describe(a) == Describe(b);
}

// The entry that holds a PC: [Begin, End), the first in list order; an entry whose ends are
// equal holds none.
const REF_ENTRY* EntryAt(const REF_LIST& List, U64 Pc) {
  for (const REF_ENTRY& e : List.Entries) {
    if (e.Begin <= Pc && Pc < e.End) return &e;
  }
  return nullptr;
}

class ElfpLocTest : public CElfpTest {
protected:
  // Every list of the file at the first and last PC of each entry and just outside it: the
  // description of the entry that holds the PC with its warnings, the empty one outside.
  void CheckLists(const std::string& Path, const std::vector<REF_LIST>& Lists) {
    ASSERT_FALSE(Lists.empty());
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
    ASSERT_NE(pFile, nullptr);
    TakeMsgs();
    U32 Inside = 0, Outside = 0;
    for (const REF_LIST& List : Lists) {
      SCOPED_TRACE("DIE 0x" + ToHex(List.DieOffset));
      DWARF_DIE* pDie = ELFP_FindDie(pFile, List.DieOffset, 1);
      ASSERT_NE(pDie, nullptr);
      bool FrameBase = _ELFP_DieTag(pDie) == DW_TAG_subprogram;
      std::vector<U64> Pcs;
      for (const REF_ENTRY& e : List.Entries) {
        for (U64 Pc : {e.Begin, e.End - 1, e.Begin - 1, e.End}) {
          if (Pc != 0 && Pc != ~0ull) Pcs.push_back(Pc);
        }
      }
      for (U64 Pc : Pcs) {
        SCOPED_TRACE("PC 0x" + ToHex(Pc));
        const REF_ENTRY* pEntry = EntryAt(List, Pc);
        EXPECTED_LOC e;
        ELF_SYM_LOC Cfa;
        _ELFP_GetCfaRuleAtPC(&Cfa, pFile, Pc);
        TakeMsgs(); // a PC without call frame information
        if (pEntry != nullptr) e = Expect(pEntry->Ops, FrameBase, Cfa.aPieces[0]);
        if (!e.Known) continue;
        ELF_SYM_LOC Loc;
        ELFP_GetSymLoc(&Loc, _ELFP_MakeDieHandle(pFile, pDie), Pc);
        EXPECT_TRUE(Same(Loc, e.Loc)) << Describe(Loc) << " expected " << Describe(e.Loc);
        std::vector<I32> Codes;
        for (const TEST_MSG& m : TakeMsgs())
          Codes.push_back(m.Code);
        EXPECT_EQ(Codes, e.Warnings);
        ++(pEntry != nullptr ? Inside : Outside);
      }
    }
    EXPECT_GT(Inside, 20u);
    EXPECT_GT(Outside, 5u);
    ELFP_Close(pFile);
  }

  static std::string ToHex(U64 v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
  }
};

// ---- Location lists of optimised code -----------------------------------------------------------

TEST_F(ElfpLocTest, GccListsMatchReadelfAtEveryEntry) {
  for (const std::string& Path : {HostFixture("c_o2"), HostFixture("c_o2_dwarf4"),
                                  std::string(TAVIO_SIM_FIXTURES) + "/values_m3_O2.elf",
                                  std::string(TAVIO_SIM_FIXTURES) + "/values_m3_O2_dw4.elf"}) {
    SCOPED_TRACE(Path);
    CheckLists(Path, ReadelfLists(Path));
  }
}

// readelf does not resolve clang's DW_FORM_loclistx; llvm-dwarfdump does.
TEST_F(ElfpLocTest, ClangListsMatchLlvmDwarfdumpAtEveryEntry) {
  std::string Path = std::string(TAVIO_DWARF_FIXTURES) + "/clang_dwarf5_o2";
  CheckLists(Path, LlvmLists(Path));
}

// ---- Single operations, on expressions built here ----------------------------------------------

// An expression: operation codes and their encoded operands.
struct EXPR {
  std::vector<U8> Bytes;
  EXPR& Op(U8 Code) {
    Bytes.push_back(Code);
    return *this;
  }
  EXPR& U(U64 v) {
    CDwarfBuilder::PutUleb(&Bytes, v);
    return *this;
  }
  EXPR& S(I64 v) {
    CDwarfBuilder::PutSleb(&Bytes, v);
    return *this;
  }
  EXPR& Addr(U64 v) {
    for (U32 i = 0; i < 8; ++i)
      Bytes.push_back((U8)(v >> (8 * i)));
    return *this;
  }
  EXPR& Block(const EXPR& e) {
    U(e.Bytes.size());
    Bytes.insert(Bytes.end(), e.Bytes.begin(), e.Bytes.end());
    return *this;
  }
};

// One case: an expression in DW_AT_location (or a function's DW_AT_frame_base), the
// description and the warnings it must give at a PC below the unit's low PC.
struct OP_CASE {
  const char* sName;
  EXPR Expr;
  bool FrameBase;
  ELF_SYM_LOC Loc;
  std::vector<I32> Warnings;
};

ELF_SYM_LOC Pieces(std::initializer_list<ELF_LOC_PIECE> l) {
  ELF_SYM_LOC Loc = {};
  for (const ELF_LOC_PIECE& p : l)
    Loc.aPieces[Loc.NumPieces++] = p;
  return Loc;
}

const U64 A = 0x404010; // an address

// clang-format off
std::vector<OP_CASE> OpCases() {
  const ELF_LOC_PIECE Reg0{LOC_REG, 0, 4, 0, 0, 0, 0, 0, 0, 0};
  const ELF_LOC_PIECE Reg1{LOC_REG, 0, 4, 1, 0, 0, 0, 0, 0, 0};
  return {
    {"register", EXPR().Op(DW_OP_reg3), false, Pieces({{LOC_REG, 0, 0, 3, 0, 0, 0, 0, 0, 0}}), {}},
    {"base register in a location", EXPR().Op(DW_OP_breg13).S(8), false,
     Pieces({{LOC_MEM_REG_OFFSET, 0, 0, 0, 0, 0, LOC_REG_OFFSET, 0, 13, 8}}), {}},
    {"base register in a frame base", EXPR().Op(DW_OP_breg13).S(8), true,
     Pieces({{LOC_REG_OFFSET, 0, 0, 13, 8, 0, 0, 0, 0, 0}}), {}},
    {"register x in a frame base", EXPR().Op(DW_OP_regx).U(40), true,
     Pieces({{LOC_REG, 0, 0, 40, 0, 0, 0, 0, 0, 0}}), {}},
    {"address plus offset", EXPR().Op(DW_OP_addr).Addr(A).Op(DW_OP_plus_uconst).U(4), false,
     Pieces({{LOC_ADDR, A + 4, 0, 0, 0, 0, 0, 0, 0, 0}}), {}},
    {"register plus offset", EXPR().Op(DW_OP_reg3).Op(DW_OP_plus_uconst).U(4), false,
     Pieces({{LOC_REG_OFFSET, 0, 0, 3, 4, 0, 0, 0, 0, 0}}), {}},
    {"frame base offset", EXPR().Op(DW_OP_fbreg).S(-20), false,
     Pieces({{LOC_MEM_BP_OFFSET, 0, 0, 0, -20, 0, 0, 0, 0, 0}}), {}},
    // Without call frame information at the PC the CFA's piece stays empty.
    {"call frame address", EXPR().Op(DW_OP_call_frame_cfa), true,
     Pieces({{LOC_NONE, 0, 0, 0, 0, 0, 0, 0, 0, 0}}), {}},
    {"two register pieces",
     EXPR().Op(DW_OP_reg0).Op(DW_OP_piece).U(4).Op(DW_OP_reg1).Op(DW_OP_piece).U(4), false,
     Pieces({Reg0, Reg1}), {}},
    {"a third piece is dropped",
     EXPR().Op(DW_OP_reg0).Op(DW_OP_piece).U(4).Op(DW_OP_reg1).Op(DW_OP_piece).U(4)
         .Op(DW_OP_reg2).Op(DW_OP_piece).U(4), false,
     Pieces({Reg0, Reg1}), {ELFP_MSG_LOC_TOO_MANY_PARTS}},
    {"literal", EXPR().Op(DW_OP_lit0), false, {}, {ELFP_MSG_LOC_PARSE_FAILED}},
    {"bit piece", EXPR().Op(DW_OP_reg0).Op(DW_OP_bit_piece).U(3).U(0), false,
     Pieces({{LOC_REG, 0, 0, 0, 0, 0, 0, 0, 0, 0}}), {ELFP_MSG_LOC_UNALIGNED_PIECE}},
    {"constant value", EXPR().Op(DW_OP_constu).U(5).Op(DW_OP_stack_value), false,
     Pieces({{LOC_STACK_VALUE, 0, 0, 0, 0, 5, LOC_CONST, 0, 0, 0}}), {}},
    {"register plus offset value", EXPR().Op(DW_OP_breg7).S(8).Op(DW_OP_stack_value), false,
     Pieces({{LOC_STACK_VALUE, 0, 0, 0, 0, 0, LOC_REG_OFFSET, 0, 7, 8}}), {}},
    {"entry value", EXPR().Op(DW_OP_entry_value).Block(EXPR().Op(DW_OP_reg5))
         .Op(DW_OP_stack_value), false,
     Pieces({{LOC_ENTRY_VALUE, 0, 0, 0, 0, 0, LOC_REG, 0, 5, 0}}), {}},
    {"entry value without a location", EXPR().Op(DW_OP_entry_value).Block(EXPR().Op(DW_OP_lit1)),
     false, Pieces({{}}), {ELFP_MSG_LOC_PARSE_FAILED, ELFP_MSG_ENTRY_VALUE}},
    {"implicit value of 12 bytes", EXPR().Op(DW_OP_implicit_value).U(12).Addr(0x0807060504030201)
         .Op(9).Op(10).Op(11).Op(12), false,
     Pieces({{LOC_CONST, 0, 12, 0, 0, 0x0807060504030201, 0, 0, 0, 0}}),
     {ELFP_MSG_IMPLICIT_VALUE_SIZE}},
    {"register and memory", EXPR().Op(DW_OP_reg0).Op(DW_OP_piece).U(4).Op(DW_OP_addr).Addr(A)
         .Op(DW_OP_piece).U(4), false,
     Pieces({Reg0, {LOC_ADDR, A, 4, 0, 0, 0, 0, 0, 0, 0}}), {}},
  };
}
// clang-format on

TEST_F(ElfpLocTest, OperationsBecomePieces) {
  std::vector<OP_CASE> Cases = OpCases();
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(
      1, DW_TAG_compile_unit, true,
      {{DW_AT_name, DW_FORM_string}, {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_data8}});
  B.Abbrev(2, DW_TAG_variable, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_location, DW_FORM_exprloc}});
  B.Abbrev(3, DW_TAG_subprogram, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_frame_base, DW_FORM_exprloc}});
  B.Abbrev(4, DW_TAG_union_type, true,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, DW_FORM_data1}});
  B.Abbrev(5, DW_TAG_structure_type, true,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, DW_FORM_data1}});
  B.Abbrev(6, DW_TAG_member, false, {{DW_AT_name, DW_FORM_string}});
  B.Abbrev(7, DW_TAG_member, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_data_member_location, DW_FORM_data1}});
  B.EndAbbrevTable();
  B.BeginUnit(4, 8, 0);
  B.Uleb(1).Text("ops.c").Fixed(0x401000, 8).Fixed(0x100, 8);
  std::vector<U64> Offsets;
  for (const OP_CASE& c : Cases) {
    Offsets.push_back(B.Pos());
    B.Uleb(c.FrameBase ? 3 : 2).Text(c.sName).Uleb(c.Expr.Bytes.size()).Bytes(c.Expr.Bytes);
  }
  U64 UnionMember = 0, StructMember = 0;
  B.Uleb(4).Text("either").Fixed(4, 1);
  UnionMember = B.Pos();
  B.Uleb(6).Text("i").Uleb(0);
  B.Uleb(5).Text("pair").Fixed(8, 1);
  B.Uleb(7).Text("first").Fixed(0, 1);
  StructMember = B.Pos();
  B.Uleb(7).Text("second").Fixed(6, 1).Uleb(0);
  B.Uleb(0);
  B.EndUnit();
  ELF_FILE* pFile = ELFP_Open(B.WriteElf("ops").c_str(), true);
  ASSERT_NE(pFile, nullptr);
  TakeMsgs();
  for (size_t i = 0; i < Cases.size(); ++i) {
    SCOPED_TRACE(Cases[i].sName);
    DWARF_DIE* pDie = ELFP_FindDie(pFile, Offsets[i], 1);
    ASSERT_NE(pDie, nullptr);
    // A single expression applies at every PC, also below its unit's low PC.
    for (U64 Pc : {0x10ull, 0x401080ull}) {
      ELF_SYM_LOC Loc;
      ELFP_GetSymLoc(&Loc, _ELFP_MakeDieHandle(pFile, pDie), Pc);
      EXPECT_TRUE(Same(Loc, Cases[i].Loc))
          << Describe(Loc) << " expected " << Describe(Cases[i].Loc);
      std::vector<I32> Codes;
      for (const TEST_MSG& m : TakeMsgs())
        Codes.push_back(m.Code);
      EXPECT_EQ(Codes, Cases[i].Warnings);
    }
  }
  // The predicates of a register piece beside a memory piece.
  ELF_SYM_LOC Mixed = Cases.back().Loc;
  EXPECT_TRUE(ELFP_LocIsMixed(&Mixed));
  EXPECT_FALSE(ELFP_LocIsInMemory(&Mixed));
  EXPECT_FALSE(ELFP_LocIsInRegisters(&Mixed));
  EXPECT_TRUE(ELFP_LocIsFrameIndependent(&Mixed));
  // A union member without a location lies at offset 0; a DWARF 4 constant is the offset.
  for (auto m : {std::make_pair(UnionMember, 0ull), std::make_pair(StructMember, 6ull)}) {
    DWARF_DIE* pMember = ELFP_FindDie(pFile, m.first, 1);
    ASSERT_NE(pMember, nullptr);
    ELF_SYM_LOC Loc;
    ELFP_GetSymLoc(&Loc, _ELFP_MakeDieHandle(pFile, pMember), 0);
    ASSERT_EQ(Loc.NumPieces, 1u);
    EXPECT_EQ(Loc.aPieces[0].Kind, (U32)LOC_PARENT_LOC_OFFSET);
    EXPECT_EQ(ELFP_GetMemberOffset(pMember), m.second);
  }
  // A list entry whose ends are equal holds no PC (GCC leaves such [a, a) entries before the
  // one that holds a): alone it gives no location there, before another entry that one's.
  DWARF_LOC Op = {DW_OP_reg1, 0, 0, 0};
  DWARF_LOC NextOp = {DW_OP_reg2, 0, 0, 0};
  DWARF_LOCDESC Empty = {0x401010, 0x401010, 1, &Op};
  DWARF_LOCDESC Next = {0x401010, 0x401014, 1, &NextOp};
  DWARF_LOCDESC* apDescs[] = {&Empty, &Next};
  ELF_SYM_LOC Loc;
  DWARF_UNIT* pUnit = ELFP_FindDie(pFile, Offsets[0], 1)->pUnit;
  EXPECT_EQ(
      _ELFP_SelectLocEntry(pFile->pDwarf, pUnit, 1, apDescs, 0x401010, 0, DW_AT_location, &Loc),
      -1);
  EXPECT_EQ(Loc.NumPieces, 0u);
  EXPECT_EQ(
      _ELFP_SelectLocEntry(pFile->pDwarf, pUnit, 2, apDescs, 0x401010, 0, DW_AT_location, &Loc), 0);
  EXPECT_EQ(Loc.aPieces[0].Reg, 2u);
  EXPECT_EQ(
      _ELFP_SelectLocEntry(pFile->pDwarf, pUnit, 2, apDescs, 0x401014, 0, DW_AT_location, &Loc),
      -1);
  EXPECT_EQ(Loc.NumPieces, 0u);
  ELFP_Close(pFile);
}

// ---- Operations at a PC and values passed at call sites ----------------------------------------

// The record describes operations only where each piece follows the operation it sizes: an
// empty piece would size the wrong one or be dropped.
TEST(ElfpLocOpsFit, PiecesFollowTheirOperation) {
  const DWARF_LOC Reg0 = {DW_OP_reg0, 0, 0, 0}, Reg1 = {DW_OP_reg1, 0, 0, 0};
  const DWARF_LOC Piece = {DW_OP_piece, 4, 0, 0}, Plus = {DW_OP_plus_uconst, 8, 0, 0};
  const DWARF_LOC Fb = {DW_OP_fbreg, 0, 0, 0};
  struct CASE {
    const char* sName;
    std::vector<DWARF_LOC> Ops;
    bool Fit;
  };
  const CASE aCases[] = {
      {"one register", {Reg0}, true},
      {"two pieces", {Reg0, Piece, Reg1, Piece}, true},
      {"an offset folded into the first", {Fb, Plus}, true},
      {"empty first piece", {Piece, Reg1, Piece}, false},
      {"empty second piece", {Reg0, Piece, Piece}, false},
      {"piece after a folded offset", {Fb, Plus, Piece}, false},
      {"three pieces", {Reg0, Piece, Reg1, Piece, Reg0, Piece}, false},
  };
  for (const CASE& c : aCases)
    EXPECT_EQ(c.Fit, ELFP_LocOpsFitRecord(c.Ops.data(), (U32)c.Ops.size())) << c.sName;
}

std::string OpName(U8 Code) {
  const char* sName = "?";
  _dwarf_op_name(Code, &sName);
  return sName;
}

// Names and first operands of the operations, as the tools print them (a nested expression's
// operand, its length, is left out).
std::string OpsText(const DWARF_LOC* paOps, I32 n, const std::vector<REF_OP>& Ref) {
  std::ostringstream s;
  for (I32 i = 0; i < n; ++i) {
    s << OpName(paOps[i].Op);
    const bool Nested = i < (I32)Ref.size() && !Ref[i].Nested.empty();
    if (i < (I32)Ref.size() && !Ref[i].Operands.empty() && !Nested)
      s << " " << (I64)paOps[i].Operand1;
    s << "; ";
  }
  return s.str();
}

std::string RefText(const std::vector<REF_OP>& Ref) {
  std::ostringstream s;
  for (const REF_OP& r : Ref) {
    s << r.Name;
    if (!r.Operands.empty() && r.Nested.empty()) s << " " << r.Operands[0];
    s << "; ";
  }
  return s.str();
}

// The operations at the first PC of every list entry of a variable are the entry's that readelf
// prints; the record takes only plain ones (no computed or entry value).
TEST_F(ElfpLocTest, OperationsAtPcMatchReadelf) {
  for (const std::string& Path :
       {HostFixture("c_o2"), std::string(TAVIO_SIM_FIXTURES) + "/values_m3_O2.elf",
        std::string(TAVIO_SIM_FIXTURES) + "/values_m3_O2_dw4.elf"}) {
    SCOPED_TRACE(Path);
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
    ASSERT_NE(pFile, nullptr);
    U32 Checked = 0, Computed = 0;
    for (const REF_LIST& List : ReadelfLists(Path)) {
      DWARF_DIE* pDie = ELFP_FindDie(pFile, List.DieOffset, 1);
      ASSERT_NE(pDie, nullptr);
      if (_ELFP_DieTag(pDie) == DW_TAG_subprogram) continue;
      for (const REF_ENTRY& e : List.Entries) {
        const REF_ENTRY* pAt = EntryAt(List, e.Begin);
        DWARF_LOC aOps[ELF_MAX_LOC_OPS];
        const I32 n =
            ELFP_GetSymLocOps(_ELFP_MakeDieHandle(pFile, pDie), e.Begin, aOps, ELF_MAX_LOC_OPS);
        if (pAt == nullptr) { // an empty entry that no other entry's range covers: none here
          EXPECT_LE(n, 0) << "DIE 0x" << ToHex(List.DieOffset) << " PC 0x" << ToHex(e.Begin);
          continue;
        }
        ASSERT_EQ(RefText(pAt->Ops), OpsText(aOps, n, pAt->Ops))
            << "DIE 0x" << ToHex(List.DieOffset) << " PC 0x" << ToHex(e.Begin);
        const bool Plain = std::none_of(pAt->Ops.begin(), pAt->Ops.end(), [](const REF_OP& r) {
          return r.Name == "DW_OP_stack_value" || r.Name.find("entry_value") != std::string::npos;
        });
        EXPECT_TRUE(Plain || !ELFP_LocOpsFitRecord(aOps, (U32)n));
        Computed += !ELFP_LocOpsFitRecord(aOps, (U32)n);
        ++Checked;
      }
    }
    EXPECT_GT(Checked, 10u);
    EXPECT_GT(Computed, 3u);
    ELFP_Close(pFile);
    TakeMsgs();
  }
}

// The value a caller passes in a register at each call site is the DW_AT_call_value that
// llvm-dwarfdump prints (DW_AT_GNU_call_site_value in DWARF 4); a register the site does not
// name has none.
TEST_F(ElfpLocTest, CallSiteValuesMatchLlvmDwarfdump) {
  static const std::regex Die(R"(^0x([0-9a-f]+):\s+DW_TAG_(\w+))");
  static const std::regex Pc(R"(DW_AT_(call_return_pc|low_pc)\s+\(0x([0-9a-f]+)\))");
  static const std::regex Reg(R"(DW_AT_location\s+\(DW_OP_reg(\d+) )");
  static const std::regex Value(R"(DW_AT_(call_value|GNU_call_site_value)\s+\((.*)\)$)");
  for (const char* sFile : {"/values_m3_O2.elf", "/values_m3_O2_dw4.elf"}) {
    const std::string Path = std::string(TAVIO_SIM_FIXTURES) + sFile;
    SCOPED_TRACE(Path);
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
    ASSERT_NE(pFile, nullptr);
    std::istringstream In(TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + Path + "'"));
    std::string Line, Tag;
    U64 Func = 0, SitePc = 0, ParamReg = ~0ull;
    U32 Checked = 0;
    while (std::getline(In, Line)) {
      std::smatch m;
      if (std::regex_search(Line, m, Die)) {
        Tag = m[2];
        if (Tag == "subprogram") Func = std::stoull(m[1], nullptr, 16);
      } else if (Tag.find("call_site") != std::string::npos &&
                 Tag.find("parameter") == std::string::npos && std::regex_search(Line, m, Pc)) {
        SitePc = std::stoull(m[2], nullptr, 16);
      } else if (std::regex_search(Line, m, Reg)) {
        ParamReg = std::stoull(m[1]);
      } else if (std::regex_search(Line, m, Value) && ParamReg != ~0ull) {
        const std::vector<REF_OP> Ref = ParseOps(m[2], true);
        const ELF_SYM_HANDLE h = _ELFP_MakeDieHandle(pFile, ELFP_FindDie(pFile, Func, 1));
        DWARF_LOC aOps[ELF_MAX_LOC_OPS];
        const I32 n = ELFP_GetCallSiteValueOps(h, SitePc, (U32)ParamReg, aOps, ELF_MAX_LOC_OPS);
        EXPECT_EQ(RefText(Ref), OpsText(aOps, n, Ref)) << "site 0x" << ToHex(SitePc);
        EXPECT_EQ(0, ELFP_GetCallSiteValueOps(h, SitePc, 12, aOps, ELF_MAX_LOC_OPS));
        ParamReg = ~0ull;
        ++Checked;
      }
    }
    EXPECT_GE(Checked, 3u);
    ELFP_Close(pFile);
    TakeMsgs();
  }
}

} // namespace

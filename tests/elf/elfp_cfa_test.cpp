// Call-frame rules of the parser: the rules of every register at each row of readelf's
// frames-interp table of the host and ARM fixtures, the CFA rule and its cache, the offset
// scale of IAR files, and single rules turned into descriptions.

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <unistd.h>

#include "core/coreif.h"
#include "elf/dwarf/dwarf_frame.h"
#include "elf/elfmsg.h"
#include "elf/elfp_priv.h"
#include "dwarf/dwarf_builder.h"
#include "dwarf/frame_test_util.h"
#include "elfp_test_util.h"

namespace {

// One row of readelf's rule table: the CFA text and the text of each column it prints.
struct RI_ROW {
  U64 Addr;                       // row address
  std::string Cfa;                // "r13+16", "rsp+8", "exp"
  std::map<U32, std::string> Reg; // column -> "u", "s", "c-8", "v+8", "r3", "exp", "vexp"
};

// The rows of one file by readelf: every FDE's rows; an FDE without rows has its CIE's rules
// at its first address.
struct RI_TABLE {
  U32 RetAddrReg = 0;       // the first CIE's return-address column
  std::vector<RI_ROW> Rows; // all FDE rows in section order
};

// A readelf register name as a DWARF column; -1 for a name not known here.
I64 _RegNo(const std::string& Name, U32 Ra) {
  static const char* const s_aX86[] = {"rax", "rdx", "rcx", "rbx", "rsi", "rdi", "rbp", "rsp", "r8",
                                       "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "rip"};
  if (Name == "ra") return Ra;
  for (U32 i = 0; i < sizeof(s_aX86) / sizeof(s_aX86[0]); ++i) {
    if (Name == s_aX86[i]) return i;
  }
  if (Name.size() > 1 && Name[0] == 'r' && isdigit((unsigned char)Name[1])) {
    return std::stoll(Name.substr(1));
  }
  if (Name.rfind("xmm", 0) == 0) {
    I64 k = std::stoll(Name.substr(3));
    return k < 16 ? 17 + k : 51 + k;
  }
  return -1;
}

// Drops readelf's " (name)" after a register number ("r13 (r13)").
std::string _Plain(std::string Line) {
  for (size_t p; (p = Line.find(" (")) != std::string::npos;) {
    size_t e = Line.find(')', p);
    if (e == std::string::npos) break;
    Line.erase(p, e - p + 1);
  }
  return Line;
}

RI_TABLE ReadRules(const std::string& Path, bool Arm) {
  std::string Tool = Arm ? "arm-none-eabi-readelf" : "readelf";
  std::istringstream In(TEST_RunTool(Tool + " -W --debug-dump=frames-interp '" + Path + "'"));
  RI_TABLE t;
  std::map<U64, RI_ROW> CieRows; // CIE offset -> its row
  std::map<U64, U32> CieRa;      // CIE offset -> return-address column
  std::vector<std::string> Cols;
  bool On = false, InCie = false, InFde = false, FirstCie = true;
  U64 Cie = 0, FdeCie = 0, FdeStart = 0;
  size_t FdeRows = 0;
  auto Flush = [&] {
    if (InFde && FdeRows == 0) {
      RI_ROW r = CieRows[FdeCie];
      r.Addr = FdeStart;
      t.Rows.push_back(r);
    }
    InFde = false;
  };
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.rfind("Contents of the ", 0) == 0) {
      Flush();
      On = Line.find(".debug_frame section") != std::string::npos;
      continue;
    }
    if (!On) continue;
    std::istringstream w(_Plain(Line));
    std::vector<std::string> f;
    for (std::string s; w >> s;)
      f.push_back(s);
    if (f.size() >= 4 && f[3] == "CIE") {
      Flush();
      Cie = std::stoull(f[0], nullptr, 16);
      CieRa[Cie] = (U32)std::stoul(f.back().substr(3)); // "ra=14"
      if (FirstCie) t.RetAddrReg = CieRa[Cie];
      FirstCie = false;
      InCie = true;
    } else if (f.size() >= 6 && f[3] == "FDE") {
      Flush();
      FdeCie = std::stoull(f[4].substr(4), nullptr, 16);   // "cie=00000000"
      FdeStart = std::stoull(f[5].substr(3), nullptr, 16); // "pc=08000010..0800002a"
      InFde = true;
      InCie = false;
      FdeRows = 0;
    } else if (!f.empty() && f[0] == "LOC") {
      Cols = f;
    } else if (f.size() >= 2 && f[0].find_first_not_of("0123456789abcdef") == std::string::npos) {
      U64 OwnCie = InCie ? Cie : FdeCie;
      RI_ROW r{std::stoull(f[0], nullptr, 16), f[1], {}};
      for (size_t i = 2; i < f.size() && i < Cols.size(); ++i) {
        I64 Reg = _RegNo(Cols[i], CieRa[OwnCie]);
        EXPECT_GE(Reg, 0) << "register name " << Cols[i];
        if (Reg >= 0) r.Reg[(U32)Reg] = f[i];
      }
      if (InCie) {
        CieRows[Cie] = r;
      } else if (InFde) {
        ++FdeRows;
        t.Rows.push_back(r);
      }
    }
  }
  Flush();
  return t;
}

// What a rule text of readelf must give, and the warning that goes with it (0 none).
struct EXPECTED_RULE {
  U32 NumPieces;
  U32 Kind;
  U32 Reg;
  I64 Offset;
  U32 OrReg; // a register that will do as well: readelf's "u" is also an unreferenced column,
             // which keeps its own value
  I32 Warning;
};

EXPECTED_RULE _ExpectReg(const std::string& Text, U32 Column) {
  if (Text.empty() || Text == "s") return {1, LOC_REG, Column, 0, Column, 0};
  if (Text == "u") return {1, LOC_REG, ELF_LOC_REG_UNDEFINED, 0, Column, 0};
  if (Text == "exp") return {0, 0, 0, 0, 0, ELFP_MSG_CFI_EXPRESSION};
  if (Text == "vexp") return {0, 0, 0, 0, 0, ELFP_MSG_CFI_VAL_EXPRESSION};
  if (Text[0] == 'c') return {1, LOC_MEM_CFA_OFFSET, 1436, std::stoll(Text.substr(1)), 1436, 0};
  if (Text[0] == 'v') return {1, LOC_CFA_OFFSET, 0, std::stoll(Text.substr(1)), 0, 0};
  U32 Reg = (U32)_RegNo(Text, 0);
  return {1, LOC_REG, Reg, 0, Reg, 0};
}

EXPECTED_RULE _ExpectCfa(const std::string& Text, U32 Ra) {
  if (Text == "exp") return {0, 0, 0, 0, 0, ELFP_MSG_CFI_EXPRESSION};
  size_t Sign = Text.find_first_of("+-");
  U32 Reg = (U32)_RegNo(Text.substr(0, Sign), Ra);
  return {1, LOC_REG_OFFSET, Reg, std::stoll(Text.substr(Sign)), Reg, 0};
}

void _CheckRule(const ELF_SYM_LOC& Loc, const EXPECTED_RULE& e) {
  ASSERT_EQ(Loc.NumPieces, e.NumPieces);
  if (e.NumPieces == 0) return;
  const ELF_LOC_PIECE& p = Loc.aPieces[0];
  EXPECT_EQ(p.Kind, e.Kind);
  if (e.Kind != LOC_CFA_OFFSET) {
    EXPECT_TRUE(p.Reg == e.Reg || p.Reg == e.OrReg) << p.Reg;
  }
  EXPECT_EQ(p.Offset, e.Offset);
}

struct ARCH_CASE {
  const char* sName; // fixture
  bool Arm;          // ARM (readelf of the ARM tools, SP 13, PC 15), else x86-64 (7, 16)
};

const ARCH_CASE _aCases[] = {
    {"c_dwarf4", false},        {"c_dwarf5", false},        {"c_o2", false},
    {"c_funcsect", false},      {"cpp_prog", false},        {"cfi_v1", false},
    {"cfi_v3", false},          {"cfi_v4", false},          {"thumb_le_dw4.elf", true},
    {"thumb_le_dw5.elf", true}, {"thumb_be_dw4.elf", true}, {"basic_m3_O2.elf", true},
    {"basic_m0_Os.elf", true},  {"rtos_m3_O1.elf", true},   {"values_m3_O2.elf", true},
    {"faults_m3_O0.elf", true},
};

std::string _Path(const ARCH_CASE& c) {
  std::string Name = c.sName;
  if (Name[0] == '/') return Name; // a file built by the test
  if (Name.rfind("cfi_", 0) == 0) return std::string(TAVIO_FRAME_FIXTURES) + "/" + Name;
  if (!c.Arm) return HostFixture(c.sName);
  if (Name.rfind("thumb_", 0) == 0) return FirmwareFixture(c.sName);
  return std::string(TAVIO_SIM_FIXTURES) + "/" + Name;
}

class ElfpCfaTest : public CElfpTest {
protected:
  void TearDown() override {
    Core::DwarfSpReg = 13;
    Core::DwarfPcReg = 15;
    CElfpTest::TearDown();
  }
  ELF_FILE* Open(const ARCH_CASE& c) {
    Core::DwarfSpReg = c.Arm ? 13 : 7;
    Core::DwarfPcReg = c.Arm ? 15 : 16;
    Core::InstAlignment = c.Arm ? 2 : 1;
    ELF_FILE* pFile = ELFP_Open(_Path(c).c_str(), true);
    TakeMsgs(); // the loader's own findings are not under test here
    return pFile;
  }
  // The warnings of the calls since the last look, as codes.
  std::vector<I32> Warnings() {
    std::vector<I32> v;
    for (const TEST_MSG& m : TakeMsgs())
      v.push_back(m.Code);
    return v;
  }
};

const U32 NUM_RULES = 40;

// Every register at every row address: the stack pointer carries readelf's CFA rule, the
// program counter the return-address column's rule, the return-address register (when it is
// not the PC) is undefined, every other register has its own column's rule.
TEST_F(ElfpCfaTest, RegisterRulesAtEveryRowMatchReadelf) {
  for (const ARCH_CASE& c : _aCases) {
    SCOPED_TRACE(c.sName);
    ELF_FILE* pFile = Open(c);
    ASSERT_NE(pFile, nullptr);
    RI_TABLE Ref = ReadRules(_Path(c), c.Arm);
    ASSERT_FALSE(Ref.Rows.empty());
    EXPECT_EQ(ELFP_GetReturnAddrReg(), (I64)Ref.RetAddrReg);
    const U32 Sp = Core::DwarfSpReg, Pc = Core::DwarfPcReg, Ra = Ref.RetAddrReg;
    for (const RI_ROW& Row : Ref.Rows) {
      SCOPED_TRACE(Row.Addr);
      ELF_SYM_LOC aLocs[NUM_RULES];
      ASSERT_EQ(ELFP_GetRegRulesAtPC(pFile, Row.Addr, NUM_RULES, aLocs), NUM_RULES);
      std::vector<I32> Expected;
      for (U32 j = 0; j < NUM_RULES; ++j) {
        SCOPED_TRACE(j);
        auto Text = [&](U32 Col) { return Row.Reg.count(Col) ? Row.Reg.at(Col) : std::string(); };
        EXPECTED_RULE e =
            j == Sp   ? _ExpectCfa(Row.Cfa, Ra)
            : j == Pc ? _ExpectReg(Text(Ra), Ra)
            : j == Ra
                ? EXPECTED_RULE{1, LOC_REG, ELF_LOC_REG_UNDEFINED, 0, ELF_LOC_REG_UNDEFINED, 0}
                : _ExpectReg(Text(j), j);
        _CheckRule(aLocs[j], e);
        if (e.Warning != 0) Expected.push_back(e.Warning);
      }
      EXPECT_EQ(Warnings(), Expected);
      // The CFA rule alone is the stack pointer's entry (the scale is 1 here).
      ELF_SYM_LOC Cfa;
      _ELFP_GetCfaRuleAtPC(&Cfa, pFile, Row.Addr);
      _CheckRule(Cfa, _ExpectCfa(Row.Cfa, Ra));
      Warnings();
    }
    ELFP_Close(pFile);
  }
}

// The answers at one PC: the rules of the first KEPT_REGS registers and the CFA rule, with the
// warnings of each question.
const U32 KEPT_REGS = 17; // x86-64's PC column is 16
struct RULES_AT {
  ELF_SYM_LOC aRegs[KEPT_REGS];
  ELF_SYM_LOC Cfa;
  std::vector<I32> RegWarnings, CfaWarnings;
};

// The last four answers of each kind are kept per file, at every row of every fixture: asked
// again at one of those PCs (newest first), the rules are the same and no call-frame
// instructions run; a fifth PC puts out the one asked for longest ago; an answer that warned
// is made again, with its warning; another stack or program counter column is not answered
// from a kept rule.
TEST_F(ElfpCfaTest, LastRulesAreKeptPerPc) {
  static_assert(ELF_RULE_CACHE_SIZE == 4, "the windows of the test");
  for (const ARCH_CASE& c : _aCases) {
    SCOPED_TRACE(c.sName);
    ELF_FILE* pFile = Open(c);
    ASSERT_NE(pFile, nullptr);
    const RI_TABLE Ref = ReadRules(_Path(c), c.Arm);
    std::vector<U64> aPc;
    for (const RI_ROW& Row : Ref.Rows)
      if (std::find(aPc.begin(), aPc.end(), Row.Addr) == aPc.end()) aPc.push_back(Row.Addr);
    ASSERT_GE(aPc.size(), 5u);
    auto Ask = [&](U64 Pc, RULES_AT* p) {
      EXPECT_EQ(ELFP_GetRegRulesAtPC(pFile, Pc, KEPT_REGS, p->aRegs), KEPT_REGS);
      p->RegWarnings = Warnings();
      _ELFP_GetCfaRuleAtPC(&p->Cfa, pFile, Pc);
      p->CfaWarnings = Warnings();
    };
    auto Same = [](const RULES_AT& a, const RULES_AT& b) {
      for (U32 r = 0; r < KEPT_REGS; ++r)
        if (!SameLoc(a.aRegs[r], b.aRegs[r])) return false;
      return SameLoc(a.Cfa, b.Cfa) && a.RegWarnings == b.RegWarnings &&
             a.CfaWarnings == b.CfaWarnings;
    };
    auto Clean = [](const RULES_AT& a) { return a.RegWarnings.empty() && a.CfaWarnings.empty(); };
    bool LastClean = true; // no answer of the last window warned
    for (size_t i = 0; i + 4 <= aPc.size(); i += 4) {
      RULES_AT aFresh[4];
      LastClean = true;
      for (int k = 0; k < 4; ++k) {
        Ask(aPc[i + k], &aFresh[k]);
        LastClean = LastClean && Clean(aFresh[k]);
      }
      for (int k = 3; k >= 0; --k) {
        SCOPED_TRACE(aPc[i + k]);
        const U64 Runs = _ELFP_GetNumRuleRuns();
        RULES_AT Again;
        Ask(aPc[i + k], &Again);
        EXPECT_TRUE(Same(Again, aFresh[k]));
        EXPECT_EQ(_ELFP_GetNumRuleRuns() - Runs,
                  (U64)(!aFresh[k].RegWarnings.empty()) + (U64)(!aFresh[k].CfaWarnings.empty()));
      }
    }
    // The last window was asked again newest first, so its last PC is the oldest: a fifth PC
    // puts it out, the others stay.
    const size_t Last = aPc.size() / 4 * 4 - 4, Fifth = Last == 0 ? 4 : 0;
    RULES_AT Answer;
    Ask(aPc[Fifth], &Answer);
    if (LastClean && Clean(Answer)) {
      U64 Runs = _ELFP_GetNumRuleRuns();
      Ask(aPc[Last], &Answer);
      EXPECT_EQ(_ELFP_GetNumRuleRuns(), Runs);
      Ask(aPc[Last + 3], &Answer);
      EXPECT_EQ(_ELFP_GetNumRuleRuns() - Runs, 2u);
    }
    U64 Runs = 0;
    // Another stack pointer column: the rules are made for it.
    Runs = _ELFP_GetNumRuleRuns();
    Core::DwarfSpReg += 1;
    Ask(aPc[Last + 3], &Answer);
    EXPECT_EQ(_ELFP_GetNumRuleRuns() - Runs, 2u);
    Core::DwarfSpReg -= 1;
    Core::DwarfPcReg += 1;
    Runs = _ELFP_GetNumRuleRuns();
    EXPECT_EQ(ELFP_GetRegRulesAtPC(pFile, aPc[Last + 3], KEPT_REGS, Answer.aRegs), KEPT_REGS);
    Warnings();
    EXPECT_EQ(_ELFP_GetNumRuleRuns() - Runs, 1u);
    Core::DwarfPcReg -= 1;
    ELFP_Close(pFile);
  }
}

// With a ".note.iar" section the stack pointer's entry carries four times the CFA offset; the
// CFA rule alone keeps it unscaled.
TEST_F(ElfpCfaTest, IarFilesScaleTheStackPointerRow) {
  std::string Copy = TEST_ScratchPath("c_dwarf4_iar");
  std::string Note = TEST_ScratchPath("iar_note");
  FILE* f = fopen(Note.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("IAR", f);
  fclose(f);
  TEST_RunTool("objcopy --add-section .note.iar='" + Note + "' '" + HostFixture("c_dwarf4") +
               "' '" + Copy + "'");
  ELF_FILE* pFile = ELFP_Open(Copy.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  TakeMsgs();
  EXPECT_EQ(pFile->CfaOffsetScale, 4);
  Core::DwarfSpReg = 7;
  Core::DwarfPcReg = 16;
  RI_TABLE Ref = ReadRules(HostFixture("c_dwarf4"), false);
  for (const RI_ROW& Row : Ref.Rows) {
    SCOPED_TRACE(Row.Addr);
    EXPECTED_RULE e = _ExpectCfa(Row.Cfa, 16);
    ELF_SYM_LOC aLocs[17];
    ASSERT_EQ(ELFP_GetRegRulesAtPC(pFile, Row.Addr, 17, aLocs), 17u);
    EXPECT_EQ(aLocs[7].aPieces[0].Offset, 4 * e.Offset);
    ELF_SYM_LOC Cfa;
    _ELFP_GetCfaRuleAtPC(&Cfa, pFile, Row.Addr);
    EXPECT_EQ(Cfa.aPieces[0].Offset, e.Offset);
  }
  ELFP_Close(pFile);
  unlink(Copy.c_str());
  unlink(Note.c_str());
}

// The limits: at most 16,400 rules (the columns past the library's table keep their own value);
// nothing for a PC of -1, a PC no FDE covers (the library reports it), a count of 0, no output
// or an unknown file.
TEST_F(ElfpCfaTest, LimitsAndRefusals) {
  ELF_FILE* pFile = Open({"c_dwarf4", false});
  ASSERT_NE(pFile, nullptr);
  RI_TABLE Ref = ReadRules(HostFixture("c_dwarf4"), false);
  U64 Pc = Ref.Rows.back().Addr;
  std::vector<ELF_SYM_LOC> Locs(20000);
  EXPECT_EQ(ELFP_GetRegRulesAtPC(pFile, Pc, 20000, Locs.data()), 16400u);
  EXPECT_EQ(Locs[16399].NumPieces, 1u);
  EXPECT_EQ(Locs[16399].aPieces[0].Kind, (U32)LOC_REG);
  EXPECT_EQ(Locs[16399].aPieces[0].Reg, 16399u);
  EXPECT_EQ(Locs[16400].NumPieces, 0u);
  EXPECT_EQ(ELFP_GetRegRulesAtPC(pFile, ~0ull, 20, Locs.data()), 0u);
  EXPECT_EQ(ELFP_GetRegRulesAtPC(pFile, Pc, 0, Locs.data()), 0u);
  EXPECT_EQ(ELFP_GetRegRulesAtPC(pFile, Pc, 20, nullptr), 0u);
  EXPECT_EQ(ELFP_GetRegRulesAtPC((ELF_FILE*)&Ref, Pc, 20, Locs.data()), 0u);
  EXPECT_TRUE(TakeMsgs().empty());
  EXPECT_EQ(ELFP_GetRegRulesAtPC(pFile, 0x10, 20, Locs.data()), 0u);
  ELF_SYM_LOC Cfa;
  _ELFP_GetCfaRuleAtPC(&Cfa, pFile, 0x10);
  EXPECT_EQ(Cfa.NumPieces, 0u);
  std::vector<TEST_MSG> Msgs = TakeMsgs();
  ASSERT_EQ(Msgs.size(), 2u);
  EXPECT_EQ(Msgs[0].Code, DWARF_ERR_NO_FDE);
  ELFP_Close(pFile);
  // Opened without debug information, a file has no CIE and so no rules.
  pFile = ELFP_Open(FirmwareFixture("thumb_le_dw4.elf").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(ELFP_GetReturnAddrReg(), -1);
  EXPECT_EQ(ELFP_GetRegRulesAtPC(pFile, 0x08000010, 20, Locs.data()), 0u);
  ELFP_Close(pFile);
}

// Built rules of the kinds the fixtures lack: a CIE that sets no CFA (the CFA is then the stack
// pointer's value, not register 0), a register held in another, an explicit undefined and same
// value, and a return-address column other than the PC's (ARM numbering).
TEST_F(ElfpCfaTest, BuiltRulesWithoutCfaAndInOtherRegisters) {
  CFrameBuilder B(false, 4);
  FRAME_CIE_SPEC Cie;
  Cie.DataAlign = -4;
  Cie.ReturnReg = 14;
  U64 CieOffset = B.Cie(Cie);
  CCfaProg P = B.Prog();
  P.Op(DW_CFA_advance_loc | 2).Op(DW_CFA_def_cfa).U(13).U(8); // from 0x8002: CFA = r13 + 8
  P.Op(DW_CFA_offset | 14).U(1);                              // lr saved at CFA - 4
  P.Op(DW_CFA_register).U(4).U(5).Op(DW_CFA_undefined).U(6).Op(DW_CFA_same_value).U(7);
  B.Fde(CieOffset, 0x8000, 0x20, P.Bytes);
  CDwarfBuilder D(false, false);
  D.BeginAbbrevTable();
  D.Abbrev(1, DW_TAG_compile_unit, false, {});
  D.EndAbbrevTable();
  D.BeginUnit(4, 4, 0);
  D.Uleb(1);
  D.EndUnit();
  ELF_FILE* pFile = Open({D.WriteElf("built_rules", {{".debug_frame", B.Data}}).c_str(), true});
  ASSERT_NE(pFile, nullptr);
  ELF_SYM_LOC aLocs[16];
  ASSERT_EQ(ELFP_GetRegRulesAtPC(pFile, 0x8000, 16, aLocs), 16u);
  _CheckRule(aLocs[13], {1, LOC_REG, 13, 0, 13, 0});
  _CheckRule(aLocs[14], {1, LOC_REG, ELF_LOC_REG_UNDEFINED, 0, ELF_LOC_REG_UNDEFINED, 0});
  _CheckRule(aLocs[15], {1, LOC_REG, 14, 0, 14, 0});
  ELF_SYM_LOC Cfa;
  _ELFP_GetCfaRuleAtPC(&Cfa, pFile, 0x8000);
  _CheckRule(Cfa, {1, LOC_REG, 13, 0, 13, 0});
  ASSERT_EQ(ELFP_GetRegRulesAtPC(pFile, 0x8002, 16, aLocs), 16u);
  _CheckRule(aLocs[4], {1, LOC_REG, 5, 0, 5, 0});
  _CheckRule(aLocs[6], {1, LOC_REG, ELF_LOC_REG_UNDEFINED, 0, ELF_LOC_REG_UNDEFINED, 0});
  _CheckRule(aLocs[7], {1, LOC_REG, 7, 0, 7, 0});
  _CheckRule(aLocs[13], {1, LOC_REG_OFFSET, 13, 8, 13, 0});
  _CheckRule(aLocs[14], {1, LOC_REG, ELF_LOC_REG_UNDEFINED, 0, ELF_LOC_REG_UNDEFINED, 0});
  _CheckRule(aLocs[15], {1, LOC_MEM_CFA_OFFSET, 1436, -4, 1436, 0});
  _ELFP_GetCfaRuleAtPC(&Cfa, pFile, 0x8002);
  _CheckRule(Cfa, {1, LOC_REG_OFFSET, 13, 8, 13, 0});
  EXPECT_TRUE(TakeMsgs().empty());
  ELFP_Close(pFile);
}

// One rule at a time: the kinds of every value type, for the stack pointer's column and another.
TEST_F(ElfpCfaTest, RulesBecomeDescriptions) {
  Core::DwarfSpReg = 13;
  struct CASE {
    U8 ValueType, OffsetRelevant;
    U32 Column;
    I64 Offset;
    U16 Reg;
    U32 NumPieces, Kind, OutReg;
    I64 OutOffset;
    I32 Warning;
  };
  const CASE aCases[] = {
      {DW_EXPR_OFFSET, 1, 13, 16, 7, 1, LOC_REG_OFFSET, 7, 16, 0},          // the CFA: r7 + 16
      {DW_EXPR_OFFSET, 1, 4, -8, 1436, 1, LOC_MEM_CFA_OFFSET, 1436, -8, 0}, // saved at CFA - 8
      {DW_EXPR_OFFSET, 0, 4, 0, 5, 1, LOC_REG, 5, 0, 0},                    // in r5
      {DW_EXPR_OFFSET, 0, 4, 0, 1034, 1, LOC_REG, 1034, 0, 0},              // undefined
      {DW_EXPR_VAL_OFFSET, 1, 4, 24, 1436, 1, LOC_CFA_OFFSET, 0, 24, 0},    // value CFA + 24
      {DW_EXPR_EXPRESSION, 0, 4, 3, 0, 0, 0, 0, 0, ELFP_MSG_CFI_EXPRESSION},
      {DW_EXPR_VAL_EXPRESSION, 0, 4, 3, 0, 0, 0, 0, 0, ELFP_MSG_CFI_VAL_EXPRESSION},
      {7, 0, 4, 0, 0, 0, 0, 0, 0, ELFP_MSG_CFI_UNKNOWN_RULE},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE((int)c.ValueType);
    ELF_SYM_LOC Loc;
    _ELFP_RuleToLoc(&Loc, c.ValueType, c.OffsetRelevant, c.Column, c.Offset, c.Reg);
    ASSERT_EQ(Loc.NumPieces, c.NumPieces);
    std::vector<TEST_MSG> Msgs = TakeMsgs();
    ASSERT_EQ(Msgs.size(), c.Warning != 0 ? 1u : 0u);
    if (c.Warning != 0) {
      EXPECT_EQ(Msgs[0].Code, c.Warning);
    }
    if (c.NumPieces == 0) continue;
    EXPECT_EQ(Loc.aPieces[0].Kind, c.Kind);
    EXPECT_EQ(Loc.aPieces[0].Offset, c.OutOffset);
    if (c.Kind != LOC_CFA_OFFSET) {
      EXPECT_EQ(Loc.aPieces[0].Reg, c.OutReg);
    }
  }
}

} // namespace

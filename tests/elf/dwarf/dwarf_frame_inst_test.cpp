// Call frame instructions run on the register table: the rule each instruction makes, advances
// and the PC limit, remember and restore, instructions that fail a query, and table copies.
// The rules the assembler's instructions give are also set beside readelf (ydump rules).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elf/dwarf/dwarf_frame.h"
#include "frame_test_util.h"

namespace {

// Runs short call frame programs through the library and checks the register rules that come out.
// A test writes the FDE's instructions with CCfaProg and hands them to RunAt, which puts them
// behind one fixed CIE, loads the result and queries the table at a PC. The answer is then read
// from the fixture: m_Cfa for the CFA rule, m_Rules for the registers and the recorded messages
// for reports. RunAt replaces the loaded file on each call, so results must be checked before the
// next run.
const U64 FDE_START = 0x1000;
// Stands in RegNum as the base of rules whose offset counts from the CFA, where a register number
// would otherwise be.
const U16 CFA_COLUMN = 1436;
// Also the rule of a register that no instruction has touched, as the restore and table copy tests
// show.
const U16 SAME_VALUE = 1035;
const U16 UNDEFINED = 1034;

// A 32-bit little-endian file with one CIE (code alignment 2, data alignment -4, CFA r13+0,
// r14 at CFA-4) and one FDE from FDE_START over 0x100 bytes.
class DwarfFrameInstTest : public CFrameTest {
protected:
  CCfaProg Prog() const { return CCfaProg(false); }

  // Loads the FDE's instructions and makes the rules at a pc: the code.
  I32 RunAt(const CCfaProg& Fde, U64 Pc, U64* pRowPc = nullptr) {
    // A handle left from an earlier call is closed first, so a test can call RunAt in a loop.
    if (m_pDebug != nullptr) {
      TearDown();
      SetUp();
    }
    CFrameBuilder B(false, 4);
    FRAME_CIE_SPEC Cie;
    Cie.Version = 3;
    Cie.CodeAlign = 2;
    Cie.DataAlign = -4;
    Cie.ReturnReg = 14;
    Cie.Inst = Prog().Op(DW_CFA_def_cfa).U(13).U(0).Op(DW_CFA_offset | 14).U(1).Bytes;
    B.Cie(Cie);
    B.Fde(0, FDE_START, 0x100, Fde.Bytes);
    EXPECT_EQ(Load(B, "frame_inst"), DWARF_RES_OK);
    // FDE 0 is queried next, so it must exist; the nonzero result fails callers that expect 0.
    if (m_NumFdes != 1) return -100;
    return TableAt(0, Pc, pRowPc);
  }
};

DWARF_REGRULE R(U8 OffsetRelevant, U8 ValueType, U16 RegNum, U64 Offset) {
  return DWARF_REGRULE{OffsetRelevant, ValueType, RegNum, Offset, nullptr};
}

// Leaves pBlock out: expected rules are built by R with a null block, while a real expression rule
// points at its bytes. The test of single instructions checks that pointer itself.
bool SameRule(const DWARF_REGRULE& a, const DWARF_REGRULE& b) {
  return a.OffsetRelevant == b.OffsetRelevant && a.ValueType == b.ValueType &&
         a.RegNum == b.RegNum && a.OffsetOrBlockLen == b.OffsetOrBlockLen;
}

// Widening to long long prints the U8 fields as numbers rather than characters, and shows a
// wrapped offset such as (U64)-8 as -8.
std::string RuleText(const DWARF_REGRULE& r) {
  return testing::PrintToString(std::vector<long long>{r.OffsetRelevant, r.ValueType, r.RegNum,
                                                       (long long)r.OffsetOrBlockLen});
}

TEST_F(DwarfFrameInstTest, EachInstructionMakesItsRule) {
  const I32 CFA = -1;
  const U8 BREG13 = 0x7d; // DW_OP_breg13, for a two-byte expression with its offset
  struct CASE {
    const char* sName;
    CCfaProg Fde;
    I32 Reg;            // the rule looked at: a register, or CFA
    DWARF_REGRULE Rule; // expected
  };
  // Factored operands are multiplied by the data alignment of -4: U(2) gives -8, S(-2) gives 8,
  // and 2^62 gives -2^64, which is 0 in 64 bits. DW_CFA_def_cfa and DW_CFA_def_cfa_offset take
  // their offset as it stands, so 24 stays 24, while the _sf forms are factored and -3 becomes 12.
  // The same_value and restore cases first give the register another rule, so that the last
  // instruction has something to undo.
  const CASE aCases[] = {
      {"offset", Prog().Op(DW_CFA_offset | 4).U(2), 4, R(1, DW_EXPR_OFFSET, CFA_COLUMN, (U64)-8)},
      {"offset_extended", Prog().Op(DW_CFA_offset_extended).U(4).U(2), 4,
       R(1, DW_EXPR_OFFSET, CFA_COLUMN, (U64)-8)},
      {"offset_extended_sf", Prog().Op(DW_CFA_offset_extended_sf).U(4).S(-2), 4,
       R(1, DW_EXPR_OFFSET, CFA_COLUMN, 8)},
      {"offset past 64 bits wraps", Prog().Op(DW_CFA_offset_extended).U(4).U(1ull << 62), 4,
       R(1, DW_EXPR_OFFSET, CFA_COLUMN, 0)},
      {"val_offset", Prog().Op(DW_CFA_val_offset).U(4).U(2), 4,
       R(1, DW_EXPR_VAL_OFFSET, CFA_COLUMN, (U64)-8)},
      {"val_offset_sf", Prog().Op(DW_CFA_val_offset_sf).U(4).S(-1), 4,
       R(1, DW_EXPR_VAL_OFFSET, CFA_COLUMN, 4)},
      {"undefined", Prog().Op(DW_CFA_undefined).U(4), 4, R(0, DW_EXPR_OFFSET, UNDEFINED, 0)},
      {"same_value", Prog().Op(DW_CFA_offset | 4).U(1).Op(DW_CFA_same_value).U(4), 4,
       R(0, DW_EXPR_OFFSET, SAME_VALUE, 0)},
      {"register", Prog().Op(DW_CFA_register).U(4).U(5), 4, R(0, DW_EXPR_OFFSET, 5, 0)},
      {"expression", Prog().Op(DW_CFA_expression).U(4).U(2).Op(BREG13).S(8), 4,
       R(0, DW_EXPR_EXPRESSION, 0, 2)},
      {"val_expression", Prog().Op(DW_CFA_val_expression).U(4).U(2).Op(BREG13).S(8), 4,
       R(0, DW_EXPR_VAL_EXPRESSION, 0, 2)},
      {"restore to the CIE's rule", Prog().Op(DW_CFA_offset | 14).U(3).Op(DW_CFA_restore | 14), 14,
       R(1, DW_EXPR_OFFSET, CFA_COLUMN, (U64)-4)},
      {"restore_extended", Prog().Op(DW_CFA_offset | 14).U(3).Op(DW_CFA_restore_extended).U(14), 14,
       R(1, DW_EXPR_OFFSET, CFA_COLUMN, (U64)-4)},
      {"restore of a register the CIE leaves alone",
       Prog().Op(DW_CFA_offset | 4).U(3).Op(DW_CFA_restore | 4), 4,
       R(0, DW_EXPR_OFFSET, SAME_VALUE, 0)},
      {"def_cfa", Prog().Op(DW_CFA_def_cfa).U(7).U(16), CFA, R(1, DW_EXPR_OFFSET, 7, 16)},
      {"def_cfa_sf", Prog().Op(DW_CFA_def_cfa_sf).U(7).S(-2), CFA, R(1, DW_EXPR_OFFSET, 7, 8)},
      {"def_cfa_register", Prog().Op(DW_CFA_def_cfa_offset).U(8).Op(DW_CFA_def_cfa_register).U(7),
       CFA, R(1, DW_EXPR_OFFSET, 7, 8)},
      {"def_cfa_offset", Prog().Op(DW_CFA_def_cfa_offset).U(24), CFA, R(1, DW_EXPR_OFFSET, 13, 24)},
      {"def_cfa_offset_sf", Prog().Op(DW_CFA_def_cfa_offset_sf).S(-3), CFA,
       R(1, DW_EXPR_OFFSET, 13, 12)},
      {"def_cfa_expression", Prog().Op(DW_CFA_def_cfa_expression).U(2).Op(BREG13).S(8), CFA,
       R(0, DW_EXPR_EXPRESSION, 0, 2)},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    ASSERT_EQ(RunAt(c.Fde, FDE_START), 0);
    const DWARF_REGRULE& Got = c.Reg == CFA ? m_Cfa : m_Rules[c.Reg];
    EXPECT_TRUE(SameRule(Got, c.Rule)) << RuleText(Got);
    // Relies on the numeric order of the value types: both expression types lie at or above
    // DW_EXPR_EXPRESSION, both offset types below it.
    bool Expression = c.Rule.ValueType >= DW_EXPR_EXPRESSION;
    EXPECT_EQ(Got.pBlock != nullptr, Expression);
    if (Expression) {
      // The block begins at the expression's first opcode, after the length operand. Its length of
      // 2 counts that opcode and the one-byte offset.
      EXPECT_EQ(Got.pBlock[0], BREG13);
    }
    EXPECT_TRUE(s_Msgs.empty());
  }
}

TEST_F(DwarfFrameInstTest, RulesAtAPcAreThoseOfItsRow) {
  // Rows at +2, +8, +0x28, +0x48 (advances times the code alignment of 2) and 0x1080.
  CCfaProg Fde = Prog()
                     .Op(DW_CFA_advance_loc | 1)
                     .Op(DW_CFA_def_cfa_offset)
                     .U(8)
                     .Op(DW_CFA_advance_loc1)
                     .Fixed(3, 1)
                     .Op(DW_CFA_def_cfa_offset)
                     .U(16)
                     .Op(DW_CFA_advance_loc2)
                     .Fixed(0x10, 2)
                     .Op(DW_CFA_def_cfa_offset)
                     .U(24)
                     .Op(DW_CFA_advance_loc4)
                     .Fixed(0x10, 4)
                     .Op(DW_CFA_def_cfa_offset)
                     .U(32)
                     .Op(DW_CFA_set_loc)
                     .Fixed(0x1080, 4)
                     .Op(DW_CFA_def_cfa_offset)
                     .U(40);
  struct CASE {
    U64 Pc;
    U64 CfaOffset;
    U64 RowPc;
  };
  // Most rows are asked at their first address and at the last one before the next row, such as
  // 0x1002 and 0x1007. The set_loc operand is an absolute address and is not scaled by the code
  // alignment. The query does not stop at the end of the FDE's range, 0x1100, so the highest PC
  // gets the last row.
  const CASE aCases[] = {
      {FDE_START - 1, 0, 0}, // below the FDE: the CIE's rules only
      {0x1000, 0, 0x1000},   {0x1001, 0, 0x1000},  {0x1002, 8, 0x1002},  {0x1007, 8, 0x1002},
      {0x1008, 16, 0x1008},  {0x1027, 16, 0x1008}, {0x1028, 24, 0x1028}, {0x1048, 32, 0x1048},
      {0x107f, 32, 0x1048},  {0x1080, 40, 0x1080}, {~0ull, 40, 0x1080},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Pc);
    U64 RowPc = 0;
    ASSERT_EQ(RunAt(Fde, c.Pc, &RowPc), 0);
    EXPECT_TRUE(SameRule(m_Cfa, R(1, DW_EXPR_OFFSET, 13, c.CfaOffset))) << RuleText(m_Cfa);
    EXPECT_EQ(RowPc, c.RowPc);
    // The FDE never mentions r14, so the CIE's rule for it must hold in every row and also below
    // the FDE.
    EXPECT_TRUE(SameRule(m_Rules[14], R(1, DW_EXPR_OFFSET, CFA_COLUMN, (U64)-4)));
  }
}

TEST_F(DwarfFrameInstTest, RestoreStateTakesBackItsOwnRemember) {
  // Nested pairs: each restore takes back the state its own remember saved.
  CCfaProg Nested = Prog()
                        .Op(DW_CFA_def_cfa_offset)
                        .U(8)
                        .Op(DW_CFA_remember_state)
                        .Op(DW_CFA_def_cfa_offset)
                        .U(16)
                        .Op(DW_CFA_offset | 4)
                        .U(1)
                        .Op(DW_CFA_remember_state)
                        .Op(DW_CFA_def_cfa_offset)
                        .U(24)
                        .Op(DW_CFA_advance_loc | 1)
                        .Op(DW_CFA_restore_state)
                        .Op(DW_CFA_advance_loc | 1)
                        .Op(DW_CFA_restore_state);
  struct CASE {
    U64 Pc;
    U64 CfaOffset;
    bool Reg4Saved;
  };
  // At 0x1000 both states are saved and the offset is 24. At 0x1002 the inner restore brings back
  // 16 with r4 saved; at 0x1004 the outer one brings back 8, from before r4 had a rule. This shows
  // that a restore covers the CFA as well as the registers.
  for (const CASE& c : {CASE{0x1000, 24, true}, CASE{0x1002, 16, true}, CASE{0x1004, 8, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Pc);
    ASSERT_EQ(RunAt(Nested, c.Pc), 0);
    EXPECT_EQ(m_Cfa.OffsetOrBlockLen, c.CfaOffset);
    EXPECT_EQ(m_Rules[4].RegNum, c.Reg4Saved ? CFA_COLUMN : SAME_VALUE);
  }
  EXPECT_TRUE(s_Msgs.empty());

  // Without a saved state the rules stay and the run goes on.
  CCfaProg NoState =
      Prog().Op(DW_CFA_offset | 4).U(2).Op(DW_CFA_restore_state).Op(DW_CFA_offset | 5).U(3);
  // The query succeeds although the restore is reported. r4 keeps 2 * -4 = -8, and r5 gets 3 * -4
  // = -12 from the instruction after the restore, which proves that the run continued.
  ASSERT_EQ(RunAt(NoState, FDE_START), 0);
  EXPECT_EQ(Msgs(DWARF_ERR_ARGUMENT).size(), 1u);
  EXPECT_EQ(m_Rules[4].OffsetOrBlockLen, (U64)-8);
  EXPECT_EQ(m_Rules[5].OffsetOrBlockLen, (U64)-12);

  // Saved states are bounded.
  CCfaProg Deep = Prog();
  for (int i = 0; i < 65; ++i)
    Deep.Op(DW_CFA_remember_state);
  // 65 remembers without a restore pass the limit, and unlike the unmatched restore above this
  // fails the query.
  EXPECT_EQ(RunAt(Deep, FDE_START), DWARF_ERR_FRAME_INST);
  TakeMsgs();
}

TEST_F(DwarfFrameInstTest, BadInstructionsFailEveryQueryOfTheFde) {
  struct CASE {
    const char* sName;
    CCfaProg Fde;
    I32 Code;
  };
  // The queries are made at 0x1000. In the first case the advance of 8 * 2 bytes puts the bad
  // instruction at 0x1010, beyond the PC asked for. The size cases end inside an operand: 0x80
  // announces another LEB128 byte that is not there, set_loc needs four bytes and has two, and the
  // expression claims five bytes and has one. Register 600 lies beyond the table's columns,
  // whether it is the register being set or the one a rule refers to.
  const CASE aCases[] = {
      // decoded, but not run: fails also at a pc before it
      {"GNU_args_size", Prog().Op(DW_CFA_advance_loc | 8).Op(DW_CFA_GNU_args_size).U(16),
       DWARF_ERR_FRAME_INST},
      {"unknown instruction", Prog().Op(0x20), DWARF_ERR_FRAME_INST},
      {"operand missing", Prog().Op(DW_CFA_def_cfa).U(13), DWARF_ERR_FRAME_SIZE},
      {"LEB128 running off the end", Prog().Op(DW_CFA_def_cfa_offset).Op(0x80),
       DWARF_ERR_FRAME_SIZE},
      {"address cut short", Prog().Op(DW_CFA_set_loc).Fixed(0x1000, 2), DWARF_ERR_FRAME_SIZE},
      {"expression longer than the FDE", Prog().Op(DW_CFA_expression).U(4).U(5).Op(0x7d),
       DWARF_ERR_FRAME_SIZE},
      {"register 600", Prog().Op(DW_CFA_offset_extended).U(600).U(1), DWARF_ERR_ARGUMENT},
      {"register rule naming register 600", Prog().Op(DW_CFA_register).U(4).U(600),
       DWARF_ERR_ARGUMENT},
      {"CFA register 600", Prog().Op(DW_CFA_def_cfa).U(600).U(0), DWARF_ERR_ARGUMENT},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    EXPECT_EQ(RunAt(c.Fde, FDE_START), c.Code);
    EXPECT_EQ(Msgs(c.Code).size(), 1u);
  }
}

TEST_F(DwarfFrameInstTest, TableCopyMakesOrFillsTheDestination) {
  ASSERT_EQ(RunAt(Prog().Op(DW_CFA_offset | 4).U(2), FDE_START), 0);
  // The handle's own table, as the query in RunAt has just left it.
  const DWARF_REGTABLE* pSrc = m_pDebug->pInternalRegTable;
  // A null destination asks the copy to allocate a table, which the test must free.
  DWARF_REGTABLE* pMade = nullptr;
  ASSERT_EQ(_dwarf_frame_regtable_copy(m_pDebug, &pMade, pSrc), 0);
  EXPECT_EQ(pMade->ColumnCount, pSrc->ColumnCount);
  EXPECT_TRUE(SameRule(pMade->Cfa, pSrc->Cfa));
  EXPECT_TRUE(SameRule(pMade->paRules[4], pSrc->paRules[4]));

  // A wider destination: the columns the source lacks get the initial rule.
  DWARF_REGTABLE Wide = {};
  // The starting values match neither the source's rule for r4 nor the initial rule, so a column
  // that the copy skipped would show.
  std::vector<DWARF_REGRULE> Rules(600, DWARF_REGRULE{1, 0, 7, 7, nullptr});
  Wide.ColumnCount = 600;
  Wide.paRules = Rules.data();
  // A destination that is not null is filled in place, using the ColumnCount and paRules set by
  // the caller.
  DWARF_REGTABLE* pWide = &Wide;
  ASSERT_EQ(_dwarf_frame_regtable_copy(m_pDebug, &pWide, pSrc), 0);
  EXPECT_TRUE(SameRule(Rules[4], pSrc->paRules[4]));
  EXPECT_TRUE(SameRule(Rules[599], R(0, DW_EXPR_OFFSET, SAME_VALUE, 0)));
  EXPECT_EQ(_dwarf_frame_regtable_copy(m_pDebug, &pMade, nullptr), DWARF_ERR_ARGUMENT);
  // Frees the table made by the first copy, which the refused copy must have left in pMade. Wide
  // is not freed this way, since it lives on the stack and its rules belong to the vector.
  _dwarf_frame_regtable_free(pMade);
  EXPECT_EQ(Msgs(DWARF_ERR_ARGUMENT).size(), 1u);
}

} // namespace

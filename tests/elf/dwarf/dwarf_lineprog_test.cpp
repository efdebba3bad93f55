// Line number programs: the state machine over standard, special and extended opcodes, and
// programs that do not fit their unit.

#include <gtest/gtest.h>

#include "elf/dwarf/dwarf_line.h"
#include "line_builder.h"
#include "line_test_util.h"

namespace {

CLineBuilder Version4() {
  CLineBuilder B(4);
  B.AddFile("main.c", 0);
  B.AddFile("util.h", 0);
  return B;
}

} // namespace

TEST(DwarfLineProgram, RunsStandardSpecialAndExtendedOpcodes) {
  CLineBuilder B = Version4();
  B.MinInstLength = 2;
  B.SetAddress(0x1000).Standard(DW_LNS_copy);
  B.Special(13 + 2 * 14 + 6); // address + 2 x 2, line + (-5 + 6)
  B.Standard(DW_LNS_advance_pc, 3).AdvanceLine(-1).Standard(DW_LNS_set_file, 2);
  B.Standard(DW_LNS_set_column, 7).Standard(DW_LNS_negate_stmt);
  B.Standard(DW_LNS_set_basic_block).Standard(DW_LNS_copy).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_const_add_pc).FixedAdvancePc(0x10);
  B.Special(255); // address + 17 x 2, line + (-5 + 4)
  B.Standard(DW_LNS_set_prologue_end).Standard(DW_LNS_set_epilogue_begin);
  B.Standard(DW_LNS_set_isa, 300).Extended(DW_LNE_set_discriminator, {0x85, 0x01});
  B.Extended(0x80, {1, 2, 3}).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_advance_pc, 1).EndSequence();
  B.Standard(DW_LNS_copy); // a new sequence starts from the initial registers

  LINEINFO_PTR pInfo;
  ASSERT_EQ(ParseBuilt(B, &pInfo), 0);
  const std::vector<TEST_ROW> Expected = {
      {0x1000, 1, 1, 0, 1, 0}, {0x1004, 2, 1, 0, 1, 0},
      {0x100a, 1, 2, 7, 0, 1}, {0x100a, 1, 2, 7, 0, 0}, // basic_block cleared by the row before
      {0x105e, 0, 2, 7, 0, 0},                          // 0x100a + 34 + 0x10 (not scaled) + 34
      {0x105e, 0, 2, 7, 0, 0}, {0, 1, 1, 0, 1, 0},
  };
  EXPECT_EQ(Rows(pInfo.get()), Expected);
  // The end of a sequence marks its last row with the address register; so does the end of the
  // program.
  EXPECT_EQ(SeqEnds(pInfo.get()), (std::vector<std::pair<size_t, U64>>{{5, 0x1060}, {6, 0}}));
}

TEST(DwarfLineProgram, AnAddressSetBackEndsASequence) {
  // Code that the linker dropped has its addresses set to 0 within the sequence of its unit.
  CLineBuilder B = Version4();
  B.SetAddress(0x2000).Standard(DW_LNS_copy).Special(13 + 14 * 4 + 5);  // 0x2004
  B.Standard(DW_LNS_advance_pc, 2).SetAddress(0).Standard(DW_LNS_copy); // back: a new one
  B.Special(13 + 14 * 8 + 5).SetAddress(0x2100).Standard(DW_LNS_copy);  // forward: the same
  B.EndSequence().Standard(DW_LNS_advance_pc, 4).EndSequence();         // a sequence without rows
  LINEINFO_PTR pInfo;
  ASSERT_EQ(ParseBuilt(B, &pInfo), 0);
  ASSERT_EQ(Rows(pInfo.get()).size(), 5u);
  EXPECT_EQ(SeqEnds(pInfo.get()), (std::vector<std::pair<size_t, U64>>{{1, 0x2006}, {4, 0x2100}}));
}

TEST(DwarfLineProgram, RegistersBeyondTheRowsFieldsKeepTheirValues) {
  // A row keeps the line in 32 bits, file and column in 16, its sequence's length in 20 and its
  // address's high half in its block. Wider values (a line wrapped below 0, a file or column of
  // 2^16 and more, a sequence of 1 MB and more, an address whose high half is not its block's)
  // go to the table's wide list and read back the same through the accessors; each field's
  // largest narrow value stays in the row.
  const U64 k4G = 0x100000000ull;
  CLineBuilder B = Version4();
  B.SetAddress(0x1000).Standard(DW_LNS_set_column, 0xFFFF).Standard(DW_LNS_copy); // fits
  B.Standard(DW_LNS_set_column, 0x10000).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_set_column, k4G).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_set_column, 3).AdvanceLine(0xFFFFFFFEll).Standard(DW_LNS_copy); // fits
  B.AdvanceLine(-(I64)k4G).Standard(DW_LNS_copy);                                   // line 2^64 - 1
  B.AdvanceLine(2).Standard(DW_LNS_set_file, 0xFFFF).Standard(DW_LNS_copy);         // fits
  B.Standard(DW_LNS_set_file, 0x10000).Standard(DW_LNS_set_basic_block).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_set_file, k4G + 2).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_set_file, 2).Standard(DW_LNS_copy);               // narrow again
  B.Standard(DW_LNS_advance_pc, DWARF_LINE_SEQLEN_MAX).EndSequence(); // the longest narrow end
  B.SetAddress(0x2000).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_advance_pc, DWARF_LINE_SEQLEN_MAX + 1).EndSequence(); // a wide end
  B.SetAddress(0x3000).AdvanceLine(-2).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_advance_pc, k4G + 1).EndSequence(); // wide row, wide end
  B.SetAddress(k4G + 0x10).Standard(DW_LNS_copy);       // above the block's high half
  B.Standard(DW_LNS_advance_pc, 4).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_advance_pc, 2).EndSequence();
  LINEINFO_PTR pInfo;
  ASSERT_EQ(ParseBuilt(B, &pInfo), 0);
  const std::vector<TEST_ROW> Expected = {
      {0x1000, 1, 1, 0xFFFF, 1, 0},  {0x1000, 1, 1, 0x10000, 1, 0},
      {0x1000, 1, 1, k4G, 1, 0},     {0x1000, 0xFFFFFFFFu, 1, 3, 1, 0},
      {0x1000, ~0ull, 1, 3, 1, 0},   {0x1000, 1, 0xFFFF, 3, 1, 0},
      {0x1000, 1, 0x10000, 3, 1, 1}, {0x1000, 1, k4G + 2, 3, 1, 0},
      {0x1000, 1, 2, 3, 1, 0},       {0x2000, 1, 1, 0, 1, 0},
      {0x3000, ~0ull, 1, 0, 1, 0},   {k4G + 0x10, 1, 1, 0, 1, 0},
      {k4G + 0x14, 1, 1, 0, 1, 0},
  };
  EXPECT_EQ(Rows(pInfo.get()), Expected);
  EXPECT_EQ(SeqEnds(pInfo.get()),
            (std::vector<std::pair<size_t, U64>>{{8, 0x1000 + DWARF_LINE_SEQLEN_MAX},
                                                 {9, 0x2000 + DWARF_LINE_SEQLEN_MAX + 1},
                                                 {10, 0x3000 + k4G + 1},
                                                 {12, k4G + 0x16}}));
  std::vector<U8> Wide;
  for (const DWARF_LINE* p : RowList(pInfo.get()))
    Wide.push_back(p->Wide);
  EXPECT_EQ(Wide, (std::vector<U8>{0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(pInfo->WideCount, 9u);
}

TEST(DwarfLineProgram, EachBlockTakesTheHighHalfOfItsFirstRow) {
  // A program above 4 GB keeps its rows narrow, block after block; a row below them in a block
  // of theirs is wide, and a new block takes the new high half.
  const U64 Base = 0x500000000ull;
  const U32 N = DWARF_LINE_BLOCK_ROWS + 10;
  CLineBuilder B = Version4();
  B.SetAddress(Base);
  for (U32 i = 0; i < N; ++i)
    B.Standard(DW_LNS_copy).Standard(DW_LNS_advance_pc, 2);
  // The second block's room after the rows above: rows below them, wide.
  const U32 InSecond = DWARF_LINE_BLOCK_ROWS - 10;
  B.EndSequence().SetAddress(0x1000).Standard(DW_LNS_copy);
  for (U32 i = 1; i < InSecond; ++i)
    B.Standard(DW_LNS_advance_pc, 2).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_advance_pc, 2).Standard(DW_LNS_copy); // a third block of their own: narrow
  B.Standard(DW_LNS_advance_pc, 2).Standard(DW_LNS_copy);
  B.Standard(DW_LNS_advance_pc, 2).EndSequence();
  LINEINFO_PTR pInfo;
  ASSERT_EQ(ParseBuilt(B, &pInfo), 0);
  const std::vector<const DWARF_LINE*> Rows = RowList(pInfo.get());
  ASSERT_EQ(Rows.size(), N + InSecond + 2);
  for (size_t i = 0; i < Rows.size(); ++i) {
    const bool Above = i < N;
    const U64 Addr = Above ? Base + 2 * i : 0x1000 + 2 * (i - N);
    EXPECT_EQ(dwarf_line_addr(Rows[i]), Addr) << i;
    EXPECT_EQ(Rows[i]->Wide, !Above && i < N + InSecond) << i;
  }
  EXPECT_EQ(SeqEnds(pInfo.get()),
            (std::vector<std::pair<size_t, U64>>{
                {N - 1, Base + 2 * N}, {Rows.size() - 1, 0x1000 + 2 * (Rows.size() - N)}}));
}

TEST(DwarfLineProgram, OpcodeBaseSplitsStandardFromSpecialOpcodes) {
  // An opcode base of 10 (DWARF 2 producers) makes 10 to 12 special opcodes.
  CLineBuilder Old(2);
  Old.OpcodeBase = 10;
  Old.LineBase = 0;
  Old.LineRange = 4;
  Old.AddFile("a.c", 0);
  Old.Special(10).Special(11).Special(12 + 4);
  LINEINFO_PTR pInfo;
  ASSERT_EQ(ParseBuilt(Old, &pInfo), 0);
  EXPECT_EQ(Rows(pInfo.get()),
            (std::vector<TEST_ROW>{{0, 1, 1, 0, 1, 0}, {0, 2, 1, 0, 1, 0}, {1, 4, 1, 0, 1, 0}}));

  // An opcode above the known ones reads past as many ULEB128 operands as the header says.
  CLineBuilder New = Version4();
  New.OpcodeBase = 15;
  New.StdOpcodeLengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 2, 0};
  New.Byte(13).Uleb(0x12345).Uleb(1).Byte(14).Standard(DW_LNS_copy);
  ASSERT_EQ(ParseBuilt(New, &pInfo), 0);
  EXPECT_EQ(Rows(pInfo.get()), (std::vector<TEST_ROW>{{0, 1, 1, 0, 1, 0}}));
}

TEST(DwarfLineProgram, SetAddressReadsTheUnitsAddressSizeInTheFilesByteOrder) {
  CLineBuilder B(3, true);
  B.AddFile("a.c", 0);
  B.SetAddress(0x08000123, 4).Standard(DW_LNS_copy);
  std::vector<U8> Unit = B.Build();
  DWARF_LINE_SRC Src = B.Src(Unit);
  Src.AddrSize = 4;
  DWARF_LINEINFO* p = nullptr;
  I32 Step = 0;
  ASSERT_EQ(_dwarf_lineno_parse(&Src, 0, &p, &Step), 0);
  LINEINFO_PTR pInfo(p);
  ASSERT_EQ(pInfo->RowCount, 1u);
  EXPECT_EQ(dwarf_line_addr(pInfo->pFirstRow), 0x08000123u);

  // The unit's address size wins over the operand's length; too short an operand is damage.
  Src.AddrSize = 8;
  EXPECT_EQ(_dwarf_lineno_parse(&Src, 0, &p, &Step), 12);
  EXPECT_EQ(p, nullptr);
}

TEST(DwarfLineProgram, DefineFileAppendsAFileEntry) {
  CLineBuilder B(3);
  B.AddDir("inc");
  B.AddFile("a.c", 0);
  B.DefineFile("gen.h", 1, 7, 99).Standard(DW_LNS_set_file, 2).Standard(DW_LNS_copy);
  LINEINFO_PTR pInfo;
  ASSERT_EQ(ParseBuilt(B, &pInfo, "/work"), 0);
  EXPECT_EQ(Files(pInfo.get()), (std::vector<TEST_FILE>{{"a.c", "/work/a.c", 0, 0, 0},
                                                        {"gen.h", "/work/inc/gen.h", 1, 7, 99}}));
  EXPECT_EQ(dwarf_line_filereg(pInfo->pFirstRow), 2u);

  CLineBuilder Bad(3);
  Bad.AddFile("a.c", 0);
  Bad.DefineFile("gen.h", 1).Standard(DW_LNS_copy);
  I32 Step = 0;
  EXPECT_EQ(ParseBuilt(Bad, &pInfo, nullptr, &Step), 14);
  EXPECT_EQ(pInfo, nullptr);
  EXPECT_EQ(Step, DWARF_LINE_STEP_PROGRAM);

  // Ops run as they are decoded, yet a program that cannot be decoded to its end gives that
  // error, also after an op that could not be run.
  Bad.Byte(DW_LNS_advance_pc).Byte(0x80);
  EXPECT_EQ(ParseBuilt(Bad, &pInfo, nullptr, &Step), 12);
  EXPECT_EQ(pInfo, nullptr);
}

TEST(DwarfLineProgram, ProgramsThatDoNotFitTheirUnitGiveCode12) {
  struct CASE {
    const char* sWhat;
    std::vector<U8> Tail; // bytes at the end of the program
  };
  const CASE aCases[] = {
      {"extended length past the unit", {0, 50, DW_LNE_set_address, 1, 2}},
      {"extended length 0", {0, 0}},
      {"set_address operand shorter than an address", {0, 3, DW_LNE_set_address, 1, 2}},
      {"ULEB128 operand cut by the unit end", {DW_LNS_advance_pc, 0x80}},
      {"SLEB128 operand cut by the unit end", {DW_LNS_advance_line, 0xFF}},
      {"fixed_advance_pc with one byte", {DW_LNS_fixed_advance_pc, 1}},
      {"define_file name without its NUL", {0, 3, DW_LNE_define_file, 'a', 'b'}},
      {"define_file without its numbers", {0, 3, DW_LNE_define_file, 'a', 0}},
      {"unknown standard opcode without its operand", {13}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    CLineBuilder B = Version4();
    B.OpcodeBase = 14;
    B.StdOpcodeLengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 1};
    B.SetAddress(0x400000).Standard(DW_LNS_copy);
    for (U8 b : c.Tail)
      B.Byte(b);
    LINEINFO_PTR pInfo;
    I32 Step = 0;
    EXPECT_EQ(ParseBuilt(B, &pInfo, nullptr, &Step), 12);
    EXPECT_EQ(pInfo, nullptr);
    EXPECT_EQ(Step, DWARF_LINE_STEP_PROGRAM);
  }
}

// What a DIE shows: bit offsets beside gdb, source file names beside llvm-dwarfdump, the
// limits of names, type texts and sizes on units built here, and cycles of types.

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "dwarf/dwarf_builder.h"
#include "elf_builder.h"
#include "elf/dwarf/dwarf.h"
#include "elf/elfmsg.h"
#include "elf/elfp_die.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"
#include "elfp_test_util.h"

namespace {

std::string SimFixture(const char* sName) {
  return std::string(TAVIO_SIM_FIXTURES) + "/" + sName;
}

// The registered type DIE of a name and tag among the loader's types; null.
DWARF_DIE* FindType(ELF_FILE* pFile, const char* sName, U64 Tag) {
  for (U32 i = 0; i < ELFP_GetNumTypes(pFile); ++i) {
    ELF_SYM_HANDLE h = ELFP_GetType(pFile, i);
    const char* s = ELFP_GetSymName(h);
    if (s != nullptr && std::string(s) == sName && ELFP_GetSymKind(h) == Tag) {
      return ELFP_GetDie(h);
    }
  }
  return nullptr;
}

class ElfpTypeTest : public CElfpTest {
protected:
  ELF_FILE* Open(const std::string& Path) {
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
    TakeMsgs();
    return pFile;
  }
};

// ---- Beside the real tools ----------------------------------------------------------------------

// gdb's "ptype /o" gives each bit field's byte and bit; the member's offset in bytes plus its
// bit offset from the least significant bit must name the same bit, in DWARF 5's
// DW_AT_data_bit_offset and DWARF 4's DW_AT_bit_offset alike.
TEST_F(ElfpTypeTest, BitFieldPositionsMatchGdb) {
  for (const char* sName : {"values_m3_O0.elf", "values_m3_O0_dw4.elf"}) {
    SCOPED_TRACE(sName);
    std::string Path = SimFixture(sName);
    std::map<std::string, U64> Gdb; // field -> bit position
    std::istringstream In(
        TEST_RunTool("gdb-multiarch -batch -nx -ex 'ptype /o struct flags' '" + Path + "'"));
    std::string Line;
    while (std::getline(In, Line)) {
      unsigned Byte = 0, Bit = 0, Size = 0, Width = 0;
      char acName[64];
      if (sscanf(Line.c_str(), "/* %u: %u | %u */ %*[^:;]", &Byte, &Bit, &Size) != 3) continue;
      size_t Colon = Line.rfind(" : ");
      size_t Start = Line.rfind(' ', Colon - 1);
      if (Colon == std::string::npos || sscanf(Line.c_str() + Colon, " : %u;", &Width) != 1)
        continue;
      snprintf(acName, sizeof(acName), "%s", Line.substr(Start + 1, Colon - Start - 1).c_str());
      Gdb[acName] = Byte * 8ull + Bit;
    }
    ASSERT_EQ(Gdb.size(), 7u);
    ELF_FILE* pFile = Open(Path);
    ASSERT_NE(pFile, nullptr);
    DWARF_DIE* pFlags = FindType(pFile, "flags", DW_TAG_structure_type);
    ASSERT_NE(pFlags, nullptr);
    U32 Seen = 0;
    for (U32 i = 0; i < ELFP_GetDieNumMembers(pFlags, 0); ++i) {
      DWARF_DIE* pMember = ELFP_DieGetMember(pFlags, i);
      std::string Name = _ELFP_GetDieName(pMember, 0);
      SCOPED_TRACE(Name);
      ASSERT_EQ(Gdb.count(Name), 1u);
      EXPECT_EQ(ELFP_GetMemberOffset(pMember) * 8 + ELFP_GetDieBitOffset(pMember), Gdb[Name]);
      EXPECT_GT(ELFP_GetDieBitSize(pMember), 0u);
      ++Seen;
    }
    EXPECT_EQ(Seen, 7u);
    ELFP_Close(pFile);
  }
}

// DW_AT_decl_file counts from 1 up to DWARF 4 and from 0 in DWARF 5; either way the name is
// the file that llvm-dwarfdump resolves.
TEST_F(ElfpTypeTest, SourceFileNamesMatchLlvmDwarfdump) {
  for (const std::string& Path :
       {HostFixture("c_dwarf2"), HostFixture("c_dwarf4"), HostFixture("c_dwarf5"),
        HostFixture("cpp_prog"), SimFixture("values_m3_O0_dw4.elf")}) {
    SCOPED_TRACE(Path);
    std::istringstream In(TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + Path + "'"));
    std::map<U64, std::string> Files; // DIE offset -> file
    std::string Line;
    U64 Die = 0;
    while (std::getline(In, Line)) {
      if (Line.rfind("0x", 0) == 0 && Line.find("DW_TAG_") != std::string::npos) {
        Die = std::stoull(Line, nullptr, 16);
      }
      size_t At = Line.find("DW_AT_decl_file\t(\"");
      if (At != std::string::npos) {
        size_t Start = At + 18;
        Files[Die] = Line.substr(Start, Line.rfind("\")") - Start);
      }
    }
    ASSERT_GT(Files.size(), 10u);
    ELF_FILE* pFile = Open(Path);
    ASSERT_NE(pFile, nullptr);
    for (const auto& f : Files) {
      SCOPED_TRACE(f.first);
      DWARF_DIE* pDie = ELFP_FindDie(pFile, f.first, 1);
      ASSERT_NE(pDie, nullptr);
      std::string Ours = ELFP_GetDieSrcFileName(pDie, DW_AT_decl_file);
      // The line table may hold the name without its folder.
      EXPECT_TRUE(Ours == f.second || (f.second.size() > Ours.size() && !Ours.empty() &&
                                       f.second.compare(f.second.size() - Ours.size() - 1,
                                                        std::string::npos, "/" + Ours) == 0))
          << Ours << " vs " << f.second;
    }
    ELFP_Close(pFile);
  }
}

// ---- Limits, on a unit built here ---------------------------------------------------------------

// clang-format off
enum : U64 {
  AB_UNIT = 1, AB_BASE, AB_VAR, AB_TYPEDEF, AB_ARRAY, AB_UPPER, AB_COUNT, AB_FUNC, AB_PARAM,
  AB_CODE, AB_CONST, AB_ORIGIN, AB_NAMED,
};
// clang-format on

// The offsets of the DIEs a test asks about.
struct LIMITS_UNIT {
  std::string Path;
  U64 Deep, Shallow;        // variables at the end of a typedef chain of 30 and of 20
  U64 Grid, Wide, Eight;    // arrays: short[3][4], 11 dimensions, upper bound 7
  U64 Func;                 // a function without return type and two int parameters
  U64 Big, Small;           // functions with 20 MB and 32 bytes of code and no type
  U64 Bytes, Huge;          // constants of 5 bytes and of 10,000,001 bytes
  U64 Long;                 // a name of 3,000 characters
  U64 ChainStart, ChainMid; // abstract-origin chains of 1,100 and 100 steps
};

LIMITS_UNIT BuildLimitsUnit() {
  LIMITS_UNIT u = {};
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(AB_UNIT, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
  B.Abbrev(AB_BASE, DW_TAG_base_type, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, DW_FORM_data1}});
  B.Abbrev(AB_VAR, DW_TAG_variable, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(AB_TYPEDEF, DW_TAG_typedef, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(AB_ARRAY, DW_TAG_array_type, true, {{DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(AB_UPPER, DW_TAG_subrange_type, false, {{DW_AT_upper_bound, DW_FORM_data1}});
  B.Abbrev(AB_COUNT, DW_TAG_subrange_type, false, {{DW_AT_count, DW_FORM_data1}});
  B.Abbrev(AB_FUNC, DW_TAG_subprogram, true, {{DW_AT_name, DW_FORM_string}});
  B.Abbrev(AB_PARAM, DW_TAG_formal_parameter, false, {{DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(
      AB_CODE, DW_TAG_subprogram, false,
      {{DW_AT_name, DW_FORM_string}, {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_data8}});
  B.Abbrev(AB_CONST, DW_TAG_variable, false,
           {{DW_AT_name, DW_FORM_string},
            {DW_AT_type, DW_FORM_ref4},
            {DW_AT_const_value, DW_FORM_block4}});
  B.Abbrev(AB_ORIGIN, DW_TAG_variable, false, {{DW_AT_abstract_origin, DW_FORM_ref4}});
  B.Abbrev(AB_NAMED, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_string}});
  B.EndAbbrevTable();
  B.BeginUnit(4, 8, 0);
  B.Uleb(AB_UNIT).Text("limits.c");
  U64 Int = B.Pos();
  B.Uleb(AB_BASE).Text("int").Fixed(4, 1);
  U64 Short = B.Pos();
  B.Uleb(AB_BASE).Text("short").Fixed(2, 1);
  std::vector<U64> Typedefs;
  for (int k = 0; k < 30; ++k) {
    Typedefs.push_back(B.Pos());
    B.Uleb(AB_TYPEDEF).Text("t" + std::to_string(k)).Fixed(k == 0 ? Int : Typedefs[k - 1], 4);
  }
  u.Deep = B.Pos();
  B.Uleb(AB_VAR).Text("deep").Fixed(Typedefs[29], 4);
  u.Shallow = B.Pos();
  B.Uleb(AB_VAR).Text("shallow").Fixed(Typedefs[19], 4);
  U64 Arrays[3];
  Arrays[0] = B.Pos();
  B.Uleb(AB_ARRAY).Fixed(Short, 4).Uleb(AB_COUNT).Fixed(3, 1).Uleb(AB_UPPER).Fixed(3, 1).Uleb(0);
  Arrays[1] = B.Pos();
  B.Uleb(AB_ARRAY).Fixed(Int, 4);
  for (int d = 0; d < 11; ++d)
    B.Uleb(AB_COUNT).Fixed(2, 1);
  B.Uleb(0);
  Arrays[2] = B.Pos();
  B.Uleb(AB_ARRAY).Fixed(Int, 4).Uleb(AB_UPPER).Fixed(7, 1).Uleb(0);
  U64* apArrayVars[] = {&u.Grid, &u.Wide, &u.Eight};
  for (int a = 0; a < 3; ++a) {
    *apArrayVars[a] = B.Pos();
    B.Uleb(AB_VAR).Text("array" + std::to_string(a)).Fixed(Arrays[a], 4);
  }
  u.Func = B.Pos();
  B.Uleb(AB_FUNC).Text("f").Uleb(AB_PARAM).Fixed(Int, 4).Uleb(AB_PARAM).Fixed(Int, 4).Uleb(0);
  u.Big = B.Pos();
  B.Uleb(AB_CODE).Text("big").Fixed(0x400000, 8).Fixed(20000000, 8);
  u.Small = B.Pos();
  B.Uleb(AB_CODE).Text("small").Fixed(0x400000, 8).Fixed(32, 8);
  u.Bytes = B.Pos();
  B.Uleb(AB_CONST).Text("bytes").Fixed(Int, 4).Fixed(5, 4).Bytes({1, 2, 3, 4, 5});
  u.Huge = B.Pos();
  B.Uleb(AB_CONST).Text("huge").Fixed(Int, 4).Fixed(10000001, 4);
  B.Bytes(std::vector<U8>(10000001, 0xA5));
  u.Long = B.Pos();
  B.Uleb(AB_NAMED).Text(std::string(3000, 'n'));
  // Each variable of the chain names the one before as its abstract origin.
  U64 Prev = B.Pos();
  B.Uleb(AB_NAMED).Text("origin");
  for (int k = 0; k < 1100; ++k) {
    U64 Here = B.Pos();
    B.Uleb(AB_ORIGIN).Fixed(Prev, 4);
    Prev = Here;
    if (k == 99) u.ChainMid = Here;
  }
  u.ChainStart = Prev;
  B.Uleb(0);
  B.EndUnit();
  u.Path = B.WriteElf("limits");
  return u;
}

TEST_F(ElfpTypeTest, LimitsOfNamesTypesSizesAndSearches) {
  LIMITS_UNIT u = BuildLimitsUnit();
  ELF_FILE* pFile = Open(u.Path);
  ASSERT_NE(pFile, nullptr);
  auto Die = [pFile](U64 Offset) { return ELFP_FindDie(pFile, Offset, 1); };
  // A type text walks at most 25 DIEs: 30 typedefs hide the base type, with warning 44; 20
  // do not.
  EXPECT_STREQ(ELFP_GetDieTypeName(Die(u.Deep)), "");
  std::vector<TEST_MSG> Chain = TakeMsgs();
  ASSERT_EQ(Chain.size(), 1u);
  EXPECT_EQ(Chain[0].Code, ELFP_MSG_RECURSION_LIMIT);
  EXPECT_STREQ(ELFP_GetDieTypeName(Die(u.Shallow)), "int");
  // Walked again (the text kept for the shallow chain's type DIE), each gives the same text, and
  // the deep chain warns each time.
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    char acBuf[512];
    ASSERT_EQ(_ELFP_FormatTypeName(Die(u.Deep), acBuf, sizeof(acBuf), 0), 0);
    EXPECT_STREQ(acBuf, "");
    std::vector<TEST_MSG> Again = TakeMsgs();
    ASSERT_EQ(Again.size(), 1u);
    EXPECT_EQ(Again[0].Code, ELFP_MSG_RECURSION_LIMIT);
    ASSERT_EQ(_ELFP_FormatTypeName(Die(u.Shallow), acBuf, sizeof(acBuf), 0), 0);
    EXPECT_STREQ(acBuf, "int");
  }
  // Array layouts: 3 by 4 of a 2-byte type; ten of eleven dimensions; an upper bound alone.
  struct ARRAY_CASE {
    U64 Var;
    const char* sText;
    U64 NumDims, NumElems, ElemSize;
  };
  const ARRAY_CASE aArrays[] = {{u.Grid, "short[3][4]", 2, 12, 2},
                                {u.Wide, nullptr, 10, 1024, 4},
                                {u.Eight, "int[8]", 1, 8, 4}};
  for (const ARRAY_CASE& a : aArrays) {
    SCOPED_TRACE(a.NumDims);
    ELF_ARRAY_INFO Info;
    ELFP_GetArrayInfo(&Info, ELFP_DieGetType(Die(a.Var), 0));
    EXPECT_EQ(Info.NumDims, a.NumDims);
    EXPECT_EQ(Info.NumElems, a.NumElems);
    EXPECT_EQ(Info.ElemSize, a.ElemSize);
    EXPECT_EQ(Info.TotalSize, a.NumElems * a.ElemSize);
    EXPECT_EQ(ELFP_GetDieByteSize(Die(a.Var)), a.NumElems * a.ElemSize);
    if (a.sText != nullptr) {
      EXPECT_STREQ(ELFP_GetDieTypeName(Die(a.Var)), a.sText);
    }
  }
  char acText[512];
  ASSERT_EQ(_ELFP_FormatTypeName(Die(u.Func), acText, sizeof(acText), 1), 0);
  EXPECT_STREQ(acText, "void(int, int)");
  // Without a type the code range is the size, unless it is over 10,000,000 bytes.
  EXPECT_EQ(ELFP_GetDieByteSize(Die(u.Small)), 32u);
  s_Infos.clear();
  EXPECT_EQ(ELFP_GetDieByteSize(Die(u.Big)), 0u);
  EXPECT_EQ(s_Infos, std::vector<std::string>{
                         "Symbol at address 400000: did not pass allocation size sanity check"});
  // Block constants: the bytes, or nothing and warning 45 over the limit.
  const U8* pData = nullptr;
  ASSERT_EQ(ELFP_GetDieBlockAttr(Die(u.Bytes), &pData), 5u);
  EXPECT_EQ(std::vector<U8>(pData, pData + 5), (std::vector<U8>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ELFP_GetDieBlockAttr(Die(u.Huge), &pData), 0u);
  ASSERT_EQ(TakeMsgs().size(), 1u);
  EXPECT_EQ(ELFP_GetDieBlockAttr(Die(u.Long), &pData), 0u);
  // Names are cut to 2,047 characters.
  const char* sLong = _ELFP_GetDieName(Die(u.Long), 0);
  ASSERT_NE(sLong, nullptr);
  EXPECT_EQ(std::string(sLong), std::string(2047, 'n'));
  // An upward search of more than 1,000 steps ends with one warning 44; 100 steps find the end.
  EXPECT_FALSE(_ELFP_IsInFunction(Die(u.ChainStart)));
  std::vector<TEST_MSG> Msgs = TakeMsgs();
  ASSERT_EQ(Msgs.size(), 1u);
  EXPECT_EQ(Msgs[0].Code, ELFP_MSG_RECURSION_LIMIT);
  EXPECT_FALSE(_ELFP_IsInFunction(Die(u.ChainMid)));
  EXPECT_STREQ(_ELFP_GetDieName(Die(u.ChainMid), 0), nullptr);
  ELFP_Close(pFile);
}

// ---- Cycles of types ----------------------------------------------------------------------------

// The array types among the first unit's top-level DIEs, as readelf dumps them.
struct RE_ARRAY {
  U64 Die;      // offset of the array type DIE
  U64 TypeAttr; // offset of its DW_AT_type value
  U64 Width;    // bytes of that value (up to the next attribute)
};

std::vector<RE_ARRAY> ReadelfFirstUnitArrays(const std::string& Path, U64* pUnit) {
  std::vector<RE_ARRAY> Arrays;
  std::istringstream In(TEST_RunTool("readelf --debug-dump=info '" + Path + "'"));
  std::vector<std::string> Lines;
  for (std::string Line; std::getline(In, Line);)
    Lines.push_back(Line);
  bool InUnit = false;
  for (size_t i = 0; i < Lines.size(); ++i) {
    unsigned long long Offset = 0;
    if (sscanf(Lines[i].c_str(), "  Compilation Unit @ offset %llx:", &Offset) == 1) {
      if (InUnit) break;
      InUnit = true;
      *pUnit = Offset;
    }
    if (sscanf(Lines[i].c_str(), " <1><%llx>:", &Offset) != 1 ||
        Lines[i].find("(DW_TAG_array_type)") == std::string::npos || i + 2 >= Lines.size()) {
      continue;
    }
    unsigned long long Attr = 0, Next = 0;
    char acName[64] = "";
    if (sscanf(Lines[i + 1].c_str(), " <%llx> %63s", &Attr, acName) == 2 &&
        std::string(acName) == "DW_AT_type" &&
        sscanf(Lines[i + 2].c_str(), " <%llx>", &Next) == 1) {
      Arrays.push_back({Offset, Attr, Next - Attr});
    }
  }
  return Arrays;
}

// Warning 44 that many times, and no other message.
void ExpectRecursionWarnings(const std::vector<TEST_MSG>& Msgs, size_t Count) {
  EXPECT_EQ(Msgs.size(), Count);
  for (const TEST_MSG& m : Msgs)
    EXPECT_EQ(m.Code, ELFP_MSG_RECURSION_LIMIT) << m.Text;
}

// Four bytes changed in a real program: its first two array types become each other's element
// type. Sizes and texts of either end with warning 44 (once an endless recursion); the third
// array keeps its layout. The same file replays as a crash input of the elf_open and
// symdb_open fuzz targets.
TEST_F(ElfpTypeTest, ArrayTypesThatNameEachOtherEndWithAWarning) {
  const std::string Path = FirmwareFixture("thumb_le_dw4.elf");
  U64 Unit = 0;
  std::vector<RE_ARRAY> Arrays = ReadelfFirstUnitArrays(Path, &Unit);
  ASSERT_GE(Arrays.size(), 3u);
  U64 InfoOffset = 0;
  for (const RE_SECTION& s : ReadelfSections(Path)) {
    if (s.Name == ".debug_info") InfoOffset = s.Offset;
  }
  ASSERT_NE(InfoOffset, 0u);
  const RE_ARRAY& a = Arrays[0];
  const RE_ARRAY& b = Arrays[1];
  ASSERT_EQ(a.Width, 4u); // DW_FORM_ref4, relative to the unit
  ASSERT_EQ(b.Width, 4u);
  std::vector<U8> Bytes = TB_ReadFile(Path);
  CElfBuilder Order(false, false); // the fixture is little-endian
  Order.Put(&Bytes, InfoOffset + a.TypeAttr, b.Die - Unit, 4);
  Order.Put(&Bytes, InfoOffset + b.TypeAttr, a.Die - Unit, 4);

  ELF_FILE* pPlain = Open(Path);
  ASSERT_NE(pPlain, nullptr);
  ELF_ARRAY_INFO Third;
  ELFP_GetArrayInfo(&Third, ELFP_FindDie(pPlain, Arrays[2].Die, 1));
  EXPECT_GT(Third.TotalSize, 0u);
  ELFP_Close(pPlain);

  ELF_FILE* pFile = Open(TB_WriteTemp(Bytes, "array_cycle.elf"));
  ASSERT_NE(pFile, nullptr);
  for (U64 Offset : {a.Die, b.Die}) {
    SCOPED_TRACE(Offset);
    DWARF_DIE* pArray = ELFP_FindDie(pFile, Offset, 1);
    ASSERT_NE(pArray, nullptr);
    ELF_ARRAY_INFO Info;
    ELFP_GetArrayInfo(&Info, pArray);
    EXPECT_EQ(Info.TotalSize, 0u);
    ExpectRecursionWarnings(TakeMsgs(), 1);
    EXPECT_EQ(ELFP_GetDieByteSize(pArray), 0u);
    ExpectRecursionWarnings(TakeMsgs(), 1);
    EXPECT_NE(ELFP_DieGetType(pArray, 0), nullptr);
    ExpectRecursionWarnings(TakeMsgs(), 0);
    ELFP_GetDieTypeName(pArray);
    ExpectRecursionWarnings(TakeMsgs(), 1);
  }
  ELF_ARRAY_INFO Info;
  ELFP_GetArrayInfo(&Info, ELFP_FindDie(pFile, Arrays[2].Die, 1));
  EXPECT_EQ(Info.TotalSize, Third.TotalSize);
  EXPECT_EQ(Info.NumElems, Third.NumElems);
  ExpectRecursionWarnings(TakeMsgs(), 0);
  ELFP_Close(pFile);
}

// clang-format off
enum : U64 {
  CY_UNIT = 1, CY_VAR, CY_TYPEDEF, CY_CONST, CY_VOLATILE, CY_POINTER, CY_ARRAY, CY_COUNT,
  CY_FUNC_TYPE, CY_PARAM,
};
// clang-format on

// Every other kind of cycle a type walk can meet, built here: typedefs, qualifiers, pointers,
// a function type whose parameter points back at it, and an array whose element type is a
// typedef of the array. Each walk ends, with warning 44 where it gave up.
TEST_F(ElfpTypeTest, EveryCycleOfTypesEnds) {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(CY_UNIT, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
  B.Abbrev(CY_VAR, DW_TAG_variable, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(CY_TYPEDEF, DW_TAG_typedef, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(CY_CONST, DW_TAG_const_type, false, {{DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(CY_VOLATILE, DW_TAG_volatile_type, false, {{DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(CY_POINTER, DW_TAG_pointer_type, false, {{DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(CY_ARRAY, DW_TAG_array_type, true, {{DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(CY_COUNT, DW_TAG_subrange_type, false, {{DW_AT_count, DW_FORM_data1}});
  B.Abbrev(CY_FUNC_TYPE, DW_TAG_subroutine_type, true, {{DW_AT_type, DW_FORM_ref4}});
  B.Abbrev(CY_PARAM, DW_TAG_formal_parameter, false, {{DW_AT_type, DW_FORM_ref4}});
  B.EndAbbrevTable();
  B.BeginUnit(4, 8, 0);
  B.Uleb(CY_UNIT).Text("cycles.c");
  // Two DIEs that refer to each other: the first one's reference is patched afterwards.
  auto Pair = [&B](U64 CodeA, const char* sA, U64 CodeB, const char* sB) {
    U64 First = B.Pos();
    B.Uleb(CodeA);
    if (sA != nullptr) B.Text(sA);
    U64 Ref = B.Pos();
    B.Fixed(0, 4);
    U64 Second = B.Pos();
    B.Uleb(CodeB);
    if (sB != nullptr) B.Text(sB);
    B.Fixed(First, 4);
    B.Patch(Ref, Second, 4);
    return First;
  };
  U64 Typedefs = Pair(CY_TYPEDEF, "ta", CY_TYPEDEF, "tb");
  U64 Qualifiers = Pair(CY_CONST, nullptr, CY_VOLATILE, nullptr);
  U64 Pointers = Pair(CY_POINTER, nullptr, CY_POINTER, nullptr);
  // A function type returning a pointer to itself, with two parameters of that pointer type.
  U64 Func = B.Pos();
  B.Uleb(CY_FUNC_TYPE);
  U64 FuncRef = B.Pos();
  B.Fixed(0, 4).Uleb(CY_PARAM);
  U64 ParamRef = B.Pos();
  B.Fixed(0, 4).Uleb(CY_PARAM);
  U64 Param2Ref = B.Pos();
  B.Fixed(0, 4).Uleb(0);
  U64 FuncPtr = B.Pos();
  B.Uleb(CY_POINTER).Fixed(Func, 4);
  for (U64 At : {FuncRef, ParamRef, Param2Ref})
    B.Patch(At, FuncPtr, 4);
  // An array of a typedef of itself.
  U64 Array = B.Pos();
  B.Uleb(CY_ARRAY);
  U64 ArrayRef = B.Pos();
  B.Fixed(0, 4).Uleb(CY_COUNT).Fixed(4, 1).Uleb(0);
  U64 Row = B.Pos();
  B.Uleb(CY_TYPEDEF).Text("row").Fixed(Array, 4);
  B.Patch(ArrayRef, Row, 4);

  struct CASE {
    const char* sName;    // variable
    U64 Type;             // its type
    U64 Size;             // ELFP_GetDieByteSize of the variable
    size_t SizeWarnings;  // warnings 44 of that size
    size_t TextWarnings;  // of ELFP_GetDieTypeName
    size_t TypeWarnings;  // of ELFP_DieGetType, which passes typedefs and qualifiers
    size_t ArrayWarnings; // of ELFP_GetArrayInfo of that type
  };
  const CASE aCases[] = {
      {"typedefs", Typedefs, 0, 1, 1, 1, 0}, {"qualifiers", Qualifiers, 0, 1, 1, 1, 0},
      {"pointers", Pointers, 8, 0, 1, 0, 0}, {"function", FuncPtr, 8, 0, 1, 0, 0},
      {"array", Array, 0, 1, 1, 0, 1},
  };
  std::vector<U64> Vars;
  for (const CASE& c : aCases) {
    Vars.push_back(B.Pos());
    B.Uleb(CY_VAR).Text(c.sName).Fixed(c.Type, 4);
  }
  B.Uleb(0);
  B.EndUnit();
  ELF_FILE* pFile = Open(B.WriteElf("cycles"));
  ASSERT_NE(pFile, nullptr);
  for (size_t i = 0; i < Vars.size(); ++i) {
    const CASE& c = aCases[i];
    SCOPED_TRACE(c.sName);
    DWARF_DIE* pVar = ELFP_FindDie(pFile, Vars[i], 1);
    ASSERT_NE(pVar, nullptr);
    EXPECT_EQ(ELFP_GetDieByteSize(pVar), c.Size);
    ExpectRecursionWarnings(TakeMsgs(), c.SizeWarnings);
    ELFP_GetDieTypeName(pVar);
    ExpectRecursionWarnings(TakeMsgs(), c.TextWarnings);
    DWARF_DIE* pType = ELFP_DieGetType(pVar, 0);
    ExpectRecursionWarnings(TakeMsgs(), c.TypeWarnings);
    ELF_ARRAY_INFO Info;
    ELFP_GetArrayInfo(&Info, pType);
    EXPECT_EQ(Info.TotalSize, 0u);
    ExpectRecursionWarnings(TakeMsgs(), c.ArrayWarnings);
  }
  ELFP_Close(pFile);
}

// ---- Type texts kept per type DIE --------------------------------------------------------------

// The ELF files of a fixture folder.
std::vector<std::string> ElfFilesIn(const std::string& Dir) {
  std::vector<std::string> Paths;
  DIR* pDir = opendir(Dir.c_str());
  if (pDir == nullptr) return Paths;
  while (const dirent* pEntry = readdir(pDir)) {
    const std::string Path = Dir + "/" + pEntry->d_name;
    char acMagic[4] = {};
    std::ifstream In(Path, std::ios::binary);
    if (In.read(acMagic, 4) && std::memcmp(acMagic,
                                           "\x7f"
                                           "ELF",
                                           4) == 0)
      Paths.push_back(Path);
  }
  closedir(pDir);
  std::sort(Paths.begin(), Paths.end());
  return Paths;
}

// The type text of every DIE the loader lists (global variables, functions, inlined instances
// and types, with their locals and members), each made afresh, and the messages the walks sent.
struct TYPE_TEXTS {
  std::vector<std::string> Texts;
  size_t NumMsgs = 0;
};

TYPE_TEXTS AllTypeTexts(ELF_FILE* pFile, const std::function<std::vector<TEST_MSG>()>& TakeMsgs) {
  TYPE_TEXTS Out;
  auto Add = [&Out](DWARF_DIE* pDie) {
    char acBuf[512];
    _ELFP_FormatTypeName(pDie, acBuf, sizeof(acBuf), 0);
    Out.Texts.push_back(acBuf);
  };
  ForEachListedDie(pFile, [&Add](U64 h) {
    DWARF_DIE* pDie = ELFP_GetDie(h);
    Add(pDie);
    for (U32 k = 0; k < ELFP_GetNumLocals(h); ++k)
      Add(ELFP_DieGetLocal(pDie, k));
    for (U32 k = 0; k < ELFP_GetDieNumMembers(pDie, 0); ++k)
      Add(ELFP_DieGetMember(pDie, k));
  });
  Out.NumMsgs = TakeMsgs().size();
  return Out;
}

// With the texts kept per type DIE, every DIE of every ELF fixture gets the text and the warnings
// it gets without them, on the first walk that fills them and on a second that reads them.
TEST_F(ElfpTypeTest, TypeTextsKeptPerTypeDieEqualFreshOnes) {
  std::vector<std::string> Paths;
  for (const std::string& Dir : {std::string(TAVIO_HOST_FIXTURES), std::string(TAVIO_SIM_FIXTURES),
                                 std::string(TAVIO_FIRMWARE_ELF_FIXTURES)}) {
    const std::vector<std::string> In = ElfFilesIn(Dir);
    Paths.insert(Paths.end(), In.begin(), In.end());
  }
  ASSERT_GT(Paths.size(), 20u);
  auto Take = [this] { return TakeMsgs(); };
  size_t NumKept = 0;
  for (const std::string& Path : Paths) {
    SCOPED_TRACE(Path);
    _ELFP_SetTypeTextCache(false);
    ELF_FILE* pFile = Open(Path);
    if (pFile == nullptr) {
      _ELFP_SetTypeTextCache(true);
      continue;
    }
    const TYPE_TEXTS Fresh = AllTypeTexts(pFile, Take);
    ELFP_Close(pFile);
    _ELFP_SetTypeTextCache(true);
    pFile = Open(Path);
    ASSERT_NE(pFile, nullptr);
    const TYPE_TEXTS Filling = AllTypeTexts(pFile, Take);
    const TYPE_TEXTS Reading = AllTypeTexts(pFile, Take);
    NumKept += _ELFP_NumTypeTexts(pFile);
    ELFP_Close(pFile);
    EXPECT_EQ(Filling.Texts, Fresh.Texts);
    EXPECT_EQ(Reading.Texts, Fresh.Texts);
    EXPECT_EQ(Filling.NumMsgs, Fresh.NumMsgs);
    EXPECT_EQ(Reading.NumMsgs, Fresh.NumMsgs);
  }
  EXPECT_GT(NumKept, 0u); // the texts were kept and read, not only made
}

// clang-format off
enum : U64 { IN_UNIT = 1, IN_ABSTRACT, IN_DAMAGED, IN_INSTANCE, IN_CODE, IN_DECL, IN_DEFN };
// clang-format on

// Inlined instances without an address of their own inherit DW_AT_low_pc along their origin's
// declaration, origin and definition links. The value read in place (the range reads) and the
// heap copy agree on every origin: none from an abstract origin, the address of one with code or
// of a declaration's definition, and a damaged declaration link (into a name's text, where no
// DIE can be read) reports the same messages on every reader and every round.
TEST_F(ElfpTypeTest, InheritedAttributesReadInPlaceAsOnTheHeap) {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(IN_UNIT, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
  B.Abbrev(IN_ABSTRACT, DW_TAG_subprogram, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_inline, DW_FORM_data1}});
  B.Abbrev(IN_DAMAGED, DW_TAG_subprogram, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_specification, DW_FORM_ref4}});
  B.Abbrev(IN_INSTANCE, DW_TAG_inlined_subroutine, false, {{DW_AT_abstract_origin, DW_FORM_ref4}});
  B.Abbrev(
      IN_CODE, DW_TAG_subprogram, false,
      {{DW_AT_name, DW_FORM_string}, {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_data8}});
  B.Abbrev(IN_DECL, DW_TAG_subprogram, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_declaration, DW_FORM_flag_present}});
  B.Abbrev(IN_DEFN, DW_TAG_subprogram, false,
           {{DW_AT_specification, DW_FORM_ref4},
            {DW_AT_low_pc, DW_FORM_addr},
            {DW_AT_high_pc, DW_FORM_data4}});
  B.EndAbbrevTable();
  B.BeginUnit(4, 8, 0);
  B.Uleb(IN_UNIT).Text("inline.c");
  const U64 Sound = B.Pos();
  B.Uleb(IN_ABSTRACT).Text("sound").Fixed(1, 1);
  const U64 Damaged = B.Pos();
  B.Uleb(IN_DAMAGED).Text("damaged").Fixed(Sound + 2, 4); // 'o' of "sound": no abbreviation
  const U64 Code = B.Pos();
  B.Uleb(IN_CODE).Text("caller").Fixed(0x400000, 8).Fixed(64, 8);
  const U64 Declared = B.Pos();
  B.Uleb(IN_DECL).Text("declared");
  B.Uleb(IN_DEFN).Fixed(Declared, 4).Fixed(0x500000, 8).Fixed(16, 4);
  struct ORIGIN {
    U64 Offset;
    U8 Found;    // DW_AT_low_pc found along the links
    U64 Low;     // its value
    U64 High;    // the end of the range read in place; 0 for none
    bool Damage; // the look-up reports
  };
  const ORIGIN aOrigins[] = {
      {Sound, 0, 0, 0, false},
      {Damaged, 0, 0, 0, true},
      {Code, 1, 0x400000, 0x400040, false},
      {Declared, 1, 0x500000, 0x500010, false},
  };
  std::vector<std::pair<U64, const ORIGIN*>> Instances; // instance offset, its origin
  for (int k = 0; k < 2; ++k) {
    for (const ORIGIN& o : aOrigins) {
      Instances.push_back({B.Pos(), &o});
      B.Uleb(IN_INSTANCE).Fixed(o.Offset, 4);
    }
  }
  B.Uleb(0);
  B.EndUnit();
  ELF_FILE* pFile = Open(B.WriteElf("inline_origins"));
  ASSERT_NE(pFile, nullptr);

  auto Same = [](const std::vector<TEST_MSG>& a, const std::vector<TEST_MSG>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].Code != b[i].Code || a[i].Text != b[i].Text || a[i].Args != b[i].Args) return false;
    }
    return true;
  };
  std::vector<TEST_MSG> FirstDamaged;
  for (const auto& [Offset, pOrigin] : Instances) {
    const ORIGIN& o = *pOrigin;
    SCOPED_TRACE(testing::Message() << "instance at " << Offset << ", origin at " << o.Offset);
    DWARF_DIE* pDie = ELFP_FindDie(pFile, Offset, 1);
    ASSERT_NE(pDie, nullptr);
    TakeMsgs();
    U8 Found = 9;
    DWARF_ATTR* pHeap = _ELFP_FindAttr(pDie, DW_AT_low_pc, &Found, 0);
    EXPECT_EQ(Found, o.Found);
    EXPECT_EQ(pHeap != nullptr, o.Found == 1);
    U8 HeapFound = 0;
    const U64 HeapLow = pHeap != nullptr ? _ELFP_AttrValue(pHeap, &HeapFound) : 0;
    EXPECT_EQ(HeapLow, o.Low);
    free(pHeap);
    const std::vector<TEST_MSG> HeapMsgs = TakeMsgs();

    DWARF_ATTR InPlace;
    Found = 9;
    const bool Decoded = _ELFP_FindAttrInto(pDie, DW_AT_low_pc, &InPlace, &Found, 0);
    EXPECT_EQ(Found, o.Found);
    EXPECT_EQ(Decoded, o.Found == 1);
    if (Decoded) {
      U8 ValueFound = 0;
      EXPECT_EQ(_ELFP_AttrValue(&InPlace, &ValueFound), o.Low);
      EXPECT_EQ(InPlace.Form, (U32)DW_FORM_addr);
    }
    EXPECT_TRUE(Same(TakeMsgs(), HeapMsgs));

    U64 Start = 0, End = 0;
    EXPECT_EQ(_ELFP_GetDieAddrRange(pDie, 1, &Start, &End), o.High != 0 ? 1 : 0);
    EXPECT_EQ(End, o.High);
    EXPECT_EQ(Start, o.High != 0 ? o.Low : 0);
    // The range read asks DW_AT_low_pc first: the same reports again.
    const std::vector<TEST_MSG> RangeMsgs = TakeMsgs();
    if (o.High == 0) {
      EXPECT_TRUE(Same(RangeMsgs, HeapMsgs));
    }

    U8 UIntFound = 9;
    EXPECT_EQ(ELFP_GetDieAttrUInt(pDie, DW_AT_low_pc, &UIntFound), o.Low);
    EXPECT_EQ(UIntFound, o.Found);
    EXPECT_TRUE(Same(TakeMsgs(), HeapMsgs));

    if (!o.Damage) {
      EXPECT_TRUE(HeapMsgs.empty());
      continue;
    }
    ASSERT_FALSE(HeapMsgs.empty());
    if (FirstDamaged.empty()) FirstDamaged = HeapMsgs;
    EXPECT_TRUE(Same(HeapMsgs, FirstDamaged));
  }
  ELFP_Close(pFile);
}

} // namespace

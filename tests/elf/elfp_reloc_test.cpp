// ELF parser, symbol relocation: the mappings on rules of every kind, sections beside readelf,
// and the life of the rules across opens and closes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "elf/dwarf/dwarf_frame.h"
#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"
#include "elfp_test_util.h"

namespace {

// Adds relocation rules and checks what they do to plain addresses, sections, symbols, DWARF
// ranges, locations and call-frame rules. The rules form one ordered list that belongs to no file:
// names in it are resolved against an opened file, and the list outlives a close. Tests therefore
// clear it before starting a new set, because an earlier rule that matches wins over later ones.
// Expected values come from readelf, from the unrelocated queries or from constants.
class ElfpRelocTest : public CElfpTest {};

// The all-ones address, which no rule moves; ELFP_GetFdeStart also returns it for an index past
// the last FDE.
const U64 NONE = ~0ull;

// One mapping and what it gives.
struct MAPPING {
  const char* sCase;
  bool Forward; // ELFP_RelocateAddr, else ELFP_UnrelocateAddr
  U64 Addr;
  // These choose how range borders count. With 1, 0 the address is a start, and a rule covers its
  // first address but not its end; with 0, 1 it is an end, and the rule covers its end but not its
  // first address. The way back takes After alone.
  U8 Before, After;
  U64 Expected;
};

void _CheckMappings(const std::vector<MAPPING>& Cases) {
  for (const MAPPING& m : Cases) {
    U64 r = m.Forward ? ELFP_RelocateAddr(m.Addr, m.Before, m.After)
                      : ELFP_UnrelocateAddr(m.Addr, m.After);
    EXPECT_EQ(r, m.Expected) << m.sCase;
  }
}

// The result points into Sects, so the vector must outlive it; nullptr if no section has that
// name.
const RE_SECTION* _FindSection(const std::vector<RE_SECTION>& Sects, const char* sName) {
  for (const RE_SECTION& s : Sects) {
    if (s.Name == sName) return &s;
  }
  return nullptr;
}

// Each section's relocated address is readelf's plus the offset and maps back; sections the
// offset would move below 0 or beyond -2 stay where they are.
void _CheckStarRule(const std::string& Path, I64 Offset) {
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  ELFP_AddRelocation("*", Offset);
  for (const RE_SECTION& s : ReadelfSections(Path)) {
    // Unsigned arithmetic carries negative offsets too: 0x8000 with -0x1000 gives 0x7000. Address
    // 0 with -0x1000 would wrap to a huge value, which the next line detects, so 0 is expected to
    // stay.
    U64 Moved = s.Addr + (U64)Offset;
    bool Wraps = Offset < 0 ? s.Addr < (U64)-Offset : Moved < s.Addr;
    U64 Expected = Wraps ? s.Addr : Moved;
    EXPECT_EQ(ELFP_GetSectionRelocAddr(pFile, s.Index), Expected) << Path << " " << s.Name;
    // An address left in place need not map back to itself: under -0x1000 address 0 stays 0, but 0
    // is also where 0x1000 lands.
    if (!Wraps) {
      EXPECT_EQ(ELFP_UnrelocateAddr(Expected, 0), s.Addr) << Path << " " << s.Name;
    }
    DWARF_SECTION_INFO Info = {};
    ASSERT_EQ(_ELFP_DwarfGetSectionInfo(pFile, (U16)s.Index, &Info, nullptr), 0);
    EXPECT_EQ(Info.Addr, Expected) << "the DWARF library sees the relocated address";
  }
  // The rule would outlast the close and, being first in the list, win over the "*" of the next
  // call.
  ELFP_ClearRelocations();
  ELFP_CloseFile(pFile);
}

} // namespace

TEST_F(ElfpRelocTest, MappingsOfEachKindOfRule) {
  _CheckMappings(
      {{"no rule", true, 0x100, 1, 0, 0x100}, {"no rule back", false, 0x100, 0, 0, 0x100}});

  // "*" covers everything up to -2. A move that would wrap is dropped: 0xFFFFFFFFFFFFFF80 + 0x100
  // would be 0x80. For the same reason 0x80 has no source on the way back and is returned
  // unchanged.
  ELFP_AddRelocation("*", 0x100);
  _CheckMappings(
      {{"all", true, 0x100, 1, 0, 0x200},
       {"all back", false, 0x200, 0, 0, 0x100},
       {"-1 stays", true, NONE, 1, 0, NONE},
       {"-1 stays back", false, NONE, 0, 0, NONE},
       {"the range ends at -2", true, 0xFFFFFFFFFFFFFFFEull, 1, 0, 0xFFFFFFFFFFFFFFFEull},
       {"a move that wraps", true, 0xFFFFFFFFFFFFFF80ull, 1, 0, 0xFFFFFFFFFFFFFF80ull},
       {"below the moved range", false, 0x80, 0, 0, 0x80}});
  ELFP_ClearRelocations();

  // Both readings of the border are tried on one rule: 0x2000 stays as the start of something, but
  // moves to 0x2100 as the end of something.
  ELFP_AddRelocation("0x1000-0x2000", 0x100);
  EXPECT_STREQ(_ELFP_GetSymReloc(0)->acRange, "0x1000") << "a numeric range is cut at its '-'";
  _CheckMappings({{"end not inside", true, 0x2000, 1, 0, 0x2000},
                  {"end of the range", true, 0x2000, 0, 1, 0x2100},
                  {"start is no end", true, 0x1000, 0, 1, 0x1000},
                  {"start", true, 0x1000, 1, 0, 0x1100},
                  {"end back", false, 0x2100, 0, 1, 0x2000},
                  {"end not inside back", false, 0x2100, 0, 0, 0x2100}});
  ELFP_ClearRelocations();

  // A writable array, not a literal, because parsing a range may cut its text at the '-'.
  char acZero[] = "0-0";
  U64 Start = 7, End = 7;
  EXPECT_EQ(ELFP_ParseRelocRange(acZero, &Start, &End), -1) << "both numbers 0";
  ELFP_AddRelocation("0-0", 0x100);
  ELFP_AddRelocation("no such name", 0x100);
  EXPECT_EQ(ELFP_GetNumSymRelocs(), 2u) << "rules that do not resolve are kept";
  _CheckMappings({{"refused ranges apply to nothing", true, 0, 1, 0, 0}});
  ELFP_ClearRelocations();

  // A negative offset larger than the address gives way to the next rule; the first of two
  // overlapping rules wins; a negative offset maps back over its whole range.
  ELFP_AddRelocation("0x10-0x100", -0x20);
  // A start of 0 is accepted as long as the end is not 0 as well.
  ELFP_AddRelocation("0-0x1000", 1);
  ELFP_AddRelocation("0-0x2000", 2);
  ELFP_AddRelocation("*", -0x100);
  _CheckMappings({{"no wrap: next rule", true, 0x18, 1, 0, 0x19},
                  {"first rule", true, 0x40, 1, 0, 0x20},
                  {"first of overlapping rules", true, 0x800, 1, 0, 0x801},
                  {"next range", true, 0x1800, 1, 0, 0x1802},
                  {"negative offset", true, 0x401000, 1, 0, 0x400F00},
                  {"negative offset back", false, 0x400F00, 0, 0, 0x401000}});
}

TEST_F(ElfpRelocTest, StarRuleMovesEverySectionLikeReadelf) {
  _CheckStarRule(HostFixture("c_dwarf5"), 0x10000);
  _CheckStarRule(FirmwareFixture("thumb_le_dw4.elf"), -0x1000);
  _CheckStarRule(FirmwareFixture("thumb_be_dw4.elf"), 0x20000);
}

TEST_F(ElfpRelocTest, SectionAndSymbolRulesCoverExactlyTheirRange) {
  std::string Path = HostFixture("c_dwarf5");
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  std::vector<RE_SECTION> Sects = ReadelfSections(Path);
  const RE_SECTION* pData = _FindSection(Sects, ".data");
  ASSERT_NE(pData, nullptr);
  ELFP_AddRelocation(".data", 0x100);
  // Z is one past the section's last byte, so it moves only when it is asked about as an end.
  U64 A = pData->Addr, Z = pData->Addr + pData->Size;
  _CheckMappings({{"before the section", true, A - 1, 1, 0, A - 1},
                  {"its start", true, A, 1, 0, A + 0x100},
                  {"its last byte", true, Z - 1, 1, 0, Z - 1 + 0x100},
                  {"after it", true, Z, 1, 0, Z},
                  {"its end", true, Z, 0, 1, Z + 0x100},
                  {"its start as an end", true, A, 0, 1, A}});
  ELFP_ClearRelocations();

  // A rule naming a symbol covers the symbol's range; C++ symbols go by their demangled name.
  for (const char* sFile : {"c_dwarf5", "cpp_prog"}) {
    // Compared as std::string, since == on two char pointers would compare addresses.
    const char* sName = std::string(sFile) == "cpp_prog" ? "geo::detail::Twice" : "UtilMix";
    Path = HostFixture(sFile);
    // The lookup by name below takes no file, so the previous one is closed first to keep its
    // symbols out of the search. On the first pass this is the file opened for the section checks.
    ELFP_CloseFile(pFile);
    pFile = ELFP_Open(Path.c_str(), true);
    ASSERT_NE(pFile, nullptr);
    I32 Sym = _ELFP_FindElfSymByName(sName);
    ASSERT_GE(Sym, 0) << sName;
    const Elf64_Sym* p = ELFP_GetElfSymRecord(pFile, (U32)Sym);
    ELFP_AddRelocation(sName, 0x40);
    // The last byte is st_value + st_size - 1, and adding 0x40 gives the + 0x3F. The addresses
    // directly before and after the symbol must not move.
    _CheckMappings(
        {{sName, true, p->st_value, 1, 0, p->st_value + 0x40},
         {sName, true, p->st_value + p->st_size - 1, 1, 0, p->st_value + p->st_size + 0x3F},
         {sName, true, p->st_value + p->st_size, 1, 0, p->st_value + p->st_size},
         {sName, true, p->st_value - 1, 1, 0, p->st_value - 1}});
    // Cleared before the next pass, whose open would otherwise resolve this name against a
    // different file.
    ELFP_ClearRelocations();
  }
}

TEST_F(ElfpRelocTest, RulesLastFromBeforeTheOpenUntilCleared) {
  ELFP_AddRelocation(".text", 0x1000);
  // An end address of 0 marks a rule that has no range yet; the open below fills it in.
  EXPECT_EQ(_ELFP_GetSymReloc(0)->EndAddr, 0u) << "no file: the name does not resolve";
  std::string Host = HostFixture("c_dwarf5"), Arm = FirmwareFixture("thumb_le_dw4.elf");
  const RE_SECTION* pHostText = nullptr;
  std::vector<RE_SECTION> HostSects = ReadelfSections(Host), ArmSects = ReadelfSections(Arm);
  pHostText = _FindSection(HostSects, ".text");
  const RE_SECTION* pArmText = _FindSection(ArmSects, ".text");
  ASSERT_TRUE(pHostText != nullptr && pArmText != nullptr);

  ELF_FILE* pFile = ELFP_Open(Host.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(ELFP_RelocateAddr(pHostText->Addr, 1, 0), pHostText->Addr + 0x1000);
  EXPECT_EQ(_ELFP_GetSymReloc(0)->EndAddr, pHostText->Addr + pHostText->Size);
  ELFP_CloseFile(pFile);
  ASSERT_EQ(ELFP_GetNumSymRelocs(), 1u) << "a close keeps the rules";
  // The range stays resolved to the closed file's numbers, so addresses still map with no file
  // open.
  EXPECT_EQ(ELFP_RelocateAddr(pHostText->Addr, 1, 0), pHostText->Addr + 0x1000);

  // An open without debug information leaves the rules as they are; one with it resolves
  // them against the new file.
  pFile = ELFP_Open(Arm.c_str(), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(_ELFP_GetSymReloc(0)->StartAddr, pHostText->Addr);
  ELFP_CloseFile(pFile);
  pFile = ELFP_Open(Arm.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(ELFP_RelocateAddr(pArmText->Addr, 1, 0), pArmText->Addr + 0x1000);
  // The rule now covers the new file's .text instead of the old one, so the old address falls
  // outside it.
  EXPECT_EQ(ELFP_RelocateAddr(pHostText->Addr, 1, 0), pHostText->Addr);
  ELFP_ClearRelocations();
  EXPECT_EQ(ELFP_GetNumSymRelocs(), 0u);
  EXPECT_EQ(ELFP_RelocateAddr(pArmText->Addr, 1, 0), pArmText->Addr);
}

TEST_F(ElfpRelocTest, RelocatingQueries) {
  ELF_FILE* pFile = ELFP_Open(HostFixture("c_dwarf5").c_str(), true);
  ASSERT_NE(pFile, nullptr);
  // Static, so that the lambda can use it without a capture; only a lambda that captures nothing
  // converts to a plain function pointer.
  static ELF_FILE* s_pProgram;
  s_pProgram = pFile;
  ELFP_SetProgramFileFunc([] { return s_pProgram; });
  // The symbol at the entry point, which need not be main and is only checked to exist; main
  // itself is looked up by name on the next line.
  I64 Main = ELFP_FindElfSymByAddr(pFile, ELFP_GetEntryPoint(pFile), false);
  I32 MainSym = _ELFP_FindElfSymByName("main");
  ASSERT_GE(MainSym, 0);
  U64 MainHandle = ELFP_GetElfSymHandle(pFile, (U32)MainSym);
  U64 MainAddr = ELFP_GetElfSymValue(MainHandle);
  ASSERT_GE(Main, 0);

  // Without rules the variants are the plain queries.
  EXPECT_EQ(ELFP_GetElfSymValueReloc(MainHandle), MainAddr);
  EXPECT_EQ(ELFP_GetBestElfSymAtAddr(MainAddr, true, STT_FUNC), MainSym);
  const U64 D = 0x10000;
  ELFP_AddRelocation("*", (I64)D);
  EXPECT_EQ(ELFP_GetElfSymValueReloc(MainHandle), MainAddr + D);
  EXPECT_EQ(ELFP_FindElfSymsAtAddrReloc(pFile, MainAddr + D, true, STT_FUNC), MainSym);
  // This query takes no file and works on the program file set above, unlike the Reloc variant,
  // which is handed one and returns -1 for nullptr.
  EXPECT_EQ(ELFP_GetBestElfSymAtAddr(MainAddr + D, true, STT_FUNC), MainSym);
  EXPECT_EQ(ELFP_FindElfSymsAtAddrReloc(nullptr, MainAddr + D, true, STT_FUNC), -1);

  // The DWARF function of main: its range and the location of a global move.
  U64 Func = 0;
  for (U32 i = 0; i < ELFP_GetNumFuncs(pFile) && Func == 0; ++i) {
    const char* s = ELFP_GetSymName(ELFP_GetFunc(pFile, i));
    if (s != nullptr && strcmp(s, "main") == 0) Func = ELFP_GetFunc(pFile, i);
  }
  ASSERT_NE(Func, 0u);
  // Room for two start and end pairs. The function has one range, so the second pair shows what
  // happens to unused slots.
  U64 aPlain[4], aReloc[4];
  ASSERT_EQ(ELFP_GetSymAddrRanges(Func, 2, aPlain), 1);
  ASSERT_EQ(ELFP_GetSymAddrRangesReloc(Func, 2, aReloc), 1);
  EXPECT_EQ(aReloc[0], aPlain[0] + D);
  EXPECT_EQ(aReloc[1], aPlain[1] + D);
  EXPECT_EQ(aReloc[2], 0u) << "pairs beyond the ranges are zeroed";
  ELF_SYM_LOC Loc, Plain;
  U64 Var = ELFP_GetGlobalVar(pFile, 0);
  ELFP_GetSymLoc(&Plain, Var, 0);
  // The rule moves 0 to D, so the third arguments of the two calls correspond.
  ELFP_GetSymLocReloc(&Loc, Var, D);
  ASSERT_EQ(Loc.NumPieces, 1u);
  ASSERT_EQ(Loc.aPieces[0].Kind, (U32)LOC_ADDR);
  EXPECT_EQ(Loc.aPieces[0].Addr, Plain.aPieces[0].Addr + D);
  // Loc still holds the piece from the previous call, so a count of 0 shows that a failed query
  // resets the result.
  ELFP_GetSymLocReloc(&Loc, 0x1234, D);
  EXPECT_EQ(Loc.NumPieces, 0u) << "not a handle";

  // FDE bounds of the program file.
  ASSERT_GT(pFile->NumFdes, 0u);
  const DWARF_FDE* pFde = (const DWARF_FDE*)pFile->paFdes[0];
  // The index refers to the program file's FDE list. The end is the start plus the length, one
  // past the last covered address, and moves along with it.
  EXPECT_EQ(ELFP_GetFdeStart(0), pFde->InitialLocation + D);
  EXPECT_EQ(ELFP_GetFdeEnd(0), pFde->InitialLocation + pFde->AddressRange + D);
  EXPECT_EQ(ELFP_GetFdeStart(pFile->NumFdes), NONE);

  // Call-frame rules at a moved PC are those at its link-time PC: same kinds, registers and
  // offsets (they carry no addresses).
  const U32 N = 17;
  ELF_SYM_LOC aPlain2[N], aMoved[N];
  // One byte past the start, so the PC lies inside the FDE and not on its border.
  const U64 Pc = pFde->InitialLocation + 1;
  const U32 nPlain = ELFP_GetRegRulesAtPC(pFile, Pc, N, aPlain2);
  ASSERT_GT(nPlain, 0u);
  ASSERT_EQ(ELFP_GetFrameRegRules(Pc + D, N, aMoved), nPlain);
  for (U32 i = 0; i < nPlain; ++i) {
    // Must hold before the loop below, which uses the plain count to index the pieces of both
    // arrays.
    ASSERT_EQ(aMoved[i].NumPieces, aPlain2[i].NumPieces) << "register " << i;
    for (U32 k = 0; k < aPlain2[i].NumPieces; ++k) {
      EXPECT_EQ(aMoved[i].aPieces[k].Kind, aPlain2[i].aPieces[k].Kind) << "register " << i;
      EXPECT_EQ(aMoved[i].aPieces[k].Reg, aPlain2[i].aPieces[k].Reg) << "register " << i;
      EXPECT_EQ(aMoved[i].aPieces[k].Offset, aPlain2[i].aPieces[k].Offset) << "register " << i;
    }
  }
  EXPECT_EQ(ELFP_GetFrameRegRulesReloc(nullptr, Pc + D, N, aMoved), 0u);
  ELFP_ClearRelocations();
  EXPECT_EQ(ELFP_GetFrameRegRules(Pc, N, aMoved), nPlain) << "without rules the PC is used as is";

  // A rule that ends where the function ends leaves the function's range as it is: its end
  // is not inside the rule's range.
  char acRange[64];
  snprintf(acRange, sizeof(acRange), "0x%llx-0x%llx", (unsigned long long)aPlain[0],
           (unsigned long long)aPlain[1]);
  ELFP_AddRelocation(acRange, (I64)D);
  // A range moves as a whole or not at all. The start alone lies inside the rule, but moving only
  // that would tear the pair apart: 0x1000-0x2000 would become 0x11000-0x2000.
  ASSERT_EQ(ELFP_GetSymAddrRangesReloc(Func, 1, aReloc), 1);
  EXPECT_EQ(aReloc[0], aPlain[0]);
  EXPECT_EQ(aReloc[1], aPlain[1]);
}

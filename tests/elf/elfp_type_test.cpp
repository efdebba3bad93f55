// What a DIE shows: bit offsets beside gdb, source file names beside llvm-dwarfdump, and the
// limits of names, type texts and sizes on units built here.

#include <map>
#include <sstream>

#include "dwarf/dwarf_builder.h"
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
        RunTool("gdb-multiarch -batch -nx -ex 'ptype /o struct flags' '" + Path + "'"));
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
    std::istringstream In(RunTool("llvm-dwarfdump-14 --debug-info '" + Path + "'"));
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

} // namespace

// ELF parser, names: demangled symbol names beside c++filt, and members found by name.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <unistd.h>

#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"
#include "elf_builder.h"
#include "elfp_test_util.h"

namespace {

// Runs symbol names from host fixtures and hand-built images through the parser's demangler, and
// looks up members by name through bases and anonymous aggregates. The first test takes its
// expected names from an external tool, while the others state theirs in the code. Each test opens
// its own file, and the handles or types it takes from that file are what the later queries work
// on.
class ElfpNamesTest : public CElfpTest {};

// The DWARF type of a file by name; 0.
U64 _FindType(ELF_FILE* pFile, const char* sName) {
  // A linear scan in index order, so the first of several types with the same name wins. Types
  // without a name give nullptr and are passed over.
  for (U32 i = 0; i < ELFP_GetNumTypes(pFile); ++i) {
    const char* s = ELFP_GetSymName(ELFP_GetType(pFile, i));
    if (s != nullptr && strcmp(s, sName) == 0) return ELFP_GetType(pFile, i);
  }
  return 0;
}

} // namespace

TEST_F(ElfpNamesTest, DemangledNamesMatchCxxfilt) {
  std::string Path = HostFixture("cpp_prog");
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  std::vector<U64> Handles;
  std::string Names;
  for (U32 i = 0; i < ELFP_GetNumElfSyms(pFile); ++i) {
    U64 h = ELFP_GetElfSymHandle(pFile, i);
    const char* s = ELFP_GetSymName(h);
    // Handles and Names must grow together: c++filt answers line by line, so an empty name would
    // shift every later comparison by one.
    if (s == nullptr || s[0] == '\0') continue;
    Handles.push_back(h);
    Names += std::string(s) + "\n";
  }
  std::string List = TEST_ScratchPath("cpp_prog_names.txt");
  FILE* f = fopen(List.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(Names.c_str(), f);
  fclose(f);
  // With -p, c++filt leaves out the parameter list, so the names expected from the parser have
  // none either.
  std::istringstream Expected(TEST_RunTool("c++filt -p < '" + List + "'"));
  U32 Mangled = 0;
  for (U64 h : Handles) {
    std::string Line;
    ASSERT_TRUE(std::getline(Expected, Line));
    EXPECT_EQ(ELFP_GetSymDemangledName(h), Line) << ELFP_GetSymName(h);
    if (strncmp(ELFP_GetSymName(h), "_Z", 2) == 0) ++Mangled;
  }
  // Names that are not mangled come back unchanged on both sides; without this count a fixture
  // lacking C++ symbols would pass and show nothing.
  EXPECT_GT(Mangled, 5u);
  EXPECT_EQ(ELFP_GetSymDemangledName(0), nullptr);
}

TEST_F(ElfpNamesTest, NamesOverTheLimitStayAsTheyAre) {
  // "_Z<n><n letters>v": a function of that name without parameters.
  auto Mangled = [](size_t n) { return "_Z" + std::to_string(n) + std::string(n, 'f') + "v"; };
  // The lengths straddle the limit: 2 for "_Z", 4 digits, 1017 letters and the "v" make 1024,
  // which is still demangled; 1018 letters make 1025, which comes back as it is.
  std::string Short = Mangled(1017), Long = Mangled(1018);
  ASSERT_EQ(Short.size(), 1024u);
  CElfBuilder B(true, false);
  U32 t = B.AddText(0x1000, 0x10);
  B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab",
               {{Short, 0x1000, 4, STT_FUNC, STB_GLOBAL, (U16)t},
                {Long, 0x1004, 4, STT_FUNC, STB_GLOBAL, (U16)t},
                {"main", 0x1008, 4, STT_FUNC, STB_GLOBAL, (U16)t}});
  ELF_FILE* pFile = ELFP_Open(TB_WriteTemp(B.Build(), "long_names").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  // Added symbols count from 1, since entry 0 of an ELF symbol table is the reserved null symbol.
  EXPECT_EQ(ELFP_GetSymDemangledName(ELFP_GetElfSymHandle(pFile, 1)), std::string(1017, 'f'));
  EXPECT_EQ(ELFP_GetSymDemangledName(ELFP_GetElfSymHandle(pFile, 2)), Long);
  EXPECT_STREQ(ELFP_GetSymDemangledName(ELFP_GetElfSymHandle(pFile, 3)), "main");
}

TEST_F(ElfpNamesTest, MembersOfBasesAndAnonymousMembers) {
  ELF_FILE* pFile = ELFP_Open(HostFixture("cpp_members").c_str(), true);
  ASSERT_NE(pFile, nullptr);
  U64 Derived = _FindType(pFile, "Derived"), Packet = _FindType(pFile, "Packet");
  ASSERT_NE(Derived, 0u);
  ASSERT_NE(Packet, 0u);
  // clang-format off
  struct { U64 Type; const char* sName; std::vector<U32> Path; } aCases[] = {
    {Derived, "own",  {0}},
    {Derived, "mid",  {1, 0}},        // in the base class: member count + base index
    {Derived, "deep", {1, 1, 0}},     // in the base of the base
    {Packet,  "kind", {0}},
    {Packet,  "half", {1, 1}},        // in the anonymous union
    {Packet,  "hi",   {2, 1}},        // in the anonymous structure
    {Packet,  "none", {}},
  };
  // clang-format on
  for (const auto& c : aCases) {
    // One index per nesting level, outermost first. For "deep", 1 is Derived's one member plus
    // base 0, the next 1 is the same step in that base, and 0 is the member itself. An anonymous
    // member takes up an index of its own.
    U32 aPath[10] = {};
    U64 m = ELFP_FindMember(c.Type, c.sName, 10, aPath, 0);
    if (c.Path.empty()) {
      EXPECT_EQ(m, 0u) << c.sName;
      continue;
    }
    ASSERT_NE(m, 0u) << c.sName;
    EXPECT_STREQ(ELFP_GetSymName(m), c.sName);
    EXPECT_EQ(std::vector<U32>(aPath, aPath + c.Path.size()), c.Path) << c.sName;
  }
  U32 aShort[1] = {99};
  // The path is two levels longer than the array, yet the member is found: the size limits what is
  // stored, not how deep the search goes. The 99 shows that the first index, 1, really was
  // written.
  EXPECT_NE(ELFP_FindMember(Derived, "deep", 1, aShort, 0), 0u) << "a short path array";
  EXPECT_EQ(aShort[0], 1u);
  EXPECT_NE(ELFP_FindMember(Derived, "deep", 0, nullptr, 0), 0u) << "no path array";
  EXPECT_EQ(ELFP_FindMember(Derived, "deep", 10, nullptr, 9), 0u) << "no level left";
}

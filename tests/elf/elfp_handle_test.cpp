// ELF parser symbol handles and DIE records: handle values of ELF symbols and DIEs beside
// readelf, the refusal of malformed handles, DIE keys of both sections, registered DIEs of every
// kind of record, navigation with parent links, and the links from registered definitions to
// their declarations.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dwarf/dwarf_builder.h"
#include "dwarf/dwarf_test_util.h"
#include "elf/dwarf/dwarf_arena.h"
#include "elf/dwarf/dwarf_attr.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"
#include "elfp_test_util.h"

namespace {

const U64 ELF_HANDLE_BASE = 0xB238000000000000ull; // slot 0, ELF symbol
const U64 DIE_HANDLE_BASE = 0xB230000000000000ull; // slot 0, DIE
const U64 INFO_BIT = 1ull << 48;

// One DIE as readelf --debug-dump=info shows it.
struct RE_DIE {
  int Level;
  U64 Offset;
  std::string Tag;
  U64 DeclRef = 0; // offset of the declaration this definition completes, 0 without
};

std::vector<RE_DIE> ReadelfDies(const std::string& Path) {
  std::istringstream In(TEST_RunTool("readelf --debug-dump=info " + Path));
  std::vector<RE_DIE> v;
  std::string Line;
  while (std::getline(In, Line)) {
    int Level = 0;
    unsigned long long Off = 0;
    char acTag[64] = "";
    const char* sFormat = " <%d><%llx>: Abbrev Number: %*d (%63[^)])";
    if (sscanf(Line.c_str(), sFormat, &Level, &Off, acTag) == 3) {
      v.push_back({Level, Off, acTag});
      continue;
    }
    if (v.empty()) continue;
    size_t Decl = Line.find("DW_AT_specification: <0x"); // readelf's text
    if (Decl != std::string::npos) {
      v.back().DeclRef = strtoull(Line.c_str() + Decl + 24, nullptr, 16);
    }
  }
  return v;
}

// One symbol as readelf -s shows it.
struct RE_SYM {
  U32 Num;
  U64 Value;
  std::string Type, Bind, Name;
};

std::vector<RE_SYM> ReadelfSyms(const std::string& Path) {
  std::istringstream In(TEST_RunTool("readelf -sW " + Path));
  std::vector<RE_SYM> v;
  std::string Line;
  while (std::getline(In, Line)) {
    unsigned Num = 0;
    unsigned long long Value = 0;
    char acType[16], acBind[16], acName[256] = "";
    if (sscanf(Line.c_str(), " %u: %llx %*u %15s %15s %*s %*s %255s", &Num, &Value, acType, acBind,
               acName) >= 4) {
      v.push_back({Num, Value, acType, acBind, acName});
    }
  }
  return v;
}

U32 TypeCode(const std::string& s) {
  static const char* const as[] = {"NOTYPE", "OBJECT", "FUNC", "SECTION", "FILE"};
  for (U32 i = 0; i < 5; ++i) {
    if (s == as[i]) return i;
  }
  return 99;
}

class ElfpHandleTest : public CDwarfTest {
protected:
  // Opens the file with a library handle and the dense DIE index, as the debug loader would.
  void Open(const std::string& Path) {
    ASSERT_EQ(Init(Path), DWARF_RES_OK);
    ASSERT_EQ(m_pDebug->pUserData, m_pFile);
    ASSERT_EQ(_ELFP_InitDieIndex(m_pFile), 0);
  }
  void TearDown() override {
    if (m_pFile != nullptr) {
      _ELFP_FreeIndexedDies(m_pFile);
      _ELFP_FreeDieInfoLists(m_pFile);
    }
    CDwarfTest::TearDown();
  }
};

DWARF_DIE* UnitDieOf(DWARF_DIE* pDie) {
  return ELFP_FindDie(_dwarf_die_debug(pDie)->pUserData, pDie->pUnit->FirstDieOffset, 1);
}

} // namespace

TEST_F(ElfpHandleTest, ElfSymbolHandlesMatchReadelf) {
  std::string Path = HostFixture("c_dwarf4");
  Open(Path);
  std::vector<RE_SYM> Syms = ReadelfSyms(Path);
  ASSERT_EQ(Syms.size(), ELFP_GetNumElfSyms(m_pFile));
  U32 LastFile = 0;
  for (const RE_SYM& s : Syms) {
    SCOPED_TRACE(s.Name);
    ELF_SYM_HANDLE h = ELFP_GetElfSymHandle(m_pFile, s.Num);
    EXPECT_EQ(h, ELF_HANDLE_BASE | s.Num);
    EXPECT_EQ(ELFP_GetSymKind(h), TypeCode(s.Type));
    EXPECT_EQ(ELFP_GetElfSymBinding(h), s.Bind == "LOCAL" ? 0 : s.Bind == "GLOBAL" ? 1 : 2);
    // The parser's file-symbol index keeps each file symbol's own index as its value.
    EXPECT_EQ(ELFP_GetElfSymValue(h), s.Type == "FILE" ? s.Num : s.Value);
    EXPECT_EQ(ELFP_GetDie(h), nullptr);
    if (s.Type == "FILE") LastFile = s.Num;
    if (LastFile != 0) {
      EXPECT_EQ(ELFP_GetSymParent(h), ELF_HANDLE_BASE | LastFile);
    }
  }
  EXPECT_EQ(ELFP_GetElfSymHandle(m_pFile, (U32)Syms.size()), 0u);
}

TEST_F(ElfpHandleTest, DieHandlesMatchReadelfOffsets) {
  std::string Path = HostFixture("c_dwarf4");
  Open(Path);
  std::vector<RE_DIE> Dies = ReadelfDies(Path);
  U64 UnitOffset = 0;
  int Checked = 0;
  for (const RE_DIE& d : Dies) {
    if (d.Level == 0) UnitOffset = d.Offset;
    if (d.Tag != "DW_TAG_subprogram" && d.Tag != "DW_TAG_compile_unit") continue;
    SCOPED_TRACE(d.Offset);
    DWARF_DIE* pDie = ELFP_FindDie(m_pFile, d.Offset, 1);
    ASSERT_NE(pDie, nullptr);
    ELF_SYM_HANDLE h = _ELFP_MakeDieHandle(m_pFile, pDie);
    EXPECT_EQ(h, DIE_HANDLE_BASE | INFO_BIT | d.Offset);
    EXPECT_EQ(ELFP_GetDie(h), pDie);
    EXPECT_EQ(ELFP_FindDie(m_pFile, d.Offset, 1), pDie); // registered once
    EXPECT_EQ(ELFP_GetSymKind(h),
              d.Tag == "DW_TAG_subprogram" ? DW_TAG_subprogram : DW_TAG_compile_unit);
    EXPECT_EQ(ELFP_GetSymSectionIndex(h), ELFP_FindSection(m_pFile, ".debug_info"));
    EXPECT_EQ(ELFP_GetSymParent(h), DIE_HANDLE_BASE | INFO_BIT | UnitOffset);
    EXPECT_EQ(ELFP_GetRelatedSym(UnitDieOf, h), DIE_HANDLE_BASE | INFO_BIT | UnitOffset);
    EXPECT_EQ(ELFP_GetElfSymValue(h), ~0ull); // a DIE has no symbol value
    ++Checked;
  }
  EXPECT_GE(Checked, 6);
  EXPECT_EQ(ELFP_GetRelatedSym(UnitDieOf, ELFP_GetElfSymHandle(m_pFile, 1)), 0u);
}

TEST_F(ElfpHandleTest, MalformedHandlesAreRefused) {
  std::string Path = HostFixture("c_dwarf4");
  Open(Path);
  std::vector<RE_DIE> Dies = ReadelfDies(Path);
  ASSERT_FALSE(Dies.empty());
  DWARF_DIE* pUnitDie = ELFP_FindDie(m_pFile, Dies[0].Offset, 1);
  ASSERT_NE(pUnitDie, nullptr);
  ELF_SYM_HANDLE Die = _ELFP_MakeDieHandle(m_pFile, pUnitDie);
  ELF_SYM_HANDLE Sym = ELFP_GetElfSymHandle(m_pFile, 1);
  ASSERT_NE(ELFP_GetDie(Die), nullptr);
  ASSERT_EQ(ELFP_GetSymKind(Sym), 4u);
  const struct {
    const char* sName;
    ELF_SYM_HANDLE h;
  } aCases[] = {
      {"none", 0},
      {"wrong tag", (Die & ~(0xFFFull << 52)) | (0xB24ull << 52)},
      {"wrong tag, ELF symbol", Sym ^ (1ull << 63)},
      {"reserved slot bit", Die | (1ull << 50)},
      {"reserved slot bit, ELF symbol", Sym | (1ull << 50)},
      {"empty slot 1", Die | (1ull << 49)},
      {"unregistered DIE", DIE_HANDLE_BASE | INFO_BIT | Dies[1].Offset},
      {"ELF index at the count", ELF_HANDLE_BASE | ELFP_GetNumElfSyms(m_pFile)},
      {"negative ELF index", ELF_HANDLE_BASE | 0x80000000u},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    EXPECT_EQ(ELFP_GetDie(c.h), nullptr);
    EXPECT_EQ(ELFP_GetSymKind(c.h), 0xFFFFu);
    EXPECT_EQ(ELFP_GetElfSymValue(c.h), ~0ull);
    EXPECT_EQ(ELFP_GetElfSymBinding(c.h), 16);
    EXPECT_EQ(ELFP_GetSymSectionIndex(c.h), -1);
    EXPECT_EQ(ELFP_GetSymParent(c.h), 0u);
    EXPECT_EQ(ELFP_GetRelatedSym(UnitDieOf, c.h), 0u);
  }
}

TEST_F(ElfpHandleTest, InfoAndTypesKeysAreApart) {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, false, {});
  B.EndAbbrevTable();
  B.BeginUnit(4, 8, 0);
  B.Uleb(1);
  B.EndUnit();
  Open(B.WriteElf("types", {{".debug_types", std::vector<U8>(64, 0)}}));
  EXPECT_EQ(m_pFile->DebugIndexSize, B.Info.size() + 64);
  U64 InfoKey = _ELFP_MakeDieKey(8, 1);
  U64 TypesKey = _ELFP_MakeDieKey(8, 0);
  EXPECT_EQ(InfoKey, INFO_BIT | 8);
  EXPECT_EQ(TypesKey, 8u);
  ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(m_pFile, InfoKey);
  ELF_DIE_INFO* pTypes = ELFP_GetDieInfo(m_pFile, TypesKey);
  ASSERT_NE(pInfo, nullptr);
  ASSERT_NE(pTypes, nullptr);
  EXPECT_NE(pInfo, pTypes);
  EXPECT_EQ(ELFP_GetDieInfo(m_pFile, InfoKey), pInfo);                   // made once
  EXPECT_EQ(ELFP_GetDieInfo(m_pFile, _ELFP_MakeDieKey(64, 0)), nullptr); // past the index
  EXPECT_EQ(ELFP_GetDieInfo(m_pFile, _ELFP_MakeDieKey(B.Info.size(), 1)), nullptr);
}

// A long run of DIEs of one byte each, denser than the slots a new table gives the bytes (a
// large DIE before it makes the section large): every position keeps its own side record, and
// the table grows until each position has a slot of its own, rather than letting the run's
// look-ups pass over ever more taken slots.
TEST_F(ElfpHandleTest, DenseDiesKeepTheirSideRecords) {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, true, {});
  B.Abbrev(2, DW_TAG_variable, false, {});
  B.Abbrev(3, DW_TAG_variable, false, {{DW_AT_location, DW_FORM_block}});
  B.EndAbbrevTable();
  B.BeginUnit(4, 8, 0);
  B.Uleb(1);
  const U32 BLOCK_BYTES = 60000;
  B.Uleb(3).Uleb(BLOCK_BYTES).Bytes(std::vector<U8>(BLOCK_BYTES, 0x96)); // DW_OP_nop
  const U64 First = B.Pos();
  const U32 NUM_DIES = 3000;
  for (U32 i = 0; i < NUM_DIES; ++i)
    B.Uleb(2);
  B.Uleb(0);
  B.EndUnit();
  Open(B.WriteElf("dense"));
  const U64 CapacityBefore = m_pFile->Dies.Capacity;
  std::vector<ELF_DIE_INFO*> Infos;
  for (U64 Offset = First; Offset < First + NUM_DIES; ++Offset) {
    ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(m_pFile, _ELFP_MakeDieKey(Offset, 1));
    ASSERT_NE(pInfo, nullptr) << Offset;
    pInfo->ParentOffset = (U32)Offset;
    Infos.push_back(pInfo);
  }
  for (U64 Offset = First; Offset < First + NUM_DIES; ++Offset) {
    ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(m_pFile, _ELFP_MakeDieKey(Offset, 1));
    ASSERT_EQ(pInfo, Infos[Offset - First]) << Offset;
    EXPECT_EQ(pInfo->ParentOffset, Offset);
  }
  EXPECT_EQ(m_pFile->Dies.NumEntries, NUM_DIES);
  EXPECT_LT(CapacityBefore, m_pFile->DebugIndexSize);
  EXPECT_GT(m_pFile->Dies.Capacity, m_pFile->DebugIndexSize);
}

TEST_F(ElfpHandleTest, ChildrenWalkSetsParentsAndFreesTransientDies) {
  std::string Path = HostFixture("cpp_prog");
  Open(Path);
  std::vector<RE_DIE> Dies = ReadelfDies(Path);
  std::vector<U64> Expected;
  for (size_t i = 1; i < Dies.size() && Dies[i].Level != 0; ++i) {
    if (Dies[i].Level == 1) Expected.push_back(Dies[i].Offset);
  }
  DWARF_DIE* pUnitDie = ELFP_FindDie(m_pFile, Dies[0].Offset, 1);
  ASSERT_NE(pUnitDie, nullptr);
  std::vector<U64> Children;
  for (DWARF_DIE* p = _ELFP_GetFirstChild(pUnitDie); p != nullptr; p = _ELFP_GetNextSibling(p, 1)) {
    Children.push_back(p->Offset);
    EXPECT_EQ(_ELFP_GetParentOffset(m_pFile, p->Offset, 1), Dies[0].Offset);
  }
  EXPECT_EQ(Children, Expected);
  EXPECT_EQ(ELFP_GetDie(_ELFP_MakeDieHandle(m_pFile, pUnitDie)), pUnitDie); // still registered
}

TEST_F(ElfpHandleTest, DefinitionLinksToItsDeclaration) {
  std::string Path = HostFixture("cpp_prog");
  Open(Path);
  int Linked = 0;
  for (const RE_DIE& d : ReadelfDies(Path)) {
    if (d.DeclRef == 0) continue;
    SCOPED_TRACE(d.Offset);
    ASSERT_NE(ELFP_FindDie(m_pFile, d.Offset, 1), nullptr);
    ELF_DIE_INFO* pDef = ELFP_GetDieInfo(m_pFile, _ELFP_MakeDieKey(d.Offset, 1));
    ELF_DIE_INFO* pDecl = ELFP_GetDieInfo(m_pFile, _ELFP_MakeDieKey(d.DeclRef, 1));
    EXPECT_EQ(ELFP_DieDeclOffset(pDef), d.DeclRef);
    EXPECT_EQ(ELFP_DieDefOffset(pDecl), d.Offset);
    U64 Tag = d.Tag == "DW_TAG_variable" ? DW_TAG_variable : DW_TAG_subprogram;
    EXPECT_EQ(_ELFP_GetDieInfoTag(m_pFile, d.Offset, 1), Tag);
    EXPECT_TRUE(_ELFP_HasTagIn(m_pFile, d.Offset, 1, 1, &Tag));
    EXPECT_EQ(_ELFP_GetDieInfoTag(m_pFile, d.DeclRef, 1), 0u); // not registered itself
    ++Linked;
  }
  EXPECT_GE(Linked, 3);
}

// Every DIE readelf lists, registered as one of the kinds of record the parser keeps: the DIE
// read (heap), a copy in the file's arena, a copy too large for the arena's blocks, a copy in
// another arena. Each handle names its own record with its tag; a second registration is
// refused; the close frees the heap records alone (the sanitizer sees any other free).
TEST_F(ElfpHandleTest, RegisteredDiesResolveWhereverTheirRecordLives) {
  std::string Path = HostFixture("cpp_prog");
  Open(Path);
  enum KIND { HEAP, ARENA, LARGE, OTHER_ARENA, NUM_KINDS };
  const U32 LARGE_SLOTS = DWARF_ARENA_LARGE_SIZE / sizeof(DWARF_ATTR_SLOT);
  DWARF_ARENA Other = {};
  struct KEPT {
    U64 Offset;
    DWARF_DIE* pDie; // the registered record; null for a copy in the file's arena (found below)
    U64 Tag;
    KIND Kind;
  };
  std::vector<KEPT> Kept;
  const std::vector<RE_DIE> Dies = ReadelfDies(Path);
  ASSERT_GT(Dies.size(), 100u);
  for (size_t i = 0; i < Dies.size(); ++i) {
    const U64 Offset = Dies[i].Offset;
    SCOPED_TRACE(Offset);
    U8 NoEntry = 0;
    DWARF_DIE* pRead = _ELFP_LoadDieAt(m_pDebug, Offset, 1, 1, &NoEntry);
    ASSERT_NE(pRead, nullptr);
    ASSERT_EQ(pRead->Offset, Offset);
    KIND Kind = (KIND)(i % NUM_KINDS);
    if (Kind == LARGE && i >= 4 * NUM_KINDS) Kind = ARENA; // a few: each takes 0.5 MB
    KEPT k = {Offset, nullptr, _ELFP_DieTag(pRead), Kind};
    switch (Kind) {
    case HEAP:
      k.pDie = pRead;
      ASSERT_EQ(_ELFP_RegisterDie(m_pFile, pRead), 1);
      break;
    case ARENA:
      ASSERT_EQ(_ELFP_RegisterCopy(m_pFile, pRead), 1);
      _ELFP_FreeDie(pRead);
      break;
    case LARGE: {
      // The same DIE with room for many more slots than it uses: its copy is allocated alone.
      const size_t Size = sizeof(DWARF_DIE) + LARGE_SLOTS * sizeof(DWARF_ATTR_SLOT);
      DWARF_DIE* pBig = (DWARF_DIE*)calloc(1, Size);
      ASSERT_NE(pBig, nullptr);
      memcpy(pBig, pRead, sizeof(DWARF_DIE) + pRead->NumSlots * sizeof(DWARF_ATTR_SLOT));
      pBig->NumSlots = LARGE_SLOTS;
      pBig->InArena = 0;
      const U32 NumBlocks = m_pFile->Arena.NumBlocks;
      const U64 NumLarge = m_pFile->Arena.NumLarge;
      ASSERT_EQ(_ELFP_RegisterCopy(m_pFile, pBig), 1);
      EXPECT_EQ(m_pFile->Arena.NumLarge, NumLarge + 1);
      EXPECT_EQ(m_pFile->Arena.NumBlocks, NumBlocks);
      free(pBig);
      _ELFP_FreeDie(pRead);
      break;
    }
    case OTHER_ARENA:
      k.pDie = _dwarf_die_copy_to(pRead, &Other);
      ASSERT_NE(k.pDie, nullptr);
      ASSERT_EQ(_ELFP_RegisterDie(m_pFile, k.pDie), 1);
      _ELFP_FreeDie(pRead);
      break;
    case NUM_KINDS:
      break;
    }
    Kept.push_back(k);
  }
  for (const KEPT& k : Kept) {
    SCOPED_TRACE(k.Offset);
    SCOPED_TRACE(k.Kind);
    const ELF_SYM_HANDLE h = DIE_HANDLE_BASE | INFO_BIT | k.Offset;
    DWARF_DIE* pDie = ELFP_GetDie(h);
    ASSERT_NE(pDie, nullptr);
    if (k.pDie != nullptr) {
      EXPECT_EQ(pDie, k.pDie);
    }
    EXPECT_EQ(pDie->Offset, k.Offset);
    EXPECT_EQ(pDie->NumSlots, k.Kind == LARGE ? LARGE_SLOTS : pDie->NumSlots);
    EXPECT_EQ(pDie->InArena, k.Kind == HEAP ? 0 : 1);
    EXPECT_EQ(_ELFP_GetIndexedDie(m_pFile, _ELFP_MakeDieKey(k.Offset, 1)), pDie);
    EXPECT_EQ(ELFP_FindDie(m_pFile, k.Offset, 1), pDie);
    EXPECT_EQ(ELFP_GetSymKind(h), k.Tag);
    EXPECT_EQ(_ELFP_GetDieInfoTag(m_pFile, k.Offset, 1), k.Tag);
    EXPECT_EQ(_ELFP_RegisterCopy(m_pFile, pDie), 0) << "registered once";
  }
  EXPECT_EQ((size_t)m_pFile->NumDwarfSyms, Kept.size());
  _ELFP_FreeIndexedDies(m_pFile);
  _dwarf_arena_free(&Other);
}

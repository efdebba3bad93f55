// The debug loader, the DIE accessors, type texts, sizes and locations, set beside
// llvm-dwarfdump, nm and gdb on the host and ARM fixtures.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "elf/dwarf/dwarf.h"
#include "elf/elfmsg.h"
#include "elf/elfp_die.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"
#include "dwarf/dwarf_builder.h"
#include "elf_builder.h"
#include "elfp_test_util.h"

namespace {

// One DIE as llvm-dwarfdump prints it.
struct DUMP_DIE {
  U64 Offset;                               // section offset
  std::string Tag;                          // "DW_TAG_..."
  I32 Depth;                                // 0 for the unit DIE
  std::vector<U64> Ancestors;               // offsets of the enclosing DIEs, outermost first
  std::vector<std::string> AncestorTags;    // their tags
  std::map<std::string, std::string> Attrs; // attribute name -> value text as printed
};

// The DIEs of ".debug_info" by llvm-dwarfdump-14.
std::vector<DUMP_DIE> DumpDies(const std::string& Path) {
  std::istringstream In(TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + Path + "'"));
  std::vector<DUMP_DIE> Dies;
  std::vector<std::pair<U64, std::string>> Stack;
  std::string Line;
  while (std::getline(In, Line)) {
    size_t Colon = Line.find(": ");
    if (Line.rfind("0x", 0) == 0 && Colon != std::string::npos &&
        Line.find("DW_TAG_", Colon) != std::string::npos) {
      size_t TagPos = Line.find("DW_TAG_", Colon);
      I32 Depth = (I32)(TagPos - Colon - 2) / 2;
      DUMP_DIE Die{
          std::stoull(Line.substr(0, Colon), nullptr, 16), Line.substr(TagPos), Depth, {}, {}, {}};
      Stack.resize(std::min<size_t>(Stack.size(), (size_t)Depth));
      for (auto& a : Stack) {
        Die.Ancestors.push_back(a.first);
        Die.AncestorTags.push_back(a.second);
      }
      Stack.emplace_back(Die.Offset, Die.Tag);
      Dies.push_back(Die);
      continue;
    }
    size_t At = Line.find("DW_AT_");
    if (At == std::string::npos || Dies.empty()) continue;
    size_t Tab = Line.find('\t', At);
    if (Tab == std::string::npos) continue;
    std::string Value = Line.substr(Tab + 1);
    if (Value.size() >= 2 && Value.front() == '(' && Value.back() == ')') {
      Value = Value.substr(1, Value.size() - 2);
    }
    Dies.back().Attrs[Line.substr(At, Tab - At)] = Value;
  }
  return Dies;
}

bool Has(const DUMP_DIE& d, const char* sAttr) {
  return d.Attrs.count(sAttr) != 0;
}

bool InFunction(const DUMP_DIE& d) {
  for (const std::string& t : d.AncestorTags) {
    if (t == "DW_TAG_subprogram" || t == "DW_TAG_inlined_subroutine" ||
        t == "DW_TAG_subroutine_type") {
      return true;
    }
  }
  return false;
}

bool IsStaticAddrLoc(const DUMP_DIE& d) {
  auto it = d.Attrs.find("DW_AT_location");
  return it != d.Attrs.end() && it->second.rfind("DW_OP_addr ", 0) == 0 &&
         it->second.find(',') == std::string::npos;
}

// What the loader must list, by the dump: functions, global variables and the rest of the
// statistics counts.
struct EXPECTED {
  std::set<U64> Funcs;       // subprograms that are neither declarations nor artificial
  std::set<U64> GlobalVars;  // variables outside functions, and static locals
  std::set<U64> InlineFuncs; // inlined subroutines
  U64 NumUnits = 0;          // compile units
  U64 NumNamespaces = 0;     // namespaces
};

EXPECTED Expect(const std::vector<DUMP_DIE>& Dies) {
  EXPECTED e;
  for (const DUMP_DIE& d : Dies) {
    bool Plain = !Has(d, "DW_AT_declaration") && !Has(d, "DW_AT_artificial");
    if (d.Tag == "DW_TAG_compile_unit") ++e.NumUnits;
    if (d.Tag == "DW_TAG_namespace") ++e.NumNamespaces;
    if (d.Tag == "DW_TAG_subprogram" && Plain) e.Funcs.insert(d.Offset);
    if (d.Tag == "DW_TAG_inlined_subroutine" && Plain) e.InlineFuncs.insert(d.Offset);
    if (d.Tag == "DW_TAG_variable" && Plain && (!InFunction(d) || IsStaticAddrLoc(d))) {
      e.GlobalVars.insert(d.Offset);
    }
  }
  return e;
}

// The DIE offsets of a list of the loader.
std::set<U64> Offsets(ELF_FILE* pFile, U32 (*pfCount)(const ELF_FILE*),
                      U64 (*pfGet)(const ELF_FILE*, U32)) {
  std::set<U64> s;
  for (U32 i = 0; i < pfCount(pFile); ++i) {
    DWARF_DIE* pDie = ELFP_GetDie(pfGet(pFile, i));
    if (pDie != nullptr) s.insert(pDie->Offset);
  }
  return s;
}

// The number on the statistics line that ends with the label.
I64 StatCount(const std::vector<std::string>& Infos, const std::string& Label) {
  for (const std::string& s : Infos) {
    if (s.size() > Label.size() && s.compare(s.size() - Label.size(), Label.size(), Label) == 0 &&
        s[s.size() - Label.size() - 1] == ' ') {
      return std::stoll(s);
    }
  }
  return -1;
}

// nm -S: name -> (address, size) of the object symbols.
std::map<std::string, std::pair<U64, U64>> NmObjects(const std::string& Path) {
  std::istringstream In(TEST_RunTool("nm -S '" + Path + "'"));
  std::map<std::string, std::pair<U64, U64>> m;
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream f(Line);
    std::string Addr, Size, Type, Name;
    if (!(f >> Addr >> Size >> Type >> Name)) continue;
    if (Type == "D" || Type == "d" || Type == "B" || Type == "b" || Type == "R" || Type == "r") {
      m[Name] = {std::stoull(Addr, nullptr, 16), std::stoull(Size, nullptr, 16)};
    }
  }
  return m;
}

const char* const _aLoadFixtures[] = {"c_dwarf2",    "c_dwarf3",  "c_dwarf4",
                                      "c_dwarf5",    "c_dwarf64", "c_o2",
                                      "c_o2_dwarf4", "c_g3",      "cpp_prog"};

std::string FixturePath(const std::string& Name) {
  if (Name.find(".elf") != std::string::npos) return FirmwareFixture(Name.c_str());
  return HostFixture(Name.c_str());
}

class ElfpDebugTest : public CElfpTest {
protected:
  ELF_FILE* Open(const std::string& Path) {
    s_Infos.clear();
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
    // Location lists of optimised code hold operations that make no piece.
    for (const TEST_MSG& m : TakeMsgs()) {
      EXPECT_TRUE(m.Code == ELFP_MSG_LOC_PARSE_FAILED || m.Code == ELFP_MSG_LOC_TOO_MANY_PARTS)
          << Path << ": " << m.Code << " " << m.Text;
    }
    return pFile;
  }
};

// ---- The loader's lists -------------------------------------------------------------------------

TEST_F(ElfpDebugTest, ListsAndStatisticsMatchTheDump) {
  std::vector<std::string> Files(std::begin(_aLoadFixtures), std::end(_aLoadFixtures));
  for (const char* s : {"thumb_le_dw4.elf", "thumb_le_dw5.elf", "thumb_be_dw4.elf"}) {
    Files.push_back(s);
  }
  for (const std::string& Name : Files) {
    SCOPED_TRACE(Name);
    std::string Path = FixturePath(Name);
    EXPECTED e = Expect(DumpDies(Path));
    ELF_FILE* pFile = Open(Path);
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(Offsets(pFile, ELFP_GetNumFuncs, ELFP_GetFunc), e.Funcs);
    EXPECT_EQ(Offsets(pFile, ELFP_GetNumGlobalVars, ELFP_GetGlobalVar), e.GlobalVars);
    EXPECT_EQ(Offsets(pFile, ELFP_GetNumInlineFuncs, ELFP_GetInlineFunc), e.InlineFuncs);
    EXPECT_EQ(StatCount(s_Infos, "Funcs"), (I64)e.Funcs.size());
    EXPECT_EQ(StatCount(s_Infos, "InlineFuncs"), (I64)e.InlineFuncs.size());
    EXPECT_EQ(StatCount(s_Infos, "Global variables"), (I64)e.GlobalVars.size());
    EXPECT_EQ(StatCount(s_Infos, "Compilation units"), (I64)e.NumUnits);
    EXPECT_EQ(StatCount(s_Infos, "Namespaces"), (I64)e.NumNamespaces);
    EXPECT_EQ(StatCount(s_Infos, "ELF symbols"), (I64)ELFP_GetNumElfSyms(pFile));
    EXPECT_EQ(ELFP_GetNumCompileUnits(pFile), e.NumUnits);
    // Past the end of a list there is no handle.
    EXPECT_EQ(ELFP_GetFunc(pFile, ELFP_GetNumFuncs(pFile)), 0u);
    ELFP_Close(pFile);
  }
}

TEST_F(ElfpDebugTest, MainFunctionIsNamedMainAtTheSymbolAddress) {
  for (const char* sName : {"c_dwarf4", "c_o2", "cpp_prog"}) {
    SCOPED_TRACE(sName);
    std::string Path = HostFixture(sName);
    ELF_FILE* pFile = Open(Path);
    ASSERT_NE(pFile, nullptr);
    ELFP_SetProgramFileFunc([] { return ELFP_GetCurFile(); });
    ELF_SYM_HANDLE Main = ELFP_GetMainFuncHandle(pFile);
    EXPECT_EQ(ELFP_GetEntryFunc(), Main);
    ASSERT_NE(Main, 0u);
    EXPECT_STREQ(ELFP_GetSymName(Main), "main");
    U64 aRange[2] = {0, 0};
    ASSERT_EQ(ELFP_GetSymAddrRanges(Main, 1, aRange), 1);
    U64 NmAddr = std::stoull(TEST_RunTool("nm '" + Path + "' | awk '$3 == \"main\" {print $1}'"),
                             nullptr, 16);
    EXPECT_EQ(aRange[0], NmAddr);
    EXPECT_GT(ELFP_GetNumLocals(Main), 0u);
    EXPECT_EQ(pFile->SrcLang, std::string(sName) == "cpp_prog" ? 2 : 1);
    ELFP_Close(pFile);
  }
}

// ---- Type texts and sizes beside gdb and nm -----------------------------------------------------

// The known spelling differences: FILE NAME, then our text and gdb's, tab-separated.
std::map<std::string, std::pair<std::string, std::string>> KnownTypeDifferences() {
  std::ifstream In(TAVIO_TYPE_DIFFERENCES);
  std::map<std::string, std::pair<std::string, std::string>> m;
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    std::istringstream f(Line);
    std::string Key, Ours, Gdb;
    std::getline(f, Key, '\t');
    std::getline(f, Ours, '\t');
    std::getline(f, Gdb, '\t');
    m[Key] = {Ours, Gdb};
  }
  return m;
}

// gdb's text without the blanks it puts before declarator characters.
std::string Tight(std::string s) {
  std::string Out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ' && i + 1 < s.size() &&
        std::string("*&[(").find(s[i + 1]) != std::string::npos) {
      continue;
    }
    Out += s[i];
  }
  return Out;
}

// "whatis" and "print sizeof" of each name, in one gdb run: pairs of result lines.
std::vector<std::string> GdbAnswers(const std::string& Path,
                                    const std::vector<std::string>& Names) {
  std::string Cmd = "gdb-multiarch -batch -nx";
  for (const std::string& n : Names) {
    Cmd += " -ex 'whatis " + n + "' -ex 'print sizeof(" + n + ")'";
  }
  std::istringstream In(TEST_RunTool(Cmd + " '" + Path + "' 2>&1"));
  std::vector<std::string> Lines;
  std::string Line;
  while (std::getline(In, Line)) {
    size_t Eq = Line.find(" = ");
    if (Line.rfind("type = ", 0) == 0)
      Lines.push_back(Line.substr(7));
    else if (Line.rfind("$", 0) == 0 && Eq != std::string::npos)
      Lines.push_back(Line.substr(Eq + 3));
  }
  return Lines;
}

TEST_F(ElfpDebugTest, GlobalTypeTextsAndSizesMatchGdbAndNm) {
  auto Known = KnownTypeDifferences();
  for (const char* sName : {"c_dwarf4", "c_dwarf5", "c_o2", "cpp_prog", "thumb_le_dw5.elf"}) {
    SCOPED_TRACE(sName);
    std::string Path = FixturePath(sName);
    ELF_FILE* pFile = Open(Path);
    ASSERT_NE(pFile, nullptr);
    auto Nm = NmObjects(Path);
    std::vector<std::string> Names;
    std::vector<ELF_SYM_HANDLE> Handles;
    for (U32 i = 0; i < ELFP_GetNumGlobalVars(pFile); ++i) {
      ELF_SYM_HANDLE h = ELFP_GetGlobalVar(pFile, i);
      const char* s = ELFP_GetSymName(h);
      // Statics of a function, and names two units share, are not reachable by a plain name.
      if (s == nullptr || _ELFP_IsInFunction(ELFP_GetDie(h)) || Nm.count(s) == 0) continue;
      Names.push_back(s);
      Handles.push_back(h);
    }
    ASSERT_FALSE(Names.empty());
    std::vector<std::string> Gdb = GdbAnswers(Path, Names);
    ASSERT_EQ(Gdb.size(), 2 * Names.size());
    for (size_t i = 0; i < Names.size(); ++i) {
      SCOPED_TRACE(Names[i]);
      std::string Ours = ELFP_GetDieTypeName(ELFP_GetDie(Handles[i]));
      std::string Theirs = Tight(Gdb[2 * i]);
      auto k = Known.find(std::string(sName) + " " + Names[i]);
      if (k != Known.end()) {
        EXPECT_EQ(Ours, k->second.first);
        EXPECT_EQ(Theirs, k->second.second);
      } else {
        EXPECT_EQ(Ours, Theirs);
      }
      EXPECT_EQ(ELFP_GetSymSize(Handles[i]), Nm[Names[i]].second);
      EXPECT_EQ(std::to_string(ELFP_GetSymSize(Handles[i])), Gdb[2 * i + 1]);
    }
    ELFP_Close(pFile);
  }
}

// ---- Locations ----------------------------------------------------------------------------------

TEST_F(ElfpDebugTest, GlobalsLieAtTheirSymbolAddressAtEveryPc) {
  for (const char* sName : {"c_dwarf4", "c_dwarf5", "c_o2", "thumb_be_dw4.elf"}) {
    SCOPED_TRACE(sName);
    std::string Path = FixturePath(sName);
    ELF_FILE* pFile = Open(Path);
    ASSERT_NE(pFile, nullptr);
    auto Nm = NmObjects(Path);
    // A PC in every unit with code, and none.
    std::vector<U64> Pcs = {0};
    for (U32 i = 0; i < ELFP_GetNumFuncs(pFile); ++i) {
      U64 aRange[2];
      if (ELFP_GetSymAddrRanges(ELFP_GetFunc(pFile, i), 1, aRange) == 1) Pcs.push_back(aRange[0]);
    }
    U32 Checked = 0;
    for (U32 i = 0; i < ELFP_GetNumGlobalVars(pFile); ++i) {
      ELF_SYM_HANDLE h = ELFP_GetGlobalVar(pFile, i);
      const char* s = ELFP_GetSymName(h);
      if (s == nullptr || Nm.count(s) == 0 || _ELFP_IsInFunction(ELFP_GetDie(h))) continue;
      ++Checked;
      for (U64 Pc : Pcs) {
        ELF_SYM_LOC Loc;
        ELFP_GetSymLoc(&Loc, h, Pc);
        ASSERT_EQ(Loc.NumPieces, 1u) << s << " at " << Pc;
        EXPECT_EQ(Loc.aPieces[0].Kind, (U32)LOC_ADDR);
        EXPECT_EQ(Loc.aPieces[0].Addr, Nm[s].first) << s;
        EXPECT_TRUE(ELFP_LocIsInMemory(&Loc) && ELFP_LocIsFrameIndependent(&Loc));
      }
    }
    EXPECT_GT(Checked, 0u);
    ELFP_Close(pFile);
  }
}

TEST_F(ElfpDebugTest, UnoptimisedLocalsAreFrameBaseOffsets) {
  std::string Path = HostFixture("c_dwarf5");
  std::map<U64, I64> FbReg; // DIE offset -> operand llvm-dwarfdump shows
  for (const DUMP_DIE& d : DumpDies(Path)) {
    auto it = d.Attrs.find("DW_AT_location");
    if (it != d.Attrs.end() && it->second.rfind("DW_OP_fbreg ", 0) == 0) {
      FbReg[d.Offset] = std::stoll(it->second.substr(12));
    }
  }
  ASSERT_FALSE(FbReg.empty());
  ELF_FILE* pFile = Open(Path);
  ASSERT_NE(pFile, nullptr);
  size_t Seen = 0;
  for (U32 f = 0; f < ELFP_GetNumFuncs(pFile); ++f) {
    ELF_SYM_HANDLE Func = ELFP_GetFunc(pFile, f);
    U64 aRange[2];
    ASSERT_EQ(ELFP_GetSymAddrRanges(Func, 1, aRange), 1);
    for (U32 i = 0; i < ELFP_GetNumLocals(Func); ++i) {
      ELF_SYM_HANDLE Local = ELFP_GetRelatedSymIdx(ELFP_DieGetLocal, Func, i);
      auto it = FbReg.find(ELFP_GetDie(Local)->Offset);
      if (it == FbReg.end()) continue;
      ++Seen;
      ELF_SYM_LOC Loc;
      ELFP_GetSymLoc(&Loc, Local, aRange[0]);
      ASSERT_EQ(Loc.NumPieces, 1u);
      EXPECT_EQ(Loc.aPieces[0].Kind, (U32)LOC_MEM_BP_OFFSET);
      EXPECT_EQ(Loc.aPieces[0].Offset, it->second);
      EXPECT_FALSE(ELFP_LocIsFrameIndependent(&Loc));
    }
    // The frame base of GCC's x86-64 code is the CFA: on entry the stack pointer plus 8.
    ELF_SYM_LOC Frame;
    ELFP_GetSymLoc(&Frame, Func, aRange[0]);
    ASSERT_EQ(Frame.NumPieces, 1u);
    EXPECT_EQ(Frame.aPieces[0].Kind, (U32)LOC_REG_OFFSET);
    EXPECT_EQ(Frame.aPieces[0].Reg, 7u);
    EXPECT_EQ(Frame.aPieces[0].Offset, 8);
  }
  EXPECT_EQ(Seen, FbReg.size());
  ELFP_Close(pFile);
}

// ---- Relations ----------------------------------------------------------------------------------

TEST_F(ElfpDebugTest, RelationsOfTheCppFixture) {
  ELF_FILE* pFile = Open(HostFixture("cpp_prog"));
  ASSERT_NE(pFile, nullptr);
  std::map<std::string, ELF_SYM_HANDLE> Vars;
  for (U32 i = 0; i < ELFP_GetNumGlobalVars(pFile); ++i) {
    ELF_SYM_HANDLE h = ELFP_GetGlobalVar(pFile, i);
    Vars[ELFP_GetSymName(h)] = h;
  }
  ASSERT_EQ(Vars.count("Unit"), 1u);
  // The class of Unit: members, base class, scope chain and access.
  ELF_SYM_HANDLE Square = ELFP_GetRelatedSymIdx(ELFP_DieGetType, Vars["Unit"], 0);
  ASSERT_NE(Square, 0u);
  EXPECT_STREQ(ELFP_GetSymName(Square), "Square");
  EXPECT_EQ(ELFP_GetSymKind(Square), (U32)DW_TAG_class_type);
  ELF_SYM_HANDLE Base = ELFP_GetRelatedSymIdx(ELFP_DieGetBaseClass, Square, 0);
  ASSERT_NE(Base, 0u);
  EXPECT_STREQ(ELFP_GetSymName(ELFP_GetRelatedSymIdx(ELFP_DieGetType, Base, 0)), "Shape");
  DWARF_DIE* pSquare = ELFP_GetDie(Square);
  ASSERT_GT(ELFP_GetDieNumMembers(pSquare, 0), 0u);
  bool SawSide = false;
  for (U32 i = 0; i < ELFP_GetDieNumMembers(pSquare, 0); ++i) {
    DWARF_DIE* pMember = ELFP_DieGetMember(pSquare, i);
    ASSERT_NE(pMember, nullptr);
    const char* s = _ELFP_GetDieName(pMember, 0);
    if (s != nullptr && std::string(s) == "m_Side") {
      SawSide = true;
      EXPECT_EQ(ELFP_GetDieAccess(pMember), 3u);
      EXPECT_EQ(ELFP_GetMemberOffset(pMember), 12u); // after the vtable pointer and m_Sides
    }
  }
  EXPECT_TRUE(SawSide);
  ELF_SYM_HANDLE aScopes[ELF_MAX_SCOPES];
  U32 n = ELFP_GetScopeChain(pSquare, aScopes);
  ASSERT_EQ(n, 2u);
  EXPECT_STREQ(ELFP_GetSymName(aScopes[0]), "geo");
  EXPECT_EQ(ELFP_GetSymKind(aScopes[1]), (U32)DW_TAG_compile_unit);
  // A member function defined outside its class: definition and declaration lead to each other.
  bool Linked = false;
  for (U32 i = 0; i < ELFP_GetNumFuncs(pFile); ++i) {
    DWARF_DIE* pDef = ELFP_GetDie(ELFP_GetFunc(pFile, i));
    DWARF_DIE* pDecl = ELFP_DieGetDeclaration(pDef);
    if (pDecl == nullptr || pDecl == pDef) continue;
    EXPECT_EQ(ELFP_DieGetDefinition(pDecl), pDef);
    Linked = true;
  }
  EXPECT_TRUE(Linked);
  ELFP_Close(pFile);
}

// ---- Reading DIEs at offsets ----------------------------------------------------------------

// A DIE is read through the library with its unit made current. A null entry gives no DIE and
// no message; an unknown abbreviation no DIE with the library's message; a unit that cannot be
// read warning 62 with the offset and the section.
TEST_F(ElfpDebugTest, DiesAreReadAtOffsetsWithTheirUnitCurrent) {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
  B.Abbrev(2, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_string}});
  B.EndAbbrevTable();
  U64 aUnits[2], aVars[2], Null = 0, Unknown = 0;
  for (int u = 0; u < 2; ++u) {
    aUnits[u] = B.BeginUnit(4, 8, 0) + 11;
    B.Uleb(1).Text("unit" + std::to_string(u));
    aVars[u] = B.Pos();
    B.Uleb(2).Text("v" + std::to_string(u));
    if (u == 1) {
      Unknown = B.Pos();
      B.Uleb(9).Text("?");
    }
    Null = B.Pos();
    B.Uleb(0);
    B.EndUnit();
  }
  B.BeginUnit(4, 8, 0);
  B.Patch(B.Pos() - 7, 9, 2); // a version no reader knows
  U64 Unreadable = B.Pos();
  B.Uleb(1).Text("unit2").Uleb(0);
  B.EndUnit();
  ELF_FILE* pFile = ELFP_Open(B.WriteElf("read_path").c_str(), true);
  ASSERT_NE(pFile, nullptr);
  TakeMsgs(); // the unknown abbreviation and the third unit, met by the loader
  DWARF_DEBUG* pDebug = pFile->pDwarf;
  ASSERT_EQ(pFile->CuOffsets.NumItems, 2);
  EXPECT_EQ(CHUNKBUF_GetU64(&pFile->CuOffsets, 1), aUnits[1]);
  U8 NoEntry = 0;
  for (int u : {1, 0, 1}) {
    SCOPED_TRACE(u);
    DWARF_DIE* pVar = _ELFP_LoadDieAt(pDebug, aVars[u], 1, 1, &NoEntry);
    ASSERT_NE(pVar, nullptr);
    EXPECT_STREQ(_ELFP_GetDieName(pVar, 0), u == 0 ? "v0" : "v1");
    ASSERT_EQ(pDebug->pCurrentCompileUnit, pVar->pUnit);
    EXPECT_EQ(pDebug->pCurrentCompileUnit->FirstDieOffset, aUnits[u]);
    _ELFP_FreeDie(pVar);
  }
  EXPECT_EQ(_ELFP_LoadDieAt(pDebug, Null, 1, 1, &NoEntry), nullptr);
  EXPECT_EQ(NoEntry, 1);
  EXPECT_TRUE(TakeMsgs().empty());
  EXPECT_EQ(_ELFP_LoadDieAt(pDebug, Unknown, 1, 1, &NoEntry), nullptr);
  EXPECT_EQ(NoEntry, 1);
  std::vector<TEST_MSG> Msgs = TakeMsgs();
  ASSERT_EQ(Msgs.size(), 1u);
  EXPECT_EQ(Msgs[0].Code, DWARF_ERR_NO_DIE);
  EXPECT_EQ(_ELFP_LoadDieAt(pDebug, Unreadable, 1, 1, &NoEntry), nullptr);
  EXPECT_EQ(NoEntry, 0);
  Msgs = TakeMsgs();
  ASSERT_FALSE(Msgs.empty());
  const TEST_MSG& Last = Msgs.back();
  EXPECT_EQ(Last.Code, ELFP_MSG_DIE_FAILED);
  EXPECT_EQ(Last.Flags, (U32)ELFP_FLAGS_WARNING);
  char acOffset[24];
  snprintf(acOffset, sizeof(acOffset), "0x%llX", (unsigned long long)Unreadable);
  EXPECT_EQ(Last.Args, (std::vector<std::string>{acOffset, "debug.info"}));
  // Offset 0 is the unit DIE of the current unit.
  DWARF_DIE* pUnitDie = _ELFP_LoadDieAt(pDebug, 0, 1, 0, &NoEntry);
  ASSERT_NE(pUnitDie, nullptr);
  EXPECT_EQ(pUnitDie->Offset, pDebug->pCurrentCompileUnit->FirstDieOffset);
  _ELFP_FreeDie(pUnitDie);
  ELFP_Close(pFile);
}

// ---- Damaged input ------------------------------------------------------------------------------

TEST_F(ElfpDebugTest, MissingStringSectionLoadsWithOneMessage) {
  std::string Tmp = TEST_ScratchPath("c_dwarf5_nostr");
  TEST_RunTool("objcopy --remove-section=.debug_str '" + HostFixture("c_dwarf5") + "' '" + Tmp +
               "'");
  ELF_FILE* pFile = ELFP_Open(Tmp.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  std::vector<TEST_MSG> Msgs = TakeMsgs();
  std::set<I32> Codes;
  for (const TEST_MSG& m : Msgs)
    Codes.insert(m.Code);
  EXPECT_EQ(Codes.count(DWARF_ERR_NO_SECTION), 1u);
  EXPECT_GT(ELFP_GetNumFuncs(pFile), 0u);
  ELFP_Close(pFile);
}

// Asks every list of the loader for what the symbol database reads: names, sizes, type texts,
// ranges, locations, locals, members and scopes, so that the sanitizers see any bad read.
void ExerciseDebugInfo(ELF_FILE* pFile) {
  ForEachListedDie(pFile, [](U64 h) {
    DWARF_DIE* pDie = ELFP_GetDie(h);
    ELF_SYM_LOC Loc;
    U64 aRanges[8];
    ELFP_GetSymAddrRanges(h, 4, aRanges);
    ELFP_GetSymLoc(&Loc, h, 0);
    ELFP_GetSymLoc(&Loc, h, aRanges[0]);
    ELFP_GetSymName(h);
    ELFP_GetSymSize(h);
    ELFP_GetDieTypeName(pDie);
    ELFP_GetDieSrcFileName(pDie, DW_AT_decl_file);
    ELFP_GetScopeChain(pDie, nullptr);
    for (U32 k = 0; k < ELFP_GetNumLocals(h); ++k)
      ELFP_GetDieTypeName(ELFP_DieGetLocal(pDie, k));
    for (U32 k = 0; k < ELFP_GetDieNumMembers(pDie, 0); ++k)
      ELFP_GetMemberOffset(ELFP_DieGetMember(pDie, k));
  });
}

// A copy of its own per test process: the open file stays in use while a test runs.
std::string WriteCopy(const std::vector<U8>& Bytes, const char* sName) {
  return TB_WriteTemp(Bytes, sName);
}

TEST_F(ElfpDebugTest, CorruptedInfoLoadsWhatItCan) {
  std::string Src = HostFixture("c_dwarf5");
  I32 Index = -1;
  U64 Offset = 0, Size = 0;
  {
    ELF_FILE* pFile = ELFP_Open(Src.c_str(), false);
    ASSERT_NE(pFile, nullptr);
    Index = ELFP_FindSection(pFile, ".debug_info");
    Offset = pFile->paShdrs[Index].sh_offset;
    Size = pFile->paShdrs[Index].sh_size;
    ELFP_Close(pFile);
  }
  std::ifstream In(Src, std::ios::binary);
  std::vector<U8> Image((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // Every 7th byte of ".debug_info" from a moving start set to 0xFF.
  for (U64 Step = 0; Step < Size; Step += 37) {
    std::vector<U8> Copy = Image;
    for (U64 i = Step; i < Size; i += 7)
      Copy[Offset + i] = 0xFF;
    ELF_FILE* pFile = ELFP_Open(WriteCopy(Copy, "c_dwarf5_damaged").c_str(), true);
    ASSERT_NE(pFile, nullptr);
    ExerciseDebugInfo(pFile);
    TakeMsgs();
    ELFP_Close(pFile);
  }
}

// The parser reads section bytes on first use. Another program that changes the file on disk
// while it is open (cuts it, or copies another file over it) leaves what was read answering;
// what was not read yet fails with one clear error, never a fault.
TEST_F(ElfpDebugTest, FileChangedOnDiskWhileOpenFailsCleanly) {
  std::vector<U8> Image = TB_ReadFile(HostFixture("cpp_prog"));
  const std::string Path = WriteCopy(Image, "cut_while_open");
  // The first read after the change fails with one error that names the file; later reads
  // fail quietly. ".text" must not have been read yet.
  auto ExpectUnreadable = [&](ELF_FILE* pFile) {
    I32 Text = ELFP_FindSection(pFile, ".text");
    ASSERT_GE(Text, 0);
    EXPECT_EQ(ELFP_GetSectionData(pFile, (U32)Text), nullptr);
    std::vector<TEST_MSG> Msgs = TakeMsgs();
    ASSERT_EQ(Msgs.size(), 1u);
    EXPECT_EQ(Msgs[0].Code, ELFP_MSG_READ_FAILED);
    EXPECT_EQ(Msgs[0].Flags, (U32)ELFP_FLAGS_ERROR);
    EXPECT_NE(Msgs[0].Text.find("has changed on disk"), std::string::npos) << Msgs[0].Text;
    EXPECT_NE(Msgs[0].Text.find(Path.c_str()), std::string::npos) << Msgs[0].Text;
    // Once per file: later reads fail quietly, the whole file included.
    for (U32 i = 0; i < ELFP_GetNumSegments(pFile); ++i)
      EXPECT_EQ(ELFP_GetSegmentData(pFile, i), nullptr);
    EXPECT_EQ(ELFP_GetFileData(pFile), nullptr);
    EXPECT_TRUE(TakeMsgs().empty());
  };
  {
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
    ASSERT_NE(pFile, nullptr);
    TakeMsgs();
    I32 Bss = ELFP_FindSection(pFile, ".bss"), Data = ELFP_FindSection(pFile, ".data");
    ASSERT_GE(Data, 0);
    const U8* pData = ELFP_GetSectionData(pFile, (U32)Data);
    ASSERT_NE(pData, nullptr);
    ASSERT_EQ(truncate(Path.c_str(), 0), 0);
    ExerciseDebugInfo(pFile); // read at the open
    EXPECT_TRUE(TakeMsgs().empty());
    EXPECT_EQ(ELFP_GetSectionData(pFile, (U32)Data), pData) << "kept";
    EXPECT_EQ(ELFP_GetSectionData(pFile, (U32)Bss), nullptr) << "no bytes, no read";
    EXPECT_TRUE(TakeMsgs().empty());
    ExpectUnreadable(pFile);
    ELFP_Close(pFile);
  }
  // Another file of the same size copied over it: found by its modification time.
  WriteCopy(Image, "cut_while_open");
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), false);
  ASSERT_NE(pFile, nullptr);
  std::vector<U8> Other = Image;
  Other[Other.size() / 2] ^= 0xFF;
  WriteCopy(Other, "cut_while_open");
  struct timespec aTimes[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), aTimes, 0), 0);
  ExpectUnreadable(pFile);
  ELFP_Close(pFile);
  // A new file renamed over the path leaves the open one as it was.
  WriteCopy(Image, "cut_while_open");
  pFile = ELFP_Open(Path.c_str(), false);
  ASSERT_NE(pFile, nullptr);
  const std::string Other2 = WriteCopy(Other, "cut_while_open_new");
  ASSERT_EQ(rename(Other2.c_str(), Path.c_str()), 0);
  const U8* pWhole = ELFP_GetFileData(pFile);
  ASSERT_NE(pWhole, nullptr);
  EXPECT_EQ(std::vector<U8>(pWhole, pWhole + Image.size()), Image);
  EXPECT_TRUE(TakeMsgs().empty());
  ELFP_Close(pFile);
}

// The location of every local of every function at every second byte of the function, with
// the frame rules there, as text.
std::vector<std::string> LocalLocations(ELF_FILE* pFile) {
  std::vector<std::string> Out;
  for (U32 i = 0; i < ELFP_GetNumFuncs(pFile); ++i) {
    ELF_SYM_HANDLE h = ELFP_GetFunc(pFile, i);
    DWARF_DIE* pFunc = ELFP_GetDie(h);
    U64 aRanges[2] = {};
    if (ELFP_GetSymAddrRanges(h, 1, aRanges) < 1) continue;
    for (U64 Pc = aRanges[0]; Pc < aRanges[1]; Pc += 2) {
      std::ostringstream Text;
      Text << std::hex << Pc << ":";
      ELF_SYM_LOC aRules[16];
      U32 NumRules = ELFP_GetFrameRegRulesReloc(pFile, Pc, 16, aRules);
      for (U32 r = 0; r < NumRules; ++r)
        Text << " r" << aRules[r].NumPieces << "," << aRules[r].aPieces[0].Kind << ","
             << aRules[r].aPieces[0].Reg << "," << aRules[r].aPieces[0].Offset;
      for (U32 k = 0; k < ELFP_GetNumLocals(h); ++k) {
        ELF_SYM_LOC Loc;
        ELFP_GetSymLoc(&Loc, _ELFP_MakeDieHandle(pFile, ELFP_DieGetLocal(pFunc, k)), Pc);
        Text << " |";
        for (U32 n = 0; n < Loc.NumPieces && n < 2; ++n) {
          const ELF_LOC_PIECE& e = Loc.aPieces[n];
          Text << " " << e.Kind << "," << e.Addr << "," << e.Size << "," << e.Reg << "," << e.Offset
               << "," << e.Value << "," << e.SubKind << "," << e.SubReg << "," << e.SubOffset;
        }
      }
      Out.push_back(Text.str());
    }
  }
  return Out;
}

// The library reads a debug section when it is first asked for, so the location lists and call
// frame information may be read only by the first query, after the open. Cut while open, the
// file gives each such query the answer of an unchanged copy, or none after one clear error;
// never a fault. What the open read (names, addresses, lines) still answers.
TEST_F(ElfpDebugTest, LocationsAfterTheFileChangedAnswerOrFailCleanly) {
  for (const char* sName : {"c_o2", "c_o2_dwarf4", "cpp_prog"}) {
    SCOPED_TRACE(sName);
    std::vector<U8> Image = TB_ReadFile(HostFixture(sName));
    ELF_FILE* pFile = ELFP_Open(WriteCopy(Image, "kept").c_str(), true);
    ASSERT_NE(pFile, nullptr);
    const std::vector<std::string> Expected = LocalLocations(pFile);
    ASSERT_GT(Expected.size(), 20u);
    ELFP_Close(pFile);
    TakeMsgs();
    for (bool Cut : {true, false}) {
      SCOPED_TRACE(Cut ? "cut" : "other file copied over it");
      const std::string Path = WriteCopy(Image, "changed_while_open");
      pFile = ELFP_Open(Path.c_str(), true);
      ASSERT_NE(pFile, nullptr);
      std::vector<std::string> Names;
      auto NameOf = [&](U32 i) {
        const char* s = ELFP_GetSymName(ELFP_GetFunc(pFile, i));
        return std::string(s != nullptr ? s : "");
      };
      for (U32 i = 0; i < ELFP_GetNumFuncs(pFile); ++i)
        Names.push_back(NameOf(i));
      TakeMsgs();
      if (Cut) {
        ASSERT_EQ(truncate(Path.c_str(), 0), 0);
      } else {
        std::vector<U8> Other(Image.size() / 2, 0xA5);
        WriteCopy(Other, "changed_while_open");
      }
      const std::vector<std::string> Got = LocalLocations(pFile);
      std::vector<TEST_MSG> Msgs = TakeMsgs();
      ASSERT_EQ(Got.size(), Expected.size());
      if (!Msgs.empty()) {
        EXPECT_EQ(Msgs[0].Code, ELFP_MSG_READ_FAILED);
        EXPECT_NE(Msgs[0].Text.find("has changed on disk"), std::string::npos) << Msgs[0].Text;
        EXPECT_EQ(std::count_if(Msgs.begin(), Msgs.end(),
                                [](const TEST_MSG& m) { return m.Code == ELFP_MSG_READ_FAILED; }),
                  1);
      } else {
        EXPECT_EQ(Got, Expected) << "no error, so the answers of the unchanged file";
      }
      ASSERT_EQ(ELFP_GetNumFuncs(pFile), Names.size());
      for (U32 i = 0; i < ELFP_GetNumFuncs(pFile); ++i)
        EXPECT_EQ(NameOf(i), Names[i]);
      ELFP_Close(pFile);
      TakeMsgs();
    }
  }
}

// A file cut short fails to open with one clear error; a debug section cut short (its header
// says fewer bytes) loads what lies before the cut.
TEST_F(ElfpDebugTest, TruncatedFileAndSectionsLoadOrFailCleanly) {
  for (const char* sName : {"c_dwarf5", "c_o2_dwarf4", "cpp_prog"}) {
    SCOPED_TRACE(sName);
    std::vector<U8> Image = TB_ReadFile(HostFixture(sName));
    ASSERT_GT(Image.size(), sizeof(Elf64_Ehdr));
    for (U64 Cut = 0; Cut < Image.size(); Cut += Image.size() / 53 + 1) {
      SCOPED_TRACE(Cut);
      std::vector<U8> Copy(Image.begin(), Image.begin() + (std::ptrdiff_t)Cut);
      ELF_FILE* pFile = ELFP_Open(WriteCopy(Copy, "cut").c_str(), true);
      std::vector<TEST_MSG> Msgs = TakeMsgs();
      if (pFile != nullptr) {
        ExerciseDebugInfo(pFile);
        TakeMsgs();
        ELFP_Close(pFile);
        continue;
      }
      ASSERT_EQ(Msgs.size(), 1u);
      EXPECT_EQ(Msgs[0].Flags, (U32)ELFP_FLAGS_ERROR);
      EXPECT_FALSE(Msgs[0].Text.empty());
    }
    std::vector<std::string> Names;
    {
      ELF_FILE* pFile = ELFP_Open(HostFixture(sName).c_str(), false);
      ASSERT_NE(pFile, nullptr);
      for (U32 i = 0; i < ELFP_GetNumSections(pFile); ++i)
        Names.push_back(ELFP_GetSectionName(pFile, i));
      ELFP_Close(pFile);
    }
    Elf64_Ehdr Header;
    memcpy(&Header, Image.data(), sizeof(Header));
    for (U32 Sect = 1; Sect < Header.e_shnum && Sect < Names.size(); ++Sect) {
      if (Names[Sect].rfind(".debug_", 0) != 0) continue;
      SCOPED_TRACE(Names[Sect]);
      Elf64_Shdr Shdr;
      U64 At = Header.e_shoff + (U64)Sect * sizeof(Elf64_Shdr);
      memcpy(&Shdr, &Image[At], sizeof(Shdr));
      for (U64 Eighths : {0, 1, 3, 5, 7}) {
        std::vector<U8> Copy = Image;
        Elf64_Shdr Cut = Shdr;
        Cut.sh_size = Shdr.sh_size * Eighths / 8;
        memcpy(&Copy[At], &Cut, sizeof(Cut));
        ELF_FILE* pFile = ELFP_Open(WriteCopy(Copy, "cut_section").c_str(), true);
        TakeMsgs();
        ASSERT_NE(pFile, nullptr);
        ExerciseDebugInfo(pFile);
        TakeMsgs();
        ELFP_Close(pFile);
      }
    }
  }
}

} // namespace

// The symbol database's lifecycle, lock and indexes on real fixtures.
#include <QMultiHash>
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include <elf.h>

#include <cstring>

#include "core/codeimg.h"
#include "core/msg.h"
#include "core/util.h"
#include "elf/elfmsg.h"
#include "symbols/fileworker.h"
#include "symbols/symdb_priv.h"
#include "tests/elf/elf_builder.h"
#include "tests/symbols/symdb_test_util.h"

namespace {

// Two host programs that the reopening tests alternate between, so that anything one leaves behind
// shows up in the other's tables. The tests all work on one global database, g_SymDb: opening a
// file fills it, closing empties it, and a test that fills tables by hand has to empty them again.
// Code that reads its tables directly mostly holds ELF_Mutex() while doing so.
const SYMDB_FIXTURE C_DWARF5 = {"c_dwarf5", false};
const SYMDB_FIXTURE CPP_PROG = {"cpp_prog", false};

// The size of every table and cache of the database.
std::vector<qsizetype> _TableSizes() {
  // Held until the list is built, so the sizes are one snapshot and not a mix from before and
  // after an open.
  QMutexLocker Lock(&ELF_Mutex());
  const SYMDB& d = g_SymDb;
  // Two results are compared position by position, so the order only has to stay the same between
  // calls. A table missing from this list could keep entries of an earlier file unnoticed. The
  // casts are for sizes that aren't qsizetype already, since a braced list refuses narrowing
  // conversions.
  return {d.FileNoCache.size(),
          d.FilePaths.size(),
          d.FileNames.size(),
          d.FileNameCache.size(),
          d.ElfSyms.size(),
          (qsizetype)d.ElfSymsAtAddr.size(),
          (qsizetype)d.ElfSymAddrFirst.size(),
          d.ElfSymAddrs.size(),
          d.ElfFuncSyms.size(),
          d.InlineFuncs.size(),
          d.DwarfFuncs.size(),
          d.GlobalVars.size(),
          d.Namespaces.size(),
          d.CompileUnits.size(),
          d.Types.size(),
          (qsizetype)d.AddrLocs.size(),
          (qsizetype)d.LineLocs.size(),
          d.LineAddrs.size(),
          d.FileLowAddr.size(),
          d.FileHighAddr.size(),
          (qsizetype)d.InlineExpansions.size(),
          d.Funcs.size(),
          (qsizetype)d.NumFuncIntervals,
          (qsizetype)d.FuncTree.Intervals().size(),
          (qsizetype)d.FileFuncs.size(),
          d.FileRange.size(),
          d.FileRanges.size(),
          d.CallFrameStarts.size(),
          d.CallFrameEnds.size(),
          d.GlobalSyms.size(),
          (qsizetype)d.FoundFuncs.size(),
          d.FuncRanges.size(),
          d.SymNames.size(),
          d.ParentFuncs.size(),
          d.ParentTypes.size(),
          d.GlobalNameIndex.size(),
          d.LocalNameIndex.size(),
          d.TypeNameIndex.size(),
          d.ElfNameIndex.size(),
          d.GlobalAddrIndex.size(),
          d.LocalAddrIndex.size(),
          d.DeclLineIndex.size(),
          d.LocalSyms.size(),
          d.FuncsWithoutSrc.size(),
          d.LineBlockCache.size(),
          d.LineCountCache.size()};
}

// Fills the lazy caches the way queries do.
void _UseCaches() {
  // The results are dropped; only the side effect on the caches counts. The same three lookups
  // must follow each open whose sizes are compared, or the cache sizes would differ for that
  // reason alone.
  ELF_FindSymsByName("main", true, true, true, true, true);
  ELF_FindSymsByAddr(0x401000, true, true, true);
  // Goes from main's handle to its address, from there to its source location, and asks for the
  // scopes of that line.
  ELF_GetSrcLocScopes(ELF_GetSrcLoc(ELF_GetSymAddr(ELF_GetMainFunc(), true)));
}

// A copy of a little-endian 32-bit fixture whose ".debug_info" section header claims Cut bytes
// fewer: its last unit runs past the section's end.
std::string _CutDebugInfo(const std::string& Path, U32 Cut) {
  std::vector<U8> Bytes = TB_ReadFile(Path);
  Elf32_Ehdr Header;
  // Copied out with memcpy because a byte vector promises no alignment for the header struct. The
  // fields are then used in host byte order, which is why the fixture has to be little-endian.
  memcpy(&Header, Bytes.data(), sizeof(Header));
  for (const RE_SECTION& s : ReadelfSections(Path)) {
    if (s.Name != ".debug_info") continue;
    // Section headers lie one after another from e_shoff: with entries of 40 bytes, section 5 has
    // its header at e_shoff + 200.
    const size_t At = Header.e_shoff + (size_t)s.Index * Header.e_shentsize;
    Elf32_Shdr Section;
    memcpy(&Section, &Bytes[At], sizeof(Section));
    // Only the size in the header shrinks; the section's bytes and all other offsets stay where
    // they were. Cut must not exceed the section's size, as the unsigned field would wrap to a
    // huge value.
    Section.sh_size -= Cut;
    memcpy(&Bytes[At], &Section, sizeof(Section));
  }
  return TB_WriteTemp(Bytes, "cut_debug_info.elf");
}

// Returns the first match that is a function, or 0 if there is none. The check is needed because a
// name lookup can also give other kinds of symbol, such as compile units or variables.
ELF_SYM_HANDLE _Func(const char* sName) {
  for (ELF_SYM_HANDLE h : ELF_FindSymsByName(sName, true, false, false, false, true)) {
    if (ELF_IsFunc(h)) return h;
  }
  return 0;
}

} // namespace

// Walks the logged lines once and ticks off the expected labels in order, then counts what two
// closes write. The labels are the twelve build steps followed by three summary lines.
TEST_F(CSymDbTest, OpenBuildsInTwelveTimedStepsAndCloseWritesTwoLines) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  EXPECT_TRUE(ELF_IsOpen());
  EXPECT_EQ(ELF_GetEndianess(), 0);
  const char* const aLabels[] = {"Initialized program data segments: ",
                                 "Initialized source file paths found in DWARF line number table: ",
                                 "Initialized source file paths found in DWARF debug information: ",
                                 "Initialized ELF debug symbol list: ",
                                 "Initialized DWARF debug symbol lists: ",
                                 "Initialized source line mapping information (",
                                 "Initialized function inline expansions: ",
                                 "Initialized functions list: ",
                                 "Initialized function interval tree: ",
                                 "Initialized file function mapping: ",
                                 "Initialized file address ranges: ",
                                 "Initialized call frame information: ",
                                 "ELF-API wrapper initialized in",
                                 "Function count: ",
                                 "Global variable count: "};
  // Next is the index of the label awaited. Unrelated lines in between are skipped, but a label
  // that is missing or comes too early stops the count there, so the final value tells which one
  // failed.
  int Next = 0;
  for (const QString& Line : s_Lines) {
    // The bound is tested first, since once all 15 labels are found aLabels[Next] would lie past
    // the array.
    if (Next < 15 && Line.startsWith(aLabels[Next])) Next++;
  }
  EXPECT_EQ(Next, 15) << s_Lines.join("\n").toStdString();
  EXPECT_TRUE(s_Lines.filter("Initialized call frame information: ").first().endsWith(" ms"));
  // Drops the lines of the open, so the counts below see only what the two closes write.
  s_Lines.clear();
  ELF_Close();
  ELF_Close(); // an empty database still writes both lines
  EXPECT_EQ(s_Lines.filter("ELF_Close() after ms: ").size(), 2);
  EXPECT_EQ(s_Lines.filter("ELF-API Wrapper deinitialized after ms: ").size(), 2);
  EXPECT_FALSE(ELF_IsOpen());
}

TEST_F(CSymDbTest, FirstStepPutsTheProgramIntoTheCodeImage) {
  ASSERT_EQ(Open({"thumb_le_dw4.elf", true}), 0);
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  EXPECT_GT(pImage->NumSegments, 0u);
  EXPECT_EQ(pImage->paSegments[0].Machine, (U32)EM_ARM);
  EXPECT_EQ(pImage->paSegments[0].Class, (U32)ELFCLASS32);
  // The image keeps its path as UTF-8 bytes, so it is decoded before it is compared with the
  // database's QString.
  EXPECT_EQ(QString::fromUtf8(pImage->acPath), ELF_GetFilePath());
  const U64 Main = ELF_GetSymAddr(ELF_GetMainFunc(), true);
  // ~0ull is the answer for a symbol without an address; the test stops here rather than look up
  // host memory for it.
  ASSERT_NE(Main, ~0ull);
  EXPECT_NE(CODEIMG_GetHostPtr(Main, 4), nullptr);
}

// Opens CPP_PROG, C_DWARF5 and CPP_PROG again and compares the table sizes of the first and third
// open. Then a failed open has to leave all of them at zero. The relocation rule added at the
// start must outlive all of this.
TEST_F(CSymDbTest, AnotherFileOrAFailedOpenLeavesNothingOfTheFirstButTheRelocationRules) {
  // Starts from no rules, so that the count of 1 at the end can only be the rule added next.
  ELFP_ClearRelocations();
  ELFP_AddRelocation("0x10-0x20", 0x100); // moves nothing the fixtures hold
  ASSERT_EQ(Open(CPP_PROG), 0);
  _UseCaches();
  // Taken after the caches were used, so the later comparison covers the lazily filled tables too.
  const std::vector<qsizetype> Fresh = _TableSizes();
  const U32 FirstStamp = ELF_LoadStamp();
  ASSERT_EQ(Open(C_DWARF5), 0);
  _UseCaches();
  const U32 SecondStamp = ELF_LoadStamp();
  ASSERT_EQ(Open(CPP_PROG), 0);
  _UseCaches();
  EXPECT_EQ(_TableSizes(), Fresh);
  // Every open gives the symbol caches of other modules a new stamp, even for the same file.
  EXPECT_NE(FirstStamp, SecondStamp);
  EXPECT_NE(SecondStamp, ELF_LoadStamp());
  // Stamps of an open file lie below 0x10000, and with no file open the answer is exactly 0x10000.
  // A cache stamped during an open therefore can't match the closed state.
  EXPECT_LT(ELF_LoadStamp(), 0x10000u);
  EXPECT_EQ(ELF_GetSrcLang(), 2u);

  EXPECT_EQ(ELF_Open(QString::fromStdString(HostFixture("not_elf.txt"))), -1);
  EXPECT_TRUE(ELF_GetFilePath().isEmpty());
  EXPECT_FALSE(ELF_IsOpen());
  EXPECT_EQ(0x10000u, ELF_LoadStamp());
  EXPECT_EQ(ELF_GetFuncAtAddr(0x401000, false), 0u);
  // Checked after the address query above, so it also shows that a query on the closed database
  // adds no cache entry.
  EXPECT_EQ(_TableSizes(), std::vector<qsizetype>(Fresh.size(), 0)) << "no cache fills";
  EXPECT_EQ(ELF_Open(""), -1);
  EXPECT_TRUE(NoSlotTaken());
  EXPECT_EQ(ELFP_GetNumSymRelocs(), 1u);
  // The rules outlive opens, so without this they would also apply to the files of later tests.
  ELFP_ClearRelocations();
  s_Bad.clear(); // the parser's refusals
}

// A reader thread checks the database again and again while this thread reopens it. With the lock
// held, the reader must find either no file or one complete file, never a half-built state.
TEST_F(CSymDbTest, QueriesFromAnotherThreadWaitForTheBuild) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  const qsizetype CFuncs = ELF_GetSymName(0).size() + g_SymDb.Funcs.size();
  ASSERT_EQ(Open(CPP_PROG), 0);
  const qsizetype CppFuncs = g_SymDb.Funcs.size();
  std::atomic<bool> Stop{false};
  std::atomic<int> Checks{0}, Bad{0};
  std::thread Reader([&] {
    while (!Stop) {
      // One lock spans the whole check. Otherwise an open could come between reading the path and
      // reading the tables, and the count of one file would be compared with that of the other.
      QMutexLocker Lock(&ELF_Mutex());
      // A pass that finds no file open proves nothing and isn't counted; leaving the loop body
      // releases the lock.
      if (!ELF_IsOpen()) continue;
      const bool IsC = ELF_GetFilePath().endsWith("c_dwarf5");
      const qsizetype Expected = IsC ? CFuncs : CppFuncs;
      // The three conditions form one bool, so a pass adds at most 1 to Bad, however many of them
      // fail.
      Bad += g_SymDb.Funcs.size() != Expected || ELF_GetFuncAtAddr(0x401000, false) == 0 ||
             !ELF_GetSrcLoc(0x401000).IsValid();
      Checks++;
    }
  });
  // Even rounds open C_DWARF5 and odd ones CPP_PROG. As CPP_PROG is open beforehand, each round
  // switches to the other file.
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(Open(i % 2 ? CPP_PROG : C_DWARF5), 0);
  // The reader may not have got the lock with a file open so far. Without this wait Bad could be 0
  // merely because nothing was checked. The last file stays open, so the reader can still get its
  // turn.
  while (Checks == 0)
    std::this_thread::yield();
  Stop = true;
  // Bad is read after the join, when the reader can't change it any more. The thread also has to
  // end before the locals it captured by reference go away, and destroying a joinable std::thread
  // ends the program.
  Reader.join();
  EXPECT_EQ(Bad, 0);
}

TEST_F(CSymDbTest, NamesThatHashAlikeAndNonAsciiPathsStayApart) {
  // A precondition: only names with equal hashes test the collision handling. A hash that
  // multiplies by 33 gives 97*33+98 for "ab" and 98*33+65 for "bA", both 3299. Should the hash
  // function change, another pair of names is needed.
  ASSERT_EQ(UTIL_HashStr("ab"), UTIL_HashStr("bA"));
  Core::InstAlignment = 1;
  ASSERT_EQ(ELF_Open(DATA_DIR "/collide.elf"), 0);
  const QSymList Ab = ELF_FindSymsByName("ab", true, false, false, true, true);
  ASSERT_FALSE(Ab.isEmpty());
  // A lookup that trusted the hash alone would return the "bA" symbols here as well.
  for (ELF_SYM_HANDLE h : Ab)
    EXPECT_EQ(ELF_GetSymName(h), "ab");
  // The file numbers differ although the hashes are equal, because case is folded first: "bA" is
  // numbered as "ba", as the next check shows.
  EXPECT_NE(ELF_CalcFileNo("ab"), ELF_CalcFileNo("bA"));
  EXPECT_EQ(ELF_CalcFileNo("bA"), CSrcLoc::CalcFileNo("ba"));
  // The folder's name is UTF-8; its file is found by the decoded path.
  const QString Path = QString::fromUtf8(DATA_DIR "/quellé/collide.c");
  const U32 FileNo = ELF_CalcFileNo(Path);
  EXPECT_EQ(FileNo, CSrcLoc::CalcFileNo(Path));
  // Backslashes and upper case give the same number, and since toUpper() also turns é into É, the
  // folding has to cover letters outside ASCII.
  EXPECT_EQ(ELF_CalcFileNo(QString(Path).replace('/', '\\').toUpper()), FileNo);
  {
    QMutexLocker Lock(&ELF_Mutex());
    EXPECT_EQ(g_SymDb.FilePaths.value(FileNo), Path);
    EXPECT_EQ(g_SymDb.FileNames.value(FileNo), "collide.c");
  }
  const U64 AbAddr = ELF_GetSymAddr(_Func("ab"), true);
  EXPECT_EQ(ELF_GetSrcLoc(AbAddr).FileNo, FileNo);
  EXPECT_EQ(ELF_GetSrcLocAddr(CSrcLoc(FileNo, 5)), AbAddr);
  // One byte past the start is no line start of its own here, yet it has to resolve to the same
  // file.
  EXPECT_EQ(ELF_GetAddrFileNo(AbAddr + 1), FileNo);
}

TEST_F(CSymDbTest, SymbolListsAreOrderedAndIndexedByName) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  // Two static "helper" functions, DWARF entries before ELF entries.
  const QSymList Helpers = ELF_FindSymsByName("helper", true, false, false, true, true);
  // Each of the two functions appears twice, once from DWARF and once from the ELF table. The
  // assert guards the four indexed reads that follow.
  ASSERT_EQ(Helpers.size(), 4);
  EXPECT_FALSE(ELF_IsElfSymHandle(Helpers[0]));
  EXPECT_FALSE(ELF_IsElfSymHandle(Helpers[1]));
  EXPECT_TRUE(ELF_IsElfSymHandle(Helpers[2]));
  EXPECT_TRUE(ELF_IsElfSymHandle(Helpers[3]));
  EXPECT_NE(ELF_GetSymAddr(Helpers[0], true), ELF_GetSymAddr(Helpers[1], true));
  // A compile unit by its path and by its file name.
  const QSymList ByName = ELF_FindSymsByName("prog.c", true, false, false, false, false);
  ASSERT_EQ(ByName.size(), 1);
  EXPECT_EQ(ELF_GetSymKind(ByName[0]), ELF_KIND_COMPILE_UNIT);
  // The unit's symbol name is its path, so this second lookup goes by path and must give the same
  // single handle.
  EXPECT_EQ(ELF_FindSymsByName(ELF_GetSymName(ByName[0]), true, false, false, false, false),
            ByName);
  // main lies directly in its unit.
  const ELF_SYM_HANDLE Main = ELF_GetMainFunc();
  ASSERT_NE(Main, 0u);
  EXPECT_EQ(ELF_GetSymScopes(Main), QSymList{ByName[0]});
  EXPECT_EQ(ELF_GetFuncAtAddr(ELF_GetSymAddr(Main, true), true), Main);
  // A global variable by its address, then the ELF entry there.
  const QSymList Counter = ELF_FindSymsByName("Table", true, false, false, true, true);
  ASSERT_EQ(Counter.size(), 2);
  const U64 Addr = ELF_GetSymAddr(Counter[0], true);
  EXPECT_EQ(ELF_GetSymAddr(Counter[1], true), Addr);
  // The lookup by address has to give the same two handles in the same order as the lookup by
  // name: the DWARF variable first, then its ELF entry.
  EXPECT_EQ(ELF_FindSymsByAddr(Addr, true, true, true), Counter);
  EXPECT_EQ(ELF_GetElfSymAtAddr(Addr), Counter[1]);
  EXPECT_FALSE(ELF_IsLocalSym(Counter[0]));
}

// The ELF symbols at each address, from the kept entries in table order: the newest first, and
// the newest function once more in front when the newest entry is no function.
TEST_F(CSymDbTest, ElfSymbolsAtAnAddressPutTheNewestFunctionFirst) {
  int NumShared = 0, NumFuncInFront = 0;
  for (const SYMDB_FIXTURE& f : SYMDB_aFixtures) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(Open(f), 0);
    QMutexLocker Lock(&ELF_Mutex());
    // A std::map is walked in ascending key order, so the addresses collected from it below come
    // out sorted and can be compared directly with ElfSymAddrs.
    std::map<U64, QSymList> Expected;
    // Prepending in table order leaves the latest entry at the front. The symbol value is
    // relocated first because lookups use the relocated address.
    for (ELF_SYM_HANDLE h : g_SymDb.ElfSyms)
      Expected[ELFP_RelocateAddr(ELFP_GetElfSymValue(h), 1, 0)].prepend(h);
    QList<U64> Addrs;
    for (auto& [Addr, List] : Expected) {
      Addrs.append(Addr);
      // Counts addresses with several symbols before the function is repeated in front; afterwards
      // a repeated entry would make the list look longer than it is.
      NumShared += List.size() > 1;
      // The list is newest first, so the first function found is the newest one. If it is already
      // at the front, nothing is repeated.
      auto Func = std::find_if(List.begin(), List.end(), ELF_IsFunc);
      if (Func != List.end() && Func != List.begin()) {
        List.prepend(*Func);
        NumFuncInFront++;
      }
      EXPECT_EQ(_ELF_FindElfSymsByAddr(Addr), List) << Addr;
      EXPECT_EQ(ELF_GetElfSymAtAddr(Addr), List.first()) << Addr;
    }
    EXPECT_EQ(g_SymDb.ElfSymAddrs, Addrs);
    // One past the highest symbol address nothing is found: this lookup wants an exact start
    // address and does not fall back to the symbol before.
    EXPECT_EQ(ELF_GetElfSymAtAddr(Addrs.last() + 1), 0u);
    EXPECT_TRUE(_ELF_FindElfSymsByAddr(Addrs.last() + 1).isEmpty());
  }
  // Makes sure that the fixtures hold shared addresses at all; otherwise the order above would
  // have been checked on lists of one entry.
  EXPECT_GT(NumShared, 0);
  EXPECT_EQ(NumFuncInFront, 0); // the fixtures have none: the built file below has
}

TEST_F(CSymDbTest, ElfSymbolsAtAnAddressOfABuiltFile) {
  CElfBuilder B(false, false);
  // The index of the text section, needed by both the segment and the symbols. It covers 0x1000 to
  // 0x103F, so all symbol addresses below lie inside it.
  const U16 t = (U16)B.AddText(0x1000, 0x40);
  B.AddSegment({PT_LOAD, PF_R | PF_X, (I32)t, 0, 0x1000, 0x1000, 0x40, 0x40, 4});
  // Each address is one case: at 0x1000 the newest entry is no function but older ones are, 0x1010
  // has a single symbol, 0x1020 has no function, and at 0x1030 the newest entry is a function
  // already.
  B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab",
               {{"f_old", 0x1000, 4, STT_FUNC, STB_GLOBAL, t},
                {"f_new", 0x1000, 4, STT_FUNC, STB_GLOBAL, t},
                {"d_last", 0x1000, 0, STT_NOTYPE, STB_GLOBAL, t},
                {"g", 0x1010, 4, STT_FUNC, STB_GLOBAL, t},
                {"o1", 0x1020, 0, STT_OBJECT, STB_GLOBAL, t},
                {"o2", 0x1020, 0, STT_OBJECT, STB_GLOBAL, t},
                {"h_first", 0x1030, 4, STT_FUNC, STB_GLOBAL, t},
                {"d_before", 0x1030, 0, STT_NOTYPE, STB_GLOBAL, t},
                {"h_last", 0x1030, 4, STT_FUNC, STB_GLOBAL, t}});
  ASSERT_EQ(ELF_Open(QString::fromStdString(TB_WriteTemp(B.Build(), "syms_at_addr.elf"))), 0);
  auto Names = [](U64 Addr) {
    QMutexLocker Lock(&ELF_Mutex());
    QStringList List;
    for (ELF_SYM_HANDLE h : _ELF_FindElfSymsByAddr(Addr))
      List.append(ELF_GetSymName(h));
    return List;
  };
  // Newest first gives d_last, f_new, f_old. The front entry is no function, so f_new is put in
  // front once more and also keeps its own place, which makes four entries from three symbols.
  EXPECT_EQ(Names(0x1000), QStringList({"f_new", "d_last", "f_new", "f_old"}));
  EXPECT_EQ(Names(0x1010), QStringList({"g"}));
  EXPECT_EQ(Names(0x1020), QStringList({"o2", "o1"}));
  // h_last is the newest entry and a function, so it isn't repeated, and d_before keeps its place
  // between the two functions.
  EXPECT_EQ(Names(0x1030), QStringList({"h_last", "d_before", "h_first"}));
  EXPECT_TRUE(Names(0x1004).isEmpty());
  EXPECT_EQ(ELF_GetSymName(ELF_GetElfSymAtAddr(0x1000)), "f_new");
  EXPECT_EQ(ELF_GetSymName(ELF_GetElfSymAtAddr(0x1020)), "o2");
  EXPECT_EQ(ELF_GetElfSymAtAddr(0x1004), 0u);
  // The nine symbols share four addresses, and each address is listed once, in ascending order.
  EXPECT_EQ(g_SymDb.ElfSymAddrs, (QList<U64>{0x1000, 0x1010, 0x1020, 0x1030}));
}

TEST_F(CSymDbTest, ScopeOfALineIsItsFunctionOrItsDeclarations) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  const ELF_SYM_HANDLE Sum = _Func("Sum");
  ASSERT_NE(Sum, 0u);
  // Eight bytes past the start, to get a location in the body of Sum and not the one of its first
  // instruction.
  const CSrcLoc Body = ELF_GetSrcLoc(ELF_GetSymAddr(Sum, true) + 8);
  ASSERT_TRUE(Body.IsValid());
  const QSymList Scopes = ELF_GetSrcLocScopes(Body);
  ASSERT_GE(Scopes.size(), 2);
  // The list runs from the innermost scope outwards. The address may lie in a block nested in Sum,
  // so a first scope whose parent function is Sum is accepted too.
  EXPECT_TRUE(Scopes.contains(Sum) || ELF_GetParentFunc(Scopes[0]) == Sum);
  EXPECT_EQ(ELF_GetSymKind(Scopes.last()), ELF_KIND_COMPILE_UNIT);
  EXPECT_EQ(ELF_GetPrevCodeSrcLoc(CSrcLoc(Body.FileNo, 0xFFFFFFFF)).FileNo, Body.FileNo);
  EXPECT_EQ(ELF_GetPrevCodeSrcLoc(CSrcLoc(Body.FileNo, 1)), CSrcLoc());
}

// Line numbers at the top of the range: the scope of any line answers without a walk over
// the lines between it and the earlier line with code.
TEST_F(CSymDbTest, ScopeOfLinesAtTheTopOfTheRange) {
  ASSERT_EQ(Open(SYMDB_FIXTURE{"c_huge_line", false}), 0);
  const ELF_SYM_HANDLE Near = _Func("Near"), Far = _Func("Far"), Main = _Func("main");
  ASSERT_NE(Near, 0u);
  ASSERT_NE(Far, 0u);
  ASSERT_NE(Main, 0u);
  const CSrcLoc FarBody = ELF_GetSrcLoc(ELF_GetSymAddr(Far, true) + 4);
  // This is 2^32 - 2, one below the largest U32, so arithmetic that adds to a line number gets
  // close to wrapping here.
  ASSERT_EQ(FarBody.Line, 4294967294u);
  const U32 File = FarBody.FileNo;
  // A line without code takes the scope of the nearest earlier line that has some. Near's code is
  // at the top of the file, Far's at 4294967294 and main's on the line after it. So 4000000000 and
  // 4294967293 both fall back to Near, over a gap of about four billion lines.
  struct {
    U32 Line;            // the line asked for
    ELF_SYM_HANDLE Func; // the function its scope starts with
  } const aCases[] = {
      {4294967295u, Main}, {4294967294u, Far}, {4000000000u, Near},
      {4294967293u, Near}, {3, Near},          {4, Near},
  };
  for (const auto& c : aCases) {
    const QSymList Scopes = ELF_GetSrcLocScopes(CSrcLoc(File, c.Line, 0, 0));
    ASSERT_FALSE(Scopes.isEmpty()) << c.Line;
    EXPECT_EQ(Scopes.first(), c.Func) << c.Line;
    EXPECT_EQ(ELF_GetSymKind(Scopes.last()), ELF_KIND_COMPILE_UNIT) << c.Line;
  }
  EXPECT_TRUE(ELF_GetSrcLocScopes(CSrcLoc(File, 2, 0, 0)).isEmpty());
  for (U64 Addr : g_SymDb.LineAddrs) {
    EXPECT_FALSE(ELF_GetSrcLocScopes(ELF_GetSrcLoc(Addr)).isEmpty()) << Addr;
  }
}

TEST_F(CSymDbTest, NeighbouringLineAddressesAndTheNearLineFallback) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  QList<U64> Lines;
  {
    QMutexLocker Lock(&ELF_Mutex());
    // A copy, so the list can be used after the lock is released.
    Lines = g_SymDb.LineAddrs;
  }
  ASSERT_GE(Lines.size(), 3);
  EXPECT_EQ(ELF_GetPrevLineAddr(Lines[1]), Lines[0]);
  EXPECT_EQ(ELF_GetPrevLineAddr(Lines[0]), ~0ull);
  // The probe is one below ~0ull, as that value itself is the answer for "no such address".
  EXPECT_EQ(ELF_GetPrevLineAddr(~0ull - 1), Lines.last());
  EXPECT_EQ(ELF_GetNextLineAddr(Lines[0]), Lines[1]);
  EXPECT_EQ(ELF_GetNextLineAddr(Lines.last()), ~0ull);
  // An address inside a line's code has the line's location.
  const U64 Inside = Lines[0] + 1;
  // The first line needs at least two bytes of code, or Inside would already belong to the next
  // line.
  ASSERT_LT(Inside, Lines[1]);
  EXPECT_EQ(ELF_GetSrcLoc(Inside), ELF_GetSrcLoc(Lines[0]));
  EXPECT_TRUE(ELF_HasSrcLoc(Inside));
  // The size is chosen so that the range's last byte is the start of the next line. With lines at
  // 0x1000 and 0x1004, Inside is 0x1001 and the size 4, which covers 0x1001 to 0x1004.
  EXPECT_TRUE(ELF_RangeHasSrcLines({Inside, Lines[1] - Inside + 1}));
  // 0x100 has no code, and each query has its own answer for that: a default location, 0xFFFFFFFF
  // as file number, 0 as function.
  EXPECT_EQ(ELF_GetSrcLoc(0x100), CSrcLoc());
  EXPECT_FALSE(ELF_RangeHasSrcLines({0x100, 0}));
  EXPECT_EQ(ELF_GetAddrFileNo(0x100), 0xFFFFFFFFu);
  EXPECT_EQ(ELF_GetFuncAtAddr(0x100, false), 0u);
}

TEST(SymDbInternals, MultiHashYieldsAKeysValuesNewestFirst) {
  QMultiHash<U64, int> Hash;
  for (int i = 0; i < 5; i++)
    Hash.insert(7, i);
  // A second key, so the walk below has something to stop at.
  Hash.insert(8, 99);
  EXPECT_EQ(Hash.values(7), (QList<int>{4, 3, 2, 1, 0}));
  QList<int> Walked;
  // find() gives the newest value of the key, and the key's other values follow it directly. The
  // iterator then runs on into other keys, so the key has to be compared at each step.
  for (auto It = Hash.constFind(7); It != Hash.constEnd() && It.key() == 7; ++It)
    Walked.append(It.value());
  EXPECT_EQ(Walked, (QList<int>{4, 3, 2, 1, 0}));
}

TEST(SymDbInternals, LastAddressesAndElfSymbolAddressIndex) {
  // The last address is start + size - 1: 0x1000 + 16 - 1 = 0x100F.
  EXPECT_EQ(_ELF_LastAddr({0x1000, 16}), 0x100Fu);
  EXPECT_EQ(_ELF_LastAddr({0x1000, 1}), 0x1000u);
  // Here start + 15 would pass the end of the 64-bit range, so the result stops at the highest
  // address instead of wrapping to a small one.
  EXPECT_EQ(_ELF_LastAddr({~0ull - 3, 16}), ~0ull);
  QMutexLocker Lock(&ELF_Mutex());
  // Set by hand, without a file: two addresses are enough to try a hit, a value in between and
  // both outsides.
  g_SymDb.ElfSymAddrs = {0x100, 0x200};
  EXPECT_EQ(_ELF_FindElfSymAddrIndex(0x100), 0);
  // An address between two entries belongs to the lower one, so 0x150 gives index 0.
  EXPECT_EQ(_ELF_FindElfSymAddrIndex(0x150), 0);
  EXPECT_EQ(_ELF_FindElfSymAddrIndex(0x200), 1);
  EXPECT_EQ(_ELF_FindElfSymAddrIndex(0x50), -1);
  // Past the last entry the answer is -1, not the last index, although 0x200 is the nearest entry
  // below.
  EXPECT_EQ(_ELF_FindElfSymAddrIndex(0x250), -1);
  // No file is open that a close would tidy up, so the entries set above are removed here, before
  // another test sees them.
  g_SymDb.ElfSymAddrs.clear();
  // Functions by start and abstract functions by name never share a key.
  EXPECT_FALSE((SYMDB_FUNC_KEY{false, 0x100001000ull, {}} == SYMDB_FUNC_KEY{false, 0x1000, {}}));
  // These two names have the same hash, so the comparison has to look at the text itself.
  EXPECT_FALSE((SYMDB_FUNC_KEY{true, 0, "ab"} == SYMDB_FUNC_KEY{true, 0, "bA"}));
}

TEST(SymDbInternals, PathsNormaliseToOneFileNumber) {
  QMutexLocker Lock(&ELF_Mutex());
  // The reference spelling; a "/./" in the path, other slashes and other case must all lead to
  // this number.
  const U32 FileNo = _ELF_CalcFileNo("src\\main.c");
  EXPECT_EQ(_ELF_CalcFileNo("src/./main.c"), FileNo);
  EXPECT_EQ(_ELF_CalcFileNo("SRC/Main.C"), FileNo);
  // A null path is accepted and gets the same number as an empty one.
  EXPECT_EQ(_ELF_CalcFileNo(nullptr), 5381u);
  EXPECT_EQ(_ELF_CalcFileNo(""), 5381u);
  // Two spellings of one file make one entry. The first one added is kept, with its slashes turned
  // but its case unchanged, hence "src/main.c" below.
  _ELF_AddSrcFile("src\\main.c");
  _ELF_AddSrcFile("SRC/Main.C");
  EXPECT_EQ(g_SymDb.FilePaths.value(FileNo), "src/main.c");
  EXPECT_EQ(g_SymDb.FilePaths.size(), 1);
  EXPECT_EQ(_ELF_GetFileNameCached("C:/work/app/main.c"), "main.c");
  // 0xE9 would begin a three-byte UTF-8 sequence, but "t" can't continue one. The bytes are
  // therefore read as Latin-1, where 0xE9 is é.
  EXPECT_EQ(_ELF_DecodePath("\xE9t\xE9.c"), QString::fromLatin1("\xE9t\xE9.c")); // not UTF-8
  EXPECT_EQ(_ELF_DecodePath("\xC3\xA9t\xC3\xA9.c"), QString::fromUtf8("été.c"));
  ELF_Close();
}

TEST(SymDbInternals, OrderPutsInlinedInstancesFirstAndElfEntriesLast) {
  QSymList Empty;
  _ELF_OrderSymList(Empty);
  EXPECT_TRUE(Empty.isEmpty());
  // Built by hand from the tag, the ELF bit and the number 5. Adding 1 below makes it number 6
  // without touching the bits above.
  const ELF_SYM_HANDLE Elf1 = (ELF_HANDLE_TAG << ELF_HANDLE_TAG_SHIFT) | ELF_HANDLE_ELF_BIT | 5;
  const ELF_SYM_HANDLE Elf2 = Elf1 + 1;
  // DWARF handles of a firmware with inlined instances: two instances, the abstract function of
  // the first, a variable.
  ASSERT_EQ(ELF_Open(QString::fromStdString(FirmwareFixture("../sim/work_m3_O2.elf"))), 0);
  QMutexLocker Lock(&ELF_Mutex());
  // Two instances are needed to see their order change, and the assert also guards the indexed
  // reads below.
  ASSERT_GE(g_SymDb.InlineExpansions.size(), 2u);
  ASSERT_FALSE(g_SymDb.GlobalVars.isEmpty());
  const ELF_SYM_HANDLE I1 = g_SymDb.InlineExpansions[0].Handle;
  const ELF_SYM_HANDLE I2 = g_SymDb.InlineExpansions[1].Handle;
  const ELF_SYM_HANDLE D1 = g_SymDb.InlineExpansions[0].Key, D2 = g_SymDb.GlobalVars[0];
  EXPECT_EQ(ELF_GetSymKind(I1), ELF_KIND_INLINED);
  EXPECT_EQ(ELF_GetSymKind(I2), ELF_KIND_INLINED);
  EXPECT_EQ(ELF_GetSymKind(D1), ELF_KIND_SUBPROGRAM);
  EXPECT_EQ(ELF_GetSymKind(D2), ELF_KIND_VARIABLE);
  QSymList List = {I1, D1, I2, Elf1, D2, Elf2};
  _ELF_OrderSymList(List);
  // The inlined instances come first and in reverse, I2 before I1. The other DWARF handles follow
  // in their given order, D1 then D2, and the ELF entries come last, also in their given order.
  EXPECT_EQ(List, (QSymList{I2, I1, D1, D2, Elf1, Elf2}));
  // The lock is given up before the close; the locker remembers this and does not unlock a second
  // time at the end of the test.
  Lock.unlock();
  ELF_Close();
}

namespace {

// Gives lower-case hex with "0x" and no leading zeros, the form the expected messages use. The
// longest result takes 19 bytes with its terminator, so the buffer is large enough.
std::string _Hex(U64 Value) {
  char acBuf[32];
  snprintf(acBuf, sizeof(acBuf), "0x%llx", (unsigned long long)Value);
  return acBuf;
}

// One damage of the firmware fixture: the bytes changed, and what the open answers.
struct DAMAGED_ELF {
  const char* sWhat;
  // For example {{4, {7, 1}}} writes the value 7 as one byte at offset 4. An empty list changes
  // nothing.
  std::vector<std::pair<U64, std::pair<U64, U32>>> Patches; // offset -> value, size
  U64 Cut;                                                  // bytes kept; 0: all
  bool Opens;                                               // the open succeeds
  std::string Message; // a refusal's or warning's text names this (empty: no message)
  std::string Warning; // the program warning names this (empty: none)
};

// Writes the low byte first, as the little-endian fixture needs: 0x7000 in two bytes becomes 00
// 70. The caller keeps Offset + Size inside the vector, as the index is not checked.
void _Put(std::vector<U8>* pBytes, U64 Offset, U64 Value, U32 Size) {
  for (U32 i = 0; i < Size; i++)
    (*pBytes)[Offset + i] = (U8)(Value >> (8 * i));
}

} // namespace

// Damaged copies of a firmware file: each refusal names the defect and where it lies (a part of
// the file, its offset and size, or what was expected), and a program for another machine or
// without debug information opens with a warning that says so. Offsets and sizes from readelf.
TEST_F(CSymDbTest, DamagedProgramFilesAreRefusedWithTheirDefect) {
  MSG_InitCatalogue();
  const std::string Good = FirmwareFixture("thumb_le_dw4.elf");
  const std::vector<U8> Image = TB_ReadFile(Good);
  Elf32_Ehdr H;
  memcpy(&H, Image.data(), sizeof(H));
  std::map<std::string, RE_SECTION> Sect;
  for (const RE_SECTION& s : ReadelfSections(Good))
    Sect[s.Name] = s;
  // Shdr below calculates with entries of 40 bytes, so the file has to use that size.
  ASSERT_EQ(H.e_shentsize, 40u);
  // Sect[name] would silently create an entry with index 0 for a missing name, and the patches
  // would then hit the wrong section header.
  ASSERT_TRUE(Sect.count(".text") && Sect.count(".debug_info") && Sect.count(".symtab"));
  const U64 Size = Image.size();
  // The file offset of one field in a section's header. In a 32-bit section header, field 16 is
  // the section's offset, 20 its size and 36 the size of its entries.
  auto Shdr = [&](const char* sName, U32 Field) {
    return H.e_shoff + Sect[sName].Index * 40ull + Field;
  };
  auto Idx = [&](const char* sName) { return std::to_string(Sect[sName].Index); };
  // Starts with the bracket that closes the "(offset ..., size ..." of the messages it is appended
  // to.
  const std::string Outside = ") lies outside the file (" + _Hex(Size) + " bytes)";
  // Patch offsets without Shdr are fields of the 32-bit ELF header, for example 4 for the class,
  // 28 for e_phoff, 32 for e_shoff and 48 for e_shnum. A %P stands for the path of the damaged
  // copy. The expected sizes follow from the patch: 0x7000 section headers of 40 bytes are
  // 0x118000 bytes. At 0xfffffff0 offset plus size no longer fits in 32 bits, and the table must
  // still count as outside the file.
  const DAMAGED_ELF aCases[] = {
      {"header cut",
       {},
       40,
       false,
       "Unexpected file size: '%P': the ELF header (0x34 bytes) lies outside the file (0x28 bytes)",
       ""},
      {"magic", {{1, {'X', 1}}}, 0, false, "File not tagged with ELF magic number", ""},
      {"not executable", {{16, {ET_REL, 2}}}, 0, false, "Not an executable ELF file", ""},
      {"unknown class",
       {{4, {7, 1}}},
       0,
       false,
       "File class is ELF_CLASS_NONE: '%P': ELF header: unknown class 7 at offset 0x4, expected 1 "
       "(32-bit) or 2 (64-bit).",
       ""},
      {"class none",
       {{4, {0, 1}}},
       0,
       false,
       "File class is ELF_CLASS_NONE: '%P': ELF header: unknown class 0 at offset 0x4, expected 1 "
       "(32-bit) or 2 (64-bit).",
       ""},
      {"unknown data encoding",
       {{5, {3, 1}}},
       0,
       false,
       "Data encoding is ELF_DATA_NONE: '%P': ELF header: unknown data encoding 3 at offset 0x5, "
       "expected 1 (little-endian) or 2 (big-endian).",
       ""},
      {"e_phoff past the end",
       {{28, {Size - 8, 4}}},
       0,
       false,
       "the program header table (offset " + _Hex(Size - 8) + ", size " + _Hex(H.e_phnum * 32ull) +
           Outside,
       ""},
      {"e_phentsize too small",
       {{42, {16, 2}}},
       0,
       false,
       "the program header table has entries of 16 bytes, a record needs 32",
       ""},
      {"e_shoff past the end",
       {{32, {Size - 40, 4}}},
       0,
       false,
       "the section header table (offset " + _Hex(Size - 40) + ", size " + _Hex(H.e_shnum * 40ull) +
           Outside,
       ""},
      {"e_shoff wraps",
       {{32, {0xFFFFFFF0u, 4}}},
       0,
       false,
       "the section header table (offset 0xfffffff0, size " + _Hex(H.e_shnum * 40ull) + Outside,
       ""},
      {"e_shentsize too small",
       {{46, {20, 2}}},
       0,
       false,
       "the section header table has entries of 20 bytes, a record needs 40",
       ""},
      {"e_shnum beyond the table",
       {{48, {0x7000, 2}}},
       0,
       false,
       "the section header table (offset " + _Hex(H.e_shoff) + ", size 0x118000" + Outside,
       ""},
      {"section past the end",
       {{Shdr(".text", 16), {Size - 4, 4}}},
       0,
       false,
       "section " + Idx(".text") + " '.text' (offset " + _Hex(Size - 4) + ", size " +
           _Hex(Sect[".text"].Size) + Outside,
       ""},
      {"section size past the end",
       {{Shdr(".debug_info", 20), {Size, 4}}},
       0,
       false,
       "section " + Idx(".debug_info") + " '.debug_info' (offset " +
           _Hex(Sect[".debug_info"].Offset) + ", size " + _Hex(Size) + Outside,
       ""},
      {"symbol entries too small",
       {{Shdr(".symtab", 36), {8, 4}}},
       0,
       false,
       "section " + Idx(".symtab") + " '.symtab' has entries of 8 bytes, a record needs 16",
       ""},
      {"string table index out of range",
       {{50, {99, 2}}},
       0,
       true,
       "section-name table index 99 is not below the section count " + std::to_string(H.e_shnum) +
           "; sections have no names",
       "has no debug information (section .debug_info is missing)"},
      {"another machine",
       {{18, {EM_386, 2}}},
       0,
       true,
       "",
       "is built for Intel 80386 (e_machine 3), not for the ARM core selected"},
      {"empty .debug_info",
       {{Shdr(".debug_info", 20), {0, 4}}},
       0,
       true,
       "",
       "has no debug information (section .debug_info is empty)"},
  };
  for (const DAMAGED_ELF& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    // A fresh copy for each case, so damages don't add up.
    std::vector<U8> Bytes = Image;
    for (const auto& p : c.Patches)
      _Put(&Bytes, p.first, p.second.first, p.second.second);
    // Cut after patching, so the patch offsets were still valid for the full image.
    if (c.Cut != 0) Bytes.resize(c.Cut);
    const std::string Path = TB_WriteTemp(Bytes, "damaged.elf");
    Core::InstAlignment = 2;
    EXPECT_EQ(ELF_Open(QString::fromStdString(Path)), c.Opens ? 0 : -1);
    // Read before ELF_Close(), which empties this list.
    const QStringList Msgs = ELF_GetDamageMsgs();
    if (c.Message.empty()) {
      EXPECT_EQ(Msgs, QStringList());
    } else {
      // A refusal is one message; a file that opens may give the parser's later findings too.
      ASSERT_TRUE(c.Opens ? !Msgs.isEmpty() : Msgs.size() == 1) << Msgs.join("\n").toStdString();
      QString Expected = QString::fromStdString(c.Message);
      // The path is known only once the copy is written, so it is filled in here and not in the
      // table.
      Expected.replace("%P", QString::fromStdString(Path));
      EXPECT_TRUE(Msgs[0].contains(Expected)) << Msgs[0].toStdString();
      EXPECT_TRUE(c.Opens || Msgs[0].startsWith("error (")) << Msgs[0].toStdString();
    }
    // Warnings are a list of their own, apart from the damage messages. The case with the bad
    // string table index fills both: without section names .debug_info can't be found either.
    const QStringList Warnings = ELF_GetProgramWarnings();
    if (c.Warning.empty()) {
      EXPECT_EQ(Warnings, QStringList());
    } else {
      ASSERT_EQ(Warnings.size(), 1) << Warnings.join("\n").toStdString();
      EXPECT_TRUE(Warnings[0].contains(QString::fromStdString(c.Warning)))
          << Warnings[0].toStdString();
      EXPECT_TRUE(Warnings[0].contains(QString::fromStdString(Path)));
    }
    ELF_Close();
  }
  // The counter-check: the same file undamaged gives no warning, so the warnings above come from
  // the patches, and none is left over from the last case.
  ASSERT_EQ(Open(SYMDB_FIXTURE{"thumb_le_dw4.elf", true}), 0);
  EXPECT_EQ(ELF_GetProgramWarnings(), QStringList()) << "the undamaged file";
  s_Bad.clear(); // the parser's refusals
}

// A ".debug_info" cut short: the build goes on over what is left, and the parser's message
// about the cut unit is kept until the file is closed; ydump addr2line prints it and fails
// (it once answered "??:0" with exit 0). No -O0 fixture gives such a message.
TEST_F(CSymDbTest, DamageMessagesOfTheParserAreKept) {
  // All undamaged fixtures must be silent, so that the message found below can only come from the
  // cut.
  for (const SYMDB_FIXTURE& f : SYMDB_aFixtures) {
    ASSERT_EQ(Open(f), 0) << f.sName;
    EXPECT_EQ(ELF_GetDamageMsgs(), QStringList()) << f.sName;
  }
  const std::string Cut = _CutDebugInfo(FirmwareFixture("thumb_le_dw4.elf"), 0x40);
  MSG_InitCatalogue(); // the texts of the library's errors, as the program has them
  Core::InstAlignment = 2;
  ASSERT_EQ(ELF_Open(QString::fromStdString(Cut)), 0);
  const QStringList Msgs = ELF_GetDamageMsgs();
  ASSERT_EQ(Msgs.size(), 1) << Msgs.join("\n").toStdString();
  EXPECT_TRUE(Msgs[0].contains("byte size of a compilation unit is less than expected"))
      << Msgs[0].toStdString();
  ELF_Close();
  EXPECT_EQ(ELF_GetDamageMsgs(), QStringList());

  // 2>&1 brings error output into the captured text, and the echo adds the tool's exit status as a
  // last line, so both can be checked in one string.
  const std::string Out =
      TEST_RunTool(std::string(YDUMP) + " addr2line '" + Cut + "' 80 2>&1; echo exit $?");
  EXPECT_NE(Out.find("byte size of a compilation unit is less than expected"), std::string::npos)
      << Out;
  EXPECT_NE(Out.find("\nexit 1\n"), std::string::npos) << Out;
  // The same query on the uncut file ends with 0, which shows that the failure above comes from
  // the damage and not from the address asked for.
  const std::string Whole =
      TEST_RunTool(std::string(YDUMP) + " addr2line '" + FirmwareFixture("thumb_le_dw4.elf") +
                   "' 80 2>&1; echo exit $?");
  EXPECT_NE(Whole.find("\nexit 0\n"), std::string::npos) << Whole;
}

namespace {
// Has to live outside the test: the receiver is passed as a plain function pointer, and only a
// lambda without captures converts to one.
std::vector<I32> _aSeenCodes; // codes of the messages a receiver of the test saw
} // namespace

// The database sets its hooks once, before main runs, never again: a receiver that a tool puts
// in its place keeps the parser's messages through later opens (each open once put the
// database's receiver back, and the tool heard nothing).
TEST_F(CSymDbTest, HooksAreSetOnceAtStartAndAReceiverSetLaterStays) {
  // The setter returns the hook it replaces, so setting null is the way to read the current one.
  // Both hooks are put back below, before a file is opened.
  ELFP_PROGRAM_FILE_FUNC* pfDbFile = ELFP_SetProgramFileFunc(nullptr);
  YFile::PROGRAM_FILE_PATH_FUNC* pfDbPath = YFile::SetProgramFilePathFunc(nullptr);
  EXPECT_NE(pfDbFile, nullptr) << "set before any open";
  EXPECT_NE(pfDbPath, nullptr) << "set before any open";
  ELFP_SetProgramFileFunc(pfDbFile);
  YFile::SetProgramFilePathFunc(pfDbPath);

  const std::string Cut = _CutDebugInfo(FirmwareFixture("thumb_le_dw4.elf"), 0x40);
  _aSeenCodes.clear();
  ELF_MSG_CALLBACK_FUNC* pfDb =
      ELFP_SetMsgCallback([](const ELF_MSG* pMsg) { _aSeenCodes.push_back(pMsg->Code); });
  EXPECT_NE(pfDb, nullptr) << "set before any open";
  Core::InstAlignment = 2;
  ASSERT_EQ(ELF_Open(QString::fromStdString(Cut)), 0);
  // Puts the database's own receiver back, so that later opens collect their messages again.
  ELFP_SetMsgCallback(pfDb);
  // Counts just this one code, so other messages from the same open don't matter.
  EXPECT_EQ(std::count(_aSeenCodes.begin(), _aSeenCodes.end(), DWARF_ERR_UNIT_SIZE), 1);
  EXPECT_EQ(ELF_GetDamageMsgs(), QStringList()) << "the database's receiver stayed out";
}

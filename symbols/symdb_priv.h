// Symbol database internals: the one database record, the build steps and the helpers that
// the queries share. Everything here runs with ELF_Mutex held, but for the two calls out to the
// frame services, which give it up while they run: hold no reference into the database across
// them.
#pragma once

#include <QHash>
#include <QMultiHash>
#include <QMultiMap>
#include <QSet>
#include <vector>

#include "elf/elfp.h"
#include "symbols/CIntervalTree.h"
#include "symbols/symdb.h"
#include "symbols/symdb_query_priv.h"

// DWARF tags and ELF symbol types that the database tells apart.
enum : U32 {
  ELF_KIND_CLASS = 0x02,
  ELF_KIND_ENUM = 0x04,
  ELF_KIND_PARAM = 0x05,
  ELF_KIND_LEXICAL_BLOCK = 0x0B,
  ELF_KIND_MEMBER = 0x0D,
  ELF_KIND_COMPILE_UNIT = 0x11,
  ELF_KIND_STRUCT = 0x13,
  ELF_KIND_UNION = 0x17,
  ELF_KIND_INLINED = 0x1D,
  ELF_KIND_SUBPROGRAM = 0x2E,
  ELF_KIND_VARIABLE = 0x34,
  ELF_KIND_NAMESPACE = 0x39,
  ELF_KIND_NONE = 0xFFFF,
  ELF_STT_OBJECT = 1,
  ELF_STT_FUNC = 2,
  ELF_STT_THUMB_FUNC = 13,
};

const U32 ELF_NO_FILE = 0xFFFFFFFF;
const U64 ELF_NO_ADDR = ~0ull;

// A key of the functions table of build step 8: functions with code by their start, abstract
// functions of inlined instances by their name; the two never share a key.
struct SYMDB_FUNC_KEY {
  bool IsAbstract; // keyed by Name, else by Start
  U64 Start;       // first address of a function with code
  QString Name;    // raw name of an abstract function
  bool operator==(const SYMDB_FUNC_KEY& o) const {
    return IsAbstract == o.IsAbstract && Start == o.Start && Name == o.Name;
  }
};
size_t qHash(const SYMDB_FUNC_KEY& Key, size_t Seed = 0) noexcept;

// One location of a line address (build step 6). The last location of an address is its line.
// A large program has them by the hundred thousand: 20 bytes each, the address 4-aligned.
#pragma pack(push, 4)
struct SYMDB_ADDR_LOC {
  U64 Addr;        // line address
  U32 FileNo;      // file number
  U32 Line;        // line; 0 none
  U32 Column : 31; // column; 0 the whole line
  U32 Begins : 1;  // the line begins here: a kept row of it follows one of another line or none
};
#pragma pack(pop)
static_assert(sizeof(SYMDB_ADDR_LOC) == 20, "a location has no padding");
const U32 SYMDB_COLUMN_MAX = 0x7FFFFFFF; // the largest column a location keeps

// One entry of a table of symbols by key: sorted by key, and in the order of entry within a key.
struct SYMDB_KEYED_SYM {
  U64 Key;               // an abstract function, or a file number
  ELF_SYM_HANDLE Handle; // one of its inlined instances, or one of its functions
};
typedef std::vector<SYMDB_KEYED_SYM> SYMDB_KEYED_SYMS;

// The database: every table of the build and every cache. ELF_Close replaces it by an empty
// record, keeping the fields marked "survives".
struct SYMDB {
  // Lifecycle
  QString ProgramPath;           // path of the successful ELF_Open
  ELF_FILE* pFile = nullptr;     // the parser file
  bool IsOpen = false;           // a program file is loaded
  U32 SrcLang = 0;               // source language of the last open (survives)
  ELF_SYM_HANDLE LocalScope = 0; // function whose locals are loaded
  bool MultiPieceWarned = false; // the multi-piece warning was written (survives)
  U64 LowestFuncSymAddr = ~0ull; // over the kept ELF function symbols (survives)
  U64 HighestFuncSymAddr = 0;    // likewise (survives)
  QStringList DamageMsgs;        // the parser's errors and warnings since the open, capped

  // Source files
  QHash<QByteArray, U32> FileNoCache;    // path text as given -> file number
  QHash<U32, QString> FilePaths;         // file number -> normalised path, case kept
  QHash<U32, QString> FileNames;         // file number -> file name of the path
  QHash<QString, QString> FileNameCache; // lower-cased path -> its file name

  // Line rows (step 2)

  // ELF symbols (step 4)
  bool FuncSymAtZero = false; // a kept ELF function symbol starts at 0: code lies there
  // The sections with bytes in the image, [start, end) unrelocated, by start and merged where
  // they overlap; empty when the file has none (then every address counts as loaded).
  std::vector<std::pair<U64, U64>> LoadedSects;
  QSymList ElfSyms;       // kept entries in symbol-table order
  QList<U64> ElfSymAddrs; // distinct addresses, ascending
  // The entries at each address of ElfSymAddrs, newest in table order first; when that one is
  // no function but one there is, the newest function comes once more in front of them.
  std::vector<ELF_SYM_HANDLE> ElfSymsAtAddr;
  std::vector<U32> ElfSymAddrFirst; // per address its first place in ElfSymsAtAddr; then the end
  QSymList ElfFuncSyms;             // function entries; consumed by step 8

  // DWARF lists (step 5)
  QSymList InlineFuncs;  // consumed by step 7
  QSymList DwarfFuncs;   // consumed by step 8
  QSymList GlobalVars;   // global variables
  QSymList Namespaces;   // namespaces
  QSymList CompileUnits; // compile units
  QSymList Types;        // types

  // Source lines (step 6)
  std::vector<SYMDB_ADDR_LOC> AddrLocs; // by address, an address's locations in row order
  std::vector<U32> LineLocs;            // AddrLocs entries by file, line and address
  QList<U64> LineAddrs;                 // distinct line addresses, ascending
  QList<U64> SeqStarts;                 // first addresses of the sequences in the code, ascending
  QList<U64> SeqEnds;                   // the address after each of them
  QHash<U32, U64> FileLowAddr;          // file number -> lowest line address
  QHash<U32, U64> FileHighAddr;         // file number -> highest line address

  // Functions (steps 7 to 12)
  SYMDB_KEYED_SYMS InlineExpansions;         // abstract -> instances
  QSymList Funcs;                            // one handle per function
  size_t NumFuncIntervals = 0;               // intervals of FuncTree
  CIntervalTree FuncTree;                    // over the pieces of the functions and instances
  std::vector<ELF_SYM_HANDLE> TreeInstances; // the inlined instances in the tree, ascending
  SYMDB_KEYED_SYMS FileFuncs;                // file number -> functions
  QHash<U32, CAddrRange> FileRange;          // file number -> overall range
  QHash<U32, QAddrRanges> FileRanges;        // file number -> merged ranges
  QList<U64> CallFrameStarts;                // FDE starts, ascending, distinct
  QList<U64> CallFrameEnds;                  // greatest end per start

  QSymList GlobalSyms; // globals, functions, namespaces, compile units

  // Caches
  std::vector<CIntervalTree::Interval> FoundFuncs; // scratch of the function-at queries
  QHash<ELF_SYM_HANDLE, CAddrRange> FuncRanges;    // handle -> ELF_GetFuncAddrRange
  // FuncRanges handles whose ranges are not one pair -> their pairs as read (start, count) in
  // ManyPiecePairs, so that the interval tree's build reads no range twice
  QHash<ELF_SYM_HANDLE, std::pair<size_t, I32>> ManyPieceFuncs;
  std::vector<U64> ManyPiecePairs;         // start and end of each piece, one run per function
  QHash<ELF_SYM_HANDLE, QString> SymNames; // handle -> ELF_GetSymName
  QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> ParentFuncs;   // handle -> ELF_GetParentFunc
  QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> ParentTypes;   // handle -> ELF_GetParentType
  QMultiHash<QString, ELF_SYM_HANDLE> GlobalNameIndex; // name -> globals
  QMultiHash<QString, ELF_SYM_HANDLE> LocalNameIndex;  // name -> locals
  QMultiHash<QString, ELF_SYM_HANDLE> TypeNameIndex;   // name -> types
  QMultiHash<QString, ELF_SYM_HANDLE> ElfNameIndex;    // name -> ELF symbols
  QHash<U64, ELF_SYM_HANDLE> GlobalAddrIndex;          // address -> first global there
  QHash<U64, ELF_SYM_HANDLE> LocalAddrIndex;           // address -> first local there
  QMultiMap<U64, ELF_SYM_HANDLE> DeclLineIndex;        // file << 32 | line -> symbols, sorted
  QSymList LocalSyms;                                  // locals of LocalScope
  QSymList FuncsWithoutSrc;                            // functions without source lines
  QHash<U64, QAddrRanges> LineBlockCache;              // per-line blocks of the analyses
  QHash<U64, U64> LineCountCache;                      // line counts of the analyses
  SYMDB_QUERIES Query;                                 // the queries' own caches
};

// The database; touched only under ELF_Mutex.
extern SYMDB g_SymDb;

// The cached value of a key, computed and stored on first use.
template <typename K, typename V, typename F>
V _ELF_Cached(QHash<K, V>& Cache, const K& Key, F&& Compute) {
  auto It = Cache.constFind(Key);
  if (It != Cache.constEnd()) return It.value();
  const V Value = Compute();
  Cache.insert(Key, Value);
  return Value;
}

// Sorts a table by key, keeping the order of entry within a key.
void _ELF_SortKeyedSyms(SYMDB_KEYED_SYMS& Table);
// The entries of a key in the order of entry, as [first, second); empty when it has none.
std::pair<const SYMDB_KEYED_SYM*, const SYMDB_KEYED_SYM*>
_ELF_KeyedSyms(const SYMDB_KEYED_SYMS& Table, U64 Key);
// The handles of a key in the order of entry.
QSymList _ELF_KeyedSymList(const SYMDB_KEYED_SYMS& Table, U64 Key);

// ---- Source files (symdb_files.cpp)
// --------------------------------------------------------------

QString _ELF_NormalizePath(const QString& Path);
// Path bytes as UTF-8, or Latin-1 when they are no valid UTF-8.
QString _ELF_DecodePath(const char* sPath);
U32 _ELF_CalcFileNo(const char* sPath);
bool _ELF_IsKnownFileNo(U32 FileNo);
QString _ELF_GetFileNameCached(const QString& Path);
bool _ELF_MakeCuPathAbsolute(int Unit, QString& Path);
void _ELF_AddSrcFile(const char* sPath);
void _ELF_InitSrcFilesFromLineTable();
void _ELF_InitSrcFilesFromDebugInfo();
// FileNo when LineAddr lies within the file's lowest and highest line address; ELF_NO_FILE
// otherwise.
U32 _ELF_FileNoWithin(U32 FileNo, U64 LineAddr);

// ---- Source lines (symdb_lines.cpp)
// --------------------------------------------------------------

// Calls f with each of the parser's line rows in table order; a row whose read fails repeats
// the row before it. The rows are read in order, a stretch at a time.
template <class F> void _ELF_ForEachLineRow(F&& f) {
  const U32 N = ELFP_GetNumSrcLines();
  const U32 BATCH = 256;
  ELF_LINE_ROW aRows[BATCH];
  ELF_LINE_ROW Row = {};
  Row.Addr = ELF_NO_ADDR;
  Row.sFilePath = "";
  for (U32 i = 0; i < N; i += BATCH) {
    const U32 Num = N - i < BATCH ? N - i : BATCH;
    const U32 Got = ELFP_GetLineRows(g_SymDb.pFile, i, aRows, Num);
    for (U32 k = 0; k < Got; k++)
      f(static_cast<const ELF_LINE_ROW&>(aRows[k]));
    if (Got > 0) Row = aRows[Got - 1];
    for (U32 k = Got; k < Num; k++) // a failed read keeps the previous row
      f(static_cast<const ELF_LINE_ROW&>(Row));
  }
}
// Step 2's one pass over the line rows: the source files of the rows (each change of path
// text, in row order) and, kept for step 6, the rows' values and sequences.
void _ELF_ReadLineRows();
void _ELF_InitSrcLineMapping();
// The locations of a line address in row order, as [*ppFirst, *ppEnd): false when it has none.
bool _ELF_FindAddrLocs(U64 Addr, const SYMDB_ADDR_LOC** ppFirst, const SYMDB_ADDR_LOC** ppEnd);
// The entries of AddrLocs of a file's line, by address, as [*ppFirst, *ppEnd) of LineLocs:
// false when it has none.
bool _ELF_FindLineAddrs(U32 FileNo, U32 Line, const U32** ppFirst, const U32** ppEnd);
// The line address whose locations hold for Addr (itself, or an earlier one by the near-line
// fallback); -1 when none does.
U64 _ELF_GetNearLineAddr(U64 Addr);
// The file of a range's first line, as ELF_RangeHasSrcLines and ELF_GetAddrFileNo give it;
// ELF_NO_FILE when the range has no line. *pPos keeps the place in the address table from one
// call to the next: ranges asked by ascending start find it a step or none further on.
U32 _ELF_FileOfRange(const CAddrRange& Range, size_t* pPos);
// Every line with code once (column 0), by file number and line.
QList<CSrcLoc> _ELF_GetCodeLines();

// ---- Functions (symdb_funcs.cpp)
// -----------------------------------------------------------------

void _ELF_InitElfSymList();
void _ELF_InitInlineExpansions();
void _ELF_InitFuncList();
void _ELF_InitFuncIntervalTree();
void _ELF_InitFileFuncMapping();
void _ELF_InitFileAddrRanges();
void _ELF_InitCallFrameInfo();
int _ELF_FindElfSymAddrIndex(U64 Addr);
// The entries at an address as ElfSymsAtAddr orders them, as [first, second); empty when none.
std::pair<const ELF_SYM_HANDLE*, const ELF_SYM_HANDLE*> _ELF_ElfSymsAt(U64 Addr);
// Not 0 in size, not at -1, and not below the code image once mapped back.
bool _ELF_IsUsableRange(U64 Start, U64 Size);
// Whether code that starts at the address is live: --gc-sections leaves the line sequences and
// DWARF ranges of dropped code at 0, so a start at 0 is live only where a function symbol
// starts there, and a start outside every section with bytes in the image is not.
bool _ELF_IsLiveStart(U64 Start);
// The inclusive end of a range (start + size - 1, the sum saturated); the start for size 0.
U64 _ELF_LastAddr(const CAddrRange& Range);

// ---- Symbol lists and indexes (symdb_lists.cpp)
// --------------------------------------------------

void _ELF_OrderSymList(QSymList& List);
void _ELF_BuildNameIndex(const QSymList& List, QMultiHash<QString, ELF_SYM_HANDLE>& Index);
void _ELF_BuildDeclLineIndex(const QSymList& List);
void _ELF_BuildAddrIndex(const QSymList& List, QHash<U64, ELF_SYM_HANDLE>& Index);
QSymList _ELF_FindGlobalsByName(const QString& Name);
QSymList _ELF_FindLocalsByName(const QString& Name);
QSymList _ELF_FindTypesByName(const QString& Name);
QSymList _ELF_FindElfSymsByName(const QString& Name);
QSymList _ELF_FindGlobalsByAddr(U64 Addr);
ELF_SYM_HANDLE _ELF_GetLocalAtAddr(U64 Addr);
QSymList _ELF_FindElfSymsByAddr(U64 Addr);
QSymList _ELF_FindSymsByDeclLine(const CSrcLoc& Loc);
QSymList _ELF_GetSrcLocScopeSyms(const CSrcLoc& Loc);
ELF_SYM_HANDLE _ELF_GetCachedScopeOfKind(ELF_SYM_HANDLE Handle, int Count, const U32* paKinds,
                                         QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE>& Cache);
void _ELF_CopyLocalSyms(QSymList& List, ELF_SYM_HANDLE Func);
// The selected frame's PC; -1 without a call stack. Calls out without the lock.
U64 _ELF_GetSelectedFramePC();
// Copies one of the parser's DWARF lists; zero handles stay and are warned about.
void _ELF_CopySymList(QSymList& List, U32 (*pfCount)(const ELF_FILE*),
                      U64 (*pfGet)(const ELF_FILE*, U32));
// The selected frame's resolution of a description; false without a call stack. Calls out
// without the lock.
bool _ELF_EvalSymLocInFrame(const ELF_SYM_LOC* pIn, ELF_SYM_LOC* pOut);

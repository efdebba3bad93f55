// ELF_: the symbol database. The program-wide index of one loaded ELF program file: source
// files by number, the mapping between addresses and source lines, functions with their
// ranges and inline expansions, the symbol lists and their lazy indexes. ELF_Open builds it in
// twelve fixed steps; ELF_Close empties it (internals in symbols/symdb_priv.h).
//
// One process-wide recursive mutex (ELF_Mutex) guards the database, the ELF parser and the
// DWARF library; every operation here takes it, so any thread may call them. A caller that also
// needs the device lock takes the device lock first; the calls out to the frame services, which
// may read the target, give up this thread's holds for their duration. Queries answer their
// none value instead of an error: handle 0, address -1, file number 0xFFFFFFFF, the all-zero
// CSrcLoc, {0, 0}, empty.
#pragma once

#include <QByteArray>
#include <QList>
#include <QAtomicPointer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <vector>

#include "core/qutil.h"
#include "core/srcloc.h"
#include "core/types.h"
#include "elf/dwarf/dwarf_loc.h"
#include "elf/elfp_die.h"
#include "elf/elfp_handle.h"

typedef QList<ELF_SYM_HANDLE> QSymList;

const U32 ELF_VALUE_KIND_NONE = 0xFFFF; // the kind of a handle the database does not know

// The symbol-database mutex: recursive, counting its owner's holds so that they can all be
// given up around a call out of the database and taken again after it. Every query takes it,
// most of them again inside another query, so both paths are inline: a hold by the owner
// thread is a compare and an increment, a first hold one atomic exchange.
class ELF_LOCK {
public:
  constexpr ELF_LOCK() = default;
  ELF_LOCK(const ELF_LOCK&) = delete;
  ELF_LOCK& operator=(const ELF_LOCK&) = delete;
  void lock() noexcept {
    const Qt::HANDLE Self = QThread::currentThreadId();
    if (_Owner.loadRelaxed() != Self) {
      _Mutex.lock();
      _Owner.storeRelaxed(Self);
    }
    _Holds++;
  }
  void unlock() noexcept {
    if (--_Holds != 0) return;
    _Owner.storeRelaxed(nullptr);
    _Mutex.unlock();
  }
  // Gives up every hold of the calling thread: their number (0 when it holds none), for
  // Reacquire.
  int ReleaseAll() noexcept {
    if (_Owner.loadRelaxed() != QThread::currentThreadId()) return 0;
    const int Holds = _Holds;
    _Holds = 0;
    _Owner.storeRelaxed(nullptr);
    _Mutex.unlock();
    return Holds;
  }
  void Reacquire(int Holds) noexcept {
    if (Holds <= 0) return;
    lock();
    _Holds += Holds - 1;
  }

private:
  QBasicMutex _Mutex;                    // held while _Owner is set
  QAtomicPointer<void> _Owner = nullptr; // the thread that holds it; null when none does
  int _Holds = 0;                        // the owner's holds; touched by the owner only
};
extern ELF_LOCK g_ElfLock;
inline ELF_LOCK& ELF_Mutex() {
  return g_ElfLock;
}

// ---- Lifecycle and file-level queries -----------------------------------------------------------

// Closes the previous file, opens the program file with its debug information and builds the
// database: 0, or -1 (nothing is then loaded; the parser's messages say why).
int ELF_Open(const QString& Path);
// Empties the database and closes the parser file; symbol relocation rules stay.
void ELF_Close();
// True from the end of a successful ELF_Open to the next ELF_Close.
bool ELF_IsOpen();
// A number that changes at every successful ELF_Open (below 0x10000), and 0x10000 while no
// file is open: caches keyed by symbols compare it to know when to empty themselves.
U32 ELF_LoadStamp();
// The parser's error and warning lines since ELF_Open began (at most ELF_MAX_DAMAGE_MSGS, the
// first ones): the file's debug information is damaged when there are any. They also go to the
// log.
enum { ELF_MAX_DAMAGE_MSGS = 100 };
QStringList ELF_GetDamageMsgs();
// What the open program lacks for a debug session on an ARM core, one line each: another
// machine in its header, no debug information (".debug_info" missing or empty). Empty when
// nothing is amiss or no program is open.
QStringList ELF_GetProgramWarnings();
QString ELF_GetFilePath();                           // empty when none is loaded
int ELF_GetEndianess();                              // 0 little, 1 big, 2 no file or unknown
U32 ELF_GetSrcLang();                                // of the last opened file (2 = C++); 0 none
ELF_SYM_HANDLE ELF_GetEntryFunc();                   // the parser's main function; 0
ELF_SYM_HANDLE ELF_GetMainFunc();                    // the function "main"; 0
QString ELF_GetMappingSymText(U64 Addr, bool Exact); // the core's mapping-symbol text; empty
// The loaded file's class: 1 32-bit, 2 64-bit; 0 none or unknown.
int ELF_GetFileClass();
// Empties the caches that rest on the core support plug-in; the caller holds the mutex.
void _ELF_ClearPluginCaches();
// "RWE"-style text of an ELF segment's flags (empty for 0).
const char* _ELF_GetSegFlagsText(U32 Flags);
// Adds the allocated sections' sizes per program segment: code, read-only, read-write and
// zero-initialised data; each array has one entry per program segment.
void _ELF_SumSegmentSizes(U64* paCode, U64* paReadOnly, U64* paReadWrite, U64* paZeroInit);
int _ELF_GetMaxSectionNameLen(); // longest name of an allocated section

// ---- Source files -------------------------------------------------------------------------------

// The file number of a path; equals CSrcLoc::CalcFileNo of the same path.
U32 ELF_CalcFileNo(const QString& Path);
// The file of the line address at or below the address, inside that file's line addresses;
// 0xFFFFFFFF.
U32 ELF_GetAddrFileNo(U64 Addr);

// ---- Address and source line queries ------------------------------------------------------------

QSrcLoc ELF_GetSrcLocs(U64 Addr);  // with the near-line fallback; first row first
CSrcLoc ELF_GetSrcLoc(U64 Addr);   // the last of ELF_GetSrcLocs; all zero
bool ELF_HasSrcLoc(U64 Addr);      // a line address, or the fallback gives one
U64 ELF_GetPrevLineAddr(U64 Addr); // greatest line address below; -1
U64 ELF_GetNextLineAddr(U64 Addr); // smallest line address above; -1
bool ELF_RangeHasSrcLines(const CAddrRange& Range);
QList<U64> ELF_GetSrcLocAddrs(const CSrcLoc& Loc); // ascending
U64 ELF_GetSrcLocAddr(const CSrcLoc& Loc);         // the lowest; -1
bool ELF_SrcLocHasCode(const CSrcLoc& Loc);        // the line has addresses
CSrcLoc ELF_GetPrevCodeSrcLoc(const CSrcLoc& Loc); // nearest earlier line with code; all zero

// A run of addresses with one source location (ELF_GetSrcLoc of each).
struct ELF_LOC_RUN {
  CAddrRange Range; // the addresses
  CSrcLoc Loc;      // file, line and column of each; all zero none
};
// The runs of a range in address order, covering it without gaps, neighbours with different
// locations: for a caller that wants the location of many addresses of a range.
std::vector<ELF_LOC_RUN> ELF_GetRangeSrcLocRuns(const CAddrRange& Range);

// The addresses around one that share its answers: the file and line of ELF_GetSrcLoc,
// ELF_HasSrcLoc and ELF_GetFuncAtAddr (innermost). Loops that test many nearby addresses (the
// device's source steps) ask once and compare each address with the block.
struct ELF_ADDR_BLOCK {
  U64 Start = 1;           // first address of the block
  U64 End = 0;             // the address after it; End <= Start: holds none
  CSrcLoc Loc;             // file and line of every address in it (ELF_GetSrcLoc)
  bool HasLoc = false;     // ELF_HasSrcLoc of every address in it
  ELF_SYM_HANDLE Func = 0; // ELF_GetFuncAtAddr (innermost) of every address in it
  bool Holds(U64 Addr) const { return Start <= Addr && Addr < End; }
};
// The block of the address: at least the address itself, except the address -1.
ELF_ADDR_BLOCK ELF_GetAddrBlock(U64 Addr);

// ---- Symbols ------------------------------------------------------------------------------------

QString ELF_GetSymName(ELF_SYM_HANDLE Handle);  // demangled; cached
U32 ELF_GetSymKind(ELF_SYM_HANDLE Handle);      // DWARF tag or ELF type; 0xFFFF
bool ELF_IsElfSymHandle(ELF_SYM_HANDLE Handle); // an ELF symbol-table entry
bool ELF_IsFunc(ELF_SYM_HANDLE Handle);         // subprogram, inlined instance, ELF function
bool ELF_IsDataSym(ELF_SYM_HANDLE Handle);
bool ELF_IsLocalSym(ELF_SYM_HANDLE Handle);              // has an enclosing function
ELF_SYM_HANDLE ELF_GetParentFunc(ELF_SYM_HANDLE Handle); // cached; 0
ELF_SYM_HANDLE ELF_GetParentType(ELF_SYM_HANDLE Handle); // cached; 0
// The first piece of the symbol's merged address ranges (cached); {0, 0}.
CAddrRange ELF_GetFuncAddrRange(ELF_SYM_HANDLE Handle);
// One of the address ranges of a function, inlined instance or lexical block holds the address
// (every piece, not only the first). A function's or instance's pieces no further apart than the
// longest instruction are joined: such a gap is theirs, as in the function interval tree.
bool ELF_SymRangesHold(ELF_SYM_HANDLE Handle, U64 Addr);
// A function's start, or a data symbol's memory address (locals in the selected frame unless
// StaticOnly); -1.
U64 ELF_GetSymAddr(ELF_SYM_HANDLE Handle, bool StaticOnly);
// The innermost inlined instance at the address (or with Outermost the subprogram); 0.
ELF_SYM_HANDLE ELF_GetFuncAtAddr(U64 Addr, bool Outermost);
// A run of addresses with one innermost function (ELF_GetFuncAtAddr(a, false) of each; 0 none).
struct ELF_FUNC_RUN {
  CAddrRange Range;        // the addresses
  ELF_SYM_HANDLE Func = 0; // their innermost function or inlined instance; 0
};
// The runs of a range in address order, covering it without gaps, neighbours with different
// functions: for a caller that wants the innermost function of many addresses of a range.
std::vector<ELF_FUNC_RUN> ELF_GetRangeFuncRuns(const CAddrRange& Range);
// The first ELF symbol-table entry at the address (a function first); 0.
ELF_SYM_HANDLE ELF_GetElfSymAtAddr(U64 Addr);
// The enclosing scopes of the parser, innermost first; the same filtered to scope kinds.
QSymList ELF_GetSymScopeChain(ELF_SYM_HANDLE Handle);
QSymList ELF_GetSymScopes(ELF_SYM_HANDLE Handle);
// The handles that match each kind, grouped in the order of the kinds; Count 0: unchanged.
QSymList ELF_FilterSymsByKind(const QSymList& List, U32 Count, const U32* paKinds);
// The first enclosing scope of the symbol whose kind is one of paKinds, the kinds tried in
// their order; cached per handle and kind list until the next load; 0 when none.
ELF_SYM_HANDLE ELF_FindEnclosingSymOfKind(ELF_SYM_HANDLE Handle, U32 Count, const U32* paKinds);
// Locals, globals, types and ELF symbols of that name, in this order; Order sorts the result
// as _ELF_OrderSymList.
QSymList ELF_FindSymsByName(const QString& Name, bool Globals, bool Locals, bool Types,
                            bool ElfSyms, bool Order);
// The local, the globals and the ELF symbols at the address, ordered.
QSymList ELF_FindSymsByAddr(U64 Addr, bool Globals, bool Local, bool ElfSyms);
// The symbols that open the scope of a source location, then their scopes.
QSymList ELF_GetSrcLocScopes(const CSrcLoc& Loc);
// The object pointer of a function (0: of the current local scope), else the local "this"; 0.
ELF_SYM_HANDLE ELF_GetThisSym(ELF_SYM_HANDLE Func);

// ---- The call stack, as the variable windows install it -----------------------------------------

// Until a call stack is installed there are no frames: the selected frame's PC is -1 and a
// location evaluated in a frame is empty.
struct ELF_CALLSTACK_SERVICES {
  // The PC of the selected frame; -1 when none is selected or its PC is not valid.
  U64 (*pfGetSelectedFramePC)();
  // The description resolved in the selected frame; false (and *pOut empty) when it cannot be.
  bool (*pfEvalSymLoc)(const ELF_SYM_LOC* pIn, ELF_SYM_LOC* pOut);
};
// Installs the record (copied); null removes it.
void ELF_SetCallStackServices(const ELF_CALLSTACK_SERVICES* pServices);
// The PC of the selected frame; -1 when there is none.
U64 ELF_GetSelectedFramePC();

// ---- Queries: address and source lines ----------------------------------------------------------

// A source line begins at the address: a line begins there (ELF_IsSrcLineStartAddr), or a
// function does where the address has no line row.
bool ELF_IsLineStartAddr(U64 Addr);
// The location's line begins at the address: a statement row of the line there (any row where
// the table has no statements) follows, in its sequence, a row of another line or none. Decided
// per line: where lines share an address, each may begin there, not only the one it decides.
bool ELF_IsSrcLineStartAddr(const CSrcLoc& Loc, U64 Addr);
// The first address, in steps of the instruction alignment within 1000 bytes and below the
// highest function symbol, whose line differs from the address's: 0 with *pResult, else -1
// (always -1 without pResult).
int ELF_FindNextSrcLineAddr(U64 Addr, U64* pResult);
// One of the line's addresses maps back to it and starts a line.
bool ELF_SrcLocHasStatementAddr(const CSrcLoc& Loc);
// The next line of the same file with code, within 1,000 lines; all zero.
CSrcLoc ELF_GetNextCodeSrcLoc(const CSrcLoc& Loc);
// The function that holds the line's code (an earlier line's when it has none); 0.
ELF_SYM_HANDLE ELF_GetSrcLocFunc(const CSrcLoc& Loc);
// Instruction addresses of the line that begins at the address: up to the next line address
// that another line decides, within its function and 256 bytes; empty without a core support
// plug-in.
QList<U64> ELF_GetLineInstAddrs(U64 Addr);
// Of all code of the line: its instruction blocks, but none at an address whose last row names
// another line.
QList<U64> ELF_GetSrcLineAddrs(const CSrcLoc& Loc);
QList<U64> ELF_GetSrcLineFirstInstAddrs(const CSrcLoc& Loc); // of its first piece of code

// ---- Queries: symbol names, kinds and scopes ----------------------------------------------------

// The name with the class prefix and the parameter types, as the two preferences ask.
QString ELF_GetSymDisplayName(ELF_SYM_HANDLE Handle);
// What the display name begins with, made without formatting a type: the name with its class
// prefix, and the "(" that opens the parameter types when they follow.
QString ELF_GetSymDisplayNameStart(ELF_SYM_HANDLE Handle);
// The name, prefixed by its scope name and "::" when Force is set or the name is ambiguous.
QString ELF_GetSymQualifiedName(ELF_SYM_HANDLE Handle, bool Force);
QString ELF_GetSymScopeName(ELF_SYM_HANDLE Handle);    // outermost to innermost; cached
QString ELF_GetAccessText(U32 Access);                 // "public", "protected", "private"; ""
U32 ELF_GetSymAccess(ELF_SYM_HANDLE Handle);           // 1 public, 2 protected, 3 private; 0
QString ELF_GetBaseClassesText(ELF_SYM_HANDLE Handle); // base class names joined by ", "
U32 ELF_GetNumBaseClasses(ELF_SYM_HANDLE Handle);
U64 ELF_GetSymSize(ELF_SYM_HANDLE Handle); // bytes; cached
bool ELF_IsFuncPointer(ELF_SYM_HANDLE Handle);
QString ELF_GetFuncParamsText(ELF_SYM_HANDLE Handle); // parameter type texts; cached
QString ELF_MapName(const QString& Name);             // the macro's definition; empty

// ---- Queries: symbol locations and addresses ----------------------------------------------------

// The description at the PC (-1: the selected frame's); a global's is kept once it has one.
ELF_SYM_LOC ELF_GetSymLoc(ELF_SYM_HANDLE Handle, U64 Pc);
// Whether the symbol's location comes from a location list with PC ranges.
bool ELF_SymLocIsList(ELF_SYM_HANDLE Handle);
// The rules of registers 0 to Count - 1 at the PC into paLocs: the number written; 0.
int ELF_GetFrameRegRules(U64 Pc, U32 Count, ELF_SYM_LOC* paLocs);
// Decoded operations that own their data: the blocks of the block operations (implicit values,
// entry values, typed constants) are copied into Bytes and their Operand2 points there, so the
// operations outlive the file they came from. Bytes is not changed once filled.
struct ELF_LOC_OPS {
  QList<DWARF_LOC> Ops; // the operations
  QByteArray Bytes;     // the blocks the operations point into
  bool isEmpty() const { return Ops.isEmpty(); }
};
// The decoded operations of a variable's location at the PC when the location record cannot
// describe them (a computed value, an entry value, more pieces); empty when it can or when
// there is no location there. MaxPieces: more pieces than that also need the operations.
ELF_LOC_OPS ELF_GetSymLocOps(ELF_SYM_HANDLE Handle, U64 Pc, U32 MaxPieces);
// The operations of the value that the caller passed in register Reg at the call site that
// returns to ReturnPc; empty when the debug information does not say.
ELF_LOC_OPS ELF_GetCallSiteValueOps(U64 ReturnPc, U32 Reg);
CSrcLoc ELF_GetSymDeclSrcLoc(ELF_SYM_HANDLE Handle); // declaration; cached
CSrcLoc ELF_GetFuncSrcLoc(ELF_SYM_HANDLE Handle);    // the line that stands for a function
CSrcLoc ELF_GetSymSrcLoc(ELF_SYM_HANDLE Handle);     // use site (an inlined call's call site)
CSrcLoc ELF_GetSymNavSrcLoc(ELF_SYM_HANDLE Handle);  // the line to show when chosen
QString ELF_GetFuncSrcFileName(ELF_SYM_HANDLE Handle);
QString ELF_GetFuncSrcFilePath(ELF_SYM_HANDLE Handle); // full path as the program names it
// The first and last line of a function's code.
struct ELF_FUNC_SRC_RANGE {
  CSrcLoc First; // first line
  CSrcLoc Last;  // last line
};
ELF_FUNC_SRC_RANGE ELF_GetFuncSrcRange(ELF_SYM_HANDLE Handle);

// ---- Queries: value objects --------------------------------------------------------------------

// One enumerator of an enumeration.
struct ELF_ENUMERATOR {
  QString Name;     // demangled name
  QByteArray Value; // DW_AT_const_value: a block's bytes, an integer's 8; empty
};
// What a value object needs of a type entry, as the entry's kind asks for it.
struct ELF_VALUE_TYPE {
  U32 Kind = ELF_VALUE_KIND_NONE; // DWARF tag of the entry; ELF_VALUE_KIND_NONE without one
  U64 Size = 0;                   // the parser's byte size of the entry
  ELF_ARRAY_INFO Array = {};      // an array's dimensions; NumDims 0 for other kinds
  U32 NumMembers = 0;             // members of a structure, class or union
  U32 NumBases = 0;               // base classes of a structure or class
  U64 EnumSize = 0;               // an enumeration's DW_AT_byte_size when 1 to 8, else 0
  I32 EnumSigned = -1;            // its (or its underlying type's) encoding is signed; -1 unknown
  QList<ELF_ENUMERATOR> Enumerators; // an enumeration's enumerators, in entry order
  U64 CodeSize = 0;                  // a subprogram's address range size
};

// What a value object is made from, read in one query.
struct ELF_VALUE_SYM {
  U32 FileClass = 0;        // ELF class of the handle's file: 1 32-bit, 2 64-bit, 0 unknown
  bool IsElfSym = false;    // an ELF symbol-table entry (no debug information entry)
  ELF_SYM_HANDLE hSym = 0;  // the handle, or the complete type for a typedef
  ELF_SYM_HANDLE hType = 0; // the handle's complete type (typedefs, qualifiers looked through)
  U32 SymTag = ELF_VALUE_KIND_NONE; // kind of hSym
  QString Name;                     // demangled name of hSym
  QString TypeText;                 // type text of the handle's entry; empty for ELF symbols
  U64 ByteSize = 0;                 // the parser's byte size of hSym
  U64 BitOffset = 0;             // a bit field's shift from the least significant bit of its unit
  U64 BitSize = 0;               // DW_AT_bit_size of hSym; 0
  bool HasDataBitOffset = false; // hSym's bit field is given by DW_AT_data_bit_offset
  ELF_SYM_LOC Loc = {};          // hSym's location at the PC, relocated as ELF_GetSymLoc relocates
  QByteArray ConstValue;    // DW_AT_const_value of hSym: a block's bytes, an integer's 8; empty
  ELF_VALUE_TYPE Type;      // facts of hType
  ELF_SYM_HANDLE hEnum = 0; // an enumerator's enumeration (its parent entry); 0
  QString EnumTypeText;     // type text of hEnum
  ELF_VALUE_TYPE Enum;      // facts of hEnum
};
// The value-object facts of a handle with its location at the PC (passed on to the parser as
// given, -1 included), under one lock.
ELF_VALUE_SYM ELF_GetValueSym(ELF_SYM_HANDLE Handle, U64 Pc);
// Related entries as value objects walk them: the type (Complete: typedefs and qualifiers
// looked through), member and base class Index of a type; 0 when there is none.
ELF_SYM_HANDLE ELF_GetSymType(ELF_SYM_HANDLE Handle, bool Complete);
ELF_SYM_HANDLE ELF_GetMemberSym(ELF_SYM_HANDLE Type, U32 Index);
ELF_SYM_HANDLE ELF_GetBaseClassSym(ELF_SYM_HANDLE Type, U32 Index);
// The handle of the type an entry names (a function's return type); 0.
ELF_SYM_HANDLE ELF_GetSymTypeHandle(ELF_SYM_HANDLE Handle);
// The member called Name of a structured type, found through anonymous members and base
// classes: its handle, with the child indices that lead to it from the type (members first,
// then base classes, as value objects number children) in paPath and their count in *pLevels;
// 0 when there is none within MaxPath levels.
ELF_SYM_HANDLE ELF_FindMemberPath(ELF_SYM_HANDLE Type, const QString& Name, U32 MaxPath,
                                  U32* paPath, U32* pLevels);
// The parser's raw name of a handle (not demangled); empty.
QString ELF_GetSymRawName(ELF_SYM_HANDLE Handle);
// The generation of the loaded program file: it changes with every open and close.
U64 ELF_GetGeneration();

// Location description predicates (no lock: they read only the description).
bool ELF_LocIsInMemory(const ELF_SYM_LOC& Loc);
bool ELF_LocIsInRegisters(const ELF_SYM_LOC& Loc);
bool ELF_LocIsMixed(const ELF_SYM_LOC& Loc);            // a register piece and a memory piece
bool ELF_LocIsFrameIndependent(const ELF_SYM_LOC& Loc); // true for the empty description

// ---- Queries: source files ----------------------------------------------------------------------

QString ELF_GetSrcFilePath(U32 FileNo); // empty when unknown
QStringList ELF_GetSrcFilePaths();      // in the order of ELF_GetSrcFileNos
QList<U32> ELF_GetSrcFileNos();
// The file number of a path: the path's own, an alias's, or a known file of that file name;
// 0xFFFFFFFF.
U32 ELF_GetSrcFileNo(const QString& Path);
int ELF_CountSrcFilesWithName(const QString& Name);
// The file finder resolved a source path as written in the debug information: later look-ups
// of the resolved path find that file, and it counts as existing. Nothing when either path is
// empty or the written path names no file of the program.
void ELF_MapResolvedSrcPath(const QString& Path, const QString& ResolvedPath);
// Lets the replacement path stand for a missing program source file.
void ELF_SetSrcFileAlias(const QString& MissingPath, const QString& NewPath);
bool ELF_SrcFileExists(U32 FileNo); // cached until the program file is closed
CAddrRange ELF_GetSrcFileAddrRange(U32 FileNo);
QAddrRanges ELF_GetSrcFileAddrRanges(U32 FileNo);
QSymList ELF_GetSrcFileFuncs(U32 FileNo);
QAddrRanges ELF_GetSrcFileFuncRanges(U32 FileNo);    // by start; cached
QAddrRanges ELF_GetSrcFileNonFuncRanges(U32 FileNo); // code outside functions; cached
U64 ELF_GetSrcFileCodeSize(U32 FileNo);              // cached
U64 ELF_GetSrcFileInstCount(U32 FileNo);             // analysed instructions; 0 unknown
U64 ELF_GetSrcFileLineCount(U32 FileNo);             // lines with code; cached
// The Size of the Source Files window: the code size summed once per file number, cached; 0
// for an unknown number.
U64 ELF_GetSrcFileCachedValue(U32 FileNo);

// ---- Queries: symbol lists and searches ---------------------------------------------------------

// Kinds of ELF_ResolveLocation.
enum {
  ELF_LOC_NONE = -1,     // not resolved
  ELF_LOC_ADDR = 0,      // a hexadecimal address
  ELF_LOC_SRC_LINE = 1,  // a source location
  ELF_LOC_SYMBOL = 2,    // a symbol's address and size
  ELF_LOC_DECL_LINE = 3, // a symbol's declaration line
};
// The range a location text names: a "0x" address, a symbol, another hexadecimal address, or
// a source location; {0, 0} and ELF_LOC_NONE.
CAddrRange ELF_ResolveLocation(const QString& Text, int* pKind);
U64 ELF_ResolveLocationAddr(const QString& Text); // its start; -1
// The database's entries of the source-location services; installs them alone.
void ELF_FillSrcLocServices(SRCIF_SERVICES* pServices);
void ELF_InstallSrcLocServices();
QSymList ELF_GetFuncs();
QAddrRanges ELF_GetAllFuncAddrRanges();
QSymList ELF_GetFuncsWithoutSrc();
QSymList ELF_GetInlineExpansions(ELF_SYM_HANDLE Func);
QSymList ELF_GetGlobalVars();
void ELF_SetLocalScope(U64 Pc);      // loads the locals of the function at the PC
QSymList ELF_GetLocalSyms(bool All); // all, or only those with an address
// The handles one of whose scopes has the scope's name; Scope 0: unchanged.
QSymList ELF_FilterSymsByScope(const QSymList& List, ELF_SYM_HANDLE Scope);
U64 ELF_GetFuncInstCount(ELF_SYM_HANDLE Func); // analysed instructions; 0 off the GUI thread
// One block per source line with code in the range; cached. Empty without a plug-in and
// above 10,000,000 bytes (with a warning).
QAddrRanges ELF_GetRangeLineBlocks(const CAddrRange& Range);
U64 ELF_GetRangeLineCount(const CAddrRange& Range);
QAddrRanges ELF_GetRangesLineBlocks(const QAddrRanges& Ranges);
U64 ELF_GetRangesLineCount(const QAddrRanges& Ranges);
// The runs of one line within a range; cached.
QAddrRanges ELF_GetLineBlocksInRange(const CSrcLoc& Loc, const CAddrRange& Range);
// One source line with code in a range: its location at its first address, its block (from
// there to the end of its last run, as ELF_GetRangeLineBlocks gives it) and its runs (as
// ELF_GetLineBlocksInRange of that location and block gives them).
struct ELF_LINE_RUNS {
  CSrcLoc Loc;      // ELF_GetSrcLoc of Block.Start
  CAddrRange Block; // first address to the end of the last run
  QAddrRanges Runs; // ascending
};
// The lines of a range in the order of ELF_GetRangeLineBlocks, found in one walk of the range
// for a caller that wants every line's runs at once (nothing cached); empty where that is.
QList<ELF_LINE_RUNS> ELF_GetRangeLineRuns(const CAddrRange& Range);
// The parts of a range that are not code pieces.
QAddrRanges ELF_GetRangeDataPieces(const CAddrRange& Range);

// ---- Queries: location texts and program reports ------------------------------------------------

// The register window's names of a register (name, then alias); empty when unknown.
void ELF_SetRegisterNamesFunc(QStringList (*pfGetRegisterNames)(U32 RegNo));
// "[SP + 8]", "R3", "const"... of the first piece; "N/A" when it cannot be shown.
QString ELF_GetSymLocText(const ELF_SYM_LOC& Loc, bool Compact);
const char* _ELF_GetRegNameText(U32 RegNo); // the register's first name, else "R<n>"
void ELF_PrintSegments();                   // "Program segments:" table to the log
void ELF_PrintSectionInfo(bool SortByName); // "Data sections:" table to the log

// ELF_: the symbol database. The program-wide index of one loaded ELF program file: source
// files by number, the mapping between addresses and source lines, functions with their
// ranges and inline expansions, the symbol lists and their lazy indexes. ELF_Open builds it in
// twelve fixed steps; ELF_Close empties it (internals in symbols/symdb_priv.h).
//
// One process-wide recursive mutex (ELF_Mutex) guards the database, the ELF parser and the
// DWARF library; every operation here takes it, so any thread may call them. A caller that also
// needs the device lock takes the device lock first. Queries answer their none value instead of
// an error: handle 0, address -1, file number 0xFFFFFFFF, the all-zero CSrcLoc, {0, 0}, empty.
#pragma once

#include <QList>
#include <QRecursiveMutex>
#include <QString>

#include "core/qutil.h"
#include "core/srcloc.h"
#include "core/types.h"
#include "elf/elfp_handle.h"

typedef QList<ELF_SYM_HANDLE> QSymList;

// The symbol-database mutex.
QRecursiveMutex& ELF_Mutex();

// ---- Lifecycle and file-level queries -----------------------------------------------------------

// Closes the previous file, opens the program file with its debug information and builds the
// database: 0, or -1 (nothing is then loaded; the parser's messages say why).
int ELF_Open(const QString& Path);
// Empties the database and closes the parser file; symbol relocation rules stay.
void ELF_Close();
// True from the end of a successful ELF_Open to the next ELF_Close.
bool ELF_IsOpen();
QString ELF_GetFilePath();                           // empty when none is loaded
int ELF_GetEndianess();                              // 0 little, 1 big, 2 no file or unknown
U32 ELF_GetSrcLang();                                // of the last opened file (2 = C++); 0 none
ELF_SYM_HANDLE ELF_GetEntryFunc();                   // the parser's main function; 0
ELF_SYM_HANDLE ELF_GetMainFunc();                    // the function "main"; 0
QString ELF_GetMappingSymText(U64 Addr, bool Exact); // the core's mapping-symbol text; empty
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
// A function's start, or a data symbol's memory address (locals in the selected frame unless
// StaticOnly); -1.
U64 ELF_GetSymAddr(ELF_SYM_HANDLE Handle, bool StaticOnly);
// The innermost inlined instance at the address (or with Outermost the subprogram); 0.
ELF_SYM_HANDLE ELF_GetFuncAtAddr(U64 Addr, bool Outermost);
// The first ELF symbol-table entry at the address (a function first); 0.
ELF_SYM_HANDLE ELF_GetElfSymAtAddr(U64 Addr);
// The enclosing scopes of the parser, innermost first; the same filtered to scope kinds.
QSymList ELF_GetSymScopeChain(ELF_SYM_HANDLE Handle);
QSymList ELF_GetSymScopes(ELF_SYM_HANDLE Handle);
// The handles that match each kind, grouped in the order of the kinds; Count 0: unchanged.
QSymList ELF_FilterSymsByKind(const QSymList& List, U32 Count, const U32* paKinds);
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

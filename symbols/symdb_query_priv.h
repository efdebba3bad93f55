// Symbol database internals of the queries: their per-handle and per-file caches, which live
// in the database record and go with ELF_Close.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>

#include "core/qutil.h"
#include "core/srcloc.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_loc.h"

// A line analysis of one range: its kind, location and range.
struct SYMDB_RANGE_QUERY {
  char Kind;
  U32 FileNo;
  U32 Line;
  U64 Start;
  U64 Size;
  bool operator==(const SYMDB_RANGE_QUERY& o) const {
    return Kind == o.Kind && FileNo == o.FileNo && Line == o.Line && Start == o.Start &&
           Size == o.Size;
  }
};
inline size_t qHash(const SYMDB_RANGE_QUERY& k, size_t Seed = 0) noexcept {
  return qHashMulti(Seed, k.Kind, k.FileNo, k.Line, k.Start, k.Size);
}

// Descriptions kept in SYMDB_QUERIES::PcSymLocs at most.
const int SYMDB_PC_LOCS_MAX = 1024;

struct SYMDB_QUERIES {
  // Names, kinds and scopes
  QHash<ELF_SYM_HANDLE, QString> ScopeNames; // handle -> ELF_GetSymScopeName
  QHash<ELF_SYM_HANDLE, U32> Access;         // handle -> ELF_GetSymAccess
  QHash<ELF_SYM_HANDLE, U64> Sizes;          // handle -> ELF_GetSymSize
  QHash<ELF_SYM_HANDLE, QString> ParamTexts; // handle -> parameter list text
  QHash<QString, QString> Macros;            // macro name -> definition
  // Locations
  QHash<ELF_SYM_HANDLE, ELF_SYM_LOC> SymLocs; // handle -> description of a global
  QHash<ELF_SYM_HANDLE, CSrcLoc> DeclLocs;    // handle -> ELF_GetSymDeclSrcLoc
  QHash<ELF_SYM_HANDLE, CSrcLoc> FuncLocs;    // handle -> ELF_GetFuncSrcLoc
  QHash<ELF_SYM_HANDLE, CSrcLoc> UseLocs;     // handle -> ELF_GetSymSrcLoc
  // (handle, PC) -> description of a function's frame base or of a local: a stop asks for the
  // same few at its frames' PCs again and again. Not used while relocation rules are set;
  // emptied when it holds SYMDB_PC_LOCS_MAX, and when the core's register columns are not those
  // it was made with (PcSymLocsBasis: Core::DwarfSpReg << 32 | Core::DwarfPcReg).
  QHash<QPair<ELF_SYM_HANDLE, U64>, ELF_SYM_LOC> PcSymLocs;
  U64 PcSymLocsBasis = 0;
  // Source files
  QHash<U32, bool> FileExists;               // file number -> exists
  QHash<U32, U64> FileCodeSizes;             // file number -> bytes of code
  QHash<U32, QAddrRanges> FileFuncRanges;    // file number -> function ranges
  QHash<U32, QAddrRanges> FileNonFuncRanges; // file number -> code outside functions
  QHash<U32, U64> FileLineCounts;            // file number -> lines with code
  QHash<U32, U32> FileAliases;               // replacement file number -> program's
  QHash<QString, int> FileNameCounts;        // case-folded file name -> known files so named
  // Line analyses: the cache position of each query; the caches themselves are the plug-in
  // caches of the database, which the core's reconfiguration empties.
  QHash<QByteArray, U64> LineQueryKeys;         // query kind, location and ranges -> position
  QHash<SYMDB_RANGE_QUERY, U64> RangeQueryKeys; // the same for one range, without a byte key
};

// 1 when the address holds data (a data mapping symbol or an ELF object symbol exactly
// there), 0 when it is the first address of its valid source line, else -1.
int _ELF_GetAddrKind(U64 Addr);
// The descriptions of frame bases and locals at a PC made by the parser so far, for
// ELF_GetSymLoc (the cache's tests).
U64 _ELF_GetNumPcLocsMade();
// The parser's description of a handle at the PC, relocated when relocation rules are set
// (the PC mapped back first); empty for a handle without the DIE or ELF symbol tag.
ELF_SYM_LOC _ELF_GetParserSymLoc(ELF_SYM_HANDLE Handle, U64 Pc);
// The source-location rule of a DIE: declaration (DW_AT_decl_*) or call site (DW_AT_call_*).
CSrcLoc _ELF_GetDieSrcLoc(ELF_SYM_HANDLE Handle, bool CallSite);

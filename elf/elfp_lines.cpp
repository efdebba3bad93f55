// ELF parser, line and macro tables: the line rows the loader collected, handed out one at a
// time; the source files, compilation directory and producer of compile units; the macro
// definitions. Everything handed out belongs to the DWARF library and lives until the file is
// closed.

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_line.h"
#include "elf/dwarf/dwarf_macro.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"

namespace {

// The unit DIE of entry Unit of the compile-unit list; null out of range.
DWARF_DIE* _UnitDie(ELF_FILE* pFile, I32 Unit) {
  if (!_ELFP_IsKnown(pFile) || Unit < 0 || Unit >= pFile->CompileUnits.NumItems) return nullptr;
  return _ELFP_GetIndexedDie(pFile, CHUNKBUF_GetU64(&pFile->CompileUnits, Unit));
}

// The unit's source file list; 0 entries without one.
I64 _UnitFiles(ELF_FILE* pFile, I32 Unit, const char*** ppasFiles) {
  *ppasFiles = nullptr;
  DWARF_DIE* pDie = _UnitDie(pFile, Unit);
  if (pDie == nullptr || _ELFP_FindSlot(pDie, DW_AT_stmt_list) == nullptr) return 0;
  I64 Count = 0;
  if (dwarf_srcfiles(pDie, ppasFiles, &Count) != DWARF_RES_OK) return 0;
  return Count;
}

// Reads the rows again after ELFP_ReleaseLineRows: the index is made anew, unit by unit as the
// loader made it, of the units whose tables it read. False when rows are missing (out of
// memory): those reads fail, and the next read tries again.
bool _EnsureRows(const ELF_FILE* pConstFile) {
  if (!pConstFile->SrcLinesReleased) return true;
  ELF_FILE* pFile = const_cast<ELF_FILE*>(pConstFile); // the rows are a cache of the file
  const U64 Count = pFile->NumSrcLines;
  pFile->SrcLineBlocks.NumItems = pFile->SrcLineStarts.NumItems = 0;
  pFile->NumSrcLines = 0;
  for (I32 i = 0; i < pFile->CompileUnits.NumItems; ++i) {
    DWARF_DIE* pDie = _UnitDie(pFile, i);
    if (pDie != nullptr && pDie->pUnit != nullptr && pDie->pUnit->pLineInfo != nullptr)
      _ELFP_IndexSrcLines(pFile, pDie);
  }
  if (pFile->NumSrcLines == Count) {
    pFile->SrcLinesReleased = 0;
    return true;
  }
  pFile->NumSrcLines = Count;
  ELFP_ReleaseLineRows(pFile);
  return false;
}

ELF_FILE* _OpenProgramFile() {
  ELF_FILE* pFile = ELFP_GetProgramFile();
  return _ELFP_IsFileOpen(pFile) ? pFile : nullptr;
}

// The block holding row Index (below the row count) of the loader's index.
U64 _RowBlock(const ELF_FILE* pFile, U64 Index) {
  // Blocks hold up to DWARF_LINE_BLOCK_ROWS rows, all but a table's last that many: the block
  // of the row lies at Index / DWARF_LINE_BLOCK_ROWS or after, by at most one per table.
  const U64* paStarts = pFile->SrcLineStarts.paItems;
  U64 Lo = Index / DWARF_LINE_BLOCK_ROWS; // paStarts[Lo] <= Index
  U64 Hi = pFile->SrcLineStarts.NumItems; // paStarts[Hi] > Index
  while (Hi - Lo > 1) {
    const U64 Mid = Lo + (Hi - Lo) / 2;
    if (paStarts[Mid] <= Index)
      Lo = Mid;
    else
      Hi = Mid;
  }
  return Lo;
}

// A row's values into *pRow; Flags keeps the caller's bits other than ELF_LINE_FLAG_*.
void _FillRow(DWARF_LINE* pLine, ELF_LINE_ROW* pRow) {
  pRow->Line = (U32)dwarf_line_lineno(pLine);
  pRow->Column = (U32)dwarf_line_column(pLine);
  pRow->FileKey = (U32)(dwarf_line_filereg(pLine) + dwarf_line_table(pLine)->UnitOffset);
  pRow->Addr = dwarf_line_addr(pLine);
  U32 Flags = pRow->Flags &
              ~(ELF_LINE_FLAG_BASIC_BLOCK | ELF_LINE_FLAG_IS_STMT | ELF_LINE_FLAG_END_SEQUENCE);
  if (pLine->BasicBlock) Flags |= ELF_LINE_FLAG_BASIC_BLOCK;
  if (pLine->IsStmt) Flags |= ELF_LINE_FLAG_IS_STMT;
  if (pLine->EndSequence) Flags |= ELF_LINE_FLAG_END_SEQUENCE;
  pRow->Flags = Flags;
  pRow->SeqEnd = dwarf_line_seqend(pLine);
}

const char* _RowPath(DWARF_LINE* pLine) {
  const char* sPath = nullptr;
  return dwarf_linesrc(pLine, &sPath) == DWARF_RES_OK && sPath != nullptr ? sPath : "";
}

} // namespace

I32 ELFP_GetLineSrcFile(const ELF_FILE* pFile, U32 Index, ELF_LINE_ROW* pRow) {
  if (!_ELFP_IsKnown(pFile) || pRow == nullptr || Index >= pFile->NumSrcLines) return -1;
  if (!_EnsureRows(pFile)) return -1;
  const U64 Block = _RowBlock(pFile, Index);
  const DWARF_LINE_BLOCK* pBlock =
      (const DWARF_LINE_BLOCK*)(uintptr_t)pFile->SrcLineBlocks.paItems[Block];
  DWARF_LINE* pLine =
      dwarf_line_block_row(pBlock, (U32)(Index - pFile->SrcLineStarts.paItems[Block]));
  _FillRow(pLine, pRow);
  pRow->sFilePath = _RowPath(pLine);
  return 0;
}

U32 ELFP_GetLineRows(const ELF_FILE* pFile, U32 First, ELF_LINE_ROW* paRows, U32 Num) {
  if (!_ELFP_IsKnown(pFile) || paRows == nullptr || First >= pFile->NumSrcLines) return 0;
  if (!_EnsureRows(pFile)) return 0;
  if (Num > pFile->NumSrcLines - First) Num = (U32)(pFile->NumSrcLines - First);
  const U64* paStarts = pFile->SrcLineStarts.paItems;
  const U64 NumBlocks = pFile->SrcLineStarts.NumItems;
  U64 Block = _RowBlock(pFile, First);
  U64 InBlock = First - paStarts[Block];
  // Rows of one table and file register share their path text.
  const DWARF_LINEINFO* pLastInfo = nullptr;
  U64 LastFile = 0;
  const char* sLastPath = "";
  for (U32 k = 0; k < Num; ++k) {
    while (paStarts[Block] + InBlock >=
           (Block + 1 < NumBlocks ? paStarts[Block + 1] : pFile->NumSrcLines)) {
      Block++;
      InBlock = 0;
    }
    const DWARF_LINE_BLOCK* pBlock =
        (const DWARF_LINE_BLOCK*)(uintptr_t)pFile->SrcLineBlocks.paItems[Block];
    DWARF_LINE* pLine = dwarf_line_block_row(pBlock, (U32)InBlock++);
    ELF_LINE_ROW& Row = paRows[k];
    Row.Flags = 0;
    _FillRow(pLine, &Row);
    const DWARF_LINEINFO* pInfo = dwarf_line_table(pLine);
    const U64 File = dwarf_line_filereg(pLine);
    if (pInfo != pLastInfo || File != LastFile) {
      // A row whose path the library cannot give asks again (and is reported again), as alone.
      const char* sPath = nullptr;
      const bool Ok = dwarf_linesrc(pLine, &sPath) == DWARF_RES_OK;
      sLastPath = Ok && sPath != nullptr ? sPath : "";
      pLastInfo = Ok ? pInfo : nullptr;
      LastFile = File;
    }
    Row.sFilePath = sLastPath;
  }
  return Num;
}

U32 ELFP_GetNumSrcLines() {
  ELF_FILE* pFile = _OpenProgramFile();
  return pFile != nullptr ? (U32)pFile->NumSrcLines : 0;
}

void ELFP_ReleaseLineRows(ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile) || pFile->NumSrcLines == 0) return;
  for (I32 i = 0; i < pFile->CompileUnits.NumItems; ++i) {
    DWARF_DIE* pDie = _UnitDie(pFile, i);
    if (pDie != nullptr && pDie->pUnit != nullptr)
      _dwarf_lineno_release_rows(pDie->pUnit->pLineInfo);
  }
  VEC_FreeU64(&pFile->SrcLineBlocks);
  VEC_FreeU64(&pFile->SrcLineStarts);
  pFile->SrcLinesReleased = 1;
}

const char* ELFP_GetCompileUnitDir(ELF_FILE* pFile, I32 Unit) {
  DWARF_DIE* pDie = _UnitDie(pFile, Unit);
  if (pDie == nullptr || pDie->pUnit == nullptr) return "";
  // Directory 0 is the compilation directory only in a version 5 line table; a version 5 unit
  // may come with an older table, whose directory 0 is none.
  const DWARF_LINEINFO* pInfo = pDie->pUnit->pLineInfo;
  if (pDie->pUnit->Version >= 5 && pInfo != nullptr && pInfo->Version >= 5) {
    return pInfo->DirCount > 0 && pInfo->pasDirNames[0] != nullptr ? pInfo->pasDirNames[0] : "";
  }
  const char* sDir = _ELFP_GetOwnString(pDie, DW_AT_comp_dir);
  return sDir != nullptr ? sDir : "";
}

U32 ELFP_GetNumUnitSrcFiles(ELF_FILE* pFile, I32 Unit) {
  const char** pasFiles = nullptr;
  return (U32)_UnitFiles(pFile, Unit, &pasFiles);
}

const char* ELFP_GetUnitSrcFile(ELF_FILE* pFile, I32 Unit, U32 Index) {
  const char** pasFiles = nullptr;
  I64 Count = _UnitFiles(pFile, Unit, &pasFiles);
  return (I64)Index < Count ? pasFiles[Index] : nullptr;
}

const char* ELFP_GetProducer(ELF_FILE* pFile) {
  DWARF_DIE* pFirst = _UnitDie(pFile, 0);
  if (pFirst == nullptr || _ELFP_FindSlot(pFirst, DW_AT_producer) == nullptr) return "";
  for (I32 i = 0; i < pFile->CompileUnits.NumItems; ++i) {
    DWARF_DIE* pDie = _UnitDie(pFile, i);
    const char* sProducer = pDie != nullptr ? _ELFP_GetOwnString(pDie, DW_AT_producer) : nullptr;
    if (sProducer != nullptr) return sProducer;
  }
  return "";
}

U32 ELFP_GetNumMacros() {
  ELF_FILE* pFile = _OpenProgramFile();
  return pFile != nullptr ? (U32)pFile->Macros.NumItems : 0;
}

const DWARF_MACRO* ELFP_GetMacro(U32 Index) {
  ELF_FILE* pFile = _OpenProgramFile();
  if (pFile == nullptr || Index >= pFile->Macros.NumItems) return nullptr;
  return (const DWARF_MACRO*)(uintptr_t)CHUNKBUF_GetU64(&pFile->Macros, Index);
}

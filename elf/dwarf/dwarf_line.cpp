// DWARF line tables of compile units: reading a unit's table on first use through the library
// handle (sections, compilation directory, string indexes, error reports) and the public
// operations that hand out rows, file texts and the file of a row.

#include "elf/dwarf/dwarf_line.h"

#include <cstdlib>

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_line_priv.h"

namespace {

// Reporting places, one number each.
enum : I32 {
  LOC_INIT_HEADER = DWARF_LINE_STEP_HEADER,   // _dwarf_lineno_init: unit and header
  LOC_INIT_TABLES = DWARF_LINE_STEP_TABLES,   // _dwarf_lineno_init: directories and files
  LOC_INIT_PROGRAM = DWARF_LINE_STEP_PROGRAM, // _dwarf_lineno_init: the program
  LOC_ARGUMENT = 10,                          // a missing argument
  LOC_NO_UNIT = 11,                           // a DIE without unit
  LOC_NO_STMT_LIST = 12,                      // a unit DIE without DW_AT_stmt_list
  LOC_NO_TABLE = 13,                          // no table after reading
  LOC_MEMORY = 14,                            // the array of rows or files
  LOC_FILE_INDEX = 15,                        // a file register outside the file list
};

const char* const OP_LINENO_INIT = "_dwarf_lineno_init";

// Where a string index of the unit is looked up.
struct LINE_STRX_ARG {
  DWARF_DEBUG* pDebug; // handle
  DWARF_UNIT* pUnit;   // unit of the line table
};

I32 _LookUpStrx(void* pArg, U64 Index, const char** psText) {
  LINE_STRX_ARG* p = (LINE_STRX_ARG*)pArg;
  DWARF_ERROR Error; // quiet: the line reader reports its own code
  return _dwarf_strx_lookup(p->pDebug, p->pUnit, Index, psText, &Error);
}

void _SectionBytes(const DWARF_DEBUG* pDebug, I32 SectId, const U8** ppData, U64* pSize) {
  const DWARF_SECTION* pSect = _dwarf_get_section(pDebug, SectId);
  *ppData = pSect != nullptr ? pSect->pData : nullptr;
  *pSize = pSect != nullptr && pSect->pData != nullptr ? pSect->Size : 0;
}

// DW_AT_comp_dir of the unit DIE; null without.
const char* _CompDir(DWARF_DIE* pDie) {
  DWARF_ATTR* pAttr = _dwarf_attr_lookup(pDie, DW_AT_comp_dir);
  if (pAttr == nullptr) return nullptr;
  const char* sText = nullptr;
  _dwarf_attr_text(pAttr, &sText);
  free(pAttr);
  return sText;
}

// Reads the unit's table when it has none yet: 0 (table there), or a public result after its
// report.
I32 _EnsureLineInfo(DWARF_DIE* pDie, const char* sOperation, const char* sWhat) {
  DWARF_DEBUG* pDebug = _dwarf_die_debug(pDie);
  if (pDie->pUnit == nullptr) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_NO_ATTR, sOperation, LOC_NO_UNIT, "compilation unit",
                             pDie->sName, nullptr);
    return DWARF_RES_ERROR;
  }
  if (pDie->pUnit->pLineInfo != nullptr) return DWARF_RES_OK;
  U64 StmtList = 0;
  DWARF_ERROR Error; // quiet: reported below with this operation's name
  if (dwarf_attrval_unsigned(pDie, DW_AT_stmt_list, &StmtList, &Error) != DWARF_RES_OK) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_NO_ATTR, sOperation, LOC_NO_STMT_LIST,
                             "DW_AT_stmt_list", pDie->sName, nullptr);
    return DWARF_RES_NO_ENTRY;
  }
  if (_dwarf_lineno_init(pDie, StmtList) != 0) return DWARF_RES_ERROR;
  if (pDie->pUnit->pLineInfo == nullptr) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_NO_ATTR, sOperation, LOC_NO_TABLE, sWhat,
                             pDie->sName, nullptr);
    return DWARF_RES_NO_ENTRY;
  }
  return DWARF_RES_OK;
}

const char* _FileText(const DWARF_LINEFILE* pFile) {
  return pFile->sFullPath != nullptr ? pFile->sFullPath : pFile->sName;
}

// The file texts in list order, made once.
I32 _MakeFileArray(DWARF_LINEINFO* pInfo) {
  if (pInfo->pasFiles != nullptr) return 0;
  pInfo->pasFiles = (const char**)malloc(pInfo->FileCount * sizeof(const char*));
  if (pInfo->pasFiles == nullptr) return DWARF_ERR_MEMORY;
  U64 i = 0;
  for (DWARF_LINEFILE* p = pInfo->pFirstFile; p != nullptr; p = p->pNext) {
    pInfo->pasFiles[i++] = _FileText(p);
  }
  return 0;
}

} // namespace

I32 _dwarf_lineno_init(DWARF_DIE* pDie, U64 Offset) {
  if (pDie == nullptr || pDie->pUnit == nullptr || pDie->pUnit->pDebug == nullptr)
    return DWARF_ERR_ARGUMENT;
  DWARF_UNIT* pUnit = pDie->pUnit;
  DWARF_DEBUG* pDebug = pUnit->pDebug;
  DWARF_LINE_SRC Src = {};
  _SectionBytes(pDebug, DWARF_SECT_DEBUG_LINE, &Src.pLine, &Src.LineSize);
  if (Src.pLine == nullptr) return 0;
  _SectionBytes(pDebug, DWARF_SECT_DEBUG_STR, &Src.pStr, &Src.StrSize);
  _SectionBytes(pDebug, DWARF_SECT_DEBUG_LINE_STR, &Src.pLineStr, &Src.LineStrSize);
  Src.pfRead = pDebug->pfDecode;
  Src.AddrSize = pUnit->AddressSize;
  Src.sCompDir = _CompDir(pDie);
  LINE_STRX_ARG StrxArg = {pDebug, pUnit};
  Src.pfStrx = _LookUpStrx;
  Src.pStrxArg = &StrxArg;
  DWARF_LINEINFO* pInfo = nullptr;
  I32 Step = 0;
  I32 r = _dwarf_lineno_parse(&Src, Offset, &pInfo, &Step);
  if (r != 0) {
    return _dwarf_report_error(pDebug, nullptr, static_cast<DWARF_ERROR_CODE>(r), OP_LINENO_INIT,
                               Step);
  }
  pInfo->pDebug = pDebug;
  _dwarf_lineno_release(pUnit->pLineInfo);
  pUnit->pLineInfo = pInfo;
  return 0;
}

I32 _dwarf_lineno_reload_rows(DWARF_LINEINFO* pInfo) {
  if (pInfo == nullptr || !pInfo->RowsReleased) return 0;
  DWARF_LINE_SRC Src = {};
  _SectionBytes(pInfo->pDebug, DWARF_SECT_DEBUG_LINE, &Src.pLine, &Src.LineSize);
  if (Src.pLine == nullptr || pInfo->ProgramOffset > Src.LineSize ||
      pInfo->ProgramSize > Src.LineSize - pInfo->ProgramOffset)
    return DWARF_ERR_LINE_SIZE;
  Src.pfRead = pInfo->pDebug->pfDecode;
  Src.AddrSize = pInfo->ProgramAddrSize;
  CURSOR Program;
  CURSOR_Init(&Program, Src.pLine + pInfo->ProgramOffset, pInfo->ProgramSize);
  // The first run went to its end, so this one gives the same rows; only memory can fail it.
  const I32 r = _dwarf_lineno_run_program(pInfo, &Src, &Program);
  pInfo->RowsReleased = 0;
  if (r != 0) { // what was made goes; the next call tries again
    _dwarf_lineno_free_rows(pInfo);
    pInfo->RowCount = 0;
    pInfo->pFirstRow = pInfo->pLastRow = nullptr;
    pInfo->RowsReleased = 1;
  }
  return r;
}

const DWARF_LINEFILE* _dwarf_lineno_file(const DWARF_LINE* pLine) {
  DWARF_LINEINFO* pInfo = pLine != nullptr ? dwarf_line_table(pLine) : nullptr;
  if (pInfo == nullptr) return nullptr;
  U64 First = pInfo->Version >= 5 ? 0 : 1;
  const U64 File = dwarf_line_filereg(pLine);
  if (File < First || File - First >= pInfo->FileCount) return nullptr;
  U64 Index = File - First;
  if (pInfo->FileIndexCount != pInfo->FileCount) { // made on first use (or after a new file)
    void* p = realloc(pInfo->papFileIndex, pInfo->FileCount * sizeof(DWARF_LINEFILE*));
    if (p == nullptr) { // out of memory: the list is walked
      const DWARF_LINEFILE* pFile = pInfo->pFirstFile;
      for (U64 i = 0; i < Index; ++i)
        pFile = pFile->pNext;
      return pFile;
    }
    pInfo->papFileIndex = (const DWARF_LINEFILE**)p;
    U64 i = 0;
    for (const DWARF_LINEFILE* pFile = pInfo->pFirstFile; pFile; pFile = pFile->pNext) {
      pInfo->papFileIndex[i++] = pFile;
    }
    pInfo->FileIndexCount = pInfo->FileCount;
  }
  return pInfo->papFileIndex[Index];
}

// The unit's line table with rows, its program run on the first call; ArgsGiven false reports
// a missing argument.
static I32 _SrcLinesTable(DWARF_DIE* pDie, bool ArgsGiven, DWARF_LINEINFO** ppInfo) {
  if (pDie == nullptr || !ArgsGiven) {
    _dwarf_report_error(pDie != nullptr ? _dwarf_die_debug(pDie) : nullptr, nullptr,
                        DWARF_ERR_ARGUMENT, "dwarf_srclines", LOC_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  I32 r = _EnsureLineInfo(pDie, "dwarf_srclines", "source lines");
  if (r != DWARF_RES_OK) return r;
  DWARF_LINEINFO* pInfo = pDie->pUnit->pLineInfo;
  r = _dwarf_lineno_reload_rows(pInfo);
  if (r != 0) {
    _dwarf_report_error(_dwarf_die_debug(pDie), nullptr, static_cast<DWARF_ERROR_CODE>(r),
                        "dwarf_srclines", LOC_INIT_PROGRAM);
    return DWARF_RES_ERROR;
  }
  if (pInfo->RowCount == 0) return DWARF_RES_NO_ENTRY;
  *ppInfo = pInfo;
  return DWARF_RES_OK;
}

I32 dwarf_srclines(DWARF_DIE* pDie, DWARF_LINE*** ppapLines, I64* pCount) {
  if (ppapLines != nullptr) *ppapLines = nullptr;
  if (pCount != nullptr) *pCount = 0;
  DWARF_LINEINFO* pInfo = nullptr;
  const I32 r = _SrcLinesTable(pDie, ppapLines != nullptr && pCount != nullptr, &pInfo);
  if (r != DWARF_RES_OK) return r;
  if (_dwarf_lineno_row_array(pInfo) != 0) {
    _dwarf_report_error(_dwarf_die_debug(pDie), nullptr, DWARF_ERR_MEMORY, "dwarf_srclines",
                        LOC_MEMORY);
    return DWARF_RES_ERROR;
  }
  *ppapLines = pInfo->papRows;
  *pCount = (I64)pInfo->RowCount;
  return DWARF_RES_OK;
}

I32 dwarf_srclines_table(DWARF_DIE* pDie, DWARF_LINEINFO** ppInfo) {
  if (ppInfo != nullptr) *ppInfo = nullptr;
  DWARF_LINEINFO* pInfo = nullptr;
  const I32 r = _SrcLinesTable(pDie, ppInfo != nullptr, &pInfo);
  if (r == DWARF_RES_OK) *ppInfo = pInfo;
  return r;
}

void dwarf_srclines_release(DWARF_DIE* pDie) {
  if (pDie == nullptr || pDie->pUnit == nullptr || pDie->pUnit->pLineInfo == nullptr) return;
  DWARF_LINEINFO* pInfo = pDie->pUnit->pLineInfo;
  free(pInfo->papRows);
  pInfo->papRows = nullptr;
}

I32 dwarf_srcfiles(DWARF_DIE* pDie, const char*** ppasFiles, I64* pCount) {
  if (ppasFiles != nullptr) *ppasFiles = nullptr;
  if (pCount != nullptr) *pCount = 0;
  if (pDie == nullptr || ppasFiles == nullptr || pCount == nullptr) {
    _dwarf_report_error(pDie != nullptr ? _dwarf_die_debug(pDie) : nullptr, nullptr,
                        DWARF_ERR_ARGUMENT, "dwarf_srcfiles", LOC_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  I32 r = _EnsureLineInfo(pDie, "dwarf_srcfiles", "source files");
  if (r != DWARF_RES_OK) return r;
  DWARF_LINEINFO* pInfo = pDie->pUnit->pLineInfo;
  if (pInfo->FileCount == 0) return DWARF_RES_NO_ENTRY;
  if (_MakeFileArray(pInfo) != 0) {
    _dwarf_report_error(_dwarf_die_debug(pDie), nullptr, DWARF_ERR_MEMORY, "dwarf_srcfiles",
                        LOC_MEMORY);
    return DWARF_RES_ERROR;
  }
  *ppasFiles = pInfo->pasFiles;
  *pCount = (I64)pInfo->FileCount;
  return DWARF_RES_OK;
}

I32 dwarf_linesrc(DWARF_LINE* pLine, const char** psText) {
  if (psText != nullptr) *psText = nullptr;
  DWARF_LINEINFO* pInfo = pLine != nullptr ? dwarf_line_table(pLine) : nullptr;
  DWARF_DEBUG* pDebug = pInfo != nullptr ? pInfo->pDebug : nullptr;
  if (pInfo == nullptr || psText == nullptr) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "dwarf_linesrc", LOC_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  const DWARF_LINEFILE* pFile = _dwarf_lineno_file(pLine);
  if (pFile == nullptr) {
    _dwarf_report_error(pDebug, nullptr, DWARF_ERR_LINE_FILE, "dwarf_linesrc", LOC_FILE_INDEX);
    return DWARF_RES_ERROR;
  }
  *psText = _FileText(pFile);
  return DWARF_RES_OK;
}

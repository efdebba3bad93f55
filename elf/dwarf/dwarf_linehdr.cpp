// DWARF line tables: the unit and header fields, the directory and file tables of versions 2
// to 4 and of version 5 (entry formats), full file paths, and the release of a table.
//
// The unit is bounded by its length field, the header by its header length; every read of a
// table goes through a cursor over the header, so a table that runs past the header is
// caught like one that runs past the section (DWARF_ERR_LINE_SIZE).

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_formval.h"
#include "elf/dwarf/dwarf_line.h"
#include "elf/dwarf/dwarf_line_priv.h"

namespace {

const U64 DWARF64_ESCAPE = 0xFFFFFFFF; // unit length that announces the 64-bit format
const U32 MAX_KEPT_FORMS = 8;          // forms that one content type keeps, at most

// What reading one table needs besides its record.
struct LINE_CTX {
  const DWARF_LINE_SRC* pSrc; // where the bytes come from
  DWARF_LINEINFO* pInfo;      // the table being built
  U8 OffsetSize;              // 4 or 8, from the unit length
};

// One value of a DWARF 5 directory or file entry.
struct LINE_FORMVAL {
  U64 Value;         // constant or index; 0 for blocks and texts
  const char* sText; // text of a string form when asked for; null otherwise
};

// The forms whose value a DWARF 5 content type keeps; values in other forms are read past.
// A path keeps every string form whose text can be read here (the supplementary file's
// strings are not at hand).
struct LINE_KEPT_FORMS {
  U32 Type;                   // DW_LNCT_*
  U32 aForms[MAX_KEPT_FORMS]; // forms, 0 after the last
};

const LINE_KEPT_FORMS _aKeptForms[] = {
    {DW_LNCT_directory_index, {DW_FORM_data1, DW_FORM_data2, DW_FORM_udata}},
    {DW_LNCT_timestamp, {DW_FORM_data4, DW_FORM_data8, DW_FORM_udata}},
    {DW_LNCT_size, {DW_FORM_data1, DW_FORM_data2, DW_FORM_data4, DW_FORM_data8, DW_FORM_udata}},
};

bool _IsKeptForm(U64 Type, U64 Form) {
  if (Type == DW_LNCT_path) return _dwarf_form_is_string((U32)Form) && Form != DW_FORM_strp_sup;
  for (const LINE_KEPT_FORMS& Kept : _aKeptForms) {
    if (Kept.Type != Type) continue;
    for (U32 f : Kept.aForms) {
      if (f != 0 && f == Form) return true;
    }
  }
  return false;
}

U8 _ReadByte(CURSOR* pCur) {
  return (U8)CURSOR_ReadLE(pCur, 1);
}

// Zeroed heap array of Count entries (at least one, so that an empty table is not null).
void* _AllocArray(U64 Count, U64 Size) {
  return calloc(Count != 0 ? Count : 1, Size);
}

// The NUL-terminated text at Offset of a string section; null when it does not end inside.
const char* _SectionText(const U8* pData, U64 Size, U64 Offset) {
  if (pData == nullptr || Offset >= Size) return nullptr;
  if (memchr(pData + Offset, 0, Size - Offset) == nullptr) return nullptr;
  return (const char*)pData + Offset;
}

I32 _TextLen(const char* s) {
  if (s == nullptr) return 0;
  size_t Len = strlen(s);
  return Len > 0x7FFFFFFF ? 0x7FFFFFFF : (I32)Len;
}

// ---- Unit and header fields ----------------------------------------------------------------

// The unit length at Offset: a cursor over the unit after its length field and the offset size.
I32 _ReadUnitLength(const DWARF_LINE_SRC* pSrc, U64 Offset, CURSOR* pUnit, U8* pOffsetSize,
                    U64* pLength) {
  if (Offset >= pSrc->LineSize) return DWARF_ERR_LINE_SIZE;
  CURSOR Cur;
  CURSOR_Init(&Cur, pSrc->pLine + Offset, pSrc->LineSize - Offset);
  U64 Length = pSrc->pfRead(&Cur, 4);
  *pOffsetSize = 4;
  if (Length == DWARF64_ESCAPE) {
    Length = pSrc->pfRead(&Cur, 8);
    *pOffsetSize = 8;
  }
  if (Cur.Error || Length > CURSOR_Left(&Cur)) return DWARF_ERR_LINE_SIZE;
  CURSOR_Init(pUnit, Cur.pPos, Length);
  *pLength = Length;
  return 0;
}

// Version, sizes and header length; the header cursor covers the header, the unit cursor is
// left where the program starts.
I32 _ReadHeaderStart(LINE_CTX* pCtx, CURSOR* pUnit, CURSOR* pHdr) {
  DWARF_LINEINFO* pInfo = pCtx->pInfo;
  pInfo->Version = (U16)pCtx->pSrc->pfRead(pUnit, 2);
  if (pInfo->Version >= 5) {
    pInfo->AddressSize = _ReadByte(pUnit);
    pInfo->SegmentSelectorSize = _ReadByte(pUnit);
  }
  pInfo->HeaderLength = pCtx->pSrc->pfRead(pUnit, pCtx->OffsetSize);
  if (pUnit->Error || pInfo->HeaderLength > CURSOR_Left(pUnit)) return DWARF_ERR_LINE_SIZE;
  CURSOR_Init(pHdr, pUnit->pPos, pInfo->HeaderLength);
  pUnit->pPos += pInfo->HeaderLength;
  return 0;
}

// The fixed fields after the header length and the standard opcode lengths.
I32 _ReadHeaderFields(DWARF_LINEINFO* pInfo, CURSOR* pHdr) {
  pInfo->MinInstLength = _ReadByte(pHdr);
  pInfo->MaxOpsPerInst = pInfo->Version >= 4 ? _ReadByte(pHdr) : 1;
  pInfo->DefaultIsStmt = _ReadByte(pHdr);
  pInfo->LineBase = (I8)_ReadByte(pHdr);
  pInfo->LineRange = _ReadByte(pHdr);
  pInfo->OpcodeBase = _ReadByte(pHdr);
  if (pHdr->Error || pInfo->LineRange == 0) return DWARF_ERR_LINE_SIZE;
  pInfo->paStdOpcodeLengths = (U8*)_AllocArray(pInfo->OpcodeBase, 1);
  if (pInfo->paStdOpcodeLengths == nullptr) return DWARF_ERR_MEMORY;
  for (U32 i = 1; i < pInfo->OpcodeBase; ++i)
    pInfo->paStdOpcodeLengths[i] = _ReadByte(pHdr);
  return pHdr->Error ? DWARF_ERR_LINE_SIZE : 0;
}

// ---- Tables of versions 2 to 4 ---------------------------------------------------------------

// include_directories: texts up to an empty text; counted first, then kept.
I32 _dwarf_lineno_init_include_directories(DWARF_LINEINFO* pInfo, CURSOR* pHdr) {
  CURSOR Count = *pHdr;
  U64 Num = 0;
  for (;;) {
    const char* s = CURSOR_Text(&Count);
    if (s == nullptr) return DWARF_ERR_LINE_SIZE;
    if (s[0] == 0) break;
    ++Num;
  }
  pInfo->pasDirNames = (const char**)_AllocArray(Num, sizeof(const char*));
  pInfo->paDirNameLengths = (U16*)_AllocArray(Num, sizeof(U16));
  if (pInfo->pasDirNames == nullptr || pInfo->paDirNameLengths == nullptr) return DWARF_ERR_MEMORY;
  for (U64 i = 0; i < Num; ++i) {
    pInfo->pasDirNames[i] = CURSOR_Text(pHdr);
    pInfo->paDirNameLengths[i] = (U16)strnlen(pInfo->pasDirNames[i], 0xFFFF);
  }
  pInfo->DirCount = Num;
  *pHdr = Count;
  return 0;
}

// One version 2 to 4 file entry read from the cursor and appended.
I32 _dwarf_lineno_add_file(LINE_CTX* pCtx, CURSOR* pCur) {
  DWARF_LINEFILE* pFile = nullptr;
  I32 r = _dwarf_lineno_read_file(pCur, &pFile);
  if (r != 0) return r;
  return _dwarf_lineno_append_file(pCtx->pInfo, pFile, pCtx->pSrc);
}

// file_names: entries up to a 0 byte.
I32 _dwarf_lineno_init_file_list(LINE_CTX* pCtx, CURSOR* pHdr) {
  for (;;) {
    if (CURSOR_Left(pHdr) == 0) return DWARF_ERR_LINE_SIZE;
    if (*pHdr->pPos == 0) {
      ++pHdr->pPos;
      return 0;
    }
    I32 r = _dwarf_lineno_add_file(pCtx, pHdr);
    if (r != 0) return r;
  }
}

// ---- Tables of version 5 -----------------------------------------------------------------------

// An entry format: a count byte and that many (content type, form) ULEB128 pairs.
I32 _ReadEntryFormat(CURSOR* pHdr, U8* pCount, U64** ppaTypes, U64** ppaForms) {
  *pCount = _ReadByte(pHdr);
  *ppaTypes = (U64*)_AllocArray(*pCount, sizeof(U64));
  *ppaForms = (U64*)_AllocArray(*pCount, sizeof(U64));
  if (*ppaTypes == nullptr || *ppaForms == nullptr) return DWARF_ERR_MEMORY;
  for (U32 i = 0; i < *pCount; ++i) {
    (*ppaTypes)[i] = _dwarf_read_uleb_cursor(pHdr);
    (*ppaForms)[i] = _dwarf_read_uleb_cursor(pHdr);
  }
  return pHdr->Error ? DWARF_ERR_LINE_SIZE : 0;
}

// An entry count; each entry takes at least one byte of the header.
I32 _ReadEntryCount(CURSOR* pHdr, U64* pCount) {
  *pCount = _dwarf_read_uleb_cursor(pHdr);
  return (pHdr->Error || *pCount > CURSOR_Left(pHdr)) ? DWARF_ERR_LINE_SIZE : 0;
}

// The text of a string form: DWARF_ERR_ARGUMENT when it cannot be looked up.
I32 _ReadFormText(const LINE_CTX* pCtx, CURSOR* pCur, U64 Form, LINE_FORMVAL* pVal) {
  const DWARF_LINE_SRC* pSrc = pCtx->pSrc;
  switch (Form) {
  case DW_FORM_string:
    pVal->sText = CURSOR_Text(pCur);
    return pCur->Error ? DWARF_ERR_LINE_SIZE : 0;
  case DW_FORM_strp:
  case DW_FORM_line_strp: {
    U64 Offset = pSrc->pfRead(pCur, pCtx->OffsetSize);
    if (pCur->Error) return DWARF_ERR_LINE_SIZE;
    pVal->sText = Form == DW_FORM_strp ? _SectionText(pSrc->pStr, pSrc->StrSize, Offset)
                                       : _SectionText(pSrc->pLineStr, pSrc->LineStrSize, Offset);
    return pVal->sText != nullptr ? 0 : DWARF_ERR_ARGUMENT;
  }
  default: { // DW_FORM_strx, DW_FORM_strx1 to DW_FORM_strx4
    U64 Index = Form == DW_FORM_strx ? _dwarf_read_uleb_cursor(pCur)
                                     : pSrc->pfRead(pCur, (U32)(Form - DW_FORM_strx1 + 1));
    if (pCur->Error) return DWARF_ERR_LINE_SIZE;
    if (pSrc->pfStrx == nullptr || pSrc->pfStrx(pSrc->pStrxArg, Index, &pVal->sText) != 0 ||
        pVal->sText == nullptr) {
      return DWARF_ERR_ARGUMENT;
    }
    return 0;
  }
  }
}

// One value in its form, by the form's size rule; WantText asks for the text of a path form.
// DWARF_ERR_LINE_SIZE for a value that does not fit, a form whose size is unknown or whose value
// lies outside the entry, or an address size that cannot be read.
I32 _ReadFormValue(const LINE_CTX* pCtx, CURSOR* pCur, U64 Form, bool WantText,
                   LINE_FORMVAL* pVal) {
  *pVal = LINE_FORMVAL{};
  if (WantText && _IsKeptForm(DW_LNCT_path, Form)) return _ReadFormText(pCtx, pCur, Form, pVal);
  DWARF_FORM_INFO Info = _dwarf_form_info(Form > DWARF_FORM_LAST ? 0 : (U32)Form);
  U32 AddressSize = pCtx->pInfo->AddressSize;
  if (Info.Rule == DWARF_FR_INVALID || Info.Rule == DWARF_FR_INDIRECT ||
      Form == DW_FORM_implicit_const) {
    return DWARF_ERR_LINE_SIZE;
  }
  if (Info.Rule == DWARF_FR_ADDR && AddressSize != 1 && AddressSize != 2 && AddressSize != 4 &&
      AddressSize != 8) {
    return DWARF_ERR_LINE_SIZE;
  }
  DWARF_FORM_SIZES Sizes = {AddressSize, pCtx->OffsetSize, pCtx->OffsetSize};
  _dwarf_form_read_value(pCur, pCtx->pSrc->pfRead, Sizes, Info, &pVal->Value);
  return pCur->Error ? DWARF_ERR_LINE_SIZE : 0;
}

// directories: every entry, every pair of the format; only the path is kept.
I32 _dwarf_lineno_add_include_dir_name_dwarf5(LINE_CTX* pCtx, CURSOR* pHdr, U64 Index) {
  DWARF_LINEINFO* pInfo = pCtx->pInfo;
  for (U32 i = 0; i < pInfo->DirFormatCount; ++i) {
    LINE_FORMVAL Val;
    bool IsPath = pInfo->paDirFormatTypes[i] == DW_LNCT_path;
    I32 r = _ReadFormValue(pCtx, pHdr, pInfo->paDirFormatForms[i], IsPath, &Val);
    if (r != 0) return r;
    if (IsPath && Val.sText != nullptr) {
      pInfo->pasDirNames[Index] = Val.sText;
      pInfo->paDirNameLengths[Index] = (U16)strnlen(Val.sText, 0xFFFF);
    }
  }
  return 0;
}

I32 _dwarf_lineno_init_include_directories_dwarf5(LINE_CTX* pCtx, CURSOR* pHdr) {
  DWARF_LINEINFO* pInfo = pCtx->pInfo;
  I32 r = _ReadEntryFormat(pHdr, &pInfo->DirFormatCount, &pInfo->paDirFormatTypes,
                           &pInfo->paDirFormatForms);
  U64 Num = 0;
  if (r == 0) r = _ReadEntryCount(pHdr, &Num);
  if (r != 0) return r;
  pInfo->pasDirNames = (const char**)_AllocArray(Num, sizeof(const char*));
  pInfo->paDirNameLengths = (U16*)_AllocArray(Num, sizeof(U16));
  if (pInfo->pasDirNames == nullptr || pInfo->paDirNameLengths == nullptr) return DWARF_ERR_MEMORY;
  pInfo->DirCount = Num;
  for (U64 i = 0; i < Num && r == 0; ++i)
    r = _dwarf_lineno_add_include_dir_name_dwarf5(pCtx, pHdr, i);
  return r;
}

// Keeps one value of a file entry by its content type.
void _KeepFileValue(DWARF_LINEFILE* pFile, U64 Type, U64 Form, const LINE_FORMVAL& Val) {
  if (!_IsKeptForm(Type, Form)) return; // read past; the field keeps 0
  switch (Type) {
  case DW_LNCT_path:
    pFile->sName = Val.sText;
    break;
  case DW_LNCT_directory_index:
    pFile->DirIndex = Val.Value;
    break;
  case DW_LNCT_timestamp:
    pFile->ModTime = Val.Value;
    break;
  case DW_LNCT_size:
    pFile->Size = Val.Value;
    break;
  default:
    break;
  }
}

// One file entry: every pair of the format. An entry without a path keeps an empty name, so
// that the file numbers of the program still match the table.
I32 _ReadFileEntry5(LINE_CTX* pCtx, CURSOR* pHdr, DWARF_LINEFILE* pFile) {
  DWARF_LINEINFO* pInfo = pCtx->pInfo;
  for (U32 i = 0; i < pInfo->FileFormatCount; ++i) {
    LINE_FORMVAL Val;
    U64 Type = pInfo->paFileFormatTypes[i];
    U64 Form = pInfo->paFileFormatForms[i];
    I32 r = _ReadFormValue(pCtx, pHdr, Form, Type == DW_LNCT_path, &Val);
    if (r != 0) return r;
    _KeepFileValue(pFile, Type, Form, Val);
  }
  if (pFile->sName == nullptr) pFile->sName = "";
  return 0;
}

I32 _dwarf_lineno_init_file_list_dwarf5(LINE_CTX* pCtx, CURSOR* pHdr) {
  DWARF_LINEINFO* pInfo = pCtx->pInfo;
  I32 r = _ReadEntryFormat(pHdr, &pInfo->FileFormatCount, &pInfo->paFileFormatTypes,
                           &pInfo->paFileFormatForms);
  U64 Num = 0;
  if (r == 0) r = _ReadEntryCount(pHdr, &Num);
  for (U64 i = 0; i < Num && r == 0; ++i) {
    DWARF_LINEFILE* pFile = (DWARF_LINEFILE*)calloc(1, sizeof(DWARF_LINEFILE));
    if (pFile == nullptr) return DWARF_ERR_MEMORY;
    r = _ReadFileEntry5(pCtx, pHdr, pFile);
    if (r != 0) {
      _dwarf_lineno_free_file(pFile);
      return r;
    }
    r = _dwarf_lineno_append_file(pInfo, pFile, pCtx->pSrc);
  }
  return r;
}

// The directory and file tables of the header's version; they must end where the header does.
I32 _ReadTables(LINE_CTX* pCtx, CURSOR* pHdr) {
  I32 r;
  if (pCtx->pInfo->Version >= 5) {
    r = _dwarf_lineno_init_include_directories_dwarf5(pCtx, pHdr);
    if (r == 0) r = _dwarf_lineno_init_file_list_dwarf5(pCtx, pHdr);
  } else {
    r = _dwarf_lineno_init_include_directories(pCtx->pInfo, pHdr);
    if (r == 0) r = _dwarf_lineno_init_file_list(pCtx, pHdr);
  }
  if (r == 0 && (pHdr->Error || pHdr->pPos != pHdr->pEnd)) r = DWARF_ERR_LINE_SIZE;
  return r;
}

// ---- Full paths ------------------------------------------------------------------------------

// Directory and compilation directory parts of a file entry's full path (each may be null).
void _PathParts(const DWARF_LINEINFO* pInfo, const DWARF_LINEFILE* pFile,
                const DWARF_LINE_SRC* pSrc, const char** psDir, const char** psCompDir) {
  *psDir = nullptr;
  *psCompDir = nullptr;
  if (pInfo->Version >= 5) {
    // Directory 0 is the compilation directory itself: it is not joined twice.
    *psDir = pInfo->pasDirNames[pFile->DirIndex];
    if (pSrc->sCompDir != nullptr && pFile->DirIndex != 0) *psCompDir = pInfo->pasDirNames[0];
  } else {
    if (pFile->DirIndex != 0) *psDir = pInfo->pasDirNames[pFile->DirIndex - 1];
    *psCompDir = pSrc->sCompDir;
  }
  if (*psDir != nullptr && (*psDir)[0] == 0) *psDir = nullptr;
  if (*psCompDir != nullptr && (*psCompDir)[0] == 0) *psCompDir = nullptr;
  if (*psDir != nullptr && !_dwarf_path_is_relative(*psDir, _TextLen(*psDir))) {
    *psCompDir = nullptr;
  }
}

I32 _MakeFullPath(const DWARF_LINEINFO* pInfo, DWARF_LINEFILE* pFile, const DWARF_LINE_SRC* pSrc) {
  if (!_dwarf_path_is_relative(pFile->sName, _TextLen(pFile->sName))) return 0;
  const char* sDir;
  const char* sCompDir;
  _PathParts(pInfo, pFile, pSrc, &sDir, &sCompDir);
  if (sDir == nullptr && sCompDir == nullptr) return 0;
  return _dwarf_path_join(sDir, _TextLen(sDir), sCompDir, _TextLen(sCompDir), pFile->sName,
                          _TextLen(pFile->sName), &pFile->sFullPath);
}

// Appends Len bytes of a part, after a "/" when something came before.
char* _AppendPart(char* p, char* pStart, const char* s, I32 Len) {
  if (s == nullptr || Len <= 0) return p;
  if (p != pStart) *p++ = '/';
  memcpy(p, s, (size_t)Len);
  return p + Len;
}

bool _IsBlank(char c) {
  return c == ' ';
}

bool _IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

} // namespace

// ---- Shared helpers ----------------------------------------------------------------------------

I32 _dwarf_lineno_read_file(CURSOR* pCur, DWARF_LINEFILE** ppFile) {
  *ppFile = nullptr;
  const char* sName = CURSOR_Text(pCur);
  U64 DirIndex = _dwarf_read_uleb_cursor(pCur);
  U64 ModTime = _dwarf_read_uleb_cursor(pCur);
  U64 Size = _dwarf_read_uleb_cursor(pCur);
  if (pCur->Error) return DWARF_ERR_LINE_SIZE;
  DWARF_LINEFILE* pFile = (DWARF_LINEFILE*)calloc(1, sizeof(DWARF_LINEFILE));
  if (pFile == nullptr) return DWARF_ERR_MEMORY;
  pFile->sName = sName;
  pFile->DirIndex = DirIndex;
  pFile->ModTime = ModTime;
  pFile->Size = Size;
  *ppFile = pFile;
  return 0;
}

I32 _dwarf_lineno_append_file(DWARF_LINEINFO* pInfo, DWARF_LINEFILE* pFile,
                              const DWARF_LINE_SRC* pSrc) {
  U64 Limit = pInfo->Version >= 5 ? pInfo->DirCount : pInfo->DirCount + 1;
  I32 r = pFile->DirIndex < Limit ? _MakeFullPath(pInfo, pFile, pSrc) : DWARF_ERR_LINE_DIR;
  if (pInfo->pLastFile != nullptr) {
    pInfo->pLastFile->pNext = pFile;
  } else {
    pInfo->pFirstFile = pFile;
  }
  pInfo->pLastFile = pFile;
  ++pInfo->FileCount;
  return r;
}

void _dwarf_lineno_free_file(DWARF_LINEFILE* pFile) {
  if (pFile == nullptr) return;
  free(pFile->sFullPath);
  free(pFile);
}

// ---- Table -----------------------------------------------------------------------------------

I32 _dwarf_lineno_parse(const DWARF_LINE_SRC* pSrc, U64 Offset, DWARF_LINEINFO** ppInfo,
                        I32* pStep) {
  *ppInfo = nullptr;
  *pStep = DWARF_LINE_STEP_HEADER;
  if (pSrc == nullptr || pSrc->pLine == nullptr || pSrc->pfRead == nullptr)
    return DWARF_ERR_ARGUMENT;
  LINE_CTX Ctx = {pSrc, nullptr, 4};
  CURSOR Unit;
  U64 Length = 0;
  I32 r = _ReadUnitLength(pSrc, Offset, &Unit, &Ctx.OffsetSize, &Length);
  if (r != 0) return r;
  Ctx.pInfo = (DWARF_LINEINFO*)calloc(1, sizeof(DWARF_LINEINFO));
  if (Ctx.pInfo == nullptr) return DWARF_ERR_MEMORY;
  Ctx.pInfo->UnitLength = Length;
  CURSOR Hdr;
  r = _ReadHeaderStart(&Ctx, &Unit, &Hdr);
  if (r == 0) r = _ReadHeaderFields(Ctx.pInfo, &Hdr);
  if (r == 0) {
    *pStep = DWARF_LINE_STEP_TABLES;
    r = _ReadTables(&Ctx, &Hdr);
  }
  if (r == 0) {
    *pStep = DWARF_LINE_STEP_PROGRAM;
    Ctx.pInfo->ProgramOffset = (U64)(Unit.pPos - pSrc->pLine);
    Ctx.pInfo->ProgramSize = (U64)(Unit.pEnd - Unit.pPos);
    Ctx.pInfo->ProgramAddrSize = pSrc->AddrSize;
    r = _dwarf_lineno_run_program(Ctx.pInfo, pSrc, &Unit);
  }
  if (r != 0) {
    _dwarf_lineno_release(Ctx.pInfo);
    return r;
  }
  *ppInfo = Ctx.pInfo;
  return 0;
}

void _dwarf_lineno_release(DWARF_LINEINFO* pInfo) {
  if (pInfo == nullptr) return;
  for (DWARF_LINEFILE* p = pInfo->pFirstFile; p != nullptr;) {
    DWARF_LINEFILE* pNext = p->pNext;
    _dwarf_lineno_free_file(p);
    p = pNext;
  }
  _dwarf_lineno_free_rows(pInfo);
  void* apArrays[] = {pInfo->paStdOpcodeLengths, pInfo->pasDirNames,      pInfo->paDirNameLengths,
                      pInfo->paDirFormatTypes,   pInfo->paDirFormatForms, pInfo->paFileFormatTypes,
                      pInfo->paFileFormatForms,  pInfo->papRows,          pInfo->pasFiles,
                      (void*)pInfo->papFileIndex};
  for (void* p : apArrays)
    free(p);
  free(pInfo);
}

// ---- Paths -----------------------------------------------------------------------------------

I32 _dwarf_path_is_relative(const char* sPath, I32 Len) {
  if (sPath == nullptr || Len <= 0 || sPath[0] == 0) return 0;
  if (sPath[0] == '.') return 1;
  if (sPath[0] == '/' || sPath[0] == '\\') return 0;
  const char* pColon = (const char*)memchr(sPath, ':', (size_t)Len);
  if (pColon != nullptr && pColon > sPath && _IsDriveLetter(pColon[-1])) {
    const char* p = sPath;
    while (p < pColon - 1 && _IsBlank(*p))
      ++p;
    if (p == pColon - 1) return 0;
  }
  return 1;
}

I32 _dwarf_path_join(const char* sDir, I32 DirLen, const char* sCompDir, I32 CompDirLen,
                     const char* sName, I32 NameLen, char** psOut) {
  *psOut = nullptr;
  size_t Size = 3; // two separators and the NUL
  if (sCompDir != nullptr && CompDirLen > 0) Size += (size_t)CompDirLen;
  if (sDir != nullptr && DirLen > 0) Size += (size_t)DirLen;
  if (sName != nullptr && NameLen > 0) Size += (size_t)NameLen;
  char* pOut = (char*)malloc(Size);
  if (pOut == nullptr) return DWARF_ERR_MEMORY;
  char* p = _AppendPart(pOut, pOut, sCompDir, CompDirLen);
  p = _AppendPart(p, pOut, sDir, DirLen);
  p = _AppendPart(p, pOut, sName, NameLen);
  *p = 0;
  *psOut = pOut;
  return 0;
}

// ELF parser, file level: the file table, busy flags and current file, opening and closing,
// file-level queries and the access methods through which the DWARF library reads the file.

#include "elf/elfp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cursor.h"
#include "core/log.h"
#include "elf/elfmsg.h"
#include "elf/elfp_priv.h"

namespace {

ELFP_PROGRAM_FILE_FUNC* _pfGetProgramFile = nullptr; // the symbol database's program file

ELF_FILE* _apFiles[ELF_MAX_FILES]; // the file table
U8 _bOpening;                      // set while ELFP_Open runs
U8 _bClosing;                      // set while ELFP_CloseFile runs
ELF_FILE* _pCurFile;               // the file most recently passed to ELFP_Open
const char* _sOpenPath;            // the path of the open that runs
U64 _OpenCount = 0x10000;          // open stamps so far; the first file gets 65,537

void _SetCurFile(ELF_FILE* pFile) {
  _pCurFile = pFile;
  LOG_SetParserFile(pFile);
}

I32 _FindFreeSlot() {
  for (I32 i = 0; i < ELF_MAX_FILES; ++i) {
    if (_apFiles[i] == nullptr) return i;
  }
  return -1;
}

void _Discard(ELF_FILE* pFile) {
  if (pFile == nullptr) return;
  _ELFP_FreeTypeTexts(pFile);
  _dwarf_arena_free(&pFile->Arena);
  _ELFP_DetachFile(pFile);
  free(pFile);
}

// A new record with the file open for reading (steps 3 to 8 of the open); null after its
// message. The file's bytes are read as they are needed.
ELF_FILE* _AttachFile(const char* sPath) {
  ELF_FILE* pFile = (ELF_FILE*)calloc(1, sizeof(ELF_FILE));
  if (pFile == nullptr) {
    _ELFP_ReportError(ELFP_MSG_OUT_OF_MEMORY);
    return nullptr;
  }
  if (_ELFP_AttachFile(pFile, sPath) == 0) return pFile;
  free(pFile);
  return nullptr;
}

void _InitFileRecord(ELF_FILE* pFile) {
  pFile->StrtabIndex = -1;
  pFile->SymtabIndex = -1;
  pFile->SymtabShndxIndex = -1;
  pFile->DebugInfoIndex = -1;
  pFile->DebugTypesIndex = -1;
  pFile->SectNameIndex = -1;
}

// Step 10 of the open: header, program headers, section headers, symbol tables.
I32 _ReadTables(ELF_FILE* pFile) {
  if (_ELFP_ReadElfHeader(pFile) < 0) return -1;
  if (_ELFP_ReadProgramHdrs(pFile) < 0) return -1;
  if (_ELFP_ReadSectionHdrs(pFile) < 0) return -1;
  return _ELFP_ReadSymTables(pFile);
}

// Step 12 of the open: debug information in the file's own arena. A failure here does not
// fail the open.
void _LoadDebugInfo(ELF_FILE* pFile) {
  _dwarf_arena_select(&pFile->Arena);
  _ELFP_LoadDebugInfo(pFile);
}

// Sets a busy flag for its lifetime, so that every exit of an open clears it.
class CBusyGuard {
public:
  explicit CBusyGuard(U8* pFlag) : m_pFlag(pFlag) { *m_pFlag = 1; }
  ~CBusyGuard() { *m_pFlag = 0; }
  CBusyGuard(const CBusyGuard&) = delete;
  CBusyGuard& operator=(const CBusyGuard&) = delete;

private:
  U8* m_pFlag;
};

} // namespace

// ---- Shared helpers ---------------------------------------------------------------------------

bool _ELFP_IsKnown(const ELF_FILE* pFile) {
  return ELFP_GetFileSlot(pFile) >= 0;
}

bool _ELFP_IsBigEndian(const ELF_FILE* pFile) {
  return pFile->aIdent[EI_DATA] == ELFDATA2MSB;
}

U64 _ELFP_LoadValue(const ELF_FILE* pFile, const U8* pBytes, U32 Size) {
  if (Size != 1 && Size != 2 && Size != 4 && Size != 8) return 0;
  return CURSOR_Load(pBytes, Size, _ELFP_IsBigEndian(pFile));
}

U32 _ELFP_CodeAlign(const ELF_FILE* pFile) {
  return pFile != nullptr && pFile->pEhdr != nullptr && pFile->pEhdr->e_machine == EM_ARM ? 2 : 1;
}

U64 _ELFP_AlignDown(const ELF_FILE* pFile, U64 Value) {
  const U32 Align = _ELFP_CodeAlign(pFile);
  return Align <= 1 ? Value : Value - Value % Align;
}

U64 _ELFP_ClipSize(U64 Addr, U64 Size) {
  U64 Room = ~0ull - Addr;
  return Size < Room ? Size : Room;
}

void* _ELFP_Alloc(ELF_FILE* pFile, U64 Size) {
  return _dwarf_arena_alloc(&pFile->Arena, Size);
}

const char* _ELFP_OpenPath() {
  return _bOpening && _sOpenPath != nullptr ? _sOpenPath : "";
}

// ---- Parser-wide state --------------------------------------------------------------------------

ELF_FILE* ELFP_GetCurFile() {
  return _pCurFile;
}

void ELFP_SetCurFile(ELF_FILE* pFile) {
  _SetCurFile(pFile);
}

bool ELFP_IsBusy() {
  return _bOpening || _bClosing;
}

I32 ELFP_GetFileSlot(const ELF_FILE* pFile) {
  if (pFile == nullptr) return -1;
  for (I32 i = 0; i < ELF_MAX_FILES; ++i) {
    if (_apFiles[i] == pFile) return i;
  }
  return -1;
}

ELF_FILE* ELFP_GetSlotFile(I32 Slot) {
  return (Slot >= 0 && Slot < ELF_MAX_FILES) ? _apFiles[Slot] : nullptr;
}

ELFP_PROGRAM_FILE_FUNC* ELFP_SetProgramFileFunc(ELFP_PROGRAM_FILE_FUNC* pfGetProgramFile) {
  ELFP_PROGRAM_FILE_FUNC* pfPrevious = _pfGetProgramFile;
  _pfGetProgramFile = pfGetProgramFile;
  return pfPrevious;
}

ELF_FILE* ELFP_GetProgramFile() {
  return _pfGetProgramFile ? _pfGetProgramFile() : nullptr;
}

U64 ELFP_GetGeneration() {
  return _ELFP_IsFileOpen(_pCurFile) ? _pCurFile->OpenStamp : 0x10000;
}

bool _ELFP_IsFileOpen(const ELF_FILE* pFile) {
  if (pFile == nullptr || ELFP_IsBusy()) return false;
  return _ELFP_IsKnown(pFile) && pFile->IsOpen == 1;
}

// ---- Open and close -----------------------------------------------------------------------------

namespace {

// Steps 1 to 12 of the open up to the end of the busy phase; null after its message.
ELF_FILE* _OpenFile(const char* sPath, bool LoadDebugInfo) {
  CBusyGuard Busy(&_bOpening);
  _sOpenPath = sPath;
  I32 Slot = _FindFreeSlot();
  if (Slot < 0) {
    _ELFP_ReportError(ELFP_MSG_TOO_MANY_FILES);
    return nullptr;
  }
  ELF_FILE* pFile = _AttachFile(sPath);
  if (pFile == nullptr) return nullptr;
  _InitFileRecord(pFile);
  _apFiles[Slot] = pFile;
  _SetCurFile(pFile);
  pFile->OpenStamp = ++_OpenCount;
  if (_ReadTables(pFile) < 0) {
    ELFP_CloseFile(pFile);
    return nullptr;
  }
  if (LoadDebugInfo) _LoadDebugInfo(pFile);
  pFile->IsOpen = 1;
  return pFile;
}

} // namespace

ELF_FILE* ELFP_Open(const char* sPath, bool LoadDebugInfo) {
  ELF_FILE* pFile = _OpenFile(sPath, LoadDebugInfo);
  if (pFile == nullptr || !LoadDebugInfo) return pFile;
  // Names in the relocation rules now refer to this file; the address tables use them.
  _ELFP_ResolveRelocations();
  _ELFP_BuildPostOpenTables(pFile);
  return pFile;
}

void ELFP_Close(ELF_FILE* pFile) {
  if (!_ELFP_IsFileOpen(pFile)) return;
  ELFP_CloseFile(pFile);
}

void ELFP_CloseFile(ELF_FILE* pFile) {
  I32 Slot = ELFP_GetFileSlot(pFile);
  if (Slot < 0) return;
  _bClosing = 1;
  _ELFP_FreePostOpenTables(pFile);
  _ELFP_FreeDebugInfo(pFile);
  if (_dwarf_arena_selected() == &pFile->Arena) _dwarf_arena_select(nullptr);
  _apFiles[Slot] = nullptr;
  if (_pCurFile == pFile) _SetCurFile(nullptr);
  _Discard(pFile);
  _bClosing = 0;
}

void _ELFP_FreePostOpenTables(ELF_FILE* pFile) {
  free(pFile->paSegInfos);
  free(pFile->paCodeSections);
  free(pFile->paDataSections);
  pFile->paSegInfos = nullptr;
  pFile->paCodeSections = nullptr;
  pFile->paDataSections = nullptr;
  pFile->NumSegInfos = 0;
  pFile->ImageSegCache = 0;
  pFile->pImageSegBytes = nullptr;
  pFile->NumCodeSections = 0;
  pFile->NumDataSections = 0;
  pFile->SymAddrEnd = 0;
}

// ---- File-level queries -------------------------------------------------------------------------

U8* ELFP_GetFileData(const ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile) || pFile->pEhdr == nullptr) return nullptr;
  return _ELFP_LoadFileBytes(pFile);
}

U8 ELFP_GetFileClass(const ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile) || pFile->pEhdr == nullptr) return 0;
  return pFile->pEhdr->e_ident[EI_CLASS];
}

I32 ELFP_GetByteOrder(const ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile) || pFile->pEhdr == nullptr) return 2;
  U8 Data = pFile->pEhdr->e_ident[EI_DATA];
  if (Data == ELFDATA2LSB) return 0;
  return Data == ELFDATA2MSB ? 1 : 2;
}

U16 ELFP_GetMachine() {
  ELF_FILE* pFile = ELFP_GetProgramFile();
  if (!_ELFP_IsKnown(pFile) || pFile->pEhdr == nullptr) return 0;
  return pFile->pEhdr->e_machine;
}

bool ELFP_GetHeader32(const ELF_FILE* pFile, U8* pOut) {
  if (!_ELFP_IsKnown(pFile) || pFile->pEhdr == nullptr) return false;
  const Elf64_Ehdr& h = *pFile->pEhdr;
  if (h.e_ident[EI_CLASS] != ELFCLASS32) return false;
  const bool Big = h.e_ident[EI_DATA] == ELFDATA2MSB;
  U32 Pos = EI_NIDENT;
  const auto Put = [&](U64 Value, U32 Size) {
    for (U32 i = 0; i < Size; i++)
      pOut[Pos + i] = (U8)(Value >> (8 * (Big ? Size - 1 - i : i)));
    Pos += Size;
  };
  memcpy(pOut, h.e_ident, EI_NIDENT);
  Put(h.e_type, 2);
  Put(h.e_machine, 2);
  Put(h.e_version, 4);
  Put(h.e_entry, 4);
  Put(h.e_phoff, 4);
  Put(h.e_shoff, 4);
  Put(h.e_flags, 4);
  Put(h.e_ehsize, 2);
  Put(h.e_phentsize, 2);
  Put(h.e_phnum, 2);
  Put(h.e_shentsize, 2);
  Put(h.e_shnum, 2);
  Put(h.e_shstrndx, 2);
  return Pos == ELFP_HEADER32_SIZE;
}

U64 ELFP_GetEntryPoint(const ELF_FILE* pFile) {
  if (!_ELFP_IsFileOpen(pFile)) return ~0ull;
  U64 Entry = pFile->pEhdr->e_entry;
  return Entry == ~0ull ? Entry : _ELFP_AlignDown(pFile, Entry);
}

const char* ELFP_GetDebugSectionName(I32 Id) {
  return _dwarf_sect_name(Id);
}

// ---- Access methods of the DWARF library --------------------------------------------------------

const DWARF_ACCESS_METHODS ELFP_DwarfAccessMethods = {
    _ELFP_DwarfGetSectionInfo, _ELFP_DwarfGetByteOrder,    _ELFP_DwarfGetPointerSize,
    _ELFP_DwarfGetPointerSize, _ELFP_DwarfGetSectionCount, _ELFP_DwarfLoadSection,
};

const DWARF_HOST ELFP_DwarfHost = {&ELFP_DwarfAccessMethods, _ELFP_OnDwarfError, &ELFP_MsgArgs};

namespace {

// The library's reports made without a handle reach the parser's handler from start-up on.
[[maybe_unused]] const bool _bLibErrorHandlerSet =
    (dwarf_set_lib_error_handler(_ELFP_OnDwarfError, &ELFP_MsgArgs), true);

} // namespace

I32 _ELFP_DwarfGetSectionInfo(ELF_FILE* pFile, U16 Index, DWARF_SECTION_INFO* pInfo,
                              DWARF_ERROR_CODE* pError) {
  if (Index >= ELFP_GetNumSections(pFile) || pInfo == nullptr) {
    if (pError) *pError = DWARF_ERR_ELF;
    return 1;
  }
  pInfo->Addr = ELFP_GetSectionRelocAddr(pFile, Index);
  // Known from the header: the bytes themselves are read when the library loads the section.
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, Index);
  bool HasBytes = p->sh_type != SHT_NOBITS && _ELFP_InFile(pFile, p->sh_offset, p->sh_size);
  pInfo->Size = (pInfo->Addr == ~0ull || !HasBytes) ? 0 : ELFP_GetSectionSize(pFile, Index);
  pInfo->sName = ELFP_GetSectionName(pFile, Index);
  return 0;
}

I32 _ELFP_DwarfGetByteOrder(ELF_FILE* pFile) {
  return ELFP_GetByteOrder(pFile) == 1 ? 0 : 1;
}

U8 _ELFP_DwarfGetPointerSize(ELF_FILE* pFile) {
  return ELFP_GetFileClass(pFile) == ELFCLASS64 ? 8 : 4;
}

U64 _ELFP_DwarfGetSectionCount(ELF_FILE* pFile) {
  return ELFP_GetNumSections(pFile);
}

I32 _ELFP_DwarfLoadSection(ELF_FILE* pFile, U16 Index, U8** ppData, DWARF_ERROR_CODE* pError) {
  if (Index >= ELFP_GetNumSections(pFile) || ppData == nullptr) {
    if (pError) *pError = DWARF_ERR_ELF;
    return 1;
  }
  *ppData = ELFP_GetSectionData(pFile, Index);
  return 0;
}

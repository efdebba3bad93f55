// DWARF library handle: attaching the access methods the parser installed, the section scan,
// the string table, and the release of a handle through the readers' clean-ups.

#include "elf/dwarf/dwarf_debug.h"
#include "elf/dwarf/dwarf_frame.h"
#include "elf/dwarf/dwarf_loc.h"
#include "elf/dwarf/dwarf_macro.h"
#include "elf/dwarf/dwarf_ranges.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "elf/dwarf/dwarf.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_INIT_NO_ACCESS = 1,
  LOC_INIT_NO_SECTIONS,
  LOC_INIT_ALLOC,
  LOC_INIT_SECTION_INFO,
  LOC_LOAD_SECTION, // reported by _dwarf_load_section
  LOC_INIT_SPLIT,
  LOC_INIT_UNKNOWN,
  LOC_INIT_NO_ABBREV,
  LOC_INIT_NO_INFO,
  LOC_STRTAB_NO_STR,
  LOC_ELF_INIT_ALLOC = 15,
  LOC_PUBLIC_ARGUMENT,
  LOC_PUBLIC_ALLOC,
};

// Frame constants of a handle (register table size and the special register numbers).
const U16 FRAME_RULE_TABLE_SIZE = 515;
const U16 FRAME_SAME_VALUE = 1035;
const U16 FRAME_CFA_COLUMN = 1436;
const U16 FRAME_UNDEFINED_VALUE = 1034;

// Split-object sections: reported (code 41) and not used.
const char* const _asSplitSections[] = {
    ".debug_abbrev.dwo",      ".debug_info.dwo",  ".debug_line.dwo",
    ".debug_loclists.dwo",    ".debug_macro.dwo", ".debug_str.dwo",
    ".debug_str_offsets.dwo", ".debug_cu_index",  ".debug_tu_index",
};

// Standard sections of DWARF 2 to 4 that the library has no reader for (the name indexes that
// ".debug_names" replaced): ignored, not reported as unknown.
const char* const _asIgnoredSections[] = {".debug_pubnames", ".debug_pubtypes"};

const char DEBUG_PREFIX[] = ".debug";
const U64 MAX_SECTIONS = 0x10000; // sections the access methods can address

// What releases the records of one reader.
typedef void DWARF_CLEANUP_FUNC(DWARF_DEBUG* pDebug);

// The readers' clean-ups, in release order: units with their line tables and the abbreviation
// index first, then the tables of the other readers.
DWARF_CLEANUP_FUNC* const _apfCleanups[] = {
    _dwarf_info_cleanup,   _dwarf_frame_cleanup,   _dwarf_loclist_cleanup,
    _dwarf_ranges_cleanup, _dwarf_macinfo_release,
};

// The debug section id of a section name: >= 0 for a section the library reads, -1 for a name
// that is ignored, -DWARF_ERR_SPLIT_DWARF or -DWARF_ERR_UNKNOWN_SECTION for names it reports.
I32 _ClassifySection(const char* sName) {
  if (sName == nullptr) return -1;
  if (strncmp(sName, DEBUG_PREFIX, sizeof(DEBUG_PREFIX) - 1) != 0) {
    return strcmp(sName, _dwarf_sect_name(DWARF_SECT_EH_FRAME)) == 0 ? DWARF_SECT_EH_FRAME : -1;
  }
  for (I32 Id = 0; Id < DWARF_NUM_SECT_IDS; ++Id) {
    if (Id == DWARF_SECT_EH_FRAME || !_dwarf_sect_is_debug(Id)) continue;
    if (strcmp(sName, _dwarf_sect_name(Id)) == 0) return Id;
  }
  for (const char* sSplit : _asSplitSections) {
    if (strcmp(sName, sSplit) == 0) return -DWARF_ERR_SPLIT_DWARF;
  }
  for (const char* sIgnored : _asIgnoredSections) {
    if (strcmp(sName, sIgnored) == 0) return -1;
  }
  return -DWARF_ERR_UNKNOWN_SECTION;
}

void _SelectByteOrder(DWARF_DEBUG* pDebug, bool BigEndian) {
  pDebug->pfRead = BigEndian ? _dwarf_read_be_at : _dwarf_read_le_at;
  pDebug->pfDecode = BigEndian ? CURSOR_ReadBE : CURSOR_ReadLE;
}

// Fills the table entry of one section through the access methods; 0 or the method's code.
I32 _ReadSection(DWARF_DEBUG* pDebug, U16 Index) {
  DWARF_ACCESS* pAccess = pDebug->pAccess;
  DWARF_SECTION_INFO Info = {};
  DWARF_ERROR_CODE Error = DWARF_ERR_ELF;
  if (pAccess->pMethods->pfGetSectionInfo(pAccess->pObj, Index, &Info, &Error) != 0) {
    return _dwarf_report_error(pDebug, nullptr, Error, "_dwarf_consumer_init",
                               LOC_INIT_SECTION_INFO);
  }
  DWARF_SECTION* pSection = &pDebug->paSections[Index];
  pSection->Addr = Info.Addr;
  pSection->Size = Info.Size;
  pSection->sName = Info.sName;
  // Only the sections the library reads get bytes, and only when first asked for
  // (_dwarf_get_section): a section the work at hand never reads is not copied in. The others
  // keep no bytes.
  if (_ClassifySection(Info.sName) < 0) {
    pSection->Size = 0;
    pSection->Loaded = 1;
  }
  return 0;
}

void _EnterSection(DWARF_DEBUG* pDebug, U16 Index) {
  const char* sName = pDebug->paSections[Index].sName;
  I32 Id = _ClassifySection(sName);
  if (Id >= 0) {
    pDebug->aDebugSectionIndex[Id] = Index; // the last section of a name wins
  } else if (Id == -DWARF_ERR_SPLIT_DWARF) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_SPLIT_DWARF, "_dwarf_consumer_init", LOC_INIT_SPLIT,
                             sName, nullptr, nullptr);
  } else if (Id == -DWARF_ERR_UNKNOWN_SECTION) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_UNKNOWN_SECTION, "_dwarf_consumer_init",
                             LOC_INIT_UNKNOWN, sName, nullptr, nullptr);
  }
}

// Sections past the access methods' 16-bit index stay empty.
I32 _ScanSections(DWARF_DEBUG* pDebug) {
  U64 Count = pDebug->SectionCount < MAX_SECTIONS ? pDebug->SectionCount : MAX_SECTIONS;
  for (U64 i = 0; i < Count; ++i) {
    I32 Code = _ReadSection(pDebug, (U16)i);
    if (Code != 0) return Code;
    _EnterSection(pDebug, (U16)i);
  }
  return 0;
}

bool _HasEveryMethod(const DWARF_ACCESS_METHODS* p) {
  return p->pfGetSectionInfo && p->pfGetByteOrder && p->pfGetOffsetSize && p->pfGetPointerSize &&
         p->pfGetSectionCount && p->pfLoadSection;
}

void _SetFrameConstants(DWARF_DEBUG* pDebug) {
  pDebug->FrameRuleTableSize = FRAME_RULE_TABLE_SIZE;
  pDebug->FrameInitialRule = FRAME_SAME_VALUE;
  pDebug->FrameCfaColumn = FRAME_CFA_COLUMN;
  pDebug->FrameSameValue = FRAME_SAME_VALUE;
  pDebug->FrameUndefinedValue = FRAME_UNDEFINED_VALUE;
}

} // namespace

void _dwarf_load_section(const DWARF_DEBUG* pDebug, U64 Index) {
  DWARF_SECTION* pSection = &pDebug->paSections[Index];
  // One thread claims the load; the others wait for it to publish. No lock is held while the
  // access method or the error handler runs, so a handler may read sections itself.
  if (__atomic_exchange_n(&pSection->Claimed, 1, __ATOMIC_ACQ_REL) != 0) {
    while (!__atomic_load_n(&pSection->Loaded, __ATOMIC_ACQUIRE))
      std::this_thread::yield();
    return;
  }
  const DWARF_ACCESS* pAccess = pDebug->pAccess;
  DWARF_ERROR_CODE Error = DWARF_ERR_ELF;
  U8* pData = nullptr;
  bool Failed = pAccess == nullptr ||
                pAccess->pMethods->pfLoadSection(pAccess->pObj, (U16)Index, &pData, &Error) != 0;
  if (Failed) pData = nullptr;
  pSection->pData = pData;
  if (pData == nullptr) pSection->Size = 0; // nothing to read outside the image
  __atomic_store_n(&pSection->Loaded, 1, __ATOMIC_RELEASE);
  if (Failed) _dwarf_report_error(pDebug, nullptr, Error, "_dwarf_load_section", LOC_LOAD_SECTION);
}

// ---- Set-up -------------------------------------------------------------------------------------

I32 dwarf_elf_init(ELF_FILE* pFile, const DWARF_HOST* pHost, DWARF_DEBUG** ppDebug) {
  if (pFile == nullptr || pHost == nullptr || pHost->pMethods == nullptr || ppDebug == nullptr) {
    _dwarf_report_lib_error(nullptr, DWARF_ERR_ARGUMENT, "dwarf_elf_init", LOC_PUBLIC_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  DWARF_DEBUG* pDebug = (DWARF_DEBUG*)calloc(1, sizeof(DWARF_DEBUG));
  if (pDebug == nullptr) {
    _dwarf_report_lib_error(nullptr, DWARF_ERR_MEMORY, "_dwarf_alloc", LOC_PUBLIC_ALLOC);
    return DWARF_RES_ERROR;
  }
  pDebug->Mode = DWARF_MODE_READ;
  pDebug->pfErrorHandler = pHost->pfErrorHandler;
  pDebug->pErrorArg = pHost->pErrorArg;
  I32 Code = _dwarf_elf_init(pDebug, pFile, pHost->pMethods);
  if (Code == 0) Code = _dwarf_init(pDebug);
  if (Code != 0) {
    _dwarf_elf_release(pDebug);
    free(pDebug);
    return Code == DWARF_ERR_NO_DEBUG_INFO ? DWARF_RES_NO_ENTRY : DWARF_RES_ERROR;
  }
  *ppDebug = pDebug;
  return DWARF_RES_OK;
}

I32 _dwarf_elf_init(DWARF_DEBUG* pDebug, ELF_FILE* pFile, const DWARF_ACCESS_METHODS* pMethods) {
  if (pDebug == nullptr || pMethods == nullptr) return DWARF_ERR_ARGUMENT;
  DWARF_ACCESS* pAccess = (DWARF_ACCESS*)calloc(1, sizeof(DWARF_ACCESS));
  DWARF_ACCESS_METHODS* pCopy = (DWARF_ACCESS_METHODS*)calloc(1, sizeof(*pCopy));
  if (pAccess == nullptr || pCopy == nullptr) {
    free(pAccess);
    free(pCopy);
    _dwarf_report_lib_error(nullptr, DWARF_ERR_MEMORY, "_dwarf_elf_init", LOC_ELF_INIT_ALLOC);
    return DWARF_ERR_MEMORY;
  }
  *pCopy = *pMethods;
  pAccess->pObj = pFile;
  pAccess->pMethods = pCopy;
  pDebug->pAccess = pAccess;
  return 0;
}

I32 _dwarf_init(DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr) return DWARF_ERR_ARGUMENT;
  pDebug->pFirstCompileUnit = pDebug->pLastCompileUnit = nullptr;
  pDebug->pFirstTypeUnit = pDebug->pLastTypeUnit = nullptr;
  I32 Code = _dwarf_consumer_init(pDebug);
  if (Code == 0) Code = _dwarf_strtab_init(pDebug);
  if (Code != 0) _dwarf_consumer_cleanup(pDebug);
  return Code;
}

I32 _dwarf_consumer_init(DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr) return DWARF_ERR_ARGUMENT;
  DWARF_ACCESS* pAccess = pDebug->pAccess;
  if (pAccess == nullptr || pAccess->pMethods == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "_dwarf_consumer_init",
                               LOC_INIT_NO_ACCESS);
  }
  const DWARF_ACCESS_METHODS* pMethods = pAccess->pMethods;
  if (!_HasEveryMethod(pMethods)) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "_dwarf_consumer_init",
                               LOC_INIT_NO_ACCESS);
  }
  _SelectByteOrder(pDebug, pMethods->pfGetByteOrder(pAccess->pObj) == 0);
  pDebug->PointerSize = pMethods->pfGetPointerSize(pAccess->pObj);
  pDebug->OffsetSize = pMethods->pfGetOffsetSize(pAccess->pObj);
  pDebug->SectionCount = (U32)pMethods->pfGetSectionCount(pAccess->pObj);
  if (pDebug->SectionCount == 0) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_NO_DEBUG_INFO, "_dwarf_consumer_init",
                               LOC_INIT_NO_SECTIONS);
  }
  pDebug->paSections = (DWARF_SECTION*)calloc(pDebug->SectionCount, sizeof(DWARF_SECTION));
  if (pDebug->paSections == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, "_dwarf_consumer_init",
                               LOC_INIT_ALLOC);
  }
  for (I64& Index : pDebug->aDebugSectionIndex)
    Index = -1;
  I32 Code = _ScanSections(pDebug);
  if (Code != 0) return Code;
  if (_dwarf_get_section(pDebug, DWARF_SECT_DEBUG_ABBREV) == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_NO_DEBUG_INFO, "_dwarf_consumer_init",
                               LOC_INIT_NO_ABBREV);
  }
  pDebug->pInfoSection = _dwarf_get_section(pDebug, DWARF_SECT_DEBUG_INFO);
  if (pDebug->pInfoSection == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_NO_DEBUG_INFO, "_dwarf_consumer_init",
                               LOC_INIT_NO_INFO);
  }
  pDebug->pTypesSection = _dwarf_get_section(pDebug, DWARF_SECT_DEBUG_TYPES);
  _SetFrameConstants(pDebug);
  return 0;
}

I32 _dwarf_strtab_init(DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr) return DWARF_ERR_ARGUMENT;
  DWARF_SECTION* pStr = _dwarf_get_section(pDebug, DWARF_SECT_DEBUG_STR);
  if (pStr == nullptr) {
    pDebug->pStringTable = nullptr;
    pDebug->StringTableCapacity = pDebug->StringTableSize = 0;
    _dwarf_report_error_args(pDebug, DWARF_ERR_NO_SECTION, "_dwarf_strtab_init", LOC_STRTAB_NO_STR,
                             _dwarf_sect_name(DWARF_SECT_DEBUG_STR), nullptr, nullptr);
    return 0;
  }
  pDebug->pStringTable = pStr->pData;
  pDebug->StringTableCapacity = pDebug->StringTableSize = pStr->Size;
  return 0;
}

void _dwarf_consumer_cleanup(DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr) return;
  for (DWARF_CLEANUP_FUNC* pfCleanup : _apfCleanups)
    pfCleanup(pDebug);
  free(pDebug->paSections);
  pDebug->paSections = nullptr;
  pDebug->SectionCount = 0;
  pDebug->pInfoSection = nullptr;
  pDebug->pTypesSection = nullptr;
  pDebug->pStringTable = nullptr;
  pDebug->StringTableCapacity = pDebug->StringTableSize = 0;
  for (I64& Index : pDebug->aDebugSectionIndex)
    Index = -1;
}

void _dwarf_elf_release(DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr || pDebug->pAccess == nullptr) return;
  free(pDebug->pAccess->pMethods);
  free(pDebug->pAccess);
  pDebug->pAccess = nullptr;
}

void _dwarf_debug_free(DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr) return;
  _dwarf_consumer_cleanup(pDebug);
  _dwarf_elf_release(pDebug);
  free(pDebug);
}

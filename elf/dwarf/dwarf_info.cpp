// DWARF unit headers of ".debug_info" and ".debug_types": loading them one at a time or all at
// once, the iteration over compile units and type units, and their release.

#include "elf/dwarf/dwarf_info.h"

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf_codes.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_LOAD_ALLOC = 1,
  LOC_LOAD_LENGTH,
  LOC_LOAD_VERSION,
  LOC_LOAD_HEADER,
  LOC_NEXT_NO_CURRENT,
};

const U64 DWARF64_ESCAPE = 0xFFFFFFFF; // initial length that announces the 64-bit format
const U16 MIN_VERSION = 2;
const U16 MAX_VERSION = 5;
const U32 SIGNATURE_SIZE = 8;

// The list, cursor and read state of one kind of unit.
struct UNIT_KIND {
  DWARF_UNIT** ppFirst;    // head of the list
  DWARF_UNIT** ppLast;     // tail of the list
  DWARF_UNIT** ppCurrent;  // iteration cursor
  U32* pReadPos;           // offset of the next header to read
  I32* pLoaded;            // set once every header has been read
  DWARF_SECTION* pSection; // the kind's section, null when absent
};

UNIT_KIND _Kind(DWARF_DEBUG* pDebug, I32 IsInfo) {
  if (IsInfo) {
    return {&pDebug->pFirstCompileUnit, &pDebug->pLastCompileUnit, &pDebug->pCurrentCompileUnit,
            &pDebug->InfoReadPos,       &pDebug->InfoLoaded,       pDebug->pInfoSection};
  }
  return {&pDebug->pFirstTypeUnit, &pDebug->pLastTypeUnit, &pDebug->pCurrentTypeUnit,
          &pDebug->TypesReadPos,   &pDebug->TypesLoaded,   pDebug->pTypesSection};
}

// Copies N raw bytes from the cursor; false (cursor failed) when they are not all there.
bool _TakeBytes(CURSOR* pCur, U8* pOut, U32 N) {
  if (CURSOR_Left(pCur) < N) {
    pCur->Error = 1;
    pCur->pPos = pCur->pEnd;
    return false;
  }
  memcpy(pOut, pCur->pPos, N);
  pCur->pPos += N;
  return true;
}

// Header fields after the version: DWARF 5 unit type, address size and abbreviation offset
// with the fields of its unit type; earlier versions' abbreviation offset and address size,
// and in ".debug_types" the type signature and type offset.
void _ReadHeaderFields(DWARF_DEBUG* pDebug, CURSOR* pCur, DWARF_UNIT* pUnit) {
  DWARF_READ_CURSOR_FUNC* pfDecode = pDebug->pfDecode;
  bool HasTypeFields = false;
  if (pUnit->Version >= 5) {
    pUnit->UnitType = (U8)pfDecode(pCur, 1);
    pUnit->AddressSize = (U8)pfDecode(pCur, 1);
    pUnit->AbbrevOffset = pfDecode(pCur, pUnit->OffsetSize);
    HasTypeFields = pUnit->UnitType == DW_UT_type || pUnit->UnitType == DW_UT_split_type;
    if (pUnit->UnitType == DW_UT_skeleton || pUnit->UnitType == DW_UT_split_compile) {
      pUnit->UnitId = pfDecode(pCur, 8);
    }
  } else {
    pUnit->AbbrevOffset = pfDecode(pCur, pUnit->OffsetSize);
    pUnit->AddressSize = (U8)pfDecode(pCur, 1);
    HasTypeFields = !pUnit->IsInfo;
  }
  if (HasTypeFields) {
    _TakeBytes(pCur, pUnit->aTypeSignature, SIGNATURE_SIZE);
    pUnit->TypeOffset = pfDecode(pCur, pUnit->OffsetSize);
  }
}

// Reads the unit header at Pos. 0 with a new record; 1, 8 (the unit does not fit in the
// section, or its header does not fit in the unit) or 9 (unsupported version) after a report.
I32 _ReadUnit(DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U32 Pos, I32 IsInfo,
              DWARF_UNIT** ppUnit) {
  DWARF_UNIT* pUnit = (DWARF_UNIT*)calloc(1, sizeof(DWARF_UNIT));
  if (pUnit == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_MEMORY, "_dwarf_info_load",
                               LOC_LOAD_ALLOC);
  }
  pUnit->pDebug = pDebug;
  pUnit->IsInfo = IsInfo ? 1 : 0;
  pUnit->Offset = Pos;
  CURSOR Cur;
  CURSOR_Init(&Cur, pSection->pData + Pos, pSection->Size - Pos);
  U64 Length = pDebug->pfDecode(&Cur, 4);
  pUnit->OffsetSize = 4;
  if (Length == DWARF64_ESCAPE) {
    Length = pDebug->pfDecode(&Cur, 8);
    pUnit->OffsetSize = 8;
  }
  if (Cur.Error || Length > CURSOR_Left(&Cur)) {
    free(pUnit);
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_UNIT_SIZE, "_dwarf_info_load",
                               LOC_LOAD_LENGTH);
  }
  U32 HeaderPos = (U32)(Cur.pPos - pSection->pData);
  pUnit->Length = (U32)Length;
  pUnit->LengthSize = pUnit->OffsetSize == 8 ? 12 : 4;
  pUnit->NextOffset = HeaderPos + (U32)Length;
  Cur.pEnd = pSection->pData + pUnit->NextOffset; // the header lies inside its unit
  pUnit->Version = (U16)pDebug->pfDecode(&Cur, 2);
  if (!Cur.Error && (pUnit->Version < MIN_VERSION || pUnit->Version > MAX_VERSION)) {
    free(pUnit);
    return _dwarf_report_error_args(pDebug, DWARF_ERR_VERSION, "_dwarf_info_load", LOC_LOAD_VERSION,
                                    _dwarf_unit_text(Pos), nullptr, nullptr);
  }
  _ReadHeaderFields(pDebug, &Cur, pUnit);
  if (Cur.Error) {
    free(pUnit);
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_UNIT_SIZE, "_dwarf_info_load",
                               LOC_LOAD_HEADER);
  }
  pUnit->FirstDieOffset = (U64)(Cur.pPos - pSection->pData);
  *ppUnit = pUnit;
  return 0;
}

void _Append(const UNIT_KIND& Kind, DWARF_UNIT* pUnit) {
  if (*Kind.ppLast != nullptr) {
    (*Kind.ppLast)->pNext = pUnit;
  } else {
    *Kind.ppFirst = pUnit;
  }
  *Kind.ppLast = pUnit;
}

void _FreeUnits(DWARF_UNIT* pUnit) {
  while (pUnit != nullptr) {
    DWARF_UNIT* pNext = pUnit->pNext;
    if (pUnit->pLineInfo != nullptr) _dwarf_lineno_release(pUnit->pLineInfo);
    free(pUnit);
    pUnit = pNext;
  }
}

void _ResetKind(const UNIT_KIND& Kind) {
  _FreeUnits(*Kind.ppFirst);
  *Kind.ppFirst = *Kind.ppLast = *Kind.ppCurrent = nullptr;
  *Kind.pReadPos = 0;
  *Kind.pLoaded = 0;
}

I32 _First(DWARF_DEBUG* pDebug, I32 IsInfo) {
  if (pDebug == nullptr) return DWARF_ERR_ARGUMENT;
  UNIT_KIND Kind = _Kind(pDebug, IsInfo);
  if (*Kind.ppFirst == nullptr) {
    if (*Kind.pLoaded) return DWARF_ERR_NO_ENTRY;
    *Kind.pReadPos = 0;
    I32 Code = _dwarf_info_load(pDebug, 0, IsInfo);
    if (Code != 0) return Code;
    if (*Kind.ppFirst == nullptr) return DWARF_ERR_NO_ENTRY; // an empty section
  }
  *Kind.ppCurrent = *Kind.ppFirst;
  return 0;
}

I32 _Next(DWARF_DEBUG* pDebug, I32 IsInfo) {
  if (pDebug == nullptr) return DWARF_ERR_ARGUMENT;
  UNIT_KIND Kind = _Kind(pDebug, IsInfo);
  DWARF_UNIT* pCurrent = *Kind.ppCurrent;
  if (pCurrent == nullptr) {
    return _dwarf_report_error(pDebug, nullptr, DWARF_ERR_ARGUMENT, "_dwarf_info_next_cu",
                               LOC_NEXT_NO_CURRENT);
  }
  if (pCurrent->pNext == nullptr) {
    if (*Kind.pLoaded) {
      *Kind.ppCurrent = nullptr;
      return DWARF_ERR_NO_ENTRY;
    }
    I32 Code = _dwarf_info_load(pDebug, 0, IsInfo);
    if (Code != 0) return Code;
    if (pCurrent->pNext == nullptr) { // nothing more was there
      *Kind.ppCurrent = nullptr;
      return DWARF_ERR_NO_ENTRY;
    }
  }
  *Kind.ppCurrent = pCurrent->pNext;
  return 0;
}

} // namespace

I32 _dwarf_info_first_cu(DWARF_DEBUG* pDebug) {
  return _First(pDebug, 1);
}

I32 _dwarf_info_next_cu(DWARF_DEBUG* pDebug) {
  return _Next(pDebug, 1);
}

I32 _dwarf_info_first_tu(DWARF_DEBUG* pDebug) {
  return _First(pDebug, 0);
}

I32 _dwarf_info_next_tu(DWARF_DEBUG* pDebug) {
  return _Next(pDebug, 0);
}

I32 _dwarf_info_load(DWARF_DEBUG* pDebug, I32 LoadAll, I32 IsInfo) {
  if (pDebug == nullptr) return DWARF_ERR_ARGUMENT;
  UNIT_KIND Kind = _Kind(pDebug, IsInfo);
  if (*Kind.pLoaded) return 0;
  const DWARF_SECTION* pSection = Kind.pSection;
  if (pSection == nullptr) return DWARF_ERR_NO_ENTRY;
  while (*Kind.pReadPos < pSection->Size) {
    DWARF_UNIT* pUnit = nullptr;
    I32 Code = _ReadUnit(pDebug, pSection, *Kind.pReadPos, IsInfo, &pUnit);
    if (Code != 0) return Code; // the read position stays at the failing unit
    _Append(Kind, pUnit);
    *Kind.pReadPos = pUnit->NextOffset;
    if (!LoadAll) break;
  }
  if (*Kind.pReadPos >= pSection->Size) *Kind.pLoaded = 1;
  return 0;
}

void _dwarf_info_cleanup(DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr) return;
  _ResetKind(_Kind(pDebug, 1));
  _ResetKind(_Kind(pDebug, 0));
  _dwarf_abbrev_cache_reset();
}

DWARF_SECTION* _dwarf_unit_section(const DWARF_UNIT* pUnit) {
  if (pUnit == nullptr || pUnit->pDebug == nullptr) return nullptr;
  return pUnit->IsInfo ? pUnit->pDebug->pInfoSection : pUnit->pDebug->pTypesSection;
}

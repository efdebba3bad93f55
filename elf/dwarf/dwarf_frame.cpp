// DWARF call frame information: reading ".debug_frame" into CIE and FDE lists, the FDE of a
// PC, and the register table in force at a PC.
//
// Each entry is read through a cursor that ends where the entry's length says, and an entry
// must end inside the section; a field that does not fit gives code 15, and any entry that
// cannot be read makes the whole section unreadable.

#include "elf/dwarf/dwarf_frame.h"

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf_debug.h"

namespace {

// Reporting places.
enum : I32 {
  LOC_INIT_ARGUMENT = 1,
  LOC_INIT_ALLOC,
  LOC_INIT_HEADER,
  LOC_INIT_ID,
  LOC_CIE_ARGUMENT,
  LOC_CIE_HEADER,
  LOC_CIE_ALLOC,
  LOC_CIE_ID,
  LOC_CIE_VERSION,
  LOC_CIE_AUGMENTATION_TEXT,
  LOC_CIE_FIELDS,
  LOC_CIE_AUGMENTATION,
  LOC_FDE_ARGUMENT,
  LOC_FDE_HEADER,
  LOC_FDE_ALLOC,
  LOC_FDE_CIE_POINTER,
  LOC_FDE_CIE_ID,
  LOC_FDE_AUGMENTATION,
  LOC_V4_SIZE,
  LOC_V4_ADDRESS_SIZE,
  LOC_V4_SEGMENT_SIZE,
  LOC_AUGMENT_DATA,
  LOC_AUGMENT_CHAR,
  LOC_ENCODED_SIZE,
  LOC_ENCODED_FORMAT,
  LOC_LIST_ARGUMENT,
  LOC_LIST_NO_SECTION,
  LOC_LIST_EMPTY,
  LOC_AT_PC_ARGUMENT,
  LOC_AT_PC_NONE,
  LOC_TABLE_AUGMENTATION,
};

const U32 LENGTH_64 = 0xffffffff; // a 32-bit length of all ones announces the 64-bit format
const U8 ENCODING_OMIT = 0xff;    // pointer encoding: no value
const U8 ENCODING_PCREL = 0x10;   // pointer encoding application: relative to the value's place

// Pointer encoding formats (the low four bits).
enum : U8 {
  ENC_ABSPTR = 0x0,
  ENC_ULEB128 = 0x1,
  ENC_UDATA2 = 0x2,
  ENC_UDATA4 = 0x3,
  ENC_UDATA8 = 0x4,
  ENC_SLEB128 = 0x9,
  ENC_SDATA2 = 0xa,
  ENC_SDATA4 = 0xb,
  ENC_SDATA8 = 0xc,
};

// Where an entry lies in its section.
struct FRAME_ENTRY {
  U64 Start;      // offset of the length field
  U64 Length;     // the length field
  U32 OffsetSize; // 4 (32-bit format) or 8 (64-bit format)
  U64 End;        // offset just past the entry
  CURSOR Cur;     // the entry's bytes after the length field
};

I32 _Report(DWARF_DEBUG* pDebug, DWARF_ERROR_CODE Code, const char* sOperation, I32 Location) {
  return _dwarf_report_error(pDebug, nullptr, Code, sOperation, Location);
}

U64 _Pos(const DWARF_SECTION* pSection, const CURSOR* pCur) {
  return (U64)(pCur->pPos - pSection->pData);
}

// Reads the length field of the entry at Offset: 0, or 15 when it is 0, does not fit or claims
// more than the rest of the section.
I32 _ReadEntry(DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U64 Offset,
               FRAME_ENTRY* pEntry) {
  if (pSection->pData == nullptr || Offset >= pSection->Size) return DWARF_ERR_FRAME_SIZE;
  CURSOR Cur;
  CURSOR_Init(&Cur, pSection->pData + Offset, pSection->Size - Offset);
  pEntry->Start = Offset;
  pEntry->OffsetSize = 4;
  pEntry->Length = pDebug->pfDecode(&Cur, 4);
  if (pEntry->Length == LENGTH_64) {
    pEntry->OffsetSize = 8;
    pEntry->Length = pDebug->pfDecode(&Cur, 8);
  }
  if (Cur.Error || pEntry->Length == 0 || pEntry->Length > CURSOR_Left(&Cur)) {
    return DWARF_ERR_FRAME_SIZE;
  }
  CURSOR_Init(&pEntry->Cur, Cur.pPos, pEntry->Length);
  pEntry->End = _Pos(pSection, &Cur) + pEntry->Length;
  return 0;
}

// The CIE id or CIE pointer field of an entry (consumed from its cursor).
U64 _ReadId(DWARF_DEBUG* pDebug, FRAME_ENTRY* pEntry) {
  return pDebug->pfDecode(&pEntry->Cur, pEntry->OffsetSize);
}

bool _IsCieId(const FRAME_ENTRY* pEntry, U64 Id) {
  return pEntry->OffsetSize == 4 ? Id == LENGTH_64 : Id == ~0ull;
}

DWARF_CIE* _FindCie(const DWARF_FRAMESEC* pFrameSec, U64 Offset) {
  for (DWARF_CIE* pCie = pFrameSec->pCieHead; pCie != nullptr; pCie = pCie->pNext) {
    if (pCie->Offset == Offset) return pCie;
  }
  return nullptr;
}

// ---- CIE fields by augmentation ------------------------------------------------------------

// What an augmentation reader works on.
struct CIE_READ {
  DWARF_DEBUG* pDebug;
  const DWARF_SECTION* pSection;
  DWARF_CIE* pCie;
  FRAME_ENTRY* pEntry;
};

// Code and data alignment factors and the return address register (after the version 4
// fields). 0 or 15.
I32 _ReadStandardFields(CIE_READ* pRead) {
  DWARF_CIE* pCie = pRead->pCie;
  CURSOR* pCur = &pRead->pEntry->Cur;
  if (pCie->Version >= 4) {
    U64 Offset = _Pos(pRead->pSection, pCur);
    // A failure is reported and the CIE is read on; the two bytes are consumed when they fit.
    _ParseCFI_V4_Members(pRead->pDebug, pRead->pSection, pRead->pEntry->End, &Offset, pCie,
                         nullptr);
    if (CURSOR_Left(pCur) >= 2) pCur->pPos += 2;
  }
  pCie->CodeAlignFactor = _dwarf_read_uleb_cursor(pCur);
  pCie->DataAlignFactor = _dwarf_read_sleb_cursor(pCur);
  if (pCie->Version == 1) {
    pCie->ReturnAddressReg = pRead->pDebug->pfDecode(pCur, 1);
  } else {
    pCie->ReturnAddressReg = _dwarf_read_uleb_cursor(pCur);
  }
  return pCur->Error ? DWARF_ERR_FRAME_SIZE : 0;
}

// "z": the standard fields, the augmentation data (skipped) and its interpretation.
I32 _ReadAugmentZ(CIE_READ* pRead) {
  I32 Code = _ReadStandardFields(pRead);
  if (Code != 0) return Code;
  DWARF_CIE* pCie = pRead->pCie;
  CURSOR* pCur = &pRead->pEntry->Cur;
  pCie->AugDataLen = _dwarf_read_uleb_cursor(pCur);
  if (pCur->Error || pCie->AugDataLen > CURSOR_Left(pCur)) return DWARF_ERR_FRAME_SIZE;
  pCie->pAugData = pCur->pPos;
  pCur->pPos += pCie->AugDataLen;
  return _dwarf_frame_parse_lsb_cie_augment(pRead->pDebug, pCie, nullptr);
}

// "eh": a value of the pointer size, then the standard fields.
I32 _ReadAugmentEh(CIE_READ* pRead) {
  pRead->pCie->EhData = pRead->pDebug->pfDecode(&pRead->pEntry->Cur, pRead->pDebug->PointerSize);
  if (pRead->pEntry->Cur.Error) return DWARF_ERR_FRAME_SIZE;
  return _ReadStandardFields(pRead);
}

// The augmentations we read, by prefix, in the order they are tried.
struct FRAME_AUGMENT {
  const char* sPrefix;      // an augmentation that begins with this text
  I32 (*pfRead)(CIE_READ*); // reads the fields after the augmentation text
};

const FRAME_AUGMENT _aAugments[] = {
    {"z", _ReadAugmentZ},
    {"eh", _ReadAugmentEh},
    {"armcc+", _ReadStandardFields},
};

const FRAME_AUGMENT* _FindAugment(const char* sAugmentation) {
  for (const FRAME_AUGMENT& Aug : _aAugments) {
    if (strncmp(sAugmentation, Aug.sPrefix, strlen(Aug.sPrefix)) == 0) return &Aug;
  }
  return nullptr;
}

// An augmentation that no reader knows: its fields, and so its instructions, cannot be
// interpreted.
bool _IsUnknownAugmentation(const char* sAugmentation) {
  return sAugmentation != nullptr && sAugmentation[0] != 0 &&
         _FindAugment(sAugmentation) == nullptr;
}

// The fields after the augmentation text and the initial instructions. 0, 15, or 19 when a
// "z" augmentation's data is not understood. An unknown augmentation is reported (19), its
// fields stay 0 and it gets no instructions; the CIE is still read.
I32 _ReadCieBody(CIE_READ* pRead) {
  DWARF_CIE* pCie = pRead->pCie;
  I32 Code = 0;
  if (pCie->sAugmentation[0] == 0) {
    Code = _ReadStandardFields(pRead);
  } else if (const FRAME_AUGMENT* pAug = _FindAugment(pCie->sAugmentation)) {
    Code = pAug->pfRead(pRead);
  } else {
    _Report(pRead->pDebug, DWARF_ERR_FRAME_AUGMENT, "_dwarf_frame_add_cie", LOC_CIE_AUGMENTATION);
    pRead->pEntry->Cur.pPos = pRead->pEntry->Cur.pEnd;
  }
  if (Code == DWARF_ERR_FRAME_SIZE) {
    return _Report(pRead->pDebug, DWARF_ERR_FRAME_SIZE, "_dwarf_frame_add_cie", LOC_CIE_FIELDS);
  }
  if (Code != 0) return Code; // reported where it was found
  pCie->pInitialInst = pRead->pEntry->Cur.pPos;
  pCie->InitialInstLen = CURSOR_Left(&pRead->pEntry->Cur);
  return 0;
}

// Version and augmentation text of a new CIE, then its body. 0 or a code (reported).
I32 _ReadCie(DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, DWARF_CIE* pCie,
             FRAME_ENTRY* pEntry) {
  const char* sOperation = "_dwarf_frame_add_cie";
  if (!_IsCieId(pEntry, _ReadId(pDebug, pEntry)) || pEntry->Cur.Error) {
    return _Report(pDebug, pEntry->Cur.Error ? DWARF_ERR_FRAME_SIZE : DWARF_ERR_FRAME_CIE_PTR,
                   sOperation, LOC_CIE_ID);
  }
  pCie->Version = (U16)pDebug->pfDecode(&pEntry->Cur, 1);
  if (pEntry->Cur.Error) return _Report(pDebug, DWARF_ERR_FRAME_SIZE, sOperation, LOC_CIE_ID);
  if (pCie->Version != 1 && pCie->Version != 3 && pCie->Version != 4) {
    return _Report(pDebug, DWARF_ERR_FRAME_VERSION, sOperation, LOC_CIE_VERSION);
  }
  const U8* pNul = (const U8*)memchr(pEntry->Cur.pPos, 0, CURSOR_Left(&pEntry->Cur));
  if (pNul == nullptr) {
    return _Report(pDebug, DWARF_ERR_FRAME_SIZE, sOperation, LOC_CIE_AUGMENTATION_TEXT);
  }
  pCie->sAugmentation = (const char*)pEntry->Cur.pPos;
  pEntry->Cur.pPos = pNul + 1;
  CIE_READ Read = {pDebug, pSection, pCie, pEntry};
  return _ReadCieBody(&Read);
}

// ---- FDE -------------------------------------------------------------------------------------

// The FDE's CIE: found in the list, or read now at the CIE pointer. 0 or a code (reported).
I32 _FindOrReadCie(DWARF_DEBUG* pDebug, DWARF_FRAMESEC* pFrameSec, const DWARF_SECTION* pSection,
                   DWARF_FDE* pFde) {
  if (pFde->CieOffset >= pSection->Size) {
    return _Report(pDebug, DWARF_ERR_FRAME_CIE_PTR, "_dwarf_frame_add_fde", LOC_FDE_CIE_POINTER);
  }
  pFde->pCie = _FindCie(pFrameSec, pFde->CieOffset);
  if (pFde->pCie != nullptr) return 0;
  U64 CieOffset = pFde->CieOffset;
  return _dwarf_frame_add_cie(pDebug, pFrameSec, pSection, &CieOffset, &pFde->pCie);
}

// Initial location and address range in the CIE's pointer encoding, then the augmentation
// data of an FDE whose CIE has a "z" augmentation, then the instructions. 0 or a code.
I32 _ReadFdeBody(DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, DWARF_FDE* pFde,
                 FRAME_ENTRY* pEntry) {
  CURSOR* pCur = &pEntry->Cur;
  U8 Encoding = pFde->pCie->FdePointerEncoding;
  U64 Offset = _Pos(pSection, pCur);
  U64 Place = pSection->Addr + Offset;
  I32 Code = _dwarf_frame_read_lsb_encoded(pDebug, &pFde->InitialLocation, pSection->pData,
                                           pEntry->End, &Offset, Encoding, Place, nullptr);
  // The range is a length: the encoding's format without its application.
  if (Code == 0) {
    Code = _dwarf_frame_read_lsb_encoded(pDebug, &pFde->AddressRange, pSection->pData, pEntry->End,
                                         &Offset, Encoding & 0x0f, 0, nullptr);
  }
  if (Code != 0) return Code; // reported by the reader
  pCur->pPos = pSection->pData + Offset;
  const char* sAug = pFde->pCie->sAugmentation;
  if (sAug != nullptr && sAug[0] == 'z') {
    pFde->AugDataLen = _dwarf_read_uleb_cursor(pCur);
    if (pCur->Error || pFde->AugDataLen > CURSOR_Left(pCur)) {
      return _Report(pDebug, DWARF_ERR_FRAME_SIZE, "_dwarf_frame_add_fde", LOC_FDE_AUGMENTATION);
    }
    pFde->pAugData = pCur->pPos;
    pCur->pPos += pFde->AugDataLen;
  }
  pFde->pInst = pCur->pPos;
  pFde->InstLen = CURSOR_Left(pCur);
  return 0;
}

// ---- Pointer encodings -----------------------------------------------------------------------

// A value of a pointer encoding's format from the cursor; false for a format we do not read.
bool _ReadEncodedFormat(DWARF_DEBUG* pDebug, CURSOR* pCur, U8 Format, U64* pValue) {
  switch (Format) {
  case ENC_ABSPTR:
    *pValue = pDebug->pfDecode(pCur, pDebug->PointerSize);
    return true;
  case ENC_ULEB128:
    *pValue = _dwarf_read_uleb_cursor(pCur);
    return true;
  case ENC_UDATA2:
    *pValue = pDebug->pfDecode(pCur, 2);
    return true;
  case ENC_UDATA4:
    *pValue = pDebug->pfDecode(pCur, 4);
    return true;
  case ENC_UDATA8:
    *pValue = pDebug->pfDecode(pCur, 8);
    return true;
  case ENC_SLEB128:
    *pValue = (U64)_dwarf_read_sleb_cursor(pCur);
    return true;
  case ENC_SDATA2:
    *pValue = (U64)(I64)(I16)pDebug->pfDecode(pCur, 2);
    return true;
  case ENC_SDATA4:
    *pValue = (U64)(I64)(I32)pDebug->pfDecode(pCur, 4);
    return true;
  case ENC_SDATA8:
    *pValue = pDebug->pfDecode(pCur, 8);
    return true;
  default:
    return false;
  }
}

// ---- Register table --------------------------------------------------------------------------

// Every rule of the internal table back to the initial rule; the CFA rule cleared.
void _ResetTable(DWARF_DEBUG* pDebug, DWARF_REGTABLE* pTable) {
  pTable->Cfa = DWARF_REGRULE{};
  for (U16 i = 0; i < pTable->ColumnCount; ++i) {
    pTable->paRules[i] = DWARF_REGRULE{};
    pTable->paRules[i].RegNum = pDebug->FrameInitialRule;
  }
}

void _ForgetFdeRun(DWARF_DEBUG* pDebug) {
  _dwarf_frame_run_free(pDebug->pFdeRun);
  pDebug->pFdeRun = nullptr;
  pDebug->pFdeOfRun = nullptr;
}

// The rules of the CIE's initial instructions into the table, with the row address they
// leave: run once and kept for the next query of an FDE of the same CIE. 0 or a code.
I32 _CieRules(DWARF_DEBUG* pDebug, const DWARF_CIE* pCie, DWARF_REGTABLE* pTable, U64* pRowPc) {
  if (pDebug->pCieOfTable == pCie) {
    *pRowPc = pDebug->CieRowPc;
    return _dwarf_frame_regtable_copy(pDebug, &pTable, pDebug->pCieRegTable);
  }
  _ResetTable(pDebug, pTable);
  I32 Code = _dwarf_frame_run_inst(pDebug, pTable, pCie->pInitialInst, pCie->InitialInstLen,
                                   pCie->CodeAlignFactor, pCie->DataAlignFactor, 0, ~0ull, pRowPc);
  if (Code != 0) return Code;
  // Without memory for the copy the rules are simply run again next time.
  if (_dwarf_frame_regtable_copy(pDebug, &pDebug->pCieRegTable, pTable) == 0) {
    pDebug->pCieOfTable = pCie;
    pDebug->CieRowPc = *pRowPc;
  }
  return 0;
}

// Builds the two arrays of a frame section from its lists. 0 or 1.
I32 _MakeArrays(DWARF_DEBUG* pDebug, DWARF_FRAMESEC* pFrameSec) {
  pFrameSec->papCies = (DWARF_CIE**)calloc(pFrameSec->CieCount + 1, sizeof(DWARF_CIE*));
  pFrameSec->papFdes = (DWARF_FDE**)calloc(pFrameSec->FdeCount + 1, sizeof(DWARF_FDE*));
  if (pFrameSec->papCies == nullptr || pFrameSec->papFdes == nullptr) {
    return _Report(pDebug, DWARF_ERR_MEMORY, "_dwarf_frame_section_init", LOC_INIT_ALLOC);
  }
  U64 i = 0;
  for (DWARF_CIE* pCie = pFrameSec->pCieHead; pCie != nullptr; pCie = pCie->pNext) {
    pFrameSec->papCies[i++] = pCie;
  }
  i = 0;
  for (DWARF_FDE* pFde = pFrameSec->pFdeHead; pFde != nullptr; pFde = pFde->pNext) {
    pFrameSec->papFdes[i++] = pFde;
  }
  return 0;
}

// Reads the entry at *pOffset as a CIE or an FDE by its id field. 0 or a code (reported).
I32 _ReadNextEntry(DWARF_DEBUG* pDebug, DWARF_FRAMESEC* pFrameSec, const DWARF_SECTION* pSection,
                   U64* pOffset) {
  FRAME_ENTRY Entry;
  if (_ReadEntry(pDebug, pSection, *pOffset, &Entry) != 0) {
    return _Report(pDebug, DWARF_ERR_FRAME_SIZE, "_dwarf_frame_section_init", LOC_INIT_HEADER);
  }
  U64 Id = _ReadId(pDebug, &Entry);
  if (Entry.Cur.Error) {
    return _Report(pDebug, DWARF_ERR_FRAME_SIZE, "_dwarf_frame_section_init", LOC_INIT_ID);
  }
  if (_IsCieId(&Entry, Id)) {
    return _dwarf_frame_add_cie(pDebug, pFrameSec, pSection, pOffset, nullptr);
  }
  return _dwarf_frame_add_fde(pDebug, pFrameSec, pSection, pOffset, 0);
}

} // namespace

// ---- Reading a section -----------------------------------------------------------------------

I32 _dwarf_frame_section_init(DWARF_DEBUG* pDebug, DWARF_FRAMESEC** ppFrameSec,
                              const DWARF_SECTION* pSection) {
  if (pDebug == nullptr || ppFrameSec == nullptr || pSection == nullptr) {
    return _Report(pDebug, DWARF_ERR_ARGUMENT, "_dwarf_frame_section_init", LOC_INIT_ARGUMENT);
  }
  DWARF_FRAMESEC* pFrameSec = (DWARF_FRAMESEC*)calloc(1, sizeof(DWARF_FRAMESEC));
  if (pFrameSec == nullptr) {
    return _Report(pDebug, DWARF_ERR_MEMORY, "_dwarf_frame_section_init", LOC_INIT_ALLOC);
  }
  U64 Size = pSection->pData != nullptr ? pSection->Size : 0;
  I32 Code = 0;
  for (U64 Offset = 0; Offset < Size && Code == 0;) {
    Code = _ReadNextEntry(pDebug, pFrameSec, pSection, &Offset);
  }
  if (Code == 0) Code = _MakeArrays(pDebug, pFrameSec);
  if (Code != 0) {
    _dwarf_frame_section_release(pFrameSec);
    return Code;
  }
  *ppFrameSec = pFrameSec;
  return 0;
}

I32 _dwarf_frame_add_cie(DWARF_DEBUG* pDebug, DWARF_FRAMESEC* pFrameSec,
                         const DWARF_SECTION* pSection, U64* pOffset, DWARF_CIE** ppCie) {
  const char* sOperation = "_dwarf_frame_add_cie";
  if (pDebug == nullptr || pFrameSec == nullptr || pSection == nullptr || pOffset == nullptr) {
    return _Report(pDebug, DWARF_ERR_ARGUMENT, sOperation, LOC_CIE_ARGUMENT);
  }
  FRAME_ENTRY Entry;
  if (_ReadEntry(pDebug, pSection, *pOffset, &Entry) != 0) {
    return _Report(pDebug, DWARF_ERR_FRAME_SIZE, sOperation, LOC_CIE_HEADER);
  }
  DWARF_CIE* pCie = _FindCie(pFrameSec, *pOffset);
  if (pCie == nullptr) { // not read yet
    pCie = (DWARF_CIE*)calloc(1, sizeof(DWARF_CIE));
    if (pCie == nullptr) return _Report(pDebug, DWARF_ERR_MEMORY, sOperation, LOC_CIE_ALLOC);
    pCie->pDebug = pDebug;
    pCie->Index = pFrameSec->CieCount++;
    pCie->Offset = Entry.Start;
    pCie->Length = Entry.Length;
    (pFrameSec->pCieTail ? pFrameSec->pCieTail->pNext : pFrameSec->pCieHead) = pCie;
    pFrameSec->pCieTail = pCie;
    I32 Code = _ReadCie(pDebug, pSection, pCie, &Entry);
    if (Code != 0) return Code;
  }
  *pOffset = Entry.End;
  if (ppCie != nullptr) *ppCie = pCie;
  return 0;
}

I32 _dwarf_frame_add_fde(DWARF_DEBUG* pDebug, DWARF_FRAMESEC* pFrameSec,
                         const DWARF_SECTION* pSection, U64* pOffset, I32 IsEhFrame) {
  const char* sOperation = "_dwarf_frame_add_fde";
  if (pDebug == nullptr || pFrameSec == nullptr || pSection == nullptr || pOffset == nullptr ||
      IsEhFrame != 0) {
    return _Report(pDebug, DWARF_ERR_ARGUMENT, sOperation, LOC_FDE_ARGUMENT);
  }
  FRAME_ENTRY Entry;
  if (_ReadEntry(pDebug, pSection, *pOffset, &Entry) != 0) {
    return _Report(pDebug, DWARF_ERR_FRAME_SIZE, sOperation, LOC_FDE_HEADER);
  }
  DWARF_FDE* pFde = (DWARF_FDE*)calloc(1, sizeof(DWARF_FDE));
  if (pFde == nullptr) return _Report(pDebug, DWARF_ERR_MEMORY, sOperation, LOC_FDE_ALLOC);
  pFde->pDebug = pDebug;
  pFde->pFrameSec = pFrameSec;
  pFde->pEntry = pSection->pData + Entry.Start;
  pFde->Offset = Entry.Start;
  pFde->Length = Entry.Length;
  (pFrameSec->pFdeTail ? pFrameSec->pFdeTail->pNext : pFrameSec->pFdeHead) = pFde;
  pFrameSec->pFdeTail = pFde;
  ++pFrameSec->FdeCount;
  pFde->CieOffset = _ReadId(pDebug, &Entry);
  if (Entry.Cur.Error) return _Report(pDebug, DWARF_ERR_FRAME_SIZE, sOperation, LOC_FDE_CIE_ID);
  I32 Code = _FindOrReadCie(pDebug, pFrameSec, pSection, pFde);
  if (Code == 0) Code = _ReadFdeBody(pDebug, pSection, pFde, &Entry);
  if (Code != 0) return Code;
  *pOffset = Entry.End;
  return 0;
}

I32 _ParseCFI_V4_Members(DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U64 End, U64* pOffset,
                         DWARF_CIE* pCie, DWARF_ERROR* pError) {
  const char* sOperation = "_ParseCFI_V4_Members";
  if (pDebug == nullptr || pSection == nullptr || pOffset == nullptr || pCie == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, sOperation, LOC_V4_SIZE);
  }
  if (End > pSection->Size) End = pSection->Size;
  if (*pOffset > End || End - *pOffset < 3) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_FRAME_SIZE, sOperation, LOC_V4_SIZE);
  }
  U8 AddressSize = pSection->pData[*pOffset];
  U8 SegmentSize = pSection->pData[*pOffset + 1];
  if (AddressSize == 0 || AddressSize > 8) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_FRAME_ADDR_SIZE, sOperation,
                               LOC_V4_ADDRESS_SIZE);
  }
  if (SegmentSize > 8) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_FRAME_SEG_SIZE, sOperation,
                               LOC_V4_SEGMENT_SIZE);
  }
  *pOffset += 2;
  return 0;
}

I32 _dwarf_frame_parse_lsb_cie_augment(DWARF_DEBUG* pDebug, DWARF_CIE* pCie, DWARF_ERROR* pError) {
  const char* sOperation = "_dwarf_frame_parse_lsb_cie_augment";
  if (pDebug == nullptr || pCie == nullptr || pCie->sAugmentation == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, sOperation, LOC_AUGMENT_DATA);
  }
  U64 Offset = 0;
  for (const char* p = pCie->sAugmentation + 1; *p != 0; ++p) {
    U64 Value = 0;
    I32 Code = 0;
    if (*p == 'L' || *p == 'R') {
      Value = _dwarf_read_le_at(pCie->pAugData, pCie->AugDataLen, &Offset, 1);
      if (*p == 'R') pCie->FdePointerEncoding = (U8)Value;
    } else if (*p == 'P') {
      U8 Encoding = (U8)_dwarf_read_le_at(pCie->pAugData, pCie->AugDataLen, &Offset, 1);
      if (Offset != DWARF_BAD_OFFSET) {
        Code = _dwarf_frame_read_lsb_encoded(pDebug, &Value, pCie->pAugData, pCie->AugDataLen,
                                             &Offset, Encoding, 0, pError);
      }
    } else {
      return _dwarf_report_error(pDebug, pError, DWARF_ERR_FRAME_AUGMENT, sOperation,
                                 LOC_AUGMENT_CHAR);
    }
    if (Code != 0) return Code;
    if (Offset == DWARF_BAD_OFFSET) {
      return _dwarf_report_error(pDebug, pError, DWARF_ERR_FRAME_SIZE, sOperation,
                                 LOC_AUGMENT_DATA);
    }
  }
  return 0;
}

I32 _dwarf_frame_read_lsb_encoded(DWARF_DEBUG* pDebug, U64* pValue, const U8* pData, U64 Size,
                                  U64* pOffset, U8 Encoding, U64 Pc, DWARF_ERROR* pError) {
  const char* sOperation = "_dwarf_frame_read_lsb_encoded";
  if (pDebug == nullptr || pValue == nullptr || pOffset == nullptr) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_ARGUMENT, sOperation, LOC_ENCODED_SIZE);
  }
  if (Encoding == ENCODING_OMIT) return 0;
  if (pData == nullptr || *pOffset > Size) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_FRAME_SIZE, sOperation, LOC_ENCODED_SIZE);
  }
  CURSOR Cur;
  CURSOR_Init(&Cur, pData + *pOffset, Size - *pOffset);
  U8 Format = Encoding & 0x0f;
  U64 Value = 0;
  if (!_ReadEncodedFormat(pDebug, &Cur, Format, &Value)) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_FRAME_AUGMENT, sOperation,
                               LOC_ENCODED_FORMAT);
  }
  if (Cur.Error) {
    return _dwarf_report_error(pDebug, pError, DWARF_ERR_FRAME_SIZE, sOperation, LOC_ENCODED_SIZE);
  }
  if ((Encoding & 0x70) == ENCODING_PCREL && Format != ENC_ABSPTR) Value += Pc;
  *pValue = Value;
  *pOffset = (U64)(Cur.pPos - pData);
  return 0;
}

void _dwarf_frame_section_release(DWARF_FRAMESEC* pFrameSec) {
  if (pFrameSec == nullptr) return;
  // The handle's kept rules of an entry that goes are forgotten with it.
  for (DWARF_CIE* pCie = pFrameSec->pCieHead; pCie != nullptr;) {
    DWARF_CIE* pNext = pCie->pNext;
    if (pCie->pDebug != nullptr && pCie->pDebug->pCieOfTable == pCie) {
      pCie->pDebug->pCieOfTable = nullptr;
    }
    free(pCie);
    pCie = pNext;
  }
  for (DWARF_FDE* pFde = pFrameSec->pFdeHead; pFde != nullptr;) {
    DWARF_FDE* pNext = pFde->pNext;
    if (pFde->pDebug != nullptr && pFde->pDebug->pFdeOfRun == pFde) _ForgetFdeRun(pFde->pDebug);
    free(pFde);
    pFde = pNext;
  }
  free(pFrameSec->papCies);
  free(pFrameSec->papFdes);
  free(pFrameSec);
}

void _dwarf_frame_cleanup(DWARF_DEBUG* pDebug) {
  if (pDebug == nullptr) return;
  _dwarf_frame_regtable_free(pDebug->pInternalRegTable);
  pDebug->pInternalRegTable = nullptr;
  _dwarf_frame_regtable_free(pDebug->pCieRegTable);
  pDebug->pCieRegTable = nullptr;
  pDebug->pCieOfTable = nullptr;
  _ForgetFdeRun(pDebug);
  _dwarf_frame_section_release(pDebug->pDebugFrame);
  pDebug->pDebugFrame = nullptr;
  _dwarf_frame_section_release(pDebug->pEhFrame);
  pDebug->pEhFrame = nullptr;
}

// ---- The register table at a PC ------------------------------------------------------------

I32 _dwarf_frame_get_internal_table(DWARF_FDE* pFde, U64 Pc, DWARF_REGTABLE** ppTable,
                                    U64* pRowPc) {
  if (pFde == nullptr || ppTable == nullptr || pRowPc == nullptr) return DWARF_ERR_ARGUMENT;
  DWARF_DEBUG* pDebug = pFde->pDebug;
  if (pDebug == nullptr || pDebug->pInternalRegTable == nullptr) return DWARF_ERR_GENERIC;
  const DWARF_CIE* pCie = pFde->pCie;
  if (pCie == nullptr) return DWARF_ERR_GENERIC;
  if (_IsUnknownAugmentation(pCie->sAugmentation)) {
    return _Report(pDebug, DWARF_ERR_FRAME_AUGMENT, "_dwarf_frame_get_internal_table",
                   LOC_TABLE_AUGMENTATION);
  }
  DWARF_REGTABLE* pTable = pDebug->pInternalRegTable;
  U64 RowPc = 0;
  I32 Code = 0;
  bool GoOn = pDebug->pFdeRun != nullptr && pDebug->pFdeOfRun == pFde &&
              Pc >= _dwarf_frame_run_limit(pDebug->pFdeRun);
  if (!GoOn) {
    _ForgetFdeRun(pDebug); // the table changes under it
    Code = _CieRules(pDebug, pCie, pTable, &RowPc);
    if (Code == 0 && Pc >= pFde->InitialLocation) {
      Code =
          _dwarf_frame_run_start(pDebug, pTable, pFde->pInst, pFde->InstLen, pCie->CodeAlignFactor,
                                 pCie->DataAlignFactor, pFde->InitialLocation, &pDebug->pFdeRun);
      if (Code == 0) pDebug->pFdeOfRun = pFde;
    }
  }
  if (Code == 0 && pDebug->pFdeRun != nullptr) {
    Code = _dwarf_frame_run_step(pDebug->pFdeRun, Pc, &RowPc);
  }
  if (Code != 0) {
    _ForgetFdeRun(pDebug);
    return Code;
  }
  *ppTable = pTable;
  *pRowPc = RowPc;
  return 0;
}

// ---- Public operations -----------------------------------------------------------------------

I32 dwarf_get_fde_list(DWARF_DEBUG* pDebug, DWARF_CIE*** ppaCies, I64* pCieCount,
                       DWARF_FDE*** ppaFdes, I64* pFdeCount) {
  const char* sOperation = "dwarf_get_fde_list";
  if (pDebug == nullptr || ppaCies == nullptr || pCieCount == nullptr || ppaFdes == nullptr ||
      pFdeCount == nullptr) {
    _Report(pDebug, DWARF_ERR_ARGUMENT, sOperation, LOC_LIST_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  if (_dwarf_frame_interal_table_init(pDebug) != 0) return DWARF_RES_ERROR;
  const char* sName = _dwarf_sect_name(DWARF_SECT_DEBUG_FRAME);
  if (pDebug->pDebugFrame == nullptr) {
    const DWARF_SECTION* pSection = _dwarf_get_section(pDebug, DWARF_SECT_DEBUG_FRAME);
    if (pSection == nullptr) {
      _dwarf_report_error_args(pDebug, DWARF_ERR_NO_SECTION, sOperation, LOC_LIST_NO_SECTION, sName,
                               nullptr, nullptr);
      return DWARF_RES_NO_ENTRY;
    }
    if (_dwarf_frame_section_init(pDebug, &pDebug->pDebugFrame, pSection) != 0) {
      return DWARF_RES_ERROR;
    }
  }
  const DWARF_FRAMESEC* pFrameSec = pDebug->pDebugFrame;
  if (pFrameSec->CieCount == 0 || pFrameSec->FdeCount == 0) {
    _dwarf_report_error_args(pDebug, DWARF_ERR_SECTION_EMPTY, sOperation, LOC_LIST_EMPTY, sName,
                             nullptr, nullptr);
    return DWARF_RES_NO_ENTRY;
  }
  *ppaCies = pFrameSec->papCies;
  *pCieCount = (I64)pFrameSec->CieCount;
  *ppaFdes = pFrameSec->papFdes;
  *pFdeCount = (I64)pFrameSec->FdeCount;
  return DWARF_RES_OK;
}

I32 dwarf_get_fde_at_pc(DWARF_FDE** paFdes, U64 Pc, DWARF_FDE** ppFde, U64* pLow, U64* pHigh) {
  const char* sOperation = "dwarf_get_fde_at_pc";
  DWARF_DEBUG* pDebug = (paFdes != nullptr && paFdes[0] != nullptr) ? paFdes[0]->pDebug : nullptr;
  if (pDebug == nullptr || paFdes[0]->pFrameSec == nullptr || ppFde == nullptr || pLow == nullptr ||
      pHigh == nullptr) {
    _Report(pDebug, DWARF_ERR_ARGUMENT, sOperation, LOC_AT_PC_ARGUMENT);
    return DWARF_RES_ERROR;
  }
  U64 Count = paFdes[0]->pFrameSec->FdeCount;
  for (U64 i = 0; i < Count; ++i) {
    DWARF_FDE* pFde = paFdes[i];
    if (Pc >= pFde->InitialLocation && Pc - pFde->InitialLocation < pFde->AddressRange) {
      *ppFde = pFde;
      *pLow = pFde->InitialLocation;
      *pHigh = pFde->InitialLocation + pFde->AddressRange - 1;
      return DWARF_RES_OK;
    }
  }
  _dwarf_report_error_args(pDebug, DWARF_ERR_NO_FDE, sOperation, LOC_AT_PC_NONE,
                           _dwarf_hex_text(Pc), nullptr, nullptr);
  return DWARF_RES_NO_ENTRY;
}

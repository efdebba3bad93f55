// ELF parser, reading: converts the ELF header, the program and section header tables and the
// symbol tables of an image into the 64-bit layouts in host byte order. Every table is checked
// against the image before it is read; a file that points outside itself is refused with
// "unexpected file size", naming the file and the part that lies outside it.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/cursor.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf/elfp_priv.h"

namespace {

// Bytes of the on-disk records of each class.
const U32 EHDR32_SIZE = 52;
const U32 EHDR64_SIZE = 64;
const U32 PHDR32_SIZE = 32;
const U32 PHDR64_SIZE = 56;
const U32 SHDR32_SIZE = 40;
const U32 SHDR64_SIZE = 64;
const U32 SYM32_SIZE = 16;
const U32 SYM64_SIZE = 24;
const U64 SYM_SLICE_SIZE = 64 * 1024; // bytes of a symbol table read at a time

// Reads the fields of one record in the file's byte order; missing bytes read 0 and set
// the cursor's error.
struct FIELD_READER {
  CURSOR Cur;                            // over the record's bytes
  U64 (*pfRead)(CURSOR* pCur, U32 Size); // reader of the file's byte order

  U64 Get(U32 Size) { return pfRead(&Cur, Size); }
};

FIELD_READER _Reader(const ELF_FILE* pFile, const U8* pData, U64 Size) {
  FIELD_READER R;
  CURSOR_Init(&R.Cur, pData, Size);
  R.pfRead = _ELFP_IsBigEndian(pFile) ? CURSOR_ReadBE : CURSOR_ReadLE;
  return R;
}

bool _Is64(const ELF_FILE* pFile) {
  return pFile->aIdent[EI_CLASS] == ELFCLASS64;
}

// ---- ELF header -------------------------------------------------------------------------------

// Converts the header from the file's first bytes (aIdent filled from them); false when the
// file is shorter than the class's header.
bool _ConvertEhdr(const ELF_FILE* pFile, const U8* pHead, Elf64_Ehdr* pEhdr) {
  bool Is64 = _Is64(pFile);
  U64 Avail = pFile->FileSize < EI_NIDENT ? pFile->FileSize : EI_NIDENT;
  memcpy(pEhdr->e_ident, pHead, Avail);
  U64 HdrSize = Is64 ? EHDR64_SIZE : EHDR32_SIZE;
  U64 Size = pFile->FileSize < HdrSize ? pFile->FileSize : HdrSize;
  FIELD_READER R = _Reader(pFile, pHead, Size);
  R.Cur.pPos += Avail;
  U32 AddrSize = Is64 ? 8 : 4;
  pEhdr->e_type = (U16)R.Get(2);
  pEhdr->e_machine = (U16)R.Get(2);
  pEhdr->e_version = (U32)R.Get(4);
  pEhdr->e_entry = R.Get(AddrSize);
  pEhdr->e_phoff = R.Get(AddrSize);
  pEhdr->e_shoff = R.Get(AddrSize);
  pEhdr->e_flags = (U32)R.Get(4);
  pEhdr->e_ehsize = (U16)R.Get(2);
  pEhdr->e_phentsize = (U16)R.Get(2);
  pEhdr->e_phnum = (U16)R.Get(2);
  pEhdr->e_shentsize = (U16)R.Get(2);
  pEhdr->e_shnum = (U16)R.Get(2);
  pEhdr->e_shstrndx = (U16)R.Get(2);
  return R.Cur.Error == 0;
}

// The first failing check's message code, 0 when the header passes. A file too short for its
// header fails right after the magic test. A class or data-encoding byte that names no known
// value fails like a none value (the message says which value it found).
I32 _CheckElfHeader(const Elf64_Ehdr* pEhdr, bool Complete) {
  const U8* p = pEhdr->e_ident;
  if (p[EI_MAG0] != ELFMAG0 || p[EI_MAG1] != ELFMAG1 || p[EI_MAG2] != ELFMAG2 ||
      p[EI_MAG3] != ELFMAG3) {
    return ELFP_MSG_NO_MAGIC;
  }
  if (!Complete) return ELFP_MSG_FILE_SIZE;
  if (pEhdr->e_type != ET_EXEC) return ELFP_MSG_NOT_EXECUTABLE;
  if (p[EI_CLASS] != ELFCLASS32 && p[EI_CLASS] != ELFCLASS64) return ELFP_MSG_CLASS_NONE;
  if (p[EI_DATA] != ELFDATA2LSB && p[EI_DATA] != ELFDATA2MSB) return ELFP_MSG_DATA_NONE;
  if (p[EI_VERSION] != EV_CURRENT) return ELFP_MSG_VERSION_NOT_CURRENT;
  if (pEhdr->e_version == EV_NONE) return ELFP_MSG_FILE_VERSION;
  return 0;
}

// Sends a header check's message; a class or data-encoding byte that names no known value and
// a short file get a text that says what was found, where and what was expected.
I32 _FailHeader(const ELF_FILE* pFile, I32 Code) {
  const U8* p = pFile->aIdent;
  char acText[ELFP_MSG_BUF_SIZE];
  const char* sText = ELFP_GetMsgText(Code);
  if (Code == ELFP_MSG_CLASS_NONE) {
    snprintf(acText, sizeof(acText),
             "%s: '%s': ELF header: unknown class %u at offset 0x%x, expected 1 (32-bit) or 2 "
             "(64-bit)",
             sText, _ELFP_OpenPath(), p[EI_CLASS], EI_CLASS);
    sText = acText;
  } else if (Code == ELFP_MSG_DATA_NONE) {
    snprintf(acText, sizeof(acText),
             "%s: '%s': ELF header: unknown data encoding %u at offset 0x%x, expected 1 "
             "(little-endian) or 2 (big-endian)",
             sText, _ELFP_OpenPath(), p[EI_DATA], EI_DATA);
    sText = acText;
  } else if (Code == ELFP_MSG_FILE_SIZE) {
    snprintf(acText, sizeof(acText),
             "%s: '%s': the ELF header (0x%x bytes) lies outside the file (0x%llx bytes)", sText,
             _ELFP_OpenPath(), _Is64(pFile) ? EHDR64_SIZE : EHDR32_SIZE,
             (unsigned long long)pFile->FileSize);
    sText = acText;
  }
  _ELFP_ReportErrorText(Code, sText);
  return -1;
}

// ---- Header tables ------------------------------------------------------------------------------

// True for a table of Num entries of EntSize bytes at Offset, each at least RecSize bytes, that
// lies in the file.
bool _IsTableInFile(const ELF_FILE* pFile, U64 Offset, U64 Num, U64 EntSize, U64 RecSize) {
  return EntSize >= RecSize && _ELFP_InFile(pFile, Offset, Num * EntSize);
}

// The bytes of a table that lies in the file; false after message 72 or 73.
bool _ReadTable(const ELF_FILE* pFile, U64 Offset, U64 Size, std::vector<U8>* pTable) {
  try {
    pTable->resize(Size);
  } catch (const std::bad_alloc&) {
    _ELFP_ReportError(ELFP_MSG_OUT_OF_MEMORY);
    return false;
  }
  return _ELFP_ReadBytes(pFile, Offset, Size, pTable->data()) == 0;
}

void _ConvertPhdr(const ELF_FILE* pFile, const U8* pEntry, Elf64_Phdr* pPhdr) {
  if (_Is64(pFile)) {
    FIELD_READER R = _Reader(pFile, pEntry, PHDR64_SIZE);
    pPhdr->p_type = (U32)R.Get(4);
    pPhdr->p_flags = (U32)R.Get(4);
    pPhdr->p_offset = R.Get(8);
    pPhdr->p_vaddr = R.Get(8);
    pPhdr->p_paddr = R.Get(8);
    pPhdr->p_filesz = R.Get(8);
    pPhdr->p_memsz = R.Get(8);
    pPhdr->p_align = R.Get(8);
    return;
  }
  FIELD_READER R = _Reader(pFile, pEntry, PHDR32_SIZE);
  pPhdr->p_type = (U32)R.Get(4);
  pPhdr->p_offset = R.Get(4);
  pPhdr->p_vaddr = R.Get(4);
  pPhdr->p_paddr = R.Get(4);
  pPhdr->p_filesz = R.Get(4);
  pPhdr->p_memsz = R.Get(4);
  pPhdr->p_flags = (U32)R.Get(4);
  pPhdr->p_align = R.Get(4);
}

void _ConvertShdr(const ELF_FILE* pFile, const U8* pEntry, Elf64_Shdr* pShdr) {
  bool Is64 = _Is64(pFile);
  U32 Word = Is64 ? 8 : 4;
  FIELD_READER R = _Reader(pFile, pEntry, Is64 ? SHDR64_SIZE : SHDR32_SIZE);
  pShdr->sh_name = (U32)R.Get(4);
  pShdr->sh_type = (U32)R.Get(4);
  pShdr->sh_flags = R.Get(Word);
  pShdr->sh_addr = R.Get(Word);
  pShdr->sh_offset = R.Get(Word);
  pShdr->sh_size = R.Get(Word);
  pShdr->sh_link = (U32)R.Get(4);
  pShdr->sh_info = (U32)R.Get(4);
  pShdr->sh_addralign = R.Get(Word);
  pShdr->sh_entsize = R.Get(Word);
}

// A field of an entry known to be whole, in the file's byte order; symbol tables are long
// enough for a field reader per field to show.
template <typename T> T _Field(const U8* p, bool Swap) {
  T v;
  memcpy(&v, p, sizeof(v));
  if (!Swap || sizeof(T) == 1) return v;
  if (sizeof(T) == 2) return (T)__builtin_bswap16((U16)v);
  if (sizeof(T) == 4) return (T)__builtin_bswap32((U32)v);
  return (T)__builtin_bswap64((U64)v);
}

// True when the file's byte order is not the host's.
bool _NeedsSwap(const ELF_FILE* pFile) {
  return _ELFP_IsBigEndian(pFile) != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
}

void _ConvertSym(const U8* p, bool Is64, bool Swap, Elf64_Sym* pSym) {
  if (Is64) {
    pSym->st_name = _Field<U32>(p, Swap);
    pSym->st_info = p[4];
    pSym->st_other = p[5];
    pSym->st_shndx = _Field<U16>(p + 6, Swap);
    pSym->st_value = _Field<U64>(p + 8, Swap);
    pSym->st_size = _Field<U64>(p + 16, Swap);
    return;
  }
  pSym->st_name = _Field<U32>(p, Swap);
  pSym->st_value = _Field<U32>(p + 4, Swap);
  pSym->st_size = _Field<U32>(p + 8, Swap);
  pSym->st_info = p[12];
  pSym->st_other = p[13];
  pSym->st_shndx = _Field<U16>(p + 14, Swap);
}

// Message 71 for a table or section of Size bytes at Offset that does not lie in the image.
I32 _FailOutside(const ELF_FILE* pFile, const char* sWhat, U64 Offset, U64 Size) {
  char acText[ELFP_MSG_BUF_SIZE];
  snprintf(acText, sizeof(acText),
           "%s: '%s': %s (offset 0x%llx, size 0x%llx) lies outside the file (0x%llx bytes)",
           ELFP_GetMsgText(ELFP_MSG_FILE_SIZE), _ELFP_OpenPath(), sWhat, (unsigned long long)Offset,
           (unsigned long long)Size, (unsigned long long)pFile->FileSize);
  _ELFP_ReportErrorText(ELFP_MSG_FILE_SIZE, acText);
  return -1;
}

// Message 71 for a header table whose entries are smaller than the class's record, or that
// does not lie in the image.
I32 _FailTable(const ELF_FILE* pFile, const char* sWhat, U64 Offset, U64 Num, U64 EntSize,
               U64 RecSize) {
  if (EntSize >= RecSize) return _FailOutside(pFile, sWhat, Offset, Num * EntSize);
  char acText[ELFP_MSG_BUF_SIZE];
  snprintf(acText, sizeof(acText), "%s: '%s': %s has entries of %llu bytes, a record needs %llu",
           ELFP_GetMsgText(ELFP_MSG_FILE_SIZE), _ELFP_OpenPath(), sWhat,
           (unsigned long long)EntSize, (unsigned long long)RecSize);
  _ELFP_ReportErrorText(ELFP_MSG_FILE_SIZE, acText);
  return -1;
}

// "section N 'NAME'" ("section N" without a readable name) into acBuf.
const char* _SectionText(const ELF_FILE* pFile, U32 Index, char* acBuf, size_t Size) {
  const char* sName = ELFP_GetSectionName(pFile, Index);
  if (sName != nullptr) {
    snprintf(acBuf, Size, "section %u '%s'", Index, sName);
  } else {
    snprintf(acBuf, Size, "section %u", Index);
  }
  return acBuf;
}

// Section 0 as stored in the file (it carries the extended count and name-table index);
// false when the header table has no room for it or it cannot be read (message 73).
bool _ReadSection0(const ELF_FILE* pFile, Elf64_Shdr* pShdr) {
  U32 RecSize = _Is64(pFile) ? SHDR64_SIZE : SHDR32_SIZE;
  U8 aEntry[SHDR64_SIZE];
  if (!_IsTableInFile(pFile, pFile->pEhdr->e_shoff, 1, RecSize, RecSize)) return false;
  if (_ELFP_ReadBytes(pFile, pFile->pEhdr->e_shoff, RecSize, aEntry) != 0) return false;
  _ConvertShdr(pFile, aEntry, pShdr);
  return true;
}

// The section count and the name-table index; false when section 0 is needed but unreadable.
bool _GetSectionCount(const ELF_FILE* pFile, U32* pCount, U32* pNameIndex) {
  const Elf64_Ehdr* pEhdr = pFile->pEhdr;
  *pCount = pEhdr->e_shnum;
  *pNameIndex = pEhdr->e_shstrndx;
  bool NeedSection0 =
      (pEhdr->e_shnum == 0 && pEhdr->e_shoff != 0) || pEhdr->e_shstrndx == SHN_XINDEX;
  if (!NeedSection0) return true;
  Elf64_Shdr S0 = {};
  if (!_ReadSection0(pFile, &S0)) return false;
  if (pEhdr->e_shnum == 0) *pCount = (U32)S0.sh_size;
  if (pEhdr->e_shstrndx == SHN_XINDEX) *pNameIndex = S0.sh_link;
  return true;
}

// 0 when every section that occupies file bytes has them inside the file; else -1 after
// message 71 for the first that does not.
I32 _CheckSectionsInImage(const ELF_FILE* pFile) {
  for (U32 i = 0; i < pFile->NumSections; ++i) {
    const Elf64_Shdr* p = &pFile->paShdrs[i];
    if (p->sh_type == SHT_NOBITS || p->sh_size == 0) continue;
    if (_ELFP_InFile(pFile, p->sh_offset, p->sh_size)) continue;
    char acWhat[300];
    return _FailOutside(pFile, _SectionText(pFile, i, acWhat, sizeof(acWhat)), p->sh_offset,
                        p->sh_size);
  }
  return 0;
}

// Warns once when the section-name table index lies beyond the sections: no name can be read.
void _CheckNameIndex(U32 NameIndex, U32 Num) {
  if (NameIndex == SHN_UNDEF || NameIndex < Num) return;
  char acText[ELFP_MSG_BUF_SIZE];
  snprintf(acText, sizeof(acText),
           "'%s': section-name table index %u is not below the section count %u; sections have "
           "no names",
           _ELFP_OpenPath(), NameIndex, Num);
  _ELFP_ReportWarningText(acText);
}

void _FindSpecialSections(ELF_FILE* pFile) {
  pFile->StrtabIndex = ELFP_FindSection(pFile, ELFP_GetDebugSectionName(DWARF_SECT_STRTAB));
  pFile->SymtabIndex = ELFP_FindSection(pFile, ELFP_GetDebugSectionName(DWARF_SECT_SYMTAB));
  pFile->SymtabShndxIndex =
      ELFP_FindSection(pFile, ELFP_GetDebugSectionName(DWARF_SECT_SYMTAB_SHNDX));
  pFile->DebugInfoIndex = ELFP_FindSection(pFile, ELFP_GetDebugSectionName(DWARF_SECT_DEBUG_INFO));
  pFile->DebugTypesIndex =
      ELFP_FindSection(pFile, ELFP_GetDebugSectionName(DWARF_SECT_DEBUG_TYPES));
}

// ---- Symbol tables ------------------------------------------------------------------------------

bool _IsSymTable(const Elf64_Shdr* p) {
  return (p->sh_type == SHT_SYMTAB || p->sh_type == SHT_DYNSYM) && p->sh_entsize != 0;
}

// Entries of a symbol table; -1 when its entries are smaller than the class's symbol.
I64 _NumTableSyms(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Shdr* p = &pFile->paShdrs[Index];
  if (p->sh_entsize < (_Is64(pFile) ? SYM64_SIZE : SYM32_SIZE)) return -1;
  return (I64)(ELFP_GetSectionSize(pFile, Index) / p->sh_entsize);
}

// Counts the symbol tables and their symbols; -1 after message 71 for a table with undersized
// entries, else 0.
I32 _CountSyms(const ELF_FILE* pFile, U32* pNumTables, U64* pNumSyms) {
  *pNumTables = 0;
  *pNumSyms = 0;
  for (U32 i = 0; i < pFile->NumSections; ++i) {
    if (!_IsSymTable(&pFile->paShdrs[i])) continue;
    I64 n = _NumTableSyms(pFile, i);
    if (n < 0) {
      char acWhat[300];
      return _FailTable(pFile, _SectionText(pFile, i, acWhat, sizeof(acWhat)),
                        pFile->paShdrs[i].sh_offset, 0, pFile->paShdrs[i].sh_entsize,
                        _Is64(pFile) ? SYM64_SIZE : SYM32_SIZE);
    }
    *pNumSyms += (U64)n;
    ++*pNumTables;
  }
  return 0;
}

// Converts one table's entries into paSyms from symbol index First on. The table's bytes are
// read a slice at a time into one reused buffer: a buffer of the whole table would be fresh
// memory, filled and faulted in for one pass. False after message 72 or 73.
bool _ConvertTable(ELF_FILE* pFile, U32 Index, U32 First, U32 Num) {
  const U64 EntSize = pFile->paShdrs[Index].sh_entsize;
  const U32 PerSlice = (U32)std::max<U64>(1, SYM_SLICE_SIZE / EntSize);
  std::vector<U8> Slice;
  const bool Is64 = _Is64(pFile), Swap = _NeedsSwap(pFile);
  if (!_ELFP_InFile(pFile, pFile->paShdrs[Index].sh_offset, (U64)Num * EntSize)) return false;
  for (U32 Done = 0; Done < Num;) {
    const U32 n = std::min(PerSlice, Num - Done);
    if (!_ReadTable(pFile, pFile->paShdrs[Index].sh_offset + (U64)Done * EntSize, n * EntSize,
                    &Slice)) {
      return false;
    }
    for (U32 j = 0; j < n; ++j)
      _ConvertSym(Slice.data() + j * EntSize, Is64, Swap, &pFile->paSyms[First + Done + j]);
    Done += n;
  }
  return true;
}

// 0, or -1 after message 72 or 73.
I32 _ConvertSymTables(ELF_FILE* pFile) {
  U32 First = 0;
  U32 t = 0;
  for (U32 i = 0; i < pFile->NumSections; ++i) {
    if (!_IsSymTable(&pFile->paShdrs[i])) continue;
    U32 Num = (U32)_NumTableSyms(pFile, i);
    ELF_SYMTAB* pTab = &pFile->paSymtabs[t++];
    pTab->FirstSym = First;
    pTab->NumSyms = Num;
    pTab->SectIndex = i;
    pTab->StrSectIndex = pFile->paShdrs[i].sh_link;
    if (Num > 0 && !_ConvertTable(pFile, i, First, Num)) return -1;
    First += Num;
  }
  return 0;
}

I32 _Fail(I32 Code) {
  _ELFP_ReportError(Code);
  return -1;
}

} // namespace

I32 _ELFP_ReadElfHeader(ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile)) {
    _ELFP_ReportWarning(ELFP_MSG_INVALID_HANDLE);
    return -1;
  }
  Elf64_Ehdr* pEhdr = (Elf64_Ehdr*)_ELFP_Alloc(pFile, sizeof(Elf64_Ehdr));
  if (pEhdr == nullptr) return _Fail(ELFP_MSG_OUT_OF_MEMORY);
  U8 aHead[EHDR64_SIZE] = {};
  U64 HeadSize = pFile->FileSize < sizeof(aHead) ? pFile->FileSize : sizeof(aHead);
  if (_ELFP_ReadBytes(pFile, 0, HeadSize, aHead) != 0) return -1;
  memcpy(pFile->aIdent, aHead, EI_NIDENT);
  bool Complete = _ConvertEhdr(pFile, aHead, pEhdr);
  I32 Code = _CheckElfHeader(pEhdr, Complete);
  if (Code != 0) return _FailHeader(pFile, Code);
  pFile->pEhdr = pEhdr;
  return 0;
}

I32 _ELFP_ReadProgramHdrs(ELF_FILE* pFile) {
  const Elf64_Ehdr* pEhdr = pFile->pEhdr;
  U32 Num = pEhdr->e_phnum;
  if (Num == 0) return 0;
  U32 RecSize = _Is64(pFile) ? PHDR64_SIZE : PHDR32_SIZE;
  if (!_IsTableInFile(pFile, pEhdr->e_phoff, Num, pEhdr->e_phentsize, RecSize)) {
    return _FailTable(pFile, "the program header table", pEhdr->e_phoff, Num, pEhdr->e_phentsize,
                      RecSize);
  }
  std::vector<U8> Table;
  if (!_ReadTable(pFile, pEhdr->e_phoff, (U64)Num * pEhdr->e_phentsize, &Table)) return -1;
  const U8* pTable = Table.data();
  pFile->paPhdrs = (Elf64_Phdr*)_ELFP_Alloc(pFile, (U64)Num * sizeof(Elf64_Phdr));
  if (pFile->paPhdrs == nullptr) return _Fail(ELFP_MSG_OUT_OF_MEMORY);
  for (U32 i = 0; i < Num; ++i) {
    _ConvertPhdr(pFile, pTable + (U64)i * pEhdr->e_phentsize, &pFile->paPhdrs[i]);
  }
  return 0;
}

I32 _ELFP_ReadSectionHdrs(ELF_FILE* pFile) {
  const Elf64_Ehdr* pEhdr = pFile->pEhdr;
  U32 Num = 0;
  U32 NameIndex = 0;
  U32 RecSize = _Is64(pFile) ? SHDR64_SIZE : SHDR32_SIZE;
  if (!_GetSectionCount(pFile, &Num, &NameIndex)) {
    return _FailOutside(pFile, "section 0 of the section header table", pEhdr->e_shoff, RecSize);
  }
  if (Num == 0) return 0;
  if (!_IsTableInFile(pFile, pEhdr->e_shoff, Num, pEhdr->e_shentsize, RecSize)) {
    return _FailTable(pFile, "the section header table", pEhdr->e_shoff, Num, pEhdr->e_shentsize,
                      RecSize);
  }
  std::vector<U8> Table;
  if (!_ReadTable(pFile, pEhdr->e_shoff, (U64)Num * pEhdr->e_shentsize, &Table)) return -1;
  const U8* pTable = Table.data();
  pFile->paShdrs = (Elf64_Shdr*)_ELFP_Alloc(pFile, (U64)Num * sizeof(Elf64_Shdr));
  if (pFile->paShdrs == nullptr) return _Fail(ELFP_MSG_OUT_OF_MEMORY);
  for (U32 i = 0; i < Num; ++i) {
    _ConvertShdr(pFile, pTable + (U64)i * pEhdr->e_shentsize, &pFile->paShdrs[i]);
  }
  pFile->NumSections = Num;
  pFile->SectNameIndex = NameIndex < Num ? (I32)NameIndex : -1;
  if (_CheckSectionsInImage(pFile) < 0) return -1;
  _CheckNameIndex(NameIndex, Num);
  _FindSpecialSections(pFile);
  return 0;
}

I32 _ELFP_ReadSymTables(ELF_FILE* pFile) {
  U32 NumTables = 0;
  U64 NumSyms = 0;
  if (_CountSyms(pFile, &NumTables, &NumSyms) < 0) return -1;
  if (NumTables == 0) return 0;
  pFile->paSymtabs = (ELF_SYMTAB*)_ELFP_Alloc(pFile, NumTables * sizeof(ELF_SYMTAB));
  pFile->paSyms = (Elf64_Sym*)_ELFP_Alloc(pFile, NumSyms * sizeof(Elf64_Sym));
  if (pFile->paSymtabs == nullptr || pFile->paSyms == nullptr) {
    return _Fail(ELFP_MSG_OUT_OF_MEMORY);
  }
  pFile->NumSymtabs = NumTables;
  pFile->NumElfSyms = (U32)NumSyms;
  if (_ConvertSymTables(pFile) < 0) return -1;
  if (_ELFP_BuildSymIndexes(pFile) < 0) return _Fail(ELFP_MSG_OUT_OF_MEMORY);
  return 0;
}

// ELF parser, sections, program segments and relocation entries of an open file.

#include <cstring>

#include "elf/elfp.h"
#include "elf/elfp_priv.h"

namespace {

// Answers questions about the section headers, program headers and relocation entries of a file.
// Section queries go through _ELFP_GetSectionHdr and segment queries through ELFP_GetSegment,
// which check the index against a count that is 0 for an unknown file. Missing addresses are
// reported as ~0, missing sizes, types and flags as 0, and missing data as null. Some queries need
// an open file, others only a known one. The one piece of shared state is the last relocation
// section found, which is tested again before each use.
I32 _LastRelocSection; // the section ELFP_FindRelocSection found last

// Bytes of one relocation entry of a class and section type; 0 for other types.
U64 _RelocEntrySize(bool Is64, U32 SectType) {
  // By the ELF layouts an entry takes 24 or 12 bytes with an addend and 16 or 8 bytes without.
  if (SectType == SHT_RELA) return Is64 ? sizeof(Elf64_Rela) : sizeof(Elf32_Rela);
  if (SectType == SHT_REL) return Is64 ? sizeof(Elf64_Rel) : sizeof(Elf32_Rel);
  return 0;
}

bool _IsRelocFor(const ELF_FILE* pFile, I32 Sect, U32 Target) {
  // A negative Sect becomes a huge unsigned index, which the header lookup refuses. In a
  // relocation section sh_info holds the index of the section to be patched.
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, (U32)Sect);
  if (p == nullptr || p->sh_info != Target) return false;
  return p->sh_type == SHT_REL || p->sh_type == SHT_RELA;
}

// Adds the open check that ELFP_GetSegment itself does not make.
const Elf64_Phdr* _OpenSegment(const ELF_FILE* pFile, U32 Index) {
  return _ELFP_IsFileOpen(pFile) ? ELFP_GetSegment(pFile, Index) : nullptr;
}

// The name table's bytes; null without a readable one.
const U8* _NameTable(const ELF_FILE* pFile, U64* pSize) {
  I32 Index = ELFP_GetSectionNameIndex(pFile);
  if (Index < 0) return nullptr;
  *pSize = ELFP_GetSectionSize(pFile, (U32)Index);
  return ELFP_GetSectionData(pFile, (U32)Index);
}

} // namespace

// ---- Sections ---------------------------------------------------------------------------------

U32 ELFP_GetNumSections(const ELF_FILE* pFile) {
  return _ELFP_IsKnown(pFile) ? pFile->NumSections : 0;
}

const Elf64_Shdr* _ELFP_GetSectionHdr(const ELF_FILE* pFile, U32 Index) {
  if (Index >= ELFP_GetNumSections(pFile)) return nullptr;
  // The pointer leads into the file's own header table, so it is valid no longer than that table.
  return &pFile->paShdrs[Index];
}

U64 ELFP_GetSectionAddr(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, Index);
  return p ? p->sh_addr : ~0ull;
}

U64 _ELFP_GetSectionAddrChecked(const ELF_FILE* pFile, U32 Index) {
  // An unknown file gives 0 here, while a bad index in a known file still gives ~0.
  if (!_ELFP_IsKnown(pFile)) return 0;
  return ELFP_GetSectionAddr(pFile, Index);
}

U64 ELFP_GetSectionSize(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, Index);
  // The size goes through _ELFP_ClipSize together with the address, so it can differ from the
  // sh_size of the header.
  return p ? _ELFP_ClipSize(p->sh_addr, p->sh_size) : 0;
}

U64 ELFP_GetSectionEntSize(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, Index);
  return p ? p->sh_entsize : 0;
}

U32 ELFP_GetSectionType(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, Index);
  return p ? p->sh_type : 0;
}

U32 ELFP_GetSectionFlags(const ELF_FILE* pFile, U32 Index) {
  if (!_ELFP_IsFileOpen(pFile)) return 0;
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, Index);
  // Only the low 32 bits of the 64-bit flags are kept.
  return p ? (U32)p->sh_flags : 0;
}

U8* ELFP_GetSectionData(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, Index);
  // A SHT_NOBITS section, such as .bss, has a size but occupies no bytes in the file.
  if (p == nullptr || pFile->pEhdr == nullptr || p->sh_type == SHT_NOBITS) return nullptr;
  return _ELFP_LoadSectionBytes(pFile, Index, p->sh_offset, ELFP_GetSectionSize(pFile, Index));
}

U8* ELFP_GetSectionDataAt(const ELF_FILE* pFile, U32 Index, U64 Offset) {
  U8* pData = ELFP_GetSectionData(pFile, Index);
  // An offset equal to the size is refused as well, so a result points at one readable byte at
  // least.
  if (pData == nullptr || Offset >= ELFP_GetSectionSize(pFile, Index)) return nullptr;
  return pData + Offset;
}

I32 ELFP_GetSectionNameIndex(const ELF_FILE* pFile) {
  return _ELFP_IsKnown(pFile) ? pFile->SectNameIndex : -1;
}

const char* ELFP_GetSectionName(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, Index);
  U64 Size = 0;
  const U8* pNames = p ? _NameTable(pFile, &Size) : nullptr;
  if (pNames == nullptr || p->sh_name >= Size) return nullptr;
  const char* s = (const char*)pNames + p->sh_name;
  // The name must end inside the table. With a table of 100 bytes and sh_name 90, a zero byte has
  // to occur in the last 10 bytes; otherwise string functions would run past the data.
  return memchr(s, 0, Size - p->sh_name) ? s : nullptr;
}

I32 ELFP_FindSection(const ELF_FILE* pFile, const char* sName) {
  if (sName == nullptr) return -1;
  U32 Num = ELFP_GetNumSections(pFile);
  for (U32 i = 0; i < Num; ++i) {
    const char* s = ELFP_GetSectionName(pFile, i);
    // When several sections share a name, the lowest index wins.
    if (s != nullptr && strcmp(s, sName) == 0) return (I32)i;
  }
  return -1;
}

I32 ELFP_GetSegmentOfSection(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Shdr* pSect = _ELFP_GetSectionHdr(pFile, Index);
  if (pSect == nullptr) return -1;
  U32 Num = ELFP_GetNumSegments(pFile);
  for (U32 i = 0; i < Num; ++i) {
    const Elf64_Phdr* p = &pFile->paPhdrs[i];
    if (p->p_vaddr == ~0ull || p->p_memsz == 0 || pSect->sh_addr < p->p_vaddr) continue;
    // Comparing the distance avoids the sum p_vaddr + p_memsz, which could wrap. A segment at
    // 0x1000 with 0x200 bytes holds a section at 0x11FF but not one at 0x1200. Only the start of
    // the section is tested, not its end.
    if (pSect->sh_addr - p->p_vaddr < p->p_memsz) return (I32)i;
  }
  return -1;
}

I32 ELFP_FindRelocSection(const ELF_FILE* pFile, U32 Index) {
  // The remembered index may come from another file or target, so it counts only if that section
  // of this file is a relocation section for Index. Otherwise the headers are searched from the
  // start.
  if (_IsRelocFor(pFile, _LastRelocSection, Index)) return _LastRelocSection;
  U32 Num = ELFP_GetNumSections(pFile);
  for (U32 i = 0; i < Num; ++i) {
    if (!_IsRelocFor(pFile, (I32)i, Index)) continue;
    _LastRelocSection = (I32)i;
    return (I32)i;
  }
  return -1;
}

// ---- Program segments -----------------------------------------------------------------------

U32 ELFP_GetNumSegments(const ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile) || pFile->paPhdrs == nullptr) return 0;
  return pFile->pEhdr->e_phnum;
}

U32 ELFP_GetSegmentCount(const ELF_FILE* pFile) {
  return _ELFP_IsFileOpen(pFile) ? ELFP_GetNumSegments(pFile) : 0;
}

const Elf64_Phdr* ELFP_GetSegment(const ELF_FILE* pFile, U32 Index) {
  if (Index >= ELFP_GetNumSegments(pFile)) return nullptr;
  return &pFile->paPhdrs[Index];
}

U32 ELFP_GetSegmentType(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Phdr* p = _OpenSegment(pFile, Index);
  return p ? p->p_type : 0;
}

U32 ELFP_GetSegmentFlags(U32 Index) {
  const Elf64_Phdr* p = _OpenSegment(ELFP_GetCurFile(), Index);
  return p ? p->p_flags : 0;
}

U64 ELFP_GetSegmentVAddr(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Phdr* p = _OpenSegment(pFile, Index);
  return p ? p->p_vaddr : ~0ull;
}

U64 ELFP_GetSegmentPAddr(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Phdr* p = _OpenSegment(pFile, Index);
  return p ? p->p_paddr : ~0ull;
}

U64 ELFP_GetSegmentMemSize(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Phdr* p = _OpenSegment(pFile, Index);
  return p ? p->p_memsz : 0;
}

U64 ELFP_GetSegmentFileSize(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Phdr* p = _OpenSegment(pFile, Index);
  return p ? p->p_filesz : 0;
}

U8* ELFP_GetSegmentData(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Phdr* p = ELFP_GetSegment(pFile, Index);
  // Only the p_filesz bytes stored in the file are loaded; memory beyond them, up to p_memsz, is
  // not part of the data.
  if (p == nullptr || p->p_filesz == 0) return nullptr;
  return _ELFP_LoadSegmentBytes(pFile, Index, p->p_offset, p->p_filesz);
}

U64 ELFP_GetLowestLoadAddr(const ELF_FILE* pFile) {
  U64 Lowest = ~0ull;
  U32 Num = ELFP_GetNumSegments(pFile);
  for (U32 i = 0; i < Num; ++i) {
    const Elf64_Phdr* p = &pFile->paPhdrs[i];
    // The physical address counts here, not the virtual one. Segments without bytes in the file
    // are left out, and ~0 remains when none qualifies.
    if (p->p_type == PT_LOAD && p->p_filesz != 0 && p->p_paddr < Lowest) Lowest = p->p_paddr;
  }
  return Lowest;
}

// ---- Relocation entries -----------------------------------------------------------------------

I32 ELFP_GetRelocEntry(const ELF_FILE* pFile, I32 SectIndex, U32 EntryIndex, ELF_RELOC* pReloc) {
  if (pReloc == nullptr) return -1;
  // Cleared before the other checks, so a failed call leaves zeros and not old values.
  memset(pReloc, 0, sizeof(*pReloc));
  if (SectIndex < 0) return -1;
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, (U32)SectIndex);
  const U8* pData = ELFP_GetSectionData(pFile, (U32)SectIndex);
  if (p == nullptr || pData == nullptr || p->sh_entsize == 0) return -1;
  U64 Size = ELFP_GetSectionSize(pFile, (U32)SectIndex);
  U64 Need = _RelocEntrySize(ELFP_GetFileClass(pFile) == ELFCLASS64, p->sh_type);
  // Entries lie sh_entsize apart, which may exceed the structure but must not be smaller, or the
  // read would run into the next entry. With 50 bytes and an entry size of 24 there are two
  // entries; index 2 is refused and the last 2 bytes are ignored.
  if (Need == 0 || p->sh_entsize < Need || EntryIndex >= Size / p->sh_entsize) return -1;
  return _ELFP_ConvertReloc(pFile, pReloc, pData + EntryIndex * p->sh_entsize, p->sh_type);
}

I32 _ELFP_ConvertReloc(const ELF_FILE* pFile, ELF_RELOC* pReloc, const U8* pEntry, U32 SectType) {
  memset(pReloc, 0, sizeof(*pReloc));
  if ((SectType != SHT_RELA && SectType != SHT_REL) || pEntry == nullptr) return -1;
  bool Is64 = ELFP_GetFileClass(pFile) == ELFCLASS64;
  // Each field is one word wide: the offset comes first, then the info, then the addend if there
  // is one.
  U32 Word = Is64 ? 8 : 4;
  pReloc->Offset = _ELFP_LoadValue(pFile, pEntry, Word);
  U64 Info = _ELFP_LoadValue(pFile, pEntry + Word, Word);
  // The 64-bit info holds the symbol in its upper 32 bits and the type in its lower 32; the 32-bit
  // info keeps only 8 bits for the type. 0x500000002 and 0x502 both give symbol 5, type 2.
  pReloc->Type = Is64 ? (U32)ELF64_R_TYPE(Info) : (U32)ELF32_R_TYPE(Info);
  pReloc->SymIndex = Is64 ? (U32)ELF64_R_SYM(Info) : (U32)ELF32_R_SYM(Info);
  if (SectType == SHT_RELA) {
    U64 Addend = _ELFP_LoadValue(pFile, pEntry + 2 * Word, Word);
    // A 32-bit addend is signed and must be extended: 0xFFFFFFFC becomes -4. For SHT_REL the
    // addend stays 0.
    pReloc->Addend = Is64 ? (I64)Addend : (I64)(I32)(U32)Addend;
  }
  return 0;
}

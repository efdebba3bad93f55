// A small in-memory ELF writer for the parser tests: either class and byte order, sections
// with their bytes, program headers and symbol tables, in the on-disk layout.
#pragma once

#include <elf.h>

#include <string>
#include <vector>

#include "core/types.h"

// One symbol to write.
struct TB_SYM {
  std::string Name; // name text, "" for none
  U64 Value;        // st_value
  U64 Size;         // st_size
  U8 Type;          // STT_*
  U8 Bind;          // STB_*
  U16 Shndx;        // st_shndx
};

// One section to write; the null section 0 and ".shstrtab" are added by the builder.
struct TB_SECTION {
  std::string Name;        // name text
  U32 Type = SHT_PROGBITS; // sh_type
  U64 Flags = 0;           // sh_flags
  U64 Addr = 0;            // sh_addr
  std::vector<U8> Data;    // bytes in the file
  U64 NobitsSize = 0;      // sh_size of a SHT_NOBITS section
  U32 Link = 0;            // sh_link
  U32 Info = 0;            // sh_info
  U64 EntSize = 0;         // sh_entsize
};

// One program header; Section >= 0 takes the offset of that section's bytes.
struct TB_SEGMENT {
  U32 Type = PT_LOAD;
  U32 Flags = PF_R;
  I32 Section = -1; // section whose bytes the segment starts at, or -1 to use Offset
  U64 Offset = 0;
  U64 VAddr = 0;
  U64 PAddr = 0;
  U64 FileSz = 0;
  U64 MemSz = 0;
  U64 Align = 4;
};

class CElfBuilder {
public:
  CElfBuilder(bool Is64, bool BigEndian);

  U16 Type = ET_EXEC;             // e_type
  U16 Machine = EM_ARM;           // e_machine
  U64 Entry = 0;                  // e_entry
  bool ExtendedNumbering = false; // count and name-table index in section 0

  // Returns the new section's index.
  U32 AddSection(const TB_SECTION& Section);
  // Adds a ".text" section (allocated, executable) at Addr of Size bytes of Fill; returns its
  // index.
  U32 AddText(U64 Addr, U32 Size, U8 Fill = 0);
  void AddSegment(const TB_SEGMENT& Segment);
  // Adds a string table and a symbol table (type SHT_SYMTAB or SHT_DYNSYM) linked to it, with
  // the null symbol first; returns the symbol table's index.
  U32 AddSymbols(const char* sTable, U32 TableType, const char* sStrtab,
                 const std::vector<TB_SYM>& Syms);
  // Encodes a value in the builder's byte order (for section contents built by a test).
  void Put(std::vector<U8>* pBytes, U64 Offset, U64 Value, U32 Size) const;
  bool Is64() const { return m_Is64; }

  std::vector<U8> Build() const;

private:
  bool m_Is64;
  bool m_BigEndian;
  std::vector<TB_SECTION> m_Sections; // from index 1
  std::vector<TB_SEGMENT> m_Segments;
};

// Writes the bytes to a new file in the test's temporary folder; returns its path.
std::string TB_WriteTemp(const std::vector<U8>& Bytes, const std::string& Name);
// Reads a whole file; empty when it cannot be read.
std::vector<U8> TB_ReadFile(const std::string& Path);

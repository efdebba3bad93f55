// A small builder of ".debug_info" and ".debug_abbrev" for the DWARF library tests: unit
// headers of any version and format, abbreviation tables, DIE bytes written value by value,
// the string sections they refer to, and an ELF file that holds them.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"

class CDwarfBuilder {
public:
  // One attribute definition of an abbreviation.
  struct ATTR_SPEC {
    U64 Attr;
    U64 Form;
    I64 ImplicitConst = 0; // written for DW_FORM_implicit_const
  };

  explicit CDwarfBuilder(bool BigEndian = false, bool Is64 = true);

  // ---- .debug_abbrev
  // Starts a new abbreviation table; gives its offset.
  U64 BeginAbbrevTable();
  void Abbrev(U64 Code, U64 Tag, bool Children, const std::vector<ATTR_SPEC>& Attrs);
  void EndAbbrevTable(); // the closing 0

  // ---- .debug_info
  // Writes a unit header; for version 5 the unit type, with UnitId written for skeleton and
  // split compile units. Gives the unit's offset.
  U64 BeginUnit(U16 Version, U8 AddrSize, U64 AbbrevOffset, bool Dwarf64 = false, U8 UnitType = 1,
                U64 UnitId = 0);
  void EndUnit(); // patches the unit's length
  U64 Pos() const { return Info.size(); }
  U32 OffsetSize() const { return m_Dwarf64 ? 8 : 4; }

  CDwarfBuilder& Uleb(U64 Value);
  CDwarfBuilder& Sleb(I64 Value);
  CDwarfBuilder& Fixed(U64 Value, U32 Size);
  CDwarfBuilder& Text(const std::string& sText); // with its NUL
  CDwarfBuilder& Bytes(const std::vector<U8>& Bytes);
  void Patch(U64 Offset, U64 Value, U32 Size); // overwrites bytes of .debug_info

  // ---- string sections; each gives the text's offset
  U64 AddStr(const std::string& sText);
  U64 AddLineStr(const std::string& sText);

  // Section bytes.
  std::vector<U8> Info;
  std::vector<U8> Abbrevs;
  std::vector<U8> Str;
  std::vector<U8> LineStr;
  std::vector<U8> StrOffsets; // written by the test with PutFixed
  std::vector<U8> Addr;       // written by the test with PutFixed

  void PutFixed(std::vector<U8>* pOut, U64 Value, U32 Size) const;
  static void PutUleb(std::vector<U8>* pOut, U64 Value);
  static void PutSleb(std::vector<U8>* pOut, I64 Value);

  // An ELF executable with the non-empty sections (".debug_info", ".debug_abbrev" and
  // ".debug_str" always)
  // and any extra named sections, written to a temporary file; gives its path.
  std::string
  WriteElf(const std::string& sName,
           const std::vector<std::pair<std::string, std::vector<U8>>>& Extra = {}) const;

private:
  bool m_BigEndian;
  bool m_Is64;
  bool m_Dwarf64 = false;
  U64 m_UnitStart = 0; // offset of the open unit's length field
  U64 m_LengthEnd = 0; // offset just past that length field
};

// A small builder of ".debug_line" units for the line table tests: header fields, the tables
// of versions 2 to 4 or the entry formats and entries of version 5 (with the ".debug_str" and
// ".debug_line_str" texts they refer to), and a program written opcode by opcode.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/types.h"
#include "elf/dwarf/dwarf_line.h"

class CLineBuilder {
public:
  // One value of a version 5 entry: a number, or a text for the string forms.
  struct VALUE {
    U64 Num = 0;      // value of a constant or index form
    std::string Text; // text of DW_FORM_string, DW_FORM_strp or DW_FORM_line_strp
  };
  typedef std::vector<std::pair<U64, U64>> FORMAT; // (content type, form) pairs
  typedef std::vector<VALUE> ENTRY;                // one value per pair

  explicit CLineBuilder(U16 Version, bool BigEndian = false, bool Dwarf64 = false);

  // Header fields (defaults: the values GCC writes).
  U8 MinInstLength = 1;
  U8 MaxOpsPerInst = 1;
  U8 DefaultIsStmt = 1;
  I8 LineBase = -5;
  U8 LineRange = 14;
  U8 OpcodeBase = 13;
  std::vector<U8> StdOpcodeLengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}; // opcodes 1..12
  U8 AddressSize = 8;        // version 5 header field and the unit's address size
  I64 HeaderLengthDelta = 0; // added to the true header length

  // Tables of versions 2 to 4.
  void AddDir(const std::string& sDir);
  void AddFile(const std::string& sName, U64 Dir, U64 Time = 0, U64 Size = 0);
  // Tables of version 5.
  FORMAT DirFormat;
  std::vector<ENTRY> DirEntries;
  FORMAT FileFormat;
  std::vector<ENTRY> FileEntries;

  // The program.
  CLineBuilder& Byte(U8 Value);
  CLineBuilder& Uleb(U64 Value);
  CLineBuilder& Sleb(I64 Value);
  CLineBuilder& Fixed(U64 Value, U32 Size);
  CLineBuilder& Extended(U8 SubOpcode, const std::vector<U8>& Operands);
  CLineBuilder& SetAddress(U64 Addr, U32 Size = 8);
  CLineBuilder& EndSequence();
  CLineBuilder& DefineFile(const std::string& sName, U64 Dir, U64 Time = 0, U64 Size = 0);
  CLineBuilder& Standard(U8 Opcode);
  CLineBuilder& Standard(U8 Opcode, U64 UlebOperand);
  CLineBuilder& AdvanceLine(I64 Delta);
  CLineBuilder& FixedAdvancePc(U16 Delta);
  CLineBuilder& Special(U8 Opcode);

  // The whole unit, length field included.
  std::vector<U8> Build() const;
  // The string sections that version 5 entries refer to.
  const std::vector<U8>& Str() const { return m_Str; }
  const std::vector<U8>& LineStr() const { return m_LineStr; }
  // A source over the unit and the string sections, in the builder's byte order, with the
  // builder's address size as the unit's.
  DWARF_LINE_SRC Src(const std::vector<U8>& Unit) const;

  // Encoders shared with the tests.
  static void PutUleb(std::vector<U8>* pOut, U64 Value);
  static void PutSleb(std::vector<U8>* pOut, I64 Value);
  void PutFixed(std::vector<U8>* pOut, U64 Value, U32 Size) const;

private:
  void _PutHeaderBody(std::vector<U8>* pOut) const;
  void _PutTables(std::vector<U8>* pOut) const;
  void _PutTables5(std::vector<U8>* pOut) const;
  void _PutEntries5(std::vector<U8>* pOut, const FORMAT& Format,
                    const std::vector<ENTRY>& Entries) const;
  void _PutValue5(std::vector<U8>* pOut, U64 Form, const VALUE& Value) const;
  U64 _AddText(std::vector<U8>* pSection, const std::string& sText) const;

  U16 m_Version;
  bool m_BigEndian;
  bool m_Dwarf64;
  std::vector<std::string> m_Dirs;
  std::vector<U8> m_Files;   // encoded version 2 to 4 file entries
  std::vector<U8> m_Program; // encoded program
  mutable std::vector<U8> m_Str;
  mutable std::vector<U8> m_LineStr;
};

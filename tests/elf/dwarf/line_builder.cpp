// A small builder of ".debug_line" units for the line table tests.

#include "line_builder.h"

#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_reader.h"

// Encodes a ".debug_line" unit from header fields, tables and a line program, including headers
// whose values do not add up. The program calls append to m_Program and return the builder, so
// they can be chained. Build assembles the unit from the inside out, because each length field
// stands before the bytes it measures, and it refills the string sections on the way. Src points
// into those sections and into the unit, so call it after Build, keep the unit alive, and take a
// new source after another Build.
CLineBuilder::CLineBuilder(U16 Version, bool BigEndian, bool Dwarf64)
    : m_Version(Version), m_BigEndian(BigEndian), m_Dwarf64(Dwarf64) {}

void CLineBuilder::PutUleb(std::vector<U8>* pOut, U64 Value) {
  // The body runs before the test so that 0 still gives one byte; 128 becomes 0x80 0x01.
  do {
    U8 b = Value & 0x7F;
    Value >>= 7;
    pOut->push_back(Value != 0 ? (U8)(b | 0x80) : b);
  } while (Value != 0);
}

void CLineBuilder::PutSleb(std::vector<U8>* pOut, I64 Value) {
  for (;;) {
    U8 b = Value & 0x7F;
    Value >>= 7;
    // The encoding may end only when bit 6 of the last byte agrees with the sign. For 64 the rest
    // is 0 but bit 6 is set, so a zero byte follows: 0xC0 0x00. For -64 the rest is -1 and the
    // single byte 0x40 is enough.
    bool Done = (Value == 0 && (b & 0x40) == 0) || (Value == -1 && (b & 0x40) != 0);
    pOut->push_back(Done ? b : (U8)(b | 0x80));
    if (Done) return;
  }
}

void CLineBuilder::PutFixed(std::vector<U8>* pOut, U64 Value, U32 Size) const {
  for (U32 i = 0; i < Size; ++i) {
    // 0x0102 in two bytes is shifted by 8 and then 0 in big-endian order, by 0 and then 8 in
    // little-endian. Size must not exceed 8, since a 64-bit value cannot be shifted by 64 or more.
    U32 Shift = 8 * (m_BigEndian ? Size - 1 - i : i);
    pOut->push_back((U8)(Value >> Shift));
  }
}

void CLineBuilder::AddDir(const std::string& sDir) {
  m_Dirs.push_back(sDir);
}

void CLineBuilder::AddFile(const std::string& sName, U64 Dir, U64 Time, U64 Size) {
  m_Files.insert(m_Files.end(), sName.begin(), sName.end());
  m_Files.push_back(0);
  PutUleb(&m_Files, Dir);
  PutUleb(&m_Files, Time);
  PutUleb(&m_Files, Size);
}

CLineBuilder& CLineBuilder::Byte(U8 Value) {
  m_Program.push_back(Value);
  return *this;
}

CLineBuilder& CLineBuilder::Uleb(U64 Value) {
  PutUleb(&m_Program, Value);
  return *this;
}

CLineBuilder& CLineBuilder::Sleb(I64 Value) {
  PutSleb(&m_Program, Value);
  return *this;
}

CLineBuilder& CLineBuilder::Fixed(U64 Value, U32 Size) {
  PutFixed(&m_Program, Value, Size);
  return *this;
}

CLineBuilder& CLineBuilder::Extended(U8 SubOpcode, const std::vector<U8>& Operands) {
  // The length counts the sub-opcode as well: an eight-byte address is written as 0, 9, the
  // sub-opcode and the address.
  Byte(0).Uleb(Operands.size() + 1).Byte(SubOpcode);
  m_Program.insert(m_Program.end(), Operands.begin(), Operands.end());
  return *this;
}

CLineBuilder& CLineBuilder::SetAddress(U64 Addr, U32 Size) {
  std::vector<U8> Operand;
  PutFixed(&Operand, Addr, Size);
  return Extended(DW_LNE_set_address, Operand);
}

CLineBuilder& CLineBuilder::EndSequence() {
  return Extended(DW_LNE_end_sequence, {});
}

CLineBuilder& CLineBuilder::DefineFile(const std::string& sName, U64 Dir, U64 Time, U64 Size) {
  std::vector<U8> Entry(sName.begin(), sName.end());
  Entry.push_back(0);
  PutUleb(&Entry, Dir);
  PutUleb(&Entry, Time);
  PutUleb(&Entry, Size);
  return Extended(DW_LNE_define_file, Entry);
}

CLineBuilder& CLineBuilder::Standard(U8 Opcode) {
  return Byte(Opcode);
}

CLineBuilder& CLineBuilder::Standard(U8 Opcode, U64 UlebOperand) {
  return Byte(Opcode).Uleb(UlebOperand);
}

CLineBuilder& CLineBuilder::AdvanceLine(I64 Delta) {
  return Byte(DW_LNS_advance_line).Sleb(Delta);
}

CLineBuilder& CLineBuilder::FixedAdvancePc(U16 Delta) {
  // This operand is two plain bytes in the unit's byte order, not a ULEB128 number.
  return Byte(DW_LNS_fixed_advance_pc).Fixed(Delta, 2);
}

CLineBuilder& CLineBuilder::Special(U8 Opcode) {
  return Byte(Opcode);
}

U64 CLineBuilder::_AddText(std::vector<U8>* pSection, const std::string& sText) const {
  // The text starts where the section ended before: "ab" and then "c" get offsets 0 and 3. Equal
  // texts are stored again.
  U64 Offset = pSection->size();
  pSection->insert(pSection->end(), sText.begin(), sText.end());
  pSection->push_back(0);
  return Offset;
}

void CLineBuilder::_PutValue5(std::vector<U8>* pOut, U64 Form, const VALUE& Value) const {
  U32 OffsetSize = m_Dwarf64 ? 8 : 4;
  switch (Form) {
  case DW_FORM_string:
    pOut->insert(pOut->end(), Value.Text.begin(), Value.Text.end());
    pOut->push_back(0);
    break;
  case DW_FORM_strp:
    // The entry itself holds only the offset. The sections are mutable because this runs under the
    // const Build.
    PutFixed(pOut, _AddText(&m_Str, Value.Text), OffsetSize);
    break;
  case DW_FORM_line_strp:
    PutFixed(pOut, _AddText(&m_LineStr, Value.Text), OffsetSize);
    break;
  case DW_FORM_data1:
  case DW_FORM_strx1:
    PutFixed(pOut, Value.Num, 1);
    break;
  case DW_FORM_data2:
  case DW_FORM_strx2:
    PutFixed(pOut, Value.Num, 2);
    break;
  case DW_FORM_data4:
    PutFixed(pOut, Value.Num, 4);
    break;
  case DW_FORM_data8:
    PutFixed(pOut, Value.Num, 8);
    break;
  case DW_FORM_data16:
    // PutFixed handles at most eight bytes, so the number fills the first half and zeros the
    // second, in either byte order.
    PutFixed(pOut, Value.Num, 8);
    PutFixed(pOut, 0, 8);
    break;
  case DW_FORM_udata:
  case DW_FORM_strx:
    PutUleb(pOut, Value.Num);
    break;
  case DW_FORM_block:
    // Num is the length of the block here, and the contents are filler.
    PutUleb(pOut, Value.Num);
    pOut->insert(pOut->end(), Value.Num, 0xAA);
    break;
  default:
    break; // a form the tests use to show an unknown form: no bytes
  }
}

void CLineBuilder::_PutEntries5(std::vector<U8>* pOut, const FORMAT& Format,
                                const std::vector<ENTRY>& Entries) const {
  pOut->push_back((U8)Format.size());
  for (const auto& Pair : Format) {
    PutUleb(pOut, Pair.first);
    PutUleb(pOut, Pair.second);
  }
  PutUleb(pOut, Entries.size());
  for (const ENTRY& Entry : Entries) {
    // Values beyond the format's pairs are ignored, and a shorter entry simply ends early.
    for (size_t i = 0; i < Format.size() && i < Entry.size(); ++i) {
      _PutValue5(pOut, Format[i].second, Entry[i]);
    }
  }
}

void CLineBuilder::_PutTables5(std::vector<U8>* pOut) const {
  _PutEntries5(pOut, DirFormat, DirEntries);
  _PutEntries5(pOut, FileFormat, FileEntries);
}

void CLineBuilder::_PutTables(std::vector<U8>* pOut) const {
  for (const std::string& sDir : m_Dirs) {
    pOut->insert(pOut->end(), sDir.begin(), sDir.end());
    pOut->push_back(0);
  }
  // An empty name ends the directory list; the zero byte after the files does the same for theirs.
  pOut->push_back(0);
  pOut->insert(pOut->end(), m_Files.begin(), m_Files.end());
  pOut->push_back(0);
}

// The header after its length field.
void CLineBuilder::_PutHeaderBody(std::vector<U8>* pOut) const {
  pOut->push_back(MinInstLength);
  if (m_Version >= 4) pOut->push_back(MaxOpsPerInst);
  pOut->push_back(DefaultIsStmt);
  pOut->push_back((U8)LineBase);
  pOut->push_back(LineRange);
  pOut->push_back(OpcodeBase);
  // OpcodeBase is one more than the number of lengths, so 13 gives 12 of them. Opcodes beyond the
  // list get 0, and a smaller base cuts the list short.
  for (U32 i = 1; i < OpcodeBase; ++i) {
    pOut->push_back(i <= StdOpcodeLengths.size() ? StdOpcodeLengths[i - 1] : 0);
  }
  if (m_Version >= 5) {
    _PutTables5(pOut);
  } else {
    _PutTables(pOut);
  }
}

std::vector<U8> CLineBuilder::Build() const {
  // Without this a second Build would append the texts again and write different offsets.
  m_Str.clear();
  m_LineStr.clear();
  U32 OffsetSize = m_Dwarf64 ? 8 : 4;
  std::vector<U8> Header;
  _PutHeaderBody(&Header);
  std::vector<U8> Body;
  PutFixed(&Body, m_Version, 2);
  if (m_Version >= 5) {
    Body.push_back(AddressSize);
    Body.push_back(0); // segment selector size
  }
  // Counts only the bytes after this field up to the program. The sum is signed so that a negative
  // delta can make the header look too short.
  PutFixed(&Body, (U64)((I64)Header.size() + HeaderLengthDelta), OffsetSize);
  Body.insert(Body.end(), Header.begin(), Header.end());
  Body.insert(Body.end(), m_Program.begin(), m_Program.end());
  std::vector<U8> Unit;
  if (m_Dwarf64) PutFixed(&Unit, 0xFFFFFFFF, 4);
  // The unit length leaves out itself and the 64-bit mark before it.
  PutFixed(&Unit, Body.size(), OffsetSize);
  Unit.insert(Unit.end(), Body.begin(), Body.end());
  return Unit;
}

DWARF_LINE_SRC CLineBuilder::Src(const std::vector<U8>& Unit) const {
  DWARF_LINE_SRC Src = {};
  Src.pLine = Unit.data();
  Src.LineSize = Unit.size();
  Src.pStr = m_Str.empty() ? nullptr : m_Str.data();
  Src.StrSize = m_Str.size();
  Src.pLineStr = m_LineStr.empty() ? nullptr : m_LineStr.data();
  Src.LineStrSize = m_LineStr.size();
  Src.pfRead = m_BigEndian ? CURSOR_ReadBE : CURSOR_ReadLE;
  Src.AddrSize = AddressSize;
  return Src;
}

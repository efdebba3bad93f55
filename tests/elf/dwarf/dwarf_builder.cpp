// A small builder of ".debug_info" and ".debug_abbrev" for the DWARF library tests.

#include "dwarf_builder.h"

#include "../elf_builder.h"
#include "elf/dwarf/dwarf_codes.h"

// Assembles DWARF sections in memory as plain byte vectors and wraps them in an ELF file. Values
// are appended to Info in the order of the calls, so each DIE must list its values as its
// abbreviation does. BeginUnit leaves a length field open and EndUnit fills it in, with one unit
// open at a time. The byte order chosen here governs the fixed-size values and the ELF file alike.
CDwarfBuilder::CDwarfBuilder(bool BigEndian, bool Is64) : m_BigEndian(BigEndian), m_Is64(Is64) {}

// Writes the low Size bytes of Value: 0x0BAD in 2 bytes gives AD 0B, or 0B AD for big-endian. Size
// must not exceed 8, or the shift would pass the width of Value.
void CDwarfBuilder::PutFixed(std::vector<U8>* pOut, U64 Value, U32 Size) const {
  for (U32 i = 0; i < Size; ++i) {
    U32 Shift = m_BigEndian ? 8 * (Size - 1 - i) : 8 * i;
    pOut->push_back((U8)(Value >> Shift));
  }
}

void CDwarfBuilder::PutUleb(std::vector<U8>* pOut, U64 Value) {
  // The test comes last so that 0 still writes one byte; 0x80 gives 80 01.
  do {
    U8 b = Value & 0x7F;
    Value >>= 7;
    pOut->push_back(Value ? (U8)(b | 0x80) : b);
  } while (Value);
}

void CDwarfBuilder::PutSleb(std::vector<U8>* pOut, I64 Value) {
  for (;;) {
    U8 b = Value & 0x7F;
    Value >>= 7;
    // Stops only when bit 6 of the last byte agrees with the sign, since readers extend from it:
    // -42 is the single byte 56, but 64 needs C0 00.
    bool Done = (Value == 0 && !(b & 0x40)) || (Value == -1 && (b & 0x40));
    pOut->push_back(Done ? b : (U8)(b | 0x80));
    if (Done) return;
  }
}

U64 CDwarfBuilder::BeginAbbrevTable() {
  return Abbrevs.size();
}

void CDwarfBuilder::Abbrev(U64 Code, U64 Tag, bool Children, const std::vector<ATTR_SPEC>& Attrs) {
  PutUleb(&Abbrevs, Code);
  PutUleb(&Abbrevs, Tag);
  Abbrevs.push_back(Children ? 1 : 0);
  for (const ATTR_SPEC& a : Attrs) {
    PutUleb(&Abbrevs, a.Attr);
    PutUleb(&Abbrevs, a.Form);
    if (a.Form == DW_FORM_implicit_const) PutSleb(&Abbrevs, a.ImplicitConst);
  }
  // A zero attribute and form pair ends the list.
  Abbrevs.push_back(0);
  Abbrevs.push_back(0);
}

void CDwarfBuilder::EndAbbrevTable() {
  Abbrevs.push_back(0);
}

U64 CDwarfBuilder::BeginUnit(U16 Version, U8 AddrSize, U64 AbbrevOffset, bool Dwarf64, U8 UnitType,
                             U64 UnitId) {
  // Set before anything is written, because OffsetSize depends on it.
  m_Dwarf64 = Dwarf64;
  m_UnitStart = Info.size();
  // This escape value announces an 8-byte length.
  if (Dwarf64) PutFixed(&Info, 0xFFFFFFFF, 4);
  PutFixed(&Info, 0, OffsetSize());
  m_LengthEnd = Info.size();
  PutFixed(&Info, Version, 2);
  // Version 5 puts the address size before the abbreviation offset, earlier versions after it.
  if (Version >= 5) {
    Info.push_back(UnitType);
    Info.push_back(AddrSize);
    PutFixed(&Info, AbbrevOffset, OffsetSize());
    if (UnitType == DW_UT_skeleton || UnitType == DW_UT_split_compile) PutFixed(&Info, UnitId, 8);
  } else {
    PutFixed(&Info, AbbrevOffset, OffsetSize());
    Info.push_back(AddrSize);
  }
  return m_UnitStart;
}

void CDwarfBuilder::EndUnit() {
  // The length excludes its own field: 8 further header bytes and a 3-byte DIE give 11.
  Patch(m_LengthEnd - OffsetSize(), Info.size() - m_LengthEnd, OffsetSize());
}

CDwarfBuilder& CDwarfBuilder::Uleb(U64 Value) {
  PutUleb(&Info, Value);
  return *this;
}

CDwarfBuilder& CDwarfBuilder::Sleb(I64 Value) {
  PutSleb(&Info, Value);
  return *this;
}

CDwarfBuilder& CDwarfBuilder::Fixed(U64 Value, U32 Size) {
  PutFixed(&Info, Value, Size);
  return *this;
}

CDwarfBuilder& CDwarfBuilder::Text(const std::string& sText) {
  Info.insert(Info.end(), sText.begin(), sText.end());
  Info.push_back(0);
  return *this;
}

CDwarfBuilder& CDwarfBuilder::Bytes(const std::vector<U8>& Bytes) {
  Info.insert(Info.end(), Bytes.begin(), Bytes.end());
  return *this;
}

// Overwrites in place, so Offset + Size must lie within Info.
void CDwarfBuilder::Patch(U64 Offset, U64 Value, U32 Size) {
  std::vector<U8> Bytes;
  PutFixed(&Bytes, Value, Size);
  for (U32 i = 0; i < Size; ++i)
    Info[Offset + i] = Bytes[i];
}

namespace {

U64 _AddText(std::vector<U8>* pSection, const std::string& sText) {
  U64 Offset = pSection->size();
  pSection->insert(pSection->end(), sText.begin(), sText.end());
  pSection->push_back(0);
  return Offset;
}

} // namespace

U64 CDwarfBuilder::AddStr(const std::string& sText) {
  return _AddText(&Str, sText);
}

U64 CDwarfBuilder::AddLineStr(const std::string& sText) {
  return _AddText(&LineStr, sText);
}

std::string
CDwarfBuilder::WriteElf(const std::string& sName,
                        const std::vector<std::pair<std::string, std::vector<U8>>>& Extra) const {
  CElfBuilder B(m_Is64, m_BigEndian);
  B.Machine = m_Is64 ? EM_X86_64 : EM_ARM;
  auto Add = [&B](const std::string& sSection, const std::vector<U8>& Data, bool Always) {
    // Leaves out empty optional sections, so a test that fills no Addr gets a file without
    // ".debug_addr".
    if (Data.empty() && !Always) return;
    TB_SECTION s;
    s.Name = sSection;
    s.Data = Data;
    B.AddSection(s);
  };
  Add(".debug_info", Info, true);
  Add(".debug_abbrev", Abbrevs, true);
  Add(".debug_str", Str, true); // its absence is reported
  Add(".debug_line_str", LineStr, false);
  Add(".debug_str_offsets", StrOffsets, false);
  Add(".debug_addr", Addr, false);
  for (const auto& e : Extra)
    Add(e.first, e.second, true);
  return TB_WriteTemp(B.Build(), sName);
}

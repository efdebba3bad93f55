// Shared parts of the call frame tests.

#include "frame_test_util.h"

#include "dwarf_builder.h"
#include "elf/dwarf/dwarf_codes.h"

// Builds ".debug_frame" entries byte by byte, writes them into an ELF file and loads them through
// the library. CCfaProg strings instructions together, and CFrameBuilder wraps such bytes into
// CIEs and FDEs that it appends to Data. The offset returned by Cie is what Fde stores to name its
// CIE, so the CIE is normally written first. CFrameTest::Load then fetches the entry lists, from
// which TableAt picks an FDE by index.
CCfaProg& CCfaProg::Op(U8 Code) {
  Bytes.push_back(Code);
  return *this;
}

CCfaProg& CCfaProg::U(U64 Value) {
  CDwarfBuilder::PutUleb(&Bytes, Value);
  return *this;
}

CCfaProg& CCfaProg::S(I64 Value) {
  CDwarfBuilder::PutSleb(&Bytes, Value);
  return *this;
}

CCfaProg& CCfaProg::Fixed(U64 Value, U32 Size) {
  CDwarfBuilder(m_BigEndian).PutFixed(&Bytes, Value, Size);
  return *this;
}

void CFrameBuilder::Put(std::vector<U8>* pOut, U64 Value, U32 Size) const {
  CDwarfBuilder(m_BigEndian).PutFixed(pOut, Value, Size);
}

U64 CFrameBuilder::Entry(U64 Id, const std::vector<U8>& Body, bool Dwarf64) {
  U64 Offset = Data.size();
  U32 OffsetSize = Dwarf64 ? 8 : 4;
  // The 64-bit format is announced by this four-byte mark, with the real length in the eight bytes
  // after it.
  if (Dwarf64) Put(&Data, 0xffffffff, 4);
  // The length covers the id and the body but not itself: a 20-byte body gives 24 in the 32-bit
  // format and 28 in the 64-bit one.
  Put(&Data, OffsetSize + Body.size(), OffsetSize);
  Put(&Data, Id, OffsetSize);
  Data.insert(Data.end(), Body.begin(), Body.end());
  return Offset;
}

U64 CFrameBuilder::Cie(const FRAME_CIE_SPEC& Spec) {
  std::vector<U8> Body{Spec.Version};
  Body.insert(Body.end(), Spec.Augmentation.begin(), Spec.Augmentation.end());
  Body.push_back(0);
  if (Spec.Version >= 4) {
    Body.push_back(Spec.AddressSize);
    Body.push_back(Spec.SegmentSize);
  }
  Body.insert(Body.end(), Spec.BeforeFields.begin(), Spec.BeforeFields.end());
  CDwarfBuilder::PutUleb(&Body, Spec.CodeAlign);
  CDwarfBuilder::PutSleb(&Body, Spec.DataAlign);
  // Version 1 has a single byte here, so register 300 would be cut to 44; later versions write it
  // as 0xAC 0x02.
  if (Spec.Version == 1) {
    Body.push_back((U8)Spec.ReturnReg);
  } else {
    CDwarfBuilder::PutUleb(&Body, Spec.ReturnReg);
  }
  if (Spec.HasAugData) {
    CDwarfBuilder::PutUleb(&Body, Spec.AugData.size());
    Body.insert(Body.end(), Spec.AugData.begin(), Spec.AugData.end());
  }
  Body.insert(Body.end(), Spec.Inst.begin(), Spec.Inst.end());
  // An id of all ones, as wide as the format's offsets, marks a CIE; an FDE has its CIE's offset
  // in that place.
  return Entry(Spec.Dwarf64 ? ~0ull : 0xffffffffull, Body, Spec.Dwarf64);
}

U64 CFrameBuilder::Fde(U64 CieOffset, U64 Location, U64 Range, const std::vector<U8>& Inst,
                       bool Dwarf64, const std::vector<U8>* pAugData) {
  std::vector<U8> Body;
  Put(&Body, Location, m_PointerSize);
  Put(&Body, Range, m_PointerSize);
  // A pointer to an empty vector still writes a length byte of 0, while null writes nothing.
  if (pAugData != nullptr) {
    CDwarfBuilder::PutUleb(&Body, pAugData->size());
    Body.insert(Body.end(), pAugData->begin(), pAugData->end());
  }
  Body.insert(Body.end(), Inst.begin(), Inst.end());
  return Entry(CieOffset, Body, Dwarf64);
}

void CFrameTest::TearDown() {
  // The frame data has to go first, as the base class closes the file and with it the handle.
  _dwarf_frame_cleanup(m_pDebug);
  CDwarfTest::TearDown();
}

I32 CFrameTest::Load(const CFrameBuilder& B, const std::string& Name, bool WithFrame) {
  bool Is64 = B.PointerSize() == 8;
  CDwarfBuilder D(B.BigEndian(), Is64);
  // One compile unit DIE gives the file debug information, without which Init would not return
  // DWARF_RES_OK.
  D.BeginAbbrevTable();
  D.Abbrev(1, DW_TAG_compile_unit, false, {});
  D.EndAbbrevTable();
  D.BeginUnit(4, (U8)B.PointerSize(), 0);
  D.Uleb(1);
  D.EndUnit();
  std::string Path = WithFrame ? D.WriteElf(Name, {{".debug_frame", B.Data}}) : D.WriteElf(Name);
  if (Init(Path) != DWARF_RES_OK) return -100;
  return dwarf_get_fde_list(m_pDebug, &m_papCies, &m_NumCies, &m_papFdes, &m_NumFdes);
}

I32 CFrameTest::TableAt(I64 Fde, U64 Pc, U64* pRowPc) {
  DWARF_REGTABLE* pTable = nullptr;
  U64 RowPc = 0;
  I32 Code = _dwarf_frame_get_internal_table(m_papFdes[Fde], Pc, &pTable, &RowPc);
  if (Code != 0) return Code;
  // The rules are copied out of the library's table. After an error m_Cfa and m_Rules still hold
  // those of the last call that succeeded.
  m_Cfa = pTable->Cfa;
  m_Rules.assign(pTable->paRules, pTable->paRules + pTable->ColumnCount);
  if (pRowPc != nullptr) *pRowPc = RowPc;
  return 0;
}

std::vector<U8> SectionBytes(DWARF_DEBUG* pDebug, I32 SectId) {
  const DWARF_SECTION* pSection = _dwarf_get_section(pDebug, SectId);
  if (pSection == nullptr || pSection->pData == nullptr) return {};
  return std::vector<U8>(pSection->pData, pSection->pData + pSection->Size);
}

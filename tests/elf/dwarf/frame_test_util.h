// Shared parts of the call frame tests: a builder of ".debug_frame" entries (either byte order,
// 32-bit or 64-bit format, any CIE version and augmentation) and of instruction bytes, and a
// test fixture that loads the built section through the library.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"
#include "dwarf_test_util.h"
#include "elf/dwarf/dwarf_frame.h"

// Instruction bytes, written operand by operand.
class CCfaProg {
public:
  explicit CCfaProg(bool BigEndian = false) : m_BigEndian(BigEndian) {}
  CCfaProg& Op(U8 Code);  // an instruction byte (with its low six bits for the primary forms)
  CCfaProg& U(U64 Value); // ULEB128
  CCfaProg& S(I64 Value); // SLEB128
  CCfaProg& Fixed(U64 Value, U32 Size);
  std::vector<U8> Bytes;

private:
  bool m_BigEndian;
};

// One CIE to write.
struct FRAME_CIE_SPEC {
  U8 Version = 1;
  std::string Augmentation;     // "" for none
  std::vector<U8> BeforeFields; // bytes between the augmentation and the alignment factors
                                // (the "eh" value); a version 4 CIE gets its two sizes first
  U8 AddressSize = 8;           // version 4
  U8 SegmentSize = 0;           // version 4
  U64 CodeAlign = 1;
  I64 DataAlign = -8;
  U64 ReturnReg = 16;
  bool HasAugData = false; // write AugData with its ULEB128 length ("z")
  std::vector<U8> AugData;
  std::vector<U8> Inst; // initial instructions
  bool Dwarf64 = false;
};

class CFrameBuilder {
public:
  CFrameBuilder(bool BigEndian, U32 PointerSize)
      : m_BigEndian(BigEndian), m_PointerSize(PointerSize) {}

  CCfaProg Prog() const { return CCfaProg(m_BigEndian); }
  // Each gives the entry's offset.
  U64 Cie(const FRAME_CIE_SPEC& Spec);
  // An FDE with addresses of the pointer size; AugData (with its length) when pAugData is given.
  U64 Fde(U64 CieOffset, U64 Location, U64 Range, const std::vector<U8>& Inst, bool Dwarf64 = false,
          const std::vector<U8>* pAugData = nullptr);
  // An entry of any id and body.
  U64 Entry(U64 Id, const std::vector<U8>& Body, bool Dwarf64);
  void Put(std::vector<U8>* pOut, U64 Value, U32 Size) const;

  std::vector<U8> Data; // the section
  bool BigEndian() const { return m_BigEndian; }
  U32 PointerSize() const { return m_PointerSize; }

private:
  bool m_BigEndian;
  U32 m_PointerSize;
};

// A library handle on a file whose ".debug_frame" a builder made.
class CFrameTest : public CDwarfTest {
protected:
  void TearDown() override;
  // Writes the ELF file (64-bit for pointer size 8), with the builder's ".debug_frame" unless
  // WithFrame is false, and sets a handle up on it; then dwarf_get_fde_list's result.
  I32 Load(const CFrameBuilder& B, const std::string& Name, bool WithFrame = true);
  // Makes the rules of FDE i at a pc and copies them into m_Cfa and m_Rules: the code.
  I32 TableAt(I64 Fde, U64 Pc, U64* pRowPc = nullptr);

  DWARF_CIE** m_papCies = nullptr;
  I64 m_NumCies = 0;
  DWARF_FDE** m_papFdes = nullptr;
  I64 m_NumFdes = 0;
  DWARF_REGRULE m_Cfa = {};           // CFA rule of the last TableAt
  std::vector<DWARF_REGRULE> m_Rules; // register rules of the last TableAt
};

// A copy of a debug section's bytes (empty without the section).
std::vector<U8> SectionBytes(DWARF_DEBUG* pDebug, I32 SectId);

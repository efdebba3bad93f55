// Reading ".debug_frame": CIE and FDE fields in every version, format, byte order and
// augmentation, damaged sections, the FDE of a PC, and the rule tables of real files at every
// PC. The CIEs, FDEs and rows of the fixtures are set beside readelf by ydump_compare.sh.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../elfp_test_util.h"
#include "elf/dwarf/dwarf_frame.h"
#include "frame_test_util.h"

namespace {

// Checks how call frame sections are read, from single header fields up to the rules at each PC of
// compiled files. Most tests append entries to a CFrameBuilder, whose Data is the section, and
// pass it to Load, which fills the fixture's CIE and FDE lists; TableAt then leaves the rules of
// one FDE at one PC in m_Cfa and m_Rules. The tests on real files open a fixture with Init and
// fetch the lists themselves, and the last one hands damaged bytes straight to the section reader.
// The fixture holds one handle at a time, so loops call TearDown and SetUp between cases and must
// finish with the CIE and FDE pointers before that.
class DwarfFrameTest : public CFrameTest {};

const U8 ENC_UDATA4 = 0x03;
// The low half, 0x0b, means a signed four-byte value; 0x10 adds the address of the field itself.
const U8 ENC_PCREL_SDATA4 = 0x1b;

// The block pointer is compared too, so expression rules count as equal only when they point at
// the same bytes of the loaded section.
bool SameRule(const DWARF_REGRULE& a, const DWARF_REGRULE& b) {
  return a.OffsetRelevant == b.OffsetRelevant && a.ValueType == b.ValueType &&
         a.RegNum == b.RegNum && a.OffsetOrBlockLen == b.OffsetOrBlockLen && a.pBlock == b.pBlock;
}

TEST_F(DwarfFrameTest, ReadsCieAndFdeFieldsInEveryVersionFormatAndByteOrder) {
  struct CASE {
    U8 Version;
    bool Dwarf64;
    bool BigEndian;
    U32 PointerSize;
  };
  const CASE aCases[] = {
      {1, false, false, 8}, {3, false, true, 4}, {4, true, false, 8},
      {4, false, true, 4},  {1, true, true, 8},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << "version " << (int)c.Version << " dwarf64 " << c.Dwarf64
                                    << " big-endian " << c.BigEndian);
    CFrameBuilder B(c.BigEndian, c.PointerSize);
    FRAME_CIE_SPEC Cie;
    Cie.Version = c.Version;
    Cie.AddressSize = (U8)c.PointerSize;
    Cie.CodeAlign = 2;
    Cie.DataAlign = -4;
    // Version 1 stores this register in a single byte, which cannot hold 300. As a ULEB128, 300 is
    // the two bytes 0xac 0x02, so a reader that took one byte would misplace the instructions
    // after it.
    Cie.ReturnReg = c.Version == 1 ? 14 : 300; // a two-byte ULEB128 from version 3 on
    Cie.Inst = B.Prog().Op(DW_CFA_def_cfa).U(13).U(0).Bytes;
    Cie.Dwarf64 = c.Dwarf64;
    B.Cie(Cie);
    // The builder's size before the FDE is added is both the end of the CIE and the offset of the
    // FDE.
    U64 FdeOffset = B.Data.size();
    B.Fde(0, 0x1000, 0x40, B.Prog().Op(DW_CFA_advance_loc | 1).Op(DW_CFA_def_cfa_offset).U(8).Bytes,
          c.Dwarf64);
    ASSERT_EQ(Load(B, "frame_fields"), DWARF_RES_OK);
    ASSERT_EQ(m_NumCies, 1);
    ASSERT_EQ(m_NumFdes, 1);
    const DWARF_CIE* pCie = m_papCies[0];
    const DWARF_FDE* pFde = m_papFdes[0];
    // The size of the length field, which Length does not count: four bytes, or in 64-bit DWARF a
    // four-byte escape followed by eight bytes of length.
    U32 HeaderSize = c.Dwarf64 ? 12 : 4;
    EXPECT_EQ(pCie->Offset, 0u);
    EXPECT_EQ(pCie->Length, FdeOffset - HeaderSize);
    EXPECT_EQ(pCie->Version, c.Version);
    EXPECT_STREQ(pCie->sAugmentation, "");
    EXPECT_EQ(pCie->CodeAlignFactor, 2u);
    EXPECT_EQ(pCie->DataAlignFactor, -4);
    EXPECT_EQ(pCie->ReturnAddressReg, Cie.ReturnReg);
    // One opcode and two one-byte operands; the exact count shows that the instructions start and
    // end where they should.
    EXPECT_EQ(pCie->InitialInstLen, 3u);
    EXPECT_EQ(pFde->pCie, pCie);
    EXPECT_EQ(pFde->Offset, FdeOffset);
    EXPECT_EQ(pFde->Length, B.Data.size() - FdeOffset - HeaderSize);
    // pEntry points at the entry's length field, not at the contents after it.
    EXPECT_EQ(pFde->pEntry,
              _dwarf_get_section(m_pDebug, DWARF_SECT_DEBUG_FRAME)->pData + FdeOffset);
    EXPECT_EQ(pFde->CieOffset, 0u);
    EXPECT_EQ(pFde->InitialLocation, 0x1000u);
    EXPECT_EQ(pFde->AddressRange, 0x40u);
    EXPECT_EQ(pFde->InstLen, 3u);
    // The advance of 1 times the code alignment of 2 puts the second row at 0x1002, the first PC
    // with a CFA offset of 8.
    ASSERT_EQ(TableAt(0, 0x1002), 0);
    EXPECT_TRUE(SameRule(m_Cfa, {1, DW_EXPR_OFFSET, 13, 8, nullptr}));
    EXPECT_TRUE(s_Msgs.empty());
    TearDown();
    SetUp();
  }
}

TEST_F(DwarfFrameTest, ReadsTheFieldsOfEachAugmentation) {
  struct CASE {
    const char* sAugmentation;
    std::vector<U8> BeforeFields; // the "eh" value
    bool HasAugData;
    std::vector<U8> AugData; // the CIE's
    U32 AddressSize;         // of the FDE's address fields
    bool PcRelative;         // the initial location is relative to its own place
    bool FdeHasAugData;
    U8 Encoding; // expected FDE pointer encoding
    U64 EhData;  // expected "eh" value
  };
  // The "eh" case below holds these bytes lowest first, as the file is little-endian.
  const U64 Eh = 0x1122334455667788;
  const CASE aCases[] = {
      {"zR", {}, true, {ENC_UDATA4}, 4, false, true, ENC_UDATA4, 0},
      {"zR", {}, true, {ENC_PCREL_SDATA4}, 4, true, true, ENC_PCREL_SDATA4, 0},
      // personality: absolute pointer encoding and an 8-byte pointer; LSDA and FDE encodings
      {"zPLR", {}, true, {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x00}, 8, false, true, 0, 0},
      {"eh", {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}, false, {}, 8, false, false, 0, Eh},
      {"armcc+", {}, false, {}, 8, false, false, 0, 0},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sAugmentation);
    CFrameBuilder B(false, 8);
    FRAME_CIE_SPEC Cie;
    Cie.Augmentation = c.sAugmentation;
    Cie.BeforeFields = c.BeforeFields;
    Cie.HasAugData = c.HasAugData;
    Cie.AugData = c.AugData;
    B.Cie(Cie);
    // The eight bytes skipped are the entry's length and its CIE pointer, four bytes each in the
    // 32-bit format.
    U64 Place = B.Data.size() + 8; // the FDE's initial location field (section address 0)
    std::vector<U8> Body;
    // A relative location is stored as the distance from its own place, so adding Place again
    // gives 0x1000 in each case. The range after it has the same width but is never relative.
    B.Put(&Body, c.PcRelative ? 0x1000 - Place : 0x1000, c.AddressSize);
    B.Put(&Body, 0x20, c.AddressSize);
    // The first byte is the length of the data and is not part of it, hence the AugDataLen of 4
    // expected below.
    if (c.FdeHasAugData) Body.insert(Body.end(), {4, 0x78, 0x56, 0, 0}); // an LSDA pointer
    std::vector<U8> Inst = B.Prog().Op(DW_CFA_def_cfa_offset).U(16).Bytes;
    Body.insert(Body.end(), Inst.begin(), Inst.end());
    // The body is put together by hand because the address width and the augmentation data change
    // with the case.
    B.Entry(0, Body, false);
    ASSERT_EQ(Load(B, "frame_augment"), DWARF_RES_OK);
    ASSERT_EQ(m_NumFdes, 1);
    const DWARF_CIE* pCie = m_papCies[0];
    const DWARF_FDE* pFde = m_papFdes[0];
    EXPECT_STREQ(pCie->sAugmentation, c.sAugmentation);
    // These three are the values a FRAME_CIE_SPEC has when left alone. The "eh" value lies before
    // them, so they come out right only if it was skipped by its exact size.
    EXPECT_EQ(pCie->CodeAlignFactor, 1u);
    EXPECT_EQ(pCie->DataAlignFactor, -8);
    EXPECT_EQ(pCie->ReturnAddressReg, 16u);
    EXPECT_EQ(pCie->AugDataLen, c.AugData.size());
    EXPECT_EQ(pCie->FdePointerEncoding, c.Encoding);
    EXPECT_EQ(pCie->EhData, c.EhData);
    EXPECT_EQ(pFde->InitialLocation, 0x1000u);
    EXPECT_EQ(pFde->AddressRange, 0x20u);
    EXPECT_EQ(pFde->AugDataLen, c.FdeHasAugData ? 4u : 0u);
    // The opcode and its operand: the instructions begin right after the FDE's augmentation data.
    EXPECT_EQ(pFde->InstLen, 2u);
    ASSERT_EQ(TableAt(0, 0x1000), 0);
    EXPECT_EQ(m_Cfa.OffsetOrBlockLen, 16u);
    EXPECT_TRUE(s_Msgs.empty());
    TearDown();
    SetUp();
  }
}

// An augmentation that no reader knows leaves the CIE's fields unread: its FDEs have no rules.
TEST_F(DwarfFrameTest, UnknownAugmentationIsReportedAndItsFdesHaveNoRules) {
  // Without a leading "z" there is no length by which to skip what "xy" may have added. The CIE
  // written here has a code alignment of 1 and three bytes of instructions, so the zeros expected
  // below show that neither was read. Loading still succeeds and the FDE keeps its address; only
  // the query for rules fails.
  CFrameBuilder B(false, 8);
  FRAME_CIE_SPEC Cie;
  Cie.Augmentation = "xy";
  Cie.Inst = B.Prog().Op(DW_CFA_def_cfa).U(7).U(8).Bytes;
  B.Cie(Cie);
  B.Fde(0, 0x1000, 0x10, {});
  ASSERT_EQ(Load(B, "frame_unknown_aug"), DWARF_RES_OK);
  EXPECT_EQ(Msgs(DWARF_ERR_FRAME_AUGMENT).size(), 1u);
  EXPECT_EQ(m_papCies[0]->CodeAlignFactor, 0u);
  EXPECT_EQ(m_papCies[0]->InitialInstLen, 0u);
  EXPECT_EQ(m_papFdes[0]->InitialLocation, 0x1000u);
  EXPECT_EQ(TableAt(0, 0x1000), DWARF_ERR_FRAME_AUGMENT);
  TakeMsgs();
}

TEST_F(DwarfFrameTest, DamagedEntryMakesTheWholeSectionUnreadable) {
  struct CASE {
    const char* sName;
    // Lambdas without captures convert to this plain pointer, so each case carries its own way of
    // building the section.
    void (*pfBuild)(CFrameBuilder* pB);
    I32 Code;
  };
  const CASE aCases[] = {
      {"CIE version 2",
       [](CFrameBuilder* pB) {
         FRAME_CIE_SPEC Cie;
         Cie.Version = 2;
         pB->Cie(Cie);
         pB->Fde(0, 0x1000, 4, {});
       },
       DWARF_ERR_FRAME_VERSION},
      {"zero length between entries",
       [](CFrameBuilder* pB) {
         pB->Cie(FRAME_CIE_SPEC{});
         pB->Put(&pB->Data, 0, 4);
         pB->Fde(0, 0x1000, 4, {});
       },
       DWARF_ERR_FRAME_SIZE},
      {"entry longer than the section",
       [](CFrameBuilder* pB) {
         pB->Cie(FRAME_CIE_SPEC{});
         pB->Fde(0, 0x1000, 4, {});
         // The FDE's length field stays as written, so the entry now claims one byte more than the
         // section holds.
         pB->Data.pop_back();
       },
       DWARF_ERR_FRAME_SIZE},
      {"CIE pointer beyond the section",
       [](CFrameBuilder* pB) {
         pB->Cie(FRAME_CIE_SPEC{});
         pB->Fde(0x1000, 0x1000, 4, {});
       },
       DWARF_ERR_FRAME_CIE_PTR},
      {"CIE pointer at an FDE",
       [](CFrameBuilder* pB) {
         U64 Cie = pB->Cie(FRAME_CIE_SPEC{});
         U64 Fde = pB->Fde(Cie, 0x1000, 4, {});
         // Names the offset of the first FDE, which is inside the section but is not a CIE.
         pB->Fde(Fde, 0x2000, 4, {});
       },
       DWARF_ERR_FRAME_CIE_PTR},
      {"CIE too short for its fields",
       [](CFrameBuilder* pB) {
         // In 32-bit .debug_frame the id 0xffffffff marks a CIE. The body holds version 1, an
         // empty augmentation string and a code alignment of 1, and ends where the data alignment
         // should be.
         pB->Entry(0xffffffff, {1, 0, 1}, false);
       },
       DWARF_ERR_FRAME_SIZE},
      {"augmentation data longer than the CIE",
       [](CFrameBuilder* pB) {
         FRAME_CIE_SPEC Cie;
         Cie.Augmentation = "zR";
         Cie.HasAugData = true;
         pB->Cie(Cie);
         // The length was 0, since no data was given; 9 reaches past the end of the entry.
         pB->Data.back() = 9; // the data length, the CIE's last byte
       },
       DWARF_ERR_FRAME_SIZE},
      {"unknown letter in a z augmentation",
       [](CFrameBuilder* pB) {
         FRAME_CIE_SPEC Cie;
         // Unlike the unknown "xy" above, which costs only that CIE its fields, an unknown letter
         // after "z" makes the whole section fail.
         Cie.Augmentation = "zQ";
         Cie.HasAugData = true;
         pB->Cie(Cie);
       },
       DWARF_ERR_FRAME_AUGMENT},
      {"FDE too short for its addresses",
       [](CFrameBuilder* pB) {
         pB->Cie(FRAME_CIE_SPEC{});
         // Three bytes, where the initial location alone takes eight.
         pB->Entry(0, {1, 2, 3}, false);
       },
       DWARF_ERR_FRAME_SIZE},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    CFrameBuilder B(false, 8);
    c.pfBuild(&B);
    EXPECT_EQ(Load(B, "frame_damaged"), DWARF_RES_ERROR);
    EXPECT_EQ(Msgs(c.Code).size(), 1u);
    // A failed read must leave no partly built section in the handle.
    EXPECT_EQ(m_pDebug->pDebugFrame, nullptr);
    // Asking again fails the same way.
    EXPECT_EQ(dwarf_get_fde_list(m_pDebug, &m_papCies, &m_NumCies, &m_papFdes, &m_NumFdes),
              DWARF_RES_ERROR);
    TakeMsgs();
    TearDown();
    SetUp();
  }
  TakeMsgs();
}

TEST_F(DwarfFrameTest, BadVersion4SizesAreReportedAndTheCieStillRead) {
  struct CASE {
    U8 AddressSize;
    U8 SegmentSize;
    I32 Code;
  };
  // Address sizes of 0 and 9 and a segment size of 9 are each reported once, but loading succeeds.
  // The alignment factors come after the two size bytes in the CIE, so reading 4 and -8 shows that
  // the reader kept its place.
  for (const CASE& c :
       {CASE{0, 0, DWARF_ERR_FRAME_ADDR_SIZE}, CASE{9, 0, DWARF_ERR_FRAME_ADDR_SIZE},
        CASE{8, 9, DWARF_ERR_FRAME_SEG_SIZE}}) {
    SCOPED_TRACE(testing::Message() << (int)c.AddressSize << " " << (int)c.SegmentSize);
    CFrameBuilder B(false, 8);
    FRAME_CIE_SPEC Cie;
    Cie.Version = 4;
    Cie.AddressSize = c.AddressSize;
    Cie.SegmentSize = c.SegmentSize;
    Cie.CodeAlign = 4;
    B.Cie(Cie);
    B.Fde(0, 0x1000, 4, {});
    ASSERT_EQ(Load(B, "frame_v4"), DWARF_RES_OK);
    EXPECT_EQ(Msgs(c.Code).size(), 1u);
    EXPECT_EQ(m_papCies[0]->CodeAlignFactor, 4u);
    EXPECT_EQ(m_papCies[0]->DataAlignFactor, -8);
    TearDown();
    SetUp();
  }
}

TEST_F(DwarfFrameTest, FdeBeforeItsCieReadsTheCieOnce) {
  CFrameBuilder B(false, 8);
  FRAME_CIE_SPEC Cie;
  Cie.CodeAlign = 4;
  U64 CieOffset = 0x20; // after the first FDE (0x18 + 8 bytes of its instructions)
  B.Fde(CieOffset, 0x1000, 4, std::vector<U8>(8, DW_CFA_nop));
  ASSERT_EQ(B.Cie(Cie), CieOffset);
  B.Fde(CieOffset, 0x2000, 4, {});
  // The first FDE refers to a CIE further on. That CIE must be listed once, although two FDEs
  // point at it and it also has its own place in the section, and both FDEs must share the same
  // object.
  ASSERT_EQ(Load(B, "frame_forward"), DWARF_RES_OK);
  ASSERT_EQ(m_NumCies, 1);
  ASSERT_EQ(m_NumFdes, 2);
  EXPECT_EQ(m_papCies[0]->Offset, CieOffset);
  EXPECT_EQ(m_papCies[0]->Index, 0u);
  EXPECT_EQ(m_papFdes[0]->pCie, m_papCies[0]);
  EXPECT_EQ(m_papFdes[1]->pCie, m_papCies[0]);
  EXPECT_EQ(m_papFdes[1]->InitialLocation, 0x2000u);
  EXPECT_TRUE(s_Msgs.empty());
}

TEST_F(DwarfFrameTest, FdeListNeedsASectionWithEntries) {
  // Three ways of having no FDE all give DWARF_RES_NO_ENTRY. A section without bytes and one with
  // only a CIE are reported as empty; a file without the section gets a different report.
  CFrameBuilder Empty(false, 8);
  EXPECT_EQ(Load(Empty, "frame_empty"), DWARF_RES_NO_ENTRY);
  {
    std::vector<DWARF_TEST_MSG> Reports = Msgs(DWARF_ERR_SECTION_EMPTY);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Args, std::vector<std::string>{".debug_frame"});
  }
  TakeMsgs();
  TearDown();
  SetUp();

  CFrameBuilder CieOnly(false, 8);
  CieOnly.Cie(FRAME_CIE_SPEC{});
  EXPECT_EQ(Load(CieOnly, "frame_cie_only"), DWARF_RES_NO_ENTRY);
  EXPECT_EQ(Msgs(DWARF_ERR_SECTION_EMPTY).size(), 1u);
  TakeMsgs();
  TearDown();
  SetUp();

  EXPECT_EQ(Load(CieOnly, "frame_none", false), DWARF_RES_NO_ENTRY);
  {
    std::vector<DWARF_TEST_MSG> Reports = Msgs(DWARF_ERR_NO_SECTION);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Args, std::vector<std::string>{".debug_frame"});
  }
  // A null output pointer is an error of the caller, kept apart from the "no entry" results above.
  EXPECT_EQ(dwarf_get_fde_list(m_pDebug, nullptr, &m_NumCies, &m_papFdes, &m_NumFdes),
            DWARF_RES_ERROR);
  EXPECT_EQ(Msgs(DWARF_ERR_ARGUMENT).size(), 1u);
  TakeMsgs();
}

TEST_F(DwarfFrameTest, FdeAtPcIsTheFirstWhoseRangeHoldsIt) {
  CFrameBuilder B(false, 8);
  B.Cie(FRAME_CIE_SPEC{});
  B.Fde(0, 0x100, 0x10, {});
  B.Fde(0, 0x110, 0, {}); // covers nothing
  B.Fde(0, 0x110, 0x10, {});
  B.Fde(0, 0x118, 0x10, {}); // overlaps the one before
  ASSERT_EQ(Load(B, "frame_at_pc"), DWARF_RES_OK);
  struct CASE {
    U64 Pc;
    I64 Fde; // -1: none
  };
  // The FDE at index 1 also starts at 0x110 but has a range of 0, so index 2 is found there. 0x11f
  // lies in both index 2 (0x110 to 0x11f) and index 3 (0x118 to 0x127), and the earlier one wins;
  // 0x120 is left to index 3. 0x128 is one past the last range.
  for (const CASE& c : {CASE{0x100, 0}, CASE{0x10f, 0}, CASE{0x110, 2}, CASE{0x11f, 2},
                        CASE{0x120, 3}, CASE{0x128, -1}, CASE{0xff, -1}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Pc);
    // The cases share one handle, so earlier messages are dropped to count only those of this
    // lookup.
    s_Msgs.clear();
    DWARF_FDE* pFde = nullptr;
    U64 Low = 0, High = 0;
    I32 r = dwarf_get_fde_at_pc(m_papFdes, c.Pc, &pFde, &Low, &High);
    if (c.Fde < 0) {
      EXPECT_EQ(r, DWARF_RES_NO_ENTRY);
      {
        std::vector<DWARF_TEST_MSG> Reports = Msgs(DWARF_ERR_NO_FDE);
        ASSERT_EQ(Reports.size(), 1u);
        char acPc[32];
        // The report gives the PC as text, in upper-case hex after a lower-case "0x".
        snprintf(acPc, sizeof(acPc), "0x%llX", (unsigned long long)c.Pc);
        EXPECT_EQ(Reports[0].Args, std::vector<std::string>{acPc});
      }
      continue;
    }
    ASSERT_EQ(r, DWARF_RES_OK);
    EXPECT_EQ(pFde, m_papFdes[c.Fde]);
    EXPECT_EQ(Low, pFde->InitialLocation);
    // High is the last address covered, not the one after it: 0x100 with a range of 0x10 gives
    // 0x10f.
    EXPECT_EQ(High, pFde->InitialLocation + pFde->AddressRange - 1);
  }
  DWARF_FDE* pFde = nullptr;
  U64 Low = 0;
  EXPECT_EQ(dwarf_get_fde_at_pc(m_papFdes, 0x100, &pFde, &Low, nullptr), DWARF_RES_ERROR);
  EXPECT_EQ(dwarf_get_fde_at_pc(nullptr, 0x100, &pFde, &Low, &Low), DWARF_RES_ERROR);
  TakeMsgs();
}

// The row addresses of an FDE: its first address and the address after each advance.
std::vector<U64> RowAddresses(DWARF_FDE* pFde) {
  std::vector<U64> Rows{pFde->InitialLocation};
  DWARF_CFA_OP* paOps = nullptr;
  U64 NumOps = 0;
  // The decoder allocates the array of operations and the caller owns it, which is why free is
  // called below.
  EXPECT_EQ(_dwarf_frame_decode_inst(pFde->pDebug, pFde->pInst, pFde->InstLen, &paOps, &NumOps), 0);
  for (U64 i = 0; i < NumOps; ++i) {
    U8 Op = paOps[i].Opcode;
    if (Op == DW_CFA_advance_loc || Op == DW_CFA_advance_loc1 || Op == DW_CFA_advance_loc2 ||
        Op == DW_CFA_advance_loc4) {
      // The decoded value is still the raw operand, so it is scaled by the CIE's code alignment
      // here. With a factor of 2, an advance of 3 starts a row 6 bytes on.
      Rows.push_back(Rows.back() + paOps[i].Value * pFde->pCie->CodeAlignFactor);
    }
  }
  free(paOps);
  return Rows;
}

// At every PC of every FDE the rules are those of the last row at or below it (the rows
// themselves are set beside readelf), and the FDE of the PC is that FDE.
TEST_F(DwarfFrameTest, RulesAtEveryPcOfRealFilesAreThoseOfTheirRow) {
  for (const std::string& Path :
       {HostFixture("c_dwarf4"), HostFixture("c_o2"), FirmwareFixture("thumb_be_dw4.elf")}) {
    SCOPED_TRACE(Path);
    ASSERT_EQ(Init(Path), DWARF_RES_OK);
    ASSERT_EQ(dwarf_get_fde_list(m_pDebug, &m_papCies, &m_NumCies, &m_papFdes, &m_NumFdes),
              DWARF_RES_OK);
    for (I64 i = 0; i < m_NumFdes; ++i) {
      DWARF_FDE* pFde = m_papFdes[i];
      std::vector<U64> Rows = RowAddresses(pFde);
      // Counts the rows that start at or below Pc. It begins at 0 and the first row starts at the
      // FDE's first address, so the first PC always records a row before anything is compared.
      size_t Row = 0;
      DWARF_REGRULE RowCfa = {};
      std::vector<DWARF_REGRULE> RowRules;
      for (U64 Pc = pFde->InitialLocation; Pc < pFde->InitialLocation + pFde->AddressRange; ++Pc) {
        ASSERT_EQ(TableAt(i, Pc), 0);
        size_t Passed = Row;
        // A loop rather than a single step, because an advance of 0 puts two rows at the same
        // address.
        while (Row < Rows.size() && Rows[Row] <= Pc)
          ++Row;
        if (Row != Passed) { // a new row starts here
          RowCfa = m_Cfa;
          RowRules = m_Rules;
          // The first PC of a row only supplies the rules that the row's later PCs are compared
          // with.
          continue;
        }
        ASSERT_TRUE(SameRule(m_Cfa, RowCfa)) << std::hex << Pc;
        for (size_t r = 0; r < RowRules.size(); ++r)
          ASSERT_TRUE(SameRule(m_Rules[r], RowRules[r]));
        DWARF_FDE* pFound = nullptr;
        U64 Low = 0, High = 0;
        // The lookup returns the first FDE that holds the PC, so this also relies on the ranges in
        // these files not overlapping.
        ASSERT_EQ(dwarf_get_fde_at_pc(m_papFdes, Pc, &pFound, &Low, &High), DWARF_RES_OK);
        EXPECT_EQ(pFound, pFde);
      }
    }
    EXPECT_TRUE(s_Msgs.empty());
    TearDown();
    SetUp();
  }
}

// The handle goes on with an FDE's run for a later PC: the rules at every PC are the same
// whether the PCs are asked in ascending order, descending order or alternating between FDEs.
TEST_F(DwarfFrameTest, RulesDoNotDependOnTheOrderOfQueries) {
  for (const std::string& Path : {HostFixture("c_o2"), FirmwareFixture("thumb_be_dw4.elf")}) {
    SCOPED_TRACE(Path);
    ASSERT_EQ(Init(Path), DWARF_RES_OK);
    ASSERT_EQ(dwarf_get_fde_list(m_pDebug, &m_papCies, &m_NumCies, &m_papFdes, &m_NumFdes),
              DWARF_RES_OK);
    struct QUERY {
      I64 Fde;
      U64 Pc;
    };
    std::vector<QUERY> Ascending;
    for (I64 i = 0; i < m_NumFdes; ++i) {
      const DWARF_FDE* pFde = m_papFdes[i];
      for (U64 Pc = pFde->InitialLocation; Pc < pFde->InitialLocation + pFde->AddressRange; ++Pc)
        Ascending.push_back({i, Pc});
    }
    // Holds one entry for each query, under the same index as in Ascending: the register rules,
    // with the CFA rule added at the end.
    std::vector<std::vector<DWARF_REGRULE>> Expected;
    for (const QUERY& q : Ascending) {
      ASSERT_EQ(TableAt(q.Fde, q.Pc), 0);
      Expected.push_back(m_Rules);
      Expected.back().push_back(m_Cfa);
    }
    std::vector<size_t> Orders[2];
    // Tests k before lowering it, so the unsigned index runs from the last query down to 0 without
    // wrapping.
    for (size_t k = Ascending.size(); k-- > 0;)
      Orders[0].push_back(k);
    // Gives the order 1, 0, 3, 2 and so on. Each pair steps back and the next one jumps ahead;
    // with an odd number of queries the last is left out.
    for (size_t k = 0; k + 1 < Ascending.size(); k += 2) { // pairs swapped across FDE ends
      Orders[1].push_back(k + 1);
      Orders[1].push_back(k);
    }
    // All orders run on the handle already used for the ascending pass, so each one starts from
    // the state the previous queries left behind.
    for (const std::vector<size_t>& Order : Orders) {
      for (size_t k : Order) {
        ASSERT_EQ(TableAt(Ascending[k].Fde, Ascending[k].Pc), 0);
        std::vector<DWARF_REGRULE> Got = m_Rules;
        Got.push_back(m_Cfa);
        for (size_t r = 0; r < Got.size(); ++r)
          ASSERT_TRUE(SameRule(Got[r], Expected[k][r])) << std::hex << Ascending[k].Pc;
      }
    }
    EXPECT_TRUE(s_Msgs.empty());
    TearDown();
    SetUp();
  }
}

// Every truncation of real sections, and every byte of them set to a few values, in a buffer
// of exactly the section's size: reading fails with a library code or gives entries whose
// queries stay inside the buffer (the sanitizers watch).
TEST_F(DwarfFrameTest, DamagedCopiesOfRealSectionsAreNeverReadOutside) {
  for (const std::string& Path : {HostFixture("c_dwarf4"), FirmwareFixture("thumb_be_dw4.elf")}) {
    SCOPED_TRACE(Path);
    ASSERT_EQ(Init(Path), DWARF_RES_OK);
    // This test goes past dwarf_get_fde_list and calls the section reader itself, so the handle's
    // register table is set up before any query.
    ASSERT_EQ(_dwarf_frame_interal_table_init(m_pDebug), 0);
    const std::vector<U8> Good = SectionBytes(m_pDebug, DWARF_SECT_DEBUG_FRAME);
    ASSERT_FALSE(Good.empty());
    std::vector<std::vector<U8>> Variants;
    // Lengths run from 0 to one byte short of the whole section. With the four values for each
    // byte below, a section of 100 bytes gives 500 variants.
    for (size_t n = 0; n < Good.size(); ++n)
      Variants.emplace_back(Good.begin(), Good.begin() + n);
    for (size_t i = 0; i < Good.size(); ++i) {
      // 0x7f is the largest byte that ends a LEB128, while 0x80 and 0xff make it run on into the
      // next byte.
      for (U8 Value : {0x00, 0x7f, 0x80, 0xff}) {
        Variants.push_back(Good);
        Variants.back()[i] = Value;
      }
    }
    int Read = 0;
    for (const std::vector<U8>& Bytes : Variants) {
      std::unique_ptr<U8[]> pExact(new U8[Bytes.size()]); // exactly the section's size
      // A vector may hold more memory than its size, which would hide a read just past the end;
      // this array has nothing to spare.
      std::copy(Bytes.begin(), Bytes.end(), pExact.get());
      DWARF_SECTION Section = {".debug_frame", pExact.get(), 0, Bytes.size(), 1, 1};
      DWARF_FRAMESEC* pFrameSec = nullptr;
      I32 Code = _dwarf_frame_section_init(m_pDebug, &pFrameSec, &Section);
      // Failing is allowed, but only with one of the codes for a damaged section.
      if (Code != 0) {
        EXPECT_TRUE(Code == DWARF_ERR_FRAME_SIZE || Code == DWARF_ERR_FRAME_CIE_PTR ||
                    Code == DWARF_ERR_FRAME_VERSION || Code == DWARF_ERR_FRAME_AUGMENT)
            << Code;
        continue;
      }
      ++Read;
      for (U64 i = 0; i < pFrameSec->FdeCount; ++i) {
        const DWARF_FDE* pFde = pFrameSec->papFdes[i];
        // The start and the middle of the range, and the highest PC, which no row can lie beyond,
        // so the run is not cut short by the PC. In a damaged FDE the sum may wrap, which is well
        // defined for unsigned values.
        for (U64 Pc :
             {pFde->InitialLocation, pFde->InitialLocation + pFde->AddressRange / 2, (U64)~0ull}) {
          DWARF_REGTABLE* pTable = nullptr;
          U64 RowPc = 0;
          // The result is ignored on purpose: a query on damaged instructions may fail, and only
          // the memory it touches matters here.
          _dwarf_frame_get_internal_table(pFrameSec->papFdes[i], Pc, &pTable, &RowPc);
        }
      }
      // The entries refer to the bytes in pExact, so they are released before the array goes at
      // the end of this pass.
      _dwarf_frame_section_release(pFrameSec);
    }
    // Makes sure that at least one variant got past the section reader, as otherwise no query
    // would have run at all.
    EXPECT_GT(Read, 0);
    TakeMsgs();
    TearDown();
    SetUp();
  }
  // damaged copies report; which reports is not the subject here
  TakeMsgs();
}

} // namespace

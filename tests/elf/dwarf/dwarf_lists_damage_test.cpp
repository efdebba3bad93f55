// Damaged list and macro sections of real fixtures: every list that the intact file's DIEs
// name, and every macro unit, are read again from truncated and corrupted copies of their
// section. Each copy is a heap block of exactly its size, so that the sanitizers catch any
// read past the section's end; a read must end in a result code, never a crash.

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf_loc.h"
#include "elf/dwarf/dwarf_macro.h"
#include "elf/dwarf/dwarf_ranges.h"
#include "lists_test_util.h"

namespace {

// Which reader a list reference goes to.
enum LIST_KIND : U8 { KIND_RANGES, KIND_LOC, KIND_LOCLISTS };

struct LIST_REF {
  DWARF_UNIT* pUnit; // unit of the referring DIE
  U64 Offset;        // the offset the attribute gives
  LIST_KIND Kind;
};

bool IsLocAttr(U32 Attr) {
  return Attr == DW_AT_location || Attr == DW_AT_frame_base || Attr == DW_AT_data_member_location ||
         Attr == DW_AT_string_length;
}

// The list an attribute names, if it names one.
bool RefOf(const DWARF_ATTR* pAttr, DWARF_UNIT* pUnit, LIST_REF* pRef) {
  U64 Offset = pAttr->Form == DW_FORM_loclistx || pAttr->Form == DW_FORM_rnglistx ? pAttr->Value1.u
                                                                                  : pAttr->Value0.u;
  bool ListForm = pAttr->Form == DW_FORM_sec_offset || pAttr->Form == DW_FORM_data4 ||
                  pAttr->Form == DW_FORM_data8 || pAttr->Form == DW_FORM_loclistx ||
                  pAttr->Form == DW_FORM_rnglistx;
  if (pAttr->Attr == DW_AT_ranges) {
    *pRef = LIST_REF{pUnit, Offset, KIND_RANGES};
    return true;
  }
  if (!IsLocAttr(pAttr->Attr) || !ListForm) return false;
  *pRef = LIST_REF{pUnit, Offset, pUnit->Version >= 5 ? KIND_LOCLISTS : KIND_LOC};
  return true;
}

// Reads the list and touches every entry; gives the reader's result.
I32 ReadList(DWARF_DEBUG* pDebug, const LIST_REF& Ref, U64* pSum) {
  if (Ref.Kind == KIND_RANGES) {
    DWARF_RANGE* paRanges = nullptr;
    U64 Count = 0;
    I32 r = _dwarf_get_ranges(pDebug, Ref.pUnit, Ref.Offset, &paRanges, &Count, nullptr);
    for (U64 i = 0; r == 0 && i < Count; ++i)
      *pSum += paRanges[i].Value1 + paRanges[i].Kind;
    return r;
  }
  DWARF_LOCLIST* pList = nullptr;
  U64 Offset = Ref.Offset;
  I32 r = Ref.Kind == KIND_LOC ? _dwarf_loclist_add(pDebug, Ref.pUnit, &Offset, &pList)
                               : _dwarf_loclists_add(pDebug, Ref.pUnit, Offset, &pList);
  for (U64 i = 0; r == 0 && i < pList->NumDescs; ++i) {
    const DWARF_LOCDESC* pDesc = pList->papDescs[i];
    *pSum += pDesc->LowPC;
    for (U16 j = 0; j < pDesc->NumOps; ++j)
      *pSum += pDesc->paOps[j].Operand1;
  }
  return r;
}

class DwarfListsDamageTest : public CListTest {
protected:
  // Every list the DIEs of the intact file name.
  std::vector<LIST_REF> Refs() {
    std::vector<LIST_REF> v;
    WalkAllDies(m_pDebug, [&](DWARF_DIE* pDie) {
      for (const DWARF_ATTR_SLOT* pSlot = _dwarf_die_slots(pDie);
           pSlot != _dwarf_die_slots(pDie) + pDie->NumSlots; ++pSlot) {
        U64 Offset = pSlot->Offset;
        DWARF_ATTR* pAttr = _dwarf_attr_create(m_pDebug, _dwarf_unit_section(pDie->pUnit), &Offset,
                                               pDie->pUnit->OffsetSize, pDie->pUnit, pDie, pSlot,
                                               pSlot->Form, 0, nullptr);
        LIST_REF Ref;
        if (pAttr != nullptr && RefOf(pAttr, pDie->pUnit, &Ref)) v.push_back(Ref);
        free(pAttr);
      }
    });
    return v;
  }

  // Runs Read on copies of the section: cut at every Step-th length, and with every Step-th
  // byte replaced by each of a few values. Gives how many reads succeeded.
  template <typename READ> U64 Damage(I32 SectId, U64 Step, READ Read) {
    DWARF_SECTION* pSection = _dwarf_get_section(m_pDebug, SectId);
    if (pSection == nullptr) {
      ADD_FAILURE() << "no section " << SectId;
      return 0;
    }
    std::vector<U8> Orig(pSection->pData, pSection->pData + pSection->Size);
    U64 Ok = 0;
    auto Run = [&](U64 Size, I64 Pos, U8 Value) {
      U8* pCopy = (U8*)malloc(Size ? Size : 1);
      memcpy(pCopy, Orig.data(), Size);
      if (Pos >= 0) pCopy[Pos] = Value;
      pSection->pData = pCopy;
      pSection->Size = Size;
      Reset();
      Ok += Read();
      free(pCopy);
    };
    for (U64 Size = 0; Size < Orig.size(); Size += Step)
      Run(Size, -1, 0);
    for (U64 Pos = 0; Pos < Orig.size(); Pos += Step) {
      for (U8 Value : {0x00, 0x80, 0xff})
        Run(Orig.size(), (I64)Pos, Value);
    }
    Run(Orig.size(), -1, 0);   // intact again
    pSection->pData = nullptr; // the parser's image is not ours to restore into
    pSection->Size = 0;
    Reset();
    return Ok;
  }

  U64 DamageLists(I32 SectId, const std::vector<LIST_REF>& Refs) {
    return Damage(SectId, 1, [&]() {
      U64 Sum = 0;
      U64 Ok = 0;
      for (const LIST_REF& Ref : Refs) {
        I32 r = ReadList(m_pDebug, Ref, &Sum);
        EXPECT_TRUE(r == 0 || (r >= DWARF_RES_ERROR && r <= DWARF_ERR_LAST)) << r;
        Ok += r == 0;
      }
      return Ok;
    });
  }

  U64 DamageMacros(I32 SectId) {
    U64 Size = _dwarf_get_section(m_pDebug, SectId)->Size;
    return Damage(SectId, Size / 1024 + 1, [&]() -> U64 {
      I32 r = _dwarf_macinfo_init(m_pDebug);
      EXPECT_TRUE(r == 0 || r == DWARF_ERR_MACRO_TYPE || r == DWARF_ERR_MACRO_SIZE) << r;
      U64 Count = 0;
      DWARF_MACRO_SET* const* papSets = _dwarf_macinfo_sets(m_pDebug, &Count);
      U64 Chars = 0;
      for (U64 i = 0; i < Count; ++i) {
        for (U64 j = 0; j < papSets[i]->NumMacros; ++j) {
          const char* s = papSets[i]->paMacros[j].sText;
          Chars += s != nullptr ? strlen(s) : 0;
        }
      }
      return r == 0 && Chars > 0;
    });
  }

  void Reset() {
    _dwarf_loclist_cleanup(m_pDebug);
    _dwarf_ranges_cleanup(m_pDebug);
    _dwarf_macinfo_release(m_pDebug);
    s_Msgs.clear();
  }
};

} // namespace

TEST_F(DwarfListsDamageTest, Dwarf4Lists) {
  ASSERT_EQ(Init(HostFixture("c_o2_dwarf4")), DWARF_RES_OK);
  std::vector<LIST_REF> v = Refs();
  ASSERT_GT(v.size(), 10u);
  EXPECT_GT(DamageLists(DWARF_SECT_DEBUG_LOC, v), 0u);
  EXPECT_GT(DamageLists(DWARF_SECT_DEBUG_RANGES, v), 0u);
}

TEST_F(DwarfListsDamageTest, Dwarf5Lists) {
  for (const std::string& Path : {HostFixture("c_o2"), DwarfFixture("clang_dwarf5_o2")}) {
    SCOPED_TRACE(Path);
    ASSERT_EQ(Init(Path), DWARF_RES_OK);
    std::vector<LIST_REF> v = Refs();
    ASSERT_GT(v.size(), 10u);
    EXPECT_GT(DamageLists(DWARF_SECT_DEBUG_LOCLISTS, v), 0u);
    EXPECT_GT(DamageLists(DWARF_SECT_DEBUG_RNGLISTS, v), 0u);
    TearDown();
    SetUp();
  }
}

TEST_F(DwarfListsDamageTest, Macros) {
  const struct {
    std::string Path;
    I32 SectId;
  } aFiles[] = {{HostFixture("c_g3_dwarf4"), DWARF_SECT_DEBUG_MACINFO},
                {HostFixture("c_g3"), DWARF_SECT_DEBUG_MACRO},
                {DwarfFixture("clang_dwarf5_macro"), DWARF_SECT_DEBUG_MACRO}};
  for (const auto& f : aFiles) {
    SCOPED_TRACE(f.Path);
    ASSERT_EQ(Init(f.Path), DWARF_RES_OK);
    EXPECT_GT(DamageMacros(f.SectId), 0u);
    TearDown();
    SetUp();
  }
}

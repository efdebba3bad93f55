// Shared helpers of the line table tests.

#include "line_test_util.h"

// Turns a built line-number unit into a parsed table, and the table into plain records that a test
// can compare and print. ParseBuilt runs the parser and hands the table to a LINEINFO_PTR, which
// releases it. RowList gives the row pointers that Rows and SeqEnds walk, while Files follows the
// linked file list itself. The three listing helpers make gtest checks of their own, so an
// inconsistent table fails the test that lists it.
std::ostream& operator<<(std::ostream& os, const TEST_ROW& r) {
  return os << "{0x" << std::hex << r.Addr << std::dec << " line " << r.Line << " file " << r.File
            << " col " << r.Column << " stmt " << r.IsStmt << " bb " << r.BasicBlock << "}";
}

std::ostream& operator<<(std::ostream& os, const TEST_FILE& f) {
  return os << "{" << f.Name << " [" << f.FullPath << "] dir " << f.DirIndex << " time "
            << f.ModTime << " size " << f.Size << "}";
}

I32 ParseBuilt(const CLineBuilder& Builder, LINEINFO_PTR* pInfo, const char* sCompDir, I32* pStep) {
  static std::vector<U8> s_Unit; // kept alive: the table's texts point into it
  // Replaces the bytes of the call before, so the texts of an earlier table must not be read after
  // this.
  s_Unit = Builder.Build();
  DWARF_LINE_SRC Src = Builder.Src(s_Unit);
  Src.sCompDir = sCompDir;
  DWARF_LINEINFO* p = nullptr;
  I32 Step = 0;
  I32 r = _dwarf_lineno_parse(&Src, 0, &p, &Step);
  // The table is handed over even when r reports a failure; p stays null if the parser set
  // nothing.
  pInfo->reset(p);
  if (pStep != nullptr) *pStep = Step;
  return r;
}

std::vector<const DWARF_LINE*> RowList(const DWARF_LINEINFO* pInfo) {
  DWARF_LINEINFO* pTable = const_cast<DWARF_LINEINFO*>(pInfo);
  // Rows notices a failed row array, because its empty result then differs from RowCount.
  if (pInfo->RowCount == 0 || _dwarf_lineno_row_array(pTable) != 0) return {};
  return std::vector<const DWARF_LINE*>(pTable->papRows, pTable->papRows + pInfo->RowCount);
}

std::vector<TEST_ROW> Rows(const DWARF_LINEINFO* pInfo) {
  std::vector<TEST_ROW> v;
  for (const DWARF_LINE* p : RowList(pInfo)) {
    EXPECT_EQ(dwarf_line_table(p), pInfo);
    v.push_back({dwarf_line_addr(p), dwarf_line_lineno(p), dwarf_line_filereg(p),
                 dwarf_line_column(p), p->IsStmt, p->BasicBlock});
  }
  EXPECT_EQ(v.size(), pInfo->RowCount);
  return v;
}

std::vector<std::pair<size_t, U64>> SeqEnds(const DWARF_LINEINFO* pInfo) {
  std::vector<std::pair<size_t, U64>> v;
  size_t i = 0;
  for (const DWARF_LINE* p : RowList(pInfo)) {
    EXPECT_LE(p->EndSequence, 1u);
    if (p->EndSequence) {
      v.push_back({i, dwarf_line_seqend(p)});
    } else {
      // SeqLen20 has to be 0 in a row that ends no sequence.
      EXPECT_EQ(p->SeqLen20, 0u);
    }
    ++i;
  }
  return v;
}

std::vector<TEST_FILE> Files(const DWARF_LINEINFO* pInfo) {
  std::vector<TEST_FILE> v;
  for (const DWARF_LINEFILE* p = pInfo->pFirstFile; p != nullptr; p = p->pNext) {
    v.push_back({p->sName, p->sFullPath ? p->sFullPath : "", p->DirIndex, p->ModTime, p->Size});
  }
  EXPECT_EQ(v.size(), pInfo->FileCount);
  return v;
}

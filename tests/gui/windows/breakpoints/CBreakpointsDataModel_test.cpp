// The breakpoint store without a device: the source map keyed by file and line, its order, and
// the skip-count rule of a conditional breakpoint.
#include <gtest/gtest.h>

#include "gui/windows/breakpoints/CBreakpointsDataModel.h"

namespace {

QList<U64> _NoAddrs(const CSrcLoc&) {
  return {};
}

// Two locations whose folded integer keys ((23 x 31 + file) x 31 + line) are equal: file
// numbers one apart, lines 31 apart. Each keeps its own breakpoint.
TEST(BreakpointsDataModel, CollidingFoldedKeysKeepTwoBreakpoints) {
  struct CASE {
    U32 FileNo; // file number of the first location; the second has FileNo + 1
    U32 Line;   // line of the first location; the second has Line - 31
  };
  const CASE aCases[] = {{0x1234, 40}, {0x7FFFFFFE, 32}, {0xABCDEF01, 1000}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.FileNo);
    const CSrcLoc a(c.FileNo, c.Line), b(c.FileNo + 1, c.Line - 31);
    ASSERT_EQ(((713u + a.FileNo) * 31u + a.Line), ((713u + b.FileNo) * 31u + b.Line));
    CBreakpointsDataModel m(_NoAddrs);
    m.SetSrcBP(a, BP_STATE_ON, BP_TYPE_ANY);
    m.SetSrcBP(b, BP_STATE_DISABLED, BP_TYPE_HARD);
    ASSERT_EQ(2, m.GetBPs().size());
    EXPECT_EQ(BP_STATE_ON, m.GetBPBySrcLoc(a).State);
    EXPECT_EQ(BP_STATE_DISABLED, m.GetBPBySrcLoc(b).State);
    EXPECT_EQ(a.Line, m.GetBPBySrcLoc(a).Loc.Line);
    EXPECT_EQ(b.FileNo, m.GetBPBySrcLoc(b).Loc.FileNo);
    m.RemoveSrcBP(a);
    EXPECT_EQ(BP_STATE_OFF, m.GetBPBySrcLoc(a).State);
    EXPECT_EQ(BP_STATE_DISABLED, m.GetBPBySrcLoc(b).State);
  }
}

// Source records come ordered by file number, then line; the column does not take part.
TEST(BreakpointsDataModel, SourceRecordsOrderedByFileAndLine) {
  CBreakpointsDataModel m(_NoAddrs);
  m.SetSrcBP(CSrcLoc(7, 30), BP_STATE_ON, BP_TYPE_ANY);
  m.SetSrcBP(CSrcLoc(5, 90), BP_STATE_ON, BP_TYPE_ANY);
  m.SetSrcBP(CSrcLoc(7, 4, 3), BP_STATE_ON, BP_TYPE_ANY);
  m.SetSrcBP(CSrcLoc(7, 4, 9), BP_STATE_DISABLED, BP_TYPE_ANY);
  const QList<CBreakpoint> l = m.GetBPs();
  ASSERT_EQ(3, l.size());
  EXPECT_EQ(5u, l[0].Loc.FileNo);
  EXPECT_EQ(4u, l[1].Loc.Line);
  EXPECT_EQ(BP_STATE_DISABLED, l[1].State);
  EXPECT_EQ(30u, l[2].Loc.Line);
}

// Skip count 3: without reload hits 1 to 3 continue and every later hit is examined; with
// reload hits 4, 8 and 12 are.
TEST(BreakpointsDataModel, SkipCountExaminesHits) {
  struct CASE {
    I32 SkipCount;
    bool Reload;
    QList<U64> Examined; // of the hits 1 to 12
  };
  const CASE aCases[] = {
      {0, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {3, false, {4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {3, true, {4, 8, 12}},
      {-2, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const CASE& c : aCases) {
    CBreakpoint b;
    b.SkipCount = c.SkipCount;
    b.ReloadSkip = c.Reload;
    QList<U64> Examined;
    for (U64 Hit = 1; Hit <= 12; Hit++) {
      b.HitCount = Hit;
      if (b.IsHitExamined()) Examined.append(Hit);
    }
    EXPECT_EQ(c.Examined, Examined) << c.SkipCount << " " << c.Reload;
  }
}

} // namespace

// The breakpoint store without a device: the source map keyed by file and line, its order, and
// the skip-count rule of a conditional breakpoint.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "gui/windows/breakpoints/CBreakpointsDataModel.h"
#include "tests/support/test_app.h"

namespace {

// The model is a Qt table model: it needs the application.
class BreakpointsDataModel : public ::testing::Test {
protected:
  static void SetUpTestSuite() { TEST_App("gui_breakpoints_test", TEST_APP_WIDGETS); }
};

QList<U64> _NoAddrs(const CSrcLoc&) {
  return {};
}

// Two locations whose folded integer keys ((23 x 31 + file) x 31 + line) are equal: file
// numbers one apart, lines 31 apart. Each keeps its own breakpoint.
TEST_F(BreakpointsDataModel, CollidingFoldedKeysKeepTwoBreakpoints) {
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
TEST_F(BreakpointsDataModel, SourceRecordsOrderedByFileAndLine) {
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
TEST_F(BreakpointsDataModel, SkipCountExaminesHits) {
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

namespace {

int g_nParsed = 0; // calls of _ParseLine

// Any text names line 10 of file 5.
CSrcLoc _ParseLine(const QString&) {
  g_nParsed++;
  return CSrcLoc(5, 10);
}

// Without a device: the empty table, rows of source-location breakpoints alone, the export
// text of an Extras cell with commas, an edit of a breakpoint that is not set, and location
// texts made of hexadecimal digits taken as addresses.
TEST_F(BreakpointsDataModel, RowsWithoutDevice) {
  CBreakpointsDataModel m(_NoAddrs);
  QAbstractItemModelTester Tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  m.Refresh(nullptr);
  EXPECT_EQ(0, m.rowCount());
  EXPECT_TRUE(m.hasChildren());
  EXPECT_TRUE(m.IsFlat());
  const char* asHeaders[] = {"", "Type", "Location", "Extras"};
  for (int c = 0; c < 4; c++) {
    EXPECT_EQ(QString::fromLatin1(asHeaders[c]), m.headerData(c, Qt::Horizontal, Qt::DisplayRole));
    EXPECT_EQ(c == 0 ? 36 : 1, m.headerData(c, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt());
  }

  m.SetSrcBP(CSrcLoc(5, 10), BP_STATE_ON, BP_TYPE_ANY);
  m.SetSrcBP(CSrcLoc(5, 20), BP_STATE_DISABLED, BP_TYPE_ANY);
  CBreakpoint Edited = m.GetBPBySrcLoc(CSrcLoc(5, 10));
  Edited.Condition = QStringLiteral("a > 1");
  Edited.SkipCount = 2;
  Edited.ScriptCallback = QStringLiteral("OnHit");
  Edited.PopupMsg = QStringLiteral("Hit");
  EXPECT_TRUE(m.UpdateBP(Edited, nullptr));
  CBreakpoint Unset(CSrcLoc(6, 1));
  EXPECT_FALSE(m.UpdateBP(Unset, nullptr));
  EXPECT_FALSE(m.GetBPBySrcLoc(Unset.Loc).HoldsSomething());
  m.Refresh(nullptr);
  ASSERT_EQ(2, m.rowCount());
  EXPECT_TRUE(m.IsFlat());
  const QModelIndex First = m.index(0, 0), Second = m.index(1, 0);
  EXPECT_EQ(Qt::Checked, First.data(Qt::CheckStateRole).toInt());
  EXPECT_EQ(Qt::Unchecked, Second.data(Qt::CheckStateRole).toInt());
  EXPECT_NE(First.data(ROLE_ITEM_ID), Second.data(ROLE_ITEM_ID));
  EXPECT_EQ(20u, m.GetBPOfIndex(Second).Loc.Line);
  EXPECT_EQ(QStringLiteral("Code"), m.index(0, 1).data().toString());
  const QString Extras = m.index(0, 3).data().toString();
  EXPECT_TRUE(Extras.contains(QLatin1Char(','))) << Extras.toStdString();
  QString Blanks = Extras;
  Blanks.replace(QLatin1Char(','), QLatin1Char(' '));
  EXPECT_EQ(Blanks, m.index(0, 3).data(ROLE_EXPORT_TEXT).toString());
  EXPECT_EQ(Extras, m.index(0, 3).data().toString());
  EXPECT_EQ(QSize(30, 0), m.index(0, 0).data(Qt::SizeHintRole).toSize());
  EXPECT_EQ(2, m.index(0, 1).data(ROLE_TOOL_TIP_TITLE).toInt());

  struct LOOKUP {
    const char* sText; // location text
    int Parsed;        // calls of the source-line parse
    U32 Line;          // line of the breakpoint found; 0: none
  };
  const LOOKUP aLookups[] = {{"abc", 0, 0}, {"0xDEAD", 0, 0}, {"deadbeef", 0, 0}, {"main", 1, 10}};
  for (const LOOKUP& l : aLookups) {
    SCOPED_TRACE(l.sText);
    g_nParsed = 0;
    EXPECT_EQ(l.Line, m.GetBPByLocationText(QString::fromLatin1(l.sText), _ParseLine).Loc.Line);
    EXPECT_EQ(l.Parsed, g_nParsed);
    g_nParsed = 0;
    m.GetTPByLocationText(QString::fromLatin1(l.sText), _ParseLine);
    EXPECT_EQ(l.Parsed, g_nParsed);
  }
  m.Clear();
  EXPECT_EQ(0, m.rowCount());
  EXPECT_TRUE(m.GetBPs().isEmpty());
}

} // namespace

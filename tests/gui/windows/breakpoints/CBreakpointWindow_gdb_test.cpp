// The breakpoint window against gdb-multiarch on QEMU: every line of basic.c set as gdb's
// "break basic.c:N" sets it (the line it moves to and every address, "<MULTIPLE>" locations
// included), at -O0 and -O2; a condition and skip counts halting where gdb's condition and
// "ignore" stop, with the loop variable read back as gdb prints it.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "bpwin_fixture.h"
#include "symbols/symdb.h"
#include "tests/values/values_oracle.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

const U32 _BASIC_LINES = 204; // lines of basic.c
const U32 _LOOP_LINE = 194;   // main's loop body, run ten times with i = 0 to 9

// Where a line's breakpoint lands: the line gdb reports and its addresses.
struct LANDING {
  U32 Line = 0;    // 0: gdb found no line with code
  QSet<U64> Addrs; // every location's address
};

// gdb's "info breakpoints $bpnum" after "break basic.c:N": one row, or a "<MULTIPLE>" row
// followed by one row per location.
LANDING _ParseInfo(const QString& Output) {
  static const QRegularExpression Row(QStringLiteral("(0x[0-9a-f]+) in \\S+ at \\S+:(\\d+)"));
  LANDING l;
  auto It = Row.globalMatch(Output);
  while (It.hasNext()) {
    const QRegularExpressionMatch m = It.next();
    l.Addrs.insert(m.captured(1).toULongLong(nullptr, 16));
    l.Line = m.captured(2).toUInt();
  }
  return l;
}

// Lines where gdb's landing differs from ours on purpose. gdb puts the breakpoint of a
// function's opening line after the prologue; we keep every line-start address of the line.
struct DIFFERENCE {
  const char* sElf; // fixture
  U32 Line;         // line asked for
  const char* sWhy; // reason
};
const DIFFERENCE _aDifferences[] = {
#include "bp_gdb_accepted.inc"
};

bool _IsAccepted(const char* sElf, U32 Line) {
  for (const DIFFERENCE& d : _aDifferences) {
    if (strcmp(d.sElf, sElf) == 0 && d.Line == Line) return true;
  }
  return false;
}

class BpWinGdb : public BpWinTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BpWinGdb, EveryLineLandsWhereGdbBreaks) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = GetParam();
  ASSERT_TRUE(Load(sElf));
  QStringList Commands;
  for (U32 n = 1; n <= _BASIC_LINES; n++) {
    Commands << QStringLiteral("break basic.c:%1").arg(n)
             << QStringLiteral("info breakpoints $bpnum");
  }
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ElfPath, QStringLiteral("main"), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  int Compared = 0, Multiple = 0;
  for (U32 n = 1; n <= _BASIC_LINES; n++) {
    SCOPED_TRACE(QStringLiteral("%1 basic.c:%2").arg(sElf).arg(n).toStdString());
    const ORACLE_REPLY& Set = Replies[(int)(2 * (n - 1))];
    const LANDING Gdb = Set.Failed ? LANDING() : _ParseInfo(Replies[(int)(2 * n - 1)].Output);
    QString Error;
    const CSrcLoc l = Loc(QStringLiteral("basic.c:%1").arg(n), &Error);
    const QList<U64> Ours = CBreakpointWindow::GetSrcLocCodeAddrs(l);
    const QSet<U64> OurSet(Ours.begin(), Ours.end());
    if (_IsAccepted(sElf, n)) continue;
    if (Gdb.Line == 0) {
      EXPECT_FALSE(l.IsValid()) << l.Line;
      EXPECT_FALSE(Error.isEmpty());
      continue;
    }
    EXPECT_TRUE(Error.isEmpty()) << Error.toStdString();
    EXPECT_EQ(Gdb.Line, l.Line);
    EXPECT_EQ(Gdb.Addrs, OurSet) << Replies[(int)(2 * n - 1)].Output.toStdString();
    Compared++;
    Multiple += Gdb.Addrs.size() > 1 ? 1 : 0;
  }
  EXPECT_GT(Compared, 0);
  if (strcmp(sElf, "basic_m3_O2.elf") == 0) {
    EXPECT_GT(Multiple, 0) << "no <MULTIPLE> line";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BpWinGdb,
                         ::testing::Values("basic_m3_O0.elf", "basic_m3_O2.elf"));

// gdb's value of i at each of the ten stops at the loop line.
QList<QString> _GdbLoopValues(const QString& Elf) {
  QStringList Commands;
  for (int Hit = 1; Hit <= 10; Hit++) {
    if (Hit > 1) Commands << QStringLiteral("continue");
    Commands << QStringLiteral("print i");
  }
  QList<ORACLE_REPLY> Replies;
  QString Why;
  QList<QString> Values;
  if (!ORACLE_RunGdb(Elf, QStringLiteral("basic.c:%1").arg(_LOOP_LINE), Commands, &Replies, &Why))
    return Values;
  for (const ORACLE_REPLY& r : Replies) {
    if (r.Command == QLatin1String("print i")) Values << ORACLE_PrintValue(r.Output);
  }
  return Values;
}

class BpWinCondition : public BpWinTest {
protected:
  // Sets the loop line's breakpoint with the condition and skip count and runs from reset:
  // the value of i at each halt on the line, until the program leaves it.
  QList<QString> HaltValues(const QString& Condition, I32 Skip, bool Reload) {
    const CSrcLoc l = Loc(QStringLiteral("basic.c:%1").arg(_LOOP_LINE));
    pWin->SetBPOnSrcLoc(l, BP_STATE_ON, BP_TYPE_ANY);
    EXPECT_TRUE(Settle());
    CBreakpoint b = pWin->GetBPBySrcLoc(l);
    b.Condition = Condition;
    b.SkipCount = Skip;
    b.ReloadSkip = Reload;
    pWin->EditBP(b);
    pWin->BreakSet(QStringLiteral("test_done"), BP_TYPE_ANY); // stays set over both runs
    EXPECT_TRUE(Settle());
    const QList<U64> Addrs = CBreakpointWindow::GetSrcLocCodeAddrs(l);
    QList<QString> Values;
    for (int Guard = 0; Guard < 12; Guard++) {
      const U64 Pc = RunToHalt();
      if (!Addrs.contains(Pc)) break; // the program's end
      ELF_SetLocalScope(Pc);
      bool Ok = false;
      const U64 v =
          CExpression::EvaluateText(QStringLiteral("i"), CSrcLoc()).GetValueU64(&Ok, true);
      Values << (Ok ? QString::number((I32)v) : QStringLiteral("?"));
    }
    return Values;
  }
};

// "i == 5" halts once, with i 5, as gdb's "break basic.c:194 if i == 5" then "print i".
TEST_F(BpWinCondition, ConditionHaltsOnceWhereGdbStops) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  ASSERT_TRUE(Load("basic_m3_O0.elf"));
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ElfPath, QStringLiteral("basic.c:%1 if i == 5").arg(_LOOP_LINE),
                            {QStringLiteral("print i")}, &Replies, &Why))
      << Why.toStdString();
  const QList<QString> Ours = HaltValues(QStringLiteral("i == 5"), 0, false);
  EXPECT_EQ(QList<QString>{ORACLE_PrintValue(Replies[0].Output)}, Ours);
}

// Skip count 3 without reload halts at the fourth hit and every later one (gdb's "ignore 1 3"
// stops at the fourth); with reload at hits 4 and 8.
TEST_F(BpWinCondition, SkipCountsHaltAtTheHitsGdbCounts) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  ASSERT_TRUE(Load("basic_m3_O0.elf"));
  const QList<QString> Gdb = _GdbLoopValues(ElfPath);
  ASSERT_EQ(10, Gdb.size());
  EXPECT_EQ(Gdb.mid(3), HaltValues(QString(), 3, false));
  pWin->ClearBPOnSrcLoc(Loc(QStringLiteral("basic.c:%1").arg(_LOOP_LINE)));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(Load("basic_m3_O0.elf"));
  EXPECT_EQ((QList<QString>{Gdb[3], Gdb[7]}), HaltValues(QString(), 3, true));
}

} // namespace

// The breakpoint window against gdb-multiarch on QEMU: every line of basic.c set as gdb's
// "break basic.c:N" sets it (the line it moves to and every address, "<MULTIPLE>" locations
// included), at -O0 and -O2; a condition and skip counts halting where gdb's condition and
// "ignore" stop, with the loop variable read back as gdb prints it.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstring>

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

// Two kinds of lines differ from gdb by rule: gdb puts the breakpoint of a function's opening
// line after the prologue, on the next line with code, where we keep the line and the
// function's entry; and of a line whose code comes in several blocks (a loop's head) gdb keeps
// the first block of the function, we every line-start address. The other lines where gdb
// lands elsewhere on purpose are rows of the table (optimised code: several lines sharing an
// address, where we take the line the address ends on).
bool _IsPrologueSkip(const LANDING& Gdb, const CSrcLoc& l, const QList<U64>& Ours) {
  if (Ours.isEmpty() || Gdb.Line <= l.Line) return false;
  const U64 Entry = ELF_GetSymAddr(ELF_GetFuncAtAddr(Ours[0], false), false);
  const QList<U64> Next = CBreakpointWindow::GetSrcLocCodeAddrs(CSrcLoc(l.FileNo, Gdb.Line));
  return Entry == Ours[0] && Gdb.Addrs.contains(Next.value(0));
}

bool _IsFirstBlock(const LANDING& Gdb, const CSrcLoc& l, const QSet<U64>& Ours) {
  const U64 First = Ours.isEmpty() ? 0 : *std::min_element(Ours.begin(), Ours.end());
  return Gdb.Line == l.Line && Ours.contains(Gdb.Addrs) && Gdb.Addrs.contains(First);
}

// Optimised code: gdb's address is shared by several lines and ends on ours (we move a line
// without code to the line its next address ends on).
bool _IsSharedAddr(const LANDING& Gdb, const CSrcLoc& l) {
  for (U64 a : Gdb.Addrs) {
    if (ELF_GetSrcLoc(a).Line == l.Line) return true;
  }
  return false;
}

struct DIFFERENCE {
  const char* sElf; // fixture
  U32 Line;         // line asked for
  const char* sWhy; // reason
};
const DIFFERENCE _aDifferences[] = {
#include "bp_gdb_accepted.txt"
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
  int Compared = 0, Multiple = 0, Ruled = 0;
  for (U32 n = 1; n <= _BASIC_LINES; n++) {
    SCOPED_TRACE(QStringLiteral("%1 basic.c:%2").arg(sElf).arg(n).toStdString());
    const ORACLE_REPLY& Set = Replies[(int)(2 * (n - 1))];
    const LANDING Gdb = Set.Failed ? LANDING() : _ParseInfo(Replies[(int)(2 * n - 1)].Output);
    QString Error;
    const CSrcLoc l = Loc(QStringLiteral("basic.c:%1").arg(n), &Error);
    const QList<U64> Ours = CBreakpointWindow::GetSrcLocCodeAddrs(l);
    const QSet<U64> OurSet(Ours.begin(), Ours.end());
    if (_IsAccepted(sElf, n)) continue;
    const bool Same = Gdb.Line == l.Line && Gdb.Addrs == OurSet;
    if (!Same && Gdb.Line != 0 &&
        (_IsPrologueSkip(Gdb, l, Ours) || _IsFirstBlock(Gdb, l, OurSet) || _IsSharedAddr(Gdb, l))) {
      Ruled++;
      continue;
    }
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
  EXPECT_GT(Ruled, 0);
  if (strcmp(sElf, "basic_m3_O2.elf") == 0) {
    EXPECT_GT(Multiple, 0) << "no <MULTIPLE> line";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BpWinGdb,
                         ::testing::Values("basic_m3_O0.elf", "basic_m3_O2.elf"));

// The values gdb prints for "print i" when it runs the commands from a stop at main.
QList<QString> _GdbValues(const QString& Elf, const QStringList& Commands) {
  QList<ORACLE_REPLY> Replies;
  QString Why;
  QList<QString> Values;
  if (!ORACLE_RunGdb(Elf, QStringLiteral("main"), Commands, &Replies, &Why)) return Values;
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
  const QList<QString> Gdb =
      _GdbValues(ElfPath, {QStringLiteral("break basic.c:%1 if i == 5").arg(_LOOP_LINE),
                           QStringLiteral("continue"), QStringLiteral("print i")});
  ASSERT_EQ(1, Gdb.size());
  EXPECT_EQ(Gdb, HaltValues(QStringLiteral("i == 5"), 0, false));
}

// Skip count 3 without reload halts at the fourth hit and every later one, the first of them
// where gdb's "ignore" of 3 stops; with reload at hits 4 and 8, where gdb stops when it
// ignores 3 hits again after the first stop.
TEST_F(BpWinCondition, SkipCountsHaltAtTheHitsGdbCounts) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  ASSERT_TRUE(Load("basic_m3_O0.elf"));
  const QString Ignore = QStringLiteral("ignore $bpnum 3");
  const QList<QString> Gdb =
      _GdbValues(ElfPath, {QStringLiteral("break basic.c:%1").arg(_LOOP_LINE), Ignore,
                           QStringLiteral("continue"), QStringLiteral("print i"), Ignore,
                           QStringLiteral("continue"), QStringLiteral("print i")});
  ASSERT_EQ(2, Gdb.size());
  const QList<QString> Plain = HaltValues(QString(), 3, false);
  ASSERT_FALSE(Plain.isEmpty());
  EXPECT_EQ(Gdb[0], Plain[0]);
  EXPECT_EQ(7, Plain.size()); // hits 4 to 10
  pWin->ClearBPOnSrcLoc(Loc(QStringLiteral("basic.c:%1").arg(_LOOP_LINE)));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(Load("basic_m3_O0.elf"));
  EXPECT_EQ(Gdb, HaltValues(QString(), 3, true));
}

} // namespace

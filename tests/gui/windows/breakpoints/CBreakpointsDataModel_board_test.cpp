// The breakpoint table on the simulated board with basic_m3_O2.elf, bound to a tree view under
// the fatal model tester: rows of every kind set through the Break and Trace commands, read
// back as one table against gdb-multiarch's locations; the check boxes running the commands;
// the row order over refreshes; rows of records that folded keys would confuse.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSet>
#include <memory>

#include "bpwin_fixture.h"
#include "core/log.h"
#include "device/CDevice.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "script/cmdecho.h"
#include "symbols/symdb.h"
#include "tests/values/values_oracle.h"

namespace {

const U32 _MULTI_LINE = 100; // two addresses at -O2 (gdb: "<MULTIPLE>")
const U32 _SINGLE_LINE = 78; // one address
const U32 _NO_CODE_LINE = 2; // a comment

class BpModel : public BpCmd {
protected:
  const char* Firmware() const override { return "basic_m3_O2.elf"; }
  void SetUp() override {
    BpCmd::SetUp();
    pModel = &pWin->GetDataModel();
    BindModel(pModel);
  }
  QString Cell(int Row, int Column, int Role = Qt::DisplayRole, QModelIndex Parent = {}) const {
    return pModel->index(Row, Column, Parent).data(Role).toString();
  }
  int Check(int Row, QModelIndex Parent = {}) const {
    return pModel->index(Row, 0, Parent).data(Qt::CheckStateRole).toInt();
  }
  // The rows' Type and Location texts, one "Type|Location" per top-level row.
  QStringList Rows() const {
    QStringList l;
    for (int r = 0; r < pModel->rowCount(); r++)
      l << Cell(r, 1) + QLatin1Char('|') + Cell(r, 2, ROLE_EXPORT_TEXT);
    return l;
  }
  QString FilePath() const { return ELF_GetSrcFilePath(ELF_GetSrcFileNo("basic.c")); }
  QString Line(U32 n) const { return QStringLiteral("%1:%2").arg(FilePath()).arg(n); }

  CBreakpointsDataModel* pModel = nullptr;
};

// Every kind of row, read back as one table; a child's check box disables one address.
TEST_F(BpModel, RowsOfEveryKindAndChildCheckBox) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  QString Why;
  const QList<U64> Multi = GdbBreakAddrs(ElfPath, _MULTI_LINE, &Why);
  ASSERT_EQ(2, Multi.size()) << Why.toStdString();
  const U64 Sort = ELF_ResolveLocationAddr(QStringLiteral("sort"));
  const QString Q = QStringLiteral("\"");
  EXPECT_EQ(QString(), Run("Break.SetOnSrc(" + Q + Line(_MULTI_LINE) + Q + ")"));
  EXPECT_EQ(QString(), Run("Break.SetOnSrc(" + Q + Line(_SINGLE_LINE) + Q + ")"));
  pWin->SetBPOnSrcLoc(CSrcLoc(ELF_GetSrcFileNo("basic.c"), _NO_CODE_LINE), BP_STATE_ON,
                      BP_TYPE_ANY);
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(0x%1)").arg(Sort, 0, 16)));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetOnSymbol(g_int, AT_READ_WRITE)")));
  EXPECT_EQ(QString(), Run("Trace.SetPoint(Start, " + Q + Line(_SINGLE_LINE) + Q + ")"));
  EXPECT_EQ(QString(), Run("Trace.SetPoint(Stop, " + Q + Line(_MULTI_LINE) + Q + ")"));
  pWin->Refresh();

  const QString Single = QStringLiteral("0x%1").arg(
      CBreakpointWindow::GetSrcLocCodeAddrs(Loc(QStringLiteral("basic.c:78"))).value(0), 8, 16,
      QLatin1Char('0'));
  const QStringList Expected = {
      "Code|" + Line(_MULTI_LINE),
      "Code|" + Line(_SINGLE_LINE),
      "Code|" + Line(_NO_CODE_LINE),
      QStringLiteral("Code|0x%1")
          .arg(QStringLiteral("%1").arg(Sort, 8, 16, QLatin1Char('0')).toUpper()),
      QStringLiteral("Data|g_int"),
      "Trace Start|" + Line(_SINGLE_LINE),
      "Trace Stop|" + Line(_MULTI_LINE),
  };
  EXPECT_EQ(Expected, Rows()) << Single.toStdString();
  // Children: the line's addresses in ascending order (gdb's and the disassembly's), dimmed.
  const QModelIndex MultiRow = pModel->index(0, 0);
  ASSERT_EQ(2, pModel->rowCount(MultiRow));
  ASSERT_EQ(1, pModel->rowCount(pModel->index(1, 0)));
  EXPECT_EQ(0, pModel->rowCount(pModel->index(2, 0)));
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(Multi[k], pModel->GetBPOfIndex(pModel->index(k, 0, MultiRow)).Addr);
    EXPECT_EQ(AdjustColor(GetTextColor(false), 115),
              pModel->index(k, 2, MultiRow).data(Qt::ForegroundRole).value<QColor>());
  }
  EXPECT_FALSE(pModel->index(0, 2).data(Qt::ForegroundRole).canConvert<QColor>() &&
               pModel->index(0, 2).data(Qt::ForegroundRole).value<QColor>() ==
                   AdjustColor(GetTextColor(false), 115));
  for (int r = 0; r < pModel->rowCount(); r++) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Qt::Checked, Check(r));
    EXPECT_EQ(QVariant(r), pModel->index(r, 0).data(ROLE_RAW_VALUE));
  }
  EXPECT_FALSE(pModel->IsFlat());
  EXPECT_EQ(QStringLiteral("Data"), Cell(4, 1));
  EXPECT_EQ(WP_GetDescription(pWin->GetWPs().value(0)), Cell(4, 3));

  // The second address's check box: the console shows the command, the device's entry is
  // disabled, the parent is partly checked.
  EchoLines.clear();
  const QString Addr1 = QStringLiteral("0x%1").arg(Multi[1], 8, 16, QLatin1Char('0')).toUpper();
  EXPECT_TRUE(pModel->setData(pModel->index(1, 0, MultiRow), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_TRUE(Settle());
  EXPECT_TRUE(EchoLines.join('\n').contains(
      QStringLiteral("Break.Disable (%1);").arg(QString(Addr1).replace("0X", "0x"))))
      << EchoLines.join('\n').toStdString();
  BP e = {};
  pDevice->GetBreakpoint(Multi[1], &e);
  ASSERT_TRUE(e.InUse);
  EXPECT_EQ((U32)BP_STATE_DISABLED, (U32)e.State);
  pWin->Refresh();
  const QModelIndex After = pModel->index(0, 0);
  EXPECT_EQ(Qt::PartiallyChecked, Check(0));
  EXPECT_EQ(2, pModel->rowCount(After));
  EXPECT_EQ(Qt::Unchecked, Check(1, After));
  EXPECT_EQ(Expected, Rows());
}

// Ten breakpoints set before the existing ones' addresses, one per refresh: the rows keep their
// order, new ones join the end of the code group, data and trace rows stay behind.
TEST_F(BpModel, RowsKeepTheirOrderOverRefreshes) {
  const U64 Main = ELF_ResolveLocationAddr(QStringLiteral("main"));
  ASSERT_NE(~0ULL, Main);
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(0x%1)").arg(Main + 40, 0, 16)));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetOnData(0x20000100)")));
  pWin->Refresh();
  QStringList Order = Rows();
  for (int i = 0; i < 10; i++) {
    SCOPED_TRACE(i);
    const U64 a = Main + 38 - 2 * (U64)i;
    EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(0x%1)").arg(a, 0, 16)));
    pWin->Refresh();
    QStringList Now = Rows();
    ASSERT_EQ(Order.size() + 1, Now.size());
    QStringList Expected = Order;
    Expected.insert(Expected.size() - 1, Now[Now.size() - 2]);
    EXPECT_EQ(Expected, Now);
    EXPECT_EQ(QStringLiteral("Data"), Cell(pModel->rowCount() - 1, 1));
    Order = Now;
  }
}

// Records whose folded keys are equal make rows of their own: each row finds, shows and
// switches its own record.
TEST_F(BpModel, CollidingKeysKeepTheirRows) {
  CWatchpoint a = WP_Default(), b = WP_Default();
  a.Addr = 0x20000000, a.AddrMask = 0x1F, a.State = BP_STATE_ON;
  b.Addr = 0x20000001, b.AddrMask = 0, b.State = BP_STATE_DISABLED;
  ASSERT_EQ((U32)((a.Addr + 713) * 31 + a.AddrMask), (U32)((b.Addr + 713) * 31 + b.AddrMask));
  pWin->SetWatchpointsOnTarget({a, b});
  ASSERT_TRUE(Settle());
  const U64 Main = ELF_ResolveLocationAddr(QStringLiteral("main"));
  TP Start = TP_Empty(), Stop = TP_Empty();
  Start.Op = TP_OP_START_TRACE, Start.Addr = Main + 31, Start.State = BP_STATE_ON;
  Stop.Op = TP_OP_STOP_TRACE, Stop.Addr = Main, Stop.State = BP_STATE_DISABLED;
  ASSERT_EQ((U32)((Start.Op + 713u) * 31u + (U32)Start.Addr),
            (U32)((Stop.Op + 713u) * 31u + (U32)Stop.Addr));
  pWin->SetTracepointsOnTarget({Start, Stop});
  ASSERT_TRUE(Settle());
  pWin->Refresh();
  struct ROW {
    U64 Addr;  // the record's address
    U32 State; // its state
    bool IsWP; // data breakpoint, else tracepoint
  };
  const ROW aRows[] = {{a.Addr, BP_STATE_ON, true},
                       {b.Addr, BP_STATE_DISABLED, true},
                       {Start.Addr, BP_STATE_ON, false},
                       {Stop.Addr, BP_STATE_DISABLED, false}};
  ASSERT_EQ(4, pModel->rowCount()) << Rows().join('\n').toStdString();
  QSet<uint> Ids;
  for (int r = 0; r < 4; r++) {
    SCOPED_TRACE(r);
    const ROW& w = aRows[r];
    const QModelIndex i = pModel->index(r, 0);
    Ids.insert(i.data(ROLE_ITEM_ID).toUInt());
    EXPECT_EQ(w.State == BP_STATE_ON ? Qt::Checked : Qt::Unchecked, Check(r));
    if (w.IsWP) {
      EXPECT_EQ(w.Addr, pModel->GetWPOfIndex(i).Addr);
    } else {
      EXPECT_EQ(w.Addr, pModel->GetTPOfIndex(i).Addr);
    }
  }
  EXPECT_EQ(4, Ids.size());
  // The disabled ones' check boxes enable exactly them.
  EXPECT_TRUE(pModel->setData(pModel->index(1, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(pModel->setData(pModel->index(3, 0), Qt::Checked, Qt::CheckStateRole));
  ASSERT_TRUE(Settle());
  pWin->Refresh();
  for (int r = 0; r < 4; r++)
    EXPECT_EQ(Qt::Checked, Check(r)) << r;
  EXPECT_EQ(a.AddrMask, pModel->GetWPOfIndex(pModel->index(0, 0)).AddrMask);
  EXPECT_EQ(b.Addr, pModel->GetWPOfIndex(pModel->index(1, 0)).Addr);
}

// A hidden device entry (one the device layer sets for itself) shows in no row and is found by
// no look-up; the address breakpoint beside it does.
TEST_F(BpModel, HiddenEntriesStayHidden) {
  const U64 Main = ELF_ResolveLocationAddr(QStringLiteral("main"));
  ASSERT_EQ(0, pDevice->SetBreakpointAsync(Main, BP_STATE_ON_HIDDEN, BP_TYPE_ANY));
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(0x%1)").arg(Main + 2, 0, 16)));
  ASSERT_TRUE(PumpUntil([&] {
    BP e = {};
    pDevice->GetBreakpoint(Main, &e);
    return e.InUse != 0;
  }));
  pWin->Refresh();
  ASSERT_EQ(1, pModel->rowCount());
  EXPECT_EQ(Main + 2, pModel->GetBPOfIndex(pModel->index(0, 0)).Addr);
  EXPECT_FALSE(pModel->GetBPByAddr(Main).HoldsSomething());
  EXPECT_FALSE(pModel->GetBPByLocationText(QStringLiteral("0x%1").arg(Main, 0, 16), nullptr)
                   .HoldsSomething());
  EXPECT_EQ(1, pModel->GetBPs().size());
}

// One line, two addresses (gdb's locations for the line) whose device entries differ in state
// or in the implementation the probe chose: the line's row keeps both children in gdb's order,
// each a "Code" row with the breakpoint icon, its own check box and its own "Type=" text; the
// line's check box and record combine them, the first child giving the implementation.
TEST_F(BpModel, MixedImplementationsUnderOneLine) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  QString Why;
  const QList<U64> Multi = GdbBreakAddrs(ElfPath, _MULTI_LINE, &Why);
  ASSERT_EQ(2, Multi.size()) << Why.toStdString();
  ASSERT_TRUE(pDevice->IsConnected());
  const CSrcLoc L(ELF_GetSrcFileNo("basic.c"), _MULTI_LINE);
  const QIcon Icon = GetIcon(QStringLiteral("breakpoint-small.png"));
  struct CHILD {
    I32 State; // the state set at the address
    I32 Type;  // the permitted type set there
    I32 Impl;  // the implementation the probe then reports
  };
  struct CASE {
    const char* sWhat;
    CHILD aChild[2];
    int Check;         // the line's check box
    I32 State;         // the line's combined state
    I32 PermittedImpl; // its permitted implementation after the combination
  };
  const CHILD HardOn = {BP_STATE_ON, BP_TYPE_HARD, BP_TYPE_HARD};
  const CHILD SoftOn = {BP_STATE_ON, BP_TYPE_SOFT, BP_TYPE_FLASH};
  // A disabled entry holds no probe breakpoint: the device reports hardware for it.
  const CHILD SoftOff = {BP_STATE_DISABLED, BP_TYPE_SOFT, BP_TYPE_HARD};
  const CASE aCases[] = {
      {"both hardware", {HardOn, HardOn}, Qt::Checked, BP_STATE_ON, BP_TYPE_ANY},
      {"hardware, then flash", {HardOn, SoftOn}, Qt::Checked, BP_STATE_ON, BP_TYPE_MIXED},
      {"flash, then hardware", {SoftOn, HardOn}, Qt::Checked, BP_STATE_ON, BP_TYPE_MIXED},
      // Mixed after the first address, agreeing again after the second: the line's own type.
      {"both flash", {SoftOn, SoftOn}, Qt::Checked, BP_STATE_ON, BP_TYPE_ANY},
      // The states differ first: the comparison stops before the implementations.
      {"states and implementations differ",
       {SoftOn, SoftOff},
       Qt::PartiallyChecked,
       BP_STATE_MIXED,
       BP_TYPE_ANY},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    pWin->ClearAllBPs();
    ASSERT_TRUE(Settle());
    pWin->SetBPOnSrcLoc(L, BP_STATE_ON, BP_TYPE_ANY);
    ASSERT_TRUE(Settle());
    for (int k = 0; k < 2; k++) {
      pWin->SetBPOnAddrAsync(Multi[k], c.aChild[k].State, c.aChild[k].Type);
      ASSERT_TRUE(Settle());
    }
    pWin->Refresh();
    ASSERT_EQ(1, pModel->rowCount()) << Rows().join('\n').toStdString();
    const QModelIndex Line = pModel->index(0, 0);
    EXPECT_EQ(c.Check, Check(0));
    EXPECT_EQ(QStringLiteral("Code"), Cell(0, 1));
    EXPECT_EQ(Icon.cacheKey(),
              pModel->index(0, 1).data(Qt::DecorationRole).value<QIcon>().cacheKey());
    const CBreakpoint b = pModel->GetBPBySrcLoc(L);
    EXPECT_EQ(c.State, b.State);
    EXPECT_EQ(c.PermittedImpl, b.PermittedImpl);
    EXPECT_EQ(c.aChild[0].Impl, b.ActualImpl);
    // The line shows the first child's implementation, as that child does.
    ASSERT_EQ(2, pModel->rowCount(Line));
    for (int k = 0; k < 2; k++) {
      SCOPED_TRACE(k);
      const CHILD& w = c.aChild[k];
      const QModelIndex Child = pModel->index(k, 0, Line);
      const CBreakpoint r = pModel->GetBPOfIndex(Child);
      EXPECT_EQ(Multi[k], r.Addr);
      EXPECT_TRUE(r.IsDerived);
      EXPECT_EQ(w.Impl, r.ActualImpl);
      BP e = {};
      pDevice->GetBreakpoint(Multi[k], &e);
      EXPECT_EQ((U32)w.Impl, (U32)e.ImplType);
      EXPECT_EQ(w.State == BP_STATE_ON ? Qt::Checked : Qt::Unchecked, Check(k, Line));
      EXPECT_EQ(QStringLiteral("Code"), Cell(k, 1, Qt::DisplayRole, Line));
      EXPECT_EQ(Icon.cacheKey(),
                pModel->index(k, 1, Line).data(Qt::DecorationRole).value<QIcon>().cacheKey());
      EXPECT_EQ(0, pModel->rowCount(Child));
      const QString Extras = Cell(k, 3, Qt::DisplayRole, Line);
      EXPECT_EQ(w.Impl == BP_TYPE_FLASH, Extras.contains(QStringLiteral("Type=Flash")))
          << Extras.toStdString();
      EXPECT_EQ(w.Impl != BP_TYPE_HARD, Extras.contains(QStringLiteral("Type=")))
          << Extras.toStdString();
      if (k == 0) {
        EXPECT_EQ(w.Impl == BP_TYPE_FLASH, Cell(0, 3).contains(QStringLiteral("Type=Flash")))
            << Cell(0, 3).toStdString();
      }
    }
    // No address of the line has a top-level row of its own.
    for (U64 a : Multi)
      EXPECT_FALSE(Rows().join('\n').contains(QStringLiteral("%1").arg(a, 8, 16, QLatin1Char('0')),
                                              Qt::CaseInsensitive));
  }
}

} // namespace

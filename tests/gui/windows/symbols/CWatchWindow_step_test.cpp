// The watch window beside the source window on the simulated board, the device running its
// own thread as in a session, stopped at the inspect line of the values firmware: a source
// step over marks the rows whose value changed and no other, against gdb-multiarch's print
// before and after its next on QEMU; with the caller's frame selected the rows equal gdb's
// "frame 1" then print. On a real X server the window is kept as a screenshot.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QRegularExpression>
#include <QMainWindow>
#include <QTest>

#include "core/memcache.h"
#include "core/msg.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CTreeView.h"
#include "values/CExpression.h"
#include "gui/windows/callstack/CCallStackWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "script/action_table.h"
#include "tests/device/probe_recorder.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

// A row in the viewport: gdb's text for it, its raw value, its width in bits, its change age;
// Valid false when the row shows no value (an error text instead).
struct SEEN_ROW {
  QString Expr;
  U64 Value;
  U32 Bits;
  int Age;
  bool Valid;
};

// The number of a "$1 = 0x10" reply, cut to the row's width.
U64 _GdbValue(const ORACLE_REPLY& Reply, U32 Bits) {
  const U64 Mask = Bits >= 64 ? ~0ull : (1ull << Bits) - 1;
  return ORACLE_PrintValue(Reply.Output).trimmed().toULongLong(nullptr, 16) & Mask;
}

// The line of an "info line *$pc" reply ("Line 112 of \"values.c\" starts at ...").
int _GdbLine(const QString& Output) {
  const QStringList Words = Output.split(' ', Qt::SkipEmptyParts);
  return Words.size() > 1 && Words[0] == "Line" ? Words[1].toInt() : 0;
}

class WatchStepTest : public SimBoardTest, public ::testing::WithParamInterface<const char*> {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_symbols_step_test");
    ACTION_InitTable();
    MSG_InitCatalogue();
  }
  // The board stopped at the inspect line; the source window in the middle of a main window,
  // a watch window docked at its left.
  bool StartAtInspect() {
    if (!RunToSym(GetParam(), "inspect")) return false;
    const U64 Addr = ELF_ResolveLocationAddr(ORACLE_InspectLocation());
    if (Addr == ~0ull || !ContinueTo(Addr)) return false;
    pMain = std::make_unique<QMainWindow>();
    pSource = CSourceWindow::GetInstance(pMain.get());
    pMain->setCentralWidget(pSource);
    pSource->SetUpdatePolicy(UPDATE_ALWAYS);
    CDockWindow* pDock = new CDockWindow(pMain.get());
    pDock->setObjectName("Watched Data 1");
    pWatch = new CWatchWindow(pDock);
    pWatch->SetName("Watched Data 1");
    pDock->setWidget(pWatch);
    pMain->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    pMain->resize(1100, 640);
    pMain->show();
    if (!QTest::qWaitForWindowExposed(pMain.get())) return false;
    pSource->SetActive(true);
    pSource->Update(TEST_Reg(YELKINSIM_REG_PC), 0);
    pWatch->SetActive(true);
    return true;
  }
  // The update pass the window's timer runs, until every row in the viewport has its value:
  // empty, else the rows still waiting.
  QString UpdateAndWait() {
    pWatch->SetActive(true);
    pWatch->OnUpdateTimerTimeout();
    auto Waiting = [&] {
      pWatch->UpdateVisibleItems();
      QStringList List;
      for (const QModelIndex& Row : GetVisibleRowIndexes(pWatch->GetTreeView(), 0)) {
        const QModelIndex Item = pWatch->MapToModel(Row);
        CSymbol* pSym = pWatch->GetSymbolsModel()->SymbolOf(Item);
        if (pSym && Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID)
          List << pSym->GetExpression() + ":" + Item.data(ROLE_UPDATE_STATE).toString() + ":" +
                      pSym->GetLocationText(false, false);
      }
      return List.join(", ");
    };
    PumpUntil([&] { return Waiting().isEmpty(); }, 10000);
    return Waiting();
  }
  // The call stack unwound from the halt, as the call stack window has it done.
  bool Unwind() { return UnwindCallStack(); }
  // The C text gdb reads for a row: the root's text, then ".member" or "[index]" per level.
  QString GdbText(const QModelIndex& Item) const {
    CSymbol* pSym = pWatch->GetSymbolsModel()->SymbolOf(Item);
    if (!Item.parent().isValid()) return "(" + pSym->Name + ")";
    const QString Up = GdbText(Item.parent());
    if (!pSym->Name.startsWith('[')) return Up + "." + pSym->Name;
    return Up + pSym->Name.mid(pSym->Name.lastIndexOf('['));
  }
  // The scalar rows in the viewport (and the rows that show no value).
  QList<SEEN_ROW> Seen() const {
    QList<SEEN_ROW> List;
    for (const QModelIndex& Row : GetVisibleRowIndexes(pWatch->GetTreeView(), 0)) {
      const QModelIndex Item = pWatch->MapToModel(Row);
      CSymbol* pSym = pWatch->GetSymbolsModel()->SymbolOf(Item);
      if (pSym == nullptr) continue;
      const QModelIndex Value = Item.sibling(Item.row(), SYMCOL_VALUE);
      const QVariant Raw = Value.data(ROLE_RAW_VALUE);
      if (pSym->ByteSize == 0 || !Raw.isValid()) {
        List.append({GdbText(Item), 0, 0, 0, false});
        continue;
      }
      if (pSym->ByteSize > 8 || pSym->Kind == TYPE_KIND_ARRAY || pSym->Kind == TYPE_KIND_STRUCT ||
          pSym->Kind == TYPE_KIND_UNION)
        continue;
      const U32 Bits = pSym->BitSize ? (U32)pSym->BitSize : (U32)pSym->ByteSize * 8;
      const U64 Mask = Bits >= 64 ? ~0ull : (1ull << Bits) - 1;
      List.append({GdbText(Item), Raw.toULongLong() & Mask, Bits,
                   Value.data(ROLE_CHANGE_AGE).toInt(), true});
    }
    return List;
  }
  QModelIndex RowOf(const QString& Text) const {
    CWatchDataModel* pModel = pWatch->GetWatchModel();
    for (int i = 0; i < pModel->Expressions.size(); ++i)
      if (pModel->Expressions[i].GetText() == Text) return pModel->index(i, 0);
    return QModelIndex();
  }
  // The source step over as the Step Over command starts it, until the device stands again.
  bool StepOver() {
    const size_t Pos = aRecCalls.size();
    if (pDevice->StepOverAsync() != 0) return false;
    return PumpUntil(
        [&] {
          for (size_t i = Pos; i < aRecCalls.size(); i++)
            if (aRecCalls[i].rfind("R:JT_STEP_OVER", 0) == 0 ||
                aRecCalls[i].rfind("R:HaltDone", 0) == 0)
              return !pDevice->IsStepping() && pDevice->IsHalted();
          return false;
        },
        30000);
  }
  void Screenshot(const QString& Name) {
    if (QGuiApplication::platformName() != "xcb") return;
    QApplication::processEvents();
    EXPECT_FALSE(TEST_SaveScreenshot(pMain->grab().toImage(), Name).isEmpty());
  }

  CSourceWindow* pSource = nullptr;
  CWatchWindow* pWatch = nullptr;
};

// A global the step's line writes, globals it leaves alone, members and a chain through
// pointers: before the step every row equals gdb's print; after the device's source step
// over, every row equals gdb's print after its next, and exactly the rows whose value gdb sees
// change carry the change mark.
TEST_P(WatchStepTest, AStepMarksTheChangedRows) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  if (QGuiApplication::platformName() == "xcb") {
    TEST_PinLook();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  }
  ASSERT_TRUE(StartAtInspect());
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  QAbstractItemModelTester Tester(pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const char* s :
       {"v_sink", "v_int", "v_point", "v_list->next->value", "v_counter", "count", "v_flags"})
    pWatch->AddItem(s);
  ASSERT_EQ("", UpdateAndWait().toStdString()); // the first update in a frame rebuilds the rows
  for (const char* s : {"v_point", "v_flags"})
    pWatch->GetTreeView()->expand(pWatch->MapToView(RowOf(s)));
  ASSERT_EQ("", UpdateAndWait().toStdString());
  const QList<SEEN_ROW> Before = Seen();
  ASSERT_GE(Before.size(), 10);

  QStringList Commands;
  for (const SEEN_ROW& Row : Before)
    Commands << "print/x " + Row.Expr;
  const int NumRows = (int)Commands.size();
  Commands << "next"
           << "info line *$pc";
  for (const SEEN_ROW& Row : Before)
    Commands << "print/x " + Row.Expr;
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(GetParam()), ORACLE_InspectLocation(), Commands,
                            &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());

  ASSERT_TRUE(StepOver());
  Pump(20);
  // The step ends on gdb's line.
  EXPECT_EQ(_GdbLine(Replies[NumRows + 1].Output),
            (int)ELF_GetSrcLoc(TEST_Reg(YELKINSIM_REG_PC)).Line)
      << Replies[NumRows + 1].Output.toStdString();
  ASSERT_EQ("", UpdateAndWait().toStdString());
  const QList<SEEN_ROW> After = Seen();
  ASSERT_EQ(Before.size(), After.size());

  int Changed = 0;
  for (int i = 0; i < NumRows; ++i) {
    SCOPED_TRACE(Before[i].Expr.toStdString());
    const ORACLE_REPLY& Was = Replies[i];
    const ORACLE_REPLY& Is = Replies[NumRows + 2 + i];
    ASSERT_FALSE(Was.Failed || Is.Failed) << Was.Output.toStdString() << Is.Output.toStdString();
    ASSERT_TRUE(Before[i].Valid && After[i].Valid);
    EXPECT_EQ(_GdbValue(Was, Before[i].Bits), Before[i].Value);
    EXPECT_EQ(_GdbValue(Is, After[i].Bits), After[i].Value);
    const bool GdbChanged = _GdbValue(Was, Before[i].Bits) != _GdbValue(Is, Before[i].Bits);
    const bool Marked = After[i].Age >= 1 && After[i].Age <= 3;
    EXPECT_EQ(GdbChanged, Marked) << "change age " << After[i].Age;
    Changed += GdbChanged ? 1 : 0;
  }
  EXPECT_GE(Changed, 1); // v_sink
  EXPECT_LT(Changed, NumRows);
  Screenshot(QString("watch_step_") + GetParam());
  // What the picture shows, read back from the model: the expressions and their values.
  QStringList Names;
  for (const QModelIndex& Row : GetVisibleRowIndexes(pWatch->GetTreeView(), 0))
    Names << Row.data(Qt::DisplayRole).toString();
  EXPECT_EQ(QStringList({"v_sink", "v_int", "v_point", "x", "y", "v_list->next->value", "v_counter",
                         "count", "v_flags"}),
            Names.mid(0, 9));
}

// With the caller's frame selected (the call stack's evaluation of frame 1 tells the window)
// the rows are evaluated in main: its local is read from main's frame, inspect's locals are
// unknown there, as gdb's "frame 1" then print has them; frame 0 selected again brings them
// back.
TEST_P(WatchStepTest, RowsFollowTheSelectedFrame) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  ASSERT_TRUE(StartAtInspect());
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  QAbstractItemModelTester Tester(pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QStringList Watched = {"cell", "i", "arg", "count", "v_int"};
  for (const QString& s : Watched)
    pWatch->AddItem(s);
  ASSERT_EQ("", UpdateAndWait().toStdString());
  const QList<SEEN_ROW> Frame0 = Seen();

  ASSERT_TRUE(Unwind());
  CCallStack* pStack = CCallStack::GetInstance();
  ASSERT_GE(pStack->GetNumFrames(), 2);
  pStack->SelectFrame(1);
  pStack->EvalFrame(1);
  Pump(20);
  ASSERT_EQ("", UpdateAndWait().toStdString());
  const QList<SEEN_ROW> Frame1 = Seen();
  ASSERT_EQ(Watched.size(), Frame1.size());

  QStringList Commands;
  for (const SEEN_ROW& Row : Frame0)
    Commands << "print/x " + Row.Expr;
  Commands << "frame 1";
  for (const SEEN_ROW& Row : Frame1)
    Commands << "print/x " + Row.Expr;
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(GetParam()), ORACLE_InspectLocation(), Commands,
                            &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  auto Check = [](const SEEN_ROW& Row, const ORACLE_REPLY& Reply) {
    SCOPED_TRACE(Reply.Command.toStdString() + " -> " + Reply.Output.toStdString());
    // At -O2 gdb has inspect's loop counter optimized out where its location list still
    // names a register: such a row is not compared.
    if (Reply.Output.contains("optimized out")) return;
    const bool GdbValue = !Reply.Failed;
    EXPECT_EQ(GdbValue, Row.Valid);
    if (GdbValue && Row.Valid) {
      EXPECT_EQ(_GdbValue(Reply, Row.Bits), Row.Value);
    }
  };
  for (int i = 0; i < Frame0.size(); ++i)
    Check(Frame0[i], Replies[i]);
  for (int i = 0; i < Frame1.size(); ++i)
    Check(Frame1[i], Replies[Frame0.size() + 1 + i]);
  // main's local is known in its frame only, inspect's parameter in inspect's only.
  EXPECT_TRUE(Frame1[2].Expr == "(arg)" && !Frame1[2].Valid);
  EXPECT_TRUE(Frame0[0].Expr == "(cell)" && !Frame0[0].Valid);

  pStack->SelectFrame(0);
  pStack->EvalFrame(0);
  Pump(20);
  ASSERT_EQ("", UpdateAndWait().toStdString());
  const QList<SEEN_ROW> Again = Seen();
  ASSERT_EQ(Frame0.size(), Again.size());
  for (int i = 0; i < Again.size(); ++i) {
    EXPECT_EQ(Frame0[i].Valid, Again[i].Valid) << Again[i].Expr.toStdString();
    EXPECT_EQ(Frame0[i].Value, Again[i].Value) << Again[i].Expr.toStdString();
  }
}

// Rows of one location on the device's asynchronous path: a global watched twice, and a
// member watched on its own beside the expanded struct. With the data cache emptied the update
// has the probe read each location once; the one reply fills every row that shows it.
TEST_P(WatchStepTest, OneReplyFillsEveryRowOfItsLocation) {
  ASSERT_TRUE(StartAtInspect());
  for (const char* s : {"v_int", "v_point", "v_int", "(v_point).x"})
    pWatch->AddItem(s);
  ASSERT_EQ("", UpdateAndWait().toStdString());
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  const QModelIndex Point = pModel->index(1, 0);
  pWatch->GetTreeView()->expand(pWatch->MapToView(Point));
  ASSERT_EQ("", UpdateAndWait().toStdString());
  const QModelIndex aRow[] = {pModel->index(0, 0), pModel->index(2, 0), pModel->index(0, 0, Point),
                              pModel->index(3, 0)};
  {
    auto Guard = Lock();
    MEMCACHE_API.InvalidateAll();
  }
  pWatch->InvalidateItemStates();
  CProbeRecorder Recorder;
  ASSERT_EQ("", UpdateAndWait().toStdString());
  const std::vector<std::string> Calls = Recorder.Calls();
  for (int Pair = 0; Pair < 2; ++Pair) {
    const QModelIndex A = aRow[2 * Pair], B = aRow[2 * Pair + 1];
    CSymbol* pA = pModel->SymbolOf(A);
    CSymbol* pB = pModel->SymbolOf(B);
    ASSERT_TRUE(pA && pB);
    SCOPED_TRACE(pA->GetExpression().toStdString() + " and " + pB->GetExpression().toStdString());
    ASSERT_EQ(pA->GetAddress(), pB->GetAddress());
    EXPECT_EQ(SYMVAL_VALID, A.data(ROLE_UPDATE_STATE).toInt());
    EXPECT_EQ(SYMVAL_VALID, B.data(ROLE_UPDATE_STATE).toInt());
    EXPECT_EQ(A.siblingAtColumn(SYMCOL_VALUE).data(ROLE_RAW_VALUE),
              B.siblingAtColumn(SYMCOL_VALUE).data(ROLE_RAW_VALUE));
    EXPECT_EQ(A.siblingAtColumn(SYMCOL_VALUE).data().toString(),
              B.siblingAtColumn(SYMCOL_VALUE).data().toString());
    // The probe read the location once.
    int Reads = 0;
    for (const std::string& Call : Calls) {
      const QString Text = QString::fromStdString(Call);
      if (!Text.contains("ReadMem")) continue;
      const QStringList Args = Text.section('(', 1).chopped(1).split(", ");
      const U64 Addr = Args.value(0).toULongLong(nullptr, 0);
      const QRegularExpressionMatch Item =
          QRegularExpression("ReadMem\\w*U(\\d+)").match(Text.section('(', 0, 0));
      const U64 n = Args.value(1).toULongLong(nullptr, 0) *
                    (Item.hasMatch() ? Item.captured(1).toULongLong() / 8 : 1);
      Reads += Addr <= pA->GetAddress() && pA->GetAddress() < Addr + n ? 1 : 0;
    }
    EXPECT_EQ(1, Reads) << testing::PrintToString(Calls);
  }
}

// A value that is a register plus an offset (a location of kind 5), made from the register
// that holds the local mix: its row reads register + offset, and 7 typed into it reaches the
// register as 7 - offset, so that the row reads 7 again.
TEST_P(WatchStepTest, ARegisterPlusOffsetTakesItsValueLessTheOffset) {
  ASSERT_TRUE(StartAtInspect());
  ELF_SetLocalScope(CCallStack::GetInstance()->GetFrame(0).PC);
  CExpression Expr("mix");
  Expr.Evaluate(CSrcLoc());
  CSymbol Sym = Expr.GetResult();
  const ELF_SYM_LOC Loc = Sym.GetDataLocation();
  ASSERT_EQ(1u, Loc.NumPieces);
  ASSERT_EQ((U32)LOC_REG, (U32)Loc.aPieces[0].Kind);
  const U32 Reg = Loc.aPieces[0].Reg;
  ASSERT_LE(Reg, 12u);
  const I64 Offset = 0x10;
  Sym.hSym = 0; // the location as set, not the variable's
  Sym.Loc = Loc;
  Sym.Loc.aPieces[0].Kind = LOC_REG_OFFSET;
  Sym.Loc.aPieces[0].Offset = Offset;
  ASSERT_EQ((U32)LOC_REG_OFFSET, (U32)Sym.GetDataLocation().aPieces[0].Kind);

  CSymbolsDataModel Model;
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Model.SyncRead = 1;
  ASSERT_TRUE(Model.InsertRootSymbol(Sym, 0));
  const QModelIndex Value = Model.index(0, SYMCOL_VALUE);
  Model.RefreshItem(Model.index(0, 0));
  const U32 Was = TEST_Reg(Reg);
  EXPECT_EQ((U32)(Was + Offset), (U32)Value.data(ROLE_RAW_VALUE).toULongLong());

  ASSERT_TRUE(Model.setData(Value, "7", Qt::EditRole));
  EXPECT_TRUE(PumpUntil([&] { return TEST_Reg(Reg) == (U32)(7 - Offset); }, 5000))
      << std::hex << TEST_Reg(Reg);
  // Once the write's completion reached the caches, the row reads 7.
  EXPECT_TRUE(PumpUntil(
      [&] {
        Model.InvalidateValues();
        Model.RefreshItem(Model.index(0, 0));
        return (U32)Value.data(ROLE_RAW_VALUE).toULongLong() == 7u;
      },
      5000))
      << Value.data(ROLE_RAW_VALUE).toULongLong();
}

// A row set of the refresh check: its expressions, and the one of them expanded (a pointer
// whose target's rows are read after the pointer), null when none.
struct REFRESH_CASE {
  const char* sName;
  QStringList Exprs;
  const char* sExpanded;
};

QStringList _ThirtyScalars() {
  return {"v_char",    "v_schar",        "v_uchar",        "v_short",       "v_ushort",
          "v_int",     "v_uint",         "v_long",         "v_ulong",       "v_llong",
          "v_ullong",  "v_float",        "v_float_max",    "v_double",      "v_double_max",
          "v_bool",    "v_const",        "v_volatile",     "v_small",       "v_wide",
          "v_counter", "v_sink",         "count",          "v_point.x",     "v_point.y",
          "v_int + 1", "v_matrix[0][0]", "v_matrix[2][3]", "v_points[1].y", "v_points[2].x"};
}

// After one step over from the inspect line, on the window's own timer: every expression is
// evaluated once, the model tells each parent of its changed rows once, and every scalar row
// in the viewport holds the bytes the probe reads at its address.
TEST_P(WatchStepTest, AStepEvaluatesEachExpressionOnceAndNotifiesEachParentOnce) {
  QStringList WithPointer = _ThirtyScalars();
  WithPointer.last() = "v_list";
  const REFRESH_CASE aCase[] = {
      {"one row", {"v_sink"}, nullptr},
      {"thirty rows", _ThirtyScalars(), nullptr},
      {"thirty rows with a pointer", WithPointer, "v_list"},
  };
  ASSERT_TRUE(StartAtInspect());
  // Replies slower than the batch (a loaded machine) would reach the view one by one.
  pWatch->ReplyBatchMs = 30000;
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  QAbstractItemModelTester Tester(pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const REFRESH_CASE& Case : aCase) {
    SCOPED_TRACE(Case.sName);
    pWatch->Clear();
    for (const QString& s : Case.Exprs)
      pWatch->AddItem(s);
    ASSERT_EQ(Case.Exprs.size(), pModel->Expressions.size());
    ASSERT_EQ("", UpdateAndWait().toStdString());
    if (Case.sExpanded) {
      pWatch->GetTreeView()->expand(pWatch->MapToView(RowOf(Case.sExpanded)));
      ASSERT_EQ("", UpdateAndWait().toStdString());
      pWatch->GetTreeView()->scrollTo(pWatch->MapToView(RowOf(Case.sExpanded)));
      ASSERT_EQ("", UpdateAndWait().toStdString());
    }
    Pump(30);
    // The parents the model tells of changed rows, each time it tells.
    QMap<QString, int> Notices;
    QObject Ctx;
    QObject::connect(pModel, &QAbstractItemModel::dataChanged, &Ctx,
                     [&](const QModelIndex& TopLeft, const QModelIndex&) {
                       CSymbol* pUp = pModel->SymbolOf(TopLeft.parent());
                       ++Notices[pUp ? pUp->GetExpression() : QStringLiteral("<top>")];
                     });
    pWatch->NumEvaluations = 0;
    ASSERT_TRUE(StepOver());
    auto AllRead = [&] {
      for (const QModelIndex& Row : GetVisibleRowIndexes(pWatch->GetTreeView(), 0)) {
        const QModelIndex Item = pWatch->MapToModel(Row);
        if (pModel->SymbolOf(Item) && Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID)
          return false;
      }
      return pWatch->NumEvaluations > 0 && !pModel->HasPendingReads();
    };
    ASSERT_TRUE(PumpUntil(AllRead, 10000));
    Pump(50); // a second pass or late notice would come meanwhile
    EXPECT_EQ((U32)Case.Exprs.size(), pWatch->NumEvaluations);
    EXPECT_GE(Notices.value("<top>"), 1);
    for (auto It = Notices.begin(); It != Notices.end(); ++It)
      EXPECT_LE(It.value(), 1) << "notices of the rows below " << It.key().toStdString();
    if (Case.sExpanded) {
      EXPECT_EQ(2, Notices.size()) << "the top level and the rows below the pointer";
    }
    // The device's bytes at each scalar row's address.
    int Compared = 0;
    for (const QModelIndex& Row : GetVisibleRowIndexes(pWatch->GetTreeView(), 0)) {
      const QModelIndex Item = pWatch->MapToModel(Row);
      CSymbol* pSym = pModel->SymbolOf(Item);
      if (pSym == nullptr || pSym->ByteSize == 0 || pSym->ByteSize > 8 || pSym->BitSize != 0 ||
          pSym->Kind == TYPE_KIND_ARRAY || pSym->Kind == TYPE_KIND_STRUCT ||
          pSym->Kind == TYPE_KIND_UNION || pSym->IsConstant() || pSym->IsComputed())
        continue;
      const U64 Addr = pSym->GetAddress();
      if (Addr == ~0ull) continue;
      U64 Device = 0;
      {
        auto Guard = Lock();
        ASSERT_EQ(0, YELKINARM_ReadMemEx((U32)Addr, (U32)pSym->ByteSize, &Device, 1) < 0 ? 1 : 0);
      }
      const U64 Mask = pSym->ByteSize >= 8 ? ~0ull : (1ull << (8 * pSym->ByteSize)) - 1;
      EXPECT_EQ(Device & Mask,
                Item.siblingAtColumn(SYMCOL_VALUE).data(ROLE_RAW_VALUE).toULongLong() & Mask)
          << pSym->GetExpression().toStdString();
      ++Compared;
    }
    EXPECT_GE(Compared, Case.Exprs.size() == 1 ? 1 : 20);
  }
}

// The integer of a gdb value text: decimal, or hex with 0x; false for anything else.
bool _GdbInt(const QString& Text, U64* pValue) {
  const QString t = Text.trimmed().section(' ', 0, 0);
  bool Ok = false;
  *pValue = t.startsWith("0x") ? t.mid(2).toULongLong(&Ok, 16) : (U64)t.toLongLong(&Ok, 10);
  return Ok;
}

// With no call stack window at all and the caller's frame selected before the step, a step
// over leaves the window showing the stop frame's locals, equal to gdb's "info locals" after
// its next; the call stack window's selection of frame #1 then takes the rows to main, and
// another pass, the window's update and the end of an unwind leave the scope there.
TEST_P(WatchStepTest, AStepWithoutTheCallStackWindowShowsTheStopFramesLocals) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  ASSERT_TRUE(StartAtInspect());
  CViewData* pView = CViewData::GetInstance();
  ASSERT_TRUE(pView->WaitForStack(10000));
  ASSERT_GE(pView->GetNumFrames(), 2);
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(GetParam()), ORACLE_InspectLocation(),
                            {"next", "info locals", "info args"}, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(3, Replies.size());
  // "name = value" lines of locals and arguments that hold an integer.
  QMap<QString, U64> Gdb;
  QStringList Names;
  for (int r = 1; r < 3; ++r) {
    for (const QString& Line : Replies[r].Output.split('\n')) {
      const int Eq = Line.indexOf(" = ");
      if (Eq <= 0 || Line.startsWith(' ')) continue;
      const QString Name = Line.left(Eq).trimmed();
      Names << Name;
      U64 v = 0;
      if (_GdbInt(Line.mid(Eq + 3), &v)) Gdb.insert(Name, v);
    }
  }
  ASSERT_FALSE(Gdb.isEmpty()) << Replies[1].Output.toStdString();
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  QAbstractItemModelTester Tester(pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const QString& Name : Names)
    pWatch->AddItem(Name);
  ASSERT_EQ("", UpdateAndWait().toStdString());
  // The caller selected, as a click in a call stack window would have it; then the step.
  pView->SelectFrame(1, true);
  ASSERT_EQ(1, pView->GetSelectedFrameIndex());
  ASSERT_TRUE(StepOver());
  EXPECT_EQ(0, pView->GetSelectedFrameIndex());
  ASSERT_TRUE(PumpUntil([&] { return pView->IsStopReady(); }, 10000));
  auto Values = [&] {
    QMap<QString, U64> Map;
    for (int i = 0; i < pModel->Expressions.size(); ++i) {
      const QModelIndex Item = pModel->index(i, 0);
      CSymbol* pSym = pModel->SymbolOf(Item);
      const QVariant Raw = Item.siblingAtColumn(SYMCOL_VALUE).data(ROLE_RAW_VALUE);
      if (pSym == nullptr || !Raw.isValid() || pSym->ByteSize == 0 || pSym->ByteSize > 8) continue;
      const U64 Mask = pSym->ByteSize >= 8 ? ~0ull : (1ull << (8 * pSym->ByteSize)) - 1;
      Map.insert(pModel->Expressions[i].GetText(), Raw.toULongLong() & Mask);
    }
    return Map;
  };
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (int i = 0; i < pModel->Expressions.size(); ++i)
          if (pModel->index(i, 0).data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID) return false;
        return true;
      },
      10000));
  const QMap<QString, U64> Shown = Values();
  int Compared = 0;
  for (auto It = Gdb.begin(); It != Gdb.end(); ++It) {
    SCOPED_TRACE(It.key().toStdString());
    ASSERT_TRUE(Shown.contains(It.key())) << "no value shown";
    CSymbol* pSym = pModel->SymbolOf(RowOf(It.key()));
    const U64 Mask = pSym->ByteSize >= 8 ? ~0ull : (1ull << (8 * pSym->ByteSize)) - 1;
    EXPECT_EQ(It.value() & Mask, Shown.value(It.key()));
    ++Compared;
  }
  EXPECT_GE(Compared, 1);

  // Frame #1 selected in the call stack window: the rows follow it into main, where inspect's
  // locals are unknown.
  CDockWindow* pDock = new CDockWindow(pMain.get());
  CCallStackWindow* pStackWindow = CCallStackWindow::CreateInstance(pDock);
  pDock->setWidget(pStackWindow);
  pMain->addDockWidget(Qt::RightDockWidgetArea, pDock);
  pStackWindow->Update(0, 0);
  pStackWindow->OnCallFrameSelected(1);
  Pump(20);
  ASSERT_EQ("", UpdateAndWait().toStdString());
  const U64 MainPc = pView->GetFrame(1).PC;
  EXPECT_EQ(MainPc, pView->GetScopePC());
  EXPECT_TRUE(Shown != Values()) << "the rows stayed in inspect's frame";
  // Nothing but a selection moves the scope.
  pWatch->OnUpdateTimerTimeout();
  pStackWindow->Update(0, 0);
  pStackWindow->OnCallStackUnwinded();
  EXPECT_EQ(1, pView->GetSelectedFrameIndex());
  EXPECT_EQ(MainPc, pView->GetScopePC());
  EXPECT_EQ(MainPc, ELF_GetSelectedFramePC());
  delete pDock;
}

INSTANTIATE_TEST_SUITE_P(Firmware, WatchStepTest,
                         ::testing::Values("values_m3_O0.elf", "values_m3_O2.elf"),
                         [](const auto& Info) {
                           return std::string(Info.param).find("O2") != std::string::npos
                                      ? std::string("O2")
                                      : std::string("O0");
                         });

} // namespace

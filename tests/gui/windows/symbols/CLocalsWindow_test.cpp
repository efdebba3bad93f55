// The locals window beside the call stack window on the simulated board, driven by the
// device's own halt events: at every line of inspect and consume of the values firmware that
// gdb-multiarch stops at on QEMU (a breakpoint on each line, then continue), the Local Data
// rows equal gdb's "info args" and "info locals" (hexadecimal output) at frame 0 and after a
// mouse click on frame 1 and frame 2 in the Call Stack window (gdb's "frame N"). The
// deliberate differences are rows of a table. The models run under the fatal model tester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QTest>

#include "core/memcache.h"
#include "core/msg.h"
#include "device/CDeviceDataManager_priv.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callstack/CCallStackDataModel.h"
#include "gui/windows/callstack/CCallStackWindow.h"
#include "gui/windows/symbols/CGlobalsWindow.h"
#include "gui/windows/symbols/CLocalsWindow.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/gui/windows/symbols/gdb_values.h"
#include "gui/widgets/CPopupMenu.h"
#include "tests/support/test_app.h"
#include "tests/values/expr_test_util.h"
#include "tests/support/test_tool.h"

namespace {

const char* const _sSource = "values.c";
const char* const _apFuncs[] = {"inspect", "consume"}; // every line of these
const U32 _TAG_PARAMETER = 0x05;                       // DW_TAG_formal_parameter
const int _NUM_FRAMES = 3;                             // frames 0 to 2
const int _MAX_COMPARED_ELEMENTS = 64;                 // larger arrays: the element count alone

// A difference kept on purpose: the build, the frame's function, the row's name, whether it
// holds only while gdb shows the value as all zeros (QEMU's memory starts zeroed, the simulated
// board's stack holds what earlier calls left), and why.
struct LOCALS_DIFF {
  const char* sElf;
  const char* sFunc;
  const char* sName;
  bool WhileZero;
  const char* sReason;
};
// clang-format off
const LOCALS_DIFF _aAccepted[] = {
  {"values_m3_O2.elf", "inspect", "d", false,
   "a constant (DW_AT_const_value) without location: gdb's info locals leaves it out, the "
   "window shows its value"},
  {"values_m3_O2.elf", "inspect", "pt", true,
   "read before its line stores it: the stack bytes earlier calls left differ between QEMU and "
   "the simulated board"},
};
// clang-format on

bool _AllZero(const GDB_NODE& Node) {
  if (!Node.Aggregate) {
    U64 v = 1;
    return GDB_Number(Node.Text, &v) && v == 0;
  }
  for (const GDB_NODE& Item : Node.Items)
    if (!_AllZero(Item)) return false;
  return true;
}

// Value: gdb's value text, null when only the name is asked about.
const char* _Accepted(const char* sElf, const QString& Func, const QString& Name,
                      const QString* pValue) {
  for (const LOCALS_DIFF& d : _aAccepted) {
    if (QLatin1String(d.sElf) != QLatin1String(sElf) || Func != d.sFunc || Name != d.sName)
      continue;
    if (!d.WhileZero) return d.sReason;
    if (pValue && _AllZero(GDB_Parse(*pValue))) return d.sReason;
  }
  return nullptr;
}

// One frame of one stop as gdb saw it.
struct GDB_FRAME {
  QString Func;                          // "info symbol $pc"'s function
  QList<QPair<QString, QString>> Values; // args then locals: name, hexadecimal value
};
// One stop: its PC and frames.
struct GDB_STOP {
  U64 PC = 0;
  QList<GDB_FRAME> Frames;
};

// The first and last line of a function's code, from the symbol database.
bool _FuncLines(const char* sFunc, U32* pFirst, U32* pLast) {
  for (ELF_SYM_HANDLE h : ELF_FindSymsByName(sFunc, true, false, false, false, false)) {
    if (!ELF_IsFunc(h)) continue;
    const ELF_FUNC_SRC_RANGE r = ELF_GetFuncSrcRange(h);
    *pFirst = r.First.Line;
    *pLast = r.Last.Line;
    return *pFirst > 0 && *pLast >= *pFirst;
  }
  return false;
}

} // namespace

class LocalsTest : public SimBoardTest {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_symbols_locals_test");
    ACTION_InitTable();
    MSG_InitCatalogue();
  }
  void TearDown() override {
    pTesters.clear();
    SimBoardTest::TearDown();
  }
  // The main-window stand-in: Local Data and Call Stack docked, both shown.
  void MakeWindows() {
    pMain = std::make_unique<QMainWindow>();
    pMain->setCentralWidget(new QWidget(pMain.get()));
    CDockWindow* pStackDock = new CDockWindow(pMain.get());
    pStackDock->setObjectName("Call Stack");
    pStack = CCallStackWindow::CreateInstance(pStackDock);
    pStackDock->setWidget(pStack);
    pMain->addDockWidget(Qt::RightDockWidgetArea, pStackDock);
    CDockWindow* pDock = new CDockWindow(pMain.get());
    pDock->setObjectName("Local Data");
    pLocals = CLocalsWindow::GetInstance(pDock);
    pDock->setWidget(pLocals);
    pMain->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    pMain->resize(1200, 3000); // every row in the viewport
    pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
    for (QAbstractItemModel* pModel : {(QAbstractItemModel*)pLocals->GetSymbolsModel(),
                                       (QAbstractItemModel*)pStack->GetCallStackModel()}) {
      pTesters.push_back(std::make_unique<QAbstractItemModelTester>(
          pModel, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
  }
  // Every row opened and read, until none waits: empty, else the rows waiting.
  // Depth: the levels opened (a list through pointers never ends); -1 all, -2 as they are.
  QString ExpandAndWait(CSymbolsWindow* p = nullptr, int Depth = -1) {
    if (p == nullptr) p = pLocals;
    auto Waiting = [&] {
      p->SetActive(true);
      if (Depth == -1)
        p->GetTreeView()->expandAll();
      else if (Depth >= 0)
        p->GetTreeView()->expandToDepth(Depth);
      // A large array stays closed: its count is compared, not its elements.
      for (const QModelIndex& Row : GetVisibleRowIndexes(p->GetTreeView(), 0))
        if (p->GetSymbolsModel()->rowCount(p->MapToModel(Row)) > _MAX_COMPARED_ELEMENTS)
          p->GetTreeView()->collapse(Row);
      // A pass as the window's timer runs it: its notices reach the view (and the model
      // tester, which walks the whole tree at each) as one batch, not one per row.
      p->OnUpdateTimerTimeout();
      QStringList List;
      for (const QModelIndex& Row : GetVisibleRowIndexes(p->GetTreeView(), 0)) {
        const QModelIndex Item = p->MapToModel(Row);
        if (p->GetSymbolsModel()->SymbolOf(Item) &&
            Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID)
          List << Item.data().toString() + ":" + Item.data(ROLE_UPDATE_STATE).toString();
      }
      return List.join(", ");
    };
    PumpUntil([&] { return Waiting().isEmpty(); }, 30000);
    return Waiting();
  }
  // A mouse click on a row of the Call Stack window, as the user selects a frame.
  void ClickFrame(int Row) {
    CTreeView* pView = pStack->GetTreeView();
    const QModelIndex Index = pStack->MapToView(pStack->GetCallStackModel()->index(Row, 0));
    pView->scrollTo(Index);
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, pView->visualRect(Index).center());
  }
  // A row and its rows below against gdb's value.
  void Compare(const QModelIndex& Item, const GDB_NODE& Gdb, const QString& Path, int* pCount) {
    auto* pModel = qobject_cast<CSymbolsDataModel*>(const_cast<QAbstractItemModel*>(Item.model()));
    ASSERT_NE(nullptr, pModel);
    CSymbol* pSym = pModel->SymbolOf(Item);
    ASSERT_NE(nullptr, pSym);
    const QString Shown = Item.siblingAtColumn(SYMCOL_VALUE).data().toString();
    SCOPED_TRACE(Path.toStdString() + " shown " + Shown.toStdString() + " gdb " +
                 Gdb.Text.toStdString());
    ++*pCount;
    if (Gdb.Aggregate) {
      if (Shown == "<optimized out>") return;
      const int n = pModel->rowCount(Item);
      ASSERT_EQ(Gdb.Items.size(), n);
      if (n > _MAX_COMPARED_ELEMENTS) return;
      // Rows below a row left closed were not read.
      if (pOpenIn && !pOpenIn->GetTreeView()->isExpanded(pOpenIn->MapToView(Item))) return;
      for (int i = 0; i < n; ++i)
        Compare(pModel->index(i, 0, Item), Gdb.Items[i], Path + "/" + QString::number(i), pCount);
      return;
    }
    if (Gdb.Text.contains("<optimized out>")) {
      EXPECT_FALSE(pSym->HasValue());
      return;
    }
    U64 Want = 0, Got = 0;
    if (!GDB_Number(Gdb.Text, &Want)) {
      // A floating-point value: gdb prints it in decimal.
      bool Ok = false;
      const double d = Gdb.Text.toDouble(&Ok);
      ASSERT_TRUE(Ok);
      EXPECT_DOUBLE_EQ(d, Shown.section(' ', 0, 0).toDouble());
      return;
    }
    ASSERT_TRUE(pSym->HasValue());
    // A floating-point value: print/x gives its bit pattern, the value bytes hold it.
    const QString First = Shown.section(' ', 0, 0);
    const bool Float = !First.startsWith("0x") &&
                       (First.contains('.') || First.contains(QRegularExpression("e[-+]|nan|inf")));
    if (Float || !GDB_ShownNumber(Shown, &Got)) {
      ASSERT_TRUE(pSym->Value.size() > 0 && pSym->Value.size() <= 8);
      Got = 0;
      memcpy(&Got, pSym->Value.constData(), (size_t)pSym->Value.size());
    }
    const U32 Bits = pSym->BitSize ? (U32)pSym->BitSize : (U32)qMin<U64>(8, pSym->ByteSize) * 8;
    EXPECT_EQ(GDB_Mask(Want, Bits), GDB_Mask(Got, Bits));
  }
  // The window's rows at a frame against gdb's: names in gdb's set, each value gdb's.
  void CompareFrame(const char* sElf, const GDB_FRAME& Gdb, int* pCount) {
    CSymbolsDataModel* pModel = pLocals->GetSymbolsModel();
    QStringList Shown, Want;
    for (int r = 0; r < pModel->GetNumRoots(); ++r)
      Shown << pModel->GetRoot(r)->Name;
    for (const auto& v : Gdb.Values)
      if (!_Accepted(sElf, Gdb.Func, v.first, nullptr)) Want << v.first;
    QStringList ShownKept;
    for (const QString& n : Shown)
      if (!_Accepted(sElf, Gdb.Func, n, nullptr)) ShownKept << n;
    std::sort(ShownKept.begin(), ShownKept.end());
    std::sort(Want.begin(), Want.end());
    EXPECT_EQ(Want.join(",").toStdString(), ShownKept.join(",").toStdString());
    // A variable whose declaration the frame has not passed yet holds what the stack held
    // (earlier tests and runs leave other bytes on the board than on QEMU): names only.
    const U32 Line = ELF_GetSrcLoc(CViewData::GetInstance()->GetSelectedFrame().PC).Line;
    for (const auto& v : Gdb.Values) {
      if (_Accepted(sElf, Gdb.Func, v.first, &v.second)) continue;
      const int r = (int)Shown.indexOf(v.first);
      if (r < 0) continue;
      const CSymbol* pSym = pModel->GetRoot(r);
      if (pSym->SymTag != _TAG_PARAMETER && ELF_GetSymDeclSrcLoc(pSym->hSym).Line >= Line) continue;
      Compare(pModel->index(r, 0), GDB_Parse(v.second), v.first, pCount);
    }
  }

  CLocalsWindow* pLocals = nullptr;
  CCallStackWindow* pStack = nullptr;
  CSymbolsWindow* pOpenIn = nullptr; // set: Compare stops at rows closed in this window
  std::vector<std::unique_ptr<QAbstractItemModelTester>> pTesters;
};

class LocalsOracle : public LocalsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LocalsOracle, EveryLineOfTwoFunctionsEqualsGdbAtThreeFramesSelectedByClick) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = GetParam();
  ASSERT_EQ(0, ELF_Open(ORACLE_Firmware(sElf)));
  // 1. gdb: a breakpoint on every line of the functions, then each stop's frames.
  QStringList Commands = {"set output-radix 16", "set print repeats unlimited",
                          "set print elements unlimited"};
  for (const char* sFunc : _apFuncs) {
    U32 First = 0, Last = 0;
    ASSERT_TRUE(_FuncLines(sFunc, &First, &Last)) << sFunc;
    for (U32 Line = First; Line <= Last; ++Line)
      Commands << QString("break %1:%2").arg(_sSource).arg(Line);
  }
  // The stops: gdb continues (in one command) until the PC leaves the functions, at a
  // breakpoint on main's last line; a continue past the program's end would never return.
  U32 MainFirst = 0, MainLast = 0;
  ASSERT_TRUE(_FuncLines("main", &MainFirst, &MainLast));
  ELF_Close();
  QList<ORACLE_REPLY> Replies;
  QString Why;
  const QString Funcs = QString("('%1','%2')").arg(_apFuncs[0], _apFuncs[1]);
  const QStringList CountStops = {
      QString("break %1:%2").arg(_sSource).arg(MainLast),
      "python exec(\"n=0\\nwhile n<500:\\n  gdb.execute('continue', to_string=True)\\n"
      "  if gdb.selected_frame().name() not in " +
          Funcs +
          ": break\\n  n+=1\\n"
          "print('STOPS %d' % n)\")"};
  ASSERT_TRUE(
      ORACLE_RunGdb(ORACLE_Firmware(sElf), "inspect", Commands + CountStops, &Replies, &Why))
      << Why.toStdString();
  const int NumStops = 1 + Replies.last().Output.section(' ', 1).trimmed().toInt();
  ASSERT_GE(NumStops, 10) << Replies.last().Output.toStdString();
  const int NumSetup = (int)Commands.size();
  for (int s = 0; s < NumStops; ++s) {
    if (s > 0) Commands << "continue";
    Commands << "print/x $pc"
             << "info symbol $pc";
    for (int f = 0; f < _NUM_FRAMES; ++f)
      Commands << QString("frame %1").arg(f) << "info symbol $pc"
               << "info args"
               << "info locals";
  }
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(sElf), "inspect", Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  QList<GDB_STOP> Stops;
  for (int i = NumSetup; i < Replies.size(); ++i) {
    const ORACLE_REPLY& r = Replies[i];
    if (r.Command == "print/x $pc") {
      GDB_STOP Stop;
      ASSERT_TRUE(GDB_Number(ORACLE_PrintValue(r.Output), &Stop.PC)) << r.Output.toStdString();
      Stops.append(Stop);
    }
    if (r.Command.startsWith("frame ")) {
      if (r.Failed) continue;
      GDB_FRAME Frame;
      Frame.Func = Replies[i + 1].Output.section(' ', 0, 0); // "main + 24 in section .text"
      for (int k = 2; k <= 3; ++k)
        if (!Replies[i + k].Failed) Frame.Values += GDB_NamedValues(Replies[i + k].Output);
      Stops.last().Frames.append(Frame);
    }
  }
  ASSERT_EQ(NumStops, Stops.size());

  // 2. The board at the same stops; the windows follow the device's halt events.
  ASSERT_TRUE(RunToSym(sElf, "main"));
  MakeWindows();
  CViewData* pView = CViewData::GetInstance();
  int Count = 0;
  for (int s = 0; s < Stops.size(); ++s) {
    const GDB_STOP& Stop = Stops[s];
    SCOPED_TRACE(QString("stop %1 at 0x%2").arg(s).arg(Stop.PC, 0, 16).toStdString());
    const U32 Serial = pView->GetStopSerial();
    ASSERT_TRUE(ContinueTo(Stop.PC));
    ASSERT_TRUE(
        PumpUntil([&] { return pView->GetStopSerial() != Serial && pView->IsStopReady(); }));
    for (int f = 0; f < Stop.Frames.size(); ++f) {
      SCOPED_TRACE("frame " + std::to_string(f) + " " + Stop.Frames[f].Func.toStdString());
      if (f > 0) {
        ClickFrame(f);
        ASSERT_TRUE(PumpUntil([&] { return pView->GetSelectedFrameIndex() == f; }));
      }
      // The dock shows the window's title: the frame's function (with its type signature) for
      // a caller's frame.
      const QString Title = pLocals->parentWidget()->windowTitle();
      if (f > 0)
        EXPECT_TRUE(Title.startsWith("Local Data @ " + Stop.Frames[f].Func + "("))
            << Title.toStdString();
      else
        EXPECT_EQ("Local Data", Title.toStdString());
      ASSERT_EQ("", ExpandAndWait().toStdString());
      CompareFrame(sElf, Stop.Frames[f], &Count);
    }
  }
  EXPECT_GT(Count, 100);
}

INSTANTIATE_TEST_SUITE_P(Values, LocalsOracle,
                         ::testing::Values("values_m3_O0.elf", "values_m3_O2.elf"));

// ---- Global Data ----

namespace {

// A data object nm lists that the window leaves out on purpose: the program ("" any), the
// name, why.
struct GLOBALS_DIFF {
  const char* sElf;
  const char* sName;
  const char* sReason;
};
// clang-format off
const GLOBALS_DIFF _aGlobalsAccepted[] = {
  {"", "", nullptr}, // none
};
// clang-format on

const char* _GlobalsAccepted(const QString& Elf, const QString& Name) {
  for (const GLOBALS_DIFF& d : _aGlobalsAccepted) {
    if (d.sReason && (d.sElf[0] == 0 || Elf == d.sElf) && Name == d.sName) return d.sReason;
  }
  return nullptr;
}

// The data objects nm lists with an address, by address: the demangled name (several names of
// one address joined by "|"); a function's static variable without its number ("s_visits.0").
QMap<U64, QString> _NmObjects(const QString& Elf) {
  QMap<U64, QString> Map;
  const std::string Out = TEST_RunTool("arm-none-eabi-nm -C -f sysv " + Elf.toStdString());
  for (const QString& Line : QString::fromStdString(Out).split('\n')) {
    const QStringList f = Line.split('|');
    if (f.size() < 7 || f[3].trimmed() != "OBJECT") continue;
    const QString Name = f[0].trimmed().section('.', 0, 0);
    const U64 Addr = f[1].trimmed().toULongLong(nullptr, 16);
    if (Addr == 0) continue;
    Map[Addr] = Map.value(Addr).isEmpty() ? Name : Map[Addr] + "|" + Name;
  }
  return Map;
}

QStringList _FixturePrograms() {
  QDir Dir(QString::fromStdString(TEST_FirmwarePath("")));
  return Dir.entryList({"*.elf"}, QDir::Files, QDir::Name);
}

} // namespace

class GlobalsTest : public LocalsTest {
protected:
  void MakeGlobals() {
    pMain = std::make_unique<QMainWindow>();
    pMain->setCentralWidget(new QWidget(pMain.get()));
    CDockWindow* pDock = new CDockWindow(pMain.get());
    pDock->setObjectName("Global Data");
    pGlobals = CGlobalsWindow::GetInstance(pDock);
    pDock->setWidget(pGlobals);
    pMain->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    pMain->resize(1000, 2000);
    pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
    pTesters.push_back(std::make_unique<QAbstractItemModelTester>(
        pGlobals->GetSymbolsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
  }
  CGlobalsWindow* pGlobals = nullptr;
};

class GlobalsValues : public GlobalsTest, public ::testing::WithParamInterface<const char*> {};

// Every fixture program: one row per address nm lists for a data object, each row at such an
// address, constants once per name.
TEST_F(GlobalsTest, EveryProgramHasOneRowPerAddressNmListsAndConstantsOncePerName) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  MakeGlobals();
  const QStringList Programs = _FixturePrograms();
  ASSERT_GE(Programs.size(), 20);
  int Rows = 0;
  for (const QString& Elf : Programs) {
    SCOPED_TRACE(Elf.toStdString());
    const QString Path = ORACLE_Firmware(Elf.toLatin1().constData());
    ASSERT_EQ(0, ELF_Open(Path));
    pGlobals->Init();
    CSymbolsDataModel* pModel = pGlobals->GetSymbolsModel();
    QMap<U64, QString> Shown;
    QSet<QString> Constants;
    for (int r = 0; r < pModel->GetNumRoots(); ++r) {
      const CSymbol* pSym = pModel->GetRoot(r);
      if (pSym->IsConstant()) {
        EXPECT_FALSE(Constants.contains(pSym->Name))
            << "constant twice: " << pSym->Name.toStdString();
        Constants.insert(pSym->Name);
        continue;
      }
      const U64 Addr = pSym->GetAddress();
      EXPECT_FALSE(Shown.contains(Addr)) << "address twice: " << pSym->Name.toStdString();
      EXPECT_NE(0u, Addr) << pSym->Name.toStdString();
      Shown[Addr] = pSym->Name;
      ++Rows;
    }
    const QMap<U64, QString> Nm = _NmObjects(Path);
    for (auto It = Nm.begin(); It != Nm.end(); ++It) {
      if (Shown.contains(It.key()) || _GlobalsAccepted(Elf, It.value())) continue;
      ADD_FAILURE() << "nm lists " << It.value().toStdString() << " at 0x" << std::hex << It.key();
    }
    for (auto It = Shown.begin(); It != Shown.end(); ++It) {
      EXPECT_TRUE(Nm.contains(It.key())) << "not an nm data object: " << It.value().toStdString()
                                         << " at 0x" << std::hex << It.key();
      if (Nm.contains(It.key())) {
        EXPECT_TRUE(Nm[It.key()].split('|').contains(It.value()))
            << It.value().toStdString() << " vs " << Nm[It.key()].toStdString();
      }
    }
    pGlobals->Clear();
    ELF_Close();
  }
  EXPECT_GT(Rows, 200);
}

// At the inspect line of the values firmware every global's row, member by member down to two
// levels, equals gdb's print/x (names two units define stand for two rows and are left to the
// address check); each global is opened alone at the top of a tall view, so that a viewport
// full of its rows is read at once.
TEST_P(GlobalsValues, EveryRowEqualsGdbPrintAtTheInspectLine) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = GetParam();
  ASSERT_TRUE(RunToSym(sElf, "inspect"));
  const U64 Addr = ELF_ResolveLocationAddr(ORACLE_InspectLocation());
  ASSERT_NE(~0ull, Addr);
  ASSERT_TRUE(ContinueTo(Addr));
  MakeGlobals();
  pGlobals->Init();
  CSymbolsDataModel* pModel = pGlobals->GetSymbolsModel();
  QStringList Names, Seen;
  for (int r = 0; r < pModel->GetNumRoots(); ++r)
    Seen << pModel->GetRoot(r)->Name;
  for (const QString& n : Seen)
    if (Seen.count(n) == 1) Names << n;
  ASSERT_GE(Names.size(), 40);
  QStringList Commands = {"set print repeats unlimited", "set print elements unlimited"};
  for (const QString& n : Names)
    Commands << "print/x " + n;
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(
      ORACLE_RunGdb(ORACLE_Firmware(sElf), ORACLE_InspectLocation(), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  int Count = 0;
  pOpenIn = pGlobals;
  for (int i = 0; i < Names.size(); ++i) {
    // Each row opened alone at the top of the view: its rows below are read.
    const QModelIndex Root = pModel->index((int)Seen.indexOf(Names[i]), 0);
    CTreeView* pView = pGlobals->GetTreeView();
    const QModelIndex ViewRoot = pGlobals->MapToView(Root);
    pView->collapseAll();
    pView->expandRecursively(ViewRoot, 2);
    pView->scrollTo(ViewRoot, QAbstractItemView::PositionAtTop);
    ASSERT_TRUE(PumpUntil([&] { return GetVisibleRowIndexes(pView, 0).contains(ViewRoot); }));
    ASSERT_EQ("", ExpandAndWait(pGlobals, -2).toStdString());
    const ORACLE_REPLY& r = Replies[i + 2];
    ASSERT_FALSE(r.Failed) << r.Command.toStdString() << ": " << r.Output.toStdString();
    Compare(Root, GDB_Parse(ORACLE_PrintValue(r.Output)), Names[i], &Count);
  }
  EXPECT_GT(Count, 150);
}

// The replies to a pass that land while the window is inactive (the device answers each
// request once): the rows that asked do not wait for ever, the next pass of the window, active
// again, reads them. The replies are held until the window is inactive, as a busy machine
// delays them.
TEST_F(GlobalsTest, RowsWhoseRepliesLandWhileTheWindowIsInactiveAreReadByTheNextPass) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  ASSERT_TRUE(RunToSym("values_m3_O0.elf", "inspect"));
  const U64 Addr = ELF_ResolveLocationAddr(ORACLE_InspectLocation());
  ASSERT_NE(~0ull, Addr);
  ASSERT_TRUE(ContinueTo(Addr));
  MakeGlobals();
  pGlobals->Init();
  ASSERT_EQ("", ExpandAndWait(pGlobals, -2).toStdString());
  {
    auto Guard = Lock();
    MEMCACHE_API.InvalidateAll();
  }
  pGlobals->InvalidateItemStates();
  pGlobals->OnUpdateTimerTimeout(); // the reads go to the device; no reply is taken yet
  QStringList Asked;
  for (const QModelIndex& Row : GetVisibleRowIndexes(pGlobals->GetTreeView(), 0)) {
    const QModelIndex Item = pGlobals->MapToModel(Row);
    if (Item.data(ROLE_UPDATE_STATE).toInt() == SYMVAL_PENDING) Asked << Item.data().toString();
  }
  ASSERT_FALSE(Asked.isEmpty());
  pGlobals->SetActive(false);
  const auto Waits = [&] {
    for (const DATA_REQUEST* p : DDM::Requests())
      if (p->pListener == pGlobals) return true;
    return false;
  };
  ASSERT_TRUE(PumpUntil([&] { return !Waits(); }, 30000)) << Asked.join(", ").toStdString();
  EXPECT_EQ("", ExpandAndWait(pGlobals, -2).toStdString())
      << "asked while active: " << Asked.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Values, GlobalsValues,
                         ::testing::Values("values_m3_O0.elf", "values_m3_O2.elf"));

// ---- Local Data edge cases ----

namespace {

// A stop and the rows the window shows there, in order.
struct LOCALS_CASE {
  const char* sElf;
  const char* sFile;   // source of the marker
  const char* sMarker; // the stop's line
  const char* sRows;   // the root names, joined by ","
};
// clang-format off
const LOCALS_CASE _aLocalsCases[] = {
  // A block local only while the PC is in its block; the innermost blocks' x beside the outer.
  {"blocks_m3_O0.elf", "blocks.c", "first loop", "a,n,total,x,i"},
  {"blocks_m3_O0.elf", "blocks.c", "second loop", "a,n,total,x,i"},
  {"blocks_m3_O0.elf", "blocks.c", "innermost x", "a,n,total,x,x,x"},
  {"blocks_m3_O0.elf", "blocks.c", "outer x", "a,n,total,x"},
  // A member function: "this" last.
  {"cpp_m3_O0.elf", "cpp.cpp", "in add", "n,this"},
};
// clang-format on

} // namespace

class LocalsCases : public LocalsTest, public ::testing::WithParamInterface<LOCALS_CASE> {};

TEST_P(LocalsCases, RowsAtTheStop) {
  const LOCALS_CASE& c = GetParam();
  SCOPED_TRACE(std::string(c.sElf) + " " + c.sMarker);
  ASSERT_TRUE(RunToSym(c.sElf, "main"));
  const QString Location = EXPRTEST_MarkedLine(c.sFile, c.sMarker);
  ASSERT_FALSE(Location.isEmpty());
  const U64 Addr = ELF_ResolveLocationAddr(Location);
  ASSERT_NE(~0ull, Addr);
  MakeWindows();
  CViewData* pView = CViewData::GetInstance();
  const U32 Serial = pView->GetStopSerial();
  ASSERT_TRUE(ContinueTo(Addr));
  ASSERT_TRUE(PumpUntil([&] { return pView->GetStopSerial() != Serial && pView->IsStopReady(); }));
  ASSERT_EQ("", ExpandAndWait(pLocals, 0).toStdString());
  QStringList Names;
  for (int r = 0; r < pLocals->GetSymbolsModel()->GetNumRoots(); ++r)
    Names << pLocals->GetSymbolsModel()->GetRoot(r)->Name;
  EXPECT_EQ(c.sRows, Names.join(",").toStdString());
  EXPECT_EQ("Local Data", pLocals->parentWidget()->windowTitle().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Table, LocalsCases, ::testing::ValuesIn(_aLocalsCases));

// Auto mode adds after the locals the globals whose names the function's source lines hold as
// whole words (a grep over the lines), and takes them away again; the parameters of a frame
// are read for the call stack window: a function declared (void) has none, a frame without
// function is unknown; the empty window and the context menu say what they should.
TEST_F(LocalsTest, AutoModeParametersEmptyTextAndMenu) {
  ASSERT_TRUE(RunToSym("values_m3_O0.elf", "main"));
  const U64 Addr = ELF_ResolveLocationAddr(ORACLE_InspectLocation());
  ASSERT_NE(~0ull, Addr);
  MakeWindows();
  CViewData* pView = CViewData::GetInstance();
  const U32 Serial = pView->GetStopSerial();
  ASSERT_TRUE(ContinueTo(Addr));
  ASSERT_TRUE(PumpUntil([&] { return pView->GetStopSerial() != Serial && pView->IsStopReady(); }));
  CSymbolsDataModel* pModel = pLocals->GetSymbolsModel();
  const int NumLocals = pModel->GetNumRoots();
  ASSERT_GE(NumLocals, 8);
  // The grep: every global's name as a whole word in inspect's lines.
  U32 First = 0, Last = 0;
  ASSERT_TRUE(_FuncLines("inspect", &First, &Last));
  QFile Source(QString::fromStdString(TEST_FirmwarePath("values.c")));
  ASSERT_TRUE(Source.open(QIODevice::ReadOnly));
  const QStringList Lines = QString::fromUtf8(Source.readAll()).split('\n');
  const QString Text = QStringList(Lines.mid((int)First - 1, (int)(Last - First + 1))).join('\n');
  QStringList Want;
  for (ELF_SYM_HANDLE h : ELF_GetGlobalVars()) {
    const QString Name = ELF_GetSymName(h);
    if (Text.contains(QRegularExpression("\\b" + QRegularExpression::escape(Name) + "\\b")))
      Want << Name;
  }
  // The window reads the function's text as the source window would hold it.
  SRCIF_SERVICES Services = {};
  ELF_FillSrcLocServices(&Services);
  Services.pfGetDocument = [](U32, bool) {
    QFile File(QString::fromStdString(TEST_FirmwarePath("values.c")));
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
  };
  SRCIF_SetServices(&Services);
  ASSERT_TRUE(Want.contains("v_volatile") && Want.contains("v_sink"))
      << Want.join(",").toStdString();
  pLocals->pActionAutoMode->setChecked(true);
  pLocals->OnActionAutoModeTriggered();
  QStringList Got;
  for (int r = NumLocals; r < pModel->GetNumRoots(); ++r)
    Got << pModel->GetRoot(r)->Name;
  EXPECT_EQ(Want.join(",").toStdString(), Got.join(",").toStdString());
  pLocals->pActionAutoMode->setChecked(false);
  pLocals->OnActionAutoModeTriggered();
  EXPECT_EQ(NumLocals, pModel->GetNumRoots());
  ELF_InstallSrcLocServices();

  // Parameters: inspect (frame 0) has two with their values; main(void) none.
  QList<CSymbol> Params;
  ASSERT_EQ(2, pLocals->GetFrameParams(0, Params));
  EXPECT_EQ("arg", Params[0].Name.toStdString());
  EXPECT_EQ("5", Params[0].GetValueText(0, true, true, false, false).toStdString());
  EXPECT_EQ("name", Params[1].Name.toStdString());
  EXPECT_EQ(0, pLocals->GetFrameParams(1, Params));
  EXPECT_TRUE(Params.isEmpty());
  EXPECT_EQ(-1, pLocals->GetFrameParams(99, Params)); // the unset frame

  EXPECT_EQ("No local data", pLocals->GetEmptyWindowText(DEBUG_STATE_HALTED).toStdString());
  EXPECT_EQ("Program running", pLocals->GetEmptyWindowText(DEBUG_STATE_RUNNING).toStdString());
  EXPECT_EQ("No global data",
            CGlobalsWindow::GetInstance()->GetEmptyWindowText(DEBUG_STATE_HALTED).toStdString());

  // The menu without a current row: the display, member-function and auto-mode entries.
  CPopupMenu Menu;
  pLocals->BuildContextMenu(&Menu);
  QStringList Texts;
  for (QAction* p : Menu.actions())
    if (!p->text().isEmpty()) Texts << p->text();
  EXPECT_TRUE(Texts.contains("&Member Functions")) << Texts.join("|").toStdString();
  EXPECT_EQ("&Auto Mode", Texts.value(Texts.indexOf("&Member Functions") + 1).toStdString())
      << Texts.join("|").toStdString();
  // With a current row the watch and show entries of the main window's table come first.
  pLocals->SetCurrentIndex(pLocals->MapToView(pModel->index(0, 0)));
  CPopupMenu ItemMenu;
  pLocals->BuildContextMenu(&ItemMenu);
  EXPECT_GT(ItemMenu.actions().size(), Menu.actions().size());
  delete CGlobalsWindow::GetIfCreated();
}

// The step rule: no reads for 50 ms after a step, by the symbols windows' clock.
TEST_F(LocalsTest, GlobalsReadNothingFor50MsAfterAStep) {
  static I64 s_Now = 1000;
  CSymbolsWindow::SetClock([] { return s_Now; });
  CGlobalsWindow* p = new CGlobalsWindow();
  p->SetActive(true);
  p->show();
  const struct {
    I64 Step, Now;
    bool Reads;
  } aRows[] = {{1000, 1000, false}, {1000, 1049, false}, {1000, 1050, true}, {900, 1000, true}};
  for (const auto& r : aRows) {
    CGlobalsWindow::LastStepTime = r.Step;
    s_Now = r.Now;
    EXPECT_EQ(r.Reads, p->CanUpdate()) << r.Step << " " << r.Now;
  }
  s_Now = 5000;
  p->OnDeviceStepped(0x100);
  EXPECT_EQ(5000, CGlobalsWindow::LastStepTime);
  EXPECT_FALSE(p->CanUpdate());
  delete p;
  CSymbolsWindow::SetClock(nullptr);
  CGlobalsWindow::LastStepTime = 0;
}

// The watch window, its model and proxy on the values firmware stopped at the inspect line of
// the simulated target: expressions typed into the add-entry row run Window.Add; every scalar
// row the window shows equals gdb-multiarch's print/x under QEMU at the same line; edits are
// written, range-checked and bounded by the object; rows are removed by text, moved, limited
// under large arrays. The fatal model tester watches the models and the proxy throughout.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QDrag>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "core/hostif.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/devbp.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "gui/windows/symbols/windowcmd.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/device/probe_recorder.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"

namespace {

QStringList _LogLines; // console lines since the last take

void _AddText(const QString& Text, I32) {
  _LogLines.append(Text);
}

QStringList _TakeLog() {
  QStringList Lines = _LogLines;
  _LogLines.clear();
  return Lines;
}

QStringList _QtWarnings; // Qt's warnings since the last take

void _OnQtMessage(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
  if (Type == QtWarningMsg) _QtWarnings.append(Text);
}

QStringList _TakeQtWarnings() {
  QStringList Lines = _QtWarnings;
  _QtWarnings.clear();
  return Lines;
}

int _Count(const QStringList& Lines, const QString& Part) {
  int n = 0;
  for (const QString& Line : Lines)
    n += Line.contains(Part) ? 1 : 0;
  return n;
}

// The bytes the target holds now, read past the data cache.
QByteArray _TargetBytes(U64 Addr, U32 n) {
  QByteArray Data(n, 0), Status(n, 3);
  const I32 r = CDeviceDataManager::GetInstance()->ReadMem(Addr, nullptr, n, 0, 0, MAF_FROM_TARGET,
                                                           (U8*)Data.data(), (U8*)Status.data());
  return r < 0 || Status.count('\0') != (int)n ? QByteArray() : Data;
}

// The number of a "$1 = 0x10" reply.
U64 _XValue(const QString& Output) {
  return ORACLE_PrintValue(Output).trimmed().toULongLong(nullptr, 16);
}

// A scalar row: its expression and value as the window shows them.
struct SHOWN_ROW {
  QString Expr;
  U64 Value;
  U32 Bits;
};

// The fatal model testers of a watch window's model and proxy, while the record lives.
struct WATCH_TESTERS {
  explicit WATCH_TESTERS(CWatchWindow* pWindow)
      : Model(pWindow->GetWatchModel(), QAbstractItemModelTester::FailureReportingMode::Fatal),
        Proxy(pWindow->GetProxy(), QAbstractItemModelTester::FailureReportingMode::Fatal) {}
  QAbstractItemModelTester Model; // of the watch model
  QAbstractItemModelTester Proxy; // of the proxy the view shows
};

class WatchWindowTest : public ::testing::TestWithParam<const char*> {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_symbols_test");
    APP_SetGuiThread();
    ACTION_InitTable();
    MSG_InitCatalogue();
    CONSOLE_SetAddTextFunc(_AddText);
    qInstallMessageHandler(_OnQtMessage);
    // The main window's window commands, as its action slots run them; the registry keeps
    // the first actions bound, so they live as long as the process.
    static QWidget Commands;
    const char* asName[] = {"actionWindowAdd", "actionWindowInsert", "actionWindowRemove"};
    int (*apfCmd[])(const WINDOWCMD_HOST&) = {WINDOWCMD_Add, WINDOWCMD_Insert, WINDOWCMD_Remove};
    for (int i = 0; i < 3; ++i) {
      QAction* pAction = new QAction(&Commands);
      pAction->setObjectName(asName[i]);
      Commands.addAction(pAction);
      auto pfCmd = apfCmd[i];
      QObject::connect(pAction, &QAction::triggered, &Commands,
                       [pfCmd] { pCurrent->LastResult = pfCmd(pCurrent->Host); });
    }
    // Edit.Preference, as the main window's slot runs it (the member-limit prompt uses it).
    QAction* pPreference = new QAction(&Commands);
    pPreference->setObjectName("actionEditPreference");
    Commands.addAction(pPreference);
    QObject::connect(pPreference, &QAction::triggered, &Commands, [] { ACTION_EditPreference(); });
    // The table actions the symbols windows show, hide and trigger.
    for (const char* sName :
         {"actionDataGraphAdd", "actionBPSet", "actionBPClear", "actionShowSource"}) {
      QAction* pAction = new QAction(&Commands);
      pAction->setObjectName(sName);
      Commands.addAction(pAction);
    }
    ACTION_LinkWidgetActions(&Commands);
  }
  void SetUp() override {
    Elf = ORACLE_Firmware(GetParam());
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
    ASSERT_TRUE(EXPRTARGET_RunTo(ORACLE_InspectLocation(), &Why)) << Why.toStdString();
    SYSVAR_SetInt(PREF_ASK_MAX_SYM_MEMBERS, 0); // the large-array prompt has a test of its own
    pCurrent = this;
    CONSOLE_SetAddTextFunc(_AddText); // after the target's set-up, which installs its own
    Main.setCentralWidget(new QWidget(&Main));
    Main.setCentralWidget(new QWidget(&Main));
    Host.pMain = &Main;
    _TakeLog();
  }
  void TearDown() override {
    for (CDockWindow* pDock : apDocks)
      delete pDock;
    EXPRTARGET_Disconnect();
    ELF_Close();
  }
  // A watch window in a dock of the main window, named as the main window names them.
  CWatchWindow* AddWindow() {
    CDockWindow* pDock = new CDockWindow(&Main);
    const QString Name = QString("Watched Data %1").arg(apDocks.size() + 1);
    pDock->setObjectName(Name);
    CWatchWindow* pWindow = new CWatchWindow(pDock);
    pWindow->SetName(Name);
    pDock->setWidget(pWindow);
    Main.addDockWidget(Qt::LeftDockWidgetArea, pDock);
    apDocks.append(pDock);
    Host.Windows.append(pWindow);
    pWindow->SetActive(true); // cells are editable in the active window
    return pWindow;
  }
  void Show() {
    Main.resize(900, 700);
    Main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  }
  // Runs the full update and waits until every row in the viewport has its value.
  // Reads are synchronous: the simulated target here answers the data cache's misses only
  // through direct reads.
  void UpdateAndWait(CWatchWindow* pWindow) {
    pWindow->SetActive(true);
    pWindow->GetSymbolsModel()->SyncRead = 1;
    pWindow->OnUpdateTimerTimeout();
    CTreeView* pView = pWindow->GetTreeView();
    auto AllRead = [&] {
      pWindow->UpdateVisibleItems();
      for (const QModelIndex& Row : GetVisibleRowIndexes(pView, 0)) {
        const QModelIndex Item = pWindow->MapToModel(Row);
        if (pWindow->GetSymbolsModel()->SymbolOf(Item) == nullptr) continue;
        if (Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID) return false;
      }
      return true;
    };
    const bool Done = QTest::qWaitFor(AllRead, 5000);
    QStringList Waiting;
    for (const QModelIndex& Row : GetVisibleRowIndexes(pView, 0)) {
      const QModelIndex Item = pWindow->MapToModel(Row);
      CSymbol* pSym = pWindow->GetSymbolsModel()->SymbolOf(Item);
      if (pSym && Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID)
        Waiting << pSym->GetExpression() + ":" + Item.data(ROLE_UPDATE_STATE).toString() + ":" +
                       pSym->GetLocationText(false, false);
    }
    ASSERT_TRUE(Done) << Waiting.join(", ").toStdString();
  }
  // The C text gdb reads for a row: the root's text, then ".member" or "[index]" per level.
  static QString GdbText(CSymbolsDataModel* pModel, const QModelIndex& Item) {
    CSymbol* pSym = pModel->SymbolOf(Item);
    if (!Item.parent().isValid()) return "(" + pSym->Name + ")";
    const QString Up = GdbText(pModel, Item.parent());
    const QString Name = pSym->Name;
    if (!Name.startsWith('[')) return Up + "." + Name;
    return Up + Name.mid(Name.lastIndexOf('['));
  }
  // Every scalar row in the viewport.
  QList<SHOWN_ROW> Scalars(CWatchWindow* pWindow) {
    QList<SHOWN_ROW> List;
    for (const QModelIndex& Row : GetVisibleRowIndexes(pWindow->GetTreeView(), 0)) {
      const QModelIndex Item = pWindow->MapToModel(Row);
      CSymbol* pSym = pWindow->GetSymbolsModel()->SymbolOf(Item);
      if (pSym == nullptr || pSym->ByteSize == 0 || pSym->ByteSize > 8) continue;
      if (pSym->Kind == TYPE_KIND_ARRAY || pSym->Kind == TYPE_KIND_STRUCT ||
          pSym->Kind == TYPE_KIND_UNION || pSym->_IsFuncSym())
        continue;
      const QString Type = pSym->GetTypeName();
      if (Type.contains("float") || Type.contains("double")) continue; // print/x converts them
      const QModelIndex Value = Item.sibling(Item.row(), SYMCOL_VALUE);
      const U32 Bits = pSym->BitSize ? (U32)pSym->BitSize : (U32)pSym->ByteSize * 8;
      const U64 Mask = Bits >= 64 ? ~0ull : (1ull << Bits) - 1;
      List.append({GdbText(pWindow->GetSymbolsModel(), Item),
                   Value.data(ROLE_RAW_VALUE).toULongLong() & Mask, Bits});
    }
    return List;
  }
  // The window's scalar rows in the viewport (at least Min) each equal gdb's print/x at the
  // inspect line.
  void ExpectScalarsEqualGdb(CWatchWindow* pWindow, int Min) {
    const QList<SHOWN_ROW> Shown = Scalars(pWindow);
    ASSERT_GE(Shown.size(), Min);
    QStringList Commands;
    for (const SHOWN_ROW& Row : Shown)
      Commands << "print/x " + Row.Expr;
    QList<ORACLE_REPLY> Replies;
    QString Why;
    ASSERT_TRUE(ORACLE_RunGdb(Elf, ORACLE_InspectLocation(), Commands, &Replies, &Why))
        << Why.toStdString();
    ASSERT_EQ(Commands.size(), Replies.size());
    for (int i = 0; i < Shown.size(); ++i) {
      SCOPED_TRACE(Commands[i].toStdString());
      ASSERT_FALSE(Replies[i].Failed) << Replies[i].Output.toStdString();
      const U64 Mask = Shown[i].Bits >= 64 ? ~0ull : (1ull << Shown[i].Bits) - 1;
      EXPECT_EQ(_XValue(Replies[i].Output) & Mask, Shown[i].Value)
          << Replies[i].Output.toStdString();
    }
  }
  // Edits a cell through the view as a user does: the editor, the keys, Enter.
  void TypeInto(CWatchWindow* pWindow, const QModelIndex& ModelIndex, const QString& Text) {
    CTreeView* pView = pWindow->GetTreeView();
    const QModelIndex ViewIndex = pWindow->MapToView(ModelIndex);
    pView->setFocus();
    pView->setCurrentIndex(ViewIndex);
    static_cast<QAbstractItemView*>(pView)->edit(ViewIndex);
    QWidget* pEditor = QApplication::focusWidget();
    ASSERT_NE(nullptr, qobject_cast<QLineEdit*>(pEditor)) << "no editor opened";
    QTest::keyClicks(pEditor, Text);
    QTest::keyClick(pEditor, Qt::Key_Return);
    QApplication::processEvents();
  }
  QModelIndex RowOf(CWatchWindow* pWindow, const QString& Text) {
    CWatchDataModel* pModel = pWindow->GetWatchModel();
    for (int i = 0; i < pModel->Expressions.size(); ++i) {
      if (pModel->Expressions[i].GetText() == Text) return pModel->index(i, 0);
    }
    return QModelIndex();
  }

  QString Elf;
  QMainWindow Main;
  QList<CDockWindow*> apDocks;
  static WatchWindowTest* pCurrent; // the running test, for the command actions
  WINDOWCMD_HOST Host{nullptr, {}, nullptr};
  int LastResult = 0;
};

WatchWindowTest* WatchWindowTest::pCurrent = nullptr;

// Every scalar the window shows for the fixture's kinds of variables: a scalar, a struct and
// its members, an array's elements, a chain through pointers, bit fields, a register-held
// local, parameters and locals.
const char* const _aWatched[] = {"v_int",   "v_point", "v_matrix", "v_list->next->value",
                                 "v_flags", "mix",     "arg",      "pt",
                                 "row",     "v_char",  "v_pint",   "v_ullong"};

TEST_P(WatchWindowTest, TypedAndAddedRowsEqualGdbPrint) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  const WATCH_TESTERS Testers(pWindow);
  ASSERT_EQ(1, pModel->rowCount()); // the add-entry row alone
  EXPECT_TRUE(pModel->index(0, 0).data(ROLE_ENTRY_ROW).toBool());

  // Typing into the add-entry row runs Window.Add: the row lands above it, which is current
  // again, also after the update that follows (the first in this frame rebuilds the rows), and
  // the view closes its editor cleanly.
  TypeInto(pWindow, pModel->index(0, 0), _aWatched[0]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pModel->Expressions.size() == 1; }, 5000));
  EXPECT_EQ(0, LastResult);
  EXPECT_EQ(2, pModel->rowCount());
  EXPECT_EQ(1, pWindow->MapToModel(pWindow->GetCurrentIndex(0)).row());
  pWindow->OnUpdateTimerTimeout();
  EXPECT_EQ(1, pWindow->MapToModel(pWindow->GetCurrentIndex(0)).row());
  EXPECT_EQ(0, _Count(_TakeQtWarnings(), "closeEditor")) << "editor closed twice";
  // The rest through the command as the Add dialog runs it.
  for (size_t i = 1; i < sizeof(_aWatched) / sizeof(_aWatched[0]); ++i) {
    ACTION_Execute(ACTION_ID("Window.Add"), pWindow->GetName(), _aWatched[i]);
    EXPECT_EQ(0, LastResult) << _aWatched[i];
  }
  ASSERT_EQ((int)(sizeof(_aWatched) / sizeof(_aWatched[0])), pModel->Expressions.size());
  // The register-held local is watched all the same, with one warning.
  const QStringList Log = _TakeLog();
  const CExpression& Mix = pModel->Expressions[RowOf(pWindow, "mix").row()];
  EXPECT_EQ(Mix.UsesRegisterLocal() ? 1 : 0, _Count(Log, "contains register variables"))
      << Log.join("|").toStdString();

  UpdateAndWait(pWindow); // the first update in a frame rebuilds the rows
  for (const char* sExpand : {"v_point", "v_matrix", "v_flags", "pt", "row", "v_pint"})
    pWindow->GetTreeView()->expand(pWindow->MapToView(RowOf(pWindow, sExpand)));
  // The first row of the matrix too.
  const QModelIndex Matrix = RowOf(pWindow, "v_matrix");
  EXPECT_EQ(3, pModel->rowCount(Matrix)); // int[3][4]: three rows, none past the array
  pWindow->GetTreeView()->expand(pWindow->MapToView(pModel->index(0, 0, Matrix)));
  UpdateAndWait(pWindow);
  // Ordinary updates do not warn again.
  EXPECT_EQ(0, _Count(_TakeLog(), "contains register variables"));
  ExpectScalarsEqualGdb(pWindow, 20);
}

// The name cell of a row whose object has an enabled data breakpoint at its address shows the
// data breakpoint's icon; a disabled one, one at another object's address and none show none.
TEST_P(WatchWindowTest, EnabledDataBreakpointAtTheRowsAddressShowsItsIcon) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  const WATCH_TESTERS Testers(pWindow);
  for (const char* sExpr : {"v_int", "v_ullong"})
    ACTION_Execute(ACTION_ID("Window.Add"), pWindow->GetName(), sExpr);
  UpdateAndWait(pWindow);
  const QModelIndex Int = RowOf(pWindow, "v_int"), Other = RowOf(pWindow, "v_ullong");
  ASSERT_TRUE(Int.isValid() && Other.isValid());
  const QAbstractItemModel* pModel = Int.model();
  const U64 Addr = pModel->index(Int.row(), SYMCOL_LOCATION).data(ROLE_RAW_VALUE).toULongLong();
  ASSERT_NE(Addr, ~0ull);
  auto HasIcon = [](const QModelIndex& Index) { return Index.data(Qt::DecorationRole).isValid(); };
  EXPECT_FALSE(HasIcon(Int));
  CDevice* pDevice = CDevice::GetInstance();
  WP w = {};
  w.Addr = Addr;
  w.AccessSize = 4;
  w.State = BP_STATE_DISABLED;
  ASSERT_GE(pDevice->WpListInsert(w), 0);
  EXPECT_FALSE(HasIcon(Int));
  w.State = BP_STATE_ON;
  ASSERT_GE(pDevice->WpListInsert(w), 0);
  EXPECT_TRUE(HasIcon(Int));
  EXPECT_FALSE(HasIcon(Other));
  EXPECT_FALSE(HasIcon(pModel->index(Int.row(), 1)));
  pDevice->WpListRemove(pDevice->WpListFind(w));
  EXPECT_FALSE(HasIcon(Int));
}

TEST_P(WatchWindowTest, EditsAreCheckedAndBoundedByTheObject) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  QAbstractItemModelTester ModelTester(pModel,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  pWindow->SetActive(true);
  pWindow->AddItem("v_int");
  pWindow->AddItem("v_names[0]");
  UpdateAndWait(pWindow);
  CSymbol* pInt = pModel->SymbolOf(RowOf(pWindow, "v_int"));
  ASSERT_NE(nullptr, pInt);
  const U64 IntAddr = pInt->GetAddress();

  // A decimal cell takes a hexadecimal text.
  const QModelIndex IntValue = RowOf(pWindow, "v_int").sibling(0, SYMCOL_VALUE);
  pModel->setData(IntValue, 10, ROLE_DISPLAY_FORMAT);
  TypeInto(pWindow, IntValue, "0x10");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return _TargetBytes(IntAddr, 4) == QByteArray("\x10\0\0\0", 4); }, 5000));
  // A text that is no number is refused with message 169 and writes nothing.
  _TakeLog();
  EXPECT_FALSE(pModel->setData(IntValue, "twelve", Qt::EditRole));
  EXPECT_EQ(1, _Count(_TakeLog(), "Invalid input twelve for symbol"));
  EXPECT_EQ(QByteArray("\x10\0\0\0", 4), _TargetBytes(IntAddr, 4));

  // A text longer than char[6] is cut to five characters and its zero; the next array stays.
  const QModelIndex Names = RowOf(pWindow, "v_names[0]");
  CSymbol* pNames = pModel->SymbolOf(Names);
  ASSERT_NE(nullptr, pNames);
  ASSERT_EQ(6u, pNames->ByteSize) << pNames->GetLocationText(false, false).toStdString();
  ASSERT_NE(~0ull, pNames->GetAddress()) << pNames->GetLocationText(false, false).toStdString();
  const U64 NamesAddr = pNames->GetAddress();
  const QByteArray After = _TargetBytes(NamesAddr + 6, 6);
  ASSERT_EQ(QByteArray("two\0\0\0", 6), After);
  EXPECT_TRUE(
      pModel->setData(Names.sibling(Names.row(), SYMCOL_VALUE), "abcdefghij", Qt::EditRole));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return _TargetBytes(NamesAddr, 6) == QByteArray("abcde\0", 6); }, 5000))
      << _TargetBytes(NamesAddr, 6).toHex().toStdString();
  EXPECT_EQ(After, _TargetBytes(NamesAddr + 6, 6));

  // gdb writes and reads the same number.
  ORACLE_SKIP_WITHOUT_TOOLS();
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, ORACLE_InspectLocation(), {"set var v_int = 0x10", "print v_int"},
                            &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(2, Replies.size());
  EXPECT_EQ(ORACLE_PrintValue(Replies[1].Output), QString::number(16));
}

// Typed texts below an expanded row and over an expression: the add-entry row is current
// afterwards, not the line it had in the viewport, and it stays current through the update
// that follows; every editor closes once.
TEST_P(WatchWindowTest, TypedRowsKeepTheAddEntryRowCurrent) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  QAbstractItemModelTester ModelTester(pModel,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  pWindow->AddItem("v_point");
  UpdateAndWait(pWindow);
  pWindow->GetTreeView()->expand(pWindow->MapToView(RowOf(pWindow, "v_point")));
  _TakeQtWarnings();
  auto Texts = [pModel] {
    QStringList List;
    for (const CExpression& e : pModel->Expressions)
      List << e.GetText();
    return List;
  };
  auto CurrentRow = [pWindow] {
    const QModelIndex Item = pWindow->MapToModel(pWindow->GetCurrentIndex(0));
    return Item.parent().isValid() ? -2 : Item.row();
  };
  TypeInto(pWindow, pModel->index(1, 0), "v_int");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pModel->Expressions.size() == 2; }, 5000));
  EXPECT_EQ(2, CurrentRow());
  pWindow->OnUpdateTimerTimeout();
  EXPECT_EQ(2, CurrentRow());
  // A new text over an expression replaces its row in place.
  TypeInto(pWindow, RowOf(pWindow, "v_int"), "v_char");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Texts().contains("v_char"); }, 5000));
  EXPECT_EQ(QStringList({"v_point", "v_char"}), Texts());
  EXPECT_EQ(2, CurrentRow());
  pWindow->OnUpdateTimerTimeout();
  EXPECT_EQ(2, CurrentRow());
  EXPECT_EQ(0, _Count(_TakeQtWarnings(), "closeEditor")) << "editor closed twice";
}

// A member of a watched expression names itself as the parenthesised root and the member, the
// text a drag carries; watched in turn, that text shows the same object.
TEST_P(WatchWindowTest, MemberExpressionsReadBack) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  pWindow->AddItem("v_point");
  UpdateAndWait(pWindow);
  const QModelIndex Point = RowOf(pWindow, "v_point");
  pWindow->GetTreeView()->expand(pWindow->MapToView(Point));
  CSymbol* pX = pModel->SymbolOf(pModel->index(0, 0, Point));
  ASSERT_NE(nullptr, pX);
  EXPECT_EQ("(v_point).x", pX->GetExpression());
  pWindow->AddItem(pX->GetExpression());
  UpdateAndWait(pWindow);
  CSymbol* pWatched = pModel->SymbolOf(RowOf(pWindow, "(v_point).x"));
  ASSERT_NE(nullptr, pWatched);
  EXPECT_EQ(pX->GetAddress(), pWatched->GetAddress());
  EXPECT_EQ(pX->GetTypeName(), pWatched->GetTypeName());
}

// Removing by text: the current row first, then every exact match, then every suffix match;
// the last row removed is returned.
TEST_P(WatchWindowTest, RemoveExpressionRemovesEveryMatch) {
  struct CASE {
    const char* sName;
    QStringList Rows;
    int Current; // current row before the removal, -1 none
    const char* sText;
    int Returned;
    QStringList Left;
  };
  const CASE aCase[] = {
      {"duplicates, also adjacent ones",
       {"v_int", "v_char", "v_int", "v_int"},
       -1,
       "v_int",
       1,
       {"v_char"}},
      {"the current row only", {"v_int", "v_char", "v_int"}, 2, "v_int", 2, {"v_int", "v_char"}},
      {"suffix when nothing equals", {"v_point.x", "v_char", "pt.x"}, -1, "x", 1, {"v_char"}},
      {"nothing matches", {"v_int"}, -1, "v_long", -1, {"v_int"}},
      {"case-sensitive", {"v_int"}, -1, "V_INT", -1, {"v_int"}},
  };
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  QAbstractItemModelTester ModelTester(pModel,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    pWindow->Clear();
    for (const QString& Row : c.Rows)
      pWindow->AddItem(Row);
    pWindow->GetTreeView()->setCurrentIndex(
        c.Current >= 0 ? pWindow->MapToView(pModel->index(c.Current, 0)) : QModelIndex());
    EXPECT_EQ(c.Returned, pWindow->RemoveExpression(c.sText));
    QStringList Left;
    for (const CExpression& e : pModel->Expressions)
      Left << e.GetText();
    EXPECT_EQ(c.Left, Left);
    EXPECT_EQ(pModel->GetNumRoots(), pModel->Expressions.size());
    for (int i = 0; i < pModel->GetNumRoots(); ++i)
      EXPECT_EQ(i, pModel->GetRoot(i)->Index);
  }
  // Through the command, which also selects the row.
  pWindow->Clear();
  pWindow->AddItem("v_int");
  pWindow->AddItem("v_char");
  ACTION_Execute(ACTION_ID("Window.Remove"), pWindow->GetName(), "v_int");
  EXPECT_EQ(0, LastResult);
  ASSERT_EQ(1, pModel->Expressions.size());
  EXPECT_EQ("v_char", pModel->Expressions[0].GetText());
}

// Removing a root keeps the expanded rows of the others under their own parents, with their
// expressions and values: each of three roots removed in turn, the two left compared with what
// they showed before.
TEST_P(WatchWindowTest, RemovingARootKeepsTheOthersChildren) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  const WATCH_TESTERS Testers(pWindow);
  const QStringList Roots = {"v_point", "v_shape", "v_points"};
  CTreeView* pView = pWindow->GetTreeView();
  // Every row under a root, depth first: its expression and value text.
  auto Rows = [&](const QString& Root) {
    QStringList List;
    std::function<void(const QModelIndex&)> Walk = [&](const QModelIndex& Item) {
      List << pModel->SymbolOf(Item)->GetExpression() + " = " +
                  Item.siblingAtColumn(SYMCOL_VALUE).data().toString();
      if (!pView->isExpanded(pWindow->MapToView(Item))) return;
      for (int Row = 0; Row < pModel->rowCount(Item); ++Row)
        Walk(pModel->index(Row, 0, Item));
    };
    Walk(RowOf(pWindow, Root));
    return List;
  };
  for (int Removed = 0; Removed < 3; ++Removed) {
    SCOPED_TRACE(Roots[Removed].toStdString());
    pWindow->Clear();
    for (const QString& Root : Roots)
      pWindow->AddItem(Root);
    UpdateAndWait(pWindow);
    for (const QString& Root : Roots) {
      const QModelIndex Item = RowOf(pWindow, Root);
      pView->expand(pWindow->MapToView(Item));
      pView->expand(pWindow->MapToView(pModel->index(1, 0, Item)));
    }
    UpdateAndWait(pWindow);
    QMap<QString, QStringList> Before;
    for (const QString& Root : Roots)
      Before[Root] = Rows(Root);
    ASSERT_GE(Before["v_shape"].size(), 5) << Before["v_shape"].join("\n").toStdString();
    EXPECT_EQ(Removed, pWindow->RemoveRow(RowOf(pWindow, Roots[Removed])));
    UpdateAndWait(pWindow);
    ASSERT_EQ(2, pModel->GetNumRoots());
    for (const QString& Root : Roots) {
      if (Root == Roots[Removed]) continue;
      EXPECT_EQ(Before[Root], Rows(Root));
    }
  }
}

// A text typed over an expression: a new text replaces the row in place with a new item id,
// whose format, zone and refresh rate start empty; the same text keeps the row and its id and
// only moves the current row down by one. A rebuild of the rows from the backed-up expressions
// warns again of the register-held local, an ordinary update does not.
TEST_P(WatchWindowTest, RenamedRowsStartAfreshAndRebuildsWarnAgain) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  QAbstractItemModelTester ModelTester(pModel,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const char* s : {"v_int", "v_point", "v_char"})
    pWindow->AddItem(s);
  UpdateAndWait(pWindow);
  auto Texts = [pModel] {
    QStringList List;
    for (const CExpression& e : pModel->Expressions)
      List << e.GetText();
    return List;
  };
  struct CASE {
    const char* sText; // typed over row 1, v_point
    QStringList Expect;
    bool SameId;
  };
  const CASE aCase[] = {
      {"v_point", {"v_int", "v_point", "v_char"}, true},
      {"v_uint", {"v_int", "v_uint", "v_char"}, false},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sText);
    pWindow->Clear();
    for (const char* s : {"v_int", "v_point", "v_char"})
      pWindow->AddItem(s);
    UpdateAndWait(pWindow);
    const QModelIndex Row1 = pModel->index(1, 0);
    const U32 Id = pModel->GetItemId(Row1);
    pModel->setData(Row1, DISPLAY_FORMAT_HEX, ROLE_DISPLAY_FORMAT);
    pModel->setData(Row1, "AHB-AP", ROLE_MEMORY_ZONE);
    pWindow->SetRefreshRate(Row1, 1);
    TypeInto(pWindow, Row1, c.sText);
    // The current row is the one below once the typed text was taken.
    auto CurrentRow = [pWindow] {
      const QModelIndex Item = pWindow->MapToModel(pWindow->GetCurrentIndex(0));
      return Item.parent().isValid() ? -2 : Item.row();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return Texts() == c.Expect && CurrentRow() == 2; }, 5000))
        << Texts().join(",").toStdString() << " current " << CurrentRow();
    const QModelIndex Now = pModel->index(1, 0);
    EXPECT_EQ(c.SameId, pModel->GetItemId(Now) == Id);
    EXPECT_EQ(c.SameId ? DISPLAY_FORMAT_HEX : 0, Now.data(ROLE_DISPLAY_FORMAT).toInt());
    EXPECT_EQ(c.SameId ? QString("AHB-AP") : QString(), Now.data(ROLE_MEMORY_ZONE).toString());
    EXPECT_EQ(c.SameId ? 1 : 0, Now.data(ROLE_REFRESH_RATE).toInt());
  }

  pWindow->AddItem("mix");
  const bool Register = pModel->Expressions.last().UsesRegisterLocal();
  EXPECT_EQ(Register ? 1 : 0, _Count(_TakeLog(), "contains register variables"));
  UpdateAndWait(pWindow);
  EXPECT_EQ(0, _Count(_TakeLog(), "contains register variables"));
  pWindow->BackupState();
  pWindow->RestoreState();
  EXPECT_EQ(Texts(), QStringList({"v_int", "v_uint", "v_char", "mix"}));
  EXPECT_EQ(Register ? 1 : 0, _Count(_TakeLog(), "contains register variables"));
}

// The program file opened again keeps every expression with its refresh rate; another
// program file keeps the expressions too, in their order, evaluated on the new program.
TEST_P(WatchWindowTest, AnotherProgramFileKeepsTheExpressions) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  QAbstractItemModelTester ModelTester(pModel,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  pWindow->OnProgramFileOpened(Elf);
  for (const char* s : {"v_int", "v_point"})
    pWindow->AddItem(s);
  pWindow->SetRefreshRate(RowOf(pWindow, "v_int"), 1);
  UpdateAndWait(pWindow);
  pWindow->OnProgramFileOpened(Elf);
  ASSERT_EQ(2, pModel->Expressions.size());
  EXPECT_EQ("v_int", pModel->Expressions[0].GetText());
  EXPECT_EQ("v_point", pModel->Expressions[1].GetText());
  EXPECT_EQ(1, RowOf(pWindow, "v_int").data(ROLE_REFRESH_RATE).toInt());
  const QString Other =
      ORACLE_Firmware(QString(GetParam()).contains("O2") ? "values_m3_O0.elf" : "values_m3_O2.elf");
  pWindow->OnProgramFileOpened(Other);
  ASSERT_EQ(2, pModel->Expressions.size());
  EXPECT_EQ("v_int", pModel->Expressions[0].GetText());
  EXPECT_EQ("v_point", pModel->Expressions[1].GetText());
  EXPECT_EQ(3, pModel->rowCount()); // and the add-entry row
  EXPECT_TRUE(pModel->IsAddRow(pModel->index(2, 0)));
  UpdateAndWait(pWindow);
  EXPECT_NE(nullptr, pModel->SymbolOf(RowOf(pWindow, "v_int")));
  EXPECT_FALSE(RowOf(pWindow, "v_int").sibling(0, SYMCOL_VALUE).data().toString().isEmpty());
}

// Moves keep a row's item id and settings; the ends and child rows do not move.
TEST_P(WatchWindowTest, MovesKeepItemIds) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  QAbstractItemModelTester ModelTester(pModel,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const char* s : {"v_int", "v_point", "v_char"})
    pWindow->AddItem(s);
  const U32 Id0 = pModel->GetItemId(pModel->index(0, 0));
  pModel->setData(pModel->index(0, 0), 16, ROLE_DISPLAY_FORMAT);
  pModel->MoveRow(0, 2);
  EXPECT_EQ("v_int", pModel->Expressions[2].GetText());
  EXPECT_EQ(Id0, pModel->GetItemId(pModel->index(2, 0)));
  EXPECT_EQ(16, pModel->index(2, 0).data(ROLE_DISPLAY_FORMAT).toInt());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(i, pModel->GetRoot(i)->Index);

  struct CASE {
    const char* sName;
    int Current;
    bool Up;
    QStringList Order;
  };
  const CASE aCase[] = {
      {"first row up", 0, true, {"v_point", "v_char", "v_int"}},
      {"last row down (not past the add-entry row)", 2, false, {"v_point", "v_char", "v_int"}},
      {"middle row down", 1, false, {"v_point", "v_int", "v_char"}},
      {"last row up", 2, true, {"v_point", "v_char", "v_int"}},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    pWindow->GetTreeView()->setCurrentIndex(pWindow->MapToView(pModel->index(c.Current, 0)));
    if (c.Up)
      pWindow->OnActionMoveUpTriggered();
    else
      pWindow->OnActionMoveDownTriggered();
    QStringList Order;
    for (const CExpression& e : pModel->Expressions)
      Order << e.GetText();
    EXPECT_EQ(c.Order, Order);
  }
  // A child row does not move.
  const QModelIndex Point = RowOf(pWindow, "v_point");
  pWindow->GetTreeView()->expand(pWindow->MapToView(Point));
  pWindow->GetTreeView()->setCurrentIndex(pWindow->MapToView(pModel->index(1, 0, Point)));
  pWindow->OnActionMoveUpTriggered();
  EXPECT_EQ("v_point", pModel->Expressions[0].GetText());
}

// Two windows: the text "Watched Data" names the one whose name holds the count of windows.
TEST_P(WatchWindowTest, TwoWindowsAndTheCommands) {
  CWatchWindow* p1 = AddWindow();
  CWatchWindow* p2 = AddWindow();
  Show();
  EXPECT_EQ(2, CWatchWindow::GetNumWindows());
  EXPECT_FALSE(p1->IsMatched("Watched Data"));
  EXPECT_TRUE(p2->IsMatched("Watched Data"));
  EXPECT_TRUE(p1->IsMatched("Watched Data 1"));
  EXPECT_TRUE(CWatchWindow::IsWatchWindowLine("OpenWindow=\"Watched Data 2\""));
  EXPECT_FALSE(CWatchWindow::IsWatchWindowLine("OpenWindow=\"Memory 1\""));
  EXPECT_EQ(p1, WINDOWCMD_FindWindow(Host, "\"Watched Data 1\"", false));

  struct CASE {
    int Id;
    QVariant A1, A2, A3;
    int Result;
    const char* sText;
  };
  const CASE aCase[] = {
      {112, "Watched Data 1", "v_int", QVariant(), 0, ""},
      {113, "Watched Data 1", "v_char", "0", 0, ""},
      {112, "No Such Window", "v_int", QVariant(), -1, "Unknown window"},
      {112, "Watched Data 2", "", QVariant(), -1, "Unknown symbol"},
      {113, "Watched Data 2", "v_int", "x", -1, "Invalid parameter"},
      // A row outside 0 .. the number of rows is refused and inserts nothing.
      {113, "Watched Data 1", "v_int", "2147483647", -1, "Invalid parameter: 2147483647"},
      {113, "Watched Data 1", "v_int", "2147483648", -1, "Invalid parameter"},
      {113, "Watched Data 1", "v_int", "-1", -1, "Invalid parameter: -1"},
      {113, "Watched Data 1", "v_int", "3", -1, "Invalid parameter: 3"},
      {113, "Watched Data 2", "v_int", "1", -1, "Invalid parameter: 1"},
      // The row after the last one appends.
      {113, "Watched Data 1", "v_flags", "2", 0, ""},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.A1.toString().toStdString() + " " + c.A2.toString().toStdString());
    LastResult = 0;
    ACTION_SetArgVariants(c.Id, c.A1, c.A2, c.A3);
    if (!c.A3.isValid()) ACTION_SetArgVariants(c.Id, c.A1, c.A2);
    ACTION_Trigger(c.Id);
    EXPECT_EQ(c.Result, LastResult);
    if (c.Result != 0) {
      EXPECT_TRUE(ACTION_GetResultText(c.Id).startsWith(c.sText))
          << ACTION_GetResultText(c.Id).toStdString();
    }
  }
  ASSERT_EQ(3, p1->GetWatchModel()->Expressions.size());
  EXPECT_EQ("v_char", p1->GetWatchModel()->Expressions[0].GetText());
  EXPECT_EQ("v_flags", p1->GetWatchModel()->Expressions[2].GetText());
  EXPECT_EQ(0, p2->GetWatchModel()->Expressions.size());
}

// Texts dropped from elsewhere on a watch window, delivered to the window as the drop event
// of a drag from another window: over an expression's row Window.Insert puts it there, over
// the add-entry row, a member row or the empty viewport Window.Add appends it. A member
// dragged from another watch window carries its full expression, which reads the member.
TEST_P(WatchWindowTest, DropsFromAnotherWindowInsertOrAdd) {
  CWatchWindow* pFrom = AddWindow();
  CWatchWindow* pTo = AddWindow();
  Show();
  CWatchDataModel* pModel = pTo->GetWatchModel();
  QAbstractItemModelTester ModelTester(pModel,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  pFrom->AddItem("v_shape");
  UpdateAndWait(pFrom);
  const QModelIndex Shape = RowOf(pFrom, "v_shape");
  pFrom->GetTreeView()->expand(pFrom->MapToView(Shape));
  const QModelIndex Origin = pFrom->GetWatchModel()->index(0, 0, Shape);
  std::unique_ptr<QDrag> pDrag(pFrom->CreateDrag(pFrom->MapToView(Origin)));
  ASSERT_NE(nullptr, pDrag);
  const QString MemberText = pDrag->mimeData()->text();
  EXPECT_EQ("(v_shape)." + pFrom->GetSymbolsModel()->SymbolOf(Origin)->Name, MemberText);

  enum { ON_ROW, ON_ADD_ROW, ON_MEMBER, BELOW_ROWS };
  struct CASE {
    const char* sText; // dropped; null: the member text dragged above
    int Where;
    const char* sRow; // the expression row dropped on (ON_ROW, ON_MEMBER)
    QStringList Expect;
  };
  const CASE aCase[] = {
      {"v_char", ON_ROW, "v_point", {"v_int", "v_char", "v_point"}},
      {"v_uint", ON_ROW, "v_int", {"v_uint", "v_int", "v_point"}},
      {"v_char", ON_ADD_ROW, nullptr, {"v_int", "v_point", "v_char"}},
      {"v_char", ON_MEMBER, "v_point", {"v_int", "v_point", "v_char"}},
      {"v_char", BELOW_ROWS, nullptr, {"v_int", "v_point", "v_char"}},
      {nullptr, ON_ROW, "v_point", QStringList{"v_int", "", "v_point"}},
  };
  CTreeView* pView = pTo->GetTreeView();
  for (const CASE& c : aCase) {
    const QString Text = c.sText ? QString(c.sText) : MemberText;
    SCOPED_TRACE(Text.toStdString() + " where " + std::to_string(c.Where));
    pTo->Clear();
    pTo->AddItem("v_int");
    pTo->AddItem("v_point");
    UpdateAndWait(pTo);
    pView->expand(pTo->MapToView(RowOf(pTo, "v_point")));
    QApplication::processEvents();
    QModelIndex Target;
    if (c.Where == ON_ROW) Target = RowOf(pTo, c.sRow);
    if (c.Where == ON_MEMBER) Target = pModel->index(1, 0, RowOf(pTo, c.sRow));
    if (c.Where == ON_ADD_ROW) Target = pModel->index(pModel->rowCount() - 1, 0);
    QPoint At;
    if (Target.isValid()) {
      At = pView->visualRect(pTo->MapToView(Target)).center();
    } else {
      const QRect Last =
          pView->visualRect(pTo->MapToView(pModel->index(pModel->rowCount() - 1, 0)));
      At = QPoint(Last.center().x(), Last.bottom() + 3 * Last.height());
      ASSERT_TRUE(pView->viewport()->rect().contains(At));
    }
    QMimeData Mime;
    Mime.setText(Text);
    // As a drag from another window arrives: it enters the viewport, which takes no text and
    // leaves it to the window, then drops there.
    QDragEnterEvent Enter(At, Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pView->viewport(), &Enter);
    ASSERT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(At), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    LastResult = -99;
    QApplication::sendEvent(pView->viewport(), &Drop);
    EXPECT_EQ(0, LastResult);
    QStringList Texts;
    for (const CExpression& e : pModel->Expressions)
      Texts << e.GetText();
    QStringList Expect = c.Expect;
    Expect.replaceInStrings(QRegularExpression("^$"), MemberText);
    EXPECT_EQ(Expect, Texts);
  }
  // The dropped member reads the object the dragged row showed.
  UpdateAndWait(pTo);
  CSymbol* pDropped = pModel->SymbolOf(RowOf(pTo, MemberText));
  ASSERT_NE(nullptr, pDropped);
  CSymbol* pDragged = pFrom->GetSymbolsModel()->SymbolOf(Origin);
  EXPECT_EQ(pDragged->GetAddress(), pDropped->GetAddress());
  EXPECT_EQ(pDragged->GetTypeName(), pDropped->GetTypeName());
}

// A 1000-element array lists rows 0 to 512 under the default limit; the model has them all.
// Expanding an array above the member limit asks for the count: cancelled, the array stays
// collapsed; a count is stored as the limit by the next update; "Do not show again" ends the
// asking. A small array expands without a question.
TEST_P(WatchWindowTest, ExpandingALargeArrayAsksForTheCount) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  pWindow->AddItem("b_many");
  pWindow->AddItem("v_matrix");
  UpdateAndWait(pWindow);
  SYSVAR_SetInt(PREF_ASK_MAX_SYM_MEMBERS, 1);
  SYSVAR_SetInt(PREF_DIALOG_SHOW_DNSA, 1);
  const I64 Limit = SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS);
  ASSERT_LT(Limit, 1000);
  CTreeView* pView = pWindow->GetTreeView();
  CPromptAnswerer Answerer;

  pView->expand(pWindow->MapToView(RowOf(pWindow, "v_matrix")));
  EXPECT_TRUE(Answerer.Seen.isEmpty()) << "3 rows need no question";

  Answerer.Push(PROMPT_Escape());
  pView->expand(pWindow->MapToView(RowOf(pWindow, "b_many")));
  ASSERT_EQ(1, Answerer.Seen.size());
  EXPECT_EQ(QStringLiteral("Display b_many"), Answerer.Last().Title);
  EXPECT_FALSE(pView->isExpanded(pWindow->MapToView(RowOf(pWindow, "b_many"))));

  PROMPT_ANSWER Count = PROMPT_Click(QDialogButtonBox::Ok);
  Count.Action = [](QDialog* pDialog) {
    pDialog->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("100"));
  };
  Answerer.Push(Count);
  pView->expand(pWindow->MapToView(RowOf(pWindow, "b_many")));
  ASSERT_EQ(2, Answerer.Seen.size());
  EXPECT_TRUE(pView->isExpanded(pWindow->MapToView(RowOf(pWindow, "b_many"))));
  EXPECT_EQ(100u, pWindow->PendingMemberLimit);
  pWindow->OnUpdateTimerTimeout();
  EXPECT_EQ(100, SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS));
  EXPECT_EQ(0u, pWindow->PendingMemberLimit);

  pView->collapse(pWindow->MapToView(RowOf(pWindow, "b_many")));
  PROMPT_ANSWER Tick = PROMPT_Click(QDialogButtonBox::Ok);
  Tick.Action = [](QDialog* pDialog) {
    QCheckBox* pCheck = pDialog->findChild<QCheckBox*>(QStringLiteral("checkBox"));
    EXPECT_TRUE(pCheck->isVisible());
    EXPECT_EQ(QStringLiteral("Do not show again"), pCheck->text());
    pCheck->setChecked(true);
  };
  Answerer.Push(Tick);
  pView->expand(pWindow->MapToView(RowOf(pWindow, "b_many")));
  ASSERT_EQ(3, Answerer.Seen.size());
  EXPECT_EQ(0, SYSVAR_GetInt(PREF_ASK_MAX_SYM_MEMBERS));
  pView->collapse(pWindow->MapToView(RowOf(pWindow, "b_many")));
  pView->expand(pWindow->MapToView(RowOf(pWindow, "b_many")));
  EXPECT_EQ(3, Answerer.Seen.size()) << "no more questions";
  SYSVAR_ResetToDefault(PREF_MAX_SYMBOL_MEMBERS);
}

TEST_P(WatchWindowTest, LargeArrayStopsAtTheMemberLimit) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  const WATCH_TESTERS Testers(pWindow);
  pWindow->AddItem("b_many");
  ASSERT_TRUE(RowOf(pWindow, "b_many").isValid());
  UpdateAndWait(pWindow); // the first update in a frame rebuilds the rows
  const QModelIndex Many2 = RowOf(pWindow, "b_many");
  pWindow->GetTreeView()->expand(pWindow->MapToView(Many2));
  EXPECT_EQ(1000, pModel->rowCount(Many2));
  const QModelIndex ViewMany = pWindow->MapToView(Many2);
  EXPECT_EQ(SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS) + 1, pWindow->GetProxy()->rowCount(ViewMany));
  EXPECT_TRUE(pModel->HasMemberLimit());
  UpdateAndWait(pWindow);
  // Only the rows in the viewport were read.
  int Read = 0;
  for (int Row = 0; Row < 1000; ++Row)
    Read += pModel->index(Row, 0, Many2).data(ROLE_UPDATE_STATE).toInt() == SYMVAL_VALID ? 1 : 0;
  EXPECT_GT(Read, 0);
  EXPECT_LT(Read, 100);
}

// The target reads of a probe call ("YELKINARM_ReadMemEx(0x20000100, 0x40, ptr, 0x0)",
// "YELKINARM_ReadMemU32(0x20000100, 0x4, ptr, ptr)" of four items): first and end address;
// none for other calls.
bool _ReadRange(const std::string& Call, U64* pFirst, U64* pEnd) {
  const QString Text = QString::fromStdString(Call);
  const int Open = Text.indexOf('(');
  const QString Name = Text.left(Open);
  if (!Name.contains("ReadMem")) return false;
  const QStringList Args = Text.mid(Open + 1).chopped(1).split(", ");
  if (Args.size() < 2) return false;
  const U64 Addr = Args[0].toULongLong(nullptr, 0);
  U64 n = Args[1].toULongLong(nullptr, 0);
  const QRegularExpressionMatch Item = QRegularExpression("ReadMem\\w*U(\\d+)").match(Name);
  if (Item.hasMatch()) n *= Item.captured(1).toULongLong() / 8; // items of that many bits
  *pFirst = Addr;
  *pEnd = Addr + n;
  return true;
}

// b_many expanded and scrolled into its middle in a viewport 20 rows high: the update reads
// the target only where the rows in the viewport lie, recorded at the probe's interface after
// the data cache was emptied; rows outside keep no value.
TEST_P(WatchWindowTest, OnlyTheVisibleRowsOfALargeArrayAreRead) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  pWindow->AddItem("b_many");
  UpdateAndWait(pWindow); // the first update in a frame rebuilds the rows
  const QModelIndex Many = RowOf(pWindow, "b_many");
  CSymbol* pMany = pModel->SymbolOf(Many);
  ASSERT_NE(nullptr, pMany);
  const U64 ManyAddr = pMany->GetAddress();
  ASSERT_EQ(4000u, pMany->ByteSize);
  CTreeView* pView = pWindow->GetTreeView();
  pView->expand(pWindow->MapToView(Many));
  // 20 rows high.
  const int RowHeight = pView->visualRect(pWindow->MapToView(Many)).height();
  ASSERT_GT(RowHeight, 0);
  Main.resize(900, Main.height() + 20 * RowHeight - pView->viewport()->height());
  QApplication::processEvents();
  ASSERT_EQ(20 * RowHeight, pView->viewport()->height());
  pView->scrollTo(pWindow->MapToView(pModel->index(300, 0, Many)),
                  QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  QList<int> Visible; // element numbers in the viewport
  for (const QModelIndex& Row : GetVisibleRowIndexes(pView, 0)) {
    const QModelIndex Item = pWindow->MapToModel(Row);
    if (Item.parent() == Many) Visible << Item.row();
  }
  ASSERT_EQ(20, Visible.size());

  MEMCACHE_API.InvalidateAll();
  pWindow->InvalidateItemStates();
  CProbeRecorder Recorder;
  UpdateAndWait(pWindow);
  const std::vector<std::string> Calls = Recorder.Calls();
  // Every byte read inside b_many belongs to an element in the viewport.
  int Reads = 0;
  U64 Bytes = 0;
  for (const std::string& Call : Calls) {
    U64 First = 0, End = 0;
    if (!_ReadRange(Call, &First, &End)) continue;
    ++Reads;
    const U64 From = qMax(First, ManyAddr), To = qMin(End, ManyAddr + 4000);
    if (From >= To) continue;
    Bytes += To - From;
    EXPECT_GE((int)((From - ManyAddr) / 4), Visible.first()) << Call;
    EXPECT_LE((int)((To - 1 - ManyAddr) / 4), Visible.last()) << Call;
  }
  EXPECT_GE(Reads, 1);
  EXPECT_EQ(20u * 4, Bytes);
  // The values are those of the target; the rows outside the viewport were not read.
  for (int Row = 0; Row < 1000; Row += 7) {
    const QModelIndex Item = pModel->index(Row, 0, Many);
    const bool Shown = Visible.contains(Row);
    EXPECT_EQ(Shown, Item.data(ROLE_UPDATE_STATE).toInt() == SYMVAL_VALID) << Row;
  }
  for (int Row : Visible) {
    const QByteArray Bytes4 = _TargetBytes(ManyAddr + 4 * (U64)Row, 4);
    ASSERT_EQ(4, Bytes4.size());
    U32 v = 0;
    memcpy(&v, Bytes4.constData(), 4);
    EXPECT_EQ(v, (U32)pModel->index(Row, SYMCOL_VALUE, Many).data(ROLE_RAW_VALUE).toULongLong());
  }
}

// The expression lines of the per-user file: written per row with rate, format, zone and
// window, read back into other windows by name, existing rows reused; with expression saving
// off each window keeps only the stored lines that name it, so every stored line is written
// once however many watch windows there are.
TEST_P(WatchWindowTest, UserFileLinesRoundTrip) {
  CWatchWindow* p1 = AddWindow();
  CWatchWindow* p2 = AddWindow();
  Show();
  CWatchDataModel* pModel = p1->GetWatchModel();
  QAbstractItemModelTester ModelTester(pModel,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const char* s : {"v_int", "v_point", "v_matrix[1]"})
    p1->AddItem(s);
  p2->AddItem("v_char");
  p1->SetRefreshRate(RowOf(p1, "v_int"), 3); // 2 to 4 give 2
  pModel->setData(RowOf(p1, "v_int"), "AHB-AP", ROLE_MEMORY_ZONE);
  pModel->setData(RowOf(p1, "v_point"), DISPLAY_FORMAT_HEX, ROLE_DISPLAY_FORMAT);
  pModel->setData(RowOf(p1, "v_matrix[1]"), 7, ROLE_DISPLAY_FORMAT); // a format without name
  const QStringList Lines1 = {
      "WatchedExpression=\"v_int\", RefreshRate=2, MemoryZone=\"AHB-AP\", Window=Watched Data 1",
      "WatchedExpression=\"v_point\", DisplayFormat=DISPLAY_FORMAT_HEX, Window=Watched Data 1",
      "WatchedExpression=\"v_matrix[1]\", DisplayFormat=, Window=Watched Data 1"};
  EXPECT_EQ(Lines1, p1->GetUserConfigLines());
  const QStringList Str1 = p1->GetUserConfigStr(CUserFile()).split('\n');
  ASSERT_EQ(4, Str1.size());
  EXPECT_EQ(Lines1, Str1.mid(0, 3));
  EXPECT_TRUE(Str1[3].startsWith("OpenWindow=\"Watched Data 1\", DockArea=LEFT"))
      << Str1[3].toStdString();
  // A closed window still writes its expressions, but no window line.
  apDocks[1]->hide();
  EXPECT_EQ("WatchedExpression=\"v_char\", Window=Watched Data 2",
            p2->GetUserConfigStr(CUserFile()));
  apDocks[1]->show();

  // Read back: a line without Window belongs to "Watched Data 1"; a row that exists is reused
  // and keeps what it has; a later line of the same text is not added again.
  const CUserFile File = CUserFile::FromText(
      "", (p1->GetUserConfigStr(CUserFile()) + "\n" + p2->GetUserConfigStr(CUserFile()) +
           "\nWatchedExpression=v_ullong, RefreshRate=9, DisplayFormat=DISPLAY_FORMAT_DEC"
           "\nWatchedExpression=\"v_int\", RefreshRate=1, Window=Watched Data 1"
           "\nWatchedExpression=\"v_uint\", Window=Watched Data 3"));
  p1->Clear();
  p2->Clear();
  p1->AddItem("v_point"); // exists before: keeps its order and its own format
  pModel->setData(RowOf(p1, "v_point"), DISPLAY_FORMAT_BINARY, ROLE_DISPLAY_FORMAT);
  p1->ConfigureUser(File);
  p2->ConfigureUser(File);
  QStringList Texts;
  for (const CExpression& Expr : pModel->Expressions)
    Texts << Expr.GetText();
  // The second v_int line adds a row of its own: only rows there before are reused.
  EXPECT_EQ(QStringList({"v_point", "v_int", "v_matrix[1]", "v_ullong", "v_int"}), Texts);
  EXPECT_EQ(1, pModel->index(4, 0).data(ROLE_REFRESH_RATE).toInt());
  EXPECT_EQ(2, RowOf(p1, "v_int").data(ROLE_REFRESH_RATE).toInt());
  EXPECT_EQ("AHB-AP", RowOf(p1, "v_int").data(ROLE_MEMORY_ZONE).toString());
  EXPECT_EQ(DISPLAY_FORMAT_BINARY, RowOf(p1, "v_point").data(ROLE_DISPLAY_FORMAT).toInt());
  EXPECT_EQ(5, RowOf(p1, "v_ullong").data(ROLE_REFRESH_RATE).toInt());
  EXPECT_EQ(DISPLAY_FORMAT_DEC, RowOf(p1, "v_ullong").data(ROLE_DISPLAY_FORMAT).toInt());
  ASSERT_EQ(1, p2->GetWatchModel()->Expressions.size());
  EXPECT_EQ("v_char", p2->GetWatchModel()->Expressions[0].GetText());
  p1->ConfigureUser(File); // again: nothing added
  EXPECT_EQ(5, pModel->Expressions.size());
  USER_EXPRESSION aOne[1];
  EXPECT_EQ(1, p1->ParseUserFileExpressions(File, 1, aOne));
  EXPECT_STREQ("v_int", aOne[0].acExpression);

  // Expression saving off: the stored lines, each window its own, none twice, none lost but
  // those of a window that does not exist.
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, DISABLE_SAVE_EXPRESSIONS);
  QStringList Written;
  for (CWatchWindow* p : {p1, p2})
    for (const QString& Line : p->GetUserConfigStr(File).split('\n'))
      if (Line.startsWith("WatchedExpression")) Written << Line;
  SYSVAR_ResetToDefault(PREF_SESSION_SAVE_FLAGS);
  QStringList Stored = File.GetLines("WatchedExpression");
  Stored.removeAll("WatchedExpression=\"v_uint\", Window=Watched Data 3");
  Stored.sort();
  Written.sort();
  EXPECT_EQ(Stored, Written);
}

// The view state across the same program file opened again: expanded struct, nested member
// and array rows, the current element, the scroll position and the column widths come back,
// and the rows in the viewport equal gdb's print before and after.
TEST_P(WatchWindowTest, ViewStateSurvivesTheProgramOpenedAgain) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  CWatchWindow* pWindow = AddWindow();
  Show();
  Main.resize(900, 420);
  QApplication::processEvents();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  const WATCH_TESTERS Testers(pWindow);
  pWindow->OnProgramFileOpened(Elf);
  for (const char* s : {"v_int", "v_shape", "v_char", "v_points", "v_uint", "v_llong", "v_short",
                        "v_ushort", "v_schar", "v_uchar", "v_bool", "v_ulong", "v_long"})
    pWindow->AddItem(s);
  UpdateAndWait(pWindow); // the first update in a frame rebuilds the rows
  CTreeView* pView = pWindow->GetTreeView();
  // The struct, its nested point, the array and its element 1.
  auto Expandable = [&] {
    const QModelIndex Shape = RowOf(pWindow, "v_shape");
    const QModelIndex Points = RowOf(pWindow, "v_points");
    return QList<QModelIndex>{Shape, pModel->index(1, 0, Shape), Points,
                              pModel->index(1, 0, Points)};
  };
  for (const QModelIndex& Item : Expandable())
    pView->expand(pWindow->MapToView(Item));
  UpdateAndWait(pWindow);
  const QModelIndex Element = pModel->index(1, 0, Expandable()[3]);
  pWindow->SetCurrentIndex(pWindow->MapToView(Element).siblingAtColumn(SYMCOL_VALUE));
  pView->header()->resizeSection(0, 190);
  QApplication::processEvents();
  ASSERT_GT(pView->verticalScrollBar()->maximum(), 2);
  pView->verticalScrollBar()->setValue(2);
  UpdateAndWait(pWindow);

  // What a user sees: the names of the rows in the viewport and their expansion, the current
  // row's path, the scroll position and the first column's width.
  auto Seen = [&] {
    QStringList Rows;
    for (const QModelIndex& Item : Expandable())
      Rows << GdbText(pWindow->GetSymbolsModel(), Item) +
                  (pView->isExpanded(pWindow->MapToView(Item)) ? " expanded" : " collapsed");
    for (const QModelIndex& Row : GetVisibleRowIndexes(pView, 0)) {
      const QModelIndex Item = pWindow->MapToModel(Row);
      if (pWindow->GetSymbolsModel()->SymbolOf(Item) != nullptr)
        Rows << GdbText(pWindow->GetSymbolsModel(), Item) + (pView->isExpanded(Row) ? " +" : "");
    }
    const QModelIndex Current = pWindow->MapToModel(pView->currentIndex());
    Rows << "current " + (Current.isValid() ? GdbText(pWindow->GetSymbolsModel(), Current) : "-") +
                " column " + QString::number(Current.column());
    Rows << "scroll " + QString::number(pView->verticalScrollBar()->value());
    Rows << "width " + QString::number(pView->header()->sectionSize(0));
    return Rows;
  };
  auto CheckWithGdb = [&](const char* sWhen) {
    SCOPED_TRACE(sWhen);
    ExpectScalarsEqualGdb(pWindow, 6);
  };
  const QStringList Before = Seen();
  for (const char* s : {"(v_shape) expanded", "(v_shape).origin expanded", "(v_points) expanded",
                        "(v_points)[1] expanded"})
    EXPECT_TRUE(Before.contains(s)) << s << "\n" << Before.join("\n").toStdString();
  EXPECT_TRUE(Before.contains("current (v_points)[1].y column " + QString::number(SYMCOL_VALUE)))
      << Before.join("\n").toStdString();
  CheckWithGdb("before");

  // The same ELF opened again: the symbols are read anew, the rows rebuilt.
  ELF_Close();
  ASSERT_EQ(0, ELF_Open(Elf));
  ELF_SetLocalScope(CCallStack::GetInstance()->GetFrame(0).PC);
  QSignalSpy Rebuilt(pModel, &QAbstractItemModel::modelReset);
  pWindow->OnProgramFileOpened(Elf);
  EXPECT_GE(Rebuilt.count(), 1); // the rows were made anew
  UpdateAndWait(pWindow);
  EXPECT_EQ(Before, Seen());
  EXPECT_TRUE(pView->updatesEnabled());
  CheckWithGdb("after");
}

// The rows the view shows under Parent, depth first as "parent/child" paths, descending only
// into rows recorded as expanded; the first Max children of each parent.
QStringList _Shown(CTreeView* pView, const QModelIndex& Parent = QModelIndex(), int Max = 12,
                   const QString& Prefix = QString()) {
  QStringList Rows;
  const QAbstractItemModel* pModel = pView->model();
  for (int Row = 0; Row < qMin(Max, pModel->rowCount(Parent)); ++Row) {
    const QModelIndex Index = pModel->index(Row, 0, Parent);
    const QString Path = Prefix + Index.data().toString();
    Rows << Path;
    if (Index.data(ROLE_EXPANDED).toInt() == 1) Rows << _Shown(pView, Index, Max, Path + "/");
  }
  return Rows;
}

// The proxy over the real watch model, sorted and filtered while the fatal model testers watch
// both: array elements keep their index order in both orders ("[10]" sorts before "[2]" as
// text), struct members and expressions sort by name, the add-entry row stays last; filters
// keep the ancestors of matching members and test only the first element of a failing array.
TEST_P(WatchWindowTest, TheProxySortsAndFiltersTheWatchedRows) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  CSortFilter* pProxy = pWindow->GetProxy();
  QAbstractItemModelTester ModelTester(pModel,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester ProxyTester(pProxy,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const char* s : {"v_int", "b_many", "v_point", "v_names"})
    pWindow->AddItem(s);
  UpdateAndWait(pWindow); // the first update in a frame rebuilds the rows
  CTreeView* pView = pWindow->GetTreeView();
  for (const char* s : {"b_many", "v_point"})
    pView->expand(pWindow->MapToView(RowOf(pWindow, s)));
  pView->setSortingEnabled(true); // the watch window lists in the order typed; sort it here

  QStringList Elements; // b_many's first elements in index order
  for (int i = 0; i < 12; ++i)
    Elements << QString("b_many/[%1]").arg(i);
  struct SORT_CASE {
    Qt::SortOrder Order;
    QStringList Expect;
  };
  const SORT_CASE aSorts[] = {
      {Qt::DescendingOrder,
       QStringList{"v_point", "v_point/y", "v_point/x", "v_names", "v_int", "b_many"} + Elements +
           QStringList{""}},
      {Qt::AscendingOrder,
       QStringList{"b_many"} + Elements +
           QStringList{"v_int", "v_names", "v_point", "v_point/x", "v_point/y", ""}},
  };
  for (const SORT_CASE& c : aSorts) {
    SCOPED_TRACE(c.Order);
    pView->sortByColumn(SYMCOL_NAME, c.Order);
    EXPECT_EQ(c.Expect.join(" | ").toStdString(), _Shown(pView).join(" | ").toStdString());
  }

  pView->sortByColumn(SYMCOL_NAME, Qt::DescendingOrder);
  struct FILTER_CASE {
    const char* sFilter;
    QStringList Expect; // sorted descending by name
  };
  const FILTER_CASE aFilters[] = {
      {"V_", {"v_point", "v_point/y", "v_point/x", "v_names", "v_int", ""}},
      {"*x", {"v_point", "v_point/x", ""}},
      // The first element of b_many matches, the rest have no verdict and stay; v_names has
      // no element rows before it is expanded.
      {"[0]", QStringList{"b_many"} + Elements + QStringList{""}},
      {"[1]", {""}}, // b_many fails, and of its elements only the first is tested
      {"*", QStringList{"v_point", "v_point/y", "v_point/x", "v_names", "v_int", "b_many"} +
                Elements + QStringList{""}},
  };
  for (const FILTER_CASE& c : aFilters) {
    SCOPED_TRACE(c.sFilter);
    pProxy->SetColumnFilter(SYMCOL_NAME, c.sFilter);
    pProxy->InvalidateFilter();
    EXPECT_EQ(c.Expect.join(" | ").toStdString(), _Shown(pView).join(" | ").toStdString());
  }
}

// Child row 512 of a watched 1000-element array, the member-limit row under the default limit
// of 512: across the row the view shows the limit text, drawn from the name column on, and no
// cell text of its own; row 511 shows its name.
TEST_P(WatchWindowTest, TheMemberLimitRowShowsOnlyTheLimitText) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  ASSERT_EQ(512, SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS));
  pWindow->AddItem("b_many");
  UpdateAndWait(pWindow);
  CTreeView* pView = pWindow->GetTreeView();
  const QModelIndex Many = pWindow->MapToView(RowOf(pWindow, "b_many"));
  pView->expand(Many);
  const QModelIndex Limit = pView->model()->index(512, 0, Many);
  ASSERT_TRUE(Limit.isValid());
  pView->scrollTo(Limit);
  UpdateAndWait(pWindow);
  QApplication::processEvents();
  QImage Image(pView->viewport()->size(), QImage::Format_ARGB32);
  Image.fill(Qt::transparent);
  pView->viewport()->render(&Image);

  // The same text drawn alone in the same place, font and colour over the row's background,
  // which the row's first pixel row inside the grid lines shows (cells and the empty viewport
  // right of them differ).
  const QRect Row = pView->visualRect(Limit);
  const QRect Inside(Row.left(), Row.top(), pView->viewport()->width() - Row.left(),
                     Row.height() - 1); // inside the grid lines
  ASSERT_TRUE(pView->viewport()->rect().contains(Inside));
  QImage Expect = Image.copy();
  {
    QPainter Painter(&Expect);
    for (int x = Inside.left(); x <= Inside.right(); ++x)
      Painter.fillRect(QRect(x, Inside.top(), 1, Inside.height()),
                       Image.pixelColor(x, Inside.top()));
    Painter.setFont(pView->viewport()->font());
    Painter.setPen(GetTextColor(false));
    Painter.drawText(QRect(Row.left(), Row.top(), 10000, Row.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     " <member display limited by user preference>");
  }
  int Differ = 0, Ink = 0;
  for (int y = Inside.top(); y <= Inside.bottom(); ++y) {
    for (int x = Inside.left(); x <= Inside.right(); ++x) {
      Differ += Image.pixel(x, y) != Expect.pixel(x, y) ? 1 : 0;
      Ink += Expect.pixelColor(x, y).lightness() < 200 ? 1 : 0;
    }
  }
  EXPECT_GT(Ink, 100) << "the limit text is drawn";
  EXPECT_EQ(0, Differ) << "the limit row shows the limit text and nothing else";
  // The row above is an ordinary element with its name.
  EXPECT_EQ("[511]", pView->model()->index(511, 0, Many).data().toString());
  EXPECT_EQ(513, pView->model()->rowCount(Many));
}

// The window on a real X server beside a stand-in of the source window: the picture is kept
// and the rows it shows are read back from the model.
TEST_P(WatchWindowTest, ScreenshotShowsTheRows) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs under Xvfb";
  TEST_PinLook();
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  auto* pSource = new QLabel("Source", &Main);
  Main.setCentralWidget(pSource);
  CWatchWindow* pWindow = AddWindow();
  Show();
  for (const char* s : {"v_int", "v_point", "v_names[0]", "v_list->next->value"})
    pWindow->AddItem(s);
  UpdateAndWait(pWindow); // the first update in a frame rebuilds the rows
  pWindow->GetTreeView()->expand(pWindow->MapToView(RowOf(pWindow, "v_point")));
  UpdateAndWait(pWindow);
  QApplication::processEvents();
  const QImage Shot = Main.grab().toImage();
  EXPECT_FALSE(TEST_SaveScreenshot(Shot, QString("watch_window_") + GetParam()).isEmpty());
  EXPECT_TRUE(pWindow->isVisible());
  EXPECT_TRUE(pWindow->GetTreeView()->isVisible());
  // The rows in the viewport, as the model gives them.
  QStringList Names;
  for (const QModelIndex& Row : GetVisibleRowIndexes(pWindow->GetTreeView(), 0))
    Names << Row.data(Qt::DisplayRole).toString();
  EXPECT_EQ(QStringList({"v_int", "v_point", "x", "y", "v_names[0]", "v_list->next->value", ""}),
            Names);
  const QModelIndex Value = RowOf(pWindow, "v_int").sibling(0, SYMCOL_VALUE);
  EXPECT_FALSE(Value.data(Qt::DisplayRole).toString().isEmpty());
}

// Locals whose location has no pieces at -O2: the loop counter, optimised out, and the double
// known only as a constant. Their rows are valid at once with an empty and the constant's
// value, as gdb prints them, and the update asks the probe for nothing.
TEST_P(WatchWindowTest, LocationsWithoutPiecesAreNeverRead) {
  if (!QString(GetParam()).contains("O2")) GTEST_SKIP() << "every local has a location at -O0";
  ORACLE_SKIP_WITHOUT_TOOLS();
  CWatchWindow* pWindow = AddWindow();
  Show();
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  pWindow->AddItem("i");
  pWindow->AddItem("d");
  UpdateAndWait(pWindow); // the first update in a frame rebuilds the rows
  for (int Row = 0; Row < 2; ++Row)
    ASSERT_EQ(0u, pModel->GetRoot(Row)->GetDataLocation().NumPieces) << Row;
  MEMCACHE_API.InvalidateAll();
  pWindow->InvalidateItemStates();
  CProbeRecorder Recorder;
  UpdateAndWait(pWindow);
  int Reads = 0;
  for (const std::string& Call : Recorder.Calls())
    Reads += QString::fromStdString(Call).contains("Read") ? 1 : 0;
  EXPECT_EQ(0, Reads) << testing::PrintToString(Recorder.Calls());
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, ORACLE_InspectLocation(), {"print i", "print d"}, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(2, Replies.size());
  EXPECT_EQ("<optimized out>", ORACLE_PrintValue(Replies[0].Output));
  EXPECT_EQ(SYMVAL_VALID, pModel->index(0, 0).data(ROLE_UPDATE_STATE).toInt());
  EXPECT_EQ(ORACLE_PrintValue(Replies[0].Output), pModel->index(0, SYMCOL_VALUE).data().toString());
  EXPECT_EQ(SYMVAL_VALID, pModel->index(1, 0).data(ROLE_UPDATE_STATE).toInt());
  EXPECT_EQ(ORACLE_PrintValue(Replies[1].Output), pModel->index(1, SYMCOL_VALUE).data().toString());
}

// The window on the C++ firmware stopped at main, where its class objects are set.
// The table action of an object name.
QAction* _Table(const char* sName) {
  return ACTION_GetQAction(ACTION_FindByObjectName(sName));
}

bool _CanSampleV(const QString& Expr) {
  return Expr.startsWith("v_");
}

// The language rules of the symbols windows: the Access column offered and shown, and the
// member-function toggle, for C++ programs only, on a window made before and one told after.
void _ExpectLanguageRules(CWatchWindow* pWindow, bool Cpp) {
  auto* pHeader = qobject_cast<CTableHeader*>(pWindow->GetHeader());
  ASSERT_NE(nullptr, pHeader);
  const ELF_SRC_LANG aLang[] = {ELF_SRC_LANG_C, ELF_SRC_LANG_CPP, ELF_SRC_LANG_NONE,
                                (ELF_SRC_LANG)ELF_GetSrcLang()};
  for (ELF_SRC_LANG Lang : aLang) {
    SCOPED_TRACE(testing::Message() << "language " << (int)Lang);
    pWindow->SetSrcLanguage(Lang);
    EXPECT_EQ(Lang == ELF_SRC_LANG_CPP, pHeader->IsColumnAvailable(SYMCOL_ACCESS));
    EXPECT_EQ(Lang != ELF_SRC_LANG_CPP, pWindow->GetTreeView()->isColumnHidden(SYMCOL_ACCESS));
  }
  for (int Hide : {0, 1, 0}) {
    SYSVAR_SetInt(PREF_HIDE_MEMBER_FUNCS, Hide);
    pWindow->UpdateActions();
    EXPECT_EQ(Cpp, pWindow->pActionShowMemberFuncs->isVisible());
    EXPECT_EQ(Cpp, pWindow->pActionShowMemberFuncs->isEnabled());
    EXPECT_EQ(Hide == 0, pWindow->pActionShowMemberFuncs->isChecked());
  }
  SYSVAR_ResetToDefault(PREF_HIDE_MEMBER_FUNCS);
}

class WatchCppTest : public WatchWindowTest {
protected:
  void SetUp() override {
    Elf = ORACLE_Firmware(GetParam());
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
    ASSERT_TRUE(EXPRTARGET_RunTo("main", &Why)) << Why.toStdString();
    pCurrent = this;
    CONSOLE_SetAddTextFunc(_AddText);
    Main.setCentralWidget(new QWidget(&Main));
    Host.pMain = &Main;
  }
};

// A class object, the same through a pointer that shares its row with the object, and an
// element of an array of them: with member functions hidden their rows leave the view, the
// data members stay; shown again they come back.
TEST_P(WatchCppTest, HiddenMemberFunctionsLeaveTheView) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  QAbstractItemModelTester ProxyTester(pWindow->GetProxy(),
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  const char* const asWatched[] = {"g_counter", "&g_counter", "g_counters[1]"};
  for (const char* s : asWatched)
    pWindow->AddItem(s);
  UpdateAndWait(pWindow);
  CTreeView* pView = pWindow->GetTreeView();
  for (const char* s : asWatched)
    pView->expand(pWindow->MapToView(RowOf(pWindow, s)));
  auto Children = [&](const char* s) {
    QStringList Names;
    const QModelIndex Parent = pWindow->MapToView(RowOf(pWindow, s));
    for (int Row = 0; Row < pView->model()->rowCount(Parent); ++Row)
      Names << pView->model()->index(Row, 0, Parent).data().toString();
    // A member function's row names it with its class and parameters.
    Names.replaceInStrings(QRegularExpression("^counter::add\\(.*\\)$"), "add");
    return Names;
  };
  struct CASE {
    int Hide;
    QStringList Expect;
  };
  const CASE aCase[] = {
      {0, {"add", "total", "step"}}, {1, {"total", "step"}}, {0, {"add", "total", "step"}}};
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.Hide);
    // The preference as the main window passes a change on to its windows.
    SYSVAR_SetInt(PREF_HIDE_MEMBER_FUNCS, c.Hide);
    pWindow->SetPreference(PREF_HIDE_MEMBER_FUNCS, c.Hide);
    for (const char* s : asWatched) {
      QStringList Got = Children(s);
      Got.sort();
      QStringList Expect = c.Expect;
      Expect.sort();
      EXPECT_EQ(Expect, Got) << s;
    }
  }
  SYSVAR_ResetToDefault(PREF_HIDE_MEMBER_FUNCS);
}

TEST_P(WatchCppTest, TheAccessColumnAndMemberFunctionsFollowTheLanguage) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  _ExpectLanguageRules(pWindow, true);
  // A window made while a C++ program is loaded offers the Access column from the start.
  CWatchWindow* pSecond = AddWindow();
  auto* pHeader = qobject_cast<CTableHeader*>(pSecond->GetHeader());
  ASSERT_NE(nullptr, pHeader);
  EXPECT_TRUE(pHeader->IsColumnAvailable(SYMCOL_ACCESS));
}

// The base's click, activation, drag and action rules through the real view: a click
// announces the item's symbol (and no instruction), the add-entry row none; activation shows
// the source only from a cell that is neither the value nor editable; a name cell drags the
// full expression, other cells their text; the data-graph entry follows the installed sampling
// test once the main window is complete; the code breakpoint entries hide while the window has
// the focus.
TEST_P(WatchWindowTest, ClicksActivationDragsAndActionRules) {
  CWatchWindow* pWindow = AddWindow();
  Show();
  WATCH_TESTERS Testers(pWindow);
  _ExpectLanguageRules(pWindow, false);
  pWindow->AddItem("v_point");
  pWindow->AddItem("v_int");
  UpdateAndWait(pWindow);
  CTreeView* pView = pWindow->GetTreeView();
  const QModelIndex Point = RowOf(pWindow, "v_point");
  pView->expand(pWindow->MapToView(Point));
  UpdateAndWait(pWindow);
  CWatchDataModel* pModel = pWindow->GetWatchModel();
  const QModelIndex PointY = pModel->index(1, 0, Point);
  const QModelIndex Entry = pModel->index(pModel->rowCount() - 1, 0);
  ASSERT_TRUE(Entry.data(ROLE_ENTRY_ROW).toBool());

  // Clicks.
  QSignalSpy Symbols(pWindow, &CWindow::SymbolSelected);
  QSignalSpy Insts(pWindow, &CWindow::InstSelected);
  struct CLICK {
    QModelIndex Item;
    U64 Symbol;  // announced
    int NumInst; // instruction announcements
  };
  const CLICK aClick[] = {
      {Point, pModel->SymbolOf(Point)->GetSerial(), 1},
      {PointY, pModel->SymbolOf(PointY)->GetSerial(), 1},
      {Entry, 0, 0},
  };
  for (const CLICK& c : aClick) {
    SCOPED_TRACE(c.Item.data().toString().toStdString());
    Symbols.clear();
    Insts.clear();
    const QRect Cell =
        pView->visualRect(pWindow->MapToView(c.Item.siblingAtColumn(SYMCOL_LOCATION)));
    ASSERT_TRUE(Cell.isValid());
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
    ASSERT_EQ(1, Symbols.count());
    EXPECT_EQ(c.Symbol, Symbols[0][0].toULongLong());
    ASSERT_EQ(c.NumInst, Insts.count());
    if (c.NumInst) {
      EXPECT_EQ(~0ull, Insts[0][0].toULongLong());
    }
  }

  // Activation: Show.Source from a cell that is neither the value nor editable.
  QAction* pShowSource = _Table("actionShowSource");
  ASSERT_NE(nullptr, pShowSource);
  pShowSource->setEnabled(true);
  QSignalSpy Shown(pShowSource, &QAction::triggered);
  struct ACTIVATE {
    QModelIndex Cell;
    int NumShown;
  };
  const ACTIVATE aActivate[] = {
      {PointY.siblingAtColumn(SYMCOL_LOCATION), 1},
      {PointY.siblingAtColumn(SYMCOL_VALUE), 0},
      {Point.siblingAtColumn(SYMCOL_NAME), 0}, // the expression is edited in place
  };
  for (const ACTIVATE& a : aActivate) {
    SCOPED_TRACE(a.Cell.column());
    Shown.clear();
    pWindow->OnItemActivated(a.Cell);
    EXPECT_EQ(a.NumShown, Shown.count());
  }
  // By double click, as a user does.
  Shown.clear();
  const QRect Location =
      pView->visualRect(pWindow->MapToView(PointY.siblingAtColumn(SYMCOL_LOCATION)));
  QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, Location.center());
  EXPECT_EQ(1, Shown.count());

  // Drags.
  struct DRAG {
    QModelIndex Cell;
    QString Text; // the mime text; empty: no drag
  };
  const DRAG aDrag[] = {
      {PointY, pModel->SymbolOf(PointY)->GetExpression()},
      {Point, "v_point"},
      {PointY.siblingAtColumn(SYMCOL_VALUE),
       PointY.siblingAtColumn(SYMCOL_VALUE).data().toString()},
      {QModelIndex(), QString()},
  };
  for (const DRAG& d : aDrag) {
    SCOPED_TRACE(d.Text.toStdString());
    std::unique_ptr<QDrag> pDrag(pWindow->CreateDrag(pWindow->MapToView(d.Cell)));
    if (d.Text.isEmpty()) {
      EXPECT_EQ(nullptr, pDrag);
      continue;
    }
    ASSERT_NE(nullptr, pDrag);
    EXPECT_EQ(d.Text.toStdString(), pDrag->mimeData()->text().toStdString());
    EXPECT_FALSE(pDrag->pixmap().isNull());
  }
  EXPECT_TRUE(pModel->SymbolOf(PointY)->GetExpression().contains("v_point"));

  // The data-graph entry and the code breakpoint entries.
  QAction* pGraph = _Table("actionDataGraphAdd");
  QAction* pBPSet = _Table("actionBPSet");
  ASSERT_NE(nullptr, pGraph);
  ASSERT_NE(nullptr, pBPSet);
  struct RULE {
    bool GuiComplete; // the main window finished its set-up
    bool Sampler;     // a sampling test installed (it samples the "v_" names)
    const char* sArg; // DataGraph.Add's argument
    bool Graph;       // the entry shows
  };
  const RULE aRule[] = {
      {false, false, "v_int", true}, {false, true, "w", true}, {true, false, "v_int", false},
      {true, true, "v_int", true},   {true, true, "x", false},
  };
  for (const RULE& r : aRule) {
    SCOPED_TRACE(testing::Message() << r.GuiComplete << r.Sampler << r.sArg);
    if (r.GuiComplete) pWindow->OnGuiInitComplete();
    CSymbolsWindow::SetCanSampleTest(r.Sampler ? _CanSampleV : nullptr);
    ACTION_SetArgVariants(ACTION_FindByObjectName("actionDataGraphAdd"), r.sArg);
    pWindow->UpdateActions();
    EXPECT_EQ(r.Graph, pGraph->isVisible());
  }
  CSymbolsWindow::SetCanSampleTest(nullptr);
  EXPECT_TRUE(pWindow->actions().contains(pGraph)); // its shortcut works in the window
  EXPECT_TRUE(pWindow->pActionRemove->isVisible() && pWindow->pActionRemove->isEnabled());
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  QLineEdit Elsewhere(Main.centralWidget());
  Elsewhere.show();
  for (bool Focus : {false, true, false}) {
    SCOPED_TRACE(Focus);
    pBPSet->setVisible(true);
    if (Focus)
      pView->setFocus();
    else
      Elsewhere.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->HasFocus() == Focus; }, 5000));
    pWindow->UpdateActions();
    EXPECT_EQ(!Focus, pBPSet->isVisible());
  }
  EXPECT_FALSE(_Table("actionBPClear")->isVisible());
  _Table("actionBPClear")->setVisible(true);
}

INSTANTIATE_TEST_SUITE_P(Firmware, WatchCppTest, ::testing::Values("cpp_m3_O0.elf"),
                         [](const auto&) { return std::string("O0"); });

INSTANTIATE_TEST_SUITE_P(Firmware, WatchWindowTest,
                         ::testing::Values("values_m3_O0.elf", "values_m3_O2.elf"),
                         [](const auto& Info) {
                           return std::string(Info.param).find("O2") != std::string::npos
                                      ? std::string("O2")
                                      : std::string("O0");
                         });

} // namespace

// The RTOS window driven by RTOS scripts through the Threads host object, without a target:
// the task views, the refresh's active row, the task records, the state icons of the task
// model, the Threads functions' edge cases and reports, and the context menu; the models under
// QAbstractItemModelTester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/hostif.h"
#include "core/log.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/windows/breakpoints/CBreakpoint.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptClass.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/CRTOSWindow.h"
#include "plugins/CTaskDataModel.h"
#include "plugins/osplugin.h"
#include "plugins/taskstate.h"
#include "tests/plugins/plugin_test_log.h"
#include "tests/support/test_app.h"
#include "tests/support/test_menu.h"

namespace {

std::string _J(const QStringList& Lines) {
  return Lines.join('\n').toStdString();
}

class RtosWindowTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    TEST_App("plugins_rtoswindow_test");
    APP_SetGuiThread();
  }
  void SetUp() override {
    ASSERT_TRUE(m_Log.IsOpen());
    CJavaScriptManager::SetEngine(nullptr);
    SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
    Dock = std::make_unique<QWidget>();
    pWindow = CRTOSWindow::Create(Dock.get());
    pWindow->resize(500, 300);
    Dock->show();
    pWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
  }
  void TearDown() override {
    aTesters.clear();
    CJavaScriptManager::GetInstance()->UnloadAll();
    Dock.reset();
    EXPECT_EQ(CRTOSWindow::GetInstance(), nullptr);
  }
  // Loads the text as a script of the kind.
  CJavaScript* Load(const QString& Text, int Type = JS_TYPE_RTOS) {
    const QString Path = m_Dir.filePath(QString("rtos%1.js").arg(++m_Files));
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly)) return nullptr;
    File.write(Text.toUtf8());
    File.close();
    if (CJavaScriptManager::GetInstance()->LoadScript(Type, Path) != 0) {
      ADD_FAILURE() << _J(m_Log.NewLines());
      return nullptr;
    }
    m_Log.NewLines();
    return CJavaScriptManager::GetInstance()->GetScript(Path);
  }
  // Evaluates a text in the script: the value as the script's String gives it.
  QString Eval(CJavaScript* pScript, const QString& Text) {
    ESCompletion C{};
    if (pScript->EvalText("String(" + Text + ")\n", &C) != 0) return "<error>";
    return pScript->GetContext()->toString(C.value);
  }
  void Watch() {
    CPluginDataModel* pModel = pWindow->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    aTesters.push_back(std::make_unique<QAbstractItemModelTester>(
        pModel, QAbstractItemModelTester::FailureReportingMode::Fatal));
    aTesters.push_back(std::make_unique<QAbstractItemModelTester>(
        pWindow->GetCurrentView()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
  }
  QList<QStringList> Rows() {
    QList<QStringList> Rows;
    for (int r = 0; r < pWindow->GetRowCount(); r++) {
      QStringList Row;
      for (int c = 0; c < pWindow->GetColumnCount(); c++)
        Row << pWindow->GetCellText(r, c);
      Rows << Row;
    }
    return Rows;
  }
  QStringList Headers() {
    QStringList Names;
    CPluginDataModel* pModel = pWindow->GetCurrentModel();
    for (int c = 0; pModel != nullptr && c < pModel->columnCount(); c++)
      Names << pModel->headerData(c, Qt::Horizontal).toString();
    return Names;
  }

  QTemporaryDir m_Dir;
  int m_Files = 0;
  CPluginTestLog m_Log;
  std::unique_ptr<QWidget> Dock;
  CRTOSWindow* pWindow = nullptr;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> aTesters;
};

// The three tasks of the fixture's shape, the second given an undefined context.
const char* const _sThreeTasks = R"(
function init() { return 0; }
function getOSName() { return "Three"; }
function update() {
  Threads.clear();
  Threads.setColumns("Name", "ID", "Priority", "State");
  Threads.add("counter", "20001A00", 2, "Waiting", 7);
  Threads.add("worker", "xyz", 10, "Running", undefined);
  Threads.add("idle", "0", 1, "Ready", [1, 2, 3]);
  return 0;
}
function getregs(h) { return [h, h + 1]; }
)";

} // namespace

// Views: the task list made by the first column, the default columns of a queue, a view made
// twice; the name without a plug-in and with a script; task records and rows by name.
TEST_F(RtosWindowTest, ViewsRecordsAndName) {
  EXPECT_EQ(pWindow->GetName(), "RTOS");
  EXPECT_EQ(pWindow->GetViewCount(), 0);
  EXPECT_EQ(pWindow->GetTaskListView(), nullptr);
  EXPECT_EQ(pWindow->AddColumn("Name"), 0);
  ASSERT_NE(pWindow->GetView("Task List"), nullptr);
  EXPECT_TRUE(pWindow->IsViewVisible("Task List"));
  EXPECT_EQ(pWindow->GetTaskListView(), pWindow->GetView("Task List"));
  auto* pTaskModel = qobject_cast<CTaskDataModel*>(pWindow->GetModel("Task List"));
  ASSERT_NE(pTaskModel, nullptr);
  EXPECT_EQ(pTaskModel->GetStateColouring(), 1);
  ASSERT_EQ(pTaskModel->GetColorRules().size(), 4);
  EXPECT_EQ(pTaskModel->GetColorRules()[2].pattern(), "Running|Executing");
  EXPECT_EQ(Headers(), QStringList({"Name"}));

  EXPECT_EQ(pWindow->AddView("Queues", true), 0);
  Watch();
  EXPECT_FALSE(pWindow->IsViewVisible("Queues")); // hidden until shown
  EXPECT_EQ(Headers(), QStringList({"Name", "Priority", "State"}));
  CPluginDataModel* pQueues = pWindow->GetModel("Queues");
  EXPECT_TRUE(pQueues->IsSortByNumber(1));
  EXPECT_FALSE(pQueues->IsSortByNumber(0));
  EXPECT_EQ(qobject_cast<CTaskDataModel*>(pQueues)->GetStateColouring(), 0);
  pWindow->SetCurrentView("Task List");
  EXPECT_EQ(pWindow->AddView("Queues", true), -1);
  EXPECT_EQ(pWindow->GetCurrentView(), pWindow->GetView("Queues"));
  EXPECT_EQ(Headers(), QStringList({"Name", "Priority", "State"}));

  // Task records of the script's rows.
  aTesters.clear();
  pWindow->RemoveViews();
  CJavaScript* pScript = Load(_sThreeTasks);
  ASSERT_NE(pScript, nullptr);
  EXPECT_EQ(pWindow->GetName(), "Three");
  pWindow->Refresh(true);
  EXPECT_EQ(pWindow->GetIdColumn(), 1);
  EXPECT_EQ(pWindow->GetNameColumn(), 0);
  EXPECT_EQ(pWindow->GetStateColumn(), 3);
  const struct {
    int Row;
    U32 Id;
    int Handle;
    const char* sName;
    const char* sState;
  } aRows[] = {
      {0, 0x20001A00, 7, "counter", "Waiting"},
      {1, 2, -1, "worker", "Running"}, // "xyz" is no number: row + 1
      {2, 0, 0, "idle", "Ready"},      // no handle recorded for a register list
      {5, 6, 0, "", ""},               // outside the table
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.Row);
    const CRTOSWindow::TASK_INFO Info = pWindow->GetTaskInfo(Row.Row);
    EXPECT_EQ(Info.Id, Row.Id);
    EXPECT_EQ(Info.Handle, Row.Handle);
    EXPECT_EQ(Info.Name, Row.sName);
    EXPECT_EQ(Info.State, Row.sState);
  }
  EXPECT_EQ(pWindow->FindTaskRow("idle"), 2);
  EXPECT_EQ(pWindow->FindTaskRow("Idle"), 0); // names compare exactly
  EXPECT_EQ(pWindow->FindTaskRow("nobody"), 0);

  // The breakpoints' task list answers from the window.
  const BP_TASK_LIST* pList = CBreakpoint::GetTaskList();
  ASSERT_NE(pList, nullptr);
  EXPECT_EQ(pList->pfGetActiveTaskId(), 2u);
  EXPECT_EQ(pList->pfGetTaskCount(), 3);
  EXPECT_EQ(pList->pfGetTaskRowName(2), "idle");
  EXPECT_EQ(pList->pfGetTaskRowId(0), 0x20001A00u);
  EXPECT_EQ(pList->pfFindTaskRow("worker"), 1);
}

// The active row after a refresh: from the handles, from a running state in any letter case,
// none; the selected row follows and is the view's current row.
TEST_F(RtosWindowTest, ActiveRowOfARefresh) {
  const struct {
    const char* sWhat;
    const char* sAdds; // the update's Threads.add calls
    int Active;
  } aRows[] = {
      {"second undefined", "add('a',1,'Ready',5); add('b',2,'Ready',undefined); add('c',3,'x',6);",
       1},
      {"handles 0 and -1, smallest", "add('a',1,'Ready',4); add('b',2,'x',0); add('c',3,'x');", 1},
      {"running in lower case",
       "add('a',1,'Ready',4); add('b',2,'Ready',5); add('c',3,'running',6);", 2},
      {"executing", "add('a',1,'EXECUTING',4); add('b',2,'Running',5);", 0},
      {"no running state", "add('a',1,'Ready',4); add('b',2,'Waiting',5);", -1},
      {"no rows", "", -1},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sWhat);
    CJavaScriptManager::GetInstance()->UnloadAll();
    pWindow->RemoveViews();
    QString Adds = Row.sAdds;
    Adds.replace("add(", "Threads.add(");
    CJavaScript* pScript =
        Load(QString("function init() {}\nfunction update() { Threads.clear(); "
                     "Threads.setColumns('Name', 'Priority', 'State'); %1 return 0; }\n")
                 .arg(Adds));
    ASSERT_NE(pScript, nullptr);
    pWindow->Refresh(true);
    EXPECT_EQ(pWindow->GetActiveRow(), Row.Active);
    EXPECT_EQ(pWindow->GetSelectedRow(), Row.Active);
    CTreeView* pView = pWindow->GetTaskListView();
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->currentIndex().row(), Row.Active);
  }
}

// The state icons of the task model: squares in the State cell by the default rules in any
// letter case, the arrow of the selected row, no icons without colouring, a colour change,
// and three patterns of setColor leaving rule 3 empty.
TEST_F(RtosWindowTest, StateIcons) {
  CJavaScript* pScript = Load(R"(
function init() {}
function update() {
  Threads.clear();
  Threads.setColumns("Name", "State");
  Threads.add("a", "Ready", 1);
  Threads.add("b", "Executing", 2);
  Threads.add("c", "Waiting for event", 3);
  Threads.add("d", "Suspended", 4);
  Threads.add("e", "RUNNING", 5);
  return 0;
}
)");
  ASSERT_NE(pScript, nullptr);
  pWindow->Refresh(true);
  Watch();
  auto* pModel = qobject_cast<CTaskDataModel*>(pWindow->GetModel("Task List"));
  ASSERT_NE(pModel, nullptr);
  ASSERT_EQ(pWindow->GetActiveRow(), 1);
  auto Key = [](TASKSTATE_KIND Kind, bool Arrow) {
    return TASKSTATE_GetIcon(Kind, Arrow).cacheKey();
  };
  const TASKSTATE_KIND aWant[] = {TASKSTATE_READY, TASKSTATE_RUNNING, TASKSTATE_WAITING,
                                  TASKSTATE_OTHER, TASKSTATE_RUNNING};
  for (int r = 0; r < 5; r++) {
    SCOPED_TRACE(r);
    EXPECT_EQ(pModel->GetCellIcon(r, 1).cacheKey(), Key(aWant[r], false));
    const QPixmap Shown = pModel->data(pModel->index(r, 1), Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(Shown.cacheKey(), Key(aWant[r], false));
    // Column 0: the arrow of its state on the selected row only.
    if (r == pWindow->GetSelectedRow())
      EXPECT_EQ(pModel->GetCellIcon(r, 0).cacheKey(), Key(aWant[r], true));
    else
      EXPECT_TRUE(pModel->GetCellIcon(r, 0).isNull());
  }
  // A changed running colour reaches the squares through the window's colour handler.
  const QColor Old = GetAppColor(COLOR_PC_ACTIVE);
  QColor New = QColor::fromRgba(0xff2040c0);
  SetAppColor(COLOR_PC_ACTIVE, New, false);
  pWindow->SetColor(COLOR_PC_ACTIVE, New);
  EXPECT_EQ(pModel->GetCellIcon(1, 1).toImage().pixel(8, 8), 0xff2040c0u);
  SetAppColor(COLOR_PC_ACTIVE, Old, false);
  pWindow->SetColor(COLOR_PC_ACTIVE, New);
  EXPECT_EQ(pModel->GetCellIcon(1, 1).toImage().pixel(8, 8), 0xff77ff6du);

  // Three patterns: a text that is neither ready nor running is waiting.
  EXPECT_EQ(Eval(pScript, "Threads.setColor('State', 'Ready', 'Running')"), "State");
  ASSERT_EQ(pModel->GetColorRules().size(), 3);
  EXPECT_EQ(pModel->GetCellIcon(3, 1).cacheKey(), Key(TASKSTATE_WAITING, false));
  EXPECT_EQ(pModel->GetCellIcon(0, 1).cacheKey(), Key(TASKSTATE_READY, false));

  // A view without colouring shows no state icons.
  ASSERT_EQ(pWindow->AddView("Plain", true), 0);
  pWindow->AddRow();
  pWindow->SetValue(0, 2, "Running");
  EXPECT_TRUE(pWindow->GetModel("Plain")->GetCellIcon(0, 2).isNull());
  EXPECT_TRUE(pWindow->GetModel("Plain")->GetCellIcon(0, 0).isNull());
}

// The Threads functions' edge cases: what each call yields, reports and leaves in the window.
TEST_F(RtosWindowTest, ThreadsEdgeCases) {
  CJavaScript* pScript = Load("function init() {}\n");
  ASSERT_NE(pScript, nullptr);
  auto* pClass =
      static_cast<CJavaScriptThreadsClass*>(pScript->GetClass(CJavaScript::CLASS_THREADS));
  ASSERT_NE(pClass, nullptr);
  const struct {
    const char* sCall;
    const char* sResult;  // String() of the call's value
    const char* sLogged;  // the one report; null: none
    const char* sRows;    // the current view's rows afterwards, "|" between rows, "," cells
    const char* sHeaders; // the current view's headers afterwards
  } aRows[] = {
      {"Threads.setColumns('Name', 'Priority', 'State')", "Name", nullptr, "",
       "Name,Priority,State"},
      {"Threads.add('t0', 3, 'Ready', undefined)", "t0", nullptr, "t0,3,Ready",
       "Name,Priority,State"},
      {"Threads.add('t1', 4, 'Ready', [1, 2, 3])", "t1", nullptr, "t0,3,Ready|t1,4,Ready",
       "Name,Priority,State"},
      {"Threads.add('t2', 5, 'Ready', true)", "t2", "function argument 3 has invalid type BOOL",
       "t0,3,Ready|t1,4,Ready", "Name,Priority,State"},
      {"Threads.add('t2', 5, 'Ready')", "t2", "function argument 2 has invalid type STRING",
       "t0,3,Ready|t1,4,Ready", "Name,Priority,State"},
      {"Threads.add({}, 5, 'Ready', 9)", "[object Object]",
       "function argument 0 has invalid type OBJECT", "t0,3,Ready|t1,4,Ready",
       "Name,Priority,State"},
      {"Threads.add('t2', 5, 'Ready', null)", "t2", nullptr, "t0,3,Ready|t1,4,Ready|t2,5,Ready",
       "Name,Priority,State"},
      // An object that is no array: the engine's conversion throws, no row is added.
      {"Threads.add('t3', 6, 'Ready', {})", "<error>", "array argument expected",
       "t0,3,Ready|t1,4,Ready|t2,5,Ready", "Name,Priority,State"},
      {"Threads.add2('Nope', 'x')", "Nope", "invalid function argument Nope",
       "t0,3,Ready|t1,4,Ready|t2,5,Ready", "Name,Priority,State"},
      {"Threads.add2(5, 'x')", "5", "invalid number of function argument(s)",
       "t0,3,Ready|t1,4,Ready|t2,5,Ready", "Name,Priority,State"},
      {"Threads.newqueue('')", "", "empty function argument", "t0,3,Ready|t1,4,Ready|t2,5,Ready",
       "Name,Priority,State"},
      {"Threads.newqueue('Q', 1)", "Q", "invalid number of function argument(s)",
       "t0,3,Ready|t1,4,Ready|t2,5,Ready", "Name,Priority,State"},
      {"Threads.newqueue('Queues')", "Queues", nullptr, "", "Name,Priority,State"},
      {"Threads.add2('Queues', 'q1', 2, 'Full')", "Queues", nullptr, "q1,2,Full",
       "Name,Priority,State"},
      {"Threads.add2('Queues', 'q2', true)", "Queues", "function argument 2 has invalid type BOOL",
       "q1,2,Full", "Name,Priority,State"},
      {"Threads.shown('Queues')", "true", nullptr, "q1,2,Full", "Name,Priority,State"},
      {"Threads.shown('Mutexes')", "false", nullptr, "q1,2,Full", "Name,Priority,State"},
      {"Threads.shown(1)", "1", "invalid number of function argument(s)", "q1,2,Full",
       "Name,Priority,State"},
      {"Threads.setColumns2('Mutexes')", "Mutexes", "invalid number of function argument(s)", "",
       ""},
      {"Threads.setColumns2('')", "", "empty function argument", "", ""},
      {"Threads.setColumns2('Mutexes', 'Owner', 'Count')", "Mutexes", nullptr, "", "Owner,Count"},
      {"Threads.setColumns('Owner', 5)", "Owner", "function argument 1 has invalid type NUMBER", "",
       ""},
      {"Threads.setSortByNumber()", "undefined", "invalid number of function argument(s)", "", ""},
      {"Threads.setColor('State')", "State", "invalid number of function argument(s)", "", ""},
      {"Threads.setActiveTask(7)", "7", "cannot activate task with undefined handle", "", ""},
      {"Threads.setActiveTask('1')", "1", "invalid number of function argument(s)", "", ""},
      {"Threads.frobnicate", "undefined", nullptr, "", ""},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sCall);
    EXPECT_EQ(Eval(pScript, Row.sCall), Row.sResult);
    const QStringList Lines = m_Log.NewLines();
    if (Row.sLogged != nullptr)
      EXPECT_TRUE(Lines.size() == 1 && Lines[0].endsWith(Row.sLogged)) << _J(Lines);
    else
      EXPECT_TRUE(Lines.isEmpty()) << _J(Lines);
    QStringList Rows;
    for (const QStringList& Cells : this->Rows())
      Rows << Cells.join(',');
    EXPECT_EQ(Rows.join('|'), Row.sRows);
    EXPECT_EQ(Headers().join(','), Row.sHeaders);
  }
  // What add recorded: row 0 handle -1 (the window told), row 1 the list 1, 2, 3, no handle;
  // null stores nothing.
  EXPECT_EQ(pClass->GetTaskHandles(), (QMap<int, int>{{0, -1}, {2, 9}})); // 9 of the refused add
  EXPECT_EQ(pClass->GetTaskRegs().value(1), QList<int>({1, 2, 3}));
  EXPECT_FALSE(pClass->GetTaskRegs().contains(2));
  EXPECT_EQ(pWindow->GetTaskHandles().value(0), -1);
  // setActiveTask: the list of row 1; row 0's handle -1 leaves the list empty.
  pWindow->SetTaskRegs({9});
  EXPECT_EQ(Eval(pScript, "Threads.setActiveTask(1)"), "1");
  EXPECT_EQ(pWindow->GetTaskRegs(), QList<int>({1, 2, 3}));
  EXPECT_EQ(Eval(pScript, "Threads.setActiveTask(0)"), "0");
  EXPECT_TRUE(pWindow->GetTaskRegs().isEmpty());
  EXPECT_TRUE(m_Log.NewLines().isEmpty());
  // clear empties the maps and the rows; views and columns stay.
  Eval(pScript, "Threads.clear()");
  EXPECT_TRUE(pClass->GetTaskHandles().isEmpty());
  EXPECT_TRUE(pClass->GetTaskRegs().isEmpty());
  EXPECT_EQ(pWindow->GetModel("Queues")->rowCount(), 0);
  EXPECT_EQ(pWindow->GetModel("Queues")->columnCount(), 3);
  EXPECT_EQ(pWindow->GetViewCount(), 3);
}

// A number context is the row's handle; setActiveTask asks the script's getregs with it, and
// a getregs that gives no array reports and leaves the list empty.
TEST_F(RtosWindowTest, HandlesAskGetRegs) {
  CJavaScript* pScript = Load(R"(
function init() {}
function getregs(h) { return h == 5 ? [10, 11, 12] : 0; }
)");
  ASSERT_NE(pScript, nullptr);
  Eval(pScript, "Threads.setColumns('Name')");
  Eval(pScript, "Threads.add('a', 5)");
  Eval(pScript, "Threads.add('b', 6)");
  EXPECT_EQ(pWindow->GetTaskHandles(), (QMap<int, int>{{0, 5}, {1, 6}}));
  Eval(pScript, "Threads.setActiveTask(0)");
  EXPECT_EQ(pWindow->GetTaskRegs(), QList<int>({10, 11, 12}));
  m_Log.NewLines();
  Eval(pScript, "Threads.setActiveTask(1)");
  EXPECT_TRUE(pWindow->GetTaskRegs().isEmpty());
  const QStringList Lines = m_Log.NewLines();
  EXPECT_TRUE(Lines.size() == 1 &&
              Lines[0].endsWith("function return value must be a register list"))
      << _J(Lines);
}

// Threads refuses every other script kind; without the window nothing happens and nothing is
// reported, clear still empties the maps.
TEST_F(RtosWindowTest, ThreadsRefusedAndWithoutWindow) {
  CJavaScript* pSmart = Load("function init() {}\nfunction getName() { return 'S'; }\n"
                             "function getPages() { return ['P']; }\n"
                             "function getColHeaders(p) { return ['A']; }\n"
                             "function getFirstRow(p) { return undefined; }\n"
                             "function getNextRow(p) { return undefined; }\n"
                             "function onTargetChanged() { return 0; }\n",
                             JS_TYPE_SMART_VIEW);
  ASSERT_NE(pSmart, nullptr);
  const char* const asNames[] = {"clear",    "newqueue",   "newqueue2",    "add",
                                 "add2",     "setColumns", "setColumns2",  "setSortByNumber",
                                 "setColor", "shown",      "setActiveTask"};
  for (const char* sName : asNames) {
    SCOPED_TRACE(sName);
    Eval(pSmart, QString("Threads.%1('x', 'y')").arg(sName));
    const QStringList Lines = m_Log.NewLines();
    EXPECT_TRUE(
        Lines.size() == 1 &&
        Lines[0].endsWith(QString("Illegal function invoked: Threads.prototype.%1").arg(sName)))
        << _J(Lines);
  }
  EXPECT_EQ(pWindow->GetViewCount(), 0);

  CJavaScript* pScript = Load("function init() {}\n");
  ASSERT_NE(pScript, nullptr);
  Eval(pScript, "Threads.setColumns('Name')");
  Eval(pScript, "Threads.add('a', undefined)");
  Dock.reset(); // the window goes
  ASSERT_EQ(CRTOSWindow::GetInstance(), nullptr);
  EXPECT_EQ(Eval(pScript, "Threads.add('b', 3, 'x', 1)"), "b");
  EXPECT_EQ(Eval(pScript, "Threads.setColor('x')"), "x");
  EXPECT_EQ(Eval(pScript, "Threads.shown('x')"), "x");
  EXPECT_TRUE(m_Log.NewLines().isEmpty());
  auto* pClass =
      static_cast<CJavaScriptThreadsClass*>(pScript->GetClass(CJavaScript::CLASS_THREADS));
  EXPECT_EQ(pClass->GetTaskHandles().size(), 1);
  Eval(pScript, "Threads.clear()");
  EXPECT_TRUE(pClass->GetTaskHandles().isEmpty());
  EXPECT_TRUE(m_Log.NewLines().isEmpty());
}

// The context menu: Refresh alone without a script; the script's two items; the view items
// in name order, marked when visible, once there are two views; choosing one shows it.
TEST_F(RtosWindowTest, ContextMenu) {
  auto Menu = [&] {
    TEST_MENU_WATCH W;
    pWindow->OnContextMenuRequested(QPoint(10, 10));
    return W.Entries;
  };
  pWindow->AddColumn("Name");
  EXPECT_EQ(Menu(), QStringList({"&Refresh", "-"}));
  CJavaScript* pScript = Load(_sThreeTasks);
  ASSERT_NE(pScript, nullptr);
  EXPECT_EQ(Menu(), QStringList({"&Refresh", "Reload &Plugin", "&Edit Plugin", "-"}));
  pWindow->AddView("Queues", true);
  EXPECT_EQ(Menu(), QStringList({"&Refresh", "Reload &Plugin", "&Edit Plugin", "-", "Queues",
                                 "Task List"}));
  QAction Item("Queues");
  Item.setCheckable(true);
  Item.setChecked(true);
  pWindow->OnMenuActionTriggered(&Item);
  EXPECT_TRUE(pWindow->IsViewVisible("Queues"));
  pWindow->OnMenuActionTriggered(nullptr);
  // The marks read back from the menu.
  TEST_MENU_WATCH W;
  QStringList Marked;
  QTimer::singleShot(0, [&] {
    if (auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
      for (QAction* pAction : pMenu->actions())
        if (pAction->isCheckable()) Marked << pAction->text() + (pAction->isChecked() ? "*" : "");
  });
  pWindow->OnContextMenuRequested(QPoint(10, 10));
  EXPECT_EQ(Marked, QStringList({"Queues*", "Task List*"}));
}

// The native plug-in host reaches the window's table through its list-view handle.
TEST_F(RtosWindowTest, NativeListView) {
  const DEBUGGER_API* pApi = OSPLUGIN_GetDebuggerAPI();
  const uint32_t h = pApi->pfGetListViewHandle(0);
  EXPECT_EQ(h, pWindow->GetListViewHandle());
  ASSERT_NE(h, 0u);
  EXPECT_EQ(pApi->pfGetColumnCount(h), 0); // no view yet
  EXPECT_EQ(pApi->pfAddColumn(h, "Name"), 0);
  EXPECT_EQ(pApi->pfAddColumn(h, "State"), 0);
  ASSERT_NE(pWindow->GetView("Task List"), nullptr);
  Watch();
  EXPECT_EQ(pApi->pfAddRow(h), 0);
  EXPECT_EQ(pApi->pfSetValue(h, 0, 0, "main"), 0);
  EXPECT_EQ(pApi->pfSetValue(h, 0, 1, "Running"), 0);
  EXPECT_EQ(pApi->pfGetColumnCount(h), 2);
  EXPECT_EQ(pApi->pfGetRowCount(h), 1);
  EXPECT_EQ(pApi->pfGetColumnIndex(h, "state"), 1);
  char acText[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(pApi->pfGetCellText(h, 0, 1, acText, sizeof(acText)), 0);
  EXPECT_STREQ(acText, "Run");
  EXPECT_EQ(pApi->pfGetCellText(0, 0, 1, acText, sizeof(acText)), -1);
  pWindow->Refresh(true); // no plug-in: its update answers -1, the rows stay
  EXPECT_EQ(pWindow->GetActiveRow(), 0);
  EXPECT_EQ(pApi->pfClearListView(h), 0);
  EXPECT_EQ(pApi->pfGetRowCount(h), 0);
  aTesters.clear();
  Dock.reset();
  EXPECT_EQ(pApi->pfGetListViewHandle(0), 0u);
  EXPECT_EQ(pApi->pfAddRow(h), -1);
}

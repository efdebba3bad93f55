// The quick watch dialog on the values firmware stopped at the inspect line of the simulated
// target: Shift+F9 on a primed expression opens it through Watch.Quick and its value tree
// equals gdb-multiarch's print/x under QEMU; Return evaluates an edited text; the history keeps
// the newest entries; size and column widths survive a reopen, bounded by the screen.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/symbols/CQuickWatchDialog.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/support/test_app.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"

namespace {

const int _ID_WATCH_QUICK = ACTION_ID("Watch.Quick");
const QStringList _Group{"AppData", "QuickWatchDialog"};

// A row of the value tree: the C text gdb reads for it and the value shown.
struct QW_ROW {
  QString Gdb;
  QString Shown;
};

// The C text of a row: the root's text, then ".member" or "[index]" per level.
QString _GdbText(CSymbolsDataModel* pModel, const QModelIndex& Item) {
  CSymbol* pSym = pModel->SymbolOf(Item);
  if (!Item.parent().isValid()) return "(" + pSym->Name + ")";
  const QString Name = pSym->Name;
  const QString Up = _GdbText(pModel, Item.parent());
  return Name.startsWith('[') ? Up + Name.mid(Name.lastIndexOf('[')) : Up + "." + Name;
}

void _ClearSettings() {
  for (const char* sKey : {"Expressions", "Width", "Height", "ColumnSizes"})
    AppSettings::Remove(AppSettings::MakeKey(_Group, sKey));
}

} // namespace

class QuickWatchTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_symbols_quickwatch_test");
    APP_SetGuiThread();
    ACTION_InitTable();
    MSG_InitCatalogue();
  }
  void SetUp() override {
    Elf = ORACLE_Firmware("values_m3_O0.elf");
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
    ASSERT_TRUE(EXPRTARGET_RunTo(ORACLE_InspectLocation(), &Why)) << Why.toStdString();
    SYSVAR_SetInt(PREF_ASK_MAX_SYM_MEMBERS, 0);
    _ClearSettings();
  }
  void TearDown() override {
    _ClearSettings();
    EXPRTARGET_Disconnect();
    ELF_Close();
  }
  // Reads every row in view of the dialog's tree synchronously, until all are valid.
  static bool ReadAll(CQuickWatchDialog* pDialog) {
    CWatchWindow* pWatch = pDialog->GetWatchWindow();
    pWatch->SetActive(true);
    pWatch->GetSymbolsModel()->SyncRead = 1;
    // A row the dialog's own first pass asked for asynchronously waits for an answer that only
    // the device-event worker delivers, and this fixture has none: every row is read again.
    pWatch->GetSymbolsModel()->InvalidateUpdateStates();
    pWatch->OnUpdateTimerTimeout();
    return QTest::qWaitFor(
        [&] {
          pWatch->UpdateVisibleItems();
          for (const QModelIndex& Row : GetVisibleRowIndexes(pWatch->GetTreeView(), 0)) {
            const QModelIndex Item = pWatch->MapToModel(Row);
            if (pWatch->GetSymbolsModel()->SymbolOf(Item) == nullptr) continue;
            if (Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID) return false;
          }
          return true;
        },
        5000);
  }
  // The scalar rows in view, as hexadecimal values.
  static QList<QW_ROW> Scalars(CQuickWatchDialog* pDialog) {
    CWatchWindow* pWatch = pDialog->GetWatchWindow();
    CSymbolsDataModel* pModel = pWatch->GetSymbolsModel();
    pWatch->SetDisplayFormat(DISPLAY_FORMAT_HEX);
    QList<QW_ROW> List;
    for (const QModelIndex& Row : GetVisibleRowIndexes(pWatch->GetTreeView(), 0)) {
      const QModelIndex Item = pWatch->MapToModel(Row);
      CSymbol* pSym = pModel->SymbolOf(Item);
      if (pSym == nullptr || pSym->ByteSize == 0 || pSym->ByteSize > 8 ||
          pSym->Kind == TYPE_KIND_ARRAY || pSym->Kind == TYPE_KIND_STRUCT)
        continue;
      List.append({_GdbText(pModel, Item), Item.siblingAtColumn(SYMCOL_VALUE).data().toString()});
    }
    return List;
  }
  // Runs Fn on the modal quick watch dialog once it is open, then closes it by its button.
  static void WhenOpen(std::function<void(CQuickWatchDialog*)> Fn) {
    auto* pPoll = new QTimer(qApp);
    pPoll->setInterval(10);
    QObject::connect(pPoll, &QTimer::timeout, pPoll, [pPoll, Fn] {
      auto* pDialog = qobject_cast<CQuickWatchDialog*>(QApplication::activeModalWidget());
      if (pDialog == nullptr) return;
      pPoll->stop();
      pPoll->deleteLater();
      Fn(pDialog);
      QTest::mouseClick(pDialog->findChild<QPushButton*>("buttonClose"), Qt::LeftButton);
    });
    pPoll->start();
  }
  void ExpectEqualGdb(const QList<QW_ROW>& Rows, int Min) {
    ASSERT_GE(Rows.size(), Min);
    QStringList Commands;
    for (const QW_ROW& Row : Rows)
      Commands << "print/x " + Row.Gdb;
    QList<ORACLE_REPLY> Replies;
    QString Why;
    ASSERT_TRUE(ORACLE_RunGdb(Elf, ORACLE_InspectLocation(), Commands, &Replies, &Why))
        << Why.toStdString();
    ASSERT_EQ(Commands.size(), Replies.size());
    for (int i = 0; i < Rows.size(); ++i) {
      SCOPED_TRACE(Commands[i].toStdString());
      const QString Gdb = ORACLE_PrintValue(Replies[i].Output).trimmed();
      ASSERT_TRUE(Gdb.startsWith("0x")) << Replies[i].Output.toStdString();
      const QString Number = Rows[i].Shown.section(' ', 0, 0);
      EXPECT_EQ(Gdb.mid(2).toULongLong(nullptr, 16), Number.mid(2).toULongLong(nullptr, 16))
          << Rows[i].Shown.toStdString() << " vs " << Gdb.toStdString();
    }
  }
  QString Elf;
};

// Shift+F9 with an expression primed as a selection primes it opens the dialog through the
// command; its first level shows expanded, every scalar as gdb prints it; Return on an edited
// text evaluates that text and enters it in the list.
TEST_F(QuickWatchTest, ShiftF9ShowsTheValueTreeAsGdbPrintsIt) {
  QMainWindow Main;
  QAction* pAction = new QAction(&Main);
  pAction->setObjectName("actionWatchQuick");
  Main.addAction(pAction);
  QObject::connect(pAction, &QAction::triggered, &Main,
                   [&Main] { CQuickWatchDialog::RunCommand(_ID_WATCH_QUICK, &Main); });
  ACTION_LinkWidgetActions(&Main);
  ASSERT_EQ(QKeySequence("Shift+F9"), pAction->shortcut());
  Main.resize(900, 700);
  Main.show();
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  ACTION_SetArgVariants(_ID_WATCH_QUICK, "v_point");
  QList<QW_ROW> PointRows, MatrixRows;
  QStringList Items;
  bool Tested = false;
  WhenOpen([&](CQuickWatchDialog* pDialog) {
    Tested = true;
    QAbstractItemModelTester Tester(pDialog->GetWatchWindow()->GetWatchModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ("Quick Watch", pDialog->windowTitle().toStdString());
    EXPECT_EQ("v_point", pDialog->GetComboBox()->currentText().toStdString());
    // No add-entry row and no Refresh column.
    CWatchWindow* pWatch = pDialog->GetWatchWindow();
    EXPECT_EQ(1, pWatch->GetWatchModel()->rowCount());
    EXPECT_TRUE(pWatch->GetTreeView()->isColumnHidden(SYMCOL_REFRESH));
    ASSERT_TRUE(ReadAll(pDialog));
    PointRows = Scalars(pDialog);
    // An edited text and Return: evaluated at once and added to the list.
    QLineEdit* pEdit = pDialog->GetComboBox()->lineEdit();
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "v_matrix[2]");
    QTest::keyClick(pEdit, Qt::Key_Return);
    ASSERT_TRUE(ReadAll(pDialog));
    MatrixRows = Scalars(pDialog);
    for (int i = 0; i < pDialog->GetComboBox()->count(); ++i)
      Items << pDialog->GetComboBox()->itemText(i);
  });
  QTest::keyClick(&Main, Qt::Key_F9, Qt::ShiftModifier);
  ASSERT_TRUE(Tested);
  EXPECT_EQ(0, ACTION_GetResultValue(_ID_WATCH_QUICK));
  EXPECT_EQ(2, PointRows.size()); // x and y below the expanded root
  ExpectEqualGdb(PointRows, 2);
  EXPECT_EQ(4, MatrixRows.size());
  ExpectEqualGdb(MatrixRows, 4);
  EXPECT_EQ("v_matrix[2]|v_point", Items.join("|").toStdString());
  // The history starts with the expression shown last.
  EXPECT_EQ("v_matrix[2]|v_point",
            AppSettings::Value(_Group, "Expressions").toStringList().join("|").toStdString());
}

// The history keeps the 100 newest expressions, newest first; an expression already in it is
// picked, not added again; texts read back are cut to 1,000 characters.
TEST_F(QuickWatchTest, TheHistoryKeepsTheNewestHundred) {
  {
    CQuickWatchDialog Dialog;
    for (int i = 0; i < 105; ++i)
      Dialog.SetExpression(QString("v_int + %1").arg(i));
    // An expression that cannot be evaluated shows its text without value, and is kept.
    Dialog.SetExpression("no_such_symbol");
    CWatchDataModel* pModel = Dialog.GetWatchWindow()->GetWatchModel();
    ASSERT_EQ(1, pModel->rowCount());
    EXPECT_EQ("no_such_symbol", pModel->index(0, SYMCOL_NAME).data().toString().toStdString());
    EXPECT_TRUE(pModel->index(0, SYMCOL_VALUE).data().toString().isEmpty());
    EXPECT_EQ(0, Dialog.GetComboBox()->findText("no_such_symbol"));
    Dialog.SetExpression("v_int + 50"); // already there: picked
    EXPECT_EQ(100, Dialog.GetComboBox()->count());
  }
  QStringList History = AppSettings::Value(_Group, "Expressions").toStringList();
  ASSERT_EQ(100, History.size());
  EXPECT_EQ("v_int + 50", History[0].toStdString());
  EXPECT_EQ("no_such_symbol", History[1].toStdString());
  EXPECT_EQ("v_int + 104", History[2].toStdString());
  EXPECT_FALSE(History.contains("v_int + 5")); // the six oldest left
  EXPECT_TRUE(History.contains("v_int + 6"));
  EXPECT_EQ(1, History.count("v_int + 50"));
  // Outside input: 150 entries, one of 5,000 characters.
  QStringList Stored;
  for (int i = 0; i < 150; ++i)
    Stored << QString("v_int + %1").arg(i);
  Stored[0] = QString(5000, 'x');
  AppSettings::SetValue(_Group, "Expressions", Stored);
  CQuickWatchDialog Dialog;
  ASSERT_EQ(100, Dialog.GetComboBox()->count());
  EXPECT_EQ(CQuickWatchDialog::MAX_HISTORY_TEXT, Dialog.GetComboBox()->itemText(0).size());
  EXPECT_EQ("v_int + 99", Dialog.GetComboBox()->itemText(99).toStdString());
}

// Size and column widths come back on the next opening; width or height 0 keeps the initial
// 700 x 400; sizes larger than the screen are cut to it.
TEST_F(QuickWatchTest, SizeAndColumnWidthsSurviveAReopen) {
  {
    CQuickWatchDialog Dialog;
    EXPECT_EQ(QSize(700, 400), Dialog.size());
    Dialog.resize(640, 330);
    Dialog.GetWatchWindow()->GetHeader()->resizeSection(SYMCOL_NAME, 123);
    Dialog.GetWatchWindow()->GetHeader()->resizeSection(SYMCOL_TYPE, 77);
  }
  {
    CQuickWatchDialog Dialog;
    EXPECT_EQ(QSize(640, 330), Dialog.size());
    EXPECT_EQ(123, Dialog.GetWatchWindow()->GetHeader()->sectionSize(SYMCOL_NAME));
    EXPECT_EQ(77, Dialog.GetWatchWindow()->GetHeader()->sectionSize(SYMCOL_TYPE));
  }
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct CASE {
    int Width, Height; // stored
    int WantW, WantH;  // the size on opening
  };
  const CASE aCase[] = {
      {0, 300, 700, 400},
      {500, 0, 700, 400},
      {1000000, 1000000, qMin(1000000, Screen.width()), qMin(1000000, Screen.height())},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
    AppSettings::SetValue(_Group, "Width", c.Width);
    AppSettings::SetValue(_Group, "Height", c.Height);
    AppSettings::SetValue(_Group, "ColumnSizes", QVariantList{1000000});
    CQuickWatchDialog Dialog;
    EXPECT_EQ(c.WantW, Dialog.width());
    EXPECT_EQ(c.WantH, Dialog.height());
    EXPECT_LE(Dialog.GetWatchWindow()->GetHeader()->sectionSize(SYMCOL_NAME), Screen.width());
    AppSettings::SetValue(_Group, "Width", 0); // the destructor stores the size again
  }
}

// The CSV export of a model-view window over the target's RAM (the values firmware stopped at
// its inspect line on the simulated target), read back with Python's csv module: the "Level"
// field, the visible columns in display order, the filter and total-value rows, quotes and
// commas kept inside their fields, U+2008 written as a blank, characters above 127 stripped
// from the bar rows, entry rows left out; the words written equal gdb-multiarch's under QEMU.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "core/hostif.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/CTreeView.h"
#include "symbols/symdb.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/rammodel.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"

namespace {

const QChar _HALF_SPACE(0x2008);
const int _BLOCKS = 4; // the last is an entry row

// The RAM model with a third column of notes: texts holding quotes, commas, U+2008 and a
// character above 127, a summed size per block, an export text for the first block's address
// and the last block marked as entry row.
class CNotedRamModel : public CRamModel {
public:
  int columnCount(const QModelIndex&) const override { return 4; }
  QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override {
    if (Column >= 2 && hasIndex(Row, Column, Parent)) {
      const QModelIndex First = CRamModel::index(Row, 0, Parent);
      return createIndex(Row, Column, First.internalId());
    }
    return CRamModel::index(Row, Column, Parent);
  }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (!Index.isValid()) return QVariant();
    const bool Top = !parent(Index).isValid();
    const int Block = Top ? Index.row() : parent(Index).row();
    if (Index.column() == 2 && Role == Qt::DisplayRole) {
      if (!Top) return QString("w") + _HALF_SPACE + QString::number(Index.row());
      return QString("\"b%1\",say \"hi\", caf\u00e9").arg(Block);
    }
    if (Index.column() == 3 && Role == Qt::DisplayRole)
      return Top ? StrConv::I64ToStr(1000 * (Block + 1), true) : QString();
    if (Index.column() == 3 && Role == ROLE_SUM_VALUE && Top) return 1000 * (Block + 1);
    if (Index.column() == 0 && Role == ROLE_EXPORT_TEXT && Top && Block == 0) return "first";
    if (Role == ROLE_ENTRY_ROW && Top && Block == _BLOCKS - 1) return true;
    if (Index.column() >= 2)
      return Role == Qt::DisplayRole ? QVariant() : CTableModel::data(Index, Role);
    return CRamModel::data(Index, Role);
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 2)
      return Section == 2 ? " Note, \"quoted\" " : "Size";
    if (Orientation == Qt::Horizontal && Role == ROLE_COLUMN_FLAGS && Section >= 2)
      return Section == 2 ? (int)COL_TEXT : (int)(COL_NUMERIC | COL_DEC);
    return CRamModel::headerData(Section, Orientation, Role);
  }
};

// The words of gdb's "x/8wx" output, in address order.
QList<U32> _XWords(const QString& Output) {
  QList<U32> Words;
  for (const QString& Line : Output.split('\n')) {
    const int Colon = Line.indexOf(':');
    if (Colon < 0) continue;
    for (const QString& Word :
         Line.mid(Colon + 1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      Words << (U32)Word.toULongLong(nullptr, 16);
  }
  return Words;
}

class ModelViewWindowExport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_framework_gdb_test");
    APP_SetGuiThread();
  }
  void SetUp() override {
    ORACLE_SKIP_WITHOUT_TOOLS();
    Elf = ORACLE_Firmware("values_m3_O0.elf");
    Ram = RAMMODEL_FirstRamObject(Elf) & ~(U64)3;
    ASSERT_NE(0u, Ram) << "arm-none-eabi-nm lists no data object";
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
    ASSERT_TRUE(EXPRTARGET_RunTo(ORACLE_InspectLocation(), &Why)) << Why.toStdString();
  }
  void TearDown() override {
    EXPRTARGET_Disconnect();
    ELF_Close();
  }

  QString Elf;
  U64 Ram = 0;
};

TEST_F(ModelViewWindowExport, CsvReadBackWithPythonEqualsTheWindowAndGdb) {
  QMainWindow Main;
  Main.setCentralWidget(new QWidget(&Main));
  CDockWindow* pDock = new CDockWindow(&Main);
  pDock->setObjectName("RAM");
  pDock->setWindowTitle("RAM");
  CModelViewWindow* pWindow = new CModelViewWindow(pDock, "RAM");
  pDock->setWidget(pWindow);
  Main.addDockWidget(Qt::RightDockWidgetArea, pDock);
  CNotedRamModel Model;
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (int b = 0; b < _BLOCKS; ++b)
    Model.InsertBlock(b, Ram + (U64)b * RAMMODEL_BLOCK_SIZE);
  CTreeView* pView = new CTreeView(pWindow);
  pWindow->SetTreeView(pView, true);
  pWindow->SetDataModel(&Model, nullptr);
  Main.resize(900, 900);
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  const U64 PC = CDevice::GetInstance()->GetCurrentPC();
  pWindow->OnDeviceHaltDone(PC, 0);
  pWindow->ExpandAll();
  pView->collapse(pWindow->MapToView(Model.index(2, 0, QModelIndex()))); // children not exported
  pWindow->ShowFilterBar(true);
  pWindow->ShowValueBar(true);
  CFilterHeaderView* pBars = pWindow->GetFilterHeader();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pBars->GetTotalValueBar()->isVisible(); }, 5000));
  // The columns in another order: Size, Address, Note, Value.
  pView->header()->moveSection(3, 0);
  pView->header()->moveSection(3, 2);
  pWindow->GetProxy()->SetColumnFilter(0, "0x*");
  pWindow->GetProxy()->InvalidateFilter();
  pBars->UpdateFilterBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pBars->GetTimer()->isActive(); }, 5000));
  pBars->UpdateTotalValueBar();

  QTemporaryDir Dir;
  const QString Path = Dir.filePath("ram.csv");
  QSignalSpy Exported(pWindow, &CWindow::FileExported);
  QString Error;
  ASSERT_TRUE(pWindow->Export(Path, Error));
  ASSERT_EQ(1, Exported.count());
  EXPECT_EQ(Path, Exported.at(0).at(0).toString());
  QString Why;
  const QList<QStringList> Rows = TEST_ReadCsv(Path, &Why);
  ASSERT_FALSE(Rows.isEmpty()) << Why.toStdString();

  // Logical columns in display order.
  QList<int> Order;
  for (int Visual = 0; Visual < 4; ++Visual)
    Order << pView->header()->logicalIndex(Visual);
  ASSERT_EQ(QList<int>({3, 0, 2, 1}), Order);
  EXPECT_EQ(QStringList({"Level", "Size", "Address", "Note, \"quoted\"", "Value"}), Rows[0]);
  EXPECT_EQ(QStringList({"0", "*", "0x*", "*", "*"}), Rows[1]);
  // 1000 + 2000 + 3000 (the entry row does not count), grouped with U+2008, which is stripped.
  EXPECT_EQ(QStringList({"0", "Total: 6000", "", "", ""}), Rows[2]);

  // Every written row equals the window's shown texts, in display order.
  QList<QModelIndex> Shown;
  for (QModelIndex Row = pView->model()->index(0, 0); Row.isValid(); Row = pView->indexBelow(Row)) {
    if (!pWindow->MapToModel(Row).data(ROLE_ENTRY_ROW).toBool()) Shown << Row;
  }
  ASSERT_EQ(3 + 2 * RAMMODEL_WORDS, Shown.size());
  ASSERT_EQ(3 + Shown.size(), Rows.size());
  std::map<U64, U32> Written;
  for (int i = 0; i < Shown.size(); ++i) {
    SCOPED_TRACE(i);
    const QStringList& Line = Rows[3 + i];
    const bool Top = !Shown[i].parent().isValid();
    ASSERT_EQ(5, Line.size());
    EXPECT_EQ(Top ? "0" : " 1", Line[0]);
    for (int k = 0; k < 4; ++k) {
      const QModelIndex Cell = Shown[i].siblingAtColumn(Order[k]);
      QString Text = Cell.data(ROLE_EXPORT_TEXT).isValid() ? Cell.data(ROLE_EXPORT_TEXT).toString()
                                                           : Cell.data().toString();
      EXPECT_EQ(Text.replace(_HALF_SPACE, ' '), Line[k + 1]) << "column " << Order[k];
    }
    const QModelIndex Word = pWindow->MapToModel(Shown[i]);
    Written[Model.Address(Word)] = (U32)Line[4].toULongLong(nullptr, 16);
  }
  EXPECT_EQ("first", Rows[3][2]);
  EXPECT_EQ("\"b0\",say \"hi\", caf\u00e9", Rows[3][3]);

  pWindow->SetDataModel(nullptr, nullptr);
  delete pDock;
  EXPRTARGET_Disconnect();
  QStringList Commands;
  for (int b = 0; b < 3; ++b)
    Commands << QString("x/%1wx 0x%2")
                    .arg(RAMMODEL_WORDS)
                    .arg(Ram + (U64)b * RAMMODEL_BLOCK_SIZE, 0, 16);
  QList<ORACLE_REPLY> Replies;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, ORACLE_InspectLocation(), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  for (int b = 0; b < 3; ++b) {
    const QList<U32> Words = _XWords(Replies[b].Output);
    ASSERT_EQ(RAMMODEL_WORDS, Words.size()) << Replies[b].Output.toStdString();
    for (int w = 0; w < RAMMODEL_WORDS; ++w) {
      const U64 Addr = Ram + (U64)b * RAMMODEL_BLOCK_SIZE + 4 * (U64)w;
      auto It = Written.find(Addr);
      if (It != Written.end()) {
        EXPECT_EQ(Words[w], It->second) << "at 0x" << std::hex << Addr;
      }
    }
  }
}

} // namespace

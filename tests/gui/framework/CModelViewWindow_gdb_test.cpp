// A tree model over the target's RAM in a model-view window docked in a main window, on the
// values firmware stopped at the inspect line of the simulated target: blocks of eight words as
// top-level rows, the words as their children, each read through the device data manager when
// the window's refresh cycle asks. Under the fatal model tester the tree is expanded, grows,
// shrinks and is reset; every word the window shows equals gdb-multiarch's x/8wx under QEMU at
// the same line.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <map>

#include "core/hostif.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/devbp.h"
#include "symbols/symdb.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CTreeView.h"
#include "tests/gui/framework/rammodel.h"
#include "tests/support/test_app.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"

namespace {

// The words of gdb's "x/8wx" output, in address order.
QList<U32> _XWords(const QString& Output) {
  QList<U32> Words;
  for (QString Line : Output.split('\n')) {
    const int Colon = Line.indexOf(':');
    if (Colon < 0) continue;
    for (const QString& Word :
         Line.mid(Colon + 1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      Words << (U32)Word.toULongLong(nullptr, 16);
  }
  return Words;
}

class ModelViewWindowGdb : public ::testing::Test {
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
  // Every word the window shows, by address, from the model's texts.
  void Collect(CModelViewWindow* pWindow, CRamModel* pModel) {
    for (int b = 0; b < pModel->rowCount(QModelIndex()); ++b) {
      const QModelIndex Block = pModel->index(b, 0, QModelIndex());
      ASSERT_TRUE(pWindow->IsItemExpanded(Block)) << "block " << b;
      for (int w = 0; w < RAMMODEL_WORDS; ++w) {
        const QModelIndex Word = pModel->index(w, 1, Block);
        const QString Text = Word.data(Qt::DisplayRole).toString();
        ASSERT_NE("?", Text) << "no value at " << pModel->Address(Word);
        Shown[pModel->Address(Word)] = (U32)Text.toULongLong(nullptr, 16);
      }
      // The block's row shows its first word as well.
      const QString First = pModel->index(b, 1, QModelIndex()).data().toString();
      EXPECT_EQ(Shown[pModel->Address(Block)], (U32)First.toULongLong(nullptr, 16));
    }
  }

  QString Elf;
  U64 Ram = 0;
  std::map<U64, U32> Shown; // address -> word the window showed
};

TEST_F(ModelViewWindowGdb, WordsShownEqualGdbThroughInsertsRemovalsAndResets) {
  QMainWindow Main;
  Main.setCentralWidget(new QWidget(&Main));
  CDockWindow* pDock = new CDockWindow(&Main);
  pDock->setObjectName("RAM");
  pDock->setWindowTitle("RAM");
  CModelViewWindow* pWindow = new CModelViewWindow(pDock, "RAM");
  pDock->setWidget(pWindow);
  Main.addDockWidget(Qt::RightDockWidgetArea, pDock);
  CRamModel Model;
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (int b = 0; b < 3; ++b)
    Model.InsertBlock(b, Ram + (U64)b * RAMMODEL_BLOCK_SIZE);
  CTreeView* pView = new CTreeView(pWindow);
  pWindow->SetTreeView(pView, true);
  pWindow->SetDataModel(&Model, nullptr);
  Main.resize(700, 900);
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  ASSERT_TRUE(pWindow->IsOpen());

  // A halt's update reads the visible rows; expansion marks the new children to be read.
  const U64 PC = CDevice::GetInstance()->GetCurrentPC();
  pWindow->OnDeviceHaltDone(PC, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Model.NumReads >= 3; }, 5000));
  pWindow->ExpandAll();
  pWindow->Update(PC, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Model.Values.size() == 3 + 3 * RAMMODEL_WORDS; }, 5000));
  Collect(pWindow, &Model);

  // A block more in the middle, one less at the start: the full reload reads them all.
  Model.InsertBlock(1, Ram + 3 * RAMMODEL_BLOCK_SIZE);
  pView->expand(pWindow->MapToView(Model.index(1, 0, QModelIndex())));
  Model.RemoveBlock(0);
  pWindow->Reload();
  Collect(pWindow, &Model);

  // A reset to other blocks, expanded again, read by the refresh cycle.
  Model.ResetTo({Ram + 4 * RAMMODEL_BLOCK_SIZE, Ram + 5 * RAMMODEL_BLOCK_SIZE});
  pWindow->ExpandAll();
  pWindow->Update(PC, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Model.Values.size() == 2 + 2 * RAMMODEL_WORDS; }, 5000));
  Collect(pWindow, &Model);

  pWindow->SetDataModel(nullptr, nullptr);
  delete pDock;
  EXPRTARGET_Disconnect();
  QStringList Commands;
  for (int b = 0; b < 6; ++b)
    Commands << QString("x/%1wx 0x%2")
                    .arg(RAMMODEL_WORDS)
                    .arg(Ram + (U64)b * RAMMODEL_BLOCK_SIZE, 0, 16);
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, ORACLE_InspectLocation(), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  std::map<U64, U32> Gdb;
  for (int b = 0; b < 6; ++b) {
    SCOPED_TRACE(Commands[b].toStdString());
    ASSERT_FALSE(Replies[b].Failed) << Replies[b].Output.toStdString();
    const QList<U32> Words = _XWords(Replies[b].Output);
    ASSERT_EQ(RAMMODEL_WORDS, Words.size()) << Replies[b].Output.toStdString();
    for (int w = 0; w < RAMMODEL_WORDS; ++w)
      Gdb[Ram + (U64)b * RAMMODEL_BLOCK_SIZE + 4 * (U64)w] = Words[w];
  }
  ASSERT_EQ(6u * RAMMODEL_WORDS, Shown.size()); // every block was shown at some point
  bool NonZero = false;
  for (const auto& [Addr, Word] : Shown) {
    EXPECT_EQ(Gdb.at(Addr), Word) << "at 0x" << std::hex << Addr;
    NonZero = NonZero || Word != 0;
  }
  EXPECT_TRUE(NonZero); // the words are the program's data, not an empty RAM
}

} // namespace

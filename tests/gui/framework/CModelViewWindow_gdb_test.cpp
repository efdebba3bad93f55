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
#include "tests/support/test_app.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"

namespace {

const int _WORDS = 8;       // words of a block
const int _BLOCK_SIZE = 32; // bytes of a block

// Blocks of RAM words: a top-level row per block (its address, its first word), a child row
// per word (address, value). Values are read when the window asks and kept by item.
class CRamModel : public CTableModel {
public:
  QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override {
    if (!hasIndex(Row, Column, Parent)) return QModelIndex();
    if (!Parent.isValid()) return createIndex(Row, Column, (quintptr)aBlockId[Row] << 8);
    return createIndex(Row, Column, (Parent.internalId() & ~0xFFu) | (quintptr)(Row + 1));
  }
  QModelIndex parent(const QModelIndex& Index) const override {
    if (!Index.isValid() || (Index.internalId() & 0xFF) == 0) return QModelIndex();
    const quintptr Block = Index.internalId() & ~(quintptr)0xFF;
    return createIndex((int)aBlockId.indexOf((int)(Block >> 8)), 0, Block);
  }
  int rowCount(const QModelIndex& Parent) const override {
    if (!Parent.isValid()) return (int)aBlockId.size();
    if (Parent.column() > 0 || (Parent.internalId() & 0xFF) != 0) return 0;
    return _WORDS;
  }
  int columnCount(const QModelIndex&) const override { return 2; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (!Index.isValid()) return QVariant();
    const U64 Addr = Address(Index);
    auto It = Values.constFind(Index.internalId());
    if (Role == Qt::DisplayRole) {
      if (Index.column() == 0) return QString("0x%1").arg(Addr, 8, 16, QChar('0'));
      return It == Values.constEnd() ? QString("?") : QString("0x%1").arg(*It, 8, 16, QChar('0'));
    }
    if (Role == ROLE_RAW_VALUE) return It == Values.constEnd() ? QVariant() : QVariant(*It);
    return CTableModel::data(Index, Role);
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
      return Section == 0 ? "Address" : "Value";
    if (Orientation == Qt::Horizontal && Role == ROLE_COLUMN_FLAGS)
      return Section == 0 ? (int)COL_TEXT : (int)(COL_VALUE | COL_HEX);
    return CTableModel::headerData(Section, Orientation, Role);
  }
  // Reads the item's word from the target now.
  void UpdateItem(const QModelIndex& Index) override {
    U32 Word = 0;
    U8 aStatus[4] = {1, 1, 1, 1};
    const I32 r = CDeviceDataManager::GetInstance()->ReadMem(Address(Index), nullptr, 4, 0, 0,
                                                             MAF_FROM_TARGET, (U8*)&Word, aStatus);
    NumReads++;
    if (r >= 0 && (aStatus[0] | aStatus[1] | aStatus[2] | aStatus[3]) == 0)
      Values[Index.internalId()] = Word;
    setData(Index, 1, ROLE_UPDATE_STATE);
    NotifyDataChanged(Index, Index);
  }

  U64 Address(const QModelIndex& Index) const {
    const quintptr Id = Index.internalId();
    const U64 Base = BlockAddr.value((int)(Id >> 8));
    const int Word = (int)(Id & 0xFF);
    return Base + 4 * (Word > 0 ? Word - 1 : 0);
  }
  void InsertBlock(int Row, U64 Addr) {
    BeginInsertRows(QModelIndex(), Row, Row);
    aBlockId.insert(Row, ++LastId);
    BlockAddr[LastId] = Addr;
    EndInsertRows();
  }
  void RemoveBlock(int Row) {
    beginRemoveRows(QModelIndex(), Row, Row);
    aBlockId.removeAt(Row);
    endRemoveRows();
  }
  void ResetTo(const QList<U64>& Blocks) {
    BeginResetModel();
    aBlockId.clear();
    Values.clear();
    for (U64 Addr : Blocks) {
      aBlockId << ++LastId;
      BlockAddr[LastId] = Addr;
    }
    EndResetModel();
  }

  QList<int> aBlockId;         // block ids in row order
  QHash<int, U64> BlockAddr;   // block id -> address
  QHash<quintptr, U32> Values; // internal id -> word read
  int LastId = 0;              // last block id handed out
  int NumReads = 0;            // UpdateItem calls
};

// The RAM of the fixture: the lowest data or bss object's address, as arm-none-eabi-nm lists it.
U64 _FirstRamObject(const QString& Elf) {
  QProcess Nm;
  Nm.start("arm-none-eabi-nm", {"-n", Elf});
  if (!Nm.waitForFinished(30000)) return 0;
  for (const QString& Line : QString::fromLatin1(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList Parts = Line.split(' ', Qt::SkipEmptyParts);
    if (Parts.size() == 3 && QString("DdBb").contains(Parts[1]))
      return Parts[0].toULongLong(nullptr, 16);
  }
  return 0;
}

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
    Ram = _FirstRamObject(Elf) & ~(U64)3;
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
      for (int w = 0; w < _WORDS; ++w) {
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
    Model.InsertBlock(b, Ram + (U64)b * _BLOCK_SIZE);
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return Model.Values.size() == 3 + 3 * _WORDS; }, 5000));
  Collect(pWindow, &Model);

  // A block more in the middle, one less at the start: the full reload reads them all.
  Model.InsertBlock(1, Ram + 3 * _BLOCK_SIZE);
  pView->expand(pWindow->MapToView(Model.index(1, 0, QModelIndex())));
  Model.RemoveBlock(0);
  pWindow->Reload();
  Collect(pWindow, &Model);

  // A reset to other blocks, expanded again, read by the refresh cycle.
  Model.ResetTo({Ram + 4 * _BLOCK_SIZE, Ram + 5 * _BLOCK_SIZE});
  pWindow->ExpandAll();
  pWindow->Update(PC, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Model.Values.size() == 2 + 2 * _WORDS; }, 5000));
  Collect(pWindow, &Model);

  pWindow->SetDataModel(nullptr, nullptr);
  delete pDock;
  EXPRTARGET_Disconnect();
  QStringList Commands;
  for (int b = 0; b < 6; ++b)
    Commands << QString("x/%1wx 0x%2").arg(_WORDS).arg(Ram + (U64)b * _BLOCK_SIZE, 0, 16);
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
    ASSERT_EQ(_WORDS, Words.size()) << Replies[b].Output.toStdString();
    for (int w = 0; w < _WORDS; ++w)
      Gdb[Ram + (U64)b * _BLOCK_SIZE + 4 * (U64)w] = Words[w];
  }
  ASSERT_EQ(6u * _WORDS, Shown.size()); // every block was shown at some point
  bool NonZero = false;
  for (const auto& [Addr, Word] : Shown) {
    EXPECT_EQ(Gdb.at(Addr), Word) << "at 0x" << std::hex << Addr;
    NonZero = NonZero || Word != 0;
  }
  EXPECT_TRUE(NonZero); // the words are the program's data, not an empty RAM
}

} // namespace

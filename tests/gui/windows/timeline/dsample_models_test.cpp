// The data sampling setup and sample models on the values firmware (no target), under the
// fatal model tester, while expressions are added, edited and removed through the window
// commands and samples arrive as probe reads; the graph table's data pane holds the
// statistics, fed as the timeline feeds them.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QIcon>
#include <QMessageBox>
#include <QWidget>
#include <cstring>
#include <memory>
#include <vector>

#include "core/msg.h"
#include "gui/windows/timeline/CDataSamplingModel.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tools/exprctl/exprtarget.h"

namespace {

// OnCommand compares with this id and treats any other as a removal, so a third command would need
// a branch of its own there.
const int kWindowAdd = ACTION_ID("Window.Add");
const int kWindowRemove = ACTION_ID("Window.Remove");

// An edit in the setup model does not change the list itself: it runs a window command, whose
// action calls OnCommand on the current test, and that changes both models and the graph table.
// Arrive then plays the probe, feeding records to the ring and the statistics to the graphs.
class DataSamplingModelsTest : public ::testing::Test {
protected:
  // The actions are connected once for the suite, while gtest builds a new fixture object for each
  // test. The handlers therefore reach the running test through this pointer, which is null
  // between tests.
  static DataSamplingModelsTest* pCurrent;
  std::unique_ptr<CDataSamplingSetupModel> pSetup;
  std::unique_ptr<CDataSamplingModel> pSamples;
  std::unique_ptr<QAbstractItemModelTester> pSetupTester, pSamplesTester;
  QStringList Commands; // "Add TEXT" / "Remove TEXT" as the window commands ran

  // Runs once for the suite. Host is a function-local static so that the widget is constructed
  // after TEST_App, and it keeps the actions alive across the tests.
  static void SetUpTestSuite() {
    TEST_App("dsample_models_test");
    ACTION_InitTable();
    MSG_InitCatalogue();
    // The window commands as the data sampling window will answer them.
    static QWidget Host;
    // Parallel to aId: the name at index i belongs to the id at index i.
    const char* asName[] = {"actionWindowAdd", "actionWindowRemove"};
    const int aId[] = {kWindowAdd, kWindowRemove};
    for (int i = 0; i < 2; i++) {
      QAction* pAction = new QAction(&Host);
      pAction->setObjectName(asName[i]);
      Host.addAction(pAction);
      // A copy for the lambda to capture by value, since the handler runs long after the loop has
      // ended.
      const int Id = aId[i];
      QObject::connect(pAction, &QAction::triggered, &Host, [Id] {
        if (pCurrent) pCurrent->OnCommand(Id, ACTION_GetArgs(Id).value(1));
      });
    }
    // Linked last, when Host already holds both named actions.
    ACTION_LinkWidgetActions(&Host);
  }
  void SetUp() override {
    QString Why;
    // A fatal failure here skips the test body, but gtest still calls TearDown, which copes
    // because resetting an empty unique_ptr does nothing.
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH),
                                QString::fromStdString(TEST_FirmwarePath("values_m3_O0.elf")),
                                &Why))
        << Why.toStdString();
    pCurrent = this;
    GRAPH_ResetTable();
    GRAPH_SetSource(GRAPH_PANE_DATA, CDataSamplingSetupModel::GetGraphSource());
    pSetup = std::make_unique<CDataSamplingSetupModel>();
    pSamples = std::make_unique<CDataSamplingModel>();
    DSAMPLE_SetDataLimit(16);
    DSAMPLE_ResetBuffer();
    // In Fatal mode a broken model contract, such as rows changing without a reset or insert
    // signal, aborts the run instead of failing one check.
    pSetupTester = std::make_unique<QAbstractItemModelTester>(
        pSetup.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    pSamplesTester = std::make_unique<QAbstractItemModelTester>(
        pSamples.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  void TearDown() override {
    // The testers go before the models they watch, and the models before the engine state and the
    // ELF data are cleared.
    pSamplesTester.reset();
    pSetupTester.reset();
    pSamples.reset();
    pSetup.reset();
    pCurrent = nullptr;
    GRAPH_ResetTable();
    DSAMPLE_Clear();
    DSAMPLE_ResetBuffer();
    ELF_Close();
  }
  // What the window does for Window.Add and Window.Remove: change the list inside a reset,
  // rebuild the ranges, refill the data pane's graphs.
  void OnCommand(int Id, const QString& Text) {
    Commands.append((Id == kWindowAdd ? "Add " : "Remove ") + Text);
    // The sample table has two fixed columns and one for each expression, so its column count
    // changes with the list. Its reset must enclose both branches.
    pSamples->BeginResetModel();
    if (Id == kWindowAdd) {
      pSetup->BeginResetModel();
      pSetup->AddExpression(Text);
      pSetup->EndResetModel();
      pSetup->RebuildRanges();
    } else {
      // FindExpression gives the list index, or -1 for a text that is not listed.
      pSetup->RemoveExpression(pSetup->FindExpression(Text));
    }
    pSamples->EndResetModel();
    // Emptying the pane first and adding the graphs in list order keeps graph g matched to
    // expression g. Statistics gathered for the old list go with the old graphs.
    GRAPH_SetCount(GRAPH_PANE_DATA, 0);
    for (const CExpression& e : pSetup->Expressions)
      GRAPH_AddGraph(GRAPH_PANE_DATA, e.GetText(), 0, 0, 0, false, "");
  }
  // Probe records whose sampled bytes are all Fill, one per value, then the statistics.
  void Arrive(const std::vector<U8>& aFill) {
    // A probe record is a 4-byte stamp followed by the bytes of the sampled ranges.
    const U32 Size = 4 + DSAMPLE_GetRangeBytes();
    std::vector<U8> Raw(aFill.size() * Size);
    for (size_t i = 0; i < aFill.size(); i++) {
      // Stamps carry on from the samples already stored, 1000 µs apart: with three in the ring,
      // the next record is stamped 3000. The count stays fixed during the loop because conversion
      // comes after it.
      const U32 Stamp = 1000 * (U32)(DSAMPLE_GetCount() + i);
      memcpy(&Raw[i * Size], &Stamp, 4);
      memset(&Raw[i * Size + 4], aFill[i], Size - 4);
    }
    // Index of the first new sample. After one sample, a batch of two gives Before = 1, and the
    // graphs are fed samples 1 and 2 only, so earlier ones are not counted twice. This holds while
    // the ring drops nothing.
    const U64 Before = DSAMPLE_GetCount();
    pSamples->BeginResetModel();
    DSAMPLE_ConvertHSSData(Raw.data(), (U32)Raw.size());
    pSamples->EndResetModel();
    for (I32 g = 0; g < GRAPH_GetCount(GRAPH_PANE_DATA); g++)
      GRAPH_UpdateStatistics(GRAPH_Get(GRAPH_PANE_DATA, g), Before,
                             (U32)(DSAMPLE_GetCount() - Before));
  }
  QString Text(int Row, int Column) {
    return pSetup->index(Row, Column).data(Qt::DisplayRole).toString();
  }
  bool Edit(int Row, int Column, const QString& s) {
    return pSetup->setData(pSetup->index(Row, Column), s, Qt::EditRole);
  }
};

DataSamplingModelsTest* DataSamplingModelsTest::pCurrent = nullptr;

TEST_F(DataSamplingModelsTest, EmptySetupShowsOnlyTheAddRow) {
  EXPECT_EQ(pSetup->rowCount(), 1);
  EXPECT_EQ(pSetup->columnCount(), 9);
  const QModelIndex Add = pSetup->index(0, 0);
  // With no expressions, row 0 is the entry row; with n expressions it is row n.
  EXPECT_TRUE(Add.data(ROLE_ENTRY_ROW).toBool());
  EXPECT_FALSE(Add.data(Qt::DisplayRole).isValid());
  EXPECT_FALSE(Add.data(ROLE_KEY).isValid());
  EXPECT_FALSE(Add.data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_TRUE(pSetup->flags(pSetup->index(0, 5)) & Qt::ItemIsEditable);
  EXPECT_EQ(pSamples->rowCount(), 0);
  EXPECT_EQ(pSamples->columnCount(), 2);
  // Indexes past the list must yield empty results, because views also ask about the entry row.
  EXPECT_EQ(pSetup->GetExpression(0).GetText(), "") << "GetExpression of n";
  EXPECT_FALSE(pSetup->GetSymbol(3).IsValid());
  EXPECT_EQ(pSetup->FormatValue(0, 1.0, true, false), "");
  const char* aTitle[] = {"Expression", "Type",      "Value",       "Min",        "Max",
                          "Average",    "# Changes", "Min. Change", "Max. Change"};
  const int aFlags[] = {1, 3, 68, 68, 68, 68, 20, 68, 68};
  for (int c = 0; c < 9; c++) {
    EXPECT_EQ(pSetup->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), aTitle[c]);
    EXPECT_EQ(pSetup->headerData(c, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt(), aFlags[c]);
  }
  EXPECT_EQ(pSetup->headerData(12, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt(), 1);
}

TEST_F(DataSamplingModelsTest, EditsRunWindowCommandsAndAskBeforeClearing) {
  // setData answers false even though the expression gets added, because the list changes through
  // the command and a model reset. The outcome is read from Commands and the row count instead.
  EXPECT_FALSE(Edit(0, 0, "v_uchar"));
  // Row 1 is now the entry row, and text typed into its Min column is taken as an expression too.
  EXPECT_FALSE(Edit(1, 3, "v_int"));
  EXPECT_EQ(Commands, (QStringList{"Add v_uchar", "Add v_int"})) << "no samples: no question";
  ASSERT_EQ(pSetup->rowCount(), 3);
  EXPECT_EQ(Text(0, 0), "v_uchar");
  EXPECT_EQ(Text(1, 1), "int");
  EXPECT_FALSE(Edit(2, 0, "v_point")) << "refused by the check, logged, not listed";
  EXPECT_EQ(pSetup->rowCount(), 3);
  Commands.clear();

  Arrive({1, 2});
  EXPECT_EQ(pSamples->rowCount(), 2);
  EXPECT_EQ(pSamples->columnCount(), 4);
  CPromptAnswerer Prompt;
  // The answer is queued before the edit, since the question is asked and answered inside that
  // call.
  Prompt.Push(PROMPT_Click(QMessageBox::No));
  Edit(2, 0, "v_ushort");
  EXPECT_EQ(Prompt.Last().Title.trimmed(), "Edit Data Sampling");
  EXPECT_TRUE(Commands.isEmpty()) << "answered no: unchanged";
  EXPECT_EQ(pSetup->rowCount(), 3);
  Edit(0, 0, "v_uchar");
  EXPECT_TRUE(Commands.isEmpty()) << "the same text runs no command";
  EXPECT_EQ(Prompt.Unexpected(), 0);

  Prompt.Push(PROMPT_Click(QMessageBox::Yes));
  // A replacement is a removal followed by an add at the end: v_uchar, v_int becomes v_int, then
  // v_int, v_short. That is why v_short is found at 1 and not at 0.
  Edit(0, 0, "v_short");
  EXPECT_EQ(Commands, (QStringList{"Remove v_uchar", "Add v_short"}));
  EXPECT_EQ(pSetup->FindExpression("v_short"), 1);
  EXPECT_EQ(pSetup->FindExpression("v_uchar"), -1);
  EXPECT_EQ(DSAMPLE_GetCount(), 0u) << "a changed list empties the ring";
  EXPECT_EQ(Prompt.Unexpected(), 0);
}

TEST_F(DataSamplingModelsTest, StatisticsTextsAndSampleTable) {
  Edit(0, 0, "v_uchar");
  Edit(1, 0, "v_int");
  pSetup->setData(pSetup->index(0, 0), 10, ROLE_DISPLAY_FORMAT);
  pSetup->setData(pSetup->index(1, 0), 10, ROLE_DISPLAY_FORMAT);
  // The fill sets every byte, so v_uchar reads 7 while v_int reads 0x07070707. With one sample
  // there is no step between neighbours, hence N/A in the change columns.
  Arrive({7});
  EXPECT_EQ(Text(0, 7), "N/A") << "one sample";
  EXPECT_EQ(Text(0, 8), "N/A");
  Arrive({7, 7});
  EXPECT_EQ(Text(0, 6), "0") << "a constant value";
  EXPECT_EQ(Text(0, 7), "0");
  EXPECT_EQ(Text(0, 8), "0");
  // The fourth sample makes the only change, and (7 + 7 + 7 + 8) / 4 = 7.25.
  Arrive({8});
  // v_uchar 7, 7, 7, 8: the average 7.25 in decimal keeps its fraction ...
  EXPECT_EQ(Text(0, 5), "7.25");
  EXPECT_EQ(Text(0, 3), "7");
  EXPECT_EQ(Text(0, 4), "8");
  EXPECT_EQ(Text(0, 6), "1");
  // ... and in hexadecimal is written in the expression's own type.
  pSetup->setData(pSetup->index(0, 0), 16, ROLE_DISPLAY_FORMAT);
  EXPECT_EQ(pSetup->GetDisplayFormat(0), 16);
  EXPECT_FALSE(Text(0, 5).contains('.')) << Text(0, 5).toStdString();
  EXPECT_EQ(pSetup->index(0, 6).data(ROLE_SUM_VALUE).toDouble(), 1);
  EXPECT_EQ(pSetup->index(0, 0).data(ROLE_SUM_VALUE).toInt(), 1);

  ASSERT_EQ(pSamples->rowCount(), 4);
  // Columns 0 and 1 hold the sample's index and time, so expression i is at column i + 2.
  EXPECT_EQ(pSamples->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), " v_uchar");
  EXPECT_EQ(pSamples->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString().trimmed(), "v_int");
  EXPECT_EQ(pSamples->index(3, 0).data(ROLE_EXPORT_TEXT).toString(), "3");
  // Sample 3 is stamped 3000 µs and the first one 0, giving 0.003 s as text and 3000 * 1000000 as
  // the raw value, which counts in picoseconds.
  EXPECT_EQ(pSamples->index(3, 1).data(ROLE_EXPORT_TEXT).toString(), "0.003000");
  // Four bytes of 8 make 0x08080808, which is 134744072.
  EXPECT_EQ(pSamples->index(3, 3).data(ROLE_EXPORT_TEXT).toString(), "134744072");
  EXPECT_EQ(pSamples->index(3, 3).data(ROLE_RAW_VALUE).toDouble(), 134744072.0);
  EXPECT_EQ(pSamples->index(3, 1).data(ROLE_RAW_VALUE).toLongLong(), 3000000000ll);
  // With QUERY_COLUMN the row is a time in microseconds, not a sample index: 2000 finds the sample
  // stamped 2000, which is index 2.
  EXPECT_EQ(
      pSamples->index(2000, CDataSamplingModel::QUERY_COLUMN).data(ROLE_TIME_STAMP).toULongLong(),
      2u)
      << "the sample at 2000 us";
}

} // namespace

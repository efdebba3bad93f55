// The sample table widget through the real widget: keys, mouse presses and wheel turns on its
// viewport, the scroll bar, Go To Time through the prompt answerer and the CSV export read back
// by Python's csv module; and the power sampling model under the fatal model tester while
// samples arrive and the running average is switched.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <functional>
#include <memory>
#include <vector>

#include "core/hostif.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "gui/windows/timeline/CPowerSamplingModel.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/framework/power.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"

namespace {

// Drives one table widget over a power model that reads the global power store, so tests append
// samples to the store and watch the widget follow. The fixture resets that store, builds the
// model and table, and routes console text into a log the tests search. Input and Go To Time cases
// are table rows, and their loops tear down and rebuild the fixture before each one. Export tests
// write a CSV file and parse it with an external python3, which must be on the path. The last test
// leaves the widget aside and checks the model's resets, roles and row lookup.
const QString kLastRow = QStringLiteral("last");

// Packs a sample with the value in the upper 32 bits and the time stamp in microseconds in the
// lower. The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
U64 _Rec(U32 Stamp, U32 Value) {
  return ((U64)Value << 32) | Stamp;
}

// Appends samples Stamp0, Stamp0 + Step, ... with values 1000 + i.
void _AddSamples(U32 Count, U32 Stamp0, U32 Step) {
  std::vector<U64> Block;
  for (U32 i = 0; i < Count; i++)
    Block.push_back(_Rec(Stamp0 + i * Step, 1000 + i));
  POWER_AddSamples(Block.data(), Count);
}

// Lives outside the fixture because _Capture is a free function with no object to reach. SetUp
// empties it, so counts of log lines hold per case.
QStringList _aLog;
void _Capture(const QString& Text, I32) {
  _aLog << Text;
}

// The power model that records the times Go To Time asks for.
class CRecordingModel : public CPowerSamplingModel {
public:
  // Mutable because data() is const yet has to record.
  mutable QList<U64> Queries;
  QVariant data(const QModelIndex& Index, int Role) const override {
    // For this role the index carries the time in its internal id instead of naming a cell. The
    // base class still answers, so the widget selects a row as usual.
    if (Role == POWER_ROLE_ROW_AT_TIME) Queries << (U64)Index.internalId();
    return CPowerSamplingModel::data(Index, Role);
  }
};

// The rows of a CSV file as Python's csv module reads them.
QList<QStringList> _ReadCsv(const QString& Path) {
  QProcess Py;
  // The path goes in as an argument and needs no quoting inside the script; newline='' leaves line
  // ends to the csv module.
  Py.start(QStringLiteral("python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import csv,json,sys\n"
                           "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='',"
                           " encoding='utf-8')))))"),
            Path});
  // The result is not tested here: if Python fails or times out, the output parses to an empty
  // array and the caller's comparison fails on an empty list.
  Py.waitForFinished(60000);
  QList<QStringList> Rows;
  for (const QJsonValue& Row : QJsonDocument::fromJson(Py.readAllStandardOutput()).array()) {
    QStringList Cells;
    for (const QJsonValue& Cell : Row.toArray())
      Cells << Cell.toString();
    Rows << Cells;
  }
  return Rows;
}

class TableWidgetTest : public ::testing::Test {
public:
  // Declared before the table, so that the table, which points at the model, is destroyed first.
  std::unique_ptr<CRecordingModel> pModel;
  std::unique_ptr<CTableWidget> pTable;

  static void SetUpTestSuite() {
    TEST_App("table_widget_test");
    MSG_InitCatalogue();
  }
  void SetUp() override {
    POWER_STORE* p = POWER_GetStore();
    pModel = std::make_unique<CRecordingModel>();
    ASSERT_TRUE(POWER_SetMaxSamples(100000));
    // With this scale a raw value of 1000 exports as 1000.000 mA.
    p->ValueScale = 1000;
    // In picoseconds, unlike the sample stamps, which are microseconds.
    p->PaneTimeOffset = 0;
    p->RestartPending = false;
    p->TimeStampOffset = 0;
    p->UniformSpacing = false;
    pTable = std::make_unique<CTableWidget>();
    pTable->SetModel(pModel.get());
    pTable->SetFont(QApplication::font());
    _aLog.clear();
    CONSOLE_SetAddTextFunc(&_Capture);
  }
  // The order matters: the table goes while its model still exists, and the model outlives the
  // filter switch and the clearing of the store, both of which change what it shows.
  void TearDown() override {
    CONSOLE_SetAddTextFunc(nullptr);
    pTable.reset();
    POWER_SetAvgFilterLen(0);
    POWER_ClearStore();
    pModel.reset();
  }
  // n samples 1 ms apart and a viewport of exactly ten rows.
  void Fill(U32 n) {
    _AddSamples(n, 0, 1000);
    pTable->show();
    const int h = pTable->GetRowHeight();
    // A first guess at the height. The extra half row keeps the viewport clear of a row boundary:
    // with rows of 20 pixels the goal is 210, and anything from 200 to 219 divides to ten.
    pTable->resize(400, 10 * h + h / 2 + pTable->GetTable()->horizontalHeader()->height() + 40);
    // Corrects the guess by the measured error, since frame, header and scroll bars take an
    // unknown share. The guard ends the loop if the layout never settles, and the assertion below
    // then reports it.
    for (int Guard = 0; Guard < 50 && pTable->GetTable()->viewport()->height() / h != 10; Guard++) {
      const int Diff = pTable->GetTable()->viewport()->height() - (10 * h + h / 2);
      pTable->resize(400, pTable->height() - Diff);
      // Lets the layout apply the resize before the viewport is measured again.
      QApplication::processEvents();
    }
    pTable->UpdateScrollBar();
    pTable->GetVerticalScrollBar()->setValue(0); // a new table follows the end: back to the top
    // With fewer than ten samples the page counts only the rows that exist. A failure here leaves
    // Fill but not the calling test.
    ASSERT_EQ(pTable->RowsPerPage(), n < 10 ? (I64)n : 10);
  }
  void Wheel(int Delta) {
    QWidget* pViewport = pTable->GetTable()->viewport();
    const QPoint Pos(10, 10);
    // Only the angle delta is set: 120 is one notch of a usual wheel, positive for scrolling up.
    QWheelEvent e(Pos, pViewport->mapToGlobal(Pos), QPoint(), QPoint(0, Delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // Marks the event as coming from the window system, as a real wheel turn would be; notify()
    // then takes it through the application's own delivery.
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::instance()->notify(pViewport, &e);
  }
  // The bar's value is the index of the top visible row.
  I64 Bar() const { return pTable->GetVerticalScrollBar()->value(); }
  I64 Selected() const { return pTable->GetSelectedRow(); }
};

// One input case on a table of 100 samples in a ten-row viewport.
struct INPUT_CASE {
  const char* sName;
  U32 NumSamples;
  // Receives the fixture itself, which is why its members are public. A failed ASSERT inside ends
  // this case only, and the loop goes on.
  std::function<void(TableWidgetTest&)> Run;
};

const INPUT_CASE _aInputCases[] = {
    {"Down from the first of ten visible rows moves to row 5, then scrolls", 100,
     [](TableWidgetTest& t) {
       t.pTable->SelectRow(0, false);
       for (int i = 1; i <= 5; i++) {
         QTest::keyClick(t.pTable.get(), Qt::Key_Down);
         EXPECT_EQ(t.Selected(), i);
         EXPECT_EQ(t.Bar(), 0);
       }
       for (int i = 1; i <= 3; i++) {
         QTest::keyClick(t.pTable.get(), Qt::Key_Down);
         EXPECT_EQ(t.Selected(), 5 + i);
         EXPECT_EQ(t.Bar(), i) << "the selection stays in the middle";
         EXPECT_EQ(t.pTable->GetSelectedRowOffset(), 5);
       }
       QTest::keyClick(t.pTable.get(), Qt::Key_PageDown);
       // One page of ten on from row 8.
       EXPECT_EQ(t.Selected(), 18);
       QTest::keyClick(t.pTable.get(), Qt::Key_Home);
       EXPECT_EQ(t.Selected(), 0);
       EXPECT_EQ(t.Bar(), 0);
     }},
    {"at the end Down stops at the last visible row and the bar at its maximum", 100,
     [](TableWidgetTest& t) {
       t.pTable->SelectRow(0, false);
       QTest::keyClick(t.pTable.get(), Qt::Key_End);
       EXPECT_EQ(t.Selected(), 99);
       // 100 rows less a page of 10 puts the maximum at 90, so row 99 sits at offset 9.
       EXPECT_EQ(t.Bar(), 90);
       QTest::keyClick(t.pTable.get(), Qt::Key_Down);
       EXPECT_EQ(t.Selected(), 99);
       EXPECT_EQ(t.Bar(), 90);
       EXPECT_EQ(t.pTable->GetSelectedRowOffset(), 9);
     }},
    {"new rows keep a view at the end there and leave a view elsewhere", 100,
     [](TableWidgetTest& t) {
       // 90 is the maximum for 100 rows, so the view counts as being at the end. With 120 rows it
       // moves on to 110, whereas 40 is short of the end and stays.
       t.pTable->GetVerticalScrollBar()->setValue(90);
       _AddSamples(20, 100000, 1000);
       t.pTable->UpdateScrollBar();
       EXPECT_EQ(t.Bar(), 110);
       t.pTable->GetVerticalScrollBar()->setValue(40);
       _AddSamples(20, 120000, 1000);
       t.pTable->UpdateScrollBar();
       EXPECT_EQ(t.Bar(), 40);
       EXPECT_EQ(t.pTable->GetVerticalScrollBar()->maximum(), 130);
     }},
    {"a wheel step at the top moves the selection up; elsewhere it scrolls", 100,
     [](TableWidgetTest& t) {
       t.pTable->SelectRow(3, false);
       t.Wheel(120);
       EXPECT_EQ(t.Selected(), 2);
       EXPECT_EQ(t.Bar(), 0);
       t.Wheel(-120);
       EXPECT_GT(t.Bar(), 0) << "away from the end the bar scrolls";
     }},
    {"scrolling reports the row at the selection's place; ScrollToRow reports nothing", 100,
     [](TableWidgetTest& t) {
       t.pTable->SelectRow(2, false);
       QSignalSpy Spy(t.pTable.get(), &CTableWidget::RowSelected);
       t.pTable->GetVerticalScrollBar()->setValue(5);
       ASSERT_EQ(Spy.size(), 1);
       // Row 2 sat two below the top, so with the top at 5 the selection becomes 5 + 2 = 7.
       EXPECT_EQ(Spy.takeFirst().at(0).value<U64>(), 7u);
       t.pTable->ScrollToRow(50);
       // takeFirst() emptied the spy, so any entry now would come from ScrollToRow.
       EXPECT_EQ(Spy.size(), 0);
       EXPECT_EQ(t.Selected(), 7) << "the selected row stays";
       // Half a page above row 50 gives 45; the selected row 7 is then out of view.
       EXPECT_EQ(t.Bar(), 45) << "row 50 centred";
     }},
    {"a mouse press selects the row under it", 100,
     [](TableWidgetTest& t) {
       QSignalSpy Spy(t.pTable.get(), &CTableWidget::RowSelected);
       const int y = t.pTable->CellRect(4, 0).center().y();
       QTest::mouseClick(t.pTable->GetTable()->viewport(), Qt::LeftButton, {}, QPoint(20, y));
       EXPECT_EQ(t.Selected(), 4);
       ASSERT_GE(Spy.size(), 1);
       EXPECT_EQ(Spy.first().at(0).value<U64>(), 4u);
     }},
    {"fewer rows than fit hide the vertical scroll bar", 5,
     [](TableWidgetTest& t) {
       EXPECT_TRUE(t.pTable->GetScrollBarFrame()->isHidden());
       QTest::keyClick(t.pTable.get(), Qt::Key_End);
       EXPECT_EQ(t.Selected(), 4);
     }},
};

TEST_F(TableWidgetTest, InputEdgeCases) {
  for (const INPUT_CASE& Case : _aInputCases) {
    SCOPED_TRACE(Case.sName);
    // The framework has already run SetUp once, so each pass first undoes the previous state; the
    // framework's own TearDown pairs with the last SetUp.
    TearDown();
    SetUp();
    Fill(Case.NumSamples);
    EXPECT_EQ(pTable->GetScrollBarFrame()->isHidden(), Case.NumSamples <= 10);
    Case.Run(*this);
  }
}

// Go To Time through the dialog: the time the model is asked for and the row selected.
struct GOTO_CASE {
  const char* sText;
  I64 PaneOffsetS; // the power pane's offset in seconds
  I64 QueryUs;     // the time asked for; -1 none
  I64 Row;         // the selected row afterwards; -2 the last row
  bool Logged;     // the out-of-bounds line
};

// A bare number means seconds: 2 is 2000000 us, and at 1000 us per sample that is row 2000. With
// the pane at 5 s, -1 asks for 4 s. For 5000 s the row alone would not reveal a cut to 32 bits, as
// 705032704 us also lies past the last sample; the recorded query does.
const GOTO_CASE _aGotoCases[] = {
    {"2", 0, 2000000, 2000, false},
    {"2ms", 0, 2000, 2, false},
    {"1.5", 0, 1500000, 1500, false},
    {"-1", 5, 4000000, -2, false}, // counted back from the pane start: before the first sample
    {"-1", 0, -1, -1, true},
    {"5000", 0, 5000000000, -2, false}, // beyond 2^32 us: carried whole, the last row
};

TEST_F(TableWidgetTest, GotoTimeThroughThePrompt) {
  for (const GOTO_CASE& Case : _aGotoCases) {
    SCOPED_TRACE(Case.sText);
    TearDown();
    SetUp();
    Fill(3000);
    POWER_GetStore()->PaneTimeOffset = Case.PaneOffsetS * 1000000000000;
    pTable->SelectRow(7, false);
    CPromptAnswerer Answerer;
    // Queued before the trigger, because the checks follow it without waiting and the dialog must
    // be answered within the call.
    Answerer.Push(
        PROMPT_Type(QString::fromLatin1(Case.sText), Qt::Key_Return, QStringLiteral("lineEdit")));
    pTable->GetGotoTimeAction()->trigger();
    EXPECT_EQ(Answerer.Pending(), 0);
    EXPECT_EQ(Answerer.Unexpected(), 0);
    if (Case.QueryUs < 0) {
      // The model is new for each case, so an empty list means that this input asked for nothing.
      EXPECT_TRUE(pModel->Queries.isEmpty());
      EXPECT_EQ(Selected(), 7) << "nothing changes";
    } else {
      ASSERT_EQ(pModel->Queries.size(), 1);
      EXPECT_EQ(pModel->Queries[0], (U64)Case.QueryUs);
      EXPECT_EQ(Selected(), Case.Row == -2 ? 2999 : Case.Row);
    }
    EXPECT_EQ(_aLog.filter(QStringLiteral("Go To Time: input value out of bounds: -1")).size(),
              Case.Logged ? 1 : 0);
  }
}

// A model with hand-made header and cell texts for the export's quoting.
std::unique_ptr<QStandardItemModel> _TextModel(int Rows) {
  auto p = std::make_unique<QStandardItemModel>(Rows, 3);
  const char* asHeader[] = {"  Time ", "Name", "Value"};
  for (int c = 0; c < 3; c++)
    p->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(asHeader[c]));
  // Column 2 has separate export texts for header and cells; the padding shows trimming, and
  // "shown" must not reach the file.
  p->setHeaderData(2, Qt::Horizontal, QStringLiteral(" Value [mA] "), SAMPLETABLE_ROLE_EXPORT);
  for (int r = 0; r < Rows; r++) {
    p->setData(p->index(r, 0), QStringLiteral("%1.5").arg(r));
    // The comma and the quotes force the exporter to quote the field and double its inner quotes.
    p->setData(p->index(r, 1), QStringLiteral("a, \"b\" %1").arg(r));
    p->setData(p->index(r, 2), QStringLiteral("shown"));
    p->setData(p->index(r, 2), QString::number(r * 7), SAMPLETABLE_ROLE_EXPORT);
  }
  return p;
}

TEST_F(TableWidgetTest, ExportCsvReadBackByPython) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("out.csv"));
  QSignalSpy Spy(pTable.get(), &CTableWidget::FileExported);

  auto pEmpty = _TextModel(0);
  pTable->SetModel(pEmpty.get());
  ASSERT_TRUE(pTable->ExportCSV(Path));
  EXPECT_EQ(_ReadCsv(Path), (QList<QStringList>{{"Time", "Name", "Value [mA]"}}))
      << "header only, trimmed, the export header first";

  auto pText = _TextModel(3);
  pTable->SetModel(pText.get());
  ASSERT_TRUE(pTable->ExportCSV(Path)); // replaces the file
  const QList<QStringList> Rows = _ReadCsv(Path);
  ASSERT_EQ(Rows.size(), 4);
  for (int r = 0; r < 3; r++) {
    EXPECT_EQ(Rows[r + 1],
              (QStringList{QStringLiteral("%1.5").arg(r), QStringLiteral("a, \"b\" %1").arg(r),
                           QString::number(r * 7)}));
  }
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Bytes = File.readAll();
  // Checked on the raw bytes, since the csv reader returns the same strings whether or not a field
  // was quoted.
  EXPECT_TRUE(Bytes.contains("\n1.5,\"a, \"\"b\"\" 1\",7\n")) << "numbers bare, texts quoted";
  File.close();
  ASSERT_EQ(Spy.size(), 2);
  EXPECT_EQ(Spy[1].at(0).toString(), Path);

  // A file that cannot be opened: message 38, nothing written, the old file kept.
  EXPECT_FALSE(pTable->ExportCSV(Dir.path()));
  EXPECT_EQ(_aLog.filter(QStringLiteral("Invalid filename")).size(), 1);
  EXPECT_EQ(_ReadCsv(Path).size(), 4);
  EXPECT_EQ(Spy.size(), 2);

  // An empty path: an in-memory file, still reported.
  ASSERT_TRUE(pTable->ExportCSV(QString()));
  ASSERT_EQ(Spy.size(), 3);
  // The signal is how the test learns the name given to the in-memory file.
  const QString Virtual = Spy[2].at(0).toString();
  const QByteArray* pBytes = YFile::FindVirtualFile(Virtual);
  ASSERT_NE(pBytes, nullptr);
  EXPECT_TRUE(pBytes->startsWith("Time,Name,Value [mA]\n0.5,\"a, \"\"b\"\" 0\",0\n"));
  // Also detaches the table from the local models, which are destroyed before TearDown destroys
  // the table.
  pTable->SetModel(nullptr);
  EXPECT_FALSE(pTable->ExportCSV(Path)) << "no model";
}

// The power model's export: three columns with the average off, values in mA with three
// decimals, times in seconds with six.
TEST_F(TableWidgetTest, PowerModelExport) {
  _AddSamples(3, 0, 100);
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("power.csv"));
  ASSERT_TRUE(pTable->ExportCSV(Path));
  EXPECT_EQ(_ReadCsv(Path), (QList<QStringList>{{"Index", "Time", "Ch 0 [mA]"},
                                                {"0", "0.000000", "1000.000"},
                                                {"1", "0.000100", "1001.000"},
                                                {"2", "0.000200", "1002.000"}}));
  POWER_SetAvgFilterLen(10);
  EXPECT_EQ(pTable->GetTable()->columnCount(), 4) << "the reset rebuilt the columns";
  ASSERT_TRUE(pTable->ExportCSV(Path));
  const QList<QStringList> Rows = _ReadCsv(Path);
  ASSERT_EQ(Rows.size(), 4);
  EXPECT_EQ(Rows[0].last(), QStringLiteral("Ch 0 Avg [mA]"));
  // The filter is longer than the data, so the last row averages all three samples: (1000 + 1001 +
  // 1002) / 3 = 1001.
  EXPECT_EQ(Rows[3].last(), QStringLiteral("1001.000"));
}

// The model under the fatal tester while blocks arrive and the filter length switches.
TEST_F(TableWidgetTest, PowerModelUnderTheTester) {
  QAbstractItemModelTester Tester(pModel.get(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Covers off to off, switching on, a length beyond the 150 samples stored by then, switching off
  // and on again.
  for (int Len : {0, 10, 1000, 0, 10}) {
    // Stamps continue where the last block ended: 50 stored samples give 5000, after 4900. Values
    // restart at 1000 in each block.
    _AddSamples(50, (U32)POWER_NumStored(&POWER_GetStore()->RawSamples) * 100, 100);
    // A second tester built on the filled model checks it from scratch, then watches the filter
    // switch; the outer one follows the whole sequence.
    QAbstractItemModelTester Fresh(pModel.get(),
                                   QAbstractItemModelTester::FailureReportingMode::Fatal);
    POWER_SetAvgFilterLen(Len);
    EXPECT_EQ(pModel->columnCount(), Len > 0 ? 4 : 3) << Len;
  }
  EXPECT_EQ(pModel->rowCount(), 250);
  EXPECT_FALSE(pModel->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
  EXPECT_EQ(pModel->flags(pModel->index(3, 1)), Qt::ItemIsEnabled);
  // 129 is Qt::AlignLeft (1) plus Qt::AlignVCenter (128).
  EXPECT_EQ(pModel->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 129);
  EXPECT_EQ(pModel->data(pModel->index(12, 0), Qt::DisplayRole).toString(), QStringLiteral("12"));
  // The raw time is in picoseconds: row 12 is stamped 1200 us.
  EXPECT_EQ(pModel->data(pModel->index(12, 1), POWER_ROLE_VALUE).toULongLong(), 1200000000u);
  EXPECT_DOUBLE_EQ(pModel->data(pModel->index(12, 2), POWER_ROLE_VALUE).toDouble(), 1012.0);
  EXPECT_FALSE(pModel->data(pModel->index(12, 0), POWER_ROLE_VALUE).isValid());
  // The row lookup: the first sample at or after the time; a time before the pane's start
  // lies above every stamp and gives the row count.
  EXPECT_EQ(CPowerSamplingModel::RowAtTime(1200), 12u);
  // 1250 us falls between rows 12 (1200) and 13 (1300), so the later one is returned.
  EXPECT_EQ(CPowerSamplingModel::RowAtTime(1250), 13u);
  // Moves the pane's start to 1 s, so that time 0 lies before it.
  POWER_GetStore()->PaneTimeOffset = 1000000000000;
  EXPECT_EQ(CPowerSamplingModel::RowAtTime(0), 250u);
}

} // namespace

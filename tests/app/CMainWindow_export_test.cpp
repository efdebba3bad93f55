// The six export commands typed into the console of the real main window, as one table of
// rows: the console's command lines of each row (echo and error line), the result text, and the
// file read back where one is written. First without a project, where every command refuses a
// path that its check cannot make absolute; then in a session of rtos_m3_O1.elf on the
// simulated SIM-M3-256K board run from main to test_done with the instruction trace on its pins
// and one expression sampled, where each command's own edge cases are rows (an empty path goes
// to the export as it is, which writes an in-memory file) and the data sampling export is read
// back against the window's sample table.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "app/CMainWindow.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/timeline/CDataSamplingModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/sampletable.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/gui/windows/trace/trace_e2e.h"
#include "tests/support/test_tool.h"

namespace {

const char* const kElf = "rtos_m3_O1.elf";
const char* const kSampled = "rtos_ticks";
// An environment variable whose value is a path macro: the command's expansion leaves the
// macro, which the path check expands to nothing while no project is open.
const char* const kNowhereVar = "TAVIO_EXPORT_TEST_NOWHERE";
const QString kNowhere = QStringLiteral("%TAVIO_EXPORT_TEST_NOWHERE%");

CMainWindow* _Main() {
  return TEST_MainWindow("app_mainwindow_export_test");
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args);
}

// The console's lines from Line on.
QStringList _ConsoleLinesFrom(int Line) {
  CConsoleWindow* p = CConsoleWindow::GetInstance();
  QStringList Lines;
  for (int i = Line; i < p->GetLineCount(); i++)
    Lines << p->_GetDisplayLine(i);
  return Lines;
}

// Types a command into the console's command line and presses Return; the command lines it
// printed (echo and error lines, which start with an export command's name), in order.
QStringList _TypeInConsole(const QString& Command) {
  CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
  _Main()->ShowDebugWindow(pConsole, true);
  QLineEdit* pEdit = pConsole->GetForm().pLineEdit;
  pEdit->clear();
  const int First = pConsole->GetLineCount();
  QTest::keyClicks(pEdit, Command);
  QTest::keyClick(pEdit, Qt::Key_Return);
  // Streamed text is appended once per turn of the event loop.
  QTest::qWait(0);
  QCoreApplication::processEvents();
  const QRegularExpression CommandLine(QStringLiteral("^(Export|Profile)\\."));
  return _ConsoleLinesFrom(First).filter(CommandLine);
}

// The address of a function as arm-none-eabi-nm gives it; 0 when it is not listed.
U64 _NmAddress(const char* sFunc) {
  const QString Nm =
      QString::fromStdString(TEST_RunTool("arm-none-eabi-nm " + TEST_FirmwarePath(kElf)));
  const QRegularExpression Line(QStringLiteral("^([0-9a-f]+) [Tt] %1$").arg(sFunc),
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = Line.match(Nm);
  return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : 0;
}

QStringList _ReadLines(const QString& Path) {
  QStringList Lines = QString::fromUtf8(YFile::ReadData(Path, 0)).split('\n');
  while (!Lines.isEmpty() && Lines.last().isEmpty())
    Lines.removeLast();
  return Lines;
}

// Splits a CSV line: quoted fields with doubled quotes inside.
QStringList _Fields(const QString& Line) {
  QStringList a;
  QString Field;
  bool Quoted = false;
  for (qsizetype i = 0; i < Line.size(); i++) {
    const QChar c = Line[i];
    if (Quoted && c == '"' && i + 1 < Line.size() && Line[i + 1] == '"') {
      Field += '"';
      i++;
    } else if (c == '"') {
      Quoted = !Quoted;
    } else if (c == ',' && !Quoted) {
      a << Field;
      Field.clear();
    } else {
      Field += c;
    }
  }
  a << Field;
  return a;
}

// One typed command: the command lines the console prints for it (%1 stands for the row's
// file), and a check of the file it writes (null: it writes none).
struct EXPORT_ROW {
  const char* sCase;
  QString Typed;
  QStringList Console;
  std::function<void(const QString& File)> Check;
};

// Runs the rows, each with its own file name in a fresh folder; a row without a check leaves
// the folder empty.
void _RunRows(const QList<EXPORT_ROW>& aRows) {
  for (const EXPORT_ROW& Row : aRows) {
    SCOPED_TRACE(Row.sCase);
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString File = Dir.filePath(QStringLiteral("out.csv"));
    const auto Fill = [&](QString Text) { return Text.replace(QStringLiteral("%1"), File); };
    const QString Typed = Fill(Row.Typed);
    QStringList Want;
    for (const QString& Line : Row.Console)
      Want << Fill(Line);
    EXPECT_EQ(_TypeInConsole(Typed), Want) << Typed.toStdString();
    if (Row.Check) {
      ASSERT_TRUE(QFile::exists(File)) << Typed.toStdString();
      Row.Check(File);
    } else {
      EXPECT_TRUE(QDir(Dir.path()).isEmpty()) << Typed.toStdString();
    }
  }
}

} // namespace

// Without a project: a path that the commands' check refuses gives "Invalid filename" and
// writes nothing, for every command. Each echoes after its run, so the echo comes before the
// error line.
TEST(ExportCommands, APathTheCheckRefusesIsAnInvalidFilenameForEveryCommand) {
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  ASSERT_TRUE(CProject::GetInstance()->GetFilePath().isEmpty());
  qputenv(kNowhereVar, "$(ProjectDir)");
  // The commands expand the path once (to the macro), their check once more, to nothing.
  ASSERT_EQ(CFileFinder::ExpandPath(kNowhere), QStringLiteral("$(ProjectDir)"));
  ASSERT_FALSE(YFile::IsValidFilePath(CFileFinder::ExpandPath(kNowhere)));
  const QStringList CurrentDir = QDir::current().entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
  _Main()->MakeTimelineWindows(); // the tables whose exports are counted
  QSignalSpy Power(CPowerSamplingWindow::GetIfCreated()->GetTable(), &CTableWidget::FileExported);
  QSignalSpy Data(CDataSamplingWindow::GetIfCreated()->GetTable(), &CTableWidget::FileExported);
  const QString E = kNowhere;
  const QList<EXPORT_ROW> aRows = {
      {"Export.PowerGraphs",
       "Export.PowerGraphs(\"" + E + "\")",
       {"Export.PowerGraphs (\"" + E + "\");",
        "Export.PowerGraphs (\"" + E + "\"): Invalid filename"},
       nullptr},
      {"Export.DataGraphs",
       "Export.DataGraphs(\"" + E + "\")",
       {"Export.DataGraphs (\"" + E + "\");",
        "Export.DataGraphs (\"" + E + "\"): Invalid filename"},
       nullptr},
      {"Export.Trace",
       "Export.Trace(\"" + E + "\", 10)",
       {"Export.Trace (\"" + E + "\", 10);", "Export.Trace (\"" + E + "\", 10): Invalid filename"},
       nullptr},
      {"Export.CodeProfile",
       "Export.CodeProfile(\"" + E + "\", 2, \"\")",
       {"Export.CodeProfile (\"" + E + "\", 2, \"\");",
        "Export.CodeProfile (\"" + E + "\", 2, \"\"): Invalid filename"},
       nullptr},
      // Handed on to Export.CodeProfile, which alone reports.
      {"Profile.ExportCSV",
       "Profile.ExportCSV(\"" + E + "\", 1, 0, \"\")",
       {"Profile.ExportCSV (\"" + E + "\", 1, 0, \"\");",
        "Export.CodeProfile (\"" + E + "\", 10, \"\");",
        "Export.CodeProfile (\"" + E + "\", 10, \"\"): Invalid filename"},
       nullptr},
      // The CSV export is not bound to the core, so the path check is reached.
      {"Export.Disassembly",
       "Export.Disassembly(\"" + E + "\", \"main\", 2)",
       {"Export.Disassembly (\"" + E + "\", \"main\", 2);",
        "Export.Disassembly (\"" + E + "\", \"main\", 2): Invalid filename"},
       nullptr},
  };
  _RunRows(aRows);
  EXPECT_EQ(Power.count(), 0);
  EXPECT_EQ(Data.count(), 0);
  EXPECT_EQ(QDir::current().entryList(QDir::NoDotAndDotDot | QDir::AllEntries), CurrentDir);
  qunsetenv(kNowhereVar);
}

// The timeline and the sampling windows are not made while no target was connected. The first
// connection (Debug.Start, on the simulated board) makes them, so that the
// timeline keeps its run clock and its clear policy from the first run on, as it did when made
// at start-up; a sampled expression then reaches the data sampling window as before.
TEST(TimelineWindowsFirstUse, TheFirstConnectionMakesThem) {
  TRACE_INSTALL Install(kElf);
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  EXPECT_EQ(CDataSamplingWindow::GetIfCreated(), nullptr);
  EXPECT_EQ(CPowerSamplingWindow::GetIfCreated(), nullptr);
  EXPECT_EQ(CTimelineWindow::GetIfCreated(), nullptr);
  ASSERT_TRUE(TRACE_OpenProject(_Main(), Install)) << PROJSCRIPT_GetErrorText().toStdString();
  ASSERT_EQ(_Run("Project.SetTraceSource", {"Trace Pins"}), QString());
  EXPECT_EQ(CDataSamplingWindow::GetIfCreated(), nullptr);
  EXPECT_EQ(CPowerSamplingWindow::GetIfCreated(), nullptr);
  EXPECT_EQ(CTimelineWindow::GetIfCreated(), nullptr);
  ASSERT_TRUE(TRACE_StartAtMain(_Main()));
  CDataSamplingWindow* pData = CDataSamplingWindow::GetIfCreated();
  ASSERT_NE(pData, nullptr);
  ASSERT_NE(CPowerSamplingWindow::GetIfCreated(), nullptr);
  ASSERT_NE(CTimelineWindow::GetIfCreated(), nullptr);
  EXPECT_EQ(_Main()->findChildren<CTimelineWindow*>().size(), 1);
  _TypeInConsole(QStringLiteral("DataGraph.Add(\"%1\")").arg(kSampled));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pData->GetExpressions().size() == 1; }, 10000));
  EXPECT_EQ(pData->GetExpressions()[0], kSampled);
}

// In a session run to test_done: each command's edge cases.
TEST(ExportCommands, EdgeCasesOfEveryCommandInASession) {
  TRACE_INSTALL Install(kElf);
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  ASSERT_TRUE(TRACE_OpenProject(_Main(), Install)) << PROJSCRIPT_GetErrorText().toStdString();
  ASSERT_EQ(_Run("Project.SetTraceSource", {"Trace Pins"}), QString());
  ASSERT_EQ(_Run("Window.Show", {"Instruction Trace"}), QString());
  ASSERT_EQ(_Run("Window.Show", {"Code Profile"}), QString());
  ASSERT_EQ(_Run("Window.Show", {"Data Sampling"}), QString());
  CInstTraceWindow* pTrace = CInstTraceWindow::GetIfCreated();
  CDataSamplingWindow* pData = CDataSamplingWindow::GetIfCreated();
  ASSERT_NE(pTrace, nullptr);
  ASSERT_NE(pData, nullptr);
  _TypeInConsole(QStringLiteral("DataGraph.Add(\"%1\")").arg(kSampled));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pData->GetExpressions().size() == 1; }, 10000));

  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(TRACE_StartAtMain(_Main()));
  const U64 End = _NmAddress("test_done");
  ASSERT_NE(End, 0u);
  ASSERT_EQ(_Run("Debug.Continue"), QString());
  // Every program of the fixtures ends in a BKPT at test_done.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pDevice->IsHalted() && (pDevice->GetCurrentPC() & ~1ull) == End; }, 60000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pTrace->GetTotalInstCount() > 300 && !pTrace->IsUpdating(); }, 30000));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return DSAMPLE_GetCount() > 1 && !pData->IsUpdating(); }, 30000));

  // The data sampling table as the window's model holds it.
  CDataSamplingModel* pModel = pData->GetSampleModel();
  const auto CellText = [pModel](int Row, int Column) {
    const QModelIndex Index = pModel->index(Row, Column);
    const QString Text = pModel->data(Index, SAMPLETABLE_ROLE_EXPORT).toString();
    return Text.isEmpty() ? pModel->data(Index, Qt::DisplayRole).toString() : Text;
  };
  const auto ExpectSampleTable = [&](const QString& File) {
    const QStringList Lines = _ReadLines(File);
    const int Rows = pModel->rowCount();
    ASSERT_EQ(Lines.size(), Rows + 1);
    EXPECT_EQ((U64)Rows, DSAMPLE_GetCount());
    EXPECT_EQ(Lines[0], QStringLiteral("Index,Time,") + kSampled);
    for (int Row : {0, Rows - 1}) {
      SCOPED_TRACE(Row);
      const QStringList Fields = _Fields(Lines[Row + 1]);
      ASSERT_EQ(Fields.size(), pModel->columnCount());
      for (int c = 0; c < Fields.size(); c++)
        EXPECT_EQ(Fields[c], CellText(Row, c)) << c;
      EXPECT_EQ(Fields[2].toDouble(), DSAMPLE_GetValue(0, (U64)Row));
    }
  };
  const QRegularExpression TraceRow(QStringLiteral("^[^,]*,[0-9A-F]{8},"));
  const auto TraceRows = [&](int Count) {
    return [&TraceRow, Count](const QString& File) {
      EXPECT_EQ(_ReadLines(File).filter(TraceRow).size(), Count);
    };
  };
  const auto Starts = [](const char* sHeader, int Lines) {
    return [sHeader, Lines](const QString& File) {
      const QStringList Read = _ReadLines(File);
      ASSERT_FALSE(Read.isEmpty());
      EXPECT_TRUE(Read[0].startsWith(QLatin1String(sHeader))) << Read[0].toStdString();
      if (Lines >= 0) {
        EXPECT_EQ(Read.size(), Lines);
      }
    };
  };
  QSignalSpy Power(CPowerSamplingWindow::GetIfCreated()->GetTable(), &CTableWidget::FileExported);
  QSignalSpy Data(pData->GetTable(), &CTableWidget::FileExported);
  const QString Unopenable = QStringLiteral("/proc/no/such/out.csv");
  const QList<EXPORT_ROW> aRows = {
      {"the data sampling table",
       "Export.DataGraphs(\"%1\")",
       {"Export.DataGraphs (\"%1\");"},
       ExpectSampleTable},
      {"a path that cannot be opened: no text, no echo",
       "Export.PowerGraphs(\"" + Unopenable + "\")",
       {},
       nullptr},
      {"the data table to a path that cannot be opened",
       "Export.DataGraphs(\"" + Unopenable + "\")",
       {},
       nullptr},
      // An empty path reaches the table, which writes an in-memory file.
      {"an empty path", "Export.PowerGraphs(\"\")", {"Export.PowerGraphs (\"\");"}, nullptr},
      {"an empty path to the data table",
       "Export.DataGraphs(\"\")",
       {"Export.DataGraphs (\"\");"},
       nullptr},
      {"an empty trace path", "Export.Trace(\"\", 10)", {"Export.Trace (\"\", 10);"}, nullptr},
      {"an empty code profile path",
       "Export.CodeProfile(\"\", 2, \"main\")",
       {"Export.CodeProfile (\"\", 6, \"main\");"},
       nullptr},
      {"an empty disassembly path",
       "Export.Disassembly(\"\", \"main\", 2)",
       {"Export.Disassembly (\"\", \"main\", 2);"},
       nullptr},
      {"a second argument",
       "Export.DataGraphs(\"%1\", 1)",
       {"Export.DataGraphs (\"%1\", 1);", "Export.DataGraphs (\"%1\", 1): Wrong parameter count"},
       nullptr},
      {"a count in hexadecimal",
       "Export.Trace(\"%1\", 0x100)",
       {"Export.Trace (\"%1\", 256);"},
       TraceRows(256)},
      {"a count that does not read is the whole trace",
       "Export.Trace(\"%1\", many)",
       {"Export.Trace (\"%1\", 0);"},
       TraceRows((int)pTrace->GetTotalInstCount())},
      {"options 2 are a table of functions",
       "Export.CodeProfile(\"%1\", 2, \"main\")",
       {"Export.CodeProfile (\"%1\", 6, \"main\");"},
       Starts("File,Line,Function,Executable Source Lines,", 2)},
      {"format 1 is a table of lines",
       "Profile.ExportCSV(\"%1\", 1, 0, \"main\")",
       {"Profile.ExportCSV (\"%1\", 1, 0, \"main\");",
        "Export.CodeProfile (\"%1\", 10, \"main\");"},
       Starts("File,Line,Function,Content", -1)},
      {"format 7 is a table of functions",
       "Profile.ExportCSV(\"%1\", 7, 0, \"main\")",
       {"Profile.ExportCSV (\"%1\", 7, 0, \"main\");", "Export.CodeProfile (\"%1\", 6, \"main\");"},
       Starts("File,Line,Function,Executable Source Lines,", 2)},
      {"a disassembly CSV",
       "Export.Disassembly(\"%1\", \"main\", 2)",
       {"Export.Disassembly (\"%1\", \"main\", 2);"},
       Starts("", -1)},
  };
  _RunRows(aRows);
  EXPECT_EQ(Data.count(), 2);
  ASSERT_EQ(Power.count(), 1);
  // The in-memory file of the empty path holds the power table's header.
  const QString Virtual = Power[0][0].toString();
  ASSERT_NE(YFile::FindVirtualFile(Virtual), nullptr) << Virtual.toStdString();
  EXPECT_TRUE(YFile::FindVirtualFile(Virtual)->startsWith("Index,"));

  // Assembler source on a core that is not a Cortex-M: text 94, nothing written; the CSV is
  // written on every core.
  const I32 Family = pDevice->GetCoreFamily();
  DEVICE_PEEK::CoreFamily(pDevice).store(2);
  const QList<EXPORT_ROW> aOtherCore = {
      {"assembler source on another core",
       "Export.Disassembly(\"%1\", \"main\", 0)",
       {"Export.Disassembly (\"%1\", \"main\", 0);",
        "Export.Disassembly (\"%1\", \"main\", 0): "
        "disassembly export as assembly code is only available on Cortex-M"},
       nullptr},
      {"CSV on another core",
       "Export.Disassembly(\"%1\", \"main\", 2)",
       {"Export.Disassembly (\"%1\", \"main\", 2);"},
       Starts("", -1)},
  };
  _RunRows(aOtherCore);
  DEVICE_PEEK::CoreFamily(pDevice).store(Family);
}

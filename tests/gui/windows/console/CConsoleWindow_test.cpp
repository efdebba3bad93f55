// The console window on real (offscreen) widgets, docked in a main-window stand-in: storing text
// from the GUI thread and from other threads, the lines as shown with timestamps and colour runs,
// the log file and its cut, the CSV export read back by Python's csv module, clearing, the sinks
// it installs (log, command echo, "Command disabled"), the command line, the context menu and
// copying through Edit.Copy.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "core/hostif.h"
#include "core/log.h"
#include "core/yfile.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "script/action_table.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/windows/console/console_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"

namespace {

I64 _NowUs = 0; // the console clock of the tests
I64 _TestClock() {
  return _NowUs;
}
int _FailAllocs = 0; // text allocations still to fail
void* _FailingAlloc(size_t Size) {
  if (_FailAllocs > 0) {
    _FailAllocs--;
    return nullptr;
  }
  return calloc(1, Size);
}
int _FailAppends = 0; // record appends still to fail
I32 _FailingAppend(CHUNKBUF* pBuf, const void* pRecord) {
  if (_FailAppends > 0) {
    _FailAppends--;
    return -1;
  }
  return CHUNKBUF_Append(pBuf, pRecord);
}

struct LINE {
  QString Text; // stored text
  int ColorID;  // class
};

class ConsoleTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_console_test");
    APP_SetGuiThread();
  }
  void SetUp() override {
    static const CONSOLE_TEST_HOOKS Hooks = {&_TestClock, &_FailingAlloc, &_FailingAppend};
    CONSOLE_SetTestHooks(&Hooks);
    _NowUs = 0;
    m = std::make_unique<CConsoleMain>();
    m->pMain->resize(700, 400);
    m->pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m->pMain.get()));
    ASSERT_TRUE(Dir.isValid());
  }
  void TearDown() override {
    m.reset();
    CONSOLE_SetTestHooks(nullptr);
    EXPECT_EQ(CConsoleWindow::GetInstance(), nullptr);
    EXPECT_FALSE(CONSOLE_IsPresent());
  }
  CConsoleWindow& c() { return *m->pConsole; }
  QList<LINE> Lines() {
    QList<LINE> a;
    for (int i = 0; i < c().GetLineCount(); i++) {
      const CONSOLE_LINE* p = CONSOLE_GetLine(i);
      a.append({QString::fromLatin1(p->Text, (int)p->Length), p->ColorID});
    }
    return a;
  }
  QString Path(const char* sName) { return Dir.filePath(sName); }
  static QByteArray Read(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  std::unique_ptr<CConsoleMain> m;
  QTemporaryDir Dir;
};

} // namespace

// What one AddText stores: split at line feeds (a final one leaves an empty line), cleaned to
// printable ASCII, tab and carriage return; every line of one call shares its timestamp.
TEST_F(ConsoleTest, StoredLinesTable) {
  const QString Long = QString("0123456789").repeated(20000);
  const struct {
    QString Text;
    int ColorID;
    QStringList Stored;
  } aCase[] = {
      {"a\nb\n", 12, {"a", "b", ""}},
      {"", 14, {}},
      {"x\r\ny", 13, {"x\r", "y"}},
      {QString::fromLatin1("\x01t\tab\x7f\x1b[0m"), 15, {"t\tab[0m"}},
      {QString::fromUtf8("caf\u00e9 \u20ac"), -1, {"caf ?"}},
      {"\n", 16, {"", ""}},
      {Long, 41, {Long}},
  };
  for (const auto& Case : aCase) {
    c().Clear();
    _NowUs += 1000;
    CConsoleWindow::AddText(Case.Text, Case.ColorID);
    QStringList Stored;
    for (const LINE& l : Lines()) {
      Stored.append(l.Text);
      EXPECT_EQ(l.ColorID, Case.ColorID);
    }
    EXPECT_EQ(Stored, Case.Stored) << Case.Text.left(20).toStdString();
    for (int i = 0; i < c().GetLineCount(); i++)
      EXPECT_EQ(CONSOLE_GetLine(i)->TimeStamp, _NowUs);
  }
}

// Records live in 10,000-byte chunks; lines across many chunks keep their order.
TEST_F(ConsoleTest, LinesAcrossChunksKeepTheirOrder) {
  const int PerChunk = CONSOLE_CHUNK_SIZE / sizeof(CONSOLE_LINE);
  const int Count = PerChunk * 3 + 7;
  for (int i = 0; i < Count; i++)
    c().AddTextInternal(QString::number(i), 12);
  ASSERT_EQ(c().GetLineCount(), Count);
  EXPECT_GE(c()._GetStore()->NumChunks, 4u);
  for (int i = 0; i < Count; i++)
    ASSERT_EQ(c()._GetDisplayLine(i), QString::number(i));
  EXPECT_EQ(c()._GetDisplayLine(-1), "");
  EXPECT_EQ(c()._GetDisplayLine(Count), "");
}

// The line as shown and its colour run, with timestamps off and on.
TEST_F(ConsoleTest, DisplayLinesAndColourRunsTable) {
  const struct {
    I64 Us;             // timestamp
    const char* sText;  // stored text
    int ColorID;        // class
    bool Stamps;        // PREF_SHOW_TIMESTAMPS_CONSOLE
    const char* sShown; // the line as shown
    int RunStart;       // -1: no run
    QColor Color;       // run colour
  } aCase[] = {
      {2500000, "hello", 12, false, "hello", 0, GetAppColor(12)},
      {2500000, "hello", 12, true, "2.500 000  hello", 9, GetAppColor(12)},
      {3723004005, "late", 14, true, "1:02:03.004 005  late", 15, GetAppColor(14)},
      {61000000, "min", 13, true, "01:01.000 000  min", 13, GetAppColor(13)},
      {5, "", 12, true, "", -1, QColor()},
      {5, "plain", -1, true, "0.000 005  plain", -1, QColor()},
      {5, "odd", 41, false, "odd", 0, QColor(Qt::black)},
      {5, "odd", 1000, false, "odd", 0, QColor(Qt::black)},
      {5, "asm", 0, false, "asm", 0, GetAppColor(0)},
  };
  for (const auto& Case : aCase) {
    c().Clear();
    _NowUs = Case.Us;
    SYSVAR_SetInt(PREF_SHOW_TIMESTAMPS_CONSOLE, Case.Stamps);
    c().AddTextInternal(Case.sText, Case.ColorID);
    const QString Shown = c()._GetDisplayLine(0);
    EXPECT_EQ(Shown, Case.sShown);
    QList<int> Starts, Lengths;
    QList<QColor> Colors;
    c()._GetLineColors(0, Shown, Starts, Lengths, Colors);
    if (Case.RunStart < 0) {
      EXPECT_TRUE(Starts.isEmpty()) << Case.sShown;
      continue;
    }
    ASSERT_EQ(Starts.size(), 1) << Case.sShown;
    EXPECT_EQ(Starts[0], Case.RunStart) << Case.sShown;
    EXPECT_EQ(Starts[0] + Lengths[0], Shown.size());
    EXPECT_EQ(Colors[0], Case.Color) << Case.sShown;
  }
}

// An empty text stores nothing but still scrolls the view to the bottom left.
TEST_F(ConsoleTest, EmptyTextScrollsToBottomLeft) {
  for (int i = 0; i < 200; i++)
    CConsoleWindow::AddText(QString("line %1 ").arg(i) + QString("w").repeated(300), 12);
  CTextViewer* pViewer = c().GetForm().pTextViewer;
  pViewer->GetCanvas()->repaint();
  QScrollBar* pX = pViewer->GetHorizontalScrollBar();
  QScrollBar* pY = pViewer->GetVerticalScrollBar();
  ASSERT_GT(pX->maximum(), 0);
  pX->setValue(pX->maximum() / 2);
  pY->setValue(0);
  const int Count = c().GetLineCount();
  CConsoleWindow::AddText("", 12);
  EXPECT_EQ(c().GetLineCount(), Count);
  EXPECT_EQ(pX->value(), 0);
  EXPECT_EQ(pY->value(), pY->maximum());
  EXPECT_GT(pY->maximum(), 0);
}

// Four threads add 10,000 lines each: none is lost and each thread's lines keep their order.
TEST_F(ConsoleTest, FourThreadsKeepTheirOrder) {
  CONSOLE_SetTestHooks(nullptr);
  const int NumThreads = 4, PerThread = 10000;
  std::vector<std::thread> aThread;
  for (int t = 0; t < NumThreads; t++) {
    aThread.emplace_back([t]() {
      for (int i = 0; i < PerThread; i++)
        CONSOLE_AddText(QString("%1:%2").arg(t).arg(i), CONSOLE_CLASS_INFO);
    });
  }
  for (std::thread& Thread : aThread)
    Thread.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c().GetLineCount() == NumThreads * PerThread; }, 60000));
  int aNext[NumThreads] = {};
  for (int i = 0; i < c().GetLineCount(); i++) {
    const QStringList Parts = c()._GetDisplayLine(i).split(':');
    ASSERT_EQ(Parts.size(), 2);
    const int t = Parts[0].toInt();
    ASSERT_EQ(Parts[1].toInt(), aNext[t]) << "thread " << t;
    aNext[t]++;
  }
}

// A line whose text or record cannot be had is dropped from the view, but the log file has it.
TEST_F(ConsoleTest, LineWithoutMemoryStillReachesTheLogFile) {
  const QString Log = Path("console.log");
  c().SetLogFile(Log);
  _FailAllocs = 1;
  c().AddTextInternal("lost text\nkept", 12);
  _FailAppends = 1;
  c().AddTextInternal("lost record", 12);
  c().AddTextInternal("last", 12);
  EXPECT_EQ(c().GetText(), "kept\nlast\n");
  EXPECT_EQ(Read(Log), "lost text\nkept\nlost record\nlast\n");
}

// The log file holds what GetText gives with timestamps off; switching it off closes it.
TEST_F(ConsoleTest, LogFileEqualsTheText) {
  const QString Log = Path("console.log");
  c().SetLogFile(Log);
  c().AddTextInternal(QString::fromLatin1("one\ntwo\x01\n\nthree\r"), 13);
  CConsoleWindow::AddText("four", 14);
  SYSVAR_SetInt(PREF_SHOW_TIMESTAMPS_CONSOLE, 0);
  EXPECT_EQ(QString::fromLatin1(Read(Log)), c().GetText());
  c().SetLogFile(QString());
  EXPECT_EQ(YFile::GetLogFile(YFile::LOG_FILE_CONSOLE), nullptr);
  c().AddTextInternal("after", 12);
  EXPECT_EQ(QString::fromLatin1(Read(Log)) + "after\n", c().GetText());
}

// A log file past 16,000,000 bytes is cut to its first 16,000 before the next line.
TEST_F(ConsoleTest, LogFileIsCutPastTheLimit) {
  const struct {
    qint64 Size;      // size of the file before the line
    qint64 SizeAfter; // after the line "tail" is written
  } aCase[] = {
      {16000000, 16000000 + 5},
      {16000001, 16000 + 5},
      {100, 105},
  };
  for (const auto& Case : aCase) {
    const QString Log = Path("cut.log");
    c().SetLogFile(Log);
    QFile* pFile = YFile::GetLogFile(YFile::LOG_FILE_CONSOLE);
    ASSERT_NE(pFile, nullptr);
    ASSERT_TRUE(pFile->resize(Case.Size));
    c().AddTextInternal("tail", 12);
    EXPECT_EQ(QFileInfo(Log).size(), Case.SizeAfter) << Case.Size;
    EXPECT_TRUE(Read(Log).endsWith("tail\n"));
    c().SetLogFile(QString());
    QFile::remove(Log);
  }
}

// The export read back by Python's csv module: every stored line, its class name, both
// timestamps; texts with inner quotes, quotes at both ends, commas, tabs and carriage returns.
TEST_F(ConsoleTest, ExportReadBackByPythonCsv) {
  const struct {
    I64 Us;
    const char* sText;
    int ColorID;
    const char* sClass;
  } aRow[] = {
      {2500000, "plain text", 12, "Info"},
      {2500001, "say \"hi\" now", 13, "Warning"},
      {3723004005, "\"a\",\"b\"", 14, "Error"},
      {1, "\"quoted\"", 15, "Script"},
      {2, "1,5", 16, "Yelkin"},
      {4, "123", 41, "Standard"},
      {5, "tab\there", 12, "Info"},
      {6, "cr\rinside", 12, "Info"},
      {7, "trailing cr\r", 12, "Info"},
  };
  for (const auto& Row : aRow) {
    _NowUs = Row.Us;
    c().AddTextInternal(Row.sText, Row.ColorID);
  }
  SYSVAR_SetInt(PREF_SHOW_TIMESTAMPS_CONSOLE, 0); // the export has timestamps anyway
  const QString Csv = Path("export.csv");
  QString Error = "unchanged";
  ASSERT_TRUE(c().Export(Csv, Error));
  EXPECT_EQ(Error, "unchanged");
  EXPECT_TRUE(Read(Csv).startsWith("LineNo,Class,RawTimeStamp,TimeStamp,Text\r\n"));
  EXPECT_FALSE(Read(Csv).endsWith("\n"));

  // Python prints each field as repr, one row per line.
  const std::string Out = TEST_RunTool("python3 -c 'import csv,sys\n"
                                       "with open(sys.argv[1], newline=\"\") as f:\n"
                                       "  for r in csv.reader(f): print(repr(r))' " +
                                       Csv.toStdString());
  QStringList Got = QString::fromStdString(Out).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(Got.size(), (int)std::size(aRow) + 1) << Out;
  EXPECT_EQ(Got[0], "['LineNo', 'Class', 'RawTimeStamp', 'TimeStamp', 'Text']");
  auto Repr = [](const QString& s) {
    QString r = s;
    r.replace("\\", "\\\\").replace("'", "\\'").replace("\t", "\\t").replace("\r", "\\r");
    return "'" + r + "'";
  };
  for (int i = 0; i < (int)std::size(aRow); i++) {
    const auto& Row = aRow[i];
    const QString Expected = "[" + Repr(QString::number(i + 1)) + ", " + Repr(Row.sClass) + ", " +
                             Repr(QString::number(Row.Us)) + ", " +
                             Repr(CONSOLE_FormatTimeStamp(Row.Us)) + ", " + Repr(Row.sText) + "]";
    EXPECT_EQ(Got[i + 1], Expected) << i;
  }
  // Every text field is quoted, also the one that begins and ends with a quote.
  EXPECT_TRUE(
      Read(Csv).contains("3,\"Error\",3723004005,\"1:02:03.004 005\",\"\"\"a\"\",\"\"b\"\"\""));
}

// Clearing frees every line; the next line is number 1 in the export.
TEST_F(ConsoleTest, ClearStartsAtLineOne) {
  c().AddTextInternal("a\nb\nc", 12);
  c().Clear();
  EXPECT_EQ(c().GetLineCount(), 0);
  EXPECT_EQ(c()._GetStore()->NumChunks, 0u);
  EXPECT_EQ(c().GetText(), "");
  c().AddTextInternal("again", 13);
  const QString Csv = Path("again.csv");
  QString Error;
  ASSERT_TRUE(c().Export(Csv, Error));
  EXPECT_EQ(Read(Csv),
            "LineNo,Class,RawTimeStamp,TimeStamp,Text\r\n1,\"Warning\",0,\"0.000 000\",\"again\"");
  EXPECT_FALSE(c().Export(Dir.path(), Error)); // a folder cannot be written
}

// The window: its name, flags, the clear postfix, fonts and the form.
TEST_F(ConsoleTest, WindowShapeAndFlags) {
  EXPECT_EQ(c().objectName(), "ConsoleWindow");
  EXPECT_EQ(c().GetName(), "ConsoleWindow");
  EXPECT_EQ(CConsoleWindow::CreateInstance(nullptr), &c());
  EXPECT_TRUE(c().TestFlag(WF_CONTENTS_MODIFIABLE));
  EXPECT_FALSE(c().TestFlag(WF_CLEAR_WHEN_HIDDEN));
  EXPECT_FALSE(c().TestFlag(WF_CLEAR_ON_DISCONNECT));
  EXPECT_EQ(c().GetClearAllPostfix(), "Console");
  EXPECT_EQ(c().focusProxy(), c().GetForm().pLineEdit);
  EXPECT_EQ(c().GetForm().pTextViewer->GetLeftMargin(), 2);
  EXPECT_EQ(c().GetForm().pTextViewer->font().family(), GetAppFont(FONT_APP_MONO).family());
  QFont Big("DejaVu Sans Mono", 15);
  c().SetFont(FONT_APP, Big);
  EXPECT_NE(c().GetForm().pTextViewer->font().pointSize(), 15);
  c().SetFont(FONT_APP_MONO, Big);
  EXPECT_EQ(c().GetForm().pTextViewer->font().pointSize(), 15);
  EXPECT_EQ(ACTION_GetQAction(ACTION_ID("actionConsoleHelp")), c().GetForm().pActionHelp);
  EXPECT_EQ(ACTION_GetQAction(ACTION_ID("actionConsoleShowTimestamps")),
            c().GetForm().pActionShowTimestamps);
  // Hiding or a disconnect does not clear it.
  c().AddTextInternal("kept", 12);
  c().OnVisibilityChanged(false);
  c().OnDeviceDisconnectDone();
  EXPECT_EQ(c().GetLineCount(), 1);
}

// The log reaches the console by class; the echo sink and the registry's disabled line too.
TEST_F(ConsoleTest, SinksOfLogEchoAndDisabledCommands) {
  EXPECT_TRUE(CONSOLE_IsPresent());
  LOG_Warning("careful");
  LOG_Error("broken");
  LOG_Output("script event", MSG_INFO | MSG_TO_CONSOLE | MSG_SRC_SCRIPT);
  LOG_Output("probe says", MSG_INFO | MSG_TO_CONSOLE | MSG_SRC_PROBE);
  const int SaveId = ACTION_ID("File.SaveProjectAs"); // a command with a name
  ACTION_SetEnabled(SaveId, false);
  EXPECT_EQ(ACTION_Trigger(SaveId), -1);
  const QList<LINE> a = Lines();
  ASSERT_EQ(a.size(), 5);
  const struct {
    const char* sText;
    int ColorID;
  } aExpected[] = {
      {"careful", 13},
      {"broken", 14},
      {"script event", 15},
      {"probe says", 16},
      {"File.SaveProjectAs: Command disabled", 12},
  };
  for (int i = 0; i < 5; i++) {
    EXPECT_TRUE(a[i].Text.contains(aExpected[i].sText, Qt::CaseInsensitive))
        << a[i].Text.toStdString();
    EXPECT_EQ(a[i].ColorID, aExpected[i].ColorID) << i;
  }
}

// A command typed into the command line runs through the registry and is echoed.
TEST_F(ConsoleTest, TypedCommandIsEchoed) {
  const QString Csv = Path("typed.csv");
  QLineEdit* pEdit = c().GetForm().pLineEdit;
  pEdit->setFocus();
  QTest::keyClicks(pEdit, "Window.Export (\"ConsoleWindow\", \"" + Csv + "\")");
  QTest::keyClick(pEdit, Qt::Key_Return);
  EXPECT_EQ(pEdit->text(), "");
  const QList<LINE> a = Lines();
  ASSERT_GE(a.size(), 1);
  EXPECT_EQ(a[0].Text, "Window.Export (\"ConsoleWindow\", \"" + Csv + "\");");
  EXPECT_EQ(a[0].ColorID, 12);
  EXPECT_TRUE(QFileInfo::exists(Csv));
  QTest::keyClicks(pEdit, "No.Such.Command");
  QTest::keyClick(pEdit, Qt::Key_Return);
  EXPECT_EQ(Lines().last().ColorID, 14);
  EXPECT_TRUE(Lines().last().Text.startsWith("No.Such.Command: unknown command"))
      << Lines().last().Text.toStdString();
  // Escape moves the focus to the text.
  pEdit->setFocus();
  QTest::keyClick(pEdit, Qt::Key_Escape);
  EXPECT_TRUE(c().GetForm().pTextViewer->GetCanvas()->hasFocus());
}

// The timestamps action sets the preference through Edit.Preference, echoed, and shows them.
TEST_F(ConsoleTest, TimestampsActionSetsThePreference) {
  _NowUs = 2500000;
  c().AddTextInternal("x", 12);
  QAction* pAction = c().GetForm().pActionShowTimestamps;
  EXPECT_FALSE(pAction->isChecked());
  pAction->trigger();
  EXPECT_EQ(SYSVAR_GetInt(PREF_SHOW_TIMESTAMPS_CONSOLE), 1);
  EXPECT_TRUE(pAction->isChecked());
  EXPECT_EQ(c()._GetDisplayLine(0), "2.500 000  x");
  EXPECT_TRUE(Lines().last().Text.startsWith("Edit.Preference"))
      << Lines().last().Text.toStdString();
  pAction->trigger();
  EXPECT_EQ(SYSVAR_GetInt(PREF_SHOW_TIMESTAMPS_CONSOLE), 0);
  EXPECT_FALSE(pAction->isChecked());
}

// Ctrl+A in the text, then Edit.Copy: the whole text reaches the clipboard.
TEST_F(ConsoleTest, SelectAllThenEditCopy) {
  c().AddTextInternal("first\nsecond\nthird", 12);
  QWidget* pCanvas = c().GetForm().pTextViewer->GetCanvas();
  pCanvas->setFocus();
  QTest::keyClick(pCanvas, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(c().IsEscapeKeyOpActive());
  QApplication::clipboard()->clear();
  ASSERT_EQ(ACTION_Trigger(ACTION_ID("Edit.Copy")), 0);
  EXPECT_EQ(QApplication::clipboard()->text(), "first\nsecond\nthird");
  c().CancelOperation();
  EXPECT_FALSE(c().IsEscapeKeyOpActive());
  EXPECT_EQ(c().GetSelectedText(), "third"); // the cursor's line
}

// The Menu key on the text opens the context menu with its entries in order; a request outside
// the text opens nothing.
TEST_F(ConsoleTest, MenuKeyOpensTheContextMenu) {
  c().AddTextInternal("some text", 12);
  QWidget* pCanvas = c().GetForm().pTextViewer->GetCanvas();
  c().activateWindow();
  pCanvas->setFocus();
  bool Open = false;
  QStringList Names;
  // Read while the menu runs, then close it; the key press returns when it closed.
  QTimer::singleShot(100, [&]() {
    QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr) return;
    Open = IsContextMenuOpen();
    for (QAction* pAction : pMenu->actions()) {
      Names.append(pAction->isSeparator() || qobject_cast<QWidgetAction*>(pAction)
                       ? "--"
                       : pAction->objectName());
    }
    pMenu->close();
  });
  // The Menu key as the platform delivers it: the key, then a keyboard context-menu request to
  // the focus widget.
  QTest::keyClick(pCanvas, Qt::Key_Menu);
  QContextMenuEvent Request(QContextMenuEvent::Keyboard, QPoint(0, 0),
                            pCanvas->mapToGlobal(QPoint(0, 0)));
  QCoreApplication::sendEvent(pCanvas, &Request);
  QTest::qWait(200);
  const QStringList Expected = {"actionEditCopy",
                                "actionEditSelectAll",
                                "--",
                                "actionWinClear",
                                "--",
                                "actionConsoleHelp",
                                "--",
                                "actionConsoleShowTimestamps",
                                "--",
                                "actionWinExport"};
  EXPECT_EQ(Names, Expected);
  EXPECT_TRUE(Open);
  EXPECT_FALSE(IsContextMenuOpen());
  // Outside the text (on the command line's frame): nothing.
  const QPoint Outside = c().GetForm().pFrameLineEdit->mapTo(&c(), QPoint(1, 1));
  c().OnContextMenuRequested(Outside);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The command history: one entry per command, newest first, eleven at most; Up and Down browse
// it with wrap-around; it comes back at the next start split at "#".
TEST_F(ConsoleTest, CommandHistory) {
  QLineEdit* pEdit = c().GetForm().pLineEdit;
  auto Enter = [&](const QString& Command) {
    pEdit->setText(Command);
    QTest::keyClick(pEdit, Qt::Key_Return);
  };
  Enter("help");
  Enter("?");
  Enter("help");
  EXPECT_EQ(c().GetCommandHistory().mid(0, 2), (QStringList{"help", "?"}));
  EXPECT_EQ(c().GetCommandHistory().count("help"), 1);
  for (int i = 0; i < 12; i++)
    Enter(QString("cmd%1").arg(i));
  QStringList Expected;
  for (int i = 11; i >= 1; i--)
    Expected.append(QString("cmd%1").arg(i));
  EXPECT_EQ(c().GetCommandHistory(), Expected);

  // Up from outside shows the newest; it wraps from the oldest to the newest.
  const struct {
    int Key;
    const char* sShown;
  } aStep[] = {
      {Qt::Key_Up, "cmd11"},  {Qt::Key_Up, "cmd10"}, {Qt::Key_Down, "cmd11"},
      {Qt::Key_Down, "cmd1"}, {Qt::Key_Up, "cmd11"},
  };
  for (const auto& Step : aStep) {
    QTest::keyClick(pEdit, (Qt::Key)Step.Key);
    EXPECT_EQ(pEdit->text(), Step.sShown);
  }
  Enter("a#b");
  m.reset(); // saves the history
  m = std::make_unique<CConsoleMain>();
  EXPECT_EQ(c().GetCommandHistory().mid(0, 3), (QStringList{"a", "b", "cmd11"}));
}

namespace {

// Counts the paint events of a widget.
struct CPaintCounter : QObject {
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) Count++;
    return false;
  }
  int Count = 0;
};

// Lines added from another thread and from the GUI thread are drawn in the same event-loop
// turns, with no scrolling by the user: the canvas is painted again and the view stands at the
// end, the last line in view. Scrolled up by the user, the view stays where it was.
TEST_F(ConsoleTest, AddedLinesAreDrawnAtOnceAndTheViewFollowsTheEnd) {
  CTextViewer* pViewer = c().GetForm().pTextViewer;
  QScrollBar* pBar = pViewer->GetVerticalScrollBar();
  CPaintCounter Paints;
  pViewer->GetCanvas()->installEventFilter(&Paints);
  auto LastLineInView = [&] {
    const int Last = c().GetLineCount() - 1;
    const int First = pViewer->GetFirstVisibleLine();
    return First <= Last && Last < First + pViewer->GetPageLineCount();
  };
  for (int Round = 0; Round < 3; Round++) {
    SCOPED_TRACE(Round);
    const int Before = Paints.Count;
    const QString Text = QString("Debug.Start();\nConnected %1").arg(Round);
    if (Round == 1) {
      std::thread([Text] { CConsoleWindow::AddText(Text, 12); }).join();
    } else {
      CConsoleWindow::AddText(Text, 12);
    }
    for (int i = 0; i < 40 * Round; i++)
      CConsoleWindow::AddText(QString("line %1").arg(i), 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Paints.Count > Before; }));
    EXPECT_TRUE(LastLineInView());
    EXPECT_EQ(pBar->maximum(), pBar->value());
  }
  ASSERT_GT(pBar->maximum(), 0);
  pBar->setValue(0); // the user scrolls up
  const int Before = Paints.Count;
  CConsoleWindow::AddText("Startup complete", 12);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Paints.Count > Before; }));
  EXPECT_EQ(0, pBar->value());
  EXPECT_FALSE(LastLineInView());
}

// Counts the paint events of a widget and keeps the rectangles they asked for.
struct CPaintRects : QObject {
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) Drawn += static_cast<QPaintEvent*>(pEvent)->rect();
    if (pEvent->type() == QEvent::Paint) Count++;
    return false;
  }
  QRegion Drawn;
  int Count = 0;
};

// A line added while the view follows the end moves the lines above it up: only the bottom of
// the canvas is drawn, and the screen then shows what a whole paint of the canvas draws.
TEST_F(ConsoleTest, AddedLineAtTheEndDrawsOnlyTheBottomOfTheCanvas) {
  CTextViewer* pViewer = c().GetForm().pTextViewer;
  QWidget* pCanvas = pViewer->GetCanvas();
  QScrollBar* pBar = pViewer->GetVerticalScrollBar();
  CPaintRects Paints;
  pCanvas->installEventFilter(&Paints);
  for (int i = 0; i < 200; i++)
    CConsoleWindow::AddText(QString("line %1").arg(i), 12);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Paints.Count > 0 && pBar->maximum() > 0 && pBar->value() == pBar->maximum(); }));
  const int LH = pViewer->GetLineHeight();
  for (int Round = 0; Round < 3; Round++) {
    SCOPED_TRACE(Round);
    Paints.Drawn = QRegion();
    Paints.Count = 0;
    CConsoleWindow::AddText(QString("Step over complete %1").arg(Round), 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Paints.Count > 0; }));
    EXPECT_EQ(pBar->value(), pBar->maximum());
    const QRect Bounds = Paints.Drawn.boundingRect();
    EXPECT_LE(Bounds.height(), 2 * LH);
    EXPECT_EQ(Bounds.bottom(), pCanvas->height() - 1);
    if (QGuiApplication::platformName() == "offscreen") {
      const QPoint At = pCanvas->mapTo(pCanvas->window(), QPoint(0, 0));
      const QImage Screen = pCanvas->screen()
                                ->grabWindow(pCanvas->window()->winId(), At.x(), At.y(),
                                             pCanvas->width(), pCanvas->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(Screen, pCanvas->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
  }
}

// Counts the repaints of a window (its update requests) and notes in which of them a widget of
// it was painted.
struct CFrames : QObject {
  CFrames(QWidget* pWindow, QWidget* pWidget) : pWindow(pWindow), pWidget(pWidget) {
    pWindow->installEventFilter(this);
    pWidget->installEventFilter(this);
  }
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    if (pObject == pWindow && pEvent->type() == QEvent::UpdateRequest) nFrames++;
    if (pObject == pWidget && pEvent->type() == QEvent::Paint) aPaintedIn << nFrames;
    return false;
  }
  QWidget* pWindow;
  QWidget* pWidget;
  int nFrames = 0;
  QList<int> aPaintedIn; // the frame of each paint of the widget
};

// A line logged while a repaint of the console's window is already asked for (a stop's events
// delivered behind the repaint the step's start asked for) is drawn in that repaint, not in one
// of its own after it; docked in the main window and floating on its own, and logged through the
// command echo, through the log and from the GUI thread's own texts.
TEST_F(ConsoleTest, LineLoggedBehindAPendingRepaintIsDrawnInIt) {
  CTextViewer* pViewer = c().GetForm().pTextViewer;
  const struct {
    const char* sName;
    bool Floating;               // the dock floats: the console's window is the dock
    std::function<void()> pfLog; // logs one line
  } aCase[] = {
      {"docked, AddText", false, [] { CConsoleWindow::AddText("Stepped", 12); }},
      {"docked, log", false, [] { LOG_Info("Halted"); }},
      {"docked, internal", false, [this] { c().AddTextInternal("Debug.StepOver();", 15); }},
      {"floating, AddText", true, [] { CConsoleWindow::AddText("Stepped", 12); }},
      {"floating, internal", true, [this] { c().AddTextInternal("Debug.StepOver();", 15); }},
      {"docked again, AddText", false, [] { CConsoleWindow::AddText("Stepped", 12); }},
  };
  for (const auto& Case : aCase) {
    SCOPED_TRACE(Case.sName);
    m->pDock->setFloating(Case.Floating);
    QWidget* pWindow = c().window();
    ASSERT_EQ(pWindow, Case.Floating ? (QWidget*)m->pDock : (QWidget*)m->pMain.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
    for (int i = 0; i < 3; i++)
      QCoreApplication::processEvents();
    const int Lines = c().GetLineCount();
    CFrames Frames(pWindow, pViewer->GetCanvas());
    // Another widget of the window asks for a repaint, then a queued call, delivered before
    // that repaint, logs.
    c().GetForm().pLineEdit->update();
    QMetaObject::invokeMethod(qApp, Case.pfLog, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Frames.aPaintedIn.isEmpty(); }));
    for (int i = 0; i < 3; i++)
      QCoreApplication::processEvents();
    EXPECT_EQ(c().GetLineCount(), Lines + 1);
    EXPECT_EQ(Frames.aPaintedIn, QList<int>({1}));
    // What the repaint drew is what a whole paint of the canvas draws.
    if (QGuiApplication::platformName() == "offscreen") {
      QWidget* pCanvas = pViewer->GetCanvas();
      const QPoint At = pCanvas->mapTo(pWindow, QPoint(0, 0));
      const QImage Screen =
          pCanvas->screen()
              ->grabWindow(pWindow->winId(), At.x(), At.y(), pCanvas->width(), pCanvas->height())
              .toImage()
              .convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(Screen, pCanvas->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
  }
}

} // namespace

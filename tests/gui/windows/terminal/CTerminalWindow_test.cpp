// The terminal window on real (offscreen) widgets, docked in a main-window stand-in: what one
// AddText stores (control characters, Latin-1, line ends, colour runs), the unfinished last
// line, the data limit and its one warning, the index and run stores that cannot grow, the
// reset separator and clear on reset, the log file and its cut, the CSV export read back by
// Python's csv module, the preference actions, the context menu and the end-of-line menu.
#include <gtest/gtest.h>

#include <QAction>
#include <algorithm>
#include <cstring>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/const.h"
#include "core/hostif.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "gui/windows/terminal/CTerminalWindow_priv.h"
#include "gui/windows/terminal/writef.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/standinmain.h"
#include "tests/support/test_app.h"
#include "tests/support/test_menu.h"
#include "tests/support/test_tool.h"

namespace {

std::vector<std::string> _Log; // log lines that reached the console sink
void _OnLog(const QString& Text, I32) {
  _Log.push_back(Text.toStdString());
}

// The stand-in main window with Edit.Copy, Edit.SelectAll and Edit.Preference bound as the main
// window binds them, and the terminal docked as "Terminal".
class CTerminalMain {
public:
  CTerminalMain() {
    pMain = std::make_unique<CStandInMain>();
    _Bind("actionEditSelectAll", [this]() { pTerminal->SelectAll(); });
    _Bind("actionEditCopy", [this]() { Copied = pTerminal->GetSelectedText(); });
    _Bind("actionEditPreference", []() { ACTION_EditPreference(); });
    pDock = new CDockWindow(pMain.get());
    pDock->setObjectName("Terminal");
    pDock->setWindowTitle("Terminal");
    pTerminal = CTerminalWindow::GetInstance(pDock);
    pDock->setWidget(pTerminal);
    pMain->addDockWidget(Qt::BottomDockWidgetArea, pDock);
    pMain->Echo(pTerminal);
    ACTION_LinkWidgetActions(pMain.get());
    for (int Id : {19, 20, 21})
      ACTION_SetEnabled(Id, true);
  }
  std::unique_ptr<CStandInMain> pMain;
  CDockWindow* pDock = nullptr;
  CTerminalWindow* pTerminal = nullptr;
  QString Copied;

private:
  template <typename F> void _Bind(const char* sName, F Slot) {
    QAction* pAction = new QAction(pMain.get());
    pAction->setObjectName(sName);
    pMain->addAction(pAction);
    pMain->ConnectAction(pAction, pAction, Slot);
  }
};

struct RUN {
  int Start, Length; // columns
  QRgb Rgb;
  bool operator==(const RUN& o) const {
    return Start == o.Start && Length == o.Length && Rgb == o.Rgb;
  }
};

class TerminalTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_terminal_test");
    APP_SetGuiThread();
  }
  void SetUp() override {
    SYSVAR_Reset();
    _Log.clear();
    CONSOLE_SetAddTextFunc(&_OnLog);
    *TERMINAL_GetTestHooks() = {};
    m = std::make_unique<CTerminalMain>();
    m->pMain->resize(700, 400);
    m->pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m->pMain.get()));
    ASSERT_TRUE(Dir.isValid());
  }
  void TearDown() override {
    m.reset();
    EXPECT_EQ(CTerminalWindow::GetIfCreated(), nullptr);
    CONSOLE_SetAddTextFunc(nullptr);
    SYSVAR_Reset();
  }
  CTerminalWindow& t() { return *m->pTerminal; }
  QStringList Lines() {
    QStringList a;
    for (int i = 0; i < t()._GetLineCount(); i++)
      a.append(t()._GetLineText(i));
    return a;
  }
  QList<RUN> Runs(int Line) {
    QList<int> Starts, Lengths;
    QList<QColor> Colors;
    t()._GetLineColors(Line, t()._GetLineText(Line), Starts, Lengths, Colors);
    QList<RUN> a;
    for (int i = 0; i < Starts.size(); i++)
      a.append({Starts[i], Lengths[i], Colors[i].rgb()});
    return a;
  }
  int Count(const std::string& s) const {
    int n = 0;
    for (const std::string& l : _Log)
      n += l.find(s) != std::string::npos;
    return n;
  }
  static QByteArray Read(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  std::unique_ptr<CTerminalMain> m;
  QTemporaryDir Dir;
};

} // namespace

// What one AddText stores and shows: with control characters suppressed a bell and an escape
// are gone and the line ends and runs refer to the cleaned text; without, they stay; characters
// beyond 8 bits are "?"; text after the last line feed is one more line.
TEST_F(TerminalTest, AddedTextTable) {
  const QRgb Red = qRgb(200, 0, 0);
  const struct {
    const char* sCase;
    bool Suppress;
    QString Text;
    QColor Color;
    QByteArray Stored;
    QStringList Lines;
    U64 LineFeeds;
    QList<RUN> FirstLineRuns;
  } aCase[] = {
      {"plain", true, "a\nb\n", QColor(), "a\nb\n", {"a", "b"}, 2, {}},
      {"bell and escape",
       true,
       QString::fromLatin1("\a\x1b[1mhi\n\x07x"),
       QColor(Red),
       "[1mhi\nx",
       {"[1mhi", "x"},
       1,
       {{0, 7, Red}}},
      {"kept",
       false,
       QString::fromLatin1("\a\x1b!\n"),
       QColor(Red),
       "\a\x1b!\n",
       {QString::fromLatin1("\a\x1b!")},
       1,
       {{0, 4, Red}}},
      {"latin-1",
       false,
       QString::fromUtf8("caf\u00e9 \u20ac"),
       QColor(),
       "caf\xe9 ?",
       {QString::fromUtf8("caf\u00e9 ?")},
       0,
       {}},
      {"latin-1 cleaned",
       true,
       QString::fromUtf8("caf\u00e9 \u20ac"),
       QColor(),
       "caf ?",
       {"caf ?"},
       0,
       {}},
      {"prompt", true, "> ", QColor(), "> ", {"> "}, 0, {}},
      {"crlf", true, "x\r\ny", QColor(), "x\r\ny", {"x\r", "y"}, 1, {}},
      {"empty", true, "", QColor(Red), "", {}, 0, {}},
      {"only controls", true, "\a\x1b", QColor(Red), "", {}, 0, {}},
  };
  for (const auto& c : aCase) {
    t().Clear();
    SYSVAR_SetInt(PREF_TERMINAL_NO_CONTROL_CHARS, c.Suppress ? 1 : 0);
    t().AddText(c.Text, c.Color);
    EXPECT_EQ(t().GetText().toLatin1(), c.Stored) << c.sCase;
    EXPECT_EQ(t().GetByteCount(), (U64)c.Stored.size()) << c.sCase;
    EXPECT_EQ(Lines(), c.Lines) << c.sCase;
    EXPECT_EQ(t().GetLineFeedCount(), c.LineFeeds) << c.sCase;
    EXPECT_EQ(t().IsEmpty(), c.Stored.isEmpty()) << c.sCase;
    if (!c.Lines.isEmpty()) {
      EXPECT_EQ(Runs(0), c.FirstLineRuns) << c.sCase;
    }
    EXPECT_EQ(t().GetColorRuns()->NumItems, c.FirstLineRuns.isEmpty() ? 0 : 1) << c.sCase;
  }
  EXPECT_EQ(t().GetClearAllPostfix(), "Terminal");
  t().Clear();
  EXPECT_TRUE(t().IsEmpty());
  // Empty, it still shows its text and input field.
  t().Repaint();
  EXPECT_TRUE(t().GetForm().pCentralWidget->isVisible());
  EXPECT_TRUE(t().GetForm().pLineEdit->isVisible());
  EXPECT_EQ(t()._GetLineCount(), 0);
  EXPECT_EQ(t().GetColorRuns()->NumItems, 0);
}

// An error text of two lines colours its first line only; runs of several texts on one line
// keep their places; a later plain line has none.
TEST_F(TerminalTest, RunsColourTheLinesTheyStartOn) {
  const QRgb Error = GetAppColor(COLOR_LOGGING_ERROR).rgb();
  const QRgb Blue = qRgb(0, 0, 255);
  t().AddText("pre ");
  t().AddErrorText("bad\nnext\n");
  t().AddText("a");
  t().AddText("bc", QColor(Blue));
  t().AddText("d", QColor(Error));
  t().AddText("\nplain\n");
  EXPECT_EQ(Lines(), QStringList({"pre bad", "next", "abcd", "plain"}));
  EXPECT_EQ(Runs(0), QList<RUN>({{4, 9, Error}}));
  EXPECT_EQ(Runs(1), QList<RUN>());
  EXPECT_EQ(Runs(2), QList<RUN>({{1, 2, Blue}, {3, 1, Error}}));
  EXPECT_EQ(Runs(3), QList<RUN>());
  EXPECT_EQ(Runs(4), QList<RUN>());
}

// The text that crosses the limit is stored whole, the warning comes once, later text is
// dropped until the window is cleared.
TEST_F(TerminalTest, DataLimitWarnsOnce) {
  SYSVAR_SetInt(PREF_TERMINAL_DATA_LIMIT, 1); // 1000 bytes
  const QString Line = QString(99, 'x') + "\n";
  for (int i = 0; i < 9; i++)
    t().AddText(Line);
  EXPECT_EQ(t().GetByteCount(), 900u);
  t().AddText(Line + Line); // 900 -> 1100
  EXPECT_EQ(t().GetByteCount(), 1100u);
  EXPECT_EQ(Count("Terminal output dropped: data limit reached"), 1);
  t().AddText(Line);
  t().AddErrorText(Line);
  EXPECT_EQ(t().GetByteCount(), 1100u);
  EXPECT_EQ(t()._GetLineCount(), 11);
  EXPECT_EQ(Count("Terminal output dropped"), 1);
  t().Clear();
  t().AddText(Line);
  EXPECT_EQ(t().GetByteCount(), 100u);
}

// An index that cannot grow leaves the line end out and still counts it; a run store that
// cannot grow leaves the run out; the text is stored either way.
TEST_F(TerminalTest, StoresThatCannotGrow) {
  t().AddText("1\n2\n3\n4\n"); // the index's first room
  TERMINAL_GetTestHooks()->FailIndexGrowths = 1;
  TERMINAL_GetTestHooks()->FailRunAppends = 1;
  t().AddText("5\n6", QColor(Qt::red));
  EXPECT_EQ(t().GetLineFeedCount(), 5u);
  EXPECT_EQ(t().GetByteCount(), 11u);
  EXPECT_EQ(t().GetColorRuns()->NumItems, 0);
  t().AddText("\n7\n");
  EXPECT_EQ(t().GetLineFeedCount(), 7u);
  EXPECT_EQ(Lines(), QStringList({"1", "2", "3", "4", "5\n6", "7"}));
}

// Clear on reset clears on every reset, a connection and a run to the break symbol; without it
// only a reset and halt adds the separator.
TEST_F(TerminalTest, ResetSeparatorAndClearOnReset) {
  const QString Sep =
      "- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -";
  const struct {
    const char* sCase;
    bool ClearOnReset;
    int Event; // 0 reset, 1 run to symbol, 2 connect
    int Mode;
    QStringList Lines;
  } aCase[] = {
      {"reset halt", false, 0, RM_RESET_HALT, {"boot", "", Sep}},
      {"reset run", false, 0, 1, {"boot"}},
      {"reset mode 2", false, 0, 2, {"boot"}},
      {"run to symbol", false, 1, 0, {"boot", "", Sep}},
      {"connect", false, 2, 0, {"boot"}},
      {"clear reset halt", true, 0, RM_RESET_HALT, {}},
      {"clear reset run", true, 0, 1, {}},
      {"clear run to symbol", true, 1, 0, {}},
      {"clear connect", true, 2, 0, {}},
  };
  for (const auto& c : aCase) {
    t().Clear();
    ASSERT_TRUE(
        ACTION_ExecEditPreference(PREF_TERMINAL_CLEAR_ON_RESET, c.ClearOnReset, true, false));
    t().UpdateActions();
    EXPECT_EQ(t().GetForm().pActionClearOnReset->isChecked(), c.ClearOnReset);
    t().AddText("boot\n");
    if (c.Event == 0) t().OnDeviceResetDone(0x100, c.Mode);
    if (c.Event == 1) t().OnRunToSymbolDone(0x200);
    if (c.Event == 2) t().OnDeviceConnectDone(0);
    EXPECT_EQ(Lines(), c.Lines) << c.sCase;
  }
}

// The log file holds exactly the stored bytes; an oversized one is cut to its first 16,000
// bytes before the next write; an empty path stops logging.
TEST_F(TerminalTest, LogFile) {
  const QString Path = Dir.filePath("term.log");
  t().SetLogFile(Path);
  EXPECT_EQ(Count("Logging terminal content to " + Path.toStdString()), 1);
  SYSVAR_SetInt(PREF_TERMINAL_NO_CONTROL_CHARS, 1);
  t().AddText(QString::fromLatin1("one\x07\n"));
  t().AddErrorText("two\n");
  SYSVAR_SetInt(PREF_TERMINAL_NO_CONTROL_CHARS, 0);
  t().AddText(QString::fromUtf8("\x1b\u00e9\u20ac"));
  EXPECT_EQ(Read(Path), t().GetText().toLatin1());
  EXPECT_EQ(Read(Path), QByteArray("one\ntwo\n\x1b\xe9?"));
  // Grown past the cut size by someone else: cut before the next write.
  {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(16000001, 'z'));
  }
  t().AddText("tail");
  const QByteArray Cut = Read(Path);
  EXPECT_EQ(Cut.size(), 16000 + 4);
  EXPECT_TRUE(Cut.startsWith("one\ntwo\n"));
  EXPECT_TRUE(Cut.endsWith("zzztail"));
  t().SetLogFile(QString());
  EXPECT_EQ(Count("Logging disabled"), 1);
  t().AddText("after");
  EXPECT_EQ(Read(Path).size(), 16000 + 4);
  // A new log starts empty.
  t().SetLogFile(Path);
  t().AddText("x");
  EXPECT_EQ(Read(Path), QByteArray("x"));
  t().SetLogFile(QString());
}

// Every counted line, trimmed and quoted (a number not), the unfinished last line included,
// read back by Python's csv module.
TEST_F(TerminalTest, ExportReadBackByPythonCsv) {
  SYSVAR_SetInt(PREF_TERMINAL_NO_CONTROL_CHARS, 0);
  const QStringList Texts = {"  plain text \t", "say \"hi\" now", "\"quoted\"", "1,5", "123", "",
                             "cr\rinside",      "trailing cr\r",  "-4.5"};
  for (const QString& s : Texts)
    t().AddText(s + "\n");
  t().AddText("prompt> ");
  const QString Csv = Dir.filePath("export.csv");
  QString Error = "unchanged";
  ASSERT_TRUE(t().Export(Csv, Error));
  EXPECT_EQ(Error, "unchanged");
  const QByteArray Bytes = Read(Csv);
  EXPECT_TRUE(Bytes.startsWith("LineNo,Text\r\n1,\"plain text\"\r\n")) << Bytes.toStdString();
  EXPECT_TRUE(Bytes.contains("\r\n5,123\r\n"));
  EXPECT_TRUE(Bytes.contains("\r\n9,-4.5\r\n"));
  const std::string Out = TEST_RunTool("python3 -c 'import csv,sys,json\n"
                                       "with open(sys.argv[1], newline=\"\") as f:\n"
                                       "  print(json.dumps(list(csv.reader(f))))' " +
                                       Csv.toStdString());
  const QJsonArray Rows = QJsonDocument::fromJson(QByteArray::fromStdString(Out)).array();
  ASSERT_EQ(Rows.size(), Texts.size() + 2) << Out;
  EXPECT_EQ(Rows[0].toArray(), QJsonArray({"LineNo", "Text"}));
  for (int i = 0; i < Texts.size(); i++)
    EXPECT_EQ(Rows[i + 1].toArray(), QJsonArray({QString::number(i + 1), Texts[i].trimmed()})) << i;
  EXPECT_EQ(Rows[Texts.size() + 1].toArray(),
            QJsonArray({QString::number(Texts.size() + 1), "prompt>"}));
}

// The preference actions run Edit.Preference; the control-character preference logs its line.
TEST_F(TerminalTest, PreferenceActions) {
  const struct {
    QAction* pAction;
    SYSVAR_ID VarId;
  } aRow[] = {{t().GetForm().pActionClearOnReset, PREF_TERMINAL_CLEAR_ON_RESET},
              {t().GetForm().pActionEchoInput, PREF_TERMINAL_ECHO_INPUT},
              {t().GetForm().pActionZeroTermInput, PREF_TERMINAL_ZERO_TERM_INPUT}};
  for (const auto& Row : aRow) {
    ASSERT_EQ(SYSVAR_GetInt(Row.VarId), 0);
    Row.pAction->trigger();
    EXPECT_EQ(SYSVAR_GetInt(Row.VarId), 1) << Row.pAction->objectName().toStdString();
    Row.pAction->trigger();
    EXPECT_EQ(SYSVAR_GetInt(Row.VarId), 0) << Row.pAction->objectName().toStdString();
  }
  t().SetSuppressControlCharacters(false);
  EXPECT_EQ(SYSVAR_GetInt(PREF_TERMINAL_NO_CONTROL_CHARS), 0);
  t().SetPreference(PREF_TERMINAL_NO_CONTROL_CHARS, 0);
  t().SetPreference(PREF_TERMINAL_NO_CONTROL_CHARS, 1);
  EXPECT_EQ(Count("Enabled output of control characters"), 1);
  EXPECT_EQ(Count("Disabled output of control characters"), 1);
  SYSVAR_SetInt(VAR_QBX_ENABLED, 1);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, 3);
  t().OnSysVarChanged(VAR_QBX_ENABLED, 1);
  EXPECT_TRUE(t().GetForm().pActionEnableQBX->isChecked());
  EXPECT_TRUE(t().GetForm().pActionEnableSWO->isChecked());
  for (int Id = ACTION_ID("actionTerminalEnableSWO");
       Id <= ACTION_ID("actionTerminalOpenSHSettingsDialog"); Id++)
    EXPECT_TRUE(ACTION_IsEnabled(Id)) << Id;
}

// The context menu's entries in order, separators between the groups; the end-of-line menu
// checks the current choice and sets the preference.
TEST_F(TerminalTest, ContextMenuAndEndOfLineMenu) {
  t().AddText("x\n");
  QWidget* pCanvas = t().GetForm().pTextViewer->GetCanvas();
  const QPoint Inside = pCanvas->mapTo(&t(), QPoint(5, 5));
  {
    TEST_MENU_WATCH Watch(true);
    t().OnContextMenuRequested(Inside);
    EXPECT_TRUE(Watch.FlagWhileOpen);
    EXPECT_EQ(Watch.Entries,
              QStringList({"actionEditCopy", "actionEditSelectAll", "-", "actionWinClear",
                           "actionTerminalClearOnReset", "-", "actionTerminalEnableQBX",
                           "actionTerminalEnableSWO", "-", "actionTerminalZeroTermInput",
                           "actionTerminalEchoInput", "", "-", "actionTerminalOpenSHSettingsDialog",
                           "-", "actionWinExport"}));
  }
  {
    TEST_MENU_WATCH Watch(false);
    t().OnContextMenuRequested(QPoint(-5, -5));
    EXPECT_FALSE(Watch.Opened);
  }
  SYSVAR_SetInt(PREF_TERMINAL_EOL_FORMAT, 2);
  std::unique_ptr<QMenu> pParent = std::make_unique<QMenu>();
  QMenu* pMenu = t()._AddEndOfLineMenu(pParent.get());
  EXPECT_EQ(pMenu->title(), "End Of &Line Input");
  QStringList Texts;
  for (QAction* pAction : pMenu->actions()) {
    Texts.append(pAction->text());
    EXPECT_EQ(pAction->isChecked(), pAction->data().toInt() == 2);
  }
  EXPECT_EQ(Texts,
            QStringList({"Windows format (CR+LF)", "Unix format (LF)", "Mac format (CR)", "None"}));
  pMenu->actions()[0]->trigger();
  EXPECT_EQ(SYSVAR_GetInt(PREF_TERMINAL_EOL_FORMAT), 0);
}

// Added text is shown at the end of the turn: the view follows the end and the cursor sits
// on the last line, the unfinished one included.
TEST_F(TerminalTest, ShownAtTheEndOfTheTurn) {
  for (int i = 0; i < 200; i++)
    t().AddText(QString("line %1\n").arg(i));
  t().AddText("wait> ");
  CTextViewer* pViewer = t().GetForm().pTextViewer;
  ASSERT_TRUE(QTest::qWaitFor([&] { return pViewer->GetCursorPosition().y() == 200; }));
  EXPECT_EQ(pViewer->GetCursorPosition(), QPoint(6, 200));
  EXPECT_EQ(pViewer->GetVerticalScrollBar()->value(), pViewer->GetVerticalScrollBar()->maximum());
  t().SelectAll();
  EXPECT_TRUE(t().GetSelectedText().endsWith("line 199\nwait> "));
  t().ClearSelection();
  EXPECT_FALSE(pViewer->HasSelection());
}

namespace {
std::string _WriteFImage; // target memory at 0x1000 for the formatter tests
I32 _ReadWriteFImage(U64 Addr, U8* pBuf, U32 Count) {
  if (Addr < 0x1000 || Addr - 0x1000 >= _WriteFImage.size()) return -1;
  const size_t Off = (size_t)(Addr - 0x1000);
  const size_t n = std::min<size_t>(Count, _WriteFImage.size() - Off);
  memcpy(pBuf, _WriteFImage.data() + Off, n);
  return (I32)n;
}
} // namespace

// A SYS_WRITEF text of 1,000 characters reaches the terminal whole, as a piece of 511 and one
// of 489 characters: with a limit of 0 only the first piece is taken.
TEST_F(TerminalTest, WriteFReachesTheTerminalIn511CharacterPieces) {
  ASSERT_EQ(InitWriteFFormatter(), 0);
  EXPECT_EQ(HOSTFMT_Types.SizeLong, 4);
  EXPECT_EQ(HOSTFMT_Mem.MaxStrLen, 100000);
  HOSTFMT_Mem.pfRead = &_ReadWriteFImage;
  _WriteFImage = std::string(1000, 'w') + std::string(1, '\0');
  EXPECT_EQ(FormatWriteF(0x1000, 0x9000), 1000);
  EXPECT_EQ(t().GetText(), QString(1000, 'w'));
  t().Clear();
  SYSVAR_SetInt(PREF_TERMINAL_DATA_LIMIT, 0);
  EXPECT_EQ(FormatWriteF(0x1000, 0x9000), 1000);
  EXPECT_EQ(t().GetByteCount(), 511u);
  // The flush takes the characters up to the buffer's zero; no record is an error.
  t().Clear();
  SYSVAR_SetInt(PREF_TERMINAL_DATA_LIMIT, 10000);
  char acBuf[8] = "ab\0cd";
  HOSTFMT_OUT Out = {acBuf, 8, 5, 0, nullptr};
  EXPECT_EQ(_WriteFFlushOutput(&Out), 0);
  EXPECT_EQ(t().GetText(), "ab");
  EXPECT_EQ(_WriteFFlushOutput(nullptr), -1);
  TerminalPrint("!");
  EXPECT_EQ(t().GetText(), "ab!");
  HOSTFMT_Types = {};
  HOSTFMT_Mem = {};
}

// The message box and the prompts, answered through the prompt answerer on the real box: every
// prompt read back against one table, the remembered answers in an isolated settings store,
// the check box preference, nested boxes, time-limited entries, the Clear texts and inserted
// outside texts.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QDialog>
#include <QLabel>
#include <QMap>
#include <QSettings>
#include <QVBoxLayout>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/appsettings.h"
#include "core/qutil.h"
#include "core/sysvar.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CMessageBox_priv.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"

// Texts in failure messages as text, not bytes.
static void PrintTo(const QString& Text, std::ostream* pStream) {
  *pStream << '"' << Text.toStdString() << '"';
}

namespace {

// Each test process gets its own HOME and XDG_CONFIG_HOME before any settings are read.
std::string _ConfigHome = TEST_IsolateConfigHome("msgbox_test");

const I64 _START_MS = 1700000000000; // the test clock's start, ms since the epoch
I64 g_NowMs = _START_MS;
I64 _TestClock() {
  return g_NowMs;
}

constexpr int YES = QDialogButtonBox::Yes;
constexpr int NO = QDialogButtonBox::No;
constexpr int OK = QDialogButtonBox::Ok;
constexpr int CANCEL = QDialogButtonBox::Cancel;
constexpr int ALWAYS = QDialogButtonBox::RestoreDefaults;

// The cache key an icon of that name shows with; 0 when the icon set lacks it (label hidden).
qint64 _IconKey(const char* sName) {
  const QPixmap Pixmap = GetPixmap(QString::fromLatin1(sName));
  return Pixmap.isNull() ? 0 : Pixmap.cacheKey();
}

QString _AppTitle() {
  return QStringLiteral("   Tavio - The Yelkin Debugger");
}

class MessageBoxTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { TEST_App("gui_widgets_msgbox_test"); }
  void SetUp() override {
    SYSVAR_Reset();
    CMessageBox::ClearTimeouts();
    g_NowMs = _START_MS;
    MSGBOX_SetClock(_TestClock);
    pAnswerer = std::make_unique<CPromptAnswerer>();
  }
  void TearDown() override {
    EXPECT_EQ(pAnswerer->Unexpected(), 0) << "a box was shown that the test did not expect";
    EXPECT_EQ(pAnswerer->Pending(), 0) << "an expected box was not shown";
    pAnswerer.reset();
    MSGBOX_SetClock(nullptr);
  }
  // The number of boxes shown so far.
  int Shown() const { return pAnswerer->Seen.size(); }

  std::unique_ptr<CPromptAnswerer> pAnswerer;
};

// One prompt call and what its box must show.
struct PROMPT_CASE {
  const char* sName;
  std::function<int()> pfAsk;
  QString Title;
  QString Text;
  const char* sIcon;
  QList<int> Buttons;         // standard buttons, any order
  QMap<int, QString> Renamed; // button texts that differ from the standard ones
  bool Check;                 // the do-not-show-again check box is offered
  int Click;                  // the button the answerer clicks
  int Result;                 // the prompt's answer
};

const QString _SEMIHOST =
    QStringLiteral("The target application tries to open a file.\nThis is potentially insecure "
                   "and could harm your host system.\n\nDo you want to perform this operation?");
const QString _YES_ALWAYS = QStringLiteral("    Yes and do not show again    ");

const QList<PROMPT_CASE>& _Cases() {
  static const QList<PROMPT_CASE> Cases = {
      {"AskResetCodeProfile",
       [] { return AskResetCodeProfile(); },
       "   Reset Code Profile",
       "Reset Execution Counters and Profiling Data?",
       "question-48.png",
       {YES, NO},
       {},
       true,
       YES,
       1},
      {"AskClearSamplingData",
       [] { return AskClearSamplingData(); },
       "   Edit Data Sampling",
       "This action requires sampling data to be cleared. Continue?",
       "question-48.png",
       {YES, NO},
       {},
       true,
       NO,
       0},
      {"AskResetAllData",
       [] { return AskResetAllData(); },
       "   Reset Data",
       "Reset all trace and sampling data?",
       "question-48.png",
       {YES, NO},
       {},
       true,
       YES,
       1},
      {"WarnInstCacheNotInitialized",
       [] { return WarnInstCacheNotInitialized(); },
       "   Instruction Cache not Initialized",
       "The Yelkin firmware reports that its instruction cache is not initialized.\nThis is "
       "probably due to the fact that no program file was specified.\n\nAn uninitialized cache "
       "will lead to inaccuarate instruction trace data.\n\nPlease use command "
       "\"Debug.ReadIntoInstCache\" to initialize the cache manually.",
       "warning-48.png",
       {OK},
       {},
       true,
       OK,
       1},
      {"ShowSettingLockedWhileDebugging",
       [] { return ShowSettingLockedWhileDebugging("Target Interface"); },
       "   Target Interface",
       "This setting cannot be edited while debugging",
       "info-48.png",
       {OK},
       {},
       false,
       OK,
       1},
      {"AskReloadProgramFile",
       [] { return AskReloadProgramFile(); },
       "   Reload Program File",
       "The program file has been modified by another application.<br>Do you want to reload it?",
       "question-48.png",
       {YES, NO},
       {},
       true,
       NO,
       0},
      {"AskStopDebugging",
       [] { return AskStopDebugging(); },
       "   Stop Debugging",
       "Close this Session?",
       "control-power-red.png",
       {YES, NO},
       {},
       false,
       YES,
       1},
      {"ShowSourceFileChanged",
       [] { return ShowSourceFileChanged(); },
       _AppTitle(),
       "This source file has changed. It no longer matches the version of\n the file used to "
       "build the application beeing debugged.",
       "info-48.png",
       {OK},
       {},
       false,
       OK,
       1},
      {"AskDownloadProgram",
       [] { return AskDownloadProgram(); },
       _AppTitle(),
       "Program file opened. Download to target?",
       "question-48.png",
       {YES, NO},
       {},
       false,
       NO,
       0},
      {"AskStartWithModifiedSources",
       [] { return AskStartWithModifiedSources(); },
       _AppTitle(),
       "Source files have been modified and might not match the files used to build the "
       "application.\nStart debugging?",
       "question-48.png",
       {YES, NO, ALWAYS},
       {{ALWAYS, _YES_ALWAYS}},
       false,
       NO,
       0},
      {"AskEditDocument",
       [] { return AskEditDocument(); },
       _AppTitle(),
       "You are about to edit this document. Note that edited documents might not match\nthe "
       "debug information until the application is recompiled and programmed.\nContinue editing?",
       "document-pencil-32.png",
       {YES, NO, ALWAYS},
       {{ALWAYS, _YES_ALWAYS}},
       false,
       YES,
       1},
      {"AskAbortOnConnectionLost",
       [] { return AskAbortOnConnectionLost(); },
       "   Target Connection Lost",
       "Failed to read target status. Abort Debug Session?",
       "control-power-red.png",
       {YES, NO},
       {},
       false,
       NO,
       0},
      {"AskSaveProjectChanges",
       [] { return AskSaveProjectChanges(); },
       "   Save Project Changes?",
       "The current project was modified. Save changes?",
       "document-pencil-32.png",
       {YES, NO, CANCEL},
       {},
       false,
       CANCEL,
       2},
      {"AskReloadProject",
       [] { return AskReloadProject(); },
       "   Project File Modified",
       "The current project file has been modified.\nDo you want to reload the project?",
       "document-pencil-32.png",
       {YES, NO},
       {},
       false,
       YES,
       1},
      {"AskSaveDocument",
       [] { return AskSaveDocument("main.c"); },
       "   Save Document Changes?",
       "main.c is modified. Save changes?",
       "document-pencil-32.png",
       {YES, NO, CANCEL},
       {},
       false,
       CANCEL,
       2},
      {"AskSaveModifiedDocuments",
       [] {
         return AskSaveModifiedDocuments({"a.c", "b.c"});
       },
       "   Save Document Changes?",
       "The following documents are modified:\n\na.c\nb.c\n\nSave all changes before closing?",
       "document-pencil-32.png",
       {YES, NO, CANCEL},
       {},
       false,
       NO,
       0},
      {"AskConfirmOverwrite",
       [] { return AskConfirmOverwrite("out.csv"); },
       "   Confirm Overwrite",
       "out.csv already exists.\nDo you want to replace it?",
       "warning-48.png",
       {YES, NO},
       {},
       false,
       YES,
       1},
      {"AskReloadDocument",
       [] { return AskReloadDocument("x.c", false); },
       "   Confirm Overwrite",
       "x.c\n\nThis document has been modified within Tavio.\n\nDo you want to reload it from "
       "disk?",
       "warning-48.png",
       {YES, NO},
       {},
       false,
       YES,
       1},
      {"AskReloadDocument (also outside)",
       [] { return AskReloadDocument("x.c", true); },
       "   Confirm Overwrite",
       "x.c\n\nThis document has been modified within Tavio and has also been modified "
       "externally.\n\nDo you want Tavio to reload this document?",
       "warning-48.png",
       {YES, NO},
       {},
       false,
       NO,
       0},
      {"ShowUtilError",
       [] { return ShowUtilError("Boom", 0); },
       "   Util.Error",
       "Boom",
       "exclamation-red.png",
       {OK},
       {},
       false,
       OK,
       1},
      {"ShowUtilError (kind 1)",
       [] { return ShowUtilError("Boom", 1); },
       "   Util.Error",
       "Boom\n\nStop the debug session?",
       "exclamation-red.png",
       {YES, NO},
       {},
       false,
       NO,
       0},
      {"ShowUtilError (kind 2)",
       [] { return ShowUtilError("Boom", 2); },
       "   Util.Error",
       "Boom\n\nDebug session stopped",
       "exclamation-red.png",
       {OK},
       {},
       false,
       OK,
       1},
      {"ShowProjectSaveError",
       [] { return ShowProjectSaveError("disk full"); },
       "   Project Warning",
       "Project settings could not be saved: disk full",
       "document--exclamation.png",
       {OK},
       {},
       false,
       OK,
       1},
      {"ShowUnknownBreakSymbol",
       [] { return ShowUnknownBreakSymbol(); },
       "   Break at Symbol",
       "Symbol main is unknown. Program halts at first instruction.",
       "info-48.png",
       {OK},
       {},
       true,
       OK,
       1},
      {"AskOpenFileAs",
       [] { return AskOpenFileAs("/tmp/dir/data.bin"); },
       "   File type unknown",
       "Open \"data.bin\" as source or executable/binary file?",
       "question-48.png",
       {YES, NO, CANCEL},
       {{YES, " Source File "}, {NO, " Binary File "}},
       false,
       NO,
       0},
      {"AskClear",
       [] { return AskClear("Clear &All", "Breakpoints"); },
       "   Clear All",
       "Clear all Breakpoints? ",
       "broom.png",
       {YES, NO},
       {},
       true,
       YES,
       1},
      {"AskDisableSemihosting",
       [] { return AskDisableSemihosting("SYS_EXIT reached"); },
       "   Application halt on semihosting trap",
       "SYS_EXIT reached",
       "warning-48.png",
       {YES, NO},
       {{YES, "Disable Semihosting"}, {NO, "Continue"}},
       true,
       YES,
       1},
      {"AskAllowSemihostingFileOp",
       [] { return AskAllowSemihostingFileOp("out.txt", "", "open a file"); },
       "   Unsafe semihosting request",
       _SEMIHOST + "\n\nFilename: out.txt",
       "warning-48.png",
       {YES, NO},
       {},
       true,
       NO,
       0},
      {"AskAllowSemihostingFileOp (from)",
       [] { return AskAllowSemihostingFileOp("out.txt", "in.txt", "open a file"); },
       "   Unsafe semihosting request",
       _SEMIHOST + "\n\nFrom:\tin.txt\nTo:  \tout.txt",
       "warning-48.png",
       {YES, NO},
       {},
       true,
       YES,
       1},
  };
  return Cases;
}

QList<int> _Sorted(QList<int> List) {
  std::sort(List.begin(), List.end());
  return List;
}

// The value stored for a message in the isolated settings file, after the store is saved
// (an empty store writes no file: invalid then).
QVariant _StoredInFile(const QString& Message) {
  AppSettings::Save();
  const QString Path = QString::fromStdString(_ConfigHome) + "/Korvan/Tavio.conf";
  QSettings File(Path, QSettings::IniFormat);
  return File.value("AppData/MessageTimeouts/" + QString::number((U32)Util::HashStr(Message)));
}

} // namespace

// Every prompt, read back from its shown box against the table, answers by its button.
TEST_F(MessageBoxTest, EveryPromptShowsItsTitleMessageIconAndButtons) {
  for (const PROMPT_CASE& Case : _Cases()) {
    SCOPED_TRACE(Case.sName);
    pAnswerer->Push(PROMPT_Click(Case.Click));
    EXPECT_EQ(Case.pfAsk(), Case.Result);
    const PROMPT_SEEN Seen = pAnswerer->Last();
    EXPECT_EQ(Seen.sClass, "CMessageBox");
    EXPECT_EQ(Seen.Title, Case.Title);
    EXPECT_EQ(Seen.Text, Case.Text);
    EXPECT_EQ(Seen.IconKey, _IconKey(Case.sIcon));
    EXPECT_EQ(_Sorted(Seen.Buttons), _Sorted(Case.Buttons));
    for (auto It = Case.Renamed.cbegin(); It != Case.Renamed.cend(); ++It) {
      EXPECT_EQ(Seen.ButtonTexts.value(Seen.Buttons.indexOf(It.key())), It.value());
    }
    EXPECT_EQ(Seen.CheckVisible, Case.Check);
    EXPECT_EQ(Seen.LineVisible, Case.Check);
    if (Case.Check) {
      EXPECT_EQ(Seen.CheckText, "Do not show again");
    }
  }
  EXPECT_EQ(Shown(), _Cases().size());
}

// Escape answers 2 even for a box that has only OK.
TEST_F(MessageBoxTest, EscapeAnswersCancel) {
  pAnswerer->Push(PROMPT_Escape());
  EXPECT_EQ(ShowMessage("Note", "Only OK"), 2);
  pAnswerer->Push(PROMPT_Escape());
  EXPECT_EQ(AskStopDebugging(), 2);
  pAnswerer->Push(PROMPT_Escape());
  EXPECT_EQ(AskOpenFileAs("x.bin"), 2);
}

// A ticked No is answered from the store, without a box, until ClearTimeouts; the settings
// file holds the message hash's key with the for-ever value of a No.
TEST_F(MessageBoxTest, TickedNoIsRememberedUntilClearTimeouts) {
  const QString Message = "Reset Execution Counters and Profiling Data?";
  pAnswerer->Push(PROMPT_Click(NO, true));
  EXPECT_EQ(AskResetCodeProfile(), 0);
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(AskResetCodeProfile(), 0);
  EXPECT_EQ(AskResetCodeProfile(), 0);
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(_StoredInFile(Message).toULongLong(), 0x1FFFFFFFEull);

  CMessageBox::ClearTimeouts();
  EXPECT_FALSE(_StoredInFile(Message).isValid());
  pAnswerer->Push(PROMPT_Click(YES));
  EXPECT_EQ(AskResetCodeProfile(), 1);
  EXPECT_EQ(Shown(), 2);
}

// A ticked Yes of mode -1 stores 0xFFFFFFFF and reports itself permanent.
TEST_F(MessageBoxTest, TickedYesIsPermanent) {
  bool Permanent = false;
  pAnswerer->Push(PROMPT_Click(YES, true));
  EXPECT_EQ(ShowMessageBox("T", "Mode -1", -1, "", QDialogButtonBox::Yes | QDialogButtonBox::No,
                           &Permanent),
            1);
  EXPECT_TRUE(Permanent);
  EXPECT_EQ(_StoredInFile("Mode -1").toULongLong(), 0xFFFFFFFFull);
  Permanent = false;
  pAnswerer->Push(PROMPT_Click(YES, true));
  EXPECT_EQ(AskAllowSemihostingFileOp("f", "", "open a file", &Permanent), 1);
  EXPECT_TRUE(Permanent);
  EXPECT_EQ(AskAllowSemihostingFileOp("f", "", "open a file", &Permanent), 1);
  EXPECT_EQ(Shown(), 2);
}

// A ticked No of mode -2 is permanent as well, so the caller keeps the refusal; the next call
// answers No without a box. Before the mend only a for-ever Yes was reported.
TEST_F(MessageBoxTest, TickedNoIsPermanent) {
  bool Permanent = false;
  pAnswerer->Push(PROMPT_Click(NO, true));
  EXPECT_EQ(AskAllowSemihostingFileOp("g", "", "remove a file", &Permanent), 0);
  EXPECT_TRUE(Permanent);
  EXPECT_EQ(_StoredInFile(pAnswerer->Last().Text).toULongLong(), 0x1FFFFFFFEull);
  Permanent = false;
  EXPECT_EQ(AskAllowSemihostingFileOp("g", "", "remove a file", &Permanent), 0);
  EXPECT_TRUE(Permanent);
  EXPECT_EQ(Shown(), 1);
  // An unticked No, and a time-limited one, are not permanent.
  pAnswerer->Push(PROMPT_Click(NO));
  EXPECT_EQ(AskAllowSemihostingFileOp("h", "", "remove a file", &Permanent), 0);
  EXPECT_FALSE(Permanent);
  Permanent = true;
  pAnswerer->Push(PROMPT_Click(NO, true));
  EXPECT_EQ(ShowMessageBox("T", "Timed no", 5, "", QDialogButtonBox::Yes | QDialogButtonBox::No,
                           &Permanent),
            0);
  EXPECT_FALSE(Permanent);
}

// Cancel with the box ticked stores nothing.
TEST_F(MessageBoxTest, TickedCancelStoresNothing) {
  pAnswerer->Push(PROMPT_Click(CANCEL, true));
  EXPECT_EQ(ShowMessageBox("T", "Ticked cancel", -2, "",
                           QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel),
            2);
  EXPECT_TRUE(AppSettings::ChildKeys(MSGBOX_TIMEOUTS_GROUP).isEmpty());
  EXPECT_FALSE(_StoredInFile("Ticked cancel").isValid());
}

// PREF_DIALOG_SHOW_DNSA 0 hides the check box and its line; "Yes and do not show again" still
// stores its for-ever Yes.
TEST_F(MessageBoxTest, HiddenCheckBoxKeepsYesAndDoNotShowAgain) {
  SYSVAR_SetInt(PREF_DIALOG_SHOW_DNSA, 0);
  pAnswerer->Push(PROMPT_Click(YES));
  EXPECT_EQ(AskResetCodeProfile(), 1);
  EXPECT_FALSE(pAnswerer->Last().CheckVisible);
  EXPECT_FALSE(pAnswerer->Last().LineVisible);

  pAnswerer->Push(PROMPT_Click(ALWAYS));
  EXPECT_EQ(AskEditDocument(), 1);
  EXPECT_EQ(AskEditDocument(), 1);
  EXPECT_EQ(Shown(), 2);
  EXPECT_EQ(_StoredInFile(pAnswerer->Last().Text).toULongLong(), 0xFFFFFFFEull);
}

// A box asked for while another runs answers at once: Cancel where offered, else No. Before
// the mend a save prompt read the nested refusal as "No" and discarded changes.
TEST_F(MessageBoxTest, NestedBoxAnswersCancelWhenOffered) {
  int NestedSave = -1;
  int NestedYesNo = -1;
  PROMPT_ANSWER Answer = PROMPT_Click(YES);
  Answer.Action = [&](QDialog*) {
    NestedSave = AskSaveDocument("main.c");
    NestedYesNo = AskReloadProject();
  };
  pAnswerer->Push(Answer);
  EXPECT_EQ(AskStopDebugging(), 1);
  EXPECT_EQ(NestedSave, 2);
  EXPECT_EQ(NestedYesNo, 0);
  EXPECT_EQ(Shown(), 1);
  // The flag is down again afterwards.
  pAnswerer->Push(PROMPT_Click(NO));
  EXPECT_EQ(AskSaveDocument("main.c"), 0);
}

// Modes 24 and 5: their check box texts; a ticked answer of mode 5 holds for five hours of the
// clock, then the box shows again.
TEST_F(MessageBoxTest, TimeLimitedModes) {
  const auto Buttons = QDialogButtonBox::Yes | QDialogButtonBox::No;
  pAnswerer->Push(PROMPT_Click(YES));
  EXPECT_EQ(ShowMessageBox("T", "Mode 24", 24, "", Buttons), 1);
  EXPECT_EQ(pAnswerer->Last().CheckText, "Do not show again today");
  EXPECT_TRUE(pAnswerer->Last().CheckVisible);

  pAnswerer->Push(PROMPT_Click(NO, true));
  EXPECT_EQ(ShowMessageBox("T", "Mode 5", 5, "", Buttons), 0);
  EXPECT_EQ(pAnswerer->Last().CheckText, "Do not show again for 5 hours");
  const U64 Stored = _StoredInFile("Mode 5").toULongLong();
  EXPECT_EQ(Stored, MSGBOX_PackTimed(_START_MS + 5 * 3600000, true));
  EXPECT_NE(Stored & 0xFFFFFFFF, 0xFFFFFFFFull);
  EXPECT_NE(Stored & 0xFFFFFFFF, 0xFFFFFFFEull);
  for (const I64 Later : {I64(0), I64(3600000), I64(5 * 3600000 - 1)}) {
    g_NowMs = _START_MS + Later;
    EXPECT_EQ(ShowMessageBox("T", "Mode 5", 5, "", Buttons), 0) << Later;
  }
  EXPECT_EQ(Shown(), 2);
  g_NowMs = _START_MS + 5 * 3600000;
  pAnswerer->Push(PROMPT_Click(YES));
  EXPECT_EQ(ShowMessageBox("T", "Mode 5", 5, "", Buttons), 1);
  EXPECT_EQ(Shown(), 3);
}

// A stored value that is no number reads as no entry; a time-limited entry never reads as a
// for-ever one, whatever its expiry time.
TEST_F(MessageBoxTest, StoredValuesThatAreNotEntries) {
  AppSettings::SetValue(MSGBOX_TIMEOUTS_GROUP, MSGBOX_GetKey("Junk"), "not a number");
  EXPECT_EQ(MSGBOX_GetEntry("Junk"), 0u);
  pAnswerer->Push(PROMPT_Click(YES));
  EXPECT_EQ(ShowMessageBox("T", "Junk", -2, "", QDialogButtonBox::Yes | QDialogButtonBox::No), 1);
  // Expiry times whose shifted low bits would spell a for-ever pattern without the packing.
  for (const I64 Expiry : {I64(0x3FFFFFFF), I64(0x7FFFFFFF), I64(0xFFFFFFFF)}) {
    for (const bool No : {false, true}) {
      const U64 Low = MSGBOX_PackTimed(Expiry, No) & 0xFFFFFFFF;
      EXPECT_NE(Low, 0xFFFFFFFFull);
      EXPECT_NE(Low, 0xFFFFFFFEull);
    }
  }
}

// The Clear texts, with and without a postfix and through an action of a debug window.
TEST_F(MessageBoxTest, AskClearTexts) {
  struct {
    const char* sAction;
    const char* sPostfix;
    const char* sTitle;
    const char* sText;
  } const aCase[] = {
      {"Clear &All", "Breakpoints", "   Clear All", "Clear all Breakpoints? "},
      {"&Clear", "", "   Clear", "Clear?"},
      {"Clear All", "", "   Clear All", "Clear All?"},
  };
  for (const auto& Case : aCase) {
    SCOPED_TRACE(Case.sAction);
    pAnswerer->Push(PROMPT_Click(YES));
    EXPECT_EQ(AskClear(Case.sAction, Case.sPostfix), 1);
    EXPECT_EQ(pAnswerer->Last().Title, Case.sTitle);
    EXPECT_EQ(pAnswerer->Last().Text, Case.sText);
    EXPECT_EQ(pAnswerer->Last().IconKey, _IconKey("broom.png"));
  }
  pAnswerer->Push(PROMPT_Click(NO));
  EXPECT_EQ(AskClearForAction(nullptr), 0);
  EXPECT_EQ(pAnswerer->Last().Text, "Clear?");
}

namespace {

// A console-like debug window that names its contents for the Clear prompt.
class CConsoleLikeWindow : public CWindow {
  Q_OBJECT
public:
  Q_INVOKABLE QString GetClearAllPostfix() const { return QStringLiteral("Console"); }
};

} // namespace

// The Clear action of a window asks with the window's postfix, found from a nested widget.
TEST_F(MessageBoxTest, AskClearForActionUsesTheWindowsPostfix) {
  CConsoleLikeWindow Window;
  auto* pInner = new QWidget(&Window);
  auto* pAction = new QAction("Clear &All", pInner);
  pAnswerer->Push(PROMPT_Click(YES));
  EXPECT_EQ(AskClearForAction(pAction), 1);
  EXPECT_EQ(pAnswerer->Last().Text, "Clear all Console? ");

  CWindow Plain;
  auto* pPlainAction = new QAction("&Clear", &Plain);
  pAnswerer->Push(PROMPT_Click(NO));
  EXPECT_EQ(AskClearForAction(pPlainAction), 0);
  EXPECT_EQ(pAnswerer->Last().Text, "Clear?");
}

// Outside texts in a plain prompt show as typed: no link, no markup.
TEST_F(MessageBoxTest, InsertedFileNameShowsAsTyped) {
  const QString Name = R"(<a href="x">y</a>)";
  pAnswerer->Push(PROMPT_Click(CANCEL));
  EXPECT_EQ(AskSaveDocument(Name), 2);
  EXPECT_EQ(pAnswerer->Last().Text, Name + " is modified. Save changes?");
  EXPECT_EQ(pAnswerer->Last().TextFormat, Qt::PlainText);

  pAnswerer->Push(PROMPT_Click(OK));
  ShowUtilError("<b>bold</b><img src=\"x.png\">", 0);
  EXPECT_EQ(pAnswerer->Last().TextFormat, Qt::PlainText);

  // The rich prompt keeps its own markup.
  pAnswerer->Push(PROMPT_Click(NO));
  AskReloadProgramFile();
  EXPECT_EQ(pAnswerer->Last().TextFormat, Qt::RichText);
}

// In a rich wording the inserted texts are escaped, placeholders inside them stay as typed.
TEST(MessageBoxFill, EscapesInsertedTextsOfRichWordings) {
  Qt::TextFormat Format = Qt::AutoText;
  EXPECT_EQ(MSGBOX_FillMessage("Reload <b><filename></b>?", {"<filename>"},
                               {R"(<a href="x">y</a>)"}, &Format),
            "Reload <b>&lt;a href=&quot;x&quot;&gt;y&lt;/a&gt;</b>?");
  EXPECT_EQ(Format, Qt::RichText);
  EXPECT_EQ(MSGBOX_FillMessage("<from> to <to>", {"<from>", "<to>"}, {"<to>", "b"}, &Format),
            "<to> to b");
  EXPECT_EQ(Format, Qt::PlainText);
}

// Every row of the prompt table sits at its own id.
TEST(MessageBoxFill, PromptTableIsIndexedById) {
  for (int Id = 0; Id < MSGBOX_PROMPT_COUNT; Id++) {
    EXPECT_EQ(MSGBOX_GetPrompt(MSGBOX_PROMPT_ID(Id)).Id, Id);
  }
}

// The grabbed box of AskReloadProgramFile: its icon, the message on two lines (the <br> of its
// rich text), and Yes and No of equal width centred under it.
TEST_F(MessageBoxTest, AskReloadProgramFileScreenshot) {
  TEST_PinLook();
  QImage Image;
  QRect Icon;
  QRect Message;
  QRect Yes;
  QRect No;
  QRect Box;
  bool IconShown = false;
  QColor Background;
  PROMPT_ANSWER Answer = PROMPT_Click(NO);
  Answer.Action = [&](QDialog* pDialog) {
    Image = pDialog->grab().toImage();
    Background = pDialog->palette().color(QPalette::Window);
    auto _Rect = [pDialog](QWidget* pWidget) {
      return QRect(pWidget->mapTo(pDialog, QPoint(0, 0)), pWidget->size());
    };
    auto* pIcon = pDialog->findChild<QLabel*>("labelIcon");
    IconShown = pIcon->isVisible();
    Icon = _Rect(pIcon);
    Message = _Rect(pDialog->findChild<QLabel*>("labelMessage"));
    auto* pButtonBox = pDialog->findChild<QDialogButtonBox*>("buttonBox");
    Box = _Rect(pButtonBox);
    Yes = _Rect(pButtonBox->button(QDialogButtonBox::Yes));
    No = _Rect(pButtonBox->button(QDialogButtonBox::No));
  };
  pAnswerer->Push(Answer);
  EXPECT_EQ(AskReloadProgramFile(), 0);
  ASSERT_FALSE(Image.isNull());
  EXPECT_FALSE(TEST_SaveScreenshot(Image, "AskReloadProgramFile").isEmpty());

  const QPixmap IconPixmap = GetPixmap("question-48.png");
  EXPECT_EQ(IconShown, !IconPixmap.isNull());
  if (IconShown) {
    EXPECT_GT(TEST_CountInkRuns(Image, Icon, Background), 0);
  }
  EXPECT_EQ(TEST_CountInkRuns(Image, Message, Background), 2);
  EXPECT_EQ(Yes.width(), No.width());
  const QRect Left = Yes.left() < No.left() ? Yes : No;
  const QRect Right = Yes.left() < No.left() ? No : Yes;
  EXPECT_LE(qAbs((Left.left() - Box.left()) - (Box.right() - Right.right())), 1);
  // The buttons are drawn where the layout put them: ink inside each.
  EXPECT_GT(TEST_CountInkRuns(Image, Yes, Background), 0);
  EXPECT_GT(TEST_CountInkRuns(Image, No, Background), 0);
}

namespace {

// A main window that shows exported files.
class CMainLike : public QWidget {
  Q_OBJECT
public:
  QStringList Exported; // paths received
public slots:
  void OnFileExported(QString FilePath) { Exported.append(FilePath); }
};

} // namespace

// Boxes are children of the widget named "MainWindow"; every dialog reports exported files to
// its slot, and CenterOnParent centres a dialog on it.
TEST_F(MessageBoxTest, BoxesBelongToTheMainWindow) {
  CMainLike Main;
  Main.setObjectName("MainWindow");
  Main.setGeometry(40, 30, 500, 300);
  QWidget* pParent = nullptr;
  PROMPT_ANSWER Answer = PROMPT_Click(YES);
  Answer.Action = [&](QDialog* pDialog) { pParent = pDialog->parentWidget(); };
  pAnswerer->Push(Answer);
  EXPECT_EQ(AskStopDebugging(), 1);
  EXPECT_EQ(pParent, &Main);

  CDialog Dialog(&Main);
  emit Dialog.FileExported("/tmp/out.csv");
  EXPECT_EQ(Main.Exported, QStringList{"/tmp/out.csv"});
  Dialog.resize(101, 51);
  CenterOnParent(&Dialog);
  EXPECT_EQ(Dialog.pos(), Main.frameGeometry().center() - QPoint(50, 25));
  EXPECT_EQ(CDialog::GetButtonBox(&Dialog), nullptr);
}

#include "CMessageBox_test.moc"

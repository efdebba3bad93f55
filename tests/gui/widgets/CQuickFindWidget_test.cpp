// The quick find popup on its real widgets over basic_m3_O0.elf and basic.c: opened through the
// command registry, keys and buttons through QTest, the commands it runs read from the console
// echo, the source window's side recorded through the host services.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core/appsettings.h"
#include "core/hostif.h"
#include "gui/widgets/CQuickFindWidget.h"
#include "gui/widgets/colors.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/cmdecho.h"
#include "symbols/symdb.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"
#include "tests/support/test_tool.h"

namespace {

// Each test process gets its own HOME and XDG_CONFIG_HOME before any settings are read.
std::string _ConfigHome = TEST_IsolateConfigHome("quickfind_test");

// The directory macro has to be a string literal, since the two literals are joined at compile
// time.
const char* const kElf = TAVIO_FIRMWARE_DIR "/basic_m3_O0.elf";
const char* const kBasicC = TAVIO_FIRMWARE_DIR "/basic.c";
const U32 kFileNo = 77; // the active document's number the host reports

// Kept at file level because _OnLine is a free function and cannot reach the fixture. SetUp and
// RunFind empty it, and tests empty it again before the key whose echo they check.
std::vector<std::string> _aLine; // console lines

void _OnLine(const QString& Line, I32) {
  _aLine.push_back(Line.toStdString());
}

// One call of pfSelectTextIn. Pos.x is the column in the untrimmed line and Pos.y the line, both
// counted from 0; a Len of 0 places the caret without selecting anything.
struct SELECTION {
  U32 FileNo;
  QPoint Pos;
  int Len;
};

// The commands the widget runs echo only; the four Find commands open the widget.
class QuickFindTest : public ::testing::Test {
protected:
  // The application and the ELF are set up once and shared by the suite, while commands, host and
  // owner are rebuilt for each test in SetUp.
  static void SetUpTestSuite() {
    TEST_App("gui_widgets_quickfind_widget_test");
    APP_SetGuiThread();
    ASSERT_EQ(ELF_Open(kElf), 0);
    ELF_InstallSrcLocServices();
  }
  static void TearDownTestSuite() { ELF_Close(); }

  // The order matters: the actions must be children of pHolder before ACTION_LinkWidgetActions is
  // given that holder, and the host is set last, when the owner and the document lines it hands
  // out exist.
  void SetUp() override {
    ResetAppearance();
    pHolder = std::make_unique<QWidget>();
    ACTION_InitTable();
    CMDECHO_SetLineSink(&_OnLine);
    for (const char* sName : {"actionWindowShow", "actionFindTextInFiles", "actionFileOpen",
                              "actionShowSource", "actionShowDisassembly", "actionFindFunc",
                              "actionFindText", "actionFindSrcFile", "actionFindGlobalData"}) {
      QAction* pAction = new QAction(pHolder.get());
      pAction->setObjectName(QLatin1String(sName));
      // The action's id is looked up when it fires, not here, so connecting before the actions are
      // linked works. The two echo calls enclose the command body, and the connection ends with
      // the action, so the captured pointer cannot outlive it.
      QObject::connect(pAction, &QAction::triggered, [pAction] {
        CMDECHO_OnActionTriggered(pAction);
        CMDBODY_Run(ACTION_GetId(pAction));
        CMDECHO_OnActionPerformed(pAction);
      });
    }
    ACTION_LinkWidgetActions(pHolder.get());
    // Empty bodies let these commands run and echo without opening a window or file, so the
    // console line is the only trace a test has to check.
    for (const char* sCommand :
         {"Window.Show", "Find.TextInFiles", "File.Open", "Show.Source", "Show.Disassembly"}) {
      CMDBODY_RegisterByName(sCommand, [](I32) {});
    }
    QUICKFIND_RegisterCommands();
    pOwner = std::make_unique<QWidget>();
    // The 900 by 700 size enters the arithmetic of the anchor test; change both together.
    pOwner->setGeometry(100, 80, 900, 700);
    pOwner->show();
    QFile File(kBasicC);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    // The index in this list is the line number counted from 0, the same numbering as the y of
    // Caret and of the recorded selections.
    DocLines = QString::fromUtf8(File.readAll()).split('\n');
    // The callbacks capture the fixture and read DocLines and Caret when called, so a test may set
    // Caret after SetUp, as long as it does so before the popup asks for it.
    QUICKFIND_HOST Host;
    Host.pfGetOwner = [this] { return pOwner.get(); };
    Host.pfGetActiveFile = [] { return QString(kBasicC); };
    Host.pfGetActiveFileNo = [] { return kFileNo; };
    Host.pfGetDocTextLines = [this](const QString&, bool) { return DocLines; };
    Host.pfGetCaretPos = [this] { return Caret; };
    Host.pfSelectTextIn = [this](U32 FileNo, QPoint Pos, int Len) {
      aSelection.push_back({FileNo, Pos, Len});
    };
    Host.pfHandOverToFindDialog = [this](const QString& Pattern) { HandedOver = Pattern; };
    QUICKFIND_SetHost(Host);
    _aLine.clear();
  }
  // The popup goes first, while the owner, the host functions and the actions still exist. The
  // host is then replaced by an empty one, because its functions hold a pointer to this fixture,
  // and only afterwards are the actions and the owner released. Deleting a null instance, after a
  // test that closed its popup, does nothing.
  void TearDown() override {
    delete CQuickFindWidget::GetInstance();
    QUICKFIND_SetHost(QUICKFIND_HOST());
    CMDBODY_Clear();
    CMDECHO_SetLineSink(nullptr);
    pHolder.reset();
    pOwner.reset();
    ACTION_InstallTable(nullptr, 0);
  }

  // Runs a Find command through the registry; the widget it opened. Its echo is dropped.
  CQuickFindWidget* RunFind(const char* sCommand, const QString& Text) {
    // The result is null if the command opened nothing, so tests assert on it before use. Clearing
    // after the call lets a later front() see the first line the popup itself caused.
    ACTION_Execute(ACTION_FindByCommandName(sCommand), Text);
    _aLine.clear();
    return CQuickFindWidget::GetInstance();
  }
  template <typename T> static T* Child(QWidget* p, const char* sName) {
    // The search goes through all descendants and needs both the type and the object name to
    // match, otherwise it gives null. The names are thus a contract with the widget: renaming a
    // child there breaks the tests here.
    return p->findChild<T*>(QLatin1String(sName));
  }
  static QString Info(QWidget* p) { return Child<QLabel>(p, "labelMatchInfo")->text(); }
  // Waits until the widget that was open has been deleted.
  static bool WaitClosed() {
    // The popup need not be gone when the closing key event returns, so the event loop runs until
    // the instance is null or the wait times out with false. After success the widget and child
    // pointers a test still holds are dangling.
    return QTest::qWaitFor([] { return CQuickFindWidget::GetInstance() == nullptr; });
  }

  std::unique_ptr<QWidget> pHolder; // the echoing actions
  std::unique_ptr<QWidget> pOwner;  // stands in for the source window
  QStringList DocLines;
  QPoint Caret{0, 0};
  std::vector<SELECTION> aSelection;
  QString HandedOver;
};

// gdb's line of main.
QString _GdbMainLine() {
  // The error output is merged in so that a failing gdb explains itself in the test message.
  const std::string sOut =
      TEST_RunTool(std::string("gdb-multiarch -batch -ex 'info line main' ") + kElf + " 2>&1");
  const size_t Pos = sOut.find("Line ");
  EXPECT_NE(Pos, std::string::npos) << sOut;
  return QString::number(std::atoi(sOut.c_str() + Pos + 5));
}

} // namespace

TEST_F(QuickFindTest, FindFunctionOpensAndReturnShowsMainsLine) {
  CQuickFindWidget* pWidget = RunFind("Find.Function", QString());
  ASSERT_NE(pWidget, nullptr);
  EXPECT_TRUE(pWidget->isVisible());
  EXPECT_EQ(Child<QLabel>(pWidget, "labelTitle")->text(), "Find Function");
  EXPECT_FALSE(Child<QFrame>(pWidget, "frameOptions")->isVisible());
  EXPECT_TRUE(Child<QFrame>(pWidget, "frameMatchList")->isVisible());
  QLineEdit* pEdit = Child<QLineEdit>(pWidget, "lineEdit");
  // Real key events, so the list is filtered by the same path as a user's typing. The function
  // main has to come first among the matches, because Return acts on the current row.
  QTest::keyClicks(pEdit, "ma");
  QListView* pList = Child<QListView>(pWidget, "listView");
  ASSERT_GT(pList->model()->rowCount(), 0);
  EXPECT_TRUE(pList->model()->index(0, 0).data().toString().startsWith("main"));
  EXPECT_EQ(Info(pWidget), QString("1 of %1").arg(pList->model()->rowCount()));
  // Drops anything echoed while typing, so that front() below is the first command Return ran.
  _aLine.clear();
  QTest::keyClick(pEdit, Qt::Key_Return);
  ASSERT_TRUE(WaitClosed());
  ASSERT_FALSE(_aLine.empty());
  // gdb's line; the column is the declaration's.
  const QRegularExpression Shown("^Show\\.Source \\(\"basic\\.c:" + _GdbMainLine() +
                                 "(:\\d+)?\"\\);$");
  // With 42 from gdb, both "basic.c:42" and "basic.c:42:5" pass, since the column group is
  // optional. The anchors at both ends reject any extra text in the echoed line.
  EXPECT_TRUE(Shown.match(QString::fromStdString(_aLine.front())).hasMatch()) << _aLine.front();
}

TEST_F(QuickFindTest, TextModeStepsWrapsAndEscapePutsTheCaretBack) {
  Caret = QPoint(0, 0);
  CQuickFindWidget* pWidget = RunFind("Find.Text", QString());
  ASSERT_NE(pWidget, nullptr);
  // An empty search text matches nothing, rather than every line.
  EXPECT_EQ(Info(pWidget), "No Matches");
  QLineEdit* pEdit = Child<QLineEdit>(pWidget, "lineEdit");
  QTest::keyClicks(pEdit, "g_fib");
  // The rows as a plain search of the trimmed lines finds them.
  int Count = 0;
  QList<QPoint> aHit;
  for (int i = 0; i < DocLines.size(); ++i) {
    const QString Trimmed = DocLines[i].trimmed();
    // Columns found in the trimmed text are moved back to the full line by the indent. For "
    // g_fib = 1;" the trimmed hit is at 0 and the indent is 2, so the expected column is 2. An
    // empty line has no indent to look for and gets 0.
    const int Indent = Trimmed.isEmpty() ? 0 : int(DocLines[i].indexOf(Trimmed));
    // Resuming at c + 1 collects several hits of one line separately; indexOf returns -1 after the
    // last one, which ends the loop.
    for (int c = int(Trimmed.indexOf("g_fib", 0, Qt::CaseInsensitive)); c >= 0;
         c = int(Trimmed.indexOf("g_fib", c + 1, Qt::CaseInsensitive))) {
      aHit << QPoint(c + Indent, i);
      ++Count;
    }
  }
  // With a single hit, first and last would be the same and the wrapping steps below would prove
  // nothing; aHit[1] would not exist either.
  ASSERT_GE(Count, 2);
  EXPECT_EQ(Info(pWidget), QString("1 of %1").arg(Count));
  ASSERT_FALSE(aSelection.empty());
  EXPECT_EQ(aSelection.back().FileNo, kFileNo);
  // The caret is at the start of the document, so the first hit of the file is the current one.
  // Only the last recorded selection is compared, since every typed character may move the match.
  EXPECT_EQ(aSelection.back().Pos, aHit[0]);
  EXPECT_EQ(aSelection.back().Len, 5);
  QTest::keyClick(pEdit, Qt::Key_F3, Qt::ShiftModifier); // first → last
  // QString::arg replaces both %1 markers with the same number, so 4 hits give "4 of 4".
  EXPECT_EQ(Info(pWidget), QString("%1 of %1").arg(Count));
  EXPECT_EQ(aSelection.back().Pos, aHit.last());
  QTest::keyClick(pEdit, Qt::Key_F3); // last → first
  EXPECT_EQ(Info(pWidget), QString("1 of %1").arg(Count));
  QTest::keyClick(pEdit, Qt::Key_F3);
  EXPECT_EQ(aSelection.back().Pos, aHit[1]);
  // Leaving by Escape undoes the jump: the last call to the host must be the original caret with
  // length 0, not a hit.
  QTest::keyClick(pEdit, Qt::Key_Escape);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(aSelection.back().Pos, Caret);
  EXPECT_EQ(aSelection.back().Len, 0);
}

TEST_F(QuickFindTest, TextModeStartsAtTheFirstMatchAfterTheCaret) {
  Caret = QPoint(0, 100);
  CQuickFindWidget* pWidget = RunFind("Find.Text", QString());
  QTest::keyClicks(Child<QLineEdit>(pWidget, "lineEdit"), "g_");
  // The position is in document coordinates, so it can index DocLines directly. A search that
  // began at the top, or wrapped round to it, would give a line below 100.
  const QPoint Pos = pWidget->GetCurMatchPos();
  EXPECT_GE(Pos.y(), 100);
  EXPECT_TRUE(DocLines[Pos.y()].mid(Pos.x(), 2).compare("g_", Qt::CaseInsensitive) == 0);
  // No match between the caret and it.
  for (int Line = 100; Line < Pos.y(); ++Line) {
    EXPECT_FALSE(DocLines[Line].contains("g_", Qt::CaseInsensitive)) << Line;
  }
}

TEST_F(QuickFindTest, ModeShortcutInItsOwnModeRunsItsCommand) {
  CQuickFindWidget* pWidget = RunFind("Find.Function", QString());
  ASSERT_NE(pWidget, nullptr);
  // The mouse on the current mode's button does nothing.
  QTest::mouseClick(Child<QToolButton>(pWidget, "buttonFindFunc"), Qt::LeftButton);
  // The same pointer and an empty echo show that the popup was neither closed nor reopened and
  // that no command ran, unlike with the shortcut that follows.
  EXPECT_EQ(CQuickFindWidget::GetInstance(), pWidget);
  EXPECT_TRUE(_aLine.empty());
  // The key goes to the line edit, where typing happens, so the popup has to pick up the shortcut
  // although a child receives the event.
  QTest::keyClick(Child<QLineEdit>(pWidget, "lineEdit"), Qt::Key_M, Qt::ControlModifier);
  ASSERT_TRUE(WaitClosed());
  ASSERT_FALSE(_aLine.empty());
  EXPECT_EQ(_aLine.front(), "Window.Show (\"Functions\", 1);");

  pWidget = RunFind("Find.Text", QString());
  QTest::keyClicks(Child<QLineEdit>(pWidget, "lineEdit"), "spin");
  _aLine.clear();
  QTest::keyClick(Child<QLineEdit>(pWidget, "lineEdit"), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(WaitClosed());
  ASSERT_FALSE(_aLine.empty());
  // In text mode the typed text becomes the command's argument, which is why something is typed
  // before the shortcut.
  EXPECT_EQ(_aLine.back(), "Find.TextInFiles (\"spin\");");
  // As with Escape, the source window is put back to the caret when the shortcut leaves the popup
  // for another command.
  EXPECT_EQ(aSelection.back().Pos, Caret);
}

TEST_F(QuickFindTest, OptionButtonsExcludeEachOtherAndTheBarKeepsItsHeight) {
  CQuickFindWidget* pWidget = RunFind("Find.Text", QString());
  QToolButton* pWord = Child<QToolButton>(pWidget, "buttonMatchWord");
  QToolButton* pWild = Child<QToolButton>(pWidget, "buttonUseWildcards");
  QToolButton* pRegexp = Child<QToolButton>(pWidget, "buttonUseRegexp");
  // Word and wildcards are tried in both directions, each switching the other off. Word is left on
  // for the click on the regular-expression button, so that click has something to clear.
  pWord->click();
  pWild->click();
  EXPECT_FALSE(pWord->isChecked());
  pWord->click();
  EXPECT_FALSE(pWild->isChecked());
  pRegexp->click();
  EXPECT_TRUE(pRegexp->isChecked());
  EXPECT_FALSE(pWord->isChecked());
  EXPECT_FALSE(pWild->isChecked());

  QToolButton* pMatches = Child<QToolButton>(pWidget, "buttonShowMatches");
  QToolButton* pCurrent = Child<QToolButton>(pWidget, "buttonShowCurrentMatch");
  // Brings the two buttons to a known state, list shown and current match hidden, whatever they
  // were at opening. The next click then hides the last visible frame.
  if (!pMatches->isChecked()) pMatches->click();
  if (pCurrent->isChecked()) pCurrent->click();
  pMatches->click();
  EXPECT_FALSE(Child<QFrame>(pWidget, "frameMatchList")->isVisible());
  EXPECT_FALSE(Child<QFrame>(pWidget, "frameCurrentMatch")->isVisible());
  // With both frames hidden the maximum height equals the minimum hint, so the popup shrinks to
  // its bar and cannot be dragged taller.
  EXPECT_EQ(pWidget->maximumHeight(), pWidget->minimumSizeHint().height());
  EXPECT_EQ(pWidget->height(), pWidget->minimumSizeHint().height());
  EXPECT_TRUE(Child<QLabel>(pWidget, "labelMatches")->text().isEmpty());
}

// Match Case and the regular-expression option as the settings store gives them back after a
// restart ("true" and "false" as texts), as this run wrote them, and as numbers: each opens the
// text search with the option as it was, and closing writes it back so.
TEST_F(QuickFindTest, MatchCaseAndRegexpOptionsComeBackAfterARestart) {
  // Both keys get the same value in each round, which is possible because Match Case and the
  // regular-expression option do not exclude each other.
  const QStringList Group = {"AppData", "QuickFind"};
  const struct {
    QVariant Stored;
    bool Checked;
  } aCase[] = {
      {QString("true"), true}, {QString("false"), false}, {true, true}, {false, false}, {1, true},
      {QString("0"), false},   {QVariant(), false},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.Stored.toString().toStdString());
    for (const char* sKey : {"MatchCase", "UseRegexp"}) {
      // An invalid QVariant stands for a key that was never written: it is removed, and both
      // options then have to open unchecked.
      if (c.Stored.isValid())
        AppSettings::SetValue(Group, sKey, c.Stored);
      else
        AppSettings::Remove(AppSettings::MakeKey(Group, sKey));
    }
    CQuickFindWidget* pWidget = RunFind("Find.Text", QString());
    ASSERT_NE(pWidget, nullptr);
    EXPECT_EQ(Child<QToolButton>(pWidget, "buttonMatchCase")->isChecked(), c.Checked);
    EXPECT_EQ(Child<QToolButton>(pWidget, "buttonUseRegexp")->isChecked(), c.Checked);
    pWidget->close();
    ASSERT_TRUE(WaitClosed());
    // Reading through toBool accepts every stored form: the texts "false" and "0" give false,
    // "true" gives true, and numbers are true unless 0.
    for (const char* sKey : {"MatchCase", "UseRegexp"})
      EXPECT_EQ(AppSettings::Value(Group, sKey).toBool(), c.Checked) << sKey;
  }
}

TEST_F(QuickFindTest, ComesBackAtItsAnchorAfterTheOwnerIsResized) {
  CQuickFindWidget* pWidget = RunFind("Find.Function", QString());
  ASSERT_NE(pWidget, nullptr);
  // Dropped 10 pixels inside the owner's bottom-right corner.
  const QRect Frame = pWidget->frameGeometry();
  // The last pixel lies at width - 1 and height - 1, hence the subtractions here and in Target.
  const QPoint OwnerBR = pOwner->mapToGlobal(QPoint(pOwner->width() - 1, pOwner->height() - 1));
  // With the owner's last pixel at (999, 779) and a popup of 300 by 200, Target is (690, 570). The
  // popup's own last pixel is then (989, 769), 10 short in each direction.
  const QPoint Target = OwnerBR - QPoint(Frame.width() - 1 + 10, Frame.height() - 1 + 10);
  // Dragged there by its title.
  QLabel* pTitle = Child<QLabel>(pWidget, "labelTitle");
  const QPoint Press = pTitle->mapToGlobal(QPoint(2, 2));
  // The press keeps its place on the title, so the mouse has to travel exactly as far as the popup
  // should.
  const QPoint Release = Press + (Target - pWidget->pos());
  for (const auto& Step :
       {std::make_pair(QEvent::MouseButtonPress, Press), std::make_pair(QEvent::MouseMove, Release),
        std::make_pair(QEvent::MouseButtonRelease, Release)}) {
    // Follows Qt's convention: a move names no button but reports the left one as held, while a
    // release names the left button and reports none held.
    const Qt::MouseButton Button = Step.first == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons Held =
        Step.first == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The local position is worked out anew for each event, because the title moves along with the
    // popup once the drag has begun.
    QMouseEvent Event(Step.first, pTitle->mapFromGlobal(Step.second), Step.second, Button, Held,
                      Qt::NoModifier);
    QApplication::sendEvent(pTitle, &Event);
  }
  ASSERT_EQ(pWidget->pos(), Target);
  pWidget->close();
  ASSERT_TRUE(WaitClosed());
  // Anchor 2 is what a popup dropped near the bottom-right corner stores on closing.
  EXPECT_EQ(AppSettings::Value({"AppData", "QuickFind"}, "Anchor").toInt(), 2);
  pOwner->resize(700, 500);
  pWidget = RunFind("Find.Function", QString());
  ASSERT_NE(pWidget, nullptr);
  EXPECT_EQ(pWidget->GetAnchor(), 2);
  const QPoint NewBR = pOwner->mapToGlobal(QPoint(pOwner->width() - 1, pOwner->height() - 1));
  const QRect Again = pWidget->frameGeometry();
  // The offset is kept as a share of the owner's size. 10 pixels of 900 become 7.8 of 700, rounded
  // to 8, and 10 of 700 become 7.1 of 500, rounded to 7, so the popup should end 8 and 7 pixels
  // inside the new corner.
  const QPoint Expected = NewBR - QPoint(Again.width() - 1, Again.height() - 1) +
                          QPoint(qRound(-10.0 / 900 * 700), qRound(-10.0 / 700 * 500));
  // Two pixels are allowed in total for rounding the offset on its way through the settings.
  EXPECT_LE((Again.topLeft() - Expected).manhattanLength(), 2);
}

TEST_F(QuickFindTest, StoredAnchorOffsetAndSizeAreBounded) {
  // The settings are written before the widget is constructed, because it takes them over in its
  // constructor. Offsets are shares of the owner's size limited to -1 to 1, so 3 becomes 1 and -7
  // becomes -1.
  AppSettings::SetValue({"AppData", "QuickFind"}, "AnchorOffset", QPointF(3, -7));
  AppSettings::SetValue({"AppData", "QuickFind"}, "Width", 100000);
  AppSettings::SetValue({"AppData", "QuickFind"}, "Height", 100000);
  CQuickFindWidget Widget(QUICK_FIND_FUNC);
  EXPECT_EQ(Widget.GetAnchorOffset(), QPointF(1, -1));
  const QSize Screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  EXPECT_LE(Widget.width(), Screen.width());
  EXPECT_LE(Widget.height(), Screen.height());
}

TEST_F(QuickFindTest, SourceFileModeOpensTheChosenFile) {
  CQuickFindWidget* pWidget = RunFind("Find.SourceFile", QString());
  ASSERT_NE(pWidget, nullptr);
  QTest::keyClicks(Child<QLineEdit>(pWidget, "lineEdit"), "sim_st");
  // The typed beginning fits a single source file of the ELF, so Return has only one choice.
  EXPECT_EQ(Info(pWidget), "1 of 1");
  _aLine.clear();
  QTest::keyClick(Child<QLineEdit>(pWidget, "lineEdit"), Qt::Key_Return);
  ASSERT_TRUE(WaitClosed());
  ASSERT_FALSE(_aLine.empty());
  EXPECT_EQ(_aLine.front(), "File.Open (\"sim_startup.c\");");
}

namespace {

// Pixels of Area within Tolerance of the colour in each channel (text is smoothed at its
// edges), and the first column holding one.
int _CountColour(const QImage& Image, const QRect& Whole, const QColor& Color, int* pMinX,
                 int Tolerance = 0) {
  // A row may reach beyond the grabbed image, and pixels outside it must not be read. If nothing
  // is left, the loops do not run, the count is 0 and *pMinX stays INT_MAX.
  const QRect Area = Whole.intersected(Image.rect());
  int Count = 0;
  *pMinX = INT_MAX;
  for (int y = Area.top(); y <= Area.bottom(); ++y) {
    for (int x = Area.left(); x <= Area.right(); ++x) {
      const QColor Pixel = Image.pixelColor(x, y);
      // The distance is tested per channel: with a tolerance of 40, a red of 200 accepts 160 to
      // 240. The default of 0 demands the exact colour.
      if (std::abs(Pixel.red() - Color.red()) <= Tolerance &&
          std::abs(Pixel.green() - Color.green()) <= Tolerance &&
          std::abs(Pixel.blue() - Color.blue()) <= Tolerance) {
        ++Count;
        *pMinX = qMin(*pMinX, x);
      }
    }
  }
  return Count;
}

} // namespace

TEST_F(QuickFindTest, GrabShowsTheHitsInTheirColours) {
  TEST_PinLook();
  CQuickFindWidget* pWidget = RunFind("Find.Text", QString());
  ASSERT_NE(pWidget, nullptr);
  // Both frames have to be visible, or the list and the context rows would not be drawn into the
  // grab.
  for (const char* sName : {"buttonShowMatches", "buttonShowCurrentMatch"}) {
    QToolButton* p = Child<QToolButton>(pWidget, sName);
    if (!p->isChecked()) p->click();
  }
  pWidget->resize(600, 500);
  QTest::keyClicks(Child<QLineEdit>(pWidget, "lineEdit"), "g_fib");
  QListView* pList = Child<QListView>(pWidget, "listView");
  QListWidget* pContext = Child<QListWidget>(pWidget, "listWidgetContext");
  ASSERT_GE(pList->model()->rowCount(), 2);
  // Nine rows are the line of the hit, item 4, with four lines above and four below it.
  ASSERT_EQ(pContext->count(), 9);
  const QImage Whole = pWidget->grab().toImage();
  TEST_SaveScreenshot(Whole, "quickfind_text");

  // Row 1 is not current: its hit is written in the match colour.
  const QImage ListImage = pList->viewport()->grab().toImage();
  // visualRect uses viewport coordinates, so the image has to be a grab of the viewport and not of
  // the whole list.
  const QRect Row1 = pList->visualRect(pList->model()->index(1, 0));
  int MinX = 0;
  EXPECT_GT(_CountColour(ListImage, Row1, GetAppColor(COLOR_MATCH_HIGHLIGHT), &MinX, 40), 0);
  // The first match-coloured pixel lies beyond the width of "int", so the text in front of the hit
  // keeps its normal colour.
  EXPECT_GT(MinX, Row1.left() + pList->fontMetrics().horizontalAdvance("int"));
  // Row 2's hit opens its line.
  const QRect Row2 = pList->visualRect(pList->model()->index(2, 0));
  EXPECT_GT(_CountColour(ListImage, Row2, GetAppColor(COLOR_MATCH_HIGHLIGHT), &MinX, 40), 0);
  // The 8 pixels leave room for the item's margin before the first letter.
  EXPECT_LT(MinX, Row2.left() + 8);
  // The context list's middle row: the hit on the highlight colour, where the hit is.
  const QImage ContextImage = pContext->viewport()->grab().toImage();
  const QRect Middle = pContext->visualItemRect(pContext->item(4));
  EXPECT_TRUE(pContext->item(4)->text().contains("g_fib"));
  // The highlight box is a flat fill, so the exact colour can be asked for, unlike the smoothed
  // text above.
  EXPECT_GT(_CountColour(ContextImage, Middle, GetHighlightColor(true), &MinX), 0);
  // Rows other than the middle one have no highlight box.
  const QRect Above = pContext->visualItemRect(pContext->item(3));
  EXPECT_EQ(_CountColour(ContextImage, Above, GetHighlightColor(true), &MinX), 0);
}

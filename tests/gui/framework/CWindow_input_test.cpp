// Real windows driven by keys and the mouse: the display-format keys, a press on an empty
// window, the Export action, all through the command registry and the console echo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QTemporaryDir>
#include <QTest>

#include "core/msg.h"
#include "core/yfile.h"
#include "tests/gui/framework/standinmain.h"
#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"

namespace {

// File-level because the line sink is handed over as a plain function pointer, which can't carry a
// fixture with it. It outlives each test, so SetUp empties it.
std::vector<QString> _aEcho;
void _Sink(const QString& Line, I32) {
  _aEcho.push_back(Line);
}

// The stand-in main window with a probe window docked on the right; shown and active.
class CWindowInput : public testing::Test {
protected:
  // The window is docked and its echo hooked up before the main window is shown, and the test body
  // starts only once that window is active. A failed ASSERT here skips the test body, but TearDown
  // still runs.
  void SetUp() override {
    TEST_App("gui_framework_test");
    MSG_InitCatalogue();
    pHold = std::make_unique<CDeviceHold>();
    WINDOWTEST_SetDevice(false, false, ~0ULL, 3);
    _aEcho.clear();
    pMain = new CStandInMain;
    // actions() returns a list by value, so removing actions from the window doesn't disturb the
    // loop.
    for (QAction* pAction : pMain->actions())
      pMain->removeAction(pAction); // no shortcuts
    pCentral = new QWidget(pMain);
    pCentral->setFocusPolicy(Qt::StrongFocus);
    pMain->setCentralWidget(pCentral);
    pDock = new CDockWindow(pMain);
    pDock->setObjectName("Probe");
    pDock->setWindowTitle("Probe");
    pWindow = new CProbeWindow(pDock, "Probe");
    pDock->setWidget(pWindow);
    pMain->addDockWidget(Qt::RightDockWidgetArea, pDock);
    pMain->Echo(pWindow);
    CMDECHO_SetLineSink(&_Sink);
    pMain->resize(700, 400);
    pMain->show();
    pMain->activateWindow();
    // hasFocus() is true only inside the active window, so without this wait the focus checks and
    // key presses of the tests would depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
  }
  void TearDown() override {
    // Qt's parent ownership takes pCentral, pDock and pWindow down with the main window, so none
    // of them may be used after this line.
    delete pMain;
    // The save function is set on the class, not on one window, and would carry over into the next
    // test. ExportThroughTheFileDialogReachesTheBase needs it unset to get the dialog.
    CWindow::SetSaveFileFunc(nullptr);
    WINDOWTEST_SetDevice(false, false, ~0ULL, 3);
    pHold.reset();
  }

  std::unique_ptr<CDeviceHold> pHold; // from SetUp to the end of TearDown
  CStandInMain* pMain = nullptr;
  QWidget* pCentral = nullptr;
  CDockWindow* pDock = nullptr;
  CProbeWindow* pWindow = nullptr;
};

bool _EchoHas(const QString& Text) {
  for (const QString& Line : _aEcho) {
    if (Line.contains(Text)) return true;
  }
  return false;
}

struct SAVE_ASKED {
  QString Title;  // dialog title
  QString Dir;    // starting path
  QString Filter; // file filter
  QString Answer; // path given back
};
// Shared between a test and _AnswerSave: the test sets Answer before the export starts and reads
// the other three fields afterwards.
SAVE_ASKED _Saved;
QString _AnswerSave(QWidget*, const QString& Title, const QString& Dir, const QString& Filter) {
  _Saved.Title = Title;
  _Saved.Dir = Dir;
  _Saved.Filter = Filter;
  return _Saved.Answer;
}

} // namespace

TEST_F(CWindowInput, DisplayFormatKeysRunWindowSetDisplayFormat) {
  struct CASE {
    Qt::Key Key;       // with Alt
    const char* sName; // constant name the command gets
    int Format;        // the window's format afterwards
  };
  // Each format differs from the one before, so from the second case on a key that did nothing
  // would leave the old value and fail. The default comes last because the check after the loop
  // expects the Auto action to be the checked one.
  const CASE aCase[] = {
      {Qt::Key_2, "DISPLAY_FORMAT_HEX", 16},    {Qt::Key_3, "DISPLAY_FORMAT_DEC", 10},
      {Qt::Key_4, "DISPLAY_FORMAT_BINARY", 2},  {Qt::Key_5, "DISPLAY_FORMAT_CHAR", 8},
      {Qt::Key_1, "DISPLAY_FORMAT_DEFAULT", 0},
  };
  pWindow->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->hasFocus(); }));
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sName);
    pMain->aCommand.clear();
    _aEcho.clear();
    QTest::keyClick(pWindow, Case.Key, Qt::AltModifier);
    // Comparing the whole list, emptied before the key, also proves that one press runs one
    // command: Alt+2 gives just "SetDisplayFormat Probe,DISPLAY_FORMAT_HEX" and leaves format 16.
    EXPECT_EQ(pMain->aCommand,
              std::vector<QString>{QString("SetDisplayFormat Probe,") + Case.sName});
    EXPECT_TRUE(_EchoHas("Window.SetDisplayFormat") && _EchoHas(Case.sName))
        << (_aEcho.empty() ? std::string("no echo") : _aEcho[0].toStdString());
    EXPECT_EQ(pWindow->GetDisplayFormat(), Case.Format);
  }
  EXPECT_TRUE(pWindow->findChild<QAction*>("actionWinSetDisplayFormatAuto")->isChecked());
}

TEST_F(CWindowInput, PressOnAnEmptyWindowMovesTheFocusToItsDock) {
  QWidget* pContents = new QWidget;
  pWindow->setCentralWidget(pContents);
  pWindow->Empty = true;
  pWindow->Clear();
  ASSERT_TRUE(pContents->isHidden());
  // Focus is parked outside the dock and has settled before FocusChanged is connected, so aFocus
  // records only what the press and the later move cause.
  pCentral->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pCentral->hasFocus(); }));
  EXPECT_FALSE(pWindow->HasFocus());
  std::vector<bool> aFocus;
  QObject::connect(pWindow, &CWindow::FocusChanged, [&](bool On) { aFocus.push_back(On); });

  QTest::mouseClick(pWindow, Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_TRUE(pDock->hasFocus());
  EXPECT_EQ(QApplication::focusWidget(), pDock);
  // HasFocus() is the window's own notion and differs from Qt's hasFocus(): it holds here although
  // the focus widget is the dock.
  EXPECT_TRUE(pWindow->HasFocus());
  EXPECT_EQ(aFocus, std::vector<bool>{true});
  EXPECT_TRUE(pDock->HasFocusStyle());

  // The press itself is left to others.
  QMouseEvent Press(QEvent::MouseButtonPress, QPointF(40, 40),
                    pWindow->mapToGlobal(QPointF(40, 40)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // Accepted beforehand, so that finding it unaccepted afterwards shows the handler ignored it.
  Press.accept();
  // event() is protected in QWidget but public in QObject. The cast makes the call legal, and
  // virtual dispatch still reaches the window's override.
  static_cast<QObject*>(pWindow)->event(&Press);
  EXPECT_FALSE(Press.isAccepted());

  // Focus leaving the window's dock ends its focus style.
  pCentral->setFocus();
  // Still a single true: the second press found the focus already in the dock and announced
  // nothing.
  EXPECT_EQ(aFocus, (std::vector<bool>{true, false}));
  EXPECT_FALSE(pDock->HasFocusStyle());
}

TEST_F(CWindowInput, ExportRunsWindowExportAndTheBaseRefuses) {
  QTemporaryDir Dir;
  _Saved = SAVE_ASKED();
  _Saved.Answer = Dir.filePath("probe.csv");
  CWindow::SetSaveFileFunc(&_AnswerSave);
  pWindow->findChild<QAction*>("actionWinExport")->trigger();
  EXPECT_EQ(_Saved.Title, "Export Probe as CSV");
  EXPECT_EQ(_Saved.Dir, pWindow->GetDefaultExportPath());
  // Qt's file dialogs separate filters with ";;".
  EXPECT_EQ(_Saved.Filter, YFile::CsvFileFilter() + ";;" + YFile::AllFilesFilter());
  EXPECT_EQ(pMain->aCommand, std::vector<QString>{"Export Probe," + _Saved.Answer});
  EXPECT_TRUE(_EchoHas("Window.Export"));
  const QString Refusal = QString::fromUtf8(MSG_Format(MSG_EXPORT_NOT_SUPPORTED, nullptr, 0));
  EXPECT_EQ(pMain->ExportError, Refusal);
  EXPECT_TRUE(Refusal.contains("Export not supported for this window"));
  const QString Call = "Window.Export (\"Probe\", \"" + _Saved.Answer + "\")";
  // The whole echo is two lines: the call ending in ";" and then the same call followed by ": "
  // and the refusal.
  EXPECT_EQ(_aEcho, (std::vector<QString>{Call + ";", Call + ": " + Refusal}));
  EXPECT_FALSE(QFile::exists(_Saved.Answer));

  // A cancelled dialog runs nothing.
  pMain->aCommand.clear();
  // An empty path is what Qt's file dialog returns on cancel.
  _Saved.Answer.clear();
  pWindow->ExportDialog();
  EXPECT_TRUE(pMain->aCommand.empty());
}

TEST_F(CWindowInput, ClearKeyWithoutConfirmationRunsWindowClear) {
  pWindow->SetFlag(WF_CONFIRM_CLEAR, false);
  pWindow->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->hasFocus(); }));
  // The command clears only windows whose contents may be cleared.
  struct CASE {
    bool Modifiable; // WF_CONTENTS_MODIFIABLE
    int NumClear;    // Clear calls of the window afterwards
  };
  // NumClear adds up over the cases, so the order matters: the refused clear leaves 0, then the
  // permitted one makes it 1.
  const CASE aCase[] = {{false, 0}, {true, 1}};
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.Modifiable);
    pMain->aCommand.clear();
    pWindow->SetFlag(WF_CONTENTS_MODIFIABLE, Case.Modifiable);
    QTest::keyClick(pWindow, Qt::Key_Delete, Qt::AltModifier);
    // The command is issued in both cases; the flag decides only whether it goes on to clear the
    // window.
    EXPECT_EQ(pMain->aCommand, std::vector<QString>{"Clear Probe"});
    EXPECT_EQ(pWindow->NumClear, Case.NumClear);
  }
  EXPECT_TRUE(_EchoHas("Window.Clear (\"Probe\")"));
}

TEST_F(CWindowInput, ClearKeyAsksFirstAndClearsOnlyOnYes) {
  ASSERT_TRUE(pWindow->TestFlag(WF_CONFIRM_CLEAR));
  pWindow->SetFlag(WF_CONTENTS_MODIFIABLE, true);
  pWindow->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->hasFocus(); }));
  struct CASE {
    const char* sName;    // the answer
    PROMPT_ANSWER Answer; // given to the prompt
    bool Runs;            // Window.Clear ran
  };
  const CASE aCase[] = {
      {"No", PROMPT_Click(QDialogButtonBox::No), false},
      {"Escape", PROMPT_Escape(), false},
      {"Yes", PROMPT_Click(QDialogButtonBox::Yes), true},
  };
  CPromptAnswerer Answerer;
  for (const CASE& Case : aCase) {
    SCOPED_TRACE(Case.sName);
    pMain->aCommand.clear();
    // Taken anew for each case, so the check below is on the change: 0 for No, 0 for Escape, 1 for
    // Yes.
    const int NumClear = pWindow->NumClear;
    // Queued before the key press, because the prompt comes up during it and the checks follow
    // without a wait.
    Answerer.Push(Case.Answer);
    // The previous case's prompt may have taken activation and focus, so both are restored before
    // the next key.
    pMain->activateWindow();
    pWindow->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->hasFocus(); }));
    QTest::keyClick(pWindow, Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(Answerer.Pending(), 0);
    EXPECT_EQ(Answerer.Last().Title.trimmed(), "Clear");
    EXPECT_EQ(Answerer.Last().Text, "Clear?");
    // Declining stops the command itself, unlike a window that is not modifiable, where the
    // command runs without clearing.
    EXPECT_EQ(pMain->aCommand.size(), Case.Runs ? 1u : 0u);
    EXPECT_EQ(pWindow->NumClear, NumClear + (Case.Runs ? 1 : 0));
  }
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

TEST_F(CWindowInput, ExportThroughTheFileDialogReachesTheBase) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("answered.csv");
  CPromptAnswerer Answerer;
  // No save function is set in this test, so the path comes from answering the file dialog, and
  // the answer must be waiting before ExportDialog opens it.
  Answerer.Push(PROMPT_File(Path));
  pWindow->ExportDialog();
  EXPECT_EQ(Answerer.Pending(), 0);
  EXPECT_EQ(Answerer.Unexpected(), 0);
  EXPECT_EQ(Answerer.Last().Title, "Export Probe as CSV");
  EXPECT_EQ(pMain->aCommand, std::vector<QString>{"Export Probe," + Path});
  EXPECT_EQ(pMain->ExportError,
            QString::fromUtf8(MSG_Format(MSG_EXPORT_NOT_SUPPORTED, nullptr, 0)));
  // Choosing a path creates nothing by itself, and the refused export leaves no empty file behind.
  EXPECT_FALSE(QFile::exists(Path));
}

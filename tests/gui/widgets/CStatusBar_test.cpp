// The status bar on its real widgets: the coalescing timer, the order of the status texts,
// the progress protocol, and file loads reporting their progress through it.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "gui/widgets/CStatusBar.h"
#include "symbols/fileworker.h"
#include "symbols/progress.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"

namespace {

// A main window with the status bar and a menu whose action has a status tip.
struct BAR_WINDOW {
  BAR_WINDOW() {
    // The application must exist before the first widget is made.
    TEST_App("gui_widgets_statusbar_test");
    pWindow = std::make_unique<QMainWindow>();
    pBar = CStatusBar::GetInstance(pWindow.get());
    // The main window takes ownership of the bar, so destroying pWindow destroys the bar too and
    // leaves the raw pointers below invalid.
    pWindow->setStatusBar(pBar);
    QMenu* pMenu = pWindow->menuBar()->addMenu(QStringLiteral("File"));
    pTipAction = pMenu->addAction(QStringLiteral("Open"));
    pTipAction->setStatusTip(QStringLiteral("Opens a file"));
    pWindow->show();
    pTimer = pBar->findChild<QTimer*>("updateTimer");
    pStatus = pBar->findChild<QLabel*>("labelStatus");
    pProgress = pBar->findChild<QProgressBar*>("progressBar");
  }
  // Waits until the update timer has fired.
  bool WaitTick() const {
    // Gives true at once when the timer is not running, so it only means something after a call
    // that armed the timer.
    return QTest::qWaitFor([this] { return !pTimer->isActive(); });
  }
  // The menu shows the action's status tip as a hovered menu entry does.
  void HoverMenuEntry() const { pTipAction->showStatusText(pWindow->menuBar()); }
  // isVisibleTo asks whether the progress bar itself is hidden within the status bar,
  // independently of whether the window is on the screen yet.
  bool ProgressVisible() const { return pProgress->isVisibleTo(pBar); }

  std::unique_ptr<QMainWindow> pWindow; // owns the bar
  CStatusBar* pBar = nullptr;
  QAction* pTipAction = nullptr;
  QTimer* pTimer = nullptr;
  QLabel* pStatus = nullptr;
  QProgressBar* pProgress = nullptr;
};

// Waits for an event Ms milliseconds ahead, processing events meanwhile.
bool WaitForTimer(int Ms) {
  bool Fired = false;
  // The event loop keeps running during the wait, so a timer of the bar could fire in it; a plain
  // sleep would hold such timers back.
  QTimer::singleShot(Ms, [&Fired] { Fired = true; });
  return QTest::qWaitFor([&Fired] { return Fired; });
}

// Run is a void function, so a failed ASSERT leaves only that case and the loop goes on to the
// next one.
struct BAR_CASE {
  const char* sWhat;
  std::function<void(const BAR_WINDOW&)> Run;
};

// Every case begins before the first tick of a new window. Those that need "Ready" as a starting
// point wait for a tick first; the others let their calls take effect together with it.
const BAR_CASE _aBarCase[] = {
    {"first tick replaces the form's texts",
     [](const BAR_WINDOW& W) {
       EXPECT_FALSE(W.ProgressVisible());
       // The text from the form stays until the timer fires, as nothing is written to the labels
       // before that.
       EXPECT_EQ(W.pStatus->text(), "Opening Data File...");
       ASSERT_TRUE(W.WaitTick());
       EXPECT_EQ(W.pStatus->text(), "Ready");
       EXPECT_EQ(W.pBar->findChild<QLabel*>("labelConnectionInfo")->text(), "Disconnected");
       EXPECT_EQ(W.pBar->findChild<QLabel*>("labelWindowStatus")->text(), "Ln 0  Ch 0");
       EXPECT_FALSE(W.ProgressVisible());
       // Hidden from the start, the bar has no sheet yet: nothing at start needs the
       // style-sheet engine.
       EXPECT_TRUE(W.pProgress->styleSheet().isEmpty());
     }},
    {"the same message twice arms the timer once",
     [](const BAR_WINDOW& W) {
       ASSERT_TRUE(W.WaitTick());
       W.pBar->SetStatusMessage("Halted");
       EXPECT_TRUE(W.pTimer->isActive());
       ASSERT_TRUE(W.WaitTick());
       EXPECT_EQ(W.pStatus->text(), "Halted");
       W.pBar->SetStatusMessage("Halted");
       // An unchanged text must not arm the timer, so repeated identical messages cost no update.
       EXPECT_FALSE(W.pTimer->isActive());
     }},
    {"two messages within one tick show only the second",
     [](const BAR_WINDOW& W) {
       ASSERT_TRUE(W.WaitTick());
       W.pBar->SetStatusMessage("Running");
       W.pBar->SetStatusMessage("Halted");
       // Setting a message only stores it; the label keeps the old text until the tick, which then
       // finds just the latest one.
       EXPECT_EQ(W.pStatus->text(), "Ready");
       ASSERT_TRUE(W.WaitTick());
       EXPECT_EQ(W.pStatus->text(), "Halted");
     }},
    {"an empty progress message lets a status tip through",
     [](const BAR_WINDOW& W) {
       W.pBar->StartProgress(0, 10);
       W.pBar->SetProgressMessage(QString());
       W.HoverMenuEntry();
       ASSERT_TRUE(W.WaitTick());
       EXPECT_TRUE(W.ProgressVisible());
       EXPECT_EQ(W.pStatus->text(), "Opens a file");
       // The tip is shown in the bar's own label. A temporary message of QStatusBar would hide the
       // normal widgets, so none may be pending.
       EXPECT_TRUE(W.pBar->currentMessage().isEmpty());
     }},
    {"a progress message holds off a status tip",
     [](const BAR_WINDOW& W) {
       W.pBar->StartProgress(0, 10);
       W.pBar->SetProgressMessage("Reading File...");
       W.HoverMenuEntry();
       ASSERT_TRUE(W.WaitTick());
       EXPECT_EQ(W.pStatus->text(), "Reading File...");
       W.pBar->EndProgress();
       // The tip arrived while the progress message had precedence. It was kept, not dropped, and
       // appears once the progress has ended.
       ASSERT_TRUE(W.WaitTick());
       EXPECT_FALSE(W.ProgressVisible());
       EXPECT_EQ(W.pStatus->text(), "Opens a file");
     }},
    {"end then start before the tick keeps the bar",
     [](const BAR_WINDOW& W) {
       W.pBar->StartProgress(0, 10, false);
       // Called with false, the start takes effect without a tick: the bar is already visible and
       // has its sheet.
       EXPECT_TRUE(W.ProgressVisible());
       EXPECT_EQ(W.pProgress->styleSheet(), "border:0px;background-color:transparent");
       W.pBar->EndProgress();
       // The new start overtakes the pending end, so the tick does not hide the bar. It takes over
       // the range 5 to 20 and starts at the minimum, 5.
       W.pBar->StartProgress(5, 20);
       ASSERT_TRUE(W.WaitTick());
       EXPECT_TRUE(W.ProgressVisible());
       EXPECT_EQ(W.pProgress->minimum(), 5);
       EXPECT_EQ(W.pProgress->maximum(), 20);
       EXPECT_EQ(W.pBar->GetProgressValue(), 5);
       W.pBar->SetProgressValue(12);
       // The getter reports what the widget shows, so 12 is returned only after the tick.
       EXPECT_EQ(W.pBar->GetProgressValue(), 5);
       ASSERT_TRUE(W.WaitTick());
       EXPECT_EQ(W.pBar->GetProgressValue(), 12);
       W.pBar->EndProgress();
       ASSERT_TRUE(W.WaitTick());
       EXPECT_FALSE(W.ProgressVisible());
     }},
    {"canceled is cleared by start and by end",
     [](const BAR_WINDOW& W) {
       // Invoked by name through the meta-object, which stands in for a click on the cancel
       // button. The flag is set and cleared at once, without waiting for a tick.
       QMetaObject::invokeMethod(W.pBar, "OnButtonCancelClicked");
       EXPECT_TRUE(W.pBar->WasCanceled());
       W.pBar->StartProgress(0, 10);
       EXPECT_FALSE(W.pBar->WasCanceled());
       QMetaObject::invokeMethod(W.pBar, "OnButtonCancelClicked");
       EXPECT_TRUE(W.pBar->WasCanceled());
       W.pBar->EndProgress();
       EXPECT_FALSE(W.pBar->WasCanceled());
     }},
    {"a timed temporary message stays until the next",
     [](const BAR_WINDOW& W) {
       W.pBar->showMessage("Saved", 10);
       EXPECT_TRUE(W.pBar->currentMessage().isEmpty());
       ASSERT_TRUE(W.WaitTick());
       EXPECT_EQ(W.pStatus->text(), "Saved");
       // 60 ms is well past the 10 ms given to showMessage, so the text would be gone by now if
       // the timeout were honoured.
       ASSERT_TRUE(WaitForTimer(60));
       EXPECT_EQ(W.pStatus->text(), "Saved");
       W.pBar->showMessage("Loaded");
       ASSERT_TRUE(W.WaitTick());
       EXPECT_EQ(W.pStatus->text(), "Loaded");
     }},
    {"leaving a menu entry clears its status tip",
     [](const BAR_WINDOW& W) {
       W.HoverMenuEntry();
       ASSERT_TRUE(W.WaitTick());
       EXPECT_EQ(W.pStatus->text(), "Opens a file");
       // Qt reports leaving a menu entry as a status tip event with an empty text. It is sent to
       // the menu bar so that it takes the same route as the tip itself.
       QStatusTipEvent Leave{QString()};
       QCoreApplication::sendEvent(W.pWindow->menuBar(), &Leave);
       ASSERT_TRUE(W.WaitTick());
       EXPECT_EQ(W.pStatus->text(), "Ready");
     }},
    {"connection and cursor texts",
     [](const BAR_WINDOW& W) {
       W.pBar->SetConnectionInfo("Connected");
       W.pBar->SetActiveWindowStatus("Ln 12  Ch 3");
       ASSERT_TRUE(W.WaitTick());
       EXPECT_EQ(W.pBar->findChild<QLabel*>("labelConnectionInfo")->text(), "Connected");
       QLabel* pCursor = W.pBar->findChild<QLabel*>("labelWindowStatus");
       EXPECT_EQ(pCursor->text(), "Ln 12  Ch 3");
       EXPECT_EQ(pCursor->minimumWidth(), 20);
     }},
};

TEST(StatusBarTest, Cases) {
  for (const BAR_CASE& c : _aBarCase) {
    SCOPED_TRACE(c.sWhat);
    // A new window for each case keeps messages and progress of one from reaching the next.
    BAR_WINDOW Window;
    c.Run(Window);
  }
  // The bar went with the last window, and the stored instance pointer must have been reset with
  // it.
  EXPECT_EQ(CStatusBar::GetIfCreated(), nullptr);
}

// What the bar's widgets show at each progress call of a load.
struct SHOWN {
  bool Visible; // progress bar shown
  int Minimum;  // its range
  int Maximum;
  int Value;     // its value
  QString Label; // status label
};
std::vector<SHOWN> _aShown;

// Usable only while a BAR_WINDOW exists, since the bar is used without a check. Calling
// _UpdateWidgets directly does the timer's work at once, which a load running without the event
// loop would otherwise never show.
void _Record() {
  CStatusBar* pBar = CStatusBar::GetIfCreated();
  pBar->_UpdateWidgets();
  const QProgressBar* pProgress = pBar->findChild<QProgressBar*>("progressBar");
  _aShown.push_back({pProgress->isVisibleTo(pBar), pProgress->minimum(), pProgress->maximum(),
                     pProgress->value(), pBar->findChild<QLabel*>("labelStatus")->text()});
}
// This and the next two functions first pass the call on to the bar's own callback and then
// record, so that each entry shows the state after the call.
void _OnStart(int Minimum, int Maximum, const QString& Text) {
  CStatusBar::StartProgressCallback(Minimum, Maximum, Text);
  _Record();
}
void _OnValue(int Value) {
  CStatusBar::SetProgressValueCallback(Value);
  _Record();
}
// The entry made here is still expected to show the bar, at its end value: the forced update does
// not hide it, the next tick does.
void _OnEnd() {
  CStatusBar::EndProgressCallback();
  _Record();
}

// ELF, Intel HEX and binary loads show the bar over the file's bytes, through the callbacks the
// bar installs, and the next tick hides it.
TEST(StatusBarTest, FileLoadsShowProgress) {
  QTemporaryDir Dir;
  const QString Elf = QStringLiteral(TAVIO_FIRMWARE_DIR "/basic_m3_O0.elf");
  const QString Hex = Dir.filePath("basic_m3_O0.hex");
  const QString Bin = Dir.filePath("basic_m3_O0.bin");
  // Starts at a failing value, so a tool run that does not set it cannot pass as a success.
  int Status = -1;
  TEST_RunTool("arm-none-eabi-objcopy -O ihex " + Elf.toStdString() + " " + Hex.toStdString(),
               &Status);
  ASSERT_EQ(Status, 0);
  TEST_RunTool("arm-none-eabi-objcopy -O binary " + Elf.toStdString() + " " + Bin.toStdString(),
               &Status);
  ASSERT_EQ(Status, 0);
  for (const QString& Path : {Elf, Hex, Bin}) {
    SCOPED_TRACE(Path.toStdString());
    // Progress is counted in bytes of the file itself, so for Intel HEX the range is the length of
    // the text and not that of the decoded data.
    const int Size = (int)QFileInfo(Path).size();
    {
      // The bar's own callbacks: after the load's tick the bar is hidden at the end value.
      BAR_WINDOW W;
      // The first tick is used up here, so the timer found running after the load was armed by the
      // load.
      ASSERT_TRUE(W.WaitTick());
      EXPECT_FALSE(YFile::LoadDataFile(Path, YFile::LOAD_AT_FILE_ADDR).isEmpty());
      EXPECT_TRUE(W.pTimer->isActive());
      ASSERT_TRUE(W.WaitTick());
      EXPECT_FALSE(W.ProgressVisible());
      EXPECT_EQ(W.pProgress->maximum(), Size);
      EXPECT_EQ(W.pBar->GetProgressValue(), Size);
      EXPECT_EQ(W.pStatus->text(), "Ready");
    }
    {
      // Each step forced onto the widgets, as a long step does.
      BAR_WINDOW W;
      ASSERT_TRUE(W.WaitTick());
      const PROGRESS_FUNCS Funcs = {&_OnStart, &_OnValue, &_OnEnd};
      // Takes the place of the callbacks the bar installed, which is why the recording functions
      // have to forward to them.
      PROGRESS_SetFuncs(&Funcs);
      _aShown.clear();
      YFile::LoadDataFile(Path, YFile::LOAD_AT_FILE_ADDR);
      // At least one call each for start, value and end.
      ASSERT_GE(_aShown.size(), 3u);
      for (const SHOWN& Shown : _aShown) {
        EXPECT_TRUE(Shown.Visible);
        EXPECT_EQ(Shown.Minimum, 0);
        EXPECT_EQ(Shown.Maximum, Size);
        EXPECT_EQ(Shown.Label, "Reading File...");
      }
      EXPECT_EQ(_aShown.front().Value, 0);
      EXPECT_EQ(_aShown.back().Value, Size);
      ASSERT_TRUE(W.WaitTick());
      EXPECT_FALSE(W.ProgressVisible());
      EXPECT_EQ(W.pStatus->text(), "Ready");
    }
  }
  // The bar removed its callbacks when it went.
  _aShown.clear();
  // No bar exists now. Had the recording callbacks stayed installed, this load would call them, so
  // the empty list shows that they are gone.
  YFile::LoadDataFile(Hex, YFile::LOAD_AT_FILE_ADDR);
  EXPECT_TRUE(_aShown.empty());
  EXPECT_EQ(CStatusBar::GetIfCreated(), nullptr);
}

} // namespace

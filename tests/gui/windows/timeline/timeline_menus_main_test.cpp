// The timeline window's menus and commands through the real main window: the three pane menus
// read back entry by entry, the menu a right click opens by focus and legend, zooming at the
// ends of the scale, Go To Time's texts (the dialog answered through its own line edit), the
// sampling frequency written to its system variable once per choice, the pane buttons' layout,
// time references, the inverted vertical scroll bars and the set-offset prompt.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/CMainWindow.h"
#include "core/const.h"
#include "core/marker.h"
#include "core/sysvar.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CLongRangeScrollBar.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/plotpane.h"
#include "tests/gui/windows/timeline/timeline_main_util.h"
#include "tests/support/test_screenshot.h"

namespace {

CTimelineWindow* _Shown() {
  CTimelineWindow* p = TEST_ShownTimeline();
  if (p != nullptr) {
    const GRAPH_WINDOW_FORM& f = p->Form();
    for (QToolButton* b : {f.buttonShowData, f.buttonShowPower, f.buttonShowCode})
      b->setChecked(true);
  }
  return p;
}

// The widget takes the keyboard focus, its window made active again first (a closed menu
// leaves no window active on some platforms).
bool _Focus(QWidget* p) {
  QApplication::setActiveWindow(p->window());
  p->setFocus();
  return QTest::qWaitFor([p] { return p->hasFocus(); }, 3000);
}

// The visible entries of a menu: action texts without "&", "-" for a separator, a submenu as
// its title followed by ">".
QStringList _Entries(const QMenu* pMenu) {
  QStringList List;
  for (QAction* a : pMenu->actions()) {
    if (!a->isVisible()) continue;
    QString Text = a->isSeparator() ? QStringLiteral("-") : a->text().remove('&');
    if (a->menu() != nullptr) Text += " >";
    List << Text;
  }
  return List;
}

// The entries of the menu that the window's context-menu request opens (closed at once);
// empty when none opens.
QStringList _MenuOf(CTimelineWindow* pWin, QPoint Pos = QPoint(20, 20)) {
  QStringList Seen;
  QTimer Timer; // fires inside the menu's own event loop, or never
  Timer.setSingleShot(true);
  QObject::connect(&Timer, &QTimer::timeout, [&] {
    if (auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      Seen = _Entries(pMenu);
      pMenu->close();
    }
  });
  Timer.start(0);
  pWin->OnContextMenuRequested(Pos);
  return Seen;
}

// Answers the next input dialog with the text (a null text cancels it).
void _AnswerInput(const QString& Text) {
  QTimer::singleShot(0, [Text] {
    (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 3000);
    auto* pDialog = qobject_cast<CInputDialog*>(QApplication::activeModalWidget());
    if (pDialog == nullptr) return;
    if (Text.isNull()) {
      pDialog->reject();
      return;
    }
    pDialog->pLineEdit->setText(Text);
    pDialog->accept();
  });
}

} // namespace

TEST(TimelineMenus, PaneMenusReadBackEntryByEntry) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  MARKER_GetList()->NumItems = 0;
  const struct {
    QWidget* pFocus;
    QStringList Entries;
  } aRows[] = {
      {f.graphPainterData,
       {"Fit Width",
        "Fit Height",
        "-",
        "Go To Cursor",
        "Go To Time...",
        "-",
        "Cursor >",
        "Sampling Frequency >",
        "Time Scale >",
        "Clear Event >",
        "-",
        "Toggle Reference",
        "Set Offset To Code",
        "Set Y-Axis Range...",
        "Open Sampling Window",
        "Reset Data",
        "-",
        "Auto Fit Height",
        "Draw Points",
        "Show Names at Cursor",
        "Uniform Sample Spacing",
        "Auto Scroll",
        "-",
        "Data",
        "Power",
        "Code",
        "Legend",
        "Toolbar"}},
      {f.graphPainterPower,
       {"Fit Width",
        "Fit Height",
        "-",
        "Go To Cursor",
        "Go To Time...",
        "-",
        "Cursor >",
        "Sampling Frequency >",
        "Time Scale >",
        "Clear Event >",
        "Show Average >",
        "Show Time Average >",
        "-",
        "Toggle Reference",
        "Set Offset To Code",
        "Set Y-Axis Range...",
        "Open Sampling Window",
        "Reset Data",
        "-",
        "Auto Fit Height",
        "Draw Points",
        "Uniform Sample Spacing",
        "Auto Scroll",
        "-",
        "Data",
        "Power",
        "Code",
        "Legend",
        "Toolbar"}},
      // The breakpoint commands come first while a session can take them (hidden here).
      {f.timelinePainter,
       {"-",
        "Fit Width",
        "Fit Height",
        "-",
        "Go To Cursor",
        "Go To Time...",
        "Go To Start of",
        "Go To End of",
        "Go To Previous execution",
        "Go to next execution",
        "Go To Previous function on level",
        "Go To Next function on level",
        "-",
        "Cursor >",
        "Time Scale >",
        "Clear Event >",
        "Timestamps >",
        "-",
        "Toggle Reference",
        "Open Instruction Trace Window",
        "Reset Data",
        "-",
        "Auto Fit Height",
        "Auto Scroll",
        "-",
        "Data",
        "Power",
        "Code",
        "Legend",
        "Toolbar"}},
  };
  for (const auto& r : aRows) {
    SCOPED_TRACE(r.pFocus->objectName().toStdString());
    ASSERT_TRUE(_Focus(r.pFocus));
    QStringList Seen = _MenuOf(pWin);
    EXPECT_EQ(Seen, r.Entries) << Seen.join(" | ").toStdString();
  }
  // A time reference makes Clear All References and Go To Reference show; clearing hides them.
  ASSERT_TRUE(_Focus(f.graphPainterData));
  pWin->Action(GA_TOGGLE_TIME_REF)->trigger();
  EXPECT_EQ(MARKER_GetList()->NumItems, 1u);
  QStringList Seen = _MenuOf(pWin);
  EXPECT_TRUE(Seen.contains("Clear All References")) << Seen.join(" | ").toStdString();
  pWin->Action(GA_TOGGLE_TIME_REF)->trigger(); // the same cursor: the reference goes
  EXPECT_EQ(MARKER_GetList()->NumItems, 0u);
  pWin->Action(GA_TOGGLE_TIME_REF)->trigger();
  pWin->Action(GA_CLEAR_TIME_REFS)->trigger();
  EXPECT_EQ(MARKER_GetList()->NumItems, 0u);
  Seen = _MenuOf(pWin);
  EXPECT_FALSE(Seen.contains("Clear All References"));
}

TEST(TimelineMenus, MenuByLegendAndFocus) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  f.widgetDataLegend->show();
  ASSERT_TRUE(_Focus(f.graphPainterPower));
  // The pointer over the data legend: its menu, not the power pane's.
  const QPoint Over = f.widgetDataLegend->mapToGlobal(f.widgetDataLegend->rect().center());
  QCursor::setPos(Over);
  ASSERT_EQ(QCursor::pos(), Over);
  const QStringList Legend = _MenuOf(pWin, pWin->mapFromGlobal(Over));
  EXPECT_FALSE(Legend.isEmpty());
  EXPECT_FALSE(Legend.contains("Show Average >")) << Legend.join(" | ").toStdString();
  // No painter focused, the pointer off both legends: nothing opens.
  f.buttonShowData->setFocus();
  QCursor::setPos(pWin->mapToGlobal(QPoint(-50, -50)));
  EXPECT_TRUE(_MenuOf(pWin).isEmpty());
}

// A second right click at the same place of a pane opens the pane's menu again, as the first
// did; the cursor stays where it was. The click comes as the window system gives it: the
// press, then the menu event at its place.
TEST(TimelineMenus, SecondRightClickAtTheSamePlaceOpensTheMenuAgain) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  QWidget* pPane = pWin->Form().timelinePainter;
  const QPoint At(pPane->width() / 3, pPane->height() / 2);
  const I64 Cursor = pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor;
  for (int Click = 0; Click < 3; Click++) {
    SCOPED_TRACE(Click);
    ASSERT_TRUE(_Focus(pPane)); // a closed menu leaves no window active here
    QStringList Seen;
    QTimer Timer; // fires inside the menu's own event loop, or never
    Timer.setSingleShot(true);
    QObject::connect(&Timer, &QTimer::timeout, [&] {
      if (auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        Seen = _Entries(pMenu);
        if (Click == 1)
          TEST_SaveScreenshot(pMenu->grab().toImage(), "Timeline_SecondRightClickMenu");
        pMenu->close();
      }
    });
    Timer.start(0);
    QTest::mousePress(pPane, Qt::RightButton, {}, At);
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, pPane->mapToGlobal(At));
    QApplication::sendEvent(pPane, &Event);
    QTest::mouseRelease(pPane, Qt::RightButton, {}, At);
    EXPECT_TRUE(Seen.contains("Fit Width")) << Seen.join(" | ").toStdString();
    EXPECT_EQ(pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor, Cursor);
  }
}

// The Clear Event choice made in the pane's menu is the user's preference: saved with the
// preferences, it comes back at the next start, as the same choice by Edit.Preference does.
TEST(TimelineMenus, ClearEventChoiceFromTheMenuComesBackAtTheNextStart) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  const SYSVAR* pVar = SYSVAR_GetEntry(PREF_TIMELINE_CLEAR_EVENT);
  ASSERT_NE(pVar, nullptr);
  const I64 Old = SYSVAR_GetInt(PREF_TIMELINE_CLEAR_EVENT);
  const struct {
    const char* sEntry;
    I64 Value;
  } aRows[] = {{"Clear Never", CLEAR_NEVER},
               {"Clear On Resume", CLEAR_ON_RESUME},
               {"Clear On Reset", CLEAR_ON_RESET}};
  for (const auto& r : aRows) {
    SCOPED_TRACE(r.sEntry);
    ASSERT_TRUE(_Focus(f.timelinePainter));
    bool Chosen = false;
    QTimer Timer; // fires inside the menu's own event loop
    Timer.setSingleShot(true);
    QObject::connect(&Timer, &QTimer::timeout, [&] {
      auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (pMenu == nullptr) return;
      for (QAction* a : pMenu->actions()) {
        if (a->menu() == nullptr || a->text().remove('&') != "Clear Event") continue;
        for (QAction* e : a->menu()->actions()) {
          if (e->text().remove('&') != r.sEntry) continue;
          e->trigger();
          Chosen = true;
        }
      }
      pMenu->close();
    });
    Timer.start(0);
    pWin->OnContextMenuRequested(QPoint(20, 20));
    ASSERT_TRUE(Chosen);
    EXPECT_EQ(f.comboBoxClearEvent->currentText(), r.sEntry);
    if (r.Value == CLEAR_NEVER) TEST_SaveScreenshot(pWin->grab().toImage(), "Timeline_ClearNever");
    // The next start: the preferences saved, the running value lost, the saved ones read.
    SYSVAR_SavePreferences();
    SYSVAR_SetValue(pVar, (r.Value + 1) % 3, true);
    SYSVAR_LoadPreferences();
    EXPECT_EQ(SYSVAR_GetInt(PREF_TIMELINE_CLEAR_EVENT), r.Value);
  }
  SYSVAR_SetValue(pVar, Old, true);
  SYSVAR_SavePreferences();
}

TEST(TimelineMenus, ZoomAtTheEndsAndContinuous) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  QComboBox* pScale = f.comboBoxTimeScale;
  pScale->setCurrentText("1 ns / Div");
  QTest::mouseClick(f.buttonZoomIn, Qt::LeftButton);
  EXPECT_EQ(pScale->currentText(), "1 ns / Div");
  QTest::mouseClick(f.buttonZoomOut, Qt::LeftButton);
  EXPECT_EQ(pScale->currentText(), "2 ns / Div");
  pScale->setCurrentText("500 s / Div");
  QTest::mouseClick(f.buttonZoomOut, Qt::LeftButton);
  EXPECT_EQ(pScale->currentText(), "500 s / Div") << "never onto Fit Width";
  QTest::mouseClick(f.buttonZoomIn, Qt::LeftButton);
  EXPECT_EQ(pScale->currentText(), "200 s / Div");
  pScale->setCurrentText("Continuous");
  QSlider* pSlider = f.sliderTimeScale;
  pSlider->setValue(0);
  QTest::mouseClick(f.buttonZoomOut, Qt::LeftButton);
  EXPECT_EQ(pSlider->value(), pSlider->singleStep());
  QTest::mouseClick(f.buttonZoomIn, Qt::LeftButton);
  QTest::mouseClick(f.buttonZoomIn, Qt::LeftButton);
  EXPECT_EQ(pSlider->value(), -pSlider->singleStep());
  EXPECT_EQ(pScale->currentText(), "Continuous");
  pScale->setCurrentText("100 us / Div");
}

TEST(TimelineMenus, GoToTimeTexts) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  QAction* pGoTo = pWin->Action(GA_GO_TO_TIME);
  const struct {
    const char* sText; // null: cancelled
    bool Valid;
    qlonglong Ps;
  } aRows[] = {
      {"100", true, 100000000000000ll},
      {"200.5ms", true, 200500000000ll},
      {"105us", true, 105000000ll},
      {"", true, 0},
      {"x12", true, 0},
      {nullptr, false, 0},
  };
  for (const auto& r : aRows) {
    SCOPED_TRACE(r.sText ? r.sText : "(cancel)");
    _AnswerInput(r.sText ? QString::fromLatin1(r.sText) : QString());
    pGoTo->trigger();
    EXPECT_EQ(pGoTo->data().isValid(), r.Valid);
    if (r.Valid) {
      EXPECT_EQ(pGoTo->data().toLongLong(), r.Ps);
    }
  }
}

TEST(TimelineMenus, SamplingFrequencyPaneLayoutScrollBarsAndOffsetPrompt) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  // "max" as data sampling frequency sets variable 14 to 1000000 and records it in the project;
  // the same choice again changes nothing.
  QTemporaryDir Dir;
  const QString Project = TEST_WriteTimelineProject(Dir, {});
  TEST_OpenQuiet(Project);
  SYSVAR_SetInt(VAR_HSS_SPEED, 0);
  f.comboBoxDataSamplingFreq->setCurrentText("Off");
  f.comboBoxDataSamplingFreq->setCurrentText("max");
  EXPECT_EQ(SYSVAR_GetInt(VAR_HSS_SPEED), 1000000);
  QFile File(Project);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_TRUE(File.readAll().contains("1000000"));
  File.close();
  f.comboBoxDataSamplingFreq->setCurrentText("max");
  EXPECT_EQ(SYSVAR_GetInt(VAR_HSS_SPEED), 1000000);
  f.comboBoxDataSamplingFreq->setCurrentText("Off");
  CProject::GetInstance()->Close();

  // The pane buttons: hiding the code pane gives the power pane the time axis; hiding the data
  // pane gives it the cursor labels.
  const PLOT_INFO* pPower = pWin->GetPlotInfo(PLOTPANE_POWER);
  EXPECT_TRUE(pPower->HideTimeAxis);
  EXPECT_TRUE(pPower->HideTopMarks);
  f.buttonShowCode->setChecked(false);
  EXPECT_FALSE(pPower->HideTimeAxis);
  EXPECT_TRUE(f.widgetCode->isHidden());
  f.buttonShowData->setChecked(false);
  EXPECT_FALSE(pPower->HideTopMarks);
  EXPECT_GT(f.widgetPower->minimumHeight(), 30) << "room for its time axis";
  f.buttonShowCode->setChecked(true);
  f.buttonShowData->setChecked(true);

  // The vertical bars run inverted. The pane's input handler, which follows the bar's value,
  // is parted from it meanwhile: without data it holds the bar at 0.
  CLongRangeScrollBar* pBar = f.scrollBarDataY;
  QObject* pHandler = (QObject*)pWin->GetInputHandler(PLOTPANE_DATA);
  QObject::disconnect(pBar, SIGNAL(valueChanged(int)), pHandler, nullptr);
  pBar->setRange(0, 1000);
  pBar->setSingleStep(10);
  pBar->setPageStep(100);
  const struct {
    QAbstractSlider::SliderAction Action;
    int From, To;
  } aScroll[] = {
      {QAbstractSlider::SliderSingleStepAdd, 500, 490},
      {QAbstractSlider::SliderSingleStepSub, 500, 510},
      {QAbstractSlider::SliderPageStepAdd, 500, 400},
      {QAbstractSlider::SliderPageStepSub, 500, 600},
      {QAbstractSlider::SliderToMinimum, 500, 1000},
      {QAbstractSlider::SliderToMaximum, 500, 0},
  };
  for (const auto& s : aScroll) {
    pBar->setValue(s.From);
    pBar->triggerAction(s.Action);
    EXPECT_EQ(pBar->value(), s.To) << s.Action;
  }
  QObject::connect(pBar, SIGNAL(valueChanged(int)), pHandler, SLOT(OnUserInputViaControl()));

  // Set Offset To Code: the prompt of the focused graph pane; the code pane keeps the text.
  ASSERT_TRUE(_Focus(f.graphPainterPower));
  pWin->Action(GA_SET_OFFSET_TO_CODE)->trigger();
  EXPECT_EQ(f.labelSetOffset->text(), "Set power to code offset and press Enter.  Press Del to "
                                      "reset offset.  Press Esc to cancel.");
  ASSERT_TRUE(_Focus(f.timelinePainter));
  pWin->Action(GA_SET_OFFSET_TO_CODE)->trigger();
  EXPECT_EQ(f.labelSetOffset->text(), "Set power to code offset and press Enter.  Press Del to "
                                      "reset offset.  Press Esc to cancel.");
  f.labelSetOffset->hide();
}
